// The DATE data-type module through its record's slots: literals, order with NULL
// last in memory and stored forms, hashing, validation against the proleptic calendar,
// selectivity, text by a model, the compiled loader format in both directions, the
// other vendor's 7-byte form and stored images.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "core/vqi/vqi.h"
#include "mt/mtcc/mtc.h"
#include "mtdTestDate.h"

namespace {

using zeph::test::showDate;

const mtdModule &M = mtcdDate;

// Serves only for dates that MakeDate accepts. A refusal is recorded but does not stop the test,
// and the value is still returned. Out-of-range fields are therefore packed by hand in the tests.
mtdDateValue date(int16_t aYear, uint8_t aMonth, uint8_t aDay, uint8_t aHour = 0, uint8_t aMinute = 0,
                  uint8_t aSecond = 0, uint32_t aMicro = 0)
{
    mtdDateValue sDate{};
    EXPECT_EQ(mtdDateInterfaceMakeDate(&sDate, aYear, aMonth, aDay, aHour, aMinute, aSecond, aMicro), 0);
    return sDate;
}

// A DATE as a stored image: each field least significant byte first.
void storedImage(const mtdDateValue &aDate, uint8_t *aImage)
{
    // The cast turns a negative year into a plain bit pattern: -1 is stored as FF FF, and 2020
    // (0x07E4) as E4 07.
    uint16_t y = (uint16_t)aDate.mYear;
    aImage[0]  = (uint8_t)y;
    aImage[1]  = (uint8_t)(y >> 8);
    aImage[2]  = (uint8_t)aDate.mMonDayHour;
    aImage[3]  = (uint8_t)(aDate.mMonDayHour >> 8);
    for (int i = 0; i < 4; i++) {
        aImage[4 + i] = (uint8_t)(aDate.mMinSecMic >> (8 * i));
    }
}

// Clears the error first, so that a code read after a refusal belongs to this call. aSize is the
// length claimed for the value and need not be true: 7 is passed to provoke the size check.
int32_t validate(const mtdDateValue &aDate, uint32_t aSize = 8)
{
    mtcColumn    sColumn{};
    mtdDateValue sCopy = aDate;
    vqiClearError();
    return M.validate(&sColumn, &sCopy, aSize);
}

// Compares the slot with std::chrono for each year, month and day from 1583 to 2400, including
// days a month lacks. The 1582 changeover is tested apart, since chrono's calendar is purely
// Gregorian and knows no gap.
TEST(DateModule, ValidationAgreesWithTheProlepticCalendar)
{
    using namespace std::chrono;
    uint32_t sDays = 0;
    for (int y = 1583; y <= 2400; y++) {
        for (unsigned m = 1; m <= 12; m++) {
            for (unsigned d = 1; d <= 31; d++) {
                mtdDateValue sDate{};
                sDate.mYear       = (int16_t)y;
                // The month starts at bit 10, the day at bit 5, and the hour fills the low five
                // bits: 31 December at 23h is 12288 + 992 + 23 = 13303. The time is the latest
                // legal one, so a refusal points to the date.
                sDate.mMonDayHour = (uint16_t)((m << 10) | (d << 5) | 23);
                sDate.mMinSecMic  = (59u << 26) | (59u << 20) | 999999u;
                bool sOk          = year_month_day{year{y}, month{m}, day{d}}.ok();
                ASSERT_EQ(validate(sDate) == 0, sOk) << showDate(sDate);
                if (!sOk) {
                    ASSERT_EQ(vqiGetErrorCode(), MTD_ERR_INVALID_DATE);
                }
                sDays += sOk ? 1 : 0;
            }
        }
    }
    // 818 years of 365 days plus 199 leap days make 298769. Together with the assertion in the
    // loop, this shows that the slot accepted each real day of the span.
    EXPECT_EQ(sDays, (uint32_t)(sys_days{year{2401} / 1 / 1} - sys_days{year{1583} / 1 / 1}).count());

    // The ten days dropped in October 1582 are packed by hand so that the raw day reaches the
    // slot. Their neighbours, the 4th and the 15th, must pass.
    for (uint8_t d = 5; d <= 14; d++) {
        mtdDateValue sGap{};
        sGap.mYear       = 1582;
        sGap.mMonDayHour = (uint16_t)((10 << 10) | (d << 5));
        EXPECT_EQ(validate(sGap), -1) << (int)d;
    }
    EXPECT_EQ(validate(date(1582, 10, 4)), 0);
    EXPECT_EQ(validate(date(1582, 10, 15)), 0);
    EXPECT_EQ(validate(date(1500, 2, 29)), 0);  // a Julian leap year
    EXPECT_EQ(validate(date(2000, 2, 29)), 0);
    EXPECT_EQ(validate(mtcdDateNull), 0);

    struct Bad {
        uint16_t mMonDayHour;
        uint32_t mMinSecMic;
    };
    // Each entry breaks one field: month 0 and 13, day 0, hour 24, minute 60, second 60,
    // microsecond 1000000. The bad numbers still fit their bit fields (1000000 is below 2^20 =
    // 1048576), so none spills into a neighbouring field.
    const Bad sBad[] = {
        {(0 << 10) | (1 << 5), 0},  {(13 << 10) | (1 << 5), 0},     {(1 << 10) | (0 << 5), 0},
        {(1 << 10) | (1 << 5) | 24, 0}, {(1 << 10) | (1 << 5), 60u << 26}, {(1 << 10) | (1 << 5), 60u << 20},
        {(1 << 10) | (1 << 5), 1000000},
    };
    for (const Bad &b : sBad) {
        mtdDateValue sDate{2020, b.mMonDayHour, b.mMinSecMic};
        EXPECT_EQ(validate(sDate), -1) << showDate(sDate);
        EXPECT_EQ(vqiGetErrorCode(), MTD_ERR_INVALID_DATE);
    }
    // A wrong length has a code of its own, while a null value pointer is reported like a bad
    // field.
    EXPECT_EQ(validate(date(2020, 1, 1), 7), -1);
    EXPECT_EQ(vqiGetErrorCode(), MTD_ERR_INVALID_STORED_DATE);
    mtcColumn sColumn{};
    EXPECT_EQ(M.validate(&sColumn, nullptr, 8), -1);
    EXPECT_EQ(vqiGetErrorCode(), MTD_ERR_INVALID_DATE);
}

// The values are listed in ascending order, so comparing two indexes gives the expected result for
// each pair, equal ones included.
TEST(DateModule, OrderPutsNullLastInEveryForm)
{
    const mtdDateValue sNull = mtcdDateNull;
    // Years -1, 0 and 1 need a signed comparison: taken as unsigned, the stored FF FF of -1 would
    // sort after 2020. The later entries check that the month outweighs the hour, and the hour the
    // microsecond.
    const mtdDateValue sOrdered[] = {date(-1, 12, 31), date(0, 1, 1), date(1, 1, 1), date(2020, 1, 1),
                                     date(2020, 1, 1, 0, 0, 0, 1), date(2020, 1, 1, 1), date(2020, 2, 1),
                                     sNull};
    const uint32_t n = sizeof(sOrdered) / sizeof(sOrdered[0]);
    // The four arrays run in parallel by f; entry 1, for example, takes a stored left side and an
    // in-memory right side. logicalComp stands last because it has no descending partner here,
    // hence the f < 3 below.
    const mtdCompareFunc sAsc[]  = {M.keyMtdMtdAsc, M.keyStoredMtdAsc, M.keyStoredStoredAsc, M.logicalComp};
    const mtdCompareFunc sDesc[] = {M.keyMtdMtdDesc, M.keyStoredMtdDesc, M.keyStoredStoredDesc};
    const bool sLeftStored[]  = {false, true, true, false};
    const bool sRightStored[] = {false, false, true, false};
    for (uint32_t i = 0; i < n; i++) {
        for (uint32_t j = 0; j < n; j++) {
            int32_t sExpect = i < j ? -1 : (i > j ? 1 : 0);
            bool    sAnyNull = i == n - 1 || j == n - 1;
            for (uint32_t f = 0; f < 4; f++) {
                uint8_t      sLeftImage[8];
                uint8_t      sRightImage[8];
                storedImage(sOrdered[i], sLeftImage);
                storedImage(sOrdered[j], sRightImage);
                mtdValueInfo sLeft  = {nullptr, sLeftStored[f] ? (const void *)sLeftImage : &sOrdered[i], 8, 1};
                mtdValueInfo sRight = {nullptr, sRightStored[f] ? (const void *)sRightImage : &sOrdered[j], 8, 1};
                EXPECT_EQ(sAsc[f](&sLeft, &sRight), sExpect) << i << " " << j << " form " << f;
                if (f < 3) {
                    // Descending flips the sign except where NULL takes part. For i = 7 (NULL) and
                    // j = 0 both directions give 1, so NULL stays last; NULL against NULL gives 0.
                    EXPECT_EQ(sDesc[f](&sLeft, &sRight), sAnyNull ? sExpect : -sExpect) << i << " " << j;
                }
            }
        }
    }
}

// Rebuilds the hash step by step to pin its recipe: two bytes of year, one byte each for month,
// day, hour, minute and second, then four bytes of microseconds, each step seeded with the one
// before. The packed words themselves are not hashed.
TEST(DateModule, HashFollowsTheFields)
{
    mtdDateValue a = date(2020, 1, 2, 3, 4, 5, 6);
    mtdDateValue b = a;
    EXPECT_EQ(M.hash(mtcHashInitialValue, nullptr, &a, 1), M.hash(mtcHashInitialValue, nullptr, &b, 1));
    uint32_t h = mtcHash(mtcHashInitialValue, (const uint8_t *)&a.mYear, 2);
    for (uint8_t part : {1, 2, 3, 4, 5}) {
        h = mtcHash(h, &part, 1);
    }
    uint32_t sMicro = 6;
    h = mtcHash(h, (const uint8_t *)&sMicro, 4);
    EXPECT_EQ(M.hash(mtcHashInitialValue, nullptr, &a, 1), h);
    b = date(2020, 1, 2, 3, 4, 5, 7);
    EXPECT_NE(M.hash(mtcHashInitialValue, nullptr, &a, 1), M.hash(mtcHashInitialValue, nullptr, &b, 1));
}

TEST(DateModule, SizesNullEndianAndStoredImages)
{
    uint32_t sSize = 0, sArgs = 0;
    int32_t  sPrecision = 0, sScale = 0;
    // The second argument carries the number of type arguments: DATE takes none, so 0 gives size 8
    // and 1 is refused.
    EXPECT_EQ(M.estimate(&sSize, &sArgs, &sPrecision, &sScale), 0);
    EXPECT_EQ(sSize, 8u);
    sArgs = 1;
    vqiClearError();
    EXPECT_EQ(M.estimate(&sSize, &sArgs, &sPrecision, &sScale), -1);
    EXPECT_EQ(vqiGetErrorCode(), MTD_ERR_DOES_NOT_FIT);

    mtdDateValue sDate = date(2020, 5, 6, 7, 8, 9, 10);
    EXPECT_EQ(M.actualSize(nullptr, &sDate, 1), 8u);
    EXPECT_FALSE(M.isNull(nullptr, &sDate, 1));
    M.null(nullptr, &sDate, 1);
    EXPECT_TRUE(M.isNull(nullptr, &sDate, 1));
    EXPECT_EQ(M.nullValueSize(), 8u);
    EXPECT_EQ(M.headerSize(), 0u);

    uint8_t sBytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    M.endian(sBytes);
    // The two 2-byte fields and the 4-byte field are each reversed on their own, not the eight
    // bytes as a whole. A second call restores the input.
    const uint8_t sSwapped[8] = {2, 1, 4, 3, 8, 7, 6, 5};
    EXPECT_EQ(memcmp(sBytes, sSwapped, 8), 0);
    M.endian(sBytes);
    const uint8_t sBack[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(memcmp(sBytes, sBack, 8), 0);

    // sOut starts as a real date, so a NULL found afterwards must have been written by the call.
    // Stored length 0 means NULL and 8 copies the value; 7 and 9 fail with the same code, although
    // 7 is short.
    mtdDateValue sOut  = date(1999, 1, 1);
    mtdDateValue sFrom = date(2020, 1, 2);
    EXPECT_EQ(M.storedValue2MtdValue(8, &sOut, 0, 0, &sFrom), 0);
    EXPECT_TRUE(M.isNull(nullptr, &sOut, 1));
    EXPECT_EQ(M.storedValue2MtdValue(8, &sOut, 0, 8, &sFrom), 0);
    EXPECT_EQ(memcmp(&sOut, &sFrom, 8), 0);
    for (uint32_t sLength : {7u, 9u}) {
        vqiClearError();
        EXPECT_EQ(M.storedValue2MtdValue(8, &sOut, 0, sLength, &sFrom), -1);
        EXPECT_EQ(vqiGetErrorCode(), MTD_ERR_STORED_TOO_LONG);
    }
}

// The slot gives the share of the column's range that a condition covers, with each maximum passed
// before its minimum. sHigh lies beyond the column's maximum and is cut to it: from 6 to 11
// January over 1 to 11 January is 5 / 10. At the end, noon adds half a day: 0.5 / 10 = 0.05.
TEST(DateModule, SelectivityOfRanges)
{
    mtdDateValue sMin = date(2020, 1, 1), sMax = date(2020, 1, 11);
    mtdDateValue sLow = date(2020, 1, 6), sHigh = date(2020, 12, 31);
    EXPECT_DOUBLE_EQ(M.selectivity(&sMax, &sMin, &sHigh, &sLow), 0.5);
    mtdDateValue sLow2 = date(2021, 1, 1), sHigh2 = date(2021, 12, 31);
    EXPECT_EQ(M.selectivity(&sMax, &sMin, &sHigh2, &sLow2), 0.0);
    mtdDateValue sWide1 = date(2019, 1, 1), sWide2 = date(2021, 1, 1);
    EXPECT_EQ(M.selectivity(&sMax, &sMin, &sWide2, &sWide1), 1.0);
    mtdDateValue sNull = mtcdDateNull;
    // One third is the fallback when no share can be computed: a NULL bound, or a column whose
    // minimum equals its maximum, which would mean dividing by zero.
    EXPECT_DOUBLE_EQ(M.selectivity(&sMax, &sMin, &sHigh, &sNull), 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(M.selectivity(&sMin, &sMin, &sMin, &sMin), 1.0 / 3.0);
    mtdDateValue sNoon = date(2020, 1, 6, 12);
    EXPECT_DOUBLE_EQ(M.selectivity(&sMax, &sMin, &sNoon, &sLow), 0.05);
}

// The slot rounds sOffset up to a multiple of 4, records that place in the column and moves
// sOffset past the eight bytes: 1 becomes 4, then 12. sResult tells whether there was room, the
// return value whether the text could be read.
TEST(DateModule, LiteralsByTheTemplateModel)
{
    const char  *sModel    = "YYYY-MM-DD HH24:MI:SS";
    mtcTemplate  sTemplate = {};
    sTemplate.dateFormat    = (const uint8_t *)sModel;
    sTemplate.dateFormatLen = (uint32_t)strlen(sModel);
    alignas(8) uint8_t sBuffer[24];
    memset(sBuffer, 0xEE, sizeof(sBuffer));
    mtcColumn sColumn{};
    uint32_t  sOffset = 1;
    int32_t   sResult = 9;
    const char *sText = "2020-01-02 03:04:05";
    ASSERT_EQ(M.value(&sTemplate, &sColumn, sBuffer, &sOffset, sizeof(sBuffer), sText, (uint32_t)strlen(sText),
                      &sResult), 0);
    EXPECT_EQ(sResult, 0);
    EXPECT_EQ(sColumn.offset, 4u);
    EXPECT_EQ(sOffset, 12u);
    EXPECT_EQ(sTemplate.dateFormatRef, 1);
    mtdDateValue sDate;
    memcpy(&sDate, sBuffer + 4, 8);
    EXPECT_EQ(showDate(sDate), "2020-01-02 03:04:05.000000");

    // The next value does not fit: the result says so and nothing is written.
    sOffset = 17;
    ASSERT_EQ(M.value(&sTemplate, &sColumn, sBuffer, &sOffset, sizeof(sBuffer), sText, 19, &sResult), 0);
    // 17 rounds up to 20, and 20 + 8 = 28 exceeds the 24 bytes. Lack of room is not an error, so
    // the call still returns 0.
    EXPECT_EQ(sResult, -1);
    EXPECT_EQ(sOffset, 17u);
    EXPECT_EQ(sBuffer[20], 0xEE);

    sOffset = 12;
    ASSERT_EQ(M.value(&sTemplate, &sColumn, sBuffer, &sOffset, sizeof(sBuffer), "", 0, &sResult), 0);
    EXPECT_EQ(sResult, 0);
    memcpy(&sDate, sBuffer + 12, 8);
    EXPECT_TRUE(mtdDateIsNull(&sDate));

    sOffset = 0;
    vqiClearError();
    EXPECT_EQ(M.value(&sTemplate, &sColumn, sBuffer, &sOffset, sizeof(sBuffer), "2020-13-01 00:00:00", 19,
                      &sResult), -1);
    EXPECT_NE(vqiGetErrorCode(), 0x42000000u);
}

// sLength goes in as the room for the text with its terminator and comes out as the length without
// it, so "2020-01-02" needs 11. aCapacity must not exceed the 80 bytes of sText. aRet is filled
// before the error return, so it can be checked after "ERR" too.
std::string encodeDate(const mtdDateValue &aDate, const char *aModel, uint32_t aCapacity = 64, int32_t *aRet = nullptr)
{
    uint8_t      sText[80];
    uint32_t     sLength = aCapacity;
    int32_t      sRet    = 9;
    mtdDateValue sCopy   = aDate;
    int32_t sRc = M.encode(nullptr, &sCopy, 8, (uint8_t *)aModel, (uint32_t)strlen(aModel), sText, &sLength, &sRet);
    if (aRet != nullptr) {
        *aRet = sRet;
    }
    if (sRc != 0) {
        return "ERR";
    }
    EXPECT_EQ(sLength, strlen((const char *)sText));
    return std::string((const char *)sText, sLength);
}

// The call returns 0 even when the compiled text is too long; only sRet tells. sLength starts at
// 999, yet 255 bytes are refused in CompiledFormats, so the limit does not come from the caller,
// whose buffer must be large enough for it.
std::string compile(const std::string &aModel, int32_t *aRet = nullptr)
{
    uint8_t  sCompiled[256];
    uint32_t sLength = 999;
    int32_t  sRet    = 9;
    EXPECT_EQ(M.compileFmt(nullptr, sCompiled, &sLength, (uint8_t *)aModel.data(), (uint32_t)aModel.size(), &sRet),
              0);
    if (aRet != nullptr) {
        *aRet = sRet;
    }
    return sRet == 0 ? std::string((const char *)sCompiled, sLength) : "FAIL";
}

// The decoded date, or "ERR code".
std::string decode(const std::string &aCompiled, const std::string &aText)
{
    mtdDateValue sDate;
    // The fill is not zero on purpose: fields that the format does not name are expected as 0, so
    // the slot has to clear them itself.
    memset(&sDate, 0x55, sizeof(sDate));
    uint32_t sSize   = 8;
    int32_t  sResult = 9;
    vqiClearError();
    int32_t sRc = M.decode(nullptr, nullptr, &sDate, &sSize, (uint8_t *)aCompiled.data(), (uint32_t)aCompiled.size(),
                           (uint8_t *)aText.data(), (uint32_t)aText.size(), &sResult);
    if (sRc != 0) {
        EXPECT_EQ(sResult, -1);
        EXPECT_EQ(sSize, 0u);
        char s[32];
        snprintf(s, sizeof(s), "ERR %08X", vqiGetErrorCode());
        return s;
    }
    EXPECT_EQ(sResult, 0);
    EXPECT_EQ(sSize, 8u);
    return showDate(sDate);
}

TEST(DateModule, EncodeByAModel)
{
    mtdDateValue sDate = date(2020, 1, 2, 3, 4, 5, 6);
    EXPECT_EQ(encodeDate(sDate, "YYYY-MM-DD HH24:MI:SS.FF6"), "2020-01-02 03:04:05.000006");
    int32_t sRet = 9;
    EXPECT_EQ(encodeDate(mtcdDateNull, "YYYY", 64, &sRet), "");
    EXPECT_EQ(sRet, 0);
    EXPECT_EQ(encodeDate(sDate, "YYYY-MM-DD", 5, &sRet), "ERR");
    EXPECT_EQ(sRet, -1);
    EXPECT_EQ(encodeDate(sDate, "YYYY-MM-DD", 11, &sRet), "2020-01-02");
}

// Date codes, in either letter case, become a percent sign, a width and a letter; other text is
// copied as it stands. The longest code is taken from the left: five S give SS, SS and a literal
// S. HH24 is not a code here, so hh24 becomes %2H followed by a literal 24.
TEST(DateModule, CompiledFormats)
{
    EXPECT_EQ(compile("YYYY-MM-DD HH:MI:SS"), "%4Y-%2M-%2D %2H:%2m:%2S");
    EXPECT_EQ(compile("yyyy/mon/dd hh24"), "%4Y/%3M/%2D %2H24");
    EXPECT_EQ(compile("SSSSSS SSSSS SSS S"), "%6U %2S%2SS %2SS S");
    EXPECT_EQ(compile("YYY YY Y D H M"), "%2YY %2Y Y D H M");
    EXPECT_EQ(compile(""), "");

    int32_t sRet = 0;
    std::string sCodes;
    // Each DD grows to three characters: 84 of them make 252 and fit, 85 make 255 and do not.
    // Plain text meets the same limit, which therefore applies to the output.
    for (int i = 0; i < 84; i++) {
        sCodes += "DD";
    }
    EXPECT_EQ(compile(sCodes).size(), 252u);
    EXPECT_EQ(compile(sCodes + "DD", &sRet), "FAIL");
    EXPECT_EQ(sRet, -1);
    EXPECT_EQ(compile(std::string(254, 'x')).size(), 254u);
    EXPECT_EQ(compile(std::string(255, 'x'), &sRet), "FAIL");
}

// The two models of a case differ because the loader writes HH for the 24-hour clock and SSSSSS
// for microseconds, where encode is given HH24 and FF6. The two-digit year 87 must come back as
// 1987.
TEST(DateModule, CompiledFormatRoundTrips)
{
    struct Case {
        const char  *mEncodeModel;
        const char  *mLoaderModel;
        mtdDateValue mDate;
    };
    const Case sCases[] = {
        {"YYYY-MM-DD HH24:MI:SS.FF6", "YYYY-MM-DD HH:MI:SS.SSSSSS", date(2020, 1, 2, 3, 4, 5, 6)},
        {"DD-MON-YY HH24.MI", "DD-MON-YY HH.MI", date(1987, 12, 31, 23, 59)},
        {"MM/DD/YYYY", "MM/DD/YYYY", date(1, 7, 4)},
        {"YYYY/MM/DD HH24:MI:SS", "YYYY/MM/DD HH:MI:SS", date(2400, 2, 29, 12, 30, 45)},
    };
    for (const Case &sCase : sCases) {
        std::string sText     = encodeDate(sCase.mDate, sCase.mEncodeModel);
        std::string sCompiled = compile(sCase.mLoaderModel);
        EXPECT_EQ(decode(sCompiled, sText), showDate(sCase.mDate)) << sText << " by " << sCompiled;
    }
    EXPECT_EQ(decode(compile("YYYY-MM-DD"), "2020-02-30"), "2020-02-30 00:00:00.000000");  // no calendar check
    // %% matches one percent sign, and text beyond the end of the format is ignored.
    EXPECT_EQ(decode("%2D%%", "07%left over"), "0-00-07 00:00:00.000000");
    // Every digit that follows is read: run-together fields do not split.
    EXPECT_EQ(decode(compile("YYYYMMDD"), "20200102"), "ERR 2101F01D");
}

// A width is the least text a code needs, not the most it reads: %4Y refuses 123 but takes in all
// five digits of 99999, and %2Y reads 100 as the year 2000. Month names must be in capitals: FEB
// is read, Jan is not. A number too long for an integer must be refused, not wrapped round.
TEST(DateModule, DecodeRefusals)
{
    struct Case {
        const char *mCompiled;
        const char *mText;
        const char *mExpect;
    };
    const Case sCases[] = {
        {"%4Y", "99999", "ERR 2101F01D"},   // would not fit the 16-bit year
        {"%4Y", "-32768", "ERR 2101F01D"},  // the NULL's year
        {"%4Y", "-32767", "-32767-00-00 00:00:00.000000"},
        {"%4Y", "99999999999999999999999", "ERR 2101F01D"},
        {"%2Y", "100", "2000-00-00 00:00:00.000000"},
        {"%2Y", "101", "ERR 2101F01D"},
        {"%2M", "13", "ERR 2102402F"},
        {"%2M", "00", "ERR 2102402F"},
        {"%2D", "32", "ERR 21025030"},
        {"%2H", "24", "ERR 21034037"},
        {"%2m", "60", "ERR 21027032"},
        {"%2S", "60", "ERR 21028033"},
        {"%6U", "1000000", "ERR 21029034"},
        {"%3M", "Jan", "ERR 2101E01C"},
        {"%3M", "FEB", "0-02-00 00:00:00.000000"},
        {"%2Q", "12", "ERR 2101E01C"},
        {"%4Y", "123", "ERR 2101E01C"},  // too little text for the code
        {"%2", "12", "ERR 2101E01C"},
        {"-", "+", "ERR 2101F01D"},
        {"--", "-", "ERR 2101F01D"},
        {"%%", "x", "ERR 2101F01D"},
    };
    for (const Case &sCase : sCases) {
        EXPECT_EQ(decode(sCase.mCompiled, sCase.mText), sCase.mExpect) << sCase.mCompiled << " " << sCase.mText;
    }
    mtdDateValue sDate;
    // A target that is too small is not an error: the call returns 0 and only the result is -1,
    // unlike the refusals above.
    uint32_t     sSize   = 7;
    int32_t      sResult = 0;
    EXPECT_EQ(M.decode(nullptr, nullptr, &sDate, &sSize, (uint8_t *)"%2D", 3, (uint8_t *)"01", 2, &sResult), 0);
    EXPECT_EQ(sResult, -1);
}

TEST(DateModule, SevenByteForm)
{
    alignas(8) uint8_t sBuffer[24];
    mtcColumn          sColumn{};
    uint32_t           sOffset = 2;
    int32_t            sResult = 9;
    // Century and year carry 100 extra, and hour, minute and second 1 extra: 120, 120 gives 2020,
    // and 4, 5, 6 gives 03:04:05. Month and day stand as they are.
    const uint8_t      sBytes[7] = {120, 120, 1, 2, 4, 5, 6};
    ASSERT_EQ(M.valueFromOtherVendor(&sColumn, sBuffer, &sOffset, sizeof(sBuffer), sBytes, 7, &sResult), 0);
    EXPECT_EQ(sResult, 0);
    EXPECT_EQ(sColumn.offset, 4u);
    EXPECT_EQ(sOffset, 12u);
    mtdDateValue sDate;
    memcpy(&sDate, sBuffer + 4, 8);
    EXPECT_EQ(showDate(sDate), "2020-01-02 03:04:05.000000");

    sOffset = 12;
    // Length -1 marks NULL, whatever the seven bytes hold.
    ASSERT_EQ(M.valueFromOtherVendor(&sColumn, sBuffer, &sOffset, sizeof(sBuffer), sBytes, -1, &sResult), 0);
    memcpy(&sDate, sBuffer + 12, 8);
    EXPECT_TRUE(mtdDateIsNull(&sDate));

    sOffset = 17;
    ASSERT_EQ(M.valueFromOtherVendor(&sColumn, sBuffer, &sOffset, sizeof(sBuffer), sBytes, 7, &sResult), 0);
    EXPECT_EQ(sResult, -1);

    sOffset = 0;
    vqiClearError();
    EXPECT_EQ(M.valueFromOtherVendor(&sColumn, sBuffer, &sOffset, sizeof(sBuffer), sBytes, 6, &sResult), -1);
    EXPECT_EQ(vqiGetErrorCode(), MTD_ERR_DOES_NOT_FIT);
    // 30 February does not exist, and an hour byte of 0 would mean hour -1. Both fail the call
    // itself.
    const uint8_t sBadDay[7]  = {120, 120, 2, 30, 1, 1, 1};
    const uint8_t sBadHour[7] = {120, 120, 1, 2, 0, 1, 1};
    for (const uint8_t *sBad : {sBadDay, sBadHour}) {
        sOffset = 0;
        EXPECT_EQ(M.valueFromOtherVendor(&sColumn, sBuffer, &sOffset, sizeof(sBuffer), sBad, 7, &sResult), -1);
        EXPECT_EQ(sResult, -1);
    }
}

TEST(DateModule, DecodeDefaultReadsThroughTheColumnsModule)
{
    const char  *sModel    = "YYYY-MM-DD";
    mtcTemplate  sTemplate = {};
    sTemplate.dateFormat    = (const uint8_t *)sModel;
    sTemplate.dateFormatLen = 10;
    mtcColumn sColumn{};
    // The value is read through this pointer, so it must be set before the call. The text follows
    // the template's model; the format argument "ignored" has no effect.
    sColumn.module = &mtcdDate;
    alignas(8) uint8_t sValue[8];
    uint32_t sSize   = 8;
    int32_t  sResult = 9;
    EXPECT_EQ(mtdDecodeDefault(&sTemplate, &sColumn, sValue, &sSize, (uint8_t *)"ignored", 7, (uint8_t *)"2021-03-04",
                               10, &sResult), 0);
    EXPECT_EQ(sResult, 0);
    mtdDateValue sDate;
    memcpy(&sDate, sValue, 8);
    EXPECT_EQ(showDate(sDate), "2021-03-04 00:00:00.000000");
}

}  // namespace
