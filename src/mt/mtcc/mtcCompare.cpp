// Byte-string comparisons shared by the language and data-type modules.

#include "mt/mtcc/mtc.h"

#include <cstring>

#include "core/vqp/vqp.h"

bool mtcCompareOneChar(const uint8_t *aValue1, uint8_t aLength1, const uint8_t *aValue2, uint8_t aLength2)
{
    if (aLength1 != aLength2) {
        return false;
    }
    // The length is tested first so that memcmp is not handed the pointers of an empty character,
    // which may be null.
    return aLength1 == 0 || std::memcmp(aValue1, aValue2, aLength1) == 0;
}

int32_t mtcStrCaselessMatch(const void *aValue1, uint64_t aLength1, const void *aValue2, uint64_t aLength2)
{
    // Unequal lengths and unequal bytes both give -1, so the result tells match from mismatch and
    // cannot be used for sorting.
    if (aLength1 != aLength2) {
        return -1;
    }
    const uint8_t *s1 = static_cast<const uint8_t *>(aValue1);
    const uint8_t *s2 = static_cast<const uint8_t *>(aValue2);
    for (uint64_t i = 0; i < aLength1; i++) {
        if (vqpCharToUpper(s1[i]) != vqpCharToUpper(s2[i])) {
            return -1;
        }
    }
    return 0;
}

int32_t mtcStrMatch(const void *aValue1, uint64_t aLength1, const void *aValue2, uint64_t aLength2)
{
    if (aLength1 == aLength2) {
        return aLength1 == 0 ? 0 : std::memcmp(aValue1, aValue2, aLength1);
    }
    if (aLength1 < aLength2) {
        // The common prefix decides first and a tie goes to the shorter value: "AB" against "ABC"
        // gives -1, "B" against "ABC" gives 1.
        return aLength1 == 0 || std::memcmp(aValue1, aValue2, aLength1) <= 0 ? -1 : 1;
    }
    return aLength2 == 0 || std::memcmp(aValue1, aValue2, aLength2) >= 0 ? 1 : -1;
}
