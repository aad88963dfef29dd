// The driver's client numeric engine: a small multi-precision accumulator that moves an
// exact decimal value between the server's numeric (base-100 mantissa), the client
// numeric cmtNumeric (base-256 mantissa, the decoded form of fetched NUMERIC/FLOAT
// values), the application's SQL_NUMERIC_STRUCT and text.
//
// Who calls: the fetch conversions (to text, integers, floating point and
// SQL_NUMERIC_STRUCT), the column decoder (ulncMtNumericToCmNumeric) and the parameter
// value builders (text to BIGINT, SQL_NUMERIC_STRUCT to the server's numeric).
//
// Invariants:
// - Nothing here allocates or keeps state; every digit buffer belongs to the caller
//   (fixed stack buffers: 256 or 38 digits for base-10 work, 20 for base-100 work, the
//   16 value bytes of an SQL_NUMERIC_STRUCT). All functions are reentrant.
// - One digit per byte, 0 to mBase - 1. Big-endian: the mSize digits in use are the last
//   cells of the buffer, most significant first, and the cells in front of them are zero
//   when the buffer was cleared by ulncNumericInitialize (the printer reads leading
//   fraction zeros from them). Little-endian: the first mSize cells, least significant
//   first.
// - The value is (digit string) x 10^-mScale, negative when mSign is 0.
// - After a failure (-1, or 2 from ulncCharToNumeric) the accumulator holds an
//   unspecified partial value and must not be used.
// - A wrong base or digit order given to the base-10 functions is a broken invariant
//   (vqeAssert).
#pragma once

#include "cm/cmt/cmt.h"
#include "mt/mtcd/mtd.h"

#include <cstdint>

// SQL_NUMERIC_STRUCT, the application's exact numeric.
#include "ul/uln/ulnOdbc.h"

#define ULNC_ENDIAN_BIG    0
#define ULNC_ENDIAN_LITTLE 1

// Results of ulncCharToNumeric.
#define ULNC_CHAR_NUMERIC_OK       0
#define ULNC_CHAR_NUMERIC_INVALID  1
#define ULNC_CHAR_NUMERIC_OVERFLOW 2

// The digits a client numeric's work needs: 256 or 38 base-10 digits, 20 base-100.
#define ULNC_DECIMAL_DIGITS_PRINT   256
#define ULNC_DECIMAL_DIGITS_INTEGER 38
#define ULNC_MT_NUMERIC_DIGITS      20
// The significant digits a numeric text keeps (10^38 < 2^128 fits SQL_NUMERIC_STRUCT).
#define ULNC_CHAR_NUMERIC_DIGITS    38

struct ulncNumeric;

// One digit operation: add n, multiply by n or divide by n (n at most 256). Add and
// multiply return -1 when the result needs more than mAllocSize digits; divide returns
// -1 when a remainder is lost (the quotient is kept).
typedef int32_t (*ulncNumericOp)(ulncNumeric *aNumeric, uint32_t aValue);

struct ulncNumeric {
    uint32_t      mAllocSize;   // digit cells in mBuffer
    uint32_t      mBase;        // 10, 100 or 256
    uint32_t      mSize;        // digits in use
    uint32_t      mPrecision;   // decimal precision, set by the conversions
    int32_t       mScale;       // value = digits x 10^-mScale
    uint32_t      mEndian;      // ULNC_ENDIAN_BIG or ULNC_ENDIAN_LITTLE
    ulncNumericOp mAdd;
    ulncNumericOp mMultiply;
    ulncNumericOp mDevide;
    uint32_t      mSign;        // 1 positive, 0 negative; initialisation leaves it
    uint8_t      *mBuffer;      // the caller's mAllocSize cells
};

// Sets the record over aBuffer with the value 0 (size 1, precision 1, scale 0) and
// clears the buffer; mSign is left as it was.
void ulncNumericInitialize(ulncNumeric *aNumeric, uint32_t aBase, uint32_t aEndian,
                           uint8_t *aBuffer, uint32_t aAllocSize);
// Wraps aSize digits already in aBuffer; precision, scale and sign are left as they were.
void ulncNumericInitFromData(ulncNumeric *aNumeric, uint32_t aBase, uint32_t aEndian,
                             uint8_t *aBuffer, uint32_t aAllocSize, uint32_t aSize);

// A client numeric into a base-10 big-endian accumulator (precision = its digit count).
int32_t ulncCmtNumericToDecimal(const cmtNumeric *aCmNumeric, ulncNumeric *aDecimal);
// Between bases and digit orders; aDestination starts from its current value (0 after
// initialisation). Copies sign, precision and scale.
int32_t ulncNumericToNumeric(ulncNumeric *aDestination, const ulncNumeric *aSource);

double ulncCmtNumericToDouble(const cmtNumeric *aCmNumeric);
float  ulncCmtNumericToFloat(const cmtNumeric *aCmNumeric);

// Base-10 big-endian accumulator to integers, fraction digits dropped. Overflow (and a
// negative value for the unsigned form) sets *aOverflow to 1 and returns 0; the flag is
// never cleared here. ulncDecimalToSLong returns the magnitude (up to 2^63 for a
// negative value); the caller applies mSign.
uint64_t ulncDecimalToULong(const ulncNumeric *aNumeric, uint8_t *aOverflow);
uint64_t ulncDecimalToSLong(const ulncNumeric *aNumeric, uint8_t *aOverflow);

// A 64-bit integer into SQL_NUMERIC_STRUCT with trailing decimal zeros moved into a
// negative scale (1200 is 12 with scale -2).
void ulncSLongToSQLNUMERIC(int64_t aValue, SQL_NUMERIC_STRUCT *aNumeric);

// Prints a base-10 big-endian accumulator without exponent, from character aOffset of
// the text; stores at most aBufferSize - 1 characters and writes no terminator.
// aResult[0] = characters stored, aResult[1] = characters from the offset to the end.
// The wide form stores 16-bit units and reports both counts in bytes.
void ulncDecimalPrint(const ulncNumeric *aDecimal, char *aBuffer, uint32_t aBufferSize,
                      uint32_t aOffset, int32_t *aResult);
void ulncDecimalPrintW(const ulncNumeric *aDecimal, uint16_t *aBuffer, uint32_t aBufferSize,
                       uint32_t aOffset, int32_t *aResult);

// The driver's numeric-text reader: blanks, sign, digits with a point, an exponent,
// blanks. Keeps at most aMaxDigits significant digits, rounding half up on the first
// dropped one. Returns ULNC_CHAR_NUMERIC_OK, _INVALID or _OVERFLOW. An empty text and a
// zero value leave the accumulator as it was (apart from mSign for a zero).
int32_t ulncCharToNumeric(ulncNumeric *aNumeric, uint32_t aMaxDigits, const uint8_t *aText,
                          uint32_t aLength);

// Multiplies a base-100 big-endian accumulator by 10; -1 (with ULN_EI_22003_NUMERIC_RANGE in the
// thread's error record) when a new digit does not fit.
int32_t ulncShiftLeft(ulncNumeric *aNumeric);

// The server's numeric (not NULL) into a client numeric; -1 when the peer's value is
// malformed (more than 20 mantissa digits, a digit above 99) and the result is all zero.
int32_t ulncMtNumericToCmNumeric(cmtNumeric *aCmNumeric, const mtdNumericValue *aMtNumeric);
