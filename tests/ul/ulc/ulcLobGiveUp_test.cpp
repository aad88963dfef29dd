// Executions whose LOB values come at execution, given up by the application before
// their last value went: SQLCancel at the stop, the statement freed, SQLFreeStmt, a
// piece the driver refuses. A row runs before its LOB value is written, so such a row is
// on the server, its LOB empty or cut off, when the execution is given up; nothing of the
// execution may stay for the transaction's COMMIT. Over TCP, UNIX and IPC (IPCDA carries
// no LOB), with PDO_DEFER_PROTOCOLS 0, 1 and 2; every table read back from a second
// connection after the COMMIT, beside the application's own other rows of the same
// transaction. Also an execution whose row another statement deleted before its value
// went, which the server refuses to write, and one whose transaction the server rolled
// back on its own while it waited. Covers the driver modules ulnExecute,
// ulnExecLob, ulnCancel, ulnPutData, ulnFreeStmt and ulnEndTran.
#include "ul/ulc/ulc_test_links.h"
#include "ul/ulc/ulc_test_statement.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using zeph::test::diagOf;
using zeph::test::kIpcLink;
using zeph::test::kTcpLink;
using zeph::test::kUnixLink;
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
enum class End { Cancel, FreeHandle, FreeStmtDrop, FreeStmtClose, RefusedPiece, Finish };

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
               "CREATE TABLE other (k INTEGER PRIMARY KEY);"
               // What other statements of the connection change while an execution waits.
               "CREATE TABLE ot (x INTEGER);"
               "CREATE TABLE nt (x INTEGER, note VARCHAR(40));"
               "CREATE TABLE c1 (k INTEGER PRIMARY KEY, l CLOB);"
               "CREATE TABLE sp (k INTEGER PRIMARY KEY, v INTEGER);"
               "INSERT INTO sp VALUES (1, 0);"
               // What makes the server roll the transaction back on its own, as it does
               // to a deadlock's victim: a conflict clause, a trigger.
               "CREATE TABLE u (k INTEGER PRIMARY KEY);"
               "CREATE TABLE v (k INTEGER);"
               "CREATE TRIGGER v666 BEFORE INSERT ON v WHEN new.k = 666 BEGIN SELECT RAISE(ROLLBACK, 'no 666'); END;"
               // A row of A's own that rolls the transaction back as it goes in.
               "CREATE TRIGGER t_rollback BEFORE INSERT ON t WHEN new.c = 'rollback' BEGIN "
               "SELECT RAISE(ROLLBACK, 'no rollback'); END;"
               // A LOB write of A's own that rolls the transaction back.
               "CREATE TABLE tr (k INTEGER PRIMARY KEY, l CLOB);"
               "CREATE TRIGGER tr2 AFTER UPDATE ON tr WHEN new.l = 'row-2' BEGIN SELECT RAISE(ROLLBACK, 'no row-two'); END;";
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
        for (const char *sSql : {"DELETE FROM t", "DELETE FROM other", "DELETE FROM ot", "DELETE FROM nt", "DELETE FROM c1",
                                 "DELETE FROM sp WHERE k <> 1", "UPDATE sp SET v = 0", "DELETE FROM u"}) {
            run(sSql);
        }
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
    // The statement freed where it stands (SQLFreeHandle, or SQLFreeStmt(SQL_DROP) for
    // aEnd End::FreeStmtDrop), a fresh one in its place.
    void freeStatement(End aEnd)
    {
        EXPECT_EQ(aEnd == End::FreeStmtDrop ? SQLFreeStmt(mStmt, SQL_DROP) : SQLFreeHandle(SQL_HANDLE_STMT, mStmt),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mDbc, &mStmt), SQL_SUCCESS);
    }
    // A, stopped one piece into its last value asked ("ro"), finished.
    void finishA(bool aOneRow)
    {
        ASSERT_NO_FATAL_FAILURE(put(aOneRow ? "-one" : "-two"));
        if (!aOneRow) {
            ASSERT_EQ(paramData(), SQL_NEED_DATA) << stmtDiag();
            ASSERT_NO_FATAL_FAILURE(put("row-six"));
        }
        EXPECT_EQ(paramData(), SQL_SUCCESS) << stmtDiag();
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
                        EXPECT_EQ(mProcessed, sWhen.mWhen == When::InALaterRow ? 2u : 1u);
                        // Every row went before the LOB phase asked for a value: a give-up's
                        // count counts them.
                        const SQLULEN sProcessed = sShape.mShape == Shape::OneRow ? 1 : kRows;
                        switch (sEnd.mEnd) {
                        case End::Cancel: EXPECT_EQ(SQLCancel(mStmt), SQL_SUCCESS) << stmtDiag(); break;
                        case End::FreeHandle:
                        case End::FreeStmtDrop:
                            ASSERT_NO_FATAL_FAILURE(freeStatement(sEnd.mEnd));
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
                        case End::Finish: break;  // not among kEnds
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

// What another statement of the connection does while A's execution waits for a value at
// execution: before A started (a row or a LOB of its own at execution, a savepoint) and at
// A's stop.
enum class Other {
    RowAtExec,       // B's INTEGER at execution, asked before A started, put at A's stop
    LobAtExec,       // B's CLOB at execution, likewise
    Insert,          // an INSERT run directly
    PreparedInsert,  // an INSERT prepared before A started, executed at its stop
    SetPosUpdate,    // SQLSetPos's UPDATE on a keyset-driven cursor
    BulkAdd,         // SQLBulkOperations's SQL_ADD
    Select,          // a query
    Savepoint,       // the text SAVEPOINT
    SavepointGone,   // the text SAVEPOINT, then its RELEASE
    Release,         // the text RELEASE of a savepoint set before A started
    GivenUpLob,      // another LOB execution at execution, given up by SQLCancel
    // The case's texts (mTexts): each run directly at A's stop; the first prepared before
    // A started, or at the stop, and executed there; each refused at the stop (a commit
    // or a rollback would end or undo A's rows so far), run directly or prepared before A
    // started; refused at the stop after the first stop of A, which runs the first text
    // (RefusedAfterMidway).
    Texts,
    PreparedBefore,
    PreparedAtStop,
    Refused,
    RefusedPrepared,
    RefusedAfterMidway,
    // The case's texts, each failing at A's stop with the server's word that it rolled the
    // whole transaction back (A's rows, its savepoint and the application's own row too).
    ServerRollsBack,
};

struct OtherCase {
    const char *mName;
    Other       mOther;
    // Why A's rows stay when it is given up; null where the give-up leaves nothing of A.
    const char *mWhy;
    // What the COMMIT stores of the other work, and of the application's own two rows.
    std::vector<std::string> mStored;
    std::vector<std::string> mOwnRows;
    std::vector<const char *> mTexts = {};
    const char               *mBefore = nullptr;  // a text run before A started
    bool                      mBindsK = false;    // the texts' one marker takes 7
    const char               *mThenRefused = nullptr;  // Texts: refused at the stop after them
};

const std::vector<std::string> kSpAlone = {"sp 1 0"};
const std::vector<std::string> kBothOwn = {"1", "2"};
constexpr const char          *kOthersChanged = "another statement of the connection changed rows after them";
constexpr const char          *kSavepointSet = "a savepoint of the connection was set after them";
constexpr const char          *kServerRolledBack =
    "01000 The server rolled the transaction back while the execution waited: none of its rows stays.";
const std::vector<std::string> kOt7 = {"ot 7", "sp 1 0"};
const std::vector<std::string> kNt7End = {"nt 7 end", "sp 1 0"};
// A 100 KB query whose marker, literals and ';' in them make no statement of their own.
const std::string kLongQuery = [] {
    std::string sQuery = "SELECT x FROM nt WHERE x = :k OR note IN ('end;'";
    while (sQuery.size() < 100000) {
        sQuery += ", 'commit', 'end;'";
    }
    return sQuery + ");";
}();
// A change whose first word is that of a query, and a text of two statements.
constexpr const char *kWithInsert = "WITH x(v) AS (SELECT 7) INSERT INTO ot SELECT v FROM x";
constexpr const char *kWithDelete = "WITH x(v) AS (SELECT 5) DELETE FROM ot WHERE x IN (SELECT v FROM x)";
// Savepoint texts whose names a server reads in quotes, or which the driver cannot read
// for certain: another statement's insert of 7 before them stands, its insert of 8 does not.
std::vector<const char *> rolledBackTo(const char *aSet, const char *aRollback)
{
    return {"INSERT INTO ot VALUES (7)", aSet, "INSERT INTO ot VALUES (8)", aRollback};
}

const OtherCase kOthers[] = {
    {"a row at execution started before", Other::RowAtExec, kOthersChanged, {"ot 9", "sp 1 0"}, kBothOwn},
    {"a LOB at execution started before", Other::LobAtExec, kOthersChanged, {"c1 60 b-whole", "sp 1 0"}, kBothOwn},
    {"an INSERT", Other::Insert, kOthersChanged, {"ot 7", "sp 1 0"}, kBothOwn},
    {"a prepared INSERT", Other::PreparedInsert, kOthersChanged, {"ot 8", "sp 1 0"}, kBothOwn},
    {"a SetPos UPDATE", Other::SetPosUpdate, kOthersChanged, {"sp 1 5"}, kBothOwn},
    {"a bulk ADD", Other::BulkAdd, kOthersChanged, {"sp 1 0", "sp 2 6"}, kBothOwn},
    {"a SELECT", Other::Select, nullptr, kSpAlone, kBothOwn},
    {"SAVEPOINT", Other::Savepoint, kSavepointSet, kSpAlone, kBothOwn},
    {"SAVEPOINT and its RELEASE", Other::SavepointGone, nullptr, kSpAlone, kBothOwn},
    {"RELEASE", Other::Release,
     "a transaction statement of the connection committed them or ended their savepoint", kSpAlone, kBothOwn},
    {"another LOB execution given up", Other::GivenUpLob, nullptr, kSpAlone, kBothOwn},
    // What a query's first word leads, or what follows a query, is a change all the same.
    {"a WITH ... INSERT prepared before", Other::PreparedBefore, kOthersChanged, kOt7, kBothOwn, {kWithInsert}},
    {"a WITH ... INSERT prepared at the stop", Other::PreparedAtStop, kOthersChanged, kOt7, kBothOwn, {kWithInsert}},
    {"a WITH ... INSERT run directly", Other::Texts, kOthersChanged, kOt7, kBothOwn, {kWithInsert}},
    {"a WITH ... DELETE prepared before", Other::PreparedBefore, kOthersChanged, kSpAlone, kBothOwn, {kWithDelete},
     "INSERT INTO ot VALUES (5)"},
    {"a WITH ... DELETE prepared at the stop", Other::PreparedAtStop, kOthersChanged, kSpAlone, kBothOwn,
     {kWithDelete}, "INSERT INTO ot VALUES (5)"},
    {"a query and an INSERT in one text", Other::Texts, kOthersChanged, kOt7, kBothOwn,
     {"SELECT 1; INSERT INTO ot VALUES (7) RETURNING x"}},
    {"a SELECT prepared before", Other::PreparedBefore, nullptr, kSpAlone, kBothOwn, {"SELECT count(*) FROM ot"}},
    // Savepoint names as the server reads them.
    {"SAVEPOINT sp and SAVEPOINT 'sp'", Other::Texts, kSavepointSet, kOt7, kBothOwn,
     {"SAVEPOINT sp", "INSERT INTO ot VALUES (7)", "SAVEPOINT 'sp'", "INSERT INTO ot VALUES (8)", "ROLLBACK TO sp",
      "RELEASE sp"}},
    {"SAVEPOINT q, unquoted", Other::Texts, kOthersChanged, kOt7, kBothOwn, rolledBackTo("SAVEPOINT q", "ROLLBACK TO q")},
    {"SAVEPOINT 'q'", Other::Texts, kOthersChanged, kOt7, kBothOwn, rolledBackTo("SAVEPOINT 'q'", "ROLLBACK TO q")},
    {"SAVEPOINT [q]", Other::Texts, kOthersChanged, kOt7, kBothOwn, rolledBackTo("SAVEPOINT [q]", "ROLLBACK TO Q")},
    {"SAVEPOINT `q`", Other::Texts, kOthersChanged, kOt7, kBothOwn, rolledBackTo("SAVEPOINT `q`", "ROLLBACK TO q")},
    // A rollback the driver cannot read for certain may end before A: refused.
    {"ROLLBACK TRANSACTION foo TO x", Other::Texts, kOthersChanged, {"ot 7", "ot 8", "sp 1 0"}, kBothOwn,
     {"INSERT INTO ot VALUES (7)", "SAVEPOINT x", "INSERT INTO ot VALUES (8)"}, nullptr, false,
     "ROLLBACK TRANSACTION foo TO x"},
    // The driver cannot tell the savepoint this text sets (comments nest for some
    // servers, not for this one): the journal cannot place u, and the rollback to it is
    // refused, since it may end before A.
    {"SAVEPOINT behind a comment read two ways", Other::Texts, kOthersChanged, {"ot 7", "ot 8", "sp 1 0"}, kBothOwn,
     {"INSERT INTO ot VALUES (7)", "/* a /* b */ SAVEPOINT u", "INSERT INTO ot VALUES (8)"}, nullptr, false,
     "ROLLBACK TO u"},
    // A commit while A waits would commit its rows so far: refused as SQLEndTran is.
    {"the text COMMIT", Other::Refused, nullptr, kSpAlone, kBothOwn, {"COMMIT", "end transaction"}},
    {"the text COMMIT prepared before", Other::RefusedPrepared, nullptr, kSpAlone, kBothOwn, {"COMMIT"}},
    {"a COMMIT behind a comment read two ways", Other::Refused, nullptr, kSpAlone, kBothOwn,
     {"/* step 3 /* of 3 */ COMMIT", "INSERT INTO ot VALUES (7); COMMIT", "SELECT 'x\\'; COMMIT; --'"}},
    // A rollback while A waits would undo its rows so far, which its finish would report
    // done: refused as SQLEndTran is, in every form, and so is a rollback to a savepoint
    // set before A's own, or set after A had begun sending.
    {"the text ROLLBACK", Other::Refused, nullptr, kSpAlone, kBothOwn,
     {"ROLLBACK", "/* r */ ROLLBACK", "rollback work", "ROLLBACK TRANSACTION foo"}},
    {"the text ROLLBACK prepared before", Other::RefusedPrepared, nullptr, kSpAlone, kBothOwn, {"ROLLBACK"}},
    {"a ROLLBACK among statements or read two ways", Other::Refused, nullptr, kSpAlone, kBothOwn,
     {"SELECT 1; ROLLBACK", "SELECT 'x\\'; ROLLBACK; --'"}},
    {"ROLLBACK TO a savepoint set before A", Other::Refused, nullptr, kSpAlone, kBothOwn,
     {"ROLLBACK TO a", "ROLLBACK TO SAVEPOINT a"}, "SAVEPOINT a"},
    {"ROLLBACK TO a savepoint set before A, prepared before", Other::RefusedPrepared, nullptr, kSpAlone, kBothOwn,
     {"ROLLBACK TO a"}, "SAVEPOINT a"},
    {"ROLLBACK TO a savepoint set at A's first stop", Other::RefusedAfterMidway, kSavepointSet, kSpAlone, kBothOwn,
     {"SAVEPOINT m", "ROLLBACK TO m"}},
    // A rollback to a savepoint set once A stopped undoes nothing of A: it runs.
    {"ROLLBACK TO a savepoint set at the stop, and its RELEASE", Other::Texts, nullptr, kSpAlone, kBothOwn,
     {"SAVEPOINT b", "INSERT INTO ot VALUES (8)", "ROLLBACK TO b", "RELEASE b"}},
    {"ROLLBACK TO a savepoint set at the stop", Other::Texts, kSavepointSet, kSpAlone, kBothOwn,
     {"SAVEPOINT b", "INSERT INTO ot VALUES (8)", "ROLLBACK TO b"}},
    // Texts that are no commit or rollback run, whatever their literals, comments, markers
    // or CASE ... END hold; what they change is another statement's change.
    {"a CASE's END and a second query", Other::Texts, kOthersChanged, kSpAlone, kBothOwn,
     {"SELECT CASE WHEN 1 = 1 THEN 7 END; SELECT 8"}},
    {"an UPDATE of 'end' by a named marker", Other::Texts, kOthersChanged, kNt7End, kBothOwn,
     {"UPDATE nt SET note = 'end' WHERE x = :k;"}, "INSERT INTO nt VALUES (7, 'x')", true},
    {"an UPDATE of 'end' by a numbered marker", Other::Texts, kOthersChanged, kNt7End, kBothOwn,
     {"UPDATE nt SET note = 'end' WHERE x = ?1;"}, "INSERT INTO nt VALUES (7, 'x')", true},
    {"an UPDATE of 'end' by an '@' marker, prepared before", Other::PreparedBefore, kOthersChanged, kNt7End, kBothOwn,
     {"UPDATE nt SET note = 'end' WHERE x = @k;"}, "INSERT INTO nt VALUES (7, 'x')", true},
    {"an UPDATE of 'end' by a '$' marker, prepared at the stop", Other::PreparedAtStop, kOthersChanged, kNt7End,
     kBothOwn, {"UPDATE nt SET note = 'end' WHERE x = $k;"}, "INSERT INTO nt VALUES (7, 'x')", true},
    {"an INSERT of a path with backslashes", Other::Texts, kOthersChanged, {"nt 7 C:\\logs\\commit.txt", "sp 1 0"},
     kBothOwn, {"INSERT INTO nt (x, note) VALUES (7, 'C:\\logs\\commit.txt');"}},
    {"queries of CASE ... END, ESCAPE '\\' and 'rollback'", Other::Texts, nullptr, kSpAlone, kBothOwn,
     {"SELECT CASE WHEN x > :k THEN 'big' END FROM nt;", "SELECT x FROM nt WHERE note LIKE '%end%' ESCAPE '\\';",
      "SELECT x FROM nt WHERE x = :k AND note IS NOT 'rollback';",
      "SELECT x FROM nt WHERE x = :k AND note NOT IN ('savepoint a', 'release a');", kLongQuery.c_str()},
     nullptr, true},
    {"a query of 'rollback', prepared before", Other::PreparedBefore, nullptr, kSpAlone, kBothOwn,
     {"SELECT x FROM nt WHERE x = :k AND note IS NOT 'rollback';"}, nullptr, true},
    // A's rows whose values had not gone (the stopped one among them) deleted and brought
    // back by a rollback to a savepoint set at the stop: each takes its value when A finishes.
    {"A's waiting rows deleted, then ROLLBACK TO a savepoint set before", Other::Texts, kSavepointSet, kSpAlone,
     kBothOwn, {"SAVEPOINT s", "DELETE FROM t", "ROLLBACK TO s"}},
    // The server rolls the transaction back on its own: nothing of A stays, nor is said to.
    {"INSERT OR ROLLBACK of a key the transaction inserted", Other::ServerRollsBack, nullptr, kSpAlone, {"2"},
     {"INSERT OR ROLLBACK INTO u (k) VALUES (100)"}, "INSERT INTO u (k) VALUES (100)"},
    {"an INSERT whose trigger raises ROLLBACK", Other::ServerRollsBack, nullptr, kSpAlone, {"2"},
     {"INSERT INTO v (k) VALUES (666)"}},
};

// A statement of aDbc (*aStmt, allocated here) inserting key 70 with a CLOB at execution,
// stopped after aPiece of its value went: another execution waiting with its row run. The
// indicator and token stay bound, so they outlive the call.
void stopInsideClobOf70(SQLHDBC aDbc, SQLHSTMT *aStmt, SQLLEN *aAtExec, char *aToken, const char *aPiece)
{
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, aDbc, aStmt), SQL_SUCCESS);
    *aAtExec = SQL_DATA_AT_EXEC;
    ASSERT_EQ(SQLBindParameter(*aStmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CLOB, 0, 0, aToken, 0, aAtExec),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(*aStmt, text("INSERT INTO c1 (k, l) VALUES (70, ?)"), SQL_NTS), SQL_NEED_DATA)
        << diagOf(SQL_HANDLE_STMT, *aStmt);
    SQLPOINTER sAsked = nullptr;
    ASSERT_EQ(SQLParamData(*aStmt, &sAsked), SQL_NEED_DATA) << diagOf(SQL_HANDLE_STMT, *aStmt);
    ASSERT_EQ(SQLPutData(*aStmt, const_cast<char *>(aPiece), (SQLLEN)std::strlen(aPiece)), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, *aStmt);
}

// The other work of a case: its statement B (and C, D) beside the fixture's A.
class OtherWork {
public:
    OtherWork(SQLHDBC aDbc, const OtherCase &aCase) : mDbc(aDbc), mOther(aCase.mOther), mCase(aCase) {}
    ~OtherWork()
    {
        if (mB != nullptr) {
            EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, mB), SQL_SUCCESS);
        }
    }

    // Before A's execution starts.
    void before()
    {
        if (mCase.mBefore != nullptr) {
            ASSERT_EQ(runText(mCase.mBefore), SQL_SUCCESS);
        }
        switch (mOther) {
        case Other::RowAtExec:
            ASSERT_NO_FATAL_FAILURE(startAtExec(SQL_C_SLONG, SQL_INTEGER, "INSERT INTO ot (x) VALUES (?)"));
            break;
        case Other::LobAtExec:
            ASSERT_NO_FATAL_FAILURE(startAtExec(SQL_C_CHAR, SQL_CLOB, "INSERT INTO c1 (k, l) VALUES (60, ?)"));
            break;
        case Other::PreparedInsert:
            ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mDbc, &mB), SQL_SUCCESS);
            ASSERT_EQ(SQLPrepare(mB, text("INSERT INTO ot VALUES (8)"), SQL_NTS), SQL_SUCCESS) << bDiag();
            break;
        case Other::Release: ASSERT_EQ(runText("SAVEPOINT s0"), SQL_SUCCESS); break;
        case Other::PreparedBefore:
        case Other::RefusedPrepared: ASSERT_NO_FATAL_FAILURE(prepareB()); break;
        default: break;
        }
    }

    // At A's first stop, before any of its values.
    void midway()
    {
        switch (mOther) {
        case Other::RefusedAfterMidway: ASSERT_EQ(runText(mCase.mTexts[0]), SQL_SUCCESS); break;
        default: break;
        }
    }

    // At A's stop: the work, each of its calls answering as it would without A.
    void atStop()
    {
        switch (mOther) {
        case Other::RowAtExec: {
            SQLINTEGER sNine = 9;
            ASSERT_EQ(SQLPutData(mB, &sNine, 0), SQL_SUCCESS) << bDiag();
            ASSERT_EQ(SQLParamData(mB, &mAsked), SQL_SUCCESS) << bDiag();
            break;
        }
        case Other::LobAtExec:
            ASSERT_EQ(SQLPutData(mB, const_cast<char *>("b-whole"), 7), SQL_SUCCESS) << bDiag();
            ASSERT_EQ(SQLParamData(mB, &mAsked), SQL_SUCCESS) << bDiag();
            break;
        case Other::Insert: ASSERT_EQ(runText("INSERT INTO ot VALUES (7)"), SQL_SUCCESS); break;
        case Other::PreparedInsert: ASSERT_EQ(SQLExecute(mB), SQL_SUCCESS) << bDiag(); break;
        case Other::SetPosUpdate:
        case Other::BulkAdd: ASSERT_NO_FATAL_FAILURE(positioned()); break;
        case Other::Select:
            EXPECT_EQ(countOt(), 0);
            break;
        case Other::Savepoint: ASSERT_EQ(runText("SAVEPOINT s1"), SQL_SUCCESS); break;
        case Other::SavepointGone:
            ASSERT_EQ(runText("SAVEPOINT s1"), SQL_SUCCESS);
            ASSERT_EQ(runText("RELEASE s1"), SQL_SUCCESS);
            break;
        case Other::Release: ASSERT_EQ(runText("RELEASE SAVEPOINT s0"), SQL_SUCCESS); break;
        case Other::GivenUpLob: ASSERT_NO_FATAL_FAILURE(givenUpLob()); break;
        case Other::Texts:
            for (const char *sText : mCase.mTexts) {
                ASSERT_EQ(runText(sText), SQL_SUCCESS);
            }
            if (mCase.mThenRefused != nullptr) {
                ASSERT_EQ(runText(mCase.mThenRefused, SQL_ERROR), SQL_ERROR);
            }
            break;
        case Other::PreparedAtStop:
            ASSERT_NO_FATAL_FAILURE(prepareB());
            [[fallthrough]];
        case Other::PreparedBefore: ASSERT_NO_FATAL_FAILURE(executeB(SQL_SUCCESS)); break;
        case Other::Refused:
            for (const char *sText : mCase.mTexts) {
                ASSERT_EQ(runText(sText, SQL_ERROR), SQL_ERROR);
            }
            break;
        case Other::RefusedPrepared: ASSERT_NO_FATAL_FAILURE(executeB(SQL_ERROR)); break;
        case Other::RefusedAfterMidway: ASSERT_EQ(runText(mCase.mTexts[1], SQL_ERROR), SQL_ERROR); break;
        case Other::ServerRollsBack:
            for (const char *sText : mCase.mTexts) {
                SQLHSTMT sStmt = nullptr;
                ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mDbc, &sStmt), SQL_SUCCESS);
                EXPECT_EQ(SQLExecDirect(sStmt, text(sText), SQL_NTS), SQL_ERROR);
                const std::string sDiag = diagOf(SQL_HANDLE_STMT, sStmt);
                EXPECT_TRUE(sDiag.starts_with("25S03 ") && sDiag.ends_with("; the transaction was rolled back"))
                    << sText << ": " << sDiag;
                EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
            }
            break;
        }
    }

private:
    std::string bDiag() const { return diagOf(SQL_HANDLE_STMT, mB); }

    // A query of the connection, read to its end.
    SQLINTEGER countOt()
    {
        SQLHSTMT   sStmt = nullptr;
        SQLINTEGER sCount = -1;
        SQLLEN     sInd = 0;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mDbc, &sStmt), SQL_SUCCESS);
        EXPECT_EQ(SQLExecDirect(sStmt, text("SELECT count(*) FROM ot"), SQL_NTS), SQL_SUCCESS);
        EXPECT_EQ(SQLBindCol(sStmt, 1, SQL_C_SLONG, &sCount, 0, &sInd), SQL_SUCCESS);
        EXPECT_EQ(SQLFetch(sStmt), SQL_SUCCESS);
        EXPECT_EQ(SQLFetch(sStmt), SQL_NO_DATA);
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
        return sCount;
    }

    // aSql run directly on a statement of its own; a refusal (aExpected SQL_ERROR) is the
    // one SQLEndTran gives at a stop.
    SQLRETURN runText(const char *aSql, SQLRETURN aExpected = SQL_SUCCESS)
    {
        SQLHSTMT sStmt = nullptr;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mDbc, &sStmt), SQL_SUCCESS);
        bindK(sStmt);
        SQLRETURN sRc = SQLExecDirect(sStmt, text(aSql), SQL_NTS);
        EXPECT_EQ(sRc, aExpected) << aSql << ": " << diagOf(SQL_HANDLE_STMT, sStmt);
        EXPECT_EQ(diagOf(SQL_HANDLE_STMT, sStmt), aExpected == SQL_ERROR ? "HY010 Function sequence error." : "")
            << aSql;
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
        return sRc;
    }
    // The case's texts take 7 for their one marker.
    void bindK(SQLHSTMT aStmt)
    {
        if (mCase.mBindsK) {
            EXPECT_EQ(SQLBindParameter(aStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &mK, 0, nullptr),
                      SQL_SUCCESS);
        }
    }
    // B, the case's first text prepared.
    void prepareB()
    {
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mDbc, &mB), SQL_SUCCESS);
        bindK(mB);
        ASSERT_EQ(SQLPrepare(mB, text(mCase.mTexts[0]), SQL_NTS), SQL_SUCCESS) << bDiag();
    }
    // B's prepared text executed, its result read to its end.
    void executeB(SQLRETURN aExpected)
    {
        ASSERT_EQ(SQLExecute(mB), aExpected) << bDiag();
        EXPECT_EQ(bDiag(), aExpected == SQL_ERROR ? "HY010 Function sequence error." : "");
        EXPECT_EQ(SQLFreeStmt(mB, SQL_CLOSE), SQL_SUCCESS) << bDiag();  // a query's cursor closed
    }

    // B's one parameter at execution: the execution waits for its value.
    void startAtExec(SQLSMALLINT aCType, SQLSMALLINT aSqlType, const char *aSql)
    {
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mDbc, &mB), SQL_SUCCESS);
        mAtExec = SQL_DATA_AT_EXEC;
        ASSERT_EQ(SQLBindParameter(mB, 1, SQL_PARAM_INPUT, aCType, aSqlType, 0, 0, &mToken, 0, &mAtExec),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLExecDirect(mB, text(aSql), SQL_NTS), SQL_NEED_DATA) << bDiag();
        ASSERT_EQ(SQLParamData(mB, &mAsked), SQL_NEED_DATA) << bDiag();
    }

    // An UPDATE of sp's row by SQLSetPos, or a row added to it by SQLBulkOperations.
    void positioned()
    {
        SQLHSTMT sCursor = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mDbc, &sCursor), SQL_SUCCESS);
        ASSERT_TRUE(
            SQL_SUCCEEDED(SQLSetStmtAttr(sCursor, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_KEYSET_DRIVEN, 0)));
        ASSERT_TRUE(SQL_SUCCEEDED(SQLSetStmtAttr(sCursor, SQL_ATTR_CONCURRENCY, (SQLPOINTER)SQL_CONCUR_ROWVER, 0)));
        SQLINTEGER sK = 0, sV = 0;
        SQLLEN     sKInd = 0, sVInd = 0;
        ASSERT_EQ(SQLBindCol(sCursor, 1, SQL_C_SLONG, &sK, 0, &sKInd), SQL_SUCCESS);
        ASSERT_EQ(SQLBindCol(sCursor, 2, SQL_C_SLONG, &sV, 0, &sVInd), SQL_SUCCESS);
        ASSERT_EQ(SQLExecDirect(sCursor, text("SELECT k, v FROM sp"), SQL_NTS), SQL_SUCCESS)
            << diagOf(SQL_HANDLE_STMT, sCursor);
        ASSERT_EQ(SQLFetchScroll(sCursor, SQL_FETCH_FIRST, 0), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, sCursor);
        if (mOther == Other::SetPosUpdate) {
            sKInd = SQL_COLUMN_IGNORE;
            sV = 5;
            EXPECT_EQ(SQLSetPos(sCursor, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS)
                << diagOf(SQL_HANDLE_STMT, sCursor);
        } else {
            sK = 2;
            sV = 6;
            EXPECT_EQ(SQLBulkOperations(sCursor, SQL_ADD), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, sCursor);
        }
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sCursor), SQL_SUCCESS);
    }

    // C's CLOB at execution, a piece of it put, then SQLCancel: nothing of C stays.
    void givenUpLob()
    {
        SQLHSTMT sC = nullptr;
        SQLLEN   sAtExec = 0;
        ASSERT_NO_FATAL_FAILURE(stopInsideClobOf70(mDbc, &sC, &sAtExec, &mToken, "c-part"));
        EXPECT_EQ(SQLCancel(sC), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, sC);
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sC), SQL_SUCCESS);
    }

    SQLHDBC          mDbc;
    Other            mOther;
    const OtherCase &mCase;
    SQLHSTMT         mB = nullptr;
    SQLLEN     mAtExec = 0;
    char       mToken = 0;
    SQLPOINTER mAsked = nullptr;
    SQLINTEGER mK = 7;
};

// A (one row, an array, an atomic array of a CLOB at execution) waits: every row ran, row
// 1's value went whole and a piece of row 2's ("ro"), or a piece of its one row's. Another
// statement works meanwhile; then A is given up in each way, or finished (the control).
// What another statement reported done is never undone by A's give-up alone; a row of A
// is committed only where a call said so, and its status says what it holds: where A's
// rows cannot be undone, SQLCancel and a refused piece say which rows stay and why, each
// row whose values did not all go whole says SQL_PARAM_ERROR with its record, and after a
// free (which can tell nothing) the COMMIT rolls the transaction back and says why. The
// connection goes on either way.
TEST_P(LobGiveUp, AGiveUpUndoesOnlyItsOwnWorkAndTellsWhatStays)
{
    constexpr SQLUSMALLINT E = SQL_PARAM_ERROR;
    const struct {
        const char *mName;
        Shape       mShape;
    } kShapes[] = {{"one row", Shape::OneRow}, {"array", Shape::Array}, {"atomic array", Shape::AtomicArray}};
    const EndCase kGiveUps[] = {{"SQLCancel", End::Cancel},
                                {"a piece refused", End::RefusedPiece},
                                {"SQLFreeHandle", End::FreeHandle},
                                {"SQLFreeStmt(SQL_DROP)", End::FreeStmtDrop},
                                {"finished", End::Finish}};
    const std::string sOtherWork = "SELECT 'ot ' || x FROM ot UNION ALL SELECT 'nt ' || x || ' ' || note FROM nt UNION ALL SELECT 'c1 ' || k || ' ' || ifnull(l, 'NULL') "
                                   "FROM c1 UNION ALL SELECT 'sp ' || k || ' ' || v FROM sp ORDER BY 1";
    for (uintptr_t sDefer : {0u, 1u, 2u}) {
        ASSERT_NO_FATAL_FAILURE(open(sDefer));
        for (const OtherCase &sOther : kOthers) {
            for (const auto &sShape : kShapes) {
                for (const EndCase &sEnd : kGiveUps) {
                    const bool sOneRow = sShape.mShape == Shape::OneRow;
                    const bool sDirect = sEnd.mEnd != End::FreeStmtDrop && sEnd.mEnd != End::RefusedPiece;
                    SCOPED_TRACE("PDO_DEFER_PROTOCOLS " + std::to_string(sDefer) + ", " + sOther.mName + ", " +
                                 sShape.mName + ", " + sEnd.mName);
                    run("INSERT INTO other VALUES (1)");
                    OtherWork sWork(mDbc, sOther);
                    ASSERT_NO_FATAL_FAILURE(sWork.before());
                    ASSERT_NO_FATAL_FAILURE(startInsert(sShape.mShape, Lob::Clob, sDirect));
                    ASSERT_NO_FATAL_FAILURE(sWork.midway());
                    if (!sOneRow) {
                        ASSERT_NO_FATAL_FAILURE(put("row-one"));
                        ASSERT_EQ(paramData(), SQL_NEED_DATA) << stmtDiag();
                    }
                    ASSERT_NO_FATAL_FAILURE(put("ro"));
                    ASSERT_NO_FATAL_FAILURE(sWork.atStop());

                    const bool sStays = sOther.mWhy != nullptr && sEnd.mEnd != End::Finish;
                    const bool sTold = sEnd.mEnd == End::Cancel || sEnd.mEnd == End::RefusedPiece;
                    const bool sRolledBack = sOther.mOther == Other::ServerRollsBack;
                    std::vector<std::string> sRecords;
                    if (sEnd.mEnd == End::RefusedPiece && !sRolledBack) {
                        sRecords.push_back("-1 HY090 Invalid string or buffer length : -7.");
                    }
                    if (sRolledBack && sEnd.mEnd == End::Cancel) {
                        sRecords.push_back("-1 " + std::string(kServerRolledBack));
                    }
                    // A's next data call after the rollback: the server's record, once.
                    auto sServerRecordOnce = [&] {
                        const std::vector<std::string> sGot = records();
                        ASSERT_EQ(sGot.size(), 1u) << ::testing::PrintToString(sGot);
                        EXPECT_TRUE(sGot[0].starts_with("-1 25S03 ") &&
                                    sGot[0].ends_with("; the transaction was rolled back"))
                            << sGot[0];
                    };
                    if (sStays && (sEnd.mEnd == End::Cancel || sEnd.mEnd == End::RefusedPiece)) {
                        sRecords.push_back(
                            std::string("-1 01000 ") +
                            (sShape.mShape == Shape::AtomicArray
                                 ? "The given-up atomic array could not be undone whole: it leaves "
                                 : "The given-up execution leaves ") +
                            (sOneRow ? "row 1" : "rows 1 to 3") + " in the transaction: " + sOther.mWhy + ".");
                        for (int sRow = sOneRow ? 1 : 2; sRow <= (sOneRow ? 1 : kRows); sRow++) {
                            sRecords.push_back(std::to_string(sRow) + " 01000 Row " + std::to_string(sRow) +
                                               " stays in the transaction without all of its values.");
                        }
                    }
                    switch (sEnd.mEnd) {
                    case End::Cancel:
                        EXPECT_EQ(SQLCancel(mStmt), sRecords.empty() ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO);
                        EXPECT_EQ(records(), sRecords);
                        break;
                    case End::Finish:
                        if (!sRolledBack) {
                            ASSERT_NO_FATAL_FAILURE(finishA(sOneRow));
                            break;
                        }
                        // Nothing more of A goes: its next call fails with the server's record.
                        EXPECT_EQ(SQLPutData(mStmt, const_cast<char *>("-x"), 2), SQL_ERROR);
                        ASSERT_NO_FATAL_FAILURE(sServerRecordOnce());
                        break;
                    case End::RefusedPiece:
                        EXPECT_EQ(SQLPutData(mStmt, &mToken, -7), SQL_ERROR);
                        if (sRolledBack) {
                            ASSERT_NO_FATAL_FAILURE(sServerRecordOnce());
                        } else {
                            EXPECT_EQ(records(), sRecords);
                        }
                        break;
                    case End::FreeHandle:
                    case End::FreeStmtDrop:
                        ASSERT_NO_FATAL_FAILURE(freeStatement(sEnd.mEnd));
                        break;
                    case End::FreeStmtClose: break;  // not among kGiveUps
                    }
                    // The statuses say what each row holds. Rows the server rolled back are
                    // no success, whichever way A ends. Every row went before the LOB
                    // phase asked for a value: the count counts them all, given up or not.
                    const bool sFinished = sEnd.mEnd == End::Finish && !sRolledBack;
                    std::vector<SQLUSMALLINT> sStatus(sOneRow ? 1 : kRows, sFinished ? S : U);
                    if (sStays) {
                        sStatus = sOneRow ? std::vector<SQLUSMALLINT>{E} : std::vector<SQLUSMALLINT>{S, E, E};
                    } else if (sRolledBack) {
                        sStatus.assign(sStatus.size(), E);
                    }
                    EXPECT_EQ(std::vector<SQLUSMALLINT>(mStatus, mStatus + sStatus.size()), sStatus);
                    EXPECT_EQ(mProcessed, sStatus.size());

                    run("INSERT INTO other VALUES (2)");
                    std::vector<std::string> sOwn = sOther.mOwnRows, sStored = sOther.mStored, sA;
                    if (sStays && !sTold) {
                        // Nothing told of A's rows: the COMMIT rolls the transaction back.
                        EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, SQL_COMMIT), SQL_ERROR);
                        EXPECT_EQ(diagOf(SQL_HANDLE_DBC, mDbc),
                                  "25S03 The transaction was rolled back, not committed: it held rows of an "
                                  "execution given up by freeing its statement, which could not be undone alone.");
                        sOwn = {};
                        sStored = kSpAlone;
                    } else {
                        ASSERT_NO_FATAL_FAILURE(commit());
                        if (sStays) {
                            sA = sOneRow ? std::vector<std::string>{"1|c1|ro"}
                                         : std::vector<std::string>{"1|c1|row-one", "2|c2|ro", "3|c3|NULL"};
                        } else if (sFinished) {
                            sA = sOneRow ? std::vector<std::string>{"1|c1|ro-one"}
                                         : std::vector<std::string>{"1|c1|row-one", "2|c2|ro-two", "3|c3|row-six"};
                        }
                    }
                    EXPECT_EQ(stored(Lob::Clob), sA);
                    EXPECT_EQ(committed(sOtherWork), sStored);
                    EXPECT_EQ(committed("SELECT k FROM other ORDER BY k"), sOwn);
                    ASSERT_NO_FATAL_FAILURE(empty());  // the connection goes on
                }
            }
        }
    }
}

// A statement freed at a stop whose rows could not be undone (another statement inserted
// behind its savepoint) leaves rows no call told of: no way of committing stores them. The
// COMMIT (SQLEndTran, the text, prepared or direct, a text that may be a COMMIT as a server
// reads it, the switch to autocommit) rolls the transaction back instead and fails with
// 25S03, the text not run; a rollback is a rollback. Either way the connection's next
// transaction commits as ever.
TEST_P(LobGiveUp, RowsAFreeLeftUntoldAreNeverCommitted)
{
    // UncertainText: a text that may be a COMMIT, which the server may also refuse to
    // prepare; the text is not sent. NoCommit: texts that are none run, and the COMMIT
    // after them is refused as ever.
    enum class Ends { EndTran, Text, PreparedText, UncertainText, Autocommit, Rollback, RollbackText, NoCommit };
    const struct {
        const char *mName;
        Ends        mEnds;
        const char *mText = nullptr;
    } kEnds[] = {{"SQLEndTran(SQL_COMMIT)", Ends::EndTran},
                 {"the text COMMIT", Ends::Text},
                 {"the text COMMIT prepared", Ends::PreparedText},
                 {"autocommit switched on", Ends::Autocommit},
                 {"a COMMIT behind a comment read two ways", Ends::UncertainText, "/* step 3 /* of 3 */ COMMIT"},
                 {"COMMIT junk", Ends::UncertainText, "COMMIT junk"},
                 {"a query, then COMMIT", Ends::UncertainText, "SELECT 1; COMMIT"},
                 {"an INSERT, then COMMIT", Ends::UncertainText, "INSERT INTO ot VALUES (8); COMMIT"},
                 {"SQLEndTran(SQL_ROLLBACK)", Ends::Rollback},
                 {"the text ROLLBACK", Ends::RollbackText},
                 {"texts that are no commit", Ends::NoCommit}};
    // Texts whose literals, markers or CASE ... END hold transaction words; all run.
    const char *const kNoCommits[] = {"SELECT CASE WHEN 1 = 1 THEN 7 END; SELECT 8",
                                      "INSERT INTO nt (x, note) VALUES (7, 'C:\\logs\\commit.txt');",
                                      "UPDATE nt SET note = 'end' WHERE x = :k;",
                                      "SELECT CASE WHEN x > :k THEN 'big' END FROM nt;",
                                      "SELECT x FROM nt WHERE note LIKE '%end%' ESCAPE '\\';",
                                      "SELECT x FROM nt WHERE x = ?1 AND note IS NOT 'rollback';",
                                      kLongQuery.c_str()};
    const std::string kRolledBack = "25S03 The transaction was rolled back, not committed: it held rows of an "
                                    "execution given up by freeing its statement, which could not be undone alone.";
    for (uintptr_t sDefer : {0u, 1u, 2u}) {
        ASSERT_NO_FATAL_FAILURE(open(sDefer));
        for (const auto &sEnd : kEnds) {
            SCOPED_TRACE("PDO_DEFER_PROTOCOLS " + std::to_string(sDefer) + ", " + sEnd.mName);
            run("INSERT INTO other VALUES (1)");
            ASSERT_NO_FATAL_FAILURE(startInsert(Shape::Array, Lob::Clob, true));
            ASSERT_NO_FATAL_FAILURE(put("row-one"));
            ASSERT_EQ(paramData(), SQL_NEED_DATA) << stmtDiag();
            run("INSERT INTO ot VALUES (7)");
            ASSERT_NO_FATAL_FAILURE(freeStatement(End::FreeHandle));
            const bool sCommits = sEnd.mEnds != Ends::Rollback && sEnd.mEnds != Ends::RollbackText;
            switch (sEnd.mEnds) {
            case Ends::EndTran:
            case Ends::Rollback:
                EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, sCommits ? SQL_COMMIT : SQL_ROLLBACK),
                          sCommits ? SQL_ERROR : SQL_SUCCESS);
                EXPECT_EQ(diagOf(SQL_HANDLE_DBC, mDbc), sCommits ? kRolledBack : "");
                break;
            case Ends::Text:
            case Ends::RollbackText:
                EXPECT_EQ(SQLExecDirect(mStmt, text(sCommits ? "COMMIT" : "ROLLBACK"), SQL_NTS),
                          sCommits ? SQL_ERROR : SQL_SUCCESS);
                EXPECT_EQ(stmtDiag(), sCommits ? kRolledBack : "");
                break;
            case Ends::PreparedText:
                ASSERT_EQ(SQLPrepare(mStmt, text("  /* the end */ commit transaction"), SQL_NTS), SQL_SUCCESS) << stmtDiag();
                EXPECT_EQ(SQLExecute(mStmt), SQL_ERROR);
                EXPECT_EQ(stmtDiag(), kRolledBack);
                break;
            case Ends::UncertainText:
                // Rolled back before the text goes: the server neither runs nor refuses it.
                EXPECT_EQ(SQLExecDirect(mStmt, text(sEnd.mText), SQL_NTS), SQL_ERROR);
                EXPECT_EQ(records(), std::vector<std::string>{"-1 " + kRolledBack});
                break;
            case Ends::NoCommit: {
                SQLINTEGER sK = 7;
                ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &sK, 0, nullptr),
                          SQL_SUCCESS);
                for (const char *sText : kNoCommits) {
                    // Only the texts with a marker take the parameter.
                    const bool sMarker = strchr(sText, ':') != nullptr || strstr(sText, "?1") != nullptr;
                    setStmtAttr(SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)1);
                    if (!sMarker) {
                        ASSERT_EQ(SQLFreeStmt(mStmt, SQL_RESET_PARAMS), SQL_SUCCESS);
                    }
                    EXPECT_EQ(SQLExecDirect(mStmt, text(sText), SQL_NTS), SQL_SUCCESS) << sText << ": " << stmtDiag();
                    EXPECT_EQ(SQLFreeStmt(mStmt, SQL_CLOSE), SQL_SUCCESS);
                    ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &sK, 0,
                                               nullptr),
                              SQL_SUCCESS);
                }
                ASSERT_EQ(SQLFreeStmt(mStmt, SQL_RESET_PARAMS), SQL_SUCCESS);
                EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, SQL_COMMIT), SQL_ERROR);
                EXPECT_EQ(diagOf(SQL_HANDLE_DBC, mDbc), kRolledBack);
                EXPECT_EQ(committed("SELECT count(*) FROM nt"), std::vector<std::string>{"0"});
                break;
            }
            case Ends::Autocommit: {
                EXPECT_EQ(SQLSetConnectAttr(mDbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0), SQL_ERROR);
                EXPECT_EQ(diagOf(SQL_HANDLE_DBC, mDbc), kRolledBack);
                SQLULEN sAutocommit = 9;
                EXPECT_EQ(SQLGetConnectAttr(mDbc, SQL_ATTR_AUTOCOMMIT, &sAutocommit, 0, nullptr), SQL_SUCCESS);
                EXPECT_EQ(sAutocommit, (SQLULEN)SQL_AUTOCOMMIT_OFF) << "autocommit stays off";
                break;
            }
            }
            EXPECT_EQ(stored(Lob::Clob), std::vector<std::string>{});
            EXPECT_EQ(committed("SELECT count(*) FROM ot"), std::vector<std::string>{"0"});
            EXPECT_EQ(committed("SELECT k FROM other"), std::vector<std::string>{});
            // The connection goes on: the next transaction commits.
            run("INSERT INTO other VALUES (2)");
            ASSERT_NO_FATAL_FAILURE(commit());
            EXPECT_EQ(committed("SELECT k FROM other"), std::vector<std::string>{"2"});
            renewStatement();
            ASSERT_NO_FATAL_FAILURE(empty());
        }
    }
}

// A LOB bound by value goes after its row too: an array whose second row's c comes at
// execution stops in the row path with row 1 run and its CLOB not yet written (or, where
// the connection defers its requests, with nothing sent yet). Given up there, row 1 is
// undone; finished, every row holds its CLOB.
TEST_P(LobGiveUp, ARowWhoseBoundLobHadNotGoneIsUndoneWithTheExecution)
{
    // The array of three rows stopped in row 2's c, or one row stopped in its own c; the
    // processed count then names the row asked for, and a give-up leaves it counting the
    // rows that went to the server, whichever way it comes.
    for (uintptr_t sDefer : {0u, 1u, 2u}) {
        ASSERT_NO_FATAL_FAILURE(open(sDefer));
        for (SQLULEN sRows : {(SQLULEN)1, (SQLULEN)kRows}) {
            for (End sEnd : {End::Cancel, End::FreeHandle, End::Finish}) {
                SCOPED_TRACE("PDO_DEFER_PROTOCOLS " + std::to_string(sDefer) + ", " +
                             std::string(sRows == 1 ? "one row, " : "an array, ") +
                             (sEnd == End::Cancel       ? "SQLCancel"
                              : sEnd == End::FreeHandle ? "SQLFreeHandle"
                                                        : "finished"));
                renewStatement();
                SQLINTEGER   sKeys[kRows] = {1, 2, 3};
                char         sC[kRows][8] = {"c1", "?", "c3"};
                SQLLEN       sCLength[kRows] = {SQL_NTS, SQL_DATA_AT_EXEC, SQL_NTS};
                char         sL[kRows][8] = {"l-one", "l-two", "l-six"};
                SQLLEN       sLLength[kRows] = {SQL_NTS, SQL_NTS, SQL_NTS};
                SQLUSMALLINT sStatus[kRows] = {9, 9, 9};
                SQLULEN      sProcessed = 99;
                if (sRows == 1) {
                    sCLength[0] = SQL_DATA_AT_EXEC;
                }
                setStmtAttr(SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)(uintptr_t)sRows);
                setStmtAttr(SQL_ATTR_PARAM_STATUS_PTR, sStatus);
                setStmtAttr(SQL_ATTR_PARAMS_PROCESSED_PTR, &sProcessed);
                ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, sKeys, 0, nullptr),
                          SQL_SUCCESS);
                ASSERT_EQ(SQLBindParameter(mStmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, sC, 8, sCLength),
                          SQL_SUCCESS);
                ASSERT_EQ(SQLBindParameter(mStmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CLOB, 0, 0, sL, 8, sLLength),
                          SQL_SUCCESS);
                ASSERT_EQ(SQLExecDirect(mStmt, text("INSERT INTO t (k, c, l) VALUES (?, ?, ?)"), SQL_NTS), SQL_NEED_DATA)
                    << stmtDiag();
                ASSERT_EQ(paramData(), SQL_NEED_DATA) << stmtDiag();
                EXPECT_EQ(sProcessed, sRows == 1 ? 1u : 2u) << "the row asked for";
                switch (sEnd) {
                case End::Cancel: EXPECT_EQ(SQLCancel(mStmt), SQL_SUCCESS) << stmtDiag(); break;
                case End::FreeHandle: ASSERT_NO_FATAL_FAILURE(freeStatement(sEnd)); break;
                default:
                    ASSERT_NO_FATAL_FAILURE(put(sRows == 1 ? "c1" : "c2"));
                    EXPECT_EQ(paramData(), SQL_SUCCESS) << stmtDiag();
                    break;
                }
                const bool sGivenUp = sEnd != End::Finish;
                EXPECT_EQ(std::vector<SQLUSMALLINT>(sStatus, sStatus + sRows),
                          std::vector<SQLUSMALLINT>(sRows, sGivenUp ? U : S));
                // Deferred requests wait for the stop's value: none of them went.
                const SQLULEN sSent = sDefer != 0 || sRows == 1 ? 0u : 1u;
                EXPECT_EQ(sProcessed, sGivenUp ? sSent : sRows) << "the rows that went to the server";
                run("INSERT INTO other VALUES (1)");
                ASSERT_NO_FATAL_FAILURE(commit());
                std::vector<std::string> sStored;
                if (!sGivenUp) {
                    sStored = {"1|c1|l-one", "2|c2|l-two", "3|c3|l-six"};
                    sStored.resize(sRows);
                }
                EXPECT_EQ(stored(Lob::Clob), sStored);
                EXPECT_EQ(committed("SELECT k FROM other"), std::vector<std::string>{"1"});
                ASSERT_NO_FATAL_FAILURE(empty());
            }
        }
    }
}

// Which executions set the savepoint: only one that may stop for a value at execution
// after rows of it ran (a LOB bound by value with a value at execution, or a value at
// execution in an array's row after the first, whatever rows come before it: bound, or
// left out by the operation array), and in the message of its rows, in front of them (no
// exchange more). Any other execution sends what it sent before, nothing more.
TEST_P(LobGiveUp, OnlyAnExecutionThatStopsAfterRowsRanSetsASavepointInItsOwnMessage)
{
    const struct {
        const char *mName;
        SQLSMALLINT mLobType;  // the third parameter's SQL type
        bool        mLobAtExec;
        bool        mCAtExec;
        bool        mSets;         // for one row
        bool        mArraySets;    // for an array
        unsigned    mCRows = 7u;   // bit i: c at execution in row i + 1, where mCAtExec
        bool        mFirstLeftOut = false;  // row 1 left out (SQL_PARAM_IGNORE)
    } kCases[] = {
        {"values bound, no LOB", SQL_VARCHAR, false, false, false, false},
        {"a value at execution, no LOB", SQL_VARCHAR, false, true, false, true},
        {"a value at execution in the first row alone, no LOB", SQL_VARCHAR, false, true, false, false, 1u},
        {"a value at execution in rows 2 and 3, no LOB", SQL_VARCHAR, false, true, false, true, 6u},
        {"a value at execution in row 3 alone, no LOB", SQL_VARCHAR, false, true, false, true, 4u},
        {"row 1 left out, a value at execution in rows 2 and 3, no LOB", SQL_VARCHAR, false, true, false, true, 6u, true},
        {"a LOB bound by value", SQL_CLOB, false, false, false, false},
        {"a LOB at execution", SQL_CLOB, true, false, true, true},
        {"a LOB bound by value, another value at execution", SQL_CLOB, false, true, true, true},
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
                sCLength[i] = sCase.mCAtExec && (sCase.mCRows & (1u << i)) != 0 ? SQL_DATA_AT_EXEC : SQL_NTS;
                sLLength[i] = sCase.mLobAtExec ? SQL_DATA_AT_EXEC : SQL_NTS;
            }
            SQLUSMALLINT sOperations[kRows] = {SQL_PARAM_PROCEED, SQL_PARAM_PROCEED, SQL_PARAM_PROCEED};
            const bool   sLeftOut = sCase.mFirstLeftOut && sRows > 1;
            if (sCase.mFirstLeftOut && sRows == 1) {
                continue;  // an array's case
            }
            if (sLeftOut) {
                sOperations[0] = SQL_PARAM_IGNORE;
                setStmtAttr(SQL_ATTR_PARAM_OPERATION_PTR, sOperations);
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
            const bool sSets = sRows == 1 ? sCase.mSets : sCase.mArraySets;
            EXPECT_EQ(mServer->opCount(CMP_OP_DB_SetSavepoint) - sBefore, sSets ? 1u : 0u);
            const std::vector<std::string> sLog = mServer->messageLog();
            ASSERT_FALSE(sLog.empty());
            // The first message carries the prepare and the rows; the savepoint goes before them.
            EXPECT_EQ(sLog[0].find("SetSavepoint") != std::string::npos, sSets) << sLog[0];
            if (sSets) {
                EXPECT_LT(sLog[0].find("SetSavepoint"), sLog[0].find("Execute")) << sLog[0];
            }
            ASSERT_NO_FATAL_FAILURE(commit());
            EXPECT_EQ(committed("SELECT count(*) FROM t"), std::vector<std::string>{std::to_string(sRows - (sLeftOut ? 1 : 0))});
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

// An array whose CLOB comes at execution waits inside row 2's value while another
// statement of the connection deletes row 2; the application then puts the rest as if
// nothing happened. The server refuses the write through row 2's locator, and the
// application hears of it: the call where the execution ends does not answer
// SQL_SUCCESS, it carries the server's refusal (once), row 2's status is no success, and
// no part of row 2's value is stored anywhere: not in a row another statement inserted
// with row 2's key either.
TEST_P(LobGiveUp, ARowDeletedBeforeItsLobWentIsNeverReportedDone)
{
    const struct {
        const char               *mName;
        std::vector<const char *> mTexts;
        std::vector<std::string>  mRow2;  // what the COMMIT stores under key 2
    } kCases[] = {{"row 2 deleted", {"DELETE FROM t WHERE k = 2"}, {}},
                  {"row 2 deleted and its key inserted again",
                   {"DELETE FROM t WHERE k = 2", "INSERT INTO t (k, c) VALUES (2, 'x2')"},
                   {"2|x2|NULL"}}};
    for (uintptr_t sDefer : {0u, 1u, 2u}) {
        for (const auto &sCase : kCases) {
            SCOPED_TRACE("PDO_DEFER_PROTOCOLS " + std::to_string(sDefer) + ", " + sCase.mName);
            ASSERT_NO_FATAL_FAILURE(open(sDefer));
            ASSERT_NO_FATAL_FAILURE(startInsert(Shape::Array, Lob::Clob, true));
            ASSERT_NO_FATAL_FAILURE(put("row-one"));
            ASSERT_EQ(paramData(), SQL_NEED_DATA) << stmtDiag();
            ASSERT_NO_FATAL_FAILURE(put("ro"));
            for (const char *sText : sCase.mTexts) {
                run(sText);
            }
            // Each piece, then SQLParamData, until a call ends the execution or refuses.
            SQLRETURN sRc = SQL_NEED_DATA;
            for (const char *sPiece : {"-two", "row-six"}) {
                sRc = SQLPutData(mStmt, const_cast<char *>(sPiece), (SQLLEN)strlen(sPiece));
                if (sRc != SQL_SUCCESS || (sRc = paramData()) != SQL_NEED_DATA) {
                    break;
                }
            }
            EXPECT_NE(sRc, SQL_SUCCESS);
            EXPECT_NE(sRc, SQL_NEED_DATA);
            const std::vector<std::string> sRecords = records();
            EXPECT_EQ(std::count_if(sRecords.begin(), sRecords.end(),
                                    [](const std::string &aRecord) {
                                        return aRecord.find(" HY000 LOB locator ") != std::string::npos &&
                                               aRecord.ends_with(" cannot be written: its row is gone");
                                    }),
                      1)
                << ::testing::PrintToString(sRecords);
            EXPECT_NE(mStatus[1], SQL_PARAM_SUCCESS);
            EXPECT_NE(mStatus[1], SQL_PARAM_SUCCESS_WITH_INFO);
            ASSERT_NO_FATAL_FAILURE(commit());
            const std::vector<std::string> sStored = stored(Lob::Clob);
            ASSERT_FALSE(sStored.empty());
            EXPECT_EQ(sStored.front(), "1|c1|row-one");
            EXPECT_EQ(committed("SELECT count(*) FROM t WHERE instr(l, 'two') > 0"), std::vector<std::string>{"0"});
            EXPECT_EQ(committed("SELECT k || '|' || c || '|' || ifnull(l, 'NULL') FROM t WHERE k = 2"), sCase.mRow2);
            ASSERT_NO_FATAL_FAILURE(empty());
        }
    }
}

// A UTF-8 byte order mark where white space may stand is white space to the server (before
// a statement, after a comment, twice), so a COMMIT or ROLLBACK behind one is one: refused
// while A waits (stopped at row 2's value) as the plain text is, A then finished whole and
// the application's own earlier row kept; and, after A was freed at its stop with another
// statement's insert behind it, a COMMIT that rolls the transaction back and says so. A
// query behind one runs, at the stop and after the free. The connection speaks UTF-8 (the
// default US7ASCII refuses these bytes); the wide texts start with U+FEFF.
TEST_P(LobGiveUp, ACommitOrRollbackBehindAByteOrderMarkIsOneAsTheServerReadsIt)
{
#define BOM "\xEF\xBB\xBF"
    const struct {
        const char *mText;
        bool        mWide;  // U+FEFF and the text, by SQLExecDirectW
        bool        mCommits;
    } kTexts[] = {{BOM "COMMIT", false, true},      {"/* x */" BOM "COMMIT", false, true},
                  {"COMMIT", true, true},           {BOM "ROLLBACK", false, false},
                  {BOM BOM "rollback", false, false}, {"ROLLBACK", true, false},
                  // The mark where the readings of comments that nest or not meet again.
                  {"/* /* */ -- ***** */\n" BOM "COMMIT", false, true}};
    const char *const kQuery = BOM "SELECT count(*) FROM ot";
#undef BOM
    const std::string kRolledBack = "25S03 The transaction was rolled back, not committed: it held rows of an "
                                    "execution given up by freeing its statement, which could not be undone alone.";
    auto execText = [](SQLHSTMT aStmt, const char *aText, bool aWide) {
        if (!aWide) {
            return SQLExecDirect(aStmt, text(aText), SQL_NTS);
        }
        std::vector<SQLWCHAR> sWide = {0xFEFF};
        sWide.insert(sWide.end(), aText, aText + strlen(aText));
        sWide.push_back(0);
        return SQLExecDirectW(aStmt, sWide.data(), SQL_NTS);
    };
    for (uintptr_t sDefer : {0u, 1u}) {
        mDbc = connect(";NLS_USE=UTF8");
        ASSERT_EQ(SQLSetConnectAttr(mDbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0), SQL_SUCCESS);
        ASSERT_EQ(SQLSetConnectAttr(mDbc, SQL_ATTR_PDO_DEFER_PROTOCOLS, (SQLPOINTER)sDefer, 0), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mDbc, &mStmt), SQL_SUCCESS);
        for (const auto &sText : kTexts) {
            for (bool sFreed : {false, true}) {
                SCOPED_TRACE("PDO_DEFER_PROTOCOLS " + std::to_string(sDefer) + ", " + (sText.mWide ? "U+FEFF " : "") +
                             sText.mText + (sFreed ? ", after a free" : ", at a stop"));
                run("INSERT INTO other VALUES (1)");
                ASSERT_NO_FATAL_FAILURE(startInsert(Shape::Array, Lob::Clob, true));
                ASSERT_NO_FATAL_FAILURE(put("row-one"));
                ASSERT_EQ(paramData(), SQL_NEED_DATA) << stmtDiag();
                SQLHSTMT sB = nullptr;
                ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mDbc, &sB), SQL_SUCCESS);
                if (sFreed) {
                    run("INSERT INTO ot VALUES (7)");
                    ASSERT_NO_FATAL_FAILURE(freeStatement(End::FreeHandle));
                }
                EXPECT_EQ(execText(sB, kQuery, false), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, sB);
                EXPECT_EQ(SQLFreeStmt(sB, SQL_CLOSE), SQL_SUCCESS);
                const SQLRETURN sRc = execText(sB, sText.mText, sText.mWide);
                const bool      sRolledBack = sFreed && sText.mCommits;
                EXPECT_EQ(sRc, sFreed && !sText.mCommits ? SQL_SUCCESS : SQL_ERROR);
                EXPECT_EQ(diagOf(SQL_HANDLE_STMT, sB),
                          sRolledBack ? kRolledBack : sFreed ? "" : "HY010 Function sequence error.");
                EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sB), SQL_SUCCESS);
                if (!sFreed) {
                    ASSERT_NO_FATAL_FAILURE(finish());
                    EXPECT_EQ(std::vector<SQLUSMALLINT>(mStatus, mStatus + kRows), (std::vector<SQLUSMALLINT>{S, S, S}));
                    ASSERT_NO_FATAL_FAILURE(commit());
                }
                const std::vector<std::string> sWhole = {"1|c1|row-one", "2|c2|row-two", "3|c3|row-six"};
                EXPECT_EQ(stored(Lob::Clob), sFreed ? std::vector<std::string>{} : sWhole);
                EXPECT_EQ(committed("SELECT k FROM other"), sFreed ? std::vector<std::string>{} : std::vector<std::string>{"1"});
                EXPECT_EQ(committed("SELECT count(*) FROM ot"), std::vector<std::string>{"0"});
                renewStatement();
                ASSERT_NO_FATAL_FAILURE(empty());
            }
        }
    }
}

std::string linkName(const ::testing::TestParamInfo<const TestLink *> &aInfo) { return aInfo.param->mName; }

// The server rolls the whole transaction back while A, an array of three rows with values
// at execution (a VARCHAR, a CLOB, or both), waits at a stop: before, inside or after the
// last byte of a value of row 1, 2 or 3. Another statement of the connection meets the
// rollback (INSERT OR ROLLBACK on a key the transaction holds, or an INSERT whose trigger
// raises ROLLBACK), then A2, a CLOB at execution begun after it, stops too. A is then
// finished, cancelled, given up by a refused piece, closed (refused at the stop, then
// cancelled), freed, or the transaction ended at the stop (refused, then A finished); A2
// is finished, cancelled or freed, after A where A sends nothing more. The rows of A that ran before the rollback are
// read on A's own connection at the stop; the sound rule gives every outcome from them:
// where some ran, A sends nothing more, its next data call fails with the server's
// record once (a give-up says none of its rows stays), those rows say SQL_PARAM_ERROR
// and the rest SQL_PARAM_UNUSED, and nothing of A is stored; where none ran, A goes on
// in the next transaction as if nothing happened. A2 is untouched either way. Every
// table is read from a second connection after the COMMIT, and a row of A is stored
// exactly where its status says SQL_PARAM_SUCCESS.
enum class AtExec { Varchar, Clob, BothAtVarchar, BothAtClob };
enum class Where { Before, Inside, After };
enum class AEnd { Finish, Cancel, RefusedPiece, Close, FreeHandle, EndTran };
enum class A2End { Finish, Cancel, FreeHandle };

class ServerRollback : public LobGiveUp {
protected:
    // A's values: row r's VARCHAR "v<r>", its CLOB "row-<r>" (put in two pieces, "row-"
    // and the row's number, where the stop is inside it).
    static std::string varcharOf(int aRow) { return "v" + std::to_string(aRow); }
    static std::string clobOf(int aRow) { return "row-" + std::to_string(aRow); }

    // A started: keys 1 to 3, the VARCHAR and the CLOB bound at execution as aAtExec says.
    void startA(AtExec aAtExec)
    {
        renewStatement();
        mVarchar = aAtExec != AtExec::Clob;
        mClob = aAtExec != AtExec::Varchar;
        for (int i = 0; i < kRows; i++) {
            mStatus[i] = 9;
            mKeys[i] = i + 1;
            mAtExec[i] = SQL_DATA_AT_EXEC;
            mVarcharAtExec[i] = SQL_DATA_AT_EXEC;
            mCLength[i] = SQL_NTS;
        }
        mProcessed = 99;
        setStmtAttr(SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)(uintptr_t)kRows);
        setStmtAttr(SQL_ATTR_PARAM_STATUS_PTR, mStatus);
        setStmtAttr(SQL_ATTR_PARAMS_PROCESSED_PTR, &mProcessed);
        ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, mKeys, 0, nullptr),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLBindParameter(mStmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0,
                                   mVarchar ? (SQLPOINTER)&mVarcharToken : (SQLPOINTER)mC,
                                   mVarchar ? 0 : sizeof(mC[0]), mVarchar ? mVarcharAtExec : mCLength),
                  SQL_SUCCESS);
        const std::string sSql = mClob ? "INSERT INTO t (k, c, l) VALUES (?, ?, ?)" : "INSERT INTO t (k, c) VALUES (?, ?)";
        if (mClob) {
            ASSERT_EQ(SQLBindParameter(mStmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CLOB, 0, 0, (SQLPOINTER)&mToken, 0,
                                       mAtExec),
                      SQL_SUCCESS);
        }
        ASSERT_EQ(SQLExecDirect(mStmt, text(sSql.c_str()), SQL_NTS), SQL_NEED_DATA) << stmtDiag();
        mAsked = paramDataAsked();
    }
    // SQLParamData; the value it asks for (its token) in mAsked, else null.
    SQLPOINTER paramDataAsked(SQLRETURN *aRc = nullptr)
    {
        SQLPOINTER sAsked = nullptr;
        const SQLRETURN sRc = SQLParamData(mStmt, &sAsked);
        if (aRc != nullptr) {
            *aRc = sRc;
        }
        return sRc == SQL_NEED_DATA ? sAsked : nullptr;
    }
    // The value A asks for now: the VARCHAR's or the CLOB's of the row the count names.
    bool asksVarchar() const { return mAsked == (SQLPOINTER)&mVarcharToken; }
    std::string valueAsked() const
    {
        return asksVarchar() ? varcharOf((int)mProcessed) : clobOf((int)mProcessed);
    }
    // A driven to the stop: each value put whole until the one in row aRow of the column
    // aAtExec stops at, then aWhere of it.
    void driveTo(AtExec aAtExec, int aRow, Where aWhere)
    {
        const bool sAtVarchar = aAtExec == AtExec::Varchar || aAtExec == AtExec::BothAtVarchar;
        for (int sRound = 0; sRound < 2 * kRows; sRound++) {
            ASSERT_NE(mAsked, nullptr) << "A ended before its stop: " << stmtDiag();
            if (asksVarchar() == sAtVarchar && (int)mProcessed == aRow) {
                const std::string sValue = valueAsked();
                if (aWhere == Where::Inside) {
                    ASSERT_NO_FATAL_FAILURE(put(sValue.substr(0, 2).c_str()));
                    mPut = 2;
                } else if (aWhere == Where::After) {
                    ASSERT_NO_FATAL_FAILURE(put(sValue.c_str()));
                    mPut = sValue.size();
                } else {
                    mPut = 0;
                }
                return;
            }
            ASSERT_NO_FATAL_FAILURE(put(valueAsked().c_str()));
            mAsked = paramDataAsked();
        }
        FAIL() << "no stop at row " << aRow;
    }
    // A finished from its stop: the rest of each value, then SQLParamData, until a call
    // ends the execution; the calls' last code, and the records of the call that ended it.
    SQLRETURN finishFromStop()
    {
        SQLRETURN sRc = SQL_NEED_DATA;
        for (int sRound = 0; sRound <= 2 * kRows && sRc == SQL_NEED_DATA; sRound++) {
            const std::string sValue = valueAsked();
            if (mPut < sValue.size()) {
                sRc = SQLPutData(mStmt, const_cast<char *>(sValue.c_str() + mPut), (SQLLEN)(sValue.size() - mPut));
                if (sRc != SQL_SUCCESS) {
                    return sRc;
                }
            }
            mPut = 0;
            mAsked = paramDataAsked(&sRc);
        }
        return sRc;
    }
    // A2: a CLOB at execution (key 70) begun after the rollback, stopped inside its value.
    void startA2()
    {
        ASSERT_NO_FATAL_FAILURE(stopInsideClobOf70(mDbc, &mA2, &mA2AtExec, &mToken, "a2-"));
    }
    // A2 ended: what it stores under key 70.
    std::vector<std::string> endA2(A2End aEnd)
    {
        SQLPOINTER sAsked = nullptr;
        std::vector<std::string> sStored;
        switch (aEnd) {
        case A2End::Finish:
            EXPECT_EQ(SQLPutData(mA2, const_cast<char *>("whole"), 5), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mA2);
            EXPECT_EQ(SQLParamData(mA2, &sAsked), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mA2);
            sStored = {"c1 70 a2-whole"};
            break;
        case A2End::Cancel:
            EXPECT_EQ(SQLCancel(mA2), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mA2);
            break;
        case A2End::FreeHandle: break;
        }
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, mA2), SQL_SUCCESS);
        mA2 = nullptr;
        return sStored;
    }

    bool         mVarchar = false;
    bool         mClob = false;
    char         mVarcharToken = 0;
    SQLLEN       mVarcharAtExec[kRows] = {};
    SQLPOINTER   mAsked = nullptr;
    size_t       mPut = 0;  // bytes of the value asked put so far
    SQLHSTMT     mA2 = nullptr;
    SQLLEN       mA2AtExec = 0;
};

TEST_P(ServerRollback, ARowIsDoneOnlyWhileTheTransactionItRanInStands)
{
    constexpr SQLUSMALLINT E = SQL_PARAM_ERROR;
    const struct {
        const char *mName;
        AtExec      mAtExec;
    } kAtExecs[] = {{"VARCHAR", AtExec::Varchar},
                    {"CLOB", AtExec::Clob},
                    {"both, at the VARCHAR", AtExec::BothAtVarchar},
                    {"both, at the CLOB", AtExec::BothAtClob}};
    const struct {
        const char *mName;
        Where       mWhere;
    } kWheres[] = {{"before", Where::Before}, {"inside", Where::Inside}, {"after the last byte of", Where::After}};
    const struct {
        const char *mName;
        AEnd        mEnd;
    } kEnds[] = {{"finished", AEnd::Finish},          {"SQLCancel", AEnd::Cancel},
                 {"a piece refused", AEnd::RefusedPiece}, {"SQLFreeStmt(SQL_CLOSE)", AEnd::Close},
                 {"SQLFreeHandle", AEnd::FreeHandle},   {"SQLEndTran at the stop", AEnd::EndTran}};
    const struct {
        const char *mName;
        const char *mBefore;  // run before A starts
        const char *mText;    // meets the rollback at A's stop
    } kRollbacks[] = {{"INSERT OR ROLLBACK", "INSERT INTO u (k) VALUES (100)", "INSERT OR ROLLBACK INTO u (k) VALUES (100)"},
                      {"a trigger's RAISE(ROLLBACK)", nullptr, "INSERT INTO v (k) VALUES (666)"}};
    const char *const kA2Ends[] = {"A2 finished", "A2 cancelled", "A2 freed"};
    const std::string kAll = "SELECT 't ' || k || '|' || ifnull(c, 'NULL') || '|' || ifnull(l, 'NULL') FROM t "
                             "UNION ALL SELECT 'c1 ' || k || ' ' || ifnull(l, 'NULL') FROM c1 "
                             "UNION ALL SELECT 'other ' || k FROM other ORDER BY 1";
    unsigned sCase = 0;
    for (uintptr_t sDefer : {0u, 1u, 2u}) {
        ASSERT_NO_FATAL_FAILURE(open(sDefer));
        for (const auto &sAtExec : kAtExecs) {
            for (int sRow = 1; sRow <= kRows; sRow++) {
                for (const auto &sWhere : kWheres) {
                    for (const auto &sEnd : kEnds) {
                        // The way of the rollback and A2's end vary with the case, so that
                        // each meets every other dimension.
                        const auto  &sRollback = kRollbacks[sCase % 2];
                        const A2End  sA2End = static_cast<A2End>(sCase / 2 % 3);
                        sCase++;
                        SCOPED_TRACE("PDO_DEFER_PROTOCOLS " + std::to_string(sDefer) + ", " + sAtExec.mName +
                                     ", the stop " + sWhere.mName + " row " + std::to_string(sRow) + "'s value, " +
                                     sRollback.mName + ", A " + sEnd.mName + ", " + kA2Ends[(int)sA2End]);
                        run("INSERT INTO other VALUES (1)");
                        if (sRollback.mBefore != nullptr) {
                            run(sRollback.mBefore);
                        }
                        ASSERT_NO_FATAL_FAILURE(startA(sAtExec.mAtExec));
                        ASSERT_NO_FATAL_FAILURE(driveTo(sAtExec.mAtExec, sRow, sWhere.mWhere));
                        // What of A ran, as its own transaction holds it.
                        const std::vector<std::string> sRan = rowsOn(mDbc, "SELECT k FROM t ORDER BY k");
                        std::string sServerRecord;
                        {
                            SQLHSTMT sB = nullptr;
                            ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mDbc, &sB), SQL_SUCCESS);
                            EXPECT_EQ(SQLExecDirect(sB, text(sRollback.mText), SQL_NTS), SQL_ERROR);
                            sServerRecord = diagOf(SQL_HANDLE_STMT, sB);
                            EXPECT_TRUE(sServerRecord.starts_with("25S03 ") &&
                                        sServerRecord.ends_with("; the transaction was rolled back"))
                                << sServerRecord;
                            EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sB), SQL_SUCCESS);
                        }
                        ASSERT_NO_FATAL_FAILURE(startA2());
                        const bool sLost = !sRan.empty();
                        // A2 ends after A where A sends nothing more; otherwise before, so
                        // that A's rows lie behind no give-up of A2's.
                        std::vector<std::string> sStored;
                        if (!sLost) {
                            sStored = endA2(sA2End);
                        }
                        std::vector<std::string> sRecords;
                        std::vector<std::string> sExpected;
                        SQLRETURN sRc = SQL_SUCCESS;
                        switch (sEnd.mEnd) {
                        case AEnd::EndTran:
                            EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, SQL_COMMIT), SQL_ERROR);
                            EXPECT_EQ(diagOf(SQL_HANDLE_DBC, mDbc), "HY010 Function sequence error.");
                            [[fallthrough]];
                        case AEnd::Finish:
                            if (sWhere.mWhere == Where::Before && sLost) {
                                // SQLParamData at once, no piece put: the server's record.
                                EXPECT_EQ(paramDataAsked(&sRc), nullptr);
                                EXPECT_EQ(sRc, SQL_ERROR);
                                sExpected = {"-1 " + sServerRecord};
                                break;
                            }
                            sRc = finishFromStop();
                            EXPECT_EQ(sRc, sLost ? SQL_ERROR : SQL_SUCCESS) << stmtDiag();
                            if (sLost) {
                                sExpected = {"-1 " + sServerRecord};
                            }
                            break;
                        case AEnd::Close:
                            EXPECT_EQ(SQLFreeStmt(mStmt, SQL_CLOSE), SQL_ERROR);
                            EXPECT_EQ(stmtDiag(), "HY010 Function sequence error.");
                            [[fallthrough]];
                        case AEnd::Cancel:
                            EXPECT_EQ(SQLCancel(mStmt), sLost ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS);
                            if (sLost) {
                                sExpected = {"-1 " + std::string(kServerRolledBack)};
                            }
                            break;
                        case AEnd::RefusedPiece:
                            EXPECT_EQ(SQLPutData(mStmt, &mToken, -7), SQL_ERROR);
                            sExpected = {sLost ? "-1 " + sServerRecord : "-1 HY090 Invalid string or buffer length : -7."};
                            break;
                        case AEnd::FreeHandle: ASSERT_NO_FATAL_FAILURE(freeStatement(End::FreeHandle)); break;
                        }
                        if (sEnd.mEnd != AEnd::FreeHandle) {
                            EXPECT_EQ(records(), sExpected);
                        }
                        const bool sFinished = !sLost && (sEnd.mEnd == AEnd::Finish || sEnd.mEnd == AEnd::EndTran);
                        std::vector<SQLUSMALLINT> sStatus(kRows, sFinished ? S : U);
                        for (const std::string &sKey : sRan) {
                            sStatus[std::stoi(sKey) - 1] = E;
                        }
                        if (sLost) {
                            sStored = endA2(sA2End);
                        }
                        if (sEnd.mEnd != AEnd::FreeHandle) {
                            EXPECT_EQ(std::vector<SQLUSMALLINT>(mStatus, mStatus + kRows), sStatus);
                            // The count counts the rows that ran.
                            EXPECT_EQ(mProcessed, sFinished ? (SQLULEN)kRows : (SQLULEN)sRan.size());
                        }
                        run("INSERT INTO other VALUES (2)");
                        ASSERT_NO_FATAL_FAILURE(commit());
                        for (int r = 1; r <= kRows && sFinished; r++) {
                            sStored.push_back("t " + std::to_string(r) + "|" + (mVarchar ? varcharOf(r) : "c" + std::to_string(r)) +
                                              "|" + (mClob ? clobOf(r) : "NULL"));
                        }
                        sStored.push_back("other 2");
                        std::sort(sStored.begin(), sStored.end());
                        EXPECT_EQ(committed(kAll), sStored);
                        renewStatement();
                        ASSERT_NO_FATAL_FAILURE(empty());
                    }
                }
            }
        }
    }
}

// A's own LOB write (row 2's value) fires a trigger that rolls the transaction back: the
// call that wrote it fails with the server's record, once; every row of A ran in that
// transaction and says SQL_PARAM_ERROR; nothing of A stays, nor the application's row
// before it, and the connection's next transaction commits as ever.
TEST_P(ServerRollback, AnOwnWriteThatRollsTheTransactionBackEndsTheExecution)
{
    for (uintptr_t sDefer : {0u, 1u, 2u}) {
        SCOPED_TRACE("PDO_DEFER_PROTOCOLS " + std::to_string(sDefer));
        ASSERT_NO_FATAL_FAILURE(open(sDefer));
        run("INSERT INTO other VALUES (1)");
        for (int i = 0; i < kRows; i++) {
            mStatus[i] = 9;
            mKeys[i] = i + 1;
            mAtExec[i] = SQL_DATA_AT_EXEC;
        }
        setStmtAttr(SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)(uintptr_t)kRows);
        setStmtAttr(SQL_ATTR_PARAM_STATUS_PTR, mStatus);
        setStmtAttr(SQL_ATTR_PARAMS_PROCESSED_PTR, &mProcessed);
        ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, mKeys, 0, nullptr),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLBindParameter(mStmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CLOB, 0, 0, (SQLPOINTER)&mToken, 0,
                                   mAtExec),
                  SQL_SUCCESS);
        SQLRETURN sRc = SQLExecDirect(mStmt, text("INSERT INTO tr (k, l) VALUES (?, ?)"), SQL_NTS);
        ASSERT_EQ(sRc, SQL_NEED_DATA) << stmtDiag();
        SQLPOINTER sAsked = nullptr;
        for (int sRound = 0; sRound <= kRows && (sRc = SQLParamData(mStmt, &sAsked)) == SQL_NEED_DATA; sRound++) {
            const std::string sValue = clobOf((int)mProcessed);
            if ((sRc = SQLPutData(mStmt, const_cast<char *>(sValue.c_str()), (SQLLEN)sValue.size())) != SQL_SUCCESS) {
                break;
            }
        }
        EXPECT_EQ(sRc, SQL_ERROR);
        EXPECT_EQ(records(), std::vector<std::string>{"-1 25S03 cannot store the LOB: no row-two; the transaction was rolled back"});
        EXPECT_EQ(std::vector<SQLUSMALLINT>(mStatus, mStatus + kRows), std::vector<SQLUSMALLINT>(kRows, SQL_PARAM_ERROR));
        EXPECT_EQ(mProcessed, (SQLULEN)kRows);
        run("INSERT INTO other VALUES (2)");
        ASSERT_NO_FATAL_FAILURE(commit());
        EXPECT_EQ(committed("SELECT 'tr ' || k FROM tr UNION ALL SELECT 'other ' || k FROM other ORDER BY 1"),
                  std::vector<std::string>{"other 2"});
        renewStatement();
        run("DELETE FROM tr");
        ASSERT_NO_FATAL_FAILURE(empty());
    }
}

// A row of A, a CLOB array, rolls the transaction back as it is inserted (t's trigger on
// its c): the rows before it went with the rollback, and the server ran the rows after it
// in the next transaction before any CLOB could be written. The call fails with the
// server's record; no row says SQL_PARAM_SUCCESS: those up to the rolled-back one went,
// and each after it says SQL_PARAM_ERROR with a record that it stays without all of its
// values, as the COMMIT then stores it (its CLOB NULL). The CLOB at execution or bound.
TEST_P(ServerRollback, RowsRunAfterARolledBackRowOfALobArraySayTheyLackTheirLob)
{
    constexpr SQLUSMALLINT E = SQL_PARAM_ERROR;
    for (uintptr_t sDefer : {0u, 1u, 2u}) {
        ASSERT_NO_FATAL_FAILURE(open(sDefer));
        for (bool sAtExec : {true, false}) {
            for (int sRolledBack = 1; sRolledBack <= kRows; sRolledBack++) {
                SCOPED_TRACE("PDO_DEFER_PROTOCOLS " + std::to_string(sDefer) + (sAtExec ? ", CLOB at execution" : ", CLOB bound") +
                             ", row " + std::to_string(sRolledBack) + " rolls the transaction back");
                renewStatement();
                char sC[kRows][12] = {};
                for (int i = 0; i < kRows; i++) {
                    mStatus[i] = 9;
                    mKeys[i] = i + 1;
                    std::snprintf(sC[i], sizeof(sC[i]), "%s",
                                  i + 1 == sRolledBack ? "rollback" : ("c" + std::to_string(i + 1)).c_str());
                    mCLength[i] = SQL_NTS;
                    mAtExec[i] = sAtExec ? SQL_DATA_AT_EXEC : SQL_NTS;
                }
                char sClobs[kRows][8] = {"row-1", "row-2", "row-3"};
                mProcessed = 99;
                setStmtAttr(SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)(uintptr_t)kRows);
                setStmtAttr(SQL_ATTR_PARAM_STATUS_PTR, mStatus);
                setStmtAttr(SQL_ATTR_PARAMS_PROCESSED_PTR, &mProcessed);
                ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, mKeys, 0, nullptr),
                          SQL_SUCCESS);
                ASSERT_EQ(SQLBindParameter(mStmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, sC, sizeof(sC[0]),
                                           mCLength),
                          SQL_SUCCESS);
                ASSERT_EQ(SQLBindParameter(mStmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CLOB, 0, 0, sClobs,
                                           sizeof(sClobs[0]), mAtExec),
                          SQL_SUCCESS);
                SQLRETURN sRc = SQLExecDirect(mStmt, text("INSERT INTO t (k, c, l) VALUES (?, ?, ?)"), SQL_NTS);
                for (int sRound = 0; sRc == SQL_NEED_DATA && sRound <= kRows; sRound++) {
                    SQLPOINTER sAsked = nullptr;
                    if ((sRc = SQLParamData(mStmt, &sAsked)) == SQL_NEED_DATA) {
                        sRc = SQLPutData(mStmt, sClobs[mProcessed - 1], SQL_NTS);
                        sRc = sRc == SQL_SUCCESS ? SQL_NEED_DATA : sRc;
                    }
                }
                EXPECT_EQ(sRc, SQL_ERROR);
                std::vector<std::string> sRecords = {std::to_string(sRolledBack) +
                                                     " 25S03 no rollback; the transaction was rolled back"};
                std::vector<std::string> sStored;
                for (int r = sRolledBack + 1; r <= kRows; r++) {
                    sRecords.push_back(std::to_string(r) + " 01000 Row " + std::to_string(r) +
                                       " stays in the transaction without all of its values.");
                    sStored.push_back("t " + std::to_string(r) + "|c" + std::to_string(r) + "|NULL");
                }
                EXPECT_EQ(records(), sRecords);
                EXPECT_EQ(std::vector<SQLUSMALLINT>(mStatus, mStatus + kRows), std::vector<SQLUSMALLINT>(kRows, E));
                EXPECT_EQ(mProcessed, (SQLULEN)kRows);
                ASSERT_NO_FATAL_FAILURE(commit());
                EXPECT_EQ(committed("SELECT 't ' || k || '|' || c || '|' || ifnull(l, 'NULL') FROM t ORDER BY k"), sStored);
                renewStatement();
                ASSERT_NO_FATAL_FAILURE(empty());
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(LobLinks, ServerRollback, ::testing::Values(&kTcpLink, &kUnixLink, &kIpcLink), linkName);

INSTANTIATE_TEST_SUITE_P(LobLinks, LobGiveUp, ::testing::Values(&kTcpLink, &kUnixLink, &kIpcLink), linkName);

// A server that refuses the execution's own savepoint: the refusal is no failure of the
// execution, which goes on without it and stores every value when finished. Given up, its
// rows cannot be undone alone: SQLCancel says which stay, and after a free the COMMIT
// rolls the transaction back and says why.
class LobGiveUpNoSavepoint : public LobGiveUp {
protected:
    void configure(zeph::test::SqlServerConfig &aConfig) const override
    {
        for (uint32_t sNth = 1; sNth <= 64; sNth++) {
            aConfig.mFaults.push_back({.mOp = CMP_OP_DB_SetSavepoint, .mOccurrence = sNth,
                                       .mFault = zeph::test::SqlFault::ErrorResult, .mCode = 0x31FFE000,
                                       .mMessage = "savepoints are not taken here"});
        }
    }
};

TEST_P(LobGiveUpNoSavepoint, TheExecutionGoesOnAndAGiveUpTellsItsRowsStay)
{
    constexpr SQLUSMALLINT E = SQL_PARAM_ERROR;
    ASSERT_NO_FATAL_FAILURE(open(0));
    for (Shape sShape : {Shape::OneRow, Shape::Array, Shape::AtomicArray}) {
        for (End sEnd : {End::Finish, End::Cancel, End::FreeHandle}) {
            const bool sOneRow = sShape == Shape::OneRow;
            SCOPED_TRACE(std::string(sOneRow ? "one row" : sShape == Shape::Array ? "array" : "atomic array") + ", " +
                         (sEnd == End::Finish ? "finished" : sEnd == End::Cancel ? "SQLCancel" : "SQLFreeHandle"));
            const uint32_t sRefused = mServer->opCount(CMP_OP_DB_SetSavepoint);
            ASSERT_NO_FATAL_FAILURE(startInsert(sShape, Lob::Clob, true));
            EXPECT_EQ(mServer->opCount(CMP_OP_DB_SetSavepoint) - sRefused, 1u) << "the savepoint was asked for";
            if (sEnd == End::Finish) {
                ASSERT_NO_FATAL_FAILURE(finish());
                ASSERT_NO_FATAL_FAILURE(commit());
                EXPECT_EQ(stored(Lob::Clob),
                          sOneRow ? std::vector<std::string>{"1|c1|row-one"}
                                  : (std::vector<std::string>{"1|c1|row-one", "2|c2|row-two", "3|c3|row-six"}));
                ASSERT_NO_FATAL_FAILURE(empty());
                continue;
            }
            ASSERT_NO_FATAL_FAILURE(put("ro"));
            if (sEnd == End::Cancel) {
                EXPECT_EQ(SQLCancel(mStmt), SQL_SUCCESS_WITH_INFO);
                std::vector<std::string> sRecords = {
                    std::string("-1 01000 ") +
                    (sShape == Shape::AtomicArray ? "The given-up atomic array could not be undone whole: it leaves "
                                                  : "The given-up execution leaves ") +
                    (sOneRow ? "row 1" : "rows 1 to 3") +
                    " in the transaction: the server set no savepoint before them."};
                for (int sRow = 1; sRow <= (sOneRow ? 1 : kRows); sRow++) {
                    sRecords.push_back(std::to_string(sRow) + " 01000 Row " + std::to_string(sRow) +
                                       " stays in the transaction without all of its values.");
                }
                EXPECT_EQ(records(), sRecords);
                EXPECT_EQ(std::vector<SQLUSMALLINT>(mStatus, mStatus + (sOneRow ? 1 : kRows)),
                          std::vector<SQLUSMALLINT>(sOneRow ? 1 : kRows, E));
                ASSERT_NO_FATAL_FAILURE(commit());
                EXPECT_EQ(stored(Lob::Clob), sOneRow ? std::vector<std::string>{"1|c1|ro"}
                                                     : (std::vector<std::string>{"1|c1|ro", "2|c2|NULL", "3|c3|NULL"}));
            } else {
                ASSERT_NO_FATAL_FAILURE(freeStatement(End::FreeHandle));
                EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, SQL_COMMIT), SQL_ERROR);
                EXPECT_EQ(diagOf(SQL_HANDLE_DBC, mDbc).substr(0, 6), "25S03 ");
                EXPECT_EQ(stored(Lob::Clob), std::vector<std::string>{});
            }
            ASSERT_NO_FATAL_FAILURE(empty());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(LobLinks, LobGiveUpNoSavepoint, ::testing::Values(&kTcpLink, &kUnixLink, &kIpcLink), linkName);

}  // namespace
