// The IPC link: packets copied through a channel of the server's System V shared area,
// ordered by the channel's six semaphores.
#include <cerrno>
#include <cstring>
#include <ctime>

#include "cm/cme/cme.h"
#include "cm/cmn/cmn.h"
#include "core/vqe/vqe.h"

namespace {

constexpr char     kHello[]       = "IPC_HELLO";
constexpr char     kReady[]       = "IPC_READY";
constexpr uint32_t kHelloSize     = sizeof(kHello) - 1;
constexpr uint32_t kReplyWords    = 6;
constexpr int32_t  kSemCount      = 6;
constexpr short    kCloseWakeup   = 100;  // added to semaphore 2 at Close, to wake the server

cmnLinkPeerIPC *cmnIPC(cmnLink *aLink) { return static_cast<cmnLinkPeerIPC *>(aLink); }

bool cmnLinkIPCReady(const cmnLinkPeerIPC *aLink)
{
    return aLink->mDesc.mConnected == 1 && aLink->mDesc.mAttached == 1;
}

bool cmnLinkIPCTicketHolds(const cmnLinkPeerIPC *aLink) { return cmnLinkShmTicketHolds(&aLink->mDesc); }

// Applies one of the record's operations; a removed set is a server that has gone.
int cmnLinkIPCSemOp(cmnLinkPeerIPC *aLink, uint32_t aIndex, uint32_t aCount = 1)
{
    int sErrno = cmnLinkShmSemOp(aLink->mDesc.mSemID, &aLink->mSemOp[aIndex], aCount);
    return sErrno == 0 ? 0 : cmnLinkShmRaiseSemOp(sErrno);
}

int cmnLinkPeerInitializeClientIPC(cmnLink *aLink)
{
    cmnLinkPeerIPC *sLink = cmnIPC(aLink);
    cmnLinkShmInitDesc(&sLink->mDesc);
    sLink->mPendingRequest = nullptr;
    return 0;
}

int cmnLinkPeerCloseClientIPC(cmnLink *aLink)
{
    cmnLinkPeerIPC *sLink = cmnIPC(aLink);
    if (cmnLinkIPCReady(sLink) && cmnLinkIPCTicketHolds(sLink)) {
        struct sembuf sOps[3] = {sLink->mSemOp[CMN_SEMOP_REPLYFREE_POST],
                                 {.sem_num = 2, .sem_op = kCloseWakeup, .sem_flg = 0},
                                 sLink->mSemOp[CMN_SEMOP_CLIENT_GIVE]};
        if (cmnLinkShmGiveBack(&sLink->mDesc, sOps, 3) != 0) {
            return -1;
        }
    }
    if (cmnLinkShmCloseSocket(&sLink->mDesc) != 0) {
        return -1;
    }
    sLink->mDesc.mConnected = 0;
    return 0;
}

// The area goes with the link, not with Close: the protocol context still points into it.
int cmnLinkPeerFinalizeIPC(cmnLink *aLink)
{
    if (aLink->mOp->mClose(aLink) != 0) {
        return -1;
    }
    return cmbShmDetach(&cmnIPC(aLink)->mDesc.mArea);
}

int cmnLinkPeerGetSockIPC(cmnLink *, void **) { return 0; }
int cmnLinkPeerDispatchInfoIPC(cmnLink *, void *) { return 0; }
int cmnLinkPeerSetBlockingModeIPC(cmnLinkPeer *, vqp_bool_t) { return 0; }
int cmnLinkPeerSetOptionsIPC(cmnLinkPeer *, int32_t) { return 0; }
int cmnLinkPeerAllocChannelClientIPC(cmnLinkPeer *, int32_t *) { return -1; }
vqp_bool_t cmnLinkPeerHasPendingRequestIPC(cmnLinkPeer *) { return VQP_FALSE; }
int cmnLinkPeerResCompleteIPC(cmnLinkPeer *) { return 0; }

int cmnLinkPeerReqCompleteIPC(cmnLinkPeer *aLink)
{
    cmnIPC(aLink)->mPendingRequest = nullptr;
    return 0;
}

int cmnLinkPeerGetInfoIPC(cmnLinkPeer *, char *aBuffer, uint32_t aBufferSize, int32_t aKey)
{
    return cmnLinkShmGetInfo(aBuffer, aBufferSize, aKey, CMN_LINK_INFO_IPCDA_KEY, "IPC");
}

// The handshake's steps under gIpcMutex.
int cmnLinkIPCHandshakeLocked(cmnLinkPeerIPC *aLink, const int32_t *aReply)
{
    const int32_t sChannelCount = aReply[0];
    const int32_t sSemValue     = aReply[1];
    const int32_t sShmKey       = aReply[2];
    const int32_t sSemKey       = aReply[3];
    cmnLinkDescShm *sDesc       = &aLink->mDesc;

    sDesc->mChannelID = aReply[5];
    cmbShmArea *sArea = nullptr;
    if (cmbShmAttach(sShmKey, &sArea) != 0) {
        VQI_RAISE(CME_ERR_SHM_ATTACH);
    }
    if (cmnLinkShmKeepArea(sDesc, sArea, sChannelCount, sSemValue) != 0) {
        return -1;
    }
    if (cmnLinkShmOpenSemSet(sDesc, sSemKey, kSemCount) != 0) {
        VQI_RAISE(CME_ERR_SEM_OP);
    }
    cmnLinkPeerSetOperation(aLink);
    if (cmnLinkIPCSemOp(aLink, CMN_SEMOP_CLIENT_TAKE) != 0 || cmnLinkIPCSemOp(aLink, CMN_SEMOP_REQUEST_TAKE_N) != 0 ||
        cmnLinkIPCSemOp(aLink, CMN_SEMOP_REPLYFREE_TAKE_N) != 0) {
        return -1;
    }
    if (cmnLinkShmSend(sDesc, kReady, kHelloSize) != 0) {
        return -1;
    }
    sDesc->mTicket = cmnLinkShmReadTicket(sDesc);
    return 0;
}

// Applies aCount of the record's operations from aIndex, which wait for the server, in
// short waits up to aTimeout: 0 once they went through, 1 when the limit passed first;
// -1 with "Connection closed" when the server has gone, or the semaphore's failure.
int cmnLinkIPCTimedSemOp(cmnLinkPeerIPC *aLink, uint32_t aIndex, uint32_t aCount, int64_t aTimeout)
{
    const int64_t sDeadline = cmnLinkShmDeadline(aTimeout);
    for (;;) {
        const int64_t sSlice = cmnLinkShmSlice(sDeadline, CMN_SHM_PRESENCE_EVERY_US);
        if (sSlice == 0) {
            return 1;
        }
        struct timespec sLimit = {.tv_sec = (time_t)(sSlice / 1000000), .tv_nsec = (long)(sSlice % 1000000) * 1000};
        if (semtimedop(aLink->mDesc.mSemID, &aLink->mSemOp[aIndex], aCount, &sLimit) == 0) {
            return 0;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN) {
            return cmnLinkShmRaiseSemOp(errno);
        }
        // A server that was killed or stopped posts nothing: between the short waits the
        // client asks whether it is still there, and the limit ends the rest.
        int sGone = cmnLinkShmServerGone(aLink->mDesc.mSemID, &aLink->mSemOp[CMN_SEMOP_SERVER_TEST]);
        if (sGone > 0) {
            VQI_RAISE(CME_ERR_CONNECTION_CLOSED);
        }
        if (sGone < 0) {
            return -1;
        }
    }
}

} // namespace

int cmnLinkPeerWaitReplyClientIPC(cmnLinkPeerIPC *aLink, int64_t aTimeout)
{
    const int sRc = cmnLinkIPCTimedSemOp(aLink, CMN_SEMOP_REPLY_WAIT, 1, aTimeout);
    if (sRc == 1) {
        VQI_RAISE(CME_ERR_TIMED_OUT);
    }
    return sRc;
}

// Waits once for the server's first post on semaphore 3; a server that never posts is
// waited for no longer than the connect's time limit.
int cmnLinkPeerSyncClientIPC(cmnLinkPeerIPC *aLink) { return cmnLinkPeerWaitReplyClientIPC(aLink, aLink->mDesc.mTimeout); }

namespace {

int cmnLinkPeerHandshakeClientIPC(cmnLinkPeer *aLink)
{
    cmnLinkPeerIPC *sLink = cmnIPC(aLink);
    cmnLinkDescShm *sDesc = &sLink->mDesc;
    int32_t         sReply[kReplyWords];

    if (cmnLinkShmSend(sDesc, kHello, kHelloSize) != 0 || cmnLinkShmRecv(sDesc, sReply, sizeof(sReply)) != 0) {
        return -1;
    }
    if (sReply[5] < 0) {
        VQI_RAISE(CME_ERR_NO_MORE_IPC_CHANNELS);
    }
    if (cmnLinkShmCheckReply(sReply[0], sReply[1], sReply[5]) != 0) {
        return -1;
    }
    if (vqpThrMutexLock(&gIpcMutex) != 0) {
        VQI_RAISE(CME_ERR_MUTEX_LOCK);
    }
    if (cmnLinkIPCHandshakeLocked(sLink, sReply) != 0) {
        VQE_ASSERT(vqpThrMutexUnlock(&gIpcMutex) == VQP_RC_SUCCESS);
        return -1;
    }
    if (vqpThrMutexUnlock(&gIpcMutex) != 0) {
        VQI_RAISE(CME_ERR_MUTEX_UNLOCK);
    }
    if (cmnLinkPeerSyncClientIPC(sLink) != 0) {
        return -1;
    }
    sDesc->mAttached = 1;
    return cmnLinkShmCloseSocket(sDesc);
}

int cmnLinkPeerShutdownClientIPC(cmnLinkPeer *aLink, int32_t, int32_t)
{
    cmnLinkPeerIPC *sLink = cmnIPC(aLink);
    if (sLink->mDesc.mAttached == 1 && cmnLinkIPCTicketHolds(sLink)) {
        struct sembuf sOps[3] = {sLink->mSemOp[CMN_SEMOP_CLIENT_GIVE], sLink->mSemOp[CMN_SEMOP_REPLYFREE_POST],
                                 sLink->mSemOp[CMN_SEMOP_REQUEST_POST]};
        return cmnLinkShmGiveBack(&sLink->mDesc, sOps, 3);
    }
    return 0;
}

int cmnLinkPeerSendClientIPC(cmnLinkPeer *aLink, cmbBlock *aBlock)
{
    cmnLinkPeerIPC *sLink = cmnIPC(aLink);
    if (!cmnLinkIPCReady(sLink)) {
        return -1;
    }
    if (!cmnLinkIPCTicketHolds(sLink)) {
        VQI_RAISE(CME_ERR_CONNECTION_CLOSED);
    }
    if (sLink->mPendingRequest != nullptr) {
        int sErrno = cmnLinkShmSemOp(sLink->mDesc.mSemID, &sLink->mSemOp[CMN_SEMOP_REQFREE_TAKE], 1);
        if (sErrno == EAGAIN) {
            VQI_RAISE(CME_ERR_SOCKET_WOULD_BLOCK);
        }
        if (sErrno != 0) {
            return cmnLinkShmRaiseSemOp(sErrno);
        }
    }
    cmpHeader sHeader;
    if (cmpHeaderRead(aLink, &sHeader, aBlock) != 0) {
        return -1;
    }
    uint8_t *sBuffer = cmnLinkShmBuffer(&sLink->mDesc, CMN_SHM_BUFFER_FIRST);
    VQE_ASSERT(sBuffer != nullptr);  // the ticket held, so the link holds its area
    VQE_ASSERT(aBlock->mDataSize <= CMB_SHM_BUFFER_SIZE);
    memcpy(sBuffer, aBlock->mData, aBlock->mDataSize);
    aBlock->mCursor = aBlock->mDataSize;
    if (cmnLinkIPCSemOp(sLink, CMN_SEMOP_REQUEST_POST) != 0) {
        return -1;
    }
    if (cmpHeaderIsLastBlock(&sHeader) != VQP_TRUE) {
        sLink->mPendingRequest = sBuffer;
    }
    return 0;
}

// The wait for a reply packet is bounded by the caller's time limit, as on the socket
// links: a stopped server, or a reply whose header promised more packets that never
// come, ends with "Timed out".
int cmnLinkPeerRecvClientIPC(cmnLinkPeer *aLink, cmbBlock **aBlock, cmpHeader *aHeader, int64_t aTimeout)
{
    cmnLinkPeerIPC *sLink = cmnIPC(aLink);
    if (!cmnLinkIPCReady(sLink)) {
        return -1;
    }
    if (!cmnLinkIPCTicketHolds(sLink)) {
        VQI_RAISE(CME_ERR_CONNECTION_CLOSED);
    }
    if (cmnLinkPeerWaitReplyClientIPC(sLink, aTimeout) != 0) {
        return -1;
    }
    int sGone = cmnLinkShmServerGone(sLink->mDesc.mSemID, &sLink->mSemOp[CMN_SEMOP_SERVER_TEST]);
    if (sGone != 0) {
        if (sGone > 0) {
            // Pass the sign on, for any other wait on this channel.
            (void)cmnLinkShmSemOp(sLink->mDesc.mSemID, &sLink->mSemOp[CMN_SEMOP_SERVER_GONE_POST], 1);
            VQI_SET_ERROR(CME_ERR_CONNECTION_CLOSED);
        }
        return -1;
    }
    if (*aBlock == nullptr && aLink->mPeerOp->mAllocBlock(aLink, aBlock) != 0) {
        return -1;
    }
    cmbBlock *sBlock  = *aBlock;
    uint8_t  *sBuffer = cmnLinkShmBuffer(&sLink->mDesc, CMN_SHM_BUFFER_SECOND);
    VQE_ASSERT(sBuffer != nullptr);
    memcpy(sBlock->mData, sBuffer, CMP_HEADER_SIZE);
    sBlock->mDataSize = CMP_HEADER_SIZE;
    cmpHeader sHeader;
    // The header reader refuses a payload longer than the block, so the copy below stays
    // inside both the block and the shared buffer (each 32768 bytes).
    if (cmpHeaderRead(aLink, &sHeader, sBlock) != 0) {
        return -1;
    }
    static_assert(CMB_BLOCK_DEFAULT_SIZE <= CMB_SHM_BUFFER_SIZE, "a packet fits a shared buffer");
    memcpy(sBlock->mData + CMP_HEADER_SIZE, sBuffer + CMP_HEADER_SIZE, sHeader.mPayloadLength);
    sBlock->mDataSize = (uint16_t)(CMP_HEADER_SIZE + sHeader.mPayloadLength);
    if (cmpHeaderIsLastBlock(&sHeader) != VQP_TRUE && cmnLinkIPCSemOp(sLink, CMN_SEMOP_REPLYFREE_POST) != 0) {
        return -1;
    }
    *aHeader = sHeader;
    return 0;
}

int cmnLinkPeerCheckClientIPC(cmnLinkPeer *aLink, vqp_bool_t *aIsClosed)
{
    cmnLinkPeerIPC *sLink = cmnIPC(aLink);
    return cmnLinkShmCheck(&sLink->mDesc, &sLink->mSemOp[CMN_SEMOP_SERVER_TEST], aIsClosed);
}

int cmnLinkPeerAllocBlockClientIPC(cmnLinkPeer *aLink, cmbBlock **aBlock)
{
    if (aLink->mPool->mOp->mAllocBlock(aLink->mPool, aBlock) != 0) {
        return -1;
    }
    (*aBlock)->mDataSize = CMP_HEADER_SIZE;
    (*aBlock)->mCursor   = CMP_HEADER_SIZE;
    return 0;
}

int cmnLinkPeerFreeBlockClientIPC(cmnLinkPeer *aLink, cmbBlock *aBlock)
{
    return aLink->mPool->mOp->mFreeBlock(aLink->mPool, aBlock) == 0 ? 0 : -1;
}

} // namespace

// A server that stops taking packets (stopped, or busy) holds a long request: the wait
// for the request buffer is bounded as the reply's is.
int cmnLinkPeerWaitSendClientIPC(cmnLink *aLink, int64_t aTimeout)
{
    cmnLinkPeerIPC *sLink = cmnIPC(aLink);
    if (!cmnLinkIPCReady(sLink)) {
        return -1;
    }
    const int sRc = cmnLinkIPCTimedSemOp(sLink, CMN_SEMOP_REQFREE_WAIT, 2, aTimeout);
    if (sRc != 0) {
        return sRc < 0 ? -1 : 0;
    }
    int sGone = cmnLinkShmServerGone(sLink->mDesc.mSemID, &sLink->mSemOp[CMN_SEMOP_SERVER_TEST]);
    if (sGone > 0) {
        VQI_RAISE(CME_ERR_CONNECTION_CLOSED);
    }
    return sGone;
}

// The operations the table names after the link, where a shared step serves them.
namespace {

constexpr auto cmnLinkPeerGetDispatchInfoIPC = cmnLinkPeerDispatchInfoIPC;
constexpr auto cmnLinkPeerSetDispatchInfoIPC = cmnLinkPeerDispatchInfoIPC;
constexpr auto cmnLinkPeerGetDescIPC         = cmnLinkPeerGetDescOf<cmnLinkPeerIPC>;
constexpr auto cmnLinkPeerConnectIPC         = cmnLinkShmConnectOf<cmnLinkPeerIPC>;

} // namespace

constinit const cmnLinkOp gCmnLinkPeerClientOpIPC = {
    .mName            = "IPC-PEER-CLIENT",
    .mInitialize      = cmnLinkPeerInitializeClientIPC,
    .mFinalize        = cmnLinkPeerFinalizeIPC,
    .mClose           = cmnLinkPeerCloseClientIPC,
    .mGetSocket       = cmnLinkPeerGetSockIPC,
    .mGetDispatchInfo = cmnLinkPeerGetDispatchInfoIPC,
    .mSetDispatchInfo = cmnLinkPeerSetDispatchInfoIPC,
};

constinit const cmnLinkPeerOp gCmnLinkPeerPeerClientOpIPC = {
    .mSetBlockingMode   = cmnLinkPeerSetBlockingModeIPC,
    .mGetInfo           = cmnLinkPeerGetInfoIPC,
    .mGetDesc           = cmnLinkPeerGetDescIPC,
    .mConnect           = cmnLinkPeerConnectIPC,
    .mSetOptions        = cmnLinkPeerSetOptionsIPC,
    .mAllocChannel      = cmnLinkPeerAllocChannelClientIPC,
    .mHandshake         = cmnLinkPeerHandshakeClientIPC,
    .mShutdown          = cmnLinkPeerShutdownClientIPC,
    .mRecv              = cmnLinkPeerRecvClientIPC,
    .mSend              = cmnLinkPeerSendClientIPC,
    .mReqComplete       = cmnLinkPeerReqCompleteIPC,
    .mResComplete       = cmnLinkPeerResCompleteIPC,
    .mCheck             = cmnLinkPeerCheckClientIPC,
    .mHasPendingRequest = cmnLinkPeerHasPendingRequestIPC,
    .mAllocBlock        = cmnLinkPeerAllocBlockClientIPC,
    .mFreeBlock         = cmnLinkPeerFreeBlockClientIPC,
};

int cmnLinkPeerClientMapIPC(cmnLink *aLink)
{
    VQE_ASSERT(aLink->mType == CMN_LINK_TYPE_PEER_CLIENT);
    VQE_ASSERT(aLink->mImpl == CMN_LINK_IMPL_IPC);
    cmnLinkPeer *sLink = static_cast<cmnLinkPeer *>(aLink);
    if (cmbPoolGetSharedPool(&sLink->mPool, CMB_POOL_IMPL_IPC) != 0) {
        return -1;
    }
    sLink->mOp          = &gCmnLinkPeerClientOpIPC;
    sLink->mPeerOp      = &gCmnLinkPeerPeerClientOpIPC;
    sLink->mUserPointer = nullptr;
    return 0;
}

uint32_t cmnLinkPeerClientSizeIPC() { return (uint32_t)sizeof(cmnLinkPeerIPC); }
