// LOB values and data at execution through the exported names against the SQL test
// server, every stored value read back from SQLite byte for byte: an array insert with a
// failing row (by value, from files, at execution), the autocommit refusal, a cancel of
// data at execution on a statement with a hidden rowset statement, text cut between
// pieces (a client character set other than the database's, a UTF-16 surrogate pair),
// SQL_C_BIT put with length 0, and the smaller rules of data at execution and file-bound
// LOBs. Covers the driver modules ulnExecLob, ulnPutData, ulnLob, ulnLobBuffer and ulnCancel.
#include "ul/ulc/ulc_test_api.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/zeph_test_support.h"
#include "support/zephsrv/zephsrv_sql_codec.h"
#include "support/zephsrv/zephsrv_sqlite_rows.h"

namespace {

using zeph::test::ApiTest;
using zeph::test::SqlServerConfig;
using zeph::test::binaryValue;
using zeph::test::diagCount;
using zeph::test::diagOf;
using zeph::test::sqliteRows;
using zeph::test::sql::sqlHex;
using zeph::test::TempDir;
using zeph::test::text;

class LobData : public ApiTest {
protected:
    std::string initSql() const override
    {
        return "CREATE TABLE q (id INTEGER PRIMARY KEY, b BLOB, c CLOB);"
               "INSERT INTO q VALUES (3, X'0303', 'three');"
               "CREATE TABLE v (id INTEGER PRIMARY KEY, s VARCHAR(200), c CLOB, f INTEGER);";
    }
    void configure(SqlServerConfig &aConfig) const override { aConfig.mAnswers[20] = "UTF8"; }
    virtual std::string clientCharset() const { return "UTF8"; }

    void SetUp() override
    {
        ApiTest::SetUp();
        // The fixture's own connection in the client character set the case wants.
        SQLHDBC sDbc = connect(";NLS_USE=" + clientCharset());
        ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, mStmt), SQL_SUCCESS);
        mDbc = sDbc;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mDbc, &mStmt), SQL_SUCCESS);
        ASSERT_EQ(SQLSetConnectAttr(mDbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0), SQL_SUCCESS);
    }

    void commit() { ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, SQL_COMMIT), SQL_SUCCESS) << diagOf(SQL_HANDLE_DBC, mDbc); }
    void setStmtAttr(SQLINTEGER aAttribute, SQLPOINTER aValue)
    {
        ASSERT_EQ(SQLSetStmtAttr(mStmt, aAttribute, aValue, 0), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    }
    // A fresh statement in place of the fixture's, with no attribute or binding of the last case.
    void renewStatement()
    {
        ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, mStmt), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mDbc, &mStmt), SQL_SUCCESS);
    }
    // aSql on a statement of its own, committed.
    void run(const char *aSql)
    {
        SQLHSTMT sStmt = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mDbc, &sStmt), SQL_SUCCESS);
        SQLRETURN sRc = SQLExecDirect(sStmt, text(aSql), SQL_NTS);
        EXPECT_TRUE(SQL_SUCCEEDED(sRc) || sRc == SQL_NO_DATA) << diagOf(SQL_HANDLE_STMT, sStmt);
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
        commit();
    }
    std::vector<std::string> rows(const std::string &aSql) const { return sqliteRows(mServer->databasePath(), aSql); }
    std::string stmtDiag(SQLSMALLINT aRecord = 1) const { return diagOf(SQL_HANDLE_STMT, mStmt, aRecord); }
};

/* ---- an array with a failing row ---- */

// How the LOBs of the 4-row insert travel, and through which call.
enum class Source { Value, File, AtExecution };
struct ArrayCase {
    const char *mName;
    Source      mSource;
    bool        mDirect;
};

// Rows 1, 2 and 4 are new; row 3's key exists, so the server refuses that row. Every
// other row holds its whole BLOB and CLOB, the failed row is reported and unchanged.
TEST_F(LobData, EveryGoodRowOfAnArrayWithAFailingRowHoldsItsWholeLobs)
{
    constexpr int     kRows = 4;
    const std::string kBlobs[kRows] = {binaryValue(40000, 1), binaryValue(3, 2), binaryValue(100, 3),
                                       binaryValue(70001, 4)};
    const std::string kClobs[kRows] = {std::string(10832, 'c'), "second \xED\x95\x9C", "x",
                                       std::string(33000, 'd')};
    const ArrayCase kCases[] = {
        {"by value, prepared", Source::Value, false},
        {"by value, direct", Source::Value, true},
        {"from files, prepared", Source::File, false},
        {"from files, direct", Source::File, true},
        {"at execution, prepared", Source::AtExecution, false},
        {"at execution, direct", Source::AtExecution, true},
    };
    TempDir sDir;
    std::vector<std::string> sBlobFiles, sClobFiles;
    for (int r = 0; r < kRows; r++) {
        sBlobFiles.push_back(sDir.write("b" + std::to_string(r), kBlobs[r]));
        sClobFiles.push_back(sDir.write("c" + std::to_string(r), kClobs[r]));
    }
    for (const ArrayCase &sCase : kCases) {
        SCOPED_TRACE(sCase.mName);
        renewStatement();
        run("DELETE FROM q WHERE id <> 3");

        SQLINTEGER   sIds[kRows] = {1, 2, 3, 4};
        SQLUSMALLINT sStatus[kRows] = {9, 9, 9, 9};
        SQLULEN      sProcessed = 99;
        setStmtAttr(SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)kRows);
        setStmtAttr(SQL_ATTR_PARAM_STATUS_PTR, sStatus);
        setStmtAttr(SQL_ATTR_PARAMS_PROCESSED_PTR, &sProcessed);
        ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, sIds, 0, nullptr),
                  SQL_SUCCESS);

        // By value: column-wise arrays of the largest value's size.
        std::vector<char> sBlobArray(kRows * 70001), sClobArray(kRows * 33001);
        SQLLEN            sBlobLens[kRows], sClobLens[kRows];
        // From files: names in 256-byte slots.
        char        sBlobNames[kRows][256] = {}, sClobNames[kRows][256] = {};
        SQLUINTEGER sOptions[kRows] = {SQL_FILE_READ, SQL_FILE_READ, SQL_FILE_READ, SQL_FILE_READ};
        SQLLEN      sFileInd[kRows] = {};
        // At execution: each row's token is its row number.
        SQLLEN sAtExec[kRows] = {SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC};
        char   sTokens[kRows] = {};
        for (int r = 0; r < kRows; r++) {
            memcpy(&sBlobArray[(size_t)r * 70001], kBlobs[r].data(), kBlobs[r].size());
            memcpy(&sClobArray[(size_t)r * 33001], kClobs[r].data(), kClobs[r].size());
            sBlobLens[r] = (SQLLEN)kBlobs[r].size();
            sClobLens[r] = (SQLLEN)kClobs[r].size();
            snprintf(sBlobNames[r], sizeof(sBlobNames[r]), "%s", sBlobFiles[(size_t)r].c_str());
            snprintf(sClobNames[r], sizeof(sClobNames[r]), "%s", sClobFiles[(size_t)r].c_str());
        }
        switch (sCase.mSource) {
        case Source::Value:
            ASSERT_EQ(SQLBindParameter(mStmt, 2, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BLOB, 0, 0, sBlobArray.data(),
                                       70001, sBlobLens),
                      SQL_SUCCESS);
            ASSERT_EQ(SQLBindParameter(mStmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CLOB, 0, 0, sClobArray.data(),
                                       33001, sClobLens),
                      SQL_SUCCESS);
            break;
        case Source::File:
            ASSERT_EQ(SQLBindFileToParam(mStmt, 2, SQL_BLOB, reinterpret_cast<SQLCHAR *>(sBlobNames), nullptr,
                                         sOptions, 256, sFileInd),
                      SQL_SUCCESS);
            ASSERT_EQ(SQLBindFileToParam(mStmt, 3, SQL_CLOB, reinterpret_cast<SQLCHAR *>(sClobNames), nullptr,
                                         sOptions, 256, sFileInd),
                      SQL_SUCCESS);
            break;
        case Source::AtExecution:
            ASSERT_EQ(SQLBindParameter(mStmt, 2, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BLOB, 0, 0, sTokens, 1, sAtExec),
                      SQL_SUCCESS);
            ASSERT_EQ(SQLBindParameter(mStmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CLOB, 0, 0, sTokens + 1, 1,
                                       sAtExec),
                      SQL_SUCCESS);
            break;
        }
        SQLRETURN sRc = execute("INSERT INTO q VALUES (?, ?, ?)", sCase.mDirect);
        if (sCase.mSource == Source::AtExecution) {
            // Each good row is asked for: all BLOBs by row, then all CLOBs.
            std::vector<SQLULEN> sAsked;
            SQLPOINTER           sToken = nullptr;
            ASSERT_EQ(sRc, SQL_NEED_DATA) << stmtDiag();
            EXPECT_EQ(stmtDiag(), "23000 UNIQUE constraint failed: q.id") << "told when it happened";
            for (int sRound = 0; sRound < 2 * kRows && (sRc = SQLParamData(mStmt, &sToken)) == SQL_NEED_DATA;
                 sRound++) {
                sAsked.push_back(sProcessed);
                bool               sBlob = sToken == sTokens;
                const std::string &sValue = (sBlob ? kBlobs : kClobs)[sProcessed - 1];
                // In two pieces, the first ending inside the value.
                size_t sHalf = sValue.size() / 2;
                ASSERT_EQ(SQLPutData(mStmt, const_cast<char *>(sValue.data()), (SQLLEN)sHalf), SQL_SUCCESS)
                    << stmtDiag();
                ASSERT_EQ(SQLPutData(mStmt, const_cast<char *>(sValue.data()) + sHalf,
                                     (SQLLEN)(sValue.size() - sHalf)),
                          SQL_SUCCESS)
                    << stmtDiag();
            }
            EXPECT_EQ(sAsked, (std::vector<SQLULEN>{1, 2, 4, 1, 2, 4})) << "the failed row is not asked for";
        }
        EXPECT_EQ(sRc, SQL_ERROR);
        if (sCase.mSource != Source::AtExecution) {
            EXPECT_EQ(stmtDiag(), "23000 UNIQUE constraint failed: q.id");
        }
        EXPECT_EQ(std::vector<SQLUSMALLINT>(sStatus, sStatus + kRows),
                  (std::vector<SQLUSMALLINT>{SQL_PARAM_SUCCESS, SQL_PARAM_SUCCESS, SQL_PARAM_ERROR, SQL_PARAM_SUCCESS}));
        EXPECT_EQ(sProcessed, (SQLULEN)kRows);
        commit();
        std::vector<std::string> sStored = rows("SELECT id, hex(b), hex(c) FROM q ORDER BY id");
        ASSERT_EQ(sStored.size(), 4u);
        for (int r = 0; r < kRows; r++) {
            std::string sExpected = r == 2 ? "3|0303|" + sqlHex("three")
                                           : std::to_string(r + 1) + "|" + sqlHex(kBlobs[r]) + "|" + sqlHex(kClobs[r]);
            EXPECT_TRUE(sStored[(size_t)r] == sExpected) << "row " << r + 1 << ": " << sStored[(size_t)r].substr(0, 80);
        }
    }
}

/* ---- autocommit ---- */

// The refusal comes before anything of the execution is sent: the table is unchanged
// and the server saw no execute.
TEST_F(LobData, InAutocommitALobByValueIsRefusedBeforeAnythingIsSent)
{
    ASSERT_EQ(SQLSetConnectAttr(mDbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0), SQL_SUCCESS);
    char   sBlob[] = "abc";
    SQLLEN sLen = 3;
    ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BLOB, 0, 0, sBlob, 3, &sLen), SQL_SUCCESS);
    const std::function<SQLRETURN()> kCalls[] = {
        [&] { return SQLExecDirect(mStmt, text("INSERT INTO q (id, b) VALUES (1, ?)"), SQL_NTS); },
        [&] {
            EXPECT_EQ(SQLPrepare(mStmt, text("INSERT INTO q (id, b) VALUES (2, ?)"), SQL_NTS), SQL_SUCCESS);
            return SQLExecute(mStmt);
        },
    };
    for (const auto &sCall : kCalls) {
        size_t sBefore = mServer->messageLog().size();
        EXPECT_EQ(sCall(), SQL_ERROR);
        EXPECT_EQ(stmtDiag(),
                  "HY000 The connection is in autocommit mode. One cannot operate on LOB data in autocommit mode.");
        EXPECT_EQ(diagCount(SQL_HANDLE_STMT, mStmt), 1);
        std::vector<std::string> sLog = mServer->messageLog();
        for (size_t i = sBefore; i < sLog.size(); i++) {
            EXPECT_EQ(sLog[i].find("Execute"), std::string::npos) << sLog[i];
        }
    }
    EXPECT_EQ(rows("SELECT id FROM q ORDER BY id"), (std::vector<std::string>{"3"}));
}

/* ---- cancel ---- */

// A statement that has (or will have) a hidden rowset statement: the cancel ends its own
// data at execution, and the next execution asks for the value again.
TEST_F(LobData, CancelEndsTheStatementsOwnDataAtExecutionBesideARowsetStatement)
{
    struct Case {
        const char *mName;
        bool        mRanKeyset;
    };
    for (const Case &sCase : {Case{"keyset cursor type only", false}, Case{"after a keyset cursor ran", true}}) {
        SCOPED_TRACE(sCase.mName);
        renewStatement();
        ASSERT_TRUE(SQL_SUCCEEDED(SQLSetStmtAttr(mStmt, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_KEYSET_DRIVEN, 0)));
        if (sCase.mRanKeyset) {
            ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(mStmt, text("SELECT id, c FROM q"), SQL_NTS))) << stmtDiag();
            ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(mStmt))) << stmtDiag();
            ASSERT_EQ(SQLCloseCursor(mStmt), SQL_SUCCESS);
        }
        SQLLEN sAtExec = SQL_DATA_AT_EXEC;
        char   sToken = 0;
        ASSERT_EQ(SQLPrepare(mStmt, text("INSERT INTO v (id, s) VALUES (7, ?)"), SQL_NTS), SQL_SUCCESS) << stmtDiag();
        ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 100, 0, &sToken, 0, &sAtExec),
                  SQL_SUCCESS);
        SQLPOINTER sAsked = nullptr;
        ASSERT_EQ(SQLExecute(mStmt), SQL_NEED_DATA) << stmtDiag();
        ASSERT_EQ(SQLParamData(mStmt, &sAsked), SQL_NEED_DATA) << stmtDiag();
        ASSERT_EQ(SQLPutData(mStmt, const_cast<char *>("STALE"), SQL_NTS), SQL_SUCCESS) << stmtDiag();
        ASSERT_EQ(SQLCancel(mStmt), SQL_SUCCESS) << stmtDiag();
        ASSERT_EQ(SQLExecute(mStmt), SQL_NEED_DATA) << "asked again: " << stmtDiag();
        ASSERT_EQ(SQLParamData(mStmt, &sAsked), SQL_NEED_DATA) << stmtDiag();
        EXPECT_EQ(sAsked, &sToken);
        ASSERT_EQ(SQLPutData(mStmt, const_cast<char *>("FRESH"), SQL_NTS), SQL_SUCCESS) << stmtDiag();
        ASSERT_EQ(SQLParamData(mStmt, &sAsked), SQL_SUCCESS) << stmtDiag();
        commit();
        EXPECT_EQ(rows("SELECT s FROM v WHERE id = 7"), (std::vector<std::string>{"FRESH"}));
        renewStatement();
        run("DELETE FROM v");
    }
}

/* ---- SQL_C_BIT at execution ---- */

// The length of a fixed-size C type is not looked at: SQL_C_BIT put with length 0 sends
// its one byte.
TEST_F(LobData, BitPutWithLengthZeroSendsItsByte)
{
    SQLLEN sAtExec = SQL_DATA_AT_EXEC;
    char   sToken = 0;
    ASSERT_EQ(SQLPrepare(mStmt, text("INSERT INTO v (id, f) VALUES (?, ?)"), SQL_NTS), SQL_SUCCESS) << stmtDiag();
    SQLINTEGER sId = 0;
    ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &sId, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(mStmt, 2, SQL_PARAM_INPUT, SQL_C_BIT, SQL_BIT, 1, 0, &sToken, 0, &sAtExec),
              SQL_SUCCESS);
    for (unsigned char sBit : {1, 0, 1, 1, 0}) {
        sId++;
        SQLPOINTER sAsked = nullptr;
        ASSERT_EQ(SQLExecute(mStmt), SQL_NEED_DATA) << stmtDiag();
        ASSERT_EQ(SQLParamData(mStmt, &sAsked), SQL_NEED_DATA) << stmtDiag();
        ASSERT_EQ(SQLPutData(mStmt, &sBit, 0), SQL_SUCCESS) << stmtDiag();
        ASSERT_EQ(SQLParamData(mStmt, &sAsked), SQL_SUCCESS) << stmtDiag();
    }
    commit();
    EXPECT_EQ(rows("SELECT f FROM v ORDER BY id"), (std::vector<std::string>{"1", "0", "1", "1", "0"}));
}

// An odd number of UTF-16 bytes has no last character: refused with HY090 on every path,
// at execution into a VARCHAR as into a CLOB (whose pieces go to the server one by one)
// when the value ends, at its last SQLParamData, since a later piece may complete the
// unit; never stored cut.
TEST_F(LobData, AnOddLengthWideValueIsRefusedOnEveryPath)
{
    const char kWide[] = "a\0b";  // three bytes: "a" and half a unit
    struct Case {
        const char *mName;
        SQLSMALLINT mSqlType;
        bool        mAtExecution;
    };
    const Case kCases[] = {
        {"VARCHAR at execution", SQL_VARCHAR, true},
        {"CLOB at execution", SQL_CLOB, true},
        {"CLOB by value", SQL_CLOB, false},
    };
    for (const Case &sCase : kCases) {
        SCOPED_TRACE(sCase.mName);
        renewStatement();
        SQLLEN sLength = sCase.mAtExecution ? SQL_DATA_AT_EXEC : 3;
        ASSERT_EQ(SQLPrepare(mStmt, text(sCase.mSqlType == SQL_CLOB ? "INSERT INTO v (id, c) VALUES (9, ?)"
                                                                     : "INSERT INTO v (id, s) VALUES (9, ?)"),
                             SQL_NTS),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, sCase.mSqlType, 100, 0,
                                   const_cast<char *>(kWide), 3, &sLength),
                  SQL_SUCCESS);
        SQLRETURN sRc = SQLExecute(mStmt);
        if (sCase.mAtExecution) {
            SQLPOINTER sToken = nullptr;
            ASSERT_EQ(sRc, SQL_NEED_DATA) << stmtDiag();
            ASSERT_EQ(SQLParamData(mStmt, &sToken), SQL_NEED_DATA) << stmtDiag();
            ASSERT_EQ(SQLPutData(mStmt, const_cast<char *>(kWide), 3), SQL_SUCCESS)
                << "another piece may complete the unit: " << stmtDiag();
            sRc = SQLParamData(mStmt, &sToken);
        }
        EXPECT_EQ(sRc, SQL_ERROR);
        EXPECT_EQ(stmtDiag(), "HY090 Invalid string length.");
        ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, SQL_ROLLBACK), SQL_SUCCESS);
        EXPECT_EQ(rows("SELECT count(*) FROM v"), (std::vector<std::string>{"0"}));
    }
}

// A wide value put at execution into a VARCHAR or a CLOB in pieces of odd byte counts:
// a UTF-16 unit split between two pieces is whole in the value, which is stored as it
// was meant; a value whose pieces add up to an odd count is refused when it ends (its
// last SQLParamData), not at a piece, and the execution is over. The VARCHAR's row never
// went; the CLOB's row went with the execute, before its value, so the application
// rolls it back, as after any failure of a LOB put at execution.
TEST_F(LobData, WidePiecesOfOddSizesAreJudgedByTheirTotal)
{
    // "a", U+00E9, U+D55C, "b", little-endian: 8 bytes, stored as UTF-8 61 C3A9 ED959C 62.
    const std::string kWide("a\x00\xE9\x00\x5C\xD5" "b\x00", 8);
    struct Case {
        std::vector<size_t> mPieces;  // byte counts, in order, from the start of kWide
        const char         *mStored;  // hex; null when refused
    };
    const Case kCases[] = {
        {{3, 5}, "61C3A9ED959C62"},
        {{1, 7}, "61C3A9ED959C62"},
        {{3, 3, 2}, "61C3A9ED959C62"},
        {{5, 1, 1, 1}, "61C3A9ED959C62"},
        {{1, 0, 1, 6}, "61C3A9ED959C62"},
        {{3, 4}, nullptr},
        {{7}, nullptr},
        {{1, 1, 1}, nullptr},
    };
    struct Column {
        const char *mName;
        SQLSMALLINT mSqlType;
    };
    const Column kColumns[] = {{"s", SQL_VARCHAR}, {"c", SQL_CLOB}};
    SQLINTEGER sId = 0;
    SQLLEN     sAtExec = SQL_DATA_AT_EXEC;
    char       sToken = 0;
    for (const Column &sColumn : kColumns) {
        std::string sInsert = std::string("INSERT INTO v (id, ") + sColumn.mName + ") VALUES (?, ?)";
        ASSERT_EQ(SQLPrepare(mStmt, text(sInsert.c_str()), SQL_NTS), SQL_SUCCESS) << stmtDiag();
        ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &sId, 0, nullptr),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLBindParameter(mStmt, 2, SQL_PARAM_INPUT, SQL_C_WCHAR, sColumn.mSqlType, 100, 0, &sToken, 0,
                                   &sAtExec),
                  SQL_SUCCESS);
        for (const Case &sCase : kCases) {
            std::string sName;
            for (size_t sPiece : sCase.mPieces) {
                sName += (sName.empty() ? "" : "+") + std::to_string(sPiece);
            }
            SCOPED_TRACE(std::string(sColumn.mName) + ", pieces " + sName);
            sId++;
            SQLPOINTER sAsked = nullptr;
            ASSERT_EQ(SQLExecute(mStmt), SQL_NEED_DATA) << stmtDiag();
            ASSERT_EQ(SQLParamData(mStmt, &sAsked), SQL_NEED_DATA) << stmtDiag();
            size_t sFrom = 0;
            for (size_t sPiece : sCase.mPieces) {
                ASSERT_EQ(SQLPutData(mStmt, const_cast<char *>(kWide.data()) + sFrom, (SQLLEN)sPiece), SQL_SUCCESS)
                    << stmtDiag();
                sFrom += sPiece;
            }
            std::string sWhere = std::string(" FROM v WHERE id = ") + std::to_string(sId);
            if (sCase.mStored != nullptr) {
                ASSERT_EQ(SQLParamData(mStmt, &sAsked), SQL_SUCCESS) << stmtDiag();
                commit();
                EXPECT_EQ(rows(std::string("SELECT hex(") + sColumn.mName + ")" + sWhere),
                          std::vector<std::string>{sCase.mStored});
            } else {
                EXPECT_EQ(SQLParamData(mStmt, &sAsked), SQL_ERROR);
                EXPECT_EQ(stmtDiag(), "HY090 Invalid string length.");
                if (sColumn.mSqlType == SQL_CLOB) {
                    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, SQL_ROLLBACK), SQL_SUCCESS);
                } else {
                    commit();
                }
                EXPECT_EQ(rows("SELECT count(*)" + sWhere), std::vector<std::string>{"0"});
            }
        }
        ASSERT_EQ(SQLFreeStmt(mStmt, SQL_RESET_PARAMS), SQL_SUCCESS);
    }
}

/* ---- text cut between pieces ---- */

// Pieces of aText, cut at aCuts, put at execution into the CLOB and into the VARCHAR of
// one row of v; what each column stores.
std::vector<std::string> putInPieces(LobData &aTest, SQLHSTMT aStmt, SQLSMALLINT aCType, const std::string &aText,
                                     const std::vector<size_t> &aCuts, int aId)
{
    (void)aTest;
    SQLLEN     sAtExec = SQL_DATA_AT_EXEC;
    char       sTokens[2] = {};
    SQLINTEGER sId = aId;
    EXPECT_EQ(SQLPrepare(aStmt, text("INSERT INTO v (id, s, c) VALUES (?, ?, ?)"), SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(SQLBindParameter(aStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &sId, 0, nullptr),
              SQL_SUCCESS);
    EXPECT_EQ(SQLBindParameter(aStmt, 2, SQL_PARAM_INPUT, aCType, SQL_VARCHAR, 200, 0, sTokens, 0, &sAtExec),
              SQL_SUCCESS);
    EXPECT_EQ(SQLBindParameter(aStmt, 3, SQL_PARAM_INPUT, aCType, SQL_CLOB, 0, 0, sTokens + 1, 0, &sAtExec),
              SQL_SUCCESS);
    SQLRETURN  sRc = SQLExecute(aStmt);
    SQLPOINTER sToken = nullptr;
    while (sRc == SQL_NEED_DATA && (sRc = SQLParamData(aStmt, &sToken)) == SQL_NEED_DATA) {
        size_t sFrom = 0;
        for (size_t sCut : aCuts) {
            EXPECT_EQ(SQLPutData(aStmt, const_cast<char *>(aText.data()) + sFrom, (SQLLEN)(sCut - sFrom)), SQL_SUCCESS)
                << diagOf(SQL_HANDLE_STMT, aStmt);
            sFrom = sCut;
        }
        EXPECT_EQ(SQLPutData(aStmt, const_cast<char *>(aText.data()) + sFrom, (SQLLEN)(aText.size() - sFrom)),
                  SQL_SUCCESS)
            << diagOf(SQL_HANDLE_STMT, aStmt);
    }
    EXPECT_EQ(sRc, SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, aStmt);
    EXPECT_EQ(SQLFreeStmt(aStmt, SQL_RESET_PARAMS), SQL_SUCCESS);
    return {};
}

// UTF-16 with a character beyond 16 bits: the CLOB and the VARCHAR store the same bytes
// for the same input, whole or with the surrogate pair cut between two pieces, and the
// CLOB reads back through SQL_C_WCHAR as it was put.
TEST_F(LobData, ASurrogatePairIntoAClobIsStoredAsIntoAVarchar)
{
    // "a", U+1F600 as a pair, "b", little-endian.
    const std::string kWide("a\x00\x3D\xD8\x00\xDE" "b\x00", 8);
    // Cut between units, and inside them: before or after the high surrogate's second
    // byte, inside "a".
    const std::vector<std::vector<size_t>> kCutsByCase = {{}, {4}, {2, 4, 6}, {3}, {1, 5}, {5}};
    int sId = 100;
    for (const std::vector<size_t> &sCuts : kCutsByCase) {
        std::string sName;
        for (size_t sCut : sCuts) {
            sName += " " + std::to_string(sCut);
        }
        SCOPED_TRACE("cuts at" + sName);
        putInPieces(*this, mStmt, SQL_C_WCHAR, kWide, sCuts, ++sId);
    }
    commit();
    std::vector<std::string> sStored = rows("SELECT hex(s), hex(c) FROM v ORDER BY id");
    ASSERT_EQ(sStored.size(), kCutsByCase.size());
    for (const std::string &sRow : sStored) {
        size_t sBar = sRow.find('|');
        EXPECT_EQ(sRow.substr(0, sBar), sRow.substr(sBar + 1)) << sRow;
        EXPECT_EQ(sRow, sStored[0]);
    }
    // Read back through SQL_C_WCHAR.
    ASSERT_EQ(SQLExecDirect(mStmt, text("SELECT c FROM v ORDER BY id"), SQL_NTS), SQL_SUCCESS) << stmtDiag();
    for (size_t r = 0; r < kCutsByCase.size(); r++) {
        ASSERT_EQ(SQLFetch(mStmt), SQL_SUCCESS) << stmtDiag();
        char   sBuffer[32] = {};
        SQLLEN sInd = 0;
        ASSERT_EQ(SQLGetData(mStmt, 1, SQL_C_WCHAR, sBuffer, sizeof(sBuffer), &sInd), SQL_SUCCESS) << stmtDiag();
        EXPECT_EQ(std::string(sBuffer, (size_t)sInd), kWide) << "row " << r;
    }
}

// The same surrogate pair bound from SQL_C_WCHAR as SQL_WVARCHAR, SQL_VARCHAR and into a
// CLOB: a server with a UTF8 database stores the library's UTF8 for each (every surrogate
// as its own three-byte sequence), so all three hold the same bytes and each reads back
// through SQL_C_WCHAR as it was bound.
TEST_F(LobData, ASurrogatePairIsStoredInTheLibrarysUtf8WhateverItsSqlType)
{
    // "a", U+1F600 as a pair, "b", little-endian; the library's UTF8 of it.
    const std::string kWide("a\x00\x3D\xD8\x00\xDE" "b\x00", 8);
    const std::string kStored = "61EDA0BDEDB88062";
    struct Case {
        const char *mSqlType;
        SQLSMALLINT mType;
        const char *mInsert;
        SQLUSMALLINT mColumn;  // of "SELECT s, c FROM v"
    };
    const Case kCases[] = {
        {"SQL_WVARCHAR", SQL_WVARCHAR, "INSERT INTO v (id, s) VALUES (?, ?)", 1},
        {"SQL_VARCHAR", SQL_VARCHAR, "INSERT INTO v (id, s) VALUES (?, ?)", 1},
        {"SQL_CLOB", SQL_CLOB, "INSERT INTO v (id, c) VALUES (?, ?)", 2},
    };
    SQLINTEGER sId = 0;
    for (const Case &sCase : kCases) {
        SQLLEN sLength = (SQLLEN)kWide.size();
        sId++;
        ASSERT_EQ(SQLPrepare(mStmt, text(sCase.mInsert), SQL_NTS), SQL_SUCCESS) << stmtDiag();
        ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &sId, 0, nullptr),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLBindParameter(mStmt, 2, SQL_PARAM_INPUT, SQL_C_WCHAR, sCase.mType, 200, 0,
                                   const_cast<char *>(kWide.data()), sLength, &sLength),
                  SQL_SUCCESS)
            << stmtDiag();
        ASSERT_EQ(SQLExecute(mStmt), SQL_SUCCESS) << sCase.mSqlType << ": " << stmtDiag();
        ASSERT_EQ(SQLFreeStmt(mStmt, SQL_RESET_PARAMS), SQL_SUCCESS);
    }
    commit();
    EXPECT_EQ(rows("SELECT hex(coalesce(s, c)) FROM v ORDER BY id"),
              (std::vector<std::string>{kStored, kStored, kStored}));

    ASSERT_EQ(SQLExecDirect(mStmt, text("SELECT s, c FROM v ORDER BY id"), SQL_NTS), SQL_SUCCESS)
        << stmtDiag();
    for (const Case &sCase : kCases) {
        ASSERT_EQ(SQLFetch(mStmt), SQL_SUCCESS) << stmtDiag();
        char   sBuffer[32] = {};
        SQLLEN sInd = 0;
        ASSERT_EQ(SQLGetData(mStmt, sCase.mColumn, SQL_C_WCHAR, sBuffer, sizeof(sBuffer), &sInd), SQL_SUCCESS) << stmtDiag();
        EXPECT_EQ(std::string(sBuffer, (size_t)sInd), kWide) << sCase.mSqlType;
    }
}

class LobDataKsc : public LobData {
protected:
    std::string clientCharset() const override { return "KO16KSC5601"; }
};

// "한글" in the client's KSC5601 (C7D1 B1DB) cut after its first byte: the CLOB gets the
// same UTF-8 as the VARCHAR, which converts the value once; SQLPutLob in pieces too.
TEST_F(LobDataKsc, ACharacterCutBetweenPiecesIsConvertedWhole)
{
    const std::string kText = "\xC7\xD1\xB1\xDB";
    const std::string kUtf8 = "ED959CEAB880";
    putInPieces(*this, mStmt, SQL_C_CHAR, kText, {1}, 101);
    putInPieces(*this, mStmt, SQL_C_CHAR, kText, {1, 2, 3}, 102);
    commit();
    EXPECT_EQ(rows("SELECT hex(s), hex(c) FROM v ORDER BY id"),
              (std::vector<std::string>{kUtf8 + "|" + kUtf8, kUtf8 + "|" + kUtf8}));

    // SQLPutLob on a locator, the next piece at the length the first left.
    run("INSERT INTO q VALUES (5, NULL, '')");
    ASSERT_EQ(SQLExecDirect(mStmt, text("SELECT c FROM q WHERE id = 5"), SQL_NTS), SQL_SUCCESS) << stmtDiag();
    ASSERT_EQ(SQLFetch(mStmt), SQL_SUCCESS) << stmtDiag();
    SQLUBIGINT sLocator = 0;
    SQLLEN     sInd = 0;
    ASSERT_EQ(SQLGetData(mStmt, 1, SQL_C_CLOB_LOCATOR, &sLocator, sizeof(sLocator), &sInd), SQL_SUCCESS) << stmtDiag();
    SQLHSTMT sLobStmt = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mDbc, &sLobStmt), SQL_SUCCESS);
    SQLUINTEGER sAt = 0;
    for (size_t sFrom : {0, 1, 3}) {
        size_t sTo = sFrom == 0 ? 1 : sFrom == 1 ? 3 : 4;
        ASSERT_EQ(SQLGetLobLength(sLobStmt, sLocator, SQL_C_CLOB_LOCATOR, &sAt), SQL_SUCCESS)
            << diagOf(SQL_HANDLE_STMT, sLobStmt);
        ASSERT_EQ(SQLPutLob(sLobStmt, SQL_C_CLOB_LOCATOR, sLocator, sAt, 0, SQL_C_CHAR,
                            const_cast<char *>(kText.data()) + sFrom, (SQLUINTEGER)(sTo - sFrom)),
                  SQL_SUCCESS)
            << diagOf(SQL_HANDLE_STMT, sLobStmt);
    }
    // The server's bytes under the locator, as they are.
    char        sStored[16] = {};
    SQLUINTEGER sRead = 0;
    ASSERT_EQ(SQLGetLobLength(sLobStmt, sLocator, SQL_C_CLOB_LOCATOR, &sAt), SQL_SUCCESS);
    ASSERT_EQ(SQLGetLob(sLobStmt, SQL_C_CLOB_LOCATOR, sLocator, 0, sAt, SQL_C_BINARY, sStored, sizeof(sStored), &sRead),
              SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, sLobStmt);
    EXPECT_EQ(sqlHex(std::string(sStored, sRead)), kUtf8);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sLobStmt), SQL_SUCCESS);
}

/* ---- a locator's row moved at a stop ---- */

// A 3-row insert with its CLOB at execution, stopped inside row 2's value; another
// statement of the connection moves rows, or empties the table. Where row 2 went, the rest
// of its value follows it, whoever took its key, and the execution ends as if nothing
// happened; where it is gone, the server refuses the rest ("its row is gone"), once, the
// finish fails with it and row 2's status says so. Nothing of A's lands in the
// application's row, and the commit stores what each call reported.
TEST_F(LobData, ALocatorsRowMovedAtAStopIsFollowedAndNoOtherRowTakesItsValue)
{
    const struct {
        const char               *mName;
        std::vector<const char *> mOther;
        bool                      mRowGone;
        std::vector<std::string>  mRows;  // after the commit
    } kCases[] = {
        {"another row moved onto its key",
         {"UPDATE v SET id = 52 WHERE id = 2", "UPDATE v SET id = 2 WHERE id = 50"},
         false,
         {"1|a|A1 value", "2|app|app value", "3|a|A3 value", "52|a|A2 value"}},
        {"every key moved up, then down to one past",
         {"UPDATE v SET id = id + 100", "UPDATE v SET id = id - 99 WHERE id >= 100"},
         false,
         {"2|a|A1 value", "3|a|A2 value", "4|a|A3 value", "51|app|app value"}},
        {"the table emptied and a row moved onto its key",
         {"DELETE FROM v", "INSERT INTO v (id, s, c) VALUES (50, 'app', 'app value')",
          "UPDATE v SET id = 2 WHERE id = 50"},
         true,
         {"2|app|app value"}},
    };
    for (uintptr_t sDefer : {0u, 1u, 2u}) {
        for (const auto &sCase : kCases) {
            SCOPED_TRACE("PDO_DEFER_PROTOCOLS " + std::to_string(sDefer) + ", " + sCase.mName);
            renewStatement();
            run("DELETE FROM v");
            run("INSERT INTO v (id, s, c) VALUES (50, 'app', 'app value')");
            ASSERT_EQ(SQLSetConnectAttr(mDbc, SQL_ATTR_PDO_DEFER_PROTOCOLS, (SQLPOINTER)sDefer, 0), SQL_SUCCESS);
            constexpr int kRows = 3;
            SQLINTEGER    sIds[kRows] = {1, 2, 3};
            SQLUSMALLINT  sStatus[kRows] = {9, 9, 9};
            SQLLEN        sAtExec[kRows] = {SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC};
            char          sToken = 0;
            setStmtAttr(SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)kRows);
            setStmtAttr(SQL_ATTR_PARAM_STATUS_PTR, sStatus);
            ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, sIds, 0, nullptr),
                      SQL_SUCCESS);
            ASSERT_EQ(SQLBindParameter(mStmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CLOB, 0, 0, &sToken, 1, sAtExec),
                      SQL_SUCCESS);
            SQLPOINTER sAsked = nullptr;
            ASSERT_EQ(execute("INSERT INTO v (id, s, c) VALUES (?, 'a', ?)", false), SQL_NEED_DATA) << stmtDiag();
            ASSERT_EQ(SQLParamData(mStmt, &sAsked), SQL_NEED_DATA) << stmtDiag();
            ASSERT_EQ(SQLPutData(mStmt, const_cast<char *>("A1 value"), SQL_NTS), SQL_SUCCESS) << stmtDiag();
            ASSERT_EQ(SQLParamData(mStmt, &sAsked), SQL_NEED_DATA) << stmtDiag();
            ASSERT_EQ(SQLPutData(mStmt, const_cast<char *>("A2 "), SQL_NTS), SQL_SUCCESS) << stmtDiag();
            SQLHSTMT sOther = nullptr;
            ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mDbc, &sOther), SQL_SUCCESS);
            for (const char *sSql : sCase.mOther) {
                EXPECT_EQ(SQLExecDirect(sOther, text(sSql), SQL_NTS), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, sOther);
            }
            ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sOther), SQL_SUCCESS);
            // The rest of row 2's value, and row 3's, until a call ends the execution.
            SQLRETURN sRc = SQLPutData(mStmt, const_cast<char *>("value"), SQL_NTS);
            if (sRc == SQL_SUCCESS && (sRc = SQLParamData(mStmt, &sAsked)) == SQL_NEED_DATA &&
                (sRc = SQLPutData(mStmt, const_cast<char *>("A3 value"), SQL_NTS)) == SQL_SUCCESS) {
                sRc = SQLParamData(mStmt, &sAsked);
            }
            int sRefusals = 0;
            for (SQLSMALLINT sRecord = 1; !stmtDiag(sRecord).empty(); sRecord++) {
                const std::string sDiag = stmtDiag(sRecord);
                sRefusals += sDiag.starts_with("HY000 LOB locator ") &&
                             sDiag.ends_with(" cannot be written: its row is gone");
            }
            EXPECT_EQ(sStatus[0], SQL_PARAM_SUCCESS);
            if (sCase.mRowGone) {
                EXPECT_EQ(sRc, SQL_ERROR);
                EXPECT_EQ(sRefusals, 1) << stmtDiag();
                EXPECT_EQ(sStatus[1], SQL_PARAM_ERROR);
                EXPECT_NE(sStatus[2], SQL_PARAM_SUCCESS);
            } else {
                EXPECT_EQ(sRc, SQL_SUCCESS) << stmtDiag();
                EXPECT_EQ(std::vector<SQLUSMALLINT>(sStatus, sStatus + kRows),
                          std::vector<SQLUSMALLINT>(kRows, SQL_PARAM_SUCCESS));
            }
            EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, SQL_COMMIT), SQL_SUCCESS) << diagOf(SQL_HANDLE_DBC, mDbc);
            EXPECT_EQ(rows("SELECT id || '|' || s || '|' || ifnull(c, 'NULL') FROM v ORDER BY id"), sCase.mRows);
        }
    }
}

}  // namespace
