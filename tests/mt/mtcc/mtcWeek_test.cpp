// ISO week and week-year: every day of 1600 to 2400 against the C library's %G and %V,
// and the days around the calendar reform, where the library keeps its own rules.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "mt/mtcc/mtc.h"

namespace {

TEST(IsoWeek, AgreesWithTheCLibraryForEveryDayOf1600To2400)
{
    struct tm sDay {};
    sDay.tm_year = 1600 - 1900;
    sDay.tm_mon  = 0;
    sDay.tm_mday = 1;
    sDay.tm_hour = 12;
    time_t sTime = timegm(&sDay);
    ASSERT_NE(sTime, (time_t)-1);

    int32_t sMismatches = 0;
    for (;; sTime += 86400) {
        struct tm sNow {};
        ASSERT_NE(gmtime_r(&sTime, &sNow), nullptr);
        int32_t sYear = sNow.tm_year + 1900;
        if (sYear > 2400) {
            break;
        }
        char sText[32];
        ASSERT_GT(strftime(sText, sizeof(sText), "%G %V", &sNow), 0u);
        int32_t sExpectYear = 0;
        int32_t sExpectWeek = 0;
        ASSERT_EQ(sscanf(sText, "%d %d", &sExpectYear, &sExpectWeek), 2);

        int32_t sWeek     = mtcWeekOfYearForStandard(sYear, sNow.tm_mon + 1, sNow.tm_mday);
        int32_t sWeekYear = mtcYearForStandard(sYear, sNow.tm_mon + 1, sNow.tm_mday);
        if (sWeek != sExpectWeek || sWeekYear != sExpectYear) {
            ADD_FAILURE() << sYear << "-" << sNow.tm_mon + 1 << "-" << sNow.tm_mday << ": got week " << sWeek
                          << " of " << sWeekYear << ", expected " << sText;
            if (++sMismatches > 10) {
                return;
            }
        }
    }
}

TEST(IsoWeek, FollowsTheLibraryCalendarAroundTheReformAndBeforeIt)
{
    struct {
        int32_t mYear, mMonth, mDay;
        int32_t mWeek, mWeekYear;
    } sCases[] = {
        {2000, 1, 1, 52, 1999},   {2000, 1, 3, 1, 2000},    {2004, 12, 31, 53, 2004},
        {2008, 12, 29, 1, 2009},  {2010, 1, 3, 53, 2009},   {2015, 12, 31, 53, 2015},
        // Julian years, year 0 included.
        {1, 1, 1, 53, 0},         {1, 1, 3, 1, 1},          {1000, 1, 1, 1, 1000},
        {0, 1, 1, 1, 0},          {-1, 12, 31, 1, 0},
        // 1582 counts from Monday 1 January without the reform's gap and keeps its days.
        {1582, 1, 1, 1, 1582},    {1582, 10, 15, 42, 1582}, {1582, 12, 31, 53, 1582},
        {1583, 1, 1, 53, 1582},   {1583, 1, 2, 53, 1582},   {1583, 1, 3, 1, 1583},
        // Not dates: a safe answer, no arithmetic past the tables.
        {2000, 13, 1, 0, 2000},   {2000, 0, 1, 0, 2000},    {2000, 1, 2147483647, 0, 2000},
        {2147483647, 12, 31, 0, 2147483647},
    };
    for (const auto &sCase : sCases) {
        EXPECT_EQ(mtcWeekOfYearForStandard(sCase.mYear, sCase.mMonth, sCase.mDay), sCase.mWeek)
            << sCase.mYear << "-" << sCase.mMonth << "-" << sCase.mDay;
        EXPECT_EQ(mtcYearForStandard(sCase.mYear, sCase.mMonth, sCase.mDay), sCase.mWeekYear)
            << sCase.mYear << "-" << sCase.mMonth << "-" << sCase.mDay;
    }
}

}  // namespace
