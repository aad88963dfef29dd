// The exported-function fixture with the helpers of tests that run statements and read
// back what they stored: a fresh statement per case, statement attributes, SQL on a
// statement of its own, the stored rows as SQLite reads them, and the statement's records
// with their row numbers.
#ifndef ZEPH_TESTS_UL_ULC_ULC_TEST_STATEMENT_H
#define ZEPH_TESTS_UL_ULC_ULC_TEST_STATEMENT_H

#include "ul/ulc/ulc_test_api.h"

#include <string>
#include <vector>

#include "support/zephsrv/zephsrv_sqlite_rows.h"

namespace zeph::test {

class StatementTest : public ApiTest {
protected:
    // The fixture's statement replaced by a fresh one, with no attribute or binding of the
    // last case.
    void renewStatement()
    {
        ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, mStmt), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mDbc, &mStmt), SQL_SUCCESS);
    }
    void setStmtAttr(SQLINTEGER aAttribute, SQLPOINTER aValue)
    {
        ASSERT_EQ(SQLSetStmtAttr(mStmt, aAttribute, aValue, 0), SQL_SUCCESS) << stmtDiag();
    }
    // aSql on a statement of its own.
    void run(const std::string &aSql)
    {
        SQLHSTMT sStmt = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mDbc, &sStmt), SQL_SUCCESS);
        SQLRETURN sRc = SQLExecDirect(sStmt, text(aSql.c_str()), SQL_NTS);
        EXPECT_TRUE(SQL_SUCCEEDED(sRc) || sRc == SQL_NO_DATA) << aSql << ": " << diagOf(SQL_HANDLE_STMT, sStmt);
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
    }
    std::vector<std::string> rows(const std::string &aSql) const { return sqliteRows(mServer->databasePath(), aSql); }
    // The one text column of every row aSql gives on connection aDbc (inside its
    // transaction, or as another session sees the table).
    static std::vector<std::string> rowsOn(SQLHDBC aDbc, const std::string &aSql)
    {
        std::vector<std::string> sRows;
        SQLHSTMT                 sStmt = nullptr;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, aDbc, &sStmt), SQL_SUCCESS);
        EXPECT_EQ(SQLExecDirect(sStmt, text(aSql.c_str()), SQL_NTS), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, sStmt);
        char   sRow[64] = {};
        SQLLEN sLength = 0;
        EXPECT_EQ(SQLBindCol(sStmt, 1, SQL_C_CHAR, sRow, sizeof(sRow), &sLength), SQL_SUCCESS);
        while (SQLFetch(sStmt) == SQL_SUCCESS) {
            sRows.push_back(sRow);
        }
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
        return sRows;
    }
    std::string              stmtDiag(SQLSMALLINT aRecord = 1) const { return diagOf(SQL_HANDLE_STMT, mStmt, aRecord); }

    // A connection of the fixture's link with PDO_DEFER_PROTOCOLS aDefer, closed by
    // closeOpened(), for tests that reopen a connection a failed case may have left broken.
    SQLHDBC openWithDefer(uintptr_t aDefer)
    {
        SQLHDBC sDbc = nullptr;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, mEnv, &sDbc), SQL_SUCCESS);
        std::string sText = connectionString();
        EXPECT_EQ(SQLDriverConnect(sDbc, nullptr, text(sText.c_str()), SQL_NTS, nullptr, 0, nullptr,
                                   SQL_DRIVER_NOPROMPT),
                  SQL_SUCCESS)
            << diagOf(SQL_HANDLE_DBC, sDbc);
        EXPECT_EQ(SQLSetConnectAttr(sDbc, SQL_ATTR_PDO_DEFER_PROTOCOLS, (SQLPOINTER)aDefer, 0), SQL_SUCCESS);
        return sDbc;
    }
    // aBroken: a case failed on it, and it may be gone; its statements go with it.
    static void closeOpened(SQLHDBC aDbc, bool aBroken)
    {
        SQLRETURN sRc = SQLDisconnect(aDbc);
        if (!aBroken) {
            EXPECT_EQ(sRc, SQL_SUCCESS) << diagOf(SQL_HANDLE_DBC, aDbc);
        }
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, aDbc), SQL_SUCCESS);
    }
    // The failures of the running test so far: a case that adds one may leave its
    // connection broken for the next.
    static int failures()
    {
        return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    }

    // Every record of the statement as "row STATE message".
    std::vector<std::string> records() const { return recordsOf(mStmt); }
    static std::vector<std::string> recordsOf(SQLHSTMT aStmt)
    {
        std::vector<std::string> sRecords;
        SQLINTEGER               sCount = diagCount(SQL_HANDLE_STMT, aStmt);
        for (SQLSMALLINT i = 1; i <= sCount; i++) {
            SQLLEN sRow = -99;
            EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, aStmt, i, SQL_DIAG_ROW_NUMBER, &sRow, 0, nullptr), SQL_SUCCESS);
            sRecords.push_back(std::to_string(sRow) + " " + diagOf(SQL_HANDLE_STMT, aStmt, i));
        }
        return sRecords;
    }
};

}  // namespace zeph::test

#endif
