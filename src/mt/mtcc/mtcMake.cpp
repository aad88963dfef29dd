// Makers of the fixed and variable value formats from text: integers, REAL, DOUBLE,
// INTERVAL (numbers read as a double, BIGINT as a numeric), and BINARY, BYTE, NIBBLE
// and BIT from hexadecimal or binary digits.
#include "mt/mtcc/mtc.h"

#include <array>
#include <cmath>

#include "core/vqp/vqp.h"
#include "mt/mta/mta.h"

namespace {

// A digit's value, or 99 for a byte that is not one.
constexpr uint8_t BAD_DIGIT = 99;

// The table has an entry for every byte value, so callers index it with raw text bytes without a
// range check. Upper and lower case letters give the same digit.
constexpr std::array<uint8_t, 256> makeHexTable()
{
    std::array<uint8_t, 256> sTable{};
    for (int i = 0; i < 256; i++) {
        sTable[i] = BAD_DIGIT;
    }
    for (int i = 0; i < 10; i++) {
        sTable['0' + i] = (uint8_t)i;
    }
    for (int i = 0; i < 6; i++) {
        sTable['A' + i] = (uint8_t)(10 + i);
        sTable['a' + i] = (uint8_t)(10 + i);
    }
    return sTable;
}

constexpr std::array<uint8_t, 256> makeBitTable()
{
    std::array<uint8_t, 256> sTable{};
    for (int i = 0; i < 256; i++) {
        sTable[i] = BAD_DIGIT;
    }
    sTable['0'] = 0;
    sTable['1'] = 1;
    return sTable;
}

// Valid entries end at 15 in the two hexadecimal tables and at 1 in the bit table, so one
// comparison against that limit catches BAD_DIGIT.
constexpr std::array<uint8_t, 256> sHexByte   = makeHexTable();
constexpr std::array<uint8_t, 256> sHexNibble = makeHexTable();
constexpr std::array<uint8_t, 256> sHexBit    = makeBitTable();

// 2^63 as a double: the first magnitude that no signed 64-bit integer holds.
constexpr double TWO_POW_63 = 9223372036854775808.0;

// Truncates toward zero; false for NaN, infinities and values beyond 64 bits.
bool doubleToInt64(double aValue, int64_t *aResult)
{
    // The test is negated because a NaN fails both comparisons and must land in the error branch.
    // -2^63 is accepted and 2^63 is not; casting a double outside this range would be undefined
    // behaviour.
    if (!(aValue >= -TWO_POW_63 && aValue < TWO_POW_63)) {
        return false;
    }
    *aResult = (int64_t)aValue;
    return true;
}

// Reads the text as a double. *aWhole tells whether the whole given length was read.
int32_t readDouble(double *aValue, bool *aWhole, const uint8_t *aText, uint32_t aLength)
{
    if (aLength > MTC_NUMBER_TEXT_MAXIMUM) {
        return MTC_RAISE(MTC_ERR_INVALID_LITERAL);
    }
    // Null or empty text counts as a completely read zero, so the makers built on this function
    // store 0 for it and raise no error.
    if (aText == nullptr || aLength == 0) {
        *aValue = 0.0;
        *aWhole = true;
        return 0;
    }
    const char *sText = (const char *)aText;
    const char *sEnd  = sText;
    // The end of the number is later compared with aLength, not with sLen, so if sLen is the
    // shorter, the bytes behind it make aWhole false.
    size_t      sLen  = vqpCStrLen(sText, aLength);

    *aValue = 0.0;
    // Overflow and underflow show in the value itself (an infinity, a zero).
    (void)vqpCStrToDouble(sText, sLen, aValue, &sEnd);
    *aWhole = (sEnd == sText + aLength);
    return 0;
}

// A literal that must be one number all through. A NaN is refused too: it would be
// stored with the bits of NULL (or beside them).
int32_t readWholeDouble(double *aValue, const uint8_t *aText, uint32_t aLength)
{
    bool sWhole = false;

    if (readDouble(aValue, &sWhole, aText, aLength) != 0) {
        return -1;
    }
    if (!sWhole || std::isnan(*aValue)) {
        return MTC_RAISE(MTC_ERR_INVALID_LITERAL);
    }
    return 0;
}

}  // namespace

// The number is read as a double and its fraction cut off, so "12.7" gives 12 and "-0.9" gives 0.
// *aValue is written only on success.
int32_t mtcMakeSmallint(int16_t *aValue, const uint8_t *aText, uint32_t aLength)
{
    double  sDouble = 0.0;
    bool    sWhole  = false;
    int64_t sLong   = 0;

    if (readDouble(&sDouble, &sWhole, aText, aLength) != 0) {
        return -1;
    }
    // The range is checked before the syntax: "99999x" is an overflow.
    if (!doubleToInt64(sDouble, &sLong) || sLong < MTD_SMALLINT_MINIMUM || sLong > MTD_SMALLINT_MAXIMUM) {
        return MTC_RAISE(MTC_ERR_VALUE_OVERFLOW);
    }
    if (!sWhole) {
        return MTC_RAISE(MTC_ERR_INVALID_LITERAL);
    }
    *aValue = (int16_t)sLong;
    return 0;
}

int32_t mtcMakeInteger(int32_t *aValue, const uint8_t *aText, uint32_t aLength)
{
    double  sDouble = 0.0;
    bool    sWhole  = false;
    int64_t sLong   = 0;

    if (readDouble(&sDouble, &sWhole, aText, aLength) != 0) {
        return -1;
    }
    // Here the syntax is checked before the range, the reverse of mtcMakeSmallint: "99999999999x"
    // is an invalid literal, not an overflow.
    if (!sWhole) {
        return MTC_RAISE(MTC_ERR_INVALID_LITERAL);
    }
    if (!doubleToInt64(sDouble, &sLong) || sLong < MTD_INTEGER_MINIMUM || sLong > MTD_INTEGER_MAXIMUM) {
        return MTC_RAISE(MTC_ERR_VALUE_OVERFLOW);
    }
    *aValue = (int32_t)sLong;
    return 0;
}

// Goes through a numeric because a double holds 53 significant bits and would turn
// 9007199254740993 into 9007199254740992. Empty text gives 0, but text of blanks alone is refused
// by mtcMakeNumeric.
int32_t mtcMakeBigint(int64_t *aValue, const uint8_t *aText, uint32_t aLength)
{
    if (aLength > MTC_NUMBER_TEXT_MAXIMUM) {
        return MTC_RAISE(MTC_ERR_INVALID_LITERAL);
    }
    if (aText == nullptr || aLength == 0) {
        *aValue = 0;
        return 0;
    }

    mtdNumericValue  sNumeric;
    mtaTNumericValue sCanonical;
    int64_t          sLong = 0;

    // Each step feeds the next and the chain stops at the first failure. mLength counts the
    // sign-exponent byte as well as the mantissa, which is why the pointer starts at
    // mSignExponent.
    if (mtcMakeNumeric(&sNumeric, MTD_NUMERIC_MANTISSA_MAXIMUM, aText, aLength) != 0 ||
        mtaTNumeric3(&sCanonical, &sNumeric.mSignExponent, sNumeric.mLength) != 0 ||
        mtaSint64(&sLong, &sCanonical) != 0) {
        return -1;
    }
    // This value is reserved for NULL, so storing it as a number would make the two
    // indistinguishable.
    if (sLong == MTD_BIGINT_NULL) {
        return MTC_RAISE(MTC_ERR_VALUE_OVERFLOW);
    }
    *aValue = sLong;
    return 0;
}

int32_t mtcMakeReal(float *aValue, const uint8_t *aText, uint32_t aLength)
{
    double sDouble = 0.0;

    if (readWholeDouble(&sDouble, aText, aLength) != 0) {
        return -1;
    }
    // From 2^128 - 2^103 on, rounding to single precision gives an infinity.
    if (std::fabs(sDouble) >= 0x1.ffffffp127) {
        return MTC_RAISE(MTC_ERR_VALUE_OVERFLOW);
    }
    float sFloat = (float)sDouble;
    // The limits are tested on the rounded float, since that is the value stored and rounding can
    // move it across a limit.
    if (std::fabs((double)sFloat) > MTD_REAL_MAXIMUM) {
        return MTC_RAISE(MTC_ERR_VALUE_OVERFLOW);
    }
    if (std::fabs((double)sFloat) < MTD_REAL_MINIMUM) {
        sFloat = 0.0f;  // also turns -0.0 into +0.0
    }
    *aValue = sFloat;
    return 0;
}

int32_t mtcMakeDouble(double *aValue, const uint8_t *aText, uint32_t aLength)
{
    double sDouble = 0.0;

    if (readWholeDouble(&sDouble, aText, aLength) != 0) {
        return -1;
    }
    // readDouble ignores the conversion status, so a literal too large for a double arrives here
    // as an infinity and is refused by this comparison.
    if (std::fabs(sDouble) > MTD_DOUBLE_MAXIMUM) {
        return MTC_RAISE(MTC_ERR_VALUE_OVERFLOW);
    }
    if (std::fabs(sDouble) < MTD_DOUBLE_MINIMUM) {
        sDouble = 0.0;
    }
    *aValue = sDouble;
    return 0;
}

// The text is a number of days, split into whole seconds and microseconds. Both parts carry its
// sign: "-0.0009765625" is -84.375 seconds and is stored as -84 and -375000.
int32_t mtcMakeInterval(mtdIntervalValue *aValue, const uint8_t *aText, uint32_t aLength)
{
    double sDays = 0.0;

    if (readWholeDouble(&sDays, aText, aLength) != 0) {
        return -1;
    }
    if (sDays == 0.0) {
        aValue->mSecond      = 0;
        aValue->mMicroSecond = 0;
        return 0;
    }

    double  sSeconds  = sDays * 86400.0;
    double  sWholeSec = 0.0;
    double  sFraction = std::modf(sSeconds, &sWholeSec);
    int64_t sSecond   = 0;
    // An infinite product has an infinite whole part, so it is refused here too, before either
    // field is written.
    if (!doubleToInt64(sWholeSec, &sSecond)) {
        return MTC_RAISE(MTC_ERR_VALUE_OVERFLOW);
    }
    aValue->mSecond      = sSecond;
    aValue->mMicroSecond = (int64_t)(sFraction * 1000000.0);  // |fraction| < 1
    return 0;
}

// Appends hexadecimal digits, so a literal can arrive in pieces. aValue points just past the bytes
// already written, *aValueLength counts those bytes, and *aPending is 1 when the last one lacks
// its low digit. "ABC" writes AB C0 with count 2 and pending 1; a following "D" turns C0 into CD
// and the count stays 2. On error the count and the flag keep their old values, though some bytes
// may have been written.
int32_t mtcMakeByte2(uint8_t *aValue, const uint8_t *aText, uint32_t aLength,
                     uint32_t *aValueLength, uint8_t *aPending)
{
    if (aText == nullptr) {
        aLength = 0;
    }

    uint8_t *sOut     = aValue;
    uint32_t sCount   = *aValueLength;
    uint32_t i        = 0;
    bool     sPending = (aPending != nullptr && *aPending == 1);

    // The half-filled byte lies just before aValue, so a nonzero count is required before reaching
    // back to it. An empty piece leaves the flag set for the next one.
    if (sPending && sCount != 0 && aLength > 0) {
        uint8_t sLow = sHexByte[aText[0]];
        if (sLow > 15) {
            return MTC_RAISE(MTC_ERR_INVALID_LITERAL);
        }
        sOut[-1] = (uint8_t)((sOut[-1] & 0xF0) | sLow);
        sPending = false;
        i        = 1;
    }
    for (; i + 1 < aLength; i += 2) {
        uint8_t sHigh = sHexByte[aText[i]];
        uint8_t sLow  = sHexByte[aText[i + 1]];
        if (sHigh > 15 || sLow > 15) {
            return MTC_RAISE(MTC_ERR_INVALID_LITERAL);
        }
        *sOut++ = (uint8_t)((sHigh << 4) | sLow);
        sCount++;
    }
    // A last digit without a partner becomes the high half of a new byte, with 0 below it until
    // another piece completes it.
    if (i < aLength) {
        uint8_t sHigh = sHexByte[aText[i]];
        if (sHigh > 15) {
            return MTC_RAISE(MTC_ERR_INVALID_LITERAL);
        }
        *sOut++  = (uint8_t)(sHigh << 4);
        sCount++;
        sPending = true;
    }

    *aValueLength = sCount;
    if (aPending != nullptr) {
        *aPending = sPending ? 1 : 0;
    }
    return 0;
}

int32_t mtcMakeByte(mtdByteValue *aValue, const uint8_t *aText, uint32_t aLength)
{
    uint32_t sCount = 0;

    // Without a pending flag the literal is complete in one call, and an odd last digit stays
    // padded with 0: "ABC" gives AB C0.
    if (mtcMakeByte2(aValue->mValue, aText, aLength, &sCount, nullptr) != 0) {
        return -1;
    }
    if (sCount > UINT16_MAX) {
        // The count would wrap in its 16-bit field and misstate the value.
        return MTC_RAISE(MTC_ERR_VALUE_OVERFLOW);
    }
    aValue->mLength = (uint16_t)sCount;
    return 0;
}

int32_t mtcMakeBinary(mtdBinaryValue *aValue, const uint8_t *aText, uint32_t aLength)
{
    uint32_t sCount = 0;

    if (mtcMakeByte2(aValue->mValue, aText, aLength, &sCount, nullptr) != 0) {
        return -1;
    }
    aValue->mLength = sCount;
    return 0;
}

// The length counts digits, not bytes, so an odd length shows that the low half of the last byte
// is unused. With aPending 1, aValue points at the half-filled byte itself, unlike in
// mtcMakeByte2: after "ABC" (AB C0, length 3), "D" with aValue at C0 gives CD and length 4.
int32_t mtcMakeNibble2(uint8_t *aValue, uint8_t aPending, const uint8_t *aText, uint32_t aLength,
                       uint32_t *aValueLength)
{
    if (aText == nullptr) {
        aLength = 0;
    }

    uint8_t *sOut   = aValue;
    uint32_t sCount = *aValueLength;
    uint32_t i      = 0;

    if (aPending == 1 && aLength > 0) {
        uint8_t sLow = sHexNibble[aText[0]];
        // The limit is checked before each write, so no digit beyond the maximum precision reaches
        // the buffer. Too many digits raise the same error as a bad digit.
        if (sLow > 15 || sCount + 1 > MTD_NIBBLE_PRECISION_MAXIMUM) {
            return MTC_RAISE(MTC_ERR_INVALID_LITERAL);
        }
        *sOut = (uint8_t)((*sOut & 0xF0) | sLow);
        sOut++;
        sCount++;
        i = 1;
    }
    while (i < aLength) {
        uint8_t sHigh = sHexNibble[aText[i]];
        if (sHigh > 15 || sCount + 1 > MTD_NIBBLE_PRECISION_MAXIMUM) {
            return MTC_RAISE(MTC_ERR_INVALID_LITERAL);
        }
        if (i + 1 < aLength) {
            uint8_t sLow = sHexNibble[aText[i + 1]];
            if (sLow > 15 || sCount + 2 > MTD_NIBBLE_PRECISION_MAXIMUM) {
                return MTC_RAISE(MTC_ERR_INVALID_LITERAL);
            }
            *sOut++ = (uint8_t)((sHigh << 4) | sLow);
            sCount += 2;
            i += 2;
        } else {
            *sOut++ = (uint8_t)(sHigh << 4);
            sCount++;
            i++;
        }
    }
    *aValueLength = sCount;
    return 0;
}

int32_t mtcMakeNibble(mtdNibbleValue *aValue, const uint8_t *aText, uint32_t aLength)
{
    uint32_t sCount = 0;

    if (mtcMakeNibble2(aValue->mValue, 0, aText, aLength, &sCount) != 0) {
        return -1;
    }
    // The cast keeps the whole count only while MTD_NIBBLE_PRECISION_MAXIMUM, enforced by
    // mtcMakeNibble2, is at most 255.
    aValue->mLength = (uint8_t)sCount;
    return 0;
}

// Appends bits from the highest position down. aValue points at the byte to continue and aUsed
// tells how many of its bits are taken; the length counts bits. "101" with aUsed 0 gives A0 and
// length 3; then "11" with aUsed 3 at the same byte gives B8 and length 5.
int32_t mtcMakeBit2(uint8_t *aValue, uint32_t aUsed, const uint8_t *aText, uint32_t aLength,
                    uint32_t *aValueLength)
{
    if (aText == nullptr) {
        aLength = 0;
    }
    if (*aValueLength > UINT32_MAX - aLength) {
        // The count of bits would wrap in its 32-bit field.
        return MTC_RAISE(MTC_ERR_VALUE_OVERFLOW);
    }

    uint8_t *sOut   = aValue;
    uint32_t sUsed  = aUsed % 8;
    uint32_t sCount = *aValueLength;

    for (uint32_t i = 0; i < aLength; i++) {
        uint8_t sBit = sHexBit[aText[i]];
        if (sBit > 1) {
            return MTC_RAISE(MTC_ERR_INVALID_LITERAL);
        }
        // A byte is cleared when its first bit arrives, so the buffer needs no preparation and
        // unused trailing bits are 0. A partly used byte keeps its earlier bits.
        if (sUsed == 0) {
            *sOut = 0;
        }
        if (sBit != 0) {
            *sOut = (uint8_t)(*sOut | (0x80u >> sUsed));
        }
        sCount++;
        // The pointer moves on after the eighth bit, but the new byte is not touched until another
        // bit comes, so eight digits write exactly one byte.
        if (++sUsed == 8) {
            sOut++;
            sUsed = 0;
        }
    }
    *aValueLength = sCount;
    return 0;
}

int32_t mtcMakeBit(mtdBitValue *aValue, const uint8_t *aText, uint32_t aLength)
{
    uint32_t sCount = 0;

    if (mtcMakeBit2(aValue->mValue, 0, aText, aLength, &sCount) != 0) {
        return -1;
    }
    aValue->mLength = sCount;
    return 0;
}

// Ignores its arguments and reports success, so the column is left exactly as the caller set it.
int32_t mtcInitializeColumn(mtcColumn * /*aColumn*/, const mtdModule * /*aModule*/,
                            uint32_t /*aArguments*/, int32_t /*aPrecision*/, int32_t /*aScale*/)
{
    return 0;
}
