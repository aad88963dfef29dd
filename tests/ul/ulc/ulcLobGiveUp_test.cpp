// Executions whose LOB values come at execution, given up by the application before
// their last value went: SQLCancel at the stop, the statement freed, SQLFreeStmt, a
// piece the driver refuses. A row runs before its LOB value is written, so such a row is
// on the server, its LOB empty or cut off, when the execution is given up; nothing of the
// execution may stay for the transaction's COMMIT. Over TCP and IPC (the links that carry
// LOBs), with PDO_DEFER_PROTOCOLS 0, 1 and 2; every table read back from a second
// connection after the COMMIT, beside the application's own other rows of the same
// transaction. Covers the driver modules ulnExecute, ulnExecLob, ulnCancel, ulnPutData,
// ulnFreeStmt and ulnEndTran.
#include "ul/ulc/ulc_test_links.h"
#include "ul/ulc/ulc_test_statement.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using zeph::test::diagOf;
using zeph::test::kIpcLink;
using zeph::test::kTcpLink;
using zeph::test::StatementTest;
using zeph::test::TestLink;
using zeph::test::text;

constexpr int          kRows = 3;
constexpr SQLUSMALLINT S = SQL_PARAM_SUCCESS;
constexpr SQLUSMALLINT U = SQL_PARAM_UNUSED;

enum class Shape { OneRow, Array, AtomicArray };
enum class Lob { Clob, Blob };
// How: SQLCancel, freeing the statement, SQLFreeStmt(SQL_CLOSE) (refused at the stop, then
// SQLCancel), a piece SQLPutData refuses.
// Where the application gives the execution up: before the first piece of row 1's value,
// after one piece of it, or after row 1's whole value, one piece into row 2's.
enum class When { BeforeFirstPiece, AfterAPiece, InALaterRow };
enum class End { Cancel, FreeHandle, FreeStmtDrop, FreeStmtClose, RefusedPiece };

struct EndCase {
    const char *mName;
    End         mEnd;
};
constexpr EndCase kEnds[] = {{"SQLCancel", End::Cancel},
                             {"SQLFreeHandle", End::FreeHandle},
                             {"SQLFreeStmt(SQL_DROP)", End::FreeStmtDrop},
                             {"SQLFreeStmt(SQL_CLOSE)", End::FreeStmtClose},
                             {"a piece refused", End::RefusedPiece}};

class LobGiveUp : public StatementTest, public ::testing::WithParamInterface<const TestLink *> {
protected:
    std::string initSql() const override
    {
        return "CREATE TABLE t (k INTEGER PRIMARY KEY, c VARCHAR(20), l CLOB, b BLOB);"
               "CREATE TABLE other (k INTEGER PRIMARY KEY);";
    }
    const TestLink &link() const override { return *GetParam(); }

    void SetUp() override
    {
        StatementTest::SetUp();
        mReader = connect();  // reads what was committed, as another session sees it
    }

    // A connection of manual commit with PDO_DEFER_PROTOCOLS aDefer, and a statement on it.
    void open(uintptr_t aDefer)
    {
        mDbc = connect();
        ASSERT_EQ(SQLSetConnectAttr(mDbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0), SQL_SUCCESS);
        ASSERT_EQ(SQLSetConnectAttr(mDbc, SQL_ATTR_PDO_DEFER_PROTOCOLS, (SQLPOINTER)aDefer, 0), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mDbc, &mStmt), SQL_SUCCESS);
    }
    void commit()
    {
        ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, SQL_COMMIT), SQL_SUCCESS) << diagOf(SQL_HANDLE_DBC, mDbc);
    }
    // What another session reads of aTable after the COMMIT.
    std::vector<std::string> committed(const std::string &aSql) { return rowsOn(mReader, aSql); }
    // Both tables emptied and committed, for the next case.
    void empty()
    {
        run("DELETE FROM t");
        run("DELETE FROM other");
        commit();
    }

    // "INSERT INTO t (k, c, <lob>) VALUES (?, ?, ?)" on a fresh statement: keys 1 to aRows,
    // c bound, the LOB at execution in every row; the statuses in mStatus, the count in
    // mProcessed. SQL_NEED_DATA from the execution and from SQLParamData, which asks for
    // row 1's value.
    void startInsert(Shape aShape, Lob aLob, bool aDirect)
    {
        renewStatement();
        const SQLULEN sRows = aShape == Shape::OneRow ? 1 : kRows;
        for (int i = 0; i < kRows; i++) {
            mStatus[i] = 9;
            mAtExec[i] = SQL_DATA_AT_EXEC;
            mKeys[i] = i + 1;
            mCLength[i] = SQL_NTS;
        }
        mProcessed = 99;
        setStmtAttr(SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)(uintptr_t)sRows);
        setStmtAttr(SQL_ATTR_PARAM_STATUS_PTR, mStatus);
        setStmtAttr(SQL_ATTR_PARAMS_PROCESSED_PTR, &mProcessed);
        if (aShape == Shape::AtomicArray) {
            setStmtAttr(SQL_ATTR_ATOMIC_ARRAY, (SQLPOINTER)1);
        }
        ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, mKeys, 0, nullptr),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLBindParameter(mStmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, mC, sizeof(mC[0]),
                                   mCLength),
                  SQL_SUCCESS);
        const bool sClob = aLob == Lob::Clob;
        ASSERT_EQ(SQLBindParameter(mStmt, 3, SQL_PARAM_INPUT, sClob ? SQL_C_CHAR : SQL_C_BINARY,
                                   sClob ? SQL_CLOB : SQL_BLOB, 0, 0, (SQLPOINTER)&mToken, 0, mAtExec),
                  SQL_SUCCESS)
            << stmtDiag();
        const std::string sSql = std::string("INSERT INTO t (k, c, ") + (sClob ? "l" : "b") + ") VALUES (?, ?, ?)";
        ASSERT_EQ(execute(sSql.c_str(), aDirect), SQL_NEED_DATA) << stmtDiag();
        SQLPOINTER sAsked = nullptr;
        ASSERT_EQ(SQLParamData(mStmt, &sAsked), SQL_NEED_DATA) << stmtDiag();
    }
    void put(const char *aPiece)
    {
        ASSERT_EQ(SQLPutData(mStmt, const_cast<char *>(aPiece), (SQLLEN)strlen(aPiece)), SQL_SUCCESS) << stmtDiag();
    }
    SQLRETURN paramData()
    {
        SQLPOINTER sAsked = nullptr;
        return SQLParamData(mStmt, &sAsked);
    }
    // Every value put whole ("row-one", "row-two", ...), the execution ended.
    void finish()
    {
        const char *kValues[] = {"row-one", "row-two", "row-six"};
        SQLRETURN   sRc = SQL_NEED_DATA;
        for (int sRound = 0; sRc == SQL_NEED_DATA && sRound <= kRows; sRound++) {
            ASSERT_NO_FATAL_FAILURE(put(kValues[mProcessed - 1]));
            sRc = paramData();
        }
        ASSERT_EQ(sRc, SQL_SUCCESS) << stmtDiag();
    }
    // The LOB column of every row of t as text, committed, "k|c|lob".
    std::vector<std::string> stored(Lob aLob)
    {
        const std::string sLob = aLob == Lob::Clob ? "l" : "CAST(b AS TEXT)";
        return committed("SELECT k || '|' || c || '|' || ifnull(" + sLob + ", 'NULL') FROM t ORDER BY k");
    }

    SQLHDBC      mReader = nullptr;
    SQLINTEGER   mKeys[kRows] = {};
    char         mC[kRows][8] = {"c1", "c2", "c3"};
    SQLLEN       mCLength[kRows] = {};
    SQLLEN       mAtExec[kRows] = {};
    char         mToken = 0;
    SQLUSMALLINT mStatus[kRows] = {};
    SQLULEN      mProcessed = 0;
};

// The execution given up at every place and in every way leaves nothing; the
// application's own rows of the transaction (one before the execution, one after the
// give-up) are committed; the same insert run again and finished (the control) stores
// every row whole.
TEST_P(LobGiveUp, AGivenUpExecutionLeavesNothingAndTheTransactionGoesOn)
{
    const struct {
        const char *mName;
        Shape       mShape;
    } kShapes[] = {{"one row", Shape::OneRow}, {"array", Shape::Array}, {"atomic array", Shape::AtomicArray}};
    const struct {
        const char *mName;
        When        mWhen;
    } kWhens[] = {{"before the first piece", When::BeforeFirstPiece},
                  {"after a piece", When::AfterAPiece},
                  {"in row 2's value", When::InALaterRow}};
    for (uintptr_t sDefer : {0u, 1u, 2u}) {
        ASSERT_NO_FATAL_FAILURE(open(sDefer));
        for (const auto &sShape : kShapes) {
            for (Lob sLob : {Lob::Clob, Lob::Blob}) {
                for (const auto &sWhen : kWhens) {
                    if (sShape.mShape == Shape::OneRow && sWhen.mWhen == When::InALaterRow) {
                        continue;
                    }
                    for (const EndCase &sEnd : kEnds) {
                        const bool sDirect = sEnd.mEnd != End::FreeStmtDrop;  // prepared, too
                        SCOPED_TRACE("PDO_DEFER_PROTOCOLS " + std::to_string(sDefer) + ", " + sShape.mName + ", " +
                                     (sLob == Lob::Clob ? "CLOB, " : "BLOB, ") + sWhen.mName + ", " + sEnd.mName);
                        run("INSERT INTO other VALUES (1)");
                        ASSERT_NO_FATAL_FAILURE(startInsert(sShape.mShape, sLob, sDirect));
                        if (sWhen.mWhen != When::BeforeFirstPiece) {
                            ASSERT_NO_FATAL_FAILURE(put("row-on"));
                        }
                        if (sWhen.mWhen == When::InALaterRow) {
                            ASSERT_NO_FATAL_FAILURE(put("e"));
                            ASSERT_EQ(paramData(), SQL_NEED_DATA) << stmtDiag();
                            ASSERT_NO_FATAL_FAILURE(put("ro"));
                        }
                        const SQLULEN sProcessed = mProcessed;
                        EXPECT_EQ(sProcessed, sWhen.mWhen == When::InALaterRow ? 2u : 1u);
                        switch (sEnd.mEnd) {
                        case End::Cancel: EXPECT_EQ(SQLCancel(mStmt), SQL_SUCCESS) << stmtDiag(); break;
                        case End::FreeHandle:
                        case End::FreeStmtDrop:
                            EXPECT_EQ(sEnd.mEnd == End::FreeHandle ? SQLFreeHandle(SQL_HANDLE_STMT, mStmt)
                                                                   : SQLFreeStmt(mStmt, SQL_DROP),
                                      SQL_SUCCESS);
                            ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mDbc, &mStmt), SQL_SUCCESS);
                            break;
                        case End::FreeStmtClose:
                            // Closing a statement that waits for data is a sequence error: the
                            // execution goes on, and the application cancels it then.
                            EXPECT_EQ(SQLFreeStmt(mStmt, SQL_CLOSE), SQL_ERROR);
                            EXPECT_EQ(stmtDiag(), "HY010 Function sequence error.");
                            EXPECT_EQ(SQLCancel(mStmt), SQL_SUCCESS) << stmtDiag();
                            break;
                        case End::RefusedPiece:
                            EXPECT_EQ(SQLPutData(mStmt, &mToken, -7), SQL_ERROR);
                            EXPECT_EQ(stmtDiag(), "HY090 Invalid string or buffer length : -7.");
                            break;
                        }
                        const std::vector<SQLUSMALLINT> sNone(sShape.mShape == Shape::OneRow ? 1 : kRows, U);
                        EXPECT_EQ(std::vector<SQLUSMALLINT>(mStatus, mStatus + sNone.size()), sNone);
                        EXPECT_EQ(mProcessed, sProcessed);
                        run("INSERT INTO other VALUES (2)");
                        ASSERT_NO_FATAL_FAILURE(commit());
                        EXPECT_EQ(stored(sLob), std::vector<std::string>{});
                        EXPECT_EQ(committed("SELECT k FROM other ORDER BY k"), (std::vector<std::string>{"1", "2"}));
                        // The same insert once more, every value given: it stands whole.
                        ASSERT_NO_FATAL_FAILURE(startInsert(sShape.mShape, sLob, sDirect));
                        ASSERT_NO_FATAL_FAILURE(finish());
                        ASSERT_NO_FATAL_FAILURE(commit());
                        EXPECT_EQ(std::vector<SQLUSMALLINT>(mStatus, mStatus + sNone.size()),
                                  std::vector<SQLUSMALLINT>(sNone.size(), S));
                        EXPECT_EQ(stored(sLob),
                                  sShape.mShape == Shape::OneRow
                                      ? std::vector<std::string>{"1|c1|row-one"}
                                      : (std::vector<std::string>{"1|c1|row-one", "2|c2|row-two", "3|c3|row-six"}));
                        ASSERT_NO_FATAL_FAILURE(empty());
                    }
                }
            }
        }
    }
}

// While the execution waits for a value, another statement of the connection changes a
// row: the give-up cannot roll its own rows back without that change, which its
// statement reported done. The rows stay, as their statuses say, and SQLCancel tells so;
// a query in between changes nothing, and the give-up undoes the execution as before.
TEST_P(LobGiveUp, AChangeOfAnotherStatementMeanwhileStaysAndTheCancelSaysTheRowsStayToo)
{
    for (bool sChange : {true, false}) {
        for (End sEnd : {End::Cancel, End::FreeHandle}) {
            SCOPED_TRACE(std::string(sChange ? "another statement inserts, " : "another statement queries, ") +
                         (sEnd == End::Cancel ? "SQLCancel" : "SQLFreeHandle"));
            ASSERT_NO_FATAL_FAILURE(open(0));
            ASSERT_NO_FATAL_FAILURE(startInsert(Shape::Array, Lob::Clob, true));
            ASSERT_NO_FATAL_FAILURE(put("row-one"));
            ASSERT_EQ(paramData(), SQL_NEED_DATA) << stmtDiag();
            if (sChange) {
                run("INSERT INTO other VALUES (7)");
            } else {
                EXPECT_EQ(rowsOn(mDbc, "SELECT k FROM t ORDER BY k"), (std::vector<std::string>{"1", "2", "3"}));
            }
            if (sEnd == End::FreeHandle) {
                // The statement goes; there is nothing left to tell the warning on.
                EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, mStmt), SQL_SUCCESS);
                ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mDbc, &mStmt), SQL_SUCCESS);
            } else if (sChange) {
                EXPECT_EQ(SQLCancel(mStmt), SQL_SUCCESS_WITH_INFO);
                EXPECT_EQ(stmtDiag(), "01000 The rows the given-up execution ran stay in the transaction: another "
                                      "statement of the connection changed rows after them.");
                EXPECT_EQ(std::vector<SQLUSMALLINT>(mStatus, mStatus + kRows), (std::vector<SQLUSMALLINT>{S, S, S}));
            } else {
                EXPECT_EQ(SQLCancel(mStmt), SQL_SUCCESS) << stmtDiag();
                EXPECT_EQ(std::vector<SQLUSMALLINT>(mStatus, mStatus + kRows), (std::vector<SQLUSMALLINT>{U, U, U}));
            }
            ASSERT_NO_FATAL_FAILURE(commit());
            EXPECT_EQ(committed("SELECT k FROM other"),
                      sChange ? std::vector<std::string>{"7"} : std::vector<std::string>{});
            EXPECT_EQ(stored(Lob::Clob).size(), sChange ? 3u : 0u);
            ASSERT_NO_FATAL_FAILURE(empty());
        }
    }
}

// A LOB bound by value goes after its row too: an array whose second row's c comes at
// execution stops in the row path with row 1 run and its CLOB not yet written. Given up
// there, row 1 is undone; finished, every row holds its CLOB.
TEST_P(LobGiveUp, ARowWhoseBoundLobHadNotGoneIsUndoneWithTheExecution)
{
    ASSERT_NO_FATAL_FAILURE(open(0));
    for (bool sGiveUp : {true, false}) {
        SCOPED_TRACE(sGiveUp ? "given up" : "finished");
        renewStatement();
        SQLINTEGER   sKeys[kRows] = {1, 2, 3};
        char         sC[kRows][8] = {"c1", "?", "c3"};
        SQLLEN       sCLength[kRows] = {SQL_NTS, SQL_DATA_AT_EXEC, SQL_NTS};
        char         sL[kRows][8] = {"l-one", "l-two", "l-six"};
        SQLLEN       sLLength[kRows] = {SQL_NTS, SQL_NTS, SQL_NTS};
        SQLUSMALLINT sStatus[kRows] = {9, 9, 9};
        setStmtAttr(SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)kRows);
        setStmtAttr(SQL_ATTR_PARAM_STATUS_PTR, sStatus);
        ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, sKeys, 0, nullptr),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLBindParameter(mStmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, sC, 8, sCLength),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLBindParameter(mStmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CLOB, 0, 0, sL, 8, sLLength),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLExecDirect(mStmt, text("INSERT INTO t (k, c, l) VALUES (?, ?, ?)"), SQL_NTS), SQL_NEED_DATA)
            << stmtDiag();
        ASSERT_EQ(paramData(), SQL_NEED_DATA) << stmtDiag();
        if (sGiveUp) {
            EXPECT_EQ(SQLCancel(mStmt), SQL_SUCCESS) << stmtDiag();
            EXPECT_EQ(std::vector<SQLUSMALLINT>(sStatus, sStatus + kRows), (std::vector<SQLUSMALLINT>{U, U, U}));
        } else {
            ASSERT_NO_FATAL_FAILURE(put("c2"));
            EXPECT_EQ(paramData(), SQL_SUCCESS) << stmtDiag();
        }
        run("INSERT INTO other VALUES (1)");
        ASSERT_NO_FATAL_FAILURE(commit());
        EXPECT_EQ(stored(Lob::Clob), sGiveUp ? std::vector<std::string>{}
                                             : (std::vector<std::string>{"1|c1|l-one", "2|c2|l-two", "3|c3|l-six"}));
        EXPECT_EQ(committed("SELECT k FROM other"), std::vector<std::string>{"1"});
        ASSERT_NO_FATAL_FAILURE(empty());
    }
}

// Which executions set the savepoint: only one with a LOB bound by value and a value at
// execution, and in the message of its rows (no exchange more). An execution without
// such a pair sends what it sent before, nothing more.
TEST_P(LobGiveUp, OnlyAnExecutionWithALobAndAValueAtExecutionSetsASavepointInItsOwnMessage)
{
    const struct {
        const char *mName;
        SQLSMALLINT mLobType;  // the third parameter's SQL type
        bool        mLobAtExec;
        bool        mCAtExec;
        bool        mSets;
    } kCases[] = {
        {"values bound, no LOB", SQL_VARCHAR, false, false, false},
        {"a value at execution, no LOB", SQL_VARCHAR, false, true, false},
        {"a LOB bound by value", SQL_CLOB, false, false, false},
        {"a LOB at execution", SQL_CLOB, true, false, true},
        {"a LOB bound by value, another value at execution", SQL_CLOB, false, true, true},
    };
    ASSERT_NO_FATAL_FAILURE(open(0));
    for (const auto &sCase : kCases) {
        for (SQLULEN sRows : {(SQLULEN)1, (SQLULEN)kRows}) {
            SCOPED_TRACE(std::string(sCase.mName) + (sRows == 1 ? ", one row" : ", an array"));
            renewStatement();
            SQLINTEGER sKeys[kRows] = {1, 2, 3};
            char       sC[kRows][8] = {"c1", "c2", "c3"};
            SQLLEN     sCLength[kRows];
            char       sL[kRows][8] = {"l1", "l2", "l3"};
            SQLLEN     sLLength[kRows];
            for (int i = 0; i < kRows; i++) {
                sCLength[i] = sCase.mCAtExec ? SQL_DATA_AT_EXEC : SQL_NTS;
                sLLength[i] = sCase.mLobAtExec ? SQL_DATA_AT_EXEC : SQL_NTS;
            }
            setStmtAttr(SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)(uintptr_t)sRows);
            ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, sKeys, 0, nullptr),
                      SQL_SUCCESS);
            ASSERT_EQ(SQLBindParameter(mStmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, sC, 8, sCLength),
                      SQL_SUCCESS);
            ASSERT_EQ(SQLBindParameter(mStmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, sCase.mLobType, 20, 0, sL, 8, sLLength),
                      SQL_SUCCESS);
            mServer->clearMessageLog();
            const uint32_t sBefore = mServer->opCount(CMP_OP_DB_SetSavepoint);
            SQLRETURN      sRc = SQLExecDirect(mStmt, text("INSERT INTO t (k, c, l) VALUES (?, ?, ?)"), SQL_NTS);
            for (int sRound = 0; sRc == SQL_NEED_DATA && sRound <= 2 * kRows; sRound++) {
                SQLPOINTER sAsked = nullptr;
                if ((sRc = SQLParamData(mStmt, &sAsked)) == SQL_NEED_DATA) {
                    ASSERT_NO_FATAL_FAILURE(put("v"));
                }
            }
            ASSERT_EQ(sRc, SQL_SUCCESS) << stmtDiag();
            EXPECT_EQ(mServer->opCount(CMP_OP_DB_SetSavepoint) - sBefore, sCase.mSets ? 1u : 0u);
            const std::vector<std::string> sLog = mServer->messageLog();
            ASSERT_FALSE(sLog.empty());
            // The first message carries the prepare and the rows; the savepoint goes before them.
            EXPECT_EQ(sLog[0].find("SetSavepoint") != std::string::npos, sCase.mSets) << sLog[0];
            if (sCase.mSets) {
                EXPECT_LT(sLog[0].find("SetSavepoint"), sLog[0].find("Execute")) << sLog[0];
            }
            ASSERT_NO_FATAL_FAILURE(commit());
            EXPECT_EQ(committed("SELECT count(*) FROM t"), std::vector<std::string>{std::to_string(sRows)});
            ASSERT_NO_FATAL_FAILURE(empty());
        }
    }
}

// SQLSetPos's UPDATE of a CLOB column whose value comes at execution sends the value with
// its row, which runs only once the value is whole: SQLCancel at the stop leaves the row as
// it was; finished, the row holds the new value.
TEST_P(LobGiveUp, APositionedUpdateGivenUpLeavesTheRowAsItWas)
{
    ASSERT_NO_FATAL_FAILURE(open(0));
    run("INSERT INTO t (k, c, l) VALUES (1, 'c1', 'old')");
    ASSERT_NO_FATAL_FAILURE(commit());
    for (bool sGiveUp : {true, false}) {
        SCOPED_TRACE(sGiveUp ? "given up" : "finished");
        renewStatement();
        ASSERT_TRUE(
            SQL_SUCCEEDED(SQLSetStmtAttr(mStmt, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_KEYSET_DRIVEN, 0)));
        ASSERT_TRUE(SQL_SUCCEEDED(SQLSetStmtAttr(mStmt, SQL_ATTR_CONCURRENCY, (SQLPOINTER)SQL_CONCUR_ROWVER, 0)));
        ASSERT_EQ(SQLExecDirect(mStmt, text("SELECT k, l FROM t"), SQL_NTS), SQL_SUCCESS) << stmtDiag();
        SQLINTEGER sKey = 0;
        SQLLEN     sKeyInd = 0;
        char       sL[16] = {};
        SQLLEN     sLInd = 0;
        ASSERT_EQ(SQLBindCol(mStmt, 1, SQL_C_SLONG, &sKey, 0, &sKeyInd), SQL_SUCCESS);
        ASSERT_EQ(SQLBindCol(mStmt, 2, SQL_C_CHAR, sL, sizeof(sL), &sLInd), SQL_SUCCESS);
        ASSERT_EQ(SQLFetchScroll(mStmt, SQL_FETCH_FIRST, 0), SQL_SUCCESS) << stmtDiag();
        sKeyInd = SQL_COLUMN_IGNORE;
        sLInd = SQL_DATA_AT_EXEC;
        ASSERT_EQ(SQLSetPos(mStmt, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_NEED_DATA) << stmtDiag();
        ASSERT_EQ(paramData(), SQL_NEED_DATA) << stmtDiag();
        ASSERT_NO_FATAL_FAILURE(put("new-v"));
        if (sGiveUp) {
            EXPECT_EQ(SQLCancel(mStmt), SQL_SUCCESS) << stmtDiag();
        } else {
            EXPECT_EQ(paramData(), SQL_SUCCESS) << stmtDiag();
        }
        ASSERT_EQ(SQLFreeStmt(mStmt, SQL_CLOSE), SQL_SUCCESS) << stmtDiag();
        ASSERT_NO_FATAL_FAILURE(commit());
        EXPECT_EQ(stored(Lob::Clob), std::vector<std::string>{sGiveUp ? "1|c1|old" : "1|c1|new-v"});
    }
}

std::string linkName(const ::testing::TestParamInfo<const TestLink *> &aInfo) { return aInfo.param->mName; }

INSTANTIATE_TEST_SUITE_P(LobLinks, LobGiveUp, ::testing::Values(&kTcpLink, &kIpcLink), linkName);

}  // namespace
