// Decimal text to double with the library's own rounding, and digit strings of doubles.
// Expected bits come from a separate model of the reading steps (gather up to twenty
// digits, long division of the fraction, scaling ten by ten, one rounding half up), not
// from the platform's text-to-number functions: where the two differ (1e23, the
// largest double, DBL_MIN, 2^53 + 1), the library's result is the intended one.

#include "core/vqp/vqp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace {

uint64_t bitsOf(double aValue)
{
    uint64_t sBits;
    std::memcpy(&sBits, &aValue, sizeof(sBits));
    return sBits;
}

constexpr size_t kWhole = static_cast<size_t>(-1);  // bound: up to the terminator

struct ReadCase {
    const char *mText;
    size_t mBound;
    uint64_t mBits;
    ptrdiff_t mEnd;  // offset of the first byte not consumed
    vqp_rc_t mRc;
};

const ReadCase kReads[] = {
    // Shapes of text and where reading stops.
    {"  -12.5e1", kWhole, 0xc05f400000000000, 9, 0},
    {"1e", kWhole, 0x3ff0000000000000, 1, 0},
    {"1e+", kWhole, 0x3ff0000000000000, 1, 0},
    {"1f2", kWhole, 0x4059000000000000, 3, 0},
    {"1E2x", kWhole, 0x4059000000000000, 3, 0},
    {"0x1A", kWhole, 0, 1, 0},
    {".", kWhole, 0, 1, 0},
    {".5", kWhole, 0x3fe0000000000000, 2, 0},
    {"abc", kWhole, 0, 0, 0},
    {"  abc", kWhole, 0, 2, 0},
    {" -x", kWhole, 0, 1, 0},
    {" +", kWhole, 0, 1, 0},
    {"", kWhole, 0, 0, 0},
    {"   ", kWhole, 0, 3, 0},
    {"-0.0", kWhole, 0, 4, 0},
    {"-0e5", kWhole, 0, 4, 0},
    {"0.000", kWhole, 0, 5, 0},
    {"+7", kWhole, 0x401c000000000000, 2, 0},
    // Words.
    {"nan(123)", kWhole, 0x7fffffffffffffff, 8, 0},
    {"-NaN", kWhole, 0x7fffffffffffffff, 4, 0},
    {"nan(12", kWhole, 0x7fffffffffffffff, 3, 0},
    {"nan(1)", 3, 0x7fffffffffffffff, 3, 0},
    {"nan(1)", 5, 0x7fffffffffffffff, 3, 0},  // the ')' lies beyond the bound
    {"-inf", kWhole, 0xfff0000000000000, 4, 0},
    {"INFINITY", kWhole, 0x7ff0000000000000, 3, 0},
    {"in", kWhole, 0, 0, 0},
    // Exact values and nearest doubles.
    {"0.5", kWhole, 0x3fe0000000000000, 3, 0},
    {"0.1", kWhole, 0x3fb999999999999a, 3, 0},
    {"123.456", kWhole, 0x405edd2f1a9fbe77, 7, 0},
    {"0.000123", kWhole, 0x3f201f31f46ed246, 8, 0},
    {"0.30000000000000004", kWhole, 0x3fd3333333333334, 19, 0},
    {"3.14159265358979323846264338", kWhole, 0x400921fb54442d18, 28, 0},
    {"1e22", kWhole, 0x4480f0cf064dd592, 4, 0},
    {"1e23", kWhole, 0x44b52d02c7e14af7, 4, 0},
    {"9007199254740993", kWhole, 0x4340000000000001, 16, 0},  // half way: rounds up
    {"18446744073709551615", kWhole, 0x43f0000000000000, 20, 0},
    // Integers longer than the gathered digits: the rest scaled back in by ten.
    {"18446744073709551616", kWhole, 0x43f0000000000000, 20, 0},
    {"1234567890123456789012345", kWhole, 0x44f056e0f36a6444, 25, 0},
    // Overflow, underflow and subnormals.
    {"1.7976931348623157e308", kWhole, 0x7feffffffffffffe, 22, 0},
    {"1.7976931348623159e308", kWhole, 0x7fefffffffffffff, 22, 0},
    {"1e309", kWhole, 0x7ff0000000000000, 5, ERANGE},
    {"-1e309", kWhole, 0xfff0000000000000, 6, ERANGE},
    {"1e-400", kWhole, 0, 6, ERANGE},
    {"-1e-400", kWhole, 0x8000000000000000, 7, ERANGE},
    {"2.2250738585072014e-308", kWhole, 0x000fffffffffffff, 23, 0},
    {"1.1125369292536007e-308", kWhole, 0x0007ffffffffffff, 23, 0},
    {"1e-310", kWhole, 0x000012688b70e62b, 6, 0},
    {"1.5e-320", kWhole, 0x0000000000000bdc, 8, 0},
    {"4.9e-324", kWhole, 0, 8, ERANGE},
    // Exponents beyond 64 bits, and huge ones that must still finish at once.
    {"1e99999999999999999999", kWhole, 0x7ff0000000000000, 22, ERANGE},
    {"-1e99999999999999999999", kWhole, 0xfff0000000000000, 23, ERANGE},
    {"1e-99999999999999999999", kWhole, 0, 23, ERANGE},
    {"-1e-99999999999999999999", kWhole, 0x8000000000000000, 24, ERANGE},
    {"0e99999999999999999999", kWhole, 0, 22, 0},
    {"1e1000000000000000000", kWhole, 0x7ff0000000000000, 21, ERANGE},
    {"1e-1000000000000000000", kWhole, 0, 22, ERANGE},
    {"1e18446744073709551615", kWhole, 0x7ff0000000000000, 22, ERANGE},
    // The bound ends the text.
    {"123456", 3, 0x405ec00000000000, 3, 0},
    {"1.5", 2, 0x3ff0000000000000, 2, 0},
    {"1e5", 2, 0x3ff0000000000000, 1, 0},
    {"-5", 1, 0, 0, 0},
};

TEST(VqpDouble, ReadsTextWithItsOwnRounding)
{
    for (const ReadCase &c : kReads) {
        SCOPED_TRACE(std::string("text: '") + c.mText + "' bound " + std::to_string(static_cast<int64_t>(c.mBound)));
        double sValue = 42.0;
        const char *sEnd = nullptr;
        size_t sBound = c.mBound == kWhole ? std::strlen(c.mText) + 1 : c.mBound;
        auto sStart = std::chrono::steady_clock::now();
        EXPECT_EQ(vqpCStrToDouble(c.mText, sBound, &sValue, &sEnd), c.mRc);
        EXPECT_LT(std::chrono::steady_clock::now() - sStart, std::chrono::seconds(1));
        EXPECT_EQ(bitsOf(sValue), c.mBits) << std::hex << "got 0x" << bitsOf(sValue);
        EXPECT_EQ(sEnd - c.mText, c.mEnd);
    }
}

TEST(VqpDouble, ReadsOnlyWithinTheBoundOfUnterminatedText)
{
    // Heap blocks of exactly the text's size: a read past them is caught by the sanitizer.
    const char *kTexts[] = {"nan(", "nan(12", "  12.5", "1e-7", "0.000", "inf"};
    for (const char *sText : kTexts) {
        SCOPED_TRACE(sText);
        size_t sLength = std::strlen(sText);
        std::unique_ptr<char[]> sBlock(new char[sLength]);
        std::memcpy(sBlock.get(), sText, sLength);
        double sValue = 0.0;
        const char *sEnd = nullptr;
        vqpCStrToDouble(sBlock.get(), sLength, &sValue, &sEnd);
        EXPECT_LE(sEnd - sBlock.get(), static_cast<ptrdiff_t>(sLength));
    }
    double sValue = 0.0;
    EXPECT_EQ(vqpCStrToDouble(nullptr, 4, &sValue, nullptr), EFAULT);
}

struct DigitCase {
    int32_t mMode;
    int32_t mCount;
    double mValue;
    int32_t mResult;
    const char *mDigits;  // null for infinity and not-a-number
    int32_t mPoint;
    vqp_bool_t mNegative;
};

const DigitCase kDigits[] = {
    {VQP_DOUBLE_MODE_SHORTEST, 6, 1234567.0, VQP_DOUBLE_FINITE, "123457", 7, VQP_FALSE},
    {VQP_DOUBLE_MODE_SHORTEST, 6, 0.0001, VQP_DOUBLE_FINITE, "00001", 1, VQP_FALSE},
    {VQP_DOUBLE_MODE_SHORTEST, 6, -2.5e-10, VQP_DOUBLE_FINITE, "25", -9, VQP_TRUE},
    {VQP_DOUBLE_MODE_SHORTEST, 6, 100.0, VQP_DOUBLE_FINITE, "100", 3, VQP_FALSE},
    {VQP_DOUBLE_MODE_SIGNIFICANT, 3, 0.000123456, VQP_DOUBLE_FINITE, "123", -3, VQP_FALSE},
    {VQP_DOUBLE_MODE_SIGNIFICANT, 2, 9.96, VQP_DOUBLE_FINITE, "10", 2, VQP_FALSE},  // rounding carries
    {VQP_DOUBLE_MODE_FIXED, 2, -3.14159, VQP_DOUBLE_FINITE, "314", 1, VQP_TRUE},
    {VQP_DOUBLE_MODE_FIXED, 6, -0.0, VQP_DOUBLE_FINITE, "0000000", 1, VQP_FALSE},
    {VQP_DOUBLE_MODE_SIGNIFICANT, 6, -HUGE_VAL, VQP_DOUBLE_INFINITE, nullptr, 0, VQP_TRUE},
    {VQP_DOUBLE_MODE_FIXED, 6, HUGE_VAL, VQP_DOUBLE_INFINITE, nullptr, 0, VQP_FALSE},
    {VQP_DOUBLE_MODE_SHORTEST, 6, -HUGE_VAL, VQP_DOUBLE_INFINITE, nullptr, 0, VQP_TRUE},
    {VQP_DOUBLE_MODE_SHORTEST, 6, -std::nan(""), VQP_DOUBLE_NAN, nullptr, 0, VQP_FALSE},
    {VQP_DOUBLE_MODE_FIXED, 6, std::nan(""), VQP_DOUBLE_NAN, nullptr, 0, VQP_FALSE},
};

TEST(VqpDouble, ProducesDigitStrings)
{
    for (const DigitCase &c : kDigits) {
        SCOPED_TRACE(std::to_string(c.mMode) + " " + std::to_string(c.mCount) + " " + std::to_string(c.mValue));
        int32_t sPoint = 0;
        vqp_bool_t sNegative = 7;
        char *sDigits = nullptr;
        char *sEnd = nullptr;
        EXPECT_EQ(vqpCStrDoubleToString(c.mMode, c.mCount, &sPoint, &sNegative, &sDigits, &sEnd, c.mValue), c.mResult);
        ASSERT_NE(sDigits, nullptr) << "the buffer comes back in every case";
        EXPECT_EQ(sNegative, c.mNegative);
        if (c.mDigits == nullptr) {
            EXPECT_EQ(sEnd, nullptr);
        } else {
            ASSERT_NE(sEnd, nullptr);
            EXPECT_EQ(std::string(sDigits, sEnd), c.mDigits);
            EXPECT_EQ(sPoint, c.mPoint);
        }
        vqpCStrDoubleToStringFree(sDigits);
    }
    vqpCStrDoubleToStringFree(nullptr);
}

TEST(VqpDouble, NeverOverrunsTheDigitBufferWhateverTheCount)
{
    const double kValues[] = {1.7976931348623157e308, 4.9406564584124654e-324, 0.1, -123.456, 1e300, 1e-300};
    const int32_t kModes[] = {VQP_DOUBLE_MODE_SIGNIFICANT, VQP_DOUBLE_MODE_FIXED, VQP_DOUBLE_MODE_SHORTEST};
    const int32_t kCounts[] = {17, 400, 1023, 1024, 5000, INT32_MAX};
    for (double sValue : kValues) {
        for (int32_t sMode : kModes) {
            for (int32_t sCount : kCounts) {
                SCOPED_TRACE(std::to_string(sMode) + " " + std::to_string(sCount) + " " + std::to_string(sValue));
                int32_t sPoint = 0;
                vqp_bool_t sNegative = VQP_FALSE;
                char *sDigits = nullptr;
                char *sEnd = nullptr;
                ASSERT_EQ(vqpCStrDoubleToString(sMode, sCount, &sPoint, &sNegative, &sDigits, &sEnd, sValue),
                          VQP_DOUBLE_FINITE);
                EXPECT_LT(sEnd - sDigits, VQP_DOUBLE_DIGIT_BUFFER_SIZE);
                vqpCStrDoubleToStringFree(sDigits);
            }
        }
    }

    // Through the engine: the field keeps its asked length, digits past the platform's
    // 17 significant ones coming out as zeros.
    char sText[2048];
    ASSERT_EQ(vqpSnprintf(sText, sizeof(sText), "%.1500f", 0.5), VQP_RC_SUCCESS);
    EXPECT_EQ(std::strlen(sText), 1502u);
    EXPECT_EQ(std::string(sText, 4), "0.50");
    ASSERT_EQ(vqpSnprintf(sText, sizeof(sText), "%.1200e", -1e300), VQP_RC_SUCCESS);
    EXPECT_EQ(std::strlen(sText), 1208u);
    EXPECT_EQ(std::string(sText + 1203), "e+300");
    EXPECT_EQ(vqpSnprintf(sText, 64, "%.2147483647f", 1.0), VQP_RC_TRUNCATED);
    EXPECT_EQ(std::string(sText, 6), "1.0000");
}

}  // namespace
