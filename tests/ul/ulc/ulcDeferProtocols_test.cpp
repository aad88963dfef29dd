// Calls of other statements while a statement of the same connection waits for a value
// at execution, over every link, on connections that send a stopped execution's requests
// at the stop (PDO_DEFER_PROTOCOLS 0) and on those that keep them for the call that gives
// the data (1 and 2; an IPCDA link keeps them whatever the attribute says). The waiting
// statement A is a single row, a plain array or an atomic array stopped at row 2, each run
// directly, prepared or with its prepare deferred, or a CLOB before or between its
// pieces; the other statement B runs nothing, an INSERT, a query, a text whose markers
// only the server counts, or an atomic array. Every return code, record and row status,
// the rows stored as the connection, another connection and SQLite read them, and the
// connection afterwards: a commit, a query, and no write lock left behind. Then what the
// held requests meet besides: a set of them too long to be set aside, the execution given
// up with or without another call before, and two statements waiting at once.
#include "ul/ulc/ulc_test_links.h"
#include "ul/ulc/ulc_test_statement.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace zeph::test {
namespace {

constexpr int kRows = 3;

// Where A stands when B runs.
enum class Stop { Single, Array, Atomic, LobPiece, LobValue };

bool isLob(Stop aStop) { return aStop == Stop::LobPiece || aStop == Stop::LobValue; }

// What B runs.
enum class Other { Nothing, Insert, Query, Uncertain, AtomicArray };

// How A's execution is given up at its stop.
enum class End { Cancel, RefusedPiece, Free };

struct Way {
    const char *mName;
    bool        mDirect;
    bool        mDeferred;
};
constexpr Way kWays[] = {{"direct", true, false}, {"prepared", false, false}, {"deferred", false, true}};

struct StopCase {
    const char *mName;
    Stop        mStop;
};
constexpr StopCase kStops[] = {{"a single row", Stop::Single},
                               {"a plain array at row 2", Stop::Array},
                               {"an atomic array at row 2", Stop::Atomic},
                               {"a CLOB between pieces", Stop::LobPiece},
                               {"a CLOB before its first piece", Stop::LobValue}};

struct OtherCase {
    const char *mName;
    Other       mOther;
};
constexpr OtherCase kOthers[] = {{"nothing", Other::Nothing},
                                 {"an INSERT", Other::Insert},
                                 {"a query", Other::Query},
                                 {"a text only the server counts", Other::Uncertain},
                                 {"an atomic array", Other::AtomicArray}};

const std::string kAtomicOpen = "HY000 another statement's atomic array is open";

std::vector<std::string> keysSorted(std::vector<std::string> aKeys)
{
    std::sort(aKeys.begin(), aKeys.end(),
              [](const std::string &x, const std::string &y) { return std::stoi(x) < std::stoi(y); });
    return aKeys;
}

std::vector<std::string> appended(std::vector<std::string> aKeys, const std::vector<std::string> &aMore)
{
    aKeys.insert(aKeys.end(), aMore.begin(), aMore.end());
    return aKeys;
}

// A: keys 10 to 12 (a single row: 11), values "v10", at execution, "v12"; its statuses
// and processed count where the test reads them.
struct Waiting {
    SQLINTEGER   mKeys[kRows] = {10, 11, 12};
    char         mValues[kRows][8] = {"v10", "", "v12"};
    SQLLEN       mIndicators[kRows] = {SQL_NTS, SQL_DATA_AT_EXEC, SQL_NTS};
    SQLUSMALLINT mStatus[kRows] = {9, 9, 9};
    SQLULEN      mProcessed = 99;
};

// B's bindings, kept while its statement lives.
struct OtherBound {
    SQLINTEGER   mKey = 51;
    char         mText[8] = "b51";
    SQLINTEGER   mKeys[2] = {52, 53};
    char         mValues[2][8] = {"b52", "b53"};
    SQLUSMALLINT mStatus[2] = {9, 9};
};

class DeferProtocols : public StatementTest, public ::testing::WithParamInterface<const TestLink *> {
protected:
    const TestLink &link() const override { return *GetParam(); }
    void configure(SqlServerConfig &aConfig) const override
    {
        aConfig.mBusyTimeoutMs = 200;  // a write lock still held shows at once
    }
    std::string initSql() const override
    {
        return "CREATE TABLE t (a INTEGER PRIMARY KEY, b VARCHAR(20000));"
               "INSERT INTO t VALUES (1, 'one');"
               "CREATE TABLE l (id INTEGER PRIMARY KEY, c CLOB);";
    }
    bool lobs() const { return (link().mRefuses & kRefusesLobs) == 0; }
    // Whether a stopped execution's requests reach the server at the stop: the shared
    // block of an IPCDA link goes to the server only whole, with the data.
    bool sentAtStop(uintptr_t aDefer) const { return aDefer == 0 && !isIpcda(link()); }

    static void setAutocommit(SQLHDBC aDbc, bool aOn)
    {
        EXPECT_EQ(SQLSetConnectAttr(aDbc, SQL_ATTR_AUTOCOMMIT,
                                    (SQLPOINTER)(uintptr_t)(aOn ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0),
                  SQL_SUCCESS)
            << diagOf(SQL_HANDLE_DBC, aDbc);
    }
    // aSql on a statement of its own on aDbc: "ok", or the code and first record.
    static std::string runOn(SQLHDBC aDbc, const std::string &aSql)
    {
        SQLHSTMT sStmt = nullptr;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, aDbc, &sStmt), SQL_SUCCESS);
        SQLRETURN   sRc = SQLExecDirect(sStmt, text(aSql.c_str()), SQL_NTS);
        std::string sOutcome = SQL_SUCCEEDED(sRc) || sRc == SQL_NO_DATA
                                   ? "ok"
                                   : std::to_string(sRc) + " " + diagOf(SQL_HANDLE_STMT, sStmt);
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
        return sOutcome;
    }
    void runInterleaved(SQLHDBC aDbc, uintptr_t aDefer, Stop aStop, const Way &aWay, Other aOther);
    void runGivenUp(SQLHDBC aDbc, uintptr_t aDefer, Stop aStop, End aEnd, bool aOtherRuns);
    // The connection commits, reads t's keys aKeys, and holds no lock: another connection
    // writes at once, and it and SQLite read the same keys, and l's rows aClobs. Then the
    // tables are emptied.
    void expectStoredAndFree(SQLHDBC aDbc, std::vector<std::string> aKeys, std::vector<std::string> aClobs = {})
    {
        aKeys = keysSorted(aKeys);
        EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, aDbc, SQL_COMMIT), SQL_SUCCESS) << diagOf(SQL_HANDLE_DBC, aDbc);
        EXPECT_EQ(rowsOn(aDbc, "SELECT a FROM t ORDER BY a"), aKeys) << "as the connection reads t";
        EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, aDbc, SQL_COMMIT), SQL_SUCCESS) << "the read's transaction";
        EXPECT_EQ(runOn(mDbc, "INSERT INTO t (a, b) VALUES (900, 'other')"), "ok") << "no lock held";
        EXPECT_EQ(rowsOn(mDbc, "SELECT a FROM t WHERE a <> 900 ORDER BY a"), aKeys) << "as another connection reads t";
        EXPECT_EQ(rows("SELECT a FROM t WHERE a <> 900 ORDER BY a"), aKeys);
        EXPECT_EQ(rows("SELECT id || ':' || c FROM l"), aClobs);
        EXPECT_EQ(runOn(mDbc, "DELETE FROM t WHERE a <> 1"), "ok");
        EXPECT_EQ(runOn(mDbc, "DELETE FROM l"), "ok");
    }
};

// A's statement: the attributes and bindings of aStop.
void bindWaiting(SQLHSTMT aStmt, Stop aStop, bool aDeferred, Waiting *aA)
{
    ASSERT_EQ(SQLSetStmtAttr(aStmt, DEFER_PREPARES, (SQLPOINTER)(uintptr_t)aDeferred, 0), SQL_SUCCESS);
    const bool sArray = aStop == Stop::Array || aStop == Stop::Atomic;
    if (sArray) {
        ASSERT_EQ(SQLSetStmtAttr(aStmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)(uintptr_t)kRows, 0), SQL_SUCCESS);
        ASSERT_EQ(SQLSetStmtAttr(aStmt, SQL_ATTR_PARAM_STATUS_PTR, aA->mStatus, 0), SQL_SUCCESS);
        ASSERT_EQ(SQLSetStmtAttr(aStmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &aA->mProcessed, 0), SQL_SUCCESS);
        ASSERT_EQ(SQLSetStmtAttr(aStmt, SQL_ATTR_ATOMIC_ARRAY, (SQLPOINTER)(uintptr_t)(aStop == Stop::Atomic), 0),
                  SQL_SUCCESS);
    }
    if (isLob(aStop)) {
        ASSERT_EQ(SQLBindParameter(aStmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CLOB, 0, 0, aA->mValues[1], 0,
                                   &aA->mIndicators[1]),
                  SQL_SUCCESS);
    } else {
        ASSERT_EQ(SQLBindParameter(aStmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20000, 0,
                                   sArray ? aA->mValues[0] : aA->mValues[1], 8,
                                   sArray ? aA->mIndicators : &aA->mIndicators[1]),
                  SQL_SUCCESS);
    }
    ASSERT_EQ(SQLBindParameter(aStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                               sArray ? aA->mKeys : &aA->mKeys[1], 0, nullptr),
              SQL_SUCCESS);
}

// A runs up to its stop: SQL_NEED_DATA from the execution and from SQLParamData, whose
// token is the value's buffer; a CLOB's first piece is put.
void startWaiting(SQLHSTMT aStmt, Stop aStop, const Way &aWay, Waiting *aA)
{
    ASSERT_NO_FATAL_FAILURE(bindWaiting(aStmt, aStop, aWay.mDeferred, aA));
    const char *sSql =
        isLob(aStop) ? "INSERT INTO l (id, c) VALUES (?, ?)" : "INSERT INTO t (a, b) VALUES (?, ?)";
    SQLRETURN   sRc = SQL_ERROR;
    if (aWay.mDirect) {
        sRc = SQLExecDirect(aStmt, text(sSql), SQL_NTS);
    } else {
        ASSERT_EQ(SQLPrepare(aStmt, text(sSql), SQL_NTS), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, aStmt);
        sRc = SQLExecute(aStmt);
    }
    ASSERT_EQ(sRc, SQL_NEED_DATA) << diagOf(SQL_HANDLE_STMT, aStmt);
    SQLPOINTER sToken = nullptr;
    ASSERT_EQ(SQLParamData(aStmt, &sToken), SQL_NEED_DATA) << diagOf(SQL_HANDLE_STMT, aStmt);
    const bool sArray = aStop == Stop::Array || aStop == Stop::Atomic;
    EXPECT_EQ(sToken, (SQLPOINTER)(sArray ? aA->mValues[0] : aA->mValues[1]));
    if (aStop == Stop::LobPiece) {
        ASSERT_EQ(SQLPutData(aStmt, (SQLPOINTER) "first-", SQL_NTS), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, aStmt);
    }
}

// A gets the rest of its value and ends: the last call's code.
SQLRETURN finishWaiting(SQLHSTMT aStmt, Stop aStop)
{
    SQLRETURN sRc = SQLPutData(aStmt, (SQLPOINTER)(isLob(aStop) ? "second" : "v11"), SQL_NTS);
    if (sRc != SQL_SUCCESS) {
        return sRc;
    }
    SQLPOINTER sToken = nullptr;
    return SQLParamData(aStmt, &sToken);
}

// B runs aOther: its code; the keys it stores, when it does, are added to aStored.
SQLRETURN runOther(SQLHSTMT aStmt, Other aOther, OtherBound *aBound, std::vector<std::string> *aStored)
{
    switch (aOther) {
    case Other::Nothing:
        return SQL_SUCCESS;
    case Other::Insert:
        aStored->push_back("50");
        return SQLExecDirect(aStmt, text("INSERT INTO t (a, b) VALUES (50, 'b50')"), SQL_NTS);
    case Other::Query: {
        SQLRETURN sRc = SQLExecDirect(aStmt, text("SELECT b FROM t WHERE a = 1"), SQL_NTS);
        if (sRc != SQL_SUCCESS) {
            return sRc;
        }
        char   sB[16] = {};
        SQLLEN sLength = 0;
        EXPECT_EQ(SQLBindCol(aStmt, 1, SQL_C_CHAR, sB, sizeof(sB), &sLength), SQL_SUCCESS);
        EXPECT_EQ(SQLFetch(aStmt), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, aStmt);
        EXPECT_EQ(std::string(sB), "one");
        EXPECT_EQ(SQLFetch(aStmt), SQL_NO_DATA) << diagOf(SQL_HANDLE_STMT, aStmt);
        EXPECT_EQ(SQLCloseCursor(aStmt), SQL_SUCCESS);
        return sRc;
    }
    case Other::Uncertain:
        EXPECT_EQ(SQLBindParameter(aStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &aBound->mKey, 0,
                                   nullptr),
                  SQL_SUCCESS);
        EXPECT_EQ(SQLBindParameter(aStmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 7, 0, aBound->mText, 0, nullptr),
                  SQL_SUCCESS);
        aStored->push_back("51");
        return SQLExecDirect(aStmt, text("INSERT INTO t (a, b) VALUES (:a, :b)"), SQL_NTS);
    case Other::AtomicArray:
        EXPECT_EQ(SQLSetStmtAttr(aStmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)2, 0), SQL_SUCCESS);
        EXPECT_EQ(SQLSetStmtAttr(aStmt, SQL_ATTR_ATOMIC_ARRAY, (SQLPOINTER)1, 0), SQL_SUCCESS);
        EXPECT_EQ(SQLSetStmtAttr(aStmt, SQL_ATTR_PARAM_STATUS_PTR, aBound->mStatus, 0), SQL_SUCCESS);
        EXPECT_EQ(SQLBindParameter(aStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, aBound->mKeys, 0,
                                   nullptr),
                  SQL_SUCCESS);
        EXPECT_EQ(SQLBindParameter(aStmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 7, 0, aBound->mValues, 8,
                                   nullptr),
                  SQL_SUCCESS);
        aStored->insert(aStored->end(), {"52", "53"});
        return SQLExecDirect(aStmt, text("INSERT INTO t (a, b) VALUES (?, ?)"), SQL_NTS);
    }
    return SQL_ERROR;
}

bool writes(Other aOther)
{
    return aOther == Other::Insert || aOther == Other::Uncertain || aOther == Other::AtomicArray;
}

// One case of the table below on aDbc.
void DeferProtocols::runInterleaved(SQLHDBC aDbc, uintptr_t aDefer, Stop aStop, const Way &aWay, Other aOther)
{
    // A CLOB is written through its locator, which autocommit mode does not keep.
    setAutocommit(aDbc, !isLob(aStop));
    SQLHSTMT sA = nullptr, sB = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, aDbc, &sA), SQL_SUCCESS);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, aDbc, &sB), SQL_SUCCESS);
    Waiting    sWaiting;
    OtherBound sBound;
    ASSERT_NO_FATAL_FAILURE(startWaiting(sA, aStop, aWay, &sWaiting));

    std::vector<std::string> sStored = {"1"};
    std::vector<std::string> sBStored;
    SQLRETURN                sBRc = runOther(sB, aOther, &sBound, &sBStored);
    if (aStop == Stop::Atomic && sentAtStop(aDefer) && writes(aOther)) {
        // The record names B's first row where B has parameters.
        std::string sRow = aOther == Other::Insert ? "-1 " : "1 ";
        EXPECT_EQ(sBRc, SQL_ERROR);
        EXPECT_EQ(recordsOf(sB), std::vector<std::string>{sRow + kAtomicOpen});
        if (aOther == Other::AtomicArray) {
            EXPECT_EQ(std::vector<SQLUSMALLINT>(sBound.mStatus, sBound.mStatus + 2),
                      (std::vector<SQLUSMALLINT>{SQL_PARAM_ERROR, SQL_PARAM_UNUSED}));
        }
    } else {
        EXPECT_EQ(sBRc, SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, sB);
        EXPECT_EQ(recordsOf(sB), std::vector<std::string>{});
        sStored.insert(sStored.end(), sBStored.begin(), sBStored.end());
        if (aOther == Other::AtomicArray) {
            EXPECT_EQ(std::vector<SQLUSMALLINT>(sBound.mStatus, sBound.mStatus + 2),
                      (std::vector<SQLUSMALLINT>{SQL_PARAM_SUCCESS, SQL_PARAM_SUCCESS}));
        }
    }

    EXPECT_EQ(finishWaiting(sA, aStop), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, sA);
    EXPECT_EQ(recordsOf(sA), std::vector<std::string>{});
    if (aStop == Stop::Array || aStop == Stop::Atomic) {
        EXPECT_EQ(std::vector<SQLUSMALLINT>(sWaiting.mStatus, sWaiting.mStatus + kRows),
                  (std::vector<SQLUSMALLINT>{SQL_PARAM_SUCCESS, SQL_PARAM_SUCCESS, SQL_PARAM_SUCCESS}));
        EXPECT_EQ(sWaiting.mProcessed, (SQLULEN)kRows);
        sStored.insert(sStored.end(), {"10", "11", "12"});
    } else if (aStop == Stop::Single) {
        sStored.push_back("11");
    }
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sA), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sB), SQL_SUCCESS);
    expectStoredAndFree(aDbc, sStored,
                        aStop == Stop::LobPiece   ? std::vector<std::string>{"11:first-second"}
                        : aStop == Stop::LobValue ? std::vector<std::string>{"11:second"}
                                                  : std::vector<std::string>{});
}

// B's call at A's stop neither sends, reads nor drops A's requests: B runs as it would
// alone and A goes on, every row of both stored, whether A's requests left at the stop or
// wait for its data. Only where they left at the stop does the server hold A's atomic
// array open while B runs, and it refuses B's change for it, as ever.
TEST_P(DeferProtocols, AnotherStatementsCallLeavesTheWaitingStatementsRequests)
{
    for (uintptr_t sDefer : {0, 1, 2}) {
        SQLHDBC sDbc = openWithDefer(sDefer);
        for (const StopCase &sStop : kStops) {
            if (isLob(sStop.mStop) && !lobs()) {
                continue;
            }
            for (const Way &sWay : kWays) {
                for (const OtherCase &sOther : kOthers) {
                    SCOPED_TRACE("PDO_DEFER_PROTOCOLS " + std::to_string(sDefer) + ", " + sStop.mName + " " +
                                 sWay.mName + ", B runs " + sOther.mName);
                    const int sFailuresBefore = failures();
                    runInterleaved(sDbc, sDefer, sStop.mStop, sWay, sOther.mOther);
                    if (failures() != sFailuresBefore) {
                        closeOpened(sDbc, true);
                        sDbc = openWithDefer(sDefer);
                    }
                }
            }
        }
        closeOpened(sDbc, false);
    }
}

// A's rows before its stop outgrow a block: on a connection that keeps them, their first
// block left before the stop and the server reads that message until A's data ends it.
// B is refused with HY010, sends nothing and changes nothing; A goes on and stores every
// row, and B then runs. Where A's rows left at the stop B runs at once. A link whose
// requests must fit one block refuses such rows at the execution.
TEST_P(DeferProtocols, AnotherCallIsRefusedWhileHeldRequestsCannotBeSetAside)
{
    if ((link().mRefuses & kRefusesLongKeyLists) != 0) {
        GTEST_SKIP() << link().mName << " sends no request longer than its block";
    }
    const std::string sLong(20000, 'x');  // two rows of it outgrow a block
    for (uintptr_t sDefer : {0, 1, 2}) {
        SCOPED_TRACE("PDO_DEFER_PROTOCOLS " + std::to_string(sDefer));
        SQLHDBC  sDbc = openWithDefer(sDefer);
        SQLHSTMT sA = nullptr, sB = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, sDbc, &sA), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, sDbc, &sB), SQL_SUCCESS);
        SQLINTEGER   sKeys[kRows] = {10, 11, 12};
        std::vector<char> sValues(kRows * 20001, '\0');
        std::memcpy(&sValues[0], sLong.data(), sLong.size());
        std::memcpy(&sValues[20001], sLong.data(), sLong.size());
        SQLLEN       sIndicators[kRows] = {SQL_NTS, SQL_NTS, SQL_DATA_AT_EXEC};
        SQLUSMALLINT sStatus[kRows] = {9, 9, 9};
        ASSERT_EQ(SQLSetStmtAttr(sA, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)(uintptr_t)kRows, 0), SQL_SUCCESS);
        ASSERT_EQ(SQLSetStmtAttr(sA, SQL_ATTR_PARAM_STATUS_PTR, sStatus, 0), SQL_SUCCESS);
        ASSERT_EQ(SQLBindParameter(sA, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, sKeys, 0, nullptr),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLBindParameter(sA, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20000, 0, sValues.data(), 20001,
                                   sIndicators),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLExecDirect(sA, text("INSERT INTO t (a, b) VALUES (?, ?)"), SQL_NTS), SQL_NEED_DATA)
            << diagOf(SQL_HANDLE_STMT, sA);
        SQLPOINTER sToken = nullptr;
        ASSERT_EQ(SQLParamData(sA, &sToken), SQL_NEED_DATA) << diagOf(SQL_HANDLE_STMT, sA);

        const SQLCHAR *sInsert = text("INSERT INTO t (a, b) VALUES (50, 'b50')");
        if (sentAtStop(sDefer)) {
            EXPECT_EQ(SQLExecDirect(sB, const_cast<SQLCHAR *>(sInsert), SQL_NTS), SQL_SUCCESS)
                << diagOf(SQL_HANDLE_STMT, sB);
        } else {
            EXPECT_EQ(SQLExecDirect(sB, const_cast<SQLCHAR *>(sInsert), SQL_NTS), SQL_ERROR);
            EXPECT_EQ(recordsOf(sB), std::vector<std::string>{"-1 HY010 Function sequence error."});
            EXPECT_EQ(rows("SELECT a FROM t ORDER BY a"), std::vector<std::string>{"1"}) << "nothing of B ran";
        }
        EXPECT_EQ(finishWaiting(sA, Stop::Array), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, sA);
        EXPECT_EQ(std::vector<SQLUSMALLINT>(sStatus, sStatus + kRows),
                  (std::vector<SQLUSMALLINT>{SQL_PARAM_SUCCESS, SQL_PARAM_SUCCESS, SQL_PARAM_SUCCESS}));
        EXPECT_EQ(rows("SELECT a || ':' || length(b) FROM t WHERE a >= 10 AND a < 50 ORDER BY a"),
                  (std::vector<std::string>{"10:20000", "11:20000", "12:3"}));
        if (!sentAtStop(sDefer)) {
            EXPECT_EQ(SQLExecDirect(sB, const_cast<SQLCHAR *>(sInsert), SQL_NTS), SQL_SUCCESS)
                << diagOf(SQL_HANDLE_STMT, sB);
        }
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sA), SQL_SUCCESS);
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sB), SQL_SUCCESS);
        expectStoredAndFree(sDbc, {"1", "10", "11", "12", "50"});
        closeOpened(sDbc, false);
    }
}

// A stopped at row 2 (or its single row), and B ran an INSERT or nothing; then A's
// execution is given up by aEnd. What A held never reaches the server: nothing of it is
// stored and the row it carried says SQL_PARAM_UNUSED. Where its rows left at the stop, a
// plain array's first row ran and stays, as ever. B's row is stored either way, and the
// connection goes on: the same statement run again stores every row.
void DeferProtocols::runGivenUp(SQLHDBC aDbc, uintptr_t aDefer, Stop aStop, End aEnd, bool aOtherRuns)
{
    constexpr SQLUSMALLINT S = SQL_PARAM_SUCCESS;
    constexpr SQLUSMALLINT U = SQL_PARAM_UNUSED;
    SQLHSTMT               sA = nullptr, sB = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, aDbc, &sA), SQL_SUCCESS);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, aDbc, &sB), SQL_SUCCESS);
    Waiting sWaiting;
    ASSERT_NO_FATAL_FAILURE(startWaiting(sA, aStop, kWays[0], &sWaiting));
    const bool sBRuns = aOtherRuns && !(aStop == Stop::Atomic && sentAtStop(aDefer));
    if (aOtherRuns) {
        EXPECT_EQ(SQLExecDirect(sB, text("INSERT INTO t (a, b) VALUES (50, 'b50')"), SQL_NTS),
                  sBRuns ? SQL_SUCCESS : SQL_ERROR);
    }
    switch (aEnd) {
    case End::Cancel:
        EXPECT_EQ(SQLCancel(sA), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, sA);
        break;
    case End::RefusedPiece: {
        std::string sBig(32769, '7');
        EXPECT_EQ(SQLPutData(sA, sBig.data(), (SQLLEN)sBig.size()), SQL_ERROR);
        EXPECT_EQ(diagOf(SQL_HANDLE_STMT, sA),
                  "HY000 The SQL_CHAR or SQL_VARCHAR data type cannot be bigger than 32KB.");
        break;
    }
    case End::Free:
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sA), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, aDbc, &sA), SQL_SUCCESS);
        break;
    }
    std::vector<std::string> sStored = {"1"};
    if (sBRuns) {
        sStored.push_back("50");
    }
    const bool sFirstRan = aStop == Stop::Array && sentAtStop(aDefer);
    if (aStop != Stop::Single) {
        // SQLCancel, a refused piece and the free end the execution at its row alike:
        // neither it nor the rows after it ran.
        EXPECT_EQ(std::vector<SQLUSMALLINT>(sWaiting.mStatus, sWaiting.mStatus + kRows),
                  (std::vector<SQLUSMALLINT>{sFirstRan ? S : U, U, U}));
        // The rows that went to the server: row 1 where it left at the stop (an atomic
        // array's too, though it was undone).
        EXPECT_EQ(sWaiting.mProcessed, (SQLULEN)(sentAtStop(aDefer) ? 1 : 0));
    }
    EXPECT_EQ(rows("SELECT a FROM t ORDER BY a"), keysSorted(sFirstRan ? appended(sStored, {"10"}) : sStored));

    // The statement once more, every value given.
    EXPECT_EQ(runOn(mDbc, "DELETE FROM t WHERE a >= 10 AND a < 50"), "ok");
    Waiting sAgain;
    ASSERT_NO_FATAL_FAILURE(bindWaiting(sA, aStop, false, &sAgain));
    sAgain.mIndicators[1] = SQL_NTS;
    std::strcpy(sAgain.mValues[1], "v11");
    EXPECT_EQ(SQLExecDirect(sA, text("INSERT INTO t (a, b) VALUES (?, ?)"), SQL_NTS), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, sA);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sA), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sB), SQL_SUCCESS);
    expectStoredAndFree(aDbc,
                        aStop == Stop::Single ? appended(sStored, {"11"}) : appended(sStored, {"10", "11", "12"}));
}

TEST_P(DeferProtocols, AnExecutionGivenUpAfterAnotherCallLeavesNothingHeld)
{
    const struct {
        const char *mName;
        End         mEnd;
    } kEnds[] = {{"SQLCancel", End::Cancel}, {"a piece the driver refuses", End::RefusedPiece},
                 {"SQLFreeHandle", End::Free}};
    for (uintptr_t sDefer : {0, 1, 2}) {
        SQLHDBC sDbc = openWithDefer(sDefer);
        for (Stop sStop : {Stop::Single, Stop::Array, Stop::Atomic}) {
            for (const auto &sEnd : kEnds) {
                for (bool sOtherRuns : {true, false}) {
                    SCOPED_TRACE("PDO_DEFER_PROTOCOLS " + std::to_string(sDefer) + ", " + kStops[(int)sStop].mName +
                                 ", ended by " + sEnd.mName + (sOtherRuns ? ", B ran" : ", nothing ran"));
                    const int sFailuresBefore = failures();
                    runGivenUp(sDbc, sDefer, sStop, sEnd.mEnd, sOtherRuns);
                    if (failures() != sFailuresBefore) {
                        closeOpened(sDbc, true);
                        sDbc = openWithDefer(sDefer);
                    }
                }
            }
        }
        closeOpened(sDbc, false);
    }
}

// Two statements wait for their data at once, a third runs between them: each goes on
// with its own requests, in either order, and every row of the three is stored.
TEST_P(DeferProtocols, TwoWaitingStatementsEachGoOnWithTheirOwnRequests)
{
    for (uintptr_t sDefer : {0, 1, 2}) {
        SQLHDBC sDbc = openWithDefer(sDefer);
        for (bool sArrayFirst : {true, false}) {
            SCOPED_TRACE("PDO_DEFER_PROTOCOLS " + std::to_string(sDefer) + (sArrayFirst ? ", the array" : ", the row") +
                         " ends first");
            SQLHSTMT sA = nullptr, sC = nullptr, sB = nullptr;
            ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, sDbc, &sA), SQL_SUCCESS);
            ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, sDbc, &sC), SQL_SUCCESS);
            ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, sDbc, &sB), SQL_SUCCESS);
            Waiting sArray;
            Waiting sRow;
            sRow.mKeys[1] = 20;
            ASSERT_NO_FATAL_FAILURE(startWaiting(sA, Stop::Array, kWays[0], &sArray));
            ASSERT_NO_FATAL_FAILURE(startWaiting(sC, Stop::Single, kWays[2], &sRow));
            EXPECT_EQ(SQLExecDirect(sB, text("INSERT INTO t (a, b) VALUES (50, 'b50')"), SQL_NTS), SQL_SUCCESS)
                << diagOf(SQL_HANDLE_STMT, sB);
            for (SQLHSTMT sStmt : sArrayFirst ? std::vector<SQLHSTMT>{sA, sC} : std::vector<SQLHSTMT>{sC, sA}) {
                EXPECT_EQ(finishWaiting(sStmt, sStmt == sA ? Stop::Array : Stop::Single), SQL_SUCCESS)
                    << diagOf(SQL_HANDLE_STMT, sStmt);
                EXPECT_EQ(recordsOf(sStmt), std::vector<std::string>{});
            }
            EXPECT_EQ(std::vector<SQLUSMALLINT>(sArray.mStatus, sArray.mStatus + kRows),
                      (std::vector<SQLUSMALLINT>{SQL_PARAM_SUCCESS, SQL_PARAM_SUCCESS, SQL_PARAM_SUCCESS}));
            for (SQLHSTMT sStmt : {sA, sB, sC}) {
                EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
            }
            expectStoredAndFree(sDbc, {"1", "10", "11", "12", "20", "50"});
        }
        closeOpened(sDbc, false);
    }
}

std::string linkName(const ::testing::TestParamInfo<const TestLink *> &aInfo) { return aInfo.param->mName; }

INSTANTIATE_TEST_SUITE_P(Every, DeferProtocols, ::testing::ValuesIn(allLinks()), linkName);

}  // namespace
}  // namespace zeph::test
