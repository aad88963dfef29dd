// Wire value types of the communication layer.
//
// cmtAny is a tagged value (a one-byte type id and a value of one of 23 kinds);
// cmtVariable holds variable-length data as an ordered list of pieces that point into
// memory it does not own (typically received blocks, which must outlive the variable);
// cmtCollection holds bulk data, a flat run of serialised values, as a variable or as
// an in-place byte range.
//
// Users are the block readers and writers (cmb) and the argument records of the
// protocol modules. Records belong to one exchange and one thread at a time. Pieces
// after the first come from gCmtVariablePiecePoolClient, a process-wide element pool
// created by cmtVariableInitializeStatic at the layer's start; a variable that holds
// more than one piece must be finalised to give them back.
//
// Functions return 0, or -1 with a section-7 error in the thread's record, unless said.
// The flat-form readers take the size of the data and refuse to read past it: the
// collection bytes they walk come from the peer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/vql/vql.h"
#include "core/vqp/vqp.h"

struct vqiVarString;

/* ==== Wire value types ==== */

// Lists are the core's circular doubly-linked vqlListNode; a head has a null mData.
inline void cmtListInitNode(vqlListNode *aNode, void *aObj)
{
    aNode->mPrev = aNode;
    aNode->mNext = aNode;
    aNode->mData  = aObj;
}
inline bool cmtListIsEmpty(const vqlListNode *aHead) { return aHead->mNext == aHead; }
inline void cmtListAddLast(vqlListNode *aHead, vqlListNode *aNode)
{
    aNode->mPrev         = aHead->mPrev;
    aNode->mNext         = aHead;
    aHead->mPrev->mNext  = aNode;
    aHead->mPrev         = aNode;
}
inline void cmtListRemove(vqlListNode *aNode)
{
    aNode->mPrev->mNext = aNode->mNext;
    aNode->mNext->mPrev = aNode->mPrev;
    aNode->mPrev        = aNode;
    aNode->mNext        = aNode;
}

// Type ids of a tagged value (one byte on the wire).
enum cmtId : uint8_t {
    CMT_ID_NONE        = 0,
    CMT_ID_NULL        = 1,
    CMT_ID_SCHAR       = 2,
    CMT_ID_UCHAR       = 3,
    CMT_ID_SSHORT      = 4,
    CMT_ID_USHORT      = 5,
    CMT_ID_SINT        = 6,
    CMT_ID_UINT        = 7,
    CMT_ID_SLONG       = 8,
    CMT_ID_ULONG       = 9,
    CMT_ID_SFLOAT      = 10,
    CMT_ID_SDOUBLE     = 11,
    CMT_ID_DATETIME    = 12,
    CMT_ID_INTERVAL    = 13,
    CMT_ID_NUMERIC     = 14,
    CMT_ID_VARIABLE    = 15,
    CMT_ID_IN_VARIABLE = 16,
    CMT_ID_BINARY      = 17,
    CMT_ID_IN_BINARY   = 18,
    CMT_ID_BIT         = 19,
    CMT_ID_IN_BIT      = 20,
    CMT_ID_NIBBLE      = 21,
    CMT_ID_IN_NIBBLE   = 22,
    CMT_ID_LOBLOCATOR  = 23,
    CMT_ID_MAX         = 26, // ids 24 and 25 lie below the bound but carry no value
};

// Big-endian integers at a byte address (no alignment needed).
inline uint16_t cmtGetBE16(const uint8_t *aSrc) { return (uint16_t)((aSrc[0] << 8) | aSrc[1]); }
inline uint32_t cmtGetBE32(const uint8_t *aSrc)
{
    return ((uint32_t)aSrc[0] << 24) | ((uint32_t)aSrc[1] << 16) | ((uint32_t)aSrc[2] << 8) | aSrc[3];
}
inline uint64_t cmtGetBE64(const uint8_t *aSrc) { return ((uint64_t)cmtGetBE32(aSrc) << 32) | cmtGetBE32(aSrc + 4); }
inline void cmtPutBE16(uint8_t *aDst, uint16_t aValue)
{
    aDst[0] = (uint8_t)(aValue >> 8);
    aDst[1] = (uint8_t)aValue;
}
inline void cmtPutBE32(uint8_t *aDst, uint32_t aValue)
{
    cmtPutBE16(aDst, (uint16_t)(aValue >> 16));
    cmtPutBE16(aDst + 2, (uint16_t)aValue);
}
inline void cmtPutBE64(uint8_t *aDst, uint64_t aValue)
{
    cmtPutBE32(aDst, (uint32_t)(aValue >> 32));
    cmtPutBE32(aDst + 4, (uint32_t)aValue);
}

#define CMT_NUMERIC_DATA_SIZE 17         // bytes of a numeric mantissa
#define CMT_PRECISION_UNKNOWN 0xFFFFFFFFu // bit or nibble precision not read yet

// Date-time as the server sends it; the client carries the fields without reading them.
struct cmtDateTime {
    int16_t  mYear;
    uint8_t  mMonth;
    uint8_t  mDay;
    uint8_t  mHour;
    uint8_t  mMinute;
    uint8_t  mSecond;
    uint32_t mMicroSecond;
    int16_t  mTimezone;
};

struct cmtInterval {
    int64_t mSecond;
    int64_t mMicroSecond;
};

// Numeric: mSize used bytes of the mantissa (base 256, least significant first); mSign
// 0 for a negative value.
struct cmtNumeric {
    uint8_t mSize;
    uint8_t mPrecision;
    int16_t mScale;
    uint8_t mSign;
    uint8_t mData[CMT_NUMERIC_DATA_SIZE];
};

// Bytes in place; mData is not owned (a block, a collection's data or the caller's).
struct cmtInVariable {
    uint32_t mSize;
    uint8_t *mData;
};

struct cmtVariablePiece {
    vqlListNode mPieceListNode; // object pointer: the piece
    uint32_t    mOffset;        // position of the piece in the whole value
    uint32_t    mSize;
    uint8_t    *mData;          // not owned
};

// Invariant kept by every operation: mTotalSize == mCurrSize; the pieces are contiguous
// from offset 0 in list order. The first piece is embedded, so one piece costs nothing.
struct cmtVariable {
    uint32_t         mTotalSize;
    uint32_t         mCurrSize;
    uint16_t         mPieceCount;
    vqlListNode      mPieceList;
    cmtVariablePiece mFirstPiece;
};

struct cmtBit {
    uint32_t    mPrecision; // bits or nibbles; CMT_PRECISION_UNKNOWN while not read
    cmtVariable mData;
};

struct cmtInBit {
    uint32_t      mPrecision;
    cmtInVariable mData;
};

struct cmtLobLocator {
    uint64_t mLocator;
    uint32_t mSize;
};

union cmtAnyValue {
    int8_t        mSChar;
    uint8_t       mUChar;
    int16_t       mSShort;
    uint16_t      mUShort;
    int32_t       mSInt;
    uint32_t      mUInt;
    int64_t       mSLong;
    uint64_t      mULong;
    float         mSFloat;
    double        mSDouble;
    cmtDateTime   mDateTime;
    cmtInterval   mInterval;
    cmtNumeric    mNumeric;
    cmtVariable   mVariable;   // CMT_ID_VARIABLE and CMT_ID_BINARY
    cmtInVariable mInVariable; // CMT_ID_IN_VARIABLE and CMT_ID_IN_BINARY
    cmtBit        mBit;        // CMT_ID_BIT and CMT_ID_NIBBLE
    cmtInBit      mInBit;      // CMT_ID_IN_BIT and CMT_ID_IN_NIBBLE
    cmtLobLocator mLobLocator;
};

struct cmtAny {
    uint8_t     mType;
    cmtAnyValue mValue;
};

// Bulk data: mType 0 when empty, CMT_ID_VARIABLE or CMT_ID_IN_VARIABLE.
struct cmtCollection {
    uint8_t mType;
    union {
        cmtVariable   mVariable;
        cmtInVariable mInVariable;
    } mValue;
};

// A parameter description, 20 bytes in the flat form.
struct cmtParamInfoSet {
    uint16_t mParamNo;
    uint32_t mDataType;
    uint32_t mLanguage;
    uint8_t  mArguments;
    int32_t  mPrecision;
    int32_t  mScale;
    uint8_t  mInOutType;
};

// A column description: 18 bytes in the flat form, then the display name as a value.
struct cmtColumnInfoGetResult {
    uint32_t mDataType;
    uint32_t mLanguage;
    uint8_t  mArguments;
    int32_t  mPrecision;
    int32_t  mScale;
    uint8_t  mFlags;
    cmtAny   mDisplayName;
};

// Wire forms of the fixed records: date-time 13 bytes, interval 16, LOB locator 12.
#define CMT_DATETIME_WIRE_SIZE   13u
#define CMT_INTERVAL_WIRE_SIZE   16u
#define CMT_LOBLOCATOR_WIRE_SIZE 12u

inline void cmtPutDateTime(uint8_t *aDst, const cmtDateTime *aDate)
{
    cmtPutBE16(aDst, (uint16_t)aDate->mYear);
    aDst[2] = aDate->mMonth;
    aDst[3] = aDate->mDay;
    aDst[4] = aDate->mHour;
    aDst[5] = aDate->mMinute;
    aDst[6] = aDate->mSecond;
    cmtPutBE32(aDst + 7, aDate->mMicroSecond);
    cmtPutBE16(aDst + 11, (uint16_t)aDate->mTimezone);
}
inline void cmtGetDateTime(const uint8_t *aSrc, cmtDateTime *aDate)
{
    aDate->mYear        = (int16_t)cmtGetBE16(aSrc);
    aDate->mMonth       = aSrc[2];
    aDate->mDay         = aSrc[3];
    aDate->mHour        = aSrc[4];
    aDate->mMinute      = aSrc[5];
    aDate->mSecond      = aSrc[6];
    aDate->mMicroSecond = cmtGetBE32(aSrc + 7);
    aDate->mTimezone    = (int16_t)cmtGetBE16(aSrc + 11);
}
inline void cmtPutInterval(uint8_t *aDst, const cmtInterval *aInterval)
{
    cmtPutBE64(aDst, (uint64_t)aInterval->mSecond);
    cmtPutBE64(aDst + 8, (uint64_t)aInterval->mMicroSecond);
}
inline void cmtGetInterval(const uint8_t *aSrc, cmtInterval *aInterval)
{
    aInterval->mSecond      = (int64_t)cmtGetBE64(aSrc);
    aInterval->mMicroSecond = (int64_t)cmtGetBE64(aSrc + 8);
}
inline void cmtPutLobLocator(uint8_t *aDst, const cmtLobLocator *aLob)
{
    cmtPutBE64(aDst, aLob->mLocator);
    cmtPutBE32(aDst + 8, aLob->mSize);
}
inline void cmtGetLobLocator(const uint8_t *aSrc, cmtLobLocator *aLob)
{
    aLob->mLocator = cmtGetBE64(aSrc);
    aLob->mSize    = cmtGetBE32(aSrc + 8);
}

#define CMT_PARAM_INFO_SET_SIZE  20u
#define CMT_COLUMN_INFO_FIX_SIZE 18u

// Packed bytes of a bit string and of a nibble string of the given precision.
inline uint32_t cmtBitGetPackedSize(uint32_t aPrecision) { return (uint32_t)(((uint64_t)aPrecision + 7) / 8); }
inline uint32_t cmtNibbleGetPackedSize(uint32_t aPrecision) { return (uint32_t)(((uint64_t)aPrecision + 1) / 2); }

// --- Tagged value: set-up and state
int         cmtAnyInitialize(cmtAny *aAny);
int         cmtAnyFinalize(cmtAny *aAny);
int         cmtAnyInitializeFromBlock(cmtAny *aAny, uint8_t aType);
uint8_t     cmtAnyGetType(const cmtAny *aAny);
vqp_bool_t  cmtAnyIsNull(const cmtAny *aAny);
int         cmtAnySetNull(cmtAny *aAny);

// --- Typed reads: "Invalid data type" when the value is not of an accepted id.
int cmtAnyReadSChar(const cmtAny *aAny, int8_t *aValue);
int cmtAnyReadUChar(const cmtAny *aAny, uint8_t *aValue);
int cmtAnyReadSShort(const cmtAny *aAny, int16_t *aValue);
int cmtAnyReadUShort(const cmtAny *aAny, uint16_t *aValue);
int cmtAnyReadSInt(const cmtAny *aAny, int32_t *aValue);
int cmtAnyReadUInt(const cmtAny *aAny, uint32_t *aValue);
int cmtAnyReadSLong(const cmtAny *aAny, int64_t *aValue);
int cmtAnyReadULong(const cmtAny *aAny, uint64_t *aValue);
int cmtAnyReadSFloat(const cmtAny *aAny, float *aValue);
int cmtAnyReadSDouble(const cmtAny *aAny, double *aValue);
int cmtAnyReadLobLocator(const cmtAny *aAny, uint64_t *aLocator, uint32_t *aSize);
int cmtAnyReadDateTime(cmtAny *aAny, cmtDateTime **aValue);
int cmtAnyReadInterval(cmtAny *aAny, cmtInterval **aValue);
int cmtAnyReadNumeric(cmtAny *aAny, cmtNumeric **aValue);
int cmtAnyReadVariable(cmtAny *aAny, cmtVariable **aValue);
int cmtAnyReadInVariable(cmtAny *aAny, cmtInVariable **aValue);
int cmtAnyReadBinary(cmtAny *aAny, cmtVariable **aValue);
int cmtAnyReadInBinary(cmtAny *aAny, cmtInVariable **aValue);
int cmtAnyReadBit(cmtAny *aAny, cmtBit **aValue);
int cmtAnyReadInBit(cmtAny *aAny, cmtInBit **aValue);
int cmtAnyReadNibble(cmtAny *aAny, cmtBit **aValue);
int cmtAnyReadInNibble(cmtAny *aAny, cmtInBit **aValue);

// --- Typed writes. A write over a value that holds pieces does not release them:
// finalise first.
int cmtAnyWriteSChar(cmtAny *aAny, int8_t aValue);
int cmtAnyWriteUChar(cmtAny *aAny, uint8_t aValue);
int cmtAnyWriteSShort(cmtAny *aAny, int16_t aValue);
int cmtAnyWriteUShort(cmtAny *aAny, uint16_t aValue);
int cmtAnyWriteSInt(cmtAny *aAny, int32_t aValue);
int cmtAnyWriteUInt(cmtAny *aAny, uint32_t aValue);
int cmtAnyWriteSLong(cmtAny *aAny, int64_t aValue);
int cmtAnyWriteULong(cmtAny *aAny, uint64_t aValue);
int cmtAnyWriteSFloat(cmtAny *aAny, float aValue);
int cmtAnyWriteSDouble(cmtAny *aAny, double aValue);
int cmtAnyWriteDateTime(cmtAny *aAny, const cmtDateTime *aValue);
int cmtAnyWriteInterval(cmtAny *aAny, const cmtInterval *aValue);
int cmtAnyWriteNumeric(cmtAny *aAny, const cmtNumeric *aValue);
int cmtAnyWriteVariable(cmtAny *aAny, uint8_t *aBuffer, uint32_t aLength);
int cmtAnyWriteBinary(cmtAny *aAny, uint8_t *aBuffer, uint32_t aLength);
int cmtAnyWriteInVariable(cmtAny *aAny, uint8_t *aBuffer, uint32_t aLength);
int cmtAnyWriteInBinary(cmtAny *aAny, uint8_t *aBuffer, uint32_t aLength);
int cmtAnyWriteBit(cmtAny *aAny, uint8_t *aBuffer, uint32_t aPrecision);
int cmtAnyWriteNibble(cmtAny *aAny, uint8_t *aBuffer, uint32_t aPrecision);
int cmtAnyWriteInBit(cmtAny *aAny, uint8_t *aBuffer, uint32_t aPrecision);
int cmtAnyWriteInNibble(cmtAny *aAny, uint8_t *aBuffer, uint32_t aPrecision);
int cmtAnyWriteLobLocator(cmtAny *aAny, uint64_t aLocator, uint32_t aSize);

int cmtAnyGetDateTimeForWrite(cmtAny *aAny, cmtDateTime **aValue);
int cmtAnyGetIntervalForWrite(cmtAny *aAny, cmtInterval **aValue);
int cmtAnyGetNumericForWrite(cmtAny *aAny, cmtNumeric **aValue, uint8_t aSize);

// --- Serial form: length including the id byte (64 bits: a variable may be near 4 GB),
// and the writer into a buffer of that length.
uint64_t cmtAnyGetSize(const cmtAny *aAny);
int      cmtAnyWriteAnyToBuffer(const cmtAny *aAny, uint8_t *aBuffer);

// --- Variable
extern vqlMemPool *gCmtVariablePiecePoolClient;

typedef int (*cmtVariableCallback)(cmtVariable *aVariable, uint32_t aOffset, uint32_t aLength,
                                   uint8_t *aBuffer, void *aContext);

int      cmtVariableInitializeStatic();
int      cmtVariableFinalizeStatic();
int      cmtVariableInitialize(cmtVariable *aVariable);
int      cmtVariableFinalize(cmtVariable *aVariable);
uint32_t cmtVariableGetSize(const cmtVariable *aVariable);
int      cmtVariableSetData(cmtVariable *aVariable, uint8_t *aBuffer, uint32_t aLength);
int      cmtVariableAddPiece(cmtVariable *aVariable, uint32_t aOffset, uint32_t aLength, uint8_t *aBuffer);
int      cmtVariableSetVarString(cmtVariable *aVariable, vqiVarString *aString);
int      cmtVariableGetData(cmtVariable *aVariable, uint8_t *aBuffer, uint32_t aBufferSize);
int      cmtVariableGetDataWithCallback(cmtVariable *aVariable, cmtVariableCallback aCallback, void *aContext);
int      cmtVariableCopy(const cmtVariable *aVariable, uint8_t *aBuffer, uint32_t aOffset, uint32_t aLength);
uint8_t *cmtVariableGetPieceData(const cmtVariable *aVariable);

// --- Collection
int      cmtCollectionInitialize(cmtCollection *aCollection);
int      cmtCollectionFinalize(cmtCollection *aCollection);
uint8_t  cmtCollectionGetType(const cmtCollection *aCollection);
int      cmtCollectionInitializeFromBlock(cmtCollection *aCollection, uint8_t aType);
int      cmtCollectionWriteVariable(cmtCollection *aCollection, uint8_t *aBuffer, uint32_t aLength);
// In-place data is never split across blocks: the most a default block carries after its
// 16-byte header, the type id and the data's own 5 bytes of framing. A longer value is
// refused with "Protocol marshal error"; it would otherwise be moved on from block to block.
#define CMT_COLLECTION_IN_VARIABLE_MAX (32768u - 16u - 1u - 5u)
int      cmtCollectionWriteInVariable(cmtCollection *aCollection, uint8_t *aBuffer, uint32_t aLength);
uint32_t cmtCollectionGetSize(const cmtCollection *aCollection);
uint8_t *cmtCollectionGetData(const cmtCollection *aCollection);
int      cmtCollectionCopyData(const cmtCollection *aCollection, uint8_t *aBuffer);

// Flat-form readers: each reads one record at *aCursor of aData (aDataSize bytes) and
// moves the cursor behind it; a record that runs past aDataSize fails with "Protocol
// marshal error" and an unknown type id with "Invalid data type", the cursor unmoved.
int cmtCollectionReadAnyNext(uint8_t *aData, uint32_t aDataSize, uint32_t *aCursor, cmtAny *aAny);
int cmtCollectionReadParamInfoSetNext(uint8_t *aData, uint32_t aDataSize, uint32_t *aCursor,
                                      cmtParamInfoSet *aInfo);
int cmtCollectionReadColumnInfoGetResultNext(uint8_t *aData, uint32_t aDataSize, uint32_t *aCursor,
                                             cmtColumnInfoGetResult *aInfo);
int cmtCollectionReadDataNext(uint8_t *aData, uint32_t aDataSize, uint32_t *aCursor, uint8_t *aType,
                              void **aValue, uint32_t *aSize, uint32_t *aPrecision, uint64_t *aLocator);

// Flat-form writers: the caller sizes aData (cmtCollectionAnySize and the fixed sizes).
void     cmtCollectionWriteAny(uint8_t *aData, uint32_t *aCursor, const cmtAny *aAny);
void     cmtCollectionWriteParamInfoSet(uint8_t *aData, uint32_t *aCursor, const cmtParamInfoSet *aInfo);
void     cmtCollectionWriteColumnInfoGetResult(uint8_t *aData, uint32_t *aCursor,
                                               const cmtColumnInfoGetResult *aInfo);
uint64_t cmtCollectionAnySize(const cmtAny *aAny);

/* ==== end of Wire value types ==== */
