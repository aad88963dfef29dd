// Digit strings of a double for the printf engine, over the C library's ecvt_r, fcvt_r
// and gcvt. The digits live in one heap buffer of VQP_DOUBLE_DIGIT_BUFFER_SIZE bytes.

#include "core/vqp/vqp.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// A broken invariant of this file: nothing sensible can be printed, so the process ends.
[[noreturn]] void vqpDoubleBroken(const char *aWhat)
{
    static const char sHead[] = "vqpDouble.cpp: Assertion failed: ";
    ssize_t sIgnored = write(2, sHead, sizeof(sHead) - 1);
    sIgnored = write(2, aWhat, std::strlen(aWhat));
    sIgnored = write(2, "\n", 1);
    (void)sIgnored;
    std::abort();
}

// The largest count handed to the platform so that its text always fits the buffer:
// fcvt_r writes up to 309 integer digits before the asked fraction digits, gcvt adds a
// sign, a point, a few leading zeros and an exponent. The platform delivers at most 17
// significant digits anyway, so larger counts lose nothing; the engine pads with zeros.
constexpr int32_t VQP_DOUBLE_MAX_COUNT = 600;

bool startsWith(const char *aText, const char *aPrefix)
{
    return std::strncmp(aText, aPrefix, std::strlen(aPrefix)) == 0;
}

}  // namespace

int32_t vqpCStrDoubleToString(int32_t aMode, int32_t aCount, int32_t *aPoint, vqp_bool_t *aNegative,
                              char **aDigits, char **aEnd, double aValue)
{
    char *sBuffer = nullptr;
    if (vqpMemAlloc(reinterpret_cast<void **>(&sBuffer), VQP_DOUBLE_DIGIT_BUFFER_SIZE) != VQP_RC_SUCCESS) {
        vqpDoubleBroken("digit buffer allocated");
    }
    if (aCount > VQP_DOUBLE_MAX_COUNT) {
        aCount = VQP_DOUBLE_MAX_COUNT;
    }
    int sPoint = 0;
    int sNegative = 0;
    switch (aMode) {
    case VQP_DOUBLE_MODE_SIGNIFICANT:
        if (ecvt_r(aValue, aCount, &sPoint, &sNegative, sBuffer, VQP_DOUBLE_DIGIT_BUFFER_SIZE) != 0) {
            vqpDoubleBroken("ecvt_r digits fit");
        }
        // When rounding carries into a new leading digit (9.96 to 2 digits) the platform
        // hands back one digit more than asked, a trailing zero; the point is already
        // right for the shorter text, so the count asked for is what is kept.
        if (aCount >= 1 && std::strlen(sBuffer) > static_cast<size_t>(aCount) && sBuffer[0] >= '0' &&
            sBuffer[0] <= '9') {
            sBuffer[aCount] = '\0';
        }
        break;
    case VQP_DOUBLE_MODE_FIXED:
        if (fcvt_r(aValue, aCount, &sPoint, &sNegative, sBuffer, VQP_DOUBLE_DIGIT_BUFFER_SIZE) != 0) {
            vqpDoubleBroken("fcvt_r digits fit");
        }
        break;
    case VQP_DOUBLE_MODE_SHORTEST: {
        gcvt(aValue, aCount < 1 ? 1 : aCount, sBuffer);
        char *sText = sBuffer;
        if (*sText == '-') {
            sNegative = 1;
            std::memmove(sText, sText + 1, std::strlen(sText));
        }
        if (startsWith(sText, "inf") || startsWith(sText, "INF") || startsWith(sText, "nan") ||
            startsWith(sText, "NAN")) {
            break;
        }
        int64_t sExponent = 0;
        char *sLetter = std::strpbrk(sText, "eE");
        if (sLetter != nullptr) {
            char *sExpEnd = nullptr;
            errno = 0;
            long sParsed = std::strtol(sLetter + 1, &sExpEnd, 10);
            if (sExpEnd == sLetter + 1 || *sExpEnd != '\0' || errno != 0) {
                vqpDoubleBroken("gcvt exponent readable");
            }
            sExponent = sParsed;
            *sLetter = '\0';
        }
        char *sDot = std::strchr(sText, '.');
        if (sDot == nullptr) {
            sPoint = static_cast<int>(std::strlen(sText));
        } else {
            sPoint = static_cast<int>(sDot - sText);
            std::memmove(sDot, sDot + 1, std::strlen(sDot));
        }
        sPoint += static_cast<int>(sExponent);
        break;
    }
    default:
        vqpDoubleBroken("digit mode known");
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
