// The UNIX-domain peer link: the TCP link over a socket file.
#include <cerrno>
#include <cstring>

#include "cm/cme/cme.h"
#include "cm/cmn/cmn.h"

namespace {

cmnLinkPeerUNIX *cmnUNIX(cmnLink *aLink) { return static_cast<cmnLinkPeerUNIX *>(aLink); }

int cmnLinkPeerGetInfoUNIX(cmnLinkPeer *, char *aBuffer, uint32_t aBufferSize, int32_t aKey)
{
    if (aKey != CMN_LINK_INFO_ALL && aKey != CMN_LINK_INFO_IMPL && aKey != CMN_LINK_INFO_IPC_KEY) {
        VQI_RAISE(CME_ERR_UNSUPPORTED_LINK_INFO_KEY);
    }
    return cmnLinkInfoPrint(aBuffer, aBufferSize, "%s", "UNIX", nullptr);
}

int cmnLinkPeerConnectUNIX(cmnLinkPeer *aLink, cmiConnectArg *aConnectArg, int64_t aTimeout, int32_t aOption)
{
    cmnLinkPeerUNIX *sLink = cmnUNIX(aLink);
    vqpSock         *sSock = &sLink->mDesc.mSock;
    const char      *sPath = aConnectArg->mUNIX.mFilePath;
    // The plain socket steps of the TCP address walk, for the one address of a path.
    const cmnSockConnectOp *sOp = &gCmnSockConnectOpPlain;

    if (sOp->mOpen(sSock, AF_UNIX) != 0) {
        return -1;
    }

    memset(&sLink->mDesc.mAddr, 0, sizeof(sLink->mDesc.mAddr));
    sLink->mDesc.mAddr.sun_family = AF_UNIX;
    vqp_rc_t sRc = vqpSnprintf(sLink->mDesc.mAddr.sun_path, sizeof(sLink->mDesc.mAddr.sun_path), "%s",
                      sPath == nullptr ? "" : sPath);
    if (sRc != VQP_RC_SUCCESS) {
        if (sRc == VQP_RC_TRUNCATED) {
            VQI_SET_ERROR(CME_ERR_UNIX_PATH_TRUNCATED);
        }
        sOp->mClose(sSock);
        return -1;
    }

    sRc = vqpSockTimedConnect(sSock, reinterpret_cast<const struct sockaddr *>(&sLink->mDesc.mAddr),
                              sizeof(sLink->mDesc.mAddr), cmnWaitDeadlineLeft(aTimeout));
    if (sRc != VQP_RC_SUCCESS) {
        // A listener whose queue stayed full until the time-out was reached, not refused.
        if (sRc == ETIMEDOUT) {
            VQI_SET_ERROR(CME_ERR_TIMED_OUT);
        } else {
            VQI_SET_ERROR(CME_ERR_CONNECT, (int32_t)sRc);
        }
        sOp->mClose(sSock);
        return -1;
    }
    if (aLink->mPeerOp->mSetOptions(aLink, aOption) != 0) {
        sOp->mClose(sSock);
        return -1;
    }
    return 0;
}

int cmnLinkPeerSetOptionsUNIX(cmnLinkPeer *, int32_t) { return 0; }

} // namespace

constinit const cmnLinkOp gCmnLinkPeerOpUNIXClient = cmnLinkPeerOpOf<cmnLinkPeerUNIX>("UNIX-PEER");

// The bytes of a receive that fails inside a packet are kept for the next receive, as
// on TCP: dropped, they would leave the stream to be read from the middle of a packet.
// A socket file has no receive buffer to size.
constinit const cmnLinkPeerOp gCmnLinkPeerPeerOpUNIXClient = [] {
    cmnLinkPeerOp sOp =
        cmnLinkPeerPeerOpOf<cmnLinkPeerUNIX>(cmnLinkPeerGetInfoUNIX, cmnLinkPeerConnectUNIX, cmnLinkPeerSetOptionsUNIX);
    sOp.mGetRcvBufSize = nullptr;
    sOp.mSetRcvBufSize = nullptr;
    return sOp;
}();

int cmnLinkPeerMapUNIX(cmnLink *aLink)
{
    return cmnLinkPeerMapSock(aLink, CMN_LINK_IMPL_UNIX, &gCmnLinkPeerOpUNIXClient, &gCmnLinkPeerPeerOpUNIXClient);
}

uint32_t cmnLinkPeerSizeUNIX() { return (uint32_t)sizeof(cmnLinkPeerUNIX); }
