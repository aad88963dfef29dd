// The driver's main paths over the shared-memory links against the SQL test server, each
// link chosen by the connection string as an application chooses it, beside TCP as the
// reference: connect, direct and prepared statements, parameters, fetch, parameter arrays
// and the end of a transaction give the same answers over every link.
#include "ul/ulc/ulc_test_links.h"

#include "support/zeph_counted_yields.h"
#include "support/zephsrv/zephsrv_ipc.h"
#include "ul/ulc/ulc.h"

#include <fcntl.h>
#include <mqueue.h>
#include <poll.h>
#include <signal.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using zeph::test::ApiTest;
using zeph::test::diagOf;
using zeph::test::TestLink;
using zeph::test::text;

// The rows of aSql on aStmt, each as its columns' texts joined by "|" (NULL as "-").
std::vector<std::string> rowsOf(SQLHSTMT aStmt, const char *aSql)
{
    SQLHSTMT sStmt = aStmt;
    std::vector<std::string> sRows;
    EXPECT_EQ(SQLExecDirect(sStmt, text(aSql), SQL_NTS), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, sStmt);
    SQLSMALLINT sColumns = 0;
    EXPECT_EQ(SQLNumResultCols(sStmt, &sColumns), SQL_SUCCESS);
    SQLRETURN sRc;
    while ((sRc = SQLFetch(sStmt)) == SQL_SUCCESS) {
        std::string sRow;
        for (SQLSMALLINT c = 1; c <= sColumns; c++) {
            char   sText[256] = "";
            SQLLEN sLength    = 0;
            EXPECT_TRUE(SQL_SUCCEEDED(SQLGetData(sStmt, (SQLUSMALLINT)c, SQL_C_CHAR, sText, sizeof(sText), &sLength)));
            sRow += (c > 1 ? "|" : "") + (sLength == SQL_NULL_DATA ? std::string("-") : std::string(sText));
        }
        sRows.push_back(sRow);
    }
    EXPECT_EQ(sRc, SQL_NO_DATA) << diagOf(SQL_HANDLE_STMT, sStmt);
    EXPECT_EQ(SQLFreeStmt(sStmt, SQL_CLOSE), SQL_SUCCESS);
    return sRows;
}

class ShmLink : public ApiTest, public ::testing::WithParamInterface<const TestLink *> {
protected:
    const TestLink &link() const override { return *GetParam(); }

    std::string stmtDiag() const { return diagOf(SQL_HANDLE_STMT, mStmt); }

    std::vector<std::string> rows(const char *aSql, SQLHSTMT aStmt = nullptr)
    {
        return rowsOf(aStmt != nullptr ? aStmt : mStmt, aSql);
    }
};

TEST_P(ShmLink, DirectAndPreparedStatementsWithParameters)
{
    EXPECT_EQ(rows("SELECT a, b FROM t"), std::vector<std::string>({"1|one"}));
    ASSERT_EQ(SQLExecDirect(mStmt, text("INSERT INTO t VALUES (2, 'two')"), SQL_NTS), SQL_SUCCESS) << stmtDiag();
    SQLLEN sCount = -1;
    EXPECT_EQ(SQLRowCount(mStmt, &sCount), SQL_SUCCESS);
    EXPECT_EQ(sCount, 1);

    ASSERT_EQ(SQLPrepare(mStmt, text("INSERT INTO t VALUES (?, ?)"), SQL_NTS), SQL_SUCCESS) << stmtDiag();
    SQLINTEGER sKey     = 0;
    char       sName[8] = "";
    SQLLEN     sNts     = SQL_NTS;
    ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &sKey, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(mStmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, sName, sizeof(sName), &sNts),
              SQL_SUCCESS);
    for (SQLINTEGER i = 3; i <= 4; i++) {
        sKey = i;
        snprintf(sName, sizeof(sName), "n%d", (int)i);
        ASSERT_EQ(SQLExecute(mStmt), SQL_SUCCESS) << stmtDiag();
    }
    ASSERT_EQ(SQLFreeStmt(mStmt, SQL_RESET_PARAMS), SQL_SUCCESS);

    ASSERT_EQ(SQLPrepare(mStmt, text("SELECT b FROM t WHERE a >= ? ORDER BY a"), SQL_NTS), SQL_SUCCESS) << stmtDiag();
    SQLINTEGER sFrom = 2;
    ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &sFrom, 0, nullptr),
              SQL_SUCCESS);
    char   sOut[16] = "";
    SQLLEN sOutLength = 0;
    ASSERT_EQ(SQLBindCol(mStmt, 1, SQL_C_CHAR, sOut, sizeof(sOut), &sOutLength), SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(mStmt), SQL_SUCCESS) << stmtDiag();
    std::vector<std::string> sSeen;
    while (SQLFetch(mStmt) == SQL_SUCCESS) {
        sSeen.emplace_back(sOut);
    }
    EXPECT_EQ(sSeen, std::vector<std::string>({"two", "n3", "n4"}));
}

// A parameter array of three rows, the second failing on the key, then a fetch of more
// rows than one IPCDA reply holds.
TEST_P(ShmLink, ArraysAndFetchesOverSeveralReplies)
{
    SQLINTEGER   sKeys[3]   = {10, 1, 11};
    char         sNames[3][8] = {"ten", "dup", "eleven"};
    SQLLEN       sNts[3]    = {SQL_NTS, SQL_NTS, SQL_NTS};
    SQLUSMALLINT sStatus[3] = {};
    ASSERT_EQ(SQLSetStmtAttr(mStmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)3, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(mStmt, SQL_ATTR_PARAM_STATUS_PTR, sStatus, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, sKeys, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(mStmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, sNames, 8, sNts),
              SQL_SUCCESS);
    // The call fails as a whole over every link, TCP included; the rows tell which ran.
    EXPECT_EQ(SQLExecDirect(mStmt, text("INSERT INTO t VALUES (?, ?)"), SQL_NTS), SQL_ERROR);
    EXPECT_EQ(stmtDiag(), "23000 UNIQUE constraint failed: t.a");
    EXPECT_EQ(sStatus[0], SQL_PARAM_SUCCESS);
    EXPECT_EQ(sStatus[1], SQL_PARAM_ERROR);
    EXPECT_EQ(sStatus[2], SQL_PARAM_SUCCESS);
    ASSERT_EQ(SQLFreeStmt(mStmt, SQL_RESET_PARAMS), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(mStmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)1, 0), SQL_SUCCESS);
    EXPECT_EQ(rows("SELECT a, b FROM t ORDER BY a"), std::vector<std::string>({"1|one", "10|ten", "11|eleven"}));

    // 3,000 rows of 20 bytes each take several replies on every link.
    ASSERT_EQ(SQLExecDirect(mStmt,
                            text("INSERT INTO t WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n "
                                 "WHERE i < 3099) SELECT i, printf('%020d', i) FROM n"),
                            SQL_NTS),
              SQL_SUCCESS)
        << stmtDiag();
    std::vector<std::string> sRows = rows("SELECT a, b FROM t WHERE a >= 100 ORDER BY a");
    ASSERT_EQ(sRows.size(), 3000u);
    EXPECT_EQ(sRows.front(), "100|00000000000000000100");
    EXPECT_EQ(sRows.back(), "3099|00000000000000003099");
}

TEST_P(ShmLink, EndTranCommitsAndRollsBack)
{
    ASSERT_EQ(SQLSetConnectAttr(mDbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(mStmt, text("INSERT INTO t VALUES (5, 'gone')"), SQL_NTS), SQL_SUCCESS) << stmtDiag();
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, SQL_ROLLBACK), SQL_SUCCESS) << diagOf(SQL_HANDLE_DBC, mDbc);
    ASSERT_EQ(SQLExecDirect(mStmt, text("INSERT INTO t VALUES (6, 'kept')"), SQL_NTS), SQL_SUCCESS) << stmtDiag();
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, SQL_COMMIT), SQL_SUCCESS) << diagOf(SQL_HANDLE_DBC, mDbc);
    // Another connection sees only the committed row.
    SQLHDBC  sOther = connect();
    SQLHSTMT sStmt  = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, sOther, &sStmt), SQL_SUCCESS);
    EXPECT_EQ(rows("SELECT b FROM t WHERE a > 1", sStmt), std::vector<std::string>({"kept"}));
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
}

// In manual commit, 300 rows of a 250-byte VARCHAR(300) value each, more than IPCDA's
// shared block holds: put at execution row by row, or bound. Every row runs and says so,
// and after the COMMIT another connection reads every row with its value.
TEST_P(ShmLink, ArraysLargerThanABlockRunEveryRow)
{
    constexpr int kRows = 300;
    constexpr int kValue = 250;
    ASSERT_EQ(SQLExecDirect(mStmt, text("CREATE TABLE te (k INTEGER PRIMARY KEY, e VARCHAR(300))"), SQL_NTS),
              SQL_SUCCESS)
        << stmtDiag();
    ASSERT_EQ(SQLSetConnectAttr(mDbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0), SQL_SUCCESS);
    auto sValueOf = [](SQLINTEGER aKey) {
        std::string sDigits = std::to_string(aKey);
        return std::string(kValue - sDigits.size(), '0') + sDigits;
    };
    for (bool sAtExec : {true, false}) {
        SCOPED_TRACE(sAtExec ? "values at execution" : "values bound");
        std::vector<SQLINTEGER>   sKeys(kRows);
        std::vector<char>         sValues((size_t)kRows * (kValue + 1));
        std::vector<SQLLEN>       sLengths(kRows, sAtExec ? SQL_DATA_AT_EXEC : SQL_NTS);
        std::vector<SQLUSMALLINT> sStatus(kRows, 9);
        SQLULEN                   sProcessed = 0;
        const SQLINTEGER          sFirst = sAtExec ? 1 : 1001;
        for (int i = 0; i < kRows; i++) {
            sKeys[i] = sFirst + i;
            std::memcpy(&sValues[(size_t)i * (kValue + 1)], sValueOf(sKeys[i]).c_str(), kValue + 1);
        }
        ASSERT_EQ(SQLFreeStmt(mStmt, SQL_RESET_PARAMS), SQL_SUCCESS);
        ASSERT_EQ(SQLSetStmtAttr(mStmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)(uintptr_t)kRows, 0), SQL_SUCCESS);
        ASSERT_EQ(SQLSetStmtAttr(mStmt, SQL_ATTR_PARAM_STATUS_PTR, sStatus.data(), 0), SQL_SUCCESS);
        ASSERT_EQ(SQLSetStmtAttr(mStmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &sProcessed, 0), SQL_SUCCESS);
        ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, sKeys.data(), 0, nullptr),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLBindParameter(mStmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 300, 0, sValues.data(),
                                   kValue + 1, sLengths.data()),
                  SQL_SUCCESS);
        SQLRETURN sRc = SQLExecDirect(mStmt, text("INSERT INTO te (k, e) VALUES (?, ?)"), SQL_NTS);
        for (int sRound = 0; sRc == SQL_NEED_DATA && sRound <= kRows; sRound++) {
            SQLPOINTER sToken = nullptr;
            sRc = SQLParamData(mStmt, &sToken);
            if (sRc == SQL_NEED_DATA) {
                const std::string sValue = sValueOf(sKeys[sProcessed - 1]);
                ASSERT_EQ(SQLPutData(mStmt, (SQLPOINTER)sValue.c_str(), SQL_NTS), SQL_SUCCESS) << stmtDiag();
            }
        }
        ASSERT_EQ(sRc, SQL_SUCCESS) << stmtDiag() << ", processed " << sProcessed;
        EXPECT_EQ(sProcessed, (SQLULEN)kRows);
        EXPECT_EQ(sStatus, std::vector<SQLUSMALLINT>(kRows, SQL_PARAM_SUCCESS));
    }
    ASSERT_EQ(SQLFreeStmt(mStmt, SQL_RESET_PARAMS), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(mStmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)1, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, SQL_COMMIT), SQL_SUCCESS) << diagOf(SQL_HANDLE_DBC, mDbc);
    SQLHDBC  sOther = connect();
    SQLHSTMT sStmt  = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, sOther, &sStmt), SQL_SUCCESS);
    EXPECT_EQ(rows("SELECT count(*), min(k), max(k) FROM te WHERE e = printf('%0250d', k)", sStmt),
              std::vector<std::string>({"600|1|1300"}));
    EXPECT_EQ(rows("SELECT count(*) FROM te", sStmt), std::vector<std::string>({"600"}));
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
}

// A bound array whose last rows leave the shared block too little room for what the call
// writes after them (SQLExecDirect's fetch): the sizes are ones where, over IPCDA, that
// request meets a block its rows have filled to within a few bytes. Every row runs, as
// over the other links, prepared or direct, inserted or updated; an UPDATE whose rows
// touch nothing answers SQL_NO_DATA, its rows' answers read before the fetch went.
TEST_P(ShmLink, ABoundArrayThatFillsTheBlockToItsLastBytesRunsEveryRow)
{
    const struct {
        int mRows;
        int mValue;
    } kSizes[] = {{254, 251}, {256, 249}, {258, 247}, {254, 250}, {255, 251}};
    ASSERT_EQ(SQLExecDirect(mStmt, text("CREATE TABLE tf (k INTEGER PRIMARY KEY, e VARCHAR(300))"), SQL_NTS),
              SQL_SUCCESS)
        << stmtDiag();
    ASSERT_EQ(SQLSetConnectAttr(mDbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0), SQL_SUCCESS);
    SQLHDBC  sOther = connect();
    SQLHSTMT sRead = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, sOther, &sRead), SQL_SUCCESS);
    for (const auto &sSize : kSizes) {
        for (bool sDirect : {true, false}) {
            const struct {
                const char *mSql;
                SQLINTEGER  mFirstKey;
                SQLRETURN   mAnswer;
            } kStatements[] = {{"INSERT INTO tf (e, k) VALUES (?, ?)", 1, SQL_SUCCESS},
                               {"UPDATE tf SET e = ? WHERE k = ?", 100001, SQL_NO_DATA},
                               {"UPDATE tf SET e = ? WHERE k = ?", 1, SQL_SUCCESS}};
            for (const auto &sStatement : kStatements) {
                const char *sSql = sStatement.mSql;
                const bool  sUpdate = sSql[0] == 'U';
                const bool  sTouches = sStatement.mAnswer == SQL_SUCCESS;
                SCOPED_TRACE(std::to_string(sSize.mRows) + " rows of " + std::to_string(sSize.mValue) + " bytes, " +
                             (sDirect ? "direct, " : "prepared, ") + sSql + " from key " +
                             std::to_string(sStatement.mFirstKey));
                const char               sFill = sUpdate ? 'u' : 'i';
                std::vector<SQLINTEGER>   sKeys(sSize.mRows);
                std::vector<char>         sValues((size_t)sSize.mRows * (sSize.mValue + 1), sFill);
                std::vector<SQLLEN>       sLengths(sSize.mRows, sSize.mValue);
                std::vector<SQLUSMALLINT> sStatus(sSize.mRows, 9);
                SQLULEN                   sProcessed = 0;
                for (int i = 0; i < sSize.mRows; i++) {
                    sKeys[i] = sStatement.mFirstKey + i;
                }
                ASSERT_EQ(SQLFreeStmt(mStmt, SQL_RESET_PARAMS), SQL_SUCCESS);
                ASSERT_EQ(SQLSetStmtAttr(mStmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)(uintptr_t)sSize.mRows, 0),
                          SQL_SUCCESS);
                ASSERT_EQ(SQLSetStmtAttr(mStmt, SQL_ATTR_PARAM_STATUS_PTR, sStatus.data(), 0), SQL_SUCCESS);
                ASSERT_EQ(SQLSetStmtAttr(mStmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &sProcessed, 0), SQL_SUCCESS);
                ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 300, 0, sValues.data(),
                                           sSize.mValue + 1, sLengths.data()),
                          SQL_SUCCESS);
                ASSERT_EQ(SQLBindParameter(mStmt, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, sKeys.data(), 0,
                                           nullptr),
                          SQL_SUCCESS);
                SQLRETURN sRc = SQL_ERROR;
                if (sDirect) {
                    sRc = SQLExecDirect(mStmt, text(sSql), SQL_NTS);
                } else {
                    ASSERT_EQ(SQLPrepare(mStmt, text(sSql), SQL_NTS), SQL_SUCCESS) << stmtDiag();
                    sRc = SQLExecute(mStmt);
                }
                ASSERT_EQ(sRc, sStatement.mAnswer) << stmtDiag() << ", processed " << sProcessed;
                EXPECT_EQ(sProcessed, (SQLULEN)sSize.mRows);
                if (sTouches) {
                    EXPECT_EQ(sStatus, std::vector<SQLUSMALLINT>(sSize.mRows, SQL_PARAM_SUCCESS));
                }
                ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, SQL_COMMIT), SQL_SUCCESS) << diagOf(SQL_HANDLE_DBC, mDbc);
                ASSERT_EQ(SQLFreeStmt(mStmt, SQL_CLOSE), SQL_SUCCESS);
                if (!sTouches) {
                    continue;
                }
                const std::string sWhole(sSize.mValue, sFill);
                EXPECT_EQ(rows(("SELECT count(*) FROM tf WHERE e = '" + sWhole + "'").c_str(), sRead),
                          std::vector<std::string>({std::to_string(sSize.mRows)}));
                if (sUpdate) {
                    ASSERT_EQ(SQLFreeStmt(mStmt, SQL_RESET_PARAMS), SQL_SUCCESS);
                    ASSERT_EQ(SQLSetStmtAttr(mStmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)1, 0), SQL_SUCCESS);
                    ASSERT_EQ(SQLExecDirect(mStmt, text("DELETE FROM tf"), SQL_NTS), SQL_SUCCESS) << stmtDiag();
                    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, SQL_COMMIT), SQL_SUCCESS);
                }
            }
        }
    }
    ASSERT_EQ(SQLFreeStmt(mStmt, SQL_RESET_PARAMS), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(mStmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)1, 0), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sRead), SQL_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Links, ShmLink,
                         ::testing::Values(&zeph::test::kTcpLink, &zeph::test::kIpcLink, &zeph::test::kIpcdaLink,
                                           &zeph::test::kIpcdaQueueLink),
                         [](const ::testing::TestParamInfo<const TestLink *> &aInfo) { return std::string(aInfo.param->mName); });


// The integer types' smallest values are their NULL on the wire, in a fetched row as in
// an IPCDA slot: a table holding -2147483648 in an INTEGER column reads the same over
// every link and every way its rows travel (the simple query's rows inline on IPCDA, or
// fetched): the rows before it, then its row refused with 22003, never read as NULL. The
// type's other limits and NULL read back as themselves, inline too, and the value as a
// BIGINT is itself.
class IntegerLimits : public ShmLink {
protected:
    static constexpr const char *kFits = "SELECT k, i FROM fits ORDER BY k";
    static constexpr const char *kPast = "SELECT k, i FROM past ORDER BY k";

    std::string initSql() const override
    {
        return ApiTest::initSql() +
               "CREATE TABLE fits (k INTEGER, i INTEGER);"
               "INSERT INTO fits VALUES (1, 7), (2, -2147483647), (3, 2147483647), (4, NULL);"
               "CREATE TABLE past (k INTEGER, i INTEGER);"
               "INSERT INTO past VALUES (1, 7), (2, -2147483647), (3, -2147483648), (4, 2147483647);";
    }

    void configure(zeph::test::SqlServerConfig &aConfig) const override { aConfig.mSimpleQueries = {kFits, kPast}; }

    // The rows through bound columns, "k:i" each (NULL as "-"), then the diagnostic of
    // the fetch that ended them ("" for SQL_NO_DATA).
    std::vector<std::string> boundRows(const char *aSql)
    {
        SQLINTEGER sK = 0, sI = 0;
        SQLLEN     sKLength = 0, sILength = 0;
        EXPECT_EQ(SQLBindCol(mStmt, 1, SQL_C_SLONG, &sK, 0, &sKLength), SQL_SUCCESS);
        EXPECT_EQ(SQLBindCol(mStmt, 2, SQL_C_SLONG, &sI, 0, &sILength), SQL_SUCCESS);
        EXPECT_EQ(SQLExecDirect(mStmt, text(aSql), SQL_NTS), SQL_SUCCESS) << stmtDiag();
        std::vector<std::string> sRows;
        SQLRETURN                sRc;
        while ((sRc = SQLFetch(mStmt)) == SQL_SUCCESS) {
            sRows.push_back(std::to_string(sK) + ":" + (sILength == SQL_NULL_DATA ? "-" : std::to_string(sI)));
        }
        sRows.push_back(sRc == SQL_NO_DATA ? "" : stmtDiag());
        EXPECT_EQ(SQLFreeStmt(mStmt, SQL_CLOSE), SQL_SUCCESS);
        EXPECT_EQ(SQLFreeStmt(mStmt, SQL_UNBIND), SQL_SUCCESS);
        return sRows;
    }
};

TEST_P(IntegerLimits, SmallestValueIsRefusedAtItsRowOnEveryPath)
{
    const uint32_t sInline = mServer->inlineResults();
    EXPECT_EQ(boundRows(kFits), std::vector<std::string>({"1:7", "2:-2147483647", "3:2147483647", "4:-", ""}));
    const bool sIPCDA = mServer->linkImpl() == CMN_LINK_IMPL_IPCDA;
    EXPECT_EQ(mServer->inlineResults() - sInline, sIPCDA ? 1u : 0u);
    EXPECT_EQ(boundRows(kPast), std::vector<std::string>({"1:7", "2:-2147483647",
                                                          "22003 value of column i is out of the integer type's range"}));
    EXPECT_EQ(rows("SELECT CAST(i AS BIGINT) FROM past WHERE k = 3"), std::vector<std::string>({"-2147483648"}));
    EXPECT_EQ(rows("SELECT b FROM t"), std::vector<std::string>({"one"}));
}

INSTANTIATE_TEST_SUITE_P(Links, IntegerLimits,
                         ::testing::Values(&zeph::test::kTcpLink, &zeph::test::kIpcLink, &zeph::test::kIpcdaLink,
                                           &zeph::test::kIpcdaQueueLink),
                         [](const ::testing::TestParamInfo<const TestLink *> &aInfo) { return std::string(aInfo.param->mName); });

// What IPCDA refuses, each with its record, the connection going on after it.
class IPCDALimits : public ApiTest {
protected:
    const TestLink &link() const override { return zeph::test::kIpcdaLink; }

    void expectStillServing()
    {
        ASSERT_EQ(SQLFreeStmt(mStmt, SQL_CLOSE), SQL_SUCCESS);
        ASSERT_EQ(SQLFreeStmt(mStmt, SQL_UNBIND), SQL_SUCCESS);
        ASSERT_EQ(SQLFreeStmt(mStmt, SQL_RESET_PARAMS), SQL_SUCCESS);
        ASSERT_EQ(SQLExecDirect(mStmt, text("SELECT b FROM t"), SQL_NTS), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
        char   sText[8] = "";
        SQLLEN sLength  = 0;
        ASSERT_EQ(SQLFetch(mStmt), SQL_SUCCESS);
        EXPECT_EQ(SQLGetData(mStmt, 1, SQL_C_CHAR, sText, sizeof(sText), &sLength), SQL_SUCCESS);
        EXPECT_STREQ(sText, "one");
        ASSERT_EQ(SQLFreeStmt(mStmt, SQL_CLOSE), SQL_SUCCESS);
    }
};

// SQLPrepare on a new statement writes the prepare (10 bytes and the text) and the
// column description request (9 bytes) behind the 16 bytes of header space, then the
// closing operation: a text of 32,676 bytes fills the block's 32,712 bytes exactly.
TEST_F(IPCDALimits, RequestThatJustFitsAndOneAByteOver)
{
    const struct {
        size_t      mLength;
        SQLRETURN   mRc;
        const char *mDiag;
    } kCases[] = {
        {32676, SQL_SUCCESS, ""},
        {32677, SQL_ERROR, "HY000 Exceeding message size for maximum size of IPCDA buffer(32768)."},
    };
    for (const auto &sCase : kCases) {
        ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, mStmt), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mDbc, &mStmt), SQL_SUCCESS);
        std::string sSql = "SELECT a FROM t --" + std::string(sCase.mLength - 18, 'x');
        EXPECT_EQ(SQLPrepare(mStmt, text(sSql.c_str()), SQL_NTS), sCase.mRc) << sCase.mLength;
        EXPECT_EQ(diagOf(SQL_HANDLE_STMT, mStmt), sCase.mDiag) << sCase.mLength;
        expectStillServing();
    }
}

TEST_F(IPCDALimits, LobTypesAndRequestsAreRefused)
{
    SQLLEN     sLength  = 0;
    char       sData[8] = "";
    SQLUBIGINT sLocator = 0;
    EXPECT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BLOB, 0, 0, sData, 8, &sLength), SQL_ERROR);
    EXPECT_EQ(diagOf(SQL_HANDLE_STMT, mStmt), "HYC00 Unsupported SQL data type(30) for IPCDA.");
    expectStillServing();
    EXPECT_EQ(SQLBindCol(mStmt, 1, SQL_C_CLOB_LOCATOR, &sLocator, 0, &sLength), SQL_ERROR);
    EXPECT_EQ(diagOf(SQL_HANDLE_STMT, mStmt), "HYC00 Unsupported C data type(41) for IPCDA.");
    expectStillServing();
    SQLUINTEGER sLobLength = 0;
    EXPECT_EQ(SQLGetLobLength(mStmt, 1, SQL_C_BLOB_LOCATOR, &sLobLength), SQL_ERROR);
    EXPECT_EQ(diagOf(SQL_HANDLE_STMT, mStmt), "HYC00 Unsupported function for IPCDA.");
    expectStillServing();
}

// A LOB column over IPCDA: the description of a BLOB or CLOB column is refused with the
// server's type id, by SQLPrepare and by SQLExecDirect, whose statement then has no result.
// A LOB parameter is refused when bound, by value or at execution, so an execution after
// that finds the parameter unbound. A binding of another type takes a LOB column's value.
TEST_F(IPCDALimits, LobColumnsAndParametersAreRefused)
{
    ASSERT_EQ(SQLExecDirect(mStmt, text("CREATE TABLE q (k INTEGER, bl BLOB, cl CLOB)"), SQL_NTS), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    ASSERT_EQ(SQLExecDirect(mStmt, text("INSERT INTO q VALUES (1, X'01', 'c')"), SQL_NTS), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    const struct {
        const char *mSql;
        const char *mDiag;
    } kColumns[] = {
        {"SELECT bl FROM q", "HY000 An unhandled server data type (30) has been received."},
        {"SELECT k, cl FROM q", "HY000 An unhandled server data type (40) has been received."},
    };
    for (const auto &sCase : kColumns) {
        SCOPED_TRACE(sCase.mSql);
        EXPECT_EQ(SQLPrepare(mStmt, text(sCase.mSql), SQL_NTS), SQL_ERROR);
        EXPECT_EQ(diagOf(SQL_HANDLE_STMT, mStmt), sCase.mDiag);
        expectStillServing();
        EXPECT_EQ(SQLExecDirect(mStmt, text(sCase.mSql), SQL_NTS), SQL_ERROR);
        EXPECT_EQ(diagOf(SQL_HANDLE_STMT, mStmt), sCase.mDiag);
        EXPECT_EQ(SQLFetch(mStmt), SQL_ERROR);
        EXPECT_EQ(diagOf(SQL_HANDLE_STMT, mStmt).substr(0, 5), "HY010");
        expectStillServing();
    }

    const struct {
        const char *mName;
        SQLSMALLINT mCType;
        SQLSMALLINT mSqlType;
        SQLLEN      mIndicator;
        const char *mDiag;
    } kParameters[] = {
        {"BLOB", SQL_C_BINARY, SQL_BLOB, 1, "HYC00 Unsupported SQL data type(30) for IPCDA."},
        {"CLOB", SQL_C_CHAR, SQL_CLOB, 1, "HYC00 Unsupported SQL data type(40) for IPCDA."},
        {"BLOB at execution", SQL_C_BINARY, SQL_BLOB, SQL_DATA_AT_EXEC,
         "HYC00 Unsupported SQL data type(30) for IPCDA."},
        {"CLOB at execution", SQL_C_CHAR, SQL_CLOB, SQL_LEN_DATA_AT_EXEC(1),
         "HYC00 Unsupported SQL data type(40) for IPCDA."},
    };
    for (const auto &sCase : kParameters) {
        SCOPED_TRACE(sCase.mName);
        char   sValue[2] = "x";
        SQLLEN sIndicator = sCase.mIndicator;
        ASSERT_EQ(SQLPrepare(mStmt, text("INSERT INTO q (k, cl) VALUES (2, ?)"), SQL_NTS), SQL_SUCCESS)
            << diagOf(SQL_HANDLE_STMT, mStmt);
        EXPECT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, sCase.mCType, sCase.mSqlType, 0, 0, sValue, 1,
                                   &sIndicator),
                  SQL_ERROR);
        EXPECT_EQ(diagOf(SQL_HANDLE_STMT, mStmt), sCase.mDiag);
        EXPECT_EQ(SQLExecute(mStmt), SQL_ERROR);
        EXPECT_EQ(diagOf(SQL_HANDLE_STMT, mStmt), "07002 Some parameters were not bound.");
        expectStillServing();
    }
    EXPECT_EQ(rowsOf(mStmt, "SELECT COUNT(*) FROM q WHERE k = 2"), std::vector<std::string>{"0"});

    // A VARCHAR at execution stores the CLOB's value, as over any link.
    SQLLEN sAtExecution = SQL_DATA_AT_EXEC;
    ASSERT_EQ(SQLPrepare(mStmt, text("INSERT INTO q (k, cl) VALUES (3, ?)"), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, nullptr, 0, &sAtExecution),
              SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    ASSERT_EQ(SQLExecute(mStmt), SQL_NEED_DATA) << diagOf(SQL_HANDLE_STMT, mStmt);
    SQLPOINTER sToken = nullptr;
    ASSERT_EQ(SQLParamData(mStmt, &sToken), SQL_NEED_DATA);
    ASSERT_EQ(SQLPutData(mStmt, const_cast<char *>("text"), 4), SQL_SUCCESS);
    ASSERT_EQ(SQLParamData(mStmt, &sToken), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    expectStillServing();
    EXPECT_EQ(rowsOf(mStmt, "SELECT k, length(cl) FROM q WHERE k = 3"), std::vector<std::string>{"3|4"});
}

// Answers IPCDA's one reply buffer cannot hold, with and without the message queue: the
// statement gets the server's refusal and the connection goes on. The answers of one
// request message share a reply of 32,695 bytes, the link's limit: an answer that fits
// there is returned whole, however little room it leaves (the refusal takes the place of
// an answer that does not fit, so no room is kept for it). SQLPrepare's message (the
// prepare and the description) takes 883 INTEGER columns named c000 on, not 884;
// SQLExecDirect's asks for the description twice (after the prepare and after the
// execution) beside the execution and the first fetch: 440 columns fit it, 441 (or 600)
// do not. A row is refused at its fetch when it does not fit beside the rest of
// SQLExecDirect's answers and, being the last, the fetch's end: a VARCHAR read from a
// table fits up to 32,538 bytes, one of printf's up to 32,472, the CAST of as many
// digits as its VARCHAR holds, its column name of 45 characters in both descriptions, up
// to 32,376 (32,300 among them); each fills the reply to the byte, one byte more is
// refused.
class IPCDAReplyLimits : public IPCDALimits, public ::testing::WithParamInterface<const TestLink *> {
protected:
    static constexpr const char *kRefusal = "HY000 the answer does not fit one reply (32695 bytes)";

    const TestLink &link() const override { return *GetParam(); }

    std::string initSql() const override
    {
        return ApiTest::initSql() +
               "CREATE TABLE big (v VARCHAR(32767));"
               "INSERT INTO big VALUES (substr(replace(hex(zeroblob(16350)), '0', 'x'), 1, 32538)),"
               "(substr(replace(hex(zeroblob(16350)), '0', 'x'), 1, 32539)),"
               "(substr(replace(hex(zeroblob(16350)), '0', 'x'), 1, 32700));";
    }

    // aLonger: characters more in the last column's name.
    static std::string selectColumns(int aCount, size_t aLonger = 0)
    {
        std::string sSql = "SELECT ";
        for (int c = 0; c < aCount; c++) {
            char sColumn[32];
            snprintf(sColumn, sizeof(sColumn), "%sa AS c%03d", c > 0 ? ", " : "", c);
            sSql += sColumn;
        }
        return sSql + std::string(aLonger, 'x') + " FROM t";
    }
};

TEST_P(IPCDAReplyLimits, WidestDescriptionThatFitsAndOneColumnMore)
{
    const struct {
        bool   mPrepare;  // SQLPrepare, else SQLExecDirect
        int    mColumns;
        size_t mLonger;  // characters more in the last column's name
        bool   mFits;
    } kCases[] = {
        {true, 883, 0, true},
        {true, 884, 0, false},
        {false, 440, 0, true},
        {false, 441, 0, false},
        {false, 600, 0, false},
        // The descriptions fit, but leave the first fetch too little room for its own
        // refusal: the second description is refused in its stead.
        {false, 440, 20, false},
    };
    for (const auto &sCase : kCases) {
        SCOPED_TRACE(std::string(sCase.mPrepare ? "SQLPrepare of " : "SQLExecDirect of ") +
                     std::to_string(sCase.mColumns) + " columns, " + std::to_string(sCase.mLonger) + " more");
        const std::string sSql = selectColumns(sCase.mColumns, sCase.mLonger);
        SQLRETURN         sRc  = sCase.mPrepare ? SQLPrepare(mStmt, text(sSql.c_str()), SQL_NTS)
                                                : SQLExecDirect(mStmt, text(sSql.c_str()), SQL_NTS);
        if (sCase.mFits) {
            ASSERT_EQ(sRc, SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
            SQLSMALLINT sCount = 0;
            EXPECT_EQ(SQLNumResultCols(mStmt, &sCount), SQL_SUCCESS);
            EXPECT_EQ(sCount, sCase.mColumns);
            SQLCHAR     sName[16] = "";
            SQLSMALLINT sNameLength = 0, sType = 0, sDigits = 0, sNullable = 0;
            SQLULEN     sSize = 0;
            EXPECT_EQ(SQLDescribeCol(mStmt, (SQLUSMALLINT)sCase.mColumns, sName, sizeof(sName), &sNameLength, &sType,
                                     &sSize, &sDigits, &sNullable),
                      SQL_SUCCESS);
            char sLast[16];
            snprintf(sLast, sizeof(sLast), "c%03d", sCase.mColumns - 1);
            EXPECT_STREQ(reinterpret_cast<char *>(sName), sLast);
            EXPECT_EQ(sType, SQL_INTEGER);
        } else {
            EXPECT_EQ(sRc, SQL_ERROR);
            EXPECT_EQ(diagOf(SQL_HANDLE_STMT, mStmt), kRefusal);
        }
        expectStillServing();
    }
}

TEST_P(IPCDAReplyLimits, LongestRowThatFitsAndOneByteMore)
{
    const auto sDigits = [](int aLength) { return std::string((size_t)aLength - 1, '0') + "7"; };
    const auto sPrintf = [](int aLength) { return "printf('%0" + std::to_string(aLength) + "d', 7)"; };
    const auto sCast   = [&](int aLength) {
        return "CAST(" + sPrintf(aLength) + " AS VARCHAR(" + std::to_string(aLength) + "))";
    };
    const auto sFromBig = [](int aLength) { return "SELECT v FROM big WHERE LENGTH(v) = " + std::to_string(aLength); };
    const struct {
        std::string mSql;
        std::string mName;   // of its column, in full in the description (the driver keeps 42 characters)
        std::string mValue;  // "" when the row is refused
    } kCases[] = {
        {sFromBig(32538), "v", std::string(32538, 'x')},
        {sFromBig(32539), "v", ""},
        {sFromBig(32700), "v", ""},
        {"SELECT " + sPrintf(32389), sPrintf(32389), sDigits(32389)},
        {"SELECT " + sPrintf(32472), sPrintf(32472), sDigits(32472)},
        {"SELECT " + sPrintf(32473), sPrintf(32473), ""},
        {"SELECT " + sCast(32300), sCast(32300), sDigits(32300)},
        {"SELECT " + sCast(32376), sCast(32376), sDigits(32376)},
        {"SELECT " + sCast(32377), sCast(32377), ""},
    };
    for (const auto &sCase : kCases) {
        SCOPED_TRACE(sCase.mSql);
        ASSERT_EQ(SQLExecDirect(mStmt, text(sCase.mSql.c_str()), SQL_NTS), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
        SQLCHAR     sName[64]   = "";
        SQLSMALLINT sNameLength = 0, sType = 0, sScale = 0, sNullable = 0;
        SQLULEN     sSize = 0;
        EXPECT_EQ(SQLDescribeCol(mStmt, 1, sName, sizeof(sName), &sNameLength, &sType, &sSize, &sScale, &sNullable),
                  SQL_SUCCESS);
        EXPECT_EQ(reinterpret_cast<char *>(sName), sCase.mName.substr(0, 42));
        EXPECT_EQ(sNameLength, (SQLSMALLINT)std::min<size_t>(sCase.mName.size(), 42));
        SQLRETURN sRc = SQLFetch(mStmt);
        if (!sCase.mValue.empty()) {
            EXPECT_EQ(sRc, SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
            std::vector<char> sValue(40000, '\0');
            SQLLEN            sRead = 0;
            EXPECT_EQ(SQLGetData(mStmt, 1, SQL_C_CHAR, sValue.data(), (SQLLEN)sValue.size(), &sRead), SQL_SUCCESS);
            EXPECT_EQ(sRead, (SQLLEN)sCase.mValue.size());
            EXPECT_EQ(std::string(sValue.data()), sCase.mValue);
        } else {
            EXPECT_EQ(sRc, SQL_ERROR);
            EXPECT_EQ(diagOf(SQL_HANDLE_STMT, mStmt), kRefusal);
        }
        expectStillServing();
    }
}

INSTANTIATE_TEST_SUITE_P(Links, IPCDAReplyLimits, ::testing::Values(&zeph::test::kIpcdaLink, &zeph::test::kIpcdaQueueLink),
                         [](const ::testing::TestParamInfo<const TestLink *> &aInfo) { return std::string(aInfo.param->mName); });

// The waits of an IPCDA reply: spinning with sleeps between series (the sleep time),
// given up after the expire count's number of tests, or blocking on the channel's
// message queue up to its time-out. A wait that runs out ends the statement with the
// time-out record; one that does not gives the rows.
struct WaitCase {
    const char *mName;
    const char *mSleepTime;    // ZEPHALON_IPCDA_CLIENT_SLEEP_TIME; null unset (400)
    const char *mExpireCount;  // ZEPHALON_IPCDA_CLIENT_EXPIRE_COUNT; null unset (0, no limit)
    const char *mQueueTimeout; // ZEPHALON_IPCDA_CLIENT_MESSAGEQ_TIMEOUT; null unset (100 s)
    bool        mMessageQ;     // the server asks clients to wait on the message queue
    int         mSleepMs;      // what the statement waits on the server; kNever: no answer comes
    const char *mDiag;         // "" when the rows come
    // The connection's expire count for the statement, set once it is connected; 0
    // leaves it as the environment gave it.
    uint32_t    mStatementExpireCount;
};

constexpr int kNever = -1;

const WaitCase kWaitCases[] = {
    {"SpinOnly", "0", nullptr, nullptr, false, 300, "", 0},
    {"LongestSleep", "1000", nullptr, nullptr, false, 300, "", 0},
    {"ExpireCountLastsTheWait", "400", "1000000", nullptr, false, 300, "", 0},
    // A statement the server never answers is ended by the expire count alone. Its
    // looks yield the processor, so what they last is up to the machine: a fraction of a
    // microsecond on an idle core, a time slice or more on a busy one. The connect's
    // replies are waited for under the environment's count, 200,000 looks, many more
    // than they take on an idle machine; the statement under 1,000 (a count of 1), whose
    // yields are counted instead of made, so that they end in a moment on any machine.
    {"ExpireCountRunsOut", "0", "200", nullptr, false, kNever, "HYT01", 1},
    {"MessageQueue", nullptr, nullptr, nullptr, true, 300, "", 0},
    {"MessageQueueTimesOut", nullptr, nullptr, "1", true, 3000, "HYT01", 0},
};

class IPCDAWaits : public ApiTest, public ::testing::WithParamInterface<WaitCase> {
protected:
    static constexpr const char *kNames[] = {"ZEPHALON_IPCDA_CLIENT_SLEEP_TIME", "ZEPHALON_IPCDA_CLIENT_EXPIRE_COUNT",
                                             "ZEPHALON_IPCDA_CLIENT_MESSAGEQ_TIMEOUT"};

    const TestLink &link() const override { return GetParam().mMessageQ ? zeph::test::kIpcdaQueueLink : zeph::test::kIpcdaLink; }

    // The server lives as long as the case; a statement never answered is one whose
    // execution the server takes in silence.
    void configure(zeph::test::SqlServerConfig &aConfig) const override
    {
        aConfig.mLifetimeMs = zeph::test::kSrvNoLifetime;
        if (GetParam().mSleepMs == kNever) {
            aConfig.mFaults.push_back(
                {.mOp = CMP_OP_DB_ExecuteV2, .mOccurrence = 1, .mFault = zeph::test::SqlFault::Silence});
        }
    }

    // The environment reads the variables when it is made, the home directory's among
    // them: set them before the fixture's.
    void SetUp() override
    {
        (void)zeph::test::linkHome();
        const char *sValues[] = {GetParam().mSleepTime, GetParam().mExpireCount, GetParam().mQueueTimeout};
        for (size_t i = 0; i < 3; i++) {
            if (sValues[i] != nullptr) {
                ASSERT_EQ(setenv(kNames[i], sValues[i], 1), 0);
            }
        }
        ApiTest::SetUp();
    }

    void TearDown() override
    {
        for (const char *sName : kNames) {
            unsetenv(sName);
        }
        // A wait that ran out leaves the connection closed: SQLDisconnect answers as for
        // a closed link; the fixture's own check applies to the others.
        if (*GetParam().mDiag != '\0') {
            (void)SQLDisconnect(mDbc);
            EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, mDbc), SQL_SUCCESS);
            mDbcs.clear();
        }
        ApiTest::TearDown();
    }
};

TEST_P(IPCDAWaits, ReplyComesOrTheWaitEnds)
{
    const WaitCase &sCase = GetParam();
    if (sCase.mStatementExpireCount != 0) {
        ulnDbc *sDbc = ulcDbc(mDbc);
        ASSERT_EQ(sDbc->mIPCDAExpireCount, (uint32_t)std::stoul(sCase.mExpireCount)) << "the environment's count";
        sDbc->mIPCDAExpireCount = sCase.mStatementExpireCount;
    }
    std::string sSql = "SELECT SLEEP(" + std::to_string(std::max(sCase.mSleepMs, 0)) + "), b FROM t";
    std::optional<zeph::test::CountedYields> sYields;
    if (sCase.mStatementExpireCount != 0) {
        sYields.emplace();
    }
    SQLRETURN sRc = SQLExecDirect(mStmt, text(sSql.c_str()), SQL_NTS);
    if (sYields.has_value()) {
        EXPECT_GE(sYields->count(), sCase.mStatementExpireCount * 1000u - 1) << "the looks of the count";
        sYields.reset();
    }
    if (*sCase.mDiag == '\0') {
        ASSERT_EQ(sRc, SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
        char   sText[8] = "";
        SQLLEN sLength  = 0;
        ASSERT_EQ(SQLFetch(mStmt), SQL_SUCCESS);
        EXPECT_EQ(SQLGetData(mStmt, 2, SQL_C_CHAR, sText, sizeof(sText), &sLength), SQL_SUCCESS);
        EXPECT_STREQ(sText, "one");
    } else {
        EXPECT_EQ(sRc, SQL_ERROR);
        EXPECT_EQ(diagOf(SQL_HANDLE_STMT, mStmt).substr(0, 5), sCase.mDiag) << diagOf(SQL_HANDLE_STMT, mStmt);
    }
}

INSTANTIATE_TEST_SUITE_P(Waits, IPCDAWaits, ::testing::ValuesIn(kWaitCases),
                         [](const ::testing::TestParamInfo<WaitCase> &aInfo) { return std::string(aInfo.param.mName); });

// Three servers on one machine that all ask their clients to wait on the message queue of
// their channel: the queues are named by channel alone ("/temp.<channel + 1>"), so the
// clients of all wait on the same queue and take each other's wake-ups. Each client (an
// application of its own, in a process of its own) finds its own reply all the same,
// within a short wait rather than the queue's time-out (5 s here, after which a lost
// wake-up would end the statement with HYT01), and reads what it wrote on its own server.
std::string queueClient(const std::string &aPath, int aIndex, int aCycles)
{
    SQLHENV  sEnv  = nullptr;
    SQLHDBC  sDbc  = nullptr;
    SQLHSTMT sStmt = nullptr;
    std::string sText = "CONNTYPE=7;IPCDA_FILEPATH=" + aPath + ";UID=sys;PWD=manager";
    if (SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &sEnv) != SQL_SUCCESS ||
        SQLSetEnvAttr(sEnv, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0) != SQL_SUCCESS ||
        SQLAllocHandle(SQL_HANDLE_DBC, sEnv, &sDbc) != SQL_SUCCESS ||
        SQLDriverConnect(sDbc, nullptr, text(sText.c_str()), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT) !=
            SQL_SUCCESS ||
        SQLAllocHandle(SQL_HANDLE_STMT, sDbc, &sStmt) != SQL_SUCCESS) {
        return "connect: " + diagOf(SQL_HANDLE_DBC, sDbc);
    }
    const std::string sMine   = "client " + std::to_string(aIndex);
    const std::string sInsert = "INSERT INTO w VALUES ('" + sMine + "')";
    for (const std::string &sSql : {std::string("CREATE TABLE w (v VARCHAR(20))"), sInsert}) {
        if (SQLExecDirect(sStmt, text(sSql.c_str()), SQL_NTS) != SQL_SUCCESS) {
            return sSql + ": " + diagOf(SQL_HANDLE_STMT, sStmt);
        }
    }
    for (int c = 0; c < aCycles; c++) {
        char   sV[32] = "";
        SQLLEN sLength = 0;
        if (SQLExecDirect(sStmt, text("SELECT v FROM w"), SQL_NTS) != SQL_SUCCESS || SQLFetch(sStmt) != SQL_SUCCESS ||
            SQLGetData(sStmt, 1, SQL_C_CHAR, sV, sizeof(sV), &sLength) != SQL_SUCCESS ||
            SQLFreeStmt(sStmt, SQL_CLOSE) != SQL_SUCCESS) {
            return "cycle " + std::to_string(c) + ": " + diagOf(SQL_HANDLE_STMT, sStmt);
        }
        if (sMine != sV) {
            return "cycle " + std::to_string(c) + " read " + sV;
        }
    }
    (void)SQLDisconnect(sDbc);
    (void)SQLFreeHandle(SQL_HANDLE_DBC, sDbc);
    (void)SQLFreeHandle(SQL_HANDLE_ENV, sEnv);
    return "";
}

TEST(IPCDAQueues, ServersOnOneMachineServeSideBySide)
{
    constexpr int kServers = 3;
    constexpr int kCycles  = 400;
    (void)zeph::test::linkHome();
    std::vector<std::unique_ptr<zeph::test::ShmServerProcess>> sServers;
    for (int i = 0; i < kServers; i++) {
        sServers.push_back(std::make_unique<zeph::test::ShmServerProcess>());
        // One channel each: both on channel 0, so one queue for both.
        ASSERT_TRUE(sServers.back()->start(std::string(ZEPH_BINARY_DIR) + "/tests/support/zephsrv/zephsrv_server",
                                           {"--sql", "--ipcda", "--messageq", "--channels", "1"}, 1));
    }
    // Each client a process of its own that reports on a pipe: "" when every cycle read
    // its own row.
    std::vector<pid_t> sClients;
    std::vector<int>   sReports;
    for (int i = 0; i < kServers; i++) {
        int sPipe[2];
        ASSERT_EQ(pipe(sPipe), 0);
        pid_t sPid = zeph::test::forkTestChild();
        if (sPid == 0) {
            (void)close(sPipe[0]);
            (void)setenv("ZEPHALON_IPCDA_CLIENT_MESSAGEQ_TIMEOUT", "5", 1);
            const std::string sReport = queueClient(sServers[(size_t)i]->path(), i, kCycles);
            (void)!write(sPipe[1], sReport.data(), sReport.size());
            _exit(0);
        }
        ASSERT_GT(sPid, 0);
        (void)close(sPipe[1]);
        sClients.push_back(sPid);
        sReports.push_back(sPipe[0]);
    }
    std::vector<std::string> sProblems;
    for (size_t i = 0; i < sClients.size(); i++) {
        std::string sReport;
        char        sBuffer[256];
        for (ssize_t n; (n = read(sReports[i], sBuffer, sizeof(sBuffer))) > 0;) {
            sReport.append(sBuffer, (size_t)n);
        }
        (void)close(sReports[i]);
        int sStatus = 0;
        EXPECT_EQ(waitpid(sClients[i], &sStatus, 0), sClients[i]);
        EXPECT_TRUE(WIFEXITED(sStatus) && WEXITSTATUS(sStatus) == 0) << sStatus;
        sProblems.push_back(sReport);
    }
    EXPECT_EQ(sProblems, std::vector<std::string>(kServers));
    for (auto &sServer : sServers) {
        EXPECT_EQ(sServer->stop(), 0);
    }
}

// A client whose every wake-up another process's client takes (a thief that receives
// every message on the channel's machine-wide queue, as a client of another server on
// the same channel number would): each reply is found all the same, within a short wait,
// where a client that waits for its message alone waits out the queue's time-out (5 s
// here) and fails with HYT01.
TEST(IPCDAQueues, AClientWhoseWakeUpsAreTakenFindsItsReplies)
{
    (void)zeph::test::linkHome();
    ASSERT_EQ(setenv("ZEPHALON_IPCDA_CLIENT_MESSAGEQ_TIMEOUT", "5", 1), 0);
    SQLHENV sEnv = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &sEnv), SQL_SUCCESS);
    unsetenv("ZEPHALON_IPCDA_CLIENT_MESSAGEQ_TIMEOUT");
    ASSERT_EQ(SQLSetEnvAttr(sEnv, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0), SQL_SUCCESS);
    zeph::test::SqlServerConfig sConfig;
    sConfig.mInitSql    = "CREATE TABLE t (a INTEGER, b VARCHAR(20)); INSERT INTO t VALUES (1, 'one');";
    sConfig.mLifetimeMs = zeph::test::kSrvNoLifetime;
    auto sServer = std::make_unique<zeph::test::ZephSqlServer>(sConfig);
    zeph::test::SqlListenAt sWhere;
    sWhere.mTransport = zeph::test::SrvTransport::IPCDA;
    sWhere.mMessageQ  = true;
    sWhere.mChannels  = 1;  // channel 0: "/temp.1"
    ASSERT_TRUE(sServer->start({sWhere})) << sServer->error();
    SQLHDBC     sDbc = nullptr;
    SQLHSTMT    sStmt = nullptr;
    std::string sText = zeph::test::ipcdaKeys(*sServer, 0) + "UID=sys;PWD=manager";
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, sEnv, &sDbc), SQL_SUCCESS);
    ASSERT_EQ(SQLDriverConnect(sDbc, nullptr, text(sText.c_str()), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
              SQL_SUCCESS)
        << diagOf(SQL_HANDLE_DBC, sDbc);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, sDbc, &sStmt), SQL_SUCCESS);

    mqd_t sQueue = mq_open("/temp.1", O_RDONLY);
    ASSERT_NE(sQueue, (mqd_t)-1);
    std::atomic<bool> sDone{false};
    std::atomic<int>  sTaken{0};
    std::thread       sThief([&] {
        while (!sDone) {
            struct timespec sUntil;
            (void)clock_gettime(CLOCK_REALTIME, &sUntil);
            sUntil.tv_nsec += 1000000;
            sUntil.tv_sec += sUntil.tv_nsec / 1000000000;
            sUntil.tv_nsec %= 1000000000;
            char sMessage[8];
            if (mq_timedreceive(sQueue, sMessage, sizeof(sMessage), nullptr, &sUntil) >= 0) {
                sTaken++;
            }
        }
    });
    std::string sProblem;
    // At least 20 cycles, and on until the thief has taken a few wake-ups: which of the
    // two gets a message is chance.
    for (int c = 0; (c < 20 || sTaken.load() < 3) && c < 5000 && sProblem.empty(); c++) {
        char   sB[32] = "";
        SQLLEN sLength = 0;
        if (SQLExecDirect(sStmt, text("SELECT b FROM t"), SQL_NTS) != SQL_SUCCESS || SQLFetch(sStmt) != SQL_SUCCESS ||
            SQLGetData(sStmt, 1, SQL_C_CHAR, sB, sizeof(sB), &sLength) != SQL_SUCCESS ||
            SQLFreeStmt(sStmt, SQL_CLOSE) != SQL_SUCCESS) {
            sProblem = "cycle " + std::to_string(c) + ": " + diagOf(SQL_HANDLE_STMT, sStmt);
        } else if (std::string(sB) != "one") {
            sProblem = "cycle " + std::to_string(c) + " read " + sB;
        }
    }
    sDone = true;
    sThief.join();
    (void)mq_close(sQueue);
    EXPECT_EQ(sProblem, "");
    EXPECT_GT(sTaken.load(), 0) << "the thief took no wake-up";
    (void)SQLDisconnect(sDbc);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, sDbc), SQL_SUCCESS);
    sServer.reset();
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, sEnv), SQL_SUCCESS);
}

// The test server as a program of its own, as an application meets it: started with
// --sql and a shared-memory link, it prints its socket file and key base, serves the
// statements of a connection made by the connection string alone, and leaves no
// segment or semaphore set behind once told to stop.
class ProgramOverSharedMemory : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(ProgramOverSharedMemory, ServesSqlAndRemovesItsObjects)
{
    const bool     sIPCDA = GetParam().front() == "--ipcda";
    (void)zeph::test::linkHome();
    SQLHENV sEnv = nullptr;
    SQLHDBC sDbc = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &sEnv), SQL_SUCCESS);
    ASSERT_EQ(SQLSetEnvAttr(sEnv, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0), SQL_SUCCESS);

    std::vector<std::string> sArgs = {"--sql"};
    sArgs.insert(sArgs.end(), GetParam().begin(), GetParam().end());
    sArgs.insert(sArgs.end(), {"--channels", "2", "--lifetime", zeph::test::kSrvProgramLifetimeMs});
    zeph::test::ShmServerProcess sServer;
    ASSERT_TRUE(sServer.start(std::string(ZEPH_BINARY_DIR) + "/tests/support/zephsrv/zephsrv_server", sArgs, 2));

    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, sEnv, &sDbc), SQL_SUCCESS);
    std::string sConnect = std::string(sIPCDA ? "CONNTYPE=IPCDA;IPCDA_FILEPATH=" : "CONNTYPE=IPC;IPC_FILEPATH=") +
                           sServer.path() + ";UID=sys;PWD=manager";
    ASSERT_EQ(SQLDriverConnect(sDbc, nullptr, text(sConnect.c_str()), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
              SQL_SUCCESS)
        << diagOf(SQL_HANDLE_DBC, sDbc);
    SQLHSTMT sStmt = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, sDbc, &sStmt), SQL_SUCCESS);
    for (const char *sSql : {"CREATE TABLE x (a INTEGER, b VARCHAR(10))", "INSERT INTO x VALUES (7, 'seven')"}) {
        ASSERT_EQ(SQLExecDirect(sStmt, text(sSql), SQL_NTS), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, sStmt);
    }
    ASSERT_EQ(SQLExecDirect(sStmt, text("SELECT a, b FROM x"), SQL_NTS), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, sStmt);
    SQLINTEGER sA = 0;
    char       sB[16] = "";
    SQLLEN     sLength = 0;
    ASSERT_EQ(SQLFetch(sStmt), SQL_SUCCESS);
    EXPECT_EQ(SQLGetData(sStmt, 1, SQL_C_SLONG, &sA, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(SQLGetData(sStmt, 2, SQL_C_CHAR, sB, sizeof(sB), &sLength), SQL_SUCCESS);
    EXPECT_EQ(sA, 7);
    EXPECT_STREQ(sB, "seven");
    EXPECT_EQ(SQLFetch(sStmt), SQL_NO_DATA);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
    EXPECT_EQ(SQLDisconnect(sDbc), SQL_SUCCESS) << diagOf(SQL_HANDLE_DBC, sDbc);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, sDbc), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, sEnv), SQL_SUCCESS);

    const int32_t sBase = sServer.keyBase();
    EXPECT_EQ(sServer.stop(), 0);
    for (int32_t sKey : {sBase, sBase + 1, sBase + 2}) {
        EXPECT_LT(shmget(sKey, 0, 0), 0) << std::hex << sKey;
    }
    EXPECT_LT(semget(sBase + 0x10, 0, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(Program, ProgramOverSharedMemory,
                         ::testing::Values(std::vector<std::string>{"--ipc"}, std::vector<std::string>{"--ipcda"},
                                           std::vector<std::string>{"--ipcda", "--messageq"}),
                         [](const ::testing::TestParamInfo<std::vector<std::string>> &aInfo) {
                             return aInfo.param.size() == 2 ? std::string("IPCDAMessageQueue")
                                                            : std::string(aInfo.param.front() == "--ipc" ? "IPC" : "IPCDA");
                         });

// Simple queries on IPCDA: the rows of a query the server marks simple at its prepare come
// inline, in the channel's simple-query data area of 64 KB, where the driver reads them in
// place; rows that do not fit it are fetched by the usual requests. A row of an INTEGER
// and a VARCHAR(n) takes 8 + (8 + 4) + (8 + 2 + n) bytes; the area holds 8 bytes of
// length and 65,528 of rows: 8 rows of VARCHAR(8161) fill it, 3 of VARCHAR(21813) are a
// byte too many.
class IPCDASimple : public ApiTest {
protected:
    static constexpr const char *kFits = "SELECT a, b FROM fits ORDER BY a";
    static constexpr const char *kOver = "SELECT a, b FROM over ORDER BY a";
    static constexpr const char *kSmall = "SELECT a, b FROM t ORDER BY a";
    static constexpr const char *kInsert = "INSERT INTO d VALUES (?, ?, ?, ?)";
    static constexpr const char *kSelect = "SELECT a, b FROM t WHERE a >= ? ORDER BY a";

    const TestLink &link() const override { return zeph::test::kIpcdaLink; }

    std::string initSql() const override
    {
        return ApiTest::initSql() +
               "INSERT INTO t VALUES (2, NULL), (3, 'three');"
               "CREATE TABLE fits (a INTEGER, b VARCHAR(8161));"
               "INSERT INTO fits WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 8) "
               "SELECT i, 'f' || i FROM n;"
               "CREATE TABLE over (a INTEGER, b VARCHAR(21813));"
               "INSERT INTO over VALUES (1, 'o1'), (2, 'o2'), (3, 'o3');"
               "CREATE TABLE d (k INTEGER, x DOUBLE, s VARCHAR(20), n BIGINT);";
    }

    void configure(zeph::test::SqlServerConfig &aConfig) const override
    {
        aConfig.mSimpleQueries = {kFits, kOver, kSmall, kInsert, kSelect};
    }

    // The rows of aSql through bound columns, "a:b" each (NULL as "-").
    std::vector<std::string> boundRows(const char *aSql)
    {
        SQLINTEGER sA = 0;
        char       sB[16] = "";
        SQLLEN     sALength = 0, sBLength = 0;
        EXPECT_EQ(SQLBindCol(mStmt, 1, SQL_C_SLONG, &sA, 0, &sALength), SQL_SUCCESS);
        EXPECT_EQ(SQLBindCol(mStmt, 2, SQL_C_CHAR, sB, sizeof(sB), &sBLength), SQL_SUCCESS);
        EXPECT_EQ(SQLExecDirect(mStmt, text(aSql), SQL_NTS), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
        std::vector<std::string> sRows;
        SQLRETURN                sRc;
        while ((sRc = SQLFetch(mStmt)) == SQL_SUCCESS) {
            sRows.push_back(std::to_string(sA) + ":" + (sBLength == SQL_NULL_DATA ? std::string("-") : std::string(sB)));
        }
        EXPECT_EQ(sRc, SQL_NO_DATA) << diagOf(SQL_HANDLE_STMT, mStmt);
        EXPECT_EQ(SQLFreeStmt(mStmt, SQL_CLOSE), SQL_SUCCESS);
        EXPECT_EQ(SQLFreeStmt(mStmt, SQL_UNBIND), SQL_SUCCESS);
        return sRows;
    }
};

TEST_F(IPCDASimple, RowsInlineWhenTheyFitTheDataAreaFetchedWhenNot)
{
    const struct {
        const char              *mSql;
        bool                     mInline;
        std::vector<std::string> mRows;
    } kCases[] = {
        {kSmall, true, {"1:one", "2:-", "3:three"}},
        {kFits, true, {"1:f1", "2:f2", "3:f3", "4:f4", "5:f5", "6:f6", "7:f7", "8:f8"}},
        {kOver, false, {"1:o1", "2:o2", "3:o3"}},
        {"SELECT a, b FROM t WHERE a = 1", false, {"1:one"}},  // not marked simple
    };
    for (const auto &sCase : kCases) {
        SCOPED_TRACE(sCase.mSql);
        const uint32_t sInline = mServer->inlineResults();
        EXPECT_EQ(boundRows(sCase.mSql), sCase.mRows);
        EXPECT_EQ(mServer->inlineResults() - sInline, sCase.mInline ? 1u : 0u);
    }
    // The connection serves the next statements as ever, a simple query again among them.
    EXPECT_EQ(boundRows(kSmall), std::vector<std::string>({"1:one", "2:-", "3:three"}));
    ASSERT_EQ(SQLExecDirect(mStmt, text("INSERT INTO t VALUES (4, 'four')"), SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(boundRows(kSmall), std::vector<std::string>({"1:one", "2:-", "3:three", "4:four"}));
}

// A prepared simple query's parameters go in place, in the client's byte order and each
// at a multiple of 8 of the shared block: integers, a double, a text and a NULL stored as
// they were bound, by two executions (an empty text is NULL, as a text of length 0 is on
// the wire); then a simple query with a marker.
TEST_F(IPCDASimple, ParametersWrittenInPlace)
{
    ASSERT_EQ(SQLPrepare(mStmt, text(kInsert), SQL_NTS), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    SQLINTEGER sKey = 0;
    double     sReal = 0;
    char       sText[21] = "";
    SQLBIGINT  sBig = 0;
    SQLLEN     sTextLength = SQL_NTS, sBigInd = 0;
    ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &sKey, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(mStmt, 2, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &sReal, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(mStmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, sText, sizeof(sText),
                               &sTextLength),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(mStmt, 4, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &sBig, 0, &sBigInd),
              SQL_SUCCESS);
    const struct {
        SQLINTEGER  mKey;
        double      mReal;
        const char *mText;
        SQLBIGINT   mBig;  // INT64_MIN: NULL
    } kRows[] = {{7, 0.125, "seven", -9007199254740993LL}, {8, -2.5e300, "", INT64_MIN}};
    for (const auto &sRow : kRows) {
        sKey  = sRow.mKey;
        sReal = sRow.mReal;
        snprintf(sText, sizeof(sText), "%s", sRow.mText);
        sBig    = sRow.mBig;
        sBigInd = sRow.mBig == INT64_MIN ? SQL_NULL_DATA : 0;
        ASSERT_EQ(SQLExecute(mStmt), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    }
    // An array of the same statement takes the usual way, every row of it.
    SQLINTEGER sKeys[2] = {9, 10};
    double     sReals[2] = {9.5, 10.5};
    char       sTexts[2][21] = {"nine", "ten"};
    SQLBIGINT  sBigs[2] = {9, 10};
    SQLLEN     sTextLengths[2] = {SQL_NTS, SQL_NTS};
    ASSERT_EQ(SQLSetStmtAttr(mStmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)2, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, sKeys, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(mStmt, 2, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, sReals, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(mStmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, sTexts, 21, sTextLengths),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(mStmt, 4, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, sBigs, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(mStmt), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    ASSERT_EQ(SQLFreeStmt(mStmt, SQL_RESET_PARAMS), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(mStmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)1, 0), SQL_SUCCESS);
    EXPECT_EQ(rowsOf(mStmt, "SELECT k, printf('%.17g', x), s, n FROM d ORDER BY k"),
              std::vector<std::string>({"7|0.125|seven|-9007199254740993", "8|-2.5e+300|-|-", "9|9.5|nine|9",
                                        "10|10.5|ten|10"}));

    ASSERT_EQ(SQLPrepare(mStmt, text(kSelect), SQL_NTS), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    SQLSMALLINT sFrom = 2;
    ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SSHORT, SQL_SMALLINT, 0, 0, &sFrom, 0, nullptr),
              SQL_SUCCESS);
    SQLINTEGER sA = 0;
    SQLLEN     sALength = 0;
    ASSERT_EQ(SQLBindCol(mStmt, 1, SQL_C_SLONG, &sA, 0, &sALength), SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(mStmt), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    std::vector<SQLINTEGER> sSeen;
    while (SQLFetch(mStmt) == SQL_SUCCESS) {
        sSeen.push_back(sA);
    }
    EXPECT_EQ(sSeen, std::vector<SQLINTEGER>({2, 3}));
}

// A scrollable cursor over a simple query's inline rows still moves forward only: every
// other orientation is refused with HY106 and leaves the cursor where it was, so the next
// SQL_FETCH_NEXT reads the next row, and nothing is asked of the server for the rows.
TEST_F(IPCDASimple, AScrollableCursorOverInlineRowsFetchesOnlyNext)
{
    const struct {
        const char *mName;
        SQLINTEGER  mAttribute;
        SQLULEN     mValue;
    } kCursors[] = {
        {"scrollable", SQL_ATTR_CURSOR_SCROLLABLE, SQL_SCROLLABLE},
        {"static", SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC},
    };
    const struct {
        const char *mName;
        SQLSMALLINT mOrientation;
        SQLLEN      mOffset;
    } kRefused[] = {
        {"FIRST", SQL_FETCH_FIRST, 0},       {"LAST", SQL_FETCH_LAST, 0},
        {"PRIOR", SQL_FETCH_PRIOR, 0},       {"ABSOLUTE", SQL_FETCH_ABSOLUTE, 2},
        {"RELATIVE", SQL_FETCH_RELATIVE, 1}, {"RELATIVE 0", SQL_FETCH_RELATIVE, 0},
    };
    for (const auto &sCursor : kCursors) {
        SCOPED_TRACE(sCursor.mName);
        ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, mStmt), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mDbc, &mStmt), SQL_SUCCESS);
        // The cursor's other attribute follows, with 01S02.
        ASSERT_TRUE(SQL_SUCCEEDED(
            SQLSetStmtAttr(mStmt, sCursor.mAttribute, reinterpret_cast<SQLPOINTER>(sCursor.mValue), 0)))
            << diagOf(SQL_HANDLE_STMT, mStmt);
        SQLINTEGER sA = 0;
        SQLLEN     sALength = 0;
        ASSERT_EQ(SQLBindCol(mStmt, 1, SQL_C_SLONG, &sA, 0, &sALength), SQL_SUCCESS);
        const uint32_t sInline = mServer->inlineResults();
        const uint32_t sFetches = mServer->opCount(CMP_OP_DB_Fetch);
        ASSERT_EQ(SQLExecDirect(mStmt, text(kSmall), SQL_NTS), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
        EXPECT_EQ(mServer->inlineResults() - sInline, 1u);
        std::vector<SQLINTEGER> sSeen;
        for (int sRow = 0; sRow < 3; sRow++) {
            for (const auto &sCase : kRefused) {
                SCOPED_TRACE(sCase.mName);
                sA = -1;
                EXPECT_EQ(SQLFetchScroll(mStmt, sCase.mOrientation, sCase.mOffset), SQL_ERROR);
                EXPECT_EQ(diagOf(SQL_HANDLE_STMT, mStmt), "HY106 Fetch type out of range.");
                EXPECT_EQ(sA, -1);
            }
            ASSERT_EQ(SQLFetchScroll(mStmt, SQL_FETCH_NEXT, 0), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
            sSeen.push_back(sA);
        }
        EXPECT_EQ(sSeen, std::vector<SQLINTEGER>({1, 2, 3}));
        EXPECT_EQ(SQLFetchScroll(mStmt, SQL_FETCH_NEXT, 0), SQL_NO_DATA) << diagOf(SQL_HANDLE_STMT, mStmt);
        EXPECT_EQ(mServer->opCount(CMP_OP_DB_Fetch), sFetches);
    }

    // A keyset-driven cursor reads its keys by a query of its own, whose rows do not come
    // inline: it scrolls.
    ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, mStmt), SQL_SUCCESS);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mDbc, &mStmt), SQL_SUCCESS);
    ASSERT_TRUE(SQL_SUCCEEDED(
        SQLSetStmtAttr(mStmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_KEYSET_DRIVEN), 0)));
    SQLINTEGER sA = 0;
    SQLLEN     sALength = 0;
    ASSERT_EQ(SQLBindCol(mStmt, 1, SQL_C_SLONG, &sA, 0, &sALength), SQL_SUCCESS);
    const uint32_t sInline = mServer->inlineResults();
    ASSERT_EQ(SQLExecDirect(mStmt, text(kSmall), SQL_NTS), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    EXPECT_EQ(mServer->inlineResults(), sInline);
    ASSERT_EQ(SQLFetchScroll(mStmt, SQL_FETCH_LAST, 0), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    EXPECT_EQ(sA, 3);
    ASSERT_EQ(SQLFetchScroll(mStmt, SQL_FETCH_PRIOR, 0), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    EXPECT_EQ(sA, 2);
}

// A client that keeps silent at its handshake, made of the driver and a relay between it
// and the server's socket file: the relay connects to the server as soon as the driver
// connects to it, passes the driver's bytes on until aPassReplyBytes of the server's
// have reached the driver, and then holds whatever the driver sends until release(). So
// with 0 the driver's hello is held (the server sees a client that says nothing); with
// the size of the server's reply the driver's hello and that reply go through and its
// ready word is held. Once released, the relay carries both ways until each side closes.
class HeldHandshake {
public:
    HeldHandshake(const std::string &aServerPath, size_t aPassReplyBytes)
        : mServerPath(aServerPath), mPath((mDir.path() / "held.sock").string()), mPassReplyBytes(aPassReplyBytes)
    {
        struct sockaddr_un sAddr = address(mPath);
        mListen = socket(AF_UNIX, SOCK_STREAM, 0);
        if (mListen < 0 || bind(mListen, reinterpret_cast<struct sockaddr *>(&sAddr), sizeof(sAddr)) != 0 ||
            listen(mListen, 1) != 0) {
            ADD_FAILURE() << "the relay cannot listen on " << mPath;
            return;
        }
        mThread = std::thread([this] { run(); });
    }
    ~HeldHandshake()
    {
        mStop = true;
        if (mThread.joinable()) {
            mThread.join();
        }
        for (int sFd : {mListen, mClient, mServer}) {
            if (sFd >= 0) {
                (void)close(sFd);
            }
        }
    }
    HeldHandshake(const HeldHandshake &) = delete;
    HeldHandshake &operator=(const HeldHandshake &) = delete;

    const std::string &path() const { return mPath; }

    // Whether the driver connected and the relay now holds its bytes; the wait is only a
    // bound on a relay that never gets there.
    bool waitHeld() const
    {
        const auto sGiveUp = std::chrono::steady_clock::now() + zeph::test::kLoadedMachineBound;
        while (!mHeld && !mFailed && std::chrono::steady_clock::now() < sGiveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return mHeld;
    }

    // While held: whether the server still waits for the silent client, having neither
    // sent it anything more nor closed its connection.
    bool serverWaits() const
    {
        struct pollfd sPoll = {.fd = mServer, .events = POLLIN | POLLRDHUP, .revents = 0};
        return mHeld && poll(&sPoll, 1, 0) == 0;
    }

    void release() { mReleased = true; }

private:
    static struct sockaddr_un address(const std::string &aPath)
    {
        struct sockaddr_un sAddr = {};
        sAddr.sun_family         = AF_UNIX;
        snprintf(sAddr.sun_path, sizeof(sAddr.sun_path), "%s", aPath.c_str());
        return sAddr;
    }

    // Copies what aFrom has, at most aMost bytes, to aTo: the bytes copied, 0 once aFrom
    // has closed (or either side failed).
    static size_t pass(int aFrom, int aTo, size_t aMost)
    {
        char          sBytes[512];
        const ssize_t sCount = recv(aFrom, sBytes, std::min(sizeof(sBytes), aMost), 0);
        return sCount > 0 && send(aTo, sBytes, (size_t)sCount, MSG_NOSIGNAL) == sCount ? (size_t)sCount : 0;
    }

    void run()
    {
        for (struct pollfd sPoll = {.fd = mListen, .events = POLLIN, .revents = 0}; mClient < 0 && !mStop;) {
            if (poll(&sPoll, 1, 20) > 0) {
                mClient = accept(mListen, nullptr, nullptr);
            }
        }
        struct sockaddr_un sAddr = address(mServerPath);
        mServer = socket(AF_UNIX, SOCK_STREAM, 0);
        if (mStop || mServer < 0 || connect(mServer, reinterpret_cast<struct sockaddr *>(&sAddr), sizeof(sAddr)) != 0) {
            mFailed = true;
            return;
        }
        // Both ways until the server's bytes the hold lets through have reached the driver.
        for (size_t sPassed = 0; sPassed < mPassReplyBytes;) {
            struct pollfd sPolls[2] = {{.fd = mClient, .events = POLLIN, .revents = 0},
                                       {.fd = mServer, .events = POLLIN, .revents = 0}};
            if (mStop || poll(sPolls, 2, 20) < 0 || (sPolls[0].revents != 0 && pass(mClient, mServer, SIZE_MAX) == 0)) {
                mFailed = true;
                return;
            }
            if (sPolls[1].revents != 0) {
                const size_t sCount = pass(mServer, mClient, mPassReplyBytes - sPassed);
                if (sCount == 0) {
                    mFailed = true;
                    return;
                }
                sPassed += sCount;
            }
        }
        mHeld = true;
        while (!mReleased && !mStop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Both ways until each side has closed; a side's close is passed on as the end of
        // what it sends.
        bool sOpen[2] = {true, true};
        while (!mStop && (sOpen[0] || sOpen[1])) {
            struct pollfd sPolls[2] = {{.fd = sOpen[0] ? mClient : -1, .events = POLLIN, .revents = 0},
                                       {.fd = sOpen[1] ? mServer : -1, .events = POLLIN, .revents = 0}};
            if (poll(sPolls, 2, 20) < 0) {
                return;
            }
            for (int i = 0; i < 2; i++) {
                const int sFrom = i == 0 ? mClient : mServer;
                const int sTo   = i == 0 ? mServer : mClient;
                if (sPolls[i].revents != 0 && pass(sFrom, sTo, SIZE_MAX) == 0) {
                    sOpen[i] = false;
                    (void)shutdown(sTo, SHUT_WR);
                }
            }
        }
    }

    zeph::test::TempDir mDir;
    std::string         mServerPath;
    std::string         mPath;
    size_t              mPassReplyBytes;
    int                 mListen = -1;
    int                 mClient = -1;  // the driver's connection, accepted by the relay thread
    int                 mServer = -1;  // the relay's own to the server, made by the relay thread
    std::atomic<bool>   mHeld{false};
    std::atomic<bool>   mFailed{false};
    std::atomic<bool>   mReleased{false};
    std::atomic<bool>   mStop{false};
    std::thread         mThread;
};

// Channels come back as clients leave, on the test server's program over one channel and
// over its default two. One connection at a time, each made as soon as the last one's
// SQLDisconnect returned, finds a channel every time: in this process, and in a child
// process each (the next child starts when the last one has disconnected, before it
// ends). A client killed while connected gives its channel back: with every other
// channel held, a connect finds it within a generous bound.
struct ChannelCase {
    const char *mName;
    const char *mLink;      // the program's link flag
    int32_t     mChannels;  // 0: the program's default
};

const ChannelCase kChannelCases[] = {
    {"IPCOneChannel", "--ipc", 1},
    {"IPCDefault", "--ipc", 0},
    {"IPCDAOneChannel", "--ipcda", 1},
    {"IPCDADefault", "--ipcda", 0},
};

class ChannelReuse : public ::testing::TestWithParam<ChannelCase> {
protected:
    static constexpr int32_t kDefaultChannels = 2;
    static constexpr int     kCycles          = 40;

    int32_t channels() const { return GetParam().mChannels != 0 ? GetParam().mChannels : kDefaultChannels; }

    void SetUp() override
    {
        (void)zeph::test::linkHome();
        std::vector<std::string> sArgs = {"--sql", GetParam().mLink, "--lifetime", zeph::test::kSrvProgramLifetimeMs};
        if (GetParam().mChannels != 0) {
            sArgs.insert(sArgs.end(), {"--channels", std::to_string(GetParam().mChannels)});
        }
        ASSERT_TRUE(mServer.start(std::string(ZEPH_BINARY_DIR) + "/tests/support/zephsrv/zephsrv_server", sArgs,
                                  channels()));
        mConnect = std::string(GetParam().mLink == std::string("--ipcda") ? "CONNTYPE=IPCDA;IPCDA_FILEPATH="
                                                                           : "CONNTYPE=IPC;IPC_FILEPATH=") +
                   mServer.path() + ";UID=sys;PWD=manager";
    }

    void TearDown() override { EXPECT_EQ(mServer.stop(), 0); }

    // A connection of its own on aEnv, left open: "" when it connected, else its record.
    std::string open(SQLHENV aEnv, SQLHDBC *aDbc)
    {
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, aEnv, aDbc), SQL_SUCCESS);
        if (SQLDriverConnect(*aDbc, nullptr, text(mConnect.c_str()), SQL_NTS, nullptr, 0, nullptr,
                             SQL_DRIVER_NOPROMPT) == SQL_SUCCESS) {
            return "";
        }
        std::string sDiag = diagOf(SQL_HANDLE_DBC, *aDbc);
        (void)SQLFreeHandle(SQL_HANDLE_DBC, *aDbc);
        *aDbc = nullptr;
        return sDiag;
    }

    // Connects, reads SELECT 1 and disconnects: "" when every step succeeded, else the
    // record of the first that failed.
    std::string cycle(SQLHENV aEnv)
    {
        SQLHDBC     sDbc  = nullptr;
        std::string sDiag = open(aEnv, &sDbc);
        if (!sDiag.empty()) {
            return "connect: " + sDiag;
        }
        SQLHSTMT sStmt = nullptr;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, sDbc, &sStmt), SQL_SUCCESS);
        SQLINTEGER sOne = 0;
        if (SQLExecDirect(sStmt, text("SELECT 1 FROM DUAL"), SQL_NTS) != SQL_SUCCESS || SQLFetch(sStmt) != SQL_SUCCESS ||
            SQLGetData(sStmt, 1, SQL_C_SLONG, &sOne, 0, nullptr) != SQL_SUCCESS || sOne != 1) {
            sDiag = "select: " + diagOf(SQL_HANDLE_STMT, sStmt);
        }
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
        if (SQLDisconnect(sDbc) != SQL_SUCCESS && sDiag.empty()) {
            sDiag = "disconnect: " + diagOf(SQL_HANDLE_DBC, sDbc);
        }
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, sDbc), SQL_SUCCESS);
        return sDiag;
    }

    static SQLHENV newEnv()
    {
        SQLHENV sEnv = nullptr;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &sEnv), SQL_SUCCESS);
        EXPECT_EQ(SQLSetEnvAttr(sEnv, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0), SQL_SUCCESS);
        return sEnv;
    }

    zeph::test::ShmServerProcess mServer;
    std::string                  mConnect;
};

TEST_P(ChannelReuse, ConnectionsOneAfterAnotherInOneProcess)
{
    SQLHENV sEnv = newEnv();
    for (int i = 0; i < kCycles; i++) {
        EXPECT_EQ(cycle(sEnv), "") << "cycle " << i;
    }
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, sEnv), SQL_SUCCESS);
}

TEST_P(ChannelReuse, ConnectionsOneAfterAnotherInAChildProcessEach)
{
    // Child i waits for its turn on its pipe, runs a cycle, hands the turn on and then
    // reports, in one write of a fixed size. Each process keeps open only the pipe ends it
    // uses, so that a child that ends without its turn or report ends the reads that wait
    // for them instead of leaving them waiting forever.
    constexpr size_t kReport = 256;
    std::vector<int> sTurns(2 * kCycles);
    for (int i = 0; i < kCycles; i++) {
        ASSERT_EQ(pipe(&sTurns[2 * i]), 0);
    }
    int sReports[2];
    ASSERT_EQ(pipe(sReports), 0);
    auto sKeepOnly = [&](int aRead, int aWrite) {
        for (int j = 0; j < 2 * kCycles; j++) {
            if (j != aRead && j != aWrite) {
                (void)close(sTurns[j]);
            }
        }
    };
    std::vector<pid_t> sChildren;
    for (int i = 0; i < kCycles; i++) {
        pid_t sChild = zeph::test::forkTestChild();
        if (sChild == 0) {
            sKeepOnly(2 * i, 2 * (i + 1) + 1);
            (void)close(sReports[0]);
            char sByte = 0;
            if (read(sTurns[2 * i], &sByte, 1) != 1) {
                _exit(1);
            }
            SQLHENV     sEnv    = newEnv();
            std::string sResult = cycle(sEnv);
            if (i + 1 < kCycles) {
                (void)!write(sTurns[2 * (i + 1) + 1], "t", 1);
            }
            char sLine[kReport] = "";
            snprintf(sLine, sizeof(sLine), "%d %s", i, sResult.c_str());
            (void)!write(sReports[1], sLine, sizeof(sLine));
            (void)SQLFreeHandle(SQL_HANDLE_ENV, sEnv);
            _exit(0);
        }
        ASSERT_GT(sChild, 0);
        sChildren.push_back(sChild);
    }
    sKeepOnly(-1, 1);
    (void)close(sReports[1]);
    ASSERT_EQ(write(sTurns[1], "t", 1), 1);
    (void)close(sTurns[1]);
    for (int i = 0; i < kCycles; i++) {
        char sLine[kReport] = "";
        ASSERT_EQ(read(sReports[0], sLine, sizeof(sLine)), (ssize_t)sizeof(sLine));
        const std::string sReport(sLine);
        const size_t      sSpace = sReport.find(' ');
        EXPECT_EQ(sReport.substr(sSpace + 1), "") << "child " << sReport.substr(0, sSpace);
    }
    for (pid_t sChild : sChildren) {
        int sStatus = 0;
        EXPECT_EQ(waitpid(sChild, &sStatus, 0), sChild);
        EXPECT_TRUE(WIFEXITED(sStatus) && WEXITSTATUS(sStatus) == 0);
    }
    close(sReports[0]);
}

TEST_P(ChannelReuse, AKilledClientsChannelComesBack)
{
    const pid_t sChild = zeph::test::forkHoldingChild([&] {
        SQLHDBC sDbc = nullptr;
        return open(newEnv(), &sDbc).empty();
    });
    ASSERT_GT(sChild, 0);

    // Every other channel held here: only the killed client's can serve the next connect.
    SQLHENV              sEnv = newEnv();
    std::vector<SQLHDBC> sHeld(channels() - 1);
    for (SQLHDBC &sDbc : sHeld) {
        ASSERT_EQ(open(sEnv, &sDbc), "");
    }
    SQLHDBC sRefused = nullptr;
    EXPECT_EQ(open(sEnv, &sRefused), "08001 Client unable to establish connection. (No more IPC channels)");
    ASSERT_TRUE(zeph::test::killChild(sChild));

    // About a second is the aim; the bound only stops a test that would never end.
    std::string sLast = "never tried";
    const auto  sGiveUp = std::chrono::steady_clock::now() + zeph::test::kLoadedMachineBound;
    while (!sLast.empty() && std::chrono::steady_clock::now() < sGiveUp) {
        sLast = cycle(sEnv);
        if (!sLast.empty()) {
            EXPECT_EQ(sLast, "connect: 08001 Client unable to establish connection. (No more IPC channels)");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    EXPECT_EQ(sLast, "");
    for (SQLHDBC sDbc : sHeld) {
        EXPECT_EQ(SQLDisconnect(sDbc), SQL_SUCCESS);
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, sDbc), SQL_SUCCESS);
    }
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, sEnv), SQL_SUCCESS);
}

// A client silent at its handshake holds up only itself: before its hello, and after its
// hello with the server's reply read and no ready word sent. While the server still waits
// for it, another client connects and runs a statement (or, when the silent one holds the
// only channel, is told at once that none is free); then the silent one speaks, still
// within the server's wait, gets in and runs a statement too. What is checked is the
// order, not the time the other client took, which is printed.
TEST_P(ChannelReuse, AClientSilentAtItsHandshakeHoldsUpOnlyItself)
{
    // The server's reply to a hello: six 32-bit words over IPC, nine over IPCDA.
    const size_t sReplyBytes = GetParam().mLink == std::string("--ipcda") ? 36 : 24;
    for (const bool sAfterHello : {false, true}) {
        SCOPED_TRACE(sAfterHello ? "silent after its hello" : "silent before its hello");
        HeldHandshake sHeld(mServer.path(), sAfterHello ? sReplyBytes : 0);
        std::string   sHeldConnect = mConnect;
        sHeldConnect.replace(sHeldConnect.find(mServer.path()), mServer.path().size(), sHeld.path());

        // The silent client on an environment of its own: the driver's connect waits there.
        SQLHENV   sSilentEnv = newEnv();
        SQLHDBC   sSilent    = nullptr;
        SQLRETURN sSilentRc  = SQL_ERROR;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, sSilentEnv, &sSilent), SQL_SUCCESS);
        std::thread sConnecting([&] {
            sSilentRc = SQLDriverConnect(sSilent, nullptr, text(sHeldConnect.c_str()), SQL_NTS, nullptr, 0, nullptr,
                                         SQL_DRIVER_NOPROMPT);
        });
        const bool sHolding = sHeld.waitHeld();
        EXPECT_TRUE(sHolding) << "the silent client reached the relay";

        SQLHENV     sEnv   = newEnv();
        std::string sOther = "not tried";
        if (sHolding) {
            const auto sFrom = std::chrono::steady_clock::now();
            sOther           = cycle(sEnv);
            const auto sTook = std::chrono::steady_clock::now() - sFrom;
            EXPECT_TRUE(sHeld.serverWaits()) << "the server still waits for the silent client";
            printf("%s: the other client in %lld ms\n", sAfterHello ? "after the hello" : "before the hello",
                   (long long)std::chrono::duration_cast<std::chrono::milliseconds>(sTook).count());
        }
        EXPECT_EQ(sOther, sAfterHello && channels() == 1
                              ? "connect: 08001 Client unable to establish connection. (No more IPC channels)"
                              : "");
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, sEnv), SQL_SUCCESS);

        sHeld.release();
        sConnecting.join();
        EXPECT_EQ(sSilentRc, SQL_SUCCESS) << diagOf(SQL_HANDLE_DBC, sSilent);
        if (sSilentRc == SQL_SUCCESS) {
            SQLHSTMT sStmt = nullptr;
            EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, sSilent, &sStmt), SQL_SUCCESS);
            EXPECT_EQ(rowsOf(sStmt, "SELECT 1 FROM DUAL"), std::vector<std::string>{"1"});
            EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
            EXPECT_EQ(SQLDisconnect(sSilent), SQL_SUCCESS) << diagOf(SQL_HANDLE_DBC, sSilent);
        }
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, sSilent), SQL_SUCCESS);
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, sSilentEnv), SQL_SUCCESS);
    }
}

INSTANTIATE_TEST_SUITE_P(Program, ChannelReuse, ::testing::ValuesIn(kChannelCases),
                         [](const ::testing::TestParamInfo<ChannelCase> &aInfo) { return std::string(aInfo.param.mName); });

} // namespace
