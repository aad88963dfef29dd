// Bounded reading and appending of one-byte characters.
#include "mt/mtn/mtn.h"

#include "mt/mtcc/mtc.h"

// Walks number texts with a cursor and builds them with a count, both held by the caller. The Char
// forms pass straight through to the Ascii forms, so each direction has a single bounds check.
int32_t mtnAsciiAt(uint64_t *aChar, const uint8_t *aText, uint16_t aLength, uint64_t *aCursor)
{
    if (*aCursor >= aLength) {
        return MTC_RAISE(MTN_ERR_END);
    }
    *aChar = aText[*aCursor];
    (*aCursor)++;
    return 0;
}

int32_t mtnCharAt(uint64_t *aChar, const uint8_t *aText, uint16_t aLength, uint64_t *aCursor)
{
    return mtnAsciiAt(aChar, aText, aLength, aCursor);
}

int32_t mtnAddAscii(uint8_t *aBuffer, uint16_t aCapacity, uint16_t *aCount, uint8_t aChar)
{
    if (*aCount >= aCapacity) {
        return MTC_RAISE(MTN_ERR_END);
    }
    aBuffer[*aCount] = aChar;
    (*aCount)++;
    return 0;
}

int32_t mtnAddChar(uint8_t *aBuffer, uint16_t aCapacity, uint16_t *aCount, uint8_t aChar)
{
    return mtnAddAscii(aBuffer, aCapacity, aCount, aChar);
}

// The cursor is set from the start of the text, not advanced: a count of 5 on a text of 3 gives 3,
// wherever it stood.
int32_t mtnSkip(const uint8_t * /*aText*/, uint16_t aLength, uint64_t *aCursor, uint16_t aCount)
{
    *aCursor = (aCount < aLength) ? aCount : aLength;
    return 0;
}

int32_t mtnToAscii()
{
    return 0;
}

int32_t mtnToLocal()
{
    return 0;
}
