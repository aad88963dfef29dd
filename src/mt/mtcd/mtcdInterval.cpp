// Four small modules: INTERVAL (seconds and microseconds, read from a number of days),
// BOOLEAN (one byte: 0 TRUE, 1 FALSE, 2 NULL), NULL (every value is null) and LIST
// (sizes the storage of its elements and refuses everything else).
#include <cmath>

#include "core/vqp/vqp.h"
#include "mt/mtcd/mtdKit.h"

namespace {

constexpr uint32_t TEXT_MAXIMUM     = 1024;
constexpr uint32_t INTERVAL_SIZE    = sizeof(mtdIntervalValue);
// The comparison works on these raw bytes, so their numeric order is the sort order. TRUE is 0, so
// the byte must not be used directly as a C++ bool.
constexpr uint8_t  BOOLEAN_TRUE     = 0;
constexpr uint8_t  BOOLEAN_FALSE    = 1;
constexpr uint8_t  BOOLEAN_NULL     = 2;
constexpr uint8_t  NULL_TYPE_MARK   = 0xFF;

const mtcName mtdIntervalTypeName[] = {{nullptr, 8, "INTERVAL"}};
const mtcName mtdBooleanTypeName[]  = {{nullptr, 7, "BOOLEAN"}};
const mtcName mtdNullTypeName[]     = {{nullptr, 4, "NULL"}};
const mtcName mtdListTypeName[]     = {{nullptr, 4, "LIST"}};
mtcColumn     mtdIntervalColumn;
mtcColumn     mtdBooleanColumn;
mtcColumn     mtdNullColumn;
mtcColumn     mtdListColumn;

// The match helper returns 0 for equal, which is turned into true here. The text needs no
// terminator, since its length is passed along.
bool sameWord(const void *aText, uint32_t aLength, const char *aWord)
{
    return mtcStrCaselessMatch(aText, aLength, aWord, strlen(aWord)) == 0;
}

// The fixed-size types share estimate (no arguments) and validate (exact size).
template <uint32_t Size>
int32_t mtdEstimateFixed(uint32_t *aColumnSize, uint32_t *aArguments, int32_t *, int32_t *)
{
    if (*aArguments != 0) {
        return MTC_RAISE(MTD_ERR_DOES_NOT_FIT);
    }
    *aColumnSize = Size;
    return 0;
}

// Self is a template argument because the validate slot receives no module. On success the column
// has been set up for that module; the content of the value is not checked.
template <mtdModule *Self, uint32_t Size>
int32_t mtdValidateFixed(mtcColumn *aColumn, void *aValue, uint32_t aValueSize)
{
    if (aValue == nullptr) {
        return MTC_RAISE(MTD_ERR_INVALID_VALUE);
    }
    if (aValueSize != Size) {
        return MTC_RAISE(MTD_ERR_INVALID_SIZE);
    }
    return mtcInitializeColumn(aColumn, Self, 0, 0, 0) != 0 ? -1 : 0;
}

// The row is not read, so NULL takes the same space as a value.
template <uint32_t Size>
uint32_t mtdActualSizeFixed(const mtcColumn *, const void *, uint32_t)
{
    return Size;
}

// Leaves the running hash untouched. It serves NULL, whose values compare equal, and LIST.
uint32_t mtdHashNone(uint32_t aHash, const mtcColumn *, const void *, uint32_t)
{
    return aHash;
}

// Used where there is no byte order to change: one-byte values, and LIST.
void mtdEndianNone(void *)
{
}

/* ---- INTERVAL ---- */

int32_t mtdInitializeInterval(uint32_t aNo)
{
    return mtdInitializeModuleColumn(&mtcdInterval, aNo);
}

// NULL is one fixed pair, and both fields must match. A value that shares just one of them is an
// ordinary interval.
bool intervalIsNull(const mtdIntervalValue &aValue)
{
    return aValue.mSecond == MTD_INTERVAL_NULL_SECOND && aValue.mMicroSecond == MTD_INTERVAL_NULL_MICROSECOND;
}

// Reads a number of days and stores whole seconds plus the remaining microseconds. An empty token
// stores NULL. As in the other parsers, a return of 0 does not by itself mean that a value was
// written; *aResult tells.
int32_t mtdValueInterval(mtcTemplate *, mtcColumn *aColumn, void *aValue, uint32_t *aValueOffset,
                         uint32_t aValueSize, const void *aToken, uint32_t aTokenLength, int32_t *aResult)
{
    uint32_t sPlaced = 0;
    // The 8 is the alignment and must agree with the align given in intervalRecord.
    if (!mtdPlaceValue(aValueOffset, 8, INTERVAL_SIZE, aValueSize, &sPlaced, aResult)) {
        return 0;
    }
    mtdIntervalValue sValue = mtcdIntervalNull;
    if (aTokenLength != 0) {
        // One byte is left for the terminator, which also stops the whitespace loop below.
        if (aTokenLength >= TEXT_MAXIMUM) {
            return MTC_RAISE(MTC_ERR_INVALID_LITERAL);
        }
        char sText[TEXT_MAXIMUM];
        memcpy(sText, aToken, aTokenLength);
        sText[aTokenLength] = '\0';
        double      sDays   = 0;
        const char *sEnd    = nullptr;
        (void)vqpCStrToDouble(sText, aTokenLength, &sDays, &sEnd);
        const char *sFirst = sText;
        while (*sFirst == ' ' || *sFirst == '\t' || *sFirst == '\n' || *sFirst == '\r') {
            sFirst++;
        }
        // A text without a number is no literal; text after the number is ignored.
        if (sEnd == nullptr || sEnd <= sFirst) {
            // Blank text ends here, because the parser cannot have moved past sFirst. "2 days"
            // passes as 2.
            return MTC_RAISE(MTC_ERR_INVALID_LITERAL);
        }
        // Infinity and NaN are stopped before the multiplication and the integer conversion, which
        // is undefined for them.
        if (!std::isfinite(sDays)) {
            return MTC_RAISE(MTC_ERR_VALUE_OVERFLOW);
        }
        if (sDays == 0) {
            sDays = 0;
        }
        double sSeconds = sDays * 86400.0;
        // Seconds beyond 64 bits have no value: refused, never converted.
        if (!(std::fabs(sSeconds) < 9223372036854775808.0)) {
            return MTC_RAISE(MTC_ERR_VALUE_OVERFLOW);
        }
        // Truncation goes toward zero, so both fields carry the sign of the input. 0.0009765625
        // days are 84.375 seconds, stored as 84 and 375000; the negative input gives -84 and
        // -375000.
        double sWhole       = std::trunc(sSeconds);
        sValue.mSecond      = (int64_t)sWhole;
        // Digits below a microsecond are cut off, not rounded.
        sValue.mMicroSecond = (int64_t)((sSeconds - sWhole) * 1000000.0);
    }
    memcpy((uint8_t *)aValue + sPlaced, &sValue, INTERVAL_SIZE);
    aColumn->offset = sPlaced;
    *aValueOffset   = sPlaced + INTERVAL_SIZE;
    *aResult        = 0;
    return 0;
}

// Copies the canonical null pair, or does nothing when no value address is found.
void mtdNullInterval(const mtcColumn *aColumn, void *aRow, uint32_t aFlag)
{
    void *sValue = (void *)mtdValueForModule(aColumn, aRow, aFlag, nullptr);
    if (sValue != nullptr) {
        memcpy(sValue, &mtcdIntervalNull, INTERVAL_SIZE);
    }
}

// NULL is hashed like any other value. This works because it has a single representation, so equal
// nulls give equal hashes.
uint32_t mtdHashInterval(uint32_t aHash, const mtcColumn *aColumn, const void *aRow, uint32_t aFlag)
{
    return mtcHash(aHash, (const uint8_t *)mtdValueForModule(aColumn, aRow, aFlag, nullptr), INTERVAL_SIZE);
}

bool mtdIsNullInterval(const mtcColumn *aColumn, const void *aRow, uint32_t aFlag)
{
    return intervalIsNull(mtdLoad<mtdIntervalValue>(mtdValueForModule(aColumn, aRow, aFlag, nullptr)));
}

// Orders by seconds, then by microseconds. That matches the order in time because both fields have
// the same sign: -84 and -375000 comes before -84 and 0.
template <bool Descending>
int32_t compareIntervals(mtdValueInfo *aLeft, mtdValueInfo *aRight)
{
    mtdIntervalValue l = mtdLoad<mtdIntervalValue>(mtdValueForModule(aLeft->column, aLeft->value, aLeft->flag, nullptr));
    mtdIntervalValue r =
        mtdLoad<mtdIntervalValue>(mtdValueForModule(aRight->column, aRight->value, aRight->flag, nullptr));
    int32_t sOrder = 0;
    // Returned without regard to Descending, so NULL does not change place when the key direction
    // does.
    if (mtdOrderNulls(intervalIsNull(l), intervalIsNull(r), &sOrder)) {
        return sOrder;
    }
    if (l.mSecond != r.mSecond) {
        sOrder = l.mSecond < r.mSecond ? -1 : 1;
    } else if (l.mMicroSecond != r.mMicroSecond) {
        sOrder = l.mMicroSecond < r.mMicroSecond ? -1 : 1;
    }
    return Descending ? -sOrder : sOrder;
}

// The two 8-byte fields are reversed separately: byte 0 swaps with 7 and byte 8 with 15. Reversing
// all 16 bytes at once would exchange seconds and microseconds.
void mtdEndianInterval(void *aValue)
{
    uint8_t *b = (uint8_t *)aValue;
    for (uint32_t f = 0; f < 2; f++) {
        for (uint32_t i = 0; i < 4; i++) {
            uint8_t t        = b[8 * f + i];
            b[8 * f + i]     = b[8 * f + 7 - i];
            b[8 * f + 7 - i] = t;
        }
    }
}

// A stored length of 0 becomes the null pair. Otherwise the length must match both the column size
// and the fixed size before anything is copied.
int32_t mtdStoredValue2MtdValueInterval(uint32_t aColumnSize, void *aDestValue, uint32_t, uint32_t aLength,
                                        const void *aValue)
{
    if (aLength == 0) {
        memcpy(aDestValue, &mtcdIntervalNull, INTERVAL_SIZE);
        return 0;
    }
    if (aLength != aColumnSize || aLength != INTERVAL_SIZE) {
        return MTC_RAISE(MTD_ERR_STORED_TOO_LONG);
    }
    memcpy(aDestValue, aValue, INTERVAL_SIZE);
    return 0;
}

/* ---- BOOLEAN ---- */

int32_t mtdInitializeBoolean(uint32_t aNo)
{
    return mtdInitializeModuleColumn(&mtcdBoolean, aNo);
}

// Accepts TRUE, FALSE, NULL or an empty token. *aResult starts at -1 and becomes 0 once the byte
// is written, so the early return of 0 reports lack of room and not an error.
int32_t mtdValueBoolean(mtcTemplate *, mtcColumn *aColumn, void *aValue, uint32_t *aValueOffset, uint32_t aValueSize,
                        const void *aToken, uint32_t aTokenLength, int32_t *aResult)
{
    *aResult = -1;
    // The sum is made in 64 bits. In 32 bits an offset of 0xFFFFFFFF plus 1 would wrap to 0 and
    // pass the test.
    if ((uint64_t)*aValueOffset + 1 > aValueSize) {
        return 0;
    }
    uint8_t sByte;
    // The length is tested first, so a longer word that starts with NULL does not match.
    if (aTokenLength == 0 || (aTokenLength == 4 && sameWord(aToken, 4, "NULL"))) {
        sByte = BOOLEAN_NULL;
    } else if (aTokenLength == 4 && sameWord(aToken, 4, "TRUE")) {
        sByte = BOOLEAN_TRUE;
    } else if (aTokenLength == 5 && sameWord(aToken, 5, "FALSE")) {
        sByte = BOOLEAN_FALSE;
    } else {
        return MTC_RAISE(MTC_ERR_INVALID_LITERAL);
    }
    ((uint8_t *)aValue)[*aValueOffset] = sByte;
    // The column must take the offset before it is advanced, or it would point past the value.
    aColumn->offset                    = *aValueOffset;
    *aValueOffset += 1;
    *aResult = 0;
    return 0;
}

// Does not test the address, so callers need a row in which the value can be found. mtdNullBoolean
// makes its own test instead.
uint8_t byteOf(const mtcColumn *aColumn, const void *aRow, uint32_t aFlag)
{
    return *(const uint8_t *)mtdValueForModule(aColumn, aRow, aFlag, nullptr);
}

void mtdNullBoolean(const mtcColumn *aColumn, void *aRow, uint32_t aFlag)
{
    uint8_t *sValue = (uint8_t *)mtdValueForModule(aColumn, aRow, aFlag, nullptr);
    if (sValue != nullptr) {
        *sValue = BOOLEAN_NULL;
    }
}

// Hashes the single byte, NULL included, so the three states enter the hash as three different
// bytes.
uint32_t mtdHashBoolean(uint32_t aHash, const mtcColumn *aColumn, const void *aRow, uint32_t aFlag)
{
    return mtcHash(aHash, (const uint8_t *)mtdValueForModule(aColumn, aRow, aFlag, nullptr), 1);
}

bool mtdIsNullBoolean(const mtcColumn *aColumn, const void *aRow, uint32_t aFlag)
{
    return byteOf(aColumn, aRow, aFlag) == BOOLEAN_NULL;
}

// NULL gives false, just as FALSE does. The answer goes into *aResult, while the return value is a
// status that is 0 here.
int32_t mtdIsTrue(bool *aResult, const mtcColumn *aColumn, const void *aRow, uint32_t aFlag)
{
    *aResult = byteOf(aColumn, aRow, aFlag) == BOOLEAN_TRUE;
    return 0;
}

// TRUE before FALSE before NULL, in every slot it fills, descending included.
int32_t mtdBooleanMtdMtdKeyComp(mtdValueInfo *aLeft, mtdValueInfo *aRight)
{
    // NULL needs no special case as it does for INTERVAL: its byte 2 is already above TRUE and
    // FALSE.
    uint8_t l = byteOf(aLeft->column, aLeft->value, aLeft->flag);
    uint8_t r = byteOf(aRight->column, aRight->value, aRight->flag);
    return l < r ? -1 : (l > r ? 1 : 0);
}

// Length 0 is read as NULL; otherwise exactly one byte is expected and copied.
int32_t mtdBooleanStoredValue2MtdValue(uint32_t aColumnSize, void *aDestValue, uint32_t, uint32_t aLength,
                                       const void *aValue)
{
    if (aLength == 0) {
        *(uint8_t *)aDestValue = BOOLEAN_NULL;
        return 0;
    }
    if (aLength != aColumnSize || aLength != 1) {
        return MTC_RAISE(MTD_ERR_STORED_TOO_LONG);
    }
    *(uint8_t *)aDestValue = *(const uint8_t *)aValue;
    return 0;
}

// A size of 0 fits the conversion above, where a stored length of 0 is read back as NULL.
uint32_t mtdBooleanNullValueSize()
{
    return 0;
}

uint32_t mtdBooleanHeaderSize()
{
    return 0;
}

/* ---- NULL ---- */

int32_t mtdInitializeNull(uint32_t aNo)
{
    return mtdInitializeModuleColumn(&mtcdNull, aNo);
}

// Only the word NULL or nothing: any other text is refused, so a caller that grows
// its buffer on a no-room answer always ends.
int32_t mtdValueNull(mtcTemplate *, mtcColumn *aColumn, void *aValue, uint32_t *aValueOffset, uint32_t aValueSize,
                     const void *aToken, uint32_t aTokenLength, int32_t *aResult)
{
    // The text is judged before the room, the reverse of mtdValueBoolean. A refused literal also
    // leaves *aResult untouched here.
    if (aTokenLength != 0 && !(aTokenLength == 4 && sameWord(aToken, 4, "NULL"))) {
        return MTC_RAISE(MTC_ERR_INVALID_LITERAL);
    }
    // No room is reported through *aResult with a return of 0, and the offset stays put so the
    // call can be repeated with a larger buffer.
    if (*aValueOffset >= aValueSize) {
        *aResult = -1;
        return 0;
    }
    ((uint8_t *)aValue)[*aValueOffset] = NULL_TYPE_MARK;
    aColumn->offset                    = *aValueOffset;
    *aValueOffset += 1;
    *aResult = 0;
    return 0;
}

// Nothing needs writing: a NULL-type value is null whatever its byte holds, and LIST has no null
// state.
void mtdNull_(const mtcColumn *, void *, uint32_t)
{
}

bool mtdIsNullAlways(const mtcColumn *, const void *, uint32_t)
{
    return true;
}

// Any two values are equal, in either direction and for stored operands too, so this one function
// fills the seven comparison slots.
int32_t mtdNullComp(mtdValueInfo *, mtdValueInfo *)
{
    return 0;
}

// Exactly one byte is required, matching the mark that mtdValueNull writes. Length 0 is refused
// here, unlike in INTERVAL and BOOLEAN.
int32_t mtdStoredValue2MtdValueNull(uint32_t, void *aDestValue, uint32_t, uint32_t aLength, const void *aValue)
{
    if (aLength != 1) {
        return MTC_RAISE(MTD_ERR_STORED_TOO_LONG);
    }
    *(uint8_t *)aDestValue = *(const uint8_t *)aValue;
    return 0;
}

/* ---- LIST ---- */

int32_t mtdInitializeList(uint32_t aNo)
{
    (void)mtdInitializeModule(&mtcdList, aNo);
    // LIST is the one type here whose estimate takes an argument, so its column is not set up with
    // zeros as the fixed-size types do in validate.
    return mtcInitializeColumn(&mtdListColumn, &mtcdList, 1, 1, 0) != 0 ? -1 : 0;
}

// The precision is the number of elements, and each is given the space of an interval: a precision
// of 3 gives 3 * 16 = 48 bytes.
int32_t mtdEstimateList(uint32_t *aColumnSize, uint32_t *aArguments, int32_t *aPrecision, int32_t *)
{
    if (*aArguments != 1) {
        return MTC_RAISE(MTD_ERR_DOES_NOT_FIT);
    }
    *aColumnSize = (uint32_t)*aPrecision * INTERVAL_SIZE;
    return 0;
}

// A list cannot be written as a literal, so this raises an error without touching the outputs.
int32_t mtdValueList(mtcTemplate *, mtcColumn *, void *, uint32_t *, uint32_t, const void *, uint32_t, int32_t *)
{
    return MTC_RAISE(MTD_ERR_NOT_APPLICABLE);
}

// The size depends on the column, as mtdEstimateList computed it from the precision. Without a
// column the answer is 0.
uint32_t mtdActualSizeList(const mtcColumn *aColumn, const void *, uint32_t)
{
    return aColumn != nullptr ? aColumn->size : 0;
}

bool mtdIsNullNever(const mtcColumn *, const void *, uint32_t)
{
    return false;
}

int32_t mtdValidateList(mtcColumn *, void *, uint32_t)
{
    return MTC_RAISE(MTD_ERR_NOT_APPLICABLE);
}

/* ---- records ---- */

constexpr mtdModule baseRecord(const mtcName *aNames, mtcColumn *aColumn, int32_t aId, uint32_t aAlign, uint32_t aFlag,
                               const void *aNullValue)
{
    // Sets what the four types share. A record function may then replace a default, so its
    // assignments must come after this call. Slots that neither sets keep their m{} value.
    mtdModule m{};
    m.names                = aNames;
    m.column               = aColumn;
    m.id                   = aId;
    m.align                = aAlign;
    m.flag                 = aFlag;
    m.nullValue            = aNullValue;
    m.getPrecision         = mtdGetPrecisionNA;
    m.isTrue               = mtdIsTrueNA;
    m.canonize             = mtdCanonizeDefault;
    m.selectivity          = mtdSelectivityNA;
    m.decode               = mtdDecodeDefault;
    m.compileFmt           = mtdCompileFmtDefault;
    m.valueFromOtherVendor = mtdValueFromOtherVendorDefault;
    m.makeColumnInfo       = mtdMakeColumnInfoDefault;
    m.headerSize           = mtdHeaderSizeDefault;
    return m;
}

// Fills just the Mtd-Mtd comparison slots; the stored-key slots and encode keep their m{} value.
constexpr mtdModule intervalRecord()
{
    mtdModule m            = baseRecord(mtdIntervalTypeName, &mtdIntervalColumn, 10, 8, 0x00000104, &mtcdIntervalNull);
    m.initialize           = mtdInitializeInterval;
    m.estimate             = mtdEstimateFixed<INTERVAL_SIZE>;
    m.value                = mtdValueInterval;
    m.actualSize           = mtdActualSizeFixed<INTERVAL_SIZE>;
    m.null                 = mtdNullInterval;
    m.hash                 = mtdHashInterval;
    m.isNull               = mtdIsNullInterval;
    m.logicalComp          = compareIntervals<false>;
    m.keyMtdMtdAsc         = compareIntervals<false>;
    m.keyMtdMtdDesc        = compareIntervals<true>;
    m.endian               = mtdEndianInterval;
    m.validate             = mtdValidateFixed<&mtcdInterval, INTERVAL_SIZE>;
    m.storedValue2MtdValue = mtdStoredValue2MtdValueInterval;
    m.nullValueSize        = mtdNullValueSizeNA;
    return m;
}

// Alignment 1 is what lets mtdValueBoolean write at the current offset without rounding it up.
// isTrue and headerSize replace the shared defaults.
constexpr mtdModule booleanRecord()
{
    mtdModule m            = baseRecord(mtdBooleanTypeName, &mtdBooleanColumn, 16, 1, 0x00A80100, &mtdBooleanNull);
    m.maxPrecision         = 1;
    m.initialize           = mtdInitializeBoolean;
    m.estimate             = mtdEstimateFixed<1>;
    m.value                = mtdValueBoolean;
    m.actualSize           = mtdActualSizeFixed<1>;
    m.null                 = mtdNullBoolean;
    m.hash                 = mtdHashBoolean;
    m.isNull               = mtdIsNullBoolean;
    m.isTrue               = mtdIsTrue;
    m.logicalComp          = mtdBooleanMtdMtdKeyComp;
    m.keyMtdMtdAsc         = mtdBooleanMtdMtdKeyComp;
    m.keyMtdMtdDesc        = mtdBooleanMtdMtdKeyComp;
    m.endian               = mtdEndianNone;
    m.validate             = mtdValidateFixed<&mtcdBoolean, 1>;
    m.storedValue2MtdValue = mtdBooleanStoredValue2MtdValue;
    m.nullValueSize        = mtdBooleanNullValueSize;
    m.headerSize           = mtdBooleanHeaderSize;
    return m;
}

// Size 1 in estimate, actualSize and validate agrees with the one mark byte that mtdValueNull
// stores.
constexpr mtdModule nullRecord()
{
    mtdModule m            = baseRecord(mtdNullTypeName, &mtdNullColumn, 0, 1, 0x00000100, &mtdNullNull);
    m.initialize           = mtdInitializeNull;
    m.estimate             = mtdEstimateFixed<1>;
    m.value                = mtdValueNull;
    m.actualSize           = mtdActualSizeFixed<1>;
    m.null                 = mtdNull_;
    m.hash                 = mtdHashNone;
    m.isNull               = mtdIsNullAlways;
    m.logicalComp          = mtdNullComp;
    m.keyMtdMtdAsc         = mtdNullComp;
    m.keyMtdMtdDesc        = mtdNullComp;
    m.keyStoredMtdAsc      = mtdNullComp;
    m.keyStoredMtdDesc     = mtdNullComp;
    m.keyStoredStoredAsc   = mtdNullComp;
    m.keyStoredStoredDesc  = mtdNullComp;
    m.endian               = mtdEndianNone;
    m.validate             = mtdValidateFixed<&mtcdNull, 1>;
    m.storedValue2MtdValue = mtdStoredValue2MtdValueNull;
    m.nullValueSize        = mtdNullValueSizeNA;
    return m;
}

// Takes part in sizing and little else: there is no null value, and no comparison slot is filled.
constexpr mtdModule listRecord()
{
    mtdModule m            = baseRecord(mtdListTypeName, &mtdListColumn, 10001, 8, 0x00000100, nullptr);
    m.initialize           = mtdInitializeList;
    m.estimate             = mtdEstimateList;
    m.value                = mtdValueList;
    m.actualSize           = mtdActualSizeList;
    m.null                 = mtdNull_;
    m.hash                 = mtdHashNone;
    m.isNull               = mtdIsNullNever;
    m.endian               = mtdEndianNone;
    m.validate             = mtdValidateList;
    // These two clear defaults that baseRecord set, so code that calls through the slots has to
    // test them for null.
    m.decode               = nullptr;
    m.compileFmt           = nullptr;
    m.storedValue2MtdValue = mtdStoredValue2MtdValueNA;
    m.nullValueSize        = mtdNullValueSizeNA;
    m.headerSize           = mtdHeaderSizeNA;
    return m;
}

}  // namespace

// constinit makes the compiler reject a record that needs run-time construction, so other static
// initializers can already use these modules. The records stay writable, since they are not const.
constinit mtdModule mtcdInterval = intervalRecord();
constinit mtdModule mtcdBoolean  = booleanRecord();
constinit mtdModule mtcdNull     = nullRecord();
constinit mtdModule mtcdList     = listRecord();
