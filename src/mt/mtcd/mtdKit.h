// Steps the data-type modules share: placing a value in the caller's buffer, the
// nulls-last rule of every comparison, unaligned stored reads, and text through a
// bounded buffer. Internal to the modules' sources; reentrant, no state.
#pragma once

#include <cstring>

#include "mt/mtcc/mtc.h"
#include "mt/mtcd/mtd.h"

// Rounds *aOffset up to aAlign and checks that aNeed bytes fit before aBufferSize
// (computed in 64 bits, so no size wraps). False, with *aResult -1, when they do not.
inline bool mtdPlaceValue(const uint32_t *aOffset, uint32_t aAlign, uint64_t aNeed, uint32_t aBufferSize,
                          uint32_t *aPlaced, int32_t *aResult)
{
    uint64_t sOffset = aAlign > 1 ? ((uint64_t)*aOffset + aAlign - 1) / aAlign * aAlign : *aOffset;
    if (sOffset + aNeed > (uint64_t)aBufferSize) {
        *aResult = -1;
        return false;
    }
    *aPlaced = (uint32_t)sOffset;
    return true;
}

// Nulls sort after every value in both directions. True when a null decided *aOrder.
inline bool mtdOrderNulls(bool aLeftNull, bool aRightNull, int32_t *aOrder)
{
    if (!aLeftNull && !aRightNull) {
        return false;
    }
    *aOrder = aLeftNull == aRightNull ? 0 : (aLeftNull ? 1 : -1);
    return true;
}

inline int32_t mtdSign(int32_t aValue)
{
    return aValue < 0 ? -1 : (aValue > 0 ? 1 : 0);
}

template <typename T>
inline T mtdLoad(const void *aBytes)
{
    T sValue;
    memcpy(&sValue, aBytes, sizeof(T));
    return sValue;
}

// The left-hand stored flag and right-hand stored flag of each of the six key slots,
// in slot order (MtdMtd, StoredMtd, StoredStored; ascending then descending).
struct mtdCompareForm {
    bool mLeftStored;
    bool mRightStored;
    bool mDescending;
};

// Writes aSource (aLength characters) as the encode slots' text: never past the
// capacity *aTextLen, always NUL-terminated inside it; a text that does not fit is cut
// with *aRet -1 and the length reported is what was written.
inline int32_t mtdEncodeText(const char *aSource, uint32_t aLength, uint8_t *aText, uint32_t *aTextLen,
                             int32_t *aRet)
{
    uint32_t sCopy = aLength < *aTextLen ? aLength : *aTextLen - 1;
    memcpy(aText, aSource, sCopy);
    aText[sCopy] = '\0';
    *aTextLen    = sCopy;
    *aRet        = sCopy < aLength ? -1 : 0;
    return 0;
}

// A string value's bytes, whatever its header.
struct Bytes {
    const uint8_t *mData;
    uint32_t       mLength;
};

inline bool mtdAnyNonZero(const uint8_t *aBytes, uint32_t aCount)
{
    for (uint32_t i = 0; i < aCount; i++) {
        if (aBytes[i] != 0) {
            return true;
        }
    }
    return false;
}

// Fixed-length order: the common bytes, then trailing zero bytes do not count.
inline int32_t mtdPaddedOrder(const Bytes &l, const Bytes &r)
{
    uint32_t sCommon = l.mLength < r.mLength ? l.mLength : r.mLength;
    int32_t  sOrder  = memcmp(l.mData, r.mData, sCommon);
    if (sOrder != 0) {
        return sOrder;
    }
    if (l.mLength < r.mLength) {
        return mtdAnyNonZero(r.mData + sCommon, r.mLength - sCommon) ? -1 : 0;
    }
    if (l.mLength > r.mLength) {
        return mtdAnyNonZero(l.mData + sCommon, l.mLength - sCommon) ? 1 : 0;
    }
    return 0;
}

// Variable-length order: the bytes of the shorter (by aLeftCount and aRightCount, which
// count bits, nibbles or bytes), then the shorter first.
inline int32_t mtdPrefixOrder(const Bytes &l, const Bytes &r, uint64_t aLeftCount, uint64_t aRightCount)
{
    if (aRightCount < aLeftCount) {
        return memcmp(l.mData, r.mData, r.mLength) < 0 ? -1 : 1;
    }
    if (aLeftCount < aRightCount) {
        return memcmp(l.mData, r.mData, l.mLength) <= 0 ? -1 : 1;
    }
    return memcmp(l.mData, r.mData, l.mLength);
}

#define MTD_ERR_PRECISION_RANGE 0x2100E00Eu  // a precision (or an argument) the type refuses
#define MTD_ERR_SCALE_RANGE     0x2100F00Fu  // a scale (or an argument count) the type refuses
#define MTD_ERR_INVALID_VALUE   0x2101C01Au  // no value, or one that is not well formed
#define MTD_ERR_INVALID_SIZE    0x2101D01Bu  // a value size that does not match the value

// The estimate of a type declared with one length (CHAR(n), BYTE(n), BIT(n)): no argument
// means a length of 1, a second one is refused, a length above aMaximum does not fit; the
// column takes aBytes(length) bytes (the length itself when null) after its header.
inline int32_t mtdEstimateLength(uint32_t *aColumnSize, uint32_t *aArguments, int32_t *aPrecision, uint32_t aMaximum,
                                 uint32_t aHeader, uint64_t (*aBytes)(uint64_t) = nullptr)
{
    if (*aArguments == 0) {
        *aArguments = 1;
        *aPrecision = 1;
    }
    if (*aArguments != 1) {
        return MTC_RAISE(MTD_ERR_SCALE_RANGE);
    }
    if ((uint32_t)*aPrecision > aMaximum) {
        return MTC_RAISE(MTD_ERR_DOES_NOT_FIT);
    }
    const uint64_t sLength = (uint32_t)*aPrecision;
    *aColumnSize           = (uint32_t)(aBytes != nullptr ? aBytes(sLength) : sLength) + aHeader;
    return 0;
}
