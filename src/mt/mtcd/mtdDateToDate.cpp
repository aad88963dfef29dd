// Text to DATE by a date format model.

#include <cstring>

#include "core/vqe/vqe.h"
#include "core/vqi/vqi.h"
#include "core/vqp/vqp.h"
#include "mt/mtcc/mtc.h"
#include "mt/mtcd/mtd.h"

namespace {

// Character classes of the input text.
enum : uint8_t { kOther = 0, kDigit = 1, kLetter = 2, kPunct = 3, kBlank = 4 };

// Holds one entry for each of the 256 byte values, filled in at compile time, so classOf needs no
// range check. Bytes from 0x80 up, the characters '"' and '&', and control characters below 0x20
// other than tab, newline and carriage return stay kOther, so only a quoted literal can consume
// them.
constexpr auto gInputST = [] {
    struct Table {
        uint8_t mClass[256];
    } t{};
    for (int c = 0; c < 256; c++) {
        uint8_t k = kOther;
        if (c >= '0' && c <= '9') {
            k = kDigit;
        } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            k = kLetter;
        } else if (c == '\t' || c == '\n' || c == '\r' || c == ' ') {
            k = kBlank;
        } else if ((c >= 0x21 && c <= 0x7F) && c != '"' && c != '&') {
            k = kPunct;  // the remaining printable punctuation and DEL
        }
        t.mClass[c] = k;
    }
    return t;
}();

uint8_t classOf(uint8_t aByte)
{
    return gInputST.mClass[aByte];
}

// Upper case and in calendar order: the index plus one is the month number, and input is
// upper-cased before it is compared. The first three letters differ for every month, so they
// identify it on their own.
const char *const gMONTHName[12] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                                     "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};

// Hashes of the month abbreviations, made once on first use and only read after.
const uint32_t *hashMonth()
{
    // The language initialises a function-local static once even when several threads arrive
    // together, so no lock is needed here.
    static const struct Hashes {
        uint32_t mHash[12];
        Hashes()
        {
            for (int i = 0; i < 12; i++) {
                mHash[i] = mtcHash(mtcHashInitialValue, reinterpret_cast<const uint8_t *>(gMONTHName[i]), 3);
            }
        }
    } gHashMonth;
    return gHashMonth.mHash;
}

// Reads up to aMax digits; aCount receives how many were read.
int32_t getInteger(const uint8_t **aString, uint32_t *aLength, uint32_t aMax, uint32_t *aValue, uint32_t *aCount)
{
    // The length is tested before the first byte is read. On either failure the cursor and the
    // outputs stay as they were.
    if (*aLength == 0) {
        return MTC_RAISE(MTD_ERR_TEXT_TOO_SHORT);
    }
    if (classOf(**aString) != kDigit) {
        return MTC_RAISE(MTD_ERR_DIGIT_EXPECTED);
    }
    uint32_t sValue = 0;
    uint32_t n = 0;
    // Stops at aMax even when more digits follow, which lets the model YYYYMMDD split 20240517
    // into 2024, 05 and 17. The widest read in this conversion is eight digits, and 99999999 fits
    // in 32 bits.
    while (n < aMax && n < *aLength && classOf((*aString)[n]) == kDigit) {
        sValue = sValue * 10 + ((*aString)[n] - '0');
        n++;
    }
    *aString += n;
    *aLength -= n;
    *aValue = sValue;
    *aCount = n;
    return 0;
}

// For fields in which the number of digits carries meaning. A short field fails after the cursor
// has already moved past its digits, so a caller must give up and not try another reading.
int32_t getExactly(const uint8_t **aString, uint32_t *aLength, uint32_t aDigits, uint32_t *aValue)
{
    uint32_t sCount = 0;
    if (getInteger(aString, aLength, aDigits, aValue, &sCount) != 0) {
        return -1;
    }
    return sCount == aDigits ? 0 : MTC_RAISE(MTD_ERR_TEXT_TOO_SHORT);
}

// The seen flags of one read, by group.
struct Seen {
    // Elements that fill the same field share a flag: month numbers, names and Roman numerals all
    // use mMonth, and every year form uses mYear. The two clocks have separate flags because only
    // the 12-hour one may be combined with a meridian.
    bool mDayOfYear = false, mDayOfMonth = false, mFraction = false, mClock24 = false, mClock12 = false;
    bool mMeridian = false, mMinute = false, mMonth = false, mYear = false, mSecondOfDay = false, mSecond = false;
};

// mInput and mLeft must move together, since mLeft is the only bound on reading. Day of year and
// second of day are parked here and not written to mDate, because the elements they must agree
// with may come later in the model.
struct ReadState {
    mtdDateValue  *mDate;
    const uint8_t *mInput;
    uint32_t       mLeft;
    Seen           mSeen;
    bool           mPm = false;
    uint32_t       mDayOfYear = 0;
    uint32_t       mSodHour = 0, mSodMinute = 0, mSodSecond = 0;
};

// Claims a group for the current element and fails if it was claimed before. The flag is set
// before the digits are read, which does no harm because a failed element ends the whole
// conversion.
int32_t once(bool *aFlag, bool aAlsoSeen = false)
{
    if (*aFlag || aAlsoSeen) {
        return MTC_RAISE(MTD_ERR_CONFLICTING_ELEMENT);
    }
    *aFlag = true;
    return 0;
}

// The century is added whatever the number of digits read: YY turns 99 into 2099, whereas RR turns
// it into 1999. YYYY passes 0, so 24 stays year 24. The largest sum is 9999, which fits the
// int16_t.
int32_t readYear(ReadState &s, uint32_t aMax, int32_t aCentury)
{
    if (once(&s.mSeen.mYear) != 0) {
        return -1;
    }
    uint32_t v, n;
    if (getInteger(&s.mInput, &s.mLeft, aMax, &v, &n) != 0) {
        return -1;
    }
    return mtdDateInterfaceSetYear(s.mDate, static_cast<int16_t>(aCentury + static_cast<int32_t>(v)));
}

// Consumes the input for one model element. Returns 0 when it was read, 1 when the element has no
// meaning for reading, and another value when an error has been raised; the caller relies on 1
// staying distinct.
int32_t readElement(ReadState &s, int32_t aCode, const char *aText, uint32_t aTextLength, bool aAfterBlanks)
{
    uint32_t v = 0, n = 0;
    switch (aCode) {
    case MTD_DL_AM_U: case MTD_DL_AM_I: case MTD_DL_AM_L:
    case MTD_DL_PM_U: case MTD_DL_PM_I: case MTD_DL_PM_L: {
        // A meridian and a 24-hour clock exclude each other in either order: this test covers HH24
        // coming first, and the HH24 case covers the meridian coming first.
        if (s.mSeen.mClock24 || once(&s.mSeen.mMeridian) != 0) {
            return MTC_RAISE(MTD_ERR_CONFLICTING_ELEMENT);
        }
        // The length test must come first, as two bytes are examined. Either marker is accepted in
        // any letter case, so a model that says AM also reads "pm". Only the marker is noted here,
        // because the hour may not have been read yet.
        if (s.mLeft < 2 || vqpCharToUpper(s.mInput[1]) != 'M' ||
            (vqpCharToUpper(s.mInput[0]) != 'A' && vqpCharToUpper(s.mInput[0]) != 'P')) {
            return MTC_RAISE(MTD_ERR_LITERAL_MISMATCH);
        }
        s.mPm = vqpCharToUpper(s.mInput[0]) == 'P';
        s.mInput += 2;
        s.mLeft -= 2;
        return 0;
    }
    case MTD_DL_DDD:
        if (once(&s.mSeen.mDayOfYear) != 0 || getInteger(&s.mInput, &s.mLeft, 3, &v, &n) != 0) {
            return -1;
        }
        // Cannot be turned into month and day yet: that needs the leap status of a year that may
        // follow.
        s.mDayOfYear = v;
        return 0;
    case MTD_DL_DD:
        if (once(&s.mSeen.mDayOfMonth) != 0 || getInteger(&s.mInput, &s.mLeft, 2, &v, &n) != 0) {
            return -1;
        }
        return mtdDateInterfaceSetDay(s.mDate, static_cast<uint8_t>(v));
    case MTD_DL_FF: case MTD_DL_FF6:
    case MTD_DL_FF1: case MTD_DL_FF2: case MTD_DL_FF3: case MTD_DL_FF4: case MTD_DL_FF5: {
        static const uint32_t kScale[7] = {1, 100000, 10000, 1000, 100, 10, 1};
        // Relies on the codes FF1 to FF6 being consecutive, so that the difference gives the digit
        // count; plain FF counts as six.
        const uint32_t sDigits = aCode == MTD_DL_FF ? 6 : static_cast<uint32_t>(aCode - MTD_DL_FF1 + 1);
        if (once(&s.mSeen.mFraction) != 0 || getExactly(&s.mInput, &s.mLeft, sDigits, &v) != 0) {
            return -1;
        }
        // Scales the fraction to microseconds: FF3 reading 123 gives 123 * 1000 = 123000. The
        // exact digit count matters, since a shorter text would be scaled by the wrong power of
        // ten.
        return mtdDateInterfaceSetMicroSecond(s.mDate, v * kScale[sDigits]);
    }
    case MTD_DL_HH: case MTD_DL_HH24:
        if (s.mSeen.mClock12 || s.mSeen.mMeridian || once(&s.mSeen.mClock24) != 0) {
            return MTC_RAISE(MTD_ERR_CONFLICTING_ELEMENT);
        }
        if (getInteger(&s.mInput, &s.mLeft, 2, &v, &n) != 0) {
            return -1;
        }
        return mtdDateInterfaceSetHour(s.mDate, static_cast<uint8_t>(v));
    case MTD_DL_HH12:
        if (s.mSeen.mClock24 || once(&s.mSeen.mClock12) != 0) {
            return MTC_RAISE(MTD_ERR_CONFLICTING_ELEMENT);
        }
        if (getInteger(&s.mInput, &s.mLeft, 2, &v, &n) != 0) {
            return -1;
        }
        if (v < 1 || v > 12) {
            return MTC_RAISE(MTD_ERR_INVALID_HOUR12);
        }
        // Stored as read, from 1 to 12. finish converts it to the 24-hour clock once it is known
        // whether a PM marker was present.
        return mtdDateInterfaceSetHour(s.mDate, static_cast<uint8_t>(v));
    case MTD_DL_MI:
        if (once(&s.mSeen.mMinute) != 0 || getInteger(&s.mInput, &s.mLeft, 2, &v, &n) != 0) {
            return -1;
        }
        return mtdDateInterfaceSetMinute(s.mDate, static_cast<uint8_t>(v));
    case MTD_DL_MM:
        if (once(&s.mSeen.mMonth) != 0 || getInteger(&s.mInput, &s.mLeft, 2, &v, &n) != 0) {
            return -1;
        }
        return mtdDateInterfaceSetMonth(s.mDate, static_cast<uint8_t>(v));
    case MTD_DL_MON_U: case MTD_DL_MON_I: case MTD_DL_MON_L:
    case MTD_DL_MONTH_U: case MTD_DL_MONTH_I: case MTD_DL_MONTH_L:
        // The MON and MONTH codes share one reader, so either accepts the short or the full name,
        // in any letter case.
        if (once(&s.mSeen.mMonth) != 0 || mtdDateInterfaceToDateGetMonth(&s.mInput, &s.mLeft, &v) != 0) {
            return -1;
        }
        return mtdDateInterfaceSetMonth(s.mDate, static_cast<uint8_t>(v));
    case MTD_DL_RM_U: case MTD_DL_RM_L:
        if (once(&s.mSeen.mMonth) != 0 || mtdDateInterfaceToDateGetRMMonth(&s.mInput, &s.mLeft, &v) != 0) {
            return -1;
        }
        return mtdDateInterfaceSetMonth(s.mDate, static_cast<uint8_t>(v));
    case MTD_DL_RRRR:
        if (once(&s.mSeen.mYear) != 0 || getInteger(&s.mInput, &s.mLeft, 4, &v, &n) != 0) {
            return -1;
        }
        // Up to three digits are treated as a shortened year: 24 becomes 2024, 50 becomes 1950 and
        // 150 stays 150. Four digits are taken literally, so 0024 remains year 24.
        if (n <= 3 && v < 50) {
            v += 2000;
        } else if (n <= 3 && v < 100) {
            v += 1900;
        }
        return mtdDateInterfaceSetYear(s.mDate, static_cast<int16_t>(v));
    case MTD_DL_RR:
        if (once(&s.mSeen.mYear) != 0 || getInteger(&s.mInput, &s.mLeft, 2, &v, &n) != 0) {
            return -1;
        }
        return mtdDateInterfaceSetYear(s.mDate, static_cast<int16_t>(v < 50 ? v + 2000 : v + 1900));
    case MTD_DL_SSSSSSSS:
        // This element fills both the second and the fraction, so it must find both groups free
        // and claim both.
        if (s.mSeen.mFraction || once(&s.mSeen.mSecond) != 0) {
            return MTC_RAISE(MTD_ERR_CONFLICTING_ELEMENT);
        }
        s.mSeen.mFraction = true;
        if (getExactly(&s.mInput, &s.mLeft, 8, &v) != 0) {
            return -1;
        }
        // The first two digits are seconds and the other six microseconds: 59123456 splits into 59
        // and 123456.
        if (v / 1000000 > 59) {
            return MTC_RAISE(MTD_ERR_INVALID_SECOND);
        }
        return mtdDateInterfaceSetSecond(s.mDate, static_cast<uint8_t>(v / 1000000)) != 0
                   ? -1
                   : mtdDateInterfaceSetMicroSecond(s.mDate, v % 1000000);
    case MTD_DL_SSSSSS:
        if (once(&s.mSeen.mFraction) != 0 || getInteger(&s.mInput, &s.mLeft, 6, &v, &n) != 0) {
            return -1;
        }
        // The number is taken directly as microseconds with no scaling, so a lone 5 means 5
        // microseconds, unlike the FF elements.
        return mtdDateInterfaceSetMicroSecond(s.mDate, v);
    case MTD_DL_SSSSS:
        if (once(&s.mSeen.mSecondOfDay) != 0 || getInteger(&s.mInput, &s.mLeft, 5, &v, &n) != 0) {
            return -1;
        }
        if (v > 86399) {
            return MTC_RAISE(MTD_ERR_INVALID_SECOND_OF_DAY);
        }
        // Splits a value of at most 86399, which is 23:59:59; 3661 gives hour 1, minute 1 and
        // second 1. finish compares the parts with any separately read clock fields.
        s.mSodHour = v / 3600;
        s.mSodMinute = (v % 3600) / 60;
        s.mSodSecond = v % 60;
        return 0;
    case MTD_DL_SS:
        if (once(&s.mSeen.mSecond) != 0 || getInteger(&s.mInput, &s.mLeft, 2, &v, &n) != 0) {
            return -1;
        }
        return mtdDateInterfaceSetSecond(s.mDate, static_cast<uint8_t>(v));
    case MTD_DL_Y_YYY: {
        if (once(&s.mSeen.mYear) != 0 || getInteger(&s.mInput, &s.mLeft, 4, &v, &n) != 0) {
            return -1;
        }
        // The comma is taken only after a single digit and must then be followed by three more:
        // 2,024 gives 2 * 1000 + 24. Without a comma, 2024 is accepted as it stands.
        if (n == 1 && s.mLeft > 0 && *s.mInput == ',') {
            s.mInput++;
            s.mLeft--;
            uint32_t sRest = 0;
            if (getExactly(&s.mInput, &s.mLeft, 3, &sRest) != 0) {
                return -1;
            }
            v = v * 1000 + sRest;
        }
        return mtdDateInterfaceSetYear(s.mDate, static_cast<int16_t>(v));
    }
    case MTD_DL_YYYY:
        return readYear(s, 4, 0);
    case MTD_DL_YYY:
        return readYear(s, 3, 2000);
    case MTD_DL_YY:
        return readYear(s, 2, 2000);
    case MTD_DL_Y:
        return readYear(s, 1, 2000);
    case MTD_DL_SYYYY: {
        if (once(&s.mSeen.mYear) != 0) {
            return -1;
        }
        bool sNegative = false;
        // The sign is optional, and digits must follow it directly, as getInteger does not skip
        // blanks.
        if (s.mLeft > 0 && (*s.mInput == '-' || *s.mInput == '+')) {
            sNegative = *s.mInput == '-';
            s.mInput++;
            s.mLeft--;
        }
        if (getInteger(&s.mInput, &s.mLeft, 4, &v, &n) != 0) {
            return -1;
        }
        const int32_t sYear = static_cast<int32_t>(v);
        return mtdDateInterfaceSetYear(s.mDate, static_cast<int16_t>(sNegative ? -sYear : sYear));
    }
    case MTD_DL_QUOTED: {
        // The element text still has both quotes, hence two bytes less and a start at aText + 1.
        // The scanner returns this code only when it found a closing quote, so the subtraction
        // cannot wrap. The match is byte for byte, including letter case.
        const uint32_t sLength = aTextLength - 2;
        if (s.mLeft < sLength) {
            return MTC_RAISE(MTD_ERR_TEXT_TOO_SHORT);
        }
        if (std::memcmp(s.mInput, aText + 1, sLength) != 0) {
            return MTC_RAISE(MTD_ERR_LITERAL_MISMATCH);
        }
        s.mInput += sLength;
        s.mLeft -= sLength;
        return 0;
    }
    case MTD_DL_SEPARATOR: {
        // Blanks skipped just before count as the separator, so the model "-" also accepts "2024
        // 05". Otherwise punctuation must be next, though not the same character: "-" in the model
        // matches "/" in the text.
        if (s.mLeft == 0 || (!aAfterBlanks && classOf(*s.mInput) != kPunct)) {
            return MTC_RAISE(MTD_ERR_LITERAL_MISMATCH);
        }
        // Takes at most as many punctuation bytes as the model's separator is long. A shorter run
        // is accepted; the rest of a longer one is left for the next element.
        for (uint32_t i = 0; i < aTextLength && s.mLeft > 0 && classOf(*s.mInput) == kPunct; i++) {
            s.mInput++;
            s.mLeft--;
        }
        return 0;
    }
    default:
        return 1;  // not an element of reading
    }
}

// The fields read separately are reconciled and checked once the model has ended.
int32_t finish(ReadState &s)
{
    if (s.mLeft > 0) {
        return MTC_RAISE(MTD_ERR_TEXT_LEFT_OVER);
    }
    mtdDateValue *d = s.mDate;
    // Leap status can only be settled here, since the year may have been the last element of the
    // model.
    const int sLeap = mtdDateIsLeapYear(d->mYear) ? 1 : 0;
    if (s.mSeen.mDayOfYear) {
        if (s.mDayOfYear == 0 || s.mDayOfYear > gAccDaysOfMonth[sLeap][12]) {
            return MTC_RAISE(MTD_ERR_INVALID_DAY_OF_YEAR);
        }
        // Finds the first month whose cumulative day count reaches the day of year. Day 60 in a
        // leap year (31, 60) stops at m = 2 and leaves day 29; in a common year (31, 59, 90) it
        // stops at m = 3 and leaves day 1. The range check above ensures that the loop ends by
        // month 12.
        uint32_t m = 1;
        while (gAccDaysOfMonth[sLeap][m] < s.mDayOfYear) {
            m++;
        }
        const uint32_t sDay = s.mDayOfYear - gAccDaysOfMonth[sLeap][m - 1];
        // A month or day that was also read must agree with the derived one; neither takes
        // precedence over the other.
        if (s.mSeen.mMonth && MTD_DATE_GET_MONTH(d) != m) {
            return MTC_RAISE(MTD_ERR_MONTH_CONFLICT);
        }
        if (s.mSeen.mDayOfMonth && MTD_DATE_GET_DAY(d) != sDay) {
            return MTC_RAISE(MTD_ERR_DAY_CONFLICT);
        }
        if (mtdDateInterfaceSetMonth(d, static_cast<uint8_t>(m)) != 0 ||
            mtdDateInterfaceSetDay(d, static_cast<uint8_t>(sDay)) != 0) {
            return -1;
        }
    }
    const uint32_t sMonth = MTD_DATE_GET_MONTH(d);
    // 5 to 14 October 1582 were dropped in the change to the Gregorian calendar, so those days
    // become the 15th. This runs after the day-of-year step so that a derived day is covered too.
    if (d->mYear == 1582 && sMonth == 10 && MTD_DATE_GET_DAY(d) >= 5 && MTD_DATE_GET_DAY(d) <= 14) {
        mtdDateInterfaceSetDay(d, 15);
    }
    // The month bounds guard the table index. The day is checked here because its limit depends on
    // both month and year: 29 February passes only in a leap year.
    if (sMonth >= 1 && sMonth <= 12 && MTD_DATE_GET_DAY(d) > gDaysOfMonth[sLeap][sMonth]) {
        return MTC_RAISE(MTD_ERR_INVALID_DAY);
    }
    // 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes 13. HH12 without a marker counts as AM,
    // because mPm starts false. This must precede the second-of-day comparison, which uses 24-hour
    // values.
    if (s.mSeen.mMeridian || s.mSeen.mClock12) {
        uint32_t h = MTD_DATE_GET_HOUR(d);
        if (!s.mPm) {
            h = h == 12 ? 0 : h;
        } else if (h != 12) {
            h += 12;
        }
        if (mtdDateInterfaceSetHour(d, static_cast<uint8_t>(h)) != 0) {
            return -1;
        }
    }
    // Fields read on their own must match the second of day: 46800 agrees with "01 PM", already
    // converted to 13. Fields that were not read are simply filled in below.
    if (s.mSeen.mSecondOfDay) {
        if ((s.mSeen.mClock24 || s.mSeen.mClock12) && MTD_DATE_GET_HOUR(d) != s.mSodHour) {
            return MTC_RAISE(MTD_ERR_HOUR_CONFLICT);
        }
        if (s.mSeen.mMinute && MTD_DATE_GET_MINUTE(d) != s.mSodMinute) {
            return MTC_RAISE(MTD_ERR_MINUTE_CONFLICT);
        }
        if (s.mSeen.mSecond && MTD_DATE_GET_SECOND(d) != s.mSodSecond) {
            return MTC_RAISE(MTD_ERR_SECOND_CONFLICT);
        }
        mtdDateInterfaceSetHour(d, static_cast<uint8_t>(s.mSodHour));
        mtdDateInterfaceSetMinute(d, static_cast<uint8_t>(s.mSodMinute));
        mtdDateInterfaceSetSecond(d, static_cast<uint8_t>(s.mSodSecond));
    }
    return 0;
}

// Shortens only the length and leaves the text untouched; a text of nothing but blanks gives 0.
uint32_t trimBlanks(const uint8_t *aText, uint32_t aLength)
{
    while (aLength > 0 && classOf(aText[aLength - 1]) == kBlank) {
        aLength--;
    }
    return aLength;
}

}  // namespace

int32_t mtdDateInterfaceToDateGetInteger(const uint8_t **aString, uint32_t *aLength, uint32_t aMax, uint32_t *aValue)
{
    uint32_t sCount = 0;
    // The digit count is dropped here; a caller that needs it can take it from the drop in
    // *aLength.
    return getInteger(aString, aLength, aMax, aValue, &sCount);
}

int32_t mtdDateInterfaceToDateGetMonth(const uint8_t **aString, uint32_t *aLength, uint32_t *aMonth)
{
    if (*aLength < 3) {
        return MTC_RAISE(MTD_ERR_TEXT_TOO_SHORT);
    }
    char sRun[10];
    uint32_t n = 0;
    // Nine letters are enough for the longest name, SEPTEMBER, and leave room in sRun for the
    // terminator.
    while (n < 9 && n < *aLength && classOf((*aString)[n]) == kLetter) {
        sRun[n] = static_cast<char>(vqpCharToUpper((*aString)[n]));
        n++;
    }
    sRun[n] = '\0';
    if (n < 3) {
        return MTC_RAISE(MTD_ERR_NO_MONTH_NAME);
    }
    const uint32_t sHash = mtcHash(mtcHashInitialValue, reinterpret_cast<const uint8_t *>(sRun), 3);
    const uint32_t *sMonthHashes = hashMonth();
    for (uint32_t m = 0; m < 12; m++) {
        // The hash quickly rules out other months, and the byte comparison then confirms the
        // match, since different texts can share a hash.
        if (sMonthHashes[m] != sHash || std::memcmp(sRun, gMONTHName[m], 3) != 0) {
            continue;
        }
        const uint32_t sFull = static_cast<uint32_t>(std::strlen(gMONTHName[m]));
        // Takes the full name only if all of it is there, otherwise just three letters. "Sept"
        // therefore consumes "Sep" and leaves the "t" for the next element.
        const uint32_t sTaken = (n >= sFull && std::memcmp(sRun, gMONTHName[m], sFull) == 0) ? sFull : 3;
        *aString += sTaken;
        *aLength -= sTaken;
        *aMonth = m + 1;
        return 0;
    }
    return MTC_RAISE(MTD_ERR_NO_MONTH_NAME);
}

// Adds up a Roman numeral letter by letter and stops at the first letter other than I, V or X. The
// sum is not limited to 12 here: XV gives 15, so the caller has to check the range.
int32_t mtdDateInterfaceToDateGetRMMonth(const uint8_t **aString, uint32_t *aLength, uint32_t *aMonth)
{
    if (*aLength == 0) {
        return MTC_RAISE(MTD_ERR_TEXT_TOO_SHORT);
    }
    uint32_t sRunLength = 0;
    while (sRunLength < 4 && sRunLength < *aLength && classOf((*aString)[sRunLength]) == kLetter) {
        sRunLength++;
    }
    uint32_t sSum = 0, sOnes = 0, n = 0;
    bool sFive = false, sTen = false, sClosed = false, sAfterOne = false;
    for (; n < sRunLength; n++) {
        const uint8_t c = vqpCharToUpper((*aString)[n]);
        if (c != 'I' && c != 'V' && c != 'X') {
            break;
        }
        if (sClosed) {
            return MTC_RAISE(MTD_ERR_NO_MONTH_NAME);  // nothing may follow IV or IX
        }
        if (c == 'I') {
            if (++sOnes > 3) {
                return MTC_RAISE(MTD_ERR_NO_MONTH_NAME);
            }
            sSum += 1;
            sAfterOne = true;
            continue;
        }
        bool &sSeen = c == 'V' ? sFive : sTen;
        // V and X may each appear once, and two or more I's before one of them are refused, so IIX
        // fails.
        if (sSeen || sOnes >= 2) {
            return MTC_RAISE(MTD_ERR_NO_MONTH_NAME);
        }
        sSeen = true;
        sSum += (c == 'V' ? 5 : 10) - (sAfterOne ? 2 : 0);  // I before it: 4 or 9 in all
        sClosed = sAfterOne;
        sAfterOne = false;
    }
    *aString += n;
    *aLength -= n;
    *aMonth = sSum;
    return 0;
}

// Drives the conversion: the scanner yields one model element at a time, readElement consumes the
// matching input, and finish reconciles the fields. Values go into aDate as they are read, so it
// may be partly changed on failure. No defaults are set here, so the caller must fill in
// beforehand the fields the model does not name.
int32_t mtdDateInterfaceToDate(mtdDateValue *aDate, const uint8_t *aString, uint32_t aLength,
                               const uint8_t *aFormat, uint32_t aFormatLen)
{
    VQE_ASSERT(aDate != NULL);
    VQE_ASSERT(aString != NULL);
    VQE_ASSERT(aFormat != NULL);

    ReadState s;
    s.mDate = aDate;
    s.mInput = aString;
    // Trailing blanks go from both sides: in the text they would count as left over, and in the
    // model they would form a separator with no input to match.
    s.mLeft = trimBlanks(aString, aLength);
    aFormatLen = trimBlanks(aFormat, aFormatLen);

    mtddlScanner *sScanner = nullptr;
    if (mtddllex_init(&sScanner) != 0 ||
        mtddl_scan_bytes(reinterpret_cast<const char *>(aFormat), aFormatLen, sScanner) != 0) {
        mtddllex_destroy(sScanner);
        vqiSetErrorCode(MTD_ERR_LEX_INIT_FAILED, "mtdDateInterfaceToDate", "Lex init failed");
        return -1;
    }

    int32_t sResult = 0;
    uint32_t sModelOffset = 0;
    for (int32_t sCode = mtddllex(sScanner); sCode != MTD_DL_END; sCode = mtddllex(sScanner)) {
        bool sAfterBlanks = false;
        // Blanks before any element are skipped, so YYYYMM also reads "2024  05". The flag lets a
        // separator be satisfied by those blanks alone.
        while (s.mLeft > 0 && classOf(*s.mInput) == kBlank) {
            s.mInput++;
            s.mLeft--;
            sAfterBlanks = true;
        }
        const uint32_t sLength = mtddlget_leng(sScanner);
        sResult = readElement(s, sCode, mtddlget_text(sScanner), sLength, sAfterBlanks);
        // Elements such as DAY or CC are known to the scanner but cannot be read; the error shows
        // the model text from the offset reached.
        if (sResult == 1) {
            sResult = mtddlRaiseElementNotAllowed(aFormat, aFormatLen, sModelOffset);
        }
        if (sResult != 0) {
            break;
        }
        sModelOffset += sLength;
    }
    // Reached after success and failure alike, so the scanner is released on both paths; finish no
    // longer needs it.
    mtddllex_destroy(sScanner);
    return sResult != 0 ? -1 : finish(s);
}
