// Dates as intervals counted from 0001-01-01 00:00:00, and date arithmetic.

#include "core/vqi/vqi.h"
#include "mt/mtcc/mtc.h"
#include "mt/mtcd/mtd.h"

namespace {

// Turns a date into seconds and microseconds relative to 0001-01-01 00:00:00 and back, and builds
// date arithmetic on that pair. Adding microseconds, seconds or days goes through addTotal, which
// converts the date, lets a lambda compute one overflow-checked microsecond total, then splits it
// and converts back. Adding months works on the calendar fields instead, because months differ in
// length. Failures raise an error and return nonzero.
constexpr int64_t kMicro = 1000000;

bool inRange(int64_t aSecond, int64_t aMicroSecond)
{
    if (aSecond < MTD_DATE_INTERVAL_SECOND_MINIMUM || aSecond > MTD_DATE_INTERVAL_SECOND_MAXIMUM) {
        return false;
    }
    // At the lowest second a negative microsecond part would lie before the minimum.
    return !(aSecond == MTD_DATE_INTERVAL_SECOND_MINIMUM && aMicroSecond < 0);
}

// Moves a date by a total of microseconds computed from its interval; every step
// is checked, so an amount too large for 64 bits is the range error, not an overflow.
template <typename Fn>
int32_t addTotal(mtdDateValue *aResult, const mtdDateValue *aDate, Fn aTotal)
{
    mtdIntervalValue sInterval;
    if (mtdDateInterfaceConvertDate2Interval(aDate, &sInterval) != 0) {
        return -1;
    }
    int64_t sTotal = 0;
    if (!aTotal(sInterval, &sTotal)) {
        return MTC_RAISE(MTD_ERR_DATE_OUT_OF_RANGE);
    }
    // Division truncates toward zero, so both parts share a sign: -750000 becomes second 0,
    // microsecond -750000. That is the form ConvertDate2Interval also produces.
    mtdIntervalValue sMoved = {sTotal / kMicro, sTotal % kMicro};
    if (!inRange(sMoved.mSecond, sMoved.mMicroSecond)) {
        return MTC_RAISE(MTD_ERR_DATE_OUT_OF_RANGE);
    }
    // aResult is first written here, after aDate has been read, so both may point to the same
    // value.
    return mtdDateInterfaceConvertInterval2Date(&sMoved, aResult);
}

// a * b + c, false when any step leaves the signed 64-bit range.
bool mulAdd(int64_t a, int64_t b, int64_t c, int64_t *aOut)
{
    int64_t sProduct;
    // The builtins return true on overflow. An overflowing product fails even if adding c would
    // bring it back into range.
    return !__builtin_mul_overflow(a, b, &sProduct) && !__builtin_add_overflow(sProduct, c, aOut);
}

}  // namespace

int32_t mtdDateInterfaceConvertDate2Interval(const mtdDateValue *aDate, mtdIntervalValue *aInterval)
{
    if (mtdDateIsNull(aDate)) {
        return MTC_RAISE(MTD_ERR_INVALID_DATE);
    }
    // A value from the peer can carry any bits; the month indexes the calendar tables.
    if (MTD_DATE_GET_MONTH(aDate) < 1 || MTD_DATE_GET_MONTH(aDate) > 12 || MTD_DATE_GET_DAY(aDate) < 1) {
        return MTC_RAISE(MTD_ERR_INVALID_DATE);
    }
    const int64_t sDay = mtdDateDayNumber(aDate->mYear, MTD_DATE_GET_MONTH(aDate), MTD_DATE_GET_DAY(aDate));
    int64_t sSecond = (sDay - 1) * 86400 + MTD_DATE_GET_HOUR(aDate) * 3600 + MTD_DATE_GET_MINUTE(aDate) * 60 +
                      MTD_DATE_GET_SECOND(aDate);
    int64_t sMicro = MTD_DATE_GET_MICROSECOND(aDate);
    // Before the epoch the fraction must point the same way as the seconds. 0000-12-31 23:59:59.25
    // starts as second -1, microsecond 250000 and becomes second 0, microsecond -750000.
    if (sSecond < 0 && sMicro != 0) {
        sSecond += 1;
        sMicro -= kMicro;
    }
    aInterval->mSecond = sSecond;
    aInterval->mMicroSecond = sMicro;
    if (!inRange(sSecond, sMicro)) {
        return MTC_RAISE(MTD_ERR_DATE_OUT_OF_RANGE);
    }
    return 0;
}

int32_t mtdDateInterfaceConvertInterval2Date(const mtdIntervalValue *aInterval, mtdDateValue *aDate)
{
    int64_t sSecond = aInterval->mSecond;
    int64_t sMicro = aInterval->mMicroSecond;
    if (!inRange(sSecond, sMicro) || sMicro <= -kMicro || sMicro >= kMicro) {
        return MTC_RAISE(MTD_ERR_DATE_OUT_OF_RANGE);
    }
    // Undoes that sign rule, because a date stores a microsecond from 0 to 999999: 0 and -750000
    // become -1 and 250000.
    if (sMicro < 0) {
        sSecond -= 1;
        sMicro += kMicro;
    }
    // Must round down, so that t falls in 0 to 86399 before the epoch too: second -1 gives day 0
    // and t = 86399, which is 23:59:59.
    const int64_t sDayNumber = mtdFloorDiv(sSecond, 86400) + 1;
    const int64_t t = sSecond - (sDayNumber - 1) * 86400;
    int32_t y, m, d;
    mtdDateFromDayNumber(sDayNumber, &y, &m, &d);
    return mtdDateInterfaceMakeDate(aDate, static_cast<int16_t>(y), static_cast<uint8_t>(m), static_cast<uint8_t>(d),
                                    static_cast<uint8_t>(t / 3600), static_cast<uint8_t>((t % 3600) / 60),
                                    static_cast<uint8_t>(t % 60), static_cast<uint32_t>(sMicro));
}

int32_t mtdDateInterfaceAddMicroSecond(mtdDateValue *aResult, const mtdDateValue *aDate, int64_t aMicroSecond)
{
    return addTotal(aResult, aDate, [&](const mtdIntervalValue &i, int64_t *aTotal) {
        int64_t sBase;
        return mulAdd(i.mSecond, kMicro, i.mMicroSecond, &sBase) && !__builtin_add_overflow(sBase, aMicroSecond, aTotal);
    });
}

int32_t mtdDateInterfaceAddSecond(mtdDateValue *aResult, const mtdDateValue *aDate, int64_t aSecond,
                                  int64_t aMicroSecond)
{
    return addTotal(aResult, aDate, [&](const mtdIntervalValue &i, int64_t *aTotal) {
        int64_t sSeconds, sBase;
        // Each step is checked: adding 10^13 seconds to a present-day date overflows when scaled
        // to microseconds and ends as the range error.
        return !__builtin_add_overflow(i.mSecond, aSecond, &sSeconds) &&
               mulAdd(sSeconds, kMicro, i.mMicroSecond, &sBase) && !__builtin_add_overflow(sBase, aMicroSecond, aTotal);
    });
}

int32_t mtdDateInterfaceAddDay(mtdDateValue *aResult, const mtdDateValue *aDate, int64_t aDay)
{
    return addTotal(aResult, aDate, [&](const mtdIntervalValue &i, int64_t *aTotal) {
        int64_t sSeconds;
        // A day is a fixed 86400 seconds, so the time of day is kept. One day after 1582-10-04 is
        // 1582-10-15, as their day numbers are adjacent.
        return mulAdd(aDay, 86400, i.mSecond, &sSeconds) && mulAdd(sSeconds, kMicro, i.mMicroSecond, aTotal);
    });
}

int32_t mtdDateInterfaceAddMonth(mtdDateValue *aResult, const mtdDateValue *aDate, int64_t aMonth)
{
    const int64_t y = aDate->mYear;
    const int64_t m = MTD_DATE_GET_MONTH(aDate);
    const int64_t d = MTD_DATE_GET_DAY(aDate);
    if (m < 1 || m > 12) {
        return MTC_RAISE(MTD_ERR_INVALID_DATE);  // the month indexes the month-length table
    }
    const int64_t sSourceLength = gDaysOfMonth[mtdDateIsLeapYear(static_cast<int32_t>(y)) ? 1 : 0][m];

    // The remainder takes the sign of aMonth, so sMonth lies between -10 and 23 and one correction
    // by 12 is enough. January 2024 minus 14 months gives month -1, year 2023, then November 2022.
    int64_t sMonth = m + aMonth % 12;
    int64_t sYear = y + aMonth / 12;
    if (sMonth <= 0) {
        sMonth += 12;
        sYear -= 1;
    } else if (sMonth > 12) {
        sMonth -= 12;
        sYear += 1;
    }
    // Must precede the narrowing casts below, since sYear can be huge for a large aMonth.
    if (sYear < -9999 || sYear > 9999) {
        return MTC_RAISE(MTD_ERR_DATE_OUT_OF_RANGE);
    }
    const int64_t sLength = gDaysOfMonth[mtdDateIsLeapYear(static_cast<int32_t>(sYear)) ? 1 : 0][sMonth];
    int64_t sDay;
    // With this rule 2023-02-28 plus one month is 03-31, while 2024-02-28 gives 03-28 because
    // February has 29 days there. 2023-01-30 plus one month is cut to 02-28.
    if (d == sSourceLength) {
        sDay = sLength;  // the last day of a month maps to the last day of the target month
    } else if (d < sLength) {
        sDay = d;
    } else {
        sDay = sLength;
    }
    // MakeDate checks the copied fields again and moves a day inside the calendar change, so
    // 1582-09-10 plus one month is 1582-10-15.
    return mtdDateInterfaceMakeDate(aResult, static_cast<int16_t>(sYear), static_cast<uint8_t>(sMonth),
                                    static_cast<uint8_t>(sDay), static_cast<uint8_t>(MTD_DATE_GET_HOUR(aDate)),
                                    static_cast<uint8_t>(MTD_DATE_GET_MINUTE(aDate)),
                                    static_cast<uint8_t>(MTD_DATE_GET_SECOND(aDate)),
                                    MTD_DATE_GET_MICROSECOND(aDate));
}
