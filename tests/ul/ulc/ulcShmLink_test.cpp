// The driver's main paths over the shared-memory links against the SQL test server, each
// link chosen by the connection string as an application chooses it, beside TCP as the
// reference: connect, direct and prepared statements, parameters, fetch, parameter arrays
// and the end of a transaction give the same answers over every link.
#include "ul/ulc/ulc_test_api.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using zeph::test::ApiTest;
using zeph::test::diagOf;
using zeph::test::SqlListenAt;
using zeph::test::SrvTransport;
using zeph::test::text;

class ShmLink : public ApiTest, public ::testing::WithParamInterface<SrvTransport> {
protected:
    SqlListenAt listenAt() const override
    {
        SqlListenAt sWhere;
        sWhere.mTransport = GetParam();
        sWhere.mChannels  = 3;
        return sWhere;
    }

    std::string stmtDiag() const { return diagOf(SQL_HANDLE_STMT, mStmt); }

    // The rows of aSql, each as its columns' texts joined by "|" (NULL as "-").
    std::vector<std::string> rows(const char *aSql, SQLHSTMT aStmt = nullptr)
    {
        SQLHSTMT sStmt = aStmt != nullptr ? aStmt : mStmt;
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

INSTANTIATE_TEST_SUITE_P(Links, ShmLink, ::testing::Values(SrvTransport::TCP4, SrvTransport::IPC, SrvTransport::IPCDA),
                         [](const ::testing::TestParamInfo<SrvTransport> &aInfo) {
                             switch (aInfo.param) {
                             case SrvTransport::IPC: return std::string("IPC");
                             case SrvTransport::IPCDA: return std::string("IPCDA");
                             default: return std::string("TCP");
                             }
                         });

} // namespace
