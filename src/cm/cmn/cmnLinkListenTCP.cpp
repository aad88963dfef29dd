// The listening TCP link.
#include <cerrno>
#include <cstring>

#include "cm/cme/cme.h"
#include "cm/cmn/cmn.h"
#include "core/vqe/vqe.h"

namespace {

cmnLinkListenTCP *cmnListenTCP(cmnLink *aLink) { return static_cast<cmnLinkListenTCP *>(aLink); }

int cmnLinkListenInitializeTCP(cmnLink *aLink)
{
    cmnLinkListenTCP *sLink  = cmnListenTCP(aLink);
    sLink->mSock.mHandle    = -1;
    sLink->mSock.mBlockMode = VQP_TRUE;
    sLink->mDispatchInfo    = 0;
    return 0;
}

int cmnLinkListenCloseTCP(cmnLink *aLink)
{
    cmnLinkListenTCP *sLink = cmnListenTCP(aLink);
    if (sLink->mSock.mHandle != -1) {
        (void)vqpSockClose(&sLink->mSock);
        sLink->mSock.mHandle = -1;
    }
    return 0;
}

int cmnLinkListenFinalizeTCP(cmnLink *aLink) { return aLink->mOp->mClose(aLink) == 0 ? 0 : -1; }

int cmnLinkListenGetSocketTCP(cmnLink *aLink, void **aSocket)
{
    *aSocket = &cmnListenTCP(aLink)->mSock;
    return 0;
}

int cmnLinkListenGetDispatchInfoTCP(cmnLink *aLink, void *aDispatchInfo)
{
    *static_cast<int32_t *>(aDispatchInfo) = cmnListenTCP(aLink)->mDispatchInfo;
    return 0;
}

int cmnLinkListenSetDispatchInfoTCP(cmnLink *aLink, void *aDispatchInfo)
{
    cmnListenTCP(aLink)->mDispatchInfo = *static_cast<int32_t *>(aDispatchInfo);
    return 0;
}

int cmnLinkListenRaiseSetOpt(const char *aOptionName)
{
    char sText[256];
    (void)vqpSnprintf(sText, sizeof(sText), "%s: %d", aOptionName, errno);
    VQI_RAISE(CME_ERR_SETSOCKOPT, sText);
}

int cmnLinkListenListenTCP(cmnLinkListen *aLink, cmiListenArg *aListenArg)
{
    cmnLinkListenTCP      *sLink = cmnListenTCP(aLink);
    const cmiTCPListenArg *sArg  = &aListenArg->mTCP;
    if (sLink->mSock.mHandle != -1) {
        VQI_RAISE(CME_ERR_SOCKET_ALREADY_OPENED);
    }

    char sService[8];
    (void)vqpSnprintf(sService, sizeof(sService), "%u", (unsigned)sArg->mPort);
    // A listener asked to stay on one address (loopback, say) is not reachable on any other.
    int32_t sFlags = sArg->mBindAddr == nullptr ? AI_PASSIVE : (AI_NUMERICHOST | AI_NUMERICSERV);
    struct addrinfo *sList = nullptr;
    vqp_rc_t         sRc   = vqpInetGetAddrInfo(&sList, sArg->mBindAddr, sService, SOCK_STREAM, sFlags,
                                                sArg->mIPv6 == 0 ? AF_INET : AF_INET6);
    if (sRc != VQP_RC_SUCCESS || sList == nullptr) {
        char        sText[256];
        const char *sResolverText = nullptr;
        if (sRc != VQP_RC_SUCCESS && vqpInetGetStrError(sRc, &sResolverText) == VQP_RC_SUCCESS &&
            sResolverText != nullptr) {
            (void)vqpSnprintf(sText, sizeof(sText), "%s", sResolverText);
        } else {
            (void)vqpSnprintf(sText, sizeof(sText), "%d", (int)sRc);
        }
        vqpInetFreeAddrInfo(sList);
        VQI_RAISE(CME_ERR_GETADDRINFO, sText);
    }

    int              sResult = -1;
    int32_t          sOn     = 1;
    struct addrinfo *sAddr   = sList;
    sRc                      = vqpSockOpen(&sLink->mSock, sAddr->ai_family, sAddr->ai_socktype, sAddr->ai_protocol);
    if (sRc != VQP_RC_SUCCESS) {
        sLink->mSock.mHandle = -1;
        VQI_SET_ERROR(CME_ERR_SOCKET_OPEN, (int32_t)sRc);
    } else if (vqpSockSetOpt(&sLink->mSock, SOL_SOCKET, SO_REUSEADDR, &sOn, sizeof(sOn)) != VQP_RC_SUCCESS) {
        (void)cmnLinkListenRaiseSetOpt("SO_REUSEADDR");
    } else if (sAddr->ai_family == AF_INET6 && sArg->mIPv6 == 2 &&
               vqpSockSetOpt(&sLink->mSock, IPPROTO_IPV6, IPV6_V6ONLY, &sOn, sizeof(sOn)) != VQP_RC_SUCCESS) {
        (void)cmnLinkListenRaiseSetOpt("IPV6_V6ONLY");
    } else if ((sRc = vqpSockBind(&sLink->mSock, sAddr->ai_addr, sAddr->ai_addrlen, VQP_TRUE)) != VQP_RC_SUCCESS) {
        VQI_SET_ERROR(CME_ERR_SOCKET_BIND, (int32_t)sRc);
    } else if (vqpSockListen(&sLink->mSock, (int32_t)sArg->mBacklog) != VQP_RC_SUCCESS) {
        VQI_SET_ERROR(CME_ERR_SOCKET_LISTEN);
    } else {
        sResult = 0;
    }
    vqpInetFreeAddrInfo(sList);
    return sResult;
}

int cmnLinkListenAcceptTCP(cmnLinkListen *aLink, cmnLinkPeer **aLinkPeer)
{
    cmnLinkListenTCP *sLink     = cmnListenTCP(aLink);
    cmnLink          *sNewLink  = nullptr;
    void             *sDescAddr = nullptr;
    *aLinkPeer                  = nullptr;

    if (cmnLinkAlloc(&sNewLink, CMN_LINK_TYPE_PEER_SERVER, aLink->mImpl) != 0 ||
        static_cast<cmnLinkPeer *>(sNewLink)->mPeerOp->mGetDesc(static_cast<cmnLinkPeer *>(sNewLink), &sDescAddr) !=
            0) {
        // The waiting connection is taken off the queue all the same, so that its
        // client sees a closed connection instead of hanging.
        vqpSock                 sScratch = {-1, VQP_TRUE};
        struct sockaddr_storage sAddr;
        socklen_t               sAddrLen = sizeof(sAddr);
        if (vqpSockAccept(&sScratch, &sLink->mSock, reinterpret_cast<struct sockaddr *>(&sAddr), &sAddrLen) ==
            VQP_RC_SUCCESS) {
            (void)vqpSockClose(&sScratch);
        }
        if (sNewLink != nullptr) {
            VQE_ASSERT(cmnLinkFree(sNewLink) == 0);
        }
        return -1;
    }
    VQE_ASSERT(sDescAddr != nullptr);
    cmnLinkDescTCP *sDesc    = static_cast<cmnLinkDescTCP *>(sDescAddr);
    socklen_t       sAddrLen = sizeof(sDesc->mAddr);
    if (vqpSockAccept(&sDesc->mSock, &sLink->mSock, reinterpret_cast<struct sockaddr *>(&sDesc->mAddr), &sAddrLen) !=
        VQP_RC_SUCCESS) {
        VQI_SET_ERROR(CME_ERR_ACCEPT);
        VQE_ASSERT(cmnLinkFree(sNewLink) == 0);
        return -1;
    }
    sDesc->mAddrLen = (uint32_t)sAddrLen;

    cmnLinkPeer *sPeer = static_cast<cmnLinkPeer *>(sNewLink);
    *aLinkPeer         = sPeer;
    if (sPeer->mPeerOp->mSetOptions(sPeer, CMN_LINK_OPTION_NONE) != 0) {
        *aLinkPeer = nullptr;
        VQE_ASSERT(cmnLinkFree(sNewLink) == 0);
        return -1;
    }
    return 0;
}

} // namespace

const cmnLinkOp gCmnLinkListenOpTCPClient = {
    .mName            = "TCP-LISTEN",
    .mInitialize      = cmnLinkListenInitializeTCP,
    .mFinalize        = cmnLinkListenFinalizeTCP,
    .mClose           = cmnLinkListenCloseTCP,
    .mGetSocket       = cmnLinkListenGetSocketTCP,
    .mGetDispatchInfo = cmnLinkListenGetDispatchInfoTCP,
    .mSetDispatchInfo = cmnLinkListenSetDispatchInfoTCP,
};

const cmnLinkListenOp gCmnLinkListenListenOpTCPClient = {
    .mListen = cmnLinkListenListenTCP,
    .mAccept = cmnLinkListenAcceptTCP,
};

int cmnLinkListenMapTCP(cmnLink *aLink)
{
    VQE_ASSERT(aLink->mType == CMN_LINK_TYPE_LISTEN);
    VQE_ASSERT(aLink->mImpl == CMN_LINK_IMPL_TCP);
    cmnLinkListen *sLink = static_cast<cmnLinkListen *>(aLink);
    sLink->mOp           = &gCmnLinkListenOpTCPClient;
    sLink->mListenOp     = &gCmnLinkListenListenOpTCPClient;
    return 0;
}

uint32_t cmnLinkListenSizeTCP() { return (uint32_t)sizeof(cmnLinkListenTCP); }
