// The protocol context: counting requests, sending them as one message, reading the
// reply message, and what happens when the link is lost on the way. Which request each
// reply answers is ulnPtContextReplies.cpp's.
//
// Shared-memory (IPCDA) links exchange requests through a block the server reads in
// place: nothing is sent, the block is marked complete and the reply is waited for in
// the channel's reply buffer, by the client properties' expire count and sleep time. No
// session failover is tried on those links.
#include "ul/uln/ulnPtContext.h"
#include "ul/uln/ulnDbcLinkLoss.h"

#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnNeighbours.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnObject.h"
#include "ul/uln/ulnStmt.h"

#include "cm/cme/cme.h"
#include "core/vqe/vqe.h"

#include <cstdio>

namespace {

bool isIPCDA(const ulnDbc *aDbc)
{
    return aDbc->mCmiLinkImpl == CMN_LINK_IMPL_IPCDA;
}

// The IPC link hands a request message over in the channel's one request buffer, and
// the client writes its next message there without waiting: only the server's reply
// tells that the server has read the last one. A message no reply answers (the mark
// opening an array, flushed alone when the execution stops before its rows go) would be
// overwritten by the next before the server read it, and the server would read that
// next one twice. Such a message stays in the write block and goes with the next one a
// reply answers, in the order written, as it goes over the other links.
bool waitsForAnsweredMessage(const ulnDbc *aDbc, const ulnPtContext *aPtContext)
{
    return aDbc->mCmiLinkImpl == CMN_LINK_IMPL_IPC && !ulnPtContextMessageAnswered(aPtContext);
}

ulnDbc *findDbc(ulnFnContext *aFnContext, const char *aWho)
{
    ulnDbc *sDbc = ulnDiagFindDbc(aFnContext->mHandle.mObj);
    if (sDbc == nullptr) {
        (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, aWho);
    }
    return sDbc;
}

// A lost link goes to session failover first. When the session moved, the call says so
// (the application repeats its work there); otherwise aReport leaves the diagnostic.
template <typename Report>
int32_t afterLinkLoss(ulnFnContext *aFnContext, const ulnErrorMgr *aError, Report aReport)
{
    if (ulnFailoverDoSTF(aFnContext) == 0) {
        (void)ulnError(aFnContext, ULN_EI_FAILOVER_SUCCESS, (uint32_t)ULN_NATIVE_OF(aError->mErrorCode),
                       aError->mErrorState, aError->mErrorMessage);
    } else {
        aReport();
    }
    return -1;
}

int32_t serverClosed(ulnFnContext *aFnContext)
{
    ulnErrorMgr sError;
    ulnErrorMgrSetUlError(&sError, ULN_EI_08S01_LINK, "Server closed the connection.");
    return afterLinkLoss(aFnContext, &sError, [&] {
        (void)ulnErrorAddDiagRec(aFnContext, &sError, SQL_NO_ROW_NUMBER, SQL_NO_ROW_NUMBER);
    });
}

int32_t cmFailure(ulnFnContext *aFnContext, ulnDbc *aDbc, ulnPtContext *aPtContextForReport)
{
    vqiErrorMgr sLinkError = *vqiGetErrorMgr();
    ulnErrorMgr sError;
    ulnErrorMgrSetCmError(aDbc, &sError, sLinkError.mErrorCode);
    return afterLinkLoss(aFnContext, &sError, [&] {
        // The failover attempt may have raised errors of its own: report the link's.
        *vqiGetErrorMgr() = sLinkError;
        (void)ulnErrHandleCmError(aFnContext, aPtContextForReport);
    });
}

int32_t resultOfCall(const ulnFnContext *aFnContext)
{
    return ulnSucceeded(aFnContext->mSqlReturn) ? 0 : -1;
}

// A failed receive: a callback that refused its reply has left its own diagnostic; only
// a failure of the link itself is reported, by aReportLink.
template <typename Report>
int32_t recvFailed(ulnFnContext *aFnContext, Report aReportLink)
{
    if (resultOfCall(aFnContext) != 0) {
        return -1;
    }
    return aReportLink();
}

// A reply operation nobody registered a callback for cannot be read past: the stream is
// no longer in step with the requests.
int32_t unknownReply(ulnFnContext *aFnContext)
{
    return ulnReplyRefuse(aFnContext, "The server sent a reply the driver does not know.");
}

}  // namespace

int ulnReplyRefuse(ulnFnContext *aFnContext, const char *aWhat)
{
    (void)ulnError(aFnContext, ULN_EI_08S01_LINK, aWhat);
    ulnReplyStopReading(aFnContext);
    return -1;
}

void ulnReplyStopReading(ulnFnContext *aFnContext)
{
    // SQLCancel reads only its second link, which goes with the call: the connection's
    // own link, which another thread may be using, is not the one out of step.
    ulnDbc *sDbc = ulnDiagFindDbc(aFnContext->mHandle.mObj);
    if (sDbc != nullptr && aFnContext->mFuncID != ULN_FID_CANCEL) {
        // The rest of the stream can no longer be matched to requests: nothing more is
        // read from this link.
        ulnDbcMarkLinkLost(sDbc);
    }
}

int32_t ulnReplyCheckLength(ulnFnContext *aFnContext, cmiProtocolContext *aContext, uint64_t aLength,
                            const char *aWhat)
{
    if (aLength <= cmiReadLeftInMessage(aContext)) {
        return 0;
    }
    char sText[128];
    (void)snprintf(sText, sizeof(sText), "The server announced %s longer than its reply.", aWhat);
    return ulnReplyRefuse(aFnContext, sText);
}

int32_t ulnInitializeProtocolContext(ulnFnContext *aFnContext, ulnPtContext *aPtContext)
{
    aPtContext->mNeedReadProtocol = 0;
    aPtContext->mNeedFlush = 0;
    if (ulnPtContextClaim(aFnContext, aPtContext) != 0) {
        return -1;
    }
    ulnPtContextAdoptHeld(aFnContext, aPtContext);
    return 0;
}

ulnDbc *ulnOpenStmtProtocolContext(ulnFnContext *aFnContext, ulnStmt *aStmt)
{
    ulnDbc *sDbc = ulnDiagFindDbc(&aStmt->mObj);
    if (sDbc == nullptr) {
        ulnSetReturnCode(aFnContext, SQL_INVALID_HANDLE);
        return nullptr;
    }
    return ulnInitializeProtocolContext(aFnContext, &sDbc->mPtContext) == 0 ? sDbc : nullptr;
}

int32_t ulnPtContextRepliesOf(const ulnDbc *aDbc, uint8_t aOpID)
{
    if (isIPCDA(aDbc)) {
        return 1;  // the shared block's reply ends every request
    }
    return gUlnCmProtocolTable[aOpID].mCount + (ulnPtContextAcknowledges(aDbc, aOpID) ? 1 : 0);
}

bool ulnPtContextAcknowledges(const ulnDbc *aDbc, uint8_t aOpID)
{
    // The IPC link answers these too, which the other links leave unanswered.
    return aDbc->mConnType == ULN_CONNTYPE_IPC &&
           (aOpID == CMP_OP_DB_ParamDataIn || aOpID == CMP_OP_DB_LobFree || aOpID == CMP_OP_DB_LobFreeAll);
}

int32_t ulnWriteProtocol(ulnFnContext *aFnContext, ulnPtContext *aPtContext, cmiProtocol *aPacket)
{
    ulnDbc *sDbc = findDbc(aFnContext, "ulnWriteProtocol : object type is neither DBC nor STMT.");
    if (sDbc == nullptr) {
        return -1;
    }
    if (sDbc->mIsConnected != 1) {
        aPtContext->mNeedReadProtocol = 0;
        aPtContext->mNeedFlush = 0;
        return serverClosed(aFnContext);
    }
    VQE_ASSERT(aPacket->mOpID < CMP_OP_DB_MAX);
    if (isIPCDA(sDbc)) {
        if (ulnPtContextAwait(aFnContext, aPtContext, aPacket->mOpID,
                              gUlnCmProtocolTable[aPacket->mOpID].mCount > 0) != 0) {
            return -1;
        }
        ulnCountIPCDARequest(aPtContext);
        return 0;
    }
    int32_t sReplies = ulnPtContextRepliesOf(sDbc, aPacket->mOpID);
    if (ulnPtContextAwait(aFnContext, aPtContext, aPacket->mOpID, sReplies > 0) != 0) {
        return -1;
    }
    aPtContext->mNeedFlush = 1;
    aPtContext->mNeedReadProtocol += sReplies;
    return 0;
}

int32_t ulnFlushProtocol(ulnFnContext *aFnContext, ulnPtContext *aPtContext)
{
    ulnDbc *sDbc = findDbc(aFnContext, "ulnFlushProtol : object type is neither DBC nor STMT.");
    if (sDbc == nullptr || ulnPtContextClaim(aFnContext, aPtContext) != 0) {
        return -1;
    }
    if (isIPCDA(sDbc)) {
        // A block nobody took holds no new request: marking it would hand the server
        // the previous message again.
        if (ulnIPCDABlockTaken(aPtContext)) {
            ulnEndIPCDARequest(aPtContext, true);
        }
        ulnPtContextMessageSent(aPtContext);
        aPtContext->mNeedFlush = 0;
        return 0;
    }
    if (waitsForAnsweredMessage(sDbc, aPtContext)) {
        return 0;
    }
    if (cmiSend(&aPtContext->mCmiPtContext, 1, sDbc->mConnectionTimeoutUsec) != 0) {
        // What the server sent before the link failed is read first (cmFailure); then
        // nothing more comes: the message did not leave whole, nor will the replies to
        // those sent before it.
        int32_t sRc = cmFailure(aFnContext, sDbc, aPtContext);
        ulnPtContextReplyFailed(aPtContext);
        return sRc;
    }
    ulnPtContextMessageSent(aPtContext);
    aPtContext->mNeedFlush = 0;
    return 0;
}

static int32_t readReply(ulnFnContext *aFnContext, ulnPtContext *aPtContext, int64_t aTimeout, bool aAsync)
{
    ulnDbc *sDbc = findDbc(aFnContext, "ulnReadProtocol : object type is neither DBC nor STMT.");
    if (sDbc == nullptr) {
        return -1;
    }
    if (sDbc->mIsConnected != 1) {
        return serverClosed(aFnContext);
    }
    if (!aAsync) {
        if (aPtContext->mNeedReadProtocol == 0) {
            return 0;
        }
        if (sDbc->mAsyncPrefetchStmt != nullptr &&
            ulnFetchReceiveFetchResultForSync(aFnContext, sDbc->mAsyncPrefetchStmt) != 0) {
            return -1;
        }
    }
    // A prefetch's reply answers the message it was sent in; a message written since waits.
    ulnPtContextBeginReply(aPtContext, aAsync);
    int sRecvRc = cmiRecv(&aPtContext->mCmiPtContext, aFnContext, aTimeout);
    if (!aAsync) {
        aPtContext->mNeedReadProtocol = 0;
    }
    if (sRecvRc != 0) {
        ulnPtContextReplyFailed(aPtContext);
        return recvFailed(aFnContext, [&] {
            if (vqiGetErrorCode() == CME_ERR_CALLBACK_NOT_EXIST) {
                return unknownReply(aFnContext);
            }
            return cmFailure(aFnContext, sDbc, nullptr);
        });
    }
    if (ulnPtContextEndReply(aFnContext, aPtContext) != 0) {
        return -1;
    }
    return resultOfCall(aFnContext);
}

int32_t ulnReadProtocol(ulnFnContext *aFnContext, ulnPtContext *aPtContext, int64_t aTimeout)
{
    return readReply(aFnContext, aPtContext, aTimeout, false);
}

int32_t ulnReadProtocolAsync(ulnFnContext *aFnContext, ulnPtContext *aPtContext, int64_t aTimeout)
{
    return readReply(aFnContext, aPtContext, aTimeout, true);
}

int32_t ulnReadProtocolIPCDA(ulnFnContext *aFnContext, ulnPtContext *aPtContext, int64_t aTimeout)
{
    ulnDbc *sDbc = findDbc(aFnContext, "ulnReadProtocol : object type is neither DBC nor STMT.");
    if (sDbc == nullptr || ulnPtContextClaim(aFnContext, aPtContext) != 0) {
        return -1;
    }
    if (sDbc->mIsConnected != 1) {
        (void)ulnError(aFnContext, ULN_EI_08S01_LINK, "Server closed the connection.");
        return -1;
    }
    ulnPtContextBeginReply(aPtContext, false);
    int sRc = cmiRecvIPCDA(&aPtContext->mCmiPtContext, aFnContext, sDbc->mIPCDAExpireCount, sDbc->mIPCDASleepTime,
                           aTimeout);
    aPtContext->mNeedReadProtocol = 0;
    if (sRc != 0) {
        ulnPtContextReplyFailed(aPtContext);
        return recvFailed(aFnContext, [&] {
            if (vqiGetErrorCode() == CME_ERR_CALLBACK_NOT_EXIST) {
                return unknownReply(aFnContext);
            }
            (void)ulnErrHandleCmError(aFnContext, nullptr);
            return -1;
        });
    }
    if (ulnPtContextEndReply(aFnContext, aPtContext) != 0) {
        return -1;
    }
    return resultOfCall(aFnContext);
}

int32_t ulnFlushAndReadProtocol(ulnFnContext *aFnContext, ulnPtContext *aPtContext, int64_t aTimeout)
{
    ulnDbc *sDbc = ulnDiagFindDbc(aFnContext->mHandle.mObj);
    if (ulnPtContextClaim(aFnContext, aPtContext) != 0) {
        return -1;
    }
    if (sDbc != nullptr && isIPCDA(sDbc)) {
        if (!ulnIPCDABlockTaken(aPtContext)) {
            if (aPtContext->mNeedReadProtocol == 0) {
                return 0;  // nothing was written, so no reply will come
            }
        } else {
            // The message is the server's from here, as a flush leaves it.
            ulnEndIPCDARequest(aPtContext, false);
            ulnPtContextMessageSent(aPtContext);
        }
        return ulnReadProtocolIPCDA(aFnContext, aPtContext, aTimeout);
    }
    if (ulnFlushProtocol(aFnContext, aPtContext) != 0) {
        return -1;
    }
    if (aFnContext->mHandle.mObj->mType == ULN_OBJ_TYPE_STMT) {
        ulsdStmtCallback(aFnContext->mHandle.mStmt);
    }
    if (aPtContext->mNeedReadProtocol == 0) {
        return 0;
    }
    return ulnReadProtocol(aFnContext, aPtContext, aTimeout);
}

int32_t ulnFinalizeProtocolContext(ulnFnContext *aFnContext, ulnPtContext *aPtContext)
{
    if (aFnContext->mHandle.mObj == nullptr) {
        return -1;
    }
    ulnDbc *sDbc = findDbc(aFnContext, "ulnFinalizeProtocolContext : object type is neither DBC nor STMT.");
    if (sDbc == nullptr) {
        return -1;
    }
    if (isIPCDA(sDbc)) {
        // A call that failed after writing requests into the shared block (a later one
        // was refused) would leave them there for the next call to append to, and that
        // call would be refused in turn: the block goes back unsent, the failed call
        // having no effect on the server, and the rows it carried say they did not run.
        // A call that succeeds or waits for data keeps its requests for the call that
        // sends them.
        if (aFnContext->mSqlReturn == SQL_ERROR && ulnIPCDABlockTaken(aPtContext)) {
            ulnPtContextDropUnsentIPCDA(aPtContext);
            // The parameter descriptions among them (an execution whose row the driver
            // refused) never reached the server: the statement's next execution sends
            // them again.
            if (aFnContext->mHandle.mObj->mType == ULN_OBJ_TYPE_STMT) {
                aFnContext->mHandle.mStmt->mBindInfoChanged = 1;
            }
        }
        return 0;
    }
    if (aPtContext->mNeedFlush == 1 && ulnFlushProtocol(aFnContext, aPtContext) != 0) {
        return -1;
    }
    if (aPtContext->mNeedReadProtocol != 0 && sDbc->mIsConnected == 1) {
        return ulnReadProtocol(aFnContext, aPtContext, sDbc->mConnectionTimeoutUsec);
    }
    return 0;
}
