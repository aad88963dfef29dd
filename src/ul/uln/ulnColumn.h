// A decoded value (ulnColumn), the decoding of raw row values and the bounded string
// copy of the describe calls.
//
// Who calls: the row cache and the fetch paths decode into columns; an IPD record's
// out-parameter buffer is one column followed by its data area. The value module owns
// the decoding; the string copy is used by SQLDescribeCol, SQLColAttribute and the
// descriptor getters.
//
// Invariants: raw values come from the server and are read only through the bounded
// readers here: every length is checked against the bytes left in the row before use,
// and the walker and the decoder take a value's raw length from the same function, so
// they always agree. Decoding allocates nothing: text and binary values stay in the raw
// row (the column points into it), fixed-size values go into the column's data area
// (at least 32 bytes, 8-aligned) that the caller points mBuffer at, LOB values into the
// ulnLob the caller points mBuffer at.
#pragma once

#include <cstdint>

struct ulnFnContext;

typedef struct ulnColumn {
    uint16_t mColumnNumber;
    uint16_t mMTYPE;
    int32_t  mDataLength;      // -1 NULL
    uint32_t mMtLength;        // bytes in the raw row
    uint32_t mPrecision;
    uint8_t *mBuffer;          // the decoded value
    uint32_t mGDState;         // 1 before the first piece
    uint32_t mGDPosition;
    uint32_t mRemainTextLen;
    uint8_t  mRemainText[20];
} ulnColumn;

#define ULN_COLUMN_NUMERIC_LENGTH 22  // the client numeric
#define ULN_COLUMN_LOB_LENGTH     80

// Decodes the raw value at aRaw (aRawLimit bytes left in the row) into aColumn, whose
// mMTYPE and mBuffer the caller set. -1 with a diagnostic when the type cannot occur in a
// row or the value runs past the row (the caller stops the row copy; the column is
// failed), or when building a numeric fails.
int32_t ulnDataBuildColumnFromMT(struct ulnFnContext *aFnContext, const uint8_t *aRaw, uint32_t aRawLimit,
                                 ulnColumn *aColumn);
// Decodes an IPCDA simple-query slot at aSlot (aSlotSize bytes, the IRD record's slot
// size; host byte order) into aColumn, whose mMTYPE and mBuffer the caller set, as
// ulnDataBuildColumnFromMT decodes a raw value: text and bytes point into the slot, the
// rest is built in mBuffer, NULL has length -1. -1 with a diagnostic for row 1 when the
// value runs past its slot, a numeric cannot be built, or the type has no slot form.
int32_t ulnDataBuildColumnFromSlot(struct ulnFnContext *aFnContext, const uint8_t *aSlot, uint32_t aSlotSize,
                                   ulnColumn *aColumn);
// A row the server damaged (a value past its row or slot, a length no value can have):
// 08S01 naming what was wrong, on the row and column given; returns -1.
int32_t ulnDataDamagedRow(struct ulnFnContext *aFnContext, int32_t aRowNumber, int32_t aColumnNumber,
                          const char *aWhat);
// Adds the raw length of the value at aRow + *aOffset (aRowLength bytes in the row) to
// *aOffset; -1 and *aOffset unchanged for a type that cannot occur in a row or a value
// that runs past the row.
int32_t ulnDataGetNextColumnOffset(const ulnColumn *aColumn, const uint8_t *aRow, uint32_t aRowLength,
                                   uint32_t *aOffset);
// The raw length of one value: 0, -1 for a type that cannot occur, -2 past the limit.
int32_t ulnDataGetRawLength(uint32_t aMTYPE, const uint8_t *aRaw, uint32_t aRawLimit, uint32_t *aRawLength);
// The bookmark column of the row at aRowPosition: 8 bytes (BIGINT) with variable-length
// bookmarks, else its low 32 bits (INTEGER).
int32_t ulnDataBuildColumnZero(struct ulnFnContext *aFnContext, int64_t aRowPosition, ulnColumn *aColumn);

// Copies aSourceLength bytes of aSource (null: empty) into aTarget with a terminator.
// The length (when asked for) is the source length, with a null target too, which gets
// nothing else; a target length of 0 or not above the source length records 01004 and
// copies what fits.
void ulnDataWriteStringToUserBuffer(struct ulnFnContext *aFnContext, const char *aSource, int32_t aSourceLength,
                                    char *aTarget, int32_t aTargetLength, int16_t *aOutLength);
