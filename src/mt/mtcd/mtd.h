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
typedef int32_t  (*mtdValueFromOtherVendorFunc)(mtcColumn *aColumn, void *aValue,
                                           uint32_t *aValueOffset, uint32_t aValueSize,
                                           const void *aOtherValue, int32_t aOtherLength,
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
    mtdValueFromOtherVendorFunc      valueFromOtherVendor;
    mtdMakeColumnInfo           makeColumnInfo;
    mtdStoredValue2MtdValueFunc storedValue2MtdValue;
    mtdNullValueSizeFunc        nullValueSize;
    mtdHeaderSizeFunc           headerSize;
};


// The registry: the 27 built-in modules, numbered in one fixed order, found by type id,
// by any of their names (exactly, with case) or by number. Built by mtdInitialize and
// freed by mtdFinalize, both only inside the type layer's serialised start and stop;
// lookups take no lock and hold between the two.
#define MTD_ERR_NOT_APPLICABLE     0x21002002u  // the operation does not apply to the type
#define MTD_ERR_MODULE_NOT_FOUND   0x21008008u  // detail "(type=%u)", "(Name=\"%s\")" or "(no=%u)"
#define MTD_ERR_NO_TRUTH_VALUE     0x20001001u  // only BOOLEAN has a truth value
#define MTD_ERR_DOES_NOT_FIT       0x2100D00Du  // the text or declaration does not fit
#define MTD_ERR_STORED_TOO_LONG    0x2104B02Au  // a stored image longer than the column

#define MTD_BUILTIN_MODULE_COUNT 27

extern mtdModule *mtdAllModule[MTD_MAX_DATATYPE_CNT];

// aExtraLists: aListCount null-terminated lists of further modules (the client passes none).
int32_t  mtdInitialize(mtdModule *const *const *aExtraLists, uint32_t aListCount);
int32_t  mtdFinalize();
int32_t  mtdInitializeModule(mtdModule *aModule, uint32_t aNo);
int32_t  mtdModuleById(const mtdModule **aModule, int32_t aId);
int32_t  mtdModuleByName(const mtdModule **aModule, const void *aName, uint32_t aLength);
int32_t  mtdModuleByNo(const mtdModule **aModule, uint32_t aNo);
uint32_t mtdGetNumberOfModules();

int32_t mtdAssignNullValueById(int32_t aId, const void **aValue, uint32_t *aSize);
int32_t mtdCheckNullValueById(int32_t aId, const void *aValue, bool *aIsNull);
uint8_t mtdGetDefaultIndexTypeID(const mtdModule *aModule);
bool    mtdIsUsableIndexType(const mtdModule *aModule, uint32_t aIndexType);

// The embedder names the database and national character sets through these two
// hooks; mtdModifyNls4MtdModule binds them to the text modules' default columns.
typedef const char *(*mtdGetCharSetFunc)();
extern mtdGetCharSetFunc getDBCharSet;
extern mtdGetCharSetFunc getNationalCharSet;
int32_t mtdModifyNls4MtdModule();

// The value a slot works on: the pointer itself when bit 0 of aFlag is set, the only
// form there is; anything else is a broken invariant.
const void *mtdValueForModule(const mtcColumn *aColumn, const void *aValue, uint32_t aFlag,
                              const void *aDefaultNull);

// Shared step of every initialize slot: records the number and sets up the default column.
int32_t mtdInitializeModuleColumn(mtdModule *aModule, uint32_t aNo);

// Shared slot functions: not-applicable refusals and neutral defaults.
int32_t  mtdGetPrecisionNA(const mtcColumn *aColumn, const void *aRow, uint32_t aFlag,
                           int32_t *aPrecision, int32_t *aScale);
int32_t  mtdIsTrueNA(bool *aResult, const mtcColumn *aColumn, const void *aRow, uint32_t aFlag);
int32_t  mtdCanonizeDefault(const mtcColumn *aCanon, void **aCanonized, mtdValueInfo *aCanonInfo,
                            const mtcColumn *aColumn, void *aValue, mtdValueInfo *aValueInfo,
                            mtcTemplate *aTemplate);
double   mtdSelectivityNA(void *aColumnMax, void *aColumnMin, void *aValueMax, void *aValueMin);
double   mtdSelectivityDefault(void *aColumnMax, void *aColumnMin, void *aValueMax, void *aValueMin);
int32_t  mtdEncodeNA(mtcColumn *aColumn, void *aValue, uint32_t aValueSize, uint8_t *aCompileFmt,
                     uint32_t aCompileFmtLen, uint8_t *aText, uint32_t *aTextLen, int32_t *aRet);
// Text of a {u16 length, bytes} value, cut to the capacity less the NUL.
int32_t  mtdEncodeCharDefault(mtcColumn *aColumn, void *aValue, uint32_t aValueSize, uint8_t *aCompileFmt,
                              uint32_t aCompileFmtLen, uint8_t *aText, uint32_t *aTextLen, int32_t *aRet);
// Text of a numeric value within the capacity *aTextLen (NUL included); text that does
// not fit fails with MTD_ERR_DOES_NOT_FIT and nothing is written past the capacity.
int32_t  mtdEncodeNumericDefault(mtcColumn *aColumn, void *aValue, uint32_t aValueSize,
                                 uint8_t *aCompileFmt, uint32_t aCompileFmtLen, uint8_t *aText,
                                 uint32_t *aTextLen, int32_t *aRet);
// The same text into aBuffer, at most aCapacity characters, no NUL.
int32_t  mtdFloat2String(uint8_t *aBuffer, uint32_t aCapacity, uint32_t *aLength,
                         const mtdNumericValue *aValue);
int32_t  mtdDecodeDefault(mtcTemplate *aTemplate, mtcColumn *aColumn, void *aValue, uint32_t *aValueSize,
                          uint8_t *aCompileFmt, uint32_t aCompileFmtLen, uint8_t *aText, uint32_t aTextLen,
                          int32_t *aResult);
int32_t  mtdCompileFmtDefault(mtcColumn *aColumn, uint8_t *aCompiledFmt, uint32_t *aCompiledFmtLen,
                              uint8_t *aText, uint32_t aTextLen, int32_t *aRet);
int32_t  mtdValueFromOtherVendorDefault(mtcColumn *aColumn, void *aValue, uint32_t *aValueOffset,
                                   uint32_t aValueSize, const void *aOtherValue, int32_t aOtherLength,
                                   int32_t *aResult);
int32_t  mtdMakeColumnInfoDefault(void *aStmt, void *aTableInfo, uint32_t aIdx);
int32_t  mtdStoredValue2MtdValueNA(uint32_t aColumnSize, void *aDestValue, uint32_t aDestValueOffset,
                                   uint32_t aLength, const void *aValue);
uint32_t mtdNullValueSizeNA();
uint32_t mtdHeaderSizeNA();
uint32_t mtdHeaderSizeDefault();
bool     mtdIsNullDefault(const mtcColumn *aColumn, const void *aRow, uint32_t aFlag);

// The built-in modules, in registration order.
//
// Their slot functions are a family made by templates (mtdIntegerKind.h, mtdTextKind.h,
// mtdSlotMatrix.h) rather than spelled out once per type, so no file names, say, the
// BIGINT value reader on its own. Each module's row and the kind it instantiates carry
// the type's stem: grep for the stem ("Bigint", "Varchar") to find them.
extern mtdModule mtcdBigint;
extern mtdModule mtcdBit;
extern mtdModule mtcdVarbit;
extern mtdModule mtcdBlob;
extern mtdModule mtcdBoolean;
extern mtdModule mtcdChar;
extern mtdModule mtcdDate;
extern mtdModule mtcdDouble;
extern mtdModule mtcdFloat;
extern mtdModule mtcdInteger;
extern mtdModule mtcdInterval;
extern mtdModule mtcdList;
extern mtdModule mtcdNull;
extern mtdModule mtcdNumber;
extern mtdModule mtcdNumeric;
extern mtdModule mtcdReal;
extern mtdModule mtcdSmallint;
extern mtdModule mtcdVarchar;
extern mtdModule mtcdByte;
extern mtdModule mtcdNibble;
extern mtdModule mtcdClob;
extern mtdModule mtcdBinary;
extern mtdModule mtcdNchar;
extern mtdModule mtcdNvarchar;
extern mtdModule mtcdEchar;
extern mtdModule mtcdEvarchar;
extern mtdModule mtcdVarbyte;
extern mtdModule *const mtdInternalModule[MTD_BUILTIN_MODULE_COUNT + 1];

// Two number columns of different kinds compare in a common type, chosen by their
// number groups: 0x1000 BIGINT, 0x2000 DOUBLE, 0x3000 NUMERIC, 0 none. Each table holds
// the six comparisons in slot order (operand kind x 2 + direction). A left column of
// the text group compares through VARCHAR's key slots.
extern const int32_t               mtdComparisonNumberType[4][4];
extern const mtdCompareFunc *const mtdCompareNumberGroupBigintFuncs;
extern const mtdCompareFunc *const mtdCompareNumberGroupDoubleFuncs;
extern const mtdCompareFunc *const mtdCompareNumberGroupNumericFuncs;
mtdCompareFunc mtdFindCompareFunc(const mtcColumn *aLeft, const mtcColumn *aRight, uint32_t aKind,
                                  uint32_t aDirection);
// The operand's type is its column's dataTypeId; NULLs become the target type's NULL.
int32_t mtdConvertToBigintType4StoredValue(const mtdValueInfo *aOperand, int64_t *aValue);
int32_t mtdConvertToBigintType4MtdValue(const mtdValueInfo *aOperand, int64_t *aValue);
int32_t mtdConvertToDoubleType4StoredValue(const mtdValueInfo *aOperand, double *aValue);
int32_t mtdConvertToDoubleType4MtdValue(const mtdValueInfo *aOperand, double *aValue);
int32_t mtdConvertToNumericType4StoredValue(const mtdValueInfo *aOperand, mtdNumericValue *aValue);
int32_t mtdConvertToNumericType4MtdValue(const mtdValueInfo *aOperand, mtdNumericValue *aValue);

// The number a CHAR value's text spells in aBase (2 to 16), left-aligned to 15 digits;
// 0.0 for NULL, another base or a character that is no digit of it.
double mtdDigitsToDouble(const void *aValue, uint32_t aBase);

// The NCHAR interface: text between two character sets under the precision of the
// stack entry's column (characters for the NCHAR results, bytes for the CHAR ones).
// A text that does not fit fails with MTD_ERR_INVALID_SIZE (0x2101D01B); nothing is
// written past the room. Unicode literals read \XXXX as one UTF-16 unit.
struct mtlModule;
struct mtcStack {
    mtcColumn *column;  // the result's column; only its precision is read
    void      *value;
};
int32_t mtdNcharInterfaceToNchar(mtcStack *aStack, const mtlModule *aSourceLanguage, const mtlModule *aDestLanguage,
                                 const void *aSourceValue, void *aDestValue);
int32_t mtdNcharInterfaceToNchar2(mtcStack *aStack, const mtlModule *aSourceLanguage, const mtlModule *aDestLanguage,
                                  const uint8_t *aSourceText, uint16_t aSourceLength, void *aDestValue);
int32_t mtdNcharInterfaceToChar(mtcStack *aStack, const mtlModule *aSourceLanguage, const mtlModule *aDestLanguage,
                                const void *aSourceValue, void *aDestValue);
int32_t mtdNcharInterfaceToChar2(mtcStack *aStack, const mtlModule *aSourceLanguage, const mtlModule *aDestLanguage,
                                 const void *aSourceValue, uint8_t *aDestText, uint16_t *aDestLength);
int32_t mtdNcharInterfaceToNchar4UnicodeLiteral(const mtlModule *aSourceLanguage, const mtlModule *aDestLanguage,
                                                const uint8_t *aText, const uint8_t *aTextFence, uint8_t **aTarget,
                                                uint8_t *aTargetFence, uint32_t *aCount);

// BIGINT keys whose unsigned order is the value order, NULL last.
void mtcdPartialKeyAscending(uint64_t *aKey, const mtcColumn *aColumn, const void *aRow, uint32_t aFlag);
void mtdPartialKeyDescending(uint64_t *aKey, const mtcColumn *aColumn, const void *aRow, uint32_t aFlag);

// NULL values of the built-in types (DATE's is mtcdDateNull).
extern const int64_t          mtdBigintNull;
extern const int32_t          mtdIntegerNull;
extern const int16_t          mtdSmallintNull;
extern const uint32_t         mtcdRealNull;       // the bits of the REAL NULL
extern const uint64_t         mtcdDoubleNull;     // the bits of the DOUBLE NULL
extern const mtdIntervalValue mtcdIntervalNull;
extern const uint8_t          mtcdNumericNull[3];
extern const uint8_t          mtdBooleanNull;
extern const uint8_t          mtdNullNull;
extern const uint8_t          mtcdNibbleNull[2];
extern const uint32_t         mtcdBitNull[2];
extern const uint32_t         mtdVarbitNull[2];
extern const uint32_t         mtdBlobNull[2];
extern const uint32_t         mtdClobNull[2];
extern const uint32_t         mtcdBinaryNull[3];
extern const uint16_t         mtcdCharNull[2];
extern const uint16_t         mtcdNcharNull[2];
extern const uint16_t         mtcdByteNull[2];
extern const uint16_t         mtcdVarbyteNull[2];
extern const uint16_t         mtcdEcharNull[3];
extern const uint16_t         mtdEvarcharNull[3];

/* ==== end of Data-type module record and registry ==== */
/* ==== DATE value, calendar and date interface ==== */

// The server's DATE: a signed year (-32768 with both other words 0 is NULL), a word of
// month (bits 10-13), day (bits 5-9) and hour (bits 0-4), and a word of minute
// (bits 26-31), second (bits 20-25) and microsecond (bits 0-19). Machine byte order in
// memory; each of the three fields big-endian on the wire. Years are astronomical; the
// Julian calendar runs to 1582-10-04 and the Gregorian from 1582-10-15.
struct mtdDateValue {
    int16_t  mYear;         // -32768 with both words 0 is NULL
    uint16_t mMonDayHour;   // month bits 10-13, day bits 5-9, hour bits 0-4
    uint32_t mMinSecMic;    // minute bits 26-31, second bits 20-25, microsecond bits 0-19
};

extern const mtdDateValue mtcdDateNull;

#define MTD_DATE_GET_MONTH(d)       (((d)->mMonDayHour >> 10) & 0xF)
#define MTD_DATE_GET_DAY(d)         (((d)->mMonDayHour >> 5) & 0x1F)
#define MTD_DATE_GET_HOUR(d)        ((d)->mMonDayHour & 0x1F)
#define MTD_DATE_GET_MINUTE(d)      ((d)->mMinSecMic >> 26)
#define MTD_DATE_GET_SECOND(d)      (((d)->mMinSecMic >> 20) & 0x3F)
#define MTD_DATE_GET_MICROSECOND(d) ((d)->mMinSecMic & 0xFFFFF)

// Errors of the date routines (section 2, action abort).
#define MTD_ERR_DATE_NOT_APPLICABLE    0x2100D00Du
#define MTD_ERR_INVALID_DATE           0x2101C01Au
#define MTD_ERR_INVALID_STORED_DATE    0x2101D01Bu
#define MTD_ERR_UNKNOWN_FORMAT_ELEMENT 0x2101E01Cu
#define MTD_ERR_FORMAT_MISMATCH        0x2101F01Du
#define MTD_ERR_NO_MONTH_NAME          0x2102202Du
#define MTD_ERR_DATE_OUT_OF_RANGE      0x2102302Eu
#define MTD_ERR_INVALID_MONTH          0x2102402Fu
#define MTD_ERR_INVALID_DAY            0x21025030u
#define MTD_ERR_INVALID_HOUR12         0x21026031u
#define MTD_ERR_INVALID_MINUTE         0x21027032u
#define MTD_ERR_INVALID_SECOND         0x21028033u
#define MTD_ERR_INVALID_MICROSECOND    0x21029034u
#define MTD_ERR_TEXT_TOO_SHORT         0x21032035u
#define MTD_ERR_TEXT_LEFT_OVER         0x21033036u
#define MTD_ERR_INVALID_HOUR           0x21034037u
#define MTD_ERR_INVALID_DAY_OF_YEAR    0x21035038u
#define MTD_ERR_INVALID_SECOND_OF_DAY  0x21036039u
#define MTD_ERR_CONFLICTING_ELEMENT    0x2103703Au
#define MTD_ERR_LITERAL_MISMATCH       0x2103803Bu
#define MTD_ERR_ELEMENT_NOT_ALLOWED    0x2103903Cu
#define MTD_ERR_DIGIT_EXPECTED         0x2103A03Du
#define MTD_ERR_SECOND_CONFLICT        0x2103B03Eu
#define MTD_ERR_MINUTE_CONFLICT        0x2103C03Fu
#define MTD_ERR_HOUR_CONFLICT          0x2103D040u
#define MTD_ERR_DAY_CONFLICT           0x2103E041u
#define MTD_ERR_MONTH_CONFLICT         0x2103F042u
#define MTD_ERR_LEX_INIT_FAILED        0x21043044u
#define MTD_ERR_DATE_TEXT_TRUNCATED    0x21044045u  // the text does not fit the caller's buffer
#define MTD_ERR_INVALID_LENGTH         0x2104B02Au

// Days of each month and days before each month, by [leap][month], months from 1.
extern const uint8_t  gDaysOfMonth[2][13];
extern const uint32_t gAccDaysOfMonth[2][13];

bool    mtdDateIsLeapYear(int32_t aYear);
// Division rounding toward minus infinity (b > 0), for day and second counts before the epoch.
inline int64_t mtdFloorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0)) ? q - 1 : q;
}
// Day number: 0001-01-01 is 1, consecutive existing dates are consecutive numbers.
int64_t mtdDateDayNumber(int32_t aYear, int32_t aMonth, int32_t aDay);
// The date of a day number (the inverse of mtdDateDayNumber).
void    mtdDateFromDayNumber(int64_t aDayNumber, int32_t *aYear, int32_t *aMonth, int32_t *aDay);
// 0 = Sunday ... 6 = Saturday.
int32_t mtdDateDayOfWeek(int32_t aYear, int32_t aMonth, int32_t aDay);
bool    mtdDateIsNull(const mtdDateValue *aDate);

int32_t mtdDateInterfaceSetYear(mtdDateValue *aDate, int16_t aYear);
int32_t mtdDateInterfaceSetMonth(mtdDateValue *aDate, uint8_t aMonth);
int32_t mtdDateInterfaceSetDay(mtdDateValue *aDate, uint8_t aDay);
int32_t mtdDateInterfaceSetHour(mtdDateValue *aDate, uint8_t aHour);
int32_t mtdDateInterfaceSetMinute(mtdDateValue *aDate, uint8_t aMinute);
int32_t mtdDateInterfaceSetSecond(mtdDateValue *aDate, uint8_t aSecond);
int32_t mtdDateInterfaceSetMicroSecond(mtdDateValue *aDate, uint32_t aMicroSecond);
int32_t mtdDateInterfaceCheckYearMonthDayAndSetDateValue(mtdDateValue *aDate, int16_t aYear, uint8_t aMonth,
                                                         uint8_t aDay);
int32_t mtdDateInterfaceMakeDate(mtdDateValue *aDate, int16_t aYear, uint8_t aMonth, uint8_t aDay, uint8_t aHour,
                                 uint8_t aMinute, uint8_t aSecond, uint32_t aMicroSecond);

/* ==== end of DATE value, calendar and date interface ==== */

/* ==== Date arithmetic and dates as intervals ==== */

// Intervals count from 0001-01-01 00:00:00; both parts carry the same sign.
#define MTD_DATE_INTERVAL_SECOND_MINIMUM (-315576000000LL)  // -9999-01-01 00:00:00
#define MTD_DATE_INTERVAL_SECOND_MAXIMUM 315538070399LL     // 9999-12-31 23:59:59

int32_t mtdDateInterfaceConvertDate2Interval(const mtdDateValue *aDate, mtdIntervalValue *aInterval);
int32_t mtdDateInterfaceConvertInterval2Date(const mtdIntervalValue *aInterval, mtdDateValue *aDate);
int32_t mtdDateInterfaceAddMicroSecond(mtdDateValue *aResult, const mtdDateValue *aDate, int64_t aMicroSecond);
int32_t mtdDateInterfaceAddSecond(mtdDateValue *aResult, const mtdDateValue *aDate, int64_t aSecond,
                                  int64_t aMicroSecond);
int32_t mtdDateInterfaceAddDay(mtdDateValue *aResult, const mtdDateValue *aDate, int64_t aDay);
int32_t mtdDateInterfaceAddMonth(mtdDateValue *aResult, const mtdDateValue *aDate, int64_t aMonth);

/* ==== end of Date arithmetic and dates as intervals ==== */

/* ==== Date format model scanner ==== */

// Element codes of a date format model; 0 ends it. The seven keywords that come in
// several letter cases (AM, PM, DAY, DY, MON, MONTH, RM) have one code per case form.
enum : int32_t {
    MTD_DL_END = 0,
    MTD_DL_UNKNOWN = 1,
    MTD_DL_AM_U = 2, MTD_DL_AM_I = 3, MTD_DL_AM_L = 4,
    MTD_DL_CC = 5,
    MTD_DL_DAY_U = 6, MTD_DL_DAY_I = 7, MTD_DL_DAY_L = 8,
    MTD_DL_DDD = 9, MTD_DL_DD = 10,
    MTD_DL_DY_U = 11, MTD_DL_DY_I = 12, MTD_DL_DY_L = 13,
    MTD_DL_D = 14,
    MTD_DL_FF = 15, MTD_DL_FF1 = 16, MTD_DL_FF2 = 17, MTD_DL_FF3 = 18, MTD_DL_FF4 = 19, MTD_DL_FF5 = 20,
    MTD_DL_FF6 = 21,
    MTD_DL_HH = 22, MTD_DL_HH12 = 23, MTD_DL_HH24 = 24,
    MTD_DL_MI = 25, MTD_DL_MM = 26,
    MTD_DL_MON_U = 27, MTD_DL_MON_I = 28, MTD_DL_MON_L = 29,
    MTD_DL_MONTH_U = 30, MTD_DL_MONTH_I = 31, MTD_DL_MONTH_L = 32,
    MTD_DL_PM_U = 33, MTD_DL_PM_I = 34, MTD_DL_PM_L = 35,
    MTD_DL_Q = 36,
    MTD_DL_RM_U = 37, MTD_DL_RM_L = 38,
    MTD_DL_RRRR = 39, MTD_DL_RR = 40,
    MTD_DL_SSSSSSSS = 41, MTD_DL_SSSSSS = 42, MTD_DL_SSSSS = 43, MTD_DL_SS = 44,
    MTD_DL_WW = 45, MTD_DL_W = 46,
    MTD_DL_Y_YYY = 47, MTD_DL_YYYY = 48, MTD_DL_YYY = 49, MTD_DL_YY = 50, MTD_DL_Y = 51,
    MTD_DL_QUOTED = 52,
    MTD_DL_FM = 53,
    MTD_DL_SEPARATOR = 54,
    MTD_DL_IW = 55, MTD_DL_WW2 = 56,
    MTD_DL_SYYYY = 57, MTD_DL_SCC = 58,
    MTD_DL_IYYY = 59, MTD_DL_IYY = 60, MTD_DL_IY = 61, MTD_DL_I = 62,
};

// One scanner per conversion: init, give it the model, take elements until
// MTD_DL_END, destroy. Init and scan_bytes return non-zero when memory runs out.
struct mtddlScanner;
int32_t     mtddllex_init(mtddlScanner **aScanner);
int32_t     mtddl_scan_bytes(const char *aModel, uint32_t aLength, mtddlScanner *aScanner);
int32_t     mtddllex(mtddlScanner *aScanner);
const char *mtddlget_text(mtddlScanner *aScanner);
uint32_t    mtddlget_leng(mtddlScanner *aScanner);
void        mtddllex_destroy(mtddlScanner *aScanner);

// Raises MTD_ERR_ELEMENT_NOT_ALLOWED with the model from aOffset on (at most 64 bytes)
// as the message's argument, never as its format; returns -1.
int32_t mtddlRaiseElementNotAllowed(const uint8_t *aFormat, uint32_t aFormatLen, uint32_t aOffset);

/* ==== end of Date format model scanner ==== */

/* ==== Text to DATE by a format model ==== */

// Reads aString by the model aFormat into aDate; writes only the fields the model sets.
int32_t mtdDateInterfaceToDate(mtdDateValue *aDate, const uint8_t *aString, uint32_t aLength,
                               const uint8_t *aFormat, uint32_t aFormatLen);
int32_t mtdDateInterfaceToDateGetInteger(const uint8_t **aString, uint32_t *aLength, uint32_t aMax,
                                         uint32_t *aValue);
int32_t mtdDateInterfaceToDateGetMonth(const uint8_t **aString, uint32_t *aLength, uint32_t *aMonth);
int32_t mtdDateInterfaceToDateGetRMMonth(const uint8_t **aString, uint32_t *aLength, uint32_t *aMonth);

/* ==== end of Text to DATE by a format model ==== */

/* ==== DATE to text by a format model ==== */

// Writes aDate by the model aFormat into aString (aStringMaxLen bytes with the NUL) and
// stores the text's length. A value whose fields are out of range fails with
// MTD_ERR_INVALID_DATE; text that does not fit fails with MTD_ERR_DATE_TEXT_TRUNCATED
// (the buffer then holds the part that fit, NUL-terminated).
int32_t mtdDateInterfaceToChar(const mtdDateValue *aDate, uint8_t *aString, uint32_t *aStringLen,
                               int32_t aStringMaxLen, const uint8_t *aFormat, int32_t aFormatLen);

/* ==== end of DATE to text by a format model ==== */
