// The listening TCP link.

#include "cm/cme/cme.h"
#include "cm/cmn/cmn.h"

namespace {

// Opens a listening TCP socket and supplies the operation tables for that link. Listen refuses a
// link whose handle is already open, resolves the bind address through cmnListenGetAddrInfo,
// listens on the first address found and frees the list. The map function installs the tables, and
// the size function tells the link factory how much to allocate.
int cmnLinkListenListenTCP(cmnLinkListen *aLink, cmiListenArg *aListenArg)
{
    vqpSock               *sSock = &static_cast<cmnLinkListenTCP *>(aLink)->mSock;
    const cmiTCPListenArg *sArg  = &aListenArg->mTCP;
    if (sSock->mHandle != -1) {
        VQI_RAISE(CME_ERR_SOCKET_ALREADY_OPENED);
    }

    struct addrinfo *sList = nullptr;
    if (cmnListenGetAddrInfo(sArg, &sList) != 0) {
        return -1;
    }

    // Only an mIPv6 of 2 makes the socket IPv6-only; any other non-zero value still resolves to
    // AF_INET6, but without that restriction.
    vqp_bool_t sV6Only = sList->ai_family == AF_INET6 && sArg->mIPv6 == 2 ? VQP_TRUE : VQP_FALSE;
    int sResult = cmnSockListen(sSock, sList->ai_family, sList->ai_addr, sList->ai_addrlen, sV6Only, sArg->mBacklog);
    // The list is freed only after the listen call, because the address passed to it lies inside
    // the list.
    vqpInetFreeAddrInfo(sList);
    return sResult;
}

} // namespace

// On success the caller owns *aList and must free it; on failure it is not written.
int cmnListenGetAddrInfo(const cmiTCPListenArg *aArg, struct addrinfo **aList)
{
    char sService[8];
    (void)vqpSnprintf(sService, sizeof(sService), "%u", (unsigned)aArg->mPort);
    // A listener asked to stay on one address (loopback, say) is not reachable on any other.
    int32_t sFlags = aArg->mBindAddr == nullptr ? AI_PASSIVE : (AI_NUMERICHOST | AI_NUMERICSERV);
    struct addrinfo *sList = nullptr;
    vqp_rc_t         sRc   = vqpInetGetAddrInfo(&sList, aArg->mBindAddr, sService, SOCK_STREAM, sFlags,
                                                aArg->mIPv6 == 0 ? AF_INET : AF_INET6);
    // A lookup that succeeds but yields no address is a failure too, so callers may read the first
    // entry unchecked.
    if (sRc != VQP_RC_SUCCESS || sList == nullptr) {
        vqpInetFreeAddrInfo(sList);
        return cmnSockRaiseGetAddrInfo(sRc);
    }
    *aList = sList;
    return 0;
}

constinit const cmnLinkOp gCmnLinkListenOpTCPClient = cmnLinkListenOpOf<cmnLinkListenTCP>("TCP-LISTEN");

const cmnLinkListenOp gCmnLinkListenListenOpTCPClient = {
    .mListen = cmnLinkListenListenTCP,
    .mAccept = cmnLinkListenAcceptOf<cmnLinkListenTCP, cmnLinkDescTCP>,
};

int cmnLinkListenMapTCP(cmnLink *aLink)
{
    return cmnLinkListenMapSock(aLink, CMN_LINK_IMPL_TCP, &gCmnLinkListenOpTCPClient, &gCmnLinkListenListenOpTCPClient);
}

uint32_t cmnLinkListenSizeTCP() { return (uint32_t)sizeof(cmnLinkListenTCP); }
