// The IPCDA link: the channel handshake, the channel's two presence semaphores and the
// optional message queue. Requests and replies are written in place in the channel's
// buffers by the protocol context, not by the link: Send, Recv and the block operations
// do nothing here.
#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cm/cme/cme.h"
#include "cm/cmn/cmn.h"
#include "core/vqe/vqe.h"

namespace {

// Sets up and tears down the client end of a shared memory channel. Connect opens a socket, the
// handshake sends a hello over it, reads nine words naming the areas, semaphores and channel,
// attaches them, takes the client's presence semaphore, answers ready and drops the socket. The
// channel state sits in mDesc, which the handshake fills and which Check, Shutdown, Close and the
// block getters then use. Close gives the semaphore back and closes the queue, and Finalize
// detaches the areas afterwards. Two constant tables, installed by the map function, lead callers
// to these steps.
constexpr char     kReady[]      = "IPCDA_READY";
// Leaves out the terminating NUL, so 11 bytes are sent.
constexpr uint32_t kReadySize    = sizeof(kReady) - 1;
// Words used below: 0 channel count, 1 a semaphore value, 2 and 3 the keys of the two areas, 4 the
// semaphore key, 6 the channel, 7 the data part in KB, 8 the queue flag. The receive expects 9 * 4
// = 36 bytes.
constexpr uint32_t kReplyWords   = 9;
constexpr int32_t  kSemCount     = 2;
constexpr long     kQueueLength  = 10;
// An exact fit for the longest hello: 20 characters up to "PID=", 10 digits for 2147483647, the
// closing semicolon and the NUL make 32. A longer text needs more room here.
constexpr uint32_t kHelloRoom    = 32;

cmnLinkPeerIPCDA *cmnIPCDA(cmnLink *aLink) { return static_cast<cmnLinkPeerIPCDA *>(aLink); }

bool cmnLinkIPCDATicketHolds(const cmnLinkPeerIPCDA *aLink) { return cmnLinkShmTicketHolds(&aLink->mDesc); }

int cmnLinkPeerInitializeClientIPCDA(cmnLink *aLink)
{
    cmnLinkPeerIPCDA *sLink = cmnIPCDA(aLink);
    cmnLinkShmInitDesc(&sLink->mDesc);
    memset(sLink->mSemOp, 0, sizeof(sLink->mSemOp));
    memset(sLink->mMessageQName, 0, sizeof(sLink->mMessageQName));
    sLink->mMessageQAttr    = {};
    // -1 stands for "no queue", since 0 can be a valid descriptor; cmnLinkIPCDACloseQueue tests
    // for it.
    sLink->mMessageQ        = (mqd_t)-1;
    sLink->mMessageQFlag    = 0;
    sLink->mMessageQTimeout = 100;
    sLink->mDataArea        = nullptr;
    sLink->mDataPartSize    = 0;
    return 0;
}

// The queue belongs to the channel: the link closes its descriptor and never removes it.
void cmnLinkIPCDACloseQueue(cmnLinkPeerIPCDA *aLink)
{
    if (aLink->mMessageQ != (mqd_t)-1) {
        (void)mq_close(aLink->mMessageQ);
        // Resetting the descriptor makes a second call harmless, as both Close and a repeated
        // handshake come through here.
        aLink->mMessageQ = (mqd_t)-1;
    }
}

// Gives up the channel, then the socket, then the queue. A failed step returns at once with
// mConnected still 1, so a repeated Close tries the give-back again; after a full Close,
// mConnected is 0 and the give-back is skipped.
int cmnLinkPeerCloseClientIPCDA(cmnLink *aLink)
{
    cmnLinkPeerIPCDA *sLink = cmnIPCDA(aLink);
    // The semaphore is given back only while the ticket from the handshake still holds; otherwise
    // the channel is no longer this link's to release.
    if (sLink->mDesc.mConnected == 1 && sLink->mDesc.mAttached == 1 && cmnLinkIPCDATicketHolds(sLink)) {
        if (cmnLinkShmGiveBack(&sLink->mDesc, &sLink->mSemOp[CMN_SEMOP_CLIENT_GIVE], 1) != 0) {
            return -1;
        }
    }
    if (cmnLinkShmCloseSocket(&sLink->mDesc) != 0) {
        return -1;
    }
    sLink->mDesc.mConnected = 0;
    cmnLinkIPCDACloseQueue(sLink);
    return 0;
}

// The areas go with the link, not with Close: the protocol context still points into them.
int cmnLinkPeerFinalizeIPCDA(cmnLink *aLink)
{
    // Close comes first because its ticket check and give-back work on the channel; if it fails,
    // the areas stay attached.
    if (aLink->mOp->mClose(aLink) != 0) {
        return -1;
    }
    cmnLinkPeerIPCDA *sLink = cmnIPCDA(aLink);
    return cmbShmIPCDADetach(&sLink->mDesc.mArea, &sLink->mDataArea);
}

int cmnLinkPeerGetSockIPCDA(cmnLink *, void **) { return 0; }
int cmnLinkPeerDispatchInfoIPCDA(cmnLink *, void *) { return 0; }
int cmnLinkPeerSetBlockingModeIPCDA(cmnLinkPeer *, vqp_bool_t) { return 0; }
int cmnLinkPeerSetOptionsIPCDA(cmnLinkPeer *, int32_t) { return 0; }
int cmnLinkPeerAllocChannelClientIPCDA(cmnLinkPeer *, int32_t *) { return 0; }
int cmnLinkPeerNoOpIPCDA(cmnLinkPeer *) { return 0; }
vqp_bool_t cmnLinkPeerHasPendingRequestIPCDA(cmnLinkPeer *) { return VQP_FALSE; }
// Reports success without touching the block or the header, so a caller must not read either after
// it.
int cmnLinkPeerRecvClientIPCDA(cmnLinkPeer *, cmbBlock **, cmpHeader *, int64_t) { return 0; }
int cmnLinkPeerSendClientIPCDA(cmnLinkPeer *, cmbBlock *) { return 0; }
// Leaves *aBlock as it was: the link has no pool to allocate from.
int cmnLinkPeerAllocBlockClientIPCDA(cmnLinkPeer *, cmbBlock **) { return 0; }
int cmnLinkPeerFreeBlockClientIPCDA(cmnLinkPeer *, cmbBlock *) { return 0; }

int cmnLinkPeerGetInfoIPCDA(cmnLinkPeer *, char *aBuffer, uint32_t aBufferSize, int32_t aKey)
{
    return cmnLinkShmGetInfo(aBuffer, aBufferSize, aKey, CMN_LINK_INFO_IPCDA_CHANNEL, "IPCDA");
}

// Attaches the server's two areas for the link and keeps them in place of any it held,
// each checked to hold the channels the server claims.
int cmnLinkIPCDAKeepAreas(cmnLinkPeerIPCDA *aLink, const int32_t *aReply)
{
    const int32_t  sChannelCount = aReply[0];
    // Cannot wrap, because the handshake has already refused sizes above UINT32_MAX / 1024. With
    // 64 KB the part is 65536 bytes, and 100 channels then need a data area of 6553600 bytes; that
    // product is taken in 64 bits.
    const uint32_t sPartSize     = (uint32_t)aReply[7] * 1024u;
    cmbShmArea    *sArea         = nullptr;
    cmbShmArea    *sDataArea     = nullptr;
    if (cmbShmIPCDAAttach(aReply[2], aReply[3], &sArea, &sDataArea) != 0) {
        return -1;
    }
    if (cmnLinkShmCheckArea(sDataArea, (uint64_t)sChannelCount * sPartSize) != 0) {
        (void)cmbShmIPCDADetach(&sArea, &sDataArea);
        return -1;
    }
    // From this call on the channel area is left to cmnLinkShmKeepArea, so the failure path
    // detaches the data area alone.
    if (cmnLinkShmKeepArea(&aLink->mDesc, sArea, sChannelCount, aReply[1]) != 0) {
        (void)cmbShmDetach(&sDataArea);
        return -1;
    }
    (void)cmbShmDetach(&aLink->mDataArea);
    // The old data area is replaced only once both new areas have passed, so mDataArea and
    // mDataPartSize change together.
    aLink->mDataArea     = sDataArea;
    aLink->mDataPartSize = sPartSize;
    return 0;
}

// The handshake's steps under gIPCDAMutex.
int cmnLinkIPCDAHandshakeLocked(cmnLinkPeerIPCDA *aLink, const int32_t *aReply)
{
    cmnLinkDescShm *sDesc = &aLink->mDesc;

    sDesc->mChannelID = aReply[6];
    // Kept as the last handshake's, for whoever asks the layer; the link uses its own.
    gIPCDASimpleQueryDataBlockSize = (uint32_t)aReply[7];
    if (cmnLinkIPCDAKeepAreas(aLink, aReply) != 0) {
        return -1;
    }
    if (cmnLinkShmOpenSemSet(sDesc, aReply[4], kSemCount) != 0) {
        VQI_RAISE(CME_ERR_SEM_OP);
    }
    // Must precede the semaphore call below, which takes its operation from mSemOp, zeroed by
    // Initialize.
    cmnLinkPeerSetOperationIPCDA(aLink);
    int sErrno = cmnLinkShmSemOp(sDesc->mSemID, &aLink->mSemOp[CMN_SEMOP_CLIENT_TAKE], 1);
    if (sErrno != 0) {
        return cmnLinkShmRaiseSemOp(sErrno);
    }
    // Sent after the client's semaphore is taken, so the server does not hear "ready" from a
    // client that is not yet marked present.
    if (cmnLinkShmSend(sDesc, kReady, kReadySize) != 0) {
        return -1;
    }
    // Close and Shutdown test this ticket before they give the semaphore back.
    sDesc->mTicket = cmnLinkShmReadTicket(sDesc);
    return 0;
}

// Runs in three stages: hello and reply over the socket, attaching under gIPCDAMutex, then the
// optional queue. The reply is checked in full before the lock is taken or anything is attached.
int cmnLinkPeerHandshakeClientIPCDA(cmnLinkPeer *aLink)
{
    cmnLinkPeerIPCDA *sLink = cmnIPCDA(aLink);
    cmnLinkDescShm   *sDesc = &sLink->mDesc;
    char              sHello[kHelloRoom];
    int32_t           sReply[kReplyWords];

    if (vqpSnprintf(sHello, sizeof(sHello), "MSG=%s;PID=%d;", "IPCDA_HELLO", (int32_t)getpid()) != VQP_RC_SUCCESS) {
        VQI_RAISE(CME_ERR_STRING_OUTPUT);
    }
    if (cmnLinkShmSend(sDesc, sHello, (uint32_t)strlen(sHello)) != 0 ||
        cmnLinkShmRecv(sDesc, sReply, sizeof(sReply)) != 0) {
        return -1;
    }
    // Tested before the general reply check, so that a server with no free channel gets its own
    // error and not a protocol one.
    if (sReply[6] < 0) {
        VQI_RAISE(CME_ERR_NO_MORE_IPC_CHANNELS);
    }
    // The data area's part per channel, in KB, must be positive and its bytes countable.
    if (cmnLinkShmCheckReply(sReply[0], sReply[1], sReply[6]) != 0 || sReply[7] <= 0 ||
        (uint32_t)sReply[7] > UINT32_MAX / 1024) {
        // The largest size accepted is 4194303 KB, or 4294966272 bytes; 4194304 KB would wrap to 0
        // in 32 bits.
        VQI_RAISE(CME_ERR_PROTOCOL_MARSHAL);
    }
    // The lock also covers the write to gIPCDASimpleQueryDataBlockSize, which all links of the
    // process share.
    if (vqpThrMutexLock(&gIPCDAMutex) != 0) {
        VQI_RAISE(CME_ERR_MUTEX_LOCK);
    }
    if (cmnLinkIPCDAHandshakeLocked(sLink, sReply) != 0) {
        VQE_ASSERT(vqpThrMutexUnlock(&gIPCDAMutex) == VQP_RC_SUCCESS);
        return -1;
    }
    if (vqpThrMutexUnlock(&gIPCDAMutex) != 0) {
        VQI_RAISE(CME_ERR_MUTEX_UNLOCK);
    }
    // Set before the socket is closed and the queue opened, so that if either fails, Close still
    // sees an attached link and gives the semaphore back.
    sDesc->mAttached = 1;
    if (cmnLinkShmCloseSocket(sDesc) != 0) {
        return -1;
    }

    // Only the low byte counts, and only the value 1 opens a queue: a word of 257 gives 1, a word
    // of 2 opens none.
    sLink->mMessageQFlag = (uint8_t)(sReply[8] & 0xFF);
    if (sLink->mMessageQFlag == 1) {
        // The queue is named by channel, counted from one: channel 0 opens "/temp.1".
        memset(sLink->mMessageQName, 0, sizeof(sLink->mMessageQName));
        (void)vqpSnprintf(sLink->mMessageQName, sizeof(sLink->mMessageQName), "/temp.%d", sDesc->mChannelID + 1);
        sLink->mMessageQAttr            = {};
        // These limits matter only when mq_open creates the queue; one that already exists keeps
        // its own.
        sLink->mMessageQAttr.mq_maxmsg  = kQueueLength;
        sLink->mMessageQAttr.mq_msgsize = 1;
        cmnLinkIPCDACloseQueue(sLink);  // a link handshaking again opens its queue afresh
        // Opened for reading without O_NONBLOCK, so a plain receive on an empty queue blocks. The
        // mode 0666 is cut down by the process's umask.
        sLink->mMessageQ = mq_open(sLink->mMessageQName, O_CREAT | O_RDONLY, 0666, &sLink->mMessageQAttr);
        if (sLink->mMessageQ == (mqd_t)-1) {
            VQI_RAISE(CME_ERR_SYSTEM_FUNCTION, "mq_open()");
        }
    }
    return 0;
}

// Gives back the same semaphore as Close but leaves the socket, the queue and mConnected alone.
// The direction and mode are ignored, and a link that is not attached or whose ticket no longer
// holds returns 0.
int cmnLinkPeerShutdownClientIPCDA(cmnLinkPeer *aLink, int32_t, int32_t)
{
    cmnLinkPeerIPCDA *sLink = cmnIPCDA(aLink);
    if (sLink->mDesc.mAttached == 1 && cmnLinkIPCDATicketHolds(sLink)) {
        return cmnLinkShmGiveBack(&sLink->mDesc, &sLink->mSemOp[CMN_SEMOP_CLIENT_GIVE], 1);
    }
    return 0;
}

int cmnLinkPeerCheckClientIPCDA(cmnLinkPeer *aLink, vqp_bool_t *aIsClosed)
{
    cmnLinkPeerIPCDA *sLink = cmnIPCDA(aLink);
    return cmnLinkShmCheck(&sLink->mDesc, &sLink->mSemOp[CMN_SEMOP_SERVER_TEST], aIsClosed);
}

} // namespace

// The request buffer's own wait is cmiIPCDAWaitWriteBlock: this one only asks for the
// server, or, with a limit, lets the caller try again after a short sleep.
int cmnLinkPeerWaitSendClientIPCDA(cmnLink *aLink, int64_t aTimeout)
{
    if (aTimeout != VQP_TIME_INFINITE) {
        // Sleeps for 1 ms whatever the limit is, and returns 0 even if a signal cuts it short.
        // Nothing is known about the buffer afterwards: the caller must test it again and keep
        // count of its own limit.
        struct timeval sSleep = {.tv_sec = 0, .tv_usec = 1000};
        (void)select(0, nullptr, nullptr, nullptr, &sSleep);
        return 0;
    }
    vqp_bool_t sClosed = VQP_FALSE;
    return cmnLinkPeerCheckClientIPCDA(static_cast<cmnLinkPeer *>(aLink), &sClosed);
}

// The IPC link puts its requests in this same first buffer and takes replies from the second, so
// check the callers before reading "read" and "write" as the client's view.
uint8_t *cmnLinkPeerGetReadBlock(const cmnLinkPeerIPCDA *aLink)
{
    return cmnLinkShmBuffer(&aLink->mDesc, CMN_SHM_BUFFER_FIRST);
}

uint8_t *cmnLinkPeerGetWriteBlock(const cmnLinkPeerIPCDA *aLink)
{
    return cmnLinkShmBuffer(&aLink->mDesc, CMN_SHM_BUFFER_SECOND);
}

// Finds this channel's part of the data area, or null when no data area is attached or the channel
// has no buffer.
uint8_t *cmnLinkPeerGetSimpleQueryData(const cmnLinkPeerIPCDA *aLink)
{
    // The handshake checked the data area against the channel area's count.
    if (aLink->mDataArea == nullptr || cmnLinkPeerGetReadBlock(aLink) == nullptr) {
        return nullptr;
    }
    // Parts lie end to end in channel order: channel 3 with 65536 byte parts starts at 196608. The
    // 64-bit product keeps offsets past 4 GB whole.
    return static_cast<uint8_t *>(aLink->mDataArea->mShm.mAddress) +
           (uint64_t)aLink->mDesc.mChannelID * aLink->mDataPartSize;
}

// The operations the table names after the link, where a shared step serves them.
namespace {

constexpr auto cmnLinkPeerGetDispatchInfoIPCDA = cmnLinkPeerDispatchInfoIPCDA;
constexpr auto cmnLinkPeerSetDispatchInfoIPCDA = cmnLinkPeerDispatchInfoIPCDA;
constexpr auto cmnLinkPeerGetDescIPCDA         = cmnLinkPeerGetDescOf<cmnLinkPeerIPCDA>;
constexpr auto cmnLinkPeerConnectIPCDA         = cmnLinkShmConnectOf<cmnLinkPeerIPCDA>;
constexpr auto cmnLinkPeerReqCompleteIPCDA     = cmnLinkPeerNoOpIPCDA;
constexpr auto cmnLinkPeerResCompleteIPCDA     = cmnLinkPeerNoOpIPCDA;

} // namespace

constinit const cmnLinkOp gCltCmnLinkPeerClientOpIPCDA = {
    .mName            = "IPCDA-PEER-CLIENT",
    .mInitialize      = cmnLinkPeerInitializeClientIPCDA,
    .mFinalize        = cmnLinkPeerFinalizeIPCDA,
    .mClose           = cmnLinkPeerCloseClientIPCDA,
    .mGetSocket       = cmnLinkPeerGetSockIPCDA,
    .mGetDispatchInfo = cmnLinkPeerGetDispatchInfoIPCDA,
    .mSetDispatchInfo = cmnLinkPeerSetDispatchInfoIPCDA,
};

// The send and receive buffer size slots, which the SSL table fills, are not named here and stay
// null.
constinit const cmnLinkPeerOp gCltCmnLinkPeerPeerClientOpIPCDA = {
    .mSetBlockingMode   = cmnLinkPeerSetBlockingModeIPCDA,
    .mGetInfo           = cmnLinkPeerGetInfoIPCDA,
    .mGetDesc           = cmnLinkPeerGetDescIPCDA,
    .mConnect           = cmnLinkPeerConnectIPCDA,
    .mSetOptions        = cmnLinkPeerSetOptionsIPCDA,
    .mAllocChannel      = cmnLinkPeerAllocChannelClientIPCDA,
    .mHandshake         = cmnLinkPeerHandshakeClientIPCDA,
    .mShutdown          = cmnLinkPeerShutdownClientIPCDA,
    .mRecv              = cmnLinkPeerRecvClientIPCDA,
    .mSend              = cmnLinkPeerSendClientIPCDA,
    .mReqComplete       = cmnLinkPeerReqCompleteIPCDA,
    .mResComplete       = cmnLinkPeerResCompleteIPCDA,
    .mCheck             = cmnLinkPeerCheckClientIPCDA,
    .mHasPendingRequest = cmnLinkPeerHasPendingRequestIPCDA,
    .mAllocBlock        = cmnLinkPeerAllocBlockClientIPCDA,
    .mFreeBlock         = cmnLinkPeerFreeBlockClientIPCDA,
};

int cmnLinkPeerClientMapIPCDA(cmnLink *aLink)
{
    VQE_ASSERT(aLink->mType == CMN_LINK_TYPE_PEER_CLIENT);
    VQE_ASSERT(aLink->mImpl == CMN_LINK_IMPL_IPCDA);
    cmnLinkPeer *sLink  = static_cast<cmnLinkPeer *>(aLink);
    // No pool is needed, since packets are written in place in the channel; the block operations
    // of this table never reach for one.
    sLink->mPool        = nullptr;
    sLink->mOp          = &gCltCmnLinkPeerClientOpIPCDA;
    sLink->mPeerOp      = &gCltCmnLinkPeerPeerClientOpIPCDA;
    sLink->mUserPointer = nullptr;
    return 0;
}

// Room for a link must be at least this large, because Initialize writes fields beyond the base
// cmnLink.
uint32_t cmnLinkPeerClientSizeIPCDA() { return (uint32_t)sizeof(cmnLinkPeerIPCDA); }
