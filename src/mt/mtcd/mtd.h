// The server's value formats and the data-type module record.
//
// The layouts here are what the driver writes to the wire (big-endian there, in the
// machine's byte order in memory) and what the data-type modules read and write. The
// value builders live in mt/mtcc/mtc.h; this header only fixes the bytes. Nothing here
// owns memory: every value is a caller's buffer of the size its type needs.
#pragma once

#include <cstddef>
#include <cstdint>

/* ==== Numeric value and numbers from text ==== */

// The server's decimal value: a length byte (0 NULL, 1 zero, else 1 + mantissa bytes),
// a sign-and-exponent byte (0x80 zero, 0xC0 + e positive, 64 - e negative, e the
// base-100 exponent from -63 to 63) and base-100 mantissa bytes, most significant first,
// stored as 99 - digit in negative values. The value is +-0.m1 m2 ... x 100^e.
// Canonical: the first and last digits are not 0; zero has no mantissa.
#define MTD_NUMERIC_MANTISSA_MAXIMUM 20   // mantissa bytes a value can carry
#define MTD_NUMERIC_EXPONENT_MAXIMUM 63
#define MTD_NUMERIC_EXPONENT_MINIMUM (-63)
#define MTD_NUMERIC_SIZE_MAXIMUM     (2 + MTD_NUMERIC_MANTISSA_MAXIMUM)

#define MTD_NUMERIC_SIGN_EXPONENT_ZERO 0x80

struct mtdNumericValue {
    uint8_t mLength;                                 // 0 NULL, 1 zero, 1 + mantissa bytes
    uint8_t mSignExponent;
    uint8_t mMantissa[MTD_NUMERIC_MANTISSA_MAXIMUM];
};

/* ==== end of Numeric value and numbers from text ==== */

/* ==== Other value formats and their makers from text ==== */

// Fixed formats and their NULL values. The NULL of each integer type lies outside the
// range its maker accepts, so a value built from text is never mistaken for NULL.
#define MTD_SMALLINT_NULL    ((int16_t)INT16_MIN)
#define MTD_SMALLINT_MAXIMUM ((int16_t)32767)
#define MTD_SMALLINT_MINIMUM ((int16_t)-32767)

#define MTD_INTEGER_NULL    ((int32_t)INT32_MIN)
#define MTD_INTEGER_MAXIMUM ((int32_t)2147483647)
#define MTD_INTEGER_MINIMUM ((int32_t)-2147483647)

#define MTD_BIGINT_NULL    ((int64_t)INT64_MIN)
#define MTD_BIGINT_MAXIMUM ((int64_t)INT64_MAX)
#define MTD_BIGINT_MINIMUM ((int64_t)-INT64_MAX)

// REAL and DOUBLE are IEEE values; their NULL is one NaN bit pattern, which is why no
// NaN may ever be built from user text.
#define MTD_REAL_NULL_BITS   ((uint32_t)0x7FFFFFFFu)
#define MTD_DOUBLE_NULL_BITS ((uint64_t)0x7FFFFFFFFFFFFFFFull)

#define MTD_REAL_MAXIMUM   3.4028234663852886e+38
#define MTD_REAL_MINIMUM   1.1754943508222875e-37    // smaller nonzero magnitudes become +0.0
#define MTD_DOUBLE_MAXIMUM 1.7976931348623157e+308
#define MTD_DOUBLE_MINIMUM 2.2250738585072014e-307   // smaller nonzero magnitudes become +0.0

// INTERVAL: whole seconds and microseconds, both carrying the interval's sign.
struct mtdIntervalValue {
    int64_t mSecond;
    int64_t mMicroSecond;
};
#define MTD_INTERVAL_NULL_SECOND      ((int64_t)INT64_MIN)
#define MTD_INTERVAL_NULL_MICROSECOND ((int64_t)INT64_MIN)

// Variable formats: a count, then the data. mValue is the first byte of data that runs
// on past the record; the caller sizes the buffer. Count 0 is NULL for BINARY, BYTE and
// BIT; NIBBLE's NULL is the count 255 (its count 0 is an empty value).
struct mtdBinaryValue {
    uint32_t mLength;     // bytes
    uint8_t  mPadding[4]; // never written by the makers
    uint8_t  mValue[1];
};
#define MTD_BINARY_HEADER_SIZE 8

struct mtdByteValue {
    uint16_t mLength;     // bytes
    uint8_t  mValue[1];
};
#define MTD_BYTE_HEADER_SIZE 2

struct mtdNibbleValue {
    uint8_t mLength;      // nibbles, 0 to 254; 255 is NULL
    uint8_t mValue[1];    // two nibbles a byte, high first; an odd count leaves the low nibble 0
};
#define MTD_NIBBLE_HEADER_SIZE     1
#define MTD_NIBBLE_PRECISION_MAXIMUM 254
#define MTD_NIBBLE_NULL_LENGTH     255

struct mtdBitValue {
    uint32_t mLength;     // bits
    uint8_t  mValue[1];   // eight a byte, most significant first; unused low bits 0
};
#define MTD_BIT_HEADER_SIZE 4

// The data must start exactly where the wire layout puts it.
static_assert(sizeof(mtdNumericValue) == MTD_NUMERIC_SIZE_MAXIMUM, "numeric layout");
static_assert(sizeof(mtdIntervalValue) == 16, "interval layout");
static_assert(offsetof(mtdBinaryValue, mValue) == MTD_BINARY_HEADER_SIZE, "binary layout");
static_assert(offsetof(mtdByteValue, mValue) == MTD_BYTE_HEADER_SIZE, "byte layout");
static_assert(offsetof(mtdNibbleValue, mValue) == MTD_NIBBLE_HEADER_SIZE, "nibble layout");
static_assert(offsetof(mtdBitValue, mValue) == MTD_BIT_HEADER_SIZE, "bit layout");

/* ==== end of Other value formats and their makers from text ==== */

/* ==== Data-type module record and registry ==== */

// One record per server data type: identity, limits, NULL value and 28 operations
// through which the type layer handles values without knowing their type. The records
// are static; only `no` is written, when the registry numbers the modules.

struct mtcColumn;    // mt/mtcc/mtc.h
struct mtcName;      // mt/mtcc/mtc.h
struct mtcTemplate;  // the execution template of the embedding program
struct mtdModule;

#define MTD_MAX_DATATYPE_CNT 128

// Bits of mtdModule::flag that the type layer reads.
#define MTD_GROUP_MASK          0x0000000Fu
#define MTD_GROUP_TEXT          0x00000001u
#define MTD_GROUP_NUMBER        0x00000002u
#define MTD_GROUP_DATE          0x00000003u
#define MTD_GROUP_INTERVAL      0x00000004u
#define MTD_NUMBER_GROUP_MASK   0x00003000u
#define MTD_NUMBER_GROUP_INTEGER     0x00001000u
#define MTD_NUMBER_GROUP_APPROXIMATE 0x00002000u
#define MTD_NUMBER_GROUP_EXACT       0x00003000u

// Bit 0 of a value flag: the pointer addresses the value itself (the only form used).
#define MTD_OFFSET_USELESS 0x00000001u

// The operand of the comparison operations.
struct mtdValueInfo {
    const mtcColumn *column;   // may be null
    const void      *value;
    uint32_t         length;   // byte length of a stored image, which has no header
    uint32_t         flag;
};

typedef int32_t  (*mtdInitializeFunc)(uint32_t aNo);
typedef int32_t  (*mtdEstimateFunc)(uint32_t *aColumnSize, uint32_t *aArguments,
                                    int32_t *aPrecision, int32_t *aScale);
typedef int32_t  (*mtdValueFunc)(mtcTemplate *aTemplate, mtcColumn *aColumn, void *aValue,
                                 uint32_t *aValueOffset, uint32_t aValueSize,
                                 const void *aToken, uint32_t aTokenLength, int32_t *aResult);
typedef uint32_t (*mtdActualSizeFunc)(const mtcColumn *aColumn, const void *aRow, uint32_t aFlag);
typedef int32_t  (*mtdGetPrecisionFunc)(const mtcColumn *aColumn, const void *aRow, uint32_t aFlag,
                                        int32_t *aPrecision, int32_t *aScale);
typedef void     (*mtdNullFunc)(const mtcColumn *aColumn, void *aRow, uint32_t aFlag);
typedef uint32_t (*mtdHashFunc)(uint32_t aHash, const mtcColumn *aColumn, const void *aRow,
                                uint32_t aFlag);
typedef bool     (*mtdIsNullFunc)(const mtcColumn *aColumn, const void *aRow, uint32_t aFlag);
typedef int32_t  (*mtdIsTrueFunc)(bool *aResult, const mtcColumn *aColumn, const void *aRow,
                                  uint32_t aFlag);
typedef int32_t  (*mtdCompareFunc)(mtdValueInfo *aValueInfo1, mtdValueInfo *aValueInfo2);
typedef int32_t  (*mtdCanonizeFunc)(const mtcColumn *aCanon, void **aCanonized,
                                    mtdValueInfo *aCanonInfo, const mtcColumn *aColumn,
                                    void *aValue, mtdValueInfo *aValueInfo, mtcTemplate *aTemplate);
typedef void     (*mtdEndianFunc)(void *aValue);
typedef int32_t  (*mtdValidateFunc)(mtcColumn *aColumn, void *aValue, uint32_t aValueSize);
typedef double   (*mtdSelectivityFunc)(void *aColumnMax, void *aColumnMin, void *aValueMax,
                                       void *aValueMin);
typedef int32_t  (*mtdEncodeFunc)(mtcColumn *aColumn, void *aValue, uint32_t aValueSize,
                                  uint8_t *aCompileFmt, uint32_t aCompileFmtLen, uint8_t *aText,
                                  uint32_t *aTextLen, int32_t *aRet);
typedef int32_t  (*mtdDecodeFunc)(mtcTemplate *aTemplate, mtcColumn *aColumn, void *aValue,
                                  uint32_t *aValueSize, uint8_t *aCompileFmt,
                                  uint32_t aCompileFmtLen, uint8_t *aText, uint32_t aTextLen,
                                  int32_t *aResult);
typedef int32_t  (*mtdCompileFmtFunc)(mtcColumn *aColumn, uint8_t *aCompiledFmt,
                                      uint32_t *aCompiledFmtLen, uint8_t *aText,
                                      uint32_t aTextLen, int32_t *aRet);
typedef int32_t  (*mtdValueFromOracleFunc)(mtcColumn *aColumn, void *aValue,
                                           uint32_t *aValueOffset, uint32_t aValueSize,
                                           const void *aOracleValue, int32_t aOracleLength,
                                           int32_t *aResult);
typedef int32_t  (*mtdMakeColumnInfo)(void *aStmt, void *aTableInfo, uint32_t aIdx);
typedef int32_t  (*mtdStoredValue2MtdValueFunc)(uint32_t aColumnSize, void *aDestValue,
                                                uint32_t aDestValueOffset, uint32_t aLength,
                                                const void *aValue);
typedef uint32_t (*mtdNullValueSizeFunc)();
typedef uint32_t (*mtdHeaderSizeFunc)();

struct mtdModule {
    const mtcName *names;          // the first node is the main name
    mtcColumn     *column;         // the module's default column (null for NUMBER)
    int32_t        id;             // the server's type id
    uint32_t       no;             // place in the registry, written at registration
    uint8_t        indexTypes[8];
    uint32_t       align;
    uint32_t       flag;
    int32_t        maxPrecision;
    int32_t        minScale;
    int32_t        maxScale;
    const void    *nullValue;

    mtdInitializeFunc           initialize;
    mtdEstimateFunc             estimate;
    mtdValueFunc                value;
    mtdActualSizeFunc           actualSize;
    mtdGetPrecisionFunc         getPrecision;
    mtdNullFunc                 null;
    mtdHashFunc                 hash;
    mtdIsNullFunc               isNull;
    mtdIsTrueFunc               isTrue;
    mtdCompareFunc              logicalComp;
    mtdCompareFunc              keyMtdMtdAsc;
    mtdCompareFunc              keyMtdMtdDesc;
    mtdCompareFunc              keyStoredMtdAsc;
    mtdCompareFunc              keyStoredMtdDesc;
    mtdCompareFunc              keyStoredStoredAsc;
    mtdCompareFunc              keyStoredStoredDesc;
    mtdCanonizeFunc             canonize;
    mtdEndianFunc               endian;
    mtdValidateFunc             validate;
    mtdSelectivityFunc          selectivity;
    mtdEncodeFunc               encode;
    mtdDecodeFunc               decode;
    mtdCompileFmtFunc           compileFmt;
    mtdValueFromOracleFunc      valueFromOracle;
    mtdMakeColumnInfo           makeColumnInfo;
    mtdStoredValue2MtdValueFunc storedValue2MtdValue;
    mtdNullValueSizeFunc        nullValueSize;
    mtdHeaderSizeFunc           headerSize;
};

/* ==== end of Data-type module record and registry ==== */
