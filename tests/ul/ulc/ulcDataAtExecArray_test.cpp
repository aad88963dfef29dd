// Parameter arrays whose values come at execution, through the exported names against the
// SQL test server, the stored rows read back from SQLite: a row that fails (a key the table
// has, a value the driver refuses) before, between and after the rows whose data is asked
// for; every row's status, the processed count at each SQL_NEED_DATA and at the end, the
// records and their rows, what each row stored; the same for a CLOB's values, which follow
// their rows; an execution that ends while a row waits for its value; a commit or
// rollback tried while a value is awaited. Then SQLPutData's own checks: a piece after
// SQL_NULL_DATA and lengths no value has. Covers the driver modules ulnExecute,
// ulnParamProcess, ulnExecLob, ulnPutData and ulnEndTran.
#include "ul/ulc/ulc_test_statement.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using zeph::test::SqlRowErrorPlace;
using zeph::test::SqlServerConfig;
using zeph::test::StatementTest;
using zeph::test::diagCount;
using zeph::test::diagOf;
using zeph::test::text;

constexpr int kRows = 3;

class DataAtExecArray : public StatementTest {
protected:
    std::string initSql() const override
    {
        return "CREATE TABLE t (a INTEGER PRIMARY KEY, b VARCHAR(20), n INTEGER);"
               "INSERT INTO t VALUES (5, 'old', NULL);"
               "CREATE TABLE p (id INTEGER PRIMARY KEY, s VARCHAR(20), n INTEGER, b BLOB, c CLOB);"
               "CREATE TABLE l (id INTEGER PRIMARY KEY, c CLOB);"
               "INSERT INTO l VALUES (5, 'old');";
    }

    // A kRows-row array with its rows' statuses and processed count where the test reads
    // them: keys in parameter 1, values of the C and SQL type in parameter 2 from aValues
    // (aBufferLength bytes a row) with aIndicators.
    void bindArray(SQLINTEGER *aKeys, SQLSMALLINT aCType, SQLSMALLINT aSqlType, SQLPOINTER aValues,
                   SQLLEN aBufferLength, SQLLEN *aIndicators, SQLUSMALLINT *aStatus, SQLULEN *aProcessed);
    // t's rows beside 5 as "a|b", read through the connection, inside its transaction.
    std::vector<std::string> ownRows() { return rowsOn(mDbc, "SELECT a || '|' || b FROM t WHERE a <> 5 ORDER BY a"); }
    // A kRows-row array with its rows' statuses and processed count where the test reads them.
    void arrayOf(SQLUSMALLINT *aStatus, SQLULEN *aProcessed)
    {
        setStmtAttr(SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)kRows);
        setStmtAttr(SQL_ATTR_PARAM_STATUS_PTR, aStatus);
        setStmtAttr(SQL_ATTR_PARAMS_PROCESSED_PTR, aProcessed);
    }
    // In the connection's open transaction, a row 100 'before', then on a fresh statement
    // "INSERT INTO t (a, b) VALUES (?, ?)", direct or prepared (the prepare deferred or not),
    // over aRows rows (keys 1 to aRows, their
    // statuses in mStatus, the count in mProcessed) whose values all come at execution: it
    // stops for data.
    void startAtExecInsert(bool aDirect, bool aDeferred, int aRows);

    SQLINTEGER   mKeys[kRows] = {1, 2, 3};
    SQLLEN       mAtExec[kRows] = {SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC};
    char         mToken[8] = {};
    SQLUSMALLINT mStatus[kRows] = {9, 9, 9};
    SQLULEN      mProcessed = 99;
};

// How an array runs: prepared, prepared with the prepare deferred to the execution, or
// directly.
struct Way {
    const char *mName;
    bool        mDirect;
    bool        mDeferred;
};
constexpr Way kWays[] = {{"prepared", false, false}, {"deferred", false, true}, {"direct", true, false}};

void DataAtExecArray::bindArray(SQLINTEGER *aKeys, SQLSMALLINT aCType, SQLSMALLINT aSqlType, SQLPOINTER aValues,
                                SQLLEN aBufferLength, SQLLEN *aIndicators, SQLUSMALLINT *aStatus, SQLULEN *aProcessed)
{
    arrayOf(aStatus, aProcessed);
    ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, aKeys, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(mStmt, 2, SQL_PARAM_INPUT, aCType, aSqlType, 7, 0, aValues, aBufferLength, aIndicators),
              SQL_SUCCESS);
}
void DataAtExecArray::startAtExecInsert(bool aDirect, bool aDeferred, int aRows)
{
    renewStatement();
    setStmtAttr(DEFER_PREPARES, (SQLPOINTER)(uintptr_t)aDeferred);
    run("INSERT INTO t (a, b) VALUES (100, 'before')");
    std::fill(mStatus, mStatus + kRows, 9);
    mProcessed = 99;
    ASSERT_NO_FATAL_FAILURE(bindArray(mKeys, SQL_C_CHAR, SQL_VARCHAR, mToken, 8, mAtExec, mStatus, &mProcessed));
    setStmtAttr(SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)(uintptr_t)aRows);
    ASSERT_EQ(execute("INSERT INTO t (a, b) VALUES (?, ?)", aDirect), SQL_NEED_DATA) << stmtDiag();
}
const std::string kDuplicate = "23000 UNIQUE constraint failed: t.a";

// What one row of the array is.
enum Row {
    Bound,        // its value bound, not at execution
    AtExec,       // its value at execution
    DuplicateAt,  // at execution, its key is in the table
    DuplicateBound,
    OddWide,      // at execution, UTF-16 whose pieces add up to an odd count
    NotANumber,   // at execution, text the INTEGER column cannot take
};

struct ArrayCase {
    const char               *mName;
    Row                       mRows[kRows];
    std::vector<SQLULEN>      mAsked;   // the count after the execution, then at each SQL_NEED_DATA
    std::vector<std::string>  mTold;    // records of the calls that returned SQL_NEED_DATA
    SQLRETURN                 mEnd;     // the last SQLParamData's
    std::vector<SQLUSMALLINT> mStatus;
    SQLULEN                   mProcessed;
    std::vector<std::string>  mRecords;  // of the last call
    std::vector<std::string>  mStored;   // the keys stored beside 5
};

bool atExec(Row aRow) { return aRow != Bound && aRow != DuplicateBound; }

// A row that fails, whether the server refuses it (its key) or the driver (its value), is
// reported with its own status and record, and every row after it runs as in an array
// bound without data at execution; the count names the row whose data is asked for at
// every SQL_NEED_DATA and all the rows at the end.
TEST_F(DataAtExecArray, EveryRowAfterAFailingRowRunsAndIsReported)
{
    const std::string kOdd = "HY090 Invalid string length.";
    const std::string kCast = "22018 Invalid string for number: [abc]";
    constexpr SQLUSMALLINT S = SQL_PARAM_SUCCESS;
    constexpr SQLUSMALLINT E = SQL_PARAM_ERROR;
    const ArrayCase kCases[] = {
        {"no row fails", {AtExec, AtExec, AtExec}, {1, 1, 2, 3}, {}, SQL_SUCCESS, {S, S, S}, 3, {}, {"1", "2", "3"}},
        {"row 1 a duplicate", {DuplicateAt, AtExec, AtExec}, {1, 1, 2, 3}, {"1 " + kDuplicate}, SQL_ERROR,
         {E, S, S}, 3, {"1 " + kDuplicate}, {"2", "3"}},
        {"row 2 a duplicate", {AtExec, DuplicateAt, AtExec}, {1, 1, 2, 3}, {"2 " + kDuplicate}, SQL_ERROR,
         {S, E, S}, 3, {"2 " + kDuplicate}, {"1", "3"}},
        {"row 3 a duplicate", {AtExec, AtExec, DuplicateAt}, {1, 1, 2, 3}, {}, SQL_ERROR, {S, S, E}, 3,
         {"3 " + kDuplicate}, {"1", "2"}},
        {"row 1 odd", {OddWide, AtExec, AtExec}, {1, 1, 2, 3}, {"1 " + kOdd}, SQL_ERROR, {E, S, S}, 3,
         {"1 " + kOdd}, {"2", "3"}},
        {"row 2 odd", {AtExec, OddWide, AtExec}, {1, 1, 2, 3}, {"2 " + kOdd}, SQL_ERROR, {S, E, S}, 3,
         {"2 " + kOdd}, {"1", "3"}},
        {"row 3 odd", {AtExec, AtExec, OddWide}, {1, 1, 2, 3}, {}, SQL_ERROR, {S, S, E}, 3, {"3 " + kOdd},
         {"1", "2"}},
        {"row 2 not a number", {AtExec, NotANumber, AtExec}, {1, 1, 2, 3}, {"2 " + kCast}, SQL_ERROR, {S, E, S}, 3,
         {"2 " + kCast}, {"1", "3"}},
        // Row 3 is the first at execution: the rows before it go with the execution.
        {"row 1 a bound duplicate, row 3 at execution", {DuplicateBound, Bound, AtExec}, {3, 3},
         {"1 " + kDuplicate}, SQL_ERROR, {E, S, S}, 3, {"1 " + kDuplicate}, {"2", "3"}},
        {"rows 1 and 3 bound duplicates, row 2 at execution", {DuplicateBound, AtExec, DuplicateBound}, {2, 2},
         {"1 " + kDuplicate}, SQL_ERROR, {E, S, E}, 3, {"1 " + kDuplicate, "3 " + kDuplicate}, {"2"}},
    };
    for (const Way &sWay : kWays) {
        for (const ArrayCase &sCase : kCases) {
            SCOPED_TRACE(std::string(sCase.mName) + ", " + sWay.mName);
            renewStatement();
            setStmtAttr(DEFER_PREPARES, (SQLPOINTER)(uintptr_t)sWay.mDeferred);
            bool       sNumber = false;
            bool       sWide = false;
            SQLINTEGER sKeys[kRows];
            SQLLEN     sIndicators[kRows];
            char       sValues[kRows][8] = {};
            for (int r = 0; r < kRows; r++) {
                sKeys[r] = sCase.mRows[r] == DuplicateAt || sCase.mRows[r] == DuplicateBound ? 5 : r + 1;
                sIndicators[r] = atExec(sCase.mRows[r]) ? SQL_DATA_AT_EXEC : SQL_NTS;
                snprintf(sValues[r], sizeof(sValues[r]), "%d", r + 1);
                sNumber |= sCase.mRows[r] == NotANumber;
                sWide |= sCase.mRows[r] == OddWide;
            }
            SQLUSMALLINT sStatus[kRows] = {9, 9, 9};
            SQLULEN      sProcessed = 99;
            // Bound values are narrow text; a wide column's rows all come at execution.
            ASSERT_NO_FATAL_FAILURE(bindArray(sKeys, sWide ? SQL_C_WCHAR : SQL_C_CHAR,
                                              sNumber ? SQL_INTEGER : SQL_VARCHAR, sValues, 8, sIndicators, sStatus,
                                              &sProcessed));
            const char *sSql = sNumber ? "INSERT INTO t (a, n) VALUES (?, ?)" : "INSERT INTO t (a, b) VALUES (?, ?)";
            SQLRETURN   sRc = execute(sSql, sWay.mDirect);
            ASSERT_EQ(sRc, SQL_NEED_DATA) << stmtDiag();
            std::vector<SQLULEN>     sAsked = {sProcessed};
            std::vector<std::string> sTold = records();
            SQLPOINTER               sToken = nullptr;
            for (int sRound = 0; sRound <= kRows && (sRc = SQLParamData(mStmt, &sToken)) == SQL_NEED_DATA; sRound++) {
                sAsked.push_back(sProcessed);
                for (const std::string &sRecord : records()) {
                    sTold.push_back(sRecord);
                }
                ASSERT_GE(sProcessed, 1u);
                ASSERT_LE(sProcessed, (SQLULEN)kRows);
                Row         sRow = sCase.mRows[sProcessed - 1];
                std::string sValue = sRow == NotANumber ? "abc" : std::to_string(sProcessed);
                if (sWide) {
                    // The row's digit in UTF-16; the odd row adds half a unit.
                    sValue = std::string(1, (char)('0' + sProcessed)) + '\0' + (sRow == OddWide ? "x" : "");
                }
                ASSERT_EQ(SQLPutData(mStmt, const_cast<char *>(sValue.data()), (SQLLEN)sValue.size()), SQL_SUCCESS)
                    << stmtDiag();
            }
            EXPECT_EQ(sRc, sCase.mEnd) << stmtDiag();
            EXPECT_EQ(sAsked, sCase.mAsked);
            EXPECT_EQ(sTold, sCase.mTold);
            EXPECT_EQ(std::vector<SQLUSMALLINT>(sStatus, sStatus + kRows), sCase.mStatus);
            EXPECT_EQ(sProcessed, sCase.mProcessed);
            EXPECT_EQ(records(), sCase.mRecords);
            EXPECT_EQ(rows(std::string("SELECT a FROM t WHERE a <> 5 AND ") + (sNumber ? "n" : "b") +
                           " = a ORDER BY a"),
                      sCase.mStored);
            run("DELETE FROM t WHERE a <> 5");
        }
    }
}

// A CLOB's rows all go with the execution, and their values follow, each when asked for
// (a SQL_NULL_DATA piece leaves its row NULL): a row the server refused gets no value,
// and a value that ends inside a UTF-16 unit fails its row alone, which keeps the whole
// characters put before (the application rolls back, as after any LOB refused part way);
// the rows after either get theirs.
TEST_F(DataAtExecArray, EveryClobAfterAFailingRowIsAskedFor)
{
    struct Case {
        const char               *mName;
        SQLINTEGER                mKeys[kRows];
        int                       mOddRow;  // 1-based; 0 none
        int                       mNullRow; // 1-based, its one piece SQL_NULL_DATA; 0 none
        std::vector<SQLULEN>      mAsked;   // the count after the execution, then at each SQL_NEED_DATA
        std::vector<SQLUSMALLINT> mStatus;
        std::vector<std::string>  mRecords;
        std::vector<std::string>  mStored;
    };
    const Case kCases[] = {
        {"row 2 a duplicate", {1, 5, 3}, 0, 0, {1, 1, 3}, {SQL_PARAM_SUCCESS, SQL_PARAM_ERROR, SQL_PARAM_SUCCESS},
         {"2 " + std::string("23000 UNIQUE constraint failed: l.id")}, {"1|1", "3|3", "5|old"}},
        {"row 2 odd", {1, 2, 3}, 2, 0, {1, 1, 2, 3}, {SQL_PARAM_SUCCESS, SQL_PARAM_ERROR, SQL_PARAM_SUCCESS},
         {"2 HY090 Invalid string length."}, {"1|1", "2|2", "3|3", "5|old"}},
        {"row 1 NULL, row 2 a duplicate", {1, 5, 3}, 0, 1, {1, 1, 3},
         {SQL_PARAM_SUCCESS, SQL_PARAM_ERROR, SQL_PARAM_SUCCESS},
         {"2 " + std::string("23000 UNIQUE constraint failed: l.id")}, {"1|NULL", "3|3", "5|old"}},
        {"row 2 odd, row 3 NULL", {1, 2, 3}, 2, 3, {1, 1, 2, 3},
         {SQL_PARAM_SUCCESS, SQL_PARAM_ERROR, SQL_PARAM_SUCCESS}, {"2 HY090 Invalid string length."},
         {"1|1", "2|2", "3|NULL", "5|old"}},
    };
    ASSERT_EQ(SQLSetConnectAttr(mDbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0), SQL_SUCCESS);
    for (const Case &sCase : kCases) {
        SCOPED_TRACE(sCase.mName);
        renewStatement();
        SQLINTEGER   sKeys[kRows] = {sCase.mKeys[0], sCase.mKeys[1], sCase.mKeys[2]};
        SQLLEN       sAtExec[kRows] = {SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC};
        SQLUSMALLINT sStatus[kRows] = {9, 9, 9};
        SQLULEN      sProcessed = 99;
        char         sToken[2] = {};
        ASSERT_NO_FATAL_FAILURE(bindArray(sKeys, SQL_C_WCHAR, SQL_CLOB, sToken, 0, sAtExec, sStatus, &sProcessed));
        SQLRETURN sRc = execute("INSERT INTO l VALUES (?, ?)", false);
        ASSERT_EQ(sRc, SQL_NEED_DATA) << stmtDiag();
        std::vector<SQLULEN> sAsked = {sProcessed};
        SQLPOINTER           sAskedToken = nullptr;
        for (int sRound = 0; sRound <= kRows && (sRc = SQLParamData(mStmt, &sAskedToken)) == SQL_NEED_DATA;
             sRound++) {
            sAsked.push_back(sProcessed);
            ASSERT_GE(sProcessed, 1u);
            // The row's digit in UTF-16, in two pieces; the odd row's second piece is half a unit.
            std::string sValue = std::string(1, (char)('0' + sProcessed)) + '\0';
            if ((int)sProcessed == sCase.mOddRow) {
                sValue += '\0';
            }
            char *sBytes = const_cast<char *>(sValue.data());
            if ((int)sProcessed == sCase.mNullRow) {
                ASSERT_EQ(SQLPutData(mStmt, sBytes, SQL_NULL_DATA), SQL_SUCCESS) << stmtDiag();
                continue;
            }
            ASSERT_EQ(SQLPutData(mStmt, sBytes, 1), SQL_SUCCESS) << stmtDiag();
            ASSERT_EQ(SQLPutData(mStmt, sBytes + 1, (SQLLEN)sValue.size() - 1), SQL_SUCCESS) << stmtDiag();
        }
        EXPECT_EQ(sRc, SQL_ERROR) << stmtDiag();
        EXPECT_EQ(sAsked, sCase.mAsked);
        EXPECT_EQ(std::vector<SQLUSMALLINT>(sStatus, sStatus + kRows), sCase.mStatus);
        EXPECT_EQ(sProcessed, (SQLULEN)kRows);
        EXPECT_EQ(records(), sCase.mRecords);
        ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, SQL_COMMIT), SQL_SUCCESS);
        EXPECT_EQ(rows("SELECT id, c FROM l ORDER BY id"), sCase.mStored);
        run("DELETE FROM l WHERE id <> 5");
        ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, SQL_COMMIT), SQL_SUCCESS);
    }
}

// A searched UPDATE whose row touched nothing before a row whose value comes at execution:
// that row ends nothing, the rows after it are asked for their values and run, every
// status is written, and the call that ends the execution answers SQL_SUCCESS as the
// same array bound without data at execution does, since the other rows touched one.
// Key 9 matches no row.
TEST_F(DataAtExecArray, EveryRowAfterARowThatTouchedNothingRuns)
{
    struct Case {
        const char          *mName;
        SQLINTEGER           mKeys[kRows];
        bool                 mAtExec[kRows];
        std::vector<SQLULEN> mAsked;  // the count after the execution, then at each SQL_NEED_DATA
        std::vector<std::string> mStored;
    };
    const Case kCases[] = {
        {"row 1 bound, row 2 at execution", {9, 2, 3}, {false, true, false}, {2, 2}, {"1|one", "2|2", "3|v3"}},
        {"rows 1 and 2 bound, row 3 at execution", {9, 2, 3}, {false, false, true}, {3, 3}, {"1|one", "2|v2", "3|3"}},
        {"every row at execution, row 1", {9, 2, 3}, {true, true, true}, {1, 1, 2, 3}, {"1|one", "2|2", "3|3"}},
        {"every row at execution, row 2", {1, 9, 3}, {true, true, true}, {1, 1, 2, 3}, {"1|1", "2|two", "3|3"}},
    };
    for (const Way &sWay : kWays) {
        for (const Case &sCase : kCases) {
            SCOPED_TRACE(std::string(sCase.mName) + ", " + sWay.mName);
            run("DELETE FROM t WHERE a <> 5");
            run("INSERT INTO t (a, b) VALUES (1, 'one'), (2, 'two'), (3, 'three')");
            renewStatement();
            setStmtAttr(DEFER_PREPARES, (SQLPOINTER)(uintptr_t)sWay.mDeferred);
            SQLINTEGER sKeys[kRows] = {sCase.mKeys[0], sCase.mKeys[1], sCase.mKeys[2]};
            SQLLEN     sIndicators[kRows];
            char       sValues[kRows][8] = {};
            for (int r = 0; r < kRows; r++) {
                sIndicators[r] = sCase.mAtExec[r] ? SQL_DATA_AT_EXEC : SQL_NTS;
                snprintf(sValues[r], sizeof(sValues[r]), "v%d", r + 1);
            }
            SQLUSMALLINT sStatus[kRows] = {9, 9, 9};
            SQLULEN      sProcessed = 99;
            arrayOf(sStatus, &sProcessed);
            ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 7, 0, sValues, 8,
                                       sIndicators),
                      SQL_SUCCESS);
            ASSERT_EQ(SQLBindParameter(mStmt, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, sKeys, 0, nullptr),
                      SQL_SUCCESS);
            SQLRETURN sRc = execute("UPDATE t SET b = ? WHERE a = ?", sWay.mDirect);
            ASSERT_EQ(sRc, SQL_NEED_DATA) << stmtDiag();
            std::vector<SQLULEN> sAsked = {sProcessed};
            SQLPOINTER           sToken = nullptr;
            for (int sRound = 0; sRound <= kRows && (sRc = SQLParamData(mStmt, &sToken)) == SQL_NEED_DATA; sRound++) {
                sAsked.push_back(sProcessed);
                std::string sValue = std::to_string(sProcessed);
                ASSERT_EQ(SQLPutData(mStmt, const_cast<char *>(sValue.c_str()), SQL_NTS), SQL_SUCCESS) << stmtDiag();
            }
            EXPECT_EQ(sRc, SQL_SUCCESS) << stmtDiag();
            EXPECT_EQ(sAsked, sCase.mAsked);
            EXPECT_EQ(std::vector<SQLUSMALLINT>(sStatus, sStatus + kRows),
                      std::vector<SQLUSMALLINT>(kRows, SQL_PARAM_SUCCESS));
            EXPECT_EQ(sProcessed, (SQLULEN)kRows);
            EXPECT_EQ(records(), std::vector<std::string>{});
            EXPECT_EQ(rows("SELECT a || '|' || b FROM t WHERE a <> 5 ORDER BY a"), sCase.mStored);
        }
    }
}

// The same with a CLOB bound by value, whose rows all go with the execution and whose value
// at execution follows: row 1 touches nothing, row 2's value is asked for and stored, and
// the call that ends the execution answers SQL_SUCCESS for the rows that touched one.
TEST_F(DataAtExecArray, AClobAfterARowThatTouchedNothingIsAskedFor)
{
    ASSERT_EQ(SQLSetConnectAttr(mDbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0), SQL_SUCCESS);
    run("INSERT INTO l VALUES (1, 'o1'), (2, 'o2'), (3, 'o3')");
    SQLINTEGER   sKeys[kRows] = {9, 2, 3};
    char         sValues[kRows][8] = {"v1", "v2", "v3"};
    SQLLEN       sIndicators[kRows] = {SQL_NTS, SQL_DATA_AT_EXEC, SQL_NTS};
    SQLUSMALLINT sStatus[kRows] = {9, 9, 9};
    SQLULEN      sProcessed = 99;
    arrayOf(sStatus, &sProcessed);
    ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CLOB, 0, 0, sValues, 8, sIndicators),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(mStmt, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, sKeys, 0, nullptr),
              SQL_SUCCESS);
    SQLRETURN sRc = execute("UPDATE l SET c = ? WHERE id = ?", false);
    ASSERT_EQ(sRc, SQL_NEED_DATA) << stmtDiag();
    SQLPOINTER sToken = nullptr;
    int        sAsked = 0;
    while ((sRc = SQLParamData(mStmt, &sToken)) == SQL_NEED_DATA && ++sAsked <= kRows) {
        ASSERT_EQ(SQLPutData(mStmt, const_cast<char *>("put"), SQL_NTS), SQL_SUCCESS) << stmtDiag();
    }
    EXPECT_EQ(sRc, SQL_SUCCESS) << stmtDiag();
    EXPECT_EQ(sAsked, 1);
    EXPECT_EQ(std::vector<SQLUSMALLINT>(sStatus, sStatus + kRows), std::vector<SQLUSMALLINT>(kRows, SQL_PARAM_SUCCESS));
    EXPECT_EQ(sProcessed, (SQLULEN)kRows);
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, SQL_COMMIT), SQL_SUCCESS);
    EXPECT_EQ(rows("SELECT id || '|' || c FROM l ORDER BY id"),
              (std::vector<std::string>{"1|o1", "2|put", "3|v3", "5|old"}));
}

// What SQLParamData hands back for a parameter array is the parameter's bound pointer as
// SQLBindParameter set it, the same for every row: not the row's element, and without the
// bind offset, whether the binding is column-wise or row-wise, for a value of a row and for
// a CLOB's value, which follows the rows. The processed count names the row asked for.
TEST_F(DataAtExecArray, SQLParamDataHandsBackTheBoundPointerForEveryRow)
{
    struct RowBuffer {
        SQLINTEGER mKey;
        SQLLEN     mKeyLength;
        char       mValue[8];
        SQLLEN     mValueLength;
    };
    enum class Binding { ColumnWise, RowWise, RowWiseWithOffset };
    const struct {
        const char *mName;
        Binding     mBinding;
        bool        mClob;
    } kCases[] = {{"column-wise", Binding::ColumnWise, false},
                  {"row-wise", Binding::RowWise, false},
                  {"row-wise with a bind offset of one row", Binding::RowWiseWithOffset, false},
                  {"column-wise, a CLOB", Binding::ColumnWise, true},
                  {"row-wise with a bind offset of one row, a CLOB", Binding::RowWiseWithOffset, true}};
    ASSERT_EQ(SQLSetConnectAttr(mDbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0), SQL_SUCCESS);
    for (const auto &sCase : kCases) {
        SCOPED_TRACE(sCase.mName);
        renewStatement();
        SQLUSMALLINT sStatus[kRows] = {9, 9, 9};
        SQLULEN      sProcessed = 99;
        arrayOf(sStatus, &sProcessed);
        // Column-wise: an array per parameter. Row-wise: a buffer per row, the bound one
        // first; with the offset the rows are the buffers after it.
        SQLINTEGER sKeys[kRows] = {1, 2, 3};
        char       sValues[kRows][8] = {};
        SQLLEN     sAtExec[kRows] = {SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC};
        RowBuffer  sRows[kRows + 1] = {};
        SQLULEN    sOffset = sizeof(RowBuffer);
        SQLPOINTER sBound = sValues;
        SQLINTEGER *sKeyPtr = sKeys;
        SQLLEN     *sKeyLength = nullptr;
        SQLLEN     *sValueLength = sAtExec;
        if (sCase.mBinding != Binding::ColumnWise) {
            const int sFirst = sCase.mBinding == Binding::RowWiseWithOffset ? 1 : 0;
            for (int r = 0; r < kRows; r++) {
                sRows[sFirst + r] = {r + 1, (SQLLEN)sizeof(SQLINTEGER), {}, SQL_DATA_AT_EXEC};
            }
            setStmtAttr(SQL_ATTR_PARAM_BIND_TYPE, (SQLPOINTER)sizeof(RowBuffer));
            if (sFirst != 0) {
                setStmtAttr(SQL_ATTR_PARAM_BIND_OFFSET_PTR, &sOffset);
            }
            sBound = sRows[0].mValue;
            sKeyPtr = &sRows[0].mKey;
            sKeyLength = &sRows[0].mKeyLength;
            sValueLength = &sRows[0].mValueLength;
        }
        ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, sKeyPtr, 0, sKeyLength),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLBindParameter(mStmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, sCase.mClob ? SQL_CLOB : SQL_VARCHAR, 8, 0,
                                   sBound, 8, sValueLength),
                  SQL_SUCCESS);
        const char       *sTable = sCase.mClob ? "l" : "t";
        const std::string sInsert =
            std::string("INSERT INTO ") + sTable + " (" + (sCase.mClob ? "id, c" : "a, b") + ") VALUES (?, ?)";
        SQLRETURN sRc = execute(sInsert.c_str(), false);
        ASSERT_EQ(sRc, SQL_NEED_DATA) << stmtDiag();
        std::vector<SQLPOINTER> sTokens;
        std::vector<SQLULEN>    sAsked;
        SQLPOINTER              sToken = nullptr;
        for (int sRound = 0; sRound <= kRows && (sRc = SQLParamData(mStmt, &sToken)) == SQL_NEED_DATA; sRound++) {
            sTokens.push_back(sToken);
            sAsked.push_back(sProcessed);
            const std::string sValue = "v" + std::to_string(sProcessed);
            ASSERT_EQ(SQLPutData(mStmt, const_cast<char *>(sValue.c_str()), SQL_NTS), SQL_SUCCESS) << stmtDiag();
        }
        EXPECT_EQ(sRc, SQL_SUCCESS) << stmtDiag();
        EXPECT_EQ(sTokens, std::vector<SQLPOINTER>(kRows, sBound));
        EXPECT_EQ(sAsked, (std::vector<SQLULEN>{1, 2, 3}));
        EXPECT_EQ(std::vector<SQLUSMALLINT>(sStatus, sStatus + kRows), std::vector<SQLUSMALLINT>(kRows, SQL_PARAM_SUCCESS));
        ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, SQL_COMMIT), SQL_SUCCESS);
        const std::string sKey = sCase.mClob ? "id" : "a";
        EXPECT_EQ(rows("SELECT " + sKey + " || '|' || " + (sCase.mClob ? "c" : "b") + " FROM " + sTable + " WHERE " +
                       sKey + " <> 5 ORDER BY " + sKey),
                  (std::vector<std::string>{"1|v1", "2|v2", "3|v3"}));
        run(std::string("DELETE FROM ") + sTable + " WHERE " + sKey + " <> 5");
        ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, SQL_COMMIT), SQL_SUCCESS);
    }
}

/* ---- an execution that ends while a row waits for its value ---- */

// A searched UPDATE or DELETE array answers SQL_NO_DATA only when no set touched a row
// (and the connection behaves as ODBC 3): a set that touches nothing among sets that touch
// one is a success, its status SQL_PARAM_SUCCESS, whichever set it is. Key 9 matches no row.
TEST_F(DataAtExecArray, AnArrayAnswersNoDataOnlyWhenNoSetTouchedARow)
{
    struct Case {
        SQLINTEGER mKeys[kRows];
        SQLBIGINT  mTouched;
    };
    const Case kCases[] = {{{1, 9, 3}, 2}, {{9, 9, 3}, 1}, {{1, 9, 9}, 1}, {{9, 9, 9}, 0}, {{1, 2, 3}, 3}};
    for (bool sUpdate : {true, false}) {
        for (uintptr_t sCompatibility : {3, 2}) {
            for (const Way &sWay : kWays) {
                for (const Case &sCase : kCases) {
                    SCOPED_TRACE(std::string(sUpdate ? "update " : "delete ") + sWay.mName + ", compatibility " +
                                 std::to_string(sCompatibility) + ", keys " + std::to_string(sCase.mKeys[0]) +
                                 std::to_string(sCase.mKeys[1]) + std::to_string(sCase.mKeys[2]));
                    ASSERT_EQ(SQLSetConnectAttr(mDbc, SQL_ATTR_ODBC_COMPATIBILITY, (SQLPOINTER)sCompatibility, 0),
                              SQL_SUCCESS);
                    run("DELETE FROM t WHERE a <> 5");
                    run("INSERT INTO t (a, b) VALUES (1, 'one'), (2, 'two'), (3, 'three')");
                    renewStatement();
                    setStmtAttr(DEFER_PREPARES, (SQLPOINTER)(uintptr_t)sWay.mDeferred);
                    SQLINTEGER   sKeys[kRows] = {sCase.mKeys[0], sCase.mKeys[1], sCase.mKeys[2]};
                    char         sValues[kRows][8] = {"v", "v", "v"};
                    SQLUSMALLINT sStatus[kRows] = {9, 9, 9};
                    SQLULEN      sProcessed = 99;
                    arrayOf(sStatus, &sProcessed);
                    SQLUSMALLINT sKeyParam = 1;
                    if (sUpdate) {
                        ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 7, 0, sValues,
                                                   8, nullptr),
                                  SQL_SUCCESS);
                        sKeyParam = 2;
                    }
                    ASSERT_EQ(SQLBindParameter(mStmt, sKeyParam, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                                               sKeys, 0, nullptr),
                              SQL_SUCCESS);
                    SQLRETURN sRc =
                        execute(sUpdate ? "UPDATE t SET b = ? WHERE a = ?" : "DELETE FROM t WHERE a = ?", sWay.mDirect);
                    EXPECT_EQ(sRc, sCase.mTouched == 0 && sCompatibility == 3 ? SQL_NO_DATA : SQL_SUCCESS)
                        << stmtDiag();
                    EXPECT_EQ(records(), std::vector<std::string>{});
                    EXPECT_EQ(std::vector<SQLUSMALLINT>(sStatus, sStatus + kRows),
                              std::vector<SQLUSMALLINT>(kRows, SQL_PARAM_SUCCESS));
                    EXPECT_EQ(sProcessed, (SQLULEN)kRows);
                    SQLBIGINT sTotal = -5;
                    EXPECT_EQ(SQLGetStmtAttr(mStmt, SQL_ATTR_TOTAL_AFFECTED_ROWCOUNT, &sTotal, 0, nullptr),
                              SQL_SUCCESS);
                    EXPECT_EQ(sTotal, sCase.mTouched);
                    std::vector<std::string> sStored;
                    const char              *kBefore[] = {"1|one", "2|two", "3|three"};
                    for (int a = 1; a <= kRows; a++) {
                        bool sTouched = std::find(sKeys, sKeys + kRows, a) != sKeys + kRows;
                        if (!sTouched) {
                            sStored.push_back(kBefore[a - 1]);
                        } else if (sUpdate) {
                            sStored.push_back(std::to_string(a) + "|v");
                        }
                    }
                    EXPECT_EQ(rows("SELECT a || '|' || b FROM t WHERE a <> 5 ORDER BY a"), sStored);
                }
            }
        }
    }
}

// SQLPutData fails, which ends the execution: the row whose value was asked for never
// went, so the count no longer names it, and neither it nor the rows after it ran.
TEST_F(DataAtExecArray, AnExecutionEndedAtAStopCountsOnlyTheRowsThatWent)
{
    struct Case {
        const char *mName;
        SQLSMALLINT mCType;
        SQLSMALLINT mSqlType;
        const char *mColumn;
        std::string mRecord;  // of the SQLPutData that fails at row 2
    };
    const std::string sBig(32769, 'x');
    const Case kCases[] = {
        {"a value past 32 KB", SQL_C_CHAR, SQL_VARCHAR, "b",
         "HY000 The SQL_CHAR or SQL_VARCHAR data type cannot be bigger than 32KB."},
        {"a second piece of a number", SQL_C_SLONG, SQL_INTEGER, "n",
         "HY019 Non-character and non-binary data sent in pieces."},
    };
    for (const Case &sCase : kCases) {
        SCOPED_TRACE(sCase.mName);
        renewStatement();
        SQLINTEGER   sKeys[kRows] = {1, 2, 3};
        SQLLEN       sAtExec[kRows] = {SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC};
        SQLUSMALLINT sStatus[kRows] = {9, 9, 9};
        SQLULEN      sProcessed = 99;
        char         sToken[8] = {};
        ASSERT_NO_FATAL_FAILURE(
            bindArray(sKeys, sCase.mCType, sCase.mSqlType, sToken, 8, sAtExec, sStatus, &sProcessed));
        std::string sSql = std::string("INSERT INTO t (a, ") + sCase.mColumn + ") VALUES (?, ?)";
        ASSERT_EQ(execute(sSql.c_str(), false), SQL_NEED_DATA) << stmtDiag();
        SQLPOINTER sAsked = nullptr;
        SQLINTEGER sNumber = 1;
        ASSERT_EQ(SQLParamData(mStmt, &sAsked), SQL_NEED_DATA) << stmtDiag();
        ASSERT_EQ(SQLPutData(mStmt, sCase.mCType == SQL_C_CHAR ? (SQLPOINTER) "1" : &sNumber, SQL_NTS), SQL_SUCCESS)
            << stmtDiag();
        ASSERT_EQ(SQLParamData(mStmt, &sAsked), SQL_NEED_DATA) << stmtDiag();
        EXPECT_EQ(sProcessed, 2u) << "row 2's value is asked for";
        sNumber = 2;
        if (sCase.mCType == SQL_C_CHAR) {
            EXPECT_EQ(SQLPutData(mStmt, const_cast<char *>(sBig.data()), (SQLLEN)sBig.size()), SQL_ERROR);
        } else {
            ASSERT_EQ(SQLPutData(mStmt, &sNumber, 0), SQL_SUCCESS) << stmtDiag();
            EXPECT_EQ(SQLPutData(mStmt, &sNumber, 0), SQL_ERROR);
        }
        EXPECT_EQ(stmtDiag(), sCase.mRecord);
        EXPECT_EQ(sProcessed, 1u);
        EXPECT_EQ(std::vector<SQLUSMALLINT>(sStatus, sStatus + kRows),
                  (std::vector<SQLUSMALLINT>{SQL_PARAM_SUCCESS, SQL_PARAM_UNUSED, SQL_PARAM_UNUSED}));
        EXPECT_EQ(SQLParamData(mStmt, &sAsked), SQL_ERROR) << "the execution is over";
        EXPECT_EQ(rows("SELECT a FROM t WHERE a <> 5"), std::vector<std::string>{"1"});
        run("DELETE FROM t WHERE a <> 5");
    }
}

/* ---- ending the transaction while a value is awaited ---- */

// How a test ends the connection's transaction: SQLEndTran on the connection or on the
// environment, the ODBC 2 call with the connection or with the environment alone, or
// autocommit switched on (which commits; switched off again once it succeeded).
struct EndWay {
    const char *mName;
    SQLSMALLINT mCompletion;
    enum { Dbc, Env, TransactDbc, TransactEnv, AutocommitOn } mHandle;
};

SQLRETURN endTransaction(SQLHENV aEnv, SQLHDBC aDbc, const EndWay &aWay)
{
    switch (aWay.mHandle) {
    case EndWay::Dbc: return SQLEndTran(SQL_HANDLE_DBC, aDbc, aWay.mCompletion);
    case EndWay::Env: return SQLEndTran(SQL_HANDLE_ENV, aEnv, aWay.mCompletion);
    case EndWay::TransactDbc: return SQLTransact(aEnv, aDbc, (SQLUSMALLINT)aWay.mCompletion);
    case EndWay::TransactEnv: return SQLTransact(aEnv, nullptr, (SQLUSMALLINT)aWay.mCompletion);
    case EndWay::AutocommitOn: {
        SQLRETURN sRc = SQLSetConnectAttr(aDbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0);
        if (SQL_SUCCEEDED(sRc)) {
            EXPECT_EQ(SQLSetConnectAttr(aDbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0), SQL_SUCCESS);
        }
        return sRc;
    }
    }
    return SQL_INVALID_HANDLE;
}

// While a statement of the connection waits for data (after the execution stopped, after
// SQLParamData asked for a row's value, after a piece of it was put), ending the
// transaction, by any call that ends it, is a function sequence error that changes nothing: the row already sent and
// the change made before the execution stay in the open transaction, the execution goes
// on to the end with every row stored and reported, and the transaction then ends as asked.
TEST_F(DataAtExecArray, EndingTheTransactionWhileAValueIsAwaitedIsRefused)
{
    enum Phase { Stopped, Asked, Put };
    struct Stop {
        const char *mName;
        int         mRows;
        SQLULEN     mRow;  // whose value is awaited
        Phase       mPhase;
    };
    const Stop kStops[] = {
        {"one row, the execution stopped", 1, 1, Stopped},
        {"one row, its value asked for", 1, 1, Asked},
        {"one row, its value put", 1, 1, Put},
        {"3 rows, the execution stopped", 3, 1, Stopped},
        {"3 rows, row 1 asked for", 3, 1, Asked},
        {"3 rows, row 2 asked for", 3, 2, Asked},
        {"3 rows, row 2 put", 3, 2, Put},
        {"3 rows, row 3 asked for", 3, 3, Asked},
    };
    const EndWay kEnds[] = {
        {"SQLEndTran commit", SQL_COMMIT, EndWay::Dbc},
        {"SQLEndTran rollback", SQL_ROLLBACK, EndWay::Dbc},
        {"SQLEndTran commit on the environment", SQL_COMMIT, EndWay::Env},
        {"SQLEndTran rollback on the environment", SQL_ROLLBACK, EndWay::Env},
        {"SQLTransact commit", SQL_COMMIT, EndWay::TransactDbc},
        {"SQLTransact rollback on the environment", SQL_ROLLBACK, EndWay::TransactEnv},
        {"autocommit switched on", SQL_COMMIT, EndWay::AutocommitOn},
    };
    const std::string kSequence = "HY010 Function sequence error.";
    ASSERT_EQ(SQLSetConnectAttr(mDbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0), SQL_SUCCESS);
    for (const Way &sWay : kWays) {
        for (const Stop &sStop : kStops) {
            for (const EndWay &sEnd : kEnds) {
                SCOPED_TRACE(std::string(sStop.mName) + ", " + sEnd.mName + ", " + sWay.mName);
                ASSERT_NO_FATAL_FAILURE(startAtExecInsert(sWay.mDirect, sWay.mDeferred, sStop.mRows));
                int  sTries = 0;
                auto tryToEnd = [&] {
                    sTries++;
                    const SQLULEN sCount = mProcessed;
                    EXPECT_EQ(endTransaction(mEnv, mDbc, sEnd), SQL_ERROR);
                    EXPECT_EQ(diagOf(SQL_HANDLE_DBC, mDbc), kSequence);
                    EXPECT_EQ(diagCount(SQL_HANDLE_DBC, mDbc), 1);
                    if (sEnd.mHandle == EndWay::Env || sEnd.mHandle == EndWay::TransactEnv) {
                        EXPECT_EQ(diagCount(SQL_HANDLE_ENV, mEnv), 0) << "each connection holds its own record";
                    }
                    EXPECT_EQ(mProcessed, sCount);
                    // Nothing was committed, from the database's side.
                    EXPECT_EQ(rows("SELECT a FROM t WHERE a <> 5"), std::vector<std::string>{});
                };
                SQLRETURN sRc = SQL_NEED_DATA;
                if (sStop.mPhase == Stopped) {
                    tryToEnd();
                }
                SQLPOINTER sAsked = nullptr;
                for (int sRound = 0; sRound <= kRows && (sRc = SQLParamData(mStmt, &sAsked)) == SQL_NEED_DATA;
                     sRound++) {
                    const SQLULEN sRow = mProcessed;
                    if (sStop.mPhase == Asked && sRow == sStop.mRow) {
                        tryToEnd();
                    }
                    std::string sValue = std::to_string(sRow);
                    ASSERT_EQ(SQLPutData(mStmt, const_cast<char *>(sValue.c_str()), SQL_NTS), SQL_SUCCESS)
                        << stmtDiag();
                    if (sStop.mPhase == Put && sRow == sStop.mRow) {
                        tryToEnd();
                    }
                }
                EXPECT_EQ(sTries, 1);
                EXPECT_EQ(sRc, SQL_SUCCESS) << stmtDiag();
                EXPECT_EQ(std::vector<SQLUSMALLINT>(mStatus, mStatus + sStop.mRows),
                          std::vector<SQLUSMALLINT>(sStop.mRows, SQL_PARAM_SUCCESS));
                EXPECT_EQ(mProcessed, (SQLULEN)sStop.mRows);
                EXPECT_EQ(records(), std::vector<std::string>{});
                // The open transaction holds the row before and every row of the execution,
                // as the connection itself reads them, and it ends now as asked.
                std::vector<std::string> sHeld;
                for (int r = 1; r <= sStop.mRows; r++) {
                    sHeld.push_back(std::to_string(r) + "|" + std::to_string(r));
                }
                sHeld.push_back("100|before");
                EXPECT_EQ(ownRows(), sHeld);
                ASSERT_EQ(endTransaction(mEnv, mDbc, sEnd), SQL_SUCCESS) << diagOf(SQL_HANDLE_DBC, mDbc);
                EXPECT_EQ(rows("SELECT a || '|' || b FROM t WHERE a <> 5 ORDER BY a"),
                          sEnd.mCompletion == SQL_COMMIT ? sHeld : std::vector<std::string>{});
                run("DELETE FROM t WHERE a <> 5");
                ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, SQL_COMMIT), SQL_SUCCESS);
            }
        }
    }
}

// On the environment, as for any connection that fails there, only the connection whose
// statement waits refuses (its own record, none on the environment, which fails); the
// environment's other connection is committed. The waiting execution then completes.
TEST_F(DataAtExecArray, OnTheEnvironmentOnlyTheWaitingConnectionRefuses)
{
    SQLHDBC sOther = connect();
    for (SQLHDBC sDbc : {mDbc, sOther}) {
        ASSERT_EQ(SQLSetConnectAttr(sDbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0), SQL_SUCCESS);
    }
    SQLHSTMT sOtherStmt = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, sOther, &sOtherStmt), SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(sOtherStmt, text("INSERT INTO t (a, b) VALUES (200, 'other')"), SQL_NTS), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, sOtherStmt);
    SQLINTEGER sKey = 1;
    SQLLEN     sAtExec = SQL_DATA_AT_EXEC;
    char       sToken[8] = {};
    ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &sKey, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(mStmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 7, 0, sToken, 8, &sAtExec),
              SQL_SUCCESS);
    ASSERT_EQ(execute("INSERT INTO t (a, b) VALUES (?, ?)", true), SQL_NEED_DATA) << stmtDiag();

    EXPECT_EQ(SQLEndTran(SQL_HANDLE_ENV, mEnv, SQL_COMMIT), SQL_ERROR);
    EXPECT_EQ(diagCount(SQL_HANDLE_ENV, mEnv), 0);
    EXPECT_EQ(diagOf(SQL_HANDLE_DBC, mDbc), "HY010 Function sequence error.");
    EXPECT_EQ(diagCount(SQL_HANDLE_DBC, sOther), 0);
    EXPECT_EQ(rows("SELECT a || '|' || b FROM t WHERE a <> 5"), std::vector<std::string>{"200|other"});

    SQLPOINTER sAsked = nullptr;
    ASSERT_EQ(SQLParamData(mStmt, &sAsked), SQL_NEED_DATA) << stmtDiag();
    ASSERT_EQ(SQLPutData(mStmt, const_cast<char *>("one"), SQL_NTS), SQL_SUCCESS) << stmtDiag();
    EXPECT_EQ(SQLParamData(mStmt, &sAsked), SQL_SUCCESS) << stmtDiag();
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_ENV, mEnv, SQL_COMMIT), SQL_SUCCESS);
    EXPECT_EQ(rows("SELECT a || '|' || b FROM t WHERE a <> 5 ORDER BY a"),
              (std::vector<std::string>{"1|one", "200|other"}));
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sOtherStmt), SQL_SUCCESS);
}

// The refusal lasts only while the value is awaited: once SQLCancel ends the wait, the
// transaction ends as asked. The cancel itself took back the row already sent (the
// execution's own savepoint), and the rollback the change made before the execution.
TEST_F(DataAtExecArray, AfterACancelAtAStopTheTransactionEnds)
{
    ASSERT_EQ(SQLSetConnectAttr(mDbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0), SQL_SUCCESS);
    for (const Way &sWay : kWays) {
        SCOPED_TRACE(sWay.mName);
        ASSERT_NO_FATAL_FAILURE(startAtExecInsert(sWay.mDirect, sWay.mDeferred, kRows));
        SQLPOINTER sAsked = nullptr;
        ASSERT_EQ(SQLParamData(mStmt, &sAsked), SQL_NEED_DATA) << stmtDiag();
        ASSERT_EQ(SQLPutData(mStmt, const_cast<char *>("1"), SQL_NTS), SQL_SUCCESS) << stmtDiag();
        ASSERT_EQ(SQLParamData(mStmt, &sAsked), SQL_NEED_DATA) << stmtDiag();
        ASSERT_EQ(mProcessed, 2u);
        EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, SQL_ROLLBACK), SQL_ERROR);
        EXPECT_EQ(diagOf(SQL_HANDLE_DBC, mDbc), "HY010 Function sequence error.");
        ASSERT_EQ(SQLCancel(mStmt), SQL_SUCCESS) << stmtDiag();
        EXPECT_EQ(ownRows(), (std::vector<std::string>{"100|before"}));
        ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, SQL_ROLLBACK), SQL_SUCCESS) << diagOf(SQL_HANDLE_DBC, mDbc);
        EXPECT_EQ(ownRows(), std::vector<std::string>{});
        EXPECT_EQ(rows("SELECT a FROM t WHERE a <> 5"), std::vector<std::string>{});
    }
}

/* ---- SQLPutData's checks ---- */

// How one parameter's value is put.
struct PutKind {
    const char *mName;
    SQLSMALLINT mCType;
    SQLSMALLINT mSqlType;
    const char *mColumn;
    const char *mReadBack;     // the column as SQL reads it back
    std::string mPiece;        // a whole value, in the C type
    const char *mStored;       // as the column reads back
    const char *mStoredNull;   // after a SQL_NULL_DATA piece
};

// One SQLPutData of a case: the piece (its bytes, SQL_NULL_DATA, or its bytes with another
// length) and what it answers.
struct Put {
    enum { Piece, Null, Length } mWhat;
    SQLLEN      mLength;   // for Length
    SQLRETURN   mRc;
    std::string mRecord;   // the call's record, "" for none
};

// What the row holds after the puts and SQLParamData.
enum class Outcome { Piece, Null, Ended };

struct PutCase {
    const char      *mName;
    std::vector<Put> mPuts;
    Outcome          mOutcome;
};

// A piece after a SQL_NULL_DATA piece is refused and changes nothing: the value stays
// NULL, the statement still waits for data, and the row stores NULL when SQLParamData
// ends the execution. A length no value has is refused on every path and, as any other
// SQLPutData that fails, ends the execution: nothing is stored.
TEST_F(DataAtExecArray, PutDataRefusesAPieceAfterANullAndALengthNoValueHas)
{
    ASSERT_EQ(SQLSetConnectAttr(mDbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0), SQL_SUCCESS);
    const SQLINTEGER sSeven = 7;
    const PutKind    kKinds[] = {
        {"VARCHAR", SQL_C_CHAR, SQL_VARCHAR, "s", "quote(s)", "ab", "'ab'", "NULL"},
        {"wide VARCHAR", SQL_C_WCHAR, SQL_VARCHAR, "s", "quote(s)", std::string("a\0b\0", 4), "'ab'", "NULL"},
        {"INTEGER", SQL_C_SLONG, SQL_INTEGER, "n", "quote(n)", std::string((const char *)&sSeven, 4), "7", "NULL"},
        // A LOB's row goes with the execution, before its value: NULL writes nothing to it.
        {"BLOB", SQL_C_BINARY, SQL_BLOB, "b", "quote(b)", "ab", "X'6162'", "NULL"},
        {"CLOB", SQL_C_CHAR, SQL_CLOB, "c", "quote(c)", "ab", "'ab'", "NULL"},
        {"wide CLOB", SQL_C_WCHAR, SQL_CLOB, "c", "quote(c)", std::string("a\0b\0", 4), "'ab'", "NULL"},
    };
    const std::string kConcatenate = "HY020 Attempt to concatenate a null value";
    auto length = [](SQLLEN aLength) {
        return Put{Put::Length, aLength, SQL_ERROR,
                   "HY090 Invalid string or buffer length : " + std::to_string(aLength) + "."};
    };
    const Put kPiece = {Put::Piece, 0, SQL_SUCCESS, ""};
    const Put kNull = {Put::Null, 0, SQL_SUCCESS, ""};
    const PutCase kCases[] = {
        {"a piece after NULL", {kNull, {Put::Piece, 0, SQL_ERROR, kConcatenate}}, Outcome::Null},
        {"an empty piece after NULL",
         {kNull, {Put::Length, 0, SQL_ERROR, kConcatenate}, {Put::Piece, 0, SQL_ERROR, kConcatenate}},
         Outcome::Null},
        {"-10 after NULL", {kNull, {Put::Length, -10, SQL_ERROR, kConcatenate}}, Outcome::Null},
        {"-10 first", {length(-10)}, Outcome::Ended},
        {"-10 after a piece", {kPiece, length(-10)}, Outcome::Ended},
        {"SQL_DATA_AT_EXEC", {length(SQL_DATA_AT_EXEC)}, Outcome::Ended},
        {"SQL_NO_TOTAL", {length(SQL_NO_TOTAL)}, Outcome::Ended},
        {"SQL_COLUMN_IGNORE", {length(SQL_COLUMN_IGNORE)}, Outcome::Ended},
        {"SQL_LEN_DATA_AT_EXEC(0)", {length(SQL_LEN_DATA_AT_EXEC(0))}, Outcome::Ended},
        {"the most negative length", {length(INT32_MIN)}, Outcome::Ended},
        // Beside them, as before: NULL after a piece is refused and changes nothing.
        {"NULL after a piece",
         {kPiece,
          {Put::Null, 0, SQL_ERROR,
           "HY011 This attribute cannot be set now. You can not call SQLPutData() with StrLen_or_Ind set to "
           "SQL_NULL_DATA after one or more previous calls to SQLPutData() for the same parameter have been "
           "returned."}},
         Outcome::Piece},
        {"NULL", {kNull}, Outcome::Null},
    };
    SQLINTEGER sId = 0;
    for (const PutKind &sKind : kKinds) {
        for (const PutCase &sCase : kCases) {
            SCOPED_TRACE(std::string(sKind.mName) + ", " + sCase.mName);
            renewStatement();
            sId++;
            SQLLEN sAtExec = SQL_DATA_AT_EXEC;
            char   sToken = 0;
            std::string sInsert = std::string("INSERT INTO p (id, ") + sKind.mColumn + ") VALUES (?, ?)";
            ASSERT_EQ(SQLPrepare(mStmt, text(sInsert.c_str()), SQL_NTS), SQL_SUCCESS) << stmtDiag();
            ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &sId, 0, nullptr),
                      SQL_SUCCESS);
            ASSERT_EQ(SQLBindParameter(mStmt, 2, SQL_PARAM_INPUT, sKind.mCType, sKind.mSqlType, 20, 0, &sToken, 0,
                                       &sAtExec),
                      SQL_SUCCESS);
            SQLPOINTER sAsked = nullptr;
            ASSERT_EQ(SQLExecute(mStmt), SQL_NEED_DATA) << stmtDiag();
            ASSERT_EQ(SQLParamData(mStmt, &sAsked), SQL_NEED_DATA) << stmtDiag();
            for (const Put &sPut : sCase.mPuts) {
                char  *sData = const_cast<char *>(sKind.mPiece.data());
                SQLLEN sLength = sPut.mWhat == Put::Null     ? SQL_NULL_DATA
                                 : sPut.mWhat == Put::Length ? sPut.mLength
                                                             : (SQLLEN)sKind.mPiece.size();
                EXPECT_EQ(SQLPutData(mStmt, sData, sLength), sPut.mRc) << stmtDiag();
                EXPECT_EQ(stmtDiag(), sPut.mRecord);
            }
            std::string sStored =
                std::string("SELECT ") + sKind.mReadBack + " FROM p WHERE id = " + std::to_string(sId);
            if (sCase.mOutcome == Outcome::Ended) {
                EXPECT_EQ(SQLParamData(mStmt, &sAsked), SQL_ERROR);
                EXPECT_EQ(stmtDiag(), "HY010 Function sequence error.");
                // A LOB's row went with the execution, before its value.
                ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, SQL_ROLLBACK), SQL_SUCCESS);
                EXPECT_EQ(rows(sStored), std::vector<std::string>{});
                continue;
            }
            EXPECT_EQ(SQLParamData(mStmt, &sAsked), SQL_SUCCESS) << stmtDiag();
            ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, SQL_COMMIT), SQL_SUCCESS);
            EXPECT_EQ(rows(sStored),
                      std::vector<std::string>{sCase.mOutcome == Outcome::Null ? sKind.mStoredNull : sKind.mStored});
        }
    }
}

/* ---- atomic arrays ---- */

// How the rows of an atomic array get their values: all bound, all at execution, or the
// first two bound (they go with the execution) and the last at execution.
enum class Given { Bound, AtExec, LastAtExec };

class AtomicArray : public DataAtExecArray {
protected:
    // A write lock a connection still holds shows at once rather than after the usual wait.
    void configure(SqlServerConfig &aConfig) const override { aConfig.mBusyTimeoutMs = 200; }

    void setAutocommit(bool aOn)
    {
        ASSERT_EQ(SQLSetConnectAttr(mDbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)(aOn ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF),
                                    0),
                  SQL_SUCCESS);
    }
    // A fresh statement for an atomic array run the way aWay says.
    void renewAtomic(const Way &aWay)
    {
        renewStatement();
        setStmtAttr(DEFER_PREPARES, (SQLPOINTER)(uintptr_t)aWay.mDeferred);
        setStmtAttr(SQL_ATTR_ATOMIC_ARRAY, (SQLPOINTER)1);
    }
    // aSql on a statement of its own on aDbc: its code, with its record when it failed.
    std::string runOn(SQLHDBC aDbc, const std::string &aSql)
    {
        SQLHSTMT sStmt = nullptr;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, aDbc, &sStmt), SQL_SUCCESS);
        SQLRETURN   sRc = SQLExecDirect(sStmt, text(aSql.c_str()), SQL_NTS);
        std::string sOutcome = SQL_SUCCEEDED(sRc) ? "ok" : std::to_string(sRc) + " " + diagOf(SQL_HANDLE_STMT, sStmt);
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
        return sOutcome;
    }
    // The keys of t beside 5 as the connection aDbc reads them.
    std::vector<std::string> keysOn(SQLHDBC aDbc)
    {
        SQLHSTMT sStmt = nullptr;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, aDbc, &sStmt), SQL_SUCCESS);
        std::vector<std::string> sKeys;
        SQLINTEGER               sKey = 0;
        EXPECT_EQ(SQLExecDirect(sStmt, text("SELECT a FROM t WHERE a <> 5 ORDER BY a"), SQL_NTS), SQL_SUCCESS)
            << diagOf(SQL_HANDLE_STMT, sStmt);
        EXPECT_EQ(SQLBindCol(sStmt, 1, SQL_C_SLONG, &sKey, 0, nullptr), SQL_SUCCESS);
        while (SQLFetch(sStmt) == SQL_SUCCESS) {
            sKeys.push_back(std::to_string(sKey));
        }
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
        return sKeys;
    }
    // The connection goes on as it was after an atomic array that stored aStored (keys of
    // t): in autocommit mode another connection, aOther, writes at once, before this one
    // sends anything more; a later statement of this one is committed, at once or with its
    // transaction, and aOther reads the array's rows and both statements' rows.
    void expectTheConnectionGoesOn(SQLHDBC aOther, bool aAutocommit, std::vector<std::string> aStored)
    {
        const std::string        kOtherRow = "INSERT INTO t (a, b) VALUES (200, 'other')";
        std::vector<std::string> sSeen = aStored;
        if (aAutocommit) {
            EXPECT_EQ(runOn(aOther, kOtherRow), "ok") << "nothing held";
            sSeen.push_back("200");
        }
        EXPECT_EQ(keysOn(mDbc), sSeen) << "as the connection itself reads the table";
        EXPECT_EQ(runOn(mDbc, "INSERT INTO t (a, b) VALUES (100, 'later')"), "ok");
        if (!aAutocommit) {
            EXPECT_EQ(keysOn(aOther), std::vector<std::string>{}) << "nothing committed yet";
            ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, SQL_COMMIT), SQL_SUCCESS);
            EXPECT_EQ(runOn(aOther, kOtherRow), "ok");
        }
        aStored.insert(aStored.end(), {"100", "200"});
        EXPECT_EQ(keysOn(aOther), aStored) << "as another connection reads the table";
        EXPECT_EQ(rows("SELECT a FROM t WHERE a <> 5 ORDER BY a"), aStored);
    }
};

// The same, with the server's error for a failing row of a parameter list before, among or
// after the results of the list's other rows.
class AtomicArrayPlaces : public AtomicArray, public ::testing::WithParamInterface<SqlRowErrorPlace> {
protected:
    void configure(SqlServerConfig &aConfig) const override
    {
        AtomicArray::configure(aConfig);
        aConfig.mRowErrorPlace = GetParam();
    }
};

// An atomic array of INSERTs is all or nothing on every path: when a row hits a key the
// table has (the first, a middle or the last row), nothing of it is stored, for the same
// connection or another; that row says SQL_PARAM_ERROR with the one record, and every
// other row SQL_PARAM_UNUSED, since none of them left anything. The connection goes on as
// it was: in autocommit mode a later statement is committed at once, and another
// connection can write. An array where no row fails stores every row.
TEST_P(AtomicArrayPlaces, AFailedAtomicArrayStoresNothingAndLeavesTheConnectionAsItWas)
{
    constexpr SQLUSMALLINT S = SQL_PARAM_SUCCESS;
    constexpr SQLUSMALLINT E = SQL_PARAM_ERROR;
    constexpr SQLUSMALLINT U = SQL_PARAM_UNUSED;
    struct Failing {
        int                       mRow;  // 1-based, 0 none
        std::vector<SQLUSMALLINT> mStatus;
    };
    const Failing kFailing[] = {{0, {S, S, S}}, {1, {E, U, U}}, {2, {U, E, U}}, {3, {U, U, E}}};
    const struct {
        const char *mName;
        Given       mGiven;
        int         mAsked;  // SQL_NEED_DATA answers of SQLParamData
    } kGiven[] = {{"bound", Given::Bound, 0}, {"at execution", Given::AtExec, kRows},
                  {"the last at execution", Given::LastAtExec, 1}};
    SQLHDBC sOther = connect();
    for (bool sAutocommit : {true, false}) {
        ASSERT_NO_FATAL_FAILURE(setAutocommit(sAutocommit));
        for (const Way &sWay : kWays) {
            for (const auto &sGiven : kGiven) {
                for (const Failing &sFailing : kFailing) {
                    SCOPED_TRACE(std::string(sAutocommit ? "autocommit, " : "no autocommit, ") + sWay.mName + ", " +
                                 sGiven.mName + ", failing row " + std::to_string(sFailing.mRow));
                    renewAtomic(sWay);
                    SQLINTEGER sKeys[kRows];
                    SQLLEN     sIndicators[kRows];
                    char       sValues[kRows][8] = {};
                    for (int r = 0; r < kRows; r++) {
                        sKeys[r] = r + 1 == sFailing.mRow ? 5 : r + 1;
                        bool sAtExec = sGiven.mGiven == Given::AtExec ||
                                       (sGiven.mGiven == Given::LastAtExec && r + 1 == kRows);
                        sIndicators[r] = sAtExec ? SQL_DATA_AT_EXEC : SQL_NTS;
                        snprintf(sValues[r], sizeof(sValues[r]), "%d", r + 1);
                    }
                    SQLUSMALLINT sStatus[kRows] = {9, 9, 9};
                    SQLULEN      sProcessed = 99;
                    ASSERT_NO_FATAL_FAILURE(bindArray(sKeys, SQL_C_CHAR, SQL_VARCHAR, sValues, 8, sIndicators,
                                                      sStatus, &sProcessed));
                    SQLRETURN sRc = execute("INSERT INTO t (a, b) VALUES (?, ?)", sWay.mDirect);
                    int       sAsked = 0;
                    SQLPOINTER sToken = nullptr;
                    while (sRc == SQL_NEED_DATA && (sRc = SQLParamData(mStmt, &sToken)) == SQL_NEED_DATA &&
                           sAsked < kRows) {
                        sAsked++;
                        std::string sValue = std::to_string(sProcessed);
                        ASSERT_EQ(SQLPutData(mStmt, const_cast<char *>(sValue.c_str()), SQL_NTS), SQL_SUCCESS)
                            << stmtDiag();
                        sRc = SQL_NEED_DATA;
                    }
                    const bool sFails = sFailing.mRow != 0;
                    const std::vector<std::string> sStored =
                        sFails ? std::vector<std::string>{} : std::vector<std::string>{"1", "2", "3"};
                    EXPECT_EQ(sRc, sFails ? SQL_ERROR : SQL_SUCCESS) << stmtDiag();
                    EXPECT_EQ(sAsked, sGiven.mAsked);
                    EXPECT_EQ(std::vector<SQLUSMALLINT>(sStatus, sStatus + kRows), sFailing.mStatus);
                    EXPECT_EQ(sProcessed, (SQLULEN)kRows);
                    EXPECT_EQ(records(), sFails ? std::vector<std::string>{std::to_string(sFailing.mRow) + " " +
                                                                           kDuplicate}
                                                : std::vector<std::string>{});
                    ASSERT_NO_FATAL_FAILURE(expectTheConnectionGoesOn(sOther, sAutocommit, sStored));
                    EXPECT_EQ(runOn(sOther, "DELETE FROM t WHERE a <> 5"), "ok");
                    EXPECT_EQ(rows("SELECT a FROM t WHERE a <> 5"), std::vector<std::string>{});
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Places, AtomicArrayPlaces,
                         ::testing::Values(SqlRowErrorPlace::InPlace, SqlRowErrorPlace::AfterRows,
                                           SqlRowErrorPlace::BeforeRows));

// An atomic array whose values come at execution and whose execution ends at the stop for
// row 2 (row 1 went): the driver refuses row 2's value, or a piece of it, the application
// cancels, or it frees the statement. Nothing of the array is stored and the server holds
// nothing for it: in autocommit mode a later statement is committed at once, another
// connection can write, and the array run again stores every row. No row says it was
// done, row 1 neither: each says SQL_PARAM_UNUSED, but the row whose value was refused
// SQL_PARAM_ERROR.
TEST_F(AtomicArray, AnAtomicArrayEndedAtAStopLeavesNothingHeld)
{
    enum class End { RefusedValue, RefusedPiece, Cancel, Free, FreeStmt };
    constexpr SQLUSMALLINT U = SQL_PARAM_UNUSED;
    const struct {
        const char               *mName;
        End                       mEnd;
        std::vector<SQLUSMALLINT> mStatus;
    } kEnds[] = {{"a value the driver refuses", End::RefusedValue, {U, SQL_PARAM_ERROR, U}},
                 {"a piece the driver refuses", End::RefusedPiece, {U, U, U}},
                 {"SQLCancel", End::Cancel, {U, U, U}},
                 {"the statement freed", End::Free, {U, U, U}},
                 {"SQLFreeStmt with SQL_DROP", End::FreeStmt, {U, U, U}}};
    const std::string sBig(32769, '7');
    SQLHDBC           sOther = connect();
    for (bool sAutocommit : {true, false}) {
        ASSERT_NO_FATAL_FAILURE(setAutocommit(sAutocommit));
        for (const Way &sWay : kWays) {
            for (const auto &sEnd : kEnds) {
                SCOPED_TRACE(std::string(sAutocommit ? "autocommit, " : "no autocommit, ") + sWay.mName + ", " +
                             sEnd.mName);
                SQLINTEGER   sKeys[kRows] = {1, 2, 3};
                SQLLEN       sAtExec[kRows] = {SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC};
                SQLUSMALLINT sStatus[kRows] = {9, 9, 9};
                SQLULEN      sProcessed = 99;
                char         sToken[8] = {};
                auto         sStart = [&] {
                    renewAtomic(sWay);
                    bindArray(sKeys, SQL_C_CHAR, SQL_INTEGER, sToken, 8, sAtExec, sStatus, &sProcessed);
                };
                ASSERT_NO_FATAL_FAILURE(sStart());
                SQLPOINTER sAsked = nullptr;
                ASSERT_EQ(execute("INSERT INTO t (a, n) VALUES (?, ?)", sWay.mDirect), SQL_NEED_DATA) << stmtDiag();
                ASSERT_EQ(SQLParamData(mStmt, &sAsked), SQL_NEED_DATA) << stmtDiag();
                ASSERT_EQ(SQLPutData(mStmt, const_cast<char *>("1"), SQL_NTS), SQL_SUCCESS) << stmtDiag();
                ASSERT_EQ(SQLParamData(mStmt, &sAsked), SQL_NEED_DATA) << stmtDiag();
                ASSERT_EQ(sProcessed, 2u);
                switch (sEnd.mEnd) {
                case End::RefusedValue:
                    ASSERT_EQ(SQLPutData(mStmt, const_cast<char *>("abc"), SQL_NTS), SQL_SUCCESS) << stmtDiag();
                    EXPECT_EQ(SQLParamData(mStmt, &sAsked), SQL_ERROR);
                    EXPECT_EQ(records(), std::vector<std::string>{"2 22018 Invalid string for number: [abc]"});
                    EXPECT_EQ(sProcessed, 2u);
                    break;
                case End::RefusedPiece:
                    EXPECT_EQ(SQLPutData(mStmt, const_cast<char *>(sBig.data()), (SQLLEN)sBig.size()), SQL_ERROR);
                    EXPECT_EQ(stmtDiag(), "HY000 The SQL_CHAR or SQL_VARCHAR data type cannot be bigger than 32KB.");
                    break;
                case End::Cancel:
                    EXPECT_EQ(SQLCancel(mStmt), SQL_SUCCESS) << stmtDiag();
                    break;
                case End::Free:
                case End::FreeStmt:
                    ASSERT_EQ(sEnd.mEnd == End::Free ? SQLFreeHandle(SQL_HANDLE_STMT, mStmt) : SQLFreeStmt(mStmt, SQL_DROP),
                              SQL_SUCCESS);
                    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mDbc, &mStmt), SQL_SUCCESS);
                    break;
                }
                EXPECT_EQ(std::vector<SQLUSMALLINT>(sStatus, sStatus + kRows), sEnd.mStatus);
                ASSERT_NO_FATAL_FAILURE(expectTheConnectionGoesOn(sOther, sAutocommit, {}));
                // The array once more, every value given.
                ASSERT_NO_FATAL_FAILURE(sStart());
                SQLRETURN sRc = execute("INSERT INTO t (a, n) VALUES (?, ?)", sWay.mDirect);
                for (int sRound = 0; sRc == SQL_NEED_DATA && sRound <= kRows; sRound++) {
                    if ((sRc = SQLParamData(mStmt, &sAsked)) == SQL_NEED_DATA) {
                        std::string sValue = std::to_string(sProcessed);
                        ASSERT_EQ(SQLPutData(mStmt, const_cast<char *>(sValue.c_str()), SQL_NTS), SQL_SUCCESS);
                    }
                }
                EXPECT_EQ(sRc, SQL_SUCCESS) << stmtDiag();
                if (!sAutocommit) {
                    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, SQL_COMMIT), SQL_SUCCESS);
                }
                EXPECT_EQ(rows("SELECT a || '|' || ifnull(n, '') FROM t WHERE a <> 5 ORDER BY a"),
                          (std::vector<std::string>{"1|1", "2|2", "3|3", "100|", "200|"}));
                EXPECT_EQ(runOn(sOther, "DELETE FROM t WHERE a <> 5"), "ok");
            }
        }
    }
}

// While an atomic array waits for a value, another statement of the connection may run,
// but a change it made would belong to the array's unit and go with it when the array
// fails, after the statement reported success: the server refuses a change from another
// statement while the unit is open (a query still reads, the array's rows so far
// included). Once the array ended, whole or undone, the change runs and stays.
TEST_F(AtomicArray, AnotherStatementChangesNothingWhileAnAtomicArrayIsOpen)
{
    const std::string kRefused = "-1 HY000 another statement's atomic array is open";
    for (bool sAutocommit : {true, false}) {
        ASSERT_NO_FATAL_FAILURE(setAutocommit(sAutocommit));
        for (const Way &sWay : kWays) {
            for (bool sFails : {false, true}) {
                SCOPED_TRACE(std::string(sAutocommit ? "autocommit, " : "no autocommit, ") + sWay.mName +
                             (sFails ? ", row 2 a duplicate" : ", whole"));
                SQLINTEGER   sKeys[kRows] = {1, sFails ? 5 : 2, 3};
                SQLLEN       sAtExec[kRows] = {SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC};
                SQLUSMALLINT sStatus[kRows] = {9, 9, 9};
                SQLULEN      sProcessed = 99;
                char         sToken[8] = {};
                renewAtomic(sWay);
                ASSERT_NO_FATAL_FAILURE(bindArray(sKeys, SQL_C_CHAR, SQL_VARCHAR, sToken, 8, sAtExec, sStatus, &sProcessed));
                ASSERT_EQ(execute("INSERT INTO t (a, b) VALUES (?, ?)", sWay.mDirect), SQL_NEED_DATA) << stmtDiag();
                SQLPOINTER sAsked = nullptr;
                ASSERT_EQ(SQLParamData(mStmt, &sAsked), SQL_NEED_DATA) << stmtDiag();
                ASSERT_EQ(SQLPutData(mStmt, const_cast<char *>("v"), SQL_NTS), SQL_SUCCESS) << stmtDiag();
                ASSERT_EQ(SQLParamData(mStmt, &sAsked), SQL_NEED_DATA) << stmtDiag();
                EXPECT_EQ(runOn(mDbc, "INSERT INTO t (a, b) VALUES (300, 'other')"), kRefused);
                EXPECT_EQ(runOn(mDbc, "UPDATE t SET b = 'changed' WHERE a = 5"), kRefused);
                EXPECT_EQ(keysOn(mDbc), std::vector<std::string>{"1"}) << "a query reads";
                SQLRETURN sRc = SQL_NEED_DATA;
                for (int sRound = 0; sRc == SQL_NEED_DATA && sRound <= kRows; sRound++) {
                    ASSERT_EQ(SQLPutData(mStmt, const_cast<char *>("v"), SQL_NTS), SQL_SUCCESS) << stmtDiag();
                    sRc = SQLParamData(mStmt, &sAsked);
                }
                EXPECT_EQ(sRc, sFails ? SQL_ERROR : SQL_SUCCESS) << stmtDiag();
                EXPECT_EQ(runOn(mDbc, "INSERT INTO t (a, b) VALUES (300, 'other')"), "ok");
                if (!sAutocommit) {
                    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, SQL_COMMIT), SQL_SUCCESS);
                }
                EXPECT_EQ(rows("SELECT a FROM t WHERE a <> 5 ORDER BY a"),
                          sFails ? std::vector<std::string>{"300"} : (std::vector<std::string>{"1", "2", "3", "300"}));
                EXPECT_EQ(rows("SELECT b FROM t WHERE a = 5"), std::vector<std::string>{"old"});
                run("DELETE FROM t WHERE a <> 5");
                if (!sAutocommit) {
                    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, SQL_COMMIT), SQL_SUCCESS);
                }
            }
        }
    }
}

// While statement 1's atomic array waits for a value (its row 1 went), statement 2 of the
// same connection runs an atomic array of its own, its values bound or at execution: the
// server refuses it as it refuses a plain array there, whole, at its first row, and none
// of it is stored. Statement 1 then ends and stores its rows, and statement 2's array run
// again stores its own.
TEST_F(AtomicArray, AnotherStatementsAtomicArrayIsRefusedWhileOneIsOpen)
{
    constexpr SQLUSMALLINT U = SQL_PARAM_UNUSED;
    SQLINTEGER             sFirstKeys[kRows] = {1, 2, 3};
    SQLLEN                 sFirstAtExec[kRows] = {SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC};
    char                   sFirstToken[8] = {};
    for (bool sAutocommit : {true, false}) {
        ASSERT_NO_FATAL_FAILURE(setAutocommit(sAutocommit));
        for (bool sFirstDirect : {true, false}) {
            for (const Way &sWay : kWays) {
                for (bool sAtExec : {false, true}) {
                    SCOPED_TRACE(std::string(sAutocommit ? "autocommit, " : "no autocommit, ") + "statement 1 " +
                                 (sFirstDirect ? "direct" : "prepared") + ", statement 2 " + sWay.mName +
                                 (sAtExec ? ", at execution" : ", bound"));
                    SQLHSTMT sFirst = nullptr;
                    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mDbc, &sFirst), SQL_SUCCESS);
                    ASSERT_EQ(SQLSetStmtAttr(sFirst, SQL_ATTR_ATOMIC_ARRAY, (SQLPOINTER)1, 0), SQL_SUCCESS);
                    ASSERT_EQ(SQLSetStmtAttr(sFirst, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)kRows, 0), SQL_SUCCESS);
                    ASSERT_EQ(SQLBindParameter(sFirst, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, sFirstKeys,
                                               0, nullptr),
                              SQL_SUCCESS);
                    ASSERT_EQ(SQLBindParameter(sFirst, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 7, 0, sFirstToken,
                                               8, sFirstAtExec),
                              SQL_SUCCESS);
                    SQLCHAR *sInsert = text("INSERT INTO t (a, b) VALUES (?, ?)");
                    SQLRETURN sRc = sFirstDirect ? SQLExecDirect(sFirst, sInsert, SQL_NTS)
                                                 : (SQLPrepare(sFirst, sInsert, SQL_NTS) == SQL_SUCCESS
                                                        ? SQLExecute(sFirst)
                                                        : SQL_ERROR);
                    ASSERT_EQ(sRc, SQL_NEED_DATA) << diagOf(SQL_HANDLE_STMT, sFirst);
                    SQLPOINTER sAsked = nullptr;
                    ASSERT_EQ(SQLParamData(sFirst, &sAsked), SQL_NEED_DATA);
                    ASSERT_EQ(SQLPutData(sFirst, const_cast<char *>("a"), SQL_NTS), SQL_SUCCESS);
                    ASSERT_EQ(SQLParamData(sFirst, &sAsked), SQL_NEED_DATA) << "row 1 went";

                    // Statement 2, keys 10 to 12.
                    SQLINTEGER   sKeys[kRows] = {10, 11, 12};
                    SQLLEN       sIndicators[kRows];
                    char         sValues[kRows][8] = {"b", "b", "b"};
                    SQLUSMALLINT sStatus[kRows] = {9, 9, 9};
                    SQLULEN      sProcessed = 99;
                    std::fill(sIndicators, sIndicators + kRows, sAtExec ? SQL_DATA_AT_EXEC : SQL_NTS);
                    auto sRunSecond = [&](int *aAsked) {
                        renewAtomic(sWay);
                        bindArray(sKeys, SQL_C_CHAR, SQL_VARCHAR, sValues, 8, sIndicators, sStatus, &sProcessed);
                        SQLRETURN sSecond = execute("INSERT INTO t (a, b) VALUES (?, ?)", sWay.mDirect);
                        while (sSecond == SQL_NEED_DATA && (sSecond = SQLParamData(mStmt, &sAsked)) == SQL_NEED_DATA &&
                               *aAsked < kRows) {
                            ++*aAsked;
                            EXPECT_EQ(SQLPutData(mStmt, const_cast<char *>("b"), SQL_NTS), SQL_SUCCESS);
                            sSecond = SQL_NEED_DATA;
                        }
                        return sSecond;
                    };
                    int sAskedSecond = 0;
                    EXPECT_EQ(sRunSecond(&sAskedSecond), SQL_ERROR);
                    EXPECT_EQ(sAskedSecond, sAtExec ? kRows : 0);
                    EXPECT_EQ(records(), std::vector<std::string>{"1 HY000 another statement's atomic array is open"});
                    EXPECT_EQ(std::vector<SQLUSMALLINT>(sStatus, sStatus + kRows),
                              (std::vector<SQLUSMALLINT>{SQL_PARAM_ERROR, U, U}));
                    EXPECT_EQ(keysOn(mDbc), std::vector<std::string>{"1"}) << "statement 1's row 1, nothing more";

                    // Statement 1 ends whole; then statement 2 stores its rows.
                    for (int sRound = 0; sRc == SQL_NEED_DATA && sRound < kRows; sRound++) {
                        ASSERT_EQ(SQLPutData(sFirst, const_cast<char *>("a"), SQL_NTS), SQL_SUCCESS);
                        sRc = SQLParamData(sFirst, &sAsked);
                    }
                    EXPECT_EQ(sRc, SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, sFirst);
                    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sFirst), SQL_SUCCESS);
                    sAskedSecond = 0;
                    EXPECT_EQ(sRunSecond(&sAskedSecond), SQL_SUCCESS) << stmtDiag();
                    EXPECT_EQ(std::vector<SQLUSMALLINT>(sStatus, sStatus + kRows),
                              std::vector<SQLUSMALLINT>(kRows, SQL_PARAM_SUCCESS));
                    if (!sAutocommit) {
                        ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, SQL_COMMIT), SQL_SUCCESS);
                    }
                    EXPECT_EQ(rows("SELECT a || '|' || b FROM t WHERE a <> 5 ORDER BY a"),
                              (std::vector<std::string>{"1|a", "2|a", "3|a", "10|b", "11|b", "12|b"}));
                    run("DELETE FROM t WHERE a <> 5");
                    if (!sAutocommit) {
                        ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, SQL_COMMIT), SQL_SUCCESS);
                    }
                }
            }
        }
    }
}

// Each parameter set of an array has one result, atomic or not: SQLRowCount reads each
// row's count through SQLMoreResults, then SQL_NO_DATA, and the total affected count is
// their sum; the results, the total and the result word of the rows sent before a stop
// for data stay after it. The rows of an atomic array sent one by one (a value at
// execution) have none: the server answers each with nothing, and its answer to the
// array's end is the array's, no row's. A failed atomic array counts nothing, wherever the
// server's error comes among its list's results.
TEST_P(AtomicArrayPlaces, EveryParameterSetHasOneResult)
{
    enum class Kind { Insert, InsertDuplicate, Update };  // the update's row 2 touches nothing
    const struct {
        const char          *mName;
        bool                 mAtomic;
        Given                mGiven;
        Kind                 mKind;
        SQLRETURN            mRc;
        std::vector<SQLLEN>  mCounts;  // SQLRowCount, then after each SQLMoreResults
        SQLBIGINT            mTotal;
        SQLINTEGER           mWord;
    } kCases[] = {
        {"plain, bound", false, Given::Bound, Kind::Insert, SQL_SUCCESS, {1, 1, 1}, 3, 0},
        {"plain, at execution", false, Given::AtExec, Kind::Insert, SQL_SUCCESS, {1, 1, 1}, 3, 0},
        {"plain, the last at execution", false, Given::LastAtExec, Kind::Insert, SQL_SUCCESS, {1, 1, 1}, 3, 0},
        {"atomic, bound", true, Given::Bound, Kind::Insert, SQL_SUCCESS, {1, 1, 1}, 3, 0},
        {"atomic, at execution", true, Given::AtExec, Kind::Insert, SQL_SUCCESS, {-1}, 0, 0},
        {"atomic, the last at execution", true, Given::LastAtExec, Kind::Insert, SQL_SUCCESS, {1, 1}, 2, 0},
        {"plain update, at execution", false, Given::AtExec, Kind::Update, SQL_SUCCESS, {1, 0, 1}, 2, 100},
        {"plain update, the last at execution", false, Given::LastAtExec, Kind::Update, SQL_SUCCESS, {1, 0, 1}, 2,
         100},
        {"plain, at execution, row 2 a duplicate", false, Given::AtExec, Kind::InsertDuplicate, SQL_ERROR, {}, 2, -1},
        {"atomic, bound, row 2 a duplicate", true, Given::Bound, Kind::InsertDuplicate, SQL_ERROR, {}, 0, -1},
        {"atomic, the last at execution, row 2 a duplicate", true, Given::LastAtExec, Kind::InsertDuplicate,
         SQL_ERROR, {}, 0, -1},
    };
    for (bool sAutocommit : {true, false}) {
        ASSERT_NO_FATAL_FAILURE(setAutocommit(sAutocommit));
        for (const Way &sWay : kWays) {
            for (const auto &sCase : kCases) {
                SCOPED_TRACE(std::string(sAutocommit ? "autocommit, " : "no autocommit, ") + sWay.mName + ", " +
                             sCase.mName);
                run("INSERT INTO t (a, b) VALUES (1, 'u'), (3, 'u')");  // the update's rows
                renewAtomic(sWay);
                setStmtAttr(SQL_ATTR_ATOMIC_ARRAY, (SQLPOINTER)(uintptr_t)sCase.mAtomic);
                SQLINTEGER sWord = 77;
                setStmtAttr(SQL_ATTR_EXECUTE_RESULT_PTR, &sWord);
                SQLINTEGER   sKeys[kRows] = {11, sCase.mKind == Kind::InsertDuplicate ? 5 : 12, 13};
                SQLLEN       sIndicators[kRows];
                char         sValues[kRows][8] = {"v", "v", "v"};
                SQLUSMALLINT sStatus[kRows] = {9, 9, 9};
                SQLULEN      sProcessed = 99;
                for (int r = 0; r < kRows; r++) {
                    bool sAtExec = sCase.mGiven == Given::AtExec || (sCase.mGiven == Given::LastAtExec && r + 1 == kRows);
                    sIndicators[r] = sAtExec ? SQL_DATA_AT_EXEC : SQL_NTS;
                }
                const char *sSql = "INSERT INTO t (a, b) VALUES (?, ?)";
                if (sCase.mKind == Kind::Update) {
                    sKeys[0] = 1, sKeys[1] = 2, sKeys[2] = 3;
                    sSql = "UPDATE t SET b = ? WHERE a = ?";
                    arrayOf(sStatus, &sProcessed);
                    ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 7, 0, sValues, 8,
                                               sIndicators),
                              SQL_SUCCESS);
                    ASSERT_EQ(SQLBindParameter(mStmt, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, sKeys, 0,
                                               nullptr),
                              SQL_SUCCESS);
                } else {
                    ASSERT_NO_FATAL_FAILURE(
                        bindArray(sKeys, SQL_C_CHAR, SQL_VARCHAR, sValues, 8, sIndicators, sStatus, &sProcessed));
                }
                SQLRETURN  sRc = execute(sSql, sWay.mDirect);
                SQLPOINTER sToken = nullptr;
                for (int sRound = 0; sRc == SQL_NEED_DATA && sRound <= kRows; sRound++) {
                    if ((sRc = SQLParamData(mStmt, &sToken)) == SQL_NEED_DATA) {
                        ASSERT_EQ(SQLPutData(mStmt, const_cast<char *>("v"), SQL_NTS), SQL_SUCCESS) << stmtDiag();
                    }
                }
                EXPECT_EQ(sRc, sCase.mRc) << stmtDiag();
                SQLBIGINT sTotal = -5;
                EXPECT_EQ(SQLGetStmtAttr(mStmt, SQL_ATTR_TOTAL_AFFECTED_ROWCOUNT, &sTotal, 0, nullptr), SQL_SUCCESS);
                EXPECT_EQ(sTotal, sCase.mTotal);
                EXPECT_EQ(sWord, sCase.mWord);
                if (sCase.mRc != SQL_ERROR) {
                    std::vector<SQLLEN> sCounts;
                    SQLLEN              sCount = -7;
                    EXPECT_EQ(SQLRowCount(mStmt, &sCount), SQL_SUCCESS);
                    sCounts.push_back(sCount);
                    SQLRETURN sMore = SQL_SUCCESS;
                    while (sCounts.size() <= kRows && (sMore = SQLMoreResults(mStmt)) == SQL_SUCCESS) {
                        EXPECT_EQ(SQLRowCount(mStmt, &sCount), SQL_SUCCESS);
                        sCounts.push_back(sCount);
                    }
                    EXPECT_EQ(sMore, SQL_NO_DATA);
                    EXPECT_EQ(sCounts, sCase.mCounts);
                }
                renewStatement();
                if (!sAutocommit) {
                    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, SQL_ROLLBACK), SQL_SUCCESS);
                }
                run("DELETE FROM t WHERE a <> 5");
            }
        }
    }
}

// An execution given up (SQLCancel at the stop for row 2's value, or row 2's value refused
// at SQLParamData) or failed without a stop (row 2's key is in the table), plain or
// atomic: though row 1 of it ran (and of a plain array row 3 after a refused value), it
// has no result. SQLRowCount answers HY010 and SQLMoreResults SQL_NO_DATA, before and
// after each other. The processed count and the statuses tell the rows the server ran: a
// cancel leaves row 2 and row 3 unused, and an atomic array every row but a failed one.
// The statement's next execution has its own results, one a row; the keys stored are
// read by another connection.
TEST_F(AtomicArray, AnExecutionGivenUpOrFailedHasNoResult)
{
    enum class End { Cancel, RefusedValue, DuplicateKey };
    constexpr SQLUSMALLINT S = SQL_PARAM_SUCCESS, E = SQL_PARAM_ERROR, U = SQL_PARAM_UNUSED;
    const struct {
        const char                *mName;
        bool                       mAtomic;
        End                        mEnd;
        std::vector<std::string>   mStored;  // keys beside 5, as another connection reads them
        SQLULEN                    mProcessed;
        std::vector<SQLUSMALLINT>  mStatus;
    } kCases[] = {
        {"plain, SQLCancel", false, End::Cancel, {"11"}, 1, {S, U, U}},
        {"plain, a value refused", false, End::RefusedValue, {"11", "13"}, 3, {S, E, S}},
        {"plain, a key in the table", false, End::DuplicateKey, {"11", "13"}, 3, {S, E, S}},
        {"atomic, SQLCancel", true, End::Cancel, {}, 1, {U, U, U}},
        {"atomic, a value refused", true, End::RefusedValue, {}, 2, {U, E, U}},
        {"atomic, a key in the table", true, End::DuplicateKey, {}, 3, {U, E, U}},
    };
    SQLHDBC sOther = connect();
    auto    expectNoResult = [&] {
        SQLLEN sCount = -7;
        EXPECT_EQ(SQLRowCount(mStmt, &sCount), SQL_ERROR);
        EXPECT_EQ(stmtDiag(), "HY010 Function sequence error.");
        EXPECT_EQ(SQLMoreResults(mStmt), SQL_NO_DATA);
        EXPECT_EQ(SQLRowCount(mStmt, &sCount), SQL_ERROR);
        EXPECT_EQ(SQLMoreResults(mStmt), SQL_NO_DATA);
    };
    for (const Way &sWay : kWays) {
        for (const auto &sCase : kCases) {
            SCOPED_TRACE(std::string(sWay.mName) + ", " + sCase.mName);
            renewAtomic(sWay);
            setStmtAttr(SQL_ATTR_ATOMIC_ARRAY, (SQLPOINTER)(uintptr_t)sCase.mAtomic);
            SQLINTEGER   sKeys[kRows] = {11, sCase.mEnd == End::DuplicateKey ? 5 : 12, 13};
            char         sValues[kRows][8] = {"1", "2", "3"};
            SQLLEN       sIndicators[kRows] = {SQL_NTS, SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC};
            SQLUSMALLINT sStatus[kRows] = {9, 9, 9};
            SQLULEN      sProcessed = 99;
            if (sCase.mEnd == End::DuplicateKey) {
                std::fill(sIndicators, sIndicators + kRows, SQL_NTS);
            }
            ASSERT_NO_FATAL_FAILURE(
                bindArray(sKeys, SQL_C_CHAR, SQL_INTEGER, sValues, 8, sIndicators, sStatus, &sProcessed));
            const char *sSql = "INSERT INTO t (a, n) VALUES (?, ?)";
            SQLRETURN   sRc = execute(sSql, sWay.mDirect);
            SQLPOINTER  sToken = nullptr;
            for (int sRound = 0; sRc == SQL_NEED_DATA && sRound <= kRows; sRound++) {
                if ((sRc = SQLParamData(mStmt, &sToken)) != SQL_NEED_DATA) {
                    break;
                }
                if (sCase.mEnd == End::Cancel) {
                    sRc = SQLCancel(mStmt);
                    break;
                }
                const char *sValue = sProcessed == 2 ? "abc" : "3";
                ASSERT_EQ(SQLPutData(mStmt, const_cast<char *>(sValue), SQL_NTS), SQL_SUCCESS) << stmtDiag();
                sRc = SQL_NEED_DATA;
            }
            EXPECT_EQ(sRc, sCase.mEnd == End::Cancel ? SQL_SUCCESS : SQL_ERROR) << stmtDiag();
            EXPECT_EQ(sProcessed, sCase.mProcessed);
            EXPECT_EQ(std::vector<SQLUSMALLINT>(sStatus, sStatus + kRows), sCase.mStatus);
            ASSERT_NO_FATAL_FAILURE(expectNoResult());
            EXPECT_EQ(keysOn(sOther), sCase.mStored);
            EXPECT_EQ(rows("SELECT a FROM t WHERE a <> 5 ORDER BY a"), sCase.mStored);

            // The next execution, every value bound, has its own results.
            sKeys[0] = 21, sKeys[1] = 22, sKeys[2] = 23;
            std::fill(sIndicators, sIndicators + kRows, SQL_NTS);
            ASSERT_EQ(sWay.mDirect ? SQLExecDirect(mStmt, text(sSql), SQL_NTS) : SQLExecute(mStmt), SQL_SUCCESS)
                << stmtDiag();
            std::vector<SQLLEN> sCounts;
            SQLLEN              sCount = -7;
            SQLRETURN           sMore = SQL_SUCCESS;
            for (int i = 0; i <= kRows && sMore == SQL_SUCCESS; i++) {
                EXPECT_EQ(SQLRowCount(mStmt, &sCount), SQL_SUCCESS);
                sCounts.push_back(sCount);
                sMore = SQLMoreResults(mStmt);
            }
            EXPECT_EQ(sMore, SQL_NO_DATA);
            EXPECT_EQ(sCounts, (std::vector<SQLLEN>{1, 1, 1}));
            std::vector<std::string> sAll = sCase.mStored;
            sAll.insert(sAll.end(), {"21", "22", "23"});
            EXPECT_EQ(keysOn(sOther), sAll);
            run("DELETE FROM t WHERE a <> 5");
        }
    }
}

// A bound atomic array with a value the driver refuses (text for an INTEGER) at the first,
// a middle or the last row: the call fails with that row's record, no row is stored or
// says SQL_PARAM_SUCCESS, and in autocommit mode another connection writes at once.
TEST_F(AtomicArray, ABoundAtomicArrayWithAValueTheDriverRefusesLeavesNothingHeld)
{
    SQLHDBC sOther = connect();
    for (const Way &sWay : kWays) {
        for (int sRefused = 1; sRefused <= kRows; sRefused++) {
            SCOPED_TRACE(std::string(sWay.mName) + ", row " + std::to_string(sRefused) + " refused");
            renewAtomic(sWay);
            SQLINTEGER   sKeys[kRows] = {1, 2, 3};
            SQLLEN       sIndicators[kRows] = {SQL_NTS, SQL_NTS, SQL_NTS};
            char         sValues[kRows][8] = {"1", "2", "3"};
            SQLUSMALLINT sStatus[kRows] = {9, 9, 9};
            SQLULEN      sProcessed = 99;
            snprintf(sValues[sRefused - 1], sizeof(sValues[0]), "abc");
            ASSERT_NO_FATAL_FAILURE(
                bindArray(sKeys, SQL_C_CHAR, SQL_INTEGER, sValues, 8, sIndicators, sStatus, &sProcessed));
            EXPECT_EQ(execute("INSERT INTO t (a, n) VALUES (?, ?)", sWay.mDirect), SQL_ERROR);
            EXPECT_EQ(records(), std::vector<std::string>{std::to_string(sRefused) +
                                                          " 22018 Invalid string for number: [abc]"});
            std::vector<SQLUSMALLINT> sExpected(kRows, SQL_PARAM_UNUSED);
            sExpected[sRefused - 1] = SQL_PARAM_ERROR;
            EXPECT_EQ(std::vector<SQLUSMALLINT>(sStatus, sStatus + kRows), sExpected);
            EXPECT_EQ(sProcessed, (SQLULEN)sRefused) << "the rows up to the refused one";
            EXPECT_EQ(runOn(sOther, "INSERT INTO t (a, b) VALUES (200, 'other')"), "ok") << "nothing held";
            EXPECT_EQ(keysOn(mDbc), std::vector<std::string>{"200"});
            EXPECT_EQ(runOn(sOther, "DELETE FROM t WHERE a <> 5"), "ok");
        }
    }
}

// An atomic array with a CLOB bound by value, whose rows go with the execution and whose
// values follow through the locators their results bring: when row 2's key is in the
// table, nothing is stored and no value is asked for or written, the link stays, and the
// same array with new keys stores every row with its value, bound or at execution.
TEST_F(AtomicArray, AFailedAtomicArrayWithALobStoresNothingAndKeepsTheLink)
{
    ASSERT_NO_FATAL_FAILURE(setAutocommit(false));  // LOB values go after their rows
    for (const Way &sWay : kWays) {
        for (bool sAtExec : {false, true}) {
            for (bool sFails : {true, false}) {
                SCOPED_TRACE(std::string(sWay.mName) + (sAtExec ? ", at execution" : ", bound") +
                             (sFails ? ", row 2 a duplicate" : ", no row fails"));
                renewAtomic(sWay);
                SQLINTEGER   sKeys[kRows] = {1, sFails ? 5 : 2, 3};
                SQLLEN       sIndicators[kRows];
                char         sValues[kRows][8] = {"c1", "c2", "c3"};
                SQLUSMALLINT sStatus[kRows] = {9, 9, 9};
                SQLULEN      sProcessed = 99;
                for (SQLLEN &sIndicator : sIndicators) {
                    sIndicator = sAtExec ? SQL_DATA_AT_EXEC : SQL_NTS;
                }
                ASSERT_NO_FATAL_FAILURE(
                    bindArray(sKeys, SQL_C_CHAR, SQL_CLOB, sValues, 8, sIndicators, sStatus, &sProcessed));
                SQLRETURN  sRc = execute("INSERT INTO l VALUES (?, ?)", sWay.mDirect);
                SQLPOINTER sToken = nullptr;
                int        sAsked = 0;
                while (sRc == SQL_NEED_DATA && (sRc = SQLParamData(mStmt, &sToken)) == SQL_NEED_DATA &&
                       sAsked < kRows) {
                    std::string sValue = "v" + std::to_string(++sAsked);
                    ASSERT_EQ(SQLPutData(mStmt, const_cast<char *>(sValue.c_str()), SQL_NTS), SQL_SUCCESS)
                        << stmtDiag();
                    sRc = SQL_NEED_DATA;
                }
                EXPECT_EQ(sRc, sFails ? SQL_ERROR : SQL_SUCCESS) << stmtDiag();
                EXPECT_EQ(sAsked, sFails || !sAtExec ? 0 : kRows);
                EXPECT_EQ(records(), sFails ? std::vector<std::string>{"2 23000 UNIQUE constraint failed: l.id"}
                                            : std::vector<std::string>{});
                const std::vector<SQLUSMALLINT> sFailed = {SQL_PARAM_UNUSED, SQL_PARAM_ERROR, SQL_PARAM_UNUSED};
                EXPECT_EQ(std::vector<SQLUSMALLINT>(sStatus, sStatus + kRows),
                          sFails ? sFailed : std::vector<SQLUSMALLINT>(kRows, SQL_PARAM_SUCCESS));
                ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, SQL_COMMIT), SQL_SUCCESS) << "the link is kept";
                const char *kAll[] = {"1|c1", "2|c2", "3|c3"};
                const char *kAllPut[] = {"1|v1", "2|v2", "3|v3"};
                std::vector<std::string> sStored;
                for (int r = 0; !sFails && r < kRows; r++) {
                    sStored.push_back(sAtExec ? kAllPut[r] : kAll[r]);
                }
                sStored.push_back("5|old");
                EXPECT_EQ(rows("SELECT id || '|' || c FROM l ORDER BY id"), sStored);
                run("DELETE FROM l WHERE id <> 5");
                ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, SQL_COMMIT), SQL_SUCCESS);
            }
        }
    }
}

}  // namespace
