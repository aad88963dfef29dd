// Steps shared by the socket links (TCP and UNIX-domain): close, shutdown, send, the
// pending bytes, blocks, information texts, listen set-up and accept.
#include <cerrno>
#include <cstring>

#include "cm/cme/cme.h"
#include "cm/cmn/cmn.h"
#include "core/vqe/vqe.h"

// Carries a socket link through its life: a listening socket is opened, bound and set to listen,
// accept builds a server-side peer link around a waiting connection, and the peer then sends and
// recycles blocks through the pool its map step attached. What differs between kinds of link
// arrives as operation tables and callbacks, so the accept path handles descriptors only through
// void pointers. A link must be mapped before its pool or tables are used. Results are 0 or -1,
// and a handle of -1 marks a socket that is not open.
int cmnSockClose(vqpSock *aSock)
{
    if (aSock->mHandle != -1) {
        if (vqpSockClose(aSock) != VQP_RC_SUCCESS) {
            VQI_RAISE(CME_ERR_SYSTEM_FUNCTION, "close()");
        }
        // With -1 stored, a second call skips the close; otherwise it could close a descriptor
        // number the system has since given to something else.
        aSock->mHandle = -1;
    }
    return 0;
}

int cmnSockShutdown(vqpSock *aSock, int32_t aDirection)
{
    vqp_rc_t sRc = vqpSockShutdown(aSock, aDirection);
    // ENOTCONN means the connection is already gone or never existed, so there is nothing to shut
    // down and the call still succeeds.
    if (sRc != VQP_RC_SUCCESS && sRc != ENOTCONN) {
        VQI_RAISE(CME_ERR_SOCKET_SHUTDOWN);
    }
    return 0;
}

int cmnLinkPeerMapSock(cmnLink *aLink, int32_t aImpl, const cmnLinkOp *aOp, const cmnLinkPeerOp *aPeerOp)
{
    VQE_ASSERT(aLink->mType == CMN_LINK_TYPE_PEER_SERVER || aLink->mType == CMN_LINK_TYPE_PEER_CLIENT);
    VQE_ASSERT(aLink->mImpl == aImpl);
    cmnLinkPeer *sLink = static_cast<cmnLinkPeer *>(aLink);
    // The pool comes first, so when it cannot be had the link's tables and user pointer are still
    // untouched.
    if (cmbPoolGetSharedPool(&sLink->mPool, CMB_POOL_IMPL_LOCAL) != 0) {
        return -1;
    }
    sLink->mOp          = aOp;
    sLink->mPeerOp      = aPeerOp;
    sLink->mUserPointer = nullptr;
    return 0;
}

namespace {

// What a listening link's map reports when it is handed a record of another kind.
const char *const kCmnLinkListenImplAssertText[CMN_LINK_IMPL_MAX] = {
    [CMN_LINK_IMPL_BASE]  = "aLink->mImpl == CMN_LINK_IMPL_BASE",
    [CMN_LINK_IMPL_TCP]   = "aLink->mImpl == CMN_LINK_IMPL_TCP",
    [CMN_LINK_IMPL_UNIX]  = "aLink->mImpl == CMN_LINK_IMPL_UNIX",
    [CMN_LINK_IMPL_IPC]   = "aLink->mImpl == CMN_LINK_IMPL_IPC",
    [CMN_LINK_IMPL_SSL]   = "aLink->mImpl == CMN_LINK_IMPL_SSL",
    [CMN_LINK_IMPL_IPCDA] = "aLink->mImpl == CMN_LINK_IMPL_IPCDA",
    [CMN_LINK_IMPL_IB]    = "aLink->mImpl == CMN_LINK_IMPL_IB",
};

} // namespace

int cmnLinkListenMapSock(cmnLink *aLink, int32_t aImpl, const cmnLinkOp *aOp, const cmnLinkListenOp *aListenOp)
{
    // The range check must stay ahead of the implementation check, which uses aImpl as an index
    // into the text table.
    VQE_ASSERT(aImpl >= 0 && aImpl < CMN_LINK_IMPL_MAX);
    VQE_ASSERT(aLink->mType == CMN_LINK_TYPE_LISTEN);
    VQE_ASSERT_TEXT(aLink->mImpl == aImpl, kCmnLinkListenImplAssertText[aImpl]);
    cmnLinkListen *sLink = static_cast<cmnLinkListen *>(aLink);
    sLink->mOp           = aOp;
    sLink->mListenOp     = aListenOp;
    return 0;
}

// Empties the caller's slot before freeing the block, so a failed free leaves no pointer through
// which it could be freed twice. An empty slot counts as success.
int cmnLinkPeerFreePendingSock(cmnLinkPeer *aLink, cmbBlock **aPendingBlock)
{
    if (*aPendingBlock != nullptr) {
        cmbBlock *sPending = *aPendingBlock;
        *aPendingBlock     = nullptr;
        if (aLink->mPool->mOp->mFreeBlock(aLink->mPool, sPending) != 0) {
            return -1;
        }
    }
    return 0;
}

// For the legacy packet type a sent block goes back to the pool here. With another type, or when
// the send fails, the block stays with the caller.
int cmnLinkPeerSendSock(cmnLinkPeer *aLink, vqpSock *aSock, cmbBlock *aBlock)
{
    // A send waits for the peer no longer than the thread's deadline (cmiSend's limit).
    if (cmnSockSend(aBlock, aLink, aSock, cmnWaitDeadlineLeft(VQP_TIME_INFINITE)) != 0) {
        return -1;
    }
    if (aLink->mPacketType == CMP_PACKET_TYPE_LEGACY) {
        return aLink->mPool->mOp->mFreeBlock(aLink->mPool, aBlock);
    }
    return 0;
}

int cmnLinkPeerAllocBlockSock(cmnLinkPeer *aLink, cmbBlock **aBlock)
{
    cmbBlock *sBlock = nullptr;
    if (aLink->mPool->mOp->mAllocBlock(aLink->mPool, &sBlock) != 0) {
        return -1;
    }
    // Leaves the front of the block free for the packet header. If the writer moves both fields on
    // together, they are equal at send time and cmnSockSendIo rewinds the cursor to 0, so the
    // header goes out ahead of the payload.
    sBlock->mDataSize = CMP_HEADER_SIZE;
    sBlock->mCursor   = CMP_HEADER_SIZE;
    *aBlock           = sBlock;
    return 0;
}

int cmnLinkPeerFreeBlockSock(cmnLinkPeer *aLink, cmbBlock *aBlock)
{
    return aLink->mPool->mOp->mFreeBlock(aLink->mPool, aBlock);
}

int cmnLinkPeerNoOpSock(cmnLinkPeer *) { return 0; }

// Succeeds without writing through the second argument, so the caller's value stays as it was.
int cmnLinkPeerAllocChannelSock(cmnLinkPeer *, int32_t *) { return 0; }

// aFormat may take at most two strings, as nothing else is passed; with a single "%s" the second
// may be null. Truncation has its own error, so a short buffer can be told from a formatting
// failure.
int cmnLinkInfoPrint(char *aBuffer, uint32_t aBufferSize, const char *aFormat, const char *aFirst,
                     const char *aSecond)
{
    vqp_rc_t sRc = vqpSnprintf(aBuffer, aBufferSize, aFormat, aFirst, aSecond);
    if (sRc == VQP_RC_TRUNCATED) {
        VQI_RAISE(CME_ERR_STRING_TRUNCATED);
    }
    if (sRc != VQP_RC_SUCCESS) {
        VQI_RAISE(CME_ERR_STRING_OUTPUT);
    }
    return 0;
}

// The options are set between open and bind because they influence the bind itself. A failure
// after the open leaves the socket open with its handle set, so closing it falls to the caller.
int cmnSockListen(vqpSock *aSock, int32_t aFamily, const struct sockaddr *aAddr, socklen_t aAddrLen,
                  vqp_bool_t aV6Only, uint32_t aBacklog)
{
    vqp_rc_t sRc = vqpSockOpen(aSock, aFamily, SOCK_STREAM, 0);
    if (sRc != VQP_RC_SUCCESS) {
        // Lets a later cmnSockClose pass over a socket that never opened.
        aSock->mHandle = -1;
        VQI_RAISE(CME_ERR_SOCKET_OPEN, (int32_t)sRc);
    }
    int32_t     sOn      = 1;
    // Stays null while the options are accepted, otherwise names the one refused. IPV6_V6ONLY is
    // not tried once SO_REUSEADDR has failed.
    const char *sRefused = nullptr;
    // SO_REUSEADDR lets a restarted server bind its port while old connections still sit in
    // TIME_WAIT. IPV6_V6ONLY keeps an IPv6 socket off IPv4 traffic, so an IPv4 socket can listen
    // on the same port.
    if (vqpSockSetOpt(aSock, SOL_SOCKET, SO_REUSEADDR, &sOn, sizeof(sOn)) != VQP_RC_SUCCESS) {
        sRefused = "SO_REUSEADDR";
    } else if (aV6Only == VQP_TRUE &&
               vqpSockSetOpt(aSock, IPPROTO_IPV6, IPV6_V6ONLY, &sOn, sizeof(sOn)) != VQP_RC_SUCCESS) {
        sRefused = "IPV6_V6ONLY";
    }
    if (sRefused != nullptr) {
        char sText[256];
        (void)vqpSnprintf(sText, sizeof(sText), "%s: %d", sRefused, errno);
        VQI_RAISE(CME_ERR_SETSOCKOPT, sText);
    }
    sRc = vqpSockBind(aSock, aAddr, aAddrLen, VQP_TRUE);
    if (sRc != VQP_RC_SUCCESS) {
        VQI_RAISE(CME_ERR_SOCKET_BIND, (int32_t)sRc);
    }
    if (vqpSockListen(aSock, (int32_t)aBacklog) != VQP_RC_SUCCESS) {
        VQI_RAISE(CME_ERR_SOCKET_LISTEN);
    }
    return 0;
}

namespace {

int cmnSockPlainAccept(void *aListenSock, void *aNewSock, struct sockaddr *aAddr, socklen_t *aAddrLen)
{
    if (vqpSockAccept(static_cast<vqpSock *>(aNewSock), static_cast<vqpSock *>(aListenSock), aAddr, aAddrLen) !=
        VQP_RC_SUCCESS) {
        VQI_RAISE(CME_ERR_ACCEPT);
    }
    return 0;
}

// Takes the waiting connection off the queue and closes it. Left there, it would keep the
// listening socket readable although no link can be made for it.
void cmnSockPlainDiscard(void *aListenSock)
{
    vqpSock                 sScratch = {-1, VQP_TRUE};
    struct sockaddr_storage sAddr;
    socklen_t               sAddrLen = sizeof(sAddr);
    if (vqpSockAccept(&sScratch, static_cast<vqpSock *>(aListenSock), reinterpret_cast<struct sockaddr *>(&sAddr),
                      &sAddrLen) == VQP_RC_SUCCESS) {
        (void)vqpSockClose(&sScratch);
    }
}

} // namespace

const cmnSockAcceptOp gCmnSockAcceptOpPlain = {
    .mAccept   = cmnSockPlainAccept,
    .mDiscard  = cmnSockPlainDiscard,
    .mAccepted = nullptr,
};

// Accepts one connection into a new peer link. The link is made before the accept because the
// accept writes straight into its descriptor. *aLinkPeer stays null unless every step succeeds.
int cmnLinkListenAcceptSock(cmnLinkListen *aLink, void *aListenSock, cmnLinkPeer **aLinkPeer,
                            cmnSockAcceptInto (*aInto)(void *aDesc), const cmnSockAcceptOp *aOp)
{
    cmnLink *sNewLink  = nullptr;
    void    *sDescAddr = nullptr;
    *aLinkPeer         = nullptr;

    if (cmnLinkAlloc(&sNewLink, CMN_LINK_TYPE_PEER_SERVER, aLink->mImpl) != 0 ||
        static_cast<cmnLinkPeer *>(sNewLink)->mPeerOp->mGetDesc(static_cast<cmnLinkPeer *>(sNewLink), &sDescAddr) !=
            0) {
        aOp->mDiscard(aListenSock);
        // The link exists here when only the descriptor lookup failed.
        if (sNewLink != nullptr) {
            VQE_ASSERT_TEXT(cmnLinkFree(sNewLink) == 0, "cmnLinkFree((cmnLink *)sLinkPeer) == VQI_SUCCESS");
        }
        return -1;
    }
    VQE_ASSERT_TEXT(sDescAddr != nullptr, "sDesc != NULL");
    cmnSockAcceptInto sInto    = aInto(sDescAddr);
    // Goes in as the room in the address buffer and comes back as the length of the peer's
    // address.
    socklen_t         sAddrLen = sInto.mAddrSize;
    if (aOp->mAccept(aListenSock, sInto.mSock, sInto.mAddr, &sAddrLen) != 0) {
        VQE_ASSERT_TEXT(cmnLinkFree(sNewLink) == 0, "cmnLinkFree((cmnLink *)sLinkPeer) == VQI_SUCCESS");
        return -1;
    }
    if (sInto.mAddrLen != nullptr) {
        *sInto.mAddrLen = (uint32_t)sAddrLen;
    }
    // The hook is optional; the plain table leaves it null.
    if (aOp->mAccepted != nullptr) {
        aOp->mAccepted(aLink, sDescAddr);
    }

    cmnLinkPeer *sPeer = static_cast<cmnLinkPeer *>(sNewLink);
    if (sPeer->mPeerOp->mSetOptions(sPeer, CMN_LINK_OPTION_NONE) != 0) {
        VQE_ASSERT_TEXT(cmnLinkFree(sNewLink) == 0, "cmnLinkFree((cmnLink *)sLinkPeer) == VQI_SUCCESS");
        return -1;
    }
    *aLinkPeer = sPeer;
    return 0;
}

int cmnLinkInfoPrintAddr(const cmnLinkInfoAddr *aAddr, char *aBuffer, uint32_t aBufferSize, int32_t aKey)
{
    const struct sockaddr  *sAddr    = nullptr;
    socklen_t               sAddrLen = 0;
    struct sockaddr_storage sLocal;
    switch (aKey) {
    case CMN_LINK_INFO_ALL:
    case CMN_LINK_INFO_REMOTE_ADDRESS:
    case CMN_LINK_INFO_REMOTE_IP:
    case CMN_LINK_INFO_REMOTE_PORT:
        sAddr    = reinterpret_cast<const struct sockaddr *>(aAddr->mRemote);
        sAddrLen = (socklen_t)aAddr->mRemoteLen;
        break;
    case CMN_LINK_INFO_IPC_KEY:
    case CMN_LINK_INFO_IPCDA_KEY:
    case CMN_LINK_INFO_IPCDA_CHANNEL:
        if (aAddr->mShmKeysReadLocal != VQP_TRUE) {
            VQI_RAISE(CME_ERR_UNSUPPORTED_LINK_INFO_KEY);
        }
        [[fallthrough]];
    case CMN_LINK_INFO_LOCAL_ADDRESS:
    case CMN_LINK_INFO_LOCAL_IP:
    case CMN_LINK_INFO_LOCAL_PORT:
        sAddrLen = sizeof(sLocal);
        if (aAddr->mGetLocal(aAddr->mSock, &sLocal, &sAddrLen) != 0) {
            VQI_RAISE(aAddr->mLocalFailure);
        }
        // The shared-memory keys end here as unsupported, but only after the local address was
        // read, so a failed read is reported first. The test relies on the three local keys being
        // numbered below CMN_LINK_INFO_IPC_KEY.
        if (aKey >= CMN_LINK_INFO_IPC_KEY) {
            VQI_RAISE(CME_ERR_UNSUPPORTED_LINK_INFO_KEY);
        }
        sAddr = reinterpret_cast<const struct sockaddr *>(&sLocal);
        break;
    case CMN_LINK_INFO_IMPL:
        return cmnLinkInfoPrint(aBuffer, aBufferSize, "%s", aAddr->mKind, nullptr);
    case CMN_LINK_INFO_REMOTE_SOCKADDR:
        // The address is copied as raw bytes without a terminator, so an exact fit passes: 16
        // bytes go into a buffer of 16.
        if (aAddr->mRemoteLen > aBufferSize) {
            VQI_RAISE(CME_ERR_STRING_TRUNCATED);
        }
        memcpy(aBuffer, aAddr->mRemote, aAddr->mRemoteLen);
        return 0;
    default:
        VQI_RAISE(CME_ERR_UNSUPPORTED_LINK_INFO_KEY);
    }

    char sHost[64];
    char sPort[8];
    // The numeric flags avoid a name lookup, so asking for link information does not wait for a
    // name server.
    if (vqpInetGetNameInfo(sAddr, sAddrLen, sHost, sizeof(sHost), NI_NUMERICHOST) != VQP_RC_SUCCESS ||
        vqpInetGetServInfo(sAddr, sAddrLen, sPort, sizeof(sPort), NI_NUMERICSERV) != VQP_RC_SUCCESS) {
        VQI_RAISE(CME_ERR_GETNAMEINFO);
    }
    switch (aKey) {
    case CMN_LINK_INFO_ALL: {
        // "TCP 127.0.0.1:20300": the kind's name is one of ours, never outside text.
        char sFormat[32];
        (void)vqpSnprintf(sFormat, sizeof(sFormat), "%s %%s:%%s", aAddr->mKind);
        return cmnLinkInfoPrint(aBuffer, aBufferSize, sFormat, sHost, sPort);
    }
    case CMN_LINK_INFO_LOCAL_ADDRESS:
    case CMN_LINK_INFO_REMOTE_ADDRESS:
        return cmnLinkInfoPrint(aBuffer, aBufferSize, "%s:%s", sHost, sPort);
    case CMN_LINK_INFO_LOCAL_IP:
    case CMN_LINK_INFO_REMOTE_IP:
        return cmnLinkInfoPrint(aBuffer, aBufferSize, "%s", sHost, nullptr);
    // Only the two port keys get this far; the first switch has returned or raised for the others.
    default:
        return cmnLinkInfoPrint(aBuffer, aBufferSize, "%s", sPort, nullptr);
    }
}
