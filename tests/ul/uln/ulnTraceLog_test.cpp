// Driver trace log: level switch, file naming by the hour, record bytes, and the file's
// safety (owner-only, no symbolic link followed). Runs in a temp directory with a fixed
// clock.
#include "ul/uln/ulnTraceLog.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnStmt.h"

#include "support/zeph_test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

namespace {

// Drives the trace log through its environment variables and compares the files it leaves behind.
// The fixture installs a clock that returns gFixedNow, so a test moves time by assigning to it and
// can predict file names and time stamps exactly. Level and prefix must be in the environment
// before the log is started, and the log is closed before its text is read. The last two tests
// cover the handle text that is placed in each record.
vqpTimeValue gFixedNow;

vqp_rc_t fixedClock(vqpTimeValue *aTime)
{
    *aTime = gFixedNow;
    return VQP_RC_SUCCESS;
}

// Seconds of a local calendar time.
int64_t localSeconds(int aYear, int aMonth, int aDay, int aHour, int aMinute, int aSecond)
{
    // The structure counts years from 1900 and months from 0. A daylight saving flag of -1 lets
    // mktime work out the setting, so the local hour comes out as given in any time zone.
    struct tm sTm = {};
    sTm.tm_year = aYear - 1900;
    sTm.tm_mon = aMonth - 1;
    sTm.tm_mday = aDay;
    sTm.tm_hour = aHour;
    sTm.tm_min = aMinute;
    sTm.tm_sec = aSecond;
    sTm.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&sTm));
}

// Writes a record without a context, so its handle text is the dashed placeholder. It calls the
// writer directly and not through the macro, so records dropped in these tests are dropped by the
// writer's own level check.
void writeRecord(int32_t aLevel, const void *aData, int32_t aLength, const char *aCaller, const char *aFormat, ...)
{
    char sHandle[ULN_TRACE_LOG_HANDLE_TEXT_SIZE];
    ulnTraceLogHandleText(sHandle, VQP_FALSE, nullptr, 0, nullptr);
    va_list sArgs;
    va_start(sArgs, aFormat);
    ulnTraceLogWriteV(sHandle, aLevel, aCaller, aData, aLength, aFormat, sArgs);
    va_end(sArgs);
}

class TraceLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The microseconds are 42999 so that cutting to milliseconds gives 042, where rounding
        // would give 043.
        gFixedNow = {.mSec = localSeconds(2026, 3, 5, 14, 7, 9), .mUsec = 42999};
        ulnTraceLogSetClock(fixedClock);
        mPrefix = (mDir.path() / "trc").string();
    }
    void TearDown() override
    {
        // The environment and the clock belong to the whole process, so both are restored for
        // later tests.
        unsetenv("ZEPHALON_CLI_TRCLOG_LEVEL");
        unsetenv("ZEPHALON_CLI_TRCLOG_FILE");
        ulnTraceLogSetClock(nullptr);
    }
    // Starts the log with the given level text (null: unset) and our prefix.
    void start(const char *aLevel)
    {
        if (aLevel == nullptr) {
            unsetenv("ZEPHALON_CLI_TRCLOG_LEVEL");
        } else {
            setenv("ZEPHALON_CLI_TRCLOG_LEVEL", aLevel, 1);
        }
        setenv("ZEPHALON_CLI_TRCLOG_FILE", mPrefix.c_str(), 1);
        // Starting the log reads the variables, so they have to be set or removed first.
        ulnInitTraceLog();
    }
    std::string fileAt(const char *aSuffix) const { return mPrefix + aSuffix; }

    zeph::test::TempDir mDir;
    std::string         mPrefix;
};

// Only the beginning of the value counts, and case is ignored. "lo" is one letter short and gives
// 0, while "lowest" still gives 1.
TEST_F(TraceLog, LevelFollowsTheFirstLettersOfTheVariable)
{
    struct Case {
        const char *mValue;
        int32_t     mLevel;
    };
    const Case sCases[] = {
        {nullptr, 0}, {"lo", 0}, {"xyz", 0}, {"", 0},      {"low", 1}, {"LOW", 1},
        {"Low", 1},   {"lowest", 1}, {"Mid", 2}, {"mi", 0}, {"HIGHEST", 3}, {"high", 3},
    };
    for (const Case &sCase : sCases) {
        EXPECT_EQ(ulnTraceLogLevelOf(sCase.mValue), sCase.mLevel) << (sCase.mValue ? sCase.mValue : "(unset)");
    }
}

TEST_F(TraceLog, OffWritesNoFile)
{
    // The cast gives every element of the braced list the same type, without which the loop would
    // not compile.
    for (const char *sLevel : {static_cast<const char *>(nullptr), "lo", "xyz"}) {
        start(sLevel);
        writeRecord(1, nullptr, 0, "ulnConnect", " fail");
        ulnFinalTraceLog();
        // The directory must stay empty, so a log that is off may not even create an empty file.
        EXPECT_TRUE(std::filesystem::is_empty(mDir.path())) << (sLevel ? sLevel : "(unset)");
    }
}

TEST_F(TraceLog, MidWritesLevelsOneAndTwoOnly)
{
    start("Mid");
    writeRecord(1, nullptr, 0, nullptr, "one");
    writeRecord(2, nullptr, 0, nullptr, "two");
    writeRecord(3, nullptr, 0, nullptr, "three");
    ulnFinalTraceLog();
    // The suffix is month, day and hour: 03, 05 and 14.
    std::string sText = zeph::test::readFile(fileAt("_030514.log"));
    // With a null caller the message follows the bracket directly, with no caller column.
    EXPECT_NE(sText.find("] one\n"), std::string::npos) << sText;
    EXPECT_NE(sText.find("] two\n"), std::string::npos) << sText;
    EXPECT_EQ(sText.find("three"), std::string::npos) << sText;
}

TEST_F(TraceLog, RecordBytesWithADumpCutToThirty)
{
    start("HIGHEST");
    uint8_t sData[40];
    for (int i = 0; i < 40; i++) {
        // The values wrap within a byte, for example 0xE0 + 5 * 7 = 259 becomes 3. Bytes above
        // 0x7F are included because printing them as signed would give extra digits.
        sData[i] = static_cast<uint8_t>(0xE0 + i * 7);
    }
    sData[0] = 0xFF;
    writeRecord(3, sData, 40, "ulnFetch", " %d", 0);
    // A dump needs both data and a length, so neither a zero length here nor the null data below
    // adds one.
    writeRecord(1, sData, 0, nullptr, "no dump");
    writeRecord(1, nullptr, 5, nullptr, "no dump either");
    ulnFinalTraceLog();

    char sHead[160];
    // The dashed handle text has 19 characters and is padded on the left to 21.
    snprintf(sHead, sizeof(sHead), "[14:07:09:042| %5d| %llu| %21s] ", static_cast<int>(getpid()),
             static_cast<unsigned long long>(pthread_self()), "--------- ---------");
    std::string sDump = "\n  ";
    for (int i = 0; i < 30; i++) {
        char sHex[4];
        // The four bytes hold two digits, a space and the terminator.
        snprintf(sHex, sizeof(sHex), "%02x ", sData[i]);
        sDump += sHex;
    }
    // The caller name is padded to 18 characters before the bar. The dump stops after 30 of the 40
    // bytes, and the whole file is compared, so stray bytes fail too.
    std::string sExpected = std::string(sHead) + "ulnFetch          | 0" + sDump + "\n" + sHead + "no dump\n" +
                            sHead + "no dump either\n";
    EXPECT_EQ(zeph::test::readFile(fileAt("_030514.log")), sExpected);
    // The line break and two spaces take positions 0 to 2, so the first byte, 0xFF, starts at
    // position 3.
    EXPECT_EQ(sDump.substr(3, 3), "ff ");
}

TEST_F(TraceLog, EachHourStartsANewFile)
{
    start("low");
    gFixedNow = {.mSec = localSeconds(2026, 3, 5, 14, 59, 59), .mUsec = 999000};
    writeRecord(1, nullptr, 0, nullptr, "before");
    // The hour changes while the log is open, so the writer itself has to notice it and switch
    // from _030514 to _030515.
    gFixedNow = {.mSec = localSeconds(2026, 3, 5, 15, 0, 0), .mUsec = 0};
    writeRecord(1, nullptr, 0, nullptr, "after");
    ulnFinalTraceLog();
    std::string sBefore = zeph::test::readFile(fileAt("_030514.log"));
    std::string sAfter = zeph::test::readFile(fileAt("_030515.log"));
    EXPECT_NE(sBefore.find("[14:59:59:999|"), std::string::npos) << sBefore;
    EXPECT_NE(sBefore.find("before"), std::string::npos);
    EXPECT_NE(sAfter.find("[15:00:00:000|"), std::string::npos) << sAfter;
    EXPECT_EQ(sAfter.find("before"), std::string::npos);
}

TEST_F(TraceLog, UnwritableDirectoryDropsRecords)
{
    // The parent directory does not exist, and the log must not create it.
    mPrefix = (mDir.path() / "missing" / "trc").string();
    start("high");
    writeRecord(1, "ab", 2, "ulnConnect", " fail");  // returns quietly
    ulnFinalTraceLog();
    EXPECT_TRUE(std::filesystem::is_empty(mDir.path()));
}

TEST_F(TraceLog, FileIsOwnerOnlyAndNoLinkIsFollowed)
{
    start("low");
    writeRecord(1, nullptr, 0, nullptr, "private");
    struct stat sStat;
    ASSERT_EQ(stat(fileAt("_030514.log").c_str(), &sStat), 0);
    // The mask keeps only the permission bits, which must give read and write to the owner and
    // nothing to others.
    EXPECT_EQ(sStat.st_mode & 0777, 0600u);

    // A link planted at the next hour's name must not lead the record elsewhere.
    std::string sVictim = mDir.write("victim", "untouched");
    std::filesystem::create_symlink(sVictim, fileAt("_030515.log"));
    // Moving to the next hour makes the writer open the name where the link now sits.
    gFixedNow = {.mSec = localSeconds(2026, 3, 5, 15, 0, 1), .mUsec = 0};
    writeRecord(1, nullptr, 0, nullptr, "secret sql text");
    ulnFinalTraceLog();
    EXPECT_EQ(zeph::test::readFile(sVictim), "untouched");
    // The link is still a link, so it was neither followed nor replaced by a regular file.
    EXPECT_TRUE(std::filesystem::is_symlink(fileAt("_030515.log")));
}

TEST_F(TraceLog, DefaultPrefixIsCutToItsField)
{
    unsetenv("ZEPHALON_CLI_TRCLOG_FILE");
    unsetenv("ZEPHALON_CLI_TRCLOG_LEVEL");
    ulnInitTraceLog();
    // With both variables unset the log takes its default prefix and stays off at level 0.
    EXPECT_STREQ(gTraceLogFile.mFileName, "zephalon_cli");
    EXPECT_EQ(gTraceLogFile.mLevel, 0);
    ulnFinalTraceLog();

    std::string sLong(3000, 'p');
    setenv("ZEPHALON_CLI_TRCLOG_FILE", sLong.c_str(), 1);
    ulnInitTraceLog();
    // Of 3000 characters 2047 are kept, which leaves one byte of a 2048-byte field for the
    // terminator.
    EXPECT_EQ(std::string(gTraceLogFile.mFileName), sLong.substr(0, 2047));
    ulnFinalTraceLog();
}

TEST(TraceLogHandleText, NamesTheHandlesOfTheContext)
{
    char sText[ULN_TRACE_LOG_HANDLE_TEXT_SIZE];
    // Plain integers can stand for handles because only their addresses appear in the text.
    int sDbc = 0;
    int sStmt = 0;
    ulnTraceLogHandleText(sText, VQP_FALSE, nullptr, 0, nullptr);
    EXPECT_STREQ(sText, "--------- ---------");
    // A context whose object is null gets its own text, distinct from having no context at all.
    ulnTraceLogHandleText(sText, VQP_TRUE, nullptr, 2, nullptr);
    EXPECT_STREQ(sText, "context object null");
    char sExpected[ULN_TRACE_LOG_HANDLE_TEXT_SIZE];
    ulnTraceLogHandleText(sText, VQP_TRUE, &sDbc, 2, nullptr);
    snprintf(sExpected, sizeof(sExpected), "%p unknown  ", static_cast<void *>(&sDbc));
    EXPECT_STREQ(sText, sExpected);
    // The parent connection is printed first and the statement second, the reverse of the argument
    // order.
    ulnTraceLogHandleText(sText, VQP_TRUE, &sStmt, 3, &sDbc);
    snprintf(sExpected, sizeof(sExpected), "%p %p", static_cast<void *>(&sDbc), static_cast<void *>(&sStmt));
    EXPECT_STREQ(sText, sExpected);
    // Type 1 gives the same dashes as no context, even though an object was passed.
    ulnTraceLogHandleText(sText, VQP_TRUE, &sDbc, 1, nullptr);
    EXPECT_STREQ(sText, "--------- ---------");
}

TEST_F(TraceLog, CallRecordsNameTheirHandles)
{
    start("low");
    // Zeroed structures are enough here. The types and the parent pointer are filled in because
    // the record finds its two handles through them.
    ulnDbc sDbc = {};
    ulnStmt sStmt = {};
    sDbc.mObj.mType = ULN_OBJ_TYPE_DBC;
    sStmt.mObj.mType = ULN_OBJ_TYPE_STMT;
    sStmt.mParentDbc = &sDbc;
    ulnFnContext sContext = {};
    sContext.mHandle.mStmt = &sStmt;
    ULN_TRACE_LOG(&sContext, 1, nullptr, 0, "ulnPrepare", " [%s] fail", "select 1");
    ULN_TRACE_LOG(nullptr, 1, nullptr, 0, "ulnConnect", " fail");
    // The log is at level 1, so this level 2 record must not appear.
    ULN_TRACE_LOG(&sContext, 2, nullptr, 0, "ulnPrepare", " not at this level");
    ulnFinalTraceLog();

    char sHandles[ULN_TRACE_LOG_HANDLE_TEXT_SIZE];
    snprintf(sHandles, sizeof(sHandles), "%p %p", static_cast<void *>(&sDbc), static_cast<void *>(&sStmt));
    std::string sText = zeph::test::readFile(fileAt("_030514.log"));
    char sExpected[256];
    // A field width is only a minimum, so a pair of addresses longer than 21 characters is printed
    // in full.
    snprintf(sExpected, sizeof(sExpected), "| %21s] ulnPrepare        | [select 1] fail\n", sHandles);
    EXPECT_NE(sText.find(sExpected), std::string::npos) << sText;
    // The null context gives the dashed text: one space after the bar plus two of padding make the
    // three spaces.
    EXPECT_NE(sText.find("|   --------- ---------] ulnConnect        | fail\n"), std::string::npos) << sText;
    EXPECT_EQ(sText.find("not at this level"), std::string::npos);
}

}  // namespace
