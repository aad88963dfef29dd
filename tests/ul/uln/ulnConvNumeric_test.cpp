/*
 * Checks the digit arithmetic under the numeric conversions: an accumulator in base 10, 100 or 256
 * that takes in text and server numerics and gives out text, integers and other bases. The
 * accumulator works in a buffer owned by the caller and calls its operations through function
 * pointers it carries, so ulncNumericInitialize or ulncNumericInitFromData has to come before any
 * use. Expected results come from 128-bit integers, from fixture tables, and from plain
 * digit-by-digit routines in the second half. Those routines are the reference for randomly
 * generated values, and their results must be matched exactly, down to the bits of a double.
 */
#include "ul/uln/ulnConvNumeric.h"

#include "core/vqi/vqi.h"
#include "ul/uln/ulnConvNumeric_fixture.h"
#include "ul/uln/ulnDiag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

using u128 = unsigned __int128;

// The value of an accumulator's digits, read independently of the engine's walk.
u128 valueOf(const ulncNumeric &aNumeric)
{
    // Goes from the most significant digit down. In big-endian order the digits sit at the end of
    // the buffer, so digit i, counted from 1 at the low end, is in cell mAllocSize - i; in
    // little-endian order it is in cell i - 1. Cells [0][1][23] in base 100 with mSize 2 give 1 *
    // 100 + 23 = 123. Values of 2^128 and above would wrap.
    u128 sValue = 0;
    for (uint32_t i = aNumeric.mSize; i > 0; i--) {
        uint32_t sCell = aNumeric.mEndian == ULNC_ENDIAN_BIG ? aNumeric.mAllocSize - i : i - 1;
        sValue = sValue * aNumeric.mBase + aNumeric.mBuffer[sCell];
    }
    return sValue;
}

// Bytes appear in memory order, so a little-endian mantissa shows its lowest byte first: 256
// becomes "0001".
std::string hexOf(const uint8_t *aBytes, size_t aCount)
{
    std::string sText;
    char        sHex[3];
    for (size_t i = 0; i < aCount; i++) {
        std::snprintf(sHex, sizeof(sHex), "%02X", aBytes[i]);
        sText += sHex;
    }
    return sText;
}

// Returns the reader's own code: 0 for success, 1 for malformed text, 2 when the number does not
// fit. aMaxDigits limits the digits kept, and longer texts are rounded.
int32_t readText(ulncNumeric *aNumeric, const char *aText, uint32_t aMaxDigits = 38)
{
    return ulncCharToNumeric(aNumeric, aMaxDigits, reinterpret_cast<const uint8_t *>(aText),
                             static_cast<uint32_t>(std::strlen(aText)));
}

// ULP distance between two finite doubles of one sign.
uint64_t ulpDistance(double aLeft, double aRight)
{
    int64_t sLeft;
    int64_t sRight;
    std::memcpy(&sLeft, &aLeft, sizeof(sLeft));
    std::memcpy(&sRight, &aRight, sizeof(sRight));
    // The smaller pattern is always taken from the larger, so the difference is not negative when
    // it is cast to unsigned.
    return sLeft > sRight ? static_cast<uint64_t>(sLeft - sRight) : static_cast<uint64_t>(sRight - sLeft);
}

// aResult[0] receives the bytes stored and aResult[1] the bytes the text needs from aOffset on,
// whether or not they fitted. aSize must not exceed the 600 bytes of the local buffer.
std::string printOf(const ulncNumeric &aDecimal, uint32_t aSize, uint32_t aOffset, int32_t *aResult)
{
    char sBuffer[600];
    std::memset(sBuffer, 0, sizeof(sBuffer));
    ulncDecimalPrint(&aDecimal, sBuffer, aSize, aOffset, aResult);
    return std::string(sBuffer, aResult[0] > 0 ? aResult[0] : 0);
}

// A base-10 big-endian accumulator holding aDigits with the given precision and scale.
struct DecimalValue {
    // mNumeric works inside mCells of the same object, so a copied DecimalValue would still point
    // at the cells of the original. The tests use each one where it was constructed.
    uint8_t     mCells[64];
    ulncNumeric mNumeric;
    DecimalValue(const char *aDigits, uint32_t aPrecision, int32_t aScale, uint32_t aSign)
    {
        // The sign is 1 for positive and 0 for negative. Setting it this early relies on
        // ulncNumericInitialize leaving mSign alone.
        mNumeric.mSign = aSign;
        ulncNumericInitialize(&mNumeric, 10, ULNC_ENDIAN_BIG, mCells, sizeof(mCells));
        for (const char *sDigit = aDigits; *sDigit != '\0'; sDigit++) {
            mNumeric.mMultiply(&mNumeric, 10);
            mNumeric.mAdd(&mNumeric, static_cast<uint32_t>(*sDigit - '0'));
        }
        // These come after the initialization, which resets precision to 1 and scale to 0. The
        // value is the digits times ten to the power of -scale: "12345" with scale 2 is 123.45.
        mNumeric.mPrecision = aPrecision;
        mNumeric.mScale = aScale;
    }
};

} // namespace

TEST(ulncNumericOps, AddMultiplyDivideAgreeWithWideIntegersInEveryBaseAndOrder)
{
    // The same walk runs in all six combinations of base and order. Factors and addends are often
    // larger than the base, so in base 10 one step carries across several cells.
    const uint32_t sBases[] = {10, 100, 256};
    const uint32_t sOrders[] = {ULNC_ENDIAN_BIG, ULNC_ENDIAN_LITTLE};
    for (uint32_t sBase : sBases) {
        for (uint32_t sOrder : sOrders) {
            SCOPED_TRACE(testing::Message() << "base " << sBase << " order " << sOrder);
            uint8_t     sCells[40];
            ulncNumeric sNumeric;
            ulncNumericInitialize(&sNumeric, sBase, sOrder, sCells, sizeof(sCells));
            EXPECT_EQ(sNumeric.mSize, 1u);
            EXPECT_EQ(sNumeric.mPrecision, 1u);
            EXPECT_EQ(sNumeric.mScale, 0);
            u128 sExpected = 0;
            // A bounded walk that stays below 2^120, then divides back down.
            for (uint32_t i = 1; i <= 14; i++) {
                uint32_t sFactor = 37 + i * 15;   // up to 247
                uint32_t sAddend = (i * 97) % 257;
                ASSERT_EQ(sNumeric.mMultiply(&sNumeric, sFactor), 0);
                ASSERT_EQ(sNumeric.mAdd(&sNumeric, sAddend), 0);
                sExpected = sExpected * sFactor + sAddend;
                ASSERT_TRUE(valueOf(sNumeric) == sExpected) << "step " << i;
            }
            for (uint32_t sDivisor : {7u, 256u, 10u, 3u, 100u}) {
                int32_t sRc = sNumeric.mDevide(&sNumeric, sDivisor);
                // -1 from a division here means that a remainder was lost, not that the call
                // failed: the quotient is stored either way and checked next. The remainder has to
                // be tested before sExpected is divided.
                EXPECT_EQ(sRc, sExpected % sDivisor == 0 ? 0 : -1);
                sExpected /= sDivisor;
                ASSERT_TRUE(valueOf(sNumeric) == sExpected) << "divisor " << sDivisor;
            }
            // Cells outside the digits in use stay zero.
            for (uint32_t i = sNumeric.mSize; i < sNumeric.mAllocSize; i++) {
                // The unused cells are at the front in big-endian order and at the back in
                // little-endian order. With 30 of 40 cells in use, these are cells 9 down to 0, or
                // 30 up to 39.
                uint32_t sCell = sOrder == ULNC_ENDIAN_BIG ? sNumeric.mAllocSize - 1 - i : i;
                EXPECT_EQ(sCells[sCell], 0) << "cell " << sCell;
            }
        }
    }
}

TEST(ulncNumericOps, CapacityExhaustionAndRemainders)
{
    // Two cells hold at most 99 in base 10, so adding 1 needs a third cell and returns -1. In base
    // 256, 255 * 256 = 65280 still fits and the next factor of 256 does not.
    uint8_t     sCells[2];
    ulncNumeric sNumeric;
    ulncNumericInitialize(&sNumeric, 10, ULNC_ENDIAN_BIG, sCells, sizeof(sCells));
    EXPECT_EQ(sNumeric.mAdd(&sNumeric, 99), 0);
    EXPECT_EQ(sNumeric.mAdd(&sNumeric, 1), -1);
    ulncNumericInitialize(&sNumeric, 256, ULNC_ENDIAN_LITTLE, sCells, sizeof(sCells));
    EXPECT_EQ(sNumeric.mAdd(&sNumeric, 255), 0);
    EXPECT_EQ(sNumeric.mMultiply(&sNumeric, 256), 0);
    EXPECT_EQ(sNumeric.mMultiply(&sNumeric, 256), -1);

    // 7 / 10 in one digit: quotient 0, no digit left in use, remainder lost.
    uint8_t sOne[1];
    ulncNumericInitialize(&sNumeric, 10, ULNC_ENDIAN_BIG, sOne, 1);
    sNumeric.mAdd(&sNumeric, 7);
    EXPECT_EQ(sNumeric.mDevide(&sNumeric, 10), -1);
    EXPECT_EQ(sNumeric.mSize, 0u);
    EXPECT_EQ(sOne[0], 0);
    // An accumulator emptied by a division takes an addition again.
    EXPECT_EQ(sNumeric.mAdd(&sNumeric, 4), 0);
    EXPECT_TRUE(valueOf(sNumeric) == 4);
    // 80 / 10 = 8 exactly.
    ulncNumericInitialize(&sNumeric, 10, ULNC_ENDIAN_BIG, sCells, sizeof(sCells));
    sNumeric.mAdd(&sNumeric, 80);
    EXPECT_EQ(sNumeric.mDevide(&sNumeric, 10), 0);
    EXPECT_TRUE(valueOf(sNumeric) == 8);
    // The quotient 08 drops its leading zero, so mSize falls from 2 to 1.
    EXPECT_EQ(sNumeric.mSize, 1u);
    // A zero divisor is refused instead of trapping.
    EXPECT_EQ(sNumeric.mDevide(&sNumeric, 0), -1);
}

TEST(ulncCharToNumeric, ReadsTextLikeTheDecimalOracleInEveryBase)
{
    for (const ulncTextFixture &sCase : gTextFixtures) {
        SCOPED_TRACE(sCase.mText);
        // SQL_NUMERIC_STRUCT layout: base 256, little-endian, 16 cells.
        uint8_t     sBytes[16];
        ulncNumeric sBinary;
        ulncNumericInitialize(&sBinary, 256, ULNC_ENDIAN_LITTLE, sBytes, sizeof(sBytes));
        ASSERT_EQ(readText(&sBinary, sCase.mText), ULNC_CHAR_NUMERIC_OK);
        EXPECT_EQ(sBinary.mSign, sCase.mSign);
        EXPECT_EQ(sBinary.mPrecision, sCase.mPrecision);
        EXPECT_EQ(sBinary.mScale, sCase.mScale);
        EXPECT_EQ(hexOf(sBytes, 16), sCase.mMantissa);

        // The same text in base 100, big-endian, brought to base 256 gives the same bytes.
        uint8_t     sCentCells[20];
        // Twenty cells in base 100 hold 40 decimal digits, enough for the 38 the reader keeps.
        ulncNumeric sCent;
        ulncNumericInitialize(&sCent, 100, ULNC_ENDIAN_BIG, sCentCells, sizeof(sCentCells));
        ASSERT_EQ(readText(&sCent, sCase.mText), ULNC_CHAR_NUMERIC_OK);
        uint8_t     sBackBytes[16];
        ulncNumeric sBack;
        ulncNumericInitialize(&sBack, 256, ULNC_ENDIAN_LITTLE, sBackBytes, sizeof(sBackBytes));
        ASSERT_EQ(ulncNumericToNumeric(&sBack, &sCent), 0);
        EXPECT_EQ(hexOf(sBackBytes, 16), sCase.mMantissa);
        // Changing the base leaves scale and precision alone, since both count decimal digits of
        // the same mantissa.
        EXPECT_EQ(sBack.mScale, sCase.mScale);
        EXPECT_EQ(sBack.mPrecision, sCase.mPrecision);

        // The integer results are compared for the fixtures that carry them. The flag is cleared
        // before each call, so an overflow from the unsigned reading cannot pass for one from the
        // signed reading.
        if (sCase.mHasInteger) {
            uint8_t     sDigits[40];
            ulncNumeric sDecimal;
            ulncNumericInitialize(&sDecimal, 10, ULNC_ENDIAN_BIG, sDigits, sizeof(sDigits));
            ASSERT_EQ(readText(&sDecimal, sCase.mText), ULNC_CHAR_NUMERIC_OK);
            uint8_t sOverflow = 0;
            EXPECT_EQ(ulncDecimalToULong(&sDecimal, &sOverflow), sCase.mULong);
            EXPECT_EQ(sOverflow, sCase.mULongOverflow);
            sOverflow = 0;
            EXPECT_EQ(ulncDecimalToSLong(&sDecimal, &sOverflow), sCase.mSLong);
            EXPECT_EQ(sOverflow, sCase.mSLongOverflow);
        }
    }
}

TEST(ulncCharToNumeric, RefusesMalformedTextAndReportsOverflow)
{
    // Result 1 stands for text that is not a number, with blanks inside it, a second point or an
    // exponent without digits among the cases. Result 2 stands for a well-formed number whose
    // exponent is too large.
    static const struct {
        const char *mText;
        int32_t     mResult;
    } sCases[] = {
        {.mText = ".", .mResult = 1},      {.mText = "-", .mResult = 1},
        {.mText = "   ", .mResult = 1},    {.mText = "12a", .mResult = 1},
        {.mText = "1.2.3", .mResult = 1},  {.mText = "12 3", .mResult = 1},
        {.mText = "1 e5", .mResult = 1},   {.mText = "1e", .mResult = 1},
        {.mText = "1e+", .mResult = 1},    {.mText = "1e-", .mResult = 1},
        {.mText = "1ex", .mResult = 1},    {.mText = "1e5 x", .mResult = 1},
        {.mText = "0x10", .mResult = 1},   {.mText = "+-1", .mResult = 1},
        {.mText = "1,5", .mResult = 1},    {.mText = "e5", .mResult = 1},
        {.mText = "1e100000001", .mResult = 2},
        {.mText = "1e999999999999", .mResult = 2},
    };
    for (const auto &sCase : sCases) {
        SCOPED_TRACE(sCase.mText);
        uint8_t     sBytes[16];
        ulncNumeric sNumeric;
        ulncNumericInitialize(&sNumeric, 256, ULNC_ENDIAN_LITTLE, sBytes, sizeof(sBytes));
        // 7 and 3 differ from the 1 and 0 that initialization leaves, so a write by the reader
        // would show even if it only restored the defaults.
        sNumeric.mPrecision = 7;
        sNumeric.mScale = 3;
        EXPECT_EQ(readText(&sNumeric, sCase.mText), sCase.mResult);
        // Neither result touches precision or scale.
        EXPECT_EQ(sNumeric.mPrecision, 7u);
        EXPECT_EQ(sNumeric.mScale, 3);
    }
    // Digits that do not fit the accumulator: 123 in two base-10 cells.
    uint8_t     sTwo[2];
    ulncNumeric sSmall;
    ulncNumericInitialize(&sSmall, 10, ULNC_ENDIAN_BIG, sTwo, sizeof(sTwo));
    EXPECT_EQ(readText(&sSmall, "123"), 2);
}

TEST(ulncCharToNumeric, ZeroEmptyAndSaturatedNegativeExponent)
{
    uint8_t     sBytes[16];
    ulncNumeric sNumeric;
    // Zero has a single form, whatever its spelling: the decimals of "0.000" and the exponent of
    // "0e5" are dropped, leaving precision 1 and scale 0. The minus of "-0" is kept.
    for (const char *sZero : {"0", "0.000", "0e5", "-0"}) {
        SCOPED_TRACE(sZero);
        ulncNumericInitialize(&sNumeric, 256, ULNC_ENDIAN_LITTLE, sBytes, sizeof(sBytes));
        sNumeric.mSign = 1;
        EXPECT_EQ(readText(&sNumeric, sZero), 0);
        EXPECT_EQ(sNumeric.mPrecision, 1u);
        EXPECT_EQ(sNumeric.mScale, 0);
        EXPECT_EQ(sNumeric.mSign, sZero[0] == '-' ? 0u : 1u);
        EXPECT_EQ(hexOf(sBytes, 16), std::string(32, '0'));
    }
    // The empty text leaves even the sign alone.
    ulncNumericInitialize(&sNumeric, 256, ULNC_ENDIAN_LITTLE, sBytes, sizeof(sBytes));
    // 7 is not a sign the reader produces, so finding it afterwards proves that nothing was
    // assigned. A null pointer counts as empty text even with a length of 5.
    sNumeric.mSign = 7;
    EXPECT_EQ(ulncCharToNumeric(&sNumeric, 38, reinterpret_cast<const uint8_t *>(""), 0), 0);
    EXPECT_EQ(ulncCharToNumeric(&sNumeric, 38, nullptr, 5), 0);
    EXPECT_EQ(sNumeric.mSign, 7u);
    // A negative exponent keeps eight digits.
    ulncNumericInitialize(&sNumeric, 256, ULNC_ENDIAN_LITTLE, sBytes, sizeof(sBytes));
    EXPECT_EQ(readText(&sNumeric, "1e-123456789"), 0);
    // Of the exponent 123456789 the first eight digits, 12345678, are kept. The scale is positive
    // because it counts places to the right of the point.
    EXPECT_EQ(sNumeric.mScale, 12345678);
    // Thirty-nine digits keep 38 and round on the last.
    ulncNumericInitialize(&sNumeric, 256, ULNC_ENDIAN_LITTLE, sBytes, sizeof(sBytes));
    EXPECT_EQ(readText(&sNumeric, "123456789012345678901234567890123456789"), 0);
    EXPECT_EQ(sNumeric.mPrecision, 38u);
    // The scale of -1 stands for the 39th digit, which was dropped: the kept mantissa has to be
    // multiplied by 10. That digit is a 9, so the 8 before it rounds up to 9.
    EXPECT_EQ(sNumeric.mScale, -1);
    EXPECT_EQ(sBytes[0] % 10, 9);
}

TEST(ulncDecimalPrint, PrintsPointZerosAndSignFromAnyOffset)
{
    // The scale places the point. Scale 5 on five digits puts a zero in front, scale 7 adds two
    // more after the point, and scale -2 appends two zeros. Zeros that belong to the digits are
    // kept, as in 12.00, and a negative zero prints its sign.
    static const struct {
        const char *mDigits;
        uint32_t    mPrecision;
        int32_t     mScale;
        uint32_t    mSign;
        const char *mText;
    } sCases[] = {
        {.mDigits = "12345", .mPrecision = 5, .mScale = 2, .mSign = 1, .mText = "123.45"},
        {.mDigits = "12345", .mPrecision = 5, .mScale = 2, .mSign = 0, .mText = "-123.45"},
        {.mDigits = "12345", .mPrecision = 5, .mScale = 5, .mSign = 1, .mText = "0.12345"},
        {.mDigits = "12345", .mPrecision = 5, .mScale = 7, .mSign = 0, .mText = "-0.0012345"},
        {.mDigits = "12345", .mPrecision = 5, .mScale = -2, .mSign = 1, .mText = "1234500"},
        {.mDigits = "5", .mPrecision = 1, .mScale = 3, .mSign = 1, .mText = "0.005"},
        {.mDigits = "0", .mPrecision = 1, .mScale = 0, .mSign = 0, .mText = "-0"},
        {.mDigits = "1200", .mPrecision = 4, .mScale = 2, .mSign = 1, .mText = "12.00"},
    };
    for (const auto &sCase : sCases) {
        SCOPED_TRACE(sCase.mText);
        DecimalValue sValue(sCase.mDigits, sCase.mPrecision, sCase.mScale, sCase.mSign);
        int32_t      sResult[2];
        EXPECT_EQ(printOf(sValue.mNumeric, 64, 0, sResult), sCase.mText);
        EXPECT_EQ(sResult[1], static_cast<int32_t>(std::strlen(sCase.mText)));
        uint16_t sWide[64];
        ulncDecimalPrintW(&sValue.mNumeric, sWide, 64, 0, sResult);
        ASSERT_EQ(sResult[0], sResult[1]);
        // The wide form takes its size in 16-bit units but reports its results in bytes, two for
        // each character.
        ASSERT_EQ(sResult[0], static_cast<int32_t>(2 * std::strlen(sCase.mText)));
        for (size_t i = 0; i < std::strlen(sCase.mText); i++) {
            EXPECT_EQ(sWide[i], static_cast<uint16_t>(sCase.mText[i])) << i;
        }
    }

    // The offset counts characters of the complete text, sign included, so offset 1 skips the
    // minus. One place of the size is held back: size 4 stores "-12", and sizes 1 and 0 store
    // nothing. The remaining count is 7 less the offset, no matter how much was stored, and 0 past
    // the end.
    DecimalValue sValue("12345", 5, 2, 0);   // -123.45, seven characters
    static const struct {
        uint32_t    mSize;
        uint32_t    mOffset;
        const char *mStored;
        int32_t     mRemaining;
    } sPieces[] = {
        {.mSize = 64, .mOffset = 1, .mStored = "123.45", .mRemaining = 6},
        {.mSize = 64, .mOffset = 2, .mStored = "23.45", .mRemaining = 5},
        {.mSize = 64, .mOffset = 4, .mStored = ".45", .mRemaining = 3},
        {.mSize = 4, .mOffset = 0, .mStored = "-12", .mRemaining = 7},
        {.mSize = 1, .mOffset = 0, .mStored = "", .mRemaining = 7},
        {.mSize = 0, .mOffset = 0, .mStored = "", .mRemaining = 7},
        {.mSize = 3, .mOffset = 5, .mStored = "45", .mRemaining = 2},
        {.mSize = 64, .mOffset = 9, .mStored = "", .mRemaining = 0},
    };
    for (const auto &sPiece : sPieces) {
        SCOPED_TRACE(testing::Message() << "size " << sPiece.mSize << " offset " << sPiece.mOffset);
        int32_t sResult[2];
        EXPECT_EQ(printOf(sValue.mNumeric, sPiece.mSize, sPiece.mOffset, sResult), sPiece.mStored);
        EXPECT_EQ(sResult[0], static_cast<int32_t>(std::strlen(sPiece.mStored)));
        EXPECT_EQ(sResult[1], sPiece.mRemaining);
    }
    int32_t sResult[2] = {-1, -1};
    // A null buffer only measures: nothing is stored, but the length from the offset on is still
    // reported, 7 from offset 0 and 4 from offset 3. The wide call reports 14 for the same seven
    // characters.
    ulncDecimalPrint(&sValue.mNumeric, nullptr, 64, 0, sResult);
    EXPECT_EQ(sResult[0], 0);
    EXPECT_EQ(sResult[1], 7);
    ulncDecimalPrint(&sValue.mNumeric, nullptr, 64, 3, sResult);
    EXPECT_EQ(sResult[1], 4);
    ulncDecimalPrintW(&sValue.mNumeric, nullptr, 64, 0, sResult);
    EXPECT_EQ(sResult[0], 0);
    EXPECT_EQ(sResult[1], 14);
    // A short wide buffer stores size - 1 units and leaves the rest untouched.
    uint16_t sWide[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    // Size 3 at offset 1 stores the two units "12", which is 4 bytes. The six units of "123.45"
    // still to come make 12 bytes.
    ulncDecimalPrintW(&sValue.mNumeric, sWide, 3, 1, sResult);
    EXPECT_EQ(sResult[0], 4);
    EXPECT_EQ(sResult[1], 12);
    EXPECT_EQ(sWide[0], '1');
    EXPECT_EQ(sWide[1], '2');
    EXPECT_EQ(sWide[2], 0xFFFF);
}

TEST(ulncDecimalToInteger, LimitsOfBothWidths)
{
    uint8_t sOverflow = 0;
    DecimalValue sMax("18446744073709551615", 20, 0, 1);
    EXPECT_EQ(ulncDecimalToULong(&sMax.mNumeric, &sOverflow), UINT64_MAX);
    EXPECT_EQ(sOverflow, 0);
    DecimalValue sOver("18446744073709551616", 20, 0, 1);
    // An overflow returns 0 as well as setting the flag, so the flag is what separates it from a
    // real zero such as the 0.9 below.
    EXPECT_EQ(ulncDecimalToULong(&sOver.mNumeric, &sOverflow), 0u);
    EXPECT_EQ(sOverflow, 1);
    sOverflow = 0;
    // Scale -1 multiplies by ten: 1844674407370955161 becomes 18446744073709551610, 5 below the
    // limit. One more in the last digit gives 18446744073709551620, which overflows in that final
    // step.
    DecimalValue sShifted("1844674407370955161", 19, -1, 1);
    EXPECT_EQ(ulncDecimalToULong(&sShifted.mNumeric, &sOverflow), 18446744073709551610ull);
    EXPECT_EQ(sOverflow, 0);
    DecimalValue sShiftedOver("1844674407370955162", 19, -1, 1);
    EXPECT_EQ(ulncDecimalToULong(&sShiftedOver.mNumeric, &sOverflow), 0u);
    EXPECT_EQ(sOverflow, 1);
    sOverflow = 0;
    DecimalValue sFraction("9", 1, 1, 1);
    EXPECT_EQ(ulncDecimalToULong(&sFraction.mNumeric, &sOverflow), 0u);
    EXPECT_EQ(sOverflow, 0);
    // The sign decides the limit: these digits are in range as -2^63, and as a positive number
    // they are one above INT64_MAX.
    DecimalValue sMin("9223372036854775808", 19, 0, 0);
    EXPECT_EQ(ulncDecimalToSLong(&sMin.mNumeric, &sOverflow), 1ull << 63);
    EXPECT_EQ(sOverflow, 0);
    DecimalValue sMinPositive("9223372036854775808", 19, 0, 1);
    EXPECT_EQ(ulncDecimalToSLong(&sMinPositive.mNumeric, &sOverflow), 0u);
    EXPECT_EQ(sOverflow, 1);
}

TEST(ulncSLongToSQLNUMERIC, TrailingZerosBecomeNegativeScale)
{
    // The mantissa loses its trailing decimal zeros and the scale counts them: 1200 is 12 (hex 0C)
    // with scale -2 and precision 2. 256 ends in a 6 and stays whole, stored low byte first as 00
    // 01. INT64_MIN is stored by its magnitude, 2^63, with sign 0.
    static const struct {
        int64_t     mValue;
        uint8_t     mPrecision;
        int8_t      mScale;
        uint8_t     mSign;
        const char *mVal;   // 16 bytes hexadecimal
    } sCases[] = {
        {.mValue = 1200, .mPrecision = 2, .mScale = -2, .mSign = 1, .mVal = "0C"},
        {.mValue = -1200000, .mPrecision = 2, .mScale = -5, .mSign = 0, .mVal = "0C"},
        {.mValue = 256, .mPrecision = 3, .mScale = 0, .mSign = 1, .mVal = "0001"},
        {.mValue = 0, .mPrecision = 0, .mScale = 0, .mSign = 1, .mVal = ""},
        {.mValue = INT64_MIN, .mPrecision = 19, .mScale = 0, .mSign = 0, .mVal = "0000000000000080"},
        {.mValue = INT64_MAX, .mPrecision = 19, .mScale = 0, .mSign = 1, .mVal = "FFFFFFFFFFFFFF7F"},
    };
    for (const auto &sCase : sCases) {
        SCOPED_TRACE(sCase.mValue);
        SQL_NUMERIC_STRUCT sNumeric;
        // The filler shows up in any field or mantissa byte the conversion fails to write.
        std::memset(&sNumeric, 0xAB, sizeof(sNumeric));
        ulncSLongToSQLNUMERIC(sCase.mValue, &sNumeric);
        EXPECT_EQ(sNumeric.precision, sCase.mPrecision);
        EXPECT_EQ(sNumeric.scale, sCase.mScale);
        EXPECT_EQ(sNumeric.sign, sCase.mSign);
        std::string sVal = sCase.mVal;
        // The table lists the low bytes alone. Padding to 32 hex digits makes the comparison
        // require zeros in the rest of the 16 bytes.
        sVal.resize(32, '0');
        EXPECT_EQ(hexOf(sNumeric.val, 16), sVal);
    }
}

TEST(ulncShiftLeft, MultipliesBaseHundredByTen)
{
    uint8_t     sCells[3];
    ulncNumeric sNumeric;
    ulncNumericInitialize(&sNumeric, 100, ULNC_ENDIAN_BIG, sCells, sizeof(sCells));
    sNumeric.mMultiply(&sNumeric, 100);
    sNumeric.mAdd(&sNumeric, 1);
    sNumeric.mMultiply(&sNumeric, 100);
    // One decimal shift moves half a base-100 digit: 123 times ten is 1230, or [12][30], still two
    // cells. The next shift gives 12300, or [1][23][0], and takes a third.
    sNumeric.mAdd(&sNumeric, 23);   // [1][23]
    ASSERT_EQ(ulncShiftLeft(&sNumeric), 0);
    EXPECT_EQ(sCells[1], 12);
    EXPECT_EQ(sCells[2], 30);
    EXPECT_EQ(sNumeric.mSize, 2u);
    ASSERT_EQ(ulncShiftLeft(&sNumeric), 0);   // [1][23][0]
    EXPECT_EQ(sCells[0], 1);
    EXPECT_EQ(sCells[1], 23);
    EXPECT_EQ(sCells[2], 0);
    EXPECT_EQ(sNumeric.mSize, 3u);

    // [12][30] with no free cell.
    uint8_t sFull[2] = {12, 30};
    ulncNumericInitFromData(&sNumeric, 100, ULNC_ENDIAN_BIG, sFull, 2, 2);
    // Cleared first, so the code read afterwards can only come from this shift. 1230 times ten
    // needs three cells and the buffer has two.
    vqiClearError();
    EXPECT_EQ(ulncShiftLeft(&sNumeric), -1);
    EXPECT_EQ(vqiGetErrorCode(), ULN_EI_22003_NUMERIC_RANGE);
}

TEST(ulncMtNumericToCmNumeric, DecodesServerNumericsLikeTheOracle)
{
    for (const ulncMtFixture &sCase : gMtFixtures) {
        SCOPED_TRACE(sCase.mPrint);
        mtdNumericValue sValue;
        std::memset(&sValue, 0, sizeof(sValue));
        // The first byte counts the bytes after it, hence the extra one. The rest of sValue stays
        // zero.
        std::memcpy(&sValue, sCase.mBytes, 1 + sCase.mBytes[0]);
        cmtNumeric sCm;
        ASSERT_EQ(ulncMtNumericToCmNumeric(&sCm, &sValue), 0);
        EXPECT_EQ(sCm.mSize, sCase.mSize);
        EXPECT_EQ(sCm.mPrecision, sCase.mPrecision);
        EXPECT_EQ(sCm.mScale, sCase.mScale);
        EXPECT_EQ(sCm.mSign, sCase.mSign);
        EXPECT_EQ(hexOf(sCm.mData, sCm.mSize), sCase.mMantissa);
        for (uint32_t i = sCm.mSize; i < CMT_NUMERIC_DATA_SIZE; i++) {
            EXPECT_EQ(sCm.mData[i], 0);
        }

        // Double: one rounding when the mantissa and the power of ten are exact,
        // a few otherwise.
        double sDouble = ulncCmtNumericToDouble(&sCm);
        // Six mantissa bytes are 48 bits and fit the 53 of a double, and 10^22 is the largest
        // power of ten a double holds exactly. Within both limits the single multiplication or
        // division is the one step that rounds.
        bool   sExact = sCm.mSize <= 6 && sCm.mScale <= 22 && sCm.mScale >= -22;
        EXPECT_LE(ulpDistance(sDouble, sCase.mDouble), sExact ? 1u : 8u) << sDouble;
        EXPECT_EQ(ulncCmtNumericToFloat(&sCm), static_cast<float>(sDouble));

        uint8_t     sDigits[ULNC_DECIMAL_DIGITS_PRINT];
        ulncNumeric sDecimal;
        ulncNumericInitialize(&sDecimal, 10, ULNC_ENDIAN_BIG, sDigits, sizeof(sDigits));
        ASSERT_EQ(ulncCmtNumericToDecimal(&sCm, &sDecimal), 0);
        EXPECT_EQ(sDecimal.mPrecision, sCase.mPrecision);
        int32_t sResult[2];
        EXPECT_EQ(printOf(sDecimal, 600, 0, sResult), sCase.mPrint);
    }
}

TEST(ulncMtNumericToCmNumeric, ZeroAndMalformedPeerValues)
{
    mtdNumericValue sValue;
    cmtNumeric      sCm;
    std::memset(&sValue, 0, sizeof(sValue));
    // A length of 1 covers the sign and exponent byte alone, with no digits: this is zero.
    sValue.mLength = 1;
    sValue.mSignExponent = 0x80;
    ASSERT_EQ(ulncMtNumericToCmNumeric(&sCm, &sValue), 0);
    EXPECT_EQ(sCm.mSize, 0);
    EXPECT_EQ(sCm.mPrecision, 0);
    EXPECT_EQ(sCm.mScale, 0);
    EXPECT_EQ(sCm.mSign, 1);

    // Twenty digits fit; a length byte announcing more than twenty is refused before a
    // byte past the value is read.
    uint8_t sBuffer[64];
    // 0x63 is 99, a valid digit, so the refusals below can be due to the length byte alone. That
    // length includes the sign and exponent byte, which makes 21 the longest accepted and 22 the
    // first one refused.
    std::memset(sBuffer, 0x63, sizeof(sBuffer));
    for (uint8_t sLength : {22, 40, 255}) {
        sBuffer[0] = sLength;
        sBuffer[1] = 0xC1;
        std::memset(&sCm, 0x55, sizeof(sCm));
        EXPECT_EQ(ulncMtNumericToCmNumeric(&sCm, reinterpret_cast<const mtdNumericValue *>(sBuffer)), -1);
        // A refused value must leave the result all zero, so the 0x55 filler has to be gone.
        uint8_t sZero[sizeof(sCm)] = {};
        EXPECT_EQ(std::memcmp(&sCm, sZero, sizeof(sCm)), 0);
    }
    // A digit above 99 is not a base-100 digit.
    std::memset(&sValue, 0, sizeof(sValue));
    sValue.mLength = 2;
    sValue.mSignExponent = 0xC1;
    sValue.mMantissa[0] = 150;
    EXPECT_EQ(ulncMtNumericToCmNumeric(&sCm, &sValue), -1);
}

/* ---- the mantissa conversions against the digit-by-digit engine they replaced ---- */

namespace {

// The server's numeric into a client numeric as the engine did it before: the base-100
// digits fed one at a time into a base-256 accumulator.
int32_t digitByDigitMtToCm(cmtNumeric *aCmNumeric, const mtdNumericValue *aMtNumeric)
{
    std::memset(aCmNumeric, 0, sizeof(*aCmNumeric));
    uint32_t sLength = aMtNumeric->mLength;
    uint8_t  sSignExponent = aMtNumeric->mSignExponent;
    uint8_t  sSign = (sSignExponent & 0x80) != 0 ? 1 : 0;
    aCmNumeric->mSign = sSign;
    // This test stands before the length check on purpose: a length of 0 with empty exponent bits
    // counts as zero and succeeds, while a length of 0 with other exponent bits is refused below.
    if (sLength == 1 || (sSignExponent & 0x7F) == 0) {
        return 0;
    }
    if (sLength == 0 || sLength - 1 > ULNC_MT_NUMERIC_DIGITS) {
        aCmNumeric->mSign = 0;
        return -1;
    }
    uint32_t sCount = sLength - 1;
    // The exponent counts base-100 digits before the point and is offset by 64, mirrored for
    // negative values. C1 has the sign bit set and 65 in the low bits, so the exponent is 1; 3F is
    // negative with 63, which is also 1.
    int32_t  sExponent = sSign == 1 ? (sSignExponent & 0x7F) - 64 : 64 - (sSignExponent & 0x7F);
    uint8_t  sWork[ULNC_MT_NUMERIC_DIGITS];
    for (uint32_t i = 0; i < sCount; i++) {
        uint8_t sDigit = aMtNumeric->mMantissa[i];
        // Checked before the complement is taken, because 99 - 150 would wrap into a meaningless
        // byte. Negative values store each digit as 99 less the digit, so 12 arrives as 87.
        if (sDigit > 99) {
            aCmNumeric->mSign = 0;
            return -1;
        }
        sWork[i] = sSign == 1 ? sDigit : static_cast<uint8_t>(99 - sDigit);
    }
    // Each base-100 digit holds two decimal places. 123.45 is [1][23][45] with exponent 2, so the
    // scale is 2 * (3 - 2) = 2 over the mantissa 12345.
    int32_t  sScale = 2 * (static_cast<int32_t>(sCount) - sExponent);
    uint32_t sFirst = 0;
    int32_t  sPrecision;
    bool     sFirstDropped = false;
    // A last digit that ends in zero means one spare decimal zero. The loop divides the whole
    // mantissa by ten from the top, carrying each remainder down: [12][30] becomes [1][23] and the
    // scale drops by 1.
    if (sWork[sCount - 1] % 10 == 0) {
        uint8_t sCarry = 0;
        for (uint32_t i = 0; i < sCount; i++) {
            uint8_t sDigit = sWork[i];
            sWork[i] = static_cast<uint8_t>(sDigit / 10 + sCarry * 10);
            sCarry = sDigit % 10;
        }
        sScale -= 1;
        // A first digit below 10 becomes 0 in that division, as when [5][30] turns into [0][53].
        // It is skipped, unless it is the only cell, so that the source keeps at least one digit.
        if (sWork[0] == 0) {
            sFirstDropped = true;
            if (sCount >= 2) {
                sFirst = 1;
            }
        }
    }
    if (sFirstDropped) {
        // The skipped cell leaves two decimal digits in each of the others: [0][53] has precision
        // 2. Otherwise a first digit below 10 counts as one place, so [1][23] has precision 3.
        sPrecision = 2 * static_cast<int32_t>(sCount) - 2;
    } else {
        sPrecision = sWork[0] < 10 ? 2 * static_cast<int32_t>(sCount) - 1 : 2 * static_cast<int32_t>(sCount);
    }
    ulncNumeric sSource;
    sSource.mSign = sSign;
    sSource.mPrecision = static_cast<uint32_t>(sPrecision);
    sSource.mScale = sScale;
    ulncNumericInitFromData(&sSource, 100, ULNC_ENDIAN_BIG, sWork + sFirst, sCount - sFirst, sCount - sFirst);
    uint8_t     sBinary[ULNC_MT_NUMERIC_DIGITS];
    ulncNumeric sTarget;
    ulncNumericInitialize(&sTarget, 256, ULNC_ENDIAN_LITTLE, sBinary, sizeof(sBinary));
    // The work area is larger than mData, so the size is checked here, before the memcpy below
    // relies on it.
    if (ulncNumericToNumeric(&sTarget, &sSource) != 0 || sTarget.mSize > CMT_NUMERIC_DATA_SIZE) {
        std::memset(aCmNumeric, 0, sizeof(*aCmNumeric));
        return -1;
    }
    aCmNumeric->mSize = static_cast<uint8_t>(sTarget.mSize);
    aCmNumeric->mPrecision = static_cast<uint8_t>(sPrecision);
    aCmNumeric->mScale = static_cast<int16_t>(sScale);
    std::memcpy(aCmNumeric->mData, sBinary, sTarget.mSize);
    return 0;
}

// A client numeric's mantissa into a base-10 accumulator, one byte at a time.
int32_t digitByDigitCmToDecimal(const cmtNumeric *aCmNumeric, ulncNumeric *aDecimal)
{
    // mSize can claim more bytes than mData has, so it is cut to the array before anything is
    // read.
    uint32_t sSize = aCmNumeric->mSize <= CMT_NUMERIC_DATA_SIZE ? aCmNumeric->mSize : CMT_NUMERIC_DATA_SIZE;
    for (uint32_t i = sSize; i > 0; i--) {
        // The bytes are stored low first and taken from the top, each step making room with a
        // factor of 256. What the accumulator held before is shifted up too and not cleared.
        if (aDecimal->mMultiply(aDecimal, 256) != 0 || aDecimal->mAdd(aDecimal, aCmNumeric->mData[i - 1]) != 0) {
            return -1;
        }
    }
    aDecimal->mPrecision = aDecimal->mSize;
    aDecimal->mScale = aCmNumeric->mScale;
    aDecimal->mSign = aCmNumeric->mSign;
    return 0;
}

// A client numeric's double as it was computed before: every byte and every power of
// ten through a double.
double digitByDigitCmToDouble(const cmtNumeric *aCmNumeric)
{
    uint32_t sSize = aCmNumeric->mSize <= CMT_NUMERIC_DATA_SIZE ? aCmNumeric->mSize : CMT_NUMERIC_DATA_SIZE;
    double   sValue = 0.0;
    for (uint32_t i = sSize; i > 0; i--) {
        // Past 53 bits each step can round, so the order of the operations is part of the expected
        // result. Regrouping the sum or computing the power another way could change the last
        // bits, which the test compares.
        sValue = sValue * 256.0 + aCmNumeric->mData[i - 1];
    }
    int32_t sScale = aCmNumeric->mScale;
    if (sScale != 0) {
        double   sPower = 1.0;
        uint32_t sCount = static_cast<uint32_t>(sScale > 0 ? sScale : -sScale);
        for (uint32_t i = 0; i < sCount; i++) {
            // Exact up to 10^22, rounded after that, and infinity from the 309th factor on. For a
            // non-zero mantissa such a scale then gives 0 or infinity.
            sPower *= 10.0;
        }
        sValue = sScale > 0 ? sValue / sPower : sValue * sPower;
    }
    return aCmNumeric->mSign == 0 ? -sValue : sValue;
}

// Deterministic generator, so a failure names a case that replays.
struct CaseRandom {
    uint64_t mState;
    uint32_t next()
    {
        mState = mState * 6364136223846793005ull + 1442695040888963407ull;
        // Takes the upper 31 bits, because the low bits of a generator of this kind repeat after
        // short periods.
        return (uint32_t)(mState >> 33);
    }
    uint32_t below(uint32_t aLimit) { return next() % aLimit; }
};

}  // namespace

TEST(ulncMtNumericToCmNumeric, DecodesEveryGeneratedValueAsTheDigitEngineDid)
{
    CaseRandom sRandom{48};
    for (int sCase = 0; sCase < 200000; sCase++) {
        uint8_t sRaw[MTD_NUMERIC_SIZE_MAXIMUM];
        std::memset(sRaw, 0, sizeof(sRaw));
        // Lengths 0 to 22 (past the 20-digit limit too), either sign, any exponent;
        // digits from the edges (0, 9, 10, 90, 99), at random, or past 99 now and then.
        sRaw[0] = (uint8_t)sRandom.below(23);
        sRaw[1] = (uint8_t)sRandom.next();
        static const uint8_t kEdges[] = {0, 1, 9, 10, 50, 90, 99};
        for (uint32_t i = 2; i < sizeof(sRaw); i++) {
            uint32_t sKind = sRandom.below(16);
            // Seven of the sixteen kinds pick an edge digit, and an invalid one turns up about
            // once in 128 digits. If they were common, nearly all values would be refused and the
            // decoding itself would hardly be tested.
            sRaw[i] = sKind < 7 ? kEdges[sKind] : sKind == 15 && sRandom.below(8) == 0 ? (uint8_t)(100 + sRandom.below(156))
                                                                                     : (uint8_t)sRandom.below(100);
        }
        const mtdNumericValue *sValue = reinterpret_cast<const mtdNumericValue *>(sRaw);
        size_t                 sShown = std::min<size_t>(sRaw[0] + 1u, sizeof(sRaw));
        cmtNumeric sOld;
        cmtNumeric sNew;
        // The comparison below covers the whole structure, padding included. The filler makes it
        // fail if the decoder leaves any byte unset, on refusals as well as on success.
        std::memset(&sNew, 0xA5, sizeof(sNew));
        int32_t sOldRc = digitByDigitMtToCm(&sOld, sValue);
        int32_t sNewRc = ulncMtNumericToCmNumeric(&sNew, sValue);
        ASSERT_EQ(sNewRc, sOldRc) << "case " << sCase << " raw " << hexOf(sRaw, sShown);
        ASSERT_EQ(std::memcmp(&sNew, &sOld, sizeof(sNew)), 0)
            << "case " << sCase << " raw " << hexOf(sRaw, sShown) << " old " << hexOf(sOld.mData, sOld.mSize)
            << " new " << hexOf(sNew.mData, sNew.mSize);
    }
}

TEST(ulncCmtNumericToDecimal, ReadsEveryGeneratedMantissaAsTheDigitEngineDid)
{
    CaseRandom sRandom{61};
    for (int sCase = 0; sCase < 100000; sCase++) {
        cmtNumeric sNumeric;
        std::memset(&sNumeric, 0, sizeof(sNumeric));
        // Sizes 0 to 20 (above the 17 bytes too), bytes at the edges or at random, any
        // scale and sign; both work areas, so the 38-digit one overflows sometimes.
        sNumeric.mSize = (uint8_t)sRandom.below(21);
        for (uint8_t &sByte : sNumeric.mData) {
            uint32_t sKind = sRandom.below(4);
            // A quarter of the bytes are 00 and a quarter FF, to bring out zero high bytes and
            // long carries; the rest are random.
            sByte = sKind == 0 ? 0 : sKind == 1 ? 0xFF : (uint8_t)sRandom.next();
        }
        sNumeric.mScale = (int16_t)sRandom.next();
        sNumeric.mSign = (uint8_t)sRandom.below(2);
        for (uint32_t sCells : {ULNC_DECIMAL_DIGITS_PRINT, ULNC_DECIMAL_DIGITS_INTEGER}) {
            uint8_t     sOldDigits[ULNC_DECIMAL_DIGITS_PRINT];
            uint8_t     sNewDigits[ULNC_DECIMAL_DIGITS_PRINT];
            ulncNumeric sOld;
            ulncNumeric sNew;
            ulncNumericInitialize(&sOld, 10, ULNC_ENDIAN_BIG, sOldDigits, sCells);
            ulncNumericInitialize(&sNew, 10, ULNC_ENDIAN_BIG, sNewDigits, sCells);
            int32_t sOldRc = digitByDigitCmToDecimal(&sNumeric, &sOld);
            int32_t sNewRc = ulncCmtNumericToDecimal(&sNumeric, &sNew);
            std::string sWhat = "case " + std::to_string(sCase) + " cells " + std::to_string(sCells) + " mantissa " +
                                hexOf(sNumeric.mData, std::min<size_t>(sNumeric.mSize, CMT_NUMERIC_DATA_SIZE));
            ASSERT_EQ(sNewRc, sOldRc) << sWhat;
            if (sOldRc != 0) {
                continue;  // the accumulator is unspecified after a failure
            }
            ASSERT_EQ(sNew.mSize, sOld.mSize) << sWhat;
            ASSERT_EQ(sNew.mPrecision, sOld.mPrecision) << sWhat;
            ASSERT_EQ(sNew.mScale, sOld.mScale) << sWhat;
            ASSERT_EQ(sNew.mSign, sOld.mSign) << sWhat;
            // All cells of the work area are compared, so the unused ones in front must be zero
            // too. The arrays may be longer than sCells, and bytes beyond it were never set.
            ASSERT_EQ(std::memcmp(sNewDigits, sOldDigits, sCells), 0) << sWhat;
        }
    }
    // From a value other than 0 the mantissa's bytes still append to it.
    cmtNumeric sNumeric = {};
    sNumeric.mSize = 2;
    sNumeric.mData[0] = 0x01;
    sNumeric.mData[1] = 0x02;
    uint8_t     sDigits[ULNC_DECIMAL_DIGITS_INTEGER];
    ulncNumeric sDecimal;
    ulncNumericInitialize(&sDecimal, 10, ULNC_ENDIAN_BIG, sDigits, sizeof(sDigits));
    ASSERT_EQ(sDecimal.mAdd(&sDecimal, 7), 0);
    ASSERT_EQ(ulncCmtNumericToDecimal(&sNumeric, &sDecimal), 0);
    // Two mantissa bytes move the 7 up by 256 twice, to 7 * 65536. The bytes 01 02 then add
    // 0x0201, since the low byte comes first.
    EXPECT_EQ((uint64_t)valueOf(sDecimal), 7ull * 65536 + 0x0201);
}

TEST(ulncCmtNumericToDouble, GivesEveryGeneratedValueTheBitsOfTheByteByByteSum)
{
    // Sizes around the six bytes summed as an integer and past the 17 the reader
    // clamps to; scales around the exact powers of ten (up to 10^22) and far beyond.
    CaseRandom sRandom{61};
    for (int sCase = 0; sCase < 200000; sCase++) {
        cmtNumeric sNumeric = {};
        // One case in 64 has size 17 to 19, which exercises the clamp; the others have 0 to 17
        // bytes.
        sNumeric.mSize = (uint8_t)(sCase % 64 == 0 ? 17 + sRandom.below(3) : sRandom.below(18));
        for (uint32_t i = 0; i < CMT_NUMERIC_DATA_SIZE && i < sNumeric.mSize; i++) {
            uint32_t sKind = sRandom.below(6);
            sNumeric.mData[i] = sKind == 0 ? 0 : (sKind == 1 ? 0xFF : (uint8_t)sRandom.next());
        }
        // Every third scale lies between -400 and 400, where the power of ten can pass the range
        // of a double. The others stay within 30 of zero, on both sides of the exact limit of 22.
        int32_t sScale = sCase % 3 == 0 ? (int32_t)sRandom.below(801) - 400 : (int32_t)sRandom.below(61) - 30;
        sNumeric.mScale = (int16_t)sScale;
        sNumeric.mSign = (uint8_t)sRandom.below(2);
        double sOld = digitByDigitCmToDouble(&sNumeric);
        double sNew = ulncCmtNumericToDouble(&sNumeric);
        // Comparing bytes is stricter than ==, which would accept 0.0 for the -0.0 that a zero
        // mantissa with sign 0 has to give.
        ASSERT_EQ(std::memcmp(&sNew, &sOld, sizeof(double)), 0)
            << "case " << sCase << " scale " << sScale << " mantissa "
            << hexOf(sNumeric.mData, std::min<size_t>(sNumeric.mSize, CMT_NUMERIC_DATA_SIZE)) << ": " << sNew
            << " against " << sOld;
    }
}
