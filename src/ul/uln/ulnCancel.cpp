// SQLCancel: the local abandonment of data-at-execution input, the remote cancel over a
// second link, SQLCancel's exit state function and the CancelResult reply.
#include "ul/uln/ulnCallFrame.h"
#include "ul/uln/ulnDbcLinkLoss.h"
#include "ul/uln/ulnCancel.h"
#include "ul/uln/ulnSetPos.h"

#include <atomic>

#include "core/vqe/vqe.h"
#include "ul/uln/ulnCallback.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDesc.h"
#include "ul/uln/ulnExecute.h"
#include "ul/uln/ulnLob.h"
#include "ul/uln/ulnOdbc.h"
#include "ul/uln/ulnRequestWriters.h"
#include "ul/uln/ulnStateMachine.h"
#include "ul/uln/ulnStmt.h"

namespace {

// The communication layer's error of the second link as the cancel call's record. Unlike
// the connection's own link, a failure here neither fails the session over nor marks the
// connection closed: another thread may be using that connection right now.
void recordLinkError(ulnFnContext *aFnContext, ulnDbc *aDbc)
{
    ulnErrorMgr sError;
    ulnErrorMgrSetCmError(aDbc, &sError, vqiGetErrorCode());
    (void)ulnErrorAddDiagRec(aFnContext, &sError, SQL_NO_ROW_NUMBER, SQL_NO_ROW_NUMBER);
}

int32_t remoteCancel(ulnFnContext *aFnContext, ulnStmt *aStmt)
{
    ulnDbc *sDbc = ulnDiagFindDbc(aFnContext->mHandle.mObj);
    if (sDbc != nullptr && !ulnDbcStillConnected(sDbc)) {
        // Nothing can run on a connection that is gone; no link is opened for it.
        (void)ulnError(aFnContext, ULN_EI_08003_NO_CONNECTION);
        return -1;
    }
    ulnPtContext sPtContext{};
    cmiSession sSession{};
    if (ulnInitializeCancelContext(aFnContext, &sPtContext, &sSession) != 0) {
        return -1;
    }
    int32_t sResult = ulnCancelExecute(aFnContext, &sPtContext, aStmt);
    // The request was handled either way; a release that fails after it changes nothing
    // the application can act on, and the link is gone in any case.
    (void)ulnFinalizeCancelContext(aFnContext, &sPtContext, &sSession);
    return sResult;
}

// A keyset-driven cursor runs its rows through its hidden rowset statement: the cancel
// acts on that one, and what goes wrong there is reported on the statement itself.
void cancelRowsetStmt(ulnFnContext *aFnContext, ulnStmt *aStmt, ulnStmt *aRowsetStmt)
{
    if (ulnStmtLoadId(&aRowsetStmt->mPendingFunctionID) != ULN_FID_NONE) {
        (void)ulnPtContextDropHeld(aFnContext, &aStmt->mParentDbc->mPtContext, aRowsetStmt);
        ulnCancelNeedDataParam(aRowsetStmt);
        ulnStmtStoreId(&aRowsetStmt->mPendingFunctionID, ULN_FID_NONE);
        // A positioned call that waited for data gives the hidden statement its own
        // parameter attributes back; no row changed.
        ulnPositionedRunFinish(aFnContext, aStmt, false);
        return;
    }
    ulnFnContext sRowsetContext;
    ulnInitFnContext(&sRowsetContext, ULN_FID_CANCEL, aRowsetStmt, ULN_OBJ_TYPE_STMT);
    if (remoteCancel(&sRowsetContext, aRowsetStmt) != 0 && sRowsetContext.mSqlReturn != SQL_SUCCESS) {
        ulnDiagRecMoveAll(&aStmt->mObj, &aRowsetStmt->mObj);
        aFnContext->mSqlReturn = sRowsetContext.mSqlReturn;
        aStmt->mObj.mDiagHeader.mReturnCode = sRowsetContext.mSqlReturn;
    }
}

}  // namespace

int16_t ulnCancel(ulnStmt *aStmt)
{
    ulnCallFrame sFrame(ULN_FID_CANCEL, aStmt, ULN_OBJ_TYPE_STMT, __func__);
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    ulnFnContext &sFnContext = sFrame.mFnContext;
    // The statement's own execution waiting for data is ended here whether or not it has
    // a rowset statement; that one is cancelled only for what it runs itself.
    const bool sOwnDataPending = ulnStmtLoadId(&aStmt->mPendingFunctionID) != ULN_FID_NONE &&
                                 (aStmt->mRowsetStmt == nullptr ||
                                  ulnStmtLoadId(&aStmt->mRowsetStmt->mPendingFunctionID) == ULN_FID_NONE);
    if (aStmt->mRowsetStmt != nullptr && !sOwnDataPending) {
        cancelRowsetStmt(&sFnContext, aStmt, aStmt->mRowsetStmt);
    } else {
        (void)ulnCancelCore(&sFnContext, aStmt);
    }
    (void)sFrame.leave();
    return sFnContext.mSqlReturn;
}

int32_t ulnCancelCore(ulnFnContext *aFnContext, ulnStmt *aStmt)
{
    if (ulnStmtLoadId(&aStmt->mPendingFunctionID) == ULN_FID_NONE) {
        return remoteCancel(aFnContext, aStmt);
    }
    return ulnCancelGiveUpExecution(aFnContext, aStmt);
}

int32_t ulnCancelGiveUpExecution(ulnFnContext *aFnContext, ulnStmt *aStmt)
{
    ulnExecTakeBackWaitingRow(aStmt);
    // What the execution wrote and still holds unsent never goes: the statement is back
    // where it was before the call that stopped, and those rows leave the count.
    int32_t sResult = ulnPtContextDropHeld(aFnContext, &aStmt->mParentDbc->mPtContext, aStmt);
    ulnExecGiveUpAtomicArray(aFnContext, aStmt);
    // Rows that ran before the stop (their LOBs not written yet) are undone.
    ulnExecUndoGivenUp(aFnContext, aStmt, true);
    // The rows the server ran stay counted, as after a failure without a stop.
    uint32_t *sProcessed = ulnStmtGetAttrParamsProcessedPtr(aStmt);
    uint32_t  sCount = sProcessed != nullptr ? *sProcessed : 0;
    ulnCancelNeedDataParam(aStmt);
    ulnStmtSetParamsProcessedValue(aStmt, sCount);
    return sResult;
}

void ulnCancelNeedDataParam(ulnStmt *aStmt)
{
    ulnDesc *sApd = ulnStmtGetApd(aStmt);
    // The bound is read again after each parameter: ending a context may move it.
    for (uint32_t sNumber = 1; sNumber <= aStmt->mProcessingParamNumber; sNumber++) {
        ulnDescRec *sRecord = sApd != nullptr ? ulnDescGetDescRec(sApd, (uint16_t)sNumber) : nullptr;
        if (sRecord == nullptr) {
            continue;
        }
        ulnPDContext *sContext = &sRecord->mPDContext;
        ulnPDContextFinalize(sContext);
        ulnDescRemovePDContext(sApd, sContext);
    }
    aStmt->mProcessingRowNumber = 0;
    aStmt->mProcessingLobRowNumber = 0;
    aStmt->mProcessingParamNumber = 1;
    aStmt->mExecuteFlags = 0;
    // The start of a character the value's last piece cut belongs to that value.
    ulnLobCarryClear(&aStmt->mPutLobCarry);
    ulnDiagKeptFree(&aStmt->mRowsFailedBefore);
    ulnDesc *sIpd = ulnStmtGetIpd(aStmt);
    if (sIpd != nullptr && sIpd->mRowsProcessedPtr != nullptr) {
        *sIpd->mRowsProcessedPtr = 0;
    }
}

int32_t ulnInitializeCancelContext(ulnFnContext *aFnContext, ulnPtContext *aPtContext, cmiSession *aSession)
{
    ulnDbc *sDbc = ulnDiagFindDbc(aFnContext->mHandle.mObj);
    if (sDbc == nullptr) {
        aFnContext->mSqlReturn = SQL_INVALID_HANDLE;
        return -1;
    }
    cmiProtocolContext *sCm = &aPtContext->mCmiPtContext;
    if (cmiMakeCmBlockNull(sCm) != 0) {
        return -1;
    }
    bool sSessionAdded = false;
    cmiLink *sLink = nullptr;
    if (cmiAddSession(aSession, sDbc, CMP_MODULE_DB) != 0 ||
        (sSessionAdded = true, cmiAllocLink(&sLink, CMN_LINK_TYPE_PEER_CLIENT, (int32_t)sDbc->mCmiLinkImpl)) != 0 ||
        cmiAllocCmBlock(sCm, CMP_MODULE_DB, sLink, sDbc) != 0) {
        (void)ulnError(aFnContext, ULN_EI_HY001_MEMORY, "ulnInitializeCancelContext");
        if (sLink != nullptr) {
            (void)cmiFreeLink(sLink);
        }
        if (sSessionAdded) {
            (void)cmiRemoveSession(aSession);
        }
        return -1;
    }
    // Linger off on close, so a cancel leaves no half-closed socket behind.
    if (cmiSetLinkForSession(aSession, sLink) != 0 ||
        cmiConnect(sCm, &sDbc->mConnectArg, (int64_t)sDbc->mLoginTimeout * 1000000, CMN_LINK_OPTION_LINGER) != 0) {
        recordLinkError(aFnContext, sDbc);
        (void)cmiFreeCmBlock(sCm);
        (void)cmiFreeLink(sLink);
        (void)cmiRemoveSession(aSession);
        return -1;
    }
    return ulnInitializeProtocolContext(aFnContext, aPtContext);
}

int32_t ulnCancelExecute(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt)
{
    ulnDbc *sDbc = ulnDiagFindDbc(aFnContext->mHandle.mObj);
    uint32_t sStatementID = ulnStmtLoadId(&aStmt->mStatementID);
    // Before the server has the statement (deferred prepare) it knows it by client id.
    int32_t sWritten = sStatementID != 0 ? ulnWriteCancelREQ(aFnContext, aPtContext, sStatementID)
                                         : ulnWriteCancelByCIDREQ(aFnContext, aPtContext, ulnStmtLoadId(&aStmt->mStmtCID));
    if (sWritten != 0) {
        return -1;
    }
    // Sent and read on the second link alone (see recordLinkError).
    // An IPCDA link sends nothing: the request is ended in its shared block, where the
    // server takes it, and the reply is read where the server writes it.
    cmiProtocolContext *sCm = &aPtContext->mCmiPtContext;
    bool sExchanged;
    if (cmiGetLinkImpl(sCm) == CMN_LINK_IMPL_IPCDA) {
        ulnEndIPCDARequest(aPtContext, false);
        sExchanged = cmiRecvIPCDA(sCm, aFnContext, sDbc->mIPCDAExpireCount, sDbc->mIPCDASleepTime,
                                  sDbc->mConnectionTimeoutUsec) == 0;
    } else {
        sExchanged = cmiSend(sCm, 1, sDbc->mConnectionTimeoutUsec) == 0 &&
                     cmiRecv(sCm, aFnContext, sDbc->mConnectionTimeoutUsec) == 0;
    }
    aPtContext->mNeedFlush = 0;
    aPtContext->mNeedReadProtocol = 0;
    if (!sExchanged && ulnSucceeded(aFnContext->mSqlReturn)) {
        // A reply callback that refused has left its own record.
        recordLinkError(aFnContext, sDbc);
    }
    return sExchanged && ulnSucceeded(aFnContext->mSqlReturn) ? 0 : -1;
}

int32_t ulnFinalizeCancelContext(ulnFnContext *aFnContext, ulnPtContext *aPtContext, cmiSession *aSession)
{
    int32_t sResult = ulnFinalizeProtocolContext(aFnContext, aPtContext);
    ulnPtContextRelease(aPtContext);
    cmiLink *sLink = aPtContext->mCmiPtContext.mLink;
    if (cmiFreeCmBlock(&aPtContext->mCmiPtContext) != 0) {
        sResult = -1;
    }
    if (sLink != nullptr && cmiFreeLink(sLink) != 0) {
        sResult = -1;
    }
    if (cmiRemoveSession(aSession) != 0) {
        sResult = -1;
    }
    return sResult;
}

// Exit of SQLCancel on a statement waiting for data: back to the state before the call
// that asked for the data. A stop whose execution is already over (no call waits) is
// left too, for the statement its execution left.
int32_t ulnSFID_03(ulnFnContext *aFnContext)
{
    if (aFnContext->mWhere != ULN_STATE_EXIT_POINT) {
        return 0;
    }
    ulnStmt *sStmt = aFnContext->mHandle.mStmt;
    const uint32_t sFetch = sStmt->mFetchFunctionID;
    const bool sScrolled = sFetch == ULN_FID_FETCH || sFetch == ULN_FID_FETCHSCROLL;
    switch (ulnStmtLoadId(&sStmt->mPendingFunctionID)) {
    case ULN_FID_NONE:
        if (!ulnStmtHoldsAppStatement(sStmt)) {
            ULN_OBJ_SET_STATE(sStmt, ULN_S_S1);
        } else {
            ULN_OBJ_SET_STATE(sStmt, ulnStateCheckR(aFnContext) == VQP_TRUE ? ULN_S_S3 : ULN_S_S2);
        }
        return 0;
    case ULN_FID_EXECDIRECT:
        ULN_OBJ_SET_STATE(sStmt, ULN_S_S1);
        break;
    case ULN_FID_EXECUTE:
        ULN_OBJ_SET_STATE(sStmt, ulnStateCheckR(aFnContext) == VQP_TRUE ? ULN_S_S3 : ULN_S_S2);
        break;
    case ULN_FID_BULKOPERATIONS:
        VQE_ASSERT(sScrolled || sFetch == ULN_FID_EXTENDEDFETCH || sFetch == ULN_FID_NONE);
        ULN_OBJ_SET_STATE(sStmt, ulnStateOfPositionedEnd(sStmt));
        break;
    case ULN_FID_SETPOS:
        VQE_ASSERT(sScrolled || sFetch == ULN_FID_EXTENDEDFETCH);
        ULN_OBJ_SET_STATE(sStmt, ulnStateOfPositionedEnd(sStmt));
        break;
    default:
        VQE_ASSERT(ulnStmtLoadId(&sStmt->mPendingFunctionID) == ULN_FID_NONE);
        return -1;
    }
    ulnStmtStoreId(&sStmt->mPendingFunctionID, ULN_FID_NONE);
    return 0;
}

ULN_CALLBACK_EMPTY(ulnCallbackCancelResult)
