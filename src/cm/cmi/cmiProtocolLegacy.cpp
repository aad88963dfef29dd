// The field-by-field write path: operations written from their argument records in
// blocks of the older header layout, as the base module's handshake answers need.
#include "cm/cme/cme.h"
#include "cm/cmi/cmi.h"
#include "core/vqe/vqe.h"

namespace {

int cmiLegacyAllocBlock(cmiProtocolContext *aContext, cmbBlock **aBlock)
{
    cmnLinkPeer *sLink = aContext->mLink;
    *aBlock            = nullptr;
    return sLink->mPeerOp->mAllocBlock(sLink, aBlock);
}

int cmiLegacyFreeBlock(cmiProtocolContext *aContext, cmbBlock *aBlock)
{
    cmnLinkPeer *sLink = aContext->mLink;
    return sLink->mPeerOp->mFreeBlock(sLink, aBlock);
}

int cmiLegacyFreeList(cmiProtocolContext *aContext, vqlListNode *aList)
{
    while (!cmtListIsEmpty(aList)) {
        cmbBlock *sBlock = static_cast<cmbBlock *>(aList->mNext->mData);
        cmtListRemove(&sBlock->mListNode);
        if (cmiLegacyFreeBlock(aContext, sBlock) != 0) {
            return -1;
        }
    }
    return 0;
}

// Sends the oldest queued block, which the link takes over once sent: 0 sent, 1 would
// block (the block stays first in the queue), -1 failed.
int cmiLegacySendQueuedHead(cmiProtocolContext *aContext)
{
    cmnLinkPeer *sLink  = aContext->mLink;
    vqlListNode *sHead  = &aContext->mWriteBlockList;
    cmbBlock    *sBlock = static_cast<cmbBlock *>(sHead->mNext->mData);
    cmtListRemove(&sBlock->mListNode);
    if (sLink->mPeerOp->mSend(sLink, sBlock) != 0) {
        // Back to the front of the queue, whatever the error: the failure path frees it.
        sBlock->mListNode.mPrev = sHead;
        sBlock->mListNode.mNext = sHead->mNext;
        sHead->mNext->mPrev     = &sBlock->mListNode;
        sHead->mNext            = &sBlock->mListNode;
        return vqiIsRetry() == 0 ? 1 : -1;
    }
    aContext->mListLength--;
    return 0;
}

int cmiLegacyWaitWritable(cmnLinkPeer *aLink, int64_t aTimeout)
{
    return cmnDispatcherWaitLink(aLink, CMN_DIRECTION_WR, aTimeout);
}

void cmiLegacyQueue(cmiProtocolContext *aContext, cmbBlock *aBlock)
{
    cmtListAddLast(&aContext->mWriteBlockList, &aBlock->mListNode);
    aContext->mListLength++;
}

int cmiLegacyWriteFailed(cmiProtocolContext *aContext)
{
    VQE_ASSERT(cmiLegacyFreeList(aContext, &aContext->mWriteBlockList) == 0);
    aContext->mListLength = 0;
    if (aContext->mWriteBlock != nullptr) {
        VQE_ASSERT(cmiLegacyFreeBlock(aContext, aContext->mWriteBlock) == 0);
        aContext->mWriteBlock = nullptr;
    }
    aContext->mWriteHeader.mSerialNo = 0;
    return -1;
}

} // namespace

int cmiWriteBlock(cmiProtocolContext *aContext, uint8_t aIsEnd)
{
    cmnLinkPeer *sLink   = aContext->mLink;
    cmbBlock    *sBlock  = aContext->mWriteBlock;
    cmpHeader   *sHeader = &aContext->mWriteHeader;
    int64_t      sWait   = cmnDispatcherImplForLinkImpl(sLink->mImpl) == CMN_DISPATCHER_IMPL_IPC ? 1000 : VQP_TIME_INFINITE;

    if (aIsEnd == 1) {
        sHeader->mSerialNo |= CMP_HEADER_SERIAL_LAST;
        // The reply is complete: the blocks its operations pointed into can go.
        if (aContext->mReadBlockQueued == 0) {
            if (aContext->mReadBlock != nullptr) {
                cmtListAddLast(&aContext->mReadBlockList, &aContext->mReadBlock->mListNode);
            }
            aContext->mReadBlockQueued = 1;
            aContext->mReadBlock       = nullptr;
            if (cmiLegacyFreeList(aContext, &aContext->mReadBlockList) != 0) {
                return cmiLegacyWriteFailed(aContext);
            }
        }
    }
    sBlock->mDataSize = sBlock->mCursor;
    cmpHeaderWrite(sHeader, sBlock);

    bool sQueued = false;
    while (!cmtListIsEmpty(&aContext->mWriteBlockList)) {
        int sRc = cmiLegacySendQueuedHead(aContext);
        if (sRc < 0) {
            return cmiLegacyWriteFailed(aContext);
        }
        if (sRc == 1) {
            if (aContext->mListLength <= gMaxPendingList) {
                cmiLegacyQueue(aContext, sBlock);
                sQueued = true;
                break;
            }
            if (cmiLegacyWaitWritable(sLink, sWait) != 0) {
                return cmiLegacyWriteFailed(aContext);
            }
        }
    }
    if (!sQueued && sLink->mPeerOp->mSend(sLink, sBlock) != 0) {
        if (vqiIsRetry() != 0) {
            return cmiLegacyWriteFailed(aContext);
        }
        cmiLegacyQueue(aContext, sBlock);
    }
    aContext->mWriteBlock = nullptr;

    if (aIsEnd == 0) {
        sHeader->mSerialNo = (sHeader->mSerialNo + 1) & CMP_HEADER_SERIAL_MASK;
        return 0;
    }
    sHeader->mSerialNo = 0;
    while (!cmtListIsEmpty(&aContext->mWriteBlockList)) {
        int sRc = cmiLegacySendQueuedHead(aContext);
        if (sRc < 0 || (sRc == 1 && cmiLegacyWaitWritable(sLink, VQP_TIME_INFINITE) != 0)) {
            return cmiLegacyWriteFailed(aContext);
        }
    }
    (void)sLink->mPeerOp->mReqComplete(sLink);
    return 0;
}

int cmiWriteProtocol(cmiProtocolContext *aContext, cmiProtocol *aProtocol)
{
    int sRc = -1;
    if (aContext->mWriteBlock == nullptr && cmiLegacyAllocBlock(aContext, &aContext->mWriteBlock) != 0) {
        goto failed;
    }
    if (aContext->mModule == nullptr) {
        uint8_t sModuleID = aContext->mWriteHeader.mLayout6.mModuleID;
        if (sModuleID >= CMP_MODULE_MAX) {
            VQI_SET_ERROR(CME_ERR_UNKNOWN_MODULE);
            goto failed;
        }
        aContext->mModule = gCmpModuleClient[sModuleID];
    }
    if (aProtocol->mOpID >= aContext->mModule->mOpMaxLegacy || aContext->mModule->mWriteFunction == nullptr) {
        VQI_SET_ERROR(CME_ERR_INVALID_OPERATION);
        goto failed;
    }
    {
        cmpMarshalState sState = {0, 0};
        while (true) {
            cmbBlock *sBlock = aContext->mWriteBlock;
            if (sBlock->mCursor < sBlock->mBlockSize) {
                sBlock->mData[sBlock->mCursor++] = aProtocol->mOpID;
                sBlock->mDataSize                = sBlock->mCursor;
                if (aContext->mModule->mWriteFunction[aProtocol->mOpID](sBlock, aProtocol, &sState) != 0) {
                    goto failed;
                }
                if (sState.mFieldLeft == 0) {
                    sRc = 0;
                    break;
                }
            }
            if (cmiWriteBlock(aContext, 0) != 0 || cmiLegacyAllocBlock(aContext, &aContext->mWriteBlock) != 0) {
                goto failed;
            }
        }
    }
failed:
    // The record is done with either way; its finaliser cannot fail on this path.
    if (sRc == 0) {
        return cmiFinalizeProtocol(aProtocol);
    }
    VQE_ASSERT(cmiFinalizeProtocol(aProtocol) == 0);
    return -1;
}

int cmiFlushProtocol(cmiProtocolContext *aContext, uint8_t aIsEnd)
{
    if (aContext->mWriteBlock != nullptr) {
        return cmiWriteBlock(aContext, aIsEnd);
    }
    int32_t sSerial = (int32_t)aContext->mWriteHeader.mSerialNo;
    if (aIsEnd == 0 || sSerial <= 0) {
        return 0;
    }
    if (cmiLegacyAllocBlock(aContext, &aContext->mWriteBlock) != 0) {
        return -1;
    }
    return cmiWriteBlock(aContext, 1);
}

int cmiFreeCmBlockLegacy(cmiProtocolContext *aContext)
{
    if (aContext->mReadBlock != nullptr && aContext->mReadBlockQueued == 0) {
        cmtListAddLast(&aContext->mReadBlockList, &aContext->mReadBlock->mListNode);
    }
    aContext->mReadBlock = nullptr;

    int sRc = 0;
    if (aContext->mWriteBlock != nullptr) {
        sRc = cmiWriteBlock(aContext, 1);
    } else if (aContext->mWriteHeader.mSerialNo > 0) {
        sRc = cmiFlushProtocol(aContext, 1);
    }
    if (sRc != 0) {
        VQE_ASSERT(cmiFinalizeProtocol(&aContext->mProtocol) == 0);
        VQE_ASSERT(cmiLegacyFreeList(aContext, &aContext->mReadBlockList) == 0);
        return -1;
    }
    if (cmiFinalizeProtocol(&aContext->mProtocol) != 0 ||
        cmiLegacyFreeList(aContext, &aContext->mReadBlockList) != 0) {
        return -1;
    }
    return 0;
}
