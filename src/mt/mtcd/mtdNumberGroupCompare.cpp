// Comparison of two number columns of different kinds: both operands are converted to
// a common type (BIGINT, DOUBLE or NUMERIC, by the number groups of the two columns)
// and that type's module compares them. Every conversion is built, so every pair of
// number types compares.
#include "core/vqe/vqe.h"
#include "core/vqp/vqp.h"
#include "mt/mta/mta.h"
#include "mt/mtcd/mtdKit.h"

namespace {

// These are the nonzero cells of mtdComparisonNumberType and the template argument that selects a
// conversion in compareAs.
enum : int32_t {
    KIND_BIGINT  = 0x1000,
    KIND_DOUBLE  = 0x2000,
    KIND_NUMERIC = 0x3000,
};

// Matched against the column's dataTypeId. FLOAT is treated as an exact number together with
// NUMERIC, not with REAL and DOUBLE.
enum : int32_t {
    ID_SMALLINT = 5,
    ID_INTEGER  = 4,
    ID_BIGINT   = -5,
    ID_REAL     = 7,
    ID_DOUBLE   = 8,
    ID_FLOAT    = 6,
    ID_NUMERIC  = 2,
};

int32_t typeOf(const mtdValueInfo *aInfo)
{
    // The type is known only through the column, so an operand without one cannot be converted.
    // The temporaries built in compareAs have none and must go straight to a module's comparison.
    if (aInfo->column == nullptr) {
        vqeAssert("0", __FILE__, __LINE__);
    }
    return aInfo->column->dataTypeId;
}

const uint8_t *bytesOf(const mtdValueInfo *aInfo, bool aStored)
{
    return (const uint8_t *)(aStored ? aInfo->value
                                     : mtdValueForModule(aInfo->column, aInfo->value, aInfo->flag, nullptr));
}

// The integer types' values widened to 64 bits; each type's NULL becomes BIGINT's.
bool integerOf(const mtdValueInfo *aInfo, bool aStored, int64_t *aValue)
{
    const uint8_t *b = bytesOf(aInfo, aStored);
    switch (typeOf(aInfo)) {
    case ID_SMALLINT: {
        // Plain widening would turn the SMALLINT NULL into the ordinary number -32768, so it is
        // mapped explicitly.
        int16_t v = mtdLoad<int16_t>(b);
        *aValue   = v == MTD_SMALLINT_NULL ? MTD_BIGINT_NULL : v;
        return true;
    }
    case ID_INTEGER: {
        int32_t v = mtdLoad<int32_t>(b);
        *aValue   = v == MTD_INTEGER_NULL ? MTD_BIGINT_NULL : v;
        return true;
    }
    case ID_BIGINT:
        *aValue = mtdLoad<int64_t>(b);
        return true;
    // False leaves *aValue untouched and tells the caller to try another family of types.
    default:
        return false;
    }
}

// An exact number as its in-memory numeric value (length byte first).
bool numericOf(const mtdValueInfo *aInfo, bool aStored, mtdNumericValue *aValue)
{
    int32_t sType = typeOf(aInfo);
    if (sType != ID_FLOAT && sType != ID_NUMERIC) {
        return false;
    }
    const uint8_t *b = bytesOf(aInfo, aStored);
    // A stored number has no length byte of its own: the length comes from aInfo and the bytes
    // begin at the sign and exponent. In memory, the first byte is the length.
    if (aStored) {
        uint32_t sLength = aInfo->length & 0xFF;
        if (sLength > MTD_NUMERIC_SIZE_MAXIMUM - 1) {
            sLength = 0;  // no value of the type is that long: read as NULL, never past the image
        }
        aValue->mLength = (uint8_t)sLength;
        memcpy(&aValue->mSignExponent, b, sLength);
    } else {
        // An impossible length is replaced by 0, so only the length byte is then copied.
        uint32_t sLength = b[0] < MTD_NUMERIC_SIZE_MAXIMUM ? b[0] : 0;
        memcpy(aValue, b, sLength + 1u);
        // Set again because the copy brought over the original byte, which may be the rejected
        // length.
        aValue->mLength = (uint8_t)sLength;
    }
    return true;
}

double doubleNull()
{
    return mtdLoad<double>(&mtcdDoubleNull);
}

// Any number type's value as a DOUBLE; every NULL becomes DOUBLE's NULL.
void toDouble(const mtdValueInfo *aInfo, bool aStored, double *aValue)
{
    int64_t         sInteger = 0;
    mtdNumericValue sNumeric;
    // Integers beyond 2^53 are rounded here, so 9007199254740993 and 9007199254740992 become the
    // same DOUBLE.
    if (integerOf(aInfo, aStored, &sInteger)) {
        *aValue = sInteger == MTD_BIGINT_NULL ? doubleNull() : (double)sInteger;
        return;
    }
    if (numericOf(aInfo, aStored, &sNumeric)) {
        *aValue = doubleNull();
        // The result was set to NULL beforehand, so a NULL operand, or a later step that fails,
        // leaves DOUBLE's NULL in place.
        if (sNumeric.mLength == 0) {
            return;
        }
        // Two bytes of length followed by up to 64 characters, the limit passed to
        // mtaVarcharExact.
        uint8_t     sText[2 + 64];
        mtaVarchar *sVarchar = (mtaVarchar *)sText;
        if (mtaVarcharExact(sVarchar, 64, &sNumeric.mSignExponent, sNumeric.mLength) == 0) {
            // The length is stored high byte first: 0x00 0x05 means 5 characters.
            uint32_t sLength = ((uint32_t)sVarchar->mLength[0] << 8) | sVarchar->mLength[1];
            double   sValue  = 0;
            if (sLength <= 64 && vqpCStrToDouble((const char *)sVarchar->mValue, sLength, &sValue, nullptr) == 0) {
                *aValue = sValue;
            }
        }
        return;
    }
    const uint8_t *b = bytesOf(aInfo, aStored);
    switch (typeOf(aInfo)) {
    case ID_REAL: {
        float v = mtdLoad<float>(b);
        *aValue = mtcdReal.isNull(nullptr, &v, MTD_OFFSET_USELESS) ? doubleNull() : (double)v;
        return;
    }
    case ID_DOUBLE:
        *aValue = mtdLoad<double>(b);
        return;
    default:
        vqeAssert("0", __FILE__, __LINE__);
    }
}

// An integer or exact number as a NUMERIC value; the integers go through their exact text.
void toNumeric(const mtdValueInfo *aInfo, bool aStored, mtdNumericValue *aValue)
{
    int64_t sInteger = 0;
    if (integerOf(aInfo, aStored, &sInteger)) {
        // Length 0 is the numeric NULL, so a NULL integer needs no further work.
        aValue->mLength = 0;
        if (sInteger != MTD_BIGINT_NULL) {
            char sText[32];
            (void)vqpSnprintf(sText, sizeof(sText), "%lld", (long long)sInteger);
            (void)mtcMakeNumeric(aValue, MTD_NUMERIC_MANTISSA_MAXIMUM, (const uint8_t *)sText,
                                 (uint32_t)strlen(sText));
        }
        return;
    }
    // Only FLOAT and NUMERIC are left to accept; a REAL or DOUBLE operand ends in the assertion.
    if (!numericOf(aInfo, aStored, aValue)) {
        vqeAssert("0", __FILE__, __LINE__);
    }
}

void toBigint(const mtdValueInfo *aInfo, bool aStored, int64_t *aValue)
{
    if (!integerOf(aInfo, aStored, aValue)) {
        vqeAssert("0", __FILE__, __LINE__);
    }
}

}  // namespace

// The result is always 0, here and in the five converters below: an unsupported type ends in an
// assertion, not in an error code.
int32_t mtdConvertToBigintType4StoredValue(const mtdValueInfo *aOperand, int64_t *aValue)
{
    toBigint(aOperand, true, aValue);
    return 0;
}

int32_t mtdConvertToBigintType4MtdValue(const mtdValueInfo *aOperand, int64_t *aValue)
{
    toBigint(aOperand, false, aValue);
    return 0;
}

int32_t mtdConvertToDoubleType4StoredValue(const mtdValueInfo *aOperand, double *aValue)
{
    toDouble(aOperand, true, aValue);
    return 0;
}

int32_t mtdConvertToDoubleType4MtdValue(const mtdValueInfo *aOperand, double *aValue)
{
    toDouble(aOperand, false, aValue);
    return 0;
}

int32_t mtdConvertToNumericType4StoredValue(const mtdValueInfo *aOperand, mtdNumericValue *aValue)
{
    toNumeric(aOperand, true, aValue);
    return 0;
}

int32_t mtdConvertToNumericType4MtdValue(const mtdValueInfo *aOperand, mtdNumericValue *aValue)
{
    toNumeric(aOperand, false, aValue);
    return 0;
}

namespace {

// Converts both operands into locals of the common type and passes them to that type's module. The
// stored flags affect only the conversion; after it both sides are in memory, so the module's
// in-memory slots fit each combination.
template <int32_t Kind, bool LeftStored, bool RightStored, bool Descending>
int32_t compareAs(mtdValueInfo *aLeft, mtdValueInfo *aRight)
{
    // Only the member chosen by Kind is filled. Union members share one address, so &l and &r
    // serve as the value pointer for any Kind.
    union Converted {
        int64_t         mBigint;
        double          mDouble;
        mtdNumericValue mNumeric;
    } l, r;
    const mtdModule *sModule;
    if constexpr (Kind == KIND_BIGINT) {
        (LeftStored ? mtdConvertToBigintType4StoredValue : mtdConvertToBigintType4MtdValue)(aLeft, &l.mBigint);
        (RightStored ? mtdConvertToBigintType4StoredValue : mtdConvertToBigintType4MtdValue)(aRight, &r.mBigint);
        sModule = &mtcdBigint;
    } else if constexpr (Kind == KIND_DOUBLE) {
        (LeftStored ? mtdConvertToDoubleType4StoredValue : mtdConvertToDoubleType4MtdValue)(aLeft, &l.mDouble);
        (RightStored ? mtdConvertToDoubleType4StoredValue : mtdConvertToDoubleType4MtdValue)(aRight, &r.mDouble);
        sModule = &mtcdDouble;
    } else {
        (LeftStored ? mtdConvertToNumericType4StoredValue : mtdConvertToNumericType4MtdValue)(aLeft, &l.mNumeric);
        (RightStored ? mtdConvertToNumericType4StoredValue : mtdConvertToNumericType4MtdValue)(aRight, &r.mNumeric);
        sModule = &mtcdNumeric;
    }
    // The converted values are in memory, whatever form the operands came in.
    mtdValueInfo sLeft  = {nullptr, &l, 0, MTD_OFFSET_USELESS};
    mtdValueInfo sRight = {nullptr, &r, 0, MTD_OFFSET_USELESS};
    // The module's own descending slot is used instead of negating the ascending result, because
    // negation would move NULLs to the front.
    return Descending ? sModule->keyMtdMtdDesc(&sLeft, &sRight) : sModule->keyMtdMtdAsc(&sLeft, &sRight);
}

template <int32_t Kind>
struct Family {
    // The order must match the index computed in mtdFindCompareFunc: ascending and descending are
    // neighbours within each storage form. No slot covers an in-memory left operand with a stored
    // right one.
    static constexpr mtdCompareFunc kFuncs[6] = {
        compareAs<Kind, false, false, false>, compareAs<Kind, false, false, true>,
        compareAs<Kind, true, false, false>,  compareAs<Kind, true, false, true>,
        compareAs<Kind, true, true, false>,   compareAs<Kind, true, true, true>,
    };
};

}  // namespace

// Indexed by the left and then the right number group, with 0 meaning no common type. Group 2
// forces DOUBLE on any partner, and groups 1 and 3 meet in NUMERIC. The table is symmetric, so
// swapping the operands keeps the common type.
const int32_t mtdComparisonNumberType[4][4] = {
    {0, 0, 0, 0},
    {0, KIND_BIGINT, KIND_DOUBLE, KIND_NUMERIC},
    {0, KIND_DOUBLE, KIND_DOUBLE, KIND_DOUBLE},
    {0, KIND_NUMERIC, KIND_DOUBLE, KIND_NUMERIC},
};

const mtdCompareFunc *const mtdCompareNumberGroupBigintFuncs  = Family<KIND_BIGINT>::kFuncs;
const mtdCompareFunc *const mtdCompareNumberGroupDoubleFuncs  = Family<KIND_DOUBLE>::kFuncs;
const mtdCompareFunc *const mtdCompareNumberGroupNumericFuncs = Family<KIND_NUMERIC>::kFuncs;

// Picks the comparison for two columns from their modules' flags, the storage form in aKind and
// the direction.
mtdCompareFunc mtdFindCompareFunc(const mtcColumn *aLeft, const mtcColumn *aRight, uint32_t aKind, uint32_t aDirection)
{
    // For example, aKind 1 with aDirection 1 gives 3, the descending stored-to-memory slot.
    // aDirection must be 0 or 1, as a larger value would run into the next form.
    uint32_t sIndex = aKind * 2 + aDirection;
    VQE_ASSERT(sIndex < 6);
    // Only the left column is tested, so a caller with a text column on the left must have text on
    // the right too.
    if ((aLeft->module->flag & MTD_GROUP_MASK) == MTD_GROUP_TEXT) {
        const mtdCompareFunc sVarchar[6] = {mtcdVarchar.keyMtdMtdAsc,      mtcdVarchar.keyMtdMtdDesc,
                                            mtcdVarchar.keyStoredMtdAsc,   mtcdVarchar.keyStoredMtdDesc,
                                            mtcdVarchar.keyStoredStoredAsc, mtcdVarchar.keyStoredStoredDesc};
        return sVarchar[sIndex];
    }
    // The shift turns the flag bits into a table index: 0x3000 becomes 3.
    uint32_t sLeftGroup  = (aLeft->module->flag & MTD_NUMBER_GROUP_MASK) >> 12;
    uint32_t sRightGroup = (aRight->module->flag & MTD_NUMBER_GROUP_MASK) >> 12;
    switch (mtdComparisonNumberType[sLeftGroup][sRightGroup]) {
    case KIND_BIGINT:
        return mtdCompareNumberGroupBigintFuncs[sIndex];
    case KIND_DOUBLE:
        return mtdCompareNumberGroupDoubleFuncs[sIndex];
    case KIND_NUMERIC:
        return mtdCompareNumberGroupNumericFuncs[sIndex];
    // A pair without a common type has no comparison to return and stops at the assertion.
    default:
        vqeAssert("0", __FILE__, __LINE__);
    }
}
