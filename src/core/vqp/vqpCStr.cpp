// Bounded functions on terminated strings: length, integer parsing, character
// and substring search, the path-argument rule and a halving search.

#include "core/vqp/vqp.h"

#include <climits>
#include <cstring>

namespace {

// Texts are measured with this bound by the find functions, so that every
// index fits a signed 32-bit number.
constexpr size_t kFindBound = INT32_MAX;

// Digit values: '0'-'9' are 0-9, letters of either case 10-35, anything else
// 255, which ends a number in every base.
constexpr uint8_t digitValue(unsigned char aChr)
{
    if (aChr >= '0' && aChr <= '9') {
        return static_cast<uint8_t>(aChr - '0');
    }
    if (aChr >= 'A' && aChr <= 'Z') {
        return static_cast<uint8_t>(aChr - 'A' + 10);
    }
    if (aChr >= 'a' && aChr <= 'z') {
        return static_cast<uint8_t>(aChr - 'a' + 10);
    }
    return 255;
}

inline bool sameByte(unsigned char aLeft, unsigned char aRight, bool aFold)
{
    return aFold ? vqpCharToLower(aLeft) == vqpCharToLower(aRight) : aLeft == aRight;
}

}  // namespace

// A null path is accepted and becomes the empty string, so after success the caller can use *aOut
// without a null test. On an error *aOut is left as it was. On success with a real path, *aOut is
// the caller's own pointer, not a copy, so it lives only as long as aPath does.
vqp_rc_t vqpPathArgCheck(const char *aPath, const char **aOut)
{
    if (aOut == nullptr) {
        return EFAULT;
    }
    if (aPath == nullptr) {
        *aOut = "";
        return VQP_RC_SUCCESS;
    }
    // The count stops at VQP_PATH_MAX, so reaching it means no terminator was found within that
    // many bytes. The longest accepted path therefore has VQP_PATH_MAX - 1 characters, leaving
    // room for the terminator.
    if (vqpCStrLen(aPath, VQP_PATH_MAX) >= VQP_PATH_MAX) {
        return ENAMETOOLONG;
    }
    *aOut = aPath;
    return VQP_RC_SUCCESS;
}

// Null counts as length 0, which the find functions rely on to reject a null sought text. A result
// equal to aMaximum means the terminator was not seen, not that the text ends there.
size_t vqpCStrLen(const char *aText, size_t aMaximum)
{
    if (aText == nullptr) {
        return 0;
    }
    return strnlen(aText, aMaximum);
}

// Sign and magnitude are returned apart, so "-5" gives -1 and 5, and the magnitude can use all 64
// bits. Leading spaces are not skipped. Text without a number is still a success: the magnitude is
// 0 and *aEnd equals aText, which is how a caller tells it from a real "0".
vqp_rc_t vqpCStrToInt64(const char *aText, size_t aBound, int32_t *aSign, uint64_t *aMagnitude,
                        int32_t aBase, const char **aEnd)
{
    if (aText == nullptr || aSign == nullptr || aMagnitude == nullptr) {
        return EFAULT;
    }
    if (aBase != 0 && (aBase < 2 || aBase > 36)) {
        return VQP_RC_EINVAL;
    }

    const unsigned char *sPos = reinterpret_cast<const unsigned char *>(aText);
    size_t sLeft = aBound;

    // The no-number outcome, overwritten once a digit is known to follow.
    *aSign = 1;
    *aMagnitude = 0;
    if (aEnd != nullptr) {
        *aEnd = aText;
    }
    if (sLeft == 0 || *sPos == '\0') {
        return VQP_RC_SUCCESS;
    }

    int32_t sSign = 1;
    if (*sPos == '-' || *sPos == '+') {
        sSign = *sPos == '-' ? -1 : 1;
        sPos++;
        sLeft--;
        // A lone sign is no number, so the outcome stored above stands, with *aEnd before the
        // sign.
        if (sLeft == 0 || *sPos == '\0') {
            return VQP_RC_SUCCESS;
        }
    }

    uint32_t sBase = static_cast<uint32_t>(aBase);
    if (aBase == 0 || aBase == 16) {
        // Checking the first two bytes before the third keeps the read inside
        // a text that ends early.
        if (sLeft >= 3 && sPos[0] == '0' && (sPos[1] == 'x' || sPos[1] == 'X') &&
            digitValue(sPos[2]) <= 15) {
            // The prefix is skipped only when a hex digit follows it. "0x1F" gives 31, while "0xg"
            // yields 0 with the end at the 'x'.
            sBase = 16;
            sPos += 2;
            sLeft -= 2;
        } else if (aBase == 0) {
            // The leading 0 is not skipped, as it is itself a valid octal digit: "017" gives 15,
            // and "09" gives 0 with the end at the '9'.
            sBase = sPos[0] == '0' ? 8 : 10;
        }
    }
    if (digitValue(*sPos) >= sBase) {
        return VQP_RC_SUCCESS;
    }

    // The largest value that can still take another digit, and the largest digit it can take. In
    // base 10 they are 1844674407370955161 and 5, so a following 5 just fits and a 6 is out of
    // range. Testing before multiplying matters because unsigned arithmetic would wrap silently.
    const uint64_t sQuot = UINT64_MAX / sBase;
    const uint64_t sRem = UINT64_MAX % sBase;
    uint64_t sValue = 0;
    vqp_rc_t sRc = VQP_RC_SUCCESS;
    while (sLeft > 0 && *sPos != '\0') {
        uint8_t sDigit = digitValue(*sPos);
        if (sDigit >= sBase) {
            break;
        }
        // After an overflow the value stays at UINT64_MAX, but digits are still consumed so that
        // *aEnd lands behind the whole number.
        if (sRc == VQP_RC_SUCCESS) {
            if (sValue > sQuot || (sValue == sQuot && sDigit > sRem)) {
                sRc = ERANGE;
                sValue = UINT64_MAX;
            } else {
                sValue = sValue * sBase + sDigit;
            }
        }
        sPos++;
        sLeft--;
    }

    *aSign = sSign;
    *aMagnitude = sValue;
    if (aEnd != nullptr) {
        *aEnd = reinterpret_cast<const char *>(sPos);
    }
    return sRc;
}

vqp_rc_t vqpCStrToInt32(const char *aText, size_t aBound, int32_t *aSign, uint32_t *aValue,
                        int32_t aBase, const char **aEnd)
{
    if (aValue == nullptr) {
        return EFAULT;
    }
    uint64_t sMagnitude = 0;
    vqp_rc_t sRc = vqpCStrToInt64(aText, aBound, aSign, &sMagnitude, aBase, aEnd);
    if (sRc != VQP_RC_SUCCESS) {
        return sRc;
    }
    // The 64-bit parse has already stored *aSign and *aEnd here, so both describe the number even
    // when it is too large. 4294967295 passes; 4294967296 is clamped and reported.
    if (sMagnitude > UINT32_MAX) {
        *aValue = UINT32_MAX;
        return ERANGE;
    }
    *aValue = static_cast<uint32_t>(sMagnitude);
    return VQP_RC_SUCCESS;
}

// The index counts from the start of the text in both directions, and *aIndex is written only on a
// match. An empty text is an invalid argument, not a failed search.
vqp_rc_t vqpCStrFindChar(const char *aText, int aChar, int32_t *aIndex, int32_t aStart,
                         int32_t aFlags)
{
    if (aText == nullptr || aIndex == nullptr) {
        return EFAULT;
    }
    const int64_t sLength = static_cast<int64_t>(vqpCStrLen(aText, kFindBound));
    if (sLength == 0 || aStart < 0 || aStart > sLength) {
        return VQP_RC_EINVAL;
    }
    const unsigned char *sText = reinterpret_cast<const unsigned char *>(aText);
    const unsigned char sSought = static_cast<unsigned char>(aChar);
    const bool sFold = (aFlags & VQP_STR_CASE_INSENSITIVE) != 0;

    if ((aFlags & VQP_STR_SEARCH_BACKWARD) != 0) {
        // With aStart equal to the length, the first byte compared is the one at the terminator's
        // position, which the forward loop never reaches. The signed counter lets the loop end
        // below 0.
        for (int64_t i = aStart; i >= 0; i--) {
            if (sameByte(sText[i], sSought, sFold)) {
                *aIndex = static_cast<int32_t>(i);
                return VQP_RC_SUCCESS;
            }
        }
    } else {
        for (int64_t i = aStart; i < sLength; i++) {
            if (sameByte(sText[i], sSought, sFold)) {
                *aIndex = static_cast<int32_t>(i);
                return VQP_RC_SUCCESS;
            }
        }
    }
    return ENOENT;
}

vqp_rc_t vqpCStrFindCStr(const char *aText, const char *aSought, int32_t *aIndex, int32_t aStart,
                         int32_t aFlags)
{
    if (aText == nullptr || aIndex == nullptr) {
        return EFAULT;
    }
    const int64_t sLength = static_cast<int64_t>(vqpCStrLen(aText, kFindBound));
    const int64_t sSoughtLength = static_cast<int64_t>(vqpCStrLen(aSought, kFindBound));
    // A null or empty sought text ends here with VQP_RC_EINVAL, since both measure 0.
    if (sLength == 0 || sSoughtLength == 0 || aStart < 0 || aStart > sLength) {
        return VQP_RC_EINVAL;
    }
    const unsigned char *sText = reinterpret_cast<const unsigned char *>(aText);
    const unsigned char *sSought = reinterpret_cast<const unsigned char *>(aSought);
    const bool sFold = (aFlags & VQP_STR_CASE_INSENSITIVE) != 0;

    // A candidate closer to the end than the sought length would run into the
    // terminator and fail, so the candidates stop at the last position that fits.
    const int64_t sLast = sLength - sSoughtLength;
    auto sMatchesAt = [&](int64_t aPos) {
        for (int64_t j = 0; j < sSoughtLength; j++) {
            if (!sameByte(sText[aPos + j], sSought[j], sFold)) {
                return false;
            }
        }
        return true;
    };

    if ((aFlags & VQP_STR_SEARCH_BACKWARD) != 0) {
        // A start beyond the last fitting position is pulled back to it. For "bc" in "abcabc"
        // sLast is 4, so a search from 6 begins at 4 and matches there. If the sought text is the
        // longer one, sLast is negative and neither loop runs.
        for (int64_t i = aStart < sLast ? aStart : sLast; i >= 0; i--) {
            if (sMatchesAt(i)) {
                *aIndex = static_cast<int32_t>(i);
                return VQP_RC_SUCCESS;
            }
        }
    } else {
        for (int64_t i = aStart; i <= sLast; i++) {
            if (sMatchesAt(i)) {
                *aIndex = static_cast<int32_t>(i);
                return VQP_RC_SUCCESS;
            }
        }
    }
    return ENOENT;
}

// The elements must be ordered ascending by aCompare, which gets the key first and returns a
// negative number when the key sorts before the element. Among equal elements the one hit first is
// returned, not necessarily the lowest. *aFound points into the caller's array and is null when
// nothing matches.
vqp_rc_t vqpSearchBinary(const void *aKey, const void *aBase, size_t aCount, size_t aSize,
                         int (*aCompare)(const void *aKey, const void *aElement), void **aFound)
{
    if (aFound == nullptr) {
        return EFAULT;
    }
    *aFound = nullptr;
    if (aCompare == nullptr || (aBase == nullptr && aCount > 0)) {
        return EFAULT;
    }
    const char *sBase = static_cast<const char *>(aBase);
    size_t sLow = 0;
    size_t sHigh = aCount;
    // The key can only be in the range from sLow up to but excluding sHigh. For 40 in 10, 20, 30,
    // 40, 50 the probes are index 2, then 4, then 3.
    while (sLow < sHigh) {
        // Adding half the distance avoids the overflow that sLow + sHigh could cause.
        size_t sMid = sLow + (sHigh - sLow) / 2;
        const char *sElement = sBase + sMid * aSize;
        int sCmp = aCompare(aKey, sElement);
        if (sCmp == 0) {
            *aFound = const_cast<char *>(sElement);
            return VQP_RC_SUCCESS;
        }
        if (sCmp < 0) {
            sHigh = sMid;
        } else {
            sLow = sMid + 1;
        }
    }
    return ENOENT;
}
