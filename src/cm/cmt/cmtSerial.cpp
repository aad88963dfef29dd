// Flat serial forms of tagged values and of parameter and column descriptions, as a
// collection carries them. All integers are big-endian.
#include <cstring>

#include "cm/cme/cme.h"
#include "cm/cmt/cmt.h"

namespace {

// Bytes after the id byte of the kinds whose serial form has a fixed length; -1 for
// the kinds of variable length.
int32_t cmtFixedBodySize(uint8_t aType)
{
    // The sign of the result steers the callers: above 0 the body has that many bytes, 0 means the
    // id stands alone, and -1 means the length is in the body. The kinds that embed a cmtVariable
    // fall under 0, because a collection carries only their id.
    switch (aType) {
    case CMT_ID_SCHAR:
    case CMT_ID_UCHAR:      return 1;
    case CMT_ID_SSHORT:
    case CMT_ID_USHORT:     return 2;
    case CMT_ID_SINT:
    case CMT_ID_UINT:
    case CMT_ID_SFLOAT:     return 4;
    case CMT_ID_SLONG:
    case CMT_ID_ULONG:
    case CMT_ID_SDOUBLE:    return 8;
    // These lengths are those of the serial form and not of the structures in memory. They have to
    // agree with what cmtPutFixedBody writes and cmtGetFixedBody reads, as the cursors move by
    // them.
    case CMT_ID_DATETIME:   return 13;
    case CMT_ID_INTERVAL:   return 16;
    case CMT_ID_LOBLOCATOR: return 12;
    case CMT_ID_NUMERIC:
    case CMT_ID_IN_VARIABLE:
    case CMT_ID_IN_BINARY:
    case CMT_ID_IN_BIT:
    case CMT_ID_IN_NIBBLE:  return -1;
    default:                return 0; // no value: a bare id
    }
}

// Writes the fixed-length body of aAny at aDst.
void cmtPutFixedBody(uint8_t *aDst, const cmtAny *aAny)
{
    const cmtAnyValue *sValue = &aAny->mValue;
    switch (aAny->mType) {
    // Signed and unsigned types of one width share a case: the bits are the same through either
    // union member. A signed char -1 goes out as 0xFF.
    case CMT_ID_SCHAR:
    case CMT_ID_UCHAR:   aDst[0] = sValue->mUChar; break;
    case CMT_ID_SSHORT:
    case CMT_ID_USHORT:  cmtPutBE16(aDst, sValue->mUShort); break;
    case CMT_ID_SINT:
    case CMT_ID_UINT:    cmtPutBE32(aDst, sValue->mUInt); break;
    case CMT_ID_SLONG:
    case CMT_ID_ULONG:   cmtPutBE64(aDst, sValue->mULong); break;
    case CMT_ID_SFLOAT: {
        uint32_t sBits;
        // The bits are moved with memcpy so that they can be put in big-endian order as an integer
        // without breaking the aliasing rules; 1.0f is written as 3F 80 00 00.
        memcpy(&sBits, &sValue->mSFloat, sizeof(sBits));
        cmtPutBE32(aDst, sBits);
        break;
    }
    case CMT_ID_SDOUBLE: {
        uint64_t sBits;
        memcpy(&sBits, &sValue->mSDouble, sizeof(sBits));
        cmtPutBE64(aDst, sBits);
        break;
    }
    case CMT_ID_DATETIME:   cmtPutDateTime(aDst, &sValue->mDateTime); break;
    case CMT_ID_INTERVAL:   cmtPutInterval(aDst, &sValue->mInterval); break;
    case CMT_ID_LOBLOCATOR: cmtPutLobLocator(aDst, &sValue->mLobLocator); break;
    default:
        break;
    }
}

// The inverse of cmtPutFixedBody. The id of aAny must already be set, since it selects the layout,
// and the caller must have made sure that aSrc holds the full body.
void cmtGetFixedBody(const uint8_t *aSrc, cmtAny *aAny)
{
    cmtAnyValue *sValue = &aAny->mValue;
    switch (aAny->mType) {
    // No sign extension is needed here: 0xFF stored through mUChar is -1 when cmtAnyGetInteger
    // later reads it through mSChar.
    case CMT_ID_SCHAR:
    case CMT_ID_UCHAR:   sValue->mUChar = aSrc[0]; break;
    case CMT_ID_SSHORT:
    case CMT_ID_USHORT:  sValue->mUShort = cmtGetBE16(aSrc); break;
    case CMT_ID_SINT:
    case CMT_ID_UINT:    sValue->mUInt = cmtGetBE32(aSrc); break;
    case CMT_ID_SLONG:
    case CMT_ID_ULONG:   sValue->mULong = cmtGetBE64(aSrc); break;
    case CMT_ID_SFLOAT: {
        uint32_t sBits = cmtGetBE32(aSrc);
        memcpy(&sValue->mSFloat, &sBits, sizeof(sBits));
        break;
    }
    case CMT_ID_SDOUBLE: {
        uint64_t sBits = cmtGetBE64(aSrc);
        memcpy(&sValue->mSDouble, &sBits, sizeof(sBits));
        break;
    }
    case CMT_ID_DATETIME:   cmtGetDateTime(aSrc, &sValue->mDateTime); break;
    case CMT_ID_INTERVAL:   cmtGetInterval(aSrc, &sValue->mInterval); break;
    case CMT_ID_LOBLOCATOR: cmtGetLobLocator(aSrc, &sValue->mLobLocator); break;
    default:
        break;
    }
}

// Writes the serial body of the in-place kinds and of a numeric; returns its length.
uint32_t cmtPutVariableBody(uint8_t *aDst, const cmtAny *aAny)
{
    const cmtAnyValue *sValue = &aAny->mValue;
    switch (aAny->mType) {
    case CMT_ID_NUMERIC: {
        const cmtNumeric *sNumeric = &sValue->mNumeric;
        // The head is five bytes: size, precision, two bytes of scale and the sign; mSize data
        // bytes follow. With mSize 3 the body is 8 bytes long. A negative scale survives the
        // unsigned cast: -2 goes out as FF FE and the reader casts it back to int16_t.
        aDst[0] = sNumeric->mSize;
        aDst[1] = sNumeric->mPrecision;
        cmtPutBE16(aDst + 2, (uint16_t)sNumeric->mScale);
        aDst[4] = sNumeric->mSign;
        memcpy(aDst + 5, sNumeric->mData, sNumeric->mSize);
        return 5u + sNumeric->mSize;
    }
    case CMT_ID_IN_VARIABLE:
    case CMT_ID_IN_BINARY: {
        uint32_t sSize = sValue->mInVariable.mSize;
        cmtPutBE32(aDst, sSize);
        // An empty value may have a null data pointer, which must not reach memcpy.
        if (sSize > 0) {
            memcpy(aDst + 4, sValue->mInVariable.mData, sSize);
        }
        // A zero byte closes the data. It is counted in the returned length but not in the length
        // field: the three bytes 61 62 63 give 00 00 00 03 61 62 63 00, and 8 is returned.
        aDst[4 + sSize] = 0;
        return sSize + 5;
    }
    case CMT_ID_IN_BIT:
    case CMT_ID_IN_NIBBLE: {
        uint32_t sSize = sValue->mInBit.mData.mSize;
        // Precision comes first and the byte count second, and unlike the in-place variable there
        // is no closing zero byte, hence 8 extra bytes.
        cmtPutBE32(aDst, sValue->mInBit.mPrecision);
        cmtPutBE32(aDst + 4, sSize);
        if (sSize > 0) {
            memcpy(aDst + 8, sValue->mInBit.mData.mData, sSize);
        }
        return sSize + 8;
    }
    default:
        return 0;
    }
}

// Sets the error and gives back -1, so that the readers can fail in a single return statement.
int cmtRaiseMarshal()
{
    VQI_SET_ERROR(CME_ERR_PROTOCOL_MARSHAL);
    return -1;
}

} // namespace

// The result is the room cmtAnyWriteAnyToBuffer needs, id byte included. The extra 6 bytes of a
// variable are the id, a 4-byte length and the closing zero; the 9 of a bit value are the id,
// precision and length. The sum is made in 64 bits because a size near the 32-bit limit would
// wrap: 4294967295 + 6 is 4294967301.
uint64_t cmtAnyGetSize(const cmtAny *aAny)
{
    const cmtAnyValue *sValue = &aAny->mValue;
    switch (aAny->mType) {
    case CMT_ID_NUMERIC:     return 6u + sValue->mNumeric.mSize;
    case CMT_ID_VARIABLE:
    case CMT_ID_BINARY:      return 6u + (uint64_t)sValue->mVariable.mTotalSize;
    case CMT_ID_IN_VARIABLE:
    case CMT_ID_IN_BINARY:   return 6u + (uint64_t)sValue->mInVariable.mSize;
    case CMT_ID_BIT:
    case CMT_ID_NIBBLE:      return 9u + (uint64_t)sValue->mBit.mData.mTotalSize;
    case CMT_ID_IN_BIT:
    case CMT_ID_IN_NIBBLE:   return 9u + (uint64_t)sValue->mInBit.mData.mSize;
    // The kinds for which cmtFixedBodySize gives -1 all have their own case above, so the cast
    // never sees a negative number.
    default:                 return 1u + (uint32_t)cmtFixedBodySize(aAny->mType);
    }
}

// Writes the full value, also for the kinds that a collection reduces to a bare id. There is no
// bounds check: aBuffer must have at least cmtAnyGetSize bytes.
int cmtAnyWriteAnyToBuffer(const cmtAny *aAny, uint8_t *aBuffer)
{
    const cmtAnyValue *sValue = &aAny->mValue;
    switch (aAny->mType) {
    case CMT_ID_VARIABLE:
    case CMT_ID_BINARY: {
        // The flat form knows only the in-place layout.
        uint32_t sSize = sValue->mVariable.mTotalSize;
        // The id is changed to the in-place one to match the layout that follows, so a reader of
        // the buffer gets an in-place value and not the kind that was written.
        aBuffer[0] = aAny->mType == CMT_ID_VARIABLE ? CMT_ID_IN_VARIABLE : CMT_ID_IN_BINARY;
        cmtPutBE32(aBuffer + 1, sSize);
        if (cmtVariableCopy(&sValue->mVariable, aBuffer + 5, 0, sSize) != 0) {
            return -1;
        }
        // The same closing zero as in cmtPutVariableBody; the reader counts on its being there
        // when it moves the cursor.
        aBuffer[5 + sSize] = 0;
        return 0;
    }
    case CMT_ID_BIT:
    case CMT_ID_NIBBLE: {
        uint32_t sSize = sValue->mBit.mData.mTotalSize;
        aBuffer[0] = aAny->mType == CMT_ID_BIT ? CMT_ID_IN_BIT : CMT_ID_IN_NIBBLE;
        cmtPutBE32(aBuffer + 1, sValue->mBit.mPrecision);
        cmtPutBE32(aBuffer + 5, sSize);
        // The head is nine bytes: the id, the precision at offset 1 and the length at offset 5. If
        // the copy fails, the head has already been written and the buffer is not to be used.
        return cmtVariableCopy(&sValue->mBit.mData, aBuffer + 9, 0, sSize);
    }
    default:
        // Without a cursor the value goes to the start of the buffer.
        cmtCollectionWriteAny(aBuffer, nullptr, aAny);
        return 0;
    }
}

// --- Flat-form writers

uint64_t cmtCollectionAnySize(const cmtAny *aAny)
{
    // Has to match cmtCollectionWriteAny, which writes these four kinds as an id without data. A
    // variable of 10 bytes counts 1 here but 16 in cmtAnyGetSize, so the two sizes must not be
    // mixed up when a buffer is planned.
    switch (aAny->mType) {
    case CMT_ID_VARIABLE:
    case CMT_ID_BINARY:
    case CMT_ID_BIT:
    case CMT_ID_NIBBLE:
        return 1;
    default:
        return cmtAnyGetSize(aAny);
    }
}

// Appends one value at the cursor. Nothing is checked against the end of aData, so the caller has
// to add up cmtCollectionAnySize beforehand. An int written at cursor 10 has its id at 10 and its
// body at 11 to 14, and the cursor becomes 15.
void cmtCollectionWriteAny(uint8_t *aData, uint32_t *aCursor, const cmtAny *aAny)
{
    uint32_t sCursor = aCursor != nullptr ? *aCursor : 0;
    uint8_t *sDst    = aData + sCursor;
    sDst[0]          = aAny->mType;
    uint32_t sLength = 1;
    int32_t  sFixed  = cmtFixedBodySize(aAny->mType);
    // A fixed size of 0 takes neither branch: the id byte is the whole value.
    if (sFixed > 0) {
        cmtPutFixedBody(sDst + 1, aAny);
        sLength += (uint32_t)sFixed;
    } else if (sFixed < 0) {
        sLength += cmtPutVariableBody(sDst + 1, aAny);
    }
    if (aCursor != nullptr) {
        *aCursor = sCursor + sLength;
    }
}

void cmtCollectionWriteParamInfoSet(uint8_t *aData, uint32_t *aCursor, const cmtParamInfoSet *aInfo)
{
    // The fields are packed without padding, 2 + 4 + 4 + 1 + 4 + 4 + 1 bytes.
    // cmtCollectionReadParamInfoSetNext uses the same offsets, so a change to one needs the same
    // change in the other.
    uint8_t *sDst = aData + *aCursor;
    cmtPutBE16(sDst, aInfo->mParamNo);
    cmtPutBE32(sDst + 2, aInfo->mDataType);
    cmtPutBE32(sDst + 6, aInfo->mLanguage);
    sDst[10] = aInfo->mArguments;
    cmtPutBE32(sDst + 11, (uint32_t)aInfo->mPrecision);
    cmtPutBE32(sDst + 15, (uint32_t)aInfo->mScale);
    sDst[19] = aInfo->mInOutType;
    *aCursor += CMT_PARAM_INFO_SET_SIZE;
}

void cmtCollectionWriteColumnInfoGetResult(uint8_t *aData, uint32_t *aCursor, const cmtColumnInfoGetResult *aInfo)
{
    // The fixed part is 4 + 4 + 1 + 4 + 4 + 1 bytes; the display name follows it directly, which
    // makes the length of the record vary.
    uint8_t *sDst = aData + *aCursor;
    cmtPutBE32(sDst, aInfo->mDataType);
    cmtPutBE32(sDst + 4, aInfo->mLanguage);
    sDst[8] = aInfo->mArguments;
    cmtPutBE32(sDst + 9, (uint32_t)aInfo->mPrecision);
    cmtPutBE32(sDst + 13, (uint32_t)aInfo->mScale);
    sDst[17] = aInfo->mFlags;
    *aCursor += CMT_COLUMN_INFO_FIX_SIZE;
    // The name has to be of an in-place kind for its bytes to be written; a name held as a
    // variable would leave only its id.
    cmtCollectionWriteAny(aData, aCursor, &aInfo->mDisplayName);
}

// --- Flat-form readers. The data come from the peer: every length is checked against
// what is left of the data, in 64-bit arithmetic, before anything is read.

int cmtCollectionReadAnyNext(uint8_t *aData, uint32_t aDataSize, uint32_t *aCursor, cmtAny *aAny)
{
    uint32_t sCursor = *aCursor;
    // At least the id byte must be left. This also keeps the subtraction for sRoom from going
    // below zero: with 10 bytes and the cursor at 9, sRoom is 0.
    if (sCursor >= aDataSize) {
        return cmtRaiseMarshal();
    }
    uint8_t        sType = aData[sCursor];
    const uint8_t *sSrc  = aData + sCursor + 1;
    uint64_t       sRoom = (uint64_t)aDataSize - sCursor - 1;
    uint64_t       sUsed = 0;

    // Tested before the size lookup, because cmtFixedBodySize answers 0 for an id it does not
    // know, and the value would then pass as a bare id.
    if (sType >= CMT_ID_MAX) {
        VQI_SET_ERROR(CME_ERR_INVALID_DATA_TYPE);
        return -1;
    }
    int32_t sFixed = cmtFixedBodySize(sType);
    if (sFixed >= 0) {
        if ((uint64_t)sFixed > sRoom) {
            return cmtRaiseMarshal();
        }
        // Variable kinds have no flat value: they arrive as an empty value of their type.
        cmtAnyInitializeFromBlock(aAny, sType);
        // cmtGetFixedBody goes by the id that the call above has just set, so the two must stay in
        // this order.
        cmtGetFixedBody(sSrc, aAny);
        sUsed = (uint64_t)sFixed;
    } else if (sType == CMT_ID_NUMERIC) {
        // The head has to be there in full before its size byte can be used.
        if (sRoom < 5) {
            return cmtRaiseMarshal();
        }
        uint8_t sSize = sSrc[0];
        // Two separate limits apply to the size: this one protects the array in cmtNumeric, the
        // next one the end of the input.
        if (sSize > CMT_NUMERIC_DATA_SIZE) {
            VQI_SET_ERROR(CME_ERR_NUMERIC_SIZE_OVERFLOW);
            return -1;
        }
        if (5u + (uint64_t)sSize > sRoom) {
            return cmtRaiseMarshal();
        }
        cmtNumeric *sNumeric = &aAny->mValue.mNumeric;
        aAny->mType          = sType;
        sNumeric->mSize      = sSize;
        sNumeric->mPrecision = sSrc[1];
        sNumeric->mScale     = (int16_t)cmtGetBE16(sSrc + 2);
        sNumeric->mSign      = sSrc[4];
        memcpy(sNumeric->mData, sSrc + 5, sSize);
        sUsed = 5u + sSize;
    } else if (sType == CMT_ID_IN_VARIABLE || sType == CMT_ID_IN_BINARY) {
        if (sRoom < 4) {
            return cmtRaiseMarshal();
        }
        uint32_t sSize = cmtGetBE32(sSrc);
        // The 5 stands for the length field and the closing zero byte. A claimed size of
        // 0xFFFFFFFF makes 4294967300 here and is refused; in 32 bits the sum would wrap to 4 and
        // pass.
        if ((uint64_t)sSize + 5 > sRoom) {
            return cmtRaiseMarshal();
        }
        aAny->mType                    = sType;
        aAny->mValue.mInVariable.mSize = sSize;
        // The value is not copied but points into aData, which has to outlive the any.
        aAny->mValue.mInVariable.mData = (uint8_t *)sSrc + 4;
        sUsed = (uint64_t)sSize + 5;
    } else {
        // Only the in-place bit and nibble kinds are left here; their head is the precision and
        // then the byte count.
        if (sRoom < 8) {
            return cmtRaiseMarshal();
        }
        uint32_t sSize = cmtGetBE32(sSrc + 4);
        if ((uint64_t)sSize + 8 > sRoom) {
            return cmtRaiseMarshal();
        }
        aAny->mType                     = sType;
        aAny->mValue.mInBit.mPrecision  = cmtGetBE32(sSrc);
        aAny->mValue.mInBit.mData.mSize = sSize;
        aAny->mValue.mInBit.mData.mData = (uint8_t *)sSrc + 8;
        // In each branch sUsed is at most sRoom, so the new cursor is at most aDataSize and fits
        // 32 bits. The cursor moves only on success; after an error it still points at the id of
        // the failed value.
        sUsed = (uint64_t)sSize + 8;
    }
    *aCursor = (uint32_t)(sCursor + 1 + sUsed);
    return 0;
}

// Reads one value into plain caller variables. *aValue works two ways: for numbers, dates,
// intervals and numerics it must point at a buffer large enough for the value, which is filled;
// for the in-place kinds the pointer itself is replaced by one into aData. *aLocator is set for a
// lob locator alone. As the type is known only afterwards, the caller has to be ready for either
// use.
int cmtCollectionReadDataNext(uint8_t *aData, uint32_t aDataSize, uint32_t *aCursor, uint8_t *aType,
                              void **aValue, uint32_t *aSize, uint32_t *aPrecision, uint64_t *aLocator)
{
    cmtAny sAny;
    cmtAnyInitialize(&sAny);
    if (cmtCollectionReadAnyNext(aData, aDataSize, aCursor, &sAny) != 0) {
        return -1;
    }
    const cmtAnyValue *sValue = &sAny.mValue;
    *aType      = sAny.mType;
    *aSize      = 0;
    *aPrecision = 0;
    switch (sAny.mType) {
    case CMT_ID_SCHAR:
    case CMT_ID_UCHAR:
    case CMT_ID_SSHORT:
    case CMT_ID_USHORT:
    case CMT_ID_SINT:
    case CMT_ID_UINT:
    case CMT_ID_SLONG:
    case CMT_ID_ULONG:
    case CMT_ID_SFLOAT:
    case CMT_ID_SDOUBLE:
        // The value in host order; a union member starts at the union's first byte.
        *aSize = (uint32_t)cmtFixedBodySize(sAny.mType);
        // The bytes have the width of the stored type, with no widening: a short fills 2 bytes of
        // the buffer and *aSize is 2.
        memcpy(*aValue, sValue, *aSize);
        break;
    case CMT_ID_DATETIME: {
        // Field by field: the caller's filler byte and last two bytes stay as they were.
        cmtDateTime *sDate  = (cmtDateTime *)*aValue;
        sDate->mYear        = sValue->mDateTime.mYear;
        sDate->mMonth       = sValue->mDateTime.mMonth;
        sDate->mDay         = sValue->mDateTime.mDay;
        sDate->mHour        = sValue->mDateTime.mHour;
        sDate->mMinute      = sValue->mDateTime.mMinute;
        sDate->mSecond      = sValue->mDateTime.mSecond;
        sDate->mMicroSecond = sValue->mDateTime.mMicroSecond;
        sDate->mTimezone    = sValue->mDateTime.mTimezone;
        *aSize              = sizeof(cmtDateTime);
        break;
    }
    case CMT_ID_INTERVAL:
        memcpy(*aValue, &sValue->mInterval, sizeof(cmtInterval));
        *aSize = sizeof(cmtInterval);
        break;
    case CMT_ID_NUMERIC: {
        cmtNumeric *sNumeric = (cmtNumeric *)*aValue;
        // Clearing first leaves the bytes of mData past mSize as zeros, so no stale digits of the
        // caller's buffer remain behind a shorter number.
        memset(sNumeric, 0, sizeof(cmtNumeric));
        sNumeric->mSize      = sValue->mNumeric.mSize;
        sNumeric->mPrecision = sValue->mNumeric.mPrecision;
        sNumeric->mScale     = sValue->mNumeric.mScale;
        sNumeric->mSign      = sValue->mNumeric.mSign;
        memcpy(sNumeric->mData, sValue->mNumeric.mData, sValue->mNumeric.mSize);
        *aSize = sizeof(cmtNumeric);
        break;
    }
    case CMT_ID_IN_VARIABLE:
    case CMT_ID_IN_BINARY:
        *aValue = sValue->mInVariable.mData;
        *aSize  = sValue->mInVariable.mSize;
        break;
    case CMT_ID_IN_BIT:
    case CMT_ID_IN_NIBBLE:
        *aValue     = sValue->mInBit.mData.mData;
        *aSize      = sValue->mInBit.mData.mSize;
        *aPrecision = sValue->mInBit.mPrecision;
        break;
    // The locator goes out through its own parameter and *aValue is left alone; *aSize is the size
    // stored with the locator, not a count of bytes delivered.
    case CMT_ID_LOBLOCATOR:
        *aLocator = sValue->mLobLocator.mLocator;
        *aSize    = sValue->mLobLocator.mSize;
        break;
    // A null and the other bare ids deliver no data: *aSize stays 0, *aValue is untouched and
    // *aType is what the caller has to go by.
    default:
        break;
    }
    return 0;
}

int cmtCollectionReadParamInfoSetNext(uint8_t *aData, uint32_t aDataSize, uint32_t *aCursor, cmtParamInfoSet *aInfo)
{
    // The first test guards the second: with 10 bytes and the cursor at 12 the unsigned difference
    // would be 4294967294 and look like plenty of room.
    if (*aCursor > aDataSize || aDataSize - *aCursor < CMT_PARAM_INFO_SET_SIZE) {
        return cmtRaiseMarshal();
    }
    const uint8_t *sSrc = aData + *aCursor;
    aInfo->mParamNo     = cmtGetBE16(sSrc);
    aInfo->mDataType    = cmtGetBE32(sSrc + 2);
    aInfo->mLanguage    = cmtGetBE32(sSrc + 6);
    aInfo->mArguments   = sSrc[10];
    aInfo->mPrecision   = (int32_t)cmtGetBE32(sSrc + 11);
    aInfo->mScale       = (int32_t)cmtGetBE32(sSrc + 15);
    aInfo->mInOutType   = sSrc[19];
    *aCursor += CMT_PARAM_INFO_SET_SIZE;
    return 0;
}

int cmtCollectionReadColumnInfoGetResultNext(uint8_t *aData, uint32_t aDataSize, uint32_t *aCursor,
                                             cmtColumnInfoGetResult *aInfo)
{
    if (*aCursor > aDataSize || aDataSize - *aCursor < CMT_COLUMN_INFO_FIX_SIZE) {
        return cmtRaiseMarshal();
    }
    const uint8_t *sSrc    = aData + *aCursor;
    // A local cursor skips the fixed part, so that the caller's cursor moves over the fixed part
    // and the name together or not at all.
    uint32_t       sCursor = *aCursor + CMT_COLUMN_INFO_FIX_SIZE;
    // The display name is read first: a bad one leaves the record and the cursor as they were.
    if (cmtCollectionReadAnyNext(aData, aDataSize, &sCursor, &aInfo->mDisplayName) != 0) {
        return -1;
    }
    // The fixed part was found to be in range above, so these reads cannot fail once the name has
    // been accepted.
    aInfo->mDataType  = cmtGetBE32(sSrc);
    aInfo->mLanguage  = cmtGetBE32(sSrc + 4);
    aInfo->mArguments = sSrc[8];
    aInfo->mPrecision = (int32_t)cmtGetBE32(sSrc + 9);
    aInfo->mScale     = (int32_t)cmtGetBE32(sSrc + 13);
    aInfo->mFlags     = sSrc[17];
    *aCursor          = sCursor;
    return 0;
}
