// Feeds arbitrary bytes, as a peer would send them, to the block readers, the packet
// header reader and the flat collection readers. Every block is a heap buffer of exactly
// its data, so a read outside it is caught by the address sanitizer; a broken reader
// invariant aborts.
//
// Input: byte 0 picks the reader; then blocks, each a big-endian 16-bit payload length
// followed by that many payload bytes (cut to what is left). Each block's data is 16
// header bytes (zero, or the payload's first 16 bytes for the header reader) and the
// payload; a value is read from block to block as a protocol exchange would.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "cm/cmb/cmb.h"
#include "cm/cme/cme.h"
#include "cm/cmp/cmp.h"
#include "cm/cmt/cmt.h"

namespace {

enum FuzzReader {
    FUZZ_ANY,
    FUZZ_COLLECTION,
    FUZZ_VARIABLE,
    FUZZ_NUMERIC,
    FUZZ_IN_VARIABLE,
    FUZZ_BIT,
    FUZZ_NIBBLE,
    FUZZ_IN_BIT,
    FUZZ_IN_NIBBLE,
    FUZZ_UINT,
    FUZZ_DATETIME,
    FUZZ_LOBLOCATOR,
    FUZZ_HEADER,
    FUZZ_FLAT,
    FUZZ_READER_COUNT
};

void check(bool aCondition)
{
    if (!aCondition) {
        abort();
    }
}

// Touches every byte a value points at, so that a reference outside the received data
// shows up here.
uint32_t gSink = 0;
void touch(const uint8_t *aBytes, uint64_t aSize)
{
    for (uint64_t i = 0; i < aSize; i++) {
        gSink += aBytes[i];
    }
}

void touchVariable(cmtVariable *aVariable)
{
    check(aVariable->mTotalSize == aVariable->mCurrSize);
    std::vector<uint8_t> sFlat(aVariable->mTotalSize);
    check(cmtVariableGetData(aVariable, sFlat.data(), aVariable->mTotalSize) == 0);
    touch(sFlat.data(), sFlat.size());
}

// Walks flat serial forms the way a caller walks a collection's data.
void readFlat(uint8_t *aData, uint32_t aSize, uint8_t aMode)
{
    uint32_t sCursor = 0;
    for (int sRound = 0; sRound < 100000 && sCursor < aSize; sRound++) {
        uint32_t sBefore = sCursor;
        int sRc = 0;
        switch ((aMode + sRound) % 4) {
        case 0: {
            cmtAny sAny;
            cmtAnyInitialize(&sAny);
            sRc = cmtCollectionReadAnyNext(aData, aSize, &sCursor, &sAny);
            if (sRc == 0) {
                std::vector<uint8_t> sCopy(cmtAnyGetSize(&sAny));
                check(cmtAnyWriteAnyToBuffer(&sAny, sCopy.data()) == 0);
                cmtAnyFinalize(&sAny);
            }
            break;
        }
        case 1: {
            uint8_t sType = 0;
            alignas(8) uint8_t sScratch[32];
            void *sValue = sScratch;
            uint32_t sValueSize = 0, sPrecision = 0;
            uint64_t sLocator = 0;
            sRc = cmtCollectionReadDataNext(aData, aSize, &sCursor, &sType, &sValue, &sValueSize, &sPrecision,
                                            &sLocator);
            if (sRc == 0 && (sType == CMT_ID_IN_VARIABLE || sType == CMT_ID_IN_BINARY || sType == CMT_ID_IN_BIT ||
                             sType == CMT_ID_IN_NIBBLE)) {
                touch((const uint8_t *)sValue, sValueSize);
            }
            break;
        }
        case 2: {
            cmtParamInfoSet sInfo;
            sRc = cmtCollectionReadParamInfoSetNext(aData, aSize, &sCursor, &sInfo);
            break;
        }
        default: {
            cmtColumnInfoGetResult sInfo;
            cmtAnyInitialize(&sInfo.mDisplayName);
            sRc = cmtCollectionReadColumnInfoGetResultNext(aData, aSize, &sCursor, &sInfo);
            if (sRc == 0) {
                cmtAnyFinalize(&sInfo.mDisplayName);
            }
            break;
        }
        }
        check(sCursor <= aSize);
        if (sRc != 0) {
            check(sCursor == sBefore);
            return;
        }
        check(sCursor > sBefore);
    }
}

// The record of the value being read, carried from block to block.
struct Value {
    cmtAny mAny;
    cmtCollection mCollection;
    cmtVariable mVariable;
    cmtBit mBit;
    cmtInBit mInBit;

    Value() { reset(); }
    void reset()
    {
        cmtAnyInitialize(&mAny);
        cmtCollectionInitialize(&mCollection);
        cmtVariableInitialize(&mVariable);
        mBit.mPrecision = CMT_PRECISION_UNKNOWN;
        cmtVariableInitialize(&mBit.mData);
        mInBit.mPrecision = CMT_PRECISION_UNKNOWN;
    }
    void finalize()
    {
        cmtAnyFinalize(&mAny);
        cmtCollectionFinalize(&mCollection);
        cmtVariableFinalize(&mVariable);
        cmtVariableFinalize(&mBit.mData);
    }
};

// Uses a value that has been read whole: every reference must lie inside the blocks.
void consume(int aReader, Value *aValue)
{
    switch (aReader) {
    case FUZZ_ANY: {
        std::vector<uint8_t> sCopy(cmtAnyGetSize(&aValue->mAny));
        check(cmtAnyWriteAnyToBuffer(&aValue->mAny, sCopy.data()) == 0);
        touch(sCopy.data(), sCopy.size());
        break;
    }
    case FUZZ_COLLECTION: {
        std::vector<uint8_t> sCopy(cmtCollectionGetSize(&aValue->mCollection));
        check(cmtCollectionCopyData(&aValue->mCollection, sCopy.data()) == 0);
        readFlat(sCopy.data(), (uint32_t)sCopy.size(), (uint8_t)sCopy.size());
        break;
    }
    case FUZZ_VARIABLE: touchVariable(&aValue->mVariable); break;
    case FUZZ_BIT:
    case FUZZ_NIBBLE: touchVariable(&aValue->mBit.mData); break;
    case FUZZ_IN_BIT:
    case FUZZ_IN_NIBBLE: touch(aValue->mInBit.mData.mData, aValue->mInBit.mData.mSize + 1); break;
    default: break;
    }
}

int readOne(int aReader, cmbBlock *aBlock, Value *aValue, uint8_t *aDone)
{
    cmtNumeric sNumeric;
    cmtInVariable sIn;
    uint32_t sUInt;
    cmtDateTime sDate;
    cmtLobLocator sLob;
    switch (aReader) {
    case FUZZ_ANY: return cmbBlockReadAny(aBlock, &aValue->mAny, aDone);
    case FUZZ_COLLECTION: return cmbBlockReadCollection(aBlock, &aValue->mCollection, aDone);
    case FUZZ_VARIABLE: return cmbBlockReadVariable(aBlock, &aValue->mVariable, aDone);
    case FUZZ_NUMERIC: return cmbBlockReadNumeric(aBlock, &sNumeric, aDone);
    case FUZZ_IN_VARIABLE: {
        int sRc = cmbBlockReadInVariable(aBlock, &sIn, aDone);
        if (sRc == 0 && *aDone == 1) {
            touch(sIn.mData, (uint64_t)sIn.mSize + 1);
        }
        return sRc;
    }
    case FUZZ_BIT: return cmbBlockReadBit(aBlock, &aValue->mBit, aDone);
    case FUZZ_NIBBLE: return cmbBlockReadNibble(aBlock, &aValue->mBit, aDone);
    case FUZZ_IN_BIT: return cmbBlockReadInBit(aBlock, &aValue->mInBit, aDone);
    case FUZZ_IN_NIBBLE: return cmbBlockReadInNibble(aBlock, &aValue->mInBit, aDone);
    case FUZZ_UINT: return cmbBlockReadUInt(aBlock, &sUInt, aDone);
    case FUZZ_DATETIME: return cmbBlockReadDateTime(aBlock, &sDate, aDone);
    default: return cmbBlockReadLobLocator(aBlock, &sLob, aDone);
    }
}

struct Block {
    std::unique_ptr<uint8_t[]> mBuffer;
    cmbBlock mBlock;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *aData, size_t aSize)
{
    static bool sStarted = false;
    if (!sStarted) {
        if (cmeRegistErrorMessages() != 0 || cmtVariableInitializeStatic() != 0) {
            abort();
        }
        sStarted = true;
    }
    if (aSize == 0) {
        return 0;
    }
    int sReader = aData[0] % FUZZ_READER_COUNT;
    size_t sPos = 1;

    // Cut the input into received blocks.
    std::vector<Block> sBlocks;
    while (sPos + 2 <= aSize && sBlocks.size() < 64) {
        size_t sLength = ((size_t)aData[sPos] << 8) | aData[sPos + 1];
        sPos += 2;
        if (sLength > aSize - sPos) {
            sLength = aSize - sPos;
        }
        if (sLength > CMB_BLOCK_DEFAULT_SIZE - 16) {
            sLength = CMB_BLOCK_DEFAULT_SIZE - 16;
        }
        size_t sHeader = sReader == FUZZ_HEADER ? 0 : 16;
        size_t sDataSize = sHeader + sLength;
        Block sBlock;
        sBlock.mBuffer.reset(new uint8_t[sDataSize == 0 ? 1 : sDataSize]);
        memset(sBlock.mBuffer.get(), 0, sHeader);
        if (sLength > 0) {
            memcpy(sBlock.mBuffer.get() + sHeader, aData + sPos, sLength);
        }
        sPos += sLength;
        sBlock.mBlock.mBlockSize = CMB_BLOCK_DEFAULT_SIZE;
        sBlock.mBlock.mDataSize = (uint16_t)sDataSize;
        sBlock.mBlock.mCursor = (uint16_t)sHeader;
        sBlock.mBlock.mData = sBlock.mBuffer.get();
        cmtListInitNode(&sBlock.mBlock.mListNode, &sBlock.mBlock);
        sBlocks.push_back(std::move(sBlock));
    }

    if (sReader == FUZZ_HEADER) {
        int32_t sPacketType = CMP_PACKET_TYPE_UNKNOWN;
        for (Block &sBlock : sBlocks) {
            cmpHeader sHeader;
            if (cmpHeaderReadPacket(&sPacketType, &sHeader, &sBlock.mBlock, nullptr, nullptr) == 0) {
                check(sBlock.mBlock.mCursor == 16);
                check(16u + sHeader.mPayloadLength <= sBlock.mBlock.mBlockSize);
            }
        }
        return 0;
    }
    if (sReader == FUZZ_FLAT) {
        for (Block &sBlock : sBlocks) {
            readFlat(sBlock.mBlock.mData + 16, sBlock.mBlock.mDataSize - 16u, (uint8_t)sBlock.mBlock.mDataSize);
        }
        return 0;
    }

    Value sValue;
    bool sFailed = false;
    for (size_t i = 0; i < sBlocks.size() && !sFailed; i++) {
        cmbBlock *sBlock = &sBlocks[i].mBlock;
        for (int sRound = 0; sRound < 100000; sRound++) {
            uint16_t sBefore = sBlock->mCursor;
            uint8_t sDone = 0xAA;
            int sRc = readOne(sReader, sBlock, &sValue, &sDone);
            check(sBlock->mCursor <= sBlock->mDataSize);
            if (sRc != 0) {
                sFailed = true;
                break;
            }
            check(sDone == 0 || sDone == 1);
            if (sDone == 1) {
                consume(sReader, &sValue);
                sValue.finalize();
                sValue.reset();
            } else if (sBlock->mCursor == sBefore) {
                check(sBlock->mCursor == sBlock->mDataSize);
            }
            if (sBlock->mCursor == sBlock->mDataSize) {
                break;
            }
            // A value either completes or moves the cursor: nothing can spin in place.
            check(sBlock->mCursor > sBefore || sDone == 1);
        }
    }
    sValue.finalize();
    return 0;
}
