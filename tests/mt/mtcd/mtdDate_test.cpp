/*
 * Checks the date functions against fixed values, std::chrono and the C library, and against each
 * other. makeDate builds a value through the interface and showDate turns a result back into text,
 * so expectations can be written as whole dates; toInterval carries the same value on to seconds
 * and microseconds. A refused call returns -1 and leaves its reason in the error state that
 * vqiGetErrorCode reads. Dates are Julian up to 1582-10-04 and Gregorian from 1582-10-15, and the
 * range runs from year -9999 to 9999 with a year 0.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <string>

#include "core/vqi/vqi.h"
#include "mt/mtcd/mtd.h"
#include "mt/mtcd/mtdTestDate.h"

namespace {

// Narrows plain int arguments to the field types of the interface, so a number too large for its
// type would change before it is checked. A refused date fails the running test, but the test goes
// on with whatever was built.
mtdDateValue makeDate(int y, int m, int d, int h = 0, int mi = 0, int s = 0, int us = 0)
{
    mtdDateValue sDate{};
    EXPECT_EQ(mtdDateInterfaceMakeDate(&sDate, static_cast<int16_t>(y), static_cast<uint8_t>(m),
                                       static_cast<uint8_t>(d), static_cast<uint8_t>(h), static_cast<uint8_t>(mi),
                                       static_cast<uint8_t>(s), static_cast<uint32_t>(us)),
              0)
        << y << "-" << m << "-" << d;
    return sDate;
}

const auto show = zeph::test::showDate;

TEST(MtdDate, CalendarChangeAndDayNumbers)
{
    EXPECT_EQ(mtdDateDayNumber(1, 1, 1), 1);
    EXPECT_EQ(mtdDateDayNumber(1582, 10, 4), 577737);
    // The ten dates dropped in 1582 get no numbers: the 4th is 577737 and the 15th is 577738.
    EXPECT_EQ(mtdDateDayNumber(1582, 10, 15), 577738);
    EXPECT_EQ(mtdDateDayNumber(0, 12, 31), 0);
    // Year 0 exists and is a leap year: it runs from -365 to 0, which is 366 days, so the year
    // before it ends at -366.
    EXPECT_EQ(mtdDateDayNumber(-1, 12, 31), -366);
    EXPECT_EQ(mtdDateDayNumber(0, 1, 1), -365);
    // A date inside the gap is not refused but moved to the first Gregorian day.
    EXPECT_EQ(show(makeDate(1582, 10, 10)), "1582-10-15 00:00:00.000000");
    // Weekdays count from 0 for Sunday. They run on across the gap, from Thursday (4) on the 4th
    // to Friday (5) on the 15th.
    EXPECT_EQ(mtdDateDayOfWeek(1, 1, 1), 6);
    EXPECT_EQ(mtdDateDayOfWeek(1582, 10, 15), 5);
    EXPECT_EQ(mtdDateDayOfWeek(1582, 10, 4), 4);
    EXPECT_EQ(mtdDateDayOfWeek(2000, 1, 1), 6);
}

TEST(MtdDate, AgreesWithTheProlepticGregorianCalendarFrom1600To2400)
{
    using namespace std::chrono;
    // std::chrono is Gregorian for all years, so the comparison can only hold after 1582. Both
    // sides are taken relative to 2000-01-01, which cancels their different day origins.
    const sys_days sBase = sys_days{year{2000} / January / 1};
    const int64_t sBaseNumber = mtdDateDayNumber(2000, 1, 1);
    for (sys_days sDay = sys_days{year{1600} / January / 1}; sDay <= sys_days{year{2400} / December / 31};
         sDay += days{1}) {
        const year_month_day ymd{sDay};
        const int y = static_cast<int>(ymd.year());
        const int m = static_cast<int>(static_cast<unsigned>(ymd.month()));
        const int d = static_cast<int>(static_cast<unsigned>(ymd.day()));
        ASSERT_EQ(mtdDateDayNumber(y, m, d) - sBaseNumber, (sDay - sBase).count()) << y << "-" << m << "-" << d;
        ASSERT_EQ(mtdDateDayOfWeek(y, m, d), static_cast<int>(weekday{sDay}.c_encoding()));

        // Day of year and ISO week as the C library prints them.
        struct tm sTm{};
        // strftime does not work out missing fields: %j reads tm_yday, and %G and %V read tm_year,
        // tm_yday and tm_wday, so the weekday and day of year must be filled in by hand.
        sTm.tm_year = y - 1900;
        sTm.tm_mon = m - 1;
        sTm.tm_mday = d;
        sTm.tm_wday = static_cast<int>(weekday{sDay}.c_encoding());
        // Counted from 0, while %j prints it plus one: January 1 gives 0 and prints as 001.
        sTm.tm_yday = static_cast<int>((sDay - sys_days{ymd.year() / January / 1}).count());
        char sExpected[32];
        std::strftime(sExpected, sizeof(sExpected), "%j %G %V", &sTm);
        mtdDateValue sDate = makeDate(y, m, d);
        char sText[32];
        uint32_t sLength = 0;
        // 11 is the length of the model without its terminator. For 2021-01-01, a Friday, both
        // sides give "001 2020 53", because that day still belongs to the last ISO week of 2020.
        ASSERT_EQ(mtdDateInterfaceToChar(&sDate, reinterpret_cast<uint8_t *>(sText), &sLength, sizeof(sText),
                                         reinterpret_cast<const uint8_t *>("DDD IYYY IW"), 11),
                  0);
        ASSERT_STREQ(sText, sExpected) << y << "-" << m << "-" << d;
    }
}

TEST(MtdDate, BuildingChecksEachField)
{
    // February 29 shows which leap rule applies. 1500 is a Julian leap year, 1900 fails the
    // Gregorian century rule, and -4 is a leap year while -1 is not, since year 0 takes part in
    // the count by fours.
    const struct {
        int y, m, d, h;
        uint32_t mError;  // 0 = valid
    } kCases[] = {
        {1500, 2, 29, 0, 0},
        {2000, 2, 29, 0, 0},
        {1900, 2, 29, 0, MTD_ERR_INVALID_DAY},
        {-4, 2, 29, 0, 0},
        {-1, 2, 29, 0, MTD_ERR_INVALID_DAY},
        {2021, 0, 1, 0, MTD_ERR_INVALID_MONTH},
        {2021, 13, 1, 0, MTD_ERR_INVALID_MONTH},
        {2021, 1, 0, 0, MTD_ERR_INVALID_DAY},
        {2021, 4, 31, 0, MTD_ERR_INVALID_DAY},
        {2021, 1, 1, 24, MTD_ERR_INVALID_HOUR},
    };
    for (const auto &c : kCases) {
        mtdDateValue sDate{};
        // Cleared for each case, so that a code read below cannot come from the case before.
        vqiClearError();
        int32_t r = mtdDateInterfaceMakeDate(&sDate, static_cast<int16_t>(c.y), static_cast<uint8_t>(c.m),
                                             static_cast<uint8_t>(c.d), static_cast<uint8_t>(c.h), 5, 6, 7);
        EXPECT_EQ(r, c.mError == 0 ? 0 : -1) << c.y << "-" << c.m << "-" << c.d;
        if (c.mError != 0) {
            EXPECT_EQ(vqiGetErrorCode(), c.mError) << c.y << "-" << c.m << "-" << c.d;
        }
    }
    // A failed hour keeps year, month and day, with the later fields still 0.
    mtdDateValue sDate{};
    EXPECT_EQ(mtdDateInterfaceMakeDate(&sDate, 2021, 3, 4, 24, 5, 6, 7), -1);
    EXPECT_EQ(show(sDate), "2021-03-04 00:00:00.000000");

    // A failing setter leaves the value as it was.
    mtdDateValue sKept = makeDate(2021, 3, 4, 5, 6, 7, 8);
    mtdDateValue sCopy = sKept;
    EXPECT_EQ(mtdDateInterfaceSetMonth(&sKept, 13), -1);
    EXPECT_EQ(vqiGetErrorCode(), MTD_ERR_INVALID_MONTH);
    EXPECT_EQ(std::memcmp(&sKept, &sCopy, sizeof(sKept)), 0);
    // The smallest values out of range: microseconds end at 999999, minutes and seconds at 59. One
    // comparison after the three calls covers them all.
    EXPECT_EQ(mtdDateInterfaceSetMicroSecond(&sKept, 1000000), -1);
    EXPECT_EQ(mtdDateInterfaceSetMinute(&sKept, 60), -1);
    EXPECT_EQ(mtdDateInterfaceSetSecond(&sKept, 60), -1);
    EXPECT_EQ(std::memcmp(&sKept, &sCopy, sizeof(sKept)), 0);
}

TEST(MtdDate, OnlyTheExactConstantIsNull)
{
    mtdDateValue sNull = mtcdDateNull;
    EXPECT_TRUE(mtdDateIsNull(&sNull));
    uint8_t sBytes[8];
    std::memcpy(sBytes, &sNull, 8);
    // The first two bytes are -32768 as a little-endian 16-bit number and the rest are 0.
    // Comparing raw bytes fixes the layout as well as the meaning.
    const uint8_t kExpected[8] = {0x00, 0x80, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(sBytes, kExpected, 8), 0);
    mtdDateValue sAlmost = mtcdDateNull;
    // One changed month is enough to end nullness, so a check of the year alone would be wrong.
    mtdDateInterfaceSetMonth(&sAlmost, 1);
    EXPECT_FALSE(mtdDateIsNull(&sAlmost));
}

mtdIntervalValue toInterval(const mtdDateValue &aDate)
{
    mtdIntervalValue sInterval{};
    EXPECT_EQ(mtdDateInterfaceConvertDate2Interval(&aDate, &sInterval), 0) << show(aDate);
    return sInterval;
}

TEST(MtdDateArith, IntervalsFromTheEpoch)
{
    EXPECT_EQ(toInterval(makeDate(1, 1, 1)).mSecond, 0);
    mtdIntervalValue sHalf = toInterval(makeDate(0, 12, 31, 23, 59, 59, 500000));
    // Half a second before the epoch is 0 seconds and -500000 microseconds, not -1 second and
    // +500000. The fraction carries the sign when the seconds are 0.
    EXPECT_EQ(sHalf.mSecond, 0);
    EXPECT_EQ(sHalf.mMicroSecond, -500000);
    mtdDateValue sBack{};
    ASSERT_EQ(mtdDateInterfaceConvertInterval2Date(&sHalf, &sBack), 0);
    EXPECT_EQ(show(sBack), "0-12-31 23:59:59.500000");
    // 62135769600 / 86400 = 719164 days, two more than a purely Gregorian count of 719162, because
    // the early years are Julian.
    EXPECT_EQ(toInterval(makeDate(1970, 1, 1)).mSecond, 62135769600);
    EXPECT_EQ(toInterval(makeDate(2000, 1, 1)).mSecond, 63082454400);
    EXPECT_EQ(toInterval(makeDate(-9999, 1, 1)).mSecond, MTD_DATE_INTERVAL_SECOND_MINIMUM);
    EXPECT_EQ(toInterval(makeDate(9999, 12, 31, 23, 59, 59)).mSecond, MTD_DATE_INTERVAL_SECOND_MAXIMUM);

    mtdDateValue sNull = mtcdDateNull;
    mtdIntervalValue sInterval{};
    EXPECT_EQ(mtdDateInterfaceConvertDate2Interval(&sNull, &sInterval), -1);
    EXPECT_EQ(vqiGetErrorCode(), MTD_ERR_INVALID_DATE);
    // The setters refuse month 14, so the packed field is written directly: the month sits from
    // bit 10 up and the day from bit 5 up.
    mtdDateValue sBadMonth = mtcdDateNull;
    sBadMonth.mYear = 2000;
    sBadMonth.mMonDayHour = static_cast<uint16_t>((14 << 10) | (1 << 5));
    EXPECT_EQ(mtdDateInterfaceConvertDate2Interval(&sBadMonth, &sInterval), -1);
    EXPECT_EQ(vqiGetErrorCode(), MTD_ERR_INVALID_DATE);

    // One second past the end, one microsecond before the start, and one second before the start.
    const mtdIntervalValue kOutside[] = {{MTD_DATE_INTERVAL_SECOND_MAXIMUM + 1, 0},
                                         {MTD_DATE_INTERVAL_SECOND_MINIMUM, -1},
                                         {MTD_DATE_INTERVAL_SECOND_MINIMUM - 1, 0}};
    for (const mtdIntervalValue &i : kOutside) {
        EXPECT_EQ(mtdDateInterfaceConvertInterval2Date(&i, &sBack), -1);
        EXPECT_EQ(vqiGetErrorCode(), MTD_ERR_DATE_OUT_OF_RANGE);
    }
}

TEST(MtdDateArith, EveryDayRoundTripsThroughItsInterval)
{
    int64_t sPrevious = 0;
    bool sFirst = true;
    int32_t y, m, d;
    // Walking over day numbers instead of dates skips the 1582 gap by itself and visits about 7.3
    // million days. ASSERT stops at the first bad one.
    for (int64_t n = mtdDateDayNumber(-9999, 1, 1); n <= mtdDateDayNumber(9999, 12, 31); n++) {
        mtdDateFromDayNumber(n, &y, &m, &d);
        mtdDateValue sDate{};
        ASSERT_EQ(mtdDateInterfaceMakeDate(&sDate, static_cast<int16_t>(y), static_cast<uint8_t>(m),
                                           static_cast<uint8_t>(d), 0, 0, 0, 0),
                  0);
        mtdIntervalValue sInterval{};
        ASSERT_EQ(mtdDateInterfaceConvertDate2Interval(&sDate, &sInterval), 0);
        // Neighbouring days are 86400 seconds apart, also from 1582-10-04 to 1582-10-15. The first
        // day has no predecessor to compare with.
        ASSERT_TRUE(sFirst || sInterval.mSecond - sPrevious == 86400) << y << "-" << m << "-" << d;
        mtdDateValue sBack{};
        ASSERT_EQ(mtdDateInterfaceConvertInterval2Date(&sInterval, &sBack), 0);
        ASSERT_EQ(std::memcmp(&sBack, &sDate, sizeof(sDate)), 0) << y << "-" << m << "-" << d;
        sPrevious = sInterval.mSecond;
        sFirst = false;
    }
}

TEST(MtdDateArith, AddingTime)
{
    mtdDateValue r{};
    mtdDateValue sDate = makeDate(1582, 10, 4);
    ASSERT_EQ(mtdDateInterfaceAddDay(&r, &sDate, 1), 0);
    EXPECT_EQ(show(r), "1582-10-15 00:00:00.000000");
    sDate = makeDate(1582, 10, 15);
    ASSERT_EQ(mtdDateInterfaceAddSecond(&r, &sDate, -1, 0), 0);
    EXPECT_EQ(show(r), "1582-10-04 23:59:59.000000");
    // Result and source are the same object, so the source must be read completely before the
    // result is written.
    ASSERT_EQ(mtdDateInterfaceAddMicroSecond(&sDate, &sDate, 1500000), 0) << "in place";
    EXPECT_EQ(show(sDate), "1582-10-15 00:00:01.500000");

    mtdDateValue sLast = makeDate(9999, 12, 31, 23, 59, 59, 999999);
    EXPECT_EQ(mtdDateInterfaceAddMicroSecond(&r, &sLast, 1), -1);
    EXPECT_EQ(vqiGetErrorCode(), MTD_ERR_DATE_OUT_OF_RANGE);
    mtdDateValue sFirst = makeDate(-9999, 1, 1);
    EXPECT_EQ(mtdDateInterfaceAddMicroSecond(&r, &sFirst, -1), -1);
    EXPECT_EQ(vqiGetErrorCode(), MTD_ERR_DATE_OUT_OF_RANGE);
    // Amounts whose microsecond total leaves 64 bits are reported, not wrapped.
    EXPECT_EQ(mtdDateInterfaceAddDay(&r, &sFirst, INT64_MAX / 1000), -1);
    EXPECT_EQ(vqiGetErrorCode(), MTD_ERR_DATE_OUT_OF_RANGE);
    EXPECT_EQ(mtdDateInterfaceAddSecond(&r, &sLast, INT64_MAX, 0), -1);
    // Here the amount itself fits in 64 bits, and only adding it to the date's own microseconds
    // overflows.
    EXPECT_EQ(mtdDateInterfaceAddMicroSecond(&r, &sLast, INT64_MAX), -1);
    EXPECT_EQ(vqiGetErrorCode(), MTD_ERR_DATE_OUT_OF_RANGE);
}

TEST(MtdDateArith, AddingMonths)
{
    // The last day of a month stays the last day, so 2021-02-28 plus 1 gives 03-31. Other days are
    // kept, or cut to the target month's length. 1582-09-10 plus 1 lands on 10-10, inside the gap,
    // and becomes 10-15. Going back 15 months from March 2021 crosses two year ends to December
    // 2019.
    const struct {
        int y, m, d;
        int64_t mMonths;
        const char *mExpected;
    } kCases[] = {
        {2020, 1, 31, 1, "2020-02-29"},  {2021, 1, 31, 1, "2021-02-28"},  {2020, 2, 29, 12, "2021-02-28"},
        {2021, 2, 28, 1, "2021-03-31"},  {2021, 3, 15, -15, "2019-12-15"}, {1582, 9, 10, 1, "1582-10-15"},
        {2021, 12, 15, 1, "2022-01-15"}, {2021, 1, 15, -1, "2020-12-15"},  {2021, 5, 30, 1, "2021-06-30"},
    };
    for (const auto &c : kCases) {
        mtdDateValue sDate = makeDate(c.y, c.m, c.d, 1, 2, 3, 4);
        mtdDateValue r{};
        ASSERT_EQ(mtdDateInterfaceAddMonth(&r, &sDate, c.mMonths), 0);
        EXPECT_EQ(show(r), std::string(c.mExpected) + " 01:02:03.000004");
    }
    mtdDateValue sDate = makeDate(9999, 12, 1);
    mtdDateValue r{};
    EXPECT_EQ(mtdDateInterfaceAddMonth(&r, &sDate, 1), -1);
    EXPECT_EQ(vqiGetErrorCode(), MTD_ERR_DATE_OUT_OF_RANGE);
}

}  // namespace
