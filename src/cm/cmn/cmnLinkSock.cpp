// Steps shared by the socket links (TCP and UNIX-domain): close, shutdown, send, the
// pending bytes, blocks, information texts, listen set-up and accept.
#include <cerrno>
#include <cstring>

#include "cm/cme/cme.h"
#include "cm/cmn/cmn.h"
#include "core/vqe/vqe.h"

int cmnSockClose(vqpSock *aSock)
{
    if (aSock->mHandle != -1) {
        if (vqpSockClose(aSock) != VQP_RC_SUCCESS) {
            VQI_RAISE(CME_ERR_SYSTEM_FUNCTION, "close()");
        }
        aSock->mHandle = -1;
    }
    return 0;
}

int cmnSockShutdown(vqpSock *aSock, int32_t aDirection)
{
    vqp_rc_t sRc = vqpSockShutdown(aSock, aDirection);
    if (sRc != VQP_RC_SUCCESS && sRc != ENOTCONN) {
        VQI_RAISE(CME_ERR_SOCKET_SHUTDOWN);
    }
    return 0;
}

int cmnLinkPeerFreePendingSock(cmnLinkPeer *aLink, cmbBlock **aPendingBlock)
{
    if (*aPendingBlock != nullptr) {
        cmbBlock *sPending = *aPendingBlock;
        *aPendingBlock     = nullptr;
        if (aLink->mPool->mOp->mFreeBlock(aLink->mPool, sPending) != 0) {
            return -1;
        }
    }
    return 0;
}

int cmnLinkPeerSendSock(cmnLinkPeer *aLink, vqpSock *aSock, cmbBlock *aBlock)
{
    if (cmnSockSend(aBlock, aLink, aSock, VQP_TIME_INFINITE) != 0) {
        return -1;
    }
    if (aLink->mPacketType == CMP_PACKET_TYPE_LEGACY) {
        return aLink->mPool->mOp->mFreeBlock(aLink->mPool, aBlock);
    }
    return 0;
}

int cmnLinkPeerAllocBlockSock(cmnLinkPeer *aLink, cmbBlock **aBlock)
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

int cmnLinkPeerFreeBlockSock(cmnLinkPeer *aLink, cmbBlock *aBlock)
{
    return aLink->mPool->mOp->mFreeBlock(aLink->mPool, aBlock);
}

int cmnLinkPeerNoOpSock(cmnLinkPeer *) { return 0; }

int cmnLinkPeerAllocChannelSock(cmnLinkPeer *, int32_t *) { return 0; }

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
