// Conversion of fetched server values into the application's types.
//
// Every value the driver hands to the application (a bound column of a fetched row, a
// column read with SQLGetData, an output parameter) leaves through ulnConvert and one
// table, ulnConvTable_MTYPE_SQLC, indexed [application type][server type]. The dispatcher
// does what all pairs share (missing cell, NULL, indicator and length outputs, reset of
// the piece position, column status); each cell converts one pair.
//
// Who calls: the row copy into bound columns, SQLGetData, the output-parameter callback
// and the IPCDA simple-query copy (the last two take a cell with ulnConvGetFilter and
// apply the NULL and length rules themselves).
//
// Invariants:
// - The table is constant; cells keep no state beyond the column record (piece position,
//   pending text of a cut character) and the application buffer.
// - A cell returns 0 (converted, a warning may be posted and the column status set to 1)
//   or -1 (failed with one diagnostic, except where it says otherwise); the dispatcher
//   then sets column status 2. Diagnostics carry the row and column numbers.
// - Written counts bytes placed in the buffer without the terminator; needed counts the
//   bytes the rest of the value takes in the target form from the piece position (-4:
//   unknown; -1 or 0: NULL).
// - Everything runs under the connection's lock held by the calling driver call.
#pragma once

#include <array>
#include <cstdint>

#include "mt/mtcl/mtl.h"
#include "ul/uln/ulnBind.h"
#include "ul/uln/ulnColumn.h"
#include "ul/uln/ulnOdbc.h"
#include "ul/uln/ulnTypes.h"

struct ulnFnContext;
struct ulnDbc;

// The application's buffer of one value.
typedef struct ulnAppBuffer {
    uint32_t  mCTYPE;
    uint8_t  *mBuffer;          // after the bind offset and the row stride; FILE: the file name
    uint32_t  mBufferSize;      // bytes; a UTF-16 text copy lowers an odd size by one
    uint32_t *mFileOptionsPtr;  // FILE only
    int32_t   mColumnStatus;    // 0 on entry; 1 after a warning, 2 after a failure
} ulnAppBuffer;

typedef struct ulnLengthPair {
    int32_t mWritten;
    int32_t mNeeded;
} ulnLengthPair;

typedef int32_t (*ulnConvFilter)(struct ulnFnContext *aFnContext, ulnAppBuffer *aAppBuffer, ulnColumn *aColumn,
                                 ulnLengthPair *aLength, uint16_t aRowNumber);

#define ULN_CONV_NO_TOTAL        (-4)
#define ULN_CONV_STATUS_OK       0
#define ULN_CONV_STATUS_WARNING  1
#define ULN_CONV_STATUS_FAILED   2

#define ULN_CONV_DATA_SIZE_MESSAGE "Data size incorrect. Possible memory corruption"

typedef std::array<std::array<ulnConvFilter, ULN_MTYPE_MAX>, ULN_CTYPE_MAX> ulnConvTable;
// Indexed [application type][server type]; ulnConvTable.cpp holds the cells.
extern const ulnConvTable ulnConvTable_MTYPE_SQLC;

// Converts one column into the application buffer; never fails its caller: failures
// show in the column status and the diagnostics.
int32_t ulnConvert(struct ulnFnContext *aFnContext, ulnAppBuffer *aAppBuffer, ulnColumn *aColumn,
                   uint16_t aRowNumber, ulnIndLenPtrPair *aIndLenPair);
// The cell of a pair, null when the pair cannot be converted or a type is out of range.
// Inline: every fetched value asks it.
inline ulnConvFilter ulnConvGetFilter(uint32_t aCTYPE, uint32_t aMTYPE)
{
    if (aCTYPE >= ULN_CTYPE_MAX || aMTYPE >= ULN_MTYPE_MAX) {
        return nullptr;
    }
    return ulnConvTable_MTYPE_SQLC[aCTYPE][aMTYPE];
}

// Copies one IPCDA simple-query slot value (host byte order, the IRD record's slot size)
// into the bound buffers of 0-based row aRow of the rowset (bind offset and type as for
// any fetched row), with the NULL and length rules of ulnConvert for that row.
// *aStatusBits gathers the column's ULN_CONV_STATUS_* (a cut value, a failed conversion),
// from which the caller sets the row's status. 0 also when the conversion failed; -1 for
// unusable input: no connection, no conversion for the pair, a length beyond the slot.
int32_t ulnCopyToUserBufferForSimpleQuery(struct ulnFnContext *aFnContext, const uint8_t *aSlot,
                                          struct ulnDescRec *aArdRecord, struct ulnDescRec *aIrdRecord,
                                          uint32_t aRow, int32_t *aStatusBits);

/* ---- byte order of 2-byte character data ---- */

typedef void (*ulnConvEndianFunc)(uint8_t *aBytes, int32_t aLength);
void ulnConvEndian_ADJUST(uint8_t *aBytes, int32_t aLength);
void ulnConvEndian_NONE(uint8_t *aBytes, int32_t aLength);
extern const ulnConvEndianFunc ulnConvEndianMap[2];
ulnConvEndianFunc ulnConvGetEndianFunc(uint8_t aIndex);

/* ---- shared steps of the cells ---- */

// Copies min(size, length) bytes; null destination copies nothing.
int32_t ulnConvCopy(uint8_t *aDest, uint32_t aDestSize, const uint8_t *aSrc, uint32_t aSrcLength);
// Text copy or character-set conversion into the application buffer from the piece
// position, delivering first the pending tail of a character cut by the previous piece.
int32_t ulnConvCopyStr(struct ulnFnContext *aFnContext, const mtlModule *aSrcCharSet, const mtlModule *aDestCharSet,
                       ulnAppBuffer *aAppBuffer, ulnColumn *aColumn, const uint8_t *aSrc, int32_t aSrcLength,
                       ulnLengthPair *aLength, uint16_t aRowNumber);
int32_t ulnConvCharNullTerminate(struct ulnFnContext *aFnContext, ulnAppBuffer *aAppBuffer, int32_t aNeeded,
                                 uint16_t aColumnNumber, uint16_t aRowNumber);
int32_t ulnConvWCharNullTerminate(struct ulnFnContext *aFnContext, ulnAppBuffer *aAppBuffer, int32_t aNeeded,
                                  uint16_t aColumnNumber, uint16_t aRowNumber);
// strtoll over decimal-style digits only, exact overflow test, ERANGE in errno.
int64_t ulncStrToSLong(const char *aText, char **aEnd, int32_t aBase);
// True when the first aLength bytes are a numeric literal; *aScale gets its scale
// (digits after the point minus the exponent, 0 when not positive).
bool ulncIsValidNumericLiterals(const char *aText, uint32_t aLength, uint32_t *aScale);
int32_t ulnConvDumpAsChar(uint8_t *aDest, uint32_t aDestSize, const uint8_t *aSrc, uint32_t aCount);
int32_t ulnConvDumpAsWChar(uint8_t *aDest, uint32_t aDestSize, const uint8_t *aSrc, uint32_t aCount);
uint8_t ulnConvBitToUChar(const uint8_t *aBytes);

// Digit of the high and the low nibble of a byte, narrow and as 2-byte units.
extern const std::array<uint8_t, 256>  ulnConvByteToCharTableHIGH;
extern const std::array<uint8_t, 256>  ulnConvByteToCharTableLOW;
extern const std::array<uint16_t, 256> ulnConvByteToWCharTableHIGH;
extern const std::array<uint16_t, 256> ulnConvByteToWCharTableLOW;
extern const std::array<uint8_t, 16>   ulnConvNibbleToCharTable;
extern const std::array<uint16_t, 16>  ulnConvNibbleToWCharTable;

// The connection a conversion runs for: its character sets and date format. Null (with
// the call and its handle marked invalid) when the context leads to none.
struct ulnDbc *ulnConvGetDbc(struct ulnFnContext *aFnContext);

// The default application type of a record's server type, in the driver's numbering.
ulnCTYPE ulnGetDefaultUlCType(const ulnMeta *aMeta);

// Prints a numeric accumulator's fields and whole buffer to standard output.
struct ulncNumeric;
void debug_dump_numeric(const struct ulncNumeric *aNumeric);

/* ---- the cells ---- */

#define ULNC_FILTER_ARGS                                                                                       \
    struct ulnFnContext *aFnContext, ulnAppBuffer *aAppBuffer, ulnColumn *aColumn, ulnLengthPair *aLength, \
        uint16_t aRowNumber
#define ULNC_DECLARE(aName) int32_t aName(ULNC_FILTER_ARGS)

ULNC_DECLARE(ulncNULL);
