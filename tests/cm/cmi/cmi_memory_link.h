// An in-memory peer link for the field-by-field path's tests and fuzz target: packets a
// context sends are appended to the link's queue, and a receive takes the queue's first
// packet. So a writing and a reading context can share one link, and a test or the fuzz
// target can queue any bytes as the peer's packets.
//
// The link speaks the older layout from the start. Its blocks are heap records counted
// by the link: a block for writing has the capacity the link chooses (fixed, or drawn
// from a range so that operations cross block borders at random places), and a received
// block holds exactly its packet, so that a read past the data is caught by the address
// sanitizer. Every block given out must come back (mOutstanding).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <random>
#include <vector>

#include "cm/cme/cme.h"
#include "cm/cmi/cmi.h"

namespace zeph::test {

struct MemoryLink : cmnLinkPeer {
    std::deque<std::vector<uint8_t>> mPackets;      // sent, not yet received
    uint32_t                         mCapacityMin = CMB_BLOCK_DEFAULT_SIZE;
    uint32_t                         mCapacityMax = CMB_BLOCK_DEFAULT_SIZE;
    std::mt19937                     mRandom{1};
    int64_t                          mOutstanding  = 0;  // blocks given out, not back
    bool                             mKeepSent     = true;  // false: what is sent is dropped
    uint32_t                         mReqCompletes = 0;
    uint32_t                         mResCompletes = 0;
};

inline cmbBlock *memoryBlockNew(MemoryLink *aLink, uint32_t aCapacity)
{
    cmbBlock *sBlock   = static_cast<cmbBlock *>(malloc(sizeof(cmbBlock) + (aCapacity == 0 ? 1 : aCapacity)));
    sBlock->mBlockSize = (uint16_t)aCapacity;
    sBlock->mDataSize  = 0;
    sBlock->mCursor    = 0;
    sBlock->mData      = reinterpret_cast<uint8_t *>(sBlock + 1);
    cmtListInitNode(&sBlock->mListNode, sBlock);
    aLink->mOutstanding++;
    return sBlock;
}

inline int memoryLinkFreeBlock(cmnLinkPeer *aLink, cmbBlock *aBlock)
{
    cmtListRemove(&aBlock->mListNode);
    static_cast<MemoryLink *>(aLink)->mOutstanding--;
    free(aBlock);
    return 0;
}

inline int memoryLinkAllocBlock(cmnLinkPeer *aLink, cmbBlock **aBlock)
{
    MemoryLink *sLink     = static_cast<MemoryLink *>(aLink);
    uint32_t    sCapacity = sLink->mCapacityMin;
    if (sLink->mCapacityMax > sLink->mCapacityMin) {
        sCapacity += sLink->mRandom() % (sLink->mCapacityMax - sLink->mCapacityMin + 1);
    }
    *aBlock              = memoryBlockNew(sLink, sCapacity);
    (*aBlock)->mCursor   = CMP_HEADER_SIZE;
    (*aBlock)->mDataSize = CMP_HEADER_SIZE;
    return 0;
}

// Takes the block over, as a link of the older layout does.
inline int memoryLinkSend(cmnLinkPeer *aLink, cmbBlock *aBlock)
{
    MemoryLink *sLink = static_cast<MemoryLink *>(aLink);
    if (sLink->mKeepSent) {
        sLink->mPackets.emplace_back(aBlock->mData, aBlock->mData + aBlock->mDataSize);
    }
    return memoryLinkFreeBlock(aLink, aBlock);
}

// Hands over a fresh block holding the next packet, cut to its header's payload length.
inline int memoryLinkRecv(cmnLinkPeer *aLink, cmbBlock **aBlock, cmpHeader *aHeader, int64_t)
{
    MemoryLink *sLink = static_cast<MemoryLink *>(aLink);
    if (sLink->mPackets.empty()) {
        VQI_RAISE(CME_ERR_CONNECTION_CLOSED);
    }
    std::vector<uint8_t> sPacket = std::move(sLink->mPackets.front());
    sLink->mPackets.pop_front();
    cmbBlock *sBlock  = memoryBlockNew(sLink, (uint32_t)sPacket.size());
    sBlock->mDataSize = (uint16_t)sPacket.size();
    if (!sPacket.empty()) {
        memcpy(sBlock->mData, sPacket.data(), sPacket.size());
    }
    if (cmpHeaderReadPacket(&aLink->mPacketType, aHeader, sBlock, nullptr, nullptr) != 0) {
        memoryLinkFreeBlock(aLink, sBlock);
        return -1;
    }
    if (CMP_HEADER_SIZE + (uint32_t)aHeader->mPayloadLength > sPacket.size()) {
        memoryLinkFreeBlock(aLink, sBlock);
        VQI_RAISE(CME_ERR_CONNECTION_CLOSED);  // the stream ends inside the packet
    }
    sBlock->mDataSize = (uint16_t)(CMP_HEADER_SIZE + aHeader->mPayloadLength);
    *aBlock           = sBlock;
    return 0;
}

inline int memoryLinkReqComplete(cmnLinkPeer *aLink)
{
    static_cast<MemoryLink *>(aLink)->mReqCompletes++;
    return 0;
}

inline int memoryLinkResComplete(cmnLinkPeer *aLink)
{
    static_cast<MemoryLink *>(aLink)->mResCompletes++;
    return 0;
}

inline int memoryLinkNoop(cmnLink *) { return 0; }

inline const cmnLinkOp gMemoryLinkOp = {
    .mName            = "MEMORY-PEER",
    .mInitialize      = memoryLinkNoop,
    .mFinalize        = memoryLinkNoop,
    .mClose           = memoryLinkNoop,
    .mGetSocket       = nullptr,
    .mGetDispatchInfo = nullptr,
    .mSetDispatchInfo = nullptr,
};

inline const cmnLinkPeerOp gMemoryLinkPeerOp = {
    .mRecv        = memoryLinkRecv,
    .mSend        = memoryLinkSend,
    .mReqComplete = memoryLinkReqComplete,
    .mResComplete = memoryLinkResComplete,
    .mAllocBlock  = memoryLinkAllocBlock,
    .mFreeBlock   = memoryLinkFreeBlock,
};

inline void memoryLinkOpen(MemoryLink *aLink)
{
    aLink->mType        = CMN_LINK_TYPE_PEER_CLIENT;
    aLink->mImpl        = CMN_LINK_IMPL_UNIX;
    aLink->mFeature     = 0;
    aLink->mOp          = &gMemoryLinkOp;
    aLink->mPacketType  = CMP_PACKET_TYPE_LEGACY;
    aLink->mPool        = nullptr;
    aLink->mUserPointer = nullptr;
    aLink->mPeerOp      = &gMemoryLinkPeerOp;
    cmtListInitNode(&aLink->mDispatchListNode, aLink);
    cmtListInitNode(&aLink->mReadyListNode, aLink);
}

// A context on the link in the older layout, holding no block yet; aModuleID names the
// module its writes go to. Release it with cmiFreeCmBlock.
inline void memoryContextOpen(cmiProtocolContext *aContext, MemoryLink *aLink, uint8_t aModuleID)
{
    memset(aContext, 0, sizeof(*aContext));
    cmiMakeCmBlockNull(aContext);
    aContext->mLink   = aLink;
    aContext->mModule = nullptr;
    cmtListInitNode(&aContext->mReadBlockList, nullptr);
    cmtListInitNode(&aContext->mWriteBlockList, nullptr);
    cmpHeaderInitialize(&aContext->mWriteHeader);
    aContext->mWriteHeader.mHeaderSign         = CMP_HEADER_SIGN_LEGACY;
    aContext->mWriteHeader.mLayout6.mModuleID  = aModuleID;
    cmiInitializeProtocolNullFinalization(&aContext->mProtocol);
}

// One packet of the older layout as a peer sends it.
inline std::vector<uint8_t> legacyPacket(uint32_t aSerial, uint8_t aModuleID, const std::vector<uint8_t> &aPayload,
                                         uint16_t aSource = 0, uint16_t aTarget = 0)
{
    std::vector<uint8_t> sBytes(CMP_HEADER_SIZE, 0);
    sBytes[0] = CMP_HEADER_SIGN_LEGACY;
    cmtPutBE16(&sBytes[2], (uint16_t)aPayload.size());
    cmtPutBE32(&sBytes[4], aSerial);
    sBytes[10] = aModuleID;
    cmtPutBE16(&sBytes[12], aSource);
    cmtPutBE16(&sBytes[14], aTarget);
    sBytes.insert(sBytes.end(), aPayload.begin(), aPayload.end());
    return sBytes;
}

inline std::vector<uint8_t> hexBytesOf(std::initializer_list<int> aBytes)
{
    std::vector<uint8_t> sBytes;
    for (int sByte : aBytes) {
        sBytes.push_back((uint8_t)sByte);
    }
    return sBytes;
}

// A last block of the current layout (sign 7), which names no module.
inline std::vector<uint8_t> currentLayoutPacket(const std::vector<uint8_t> &aPayload)
{
    std::vector<uint8_t> sBytes = legacyPacket(CMP_HEADER_SERIAL_LAST, 0, aPayload);
    sBytes[0]                   = CMP_HEADER_SIGN_CURRENT;
    return sBytes;
}

} // namespace zeph::test
