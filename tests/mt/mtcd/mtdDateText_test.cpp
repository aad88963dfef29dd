/*
 * Checks the conversions between DATE values and text by a format model, reading and writing first
 * apart and then against each other. toDate starts from a zeroed value, and toChar supplies the
 * buffer and returns the text up to its terminator. Most cases are table rows of input, model and
 * expected outcome, with read values compared in printed form so that a failure is easy to
 * understand. The last error code is shared state: both helpers clear it before their call, so a
 * test must look at it before converting again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/vqi/vqi.h"
#include "mt/mtcd/mtd.h"
#include "mt/mtcd/mtdTestDate.h"

namespace {

const auto show = zeph::test::showDate;

// The pointer lives only as long as the string it came from, so the callers take the length from
// that same string.
const uint8_t *u8(const std::string &aText)
{
    return reinterpret_cast<const uint8_t *>(aText.data());
}

// Reads like every caller does: from a zeroed value.
int32_t toDate(const std::string &aText, const std::string &aModel, mtdDateValue *aDate)
{
    std::memset(aDate, 0, sizeof(*aDate));
    vqiClearError();
    return mtdDateInterfaceToDate(aDate, u8(aText), static_cast<uint32_t>(aText.size()), u8(aModel),
                                  static_cast<uint32_t>(aModel.size()));
}

// Elements that overlap must agree. 3661 seconds of the day are 01:01:01, so HH24 of 02 or MI of
// 02 conflicts with it. Day 60 of 2021 is 1 March (31 + 28 = 59 days come before), and day 32 is 1
// February, which clashes with month 01 or day 02. Without AM or PM, HH12 reads 12 as hour 0. A
// day in the 1582 gap moves to the 15th instead of failing.
TEST(MtdToDate, ReadsTextByModel)
{
    // Separators may stand in for one another, but one must be there: 2020/01/02 fits YYYY-MM-DD,
    // 20200102 does not. Short years are completed: RR turns 49 into 2049 and 50 into 1950, while
    // RRRR leaves the three digits of 123 alone. SSSSSS reads a number, so 12 is 12 microseconds;
    // FF2 reads a fraction, so 12 is 120000. Month elements accept the short or the full name in
    // any letter case.
    const struct {
        const char *mText;
        const char *mModel;
        const char *mExpected;  // the value, or null when it fails with mError
        uint32_t mError;
    } kCases[] = {
        {"2020/01/02", "YYYY-MM-DD", "2020-01-02 00:00:00.000000", 0},
        {"2020 01 02", "YYYY-MM-DD", "2020-01-02 00:00:00.000000", 0},
        {"20200102", "YYYY-MM-DD", nullptr, MTD_ERR_LITERAL_MISMATCH},
        {"20200102", "YYYYMMDD", "2020-01-02 00:00:00.000000", 0},
        {"  2020-01-02  ", "YYYY-MM-DD", "2020-01-02 00:00:00.000000", 0},
        {"2020-01-02x", "YYYY-MM-DD", nullptr, MTD_ERR_TEXT_LEFT_OVER},
        {"1999-02-29", "YYYY-MM-DD", nullptr, MTD_ERR_INVALID_DAY},
        {"1582-10-10", "YYYY-MM-DD", "1582-10-15 00:00:00.000000", 0},
        {"12 AM", "HH12 AM", "0-00-00 00:00:00.000000", 0},
        {"12 PM", "HH12 AM", "0-00-00 12:00:00.000000", 0},
        {"01 PM", "HH12 AM", "0-00-00 13:00:00.000000", 0},
        {"13 PM", "HH12 AM", nullptr, MTD_ERR_INVALID_HOUR12},
        {"07", "HH12", "0-00-00 07:00:00.000000", 0},
        {"12", "HH12", "0-00-00 00:00:00.000000", 0},
        {"13 AM", "HH24 AM", nullptr, MTD_ERR_CONFLICTING_ELEMENT},
        {"2020 2020", "YYYY YYYY", nullptr, MTD_ERR_CONFLICTING_ELEMENT},
        {"2021-060", "YYYY-DDD", "2021-03-01 00:00:00.000000", 0},
        {"2021-366", "YYYY-DDD", nullptr, MTD_ERR_INVALID_DAY_OF_YEAR},
        {"2020-366", "YYYY-DDD", "2020-12-31 00:00:00.000000", 0},
        {"2021-01-032", "YYYY-MM-DDD", nullptr, MTD_ERR_MONTH_CONFLICT},
        {"2021-02-032", "YYYY-DD-DDD", nullptr, MTD_ERR_DAY_CONFLICT},
        {"1,234", "Y,YYY", "1234-00-00 00:00:00.000000", 0},
        {"1234", "Y,YYY", "1234-00-00 00:00:00.000000", 0},
        {"1,23", "Y,YYY", nullptr, MTD_ERR_TEXT_TOO_SHORT},
        {"5", "RRRR", "2005-00-00 00:00:00.000000", 0},
        {"75", "RRRR", "1975-00-00 00:00:00.000000", 0},
        {"123", "RRRR", "123-00-00 00:00:00.000000", 0},
        {"49", "RR", "2049-00-00 00:00:00.000000", 0},
        {"50", "RR", "1950-00-00 00:00:00.000000", 0},
        {"9", "Y", "2009-00-00 00:00:00.000000", 0},
        {"-44", "SYYYY", "-44-00-00 00:00:00.000000", 0},
        {"+44", "SYYYY", "44-00-00 00:00:00.000000", 0},
        {"44", "SYYYY", "44-00-00 00:00:00.000000", 0},
        {"12", "FF", nullptr, MTD_ERR_TEXT_TOO_SHORT},
        {"12", "SSSSSS", "0-00-00 00:00:00.000012", 0},
        {"12", "FF2", "0-00-00 00:00:00.120000", 0},
        {"3661", "SSSSS", "0-00-00 01:01:01.000000", 0},
        {"02 3661", "HH24 SSSSS", nullptr, MTD_ERR_HOUR_CONFLICT},
        {"01 02 3661", "HH24 MI SSSSS", nullptr, MTD_ERR_MINUTE_CONFLICT},
        {"01 01 3661", "HH24 MI SSSSS", "0-00-00 01:01:01.000000", 0},
        {"86400", "SSSSS", nullptr, MTD_ERR_INVALID_SECOND_OF_DAY},
        {"05123456", "SSSSSSSS", "0-00-00 00:00:05.123456", 0},
        {"60000000", "SSSSSSSS", nullptr, MTD_ERR_INVALID_SECOND},
        {"MON", "DY", nullptr, MTD_ERR_ELEMENT_NOT_ALLOWED},
        {"1", "Q", nullptr, MTD_ERR_ELEMENT_NOT_ALLOWED},
        {"xii", "RM", "0-12-00 00:00:00.000000", 0},
        {"IV", "rm", "0-04-00 00:00:00.000000", 0},
        {"IIII", "RM", nullptr, MTD_ERR_NO_MONTH_NAME},
        {"XIII", "RM", nullptr, MTD_ERR_INVALID_MONTH},
        {"IVI", "RM", nullptr, MTD_ERR_NO_MONTH_NAME},
        {"IIV", "RM", nullptr, MTD_ERR_NO_MONTH_NAME},
        {"A", "RM", nullptr, MTD_ERR_INVALID_MONTH},
        {"x", "", nullptr, MTD_ERR_TEXT_LEFT_OVER},
        {"", "", "0-00-00 00:00:00.000000", 0},
        {"   ", "", "0-00-00 00:00:00.000000", 0},
        {"JANUARY", "MONTH", "0-01-00 00:00:00.000000", 0},
        {"january", "Mon", "0-01-00 00:00:00.000000", 0},
        {"Jan", "MON", "0-01-00 00:00:00.000000", 0},
        {"JANX", "MON", nullptr, MTD_ERR_TEXT_LEFT_OVER},
        {"MAYBE", "MON\"BE\"", "0-05-00 00:00:00.000000", 0},
        {"Sept", "MON", nullptr, MTD_ERR_TEXT_LEFT_OVER},
        {"Foo", "MON", nullptr, MTD_ERR_NO_MONTH_NAME},
        {"Ja", "MON", nullptr, MTD_ERR_TEXT_TOO_SHORT},
        {"2020T10", "YYYY\"T\"HH24", "2020-00-00 10:00:00.000000", 0},
        {"2020X10", "YYYY\"T\"HH24", nullptr, MTD_ERR_LITERAL_MISMATCH},
        {"2020", "YYYY\"TT\"", nullptr, MTD_ERR_TEXT_TOO_SHORT},
        {"2020-", "YYYY-MM", nullptr, MTD_ERR_TEXT_TOO_SHORT},
        {"2020-x1", "YYYY-MM", nullptr, MTD_ERR_DIGIT_EXPECTED},
        {"2020-13", "YYYY-MM", nullptr, MTD_ERR_INVALID_MONTH},
        {"2020", "YYYY-", nullptr, MTD_ERR_LITERAL_MISMATCH},
        {"2020-01-02 03:04:05.000006", "YYYY-MM-DD HH:MI:SS.SSSSSS", "2020-01-02 03:04:05.000006", 0},
        {"24", "HH", nullptr, MTD_ERR_INVALID_HOUR},
        {"60", "MI", nullptr, MTD_ERR_INVALID_MINUTE},
        {"31", "DD", "0-00-31 00:00:00.000000", 0},
        {"32", "DD", nullptr, MTD_ERR_INVALID_DAY},
        {"PM", "AM", "0-00-00 12:00:00.000000", 0},
        {"P", "AM", nullptr, MTD_ERR_LITERAL_MISMATCH},
    };
    for (const auto &c : kCases) {
        mtdDateValue sDate;
        int32_t r = toDate(c.mText, c.mModel, &sDate);
        // A null mExpected marks a row that must fail, and only then is mError looked at.
        if (c.mExpected != nullptr) {
            EXPECT_EQ(r, 0) << c.mText << " by " << c.mModel << ": " << std::hex << vqiGetErrorCode();
            EXPECT_EQ(show(sDate), c.mExpected) << c.mText << " by " << c.mModel;
        } else {
            EXPECT_EQ(r, -1) << c.mText << " by " << c.mModel;
            EXPECT_EQ(vqiGetErrorCode(), c.mError) << c.mText << " by " << c.mModel << ": " << std::hex
                                                   << vqiGetErrorCode();
        }
    }
}

// aSize counts the terminator. Without aResult the call must succeed and report the length it
// wrote; with it, the test judges the outcome and the length is not checked. The '#' fill would
// show up in the returned text if the terminator were missing.
std::string toChar(const mtdDateValue &aDate, const std::string &aModel, int32_t aSize = 128, int32_t *aResult = nullptr)
{
    std::string sText(static_cast<size_t>(aSize), '#');
    uint32_t sLength = 12345;
    vqiClearError();
    int32_t r = mtdDateInterfaceToChar(&aDate, reinterpret_cast<uint8_t *>(sText.data()), &sLength, aSize,
                                       u8(aModel), static_cast<int32_t>(aModel.size()));
    if (aResult != nullptr) {
        *aResult = r;
    } else {
        EXPECT_EQ(r, 0) << aModel << ": " << std::hex << vqiGetErrorCode();
        EXPECT_EQ(sLength, std::strlen(sText.c_str()));
    }
    return sText.c_str();
}

mtdDateValue date(int y, int m, int d, int h = 0, int mi = 0, int s = 0, int us = 0)
{
    mtdDateValue sDate{};
    EXPECT_EQ(mtdDateInterfaceMakeDate(&sDate, static_cast<int16_t>(y), static_cast<uint8_t>(m),
                                       static_cast<uint8_t>(d), static_cast<uint8_t>(h), static_cast<uint8_t>(mi),
                                       static_cast<uint8_t>(s), static_cast<uint32_t>(us)),
              0);
    return sDate;
}

// The case of an element sets the case of its text: for 13h, am gives pm and Pm gives Pm. FM drops
// leading zeros and the blank for a plus sign, and a second FM does not switch it off again. CC
// rounds the century up, so 2000 gives 20 and 2001 gives 21; 9999 gives 100, of which two digits
// remain. FF5 cuts 123456 to 12345 without rounding. Weeks for WW begin on Sunday: Saturday 1
// January 2000 is in week 1, the next day in week 2.
TEST(MtdToChar, WritesDateByModel)
{
    const mtdDateValue sStamp = date(2020, 1, 2, 3, 4, 5, 6);
    const struct {
        mtdDateValue mDate;
        const char *mModel;
        const char *mExpected;
    } kCases[] = {
        {sStamp, "YYYY-MM-DD HH:MI:SS.SSSSSS", "2020-01-02 03:04:05.000006"},
        {sStamp, "FMYYYY-MM-DD HH:MI:SS.SSSSSS", "2020-1-2 3:4:5.6"},
        {sStamp, "YYYY\"T\"HH24", "2020T03"},
        {date(2000, 1, 1, 0), "HH12 AM", "12 AM"},
        {date(2000, 1, 1, 12), "HH12 PM", "12 PM"},
        {date(2000, 1, 1, 13), "HH12 am Pm", "01 pm Pm"},
        {date(-44, 1, 1), "YYYY", "0044"},
        {date(-44, 1, 1), "SYYYY", "-0044"},
        {date(-44, 1, 1), "SCC", "-01"},
        {date(0, 1, 1), "SYYYY", " 0000"},
        {date(0, 1, 1), "SCC", "-01"},
        {date(2000, 1, 1), "CC", "20"},
        {date(2001, 1, 1), "CC", "21"},
        {date(9999, 1, 1), "CC", "00"},
        {date(2000, 1, 1), "SCC FMSCC FMSYYYY", " 20 20 2000"},
        {date(2021, 12, 31), "DDD WW2", "365 53"},
        {date(2020, 12, 31), "DDD", "366"},
        {date(2000, 1, 1), "D DY Day day DAY Dy dy", "7 SAT Saturday saturday SATURDAY Sat sat"},
        {date(2000, 1, 1), "WW", "01"},
        {date(2000, 1, 2), "WW W", "02 2"},
        {date(2000, 1, 1, 0, 0, 0, 5), "FM SSSSSSSS", " 5"},
        {date(2000, 1, 1, 0, 0, 0, 5), "SSSSSSSS", "00000005"},
        {date(2000, 1, 1, 0, 0, 7, 5), "FMSSSSSSSS", "7000005"},
        {date(2021, 9, 5), "MON Mon mon MONTH Month month", "SEP Sep sep SEPTEMBER September september"},
        {date(2021, 9, 5), "RM rm Q", "IX ix 3"},
        {date(2021, 12, 5), "Q", "4"},
        {date(1234, 5, 6), "Y,YYY FMY,YYY", "1,234 1,234"},
        {date(234, 5, 6), "Y,YYY FMY,YYY", "0,234 234"},
        {date(2021, 5, 6), "YYY YY Y RR RRRR", "021 21 1 21 2021"},
        {date(2021, 1, 1, 1, 2, 3), "SSSSS FF1 FF3", "03723 0 000"},
        {date(2021, 1, 1, 1, 2, 3, 123456), "FF1 FF2 FF3 FF4 FF5 FF6 FF", "1 12 123 1234 12345 123456 123456"},
        {date(2021, 1, 3), "IYYY-IW IYY IY I", "2020-53 020 20 0"},
        {date(2021, 1, 1), "", ""},
    };
    for (const auto &c : kCases) {
        EXPECT_EQ(toChar(c.mDate, c.mModel), c.mExpected) << c.mModel;
    }
}

// The text after YYYY holds printf directives, which must count as plain data while the error is
// raised.
TEST(MtdToChar, RefusesUnknownElementsWithTheRestOfTheModelAsArgument)
{
    int32_t r = 0;
    toChar(date(2000, 1, 1), "YYYY9%s%n", 128, &r);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(vqiGetErrorCode(), MTD_ERR_ELEMENT_NOT_ALLOWED);
}

// One byte goes to the terminator: size 10 leaves nine characters, "2020-01-0", and size 11 fits
// all ten. The cut text stays in the buffer, so a caller must check the result before using it.
TEST(MtdToChar, ReportsTruncationInsteadOfACutDate)
{
    const mtdDateValue sDate = date(2020, 1, 2);
    int32_t r = 0;
    EXPECT_EQ(toChar(sDate, "YYYY-MM-DD", 10, &r), "2020-01-0");
    EXPECT_EQ(r, -1);
    EXPECT_EQ(vqiGetErrorCode(), MTD_ERR_DATE_TEXT_TRUNCATED);
    EXPECT_EQ(toChar(sDate, "YYYY-MM-DD", 11, &r), "2020-01-02") << "exactly fits";
    EXPECT_EQ(r, 0);
    EXPECT_EQ(toChar(sDate, "YYYY-MM-DD", 1, &r), "");
    EXPECT_EQ(r, -1);
    EXPECT_EQ(toChar(sDate, "\"abc\"", 3, &r), "ab");
    EXPECT_EQ(r, -1);
}

TEST(MtdToChar, ChecksFieldsFromThePeerBeforeUsingThem)
{
    // Month 13..15 and day 0 or beyond the month can arrive in a DATE from the server.
    const struct {
        int mMonth, mDay;
    } kBad[] = {{0, 1}, {13, 1}, {15, 1}, {2, 30}, {1, 0}};
    for (const auto &b : kBad) {
        mtdDateValue sDate{};
        sDate.mYear = 2021;
        // Packed by hand, since the helper date() expects MakeDate to accept its fields.
        sDate.mMonDayHour = static_cast<uint16_t>((b.mMonth << 10) | (b.mDay << 5));
        // Each of these models needs a month name or a day count, which a bad month or day would
        // put out of range.
        for (const char *sModel : {"MONTH", "MON", "RM", "DAY", "DDD", "WW", "IW", "D"}) {
            int32_t r = 0;
            toChar(sDate, sModel, 128, &r);
            EXPECT_EQ(r, -1) << b.mMonth << "/" << b.mDay << " by " << sModel;
            EXPECT_EQ(vqiGetErrorCode(), MTD_ERR_INVALID_DATE);
        }
        EXPECT_EQ(toChar(sDate, "YYYY HH24"), "2021 00") << "no calendar element: no calendar check";
    }
    mtdDateValue sHour{};
    // 31 is the largest hour that five bits can hold. It is refused even though YYYY does not
    // print the hour, unlike a bad month or day, which matters only to the calendar elements.
    sHour.mMonDayHour = static_cast<uint16_t>((1 << 10) | (1 << 5) | 31);
    int32_t r = 0;
    toChar(sHour, "YYYY", 128, &r);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(vqiGetErrorCode(), MTD_ERR_INVALID_DATE);
}

// Writes a date by a model and reads it back by the same one. The flags say which parts the text
// carries; the parts it lacks are expected as zero.
TEST(MtdDateText, RoundTripsThroughEveryReadableElement)
{
    const struct {
        const char *mModel;
        bool mDate;             // year, month and day come back
        bool mTime;             // hour, minute and second come back
        uint32_t mMicroDivisor; // 0: no fraction; else the fraction comes back cut to this unit
    } kModels[] = {
        {"YYYY-MM-DD HH24:MI:SS.FF6", true, true, 1},
        {"FMYYYY-MM-DD HH24:MI:SS.SSSSSS", true, true, 1},
        {"DD Month YYYY HH12:MI:SS AM FF3", true, true, 1000},
        {"DD mon SYYYY HH:MI:SSSSSSSS", true, true, 1},
        {"FMDD Mon YYYY HH24:MI:SS.SSSSSS", true, true, 1},
        {"YYYY-DDD SSSSS", true, true, 0},
        {"Y,YYY RM DD", true, false, 0},
        {"RRRR MM DD", true, false, 0},
        {"YYYY-MM-DD\"T\"HH24MISS", true, true, 0},
        {"HH24:MI:SS.FF1", false, true, 100000},
    };
    // The dates cover a leap day, both ends of the 12-hour clock (00:30 and 12:00) and the last
    // second of a year. All have four-digit years, which Y,YYY and RRRR read back unchanged.
    const mtdDateValue kDates[] = {
        date(2020, 1, 2, 3, 4, 5, 6000), date(1999, 12, 31, 23, 59, 59, 999000), date(1600, 2, 29, 12, 0, 0, 0),
        date(2400, 7, 15, 0, 30, 1, 1000), date(1583, 10, 15, 13, 1, 59, 0),
    };
    for (const auto &m : kModels) {
        for (const mtdDateValue &sDate : kDates) {
            // Reading knows no fill mode: text written with FM is read by the same model
            // without it, since reading a number takes up to its digit count.
            std::string sText = toChar(sDate, m.mModel);
            std::string sReadModel = m.mModel;
            // Tests for a leading FM only; one in the middle of a model would stay in.
            if (sReadModel.rfind("FM", 0) == 0) {
                sReadModel.erase(0, 2);
            }
            mtdDateValue sBack;
            ASSERT_EQ(toDate(sText, sReadModel, &sBack), 0)
                << sText << " by " << m.mModel << std::hex << " " << vqiGetErrorCode();
            mtdDateValue sExpected{};
            if (m.mDate) {
                sExpected.mYear = sDate.mYear;
                // Clears the low five bits, the hour, which comes back only if the model carries
                // the time.
                sExpected.mMonDayHour = sDate.mMonDayHour & static_cast<uint16_t>(~0x1Fu);
            }
            if (m.mTime) {
                sExpected.mMonDayHour |= static_cast<uint16_t>(MTD_DATE_GET_HOUR(&sDate));
                // Keeps minute and second and drops the low 20 bits, the microseconds.
                sExpected.mMinSecMic = sDate.mMinSecMic & ~0xFFFFFu;
            }
            if (m.mMicroDivisor != 0) {
                // Integer division cuts as writing does: by FF1, 999000 / 100000 * 100000 gives
                // 900000.
                sExpected.mMinSecMic |= MTD_DATE_GET_MICROSECOND(&sDate) / m.mMicroDivisor * m.mMicroDivisor;
            }
            EXPECT_EQ(show(sBack), show(sExpected)) << sText << " by " << m.mModel;
        }
    }
}

}  // namespace
