// The protocol context: set-up and release, framing and sending request blocks, and
// receiving reply blocks with dispatch of their operations to the module's callbacks.
#include <cstring>

#include "cm/cme/cme.h"
#include "cm/cmi/cmi.h"
#include "core/vqe/vqe.h"

uint32_t gMaxPendingList = UINT32_MAX;

namespace {

// Sequence numbers have 31 bits (bit 31 only marks a message's last block) and wrap.
inline uint32_t cmiSerialNext(uint32_t aSerial)
{
    return ((aSerial & CMP_HEADER_SERIAL_MASK) + 1u) & CMP_HEADER_SERIAL_MASK;
}
inline uint32_t cmiSerialBack(uint32_t aSerial, uint32_t aCount)
{
    return (aSerial - aCount) & CMP_HEADER_SERIAL_MASK;
}

// Room for a compressed payload: the worst case of the compressor over 32752 bytes.
#define CMI_COMPRESS_BUFFER_SIZE 34261

inline void cmiResetBlock(cmbBlock *aBlock, uint16_t aPosition)
{
    aBlock->mCursor   = aPosition;
    aBlock->mDataSize = aPosition;
}

int cmiAllocPoolBlock(cmnLinkPeer *aLink, cmbBlock **aBlock)
{
    *aBlock = nullptr;
    if (aLink->mPool->mOp->mAllocBlock(aLink->mPool, aBlock) != 0) {
        return -1;
    }
    return 0;
}

int cmiFreePoolBlock(cmnLinkPeer *aLink, cmbBlock *aBlock)
{
    return aLink->mPool->mOp->mFreeBlock(aLink->mPool, aBlock);
}

// How long to wait for writability before sending a queued block again: a link served
// by the IPC dispatcher polls the server's progress itself, so it waits briefly.
int64_t cmiWriteWaitTime(cmnLinkPeer *aLink)
{
    return cmnDispatcherImplForLinkImpl(aLink->mImpl) == CMN_DISPATCHER_IMPL_IPC ? 1000 : VQP_TIME_INFINITE;
}

// Gives every queued block back and winds the sequence number back over them: none of
// them reached the peer, so the next block sent must carry the first of their numbers.
void cmiDropQueue(cmiProtocolContext *aContext)
{
    while (!cmtListIsEmpty(&aContext->mWriteBlockList)) {
        cmbBlock *sBlock = static_cast<cmbBlock *>(aContext->mWriteBlockList.mNext->mData);
        cmtListRemove(&sBlock->mListNode);
        cmiFreePoolBlock(aContext->mLink, sBlock);
    }
    aContext->mWriteHeader.mSerialNo = cmiSerialBack(aContext->mWriteHeader.mSerialNo, aContext->mListLength);
    aContext->mListLength            = 0;
}

int cmiSendFailed(cmiProtocolContext *aContext)
{
    cmiResetBlock(aContext->mWriteBlock, CMI_BLOCK_HEADER_SIZE);
    cmiDropQueue(aContext);
    return -1;
}

// Sends the oldest queued block. 0 sent (and given back), 1 would block, -1 failed.
int cmiSendQueuedHead(cmiProtocolContext *aContext)
{
    cmnLinkPeer *sLink  = aContext->mLink;
    cmbBlock    *sBlock = static_cast<cmbBlock *>(aContext->mWriteBlockList.mNext->mData);
    if (sLink->mPeerOp->mSend(sLink, sBlock) != 0) {
        return vqiIsRetry() == 0 ? 1 : -1;
    }
    cmtListRemove(&sBlock->mListNode);
    aContext->mListLength--;
    return cmiFreePoolBlock(sLink, sBlock) == 0 ? 0 : -1;
}

// Sends every queued block, each waited for until the link takes it, for at most aTimeout
// from its first try: 0, or -1 ("Timed out" for a peer that took nothing so long).
int cmiSendQueue(cmiProtocolContext *aContext, int64_t aTimeout)
{
    while (!cmtListIsEmpty(&aContext->mWriteBlockList)) {
        cmnWaitDeadline sLimit(aTimeout);
        int             sRc;
        while ((sRc = cmiSendQueuedHead(aContext)) == 1) {
            if (cmnDispatcherWaitLink(aContext->mLink, CMN_DIRECTION_WR, VQP_TIME_INFINITE) != 0) {
                return -1;
            }
        }
        if (sRc < 0) {
            return -1;
        }
    }
    return 0;
}

// Compression is rare (only a peer that asks for it), so its scratch memory is taken
// per block rather than kept by every thread.
int cmiCompressWriteBlock(cmbBlock *aBlock)
{
    // The zeroed dictionary first (it holds pointers: malloc's alignment suits it).
    void *sScratch = nullptr;
    if (vqpMemCalloc(&sScratch, 1, VQL_COMPRESS_WORK_SIZE + CMI_COMPRESS_BUFFER_SIZE) != 0) {
        VQI_RAISE(CME_ERR_COMPRESS);
    }
    uint8_t *sWorkMem    = static_cast<uint8_t *>(sScratch);
    uint8_t *sCompressed = sWorkMem + VQL_COMPRESS_WORK_SIZE;
    uint32_t sLength     = 0;
    int      sRc         = 0;

    if (vqlCompress(aBlock->mData + CMI_BLOCK_HEADER_SIZE, aBlock->mCursor - CMI_BLOCK_HEADER_SIZE, sCompressed,
                    CMI_COMPRESS_BUFFER_SIZE, &sLength, sWorkMem) != 0) {
        VQI_SET_ERROR(CME_ERR_COMPRESS);
        sRc = -1;
    } else if (CMI_BLOCK_HEADER_SIZE + sLength > aBlock->mBlockSize) {
        sRc = -1;
    } else {
        memcpy(aBlock->mData + CMI_BLOCK_HEADER_SIZE, sCompressed, sLength);
        aBlock->mCursor = (uint16_t)(CMI_BLOCK_HEADER_SIZE + sLength);
    }
    vqpMemFree(sScratch);
    return sRc;
}

int cmiDecompressReadBlock(cmiProtocolContext *aContext)
{
    cmbBlock *sBlock   = aContext->mReadBlock;
    uint32_t  sPayload = aContext->mReadHeader.mPayloadLength;
    uint32_t  sRoom    = sBlock->mBlockSize > CMI_BLOCK_HEADER_SIZE ? sBlock->mBlockSize - CMI_BLOCK_HEADER_SIZE : 0;
    uint32_t  sLength  = 0;
    void     *sPlain   = nullptr;

    // The payload must lie inside what was received, and the result behind the header.
    if (sBlock->mDataSize < CMI_BLOCK_HEADER_SIZE || sPayload > (uint32_t)(sBlock->mDataSize - CMI_BLOCK_HEADER_SIZE) ||
        vqpMemAlloc(&sPlain, sRoom > 0 ? sRoom : 1) != 0) {
        VQI_RAISE(CME_ERR_DECOMPRESS);
    }
    if (vqlDecompress(sBlock->mData + CMI_BLOCK_HEADER_SIZE, sPayload, sPlain, sRoom, &sLength) != 0) {
        vqpMemFree(sPlain);
        VQI_RAISE(CME_ERR_DECOMPRESS);
    }
    memcpy(sBlock->mData + CMI_BLOCK_HEADER_SIZE, sPlain, sLength);
    vqpMemFree(sPlain);
    sBlock->mDataSize = (uint16_t)(CMI_BLOCK_HEADER_SIZE + sLength);
    sBlock->mCursor   = CMI_BLOCK_HEADER_SIZE;
    return 0;
}

// Receives one packet into the read block: closed test, Recv, layout test (when asked),
// decompression and the sequence check.
int cmiRecvBlock(cmiProtocolContext *aContext, int64_t aTimeout, bool aCheckLayout)
{
    if (aContext->mReadBlock != nullptr) {
        cmiResetBlock(aContext->mReadBlock, 0);
    }
    if (aContext->mIsDisconnect == 1) {
        VQI_RAISE(CME_ERR_CONNECTION_CLOSED);
    }
    cmnLinkPeer *sLink  = aContext->mLink;
    cmbBlock    *sBlock = aContext->mReadBlock;
    int          sRc    = sLink->mPeerOp->mRecv(sLink, &sBlock, &aContext->mReadHeader, aTimeout);
    if (sBlock != aContext->mReadBlock) {
        // Under the older layout a link hands over a block of its own; this path reads
        // into the context's block only, so the link's goes straight back, and the
        // context's stays owned (replaced, it would be lost to the pool).
        if (sBlock != nullptr) {
            (void)cmiFreePoolBlock(sLink, sBlock);
        }
        if (sRc == 0) {
            VQI_RAISE(CME_ERR_PROTOCOL_MARSHAL);
        }
    }
    if (sRc != 0) {
        return -1;
    }
    if (aCheckLayout && sLink->mPacketType == CMP_PACKET_TYPE_LEGACY) {
        VQI_RAISE(CME_ERR_PROTOCOL_MARSHAL);
    }
    if (cmpHeaderIsCompressed(&aContext->mReadHeader) == VQP_TRUE && cmiDecompressReadBlock(aContext) != 0) {
        return -1;
    }
    uint32_t sSerial = aContext->mReadHeader.mSerialNo & CMP_HEADER_SERIAL_MASK;
    if (sSerial != aContext->mNextReadSeq) {
        VQI_RAISE(CME_ERR_INVALID_PROTOCOL_SEQUENCE);
    }
    aContext->mNextReadSeq = cmiSerialNext(sSerial);
    return 0;
}

} // namespace

// --- set-up and release

int cmiMakeCmBlockNull(cmiProtocolContext *aContext)
{
    aContext->mLink       = nullptr;
    aContext->mReadBlock  = nullptr;
    aContext->mWriteBlock = nullptr;
    return 0;
}

int cmiAllocCmBlock(cmiProtocolContext *aContext, uint8_t aModuleID, cmiLink *aLink, void *aOwner)
{
    if (aLink == nullptr || aContext->mReadBlock != nullptr) {
        return -1;
    }
    VQE_ASSERT(aModuleID < CMP_MODULE_MAX);
    VQE_ASSERT(aLink->mType == CMN_LINK_TYPE_PEER_SERVER || aLink->mType == CMN_LINK_TYPE_PEER_CLIENT);

    cmnLinkPeer *sLink               = static_cast<cmnLinkPeer *>(aLink);
    aContext->mLink                 = sLink;
    aContext->mOwner                = aOwner;
    aContext->mModule               = gCmpModuleClient[aModuleID];
    aContext->mSession              = nullptr;
    aContext->mReadBlock            = nullptr;
    aContext->mWriteBlock           = nullptr;
    aContext->mReadBlockQueued      = 0;
    aContext->mSimpleQueryDataBlock = nullptr;
    aContext->mSimpleQueryDataSize  = 0;
    aContext->mListLength           = 0;
    aContext->mNextReadSeq          = 0;
    aContext->mIsDisconnect         = 0;
    aContext->mCompress             = 0;
    // The lists are usable before the blocks are had, so that a half set-up context
    // can be released.
    cmtListInitNode(&aContext->mReadBlockList, nullptr);
    cmtListInitNode(&aContext->mWriteBlockList, nullptr);
    cmpHeaderInitialize(&aContext->mWriteHeader);
    memset(&aContext->mReadHeader, 0, sizeof(aContext->mReadHeader));
    aContext->mMarshalState = {0, 0};
    cmiInitializeProtocolNullFinalization(&aContext->mProtocol);

    if (sLink->mImpl == CMN_LINK_IMPL_IPCDA) {
        return 0;  // the shared buffers are taken when the context connects
    }
    if (cmiAllocPoolBlock(sLink, &aContext->mReadBlock) != 0 ||
        cmiAllocPoolBlock(sLink, &aContext->mWriteBlock) != 0) {
        return -1;
    }
    cmiResetBlock(aContext->mWriteBlock, CMI_BLOCK_HEADER_SIZE);
    return 0;
}

int cmiFreeCmBlock(cmiProtocolContext *aContext)
{
    cmnLinkPeer *sLink = aContext->mLink;
    if (sLink == nullptr) {
        return -1;
    }
    if (sLink->mImpl == CMN_LINK_IMPL_IPCDA) {
        // The shared buffers are the server's, not the pool's: only forget them.
        aContext->mReadBlock            = nullptr;
        aContext->mWriteBlock           = nullptr;
        aContext->mSimpleQueryDataBlock = nullptr;
        aContext->mSimpleQueryDataSize  = 0;
        return 0;
    }
    if (sLink->mPacketType == CMP_PACKET_TYPE_LEGACY) {
        return cmiFreeCmBlockLegacy(aContext);
    }
    if (aContext->mWriteBlock != nullptr) {
        if (aContext->mWriteBlock->mCursor > CMI_BLOCK_HEADER_SIZE) {
            (void)cmiSend(aContext, 1);
        }
        // Whatever the send could not deliver goes with the context.
        cmiDropQueue(aContext);
        if (cmiFreePoolBlock(sLink, aContext->mWriteBlock) != 0) {
            return -1;
        }
        aContext->mWriteBlock = nullptr;
    }
    if (aContext->mReadBlock != nullptr) {
        if (cmiFreePoolBlock(sLink, aContext->mReadBlock) != 0) {
            return -1;
        }
        aContext->mReadBlock = nullptr;
    }
    return 0;
}

void cmiSetProtocolContextLink(cmiProtocolContext *aContext, cmiLink *aLink)
{
    aContext->mLink = static_cast<cmnLinkPeer *>(aLink);
}

int32_t cmiGetLinkImpl(cmiProtocolContext *aContext)
{
    return aContext->mLink->mImpl;
}

void cmiEnableCompress(cmiProtocolContext *aContext)
{
    aContext->mCompress = 1;
}

void cmiDisableCompress(cmiProtocolContext *aContext)
{
    aContext->mCompress = 0;
}

// --- sending

int cmiSend(cmiProtocolContext *aContext, uint8_t aIsEnd, int64_t aTimeout)
{
    cmnLinkPeer *sLink   = aContext->mLink;
    cmbBlock    *sBlock  = aContext->mWriteBlock;
    cmpHeader   *sHeader = &aContext->mWriteHeader;

    if (sBlock->mCursor <= CMI_BLOCK_HEADER_SIZE) {
        cmiResetBlock(sBlock, CMI_BLOCK_HEADER_SIZE);
        return 0;
    }
    if (sLink->mPacketType == CMP_PACKET_TYPE_LEGACY) {
        // A link of the older layout takes every block it sends over, the context's own
        // write block too, which would then be used again after going back to the pool.
        cmiResetBlock(sBlock, CMI_BLOCK_HEADER_SIZE);
        VQI_RAISE(CME_ERR_PROTOCOL_MARSHAL);
    }
    sHeader->mSerialNo = aIsEnd == 1 ? (sHeader->mSerialNo | CMP_HEADER_SERIAL_LAST)
                                     : (sHeader->mSerialNo & CMP_HEADER_SERIAL_MASK);
    if (aContext->mCompress == 1) {
        if (cmiCompressWriteBlock(sBlock) != 0) {
            return cmiSendFailed(aContext);
        }
        sHeader->mFlags |= CMP_HEADER_FLAG_COMPRESSED;
    } else {
        sHeader->mFlags &= (uint16_t)~CMP_HEADER_FLAG_COMPRESSED;
    }
    sBlock->mDataSize = sBlock->mCursor;
    cmpHeaderWrite(sHeader, sBlock);

    // The queue goes first so that blocks leave in sequence. The peer takes this block
    // (or the link queues it) within the limit.
    bool sQueueCurrent = false;
    {
        cmnWaitDeadline sLimit(aTimeout);
        while (!cmtListIsEmpty(&aContext->mWriteBlockList)) {
            int sRc = cmiSendQueuedHead(aContext);
            if (sRc < 0) {
                return cmiSendFailed(aContext);
            }
            if (sRc == 1) {
                if (aContext->mListLength < gMaxPendingList) {
                    sQueueCurrent = true;
                    break;
                }
                if (cmnDispatcherWaitLink(sLink, CMN_DIRECTION_WR, cmiWriteWaitTime(sLink)) != 0) {
                    return cmiSendFailed(aContext);
                }
            }
        }
        if (!sQueueCurrent) {
            if (sLink->mPeerOp->mSend(sLink, sBlock) != 0) {
                if (vqiIsRetry() != 0) {
                    return cmiSendFailed(aContext);
                }
                sQueueCurrent = true;
            }
        }
    }
    if (sQueueCurrent) {
        cmbBlock *sFresh = nullptr;
        if (cmiAllocPoolBlock(sLink, &sFresh) != 0) {
            return cmiSendFailed(aContext);
        }
        cmtListAddLast(&aContext->mWriteBlockList, &sBlock->mListNode);
        aContext->mListLength++;
        aContext->mWriteBlock = sFresh;
    }

    sHeader->mSerialNo = cmiSerialNext(sHeader->mSerialNo);
    if (aIsEnd == 1) {
        if (cmiSendQueue(aContext, aTimeout) != 0) {
            return cmiSendFailed(aContext);
        }
        (void)sLink->mPeerOp->mReqComplete(sLink);
    }
    cmiResetBlock(aContext->mWriteBlock, CMI_BLOCK_HEADER_SIZE);
    return 0;
}

int cmiCheckAndFlush(cmiProtocolContext *aContext, uint32_t aNeeded, uint8_t aIsEnd)
{
    if ((uint64_t)aContext->mWriteBlock->mCursor + aNeeded > aContext->mWriteBlock->mBlockSize) {
        return cmiSend(aContext, aIsEnd);
    }
    return 0;
}

int cmiSplitWrite(cmiProtocolContext *aContext, uint32_t aLength, const void *aSource, int64_t aTimeout)
{
    const uint8_t *sSource = static_cast<const uint8_t *>(aSource);
    cmbBlock      *sBlock  = aContext->mWriteBlock;

    if (aContext->mLink->mImpl == CMN_LINK_IMPL_IPCDA) {
        // The shared buffer cannot be sent early: the value fits at once or not at all.
        if ((uint64_t)sBlock->mCursor + aLength > CMI_IPCDA_SPLIT_WRITE_MAX ||
            (uint64_t)sBlock->mCursor + aLength > sBlock->mBlockSize) {
            return -1;
        }
        memcpy(sBlock->mData + sBlock->mCursor, sSource, aLength);
        sBlock->mCursor = (uint16_t)(sBlock->mCursor + aLength);
        return 0;
    }

    uint64_t sRoom = sBlock->mBlockSize > sBlock->mCursor ? sBlock->mBlockSize - sBlock->mCursor : 0;
    while (aLength > sRoom) {
        memcpy(sBlock->mData + sBlock->mCursor, sSource, sRoom);
        sBlock->mCursor = sBlock->mBlockSize;
        sSource += sRoom;
        aLength -= (uint32_t)sRoom;
        if (cmiSend(aContext, 0, aTimeout) != 0) {
            return -1;
        }
        sBlock = aContext->mWriteBlock;  // a queued block was replaced by a fresh one
        sRoom  = sBlock->mBlockSize - sBlock->mCursor;
    }
    if (aLength > 0) {
        memcpy(sBlock->mData + sBlock->mCursor, sSource, aLength);
        sBlock->mCursor = (uint16_t)(sBlock->mCursor + aLength);
    }
    return 0;
}

// --- receiving

int cmiRecv(cmiProtocolContext *aContext, void *aUserContext, int64_t aTimeout)
{
    cmpModule *sModule = aContext->mModule;
    while (true) {
        if (cmiRecvBlock(aContext, aTimeout, true) != 0) {
            return -1;
        }
        if (sModule->mModuleID == CMP_MODULE_RP) {
            return 0;  // the replication reader reads the block itself
        }
        cmbBlock *sBlock = aContext->mReadBlock;
        if (sBlock->mCursor >= sBlock->mDataSize) {
            VQI_RAISE(CME_ERR_PROTOCOL_MARSHAL);
        }
        while (true) {
            uint8_t sOpID = sBlock->mData[sBlock->mCursor];
            sBlock->mCursor++;
            if (sOpID >= sModule->mOpMax) {
                VQI_RAISE(CME_ERR_INVALID_OPERATION);
            }
            aContext->mProtocol.mOpID = sOpID;
            int sRc = sModule->mCallbackFunction[sOpID](aContext, &aContext->mProtocol, aContext->mOwner, aUserContext);
            if (sRc != 0) {
                return sRc;
            }
            // A callback may have received further blocks of the message.
            sBlock = aContext->mReadBlock;
            if (sBlock->mCursor == sBlock->mDataSize) {
                break;
            }
            if (sBlock->mCursor > sBlock->mDataSize) {
                VQI_RAISE(CME_ERR_PROTOCOL_MARSHAL);
            }
            if (aContext->mIsDisconnect == 1) {
                VQI_RAISE(CME_ERR_CONNECTION_CLOSED);
            }
        }
        if (cmpHeaderIsLastBlock(&aContext->mReadHeader) == VQP_TRUE) {
            return 0;
        }
    }
}

int cmiRecvNext(cmiProtocolContext *aContext, int64_t aTimeout)
{
    return cmiRecvBlock(aContext, aTimeout, false);
}

namespace {

// Moves over aLength bytes of the message at the read cursor, copying them to aDest
// unless it is null; a block whose cursor stands past its data was over-read.
int cmiSplitMove(cmiProtocolContext *aContext, uint64_t aLength, uint8_t *aDest, int64_t aTimeout)
{
    cmbBlock *sBlock = aContext->mReadBlock;
    if (aContext->mLink->mImpl == CMN_LINK_IMPL_IPCDA && cmiReadLeft(aContext) < aLength) {
        return -1;  // a reply lies in one shared buffer
    }
    if (sBlock->mCursor > sBlock->mDataSize) {
        VQI_RAISE(CME_ERR_PROTOCOL_MARSHAL);
    }
    uint32_t sAvailable = cmiReadLeft(aContext);
    while (sAvailable < aLength) {
        // A message ends at its last block: a value that runs past it will never be
        // completed, and waiting for more would wait for a request the peer expects.
        if (cmpHeaderIsLastBlock(&aContext->mReadHeader) == VQP_TRUE) {
            VQI_RAISE(CME_ERR_PROTOCOL_MARSHAL);
        }
        if (aDest != nullptr && sAvailable > 0) {
            memcpy(aDest, sBlock->mData + sBlock->mCursor, sAvailable);
            aDest += sAvailable;
        }
        sBlock->mCursor = sBlock->mDataSize;
        aLength -= sAvailable;
        if (cmiRecvNext(aContext, aTimeout) != 0) {
            return -1;
        }
        sBlock     = aContext->mReadBlock;
        sAvailable = cmiReadLeft(aContext);
    }
    if (aDest != nullptr && aLength > 0) {
        memcpy(aDest, sBlock->mData + sBlock->mCursor, aLength);
    }
    sBlock->mCursor = (uint16_t)(sBlock->mCursor + aLength);
    return 0;
}

} // namespace

uint64_t cmiReadLeftInMessage(const cmiProtocolContext *aContext)
{
    uint64_t sLeft = cmiReadLeft(aContext);
    // A shared-memory reply lies whole in one buffer.
    if (cmpHeaderIsLastBlock(&aContext->mReadHeader) == VQP_TRUE ||
        (aContext->mLink != nullptr && aContext->mLink->mImpl == CMN_LINK_IMPL_IPCDA)) {
        return sLeft;
    }
    return sLeft + (uint64_t)CMI_READ_PROTOCOL_BLOCK_MAX * (CMB_BLOCK_DEFAULT_SIZE - CMI_BLOCK_HEADER_SIZE);
}

int cmiSplitReadGrow(cmiProtocolContext *aContext, uint64_t aLength, uint8_t **aDest, int64_t aTimeout)
{
    *aDest = nullptr;
    if (aLength > cmiReadLeftInMessage(aContext)) {
        VQI_RAISE(CME_ERR_PROTOCOL_MARSHAL);
    }
    uint8_t *sBuffer = nullptr;
    uint64_t sHave   = 0;
    while (true) {
        uint64_t sPiece = cmiReadLeft(aContext);
        if (sPiece > aLength - sHave) {
            sPiece = aLength - sHave;
        }
        // The buffer grows by what has arrived, never by what the peer only announced.
        void *sGrown = sBuffer;
        if (vqpMemRealloc(&sGrown, sHave + sPiece > 0 ? sHave + sPiece : 1) != 0) {
            vqpMemFree(sBuffer);
            return -1;
        }
        sBuffer = static_cast<uint8_t *>(sGrown);
        if (cmiReadBytes(aContext, sBuffer + sHave, (uint32_t)sPiece) != 0) {
            vqpMemFree(sBuffer);
            return -1;
        }
        sHave += sPiece;
        if (sHave == aLength) {
            *aDest = sBuffer;
            return 0;
        }
        if (cmpHeaderIsLastBlock(&aContext->mReadHeader) == VQP_TRUE) {
            vqpMemFree(sBuffer);
            VQI_RAISE(CME_ERR_PROTOCOL_MARSHAL);
        }
        if (cmiRecvNext(aContext, aTimeout) != 0) {
            vqpMemFree(sBuffer);
            return -1;
        }
    }
}

int cmiSplitRead(cmiProtocolContext *aContext, uint64_t aLength, void *aDest, int64_t aTimeout)
{
    return cmiSplitMove(aContext, aLength, static_cast<uint8_t *>(aDest), aTimeout);
}

int cmiSplitSkipRead(cmiProtocolContext *aContext, uint64_t aLength, int64_t aTimeout)
{
    return cmiSplitMove(aContext, aLength, nullptr, aTimeout);
}

// --- bounded readers

uint32_t cmiReadLeft(const cmiProtocolContext *aContext)
{
    const cmbBlock *sBlock = aContext->mReadBlock;
    return sBlock->mCursor < sBlock->mDataSize ? (uint32_t)(sBlock->mDataSize - sBlock->mCursor) : 0;
}

int cmiReadBytes(cmiProtocolContext *aContext, void *aDest, uint32_t aLength)
{
    if (cmiReadLeft(aContext) < aLength) {
        VQI_RAISE(CME_ERR_PROTOCOL_MARSHAL);
    }
    cmbBlock *sBlock = aContext->mReadBlock;
    if (aLength > 0) {
        memcpy(aDest, sBlock->mData + sBlock->mCursor, aLength);
    }
    sBlock->mCursor = (uint16_t)(sBlock->mCursor + aLength);
    return 0;
}

int cmiSkipBytes(cmiProtocolContext *aContext, uint32_t aLength)
{
    if (cmiReadLeft(aContext) < aLength) {
        VQI_RAISE(CME_ERR_PROTOCOL_MARSHAL);
    }
    aContext->mReadBlock->mCursor = (uint16_t)(aContext->mReadBlock->mCursor + aLength);
    return 0;
}

int cmiReadUChar(cmiProtocolContext *aContext, uint8_t *aValue)
{
    return cmiReadBytes(aContext, aValue, 1);
}

int cmiReadUShort(cmiProtocolContext *aContext, uint16_t *aValue)
{
    uint8_t sBytes[2];
    if (cmiReadBytes(aContext, sBytes, sizeof(sBytes)) != 0) {
        return -1;
    }
    *aValue = cmtGetBE16(sBytes);
    return 0;
}

int cmiReadUInt(cmiProtocolContext *aContext, uint32_t *aValue)
{
    uint8_t sBytes[4];
    if (cmiReadBytes(aContext, sBytes, sizeof(sBytes)) != 0) {
        return -1;
    }
    *aValue = cmtGetBE32(sBytes);
    return 0;
}

int cmiReadULong(cmiProtocolContext *aContext, uint64_t *aValue)
{
    uint8_t sBytes[8];
    if (cmiReadBytes(aContext, sBytes, sizeof(sBytes)) != 0) {
        return -1;
    }
    *aValue = cmtGetBE64(sBytes);
    return 0;
}
