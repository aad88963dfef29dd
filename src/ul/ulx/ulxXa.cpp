// The resource-manager functions a transaction manager calls: open and close of an
// RMID's connection, the branch operations, recover, and the local release.
//
// Every function but ulxXaComplete refuses TMASYNC, finds the RMID's record (none:
// XAER_PROTO; the open instead adds it), checks the record's status, runs one exchange
// and moves the status. Failures go to the record's XA log only.
//
// What the server answers reaches the manager only when the XA standard lets the
// function return it (the Answers rows): a manager acts on the code it gets, so a code
// it cannot expect from that call becomes XAER_RMERR. A refused call leaves the record as
// it was.
#include "ul/ulx/ulx.h"

#include <cstring>

#include "core/vqi/vqi.h"
#include "ul/uln/ulnAllocHandle.h"
#include "ul/uln/ulnConnect.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnExecute.h"
#include "ul/uln/ulnOdbc.h"
#include "ul/uln/ulnSetConnectAttr.h"

namespace {

// Names of the return codes -9 to 9 in the log, indexed by code + 9.
const char *const XA_RETURNSTR[] = {
    "XAER_OUTSIDE", "XAER_DUPID", "XAER_RMFAIL", "XAER_PROTO", "XAER_INVAL", "XAER_NOTA", "XAER_RMERR",
    "XAER_AYNC",    "NONE",       "XA_OK",       "NONE",       "NONE",       "XA_RDONLY", "XA_RETRY",
    "XA_HEURMIX",   "XA_HEURRB",  "XA_HEURCOM",  "XA_HEURHAZ", "XA_NOMIGRATE",
};
static_assert(sizeof(XA_RETURNSTR) / sizeof(XA_RETURNSTR[0]) == 19, "one name per code from -9 to 9");

const char    kStateError[] = "state transition error";

bool isAsync(long aFlags) { return (aFlags & TMASYNC) != 0; }

// The codes a function may return, as the XA standard lists them for it: one bit per code
// from XAER_OUTSIDE to XA_NOMIGRATE, and whether the rollback codes are among them.
// XAER_ASYNC is the library's own answer, never the server's: no request carries TMASYNC.
struct Answers {
    uint32_t mCodes;
    bool     mRollback;
};

constexpr uint32_t bitOf(int aCode) { return 1u << (aCode - XAER_OUTSIDE); }

template <typename... Codes>
constexpr uint32_t bitsOf(Codes... aCodes)
{
    return (bitOf(aCodes) | ...);
}

// What every function on a branch may answer.
constexpr uint32_t kBranchCodes = bitsOf(XA_OK, XAER_RMERR, XAER_RMFAIL, XAER_NOTA, XAER_INVAL, XAER_PROTO);
constexpr uint32_t kHeuristicCodes = bitsOf(XA_HEURHAZ, XA_HEURCOM, XA_HEURRB, XA_HEURMIX);

constexpr Answers kOpenCloseAnswers = {.mCodes = bitsOf(XA_OK, XAER_RMERR, XAER_INVAL, XAER_PROTO),
                                       .mRollback = false};
constexpr Answers kStartAnswers = {.mCodes = kBranchCodes | bitsOf(XA_RETRY, XAER_DUPID, XAER_OUTSIDE),
                                   .mRollback = true};
constexpr Answers kEndAnswers = {.mCodes = kBranchCodes | bitOf(XA_NOMIGRATE), .mRollback = true};
constexpr Answers kPrepareAnswers = {.mCodes = kBranchCodes | bitOf(XA_RDONLY), .mRollback = true};
constexpr Answers kCommitAnswers = {.mCodes = kBranchCodes | kHeuristicCodes | bitOf(XA_RETRY), .mRollback = true};
constexpr Answers kRollbackAnswers = {.mCodes = kBranchCodes | kHeuristicCodes, .mRollback = true};
constexpr Answers kForgetAnswers = {.mCodes = kBranchCodes, .mRollback = false};
// A recover answers a count of XIDs (never negative) or one of these.
constexpr Answers kRecoverRefusals = {.mCodes = bitsOf(XAER_RMERR, XAER_RMFAIL, XAER_INVAL, XAER_PROTO),
                                      .mRollback = false};

bool isRollback(int32_t aCode) { return aCode >= XA_RBBASE && aCode <= XA_RBEND; }

bool mayAnswer(const Answers &aAnswers, int32_t aCode)
{
    if (isRollback(aCode)) {
        return aAnswers.mRollback;
    }
    return aCode >= XAER_OUTSIDE && aCode <= XA_NOMIGRATE && (aAnswers.mCodes & bitOf(aCode)) != 0;
}

// The steps every function but open and complete begins with: an asynchronous call is
// refused, and the RMID must have a record.
int commonSteps(int aRmid, long aFlags, ulxXaConnection **aXa)
{
    if (isAsync(aFlags)) {
        return XAER_ASYNC;
    }
    return ulxFindConnection(aRmid, aXa) == 0 ? XA_OK : XAER_PROTO;
}

void logFailure(ulxXaConnection *aXa, int32_t aRmid, const char *aFunction, int32_t aCode, const char *aMessage)
{
    (void)ulxLogTrace(&aXa->mMsgLog, aRmid, aFunction, ulxReturnName(aCode), 0, aMessage);
}

void logStateError(ulxXaConnection *aXa, int32_t aRmid, const char *aFunction)
{
    logFailure(aXa, aRmid, aFunction, XAER_PROTO, kStateError);
}

// The server's code as the manager gets it: itself when the function may return it,
// else XAER_RMERR, with the code the server sent in the log.
int32_t answerOf(ulxXaConnection *aXa, int32_t aRmid, const char *aFunction, const Answers &aAnswers,
                 int32_t aCode)
{
    if (mayAnswer(aAnswers, aCode)) {
        return aCode;
    }
    char sMessage[96];
    (void)vqpSnprintf(sMessage, sizeof(sMessage), "the server answered %d, which this function cannot return",
                      aCode);
    logFailure(aXa, aRmid, aFunction, XAER_RMERR, sMessage);
    return XAER_RMERR;
}

// Frees the record's connection and environment handles; 0 or -1.
int32_t freeHandles(ulxXaConnection *aXa)
{
    ulnEnv *sEnv = aXa->mEnv;
    ulnDbc *sDbc = aXa->mDbc;
    ulxConnSetHandles(aXa, sEnv, nullptr);
    int32_t sRc = 0;
    if (sDbc != nullptr && ulnFreeHandle(SQL_HANDLE_DBC, sDbc) != SQL_SUCCESS) {
        sRc = -1;
    }
    ulxConnSetHandles(aXa, nullptr, nullptr);
    if (sEnv != nullptr && ulnFreeHandle(SQL_HANDLE_ENV, sEnv) != SQL_SUCCESS) {
        sRc = -1;
    }
    return sRc;
}

// The open's failure after its record was added: the handles and the record go.
int dropOpen(ulxXaConnection *aXa, int32_t aRmid, int aCode)
{
    (void)freeHandles(aXa);
    (void)ulxDeleteConnection(aRmid);
    return aCode;
}

// Allocates the environment and connection of the open and points the connection at
// its record.
bool allocHandles(ulxXaConnection *aXa)
{
    void *sEnv = nullptr;
    void *sDbc = nullptr;
    if (ulnAllocHandle(SQL_HANDLE_ENV, nullptr, &sEnv) != SQL_SUCCESS) {
        return false;
    }
    ulxConnSetHandles(aXa, static_cast<ulnEnv *>(sEnv), nullptr);
    if (ulnAllocHandle(SQL_HANDLE_DBC, sEnv, &sDbc) != SQL_SUCCESS) {
        return false;
    }
    static_cast<ulnDbc *>(sDbc)->mXaConnection = aXa;
    ulxConnSetHandles(aXa, static_cast<ulnEnv *>(sEnv), static_cast<ulnDbc *>(sDbc));
    return true;
}

// The connection's XA_NAME names the log from now on, as long as the log's field takes.
// It is read from the handle, not through the attribute call: that call's frame would
// clear the failed connect's diagnostics, whose first record the log must show, and it
// refuses a handle that is not connected. A connection without a name keeps the one the
// open string gave ("NULL" when it gave none).
void takeXaName(ulxXaConnection *aXa)
{
    const char *sName = aXa->mDbc->mXaName;
    if (sName != nullptr && sName[0] != '\0') {
        ulxMsgLogSetXaName(&aXa->mMsgLog, sName);
    }
}

// A branch function's row: what it checks, sends, may answer and changes.
struct BranchRow {
    const char *mName;       // in the log after a failed exchange
    const char *mStateName;  // in the log after a state error
    uint8_t     mOp;
    bool        mCheckXid;
    Answers     mAnswers;
    int32_t     mStatusOnOk;        // kUnchanged or the new status
    int32_t     mStatusOnRollback;  // after an XA_RB* answer
};

constexpr int32_t kUnchanged = -1;

// An end answered with a rollback code has still dissociated the branch (it is only
// marked rollback-only), so the connection no longer has an active branch; a start so
// answered never associated it.
const BranchRow kStart = {.mName = "ulxXaStart", .mStateName = "ulxXaStart", .mOp = ULX_XA_START,
                          .mCheckXid = false, .mAnswers = kStartAnswers, .mStatusOnOk = ULX_CONN_ACTIVE,
                          .mStatusOnRollback = kUnchanged};
const BranchRow kEnd = {.mName = "ulxXaEnd", .mStateName = "ulxXaEnd", .mOp = ULX_XA_END, .mCheckXid = false,
                        .mAnswers = kEndAnswers, .mStatusOnOk = ULX_CONN_CONNECTED,
                        .mStatusOnRollback = ULX_CONN_CONNECTED};
const BranchRow kPrepare = {.mName = "ulxXaPrepare", .mStateName = "ulxXaPrepare", .mOp = ULX_XA_PREPARE,
                            .mCheckXid = false, .mAnswers = kPrepareAnswers, .mStatusOnOk = kUnchanged,
                            .mStatusOnRollback = kUnchanged};
const BranchRow kCommit = {.mName = "ulxXaCommit", .mStateName = "ulxXaCommit", .mOp = ULX_XA_COMMIT,
                           .mCheckXid = true, .mAnswers = kCommitAnswers, .mStatusOnOk = kUnchanged,
                           .mStatusOnRollback = kUnchanged};
const BranchRow kRollback = {.mName = "ulxXaRollback", .mStateName = "ulxXaRollback", .mOp = ULX_XA_ROLLBACK,
                             .mCheckXid = true, .mAnswers = kRollbackAnswers, .mStatusOnOk = kUnchanged,
                             .mStatusOnRollback = kUnchanged};
const BranchRow kForget = {.mName = "ulxXaForget", .mStateName = "ulxXaForget", .mOp = ULX_XA_FORGET,
                           .mCheckXid = true, .mAnswers = kForgetAnswers, .mStatusOnOk = kUnchanged,
                           .mStatusOnRollback = kUnchanged};
const BranchRow kHeuristic = {.mName = "ulxXaHeuristicCompleted", .mStateName = "ulxHeuristicCompleted",
                              .mOp = ULX_XA_HEURISTIC_COMPLETED, .mCheckXid = false, .mAnswers = kForgetAnswers,
                              .mStatusOnOk = kUnchanged, .mStatusOnRollback = kUnchanged};

// A branch whose connection holds rows of an execution given up without a call to tell
// so (its statement freed at a stop, where they could not be undone alone) is not
// committed: its prepare or one-phase commit rolls it back instead and answers so.
bool refusesCommit(const BranchRow &aRow, ulxXaConnection *aXa, long aFlags)
{
    const bool sCommits = &aRow == &kPrepare || (&aRow == &kCommit && (aFlags & TMONEPHASE) != 0);
    return sCommits && ulnExecGiveUpHasUntold(aXa->mDbc);
}

int rollBackUntold(ulxXaConnection *aXa, XID *aXid, int aRmid, const BranchRow &aRow)
{
    int32_t sResult = XAER_RMERR;
    if (ulxTransactionProtocol(aXa, ULX_XA_ROLLBACK, aRmid, TMNOFLAGS, aXid, &sResult) != 0 || sResult != XA_OK) {
        traceErrorMessage(aXa, aRow.mName, aRmid, sResult);
        return XAER_RMERR;
    }
    ulnExecGiveUpTransactionEnded(aXa->mDbc);
    logFailure(aXa, aRmid, aRow.mName, XA_RBROLLBACK,
               "rolled back: rows of an execution given up by freeing its statement could not be undone alone");
    return XA_RBROLLBACK;
}

int branchCall(const BranchRow &aRow, XID *aXid, int aRmid, long aFlags)
{
    ulxXaConnection *sXa = nullptr;
    if (int sRefused = commonSteps(aRmid, aFlags, &sXa); sRefused != XA_OK) {
        return sRefused;
    }
    if (aXid == nullptr) {
        logFailure(sXa, aRmid, aRow.mName, XAER_INVAL, "invalid options");
        return XAER_INVAL;
    }
    if (aRow.mCheckXid && checkXID(aXid) != 0) {
        logFailure(sXa, aRmid, aRow.mName, XAER_NOTA, "the specified XID does not exist");
        return XAER_NOTA;
    }
    if (ulxConnGetStatus(sXa) == ULX_CONN_DISCONNECTED) {
        logStateError(sXa, aRmid, aRow.mStateName);
        return XAER_PROTO;
    }
    if (refusesCommit(aRow, sXa, aFlags)) {
        return rollBackUntold(sXa, aXid, aRmid, aRow);
    }
    int32_t    sResult = XAER_RMERR;
    const bool sExchanged = ulxTransactionProtocol(sXa, aRow.mOp, aRmid, aFlags, aXid, &sResult) == 0;
    if (sExchanged && (&aRow == &kCommit || &aRow == &kRollback)) {
        ulnExecGiveUpTransactionEnded(sXa->mDbc);
    }
    sResult = answerOf(sXa, aRmid, aRow.mName, aRow.mAnswers, sResult);
    if (!sExchanged) {
        traceErrorMessage(sXa, aRow.mName, aRmid, sResult);
        return sResult;
    }
    const int32_t sStatus = sResult == XA_OK      ? aRow.mStatusOnOk
                            : isRollback(sResult) ? aRow.mStatusOnRollback
                                                  : kUnchanged;
    if (sStatus != kUnchanged) {
        sXa->mStatus.store(sStatus, std::memory_order_release);
    }
    return sResult;
}

}  // namespace

const char *ulxReturnName(int32_t aCode)
{
    return aCode >= -9 && aCode <= 9 ? XA_RETURNSTR[aCode + 9] : "NONE";
}

bool ulxXidLengthsFit(int64_t aGtridLength, int64_t aBqualLength)
{
    return aGtridLength >= 0 && aGtridLength <= XIDDATASIZE && aBqualLength >= 0 &&
           aBqualLength <= XIDDATASIZE - aGtridLength;
}

int32_t checkXID(const XID *aXid) { return ulxXidLengthsFit(aXid->gtrid_length, aXid->bqual_length) ? 0 : -1; }

void traceErrorMessage(ulxXaConnection *aXaConnection, const char *aFunctionName, int32_t aRmid, int32_t aCode)
{
    char    sState[6] = "";
    int32_t sNative = 0;
    char    sMessage[VQI_ERROR_MSG_SIZE] = "";
    int16_t sLength = 0;
    int16_t sRc = aXaConnection->mDbc != nullptr
                      ? ulnGetDiagRec(SQL_HANDLE_DBC, aXaConnection->mDbc, 1, sState, &sNative, sMessage,
                                      VQI_ERROR_MSG_SIZE, &sLength, VQP_FALSE)
                      : SQL_ERROR;
    if (sRc == SQL_SUCCESS || sRc == SQL_SUCCESS_WITH_INFO) {
        (void)ulxLogTrace(&aXaConnection->mMsgLog, aRmid, aFunctionName, ulxReturnName(aCode), (uint32_t)sNative,
                          sMessage);
    } else {
        (void)ulxLogTrace(&aXaConnection->mMsgLog, aRmid, aFunctionName, ulxReturnName(aCode), 0, "protocol error");
    }
}

extern "C" {

int ulxXaOpen(char *xa_info, int rmid, long flags)
{
    if (isAsync(flags)) {
        return XAER_ASYNC;
    }
    // An open takes no flag but TMASYNC; a negative RMID is the driver's "newest record"
    // when a handle enlists, so no record may have one.
    if (rmid < 0 || flags != TMNOFLAGS) {
        return XAER_INVAL;
    }
    ulxXaConnection *sXa = nullptr;
    if (ulxAddConnection(rmid, &sXa, flags) != 0) {
        return XAER_INVAL;
    }
    ulxMsgLogParseOpenStr(&sXa->mMsgLog, xa_info);
    if (!allocHandles(sXa)) {
        logFailure(sXa, rmid, "ulxXaOpen", XAER_RMERR, "memory alloc error");
        return dropOpen(sXa, rmid, XAER_RMERR);
    }
    char sAppInfo[30];
    if (vqpSnprintf(sAppInfo, sizeof(sAppInfo), "RMID: %d", rmid) != VQP_RC_SUCCESS) {
        return dropOpen(sXa, rmid, XAER_RMERR);
    }
    // The attribute and the connect are both tried before either failure is logged.
    int16_t sAttr = ulnSetConnectAttr(sXa->mDbc, SQL_ATTR_APP_INFO, sAppInfo, SQL_NTS);
    int16_t sConnect = ulnDriverConnect(sXa->mDbc, xa_info, SQL_NTS, nullptr, 0, nullptr);
    takeXaName(sXa);
    if (!ulnSucceeded(sAttr) || !ulnSucceeded(sConnect)) {
        traceErrorMessage(sXa, "ulxXaOpen", rmid, XAER_RMERR);
        return dropOpen(sXa, rmid, XAER_RMERR);
    }
    int32_t    sResult = XAER_RMERR;
    const bool sExchanged = ulxConnectionProtocol(sXa, ULX_XA_OPEN, rmid, flags, &sResult) == 0;
    sResult = answerOf(sXa, rmid, "ulxXaOpen", kOpenCloseAnswers, sResult);
    if (!sExchanged) {
        traceErrorMessage(sXa, "ulxXaOpen", rmid, sResult);
        (void)ulnDisconnect(sXa->mDbc);
        return dropOpen(sXa, rmid, sResult);
    }
    // Work on an XA connection is ended by the manager, never by autocommit.
    sXa->mDbc->mAutoCommit = 0;
    if (sResult != XA_OK) {
        return sResult;
    }
    ulxConnSetConn(sXa);
    ulxCallSesConn(rmid, sXa->mEnv, sXa->mDbc);
    return XA_OK;
}

int ulxXaClose(char *xa_info, int rmid, long flags)
{
    (void)xa_info;
    ulxXaConnection *sXa = nullptr;
    if (int sRefused = commonSteps(rmid, flags, &sXa); sRefused != XA_OK) {
        return sRefused;
    }
    // The branch stays active: it can still be ended and rolled back.
    if (ulxConnGetStatus(sXa) == ULX_CONN_ACTIVE) {
        logStateError(sXa, rmid, "ulxXaClose");
        return XAER_PROTO;
    }
    int32_t    sResult = XAER_RMERR;
    const bool sExchanged = ulxConnectionProtocol(sXa, ULX_XA_CLOSE, rmid, flags, &sResult) == 0;
    sResult = answerOf(sXa, rmid, "ulxXaClose", kOpenCloseAnswers, sResult);
    if (!sExchanged) {
        traceErrorMessage(sXa, "ulxXaClose", rmid, sResult);
        ulxConnSetDisconn(sXa);
        return sResult;
    }
    ulxCallSesDisConn();
    ulxConnSetDisconn(sXa);
    if (!ulnSucceeded(ulnDisconnect(sXa->mDbc))) {
        traceErrorMessage(sXa, "ulxXaClose", rmid, XAER_RMERR);
        return XAER_RMERR;
    }
    if (freeHandles(sXa) != 0) {
        logFailure(sXa, rmid, "ulxXaClose", XAER_RMERR, "memory free error");
        ulxConnSetDisconn(sXa);
        return XAER_RMERR;
    }
    if (ulxDeleteConnection(rmid) != 0) {
        return XAER_RMERR;
    }
    return sResult;
}

int ulxXaStart(XID *xid, int rmid, long flags) { return branchCall(kStart, xid, rmid, flags); }
int ulxXaEnd(XID *xid, int rmid, long flags) { return branchCall(kEnd, xid, rmid, flags); }
int ulxXaPrepare(XID *xid, int rmid, long flags) { return branchCall(kPrepare, xid, rmid, flags); }
int ulxXaCommit(XID *xid, int rmid, long flags) { return branchCall(kCommit, xid, rmid, flags); }
int ulxXaRollback(XID *xid, int rmid, long flags) { return branchCall(kRollback, xid, rmid, flags); }
int ulxXaForget(XID *xid, int rmid, long flags) { return branchCall(kForget, xid, rmid, flags); }
int ulxXaHeuristicCompleted(XID *xid, int rmid, long flags) { return branchCall(kHeuristic, xid, rmid, flags); }

int ulxXaRecover(XID *xids, long count, int rmid, long flags)
{
    ulxXaConnection *sXa = nullptr;
    if (int sRefused = commonSteps(rmid, flags, &sXa); sRefused != XA_OK) {
        return sRefused;
    }
    if ((count > 0 && xids == nullptr) || count < 0) {
        logFailure(sXa, rmid, "ulxXaRecover", XAER_INVAL, "invalid options");
        return XAER_INVAL;
    }
    if (ulxConnGetStatus(sXa) == ULX_CONN_DISCONNECTED) {
        logStateError(sXa, rmid, "ulxXaRecover");
        return XAER_PROTO;
    }
    if ((flags & TMSTARTRSCAN) != 0) {
        ulxConnInitRecover(sXa);
        XID    *sBuffer = nullptr;
        int32_t sCount = 0;
        if (ulxRecoverProtocol(sXa, ULX_XA_RECOVER, rmid, flags, &sBuffer, count, &sCount) != 0) {
            traceErrorMessage(sXa, "ulxXaRecover", rmid, XAER_RMERR);
            ulxConnInitRecover(sXa);
            return XAER_RMERR;
        }
        // A server that refuses the scan must not look like one without branches in doubt.
        if (sCount < 0) {
            const int32_t sRefusal = answerOf(sXa, rmid, "ulxXaRecover", kRecoverRefusals, sCount);
            logFailure(sXa, rmid, "ulxXaRecover", sRefusal, "recover refused by the server");
            ulxConnInitRecover(sXa);
            return sRefusal;
        }
        sXa->mXidBuffer = sBuffer;
        sXa->mRecoverCount = sCount;
        sXa->mRecoverCursor = 0;
    } else if (sXa->mRecoverCursor == -1) {
        logFailure(sXa, rmid, "ulxXaRecover", XAER_INVAL, "TMSTARTRSCAN not set");
        return XAER_INVAL;
    }
    int sCopied = 0;
    while (sXa->mRecoverCursor < sXa->mRecoverCount && sCopied < count) {
        std::memcpy(&xids[sCopied], &sXa->mXidBuffer[sXa->mRecoverCursor], sizeof(XID));
        sXa->mRecoverCursor++;
        sCopied++;
    }
    if ((flags & TMENDRSCAN) != 0 || sXa->mRecoverCursor >= sXa->mRecoverCount) {
        ulxConnInitRecover(sXa);
    }
    return sCopied;
}

int ulxXaComplete(int *handle, int *retval, int rmid, long flags)
{
    (void)handle;
    (void)retval;
    (void)rmid;
    (void)flags;
    return XAER_ASYNC;
}

// Whatever a step returns, the RMID is released: the manager has given it up.
int ulxXaFree(char *xa_info, int rmid, long flags)
{
    (void)xa_info;
    ulxXaConnection *sXa = nullptr;
    if (int sRefused = commonSteps(rmid, flags, &sXa); sRefused != XA_OK) {
        return sRefused;
    }
    ulxCallSesDisConn();
    ulxConnSetDisconn(sXa);
    if (sXa->mDbc != nullptr) {
        (void)ulnDisconnectLocal(sXa->mDbc);
    }
    (void)freeHandles(sXa);
    (void)ulxDeleteConnection(rmid);
    return XA_OK;
}

}  // extern "C"
