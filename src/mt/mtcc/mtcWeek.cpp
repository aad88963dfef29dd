// ISO 8601 week number and week-numbering year in the library's calendar: Julian up to
// 1582, Gregorian from 1583, with 1582 counted as a plain common year from Monday
// 1 January (the days the reform removed are not taken out).
#include "mt/mtcc/mtc.h"

namespace {

constexpr int32_t GREGORIAN_FIRST_YEAR = 1583;
constexpr int32_t REFORM_YEAR          = 1582;
constexpr int32_t YEAR_LIMIT           = 100000000;

// Days before each month (index 1 to 12); index 13 is the length of the year.
constexpr int32_t sDaysBeforeMonth[2][14] = {
    {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

int64_t floorDiv(int64_t aA, int64_t aB)
{
    int64_t sQ = aA / aB;
    return (aA % aB != 0 && ((aA < 0) != (aB < 0))) ? sQ - 1 : sQ;
}

int32_t isLeap(int32_t aYear)
{
    if (aYear < GREGORIAN_FIRST_YEAR) {
        return (aYear % 4 == 0) ? 1 : 0;  // year 0 and the negative years included
    }
    return ((aYear % 4 == 0 && aYear % 100 != 0) || aYear % 400 == 0) ? 1 : 0;
}

// ISO weekday (Monday 1 ... Sunday 7) of 1 January.
int32_t firstWeekday(int32_t aYear)
{
    if (aYear >= GREGORIAN_FIRST_YEAR) {
        int64_t sY = (int64_t)aYear - 1;
        int64_t sSundayBased = (sY + sY / 4 - sY / 100 + sY / 400 + 1) % 7;  // 0 Sunday
        return sSundayBased == 0 ? 7 : (int32_t)sSundayBased;
    }
    // Julian: 1 January of the year 1 was a Saturday.
    int64_t sY     = (int64_t)aYear - 1;
    int64_t sDays  = 365 * sY + floorDiv(sY, 4);
    int64_t sIndex = (5 + sDays) % 7;  // 0 Monday
    if (sIndex < 0) {
        sIndex += 7;
    }
    return (int32_t)sIndex + 1;
}

// Weeks of a year: 53 when it begins on a Thursday, or on a Wednesday in a leap year.
int32_t weeksOfYear(int32_t aYear)
{
    int32_t sFirst = firstWeekday(aYear);
    return (sFirst == 4 || (sFirst == 3 && isLeap(aYear))) ? 53 : 52;
}

void isoWeek(int32_t aYear, int32_t aMonth, int32_t aDay, int32_t *aWeek, int32_t *aWeekYear)
{
    // Not a date: refuse before any arithmetic could run past the integer range.
    if (aMonth < 1 || aMonth > 12 || aDay < 1 || aDay > 31 || aYear < -YEAR_LIMIT || aYear > YEAR_LIMIT) {
        *aWeek     = 0;
        *aWeekYear = aYear;
        return;
    }

    int32_t sLeap    = isLeap(aYear);
    int32_t sFirst   = firstWeekday(aYear);
    int32_t sDayOfYr = sDaysBeforeMonth[sLeap][aMonth] + aDay;
    int32_t sWeek    = (sDayOfYr - (8 - sFirst) + 6) / 7 + (sFirst <= 4 ? 1 : 0);

    *aWeekYear = aYear;
    if (sWeek < 1) {
        // Before week 1: the last week of the year before; 1582 had a week 53 here
        // because its own count started from a Monday without the reform's gap.
        *aWeekYear = aYear - 1;
        *aWeek     = (aYear - 1 == REFORM_YEAR) ? 53 : weeksOfYear(aYear - 1);
        return;
    }
    if (aYear != REFORM_YEAR && aMonth == 12 && aDay >= 29) {
        int32_t sYearLength = sDaysBeforeMonth[sLeap][13];
        int32_t sWeekday    = (sFirst - 1 + sDayOfYr - 1) % 7 + 1;
        int32_t sDaysLeft   = sYearLength - sDayOfYr;
        int32_t sNextFirst  = firstWeekday(aYear + 1);
        if (sWeekday + sDaysLeft + 1 <= 7 && sNextFirst <= 4) {
            *aWeekYear = aYear + 1;
            *aWeek     = 1;
            return;
        }
    }
    *aWeek = sWeek;
}

}  // namespace

int32_t mtcWeekOfYearForStandard(int32_t aYear, int32_t aMonth, int32_t aDay)
{
    int32_t sWeek = 0;
    int32_t sYear = 0;
    isoWeek(aYear, aMonth, aDay, &sWeek, &sYear);
    return sWeek;
}

int32_t mtcYearForStandard(int32_t aYear, int32_t aMonth, int32_t aDay)
{
    int32_t sWeek = 0;
    int32_t sYear = 0;
    isoWeek(aYear, aMonth, aDay, &sWeek, &sYear);
    return sYear;
}
