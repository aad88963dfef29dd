// Bounded character cursors for number texts.
//
// The client numeric routines read and write number texts one character at a time
// through these operations. A number text holds only ASCII, so a character is one byte
// and the conversions between the local character set and ASCII do nothing. Texts and
// buffers belong to the caller; nothing is terminated. A read past the end or an append
// to a full buffer fails with MTN_ERR_END and leaves cursor, count and buffer alone.
#pragma once

#include <cstdint>

/* ==== Charset-neutral character cursors ==== */

#define MTN_ERR_END 0x2104A04Bu  // end of text, or the result buffer is full

// The byte at *aCursor of a text of aLength bytes; the cursor moves on by one.
int32_t mtnAsciiAt(uint64_t *aChar, const uint8_t *aText, uint16_t aLength, uint64_t *aCursor);
int32_t mtnCharAt(uint64_t *aChar, const uint8_t *aText, uint16_t aLength, uint64_t *aCursor);

// Appends one byte at *aCount when it is below aCapacity.
int32_t mtnAddAscii(uint8_t *aBuffer, uint16_t aCapacity, uint16_t *aCount, uint8_t aChar);
int32_t mtnAddChar(uint8_t *aBuffer, uint16_t aCapacity, uint16_t *aCount, uint8_t aChar);

// Sets the cursor past aCount characters: min(aCount, aLength). Cannot fail.
int32_t mtnSkip(const uint8_t *aText, uint16_t aLength, uint64_t *aCursor, uint16_t aCount);

int32_t mtnToAscii();
int32_t mtnToLocal();

/* ==== end of Charset-neutral character cursors ==== */
