// Decimal text to double with the library's own rounding, and digit strings of doubles.
// Expected bits come from a separate model of the reading steps (gather up to twenty
// digits, long division of the fraction, scaling ten by ten, one rounding half up), not
// from the platform's text-to-number functions: where the two differ (1e23, the
// largest double, DBL_MIN, 2^53 + 1), the library's result is the intended one.

#include "core/vqp/vqp.h"
#include "support/zeph_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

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

}  // namespace

/* ---- the reader as it was before its fraction step took one 128-bit division ---- */

namespace old {


constexpr uint64_t VQP_DOUBLE_GATHER_LIMIT = 1844674407370955161ULL;  // (2^64 - 1) / 10
constexpr uint64_t VQP_DOUBLE_FRACTION_DN_MAX = 1000000000000000000ULL;  // 10^18

// Beyond these the outcome is settled (infinity, or a value that packs to zero), so a
// long decimal exponent stops early with the same result it would reach at its end.
constexpr int64_t VQP_DOUBLE_T_HIGH = 1023 + 64;
constexpr int64_t VQP_DOUBLE_T_LOW = -1087 - 64;

constexpr uint64_t VQP_DOUBLE_NAN_BITS = 0x7FFFFFFFFFFFFFFFULL;
constexpr uint64_t VQP_DOUBLE_INF_BITS = 0x7FF0000000000000ULL;
constexpr uint64_t VQP_DOUBLE_SIGN_BIT = 0x8000000000000000ULL;

inline double fromBits(uint64_t aBits)
{
    double sValue;
    std::memcpy(&sValue, &aBits, sizeof(sValue));
    return sValue;
}

inline double signedInfinity(bool aNegative)
{
    return fromBits(VQP_DOUBLE_INF_BITS | (aNegative ? VQP_DOUBLE_SIGN_BIT : 0));
}

inline double signedZero(bool aNegative)
{
    return fromBits(aNegative ? VQP_DOUBLE_SIGN_BIT : 0);
}

inline bool isDigit(char aChr)
{
    return aChr >= '0' && aChr <= '9';
}

inline char lower(char aChr)
{
    return (aChr >= 'A' && aChr <= 'Z') ? static_cast<char>(aChr + ('a' - 'A')) : aChr;
}

// Leading zero bits of a nonzero value.
inline int64_t leadingZeros(uint64_t aValue)
{
    return __builtin_clzll(aValue);
}

// m = floor(m / 16) * 10, normalised; t grows by 4 minus the shift.
inline void scaleUpByTen(uint64_t *aMantissa, int64_t *aExponent)
{
    uint64_t sMantissa = (*aMantissa >> 4) * 10;
    int64_t sShift = leadingZeros(sMantissa);
    *aMantissa = sMantissa << sShift;
    *aExponent += 4 - sShift;
}

// m = floor(m / 10), normalised; t shrinks by the shift.
inline void scaleDownByTen(uint64_t *aMantissa, int64_t *aExponent)
{
    uint64_t sMantissa = *aMantissa / 10;
    int64_t sShift = leadingZeros(sMantissa);
    *aMantissa = sMantissa << sShift;
    *aExponent -= sShift;
}

inline uint64_t shiftRight(uint64_t aValue, int64_t aShift)
{
    return aShift >= 64 ? 0 : aValue >> aShift;
}

vqp_rc_t oldCStrToDouble(const char *aText, size_t aBound, double *aValue, const char **aEnd)
{
    if (aText == nullptr || aValue == nullptr) {
        return EFAULT;
    }
    const char *sPos = aText;
    size_t sLeft = aBound;
    auto finish = [&](double aResult, const char *aStop, vqp_rc_t aRc) {
        *aValue = aResult;
        if (aEnd != nullptr) {
            *aEnd = aStop;
        }
        return aRc;
    };

    // 1. White space.
    while (sLeft > 0 && *sPos != '\0' && (vqpCharClassOf(*sPos) & VQP_CHAR_CLASS_SPACE) != 0) {
        sPos++;
        sLeft--;
    }
    const char *sAfterSpace = sPos;
    if (sLeft == 0 || *sPos == '\0') {
        return finish(0.0, sAfterSpace, VQP_RC_SUCCESS);
    }

    // 2. Sign.
    bool sNegative = false;
    if (*sPos == '-' || *sPos == '+') {
        sNegative = *sPos == '-';
        sPos++;
        sLeft--;
    }

    // 3. The words nan and inf.
    if (sLeft > 2) {
        if (lower(sPos[0]) == 'n' && lower(sPos[1]) == 'a' && lower(sPos[2]) == 'n') {
            const char *sStop = sPos + 3;
            if (sLeft > 3 && sPos[3] == '(') {
                // The payload is searched within the bound too: the text need not be
                // terminated there.
                for (size_t i = 4; i < sLeft && sPos[i] != '\0'; i++) {
                    if (sPos[i] == ')') {
                        sStop = sPos + i + 1;
                        break;
                    }
                }
            }
            return finish(fromBits(VQP_DOUBLE_NAN_BITS), sStop, VQP_RC_SUCCESS);
        }
        if (lower(sPos[0]) == 'i' && lower(sPos[1]) == 'n' && lower(sPos[2]) == 'f') {
            return finish(signedInfinity(sNegative), sPos + 3, VQP_RC_SUCCESS);
        }
    }

    // 4. A number starts with a digit or a point.
    if (sLeft == 0 || !(isDigit(*sPos) || *sPos == '.')) {
        return finish(0.0, sAfterSpace, VQP_RC_SUCCESS);
    }

    // 5. Integer digits: up to twenty fit; the rest are counted and scaled back in.
    uint64_t sInteger = 0;
    uint64_t sDropped = 0;
    bool sAnyDigit = false;
    while (sLeft > 0 && isDigit(*sPos)) {
        uint64_t sDigit = static_cast<uint64_t>(*sPos - '0');
        if (sInteger < VQP_DOUBLE_GATHER_LIMIT || (sInteger == VQP_DOUBLE_GATHER_LIMIT && sDigit <= 5)) {
            sInteger = sInteger * 10 + sDigit;
        } else {
            sDropped++;
        }
        sAnyDigit = true;
        sPos++;
        sLeft--;
    }

    // 6. Fraction digits: leading zeros counted apart, then at most nineteen digits.
    uint64_t sNumerator = 0;
    uint64_t sDenominator = 1;
    uint64_t sLeadingZeros = 0;
    if (sLeft > 0 && *sPos == '.') {
        sPos++;
        sLeft--;
        while (sLeft > 0 && isDigit(*sPos)) {
            uint64_t sDigit = static_cast<uint64_t>(*sPos - '0');
            if (sDigit == 0 && sDenominator == 1) {
                sLeadingZeros++;
            } else if ((sNumerator < VQP_DOUBLE_GATHER_LIMIT ||
                        (sNumerator == VQP_DOUBLE_GATHER_LIMIT && sDigit <= 5)) &&
                       sDenominator <= VQP_DOUBLE_FRACTION_DN_MAX) {
                sNumerator = sNumerator * 10 + sDigit;
                sDenominator *= 10;
            }
            sAnyDigit = true;
            sPos++;
            sLeft--;
        }
    }

    // 7. Nothing gathered: a lone point.
    if (!sAnyDigit) {
        return finish(0.0, sPos, VQP_RC_SUCCESS);
    }

    // 8. Exponent.
    bool sExponentNegative = false;
    uint64_t sExponent = 0;
    if (sLeft > 0 && (lower(*sPos) == 'e' || lower(*sPos) == 'f')) {
        int32_t sSign = 1;
        uint64_t sMagnitude = 0;
        const char *sStop = sPos + 1;
        vqp_rc_t sRc = vqpCStrToInt64(sPos + 1, sLeft - 1, &sSign, &sMagnitude, 10, &sStop);
        if (sRc == ERANGE) {
            // A zero stays zero whatever its exponent says.
            if (sInteger == 0 && sNumerator == 0) {
                return finish(0.0, sStop, VQP_RC_SUCCESS);
            }
            return finish(sSign < 0 ? signedZero(sNegative) : signedInfinity(sNegative), sStop, ERANGE);
        }
        if (sRc == VQP_RC_SUCCESS && sStop != sPos + 1) {
            sExponentNegative = sSign < 0;
            sExponent = sMagnitude;
            sPos = sStop;
        }
    }

    // 9. Zero.
    if (sInteger == 0 && sNumerator == 0) {
        return finish(0.0, sPos, VQP_RC_SUCCESS);
    }

    uint64_t sMantissa;
    int64_t sPower;
    if (sDropped == 0) {
        // 10a. The fraction as 64 bits, by long division.
        uint64_t sFraction = 0;
        if (sDenominator > 1) {
            uint64_t sHalf = sDenominator / 2;
            for (int sBit = 63; sBit >= 0; sBit--) {
                if (sNumerator > sHalf) {
                    sFraction |= 1ULL << sBit;
                    sNumerator -= sHalf;
                }
                sNumerator *= 2;
            }
        }
        // 10b. The fraction's leading zeros, one division by ten each.
        int64_t sShifted = 0;
        for (uint64_t i = 0; i < sLeadingZeros; i++) {
            if (sFraction == 0) {
                sShifted += static_cast<int64_t>(64 * (sLeadingZeros - i));
                break;
            }
            sFraction /= 10;
            int64_t sShift = leadingZeros(sFraction);
            sFraction <<= sShift;
            sShifted += sShift;
        }
        if (sInteger == 0) {
            // 10c.
            int64_t sShift = leadingZeros(sFraction);
            sMantissa = sFraction << sShift;
            sPower = -(sShift + 1) - sShifted;
        } else {
            // 10d.
            int64_t sTop = 63 - leadingZeros(sInteger);
            sMantissa = (sInteger << (63 - sTop)) | shiftRight(sFraction, sTop + 1 + sShifted);
            sPower = sTop;
        }
    } else {
        // 11. Dropped integer digits come back as powers of ten; the fraction is lost.
        int64_t sShift = leadingZeros(sInteger);
        sMantissa = sInteger << sShift;
        sPower = 63 - sShift;
        for (uint64_t i = 0; i < sDropped; i++) {
            scaleUpByTen(&sMantissa, &sPower);
        }
    }

    // 12. The decimal exponent, stopping once the outcome is settled.
    if (sExponentNegative) {
        for (uint64_t i = 0; i < sExponent && sPower >= VQP_DOUBLE_T_LOW; i++) {
            scaleDownByTen(&sMantissa, &sPower);
        }
    } else {
        for (uint64_t i = 0; i < sExponent && sPower <= VQP_DOUBLE_T_HIGH; i++) {
            scaleUpByTen(&sMantissa, &sPower);
        }
    }

    // 13. Round half up on the dropped bits and pack.
    if (sPower > 1023) {
        return finish(signedInfinity(sNegative), sPos, ERANGE);
    }
    uint64_t sFractionBits = (sMantissa >> 11) & ((1ULL << 52) - 1);
    if ((sMantissa & (1ULL << 10)) != 0) {
        sFractionBits++;
        if (sFractionBits == (1ULL << 52)) {
            sFractionBits = 0;
            sPower++;
            if (sPower > 1023) {
                return finish(signedInfinity(sNegative), sPos, ERANGE);
            }
        }
    }
    uint64_t sBits;
    if (sPower >= -1022) {
        sBits = (static_cast<uint64_t>(sPower + 1023) << 52) | sFractionBits;
    } else {
        sBits = shiftRight((sFractionBits >> 1) | (1ULL << 51), -1023 - sPower);
    }
    if (sBits == 0) {
        return finish(signedZero(sNegative), sPos, ERANGE);
    }
    return finish(fromBits(sBits | (sNegative ? VQP_DOUBLE_SIGN_BIT : 0)), sPos, VQP_RC_SUCCESS);
}

}  // namespace old

namespace {

TEST(VqpDouble, ReadsTextWithItsOwnRounding)
{
    for (const ReadCase &c : kReads) {
        SCOPED_TRACE(std::string("text: '") + c.mText + "' bound " + std::to_string(static_cast<int64_t>(c.mBound)));
        double sValue = 42.0;
        const char *sEnd = nullptr;
        size_t sBound = c.mBound == kWhole ? std::strlen(c.mText) + 1 : c.mBound;
        // What the reading costs, not how long a loaded machine takes to run it.
        auto sStart = zeph::test::threadCpuTime();
        EXPECT_EQ(vqpCStrToDouble(c.mText, sBound, &sValue, &sEnd), c.mRc);
        EXPECT_LT(zeph::test::threadCpuTime() - sStart, std::chrono::seconds(1));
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

// The fraction step gives the bits the long division gave: every form of text, its
// fraction exactly half at some step or not, reads to the same bits, end and result.
TEST(VqpDouble, ReadsEveryGeneratedTextAsTheLongDivisionDid)
{
    std::vector<std::string> sTexts = {"0.5", "0.25", "0.125", "0.0625", "0.75", "1.5", "0.1", "0.2", "0.3",
                                       "3.14159", "0.9999999999999999999", "0.00000000000000000001",
                                       "0.1234567890123456789012345", "123456789012345678901234.5",
                                       "-0.5e-3", "+.5", ".", "0.", "1.e5", "5e-324", "0.5e-323", "1.7976931348623157e308"};
    uint64_t sSeed = 0x9E3779B97F4A7C15ULL;
    auto sNext = [&sSeed] {
        sSeed ^= sSeed << 13;
        sSeed ^= sSeed >> 7;
        sSeed ^= sSeed << 17;
        return sSeed;
    };
    const char *const kSigns[] = {"", "-", "+", " "};
    for (int i = 0; i < 200000; i++) {
        std::string sText = kSigns[sNext() % 4];
        int         sIntegerDigits = (int)(sNext() % 24);
        for (int d = 0; d < sIntegerDigits; d++) {
            sText += (char)('0' + sNext() % 10);
        }
        sText += '.';
        int sZeros = sNext() % 3 == 0 ? (int)(sNext() % 25) : 0;
        sText += std::string((size_t)sZeros, '0');
        int sFractionDigits = (int)(sNext() % 24);
        for (int d = 0; d < sFractionDigits; d++) {
            // Trailing 5s and 0s make the halves that the division meets exactly.
            uint64_t sPick = sNext() % 14;
            sText += (char)(sPick < 10 ? '0' + sPick : (sPick < 12 ? '5' : '0'));
        }
        if (sNext() % 4 == 0) {
            sText += (sNext() % 2 == 0 ? "e" : "E") + std::string(sNext() % 2 == 0 ? "-" : "") +
                     std::to_string(sNext() % 340);
        }
        sTexts.push_back(sText);
    }
    for (const std::string &sText : sTexts) {
        double      sNew = 0, sOld = 0;
        const char *sNewEnd = nullptr, *sOldEnd = nullptr;
        vqp_rc_t    sNewRc = vqpCStrToDouble(sText.c_str(), sText.size() + 1, &sNew, &sNewEnd);
        vqp_rc_t    sOldRc = old::oldCStrToDouble(sText.c_str(), sText.size() + 1, &sOld, &sOldEnd);
        ASSERT_EQ(bitsOf(sNew), bitsOf(sOld)) << sText;
        ASSERT_EQ(sNewEnd, sOldEnd) << sText;
        ASSERT_EQ(sNewRc, sOldRc) << sText;
    }
}
