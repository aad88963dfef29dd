// Connect, disconnect and transactions. SQLConnect and SQLDriverConnect reach the driver
// through their connect modules, whose setup and check operations may stop a connect
// before it starts (silently: -1 without a diagnostic record).
#include "ul/ulc/ulc.h"

#include <cstring>

#include "ul/uln/ulnConnect.h"
#include "ul/uln/ulnEndTran.h"
#include "ul/uln/ulnEscape.h"

// Opens and closes connections, ends transactions and translates SQL text for a connection, mostly
// by forwarding to the uln cores. The two connect calls go through a table of function pointers
// reached by a global pointer: setup runs first, then for SQLDriverConnect the connection string
// check, the completion check and an optional rewrite, and last the connect itself. The default
// tables hold dummies that return 0, which lets the connect go on; any other value ends it with
// SQL_ERROR.
int32_t ulcsSetupDummy(SQLHDBC, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT)
{
    return 0;
}

// This overload takes a window handle and one string pair plus the output buffer. The table
// initialisers name both overloads alike, and the type of the mSetup member picks the right one.
int32_t ulcsSetupDummy(SQLHDBC, SQLHWND, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT)
{
    return 0;
}

// Writes the flag as well as returning 0, because the caller reads it after a successful check.
// With 0 there, the caller's own connection string is used.
int32_t ulcsDummyCheckConnStrConstraint(SQLCHAR *aIn, uint16_t aCompletion, uint8_t *aRewrite)
{
    (void)aIn;
    (void)aCompletion;
    *aRewrite = 0;
    return 0;
}

namespace {

const ulcConnectModule kConnectModule = {
    .mSetup   = ulcsSetupDummy,
    .mConnect = ulnConnect,
};

// The rewrite step may be null: ulcDriverConnect tests the pointer before calling it. The other
// members are called without a test, so a table put in its place must fill them.
const ulcDriverConnectModule kDriverConnectModule = {
    .mSetup                  = ulcsSetupDummy,
    .mCheckConnStrConstraint = ulcsDummyCheckConnStrConstraint,
    .mRewrite                = nullptr,
    .mConnect                = ulnDriverConnect,
};

}  // namespace

// The tables are const but these pointers are not, so a whole module can be exchanged by pointing
// at another table, which must outlive its use.
const ulcConnectModule       *gSQLConnectModule       = &kConnectModule;
const ulcDriverConnectModule *gSQLDriverConnectModule = &kDriverConnectModule;

const char *ulcGetClientType(void) { return "CLI"; }

SQLRETURN SQLConnect(SQLHDBC aDbc, SQLCHAR *aServer, SQLSMALLINT aServerLength, SQLCHAR *aUser,
                     SQLSMALLINT aUserLength, SQLCHAR *aAuth, SQLSMALLINT aAuthLength)
{
    if (gSQLConnectModule->mSetup(aDbc, aServer, aServerLength, aUser, aUserLength, aAuth, aAuthLength) != 0) {
        return SQL_ERROR;
    }
    return gSQLConnectModule->mConnect(ulcDbc(aDbc), ulcText(aServer), aServerLength, ulcText(aUser), aUserLength,
                                       ulcText(aAuth), aAuthLength);
}

// The window handle and the completion value reach the module's own steps only: the
// driver never prompts. The rewrite buffer may hold a password: it is cleared after use.
SQLRETURN ulcDriverConnect(SQLHDBC aDbc, SQLHWND aWindow, SQLCHAR *aIn, SQLSMALLINT aInLength, char *aOut,
                           SQLSMALLINT aOutSize, SQLSMALLINT *aOutLength, SQLUSMALLINT aCompletion)
{
    // One read of the global keeps the steps below on the same table, even if the pointer changes
    // during the call.
    const ulcDriverConnectModule *sModule = gSQLDriverConnectModule;
    if (sModule->mSetup(aDbc, aWindow, aIn, aInLength, reinterpret_cast<SQLCHAR *>(aOut), aOutSize) != 0) {
        return SQL_ERROR;
    }
    uint8_t sRewrite = 0;
    if (sModule->mCheckConnStrConstraint(aIn, aCompletion, &sRewrite) != 0) {
        return SQL_ERROR;
    }
    SQLRETURN sCompletion = ulnDriverConnectCheckCompletion(ulcDbc(aDbc), aCompletion);
    // Anything but plain SQL_SUCCESS stops here and is returned as the core gave it, before a
    // rewrite or a connect is tried.
    if (sCompletion != SQL_SUCCESS) {
        return sCompletion;
    }
    char        sBuffer[ULC_REWRITE_BUFFER_SIZE];
    const char *sText   = ulcText(aIn);
    int16_t     sLength = aInLength;
    // The order of the tests matters: the rewrite is called only when the flag is exactly 1 and
    // the pointer is set. If it returns nonzero, sRewritten is false and the caller's text and
    // length stay in use.
    bool        sRewritten = sRewrite == 1 && sModule->mRewrite != nullptr &&
                      sModule->mRewrite(aWindow, aIn, sBuffer, ULC_REWRITE_BUFFER_SIZE) == 0;
    if (sRewritten) {
        sText   = sBuffer;
        sLength = ULC_REWRITE_BUFFER_SIZE;
    }
    SQLRETURN sReturn = sModule->mConnect(ulcDbc(aDbc), sText, sLength, aOut, aOutSize, aOutLength);
    if (sRewritten) {
        // The clearing must wait until mConnect has returned, since sText points into this buffer.
        // explicit_bzero is used because a plain memset of a buffer that is not read again may be
        // optimised away.
        explicit_bzero(sBuffer, sizeof(sBuffer));
    }
    return sReturn;
}

SQLRETURN SQLDriverConnect(SQLHDBC aDbc, SQLHWND aWindow, SQLCHAR *aIn, SQLSMALLINT aInLength, SQLCHAR *aOut,
                           SQLSMALLINT aOutSize, SQLSMALLINT *aOutLength, SQLUSMALLINT aCompletion)
{
    return ulcDriverConnect(aDbc, aWindow, aIn, aInLength, ulcText(aOut), aOutSize, aOutLength, aCompletion);
}

SQLRETURN SQLDisconnect(SQLHDBC aDbc)
{
    return ulnDisconnect(ulcDbc(aDbc));
}

SQLRETURN SQLEndTran(SQLSMALLINT aHandleType, SQLHANDLE aHandle, SQLSMALLINT aCompletionType)
{
    // The handle goes down untyped, because aHandleType tells the core whether it is an
    // environment or a connection.
    return ulnEndTran(aHandleType, aHandle, aCompletionType);
}

// The connection, when given, is the one that ends its transaction; the environment
// stands for all of its connections only without one.
SQLRETURN SQLTransact(SQLHENV aEnv, SQLHDBC aDbc, SQLUSMALLINT aCompletionType)
{
    if (aDbc != nullptr) {
        // SQL_COMMIT (0) and SQL_ROLLBACK (1) keep their values in the cast to the signed type
        // that ulnEndTran is given.
        return ulnEndTran(SQL_HANDLE_DBC, aDbc, static_cast<int16_t>(aCompletionType));
    }
    if (aEnv != nullptr) {
        return ulnEndTran(SQL_HANDLE_ENV, aEnv, static_cast<int16_t>(aCompletionType));
    }
    return SQL_INVALID_HANDLE;
}

SQLRETURN SQLNativeSql(SQLHDBC aDbc, SQLCHAR *aInText, SQLINTEGER aInLength, SQLCHAR *aOutText,
                       SQLINTEGER aBufferLength, SQLINTEGER *aOutLength)
{
    return ulnNativeSql(ulcDbc(aDbc), ulcText(aInText), aInLength, ulcText(aOutText), aBufferLength, aOutLength);
}
