// A decoded value (ulnColumn) and the bounded string copy of the describe calls.
//
// Who calls: the row cache and the fetch paths decode into columns; an IPD record's
// out-parameter buffer is one column followed by its data area. The value module owns
// the decoding; the string copy is used by SQLDescribeCol, SQLColAttribute and the
// descriptor getters.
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

// Copies aSourceLength bytes of aSource (null: empty) into aTarget with a terminator.
// A null target writes nothing, not even the length; a target length of 0 or not above
// the source length records 01004 and copies what fits.
void ulnDataWriteStringToUserBuffer(struct ulnFnContext *aFnContext, const char *aSource, int32_t aSourceLength,
                                    char *aTarget, int32_t aTargetLength, int16_t *aOutLength);

// Decodes one raw value (the raw row format of its MTYPE) into aColumn, whose MTYPE and
// data pointer the caller has set; sets the data length (-1 NULL), the raw length and the
// precision. aLimit bounds the bytes the raw value may span. 0, or -1 with a diagnostic.
int32_t ulnDataBuildColumnFromMT(struct ulnFnContext *aFnContext, const uint8_t *aSource, uint32_t aLimit,
                                 ulnColumn *aColumn);
