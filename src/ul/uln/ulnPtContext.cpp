// The protocol context: counting requests, sending them as one message, reading the
// reply message, and what happens when the link is lost on the way.
//
// Shared-memory (IPCDA) links exchange requests through a block the server reads in
// place: nothing is sent, the block is marked complete and the reply is waited for in
// the channel's reply buffer, by the client properties' expire count and sleep time. No
// session failover is tried on those links.
#include "ul/uln/ulnPtContext.h"

#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnNeighbours.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnObject.h"
#include "ul/uln/ulnStmt.h"

#include "cm/cme/cme.h"
#include "cm/cmt/cmt.h"
#include "core/vqe/vqe.h"
#include "ul/uln/ulnCallback.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <type_traits>

namespace {

bool isIPCDA(const ulnDbc *aDbc)
{
    return aDbc->mCmiLinkImpl == CMN_LINK_IMPL_IPCDA;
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

// A reply whose first field is a statement id answers the calling statement: a call on
// a statement the server has named takes replies about that statement only.
bool namesCallingStatement(const cmiProtocolContext *aContext, ulnFnContext *aFnContext)
{
    const cmbBlock *sBlock = aContext->mReadBlock;
    if (cmiReadLeft(aContext) < 4) {
        return true;  // the callback's own read refuses the short field
    }
    uint32_t sNamed = cmtGetBE32(sBlock->mData + sBlock->mCursor);
    if (aFnContext->mHandle.mObj == nullptr || aFnContext->mHandle.mObj->mType != ULN_OBJ_TYPE_STMT) {
        return false;
    }
    uint32_t sOwn = ulnStmtLoadId(&aFnContext->mHandle.mStmt->mStatementID);
    return sOwn == 0 || sOwn == sNamed;
}

// The first request still waiting that a reply of aRow can answer; 0 when none waits.
uint8_t awaitedRequest(const ulnPtContext *aPt, const ulnCallbackRow *aRow)
{
    for (uint8_t sRequest : aRow->mAnswers) {
        if (sRequest != 0 && aPt->mAwaited[sRequest] > 0) {
            return sRequest;
        }
    }
    return 0;
}

// A 32-bit field aOffset bytes past the read cursor, without moving it; false when the
// block does not hold it (the callback's own read then refuses the short reply).
bool peekBE32(const cmiProtocolContext *aContext, uint32_t aOffset, uint32_t *aValue)
{
    if (cmiReadLeft(aContext) < (uint64_t)aOffset + 4) {
        return false;
    }
    const cmbBlock *sBlock = aContext->mReadBlock;
    *aValue = cmtGetBE32(sBlock->mData + sBlock->mCursor + aOffset);
    return true;
}

void endRequest(ulnPtContext *aPt, uint8_t aRequest)
{
    aPt->mAwaited[aRequest]--;
    if (aPt->mOwed[aRequest] > 0) {
        aPt->mOwed[aRequest]--;
    }
}

// Counts a reply of aRow against aRequest, the request it answers, as often as its kind
// allows; the refusal's text when the request cannot take one more.
const char *takeReply(ulnPtContext *aPt, const cmiProtocolContext *aContext, const ulnCallbackRow *aRow,
                      uint8_t aRequest)
{
    switch (aRow->mKind) {
    case ULN_REPLY_MANY:
        return nullptr;
    case ULN_REPLY_ENDS:
    case ULN_REPLY_LAST:
        endRequest(aPt, aRequest);
        return nullptr;
    case ULN_REPLY_ONCE: {
        uint32_t sRequests = 0;
        for (uint8_t sRequest : aRow->mAnswers) {
            sRequests += sRequest != 0 ? aPt->mSent[sRequest] : 0;
        }
        if (aPt->mTaken[aRow->mOpID] >= sRequests) {
            return "The server repeated a reply its request gets once.";
        }
        aPt->mTaken[aRow->mOpID]++;
        return nullptr;
    }
    case ULN_REPLY_ROW:
        if (aPt->mUnboundedFetches == 0) {
            if (aPt->mFetchRowsLeft == 0) {
                return "The server sent more rows than the fetch asked for.";
            }
            aPt->mFetchRowsLeft--;
        }
        return nullptr;
    case ULN_REPLY_PARAM_ROWS: {
        // Statement id, then the first and last row the reply answers.
        uint32_t sFirst = 0;
        uint32_t sLast = 0;
        if (!peekBE32(aContext, 4, &sFirst) || !peekBE32(aContext, 8, &sLast)) {
            return nullptr;
        }
        if (sFirst <= aPt->mListRowsAnswered || sFirst > sLast || sLast > aPt->mListRowsAsked) {
            return "The server answered parameter rows twice or rows it was not sent.";
        }
        aPt->mListRowsAnswered = sLast;
        if (sLast == aPt->mListRowsAsked) {
            aPt->mAwaited[aRequest] = 0;
            aPt->mOwed[aRequest] = 0;
        }
        return nullptr;
    }
    }
    return nullptr;
}

// Counts a request written: it waits for its replies, and when the server answers it at
// all (aAnswered) and a reply must end it, that reply is owed.
void countRequest(ulnPtContext *aPt, uint8_t aOpID, bool aAnswered)
{
    aPt->mAwaited[aOpID]++;
    aPt->mSent[aOpID]++;
    if (aAnswered && ulnRequestAwaitsEnd(aOpID)) {
        aPt->mOwed[aOpID]++;
    }
}

// A reply message was read whole: every request it answers must have had the reply that
// ends it. Refuses the reply naming the first one left without, unless the server
// reported an error in the message.
int32_t checkAllAnswered(ulnFnContext *aFnContext, const ulnPtContext *aPt)
{
    if (aPt->mErrorInReply || aPt->mRepliesRead == 0) {
        return 0;
    }
    for (size_t sOp = 0; sOp < ULN_CM_PROTOCOL_TABLE_SIZE; sOp++) {
        if (aPt->mOwed[sOp] > 0) {
            char sText[128];
            (void)snprintf(sText, sizeof(sText), "The server's reply lacks the answer to %s.",
                           gUlnCmProtocolTable[sOp].mName);
            return ulnReplyRefuse(aFnContext, sText);
        }
    }
    return 0;
}

// A reply operation nobody registered a callback for cannot be read past: the stream is
// no longer in step with the requests.
int32_t unknownReply(ulnFnContext *aFnContext)
{
    return ulnReplyRefuse(aFnContext, "The server sent a reply the driver does not know.");
}

}  // namespace

ulnPtContext *ulnPtContextOf(cmiProtocolContext *aContext)
{
    static_assert(std::is_standard_layout_v<ulnPtContext>, "the context is found from its member");
    return reinterpret_cast<ulnPtContext *>(reinterpret_cast<uint8_t *>(aContext) -
                                            offsetof(ulnPtContext, mCmiPtContext));
}

void ulnPtContextAwaitNothing(ulnPtContext *aPtContext)
{
    for (uint16_t *sCounts : {aPtContext->mAwaited, aPtContext->mOwed, aPtContext->mSent, aPtContext->mTaken}) {
        std::fill(sCounts, sCounts + ULN_CM_PROTOCOL_TABLE_SIZE, 0);
    }
    aPtContext->mFetchRowsLeft = 0;
    aPtContext->mUnboundedFetches = 0;
    aPtContext->mListRowsAsked = 0;
    aPtContext->mListRowsAnswered = 0;
    aPtContext->mErrorInReply = false;
    aPtContext->mRepliesRead = 0;
}

void ulnPtContextNoReplyOwed(ulnPtContext *aPtContext, uint8_t aOpID)
{
    if (aPtContext->mOwed[aOpID] > 0) {
        aPtContext->mOwed[aOpID]--;
    }
}

void ulnPtContextAwaitRows(ulnPtContext *aPtContext, uint32_t aRows)
{
    if (aRows == 0) {
        aPtContext->mUnboundedFetches++;
    } else {
        aPtContext->mFetchRowsLeft += aRows;
    }
}

void ulnPtContextAwaitParamRows(ulnPtContext *aPtContext, uint32_t aFirst, uint32_t aLast)
{
    if (aPtContext->mListRowsAsked == 0 && aFirst > 0) {
        aPtContext->mListRowsAnswered = aFirst - 1;
    }
    if (aLast > aPtContext->mListRowsAsked) {
        aPtContext->mListRowsAsked = aLast;
    }
}

int ulnReplyRefuse(ulnFnContext *aFnContext, const char *aWhat)
{
    (void)ulnError(aFnContext, ULN_EI_08S01_LINK, aWhat);
    ulnDbc *sDbc = ulnDiagFindDbc(aFnContext->mHandle.mObj);
    if (sDbc != nullptr) {
        // The rest of the stream can no longer be matched to requests: nothing more is
        // read from this link.
        sDbc->mIsConnected = 0;
    }
    return -1;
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

int ulnCallbackAwaited(cmiProtocolContext *aContext, cmiProtocol *aProtocol, void *aOwner, void *aUserContext)
{
    ulnFnContext         *sFnContext = static_cast<ulnFnContext *>(aUserContext);
    const ulnCallbackRow *sRow = ulnCallbackRowOf(aProtocol->mOpID);
    if (sRow == nullptr) {
        return ulnReplyRefuse(sFnContext, "The server sent a reply the driver does not know.");
    }
    ulnPtContext *sPt = ulnPtContextOf(aContext);
    sPt->mRepliesRead++;
    if (sRow->mOpID == CMP_OP_DB_ErrorResult) {
        sPt->mErrorInReply = true;
    }
    if (!sRow->mAnyTime) {
        uint8_t sRequest = awaitedRequest(sPt, sRow);
        if (sRequest == 0) {
            return ulnReplyRefuse(sFnContext, "The server sent a reply to no request pending.");
        }
        if (sRow->mNamesStatement && !namesCallingStatement(aContext, sFnContext)) {
            return ulnReplyRefuse(sFnContext, "The server's reply names another statement.");
        }
        if (const char *sRefusal = takeReply(sPt, aContext, sRow, sRequest); sRefusal != nullptr) {
            return ulnReplyRefuse(sFnContext, sRefusal);
        }
    }
    return sRow->mCallback(aContext, aProtocol, aOwner, aUserContext);
}

int32_t ulnInitializeProtocolContext(ulnFnContext *aFnContext, ulnPtContext *aPtContext)
{
    (void)aFnContext;
    aPtContext->mNeedReadProtocol = 0;
    aPtContext->mNeedFlush = 0;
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
    int32_t sReplies = gUlnCmProtocolTable[aPacket->mOpID].mCount;
    if (isIPCDA(sDbc)) {
        countRequest(aPtContext, aPacket->mOpID, sReplies > 0);
        ulnCountIPCDARequest(aPtContext);
        return 0;
    }
    if (sDbc->mConnType == ULN_CONNTYPE_IPC &&
        (aPacket->mOpID == CMP_OP_DB_ParamDataIn || aPacket->mOpID == CMP_OP_DB_LobFree ||
         aPacket->mOpID == CMP_OP_DB_LobFreeAll)) {
        // The IPC link answers these too.
        sReplies += 1;
    }
    countRequest(aPtContext, aPacket->mOpID, sReplies > 0);
    aPtContext->mNeedFlush = 1;
    aPtContext->mNeedReadProtocol += sReplies;
    return 0;
}

int32_t ulnFlushProtocol(ulnFnContext *aFnContext, ulnPtContext *aPtContext)
{
    ulnDbc *sDbc = findDbc(aFnContext, "ulnFlushProtol : object type is neither DBC nor STMT.");
    if (sDbc == nullptr) {
        return -1;
    }
    if (isIPCDA(sDbc)) {
        // A block nobody took holds no new request: marking it would hand the server
        // the previous message again.
        if (ulnIPCDABlockTaken(aPtContext)) {
            ulnEndIPCDARequest(aPtContext, true);
        }
        aPtContext->mNeedFlush = 0;
        return 0;
    }
    if (cmiSend(&aPtContext->mCmiPtContext, 1) != 0) {
        return cmFailure(aFnContext, sDbc, aPtContext);
    }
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
    int  sRecvRc = cmiRecv(&aPtContext->mCmiPtContext, aFnContext, aTimeout);
    bool sAnswered = true;
    if (aAsync) {
        // A prefetch's reply answers its one fetch; a request written since still waits.
        for (uint8_t sFetch : {CMP_OP_DB_FetchV2, CMP_OP_DB_Fetch}) {
            if (aPtContext->mAwaited[sFetch] > 0) {
                aPtContext->mAwaited[sFetch]--;
                aPtContext->mSent[sFetch]--;
                break;
            }
        }
        std::fill(std::begin(aPtContext->mTaken), std::end(aPtContext->mTaken), 0);
        aPtContext->mErrorInReply = false;
        aPtContext->mRepliesRead = 0;
        if (aPtContext->mAwaited[CMP_OP_DB_FetchV2] == 0 && aPtContext->mAwaited[CMP_OP_DB_Fetch] == 0) {
            aPtContext->mFetchRowsLeft = 0;
            aPtContext->mUnboundedFetches = 0;
        }
    } else {
        sAnswered = sRecvRc != 0 || checkAllAnswered(aFnContext, aPtContext) == 0;
        ulnPtContextAwaitNothing(aPtContext);
    }
    if (sRecvRc != 0) {
        if (!aAsync) {
            aPtContext->mNeedReadProtocol = 0;
        }
        return recvFailed(aFnContext, [&] {
            if (vqiGetErrorCode() == CME_ERR_CALLBACK_NOT_EXIST) {
                return unknownReply(aFnContext);
            }
            return cmFailure(aFnContext, sDbc, nullptr);
        });
    }
    if (!aAsync) {
        aPtContext->mNeedReadProtocol = 0;
    }
    return sAnswered ? resultOfCall(aFnContext) : -1;
}

int32_t ulnReadProtocol(ulnFnContext *aFnContext, ulnPtContext *aPtContext, int64_t aTimeout)
{
    return readReply(aFnContext, aPtContext, aTimeout, false);
}

int32_t ulnReadProtocolAsync(ulnFnContext *aFnContext, ulnPtContext *aPtContext, int64_t aTimeout)
{
    return readReply(aFnContext, aPtContext, aTimeout, true);
}

int32_t ulnReadProtocolIPCDA(ulnFnContext *aFnContext, ulnPtContext *aPtContext)
{
    ulnDbc *sDbc = findDbc(aFnContext, "ulnReadProtocol : object type is neither DBC nor STMT.");
    if (sDbc == nullptr) {
        return -1;
    }
    if (sDbc->mIsConnected != 1) {
        (void)ulnError(aFnContext, ULN_EI_08S01_LINK, "Server closed the connection.");
        return -1;
    }
    int sRc = cmiRecvIPCDA(&aPtContext->mCmiPtContext, aFnContext, sDbc->mIPCDAExpireCount, sDbc->mIPCDASleepTime);
    bool sAnswered = sRc != 0 || checkAllAnswered(aFnContext, aPtContext) == 0;
    aPtContext->mNeedReadProtocol = 0;
    ulnPtContextAwaitNothing(aPtContext);
    if (sRc != 0) {
        return recvFailed(aFnContext, [&] {
            if (vqiGetErrorCode() == CME_ERR_CALLBACK_NOT_EXIST) {
                return unknownReply(aFnContext);
            }
            (void)ulnErrHandleCmError(aFnContext, nullptr);
            return -1;
        });
    }
    return sAnswered ? resultOfCall(aFnContext) : -1;
}

int32_t ulnFlushAndReadProtocol(ulnFnContext *aFnContext, ulnPtContext *aPtContext, int64_t aTimeout)
{
    ulnDbc *sDbc = ulnDiagFindDbc(aFnContext->mHandle.mObj);
    if (sDbc != nullptr && isIPCDA(sDbc)) {
        if (!ulnIPCDABlockTaken(aPtContext)) {
            if (aPtContext->mNeedReadProtocol == 0) {
                return 0;  // nothing was written, so no reply will come
            }
        } else {
            ulnEndIPCDARequest(aPtContext, false);
        }
        return ulnReadProtocolIPCDA(aFnContext, aPtContext);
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
