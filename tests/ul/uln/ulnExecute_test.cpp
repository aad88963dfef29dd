// SQLExecute and SQLExecDirect against the SQL-executing test server: DML with
// parameters and parameter arrays, the table as SQLite holds it afterwards, row counts,
// parameter status arrays, ignored rows, atomic arrays, row-count mode, the result word,
// SQL_NO_DATA for an UPDATE that touches nothing, the exchange shape per message, and
// SQLRowCount/SQLNumRows/SQLMoreResults over the results.
#include "ul/uln/ulnExecute.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "ul/uln/ulnBind.h"
#include "ul/uln/ulnCache.h"
#include "ul/uln/ulnDescribe.h"
#include "ul/uln/ulnEndTran.h"
#include "ul/uln/ulnFetch.h"
#include "ul/uln/ulnGetData.h"
#include "ul/uln/ulnLobLocator.h"
#include "ul/uln/ulnPutData.h"
#include "ul/uln/ulnSemiAsyncPrefetch.h"
#include "ul/uln/ulnSetConnectAttr.h"
#include "ul/uln/ulnStmtAttr.h"
#include "support/zephsrv/zephsrv_sqlite_rows.h"
#include "uln_test_sql_session.h"

namespace {

using zeph::test::SqlSessionTest;
namespace sql = zeph::test::sql;

constexpr int16_t kInput = 1;

class Execute : public SqlSessionTest {
protected:
    // The tests count the rows of each reply: a fetch whose count the server chooses gets
    // one row, not a block.
    void configure(zeph::test::SqlServerConfig &aConfig) const override { aConfig.mFetchFillsBlock = false; }

    // The table as the server's database holds it: "a:b" rows in key order.
    std::string table()
    {
        sqlite3 *sDb = nullptr;
        EXPECT_EQ(sqlite3_open_v2(mServer->databasePath().c_str(), &sDb, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt *sStmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(sDb, "SELECT a, b FROM t ORDER BY a", -1, &sStmt, nullptr), SQLITE_OK);
        std::string sText;
        while (sqlite3_step(sStmt) == SQLITE_ROW) {
            const unsigned char *sB = sqlite3_column_text(sStmt, 1);
            sText += (sText.empty() ? "" : " ") + std::to_string(sqlite3_column_int64(sStmt, 0)) + ":" +
                     (sB != nullptr ? reinterpret_cast<const char *>(sB) : "NULL");
        }
        sqlite3_finalize(sStmt);
        sqlite3_close(sDb);
        return sText;
    }

    // Binds parameter arrays of keys and texts (column-wise) to the statement.
    void bindArrays(ulnStmt *aStmt, std::vector<int32_t> &aKeys, std::vector<std::array<char, 16>> &aTexts,
                    std::vector<int32_t> &aTextLengths, uint16_t aKeyPosition = 1, uint16_t aTextPosition = 2)
    {
        ASSERT_EQ(ulnSetStmtAttr(aStmt, SQL_ATTR_PARAMSET_SIZE, (void *)(uintptr_t)aKeys.size()), SQL_SUCCESS)
            << diag(aStmt);
        ASSERT_EQ(ulnBindParameter(aStmt, aKeyPosition, nullptr, kInput, SQL_C_SLONG, SQL_INTEGER, 0, 0, aKeys.data(),
                                   4, nullptr),
                  SQL_SUCCESS)
            << diag(aStmt);
        ASSERT_EQ(ulnBindParameter(aStmt, aTextPosition, nullptr, kInput, SQL_C_CHAR, SQL_VARCHAR, 20, 0,
                                   aTexts.data(), 16, aTextLengths.data()),
                  SQL_SUCCESS)
            << diag(aStmt);
    }

    static void texts(std::vector<std::array<char, 16>> &aTexts, std::vector<int32_t> &aLengths,
                      std::initializer_list<const char *> aValues)
    {
        aTexts.clear();
        aLengths.clear();
        for (const char *sValue : aValues) {
            std::array<char, 16> sText{};
            std::snprintf(sText.data(), sText.size(), "%s", sValue);
            aTexts.push_back(sText);
            aLengths.push_back(SQL_NTS);
        }
    }

    int32_t rowCount(ulnStmt *aStmt)
    {
        int32_t sCount = -7;
        EXPECT_EQ(ulnRowCount(aStmt, &sCount), SQL_SUCCESS) << diag(aStmt);
        return sCount;
    }

    int16_t execDirect(ulnStmt *aStmt, const char *aSql)
    {
        return ulnExecDirect(aStmt, const_cast<char *>(aSql), SQL_NTS);
    }
};

TEST_F(Execute, OneExecutionIsOneMessage)
{
    int32_t sKey = 10;
    char    sText[] = "ten";
    ASSERT_EQ(prepare(mStmt, "INSERT INTO t VALUES (?, ?)"), SQL_SUCCESS) << diag(mStmt);
    ASSERT_EQ(ulnBindParameter(mStmt, 1, nullptr, kInput, SQL_C_SLONG, SQL_INTEGER, 0, 0, &sKey, 4, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(ulnBindParameter(mStmt, 2, nullptr, kInput, SQL_C_CHAR, SQL_VARCHAR, 20, 0, sText, sizeof(sText),
                               nullptr),
              SQL_SUCCESS);
    uint32_t sProcessed = 99;
    ulnStmtSetAttrParamsProcessedPtr(mStmt, &sProcessed);
    ASSERT_EQ(ulnExecute(mStmt), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(ULN_OBJ_GET_STATE(mStmt), ULN_S_S4);
    EXPECT_EQ(rowCount(mStmt), 1);
    EXPECT_EQ(ulnRowCount(mStmt, nullptr), SQL_ERROR);
    EXPECT_EQ(diag(mStmt), "HY009 Invalid use of null pointer.");
    EXPECT_EQ(sProcessed, 1u);
    // The descriptions and the row travel in one ParamInfoSetList + ParamDataInListV2;
    // nothing else (no fetch for an INSERT).
    EXPECT_EQ(mServer->opCount(sql::kOpParamInfoSetList), 1u);
    EXPECT_EQ(mServer->opCount(sql::kOpParamDataInListV2), 1u);
    EXPECT_EQ(mServer->opCount(sql::kOpExecuteV2), 0u);
    EXPECT_EQ(mServer->opCount(sql::kOpFetchV2), 0u);
    // Again with a new value: the descriptions are not sent twice.
    sKey = 11;
    ASSERT_EQ(ulnExecute(mStmt), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(mServer->opCount(sql::kOpParamInfoSetList), 1u);
    EXPECT_EQ(mServer->opCount(sql::kOpParamDataInListV2), 2u);
    EXPECT_EQ(table(), "1:one 2:two 3:three 10:ten 11:ten");
}

TEST_F(Execute, ExecDirectSendsPrepareExecuteAndFetchTogether)
{
    ASSERT_EQ(execDirect(mStmt, "DELETE FROM t WHERE a >= 2"), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(rowCount(mStmt), 2);
    EXPECT_EQ(ULN_OBJ_GET_STATE(mStmt), ULN_S_S4);
    EXPECT_EQ(mStmt->mIsPrepared, 1);
    EXPECT_NE(mStmt->mStatementID, 0u);
    EXPECT_EQ(mServer->opCount(sql::kOpFetchV2), 1u);
    EXPECT_EQ(mServer->opCount(sql::kOpExecuteV2), 1u);
    EXPECT_EQ(table(), "1:one");
    // The statement can be executed again as prepared; a DELETE of nothing is
    // SQL_NO_DATA under the default compatibility (3).
    ASSERT_EQ(mDbc->mOdbcCompatibility, 3u);
    ASSERT_EQ(ulnExecute(mStmt), SQL_NO_DATA) << diag(mStmt);
    EXPECT_EQ(rowCount(mStmt), 0);
}

TEST_F(Execute, AnUpdateOfNoRowsIsNoDataUnderCompatibilityThreeOnly)
{
    struct Case {
        uint32_t mCompatibility;
        int16_t  mExecute;
        int16_t  mExecDirect;
    } const kCases[] = {
        {0, SQL_SUCCESS, SQL_NO_DATA},
        {2, SQL_SUCCESS, SQL_SUCCESS},
        {3, SQL_NO_DATA, SQL_NO_DATA},
    };
    for (const Case &sCase : kCases) {
        mDbc->mOdbcCompatibility = sCase.mCompatibility;
        ulnStmt *sStmt = newStatement();
        uint16_t sStatus = 7;
        ulnStmtSetAttrParamStatusPtr(sStmt, &sStatus);
        EXPECT_EQ(execDirect(sStmt, "UPDATE t SET b = 'x' WHERE a = 99"), sCase.mExecDirect) << sCase.mCompatibility;
        EXPECT_EQ(sStatus, SQL_PARAM_SUCCESS) << sCase.mCompatibility;
        EXPECT_EQ(ulnExecute(sStmt), sCase.mExecute) << sCase.mCompatibility;
        EXPECT_EQ(ULN_OBJ_GET_STATE(sStmt), ULN_S_S4) << sCase.mCompatibility;
        EXPECT_EQ(rowCount(sStmt), 0);
        // An INSERT of no rows is no such case.
        EXPECT_EQ(execDirect(sStmt, "INSERT INTO t SELECT a + 100, b FROM t WHERE a = 99"), SQL_SUCCESS)
            << sCase.mCompatibility << diag(sStmt);
        EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
    }
    EXPECT_EQ(table(), "1:one 2:two 3:three");
}

// An array whose rows touch nothing: each row ran, so its status is SQL_PARAM_SUCCESS and
// every row counts as processed; the call answers SQL_NO_DATA as a single row that
// touched nothing does (under compatibility 3), whichever call executes it, unless
// another row touched one.
TEST_F(Execute, AnUpdateArrayOfNoRowsRunsEveryRow)
{
    struct Case {
        const char          *mSql;
        std::vector<int32_t> mKeys;
        std::string          mTable;
        SQLRETURN            mReturn;
    } const kCases[] = {
        {"UPDATE t SET b = ? WHERE a = ?", {91, 92, 93, 94}, "1:one 2:two 3:three", SQL_NO_DATA},
        {"DELETE FROM t WHERE b <> ? AND a = ?", {91, 92, 93, 94}, "1:one 2:two 3:three", SQL_NO_DATA},
        {"UPDATE t SET b = ? WHERE a = ?", {91, 2, 93, 94}, "1:one 2:x 3:three", SQL_SUCCESS},
    };
    for (bool sDirect : {false, true}) {
        for (const Case &sCase : kCases) {
            SCOPED_TRACE(std::string(sDirect ? "SQLExecDirect " : "SQLExecute ") + sCase.mSql + " " +
                         std::to_string(sCase.mKeys[1]));
            ASSERT_EQ(execDirect(mStmt, "UPDATE t SET b = 'two' WHERE a = 2"), SQL_SUCCESS) << diag(mStmt);
            ulnStmt *sStmt = newStatement();
            std::vector<int32_t>              sKeys = sCase.mKeys;
            std::vector<std::array<char, 16>> sTexts;
            std::vector<int32_t>              sLengths;
            texts(sTexts, sLengths, {"x", "x", "x", "x"});
            bindArrays(sStmt, sKeys, sTexts, sLengths, 2, 1);
            std::vector<uint16_t> sStatus(4, 77);
            uint32_t              sProcessed = 77;
            ulnStmtSetAttrParamStatusPtr(sStmt, sStatus.data());
            ulnStmtSetAttrParamsProcessedPtr(sStmt, &sProcessed);
            if (sDirect) {
                EXPECT_EQ(execDirect(sStmt, sCase.mSql), sCase.mReturn) << diag(sStmt);
            } else {
                ASSERT_EQ(prepare(sStmt, sCase.mSql), SQL_SUCCESS) << diag(sStmt);
                EXPECT_EQ(ulnExecute(sStmt), sCase.mReturn) << diag(sStmt);
            }
            EXPECT_EQ(sProcessed, 4u);
            EXPECT_EQ(sStatus, std::vector<uint16_t>(4, SQL_PARAM_SUCCESS));
            EXPECT_EQ(table(), sCase.mTable);
            EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
        }
    }
}

TEST_F(Execute, AnArrayReportsEachRowAndKeepsGoingPastAFailedRow)
{
    ASSERT_EQ(prepare(mStmt, "INSERT INTO t VALUES (?, ?)"), SQL_SUCCESS) << diag(mStmt);
    std::vector<int32_t>              sKeys = {20, 2, 21};  // 2 exists already
    std::vector<std::array<char, 16>> sTexts;
    std::vector<int32_t>              sLengths;
    texts(sTexts, sLengths, {"twenty", "dup", "twenty-one"});
    bindArrays(mStmt, sKeys, sTexts, sLengths);
    std::vector<uint16_t> sStatus(3, 77);
    uint32_t              sProcessed = 0;
    int32_t               sWord = 5;
    ulnStmtSetAttrParamStatusPtr(mStmt, sStatus.data());
    ulnStmtSetAttrParamsProcessedPtr(mStmt, &sProcessed);
    ASSERT_EQ(ulnSetStmtAttr(mStmt, SQL_ATTR_EXECUTE_RESULT_PTR, &sWord), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(ulnExecute(mStmt), SQL_ERROR);
    EXPECT_EQ(diag(mStmt).substr(0, 6), "23000 ") << diag(mStmt);
    EXPECT_EQ(sStatus, (std::vector<uint16_t>{0, SQL_PARAM_ERROR, 0}));
    EXPECT_EQ(sProcessed, 3u);
    EXPECT_EQ(sWord, -1);
    EXPECT_EQ(table(), "1:one 2:two 3:three 20:twenty 21:twenty-one");
    // The results that did arrive stay readable.
    ASSERT_NE(mStmt->mCurrentResult, nullptr);
    EXPECT_EQ(mStmt->mCurrentResult->mAffectedRowCount, 1);
    // One list request for all three rows, with the array's end mark.
    EXPECT_EQ(mServer->opCount(sql::kOpParamDataInListV2), 1u);
    EXPECT_EQ(mServer->opCount(sql::kOpExecuteV2), 1u);
}

// A row whose value cannot be converted fails alone; the rows gathered before it go
// out first, so every other row is stored with its own values.
TEST_F(Execute, ARowThatCannotBeConvertedFailsAloneAndTheOthersKeepTheirValues)
{
    ASSERT_EQ(prepare(mStmt, "INSERT INTO t VALUES (?, ?)"), SQL_SUCCESS) << diag(mStmt);
    std::vector<std::array<char, 16>> sKeys;
    std::vector<int32_t>              sKeyLengths;
    texts(sKeys, sKeyLengths, {"50", "5x0", "52", "53"});
    std::vector<std::array<char, 16>> sTexts;
    std::vector<int32_t>              sLengths;
    texts(sTexts, sLengths, {"w", "x", "y", "z"});
    ASSERT_EQ(ulnSetStmtAttr(mStmt, SQL_ATTR_PARAMSET_SIZE, (void *)4), SQL_SUCCESS) << diag(mStmt);
    ASSERT_EQ(ulnBindParameter(mStmt, 1, nullptr, kInput, SQL_C_CHAR, SQL_INTEGER, 0, 0, sKeys.data(), 16,
                               sKeyLengths.data()),
              SQL_SUCCESS)
        << diag(mStmt);
    ASSERT_EQ(ulnBindParameter(mStmt, 2, nullptr, kInput, SQL_C_CHAR, SQL_VARCHAR, 20, 0, sTexts.data(), 16,
                               sLengths.data()),
              SQL_SUCCESS)
        << diag(mStmt);
    std::vector<uint16_t> sStatus(4, 77);
    ulnStmtSetAttrParamStatusPtr(mStmt, sStatus.data());
    EXPECT_EQ(ulnExecute(mStmt), SQL_ERROR);
    EXPECT_EQ(sStatus, (std::vector<uint16_t>{0, SQL_PARAM_ERROR, 0, 0}));
    EXPECT_EQ(table(), "1:one 2:two 3:three 50:w 52:y 53:z");
    EXPECT_EQ(mServer->opCount(sql::kOpParamDataInListV2), 2u);
}

TEST_F(Execute, AnIgnoredRowSplitsTheArrayAndIsUnused)
{
    ASSERT_EQ(prepare(mStmt, "INSERT INTO t VALUES (?, ?)"), SQL_SUCCESS) << diag(mStmt);
    std::vector<int32_t>              sKeys = {30, 31, 32};
    std::vector<std::array<char, 16>> sTexts;
    std::vector<int32_t>              sLengths;
    texts(sTexts, sLengths, {"a", "b", "c"});
    bindArrays(mStmt, sKeys, sTexts, sLengths);
    std::vector<uint16_t> sOperation = {0, 1, 0};
    std::vector<uint16_t> sStatus(3, 77);
    int32_t               sWord = 5;
    ulnStmtSetAttrParamOperationPtr(mStmt, sOperation.data());
    ulnStmtSetAttrParamStatusPtr(mStmt, sStatus.data());
    ASSERT_EQ(ulnSetStmtAttr(mStmt, SQL_ATTR_EXECUTE_RESULT_PTR, &sWord), SQL_SUCCESS) << diag(mStmt);
    ASSERT_EQ(ulnExecute(mStmt), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(sStatus, (std::vector<uint16_t>{0, 7, 0}));
    EXPECT_EQ(sWord, 100);
    EXPECT_EQ(mServer->opCount(sql::kOpParamDataInListV2), 2u);
    EXPECT_EQ(table(), "1:one 2:two 3:three 30:a 32:c");

    // Row-count mode: the ignored row reports 0, the others their counts.
    ASSERT_EQ(ulnSetStmtAttr(mStmt, SQL_ATTR_PARAM_STATUS_ROWCOUNT, (void *)1), SQL_SUCCESS) << diag(mStmt);
    ASSERT_EQ(prepare(mStmt, "UPDATE t SET b = ? WHERE a >= ?"), SQL_SUCCESS) << diag(mStmt);
    bindArrays(mStmt, sKeys, sTexts, sLengths, 2, 1);
    sKeys = {1, 2, 32};
    sOperation = {0, 1, 0};
    ASSERT_EQ(ulnExecute(mStmt), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(sStatus, (std::vector<uint16_t>{5, 0, 1}));
    EXPECT_EQ(table(), "1:a 2:a 3:a 30:a 32:c");
}

TEST_F(Execute, AnAtomicArrayOfInsertsRunsAsOneUnit)
{
    ASSERT_EQ(prepare(mStmt, "INSERT INTO t VALUES (?, ?)"), SQL_SUCCESS) << diag(mStmt);
    ASSERT_EQ(ulnSetStmtAttr(mStmt, SQL_ATTR_ATOMIC_ARRAY, (void *)1), SQL_SUCCESS) << diag(mStmt);
    std::vector<int32_t>              sKeys = {40, 41};
    std::vector<std::array<char, 16>> sTexts;
    std::vector<int32_t>              sLengths;
    texts(sTexts, sLengths, {"p", "q"});
    bindArrays(mStmt, sKeys, sTexts, sLengths);
    ASSERT_EQ(ulnExecute(mStmt), SQL_SUCCESS) << diag(mStmt);
    // Begin (6) and end (7) marks around the rows.
    EXPECT_EQ(mServer->opCount(sql::kOpExecuteV2), 2u);
    EXPECT_EQ(table(), "1:one 2:two 3:three 40:p 41:q");
    // A failing row undoes the whole array.
    sKeys = {42, 1};
    EXPECT_EQ(ulnExecute(mStmt), SQL_ERROR);
    EXPECT_EQ(diag(mStmt).substr(0, 6), "23000 ") << diag(mStmt);
    EXPECT_EQ(table(), "1:one 2:two 3:three 40:p 41:q");
}

TEST_F(Execute, RowCountsWalkTheResultsWithMoreResults)
{
    ASSERT_EQ(prepare(mStmt, "UPDATE t SET b = ? WHERE a <= ?"), SQL_SUCCESS) << diag(mStmt);
    std::vector<int32_t>              sKeys = {1, 3};
    std::vector<std::array<char, 16>> sTexts;
    std::vector<int32_t>              sLengths;
    texts(sTexts, sLengths, {"u", "v"});
    bindArrays(mStmt, sKeys, sTexts, sLengths, 2, 1);
    ASSERT_EQ(ulnExecute(mStmt), SQL_SUCCESS) << diag(mStmt);
    // SQLRowCount answers the first parameter row; the total of every row is an attribute.
    uint64_t sTotal = 0;
    ASSERT_EQ(ulnGetStmtAttr(mStmt, SQL_ATTR_TOTAL_AFFECTED_ROWCOUNT, &sTotal, 0, nullptr), SQL_SUCCESS)
        << diag(mStmt);
    EXPECT_EQ(sTotal, 4u);
    EXPECT_EQ(rowCount(mStmt), 1);
    EXPECT_EQ(ulnMoreResults(mStmt), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(rowCount(mStmt), 3);
    EXPECT_EQ(ULN_OBJ_GET_STATE(mStmt), ULN_S_S4);
    int32_t sRows = 9;
    EXPECT_EQ(ulnNumRows(mStmt, &sRows), SQL_SUCCESS);
    EXPECT_EQ(sRows, 0);
    EXPECT_EQ(ulnMoreResults(mStmt), SQL_NO_DATA);
    EXPECT_EQ(ULN_OBJ_GET_STATE(mStmt), ULN_S_S2);
}

// Before any execution the state table refuses SQLRowCount (HY010) and writes nothing;
// an executed query has no affected-row count: -1.
TEST_F(Execute, RowCountBeforeAnyExecutionIsRefusedAndAQueryCountsMinusOne)
{
    int32_t sCount = -7;
    EXPECT_EQ(ulnRowCount(mStmt, &sCount), SQL_ERROR);
    EXPECT_EQ(diag(mStmt), "HY010 Function sequence error.");
    EXPECT_EQ(sCount, -7);
    ASSERT_EQ(execDirect(mStmt, "SELECT a FROM t"), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(rowCount(mStmt), -1);
}

// One execution, two result sets: SQLMoreResults describes and fetches the second in one
// message and then has no more.
TEST_F(Execute, MoreResultsMovesToTheSecondResultSet)
{
    ASSERT_EQ(execDirect(mStmt, "SELECT a FROM t ORDER BY a; SELECT b, a FROM t WHERE a > 1 ORDER BY a"), SQL_SUCCESS)
        << diag(mStmt);
    EXPECT_EQ(ULN_OBJ_GET_STATE(mStmt), ULN_S_S5);
    EXPECT_EQ(mStmt->mResultSetCount, 2);
    int16_t sColumns = 0;
    ASSERT_EQ(ulnNumResultCols(mStmt, &sColumns), SQL_SUCCESS);
    EXPECT_EQ(sColumns, 1);
    ASSERT_EQ(ulnCacheGetRowCount(mStmt->mCache), 1u) << "the first fetch asks for one row";
    EXPECT_EQ(std::string(reinterpret_cast<char *>(ulnCacheGetRow(mStmt->mCache, 0)->mRow), 4), std::string("\0\0\0\1", 4));

    uint32_t sMessages = mServer->opCount(sql::kOpFetchV2);
    ASSERT_EQ(ulnMoreResults(mStmt), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(mServer->opCount(sql::kOpFetchV2), sMessages + 1);
    EXPECT_EQ(mStmt->mCurrentResultSetNumber, 1);
    EXPECT_EQ(ULN_OBJ_GET_STATE(mStmt), ULN_S_S5);
    ASSERT_EQ(ulnNumResultCols(mStmt, &sColumns), SQL_SUCCESS);
    EXPECT_EQ(sColumns, 2);
    char    sName[16] = "";
    int16_t sNameLength = 0;
    ASSERT_EQ(ulnDescribeCol(mStmt, 1, sName, sizeof(sName), &sNameLength, nullptr, nullptr, nullptr, nullptr),
              SQL_SUCCESS);
    EXPECT_STREQ(sName, "b");
    ASSERT_EQ(ulnCacheGetRowCount(mStmt->mCache), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(ulnCacheGetRow(mStmt->mCache, 0)->mRow), 5), std::string("\0\3two", 5))
        << "the second result set's first row";
    EXPECT_TRUE(mServer->faults().empty());

    EXPECT_EQ(ulnMoreResults(mStmt), SQL_NO_DATA);
}

// SQLExecDirect replaces the prepared statement: when the new text fails the statement
// is left with nothing to execute.
TEST_F(Execute, AFailedExecDirectLeavesNothingToExecute)
{
    ASSERT_EQ(prepare(mStmt, "DELETE FROM t"), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(table(), "1:one 2:two 3:three") << "after prepare";
    EXPECT_EQ(execDirect(mStmt, "DELETE FROM nowhere"), SQL_ERROR);
    EXPECT_EQ(mServer->opCount(sql::kOpExecuteV2), 1u);
    EXPECT_EQ(diag(mStmt).substr(0, 6), "42S02 ") << diag(mStmt);
    EXPECT_EQ(table(), "1:one 2:two 3:three") << diag(mStmt, 2) << " / " << diag(mStmt, 3);
    EXPECT_EQ(ULN_OBJ_GET_STATE(mStmt), ULN_S_S1);
    EXPECT_EQ(ulnExecute(mStmt), SQL_ERROR);
    EXPECT_EQ(diag(mStmt), "HY010 Function sequence error.");
    EXPECT_EQ(table(), "1:one 2:two 3:three");
}

// A failing statement reports the SQLSTATE of the server's error code: the server answers
// each class of failure SQLite's message names with a code of that class. A class without
// a server code (SQLite's "string or blob too big") stays general.
TEST_F(Execute, EachFailingStatementReportsTheSqlstateOfItsClass)
{
    ASSERT_EQ(execDirect(mStmt, "CREATE INDEX t_b ON t (b)"), SQL_SUCCESS) << diag(mStmt);
    ASSERT_EQ(execDirect(mStmt, "CREATE VIEW tv AS SELECT a FROM t"), SQL_SUCCESS) << diag(mStmt);
    struct Case {
        const char *mSql;
        const char *mState;
    };
    const Case kCases[] = {
        {"CREATE TABLE t (x INTEGER)", "42S01"},
        {"CREATE TABLE tv (x INTEGER)", "42S01"},
        {"CREATE VIEW t AS SELECT 1", "42S01"},
        {"CREATE TABLE t_b (x INTEGER)", "42S01"},
        {"CREATE INDEX t_b ON t (a)", "42S11"},
        {"CREATE TABLE d (x INTEGER, x INTEGER)", "42S21"},
        {"SELECT a FROM nowhere", "42S02"},
        {"DROP TABLE nowhere", "42S02"},
        {"DROP VIEW nowhere", "42S02"},
        {"DROP INDEX nowhere", "42S12"},
        {"CREATE INDEX t ON t (a)", "42S11"},
        {"SELECT missing FROM t", "42S22"},
        {"INSERT INTO t (a, missing) VALUES (9, 'x')", "42S22"},
        {"INSERT INTO t VALUES (1, 'again')", "23000"},
        {"SELECT sum(x) FROM (SELECT 9223372036854775807 AS x UNION ALL SELECT 1)", "22003"},
        {"SELEC a FROM t", "42000"},
        {"SELECT nofunction(a) FROM t", "42000"},
        {"SELECT zeroblob(2000000000)", "HY000"},
    };
    for (const Case &sCase : kCases) {
        EXPECT_EQ(execDirect(mStmt, sCase.mSql), SQL_ERROR) << sCase.mSql;
        EXPECT_EQ(diag(mStmt).substr(0, 6), std::string(sCase.mState) + " ") << sCase.mSql << ": " << diag(mStmt);
    }
    EXPECT_EQ(table(), "1:one 2:two 3:three");
}

TEST_F(Execute, ADeferredPrepareTravelsWithTheFirstExecution)
{
    mStmt->mAttrDeferPrepares = 1;
    ASSERT_EQ(prepare(mStmt, "DELETE FROM t WHERE a = 3"), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(mServer->opCount(sql::kOpPrepare), 0u);
    ASSERT_EQ(ulnExecute(mStmt), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(mServer->opCount(sql::kOpPrepare), 1u);
    EXPECT_EQ(rowCount(mStmt), 1);
    EXPECT_EQ(ULN_OBJ_GET_STATE(mStmt), ULN_S_S4);
    EXPECT_EQ(table(), "1:one 2:two");
    // An invalid text deferred: the error surfaces at the execution.
    ulnStmt *sStmt = newStatement();
    sStmt->mAttrDeferPrepares = 1;
    ASSERT_EQ(prepare(sStmt, "DELETE FROM nowhere"), SQL_SUCCESS) << diag(sStmt);
    EXPECT_EQ(ulnExecute(sStmt), SQL_ERROR);
    EXPECT_EQ(diag(sStmt).substr(0, 6), "42S02 ") << diag(sStmt);
}

// A ten-row insert whose fourth row is a key the table holds: the failing row's error
// comes where the server puts it among the other rows' results.
class ArrayRowErrorPlace : public Execute, public ::testing::WithParamInterface<zeph::test::SqlRowErrorPlace> {
protected:
    void configure(zeph::test::SqlServerConfig &aConfig) const override
    {
        Execute::configure(aConfig);
        aConfig.mRowErrorPlace = GetParam();
    }
};

TEST_P(ArrayRowErrorPlace, TheFailingRowGetsItsErrorAndEveryOtherRowIsStored)
{
    ASSERT_EQ(prepare(mStmt, "INSERT INTO t VALUES (?, ?)"), SQL_SUCCESS) << diag(mStmt);
    std::vector<int32_t>              sKeys = {30, 31, 32, 2, 34, 35, 36, 37, 38, 39};
    std::vector<std::array<char, 16>> sTexts;
    std::vector<int32_t>              sLengths;
    texts(sTexts, sLengths, {"r1", "r2", "r3", "dup", "r5", "r6", "r7", "r8", "r9", "r10"});
    bindArrays(mStmt, sKeys, sTexts, sLengths);
    std::vector<uint16_t> sStatus(10, 77);
    uint32_t              sProcessed = 0;
    ulnStmtSetAttrParamStatusPtr(mStmt, sStatus.data());
    ulnStmtSetAttrParamsProcessedPtr(mStmt, &sProcessed);
    EXPECT_EQ(ulnExecute(mStmt), SQL_ERROR);
    EXPECT_EQ(diag(mStmt).substr(0, 6), "23000 ") << diag(mStmt);
    EXPECT_EQ(diagCount(mStmt), 1) << diag(mStmt, 2);
    std::vector<uint16_t> sExpected(10, SQL_PARAM_SUCCESS);
    sExpected[3] = SQL_PARAM_ERROR;
    EXPECT_EQ(sStatus, sExpected);
    EXPECT_EQ(sProcessed, 10u);
    EXPECT_EQ(table(), "1:one 2:two 3:three 30:r1 31:r2 32:r3 34:r5 35:r6 36:r7 37:r8 38:r9 39:r10");
    // The connection goes on.
    EXPECT_EQ(mDbc->mIsConnected, 1);
    ASSERT_EQ(execDirect(mStmt, "DELETE FROM t WHERE a >= 30"), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(rowCount(mStmt), 9);
}

// The same with a CLOB bound by value: the rows the server stored get their locators, in
// any order around the failing row's error, and their values through them.
TEST_P(ArrayRowErrorPlace, AClobArraysFailingRowGetsItsErrorAndEveryOtherRowItsValue)
{
    ASSERT_EQ(execDirect(mStmt, "CREATE TABLE lb (id INTEGER PRIMARY KEY, c CLOB)"), SQL_SUCCESS) << diag(mStmt);
    ASSERT_EQ(execDirect(mStmt, "INSERT INTO lb VALUES (2, 'old')"), SQL_SUCCESS) << diag(mStmt);
    ASSERT_EQ(ulnSetConnectAttr(mDbc, SQL_ATTR_AUTOCOMMIT, (void *)SQL_AUTOCOMMIT_OFF, 0), SQL_SUCCESS) << diag(mDbc);
    ASSERT_EQ(prepare(mStmt, "INSERT INTO lb VALUES (?, ?)"), SQL_SUCCESS) << diag(mStmt);
    std::vector<int32_t>              sKeys = {1, 2, 3, 4};
    std::vector<std::array<char, 16>> sTexts;
    std::vector<int32_t>              sLengths;
    texts(sTexts, sLengths, {"c1", "dup", "c3", "c4"});
    ASSERT_EQ(ulnSetStmtAttr(mStmt, SQL_ATTR_PARAMSET_SIZE, (void *)(uintptr_t)sKeys.size()), SQL_SUCCESS);
    ASSERT_EQ(ulnBindParameter(mStmt, 1, nullptr, kInput, SQL_C_SLONG, SQL_INTEGER, 0, 0, sKeys.data(), 4, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(ulnBindParameter(mStmt, 2, nullptr, kInput, SQL_C_CHAR, SQL_CLOB, 0, 0, sTexts.data(), 16,
                               sLengths.data()),
              SQL_SUCCESS);
    std::vector<uint16_t> sStatus(sKeys.size(), 77);
    ulnStmtSetAttrParamStatusPtr(mStmt, sStatus.data());
    EXPECT_EQ(ulnExecute(mStmt), SQL_ERROR);
    EXPECT_EQ(diag(mStmt).substr(0, 6), "23000 ") << diag(mStmt);
    EXPECT_EQ(diagCount(mStmt), 1) << diag(mStmt, 2);
    EXPECT_EQ(sStatus, (std::vector<uint16_t>{SQL_PARAM_SUCCESS, SQL_PARAM_ERROR, SQL_PARAM_SUCCESS,
                                              SQL_PARAM_SUCCESS}));
    EXPECT_EQ(mDbc->mIsConnected, 1);
    ASSERT_EQ(ulnEndTran(SQL_HANDLE_DBC, mDbc, SQL_COMMIT), SQL_SUCCESS) << diag(mDbc);
    EXPECT_EQ(zeph::test::sqliteRows(mServer->databasePath(), "SELECT id || ':' || c FROM lb ORDER BY id"),
              (std::vector<std::string>{"1:c1", "2:old", "3:c3", "4:c4"}));
    ulnStmtSetAttrParamStatusPtr(mStmt, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Places, ArrayRowErrorPlace,
                         ::testing::Values(zeph::test::SqlRowErrorPlace::InPlace,
                                           zeph::test::SqlRowErrorPlace::AfterRows,
                                           zeph::test::SqlRowErrorPlace::BeforeRows));

// A server's notice (a warning, or an error whose action says to ignore it) beside the
// reply that ends a request, before or after it: the request still gets that reply, the
// warning is recorded on the call and lowers no failure nor ends a stop for data, the
// ignorable one changes nothing, and every value is what the server sent.
enum class NoticePath {
    Execution,
    Prepare,
    PreparedInsert,
    FetchBegin,
    LaterFetch,
    PrefetchedFetch,
    LobSize,
    ArrayRow,
    Commit,
    FailedExecution,        // the execution fails: the warning lowers nothing
    FailedDirectExecution,  // the notice goes with the prepare that travels with it
    AtExecArrayRow,         // a row sent before a stop for data: the call still asks for it
};

struct NoticeCase {
    const char *mName;
    NoticePath  mPath;
    uint8_t     mOp;          // the request the notice goes with
    uint32_t    mOccurrence;  // its n-th request of that operation on the server
    uint32_t    mIndex;       // the index the notice names
};

constexpr uint32_t kWarning = 0x31206000;   // 01007 in the server-code map
constexpr uint32_t kIgnorable = 0x32FFE000;  // its action says to ignore it
constexpr const char *kNoticeText = "a notice from the server";

const NoticeCase kNoticeCases[] = {
    {"Execution", NoticePath::Execution, sql::kOpExecuteV2, 1, 0},
    {"Prepare", NoticePath::Prepare, sql::kOpPrepare, 1, 0},
    {"PreparedInsert", NoticePath::PreparedInsert, sql::kOpParamDataInListV2, 1, 1},
    {"FetchBegin", NoticePath::FetchBegin, sql::kOpFetchV2, 1, 0},
    {"LaterFetch", NoticePath::LaterFetch, sql::kOpFetchV2, 2, 0},
    {"PrefetchedFetch", NoticePath::PrefetchedFetch, sql::kOpFetchV2, 2, 0},
    {"LobSize", NoticePath::LobSize, sql::kOpLobGetSize, 1, 0},
    {"ArrayRow", NoticePath::ArrayRow, sql::kOpParamDataInListV2, 1, 4},
    {"Commit", NoticePath::Commit, sql::kOpTransaction, 1, 0},
    {"FailedExecution", NoticePath::FailedExecution, sql::kOpExecuteV2, 1, 0},
    {"FailedDirectExecution", NoticePath::FailedDirectExecution, sql::kOpPrepareByCID, 1, 0},
    {"AtExecArrayRow", NoticePath::AtExecArrayRow, sql::kOpParamDataInListV2, 1, 1},
};

using NoticeParam = std::tuple<NoticeCase, uint32_t, zeph::test::SqlFault>;

void PrintTo(const NoticeCase &aCase, std::ostream *aOut) { *aOut << aCase.mName; }

class ServerNotice : public Execute, public ::testing::WithParamInterface<NoticeParam> {
protected:
    std::string initSql() const override
    {
        return Execute::initSql() + "CREATE TABLE l (id INTEGER PRIMARY KEY, c CLOB);"
                                    "INSERT INTO l VALUES (1, 'lob value');";
    }

    void configure(zeph::test::SqlServerConfig &aConfig) const override
    {
        Execute::configure(aConfig);
        const NoticeCase &sCase = std::get<0>(GetParam());
        aConfig.mFaults.push_back({.mOp = sCase.mOp,
                                   .mOccurrence = sCase.mOccurrence,
                                   .mFault = std::get<2>(GetParam()),
                                   .mCode = std::get<1>(GetParam()),
                                   .mMessage = kNoticeText,
                                   .mIndex = sCase.mIndex});
    }

    bool warning() const { return std::get<1>(GetParam()) == kWarning; }

    // The code a call that met the notice returns, and its one record.
    void expectNoticed(int16_t aRc, void *aHandle)
    {
        if (warning()) {
            EXPECT_EQ(aRc, SQL_SUCCESS_WITH_INFO) << diag(aHandle);
            EXPECT_EQ(diag(aHandle), std::string("01007 ") + kNoticeText);
            EXPECT_EQ(diagCount(aHandle), 1) << diag(aHandle, 2);
        } else {
            EXPECT_EQ(aRc, SQL_SUCCESS) << diag(aHandle);
            EXPECT_EQ(diagCount(aHandle), 0) << diag(aHandle);
        }
    }

    // Fetches a query's rows as "a:b" text, counting in *aWarned the fetches that
    // report the warning.
    std::string fetchAll(ulnStmt *aStmt, int *aWarned)
    {
        int32_t sA = 0;
        char    sB[21] = "";
        EXPECT_EQ(ulnBindCol(aStmt, 1, SQL_C_SLONG, &sA, 4, nullptr), SQL_SUCCESS) << diag(aStmt);
        EXPECT_EQ(ulnBindCol(aStmt, 2, SQL_C_CHAR, sB, sizeof(sB), nullptr), SQL_SUCCESS) << diag(aStmt);
        std::string sRows;
        int16_t     sRc = SQL_SUCCESS;
        while ((sRc = ulnFetch(aStmt)) == SQL_SUCCESS || sRc == SQL_SUCCESS_WITH_INFO) {
            *aWarned += warned(sRc, aStmt);
            sRows += (sRows.empty() ? "" : " ") + std::to_string(sA) + ":" + sB;
        }
        EXPECT_EQ(sRc, SQL_NO_DATA) << diag(aStmt);
        return sRows;
    }

    // 1 when a call's code and record are the warning's, 0 when it succeeded without one.
    static int warned(int16_t aRc, void *aHandle)
    {
        if (aRc != SQL_SUCCESS_WITH_INFO) {
            EXPECT_EQ(diagCount(aHandle), 0) << diag(aHandle);
            return 0;
        }
        EXPECT_EQ(diag(aHandle), std::string("01007 ") + kNoticeText);
        EXPECT_EQ(diagCount(aHandle), 1) << diag(aHandle, 2);
        return 1;
    }

    void run(NoticePath aPath);
};

void ServerNotice::run(NoticePath aPath)
{
    switch (aPath) {
    case NoticePath::Execution:
        expectNoticed(execDirect(mStmt, "INSERT INTO t VALUES (10, 'ten')"), mStmt);
        EXPECT_EQ(rowCount(mStmt), 1);
        EXPECT_EQ(table(), "1:one 2:two 3:three 10:ten");
        return;
    case NoticePath::Prepare:
    {
        expectNoticed(prepare(mStmt, "SELECT a, b FROM t WHERE a >= 2 ORDER BY a"), mStmt);
        ASSERT_EQ(ulnExecute(mStmt), SQL_SUCCESS) << diag(mStmt);
        int sWarned = 0;
        EXPECT_EQ(fetchAll(mStmt, &sWarned), "2:two 3:three");
        EXPECT_EQ(sWarned, 0);
        return;
    }
    case NoticePath::PreparedInsert:
    case NoticePath::ArrayRow: {
        const bool sArray = aPath == NoticePath::ArrayRow;
        ASSERT_EQ(prepare(mStmt, "INSERT INTO t VALUES (?, ?)"), SQL_SUCCESS) << diag(mStmt);
        std::vector<int32_t>              sKeys = {11};
        std::vector<std::array<char, 16>> sTexts;
        std::vector<int32_t>              sLengths;
        texts(sTexts, sLengths, {"eleven"});
        if (sArray) {
            sKeys = {20, 21, 22, 23, 24, 25, 26, 27, 28, 29};
            texts(sTexts, sLengths, {"r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10"});
        }
        bindArrays(mStmt, sKeys, sTexts, sLengths);
        std::vector<uint16_t> sStatus(sKeys.size(), 77);
        ulnStmtSetAttrParamStatusPtr(mStmt, sStatus.data());
        expectNoticed(ulnExecute(mStmt), mStmt);
        std::vector<uint16_t> sExpected(sKeys.size(), SQL_PARAM_SUCCESS);
        if (warning()) {
            sExpected[std::get<0>(GetParam()).mIndex - 1] = SQL_PARAM_SUCCESS_WITH_INFO;
        }
        EXPECT_EQ(sStatus, sExpected);
        EXPECT_EQ(table(), sArray ? "1:one 2:two 3:three 20:r1 21:r2 22:r3 23:r4 24:r5 25:r6 26:r7 27:r8 28:r9 29:r10"
                                  : "1:one 2:two 3:three 11:eleven");
        ulnStmtSetAttrParamStatusPtr(mStmt, nullptr);
        return;
    }
    case NoticePath::FetchBegin:
    case NoticePath::LaterFetch: {
        // The execution's reply brings the beginning of the result and its first row, each
        // later fetch one row: the call that reads the warning reports it.
        int16_t sRc = execDirect(mStmt, "SELECT a, b FROM t ORDER BY a");
        ASSERT_TRUE(sRc == SQL_SUCCESS || sRc == SQL_SUCCESS_WITH_INFO) << diag(mStmt);
        int sWarned = warned(sRc, mStmt);
        EXPECT_EQ(fetchAll(mStmt, &sWarned), "1:one 2:two 3:three");
        EXPECT_EQ(sWarned, warning() ? 1 : 0);
        return;
    }
    case NoticePath::PrefetchedFetch: {
        // The fetch sent ahead with the execution is read by another statement's call: its
        // rows go to their own statement's cache, and so does a warning among them.
        ASSERT_EQ(ulnSetStmtAttr(mStmt, ZEPHALON_PREFETCH_ROWS, (void *)(uintptr_t)1), SQL_SUCCESS) << diag(mStmt);
        ASSERT_EQ(ulnSetStmtAttr(mStmt, ZEPHALON_PREFETCH_ASYNC, (void *)(uintptr_t)1), SQL_SUCCESS) << diag(mStmt);
        ASSERT_EQ(execDirect(mStmt, "SELECT a, b FROM t ORDER BY a"), SQL_SUCCESS) << diag(mStmt);
        ASSERT_EQ(mStmt->mSemiAsyncPrefetch->mIsPending, 1);
        ulnStmt *sOther = newStatement();
        EXPECT_EQ(execDirect(sOther, "SELECT COUNT(*) FROM t"), SQL_SUCCESS) << diag(sOther);
        EXPECT_EQ(mStmt->mSemiAsyncPrefetch->mIsPending, 0);
        EXPECT_EQ(diag(mStmt), warning() ? std::string("01007 ") + kNoticeText : "");
        EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_STMT, sOther), SQL_SUCCESS);
        int sWarned = 0;
        EXPECT_EQ(fetchAll(mStmt, &sWarned), "1:one 2:two 3:three");
        EXPECT_EQ(sWarned, 0);
        return;
    }
    case NoticePath::LobSize: {
        ASSERT_EQ(execDirect(mStmt, "SELECT c FROM l WHERE id = 1"), SQL_SUCCESS) << diag(mStmt);
        ASSERT_EQ(ulnFetch(mStmt), SQL_SUCCESS) << diag(mStmt);
        uint64_t sLocator = 0;
        int32_t  sIndicator = 0;
        ASSERT_EQ(ulnGetData(mStmt, 1, SQL_C_CLOB_LOCATOR, &sLocator, 8, &sIndicator), SQL_SUCCESS) << diag(mStmt);
        ulnStmt *sStmt = newStatement();
        uint32_t sLength = 0;
        expectNoticed(ulnGetLobLength(sStmt, sLocator, SQL_C_CLOB_LOCATOR, &sLength), sStmt);
        EXPECT_EQ(sLength, 9u);
        EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
        return;
    }
    case NoticePath::Commit:
        ASSERT_EQ(ulnSetConnectAttr(mDbc, SQL_ATTR_AUTOCOMMIT, (void *)SQL_AUTOCOMMIT_OFF, 0), SQL_SUCCESS)
            << diag(mDbc);
        ASSERT_EQ(execDirect(mStmt, "INSERT INTO t VALUES (12, 'twelve')"), SQL_SUCCESS) << diag(mStmt);
        expectNoticed(ulnEndTran(SQL_HANDLE_DBC, mDbc, SQL_COMMIT), mDbc);
        EXPECT_EQ(table(), "1:one 2:two 3:three 12:twelve");
        return;
    case NoticePath::FailedExecution:
    case NoticePath::FailedDirectExecution: {
        // The key is taken: the call fails with the server's error, and the warning is
        // one more record.
        EXPECT_EQ(execDirect(mStmt, "INSERT INTO t VALUES (1, 'again')"), SQL_ERROR) << diag(mStmt);
        std::string sRecords;
        for (int16_t i = 1; i <= diagCount(mStmt); i++) {
            sRecords += diag(mStmt, i).substr(0, 5) + " ";
        }
        // The prepare's reply, with its notice, comes before the execution's error.
        const bool sWarnedFirst = std::get<2>(GetParam()) == zeph::test::SqlFault::NoticeBefore ||
                                  aPath == NoticePath::FailedDirectExecution;
        EXPECT_EQ(sRecords, !warning() ? "23000 " : sWarnedFirst ? "01007 23000 " : "23000 01007 ");
        EXPECT_EQ(table(), "1:one 2:two 3:three");
        return;
    }
    case NoticePath::AtExecArrayRow: {
        // Row 1 goes with the execution, which stops for row 2's value.
        ASSERT_EQ(prepare(mStmt, "INSERT INTO t VALUES (?, ?)"), SQL_SUCCESS) << diag(mStmt);
        std::vector<int32_t>              sKeys = {20, 21, 22};
        std::vector<std::array<char, 16>> sTexts;
        std::vector<int32_t>              sLengths;
        texts(sTexts, sLengths, {"r1", "r2", "r3"});
        sLengths[1] = SQL_DATA_AT_EXEC;
        bindArrays(mStmt, sKeys, sTexts, sLengths);
        std::vector<uint16_t> sStatus(sKeys.size(), 77);
        ulnStmtSetAttrParamStatusPtr(mStmt, sStatus.data());
        EXPECT_EQ(ulnExecute(mStmt), SQL_NEED_DATA) << diag(mStmt);
        void *sToken = nullptr;
        ASSERT_EQ(ulnParamData(mStmt, &sToken), SQL_NEED_DATA) << diag(mStmt);
        ASSERT_EQ(ulnPutData(mStmt, const_cast<char *>("put"), SQL_NTS), SQL_SUCCESS) << diag(mStmt);
        EXPECT_EQ(ulnParamData(mStmt, &sToken), SQL_SUCCESS) << diag(mStmt);
        EXPECT_EQ(sStatus, (std::vector<uint16_t>{warning() ? (uint16_t)SQL_PARAM_SUCCESS_WITH_INFO
                                                            : (uint16_t)SQL_PARAM_SUCCESS,
                                                  SQL_PARAM_SUCCESS, SQL_PARAM_SUCCESS}));
        EXPECT_EQ(table(), "1:one 2:two 3:three 20:r1 21:put 22:r3");
        ulnStmtSetAttrParamStatusPtr(mStmt, nullptr);
        return;
    }
    }
}

TEST_P(ServerNotice, TheRequestStillGetsItsReplyAndTheConnectionGoesOn)
{
    ASSERT_NO_FATAL_FAILURE(run(std::get<0>(GetParam()).mPath));
    EXPECT_GE(mServer->opCount(std::get<0>(GetParam()).mOp), std::get<0>(GetParam()).mOccurrence);
    EXPECT_EQ(mDbc->mIsConnected, 1);
    ulnStmt *sStmt = newStatement();
    ASSERT_EQ(execDirect(sStmt, "SELECT COUNT(*) FROM t WHERE a >= 1"), SQL_SUCCESS) << diag(sStmt);
    EXPECT_EQ(ulnFetch(sStmt), SQL_SUCCESS) << diag(sStmt);
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ServerNotice,
    ::testing::Combine(::testing::ValuesIn(kNoticeCases), ::testing::Values(kWarning, kIgnorable),
                       ::testing::Values(zeph::test::SqlFault::NoticeBefore, zeph::test::SqlFault::NoticeAfter)),
    [](const ::testing::TestParamInfo<NoticeParam> &aInfo) {
        return std::string(std::get<0>(aInfo.param).mName) + (std::get<1>(aInfo.param) == kWarning ? "Warning" : "Ignorable") +
               (std::get<2>(aInfo.param) == zeph::test::SqlFault::NoticeBefore ? "Before" : "After");
    });

// A deferred prepare executes as the prepared statement does: a query fetches its rows,
// with or without parameters, and whether or not a describe call sent the prepare first.
TEST_F(Execute, ADeferredQueryFetchesAsAPreparedOneDoes)
{
    ASSERT_EQ(execDirect(mStmt, "CREATE TABLE one (x INTEGER)"), SQL_SUCCESS) << diag(mStmt);
    ASSERT_EQ(execDirect(mStmt, "INSERT INTO one VALUES (1)"), SQL_SUCCESS) << diag(mStmt);
    struct Case {
        const char *mSql;
        bool        mDescribeFirst;
        std::string mRows;  // the first column of each row fetched; "-" for no result set
    } const kCases[] = {
        {"SELECT ? FROM one", false, "7"},
        {"SELECT ? FROM one", true, "7"},
        {"SELECT x FROM one WHERE x < ?", false, "1"},
        {"SELECT x, ? FROM one", true, "1"},
        {"SELECT x, ? FROM one", false, "1"},
        {"SELECT ? + 1 FROM one", false, "8"},
        {"SELECT ?", false, "7"},
        {"SELECT x FROM one", false, "1"},
        {"  select x from one", false, "1"},
        {"WITH w AS (SELECT x FROM one) SELECT x FROM w", false, "1"},
        {"SELECT x FROM one WHERE x > 5", false, ""},
        {"INSERT INTO t (b) VALUES (?)", false, "-"},
        {"UPDATE t SET b = 'y' WHERE a = ?", true, "-"},
    };
    for (uint8_t sDefer : {0, 1}) {
        for (const Case &sCase : kCases) {
            SCOPED_TRACE(std::string(sCase.mSql) + (sCase.mDescribeFirst ? ", described first" : "") +
                         ", DEFER_PREPARES " + std::to_string(sDefer));
            ulnStmt *sStmt = newStatement();
            ASSERT_EQ(ulnSetStmtAttr(sStmt, DEFER_PREPARES, (void *)(uintptr_t)sDefer), SQL_SUCCESS) << diag(sStmt);
            ASSERT_EQ(prepare(sStmt, sCase.mSql), SQL_SUCCESS) << diag(sStmt);
            int32_t sValue = 7;
            if (std::string(sCase.mSql).find('?') != std::string::npos) {
                ASSERT_EQ(ulnBindParameter(sStmt, 1, nullptr, kInput, SQL_C_SLONG, SQL_INTEGER, 0, 0, &sValue, 4,
                                           nullptr),
                          SQL_SUCCESS)
                    << diag(sStmt);
            }
            int16_t sColumns = -1;
            if (sCase.mDescribeFirst) {
                ASSERT_EQ(ulnNumResultCols(sStmt, &sColumns), SQL_SUCCESS) << diag(sStmt);
                EXPECT_EQ(sColumns != 0, sCase.mRows != "-");
            }
            int16_t sRc = ulnExecute(sStmt);
            ASSERT_TRUE(sRc == SQL_SUCCESS || (sRc == SQL_NO_DATA && sCase.mRows == "-")) << sRc << diag(sStmt);
            ASSERT_EQ(ulnNumResultCols(sStmt, &sColumns), SQL_SUCCESS) << diag(sStmt);
            if (sCase.mRows == "-") {
                EXPECT_EQ(sColumns, 0);
                EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
                continue;
            }
            std::string sRows;
            for (int sRow = 0; sRow < 10; sRow++) {
                int16_t sFetched = ulnFetch(sStmt);
                if (sFetched == SQL_NO_DATA) {
                    break;
                }
                EXPECT_EQ(sFetched, SQL_SUCCESS) << diag(sStmt);
                if (sFetched != SQL_SUCCESS) {
                    break;
                }
                int32_t sFirst = 0;
                int32_t sInd = 0;
                ASSERT_EQ(ulnGetData(sStmt, 1, SQL_C_SLONG, &sFirst, 4, &sInd), SQL_SUCCESS) << diag(sStmt);
                sRows += std::to_string(sFirst);
            }
            EXPECT_EQ(sRows, sCase.mRows);
            EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
        }
    }
}

// The server goes away before it answers an array: no row is reported run, since none
// was answered.
class ExecuteLinkLost : public Execute {
protected:
    void configure(zeph::test::SqlServerConfig &aConfig) const override
    {
        Execute::configure(aConfig);
        aConfig.mFaults.push_back(
            {.mOp = sql::kOpParamDataInListV2, .mOccurrence = 1, .mFault = zeph::test::SqlFault::CloseBeforeReply});
    }

    // A three-row insert whose execution the link cuts off (aCut runs between the
    // prepare and the execution): the call fails with 08S01 and no row is reported run.
    template <typename Cut>
    void expectArrayCutOff(Cut aCut)
    {
        int32_t               sKeys[3] = {60, 61, 62};
        std::vector<uint16_t> sStatus(3, 77);
        int32_t               sWord = 5;
        ASSERT_EQ(prepare(mStmt, "INSERT INTO t (a) VALUES (?)"), SQL_SUCCESS) << diag(mStmt);
        ASSERT_EQ(ulnSetStmtAttr(mStmt, SQL_ATTR_PARAMSET_SIZE, (void *)3), SQL_SUCCESS) << diag(mStmt);
        ASSERT_EQ(ulnBindParameter(mStmt, 1, nullptr, kInput, SQL_C_SLONG, SQL_INTEGER, 0, 0, sKeys, 4, nullptr),
                  SQL_SUCCESS);
        ulnStmtSetAttrParamStatusPtr(mStmt, sStatus.data());
        ASSERT_EQ(ulnSetStmtAttr(mStmt, SQL_ATTR_EXECUTE_RESULT_PTR, &sWord), SQL_SUCCESS) << diag(mStmt);
        aCut();
        EXPECT_EQ(ulnExecute(mStmt), SQL_ERROR);
        EXPECT_EQ(diag(mStmt).substr(0, 6), "08S01 ") << diag(mStmt);
        EXPECT_EQ(sStatus, std::vector<uint16_t>(3, SQL_PARAM_DIAG_UNAVAILABLE));
        EXPECT_EQ(sWord, -1);
        // A lost connection is still disconnected by the application before it is freed.
        EXPECT_NE(ulnDisconnect(mDbc), SQL_ERROR) << diag(mDbc);
    }
};

TEST_F(ExecuteLinkLost, AnArrayCutOffByTheLinkReportsNoRowRun)
{
    expectArrayCutOff([] {});
}

// The server has closed the session before the array is sent; over a UNIX socket the
// message cannot leave: its rows are no more answered than those of a lost reply.
class ExecuteSendLost : public ExecuteLinkLost {
protected:
    bool overUnixSocket() const override { return true; }
};

TEST_F(ExecuteSendLost, AnArrayWhoseMessageCannotBeSentReportsNoRowRun)
{
    expectArrayCutOff([&] {
        std::vector<zeph::test::SqlSessionInfo> sSessions = mServer->sessions();
        ASSERT_EQ(sSessions.size(), 1u);
        ASSERT_TRUE(mServer->dropSession(sSessions[0].mId));
        // The link reads its end once the server has closed it.
        ASSERT_EQ(cmiWaitLink(mDbc->mLink, 5 * 1000 * 1000), 0);
    });
    EXPECT_EQ(mServer->opCount(sql::kOpParamDataInListV2), 0u);
}

}  // namespace
