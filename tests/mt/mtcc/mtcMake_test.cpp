// Makers of the fixed and variable value formats: each text gives exact value bytes or
// its error, at every type's limits, NULL forms and flush-to-zero thresholds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/vqi/vqi.h"
#include "core/vqp/vqp.h"
#include "mt/mtcc/mtc.h"
#include "support/zeph_test_text.h"

namespace {

// Each table row pairs an input text with one expected string, and the helpers reduce a maker's
// outcome to that same form: the shown value, or the error text. Fixed-size values go through make
// and a show function; records with a length go through makeVariable, which prints the count, a
// colon and the data bytes in hex. Both clear the shared error record before the call and read it
// afterwards, so that order must stay. The continuation tests call their makers directly, because
// a count, and for bytes a half-byte flag, has to survive from one piece to the next.
constexpr uint32_t NO_ERROR = 0x42000000u;

using zeph::test::hexOf;
using zeph::test::errorText;

// Runs a maker on a text: its value through aShow, or the error. A success must leave
// the thread's error record clear.
template <typename T, typename Maker, typename Show>
std::string make(Maker aMaker, const std::string &aText, Show aShow)
{
    T sValue{};
    // An error left by an earlier row would otherwise be blamed on this one when the record is
    // checked after a success.
    vqiClearError();
    if (aMaker(&sValue, (const uint8_t *)aText.data(), (uint32_t)aText.size()) != 0) {
        return errorText();
    }
    // EXPECT and not ASSERT: a fatal gtest assertion needs a function that returns void, and this
    // one returns the shown value.
    EXPECT_EQ(vqiGetErrorCode(), NO_ERROR) << "'" << aText << "' succeeded but left an error";
    return aShow(sValue);
}

std::string showInt(int64_t aValue)
{
    return std::to_string(aValue);
}

std::string floatBits(float aValue)
{
    uint32_t sBits;
    memcpy(&sBits, &aValue, sizeof(sBits));
    char sBuffer[16];
    snprintf(sBuffer, sizeof(sBuffer), "%08X", sBits);
    return sBuffer;
}

std::string doubleBits(double aValue)
{
    uint64_t sBits;
    memcpy(&sBits, &aValue, sizeof(sBits));
    char sBuffer[24];
    // The cast matches the argument to %llX, since uint64_t is plain unsigned long on some
    // platforms.
    snprintf(sBuffer, sizeof(sBuffer), "%016llX", (unsigned long long)sBits);
    return sBuffer;
}

// The value the library's own decimal reader gives: the maker stores it unchanged.
std::string readerBits(const char *aText)
{
    // Used for decimals with no exact double, such as 0.1, so that a row does not depend on the
    // compiler rounding its literal as the library does. An exact value such as -125.0 can use
    // doubleBits on a literal.
    double      sValue = 0.0;
    const char *sEnd   = nullptr;
    vqpCStrToDouble(aText, strlen(aText), &sValue, &sEnd);
    return doubleBits(sValue);
}

// The text is passed on as it stands, blanks included. The expectation is written in the format of
// the test's own show function, or as ERR and the code.
struct Case {
    std::string mText;
    std::string mExpect;
};

TEST(IntegerMakers, SmallintChecksTheRangeBeforeTheSyntax)
{
    // "99999x" is both too large and malformed, and its range code 21010010 proves which check
    // comes first; "12x" is in range and gets the syntax code 21011011. Fractions are cut towards
    // zero, so -1.9 gives -1. Leading blanks are skipped but a trailing one is an error. -32768
    // fits an int16_t and is still refused, which makes the accepted range symmetric.
    const Case sCases[] = {
        {"32767", "32767"},         {"-32767", "-32767"},       {"32768", "ERR 21010010"},
        {"-32768", "ERR 21010010"}, {"1.9", "1"},               {"-1.9", "-1"},
        {"", "0"},                  {"   ", "0"},               {" 12", "12"},
        {"1e3", "1000"},            {"nan", "ERR 21010010"},    {"inf", "ERR 21010010"},
        {"-inf", "ERR 21010010"},   {"99999x", "ERR 21010010"}, {"12x", "ERR 21011011"},
        {"12 ", "ERR 21011011"},    {"abc", "ERR 21011011"},    {"1e400", "ERR 21010010"},
        {"9223372036854775808", "ERR 21010010"},
    };
    for (const Case &sCase : sCases) {
        EXPECT_EQ(make<int16_t>(mtcMakeSmallint, sCase.mText, [](int16_t v) { return showInt(v); }),
                  sCase.mExpect)
            << "'" << sCase.mText << "'";
    }
}

TEST(IntegerMakers, IntegerChecksTheSyntaxBeforeTheRange)
{
    // "99999999999x" has both faults, as in the SMALLINT table, but here the syntax code wins.
    // "1e19" lies beyond even 64 bits (about 9.22e18), so it catches a conversion that would wrap
    // before the range is tested.
    const Case sCases[] = {
        {"2147483647", "2147483647"},   {"-2147483647", "-2147483647"},  {"2147483648", "ERR 21010010"},
        {"-2147483648", "ERR 21010010"}, {"99999999999x", "ERR 21011011"}, {"1e10", "ERR 21010010"},
        {"nan", "ERR 21010010"},        {"-0.9", "0"},                   {"", "0"},
        {"1e19", "ERR 21010010"},       {"-1e300", "ERR 21010010"},
    };
    for (const Case &sCase : sCases) {
        EXPECT_EQ(make<int32_t>(mtcMakeInteger, sCase.mText, [](int32_t v) { return showInt(v); }),
                  sCase.mExpect)
            << "'" << sCase.mText << "'";
    }
}

TEST(IntegerMakers, BigintReadsLikeANumericAndRefusesItsNull)
{
    // -9223372036854775808 fits an int64_t, so it gets 21010010, while the values one step past
    // either end of the type get 21048049. The text is rounded to 40 decimal digits before the
    // fraction is cut: 41 nines after the point round up to 1, 40 nines are kept exactly and cut
    // to 0. A trailing blank is accepted here, unlike in the smaller integers. The text may have
    // 1024 characters: 1023 blanks and a digit pass, 1025 blanks fail.
    const Case sCases[] = {
        {"9223372036854775807", "9223372036854775807"},
        {"-9223372036854775807", "-9223372036854775807"},
        {"9223372036854775808", "ERR 21048049"},
        {"-9223372036854775809", "ERR 21048049"},
        {"-9223372036854775808", "ERR 21010010"},
        {"1.5", "1"},
        {"-1.5", "-1"},
        {"0.5", "0"},
        {"-0.5", "0"},
        {" 12 ", "12"},
        {"", "0"},
        {"0." + std::string(41, '9'), "1"},
        {"0." + std::string(40, '9'), "0"},
        {"1e18", "1000000000000000000"},
        {"1e130", "ERR 21010010"},
        {"1e-130", "0"},
        {std::string(1025, ' '), "ERR 21011011"},
        {std::string(1023, ' ') + "1", "1"},
        {"12x", "ERR 21011011"},
        {"nan", "ERR 21011011"},
        {"0x10", "ERR 21011011"},
    };
    for (const Case &sCase : sCases) {
        // Only the first 60 characters go into the message, as some rows are over a thousand long.
        EXPECT_EQ(make<int64_t>(mtcMakeBigint, sCase.mText, [](int64_t v) { return showInt(v); }),
                  sCase.mExpect)
            << "'" << sCase.mText.substr(0, 60) << "'";
    }
}

TEST(FloatMakers, RealRefusesNanAndOverflowAndFlushesTinyValues)
{
    // A tiny negative value must become plain zero bits, not 80000000. At the top, the halfway
    // point between the largest single and 2^128 is about 3.40282357e38: 3.40282356e38 lies below
    // it and rounds down, 3.4028236e38 lies above and overflows. An f serves as the exponent
    // letter, so "1f2" is 100. The 1025 ones get the syntax code, not the overflow code that 1e400
    // gets, so the length limit is applied before the value counts.
    const Case sCases[] = {
        {"1", floatBits(1.0f)},
        {"-2.5", floatBits(-2.5f)},
        {"1e-38", "00000000"},
        {"-1e-38", "00000000"},
        {"1.2e-37", floatBits(1.2e-37f)},
        {"-1.2e-37", floatBits(-1.2e-37f)},
        {"3.4028234e38", floatBits(3.4028234e38f)},
        {"3.40282356e38", floatBits(3.4028234e38f)},  // still rounds down to the largest single
        {"3.4028236e38", "ERR 21010010"},
        {"3.5e38", "ERR 21010010"},
        {"-3.5e38", "ERR 21010010"},
        {"inf", "ERR 21010010"},
        {"-INF", "ERR 21010010"},
        {"1e400", "ERR 21010010"},
        {"-0", "00000000"},
        {"", "00000000"},
        {"   ", "00000000"},
        {"1f2", floatBits(100.0f)},
        {"12 ", "ERR 21011011"},
        {" 12", floatBits(12.0f)},
        {"abc", "ERR 21011011"},
        {std::string(1025, '1'), "ERR 21011011"},
        // A NaN would be stored with (or next to) the NULL's bits: never a value.
        {"nan", "ERR 21011011"},
        {"NaN", "ERR 21011011"},
        {"-nan", "ERR 21011011"},
        {"nan(123)", "ERR 21011011"},
    };
    for (const Case &sCase : sCases) {
        EXPECT_EQ(make<float>(mtcMakeReal, sCase.mText, floatBits), sCase.mExpect) << "'" << sCase.mText << "'";
    }
}

TEST(FloatMakers, DoubleRefusesNanAndOverflowAndFlushesTinyValues)
{
    // 2e-307 is still a normal double (these start near 2.2e-308) but is flushed, so the threshold
    // is the format's own and not the hardware's. Underflow as in 1e-400 is zero, not an error.
    // 1.7976931348623158e308 is written slightly above the largest double yet must be accepted, as
    // it rounds down to it.
    const Case sCases[] = {
        {"0.1", readerBits("0.1")},
        {"-12.5e1", doubleBits(-125.0)},
        {"2e-307", "0000000000000000"},
        {"-2e-307", "0000000000000000"},
        {"3e-307", readerBits("3e-307")},
        {"1.7976931348623157e308", readerBits("1.7976931348623157e308")},
        {"1.7976931348623158e308", readerBits("1.7976931348623158e308")},
        {"1e400", "ERR 21010010"},
        {"-1e400", "ERR 21010010"},
        {"inf", "ERR 21010010"},
        {"1e-400", "0000000000000000"},
        {"-0.0", "0000000000000000"},
        {"", "0000000000000000"},
        {"nan", "ERR 21011011"},
        {"-NAN", "ERR 21011011"},
        {"1.5x", "ERR 21011011"},
    };
    for (const Case &sCase : sCases) {
        EXPECT_EQ(make<double>(mtcMakeDouble, sCase.mText, doubleBits), sCase.mExpect) << "'" << sCase.mText << "'";
    }
}

TEST(IntervalMaker, DaysBecomeSecondsAndMicroseconds)
{
    auto sShow = [](const mtdIntervalValue &v) {
        return std::to_string(v.mSecond) + " " + std::to_string(v.mMicroSecond);
    };
    // The text counts days: 1.5 * 86400 = 129600 seconds, and 0.00001 days is 0.864 seconds, or
    // 864000 microseconds. A negative value carries its sign in the microseconds too, since zero
    // seconds cannot show it. 1e14 days make 8.64e18 seconds, just under the 64-bit limit of about
    // 9.22e18.
    const Case sCases[] = {
        {"1.5", "129600 0"},
        {"-0.5", "-43200 0"},
        {"0.00001", "0 864000"},
        {"-0.00001", "0 -864000"},
        {"-0", "0 0"},
        {"", "0 0"},
        {"1e14", "8640000000000000000 0"},
        {"-1e14", "-8640000000000000000 0"},
        // Seconds beyond 64 bits, infinities and NaN are refused, never wrapped.
        {"1e15", "ERR 21010010"},
        {"-1e15", "ERR 21010010"},
        {"inf", "ERR 21010010"},
        {"1e400", "ERR 21010010"},
        {"nan", "ERR 21011011"},
        {"1d", "ERR 21011011"},
    };
    for (const Case &sCase : sCases) {
        EXPECT_EQ(make<mtdIntervalValue>(mtcMakeInterval, sCase.mText, sShow), sCase.mExpect)
            << "'" << sCase.mText << "'";
    }
}

// Variable formats are built in a buffer larger than the record.
template <typename Record, typename Maker>
std::string makeVariable(Maker aMaker, const std::string &aText, uint32_t aHeader, uint32_t (*aCount)(const uint8_t *),
                         uint32_t (*aDataBytes)(uint32_t))
{
    // The nonzero fill exposes padding that a maker fails to write: "f" must give F0 and the bits
    // "101" must give A0, which leftover EE bits would spoil.
    std::vector<uint8_t> sBuffer(aHeader + aText.size() + 16, 0xEE);
    vqiClearError();
    if (aMaker((Record *)sBuffer.data(), (const uint8_t *)aText.data(), (uint32_t)aText.size()) != 0) {
        return errorText();
    }
    EXPECT_EQ(vqiGetErrorCode(), NO_ERROR);
    uint32_t sCount = aCount(sBuffer.data());
    return std::to_string(sCount) + ":" + hexOf(sBuffer.data() + aHeader, aDataBytes(sCount));
}

// The unit of mLength differs by format: bytes here and in binaryCount, hex digits in nibbleCount,
// bits in bitCount. Each reader must therefore be paired with the matching size function, or
// makeVariable prints the wrong number of bytes.
uint32_t byteCount(const uint8_t *aRecord)
{
    return ((const mtdByteValue *)aRecord)->mLength;
}

uint32_t binaryCount(const uint8_t *aRecord)
{
    return ((const mtdBinaryValue *)aRecord)->mLength;
}

uint32_t nibbleCount(const uint8_t *aRecord)
{
    return ((const mtdNibbleValue *)aRecord)->mLength;
}

uint32_t bitCount(const uint8_t *aRecord)
{
    return ((const mtdBitValue *)aRecord)->mLength;
}

uint32_t sameBytes(uint32_t aCount)
{
    return aCount;
}

// Rounds up, because an odd last digit still takes a byte: 3 digits need 2 bytes.
uint32_t halfBytes(uint32_t aCount)
{
    return (aCount + 1) / 2;
}

// Rounds up to whole bytes: 8 bits need 1, 9 bits need 2, and 0 bits none.
uint32_t eighthBytes(uint32_t aCount)
{
    return (aCount + 7) / 8;
}

TEST(HexMakers, ByteAndBinaryPackTwoDigitsAByte)
{
    // An odd last digit goes into the high half of its byte with a zero below it, so "0a1" ends in
    // 10. Blanks are refused on either side, but an empty text is a valid empty record.
    const Case sCases[] = {
        {"0a1", "2:0A 10"}, {"ABCDEF", "3:AB CD EF"}, {"abcdef", "3:AB CD EF"}, {"00", "1:00"},
        {"", "0:"},         {"1 ", "ERR 21011011"},   {"G", "ERR 21011011"},    {" 1", "ERR 21011011"},
        {"0x1", "ERR 21011011"},
    };
    for (const Case &sCase : sCases) {
        EXPECT_EQ(makeVariable<mtdByteValue>(mtcMakeByte, sCase.mText, MTD_BYTE_HEADER_SIZE, byteCount, sameBytes),
                  sCase.mExpect)
            << "BYTE '" << sCase.mText << "'";
        EXPECT_EQ(makeVariable<mtdBinaryValue>(mtcMakeBinary, sCase.mText, MTD_BINARY_HEADER_SIZE, binaryCount,
                                               sameBytes),
                  sCase.mExpect)
            << "BINARY '" << sCase.mText << "'";
    }
}

TEST(HexMakers, NibbleHoldsAtMost254Digits)
{
    // The count is in digits, so "123" is 3 although it fills two bytes. 254 digits fill 127
    // bytes; one more is a syntax error, not a range error.
    const Case sCases[] = {
        {"123", "3:12 30"},
        {"f", "1:F0"},
        {"", "0:"},
        {std::string(254, '7'), "254:" + hexOf(std::vector<uint8_t>(127, 0x77).data(), 127)},
        {std::string(255, '7'), "ERR 21011011"},
        {"12g", "ERR 21011011"},
    };
    for (const Case &sCase : sCases) {
        EXPECT_EQ(makeVariable<mtdNibbleValue>(mtcMakeNibble, sCase.mText, MTD_NIBBLE_HEADER_SIZE, nibbleCount,
                                               halfBytes),
                  sCase.mExpect)
            << "'" << sCase.mText.substr(0, 20) << "' of " << sCase.mText.size();
    }
}

TEST(HexMakers, BitPacksMostSignificantFirst)
{
    // The first character lands in bit 7. In "0000000001" the tenth bit is the second of the
    // second byte, which gives 40.
    const Case sCases[] = {
        {"101", "3:A0"},
        {"111111111", "9:FF 80"},
        {"00000000", "8:00"},
        {"0000000001", "10:00 40"},
        {"", "0:"},
        {"2", "ERR 21011011"},
        {"10 1", "ERR 21011011"},
    };
    for (const Case &sCase : sCases) {
        EXPECT_EQ(makeVariable<mtdBitValue>(mtcMakeBit, sCase.mText, MTD_BIT_HEADER_SIZE, bitCount, eighthBytes),
                  sCase.mExpect)
            << "'" << sCase.mText << "'";
    }
}

TEST(ContinuationMakers, BytesCarryAPendingHalfByteAcrossPieces)
{
    uint8_t  sData[8] = {0};
    uint32_t sCount   = 0;
    uint8_t  sPending = 0;

    // Three digits give 12 30 and a count of 2 that includes the half-filled byte; the flag says
    // its low half is open.
    ASSERT_EQ(mtcMakeByte2(sData, (const uint8_t *)"123", 3, &sCount, &sPending), 0);
    EXPECT_EQ(sCount, 2u);
    EXPECT_EQ(sPending, 1);
    // The pointer is already past the open byte, so the maker has to reach one byte back: 4
    // completes 34, then 5 opens a new byte and the count becomes 3.
    ASSERT_EQ(mtcMakeByte2(sData + sCount, (const uint8_t *)"45", 2, &sCount, &sPending), 0);
    EXPECT_EQ(sCount, 3u);
    EXPECT_EQ(sPending, 1);
    // This digit only closes the open byte, so the count stays and the flag drops.
    ASSERT_EQ(mtcMakeByte2(sData + sCount, (const uint8_t *)"6", 1, &sCount, &sPending), 0);
    EXPECT_EQ(sCount, 3u);
    EXPECT_EQ(sPending, 0);
    EXPECT_EQ(hexOf(sData, 3), "12 34 56");

    // A bad character leaves count and flag as they were.
    ASSERT_EQ(mtcMakeByte2(sData + sCount, (const uint8_t *)"7", 1, &sCount, &sPending), 0);
    ASSERT_EQ(sPending, 1);
    // The 8 alone would have closed the byte. Failing on the z after it shows that count and flag
    // are stored only when the whole piece is good.
    EXPECT_EQ(mtcMakeByte2(sData + sCount, (const uint8_t *)"8z", 2, &sCount, &sPending), -1);
    EXPECT_EQ(vqiGetErrorCode(), MTC_ERR_INVALID_LITERAL);
    EXPECT_EQ(sCount, 4u);
    EXPECT_EQ(sPending, 1);
}

TEST(ContinuationMakers, NibblesStopAt254)
{
    uint8_t  sData[4] = {0};
    // The count is separate from the data pointer, so a nearly full literal can be played with a
    // small buffer. 253 is odd, hence the offset of 1: the next digit belongs in a low half.
    uint32_t sCount   = 253;

    // 253 + 2 = 255 passes the limit, so not even the first digit may be counted.
    EXPECT_EQ(mtcMakeNibble2(sData, 1, (const uint8_t *)"12", 2, &sCount), -1);
    EXPECT_EQ(vqiGetErrorCode(), MTC_ERR_INVALID_LITERAL);
    EXPECT_EQ(sCount, 253u);

    sData[0] = 0xA0;
    // The new digit must be merged into the low half without losing the A already in the high
    // half.
    ASSERT_EQ(mtcMakeNibble2(sData, 1, (const uint8_t *)"5", 1, &sCount), 0);
    EXPECT_EQ(sCount, 254u);
    EXPECT_EQ(sData[0], 0xA5);

    // A Unicode literal's four digits make two bytes.
    uint8_t  sUnicode[2] = {0};
    uint32_t sDigits     = 0;
    ASSERT_EQ(mtcMakeNibble2(sUnicode, 0, (const uint8_t *)"AC00", 4, &sDigits), 0);
    EXPECT_EQ(sDigits, 4u);
    EXPECT_EQ(hexOf(sUnicode, 2), "AC 00");
}

TEST(ContinuationMakers, BitsFillThePartlyUsedByteFirst)
{
    uint8_t  sData[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    uint32_t sCount   = 0;
    // Address and bit offset are both derived from the running count, and are evaluated before the
    // maker advances it. At 8 bits this moves on to the second byte with offset 0.
    auto     sPiece   = [&](const char *aText) {
        return mtcMakeBit2(sData + sCount / 8, sCount % 8, (const uint8_t *)aText, (uint32_t)strlen(aText), &sCount);
    };

    ASSERT_EQ(sPiece("101"), 0);
    ASSERT_EQ(sPiece("1"), 0);
    ASSERT_EQ(sPiece("0110"), 0);
    ASSERT_EQ(sPiece("1"), 0);
    EXPECT_EQ(sCount, 9u);
    // 101, 1 and 0110 join to 10110110, which is B6. The ninth bit gives 80, so the maker also
    // clears the unused bits of a byte it opens, and the third byte keeps its fill.
    EXPECT_EQ(hexOf(sData, 3), "B6 80 EE");

    EXPECT_EQ(sPiece("1x"), -1);
    EXPECT_EQ(sCount, 9u);
}

TEST(ColumnInitializer, TouchesNothing)
{
    mtcColumn sColumn;
    // A nonzero pattern, so that a call which merely zeroed a field would show up in the memcmp
    // too.
    memset(&sColumn, 0x5A, sizeof(sColumn));
    mtcColumn sBefore = sColumn;
    EXPECT_EQ(mtcInitializeColumn(&sColumn, nullptr, 2, 10, 2), 0);
    EXPECT_EQ(memcmp(&sColumn, &sBefore, sizeof(sColumn)), 0);
}

}  // namespace
