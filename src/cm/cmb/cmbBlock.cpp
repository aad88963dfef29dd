// Resumable readers and writers of wire values at a block's cursor.
#include <cstring>

#include "cm/cmb/cmb.h"
#include "cm/cme/cme.h"
#include "core/vqe/vqe.h"

uint32_t gIPCDASimpleQueryDataBlockSize = 32768;

namespace {

// Valid bytes behind the cursor; 0 when the cursor stands at or past the data end.
uint32_t cmbReadRoom(const cmbBlock *aBlock)
{
    return aBlock->mCursor < aBlock->mDataSize ? (uint32_t)(aBlock->mDataSize - aBlock->mCursor) : 0u;
}

// Free bytes behind the cursor for writing.
uint32_t cmbWriteRoom(const cmbBlock *aBlock)
{
    return aBlock->mCursor < aBlock->mBlockSize ? (uint32_t)(aBlock->mBlockSize - aBlock->mCursor) : 0u;
}

int cmbRaise(uint32_t aCode)
{
    VQI_SET_ERROR(aCode);
    return -1;
}

// A read that found fewer bytes than it needs: the value begins in the next block when
// the cursor stands exactly at the data end, else it is cut.
int cmbReadNotThere(cmbBlock *aBlock, uint8_t *aDone)
{
    *aDone = 0;
    if (aBlock->mCursor == aBlock->mDataSize) {
        return 0;
    }
    return cmbRaise(CME_ERR_PROTOCOL_MARSHAL);
}

// The aSize bytes at the cursor, the cursor moved behind them; null when they are not all
// in the data (*aResult then holds the read's result).
const uint8_t *cmbReadTake(cmbBlock *aBlock, uint32_t aSize, uint8_t *aDone, int *aResult)
{
    if (cmbReadRoom(aBlock) < aSize) {
        *aResult = cmbReadNotThere(aBlock, aDone);
        return nullptr;
    }
    const uint8_t *sSrc = aBlock->mData + aBlock->mCursor;
    aBlock->mCursor     = (uint16_t)(aBlock->mCursor + aSize);
    *aDone              = 1;
    *aResult            = 0;
    return sSrc;
}

// Room for aSize bytes at the cursor, the cursor and data size moved behind them; null
// (done = 0, block unchanged) when they do not fit.
uint8_t *cmbWriteTake(cmbBlock *aBlock, uint64_t aSize, uint8_t *aDone)
{
    if (aSize > cmbWriteRoom(aBlock)) {
        *aDone = 0;
        return nullptr;
    }
    uint8_t *sDst     = aBlock->mData + aBlock->mCursor;
    aBlock->mCursor   = (uint16_t)(aBlock->mCursor + aSize);
    aBlock->mDataSize = aBlock->mCursor;
    *aDone            = 1;
    return sDst;
}

void cmbRestore(cmbBlock *aBlock, uint16_t aCursor, uint16_t aDataSize)
{
    aBlock->mCursor   = aCursor;
    aBlock->mDataSize = aDataSize;
}

// In-place data: its size (32-bit), the bytes and a closing zero byte; aDst has room for
// all mSize + 5 of them.
void cmbPutInVariable(uint8_t *aDst, const cmtInVariable *aValue)
{
    cmtPutBE32(aDst, aValue->mSize);
    if (aValue->mSize > 0) {
        memcpy(aDst + 4, aValue->mData, aValue->mSize);
    }
    aDst[4 + aValue->mSize] = 0;
}

} // namespace

int cmbBlockMove(cmbBlock *aDest, cmbBlock *aSrc, uint32_t aOffset)
{
    VQE_ASSERT(aOffset < aSrc->mDataSize);
    uint32_t sCount = aSrc->mDataSize - aOffset;
    VQE_ASSERT(sCount <= aDest->mBlockSize);
    memmove(aDest->mData, aSrc->mData + aOffset, sCount);
    aDest->mDataSize = (uint16_t)sCount;
    aSrc->mDataSize  = (uint16_t)aOffset;
    return 0;
}

uint32_t cmbBlockGetIPCDASimpleQueryDataBlockSize() { return gIPCDASimpleQueryDataBlockSize * 1024u; }

// --- Fixed-size values

#define CMB_FIXED_READ(aFunc, aType, aSize, aDecode)                                  \
    int aFunc(cmbBlock *aBlock, aType *aValue, uint8_t *aDone)                        \
    {                                                                                 \
        int            sResult = 0;                                                   \
        const uint8_t *aSrc    = cmbReadTake(aBlock, (aSize), aDone, &sResult);       \
        if (aSrc != nullptr) {                                                        \
            aDecode;                                                                  \
        }                                                                             \
        return sResult;                                                               \
    }

#define CMB_FIXED_WRITE(aFunc, aType, aSize, aEncode)                                 \
    int aFunc(cmbBlock *aBlock, aType aValue, uint8_t *aDone)                         \
    {                                                                                 \
        uint8_t *aDst = cmbWriteTake(aBlock, (aSize), aDone);                         \
        if (aDst != nullptr) {                                                        \
            aEncode;                                                                  \
        }                                                                             \
        return 0;                                                                     \
    }

CMB_FIXED_READ(cmbBlockReadSChar, int8_t, 1, *aValue = (int8_t)aSrc[0])
CMB_FIXED_READ(cmbBlockReadUChar, uint8_t, 1, *aValue = aSrc[0])
CMB_FIXED_READ(cmbBlockReadSShort, int16_t, 2, *aValue = (int16_t)cmtGetBE16(aSrc))
CMB_FIXED_READ(cmbBlockReadUShort, uint16_t, 2, *aValue = cmtGetBE16(aSrc))
CMB_FIXED_READ(cmbBlockReadSInt, int32_t, 4, *aValue = (int32_t)cmtGetBE32(aSrc))
CMB_FIXED_READ(cmbBlockReadUInt, uint32_t, 4, *aValue = cmtGetBE32(aSrc))
CMB_FIXED_READ(cmbBlockReadSLong, int64_t, 8, *aValue = (int64_t)cmtGetBE64(aSrc))
CMB_FIXED_READ(cmbBlockReadULong, uint64_t, 8, *aValue = cmtGetBE64(aSrc))
CMB_FIXED_READ(cmbBlockReadSFloat, float, 4, {
    uint32_t sBits = cmtGetBE32(aSrc);
    memcpy(aValue, &sBits, sizeof(sBits));
})
CMB_FIXED_READ(cmbBlockReadSDouble, double, 8, {
    uint64_t sBits = cmtGetBE64(aSrc);
    memcpy(aValue, &sBits, sizeof(sBits));
})
CMB_FIXED_READ(cmbBlockReadLobLocator, cmtLobLocator, CMT_LOBLOCATOR_WIRE_SIZE, cmtGetLobLocator(aSrc, aValue))
CMB_FIXED_READ(cmbBlockReadDateTime, cmtDateTime, CMT_DATETIME_WIRE_SIZE, cmtGetDateTime(aSrc, aValue))
CMB_FIXED_READ(cmbBlockReadInterval, cmtInterval, CMT_INTERVAL_WIRE_SIZE, cmtGetInterval(aSrc, aValue))

CMB_FIXED_WRITE(cmbBlockWriteSChar, int8_t, 1, aDst[0] = (uint8_t)aValue)
CMB_FIXED_WRITE(cmbBlockWriteUChar, uint8_t, 1, aDst[0] = aValue)
CMB_FIXED_WRITE(cmbBlockWriteSShort, int16_t, 2, cmtPutBE16(aDst, (uint16_t)aValue))
CMB_FIXED_WRITE(cmbBlockWriteUShort, uint16_t, 2, cmtPutBE16(aDst, aValue))
CMB_FIXED_WRITE(cmbBlockWriteSInt, int32_t, 4, cmtPutBE32(aDst, (uint32_t)aValue))
CMB_FIXED_WRITE(cmbBlockWriteUInt, uint32_t, 4, cmtPutBE32(aDst, aValue))
CMB_FIXED_WRITE(cmbBlockWriteSLong, int64_t, 8, cmtPutBE64(aDst, (uint64_t)aValue))
CMB_FIXED_WRITE(cmbBlockWriteULong, uint64_t, 8, cmtPutBE64(aDst, aValue))
CMB_FIXED_WRITE(cmbBlockWriteSFloat, float, 4, {
    uint32_t sBits;
    memcpy(&sBits, &aValue, sizeof(sBits));
    cmtPutBE32(aDst, sBits);
})
CMB_FIXED_WRITE(cmbBlockWriteSDouble, double, 8, {
    uint64_t sBits;
    memcpy(&sBits, &aValue, sizeof(sBits));
    cmtPutBE64(aDst, sBits);
})
CMB_FIXED_WRITE(cmbBlockWriteLobLocator, const cmtLobLocator *, CMT_LOBLOCATOR_WIRE_SIZE, cmtPutLobLocator(aDst, aValue))
CMB_FIXED_WRITE(cmbBlockWriteDateTime, const cmtDateTime *, CMT_DATETIME_WIRE_SIZE, cmtPutDateTime(aDst, aValue))
CMB_FIXED_WRITE(cmbBlockWriteInterval, const cmtInterval *, CMT_INTERVAL_WIRE_SIZE, cmtPutInterval(aDst, aValue))

#undef CMB_FIXED_READ
#undef CMB_FIXED_WRITE

// --- Numeric: size byte (at most 17), precision, scale, sign, mantissa. A writer never
// splits a numeric, so once its size byte is read the rest must be in this block.

int cmbBlockReadNumeric(cmbBlock *aBlock, cmtNumeric *aValue, uint8_t *aDone)
{
    if (aBlock->mCursor >= aBlock->mDataSize) {
        *aDone = 0;
        return 0;
    }
    const uint8_t *sSrc  = aBlock->mData + aBlock->mCursor;
    uint8_t        sSize = sSrc[0];
    if (sSize > CMT_NUMERIC_DATA_SIZE) {
        *aDone = 0;
        return cmbRaise(CME_ERR_NUMERIC_SIZE_OVERFLOW);
    }
    if (cmbReadRoom(aBlock) < 5u + sSize) {
        *aDone = 0;
        return cmbRaise(CME_ERR_PROTOCOL_MARSHAL);
    }
    aValue->mSize      = sSize;
    aValue->mPrecision = sSrc[1];
    aValue->mScale     = (int16_t)cmtGetBE16(sSrc + 2);
    aValue->mSign      = sSrc[4];
    memcpy(aValue->mData, sSrc + 5, sSize);
    aBlock->mCursor = (uint16_t)(aBlock->mCursor + 5u + sSize);
    *aDone          = 1;
    return 0;
}

int cmbBlockWriteNumeric(cmbBlock *aBlock, const cmtNumeric *aValue, uint8_t *aDone)
{
    if (aValue->mSize > CMT_NUMERIC_DATA_SIZE) {
        *aDone = 0;
        return cmbRaise(CME_ERR_NUMERIC_SIZE_OVERFLOW);
    }
    uint8_t *sDst = cmbWriteTake(aBlock, 5u + aValue->mSize, aDone);
    if (sDst != nullptr) {
        sDst[0] = aValue->mSize;
        sDst[1] = aValue->mPrecision;
        cmtPutBE16(sDst + 2, (uint16_t)aValue->mScale);
        sDst[4] = aValue->mSign;
        memcpy(sDst + 5, aValue->mData, aValue->mSize);
    }
    return 0;
}

// --- Variable pieces: offset (32-bit), length (16-bit), last flag (byte), the bytes.

#define CMB_PIECE_HEADER_SIZE 7u

int cmbBlockReadVariable(cmbBlock *aBlock, cmtVariable *aValue, uint8_t *aDone)
{
    uint32_t sRoom = cmbReadRoom(aBlock);
    if (sRoom < CMB_PIECE_HEADER_SIZE) {
        return cmbReadNotThere(aBlock, aDone);
    }
    const uint8_t *sSrc    = aBlock->mData + aBlock->mCursor;
    uint32_t       sOffset = cmtGetBE32(sSrc);
    uint16_t       sLength = cmtGetBE16(sSrc + 4);
    uint8_t        sLast   = sSrc[6];
    *aDone                 = 0;

    if (sLength > sRoom - CMB_PIECE_HEADER_SIZE) {
        return cmbRaise(sRoom == CMB_PIECE_HEADER_SIZE ? CME_ERR_VARIABLE_SEQUENCE_SIZE
                                                       : CME_ERR_PROTOCOL_MARSHAL);
    }
    if (cmtVariableAddPiece(aValue, sOffset, sLength, (uint8_t *)sSrc + CMB_PIECE_HEADER_SIZE) != 0) {
        return -1;
    }
    aBlock->mCursor = (uint16_t)(aBlock->mCursor + CMB_PIECE_HEADER_SIZE + sLength);
    *aDone          = sLast != 0 ? 1 : 0;
    return 0;
}

int cmbBlockWriteVariable(cmbBlock *aBlock, const cmtVariable *aValue, uint32_t *aSizeLeft, uint8_t *aDone)
{
    uint32_t sSize = aValue->mTotalSize;
    *aDone         = 0;
    if (sSize > 0 && aValue->mPieceCount == 0) {
        return cmbRaise(CME_ERR_INVALID_VARIABLE_TYPE);
    }
    // A piece header is begun only with room for at least one byte behind it, except the
    // one empty piece of an empty value.
    uint32_t sNeed = CMB_PIECE_HEADER_SIZE + 1;
    if (*aSizeLeft == 0) {
        *aSizeLeft = sSize;
        if (sSize == 0) {
            sNeed = CMB_PIECE_HEADER_SIZE;
        }
    }
    VQE_ASSERT(*aSizeLeft <= sSize);
    uint32_t sRoom = cmbWriteRoom(aBlock);
    if (sRoom < sNeed) {
        return 0;
    }
    uint32_t sOffset = sSize - *aSizeLeft;
    uint32_t sLength = sRoom - CMB_PIECE_HEADER_SIZE;
    if (sLength > *aSizeLeft) {
        sLength = *aSizeLeft;
    }
    uint8_t *sDst = aBlock->mData + aBlock->mCursor;
    if (cmtVariableCopy(aValue, sDst + CMB_PIECE_HEADER_SIZE, sOffset, sLength) != 0) {
        return -1;
    }
    *aSizeLeft -= sLength;
    cmtPutBE32(sDst, sOffset);
    cmtPutBE16(sDst + 4, (uint16_t)sLength);
    sDst[6]           = *aSizeLeft == 0 ? 1 : 0;
    aBlock->mCursor   = (uint16_t)(aBlock->mCursor + CMB_PIECE_HEADER_SIZE + sLength);
    aBlock->mDataSize = aBlock->mCursor;
    *aDone            = *aSizeLeft == 0 ? 1 : 0;
    return 0;
}

// --- In-place variable: size (32-bit), the bytes, one zero byte. Never split by a writer.

int cmbBlockReadInVariable(cmbBlock *aBlock, cmtInVariable *aValue, uint8_t *aDone)
{
    uint32_t sRoom = cmbReadRoom(aBlock);
    if (sRoom < 4) {
        return cmbReadNotThere(aBlock, aDone);
    }
    const uint8_t *sSrc  = aBlock->mData + aBlock->mCursor;
    uint32_t       sSize = cmtGetBE32(sSrc);
    if ((uint64_t)sSize + 5 > sRoom) {
        *aDone = 0;
        return cmbRaise(CME_ERR_PROTOCOL_MARSHAL);
    }
    aValue->mSize   = sSize;
    aValue->mData   = (uint8_t *)sSrc + 4;
    aBlock->mCursor = (uint16_t)(aBlock->mCursor + sSize + 5);
    *aDone          = 1;
    return 0;
}

int cmbBlockWriteInVariable(cmbBlock *aBlock, const cmtInVariable *aValue, uint8_t *aDone)
{
    // What does not fit an empty block after its type id never will: refuse it instead of
    // letting the caller move on to the next block for ever.
    if ((uint64_t)aValue->mSize + 5 + 1 > (uint64_t)aBlock->mBlockSize - CMB_BLOCK_HEADER_SIZE) {
        *aDone = 0;
        return cmbRaise(CME_ERR_PROTOCOL_MARSHAL);
    }
    uint8_t *sDst = cmbWriteTake(aBlock, (uint64_t)aValue->mSize + 5, aDone);
    if (sDst != nullptr) {
        cmbPutInVariable(sDst, aValue);
    }
    return 0;
}

// --- Bit and nibble strings: precision (32-bit), then the packed bytes as variable
// pieces or in place. The record remembers a precision already read.

namespace {

int cmbReadPrecision(cmbBlock *aBlock, uint32_t *aPrecision, uint8_t *aDone)
{
    if (*aPrecision != CMT_PRECISION_UNKNOWN) {
        *aDone = 1;
        return 0;
    }
    return cmbBlockReadUInt(aBlock, aPrecision, aDone);
}

// A failing data read also takes back a precision read by this call, with the cursor.
// The kinds differ only in how the packed bytes are read: as pieces or in place.
template <typename VALUE, typename DATA>
int cmbReadBitKind(cmbBlock *aBlock, VALUE *aValue, int (*aReadData)(cmbBlock *, DATA *, uint8_t *),
                   uint8_t *aDone)
{
    uint16_t sCursor    = aBlock->mCursor;
    uint32_t sPrecision = aValue->mPrecision;
    if (cmbReadPrecision(aBlock, &aValue->mPrecision, aDone) != 0) {
        return -1;
    }
    if (*aDone == 0) {
        return 0;
    }
    if (aReadData(aBlock, &aValue->mData, aDone) != 0) {
        aBlock->mCursor    = sCursor;
        aValue->mPrecision = sPrecision;
        return -1;
    }
    return 0;
}

int cmbWriteBitKind(cmbBlock *aBlock, const cmtBit *aValue, uint32_t *aSizeLeft, uint8_t *aDone)
{
    uint16_t sCursor   = aBlock->mCursor;
    uint16_t sDataSize = aBlock->mDataSize;
    if (*aSizeLeft == 0) {
        // The precision goes out once, with room for a piece header and one byte.
        if (cmbWriteRoom(aBlock) < 4 + CMB_PIECE_HEADER_SIZE) {
            *aDone = 0;
            return 0;
        }
        cmbBlockWriteUInt(aBlock, aValue->mPrecision, aDone);
    }
    if (cmbBlockWriteVariable(aBlock, &aValue->mData, aSizeLeft, aDone) != 0) {
        cmbRestore(aBlock, sCursor, sDataSize);
        return -1;
    }
    return 0;
}

int cmbWriteInBitKind(cmbBlock *aBlock, const cmtInBit *aValue, uint8_t *aDone)
{
    uint8_t *sDst = cmbWriteTake(aBlock, (uint64_t)aValue->mData.mSize + 9, aDone);
    if (sDst != nullptr) {
        cmtPutBE32(sDst, aValue->mPrecision);
        cmbPutInVariable(sDst + 4, &aValue->mData);
    }
    return 0;
}

// A tagged value: its type id, then what aWriteValue writes; a failing value takes the
// id back with it. Without room for the id nothing is written and nothing is done.
template <typename WRITE_VALUE>
int cmbWriteTagged(cmbBlock *aBlock, uint8_t aType, uint8_t *aDone, WRITE_VALUE aWriteValue)
{
    *aDone = 0;
    if (aBlock->mCursor >= aBlock->mBlockSize) {
        return 0;
    }
    uint16_t sCursor   = aBlock->mCursor;
    uint16_t sDataSize = aBlock->mDataSize;
    aBlock->mData[aBlock->mCursor++] = aType;
    aBlock->mDataSize                = aBlock->mCursor;
    if (aWriteValue() != 0) {
        cmbRestore(aBlock, sCursor, sDataSize);
        return -1;
    }
    return 0;
}

} // namespace

int cmbBlockReadBit(cmbBlock *aBlock, cmtBit *aValue, uint8_t *aDone)
{
    return cmbReadBitKind(aBlock, aValue, cmbBlockReadVariable, aDone);
}
int cmbBlockReadNibble(cmbBlock *aBlock, cmtBit *aValue, uint8_t *aDone)
{
    return cmbReadBitKind(aBlock, aValue, cmbBlockReadVariable, aDone);
}
int cmbBlockReadInBit(cmbBlock *aBlock, cmtInBit *aValue, uint8_t *aDone)
{
    return cmbReadBitKind(aBlock, aValue, cmbBlockReadInVariable, aDone);
}
int cmbBlockReadInNibble(cmbBlock *aBlock, cmtInBit *aValue, uint8_t *aDone)
{
    return cmbReadBitKind(aBlock, aValue, cmbBlockReadInVariable, aDone);
}

int cmbBlockWriteBit(cmbBlock *aBlock, const cmtBit *aValue, uint32_t *aSizeLeft, uint8_t *aDone)
{
    return cmbWriteBitKind(aBlock, aValue, aSizeLeft, aDone);
}
int cmbBlockWriteNibble(cmbBlock *aBlock, const cmtBit *aValue, uint32_t *aSizeLeft, uint8_t *aDone)
{
    return cmbWriteBitKind(aBlock, aValue, aSizeLeft, aDone);
}
int cmbBlockWriteInBit(cmbBlock *aBlock, const cmtInBit *aValue, uint8_t *aDone) { return cmbWriteInBitKind(aBlock, aValue, aDone); }
int cmbBlockWriteInNibble(cmbBlock *aBlock, const cmtInBit *aValue, uint8_t *aDone) { return cmbWriteInBitKind(aBlock, aValue, aDone); }

// --- Tagged values and collections: the type id byte, then the value in the form of its
// type. A writer repeats the id at the start of every block the value continues in.

int cmbBlockWriteAny(cmbBlock *aBlock, const cmtAny *aValue, uint32_t *aSizeLeft, uint8_t *aDone)
{
    VQE_ASSERT((aValue->mType > CMT_ID_NONE) && (aValue->mType < CMT_ID_MAX));
    *aDone = 0;
    if (aValue->mType > CMT_ID_LOBLOCATOR) {
        return cmbRaise(CME_ERR_INVALID_DATA_TYPE);
    }
    const cmtAnyValue *sValue = &aValue->mValue;
    return cmbWriteTagged(aBlock, aValue->mType, aDone, [&]() -> int {
        switch (aValue->mType) {
        case CMT_ID_NULL:        *aDone = 1; return 0;
        case CMT_ID_SCHAR:
        case CMT_ID_UCHAR:       return cmbBlockWriteUChar(aBlock, sValue->mUChar, aDone);
        case CMT_ID_SSHORT:
        case CMT_ID_USHORT:      return cmbBlockWriteUShort(aBlock, sValue->mUShort, aDone);
        case CMT_ID_SINT:
        case CMT_ID_UINT:        return cmbBlockWriteUInt(aBlock, sValue->mUInt, aDone);
        case CMT_ID_SLONG:
        case CMT_ID_ULONG:       return cmbBlockWriteULong(aBlock, sValue->mULong, aDone);
        case CMT_ID_SFLOAT:      return cmbBlockWriteSFloat(aBlock, sValue->mSFloat, aDone);
        case CMT_ID_SDOUBLE:     return cmbBlockWriteSDouble(aBlock, sValue->mSDouble, aDone);
        case CMT_ID_DATETIME:    return cmbBlockWriteDateTime(aBlock, &sValue->mDateTime, aDone);
        case CMT_ID_INTERVAL:    return cmbBlockWriteInterval(aBlock, &sValue->mInterval, aDone);
        case CMT_ID_NUMERIC:     return cmbBlockWriteNumeric(aBlock, &sValue->mNumeric, aDone);
        case CMT_ID_VARIABLE:
        case CMT_ID_BINARY:      return cmbBlockWriteVariable(aBlock, &sValue->mVariable, aSizeLeft, aDone);
        case CMT_ID_IN_VARIABLE:
        case CMT_ID_IN_BINARY:   return cmbBlockWriteInVariable(aBlock, &sValue->mInVariable, aDone);
        case CMT_ID_BIT:
        case CMT_ID_NIBBLE:      return cmbWriteBitKind(aBlock, &sValue->mBit, aSizeLeft, aDone);
        case CMT_ID_IN_BIT:
        case CMT_ID_IN_NIBBLE:   return cmbWriteInBitKind(aBlock, &sValue->mInBit, aDone);
        default:                 return cmbBlockWriteLobLocator(aBlock, &sValue->mLobLocator, aDone);
        }
    });
}

int cmbBlockReadAny(cmbBlock *aBlock, cmtAny *aValue, uint8_t *aDone)
{
    *aDone = 0;
    if (aBlock->mCursor >= aBlock->mDataSize) {
        return 0;
    }
    uint16_t sCursor = aBlock->mCursor;
    uint8_t  sType   = aBlock->mData[aBlock->mCursor++];

    if (sType == CMT_ID_NONE || sType > CMT_ID_LOBLOCATOR) {
        // The record is left empty; pieces gathered from earlier blocks go back to the pool.
        cmtAnyFinalize(aValue);
        aBlock->mCursor = sCursor;
        return cmbRaise(CME_ERR_INVALID_DATA_TYPE);
    }
    if (aValue->mType == CMT_ID_NONE) {
        if (cmtAnyInitializeFromBlock(aValue, sType) != 0) {
            aBlock->mCursor = sCursor;
            return -1;
        }
    } else if (aValue->mType != sType) {
        aBlock->mCursor = sCursor;
        return cmbRaise(CME_ERR_INVALID_DATA_TYPE);
    }

    cmtAnyValue *sValue  = &aValue->mValue;
    int          sResult = 0;
    switch (sType) {
    case CMT_ID_NULL:        *aDone = 1; break;
    case CMT_ID_SCHAR:
    case CMT_ID_UCHAR:       sResult = cmbBlockReadUChar(aBlock, &sValue->mUChar, aDone); break;
    case CMT_ID_SSHORT:
    case CMT_ID_USHORT:      sResult = cmbBlockReadUShort(aBlock, &sValue->mUShort, aDone); break;
    case CMT_ID_SINT:
    case CMT_ID_UINT:        sResult = cmbBlockReadUInt(aBlock, &sValue->mUInt, aDone); break;
    case CMT_ID_SLONG:
    case CMT_ID_ULONG:       sResult = cmbBlockReadULong(aBlock, &sValue->mULong, aDone); break;
    case CMT_ID_SFLOAT:      sResult = cmbBlockReadSFloat(aBlock, &sValue->mSFloat, aDone); break;
    case CMT_ID_SDOUBLE:     sResult = cmbBlockReadSDouble(aBlock, &sValue->mSDouble, aDone); break;
    case CMT_ID_DATETIME:    sResult = cmbBlockReadDateTime(aBlock, &sValue->mDateTime, aDone); break;
    case CMT_ID_INTERVAL:    sResult = cmbBlockReadInterval(aBlock, &sValue->mInterval, aDone); break;
    case CMT_ID_NUMERIC:     sResult = cmbBlockReadNumeric(aBlock, &sValue->mNumeric, aDone); break;
    case CMT_ID_VARIABLE:
    case CMT_ID_BINARY:      sResult = cmbBlockReadVariable(aBlock, &sValue->mVariable, aDone); break;
    case CMT_ID_IN_VARIABLE:
    case CMT_ID_IN_BINARY:   sResult = cmbBlockReadInVariable(aBlock, &sValue->mInVariable, aDone); break;
    case CMT_ID_BIT:
    case CMT_ID_NIBBLE:      sResult = cmbReadBitKind(aBlock, &sValue->mBit, cmbBlockReadVariable, aDone); break;
    case CMT_ID_IN_BIT:
    case CMT_ID_IN_NIBBLE:   sResult = cmbReadBitKind(aBlock, &sValue->mInBit, cmbBlockReadInVariable, aDone); break;
    default:                 sResult = cmbBlockReadLobLocator(aBlock, &sValue->mLobLocator, aDone); break;
    }
    if (sResult != 0) {
        aBlock->mCursor = sCursor;
        return -1;
    }
    return 0;
}

int cmbBlockWriteCollection(cmbBlock *aBlock, const cmtCollection *aValue, uint32_t *aSizeLeft, uint8_t *aDone)
{
    VQE_ASSERT(aValue->mType == CMT_ID_VARIABLE || aValue->mType == CMT_ID_IN_VARIABLE);
    return cmbWriteTagged(aBlock, aValue->mType, aDone, [&] {
        return aValue->mType == CMT_ID_VARIABLE
                   ? cmbBlockWriteVariable(aBlock, &aValue->mValue.mVariable, aSizeLeft, aDone)
                   : cmbBlockWriteInVariable(aBlock, &aValue->mValue.mInVariable, aDone);
    });
}

int cmbBlockReadCollection(cmbBlock *aBlock, cmtCollection *aValue, uint8_t *aDone)
{
    *aDone = 0;
    if (aBlock->mCursor >= aBlock->mDataSize) {
        return 0;
    }
    uint16_t sCursor = aBlock->mCursor;
    uint8_t  sType   = aBlock->mData[aBlock->mCursor++];

    // The id comes from the peer: anything but the two collection kinds is refused here,
    // before it can reach the record's set-up.
    if ((sType != CMT_ID_VARIABLE && sType != CMT_ID_IN_VARIABLE) ||
        (aValue->mType != CMT_ID_NONE && aValue->mType != sType)) {
        aBlock->mCursor = sCursor;
        return cmbRaise(CME_ERR_INVALID_DATA_TYPE);
    }
    if (aValue->mType == CMT_ID_NONE && cmtCollectionInitializeFromBlock(aValue, sType) != 0) {
        aBlock->mCursor = sCursor;
        return -1;
    }
    int sResult = sType == CMT_ID_VARIABLE ? cmbBlockReadVariable(aBlock, &aValue->mValue.mVariable, aDone)
                                           : cmbBlockReadInVariable(aBlock, &aValue->mValue.mInVariable, aDone);
    if (sResult != 0) {
        aBlock->mCursor = sCursor;
        return -1;
    }
    return 0;
}
