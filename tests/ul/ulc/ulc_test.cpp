// The exported ODBC functions over a connection to the SQL test server: the widths each
// hands its core (seen through the core's own answers), the ODBC 2 special cases and the
// connect modules.
#include "zephcli.h"  // first: the public header stands alone and agrees with the driver's

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/zephsrv/zephsrv_sql.h"
#include "ul/ulc/ulc.h"
#include "ul/ulc/ulc_test_api.h"
#include "ul/uln/ulnConnect.h"

namespace {

using zeph::test::ApiTest;
using zeph::test::diagCount;
using zeph::test::diagOf;
using zeph::test::SqlServerConfig;
using zeph::test::text;
using zeph::test::ZephSqlServer;

// One call with a value at the edge of its width, the code it must return and the first
// diagnostic record it must leave ("" for none) on the handle it names.
struct WidthCase {
    // Shown by the trace when a check of this case fails; it plays no part in the call.
    const char                *mCall;
    // The tests' lambdas capture their local buffers by reference, so a case may run only while
    // the test that built it is still on the stack.
    std::function<SQLRETURN()> mRun;
    SQLRETURN                  mReturn;
    // Compared whole, state and message together, so the number quoted in the message is checked
    // as well as the SQLSTATE.
    std::string                mDiag;
    // This field and the next have defaults so that a case about the statement can stop at mDiag.
    // Only a case whose record lands on another handle, such as the descriptor in
    // SQLGetDescField(-1), gives both.
    SQLSMALLINT                mDiagType = SQL_HANDLE_STMT;
    SQLHANDLE                  mDiagHandle = nullptr;  // null: the test's statement
};

// Runs the cases in order on handles they share, so what one case leaves behind, such as a
// binding, is there for the next. The checks are EXPECTs: a failing case is reported and the rest
// still run.
void runWidthCases(const std::vector<WidthCase> &aCases, SQLHSTMT aStmt)
{
    for (const WidthCase &sCase : aCases) {
        SCOPED_TRACE(sCase.mCall);
        EXPECT_EQ(sCase.mRun(), sCase.mReturn);
        // Read straight after the call, before the next case works on the same handle. A success
        // case that follows a failing one expects "", so it also shows that the earlier record is
        // gone.
        EXPECT_EQ(diagOf(sCase.mDiagType, sCase.mDiagHandle != nullptr ? sCase.mDiagHandle : aStmt), sCase.mDiag);
    }
}

// The rows left to fetch of a two-column result (an integer and a short text) as
// "a=b;" each, a NULL text as "NULL".
std::string rowsOf(SQLHSTMT aStmt)
{
    // The loop stops at the first fetch that is not a plain SQL_SUCCESS. An error or a warning
    // therefore shows up as missing rows in the caller's comparison, not as a failure here. The
    // cursor is left open, so a caller that reuses the statement closes it first.
    std::string sRows;
    while (SQLFetch(aStmt) == SQL_SUCCESS) {
        SQLINTEGER sA = 0;
        // Holds 15 characters and the terminator. A longer text would come back as
        // SQL_SUCCESS_WITH_INFO and fail the check on the second SQLGetData.
        char       sB[16] = "";
        SQLLEN     sLength = 0;
        EXPECT_EQ(SQLGetData(aStmt, 1, SQL_C_SLONG, &sA, 0, nullptr), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, aStmt);
        EXPECT_EQ(SQLGetData(aStmt, 2, SQL_C_CHAR, sB, sizeof(sB), &sLength), SQL_SUCCESS);
        // The indicator decides, not the buffer: a NULL leaves nothing usable in sB. The row 1,
        // "one" becomes "1=one;", and the same row with a NULL text would become "1=NULL;".
        sRows += std::to_string(sA) + "=" + (sLength == SQL_NULL_DATA ? "NULL" : sB) + ";";
    }
    return sRows;
}

// The core's answer shows the value each function handed it.
TEST_F(ApiTest, BoundaryValuesReachTheCoresWhole)
{
    // Preparing is enough for these calls; nothing is executed. The result has two columns, so
    // column 2 is the last that SQLDescribeCol can describe.
    ASSERT_EQ(SQLPrepare(mStmt, text("SELECT a, b FROM t"), SQL_NTS), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    SQLCHAR     sName[32];
    SQLSMALLINT sShort = 0;
    SQLULEN     sSize = 0;
    SQLLEN      sLen = 0;
    SQLINTEGER  sInt = 0;
    SQLHDESC    sArd = nullptr;
    // The one case that reports on a descriptor needs this handle both for its call and for
    // reading the record back.
    ASSERT_EQ(SQLGetStmtAttr(mStmt, SQL_ATTR_APP_ROW_DESC, &sArd, 0, nullptr), SQL_SUCCESS);
    // The quoted numbers reveal the width. 40000 does not fit a signed 16-bit value and would read
    // -25536 if it were cut to one, and 65535 would read -1. In the other direction, -1 must stay
    // -1 and not turn into 65535. Binding column 65535 succeeds although the result has two
    // columns, so a binding is not checked against the result here.
    runWidthCases({
        {"SQLDescribeCol(40000)",
         [&] { return SQLDescribeCol(mStmt, 40000, sName, 32, &sShort, &sShort, &sSize, &sShort, &sShort); },
         SQL_ERROR, "07009 Invalid descriptor index : 40000."},
        {"SQLDescribeCol(2)",
         [&] { return SQLDescribeCol(mStmt, 2, sName, 32, &sShort, &sShort, &sSize, &sShort, &sShort); },
         SQL_SUCCESS, ""},
        {"SQLDescribeCol(buffer -1)",
         [&] { return SQLDescribeCol(mStmt, 1, sName, -1, &sShort, &sShort, &sSize, &sShort, &sShort); },
         SQL_ERROR, "HY090 Invalid string or buffer length : -1."},
        {"SQLColAttribute(65535)",
         [&] { return SQLColAttribute(mStmt, 65535, SQL_DESC_TYPE, nullptr, 0, nullptr, &sLen); }, SQL_ERROR,
         "07009 Invalid descriptor index : 65535."},
        {"SQLBindCol(65535)", [&] { return SQLBindCol(mStmt, 65535, SQL_C_CHAR, sName, 32, &sLen); }, SQL_SUCCESS,
         ""},
        {"SQLBindCol(type -1)", [&] { return SQLBindCol(mStmt, 1, -1, sName, 32, &sLen); }, SQL_ERROR,
         "HY003 Invalid application buffer type : -1."},
        {"SQLFreeStmt(65535)", [&] { return SQLFreeStmt(mStmt, 65535); }, SQL_ERROR,
         "HY092 Invalid attribute/option identifier : 65535."},
        {"SQLGetDescField(-1)", [&] { return SQLGetDescField(sArd, -1, SQL_DESC_TYPE, &sInt, 0, nullptr); },
         SQL_ERROR, "07009 Invalid descriptor index : -1.", SQL_HANDLE_DESC, sArd},
        {"SQLDescribeParam(40000)", [&] { return SQLDescribeParam(mStmt, 40000, &sShort, &sSize, &sShort, &sShort); },
         SQL_ERROR, "07009 Invalid descriptor index : 40000."},
    }, mStmt);
}

// The same on a cursor positioned on its first row.
TEST_F(ApiTest, BoundaryValuesOfTheFetchCallsReachTheCoresWhole)
{
    ASSERT_EQ(SQLExecDirect(mStmt, text("SELECT a, b FROM t"), SQL_NTS), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    // SQLGetData needs a current row, so the fetch comes before the cases.
    ASSERT_EQ(SQLFetch(mStmt), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    char         sText[32];
    SQLLEN       sLen = 0;
    SQLULEN      sRows = 0;
    SQLUSMALLINT sStatus[1] = {};
    // Column b of this row is "one". A buffer of 2 bytes has room for one character and the
    // terminator, hence the truncation warning, and the next case reads the same column as wide
    // characters with room to spare. The two refused fetches come last and must leave the cursor
    // open for the close below.
    runWidthCases({
        {"SQLGetData(40000)", [&] { return SQLGetData(mStmt, 40000, SQL_C_CHAR, sText, 32, &sLen); }, SQL_ERROR,
         "07009 Invalid descriptor index : 40000."},
        {"SQLGetData(buffer 2)", [&] { return SQLGetData(mStmt, 2, SQL_C_CHAR, sText, 2, &sLen); },
         SQL_SUCCESS_WITH_INFO, "01004 String data right-truncated."},
        {"SQLGetData(type -8)", [&] { return SQLGetData(mStmt, 2, SQL_C_WCHAR, sText, 32, &sLen); }, SQL_SUCCESS,
         ""},
        {"SQLFetchScroll(-1)", [&] { return SQLFetchScroll(mStmt, -1, 0); }, SQL_ERROR,
         "HY106 Fetch type out of range."},
        {"SQLExtendedFetch(65535)", [&] { return SQLExtendedFetch(mStmt, 65535, 0, &sRows, sStatus); }, SQL_ERROR,
         "HY106 Fetch type out of range."},
    }, mStmt);
    EXPECT_EQ(SQLCloseCursor(mStmt), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    // The first close ended the cursor, so the second finds none and gets 24000, the invalid
    // cursor state.
    EXPECT_EQ(SQLCloseCursor(mStmt), SQL_ERROR);
    EXPECT_EQ(diagOf(SQL_HANDLE_STMT, mStmt).substr(0, 5), "24000");
}

// Plants three records on the statement and reads them back through SQLError, which removes each
// record it returns. That makes the loop advance without a record number and leaves the statement
// empty at the end.
TEST_F(ApiTest, SQLErrorDrainsTheStatementsRecordsInOrder)
{
    ulnFnContext sContext;
    // The records are put straight on the core's statement object, which ulcStmt finds from the
    // handle. No failing API call is needed, and no call comes in between to clear them.
    ulnInitFnContext(&sContext, ULN_FID_NONE, &ulcStmt(mStmt)->mObj, ULN_OBJ_TYPE_STMT);
    ulnError(&sContext, ULN_EI_HY010_SEQUENCE);
    ulnError(&sContext, ULN_EI_HY009_NULL_POINTER);
    ulnError(&sContext, ULN_EI_HY090_STRING_LENGTH);
    ASSERT_EQ(diagCount(SQL_HANDLE_STMT, mStmt), 3);

    // In the order they were raised; three different states make a swapped or repeated record
    // visible.
    const char *const sExpected[] = {"HY010 Function sequence error.", "HY009 Invalid use of null pointer.",
                                     "HY090 Invalid string length."};
    for (const char *sRecord : sExpected) {
        // Five characters of SQLSTATE and the terminator.
        SQLCHAR     sState[6] = "";
        SQLINTEGER  sNative = 0;
        SQLCHAR     sMessage[128] = "";
        SQLSMALLINT sLength = 0;
        // The statement speaks even when the connection and environment are given too.
        ASSERT_EQ(SQLError(mEnv, mDbc, mStmt, sState, &sNative, sMessage, sizeof(sMessage), &sLength), SQL_SUCCESS);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(sState)) + " " + reinterpret_cast<char *>(sMessage), sRecord);
    }
    SQLCHAR sState[6] = "";
    // With the records used up the answer is SQL_NO_DATA, although the connection and environment
    // are given too. Null pointers for the native code, message and length are accepted.
    EXPECT_EQ(SQLError(mEnv, mDbc, mStmt, sState, nullptr, nullptr, 0, nullptr), SQL_NO_DATA);
    EXPECT_EQ(diagCount(SQL_HANDLE_STMT, mStmt), 0);
    EXPECT_EQ(diagOf(SQL_HANDLE_STMT, mStmt), "");
    // With no handle at all there is nothing to ask, which is an invalid handle and not an empty
    // list.
    EXPECT_EQ(SQLError(nullptr, nullptr, nullptr, sState, nullptr, nullptr, 0, nullptr), SQL_INVALID_HANDLE);
}

// With a null statement SQLError reads the connection's records, and with a null connection as
// well it reads the environment's. The record planted on the connection must come out once and
// only from there.
TEST_F(ApiTest, SQLErrorFallsBackToTheConnection)
{
    ulnFnContext sContext;
    ulnInitFnContext(&sContext, ULN_FID_NONE, &ulcDbc(mDbc)->mObj, ULN_OBJ_TYPE_DBC);
    ulnError(&sContext, ULN_EI_HY010_SEQUENCE);
    SQLCHAR sState[6] = "";
    SQLCHAR sMessage[64] = "";
    EXPECT_EQ(SQLError(mEnv, mDbc, nullptr, sState, nullptr, sMessage, sizeof(sMessage), nullptr), SQL_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<char *>(sState), "HY010");
    // The call above took the only record away, so asking the same handle again finds none.
    EXPECT_EQ(SQLError(mEnv, mDbc, nullptr, sState, nullptr, nullptr, 0, nullptr), SQL_NO_DATA);
    // The environment has no record of its own: what was raised on the connection is not repeated
    // here.
    EXPECT_EQ(SQLError(mEnv, nullptr, nullptr, sState, nullptr, nullptr, 0, nullptr), SQL_NO_DATA);
}

// Counts the transaction requests that reach the server. One connection given means one request;
// only the environment given means one for each of its two connections.
TEST_F(ApiTest, SQLTransactEndsTheConnectionWhenGivenElseEveryConnection)
{
    SQLHDBC sOther = connect();
    for (SQLHDBC sDbc : {mDbc, sOther}) {
        // With autocommit off each connection has a transaction left for SQLTransact to end.
        ASSERT_EQ(SQLSetConnectAttr(sDbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
                  SQL_SUCCESS)
            << diagOf(SQL_HANDLE_DBC, sDbc);
    }
    // Taken after the autocommit changes, so anything those sent to the server is already in the
    // baseline.
    uint32_t sBefore = mServer->opCount(CMP_OP_DB_Transaction);
    EXPECT_EQ(SQLTransact(mEnv, mDbc, SQL_COMMIT), SQL_SUCCESS) << diagOf(SQL_HANDLE_DBC, mDbc);
    EXPECT_EQ(mServer->opCount(CMP_OP_DB_Transaction), sBefore + 1);
    EXPECT_EQ(SQLTransact(mEnv, nullptr, SQL_ROLLBACK), SQL_SUCCESS) << diagOf(SQL_HANDLE_ENV, mEnv);
    // The commit added 1 and the rollback over both connections adds 2, so the total is 3 above
    // the baseline.
    EXPECT_EQ(mServer->opCount(CMP_OP_DB_Transaction), sBefore + 3);
    EXPECT_EQ(SQLTransact(nullptr, nullptr, SQL_COMMIT), SQL_INVALID_HANDLE);
    // The refused call sent nothing.
    EXPECT_EQ(mServer->opCount(CMP_OP_DB_Transaction), sBefore + 3);
}

// SQLParamOptions sets two statement attributes, the parameter set size and the processed pointer.
// When the size is refused the pointer must not be set either, or the driver would keep the
// address of a variable the application thinks was rejected.
TEST_F(ApiTest, SQLParamOptionsSetsTheProcessedPointerOnlyAfterTheSizeIsTaken)
{
    SQLULEN   sProcessed = 0;
    // Starts as the address that must not be found, so the null read below proves that the
    // attribute was really written out.
    SQLPOINTER sPointer = &sProcessed;
    EXPECT_EQ(SQLParamOptions(mStmt, 70000, &sProcessed), SQL_ERROR);
    EXPECT_EQ(diagOf(SQL_HANDLE_STMT, mStmt).substr(0, 5), "HY024");
    ASSERT_EQ(SQLGetStmtAttr(mStmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &sPointer, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(sPointer, nullptr);

    EXPECT_EQ(SQLParamOptions(mStmt, 3, &sProcessed), SQL_SUCCESS);
    // The same attribute now gives the address from the accepted call, and the size reads back as
    // 3.
    ASSERT_EQ(SQLGetStmtAttr(mStmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &sPointer, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(sPointer, &sProcessed);
    SQLULEN sSize = 0;
    ASSERT_EQ(SQLGetStmtAttr(mStmt, SQL_ATTR_PARAMSET_SIZE, &sSize, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(sSize, 3u);
}

// The two functions have the same signature, so one loop checks both through a function pointer.
// The count comes back through the numeric pointer, the name through the character buffer and its
// length.
TEST_F(ApiTest, ColumnAttributeIdentifiersZeroAndOneAskForCountAndName)
{
    ASSERT_EQ(SQLPrepare(mStmt, text("SELECT a, b FROM t"), SQL_NTS), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    using ColAttr = SQLRETURN (*)(SQLHSTMT, SQLUSMALLINT, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT, SQLSMALLINT *,
                                  SQLLEN *);
    for (ColAttr sFunction : {&SQLColAttribute, &SQLColAttributes}) {
        SQLLEN      sNumber = 0;
        char        sName[32] = "";
        SQLSMALLINT sLength = 0;
        EXPECT_EQ(sFunction(mStmt, 2, SQL_COLUMN_COUNT, nullptr, 0, nullptr, &sNumber), SQL_SUCCESS);
        // The number of columns in the result, a and b.
        EXPECT_EQ(sNumber, 2);
        EXPECT_EQ(sFunction(mStmt, 2, SQL_COLUMN_NAME, sName, sizeof(sName), &sLength, nullptr), SQL_SUCCESS);
        EXPECT_STREQ(sName, "b");
        // The length of "b" without its terminator.
        EXPECT_EQ(sLength, 1);
    }
}

// SQLSetParam binds in-out, SQLBindParam input only, both with no buffer length (an
// "unknown" length of -1 would be refused for every type).
TEST_F(ApiTest, OdbcTwoBindersChooseDirectionAndBufferLength)
{
    // The application descriptor describes the buffers and the implementation descriptor the SQL
    // side, so the buffer length is read from the first and the direction from the second.
    SQLHDESC sApd = nullptr;
    SQLHDESC sIpd = nullptr;
    ASSERT_EQ(SQLGetStmtAttr(mStmt, SQL_ATTR_APP_PARAM_DESC, &sApd, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLGetStmtAttr(mStmt, SQL_ATTR_IMP_PARAM_DESC, &sIpd, 0, nullptr), SQL_SUCCESS);
    char   sValue[8] = "five";
    SQLLEN sIndicator = SQL_NTS;
    ASSERT_EQ(SQLSetParam(mStmt, 1, SQL_C_CHAR, SQL_VARCHAR, 7, 0, sValue, &sIndicator), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    ASSERT_EQ(SQLBindParam(mStmt, 2, SQL_C_CHAR, SQL_VARCHAR, 7, 0, sValue, &sIndicator), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    // What each record must hold: record 1 was bound by SQLSetParam, record 2 by SQLBindParam.
    const struct {
        SQLSMALLINT mRecord;
        SQLINTEGER  mDirection;
        SQLINTEGER  mOctetLength;
    } sExpected[] = {{1, SQL_PARAM_INPUT_OUTPUT, 0}, {2, SQL_PARAM_INPUT, 0}};
    for (const auto &sRow : sExpected) {
        SQLSMALLINT sDirection = 0;
        // Starts at 7 so that the expected 0 can only come from the descriptor; sDirection starts
        // at 0, which is neither of the expected directions.
        SQLINTEGER  sOctetLength = 7;
        EXPECT_EQ(SQLGetDescField(sIpd, sRow.mRecord, SQL_DESC_PARAMETER_TYPE, &sDirection, 0, nullptr), SQL_SUCCESS)
            << diagOf(SQL_HANDLE_DESC, sIpd);
        EXPECT_EQ(SQLGetDescField(sApd, sRow.mRecord, SQL_DESC_OCTET_LENGTH, &sOctetLength, 0, nullptr), SQL_SUCCESS)
            << diagOf(SQL_HANDLE_DESC, sApd);
        EXPECT_EQ(sDirection, sRow.mDirection) << "record " << sRow.mRecord;
        EXPECT_EQ(sOctetLength, sRow.mOctetLength) << "record " << sRow.mRecord;
    }
}

// Binds once and executes twice with new values in the same buffers, then reads the rows back.
// This shows that both functions bind the addresses and that the values are read at each
// execution.
TEST_F(ApiTest, OdbcTwoBindersCarryTheirValuesToTheServer)
{
    ASSERT_EQ(SQLPrepare(mStmt, text("INSERT INTO t VALUES (?, ?)"), SQL_NTS), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    SQLINTEGER sKey = 0;
    char       sName[16] = "";
    SQLLEN     sNameLength = SQL_NTS;
    ASSERT_EQ(SQLBindParam(mStmt, 1, SQL_C_SLONG, SQL_INTEGER, 0, 0, &sKey, nullptr), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    ASSERT_EQ(SQLSetParam(mStmt, 2, SQL_C_CHAR, SQL_VARCHAR, 15, 0, sName, &sNameLength), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    for (auto [sNewKey, sNewName] : {std::pair{7, "seven"}, std::pair{8, "eight"}}) {
        sKey = sNewKey;
        std::strcpy(sName, sNewName);
        // SQLSetParam binds in-out, so the length word may also be written to. It is set again
        // before each execution.
        sNameLength = SQL_NTS;
        EXPECT_EQ(SQLExecute(mStmt), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    }
    // Drops both bindings, so the query below runs without parameters.
    ASSERT_EQ(SQLFreeStmt(mStmt, SQL_RESET_PARAMS), SQL_SUCCESS);
    // The table already holds a row with a = 1, which the condition leaves out.
    ASSERT_EQ(SQLExecDirect(mStmt, text("SELECT a, b FROM t WHERE a > 1 ORDER BY a"), SQL_NTS), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    EXPECT_EQ(rowsOf(mStmt), "7=seven;8=eight;");
}

// Bindings left from an earlier statement stay bound for the next one: statements with
// fewer markers, or none, run with their own values alone, executed again as well.
TEST_F(ApiTest, ALeftoverBindingStaysBoundForTheNextStatements)
{
    // These buffers stay bound for the whole test, so they must live as long as the statement is
    // executed.
    SQLINTEGER sKey = 5;
    char       sName[16] = "five";
    SQLLEN     sNameLength = SQL_NTS;
    ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &sKey, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(mStmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 15, 0, sName, 16, &sNameLength),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(mStmt, text("INSERT INTO t VALUES (?, ?)"), SQL_NTS), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    struct Case {
        const char *mText;
        const char *mRows;
    };
    // The first query has one marker and takes only binding 1, the key 5. The second has none and
    // must return both rows, the one just inserted and the one already there. Binding 2 is left
    // over in both.
    const Case kCases[] = {
        {"SELECT a, b FROM t WHERE a = ?", "5=five;"},
        {"SELECT a, b FROM t ORDER BY a", "1=one;5=five;"},
    };
    for (const Case &sCase : kCases) {
        ASSERT_EQ(SQLPrepare(mStmt, text(sCase.mText), SQL_NTS), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
        for (int sRun = 0; sRun < 2; sRun++) {
            ASSERT_EQ(SQLExecute(mStmt), SQL_SUCCESS) << sCase.mText << ": " << diagOf(SQL_HANDLE_STMT, mStmt);
            EXPECT_EQ(rowsOf(mStmt), sCase.mRows) << sCase.mText;
            // Closes the cursor so that the statement can execute again. SQL_CLOSE keeps the
            // bindings and the prepared text, which this test depends on; SQL_RESET_PARAMS would
            // drop the bindings.
            ASSERT_EQ(SQLFreeStmt(mStmt, SQL_CLOSE), SQL_SUCCESS);
        }
    }
    // A statement with neither markers nor a result also runs with both bindings still in place.
    ASSERT_EQ(SQLExecDirect(mStmt, text("DELETE FROM t WHERE a = 5"), SQL_NTS), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
}

// A field the descriptor takes without storing it (a name on the application's parameter
// descriptor) makes no record: statements without markers, and a binding by name, run as
// before.
TEST_F(ApiTest, ANameOnTheParameterDescriptorBindsNothing)
{
    SQLHDESC sApd = nullptr;
    ASSERT_EQ(SQLGetStmtAttr(mStmt, SQL_ATTR_APP_PARAM_DESC, &sApd, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLSetDescField(sApd, 1, SQL_DESC_NAME, text("k"), SQL_NTS), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_DESC, sApd);
    // Starts at -1 so that the 0 expected next must have been read. Had the name made record 1,
    // the count would be 1.
    SQLSMALLINT sCount = -1;
    ASSERT_EQ(SQLGetDescField(sApd, 0, SQL_DESC_COUNT, &sCount, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(sCount, 0);
    ASSERT_EQ(SQLExecDirect(mStmt, text("SELECT a, b FROM t"), SQL_NTS), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    EXPECT_EQ(rowsOf(mStmt), "1=one;");
    // The cursor has to be closed before the statement is prepared again.
    ASSERT_EQ(SQLFreeStmt(mStmt, SQL_CLOSE), SQL_SUCCESS);

    ASSERT_EQ(SQLPrepareByName(mStmt, text("SELECT a, b FROM t WHERE a = :k"), SQL_NTS, text("by name")),
              SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    SQLINTEGER sKey = 1;
    // Uses the same name that was set on the descriptor above, so anything left of it there would
    // meet this binding.
    ASSERT_EQ(SQLBindParameterByNameBeta(mStmt, text("k"), 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &sKey,
                                         0, nullptr),
              SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    ASSERT_EQ(SQLExecute(mStmt), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    EXPECT_EQ(rowsOf(mStmt), "1=one;");
}

// An in-out parameter of a statement that returns no output values (an INSERT) keeps the
// application's length word: it is the input of the next execution. Each row of the table
// executes twice without touching the buffers; the second row must carry the same name.
TEST_F(ApiTest, InOutParameterWithoutOutputKeepsItsInputForTheNextExecution)
{
    using Binder = std::function<SQLRETURN(SQLHSTMT, char *, SQLLEN *)>;
    const struct {
        const char *mName;
        // Binds parameter 2, the text, in-out. The two entries differ in that SQLSetParam takes no
        // buffer length while SQLBindParameter gives 16.
        Binder      mBind;
    } sBinders[] = {
        {"SQLSetParam",
         [](SQLHSTMT aStmt, char *aName, SQLLEN *aLength) {
             return SQLSetParam(aStmt, 2, SQL_C_CHAR, SQL_VARCHAR, 15, 0, aName, aLength);
         }},
        {"SQLBindParameter in-out",
         [](SQLHSTMT aStmt, char *aName, SQLLEN *aLength) {
             return SQLBindParameter(aStmt, 2, SQL_PARAM_INPUT_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, 15, 0, aName, 16,
                                     aLength);
         }},
    };
    // Lives outside the loop, so the keys run on from one entry to the next: 11 and 12 for
    // SQLSetParam, 13 and 14 for SQLBindParameter.
    SQLINTEGER sKey = 10;
    for (const auto &sBinder : sBinders) {
        char   sName[16] = "fourteen";
        SQLLEN sNameLength = 4;  // "four": a length, not SQL_NTS, so that a rewrite shows
        ASSERT_EQ(SQLPrepare(mStmt, text("INSERT INTO t VALUES (?, ?)"), SQL_NTS), SQL_SUCCESS)
            << diagOf(SQL_HANDLE_STMT, mStmt);
        ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &sKey, 0, nullptr),
                  SQL_SUCCESS);
        ASSERT_EQ(sBinder.mBind(mStmt, sName, &sNameLength), SQL_SUCCESS) << sBinder.mName;
        // Only the key changes between the executions. If the first one wrote to the length word,
        // the second row would not be stored as "four".
        for (int i = 0; i < 2; i++) {
            sKey++;
            EXPECT_EQ(SQLExecute(mStmt), SQL_SUCCESS) << sBinder.mName << " " << diagOf(SQL_HANDLE_STMT, mStmt);
            EXPECT_EQ(sNameLength, 4) << sBinder.mName << " execution " << i + 1;
            // The text after the fourth character must survive too, so the buffer is not rewritten
            // or terminated early.
            EXPECT_STREQ(sName, "fourteen") << sBinder.mName;
        }
        // sName and sNameLength end with this pass of the loop, so the bindings that point at them
        // are dropped first.
        ASSERT_EQ(SQLFreeStmt(mStmt, SQL_RESET_PARAMS), SQL_SUCCESS);
    }
    ASSERT_EQ(SQLExecDirect(mStmt, text("SELECT a, b FROM t WHERE a > 10 ORDER BY a"), SQL_NTS), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    EXPECT_EQ(rowsOf(mStmt), "11=four;12=four;13=four;14=four;");
}

// A call's in-out and output parameters still get what the server returns, NULL included.
class ProcedureApiTest : public ApiTest {
protected:
    // Gives the test server one procedure, TWICE(A, B), whose body changes the argument list in
    // place. What it leaves in the list is what the call returns.
    void configure(SqlServerConfig &aConfig) const override
    {
        using zeph::test::SqlProcArg;
        auto sTwice = [](std::vector<SqlProcArg> &aArgs, std::string *) {
            // A negative A comes back as NULL and any other integer doubled: 21 gives 42, -1 gives
            // NULL.
            if (aArgs[0].mKind == SqlProcArg::Kind::Integer && aArgs[0].mInt < 0) {
                aArgs[0].mKind = SqlProcArg::Kind::Null;
            } else {
                aArgs[0].mInt *= 2;
            }
            // B is always 7. Its kind is set as well, so it is an integer whatever the call passed
            // in.
            aArgs[1].mKind = SqlProcArg::Kind::Integer;
            aArgs[1].mInt = 7;
            return true;
        };
        // A is the parameter the test binds in-out and B the one it binds for output only.
        aConfig.mProcedures = {{.mName = "TWICE",
                                .mParams = {{.mName = "A", .mInOut = 2, .mDataType = 4},
                                            {.mName = "B", .mInOut = 4, .mDataType = 4}},
                                .mBody = sTwice}};
    }
};

// Executes the call twice over the same bindings, first with a value that comes back doubled and
// then with one that comes back NULL. The second case shows that A's indicator changes to NULL
// while B is still filled.
TEST_F(ProcedureApiTest, InOutAndOutputParametersTakeTheValuesTheCallReturns)
{
    ASSERT_EQ(SQLPrepare(mStmt, text("EXECUTE TWICE(?, ?)"), SQL_NTS), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    SQLINTEGER sValue = 0;
    SQLINTEGER sOut = 0;
    SQLLEN     sValueIndicator = 0;
    SQLLEN     sOutIndicator = 0;
    ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &sValue, 0,
                               &sValueIndicator),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(mStmt, 2, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &sOut, 0, &sOutIndicator),
              SQL_SUCCESS);
    const struct {
        SQLINTEGER mIn;
        SQLLEN     mInIndicator;
        SQLINTEGER mOut;
        SQLLEN     mOutIndicator;
    } sCases[] = {{21, 0, 42, sizeof(SQLINTEGER)}, {-1, 0, -1, SQL_NULL_DATA}};
    for (const auto &sCase : sCases) {
        sValue = sCase.mIn;
        sValueIndicator = sCase.mInIndicator;
        // A value no correct answer uses, so an indicator left over from the case before cannot
        // pass.
        sOutIndicator = 99;
        ASSERT_EQ(SQLExecute(mStmt), SQL_SUCCESS) << sCase.mIn << " " << diagOf(SQL_HANDLE_STMT, mStmt);
        EXPECT_EQ(sValueIndicator, sCase.mOutIndicator) << sCase.mIn;
        // For a NULL only the indicator carries the answer, so the value buffer is not compared.
        if (sCase.mOutIndicator != SQL_NULL_DATA) {
            EXPECT_EQ(sValue, sCase.mOut) << sCase.mIn;
        }
        EXPECT_EQ(sOutIndicator, (SQLLEN)sizeof(SQLINTEGER)) << sCase.mIn;
        EXPECT_EQ(sOut, 7) << sCase.mIn;
    }
}

// A row of an array that fails before a later row stops for data: the SQLParamData that
// ends the execution fails it, as SQLExecute does when nothing stops it.
TEST_F(ApiTest, ARowFailedBeforeAStopForDataFailsTheCallThatEndsTheExecution)
{
    SQLINTEGER   sKeys[2] = {100000, 21};  // row 1's key does not fit the SMALLINT
    char         sNames[2][8] = {"one", ""};
    // Row 1 has its text in the buffer; row 2 asks for it during the execution, which is where
    // SQLExecute stops.
    SQLLEN       sInd[2] = {SQL_NTS, SQL_DATA_AT_EXEC};
    // Starts at 9 so that both statuses must be written by the driver.
    SQLUSMALLINT sStatus[2] = {9, 9};
    ASSERT_EQ(SQLSetStmtAttr(mStmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)2, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(mStmt, SQL_ATTR_PARAM_STATUS_PTR, sStatus, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLPrepare(mStmt, text("INSERT INTO t VALUES (?, ?)"), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_SMALLINT, 0, 0, sKeys, 0, nullptr),
              SQL_SUCCESS);
    // The rows lie one buffer length apart, so row 2's text would be at sNames[1], 8 bytes on.
    ASSERT_EQ(SQLBindParameter(mStmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 7, 0, sNames, 8, sInd),
              SQL_SUCCESS);
    // Row 1 has already failed, yet the call answers SQL_NEED_DATA because row 2 still waits. The
    // 22003 of row 1, a number out of range, can be read at this point.
    ASSERT_EQ(SQLExecute(mStmt), SQL_NEED_DATA) << diagOf(SQL_HANDLE_STMT, mStmt);
    EXPECT_EQ(diagOf(SQL_HANDLE_STMT, mStmt).substr(0, 5), "22003");
    SQLPOINTER sToken = nullptr;
    ASSERT_EQ(SQLParamData(mStmt, &sToken), SQL_NEED_DATA) << diagOf(SQL_HANDLE_STMT, mStmt);
    // The token is the address given to SQLBindParameter, not the address of the row's own
    // element.
    EXPECT_EQ(sToken, sNames);
    ASSERT_EQ(SQLPutData(mStmt, const_cast<char *>("two"), SQL_NTS), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    // This call ends the execution and so reports its failure, although row 2 itself went in, as
    // its status shows.
    EXPECT_EQ(SQLParamData(mStmt, &sToken), SQL_ERROR) << diagOf(SQL_HANDLE_STMT, mStmt);
    EXPECT_EQ(sStatus[0], SQL_PARAM_ERROR);
    EXPECT_EQ(sStatus[1], SQL_PARAM_SUCCESS);
    // The failure belonged to that execution only.
    ASSERT_EQ(SQLSetStmtAttr(mStmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)1, 0), SQL_SUCCESS);
    // With a set size of 1 only the first elements are used: key 22, which fits, and the text
    // "one".
    sKeys[0] = 22;
    ASSERT_EQ(SQLExecute(mStmt), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    ASSERT_EQ(SQLFreeStmt(mStmt, SQL_RESET_PARAMS), SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(mStmt, text("SELECT a, b FROM t WHERE a > 20 ORDER BY a"), SQL_NTS), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    EXPECT_EQ(rowsOf(mStmt), "21=two;22=one;");
}

// Checks the mapping function on its own, without a connection or a server.
TEST(ColAttributesMap, SixIdentifiersChangeAndTheRestPassThrough)
{
    const std::pair<uint16_t, uint16_t> sChanged[] = {{0, 1001}, {1, 1011}, {3, 1003}, {4, 1005}, {5, 1006}, {7, 1008}};
    for (auto [sIdentifier, sField] : sChanged) {
        EXPECT_EQ(ColAttributesMap(sIdentifier), sField) << sIdentifier;
    }
    // 2 and 6 lie between identifiers that change, and 1001 and 1011 are results of the map, so a
    // value already mapped stays as it is. 65535 is the largest a uint16_t holds.
    for (uint16_t sIdentifier : {2, 6, 8, 12, 18, 1001, 1011, 65535}) {
        EXPECT_EQ(ColAttributesMap(sIdentifier), sIdentifier);
    }
}

// SQLSetConnectOption takes one integer for numbers and addresses alike. The test sends an address
// through it and reads the text back, then sends a plain number the same way.
TEST_F(ApiTest, SetConnectOptionHandsATextOptionItsWholeAddress)
{
    // Far above 4 GiB, so that a value cut to 32 bits would point elsewhere.
    std::vector<char> sStorage(64);
    char *sFormat = sStorage.data();
    std::strcpy(sFormat, "YYYY/MM/DD");
    // Guards the test itself: with an address that fits 32 bits, a cut value would still point to
    // the right place and nothing would be proved.
    ASSERT_GT(reinterpret_cast<uintptr_t>(sFormat), uintptr_t{UINT32_MAX});
    ASSERT_EQ(SQLSetConnectOption(mDbc, SQL_ATTR_DATE_FORMAT, reinterpret_cast<SQLULENPTR>(sFormat)), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_DBC, mDbc);
    // SQLGetConnectOption has no argument for a buffer size, so the buffer is made much larger
    // than the text.
    char sRead[256] = "";
    ASSERT_EQ(SQLGetConnectOption(mDbc, SQL_ATTR_DATE_FORMAT, sRead), SQL_SUCCESS) << diagOf(SQL_HANDLE_DBC, mDbc);
    EXPECT_STREQ(sRead, "YYYY/MM/DD");

    // A number keeps its meaning.
    ASSERT_EQ(SQLSetConnectOption(mDbc, SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
    // Starts at 7, neither of the autocommit values, so the number checked must have been read.
    SQLUINTEGER sAutocommit = 7;
    ASSERT_EQ(SQLGetConnectOption(mDbc, SQL_ATTR_AUTOCOMMIT, &sAutocommit), SQL_SUCCESS);
    EXPECT_EQ(sAutocommit, SQL_AUTOCOMMIT_OFF);
}

// The old function has no argument for a text's length. For the catalog the length handed on is
// zero, so "other" arrives as an empty text and replaces "mydb".
TEST_F(ApiTest, SetConnectOptionGivesOtherOptionsLengthZero)
{
    SQLHDBC sDbc = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, mEnv, &sDbc), SQL_SUCCESS);
    ASSERT_EQ(SQLSetConnectAttr(sDbc, SQL_ATTR_CURRENT_CATALOG, text("mydb"), SQL_NTS), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_DBC, sDbc);
    // Starts as "?" so that each expected text must have been written by the read.
    char sRead[256] = "?";
    ASSERT_EQ(SQLGetConnectOption(sDbc, SQL_ATTR_CURRENT_CATALOG, sRead), SQL_SUCCESS);
    EXPECT_STREQ(sRead, "mydb");
    SQLRETURN sRc = SQLSetConnectOption(sDbc, SQL_ATTR_CURRENT_CATALOG, reinterpret_cast<SQLULENPTR>("other"));
    // Saved before the next call on this handle can replace the records. The return code is not
    // checked, only printed beside the diagnostic if the catalog is not empty.
    std::string sDiag = diagOf(SQL_HANDLE_DBC, sDbc);
    ASSERT_EQ(SQLGetConnectOption(sDbc, SQL_ATTR_CURRENT_CATALOG, sRead), SQL_SUCCESS);
    EXPECT_STREQ(sRead, "") << "rc " << sRc << " " << sDiag;
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, sDbc), SQL_SUCCESS);
}

// Sends an address and then a number through the same integer argument and reads both back.
TEST_F(ApiTest, SetStmtOptionPassesThePointerWhole)
{
    SQLUSMALLINT sStatuses[4] = {};
    ASSERT_EQ(SQLSetStmtOption(mStmt, SQL_ATTR_ROW_STATUS_PTR, reinterpret_cast<SQLULENPTR>(sStatuses)), SQL_SUCCESS);
    SQLPOINTER sRead = nullptr;
    ASSERT_EQ(SQLGetStmtAttr(mStmt, SQL_ATTR_ROW_STATUS_PTR, &sRead, 0, nullptr), SQL_SUCCESS);
    // Equal only if every bit of the address came through.
    EXPECT_EQ(sRead, sStatuses);
    ASSERT_EQ(SQLSetStmtOption(mStmt, SQL_ROWSET_SIZE, 12), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    SQLULEN sMax = 0;
    ASSERT_EQ(SQLGetStmtOption(mStmt, SQL_ROWSET_SIZE, &sMax), SQL_SUCCESS);
    EXPECT_EQ(sMax, 12u);
}

// The total of rows an array execution affected is a SQLBIGINT, unlike the other counts:
// it fills 8 bytes and not one more.
TEST_F(ApiTest, TheTotalAffectedRowCountFillsEightBytes)
{
    SQLINTEGER sKeys[3] = {10, 11, 12};
    ASSERT_EQ(SQLSetStmtAttr(mStmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)3, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, sKeys, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(mStmt, text("INSERT INTO t (a) VALUES (?)"), SQL_NTS), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    // Twice the size of the value, so that the bytes behind it can show a write that goes too far.
    unsigned char sBuffer[16];
    // A fill that a count of 3 would not leave behind, whichever byte it overwrote.
    memset(sBuffer, 0xA5, sizeof(sBuffer));
    SQLINTEGER sLength = -1;
    ASSERT_EQ(SQLGetStmtAttr(mStmt, SQL_ATTR_TOTAL_AFFECTED_ROWCOUNT, sBuffer, 0, &sLength), SQL_SUCCESS);
    SQLBIGINT sTotal = 0;
    // Copied out because a byte array need not be aligned for an 8-byte integer.
    memcpy(&sTotal, sBuffer, sizeof(sTotal));
    EXPECT_EQ(sTotal, 3);
    for (size_t i = sizeof(SQLBIGINT); i < sizeof(sBuffer); i++) {
        EXPECT_EQ(sBuffer[i], 0xA5) << "byte " << i;
    }
}

// Connect modules that stop, or rewrite the string, and record what reached them.
struct ModuleProbe {
    // The two results and the rewrite flag are set by the test and steer the module; any result
    // other than 0 makes the connect stop at that step.
    int32_t     mSetupResult = 0;
    int32_t     mCheckResult = 0;
    uint8_t     mRewriteFlag = 0;
    uint16_t    mCompletion = 0;
    // The string mRewrite puts in place of the one the application gave.
    std::string mRewritten;
    // From here on the fields record what the connect step received and how often it ran.
    std::string mConnectedWith;
    int16_t     mConnectedLength = 0;
    int         mConnects = 0;
};
// The module's entries are lambdas without captures, so they reach their settings and leave their
// records through this one object.
ModuleProbe gProbe;

// Puts a module of its own in place and lets it stop at setup, then at the check, then run through
// with a rewritten string. Each stage resets only the setting that stopped the one before, so the
// steps are seen one after the other.
TEST_F(ApiTest, DriverConnectRunsItsModuleInOrderAndMayRewrite)
{
    ulcDriverConnectModule sModule = {
        .mSetup = [](SQLHDBC, SQLHWND, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT) { return gProbe.mSetupResult; },
        .mCheckConnStrConstraint =
            [](SQLCHAR *, uint16_t aCompletion, uint8_t *aRewrite) {
                gProbe.mCompletion = aCompletion;
                *aRewrite = gProbe.mRewriteFlag;
                return gProbe.mCheckResult;
            },
        .mRewrite =
            [](SQLHWND, SQLCHAR *, char *aBuffer, int32_t aSize) {
                // Clearing the whole buffer first gives the copied string its terminator. The
                // string must be shorter than aSize.
                std::memset(aBuffer, 0, static_cast<size_t>(aSize));
                std::memcpy(aBuffer, gProbe.mRewritten.data(), gProbe.mRewritten.size());
                return 0;
            },
        .mConnect =
            [](ulnDbc *aDbc, const char *aText, int16_t aLength, char *aOut, int16_t aOutSize, int16_t *aOutLength) {
                gProbe.mConnects++;
                gProbe.mConnectedWith = aText;
                gProbe.mConnectedLength = aLength;
                // Goes on to the real core, so the last stage makes a true connection and not just
                // a recorded call.
                return static_cast<SQLRETURN>(ulnDriverConnect(aDbc, aText, aLength, aOut, aOutSize, aOutLength));
            },
    };
    // The module in use is found through a global pointer. It is kept here so that it can be put
    // back before sModule goes out of scope.
    const ulcDriverConnectModule *sSaved = gSQLDriverConnectModule;
    gSQLDriverConnectModule = &sModule;
    SQLHDBC sDbc = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, mEnv, &sDbc), SQL_SUCCESS);

    gProbe = ModuleProbe{};
    gProbe.mSetupResult = 1;
    EXPECT_EQ(SQLDriverConnect(sDbc, nullptr, text("DSN=x"), SQL_NTS, nullptr, 0, nullptr, 65535), SQL_ERROR);
    gProbe.mSetupResult = 0;
    gProbe.mCheckResult = 1;
    EXPECT_EQ(SQLDriverConnect(sDbc, nullptr, text("DSN=x"), SQL_NTS, nullptr, 0, nullptr, 65535), SQL_ERROR);
    // The completion reached the check as 65535, so it was not cut on the way.
    EXPECT_EQ(gProbe.mCompletion, 65535);
    // Neither stop got as far as the connect step, and neither left a record on the connection.
    EXPECT_EQ(gProbe.mConnects, 0);
    EXPECT_EQ(diagCount(SQL_HANDLE_DBC, sDbc), 0);

    gProbe.mCheckResult = 0;
    gProbe.mRewriteFlag = 1;
    gProbe.mRewritten = connectionString();
    // The text given here is not the one used: success shows that the rewritten string replaced it
    // before the connect step.
    EXPECT_EQ(SQLDriverConnect(sDbc, nullptr, text("DSN=nowhere"), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
              SQL_SUCCESS)
        << diagOf(SQL_HANDLE_DBC, sDbc);
    EXPECT_EQ(gProbe.mConnectedWith, gProbe.mRewritten);
    // The length passed on after a rewrite is the size of the buffer, not of the string, so the
    // string's end is marked only by the zeros behind it.
    EXPECT_EQ(gProbe.mConnectedLength, ULC_REWRITE_BUFFER_SIZE);
    gSQLDriverConnectModule = sSaved;
    // This handle is now connected, so it joins the fixture's list of connections and is not freed
    // here.
    mDbcs.push_back(sDbc);
}

// A setup that returns 1 ends SQLConnect with SQL_ERROR and no diagnostic record. Once the saved
// module is back, the failure comes from the core and does carry one.
TEST_F(ApiTest, ConnectStopsWhenItsSetupRefuses)
{
    ulcConnectModule sModule = {
        .mSetup = [](SQLHDBC, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT) { return 1; },
        .mConnect = ulnConnect,
    };
    const ulcConnectModule *sSaved = gSQLConnectModule;
    gSQLConnectModule = &sModule;
    SQLHDBC sDbc = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, mEnv, &sDbc), SQL_SUCCESS);
    EXPECT_EQ(SQLConnect(sDbc, text("x"), SQL_NTS, text("sys"), SQL_NTS, text("manager"), SQL_NTS), SQL_ERROR);
    EXPECT_EQ(diagCount(SQL_HANDLE_DBC, sDbc), 0);
    gSQLConnectModule = sSaved;
    // The module in use goes straight to the core, which names the unknown data source.
    EXPECT_EQ(SQLConnect(sDbc, text("nowhere"), SQL_NTS, text("sys"), SQL_NTS, text("manager"), SQL_NTS), SQL_ERROR);
    EXPECT_GE(diagCount(SQL_HANDLE_DBC, sDbc), 1);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, sDbc), SQL_SUCCESS);
}

}  // namespace

// Arguments the application got wrong get ODBC's answer where the driver's own rules say
// nothing: the SQLSTATE on the handle the call names, and SQL_ERROR.
TEST_F(ApiTest, MisusedArgumentsGetOdbcsAnswer)
{
    ASSERT_EQ(SQLExecDirect(mStmt, text("SELECT a, b FROM t"), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(mStmt), SQL_SUCCESS);
    SQLHDBC sIdle = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, mEnv, &sIdle), SQL_SUCCESS);
    // Serves every case as its output buffer. The text must still be there after each call, so a
    // refused call has written nothing to it.
    char        sText[32] = "untouched";
    SQLLEN      sIndicator = 0;
    SQLINTEGER  sLength = 0;
    SQLSMALLINT sOutLength = 0;
    struct Case {
        const char              *mName;
        SQLSMALLINT              mType;
        // The handle the record is expected on, which goes with the type above it.
        SQLHANDLE                mHandle;
        std::function<SQLRETURN()> mCall;
        const char              *mState;
    };
    // Each case gets one argument wrong and keeps the others usable. SQLDriverConnect, for
    // example, is given a working connection string, so only the completion 7 or the length -1 can
    // be the reason it is refused.
    const Case sCases[] = {
        {"SQLGetData into a null target", SQL_HANDLE_STMT, mStmt,
         [&] { return SQLGetData(mStmt, 2, SQL_C_CHAR, nullptr, 10, &sIndicator); }, "HY009"},
        {"SQLGetData of characters with a negative length", SQL_HANDLE_STMT, mStmt,
         [&] { return SQLGetData(mStmt, 2, SQL_C_CHAR, sText, -1, &sIndicator); }, "HY090"},
        {"SQLDriverConnect with an unknown completion", SQL_HANDLE_DBC, sIdle,
         [&] {
             return SQLDriverConnect(sIdle, nullptr, text(connectionString().c_str()), SQL_NTS, nullptr, 0, nullptr,
                                     7);
         },
         "HY110"},
        {"SQLDriverConnect with a negative output length", SQL_HANDLE_DBC, sIdle,
         [&] {
             return SQLDriverConnect(sIdle, nullptr, text(connectionString().c_str()), SQL_NTS, (SQLCHAR *)sText, -1,
                                     &sOutLength, SQL_DRIVER_NOPROMPT);
         },
         "HY090"},
        {"SQLGetConnectAttr of a text with a negative length", SQL_HANDLE_DBC, mDbc,
         [&] { return SQLGetConnectAttr(mDbc, SQL_ATTR_CURRENT_CATALOG, sText, -1, &sLength); }, "HY090"},
    };
    for (const Case &sCase : sCases) {
        SCOPED_TRACE(sCase.mName);
        EXPECT_EQ(sCase.mCall(), SQL_ERROR);
        // Only the five characters of the SQLSTATE are compared; the message is free to change and
        // is printed when the state is wrong.
        EXPECT_EQ(diagOf(sCase.mType, sCase.mHandle).substr(0, 5), sCase.mState) << diagOf(sCase.mType, sCase.mHandle);
        EXPECT_STREQ(sText, "untouched");
    }
    // The idle connection was never connected by the refused calls.
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, sIdle), SQL_SUCCESS);
}
