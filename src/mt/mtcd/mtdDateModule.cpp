// The DATE data-type module: literals by the template's model, comparisons with NULL
// last, hashing, validation against the library's calendar, range selectivity, text by
// a model, the loader-style compiled format, the other vendor's 7-byte form and stored
// images.
#include <cstring>

#include "core/vqe/vqe.h"
#include "core/vqp/vqp.h"
#include "mt/mtcc/mtc.h"

namespace {

// The value is three fields, a 16-bit signed year, a 16-bit word and a 32-bit word, which
// loadStored and mtdEndian treat as 8 bytes. In the 16-bit word the month starts at bit 10, the
// day at bit 5 and the hour at bit 0. In the 32-bit word the minute starts at bit 26, the second
// at bit 20 and the microsecond at bit 0.
constexpr uint32_t DATE_SIZE        = sizeof(mtdDateValue);
constexpr uint32_t COMPILED_MAXIMUM = 256;  // the compiled-format area of mtdCompileFmt

// The 4 is the length of the name without its NUL, so it has to change together with the text.
const mtcName mtdDateTypeName[] = {{nullptr, 4, "DATE"}};
mtcColumn     mtdDateColumn;

// Fields written into the value's words without calendar checks.
void setMonth(mtdDateValue *aDate, uint32_t aMonth)
{
    aDate->mMonDayHour = (uint16_t)((aDate->mMonDayHour & ~(0xFu << 10)) | (aMonth << 10));
}
void setDay(mtdDateValue *aDate, uint32_t aDay)
{
    aDate->mMonDayHour = (uint16_t)((aDate->mMonDayHour & ~(0x1Fu << 5)) | (aDay << 5));
}
void setHour(mtdDateValue *aDate, uint32_t aHour)
{
    aDate->mMonDayHour = (uint16_t)((aDate->mMonDayHour & ~0x1Fu) | aHour);
}
void setMinute(mtdDateValue *aDate, uint32_t aMinute)
{
    aDate->mMinSecMic = (aDate->mMinSecMic & ~(0x3Fu << 26)) | (aMinute << 26);
}
void setSecond(mtdDateValue *aDate, uint32_t aSecond)
{
    aDate->mMinSecMic = (aDate->mMinSecMic & ~(0x3Fu << 20)) | (aSecond << 20);
}
// The field has 20 bits, enough for 1048575. 999999 therefore fits, but the field alone does not
// keep out larger counts.
void setMicroSecond(mtdDateValue *aDate, uint32_t aMicroSecond)
{
    aDate->mMinSecMic = (aDate->mMinSecMic & ~0xFFFFFu) | aMicroSecond;
}

// A value in memory may sit at any address the caller chose.
mtdDateValue loadMemory(const void *aValue)
{
    mtdDateValue sDate;
    memcpy(&sDate, aValue, DATE_SIZE);
    return sDate;
}

// A stored image: the same three fields, each least significant byte first.
mtdDateValue loadStored(const void *aImage)
{
    const uint8_t *b = static_cast<const uint8_t *>(aImage);
    mtdDateValue   sDate;
    sDate.mYear       = (int16_t)(uint16_t)(b[0] | (b[1] << 8));
    sDate.mMonDayHour = (uint16_t)(b[2] | (b[3] << 8));
    // The bytes are widened to uint32_t before the shift; as plain int, b[7] shifted by 24 could
    // reach the sign bit.
    sDate.mMinSecMic  = (uint32_t)b[4] | ((uint32_t)b[5] << 8) | ((uint32_t)b[6] << 16) | ((uint32_t)b[7] << 24);
    return sDate;
}

// Fetches one side of a comparison as an aligned local copy. aStored must match the form the value
// really has, since nothing in the bytes tells the two forms apart.
mtdDateValue operandOf(const mtdValueInfo *aInfo, bool aStored)
{
    const void *sValue = mtdValueForModule(aInfo->column, aInfo->value, aInfo->flag, &mtcdDateNull);
    return aStored ? loadStored(sValue) : loadMemory(sValue);
}

// Ascending order with NULL last; the descending forms negate it for non-NULL values.
int32_t compareAscending(const mtdDateValue &aLeft, const mtdDateValue &aRight)
{
    bool sLeftNull  = mtdDateIsNull(&aLeft);
    bool sRightNull = mtdDateIsNull(&aRight);
    // Two NULLs compare equal and a single NULL is the greater side. This has to come before the
    // field comparisons, which would order a NULL by its year.
    if (sLeftNull || sRightNull) {
        return sLeftNull == sRightNull ? 0 : (sLeftNull ? 1 : -1);
    }
    if (aLeft.mYear != aRight.mYear) {
        return aLeft.mYear < aRight.mYear ? -1 : 1;
    }
    // The month sits above the day and the day above the hour, so one unsigned comparison orders
    // all three. 28 February 23h is 2048 + 896 + 23 = 2967, below 1 March 00h at 3072 + 32 = 3104.
    // The minute, second and microsecond word works the same way.
    if (aLeft.mMonDayHour != aRight.mMonDayHour) {
        return aLeft.mMonDayHour < aRight.mMonDayHour ? -1 : 1;
    }
    if (aLeft.mMinSecMic != aRight.mMinSecMic) {
        return aLeft.mMinSecMic < aRight.mMinSecMic ? -1 : 1;
    }
    return 0;
}

// NULL is left out of the negation, so it sorts last in descending order too. Negating everything
// would move it to the front.
int32_t compareDescending(const mtdDateValue &aLeft, const mtdDateValue &aRight)
{
    if (mtdDateIsNull(&aLeft) || mtdDateIsNull(&aRight)) {
        return compareAscending(aLeft, aRight);
    }
    return -compareAscending(aLeft, aRight);
}

// Rounds the offset to the value's alignment and checks the room: false, with result
// -1, when the buffer cannot take the value.
bool placeValue(uint32_t *aOffset, uint32_t aBufferSize, uint32_t *aPlaced, int32_t *aResult)
{
    // The sum is made in 64 bits so that an offset near the 32-bit maximum cannot wrap and pass
    // the room check. Offset 5 becomes 8, and an 8-byte date then needs a buffer of at least 16
    // bytes.
    uint64_t sOffset = ((uint64_t)*aOffset + 3) & ~(uint64_t)3;
    // The caller's offset is not touched on this path, so nothing counts as placed.
    if ((uint64_t)aBufferSize < sOffset + DATE_SIZE) {
        *aResult = -1;
        return false;
    }
    *aPlaced = (uint32_t)sOffset;
    return true;
}

// Called last, once the value has been written: it moves the caller's offset just past the date,
// so the next value is placed behind it.
void finishValue(mtcColumn *aColumn, uint32_t aPlaced, uint32_t *aOffset, int32_t *aResult)
{
    aColumn->offset = aPlaced;
    aColumn->size   = DATE_SIZE;
    *aOffset        = aPlaced + DATE_SIZE;
    *aResult        = 0;
}

// Width of [aLow, aHigh] in days; false when a date lies outside the interval range.
bool widthInDays(const mtdDateValue &aHigh, const mtdDateValue &aLow, double *aDays)
{
    mtdIntervalValue sHigh;
    mtdIntervalValue sLow;
    if (mtdDateInterfaceConvertDate2Interval(&aHigh, &sHigh) != 0 ||
        mtdDateInterfaceConvertDate2Interval(&aLow, &sLow) != 0) {
        return false;
    }
    int64_t sSecond = sHigh.mSecond - sLow.mSecond;
    int64_t sMicro  = sHigh.mMicroSecond - sLow.mMicroSecond;
    // Borrows one second when the microseconds go negative. From 8 s 900000 us to 10 s 200000 us
    // the raw differences are 2 s and -700000 us, which become 1 s and 300000 us.
    if (sMicro < 0) {
        sSecond -= 1;
        sMicro += 1000000;
    }
    *aDays = (double)sSecond / 86400.0 + (double)sMicro / 86400000000.0;
    return true;
}

// aUpper must be a capital letter, as the small form is derived from it by the fixed distance
// between the two cases.
bool isLetter(uint8_t aChar, char aUpper)
{
    return aChar == (uint8_t)aUpper || aChar == (uint8_t)(aUpper + ('a' - 'A'));
}

// How many of the letters at aText are aUpper, without case.
uint32_t runOf(const uint8_t *aText, uint32_t aLength, char aUpper)
{
    uint32_t n = 0;
    while (n < aLength && isLetter(aText[n], aUpper)) {
        n++;
    }
    return n;
}

// The compiled code for the model text at aText, with how much it consumes; null when
// the character stands for itself.
const char *compiledCode(const uint8_t *aText, uint32_t aLength, uint32_t *aConsumed)
{
    // The bound is tested before the character is read, so an element cut off by the end of the
    // model simply does not match.
    auto sAt = [&](uint32_t i, char c) { return i < aLength && isLetter(aText[i], c); };
    *aConsumed = 2;
    if (sAt(0, 'D') && sAt(1, 'D')) {
        return "%2D";
    }
    if (sAt(0, 'H') && sAt(1, 'H')) {
        return "%2H";
    }
    if (sAt(0, 'M') && sAt(1, 'M')) {
        return "%2M";
    }
    if (sAt(0, 'M') && sAt(1, 'O') && sAt(2, 'N')) {
        *aConsumed = 3;
        return "%3M";
    }
    if (sAt(0, 'M') && sAt(1, 'I')) {
        return "%2m";
    }
    // The run is capped at six, so eight S give %6U for the first six and %2S for the remaining
    // two.
    if (runOf(aText, aLength < 6 ? aLength : 6, 'S') == 6) {
        *aConsumed = 6;
        return "%6U";
    }
    if (sAt(0, 'S') && sAt(1, 'S')) {
        return "%2S";
    }
    if (runOf(aText, aLength < 4 ? aLength : 4, 'Y') == 4) {
        *aConsumed = 4;
        return "%4Y";
    }
    if (sAt(0, 'Y') && sAt(1, 'Y')) {
        return "%2Y";
    }
    *aConsumed = 1;
    return nullptr;
}

const char *const kMonthNames[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                     "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Reads one compiled code's field from the text into the date.
int32_t decodeField(mtdDateValue *aDate, uint8_t aWidth, uint8_t aLetter, const uint8_t **aText,
                    const uint8_t *aFence)
{
    // A width character below '0' gives a negative number that turns huge as unsigned, so it is
    // refused here as well. The check also guarantees the three bytes that the month-name
    // comparison reads.
    if ((uint64_t)(aFence - *aText) < (uint64_t)(aWidth - '0')) {
        return MTC_RAISE(MTD_ERR_UNKNOWN_FORMAT_ELEMENT);
    }
    if (aWidth == '3' && aLetter == 'M') {
        for (uint32_t m = 0; m < 12; m++) {
            // The comparison is exact, so the text must hold the name in capitals: MAR matches,
            // Mar does not.
            if (memcmp(*aText, kMonthNames[m], 3) == 0) {
                setMonth(aDate, m + 1);
                *aText += 3;
                return 0;
            }
        }
        return MTC_RAISE(MTD_ERR_UNKNOWN_FORMAT_ELEMENT);
    }

    struct Field {
        uint8_t  mWidth;
        uint8_t  mLetter;
        int64_t  mMinimum;
        int64_t  mMaximum;
        uint32_t mError;
    };
    // Width and letter are matched as a pair, so a code such as %3D has no row and is refused. A
    // new code needs a row here, a case in the switch below and an entry in compiledCode.
    static const Field kFields[] = {
        {'2', 'M', 1, 12, MTD_ERR_INVALID_MONTH},       {'2', 'D', 1, 31, MTD_ERR_INVALID_DAY},
        {'2', 'H', 0, 23, MTD_ERR_INVALID_HOUR},        {'2', 'm', 0, 59, MTD_ERR_INVALID_MINUTE},
        {'2', 'S', 0, 59, MTD_ERR_INVALID_SECOND},      {'6', 'U', 0, 999999, MTD_ERR_INVALID_MICROSECOND},
        {'4', 'Y', -32767, 32767, MTD_ERR_FORMAT_MISMATCH}, {'2', 'Y', -32767, 2000, MTD_ERR_FORMAT_MISMATCH},
    };
    const Field *sField = nullptr;
    for (const Field &f : kFields) {
        if (f.mWidth == aWidth && f.mLetter == aLetter) {
            sField = &f;
        }
    }
    if (sField == nullptr) {
        return MTC_RAISE(MTD_ERR_UNKNOWN_FORMAT_ELEMENT);
    }

    int32_t     sSign      = 1;
    uint64_t    sMagnitude = 0;
    const char *sEnd       = nullptr;
    (void)vqpCStrToInt64((const char *)*aText, (size_t)(aFence - *aText), &sSign, &sMagnitude, 10, &sEnd);
    *aText = (const uint8_t *)sEnd;
    // Saturated or huge magnitudes are simply out of every field's range.
    int64_t sValue = sMagnitude > (uint64_t)INT32_MAX ? (int64_t)INT32_MAX + 1 : (int64_t)sMagnitude;
    // The magnitude was capped at INT32_MAX + 1 before the sign is applied, so the product cannot
    // overflow. A capped value stays outside every row's range with either sign.
    sValue *= sSign;
    // Two-digit years count from 1900, and the range applies to the sum: 99 gives 1999, 100 gives
    // 2000 and 101 is refused.
    if (aLetter == 'Y' && aWidth == '2') {
        sValue += 1900;
    }
    // A year beyond what the 16-bit field holds (or the NULL's year) is refused, never wrapped.
    if (sValue < sField->mMinimum || sValue > sField->mMaximum) {
        return MTC_RAISE(sField->mError);
    }
    switch (aLetter) {
    case 'Y':
        aDate->mYear = (int16_t)sValue;
        break;
    case 'M':
        setMonth(aDate, (uint32_t)sValue);
        break;
    case 'D':
        setDay(aDate, (uint32_t)sValue);
        break;
    case 'H':
        setHour(aDate, (uint32_t)sValue);
        break;
    case 'm':
        setMinute(aDate, (uint32_t)sValue);
        break;
    case 'S':
        setSecond(aDate, (uint32_t)sValue);
        break;
    // Only the microsecond letter U gets here, because the table lookup has already refused
    // letters without a row.
    default:
        setMicroSecond(aDate, (uint32_t)sValue);
        break;
    }
    return 0;
}

/* ---- slot functions ---- */

int32_t mtdInitializeDate(uint32_t aNo)
{
    return mtdInitializeModuleColumn(&mtcdDate, aNo);
}

// DATE takes no precision or scale, so any argument is an error and the column size is then left
// unset.
int32_t mtdEstimate(uint32_t *aColumnSize, uint32_t *aArguments, int32_t *, int32_t *)
{
    if (*aArguments != 0) {
        return MTC_RAISE(MTD_ERR_DOES_NOT_FIT);
    }
    *aColumnSize = DATE_SIZE;
    return 0;
}

// Places a literal in the value buffer at the next aligned offset. Lack of room is reported
// through aResult with a return of 0, while a literal that cannot be read returns -1; callers have
// to look at both.
int32_t mtdValue(mtcTemplate *aTemplate, mtcColumn *aColumn, void *aValue, uint32_t *aValueOffset,
                 uint32_t aValueSize, const void *aToken, uint32_t aTokenLength, int32_t *aResult)
{
    VQE_ASSERT(aTemplate != NULL);
    VQE_ASSERT(aTemplate->dateFormat != NULL);

    uint32_t sPlaced = 0;
    if (!placeValue(aValueOffset, aValueSize, &sPlaced, aResult)) {
        return 0;
    }
    // The offset is a multiple of 4, so the pointer is aligned for direct writes as long as aValue
    // itself is.
    mtdDateValue *sDate = (mtdDateValue *)((uint8_t *)aValue + sPlaced);
    // An empty literal is NULL, whatever the model says.
    if (aTokenLength == 0) {
        *sDate = mtcdDateNull;
    } else {
        // Parsing starts from all zero bits and not from whatever the buffer held before.
        memset(sDate, 0, DATE_SIZE);
        if (mtdDateInterfaceToDate(sDate, (const uint8_t *)aToken, aTokenLength, aTemplate->dateFormat,
                                   aTemplate->dateFormatLen) != 0) {
            return -1;
        }
        // Set only after a literal was read through the template's model, as its value then
        // depends on that model. An empty literal leaves the mark alone.
        aTemplate->dateFormatRef = 1;
    }
    finishValue(aColumn, sPlaced, aValueOffset, aResult);
    return 0;
}

uint32_t mtdActualSize(const mtcColumn *, const void *, uint32_t)
{
    return DATE_SIZE;
}

void mtdNull(const mtcColumn *aColumn, void *aRow, uint32_t aFlag)
{
    void *sValue = (void *)mtdValueForModule(aColumn, aRow, aFlag, &mtcdDateNull);
    if (sValue != nullptr) {
        memcpy(sValue, &mtcdDateNull, DATE_SIZE);
    }
}

// Hashes the unpacked fields in a fixed order: year, month, day, hour, minute, second,
// microsecond. Changing the order or the width of a part changes every hash value. The incoming
// hash is carried through, so several columns can be chained.
uint32_t mtdHash(uint32_t aHash, const mtcColumn *aColumn, const void *aRow, uint32_t aFlag)
{
    mtdDateValue sDate = loadMemory(mtdValueForModule(aColumn, aRow, aFlag, &mtcdDateNull));
    uint8_t      sParts[5] = {(uint8_t)MTD_DATE_GET_MONTH(&sDate), (uint8_t)MTD_DATE_GET_DAY(&sDate),
                              (uint8_t)MTD_DATE_GET_HOUR(&sDate), (uint8_t)MTD_DATE_GET_MINUTE(&sDate),
                              (uint8_t)MTD_DATE_GET_SECOND(&sDate)};
    uint32_t     sMicro   = MTD_DATE_GET_MICROSECOND(&sDate);
    aHash = mtcHash(aHash, (const uint8_t *)&sDate.mYear, sizeof(sDate.mYear));
    for (uint8_t sPart : sParts) {
        aHash = mtcHash(aHash, &sPart, 1);
    }
    return mtcHash(aHash, (const uint8_t *)&sMicro, sizeof(sMicro));
}

bool mtdIsNull(const mtcColumn *aColumn, const void *aRow, uint32_t aFlag)
{
    mtdDateValue sDate = loadMemory(mtdValueForModule(aColumn, aRow, aFlag, &mtcdDateNull));
    return mtdDateIsNull(&sDate);
}

int32_t mtdDateMtdMtdKeyAscComp(mtdValueInfo *aLeft, mtdValueInfo *aRight)
{
    return compareAscending(operandOf(aLeft, false), operandOf(aRight, false));
}

// Shares the ascending key order, so two NULLs give 0 here rather than an unknown result.
int32_t mtdDateLogicalComp(mtdValueInfo *aLeft, mtdValueInfo *aRight)
{
    return mtdDateMtdMtdKeyAscComp(aLeft, aRight);
}

int32_t mtdDateMtdMtdKeyDescComp(mtdValueInfo *aLeft, mtdValueInfo *aRight)
{
    return compareDescending(operandOf(aLeft, false), operandOf(aRight, false));
}

// In the mixed forms the left side is the stored image and the right side the in-memory value.
// Swapping the operands would decode both in the wrong form.
int32_t mtdDateStoredMtdKeyAscComp(mtdValueInfo *aLeft, mtdValueInfo *aRight)
{
    return compareAscending(operandOf(aLeft, true), operandOf(aRight, false));
}

int32_t mtdDateStoredMtdKeyDescComp(mtdValueInfo *aLeft, mtdValueInfo *aRight)
{
    return compareDescending(operandOf(aLeft, true), operandOf(aRight, false));
}

int32_t mtdDateStoredStoredKeyAscComp(mtdValueInfo *aLeft, mtdValueInfo *aRight)
{
    return compareAscending(operandOf(aLeft, true), operandOf(aRight, true));
}

int32_t mtdDateStoredStoredKeyDescComp(mtdValueInfo *aLeft, mtdValueInfo *aRight)
{
    return compareDescending(operandOf(aLeft, true), operandOf(aRight, true));
}

// Reverses each of the three fields on its own, not the 8 bytes as a whole: 01 02 03 04 05 06 07
// 08 becomes 02 01 04 03 08 07 06 05. A second call restores the value.
void mtdEndian(void *aValue)
{
    uint8_t *b = (uint8_t *)aValue;
    uint8_t  t = b[0];
    b[0] = b[1];
    b[1] = t;
    t    = b[2];
    b[2] = b[3];
    b[3] = t;
    t    = b[4];
    b[4] = b[7];
    b[7] = t;
    t    = b[5];
    b[5] = b[6];
    b[6] = t;
}

int32_t mtdValidate(mtcColumn *aColumn, void *aValue, uint32_t aValueSize)
{
    if (aValue == nullptr) {
        return MTC_RAISE(MTD_ERR_INVALID_DATE);
    }
    if (aValueSize != DATE_SIZE) {
        return MTC_RAISE(MTD_ERR_INVALID_STORED_DATE);
    }
    // Done before the NULL test, so a NULL value also leaves the column set up as DATE.
    if (mtcInitializeColumn(aColumn, &mtcdDate, 0, 0, 0) != 0) {
        return -1;
    }
    mtdDateValue sDate = loadMemory(aValue);
    if (mtdDateIsNull(&sDate)) {
        return 0;
    }
    uint32_t sMonth = MTD_DATE_GET_MONTH(&sDate);
    uint32_t sDay   = MTD_DATE_GET_DAY(&sDate);
    // The order matters: the month is known to be 1 to 12 before it indexes gDaysOfMonth, while
    // the packed field could hold up to 15. 29 February passes for 2024 and fails for 2023. The
    // last condition refuses 5 to 14 October 1582, the days dropped when the Gregorian calendar
    // replaced the Julian one.
    if (sMonth < 1 || sMonth > 12 || sDay == 0 || MTD_DATE_GET_HOUR(&sDate) > 23 ||
        MTD_DATE_GET_MINUTE(&sDate) > 59 || MTD_DATE_GET_SECOND(&sDate) > 59 ||
        MTD_DATE_GET_MICROSECOND(&sDate) > 999999 ||
        sDay > gDaysOfMonth[mtdDateIsLeapYear(sDate.mYear) ? 1 : 0][sMonth] ||
        (sDate.mYear == 1582 && sMonth == 10 && sDay >= 5 && sDay <= 14)) {
        return MTC_RAISE(MTD_ERR_INVALID_DATE);
    }
    return 0;
}

// Estimates the share of the column's range that the predicate's range covers. For a column from 1
// to 11 January and a predicate from 6 to 31 January, the overlap is clipped to 6 to 11 January,
// and 5 days of 10 give 0.5.
double mtdSelectivityDate(void *aColumnMax, void *aColumnMin, void *aValueMax, void *aValueMin)
{
    mtdDateValue sColumnMax = loadMemory(aColumnMax);
    mtdDateValue sColumnMin = loadMemory(aColumnMin);
    mtdDateValue sUpper     = loadMemory(aValueMax);
    mtdDateValue sLower     = loadMemory(aValueMin);
    // With any bound unknown there is nothing to measure, so a fixed third is returned. Past this
    // point the comparisons see no NULL and are purely chronological.
    if (mtdDateIsNull(&sColumnMax) || mtdDateIsNull(&sColumnMin) || mtdDateIsNull(&sUpper) ||
        mtdDateIsNull(&sLower)) {
        return 1.0 / 3.0;
    }
    if (compareAscending(sColumnMin, sUpper) > 0 || compareAscending(sColumnMax, sLower) < 0) {
        return 0.0;
    }
    // Clips the predicate to the column: the later of the two lower bounds and the earlier of the
    // two upper bounds.
    const mtdDateValue &sFrom = compareAscending(sLower, sColumnMin) > 0 ? sLower : sColumnMin;
    const mtdDateValue &sTo   = compareAscending(sUpper, sColumnMax) < 0 ? sUpper : sColumnMax;

    double sColumnWidth  = 0;
    double sOverlapWidth = 0;
    if (!widthInDays(sColumnMax, sColumnMin, &sColumnWidth) || !widthInDays(sTo, sFrom, &sOverlapWidth)) {
        return 0.0;
    }
    // Tested before the overlap so that a column with a single value yields the fixed third; the
    // division below also needs a width above zero.
    if (sColumnWidth <= 0) {
        return 1.0 / 3.0;
    }
    // A predicate on a single instant has no width and gives 0, as do bounds given in reverse
    // order.
    if (sOverlapWidth <= 0) {
        return 0.0;
    }
    double sShare = sOverlapWidth / sColumnWidth;
    return sShare > 1.0 ? 1.0 : sShare;
}

// aTextLen is the capacity on entry, including room for the NUL, and the text length on return.
// The format is passed to mtdDateInterfaceToChar, which scans it as a date model such as
// YYYY-MM-DD, not as the percent codes that mtdDecode reads.
int32_t mtdEncode(mtcColumn *, void *aValue, uint32_t, uint8_t *aCompileFmt, uint32_t aCompileFmtLen,
                  uint8_t *aText, uint32_t *aTextLen, int32_t *aRet)
{
    VQE_ASSERT(aValue != NULL);
    VQE_ASSERT(aCompileFmt != NULL);
    VQE_ASSERT(aCompileFmtLen > 0);
    VQE_ASSERT(aText != NULL);
    VQE_ASSERT(*aTextLen > 0);
    VQE_ASSERT(aRet != NULL);

    aText[0] = '\0';
    mtdDateValue sDate = loadMemory(aValue);
    // NULL becomes empty text; the terminator is already in place.
    if (mtdDateIsNull(&sDate)) {
        *aTextLen = 0;
        *aRet     = 0;
        return 0;
    }
    uint32_t sLength   = 0;
    // The renderer takes signed lengths. Without the cap, a size above INT32_MAX would turn
    // negative and be refused.
    int32_t  sCapacity = *aTextLen > (uint32_t)INT32_MAX ? INT32_MAX : (int32_t)*aTextLen;
    int32_t  sModelLen = aCompileFmtLen > (uint32_t)INT32_MAX ? INT32_MAX : (int32_t)aCompileFmtLen;
    if (mtdDateInterfaceToChar(&sDate, aText, &sLength, sCapacity, aCompileFmt, sModelLen) != 0) {
        *aRet = -1;
        return -1;
    }
    // Always inside the buffer, because the renderer keeps one byte of the capacity back for the
    // NUL.
    aText[sLength] = '\0';
    *aTextLen      = sLength;
    *aRet          = 0;
    return 0;
}

// Walks the compiled format and the text side by side. With %4Y-%2M and 2024-03, the year is read
// up to the dash, the dash must match itself, and then the month is read.
int32_t mtdDecode(mtcTemplate *, mtcColumn *, void *aValue, uint32_t *aValueSize, uint8_t *aCompileFmt,
                  uint32_t aCompileFmtLen, uint8_t *aText, uint32_t aTextLen, int32_t *aResult)
{
    // Too small a buffer is reported through aResult with a return of 0, whereas text that does
    // not match returns -1 and sets the size to 0.
    if (aValue == nullptr || *aValueSize < DATE_SIZE) {
        *aResult = -1;
        return 0;
    }
    mtdDateValue sDate;
    // Fields the format does not mention stay zero, so a format with only a time leaves year,
    // month and day at 0.
    memset(&sDate, 0, DATE_SIZE);
    const uint8_t *sFormat      = aCompileFmt;
    const uint8_t *sFormatFence = aCompileFmt + aCompileFmtLen;
    const uint8_t *sText        = aText;
    const uint8_t *sTextFence   = aText + aTextLen;
    int32_t        sRc          = 0;
    while (sRc == 0 && sFormat < sFormatFence) {
        if (*sFormat != '%') {
            if (sText >= sTextFence || *sText != *sFormat) {
                sRc = MTC_RAISE(MTD_ERR_FORMAT_MISMATCH);
            }
            sFormat++;
            // After a mismatch this can step beyond the end of the text, but the loop stops on the
            // error before the cursor is read again.
            sText++;
        } else if (sFormat + 1 < sFormatFence && sFormat[1] == '%') {
            if (sText >= sTextFence || *sText != '%') {
                sRc = MTC_RAISE(MTD_ERR_FORMAT_MISMATCH);
            }
            sFormat += 2;
            sText++;
        } else if (sFormat + 2 < sFormatFence) {
            sRc = decodeField(&sDate, sFormat[1], sFormat[2], &sText, sTextFence);
            sFormat += 3;
        } else {
            sRc = MTC_RAISE(MTD_ERR_UNKNOWN_FORMAT_ELEMENT);
        }
    }
    if (sRc != 0) {
        *aResult    = -1;
        *aValueSize = 0;
        return -1;
    }
    // The caller's value is written only here, after the whole format matched, so a failed decode
    // leaves it unchanged.
    memcpy(aValue, &sDate, DATE_SIZE);
    *aValueSize = DATE_SIZE;
    *aResult    = 0;
    return 0;
}

// Translates a model into the codes mtdDecode reads: YYYY-MM-DD HH:MI:SS becomes %4Y-%2M-%2D
// %2H:%2m:%2S. The length on entry is not consulted, so the caller must supply the full area. The
// result has no NUL and is measured by its length alone.
int32_t mtdCompileFmt(mtcColumn *, uint8_t *aCompiledFmt, uint32_t *aCompiledFmtLen, uint8_t *aText,
                      uint32_t aTextLen, int32_t *aRet)
{
    uint32_t sUsed = 0;
    uint32_t i     = 0;
    while (i < aTextLen) {
        uint32_t    sConsumed = 0;
        const char *sCode     = compiledCode(aText + i, aTextLen - i, &sConsumed);
        if (sCode != nullptr) {
            // A code may start at 251 at the latest and a plain character at 253, so either way at
            // most 254 bytes of the area are used.
            if (sUsed > COMPILED_MAXIMUM - 5) {
                *aCompiledFmtLen = 0;
                *aRet            = -1;
                return 0;
            }
            memcpy(aCompiledFmt + sUsed, sCode, 3);
            sUsed += 3;
        } else {
            if (sUsed > COMPILED_MAXIMUM - 3) {
                *aCompiledFmtLen = 0;
                *aRet            = -1;
                return 0;
            }
            aCompiledFmt[sUsed++] = aText[i];
        }
        // At least 1 even for a plain character, so the loop always advances.
        i += sConsumed;
    }
    *aCompiledFmtLen = sUsed;
    *aRet            = 0;
    return 0;
}

// Converts the 7-byte form: century and year each plus 100, month, day, then hour, minute and
// second each plus 1. Bytes 120 124 3 15 10 31 1 give 15 March 2024, 09:30:00. A negative length
// means NULL, and any length other than 7 is an error.
int32_t mtdValueFromOtherVendor(mtcColumn *aColumn, void *aValue, uint32_t *aValueOffset, uint32_t aValueSize,
                           const void *aOtherValue, int32_t aOtherLength, int32_t *aResult)
{
    uint32_t sPlaced = 0;
    if (!placeValue(aValueOffset, aValueSize, &sPlaced, aResult)) {
        return 0;
    }
    aColumn->offset     = sPlaced;
    mtdDateValue *sDate = (mtdDateValue *)((uint8_t *)aValue + sPlaced);
    if (aOtherLength < 0) {
        *sDate = mtcdDateNull;
    } else {
        if (aOtherLength != 7) {
            *aResult = -1;
            return MTC_RAISE(MTD_ERR_DOES_NOT_FIT);
        }
        const uint8_t *b     = (const uint8_t *)aOtherValue;
        // Both offsets of 100 are removed at once: 120 * 100 + 124 - 10100 = 2024. The possible
        // results run from -10100 to 15655, so the cast to int16_t loses nothing.
        int32_t        sYear = b[0] * 100 + b[1] - 10100;
        // Built in a local and copied only after validation, so a refused date does not reach the
        // value buffer.
        mtdDateValue   sMade;
        if (mtdDateInterfaceMakeDate(&sMade, (int16_t)sYear, b[2], b[3], (uint8_t)(b[4] - 1), (uint8_t)(b[5] - 1),
                                     (uint8_t)(b[6] - 1), 0) != 0 ||
            mtdValidate(aColumn, &sMade, DATE_SIZE) != 0) {
            *aResult = -1;
            return -1;
        }
        *sDate = sMade;
    }
    // Comes after mtdValidate, which initializes the column, so the offset and size set here are
    // the ones that remain.
    finishValue(aColumn, sPlaced, aValueOffset, aResult);
    return 0;
}

int32_t mtdStoredValue2MtdValue(uint32_t aColumnSize, void *aDestValue, uint32_t, uint32_t aLength,
                                const void *aValue)
{
    // A stored length of 0 is how NULL arrives, and it is expanded to the full-size NULL date.
    if (aLength == 0) {
        memcpy(aDestValue, &mtcdDateNull, DATE_SIZE);
        return 0;
    }
    // The length must agree with the column and with the type, since the copy below always writes
    // a whole date.
    if (aLength != aColumnSize || aLength != DATE_SIZE) {
        return MTC_RAISE(MTD_ERR_STORED_TOO_LONG);
    }
    memcpy(aDestValue, aValue, DATE_SIZE);
    return 0;
}

uint32_t mtdNullValueSize()
{
    return DATE_SIZE;
}

}  // namespace

// The table through which the slot functions above are reached. Its alignment of 4 has to agree
// with the rounding in placeValue. The designated initializers must stay in the order in which
// mtdModule declares its members, and constinit makes the table ready before any dynamic
// initialization runs.
constinit mtdModule mtcdDate = {
    .names                = mtdDateTypeName,
    .column               = &mtdDateColumn,
    .id                   = 9,
    .no                   = 0,
    .indexTypes           = {0, 0, 0, 0, 0, 0, 0, 0},
    .align                = 4,
    .flag                 = 0x01600543,
    .maxPrecision         = 19,
    .minScale             = 0,
    .maxScale             = 0,
    .nullValue            = &mtcdDateNull,
    .initialize           = mtdInitializeDate,
    .estimate             = mtdEstimate,
    .value                = mtdValue,
    .actualSize           = mtdActualSize,
    .getPrecision         = mtdGetPrecisionNA,
    .null                 = mtdNull,
    .hash                 = mtdHash,
    .isNull               = mtdIsNull,
    .isTrue               = mtdIsTrueNA,
    .logicalComp          = mtdDateLogicalComp,
    .keyMtdMtdAsc         = mtdDateMtdMtdKeyAscComp,
    .keyMtdMtdDesc        = mtdDateMtdMtdKeyDescComp,
    .keyStoredMtdAsc      = mtdDateStoredMtdKeyAscComp,
    .keyStoredMtdDesc     = mtdDateStoredMtdKeyDescComp,
    .keyStoredStoredAsc   = mtdDateStoredStoredKeyAscComp,
    .keyStoredStoredDesc  = mtdDateStoredStoredKeyDescComp,
    .canonize             = mtdCanonizeDefault,
    .endian               = mtdEndian,
    .validate             = mtdValidate,
    .selectivity          = mtdSelectivityDate,
    .encode               = mtdEncode,
    .decode               = mtdDecode,
    .compileFmt           = mtdCompileFmt,
    .valueFromOtherVendor = mtdValueFromOtherVendor,
    .makeColumnInfo       = mtdMakeColumnInfoDefault,
    .storedValue2MtdValue = mtdStoredValue2MtdValue,
    .nullValueSize        = mtdNullValueSize,
    .headerSize           = mtdHeaderSizeDefault,
};
