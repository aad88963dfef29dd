// Shard transactions of one node: the two-phase prepare of the connection's transaction,
// the end of a pending one from any session, the rollback of the last statement; their
// replies; and the marks a node's error reply leaves on the connection.
#include "ul/ulsd/ulsd.h"

#include "ul/uln/ulnCallFrame.h"
#include "ul/uln/ulnCallback.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnEndTran.h"
#include "ul/uln/ulnObject.h"
#include "ul/uln/ulnOdbc.h"
#include "ul/uln/ulnPtContext.h"
#include "ul/uln/ulnRequestWriters.h"
#include "ul/uln/ulnStateMachine.h"

namespace {

// Carries the arguments of a shard prepare or end through the untyped request pointer of
// ulnEndTranExchange. The public calls enter shardCall for the frame and lock, go through their
// main step to shardMain, and hand this struct with a matching writer to the exchange; the writers
// cast it back. The prepare's reply comes in through ulsdCallbackShardPrepareResult, which leaves
// its flag on the connection for the caller to pick up. The XID is borrowed, not copied, so it
// must outlive the exchange.
struct ShardXidRequest {
    uint32_t       mXidLength;
    const uint8_t *mXid;
    // Read by writeEndPending only; the prepare fills in 0 and its writer ignores it.
    int16_t        mCompletionType;
};

int32_t writePrepare(ulnFnContext *aFnContext, ulnPtContext *aPtContext, const void *aRequest)
{
    const ShardXidRequest *sRequest = static_cast<const ShardXidRequest *>(aRequest);
    return ulsdShardPrepareRequest(aFnContext, aPtContext, sRequest->mXidLength, const_cast<uint8_t *>(sRequest->mXid));
}

int32_t writeEndPending(ulnFnContext *aFnContext, ulnPtContext *aPtContext, const void *aRequest)
{
    const ShardXidRequest *sRequest = static_cast<const ShardXidRequest *>(aRequest);
    return ulsdShardEndPendingTxRequest(aFnContext, aPtContext, sRequest->mXidLength,
                                        const_cast<uint8_t *>(sRequest->mXid), sRequest->mCompletionType);
}

// The common main step: nothing to do under autocommit; otherwise the request is one
// exchange whose complete reply ends the transaction's LOB values.
int32_t shardMain(ulnFnContext *aFnContext, ulnDbc *aDbc, ulnEndTranWrite aWrite, const ShardXidRequest &aRequest)
{
    // Tested before autocommit, so a closed connection fails with 08003 even where there would be
    // nothing to send.
    if (aDbc->mIsConnected == 0) {
        (void)ulnError(aFnContext, ULN_EI_08003_NO_CONNECTION);
        return -1;
    }
    // Success without any exchange. A connection state other than 0 and 1 also ends here, without
    // an error record.
    if (aDbc->mAutoCommit != 0 || aDbc->mIsConnected != 1) {
        return 0;
    }
    return ulnEndTranExchange(aFnContext, aDbc, aWrite, &aRequest, true);
}

// The frame of both shard transactions: entered as SQLEndTran; an XA alias fails without a
// record; aMain does the work.
template <typename Main>
int16_t shardCall(ulnDbc *aDbc, Main aMain)
{
    ulnCallFrame sFrame(ULN_FID_ENDTRAN, aDbc, ULN_OBJ_TYPE_DBC, __func__);
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    ulnFnContext *sFnContext = &sFrame.mFnContext;
    if (ulnDbcIsXaEnlisted(aDbc) == VQP_TRUE) {
        ulnSetReturnCode(sFnContext, SQL_ERROR);
    } else if (aMain(sFnContext) != 0 && ulnSucceeded(sFnContext->mSqlReturn)) {
        // Reached when the main step failed but the return code still counts as success. A failing
        // code that is already set is kept rather than overwritten.
        ulnSetReturnCode(sFnContext, SQL_ERROR);
    }
    return sFrame.leave();
}

// Records a shard prepare's outcome on the call's connection.
int32_t setReadOnly(ulnFnContext *aFnContext, uint8_t aFlag)
{
    // The handle is looked at as a plain object first; only once its type is known to be a
    // connection may it be read as mDbc below.
    ulnObject *sObject = aFnContext->mHandle.mObj;
    if (sObject == nullptr || sObject->mType != ULN_OBJ_TYPE_DBC) {
        (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, "CallbackShardPrepareResultInternal, Object is not a DBC handle.");
        // The mismatch is told by the posted record alone; the return value stays 0, as after a
        // recorded flag.
        return 0;
    }
    // Only the value 1 counts as read-only: a reply of 2, for example, is stored as 0.
    aFnContext->mHandle.mDbc->mShardDbcCxt.mReadOnly = aFlag == 1 ? 1 : 0;
    return 0;
}

}  // namespace

int32_t ulsdShardPrepareRequest(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint32_t aXidLength, uint8_t *aXid)
{
    return ulnWriteShardPrepareREQ(aFnContext, aPtContext, aXidLength, aXid);
}

int32_t ulsdShardEndPendingTxRequest(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint32_t aXidLength,
                                     uint8_t *aXid, int16_t aCompletionType)
{
    return ulnWriteShardEndPendingTxREQ(aFnContext, aPtContext, aXidLength, aXid, aCompletionType);
}

int32_t ulsdEndPendingTxCheckArgs(ulnFnContext *aFnContext, int16_t aCompletionType)
{
    if (aCompletionType == 0 || aCompletionType == 1) {
        return 0;
    }
    (void)ulnError(aFnContext, ULN_EI_HY012_TRANSACTION);
    return -1;
}

int32_t ulsdShardPrepareTranMain(ulnFnContext *aFnContext, ulnDbc *aDbc, uint32_t aXidLength, uint8_t *aXid)
{
    return shardMain(aFnContext, aDbc, writePrepare, {aXidLength, aXid, 0});
}

int32_t ulsdShardEndPendingTranMain(ulnFnContext *aFnContext, ulnDbc *aDbc, uint32_t aXidLength, uint8_t *aXid,
                                    int16_t aCompletionType)
{
    return shardMain(aFnContext, aDbc, writeEndPending, {aXidLength, aXid, aCompletionType});
}

// aReadOnly may be null, and it is written only when the main step succeeded, so after an error
// the caller's byte is unchanged.
int16_t ulsdShardPrepareTran(ulnDbc *aDbc, uint32_t aXidLength, uint8_t *aXid, uint8_t *aReadOnly)
{
    return shardCall(aDbc, [&](ulnFnContext *aFnContext) {
        if (ulsdShardPrepareTranMain(aFnContext, aDbc, aXidLength, aXid) != 0) {
            return -1;
        }
        // The exchange returns just a status, so the flag is taken from the connection, where the
        // reply's callback stores it. This still runs inside the frame, under the connection's
        // lock.
        if (aReadOnly != nullptr) {
            *aReadOnly = aDbc->mShardDbcCxt.mReadOnly == 1 ? 1 : 0;
        }
        return 0;
    });
}

int16_t ulsdShardEndPendingTran(ulnDbc *aDbc, uint32_t aXidLength, uint8_t *aXid, int16_t aCompletionType)
{
    return shardCall(aDbc, [&](ulnFnContext *aFnContext) {
        // Checked ahead of the main step, so a completion type such as 2 is refused with HY012
        // even under autocommit, where no request would be sent.
        if (ulsdEndPendingTxCheckArgs(aFnContext, aCompletionType) != 0) {
            return -1;
        }
        return ulsdShardEndPendingTranMain(aFnContext, aDbc, aXidLength, aXid, aCompletionType);
    });
}

// Writes the request only; the flush and the read of its reply are up to the caller.
int32_t ulsdnStmtShardStmtPartialRollbackRequest(ulnFnContext *aFnContext, ulnPtContext *aPtContext)
{
    return ulnWriteShardStmtPartialRollbackREQ(aFnContext, aPtContext);
}

// The exchange holds the connection's lock, so that another thread's request never lands
// in the same block.
int16_t ulsdnStmtShardStmtPartialRollback(ulnDbc *aDbc)
{
    ulnFnContext sFnContext;
    ulnInitFnContext(&sFnContext, ULN_FID_NONE, aDbc, ULN_OBJ_TYPE_DBC);
    vqpThrMutex *sLock = aDbc->mObj.mLock;
    vqpThrMutexLock(sLock);
    // Mirrors the lock in the context: set just after the lock is taken and cleared just before it
    // is released.
    sFnContext.mIsLocked = 1;
    // Tested under the lock, so the state cannot be changed by another thread that honours the
    // lock between this test and the exchange.
    if (aDbc->mIsConnected == 0) {
        (void)ulnError(&sFnContext, ULN_EI_08003_NO_CONNECTION);
    } else {
        ulnPtContext *sPt = &aDbc->mPtContext;
        (void)ulnInitializeProtocolContext(&sFnContext, sPt);
        // A request that could not be written is not flushed, but the protocol context is
        // finalized either way because it was initialized.
        if (ulsdnStmtShardStmtPartialRollbackRequest(&sFnContext, sPt) == 0) {
            (void)ulnFlushAndReadProtocol(&sFnContext, sPt, aDbc->mConnectionTimeoutUsec);
        }
        (void)ulnFinalizeProtocolContext(&sFnContext, sPt);
    }
    sFnContext.mIsLocked = 0;
    vqpThrMutexUnlock(sLock);
    // The results of the single steps are dropped above; a failure reaches the caller through the
    // return code kept in the context.
    return sFnContext.mSqlReturn;
}

int ulsdCallbackShardPrepareResult(cmiProtocolContext *aContext, cmiProtocol *aProtocol, void *aOwner,
                                   void *aUserContext)
{
    (void)aProtocol;
    (void)aOwner;
    uint8_t sFlag = 0;
    // If the byte cannot be read, the connection's read-only flag keeps its earlier value.
    if (cmiReadUChar(aContext, &sFlag) != 0) {
        return -1;
    }
    return setReadOnly(static_cast<ulnFnContext *>(aUserContext), sFlag);
}

ULN_CALLBACK_EMPTY(ulsdCallbackShardEndPendingTxResult)
ULN_CALLBACK_EMPTY(ulsdnStmtShardStmtPartialRollbackResult)

int32_t ulsdCallbackShardPrepareResultInternal(ulnFnContext *aFnContext, uint8_t aReadOnly)
{
    return setReadOnly(aFnContext, aReadOnly);
}

void ulsdRaiseShardMetaNumber(ulnDbc *aDbc, uint64_t aNumber)
{
    // A larger number would turn negative in the signed field, so it is ignored.
    if (aNumber > (uint64_t)INT64_MAX) {
        return;
    }
    // aDbc is dereferenced here to find its linked connection and so must not be null; the null
    // test in the loop serves the link, which may be absent.
    for (ulnDbc *sDbc : {aDbc, aDbc->mShardDbcCxt.mLinkedDbc}) {
        // The number never goes down, and each connection is compared on its own: with 7 and 10
        // held, a 9 raises the first and leaves the second.
        if (sDbc != nullptr && sDbc->mShardDbcCxt.mShardMetaNumber < (int64_t)aNumber) {
            sDbc->mShardDbcCxt.mShardMetaNumber = (int64_t)aNumber;
        }
    }
}

// Sets the mark on the connection and on its linked one, if there is one. Nothing here clears it
// again.
void ulsdMarkShardNodeFailure(ulnDbc *aDbc)
{
    for (ulnDbc *sDbc : {aDbc, aDbc->mShardDbcCxt.mLinkedDbc}) {
        if (sDbc != nullptr) {
            sDbc->mShardDbcCxt.mNodeFailure = 1;
        }
    }
}
