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

std::string keyLines(int aFirst, int aLast)
{
    std::string sText;
    for (int i = aFirst; i <= aLast; i++) {
        sText += std::to_string(i) + "\n";
    }
    return sText;
}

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
        // A PORT that is no port number is named, never sent as port 0 or cut to its digits.
        {"PORT of letters", {sKeys}, {{"PORT", "abc"}}, 1,
         "environment variable PORT must be a port number from 1 to 65535, not \"abc\"\n", false},
        {"PORT with a suffix", {sKeys}, {{"PORT", "1x"}}, 1,
         "environment variable PORT must be a port number from 1 to 65535, not \"1x\"\n", false},
        {"PORT past 65535", {sKeys}, {{"PORT", "99999"}}, 1,
         "environment variable PORT must be a port number from 1 to 65535, not \"99999\"\n", false},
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

// The requests of the run's DELETEs and COMMIT in the order sent: "D" for each array
// execution, "C" for the transaction's end.
std::string deletesAndCommits(const std::vector<std::string> &aMessages)
{
    std::string sOrder;
    for (const std::string &sMessage : aMessages) {
        for (size_t sAt = 0; (sAt = sMessage.find("ParamDataInListV2", sAt)) != std::string::npos; sAt++) {
            sOrder += "D";
        }
        sOrder += sMessage.find("Transaction") != std::string::npos ? "C" : "";
    }
    return sOrder;
}

TEST_F(Dremot, AFullBatchIsOneDeletePairThenOneCommit)
{
    ToolRun sRun = deleteKeys(keyLines(1, 10000));
    EXPECT_EQ(sRun.mExitCode, 0) << sRun.mOut;
    EXPECT_EQ(sRun.mOut.rfind("ORDERS / LINEITEM total delete key count : [10000]\n", 0), 0u) << sRun.mOut;
    EXPECT_EQ(deletesAndCommits(mServer->messageLog()), "DDC");
    EXPECT_EQ(mServer->opCount(CMP_OP_DB_Prepare), 2u);
    EXPECT_EQ(left(1, 10000), "0|0\n");
    EXPECT_EQ(left(10001, 10100), full(10001, 10100));
}

// Order 2 comes back once after its first DELETE. Were the last batch run without its
// FOR count, the key array's stale second element would delete it again.
class DremotOrderEscapesOnce : public Dremot {
protected:
    void configure(zeph::test::SqlServerConfig &aConfig) const override
    {
        aConfig.mInitSql += "CREATE TABLE ESCAPED (K BIGINT);"
                            "CREATE TRIGGER come_back AFTER DELETE ON ORDERS"
                            " WHEN OLD.O_ORDERKEY = 2 AND NOT EXISTS (SELECT 1 FROM ESCAPED)"
                            " BEGIN INSERT INTO ESCAPED VALUES (2);"
                            " INSERT INTO ORDERS VALUES (OLD.O_ORDERKEY, OLD.O_CUSTKEY, OLD.O_ORDERSTATUS,"
                            " OLD.O_TOTALPRICE, OLD.O_ORDERDATE, OLD.O_ORDERPRIORITY, OLD.O_CLERK, OLD.O_SHIPPRIORITY,"
                            " OLD.O_COMMENT); END;";
    }
};

TEST_F(DremotOrderEscapesOnce, TheRemainderRunsUnderItsForCount)
{
    ToolRun sRun = deleteKeys(keyLines(1, 10001));
    EXPECT_EQ(sRun.mExitCode, 0) << sRun.mOut;
    EXPECT_EQ(sRun.mOut.rfind("ORDERS / LINEITEM total delete key count : [10001]\n", 0), 0u) << sRun.mOut;
    EXPECT_EQ(deletesAndCommits(mServer->messageLog()), "DDDDC");
    EXPECT_EQ(rows("SELECT O_ORDERKEY FROM ORDERS WHERE O_ORDERKEY <= 10001"), "2\n");
    EXPECT_EQ(left(1, 10001), "1|0\n");
    EXPECT_EQ(left(10002, 10100), full(10002, 10100));
}

TEST_F(Dremot, BlankLinesAreSkippedAndTextAfterAKeyIsIgnored)
{
    ToolRun sRun = deleteKeys("1\n\n   \n3|\n  5 old\r\n" + std::string(126, ' ') + "7\n9");
    EXPECT_EQ(sRun.mExitCode, 0) << sRun.mOut;
    EXPECT_EQ(sRun.mOut.rfind("ORDERS / LINEITEM total delete key count : [5]\n", 0), 0u) << sRun.mOut;
    EXPECT_EQ(rows("SELECT O_ORDERKEY FROM ORDERS WHERE O_ORDERKEY <= 10"), "2\n4\n6\n8\n10\n");
    EXPECT_EQ(left(1, 10), "5|16\n");  // orders 2, 4, 6, 8 and 10 keep 4, 3, 2, 4 and 3 line items
}

// A key that names no order deletes nothing, beside keys that delete their orders: the
// array DELETE succeeds for the batch, and the run commits. A batch none of whose keys
// names an order is no data, which stops the run before its commit.
TEST_F(Dremot, KeysWithoutAnOrderDeleteNothingBesideTheOthers)
{
    ToolRun sRun = deleteKeys("1\n99999\n3\n");
    EXPECT_EQ(sRun.mExitCode, 0) << sRun.mOut;
    EXPECT_EQ(sRun.mOut.rfind("ORDERS / LINEITEM total delete key count : [3]\n", 0), 0u) << sRun.mOut;
    EXPECT_EQ(deletesAndCommits(mServer->messageLog()), "DDC");
    EXPECT_EQ(left(1, 3), full(2, 2));
    EXPECT_EQ(left(4, 10100), full(4, 10100));

    sRun = deleteKeys("20000\n20001\n");
    EXPECT_EQ(sRun.mExitCode, 1);
    EXPECT_EQ(sRun.mOut.rfind("ORDERS delete error : [100] ", 0), 0u) << sRun.mOut;
    EXPECT_EQ(left(4, 10100), full(4, 10100));
}

// A batch none of whose keys names an order stops the run at its ORDERS DELETE with
// SQLCODE 100, after a full batch that deleted its orders: nothing of the run is
// committed, so every order and line item is still there.
TEST_F(Dremot, ABatchWithoutAnyOrderAfterAFullOneCommitsNothing)
{
    ToolRun sRun = deleteKeys(keyLines(1, 10000) + "20000\n20001\n");
    EXPECT_EQ(sRun.mExitCode, 1);
    EXPECT_EQ(sRun.mOut, "ORDERS delete error : [100] Not found data\n\n");
    EXPECT_EQ(deletesAndCommits(mServer->messageLog()), "DDD");
    EXPECT_EQ(mServer->opCount(CMP_OP_DB_Transaction), 0u);
    EXPECT_EQ(left(1, 10100), full(1, 10100));
}

class DremotLineitemFault : public Dremot {
protected:
    void configure(zeph::test::SqlServerConfig &aConfig) const override
    {
        aConfig.mInitSql += "CREATE TRIGGER held BEFORE DELETE ON LINEITEM WHEN OLD.L_ORDERKEY = 10005"
                            " BEGIN SELECT RAISE(ABORT, 'line items of order 10005 are held'); END;";
    }
};

TEST_F(DremotLineitemFault, AFailedDeleteCommitsNothing)
{
    ToolRun sRun = deleteKeys(keyLines(1, 10010));
    EXPECT_EQ(sRun.mExitCode, 1);
    EXPECT_EQ(sRun.mOut.rfind("LINEITEM delete error : [", 0), 0u) << sRun.mOut;
    EXPECT_NE(sRun.mOut.find("line items of order 10005 are held"), std::string::npos) << sRun.mOut;
    EXPECT_EQ(mServer->opCount(CMP_OP_DB_Transaction), 0u);
    EXPECT_EQ(left(1, 10100), full(1, 10100));
}

TEST_F(Dremot, AGarbageLineAfterAFullBatchDeletesNothing)
{
    ToolRun sRun = deleteKeys(keyLines(1, 10000) + "10001\nkey 10002\n");
    EXPECT_EQ(sRun.mExitCode, 1);
    EXPECT_EQ(sRun.mOut, "Key file line 10002 holds no order key\n");
    EXPECT_EQ(mServer->opCount(CMP_OP_DB_Transaction), 0u);
    EXPECT_EQ(left(1, 10100), full(1, 10100));
}

} // namespace
