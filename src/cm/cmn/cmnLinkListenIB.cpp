// The listening InfiniBand link: the TCP listener over an rsocket. Every operation that
// reaches the library first checks that it was loaded, so a machine without it gets the
// load error instead of a call through a missing function.
#include <cerrno>

#include "cm/cme/cme.h"
#include "cm/cmn/cmn.h"

namespace {

cmnLinkListenIB *cmnIBListen(cmnLink *aLink) { return static_cast<cmnLinkListenIB *>(aLink); }

int cmnLinkListenInitializeIB(cmnLink *aLink)
{
    cmnLinkListenIB *sLink = cmnIBListen(aLink);
    sLink->mSock           = -1;
    sLink->mDispatchInfo   = 0;
    // Accepted links apply an option only when it is not zero: none until set.
    sLink->mIBOption[0] = 0;
    sLink->mIBOption[1] = 0;
    return 0;
}

// A listener's close cannot fail: the rsocket is gone either way.
int cmnLinkListenCloseIB(cmnLink *aLink)
{
    cmnLinkListenIB *sLink = cmnIBListen(aLink);
    if (sLink->mSock != -1) {
        if (gIB.mLib.mLibrary != nullptr) {
            (void)gIB.rclose(sLink->mSock);
        }
        sLink->mSock = -1;
    }
    return 0;
}

int cmnLinkListenGetSocketIB(cmnLink *aLink, void **aSocket)
{
    *aSocket = &cmnIBListen(aLink)->mSock;
    return 0;
}

int cmnIBListenSetOpt(int32_t aSock, int32_t aLevel, int32_t aName, const char *aText)
{
    int32_t sOn = 1;
    if (gIB.rsetsockopt(aSock, aLevel, aName, &sOn, sizeof(sOn)) < 0) {
        char sText[256];
        (void)vqpSnprintf(sText, sizeof(sText), "%s: %d", aText, errno);
        VQI_RAISE(CME_ERR_IB_SETSOCKOPT, sText);
    }
    return 0;
}

// Opens, binds and starts the listening rsocket; one that opened stays in the link for
// its Close when a later step fails.
int cmnIBListenOn(cmnLinkListenIB *aLink, const struct addrinfo *aAddr, const cmiTCPListenArg *aArg)
{
    aLink->mSock = gIB.rsocket(aAddr->ai_family, aAddr->ai_socktype, aAddr->ai_protocol);
    if (aLink->mSock == -1) {
        VQI_RAISE(CME_ERR_IB_OPEN, (uint32_t)errno);
    }
    if (cmnIBListenSetOpt(aLink->mSock, SOL_SOCKET, SO_REUSEADDR, "SO_REUSEADDR") != 0) {
        return -1;
    }
    if (aAddr->ai_family == AF_INET6 && aArg->mIPv6 == 2 &&
        cmnIBListenSetOpt(aLink->mSock, IPPROTO_IPV6, IPV6_V6ONLY, "IPV6_V6ONLY") != 0) {
        return -1;
    }
    if (gIB.rbind(aLink->mSock, aAddr->ai_addr, aAddr->ai_addrlen) < 0) {
        VQI_RAISE(CME_ERR_IB_BIND, (uint32_t)errno);
    }
    if (gIB.rlisten(aLink->mSock, (int)aArg->mBacklog) < 0) {
        VQI_RAISE(CME_ERR_IB_LISTEN);
    }
    return 0;
}

int cmnLinkListenListenIB(cmnLinkListen *aLink, cmiListenArg *aListenArg)
{
    cmnLinkListenIB       *sLink = cmnIBListen(aLink);
    const cmiTCPListenArg *sArg  = &aListenArg->mIB;
    if (cmnIBCheckLoaded() != 0) {
        return -1;
    }
    if (sLink->mSock != -1) {
        VQI_RAISE(CME_ERR_SOCKET_ALREADY_OPENED);
    }
    struct addrinfo *sList = nullptr;
    if (cmnListenGetAddrInfo(sArg, &sList) != 0) {
        return -1;
    }
    int sResult = cmnIBListenOn(sLink, sList, sArg);
    vqpInetFreeAddrInfo(sList);
    return sResult;
}

int cmnIBAccept(void *aListenSock, void *aNewSock, struct sockaddr *aAddr, socklen_t *aAddrLen)
{
    int32_t sSock = gIB.raccept(*static_cast<int32_t *>(aListenSock), aAddr, aAddrLen);
    if (sSock == -1) {
        VQI_RAISE(CME_ERR_IB_ACCEPT);
    }
    *static_cast<int32_t *>(aNewSock) = sSock;
    return 0;
}

void cmnIBDiscard(void *aListenSock)
{
    struct sockaddr_storage sAddr;
    socklen_t               sAddrLen = sizeof(sAddr);
    int32_t sSock = gIB.raccept(*static_cast<int32_t *>(aListenSock), reinterpret_cast<struct sockaddr *>(&sAddr),
                                &sAddrLen);
    if (sSock != -1) {
        (void)gIB.rclose(sSock);
    }
}

// The new link applies the listener's RDMA options when it sets its options.
void cmnIBAccepted(cmnLinkListen *aLink, void *aDesc)
{
    cmnLinkDescIB *sDesc = static_cast<cmnLinkDescIB *>(aDesc);
    sDesc->mLatency      = cmnIBListen(aLink)->mIBOption[0];
    sDesc->mConChkSpin   = cmnIBListen(aLink)->mIBOption[1];
}

const cmnSockAcceptOp gCmnSockAcceptOpIB = {
    .mAccept   = cmnIBAccept,
    .mDiscard  = cmnIBDiscard,
    .mAccepted = cmnIBAccepted,
};

int cmnLinkListenAcceptIB(cmnLinkListen *aLink, cmnLinkPeer **aLinkPeer)
{
    *aLinkPeer = nullptr;
    if (cmnIBCheckLoaded() != 0) {
        return -1;
    }
    return cmnLinkListenAcceptSock(aLink, &cmnIBListen(aLink)->mSock, aLinkPeer, cmnLinkDescAcceptIntoOf<cmnLinkDescIB>,
                                   &gCmnSockAcceptOpIB);
}

constexpr auto cmnLinkListenFinalizeIB        = cmnLinkListenFinalizeOf<cmnLinkListenIB>;
constexpr auto cmnLinkListenGetDispatchInfoIB = cmnLinkGetDispatchInfoOf<cmnLinkListenIB>;
constexpr auto cmnLinkListenSetDispatchInfoIB = cmnLinkSetDispatchInfoOf<cmnLinkListenIB>;

} // namespace

const cmnLinkOp gCmnLinkListenOpIBClient = {
    .mName            = "IB-LISTEN",
    .mInitialize      = cmnLinkListenInitializeIB,
    .mFinalize        = cmnLinkListenFinalizeIB,
    .mClose           = cmnLinkListenCloseIB,
    .mGetSocket       = cmnLinkListenGetSocketIB,
    .mGetDispatchInfo = cmnLinkListenGetDispatchInfoIB,
    .mSetDispatchInfo = cmnLinkListenSetDispatchInfoIB,
};

const cmnLinkListenOp gCmnLinkListenListenOpIBClient = {
    .mListen = cmnLinkListenListenIB,
    .mAccept = cmnLinkListenAcceptIB,
};

int cmnLinkListenMapIB(cmnLink *aLink)
{
    return cmnLinkListenMapSock(aLink, CMN_LINK_IMPL_IB, &gCmnLinkListenOpIBClient, &gCmnLinkListenListenOpIBClient);
}

uint32_t cmnLinkListenSizeIB() { return (uint32_t)sizeof(cmnLinkListenIB); }
