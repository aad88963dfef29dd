// The TCP peer link.
#include <cstring>
#include <netinet/tcp.h>

#include "cm/cme/cme.h"
#include "cm/cmn/cmn.h"

namespace {

cmnLinkPeerTCP *cmnTCP(cmnLink *aLink) { return static_cast<cmnLinkPeerTCP *>(aLink); }

int cmnLinkPeerConnectTCP(cmnLinkPeer *aLink, cmiConnectArg *aConnectArg, int64_t aTimeout, int32_t aOption)
{
    cmnLinkPeerTCP *sLink = cmnTCP(aLink);
    if (cmnConnectByAddrInfo(&aConnectArg->mTCP, &gCmnSockConnectOpPlain, &sLink->mDesc.mSock, &sLink->mDesc.mAddr,
                             &sLink->mDesc.mAddrLen, aTimeout) != 0) {
        return -1;
    }
    return aLink->mPeerOp->mSetOptions(aLink, aOption);
}

} // namespace

int cmnLinkPeerSetOptionsTCP(cmnLinkPeer *aLink, int32_t aOption)
{
    return cmnSockSetPeerOptions(&cmnTCP(aLink)->mDesc.mSock, aOption);
}

int cmnSockSetPeerOptions(vqpSock *aSock, int32_t aOption)
{
    int32_t sOn = 1;

    // Every refusal is ignored: the connection works without any of these.
    (void)vqpSockSetOpt(aSock, SOL_SOCKET, SO_KEEPALIVE, &sOn, sizeof(sOn));
    if (aOption == CMN_LINK_OPTION_LINGER) {
        struct linger sLinger = {.l_onoff = 1, .l_linger = 0};
        (void)vqpSockSetOpt(aSock, SOL_SOCKET, SO_LINGER, &sLinger, sizeof(sLinger));
    } else if (aOption == CMN_LINK_OPTION_REUSE) {
        (void)vqpSockSetOpt(aSock, SOL_SOCKET, SO_REUSEADDR, &sOn, sizeof(sOn));
    }
    (void)vqpSockSetOpt(aSock, IPPROTO_TCP, TCP_NODELAY, &sOn, sizeof(sOn));
    int32_t sSize = 65536;
    (void)vqpSockSetOpt(aSock, SOL_SOCKET, SO_SNDBUF, &sSize, sizeof(sSize));
    (void)vqpSockSetOpt(aSock, SOL_SOCKET, SO_RCVBUF, &sSize, sizeof(sSize));
    return 0;
}

namespace {

int cmnSockGetLocalAddr(void *aSock, struct sockaddr_storage *aAddr, socklen_t *aAddrLen)
{
    return vqpSockGetName(static_cast<vqpSock *>(aSock), reinterpret_cast<struct sockaddr *>(aAddr), aAddrLen) ==
                   VQP_RC_SUCCESS
               ? 0
               : -1;
}

} // namespace

int cmnLinkPeerGetInfoTCP(cmnLinkPeer *aLink, char *aBuffer, uint32_t aBufferSize, int32_t aKey)
{
    return cmnLinkDescGetInfo(&cmnTCP(aLink)->mDesc, "TCP", aBuffer, aBufferSize, aKey);
}

int cmnLinkDescGetInfo(cmnLinkDescTCP *aDesc, const char *aKind, char *aBuffer, uint32_t aBufferSize, int32_t aKey)
{
    if (aKey == CMN_LINK_INFO_TCP_KERNEL_STAT) {
        socklen_t sLength = (socklen_t)aBufferSize;
        vqp_rc_t  sRc     = vqpSockGetOpt(&aDesc->mSock, IPPROTO_TCP, TCP_INFO, aBuffer, &sLength);
        if (sRc != VQP_RC_SUCCESS) {
            char sText[256];
            (void)vqpSnprintf(sText, sizeof(sText), "TCP_INFO, errno=%d", (int)sRc);
            VQI_RAISE(CME_ERR_GETSOCKOPT, sText);
        }
        return 0;
    }
    const cmnLinkInfoAddr sAddr = {.mKind         = aKind,
                                   .mRemote       = &aDesc->mAddr,
                                   .mRemoteLen    = aDesc->mAddrLen,
                                   .mGetLocal     = cmnSockGetLocalAddr,
                                   .mSock         = &aDesc->mSock,
                                   .mLocalFailure = CME_ERR_GETSOCKNAME,
                                   .mShmKeysReadLocal = VQP_TRUE};
    return cmnLinkInfoPrintAddr(&sAddr, aBuffer, aBufferSize, aKey);
}

// The TCP peer link's operations by name, each the shared socket-link step (cmn.h) fitted
// to the TCP record; Connect, SetOptions and GetInfo are the link's own, above.
namespace {

constexpr auto cmnLinkPeerInitializeTCP        = cmnLinkPeerInitializeOf<cmnLinkPeerTCP>;
constexpr auto cmnLinkPeerFinalizeTCP          = cmnLinkPeerFinalizeOf<cmnLinkPeerTCP>;
constexpr auto cmnLinkPeerCloseTCP             = cmnLinkPeerCloseOf<cmnLinkPeerTCP>;
constexpr auto cmnLinkPeerGetSockTCP           = cmnLinkGetSocketOf<cmnLinkPeerTCP>;
constexpr auto cmnLinkPeerGetDispatchInfoTCP   = cmnLinkGetDispatchInfoOf<cmnLinkPeerTCP>;
constexpr auto cmnLinkPeerSetDispatchInfoTCP   = cmnLinkSetDispatchInfoOf<cmnLinkPeerTCP>;
constexpr auto cmnLinkPeerSetBlockingModeTCP   = cmnLinkPeerSetBlockingModeOf<cmnLinkPeerTCP>;
constexpr auto cmnLinkPeerGetDescTCP           = cmnLinkPeerGetDescOf<cmnLinkPeerTCP>;
constexpr auto cmnLinkPeerAllocChannelTCP      = cmnLinkPeerAllocChannelSock;
constexpr auto cmnLinkPeerHandshakeTCP         = cmnLinkPeerNoOpSock;
constexpr auto cmnLinkPeerShutdownTCP          = cmnLinkPeerShutdownOf<cmnLinkPeerTCP>;
constexpr auto cmnLinkPeerRecvTCP              = cmnLinkPeerRecvOf<cmnLinkPeerTCP>;
constexpr auto cmnLinkPeerSendTCP              = cmnLinkPeerSendOf<cmnLinkPeerTCP>;
constexpr auto cmnLinkPeerReqCompleteTCP       = cmnLinkPeerNoOpSock;
constexpr auto cmnLinkPeerResCompleteTCP       = cmnLinkPeerNoOpSock;
constexpr auto cmnLinkPeerCheckTCP             = cmnLinkPeerCheckOf<cmnLinkPeerTCP>;
constexpr auto cmnLinkPeerHasPendingRequestTCP = cmnLinkPeerHasPendingRequestOf<cmnLinkPeerTCP>;
constexpr auto cmnLinkPeerAllocBlockTCP        = cmnLinkPeerAllocBlockSock;
constexpr auto cmnLinkPeerFreeBlockTCP         = cmnLinkPeerFreeBlockSock;
constexpr auto cmnLinkPeerGetSndBufSizeTCP     = cmnLinkPeerGetSndBufSizeOf<cmnLinkPeerTCP>;
constexpr auto cmnLinkPeerSetSndBufSizeTCP     = cmnLinkPeerSetSndBufSizeOf<cmnLinkPeerTCP>;
constexpr auto cmnLinkPeerGetRcvBufSizeTCP     = cmnLinkPeerGetRcvBufSizeOf<cmnLinkPeerTCP>;
constexpr auto cmnLinkPeerSetRcvBufSizeTCP     = cmnLinkPeerSetRcvBufSizeOf<cmnLinkPeerTCP>;

} // namespace

constinit const cmnLinkOp gCmnLinkPeerOpTCPClient = {
    .mName            = "TCP-PEER",
    .mInitialize      = cmnLinkPeerInitializeTCP,
    .mFinalize        = cmnLinkPeerFinalizeTCP,
    .mClose           = cmnLinkPeerCloseTCP,
    .mGetSocket       = cmnLinkPeerGetSockTCP,
    .mGetDispatchInfo = cmnLinkPeerGetDispatchInfoTCP,
    .mSetDispatchInfo = cmnLinkPeerSetDispatchInfoTCP,
};

constinit const cmnLinkPeerOp gCmnLinkPeerPeerOpTCPClient = {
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
    // the four reserved slots stay empty
    .mGetSndBufSize     = cmnLinkPeerGetSndBufSizeTCP,
    .mSetSndBufSize     = cmnLinkPeerSetSndBufSizeTCP,
    .mGetRcvBufSize     = cmnLinkPeerGetRcvBufSizeTCP,
    .mSetRcvBufSize     = cmnLinkPeerSetRcvBufSizeTCP,
};

int cmnLinkPeerMapTCP(cmnLink *aLink)
{
    return cmnLinkPeerMapSock(aLink, CMN_LINK_IMPL_TCP, &gCmnLinkPeerOpTCPClient, &gCmnLinkPeerPeerOpTCPClient);
}

uint32_t cmnLinkPeerSizeTCP() { return (uint32_t)sizeof(cmnLinkPeerTCP); }
