// SQLExecute, SQLExecDirect and the execute core; the ExecuteV2 reply; SQLMoreResults,
// SQLRowCount and SQLNumRows; the state functions of SQLExecDirect and SQLMoreResults.
#include "ul/uln/ulnCallFrame.h"
#include "ul/uln/ulnExecute.h"

#include <cstdio>
#include <cstring>

#include "core/vqe/vqe.h"

#include "ul/uln/ulnAllocHandle.h"
#include "ul/uln/ulnAnalyzeStmt.h"
#include "ul/uln/ulnCallback.h"
#include "ul/uln/ulnCursor.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDesc.h"
#include "ul/uln/ulnEndTran.h"
#include "ul/uln/ulnFetch.h"
#include "ul/uln/ulnLob.h"
#include "ul/uln/ulnOdbc.h"
#include "ul/uln/ulnParamProcess.h"
#include "ul/uln/ulnPrepText.h"
#include "ul/uln/ulnPrepare.h"
#include "ul/uln/ulnRequestWriters.h"
#include "ul/uln/ulnSemiAsyncPrefetch.h"
#include "ul/uln/ulnStateMachine.h"
#include "ul/uln/ulnStmt.h"
#include "ul/uln/ulnStmtAttr.h"
#include "ul/uln/ulnTraceLog.h"

namespace {

// The name the execution's diagnostics carry, whichever entry runs it.
constexpr const char kExecuteCoreName[] = "ulnExecuteCore";

constexpr uint16_t kRowCountFailed = 0xFFFF;  // row-count mode: the row failed
constexpr uint16_t kRowCountMax = 0xFFFE;
constexpr uint8_t  kDataAtExecSeen = 0x1;     // mExecuteFlags
// mExecuteFlags: the row path stopped for a value of the row being processed, which has
// not gone to the server yet.
constexpr uint8_t  kRowWaitsForData = 0x4;
// mExecuteFlags: a row that ran before a stop for data touched nothing (a searched UPDATE
// or DELETE): the call that ends the execution answers SQL_NO_DATA, as a call with every
// value bound does.
constexpr uint8_t  kNoRowBeforeStop = 0x8;
// mExecuteFlags: the call has stopped for data and has not yet read the replies to what it
// sent (ulnExecStopForData to ulnExecStoppedForData).
constexpr uint8_t  kStoppedForData = 0x10;
// mExecuteFlags: the execution is one atomic array, opened on the server by its first call
// and closed by the call that sends its last row.
constexpr uint8_t  kAtomicArray = 0x20;
// mExecuteFlags: the atomic array's unit is open on the server: its begin mark went and
// its end mark has not.
constexpr uint8_t  kAtomicOpen = 0x40;
// mExecuteFlags: the atomic array failed and its other rows were marked unused; a later
// failing row (the server answers each) need not walk the array again.
constexpr uint8_t  kAtomicRowsUnused = 0x80;

ulnStmt *stmtOf(ulnFnContext *aFnContext) { return aFnContext->mHandle.mStmt; }

void setResultWord(ulnStmt *aStmt, int32_t aValue)
{
    if (aStmt->mAttrResultWordPtr != nullptr) {
        *aStmt->mAttrResultWordPtr = aValue;
    }
}

// 100 (a row ignored or touching nothing) never hides an earlier -1 (a row failed).
void markResultWordNoRow(ulnStmt *aStmt)
{
    if (aStmt->mAttrResultWordPtr != nullptr && *aStmt->mAttrResultWordPtr != -1) {
        *aStmt->mAttrResultWordPtr = 100;
    }
}

// The locators of the last execution go: a row of this one that the server refuses gets
// none, and its LOB phase must not write to what an earlier execution left.
void forgetLocators(ulnStmt *aStmt)
{
    if (aStmt->mHasLobParam == 0) {
        return;
    }
    uint16_t sCount = ulnBindCalcNumberOfParamsToSend(aStmt);
    uint32_t sRows = ulnStmtGetAttrParamsetSize(aStmt);
    for (uint32_t p = 1; p <= sCount; p++) {
        ulnDescRec *sApd = ulnDescGetDescRec(ulnStmtGetApd(aStmt), p);
        ulnDescRec *sIpd = ulnDescGetDescRec(ulnStmtGetIpd(aStmt), p);
        if (sApd == nullptr || sIpd == nullptr || !ulnParamIsLobByValue(sApd, sIpd)) {
            continue;
        }
        for (uint32_t r = 0; r < sRows; r++) {
            ulnLob *sLob = ulnDescRecGetLobElement(sIpd, r);
            if (sLob == nullptr) {
                break;
            }
            (void)ulnLobInitialize(sLob, sIpd->mMeta.mMType);
        }
    }
}

// True once a row of an atomic array failed: the server undoes the whole array.
bool atomicArrayFailed(const ulnStmt *aStmt)
{
    return (aStmt->mExecuteFlags & kAtomicArray) != 0 && aStmt->mExecRowsFailed != 0;
}

// A failed or given-up atomic array, or an execution given up and rolled back, left
// nothing: every row but the failed ones says SQL_PARAM_UNUSED, those that ran (they were
// undone) as those that never did. Once an execution: the rows sent after it say so as
// they go (markRowSent), and the results of rows answered after it change nothing
// (ulnExecApplyRowOutcome).
void markRowsUndone(ulnStmt *aStmt)
{
    if ((aStmt->mExecuteFlags & kAtomicRowsUnused) != 0) {
        return;
    }
    aStmt->mExecuteFlags |= kAtomicRowsUnused;
    aStmt->mTotalAffectedRowCount = 0;  // what rows answered before counted was undone
    const uint16_t  sFailed = aStmt->mAttrRowCountMode == 1 ? kRowCountFailed : SQL_PARAM_ERROR;
    const uint16_t *sStatus = ulnStmtGetAttrParamStatusPtr(aStmt);
    const uint32_t  sRows = ulnStmtGetAttrParamsetSize(aStmt);
    for (uint32_t r = 0; sStatus != nullptr && r < sRows; r++) {
        if (sStatus[r] != sFailed) {
            ulnExecMarkRowsUnanswered(aStmt, r + 1, r + 1, ULN_EXEC_ROW_UNUSED);
        }
    }
}

void markRowFailed(ulnStmt *aStmt, uint32_t aRowIndex)
{
    ulnExecGiveUpRowFailed(aStmt, aRowIndex);
    aStmt->mExecRowsFailed = 1;
    setResultWord(aStmt, -1);
    ulnStmtSetAttrParamStatusValue(aStmt, aRowIndex, aStmt->mAttrRowCountMode == 1 ? kRowCountFailed : SQL_PARAM_ERROR);
    if (atomicArrayFailed(aStmt)) {
        markRowsUndone(aStmt);
    }
}

// A row sent succeeded so far, unless it belongs to an atomic array known to have failed.
void markRowSent(ulnStmt *aStmt, uint32_t aRowIndex)
{
    bool sUndone = atomicArrayFailed(aStmt) && aStmt->mAttrRowCountMode != 1;
    ulnStmtSetAttrParamStatusValue(aStmt, aRowIndex, sUndone ? SQL_PARAM_UNUSED : SQL_PARAM_SUCCESS);
}

// A statement the server marked a simple query, on an IPCDA link: its row is not gathered
// but written in place into the shared block when it is sent. The in-place request
// carries one row: an array takes the usual way, which carries them all.
bool sendsRowInPlace(ulnStmt *aStmt)
{
    return aStmt->mIsSimpleQuery == 1 && ulnDbcGetCmiLinkImpl(aStmt->mParentDbc) == CMN_LINK_IMPL_IPCDA &&
           ulnStmtGetAttrParamsetSize(aStmt) <= 1;
}

// Rows gathered and not yet sent go out as one parameter-list request ending at 1-based
// row aLastRow, the row the loop stands at.
int32_t sendPendingRows(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt, uint32_t aLastRow,
                        uint8_t aMode)
{
    uint32_t sPending = aStmt->mChunk.mRowCount;
    if (sPending == 0) {
        return 0;
    }
    int32_t sRc = sendsRowInPlace(aStmt)
                      ? ulnWriteParamDataInListREQForSimpleQuery(aFnContext, aPtContext, aMode)
                      : ulnWriteParamDataInListREQ(aFnContext, aPtContext, aLastRow - sPending + 1, aLastRow, aMode);
    aStmt->mChunk.mUsed = 0;
    aStmt->mChunk.mRowCount = 0;
    return sRc;
}

bool isQueryType(uint32_t aType)
{
    return aType == 0 || aType == ULN_STMT_TYPE_SELECT || aType == ULN_STMT_TYPE_SELECT2;
}

// The hidden statement that fetches a keyset-driven cursor's rows by key.
int32_t createRowsetStmt(ulnFnContext *aFnContext, ulnStmt *aStmt)
{
    ulnDbc *sDbc = aStmt->mParentDbc;
    if (ulnDbcCheckStmtLimit(aFnContext, sDbc) != 0) {
        return -1;
    }
    ulnStmt *sRowset = nullptr;
    if (ulnStmtCreate(sDbc, &sRowset) != 0) {
        (void)ulnError(aFnContext, ULN_EI_HY001_MEMORY, kExecuteCoreName);
        return -1;
    }
    if (ulnStmtInitialize(sRowset) != 0 || ulnDbcAddStmt(sDbc, sRowset) != 0) {
        (void)ulnStmtDestroy(sRowset);
        (void)ulnError(aFnContext, ULN_EI_HY001_MEMORY, kExecuteCoreName);
        return -1;
    }
    ulnStmtSetAttrCursorHold(sRowset, 0);
    sRowset->mParentStmt = aStmt;
    aStmt->mRowsetStmt = sRowset;
    if (ulnStmtCreateCache(sRowset) != 0) {
        (void)ulnError(aFnContext, ULN_EI_HY001_MEMORY, kExecuteCoreName);
        return -1;
    }
    return 0;
}

// Everything an execution starts from; the rows processed so far go back to 0.
void resetForExecution(ulnStmt *aStmt)
{
    aStmt->mProcessingRowNumber = 0;
    aStmt->mProcessingLobRowNumber = 0;
    aStmt->mProcessingParamNumber = 1;
    aStmt->mExecuteFlags &=
        (uint8_t)~(kDataAtExecSeen | kRowWaitsForData | kNoRowBeforeStop | kStoppedForData | kAtomicArray |
                   kAtomicOpen | kAtomicRowsUnused);
    ulnStmtStoreId(&aStmt->mPendingFunctionID, ULN_FID_NONE);
    ulnStmtSetParamsProcessedValue(aStmt, 0);
}

// True when what failed is only rows of the execution, each alone: every error record
// names a row and the link is as it was, and no row's failure was the server rolling the
// whole transaction back (what ran before it went with it: the execution goes no further).
bool rowsAloneFailed(ulnFnContext *aFnContext, ulnStmt *aStmt)
{
    ulnDbc *sDbc = aStmt->mParentDbc;
    if (aStmt->mExecRowsFailed == 0 || sDbc == nullptr || sDbc->mIsConnected != 1 ||
        aFnContext->mIsFailoverSuccess != 0) {
        return false;
    }
    int32_t sCount = 0;
    (void)ulnDiagGetNumber(&aStmt->mObj.mDiagHeader, &sCount);
    for (int32_t i = 1; i <= sCount; i++) {
        ulnDiagRec *sRecord = nullptr;
        if (ulnGetDiagRecFromObject(&aStmt->mObj, &sRecord, i) != 0 || sRecord == nullptr) {
            return false;
        }
        if (ulnErrorDecideSqlReturnCode(sRecord->mSQLSTATE) == SQL_ERROR &&
            (sRecord->mRowNumber <= 0 || (uint32_t)sRecord->mNativeErrorCode == ULN_SERVER_NUMBER_ROLLED_BACK)) {
            return false;
        }
    }
    return true;
}

}  // namespace

int32_t ulnExecReadReplies(ulnFnContext *aFnContext, ulnPtContext *aPtContext, int64_t aTimeout)
{
    int16_t sBefore = aFnContext->mSqlReturn;
    if (ulnFlushAndReadProtocol(aFnContext, aPtContext, aTimeout) == 0) {
        return 0;
    }
    // Only rows the server refused: the other rows' LOB values still go, unless the rows
    // were one atomic array, which the failure undid whole.
    ulnStmt *sStmt = stmtOf(aFnContext);
    if (!ulnSucceeded(sBefore) || sStmt->mHasLobParam == 0 || !rowsAloneFailed(aFnContext, sStmt) ||
        atomicArrayFailed(sStmt)) {
        return -1;
    }
    // The call's code is put back so that the LOB exchanges go on; the LOB phase fails
    // the call at its end (mExecRowsFailed).
    ulnSetReturnCode(aFnContext, sBefore);
    return 0;
}

int32_t ulnExecEndMessageForRows(ulnFnContext *aFnContext, ulnPtContext *aPtContext)
{
    ulnStmt       *sStmt = stmtOf(aFnContext);
    ulnDbc        *sDbc = sStmt->mParentDbc;
    const int16_t  sBefore = aFnContext->mSqlReturn;
    const uint32_t sTransaction = sDbc->mTransaction;
    if (ulnFlushAndReadProtocol(aFnContext, aPtContext, sDbc->mConnectionTimeoutUsec) == 0) {
        return 0;
    }
    // Rows that touched nothing answer the call only if no row of the whole execution
    // touches one: the rows still to come say so as their results arrive. After the last
    // row none comes, and the answer stands as read.
    if (aFnContext->mSqlReturn == SQL_NO_DATA) {
        if (aPtContext->mRowsMayEndMessage == ULN_ROWS_TO_COME) {
            ulnSetReturnCode(aFnContext, sBefore);
        }
        return 0;
    }
    if (rowsAloneFailed(aFnContext, sStmt) && !atomicArrayFailed(sStmt)) {
        return 0;
    }
    // The server rolled the transaction back at a row of the message and ran the rows
    // after it in the next one: the execution ends here, as where its last call meets the
    // rollback, and its rows stand as their results say. No give-up follows: nothing of it
    // is left behind its savepoint, which went with the rollback.
    if (sDbc->mTransaction != sTransaction) {
        ulnExecGiveUpCompleted(aFnContext, sStmt);
    }
    return -1;
}

namespace {

// After the replies were read: the LOB phase, the first result made current, the
// asynchronous prefetch started and the context finalised. True when all of it worked.
bool finishExecution(ulnFnContext *aFnContext, ulnStmt *aStmt, ulnPtContext *aPtContext)
{
    if (ulnExecuteLob(aFnContext, aPtContext) != 0) {
        // A LOB phase that fails without saying why must still fail the call.
        if (ulnSucceeded(aFnContext->mSqlReturn)) {
            (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ulnExecuteLob");
            ulnSetReturnCode(aFnContext, SQL_ERROR);
        }
        return false;
    }
    ulnExecGiveUpCompleted(aFnContext, aStmt);
    ulnExecTakeFirstResult(aStmt);
    return ulnExecuteBeginFetchAsync(aFnContext, aPtContext) == 0 &&
           ulnFinalizeProtocolContext(aFnContext, aPtContext) == 0;
}

// What arrived before a failure stays readable; the context stays open only for a
// statement waiting for data at execution on a connection that defers its protocol.
void failExecution(ulnFnContext *aFnContext, ulnStmt *aStmt, ulnDbc *aDbc, ulnPtContext *aPtContext,
                   bool aInitialized)
{
    ulnExecTakeFirstResult(aStmt);
    bool sStopped = aFnContext->mSqlReturn == SQL_NEED_DATA;
    if (aInitialized && !(aDbc->mPdoDeferProtocols != 0 && sStopped)) {
        (void)ulnFinalizeProtocolContext(aFnContext, aPtContext);
    }
    if (sStopped) {
        ulnExecStoppedForData(aFnContext, aStmt);
    }
    if (aFnContext->mSqlReturn != SQL_NEED_DATA) {
        ulnExecGiveUpAtomicArray(aFnContext, aStmt);
        ulnExecGiveUpCompleted(aFnContext, aStmt);  // the call tells what stands
    }
}

bool isFetchFailureOnlyNoData(const ulnFnContext *aFnContext) { return aFnContext->mSqlReturn == SQL_NO_DATA; }

// An execution of aMarkers markers is refused before any value goes where one of them
// has no binding; otherwise the parameters it sends are checked as any execution's (a
// LOB bound by value in autocommit mode).
int32_t refuseMarkers(ulnFnContext *aFnContext, ulnStmt *aStmt, uint16_t aMarkers)
{
    for (uint32_t p = 1; p <= aMarkers; p++) {
        if (ulnDescGetDescRec(ulnStmtGetApd(aStmt), (uint16_t)p) == nullptr) {
            (void)ulnErrorExtended(aFnContext, SQL_NO_ROW_NUMBER, (int32_t)p, ULN_EI_07002_NOT_BOUND);
            return -1;
        }
    }
    return ulnExecRefuseLobInAutocommit(aFnContext, aStmt, ulnBindMarkersToSend(aStmt, aMarkers, false));
}

// The server keeps one cursor per statement: executed with an array of parameters, a
// statement that returns result sets would answer every set with the last set's rows.
// Such an execution is refused before any row goes, as SQLGetInfo's
// SQL_PARAM_ARRAY_SELECTS (SQL_PAS_NO_SELECT) declares; aParams is the parameters it sends.
int32_t refuseArrayQuery(ulnFnContext *aFnContext, ulnStmt *aStmt, uint16_t aParams, bool aReturnsRows)
{
    if (!aReturnsRows || aParams == 0 || ulnStmtGetAttrParamsetSize(aStmt) < 2) {
        return 0;
    }
    (void)ulnError(aFnContext, ULN_EI_HYC00_ARRAY_QUERY);
    return -1;
}

// A commit or a rollback while a statement of the connection waits for data at execution
// would commit or undo the rows that statement sent before its execution is whole, and
// the call that ends the execution would report them done: such a text is refused as
// SQLEndTran is there, before anything of it is sent. A text that may be one counts as
// one (ulnPrepTranMayEnd); a rollback to a savepoint runs where the journal places the
// savepoint after all the waiting executions sent.
int32_t refuseTranAtStop(ulnFnContext *aFnContext, ulnStmt *aStmt, uint8_t aTran, uint64_t aName)
{
    ulnDbc *sDbc = aStmt->mParentDbc;
    if (!ulnPrepTranMayEnd(aTran) || sDbc == nullptr || ulnDbcHasBusyStmt(sDbc) != VQP_TRUE ||
        (aTran == ULN_PREP_TRAN_ROLLBACK_TO && ulnExecGiveUpRollbackToSparesWaiting(sDbc, aName))) {
        return 0;
    }
    (void)ulnError(aFnContext, ULN_EI_HY010_SEQUENCE);
    return -1;
}

// A commit would store rows of an execution given up without a call to tell so: the
// transaction is rolled back instead and the call fails with 25S03, before anything of
// the text is sent (aOpen: the call's protocol context when it is already open).
int32_t refuseCommitOfUntold(ulnFnContext *aFnContext, ulnStmt *aStmt, uint8_t aTran, ulnPtContext *aOpen)
{
    if (!ulnPrepTranMayCommit(aTran) || !ulnExecGiveUpHasUntold(aStmt->mParentDbc)) {
        return 0;
    }
    (void)ulnExecGiveUpRefuseCommit(aFnContext, aStmt->mParentDbc, aOpen);
    return -1;
}

// Both, for a statement's transaction reading.
int32_t refuseTran(ulnFnContext *aFnContext, ulnStmt *aStmt, uint8_t aTran, uint64_t aName, ulnPtContext *aOpen)
{
    return refuseTranAtStop(aFnContext, aStmt, aTran, aName) != 0 ||
                   refuseCommitOfUntold(aFnContext, aStmt, aTran, aOpen) != 0
               ? -1
               : 0;
}

// The same for a text not yet prepared: it is read only while a statement waits or rows
// a free left untold stand, so that an ordinary execution pays nothing for the look.
int32_t refuseTextTran(ulnFnContext *aFnContext, ulnStmt *aStmt, const char *aText, int32_t aLength,
                       ulnPtContext *aOpen)
{
    ulnDbc *sDbc = aStmt->mParentDbc;
    if (sDbc == nullptr || (ulnDbcHasBusyStmt(sDbc) != VQP_TRUE && !ulnExecGiveUpHasUntold(sDbc))) {
        return 0;
    }
    uint64_t        sName = 0;
    ulnPrepTextTran sTran = ulnPrepTranOfText(aText, aLength, &sName);
    return refuseTran(aFnContext, aStmt, (uint8_t)sTran, sName, aOpen);
}

// A text sent with its execution, before the server has counted its markers, is judged
// by the driver's own scan where that count is certain, before anything of it is sent:
// its markers, and whether it is a query run with an array. A text a server may count
// otherwise is judged once the prepare's reply has counted its markers
// (awaitServerCount), or by the server when nothing is bound.
int32_t refuseText(ulnFnContext *aFnContext, ulnStmt *aStmt, const char *aText, int32_t aLength, ulnPtContext *aOpen)
{
    bool     sUncertain = false;
    int32_t  sLength = aLength == SQL_NTS && aText != nullptr ? (int32_t)strlen(aText) : aLength;
    if (refuseTextTran(aFnContext, aStmt, aText, sLength, aOpen) != 0) {
        return -1;
    }
    uint16_t sMarkers = ulnAnalyzeStmtCountMarkers(aText, sLength, &sUncertain);
    if (sUncertain) {
        return 0;
    }
    if (refuseMarkers(aFnContext, aStmt, sMarkers) != 0) {
        return -1;
    }
    return refuseArrayQuery(aFnContext, aStmt, ulnBindMarkersToSend(aStmt, sMarkers, false),
                            ulnPrepResultsOfText(aFnContext, aText, sLength) == ULN_PREP_RESULTS_ROWS);
}

// What SQLExecute refuses before it sends anything (its protocol context aOpen already
// open): a prepare still deferred is checked as the text it sends; a prepared
// statement's markers are the server's count.
int32_t refuseExecution(ulnFnContext *aFnContext, ulnStmt *aStmt, ulnPtContext *aOpen)
{
    if (aStmt->mDeferredQstrLen >= 1) {
        return refuseText(aFnContext, aStmt, aStmt->mDeferredQstr, aStmt->mDeferredQstrLen, aOpen);
    }
    if (refuseTran(aFnContext, aStmt, aStmt->mTextTran, aStmt->mTextTranName, aOpen) != 0) {
        return -1;
    }
    return ulnExecRefuseLobInAutocommit(aFnContext, aStmt, ulnBindCalcNumberOfParamsToSend(aStmt));
}

}  // namespace

int32_t ulnExecEnsureRowsetStmt(ulnFnContext *aFnContext, ulnStmt *aStmt)
{
    return aStmt->mRowsetStmt != nullptr ? 0 : createRowsetStmt(aFnContext, aStmt);
}

bool ulnExecRequestsFetch(const ulnStmt *aStmt)
{
    return (aStmt->mResultKind & ULN_STMT_RESULT_KIND_RESULTSET) != 0 ||
           (aStmt->mAttrDeferPrepares != 0 && aStmt->mIsSelect == 1);
}

void ulnExecTakeFirstResult(ulnStmt *aStmt)
{
    aStmt->mCurrentResult = nullptr;
    aStmt->mCurrentResult = ulnStmtGetNextResult(aStmt);
}

void ulnExecStopForData(ulnFnContext *aFnContext, ulnStmt *aStmt)
{
    ulnSetReturnCode(aFnContext, SQL_NEED_DATA);
    aStmt->mExecuteFlags |= kStoppedForData;
    if (aFnContext->mFuncID != ULN_FID_PARAMDATA) {
        ulnStmtStoreId(&aStmt->mPendingFunctionID, aFnContext->mFuncID);
    }
}

bool ulnExecIsStoppedForData(const ulnStmt *aStmt) { return (aStmt->mExecuteFlags & kStoppedForData) != 0; }

void ulnExecStoppedForData(ulnFnContext *aFnContext, ulnStmt *aStmt)
{
    aStmt->mExecuteFlags &= (uint8_t)~kStoppedForData;
    // Rows the server refused fail alone; the rows after them still run, as when no
    // value comes at execution.
    if (aFnContext->mSqlReturn == SQL_ERROR && rowsAloneFailed(aFnContext, aStmt)) {
        ulnSetReturnCode(aFnContext, SQL_NEED_DATA);
    }
    // A row that touched nothing ends nothing either: the rows after it still run, and
    // the call that ends the execution says SQL_NO_DATA.
    if (aFnContext->mSqlReturn == SQL_NO_DATA) {
        aStmt->mExecuteFlags |= kNoRowBeforeStop;
        ulnSetReturnCode(aFnContext, SQL_NEED_DATA);
    }
    if (aFnContext->mSqlReturn != SQL_NEED_DATA) {
        // The execution is over: the row that waited for its value never went, and the
        // rows that failed before this call fail it too.
        ulnExecTakeBackWaitingRow(aStmt);
        ulnExecTellRowsFailedBefore(aFnContext, aStmt);
        return;
    }
    // The records this call made go with it; the call that fails the execution for
    // these rows must still say which rows and why. Records memory cannot keep are told
    // by this call alone.
    if (aStmt->mExecRowsFailed != 0) {
        (void)ulnDiagKeepRowErrors(&aStmt->mObj, &aStmt->mRowsFailedBefore);
    }
}

void ulnExecTakeBackWaitingRow(ulnStmt *aStmt)
{
    if ((aStmt->mExecuteFlags & kRowWaitsForData) == 0) {
        return;
    }
    aStmt->mExecuteFlags &= (uint8_t)~kRowWaitsForData;
    ulnStmtSetParamsProcessedValue(aStmt, aStmt->mProcessingRowNumber);
    // Neither it nor any row after it ran.
    ulnExecMarkRowsUnanswered(aStmt, aStmt->mProcessingRowNumber + 1, ulnStmtGetAttrParamsetSize(aStmt),
                              ULN_EXEC_ROW_UNUSED);
}

bool ulnExecForgetAtomicArray(ulnStmt *aStmt)
{
    if ((aStmt->mExecuteFlags & kAtomicOpen) == 0) {
        return false;
    }
    aStmt->mExecuteFlags &= (uint8_t)~kAtomicOpen;
    markRowsUndone(aStmt);  // nothing of it stays, the rows already sent neither
    return true;
}

void ulnExecGiveUpAtomicArray(ulnFnContext *aFnContext, ulnStmt *aStmt)
{
    if (!ulnExecForgetAtomicArray(aStmt)) {
        return;
    }
    ulnDbc *sDbc = aStmt->mParentDbc;
    if (sDbc == nullptr || sDbc->mIsConnected != 1) {
        return;  // the session, and what it held, is gone with the link
    }
    ulnStmt *sSaved = aFnContext->mHandle.mStmt;
    aFnContext->mHandle.mStmt = aStmt;  // the request names the context's statement
    (void)ulnFreeHandleStmtSendFreeREQ(aFnContext, sDbc, ULN_FREE_MODE_CLOSE);
    aFnContext->mHandle.mStmt = sSaved;
}

bool ulnExecIsAtomicArray(const ulnStmt *aStmt) { return (aStmt->mExecuteFlags & kAtomicArray) != 0; }

bool ulnExecArrayGoesAtomic(const ulnStmt *aStmt)
{
    return aStmt->mAttrAtomicArray == 1 && aStmt->mStatementType == ULN_STMT_TYPE_INSERT;
}

void ulnExecMarkRowsUndone(ulnStmt *aStmt) { markRowsUndone(aStmt); }

void ulnExecTellRowsFailedBefore(ulnFnContext *aFnContext, ulnStmt *aStmt)
{
    ulnDiagTellKept(aFnContext, aStmt->mRowsFailedBefore);
    ulnDiagKeptFree(&aStmt->mRowsFailedBefore);
    if ((aStmt->mExecuteFlags & kNoRowBeforeStop) != 0) {
        aStmt->mExecuteFlags &= (uint8_t)~kNoRowBeforeStop;
        // SQL_NO_DATA only where no row of the whole execution touched one.
        if (ulnSucceeded(aFnContext->mSqlReturn) && aStmt->mTotalAffectedRowCount == 0) {
            ulnSetReturnCode(aFnContext, SQL_NO_DATA);
        }
    }
}

/* ---- results ---- */

ulnResult *ulnStmtTakeResult(ulnStmt *aStmt)
{
    ulnResult   *sResult = nullptr;
    vqlListNode *sFree = &aStmt->mResultFreeList;
    if (sFree->mNext != nullptr && sFree->mNext != sFree) {
        vqlListNode *sNode = sFree->mNext;
        sNode->mPrev->mNext = sNode->mNext;
        sNode->mNext->mPrev = sNode->mPrev;
        sNode->mPrev = sNode;
        sNode->mNext = sNode;
        sResult = static_cast<ulnResult *>(sNode->mData);
    } else {
        sResult = ulnResultCreate(aStmt);
    }
    if (sResult != nullptr) {
        sResult->mType = 0;
        sResult->mAffectedRowCount = -1;
        sResult->mFetchedRowCount = 0;
        sResult->mFromRowNumber = 0;
        sResult->mToRowNumber = 0;
    }
    return sResult;
}

void ulnExecApplyRowOutcome(ulnFnContext *aFnContext, ulnStmt *aStmt, uint32_t aRow, int64_t aAffected)
{
    if (atomicArrayFailed(aStmt)) {
        return;  // undone with its array, whatever the row did
    }
    const bool sSearched =
        aStmt->mStatementType == ULN_STMT_TYPE_UPDATE || aStmt->mStatementType == ULN_STMT_TYPE_DELETE;
    if (aAffected == 0) {
        markResultWordNoRow(aStmt);
        // The row ran and touched nothing: for the application that is a success
        // (SQL_NO_DATA is no parameter status); a searched UPDATE or DELETE answers the
        // call with SQL_NO_DATA while no row of the execution touched one, unless row
        // counts are asked for instead.
        if (aStmt->mAttrRowCountMode == 1) {
            ulnStmtSetAttrParamStatusValue(aStmt, aRow - 1, SQL_PARAM_SUCCESS);
        } else if (sSearched) {
            ulnStmtSetAttrParamStatusValue(aStmt, aRow - 1, aStmt->mNoRowParamStatus);
            if (aFnContext->mSqlReturn != SQL_ERROR && aFnContext->mSqlReturn != SQL_NO_DATA &&
                aStmt->mTotalAffectedRowCount == 0) {
                aStmt->mReturnBeforeNoRow = aFnContext->mSqlReturn;
                ulnSetReturnCode(aFnContext, SQL_NO_DATA);
            }
        }
    } else if (aAffected > 0) {
        if (aStmt->mAttrRowCountMode == 1) {
            ulnStmtSetAttrParamStatusValue(aStmt, aRow - 1,
                                           aAffected > kRowCountMax ? kRowCountMax : (uint16_t)aAffected);
        }
        aStmt->mTotalAffectedRowCount += (uint64_t)aAffected;
        // A row touched one: the rows before it that touched nothing answer nothing for
        // the call any more.
        if (sSearched && aFnContext->mSqlReturn == SQL_NO_DATA) {
            ulnSetReturnCode(aFnContext, aStmt->mReturnBeforeNoRow);
        }
    }
}

void ulnExecMarkRowsUnanswered(ulnStmt *aStmt, uint32_t aFirst, uint32_t aLast, ulnExecRowOutcome aOutcome)
{
    uint32_t sRows = ulnStmtGetAttrParamsetSize(aStmt);
    if (aLast > (sRows == 0 ? 1 : sRows)) {
        aLast = sRows == 0 ? 1 : sRows;
    }
    for (uint32_t sRow = aFirst; sRow >= 1 && sRow <= aLast; sRow++) {
        switch (aOutcome) {
        case ULN_EXEC_ROW_UNUSED:
            ulnExecGiveUpRowNotRun(aStmt, sRow - 1);
            markResultWordNoRow(aStmt);
            ulnStmtSetAttrParamStatusValue(aStmt, sRow - 1,
                                           aStmt->mAttrRowCountMode == 1 ? SQL_PARAM_SUCCESS : SQL_PARAM_UNUSED);
            break;
        case ULN_EXEC_ROW_FAILED:
            markRowFailed(aStmt, sRow - 1);
            break;
        case ULN_EXEC_ROW_UNKNOWN:
            aStmt->mExecRowsFailed = 1;
            setResultWord(aStmt, -1);
            ulnStmtSetAttrParamStatusValue(aStmt, sRow - 1,
                                           aStmt->mAttrRowCountMode == 1 ? kRowCountFailed : SQL_PARAM_DIAG_UNAVAILABLE);
            break;
        }
    }
}

int32_t ulnExecProcessErrorResult(ulnFnContext *aFnContext, uint32_t aRow)
{
    ulnStmt *sStmt = stmtOf(aFnContext);
    markRowFailed(sStmt, aRow - 1);
    ulnSetReturnCode(aFnContext, SQL_ERROR);
    return 0;
}

int32_t ulnCallbackExecuteResultInternal(cmiProtocolContext *aPtContext, ulnFnContext *aFnContext,
                                         uint32_t aStatementId, uint32_t aRowNumber, uint16_t aResultSetCount,
                                         int64_t aAffectedRowCount, int64_t aFetchedRowCount,
                                         uint8_t aHasInlineResult)
{
    (void)aStatementId;
    if (aFnContext->mHandle.mObj->mType != ULN_OBJ_TYPE_STMT) {
        (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ulnCallbackExecuteResultInternal");
        return 0;
    }
    ulnStmt *sStmt = stmtOf(aFnContext);
    ulnUpdateDeferredState(aFnContext, sStmt);
    sStmt->mSimpleQueryDataLen = 0;
    // Inline results come only on shared-memory links.
    sStmt->mHasSimpleQueryResult = 0;
    if (aHasInlineResult == 1 && sStmt->mParentDbc->mCmiLinkImpl == CMN_LINK_IMPL_IPCDA) {
        if (ulnCacheTakeIPCDAInlineResult(aFnContext, aPtContext != nullptr ? aPtContext->mSimpleQueryDataBlock : nullptr,
                                          aPtContext != nullptr ? aPtContext->mSimpleQueryDataSize : 0, sStmt) != 0) {
            return 0;
        }
        sStmt->mHasSimpleQueryResult = 1;
    }
    // The row addresses the status array: it must lie in the execution.
    uint32_t sRows = ulnStmtGetAttrParamsetSize(sStmt);
    if (aRowNumber == 0 || aRowNumber > (sRows == 0 ? 1 : sRows)) {
        (void)ulnError(aFnContext, ULN_EI_08S01_LINK, "The server reported parameter rows outside the execution.");
        return 0;
    }
    // The row ran in the transaction that stands now: a rollback the server answered an
    // earlier request of the message with came before it.
    ulnExecGiveUpRowRan(sStmt, aRowNumber - 1);
    // An atomic array's rows have their results from their lists' replies (a row sent by
    // itself has no reply); the reply to its end mark closes the array whole and is the
    // result of no parameter set.
    if ((sStmt->mExecuteFlags & kAtomicArray) != 0) {
        return 0;
    }
    sStmt->mResultSetCount = aResultSetCount;
    ulnResult *sResult = ulnStmtTakeResult(sStmt);
    if (sResult == nullptr) {
        (void)ulnError(aFnContext, ULN_EI_HY001_MEMORY, "ulnCallbackExecuteResultInternal");
        return 0;
    }
    sResult->mAffectedRowCount = aAffectedRowCount;
    sResult->mFromRowNumber = aRowNumber - 1;
    sResult->mToRowNumber = aRowNumber - 1;
    sResult->mFetchedRowCount = (uint64_t)aFetchedRowCount;
    sResult->mType = (aAffectedRowCount != -1 ? ULN_RESULT_TYPE_ROWCOUNT : 0) |
                     (aResultSetCount != 0 ? ULN_RESULT_TYPE_RESULTSET : 0);
    if (aResultSetCount != 0) {
        sStmt->mCursor.mIsServerCursorOpen = 1;
    }
    ulnStmtAddResult(sStmt, sResult);
    ulnExecApplyRowOutcome(aFnContext, sStmt, aRowNumber, aAffectedRowCount);
    if (sStmt->mTextTran != ULN_PREP_TRAN_NONE) {
        ulnExecGiveUpTranRan(sStmt->mParentDbc, sStmt->mTextTran, sStmt->mTextTranName);
    }
    return 0;
}

int ulnCallbackExecuteResult(cmiProtocolContext *aContext, cmiProtocol *aProtocol, void *aOwner, void *aUserContext)
{
    (void)aProtocol;
    (void)aOwner;
    ulnFnContext *sFnContext = static_cast<ulnFnContext *>(aUserContext);
    uint32_t      sId = 0, sRow = 0;
    uint16_t      sResultSets = 0;
    uint64_t      sAffected = 0, sFetched = 0;
    uint8_t       sInline = 0;
    if (cmiReadUInt(aContext, &sId) != 0 || cmiReadUInt(aContext, &sRow) != 0 ||
        cmiReadUShort(aContext, &sResultSets) != 0 || cmiReadULong(aContext, &sAffected) != 0 ||
        cmiReadULong(aContext, &sFetched) != 0) {
        return -1;
    }
    ulnDbc *sDbc = ulnDiagFindDbc(sFnContext->mHandle.mObj);
    if (sDbc != nullptr && sDbc->mCmiLinkImpl == CMN_LINK_IMPL_IPCDA && cmiReadUChar(aContext, &sInline) != 0) {
        return -1;
    }
    return ulnCallbackExecuteResultInternal(aContext, sFnContext, sId, sRow, sResultSets, (int64_t)sAffected,
                                            (int64_t)sFetched, sInline);
}

/* ---- the execute core ---- */

namespace {

// Bits of the statement's parameter summary (ulnBindCalcParamSummary): input values to
// send with the rows, output parameters to hand back.
constexpr int32_t kInputValuesTravel = ULN_PARAM_INOUT_TYPE_INPUT;  // mInOutTypeWithLob
constexpr int32_t kOutputParams = ULN_PARAM_INOUT_TYPE_OUTPUT;      // mInOutType

// How the rows of one execution go out.
struct ulnExecRows {
    uint16_t mParams;  // parameters sent with each row
    uint32_t mArray;   // rows in the parameter array
    uint8_t  mMode;    // the request mode of each row
    bool     mAtomic;  // the rows are one atomic insert
};

// The results, the affected count and the result word of the previous execution go when
// an execution starts. SQLParamData goes on with the same execution: those of the rows its
// earlier calls sent stay, so that every row has its result when the execution ends.
void forgetLastResults(ulnStmt *aStmt)
{
    ulnStmtFreeAllResult(aStmt);
    aStmt->mTotalAffectedRowCount = 0;
    setResultWord(aStmt, 0);
}

// What every call of an execution starts afresh: the result sets to walk and the rows
// gathered to send.
void clearLastExecution(ulnStmt *aStmt)
{
    aStmt->mPositionedRowCount = -1;
    aStmt->mResultSetCount = 0;
    aStmt->mCurrentResultSetNumber = 0;
    aStmt->mFetchBegun = 0;
    aStmt->mChunk.mRowCount = 0;
    aStmt->mChunk.mUsed = 0;
}

// An array of two rows or more opens with ATOMIC_BEGIN (an atomic insert) or, unless a
// data-at-execution round resumes it, ARRAY_BEGIN; the rows' mode follows.
int32_t openArray(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt, ulnExecRows *aRows)
{
    aRows->mMode = ULN_EXEC_SINGLE;
    aRows->mAtomic = false;
    if (aRows->mArray < 2) {
        return 0;
    }
    aRows->mMode = ULN_EXEC_ARRAY_ROW;
    if (ulnExecArrayGoesAtomic(aStmt)) {
        aRows->mAtomic = true;
        aRows->mMode = ULN_EXEC_ATOMIC_ROW;
        // The array is one unit on the server from its first call to its last: SQLParamData
        // goes on with the unit opened, and a second opening would nest another inside it.
        if (aFnContext->mFuncID == ULN_FID_PARAMDATA) {
            return 0;
        }
        aStmt->mExecuteFlags |= kAtomicArray | kAtomicOpen;
        return ulnWriteExecuteREQ(aFnContext, aPtContext, aStmt->mStatementID, 0, ULN_EXEC_ATOMIC_BEGIN);
    }
    bool sFresh = aStmt->mProcessingRowNumber == 0 && aStmt->mProcessingLobRowNumber == 0 &&
                  aStmt->mProcessingParamNumber == 1;
    if (!sFresh) {
        return 0;
    }
    ulnDescRec *sFirst = ulnDescGetDescRec(ulnStmtGetApd(aStmt), 1);
    if (sFirst == nullptr) {
        (void)ulnErrorExtended(aFnContext, 1, 1, ULN_EI_07002_NOT_BOUND);
        return -1;
    }
    if (ulnPDContextGetState(&sFirst->mPDContext) != ULN_PD_ST_INITIAL) {
        return 0;
    }
    return ulnWriteExecuteREQ(aFnContext, aPtContext, aStmt->mStatementID, 0, ULN_EXEC_ARRAY_BEGIN);
}

// The bind information goes again when a larger array or a new binding needs it.
int32_t sendBindInfo(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt, uint32_t aArray)
{
    if (aArray > aStmt->mParamSetSizeSent) {
        aStmt->mParamSetSizeSent = aArray;
        aStmt->mBindInfoChanged = 1;
    }
    if (aStmt->mBindInfoChanged != 0 && ulnParamProcess_INFOs(aFnContext, aPtContext, 0) != 0) {
        return -1;
    }
    return 0;
}

// The rows gathered before row aRow are written ahead of it (aRow takes a value at
// execution, or is refused or left out): where the execution may stop after they went,
// its savepoint goes in front of them.
int32_t writeAheadRows(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt, const ulnExecRows &aRows,
                       uint32_t aRow, bool aAtExec)
{
    if (ulnExecGiveUpBeforeRowsGo(aFnContext, aPtContext, aStmt, aRows.mParams, aRow, aRows.mArray, aAtExec) != 0) {
        return -1;
    }
    return sendPendingRows(aFnContext, aPtContext, aStmt, aRow, aRows.mMode);
}

// The first row with a data-at-execution parameter switches the rest of the execution to
// sending row by row; the rows gathered before it go out first.
int32_t noteDataAtExec(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt, const ulnExecRows &aRows,
                       uint32_t aRow)
{
    if ((aStmt->mExecuteFlags & kDataAtExecSeen) != 0) {
        return 0;
    }
    ulnDesc *sApd = ulnStmtGetApd(aStmt);
    for (uint32_t i = 1; i <= aRows.mParams; i++) {
        ulnDescRec *sRec = ulnDescGetDescRec(sApd, i);
        if (sRec != nullptr && ulnDescRecIsDataAtExecParam(sRec, aRow) == VQP_TRUE) {
            aStmt->mExecuteFlags |= kDataAtExecSeen;
            return writeAheadRows(aFnContext, aPtContext, aStmt, aRows, aRow, true);
        }
    }
    return 0;
}

// A row whose values could not be gathered fails alone in an array that is not atomic:
// the rows gathered before it go out before the gap it leaves.
int32_t failRow(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt, const ulnExecRows &aRows,
                uint32_t aRow)
{
    (void)ulnStmtIncreaseParamsProcessedValue(aStmt);
    markRowFailed(aStmt, aRow);
    if (aRows.mArray <= 1 || aRows.mAtomic) {
        return -1;
    }
    return writeAheadRows(aFnContext, aPtContext, aStmt, aRows, aRow, false);
}

// A row sent by itself once data at execution was met, with the values put for it. The
// row counts as processed from its start: at a stop for data the count names the row the
// value is asked for; a row that never went is taken back. A row whose own value the
// driver refuses fails alone, and the rows after it still run.
int32_t sendRowByItself(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt, const ulnExecRows &aRows,
                        uint32_t aRow)
{
    ulnStmtSetParamsProcessedValue(aStmt, aRow + 1);
    int32_t sRc = ulnBindDataWriteRow(aFnContext, aPtContext, aStmt, aRow);
    if (sRc == 0) {
        aStmt->mExecuteFlags &= (uint8_t)~kRowWaitsForData;
        sRc = ulnWriteExecuteREQ(aFnContext, aPtContext, aStmt->mStatementID, aRow, aRows.mMode);
    }
    if (sRc == ULN_PARAM_ROW_REFUSED) {
        aStmt->mExecuteFlags &= (uint8_t)~kRowWaitsForData;
        aStmt->mProcessingParamNumber = 1;
        markRowFailed(aStmt, aRow);
        if (aRows.mAtomic) {
            // An atomic array ends at its first failure: the rows after it never run.
            ulnExecMarkRowsUnanswered(aStmt, aRow + 2, aRows.mArray, ULN_EXEC_ROW_UNUSED);
            return -1;
        }
        return 0;
    }
    if (sRc != 0) {
        aStmt->mExecuteFlags |= kRowWaitsForData;
        if (aFnContext->mSqlReturn != SQL_NEED_DATA) {
            ulnExecTakeBackWaitingRow(aStmt);
        }
        return -1;
    }
    markRowSent(aStmt, aRow);
    return 0;
}

// Row aRow was just gathered behind the rows gathered before it, which took the chunk's
// first aUsedBefore bytes. Their one request must fit the shared block of an IPCDA link:
// where aRow's values would make it too long, the rows before aRow go first as a request
// of their own (ending the message where the block fills), and aRow begins the next.
int32_t keepGatheredRowsInOneBlock(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt,
                                   const ulnExecRows &aRows, uint32_t aRow, uint32_t aUsedBefore)
{
    ulnStmtChunk &sChunk = aStmt->mChunk;
    if (sChunk.mRowCount < 2 || ulnWriteParamDataInListFits(aFnContext, sChunk.mUsed)) {
        return 0;
    }
    const uint32_t sRowBytes = sChunk.mUsed - aUsedBefore;
    sChunk.mUsed = aUsedBefore;
    sChunk.mRowCount--;
    if (writeAheadRows(aFnContext, aPtContext, aStmt, aRows, aRow, false) != 0) {
        return -1;
    }
    std::memmove(sChunk.mData, sChunk.mData + aUsedBefore, sRowBytes);
    sChunk.mUsed = sRowBytes;
    sChunk.mRowCount = 1;
    return 0;
}

// One row of the array: ignored, sent with its data-at-execution values, or gathered
// (input values) or sent alone (none); then its status. -1 stops the execution.
int32_t sendRow(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt, const ulnExecRows &aRows,
                uint32_t aRow)
{
    aStmt->mProcessingRowNumber = aRow;
    ulnStmtSetParamsProcessedValue(aStmt, aRow);
    if (ulnStmtGetAttrParamOperationValue(aStmt, aRow) != 0) {
        markResultWordNoRow(aStmt);
        ulnStmtSetAttrParamStatusValue(aStmt, aRow,
                                       aStmt->mAttrRowCountMode == 1 ? SQL_PARAM_SUCCESS : SQL_PARAM_UNUSED);
        return writeAheadRows(aFnContext, aPtContext, aStmt, aRows, aRow, false);
    }
    if (noteDataAtExec(aFnContext, aPtContext, aStmt, aRows, aRow) != 0) {
        return -1;
    }
    if ((aStmt->mExecuteFlags & kDataAtExecSeen) != 0) {
        return sendRowByItself(aFnContext, aPtContext, aStmt, aRows, aRow);
    }
    if ((aStmt->mInOutTypeWithLob & kInputValuesTravel) != 0) {
        const uint32_t sUsedBefore = aStmt->mChunk.mUsed;
        if (sendsRowInPlace(aStmt)) {
            aStmt->mChunk.mRowCount++;  // counted only: the sending writes it in place
        } else if (ulnParamProcess_DATAs(aFnContext, aPtContext, aRow) != 0) {
            return failRow(aFnContext, aPtContext, aStmt, aRows, aRow);
        } else if (keepGatheredRowsInOneBlock(aFnContext, aPtContext, aStmt, aRows, aRow, sUsedBefore) != 0) {
            return -1;
        }
    } else if (ulnWriteExecuteREQ(aFnContext, aPtContext, aStmt->mStatementID, aRow, aRows.mMode) != 0) {
        return -1;
    }
    if ((aStmt->mInOutType & kOutputParams) != 0 && ulnBindDataSetUserIndLenValue(aStmt, aRow) != 0) {
        return -1;
    }
    (void)ulnStmtIncreaseParamsProcessedValue(aStmt);
    markRowSent(aStmt, aRow);
    return 0;
}

// An array closes with ATOMIC_END or, unless a data-at-execution round goes on, ARRAY_END.
int32_t closeArray(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt, const ulnExecRows &aRows)
{
    if (aRows.mArray < 2) {
        return 0;
    }
    if (aRows.mAtomic) {
        aStmt->mExecuteFlags &= (uint8_t)~kAtomicOpen;
        return ulnWriteExecuteREQ(aFnContext, aPtContext, aStmt->mStatementID, 0, ULN_EXEC_ATOMIC_END);
    }
    if (aStmt->mProcessingParamNumber != 1) {
        return 0;
    }
    return ulnWriteExecuteREQ(aFnContext, aPtContext, aStmt->mStatementID, 0, ULN_EXEC_ARRAY_END);
}

// While an execution writes its parameter rows and what follows them, a request an IPCDA
// link's shared block has no room left for may end the message written so far
// (ulnExecEndMessageForRows); aWhat says whether rows are still to come (ULN_ROWS_*).
class RowsMayEndMessage {
public:
    RowsMayEndMessage(ulnPtContext *aPtContext, uint8_t aWhat)
        : mPtContext(aPtContext), mBefore(aPtContext->mRowsMayEndMessage)
    {
        aPtContext->mRowsMayEndMessage = aWhat;
    }
    ~RowsMayEndMessage() { mPtContext->mRowsMayEndMessage = mBefore; }
    void rowsWritten() { mPtContext->mRowsMayEndMessage = ULN_ROWS_WRITTEN; }
    RowsMayEndMessage(const RowsMayEndMessage &) = delete;
    RowsMayEndMessage &operator=(const RowsMayEndMessage &) = delete;

private:
    ulnPtContext *mPtContext;
    bool          mBefore;
};

// An execution with parameters: the array opened, the bind information, the rows from
// where a data-at-execution round left off, the rows still gathered, the array closed.
int32_t sendParameterRows(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt, ulnExecRows *aRows)
{
    RowsMayEndMessage sRowsMayEndMessage(aPtContext, ULN_ROWS_TO_COME);
    if (openArray(aFnContext, aPtContext, aStmt, aRows) != 0 ||
        sendBindInfo(aFnContext, aPtContext, aStmt, aRows->mArray) != 0) {
        return -1;
    }
    uint32_t sRow = aStmt->mProcessingRowNumber;
    for (; sRow < aRows->mArray; sRow++) {
        if (sendRow(aFnContext, aPtContext, aStmt, *aRows, sRow) != 0) {
            return -1;
        }
    }
    if (sendPendingRows(aFnContext, aPtContext, aStmt, sRow, aRows->mMode) != 0) {
        return -1;
    }
    sRowsMayEndMessage.rowsWritten();
    return closeArray(aFnContext, aPtContext, aStmt, *aRows);
}

// A query asks for its columns' description in the same exchange.
int32_t askColumnInfo(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt)
{
    if (!isQueryType(aStmt->mStatementType)) {
        return 0;
    }
    if (ulnPrepResetIrd(aFnContext, aStmt, kExecuteCoreName) != 0 ||
        ulnWriteColumnInfoGetREQ(aFnContext, aPtContext, 0) != 0) {
        return -1;
    }
    return 0;
}

// A text the driver cannot count, executed with parameters bound, is answered first: the
// prepare's reply counts its markers, and from then on the execution reads, converts and
// sends only the bindings of those markers, and is refused before any value goes where
// one of them has no binding. A binding past them takes no part, as in a prepared
// statement's execution.
int32_t awaitServerCount(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt)
{
    if (aStmt->mParamCountUncertain == 0 || ulnStmtGetApd(aStmt)->mCount == 0) {
        return 0;
    }
    if (ulnFlushAndReadProtocol(aFnContext, aPtContext, aStmt->mParentDbc->mConnectionTimeoutUsec) != 0) {
        return -1;
    }
    return refuseMarkers(aFnContext, aStmt, ulnBindCalcNumberOfParamsToSend(aStmt));
}

// Whether an array goes as one atomic unit follows the statement's type, and whether it
// may run at all whether the statement returns result sets: only the prepare's reply
// tells for certain. A prepare sent with the execution (SQLExecDirect, or deferred) is
// answered first when the array may be atomic, or may return rows with parameters bound
// (its text does not tell: a first word other than SELECT or a row change's, a row
// change with RETURNING), so that the array is judged alike on every path.
int32_t awaitTypeForArray(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt)
{
    if (ulnStmtGetAttrParamsetSize(aStmt) < 2 || aStmt->mIsPrepared != 0 || aFnContext->mFuncID == ULN_FID_PARAMDATA) {
        return 0;
    }
    bool sMayReturnRows = aStmt->mTextResults == ULN_PREP_RESULTS_UNKNOWN && ulnStmtGetApd(aStmt)->mCount > 0;
    if (aStmt->mAttrAtomicArray != 1 && !sMayReturnRows) {
        return 0;
    }
    return ulnFlushAndReadProtocol(aFnContext, aPtContext, aStmt->mParentDbc->mConnectionTimeoutUsec);
}

// Whether the statement returns result sets: the prepare's reply tells once it came,
// before that the text where it is certain (ulnPrepResultsOfText).
bool returnsRows(const ulnStmt *aStmt)
{
    if (aStmt->mIsPrepared == 1) {
        return (aStmt->mResultKind & ULN_STMT_RESULT_KIND_RESULTSET) != 0;
    }
    return aStmt->mTextResults == ULN_PREP_RESULTS_ROWS;
}

}  // namespace

int32_t ulnExecuteCore(ulnFnContext *aFnContext, ulnPtContext *aPtContext)
{
    ulnStmt *sStmt = stmtOf(aFnContext);
    // SQLParamData resumes the execution; every other caller starts one. A deferred prepare
    // goes with the call that starts the execution: SQLParamData's still awaits the reply
    // to it when the connection defers its requests.
    const bool sStarts = aFnContext->mFuncID != ULN_FID_PARAMDATA;
    if (sStarts && sStmt->mDeferredQstrLen >= 1 && ulnPrepareDeferComplete(aFnContext, 0) != 0) {
        return -1;
    }
    if (sStarts) {
        sStmt->mExecRowsFailed = 0;
        if (sStmt->mGiveUpSavepoint != ULN_GIVE_UP_SAVEPOINT_NONE) {
            ulnExecGiveUpFinished(sStmt);  // the last execution's, ended without its give-up
        }
        ulnDiagKeptFree(&sStmt->mRowsFailedBefore);
        forgetLocators(sStmt);
        forgetLastResults(sStmt);
    }
    clearLastExecution(sStmt);
    if (awaitServerCount(aFnContext, aPtContext, sStmt) != 0 ||
        awaitTypeForArray(aFnContext, aPtContext, sStmt) != 0) {
        return -1;
    }
    if (sStarts &&
        refuseArrayQuery(aFnContext, sStmt, ulnBindCalcNumberOfParamsToSend(sStmt), returnsRows(sStmt)) != 0) {
        return -1;
    }
    ulnExecRows sRows = {.mParams = ulnBindCalcNumberOfParamsToSend(sStmt),
                         .mArray = ulnStmtGetAttrParamsetSize(sStmt),
                         .mMode = ULN_EXEC_SINGLE,
                         .mAtomic = false};
    if (sStmt->mCursor.mType == SQL_CURSOR_KEYSET_DRIVEN && ulnExecEnsureRowsetStmt(aFnContext, sStmt) != 0) {
        return -1;
    }
    // Only an execution with a LOB or output parameter bound, or an array, may set a
    // give-up savepoint: the others pay no call for it.
    const bool sMayGiveUp = sStmt->mHasLobParam != 0 || sRows.mArray > 1 ||
                            (sStmt->mInOutTypeWithLob & ULN_PARAM_INOUT_TYPE_OUTPUT) != 0;
    ulnExecGiveUpRowsGo(sStmt, sStarts);
    if (sStarts && sMayGiveUp && ulnExecGiveUpBegin(aFnContext, aPtContext, sStmt, sRows.mParams, sRows.mArray) != 0) {
        return -1;
    }
    int32_t sSent = sRows.mParams == 0
                        ? ulnWriteExecuteREQ(aFnContext, aPtContext, sStmt->mStatementID, 0, ULN_EXEC_SINGLE)
                        : sendParameterRows(aFnContext, aPtContext, sStmt, &sRows);
    if (sSent != 0) {
        return -1;
    }
    RowsMayEndMessage sAfterRows(aPtContext, ULN_ROWS_WRITTEN);
    return askColumnInfo(aFnContext, aPtContext, sStmt);
}

int32_t ulnExecWriteFetch(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt)
{
    RowsMayEndMessage sAfterRows(aPtContext, ULN_ROWS_WRITTEN);
    return ulnFetchRequestFetch(aFnContext, aPtContext, aStmt->mAttrPrefetchRows, 0, 0);
}

int32_t ulnExecuteLob(ulnFnContext *aFnContext, ulnPtContext *aPtContext)
{
    if (stmtOf(aFnContext)->mHasLobParam == 0) {
        return 0;
    }
    // An array whose rows touched nothing answers SQL_NO_DATA, yet the rows that matched
    // still take their values: the phase runs as after a success, and the answer is put
    // back when the phase adds nothing of its own.
    const int16_t sAnswer = aFnContext->mSqlReturn;
    if (sAnswer == SQL_NO_DATA) {
        ulnSetReturnCode(aFnContext, SQL_SUCCESS);
    }
    int32_t sRc = ulnExecLobPhase(aFnContext, aPtContext);
    if (sAnswer == SQL_NO_DATA && sRc == 0 && aFnContext->mSqlReturn == SQL_SUCCESS) {
        ulnSetReturnCode(aFnContext, SQL_NO_DATA);
    } else if (sAnswer == SQL_NO_DATA && aFnContext->mSqlReturn == SQL_NEED_DATA) {
        // A value comes at execution: the call that ends the execution answers for them.
        stmtOf(aFnContext)->mExecuteFlags |= kNoRowBeforeStop;
    }
    return sRc;
}

int32_t ulnExecuteBeginFetchAsync(ulnFnContext *aFnContext, ulnPtContext *aPtContext)
{
    ulnStmt *sStmt = stmtOf(aFnContext);
    if ((sStmt->mResultKind & ULN_STMT_RESULT_KIND_RESULTSET) == 0 || sStmt->mAttrPrefetchAsync != 1) {
        return 0;
    }
    ulnDbc *sDbc = sStmt->mParentDbc;
    if (ulnCanSemiAsyncPrefetch(aFnContext) == VQP_TRUE && sDbc->mAsyncPrefetchStmt == nullptr) {
        return ulnFetchBeginAsync(aFnContext, aPtContext);
    }
    (void)ulnError(aFnContext, ULN_EI_HY000_SYNC_PREFETCH);
    ulnSetReturnCode(aFnContext, SQL_SUCCESS_WITH_INFO);
    return 0;
}

/* ---- SQLExecute and SQLExecDirect ---- */

int16_t ulnExecute(ulnStmt *aStmt)
{
    ulnCallFrame sFrame(ULN_FID_EXECUTE, aStmt, ULN_OBJ_TYPE_STMT, __func__);
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    ulnFnContext &sFnContext = sFrame.mFnContext;
    ulnDbc *sDbc = sFrame.dbc();
    if (sDbc == nullptr) {
        return sFrame.leave();
    }
    ulnPtContext *sPt = &sDbc->mPtContext;
    bool          sInitialized = false;
    bool          sOk = false;
    do {
        if (ulnInitializeProtocolContext(&sFnContext, sPt) != 0) {
            break;
        }
        sInitialized = true;
        resetForExecution(aStmt);
        if (refuseExecution(&sFnContext, aStmt, sPt) != 0 || ulnExecuteCore(&sFnContext, sPt) != 0) {
            break;
        }
        if (ulnExecRequestsFetch(aStmt)) {
            if (ulnExecWriteFetch(&sFnContext, sPt, aStmt) != 0) {
                break;
            }
        }
        if (ulnExecReadReplies(&sFnContext, sPt, sDbc->mConnectionTimeoutUsec) != 0) {
            if (!isFetchFailureOnlyNoData(&sFnContext)) {
                break;
            }
            if (sDbc->mOdbcCompatibility != 3) {
                ulnSetReturnCode(&sFnContext, SQL_SUCCESS);
            }
        }
        sOk = finishExecution(&sFnContext, aStmt, sPt);
    } while (false);
    if (!sOk) {
        failExecution(&sFnContext, aStmt, sDbc, sPt, sInitialized);
    }
    (void)sFrame.leave();
    if (sOk) {
        ULN_TRACE_LOG(&sFnContext, ULN_TRACE_LOG_LEVEL_LOW, nullptr, 0, __func__, " %d",
                      (int)sFnContext.mSqlReturn);
    } else {
        ULN_TRACE_LOG(&sFnContext, ULN_TRACE_LOG_LEVEL_LOW, nullptr, 0, __func__, " fail: %d",
                      (int)sFnContext.mSqlReturn);
    }
    return sFnContext.mSqlReturn;
}

int16_t ulnExecDirect(ulnStmt *aStmt, char *aText, int32_t aLength)
{
    ulnCallFrame sFrame(ULN_FID_EXECDIRECT, aStmt, ULN_OBJ_TYPE_STMT, __func__);
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    ulnFnContext &sFnContext = sFrame.mFnContext;
    ulnDbc       *sDbc = ulnDiagFindDbc(&aStmt->mObj);
    ulnPtContext *sPt = sDbc != nullptr ? &sDbc->mPtContext : nullptr;
    bool          sInitialized = false;
    bool          sOk = false;
    do {
        if (ulnPrepCheckArgs(&sFnContext, aText, aLength) != 0) {
            break;
        }
        if (sDbc == nullptr) {
            ulnSetReturnCode(&sFnContext, SQL_INVALID_HANDLE);
            break;
        }
        // Refused before the text goes too: the failed call changes nothing.
        if (refuseText(&sFnContext, aStmt, aText, aLength, nullptr) != 0 ||
            ulnInitializeProtocolContext(&sFnContext, sPt) != 0) {
            break;
        }
        sInitialized = true;
        // The statement is replaced: it holds nothing it could execute until the reply.
        aStmt->mIsPrepared = 0;
        aStmt->mHoldsCatalogText = 0;
        if (ulnPrepareCore(&sFnContext, sPt, aText, aLength, ULN_PREPARE_MODE_DIRECT) != 0) {
            break;
        }
        resetForExecution(aStmt);
        if (ulnExecuteCore(&sFnContext, sPt) != 0 || ulnExecWriteFetch(&sFnContext, sPt, aStmt) != 0) {
            break;
        }
        if (ulnExecReadReplies(&sFnContext, sPt, sDbc->mConnectionTimeoutUsec) != 0) {
            if (!isFetchFailureOnlyNoData(&sFnContext)) {
                break;
            }
            if (sDbc->mOdbcCompatibility == 2) {
                ulnSetReturnCode(&sFnContext, SQL_SUCCESS);
            }
        }
        sOk = finishExecution(&sFnContext, aStmt, sPt);
    } while (false);
    if (!sOk) {
        failExecution(&sFnContext, aStmt, sDbc, sPt, sInitialized);
    }
    (void)sFrame.leave();
    const char *sText = aText != nullptr ? aText : "";
    if (sOk) {
        ULN_TRACE_LOG(&sFnContext, ULN_TRACE_LOG_LEVEL_LOW, nullptr, 0, __func__, " %d\n [%s]",
                      (int)sFnContext.mSqlReturn, sText);
    } else {
        ULN_TRACE_LOG(&sFnContext, ULN_TRACE_LOG_LEVEL_LOW, nullptr, 0, __func__, " fail\n [%s]", sText);
    }
    return sFnContext.mSqlReturn;
}

/* ---- SQLMoreResults ---- */

int32_t ulnMoreResultsCore(ulnFnContext *aFnContext, ulnPtContext *aPtContext)
{
    ulnStmt *sStmt = stmtOf(aFnContext);
    ulnDbc  *sDbc = sStmt->mParentDbc;
    sStmt->mPositionedRowCount = -1;  // the count is the next result's
    if (sStmt->mCursor.mHold == 0) {
        sStmt->mCursor.mIsServerCursorOpen = 0;
    }
    ulnResult *sNext = ulnStmtGetNextResult(sStmt);
    if (sNext != nullptr) {
        sStmt->mCurrentResult = sNext;
    } else if (sStmt->mResultSetCount != 0 && sStmt->mCurrentResultSetNumber < sStmt->mResultSetCount - 1) {
        // A reply sent ahead holds rows of the set being left: it is read while that set
        // is still the current one, before the next set's beginning is awaited.
        if (sDbc->mAsyncPrefetchStmt == sStmt && ulnFetchReceiveFetchResultForSync(aFnContext, sStmt) != 0) {
            return -1;
        }
        sStmt->mCurrentResultSetNumber++;
        sStmt->mFetchBegun = 0;
        if (sStmt->mCurrentResult != nullptr) {
            sStmt->mCurrentResult->mType = ULN_RESULT_TYPE_RESULTSET;
        }
        if (ulnPrepResetIrd(aFnContext, sStmt, "ulnMoreResultsCore") != 0) {
            return -1;
        }
        if (sStmt->mCache != nullptr) {
            sStmt->mCache->mRowCount = 0;
            sStmt->mCache->mPendingDiagRec = nullptr;
        }
        if (sStmt->mKeyset != nullptr) {
            (void)ulnKeysetInitialize(sStmt->mKeyset);
        }
        sStmt->mCursor.mPosition = -1;
        ulnCursorForgetBookmarkedRows(&sStmt->mCursor);
        sStmt->mGDColumnNumber = -1;
        if (ulnWriteColumnInfoGetREQ(aFnContext, aPtContext, 0) != 0 ||
            ulnFetchRequestFetch(aFnContext, aPtContext, ulnCacheCalcPrefetchRowSize(sStmt->mCache, &sStmt->mCursor),
                                 0, 0) != 0 ||
            ulnFlushAndReadProtocol(aFnContext, aPtContext, sDbc->mConnectionTimeoutUsec) != 0) {
            return -1;
        }
        if (sDbc->mAsyncPrefetchStmt == sStmt && ulnFetchNextAsync(aFnContext, aPtContext) != 0) {
            return -1;
        }
    } else {
        // Past the last set nothing more is fetched: a reply sent ahead is read and the
        // prefetch ends, as it does when the cursor closes, before the statement runs
        // anything new.
        if (sDbc->mAsyncPrefetchStmt == sStmt && ulnFetchEndAsync(aFnContext, aPtContext) != 0) {
            return -1;
        }
        ulnSetReturnCode(aFnContext, SQL_NO_DATA);
    }
    sStmt->mQstrForUpdateLen = 0;
    sStmt->mQstrForDeleteLen = 0;
    return 0;
}

// A statement in S1 to S3 holds no execution whose results the application may read: the
// last one was given up (SQLCancel at a stop for data, a value refused there), failed, or
// its cursor was closed. SQLRowCount refuses it there, and SQLMoreResults finds nothing.
static bool holdsExecution(ulnStmt *aStmt)
{
    int16_t sState = ULN_OBJ_GET_STATE(aStmt);
    return sState >= ULN_S_S4 && sState <= ULN_S_S7;
}

int16_t ulnMoreResults(ulnStmt *aStmt)
{
    ulnCallFrame sFrame(ULN_FID_MORERESULTS, aStmt, ULN_OBJ_TYPE_STMT, __func__);
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    if (!holdsExecution(aStmt)) {
        ulnSetReturnCode(&sFrame.mFnContext, SQL_NO_DATA);
    } else if (ulnPtContext *sPt = sFrame.protocol(); sPt != nullptr) {
        (void)ulnMoreResultsCore(&sFrame.mFnContext, sPt);
    }
    return sFrame.leave();
}

/* ---- SQLRowCount and SQLNumRows ---- */

static int16_t countOfCurrentResult(ulnStmt *aStmt, int32_t *aCount, bool aAffected, const char *aName,
                                    const char *aFailureFormat)
{
    ulnCallFrame sFrame(ULN_FID_ROWCOUNT, aStmt, ULN_OBJ_TYPE_STMT, aName);
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    ulnFnContext &sFnContext = sFrame.mFnContext;
    int64_t sCount = -1;
    if (aCount == nullptr) {
        (void)ulnError(&sFnContext, ULN_EI_HY009_NULL_POINTER);
    } else {
        ulnResult *sResult = aStmt->mCurrentResult;
        if (aAffected && aStmt->mPositionedRowCount >= 0) {
            sCount = aStmt->mPositionedRowCount;  // a change through the cursor came last
        } else if (sResult != nullptr) {
            sCount = aAffected ? sResult->mAffectedRowCount : (int64_t)sResult->mFetchedRowCount;
        }
        *aCount = (int32_t)sCount;
    }
    (void)sFrame.leave();
    if (ulnSucceeded(sFnContext.mSqlReturn)) {
        ULN_TRACE_LOG(&sFnContext, ULN_TRACE_LOG_LEVEL_MID, nullptr, 0, aName, " [cnt: %llu]",
                      (unsigned long long)sCount);
    } else {
        ULN_TRACE_LOG(&sFnContext, ULN_TRACE_LOG_LEVEL_LOW, nullptr, 0, aName, aFailureFormat,
                      (unsigned long long)sCount);
    }
    return sFnContext.mSqlReturn;
}

int16_t ulnRowCount(ulnStmt *aStmt, int32_t *aCount)
{
    return countOfCurrentResult(aStmt, aCount, true, __func__, " [cnt: %llu] fail");
}

int16_t ulnNumRows(ulnStmt *aStmt, int32_t *aCount)
{
    return countOfCurrentResult(aStmt, aCount, false, __func__, " [cnt: %llu]");
}

/* ---- state functions ---- */

// SQLExecDirect: the common exit transition; aErrorToS1 for a statement that had a
// prepared statement (S2 to S4), which the failed text replaced.
static int32_t execDirectState(ulnFnContext *aFnContext, bool aErrorToS1)
{
    if (ulnStateAtEntry(aFnContext)) {
        return 0;
    }
    ulnStmt *sStmt = stmtOf(aFnContext);
    switch (aFnContext->mSqlReturn) {
    case SQL_SUCCESS:
    case SQL_SUCCESS_WITH_INFO:
    case SQL_NO_DATA:
        ulnStateMoveExecuted(aFnContext);
        break;
    case SQL_NEED_DATA: ULN_OBJ_SET_STATE(sStmt, ULN_S_S8); break;
    case SQL_ERROR:
        if (aErrorToS1) {
            ULN_OBJ_SET_STATE(sStmt, ULN_S_S1);
        }
        break;
    default: break;
    }
    return 0;
}


// SQLExecDirect in S1: a failure stays in S1.
int32_t ulnSFID_16(ulnFnContext *aFnContext) { return execDirectState(aFnContext, false); }
// SQLExecDirect in S2 and S3: the new text replaced the prepared one, so a failure leaves S1.
int32_t ulnSFID_17(ulnFnContext *aFnContext) { return execDirectState(aFnContext, true); }
// SQLExecDirect in S4: a failure leaves S1.
int32_t ulnSFID_18(ulnFnContext *aFnContext) { return execDirectState(aFnContext, true); }

int32_t ulnSFID_39_40(ulnFnContext *aFnContext, int16_t aPreparedState)
{
    if (ulnStateAtEntry(aFnContext)) {
        return 0;
    }
    ulnStmt *sStmt = stmtOf(aFnContext);
    if (ulnSucceeded(aFnContext->mSqlReturn)) {
        ulnResult *sResult = sStmt->mCurrentResult;
        VQE_ASSERT(sResult != NULL);
        if ((sResult->mType & ULN_RESULT_TYPE_RESULTSET) != 0) {
            ULN_OBJ_SET_STATE(sStmt, ULN_S_S5);
            ulnCursorOpen(&sStmt->mCursor);
        } else {
            ULN_OBJ_SET_STATE(sStmt, ULN_S_S4);
        }
    } else if (aFnContext->mSqlReturn == SQL_NO_DATA && ulnStmtIsLastResult(sStmt) == VQP_TRUE) {
        ULN_OBJ_SET_STATE(sStmt, ulnStmtHoldsAppStatement(sStmt) ? aPreparedState : (int16_t)ULN_S_S1);
    }
    return 0;
}

// SQLMoreResults in S4: the next result, or after the last back to S2 (prepared) or S1.
int32_t ulnSFID_39(ulnFnContext *aFnContext) { return ulnSFID_39_40(aFnContext, ULN_S_S2); }
// SQLMoreResults in S5 to S7: the next result, or after the last back to S3 (prepared) or S1.
int32_t ulnSFID_40(ulnFnContext *aFnContext) { return ulnSFID_39_40(aFnContext, ULN_S_S3); }

/* ---- SQLExecute's state functions ---- */

// SQLExecute in S2 (prepared, no result set): at exit S4, or S8 when data is needed.
int32_t ulnSFID_19(ulnFnContext *aFnContext)
{
    if (ulnStateAtEntry(aFnContext)) {
        return 0;
    }
    int16_t sReturn = aFnContext->mSqlReturn;
    if (sReturn == SQL_SUCCESS || sReturn == SQL_SUCCESS_WITH_INFO || sReturn == SQL_NO_DATA) {
        ULN_OBJ_SET_STATE(stmtOf(aFnContext), ULN_S_S4);
    } else if (sReturn == SQL_NEED_DATA) {
        ULN_OBJ_SET_STATE(stmtOf(aFnContext), ULN_S_S8);
    }
    return 0;
}

// SQLExecute in S3 (prepared with a result set): at exit S5 with the cursor open, or S8.
int32_t ulnSFID_20(ulnFnContext *aFnContext)
{
    if (ulnStateAtEntry(aFnContext)) {
        return 0;
    }
    ulnStmt *sStmt = stmtOf(aFnContext);
    if (ulnSucceeded(aFnContext->mSqlReturn)) {
        ULN_OBJ_SET_STATE(sStmt, ULN_S_S5);
        ulnCursorOpen(&sStmt->mCursor);
    } else if (aFnContext->mSqlReturn == SQL_NEED_DATA) {
        ULN_OBJ_SET_STATE(sStmt, ULN_S_S8);
    }
    return 0;
}

// SQLExecute in S4: refused unless prepared; at exit the state follows the result.
int32_t ulnSFID_21(ulnFnContext *aFnContext)
{
    ulnStmt *sStmt = stmtOf(aFnContext);
    if (!ulnStmtHoldsAppStatement(sStmt)) {
        return ulnStateRefuse(aFnContext, ULN_EI_HY010_SEQUENCE);
    }
    if (ulnStateAtEntry(aFnContext)) {
        return 0;
    }
    switch (aFnContext->mSqlReturn) {
    case SQL_SUCCESS:
    case SQL_SUCCESS_WITH_INFO:
    case SQL_NO_DATA:
        ulnStateMoveExecuted(aFnContext);
        return 0;
    case SQL_NEED_DATA:
        ULN_OBJ_SET_STATE(sStmt, ULN_S_S8);
        return 0;
    case SQL_ERROR:
        ULN_OBJ_SET_STATE(sStmt, ULN_S_S2);
        return 0;
    default:
        ulnError(aFnContext, ULN_EI_HY013_MEMORY, "Unknown SQLRETURN value. Stack corruption.");
        return -1;
    }
}

namespace {

// SQLExecute with the cursor still open (S5 to S7).
int32_t executeOnOpenCursor(ulnFnContext *aFnContext)
{
    if (!ulnStateAtEntry(aFnContext)) {
        ulnError(aFnContext, ULN_EI_HY013_MEMORY, "The code which should never be reached has been reached.");
        return -1;
    }
    return ulnStateRefuse(aFnContext,
                          ulnStmtHoldsAppStatement(stmtOf(aFnContext)) ? ULN_EI_24000_CURSOR : ULN_EI_HY010_SEQUENCE);
}

}  // namespace

// SQLExecute in S5 and S7: refused.
int32_t ulnSFID_22(ulnFnContext *aFnContext) { return executeOnOpenCursor(aFnContext); }
// SQLExecute in S6: refused.
int32_t ulnSFID_23(ulnFnContext *aFnContext) { return executeOnOpenCursor(aFnContext); }
