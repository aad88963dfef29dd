// The XA log: settings read from the open string, the daily file's name, the record's
// exact bytes, a directory that cannot be written, and passwords that never reach a log.
#include "ul/ulx/ulx_test_tm.h"

#include <cstdlib>

#include "ul/ulx/ulx.h"

using namespace zeph::test;

namespace {

struct ParseCase {
    const char *mOpenString;
    const char *mHome;  // ZEPHALON_HOME, null for unset
    std::string mName;
    std::string mDir;
};

TEST(XaMsgLog, OpenStringGivesTheNameAndDirectoryOnlyFromPairsOfTheirOwn)
{
    static const std::string sLongName = "XA_NAME=" + std::string(300, 'n');
    const ParseCase sCases[] = {
        {"DSN=srv;XA_NAME=TM1;XA_LOG_DIR=/tmp/xa", nullptr, "TM1", "/tmp/xa"},
        {"DSN=srv;XA_NAME=TM1", nullptr, "TM1", "."},
        {"XA_NAME=TM1", "/opt/db", "TM1", "/opt/db/trc"},
        {"xa_name=TM1;xa_log_dir=/tmp/xa", nullptr, "NULL", "."},
        {"DSN=a;   XA_NAME=TM2 ;XA_LOG_DIR=/d", nullptr, "TM2 ", "/d"},
        {"", nullptr, "NULL", "."},
        // A key inside another pair's value is no key: a password never names the log.
        {"PWD=sXA_LOG_DIR=/evil;XA_NAME=T", nullptr, "T", "."},
        {"PWD={s;XA_LOG_DIR=/evil};XA_NAME=T", nullptr, "T", "."},
        {"PWD=\"s;XA_NAME=stolen\";XA_LOG_DIR=/d", nullptr, "NULL", "/d"},
        {"XA_NAME=\"quoted\"", nullptr, "quoted", "."},
        {sLongName.c_str(), nullptr, std::string(255, 'n'), "."},
    };
    char *sSaved = getenv("ZEPHALON_HOME");
    std::string sKeep = sSaved != nullptr ? sSaved : "";
    for (const ParseCase &sCase : sCases) {
        SCOPED_TRACE(sCase.mOpenString);
        if (sCase.mHome != nullptr) {
            setenv("ZEPHALON_HOME", sCase.mHome, 1);
        } else {
            unsetenv("ZEPHALON_HOME");
        }
        ulxMsgLog sLog;
        ulxMsgLogInitialize(&sLog);
        ulxMsgLogParseOpenStr(&sLog, sCase.mOpenString);
        EXPECT_EQ(std::string(ulxMsgLogGetXaName(&sLog)), sCase.mName);
        EXPECT_EQ(std::string(sLog.mLogDir), sCase.mDir);
    }
    if (sSaved != nullptr) {
        setenv("ZEPHALON_HOME", sKeep.c_str(), 1);
    } else {
        unsetenv("ZEPHALON_HOME");
    }
    ulxMsgLog sLog;
    ulxMsgLogSetXaName(&sLog, nullptr);
    EXPECT_STREQ(ulxMsgLogGetXaName(&sLog), "NULL");
}

TEST(XaMsgLog, FileNameAndRecordBytes)
{
    TempDir   sDir;
    ulxMsgLog sLog;
    ulxMsgLogInitialize(&sLog);
    std::string sOpen = "XA_NAME=TM1;XA_LOG_DIR=" + sDir.path().string();
    ulxMsgLogParseOpenStr(&sLog, sOpen.c_str());
    const vqpTimeParts sTime = {.mYear = 2024, .mMonth = 3, .mDay = 5, .mHour = 14, .mMinute = 5, .mSecond = 9};
    char sName[ULX_LOG_FILE_SIZE];
    ulxMsgLogFormatFileName(&sLog, &sTime, sName, sizeof(sName));
    EXPECT_EQ(std::string(sName), sDir.path().string() + "/zephalon_xa_TM120240305.log");

    ASSERT_EQ(ulxLogTraceAt(&sLog, &sTime, 4711, 3, "ulxXaStart", "XAER_PROTO", 0, "state transition error"), 0);
    ASSERT_EQ(ulxLogTraceAt(&sLog, &sTime, 4711, -1, "ulxXaOpen", "XAER_RMERR", 0x4102D, "Invalid login"), 0);
    EXPECT_EQ(readFile(sName), "140509.4711.3:\nulxXaStart     : XAER_PROTO : [ERR-00000] state transition error\n\n"
                               "140509.4711.-1:\nulxXaOpen     : XAER_RMERR : [ERR-4102D] Invalid login\n\n");

    // Today's file, from the clock.
    ASSERT_EQ(ulxLogTrace(&sLog, 1, "ulxXaEnd", "XA_OK", 0, "x"), 0);
    ulxMsgLogGetLogFileName(&sLog, sName, sizeof(sName));
    EXPECT_NE(readFile(sName).find("ulxXaEnd     : XA_OK : [ERR-00000] x\n"), std::string::npos);
    EXPECT_STREQ(ulxReturnName(-2), "XAER_AYNC");
    EXPECT_STREQ(ulxReturnName(7), "XA_HEURCOM");
    EXPECT_STREQ(ulxReturnName(1), "NONE");
    EXPECT_STREQ(ulxReturnName(100), "NONE");
}

// The file's own name keeps within 255 bytes: a longer XA name is cut there, on the end
// of a whole UTF-8 character, and the settings keep it whole. A directory as long as its
// field still gets the file's whole name behind it.
TEST(XaMsgLog, FileNamesCutTheXaNameToTheFileSystemsLimit)
{
    const vqpTimeParts sTime = {.mYear = 2024, .mMonth = 3, .mDay = 5, .mHour = 14, .mMinute = 5, .mSecond = 9};
    const std::string  sE = "\xC3\xA9";  // one character of two bytes
    const struct {
        const char *mWhat;
        std::string mName;
        std::string mInFile;
    } sCases[] = {
        {"231 bytes, whole", std::string(231, 'n'), std::string(231, 'n')},
        {"232 bytes, cut", std::string(232, 'n'), std::string(231, 'n')},
        {"255 bytes, cut", std::string(255, 'n'), std::string(231, 'n')},
        {"a character across the limit goes whole", std::string(230, 'n') + sE, std::string(230, 'n')},
        {"a character ending at the limit stays", std::string(229, 'n') + sE + "x", std::string(229, 'n') + sE},
    };
    const std::string sLongDir = "/" + std::string(ULX_LOG_DIR_SIZE - 2, 'd');
    for (const auto &sCase : sCases) {
        SCOPED_TRACE(sCase.mWhat);
        for (const std::string &sDir : {std::string("/tmp"), sLongDir}) {
            ulxMsgLog sLog;
            ulxMsgLogInitialize(&sLog);
            ulxMsgLogParseOpenStr(&sLog, ("XA_LOG_DIR=" + sDir).c_str());
            ulxMsgLogSetXaName(&sLog, sCase.mName.c_str());
            EXPECT_EQ(std::string(ulxMsgLogGetXaName(&sLog)), sCase.mName);
            char sFile[ULX_LOG_FILE_SIZE];
            ulxMsgLogFormatFileName(&sLog, &sTime, sFile, sizeof(sFile));
            const std::string sOwn = "zephalon_xa_" + sCase.mInFile + "20240305.log";
            EXPECT_LE(sOwn.size(), 255u);
            EXPECT_EQ(std::string(sFile), sDir + "/" + sOwn);
        }
    }
}

TEST(XaMsgLog, ADirectoryThatCannotBeOpenedLosesTheRecordOnly)
{
    TempDir   sDir;
    ulxMsgLog sLog;
    ulxMsgLogInitialize(&sLog);
    std::string sOpen = "XA_LOG_DIR=" + (sDir.path() / "missing").string();
    ulxMsgLogParseOpenStr(&sLog, sOpen.c_str());
    EXPECT_EQ(ulxLogTrace(&sLog, 1, "ulxXaStart", "XAER_PROTO", 0, "state transition error"), -1);
    EXPECT_TRUE(std::filesystem::is_empty(sDir.path()));
}

class XaLogServerTest : public XaServerTest {
protected:
    void configure(SqlServerConfig &aConfig) const override { aConfig.mUsers = {{"sys", "manager"}}; }
};

// Refused logins and failed opens write their failure, but a password (one holding a log
// key, one holding a quoted ";") shows up in no log file and no file name.
TEST_F(XaLogServerTest, PasswordsReachNoLog)
{
    // The directory a password names exists: a log written there would show.
    TempDir           sOther;
    const std::string sEvil = sOther.path().string();
    const std::string sPasswords[] = {"sXA_LOG_DIR=" + sEvil, "\"se;cretXA_NAME=leak\""};
    for (const std::string &sPassword : sPasswords) {
        SCOPED_TRACE(sPassword);
        std::string sOpen = "SERVER=127.0.0.1;PORT_NO=" + std::to_string(mServer->port()) +
                            ";UID=sys;PWD=" + sPassword + ";XA_NAME=TM1;XA_LOG_DIR=" + mLogDir.path().string();
        EXPECT_EQ(open(8, sOpen), XAER_RMERR);
    }
    // A refusal of the server's own: the open's request fails after the connect.
    ASSERT_EQ(open(9), XA_OK);
    EXPECT_EQ(close(9), XA_OK);
    // A connect that failed leaves the log named "NULL", one that got through its own.
    std::string sLog;
    std::string sNames;
    for (const auto &sEntry : std::filesystem::directory_iterator(mLogDir.path())) {
        sNames += sEntry.path().filename().string() + " ";
        sLog += readFile(sEntry.path());
    }
    EXPECT_NE(sNames.find("zephalon_xa_"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(sEvil));
    EXPECT_NE(sLog.find("8:\nulxXaOpen     : XAER_RMERR : "), std::string::npos) << sLog;
    for (const char *sSecret : {"sXA_LOG", "se;cret", "cret", "leak", "manager"}) {
        EXPECT_EQ(sLog.find(sSecret), std::string::npos) << sSecret << " in " << sLog;
        EXPECT_EQ(sNames.find(sSecret), std::string::npos) << sSecret << " in " << sNames;
    }
}

} // namespace
