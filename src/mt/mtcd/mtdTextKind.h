// The text value layout shared by CHAR, VARCHAR, NCHAR and NVARCHAR: a 16-bit length
// (0 is NULL) and the bytes. The slots that do not depend on the character set live
// here once; each module's source points its record at them.
#pragma once

#include "mt/mtcd/mtdKit.h"

// Reads, compares, hashes, checks and builds text values held as a 16-bit length followed by that
// many bytes. mtdTextOf turns a full value or a stored image into one Bytes view, and
// mtdTextCompare orders two such views once NULLs are settled. The row functions find their value
// through mtdValueForModule and take length 0 as NULL. mtdTextRecord gathers them into a module
// record, with the validate and import functions handed in by the caller.
#define MTD_CHAR_HEADER_SIZE   2
#define MTD_CHAR_LENGTH_MAXIMUM 65534

// A stored image is the text bytes alone, its length in the operand (0: NULL).
inline Bytes mtdTextOf(const mtdValueInfo *aInfo, bool aStored)
{
    if (aStored) {
        return {(const uint8_t *)aInfo->value, aInfo->length};
    }
    const uint8_t *sValue = (const uint8_t *)mtdValueForModule(aInfo->column, aInfo->value, aInfo->flag, nullptr);
    return {sValue + MTD_CHAR_HEADER_SIZE, mtdLoad<uint16_t>(sValue)};
}

// Blank-padded order: the common bytes, then a tail of blanks (aUnit bytes each; a last
// partial unit is not read) counts as nothing.
inline int32_t mtdBlankPaddedOrder(const Bytes &l, const Bytes &r, const uint8_t *aBlank, uint32_t aUnit)
{
    uint32_t sCommon = l.mLength < r.mLength ? l.mLength : r.mLength;
    int32_t  sOrder  = memcmp(l.mData, r.mData, sCommon);
    if (sOrder != 0 || l.mLength == r.mLength) {
        return sOrder;
    }
    const Bytes &sLonger = l.mLength > r.mLength ? l : r;
    // With a common length of 2, a longer length of 5 and a unit of 2, only bytes 2 and 3 are
    // compared; byte 4 is the partial unit.
    for (uint32_t i = sCommon; i + aUnit <= sLonger.mLength; i += aUnit) {
        if (memcmp(sLonger.mData + i, aBlank, aUnit) != 0) {
            // Any non-blank unit makes the longer text the greater one, even when its bytes sort
            // below a blank, as a tab does.
            return l.mLength > r.mLength ? 1 : -1;
        }
    }
    return 0;
}

// Fits the Order parameter of mtdTextCompare as it stands; mtdBlankPaddedOrder takes two more
// arguments and needs a wrapper that fixes the blank and its unit.
inline int32_t mtdPlainOrder(const Bytes &l, const Bytes &r)
{
    return mtdPrefixOrder(l, r, l.mLength, r.mLength);
}

template <int32_t (*Order)(const Bytes &, const Bytes &), bool LeftStored, bool RightStored, bool Descending>
int32_t mtdTextCompare(mtdValueInfo *aLeft, mtdValueInfo *aRight)
{
    Bytes   l      = mtdTextOf(aLeft, LeftStored);
    Bytes   r      = mtdTextOf(aRight, RightStored);
    int32_t sOrder = 0;
    // Descending plays no part here, so NULLs take the same place in both directions.
    if (mtdOrderNulls(l.mLength == 0, r.mLength == 0, &sOrder)) {
        return sOrder;
    }
    // Swapping the operands reverses the order without negating a result whose size is not fixed.
    return Descending ? Order(r, l) : Order(l, r);
}

inline uint16_t mtdTextLength(const mtcColumn *aColumn, const void *aRow, uint32_t aFlag)
{
    return mtdLoad<uint16_t>(mtdValueForModule(aColumn, aRow, aFlag, nullptr));
}

// The sum is 32-bit because the longest text, 65534 bytes, gives 65536, which a 16-bit size cannot
// hold. NULL gives 2.
inline uint32_t mtdTextActualSize(const mtcColumn *aColumn, const void *aRow, uint32_t aFlag)
{
    return mtdTextLength(aColumn, aRow, aFlag) + MTD_CHAR_HEADER_SIZE;
}

inline void mtdTextNull(const mtcColumn *aColumn, void *aRow, uint32_t aFlag)
{
    void *sValue = (void *)mtdValueForModule(aColumn, aRow, aFlag, nullptr);
    // Only the length is cleared; text bytes behind it stay but no longer count.
    if (sValue != nullptr) {
        memset(sValue, 0, MTD_CHAR_HEADER_SIZE);
    }
}

// The length stays out of the hash, because texts equal under blank padding can differ in length.
inline uint32_t mtdTextHash(uint32_t aHash, const mtcColumn *aColumn, const void *aRow, uint32_t aFlag)
{
    const uint8_t *sValue = (const uint8_t *)mtdValueForModule(aColumn, aRow, aFlag, nullptr);
    return mtcHashWithoutSpace(aHash, sValue + MTD_CHAR_HEADER_SIZE, mtdLoad<uint16_t>(sValue));
}

inline bool mtdTextIsNull(const mtcColumn *aColumn, const void *aRow, uint32_t aFlag)
{
    return mtdTextLength(aColumn, aRow, aFlag) == 0;
}

// Only the length has a byte order to swap; the text bytes stay as they are.
inline void mtdTextEndian(void *aValue)
{
    uint8_t *b = (uint8_t *)aValue;
    uint8_t  t = b[0];
    b[0]       = b[1];
    b[1]       = t;
}

inline uint32_t mtdTextHeaderSize()
{
    return MTD_CHAR_HEADER_SIZE;
}

inline int32_t mtdTextGetPrecision(const mtcColumn *aColumn, const void *aRow, uint32_t aFlag, int32_t *aPrecision,
                                   int32_t *aScale)
{
    *aPrecision = mtdTextLength(aColumn, aRow, aFlag);
    *aScale     = 0;
    return 0;
}

template <mtdModule *Self>
int32_t mtdTextValidate(mtcColumn *aColumn, void *aValue, uint32_t aValueSize)
{
    if (aValue == nullptr) {
        return MTC_RAISE(MTD_ERR_INVALID_VALUE);
    }
    // The size is tested first so the length is not read from a shorter buffer. Three text bytes
    // need a size of exactly 5.
    if (aValueSize < MTD_CHAR_HEADER_SIZE || (uint32_t)mtdLoad<uint16_t>(aValue) + MTD_CHAR_HEADER_SIZE != aValueSize) {
        return MTC_RAISE(MTD_ERR_INVALID_SIZE);
    }
    return mtcInitializeColumn(aColumn, Self, 1, mtdLoad<uint16_t>(aValue), 0) != 0 ? -1 : 0;
}

// The other vendor's image is the text bytes. The room is the value's own size,
// precision + 2, since nothing here sets the column's size before.
template <mtdModule *Self>
int32_t mtdTextValueFromOtherVendor(mtcColumn *aColumn, void *aValue, uint32_t *aValueOffset, uint32_t aValueSize,
                               const void *aOtherValue, int32_t aOtherLength, int32_t *aResult)
{
    uint32_t n = aOtherLength < 0 ? 0 : (uint32_t)aOtherLength;
    if (n > MTD_CHAR_LENGTH_MAXIMUM) {
        return MTC_RAISE(MTD_ERR_DOES_NOT_FIT);
    }
    // NULL gets precision 1, so it reserves 3 bytes although only the 2-byte length is written.
    int32_t sPrecision = n == 0 ? 1 : (int32_t)n;
    if (mtcInitializeColumn(aColumn, Self, 1, sPrecision, 0) != 0) {
        return -1;
    }
    uint32_t sPlaced = 0;
    uint32_t sSize   = (uint32_t)sPrecision + MTD_CHAR_HEADER_SIZE;
    // Returning 0 here does not mean a value was written: the caller must look at aResult, and
    // aValueOffset has not been moved on by the code below.
    if (!mtdPlaceValue(aValueOffset, 2, sSize, aValueSize, &sPlaced, aResult)) {
        return 0;
    }
    uint8_t *sValue  = (uint8_t *)aValue + sPlaced;
    uint16_t sLength = (uint16_t)n;
    memcpy(sValue, &sLength, MTD_CHAR_HEADER_SIZE);
    if (n > 0) {
        memcpy(sValue + MTD_CHAR_HEADER_SIZE, aOtherValue, n);
    }
    aColumn->size   = sSize;
    aColumn->offset = sPlaced;
    *aValueOffset   = sPlaced + sSize;
    *aResult        = 0;
    return 0;
}

// Takes a value whole or in pieces. Each call sets the length to the end of its own piece, so
// pieces must come in ascending order: 4 bytes at offset 0, then 3 at offset 4, leave lengths 4
// and then 7.
inline int32_t mtdTextStoredValue2MtdValue(uint32_t aColumnSize, void *aDestValue, uint32_t aDestValueOffset,
                                           uint32_t aLength, const void *aValue)
{
    uint8_t *sDest = (uint8_t *)aDestValue;
    // Only an empty piece at offset 0 means NULL; an empty later piece keeps the text gathered so
    // far.
    if (aLength == 0 && aDestValueOffset == 0) {
        memset(sDest, 0, MTD_CHAR_HEADER_SIZE);
        return 0;
    }
    uint64_t sEnd = (uint64_t)aDestValueOffset + aLength;
    // The column size includes the length field, so a size of 12 takes 10 text bytes. The 64-bit
    // sum cannot wrap past this test.
    if (sEnd + MTD_CHAR_HEADER_SIZE > aColumnSize || sEnd > MTD_CHAR_LENGTH_MAXIMUM) {
        return MTC_RAISE(MTD_ERR_STORED_TOO_LONG);
    }
    uint16_t sLength = (uint16_t)sEnd;
    memcpy(sDest, &sLength, MTD_CHAR_HEADER_SIZE);
    memcpy(sDest + MTD_CHAR_HEADER_SIZE + aDestValueOffset, aValue, aLength);
    return 0;
}

// The record's slots that every text module fills alike; the caller sets the rest.
constexpr mtdModule mtdTextRecord(const mtcName *aNames, mtcColumn *aColumn, int32_t aId, uint32_t aFlag,
                                  int32_t aMaxPrecision, const void *aNullValue, mtdValidateFunc aValidate,
                                  mtdValueFromOtherVendorFunc aFromOther)
{
    // Value initialisation leaves every slot not assigned below zero or null until the caller
    // fills it.
    mtdModule m{};
    m.names                = aNames;
    m.column               = aColumn;
    m.id                   = aId;
    m.align                = 2;
    m.flag                 = aFlag;
    m.maxPrecision         = aMaxPrecision;
    m.nullValue            = aNullValue;
    m.actualSize           = mtdTextActualSize;
    m.null                 = mtdTextNull;
    m.hash                 = mtdTextHash;
    m.isNull               = mtdTextIsNull;
    m.isTrue               = mtdIsTrueNA;
    m.endian               = mtdTextEndian;
    m.validate             = aValidate;
    m.encode               = mtdEncodeCharDefault;
    m.decode               = mtdDecodeDefault;
    m.compileFmt           = mtdCompileFmtDefault;
    m.valueFromOtherVendor = aFromOther;
    m.makeColumnInfo       = mtdMakeColumnInfoDefault;
    m.storedValue2MtdValue = mtdTextStoredValue2MtdValue;
    m.nullValueSize        = mtdTextHeaderSize;
    m.headerSize           = mtdTextHeaderSize;
    return m;
}
