// Common services of the type layer: value hashing, byte-string comparison, the local
// time zone, the name-list node shared by language and data-type modules, building
// server values from text, numeric rounding and conversion, ISO weeks, and the column
// descriptor.
//
// Callers are the driver's parameter conversions, the language and data-type modules
// and the date formats. Every function here is reentrant and keeps no state; values
// are written into caller buffers. Failures return -1 and leave a section-2 code in the
// thread's error record (no message text): callers of the makers tell
// MTC_ERR_VALUE_OVERFLOW from any other code.
#pragma once

#include <cstdint>

#include "mt/mtcd/mtd.h"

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

/* ==== Numeric value and numbers from text ==== */

#define MTC_ERR_VALUE_OVERFLOW  0x21010010u  // the value lies outside the type's range
#define MTC_ERR_INVALID_LITERAL 0x21011011u  // the text is not a literal of the type
#define MTC_ERR_NULL_NUMBER     0x21047048u  // NULL where a number is required

// Leaves aCode in the thread's error record with the raising file and line; returns -1.
int32_t mtcRaiseError(uint32_t aCode, const char *aFile, uint32_t aLine);
#define MTC_RAISE(aCode) mtcRaiseError((aCode), __FILE__, __LINE__)

// A decimal number from text (need not be terminated) with at most aMaximum mantissa
// bytes, rounded half away from zero on the first digit that does not fit. aValue has
// room for 2 + aMaximum bytes. An absent or empty text gives NULL.
int32_t mtcMakeNumeric(mtdNumericValue *aValue, uint32_t aMaximum, const uint8_t *aText,
                       uint32_t aLength);

// Rounds aSource to a multiple of 10^-aScale and checks it against aPrecision - aScale
// integer digits. *aChanged 0: the value already fits and aResult was not written.
int32_t mtcNumericCanonize(const mtdNumericValue *aSource, mtdNumericValue *aResult,
                           int32_t aPrecision, int32_t aScale, uint8_t *aChanged);

// The 21-byte canonical form of the client numeric routines to a numeric value.
void mtcMakeNumeric2(mtdNumericValue *aValue, const uint8_t *aCanonical);

/* ==== end of Numeric value and numbers from text ==== */

/* ==== Other value formats and their makers from text ==== */

// Numbers read as a double: text longer than 1024 bytes is refused, the whole length
// must be consumed, and an empty text or one of white space only reads as 0.
#define MTC_NUMBER_TEXT_MAXIMUM 1024

int32_t mtcMakeSmallint(int16_t *aValue, const uint8_t *aText, uint32_t aLength);
int32_t mtcMakeInteger(int32_t *aValue, const uint8_t *aText, uint32_t aLength);
// Read exactly as a numeric (40 significant digits, then truncated toward zero); an
// empty text gives 0, and -2^63 (the NULL) is an overflow.
int32_t mtcMakeBigint(int64_t *aValue, const uint8_t *aText, uint32_t aLength);
// No NaN is ever stored: its bits are the type's NULL. Overflow is an error, tiny
// magnitudes are stored as +0.0.
int32_t mtcMakeReal(float *aValue, const uint8_t *aText, uint32_t aLength);
int32_t mtcMakeDouble(double *aValue, const uint8_t *aText, uint32_t aLength);
// The text is a number of days; seconds beyond 64 bits are an overflow.
int32_t mtcMakeInterval(mtdIntervalValue *aValue, const uint8_t *aText, uint32_t aLength);

// Hexadecimal digits, two a byte (an odd last digit fills the high nibble). The caller
// provides room for (aLength + 1) / 2 data bytes and keeps the count within the field.
int32_t mtcMakeBinary(mtdBinaryValue *aValue, const uint8_t *aText, uint32_t aLength);
int32_t mtcMakeByte(mtdByteValue *aValue, const uint8_t *aText, uint32_t aLength);
// One nibble per hexadecimal digit, at most 254.
int32_t mtcMakeNibble(mtdNibbleValue *aValue, const uint8_t *aText, uint32_t aLength);
// One bit per '0' or '1'.
int32_t mtcMakeBit(mtdBitValue *aValue, const uint8_t *aText, uint32_t aLength);

// Continuation makers: a value built from several pieces, the caller keeping the count
// (and for bytes the pending half-byte flag) between calls. On a bad character nothing
// of the count or the flag changes; bytes written before it stay written.
// aValue addresses the next new byte; aPending (may be null) is 1 when the byte before
// aValue still waits for its low nibble.
int32_t mtcMakeByte2(uint8_t *aValue, const uint8_t *aText, uint32_t aLength,
                     uint32_t *aValueLength, uint8_t *aPending);
// With aPending 1, aValue addresses the half-filled byte. The count may not pass 254.
int32_t mtcMakeNibble2(uint8_t *aValue, uint8_t aPending, const uint8_t *aText, uint32_t aLength,
                       uint32_t *aValueLength);
// aValue is the byte receiving the next bit, aUsed (0 to 7) the bits already in it.
int32_t mtcMakeBit2(uint8_t *aValue, uint32_t aUsed, const uint8_t *aText, uint32_t aLength,
                    uint32_t *aValueLength);

// Called by every data-type module when it sets up a column; touches nothing.
struct mtcColumn;
int32_t mtcInitializeColumn(mtcColumn *aColumn, const mtdModule *aModule, uint32_t aArguments,
                            int32_t aPrecision, int32_t aScale);

/* ==== end of Other value formats and their makers from text ==== */

/* ==== Numeric to integer, numeric rounding, ISO week and week-year ==== */

// The integer part (truncated toward zero) as a signed 64-bit value.
int32_t mtcNumeric2Slong(int64_t *aResult, const mtdNumericValue *aValue);
// ROUND(value, places): half away from zero to a multiple of 10^-places, the places
// truncated to an integer. aResult has room for a full numeric value.
int32_t mtcRoundFloat(mtdNumericValue *aResult, const mtdNumericValue *aValue,
                      const mtdNumericValue *aPlaces);

// ISO 8601 week (1 to 53) and week-numbering year of a date of the library's calendar
// (Julian up to 1582, Gregorian from 1583, astronomical years). A month outside 1 to 12,
// a day outside 1 to 31 or a year beyond 10^8 either way gives week 0 and the year itself.
int32_t mtcWeekOfYearForStandard(int32_t aYear, int32_t aMonth, int32_t aDay);
int32_t mtcYearForStandard(int32_t aYear, int32_t aMonth, int32_t aDay);

/* ==== end of Numeric to integer, numeric rounding, ISO week and week-year ==== */

/* ==== Numeric arithmetic, precision and scale, same-image test ==== */

#define MTC_ERR_NOT_APPLICABLE   0x21002002u  // the operation does not apply to the type
#define MTC_ERR_DIVISION_BY_ZERO 0x21016014u

// The four operations share one signature: result, precision, first, second. Operands
// are canonical or not, with at most 20 mantissa bytes; the result must not overlap
// them. A NULL operand gives NULL. Results are cut, never rounded.
// Sum and difference keep the 20 columns from the larger operand's first digit (one
// less when the result gains a leading digit); aPrecision is 38 for every caller. A
// result that cancels below the smallest exponent is zero. aResult: 23 bytes.
int32_t mtcAddFloat(mtdNumericValue *aResult, uint32_t aPrecision, const mtdNumericValue *aValue1,
                    const mtdNumericValue *aValue2);
int32_t mtcSubtractFloat(mtdNumericValue *aResult, uint32_t aPrecision, const mtdNumericValue *aValue1,
                         const mtdNumericValue *aValue2);
// The exact product cut to 20 digits; below the range gives zero.
int32_t mtcMultiplyFloat(mtdNumericValue *aResult, uint32_t aPrecision, const mtdNumericValue *aValue1,
                         const mtdNumericValue *aValue2);
// 21 trial digits against a three-digit divisor prefix; the 20th digit may be one unit
// off the exactly truncated quotient. A zero divisor fails with MTC_ERR_DIVISION_BY_ZERO.
int32_t mtcDivideFloat(mtdNumericValue *aResult, uint32_t aPrecision, const mtdNumericValue *aValue1,
                       const mtdNumericValue *aValue2);
// Not defined on numerics: fails with MTC_ERR_NOT_APPLICABLE and writes nothing.
int32_t mtcModFloat(mtdNumericValue *aResult, uint32_t aPrecision, const mtdNumericValue *aValue1,
                    const mtdNumericValue *aValue2);

// Significant decimal digits and digits after the point (negative for trailing zeros
// before it); at most 38 digits, the scale lowered by any excess. NULL and zero: 1, 0.
int32_t mtcGetPrecisionScaleFloat(const mtdNumericValue *aValue, int32_t *aPrecision, int32_t *aScale);
// True when both values are the module's NULL, or have the same size and bytes.
bool mtcIsSamePhysicalImageByModule(const mtdModule *aModule, const void *aValue1, const void *aValue2);

/* ==== end of Numeric arithmetic, precision and scale, same-image test ==== */

/* ==== The type layer's start and stop for a client ==== */

#define MTC_ERR_MUTEX_CREATE  0x20044045u
#define MTC_ERR_MUTEX_LOCK    0x20045046u
#define MTC_ERR_MUTEX_UNLOCK  0x20046047u

// Builds the language and data-type registries at the first start and frees them at
// the stop that matches it; one mutex, created once for the process, serialises both.
// aDefaultLanguage names the default character set. The registries are read without a
// lock between the two, so nobody may stop the layer while others still use it.
int32_t mtcInitializeForClient(const char *aDefaultLanguage);
int32_t mtcFinalizeForClient();
void    mtcDestroyForClient();
// Starts not yet matched by a stop.
int32_t mtcGetInitCount();
// 1 when both columns have the same module, argument count, precision and scale.
int32_t mtcIsSameType(const mtcColumn *aColumn1, const mtcColumn *aColumn2);

/* ==== end of The type layer's start and stop for a client ==== */

/* ==== Data-type module record and registry ==== */

struct mtlModule;    // mt/mtcl/mtl.h

// The type layer's column descriptor. The flag's low two bits say how many of
// precision and scale were declared.
struct mtcColumn {
    uint32_t         offset;        // where the value starts in its buffer
    uint32_t         size;          // bytes reserved for the value
    int32_t          dataTypeId;
    uint32_t         languageId;
    uint32_t         flag;
    int32_t          precision;
    int32_t          scale;
    const mtdModule *module;
    const mtlModule *language;
    uint32_t         encPrecision;  // encrypted text: bound on cipher plus code bytes
    const uint8_t   *encryptInfo;   // encrypted text: first byte 0 when not encrypted
};

#define MTC_COLUMN_ARGUMENT_COUNT_MASK 0x00000003u

// The execution template of the embedding program, handed to the value, decode and
// canonize operations. Modules that do not need it pass it on unread. The three
// encryption operations are the embedder's; each returns 0 on success.
typedef int32_t (*mtcEncryptFunc)(mtdValueInfo *aValueInfo, const uint8_t *aEncryptInfo,
                                  const uint8_t *aPlain, uint16_t aPlainLength, uint8_t *aCipher,
                                  void *aValue);  // stores the cipher length in the value's first u16
typedef int32_t (*mtcDecryptFunc)(mtdValueInfo *aValueInfo, const uint8_t *aEncryptInfo,
                                  const uint8_t *aCipher, uint16_t aCipherLength, uint8_t *aPlain,
                                  uint16_t *aPlainLength);
typedef int32_t (*mtcMakeCompareCodeFunc)(const uint8_t *aPlain, uint16_t aPlainLength, uint8_t *aCode,
                                          uint16_t *aCodeLength);

struct mtcTemplate {
    const mtlModule       *language;        // the language of the statement text
    const uint8_t         *dateFormat;      // the default date model, for DATE literals
    uint32_t               dateFormatLen;
    uint8_t                dateFormatRef;   // set to 1 once a DATE literal used the model
    mtcEncryptFunc         encrypt;
    mtcDecryptFunc         decrypt;
    mtcMakeCompareCodeFunc makeCompareCode;
};

/* ==== end of Data-type module record and registry ==== */
