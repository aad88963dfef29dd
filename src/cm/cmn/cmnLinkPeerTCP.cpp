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

int cmnLinkPeerGetInfoTCP(cmnLinkPeer *aLink, char *aBuffer, uint32_t aBufferSize, int32_t aKey)
{
    return cmnLinkDescGetInfo(&cmnTCP(aLink)->mDesc, "TCP %s:%s", "TCP", aBuffer, aBufferSize, aKey);
}

int cmnLinkDescGetInfo(cmnLinkDescTCP *aDesc, const char *aAllFormat, const char *aImplText, char *aBuffer,
                       uint32_t aBufferSize, int32_t aKey)
{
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
        sAddr    = reinterpret_cast<const struct sockaddr *>(&aDesc->mAddr);
        sAddrLen = (socklen_t)aDesc->mAddrLen;
        break;
    case CMN_LINK_INFO_LOCAL_ADDRESS:
    case CMN_LINK_INFO_LOCAL_IP:
    case CMN_LINK_INFO_LOCAL_PORT:
        sAddrLen = sizeof(sLocal);
        if (vqpSockGetName(&aDesc->mSock, reinterpret_cast<struct sockaddr *>(&sLocal), &sAddrLen) !=
            VQP_RC_SUCCESS) {
            VQI_RAISE(CME_ERR_GETSOCKNAME);
        }
        sAddr = reinterpret_cast<const struct sockaddr *>(&sLocal);
        break;
    case CMN_LINK_INFO_IMPL:
        return cmnLinkInfoPrint(aBuffer, aBufferSize, "%s", aImplText, nullptr);
    case CMN_LINK_INFO_REMOTE_SOCKADDR:
        if (aDesc->mAddrLen > aBufferSize) {
            VQI_RAISE(CME_ERR_STRING_TRUNCATED);
        }
        memcpy(aBuffer, &aDesc->mAddr, aDesc->mAddrLen);
        return 0;
    case CMN_LINK_INFO_TCP_KERNEL_STAT: {
        socklen_t sLength = (socklen_t)aBufferSize;
        vqp_rc_t  sRc     = vqpSockGetOpt(&aDesc->mSock, IPPROTO_TCP, TCP_INFO, aBuffer, &sLength);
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
        return cmnLinkInfoPrint(aBuffer, aBufferSize, aAllFormat, sHost, sPort);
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

constinit const cmnLinkOp gCmnLinkPeerOpTCPClient = cmnLinkPeerOpOf<cmnLinkPeerTCP>("TCP-PEER");

constinit const cmnLinkPeerOp gCmnLinkPeerPeerOpTCPClient =
    cmnLinkPeerPeerOpOf<cmnLinkPeerTCP>(cmnLinkPeerGetInfoTCP, cmnLinkPeerConnectTCP, cmnLinkPeerSetOptionsTCP);

int cmnLinkPeerMapTCP(cmnLink *aLink)
{
    return cmnLinkPeerMapSock(aLink, CMN_LINK_IMPL_TCP, &gCmnLinkPeerOpTCPClient, &gCmnLinkPeerPeerOpTCPClient);
}

uint32_t cmnLinkPeerSizeTCP() { return (uint32_t)sizeof(cmnLinkPeerTCP); }
