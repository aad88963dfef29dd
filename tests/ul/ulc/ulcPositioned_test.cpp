// Data at execution (SQLParamData, SQLPutData), positioned operations (SQLSetPos) and
// bulk operations (SQLBulkOperations) through the exported names, on the SQL test server.
// Covers the driver modules ulnPutData, ulnSetPos, ulnPositioned and ulnBulk.
#include "ulc_test_statement.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "support/zephsrv/zephsrv_sql_codec.h"
#include "support/zephsrv/zephsrv_sqlite_rows.h"

namespace zeph::test {
namespace {

std::string stateOf(SQLHSTMT aStmt) { return diagOf(SQL_HANDLE_STMT, aStmt).substr(0, 5); }

std::string countOf(const std::vector<std::string> &aLog, const std::string &aOp)
{
    size_t sCount = 0;
    for (const std::string &sLine : aLog) {
        for (size_t p = sLine.find(aOp); p != std::string::npos; p = sLine.find(aOp, p + aOp.size())) {
            bool sWhole = (p == 0 || sLine[p - 1] == ' ') &&
                          (p + aOp.size() == sLine.size() || sLine[p + aOp.size()] == ' ');
            sCount += sWhole ? 1 : 0;
        }
    }
    return std::to_string(sCount);
}

/* ==== data at execution ==== */

class DataAtExec : public ApiTest {
protected:
    std::string initSql() const override
    {
        return "CREATE TABLE p (a INTEGER, b VARCHAR(40000), w VARCHAR(100));"
               "CREATE TABLE l (id INTEGER PRIMARY KEY, b BLOB);";
    }

    std::vector<std::string> rows(const std::string &aSql) { return sqliteRows(mServer->databasePath(), aSql); }

    void emptyTable()
    {
        SQLHSTMT sStmt = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mDbc, &sStmt), SQL_SUCCESS);
        SQLRETURN sReturn = SQLExecDirect(sStmt, text("DELETE FROM p"), SQL_NTS);
        EXPECT_TRUE(sReturn == SQL_SUCCESS || sReturn == SQL_NO_DATA) << diagOf(SQL_HANDLE_STMT, sStmt);
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
    }

    // INSERT INTO p (a, b) with both parameters bound for data at execution.
    void prepareInsert()
    {
        ASSERT_EQ(SQLPrepare(mStmt, text("INSERT INTO p (a, b) VALUES (?, ?)"), SQL_NTS), SQL_SUCCESS)
            << diagOf(SQL_HANDLE_STMT, mStmt);
        ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &mInt, 0, &mIntInd),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLBindParameter(mStmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 40000, 0, mText, 0, &mTextInd),
                  SQL_SUCCESS);
    }

    // Executes the prepared insert and puts its key: the text value is asked for next.
    void executeUpToText(SQLPOINTER *aToken)
    {
        ASSERT_EQ(SQLExecute(mStmt), SQL_NEED_DATA);
        ASSERT_EQ(SQLParamData(mStmt, aToken), SQL_NEED_DATA);
        ASSERT_EQ(SQLPutData(mStmt, &mInt, 0), SQL_SUCCESS);
        ASSERT_EQ(SQLParamData(mStmt, aToken), SQL_NEED_DATA);
    }

    // Runs aSql with its one integer parameter put by SQLPutData; the last SQLParamData's code.
    SQLRETURN runWithKey(const char *aSql, SQLINTEGER aKey)
    {
        EXPECT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &mInt, 0, &mIntInd),
                  SQL_SUCCESS);
        SQLPOINTER sToken = nullptr;
        if (SQLExecDirect(mStmt, text(aSql), SQL_NTS) != SQL_NEED_DATA ||
            SQLParamData(mStmt, &sToken) != SQL_NEED_DATA || SQLPutData(mStmt, &aKey, 0) != SQL_SUCCESS) {
            return SQL_INVALID_HANDLE;
        }
        return SQLParamData(mStmt, &sToken);
    }

    SQLINTEGER mInt = 0;
    SQLLEN     mIntInd = SQL_DATA_AT_EXEC;
    char       mText[8] = "";
    SQLLEN     mTextInd = SQL_LEN_DATA_AT_EXEC(0);
};

// One call of a data-at-execution sequence: "exec", "param" (the token it hands back is
// checked: "int" or "text"), "int" (SQLPutData of 7), "int:N", "text:..." (a piece),
// "null" (SQL_NULL_DATA), with the code it returns and the SQLSTATE of a failure.
struct Call {
    const char *mCall;
    SQLRETURN   mReturn;
    const char *mState = "";
    const char *mToken = "";
};

struct Sequence {
    const char       *mWhat;
    std::vector<Call> mCalls;
    const char       *mStored;  // p's rows afterwards, "a|b" each
};

TEST_F(DataAtExec, CallSequencesGiveTheirCodesAndStates)
{
    const std::vector<Sequence> sCases = {
        {"two parameters, the text in pieces",
         {{"exec", SQL_NEED_DATA}, {"param", SQL_NEED_DATA, "", "int"}, {"int", SQL_SUCCESS},
          {"param", SQL_NEED_DATA, "", "text"}, {"text:ab", SQL_SUCCESS}, {"text:cd", SQL_SUCCESS},
          {"param", SQL_SUCCESS}, {"param", SQL_ERROR, "HY010"}},
         "7|abcd"},
        {"a second piece of an integer",
         {{"exec", SQL_NEED_DATA}, {"param", SQL_NEED_DATA}, {"int", SQL_SUCCESS}, {"int", SQL_ERROR, "HY019"}},
         ""},
        {"NULL after a piece is refused before any work, and the value goes on",
         {{"exec", SQL_NEED_DATA}, {"param", SQL_NEED_DATA}, {"int", SQL_SUCCESS}, {"param", SQL_NEED_DATA},
          {"text:ab", SQL_SUCCESS}, {"null", SQL_ERROR, "HY011"}, {"text:c", SQL_SUCCESS},
          {"param", SQL_SUCCESS}},
         "7|abc"},
        {"NULL through the fixed and the variable path",
         {{"exec", SQL_NEED_DATA}, {"param", SQL_NEED_DATA}, {"null", SQL_SUCCESS}, {"param", SQL_NEED_DATA},
          {"null", SQL_SUCCESS}, {"param", SQL_SUCCESS}},
         "NULL|NULL"},
        {"SQLPutData before SQLParamData names a parameter",
         {{"exec", SQL_NEED_DATA}, {"int", SQL_ERROR, "HY010"}}, ""},
        {"SQLParamData and SQLPutData without an execution",
         {{"param", SQL_ERROR, "HY010"}, {"int", SQL_ERROR, "HY010"}}, ""},
        {"a failed piece ends the execution; the next one starts afresh",
         {{"exec", SQL_NEED_DATA}, {"param", SQL_NEED_DATA}, {"int:5", SQL_SUCCESS}, {"int", SQL_ERROR, "HY019"},
          {"exec", SQL_NEED_DATA},
          {"param", SQL_NEED_DATA, "", "int"}, {"int:8", SQL_SUCCESS}, {"param", SQL_NEED_DATA},
          {"text:xy", SQL_SUCCESS}, {"param", SQL_SUCCESS}},
         "8|xy"},
    };
    for (const Sequence &sCase : sCases) {
        SCOPED_TRACE(sCase.mWhat);
        emptyTable();
        prepareInsert();
        for (size_t i = 0; i < sCase.mCalls.size(); i++) {
            const Call &sCall = sCase.mCalls[i];
            SCOPED_TRACE(std::to_string(i) + ": " + sCall.mCall);
            std::string sName = sCall.mCall;
            SQLRETURN   sReturn = SQL_ERROR;
            SQLPOINTER  sToken = nullptr;
            if (sName == "exec") {
                sReturn = SQLExecute(mStmt);
            } else if (sName == "param") {
                sReturn = SQLParamData(mStmt, &sToken);
            } else if (sName.rfind("int", 0) == 0) {
                // The integer is read at the type's size; an odd length is not looked at.
                mInt = sName.size() > 4 ? std::stoi(sName.substr(4)) : 7;
                sReturn = SQLPutData(mStmt, &mInt, 99);
                mInt = -1;  // the value put is kept, whatever the buffer holds afterwards
            } else if (sName.rfind("text:", 0) == 0) {
                std::string sPiece = sName.substr(5);
                sReturn = SQLPutData(mStmt, sPiece.data(), (SQLLEN)sPiece.size());
            } else {
                sReturn = SQLPutData(mStmt, nullptr, SQL_NULL_DATA);
            }
            ASSERT_EQ(sReturn, sCall.mReturn) << diagOf(SQL_HANDLE_STMT, mStmt);
            if (sCall.mReturn == SQL_ERROR) {
                EXPECT_EQ(stateOf(mStmt), sCall.mState);
            }
            if (std::string(sCall.mToken) == "int") {
                EXPECT_EQ(sToken, &mInt);
            } else if (std::string(sCall.mToken) == "text") {
                EXPECT_EQ(sToken, mText);
            }
        }
        // A sequence may leave the execution waiting for data: cancel ends it.
        ASSERT_EQ(SQLCancel(mStmt), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
        ASSERT_EQ(SQLFreeStmt(mStmt, SQL_CLOSE), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
        std::string sStored;
        for (const std::string &sRow : rows("SELECT coalesce(a, 'NULL') || '|' || coalesce(b, 'NULL') FROM p")) {
            sStored += sRow;
        }
        EXPECT_EQ(sStored, sCase.mStored);
    }
}

TEST_F(DataAtExec, AQueryWithDataAtExecutionOpensItsCursor)
{
    ASSERT_EQ(SQLExecDirect(mStmt, text("INSERT INTO p (a, b) VALUES (3, 'three')"), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(runWithKey("SELECT b FROM p WHERE a = ?", 3), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    char   sValue[16] = "";
    SQLLEN sLength = 0;
    ASSERT_EQ(SQLFetch(mStmt), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    ASSERT_EQ(SQLGetData(mStmt, 1, SQL_C_CHAR, sValue, sizeof(sValue), &sLength), SQL_SUCCESS);
    EXPECT_STREQ(sValue, "three");
}

// The gathered value is 32,768 bytes at most; a byte more fails with the 32 KB message.
TEST_F(DataAtExec, CharacterValuesGatherUpTo32KB)
{
    const std::string sHalf(16384, 'x');
    for (size_t sExtra : {size_t{0}, size_t{1}}) {
        SCOPED_TRACE(sExtra);
        emptyTable();
        prepareInsert();
        SQLPOINTER sToken = nullptr;
        ASSERT_NO_FATAL_FAILURE(executeUpToText(&sToken));
        ASSERT_EQ(SQLPutData(mStmt, const_cast<char *>(sHalf.data()), (SQLLEN)sHalf.size()), SQL_SUCCESS);
        ASSERT_EQ(SQLPutData(mStmt, const_cast<char *>(sHalf.data()), (SQLLEN)sHalf.size()), SQL_SUCCESS);
        if (sExtra == 0) {
            ASSERT_EQ(SQLParamData(mStmt, &sToken), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
            EXPECT_EQ(rows("SELECT length(b) FROM p"), std::vector<std::string>{"32768"});
        } else {
            ASSERT_EQ(SQLPutData(mStmt, const_cast<char *>("y"), SQL_NTS), SQL_ERROR);
            EXPECT_EQ(diagOf(SQL_HANDLE_STMT, mStmt),
                      "HY000 The SQL_CHAR or SQL_VARCHAR data type cannot be bigger than 32KB.");
            EXPECT_EQ(rows("SELECT count(*) FROM p"), std::vector<std::string>{"0"});
        }
    }
}

TEST_F(DataAtExec, WideTextIsGatheredInPieces)
{
    ASSERT_EQ(SQLPrepare(mStmt, text("INSERT INTO p (a, w) VALUES (1, ?)"), SQL_NTS), SQL_SUCCESS);
    SQLWCHAR sBound[4] = {};
    SQLLEN   sInd = SQL_DATA_AT_EXEC;
    ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 100, 0, sBound, 0, &sInd),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(mStmt), SQL_NEED_DATA) << diagOf(SQL_HANDLE_STMT, mStmt);
    SQLPOINTER sToken = nullptr;
    ASSERT_EQ(SQLParamData(mStmt, &sToken), SQL_NEED_DATA);
    // "hé" with its terminator (SQL_NTS counts 2-byte units), then "llo€" by its length
    // in bytes: only those 8 bytes are read, not the unit after them.
    const SQLWCHAR sFirst[] = {u'h', u'\u00e9', 0};
    const SQLWCHAR sSecond[] = {u'l', u'l', u'o', u'\u20ac', u'!'};
    ASSERT_EQ(SQLPutData(mStmt, const_cast<SQLWCHAR *>(sFirst), SQL_NTS), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    ASSERT_EQ(SQLPutData(mStmt, const_cast<SQLWCHAR *>(sSecond), 8), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    ASSERT_EQ(SQLParamData(mStmt, &sToken), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    EXPECT_EQ(rows("SELECT w FROM p"), std::vector<std::string>{"h\xc3\xa9llo\xe2\x82\xac"});
}

// Each piece of a LOB goes to the server as it is put, appended where the last one ended;
// a NULL sends nothing, and its row stays NULL.
TEST_F(DataAtExec, LobPiecesAreAppendedAsTheyArePut)
{
    ASSERT_EQ(SQLSetConnectAttr(mDbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLPrepare(mStmt, text("INSERT INTO l VALUES (?, ?)"), SQL_NTS), SQL_SUCCESS);
    SQLINTEGER sId = 0;
    char       sBound[4] = "";
    SQLLEN     sInd = SQL_LEN_DATA_AT_EXEC(60);
    ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &sId, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(mStmt, 2, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BLOB, 0, 0, sBound, 0, &sInd),
              SQL_SUCCESS);
    std::string sValue;
    for (int i = 0; i < 60; i++) {
        sValue += static_cast<char>('A' + i % 26);
    }
    sId = 1;
    mServer->clearMessageLog();
    ASSERT_EQ(SQLExecute(mStmt), SQL_NEED_DATA) << diagOf(SQL_HANDLE_STMT, mStmt);
    SQLPOINTER sToken = nullptr;
    ASSERT_EQ(SQLParamData(mStmt, &sToken), SQL_NEED_DATA) << diagOf(SQL_HANDLE_STMT, mStmt);
    EXPECT_EQ(sToken, sBound);
    size_t sAt = 0;
    for (size_t sPiece : {10, 20, 30}) {
        ASSERT_EQ(SQLPutData(mStmt, sValue.data() + sAt, (SQLLEN)sPiece), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
        sAt += sPiece;
    }
    EXPECT_EQ(countOf(mServer->messageLog(), "LobPutBegin"), "3");
    ASSERT_EQ(SQLParamData(mStmt, &sToken), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);

    sId = 2;
    ASSERT_EQ(SQLExecute(mStmt), SQL_NEED_DATA);
    ASSERT_EQ(SQLParamData(mStmt, &sToken), SQL_NEED_DATA);
    mServer->clearMessageLog();
    ASSERT_EQ(SQLPutData(mStmt, nullptr, SQL_NULL_DATA), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    EXPECT_EQ(countOf(mServer->messageLog(), "LobPutBegin"), "0");
    ASSERT_EQ(SQLParamData(mStmt, &sToken), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, SQL_COMMIT), SQL_SUCCESS);
    EXPECT_EQ(rows("SELECT id || ':' || coalesce(CAST(b AS TEXT), 'NULL') FROM l ORDER BY id"),
              (std::vector<std::string>{"1:" + sValue, "2:NULL"}));
    EXPECT_TRUE(mServer->faults().empty());
}

// SQLCancel while a value is half put ends the execution and releases what was gathered
// (the sanitizer build sees a leak otherwise); the statement executes afresh.
TEST_F(DataAtExec, CancelWhileDataIsPendingReleasesTheValue)
{
    prepareInsert();
    SQLPOINTER sToken = nullptr;
    ASSERT_NO_FATAL_FAILURE(executeUpToText(&sToken));
    ASSERT_EQ(SQLPutData(mStmt, const_cast<char *>("abc"), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLCancel(mStmt), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    ASSERT_EQ(SQLExecute(mStmt), SQL_NEED_DATA) << diagOf(SQL_HANDLE_STMT, mStmt);
    ASSERT_EQ(SQLParamData(mStmt, &sToken), SQL_NEED_DATA);
    EXPECT_EQ(sToken, &mInt);
    ASSERT_EQ(SQLCancel(mStmt), SQL_SUCCESS);
    EXPECT_EQ(rows("SELECT count(*) FROM p"), std::vector<std::string>{"0"});
}

// An execution that ends with SQL_NO_DATA (an UPDATE that touched no row) is a success
// when SQLParamData finishes it on a connection that behaves as ODBC 2.
TEST_F(DataAtExec, AnExecutionThatTouchesNothingIsNoDataOnlyForOdbc3)
{
    for (uintptr_t sCompatibility : {3, 2}) {
        SCOPED_TRACE(sCompatibility);
        ASSERT_EQ(SQLSetConnectAttr(mDbc, SQL_ATTR_ODBC_COMPATIBILITY, (SQLPOINTER)sCompatibility, 0), SQL_SUCCESS);
        EXPECT_EQ(runWithKey("UPDATE p SET b = 'x' WHERE a = ?", 404), sCompatibility == 3 ? SQL_NO_DATA : SQL_SUCCESS)
            << diagOf(SQL_HANDLE_STMT, mStmt);
        ASSERT_EQ(SQLFreeStmt(mStmt, SQL_CLOSE), SQL_SUCCESS);
    }
}

/* ==== SQLSetPos ==== */

// A keyset-driven, updatable cursor for the statement's next query, or a static, read-only one.
void chooseCursor(SQLHSTMT aStmt, bool aKeyset)
{
    auto sSet = [aStmt](SQLINTEGER aAttribute, uintptr_t aValue) {
        return SQLSetStmtAttr(aStmt, aAttribute, reinterpret_cast<SQLPOINTER>(aValue), 0);
    };
    if (aKeyset) {
        ASSERT_TRUE(SQL_SUCCEEDED(sSet(SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_KEYSET_DRIVEN)));
        ASSERT_TRUE(SQL_SUCCEEDED(sSet(SQL_ATTR_CONCURRENCY, SQL_CONCUR_ROWVER)));
    } else {
        ASSERT_TRUE(SQL_SUCCEEDED(sSet(SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC)));
    }
}

constexpr uint32_t kRowset = 5;

// A keyset-driven, updatable cursor over k (five rows, keys 1 to 5) with a rowset of
// five rows, column-wise binding, a row status array and a row operation array.
class SetPosTest : public StatementTest {
protected:
    std::string initSql() const override
    {
        return "CREATE TABLE k (a INTEGER PRIMARY KEY, n INTEGER, b VARCHAR(20) UNIQUE);"
               "INSERT INTO k VALUES (1, 10, 'one'), (2, 20, 'two'), (3, 30, 'three'), (4, 40, 'four'),"
               " (5, 50, 'five');";
    }

    std::vector<std::string> rows(const std::string &aSql) { return sqliteRows(mServer->databasePath(), aSql); }
    std::vector<std::string> table() { return rows("SELECT a || ':' || coalesce(n, 'NULL') || ':' || b FROM k ORDER BY a"); }

    SQLRETURN setAttr(SQLINTEGER aAttribute, uintptr_t aValue)
    {
        return SQLSetStmtAttr(mStmt, aAttribute, reinterpret_cast<SQLPOINTER>(aValue), 0);
    }

    // Opens the cursor and fetches its first rowset; aUpdatable false gives a static,
    // read-only one.
    void open(bool aUpdatable = true, const char *aSql = "SELECT n, b FROM k ORDER BY a")
    {
        ASSERT_NO_FATAL_FAILURE(chooseCursor(mStmt, aUpdatable));
        ASSERT_EQ(setAttr(SQL_ATTR_ROW_ARRAY_SIZE, kRowset), SQL_SUCCESS);
        ASSERT_EQ(setAttr(SQL_ATTR_ROW_STATUS_PTR, reinterpret_cast<uintptr_t>(mStatus.data())), SQL_SUCCESS);
        ASSERT_EQ(setAttr(SQL_ATTR_ROW_OPERATION_PTR, reinterpret_cast<uintptr_t>(mOperations.data())), SQL_SUCCESS);
        ASSERT_EQ(SQLBindCol(mStmt, 1, SQL_C_SLONG, mNumbers.data(), 0, mNumberInd.data()), SQL_SUCCESS);
        ASSERT_EQ(SQLBindCol(mStmt, 2, SQL_C_CHAR, mTexts.data(), 20, mTextInd.data()), SQL_SUCCESS);
        ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(mStmt, text(aSql), SQL_NTS))) << diagOf(SQL_HANDLE_STMT, mStmt);
        ASSERT_EQ(SQLFetchScroll(mStmt, SQL_FETCH_FIRST, 0), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    }

    // k as the fixture made it, and a fresh statement for the next case.
    void resetTable()
    {
        (void)rows("DELETE FROM k");
        (void)rows("INSERT INTO k VALUES (1, 10, 'one'), (2, 20, 'two'), (3, 30, 'three'), (4, 40, 'four'),"
                   " (5, 50, 'five')");
        ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, mStmt), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mDbc, &mStmt), SQL_SUCCESS);
        mOperations.fill(SQL_ROW_PROCEED);
        mStatus.fill(SQL_ROW_SUCCESS);
    }

    void setText(uint32_t aRow, const char *aText)
    {
        strcpy(mTexts[aRow].data(), aText);
        mTextInd[aRow] = SQL_NTS;
    }

    std::string statuses(uint32_t aRows = kRowset)
    {
        std::string sOut;
        for (uint32_t i = 0; i < aRows; i++) {
            sOut += std::to_string(mStatus[i]);
        }
        return sOut;
    }

    std::array<SQLINTEGER, kRowset>              mNumbers{};
    std::array<SQLLEN, kRowset>                  mNumberInd{};
    std::array<std::array<char, 20>, kRowset>    mTexts{};
    std::array<SQLLEN, kRowset>                  mTextInd{};
    std::array<SQLUSMALLINT, kRowset>            mStatus{};
    std::array<SQLUSMALLINT, kRowset>            mOperations{};
};

// Row 0 means the whole rowset; ignored rows take no part: one UPDATE executed for the
// three other rows with their keys, statuses on those rows only.
TEST_F(SetPosTest, UpdateOfTheRowsetSkipsIgnoredRows)
{
    open();
    for (uint32_t i = 0; i < kRowset; i++) {
        mNumbers[i] = 100 + (SQLINTEGER)i;
        setText(i, ("new" + std::to_string(i + 1)).c_str());
    }
    mOperations[1] = SQL_ROW_IGNORE;
    mOperations[3] = SQL_ROW_IGNORE;
    uint32_t sPrepares = mServer->opCount(sql::kOpPrepare);
    uint32_t sExecutes = mServer->opCount(sql::kOpExecuteV2);
    ASSERT_EQ(SQLSetPos(mStmt, 0, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    EXPECT_EQ(mServer->opCount(sql::kOpPrepare) - sPrepares, 1u);
    EXPECT_EQ(mServer->opCount(sql::kOpExecuteV2) - sExecutes, 1u) << "one execution for the three rows";
    EXPECT_EQ(statuses(), "20202");
    EXPECT_EQ(table(), (std::vector<std::string>{"1:100:new1", "2:20:two", "3:102:new3", "4:40:four", "5:104:new5"}));
}

// SQL_COLUMN_IGNORE in any target row leaves the column out for every row; with every
// column left out nothing is sent.
TEST_F(SetPosTest, IgnoredColumnsAreLeftOutForAllRows)
{
    open();
    mNumbers[0] = 111;
    mNumbers[1] = 222;
    setText(0, "x");
    setText(1, "y");
    mTextInd[1] = SQL_COLUMN_IGNORE;
    mOperations = {SQL_ROW_PROCEED, SQL_ROW_PROCEED, SQL_ROW_IGNORE, SQL_ROW_IGNORE, SQL_ROW_IGNORE};
    ASSERT_EQ(SQLSetPos(mStmt, 0, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    EXPECT_EQ(table()[0], "1:111:one");
    EXPECT_EQ(table()[1], "2:222:two");

    mNumberInd[0] = SQL_COLUMN_IGNORE;
    mStatus.fill(SQL_ROW_SUCCESS);
    size_t sSent = mServer->messageLog().size();
    ASSERT_EQ(SQLSetPos(mStmt, 0, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_ERROR);
    EXPECT_EQ(stateOf(mStmt), "21S02");
    EXPECT_EQ(mServer->messageLog().size(), sSent);
}

// The refusals, each before anything is sent and with no row changed.
TEST_F(SetPosTest, RefusalsSendNothing)
{
    struct Case {
        const char  *mWhat;
        bool         mUpdatable;
        SQLULEN      mRow;
        SQLUSMALLINT mOperation;
        SQLUSMALLINT mStatus2;  // row 2's status before the call
        bool         mFetched;  // the cursor is on a rowset
        const char  *mState;
        SQLUSMALLINT mLock = SQL_LOCK_NO_CHANGE;
        const char  *mUnbind = "";  // every column unbound after the fetch, by this call
    };
    const Case sCases[] = {
        {"update on a read-only cursor", false, 1, SQL_UPDATE, SQL_ROW_SUCCESS, true, "HY010"},
        {"an operation past SQL_ADD", true, 1, 5, SQL_ROW_SUCCESS, true, "HY092"},
        {"a row past the rowset", true, kRowset + 1, SQL_DELETE, SQL_ROW_SUCCESS, true, "HY107"},
        {"row 65537 is not row 1", true, 65537, SQL_DELETE, SQL_ROW_SUCCESS, true, "HY107"},
        {"no rowset fetched yet", true, 1, SQL_DELETE, SQL_ROW_SUCCESS, false, "24000"},
        {"position on row 0", true, 0, SQL_POSITION, SQL_ROW_SUCCESS, true, "HY109"},
        {"a deleted row", true, 2, SQL_DELETE, SQL_ROW_DELETED, true, "HY109"},
        {"an updated row", true, 0, SQL_UPDATE, SQL_ROW_UPDATED, true, "01001"},
        {"a lock type past the last", true, 1, SQL_POSITION, SQL_ROW_SUCCESS, true, "HY092", 99},
        {"a lock type past the last on an update", true, 1, SQL_UPDATE, SQL_ROW_SUCCESS, true, "HY092",
         SQL_SETPOS_MAX_LOCK_VALUE + 1},
        {"an update with no column bound", true, 1, SQL_UPDATE, SQL_ROW_SUCCESS, true, "21S02", SQL_LOCK_NO_CHANGE,
         "SQLFreeStmt"},
        {"an update with every column unbound", true, 1, SQL_UPDATE, SQL_ROW_SUCCESS, true, "21S02",
         SQL_LOCK_NO_CHANGE, "SQLBindCol"},
        {"an add with every column unbound", true, 1, SQL_ADD, SQL_ROW_SUCCESS, true, "21S02", SQL_LOCK_NO_CHANGE,
         "SQLBindCol"},
    };
    for (const Case &sCase : sCases) {
        SCOPED_TRACE(sCase.mWhat);
        ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, mStmt), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mDbc, &mStmt), SQL_SUCCESS);
        mOperations.fill(SQL_ROW_PROCEED);
        open(sCase.mUpdatable);
        if (!sCase.mFetched) {
            ASSERT_EQ(SQLFreeStmt(mStmt, SQL_CLOSE), SQL_SUCCESS);
            ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(mStmt, text("SELECT n, b FROM k ORDER BY a"), SQL_NTS)));
        }
        if (std::string(sCase.mUnbind) == "SQLFreeStmt") {
            ASSERT_EQ(SQLFreeStmt(mStmt, SQL_UNBIND), SQL_SUCCESS);
        } else if (std::string(sCase.mUnbind) == "SQLBindCol") {
            ASSERT_EQ(SQLBindCol(mStmt, 1, SQL_C_SLONG, nullptr, 0, nullptr), SQL_SUCCESS);
            ASSERT_EQ(SQLBindCol(mStmt, 2, SQL_C_CHAR, nullptr, 20, nullptr), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
        }
        mStatus[1] = sCase.mStatus2;
        size_t sSent = mServer->messageLog().size();
        EXPECT_EQ(SQLSetPos(mStmt, sCase.mRow, sCase.mOperation, sCase.mLock), SQL_ERROR);
        EXPECT_EQ(stateOf(mStmt), sCase.mState);
        EXPECT_EQ(mServer->messageLog().size(), sSent);
        EXPECT_EQ(table().size(), 5u);
    }
}

// A rowset that runs past the last key: the rows without a key cannot be changed, and
// the call says so before sending anything.
TEST_F(SetPosTest, ARowWithoutAKeyIsAnInvalidPosition)
{
    open();
    ASSERT_EQ(SQLFetchScroll(mStmt, SQL_FETCH_ABSOLUTE, 3), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    size_t sSent = mServer->messageLog().size();
    EXPECT_EQ(SQLSetPos(mStmt, 5, SQL_DELETE, SQL_LOCK_NO_CHANGE), SQL_ERROR);
    EXPECT_EQ(stateOf(mStmt), "HY109");
    EXPECT_EQ(mServer->messageLog().size(), sSent);
    ASSERT_EQ(SQLSetPos(mStmt, 3, SQL_DELETE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    EXPECT_EQ(mStatus[2], SQL_ROW_DELETED);
    EXPECT_EQ(rows("SELECT group_concat(a) FROM (SELECT a FROM k ORDER BY a)"), std::vector<std::string>{"1,2,3,4"});
}

// SQLSetPos(0) on the last rowset, which runs past the end of the result: the rows past
// the end are no targets (their status stays SQL_ROW_NOROW), the others change, whether
// or not the application keeps a row status array.
TEST_F(SetPosTest, TheWholeLastRowsetChangesTheRowsItHas)
{
    struct Case {
        const char  *mWhat;
        SQLUSMALLINT mOperation;
        bool         mStatusArray;
        const char  *mStatuses;
        const char  *mTable;
    };
    const Case sCases[] = {
        {"update", SQL_UPDATE, true, "22233", "1:10:one,2:20:two,3:7:x3,4:7:x4,5:7:x5"},
        {"update without a row status array", SQL_UPDATE, false, "", "1:10:one,2:20:two,3:7:x3,4:7:x4,5:7:x5"},
        {"delete", SQL_DELETE, true, "11133", "1:10:one,2:20:two"},
        {"delete without a row status array", SQL_DELETE, false, "", "1:10:one,2:20:two"},
    };
    for (const Case &sCase : sCases) {
        SCOPED_TRACE(sCase.mWhat);
        resetTable();
        open();
        if (!sCase.mStatusArray) {
            ASSERT_EQ(setAttr(SQL_ATTR_ROW_STATUS_PTR, 0), SQL_SUCCESS);
        }
        ASSERT_EQ(SQLFetchScroll(mStmt, SQL_FETCH_ABSOLUTE, 3), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
        for (uint32_t i = 0; i < kRowset; i++) {
            mNumbers[i] = 7;
            setText(i, ("x" + std::to_string(i + 3)).c_str());
        }
        ASSERT_EQ(SQLSetPos(mStmt, 0, sCase.mOperation, SQL_LOCK_NO_CHANGE), SQL_SUCCESS)
            << diagOf(SQL_HANDLE_STMT, mStmt);
        if (sCase.mStatusArray) {
            EXPECT_EQ(statuses(), sCase.mStatuses);
        }
        EXPECT_EQ(rows("SELECT group_concat(a || ':' || n || ':' || b, ',') FROM (SELECT * FROM k ORDER BY a)"),
                  std::vector<std::string>{sCase.mTable});
    }
}

// SQLGetData reads the current row after a positioned operation changed rows on the
// server: the rowset's rows are read again where they must be, never refused for it.
TEST_F(SetPosTest, GetDataReadsTheRowAfterEachPositionedOperation)
{
    struct Read {
        SQLUSMALLINT mRow;
        const char  *mText;
    };
    struct Case {
        const char       *mWhat;
        SQLUSMALLINT      mOperation;
        std::vector<Read> mReads;
    };
    const std::vector<Case> sCases = {
        {"update", SQL_UPDATE, {{2, "deux"}, {1, "one"}, {2, "deux"}}},
        {"delete", SQL_DELETE, {{1, "one"}, {3, "three"}}},
        {"add", SQL_ADD, {{2, "two"}, {5, "five"}}},
        {"refresh", SQL_REFRESH, {{2, "TWO"}, {4, "four"}}},
    };
    for (const Case &sCase : sCases) {
        SCOPED_TRACE(sCase.mWhat);
        resetTable();
        open();
        mNumbers[1] = 22;
        setText(1, "deux");
        if (sCase.mOperation == SQL_REFRESH) {
            (void)rows("UPDATE k SET b = 'TWO' WHERE a = 2");
        }
        ASSERT_EQ(SQLSetPos(mStmt, 2, sCase.mOperation, SQL_LOCK_NO_CHANGE), SQL_SUCCESS)
            << diagOf(SQL_HANDLE_STMT, mStmt);
        for (const Read &sRead : sCase.mReads) {
            SCOPED_TRACE(sRead.mRow);
            ASSERT_EQ(SQLSetPos(mStmt, sRead.mRow, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_SUCCESS)
                << diagOf(SQL_HANDLE_STMT, mStmt);
            char   sValue[20] = "";
            SQLLEN sLength = 0;
            ASSERT_EQ(SQLGetData(mStmt, 2, SQL_C_CHAR, sValue, sizeof(sValue), &sLength), SQL_SUCCESS)
                << diagOf(SQL_HANDLE_STMT, mStmt);
            EXPECT_STREQ(sValue, sRead.mText);
        }
    }
}

// A positioned call that stopped for data leaves the cursor on its rowset when its last
// SQLParamData ends it, as a failure or a cancel does: the call positions on a row of it
// and the next rowset follows it.
TEST_F(SetPosTest, TheCursorStaysWhereItWasAfterDataAtExecution)
{
    struct Case {
        const char *mWhat;
        bool        mBulk;
        const char *mValue;
        bool        mRowFails;  // the value breaks b's uniqueness
    };
    const Case sCases[] = {
        {"SQLSetPos update", false, "uno", false},
        {"SQLSetPos update whose row fails", false, "five", true},
        {"SQLBulkOperations add", true, "six", false},
    };
    for (const Case &sCase : sCases) {
        SCOPED_TRACE(sCase.mWhat);
        resetTable();
        open();
        ASSERT_EQ(setAttr(SQL_ATTR_ROW_ARRAY_SIZE, 2), SQL_SUCCESS);
        ASSERT_EQ(SQLFetchScroll(mStmt, SQL_FETCH_FIRST, 0), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
        mTextInd[0] = SQL_DATA_AT_EXEC;
        if (sCase.mBulk) {
            mNumbers = {60, 70};
            mNumberInd = {0, 0};
            setText(1, "seven");
            ASSERT_EQ(SQLBulkOperations(mStmt, SQL_ADD), SQL_NEED_DATA) << diagOf(SQL_HANDLE_STMT, mStmt);
        } else {
            mNumberInd[0] = SQL_COLUMN_IGNORE;
            ASSERT_EQ(SQLSetPos(mStmt, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_NEED_DATA)
                << diagOf(SQL_HANDLE_STMT, mStmt);
        }
        SQLPOINTER sToken = nullptr;
        ASSERT_EQ(SQLParamData(mStmt, &sToken), SQL_NEED_DATA) << diagOf(SQL_HANDLE_STMT, mStmt);
        ASSERT_EQ(SQLPutData(mStmt, const_cast<char *>(sCase.mValue), SQL_NTS), SQL_SUCCESS);
        SQLRETURN sReturn = SQLParamData(mStmt, &sToken);
        if (sCase.mRowFails) {
            EXPECT_TRUE(sReturn == SQL_ERROR || sReturn == SQL_SUCCESS_WITH_INFO) << sReturn;
            EXPECT_EQ(mStatus[0], SQL_ROW_ERROR);
        } else {
            EXPECT_EQ(sReturn, SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
        }
        EXPECT_EQ(SQLSetPos(mStmt, 2, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_SUCCESS)
            << diagOf(SQL_HANDLE_STMT, mStmt);
        ASSERT_EQ(SQLFetchScroll(mStmt, SQL_FETCH_NEXT, 0), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
        EXPECT_STREQ(mTexts[0].data(), "three");
        EXPECT_STREQ(mTexts[1].data(), "four");
    }
    EXPECT_EQ(rows("SELECT group_concat(b, ',') FROM (SELECT b FROM k ORDER BY a)"),
              std::vector<std::string>{"one,two,three,four,five,six,seven"});
}

TEST_F(SetPosTest, DeleteAndAddChangeExactlyTheirRows)
{
    open();
    ASSERT_EQ(SQLSetPos(mStmt, 2, SQL_DELETE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    EXPECT_EQ(statuses(), "01000");
    mNumbers[3] = 60;
    setText(3, "six");
    ASSERT_EQ(SQLSetPos(mStmt, 4, SQL_ADD, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    EXPECT_EQ(mStatus[3], SQL_ROW_ADDED);
    EXPECT_EQ(rows("SELECT group_concat(n || b, ',') FROM (SELECT * FROM k ORDER BY a)"),
              std::vector<std::string>{"10one,30three,40four,50five,60six"});
}

TEST_F(SetPosTest, RefreshReadsTheRowsAgain)
{
    // Sensitive: the rows come from the server, a deleted one is a hole.
    open();
    (void)rows("UPDATE k SET b = 'TWO' WHERE a = 2");
    (void)rows("DELETE FROM k WHERE a = 4");
    mStatus.fill(9);
    ASSERT_EQ(SQLSetPos(mStmt, 0, SQL_REFRESH, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    EXPECT_STREQ(mTexts[1].data(), "TWO");
    EXPECT_EQ(statuses(), "22212") << "a refreshed row is SQL_ROW_UPDATED, a hole SQL_ROW_DELETED";
    // Without a row status array the hole is a warning.
    ASSERT_EQ(setAttr(SQL_ATTR_ROW_STATUS_PTR, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetPos(mStmt, 4, SQL_REFRESH, SQL_LOCK_NO_CHANGE), SQL_SUCCESS_WITH_INFO) << diagOf(SQL_HANDLE_STMT, mStmt);
    EXPECT_EQ(stateOf(mStmt), "24519");
    ASSERT_EQ(SQLFreeStmt(mStmt, SQL_CLOSE), SQL_SUCCESS);

    // Insensitive: the row cache holds the values the fetch delivered.
    ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, mStmt), SQL_SUCCESS);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mDbc, &mStmt), SQL_SUCCESS);
    open(false);
    (void)rows("UPDATE k SET b = 'THREE' WHERE a = 3");
    setText(1, "garbage");
    ASSERT_EQ(SQLSetPos(mStmt, 0, SQL_REFRESH, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    EXPECT_STREQ(mTexts[1].data(), "TWO");
    EXPECT_STREQ(mTexts[2].data(), "three") << "the cache's value, not the server's";
}

// The rowset parameter buffer for five rows of a column bound with a 1 GB buffer length
// needs more than 32 bits can count: refused before a byte is copied, where a 32-bit
// sum would have wrapped to a short buffer and the copy run past it.
TEST_F(SetPosTest, ARowsetBufferPast32BitsIsRefused)
{
    open();
    ASSERT_EQ(SQLBindCol(mStmt, 2, SQL_C_CHAR, mTexts.data(), 0x40000000, mTextInd.data()), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    EXPECT_EQ(SQLSetPos(mStmt, 0, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_ERROR);
    EXPECT_EQ(stateOf(mStmt), "HY001");
    EXPECT_EQ(table()[0], "1:10:one");
}

// A failure of one row (here a unique constraint) gives that row status 5 and its
// diagnostic on the application's statement; the other rows are changed.
TEST_F(SetPosTest, AFailingRowGetsTheErrorStatus)
{
    open();
    mOperations = {SQL_ROW_PROCEED, SQL_ROW_PROCEED, SQL_ROW_PROCEED, SQL_ROW_IGNORE, SQL_ROW_IGNORE};
    for (uint32_t i = 0; i < 3; i++) {
        mNumbers[i] = 7;
    }
    setText(0, "x1");
    setText(1, "five");
    setText(2, "x3");
    SQLRETURN sReturn = SQLSetPos(mStmt, 0, SQL_UPDATE, SQL_LOCK_NO_CHANGE);
    EXPECT_TRUE(sReturn == SQL_ERROR || sReturn == SQL_SUCCESS_WITH_INFO) << sReturn;
    EXPECT_GE(diagCount(SQL_HANDLE_STMT, mStmt), 1);
    EXPECT_EQ(statuses(3), "252") << diagOf(SQL_HANDLE_STMT, mStmt);
    EXPECT_EQ(table(), (std::vector<std::string>{"1:7:x1", "2:20:two", "3:7:x3", "4:40:four", "5:50:five"}));

    // A row changed alone executes alone: its failure names no parameter row, and is the
    // row's all the same.
    mOperations[3] = SQL_ROW_PROCEED;
    mNumbers[3] = 8;
    setText(3, "x1");
    EXPECT_EQ(SQLSetPos(mStmt, 4, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_ERROR);
    EXPECT_EQ(stateOf(mStmt), "23000") << diagOf(SQL_HANDLE_STMT, mStmt);
    EXPECT_EQ(mStatus[3], SQL_ROW_ERROR);
    EXPECT_EQ(table()[3], "4:40:four");
}

// Rows another session deleted after the rowset was fetched: the generated statement
// touches nothing for them, and they get SQL_ROW_ERROR and a record each while the others
// change; the call succeeds with information.
TEST_F(SetPosTest, ARowDeletedMeanwhileIsNotReportedUpdated)
{
    open();
    (void)rows("DELETE FROM k WHERE a IN (2, 4)");
    for (uint32_t i = 0; i < kRowset; i++) {
        mNumbers[i] = 7;
        setText(i, ("x" + std::to_string(i + 1)).c_str());
    }
    EXPECT_EQ(SQLSetPos(mStmt, 0, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS_WITH_INFO)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    EXPECT_EQ(statuses(), "25252");
    EXPECT_EQ(records(), (std::vector<std::string>{"2 01S01 Error(s) in row(s)", "4 01S01 Error(s) in row(s)"}));
    EXPECT_EQ(table(), (std::vector<std::string>{"1:7:x1", "3:7:x3", "5:7:x5"}));
}

// Alone the row fails the call; among others it fails alone.
TEST_F(SetPosTest, ARowDeletedMeanwhileIsNotReportedDeleted)
{
    open();
    (void)rows("DELETE FROM k WHERE a = 2");
    EXPECT_EQ(SQLSetPos(mStmt, 2, SQL_DELETE, SQL_LOCK_NO_CHANGE), SQL_ERROR) << diagOf(SQL_HANDLE_STMT, mStmt);
    EXPECT_EQ(mStatus[1], SQL_ROW_ERROR);
    EXPECT_EQ(records(), std::vector<std::string>{"2 01S01 Error(s) in row(s)"});
    (void)rows("DELETE FROM k WHERE a = 4");
    EXPECT_EQ(SQLSetPos(mStmt, 0, SQL_DELETE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS_WITH_INFO)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    EXPECT_EQ(statuses(), "15151");
    EXPECT_EQ(records(), (std::vector<std::string>{"2 01S01 Error(s) in row(s)", "4 01S01 Error(s) in row(s)"}));
    EXPECT_EQ(table(), std::vector<std::string>{});
}

// A row another session deleted, before rows whose values come at execution: the row it
// names touches nothing and ends nothing, each later row is asked for its value and
// changes, and the last SQLParamData answers for the row as the call does without data at
// execution: SQL_SUCCESS_WITH_INFO and a record naming it.
TEST_F(SetPosTest, ARowDeletedMeanwhileBeforeDataAtExecutionRows)
{
    struct Case {
        const char              *mName;
        uint32_t                 mFirstAtExec;  // rows from this one (0-based) come at execution
        int                      mAsked;        // values asked for
        std::string              mStatuses;
        std::vector<std::string> mTable;
    };
    const Case kCases[] = {
        {"rows 1 and 2 bound", 2, 3, "25222", {"1:10:x1", "3:30:d1", "4:40:d2", "5:50:d3"}},
        {"every row at execution", 0, 5, "25222", {"1:10:d1", "3:30:d3", "4:40:d4", "5:50:d5"}},
    };
    for (const Case &sCase : kCases) {
        SCOPED_TRACE(sCase.mName);
        resetTable();
        open();
        (void)rows("DELETE FROM k WHERE a = 2");
        for (uint32_t i = 0; i < kRowset; i++) {
            mNumberInd[i] = SQL_COLUMN_IGNORE;
            setText(i, ("x" + std::to_string(i + 1)).c_str());
            if (i >= sCase.mFirstAtExec) {
                mTextInd[i] = SQL_DATA_AT_EXEC;
            }
        }
        SQLRETURN sReturn = SQLSetPos(mStmt, 0, SQL_UPDATE, SQL_LOCK_NO_CHANGE);
        int       sAsked = 0;
        while (sReturn == SQL_NEED_DATA && sAsked <= (int)kRowset) {
            SQLPOINTER sToken = nullptr;
            sReturn = SQLParamData(mStmt, &sToken);
            if (sReturn == SQL_NEED_DATA) {
                std::string sValue = "d" + std::to_string(++sAsked);
                ASSERT_EQ(SQLPutData(mStmt, const_cast<char *>(sValue.c_str()), SQL_NTS), SQL_SUCCESS)
                    << diagOf(SQL_HANDLE_STMT, mStmt);
            }
        }
        EXPECT_EQ(sReturn, SQL_SUCCESS_WITH_INFO) << diagOf(SQL_HANDLE_STMT, mStmt);
        EXPECT_EQ(records(), std::vector<std::string>{"2 01S01 Error(s) in row(s)"});
        EXPECT_EQ(sAsked, sCase.mAsked);
        EXPECT_EQ(statuses(), sCase.mStatuses);
        EXPECT_EQ(table(), sCase.mTable);
    }
}

// Row-wise binding with a bind offset, and an integer column bound with buffer length 0:
// the values are read at the type's size from each row's place.
TEST_F(SetPosTest, RowWiseBindingWithAnOffset)
{
    struct Row {
        SQLINTEGER mNumber;
        SQLLEN     mNumberInd;
        char       mText[12];
        SQLLEN     mTextInd;
    };
    std::array<Row, kRowset + 1> sRows{};
    SQLULEN                       sOffset = sizeof(Row);  // the rowset starts at the second element
    ASSERT_TRUE(SQL_SUCCEEDED(setAttr(SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_KEYSET_DRIVEN)));
    ASSERT_TRUE(SQL_SUCCEEDED(setAttr(SQL_ATTR_CONCURRENCY, SQL_CONCUR_ROWVER)));
    ASSERT_EQ(setAttr(SQL_ATTR_ROW_ARRAY_SIZE, kRowset), SQL_SUCCESS);
    ASSERT_EQ(setAttr(SQL_ATTR_ROW_BIND_TYPE, sizeof(Row)), SQL_SUCCESS);
    ASSERT_EQ(setAttr(SQL_ATTR_ROW_BIND_OFFSET_PTR, reinterpret_cast<uintptr_t>(&sOffset)), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(mStmt, 1, SQL_C_SLONG, &sRows[0].mNumber, 0, &sRows[0].mNumberInd), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(mStmt, 2, SQL_C_CHAR, sRows[0].mText, sizeof(sRows[0].mText), &sRows[0].mTextInd),
              SQL_SUCCESS);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(mStmt, text("SELECT n, b FROM k ORDER BY a"), SQL_NTS)));
    ASSERT_EQ(SQLFetchScroll(mStmt, SQL_FETCH_FIRST, 0), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    ASSERT_EQ(sRows[2].mNumber, 20);
    sRows[2].mNumber = 222;
    strcpy(sRows[2].mText, "deux");
    sRows[2].mTextInd = SQL_NTS;
    sRows[4].mNumber = 444;
    sRows[4].mNumberInd = SQL_NULL_DATA;
    strcpy(sRows[4].mText, "quatre");
    sRows[4].mTextInd = 6;
    ASSERT_EQ(SQLSetPos(mStmt, 2, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    ASSERT_EQ(SQLSetPos(mStmt, 4, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    EXPECT_EQ(table(), (std::vector<std::string>{"1:10:one", "2:222:deux", "3:30:three", "4:NULL:quatre", "5:50:five"}));
}

// A column bound for data at execution over two rows: each row's value is asked for in
// turn, the token is the column's bound buffer, and the statuses come at the end.
TEST_F(SetPosTest, DataAtExecutionColumnsAreAskedForRowByRow)
{
    open();
    mOperations = {SQL_ROW_PROCEED, SQL_ROW_PROCEED, SQL_ROW_IGNORE, SQL_ROW_IGNORE, SQL_ROW_IGNORE};
    mNumberInd[0] = SQL_COLUMN_IGNORE;
    mTextInd[0] = SQL_DATA_AT_EXEC;
    mTextInd[1] = SQL_LEN_DATA_AT_EXEC(0);
    ASSERT_EQ(SQLSetPos(mStmt, 0, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_NEED_DATA) << diagOf(SQL_HANDLE_STMT, mStmt);
    for (const char *sValue : {"first", "second"}) {
        SQLPOINTER sToken = nullptr;
        ASSERT_EQ(SQLParamData(mStmt, &sToken), SQL_NEED_DATA) << diagOf(SQL_HANDLE_STMT, mStmt);
        EXPECT_EQ(sToken, mTexts.data());
        ASSERT_EQ(SQLPutData(mStmt, const_cast<char *>(sValue), 3), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
        ASSERT_EQ(SQLPutData(mStmt, const_cast<char *>(sValue) + 3, SQL_NTS), SQL_SUCCESS);
        EXPECT_EQ(statuses(2), "00") << "statuses are written when the statement has run";
    }
    SQLPOINTER sToken = nullptr;
    ASSERT_EQ(SQLParamData(mStmt, &sToken), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    EXPECT_EQ(statuses(2), "22");
    EXPECT_EQ(table()[0], "1:10:first");
    EXPECT_EQ(table()[1], "2:20:second");
    // The rowset statement has its own attributes back: a plain refetch works.
    ASSERT_EQ(SQLFetchScroll(mStmt, SQL_FETCH_FIRST, 0), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    EXPECT_STREQ(mTexts[1].data(), "second");
}

// Freeing the statement while a positioned call's value is half put releases what was
// gathered on the hidden statement (the sanitizer build sees a leak otherwise).
TEST_F(SetPosTest, FreeingTheStatementWhileDataIsPendingLeaksNothing)
{
    open();
    mOperations = {SQL_ROW_PROCEED, SQL_ROW_IGNORE, SQL_ROW_IGNORE, SQL_ROW_IGNORE, SQL_ROW_IGNORE};
    mTextInd[0] = SQL_DATA_AT_EXEC;
    ASSERT_EQ(SQLSetPos(mStmt, 0, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_NEED_DATA) << diagOf(SQL_HANDLE_STMT, mStmt);
    SQLPOINTER sToken = nullptr;
    ASSERT_EQ(SQLParamData(mStmt, &sToken), SQL_NEED_DATA);
    ASSERT_EQ(SQLPutData(mStmt, const_cast<char *>("half"), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, mStmt), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    mStmt = nullptr;
    EXPECT_EQ(table()[0], "1:10:one");
}

// A positioned call waiting for data ends by SQLCancel, or by a piece that fails (its
// diagnostic is told on the application's statement): no row changes, and the hidden
// statement is itself again for the next fetch and the next positioned call.
TEST_F(SetPosTest, AnAbandonedDataAtExecutionLeavesNothingBehind)
{
    open();
    const std::string sTooLong(32769, 'z');
    for (bool sByCancel : {true, false}) {
        SCOPED_TRACE(sByCancel ? "SQLCancel" : "a value over 32 KB");
        mOperations = {SQL_ROW_PROCEED, SQL_ROW_IGNORE, SQL_ROW_IGNORE, SQL_ROW_IGNORE, SQL_ROW_IGNORE};
        mNumberInd[0] = SQL_COLUMN_IGNORE;
        mTextInd[0] = SQL_DATA_AT_EXEC;
        mStatus.fill(SQL_ROW_SUCCESS);
        ASSERT_EQ(SQLSetPos(mStmt, 0, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_NEED_DATA) << diagOf(SQL_HANDLE_STMT, mStmt);
        SQLPOINTER sToken = nullptr;
        ASSERT_EQ(SQLParamData(mStmt, &sToken), SQL_NEED_DATA);
        if (sByCancel) {
            ASSERT_EQ(SQLCancel(mStmt), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
        } else {
            ASSERT_EQ(SQLPutData(mStmt, const_cast<char *>(sTooLong.data()), (SQLLEN)sTooLong.size()), SQL_ERROR);
            EXPECT_EQ(diagOf(SQL_HANDLE_STMT, mStmt),
                      "HY000 The SQL_CHAR or SQL_VARCHAR data type cannot be bigger than 32KB.");
        }
        EXPECT_EQ(statuses(1), "0");
        EXPECT_EQ(table()[0], "1:10:one");
        ASSERT_EQ(SQLFetchScroll(mStmt, SQL_FETCH_FIRST, 0), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
        EXPECT_STREQ(mTexts[4].data(), "five");
    }
    setText(0, "uno");
    ASSERT_EQ(SQLSetPos(mStmt, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    EXPECT_EQ(table()[0], "1:10:uno");
}

// While SQLSetPos or SQLBulkOperations waits for a column's value, ending the transaction
// is a function sequence error that changes nothing; the positioned call goes on to the
// end and the transaction then ends as asked.
TEST_F(SetPosTest, EndingTheTransactionWhileAPositionedValueIsAwaitedIsRefused)
{
    const std::vector<std::string> kBefore = {"1:10:one", "2:20:two", "3:30:three", "4:40:four", "5:50:five"};
    ASSERT_EQ(SQLSetConnectAttr(mDbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0), SQL_SUCCESS);
    for (bool sBulk : {false, true}) {
        for (bool sAtTheCall : {true, false}) {
            for (SQLSMALLINT sCompletion : {SQL_COMMIT, SQL_ROLLBACK}) {
                SCOPED_TRACE(std::string(sBulk ? "SQLBulkOperations add" : "SQLSetPos update") +
                             (sAtTheCall ? ", after the call" : ", row 2's value asked for") +
                             (sCompletion == SQL_COMMIT ? ", commit" : ", rollback"));
                resetTable();
                open();
                ASSERT_EQ(setAttr(SQL_ATTR_ROW_ARRAY_SIZE, 2), SQL_SUCCESS);
                ASSERT_EQ(SQLFetchScroll(mStmt, SQL_FETCH_FIRST, 0), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
                mTextInd[0] = SQL_DATA_AT_EXEC;
                mTextInd[1] = SQL_DATA_AT_EXEC;
                SQLRETURN sReturn = SQL_ERROR;
                if (sBulk) {
                    mNumbers[0] = 60;
                    mNumbers[1] = 70;
                    mNumberInd[0] = 0;
                    mNumberInd[1] = 0;
                    sReturn = SQLBulkOperations(mStmt, SQL_ADD);
                } else {
                    mNumberInd[0] = SQL_COLUMN_IGNORE;
                    mNumberInd[1] = SQL_COLUMN_IGNORE;
                    sReturn = SQLSetPos(mStmt, 0, SQL_UPDATE, SQL_LOCK_NO_CHANGE);
                }
                ASSERT_EQ(sReturn, SQL_NEED_DATA) << diagOf(SQL_HANDLE_STMT, mStmt);
                int  sTries = 0;
                auto tryToEnd = [&] {
                    sTries++;
                    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, sCompletion), SQL_ERROR);
                    EXPECT_EQ(diagOf(SQL_HANDLE_DBC, mDbc), "HY010 Function sequence error.");
                    EXPECT_EQ(table(), kBefore);
                };
                if (sAtTheCall) {
                    tryToEnd();
                }
                const char *kValues[2] = {sBulk ? "six" : "first", sBulk ? "seven" : "second"};
                SQLPOINTER  sToken = nullptr;
                int         sAsked = 0;
                while ((sReturn = SQLParamData(mStmt, &sToken)) == SQL_NEED_DATA && sAsked < 2) {
                    if (!sAtTheCall && sAsked == 1) {
                        tryToEnd();
                    }
                    ASSERT_EQ(SQLPutData(mStmt, const_cast<char *>(kValues[sAsked]), SQL_NTS), SQL_SUCCESS)
                        << diagOf(SQL_HANDLE_STMT, mStmt);
                    sAsked++;
                }
                EXPECT_EQ(sReturn, SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
                EXPECT_EQ(sAsked, 2);
                EXPECT_EQ(sTries, 1);
                EXPECT_EQ(statuses(2), sBulk ? "44" : "22");
                ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, sCompletion), SQL_SUCCESS) << diagOf(SQL_HANDLE_DBC, mDbc);
                std::vector<std::string> sAfter = kBefore;
                if (sCompletion == SQL_COMMIT && sBulk) {
                    sAfter.push_back("6:60:six");
                    sAfter.push_back("7:70:seven");
                } else if (sCompletion == SQL_COMMIT) {
                    sAfter[0] = "1:10:first";
                    sAfter[1] = "2:20:second";
                }
                EXPECT_EQ(table(), sAfter);
            }
        }
    }
}

/* ==== values past the default column size ==== */

// A keyset-driven cursor over w's one wide column, a rowset of one row and a buffer with
// room for the longest value.
class SetPosLongValues : public ApiTest {
protected:
    std::string initSql() const override
    {
        return "CREATE TABLE w (a INTEGER PRIMARY KEY, v VARCHAR(65535));"
               "INSERT INTO w VALUES (1, 'first');";
    }

    std::vector<std::string> rows(const std::string &aSql) { return sqliteRows(mServer->databasePath(), aSql); }

    static constexpr size_t kRoom = 100001;
};

// Through SQLSetPos UPDATE and ADD and SQLBulkOperations ADD, as text and as bytes: a value
// past the driver's default column size of 32,000 bytes is stored whole when the column
// takes it, and refused (22001, row status SQL_ROW_ERROR) with nothing changed when it
// does not; never stored cut under success.
TEST_F(SetPosLongValues, AValueIsStoredWholeOrRefused)
{
    enum Call { kUpdate, kAdd, kBulkAdd };
    const char *const sCallNames[] = {"SQLSetPos update", "SQLSetPos add", "SQLBulkOperations add"};
    for (SQLSMALLINT sCType : {SQL_C_CHAR, SQL_C_BINARY}) {
        for (size_t sLength : {size_t{32001}, size_t{100000}}) {
            for (Call sCall : {kUpdate, kAdd, kBulkAdd}) {
                SCOPED_TRACE(std::string(sCallNames[sCall]) + (sCType == SQL_C_CHAR ? ", text of " : ", bytes of ") +
                             std::to_string(sLength));
                (void)rows("DELETE FROM w WHERE a > 1");
                (void)rows("UPDATE w SET v = 'first'");
                ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, mStmt), SQL_SUCCESS);
                ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mDbc, &mStmt), SQL_SUCCESS);
                SQLUSMALLINT      sStatus = 9;
                std::vector<char> sBuffer(kRoom);
                SQLLEN            sInd = 0;
                ASSERT_TRUE(SQL_SUCCEEDED(SQLSetStmtAttr(mStmt, SQL_ATTR_CURSOR_TYPE,
                                                         (SQLPOINTER)SQL_CURSOR_KEYSET_DRIVEN, 0)));
                ASSERT_TRUE(SQL_SUCCEEDED(SQLSetStmtAttr(mStmt, SQL_ATTR_CONCURRENCY, (SQLPOINTER)SQL_CONCUR_ROWVER, 0)));
                ASSERT_EQ(SQLSetStmtAttr(mStmt, SQL_ATTR_ROW_STATUS_PTR, &sStatus, 0), SQL_SUCCESS);
                ASSERT_EQ(SQLBindCol(mStmt, 1, sCType, sBuffer.data(), kRoom, &sInd), SQL_SUCCESS);
                ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(mStmt, text("SELECT v FROM w ORDER BY a"), SQL_NTS)));
                ASSERT_EQ(SQLFetchScroll(mStmt, SQL_FETCH_FIRST, 0), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);

                std::string sValue(sLength, ' ');
                for (size_t i = 0; i < sLength; i++) {
                    sValue[i] = static_cast<char>('a' + i % 26);
                }
                memcpy(sBuffer.data(), sValue.data(), sLength);
                sBuffer[sLength] = 0;
                sInd = static_cast<SQLLEN>(sLength);
                SQLRETURN sReturn = sCall == kBulkAdd ? SQLBulkOperations(mStmt, SQL_ADD)
                                                      : SQLSetPos(mStmt, 1, sCall == kUpdate ? SQL_UPDATE : SQL_ADD,
                                                                  SQL_LOCK_NO_CHANGE);
                std::vector<std::string> sStored = rows("SELECT v FROM w ORDER BY a");
                if (sLength <= 65535) {
                    EXPECT_EQ(sReturn, SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
                    EXPECT_EQ(sStatus, sCall == kUpdate ? SQL_ROW_UPDATED : SQL_ROW_ADDED);
                    std::vector<std::string> sExpected = {sValue};
                    if (sCall != kUpdate) {
                        sExpected.insert(sExpected.begin(), "first");
                    }
                    EXPECT_TRUE(sStored == sExpected) << sStored.size() << " rows, the last of "
                                                      << (sStored.empty() ? 0 : sStored.back().size()) << " bytes";
                } else {
                    EXPECT_EQ(sReturn, SQL_ERROR);
                    EXPECT_EQ(stateOf(mStmt), "22001") << diagOf(SQL_HANDLE_STMT, mStmt);
                    EXPECT_EQ(sStatus, SQL_ROW_ERROR);
                    EXPECT_EQ(sStored, std::vector<std::string>{"first"});
                }
            }
        }
    }
}

/* ==== names and values cannot change the generated SQL ==== */

class SetPosNames : public SetPosTest {
protected:
    std::string initSql() const override
    {
        return "CREATE TABLE \"t\"\"x\" (id INTEGER PRIMARY KEY, \"a\"\"b\" INTEGER, \"c'--\" VARCHAR(40));"
               "CREATE TABLE t (id INTEGER);"
               "INSERT INTO \"t\"\"x\" VALUES (1, 10, 'one'), (2, 20, 'two'), (3, 30, 'three');"
               "INSERT INTO t VALUES (1);";
    }
};

// A table named t"x with columns a"b and c'--: UPDATE, DELETE and ADD change exactly
// their rows, and a value that reads like SQL is stored as text.
TEST_F(SetPosNames, QuotedNamesAndHostileValuesStayData)
{
    open(true, "SELECT \"a\"\"b\", \"c'--\" FROM \"t\"\"x\" ORDER BY id");
    mNumbers[0] = 11;
    setText(0, "'; DROP TABLE t --");
    ASSERT_EQ(SQLSetPos(mStmt, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    ASSERT_EQ(SQLSetPos(mStmt, 2, SQL_DELETE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    mNumbers[2] = 40;
    setText(2, "x\" --");
    ASSERT_EQ(SQLSetPos(mStmt, 3, SQL_ADD, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    EXPECT_EQ(rows("SELECT id || ':' || \"a\"\"b\" || ':' || \"c'--\" FROM \"t\"\"x\" ORDER BY id"),
              (std::vector<std::string>{"1:11:'; DROP TABLE t --", "3:30:three", "4:40:x\" --"}));
    EXPECT_EQ(rows("SELECT count(*) FROM t"), std::vector<std::string>{"1"});
}

// A table name that cannot be quoted within the driver's 86 characters: nothing is sent.
class SetPosLongName : public SetPosTest {
protected:
    std::string initSql() const override
    {
        return "CREATE TABLE " + name() + " (a INTEGER PRIMARY KEY, n INTEGER, b VARCHAR(20));"
               "INSERT INTO " + name() + " VALUES (1, 10, 'one');";
    }
    static std::string name() { return "t" + std::string(85, 'x'); }
};

TEST_F(SetPosLongName, ANameTooLongToQuoteIsRefused)
{
    open(true, ("SELECT n, b FROM " + name()).c_str());
    size_t sSent = mServer->messageLog().size();
    for (SQLUSMALLINT sOperation : {SQL_UPDATE, SQL_DELETE, SQL_ADD}) {
        EXPECT_EQ(SQLSetPos(mStmt, 1, sOperation, SQL_LOCK_NO_CHANGE), SQL_ERROR);
        EXPECT_EQ(stateOf(mStmt), "HY010");
    }
    EXPECT_EQ(mServer->messageLog().size(), sSent);
}

/* ==== SQLBulkOperations ==== */

// The SetPos cursor with its bookmarks bound as column 0, 4 bytes each or, with
// variable-length bookmarks, 8.
class BulkTest : public SetPosTest {
protected:
    void openWithBookmarks(bool aWide)
    {
        ASSERT_EQ(setAttr(SQL_ATTR_USE_BOOKMARKS, aWide ? SQL_UB_VARIABLE : SQL_UB_ON), SQL_SUCCESS);
        mWide = aWide;
        ASSERT_EQ(SQLBindCol(mStmt, 0, aWide ? SQL_C_VARBOOKMARK : SQL_C_BOOKMARK, mBookmarks.data(), aWide ? 8 : 4,
                             nullptr),
                  SQL_SUCCESS)
            << diagOf(SQL_HANDLE_STMT, mStmt);
        open();
    }

    // The rowset becomes aMarks.size() rows naming these bookmarks.
    void setBookmarks(const std::vector<int64_t> &aMarks)
    {
        ASSERT_EQ(setAttr(SQL_ATTR_ROW_ARRAY_SIZE, aMarks.size()), SQL_SUCCESS);
        for (size_t i = 0; i < aMarks.size(); i++) {
            if (mWide) {
                memcpy(mBookmarks.data() + i * 8, &aMarks[i], 8);
            } else {
                int32_t sShort = (int32_t)aMarks[i];
                memcpy(mBookmarks.data() + i * 4, &sShort, 4);
            }
        }
    }

    std::array<uint8_t, 8 * kRowset> mBookmarks{};
    bool                             mWide = false;
};

TEST_F(BulkTest, DeleteByBookmarkDeletesTheNamedRows)
{
    for (bool sWide : {false, true}) {
        SCOPED_TRACE(sWide ? "8-byte bookmarks" : "4-byte bookmarks");
        (void)rows("DELETE FROM k");
        (void)rows("INSERT INTO k VALUES (1, 10, 'one'), (2, 20, 'two'), (3, 30, 'three'), (4, 40, 'four'),"
                   " (5, 50, 'five')");
        ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, mStmt), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mDbc, &mStmt), SQL_SUCCESS);
        openWithBookmarks(sWide);
        setBookmarks({3, 1});
        mStatus.fill(9);
        ASSERT_EQ(SQLBulkOperations(mStmt, SQL_DELETE_BY_BOOKMARK), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
        EXPECT_EQ(statuses(2), "11");
        EXPECT_EQ(rows("SELECT group_concat(a) FROM (SELECT a FROM k ORDER BY a)"), std::vector<std::string>{"2,4,5"});
    }
}

// A bookmark outside 1 to the key count fails the whole call before anything is sent.
TEST_F(BulkTest, BadBookmarksFailBeforeAnythingIsSent)
{
    for (bool sWide : {false, true}) {
        for (int64_t sBad : {int64_t{0}, int64_t{6}, int64_t{0x100000002}}) {
            SCOPED_TRACE(std::string(sWide ? "8-byte " : "4-byte ") + std::to_string(sBad));
            ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, mStmt), SQL_SUCCESS);
            ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mDbc, &mStmt), SQL_SUCCESS);
            openWithBookmarks(sWide);
            setBookmarks({2, sBad});
            size_t sSent = mServer->messageLog().size();
            for (SQLSMALLINT sOperation : {SQL_DELETE_BY_BOOKMARK, SQL_UPDATE_BY_BOOKMARK}) {
                // 0x100000002 read as 4 bytes is bookmark 2: only the wide reading refuses it.
                SQLRETURN sExpected = !sWide && sBad > 0xFFFFFFFF ? SQL_SUCCESS : SQL_ERROR;
                if (sExpected == SQL_SUCCESS) {
                    continue;
                }
                EXPECT_EQ(SQLBulkOperations(mStmt, sOperation), SQL_ERROR);
                EXPECT_EQ(stateOf(mStmt), "HY111");
            }
            EXPECT_EQ(mServer->messageLog().size(), sSent);
            EXPECT_EQ(table().size(), 5u);
        }
    }
}

TEST_F(BulkTest, UpdateByBookmarkChangesTheNamedRows)
{
    openWithBookmarks(true);
    setBookmarks({5, 2});
    mNumbers[0] = 55;
    setText(0, "FIVE");
    mNumbers[1] = 22;
    setText(1, "TWO");
    ASSERT_EQ(SQLBulkOperations(mStmt, SQL_UPDATE_BY_BOOKMARK), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    EXPECT_EQ(statuses(2), "22");
    EXPECT_EQ(table(), (std::vector<std::string>{"1:10:one", "2:22:TWO", "3:30:three", "4:40:four", "5:55:FIVE"}));
}

// Fetch by bookmark: a row deleted since the keys were read is a hole, a warning
// without a row status array.
TEST_F(BulkTest, FetchByBookmarkShowsHoles)
{
    openWithBookmarks(false);
    (void)rows("DELETE FROM k WHERE a = 2");
    setBookmarks({4, 2});
    mTexts = {};
    mStatus.fill(9);
    ASSERT_EQ(SQLBulkOperations(mStmt, SQL_FETCH_BY_BOOKMARK), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    EXPECT_STREQ(mTexts[0].data(), "four");
    EXPECT_EQ(mStatus[1], SQL_ROW_DELETED);
    ASSERT_EQ(setAttr(SQL_ATTR_ROW_STATUS_PTR, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLBulkOperations(mStmt, SQL_FETCH_BY_BOOKMARK), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(stateOf(mStmt), "24519");
}

// On a static cursor the rows come from the row cache: a bookmark past the rows it
// holds stops the call there, the rows before it delivered.
TEST_F(BulkTest, FetchByBookmarkOnAStaticCursorReadsTheCache)
{
    ASSERT_EQ(setAttr(SQL_ATTR_USE_BOOKMARKS, SQL_UB_ON), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(mStmt, 0, SQL_C_BOOKMARK, mBookmarks.data(), 4, nullptr), SQL_SUCCESS);
    open(false);
    setBookmarks({5, 1, 3});
    mTexts = {};
    ASSERT_EQ(SQLBulkOperations(mStmt, SQL_FETCH_BY_BOOKMARK), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    EXPECT_STREQ(mTexts[0].data(), "five");
    EXPECT_STREQ(mTexts[1].data(), "one");
    EXPECT_STREQ(mTexts[2].data(), "three");
    setBookmarks({2, 9});
    mTexts = {};
    EXPECT_EQ(SQLBulkOperations(mStmt, SQL_FETCH_BY_BOOKMARK), SQL_ERROR);
    EXPECT_EQ(stateOf(mStmt), "HY111");
    EXPECT_STREQ(mTexts[0].data(), "two");
}

// SQL_ADD of a thousand rows is one execution.
TEST_F(BulkTest, AddOfAThousandRowsIsOneExecution)
{
    open();
    constexpr uint32_t       kRows = 1000;
    std::vector<SQLINTEGER>  sNumbers(kRows);
    std::vector<SQLLEN>      sNumberInd(kRows, 0);
    std::vector<char>        sTexts(kRows * 20);
    std::vector<SQLLEN>      sTextInd(kRows, SQL_NTS);
    std::vector<SQLUSMALLINT> sStatus(kRows, 9);
    for (uint32_t i = 0; i < kRows; i++) {
        sNumbers[i] = (SQLINTEGER)(1000 + i);
        snprintf(sTexts.data() + i * 20, 20, "added %u", i);
    }
    ASSERT_EQ(SQLBindCol(mStmt, 1, SQL_C_SLONG, sNumbers.data(), 0, sNumberInd.data()), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(mStmt, 2, SQL_C_CHAR, sTexts.data(), 20, sTextInd.data()), SQL_SUCCESS);
    ASSERT_EQ(setAttr(SQL_ATTR_ROW_STATUS_PTR, reinterpret_cast<uintptr_t>(sStatus.data())), SQL_SUCCESS);
    ASSERT_EQ(setAttr(SQL_ATTR_ROW_ARRAY_SIZE, kRows), SQL_SUCCESS);
    uint32_t sExecutes = mServer->opCount(sql::kOpExecuteV2);
    ASSERT_EQ(SQLBulkOperations(mStmt, SQL_ADD), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    EXPECT_EQ(mServer->opCount(sql::kOpExecuteV2) - sExecutes, 1u);
    EXPECT_EQ(std::count(sStatus.begin(), sStatus.end(), SQL_ROW_ADDED), (long)kRows);
    EXPECT_EQ(rows("SELECT count(*), sum(n) FROM k WHERE b LIKE 'added %'"),
              std::vector<std::string>{"1000|1499500"});
}

TEST_F(BulkTest, RefusalsSendNothing)
{
    struct Case {
        const char *mWhat;
        bool        mUpdatable;
        bool        mBookmarks;
        bool        mExtraColumn;  // a column bound past the result's two
        bool        mNoResult;     // the statement ran an INSERT
        SQLSMALLINT mOperation;
        const char *mState;
    };
    const Case sCases[] = {
        {"no result set", true, true, false, true, SQL_ADD, "24000"},
        {"an unknown operation", true, true, false, false, 8, "HY092"},
        {"add on a read-only cursor", false, false, false, false, SQL_ADD, "HY092"},
        {"delete by bookmark without bookmarks", true, false, false, false, SQL_DELETE_BY_BOOKMARK, "HY092"},
        {"fetch by bookmark without bookmarks", true, false, false, false, SQL_FETCH_BY_BOOKMARK, "HY092"},
        {"add with a column bound past the result", true, false, true, false, SQL_ADD, "07009"},
    };
    for (const Case &sCase : sCases) {
        SCOPED_TRACE(sCase.mWhat);
        ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, mStmt), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mDbc, &mStmt), SQL_SUCCESS);
        if (sCase.mBookmarks) {
            ASSERT_EQ(setAttr(SQL_ATTR_USE_BOOKMARKS, SQL_UB_ON), SQL_SUCCESS);
            ASSERT_EQ(SQLBindCol(mStmt, 0, SQL_C_BOOKMARK, mBookmarks.data(), 4, nullptr), SQL_SUCCESS);
        }
        open(sCase.mUpdatable);
        SQLINTEGER sExtra = 0;
        if (sCase.mExtraColumn) {
            ASSERT_EQ(SQLBindCol(mStmt, 3, SQL_C_SLONG, &sExtra, 0, nullptr), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
        }
        if (sCase.mNoResult) {
            ASSERT_EQ(SQLFreeStmt(mStmt, SQL_CLOSE), SQL_SUCCESS);
            ASSERT_EQ(SQLExecDirect(mStmt, text("UPDATE k SET n = n WHERE a = 1"), SQL_NTS), SQL_SUCCESS);
        }
        size_t sSent = mServer->messageLog().size();
        EXPECT_EQ(SQLBulkOperations(mStmt, sCase.mOperation), SQL_ERROR);
        EXPECT_EQ(stateOf(mStmt), sCase.mState);
        EXPECT_EQ(mServer->messageLog().size(), sSent);
        EXPECT_EQ(table().size(), 5u);
    }
}

/* ==== the rows a rowset shows, and what a change through the cursor answers ==== */

// An edit's a that leaves the column out of the change.
constexpr SQLINTEGER kLeftOut = -1;

// A keyset-driven, updatable cursor with bookmarks over s: 50 rows, a from 1, n = 10 a,
// b = 'r' a. Each case fetches the first rowset of five rows, maybe then a rowset by
// bookmarks, edits the buffers and makes one call; the table is read afterwards on a
// second connection.
class ShownRowsTest : public StatementTest {
protected:
    static constexpr uint32_t kMaxRows = 5;
    static constexpr int      kTableRows = 50;

    std::string initSql() const override { return "CREATE TABLE s (a INTEGER PRIMARY KEY, n INTEGER, b VARCHAR(20));"; }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StatementTest::SetUp());
        mReader = connect();
    }

    void fillTable()
    {
        (void)rows("DELETE FROM s");
        (void)rows("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 50)"
                   " INSERT INTO s SELECT i, 10 * i, 'r' || i FROM c");
    }

    SQLRETURN setAttr(SQLINTEGER aAttribute, uintptr_t aValue)
    {
        return SQLSetStmtAttr(mStmt, aAttribute, reinterpret_cast<SQLPOINTER>(aValue), 0);
    }

    // A fresh statement whose cursor is on the first rowset of five rows, every row (and
    // key) read once so that every bookmark is valid; aKeyset false gives a static,
    // read-only cursor.
    void open(bool aKeyset = true)
    {
        renewStatement();
        ASSERT_NO_FATAL_FAILURE(chooseCursor(mStmt, aKeyset));
        ASSERT_EQ(setAttr(SQL_ATTR_USE_BOOKMARKS, SQL_UB_ON), SQL_SUCCESS);
        ASSERT_EQ(setAttr(SQL_ATTR_ROW_ARRAY_SIZE, kMaxRows), SQL_SUCCESS);
        ASSERT_EQ(setAttr(SQL_ATTR_ROW_STATUS_PTR, reinterpret_cast<uintptr_t>(mStatus.data())), SQL_SUCCESS);
        ASSERT_EQ(SQLBindCol(mStmt, 0, SQL_C_BOOKMARK, mMarks.data(), 4, nullptr), SQL_SUCCESS);
        ASSERT_EQ(SQLBindCol(mStmt, 1, SQL_C_SLONG, mA.data(), 0, mAInd.data()), SQL_SUCCESS);
        ASSERT_EQ(SQLBindCol(mStmt, 2, SQL_C_SLONG, mN.data(), 0, mNInd.data()), SQL_SUCCESS);
        ASSERT_EQ(SQLBindCol(mStmt, 3, SQL_C_CHAR, mB.data(), 20, mBInd.data()), SQL_SUCCESS);
        ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(mStmt, text("SELECT a, n, b FROM s ORDER BY a"), SQL_NTS)))
            << stmtDiag();
        ASSERT_EQ(SQLFetchScroll(mStmt, SQL_FETCH_LAST, 0), SQL_SUCCESS) << stmtDiag();
        ASSERT_EQ(SQLFetchScroll(mStmt, SQL_FETCH_FIRST, 0), SQL_SUCCESS) << stmtDiag();
        ASSERT_EQ(mA[2], 3);
    }

    // The rowset becomes the rows aMarks name, fetched by their bookmarks, and shows them.
    void fetchByBookmarks(const std::vector<int32_t> &aMarks)
    {
        ASSERT_EQ(setAttr(SQL_ATTR_ROW_ARRAY_SIZE, aMarks.size()), SQL_SUCCESS);
        std::copy(aMarks.begin(), aMarks.end(), mMarks.begin());
        ASSERT_EQ(SQLBulkOperations(mStmt, SQL_FETCH_BY_BOOKMARK), SQL_SUCCESS) << stmtDiag();
        for (size_t i = 0; i < aMarks.size(); i++) {
            ASSERT_EQ(mA[i], aMarks[i]) << "row " << i + 1;
            ASSERT_EQ(mStatus[i], SQL_ROW_SUCCESS) << "row " << i + 1;
        }
    }

    void setRow(uint32_t aRow, SQLINTEGER aA, SQLINTEGER aN, const char *aB)
    {
        mA[aRow] = aA;
        mAInd[aRow] = aA == kLeftOut ? SQL_COLUMN_IGNORE : 0;
        mN[aRow] = aN;
        mNInd[aRow] = 0;
        snprintf(mB[aRow].data(), mB[aRow].size(), "%s", aB);
        mBInd[aRow] = SQL_NTS;
    }

    std::string statuses(size_t aRows) const
    {
        std::string sOut;
        for (size_t i = 0; i < aRows; i++) {
            sOut += std::to_string(mStatus[i]);
        }
        return sOut;
    }

    // The table as the second connection reads it, "a:n:b" a row.
    std::vector<std::string> table() { return rowsOn(mReader, "SELECT a || ':' || n || ':' || b FROM s ORDER BY a"); }

    // The table as filled, with aChanges: "a:n:b" replaces row a (or adds it), "-a" deletes it.
    static std::vector<std::string> tableWith(const std::vector<std::string> &aChanges)
    {
        std::map<int, std::string> sRows;
        for (int a = 1; a <= kTableRows; a++) {
            sRows[a] = std::to_string(a) + ":" + std::to_string(10 * a) + ":r" + std::to_string(a);
        }
        for (const std::string &sChange : aChanges) {
            if (sChange[0] == '-') {
                sRows.erase(std::stoi(sChange.substr(1)));
            } else {
                sRows[std::stoi(sChange)] = sChange;
            }
        }
        std::vector<std::string> sOut;
        for (const auto &sRow : sRows) {
            sOut.push_back(sRow.second);
        }
        return sOut;
    }

    SQLHDBC                                    mReader = nullptr;
    std::array<int32_t, kMaxRows>              mMarks{};
    std::array<SQLINTEGER, kMaxRows>           mA{};
    std::array<SQLLEN, kMaxRows>               mAInd{};
    std::array<SQLINTEGER, kMaxRows>           mN{};
    std::array<SQLLEN, kMaxRows>               mNInd{};
    std::array<std::array<char, 20>, kMaxRows> mB{};
    std::array<SQLLEN, kMaxRows>               mBInd{};
    std::array<SQLUSMALLINT, kMaxRows>         mStatus{};
};

// The call a case makes: SQLSetPos on a row (0 for the rowset) or SQLBulkOperations.
struct CursorCall {
    bool         mBulk;
    SQLUSMALLINT mRow;
    SQLUSMALLINT mOperation;
};

struct RowEdit {
    uint32_t    mRow;  // from 0
    SQLINTEGER  mA;    // or kLeftOut
    SQLINTEGER  mN;
    const char *mB;
};

constexpr SQLLEN kNotCounted = -99;

struct ShownCase {
    const char              *mName;
    std::vector<int32_t>     mMarks;      // the rowset fetched by these bookmarks first; none: the first rowset
    const char              *mMeanwhile;  // what another connection runs before the call
    std::vector<RowEdit>     mEdits;
    CursorCall               mCall;
    SQLRETURN                mReturn;
    std::string              mStatuses;   // of the rowset's rows
    std::vector<std::string> mRecords;    // "row STATE message"
    SQLLEN                   mRowCount;   // SQLRowCount after the call, or kNotCounted
    std::vector<std::string> mChanged;    // the table's rows the call (and the other connection) changed
    std::vector<std::string> mShown = {};  // b of each rowset row after the call; none: not read
    uint32_t                 mRowset = 0; // the rowset size for the call when no bookmarks are fetched
};

const std::string kRowError = " 01S01 Error(s) in row(s)";

// After a fetch by bookmarks (scattered, one named twice), SQLSetPos acts on the rows the
// rowset shows, not on the rows at the cursor's position: a = 3 and a = 1 stay as they
// are. A change that leaves a row unchanged (its row gone, or already deleted by the row
// that named it first) fails that row alone: SQL_ROW_ERROR, an 01S01 record naming it,
// and SQL_SUCCESS_WITH_INFO while another row changed, SQL_ERROR when none did; never
// SQL_NO_DATA. SQLRowCount answers the rows the change affected.
TEST_F(ShownRowsTest, ChangesActOnTheRowsTheRowsetShowsAndAnswerForEachRow)
{
    const std::vector<int32_t> kShown = {40, 7, 23, 7, 2};
    // Every shown row edited: a = 7 shows twice and keeps the last edit.
    const std::vector<RowEdit>     kShownEdited = {{0, 40, 1000, "u0"}, {1, 7, 1001, "u1"}, {2, 23, 1002, "u2"},
                                                   {3, 7, 1003, "u3"}, {4, 2, 1004, "u4"}};
    const std::vector<std::string> kShownChanged = {"40:1000:u0", "7:1003:u3", "23:1002:u2", "2:1004:u4"};
    const std::vector<std::string> kShownDeleted = {"-40", "-7", "-23", "-2"};
    // The first five rows edited.
    const std::vector<RowEdit> kFirstEdited = {{0, 1, 11, "u"}, {1, 2, 12, "u"}, {2, 3, 13, "u"}, {3, 4, 14, "u"},
                                               {4, 5, 15, "u"}};
    const std::vector<ShownCase> kCases = {
        {"update of row 3", kShown, "", {{2, kLeftOut, 777, "e23"}}, {false, 3, SQL_UPDATE}, SQL_SUCCESS, "00200", {},
         1, {"23:777:e23"}},
        {"delete of row 1", kShown, "", {}, {false, 1, SQL_DELETE}, SQL_SUCCESS, "10000", {}, 1, {"-40"}},
        {"update of the rowset", kShown, "", kShownEdited, {false, 0, SQL_UPDATE}, SQL_SUCCESS, "22222", {}, 5,
         kShownChanged},
        {"delete of the rowset", kShown, "", {}, {false, 0, SQL_DELETE}, SQL_SUCCESS_WITH_INFO, "11151",
         {"4" + kRowError}, 4, kShownDeleted},
        {"refresh of row 3", kShown, "UPDATE s SET b = 'x' || a WHERE a IN (3, 23, 40)", {}, {false, 3, SQL_REFRESH},
         SQL_SUCCESS, "00200", {}, kNotCounted, {"3:30:x3", "23:230:x23", "40:400:x40"},
         {"r40", "r7", "x23", "r7", "r2"}},
        {"refresh of the rowset", kShown, "UPDATE s SET b = 'x' || a WHERE a IN (1, 7, 40); DELETE FROM s WHERE a = 2",
         {}, {false, 0, SQL_REFRESH}, SQL_SUCCESS, "22221", {}, kNotCounted,
         {"1:10:x1", "7:70:x7", "40:400:x40", "-2"}, {"x40", "x7", "r23", "x7", "r2"}},
        {"update by bookmark", kShown, "", kShownEdited, {true, 0, SQL_UPDATE_BY_BOOKMARK}, SQL_SUCCESS, "22222", {}, 5,
         kShownChanged},
        {"delete by bookmark", kShown, "", {}, {true, 0, SQL_DELETE_BY_BOOKMARK}, SQL_SUCCESS_WITH_INFO, "11151",
         {"4" + kRowError}, 4, kShownDeleted},
        // Another connection deleted a row after the fetch.
        {"update by bookmark of a row gone", {1, 2, 3, 4, 5}, "DELETE FROM s WHERE a = 3", kFirstEdited,
         {true, 0, SQL_UPDATE_BY_BOOKMARK}, SQL_SUCCESS_WITH_INFO, "22522", {"3" + kRowError}, 4,
         {"1:11:u", "2:12:u", "-3", "4:14:u", "5:15:u"}},
        {"delete by bookmark of a row gone", {1, 2, 3, 4, 5}, "DELETE FROM s WHERE a = 3", {},
         {true, 0, SQL_DELETE_BY_BOOKMARK}, SQL_SUCCESS_WITH_INFO, "11511", {"3" + kRowError}, 4,
         {"-1", "-2", "-3", "-4", "-5"}},
        {"delete by bookmark of rows all gone", {1, 2}, "DELETE FROM s WHERE a IN (1, 2)", {},
         {true, 0, SQL_DELETE_BY_BOOKMARK}, SQL_ERROR, "55", {"1" + kRowError, "2" + kRowError}, 0, {"-1", "-2"}},
        {"update of the rowset with a row gone", {}, "DELETE FROM s WHERE a = 2", kFirstEdited,
         {false, 0, SQL_UPDATE}, SQL_SUCCESS_WITH_INFO, "25222", {"2" + kRowError}, 4,
         {"1:11:u", "-2", "3:13:u", "4:14:u", "5:15:u"}},
        {"delete of a row gone", {}, "DELETE FROM s WHERE a = 2", {}, {false, 2, SQL_DELETE}, SQL_ERROR, "05000",
         {"2" + kRowError}, 0, {"-2"}},
        // Changes of the first rowset, and adds.
        {"update of row 2", {}, "", {{1, 2, 22, "two"}}, {false, 2, SQL_UPDATE}, SQL_SUCCESS, "02000", {}, 1,
         {"2:22:two"}},
        {"add of row 4", {}, "", {{3, 60, 600, "new"}}, {false, 4, SQL_ADD}, SQL_SUCCESS, "00040", {}, 1,
         {"60:600:new"}},
        {"bulk add of three rows", {}, "", {{0, 61, 1, "a"}, {1, 62, 2, "b"}, {2, 63, 3, "c"}},
         {true, 0, SQL_ADD}, SQL_SUCCESS, "444", {}, 3, {"61:1:a", "62:2:b", "63:3:c"}, {}, 3},
        {"bulk add of three rows, one there already", {}, "", {{0, 61, 1, "a"}, {1, 2, 2, "b"}, {2, 63, 3, "c"}},
         {true, 0, SQL_ADD}, SQL_SUCCESS_WITH_INFO, "454", {"2 23000 UNIQUE constraint failed: s.a", "2" + kRowError},
         2, {"61:1:a", "63:3:c"}, {}, 3},
    };
    for (const ShownCase &sCase : kCases) {
        SCOPED_TRACE(sCase.mName);
        fillTable();
        ASSERT_NO_FATAL_FAILURE(open());
        if (!sCase.mMarks.empty()) {
            ASSERT_NO_FATAL_FAILURE(fetchByBookmarks(sCase.mMarks));
        } else if (sCase.mRowset != 0) {
            ASSERT_EQ(setAttr(SQL_ATTR_ROW_ARRAY_SIZE, sCase.mRowset), SQL_SUCCESS);
        }
        size_t sRows = !sCase.mMarks.empty() ? sCase.mMarks.size() : sCase.mRowset != 0 ? sCase.mRowset : kMaxRows;
        if (*sCase.mMeanwhile != '\0') {
            SQLHSTMT sOther = nullptr;
            ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mReader, &sOther), SQL_SUCCESS);
            std::string sSql = sCase.mMeanwhile;
            for (size_t sStart = 0; sStart < sSql.size();) {
                size_t      sEnd = std::min(sSql.find(';', sStart), sSql.size());
                std::string sOne = sSql.substr(sStart, sEnd - sStart);
                EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(sOther, text(sOne.c_str()), SQL_NTS)))
                    << sOne << ": " << diagOf(SQL_HANDLE_STMT, sOther);
                sStart = sEnd + 1;
            }
            EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sOther), SQL_SUCCESS);
        }
        for (const RowEdit &sEdit : sCase.mEdits) {
            setRow(sEdit.mRow, sEdit.mA, sEdit.mN, sEdit.mB);
        }
        std::fill(mStatus.begin(), mStatus.end(), SQL_ROW_SUCCESS);
        SQLRETURN sReturn = sCase.mCall.mBulk
                                ? SQLBulkOperations(mStmt, sCase.mCall.mOperation)
                                : SQLSetPos(mStmt, sCase.mCall.mRow, sCase.mCall.mOperation, SQL_LOCK_NO_CHANGE);
        EXPECT_EQ(sReturn, sCase.mReturn) << stmtDiag();
        EXPECT_EQ(statuses(sRows), sCase.mStatuses);
        EXPECT_EQ(records(), sCase.mRecords);
        if (sCase.mRowCount != kNotCounted) {
            SQLLEN sCount = -7;
            EXPECT_EQ(SQLRowCount(mStmt, &sCount), SQL_SUCCESS);
            EXPECT_EQ(sCount, sCase.mRowCount);
        }
        for (size_t i = 0; i < sCase.mShown.size(); i++) {
            EXPECT_STREQ(mB[i].data(), sCase.mShown[i].c_str()) << "row " << i + 1;
        }
        EXPECT_EQ(table(), tableWith(sCase.mChanged));
    }
}

// SQLGetData reads the row that the current row of a rowset fetched by bookmarks shows, on
// a keyset-driven cursor (read again from the server) and on a static one (its rows as
// fetched); a scroll gives the rowset back to the cursor, and SQLSetPos then acts on the
// rows at its new position.
TEST_F(ShownRowsTest, GetDataReadsTheShownRowsUntilTheCursorMovesAgain)
{
    for (bool sKeyset : {true, false}) {
        SCOPED_TRACE(sKeyset ? "keyset-driven" : "static");
        fillTable();
        ASSERT_NO_FATAL_FAILURE(open(sKeyset));
        ASSERT_NO_FATAL_FAILURE(fetchByBookmarks({40, 7, 23, 7, 2}));
        (void)rows("UPDATE s SET b = 'x' || a WHERE a IN (3, 23)");
        for (SQLUSMALLINT sRow : {3, 1, 4, 5, 2}) {
            SCOPED_TRACE(sRow);
            ASSERT_EQ(SQLSetPos(mStmt, sRow, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << stmtDiag();
            SQLINTEGER sA = -1;
            char       sB[20] = "";
            SQLLEN     sLength = 0;
            ASSERT_EQ(SQLGetData(mStmt, 1, SQL_C_SLONG, &sA, 0, nullptr), SQL_SUCCESS) << stmtDiag();
            ASSERT_EQ(SQLGetData(mStmt, 3, SQL_C_CHAR, sB, sizeof(sB), &sLength), SQL_SUCCESS) << stmtDiag();
            EXPECT_EQ(sA, mMarks[sRow - 1]);
            // The keyset-driven cursor reads current values; the static one its own.
            std::string sExpected = (sKeyset && sA == 23 ? "x" : "r") + std::to_string(sA);
            EXPECT_EQ(sB, sExpected);
        }
        ASSERT_EQ(SQLFetchScroll(mStmt, SQL_FETCH_NEXT, 0), SQL_SUCCESS) << stmtDiag();
        EXPECT_EQ(mA[0], 6);
        ASSERT_EQ(SQLSetPos(mStmt, 2, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << stmtDiag();
        SQLINTEGER sA = -1;
        ASSERT_EQ(SQLGetData(mStmt, 1, SQL_C_SLONG, &sA, 0, nullptr), SQL_SUCCESS) << stmtDiag();
        EXPECT_EQ(sA, 7);
        if (sKeyset) {
            mN[0] = 66;
            ASSERT_EQ(SQLSetPos(mStmt, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << stmtDiag();
            EXPECT_EQ(table(), tableWith({"3:30:x3", "23:230:x23", "6:66:r6"}));
        }
    }
}

/* ==== rowsets wider than one parameter list ==== */

// r: kWideRows narrow rows, a from 1 and n = 10 a. A keyset refetch binds a key per row and
// one parameter list carries 1637 of them, so the rowsets here are one list, one row past
// it and two lists and one row.
constexpr uint32_t kWideRows = 3275;

// What a case makes of n, from a.
int64_t tenTimes(int64_t aA) { return 10 * aA; }
int64_t negated(int64_t aA) { return -10 * aA; }
int64_t sevenTimesAndOne(int64_t aA) { return 7 * aA + 1; }
int64_t minusA(int64_t aA) { return -aA; }
int64_t tenTimesAndOne(int64_t aA) { return 10 * aA + 1; }

enum class Operation { Refresh, UpdateThenRead, UpdateByBookmark, DeleteByBookmark, FetchByBookmark };
constexpr const char *kOperationNames[] = {"refresh", "update then read again", "update by bookmark",
                                           "delete by bookmark", "fetch by bookmark"};

struct WideCase {
    uint32_t  mRows;
    Operation mOperation;
    bool      mStatic = false;   // a static, read-only cursor: the rows it fetched
    uint32_t  mPrefetch = 0;     // rows a fetch of the cursor asks for (0: the default)
    bool      mRowWise = false;  // the rowset bound row by row, not column by column
    bool      mBeside = false;   // another statement has an asynchronous fetch outstanding
};

// One row of a rowset bound row by row.
struct WideRow {
    int64_t    mBookmark;
    SQLINTEGER mA;
    SQLLEN     mAInd;
    SQLINTEGER mN;
    SQLLEN     mNInd;
};

class WideRowsetTest : public ApiTest {
protected:

    std::string initSql() const override { return "CREATE TABLE r (a INTEGER, n INTEGER);" + fillSql(); }

    static std::string fillSql()
    {
        return "WITH RECURSIVE s(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM s WHERE x < " +
               std::to_string(kWideRows) + ") INSERT INTO r SELECT x, 10 * x FROM s;";
    }

    std::vector<std::string> rows(const std::string &aSql) { return sqliteRows(mServer->databasePath(), aSql); }

    // r as "a:n" rows in a's order.
    std::vector<std::string> table() { return rows("SELECT a || ':' || n FROM r ORDER BY a"); }

    // r as the fixture made it, then aChange(a) for the rows from 1 to aLast; aGone
    // rows are left out.
    static std::vector<std::string> expectedTable(uint32_t aLast, int64_t (*aChange)(int64_t), bool aGone)
    {
        std::vector<std::string> sOut;
        for (int64_t a = 1; a <= (int64_t)kWideRows; a++) {
            if (a <= (int64_t)aLast && aGone) {
                continue;
            }
            sOut.push_back(std::to_string(a) + ":" + std::to_string(a <= (int64_t)aLast ? aChange(a) : 10 * a));
        }
        return sOut;
    }

    // r as the fixture made it, and on a connection of its own the case's cursor over it:
    // keyset-driven and updatable, or static and read-only, 8-byte bookmarks bound as
    // column 0, its first rowset fetched.
    void open(const WideCase &aCase)
    {
        const uint32_t sRows = aCase.mRows;
        const bool     sStatic = aCase.mStatic;
        (void)rows("DELETE FROM r");
        (void)rows(fillSql());
        ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, mStmt), SQL_SUCCESS);
        mDbc = connect();
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mDbc, &mStmt), SQL_SUCCESS);
        mA.assign(sRows, -1);
        mN.assign(sRows, -1);
        mAInd.assign(sRows, 0);
        mNInd.assign(sRows, 0);
        mStatus.assign(sRows, 9);
        mBookmarks.assign(sRows, 0);
        ASSERT_TRUE(
            SQL_SUCCEEDED(setAttr(SQL_ATTR_CURSOR_TYPE, sStatic ? SQL_CURSOR_STATIC : SQL_CURSOR_KEYSET_DRIVEN)));
        ASSERT_TRUE(SQL_SUCCEEDED(setAttr(SQL_ATTR_CONCURRENCY, sStatic ? SQL_CONCUR_READ_ONLY : SQL_CONCUR_ROWVER)));
        ASSERT_EQ(setAttr(ZEPHALON_PREFETCH_ROWS, aCase.mPrefetch), SQL_SUCCESS);
        ASSERT_EQ(setAttr(SQL_ATTR_USE_BOOKMARKS, SQL_UB_VARIABLE), SQL_SUCCESS);
        ASSERT_EQ(setAttr(SQL_ATTR_ROW_ARRAY_SIZE, sRows), SQL_SUCCESS);
        ASSERT_EQ(setAttr(SQL_ATTR_ROW_STATUS_PTR, reinterpret_cast<uintptr_t>(mStatus.data())), SQL_SUCCESS);
        mRowWise = aCase.mRowWise;
        if (mRowWise) {
            mRowBuffer.assign(sRows, WideRow{});
            WideRow &sFirst = mRowBuffer[0];
            ASSERT_EQ(setAttr(SQL_ATTR_ROW_BIND_TYPE, sizeof(WideRow)), SQL_SUCCESS);
            ASSERT_EQ(SQLBindCol(mStmt, 0, SQL_C_VARBOOKMARK, &sFirst.mBookmark, 8, nullptr), SQL_SUCCESS);
            ASSERT_EQ(SQLBindCol(mStmt, 1, SQL_C_SLONG, &sFirst.mA, 0, &sFirst.mAInd), SQL_SUCCESS);
            ASSERT_EQ(SQLBindCol(mStmt, 2, SQL_C_SLONG, &sFirst.mN, 0, &sFirst.mNInd), SQL_SUCCESS);
        } else {
            ASSERT_EQ(SQLBindCol(mStmt, 0, SQL_C_VARBOOKMARK, mBookmarks.data(), 8, nullptr), SQL_SUCCESS);
            ASSERT_EQ(SQLBindCol(mStmt, 1, SQL_C_SLONG, mA.data(), 0, mAInd.data()), SQL_SUCCESS);
            ASSERT_EQ(SQLBindCol(mStmt, 2, SQL_C_SLONG, mN.data(), 0, mNInd.data()), SQL_SUCCESS);
        }
        ASSERT_EQ(SQLExecDirect(mStmt, text("SELECT a, n FROM r ORDER BY a"), SQL_NTS), SQL_SUCCESS)
            << diagOf(SQL_HANDLE_STMT, mStmt);
        ASSERT_EQ(act([&] { return SQLFetchScroll(mStmt, SQL_FETCH_FIRST, 0); }), SQL_SUCCESS)
            << diagOf(SQL_HANDLE_STMT, mStmt);
        mBeside = nullptr;
        if (aCase.mBeside) {
            ASSERT_NO_FATAL_FAILURE(openBeside());
        }
        for (uint32_t i = 0; i < sRows; i++) {
            ASSERT_EQ(mA[i], (SQLINTEGER)i + 1) << i;
            ASSERT_EQ(mN[i], 10 * ((SQLINTEGER)i + 1)) << i;
            ASSERT_EQ(mBookmarks[i], (int64_t)i + 1) << i;
        }
    }

    SQLRETURN setAttr(SQLINTEGER aAttribute, uintptr_t aValue)
    {
        return SQLSetStmtAttr(mStmt, aAttribute, reinterpret_cast<SQLPOINTER>(aValue), 0);
    }

    // Runs a call on the bound rowset: bound row by row, the rows get the values the
    // case set before it, and the case reads what it left after it.
    template <typename Call> SQLRETURN act(Call aCall)
    {
        for (size_t i = 0; mRowWise && i < mRowBuffer.size(); i++) {
            mRowBuffer[i] = {mBookmarks[i], mA[i], mAInd[i], mN[i], mNInd[i]};
        }
        SQLRETURN sReturn = aCall();
        for (size_t i = 0; mRowWise && i < mRowBuffer.size(); i++) {
            const WideRow &sRow = mRowBuffer[i];
            mBookmarks[i] = sRow.mBookmark;
            mA[i] = sRow.mA;
            mAInd[i] = sRow.mAInd;
            mN[i] = sRow.mN;
            mNInd[i] = sRow.mNInd;
        }
        return sReturn;
    }

    // Another statement of the connection reads r forward only, with its next rows
    // asked for ahead: the case's calls read that reply first.
    void openBeside()
    {
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mDbc, &mBeside), SQL_SUCCESS);
        ASSERT_EQ(SQLSetStmtAttr(mBeside, ZEPHALON_PREFETCH_ROWS, reinterpret_cast<SQLPOINTER>(100), 0), SQL_SUCCESS);
        ASSERT_EQ(SQLSetStmtAttr(mBeside, ZEPHALON_PREFETCH_ASYNC, reinterpret_cast<SQLPOINTER>(1), 0), SQL_SUCCESS);
        ASSERT_EQ(SQLExecDirect(mBeside, text("SELECT a FROM r ORDER BY a"), SQL_NTS), SQL_SUCCESS)
            << diagOf(SQL_HANDLE_STMT, mBeside);
    }

    // The other statement reads every row r held when it ran, in order.
    void expectBesideRead()
    {
        SQLINTEGER sA = 0;
        ASSERT_EQ(SQLBindCol(mBeside, 1, SQL_C_SLONG, &sA, 0, nullptr), SQL_SUCCESS);
        SQLINTEGER sNext = 1;
        SQLRETURN  sReturn = SQL_SUCCESS;
        while ((sReturn = SQLFetch(mBeside)) == SQL_SUCCESS) {
            ASSERT_EQ(sA, sNext);
            sNext++;
        }
        EXPECT_EQ(sReturn, SQL_NO_DATA) << diagOf(SQL_HANDLE_STMT, mBeside);
        EXPECT_EQ(sNext, (SQLINTEGER)kWideRows + 1);
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, mBeside), SQL_SUCCESS);
    }

    // Rowset row i names bookmark aRows - i and carries the values of that row, its n
    // changed to aChange(a).
    void nameRowsBackwards(uint32_t aRows, int64_t (*aChange)(int64_t))
    {
        for (uint32_t i = 0; i < aRows; i++) {
            mBookmarks[i] = aRows - i;
            mA[i] = (SQLINTEGER)(aRows - i);
            mN[i] = (SQLINTEGER)aChange(aRows - i);
        }
    }

    // Every row of the rowset shows row a = aFirstA + i * aStep with n = aN(a), and the
    // status aStatus; a row whose a is aGone shows SQL_ROW_DELETED.
    void expectRowset(uint32_t aRows, int64_t aFirstA, int64_t aStep, int64_t (*aN)(int64_t), SQLUSMALLINT aStatus,
                      const std::vector<int64_t> &aGone)
    {
        for (uint32_t i = 0; i < aRows; i++) {
            int64_t sA = aFirstA + aStep * (int64_t)i;
            bool    sGone = std::find(aGone.begin(), aGone.end(), sA) != aGone.end();
            ASSERT_EQ(mStatus[i], sGone ? SQL_ROW_DELETED : aStatus) << "row " << i << ", a " << sA;
            if (!sGone) {
                ASSERT_EQ(mA[i], sA) << "row " << i;
                ASSERT_EQ(mN[i], aN(sA)) << "row " << i;
            }
        }
    }

    // SQLGetData of both columns on rows aRow, as SQLSetPos(SQL_POSITION) makes it current.
    void expectReadAgain(uint32_t aRow, int64_t (*aN)(int64_t))
    {
        ASSERT_EQ(SQLSetPos(mStmt, aRow, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_SUCCESS)
            << aRow << ": " << diagOf(SQL_HANDLE_STMT, mStmt);
        SQLINTEGER sA = -1, sN = -1;
        SQLLEN     sInd = 0;
        ASSERT_EQ(SQLGetData(mStmt, 2, SQL_C_SLONG, &sN, 0, &sInd), SQL_SUCCESS)
            << aRow << ": " << diagOf(SQL_HANDLE_STMT, mStmt);
        ASSERT_EQ(SQLGetData(mStmt, 1, SQL_C_SLONG, &sA, 0, &sInd), SQL_SUCCESS)
            << aRow << ": " << diagOf(SQL_HANDLE_STMT, mStmt);
        ASSERT_EQ(sA, (SQLINTEGER)aRow);
        ASSERT_EQ(sN, aN(aRow)) << "row " << aRow;
    }

    // The connection serves another statement, and r holds aCount rows.
    void expectUsable(size_t aCount)
    {
        SQLHSTMT sOther = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mDbc, &sOther), SQL_SUCCESS) << diagOf(SQL_HANDLE_DBC, mDbc);
        ASSERT_EQ(SQLExecDirect(sOther, text("SELECT count(*) FROM r"), SQL_NTS), SQL_SUCCESS)
            << diagOf(SQL_HANDLE_STMT, sOther);
        SQLINTEGER sCount = -1;
        ASSERT_EQ(SQLFetch(sOther), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, sOther);
        ASSERT_EQ(SQLGetData(sOther, 1, SQL_C_SLONG, &sCount, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(sCount, (SQLINTEGER)aCount);
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sOther), SQL_SUCCESS);
    }

    // r's rows as another statement of the cursor's connection counts them.
    size_t tableSize() { return std::stoul(rows("SELECT count(*) FROM r").at(0)); }

    // One case: the cursor opened on an aRows rowset, the operation, every value, then
    // the connection serving another statement. A static cursor shows the values it
    // fetched, whatever changed since.
    void run(const WideCase &aCase)
    {
        const uint32_t  sRows = aCase.mRows;
        const Operation sOperation = aCase.mOperation;
        ASSERT_NO_FATAL_FAILURE(open(aCase));
        int64_t (*sShown)(int64_t) = aCase.mStatic ? tenTimes : negated;
        size_t sLeft = kWideRows;
        switch (sOperation) {
        case Operation::Refresh: {
            // Changed and deleted elsewhere: the first row, the first past one
            // list, and the rowset's last.
            std::vector<int64_t> sGone = {1, 1638, (int64_t)sRows};
            (void)rows("UPDATE r SET n = -n");
            (void)rows("DELETE FROM r WHERE a IN (1, 1638, " + std::to_string(sRows) + ")");
            sLeft = tableSize();
            std::fill(mN.begin(), mN.end(), 0);
            ASSERT_EQ(act([&] { return SQLSetPos(mStmt, 0, SQL_REFRESH, SQL_LOCK_NO_CHANGE); }), SQL_SUCCESS)
                << diagOf(SQL_HANDLE_STMT, mStmt);
            expectRowset(sRows, 1, 1, sShown, SQL_ROW_UPDATED, aCase.mStatic ? std::vector<int64_t>{} : sGone);
            break;
        }
        case Operation::UpdateThenRead:
            for (uint32_t i = 0; i < sRows; i++) {
                mN[i] = (SQLINTEGER)sevenTimesAndOne(i + 1);
            }
            ASSERT_EQ(act([&] { return SQLSetPos(mStmt, 0, SQL_UPDATE, SQL_LOCK_NO_CHANGE); }), SQL_SUCCESS)
                << diagOf(SQL_HANDLE_STMT, mStmt);
            EXPECT_EQ(std::count(mStatus.begin(), mStatus.end(), SQL_ROW_UPDATED), (long)sRows);
            EXPECT_EQ(table(), expectedTable(sRows, sevenTimesAndOne, false));
            // The last row, the first, then each in turn: each window read again.
            ASSERT_NO_FATAL_FAILURE(expectReadAgain(sRows, sevenTimesAndOne));
            ASSERT_NO_FATAL_FAILURE(expectReadAgain(1, sevenTimesAndOne));
            for (uint32_t sRow = 1; sRow <= sRows; sRow++) {
                ASSERT_NO_FATAL_FAILURE(expectReadAgain(sRow, sevenTimesAndOne));
            }
            break;
        case Operation::UpdateByBookmark:
        case Operation::DeleteByBookmark: {
            // Every row named backwards: updated to n = -a, or deleted.
            const bool sDelete = sOperation == Operation::DeleteByBookmark;
            int64_t (*sChange)(int64_t) = sDelete ? tenTimes : minusA;
            const SQLUSMALLINT sCall = sDelete ? SQL_DELETE_BY_BOOKMARK : SQL_UPDATE_BY_BOOKMARK;
            nameRowsBackwards(sRows, sChange);
            ASSERT_EQ(act([&] { return SQLBulkOperations(mStmt, sCall); }), SQL_SUCCESS)
                << diagOf(SQL_HANDLE_STMT, mStmt);
            EXPECT_EQ(std::count(mStatus.begin(), mStatus.end(), sDelete ? SQL_ROW_DELETED : SQL_ROW_UPDATED),
                      (long)sRows);
            EXPECT_EQ(table(), expectedTable(sRows, sChange, sDelete));
            sLeft -= sDelete ? sRows : 0;
            break;
        }
        case Operation::FetchByBookmark: {
            // Rows named backwards, read with current values; the row named first
            // and the one named after a full list were deleted meanwhile.
            std::vector<int64_t> sGone = {(int64_t)sRows, std::max<int64_t>(1, (int64_t)sRows - 1637)};
            nameRowsBackwards(sRows, tenTimes);
            std::fill(mA.begin(), mA.end(), 0);
            std::fill(mN.begin(), mN.end(), 0);
            (void)rows("UPDATE r SET n = n + 1");
            (void)rows("DELETE FROM r WHERE a IN (" + std::to_string(sGone[0]) + ", " +
                       std::to_string(sGone[1]) + ")");
            sLeft = tableSize();
            ASSERT_EQ(act([&] { return SQLBulkOperations(mStmt, SQL_FETCH_BY_BOOKMARK); }), SQL_SUCCESS)
                << diagOf(SQL_HANDLE_STMT, mStmt);
            expectRowset(sRows, sRows, -1, aCase.mStatic ? tenTimes : tenTimesAndOne, SQL_ROW_SUCCESS,
                         aCase.mStatic ? std::vector<int64_t>{} : sGone);
            break;
        }
        }
        expectUsable(sLeft);
        if (mBeside != nullptr) {
            expectBesideRead();
        }
    }

    std::vector<SQLINTEGER>   mA;
    std::vector<SQLINTEGER>   mN;
    std::vector<SQLLEN>       mAInd;
    std::vector<SQLLEN>       mNInd;
    std::vector<SQLUSMALLINT> mStatus;
    std::vector<int64_t>      mBookmarks;
    bool                      mRowWise = false;
    std::vector<WideRow>      mRowBuffer;
    SQLHSTMT                  mBeside = nullptr;
};

// The cases: refresh, update and read again, and the three operations by bookmark on
// rowsets of one parameter list, one row more and two lists and a row; beside them smaller
// rowsets, static cursors, whose rows come from their own cache, a cursor fetching far more
// rows a request than a window holds, a rowset bound row by row, and another statement's
// asynchronous fetch outstanding on the connection.
std::vector<WideCase> wideCases()
{
    const Operation       sAll[] = {Operation::Refresh, Operation::UpdateThenRead, Operation::UpdateByBookmark,
                                    Operation::DeleteByBookmark, Operation::FetchByBookmark};
    std::vector<WideCase> sCases;
    for (uint32_t sRows : {1u, 300u, 1637u, 1638u, kWideRows}) {
        for (Operation sOperation : sAll) {
            sCases.push_back({sRows, sOperation});
        }
    }
    for (uint32_t sRows : {1637u, 1638u, kWideRows}) {
        sCases.push_back({sRows, Operation::Refresh, true});
        sCases.push_back({sRows, Operation::FetchByBookmark, true});
    }
    for (Operation sOperation : {Operation::Refresh, Operation::UpdateThenRead, Operation::FetchByBookmark}) {
        sCases.push_back({kWideRows, sOperation, false, 100000});
    }
    for (Operation sOperation : sAll) {
        sCases.push_back({1638, sOperation, false, 0, true});
        sCases.push_back({kWideRows, sOperation, false, 0, true});
        sCases.push_back({kWideRows, sOperation, false, 0, false, true});
    }
    return sCases;
}

std::string wideCaseName(const WideCase &aCase)
{
    std::string sName = "Rows" + std::to_string(aCase.mRows) + "_";
    for (const char *sChar = kOperationNames[(int)aCase.mOperation]; *sChar != '\0'; sChar++) {
        sName += *sChar == ' ' ? '_' : *sChar;
    }
    sName += aCase.mStatic ? "_static" : "";
    sName += aCase.mPrefetch != 0 ? "_prefetch" + std::to_string(aCase.mPrefetch) : "";
    sName += aCase.mRowWise ? "_rowwise" : "";
    sName += aCase.mBeside ? "_beside" : "";
    return sName;
}

std::string wideTestName(const ::testing::TestParamInfo<WideCase> &aInfo) { return wideCaseName(aInfo.param); }

void PrintTo(const WideCase &aCase, std::ostream *aOut) { *aOut << wideCaseName(aCase); }

// Each case on a server and connections of its own: every row is read or changed, in
// windows of keys one list carries, and the connection serves on.
class WideRowsetCase : public WideRowsetTest, public ::testing::WithParamInterface<WideCase> {};

TEST_P(WideRowsetCase, EveryRowIsRefreshedChangedAndReadAgain) { run(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Wide, WideRowsetCase, ::testing::ValuesIn(wideCases()), wideTestName);

/* ==== scrolls after a fetch by bookmark ==== */

// How the rowset rows name their bookmarks: scattered over the whole result (a stride
// prime to its size, so no two alike), from the last row backwards, or a few rows again
// and again.
enum class Marks { Scattered, Reversed, Repeated };
constexpr const char *kMarksNames[] = {"scattered", "reversed", "repeated"};

int64_t markOf(Marks aMarks, uint32_t aRow)
{
    static const int64_t kRepeated[] = {1638, 2, kWideRows, 2, 1638};
    switch (aMarks) {
    case Marks::Scattered: return 1 + ((int64_t)aRow * 1369 + 17) % kWideRows;
    case Marks::Reversed: return (int64_t)kWideRows - aRow;
    case Marks::Repeated: break;
    }
    return kRepeated[aRow % 5];
}

// One scroll: its orientation and offset (for SQL_FETCH_BOOKMARK, the fetch bookmark too)
// and the first position it shows, from the one before it and the rowset size.
struct Scroll {
    const char *mName;
    SQLSMALLINT mOrientation;
    SQLLEN      mOffset;
    int64_t     mBookmark;
    int64_t (*mFirst)(int64_t aBefore, int64_t aRows);
};

// From the first rowset, every kind of scroll, forward and backward, to rowsets whole
// and cut by the end of the result.
const Scroll kScrolls[] = {
    {"ABSOLUTE 2", SQL_FETCH_ABSOLUTE, 2, 0, [](int64_t, int64_t) -> int64_t { return 2; }},
    {"NEXT", SQL_FETCH_NEXT, 0, 0, [](int64_t aBefore, int64_t aRows) { return aBefore + aRows; }},
    {"RELATIVE 3", SQL_FETCH_RELATIVE, 3, 0, [](int64_t aBefore, int64_t) { return aBefore + 3; }},
    {"PRIOR", SQL_FETCH_PRIOR, 0, 0, [](int64_t aBefore, int64_t aRows) { return aBefore - aRows; }},
    {"BOOKMARK 1637 + 2", SQL_FETCH_BOOKMARK, 2, 1637, [](int64_t, int64_t) -> int64_t { return 1639; }},
    {"RELATIVE -2", SQL_FETCH_RELATIVE, -2, 0, [](int64_t aBefore, int64_t) { return aBefore - 2; }},
    {"LAST", SQL_FETCH_LAST, 0, 0, [](int64_t, int64_t aRows) { return (int64_t)kWideRows - aRows + 1; }},
    {"ABSOLUTE -1", SQL_FETCH_ABSOLUTE, -1, 0, [](int64_t, int64_t) -> int64_t { return kWideRows; }},
    {"FIRST", SQL_FETCH_FIRST, 0, 0, [](int64_t, int64_t) -> int64_t { return 1; }},
};

struct BookmarkScrollCase {
    uint32_t mRows;
    Marks    mMarks;
};

class BookmarkScrollTest : public WideRowsetTest, public ::testing::WithParamInterface<BookmarkScrollCase> {
protected:
    // The rowset names its bookmarks and is fetched by them: each row shows the row it
    // names, current values read by key.
    void fetchByBookmarks(uint32_t aRows, Marks aMarks)
    {
        for (uint32_t i = 0; i < aRows; i++) {
            mBookmarks[i] = markOf(aMarks, i);
        }
        std::fill(mA.begin(), mA.end(), -1);
        std::fill(mN.begin(), mN.end(), -1);
        std::fill(mStatus.begin(), mStatus.end(), 9);
        ASSERT_EQ(SQLBulkOperations(mStmt, SQL_FETCH_BY_BOOKMARK), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
        for (uint32_t i = 0; i < aRows; i++) {
            int64_t sA = markOf(aMarks, i);
            ASSERT_EQ(mStatus[i], SQL_ROW_SUCCESS) << "row " << i;
            ASSERT_EQ(mBookmarks[i], sA) << "row " << i;
            ASSERT_EQ(mA[i], sA) << "row " << i;
            ASSERT_EQ(mN[i], 10 * sA) << "row " << i;
            ASSERT_EQ(mAInd[i], (SQLLEN)sizeof(SQLINTEGER)) << "row " << i;
            ASSERT_EQ(mNInd[i], (SQLLEN)sizeof(SQLINTEGER)) << "row " << i;
        }
    }

    // The rowset shows the rows from position aFirst on, as many as the result has, each
    // with its own bookmark; the rest of the rowset has no row. SQLGetData reads the same
    // values on the rowset's first and last rows.
    void expectRowsetAt(int64_t aFirst, uint32_t aRows)
    {
        uint32_t sHeld = (uint32_t)std::min<int64_t>(aRows, (int64_t)kWideRows - aFirst + 1);
        ASSERT_EQ(mFetched, (SQLULEN)sHeld);
        for (uint32_t i = 0; i < aRows; i++) {
            int64_t sA = aFirst + i;
            if (i >= sHeld) {
                ASSERT_EQ(mStatus[i], SQL_ROW_NOROW) << "row " << i;
                continue;
            }
            ASSERT_EQ(mStatus[i], SQL_ROW_SUCCESS) << "row " << i << ", a " << sA;
            ASSERT_EQ(mBookmarks[i], sA) << "row " << i;
            ASSERT_EQ(mA[i], sA) << "row " << i;
            ASSERT_EQ(mN[i], 10 * sA) << "row " << i;
            ASSERT_EQ(mAInd[i], (SQLLEN)sizeof(SQLINTEGER)) << "row " << i;
            ASSERT_EQ(mNInd[i], (SQLLEN)sizeof(SQLINTEGER)) << "row " << i;
        }
        for (uint32_t sRow : {1u, sHeld}) {
            ASSERT_EQ(SQLSetPos(mStmt, sRow, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_SUCCESS)
                << sRow << ": " << diagOf(SQL_HANDLE_STMT, mStmt);
            SQLINTEGER sA = -1, sN = -1;
            ASSERT_EQ(SQLGetData(mStmt, 1, SQL_C_SLONG, &sA, 0, nullptr), SQL_SUCCESS)
                << sRow << ": " << diagOf(SQL_HANDLE_STMT, mStmt);
            ASSERT_EQ(SQLGetData(mStmt, 2, SQL_C_SLONG, &sN, 0, nullptr), SQL_SUCCESS)
                << sRow << ": " << diagOf(SQL_HANDLE_STMT, mStmt);
            ASSERT_EQ(sA, aFirst + sRow - 1) << "row " << sRow;
            ASSERT_EQ(sN, 10 * sA) << "row " << sRow;
        }
    }

    SQLULEN mFetched = 0;
    int64_t mFetchBookmark = 0;
};

// Every key read and the first rowset fetched; then again and again a fetch by the
// case's bookmarks and a scroll: the scroll shows the rows at the positions it names,
// not the rows the bookmarks named.
TEST_P(BookmarkScrollTest, TheScrollAfterShowsTheRowsAtItsPositions)
{
    const uint32_t sRows = GetParam().mRows;
    ASSERT_NO_FATAL_FAILURE(open({sRows, Operation::FetchByBookmark}));
    ASSERT_EQ(setAttr(SQL_ATTR_ROWS_FETCHED_PTR, reinterpret_cast<uintptr_t>(&mFetched)), SQL_SUCCESS);
    ASSERT_EQ(setAttr(SQL_ATTR_FETCH_BOOKMARK_PTR, reinterpret_cast<uintptr_t>(&mFetchBookmark)), SQL_SUCCESS);
    ASSERT_EQ(SQLFetchScroll(mStmt, SQL_FETCH_LAST, 0), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    ASSERT_EQ(SQLFetchScroll(mStmt, SQL_FETCH_FIRST, 0), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    ASSERT_NO_FATAL_FAILURE(expectRowsetAt(1, sRows));
    int64_t sFirst = 1;
    for (const Scroll &sScroll : kScrolls) {
        SCOPED_TRACE(sScroll.mName);
        ASSERT_NO_FATAL_FAILURE(fetchByBookmarks(sRows, GetParam().mMarks));
        sFirst = sScroll.mFirst(sFirst, sRows);
        mFetchBookmark = sScroll.mBookmark;
        std::fill(mA.begin(), mA.end(), -1);
        std::fill(mN.begin(), mN.end(), -1);
        std::fill(mStatus.begin(), mStatus.end(), 9);
        mFetched = 0;
        ASSERT_EQ(SQLFetchScroll(mStmt, sScroll.mOrientation, sScroll.mOffset), SQL_SUCCESS)
            << diagOf(SQL_HANDLE_STMT, mStmt);
        // A wrong rowset is reported and the next scroll tried all the same.
        EXPECT_NO_FATAL_FAILURE(expectRowsetAt(sFirst, sRows));
    }
    expectUsable(kWideRows);
}

std::vector<BookmarkScrollCase> bookmarkScrollCases()
{
    std::vector<BookmarkScrollCase> sCases;
    for (uint32_t sRows : {1u, 5u, 100u, 1637u, 1638u}) {
        for (Marks sMarks : {Marks::Scattered, Marks::Reversed, Marks::Repeated}) {
            sCases.push_back({sRows, sMarks});
        }
    }
    return sCases;
}

std::string bookmarkScrollName(const ::testing::TestParamInfo<BookmarkScrollCase> &aInfo)
{
    return "Rows" + std::to_string(aInfo.param.mRows) + "_" + kMarksNames[(int)aInfo.param.mMarks];
}

INSTANTIATE_TEST_SUITE_P(Scroll, BookmarkScrollTest, ::testing::ValuesIn(bookmarkScrollCases()), bookmarkScrollName);

}  // namespace
}  // namespace zeph::test
