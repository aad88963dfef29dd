// dremot run as a user runs it against the SQL test server: what its key file deletes,
// in which batches, the single COMMIT after the last DELETE, and the runs it refuses
// before anything is committed.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tools/kit_tool_test.h"

namespace {

using zeph::test::KitToolTest;
using zeph::test::ToolRun;

const std::regex kElapsed("elapsed time : [0-9]+\\.[0-9][0-9] \\(sec\\)\n");

class Dremot : public KitToolTest {
protected:
    int orders() const override { return 10100; }

    ToolRun deleteKeys(const std::string &aKeys) { return run(DREMOT_PATH, {mDir.write("delete.txt", aKeys)}); }

    // Orders and line items left among orders aFirst..aLast, as "orders|line items".
    std::string left(int aFirst, int aLast) const
    {
        const std::string sRange = " BETWEEN " + std::to_string(aFirst) + " AND " + std::to_string(aLast);
        return rows("SELECT (SELECT COUNT(*) FROM ORDERS WHERE O_ORDERKEY" + sRange +
                    "), (SELECT COUNT(*) FROM LINEITEM WHERE L_ORDERKEY" + sRange + ")");
    }
    // What the fixture holds for orders aFirst..aLast: each has (key % 3) + 2 line items.
    static std::string full(int aFirst, int aLast)
    {
        int sItems = 0;
        for (int i = aFirst; i <= aLast; i++) {
            sItems += i % 3 + 2;
        }
        return std::to_string(aLast - aFirst + 1) + "|" + std::to_string(sItems) + "\n";
    }
};

TEST_F(Dremot, AnEmptyFileDeletesNothingAndCommitsOnce)
{
    ToolRun sRun = deleteKeys("");
    EXPECT_EQ(sRun.mExitCode, 0) << sRun.mOut;
    const std::string sTotal = "ORDERS / LINEITEM total delete key count : [0]\n";
    ASSERT_EQ(sRun.mOut.substr(0, sTotal.size()), sTotal);
    EXPECT_TRUE(std::regex_match(sRun.mOut.substr(sTotal.size()), kElapsed)) << sRun.mOut;
    EXPECT_EQ(mServer->opCount(CMP_OP_DB_Prepare), 0u);
    EXPECT_EQ(mServer->opCount(CMP_OP_DB_Transaction), 1u);
    EXPECT_EQ(left(1, 10100), full(1, 10100));
}

TEST_F(Dremot, ALineWithoutAKeyOrTooLongStopsTheRunBeforeAnyDelete)
{
    struct Case {
        const char *mName;
        std::string mKeys;
        std::string mOut;
    } kCases[] = {
        {"no number", "abc\n", "Key file line 1 holds no order key\n"},
        {"line numbers count blank lines", "1\n\n  \n|2\n", "Key file line 4 holds no order key\n"},
        {"128 characters", "1\n" + std::string(128, '1') + "\n", "Key file line 2 is longer than 127 characters\n"},
        {"long last line", "7" + std::string(200, ' '), "Key file line 1 is longer than 127 characters\n"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.mName);
        const uint32_t sCommits = mServer->opCount(CMP_OP_DB_Transaction);
        ToolRun        sRun = deleteKeys(c.mKeys);
        EXPECT_EQ(sRun.mExitCode, 1);
        EXPECT_EQ(sRun.mOut, c.mOut);
        EXPECT_EQ(mServer->opCount(CMP_OP_DB_Transaction), sCommits);
        EXPECT_EQ(mServer->opCount(CMP_OP_DB_Prepare), 0u);
    }
    EXPECT_EQ(left(1, 10100), full(1, 10100));
}

TEST_F(Dremot, ArgumentsAndSettingsDecideTheExitStatus)
{
    const std::string sKeys = mDir.write("delete.txt", "");
    const std::string sMissing = (mDir.path() / "missing.txt").string();
    const std::string sCommitted = "ORDERS / LINEITEM total delete key count : [0]\n";
    struct Case {
        const char                                        *mName;
        std::vector<std::string>                           mArgs;
        std::map<std::string, std::optional<std::string>>  mEnv;
        int                                                mExitCode;
        std::string                                        mOut;  // the whole output, or its start when it connects
        bool                                               mConnects;
    };
    const Case kCases[] = {
        {"no argument", {}, {}, 1, "Usage: dremot <delete.x>\n", false},
        {"two arguments", {sKeys, sKeys}, {}, 1, "Usage: dremot <delete.x>\n", false},
        {"missing file", {sMissing}, {}, 1, "File open error: " + sMissing + "\n", false},
        {"no DBUSER", {sKeys}, {{"DBUSER", std::nullopt}, {"PORT", std::nullopt}}, 1,
         "set environment variable DBUSER\n", false},
        {"no HOST", {sKeys}, {{"HOST", std::nullopt}}, 1, "set environment variable HOST\n", false},
        {"DBUSER of 10 characters", {sKeys}, {{"DBUSER", "systemuser"}}, 1,
         "environment variable DBUSER is longer than 9 characters\n", false},
        {"DBPASS of 10 characters", {sKeys}, {{"DBPASS", "manager123"}}, 1,
         "environment variable DBPASS is longer than 9 characters\n", false},
        {"DBPASS of 9 characters", {sKeys}, {{"DBPASS", "manager12"}}, 0, sCommitted, true},
        {"PORT of 10 characters", {sKeys}, {{"PORT", "0000000001"}}, 1,
         "environment variable PORT is longer than 9 characters\n", false},
        {"HOST with a keyword", {sKeys}, {{"HOST", "127.0.0.1;CONNTYPE=2"}}, 1,
         "environment variable HOST must not hold ';'\n", false},
        {"refused CONNECT", {sKeys}, {{"PORT", "1"}}, 1, "DB Connect error : [-", false},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.mName);
        mServer->clearSessionLog();
        ToolRun sRun = run(DREMOT_PATH, c.mArgs, c.mEnv);
        EXPECT_EQ(sRun.mExitCode, c.mExitCode) << sRun.mOut;
        if (c.mConnects || c.mOut.back() != '\n') {
            EXPECT_EQ(sRun.mOut.substr(0, c.mOut.size()), c.mOut);
        } else {
            EXPECT_EQ(sRun.mOut, c.mOut);
        }
        EXPECT_EQ(connected(), c.mConnects);
    }
}

} // namespace
