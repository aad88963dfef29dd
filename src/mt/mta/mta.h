// Client numeric routines on the 21-byte canonical form of a decimal value.
//
// The canonical form is easier to compare and convert than the server's variable-length
// numeric (mt/mtcd/mtd.h): a sign-exponent byte and twenty plain base-100 digits of the
// magnitude, zero-filled, for both signs. These routines convert integers, stored
// numerics and decimal text to it, turn it back into integers and exact text, and
// compare two forms. All reentrant; the constants are read-only.
#pragma once

#include <cstdint>

/* ==== Client numeric routines and the canonical 21-byte form ==== */

#define MTA_ERR_NULL_VALUE      0x21047048u  // NULL where a number is required
#define MTA_ERR_OUT_OF_RANGE    0x21048049u  // the value lies outside the target's range
#define MTA_ERR_INVALID_NUMERIC 0x2104904Au  // not a number text, or a stored value too long

#define MTA_TNUMERIC_MANTISSA_SIZE 20

// Byte 0: 0 NULL, 0x80 zero, 0x80 | (e + 64) positive, e + 64 (bit 7 clear) negative.
struct mtaTNumericValue {
    uint8_t mSignExponent;
    uint8_t mMantissa[MTA_TNUMERIC_MANTISSA_SIZE];
};

// Exact text: a big-endian 2-byte length, then the text, not terminated.
struct mtaVarchar {
    uint8_t mLength[2];
    uint8_t mValue[1];  // runs on for the caller's maximum length
};

// Three-valued answers of the comparisons.
#define MTA_FALSE 0
#define MTA_TRUE  1
#define MTA_NULL  2

extern const mtaTNumericValue mtaTNumericNULL;
extern const mtaTNumericValue mtaTNumericZERO;
extern const mtaTNumericValue mtaTNumericONE;
extern const mtaTNumericValue mtaTNumericTWELVE;
extern const uint8_t          mtaNumericNULL[2];
extern const uint8_t          mtaVarcharNULL[3];

int32_t mtaTNumeric(mtaTNumericValue *aResult, int64_t aValue);
int32_t mtaTNumeric2(mtaTNumericValue *aResult, uint64_t aValue);
// aValue points at the sign-exponent byte of a stored numeric; aLength is its length byte.
int32_t mtaTNumeric3(mtaTNumericValue *aResult, const uint8_t *aValue, uint32_t aLength);
// Decimal text: rounds half away from zero on the first digit beyond the 40 (or 39) kept.
int32_t mtaTNumeric4(mtaTNumericValue *aResult, const uint8_t *aText, uint16_t aLength);

// Integer parts, truncated toward zero.
int32_t mtaUint64(uint64_t *aResult, const mtaTNumericValue *aValue);
int32_t mtaSint64(int64_t *aResult, const mtaTNumericValue *aValue);

// Exact decimal text such as "-2.718281828E+5", at most aMaximum bytes. The length is
// stored even when the text did not fit (MTN_ERR_END, the text cut there).
int32_t mtaVarcharExact2(mtaVarchar *aResult, uint16_t aMaximum, const mtaTNumericValue *aValue);
int32_t mtaVarcharExact(mtaVarchar *aResult, uint16_t aMaximum, const uint8_t *aValue,
                        uint32_t aLength);

// *aResult answers first >= second (first <= second); MTA_NULL when either is NULL.
int32_t mtaGreaterEqual(int32_t *aResult, const mtaTNumericValue *aValue1,
                        const mtaTNumericValue *aValue2);
int32_t mtaLessEqual(int32_t *aResult, const mtaTNumericValue *aValue1,
                     const mtaTNumericValue *aValue2);

/* ==== end of Client numeric routines and the canonical 21-byte form ==== */
