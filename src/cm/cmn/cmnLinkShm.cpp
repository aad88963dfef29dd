// Steps the IPC and IPCDA links share: the socket-file connect and the handshake's socket
// transfers, the semaphore table and the server test, and the checks of the handshake
// reply and of the attached areas.
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "cm/cme/cme.h"
#include "cm/cmn/cmn.h"
#include "core/vqe/vqe.h"

// N stands for the semaphore value of the handshake reply.
#define CMN_N true
// Carries a shared-memory link from its socket-file handshake to its semaphores and channel
// buffers. A descriptor is initialised first, then connected, which also sets the time-out for the
// handshake transfers. Once the reply passes its checks, the attached area is kept along with the
// channel count and N, and only then can this table be expanded into the link's own semaphore
// operations. Later accesses rest on the channel lying inside the area and on its ticket, which
// shows whether the channel is still this link's.
const cmnLinkShmSemOpRow gCmnLinkShmSemOpTable[CMN_IPC_SEM_OP_COUNT] = {
    {.mSemNum = 0, .mOp = -1, .mFlags = SEM_UNDO, .mTimesN = false},   // #1
    {.mSemNum = 0, .mOp = -1, .mFlags = IPC_NOWAIT, .mTimesN = false}, // #2
    {.mSemNum = 0, .mOp = 1, .mFlags = 0, .mTimesN = false},           // #3
    {.mSemNum = 0, .mOp = 1, .mFlags = 0, .mTimesN = false},           // #4
    {.mSemNum = 1, .mOp = -1, .mFlags = SEM_UNDO, .mTimesN = false},   // #5
    {.mSemNum = 1, .mOp = -1, .mFlags = IPC_NOWAIT, .mTimesN = false}, // #6
    {.mSemNum = 1, .mOp = 1, .mFlags = 0, .mTimesN = false},           // #7
    {.mSemNum = 1, .mOp = -1, .mFlags = 0, .mTimesN = false},          // #8
    {.mSemNum = 1, .mOp = 1, .mFlags = 0, .mTimesN = false},           // #9
    {.mSemNum = 1, .mOp = 1, .mFlags = 0, .mTimesN = false},           // #10
    {.mSemNum = 2, .mOp = -1, .mFlags = SEM_UNDO, .mTimesN = CMN_N},   // #11
    {.mSemNum = 2, .mOp = -1, .mFlags = 0, .mTimesN = false},          // #12
    {.mSemNum = 2, .mOp = 1, .mFlags = 0, .mTimesN = false},           // #13
    {.mSemNum = 3, .mOp = -1, .mFlags = SEM_UNDO, .mTimesN = CMN_N},   // #14
    {.mSemNum = 3, .mOp = -1, .mFlags = 0, .mTimesN = false},          // #15
    {.mSemNum = 3, .mOp = 1, .mFlags = 0, .mTimesN = false},           // #16
    {.mSemNum = 4, .mOp = -1, .mFlags = SEM_UNDO, .mTimesN = CMN_N},   // #17
    {.mSemNum = 4, .mOp = -1, .mFlags = IPC_NOWAIT, .mTimesN = false}, // #18
    {.mSemNum = 4, .mOp = -1, .mFlags = 0, .mTimesN = false},          // #19
    {.mSemNum = 4, .mOp = 1, .mFlags = 0, .mTimesN = false},           // #20
    {.mSemNum = 4, .mOp = 1, .mFlags = 0, .mTimesN = false},           // #21
    {.mSemNum = 5, .mOp = -1, .mFlags = SEM_UNDO, .mTimesN = CMN_N},   // #22
    {.mSemNum = 5, .mOp = -1, .mFlags = IPC_NOWAIT, .mTimesN = false}, // #23
    {.mSemNum = 5, .mOp = -1, .mFlags = 0, .mTimesN = false},          // #24
    {.mSemNum = 5, .mOp = 1, .mFlags = 0, .mTimesN = false},           // #25
    {.mSemNum = 5, .mOp = 1, .mFlags = 0, .mTimesN = false},           // #26
};
#undef CMN_N

namespace {

// The largest value a semaphore holds, and so the largest N whose -N fits an operation.
constexpr int32_t kSemValueMax = 32767;

void cmnLinkShmFillOps(struct sembuf *aOps, uint32_t aCount, int32_t aN)
{
    for (uint32_t i = 0; i < aCount; i++) {
        const cmnLinkShmSemOpRow *sRow = &gCmnLinkShmSemOpTable[i];
        aOps[i].sem_num = sRow->mSemNum;
        // With N = 10, row #11 becomes -10 and takes all ten units at once, while row #12 stays at
        // -1.
        aOps[i].sem_op  = sRow->mTimesN ? (short)(sRow->mOp * aN) : sRow->mOp;
        aOps[i].sem_flg = sRow->mFlags;
    }
}

} // namespace

void cmnLinkPeerSetOperation(cmnLinkPeerIPC *aLink)
{
    cmnLinkShmFillOps(aLink->mSemOp, CMN_IPC_SEM_OP_COUNT, aLink->mDesc.mSemUndoValue);
}

// Uses the leading rows of the same table, so moving or inserting a row changes both link kinds.
// As in the IPC version, mSemUndoValue must already hold the N of the reply.
void cmnLinkPeerSetOperationIPCDA(cmnLinkPeerIPCDA *aLink)
{
    cmnLinkShmFillOps(aLink->mSemOp, CMN_IPCDA_SEM_OP_COUNT, aLink->mDesc.mSemUndoValue);
}

int cmnLinkShmConnect(cmnLinkDescShm *aDesc, const char *aPath, int64_t aTimeout)
{
    vqp_rc_t sRc = vqpSockOpen(&aDesc->mSock, AF_UNIX, SOCK_STREAM, 0);
    if (sRc != VQP_RC_SUCCESS) {
        // A handle of -1 means no socket, which is what cmnLinkShmCloseSocket tests.
        aDesc->mSock.mHandle = -1;
        VQI_RAISE(CME_ERR_SOCKET_OPEN, (int32_t)sRc);
    }
    memset(&aDesc->mAddr, 0, sizeof(aDesc->mAddr));
    aDesc->mAddr.sun_family = AF_UNIX;
    sRc = vqpSnprintf(aDesc->mAddr.sun_path, sizeof(aDesc->mAddr.sun_path), "%s", aPath == nullptr ? "" : aPath);
    if (sRc == VQP_RC_SUCCESS) {
        sRc = vqpSockTimedConnect(&aDesc->mSock, reinterpret_cast<const struct sockaddr *>(&aDesc->mAddr),
                                  sizeof(aDesc->mAddr), aTimeout);
        if (sRc != VQP_RC_SUCCESS) {
            VQI_SET_ERROR(CME_ERR_CONNECT, (int32_t)sRc);
        }
    } else if (sRc == VQP_RC_TRUNCATED) {
        VQI_SET_ERROR(CME_ERR_UNIX_PATH_TRUNCATED);
    }
    if (sRc != VQP_RC_SUCCESS) {
        (void)vqpSockClose(&aDesc->mSock);
        // Forgetting the closed handle keeps a later close from hitting a descriptor number that
        // has been reused.
        aDesc->mSock.mHandle = -1;
        return -1;
    }
    aDesc->mTimeout   = aTimeout;
    aDesc->mConnected = 1;
    return 0;
}

namespace {

// A hello that fails: a peer that stays silent past the time-out has timed out, as on the
// socket links; any other failure means the peer is gone.
int transferResult(vqp_rc_t aRc, size_t aDone, uint32_t aSize)
{
    if (aRc == ETIMEDOUT) {
        VQI_RAISE(CME_ERR_TIMED_OUT);
    }
    // A transfer can end without an error and still be short, say 12 bytes of 16; half a handshake
    // message counts as a lost peer.
    if (aRc != VQP_RC_SUCCESS || aDone != aSize) {
        VQI_RAISE(CME_ERR_CONNECTION_CLOSED);
    }
    return 0;
}

}  // namespace

int cmnLinkShmSend(cmnLinkDescShm *aDesc, const void *aData, uint32_t aSize)
{
    size_t   sSent = 0;
    vqp_rc_t sRc = vqpSockSendAll(&aDesc->mSock, aData, aSize, &sSent, 0, aDesc->mTimeout);
    return transferResult(sRc, sSent, aSize);
}

int cmnLinkShmRecv(cmnLinkDescShm *aDesc, void *aData, uint32_t aSize)
{
    size_t   sReceived = 0;
    vqp_rc_t sRc = vqpSockRecvAll(&aDesc->mSock, aData, aSize, &sReceived, 0, aDesc->mTimeout);
    return transferResult(sRc, sReceived, aSize);
}

// Finds a set but never creates one, as IPC_CREAT is not given. A new key is looked up with its
// count; the same key reuses the stored ID, or looks again if the last lookup failed. The closing
// IPC_STAT makes the call fail when the ID no longer names a set. No CME error is set here, only
// errno.
int cmnLinkShmOpenSemSet(cmnLinkDescShm *aDesc, int32_t aKey, int32_t aCount)
{
    if (aKey != aDesc->mSemKey) {
        aDesc->mSemKey = aKey;
        aDesc->mSemID  = semget(aKey, aCount, 0666);
    } else if (aDesc->mSemID == -1) {
        aDesc->mSemID = semget(aKey, 0, 0666);
    }
    if (aDesc->mSemID < 0) {
        aDesc->mSemID = -1;
        return -1;
    }
    return semctl(aDesc->mSemID, 0, IPC_STAT, &aDesc->mSemInfo) == 0 ? 0 : -1;
}

// The kernel applies the operations all together or not at all, so a call broken off by a signal
// has changed nothing and can be repeated whole. Returns 0 or the errno value, not -1.
int cmnLinkShmSemOp(int32_t aSemID, struct sembuf *aOps, uint32_t aCount)
{
    while (semop(aSemID, aOps, aCount) != 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

int cmnLinkShmRaiseSemOp(int aErrno)
{
    // EIDRM means the set was removed during the wait, EINVAL that it was gone before the call.
    if (aErrno == EIDRM || aErrno == EINVAL) {
        VQI_RAISE(CME_ERR_CONNECTION_CLOSED);
    }
    VQI_RAISE(CME_ERR_SEM_OP);
}

// Returns 1 if the server has gone and 0 if it is there. The test pair should take a unit without
// waiting and put it back, as rows #2 and #3 do: at value 0 the take fails with EAGAIN, so the
// server still holds the unit; at value 1 both go through and leave the value as it was.
int cmnLinkShmServerGone(int32_t aSemID, struct sembuf *aTestPair)
{
    int sErrno = cmnLinkShmSemOp(aSemID, aTestPair, 2);
    if (sErrno == 0) {
        return 1;
    }
    if (sErrno == EAGAIN) {
        return 0;
    }
    if (sErrno == EIDRM || sErrno == EINVAL) {
        return 1;  // the server removed the set: it has gone
    }
    VQI_RAISE(CME_ERR_SEM_OP);
}

int cmnLinkShmCloseSocket(cmnLinkDescShm *aDesc)
{
    if (aDesc->mSock.mHandle != -1) {
        if (vqpSockClose(&aDesc->mSock) != VQP_RC_SUCCESS) {
            return -1;
        }
        aDesc->mSock.mHandle = -1;
    }
    return 0;
}

int cmnLinkShmCheckReply(int32_t aChannelCount, int32_t aSemUndoValue, int32_t aChannelID)
{
    // N is negated into a short, hence the upper limit. An N of 0 would give an operation of 0,
    // which waits for the semaphore to reach zero instead of taking from it. With 8 channels, ID 7
    // passes and ID 8 is refused.
    if (aChannelID >= aChannelCount || aSemUndoValue <= 0 || aSemUndoValue > kSemValueMax) {
        VQI_RAISE(CME_ERR_PROTOCOL_MARSHAL);
    }
    return 0;
}

int cmnLinkShmCheckArea(const cmbShmArea *aArea, uint64_t aNeeded)
{
    if (aArea->mShm.mSegSize < aNeeded) {
        VQI_RAISE(CME_ERR_PROTOCOL_MARSHAL);
    }
    return 0;
}

// Takes over aArea whatever the result: on failure it is detached here, and the caller's own
// pointer must not be used again. The new area is checked before the old one is let go, so a
// refusal leaves the link's earlier area, count and N in place.
int cmnLinkShmKeepArea(cmnLinkDescShm *aDesc, cmbShmArea *aArea, int32_t aChannelCount, int32_t aSemUndoValue)
{
    // An area too small for its channels would send every access past its end.
    if (cmnLinkShmCheckArea(aArea, cmbShmGetFullSize((uint32_t)aChannelCount)) != 0) {
        (void)cmbShmDetach(&aArea);
        return -1;
    }
    // A link that shakes hands again gives up what it held before.
    (void)cmbShmDetach(&aDesc->mArea);
    aDesc->mArea         = aArea;
    aDesc->mChannelCount = (uint32_t)aChannelCount;
    aDesc->mSemUndoValue = aSemUndoValue;
    return 0;
}

namespace {

// The link's channel lies inside its area: the handshake checked both, and this keeps
// every later access to them honest.
bool cmnLinkShmChannelInArea(const cmnLinkDescShm *aDesc)
{
    // The sign is tested before the cast, since the initial -1 would become 4294967295.
    return aDesc->mArea != nullptr && aDesc->mChannelID >= 0 && (uint32_t)aDesc->mChannelID < aDesc->mChannelCount;
}

}  // namespace

// Each channel owns two neighbouring buffers, so aWhich must be 0 or 1: channel 3 has buffers 6
// and 7. Returns null while the link has no valid channel.
uint8_t *cmnLinkShmBuffer(const cmnLinkDescShm *aDesc, uint32_t aWhich)
{
    if (!cmnLinkShmChannelInArea(aDesc)) {
        return nullptr;
    }
    return cmnShmGetBuffer(aDesc->mArea->mShm.mAddress, aDesc->mChannelCount, 2u * (uint32_t)aDesc->mChannelID + aWhich);
}

// Overwrites everything and releases nothing, so a socket or area still held must be given up
// first. The -1 marks are needed because 0 is a valid handle, semaphore ID and channel.
void cmnLinkShmInitDesc(cmnLinkDescShm *aDesc)
{
    *aDesc            = {};
    aDesc->mSock      = {-1, VQP_TRUE};
    aDesc->mSemKey    = -1;
    aDesc->mSemID     = -1;
    aDesc->mChannelID = -1;
    aDesc->mTimeout   = VQP_TIME_INFINITE;
}

uint32_t cmnLinkShmReadTicket(const cmnLinkDescShm *aDesc)
{
    VQE_ASSERT(cmnLinkShmChannelInArea(aDesc));
    // Both area kinds keep the channel records at the same place.
    cmbShmChannelInfo *sInfo = cmbShmGetChannelInfo(aDesc->mArea->mShm.mAddress, (uint32_t)aDesc->mChannelID);
    // The ticket lies in memory another process can write, hence the atomic load; acquire keeps
    // later reads of the channel from moving ahead of it.
    return std::atomic_ref<uint32_t>(sInfo->mTicket).load(std::memory_order_acquire);
}

bool cmnLinkShmTicketHolds(const cmnLinkDescShm *aDesc)
{
    // The range test must come first, as reading the ticket asserts it.
    return cmnLinkShmChannelInArea(aDesc) && cmnLinkShmReadTicket(aDesc) == aDesc->mTicket;
}

int cmnLinkShmGiveBack(cmnLinkDescShm *aDesc, struct sembuf *aOps, uint32_t aCount)
{
    for (uint32_t i = 0; i < aCount; i++) {
        // One operation per call, so each takes effect by itself and those before a failure stay
        // done. If the set has been removed there is nothing left to give back, which counts as
        // success.
        int sErrno = cmnLinkShmSemOp(aDesc->mSemID, &aOps[i], 1);
        if (sErrno == EIDRM || sErrno == EINVAL) {
            return 0;
        }
        if (sErrno != 0) {
            VQI_RAISE(CME_ERR_SEM_OP);
        }
    }
    return 0;
}

int cmnLinkShmCheck(cmnLinkDescShm *aDesc, struct sembuf *aTestPair, vqp_bool_t *aIsClosed)
{
    // A channel the server gave to another client (a server that started again, say) is
    // no longer the link's, whatever its semaphores say.
    int sGone = cmnLinkShmTicketHolds(aDesc) ? cmnLinkShmServerGone(aDesc->mSemID, aTestPair) : 1;
    if (sGone == 0) {
        *aIsClosed = VQP_FALSE;
        return 0;
    }
    *aIsClosed = VQP_TRUE;
    // A negative result already carries the semaphore error, which must not be overwritten.
    if (sGone > 0) {
        VQI_SET_ERROR(CME_ERR_CONNECTION_CLOSED);
    }
    return -1;
}

int cmnLinkShmGetInfo(char *aBuffer, uint32_t aBufferSize, int32_t aKey, int32_t aOwnKey, const char *aText)
{
    if (aKey != CMN_LINK_INFO_ALL && aKey != CMN_LINK_INFO_IMPL && aKey != aOwnKey) {
        VQI_RAISE(CME_ERR_UNSUPPORTED_LINK_INFO_KEY);
    }
    return cmnLinkInfoPrint(aBuffer, aBufferSize, "%s", aText, nullptr);
}

int64_t cmnLinkShmNowUs()
{
    struct timespec sNow;
    (void)clock_gettime(CLOCK_MONOTONIC, &sNow);
    // Monotonic time does not jump when the wall clock is set. 2 s and 500999 ns give 2000500.
    return (int64_t)sNow.tv_sec * 1000000 + sNow.tv_nsec / 1000;
}

int64_t cmnLinkShmDeadline(int64_t aTimeout)
{
    if (aTimeout == VQP_TIME_INFINITE || aTimeout < 0) {
        return VQP_TIME_INFINITE;
    }
    const int64_t sNow = cmnLinkShmNowUs();
    // Compares by subtraction because the sum could overflow. At time 1000000 a time-out of 250000
    // gives the deadline 1250000.
    return aTimeout > VQP_TIME_INFINITE - sNow ? VQP_TIME_INFINITE : sNow + aTimeout;
}

// Gives the length of the next wait, at most aSlice, so even an endless wait returns regularly to
// its caller. With deadline 1250000, time 1200000 and a slice of 100000 it gives 50000; 0 means
// the time is up.
int64_t cmnLinkShmSlice(int64_t aDeadline, int64_t aSlice)
{
    if (aDeadline == VQP_TIME_INFINITE) {
        return aSlice;
    }
    const int64_t sLeft = aDeadline - cmnLinkShmNowUs();
    return sLeft <= 0 ? 0 : (sLeft < aSlice ? sLeft : aSlice);
}
