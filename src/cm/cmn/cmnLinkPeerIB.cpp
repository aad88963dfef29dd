// The InfiniBand peer link: the TCP link over an rsocket, with its own timed connect,
// two RDMA options and no older packet layout.
#include <cerrno>
#include <cstring>
#include <netinet/tcp.h>

#include "cm/cme/cme.h"
#include "cm/cmn/cmn.h"

namespace {

// Runs a peer connection over an rsocket, reaching the library through the function pointers in
// gIB. Connect checks that the library is loaded, hands the address walk a set of socket steps
// that work on the link itself, then stores the RDMA options and applies all socket options.
// Receive, send, check and buffer-size calls pass the link's descriptor to shared IB socket
// helpers. A descriptor of -1 means no open socket, and the close paths rely on it.
cmnLinkPeerIB *cmnIBLink(cmnLink *aLink) { return static_cast<cmnLinkPeerIB *>(aLink); }

// The address walk's socket steps over an rsocket; the walk's socket is the link itself,
// since the timed connect needs the link's blocking mode.
int cmnIBWalkOpen(void *aSocket, int32_t aFamily)
{
    cmnLinkPeerIB *sLink = static_cast<cmnLinkPeerIB *>(aSocket);
    // The result goes straight into the link, so a failed open leaves -1 there and a later close
    // has nothing to do.
    sLink->mDesc.mSock   = gIB.rsocket(aFamily, SOCK_STREAM, 0);
    if (sLink->mDesc.mSock == -1) {
        VQI_RAISE(CME_ERR_IB_OPEN, (uint32_t)errno);
    }
    return 0;
}

// Runs on the socket that cmnIBWalkOpen stored. Unlike cmnLinkPeerSetOptionsIB, it treats a
// refused SO_REUSEADDR as an error. It leaves the socket open on failure, for the walk's close
// step.
int cmnIBWalkBind(void *aSocket, const struct sockaddr *aAddr, socklen_t aAddrLen)
{
    cmnLinkPeerIB *sLink = static_cast<cmnLinkPeerIB *>(aSocket);
    int32_t        sOn   = 1;
    if (gIB.rsetsockopt(sLink->mDesc.mSock, SOL_SOCKET, SO_REUSEADDR, &sOn, sizeof(sOn)) < 0) {
        char sText[256];
        (void)vqpSnprintf(sText, sizeof(sText), "SO_REUSEADDR: %d", errno);
        VQI_RAISE(CME_ERR_IB_SETSOCKOPT, sText);
    }
    if (gIB.rbind(sLink->mDesc.mSock, aAddr, aAddrLen) < 0) {
        VQI_RAISE(CME_ERR_IB_BIND, (uint32_t)errno);
    }
    return 0;
}

// Hands back a status and raises nothing; cmnIBWalkRaiseConnect is the step that turns such a
// status into an error.
vqp_rc_t cmnIBWalkConnect(void *aSocket, const struct sockaddr *aAddr, socklen_t aAddrLen, int64_t aTimeout)
{
    cmnLinkPeerIB *sLink = static_cast<cmnLinkPeerIB *>(aSocket);
    return cmnConnectTimedWait(sLink->mDesc.mSock, aAddr, aAddrLen, aTimeout,
                               sLink->mBlockingMode == 1 ? VQP_TRUE : VQP_FALSE);
}

// Can be called repeatedly, since the descriptor is reset to -1 after the first close. It ignores
// a failed rclose, unlike cmnLinkPeerCloseIB, because it cleans up after an error that is already
// being reported.
void cmnIBWalkClose(void *aSocket)
{
    cmnLinkPeerIB *sLink = static_cast<cmnLinkPeerIB *>(aSocket);
    if (sLink->mDesc.mSock != -1) {
        (void)gIB.rclose(sLink->mDesc.mSock);
        sLink->mDesc.mSock = -1;
    }
}

// Always ends in an error, with EINVAL kept apart from the rest. With aErrno 0 and errno EINVAL,
// for instance, the invalid-argument error is raised.
int cmnIBWalkRaiseConnect(vqp_rc_t aErrno)
{
    // A name without a usable address reaches here with no connect error of its own.
    vqp_rc_t sErrno = aErrno != 0 ? aErrno : errno;
    if (sErrno == EINVAL) {
        VQI_RAISE(CME_ERR_IB_CONNECT_INVALID_ARGUMENT);
    }
    VQI_RAISE(CME_ERR_IB_CONNECT, (uint32_t)sErrno);
}

const cmnSockConnectOp gCmnSockConnectOpIB = {
    .mOpen         = cmnIBWalkOpen,
    .mBind         = cmnIBWalkBind,
    .mConnect      = cmnIBWalkConnect,
    .mClose        = cmnIBWalkClose,
    .mRaiseConnect = cmnIBWalkRaiseConnect,
};

// Opens no socket and does not touch the library, so a link can be created on a machine without
// it; the load check waits until connect.
int cmnLinkPeerInitializeIB(cmnLink *aLink)
{
    cmnLinkPeerIB *sLink = cmnIBLink(aLink);
    sLink->mDesc         = {};
    // The clearing above leaves the descriptor at 0, which is a valid descriptor number, so it
    // must be set to -1 before any close path looks at it.
    sLink->mDesc.mSock   = -1;
    sLink->mBlockingMode = 1;
    sLink->mDispatchInfo = 0;
    sLink->mPendingBlock = nullptr;
    return 0;
}

// A link that never opened a socket closes successfully without calling the library.
int cmnLinkPeerCloseIB(cmnLink *aLink)
{
    cmnLinkPeerIB *sLink = cmnIBLink(aLink);
    if (sLink->mDesc.mSock != -1) {
        // The raise leaves before the reset below, so after a failed rclose the link still holds
        // the descriptor number.
        if (gIB.rclose(sLink->mDesc.mSock) < 0) {
            VQI_RAISE(CME_ERR_SYSTEM_FUNCTION, "rclose()");
        }
        sLink->mDesc.mSock = -1;
    }
    return 0;
}

// Gives out the address of the descriptor field rather than its value, so the pointer is good only
// as long as the link exists.
int cmnLinkPeerGetSockIB(cmnLink *aLink, void **aSocket)
{
    *aSocket = &cmnIBLink(aLink)->mDesc.mSock;
    return 0;
}

// The mode is recorded only once the socket has taken it, so after a failure mBlockingMode keeps
// its earlier value. cmnIBWalkConnect later passes that field to the timed connect.
int cmnLinkPeerSetBlockingModeIB(cmnLinkPeer *aLink, vqp_bool_t aBlockingMode)
{
    cmnLinkPeerIB *sLink = cmnIBLink(aLink);
    if (cmnSockSetBlockingModeIB(&sLink->mDesc.mSock, aBlockingMode) != 0) {
        return -1;
    }
    sLink->mBlockingMode = aBlockingMode == VQP_TRUE ? 1 : 0;
    return 0;
}

// Raises no error of its own; the record built in cmnLinkPeerGetInfoIB names CME_ERR_GETSOCKNAME
// as the error for this failure.
int cmnIBGetLocalAddr(void *aSock, struct sockaddr_storage *aAddr, socklen_t *aAddrLen)
{
    return gIB.rgetsockname(*static_cast<int32_t *>(aSock), reinterpret_cast<struct sockaddr *>(aAddr), aAddrLen) < 0
               ? -1
               : 0;
}

// The remote address comes from the copy kept in the descriptor since the link was connected or
// accepted, while the local one is obtained from the socket through the callback.
int cmnLinkPeerGetInfoIB(cmnLinkPeer *aLink, char *aBuffer, uint32_t aBufferSize, int32_t aKey)
{
    cmnLinkPeerIB        *sLink = cmnIBLink(aLink);
    const cmnLinkInfoAddr sAddr = {.mKind         = "IB",
                                   .mRemote       = &sLink->mDesc.mAddr,
                                   .mRemoteLen    = sLink->mDesc.mAddrLen,
                                   .mGetLocal     = cmnIBGetLocalAddr,
                                   .mSock         = &sLink->mDesc.mSock,
                                   .mLocalFailure = CME_ERR_GETSOCKNAME,
                                   .mShmKeysReadLocal = VQP_FALSE};
    return cmnLinkInfoPrintAddr(&sAddr, aBuffer, aBufferSize, aKey);
}

// The load check must come first, since every step of the walk calls through gIB. The walk writes
// the socket and the remote address into the link's descriptor.
int cmnLinkPeerConnectIB(cmnLinkPeer *aLink, cmiConnectArg *aConnectArg, int64_t aTimeout, int32_t aOption)
{
    cmnLinkPeerIB *sLink = cmnIBLink(aLink);
    if (cmnIBCheckLoaded() != 0) {
        return -1;
    }
    if (cmnConnectByAddrInfo(&aConnectArg->mTCP, &gCmnSockConnectOpIB, sLink, &sLink->mDesc.mAddr,
                             &sLink->mDesc.mAddrLen, aTimeout) != 0) {
        return -1;
    }
    // These must be stored before mSetOptions runs, because that step reads them from the
    // descriptor and not from the connect argument.
    sLink->mDesc.mLatency    = aConnectArg->mIB.mIBLatency;
    sLink->mDesc.mConChkSpin = aConnectArg->mIB.mIBConChkSpin;
    // Called through the table, so whichever function is installed there decides. If it fails, the
    // connected socket is closed at once and the link returns to having none.
    if (aLink->mPeerOp->mSetOptions(aLink, aOption) != 0) {
        cmnIBWalkClose(sLink);
        return -1;
    }
    return 0;
}

// Used on a socket that is already open. It always returns 0, so a caller cannot learn from it
// which options took effect.
int cmnLinkPeerSetOptionsIB(cmnLinkPeer *aLink, int32_t aOption)
{
    cmnLinkPeerIB *sLink = cmnIBLink(aLink);
    const int      sSock = sLink->mDesc.mSock;
    int32_t        sOn   = 1;

    // Every refusal is ignored: the connection works without any of these, and a library
    // that does not know the RDMA options refuses them.
    (void)gIB.rsetsockopt(sSock, SOL_SOCKET, SO_KEEPALIVE, &sOn, sizeof(sOn));
    // Linger switched on with a time of 0 makes close drop unsent data and reset the connection
    // instead of finishing it in the normal way. The linger and reuse choices exclude each other,
    // as aOption holds a single value.
    if (aOption == CMN_LINK_OPTION_LINGER) {
        struct linger sLinger = {.l_onoff = 1, .l_linger = 0};
        (void)gIB.rsetsockopt(sSock, SOL_SOCKET, SO_LINGER, &sLinger, sizeof(sLinger));
    } else if (aOption == CMN_LINK_OPTION_REUSE) {
        (void)gIB.rsetsockopt(sSock, SOL_SOCKET, SO_REUSEADDR, &sOn, sizeof(sOn));
    }
    (void)gIB.rsetsockopt(sSock, IPPROTO_TCP, TCP_NODELAY, &sOn, sizeof(sOn));
    // The same 64 KiB is requested for sending and receiving; the buffer-size operations further
    // down can change either one later.
    int32_t sSize = 65536;
    (void)gIB.rsetsockopt(sSock, SOL_SOCKET, SO_SNDBUF, &sSize, sizeof(sSize));
    (void)gIB.rsetsockopt(sSock, SOL_SOCKET, SO_RCVBUF, &sSize, sizeof(sSize));
    // Zero means the option was not asked for, so the library's own setting stays. A connecting
    // link has its values from the connect argument, an accepted one from its listener.
    if (sLink->mDesc.mLatency != 0) {
        (void)gIB.rsetsockopt(sSock, CMN_IB_SOL_RDMA, CMN_IB_OPTION_LATENCY, &sLink->mDesc.mLatency,
                              sizeof(sLink->mDesc.mLatency));
    }
    if (sLink->mDesc.mConChkSpin != 0) {
        (void)gIB.rsetsockopt(sSock, CMN_IB_SOL_RDMA, CMN_IB_OPTION_CONCHKSPIN, &sLink->mDesc.mConChkSpin,
                              sizeof(sLink->mDesc.mConChkSpin));
    }
    return 0;
}

// Succeeds without doing anything when the library is not loaded or no socket is open. ENOTCONN
// also counts as success, because a connection that is already gone needs no shutdown. The last
// parameter is ignored.
int cmnLinkPeerShutdownIB(cmnLinkPeer *aLink, int32_t aDirection, int32_t)
{
    cmnLinkPeerIB *sLink = cmnIBLink(aLink);
    if (gIB.mLib.mLibrary != nullptr && sLink->mDesc.mSock != -1 && gIB.rshutdown(sLink->mDesc.mSock, aDirection) < 0 &&
        errno != ENOTCONN) {
        VQI_RAISE(CME_ERR_IB_SHUTDOWN);
    }
    return 0;
}

// Fits cmnSockRecvIB to the step signature that cmnLinkPeerRecvPacket takes, where the socket is
// an untyped pointer. It must be given the address of an int32_t descriptor.
int cmnSockRecvIBStep(cmbBlock *aBlock, cmnLinkPeer *aLink, void *aSock, uint16_t aSize, int64_t aTimeout)
{
    return cmnSockRecvIB(aBlock, aLink, static_cast<int32_t *>(aSock), aSize, aTimeout);
}

// A link marked with the legacy packet type is refused before anything is read from the socket.
// The pending block slot belongs to the link, so what one call leaves there is available to the
// next.
int cmnLinkPeerRecvIB(cmnLinkPeer *aLink, cmbBlock **aBlock, cmpHeader *aHeader, int64_t aTimeout)
{
    if (aLink->mPacketType == CMP_PACKET_TYPE_LEGACY) {
        VQI_RAISE(CME_ERR_UNSUPPORTED_NETWORK_PROTOCOL);
    }
    cmnLinkPeerIB *sLink = cmnIBLink(aLink);
    return cmnLinkPeerRecvPacket(aLink, cmnSockRecvIBStep, &sLink->mDesc.mSock, &sLink->mPendingBlock, aBlock,
                                 aHeader, aTimeout);
}

int cmnLinkPeerSendIB(cmnLinkPeer *aLink, cmbBlock *aBlock)
{
    // A send waits for the peer no longer than the thread's deadline (cmiSend's limit).
    return cmnSockSendIB(aBlock, aLink, &cmnIBLink(aLink)->mDesc.mSock, cmnWaitDeadlineLeft(VQP_TIME_INFINITE));
}

int cmnLinkPeerCheckIB(cmnLinkPeer *aLink, vqp_bool_t *aIsClosed)
{
    return cmnSockCheckIB(nullptr, &cmnIBLink(aLink)->mDesc.mSock, aIsClosed);
}

int cmnLinkPeerGetSndBufSizeIB(cmnLinkPeer *aLink, int32_t *aSize)
{
    return cmnSockGetSndBufSizeIB(&cmnIBLink(aLink)->mDesc.mSock, aSize);
}

// Replaces the size that cmnLinkPeerSetOptionsIB requested, so it has to come after connecting to
// have a lasting effect.
int cmnLinkPeerSetSndBufSizeIB(cmnLinkPeer *aLink, int32_t aSize)
{
    return cmnSockSetSndBufSizeIB(&cmnIBLink(aLink)->mDesc.mSock, aSize);
}

int cmnLinkPeerGetRcvBufSizeIB(cmnLinkPeer *aLink, int32_t *aSize)
{
    return cmnSockGetRcvBufSizeIB(&cmnIBLink(aLink)->mDesc.mSock, aSize);
}

int cmnLinkPeerSetRcvBufSizeIB(cmnLinkPeer *aLink, int32_t aSize)
{
    return cmnSockSetRcvBufSizeIB(&cmnIBLink(aLink)->mDesc.mSock, aSize);
}

// The steps this kind shares with the other socket links, by the names of its own.
constexpr auto cmnLinkPeerFinalizeIB          = cmnLinkPeerFinalizeOf<cmnLinkPeerIB>;
constexpr auto cmnLinkPeerGetDispatchInfoIB   = cmnLinkGetDispatchInfoOf<cmnLinkPeerIB>;
constexpr auto cmnLinkPeerSetDispatchInfoIB   = cmnLinkSetDispatchInfoOf<cmnLinkPeerIB>;
constexpr auto cmnLinkPeerGetDescIB           = cmnLinkPeerGetDescOf<cmnLinkPeerIB>;
constexpr auto cmnLinkPeerAllocChannelIB      = cmnLinkPeerAllocChannelSock;
// Handshake and both completion steps share one function, so giving any of them real work means
// replacing its own alias and not changing the shared function.
constexpr auto cmnLinkPeerHandshakeIB         = cmnLinkPeerNoOpSock;
constexpr auto cmnLinkPeerReqCompleteIB       = cmnLinkPeerNoOpSock;
constexpr auto cmnLinkPeerResCompleteIB       = cmnLinkPeerNoOpSock;
constexpr auto cmnLinkPeerHasPendingRequestIB = cmnLinkPeerHasPendingRequestOf<cmnLinkPeerIB>;
constexpr auto cmnLinkPeerAllocBlockIB        = cmnLinkPeerAllocBlockSock;
constexpr auto cmnLinkPeerFreeBlockIB         = cmnLinkPeerFreeBlockSock;

} // namespace

const cmnLinkOp gCmnLinkPeerOpIBClient = {
    .mName            = "IB-PEER",
    .mInitialize      = cmnLinkPeerInitializeIB,
    .mFinalize        = cmnLinkPeerFinalizeIB,
    .mClose           = cmnLinkPeerCloseIB,
    .mGetSocket       = cmnLinkPeerGetSockIB,
    .mGetDispatchInfo = cmnLinkPeerGetDispatchInfoIB,
    .mSetDispatchInfo = cmnLinkPeerSetDispatchInfoIB,
};

// Connect reaches its options step through this table, so mSetOptions must stay filled. The
// entries have to follow the order in which the structure declares its members, as C++ requires of
// designated initializers.
const cmnLinkPeerOp gCmnLinkPeerPeerOpIBClient = {
    .mSetBlockingMode   = cmnLinkPeerSetBlockingModeIB,
    .mGetInfo           = cmnLinkPeerGetInfoIB,
    .mGetDesc           = cmnLinkPeerGetDescIB,
    .mConnect           = cmnLinkPeerConnectIB,
    .mSetOptions        = cmnLinkPeerSetOptionsIB,
    .mAllocChannel      = cmnLinkPeerAllocChannelIB,
    .mHandshake         = cmnLinkPeerHandshakeIB,
    .mShutdown          = cmnLinkPeerShutdownIB,
    .mRecv              = cmnLinkPeerRecvIB,
    .mSend              = cmnLinkPeerSendIB,
    .mReqComplete       = cmnLinkPeerReqCompleteIB,
    .mResComplete       = cmnLinkPeerResCompleteIB,
    .mCheck             = cmnLinkPeerCheckIB,
    .mHasPendingRequest = cmnLinkPeerHasPendingRequestIB,
    .mAllocBlock        = cmnLinkPeerAllocBlockIB,
    .mFreeBlock         = cmnLinkPeerFreeBlockIB,
    .mReserved1         = nullptr,
    .mReserved2         = nullptr,
    .mReserved3         = nullptr,
    .mReserved4         = nullptr,
    .mGetSndBufSize     = cmnLinkPeerGetSndBufSizeIB,
    .mSetSndBufSize     = cmnLinkPeerSetSndBufSizeIB,
    .mGetRcvBufSize     = cmnLinkPeerGetRcvBufSizeIB,
    .mSetRcvBufSize     = cmnLinkPeerSetRcvBufSizeIB,
};

// Serves both the server and the client peer rows of the factory table. It must run before
// mInitialize, which is reached through the operations installed here.
int cmnLinkPeerMapIB(cmnLink *aLink)
{
    return cmnLinkPeerMapSock(aLink, CMN_LINK_IMPL_IB, &gCmnLinkPeerOpIBClient, &gCmnLinkPeerPeerOpIBClient);
}

// Must be the size of the same structure that cmnIBLink casts to, since the factory allocates
// exactly this many bytes.
uint32_t cmnLinkPeerSizeIB() { return (uint32_t)sizeof(cmnLinkPeerIB); }
