// The UNIX-domain peer link: the TCP link over a socket file.
#include <cerrno>
#include <cstring>

#include "cm/cme/cme.h"
#include "cm/cmn/cmn.h"
#include "core/vqe/vqe.h"

namespace {

cmnLinkPeerUNIX *cmnUNIX(cmnLink *aLink) { return static_cast<cmnLinkPeerUNIX *>(aLink); }

int cmnLinkPeerInitializeUNIX(cmnLink *aLink)
{
    cmnLinkPeerUNIX *sLink         = cmnUNIX(aLink);
    sLink->mDesc.mSock.mHandle    = -1;
    sLink->mDesc.mSock.mBlockMode = VQP_TRUE;
    memset(&sLink->mDesc.mAddr, 0, sizeof(sLink->mDesc.mAddr));
    sLink->mDispatchInfo = 0;
    sLink->mPendingBlock = nullptr;
    return 0;
}

int cmnLinkPeerCloseUNIX(cmnLink *aLink)
{
    cmnLinkPeerUNIX *sLink = cmnUNIX(aLink);
    if (sLink->mDesc.mSock.mHandle != -1) {
        if (vqpSockClose(&sLink->mDesc.mSock) != VQP_RC_SUCCESS) {
            VQI_RAISE(CME_ERR_SYSTEM_FUNCTION, "close()");
        }
        sLink->mDesc.mSock.mHandle = -1;
    }
    return 0;
}

int cmnLinkPeerFinalizeUNIX(cmnLink *aLink)
{
    cmnLinkPeerUNIX *sLink = cmnUNIX(aLink);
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

int cmnLinkPeerGetSockUNIX(cmnLink *aLink, void **aSocket)
{
    *aSocket = &cmnUNIX(aLink)->mDesc.mSock;
    return 0;
}

int cmnLinkPeerGetDispatchInfoUNIX(cmnLink *aLink, void *aDispatchInfo)
{
    *static_cast<int32_t *>(aDispatchInfo) = cmnUNIX(aLink)->mDispatchInfo;
    return 0;
}

int cmnLinkPeerSetDispatchInfoUNIX(cmnLink *aLink, void *aDispatchInfo)
{
    cmnUNIX(aLink)->mDispatchInfo = *static_cast<int32_t *>(aDispatchInfo);
    return 0;
}

int cmnLinkPeerSetBlockingModeUNIX(cmnLinkPeer *aLink, vqp_bool_t aBlockingMode)
{
    return cmnSockSetBlockingMode(&cmnUNIX(aLink)->mDesc.mSock, aBlockingMode);
}

int cmnLinkPeerGetInfoUNIX(cmnLinkPeer *, char *aBuffer, uint32_t aBufferSize, int32_t aKey)
{
    if (aKey != CMN_LINK_INFO_ALL && aKey != CMN_LINK_INFO_IMPL && aKey != CMN_LINK_INFO_IPC_KEY) {
        VQI_RAISE(CME_ERR_UNSUPPORTED_LINK_INFO_KEY);
    }
    vqp_rc_t sRc = vqpSnprintf(aBuffer, aBufferSize, "%s", "UNIX");
    if (sRc == VQP_RC_TRUNCATED) {
        VQI_RAISE(CME_ERR_STRING_TRUNCATED);
    }
    if (sRc != VQP_RC_SUCCESS) {
        VQI_RAISE(CME_ERR_STRING_OUTPUT);
    }
    return 0;
}

int cmnLinkPeerGetDescUNIX(cmnLinkPeer *aLink, void **aDesc)
{
    *aDesc = &cmnUNIX(aLink)->mDesc;
    return 0;
}

int cmnLinkPeerConnectUNIX(cmnLinkPeer *aLink, cmiConnectArg *aConnectArg, int64_t aTimeout, int32_t aOption)
{
    cmnLinkPeerUNIX *sLink = cmnUNIX(aLink);
    vqpSock         *sSock = &sLink->mDesc.mSock;
    const char      *sPath = aConnectArg->mUNIX.mFilePath;

    vqp_rc_t sRc = vqpSockOpen(sSock, AF_UNIX, SOCK_STREAM, 0);
    if (sRc != VQP_RC_SUCCESS) {
        sSock->mHandle = -1;
        VQI_RAISE(CME_ERR_SOCKET_OPEN, (int32_t)sRc);
    }

    memset(&sLink->mDesc.mAddr, 0, sizeof(sLink->mDesc.mAddr));
    sLink->mDesc.mAddr.sun_family = AF_UNIX;
    sRc = vqpSnprintf(sLink->mDesc.mAddr.sun_path, sizeof(sLink->mDesc.mAddr.sun_path), "%s",
                      sPath == nullptr ? "" : sPath);
    if (sRc != VQP_RC_SUCCESS) {
        if (sRc == VQP_RC_TRUNCATED) {
            VQI_SET_ERROR(CME_ERR_UNIX_PATH_TRUNCATED);
        }
        (void)vqpSockClose(sSock);
        sSock->mHandle = -1;
        return -1;
    }

    sRc = vqpSockTimedConnect(sSock, reinterpret_cast<const struct sockaddr *>(&sLink->mDesc.mAddr),
                              sizeof(sLink->mDesc.mAddr), aTimeout);
    if (sRc != VQP_RC_SUCCESS) {
        VQI_SET_ERROR(CME_ERR_CONNECT, (int32_t)sRc);
        (void)vqpSockClose(sSock);
        sSock->mHandle = -1;
        return -1;
    }
    if (aLink->mPeerOp->mSetOptions(aLink, aOption) != 0) {
        (void)vqpSockClose(sSock);
        sSock->mHandle = -1;
        return -1;
    }
    return 0;
}

int cmnLinkPeerSetOptionsUNIX(cmnLinkPeer *, int32_t) { return 0; }

int cmnLinkPeerAllocChannelUNIX(cmnLinkPeer *, int32_t *) { return 0; }

int cmnLinkPeerHandshakeUNIX(cmnLinkPeer *) { return 0; }

int cmnLinkPeerReqCompleteUNIX(cmnLinkPeer *) { return 0; }

int cmnLinkPeerResCompleteUNIX(cmnLinkPeer *) { return 0; }

int cmnLinkPeerShutdownUNIX(cmnLinkPeer *aLink, int32_t aDirection, int32_t)
{
    vqp_rc_t sRc = vqpSockShutdown(&cmnUNIX(aLink)->mDesc.mSock, aDirection);
    if (sRc != VQP_RC_SUCCESS && sRc != ENOTCONN) {
        VQI_RAISE(CME_ERR_SOCKET_SHUTDOWN);
    }
    return 0;
}

// The bytes of a receive that fails inside a packet are kept for the next receive, as
// on TCP: dropped, they would leave the stream to be read from the middle of a packet.
int cmnLinkPeerRecvUNIX(cmnLinkPeer *aLink, cmbBlock **aBlock, cmpHeader *aHeader, int64_t aTimeout)
{
    cmnLinkPeerUNIX *sLink = cmnUNIX(aLink);
    return cmnLinkPeerRecvSock(aLink, &sLink->mDesc.mSock, &sLink->mPendingBlock, aBlock, aHeader, aTimeout);
}

int cmnLinkPeerSendUNIX(cmnLinkPeer *aLink, cmbBlock *aBlock)
{
    if (cmnSockSend(aBlock, aLink, &cmnUNIX(aLink)->mDesc.mSock, VQP_TIME_INFINITE) != 0) {
        return -1;
    }
    if (aLink->mPacketType == CMP_PACKET_TYPE_LEGACY) {
        return aLink->mPool->mOp->mFreeBlock(aLink->mPool, aBlock);
    }
    return 0;
}

int cmnLinkPeerCheckUNIX(cmnLinkPeer *aLink, vqp_bool_t *aIsClosed)
{
    return cmnSockCheck(aLink, &cmnUNIX(aLink)->mDesc.mSock, aIsClosed);
}

vqp_bool_t cmnLinkPeerHasPendingRequestUNIX(cmnLinkPeer *aLink)
{
    return cmnUNIX(aLink)->mPendingBlock != nullptr ? VQP_TRUE : VQP_FALSE;
}

int cmnLinkPeerAllocBlockUNIX(cmnLinkPeer *aLink, cmbBlock **aBlock)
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

int cmnLinkPeerFreeBlockUNIX(cmnLinkPeer *aLink, cmbBlock *aBlock)
{
    return aLink->mPool->mOp->mFreeBlock(aLink->mPool, aBlock);
}

int cmnLinkPeerGetSndBufSizeUNIX(cmnLinkPeer *aLink, int32_t *aSize)
{
    return cmnSockGetSndBufSize(&cmnUNIX(aLink)->mDesc.mSock, aSize);
}

int cmnLinkPeerSetSndBufSizeUNIX(cmnLinkPeer *aLink, int32_t aSize)
{
    return cmnSockSetSndBufSize(&cmnUNIX(aLink)->mDesc.mSock, aSize);
}

} // namespace

const cmnLinkOp gCmnLinkPeerOpUNIXClient = {
    .mName            = "UNIX-PEER",
    .mInitialize      = cmnLinkPeerInitializeUNIX,
    .mFinalize        = cmnLinkPeerFinalizeUNIX,
    .mClose           = cmnLinkPeerCloseUNIX,
    .mGetSocket       = cmnLinkPeerGetSockUNIX,
    .mGetDispatchInfo = cmnLinkPeerGetDispatchInfoUNIX,
    .mSetDispatchInfo = cmnLinkPeerSetDispatchInfoUNIX,
};

const cmnLinkPeerOp gCmnLinkPeerPeerOpUNIXClient = {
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
    .mReserved1         = nullptr,
    .mReserved2         = nullptr,
    .mReserved3         = nullptr,
    .mReserved4         = nullptr,
    .mGetSndBufSize     = cmnLinkPeerGetSndBufSizeUNIX,
    .mSetSndBufSize     = cmnLinkPeerSetSndBufSizeUNIX,
    .mGetRcvBufSize     = nullptr,
    .mSetRcvBufSize     = nullptr,
};

int cmnLinkPeerMapUNIX(cmnLink *aLink)
{
    VQE_ASSERT(aLink->mType == CMN_LINK_TYPE_PEER_SERVER || aLink->mType == CMN_LINK_TYPE_PEER_CLIENT);
    VQE_ASSERT(aLink->mImpl == CMN_LINK_IMPL_UNIX);
    cmnLinkPeer *sLink = static_cast<cmnLinkPeer *>(aLink);
    if (cmbPoolGetSharedPool(&sLink->mPool, CMB_POOL_IMPL_LOCAL) != 0) {
        return -1;
    }
    sLink->mOp          = &gCmnLinkPeerOpUNIXClient;
    sLink->mPeerOp      = &gCmnLinkPeerPeerOpUNIXClient;
    sLink->mUserPointer = nullptr;
    return 0;
}

uint32_t cmnLinkPeerSizeUNIX() { return (uint32_t)sizeof(cmnLinkPeerUNIX); }
