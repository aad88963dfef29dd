// The server's decimal value: texts to exact bytes, rounding to a column and to places,
// the canonical form's conversion and the integer conversion, with their errors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/vqi/vqi.h"
#include "mt/mtcc/mtc.h"
#include "support/zeph_test_text.h"

namespace {

// The code vqiGetErrorCode gives after vqiClearError when nothing has failed since. readNumeric
// compares against it to show that a conversion returning 0 leaves no error set.
constexpr uint32_t NO_ERROR = 0x42000000u;

using zeph::test::hexOf;
using zeph::test::errorText;

// The dump is one length byte, then an exponent byte and base-100 digits. 123.4 is 04 C2 01 17 28:
// digits 1, 23 and 40, with C2 placing the first at the hundreds. Negatives store 0x100 minus the
// positive exponent byte and 99 minus each digit, so -120 is 03 3E 62 4F. A NULL prints as 00,
// zero as 01 80.
std::string numericHex(const mtdNumericValue &aValue)
{
    // The read starts at mLength and runs on into the bytes behind it, so it relies on the
    // exponent and mantissa following the length without padding.
    return hexOf(&aValue.mLength, 1u + aValue.mLength);
}

// Reads a text with a limit of mantissa bytes; the bytes or the error.
std::string readNumeric(const std::string &aText, uint32_t aMaximum = 20)
{
    mtdNumericValue sValue{};
    vqiClearError();
    if (mtcMakeNumeric(&sValue, aMaximum, (const uint8_t *)aText.data(), (uint32_t)aText.size()) != 0) {
        return errorText();
    }
    EXPECT_EQ(vqiGetErrorCode(), NO_ERROR) << aText;
    return numericHex(sValue);
}

// Builds operands for the later tests with the full 20 mantissa bytes. An empty text gives a NULL,
// which several tables rely on; a text that is not a number fails the test here but still returns
// a value.
mtdNumericValue numeric(const std::string &aText)
{
    mtdNumericValue sValue{};
    EXPECT_EQ(mtcMakeNumeric(&sValue, 20, (const uint8_t *)aText.data(), (uint32_t)aText.size()), 0) << aText;
    return sValue;
}

struct TextCase {
    std::string mText;
    // Counts base-100 digits, not decimal ones. With a limit of 1, 995 is the digits 9 and 95; the
    // 95 rounds the 9 up to 10, giving 02 C2 0A, which is 1000.
    uint32_t    mMaximum;
    std::string mExpect;
};

// Digits past the limit round half away from zero, and the carry may move the exponent: 9999 with
// one digit becomes 100 times 100, stored as C3 01. A carry past the largest exponent is an error,
// as 9.99999e125 with two digits shows.
TEST(NumericFromText, TextsGiveExactBytesOrTheirError)
{
    // Forty nines fill exactly twenty base-100 digits. With one more nine the carry runs through
    // every digit and leaves a single 10 under the next exponent, D5 0A.
    const std::string s40Nines(40, '9');
    // The 39 digits split into 1, eighteen times 11, and 89, which is twenty base-100 digits. The
    // appended .5 is a further digit of 50, just enough to turn 89 into 90, the final 5A.
    const std::string s39Digits = std::string(37, '1') + "89";
    // The exponent byte bounds the range. 1e125 is 10 times 100^62, and C1 plus 62 is FF, the last
    // byte there is; 1e126 is therefore an error. Values too small do not fail: 1e-128 still has
    // byte 81, while 1e-129 becomes zero.
    const TextCase    sCases[] = {
        // Layout examples.
        {"1", 20, "02 C1 01"},
        {"-1", 20, "02 3F 62"},
        {"120", 20, "03 C2 01 14"},
        {"-120", 20, "03 3E 62 4F"},
        {"123.4", 20, "04 C2 01 17 28"},
        {"0.5", 20, "02 C0 32"},
        {"0.05", 20, "02 C0 05"},
        {"-0.5", 20, "02 40 31"},
        {"1e125", 20, "02 FF 0A"},
        {"1e-128", 20, "02 81 01"},
        {"0", 20, "01 80"},
        // Zero whatever the sign and exponent, leading zeros, blanks.
        {"-0", 20, "01 80"},
        {"0.000e5", 20, "01 80"},
        {"000120.00", 20, "03 C2 01 14"},
        {" 1", 20, "02 C1 01"},
        {"1 ", 20, "02 C1 01"},
        {"\t1\t", 20, "02 C1 01"},
        {"+1", 20, "02 C1 01"},
        // Points and exponents.
        {"-.5", 20, "02 40 31"},
        {"5.", 20, "02 C1 05"},
        {"5.e3", 20, "02 C2 32"},
        {"1E+5", 20, "02 C3 0A"},
        {"1e-5", 20, "02 BE 0A"},
        {"1e-129", 20, "01 80"},
        {"1e-99999999999", 20, "01 80"},
        {"-1e-200", 20, "01 80"},
        // Limits of the value and of the mantissa.
        {"1e126", 20, "ERR 21010010"},
        {"-1e126", 20, "ERR 21010010"},
        {"9.9e125", 20, "02 FF 63"},
        {"1e100000001", 20, "ERR 21010010"},
        {"0e100000001", 20, "ERR 21010010"},
        {s40Nines, 20, "15 D4 63 63 63 63 63 63 63 63 63 63 63 63 63 63 63 63 63 63 63 63"},
        {s40Nines + "9", 20, "02 D5 0A"},
        {"-" + s40Nines + "9", 20, "02 2B 59"},
        {"0." + s40Nines + "9", 20, "02 C1 01"},
        {s39Digits + ".5", 20,
         "15 D4 01 0B 0B 0B 0B 0B 0B 0B 0B 0B 0B 0B 0B 0B 0B 0B 0B 0B 0B 5A"},
        {"1." + std::string(100, '0') + "1", 20, "02 C1 01"},
        {"995", 1, "02 C2 0A"},
        {"9999", 1, "02 C3 01"},
        {"-155", 1, "02 3E 61"},
        {"-145", 1, "02 3E 62"},
        {"123456", 2, "03 C3 0C 23"},
        {"9.99999e125", 2, "ERR 21010010"},
        // Not numbers.
        {"   ", 20, "ERR 21011011"},
        {"\t", 20, "ERR 21011011"},
        {"\n1", 20, "ERR 21011011"},
        {"+ 1", 20, "ERR 21011011"},
        {"-", 20, "ERR 21011011"},
        {"1 1", 20, "ERR 21011011"},
        {"1e 5", 20, "ERR 21011011"},
        {"1.2.3", 20, "ERR 21011011"},
        {"1e", 20, "ERR 21011011"},
        {"1e+", 20, "ERR 21011011"},
        {".e3", 20, "ERR 21011011"},
        {".", 20, "ERR 21011011"},
        {"0x10", 20, "ERR 21011011"},
        {"nan", 20, "ERR 21011011"},
        {"1,5", 20, "ERR 21011011"},
        {std::string("1\0", 2), 20, "ERR 21011011"},
    };
    for (const TextCase &sCase : sCases) {
        EXPECT_EQ(readNumeric(sCase.mText, sCase.mMaximum), sCase.mExpect)
            << "text '" << sCase.mText << "' max " << sCase.mMaximum;
    }
}

TEST(NumericFromText, EmptyOrAbsentTextIsNull)
{
    mtdNumericValue sValue{};
    // A stale length shows that the call itself stores the 0 of a NULL, rather than leaving a
    // cleared value alone.
    sValue.mLength = 9;
    EXPECT_EQ(mtcMakeNumeric(&sValue, 20, nullptr, 5), 0);
    EXPECT_EQ(sValue.mLength, 0);
    sValue.mLength = 9;
    EXPECT_EQ(mtcMakeNumeric(&sValue, 20, (const uint8_t *)"1", 0), 0);
    EXPECT_EQ(sValue.mLength, 0);
}

TEST(NumericFromText, WritesNoMoreThanTheGivenMantissaBytes)
{
    // The caller sizes the buffer as 2 + maximum bytes; a guard byte must survive.
    uint8_t sBuffer[2 + 3 + 1];
    memset(sBuffer, 0xEE, sizeof(sBuffer));
    // The text splits into 1, 23, 45, 67 and so on, with the first digit at 100^7, hence C8. Three
    // digits are kept and 67 rounds 45 up to 46, the 2E. Length, exponent and mantissa take five
    // bytes, so the sixth must still be EE.
    ASSERT_EQ(mtcMakeNumeric((mtdNumericValue *)sBuffer, 3, (const uint8_t *)"123456789012345", 15), 0);
    EXPECT_EQ(hexOf(sBuffer, 6), "04 C8 01 17 2E EE");
}

struct CanonizeCase {
    std::string mValue;
    int32_t     mPrecision;
    // A negative scale rounds left of the point: 123 at scale -1 becomes 120, and 155 at scale -2
    // becomes 200.
    int32_t     mScale;
    std::string mExpect;  // result bytes, "unchanged" or the error
};

// The precision is checked after rounding, against precision minus scale integer digits. 999.5 as
// (3,0) rounds to 1000 and fails, while 99.95 as (4,1) rounds to 100.0 and fits. With (38,38) no
// integer digit is left, so 1 fails and 0.1 passes.
TEST(NumericCanonize, RoundsToTheScaleAndChecksThePrecision)
{
    const CanonizeCase sCases[] = {
        {"999.5", 3, 0, "ERR 21010010"},
        {"-999.5", 3, 0, "ERR 21010010"},
        {"999.4", 3, 0, "03 C2 09 63"},
        {"99.95", 4, 1, "02 C2 01"},
        {"0.4", 1, 0, "01 80"},
        {"-0.5", 1, 0, "02 3F 62"},
        {"123", 2, -1, "03 C2 01 14"},
        {"155", 1, -2, "02 C2 02"},
        {"150", 3, -1, "unchanged"},
        {"1", 38, 38, "ERR 21010010"},
        {"0.1", 38, 38, "unchanged"},
        {"0.005", 2, 2, "02 C0 01"},
        {"12.345", 5, 2, "03 C1 0C 23"},
        {"-12.345", 5, 2, "03 3F 57 40"},
        {"12.3", 5, 2, "unchanged"},
        {"1000", 3, 0, "ERR 21010010"},
        {"999", 3, 0, "unchanged"},
        {"9.5", 1, 0, "ERR 21010010"},  // rounds to 10 within the same base-100 exponent
        {"1e-128", 38, 0, "01 80"},
    };
    for (const CanonizeCase &sCase : sCases) {
        mtdNumericValue sSource  = numeric(sCase.mValue);
        mtdNumericValue sResult{};
        // Neither 0 nor 1, so a call that never sets the flag is noticed.
        uint8_t         sChanged = 7;
        std::string     sGot;

        vqiClearError();
        if (mtcNumericCanonize(&sSource, &sResult, sCase.mPrecision, sCase.mScale, &sChanged) != 0) {
            sGot = errorText();
            EXPECT_EQ(sChanged, 1) << sCase.mValue;
        } else if (sChanged == 0) {
            // A flag of 0 means the source already fits the column. The destination then holds
            // nothing, and a caller must go on using the source.
            sGot = "unchanged";
            EXPECT_EQ(sResult.mLength, 0) << "the destination must not be written";
        } else {
            EXPECT_EQ(sChanged, 1);
            sGot = numericHex(sResult);
        }
        EXPECT_EQ(sGot, sCase.mExpect) << sCase.mValue << " (" << sCase.mPrecision << "," << sCase.mScale << ")";
    }
}

TEST(NumericCanonize, NullAndZeroAreLeftAlone)
{
    // The empty text becomes a NULL. Both values skip rounding and the precision check, and the
    // flag starts at 1 to show that it is reset.
    for (const std::string &sText : {std::string(), std::string("0")}) {
        mtdNumericValue sSource = numeric(sText);
        mtdNumericValue sResult{};
        uint8_t         sChanged = 1;
        EXPECT_EQ(mtcNumericCanonize(&sSource, &sResult, 1, 0, &sChanged), 0);
        EXPECT_EQ(sChanged, 0) << "'" << sText << "'";
    }
}

TEST(NumericFromCanonicalForm, CopiesPositivesAndComplementsNegatives)
{
    // The form has no length byte, so the conversion finds the length by dropping trailing zero
    // bytes; zeros before a last nonzero digit stay, as the 21-byte case shows. For a negative the
    // exponent becomes 0x80 minus the byte and each digit 99 minus itself: 3F 01 gives 41 62.
    struct {
        uint8_t     mForm[21];
        std::string mExpect;
    } sCases[] = {
        {{0x00}, "00"},
        {{0x80}, "01 80"},
        {{0x3F, 0x01}, "02 41 62"},
        {{0xC2, 0x01, 0x17}, "03 C2 01 17"},
        {{0xC1, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x07},
         "15 C1 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 07"},
    };
    for (const auto &sCase : sCases) {
        mtdNumericValue sValue{};
        mtcMakeNumeric2(&sValue, sCase.mForm);
        EXPECT_EQ(numericHex(sValue), sCase.mExpect);
    }
}

// The fraction is dropped before the range check, so 9223372036854775807.9 still converts. Both
// ends of the 64-bit range are accepted and one step past either is an error; 18446744073709551616
// is 2^64, which would wrap to 0 if the sum were not checked.
TEST(NumericToInteger, TruncatesTowardZeroWithinSixtyFourBits)
{
    struct {
        std::string mText;
        std::string mExpect;
    } sCases[] = {
        {"1.5", "1"},
        {"-1.5", "-1"},
        {"99.99", "99"},
        {"-0.5", "0"},
        {"0", "0"},
        {"1e18", "1000000000000000000"},
        {"9223372036854775807", "9223372036854775807"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"9223372036854775807.9", "9223372036854775807"},
        {"9223372036854775808", "ERR 21010010"},
        {"-9223372036854775809", "ERR 21010010"},
        {"1e19", "ERR 21010010"},
        {"1e40", "ERR 21010010"},
        {"18446744073709551616", "ERR 21010010"},
    };
    for (const auto &sCase : sCases) {
        mtdNumericValue sValue = numeric(sCase.mText);
        int64_t         sResult = 0;
        vqiClearError();
        std::string sGot = (mtcNumeric2Slong(&sResult, &sValue) == 0) ? std::to_string(sResult) : errorText();
        EXPECT_EQ(sGot, sCase.mExpect) << sCase.mText;
    }

    // An integer cannot express NULL, so the call fails with its own error code instead of giving
    // 0.
    mtdNumericValue sNull{};
    int64_t         sResult = 0;
    EXPECT_EQ(mtcNumeric2Slong(&sResult, &sNull), -1);
    EXPECT_EQ(vqiGetErrorCode(), MTC_ERR_NULL_NUMBER);
}

// The places are a number too and are truncated to an integer first: 1.9 rounds to one place and
// -0.5 to none. Places beyond the digits change nothing or give zero, but places that do not fit
// 64 bits are an error. A NULL or zero value is returned before the places are looked at, so zero
// with NULL places is zero.
TEST(NumericRound, RoundsHalfAwayFromZeroToPlaces)
{
    struct {
        std::string mValue;
        std::string mPlaces;
        std::string mExpect;  // the text of the expected value, "null" or the error
    } sCases[] = {
        {"123.456", "2", "123.46"},
        {"123.455", "2", "123.46"},
        {"-123.455", "2", "-123.46"},
        {"123.5", "0", "124"},
        {"155", "-1", "160"},
        {"155", "-2", "200"},
        {"155", "-3", "0"},
        {"999.5", "0", "1000"},
        {"0.005", "2", "0.01"},
        {"0.004", "2", "0"},
        {"1.25", "1.9", "1.3"},
        {"1.25", "-0.5", "1"},
        {"123.456", "1000", "123.456"},
        {"123.456", "-1000", "0"},
        {"5e124", "-125", "1e125"},
        {"4.9e124", "-125", "0"},
        {"9.99e125", "-125", "ERR 21010010"},
        {"5e125", "-126", "ERR 21010010"},
        {"5e-128", "127", "1e-127"},
        {"1", "1e19", "ERR 21010010"},
        {"1", "", "ERR 21047048"},
        {"", "2", "null"},
        {"0", "", "0"},
    };
    for (const auto &sCase : sCases) {
        mtdNumericValue sValue  = numeric(sCase.mValue);
        mtdNumericValue sPlaces = numeric(sCase.mPlaces);
        mtdNumericValue sResult{};
        std::string     sGot;
        std::string     sExpect = sCase.mExpect;

        vqiClearError();
        if (mtcRoundFloat(&sResult, &sValue, &sPlaces) != 0) {
            sGot = errorText();
        } else {
            sGot = numericHex(sResult);
            if (sExpect == "null") {
                sExpect = "00";
            } else {
                // The expected text goes through the same conversion, so the comparison is of
                // exact bytes and also requires the result to carry no trailing zero digits.
                sExpect = numericHex(numeric(sExpect));
            }
        }
        EXPECT_EQ(sGot, sExpect) << sCase.mValue << " to " << sCase.mPlaces << " places";
    }
}

}  // namespace
