// DATE to text by a date format model.

#include <cstring>

#include "core/vqi/vqi.h"
#include "core/vqp/vqp.h"
#include "mt/mtcc/mtc.h"
#include "mt/mtcd/mtd.h"

namespace {

// The three spellings of each name follow the letter case of the model element. Month tables are
// indexed by month - 1, so the month must be checked first.
const char *const gMONName[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
const char *const gMonName[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char *const gmonName[12] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
const char *const gMONTHName[12] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                                    "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
const char *const gMonthName[12] = {"January", "February", "March",     "April",   "May",      "June",
                                    "July",    "August",   "September", "October", "November", "December"};
const char *const gmonthName[12] = {"january", "february", "march",     "april",   "may",      "june",
                                    "july",    "august",   "september", "october", "november", "december"};
// Indexed by the weekday with Sunday as 0, matching Fields::w.
const char *const gDAYName[7] = {"SUNDAY", "MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY"};
const char *const gDayName[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char *const gdayName[7] = {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"};
const char *const gDYName[7] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
const char *const gDyName[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char *const gdyName[7] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
const char *const gRMMonth[12] = {"I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI", "XII"};
const char *const grmMonth[12] = {"i", "ii", "iii", "iv", "v", "vi", "vii", "viii", "ix", "x", "xi", "xii"};

// The output of one call: text written so far and the room left before the NUL.
struct Output {
    char    *mPosition;
    uint32_t mRoom;
    bool     mFill = false;
    bool     mTruncated = false;
};

// Appends formatted text; text that does not fit is cut and remembered as truncated.
template <typename... Args>
void put(Output &o, const char *aFormat, Args... aArgs)
{
    // The size passed includes the NUL, hence the + 1. The call returns a status and not a length,
    // so the written text is measured with strlen. With room for 2, the text 2024 leaves 20 and
    // sets mTruncated; later calls then add nothing.
    vqp_rc_t sRc = vqpSnprintf(o.mPosition, o.mRoom + 1, aFormat, aArgs...);
    const uint32_t sWritten = static_cast<uint32_t>(std::strlen(o.mPosition));
    o.mPosition += sWritten;
    o.mRoom -= sWritten;
    if (sRc != 0) {
        o.mTruncated = true;
    }
}

// For bytes that need not end in a NUL, such as scanner text: the length alone decides how much is
// copied, cut to the room left.
void putBytes(Output &o, const char *aBytes, uint32_t aLength)
{
    const uint32_t n = aLength < o.mRoom ? aLength : o.mRoom;
    std::memcpy(o.mPosition, aBytes, n);
    o.mPosition += n;
    o.mRoom -= n;
    *o.mPosition = '\0';
    o.mTruncated = o.mTruncated || n < aLength;
}

// A number in its zero-padded form, or plain in fill mode.
void putNumber(Output &o, const char *aPadded, int64_t aValue)
{
    put(o, o.mFill ? "%lld" : aPadded, static_cast<long long>(aValue));
}

// Rounds up for values from 0: 7 gives 1 and 8 gives 2.
int64_t ceilDiv7(int64_t aValue)
{
    return (aValue + 6) / 7;
}

// The packed date taken apart once per call. dayOfYear and w are real only when calendar is true
// and are 0 otherwise.
struct Fields {
    int32_t y, m, d, h, mi, s, us;
    int32_t absY;
    int64_t dayOfYear;  // A(y, m) + d
    int32_t w;          // weekday, 0 = Sunday
    bool    calendar;   // month and day can index the calendar's tables
};

enum Rendered { kRendered, kNotAllowed, kInvalidDate };

// Elements that name the month or weekday or count days need a real month and day.
bool needsCalendar(int32_t aCode)
{
    switch (aCode) {
    case MTD_DL_DAY_U: case MTD_DL_DAY_I: case MTD_DL_DAY_L: case MTD_DL_DY_U: case MTD_DL_DY_I:
    case MTD_DL_DY_L: case MTD_DL_D: case MTD_DL_DDD: case MTD_DL_MON_U: case MTD_DL_MON_I: case MTD_DL_MON_L:
    case MTD_DL_MONTH_U: case MTD_DL_MONTH_I: case MTD_DL_MONTH_L: case MTD_DL_RM_U: case MTD_DL_RM_L:
    case MTD_DL_WW: case MTD_DL_W: case MTD_DL_WW2: case MTD_DL_IW: case MTD_DL_IYYY: case MTD_DL_IYY:
    case MTD_DL_IY: case MTD_DL_I:
        return true;
    default:
        return false;
    }
}

// Years from 1 round up, so 2000 is century 20 and 2001 is 21. Years 0 to -99 form century 1 on
// the other side and -100 starts century 2. The sign is left to SCC.
int64_t century(int32_t y)
{
    return y >= 1 ? ((static_cast<int64_t>(y) + 99) / 100) % 100 : ((100 - static_cast<int64_t>(y)) / 100) % 100;
}

// Called only through render, whose calendar check has to come first because the table lookups in
// here are unchecked.
bool renderElement(Output &o, const Fields &f, int32_t aCode, const char *aText, uint32_t aLength);

Rendered render(Output &o, const Fields &f, int32_t aCode, const char *aText, uint32_t aLength)
{
    if (needsCalendar(aCode) && !f.calendar) {
        return kInvalidDate;
    }
    return renderElement(o, f, aCode, aText, aLength) ? kRendered : kNotAllowed;
}

// Renders one element; false for an element that has no rendering.
bool renderElement(Output &o, const Fields &f, int32_t aCode, const char *aText, uint32_t aLength)
{
    const bool am = f.h < 12;
    switch (aCode) {
    case MTD_DL_AM_U: case MTD_DL_PM_U: putBytes(o, am ? "AM" : "PM", 2); return true;
    case MTD_DL_AM_I: case MTD_DL_PM_I: putBytes(o, am ? "Am" : "Pm", 2); return true;
    case MTD_DL_AM_L: case MTD_DL_PM_L: putBytes(o, am ? "am" : "pm", 2); return true;
    case MTD_DL_CC: putNumber(o, "%02lld", century(f.y)); return true;
    case MTD_DL_DAY_U: put(o, "%s", gDAYName[f.w]); return true;
    case MTD_DL_DAY_I: put(o, "%s", gDayName[f.w]); return true;
    case MTD_DL_DAY_L: put(o, "%s", gdayName[f.w]); return true;
    case MTD_DL_DDD: putNumber(o, "%03lld", f.dayOfYear); return true;
    case MTD_DL_DD: putNumber(o, "%02lld", f.d); return true;
    case MTD_DL_DY_U: put(o, "%s", gDYName[f.w]); return true;
    case MTD_DL_DY_I: put(o, "%s", gDyName[f.w]); return true;
    case MTD_DL_DY_L: put(o, "%s", gdyName[f.w]); return true;
    // Printed from 1 for Sunday to 7 for Saturday.
    case MTD_DL_D: put(o, "%1d", f.w + 1); return true;
    case MTD_DL_FF: case MTD_DL_FF6: case MTD_DL_SSSSSS: putNumber(o, "%06lld", f.us); return true;
    // The shorter fractions cut digits off and do not round: 987654 microseconds give 9 for FF1
    // and 98 for FF2.
    case MTD_DL_FF1: putNumber(o, "%01lld", f.us / 100000); return true;
    case MTD_DL_FF2: putNumber(o, "%02lld", f.us / 10000); return true;
    case MTD_DL_FF3: putNumber(o, "%03lld", f.us / 1000); return true;
    case MTD_DL_FF4: putNumber(o, "%04lld", f.us / 100); return true;
    case MTD_DL_FF5: putNumber(o, "%05lld", f.us / 10); return true;
    case MTD_DL_HH: case MTD_DL_HH24: putNumber(o, "%02lld", f.h); return true;
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    case MTD_DL_HH12: putNumber(o, "%02lld", (f.h == 0 || f.h == 12) ? 12 : f.h % 12); return true;
    case MTD_DL_MI: putNumber(o, "%02lld", f.mi); return true;
    case MTD_DL_MM: putNumber(o, "%02lld", f.m); return true;
    case MTD_DL_MON_U: put(o, "%s", gMONName[f.m - 1]); return true;
    case MTD_DL_MON_I: put(o, "%s", gMonName[f.m - 1]); return true;
    case MTD_DL_MON_L: put(o, "%s", gmonName[f.m - 1]); return true;
    case MTD_DL_MONTH_U: put(o, "%s", gMONTHName[f.m - 1]); return true;
    case MTD_DL_MONTH_I: put(o, "%s", gMonthName[f.m - 1]); return true;
    case MTD_DL_MONTH_L: put(o, "%s", gmonthName[f.m - 1]); return true;
    // March gives 5 / 3 = 1 and April 6 / 3 = 2.
    case MTD_DL_Q: put(o, "%1d", (f.m + 2) / 3); return true;
    case MTD_DL_RM_U: put(o, "%s", gRMMonth[f.m - 1]); return true;
    case MTD_DL_RM_L: put(o, "%s", grmMonth[f.m - 1]); return true;
    // The unsigned year forms work on the absolute year and keep its last digits, so -44 prints as
    // 0044 and 12024 as 2024.
    case MTD_DL_RRRR: case MTD_DL_YYYY: putNumber(o, "%04lld", f.absY % 10000); return true;
    case MTD_DL_RR: case MTD_DL_YY: putNumber(o, "%02lld", f.absY % 100); return true;
    case MTD_DL_YYY: putNumber(o, "%03lld", f.absY % 1000); return true;
    case MTD_DL_Y: putNumber(o, "%01lld", f.absY % 10); return true;
    case MTD_DL_Y_YYY:
        // Padded, year 5 is 0,005; in fill mode it is 5, without a comma, while 2024 is 2,024 in
        // both.
        if (!o.mFill) {
            put(o, "%01d,%03d", (f.absY / 1000) % 10, f.absY % 1000);
        } else if (f.absY < 1000) {
            put(o, "%d", f.absY % 1000);
        } else {
            put(o, "%d,%03d", (f.absY / 1000) % 10, f.absY % 1000);
        }
        return true;
    case MTD_DL_SYYYY:
        if (o.mFill) {
            put(o, f.y < 0 ? "-%d" : "%d", f.absY % 10000);
        } else {
            // The leading blank takes the place of the minus sign, so both signs have the same
            // width.
            put(o, f.y < 0 ? "-%04d" : " %04d", f.absY % 10000);
        }
        return true;
    case MTD_DL_SCC:
        if (o.mFill) {
            put(o, f.y <= 0 ? "-%lld" : "%lld", static_cast<long long>(century(f.y)));
        } else {
            put(o, f.y <= 0 ? "-%02lld" : " %02lld", static_cast<long long>(century(f.y)));
        }
        return true;
    case MTD_DL_SSSSSSSS:
        // Seconds and microseconds as one number: 5 s and 1234 us give 05001234, or 5001234 in
        // fill mode. With zero seconds, fill mode drops them and the leading zeros of the
        // microseconds, leaving 1234.
        if (!o.mFill) {
            put(o, "%02d%06d", f.s, f.us);
        } else if (f.s == 0) {
            put(o, "%d", f.us);
        } else {
            put(o, "%d%06d", f.s, f.us);
        }
        return true;
    // Seconds since midnight: 09:30:15 is 32400 + 1800 + 15 = 34215. The largest is 86399, which
    // fits the five digits.
    case MTD_DL_SSSSS: putNumber(o, "%05lld", f.h * 3600 + f.mi * 60 + f.s); return true;
    case MTD_DL_SS: putNumber(o, "%02lld", f.s); return true;
    // Weeks start on Sunday, and the first may be short. 1 January 2024 was a Monday, so w1 is 1:
    // day 6 gives 7 / 7 = week 1, and Sunday, day 7, gives 8 / 7 rounded up = week 2.
    case MTD_DL_WW: {
        const int32_t w1 = mtdDateDayOfWeek(f.y, 1, 1);
        putNumber(o, "%02lld", ceilDiv7(w1 + f.dayOfYear));
        return true;
    }
    // The same count within the month, starting from the weekday of its first day.
    case MTD_DL_W: {
        const int32_t wm = mtdDateDayOfWeek(f.y, f.m, 1);
        put(o, "%1lld", static_cast<long long>(ceilDiv7(wm + f.d)));
        return true;
    }
    // Seven-day blocks from 1 January whatever its weekday: day 7 is in week 1 and day 8 in week
    // 2.
    case MTD_DL_WW2: putNumber(o, "%02lld", (f.dayOfYear + 6) / 7); return true;
    case MTD_DL_IW: putNumber(o, "%02lld", mtcWeekOfYearForStandard(f.y, f.m, f.d)); return true;
    // The year comes from mtcYearForStandard and not from f.y, since the year a week belongs to
    // can differ from the calendar year around New Year.
    case MTD_DL_IYYY: putNumber(o, "%04lld", mtcYearForStandard(f.y, f.m, f.d)); return true;
    case MTD_DL_IYY: putNumber(o, "%03lld", mtcYearForStandard(f.y, f.m, f.d) % 1000); return true;
    case MTD_DL_IY: putNumber(o, "%02lld", mtcYearForStandard(f.y, f.m, f.d) % 100); return true;
    case MTD_DL_I: putNumber(o, "%01lld", mtcYearForStandard(f.y, f.m, f.d) % 10); return true;
    // Drops the first and last character, the quotes, so the element must be at least two bytes
    // long.
    case MTD_DL_QUOTED: put(o, "%.*s", static_cast<int>(aLength - 2), aText + 1); return true;
    case MTD_DL_SEPARATOR: putBytes(o, aText, aLength); return true;
    // Prints nothing itself; it only changes how the elements after it are written.
    case MTD_DL_FM: o.mFill = true; return true;
    // A code without a case ends up as the element-not-allowed error in the caller.
    default: return false;
    }
}

}  // namespace

// Scans the model element by element and appends each rendering to aString. aStringMaxLen includes
// the NUL. aStringLen is set on success and when the text was cut, but not when the date or an
// element is refused.
int32_t mtdDateInterfaceToChar(const mtdDateValue *aDate, uint8_t *aString, uint32_t *aStringLen,
                               int32_t aStringMaxLen, const uint8_t *aFormat, int32_t aFormatLen)
{
    // The value can come from the peer: the time fields are checked at once, the month
    // and day before any element uses them to index a name or a day-count table.
    Fields f;
    f.y = aDate->mYear;
    f.m = static_cast<int32_t>(MTD_DATE_GET_MONTH(aDate));
    f.d = static_cast<int32_t>(MTD_DATE_GET_DAY(aDate));
    f.h = static_cast<int32_t>(MTD_DATE_GET_HOUR(aDate));
    f.mi = static_cast<int32_t>(MTD_DATE_GET_MINUTE(aDate));
    f.s = static_cast<int32_t>(MTD_DATE_GET_SECOND(aDate));
    f.us = static_cast<int32_t>(MTD_DATE_GET_MICROSECOND(aDate));
    // The packed fields can hold more than a clock allows, for example hour 31 or minute 63. A
    // capacity below 1 would leave no place for the NUL and would make the room calculated below
    // wrap.
    if (f.h > 23 || f.mi > 59 || f.s > 59 || f.us > 999999 || aStringMaxLen < 1 || aFormatLen < 0) {
        return MTC_RAISE(MTD_ERR_INVALID_DATE);
    }
    // The year is already 32 bits wide here, so negating -32768 does not overflow.
    f.absY = f.y < 0 ? -f.y : f.y;
    // The month is tested before it indexes the day table. A bad month or day is no error yet: a
    // model with only time elements still renders.
    f.calendar = f.m >= 1 && f.m <= 12 && f.d >= 1 && f.d <= gDaysOfMonth[mtdDateIsLeapYear(f.y) ? 1 : 0][f.m];
    // The days before the month plus the day: 1 March of a leap year is 31 + 29 + 1 = 61.
    f.dayOfYear = f.calendar ? gAccDaysOfMonth[mtdDateIsLeapYear(f.y) ? 1 : 0][f.m - 1] + f.d : 0;
    f.w = f.calendar ? mtdDateDayOfWeek(f.y, f.m, f.d) : 0;

    mtddlScanner *sScanner = nullptr;
    if (mtddllex_init(&sScanner) != 0 ||
        mtddl_scan_bytes(reinterpret_cast<const char *>(aFormat), static_cast<uint32_t>(aFormatLen), sScanner) != 0) {
        mtddllex_destroy(sScanner);
        vqiSetErrorCode(MTD_ERR_LEX_INIT_FAILED, "mtdDateInterfaceToChar", "Lex init failed");
        return -1;
    }

    Output o;
    o.mPosition = reinterpret_cast<char *>(aString);
    // One byte is held back, so the terminator fits even when the text is cut.
    o.mRoom = static_cast<uint32_t>(aStringMaxLen) - 1;
    *o.mPosition = '\0';
    int32_t sResult = 0;
    // Adds up the lengths of the elements already rendered, so on failure it is the byte offset of
    // the refused element: in YYYY- followed by a bad one, 4 + 1 = 5.
    uint32_t sModelOffset = 0;
    for (int32_t sCode = mtddllex(sScanner); sCode != MTD_DL_END; sCode = mtddllex(sScanner)) {
        const uint32_t sLength = mtddlget_leng(sScanner);
        const Rendered sRendered = render(o, f, sCode, mtddlget_text(sScanner), sLength);
        if (sRendered == kInvalidDate) {
            sResult = MTC_RAISE(MTD_ERR_INVALID_DATE);
            break;
        }
        if (sRendered == kNotAllowed) {
            sResult = mtddlRaiseElementNotAllowed(aFormat, static_cast<uint32_t>(aFormatLen), sModelOffset);
            break;
        }
        sModelOffset += sLength;
    }
    // Reached after a normal end and after either break, so the scanner is released before the
    // result is examined.
    mtddllex_destroy(sScanner);
    if (sResult != 0) {
        return -1;
    }
    *o.mPosition = '\0';
    *aStringLen = static_cast<uint32_t>(o.mPosition - reinterpret_cast<char *>(aString));
    // Reported only after the whole model has been scanned, so an invalid date or a refused
    // element takes precedence. The cut text and its length are already in place.
    if (o.mTruncated) {
        return MTC_RAISE(MTD_ERR_DATE_TEXT_TRUNCATED);
    }
    return 0;
}
