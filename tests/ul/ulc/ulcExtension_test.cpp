// The library's own functions through the exported names against the SQL test server:
// a fetched BLOB's locator read by SQLGetLob after SQLGetLobLength, SQLFreeLob's request
// waiting for the next call and the refusal of any later use of the freed locator; the
// row count of a result set; preparing and binding by marker name.
#include "ul/ulc/ulc_test_api.h"

#include <string>

namespace {

using zeph::test::ApiTest;
using zeph::test::diagOf;

class LobApi : public ApiTest {
protected:
    std::string initSql() const override
    {
        return "CREATE TABLE l (id INTEGER PRIMARY KEY, b BLOB);"
               "INSERT INTO l VALUES (1, X'000102030405060708090A0B0C0D0E0F');";
    }
};

TEST_F(LobApi, ALocatorIsReadMeasuredAndFreedThroughTheExports)
{
    ASSERT_EQ(SQLExecDirect(mStmt, (SQLCHAR *)"SELECT b FROM l", SQL_NTS), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    ASSERT_EQ(SQLFetch(mStmt), SQL_SUCCESS);
    SQLUBIGINT sLocator = 0;
    SQLLEN     sInd = 0;
    ASSERT_EQ(SQLGetData(mStmt, 1, SQL_C_BLOB_LOCATOR, &sLocator, sizeof(sLocator), &sInd), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);

    SQLHSTMT sLobStmt = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mDbc, &sLobStmt), SQL_SUCCESS);
    SQLUINTEGER sLength = 0;
    ASSERT_EQ(SQLGetLobLength(sLobStmt, sLocator, SQL_C_BLOB_LOCATOR, &sLength), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, sLobStmt);
    EXPECT_EQ(sLength, 16u);
    unsigned char sBytes[8] = {};
    SQLUINTEGER   sRead = 0;
    ASSERT_EQ(SQLGetLob(sLobStmt, SQL_C_BLOB_LOCATOR, sLocator, 10, 6, SQL_C_BINARY, sBytes, sizeof(sBytes), &sRead),
              SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, sLobStmt);
    EXPECT_EQ(sRead, 6u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(sBytes), 6), std::string("\x0A\x0B\x0C\x0D\x0E\x0F", 6));

    ASSERT_EQ(SQLFreeLob(sLobStmt, sLocator), SQL_SUCCESS);
    EXPECT_EQ(mServer->opCount(56), 0u) << "the free waits for the next request";
    EXPECT_EQ(SQLGetLob(sLobStmt, SQL_C_BLOB_LOCATOR, sLocator, 0, 1, SQL_C_BINARY, sBytes, 1, &sRead), SQL_ERROR);
    EXPECT_EQ(mServer->opCount(56), 1u);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sLobStmt), SQL_SUCCESS);
}

TEST_F(LobApi, RowsOfTheResultAndBindingByName)
{
    ASSERT_EQ(SQLExecDirect(mStmt, (SQLCHAR *)"INSERT INTO l VALUES (2, X'00'), (3, X'01')", SQL_NTS), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    ASSERT_EQ(SQLExecDirect(mStmt, (SQLCHAR *)"SELECT id FROM l", SQL_NTS), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    SQLLEN sRows = -7;
    ASSERT_EQ(SQLNumRows(mStmt, &sRows), SQL_SUCCESS);
    EXPECT_EQ(sRows, 3);
    ASSERT_EQ(SQLFreeStmt(mStmt, SQL_CLOSE), SQL_SUCCESS);

    // By name: both occurrences of :k take the one bound value; a null name binds by number.
    const char *kText = "SELECT count(*) FROM l WHERE id >= :k AND id <= :k + 1 AND id <> :skip";
    ASSERT_EQ(SQLPrepareByName(mStmt, (SQLCHAR *)kText, SQL_NTS, (SQLCHAR *)"by name"), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    SQLINTEGER sK = 2, sSkip = 3;
    ASSERT_EQ(SQLBindParameterByNameBeta(mStmt, (SQLCHAR *)"k", 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &sK,
                                         0, nullptr),
              SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    ASSERT_EQ(SQLBindParameterByNameBeta(mStmt, nullptr, 3, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &sSkip,
                                         0, nullptr),
              SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    ASSERT_EQ(SQLExecute(mStmt), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    ASSERT_EQ(SQLFetch(mStmt), SQL_SUCCESS);
    SQLINTEGER sCount = 0;
    ASSERT_EQ(SQLGetData(mStmt, 1, SQL_C_SLONG, &sCount, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(sCount, 1) << "ids 2 and 3 lie in [2, 3]; 3 is skipped";
}

}  // namespace
