// The bit and nibble modules: BIT (fixed length, zero bits padding that does not count
// in comparisons), VARBIT (variable length) and NIBBLE (at most 254 nibbles). Stored
// images carry the whole value, header included; their count is trusted only as far
// as the stored length reaches.
#include "mt/mtcd/mtdKit.h"

namespace {

// Fills the module records for bit and nibble strings with functions that parse, size, compare,
// hash, pad and check values. A value function places a literal in the caller's buffer, then
// derives the column's precision, size and offset from the count actually written. A comparison
// reduces both operands to a small side struct, settles nulls and only then orders the data. BIT
// and VARBIT share most functions through templates; nibbles have their own, because their null is
// a reserved count and not a count of zero.
constexpr uint32_t BIT_COUNT_MAXIMUM = 131068;
constexpr uint8_t  NOT_A_BIT         = 99;

// The first field links to a further name of the same type, and null ends the chain. The number is
// the length of the text and has to change with it.
const mtcName mtdBitTypeName[]    = {{nullptr, 3, "BIT"}};
const mtcName mtdVarbitTypeName[] = {{nullptr, 6, "VARBIT"}};
const mtcName mtdNibbleTypeName[] = {{nullptr, 6, "NIBBLE"}};
mtcColumn     mtdBitColumn;
mtcColumn     mtdVarbitColumn;
mtcColumn     mtdNibbleColumn;

// VARBIT's reader: '0' and '1' are bits, every other byte is refused.
constexpr auto kBitOfChar = [] {
    struct Table {
        uint8_t mValue[256];
    } t{};
    // The refusal mark goes in first and the two digits afterwards; in the other order this loop
    // would wipe them out.
    for (int i = 0; i < 256; i++) {
        t.mValue[i] = NOT_A_BIT;
    }
    t.mValue['0'] = 0;
    t.mValue['1'] = 1;
    return t;
}();

// Rounds up to whole bytes: 8 bits give 15 / 8 = 1, 9 bits give 16 / 8 = 2, and 0 bits give 0. The
// 64-bit type matters, because adding 7 to a 32-bit count near its maximum would wrap to a tiny
// size.
uint64_t bitBytes(uint64_t aCount)
{
    return (aCount + 7) / 8;
}

uint64_t nibbleBytes(uint64_t aCount)
{
    return (aCount + 1) / 2;
}

// Replaces just the argument-count bits, so the other flags the column already carries survive.
void setOneArgument(mtcColumn *aColumn)
{
    aColumn->flag  = (aColumn->flag & ~MTC_COLUMN_ARGUMENT_COUNT_MASK) | 1;
    aColumn->scale = 0;
}

/* ---- BIT and VARBIT ---- */

struct BitSide {
    Bytes    mBytes;
    // In bits, as the header states it; it is not reduced when a short image cuts mBytes.
    uint32_t mCount;
    bool     mNull;
};

BitSide bitSideOf(const mtdValueInfo *aInfo, bool aStored)
{
    const uint8_t *sValue = aStored ? (const uint8_t *)aInfo->value
                                    : (const uint8_t *)mtdValueForModule(aInfo->column, aInfo->value, aInfo->flag,
                                                                         nullptr);
    // An image too short to hold the count counts as null, and this has to be settled before the
    // load below.
    if (aStored && aInfo->length < MTD_BIT_HEADER_SIZE) {
        return {{sValue, 0}, 0, true};
    }
    uint32_t sCount = mtdLoad<uint32_t>(sValue);
    uint64_t sBytes = bitBytes(sCount);
    // The subtraction cannot go below zero, since shorter images have returned above. With a count
    // of 40 and 2 data bytes present, bitBytes gives 5 and the view is cut to 2.
    if (aStored && sBytes > aInfo->length - MTD_BIT_HEADER_SIZE) {
        sBytes = aInfo->length - MTD_BIT_HEADER_SIZE;  // never past the image
    }
    return {{sValue + MTD_BIT_HEADER_SIZE, (uint32_t)sBytes}, sCount, sCount == 0};
}

int32_t bitOrder(const BitSide &l, const BitSide &r)
{
    return mtdPaddedOrder(l.mBytes, r.mBytes);
}

// The counts are passed too, because bytes alone cannot separate 101 from 10100: both are stored
// as the single byte 0xA0, with counts 3 and 5.
int32_t varbitOrder(const BitSide &l, const BitSide &r)
{
    return mtdPrefixOrder(l.mBytes, r.mBytes, l.mCount, r.mCount);
}

template <int32_t (*Order)(const BitSide &, const BitSide &), bool LeftStored, bool RightStored, bool Descending>
int32_t compareBits(mtdValueInfo *aLeft, mtdValueInfo *aRight)
{
    BitSide l      = bitSideOf(aLeft, LeftStored);
    BitSide r      = bitSideOf(aRight, RightStored);
    int32_t sOrder = 0;
    // Nulls are settled before the direction is looked at, so they take the same place in
    // ascending and descending keys.
    if (mtdOrderNulls(l.mNull, r.mNull, &sOrder)) {
        return sOrder;
    }
    return Descending ? Order(r, l) : Order(l, r);
}

int32_t mtdInitializeBit(uint32_t aNo)
{
    return mtdInitializeModuleColumn(&mtcdBit, aNo);
}

int32_t mtdInitializeVarbit(uint32_t aNo)
{
    return mtdInitializeModuleColumn(&mtcdVarbit, aNo);
}

template <uint32_t Maximum, uint64_t (*Bytes)(uint64_t), uint32_t Header>
int32_t mtdEstimate(uint32_t *aColumnSize, uint32_t *aArguments, int32_t *aPrecision, int32_t *)
{
    return mtdEstimateLength(aColumnSize, aArguments, aPrecision, Maximum, Header, Bytes);
}

// VARBIT reads its literal through the table, one byte of bits at a time.
int32_t makeVarbit(mtdBitValue *aValue, const uint8_t *aText, uint32_t aLength)
{
    uint8_t *sData = aValue->mValue;
    uint8_t  sByte = 0;
    for (uint32_t i = 0; i < aLength; i++) {
        uint8_t sBit = kBitOfChar.mValue[aText[i]];
        if (sBit == NOT_A_BIT) {
            // Bytes already completed stay in the buffer, but the length is not written yet, so
            // the zero count set by mtdValueBits still stands.
            return MTC_RAISE(MTC_ERR_INVALID_LITERAL);
        }
        // The first character lands in the highest bit. For 101 the shifts are 7, 6 and 5, giving
        // 0x80 | 0x20 = 0xA0.
        sByte = (uint8_t)(sByte | (sBit << (7 - i % 8)));
        // Stores after every eighth character and after the last one, so a final partial byte is
        // kept with zeros in its low bits; 9 characters write 2 bytes.
        if (i % 8 == 7 || i + 1 == aLength) {
            sData[i / 8] = sByte;
            sByte        = 0;
        }
    }
    aValue->mLength = aLength;
    return 0;
}

// Turns a literal into a value inside aValue and describes it in aColumn. Self picks the reader at
// compile time: mtcMakeBit for BIT, the table reader for VARBIT. When mtdPlaceValue finds no
// place, the function still returns 0, and the caller has to look at aResult.
template <mtdModule *Self>
int32_t mtdValueBits(mtcTemplate *, mtcColumn *aColumn, void *aValue, uint32_t *aValueOffset, uint32_t aValueSize,
                     const void *aToken, uint32_t aTokenLength, int32_t *aResult)
{
    *aResult         = 0;
    uint32_t sPlaced = 0;
    if (!mtdPlaceValue(aValueOffset, 4, MTD_BIT_HEADER_SIZE + bitBytes(aTokenLength), aValueSize, &sPlaced, aResult)) {
        return 0;
    }
    mtdBitValue *sValue = (mtdBitValue *)((uint8_t *)aValue + sPlaced);
    uint32_t     sZero  = 0;
    // A zero count is the null value, so an empty token is complete here and skips both readers.
    memcpy(sValue, &sZero, sizeof(sZero));
    if (aTokenLength != 0) {
        int32_t sRc = Self == &mtcdBit ? mtcMakeBit(sValue, (const uint8_t *)aToken, aTokenLength)
                                       : makeVarbit(sValue, (const uint8_t *)aToken, aTokenLength);
        if (sRc != 0) {
            return -1;
        }
    }
    uint32_t sCount = mtdLoad<uint32_t>(sValue);
    setOneArgument(aColumn);
    if (sCount > BIT_COUNT_MAXIMUM) {
        return MTC_RAISE(MTD_ERR_DOES_NOT_FIT);
    }
    // A null still describes a column of precision 1, whose size covers one data byte, while
    // aValueOffset moves past the header only. For 9 bits the size is 2 bytes plus the header, and
    // the offset moves by the same amount.
    aColumn->precision = sCount == 0 ? 1 : (int32_t)sCount;
    aColumn->size      = (uint32_t)bitBytes((uint32_t)aColumn->precision) + MTD_BIT_HEADER_SIZE;
    aColumn->offset    = sPlaced;
    *aValueOffset      = sPlaced + MTD_BIT_HEADER_SIZE + (uint32_t)bitBytes(sCount);
    return 0;
}

uint32_t bitCountOf(const mtcColumn *aColumn, const void *aRow, uint32_t aFlag)
{
    return mtdLoad<uint32_t>(mtdValueForModule(aColumn, aRow, aFlag, nullptr));
}

uint32_t mtdActualSizeBits(const mtcColumn *aColumn, const void *aRow, uint32_t aFlag)
{
    return (uint32_t)bitBytes(bitCountOf(aColumn, aRow, aFlag)) + MTD_BIT_HEADER_SIZE;
}

int32_t mtdGetPrecisionBits(const mtcColumn *aColumn, const void *aRow, uint32_t aFlag, int32_t *aPrecision,
                            int32_t *aScale)
{
    *aPrecision = (int32_t)bitCountOf(aColumn, aRow, aFlag);
    *aScale     = 0;
    return 0;
}

// Clears the header alone. Old data bytes stay in place, and the functions here ignore them once
// the count is 0.
void mtdNullBits(const mtcColumn *aColumn, void *aRow, uint32_t aFlag)
{
    void *sValue = (void *)mtdValueForModule(aColumn, aRow, aFlag, nullptr);
    if (sValue != nullptr) {
        memset(sValue, 0, MTD_BIT_HEADER_SIZE);
    }
}

bool mtdIsNullBits(const mtcColumn *aColumn, const void *aRow, uint32_t aFlag)
{
    return bitCountOf(aColumn, aRow, aFlag) == 0;
}

// A null leaves the running hash as it was. Otherwise the data bytes are handed over without the
// count.
uint32_t mtdHashBits(uint32_t aHash, const mtcColumn *aColumn, const void *aRow, uint32_t aFlag)
{
    const uint8_t *sValue = (const uint8_t *)mtdValueForModule(aColumn, aRow, aFlag, nullptr);
    uint32_t       sCount = mtdLoad<uint32_t>(sValue);
    if (sCount == 0) {
        return aHash;
    }
    return mtcHashSkip(aHash, sValue + MTD_BIT_HEADER_SIZE, (uint32_t)bitBytes(sCount));
}

// Reverses the four bytes of the count and nothing else, as the data has no byte order. A second
// call restores it; in between, the count must not be used to compute sizes.
void mtdEndianBits(void *aValue)
{
    uint8_t *b = (uint8_t *)aValue;
    uint8_t  t = b[0];
    b[0]       = b[3];
    b[3]       = t;
    t          = b[1];
    b[1]       = b[2];
    b[2]       = t;
}

// Accepts a value only when its size is exactly the header plus the data its own count calls for,
// then makes that count the column's precision. A count of 9 needs 2 data bytes, so one more or
// less is refused.
template <mtdModule *Self>
int32_t mtdValidateBits(mtcColumn *aColumn, void *aValue, uint32_t aValueSize)
{
    if (aValue == nullptr) {
        return MTC_RAISE(MTD_ERR_INVALID_VALUE);
    }
    if (aValueSize < MTD_BIT_HEADER_SIZE) {
        return MTC_RAISE(MTD_ERR_INVALID_SIZE);
    }
    uint32_t sCount = mtdLoad<uint32_t>(aValue);
    if (bitBytes(sCount) + MTD_BIT_HEADER_SIZE != aValueSize) {
        return MTC_RAISE(MTD_ERR_INVALID_SIZE);
    }
    return mtcInitializeColumn(aColumn, Self, 1, (int32_t)sCount, 0) != 0 ? -1 : 0;
}

// Pads a BIT value to the precision of aCanon. aCanonized is input and output: with equal
// precisions it is pointed at the original value, otherwise it must already point at a buffer with
// room for the header and the padded data.
int32_t mtdCanonizeBit(const mtcColumn *aCanon, void **aCanonized, mtdValueInfo *, const mtcColumn *aColumn,
                       void *aValue, mtdValueInfo *, mtcTemplate *)
{
    if (aColumn != nullptr && aCanon->precision == aColumn->precision) {
        *aCanonized = aValue;
        return 0;
    }
    uint32_t sCount = mtdLoad<uint32_t>(aValue);
    // The unsigned casts also catch a negative precision, which turns into a huge number and fails
    // the second test.
    if (sCount > (uint32_t)aCanon->precision || (uint32_t)aCanon->precision > BIT_COUNT_MAXIMUM) {
        return MTC_RAISE(MTD_ERR_DOES_NOT_FIT);
    }
    uint8_t *sResult = (uint8_t *)*aCanonized;
    // A null stays a null and does not become a string of zero bits.
    uint32_t sPadded = sCount == 0 ? 0 : (uint32_t)aCanon->precision;
    // Clearing before copying supplies the padding. For 3 bits going to precision 12, 2 bytes are
    // cleared, 1 is copied over the first, and the count becomes 12.
    memset(sResult + MTD_BIT_HEADER_SIZE, 0, bitBytes(sPadded));
    memcpy(sResult + MTD_BIT_HEADER_SIZE, (const uint8_t *)aValue + MTD_BIT_HEADER_SIZE, bitBytes(sCount));
    memcpy(sResult, &sPadded, sizeof(sPadded));
    return 0;
}

// Variable length needs no padding, so a value that fits is passed on by pointer and the result
// shares its memory.
int32_t mtdCanonizeVarbit(const mtcColumn *aCanon, void **aCanonized, mtdValueInfo *, const mtcColumn *,
                          void *aValue, mtdValueInfo *, mtcTemplate *)
{
    if (mtdLoad<uint32_t>(aValue) > (uint32_t)aCanon->precision) {
        return MTC_RAISE(MTD_ERR_DOES_NOT_FIT);
    }
    *aCanonized = aValue;
    return 0;
}

// A piece of the whole image (header included) placed at aDestValueOffset.
template <uint8_t NullCount, bool NullNeedsZeroOffset, uint32_t Header>
int32_t mtdStoredValue2MtdValue(uint32_t aColumnSize, void *aDestValue, uint32_t aDestValueOffset, uint32_t aLength,
                                const void *aValue)
{
    uint8_t *sDest = (uint8_t *)aDestValue;
    // An empty piece means null. For the bit types this holds only at offset 0, so an empty later
    // piece leaves the value as it is; for nibbles it holds at every offset.
    if (aLength == 0 && (!NullNeedsZeroOffset || aDestValueOffset == 0)) {
        memset(sDest, 0, Header);
        sDest[0] = NullCount;
        return 0;
    }
    // The offset counts from the start of the image, so no header is added. Offset 4 and length 5
    // against a column size of 8 give 9 and are refused; the 64-bit sum cannot wrap past the test.
    if ((uint64_t)aDestValueOffset + aLength > aColumnSize) {
        return MTC_RAISE(MTD_ERR_STORED_TOO_LONG);
    }
    memcpy(sDest + aDestValueOffset, aValue, aLength);
    return 0;
}

uint32_t mtdBitHeaderSize()
{
    return MTD_BIT_HEADER_SIZE;
}

/* ---- NIBBLE ---- */

struct NibbleSide {
    const uint8_t *mData;
    uint32_t       mCount;
    // Kept apart from the count, because a value of 0 nibbles is valid and not null.
    bool           mNull;
};

NibbleSide nibbleSideOf(const mtdValueInfo *aInfo, bool aStored)
{
    const uint8_t *sValue = aStored ? (const uint8_t *)aInfo->value
                                    : (const uint8_t *)mtdValueForModule(aInfo->column, aInfo->value, aInfo->flag,
                                                                         nullptr);
    if (aStored && aInfo->length == 0) {
        return {sValue, 0, true};
    }
    uint32_t sCount = sValue[0];
    if (sCount == MTD_NIBBLE_NULL_LENGTH) {
        return {sValue + 1, 0, true};
    }
    if (aStored && nibbleBytes(sCount) > aInfo->length - 1) {
        // Here the count itself is cut, since nibbleOrder derives from it which bytes to read. A
        // count of 9 needs 5 bytes; an image length of 3 leaves only 2, so the count becomes 4.
        sCount = 2 * (aInfo->length - 1);  // never past the image
    }
    return {sValue + 1, sCount, false};
}

// Compares the common length first and lets the longer value win only when that part is equal. For
// 123 against 12345 the common length is 3, byte 0x12 and nibble 3 match, and the shorter value
// comes first. For 124 against 12345 nibble 4 beats 3, so the shorter one is greater.
int32_t nibbleOrder(const NibbleSide &l, const NibbleSide &r)
{
    uint32_t cl = l.mCount;
    uint32_t cr = r.mCount;
    uint32_t c  = cl < cr ? cl : cr;
    int32_t  sOrder = memcmp(l.mData, r.mData, c / 2);
    if (sOrder != 0) {
        return sOrder;
    }
    // With an odd common length the last shared nibble is the high half of the next byte. With an
    // even one that byte may not exist, so it is not read.
    uint8_t sLeftNibble  = (c % 2 == 1) ? (uint8_t)(l.mData[c / 2] >> 4) : 0;
    uint8_t sRightNibble = (c % 2 == 1) ? (uint8_t)(r.mData[c / 2] >> 4) : 0;
    if (cr < cl) {
        return (cr % 2 == 1 && sRightNibble > sLeftNibble) ? -1 : 1;
    }
    if (cl < cr) {
        return (cl % 2 == 1 && sLeftNibble > sRightNibble) ? 1 : -1;
    }
    return cl % 2 == 0 ? 0 : (sLeftNibble < sRightNibble ? -1 : (sLeftNibble > sRightNibble ? 1 : 0));
}

template <bool LeftStored, bool RightStored, bool Descending>
int32_t compareNibbles(mtdValueInfo *aLeft, mtdValueInfo *aRight)
{
    NibbleSide l      = nibbleSideOf(aLeft, LeftStored);
    NibbleSide r      = nibbleSideOf(aRight, RightStored);
    int32_t    sOrder = 0;
    if (mtdOrderNulls(l.mNull, r.mNull, &sOrder)) {
        return sOrder;
    }
    return Descending ? nibbleOrder(r, l) : nibbleOrder(l, r);
}

int32_t mtdInitializeNibble(uint32_t aNo)
{
    return mtdInitializeModuleColumn(&mtcdNibble, aNo);
}

int32_t mtdValueNibble(mtcTemplate *, mtcColumn *aColumn, void *aValue, uint32_t *aValueOffset, uint32_t aValueSize,
                       const void *aToken, uint32_t aTokenLength, int32_t *aResult)
{
    *aResult         = 0;
    uint32_t sPlaced = 0;
    // In 64 bits, so an offset at or past the buffer's size means no room, never a wrap.
    if (!mtdPlaceValue(aValueOffset, 1, MTD_NIBBLE_HEADER_SIZE + nibbleBytes(aTokenLength), aValueSize, &sPlaced,
                       aResult)) {
        return 0;
    }
    mtdNibbleValue *sValue = (mtdNibbleValue *)((uint8_t *)aValue + sPlaced);
    uint32_t        sCount = MTD_NIBBLE_NULL_LENGTH;
    if (aTokenLength == 0) {
        sValue->mLength = MTD_NIBBLE_NULL_LENGTH;
    } else {
        if (mtcMakeNibble(sValue, (const uint8_t *)aToken, aTokenLength) != 0) {
            return -1;
        }
        sCount = sValue->mLength;
    }
    // A null and an empty value both describe a column of precision 1. Three nibbles give
    // precision 3 and a size of 2 bytes plus the header.
    int32_t sPrecision = (sCount == MTD_NIBBLE_NULL_LENGTH || sCount == 0) ? 1 : (int32_t)sCount;
    setOneArgument(aColumn);
    if (sPrecision > MTD_NIBBLE_PRECISION_MAXIMUM) {
        return MTC_RAISE(MTD_ERR_DOES_NOT_FIT);
    }
    aColumn->precision = sPrecision;
    aColumn->size      = (uint32_t)nibbleBytes((uint32_t)sPrecision) + MTD_NIBBLE_HEADER_SIZE;
    aColumn->offset    = sPlaced;
    *aValueOffset      = sPlaced + (sCount == MTD_NIBBLE_NULL_LENGTH
                                        ? MTD_NIBBLE_HEADER_SIZE
                                        : (uint32_t)nibbleBytes(sCount) + MTD_NIBBLE_HEADER_SIZE);
    return 0;
}

uint8_t nibbleCountOf(const mtcColumn *aColumn, const void *aRow, uint32_t aFlag)
{
    return *(const uint8_t *)mtdValueForModule(aColumn, aRow, aFlag, nullptr);
}

// The null mark is tested first, or it would be taken for a real count and give a null data bytes
// it does not have.
uint32_t mtdActualSizeNibble(const mtcColumn *aColumn, const void *aRow, uint32_t aFlag)
{
    uint8_t sCount = nibbleCountOf(aColumn, aRow, aFlag);
    return sCount == MTD_NIBBLE_NULL_LENGTH ? MTD_NIBBLE_HEADER_SIZE
                                            : (uint32_t)nibbleBytes(sCount) + MTD_NIBBLE_HEADER_SIZE;
}

int32_t mtdGetPrecisionNibble(const mtcColumn *aColumn, const void *aRow, uint32_t aFlag, int32_t *aPrecision,
                              int32_t *aScale)
{
    *aPrecision = nibbleCountOf(aColumn, aRow, aFlag);
    *aScale     = 0;
    return 0;
}

// Writes the reserved count; a zero here would make an empty value, not a null.
void mtdNullNibble(const mtcColumn *aColumn, void *aRow, uint32_t aFlag)
{
    uint8_t *sValue = (uint8_t *)mtdValueForModule(aColumn, aRow, aFlag, nullptr);
    if (sValue != nullptr) {
        sValue[0] = MTD_NIBBLE_NULL_LENGTH;
    }
}

bool mtdIsNullNibble(const mtcColumn *aColumn, const void *aRow, uint32_t aFlag)
{
    return nibbleCountOf(aColumn, aRow, aFlag) == MTD_NIBBLE_NULL_LENGTH;
}

uint32_t mtdHashNibble(uint32_t aHash, const mtcColumn *aColumn, const void *aRow, uint32_t aFlag)
{
    const uint8_t *sValue = (const uint8_t *)mtdValueForModule(aColumn, aRow, aFlag, nullptr);
    if (sValue[0] == MTD_NIBBLE_NULL_LENGTH) {
        return aHash;
    }
    return mtcHashSkip(aHash, sValue + 1, (uint32_t)nibbleBytes(sValue[0]));
}

// The count is a single byte and the data has no byte order, so there is nothing to swap.
void mtdEndianNibble(void *)
{
}

// A null is refused here. For other values the size must match exactly: 5 nibbles need 3 bytes
// plus the header.
int32_t mtdValidateNibble(mtcColumn *aColumn, void *aValue, uint32_t aValueSize)
{
    if (aValue == nullptr) {
        return MTC_RAISE(MTD_ERR_INVALID_VALUE);
    }
    uint8_t sCount = *(const uint8_t *)aValue;
    if (aValueSize == 0 || sCount == MTD_NIBBLE_NULL_LENGTH ||
        nibbleBytes(sCount) + MTD_NIBBLE_HEADER_SIZE != aValueSize) {
        return MTC_RAISE(MTD_ERR_INVALID_SIZE);
    }
    return mtcInitializeColumn(aColumn, &mtcdNibble, 1, sCount, 0) != 0 ? -1 : 0;
}

// A null fits any precision, so its reserved count is kept out of the range test. The value is
// passed on by pointer, without padding.
int32_t mtdCanonizeNibble(const mtcColumn *aCanon, void **aCanonized, mtdValueInfo *, const mtcColumn *,
                          void *aValue, mtdValueInfo *, mtcTemplate *)
{
    uint8_t sCount = *(const uint8_t *)aValue;
    if (sCount != MTD_NIBBLE_NULL_LENGTH && sCount > (uint32_t)aCanon->precision) {
        return MTC_RAISE(MTD_ERR_PRECISION_RANGE);
    }
    *aCanonized = aValue;
    return 0;
}

uint32_t mtdNullValueSizeBits()
{
    return MTD_BIT_HEADER_SIZE;
}

uint32_t mtdNullValueSizeNibble()
{
    return MTD_NIBBLE_HEADER_SIZE;
}

// Builds the record for BIT and VARBIT at compile time. Order fixes the comparison rule, and Self
// gives the value and validate functions the address of their own record, which their signatures
// do not carry.
template <int32_t (*Order)(const BitSide &, const BitSide &), mtdModule *Self>
constexpr mtdModule bitRecord(const mtcName *aNames, mtcColumn *aColumn, int32_t aId, uint32_t aFlag,
                              const void *aNullValue, mtdInitializeFunc aInitialize, mtdCanonizeFunc aCanonize)
{
    mtdModule m{};
    m.names                = aNames;
    m.column               = aColumn;
    m.id                   = aId;
    m.align                = 4;
    m.flag                 = aFlag;
    // Separate from BIT_COUNT_MAXIMUM, which is the limit the estimate and value functions work
    // with.
    m.maxPrecision         = 128000;
    m.nullValue            = aNullValue;
    m.initialize           = aInitialize;
    m.estimate             = mtdEstimate<BIT_COUNT_MAXIMUM, bitBytes, MTD_BIT_HEADER_SIZE>;
    m.value                = mtdValueBits<Self>;
    m.actualSize           = mtdActualSizeBits;
    m.getPrecision         = mtdGetPrecisionBits;
    m.null                 = mtdNullBits;
    m.hash                 = mtdHashBits;
    m.isNull               = mtdIsNullBits;
    m.isTrue               = mtdIsTrueNA;
    // The logical comparison is the same instance as the ascending one for values not in stored
    // form. Mixed key comparisons read the left operand as the stored image, so callers must pass
    // it first.
    m.logicalComp          = compareBits<Order, false, false, false>;
    m.keyMtdMtdAsc         = compareBits<Order, false, false, false>;
    m.keyMtdMtdDesc        = compareBits<Order, false, false, true>;
    m.keyStoredMtdAsc      = compareBits<Order, true, false, false>;
    m.keyStoredMtdDesc     = compareBits<Order, true, false, true>;
    m.keyStoredStoredAsc   = compareBits<Order, true, true, false>;
    m.keyStoredStoredDesc  = compareBits<Order, true, true, true>;
    m.canonize             = aCanonize;
    m.endian               = mtdEndianBits;
    m.validate             = mtdValidateBits<Self>;
    m.selectivity          = mtdSelectivityNA;
    m.encode               = mtdEncodeNA;
    m.decode               = mtdDecodeDefault;
    m.compileFmt           = mtdCompileFmtDefault;
    m.valueFromOtherVendor = mtdValueFromOtherVendorDefault;
    m.makeColumnInfo       = mtdMakeColumnInfoDefault;
    m.storedValue2MtdValue = mtdStoredValue2MtdValue<0, true, MTD_BIT_HEADER_SIZE>;
    m.nullValueSize        = mtdNullValueSizeBits;
    m.headerSize           = mtdBitHeaderSize;
    return m;
}

constexpr mtdModule nibbleRecord()
{
    mtdModule m{};
    m.names                = mtdNibbleTypeName;
    m.column               = &mtdNibbleColumn;
    m.id                   = 20002;
    m.align                = 1;
    m.flag                 = 0x0B310050;
    m.maxPrecision         = MTD_NIBBLE_PRECISION_MAXIMUM;
    m.nullValue            = mtcdNibbleNull;
    m.initialize           = mtdInitializeNibble;
    m.estimate             = mtdEstimate<MTD_NIBBLE_PRECISION_MAXIMUM, nibbleBytes, MTD_NIBBLE_HEADER_SIZE>;
    m.value                = mtdValueNibble;
    m.actualSize           = mtdActualSizeNibble;
    m.getPrecision         = mtdGetPrecisionNibble;
    m.null                 = mtdNullNibble;
    m.hash                 = mtdHashNibble;
    m.isNull               = mtdIsNullNibble;
    m.isTrue               = mtdIsTrueNA;
    m.logicalComp          = compareNibbles<false, false, false>;
    m.keyMtdMtdAsc         = compareNibbles<false, false, false>;
    m.keyMtdMtdDesc        = compareNibbles<false, false, true>;
    m.keyStoredMtdAsc      = compareNibbles<true, false, false>;
    m.keyStoredMtdDesc     = compareNibbles<true, false, true>;
    m.keyStoredStoredAsc   = compareNibbles<true, true, false>;
    m.keyStoredStoredDesc  = compareNibbles<true, true, true>;
    m.canonize             = mtdCanonizeNibble;
    m.endian               = mtdEndianNibble;
    m.validate             = mtdValidateNibble;
    m.selectivity          = mtdSelectivityNA;
    m.encode               = mtdEncodeNA;
    m.decode               = mtdDecodeDefault;
    m.compileFmt           = mtdCompileFmtDefault;
    m.valueFromOtherVendor = mtdValueFromOtherVendorDefault;
    m.makeColumnInfo       = mtdMakeColumnInfoDefault;
    m.storedValue2MtdValue = mtdStoredValue2MtdValue<MTD_NIBBLE_NULL_LENGTH, false, MTD_NIBBLE_HEADER_SIZE>;
    m.nullValueSize        = mtdNullValueSizeNibble;
    m.headerSize           = mtdNullValueSizeNibble;
    return m;
}

}  // namespace

// constinit makes the compiler reject run-time initialisation, so the record is filled before any
// dynamic initialiser could use it.
constinit mtdModule mtcdBit = bitRecord<bitOrder, &mtcdBit>(mtdBitTypeName, &mtdBitColumn, -7, 0x0F310161, mtcdBitNull,
                                                            mtdInitializeBit, mtdCanonizeBit);
constinit mtdModule mtcdVarbit = bitRecord<varbitOrder, &mtcdVarbit>(mtdVarbitTypeName, &mtdVarbitColumn, -100,
                                                                     0x0F310051, mtdVarbitNull, mtdInitializeVarbit,
                                                                     mtdCanonizeVarbit);
constinit mtdModule mtcdNibble = nibbleRecord();
