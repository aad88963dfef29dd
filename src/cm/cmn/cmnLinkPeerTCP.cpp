// The TCP peer link.
#include <cstring>
#include <netinet/tcp.h>

#include "cm/cme/cme.h"
#include "cm/cmn/cmn.h"

namespace {

// Fits a plain TCP socket to the common peer-link interface. The map function hands a link two
// constant operation tables; later calls arrive through them, and the cast here, which checks
// nothing at run time, turns the link back into its TCP record. Connect fills the socket and
// remote address in mDesc, which the options and info calls then read, so it has to come first.
cmnLinkPeerTCP *cmnTCP(cmnLink *aLink) { return static_cast<cmnLinkPeerTCP *>(aLink); }

int cmnLinkPeerConnectTCP(cmnLinkPeer *aLink, cmiConnectArg *aConnectArg, int64_t aTimeout, int32_t aOption)
{
    cmnLinkPeerTCP *sLink = cmnTCP(aLink);
    if (cmnConnectByAddrInfo(&aConnectArg->mTCP, &gCmnSockConnectOpPlain, &sLink->mDesc.mSock, &sLink->mDesc.mAddr,
                             &sLink->mDesc.mAddrLen, aTimeout) != 0) {
        return -1;
    }
    // Goes through the link's own table, so the options are set only once a connection stands.
    return aLink->mPeerOp->mSetOptions(aLink, aOption);
}

} // namespace

int cmnLinkPeerSetOptionsTCP(cmnLinkPeer *aLink, int32_t aOption)
{
    vqpSock *sSock = &cmnTCP(aLink)->mDesc.mSock;
    int32_t  sOn   = 1;

    // Every refusal is ignored: the connection works without any of these.
    (void)vqpSockSetOpt(sSock, SOL_SOCKET, SO_KEEPALIVE, &sOn, sizeof(sOn));
    if (aOption == CMN_LINK_OPTION_LINGER) {
        // On with a time of zero: close drops unsent data and resets the connection instead of
        // waiting.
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

namespace {

// Takes the socket as void * to fit the mGetLocal callback, and turns the VQP code into 0 or -1.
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
    cmnLinkPeerTCP *sLink = cmnTCP(aLink);
    if (aKey == CMN_LINK_INFO_TCP_KERNEL_STAT) {
        // The kernel writes a binary tcp_info, not text, and cuts it to aBufferSize if that is
        // smaller.
        socklen_t sLength = (socklen_t)aBufferSize;
        vqp_rc_t  sRc     = vqpSockGetOpt(&sLink->mDesc.mSock, IPPROTO_TCP, TCP_INFO, aBuffer, &sLength);
        if (sRc != VQP_RC_SUCCESS) {
            char sText[256];
            (void)vqpSnprintf(sText, sizeof(sText), "TCP_INFO, errno=%d", (int)sRc);
            VQI_RAISE(CME_ERR_GETSOCKOPT, sText);
        }
        return 0;
    }
    // Only borrows pointers into the link. The remote address is the one kept at connect; the
    // local one is asked of the socket through mGetLocal.
    const cmnLinkInfoAddr sAddr = {.mKind      = "TCP",
                                   .mRemote    = &sLink->mDesc.mAddr,
                                   .mRemoteLen = sLink->mDesc.mAddrLen,
                                   .mGetLocal  = cmnSockGetLocalAddr,
                                   .mSock      = &sLink->mDesc.mSock,
                                   .mLocalFailure = CME_ERR_GETSOCKNAME};
    return cmnLinkInfoPrintAddr(&sAddr, aBuffer, aBufferSize, aKey);
}

constinit const cmnLinkOp gCmnLinkPeerOpTCPClient = cmnLinkPeerOpOf<cmnLinkPeerTCP>("TCP-PEER");

constinit const cmnLinkPeerOp gCmnLinkPeerPeerOpTCPClient =
    cmnLinkPeerPeerOpOf<cmnLinkPeerTCP>(cmnLinkPeerGetInfoTCP, cmnLinkPeerConnectTCP, cmnLinkPeerSetOptionsTCP);

int cmnLinkPeerMapTCP(cmnLink *aLink)
{
    return cmnLinkPeerMapSock(aLink, CMN_LINK_IMPL_TCP, &gCmnLinkPeerOpTCPClient, &gCmnLinkPeerPeerOpTCPClient);
}

uint32_t cmnLinkPeerSizeTCP() { return (uint32_t)sizeof(cmnLinkPeerTCP); }
