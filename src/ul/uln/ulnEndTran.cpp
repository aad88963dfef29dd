// SQLEndTran on an environment or a connection, savepoints, and the replies of their
// requests.
#include "ul/uln/ulnCallFrame.h"
#include "ul/uln/ulnEndTran.h"

#include "ul/uln/ulnCallback.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnEnv.h"
#include "ul/uln/ulnExecute.h"
#include "ul/uln/ulnNeighbours.h"
#include "ul/uln/ulnOdbc.h"
#include "ul/uln/ulnPrepText.h"
#include "ul/uln/ulnRequestWriters.h"
#include "ul/uln/ulnStateMachine.h"
#include "ul/uln/ulnStmt.h"
#include "ul/uln/ulnTraceLog.h"

namespace {

// SQL_ERROR on the call and its handle without a record of its own.
void failWithoutRecord(ulnFnContext *aFnContext)
{
    aFnContext->mSqlReturn = SQL_ERROR;
    aFnContext->mHandle.mObj->mDiagHeader.mReturnCode = SQL_ERROR;
}

// Cached LOB values of an ended transaction are no longer valid.
void dropLobCaches(ulnDbc *aDbc)
{
    for (vqlListNode *sNode = aDbc->mStmtList.mNext; sNode != &aDbc->mStmtList; sNode = sNode->mNext) {
        ulnStmt *sStmt = static_cast<ulnStmt *>(sNode->mData);
        ulnLobCacheDestroy(&sStmt->mLobCache);
    }
}

// One request on the connection's protocol context: written by aWrite, sent, the shard
// calls waiting on the connection run, the reply read; aAfterRead runs when the reply
// was read in full. The context is finalised on every path. 0 or -1.
template <typename Write, typename AfterRead>
int32_t exchange(ulnFnContext *aFnContext, ulnDbc *aDbc, Write aWrite, AfterRead aAfterRead)
{
    ulnPtContext *sPt = &aDbc->mPtContext;
    if (ulnInitializeProtocolContext(aFnContext, sPt) != 0) {
        return -1;
    }
    if (aWrite(sPt) != 0 || ulnFlushProtocol(aFnContext, sPt) != 0) {
        (void)ulnFinalizeProtocolContext(aFnContext, sPt);
        return -1;
    }
    ulsdDbcCallback(aDbc);
    int32_t sRead = aDbc->mCmiLinkImpl == CMN_LINK_IMPL_IPCDA
                        ? ulnReadProtocolIPCDA(aFnContext, sPt, aDbc->mConnectionTimeoutUsec)
                        : ulnReadProtocol(aFnContext, sPt, aDbc->mConnectionTimeoutUsec);
    if (sRead == 0) {
        aAfterRead();
    }
    int32_t sFinal = ulnFinalizeProtocolContext(aFnContext, sPt);
    return sRead == 0 && sFinal == 0 ? 0 : -1;
}

// The two savepoint operations differ in their request and in the entry (aCaller) their
// failure record names.
using SavepointWrite = int32_t (*)(ulnFnContext *, ulnPtContext *, const char *, uint32_t);

// aTran: what the operation does to the transaction, as the same text would
// (ulnExecGiveUpTranRan).
int32_t savepointOperation(ulnDbc *aDbc, const char *aName, uint32_t aNameLength, SavepointWrite aWrite,
                           uint8_t aTran, const char *aCaller)
{
    ulnFnContext sFnContext;
    ulnInitFnContext(&sFnContext, ULN_FID_NONE, aDbc, ULN_OBJ_TYPE_DBC);
    if (aDbc->mIsConnected == 0) {
        (void)ulnError(&sFnContext, ULN_EI_08003_NO_CONNECTION);
    } else if (exchange(
                   &sFnContext, aDbc, [&](ulnPtContext *aPt) { return aWrite(&sFnContext, aPt, aName, aNameLength); },
                   [&] { ulnExecGiveUpTranRan(aDbc, aTran, ulnPrepSavepointKey(aName, (int32_t)aNameLength)); }) ==
               0) {
        return 0;  // a warning the reply left stays among the records
    }
    // The record's text names the function again after its column.
    ULN_TRACE_LOG(&sFnContext, ULN_TRACE_LOG_LEVEL_MID, nullptr, 0, aCaller, " %s", aCaller);
    return sFnContext.mSqlReturn;
}

int16_t endTranEnv(ulnEnv *aEnv, uint16_t aMappedType)
{
    ulnCallFrame sFrame(ULN_FID_ENDTRAN, aEnv, ULN_OBJ_TYPE_ENV, __func__);
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    ulnFnContext &sFnContext = sFrame.mFnContext;
    if (aMappedType == ULN_TRANSACT_INVALID) {
        (void)ulnError(&sFnContext, ULN_EI_HY012_TRANSACTION);
    } else {
        bool sAnyFailed = false;
        for (vqlListNode *sNode = aEnv->mChildDbcList.mNext; sNode != &aEnv->mChildDbcList; sNode = sNode->mNext) {
            // Every connection is ended, whatever the earlier ones returned.
            if (!ulnSucceeded(ulnEndTranDbc(static_cast<ulnDbc *>(sNode->mData), aMappedType))) {
                sAnyFailed = true;
            }
        }
        if (sAnyFailed) {
            failWithoutRecord(&sFnContext);
        }
    }
    (void)sFrame.leave();
    return sFnContext.mSqlReturn;
}

}  // namespace

int32_t ulnEndTranExchange(ulnFnContext *aFnContext, ulnDbc *aDbc, ulnEndTranWrite aWrite, const void *aRequest,
                           bool aEndsTransaction)
{
    return exchange(
        aFnContext, aDbc, [&](ulnPtContext *aPt) { return aWrite(aFnContext, aPt, aRequest); },
        [&] {
            if (aEndsTransaction) {
                dropLobCaches(aDbc);
            }
        });
}

uint16_t ulnEndTranMapCompletionType(uint16_t aCompletionType)
{
    switch (aCompletionType) {
    case 0: return ULN_TRANSACT_COMMIT;
    case 1: return ULN_TRANSACT_ROLLBACK;
    default: return ULN_TRANSACT_INVALID;
    }
}

int16_t ulnEndTran(int16_t aHandleType, void *aHandle, int16_t aCompletionType)
{
    uint16_t sMapped = ulnEndTranMapCompletionType((uint16_t)aCompletionType);
    int16_t sReturn = SQL_ERROR;
    switch (aHandleType) {
    case SQL_HANDLE_ENV: sReturn = endTranEnv(static_cast<ulnEnv *>(aHandle), sMapped); break;
    case SQL_HANDLE_DBC: sReturn = ulnEndTranDbc(static_cast<ulnDbc *>(aHandle), sMapped); break;
    default: break;
    }
    ULN_TRACE_LOG(nullptr, ULN_TRACE_LOG_LEVEL_MID, nullptr, 0, __func__, " [handle: %d type: %d] %d",
                  (int)aHandleType, (int)aCompletionType, (int)sReturn);
    return sReturn;
}

int16_t ulnEndTranDbc(ulnDbc *aDbc, uint16_t aMappedType)
{
    ulnCallFrame sFrame(ULN_FID_ENDTRAN, aDbc, ULN_OBJ_TYPE_DBC, __func__);
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    ulnFnContext &sFnContext = sFrame.mFnContext;
    if (ulnDbcHasBusyStmt(aDbc) == VQP_TRUE) {
        // A statement waiting for data at execution, or still executing: the rows it has
        // sent would be committed or undone while the rest of its execution still comes,
        // and they report success either way.
        (void)ulnError(&sFnContext, ULN_EI_HY010_SEQUENCE);
    } else if (ulnDbcIsXaEnlisted(aDbc) == VQP_TRUE) {
        // The distributed transaction decides; its manager reports why.
        failWithoutRecord(&sFnContext);
    } else if (aMappedType == ULN_TRANSACT_INVALID) {
        (void)ulnError(&sFnContext, ULN_EI_HY012_TRANSACTION);
    } else if (aDbc->mIsConnected == 0) {
        (void)ulnError(&sFnContext, ULN_EI_08003_NO_CONNECTION);
    } else if (aDbc->mAutoCommit == 0 && aDbc->mIsConnected == 1) {
        if (aMappedType == ULN_TRANSACT_COMMIT && ulnExecGiveUpHasUntold(aDbc)) {
            // Rows of an execution given up without a call to tell so would be committed.
            (void)ulnExecGiveUpRefuseCommit(&sFnContext, aDbc, nullptr);
        } else {
            (void)exchange(
                &sFnContext, aDbc,
                [&](ulnPtContext *aPt) { return ulnWriteTransactionREQ(&sFnContext, aPt, (uint8_t)aMappedType); },
                [&] {
                    dropLobCaches(aDbc);
                    ulnExecGiveUpTransactionEnded(aDbc);
                });
        }
    }
    (void)sFrame.leave();
    return sFnContext.mSqlReturn;
}

int32_t ulnSetSavepoint(ulnDbc *aDbc, const char *aName, uint32_t aNameLength)
{
    return savepointOperation(aDbc, aName, aNameLength, ulnWriteSetSavepointREQ, ULN_PREP_TRAN_SAVEPOINT, __func__);
}

int32_t ulnRollbackToSavepoint(ulnDbc *aDbc, const char *aName, uint32_t aNameLength)
{
    return savepointOperation(aDbc, aName, aNameLength, ulnWriteRollbackToSavepointREQ, ULN_PREP_TRAN_ROLLBACK_TO,
                              __func__);
}

uint32_t getWcharLength(const uint16_t *aText)
{
    uint32_t sCount = 0;
    if (aText != nullptr) {
        while (aText[sCount] != 0) {
            sCount++;
        }
    }
    return sCount * 2;
}

// The replies carry nothing the driver reads.
ULN_CALLBACK_EMPTY(ulnCallbackTransactionResult)
ULN_CALLBACK_EMPTY(ulnCallbackRollbackToSavepointResult)

// A savepoint an execution set in front of its rows is there from this reply on: giving
// that execution up now rolls back to it (ulnExecUndoGivenUp). The connection's own
// savepoint operations run on the connection, not on a statement.
ULN_CALLBACK_DECLARE(ulnCallbackSetSavepointResult)
{
    (void)aContext;
    (void)aProtocol;
    (void)aOwner;
    ulnFnContext *sFnContext = static_cast<ulnFnContext *>(aUserContext);
    if (sFnContext != nullptr && sFnContext->mHandle.mObj != nullptr &&
        sFnContext->mHandle.mObj->mType == ULN_OBJ_TYPE_STMT) {
        ulnExecGiveUpSavepointSet(sFnContext->mHandle.mStmt);
    }
    return 0;
}
