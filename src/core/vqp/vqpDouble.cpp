// Digit strings of a double for the printf engine, over the C library's fcvt_r and
// gcvt. The digits live in one heap buffer of VQP_DOUBLE_DIGIT_BUFFER_SIZE bytes.

#include "core/vqp/vqp.h"
#include "core/vqe/vqe.h"

#include <cstdlib>
#include <cstring>

namespace {

// The largest count handed to the platform so that its text always fits the buffer:
// fcvt_r writes up to 309 integer digits before the asked fraction digits, gcvt adds a
// sign, a point, a few leading zeros and an exponent. The platform delivers at most 17
// significant digits anyway, so larger counts lose nothing; the engine pads with zeros.
constexpr int32_t VQP_DOUBLE_MAX_COUNT = 600;

bool startsWith(const char *aText, const char *aPrefix)
{
    return std::strncmp(aText, aPrefix, std::strlen(aPrefix)) == 0;
}

// gcvt's text made into digits and a point: the sign is removed (and reported), the
// exponent cut off and added to the point, the point removed. Infinity and
// not-a-number are left as words.
void vqpDoubleShortest(double aValue, int32_t aCount, char *aBuffer, int *aPoint, int *aNegative)
{
    gcvt(aValue, aCount < 1 ? 1 : aCount, aBuffer);
    char *sText = aBuffer;
    if (*sText == '-') {
        *aNegative = 1;
        std::memmove(sText, sText + 1, std::strlen(sText));
    }
    if (startsWith(sText, "inf") || startsWith(sText, "INF") || startsWith(sText, "nan") ||
        startsWith(sText, "NAN")) {
        return;
    }
    int64_t sExponent = 0;
    int32_t sLetter = 0;
    if (vqpCStrFindChar(sText, 'e', &sLetter, 0, VQP_STR_CASE_INSENSITIVE) == VQP_RC_SUCCESS) {
        int32_t sSign = 1;
        uint32_t sMagnitude = 0;
        vqp_rc_t sRc =
            vqpCStrToInt32(sText + sLetter + 1, VQP_DOUBLE_DIGIT_BUFFER_SIZE, &sSign, &sMagnitude, 10, nullptr);
        VQE_ASSERT(sRc == VQP_RC_SUCCESS);
        sExponent = sSign < 0 ? -static_cast<int64_t>(sMagnitude) : static_cast<int64_t>(sMagnitude);
        sText[sLetter] = '\0';
    }
    char *sDot = std::strchr(sText, '.');
    if (sDot == nullptr) {
        *aPoint = static_cast<int>(std::strlen(sText));
    } else {
        *aPoint = static_cast<int>(sDot - sText);
        std::memmove(sDot, sDot + 1, std::strlen(sDot));
    }
    *aPoint += static_cast<int>(sExponent);
}

}  // namespace

int32_t vqpCStrDoubleToString(int32_t aMode, int32_t aCount, int32_t *aPoint, vqp_bool_t *aNegative,
                              char **aDigits, char **aEnd, double aValue)
{
    char *sBuffer = nullptr;
    vqp_rc_t sAllocRc = vqpMemAlloc(reinterpret_cast<void **>(&sBuffer), VQP_DOUBLE_DIGIT_BUFFER_SIZE);
    VQE_ASSERT(sAllocRc == VQP_RC_SUCCESS);
    if (aCount > VQP_DOUBLE_MAX_COUNT) {
        aCount = VQP_DOUBLE_MAX_COUNT;
    }
    int sPoint = 0;
    int sNegative = 0;
    switch (aMode) {
    case VQP_DOUBLE_MODE_SIGNIFICANT: {
        // The platform's ecvt_r scales in floating point and gets the 16th and 17th
        // digits wrong (1e300 to 17 digits reads 9.9999999999999982e+299); gcvt is
        // exact, so its digits are taken and padded back to the count with zeros.
        vqpDoubleShortest(aValue, aCount, sBuffer, &sPoint, &sNegative);
        if (sBuffer[0] >= '0' && sBuffer[0] <= '9') {
            // gcvt writes small values as 0.000ddd: the zeros before the first
            // significant digit move into the point.
            size_t sZeros = std::strspn(sBuffer, "0");
            if (sBuffer[sZeros] != '\0') {
                std::memmove(sBuffer, sBuffer + sZeros, std::strlen(sBuffer + sZeros) + 1);
                sPoint -= static_cast<int>(sZeros);
            }
            size_t sLength = std::strlen(sBuffer);
            size_t sWanted = aCount < 1 ? 1 : static_cast<size_t>(aCount);
            if (sLength < sWanted) {
                std::memset(sBuffer + sLength, '0', sWanted - sLength);
                sBuffer[sWanted] = '\0';
            }
        }
        break;
    }
    case VQP_DOUBLE_MODE_FIXED: {
        int sRc = fcvt_r(aValue, aCount, &sPoint, &sNegative, sBuffer, VQP_DOUBLE_DIGIT_BUFFER_SIZE);
        VQE_ASSERT(sRc == 0);
        break;
    }
    case VQP_DOUBLE_MODE_SHORTEST:
        vqpDoubleShortest(aValue, aCount, sBuffer, &sPoint, &sNegative);
        break;
    default:
        VQE_ASSERT(aMode == VQP_DOUBLE_MODE_SHORTEST);
    }

    *aDigits = sBuffer;
    if (aValue == 0.0) {
        *aPoint = 1;
        *aNegative = VQP_FALSE;
        *aEnd = sBuffer + std::strlen(sBuffer);
        return VQP_DOUBLE_FINITE;
    }
    if (startsWith(sBuffer, "nan") || startsWith(sBuffer, "NAN") || startsWith(sBuffer, "-nan") ||
        startsWith(sBuffer, "-NAN")) {
        *aNegative = VQP_FALSE;
        *aEnd = nullptr;
        return VQP_DOUBLE_NAN;
    }
    if (startsWith(sBuffer, "inf") || startsWith(sBuffer, "INF")) {
        *aNegative = sNegative != 0 ? VQP_TRUE : VQP_FALSE;
        *aEnd = nullptr;
        return VQP_DOUBLE_INFINITE;
    }
    if (startsWith(sBuffer, "-inf") || startsWith(sBuffer, "-INF")) {
        *aNegative = VQP_TRUE;
        *aEnd = nullptr;
        return VQP_DOUBLE_INFINITE;
    }
    *aPoint = sPoint;
    *aNegative = sNegative != 0 ? VQP_TRUE : VQP_FALSE;
    *aEnd = sBuffer + std::strlen(sBuffer);
    return VQP_DOUBLE_FINITE;
}

void vqpCStrDoubleToStringFree(char *aDigits)
{
    vqpMemFree(aDigits);
}

/* ---- decimal text to double ---- */

namespace {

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

}  // namespace

vqp_rc_t vqpCStrToDouble(const char *aText, size_t aBound, double *aValue, const char **aEnd)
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
        // 10a. The fraction as 64 bits: the largest q with q * d below n * 2^64, which is
        // what the bit-by-bit long division gives (it sets a bit only while the rest is
        // above half the denominator), in one division. n < d, so q fits 64 bits.
        uint64_t sFraction = 0;
        if (sDenominator > 1 && sNumerator > 0) {
            unsigned __int128 sScaled = (static_cast<unsigned __int128>(sNumerator) << 64) - 1;
            sFraction = static_cast<uint64_t>(sScaled / sDenominator);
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
