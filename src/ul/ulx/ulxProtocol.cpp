// The XA exchanges on an XA connection's protocol context and the two reply callbacks.
//
// One exchange writes one request (XaOperation or XaTransaction), sends it and reads the
// reply message: an XaResult and, for a recover, the XaXid replies it announced. The
// callbacks deliver into the ulxXaReply the exchange hands them as the call's argument;
// a reply that no XA exchange is waiting for, that answers another operation or that
// answers again, is a protocol error, and so is a recover whose message ends before every
// XID it announced.
#include "ul/ulx/ulx.h"

#include <cstring>
#include <new>

#include "ul/uln/ulnCallback.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnObject.h"
#include "ul/uln/ulnPtContext.h"
#include "ul/uln/ulnRequestWriters.h"

namespace {

// An XaXid reply: its operation code and the XID's three lengths and data.
constexpr uint64_t kXaXidReplySize = 1 + ULN_REQ_XID_SIZE;

typedef int32_t (*ulxWriteRequest)(ulnFnContext *aFnContext, ulnPtContext *aPtContext, const void *aRequest);

struct XaOperationRequest {
    uint8_t mOp;
    int32_t mRmid;
    int64_t mFlags;
    int64_t mCount;
};

struct XaTransactionRequest {
    uint8_t    mOp;
    int32_t    mRmid;
    int64_t    mFlags;
    const XID *mXid;
};

int32_t writeOperation(ulnFnContext *aFnContext, ulnPtContext *aPtContext, const void *aRequest)
{
    const XaOperationRequest *sRequest = static_cast<const XaOperationRequest *>(aRequest);
    return ulnWriteXaOperationREQ(aFnContext, aPtContext, sRequest->mOp, sRequest->mRmid, sRequest->mFlags,
                                  sRequest->mCount);
}

int32_t writeTransaction(ulnFnContext *aFnContext, ulnPtContext *aPtContext, const void *aRequest)
{
    const XaTransactionRequest *sRequest = static_cast<const XaTransactionRequest *>(aRequest);
    const int64_t sLengths[3] = {sRequest->mXid->formatID, sRequest->mXid->gtrid_length,
                                 sRequest->mXid->bqual_length};
    return ulnWriteXaTransactionREQ(aFnContext, aPtContext, sRequest->mOp, sRequest->mRmid, sRequest->mFlags, sLengths,
                                    reinterpret_cast<const uint8_t *>(sRequest->mXid->data));
}

// Holds the connection's lock for the exchange unless the caller already does (the
// failover re-open runs inside a call that holds it).
class DbcLock {
public:
    DbcLock(ulnFnContext *aFnContext, ulnDbc *aDbc, bool aTake) : mFnContext(aFnContext)
    {
        if (aTake && aDbc->mObj.mLock != nullptr) {
            vqpThrMutexLock(aDbc->mObj.mLock);
            mLock = aDbc->mObj.mLock;
            aFnContext->mIsLocked = 1;
        }
    }
    ~DbcLock()
    {
        if (mLock != nullptr) {
            mFnContext->mIsLocked = 0;
            vqpThrMutexUnlock(mLock);
        }
    }
    DbcLock(const DbcLock &) = delete;
    DbcLock &operator=(const DbcLock &) = delete;

private:
    ulnFnContext *mFnContext;
    vqpThrMutex  *mLock = nullptr;
};

int refuse(void *aUserContext, const char *aWhy)
{
    (void)ulnError(static_cast<ulnFnContext *>(aUserContext), ULN_EI_08S01_LINK, aWhy);
    return -1;
}

// A recover that delivered fewer XIDs than it announced has lost some in-doubt branches
// on the way: the manager must not take the rest for the whole list.
bool allArrived(ulnFnContext *aFnContext, const ulxXaReply *aReply)
{
    return aReply->mSlot >= aReply->mAnnounced ||
           refuse(aFnContext, "The server sent fewer XIDs than its recover announced.") == 0;
}

// Writes, sends and reads one request. On failure the result is the XaResult's code when
// one arrived, else XAER_RMERR, and the write block loses what this request put in it as
// long as the block was not sent.
int32_t exchange(ulxXaConnection *aXaConnection, ulxWriteRequest aWrite, const void *aRequest, ulxXaReply *aReply,
                 bool aTakeLock)
{
    ulnDbc *sDbc = aXaConnection != nullptr ? aXaConnection->mDbc : nullptr;
    if (sDbc == nullptr) {
        return -1;
    }
    ulnFnContext sFnContext;
    ulnInitFnContext(&sFnContext, ULN_FID_XA, sDbc, ULN_OBJ_TYPE_DBC);
    sFnContext.mArgs = aReply;
    DbcLock sLock(&sFnContext, sDbc, aTakeLock);
    (void)ulnClearDiagnosticInfoFromObject(&sDbc->mObj);

    ulnPtContext       *sPt = &sDbc->mPtContext;
    cmiProtocolContext *sCm = &sPt->mCmiPtContext;
    (void)ulnInitializeProtocolContext(&sFnContext, sPt);
    const uint32_t sSerial = sCm->mWriteHeader.mSerialNo;
    const uint16_t sCursor = sCm->mWriteBlock != nullptr ? sCm->mWriteBlock->mCursor : 0;

    if (aWrite(&sFnContext, sPt, aRequest) == 0 &&
        ulnFlushAndReadProtocol(&sFnContext, sPt, sDbc->mConnectionTimeoutUsec) == 0 &&
        ulnSucceeded(sFnContext.mSqlReturn) && allArrived(&sFnContext, aReply)) {
        return 0;
    }
    if (sCm->mWriteBlock != nullptr && sCm->mWriteHeader.mSerialNo == sSerial && sCm->mWriteBlock->mCursor > sCursor &&
        sFnContext.mIsFailoverSuccess == 0) {
        sCm->mWriteBlock->mCursor = sCursor;
    }
    sPt->mNeedFlush = 0;
    if (!aReply->mGotResult) {
        aReply->mResult = XAER_RMERR;
    }
    return -1;
}

void initReply(ulxXaReply *aReply, uint8_t aOp)
{
    aReply->mOp = aOp;
    aReply->mResult = 0;
    aReply->mGotResult = false;
    aReply->mAnnounced = 0;
    aReply->mSlot = 0;
    aReply->mXidBuffer = nullptr;
}

// The reply record of the XA exchange reading this reply, or null (with the protocol
// error recorded) when the call is no XA exchange.
ulxXaReply *replyOf(void *aUserContext)
{
    ulnFnContext *sFnContext = static_cast<ulnFnContext *>(aUserContext);
    if (sFnContext == nullptr) {
        return nullptr;
    }
    if (sFnContext->mFuncID != ULN_FID_XA || sFnContext->mArgs == nullptr) {
        (void)ulnError(sFnContext, ULN_EI_08S01_LINK, "The server sent an XA reply no request asked for.");
        return nullptr;
    }
    return static_cast<ulxXaReply *>(sFnContext->mArgs);
}

}  // namespace

int32_t ulxConnectionProtocol(ulxXaConnection *aXaConnection, uint8_t aOp, int32_t aRmid, int64_t aFlags,
                              int32_t *aResult)
{
    ulxXaReply         sReply;
    initReply(&sReply, aOp);
    XaOperationRequest sRequest = {.mOp = aOp, .mRmid = aRmid, .mFlags = aFlags, .mCount = 0};
    int32_t sRc = exchange(aXaConnection, writeOperation, &sRequest, &sReply, true);
    delete[] sReply.mXidBuffer;
    *aResult = sReply.mResult;
    return sRc;
}

int32_t ulxReOpenProtocol(ulxXaConnection *aXaConnection, int32_t *aResult)
{
    ulxXaReply         sReply;
    initReply(&sReply, ULX_XA_OPEN);
    XaOperationRequest sRequest = {
        .mOp = ULX_XA_OPEN, .mRmid = aXaConnection->mRMID, .mFlags = aXaConnection->mOpenFlags, .mCount = 0};
    int32_t sRc = exchange(aXaConnection, writeOperation, &sRequest, &sReply, false);
    delete[] sReply.mXidBuffer;
    *aResult = sReply.mResult;
    return sRc;
}

int32_t ulxTransactionProtocol(ulxXaConnection *aXaConnection, uint8_t aOp, int32_t aRmid, int64_t aFlags,
                               const XID *aXid, int32_t *aResult)
{
    ulxXaReply           sReply;
    initReply(&sReply, aOp);
    XaTransactionRequest sRequest = {.mOp = aOp, .mRmid = aRmid, .mFlags = aFlags, .mXid = aXid};
    int32_t sRc = exchange(aXaConnection, writeTransaction, &sRequest, &sReply, true);
    delete[] sReply.mXidBuffer;
    *aResult = sReply.mResult;
    return sRc;
}

int32_t ulxRecoverProtocol(ulxXaConnection *aXaConnection, uint8_t aOp, int32_t aRmid, int64_t aFlags,
                           XID **aXidBuffer, int64_t aCount, int32_t *aXidCount)
{
    ulxXaReply         sReply;
    initReply(&sReply, aOp);
    XaOperationRequest sRequest = {.mOp = aOp, .mRmid = aRmid, .mFlags = aFlags, .mCount = aCount};
    int32_t sRc = exchange(aXaConnection, writeOperation, &sRequest, &sReply, true);
    if (sRc != 0) {
        delete[] sReply.mXidBuffer;
        return -1;
    }
    // Every XID announced arrived (the exchange saw to it); a negative answer is the
    // server's refusal, for the caller to judge.
    *aXidBuffer = sReply.mXidBuffer;
    *aXidCount = sReply.mResult < 0 ? sReply.mResult : sReply.mSlot;
    return 0;
}

int ulxCallbackXaGetResult(cmiProtocolContext *aContext, cmiProtocol *aProtocol, void *aOwner, void *aUserContext)
{
    (void)aProtocol;
    (void)aOwner;
    uint8_t  sOp = 0;
    uint32_t sCode = 0;
    if (cmiReadUChar(aContext, &sOp) != 0 || cmiReadUInt(aContext, &sCode) != 0) {
        return -1;
    }
    ulxXaReply *sReply = replyOf(aUserContext);
    if (sReply == nullptr) {
        return -1;
    }
    // A second result, repeated or not, leaves the manager no answer it can trust: the
    // exchange fails with XAER_RMERR rather than with the first.
    if (sReply->mGotResult) {
        sReply->mResult = XAER_RMERR;
        return refuse(aUserContext, "The server answered one XA request twice.");
    }
    if (sOp != sReply->mOp) {
        return refuse(aUserContext, "The server's XA result answers another request.");
    }
    const int32_t sResult = (int32_t)sCode;
    if (sOp == ULX_XA_RECOVER && sResult > 0) {
        // The buffer is sized by a count the server chose: no more XIDs are believed than
        // the rest of the message can still hold.
        if ((uint64_t)sResult * kXaXidReplySize > cmiReadLeftInMessage(aContext)) {
            return refuse(aUserContext, "The server announced more XIDs than its reply can carry.");
        }
        sReply->mXidBuffer = new (std::nothrow) XID[(size_t)sResult];
        if (sReply->mXidBuffer == nullptr) {
            (void)ulnError(static_cast<ulnFnContext *>(aUserContext), ULN_EI_HY001_MEMORY, "ulxCallbackXaGetResult");
            return -1;
        }
        sReply->mAnnounced = sResult;
    }
    sReply->mResult = sResult;
    sReply->mGotResult = true;
    return 0;
}

int ulxCallbackXaXid(cmiProtocolContext *aContext, cmiProtocol *aProtocol, void *aOwner, void *aUserContext)
{
    (void)aProtocol;
    (void)aOwner;
    ulxXaReply *sReply = replyOf(aUserContext);
    if (sReply == nullptr) {
        return -1;
    }
    if (sReply->mXidBuffer == nullptr || sReply->mSlot >= sReply->mAnnounced) {
        return refuse(aUserContext, "The server sent an XID no recover announced.");
    }
    uint64_t sFields[3] = {};
    for (uint64_t &sField : sFields) {
        if (cmiReadULong(aContext, &sField) != 0) {
            return -1;
        }
    }
    XID    *sXid = &sReply->mXidBuffer[sReply->mSlot];
    int64_t sGtrid = (int64_t)sFields[1];
    int64_t sBqual = (int64_t)sFields[2];
    if (!ulxXidLengthsFit(sGtrid, sBqual)) {
        return refuse(aUserContext, "The server sent an XID with impossible lengths.");
    }
    sXid->formatID = (long)(int64_t)sFields[0];
    sXid->gtrid_length = (long)sGtrid;
    sXid->bqual_length = (long)sBqual;
    if (cmiReadBytes(aContext, sXid->data, XIDDATASIZE) != 0) {
        return -1;
    }
    sReply->mSlot++;
    return 0;
}
