// The NUMERIC, FLOAT and NUMBER modules over the server's decimal bytes. NUMERIC and
// FLOAT share every operation that does not depend on the declaration; NUMBER is a
// name that borrows FLOAT's literal readers and NUMERIC's validation.
#include "core/vqe/vqe.h"
#include "core/vqp/vqp.h"
#include "mt/mta/mta.h"
#include "mt/mtcd/mtdKit.h"

namespace {

// Reads, checks, compares, hashes, rounds and builds decimal values held as a length byte, a
// sign-and-exponent byte and base-100 digits. The records built at the end gather these functions
// as pointers, and the type layer reaches each operation through them. Literals and foreign images
// are written straight into the caller's buffer, and the column is then described from the value
// found there. Comparison, hashing and rounding rely on the canonical form that validation checks,
// since equal numbers then have equal bytes. The initialize slots must run before the default
// columns are used.
constexpr uint32_t VALUE_ROOM        = MTD_NUMERIC_SIZE_MAXIMUM + 1;  // what the value slots require free
constexpr int32_t  PRECISION_MAXIMUM = 38;
constexpr int32_t  SCALE_MINIMUM     = -84;
constexpr int32_t  SCALE_MAXIMUM     = 128;

// The first node is the main name and links to the alias in the same array. The lengths are
// written by hand and must match the text.
const mtcName mtdNumericTypeName[] = {{&mtdNumericTypeName[1], 7, "NUMERIC"}, {nullptr, 7, "DECIMAL"}};
const mtcName mtdFloatTypeName[]   = {{nullptr, 5, "FLOAT"}};
const mtcName mtdNumberTypeName[]  = {{nullptr, 6, "NUMBER"}};
// Default columns, empty until the initialize slots set them up; the records hold their addresses.
mtcColumn     mtdNumericColumn;
mtcColumn     mtdFloatColumn;

// Bytes a column of this precision takes. An odd alignment of digits can cost one extra mantissa
// byte, so p digits need up to p / 2 + 1 bytes, and 3 more are added for the length byte, the
// sign-and-exponent byte and one spare. Precision 38 gives 40 / 2 + 3 = 23, which equals
// VALUE_ROOM; precision 10 gives 9.
uint32_t columnSize(int32_t aPrecision)
{
    return (uint32_t)(aPrecision + 2) / 2 + 3;
}

// Replaces only the argument-count bits of the flag. mtdCanonizeNumeric reads this count from its
// target column to choose between significant-digit and fixed-scale rounding.
void setArguments(mtcColumn *aColumn, uint32_t aCount)
{
    aColumn->flag = (aColumn->flag & ~MTC_COLUMN_ARGUMENT_COUNT_MASK) | aCount;
}

// The base-100 digit with the complement of negative values undone: a stored 98 in a negative
// value is the digit 1. The index must lie below mLength - 1.
int32_t digitOf(const mtdNumericValue *aValue, uint32_t aIndex)
{
    return (aValue->mSignExponent & 0x80) != 0 ? aValue->mMantissa[aIndex] : 99 - aValue->mMantissa[aIndex];
}

// Decimal digits of a nonzero value, as validate and FLOAT's canonize count them.
int32_t digitCount(const mtdNumericValue *aValue)
{
    // Needs mLength of at least 2, or n - 1 wraps. Each byte counts as two digits, less one for a
    // leading 0 in the first byte and one for a trailing 0 in the last. For 1.5 the bytes are 01
    // and 50, so 4 - 1 - 1 = 2.
    uint32_t n      = aValue->mLength - 1u;
    int32_t  sCount = 2 * (int32_t)n;
    if (digitOf(aValue, 0) < 10) {
        sCount--;
    }
    if (digitOf(aValue, n - 1) % 10 == 0) {
        sCount--;
    }
    return sCount;
}

/* ---- shared slots ---- */

int32_t mtdInitializeNumeric(uint32_t aNo)
{
    return mtdInitializeModuleColumn(&mtcdNumeric, aNo);
}

int32_t mtdInitializeFloat(uint32_t aNo)
{
    return mtdInitializeModuleColumn(&mtcdFloat, aNo);
}

// NUMBER's record has no default column, so this registers the module alone instead of going
// through mtdInitializeModuleColumn.
int32_t mtdInitializeNumber(uint32_t aNo)
{
    return mtdInitializeModule(&mtcdNumber, aNo);
}

const mtdNumericValue *numericOf(const mtcColumn *aColumn, const void *aRow, uint32_t aFlag)
{
    return (const mtdNumericValue *)mtdValueForModule(aColumn, aRow, aFlag, mtcdNumericNull);
}

// Bytes in use, which can be fewer than the column's size: 1 for NULL, 2 for zero, and 2 plus the
// mantissa bytes otherwise.
uint32_t mtdActualSize(const mtcColumn *aColumn, const void *aRow, uint32_t aFlag)
{
    return numericOf(aColumn, aRow, aFlag)->mLength + 1u;
}

int32_t mtdGetPrecision(const mtcColumn *aColumn, const void *aRow, uint32_t aFlag, int32_t *aPrecision,
                        int32_t *aScale)
{
    return mtcGetPrecisionScaleFloat(numericOf(aColumn, aRow, aFlag), aPrecision, aScale);
}

// A zero length byte alone makes the value NULL; the bytes after it keep their old content, so no
// reader may look past a zero length.
void mtdNull(const mtcColumn *aColumn, void *aRow, uint32_t aFlag)
{
    uint8_t *sValue = (uint8_t *)mtdValueForModule(aColumn, aRow, aFlag, mtcdNumericNull);
    if (sValue != nullptr) {
        sValue[0] = 0;
    }
}

// Hashes the body without its length byte. Equal numbers hash alike only while both are canonical,
// because a trailing zero byte would change the bytes hashed.
uint32_t mtdHash(uint32_t aHash, const mtcColumn *aColumn, const void *aRow, uint32_t aFlag)
{
    const mtdNumericValue *sValue = numericOf(aColumn, aRow, aFlag);
    return mtcHashWithExponent(aHash, &sValue->mSignExponent, sValue->mLength);
}

bool mtdIsNull(const mtcColumn *aColumn, const void *aRow, uint32_t aFlag)
{
    return numericOf(aColumn, aRow, aFlag)->mLength == 0;
}

// The bytewise order of two bodies is the numeric order: sign, exponent, digits, all
// complemented for negatives. When one body is a prefix of the other, the longer has
// more digits: larger for a positive number, smaller for a negative one.
int32_t compareBodies(const uint8_t *x, uint32_t a, const uint8_t *y, uint32_t b)
{
    // Both lengths must be at least 1, which compare sees to by ordering NULLs first. Only the
    // sign of the result has meaning, as memcmp may return any magnitude.
    uint32_t sCommon = a < b ? a : b;
    int32_t  sOrder  = memcmp(x, y, sCommon);
    if (sOrder != 0 || a == b) {
        return sOrder;
    }
    // The common bytes are equal here, so one sign byte speaks for both. With 1 as C1 01 and 1.5
    // as C1 01 32 in hexadecimal, the longer body is larger; with -1 as 3F 62 and -1.5 as 3F 62
    // 31, the longer is smaller.
    bool sPositive = (x[0] & 0x80) != 0;
    return (a > b) == sPositive ? 1 : -1;
}

// Brings both operand forms to one shape, a pointer to the sign-and-exponent byte and a body
// length. A stored image has no length byte, so its length comes from the operand record;
// otherwise the length byte is read from the value. Length 0 means NULL in both forms.
void bodyOf(const mtdValueInfo *aInfo, bool aStored, const uint8_t **aBody, uint32_t *aLength)
{
    if (aStored) {
        *aBody   = (const uint8_t *)aInfo->value;
        *aLength = aInfo->length & 0xFF;
        return;
    }
    const mtdNumericValue *sValue = numericOf(aInfo->column, aInfo->value, aInfo->flag);
    *aBody   = &sValue->mSignExponent;
    *aLength = sValue->mLength;
}

// One body for the logical comparison and the six key comparisons; the template arguments say
// which operands are stored images and whether the order is reversed.
template <bool LeftStored, bool RightStored, bool Descending>
int32_t compare(mtdValueInfo *aLeft, mtdValueInfo *aRight)
{
    const uint8_t *x;
    const uint8_t *y;
    uint32_t       a;
    uint32_t       b;
    bodyOf(aLeft, LeftStored, &x, &a);
    bodyOf(aRight, RightStored, &y, &b);
    int32_t sOrder = 0;
    if (mtdOrderNulls(a == 0, b == 0, &sOrder)) {
        return sOrder;
    }
    // Descending order swaps the two bodies only. The NULL step above is not told the direction,
    // so NULLs take the same place in ascending and descending order.
    return Descending ? compareBodies(y, b, x, a) : compareBodies(x, a, y, b);
}

// Nothing to swap: the value consists of single bytes whose order is the same on every machine.
void mtdEndian(void *)
{
}

// Checks that a value is well formed and canonical, then sets up aColumn for aModule with the
// precision found. NULL and zero pass with precision 0. A failed check returns before the column
// is touched.
int32_t validateAs(mtdModule *aModule, mtcColumn *aColumn, void *aValue, uint32_t aValueSize)
{
    if (aValue == nullptr) {
        return MTC_RAISE(MTD_ERR_INVALID_VALUE);
    }
    const mtdNumericValue *sValue = (const mtdNumericValue *)aValue;
    // The size must be exactly the length byte plus the body. Size 0 is tested first so that the
    // length byte is not read from an empty buffer.
    if (aValueSize == 0 || aValueSize != sValue->mLength + 1u) {
        return MTC_RAISE(MTD_ERR_INVALID_SIZE);
    }
    int32_t sPrecision = 0;
    if (sValue->mLength == 1) {
        if (sValue->mSignExponent != MTD_NUMERIC_SIGN_EXPONENT_ZERO) {
            return MTC_RAISE(MTD_ERR_INVALID_VALUE);
        }
    } else if (sValue->mLength >= 2) {
        // More than 20 digit bytes is no value of these types; nothing may read them.
        uint32_t n     = sValue->mLength - 1u;
        // The stored form of digit 0, which is 99 in a negative value. It may not stand first or
        // last, otherwise one number could have several byte forms and bytewise comparison and
        // hashing would fail.
        uint8_t  sFill = (sValue->mSignExponent & 0x80) != 0 ? 0 : 99;
        // The count is tested first, so mMantissa[n - 1] is read only when it lies inside the
        // array.
        if (n > MTD_NUMERIC_MANTISSA_MAXIMUM || sValue->mMantissa[0] == sFill || sValue->mMantissa[n - 1] == sFill) {
            return MTC_RAISE(MTD_ERR_INVALID_VALUE);
        }
        for (uint32_t i = 0; i < n; i++) {
            if (sValue->mMantissa[i] > 99) {
                return MTC_RAISE(MTD_ERR_INVALID_VALUE);
            }
        }
        sPrecision = digitCount(sValue);
    }
    // Passes an argument count of 1 and scale 0 for NUMERIC as well as FLOAT: a validated value is
    // described by its significant digits alone.
    return mtcInitializeColumn(aColumn, aModule, 1, sPrecision, 0) != 0 ? -1 : 0;
}

int32_t mtdValidateNumeric(mtcColumn *aColumn, void *aValue, uint32_t aValueSize)
{
    return validateAs(&mtcdNumeric, aColumn, aValue, aValueSize);
}

int32_t mtdValidateFloat(mtcColumn *aColumn, void *aValue, uint32_t aValueSize)
{
    return validateAs(&mtcdFloat, aColumn, aValue, aValueSize);
}

int32_t mtdValidateNumber(mtcColumn *aColumn, void *aValue, uint32_t aValueSize)
{
    // Goes through NUMERIC's record, so the column is set up as a NUMERIC column and not as a
    // NUMBER one.
    return mtcdNumeric.validate(aColumn, aValue, aValueSize);
}

// Turns a stored image, which has no header, into a value by putting the length byte in front. An
// image of length 0 becomes NULL, and aValue is not read then.
int32_t mtdStoredValue2MtdValue(uint32_t aColumnSize, void *aDestValue, uint32_t aDestValueOffset, uint32_t aLength,
                                const void *aValue)
{
    uint8_t *sDest = (uint8_t *)aDestValue;
    if (aLength == 0) {
        sDest[0] = 0;
        return 0;
    }
    // The length byte holds at most a whole value's body; a longer image is refused too.
    if ((uint64_t)aDestValueOffset + aLength + 1 > aColumnSize || aLength > MTD_NUMERIC_SIZE_MAXIMUM - 1) {
        return MTC_RAISE(MTD_ERR_STORED_TOO_LONG);
    }
    sDest[0] = (uint8_t)aLength;
    memcpy(sDest + 1, aValue, aLength);
    return 0;
}

// NULL is the length byte alone.
uint32_t mtdNullValueSize()
{
    return 1;
}

uint32_t mtdHeaderSize()
{
    return 1;
}

// The other vendor's number image: a positive one stores digit + 1, a negative one
// 101 - digit with a closing 102.
int32_t valueFromOtherVendorAs(mtdValidateFunc aValidate, mtcColumn *aColumn, void *aValue, uint32_t *aValueOffset,
                          uint32_t aValueSize, const void *aOtherValue, int32_t aOtherLength, int32_t *aResult)
{
    uint32_t sPlaced = 0;
    // When the placing step declines, the return is still 0 and the outcome is left to aResult, so
    // callers must look at both.
    if (!mtdPlaceValue(aValueOffset, 1, VALUE_ROOM, aValueSize, &sPlaced, aResult)) {
        return 0;
    }
    mtdNumericValue *sValue = (mtdNumericValue *)((uint8_t *)aValue + sPlaced);
    const uint8_t   *b      = (const uint8_t *)aOtherValue;
    if (aOtherLength <= 0) {
        sValue->mLength = 0;
    } else if (aOtherLength == 1) {
        // A single byte can only be zero, so any other lone byte is refused.
        if (b[0] != 0x80) {
            return MTC_RAISE(MTC_ERR_INVALID_LITERAL);
        }
        sValue->mLength       = 1;
        sValue->mSignExponent = 0x80;
    } else if ((b[0] & 0x80) != 0) {
        if (aOtherLength > 22) {
            return MTC_RAISE(MTD_ERR_DOES_NOT_FIT);
        }
        if (b[0] == 0x80) {
            sValue->mLength       = 1;
            sValue->mSignExponent = 0x80;
        } else {
            // The exponent byte has the same meaning in both formats and is copied; each digit
            // byte loses the 1 added to it. The image 193, 2 becomes length 2, 193, 1, which is
            // the number 1. A byte of 0 wraps to 255, which validation refuses.
            sValue->mLength       = (uint8_t)aOtherLength;
            sValue->mSignExponent = b[0];
            for (int32_t i = 1; i < aOtherLength; i++) {
                sValue->mMantissa[i - 1] = (uint8_t)(b[i] - 1);
            }
        }
    } else {
        if (aOtherLength > 23) {
            return MTC_RAISE(MTD_ERR_DOES_NOT_FIT);
        }
        // Adding 1 to this exponent byte, as done below, would give 0x80, the mark of zero, so it
        // is turned into a plain zero here.
        if (b[0] == 0x7F) {
            sValue->mLength       = 1;
            sValue->mSignExponent = 0x80;
        } else {
            if (b[aOtherLength - 1] != 102) {
                return MTC_RAISE(MTC_ERR_INVALID_LITERAL);
            }
            // The closing 102 is dropped and the exponent byte moves up by one. A digit stored as
            // 101 - d becomes 99 - d by subtracting 2. The image 62, 100, 102 becomes length 2,
            // 63, 98, which is -1.
            sValue->mLength       = (uint8_t)(aOtherLength - 1);
            sValue->mSignExponent = (uint8_t)(b[0] + 1);
            for (int32_t i = 1; i < aOtherLength - 1; i++) {
                sValue->mMantissa[i - 1] = (uint8_t)(b[i] - 2);
            }
        }
    }
    // The bytes were converted without a range check, so this call is what rejects bad digits; it
    // also sets up the column for the type whose validator was passed in.
    if (aValidate(aColumn, sValue, sValue->mLength + 1u) != 0) {
        return -1;
    }
    *aResult = 0;
    return 0;
}

int32_t mtdValueFromOtherVendorNumeric(mtcColumn *aColumn, void *aValue, uint32_t *aValueOffset, uint32_t aValueSize,
                                  const void *aOtherValue, int32_t aOtherLength, int32_t *aResult)
{
    return valueFromOtherVendorAs(mtdValidateNumeric, aColumn, aValue, aValueOffset, aValueSize, aOtherValue, aOtherLength,
                             aResult);
}

int32_t mtdFloatValueFromOtherVendor(mtcColumn *aColumn, void *aValue, uint32_t *aValueOffset, uint32_t aValueSize,
                                const void *aOtherValue, int32_t aOtherLength, int32_t *aResult)
{
    return valueFromOtherVendorAs(mtdValidateFloat, aColumn, aValue, aValueOffset, aValueSize, aOtherValue, aOtherLength,
                             aResult);
}

// aHigh - aLow as a double through the exact text of the difference; false when any
// step fails or the result is no number.
bool differenceOf(const mtdNumericValue *aHigh, const mtdNumericValue *aLow, double *aDifference)
{
    uint8_t sResult[32];
    if (mtcSubtractFloat((mtdNumericValue *)sResult, 38, aHigh, aLow) != 0) {
        return false;
    }
    // Room for a two-byte length, most significant byte first, and up to 60 characters of text.
    uint8_t     sText[2 + 60];
    mtaVarchar *sVarchar = (mtaVarchar *)sText;
    if (mtaVarcharExact(sVarchar, 60, sResult + 1, sResult[0]) != 0) {
        return false;
    }
    uint32_t sLength = ((uint32_t)sVarchar->mLength[0] << 8) | sVarchar->mLength[1];
    if (sLength > 60) {
        return false;
    }
    double      sValue = 0;
    const char *sEnd   = nullptr;
    // A result equal to the DOUBLE NULL pattern is treated as a failure, so that it never enters
    // the caller's arithmetic.
    if (vqpCStrToDouble((const char *)sVarchar->mValue, sLength, &sValue, &sEnd) != 0 ||
        mtcdDouble.isNull(nullptr, &sValue, MTD_OFFSET_USELESS)) {
        return false;
    }
    *aDifference = sValue;
    return true;
}

// Estimates the share of a column's range that a value range covers. With a column from 0 to 100
// and values from 50 to 200, the overlap is 50 to 100 and the result 0.5. A NULL bound, or a
// column range that cannot be computed or is not positive, gives 1/3.
double selectivityOf(mtdCompareFunc aAscending, void *aColumnMax, void *aColumnMin, void *aValueMax, void *aValueMin)
{
    const mtdNumericValue *sColumnMax = (const mtdNumericValue *)aColumnMax;
    const mtdNumericValue *sColumnMin = (const mtdNumericValue *)aColumnMin;
    const mtdNumericValue *sValueMax  = (const mtdNumericValue *)aValueMax;
    const mtdNumericValue *sValueMin  = (const mtdNumericValue *)aValueMin;
    if (sColumnMax->mLength == 0 || sColumnMin->mLength == 0 || sValueMax->mLength == 0 || sValueMin->mLength == 0) {
        return 1.0 / 3.0;
    }
    auto sOrder = [&](const void *a, const void *b) {
        mtdValueInfo sLeft  = {nullptr, a, 0, MTD_OFFSET_USELESS};
        mtdValueInfo sRight = {nullptr, b, 0, MTD_OFFSET_USELESS};
        return aAscending(&sLeft, &sRight);
    };
    // The ranges do not meet, so no row is expected.
    if (sOrder(sColumnMin, sValueMax) > 0 || sOrder(sColumnMax, sValueMin) < 0) {
        return 0.0;
    }
    double sColumnRange = 0;
    if (!differenceOf(sColumnMax, sColumnMin, &sColumnRange) || sColumnRange <= 0) {
        return 1.0 / 3.0;
    }
    // Clips the value range to the column's range, so the share measures only the overlap.
    const mtdNumericValue *sHigh = sOrder(sValueMax, sColumnMax) < 0 ? sValueMax : sColumnMax;
    const mtdNumericValue *sLow  = sOrder(sValueMin, sColumnMin) > 0 ? sValueMin : sColumnMin;
    double                 sValueRange = 0;
    // An overlap of a single point, or bounds given in reverse, has no positive width and yields
    // 0.
    if (!differenceOf(sHigh, sLow, &sValueRange) || sValueRange <= 0) {
        return 0.0;
    }
    double sShare = sValueRange / sColumnRange;
    return sShare < 1.0 ? sShare : 1.0;
}

double mtdSelectivityNumeric(void *a, void *b, void *c, void *d)
{
    return selectivityOf(compare<false, false, false>, a, b, c, d);
}

double mtdSelectivityFloat(void *a, void *b, void *c, void *d)
{
    return selectivityOf(compare<false, false, false>, a, b, c, d);
}

/* ---- what the declaration decides ---- */

int32_t mtdEstimateNumeric(uint32_t *aColumnSize, uint32_t *aArguments, int32_t *aPrecision, int32_t *aScale)
{
    // The arguments are both input and output: missing ones are filled in and the count is raised
    // to 2. NUMERIC alone becomes precision 38, scale 0, and NUMERIC(10) gets scale 0 and a size
    // of 12 / 2 + 3 = 9.
    if (*aArguments == 0) {
        *aPrecision = PRECISION_MAXIMUM;
    }
    if (*aArguments < 2) {
        *aScale     = 0;
        *aArguments = 2;
    }
    // The unsigned cast turns a negative precision into a huge number, so one test covers both
    // ends; 0 passes.
    if ((uint32_t)*aPrecision > (uint32_t)PRECISION_MAXIMUM) {
        return MTC_RAISE(MTD_ERR_PRECISION_RANGE);
    }
    if (*aScale < SCALE_MINIMUM || *aScale > SCALE_MAXIMUM) {
        return MTC_RAISE(MTD_ERR_SCALE_RANGE);
    }
    *aColumnSize = columnSize(*aPrecision);
    return 0;
}

int32_t mtdEstimateFloat(uint32_t *aColumnSize, uint32_t *aArguments, int32_t *aPrecision, int32_t *)
{
    if (*aArguments == 0) {
        *aArguments = 1;
        *aPrecision = PRECISION_MAXIMUM;
    }
    // FLOAT takes a precision only, so a second argument is refused as a scale error.
    if (*aArguments > 1) {
        return MTC_RAISE(MTD_ERR_SCALE_RANGE);
    }
    if ((uint32_t)*aPrecision > (uint32_t)PRECISION_MAXIMUM) {
        return MTC_RAISE(MTD_ERR_PRECISION_RANGE);
    }
    *aColumnSize = columnSize(*aPrecision);
    return 0;
}

// Builds a literal in the caller's buffer and derives the column from the number read. The
// column's flag, precision and scale are written before the range tests, so after an error they no
// longer hold their old values.
int32_t valueAs(bool aFloat, mtcColumn *aColumn, void *aValue, uint32_t *aValueOffset, uint32_t aValueSize,
                const void *aToken, uint32_t aTokenLength, int32_t *aResult)
{
    uint32_t sPlaced = 0;
    if (!mtdPlaceValue(aValueOffset, 1, VALUE_ROOM, aValueSize, &sPlaced, aResult)) {
        return 0;
    }
    mtdNumericValue *sValue = (mtdNumericValue *)((uint8_t *)aValue + sPlaced);
    if (mtcMakeNumeric(sValue, MTD_NUMERIC_MANTISSA_MAXIMUM, (const uint8_t *)aToken, aTokenLength) != 0) {
        return -1;
    }
    setArguments(aColumn, aFloat ? 1 : 2);
    (void)mtcGetPrecisionScaleFloat(sValue, &aColumn->precision, &aColumn->scale);
    // Twenty mantissa bytes can carry 40 digits, two more than a declaration allows, so a literal
    // that parsed can still fail here.
    if (aColumn->precision > PRECISION_MAXIMUM) {
        return MTC_RAISE(MTD_ERR_PRECISION_RANGE);
    }
    if (aFloat) {
        aColumn->scale = 0;
    } else if (aColumn->scale < SCALE_MINIMUM || aColumn->scale > SCALE_MAXIMUM) {
        return MTC_RAISE(MTD_ERR_SCALE_RANGE);
    }
    // The offset advances by the column size and not by the bytes used. At precision 38 that is
    // 23, the same as the room requested above, so the advance stays within it.
    aColumn->size   = columnSize(aColumn->precision);
    aColumn->offset = sPlaced;
    *aValueOffset   = sPlaced + aColumn->size;
    *aResult        = 0;
    return 0;
}

int32_t mtdValueNumeric(mtcTemplate *, mtcColumn *aColumn, void *aValue, uint32_t *aValueOffset, uint32_t aValueSize,
                        const void *aToken, uint32_t aTokenLength, int32_t *aResult)
{
    return valueAs(false, aColumn, aValue, aValueOffset, aValueSize, aToken, aTokenLength, aResult);
}

// Also NUMBER's value slot, so a literal read for NUMBER gets one argument and scale 0.
int32_t mtdFloatValue(mtcTemplate *, mtcColumn *aColumn, void *aValue, uint32_t *aValueOffset, uint32_t aValueSize,
                      const void *aToken, uint32_t aTokenLength, int32_t *aResult)
{
    return valueAs(true, aColumn, aValue, aValueOffset, aValueSize, aToken, aTokenLength, aResult);
}

// Rounds half away from zero to aPrecision significant digits. Bytes a carry or the
// rounding leaves at 0 at the end are dropped, so the result is canonical.
int32_t mtdCanonizeFloat(const mtcColumn *aCanon, void **aCanonized, mtdValueInfo *, const mtcColumn *, void *aValue,
                         mtdValueInfo *, mtcTemplate *)
{
    const mtdNumericValue *sValue = (const mtdNumericValue *)aValue;
    // NULL, zero and values that already fit are handed back by pointer, and the caller's buffer
    // stays unwritten. Past this point the value has more digits than are kept, which keeps the
    // indexes below inside d.
    if (sValue->mLength < 2 || sValue->mLength - 1u > MTD_NUMERIC_MANTISSA_MAXIMUM ||
        digitCount(sValue) <= aCanon->precision) {
        *aCanonized = aValue;
        return 0;
    }
    uint32_t n = sValue->mLength - 1u;
    int32_t  d[MTD_NUMERIC_MANTISSA_MAXIMUM];
    for (uint32_t i = 0; i < n; i++) {
        d[i] = digitOf(sValue, i);
    }
    int32_t sPrecision = aCanon->precision < 0 ? 0 : aCanon->precision;
    int32_t t          = sPrecision + (d[0] < 10 ? 1 : 0);  // the last kept digit, counting a leading 0
    int32_t sKeep;
    bool    sCarryOut = false;
    // An odd count ends on the high digit of byte b, so that byte is rounded to a multiple of ten.
    // For 12.36 at precision 3, t is 3 and byte 36 becomes 40, giving 12.4. A byte such as 97
    // becomes 100 and is settled by the carry loop.
    if (t % 2 == 1) {
        int32_t b     = (t - 1) / 2;
        int32_t sUnit = d[b] % 10;
        d[b] += (sUnit >= 5 ? 10 : 0) - sUnit;
        sKeep = b + 1;
    } else {
        // An even count ends on a whole byte, so the next byte decides. For 1.235 at precision 3,
        // t is 4, the bytes are 01 23 50, and 23 becomes 24. At precision 0 with a two-digit first
        // byte, b is -1 and a round-up goes straight to the carry.
        int32_t b = t / 2 - 1;
        sKeep     = b + 1;
        if (b + 1 < (int32_t)n && d[b + 1] >= 50) {
            if (b >= 0) {
                d[b]++;
            } else {
                sCarryOut = true;
            }
        }
    }
    // Runs from the last kept byte to the first so that a carry can pass through a row of 99s.
    for (int32_t i = sKeep - 1; i >= 0; i--) {
        if (d[i] >= 100) {
            d[i] -= 100;
            if (i > 0) {
                d[i - 1]++;
            } else {
                sCarryOut = true;
            }
        }
    }
    while (sKeep > 0 && d[sKeep - 1] == 0) {
        sKeep--;
    }

    bool             sPositive = (sValue->mSignExponent & 0x80) != 0;
    mtdNumericValue *sResult   = (mtdNumericValue *)*aCanonized;
    // A carry out of the first byte leaves only zeros behind it, so the result is a single digit 1
    // with the exponent raised by one. For 99.6 at precision 2, the byte 99 becomes 100 and the
    // result is 01 with exponent byte C2, which is 100.
    if (sCarryOut) {
        // Exponent 63 is the largest, stored as 0xFF in positive values and 0x01 in negative ones;
        // one more would not fit the byte's range. Negative exponents are stored in reverse, hence
        // the step of -1 below.
        if (sValue->mSignExponent == (sPositive ? 0xFF : 0x01)) {
            return MTC_RAISE(MTC_ERR_VALUE_OVERFLOW);
        }
        sResult->mLength       = 2;
        sResult->mSignExponent = (uint8_t)(sValue->mSignExponent + (sPositive ? 1 : -1));
        sResult->mMantissa[0]  = sPositive ? 1 : 98;
        return 0;
    }
    // All kept digits rounded away, as with 3 at precision 0; zero has its own form with no
    // mantissa.
    if (sKeep == 0) {
        sResult->mLength       = 1;
        sResult->mSignExponent = MTD_NUMERIC_SIGN_EXPONENT_ZERO;
        return 0;
    }
    sResult->mLength       = (uint8_t)(1 + sKeep);
    sResult->mSignExponent = sValue->mSignExponent;
    for (int32_t i = 0; i < sKeep; i++) {
        sResult->mMantissa[i] = (uint8_t)(sPositive ? d[i] : 99 - d[i]);
    }
    return 0;
}

int32_t mtdCanonizeNumeric(const mtcColumn *aCanon, void **aCanonized, mtdValueInfo *aCanonInfo,
                           const mtcColumn *aColumn, void *aValue, mtdValueInfo *aValueInfo, mtcTemplate *aTemplate)
{
    // A target with one argument has no scale to honour, so it is rounded to significant digits as
    // FLOAT is.
    if ((aCanon->flag & MTC_COLUMN_ARGUMENT_COUNT_MASK) == 1) {
        return mtdCanonizeFloat(aCanon, aCanonized, aCanonInfo, aColumn, aValue, aValueInfo, aTemplate);
    }
    uint8_t sChanged = 0;
    if (mtcNumericCanonize((const mtdNumericValue *)aValue, (mtdNumericValue *)*aCanonized, aCanon->precision,
                           aCanon->scale, &sChanged) != 0) {
        return -1;
    }
    // With no change reported, the result is the input itself, so callers must follow *aCanonized
    // and not assume their buffer was filled.
    if (sChanged == 0) {
        *aCanonized = aValue;
    }
    return 0;
}

// Builds the record NUMERIC and FLOAT share; the parameters are the parts in which they may
// differ. Alignment is 1 because the value is made of bytes, and the number stays 0 until
// registration.
constexpr mtdModule numericRecord(const mtcName *aNames, mtcColumn *aColumn, int32_t aId, uint32_t aFlag,
                                  int32_t aMinScale, int32_t aMaxScale, mtdInitializeFunc aInitialize,
                                  mtdEstimateFunc aEstimate, mtdValueFunc aValue, mtdCanonizeFunc aCanonize,
                                  mtdValidateFunc aValidate, mtdSelectivityFunc aSelectivity,
                                  mtdValueFromOtherVendorFunc aFromOther)
{
    mtdModule m{};
    m.names                = aNames;
    m.column               = aColumn;
    m.id                   = aId;
    m.align                = 1;
    m.flag                 = aFlag;
    m.maxPrecision         = PRECISION_MAXIMUM;
    m.minScale             = aMinScale;
    m.maxScale             = aMaxScale;
    m.nullValue            = mtcdNumericNull;
    m.initialize           = aInitialize;
    m.estimate             = aEstimate;
    m.value                = aValue;
    m.actualSize           = mtdActualSize;
    m.getPrecision         = mtdGetPrecision;
    m.null                 = mtdNull;
    m.hash                 = mtdHash;
    m.isNull               = mtdIsNull;
    m.isTrue               = mtdIsTrueNA;
    m.logicalComp          = compare<false, false, false>;
    m.keyMtdMtdAsc         = compare<false, false, false>;
    m.keyMtdMtdDesc        = compare<false, false, true>;
    // In the mixed slots the stored image is the left operand and the value in memory the right
    // one; swapping them would misread both.
    m.keyStoredMtdAsc      = compare<true, false, false>;
    m.keyStoredMtdDesc     = compare<true, false, true>;
    m.keyStoredStoredAsc   = compare<true, true, false>;
    m.keyStoredStoredDesc  = compare<true, true, true>;
    m.canonize             = aCanonize;
    m.endian               = mtdEndian;
    m.validate             = aValidate;
    m.selectivity          = aSelectivity;
    m.encode               = mtdEncodeNumericDefault;
    m.decode               = mtdDecodeDefault;
    m.compileFmt           = mtdCompileFmtDefault;
    m.valueFromOtherVendor = aFromOther;
    m.makeColumnInfo       = mtdMakeColumnInfoDefault;
    m.storedValue2MtdValue = mtdStoredValue2MtdValue;
    m.nullValueSize        = mtdNullValueSize;
    m.headerSize           = mtdHeaderSize;
    return m;
}

// Slots not named here stay null, among them estimate, canonize, isNull, hash and the comparisons,
// and so do the default column and the NULL value. Callers must not use those through NUMBER's
// record.
constexpr mtdModule numberRecord()
{
    mtdModule m{};
    m.names                = mtdNumberTypeName;
    m.id                   = 10002;
    m.flag                 = 0x02AA0040;
    m.maxPrecision         = PRECISION_MAXIMUM;
    m.minScale             = SCALE_MINIMUM;
    m.maxScale             = SCALE_MAXIMUM;
    m.initialize           = mtdInitializeNumber;
    m.value                = mtdFloatValue;
    m.validate             = mtdValidateNumber;
    m.selectivity          = mtdSelectivityNA;
    m.encode               = mtdEncodeNumericDefault;
    m.decode               = mtdDecodeDefault;
    m.compileFmt           = mtdCompileFmtDefault;
    m.valueFromOtherVendor = mtdFloatValueFromOtherVendor;
    m.makeColumnInfo       = mtdMakeColumnInfoDefault;
    m.storedValue2MtdValue = mtdStoredValue2MtdValueNA;
    m.nullValueSize        = mtdNullValueSizeNA;
    m.headerSize           = mtdHeaderSizeNA;
    return m;
}

}  // namespace

// constinit makes the compiler build the record before any code runs, yet leaves it writable for
// the registry number. The number-group bits of this flag and FLOAT's are both 0x3000, the exact
// group.
constinit mtdModule mtcdNumeric = numericRecord(mtdNumericTypeName, &mtdNumericColumn, 2, 0x02AA3562, SCALE_MINIMUM,
                                                SCALE_MAXIMUM, mtdInitializeNumeric, mtdEstimateNumeric,
                                                mtdValueNumeric, mtdCanonizeNumeric, mtdValidateNumeric,
                                                mtdSelectivityNumeric, mtdValueFromOtherVendorNumeric);
constinit mtdModule mtcdFloat = numericRecord(mtdFloatTypeName, &mtdFloatColumn, 6, 0x02A93562, 0, 0,
                                              mtdInitializeFloat, mtdEstimateFloat, mtdFloatValue, mtdCanonizeFloat,
                                              mtdValidateFloat, mtdSelectivityFloat, mtdFloatValueFromOtherVendor);
constinit mtdModule mtcdNumber = numberRecord();
