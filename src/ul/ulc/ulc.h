// The API layer: the exported ODBC functions (zephcli.h) over the driver's cores.
//
// Who calls: applications, the embedded-SQL runtime and the tools, through the standard
// names. Each function adapts its arguments to its one core's widths, calls it and
// returns the core's code unchanged; the layer takes no lock of its own (each core locks
// its handle). Its own records are few: a wide argument it cannot convert, and IM001 of
// a function present by name only, each made the handle's only record. A failure that
// never reaches a handle (the connect modules' refusals, the character-set setup,
// SQLTransact or SQLError without a handle) returns -1 or -2 silently.
//
// State: the two character-set module pointers below, set by the first environment
// allocation that reaches the setup and never reset. Two threads may both run the setup;
// the pointers are atomic and both threads store the same modules.
#pragma once

#include <atomic>
#include <cstdint>

#include "mt/mtcl/mtl.h"
#include "ul/uln/uln.h"
#include "ul/include/zephcli.h"

// The driver's record behind an application's handle (the core checks its type).
inline ulnEnv  *ulcEnv(SQLHENV aHandle) { return static_cast<ulnEnv *>(aHandle); }
inline ulnDbc  *ulcDbc(SQLHDBC aHandle) { return static_cast<ulnDbc *>(aHandle); }
inline ulnStmt *ulcStmt(SQLHSTMT aHandle) { return static_cast<ulnStmt *>(aHandle); }
inline ulnDesc *ulcDesc(SQLHDESC aHandle) { return static_cast<ulnDesc *>(aHandle); }
// Application text as the cores take it.
inline char *ulcText(SQLCHAR *aText) { return reinterpret_cast<char *>(aText); }

// UTF-16 text, and the application's narrow text (ZEPHALON_NLS_USE, else "US7ASCII"),
// for the wide-character functions. Null until the first environment allocation.
extern std::atomic<const mtlModule *> gWcharModule;
extern std::atomic<const mtlModule *> gClientModule;

// The UTF-16 module, looked up at its first need whichever came first (an environment
// allocation's setup or a wide-character function: SQLAllocHandleStd runs no setup);
// null when the library has none.
const mtlModule *ulcWcharModule();

// Runs after an environment allocation (SQLAllocHandle with type 1, SQLAllocEnv) whatever
// its result: aHeld back, or -1 when a module cannot be found (the allocated environment
// then stays in the caller's output handle).
SQLRETURN ulcSetupCharSet(SQLRETURN aHeld);

// How SQLConnect reaches the driver: setup (0 goes on), then connect.
typedef struct ulcConnectModule {
    int32_t (*mSetup)(SQLHDBC aDbc, SQLCHAR *aServer, SQLSMALLINT aServerLength, SQLCHAR *aUser,
                      SQLSMALLINT aUserLength, SQLCHAR *aAuth, SQLSMALLINT aAuthLength);
    SQLRETURN (*mConnect)(struct ulnDbc *aDbc, const char *aServer, int16_t aServerLength, const char *aUser,
                          int16_t aUserLength, const char *aAuth, int16_t aAuthLength);
} ulcConnectModule;

// How SQLDriverConnect reaches the driver: setup and the constraint check (0 goes on; the
// check sets the flag to 1 when the string must be rewritten), an optional rewrite (0
// when it left a new string in the buffer), then connect.
typedef struct ulcDriverConnectModule {
    int32_t (*mSetup)(SQLHDBC aDbc, SQLHWND aWindow, SQLCHAR *aIn, SQLSMALLINT aInLength, SQLCHAR *aOut,
                      SQLSMALLINT aOutSize);
    int32_t (*mCheckConnStrConstraint)(SQLCHAR *aIn, uint16_t aCompletion, uint8_t *aRewrite);
    int32_t (*mRewrite)(SQLHWND aWindow, SQLCHAR *aIn, char *aBuffer, int32_t aBufferSize);
    SQLRETURN (*mConnect)(struct ulnDbc *aDbc, const char *aIn, int16_t aInLength, char *aOut, int16_t aOutSize,
                          int16_t *aOutLength);
} ulcDriverConnectModule;

#define ULC_REWRITE_BUFFER_SIZE 1024

// SQLDriverConnect's steps on a narrow connection string: setup, the constraint check,
// the completion check, the rewrite when asked for, connect. SQLDriverConnectW runs them
// on its converted string.
SQLRETURN ulcDriverConnect(SQLHDBC aDbc, SQLHWND aWindow, SQLCHAR *aIn, SQLSMALLINT aInLength, char *aOut,
                           SQLSMALLINT aOutSize, SQLSMALLINT *aOutLength, SQLUSMALLINT aCompletion);

extern const ulcConnectModule       *gSQLConnectModule;
extern const ulcDriverConnectModule *gSQLDriverConnectModule;

// The modules in use: no setup (one form per module record), no constraint, no rewrite.
int32_t ulcsSetupDummy(SQLHDBC aDbc, SQLCHAR *aServer, SQLSMALLINT aServerLength, SQLCHAR *aUser,
                       SQLSMALLINT aUserLength, SQLCHAR *aAuth, SQLSMALLINT aAuthLength);
int32_t ulcsSetupDummy(SQLHDBC aDbc, SQLHWND aWindow, SQLCHAR *aIn, SQLSMALLINT aInLength, SQLCHAR *aOut,
                       SQLSMALLINT aOutSize);
int32_t ulcsDummyCheckConnStrConstraint(SQLCHAR *aIn, uint16_t aCompletion, uint8_t *aRewrite);

// The handle SQLError and SQLErrorW read: the statement, else the connection, else the
// environment; false when all three are null.
bool ulcErrorHandle(SQLHENV aEnv, SQLHDBC aDbc, SQLHSTMT aStmt, SQLSMALLINT *aType, SQLHANDLE *aHandle);

// The descriptor field that an ODBC 2 column attribute (or an ODBC 3 field) asks for.
uint16_t ColAttributesMap(uint16_t aIdentifier);
