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

// The UNIX peer link's operations by name, each the shared socket-link step (cmn.h) fitted
// to the UNIX record; Connect, SetOptions and GetInfo are the link's own, above.
namespace {

constexpr auto cmnLinkPeerInitializeUNIX        = cmnLinkPeerInitializeOf<cmnLinkPeerUNIX>;
constexpr auto cmnLinkPeerFinalizeUNIX          = cmnLinkPeerFinalizeOf<cmnLinkPeerUNIX>;
constexpr auto cmnLinkPeerCloseUNIX             = cmnLinkPeerCloseOf<cmnLinkPeerUNIX>;
constexpr auto cmnLinkPeerGetSockUNIX           = cmnLinkGetSocketOf<cmnLinkPeerUNIX>;
constexpr auto cmnLinkPeerGetDispatchInfoUNIX   = cmnLinkGetDispatchInfoOf<cmnLinkPeerUNIX>;
constexpr auto cmnLinkPeerSetDispatchInfoUNIX   = cmnLinkSetDispatchInfoOf<cmnLinkPeerUNIX>;
constexpr auto cmnLinkPeerSetBlockingModeUNIX   = cmnLinkPeerSetBlockingModeOf<cmnLinkPeerUNIX>;
constexpr auto cmnLinkPeerGetDescUNIX           = cmnLinkPeerGetDescOf<cmnLinkPeerUNIX>;
constexpr auto cmnLinkPeerAllocChannelUNIX      = cmnLinkPeerAllocChannelSock;
constexpr auto cmnLinkPeerHandshakeUNIX         = cmnLinkPeerNoOpSock;
constexpr auto cmnLinkPeerShutdownUNIX          = cmnLinkPeerShutdownOf<cmnLinkPeerUNIX>;
constexpr auto cmnLinkPeerRecvUNIX              = cmnLinkPeerRecvOf<cmnLinkPeerUNIX>;
constexpr auto cmnLinkPeerSendUNIX              = cmnLinkPeerSendOf<cmnLinkPeerUNIX>;
constexpr auto cmnLinkPeerReqCompleteUNIX       = cmnLinkPeerNoOpSock;
constexpr auto cmnLinkPeerResCompleteUNIX       = cmnLinkPeerNoOpSock;
constexpr auto cmnLinkPeerCheckUNIX             = cmnLinkPeerCheckOf<cmnLinkPeerUNIX>;
constexpr auto cmnLinkPeerHasPendingRequestUNIX = cmnLinkPeerHasPendingRequestOf<cmnLinkPeerUNIX>;
constexpr auto cmnLinkPeerAllocBlockUNIX        = cmnLinkPeerAllocBlockSock;
constexpr auto cmnLinkPeerFreeBlockUNIX         = cmnLinkPeerFreeBlockSock;
constexpr auto cmnLinkPeerGetSndBufSizeUNIX     = cmnLinkPeerGetSndBufSizeOf<cmnLinkPeerUNIX>;
constexpr auto cmnLinkPeerSetSndBufSizeUNIX     = cmnLinkPeerSetSndBufSizeOf<cmnLinkPeerUNIX>;

} // namespace

constinit const cmnLinkOp gCmnLinkPeerOpUNIXClient = {
    .mName            = "UNIX-PEER",
    .mInitialize      = cmnLinkPeerInitializeUNIX,
    .mFinalize        = cmnLinkPeerFinalizeUNIX,
    .mClose           = cmnLinkPeerCloseUNIX,
    .mGetSocket       = cmnLinkPeerGetSockUNIX,
    .mGetDispatchInfo = cmnLinkPeerGetDispatchInfoUNIX,
    .mSetDispatchInfo = cmnLinkPeerSetDispatchInfoUNIX,
};

// The bytes of a receive that fails inside a packet are kept for the next receive, as
// on TCP: dropped, they would leave the stream to be read from the middle of a packet.
constinit const cmnLinkPeerOp gCmnLinkPeerPeerOpUNIXClient = {
    .mSetBlockingMode   = cmnLinkPeerSetBlockingModeUNIX,
    .mGetInfo           = cmnLinkPeerGetInfoUNIX,
    .mGetDesc           = cmnLinkPeerGetDescUNIX,
    .mConnect           = cmnLinkPeerConnectUNIX,
    .mSetOptions        = cmnLinkPeerSetOptionsUNIX,
    .mAllocChannel      = cmnLinkPeerAllocChannelUNIX,
    .mHandshake         = cmnLinkPeerHandshakeUNIX,
    .mShutdown          = cmnLinkPeerShutdownUNIX,
    .mRecv              = cmnLinkPeerRecvUNIX,
    .mSend              = cmnLinkPeerSendUNIX,
    .mReqComplete       = cmnLinkPeerReqCompleteUNIX,
    .mResComplete       = cmnLinkPeerResCompleteUNIX,
    .mCheck             = cmnLinkPeerCheckUNIX,
    .mHasPendingRequest = cmnLinkPeerHasPendingRequestUNIX,
    .mAllocBlock        = cmnLinkPeerAllocBlockUNIX,
    .mFreeBlock         = cmnLinkPeerFreeBlockUNIX,
    // the four reserved slots stay empty
    .mGetSndBufSize     = cmnLinkPeerGetSndBufSizeUNIX,
    .mSetSndBufSize     = cmnLinkPeerSetSndBufSizeUNIX,
    // a socket file has no receive buffer to size: those two slots stay empty
};

int cmnLinkPeerMapUNIX(cmnLink *aLink)
{
    return cmnLinkPeerMapSock(aLink, CMN_LINK_IMPL_UNIX, &gCmnLinkPeerOpUNIXClient, &gCmnLinkPeerPeerOpUNIXClient);
}

uint32_t cmnLinkPeerSizeUNIX() { return (uint32_t)sizeof(cmnLinkPeerUNIX); }
