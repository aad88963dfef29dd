// The DATE value, its calendar and the field-by-field date interface.

#include "core/vqe/vqe.h"
#include "core/vqi/vqi.h"
#include "mt/mtcc/mtc.h"
#include "mt/mtcd/mtd.h"

// Stores a date and time as a year plus two bit-packed words, and maps calendar dates to a running
// day count in which 0001-01-01 is day 1. The count follows the Julian leap rule up to 1582-10-04
// and the Gregorian one from 1582-10-15, with no day numbers spent on the dates between. The put
// helpers write bits unchecked; the interface setters test a range first, and MakeDate chains them
// to fill a whole value.
const mtdDateValue mtcdDateNull = {-32768, 0, 0};

// Indexed by leap flag, then by month 1 to 12; column 0 is filler, so the month needs no
// adjustment but must be checked beforehand.
const uint8_t gDaysOfMonth[2][13] = {
    {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
};

// Days before a month, read at month - 1: for March of a leap year, entry 2 is 60, so 1 March is
// day 61.
const uint32_t gAccDaysOfMonth[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

namespace {

// Directly follows 577737, the number of 1582-10-04.
constexpr int64_t kGregorianFirstDay = 577738; // 1582-10-15

// Field setters replace only their own bits.
void putMonth(mtdDateValue *aDate, uint32_t aMonth)
{
    // Month sits in bits 10-13, day in 5-9, hour in 0-4: month 12, day 31, hour 23 packs to 12288
    // + 992 + 23 = 13303. The new value is not masked, so one too wide would spill into its
    // neighbour.
    aDate->mMonDayHour = static_cast<uint16_t>((aDate->mMonDayHour & ~(0xFu << 10)) | (aMonth << 10));
}
void putDay(mtdDateValue *aDate, uint32_t aDay)
{
    aDate->mMonDayHour = static_cast<uint16_t>((aDate->mMonDayHour & ~(0x1Fu << 5)) | (aDay << 5));
}
void putHour(mtdDateValue *aDate, uint32_t aHour)
{
    aDate->mMonDayHour = static_cast<uint16_t>((aDate->mMonDayHour & ~0x1Fu) | aHour);
}
void putMinute(mtdDateValue *aDate, uint32_t aMinute)
{
    // Minute sits in bits 26-31, second in 20-25, microsecond in 0-19; 999999 fits because 20 bits
    // reach 1048575.
    aDate->mMinSecMic = (aDate->mMinSecMic & ~(0x3Fu << 26)) | (aMinute << 26);
}
void putSecond(mtdDateValue *aDate, uint32_t aSecond)
{
    aDate->mMinSecMic = (aDate->mMinSecMic & ~(0x3Fu << 20)) | (aSecond << 20);
}
void putMicroSecond(mtdDateValue *aDate, uint32_t aMicroSecond)
{
    aDate->mMinSecMic = (aDate->mMinSecMic & ~0xFFFFFu) | aMicroSecond;
}

}  // namespace

bool mtdDateIsLeapYear(int32_t aYear)
{
    // Years 1500 and 1600 are leap, 1700 is not. The mask also works for negative years: -4 & 3 is
    // 0.
    return (aYear & 3) == 0 && (aYear <= 1582 || aYear % 100 != 0 || aYear % 400 == 0);
}

// Requires a month from 1 to 12, since it indexes the table unchecked.
int64_t mtdDateDayNumber(int32_t aYear, int32_t aMonth, int32_t aDay)
{
    const int64_t y = aYear;
    const int64_t sBefore = gAccDaysOfMonth[mtdDateIsLeapYear(aYear) ? 1 : 0][aMonth - 1] + aDay;
    if (y <= 0) {
        // Year 0 exists and is leap, so its 31 December gives 366 - 366 = 0, the day before day 1.
        return 365 * y + y / 4 + sBefore - 366;  // C++ division truncates toward zero
    }
    if (y < 1582 || (y == 1582 && (aMonth <= 9 || (aMonth == 10 && aDay <= 14)))) {
        return 365 * (y - 1) + (y - 1) / 4 + sBefore;
    }
    if (y == 1582) {
        // For 1582-10-15 sBefore is 273 + 15 = 288, and 288 + 577450 = 577738.
        return sBefore + 577450;
    }
    if (y <= 1600) {
        return 365 * (y - 1) + (y - 1) / 4 + sBefore - 10;
    }
    // The ten skipped days stay subtracted. Counting centuries from 1601 drops the leap day of
    // 1700 from 1701 on and restores that of 2000 from 2001 on.
    return 365 * (y - 1) + (y - 1) / 4 - (y - 1601) / 100 + (y - 1601) / 400 + sBefore - 10;
}

void mtdDateFromDayNumber(int64_t aDayNumber, int32_t *aYear, int32_t *aMonth, int32_t *aDay)
{
    // Estimate the year from the mean year length, then settle it exactly against the
    // day numbers of the first days of neighbouring years.
    int32_t sYear = static_cast<int32_t>(mtdFloorDiv((aDayNumber - 1) * 400, 146097)) + 1;
    // The estimate can miss because Julian years average 365.25 days. After both loops the day
    // lies between the first days of sYear and sYear + 1.
    while (aDayNumber < mtdDateDayNumber(sYear, 1, 1)) {
        sYear--;
    }
    while (aDayNumber >= mtdDateDayNumber(sYear + 1, 1, 1)) {
        sYear++;
    }
    int32_t sMonth = 12;
    while (sMonth > 1 && aDayNumber < mtdDateDayNumber(sYear, sMonth, 1)) {
        sMonth--;
    }
    int64_t sDay = aDayNumber - mtdDateDayNumber(sYear, sMonth, 1) + 1;
    // Day 577738 is four days after 1 October (577734), so plain counting would give the 5th
    // instead of the 15th.
    if (sYear == 1582 && sMonth == 10 && aDayNumber >= kGregorianFirstDay) {
        sDay = aDayNumber - kGregorianFirstDay + 15;  // the ten days of the calendar change do not exist
    }
    *aYear = sYear;
    *aMonth = sMonth;
    *aDay = static_cast<int32_t>(sDay);
}

int32_t mtdDateDayOfWeek(int32_t aYear, int32_t aMonth, int32_t aDay)
{
    // Sunday is 0: for 1582-10-15, 577743 % 7 is 5, a Friday. The remainder is negative for early
    // dates, hence the added 7.
    int64_t w = (mtdDateDayNumber(aYear, aMonth, aDay) + 5) % 7;
    return static_cast<int32_t>(w < 0 ? w + 7 : w);
}

bool mtdDateIsNull(const mtdDateValue *aDate)
{
    return aDate->mYear == mtcdDateNull.mYear && aDate->mMonDayHour == 0 && aDate->mMinSecMic == 0;
}

int32_t mtdDateInterfaceSetYear(mtdDateValue *aDate, int16_t aYear)
{
    VQE_ASSERT(aDate != NULL);
    aDate->mYear = aYear;
    return 0;
}

int32_t mtdDateInterfaceSetMonth(mtdDateValue *aDate, uint8_t aMonth)
{
    VQE_ASSERT(aDate != NULL);
    if (aMonth < 1 || aMonth > 12) {
        return MTC_RAISE(MTD_ERR_INVALID_MONTH);
    }
    putMonth(aDate, aMonth);
    return 0;
}

int32_t mtdDateInterfaceSetDay(mtdDateValue *aDate, uint8_t aDay)
{
    VQE_ASSERT(aDate != NULL);
    // Tests only 1 to 31; the length of the month is tested in CheckYearMonthDayAndSetDateValue.
    if (aDay < 1 || aDay > 31) {
        return MTC_RAISE(MTD_ERR_INVALID_DAY);
    }
    putDay(aDate, aDay);
    return 0;
}

int32_t mtdDateInterfaceSetHour(mtdDateValue *aDate, uint8_t aHour)
{
    VQE_ASSERT(aDate != NULL);
    if (aHour > 23) {
        return MTC_RAISE(MTD_ERR_INVALID_HOUR);
    }
    putHour(aDate, aHour);
    return 0;
}

int32_t mtdDateInterfaceSetMinute(mtdDateValue *aDate, uint8_t aMinute)
{
    VQE_ASSERT(aDate != NULL);
    if (aMinute > 59) {
        return MTC_RAISE(MTD_ERR_INVALID_MINUTE);
    }
    putMinute(aDate, aMinute);
    return 0;
}

int32_t mtdDateInterfaceSetSecond(mtdDateValue *aDate, uint8_t aSecond)
{
    VQE_ASSERT(aDate != NULL);
    if (aSecond > 59) {
        return MTC_RAISE(MTD_ERR_INVALID_SECOND);
    }
    putSecond(aDate, aSecond);
    return 0;
}

int32_t mtdDateInterfaceSetMicroSecond(mtdDateValue *aDate, uint32_t aMicroSecond)
{
    VQE_ASSERT(aDate != NULL);
    if (aMicroSecond > 999999) {
        return MTC_RAISE(MTD_ERR_INVALID_MICROSECOND);
    }
    putMicroSecond(aDate, aMicroSecond);
    return 0;
}

int32_t mtdDateInterfaceCheckYearMonthDayAndSetDateValue(mtdDateValue *aDate, int16_t aYear, uint8_t aMonth,
                                                         uint8_t aDay)
{
    VQE_ASSERT(aDate != NULL);
    // Fields are written as the checks proceed, so after an error aDate may already hold the new
    // year, month or day.
    aDate->mYear = aYear;
    if (aMonth == 0 || aMonth > 12) {
        return MTC_RAISE(MTD_ERR_INVALID_MONTH);
    }
    putMonth(aDate, aMonth);
    if (aYear == 1582 && aMonth == 10 && aDay >= 5 && aDay <= 14) {
        putDay(aDate, 15);  // inside the calendar change: the first Gregorian day
        return 0;
    }
    if (aDay == 0 || aDay > 31) {
        return MTC_RAISE(MTD_ERR_INVALID_DAY);
    }
    putDay(aDate, aDay);
    if (aDay > gDaysOfMonth[mtdDateIsLeapYear(aYear) ? 1 : 0][aMonth]) {
        return MTC_RAISE(MTD_ERR_INVALID_DAY);
    }
    return 0;
}

int32_t mtdDateInterfaceMakeDate(mtdDateValue *aDate, int16_t aYear, uint8_t aMonth, uint8_t aDay, uint8_t aHour,
                                 uint8_t aMinute, uint8_t aSecond, uint32_t aMicroSecond)
{
    VQE_ASSERT(aDate != NULL);
    // The setters keep the bits of other fields, so old contents must be cleared first.
    aDate->mMonDayHour = 0;
    aDate->mMinSecMic = 0;
    // Stops at the first failing setter, which has already raised the specific error.
    if (mtdDateInterfaceCheckYearMonthDayAndSetDateValue(aDate, aYear, aMonth, aDay) != 0 ||
        mtdDateInterfaceSetHour(aDate, aHour) != 0 || mtdDateInterfaceSetMinute(aDate, aMinute) != 0 ||
        mtdDateInterfaceSetSecond(aDate, aSecond) != 0 || mtdDateInterfaceSetMicroSecond(aDate, aMicroSecond) != 0) {
        return -1;
    }
    return 0;
}
