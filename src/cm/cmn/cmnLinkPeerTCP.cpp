// The TCP peer link.
#include <cerrno>
#include <cstring>
#include <netinet/tcp.h>

#include "cm/cme/cme.h"
#include "cm/cmn/cmn.h"
#include "core/vqe/vqe.h"

namespace {

cmnLinkPeerTCP *cmnTCP(cmnLink *aLink) { return static_cast<cmnLinkPeerTCP *>(aLink); }

int cmnLinkPeerInitializeTCP(cmnLink *aLink)
{
    cmnLinkPeerTCP *sLink          = cmnTCP(aLink);
    sLink->mDesc.mSock.mHandle    = -1;
    sLink->mDesc.mSock.mBlockMode = VQP_TRUE;
    sLink->mDesc.mAddrLen         = 0;
    sLink->mDispatchInfo          = 0;
    sLink->mPendingBlock          = nullptr;
    return 0;
}

int cmnLinkPeerCloseTCP(cmnLink *aLink)
{
    cmnLinkPeerTCP *sLink = cmnTCP(aLink);
    if (sLink->mDesc.mSock.mHandle != -1) {
        if (vqpSockClose(&sLink->mDesc.mSock) != VQP_RC_SUCCESS) {
            VQI_RAISE(CME_ERR_SYSTEM_FUNCTION, "close()");
        }
        sLink->mDesc.mSock.mHandle = -1;
    }
    return 0;
}

int cmnLinkPeerFinalizeTCP(cmnLink *aLink)
{
    cmnLinkPeerTCP *sLink = cmnTCP(aLink);
    if (aLink->mOp->mClose(aLink) != 0) {
        return -1;
    }
    if (sLink->mPendingBlock != nullptr) {
        cmbBlock *sPending   = sLink->mPendingBlock;
        sLink->mPendingBlock = nullptr;
        if (sLink->mPool->mOp->mFreeBlock(sLink->mPool, sPending) != 0) {
            return -1;
        }
    }
    return 0;
}

int cmnLinkPeerGetSockTCP(cmnLink *aLink, void **aSocket)
{
    *aSocket = &cmnTCP(aLink)->mDesc.mSock;
    return 0;
}

int cmnLinkPeerGetDispatchInfoTCP(cmnLink *aLink, void *aDispatchInfo)
{
    *static_cast<int32_t *>(aDispatchInfo) = cmnTCP(aLink)->mDispatchInfo;
    return 0;
}

int cmnLinkPeerSetDispatchInfoTCP(cmnLink *aLink, void *aDispatchInfo)
{
    cmnTCP(aLink)->mDispatchInfo = *static_cast<int32_t *>(aDispatchInfo);
    return 0;
}

int cmnLinkPeerSetBlockingModeTCP(cmnLinkPeer *aLink, vqp_bool_t aBlockingMode)
{
    return cmnSockSetBlockingMode(&cmnTCP(aLink)->mDesc.mSock, aBlockingMode);
}

int cmnLinkPeerGetDescTCP(cmnLinkPeer *aLink, void **aDesc)
{
    *aDesc = &cmnTCP(aLink)->mDesc;
    return 0;
}

int cmnLinkPeerConnectTCP(cmnLinkPeer *aLink, cmiConnectArg *aConnectArg, int64_t aTimeout, int32_t aOption)
{
    cmnLinkPeerTCP *sLink = cmnTCP(aLink);
    if (cmnConnectByAddrInfo(&aConnectArg->mTCP, &gCmnSockConnectOpPlain, &sLink->mDesc.mSock, &sLink->mDesc.mAddr,
                             &sLink->mDesc.mAddrLen, aTimeout) != 0) {
        return -1;
    }
    return aLink->mPeerOp->mSetOptions(aLink, aOption);
}

int cmnLinkPeerHandshakeTCP(cmnLinkPeer *) { return 0; }

int cmnLinkPeerReqCompleteTCP(cmnLinkPeer *) { return 0; }

int cmnLinkPeerResCompleteTCP(cmnLinkPeer *) { return 0; }

int cmnLinkPeerAllocChannelTCP(cmnLinkPeer *, int32_t *) { return 0; }

int cmnLinkPeerShutdownTCP(cmnLinkPeer *aLink, int32_t aDirection, int32_t)
{
    vqp_rc_t sRc = vqpSockShutdown(&cmnTCP(aLink)->mDesc.mSock, aDirection);
    if (sRc != VQP_RC_SUCCESS && sRc != ENOTCONN) {
        VQI_RAISE(CME_ERR_SOCKET_SHUTDOWN);
    }
    return 0;
}

int cmnLinkPeerRecvTCP(cmnLinkPeer *aLink, cmbBlock **aBlock, cmpHeader *aHeader, int64_t aTimeout)
{
    cmnLinkPeerTCP *sLink = cmnTCP(aLink);
    return cmnLinkPeerRecvSock(aLink, &sLink->mDesc.mSock, &sLink->mPendingBlock, aBlock, aHeader, aTimeout);
}

int cmnLinkPeerSendTCP(cmnLinkPeer *aLink, cmbBlock *aBlock)
{
    if (cmnSockSend(aBlock, aLink, &cmnTCP(aLink)->mDesc.mSock, VQP_TIME_INFINITE) != 0) {
        return -1;
    }
    if (aLink->mPacketType == CMP_PACKET_TYPE_LEGACY) {
        return aLink->mPool->mOp->mFreeBlock(aLink->mPool, aBlock);
    }
    return 0;
}

int cmnLinkPeerCheckTCP(cmnLinkPeer *aLink, vqp_bool_t *aIsClosed)
{
    return cmnSockCheck(aLink, &cmnTCP(aLink)->mDesc.mSock, aIsClosed);
}

vqp_bool_t cmnLinkPeerHasPendingRequestTCP(cmnLinkPeer *aLink)
{
    return cmnTCP(aLink)->mPendingBlock != nullptr ? VQP_TRUE : VQP_FALSE;
}

int cmnLinkPeerAllocBlockTCP(cmnLinkPeer *aLink, cmbBlock **aBlock)
{
    cmbBlock *sBlock = nullptr;
    if (aLink->mPool->mOp->mAllocBlock(aLink->mPool, &sBlock) != 0) {
        return -1;
    }
    sBlock->mDataSize = CMP_HEADER_SIZE;
    sBlock->mCursor   = CMP_HEADER_SIZE;
    *aBlock           = sBlock;
    return 0;
}

int cmnLinkPeerFreeBlockTCP(cmnLinkPeer *aLink, cmbBlock *aBlock)
{
    return aLink->mPool->mOp->mFreeBlock(aLink->mPool, aBlock);
}

int cmnLinkPeerGetSndBufSizeTCP(cmnLinkPeer *aLink, int32_t *aSize)
{
    return cmnSockGetSndBufSize(&cmnTCP(aLink)->mDesc.mSock, aSize);
}

int cmnLinkPeerSetSndBufSizeTCP(cmnLinkPeer *aLink, int32_t aSize)
{
    return cmnSockSetSndBufSize(&cmnTCP(aLink)->mDesc.mSock, aSize);
}

int cmnLinkPeerGetRcvBufSizeTCP(cmnLinkPeer *aLink, int32_t *aSize)
{
    return cmnSockGetRcvBufSize(&cmnTCP(aLink)->mDesc.mSock, aSize);
}

int cmnLinkPeerSetRcvBufSizeTCP(cmnLinkPeer *aLink, int32_t aSize)
{
    return cmnSockSetRcvBufSize(&cmnTCP(aLink)->mDesc.mSock, aSize);
}

// Formats into the caller's buffer: a text that does not fit is "String truncated".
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

} // namespace

int cmnLinkPeerSetOptionsTCP(cmnLinkPeer *aLink, int32_t aOption)
{
    vqpSock *sSock = &cmnTCP(aLink)->mDesc.mSock;
    int32_t  sOn   = 1;

    // Every refusal is ignored: the connection works without any of these.
    (void)vqpSockSetOpt(sSock, SOL_SOCKET, SO_KEEPALIVE, &sOn, sizeof(sOn));
    if (aOption == CMN_LINK_OPTION_LINGER) {
        struct linger sLinger = {.l_onoff = 1, .l_linger = 0};
        (void)vqpSockSetOpt(sSock, SOL_SOCKET, SO_LINGER, &sLinger, sizeof(sLinger));
    } else if (aOption == CMN_LINK_OPTION_REUSE) {
        (void)vqpSockSetOpt(sSock, SOL_SOCKET, SO_REUSEADDR, &sOn, sizeof(sOn));
    }
    (void)vqpSockSetOpt(sSock, IPPROTO_TCP, TCP_NODELAY, &sOn, sizeof(sOn));
    int32_t sSize = 65536;
    (void)vqpSockSetOpt(sSock, SOL_SOCKET, SO_SNDBUF, &sSize, sizeof(sSize));
    (void)vqpSockSetOpt(sSock, SOL_SOCKET, SO_RCVBUF, &sSize, sizeof(sSize));
    return 0;
}

int cmnLinkPeerGetInfoTCP(cmnLinkPeer *aLink, char *aBuffer, uint32_t aBufferSize, int32_t aKey)
{
    cmnLinkPeerTCP *sLink = cmnTCP(aLink);
    if (aKey < 0 || aKey >= CMN_LINK_INFO_MAX) {
        VQI_RAISE(CME_ERR_UNSUPPORTED_LINK_INFO_KEY);
    }

    const struct sockaddr  *sAddr    = nullptr;
    socklen_t               sAddrLen = 0;
    struct sockaddr_storage sLocal;
    switch (aKey) {
    case CMN_LINK_INFO_ALL:
    case CMN_LINK_INFO_REMOTE_ADDRESS:
    case CMN_LINK_INFO_REMOTE_IP:
    case CMN_LINK_INFO_REMOTE_PORT:
        sAddr    = reinterpret_cast<const struct sockaddr *>(&sLink->mDesc.mAddr);
        sAddrLen = (socklen_t)sLink->mDesc.mAddrLen;
        break;
    case CMN_LINK_INFO_LOCAL_ADDRESS:
    case CMN_LINK_INFO_LOCAL_IP:
    case CMN_LINK_INFO_LOCAL_PORT:
        sAddrLen = sizeof(sLocal);
        if (vqpSockGetName(&sLink->mDesc.mSock, reinterpret_cast<struct sockaddr *>(&sLocal), &sAddrLen) !=
            VQP_RC_SUCCESS) {
            VQI_RAISE(CME_ERR_GETSOCKNAME);
        }
        sAddr = reinterpret_cast<const struct sockaddr *>(&sLocal);
        break;
    case CMN_LINK_INFO_IMPL:
        return cmnLinkInfoPrint(aBuffer, aBufferSize, "%s", "TCP", nullptr);
    case CMN_LINK_INFO_REMOTE_SOCKADDR:
        if (sLink->mDesc.mAddrLen > aBufferSize) {
            VQI_RAISE(CME_ERR_STRING_TRUNCATED);
        }
        memcpy(aBuffer, &sLink->mDesc.mAddr, sLink->mDesc.mAddrLen);
        return 0;
    case CMN_LINK_INFO_TCP_KERNEL_STAT: {
        socklen_t sLength = (socklen_t)aBufferSize;
        vqp_rc_t  sRc     = vqpSockGetOpt(&sLink->mDesc.mSock, IPPROTO_TCP, TCP_INFO, aBuffer, &sLength);
        if (sRc != VQP_RC_SUCCESS) {
            char sText[256];
            (void)vqpSnprintf(sText, sizeof(sText), "TCP_INFO, errno=%d", (int)sRc);
            VQI_RAISE(CME_ERR_GETSOCKOPT, sText);
        }
        return 0;
    }
    default:
        VQI_RAISE(CME_ERR_UNSUPPORTED_LINK_INFO_KEY);
    }

    char sHost[64];
    char sPort[8];
    if (vqpInetGetNameInfo(sAddr, sAddrLen, sHost, sizeof(sHost), NI_NUMERICHOST) != VQP_RC_SUCCESS ||
        vqpInetGetServInfo(sAddr, sAddrLen, sPort, sizeof(sPort), NI_NUMERICSERV) != VQP_RC_SUCCESS) {
        VQI_RAISE(CME_ERR_GETNAMEINFO);
    }
    switch (aKey) {
    case CMN_LINK_INFO_ALL:
        return cmnLinkInfoPrint(aBuffer, aBufferSize, "TCP %s:%s", sHost, sPort);
    case CMN_LINK_INFO_LOCAL_ADDRESS:
    case CMN_LINK_INFO_REMOTE_ADDRESS:
        return cmnLinkInfoPrint(aBuffer, aBufferSize, "%s:%s", sHost, sPort);
    case CMN_LINK_INFO_LOCAL_IP:
    case CMN_LINK_INFO_REMOTE_IP:
        return cmnLinkInfoPrint(aBuffer, aBufferSize, "%s", sHost, nullptr);
    default:
        return cmnLinkInfoPrint(aBuffer, aBufferSize, "%s", sPort, nullptr);
    }
}

const cmnLinkOp gCmnLinkPeerOpTCPClient = {
    .mName            = "TCP-PEER",
    .mInitialize      = cmnLinkPeerInitializeTCP,
    .mFinalize        = cmnLinkPeerFinalizeTCP,
    .mClose           = cmnLinkPeerCloseTCP,
    .mGetSocket       = cmnLinkPeerGetSockTCP,
    .mGetDispatchInfo = cmnLinkPeerGetDispatchInfoTCP,
    .mSetDispatchInfo = cmnLinkPeerSetDispatchInfoTCP,
};

const cmnLinkPeerOp gCmnLinkPeerPeerOpTCPClient = {
    .mSetBlockingMode   = cmnLinkPeerSetBlockingModeTCP,
    .mGetInfo           = cmnLinkPeerGetInfoTCP,
    .mGetDesc           = cmnLinkPeerGetDescTCP,
    .mConnect           = cmnLinkPeerConnectTCP,
    .mSetOptions        = cmnLinkPeerSetOptionsTCP,
    .mAllocChannel      = cmnLinkPeerAllocChannelTCP,
    .mHandshake         = cmnLinkPeerHandshakeTCP,
    .mShutdown          = cmnLinkPeerShutdownTCP,
    .mRecv              = cmnLinkPeerRecvTCP,
    .mSend              = cmnLinkPeerSendTCP,
    .mReqComplete       = cmnLinkPeerReqCompleteTCP,
    .mResComplete       = cmnLinkPeerResCompleteTCP,
    .mCheck             = cmnLinkPeerCheckTCP,
    .mHasPendingRequest = cmnLinkPeerHasPendingRequestTCP,
    .mAllocBlock        = cmnLinkPeerAllocBlockTCP,
    .mFreeBlock         = cmnLinkPeerFreeBlockTCP,
    .mReserved1         = nullptr,
    .mReserved2         = nullptr,
    .mReserved3         = nullptr,
    .mReserved4         = nullptr,
    .mGetSndBufSize     = cmnLinkPeerGetSndBufSizeTCP,
    .mSetSndBufSize     = cmnLinkPeerSetSndBufSizeTCP,
    .mGetRcvBufSize     = cmnLinkPeerGetRcvBufSizeTCP,
    .mSetRcvBufSize     = cmnLinkPeerSetRcvBufSizeTCP,
};

int cmnLinkPeerMapTCP(cmnLink *aLink)
{
    VQE_ASSERT(aLink->mType == CMN_LINK_TYPE_PEER_SERVER || aLink->mType == CMN_LINK_TYPE_PEER_CLIENT);
    VQE_ASSERT(aLink->mImpl == CMN_LINK_IMPL_TCP);
    cmnLinkPeer *sLink = static_cast<cmnLinkPeer *>(aLink);
    if (cmbPoolGetSharedPool(&sLink->mPool, CMB_POOL_IMPL_LOCAL) != 0) {
        return -1;
    }
    sLink->mOp          = &gCmnLinkPeerOpTCPClient;
    sLink->mPeerOp      = &gCmnLinkPeerPeerOpTCPClient;
    sLink->mUserPointer = nullptr;
    return 0;
}

uint32_t cmnLinkPeerSizeTCP() { return (uint32_t)sizeof(cmnLinkPeerTCP); }
