// The canonical 21-byte numeric form: from integers, stored values and text; to
// integers and exact text; and the three-valued comparisons.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/vqi/vqi.h"
#include "mt/mta/mta.h"
#include "mt/mtn/mtn.h"
#include "support/zeph_test_text.h"

namespace {

// Checks conversions into and out of a numeric form made of one sign-and-exponent byte and up to
// twenty base-100 digits, and the comparisons on it. Most tests walk a table, turn the outcome
// into a string and compare that string, so a value and an error can share one column. Inputs for
// the later tests are themselves built by the text reader, which makes its exact-byte test the one
// to look at first when many fail. The error code is shared state, so the helpers clear it before
// a call whose error they report.
constexpr uint32_t NO_ERROR = 0x42000000u;

using zeph::test::errorText;

// A form as hexadecimal bytes with its trailing zero bytes left out.
std::string formHex(const mtaTNumericValue &aForm)
{
    static const char *sDigits = "0123456789ABCDEF";
    // Starts at the first member and walks on into the mantissa, which relies on the form being 21
    // bytes without padding; index 20 is the last.
    const uint8_t     *sBytes  = &aForm.mSignExponent;
    int32_t            sLast   = 20;
    // Stops at index 0, so an empty form still prints "00". Zero bytes between digits are kept:
    // only the tail is dropped.
    while (sLast > 0 && sBytes[sLast] == 0) {
        sLast--;
    }
    std::string sOut;
    for (int32_t i = 0; i <= sLast; i++) {
        if (i > 0) {
            sOut += ' ';
        }
        sOut += sDigits[sBytes[i] >> 4];
        sOut += sDigits[sBytes[i] & 15];
    }
    return sOut;
}

mtaTNumericValue form(std::initializer_list<uint8_t> aBytes)
{
    // Starts from zeros, so a short list leaves the remaining digits zero. The list must not
    // exceed 21 bytes, as the copy does not check.
    mtaTNumericValue sForm{};
    memcpy(&sForm, std::vector<uint8_t>(aBytes).data(), aBytes.size());
    return sForm;
}

std::string fromText(const std::string &aText)
{
    mtaTNumericValue sForm{};
    // Clears what an earlier case left, or the check for no error below would report the wrong
    // text.
    vqiClearError();
    // The length is passed as 16 bits, so the text must be shorter than 65536 bytes.
    if (mtaTNumeric4(&sForm, (const uint8_t *)aText.data(), (uint16_t)aText.size()) != 0) {
        return errorText();
    }
    // Reaching the end of the text is how the reader stops: it is no error.
    EXPECT_EQ(vqiGetErrorCode(), NO_ERROR) << "'" << aText << "'";
    return formHex(sForm);
}

mtaTNumericValue formOf(const std::string &aText)
{
    mtaTNumericValue sForm{};
    // Does not stop the test on failure: a bad text is reported here with its value, and the
    // caller goes on with whatever the form holds.
    EXPECT_EQ(mtaTNumeric4(&sForm, (const uint8_t *)aText.data(), (uint16_t)aText.size()), 0) << aText;
    return sForm;
}

TEST(CanonicalForm, FromIntegers)
{
    // The lead byte is C1 for one base-100 digit before the point and grows by one per further
    // digit. 12345 splits into 1, 23, 45, giving C3 01 17 2D. 10^18 has ten such digits, but only
    // the first is not zero, giving CA 01.
    struct {
        uint64_t    mValue;
        std::string mExpect;
    } sUnsigned[] = {
        {0, "80"},
        {1, "C1 01"},
        {12345, "C3 01 17 2D"},
        {UINT64_MAX, "CA 12 2C 43 2C 07 25 09 37 10 0F"},
        {1000000000000000000ull, "CA 01"},
    };
    for (const auto &sCase : sUnsigned) {
        mtaTNumericValue sForm;
        // The filler would show as EE, since only zero bytes are trimmed, so the conversion has to
        // write the whole form, tail included.
        memset(&sForm, 0xEE, sizeof(sForm));
        ASSERT_EQ(mtaTNumeric2(&sForm, sCase.mValue), 0);
        EXPECT_EQ(formHex(sForm), sCase.mExpect) << sCase.mValue;
    }

    // A negative value keeps its digits and only loses the top bit of the lead byte: 1 is C1 01
    // and -1 is 41 01. INT64_MIN matters because its magnitude does not fit int64_t.
    struct {
        int64_t     mValue;
        std::string mExpect;
    } sSigned[] = {
        {-1, "41 01"},
        {INT64_MIN, "4A 09 16 21 48 03 44 36 4D 3A 08"},
        {INT64_MAX, "CA 09 16 21 48 03 44 36 4D 3A 07"},
        {0, "80"},
    };
    for (const auto &sCase : sSigned) {
        mtaTNumericValue sForm{};
        ASSERT_EQ(mtaTNumeric(&sForm, sCase.mValue), 0);
        EXPECT_EQ(formHex(sForm), sCase.mExpect) << sCase.mValue;
    }
}

TEST(CanonicalForm, FromStoredValues)
{
    // Stored negatives are complemented and must be turned back. In 3D 57 41 2B the lead becomes
    // 80 - 3D = 43 (hexadecimal), and the digits become 99 - 87 = 12, 99 - 65 = 34 and 99 - 43 =
    // 56. Positives are copied. A length of 0 and a lead byte of 00 both give the null form,
    // whatever follows.
    struct {
        std::vector<uint8_t> mStored;  // length byte, then the value
        std::string          mExpect;
    } sCases[] = {
        {{0x02, 0x3F, 0x62}, "41 01"},
        {{0x04, 0x3D, 0x57, 0x41, 0x2B}, "43 0C 22 38"},
        {{0x03, 0xC2, 0x01, 0x17}, "C2 01 17"},
        {{0x02, 0x00, 0x05}, "00"},
        {{0x00}, "00"},
        {{0x01, 0x80}, "80"},
    };
    for (const auto &sCase : sCases) {
        mtaTNumericValue sForm;
        memset(&sForm, 0xEE, sizeof(sForm));
        // For the entry of length 0 the pointer is one past the end, which is allowed as long as
        // nothing is read through it.
        ASSERT_EQ(mtaTNumeric3(&sForm, sCase.mStored.data() + 1, sCase.mStored[0]), 0);
        EXPECT_EQ(formHex(sForm), sCase.mExpect);
    }

    // One byte more than the form can hold. The array is larger still, so even a reader that
    // ignored the limit would stay inside it.
    uint8_t          sLong[23] = {0xC1, 1};
    mtaTNumericValue sForm{};
    EXPECT_EQ(mtaTNumeric3(&sForm, sLong, 22), -1);
    EXPECT_EQ(vqiGetErrorCode(), MTA_ERR_INVALID_NUMERIC);
}

TEST(CanonicalForm, FromTextGivesExactBytesOrItsError)
{
    const std::string s40Nines(40, '9');
    const std::string s39Nines(39, '9');
    // Ends in 0 so that the last digit pair is 20 or 22 depending on how the digits are paired,
    // which the rounding check at the end uses.
    const std::string sFortyDigits = "1" + std::string(38, '2') + "0";  // first not 0, last 0
    // 63 is 99 in hexadecimal, one full digit pair.
    const std::string sNineteen63  = "63 63 63 63 63 63 63 63 63 63 63 63 63 63 63 63 63 63 63";
    // Digits pair up from the decimal point: 12.5 is 12 and 50, and 0.001 is 00 and 10. The
    // largest exponent, FF, holds 10 * 100^62 = 1e125, so 1e126 is an error, while anything below
    // 1e-128 quietly becomes zero. Forty-one nines round up to 1e41, which moves the exponent to
    // D5.
    struct {
        std::string mText;
        std::string mExpect;
    } sCases[] = {
        {"  12.5  ", "C1 0C 32"},
        {"-.5e1", "41 05"},
        {"0.05", "C0 05"},
        {"0.001", "BF 0A"},
        {"1e125", "FF 0A"},
        {"1e126", "ERR 21048049"},
        {"-1e126", "ERR 21048049"},
        {"1e-128", "81 01"},
        {"1e-129", "80"},
        {"", "ERR 2104904A"},
        {" ", "ERR 2104904A"},
        {"-", "ERR 2104904A"},
        {"- 1", "ERR 2104904A"},
        {".", "ERR 2104904A"},
        {"1e", "ERR 2104904A"},
        {"1e-", "ERR 2104904A"},
        {"1e+x", "ERR 2104904A"},
        {"1 e2", "ERR 2104904A"},
        {"\t1", "ERR 2104904A"},
        {"abc", "ERR 2104904A"},
        {"0e5", "ERR 2104904A"},
        {"0.0e5", "80"},
        {"-0", "80"},
        {"0.", "80"},
        {".0", "80"},
        {"1.", "C1 01"},
        {"1.e2", "C2 01"},
        {"1.5 ", "C1 01 32"},
        {" 1.5", "C1 01 32"},
        {"+007", "C1 07"},
        {s40Nines, "D4 " + sNineteen63 + " 63"},
        {s40Nines + "9", "D5 0A"},
        {s39Nines, "D4 09 " + sNineteen63},
        {s39Nines + "5", "D4 " + sNineteen63 + " 5F"},
        {"1e32767", "ERR 21048049"},
        {"1e-99999", "80"},
        {"1e+0000000000000000000000000000002", "C2 01"},
    };
    for (const auto &sCase : sCases) {
        EXPECT_EQ(fromText(sCase.mText), sCase.mExpect) << "'" << sCase.mText << "'";
    }

    // The 41st digit rounds when the point position is even; with an odd one the 40th
    // digit is pushed out and decides instead.
    mtaTNumericValue sEven = formOf("0." + sFortyDigits + "5");
    // With the extra 0 the pairs are 01, 22, 22 and so on. The twentieth ends before the final 0
    // of the forty digits, and that 0 rounds nothing, so 22 stays. Without it the twentieth pair
    // is 20, and the following 5 makes it 21.
    mtaTNumericValue sOdd  = formOf("0.0" + sFortyDigits + "5");
    EXPECT_EQ(sEven.mMantissa[19], 21) << formHex(sEven);
    EXPECT_EQ(sOdd.mMantissa[19], 22) << formHex(sOdd);
}

TEST(CanonicalForm, ToIntegersTruncatesAndChecksTheRange)
{
    // Fractions are cut towards zero, so -123.999 gives -123. The unsigned conversion refuses -0.5
    // although its whole part is 0, so the sign counts even when nothing is left. The long values
    // sit on either side of 2^64, 2^63 and -2^63.
    struct {
        std::string mText;
        std::string mUnsigned;
        std::string mSigned;
    } sCases[] = {
        {"123.999", "123", "123"},
        {"-123.999", "ERR 21048049", "-123"},
        {"0.5", "0", "0"},
        {"-0.5", "ERR 21048049", "0"},
        {"0", "0", "0"},
        {"18446744073709551615", "18446744073709551615", "ERR 21048049"},
        {"18446744073709551616", "ERR 21048049", "ERR 21048049"},
        {"9223372036854775807", "9223372036854775807", "9223372036854775807"},
        {"9223372036854775808", "9223372036854775808", "ERR 21048049"},
        {"-9223372036854775808", "ERR 21048049", "-9223372036854775808"},
        {"-9223372036854775809", "ERR 21048049", "ERR 21048049"},
        {"1e30", "ERR 21048049", "ERR 21048049"},
        {"1e-30", "0", "0"},
    };
    for (const auto &sCase : sCases) {
        mtaTNumericValue sForm = formOf(sCase.mText);
        uint64_t         sU    = 0;
        int64_t          sS    = 0;
        // Cleared before each conversion, so that the error text belongs to this call and not to
        // the one before.
        vqiClearError();
        EXPECT_EQ(mtaUint64(&sU, &sForm) == 0 ? std::to_string(sU) : errorText(), sCase.mUnsigned) << sCase.mText;
        vqiClearError();
        EXPECT_EQ(mtaSint64(&sS, &sForm) == 0 ? std::to_string(sS) : errorText(), sCase.mSigned) << sCase.mText;
    }

    uint64_t sU = 0;
    int64_t  sS = 0;
    // Null has an error code of its own, so a caller can tell it from a value out of range.
    EXPECT_EQ(mtaUint64(&sU, &mtaTNumericNULL), -1);
    EXPECT_EQ(vqiGetErrorCode(), MTA_ERR_NULL_VALUE);
    EXPECT_EQ(mtaSint64(&sS, &mtaTNumericNULL), -1);
    EXPECT_EQ(vqiGetErrorCode(), MTA_ERR_NULL_VALUE);
}

// Exact text with a maximum: the text, its stored length and the result.
std::string exact(const mtaTNumericValue &aForm, uint16_t aMaximum)
{
    // Two length bytes, the text, and eight guard bytes that take a small overrun without damaging
    // the heap.
    std::vector<uint8_t> sBuffer(2 + aMaximum + 8, 0xEE);
    mtaVarchar          *sVarchar = (mtaVarchar *)sBuffer.data();
    vqiClearError();
    int32_t     sRc     = mtaVarcharExact2(sVarchar, aMaximum, &aForm);
    // The length is stored high byte first, so it is put together by hand whatever the byte order
    // of the machine.
    uint16_t    sLength = (uint16_t)((sVarchar->mLength[0] << 8) | sVarchar->mLength[1]);
    std::string sText((const char *)sVarchar->mValue, sLength);
    EXPECT_EQ(sBuffer[2 + aMaximum], 0xEE) << "wrote past the maximum";
    // Text that was cut is returned along with the error, because the part that did fit must be
    // stored with its length.
    if (sRc != 0) {
        return sText + " " + errorText();
    }
    return sText;
}

TEST(CanonicalForm, ToExactText)
{
    // 41 0C 22 is -12.34, written -1.234E+1 in nine characters: a maximum of 9 succeeds, and 8
    // cuts off the last one. An exponent of zero is left out, as in 3.14159. A pair below 10 keeps
    // its leading zero inside the number, but a trailing zero goes: 01 0A is 1.10 and prints as
    // 1.1. Null is empty text without an error, unlike zero with no room.
    struct {
        mtaTNumericValue mForm;
        uint16_t         mMaximum;
        std::string      mExpect;
    } sCases[] = {
        {formOf("12.5"), 60, "1.25E+1"},
        {formOf("3.14159"), 60, "3.14159"},
        {formOf("0.001"), 60, "1E-3"},
        {formOf("100"), 60, "1E+2"},
        {formOf("1e125"), 60, "1E+125"},
        {formOf("-271828.1828"), 60, "-2.718281828E+5"},
        {formOf("-1e-128"), 60, "-1E-128"},
        {form({0x41, 0x0C, 0x22}), 4, "-1.2 ERR 2104A04B"},
        {form({0x41, 0x0C, 0x22}), 8, "-1.234E+ ERR 2104A04B"},
        {form({0x41, 0x0C, 0x22}), 9, "-1.234E+1"},
        {form({0xC1, 0x0A, 0x00, 0x00, 0x05}), 60, "1.0000005E+1"},
        {form({0xC1, 0x01, 0x0A}), 60, "1.1"},
        {form({0xC0, 0x05}), 60, "5E-2"},
        {form({0xC2, 0x32}), 60, "5E+3"},
        {mtaTNumericZERO, 60, "0"},
        {mtaTNumericZERO, 0, " ERR 2104A04B"},
        {mtaTNumericNULL, 60, ""},
    };
    for (const auto &sCase : sCases) {
        EXPECT_EQ(exact(sCase.mForm, sCase.mMaximum), sCase.mExpect) << formHex(sCase.mForm);
    }

    // From a stored value: -0.0001 is 02 41 62.
    uint8_t     sBuffer[2 + 60];
    mtaVarchar *sVarchar  = (mtaVarchar *)sBuffer;
    uint8_t     sStored[] = {0x41, 0x62};
    // The value bytes are passed without the length byte, and their count goes in separately.
    ASSERT_EQ(mtaVarcharExact(sVarchar, 60, sStored, 2), 0);
    // The low length byte is enough for a text this short.
    EXPECT_EQ(std::string((const char *)sVarchar->mValue, sVarchar->mLength[1]), "-1E-4");
}

TEST(CanonicalForm, ComparisonsAreThreeValued)
{
    // A null on either side makes the answer null, not false. Of two negatives the one with the
    // larger digits is the smaller: -12.5 (41 0C 32) lies below -1 (41 01), so their byte order
    // has to be reversed. For 100 against 99 the exponent decides, C2 against C1, although the
    // first digit is smaller.
    struct {
        mtaTNumericValue mLeft;
        mtaTNumericValue mRight;
        int32_t          mGreaterEqual;
        int32_t          mLessEqual;
    } sCases[] = {
        {mtaTNumericNULL, formOf("1"), MTA_NULL, MTA_NULL},
        {formOf("1"), mtaTNumericNULL, MTA_NULL, MTA_NULL},
        {mtaTNumericZERO, formOf("-0.5"), MTA_TRUE, MTA_FALSE},
        {mtaTNumericZERO, formOf("0.5"), MTA_FALSE, MTA_TRUE},
        {mtaTNumericZERO, mtaTNumericZERO, MTA_TRUE, MTA_TRUE},
        {formOf("0.5"), mtaTNumericZERO, MTA_TRUE, MTA_FALSE},
        {formOf("-0.5"), mtaTNumericZERO, MTA_FALSE, MTA_TRUE},
        {formOf("-1"), formOf("-12.5"), MTA_TRUE, MTA_FALSE},
        {formOf("-12.5"), formOf("-1"), MTA_FALSE, MTA_TRUE},
        {formOf("-12.5"), formOf("-12.6"), MTA_TRUE, MTA_FALSE},
        {formOf("12.5"), formOf("12.5"), MTA_TRUE, MTA_TRUE},
        {formOf("12.5"), formOf("12.6"), MTA_FALSE, MTA_TRUE},
        {formOf("100"), formOf("99"), MTA_TRUE, MTA_FALSE},
        {formOf("-100"), formOf("1"), MTA_FALSE, MTA_TRUE},
    };
    for (const auto &sCase : sCases) {
        int32_t sResult = -1;
        // The call succeeds even for nulls: unknown is a result delivered through the pointer, not
        // an error.
        EXPECT_EQ(mtaGreaterEqual(&sResult, &sCase.mLeft, &sCase.mRight), 0);
        EXPECT_EQ(sResult, sCase.mGreaterEqual) << formHex(sCase.mLeft) << " >= " << formHex(sCase.mRight);
        EXPECT_EQ(mtaLessEqual(&sResult, &sCase.mLeft, &sCase.mRight), 0);
        EXPECT_EQ(sResult, sCase.mLessEqual) << formHex(sCase.mLeft) << " <= " << formHex(sCase.mRight);
    }
}

TEST(CanonicalForm, ConstantsHoldTheirBytes)
{
    EXPECT_EQ(formHex(mtaTNumericNULL), "00");
    EXPECT_EQ(formHex(mtaTNumericZERO), "80");
    EXPECT_EQ(formHex(mtaTNumericONE), "C1 01");
    EXPECT_EQ(formHex(mtaTNumericTWELVE), "C1 0C");
    // The byte dump reads the form as one run of 21 bytes, so padding or a changed size would
    // break it.
    EXPECT_EQ(sizeof(mtaTNumericValue), 21u);
}

}  // namespace
