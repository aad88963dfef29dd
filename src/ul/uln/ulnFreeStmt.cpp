// SQLFreeStmt: closing a cursor, unbinding columns, resetting parameters; and the
// bodies that free one statement or one explicit descriptor, shared with the disconnect.

#include "core/vqe/vqe.h"
#include "ul/uln/ulnCallFrame.h"
#include "ul/uln/ulnCallback.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDesc.h"
#include "ul/uln/ulnExecute.h"
#include "ul/uln/ulnAllocHandle.h"
#include "ul/uln/ulnStateMachine.h"
#include "ul/uln/ulnRequestWriters.h"
#include "ul/uln/ulnStmt.h"

namespace {

// Empties aDesc back to its initial memory while keeping the statements associated with
// it; the saved list lives meanwhile in the memory of the descriptor's parent.
int32_t emptyKeepingAssociations(ulnFnContext *aFnContext, ulnDesc *aDesc, ulnDesc *aAlsoEmpty, const char *aWhere)
{
    uluMemory *sParentMemory = aDesc->mParentObject->mMemory;
    vqlListNode sSaved;
    uint32_t sSavepoint = 0;
    if (ulnDescSaveAssociatedStmtList(aDesc, sParentMemory, &sSaved, &sSavepoint) != 0 ||
        ulnDescRollBackToInitial(aDesc) != 0) {
        ulnError(aFnContext, ULN_EI_HY013_MEMORY, aWhere);
        return -1;
    }
    if (aAlsoEmpty != nullptr &&
        (ulnDescInitialize(aAlsoEmpty, aAlsoEmpty->mParentObject) != 0 || ulnDescRollBackToInitial(aAlsoEmpty) != 0 ||
         ulnDescInitialize(aAlsoEmpty, aAlsoEmpty->mParentObject) != 0)) {
        ulnError(aFnContext, ULN_EI_HY001_MEMORY, aWhere);
        return -1;
    }
    if (ulnDescInitialize(aDesc, aDesc->mParentObject) != 0) {
        ulnError(aFnContext, ULN_EI_HY001_MEMORY, aWhere);
        return -1;
    }
    if (ulnDescRecoverAssociatedStmtList(aDesc, sParentMemory, &sSaved, sSavepoint) != 0) {
        ulnError(aFnContext, ULN_EI_HY013_MEMORY, aWhere);
        return -1;
    }
    return 0;
}

}  // namespace

int32_t ulnFreeStmtClose(ulnFnContext *aFnContext, ulnStmt *aStmt)
{
    return ulnCursorClose(aFnContext, &aStmt->mCursor);
}

int32_t ulnFreeStmtUnbind(ulnFnContext *aFnContext, ulnStmt *aStmt)
{
    ulnDesc *sArd = ulnStmtGetArd(aStmt);
    if (sArd == nullptr) {
        ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ulnFreeStmtUnbind");
        return -1;
    }
    return emptyKeepingAssociations(aFnContext, sArd, nullptr, "FreeStmtUnbind");
}

int32_t ulnFreeStmtResetParams(ulnFnContext *aFnContext, ulnStmt *aStmt)
{
    ulnDesc *sApd = ulnStmtGetApd(aStmt);
    ulnDesc *sIpd = ulnStmtGetIpd(aStmt);
    if (sApd == nullptr || sIpd == nullptr) {
        ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ulnFreeStmtResetParams");
        return -1;
    }
    if (emptyKeepingAssociations(aFnContext, sApd, sIpd, "ulnFreeStmtResetParams") != 0) {
        return -1;
    }
    aStmt->mParamSetSizeSent = 0;
    return 0;
}

int16_t ulnFreeStmt(ulnStmt *aStmt, uint16_t aOption)
{
    if (aOption == SQL_DROP) {
        return ulnFreeHandle(SQL_HANDLE_STMT, aStmt);
    }
    ulnCallFrame sFrame(ULN_FID_FREESTMT, aStmt, ULN_OBJ_TYPE_STMT, __func__, ULN_ARG_FROM_INT(aOption));
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    ulnFnContext &sFnContext = sFrame.mFnContext;
    switch (aOption) {
    case SQL_CLOSE:
        ulnFreeStmtClose(&sFnContext, aStmt);
        break;
    case SQL_UNBIND:
        ulnFreeStmtUnbind(&sFnContext, aStmt);
        break;
    case SQL_RESET_PARAMS:
        ulnFreeStmtResetParams(&sFnContext, aStmt);
        break;
    default:
        ulnError(&sFnContext, ULN_EI_HY092_OPTION, (int32_t)aOption);
        break;
    }
    (void)sFrame.leave();
    return sFnContext.mSqlReturn;
}

/* ---- freeing one statement or descriptor ---- */

int32_t ulnFreeHandleStmtSendFreeREQ(ulnFnContext *aFnContext, ulnDbc *aDbc, uint8_t aMode)
{
    ulnPtContext *sPt = &aDbc->mPtContext;
    cmiProtocolContext *sCm = &sPt->mCmiPtContext;
    if (sCm->mWriteBlock == nullptr) {
        (void)ulnError(aFnContext, ULN_EI_08S01_LINK, "Server closed the connection.");
        return -1;
    }
    // Another statement's requests held for its data are set aside first (or the free is
    // refused while they cannot be).
    if (ulnInitializeProtocolContext(aFnContext, sPt) != 0) {
        return -1;
    }
    const uint16_t sCursor = sCm->mWriteBlock->mCursor;
    const uint32_t sSerial = sCm->mWriteHeader.mSerialNo;
    if (ulnWriteFreeREQ(aFnContext, sPt, aMode) == 0) {
        if (aMode == ULN_FREE_MODE_DROP && aDbc->mPdoDeferProtocols > 1) {
            return 0;  // leaves with the connection's next flush
        }
        bool sRead = false;
        if (ulnFlushProtocol(aFnContext, sPt) == 0) {
            sRead = aDbc->mCmiLinkImpl == CMN_LINK_IMPL_IPCDA
                        ? ulnReadProtocolIPCDA(aFnContext, sPt, aDbc->mConnectionTimeoutUsec) == 0
                        : ulnReadProtocol(aFnContext, sPt, aDbc->mConnectionTimeoutUsec) == 0;
        }
        if (sRead) {
            return ulnFinalizeProtocolContext(aFnContext, sPt);
        }
    }
    // The request failed: nothing of it may leave later, and no reply to it is awaited.
    if (sCm->mWriteHeader.mSerialNo == sSerial && sCm->mWriteBlock->mCursor > sCursor) {
        sCm->mWriteBlock->mCursor = sCursor;
    }
    sPt->mNeedFlush = 0;
    sPt->mNeedReadProtocol = 0;
    ulnPtContextForgetUnsent(sPt);
    (void)ulnFinalizeProtocolContext(aFnContext, sPt);
    return -1;
}

ULN_CALLBACK_DECLARE(ulnCallbackFreeResult)
{
    (void)aContext;
    (void)aProtocol;
    (void)aOwner;
    (void)aUserContext;
    return 0;
}

int32_t ulnFreeHandleStmtBody(ulnFnContext *aFnContext, ulnDbc *aDbc, ulnStmt *aStmt, uint8_t aSendFree)
{
    (void)ulnExecForgetAtomicArray(aStmt);  // an atomic array at a stop goes with it, whole
    // So does what an execution stopped for data holds unsent: it never goes. (Held
    // requests that must still be ended on the link are; the statement goes either way.)
    if (ulnStmtLoadId(&aStmt->mPendingFunctionID) != ULN_FID_NONE) {
        // As SQLCancel there: a row that waited for its value never went, and leaves the
        // processed count and the statuses.
        ulnExecTakeBackWaitingRow(aStmt);
        (void)ulnPtContextDropHeld(aFnContext, &aDbc->mPtContext, aStmt);
        // Rows that ran before the stop are undone, as SQLCancel there undoes them; where
        // they cannot be, the connection's next commit rolls back instead and says why.
        ulnExecUndoGivenUp(aFnContext, aStmt, false);
    }
    if (aStmt->mIsPrepared == 1) {
        VQE_ASSERT(ULN_OBJ_GET_STATE(aDbc) >= ULN_S_C4);
        if (aSendFree == 1 && aDbc->mIsConnected == 1) {
            ulnStmt *sSaved = aFnContext->mHandle.mStmt;
            aFnContext->mHandle.mStmt = aStmt;  // the request names the context's statement
            int32_t sSent = ulnFreeHandleStmtSendFreeREQ(aFnContext, aDbc, ULN_FREE_MODE_DROP);
            aFnContext->mHandle.mStmt = sSaved;
            if (sSent != 0) {
                return -1;
            }
        }
    }
    if (aDbc->mAsyncPrefetchStmt == aStmt) {
        // The rows the server still sends for it are read before the statement goes.
        ulnFnContext sFetchContext;
        ulnInitFnContext(&sFetchContext, aFnContext->mFuncID, aStmt, ULN_OBJ_TYPE_STMT);
        aStmt->mObj.mDiagHeader.mReturnCode = SQL_SUCCESS;
        if (ulnFetchEndAsync(&sFetchContext, &aDbc->mPtContext) != 0) {
            aFnContext->mSqlReturn = sFetchContext.mSqlReturn != SQL_SUCCESS ? sFetchContext.mSqlReturn : SQL_ERROR;
            return -1;
        }
    }
    if (ulnDbcRemoveStmt(aDbc, aStmt) != 0 || ulnStmtDestroy(aStmt) != 0) {
        ulnError(aFnContext, ULN_EI_HY013_MEMORY, "Freeing STMT handle.");
        return -1;
    }
    return 0;
}

int32_t ulnFreeHandleDescBody(ulnFnContext *aFnContext, ulnDbc *aDbc, ulnDesc *aDesc)
{
    // A descriptor a statement still uses stays; a statement that used it before only
    // forgets the association, keeping whatever descriptor it has now.
    for (vqlListNode *sNode = aDesc->mAssociatedStmtList.mNext; sNode != &aDesc->mAssociatedStmtList;
         sNode = sNode->mNext) {
        ulnStmt *sStmt = static_cast<ulnStmtAssociatedWithDesc *>(sNode->mData)->mStmt;
        if (ulnStmtGetApd(sStmt) == aDesc || ulnStmtGetArd(sStmt) == aDesc) {
            ulnError(aFnContext, ULN_EI_HY013_MEMORY, "Freeing DESC handle.");
            return -1;
        }
    }
    if (ulnDbcRemoveDesc(aDbc, aDesc) != 0 || ulnDescDestroy(aDesc) != 0) {
        ulnError(aFnContext, ULN_EI_HY013_MEMORY, "Freeing DESC handle.");
        return -1;
    }
    return 0;
}

/* ---- state functions ---- */

namespace {

// SQL_CLOSE returns the statement to aPreparedState when it is prepared, else to S1.
int32_t closeByFreeStmt(ulnFnContext *aFnContext, int16_t aPreparedState)
{
    if (!ulnStateAtEntry(aFnContext) && ULN_ARG_TO_INT(aFnContext->mArgs) == SQL_CLOSE) {
        ulnStmt *sStmt = aFnContext->mHandle.mStmt;
        ULN_OBJ_SET_STATE(sStmt, ulnStmtHoldsAppStatement(sStmt) ? aPreparedState : (int16_t)ULN_S_S1);
    }
    return 0;
}

}  // namespace

// SQLFreeStmt in S4: SQL_CLOSE back to S2 or S1.
int32_t ulnSFID_27(ulnFnContext *aFnContext) { return closeByFreeStmt(aFnContext, ULN_S_S2); }
// SQLFreeStmt in S5 to S7: SQL_CLOSE closes the cursor, back to S3 or S1.
int32_t ulnSFID_28(ulnFnContext *aFnContext) { return closeByFreeStmt(aFnContext, ULN_S_S3); }
// SQLFreeStmt, its connection in C6: allowed, no transition.
int32_t ulnSFID_76(ulnFnContext *aFnContext) { return ulnSF_NotImplemented(aFnContext); }
