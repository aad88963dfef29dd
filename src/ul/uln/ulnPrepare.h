// SQLPrepare and the prepare core every road to a prepared statement shares.
//
// Who calls: the API layer (SQLPrepare, SQLPrepareByName: ulnPrepare); SQLExecDirect,
// the catalog functions and positioned operations (ulnPrepareCore in the direct mode,
// which only writes); execute and the describe calls (ulnPrepareDeferComplete, which
// sends a deferred prepare); the protocol dispatch (ulnCallbackPrepareResult, operation 13).
//
// The core converts the text to the database character set (N'...' kept when the
// connection asks), rewrites escape clauses, brings the cursor attributes into line with
// what the server offers (each change a 01S02 warning) and writes Prepare (or PrepareByCID
// for a statement without a server id in a larger exchange), then ColumnInfoGet and, when
// asked, ParamInfoGet. A keyset-driven SELECT is prepared first as "SELECT _PROWID, ..."
// whose columns are read at once, then as the keyset query "SELECT _PROWID FROM ...";
// when the server refuses the first form the cursor becomes static.
//
// Invariants: everything runs inside the caller's call frame, under the connection's
// lock, on the connection's one protocol context. A deferred prepare keeps its text in
// the statement (mDeferredQstr) until the server's PrepareResult for it arrives, so the
// next call that needs the statement sends a text the server refused again; another text
// prepared on the statement replaces it once the core has written that one. A failed
// prepare leaves the statement unprepared (mIsPrepared 0, state S1 at the exit of
// SQLPrepare), so a later SQLExecute cannot run an earlier statement's server id.
#pragma once

#include <cstdint>

struct ulnFnContext;
struct ulnPtContext;
struct ulnStmt;
struct ulnEscape;
struct ulnCharSet;

// Prepare-mode bits of ulnPrepareCore.
#define ULN_PREPARE_MODE_DIRECT  0x1  // one request of a larger exchange: write only
#define ULN_PREPARE_MODE_BY_NAME 0x8  // named markers (SQLPrepareByName)

int16_t ulnPrepare(ulnStmt *aStmt, char *aText, int32_t aLength, char *aByName);
int32_t ulnPrepareCore(ulnFnContext *aFnContext, ulnPtContext *aPtContext, char *aText, int32_t aLength,
                       uint32_t aMode);
int32_t ulnPrepareDefer(ulnFnContext *aFnContext, ulnStmt *aStmt, const char *aText, int32_t aLength, int32_t aMode);
// Writes the deferred prepare; with aFinalize 1 also sends and reads it at once and
// re-chooses the running call's state function.
int32_t ulnPrepareDeferComplete(ulnFnContext *aFnContext, int32_t aFinalize);
// HY009 for a null text, HY090 for a length neither SQL_NTS nor positive and for an empty
// text given with SQL_NTS.
int32_t ulnPrepCheckArgs(ulnFnContext *aFnContext, const char *aText, int32_t aLength);
// The IRD back to its state after creation and set up for the statement again: HY013
// with aWhere when it is missing or cannot be rolled back, HY001 when it cannot be set up.
int32_t ulnPrepResetIrd(ulnFnContext *aFnContext, ulnStmt *aStmt, const char *aWhere);

// The text processors, chosen by the connection's N-literal option; the text to send is
// the escape context's output.
typedef int32_t (*ulnPrepareReplaceFunc)(ulnFnContext *aFnContext, ulnEscape *aEscape, ulnCharSet *aCharSet,
                                         const char *aText, int32_t aLength);
int32_t ulnPrepDoText(ulnFnContext *aFnContext, ulnEscape *aEscape, ulnCharSet *aCharSet, const char *aText,
                      int32_t aLength);
int32_t ulnPrepDoTextNchar(ulnFnContext *aFnContext, ulnEscape *aEscape, ulnCharSet *aCharSet, const char *aText,
                           int32_t aLength);
extern const ulnPrepareReplaceFunc ulnPrepareReplaceMap[2];

int32_t ulnPrepPreDowngrade(ulnFnContext *aFnContext);
int32_t ulnPrepPostDowngrade(ulnFnContext *aFnContext);
int32_t ulnPrepBackupColumnInfo(ulnFnContext *aFnContext);
