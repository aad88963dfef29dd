// The wide-character functions after SQLAllocHandleStd, which runs no character-set
// setup: the UTF-16 module must be found at the first wide call all the same. A program
// of its own, as the module pointers are process-wide and never reset.
#include "ulc_test_api.h"
#include "ulcWide_text.h"

using namespace zeph::test;

namespace {

TEST(WideAfterStdAllocation, ConvertsFromTheFirstCall)
{
    SQLHENV sEnv = nullptr;
    ASSERT_EQ(SQLAllocHandleStd(SQL_HANDLE_ENV, nullptr, &sEnv), SQL_SUCCESS);
    SqlServerConfig sConfig;
    sConfig.mInitSql = "CREATE TABLE t (a INTEGER);";
    ZephSqlServer sServer(sConfig);
    ASSERT_TRUE(sServer.start()) << sServer.error();

    SQLHDBC sDbc = nullptr;
    ASSERT_EQ(SQLAllocHandleStd(SQL_HANDLE_DBC, sEnv, &sDbc), SQL_SUCCESS);
    std::string sIn = "SERVER=127.0.0.1;PORT_NO=" + std::to_string(sServer.port()) + ";UID=sys;PWD=manager;NLS_USE=UTF8";
    SQLWCHAR    sOut[256];
    ASSERT_EQ(SQLDriverConnectW(sDbc, nullptr, wide(sIn).data(), SQL_NTS, sOut, 256, nullptr, SQL_DRIVER_NOPROMPT),
              SQL_SUCCESS)
        << diagOf(SQL_HANDLE_DBC, sDbc);
    EXPECT_NE(narrow(sOut).find("NLS_USE=UTF8"), std::string::npos) << narrow(sOut);

    SQLHSTMT sStmt = nullptr;
    ASSERT_EQ(SQLAllocHandleStd(SQL_HANDLE_STMT, sDbc, &sStmt), SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirectW(sStmt, wide("SELECT a AS \"한글é\" FROM t").data(), SQL_NTS), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, sStmt);
    SQLWCHAR    sName[16];
    SQLCHAR     sNarrow[16];
    SQLSMALLINT sLength = 0;
    EXPECT_EQ(SQLDescribeColW(sStmt, 1, sName, 16, &sLength, nullptr, nullptr, nullptr, nullptr), SQL_SUCCESS);
    EXPECT_EQ(narrow(sName), "한글é");
    EXPECT_EQ(SQLDescribeCol(sStmt, 1, sNarrow, 16, &sLength, nullptr, nullptr, nullptr, nullptr), SQL_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(sNarrow)), "한글é");

    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
    EXPECT_EQ(SQLDisconnect(sDbc), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, sDbc), SQL_SUCCESS);
    sServer.stop();
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, sEnv), SQL_SUCCESS);
}

}  // namespace
