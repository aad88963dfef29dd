// halvex run as a user runs it against the SQL test server: the report's bytes, where
// the loop stops and why, the exit status of each outcome, and the settings it refuses
// before it connects. halvex_stops, the same program with stops that a test asks for by
// HALVEX_STOP_AT, is stopped where a signal must find the report whole.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "tools/kit_tool_test.h"

namespace {

using zeph::test::KitToolTest;
using zeph::test::readFile;
using zeph::test::SqlServerConfig;
using zeph::test::ToolRun;

const std::string kHeader = "H_P_KEY         H_S_KEY         H_O_KEY         H_L_KEY         H_DELTA\n"
                            "-----------------------------------------------------------------------\n";

// HISTORY row i (1..10) is (5000000000 + i, 2000 + i, i, i % 4 + 1, 3i - 7): the first
// key does not fit 32 bits and the first deltas are negative.
const char *const kHistoryRows =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10)"
    " INSERT INTO HISTORY SELECT 5000000000 + i, 2000 + i, i, i % 4 + 1, 3 * i - 7 FROM n;";

std::string keyLine(int i)
{
    return std::to_string(5000000000LL + i) + " " + std::to_string(2000 + i) + " " + std::to_string(i) + " " +
           std::to_string(i % 4 + 1) + " " + std::to_string(3 * i - 7) + "\n";
}

std::string keyLines(int aFirst, int aLast)
{
    std::string sText;
    for (int i = aFirst; i <= aLast; i++) {
        sText += keyLine(i);
    }
    return sText;
}

// The report lines of rows 1 to 3, as the report format lays them out.
const std::string kFirstThreeRows = "5000000001      2001            1               2               -4             \n"
                                    "5000000002      2002            2               3               -1             \n"
                                    "5000000003      2003            3               4               2              \n";

// The report line of HISTORY row i (1..10).
std::string rowLine(int i)
{
    char sLine[128];
    std::snprintf(sLine, sizeof(sLine), "%-15lld %-15d %-15d %-15d %-15d\n", 5000000000LL + i, 2000 + i, i, i % 4 + 1,
                  3 * i - 7);
    return sLine;
}

// 120 keys (rows 1 to 10, twelve times) and the report of them: 9,744 bytes, more than
// one pass of the copy into a report written in place.
struct LongCheck {
    std::string mKeys;
    std::string mReport;
};
LongCheck longCheck()
{
    LongCheck sCheck = {"", kHeader};
    for (int sRound = 0; sRound < 12; sRound++) {
        sCheck.mKeys += keyLines(1, 10);
        for (int i = 1; i <= 10; i++) {
            sCheck.mReport += rowLine(i);
        }
    }
    return sCheck;
}

class Halvex : public KitToolTest {
protected:
    void configure(SqlServerConfig &aConfig) const override { aConfig.mInitSql += kHistoryRows; }

    // Runs halvex over aKeys with the report in the temporary directory.
    ToolRun check(const std::string &aKeys, const std::vector<std::string> &aMore = {})
    {
        std::vector<std::string> sArgs = {"-k", mDir.write("keys.txt", aKeys), "-o", report()};
        sArgs.insert(sArgs.end(), aMore.begin(), aMore.end());
        return run(HALVEX_PATH, sArgs);
    }
    std::string report() const { return (mDir.path() / "report.txt").string(); }

    // The kinds of report: a plain file beside which a new one is written, and the two
    // written in place: a symbolic link (to earlier.txt) and a report whose folder
    // (locked) takes no new file.
    enum class Kind { Plain, Link, LockedFolder };
    struct Placed {
        std::string mOut;    // what -o names
        std::string mBytes;  // the file that holds the report's bytes
    };
    // A report of aKind holding aEarlier; runs from now on keep the file permissions.
    Placed place(Kind aKind, const std::string &aEarlier)
    {
        mKeepPermissions = true;
        std::filesystem::remove(report());
        if (aKind == Kind::Link) {
            mDir.write("earlier.txt", aEarlier);
            std::filesystem::create_symlink("earlier.txt", report());
            return {report(), (mDir.path() / "earlier.txt").string()};
        }
        if (aKind == Kind::Plain) {
            return {mDir.write("report.txt", aEarlier), report()};
        }
        const std::filesystem::path sLocked = mDir.path() / "locked";
        std::filesystem::create_directory(sLocked);
        std::filesystem::permissions(sLocked, std::filesystem::perms(0755));
        const std::string sOut = mDir.write("locked/report.txt", aEarlier);
        std::filesystem::permissions(sLocked, std::filesystem::perms(0555));
        return {sOut, sOut};
    }
    void TearDown() override
    {
        std::error_code sIgnored;  // the temporary directory goes whole, as any user
        std::filesystem::permissions(mDir.path() / "locked", std::filesystem::perms(0755), sIgnored);
        KitToolTest::TearDown();
    }
    static const char *kindName(Kind aKind)
    {
        return aKind == Kind::Plain ? "a plain file" : aKind == Kind::Link ? "a symbolic link" : "a locked folder's";
    }
};

TEST_F(Halvex, WritesEveryRowFoundAndPreparesTheSelectOnce)
{
    ToolRun sRun = check(keyLine(1) + "\n  \n" + keyLines(2, 3));  // blank lines are skipped
    EXPECT_EQ(sRun.mExitCode, 0) << sRun.mOut << sRun.mErr;
    EXPECT_EQ(sRun.mOut, "");
    EXPECT_EQ(sRun.mErr, "");
    EXPECT_EQ(readFile(report()), kHeader + kFirstThreeRows);
    // The statement cache keeps the SELECT: three keys, one prepare.
    EXPECT_EQ(mServer->opCount(CMP_OP_DB_Prepare), 1u);
    // Never commits: the connection's end is the only end of its transaction.
    EXPECT_EQ(mServer->opCount(CMP_OP_DB_Transaction), 0u);
}

TEST_F(Halvex, AnEmptyKeyFileGivesTheHeaderAlone)
{
    ToolRun sRun = check("");
    EXPECT_EQ(sRun.mExitCode, 0) << sRun.mOut;
    EXPECT_EQ(readFile(report()), kHeader);
}

TEST_F(Halvex, AMissingRowStopsTheCheckWithNoData)
{
    ToolRun sRun = check(keyLines(1, 2) + "5000000003 2003 3 4 3\n" + keyLine(3));
    EXPECT_EQ(sRun.mExitCode, 1);
    EXPECT_EQ(sRun.mOut, "select HISTORY error!\n\n"
                         "\n  SQLCODE  : 100\n  SQLSTATE : 02000\n  ERR MESG : Not found data\n");
    EXPECT_EQ(readFile(report()), kHeader + kFirstThreeRows.substr(0, 2 * 80));
}

TEST_F(Halvex, TheLimitEndsTheCheckAfterThatManyRows)
{
    ToolRun sRun = check(keyLines(1, 10), {"-c", "3"});
    EXPECT_EQ(sRun.mExitCode, 0) << sRun.mOut;
    EXPECT_EQ(readFile(report()), kHeader + kFirstThreeRows);
}

TEST_F(Halvex, ALineThatIsNotAKeyFailsTheCheckAtThatLine)
{
    // Keys 1 and 2 come first (line 2 blank), the bad line is line 4, key 3 follows it: the
    // rows before the bad line are in the report, no key after it is looked up.
    struct Case {
        const char *mName;
        std::string mLine;
    };
    const Case kCases[] = {
        // The next line's first number must not make up the fifth.
        {"four numbers", "5000000003 2003 3 4\n"},
        {"a word among numbers", "5000000003 2003 three 4 2\n"},
        {"a word after five numbers", "5000000003 2003 3 4 2 ok\n"},
        {"a sixth number", "5000000003 2003 3 4 2 9\n"},
        {"numbers joined by commas", "5000000003,2003,3,4,2\n"},
        {"a comma after each number", "5000000003, 2003, 3, 4, 2\n"},
        {"a number that does not fit 64 bits", "5000000003 2003 3 4 99999999999999999999\n"},
        {"no newline at the end of the file", "5000000003 2003 3 4"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.mName);
        ToolRun sRun = check(keyLine(1) + "\n" + keyLine(2) + c.mLine + (c.mLine.back() == '\n' ? keyLine(3) : ""));
        EXPECT_EQ(sRun.mExitCode, 1);
        EXPECT_EQ(sRun.mOut, "");
        EXPECT_EQ(sRun.mErr, "fail to read file [" + (mDir.path() / "keys.txt").string() +
                                 "]: line 4 is not a key of five numbers\n");
        EXPECT_EQ(readFile(report()), kHeader + kFirstThreeRows.substr(0, 2 * 80));
    }
}

TEST_F(Halvex, TheKitsKeysWrittenWithCommasCheckNothingAndFail)
{
    ToolRun sRun = check("7920,4730,48,2,14\n15839,9459,95,3,27\n");
    EXPECT_EQ(sRun.mExitCode, 1);
    EXPECT_NE(sRun.mErr.find("line 1 is not a key"), std::string::npos) << sRun.mErr;
    EXPECT_EQ(readFile(report()), kHeader);
    EXPECT_EQ(mServer->opCount(CMP_OP_DB_Prepare), 0u);
}

class HalvexSelectFault : public Halvex {
protected:
    void configure(SqlServerConfig &aConfig) const override
    {
        Halvex::configure(aConfig);
        zeph::test::SqlFaultRule sRule;
        sRule.mOp = CMP_OP_DB_Prepare;
        sRule.mFault = zeph::test::SqlFault::ErrorResult;
        sRule.mMessage = "HISTORY is being rebuilt";
        aConfig.mFaults.push_back(sRule);
    }
};

TEST_F(HalvexSelectFault, ASelectErrorPrintsItsNegativeCode)
{
    ToolRun sRun = check(keyLines(1, 2));
    EXPECT_EQ(sRun.mExitCode, 1);
    EXPECT_EQ(sRun.mOut.rfind("select HISTORY error!\n\n\n  SQLCODE  : -", 0), 0u) << sRun.mOut;
    EXPECT_NE(sRun.mOut.find("  ERR MESG : HISTORY is being rebuilt\n"), std::string::npos) << sRun.mOut;
    EXPECT_EQ(readFile(report()), kHeader);
}

const std::string kUsage = "usage: halvex [-k <history_file>] [-o <out_file>] [-c <number of count>]\n"
                           "  -k <history_file> tx success history logging file\n"
                           "  -o <out_file>  output file name\n"
                           "  -c <number of count>\n"
                           "\n";

TEST_F(Halvex, OptionsAndSettingsDecideTheExitStatus)
{
    // No key: a run that connects ends at once with the header alone.
    const std::string sKeys = mDir.write("keys.txt", "");
    const std::string sOut = report();
    const std::string sNoDir = (mDir.path() / "no-such-dir" / "report.txt").string();
    const std::string sMissing = (mDir.path() / "missing.txt").string();
    const std::string sDir = mDir.path().string();
    // Each run finds the report of an earlier check; a command line that is refused must
    // leave it as it was.
    const std::string kEarlier = kHeader + kFirstThreeRows;
    struct Case {
        const char                                           *mName;
        std::vector<std::string>                              mArgs;
        std::map<std::string, std::optional<std::string>>     mEnv;
        int                                                   mExitCode;
        std::string                                           mOut;
        std::string                                           mErr;
        bool                                                  mConnects;
        std::string                                           mReport;  // the report's bytes after the run
    };
    const Case kCases[] = {
        {"no arguments", {}, {}, 0, "", kUsage, false, kEarlier},
        {"help", {"--help"}, {}, 0, kUsage, "", false, kEarlier},
        {"key file alone", {"-k", sKeys}, {}, 1, "history key set file and output file must be required.\n", "",
         false, kEarlier},
        {"report alone", {"-o", sOut}, {}, 1, "history key set file and output file must be required.\n", "",
         false, kEarlier},
        {"mistyped option after the report", {"-o", sOut, "-z"}, {}, 1, "", kUsage, false, kEarlier},
        {"mistyped option after both files", {"-o", sOut, "-k", sKeys, "-z"}, {}, 1, "", kUsage, false, kEarlier},
        {"help among options", {"-o", sOut, "-k", sKeys, "--help"}, {}, 1, "", kUsage, false, kEarlier},
        {"word that belongs to no option", {"-k", sKeys, "-o", sOut, "extra"}, {}, 1, "", kUsage, false, kEarlier},
        {"count that is not a number", {"-o", sOut, "-k", sKeys, "-c", "ten"}, {}, 1, "",
         "invalid number of count [ten]\n", false, kEarlier},
        {"count with a suffix", {"-o", sOut, "-k", sKeys, "-c", "3x"}, {}, 1, "", "invalid number of count [3x]\n",
         false, kEarlier},
        {"unwritable report", {"-k", sKeys, "-o", sNoDir}, {}, 1, "", "fail to create file [" + sNoDir + "]\n",
         false, kEarlier},
        {"missing key file", {"-o", sOut, "-k", sMissing}, {}, 1, "", "fail to open file [" + sMissing + "]\n",
         false, kEarlier},
        {"option without its argument", {"-k", sKeys, "-o"}, {}, 1, "", kUsage, false, kEarlier},
        {"unknown option", {"-x"}, {}, 1, "", kUsage, false, kEarlier},
        // A refused setting stops the run before the check: the report stays too.
        {"no PORT", {"-k", sKeys, "-o", sOut}, {{"PORT", std::nullopt}}, 1,
         "DB connection error!\nset environment variable PORT\n", "", false, kEarlier},
        {"no DBUSER", {"-k", sKeys, "-o", sOut}, {{"DBUSER", std::nullopt}, {"HOST", std::nullopt}}, 1,
         "DB connection error!\nset environment variable DBUSER\n", "", false, kEarlier},
        {"DBPASS of 20 characters", {"-k", sKeys, "-o", sOut}, {{"DBPASS", std::string(20, 'p')}}, 1,
         "DB connection error!\nenvironment variable DBPASS is longer than 19 characters\n", "", false, kEarlier},
        {"DBPASS of 19 characters", {"-k", sKeys, "-o", sOut}, {{"DBPASS", std::string(19, 'p')}}, 0, "", "",
         true, kHeader},
        {"negative count is no limit", {"-k", sKeys, "-o", sOut, "-c", "-2"}, {}, 0, "", "", true, kHeader},
        {"HOST of 30 characters", {"-k", sKeys, "-o", sOut}, {{"HOST", std::string(30, 'h')}}, 1,
         "DB connection error!\nenvironment variable HOST is longer than 29 characters\n", "", false, kEarlier},
        {"HOST with a keyword", {"-k", sKeys, "-o", sOut}, {{"HOST", "127.0.0.1;CONNTYPE=2"}}, 1,
         "DB connection error!\nenvironment variable HOST must not hold ';'\n", "", false, kEarlier},
        // A pipe is written in place, once the check has run.
        {"report on standard output", {"-k", sKeys, "-o", "/dev/stdout"}, {}, 0, kHeader, "", true, kEarlier},
        // A device that keeps nothing may be both; only a file's keys are at stake.
        {"key file and report on /dev/null", {"-k", "/dev/null", "-o", "/dev/null"}, {}, 0, "", "", true, kEarlier},
        // A report or key file that fails while the check runs is no successful check.
        {"report on a full disk", {"-k", sKeys, "-o", "/dev/full"}, {}, 1, "", "fail to write file [/dev/full]\n",
         true, kEarlier},
        {"key file that cannot be read", {"-k", sDir, "-o", sOut}, {}, 1, "", "fail to read file [" + sDir + "]\n",
         true, kHeader},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.mName);
        mServer->clearSessionLog();
        mDir.write("report.txt", kEarlier);
        ToolRun sRun = run(HALVEX_PATH, c.mArgs, c.mEnv);
        EXPECT_EQ(sRun.mExitCode, c.mExitCode) << sRun.mOut << sRun.mErr;
        EXPECT_EQ(sRun.mOut, c.mOut);
        EXPECT_EQ(sRun.mErr, c.mErr);
        EXPECT_EQ(connected(), c.mConnects);
        EXPECT_EQ(readFile(sOut), c.mReport);
    }
}

// The files of the temporary directory and of its locked folder but the key file, the
// reports, the file a link leads to and the home.
std::vector<std::string> strayFiles(const std::filesystem::path &aDir)
{
    std::vector<std::string> sStray;
    for (const auto &sEntry : std::filesystem::directory_iterator(aDir)) {
        const std::string sName = sEntry.path().filename().string();
        if (sName == "locked") {
            for (const std::string &sInside : strayFiles(sEntry.path())) {
                sStray.push_back("locked/" + sInside);
            }
        } else if (sName != "keys.txt" && sName != "report.txt" && sName != "earlier.txt" && sName != "home") {
            sStray.push_back(sName);
        }
    }
    return sStray;
}

// A nightly run whose server is down, or whose settings are wrong, must not cost the last
// good report: it stays byte for byte, with its mode, and nothing is left beside it.
TEST_F(Halvex, ARunThatStopsBeforeTheCheckLeavesAnEarlierReportWhole)
{
    const std::string sKeys = mDir.write("keys.txt", keyLines(1, 3));
    const std::string kEarlier = kHeader + kFirstThreeRows.substr(0, 80);
    const std::string kRefused = "DB connection error!\n";
    auto badPort = [&](const std::string &aPort) {
        return kRefused + "environment variable PORT must be a port number from 1 to 65535, not \"" + aPort + "\"\n";
    };
    struct Case {
        const char                                       *mName;
        std::map<std::string, std::optional<std::string>> mEnv;
        std::string                                       mOut;  // what standard output starts with
    };
    const Case kCases[] = {
        {"nothing listens on PORT", {{"PORT", "1"}}, "DB connection error !!!\n\n  SQLCODE  : -"},
        {"PORT of letters", {{"PORT", "abc"}}, badPort("abc")},
        {"PORT with a suffix", {{"PORT", "20300x"}}, badPort("20300x")},
        {"PORT of 0", {{"PORT", "0"}}, badPort("0")},
        {"PORT past 65535", {{"PORT", "65536"}}, badPort("65536")},
        {"empty PORT", {{"PORT", ""}}, badPort("")},
        {"HOST holding ';'", {{"HOST", "127.0.0.1;CONNTYPE=2"}},
         kRefused + "environment variable HOST must not hold ';'\n"},
        {"DBUSER of 21 characters", {{"DBUSER", std::string(21, 'u')}},
         kRefused + "environment variable DBUSER is longer than 19 characters\n"},
        {"no PORT", {{"PORT", std::nullopt}}, kRefused + "set environment variable PORT\n"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.mName);
        mServer->clearSessionLog();
        mDir.write("report.txt", kEarlier);
        std::filesystem::permissions(report(), std::filesystem::perms(0640));
        ToolRun sRun = run(HALVEX_PATH, {"-k", sKeys, "-o", report()}, c.mEnv);
        EXPECT_EQ(sRun.mExitCode, 1) << sRun.mOut << sRun.mErr;
        EXPECT_EQ(sRun.mOut.rfind(c.mOut, 0), 0u) << sRun.mOut;
        if (c.mOut.back() == '\n') {
            EXPECT_EQ(sRun.mOut, c.mOut);
        }
        EXPECT_EQ(sRun.mErr, "");
        EXPECT_FALSE(connected());
        EXPECT_EQ(readFile(report()), kEarlier);
        EXPECT_EQ(std::filesystem::status(report()).permissions(), std::filesystem::perms(0640));
        EXPECT_EQ(strayFiles(mDir.path()), std::vector<std::string>{});
    }
}

// A run that checked replaces the report whole, with the earlier report's mode; a new
// report gets the mode a new file gets.
TEST_F(Halvex, ARunThatCheckedReplacesTheReport)
{
    const std::string sKeys = mDir.write("keys.txt", keyLines(1, 3));
    mDir.write("report.txt", "an earlier report, longer than the new one will be\n" + std::string(1000, '-'));
    std::filesystem::permissions(report(), std::filesystem::perms(0604));
    ToolRun sRun = run(HALVEX_PATH, {"-k", sKeys, "-o", report()});
    EXPECT_EQ(sRun.mExitCode, 0) << sRun.mOut << sRun.mErr;
    EXPECT_EQ(readFile(report()), kHeader + kFirstThreeRows);
    EXPECT_EQ(std::filesystem::status(report()).permissions(), std::filesystem::perms(0604));
    EXPECT_EQ(strayFiles(mDir.path()), std::vector<std::string>{});

    std::filesystem::remove(report());
    const mode_t sMask = umask(027);
    sRun = run(HALVEX_PATH, {"-k", sKeys, "-o", report()});
    umask(sMask);
    EXPECT_EQ(sRun.mExitCode, 0) << sRun.mOut << sRun.mErr;
    EXPECT_EQ(readFile(report()), kHeader + kFirstThreeRows);
    EXPECT_EQ(std::filesystem::status(report()).permissions(), std::filesystem::perms(0640));
}

// A report written in place (a symbolic link, or a report whose folder takes no new file)
// is written only once the check has run: a run that stops before leaves it byte for byte,
// a run that checks replaces its bytes and leaves the link a link.
TEST_F(Halvex, AReportWrittenInPlaceStaysUntilTheCheckHasRun)
{
    const std::string sKeys = mDir.write("keys.txt", keyLines(1, 3));
    const std::string kEarlier = "an earlier report, longer than the new one will be\n" + std::string(1000, '-');
    struct Stop {
        const char                                       *mName;
        std::map<std::string, std::optional<std::string>> mEnv;
    };
    const Stop kStops[] = {{"nothing listens on PORT", {{"PORT", "1"}}}, {"a refused PORT", {{"PORT", "abc"}}}};
    for (Kind sKind : {Kind::Link, Kind::LockedFolder}) {
        SCOPED_TRACE(kindName(sKind));
        for (const Stop &sStop : kStops) {
            SCOPED_TRACE(sStop.mName);
            const Placed sReport = place(sKind, kEarlier);
            ToolRun      sRun = run(HALVEX_PATH, {"-k", sKeys, "-o", sReport.mOut}, sStop.mEnv);
            EXPECT_EQ(sRun.mExitCode, 1) << sRun.mOut << sRun.mErr;
            EXPECT_EQ(sRun.mErr, "");
            EXPECT_EQ(readFile(sReport.mBytes), kEarlier);
        }
        const Placed sReport = place(sKind, kEarlier);
        ToolRun      sRun = run(HALVEX_PATH, {"-k", sKeys, "-o", sReport.mOut});
        EXPECT_EQ(sRun.mExitCode, 0) << sRun.mOut << sRun.mErr;
        EXPECT_EQ(readFile(sReport.mBytes), kHeader + kFirstThreeRows);
        EXPECT_EQ(std::filesystem::is_symlink(report()), sKind == Kind::Link);
        EXPECT_EQ(strayFiles(mDir.path()), std::vector<std::string>{});
    }
}

// Whether aDone() came true within 30 seconds, asked every 10 ms.
template <typename Fn>
bool waitUntil(Fn aDone)
{
    for (int i = 0; i < 3000; i++) {
        if (aDone()) {
            return true;
        }
        usleep(10000);
    }
    return false;
}

// Interrupted while it waits for its next key, halvex ends by the signal, and the report
// it was writing goes with it, whatever the kind of report.
TEST_F(Halvex, AnInterruptedRunLeavesAnEarlierReportWhole)
{
    const std::string sKeys = (mDir.path() / "keys.txt").string();
    ASSERT_EQ(mkfifo(sKeys.c_str(), 0600), 0);
    const std::string kEarlier = kHeader + kFirstThreeRows;
    for (Kind sKind : {Kind::Plain, Kind::Link, Kind::LockedFolder}) {
        for (int sSignal : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(kindName(sKind));
            SCOPED_TRACE(strsignal(sSignal));
            const uint32_t sPrepares = mServer->opCount(CMP_OP_DB_Prepare);
            const Placed   sReport = place(sKind, kEarlier);
            zeph::test::ToolChild sChild = start(HALVEX_PATH, {"-k", sKeys, "-o", sReport.mOut});
            // The key file is a pipe: halvex checks two keys and then waits for a third. Its
            // write end opens once halvex has opened the read end.
            int sKeyPipe = -1;
            ASSERT_TRUE(waitUntil([&] { return (sKeyPipe = open(sKeys.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }))
                << "halvex did not open its key file";
            const std::string sTwoKeys = keyLines(1, 2);
            ASSERT_EQ(write(sKeyPipe, sTwoKeys.data(), sTwoKeys.size()), (ssize_t)sTwoKeys.size());
            ASSERT_TRUE(waitUntil([&] { return mServer->opCount(CMP_OP_DB_Prepare) > sPrepares; }))
                << "halvex did not look a key up";
            // Only a plain report has its new one beside it; the others hold it elsewhere.
            ASSERT_EQ(strayFiles(mDir.path()).size(), sKind == Kind::Plain ? 1u : 0u);
            ASSERT_EQ(kill(sChild.mPid, sSignal), 0);
            ToolRun sRun = finish(sChild, HALVEX_PATH);
            close(sKeyPipe);
            EXPECT_EQ(sRun.mSignal, sSignal) << sRun.mExitCode << sRun.mOut << sRun.mErr;
            EXPECT_EQ(readFile(sReport.mBytes), kEarlier);
            EXPECT_EQ(strayFiles(mDir.path()), std::vector<std::string>{});
        }
    }
}

// Whether the started aChild stopped itself (at a stop of halvex_stops) within 30 s; it
// stays waitable either way.
bool stoppedItself(const zeph::test::ToolChild &aChild)
{
    siginfo_t sInfo;
    const bool sChanged = waitUntil([&] {
        std::memset(&sInfo, 0, sizeof(sInfo));
        return waitid(P_PID, (id_t)aChild.mPid, &sInfo, WSTOPPED | WEXITED | WNOHANG | WNOWAIT) == 0 &&
               sInfo.si_pid == aChild.mPid;
    });
    return sChanged && sInfo.si_code == CLD_STOPPED;
}

// A report written in place is cut and then takes its new bytes: in between it is neither
// the earlier report nor the new one. A signal that comes there (the tests' build stops at
// the cut, or after the first bytes of the copy) waits until the copy is done: the report
// is the new one whole, and the run still ends by the signal.
TEST_F(Halvex, ASignalWhileAReportInPlaceTakesItsBytesWaitsForTheWholeReport)
{
    const LongCheck   sCheck = longCheck();
    const std::string kNew = sCheck.mReport;
    ASSERT_EQ(rowLine(1) + rowLine(2) + rowLine(3), kFirstThreeRows);
    const std::string sKeys = mDir.write("keys.txt", sCheck.mKeys);
    const std::string kEarlier = "an earlier report\n" + std::string(20000, '-') + "\n";
    for (const char *sPoint : {"cut", "copy"}) {
        for (Kind sKind : {Kind::Link, Kind::LockedFolder}) {
            for (int sSignal : {SIGINT, SIGTERM, SIGHUP}) {
                SCOPED_TRACE(sPoint);
                SCOPED_TRACE(kindName(sKind));
                SCOPED_TRACE(strsignal(sSignal));
                const Placed          sReport = place(sKind, kEarlier);
                zeph::test::ToolChild sChild =
                    start(HALVEX_STOPS_PATH, {"-k", sKeys, "-o", sReport.mOut}, {{"HALVEX_STOP_AT", sPoint}});
                const bool sStopped = stoppedItself(sChild);
                EXPECT_TRUE(sStopped) << "halvex did not stop";
                if (sStopped) {  // in the window
                    const std::string sBetween = readFile(sReport.mBytes);
                    EXPECT_LT(sBetween.size(), kNew.size());
                    EXPECT_EQ(kNew.rfind(sBetween, 0), 0u);
                }
                EXPECT_EQ(kill(sChild.mPid, sSignal), 0);
                EXPECT_EQ(kill(sChild.mPid, SIGCONT), 0);
                ToolRun sRun = finish(sChild, HALVEX_STOPS_PATH);
                EXPECT_EQ(sRun.mSignal, sSignal) << sRun.mExitCode << sRun.mOut << sRun.mErr;
                const std::string sAfter = readFile(sReport.mBytes);
                EXPECT_TRUE(sAfter == kNew) << sAfter.size() << " bytes, not the new report's " << kNew.size();
                EXPECT_EQ(std::filesystem::is_symlink(report()), sKind == Kind::Link);
                EXPECT_EQ(strayFiles(mDir.path()), std::vector<std::string>{});
            }
        }
    }
}

// A pipe has nothing to cut and keeps nothing to lose: a signal during the copy ends the
// run at once, so that a reader which stops reading cannot make halvex deaf to it.
TEST_F(Halvex, ASignalWhileAPipeTakesTheReportEndsTheRunAtOnce)
{
    const LongCheck       sCheck = longCheck();
    const std::string     sKeys = mDir.write("keys.txt", sCheck.mKeys);
    zeph::test::ToolChild sChild =
        start(HALVEX_STOPS_PATH, {"-k", sKeys, "-o", "/dev/stdout"}, {{"HALVEX_STOP_AT", "copy"}});
    EXPECT_TRUE(stoppedItself(sChild)) << "halvex did not stop";
    EXPECT_EQ(kill(sChild.mPid, SIGTERM), 0);
    EXPECT_EQ(kill(sChild.mPid, SIGCONT), 0);
    ToolRun sRun = finish(sChild, HALVEX_STOPS_PATH);
    EXPECT_EQ(sRun.mSignal, SIGTERM) << sRun.mExitCode << sRun.mErr;
    // What the first pass of the copy wrote, not the rest.
    EXPECT_LT(sRun.mOut.size(), sCheck.mReport.size());
    EXPECT_EQ(sCheck.mReport.rfind(sRun.mOut, 0), 0u);
}

// A report that would be the key file itself, by whatever name, would replace the keys:
// the run is refused before anything is written or sent, and the key file stays as it was.
TEST_F(Halvex, AReportThatIsItsOwnKeyFileIsRefused)
{
    const std::string kKeys = keyLines(1, 3);
    const std::string sKeys = (mDir.path() / "keys.txt").string();
    const std::string sLink = (mDir.path() / "keys-link").string();
    const std::string sHard = (mDir.path() / "keys-hard").string();
    struct Case {
        const char *mName;
        std::string mKeys;
        std::string mOut;
    };
    const Case kCases[] = {
        {"the same name", sKeys, sKeys},
        {"another spelling of its path", sKeys, "./home/../keys.txt"},
        {"a symbolic link to it", sKeys, sLink},
        {"the key file named by a symbolic link", sLink, sKeys},
        {"a hard link to it", sKeys, sHard},
        {"the key file named by a hard link", sHard, sKeys},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.mName);
        for (const std::string &sName : {sKeys, sLink, sHard}) {
            std::filesystem::remove(sName);
        }
        mDir.write("keys.txt", kKeys);
        std::filesystem::create_symlink("keys.txt", sLink);
        std::filesystem::create_hard_link(sKeys, sHard);
        mServer->clearSessionLog();
        ToolRun sRun = run(HALVEX_PATH, {"-k", c.mKeys, "-o", c.mOut});
        EXPECT_EQ(sRun.mExitCode, 1);
        EXPECT_EQ(sRun.mOut, "");
        EXPECT_EQ(sRun.mErr,
                  "fail to create file [" + c.mOut + "]: it is the history key set file [" + c.mKeys + "]\n");
        EXPECT_FALSE(connected());
        EXPECT_EQ(readFile(sKeys), kKeys);
        EXPECT_TRUE(std::filesystem::is_symlink(sLink));
        EXPECT_EQ(std::filesystem::hard_link_count(sKeys), 2u);
        std::vector<std::string> sStray = strayFiles(mDir.path());
        std::sort(sStray.begin(), sStray.end());
        EXPECT_EQ(sStray, (std::vector<std::string>{"keys-hard", "keys-link"}));
    }
}

TEST_F(Halvex, ARefusedConnectPrintsTheResultAndCreatesTheReportEmpty)
{
    const std::string sKeys = mDir.write("keys.txt", keyLine(1));
    ToolRun sRun = run(HALVEX_PATH, {"-k", sKeys, "-o", report()}, {{"PORT", "1"}});
    EXPECT_EQ(sRun.mExitCode, 1);
    EXPECT_EQ(sRun.mOut.rfind("DB connection error !!!\n\n  SQLCODE  : -", 0), 0u) << sRun.mOut;
    EXPECT_NE(sRun.mOut.find("\n  SQLSTATE : "), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(report()));
    EXPECT_EQ(readFile(report()), "");
}

} // namespace
