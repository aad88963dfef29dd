// Data at execution (SQLParamData, SQLPutData), positioned operations (SQLSetPos) and
// bulk operations (SQLBulkOperations) through the exported names, on the SQL test server.
#include "ulc_test_api.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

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
    SQLINTEGER sKey = 0;
    SQLLEN     sInd = SQL_DATA_AT_EXEC;
    ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &sKey, 0, &sInd),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(mStmt, text("SELECT b FROM p WHERE a = ?"), SQL_NTS), SQL_NEED_DATA);
    SQLPOINTER sToken = nullptr;
    ASSERT_EQ(SQLParamData(mStmt, &sToken), SQL_NEED_DATA);
    sKey = 3;
    ASSERT_EQ(SQLPutData(mStmt, &sKey, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLParamData(mStmt, &sToken), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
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
        ASSERT_EQ(SQLExecute(mStmt), SQL_NEED_DATA);
        SQLPOINTER sToken = nullptr;
        ASSERT_EQ(SQLParamData(mStmt, &sToken), SQL_NEED_DATA);
        ASSERT_EQ(SQLPutData(mStmt, &mInt, 0), SQL_SUCCESS);
        ASSERT_EQ(SQLParamData(mStmt, &sToken), SQL_NEED_DATA);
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
// NULL cannot be told to a LOB that exists already, so it stays empty.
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
    ASSERT_EQ(SQLPutData(mStmt, nullptr, SQL_NULL_DATA), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    ASSERT_EQ(SQLParamData(mStmt, &sToken), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, SQL_COMMIT), SQL_SUCCESS);
    EXPECT_EQ(rows("SELECT id || ':' || CAST(b AS TEXT) FROM l ORDER BY id"),
              (std::vector<std::string>{"1:" + sValue, "2:"}));
    EXPECT_TRUE(mServer->faults().empty());
}

// SQLCancel while a value is half put ends the execution and releases what was gathered
// (the sanitizer build sees a leak otherwise); the statement executes afresh.
TEST_F(DataAtExec, CancelWhileDataIsPendingReleasesTheValue)
{
    prepareInsert();
    ASSERT_EQ(SQLExecute(mStmt), SQL_NEED_DATA);
    SQLPOINTER sToken = nullptr;
    ASSERT_EQ(SQLParamData(mStmt, &sToken), SQL_NEED_DATA);
    ASSERT_EQ(SQLPutData(mStmt, &mInt, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLParamData(mStmt, &sToken), SQL_NEED_DATA);
    ASSERT_EQ(SQLPutData(mStmt, const_cast<char *>("abc"), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLCancel(mStmt), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    ASSERT_EQ(SQLExecute(mStmt), SQL_NEED_DATA) << diagOf(SQL_HANDLE_STMT, mStmt);
    ASSERT_EQ(SQLParamData(mStmt, &sToken), SQL_NEED_DATA);
    EXPECT_EQ(sToken, &mInt);
    ASSERT_EQ(SQLCancel(mStmt), SQL_SUCCESS);
    EXPECT_EQ(rows("SELECT count(*) FROM p"), std::vector<std::string>{"0"});
}

}  // namespace
}  // namespace zeph::test
