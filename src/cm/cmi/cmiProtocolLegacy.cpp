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
        bool            sFresh = false;  // the write block was taken for this operation
        while (true) {
            cmbBlock       *sBlock  = aContext->mWriteBlock;
            cmpMarshalState sBefore = sState;
            if (sBlock->mCursor < sBlock->mBlockSize) {
                sBlock->mData[sBlock->mCursor++] = aProtocol->mOpID;
                sBlock->mDataSize                = sBlock->mCursor;
                if (aContext->mModule->mWriteFunction[aProtocol->mOpID](sBlock, aProtocol, &sState) != 0) {
                    goto dropped;
                }
                if (sState.mFieldLeft == 0) {
                    sRc = 0;
                    break;
                }
            }
            // A field that does not go even into an empty block never will: sending block
            // after block for it would not end.
            if (sFresh && sState.mFieldLeft == sBefore.mFieldLeft && sState.mSizeLeft == sBefore.mSizeLeft) {
                VQI_SET_ERROR(CME_ERR_PROTOCOL_MARSHAL);
                goto dropped;
            }
            if (cmiWriteBlock(aContext, 0) != 0 || cmiLegacyAllocBlock(aContext, &aContext->mWriteBlock) != 0) {
                goto dropped;
            }
            sFresh = true;
        }
    }
failed:
    // The record is done with either way; its finaliser cannot fail on this path.
    if (sRc == 0) {
        return cmiFinalizeProtocol(aProtocol);
    }
    VQE_ASSERT(cmiFinalizeProtocol(aProtocol) == 0);
    return -1;
dropped:
    // Part of the operation may stand in the write block: none of the message's unsent
    // blocks may reach the peer, or it would read a cut operation as a whole one.
    (void)cmiLegacyWriteFailed(aContext);
    goto failed;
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

// --- The read side: operations decoded into their argument records, field by field,
// from blocks of the older header layout.

namespace {

uint32_t cmiLegacyReadLeft(const cmbBlock *aBlock)
{
    return aBlock != nullptr && aBlock->mCursor < aBlock->mDataSize ? (uint32_t)(aBlock->mDataSize - aBlock->mCursor)
                                                                    : 0u;
}

// Puts the read block on the list of blocks that argument records may still point
// into (unless it is there already); the context is left without a read block.
void cmiLegacyListReadBlock(cmiProtocolContext *aContext)
{
    if (aContext->mReadBlock != nullptr && aContext->mReadBlockQueued == 0) {
        cmtListAddLast(&aContext->mReadBlockList, &aContext->mReadBlock->mListNode);
    }
    aContext->mReadBlock       = nullptr;
    aContext->mReadBlockQueued = 0;
}

void cmiLegacyResComplete(cmiProtocolContext *aContext)
{
    cmnLinkPeer *sLink = aContext->mLink;
    if (sLink->mPeerOp->mResComplete != nullptr) {
        (void)sLink->mPeerOp->mResComplete(sLink);
    }
}

// After a packet or an operation that cannot be read, nothing tells where the next
// operation would start: the rest of the block is not decoded.
int cmiLegacyReadRefused(cmiProtocolContext *aContext)
{
    if (aContext->mReadBlock != nullptr) {
        aContext->mReadBlock->mCursor = aContext->mReadBlock->mDataSize;
    }
    return -1;
}

// Drops an operation whose read failed after its record was set up: what the record
// holds and every block it may point into go back, and the next read starts afresh.
int cmiLegacyReadDropped(cmiProtocolContext *aContext, cmiProtocol *aProtocol)
{
    aContext->mMarshalState = {0, 0};
    VQE_ASSERT(cmiFinalizeProtocol(aProtocol) == 0);
    (void)cmiLegacyFreeList(aContext, &aContext->mReadBlockList);
    return cmiLegacyReadRefused(aContext);
}

// Runs the module's callback for the operation just read, then its finaliser.
int cmiLegacyCallback(cmiProtocolContext *aContext, cmiProtocol *aProtocol, void *aUserContext, int *aResult)
{
    *aResult = aContext->mModule->mCallbackFunction[aProtocol->mOpID](aContext, aProtocol, aContext->mOwner,
                                                                       aUserContext);
    return cmiFinalizeProtocol(aProtocol);
}

} // namespace

int cmiReadBlock(cmiProtocolContext *aContext, int64_t aTimeout)
{
    if (aContext->mIsDisconnect == 1) {
        VQI_RAISE(CME_ERR_CONNECTION_CLOSED);
    }
    cmnLinkPeer *sLink = aContext->mLink;
    if (sLink->mPacketType == CMP_PACKET_TYPE_LEGACY) {
        // The link receives into a block of its own; the one held must not be lost.
        cmiLegacyListReadBlock(aContext);
    } else {
        // Until its first header the link receives into the block it is given.
        if (aContext->mReadBlock == nullptr && cmiLegacyAllocBlock(aContext, &aContext->mReadBlock) != 0) {
            return -1;
        }
        aContext->mReadBlock->mCursor   = 0;
        aContext->mReadBlock->mDataSize = 0;
    }
    if (sLink->mPeerOp->mRecv(sLink, &aContext->mReadBlock, &aContext->mReadHeader, aTimeout) != 0) {
        // Whatever a failed receive left in the block is no packet to decode.
        return cmiLegacyReadRefused(aContext);
    }
    aContext->mReadBlockQueued = 0;
    const cmpHeader *sHeader   = &aContext->mReadHeader;
    uint32_t         sSerial   = sHeader->mSerialNo & CMP_HEADER_SERIAL_MASK;
    uint8_t          sModuleID = sHeader->mLayout6.mModuleID;
    uint32_t         sError    = 0;
    if (sLink->mPacketType != CMP_PACKET_TYPE_LEGACY) {
        // A packet of the current layout names no module: it has no place on this path.
        sError = CME_ERR_PROTOCOL_MARSHAL;
    } else if (sSerial != aContext->mNextReadSeq) {
        sError = CME_ERR_INVALID_PROTOCOL_SEQUENCE;
    } else if (sModuleID >= CMP_MODULE_MAX) {
        sError = CME_ERR_UNKNOWN_MODULE;
    }
    if (sError != 0) {
        // Nothing of a refused packet is ever decoded, by this call or a later one.
        VQI_SET_ERROR(sError);
        return cmiLegacyReadRefused(aContext);
    }
    // Every message starts again at 0.
    aContext->mNextReadSeq =
        cmpHeaderIsLastBlock(sHeader) == VQP_TRUE ? 0u : ((sSerial + 1u) & CMP_HEADER_SERIAL_MASK);

    // An answer goes back in the same layout and module, to the session that asked.
    cmpHeader *sWrite                    = &aContext->mWriteHeader;
    sWrite->mHeaderSign                  = CMP_HEADER_SIGN_LEGACY;
    sWrite->mLayout6.mModuleID           = sModuleID;
    sWrite->mLayout6.mModuleVersion      = sHeader->mLayout6.mModuleVersion;
    sWrite->mLayout6.mSourceSessionID    = sHeader->mLayout6.mTargetSessionID;
    sWrite->mLayout6.mTargetSessionID    = sHeader->mLayout6.mSourceSessionID;
    aContext->mModule                    = gCmpModuleClient[sModuleID];
    return 0;
}

int cmiReadProtocolInternal(cmiProtocolContext *aContext, cmiProtocol *aProtocol, int64_t aTimeout)
{
    cmbBlock *sBlock = aContext->mReadBlock;
    if (cmiLegacyReadLeft(sBlock) == 0) {
        VQI_RAISE(CME_ERR_PROTOCOL_MARSHAL);
    }
    uint8_t    sCode   = sBlock->mData[sBlock->mCursor++];
    cmpModule *sModule = aContext->mModule;

    if (aContext->mMarshalState.mFieldLeft == 0) {
        if (sCode >= sModule->mOpMaxLegacy) {
            VQI_SET_ERROR(CME_ERR_INVALID_OPERATION);
            return cmiLegacyReadRefused(aContext);
        }
        if (cmiInitializeProtocol(aProtocol, sModule, sCode) != 0) {
            return cmiLegacyReadRefused(aContext);
        }
    } else if (sCode != aProtocol->mOpID) {
        VQI_SET_ERROR(CME_ERR_INVALID_PROTOCOL_SEQUENCE);
        return cmiLegacyReadDropped(aContext, aProtocol);
    }

    uint32_t sHeld = 0;
    while (true) {
        if (sModule->mReadFunction[sCode](aContext->mReadBlock, aProtocol, &aContext->mMarshalState) != 0) {
            return cmiLegacyReadDropped(aContext, aProtocol);
        }
        if (aContext->mMarshalState.mFieldLeft == 0) {
            return 0;
        }
        // The fields go on in the next block; what was read so far points into this one,
        // which is therefore kept, up to a bound on what one operation may hold.
        do {
            if (++sHeld > CMI_READ_PROTOCOL_BLOCK_MAX) {
                VQI_SET_ERROR(CME_ERR_PROTOCOL_MARSHAL);
                return cmiLegacyReadDropped(aContext, aProtocol);
            }
            if (cmiReadBlock(aContext, aTimeout) != 0) {
                return cmiLegacyReadDropped(aContext, aProtocol);
            }
        } while (cmiLegacyReadLeft(aContext->mReadBlock) == 0);

        // A continuation names the same module and repeats the operation's code.
        sBlock = aContext->mReadBlock;
        if (aContext->mModule != sModule || sBlock->mData[sBlock->mCursor] != sCode) {
            VQI_SET_ERROR(CME_ERR_INVALID_PROTOCOL_SEQUENCE);
            return cmiLegacyReadDropped(aContext, aProtocol);
        }
        sBlock->mCursor++;
    }
}

int cmiReadProtocolAndCallback(cmiProtocolContext *aContext, void *aUserContext, int64_t aTimeout)
{
    if (aContext->mReadBlock == nullptr && cmiReadBlock(aContext, aTimeout) != 0) {
        return -1;
    }
    while (true) {
        while (cmiLegacyReadLeft(aContext->mReadBlock) > 0) {
            int sResult = 0;
            if (cmiReadProtocolInternal(aContext, &aContext->mProtocol, aTimeout) != 0 ||
                cmiLegacyCallback(aContext, &aContext->mProtocol, aUserContext, &sResult) != 0 ||
                cmiLegacyFreeList(aContext, &aContext->mReadBlockList) != 0) {
                return -1;
            }
            if (sResult != 0) {
                return sResult;
            }
            if (aContext->mReadBlockQueued == 1) {
                break;  // the callback ended a message of its own, which gave the block back
            }
        }
        vqp_bool_t sLast = cmpHeaderIsLastBlock(&aContext->mReadHeader);
        cmiLegacyListReadBlock(aContext);
        if (sLast == VQP_TRUE) {
            if (cmiLegacyFreeList(aContext, &aContext->mReadBlockList) != 0) {
                return -1;
            }
            cmiLegacyResComplete(aContext);
            return 0;
        }
        if (cmiReadBlock(aContext, aTimeout) != 0) {
            return -1;
        }
    }
}

int cmiReadProtocol(cmiProtocolContext *aContext, cmiProtocol *aProtocol, int64_t aTimeout, vqp_bool_t *aIsEnd)
{
    if (aContext->mMarshalState.mFieldLeft == 0) {
        // The operation returned last time is done with: its blocks go back.
        if (cmiLegacyFreeList(aContext, &aContext->mReadBlockList) != 0) {
            return -1;
        }
        cmiLegacyResComplete(aContext);
        cmiInitializeProtocolNullFinalization(aProtocol);
    }
    if (cmiLegacyReadLeft(aContext->mReadBlock) == 0 && cmiReadBlock(aContext, aTimeout) != 0) {
        return -1;
    }
    while (true) {
        while (cmiLegacyReadLeft(aContext->mReadBlock) > 0) {
            if (cmiReadProtocolInternal(aContext, aProtocol, aTimeout) != 0) {
                return -1;
            }
            if (aContext->mModule->mModuleID != CMP_MODULE_BASE) {
                if (cmiLegacyReadLeft(aContext->mReadBlock) > 0) {
                    *aIsEnd = VQP_FALSE;
                } else {
                    *aIsEnd = cmpHeaderIsLastBlock(&aContext->mReadHeader);
                    cmiLegacyListReadBlock(aContext);
                }
                return 0;
            }
            // The base module's operations are answered here, never seen by the caller.
            int sResult = 0;
            if (cmiLegacyCallback(aContext, aProtocol, nullptr, &sResult) != 0) {
                return -1;
            }
            if (sResult != 0) {
                return sResult;
            }
            if (aContext->mReadBlockQueued == 1) {
                break;
            }
        }
        cmiLegacyListReadBlock(aContext);
        if (cmiReadBlock(aContext, aTimeout) != 0) {
            return -1;
        }
    }
}
