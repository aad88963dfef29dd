// Common services of the type layer: value hashing, byte-string comparison, the
// local time zone, and the name-list node shared by language and data-type modules.
// Everything here is reentrant and keeps no state.
#pragma once

#include <cstdint>

/* ==== Value hashing, string comparison and the local time zone ==== */

// A node of a module's list of names (language modules, data-type modules).
struct mtcName {
    const mtcName *mNext;
    uint64_t       mLength;
    const char    *mString;
};

// The start value the data-type modules and the DATE reader pass as the first seed.
#define mtcHashInitialValue ((uint32_t)0x01020304)

// Pearson's permutation, shared with the container hash functions.
extern const uint8_t *const mtcHashPermut;

// Hashes over the bytes of a value; each chains from aStart. Four independent
// 8-bit lanes, each stepped through the permutation by every byte.
uint32_t mtcHash(uint32_t aStart, const uint8_t *aValue, uint32_t aLength);             // last byte first
uint32_t mtcHashWithExponent(uint32_t aStart, const uint8_t *aValue, uint32_t aLength); // first byte first
uint32_t mtcHashSkip(uint32_t aStart, const uint8_t *aValue, uint32_t aLength);         // sampled runs
uint32_t mtcHashWithoutSpace(uint32_t aStart, const uint8_t *aValue, uint32_t aLength); // skips 0x00 and 0x20

bool mtcCompareOneChar(const uint8_t *aValue1, uint8_t aLength1, const uint8_t *aValue2, uint8_t aLength2);
// 0 when equal after ASCII upper-casing (lengths must match), -1 otherwise.
int32_t mtcStrCaselessMatch(const void *aValue1, uint64_t aLength1, const void *aValue2, uint64_t aLength2);
// Three-way byte order; a shorter string sorts before a longer one it begins.
int32_t mtcStrMatch(const void *aValue1, uint64_t aLength1, const void *aValue2, uint64_t aLength2);

// Offset of local time from UTC in seconds, east positive, whole minutes.
int64_t getSystemTimezoneSecond();
// Writes "+HH:MM" or "-HH:MM" into aBuffer (at least 7 bytes) and returns it.
char *getSystemTimezoneString(char *aBuffer);

/* ==== end of Value hashing, string comparison and the local time zone ==== */
