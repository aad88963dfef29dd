// The driver's main paths over every link an application can choose, each case run once
// a link with the same checks: what a link refuses (an asynchronous fetch ahead, LOBs) is
// refused with its record and the connection goes on; everything else gives the answers
// TCP gives. Then what belongs to some links only: the TLS keys (the server's certificate
// checked or not and trusted or not, client certificates, cipher lists), the port of each
// host-and-port link from its own variable, failover over those links, the InfiniBand
// options reaching the rsocket stand-in, and the record of an rsocket library that would
// not load.
#include "ul/ulc/ulc_test_links.h"
#include "ul/ulc/ulc_test_statement.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/zephsrv/zephsrv_sql_codec.h"

namespace zeph::test {
namespace {

// big: kBigRows rows, a from 1 and n = 10 a. A keyset window's refetch carries 1637 keys a
// parameter list, so the table holds one list and one row more.
constexpr uint32_t kBigRows = 1638;

// Far beyond what a right answer takes on the slowest machine, and far short of the
// waits the shared-memory links had without a time-out (for ever, or their message
// queue's 100 s): what the cases below wait for at most.
constexpr auto kBound = std::chrono::seconds(60);

// Waits up to kBound for aDone.
template <typename Done> bool waitFor(Done aDone)
{
    auto sEnd = std::chrono::steady_clock::now() + kBound;
    while (!aDone()) {
        if (std::chrono::steady_clock::now() >= sEnd) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// b of t's row aKey as aDbc reads it; "none" when there is no such row.
std::string bOf(SQLHDBC aDbc, int aKey = 1)
{
    SQLHSTMT sStmt = nullptr;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, aDbc, &sStmt), SQL_SUCCESS);
    std::string sSql = "SELECT b FROM t WHERE a = " + std::to_string(aKey);
    EXPECT_EQ(SQLExecDirect(sStmt, text(sSql.c_str()), SQL_NTS), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, sStmt);
    char      sB[32] = "";
    SQLLEN    sLength = 0;
    SQLRETURN sRc = SQLFetch(sStmt);
    if (sRc == SQL_SUCCESS) {
        EXPECT_EQ(SQLGetData(sStmt, 1, SQL_C_CHAR, sB, sizeof(sB), &sLength), SQL_SUCCESS);
    }
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
    return sRc == SQL_SUCCESS ? std::string(sB) : "none";
}

// sq: a row of every kind a simple query's slot carries and a row of NULLs; the server
// marks kSimpleQuery simple, so over IPCDA its rows come inline with the execution.
constexpr const char *kSimpleQuery = "SELECT k, sm, bg, tx, nm, dt, vb FROM sq ORDER BY k";
constexpr size_t      kSimpleTextLength = 300;
// sr: kSimpleRows rows, k from 1 and tx "r<k>" but NULL in row 3; also marked simple, for
// the rowsets filled from a simple query's inline rows.
constexpr const char *kSimpleRowsQuery = "SELECT k, tx FROM sr ORDER BY k";
constexpr int         kSimpleRows = 5;

class Links : public StatementTest, public ::testing::WithParamInterface<const TestLink *> {
protected:
    const TestLink &link() const override { return *GetParam(); }
    bool            refuses(uint32_t aWhat) const { return (link().mRefuses & aWhat) != 0; }
    // A case under a sanitizer on a loaded machine may outlast any lifetime: the server
    // lives as long as the case.
    void configure(SqlServerConfig &aConfig) const override
    {
        aConfig.mLifetimeMs    = kSrvNoLifetime;
        aConfig.mSimpleQueries = {kSimpleQuery, kSimpleRowsQuery};
    }

    std::string initSql() const override
    {
        return "CREATE TABLE t (a INTEGER PRIMARY KEY, b VARCHAR(20));"
               "INSERT INTO t VALUES (1, 'one');"
               "CREATE TABLE v (k INTEGER PRIMARY KEY, i BIGINT, d DOUBLE, s VARCHAR(4000), n NUMERIC(10, 2));"
               "CREATE TABLE q (k INTEGER PRIMARY KEY, bl BLOB, cl CLOB);"
               "CREATE TABLE big (a INTEGER PRIMARY KEY, n INTEGER);"
               "WITH RECURSIVE s(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM s WHERE x < " +
               std::to_string(kBigRows) + ") INSERT INTO big SELECT x, 10 * x FROM s;"
               "CREATE TABLE sq (k INTEGER, sm SMALLINT, bg BIGINT, tx VARCHAR(" +
               std::to_string(kSimpleTextLength) + "), nm NUMERIC(10, 2), dt DATE, vb VARBYTE(8));"
               "INSERT INTO sq VALUES (1, -12, -9007199254740993, '" + simpleText() +
               "', 12.5, '2024-03-15 13:45:10.123456', X'0102030405'),"
               "(2, NULL, NULL, NULL, NULL, NULL, NULL);"
               "CREATE TABLE sr (k INTEGER, tx VARCHAR(8));"
               "INSERT INTO sr VALUES (1, 'r1'), (2, 'r2'), (3, NULL), (4, 'r4'), (5, 'r5');"
               "CREATE TABLE ar (k INTEGER PRIMARY KEY, v VARCHAR(20));";
    }

    static std::string simpleText()
    {
        std::string sText(kSimpleTextLength, ' ');
        for (size_t i = 0; i < sText.size(); i++) {
            sText[i] = (char)('a' + i % 26);
        }
        return sText;
    }

    SQLRETURN setAttr(SQLINTEGER aAttribute, uintptr_t aValue)
    {
        return SQLSetStmtAttr(mStmt, aAttribute, reinterpret_cast<SQLPOINTER>(aValue), 0);
    }

    // Fetches the rest of a, n rows of big and checks that they are rows aFirst.. in order:
    // how many came.
    uint32_t fetchBig(SQLHSTMT aStmt, uint32_t aFirst)
    {
        SQLINTEGER sA = 0, sN = 0;
        EXPECT_EQ(SQLBindCol(aStmt, 1, SQL_C_SLONG, &sA, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(SQLBindCol(aStmt, 2, SQL_C_SLONG, &sN, 0, nullptr), SQL_SUCCESS);
        uint32_t  sCount = 0;
        SQLRETURN sRc = SQL_SUCCESS;
        while ((sRc = SQLFetch(aStmt)) == SQL_SUCCESS) {
            EXPECT_EQ(sA, (SQLINTEGER)(aFirst + sCount));
            EXPECT_EQ(sN, 10 * sA);
            sCount++;
        }
        EXPECT_EQ(sRc, SQL_NO_DATA) << diagOf(SQL_HANDLE_STMT, aStmt);
        return sCount;
    }

    // The fetch cases: see FetchesWithPrefetchAndAsynchronousPrefetch.
    void runFetches()
    {
        for (uintptr_t sPrefetch : {(uintptr_t)0, (uintptr_t)7}) {
            SCOPED_TRACE("prefetch rows " + std::to_string(sPrefetch));
            renewStatement();
            ASSERT_EQ(setAttr(ZEPHALON_PREFETCH_ROWS, sPrefetch), SQL_SUCCESS) << stmtDiag();
            ASSERT_EQ(SQLExecDirect(mStmt, text("SELECT a, n FROM big ORDER BY a"), SQL_NTS), SQL_SUCCESS)
                << stmtDiag();
            EXPECT_EQ(fetchBig(mStmt, 1), kBigRows);
        }
        for (uintptr_t sTuning : {(uintptr_t)0, (uintptr_t)1}) {
            SCOPED_TRACE(sTuning ? "asynchronous, tuned" : "asynchronous");
            renewStatement();
            ASSERT_EQ(setAttr(ZEPHALON_PREFETCH_ROWS, 100), SQL_SUCCESS);
            SQLRETURN sRc = setAttr(ZEPHALON_PREFETCH_ASYNC, 1);
            if (refuses(kRefusesAsyncPrefetch)) {
                EXPECT_EQ(sRc, SQL_ERROR);
                EXPECT_EQ(stmtDiag().substr(0, 5), "HY011") << stmtDiag();
            } else {
                EXPECT_EQ(sRc, SQL_SUCCESS) << stmtDiag();
                EXPECT_EQ(setAttr(ZEPHALON_PREFETCH_AUTO_TUNING, sTuning), SQL_SUCCESS) << stmtDiag();
            }
            ASSERT_EQ(SQLExecDirect(mStmt, text("SELECT a, n FROM big WHERE a > 38 ORDER BY a"), SQL_NTS), SQL_SUCCESS)
                << stmtDiag();
            // Another statement runs while the first has its next rows asked for.
            EXPECT_EQ(bOf(mDbc, 1), "one");
            EXPECT_EQ(fetchBig(mStmt, 39), kBigRows - 38);
        }
        EXPECT_EQ(mServer->faults(), std::vector<std::string>{});
    }

    // The LOB cases: see LobsGoInAndComeBackWhole.
    void runLobs()
    {
        ASSERT_EQ(SQLSetConnectAttr(mDbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0), SQL_SUCCESS);
        const std::string sBlob = binaryValue(70001, 5);
        const std::string sClob(40000, 'c');
        SQLLEN            sBlobLength = (SQLLEN)sBlob.size();
        SQLLEN            sClobLength = (SQLLEN)sClob.size();
        if (refuses(kRefusesLobs)) {
            const struct {
                SQLSMALLINT mCType;
                SQLSMALLINT mSqlType;
                const char *mDiag;
            } kRefused[] = {
                {SQL_C_BINARY, SQL_BLOB, "HYC00 Unsupported SQL data type(30) for IPCDA."},
                {SQL_C_CHAR, SQL_CLOB, "HYC00 Unsupported SQL data type(40) for IPCDA."},
                {SQL_C_BLOB_LOCATOR, SQL_BLOB_LOCATOR, "HYC00 Unsupported SQL data type(31) for IPCDA."},
            };
            for (const auto &sCase : kRefused) {
                EXPECT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, sCase.mCType, sCase.mSqlType, 0, 0,
                                           const_cast<char *>(sBlob.data()), sBlobLength, &sBlobLength),
                          SQL_ERROR);
                EXPECT_EQ(stmtDiag(), sCase.mDiag);
                EXPECT_EQ(bOf(mDbc, 1), "one");
            }
            SQLUBIGINT sLocator = 0;
            SQLLEN     sLength  = 0;
            EXPECT_EQ(SQLBindCol(mStmt, 1, SQL_C_CLOB_LOCATOR, &sLocator, 0, &sLength), SQL_ERROR);
            EXPECT_EQ(stmtDiag(), "HYC00 Unsupported C data type(41) for IPCDA.");
            EXPECT_EQ(bOf(mDbc, 1), "one");
            return;
        }
        ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BLOB, 0, 0,
                                   const_cast<char *>(sBlob.data()), sBlobLength, &sBlobLength),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLBindParameter(mStmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CLOB, 0, 0,
                                   const_cast<char *>(sClob.data()), sClobLength, &sClobLength),
                  SQL_SUCCESS);
        SQLRETURN sRc = SQLExecDirect(mStmt, text("INSERT INTO q VALUES (1, ?, ?)"), SQL_NTS);
        ASSERT_EQ(sRc, SQL_SUCCESS) << stmtDiag();
        ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, SQL_COMMIT), SQL_SUCCESS) << diagOf(SQL_HANDLE_DBC, mDbc);
        EXPECT_EQ(rows("SELECT length(bl) || ':' || length(cl) FROM q"), std::vector<std::string>{"70001:40000"});

        renewStatement();
        ASSERT_EQ(SQLExecDirect(mStmt, text("SELECT bl, cl FROM q WHERE k = 1"), SQL_NTS), SQL_SUCCESS) << stmtDiag();
        ASSERT_EQ(SQLFetch(mStmt), SQL_SUCCESS) << stmtDiag();
        // The BLOB in pieces of 30000 bytes, the CLOB whole.
        std::string sRead;
        for (int sCalls = 0; sCalls < 10; sCalls++) {
            std::vector<char> sBuffer(30000);
            SQLLEN            sLength = 0;
            sRc = SQLGetData(mStmt, 1, SQL_C_BINARY, sBuffer.data(), (SQLLEN)sBuffer.size(), &sLength);
            if (sRc == SQL_NO_DATA) {
                break;
            }
            ASSERT_TRUE(SQL_SUCCEEDED(sRc)) << stmtDiag();
            sRead.append(sBuffer.data(), std::min<size_t>(sBuffer.size(), (size_t)sLength));
        }
        EXPECT_TRUE(sRead == sBlob) << sRead.size();
        std::vector<char> sClobOut(sClob.size() + 1);
        SQLLEN            sLength = 0;
        ASSERT_EQ(SQLGetData(mStmt, 2, SQL_C_CHAR, sClobOut.data(), (SQLLEN)sClobOut.size(), &sLength), SQL_SUCCESS)
            << stmtDiag();
        EXPECT_EQ(sLength, (SQLLEN)sClob.size());
        EXPECT_TRUE(std::string(sClobOut.data()) == sClob);
        ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, SQL_COMMIT), SQL_SUCCESS) << diagOf(SQL_HANDLE_DBC, mDbc);
    }

    // Every result set of the statement's execution, from the current one on: its rows'
    // first columns joined by ','. An execution without a result set has none.
    std::vector<std::string> resultSets()
    {
        std::vector<std::string> sSets;
        SQLRETURN                sRc = SQL_SUCCESS;
        for (int sSet = 0; sSet < 10 && sRc == SQL_SUCCESS; sSet++) {
            SQLSMALLINT sColumns = -1;
            EXPECT_EQ(SQLNumResultCols(mStmt, &sColumns), SQL_SUCCESS) << stmtDiag();
            std::string sRows;
            for (int sRow = 0; sColumns > 0 && sRow < 10 && SQLFetch(mStmt) == SQL_SUCCESS; sRow++) {
                char   sCell[32] = "";
                SQLLEN sLength = 0;
                EXPECT_EQ(SQLGetData(mStmt, 1, SQL_C_CHAR, sCell, sizeof(sCell), &sLength), SQL_SUCCESS);
                sRows += (sRows.empty() ? "" : ",") + std::string(sCell);
            }
            if (sColumns > 0) {
                sSets.push_back(sRows);
            }
            sRc = SQLMoreResults(mStmt);
        }
        EXPECT_EQ(sRc, SQL_NO_DATA) << stmtDiag();
        return sSets;
    }

    // The connection's own sessions on the server, as ids.
    std::vector<uint32_t> sessionIds() const
    {
        std::vector<uint32_t> sIds;
        for (const SqlSessionInfo &sSession : mServer->sessions()) {
            sIds.push_back(sSession.mId);
        }
        return sIds;
    }

    SQLUINTEGER connectionDead(SQLHDBC aDbc)
    {
        SQLUINTEGER sDead = 99;
        EXPECT_EQ(SQLGetConnectAttr(aDbc, SQL_ATTR_CONNECTION_DEAD, &sDead, 0, nullptr), SQL_SUCCESS)
            << diagOf(SQL_HANDLE_DBC, aDbc);
        return sDead;
    }
};

/* ---- connect and disconnect ---- */

// A second connection runs a statement, disconnects (its session ends on the server and
// the handle reads as dead) and connects again on the same handle.
TEST_P(Links, ConnectsRunsDisconnectsAndConnectsAgain)
{
    ASSERT_EQ(sessionIds().size(), 1u);
    SQLHDBC sDbc = connect();
    EXPECT_EQ(sessionIds().size(), 2u);
    EXPECT_EQ(connectionDead(sDbc), (SQLUINTEGER)SQL_CD_FALSE);
    EXPECT_EQ(bOf(sDbc, 1), "one");
    ASSERT_EQ(SQLDisconnect(sDbc), SQL_SUCCESS) << diagOf(SQL_HANDLE_DBC, sDbc);
    EXPECT_TRUE(waitFor([&] { return sessionIds().size() == 1; }));
    EXPECT_EQ(connectionDead(sDbc), (SQLUINTEGER)SQL_CD_TRUE);
    std::string sText = connectionString();
    ASSERT_EQ(SQLDriverConnect(sDbc, nullptr, text(sText.c_str()), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
              SQL_SUCCESS)
        << diagOf(SQL_HANDLE_DBC, sDbc);
    EXPECT_EQ(bOf(sDbc, 1), "one");
    EXPECT_EQ(mServer->faults(), std::vector<std::string>{});
}

/* ---- statements ---- */

// Every parameter and column type of v goes in by a statement run directly or prepared and
// comes back as it went.
TEST_P(Links, DirectAndPreparedStatementsCarryEveryValue)
{
    for (bool sDirect : {true, false}) {
        SCOPED_TRACE(sDirect ? "direct" : "prepared");
        renewStatement();
        SQLINTEGER  sKey = sDirect ? 1 : 2;
        SQLBIGINT   sBig = sDirect ? -9007199254740993LL : 9223372036854775807LL;
        double      sDouble = sDirect ? -0.1 : 6.02214076e23;
        std::string sText = sDirect ? std::string("it's \"quoted\"; a\tb") : std::string(3000, 'p');
        char        sNumeric[] = "-12345678.91";
        ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &sKey, 0, nullptr),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLBindParameter(mStmt, 2, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &sBig, 0, nullptr),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLBindParameter(mStmt, 3, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &sDouble, 0, nullptr),
                  SQL_SUCCESS);
        SQLLEN sTextLength = (SQLLEN)sText.size();
        ASSERT_EQ(SQLBindParameter(mStmt, 4, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 4000, 0, sText.data(),
                                   (SQLLEN)sText.size(), &sTextLength),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLBindParameter(mStmt, 5, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_NUMERIC, 10, 2, sNumeric, 0, nullptr),
                  SQL_SUCCESS);
        ASSERT_EQ(execute("INSERT INTO v (k, i, d, s, n) VALUES (?, ?, ?, ?, ?)", sDirect), SQL_SUCCESS)
            << stmtDiag();
        SQLLEN sCount = -1;
        EXPECT_EQ(SQLRowCount(mStmt, &sCount), SQL_SUCCESS);
        EXPECT_EQ(sCount, 1);

        renewStatement();
        ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &sKey, 0, nullptr),
                  SQL_SUCCESS);
        ASSERT_EQ(execute("SELECT i, d, s, n FROM v WHERE k = ?", sDirect), SQL_SUCCESS) << stmtDiag();
        SQLBIGINT         sBigOut = 0;
        double            sDoubleOut = 0;
        std::vector<char> sTextOut(4001, '\0');
        char              sNumericOut[32] = "";
        SQLLEN            sLengths[4] = {};
        ASSERT_EQ(SQLBindCol(mStmt, 1, SQL_C_SBIGINT, &sBigOut, 0, &sLengths[0]), SQL_SUCCESS);
        ASSERT_EQ(SQLBindCol(mStmt, 2, SQL_C_DOUBLE, &sDoubleOut, 0, &sLengths[1]), SQL_SUCCESS);
        ASSERT_EQ(SQLBindCol(mStmt, 3, SQL_C_CHAR, sTextOut.data(), (SQLLEN)sTextOut.size(), &sLengths[2]),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLBindCol(mStmt, 4, SQL_C_CHAR, sNumericOut, sizeof(sNumericOut), &sLengths[3]), SQL_SUCCESS);
        ASSERT_EQ(SQLFetch(mStmt), SQL_SUCCESS) << stmtDiag();
        EXPECT_EQ(sBigOut, sBig);
        EXPECT_EQ(sDoubleOut, sDouble);
        EXPECT_EQ(std::string(sTextOut.data()), sText);
        EXPECT_EQ(sLengths[2], (SQLLEN)sText.size());
        EXPECT_EQ(std::string(sNumericOut), "-12345678.91");
        EXPECT_EQ(SQLFetch(mStmt), SQL_NO_DATA);
    }
    EXPECT_EQ(rows("SELECT k || ':' || i || ':' || length(s) FROM v ORDER BY k"),
              (std::vector<std::string>{"1:-9007199254740993:18", "2:9223372036854775807:3000"}));
}

// A text whose markers the driver cannot count (named markers) learns the server's count
// from the prepare's reply over every link before it reads a binding: parameters bound
// past the markers (a value that is no integer, one at execution) take no part, and a
// marker left unbound is refused before any value goes.
TEST_P(Links, ATextTheDriverCannotCountSendsOnlyTheServersMarkers)
{
    SQLINTEGER sKey = 7;
    char       sText[] = "seven";
    char       sNotANumber[] = "abc";
    SQLLEN     sAtExec = SQL_DATA_AT_EXEC;
    ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &sKey, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(mStmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, sText, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(mStmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_INTEGER, 0, 0, sNotANumber, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(mStmt, 4, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, sText, 0, &sAtExec),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(mStmt, text("INSERT INTO v (k, s) VALUES (:k, :s)"), SQL_NTS), SQL_SUCCESS)
        << stmtDiag();
    EXPECT_EQ(rows("SELECT k || ':' || s FROM v"), std::vector<std::string>{"7:seven"});

    renewStatement();
    sKey = 8;
    ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &sKey, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(mStmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_INTEGER, 0, 0, sNotANumber, 0, nullptr),
              SQL_SUCCESS);
    EXPECT_EQ(SQLExecDirect(mStmt, text("INSERT INTO v (k, s) VALUES (:k, :s)"), SQL_NTS), SQL_ERROR);
    EXPECT_EQ(stmtDiag().substr(0, 5), "07002") << stmtDiag();
    EXPECT_EQ(rows("SELECT k || ':' || s FROM v"), std::vector<std::string>{"7:seven"});
    EXPECT_EQ(bOf(mDbc, 1), "one");
}

/* ---- deferred prepares ---- */

// The calls that answer from the prepare's reply (SQLNumParams, SQLDescribeParam,
// SQLNumResultCols, SQLDescribeCol, SQLColAttribute) send a deferred prepare and read its
// reply at once over every link: each answers as after a prepare that was not deferred,
// SQLExecute then runs the statement the server prepared without sending the text again,
// and a query's rows come (another connection reads an INSERT's row); markers the driver
// counts or only the server does. A text the server refuses is refused by that call with
// the server's record; SQLExecute sends it again and is refused the same, and no
// execution goes.
TEST_P(Links, EveryCallThatNeedsADeferredPrepareSendsItAndReadsItsReply)
{
    enum class Call { NumParams, DescribeParam, NumResultCols, DescribeCol, ColAttribute };
    const struct {
        const char *mName;
        Call        mCall;
    } kCalls[] = {{"SQLNumParams", Call::NumParams},         {"SQLDescribeParam", Call::DescribeParam},
                  {"SQLNumResultCols", Call::NumResultCols}, {"SQLDescribeCol", Call::DescribeCol},
                  {"SQLColAttribute", Call::ColAttribute}};
    struct Text {
        const char              *mSql;
        const char              *mRefusal;  // the server's record; none when it prepares the text
        std::vector<std::string> mRows;     // a query's rows for a = 1
    };
    const Text kTexts[] = {
        {"SELECT a, b FROM t WHERE a = ?", nullptr, {"1|one"}},
        {"SELECT a, b FROM t WHERE a = :a", nullptr, {"1|one"}},
        {"INSERT INTO t (a, b) VALUES (?, 'new')", nullptr, {}},
        {"SELECT a FROM nosuch WHERE a = ?", "42S02 no such table: nosuch", {}},
        {"SELECT a FROM nosuch WHERE a = :a", "42S02 no such table: nosuch", {}},
        {"SELECT a FROM t WHERE a = ? VALUS", "42000 near \"VALUS\": syntax error", {}},
    };
    // The call's code and what it answered: its value, or its records.
    auto answer = [&](Call aCall) {
        SQLSMALLINT sValue = -1, sDigits = -1, sNullable = -1;
        SQLULEN     sSize = 0;
        SQLLEN      sNumber = -1;
        char        sName[32] = "";
        SQLRETURN   sRc = SQL_ERROR;
        switch (aCall) {
        case Call::NumParams: sRc = SQLNumParams(mStmt, &sValue); break;
        case Call::DescribeParam: sRc = SQLDescribeParam(mStmt, 1, &sValue, &sSize, &sDigits, &sNullable); break;
        case Call::NumResultCols: sRc = SQLNumResultCols(mStmt, &sValue); break;
        case Call::DescribeCol:
            sRc = SQLDescribeCol(mStmt, 1, (SQLCHAR *)sName, sizeof(sName), nullptr, &sValue, &sSize, &sDigits,
                                 &sNullable);
            break;
        case Call::ColAttribute:
            sRc = SQLColAttribute(mStmt, 1, SQL_DESC_TYPE, nullptr, 0, nullptr, &sNumber);
            sValue = (SQLSMALLINT)sNumber;
            break;
        }
        std::string sAnswer = std::to_string(sRc);
        if (SQL_SUCCEEDED(sRc)) {
            return sAnswer + " " + std::to_string(sValue) + " " + sName + " " + std::to_string(sSize) + " " +
                   std::to_string(sDigits) + " " + std::to_string(sNullable);
        }
        for (const std::string &sRecord : records()) {
            sAnswer += " " + sRecord;
        }
        return sAnswer;
    };
    auto prepares = [&] {
        return mServer->opCount(zeph::test::sql::kOpPrepare) + mServer->opCount(zeph::test::sql::kOpPrepareByCID);
    };
    SQLHDBC sOther = connect();
    for (const Text &sText : kTexts) {
        for (const auto &sCall : kCalls) {
            SCOPED_TRACE(std::string(sText.mSql) + ", " + sCall.mName);
            std::string sImmediate;
            if (sText.mRefusal == nullptr) {
                renewStatement();
                ASSERT_EQ(SQLPrepare(mStmt, text(sText.mSql), SQL_NTS), SQL_SUCCESS) << stmtDiag();
                sImmediate = answer(sCall.mCall);
            }
            renewStatement();
            ASSERT_EQ(setAttr(DEFER_PREPARES, 1), SQL_SUCCESS) << stmtDiag();
            ASSERT_EQ(SQLPrepare(mStmt, text(sText.mSql), SQL_NTS), SQL_SUCCESS) << stmtDiag();
            const uint32_t sPrepares = prepares();
            const uint32_t sExecutions = mServer->opCount(zeph::test::sql::kOpExecuteV2);
            if (sText.mRefusal == nullptr) {
                EXPECT_EQ(answer(sCall.mCall), sImmediate);
            } else {
                EXPECT_EQ(answer(sCall.mCall), std::string("-1 -1 ") + sText.mRefusal);
            }
            EXPECT_EQ(prepares(), sPrepares + 1) << "the call sent the text";

            SQLINTEGER sKey = sText.mRows.empty() ? 7 : 1;
            ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &sKey, 0, nullptr),
                      SQL_SUCCESS);
            if (sText.mRefusal != nullptr) {
                EXPECT_EQ(SQLExecute(mStmt), SQL_ERROR);
                EXPECT_EQ(records(), std::vector<std::string>{std::string("-1 ") + sText.mRefusal});
                EXPECT_EQ(prepares(), sPrepares + 2) << "SQLExecute sent the text again";
                EXPECT_EQ(mServer->opCount(zeph::test::sql::kOpExecuteV2), sExecutions) << "no execution";
                continue;
            }
            ASSERT_EQ(SQLExecute(mStmt), SQL_SUCCESS) << stmtDiag();
            EXPECT_EQ(prepares(), sPrepares + 1) << "SQLExecute ran the statement prepared";
            std::vector<std::string> sRows;
            while (!sText.mRows.empty() && SQLFetch(mStmt) == SQL_SUCCESS) {
                SQLINTEGER sA = 0;
                char       sB[32] = "";
                SQLLEN     sLength = 0;
                EXPECT_EQ(SQLGetData(mStmt, 1, SQL_C_SLONG, &sA, 0, nullptr), SQL_SUCCESS) << stmtDiag();
                EXPECT_EQ(SQLGetData(mStmt, 2, SQL_C_CHAR, sB, sizeof(sB), &sLength), SQL_SUCCESS) << stmtDiag();
                sRows.push_back(std::to_string(sA) + "|" + sB);
            }
            EXPECT_EQ(sRows, sText.mRows);
            if (sText.mRows.empty()) {
                EXPECT_EQ(bOf(sOther, 7), "new");
                run("DELETE FROM t WHERE a = 7");
            }
        }
    }
    EXPECT_EQ(bOf(sOther, 7), "none");
    EXPECT_EQ(bOf(sOther, 1), "one");
}

/* ---- arrays ---- */

// Arrays of three rows of t: bound, at execution, atomic; a row whose key t holds (1)
// fails. A plain array stores the other rows and fails the call; an atomic one stores
// nothing and marks the other rows unused.
TEST_P(Links, ArraysStoreEveryGoodRow)
{
    constexpr int          kRows = 3;
    constexpr SQLUSMALLINT S = SQL_PARAM_SUCCESS;
    constexpr SQLUSMALLINT E = SQL_PARAM_ERROR;
    constexpr SQLUSMALLINT U = SQL_PARAM_UNUSED;
    const struct {
        const char               *mName;
        bool                      mAtExec;
        bool                      mAtomic;
        int                       mFailing;  // 1-based row whose key exists, 0 none
        SQLRETURN                 mReturn;
        std::vector<SQLUSMALLINT> mStatus;
        std::vector<std::string>  mStored;  // keys of t beside 1 afterwards
    } kCases[] = {
        {"bound", false, false, 0, SQL_SUCCESS, {S, S, S}, {"10", "11", "12"}},
        {"bound, row 2 failing", false, false, 2, SQL_ERROR, {S, E, S}, {"10", "12"}},
        {"at execution", true, false, 0, SQL_SUCCESS, {S, S, S}, {"10", "11", "12"}},
        {"at execution, row 3 failing", true, false, 3, SQL_ERROR, {S, S, E}, {"10", "11"}},
        {"atomic", false, true, 0, SQL_SUCCESS, {S, S, S}, {"10", "11", "12"}},
        {"atomic, row 2 failing", false, true, 2, SQL_ERROR, {U, E, U}, {}},
        {"atomic at execution, row 1 failing", true, true, 1, SQL_ERROR, {E, U, U}, {}},
    };
    for (bool sDirect : {true, false}) {
        for (const auto &sCase : kCases) {
            SCOPED_TRACE(std::string(sCase.mName) + (sDirect ? ", direct" : ", prepared"));
            run("DELETE FROM t WHERE a <> 1");
            renewStatement();
            SQLINTEGER   sKeys[kRows];
            char         sValues[kRows][8] = {};
            SQLLEN       sIndicators[kRows];
            SQLUSMALLINT sStatus[kRows] = {9, 9, 9};
            SQLULEN      sProcessed = 99;
            for (int r = 0; r < kRows; r++) {
                sKeys[r] = r + 1 == sCase.mFailing ? 1 : 10 + r;
                snprintf(sValues[r], sizeof(sValues[r]), "v%d", r);
                sIndicators[r] = sCase.mAtExec ? SQL_DATA_AT_EXEC : SQL_NTS;
            }
            setStmtAttr(SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)(uintptr_t)kRows);
            setStmtAttr(SQL_ATTR_PARAM_STATUS_PTR, sStatus);
            setStmtAttr(SQL_ATTR_PARAMS_PROCESSED_PTR, &sProcessed);
            if (sCase.mAtomic) {
                setStmtAttr(SQL_ATTR_ATOMIC_ARRAY, (SQLPOINTER)1);
            }
            ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, sKeys, 0, nullptr),
                      SQL_SUCCESS);
            ASSERT_EQ(SQLBindParameter(mStmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, sValues, 8,
                                       sIndicators),
                      SQL_SUCCESS);
            SQLRETURN  sRc = execute("INSERT INTO t (a, b) VALUES (?, ?)", sDirect);
            SQLPOINTER sToken = nullptr;
            int        sAsked = 0;
            while (sRc == SQL_NEED_DATA && (sRc = SQLParamData(mStmt, &sToken)) == SQL_NEED_DATA && sAsked < 10) {
                sAsked++;
                std::string sValue = "x" + std::to_string(sProcessed);
                ASSERT_EQ(SQLPutData(mStmt, sValue.data(), SQL_NTS), SQL_SUCCESS) << stmtDiag();
                sRc = SQL_NEED_DATA;
            }
            EXPECT_EQ(sRc, sCase.mReturn) << stmtDiag();
            EXPECT_EQ(std::vector<SQLUSMALLINT>(sStatus, sStatus + kRows), sCase.mStatus);
            EXPECT_EQ(sProcessed, (SQLULEN)kRows);
            const std::string sRecord = std::to_string(sCase.mFailing) + " 23000 UNIQUE constraint failed: t.a";
            EXPECT_EQ(records(), sCase.mFailing == 0 ? std::vector<std::string>{} : std::vector<std::string>{sRecord});
            EXPECT_EQ(rows("SELECT a FROM t WHERE a <> 1 ORDER BY a"), sCase.mStored);
            // What was put at execution is what the row holds: the value the application
            // made when asked for row 1 (the rows processed then, 1).
            if (sCase.mAtExec && !sCase.mStored.empty()) {
                EXPECT_EQ(bOf(mDbc, 10), "x1");
            }
        }
    }
    EXPECT_EQ(bOf(mDbc, 1), "one");
}

// An array of three sets of a row change (INSERT, UPDATE, DELETE), keys 11 to 13 and
// values "x11" to "x13", gets one answer on every path over every link, whatever
// PDO_DEFER_PROTOCOLS says: run directly, deferred or prepared, as a plain or an atomic
// array. Without RETURNING, or with the word only in a quote or a comment, every set runs
// and the text goes with its execution in one message (an atomic array's text is
// answered first on its own). With RETURNING the statement returns result sets, so the
// array is refused with HYC00 before anything of it runs, nothing processed: a text that
// goes with its execution goes alone, and the prepare's reply tells. One set runs as
// usual on every path, RETURNING's row its own. A text that holds a comment a server may
// end elsewhere, or read as something else, is judged as the server reads it (the query
// is the one whose first word hides behind a carriage return ending a comment only to
// some). Another connection reads ar after each case.
TEST_P(Links, ARowChangeArrayGetsOneAnswerOnEveryPath)
{
    enum class Kind { Insert, Update, Delete, Query };
    struct Text {
        Kind         mKind;
        const char  *mSql;
        SQLUSMALLINT mKeyMarker;  // the key's marker; the value's is the other one
        bool         mReturns;    // the statement returns the rows it changed
        // The driver cannot count the markers for certain: where the text goes with the
        // execution, it goes alone first and the reply counts them.
        bool mCountUncertain = false;
    };
    const Text kTexts[] = {
        {Kind::Insert, "INSERT INTO ar (k, v) VALUES (?, ?)", 1, false},
        {Kind::Insert, "INSERT INTO ar (k, v) VALUES (?, ?) RETURNING k", 1, true},
        {Kind::Insert, "insert into ar (k, v)\nvalues (?, ?)\nreturning k", 1, true},
        {Kind::Insert, "INSERT INTO ar (k, v) VALUES (?, ?) -- RETURNING k", 1, false},
        {Kind::Insert, "INSERT INTO ar (k, v) SELECT ?, ? WHERE 'RETURNING k' <> ''", 1, false},
        {Kind::Insert, "INSERT INTO ar (k, v) SELECT ?, ? AS \"returning\"", 1, false},
        {Kind::Update, "UPDATE ar SET v = ? WHERE k = ?", 2, false},
        {Kind::Update, "UPDATE ar SET v = ? WHERE k = ? RETURNING k", 2, true},
        {Kind::Update, "UPDATE ar SET v = ? WHERE k = ? /* RETURNING k */", 2, false},
        {Kind::Delete, "DELETE FROM ar WHERE k = ? AND v <> ?", 1, false},
        {Kind::Delete, "delete from ar where k = ? and v <> ? returning k", 1, true},
        {Kind::Delete, "DELETE FROM ar WHERE k = ? AND v <> ? -- returning k", 1, false},
        // "1//**/1" is 1 / 1 and an empty comment to the server, a comment hiding
        // RETURNING to a reader of "//" comments. The DELETE has no marker for the value:
        // bound past the text's markers, it goes nowhere.
        {Kind::Update, "UPDATE ar SET v = ? WHERE k = ? AND 1//**/1 RETURNING k", 2, true, true},
        {Kind::Delete, "DELETE FROM ar WHERE k = ? AND 1//**/1 RETURNING k", 1, true, true},
        {Kind::Query, "-- c\rINSERT INTO ar (k, v) VALUES (1, 2)\nSELECT ?, ?", 1, true},
    };
    struct Path {
        const char *mName;
        bool        mDirect;
        bool        mDeferred;
        bool        mAtomic;
    };
    const Path kPaths[] = {{"direct", true, false, false},          {"deferred", false, true, false},
                           {"prepared", false, false, false},       {"direct, atomic", true, false, true},
                           {"deferred, atomic", false, true, true}, {"prepared, atomic", false, false, true}};
    // ar once the first aSets sets ran: an UPDATE or DELETE finds keys 11 to 13 valued
    // "old", an INSERT or a query none; a query changes none.
    auto table = [](Kind aKind, SQLULEN aSets) {
        std::vector<std::string> sRows;
        for (SQLULEN r = 0; r < 3 && aKind != Kind::Query; r++) {
            const std::string sKey = std::to_string(11 + r);
            if (r >= aSets && aKind != Kind::Insert) {
                sRows.push_back(sKey + "|old");
            } else if (r < aSets && aKind != Kind::Delete) {
                sRows.push_back(sKey + "|x" + sKey);
            }
        }
        return sRows;
    };
    auto prepares = [&] {
        return mServer->opCount(zeph::test::sql::kOpPrepare) + mServer->opCount(zeph::test::sql::kOpPrepareByCID);
    };
    SQLHDBC sOther = connect();
    for (uintptr_t sDefer : {0, 1, 2}) {
        ASSERT_EQ(SQLSetConnectAttr(mDbc, SQL_ATTR_PDO_DEFER_PROTOCOLS, (SQLPOINTER)sDefer, 0), SQL_SUCCESS);
        for (const Text &sText : kTexts) {
            for (const Path &sPath : kPaths) {
                for (SQLULEN sSize : {1, 3}) {
                    SCOPED_TRACE(std::string(sText.mSql) + ", " + sPath.mName + ", " + std::to_string(sSize) +
                                 " set(s), PDO_DEFER_PROTOCOLS " + std::to_string(sDefer));
                    run("DELETE FROM ar");
                    if (sText.mKind == Kind::Update || sText.mKind == Kind::Delete) {
                        run("INSERT INTO ar VALUES (11, 'old'), (12, 'old'), (13, 'old')");
                    }
                    renewStatement();
                    SQLINTEGER   sKeys[3] = {11, 12, 13};
                    char         sValues[3][8] = {"x11", "x12", "x13"};
                    SQLLEN       sNts[3] = {SQL_NTS, SQL_NTS, SQL_NTS};
                    SQLUSMALLINT sStatus[3] = {9, 9, 9};
                    SQLULEN      sProcessed = 99;
                    ASSERT_EQ(setAttr(DEFER_PREPARES, sPath.mDeferred ? 1 : 0), SQL_SUCCESS) << stmtDiag();
                    ASSERT_EQ(setAttr(SQL_ATTR_PARAMSET_SIZE, sSize), SQL_SUCCESS);
                    ASSERT_EQ(setAttr(SQL_ATTR_PARAM_STATUS_PTR, (uintptr_t)sStatus), SQL_SUCCESS);
                    ASSERT_EQ(setAttr(SQL_ATTR_PARAMS_PROCESSED_PTR, (uintptr_t)&sProcessed), SQL_SUCCESS);
                    ASSERT_EQ(setAttr(SQL_ATTR_ATOMIC_ARRAY, sPath.mAtomic ? 1 : 0), SQL_SUCCESS);
                    ASSERT_EQ(SQLBindParameter(mStmt, sText.mKeyMarker, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0,
                                               0, sKeys, 0, nullptr),
                              SQL_SUCCESS);
                    ASSERT_EQ(SQLBindParameter(mStmt, 3 - sText.mKeyMarker, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                               20, 0, sValues, 8, sNts),
                              SQL_SUCCESS);
                    if (!sPath.mDirect) {
                        ASSERT_EQ(SQLPrepare(mStmt, text(sText.mSql), SQL_NTS), SQL_SUCCESS) << stmtDiag();
                    }
                    mServer->clearMessageLog();
                    const uint32_t  sPrepares = prepares();
                    const uint32_t  sExecutions = mServer->opCount(zeph::test::sql::kOpExecuteV2);
                    const SQLRETURN sRc =
                        sPath.mDirect ? SQLExecDirect(mStmt, text(sText.mSql), SQL_NTS) : SQLExecute(mStmt);
                    // Where the text goes with the execution rather than before it.
                    const bool sSent = sPath.mDirect || sPath.mDeferred;
                    if (sText.mReturns && sSize > 1) {
                        EXPECT_EQ(sRc, SQL_ERROR);
                        EXPECT_EQ(records(), std::vector<std::string>{"-1 HYC00 A statement that returns result sets "
                                                                      "cannot be executed with an array of "
                                                                      "parameters."});
                        EXPECT_EQ(std::vector<SQLUSMALLINT>(sStatus, sStatus + 3),
                                  (std::vector<SQLUSMALLINT>{9, 9, 9}));
                        EXPECT_EQ(sProcessed, 0u);
                        EXPECT_EQ(prepares(), sPrepares + (sSent ? 1 : 0));
                        EXPECT_EQ(mServer->opCount(zeph::test::sql::kOpExecuteV2), sExecutions) << "no execution";
                        EXPECT_EQ(mServer->messageLog().size(), sSent ? 1u : 0u) << "the text alone, where it goes";
                        EXPECT_EQ(rowsOn(sOther, "SELECT k || '|' || v FROM ar ORDER BY k"), table(sText.mKind, 0));
                        continue;
                    }
                    EXPECT_EQ(sRc, SQL_SUCCESS) << stmtDiag();
                    EXPECT_EQ(records(), std::vector<std::string>{});
                    std::vector<SQLUSMALLINT> sExpected = {9, 9, 9};
                    std::fill_n(sExpected.begin(), sSize, (SQLUSMALLINT)SQL_PARAM_SUCCESS);
                    EXPECT_EQ(std::vector<SQLUSMALLINT>(sStatus, sStatus + 3), sExpected);
                    EXPECT_EQ(sProcessed, sSize);
                    EXPECT_EQ(prepares(), sPrepares + (sSent ? 1 : 0));
                    EXPECT_EQ(resultSets(),
                              sText.mReturns ? std::vector<std::string>{"11"} : std::vector<std::string>{});
                    // An atomic array's text, and one whose markers the driver cannot
                    // count, is answered before its rows go; a deferred text's rows are
                    // asked for once its execution has told it returns them, unless the
                    // answer to the text told before.
                    const bool sAwaited = sSent && ((sPath.mAtomic && sSize > 1) || sText.mCountUncertain);
                    const bool sFetched = sText.mReturns && sPath.mDeferred && !sAwaited;
                    EXPECT_EQ(mServer->messageLog().size(), 1u + (sAwaited ? 1 : 0) + (sFetched ? 1 : 0));
                    EXPECT_EQ(rowsOn(sOther, "SELECT k || '|' || v FROM ar ORDER BY k"), table(sText.mKind, sSize));
                }
            }
        }
    }
    EXPECT_EQ(bOf(sOther, 1), "one");
}

/* ---- fetch ---- */

// Every row of big comes in order, fetched a few rows a request, then with the next rows
// asked for ahead: a link that cannot ask ahead refuses it and fetches as before.
TEST_P(Links, FetchesWithPrefetchAndAsynchronousPrefetch) { runFetches(); }

// A long text and a binary value read back in pieces of 100 bytes: each piece says what is
// left, the last says SQL_SUCCESS, and one more says SQL_NO_DATA.
TEST_P(Links, GetDataReadsAValueInPieces)
{
    std::string sText(2345, ' ');
    for (size_t i = 0; i < sText.size(); i++) {
        sText[i] = (char)('a' + i % 26);
    }
    run("INSERT INTO v (k, s) VALUES (7, '" + sText + "')");
    ASSERT_EQ(SQLExecDirect(mStmt, text("SELECT s, s FROM v WHERE k = 7"), SQL_NTS), SQL_SUCCESS) << stmtDiag();
    ASSERT_EQ(SQLFetch(mStmt), SQL_SUCCESS) << stmtDiag();
    for (SQLSMALLINT sType : {(SQLSMALLINT)SQL_C_CHAR, (SQLSMALLINT)SQL_C_BINARY}) {
        SCOPED_TRACE(sType == SQL_C_CHAR ? "text" : "binary");
        const SQLUSMALLINT sColumn = sType == SQL_C_CHAR ? 1 : 2;
        const size_t       sPiece = sType == SQL_C_CHAR ? 99 : 100;  // a text piece ends with its terminator
        std::string        sRead;
        SQLRETURN          sRc = SQL_SUCCESS_WITH_INFO;
        for (int sCalls = 0; sRc == SQL_SUCCESS_WITH_INFO && sCalls < 100; sCalls++) {
            char   sBuffer[100];
            SQLLEN sLength = 0;
            sRc = SQLGetData(mStmt, sColumn, sType, sBuffer, sizeof(sBuffer), &sLength);
            ASSERT_TRUE(SQL_SUCCEEDED(sRc)) << stmtDiag();
            EXPECT_EQ(sLength, (SQLLEN)(sText.size() - sRead.size()));
            if (sRc == SQL_SUCCESS_WITH_INFO) {
                EXPECT_EQ(stmtDiag().substr(0, 5), "01004");
                sRead.append(sBuffer, sPiece);
            } else {
                sRead.append(sBuffer, (size_t)sLength);
            }
        }
        EXPECT_EQ(sRc, SQL_SUCCESS);
        EXPECT_EQ(sRead, sText);
        char sByte = 0;
        EXPECT_EQ(SQLGetData(mStmt, sColumn, sType, &sByte, 1, nullptr), SQL_NO_DATA);
    }
}

// A value read whole by SQLGetData as text: "NULL", the text, integers and dates as
// numbers, bytes in hexadecimal. Fails the test unless the call answers SQL_SUCCESS.
std::string getWhole(SQLHSTMT aStmt, SQLUSMALLINT aColumn, SQLSMALLINT aType)
{
    char                 sText[512] = "";
    SQLINTEGER           sLong = 0;
    SQLSMALLINT          sShort = 0;
    SQL_TIMESTAMP_STRUCT sTime = {};
    unsigned char        sBytes[16] = {};
    SQLPOINTER           sTarget = aType == SQL_C_SLONG            ? (SQLPOINTER)&sLong
                                   : aType == SQL_C_SSHORT         ? (SQLPOINTER)&sShort
                                   : aType == SQL_C_TYPE_TIMESTAMP ? (SQLPOINTER)&sTime
                                   : aType == SQL_C_BINARY         ? (SQLPOINTER)sBytes
                                                                   : (SQLPOINTER)sText;
    SQLLEN               sSize = aType == SQL_C_BINARY ? (SQLLEN)sizeof(sBytes) : (SQLLEN)sizeof(sText);
    SQLLEN               sLength = 0;
    SQLRETURN            sRc = SQLGetData(aStmt, aColumn, aType, sTarget, sSize, &sLength);
    EXPECT_EQ(sRc, SQL_SUCCESS) << "column " << aColumn << ": " << diagOf(SQL_HANDLE_STMT, aStmt);
    if (sRc != SQL_SUCCESS) {
        return "failed";
    }
    if (sLength == SQL_NULL_DATA) {
        return "NULL";
    }
    char sMade[64] = "";
    switch (aType) {
    case SQL_C_SLONG: return std::to_string(sLong);
    case SQL_C_SSHORT: return std::to_string(sShort);
    case SQL_C_TYPE_TIMESTAMP:
        snprintf(sMade, sizeof(sMade), "%04d-%02u-%02u %02u:%02u:%02u.%09u", (int)sTime.year, sTime.month, sTime.day,
                 sTime.hour, sTime.minute, sTime.second, (unsigned)sTime.fraction);
        return sMade;
    case SQL_C_BINARY:
        for (SQLLEN i = 0; i < sLength && i < (SQLLEN)sizeof(sBytes); i++) {
            snprintf(sMade + 2 * i, 3, "%02X", sBytes[i]);
        }
        return sMade;
    default: return sText;
    }
}

// A value read by SQLGetData in pieces of aPiece bytes of buffer: every piece but the last
// is cut (01004) and tells what is left, the last answers SQL_SUCCESS, and one more call
// SQL_NO_DATA. Returns what the pieces held.
std::string getInPieces(SQLHSTMT aStmt, SQLUSMALLINT aColumn, SQLSMALLINT aType, size_t aPiece, size_t aLength)
{
    // A text piece ends with its terminator.
    const size_t sHeld = aType == SQL_C_CHAR ? aPiece - 1 : aPiece;
    std::string  sRead;
    SQLRETURN    sRc = SQL_SUCCESS_WITH_INFO;
    for (int sCalls = 0; sRc == SQL_SUCCESS_WITH_INFO && sCalls < 100; sCalls++) {
        std::vector<char> sBuffer(aPiece);
        SQLLEN            sLength = 0;
        sRc = SQLGetData(aStmt, aColumn, aType, sBuffer.data(), (SQLLEN)aPiece, &sLength);
        EXPECT_TRUE(SQL_SUCCEEDED(sRc)) << "column " << aColumn << ": " << diagOf(SQL_HANDLE_STMT, aStmt);
        EXPECT_EQ(sLength, (SQLLEN)(aLength - sRead.size()));
        if (sRc == SQL_SUCCESS_WITH_INFO) {
            EXPECT_EQ(diagOf(SQL_HANDLE_STMT, aStmt).substr(0, 5), "01004");
            sRead.append(sBuffer.data(), sHeld);
        } else if (sRc == SQL_SUCCESS) {
            sRead.append(sBuffer.data(), (size_t)sLength);
        }
    }
    EXPECT_EQ(sRc, SQL_SUCCESS);
    char sByte = 0;
    EXPECT_EQ(SQLGetData(aStmt, aColumn, aType, &sByte, 1, nullptr), SQL_NO_DATA);
    return sRead;
}

// Every row of each rowset stays readable by SQLGetData until the next fetch, whichever
// row of it SQLSetPos makes current, also when the rows prefetched run out in the middle
// of a rowset (the rows fetched to complete it must not push out those before): 12 rows
// of big by rowsets of 1, 3 and 10 rows (the last rowset short), prefetching none, 1, 2,
// a rowset's worth and more, on each kind of cursor; every value checked, the rows of a
// scrollable cursor read last to first, a forward-only cursor's current (first) row.
TEST_P(Links, GetDataReadsEveryRowOfTheRowsetWhateverThePrefetch)
{
    constexpr SQLINTEGER kRows = 12;
    const struct {
        const char *mName;
        SQLULEN     mType;
        bool        mPositions;  // SQLSetPos can make any row of the rowset current
    } kCursors[] = {
        {"forward-only", SQL_CURSOR_FORWARD_ONLY, false},
        {"static", SQL_CURSOR_STATIC, true},
        {"keyset", SQL_CURSOR_KEYSET_DRIVEN, true},
    };
    for (const auto &sCursor : kCursors) {
        for (SQLULEN sRowset : {(SQLULEN)1, (SQLULEN)3, (SQLULEN)10}) {
            for (SQLULEN sPrefetch : {(SQLULEN)0, (SQLULEN)1, (SQLULEN)2, sRowset, sRowset + 4}) {
                SCOPED_TRACE(std::string(sCursor.mName) + ", rowset " + std::to_string(sRowset) + ", prefetch " +
                             std::to_string(sPrefetch));
                renewStatement();
                ASSERT_TRUE(SQL_SUCCEEDED(setAttr(SQL_ATTR_CURSOR_TYPE, sCursor.mType))) << stmtDiag();
                ASSERT_EQ(setAttr(SQL_ATTR_ROW_ARRAY_SIZE, sRowset), SQL_SUCCESS) << stmtDiag();
                ASSERT_EQ(setAttr(ZEPHALON_PREFETCH_ROWS, sPrefetch), SQL_SUCCESS) << stmtDiag();
                SQLULEN sFetched = 0;
                ASSERT_EQ(setAttr(SQL_ATTR_ROWS_FETCHED_PTR, reinterpret_cast<uintptr_t>(&sFetched)), SQL_SUCCESS);
                std::string sSql = "SELECT a, n FROM big WHERE a <= " + std::to_string(kRows) + " ORDER BY a";
                ASSERT_EQ(SQLExecDirect(mStmt, text(sSql.c_str()), SQL_NTS), SQL_SUCCESS) << stmtDiag();
                SQLINTEGER sFirst = 1;
                SQLRETURN  sRc = SQL_SUCCESS;
                while ((sRc = SQLFetchScroll(mStmt, SQL_FETCH_NEXT, 0)) == SQL_SUCCESS) {
                    ASSERT_EQ(sFetched, std::min<SQLULEN>(sRowset, (SQLULEN)(kRows - sFirst + 1)));
                    // A forward-only cursor cannot be positioned: its current row is the first.
                    for (SQLULEN r = sCursor.mPositions ? sFetched : 1; r >= 1; r--) {
                        SCOPED_TRACE("row " + std::to_string(sFirst + (SQLINTEGER)r - 1));
                        if (sCursor.mPositions) {
                            ASSERT_EQ(SQLSetPos(mStmt, (SQLSETPOSIROW)r, SQL_POSITION, SQL_LOCK_NO_CHANGE),
                                      SQL_SUCCESS)
                                << stmtDiag();
                        }
                        EXPECT_EQ(getWhole(mStmt, 2, SQL_C_SLONG), std::to_string(10 * (sFirst + r - 1)));
                        EXPECT_EQ(getWhole(mStmt, 1, SQL_C_SLONG), std::to_string(sFirst + r - 1));
                    }
                    sFirst += (SQLINTEGER)sFetched;
                }
                EXPECT_EQ(sRc, SQL_NO_DATA) << stmtDiag();
                EXPECT_EQ(sFirst, kRows + 1);
            }
        }
    }
    EXPECT_EQ(mServer->faults(), std::vector<std::string>{});
}

// The same for a forward-only cursor over LOB columns, whose values the driver reads by
// their locators: the first row of each rowset of 3 rows, its BLOB and its CLOB read
// whole, after the prefetch of fewer rows than the rowset holds made the fetch ask for
// the rest of the rowset.
TEST_P(Links, GetDataReadsTheLobsOfARowsetsFirstRowAfterARefill)
{
    if (refuses(kRefusesLobs)) {
        GTEST_SKIP() << "the link refuses LOB columns";
    }
    constexpr int kRows = 5;
    for (int k = 1; k <= kRows; k++) {
        run("INSERT INTO q VALUES (" + std::to_string(k) + ", X'0" + std::to_string(k) + "0" + std::to_string(k) +
            "', 'clob " + std::to_string(k) + "')");
    }
    for (SQLULEN sPrefetch : {(SQLULEN)1, (SQLULEN)2}) {
        SCOPED_TRACE("prefetch " + std::to_string(sPrefetch));
        renewStatement();
        ASSERT_EQ(setAttr(SQL_ATTR_ROW_ARRAY_SIZE, 3), SQL_SUCCESS) << stmtDiag();
        ASSERT_EQ(setAttr(ZEPHALON_PREFETCH_ROWS, sPrefetch), SQL_SUCCESS) << stmtDiag();
        SQLINTEGER sKeys[3] = {};
        ASSERT_EQ(SQLBindCol(mStmt, 1, SQL_C_SLONG, sKeys, 0, nullptr), SQL_SUCCESS);
        ASSERT_EQ(SQLExecDirect(mStmt, text("SELECT k, bl, cl FROM q ORDER BY k"), SQL_NTS), SQL_SUCCESS)
            << stmtDiag();
        for (int sFirst : {1, 4}) {
            ASSERT_EQ(SQLFetch(mStmt), SQL_SUCCESS) << stmtDiag();
            EXPECT_EQ(sKeys[0], sFirst);
            EXPECT_EQ(sKeys[1], sFirst + 1);
            const std::string sDigit = std::to_string(sFirst);
            EXPECT_EQ(getWhole(mStmt, 2, SQL_C_BINARY), "0" + sDigit + "0" + sDigit);
            EXPECT_EQ(getWhole(mStmt, 3, SQL_C_CHAR), "clob " + sDigit);
        }
        EXPECT_EQ(SQLFetch(mStmt), SQL_NO_DATA) << stmtDiag();
    }
    EXPECT_EQ(mServer->faults(), std::vector<std::string>{});
}

// The rows of a query the server marks simple (over IPCDA they come inline with its
// execution) read by SQLGetData as any other rows: every kind of value, bound and
// unbound columns side by side, whole, in pieces and NULL, each row's columns from their
// first piece again (the second row in the opposite order, the column read last on the
// first read first), nothing after the last row.
TEST_P(Links, GetDataReadsASimpleQuerysRowsWholeAndInPieces)
{
    const struct {
        SQLUSMALLINT mColumn;
        SQLSMALLINT  mType;
        std::string  mFirst;  // row 1; row 2 is NULL
    } kColumns[] = {
        {2, SQL_C_SSHORT, "-12"},
        {3, SQL_C_CHAR, "-9007199254740993"},
        {4, SQL_C_CHAR, simpleText()},
        {5, SQL_C_CHAR, "12.5"},
        {6, SQL_C_TYPE_TIMESTAMP, "2024-03-15 13:45:10.123456000"},
        {7, SQL_C_BINARY, "0102030405"},
    };
    const bool     sInline = isIpcda(link());
    const uint32_t sInlineBefore = mServer->inlineResults();
    SQLINTEGER     sKey = 0;
    ASSERT_EQ(SQLBindCol(mStmt, 1, SQL_C_SLONG, &sKey, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(mStmt, text(kSimpleQuery), SQL_NTS), SQL_SUCCESS) << stmtDiag();
    EXPECT_EQ(mServer->inlineResults() - sInlineBefore, sInline ? 1u : 0u);
    ASSERT_EQ(SQLFetch(mStmt), SQL_SUCCESS) << stmtDiag();
    EXPECT_EQ(sKey, 1);
    for (const auto &sColumn : kColumns) {
        EXPECT_EQ(getWhole(mStmt, sColumn.mColumn, sColumn.mType), sColumn.mFirst) << sColumn.mColumn;
    }
    EXPECT_EQ(getWhole(mStmt, 1, SQL_C_CHAR), "1");  // a bound column too
    ASSERT_EQ(SQLFetch(mStmt), SQL_SUCCESS) << stmtDiag();
    EXPECT_EQ(sKey, 2);
    for (size_t i = std::size(kColumns); i-- > 0;) {
        EXPECT_EQ(getWhole(mStmt, kColumns[i].mColumn, kColumns[i].mType), "NULL") << kColumns[i].mColumn;
    }
    EXPECT_EQ(SQLFetch(mStmt), SQL_NO_DATA);
    char sByte = 0;
    EXPECT_EQ(SQLGetData(mStmt, 4, SQL_C_CHAR, &sByte, 1, nullptr), SQL_ERROR);
    EXPECT_EQ(stmtDiag().substr(0, 5), "HY109") << stmtDiag();

    // Again, the text and the bytes in pieces, by a prepared execution.
    ASSERT_EQ(SQLFreeStmt(mStmt, SQL_CLOSE), SQL_SUCCESS);
    ASSERT_EQ(execute(kSimpleQuery, false), SQL_SUCCESS) << stmtDiag();
    EXPECT_EQ(mServer->inlineResults() - sInlineBefore, sInline ? 2u : 0u);
    ASSERT_EQ(SQLFetch(mStmt), SQL_SUCCESS) << stmtDiag();
    EXPECT_EQ(getInPieces(mStmt, 4, SQL_C_CHAR, 100, kSimpleTextLength), simpleText());
    EXPECT_EQ(getInPieces(mStmt, 7, SQL_C_BINARY, 2, 5), std::string("\x01\x02\x03\x04\x05", 5));
    EXPECT_EQ(mServer->faults(), std::vector<std::string>{});
    EXPECT_EQ(bOf(mDbc, 1), "one");
}

// The rows of a simple query read by each fetch call (over IPCDA from the rows that came
// inline, with nothing asked of the server for them), rowsets of 1 and 3 rows bound
// column-wise or row-wise or read by SQLGetData: every value, the row statuses and the rows
// fetched of each rowset, SQL_NO_DATA after the last, an orientation a forward-only cursor
// refuses refused and the fetches going on after it, and the connection serving the next
// statement.
TEST_P(Links, EveryFetchCallReadsASimpleQuerysRows)
{
    enum class Call { Fetch, FetchScroll, ExtendedFetch };
    enum class Binding { Columns, Rows, GetData };
    constexpr SQLULEN kMaxRowset = 3;
    struct Row {
        SQLINTEGER mK;
        SQLLEN     mKLength;
        char       mTx[9];
        SQLLEN     mTxLength;
    };
    // A fetch that waits for a reply the server never sends ends here, not in the case's
    // own bound.
    ASSERT_EQ(SQLSetConnectAttr(mDbc, SQL_ATTR_CONNECTION_TIMEOUT, reinterpret_cast<SQLPOINTER>(20), 0),
              SQL_SUCCESS);
    const char *kCallNames[] = {"SQLFetch", "SQLFetchScroll", "SQLExtendedFetch"};
    const char *kBindingNames[] = {"column-wise", "row-wise", "SQLGetData"};
    for (Call sCall : {Call::Fetch, Call::FetchScroll, Call::ExtendedFetch}) {
        for (SQLULEN sRowset : {(SQLULEN)1, kMaxRowset}) {
            for (Binding sBinding : {Binding::Columns, Binding::Rows, Binding::GetData}) {
                SCOPED_TRACE(std::string(kCallNames[(int)sCall]) + ", rowset " + std::to_string(sRowset) + ", " +
                             kBindingNames[(int)sBinding]);
                renewStatement();
                SQLINTEGER   sK[kMaxRowset] = {};
                SQLLEN       sKLength[kMaxRowset] = {};
                char         sTx[kMaxRowset][9] = {};
                SQLLEN       sTxLength[kMaxRowset] = {};
                Row          sRows[kMaxRowset] = {};
                SQLUSMALLINT sStatus[kMaxRowset + 1] = {};
                SQLULEN      sFetched = 99;
                if (sBinding == Binding::Rows) {
                    ASSERT_EQ(setAttr(SQL_ATTR_ROW_BIND_TYPE, sizeof(Row)), SQL_SUCCESS) << stmtDiag();
                    ASSERT_EQ(SQLBindCol(mStmt, 1, SQL_C_SLONG, &sRows[0].mK, 0, &sRows[0].mKLength), SQL_SUCCESS);
                    ASSERT_EQ(SQLBindCol(mStmt, 2, SQL_C_CHAR, sRows[0].mTx, sizeof(sRows[0].mTx),
                                         &sRows[0].mTxLength),
                              SQL_SUCCESS);
                } else {
                    ASSERT_EQ(SQLBindCol(mStmt, 1, SQL_C_SLONG, sK, 0, sKLength), SQL_SUCCESS);
                    if (sBinding == Binding::Columns) {
                        ASSERT_EQ(SQLBindCol(mStmt, 2, SQL_C_CHAR, sTx, sizeof(sTx[0]), sTxLength), SQL_SUCCESS);
                    }
                }
                if (sCall == Call::ExtendedFetch) {
                    ASSERT_EQ(setAttr(SQL_ROWSET_SIZE, sRowset), SQL_SUCCESS) << stmtDiag();
                } else {
                    ASSERT_EQ(setAttr(SQL_ATTR_ROW_ARRAY_SIZE, sRowset), SQL_SUCCESS) << stmtDiag();
                    ASSERT_EQ(SQLSetStmtAttr(mStmt, SQL_ATTR_ROW_STATUS_PTR, sStatus, 0), SQL_SUCCESS);
                    ASSERT_EQ(SQLSetStmtAttr(mStmt, SQL_ATTR_ROWS_FETCHED_PTR, &sFetched, 0), SQL_SUCCESS);
                }
                auto sFetch = [&](SQLSMALLINT aOrientation) {
                    std::fill(std::begin(sStatus), std::end(sStatus), (SQLUSMALLINT)99);
                    sFetched = 99;
                    switch (sCall) {
                    case Call::Fetch: return SQLFetch(mStmt);
                    case Call::FetchScroll: return SQLFetchScroll(mStmt, aOrientation, 0);
                    default: return SQLExtendedFetch(mStmt, (SQLUSMALLINT)aOrientation, 0, &sFetched, sStatus);
                    }
                };
                const uint32_t sInlineBefore = mServer->inlineResults();
                ASSERT_EQ(SQLExecDirect(mStmt, text(kSimpleRowsQuery), SQL_NTS), SQL_SUCCESS) << stmtDiag();
                EXPECT_EQ(mServer->inlineResults() - sInlineBefore, isIpcda(link()) ? 1u : 0u);
                for (int sFirst = 1; sFirst <= kSimpleRows; sFirst += (int)sRowset) {
                    SCOPED_TRACE("rowset from row " + std::to_string(sFirst));
                    ASSERT_EQ(sFetch(SQL_FETCH_NEXT), SQL_SUCCESS) << stmtDiag();
                    const SQLULEN sExpected = std::min<SQLULEN>(sRowset, (SQLULEN)(kSimpleRows - sFirst + 1));
                    EXPECT_EQ(sFetched, sExpected);
                    for (SQLULEN i = 0; i < sRowset; i++) {
                        EXPECT_EQ(sStatus[i], i < sExpected ? SQL_ROW_SUCCESS : SQL_ROW_NOROW) << i;
                    }
                    EXPECT_EQ(sStatus[sRowset], 99) << "a status past the rowset";
                    for (SQLULEN i = 0; i < sExpected; i++) {
                        const int   sKey = sFirst + (int)i;
                        std::string sText = sKey == 3 ? "NULL" : "r" + std::to_string(sKey);
                        const bool  sRowWise = sBinding == Binding::Rows;
                        EXPECT_EQ(sRowWise ? sRows[i].mK : sK[i], sKey) << i;
                        EXPECT_EQ(sRowWise ? sRows[i].mKLength : sKLength[i], (SQLLEN)sizeof(SQLINTEGER)) << i;
                        if (sBinding == Binding::GetData) {
                            // SQLGetData reads the rowset's first row, where the fetch leaves it.
                            if (i == 0) {
                                EXPECT_EQ(getWhole(mStmt, 2, SQL_C_CHAR), sText);
                                EXPECT_EQ(getWhole(mStmt, 1, SQL_C_SLONG), std::to_string(sKey));
                            }
                            continue;
                        }
                        const SQLLEN sLength = sRowWise ? sRows[i].mTxLength : sTxLength[i];
                        const char  *sRead = sRowWise ? sRows[i].mTx : sTx[i];
                        EXPECT_EQ(sLength == SQL_NULL_DATA ? std::string("NULL") : std::string(sRead), sText) << i;
                        EXPECT_EQ(sLength, sKey == 3 ? SQL_NULL_DATA : (SQLLEN)sText.size()) << i;
                    }
                    if (sFirst == 1 && sCall != Call::Fetch) {
                        // Not a way a forward-only cursor moves; the next NEXT goes on.
                        EXPECT_EQ(sFetch(SQL_FETCH_PRIOR), SQL_ERROR);
                        EXPECT_EQ(stmtDiag().substr(0, 5), "HY106") << stmtDiag();
                    }
                }
                EXPECT_EQ(sFetch(SQL_FETCH_NEXT), SQL_NO_DATA) << stmtDiag();
                EXPECT_EQ(sFetch(SQL_FETCH_NEXT), SQL_NO_DATA) << stmtDiag();
                ASSERT_EQ(SQLFreeStmt(mStmt, SQL_CLOSE), SQL_SUCCESS) << stmtDiag();
                EXPECT_EQ(bOf(mDbc, 1), "one");
            }
        }
    }
    EXPECT_EQ(mServer->faults(), std::vector<std::string>{});
}

/* ---- LOBs ---- */

// A BLOB and a CLOB bound by value, stored, and read back whole and in pieces; a link that
// refuses LOBs refuses their types when they are bound (HYC00 with the type, as for the
// locator types of a column) and serves the next statement.
TEST_P(Links, LobsGoInAndComeBackWhole) { runLobs(); }

// The same fetches and LOBs when the server cuts its replies into the smallest blocks and
// a LOB into pieces of 1,000 bytes: a value and a row span many blocks, and over TLS many
// records.
class LinksInSmallBlocks : public Links {
protected:
    void configure(SqlServerConfig &aConfig) const override
    {
        Links::configure(aConfig);
        aConfig.mBlockPayload = 100;
        aConfig.mLobPieceSize = 1000;
    }
};

TEST_P(LinksInSmallBlocks, FetchesAndLobsSpanManyBlocks)
{
    ASSERT_NO_FATAL_FAILURE(runFetches());
    renewStatement();
    ASSERT_NO_FATAL_FAILURE(runLobs());
}

/* ---- a row the driver refuses ---- */

// The keys of t from aFrom to aFrom + 99 as aDbc reads them.
std::vector<std::string> keysFrom(SQLHDBC aDbc, int aFrom)
{
    SQLHSTMT sStmt = nullptr;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, aDbc, &sStmt), SQL_SUCCESS);
    std::string sSql = "SELECT a FROM t WHERE a >= " + std::to_string(aFrom) + " AND a < " +
                       std::to_string(aFrom + 100) + " ORDER BY a";
    EXPECT_EQ(SQLExecDirect(sStmt, text(sSql.c_str()), SQL_NTS), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, sStmt);
    std::vector<std::string> sKeys;
    SQLINTEGER               sKey = 0;
    while (SQLFetch(sStmt) == SQL_SUCCESS &&
           SQLGetData(sStmt, 1, SQL_C_SLONG, &sKey, 0, nullptr) == SQL_SUCCESS) {
        sKeys.push_back(std::to_string(sKey));
    }
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
    return sKeys;
}

// In manual commit, a prepared atomic insert of three rows of t whose second row is too
// long for b (the driver refuses it, 22001) fails its call alone: after a first
// execution, after a row the server refused, or after a query on another statement, the
// next call (a commit, a query, the insert again) goes on, on the same connection, and
// another connection reads what was committed: the good executions' rows, nothing of
// the refused ones.
TEST_P(Links, ARefusedAtomicRowFailsItsCallAndTheConnectionGoesOn)
{
    constexpr int          kRows = 3;
    constexpr SQLUSMALLINT U = SQL_PARAM_UNUSED;
    constexpr SQLUSMALLINT E = SQL_PARAM_ERROR;
    enum Before { FirstExecution, RowTheServerRefused, QueryOnAnotherStatement };
    enum After { Commit, Query, InsertAgain };
    const char *const kBefore[] = {"after a first execution", "after a row the server refused",
                                   "after a query on another statement"};
    const char *const kAfter[] = {"then a commit", "then a query", "then the insert again"};
    SQLHDBC sOther = connect();
    ASSERT_EQ(SQLSetConnectAttr(mDbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0), SQL_SUCCESS);
    int sFrom = 100;
    for (int sBefore : {FirstExecution, RowTheServerRefused, QueryOnAnotherStatement}) {
        for (int sAfter : {Commit, Query, InsertAgain}) {
            SCOPED_TRACE(std::string(kBefore[sBefore]) + ", " + kAfter[sAfter]);
            sFrom += 100;
            renewStatement();
            SQLINTEGER   sKeys[kRows];
            char         sValues[kRows][32] = {};
            SQLUSMALLINT sStatus[kRows] = {9, 9, 9};
            setStmtAttr(SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)(uintptr_t)kRows);
            setStmtAttr(SQL_ATTR_PARAM_STATUS_PTR, sStatus);
            setStmtAttr(SQL_ATTR_ATOMIC_ARRAY, (SQLPOINTER)1);
            ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, sKeys, 0, nullptr),
                      SQL_SUCCESS);
            ASSERT_EQ(SQLBindParameter(mStmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, sValues, 32, nullptr),
                      SQL_SUCCESS);
            ASSERT_EQ(SQLPrepare(mStmt, text("INSERT INTO t (a, b) VALUES (?, ?)"), SQL_NTS), SQL_SUCCESS)
                << stmtDiag();
            // Rows aFirst.. of t; row 2 with key 1, which t holds, or a value too long for b.
            auto sFill = [&](int aFirst, bool aKeyTaken, bool aTooLong) {
                for (int r = 0; r < kRows; r++) {
                    sKeys[r] = aFirst + r;
                    snprintf(sValues[r], sizeof(sValues[r]), "v%d", r);
                }
                sKeys[1] = aKeyTaken ? 1 : sKeys[1];
                if (aTooLong) {
                    snprintf(sValues[1], sizeof(sValues[1]), "%s", "twenty-one characters");
                }
            };
            std::vector<std::string> sKept;
            if (sBefore == FirstExecution) {
                sFill(sFrom, false, false);
                ASSERT_EQ(SQLExecute(mStmt), SQL_SUCCESS) << stmtDiag();
                sKept = {std::to_string(sFrom), std::to_string(sFrom + 1), std::to_string(sFrom + 2)};
            } else if (sBefore == RowTheServerRefused) {
                sFill(sFrom, true, false);
                EXPECT_EQ(SQLExecute(mStmt), SQL_ERROR);
                EXPECT_EQ(stmtDiag().substr(0, 5), "23000") << stmtDiag();
            } else {
                EXPECT_EQ(bOf(mDbc, 1), "one");
            }
            sFill(sFrom + 10, false, true);
            EXPECT_EQ(SQLExecute(mStmt), SQL_ERROR);
            EXPECT_EQ(records(), std::vector<std::string>{"2 22001 String data, right truncated."});
            EXPECT_EQ(std::vector<SQLUSMALLINT>(sStatus, sStatus + kRows), (std::vector<SQLUSMALLINT>{U, E, U}));
            if (sAfter == Commit) {
                EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, SQL_COMMIT), SQL_SUCCESS) << diagOf(SQL_HANDLE_DBC, mDbc);
            } else if (sAfter == Query) {
                EXPECT_EQ(bOf(mDbc, 1), "one");
            } else {
                sFill(sFrom + 20, false, false);
                EXPECT_EQ(SQLExecute(mStmt), SQL_SUCCESS) << stmtDiag();
                sKept.insert(sKept.end(), {std::to_string(sFrom + 20), std::to_string(sFrom + 21),
                                           std::to_string(sFrom + 22)});
            }
            ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, SQL_COMMIT), SQL_SUCCESS) << diagOf(SQL_HANDLE_DBC, mDbc);
            EXPECT_EQ(keysFrom(sOther, sFrom), sKept);
        }
    }
    EXPECT_EQ(connectionDead(mDbc), (SQLUINTEGER)SQL_CD_FALSE);
    EXPECT_EQ(mServer->faults(), std::vector<std::string>{});
}

/* ---- keyset cursors ---- */

// A keyset-driven cursor over big with a rowset of one parameter list of keys and one of a
// row more: the first rowset, then a refresh after another connection changed every row
// and deleted the first, the first of the second list and the last.
TEST_P(Links, KeysetRowsetsOfOneListAndOneRowMoreAreRefreshed)
{
    SQLHDBC sOther = connect();
    for (uint32_t sRows : {1637u, 1638u}) {
        SCOPED_TRACE(std::to_string(sRows) + " rows a rowset");
        renewStatement();
        run("DELETE FROM big");
        run("WITH RECURSIVE s(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM s WHERE x < " + std::to_string(kBigRows) +
            ") INSERT INTO big SELECT x, 10 * x FROM s");
        std::vector<SQLINTEGER>   sA(sRows, -1), sN(sRows, -1);
        std::vector<SQLUSMALLINT> sStatus(sRows, 9);
        ASSERT_TRUE(SQL_SUCCEEDED(setAttr(SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_KEYSET_DRIVEN)));
        ASSERT_TRUE(SQL_SUCCEEDED(setAttr(SQL_ATTR_CONCURRENCY, SQL_CONCUR_ROWVER)));
        ASSERT_EQ(setAttr(SQL_ATTR_ROW_ARRAY_SIZE, sRows), SQL_SUCCESS);
        ASSERT_EQ(setAttr(SQL_ATTR_ROW_STATUS_PTR, reinterpret_cast<uintptr_t>(sStatus.data())), SQL_SUCCESS);
        ASSERT_EQ(SQLBindCol(mStmt, 1, SQL_C_SLONG, sA.data(), 0, nullptr), SQL_SUCCESS);
        ASSERT_EQ(SQLBindCol(mStmt, 2, SQL_C_SLONG, sN.data(), 0, nullptr), SQL_SUCCESS);
        ASSERT_EQ(SQLExecDirect(mStmt, text("SELECT a, n FROM big ORDER BY a"), SQL_NTS), SQL_SUCCESS) << stmtDiag();
        if (refuses(kRefusesLongKeyLists)) {
            // The rowset's key list does not fit the link's one request block.
            EXPECT_EQ(SQLFetchScroll(mStmt, SQL_FETCH_FIRST, 0), SQL_ERROR);
            EXPECT_EQ(stmtDiag(), "HY000 Exceeding message size for maximum size of IPCDA buffer(32768).");
            EXPECT_EQ(bOf(mDbc, 1), "one");
            continue;
        }
        ASSERT_EQ(SQLFetchScroll(mStmt, SQL_FETCH_FIRST, 0), SQL_SUCCESS) << stmtDiag();
        for (uint32_t i = 0; i < sRows; i++) {
            ASSERT_EQ(sA[i], (SQLINTEGER)i + 1) << i;
            ASSERT_EQ(sN[i], 10 * sA[i]) << i;
        }
        const std::vector<SQLINTEGER> sGone = {1, 1638, (SQLINTEGER)sRows};
        SQLHSTMT                      sChange = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, sOther, &sChange), SQL_SUCCESS);
        std::string sDelete = "DELETE FROM big WHERE a IN (1, 1638, " + std::to_string(sRows) + ")";
        for (const std::string &sSql : {std::string("UPDATE big SET n = -n"), sDelete}) {
            EXPECT_EQ(SQLExecDirect(sChange, text(sSql.c_str()), SQL_NTS), SQL_SUCCESS)
                << diagOf(SQL_HANDLE_STMT, sChange);
        }
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sChange), SQL_SUCCESS);
        std::fill(sN.begin(), sN.end(), 0);
        ASSERT_EQ(SQLSetPos(mStmt, 0, SQL_REFRESH, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << stmtDiag();
        for (uint32_t i = 0; i < sRows; i++) {
            const SQLINTEGER sKey = (SQLINTEGER)i + 1;
            if (std::find(sGone.begin(), sGone.end(), sKey) != sGone.end()) {
                ASSERT_EQ(sStatus[i], SQL_ROW_DELETED) << i;
            } else {
                ASSERT_EQ(sStatus[i], SQL_ROW_UPDATED) << i;
                ASSERT_EQ(sA[i], sKey) << i;
                ASSERT_EQ(sN[i], -10 * sKey) << i;
            }
        }
    }
    EXPECT_EQ(bOf(mDbc, 1), "one");
}

/* ---- transactions ---- */

// With autocommit off a rolled-back row is gone and a committed one stays, as another
// connection and the database see it.
TEST_P(Links, EndTranCommitsAndRollsBack)
{
    SQLHDBC sOther = connect();
    ASSERT_EQ(SQLSetConnectAttr(mDbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0), SQL_SUCCESS);
    for (SQLSMALLINT sEnd : {(SQLSMALLINT)SQL_ROLLBACK, (SQLSMALLINT)SQL_COMMIT}) {
        SCOPED_TRACE(sEnd == SQL_COMMIT ? "commit" : "rollback");
        renewStatement();
        ASSERT_EQ(SQLExecDirect(mStmt, text("INSERT INTO t VALUES (2, 'two')"), SQL_NTS), SQL_SUCCESS) << stmtDiag();
        EXPECT_EQ(bOf(mDbc, 2), "two");
        ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, sEnd), SQL_SUCCESS) << diagOf(SQL_HANDLE_DBC, mDbc);
        const std::string sKept = sEnd == SQL_COMMIT ? "two" : "none";
        EXPECT_EQ(bOf(sOther, 2), sKept);
        EXPECT_EQ(rows("SELECT count(*) FROM t WHERE a = 2"), std::vector<std::string>{sEnd == SQL_COMMIT ? "1" : "0"});
    }
    // The environment ends every connection's transaction.
    ASSERT_EQ(SQLExecDirect(mStmt, text("UPDATE t SET b = 'deux' WHERE a = 2"), SQL_NTS), SQL_SUCCESS) << stmtDiag();
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_ENV, mEnv, SQL_COMMIT), SQL_SUCCESS) << diagOf(SQL_HANDLE_ENV, mEnv);
    EXPECT_EQ(bOf(sOther, 2), "deux");
}

/* ---- cancel ---- */

// A statement that sleeps on the server is cancelled from another thread: the call
// returns HY008 at once, and the connection serves the next statement.
TEST_P(Links, CancelFromAnotherThreadStopsARunningStatement)
{
    for (int sRound = 0; sRound < 2; sRound++) {
        SCOPED_TRACE("round " + std::to_string(sRound));
        renewStatement();
        std::atomic<SQLRETURN> sReturn{SQL_SUCCESS};
        auto                   sStart = std::chrono::steady_clock::now();
        // The statement would sleep far past kBound: one the cancel did not stop would
        // come back with success.
        std::thread            sRunner([&] {
            sReturn = SQLExecDirect(mStmt, text("SELECT SLEEP(240000)"), SQL_NTS);
        });
        EXPECT_TRUE(waitFor([&] { return mServer->sleepsRunning() > 0; }));
        EXPECT_EQ(SQLCancel(mStmt), SQL_SUCCESS);
        sRunner.join();
        EXPECT_LT(std::chrono::steady_clock::now() - sStart, kBound);
        EXPECT_EQ(sReturn.load(), SQL_ERROR);
        EXPECT_EQ(stmtDiag().substr(0, 5), "HY008") << stmtDiag();
        EXPECT_EQ(bOf(mDbc, 1), "one");
    }
}

/* ---- XA ---- */

// A resource manager opened over the link runs a branch on the connection that stands in
// for it: prepared, then committed; another branch rolled back. The fixture's own
// connection sees the committed row only.
TEST_P(Links, XaBranchesCommitAndRollBack)
{
    TempDir     sLogDir;
    constexpr int kRmid = 95;
    std::string sOpen = connectionString() + ";XA_NAME=LINKS;XA_LOG_DIR=" + sLogDir.path().string();
    ASSERT_EQ(ulxXaOpen(sOpen.data(), kRmid, TMNOFLAGS), XA_OK);
    SQLHDBC sApp = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, mEnv, &sApp), SQL_SUCCESS);
    ASSERT_EQ(SQLSetConnectAttr(sApp, SQL_ATTR_XA_RMID, reinterpret_cast<SQLPOINTER>((intptr_t)kRmid), 0),
              SQL_SUCCESS)
        << diagOf(SQL_HANDLE_DBC, sApp);
    SQLHSTMT sStmt = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, sApp, &sStmt), SQL_SUCCESS);
    const struct {
        const char *mGtrid;
        const char *mSql;
        bool        mCommit;
    } kBranches[] = {{"kept", "INSERT INTO t VALUES (3, 'three')", true},
                     {"undone", "INSERT INTO t VALUES (4, 'four')", false}};
    for (const auto &sBranch : kBranches) {
        SCOPED_TRACE(sBranch.mGtrid);
        XID sXid;
        std::memset(&sXid, 0, sizeof(sXid));
        sXid.formatID = 7;
        sXid.gtrid_length = (long)strlen(sBranch.mGtrid);
        sXid.bqual_length = 1;
        std::memcpy(sXid.data, sBranch.mGtrid, strlen(sBranch.mGtrid));
        sXid.data[sXid.gtrid_length] = 'b';
        ASSERT_EQ(ulxXaStart(&sXid, kRmid, TMNOFLAGS), XA_OK);
        EXPECT_EQ(SQLExecDirect(sStmt, text(sBranch.mSql), SQL_NTS), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, sStmt);
        ASSERT_EQ(ulxXaEnd(&sXid, kRmid, TMSUCCESS), XA_OK);
        ASSERT_EQ(ulxXaPrepare(&sXid, kRmid, TMNOFLAGS), XA_OK);
        ASSERT_EQ(sBranch.mCommit ? ulxXaCommit(&sXid, kRmid, TMNOFLAGS) : ulxXaRollback(&sXid, kRmid, TMNOFLAGS),
                  XA_OK);
    }
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, sApp), SQL_SUCCESS);
    EXPECT_EQ(ulxXaClose(nullptr, kRmid, TMNOFLAGS), XA_OK);
    EXPECT_EQ(bOf(mDbc, 3), "three");
    EXPECT_EQ(bOf(mDbc, 4), "none");
    EXPECT_EQ(mServer->xaBranches(), std::vector<std::string>{});
}

/* ---- a dropped session ---- */

// SQL_ATTR_CONNECTION_DEAD reads false while the session lives and true once the server
// has dropped it; a statement then fails with 08S01 and the handle disconnects.
TEST_P(Links, ConnectionDeadTellsASessionTheServerDropped)
{
    SQLHDBC sDbc = connect();
    EXPECT_EQ(connectionDead(sDbc), (SQLUINTEGER)SQL_CD_FALSE);
    std::vector<uint32_t> sBefore = sessionIds();
    ASSERT_EQ(sBefore.size(), 2u);
    const uint32_t sId = std::max(sBefore[0], sBefore[1]);  // the later connection's
    ASSERT_TRUE(mServer->dropSession(sId));
    EXPECT_TRUE(waitFor([&] { return sessionIds().size() == 1; }));
    EXPECT_TRUE(waitFor([&] { return connectionDead(sDbc) == SQL_CD_TRUE; }));
    EXPECT_EQ(connectionDead(mDbc), (SQLUINTEGER)SQL_CD_FALSE);
    SQLHSTMT sStmt = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, sDbc, &sStmt), SQL_SUCCESS);
    EXPECT_EQ(SQLExecDirect(sStmt, text("SELECT a FROM t"), SQL_NTS), SQL_ERROR);
    EXPECT_EQ(diagOf(SQL_HANDLE_STMT, sStmt).substr(0, 5), "08S01") << diagOf(SQL_HANDLE_STMT, sStmt);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
    EXPECT_EQ(bOf(mDbc, 1), "one");
}

/* ---- servers side by side, and a server started again ---- */

namespace {

// A connection to listener 0 of aServer over aLink that the fixture does not close: its
// test disconnects and frees it.
SQLHDBC openOn(SQLHENV aEnv, const TestLink &aLink, const ZephSqlServer &aServer)
{
    SQLHDBC sDbc = nullptr;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, aEnv, &sDbc), SQL_SUCCESS);
    std::string sText = aLink.mKeys(aServer, 0) + "UID=sys;PWD=manager";
    EXPECT_EQ(SQLDriverConnect(sDbc, nullptr, text(sText.c_str()), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
              SQL_SUCCESS)
        << diagOf(SQL_HANDLE_DBC, sDbc);
    return sDbc;
}

void closeHandle(SQLHDBC aDbc)
{
    EXPECT_EQ(SQLDisconnect(aDbc), SQL_SUCCESS) << diagOf(SQL_HANDLE_DBC, aDbc);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, aDbc), SQL_SUCCESS);
}

// aSql on a statement of its own on aDbc: its code, then "STATE message" of its first
// record (or "") and the first column of each row it gave.
std::vector<std::string> runOn(SQLHDBC aDbc, const std::string &aSql)
{
    SQLHSTMT sStmt = nullptr;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, aDbc, &sStmt), SQL_SUCCESS);
    SQLRETURN                sRc = SQLExecDirect(sStmt, text(aSql.c_str()), SQL_NTS);
    std::vector<std::string> sOut = {std::to_string(sRc), diagOf(SQL_HANDLE_STMT, sStmt)};
    SQLSMALLINT              sColumns = 0;
    if (SQL_SUCCEEDED(sRc) && SQLNumResultCols(sStmt, &sColumns) == SQL_SUCCESS && sColumns > 0) {
        while (SQLFetch(sStmt) == SQL_SUCCESS) {
            char   sText[64] = "";
            SQLLEN sLength = 0;
            EXPECT_EQ(SQLGetData(sStmt, 1, SQL_C_CHAR, sText, sizeof(sText), &sLength), SQL_SUCCESS);
            sOut.emplace_back(sText);
        }
    }
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
    return sOut;
}

std::vector<std::string> ran(std::vector<std::string> aRows = {})
{
    aRows.insert(aRows.begin(), {"0", ""});
    return aRows;
}

}  // namespace

// Two servers of the link's kind in one process, each with a database of its own: the
// statements of each connection run on the server it chose, in turn with the other's,
// after a later connection to the other server and after the other server's last
// connection left; each database holds its own connection's rows only.
TEST_P(Links, TwoServersInOneProcessServeEachItsOwnConnections)
{
    SqlListenAt sWhere;
    std::string sWhy;
    ASSERT_TRUE(link().mListen(&sWhere, &sWhy)) << sWhy;
    ZephSqlServer sSecond(SqlServerConfig{});
    ASSERT_TRUE(sSecond.start({sWhere})) << sSecond.error();
    const ZephSqlServer *sServers[2] = {mServer.get(), &sSecond};
    SQLHDBC              sDbcs[2] = {mDbc, openOn(mEnv, link(), sSecond)};

    const struct {
        int         mOn;  // the connection (and server) that runs it
        std::string mSql;
        std::vector<std::string> mOut;
    } kSteps[] = {
        {0, "CREATE TABLE mine (a INTEGER, w VARCHAR(20))", ran()},
        {1, "CREATE TABLE mine (a INTEGER, w VARCHAR(20))", ran()},
        {0, "INSERT INTO mine VALUES (1, 'first')", ran()},
        {1, "INSERT INTO mine VALUES (2, 'second')", ran()},
        {0, "SELECT w FROM mine ORDER BY a", ran({"first"})},
        {1, "SELECT w FROM mine ORDER BY a", ran({"second"})},
        {0, "SELECT b FROM t", ran({"one"})},
        {1, "SELECT count(*) FROM sqlite_master WHERE name = 't'", ran({"0"})},
    };
    for (const auto &sStep : kSteps) {
        EXPECT_EQ(runOn(sDbcs[sStep.mOn], sStep.mSql), sStep.mOut) << sStep.mOn << ": " << sStep.mSql;
    }
    // A later connection to the first server, then the second server's only connection
    // leaves: each remaining connection goes on with its own server.
    SQLHDBC sLater = openOn(mEnv, link(), *mServer);
    EXPECT_EQ(runOn(sLater, "INSERT INTO mine VALUES (3, 'later')"), ran());
    closeHandle(sDbcs[1]);
    EXPECT_EQ(runOn(mDbc, "INSERT INTO mine VALUES (4, 'first again')"), ran());
    EXPECT_EQ(runOn(sLater, "SELECT w FROM mine ORDER BY a"), ran({"first", "later", "first again"}));
    sDbcs[1] = openOn(mEnv, link(), sSecond);
    EXPECT_EQ(runOn(sDbcs[1], "SELECT w FROM mine ORDER BY a"), ran({"second"}));
    closeHandle(sLater);
    EXPECT_EQ(runOn(sDbcs[1], "INSERT INTO mine VALUES (5, 'second again')"), ran());
    EXPECT_EQ(runOn(mDbc, "SELECT w FROM mine ORDER BY a"), ran({"first", "later", "first again"}));
    closeHandle(sDbcs[1]);

    EXPECT_EQ(sqliteRows(sServers[0]->databasePath(), "SELECT w FROM mine ORDER BY a"),
              (std::vector<std::string>{"first", "later", "first again"}));
    EXPECT_EQ(sqliteRows(sServers[1]->databasePath(), "SELECT w FROM mine ORDER BY a"),
              (std::vector<std::string>{"second", "second again"}));
    EXPECT_EQ(mServer->faults(), std::vector<std::string>{});
    EXPECT_EQ(sSecond.faults(), std::vector<std::string>{});
}

// The server is stopped and started again (a shared-memory server on the same keys, as
// one restarted on its key file, or on others; with the same channel count or another)
// under a connection held from before, with an open
// transaction; then a new connection opens a transaction of its own. Whatever the held
// connection calls first fails as over a lost link (SQLDisconnect succeeds, as it does
// for any lost link), it reads as dead and every later call fails with 08S01; the new
// connection's row is neither committed nor rolled back by those calls, and its session
// goes on.
TEST_P(Links, AConnectionHeldOverARestartIsDeadAndLeavesTheNewSessionsAlone)
{
    const struct {
        const char *mName;
        SQLRETURN (*mCall)(SQLHDBC aDbc, SQLHSTMT aStmt);
        SQLRETURN mRc;
    } kCalls[] = {
        {"commit", [](SQLHDBC aDbc, SQLHSTMT) { return SQLEndTran(SQL_HANDLE_DBC, aDbc, SQL_COMMIT); }, SQL_ERROR},
        {"rollback", [](SQLHDBC aDbc, SQLHSTMT) { return SQLEndTran(SQL_HANDLE_DBC, aDbc, SQL_ROLLBACK); }, SQL_ERROR},
        {"statement", [](SQLHDBC, SQLHSTMT aStmt) { return SQLExecDirect(aStmt, text("DELETE FROM t"), SQL_NTS); },
         SQL_ERROR},
        {"disconnect", [](SQLHDBC aDbc, SQLHSTMT) { return SQLDisconnect(aDbc); }, SQL_SUCCESS},
    };
    int sKey = 10;
    for (int sRestart = 0; sRestart < 4; sRestart++) {
        const bool    sFreshKeys = sRestart >= 2;
        const int32_t sChannels  = sRestart == 1 ? 2 : sRestart == 3 ? 5 : 0;  // 0: the last start's count
        for (const auto &sCall : kCalls) {
            SCOPED_TRACE(std::string(sCall.mName) + (sFreshKeys ? ", other keys" : ", same keys") +
                         (sChannels == 0 ? ", same channels" : ", other channels"));
            // Every connection before goes with this restart, so that the held one and the
            // new one get the same channel of their servers.
            ASSERT_TRUE(mServer->stopListener(0));
            ASSERT_TRUE(mServer->startListener(0, 0, sFreshKeys)) << mServer->error();
            SQLHDBC sHeld = openOn(mEnv, link(), *mServer);
            ASSERT_EQ(SQLSetConnectAttr(sHeld, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0), SQL_SUCCESS);
            EXPECT_EQ(runOn(sHeld, "INSERT INTO t VALUES (" + std::to_string(sKey) + ", 'held')"), ran());
            SQLHSTMT sHeldStmt = nullptr;
            ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, sHeld, &sHeldStmt), SQL_SUCCESS);

            ASSERT_TRUE(mServer->stopListener(0));
            ASSERT_TRUE(mServer->startListener(0, sChannels, sFreshKeys)) << mServer->error();
            SQLHDBC sNew = openOn(mEnv, link(), *mServer);
            ASSERT_EQ(SQLSetConnectAttr(sNew, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0), SQL_SUCCESS);
            const std::string sNewKey = std::to_string(sKey + 1);
            EXPECT_EQ(runOn(sNew, "INSERT INTO t VALUES (" + sNewKey + ", 'new')"), ran());

            EXPECT_EQ(sCall.mCall(sHeld, sHeldStmt), sCall.mRc);
            if (sCall.mRc == SQL_ERROR) {
                const std::string sDiag = diagOf(SQL_HANDLE_DBC, sHeld) + diagOf(SQL_HANDLE_STMT, sHeldStmt);
                EXPECT_EQ(sDiag.substr(0, 5), "08S01") << sDiag;
                EXPECT_EQ(connectionDead(sHeld), (SQLUINTEGER)SQL_CD_TRUE);
                EXPECT_EQ(SQLExecDirect(sHeldStmt, text("SELECT a FROM t"), SQL_NTS), SQL_ERROR);
                EXPECT_EQ(diagOf(SQL_HANDLE_STMT, sHeldStmt).substr(0, 5), "08S01")
                    << diagOf(SQL_HANDLE_STMT, sHeldStmt);
                EXPECT_EQ(SQLDisconnect(sHeld), SQL_SUCCESS) << diagOf(SQL_HANDLE_DBC, sHeld);
            }
            EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, sHeld), SQL_SUCCESS);

            // Neither row committed; the new connection's still there for it, and its own.
            EXPECT_EQ(rows("SELECT count(*) FROM t WHERE a >= 10"), std::vector<std::string>{std::to_string(sKey / 2 - 5)});
            EXPECT_EQ(sessionIds().size(), 1u);
            EXPECT_EQ(runOn(sNew, "SELECT b FROM t WHERE a >= " + std::to_string(sKey) + " ORDER BY a"),
                      ran({"new"}));
            EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, sNew, SQL_COMMIT), SQL_SUCCESS) << diagOf(SQL_HANDLE_DBC, sNew);
            EXPECT_EQ(rows("SELECT b FROM t WHERE a >= " + std::to_string(sKey) + " ORDER BY a"),
                      std::vector<std::string>{"new"});
            closeHandle(sNew);
            sKey += 2;
        }
    }
    EXPECT_EQ(mServer->faults(), std::vector<std::string>{});
}

/* ---- a server that stops, dies or never ends its reply ---- */

// Once connected, the connections of these cases wait 2 s for a reply and for the
// connect of a cancel (their own connect, on a loaded machine, may take longer).
constexpr SQLUINTEGER kShortSeconds = 2;
constexpr auto        kShortLimit = std::chrono::seconds(kShortSeconds);

bool hasState(const std::vector<std::string> &aRecords, const std::string &aState)
{
    return std::any_of(aRecords.begin(), aRecords.end(),
                       [&](const std::string &aRecord) { return aRecord.rfind(aState, 0) == 0; });
}

// Runs aAction once kBound has passed, unless disarmed first: a case whose wait would
// never end ends the server instead, and fails rather than hangs.
class Watchdog {
public:
    template <typename Action> explicit Watchdog(Action aAction)
        : mThread([this, aAction] {
              std::unique_lock<std::mutex> sLock(mMutex);
              if (!mDone.wait_for(sLock, kBound, [this] { return mDisarmed; })) {
                  mFired = true;
                  aAction();
              }
          })
    {
    }
    ~Watchdog() { disarm(); }
    // Joins the watchdog; true when it fired.
    bool disarm()
    {
        {
            std::lock_guard<std::mutex> sLock(mMutex);
            mDisarmed = true;
        }
        mDone.notify_all();
        if (mThread.joinable()) {
            mThread.join();
        }
        return mFired;
    }

private:
    std::mutex              mMutex;
    std::condition_variable mDone;
    bool                    mDisarmed = false;
    std::atomic<bool>       mFired{false};
    std::thread             mThread;
};

// A statement on a connection of its own run on another thread, timed from its start.
struct TimedCall {
    std::atomic<SQLRETURN>                mReturn{SQL_SUCCESS};
    std::atomic<bool>                     mDone{false};
    std::chrono::steady_clock::duration   mTook{};
    std::thread                           mThread;

    TimedCall(SQLHSTMT aStmt, const char *aSql)
        : mThread([this, aStmt, aSql] {
              auto sStart = std::chrono::steady_clock::now();
              mReturn = SQLExecDirect(aStmt, text(aSql), SQL_NTS);
              mTook = std::chrono::steady_clock::now() - sStart;
              mDone = true;
          })
    {
    }
    void join() { mThread.join(); }
};

// An array of 1000 values of 4000 bytes bound to aStmt's parameters, for kInsert: one
// request message longer than every buffer between the client and the server.
struct LongArray {
    static constexpr SQLULEN     kRows   = 1000;
    static constexpr SQLINTEGER  kLength = 4000;
    static constexpr const char *kInsert = "INSERT INTO v (k, s) VALUES (?, ?)";

    std::vector<SQLINTEGER> mKeys = std::vector<SQLINTEGER>(kRows);
    std::vector<char>       mValues = std::vector<char>(kRows * kLength, 's');
    std::vector<SQLLEN>     mLengths = std::vector<SQLLEN>(kRows, kLength);

    explicit LongArray(SQLHSTMT aStmt)
    {
        for (SQLULEN r = 0; r < kRows; r++) {
            mKeys[r] = (SQLINTEGER)(r + 1);
        }
        EXPECT_EQ(SQLSetStmtAttr(aStmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)(uintptr_t)kRows, 0), SQL_SUCCESS);
        EXPECT_EQ(SQLBindParameter(aStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, mKeys.data(), 0, nullptr),
                  SQL_SUCCESS);
        EXPECT_EQ(SQLBindParameter(aStmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, kLength, 0, mValues.data(),
                                   kLength, mLengths.data()),
                  SQL_SUCCESS);
    }
};

class LinksLost : public Links {
protected:
    // A connection of the case's own with the short limits, and its statement.
    void SetUp() override
    {
        Links::SetUp();
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, mEnv, &mLost), SQL_SUCCESS);
        std::string sText = connectionString();
        ASSERT_EQ(SQLDriverConnect(mLost, nullptr, text(sText.c_str()), SQL_NTS, nullptr, 0, nullptr,
                                   SQL_DRIVER_NOPROMPT),
                  SQL_SUCCESS)
            << diagOf(SQL_HANDLE_DBC, mLost);
        if (shortLimits()) {
            for (SQLINTEGER sAttribute : {SQL_ATTR_CONNECTION_TIMEOUT, SQL_ATTR_LOGIN_TIMEOUT}) {
                ASSERT_TRUE(SQL_SUCCEEDED(SQLSetConnectAttr(mLost, sAttribute, (SQLPOINTER)(uintptr_t)kShortSeconds, 0)))
                    << diagOf(SQL_HANDLE_DBC, mLost);
            }
        }
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mLost, &mLostStmt), SQL_SUCCESS);
    }

    // The lost connection is freed however it ended; so are the fixture's once the server died.
    void TearDown() override
    {
        if (mLost != nullptr) {
            (void)SQLDisconnect(mLost);
            EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, mLost), SQL_SUCCESS);
        }
        if (mDied) {
            for (SQLHDBC sDbc : mDbcs) {
                (void)SQLDisconnect(sDbc);
                EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, sDbc), SQL_SUCCESS);
            }
            mDbcs.clear();
        }
        Links::TearDown();
    }

    virtual bool shortLimits() const { return true; }

    // The lost call's end: SQL_ERROR with a record of aState, the connection dead after it.
    void expectLost(const TimedCall &aCall, const std::string &aState)
    {
        EXPECT_EQ(aCall.mReturn.load(), SQL_ERROR);
        const std::vector<std::string> sRecords = diagRecords(SQL_HANDLE_STMT, mLostStmt);
        EXPECT_TRUE(hasState(sRecords, aState)) << ::testing::PrintToString(sRecords);
        EXPECT_EQ(connectionDead(mLost), (SQLUINTEGER)SQL_CD_TRUE);
    }

    // The server dies now (the watchdog's action, or the case's).
    void die()
    {
        mDied = true;
        mServer->die();
    }

    SQLHDBC  mLost = nullptr;
    SQLHSTMT mLostStmt = nullptr;
    std::atomic<bool> mDied{false};
};

// The server stops (as a process stopped by SIGSTOP) once it has read a statement: the
// call ends with HYT01 at the connection's time-out on every link, the connection then
// dead as after a time-out over TCP; SQLCancel from another thread meanwhile returns
// too, its own connect bounded by the login time-out. Running again, the server serves
// the other connections.
TEST_P(LinksLost, AStoppedServerIsAnsweredWithinTheTimeOut)
{
    mServer->stall(true);
    Watchdog  sWatchdog([this] { die(); });
    TimedCall sCall(mLostStmt, "SELECT b FROM t");
    EXPECT_TRUE(waitFor([&] { return mServer->stalledRequests() > 0 || sCall.mDone; }));
    auto      sCancelStart = std::chrono::steady_clock::now();
    SQLRETURN sCancel      = SQLCancel(mLostStmt);
    auto      sCancelTook  = std::chrono::steady_clock::now() - sCancelStart;
    sCall.join();
    ASSERT_FALSE(sWatchdog.disarm()) << "the call did not end";
    mServer->stall(false);
    EXPECT_TRUE(sCancel == SQL_SUCCESS || sCancel == SQL_ERROR) << sCancel;
    EXPECT_LT(sCancelTook, kBound);
    expectLost(sCall, "HYT01");
    EXPECT_GE(sCall.mTook, kShortLimit * 3 / 4);
    EXPECT_EQ(bOf(mDbc, 1), "one");
}

// The server stops (as a process stopped by SIGSTOP) while a request longer than every
// buffer between the two ends goes to it: an array of 1000 values of 4000 bytes, one
// message. The server takes the message's first block and no more, so the client's
// sends wait: the call ends with HYT01 at the connection's time-out, the connection then
// dead as after a time-out over TCP. Running again, the server serves the other
// connections. An IPCDA request is one shared buffer, which the server takes whole or
// not at all: there the stopped server is the reply wait's case above.
TEST_P(LinksLost, AServerThatStopsReadingIsAnsweredWithinTheTimeOut)
{
    if (isIpcda(link())) {
        GTEST_SKIP() << "an IPCDA request is one buffer, refused when longer";
    }
    LongArray sArray(mLostStmt);
    mServer->stall(true);
    Watchdog  sWatchdog([this] { die(); });
    TimedCall sCall(mLostStmt, LongArray::kInsert);
    sCall.join();
    ASSERT_FALSE(sWatchdog.disarm()) << "the call did not end";
    mServer->stall(false);
    expectLost(sCall, "HYT01");
    EXPECT_GE(sCall.mTook, kShortLimit * 3 / 4);
    EXPECT_EQ(bOf(mDbc, 1), "one");
}

class LinksLostNoLimit : public LinksLost {
protected:
    bool shortLimits() const override { return false; }

    // Runs aSql on the connection without a time-out, kills the server once it holds the
    // request, and checks that the call ends with 08S01 long before the bound.
    void expectDeathNoticed(const char *aSql)
    {
        mServer->stall(true);
        Watchdog  sWatchdog([this] { mServer->stop(); });
        TimedCall sCall(mLostStmt, aSql);
        EXPECT_TRUE(waitFor([&] { return mServer->stalledRequests() > 0 || sCall.mDone; }));
        auto sDied = std::chrono::steady_clock::now();
        die();
        sCall.join();
        const auto sNoticed = std::chrono::steady_clock::now() - sDied;
        ASSERT_FALSE(sWatchdog.disarm()) << "the death was not noticed";
        expectLost(sCall, "08S01");
        EXPECT_LT(sNoticed, kBound);
    }
};

// The server dies (as a killed process) while a connection without a time-out waits for
// its reply, so that only the death can end the wait: the call ends with 08S01 on every
// link, with the message queue too, long before the bound (within about a second: the
// client asks for its server at least every 100 ms).
TEST_P(LinksLostNoLimit, AServerThatDiesIsNoticed) { expectDeathNoticed("SELECT b FROM t"); }

// The server dies (as a killed process) while a connection without a time-out sends it
// a long request it stopped reading: the call ends with 08S01 on every link that carries
// such a request, long before the bound.
TEST_P(LinksLostNoLimit, AServerThatDiesWhileARequestGoesIsNoticed)
{
    if (isIpcda(link())) {
        GTEST_SKIP() << "an IPCDA request is one buffer, refused when longer";
    }
    LongArray sArray(mLostStmt);
    expectDeathNoticed(LongArray::kInsert);
}

// A reply the server begins and never ends: a block (on IPC a packet header) that
// promises more, on IPCDA a reply whose count of operations never reaches its end. The
// call ends with HYT01 at the connection's time-out; the other connections go on.
class LinksBrokenOff : public LinksLost {
protected:
    void configure(SqlServerConfig &aConfig) const override
    {
        LinksLost::configure(aConfig);
        aConfig.mFaults.push_back({.mOp = CMP_OP_DB_ExecuteV2, .mOccurrence = 1, .mFault = SqlFault::StallMidReply});
    }
};

TEST_P(LinksBrokenOff, AReplyThatNeverEndsEndsWithinTheTimeOut)
{
    Watchdog  sWatchdog([this] { die(); });
    TimedCall sCall(mLostStmt, "SELECT b FROM t");
    sCall.join();
    ASSERT_FALSE(sWatchdog.disarm()) << "the call did not end";
    expectLost(sCall, "HYT01");
    EXPECT_GE(sCall.mTook, kShortLimit * 3 / 4);
    EXPECT_EQ(bOf(mDbc, 1), "one");
}

/* ---- several connections and threads ---- */

// Four threads, each on a connection of its own, insert and read back rows of their own
// at once; every row arrives and each thread reads exactly its own.
TEST_P(Links, SeveralConnectionsOnSeveralThreads)
{
    constexpr int kThreads = 4;
    constexpr int kRowsEach = 40;
    std::vector<SQLHDBC> sDbcs;
    for (int i = 0; i < kThreads; i++) {
        sDbcs.push_back(connect());
    }
    std::vector<std::string> sProblems(kThreads);
    std::vector<std::thread> sThreads;
    for (int i = 0; i < kThreads; i++) {
        sThreads.emplace_back([&, i] {
            SQLHSTMT sStmt = nullptr;
            if (SQLAllocHandle(SQL_HANDLE_STMT, sDbcs[(size_t)i], &sStmt) != SQL_SUCCESS) {
                sProblems[(size_t)i] = "no statement";
                return;
            }
            SQLINTEGER sKey = 0;
            char       sB[20] = "";
            (void)SQLBindParameter(sStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &sKey, 0, nullptr);
            (void)SQLBindParameter(sStmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, sB, 0, nullptr);
            if (SQLPrepare(sStmt, text("INSERT INTO t VALUES (?, ?)"), SQL_NTS) != SQL_SUCCESS) {
                sProblems[(size_t)i] = "prepare: " + diagOf(SQL_HANDLE_STMT, sStmt);
            }
            for (int r = 0; r < kRowsEach && sProblems[(size_t)i].empty(); r++) {
                sKey = 1000 * (i + 1) + r;
                snprintf(sB, sizeof(sB), "t%d-%d", i, r);
                if (SQLExecute(sStmt) != SQL_SUCCESS) {
                    sProblems[(size_t)i] = "insert: " + diagOf(SQL_HANDLE_STMT, sStmt);
                }
            }
            (void)SQLFreeStmt(sStmt, SQL_RESET_PARAMS);
            std::string sSql = "SELECT a, b FROM t WHERE a >= " + std::to_string(1000 * (i + 1)) + " AND a < " +
                               std::to_string(1000 * (i + 2)) + " ORDER BY a";
            if (sProblems[(size_t)i].empty() && SQLExecDirect(sStmt, text(sSql.c_str()), SQL_NTS) != SQL_SUCCESS) {
                sProblems[(size_t)i] = "select: " + diagOf(SQL_HANDLE_STMT, sStmt);
            }
            for (int r = 0; sProblems[(size_t)i].empty(); r++) {
                SQLRETURN sRc = SQLFetch(sStmt);
                if (sRc == SQL_NO_DATA) {
                    if (r != kRowsEach) {
                        sProblems[(size_t)i] = "rows read: " + std::to_string(r);
                    }
                    break;
                }
                SQLINTEGER sA = 0;
                char       sRead[20] = "";
                (void)SQLGetData(sStmt, 1, SQL_C_SLONG, &sA, 0, nullptr);
                (void)SQLGetData(sStmt, 2, SQL_C_CHAR, sRead, sizeof(sRead), nullptr);
                std::string sExpected = "t" + std::to_string(i) + "-" + std::to_string(r);
                if (sRc != SQL_SUCCESS || sA != 1000 * (i + 1) + r || sExpected != sRead) {
                    sProblems[(size_t)i] = "row " + std::to_string(r) + ": " + std::to_string(sA) + " " + sRead;
                }
            }
            (void)SQLFreeHandle(SQL_HANDLE_STMT, sStmt);
        });
    }
    for (std::thread &sThread : sThreads) {
        sThread.join();
    }
    EXPECT_EQ(sProblems, std::vector<std::string>(kThreads));
    EXPECT_EQ(rows("SELECT count(*) FROM t"), std::vector<std::string>{std::to_string(1 + kThreads * kRowsEach)});
}

std::string linkName(const ::testing::TestParamInfo<const TestLink *> &aInfo) { return aInfo.param->mName; }

INSTANTIATE_TEST_SUITE_P(Every, Links, ::testing::ValuesIn(allLinks()), linkName);
INSTANTIATE_TEST_SUITE_P(Every, LinksInSmallBlocks, ::testing::ValuesIn(allLinks()), linkName);
INSTANTIATE_TEST_SUITE_P(Every, LinksLost, ::testing::ValuesIn(allLinks()), linkName);
INSTANTIATE_TEST_SUITE_P(Every, LinksLostNoLimit, ::testing::ValuesIn(allLinks()), linkName);
INSTANTIATE_TEST_SUITE_P(Every, LinksBrokenOff, ::testing::ValuesIn(allLinks()), linkName);

/* ---- the TLS link's own keys ---- */

// The server's certificate, checked against the CA given or not checked at all: a wrong
// CA, or none, fails the connect when SSL_VERIFY is ON or not given (the link checks
// unless told OFF), and connects when it is OFF.
class TlsKeys : public ApiTest {
protected:
    const TestLink &link() const override { return kTlsLink; }
    // Many connects under a sanitizer on a loaded machine may outlast any lifetime.
    void configure(SqlServerConfig &aConfig) const override { aConfig.mLifetimeMs = kSrvNoLifetime; }

    // A connection by aText on a connection of its own: with aFailure "" it connects,
    // reads t and disconnects; otherwise it fails with a record that starts with aFailure,
    // which is returned.
    std::string expectConnect(const std::string &aText, const std::string &aFailure)
    {
        SQLHDBC sDbc = nullptr;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, mEnv, &sDbc), SQL_SUCCESS);
        SQLRETURN sRc = SQLDriverConnect(sDbc, nullptr, text(aText.c_str()), SQL_NTS, nullptr, 0, nullptr,
                                         SQL_DRIVER_NOPROMPT);
        const std::string sDiag = diagOf(SQL_HANDLE_DBC, sDbc);
        if (aFailure.empty()) {
            EXPECT_EQ(sRc, SQL_SUCCESS) << sDiag;
            EXPECT_EQ(bOf(sDbc), "one");
            EXPECT_EQ(SQLDisconnect(sDbc), SQL_SUCCESS);
        } else {
            EXPECT_EQ(sRc, SQL_ERROR);
            EXPECT_EQ(sDiag.rfind(aFailure, 0), 0u) << sDiag;
        }
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, sDbc), SQL_SUCCESS);
        return sDiag;
    }
};

TEST_F(TlsKeys, VerifyOnNeedsTheServersCaAndVerifyOffDoesNot)
{
    const TlsFiles &sFiles = linkPki().files();
    const std::string sServer = "CONNTYPE=6;" + hostPortKeys(*mServer, 0) + "UID=sys;PWD=manager;";
    const struct {
        const char *mName;
        std::string mKeys;
        bool        mConnects;
    } kCases[] = {
        {"the CA, verified", "SSL_CA=" + sFiles.mCa + ";SSL_VERIFY=ON;", true},
        {"the CA's directory, verified", "SSL_CAPATH=" + sFiles.mCaPath + ";SSL_VERIFY=ON;", true},
        {"a wrong CA, verified", "SSL_CA=" + sFiles.mOtherCa + ";SSL_VERIFY=ON;", false},
        {"no CA, verified", "SSL_VERIFY=ON;", false},
        {"a wrong CA, not verified", "SSL_CA=" + sFiles.mOtherCa + ";SSL_VERIFY=OFF;", true},
        {"no CA, not verified", "SSL_VERIFY=OFF;", true},
        {"a wrong CA, SSL_VERIFY not given", "SSL_CA=" + sFiles.mOtherCa + ";", false},
        {"the CA, SSL_VERIFY not given", "SSL_CA=" + sFiles.mCa + ";", true},
    };
    for (const auto &sCase : kCases) {
        SCOPED_TRACE(sCase.mName);
        const std::string sDiag =
            expectConnect(sServer + sCase.mKeys, sCase.mConnects ? "" : "08S01 SSL link failure. SSL handshake failed");
        if (!sCase.mConnects) {
            EXPECT_NE(sDiag.find("certificate verify failed"), std::string::npos) << sDiag;
        }
    }
}

// SSL_VERIFY's words, in any case: OFF, NO, N, FALSE, F and 0 turn the check off; ON,
// YES, Y, TRUE, T and 1 keep it. Not given, every connect of a handle checks, a connect
// after the handle's first one too. The server lives as long as the case, however slow
// the machine.
class TlsVerify : public TlsKeys {
protected:
    void configure(SqlServerConfig &aConfig) const override { aConfig.mLifetimeMs = kSrvNoLifetime; }
};

TEST_F(TlsVerify, EveryWordOfTheKeyAndEveryConnectOfAHandle)
{
    const TlsFiles   &sFiles = linkPki().files();
    const std::string sServer = "CONNTYPE=6;" + hostPortKeys(*mServer, 0) + "UID=sys;PWD=manager;";
    const std::string sWrongCa = sServer + "SSL_CA=" + sFiles.mOtherCa + ";";
    const std::string sRefused = "08S01 SSL link failure. SSL handshake failed";
    for (const char *sWord : {"off", "No", "n", "FALSE", "f", "0"}) {
        SCOPED_TRACE(sWord);
        expectConnect(sWrongCa + "SSL_VERIFY=" + sWord + ";", "");
    }
    for (const char *sWord : {"on", "Yes", "y", "TRUE", "t", "1"}) {
        SCOPED_TRACE(sWord);
        expectConnect(sWrongCa + "SSL_VERIFY=" + sWord + ";", sRefused);
    }
    SQLHDBC sDbc = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, mEnv, &sDbc), SQL_SUCCESS);
    for (const auto &[sCa, sConnects] : {std::pair{sFiles.mCa, true}, std::pair{sFiles.mOtherCa, false}}) {
        const std::string sText = sServer + "SSL_CA=" + sCa + ";";
        SQLRETURN         sRc =
            SQLDriverConnect(sDbc, nullptr, text(sText.c_str()), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
        EXPECT_EQ(sRc, sConnects ? SQL_SUCCESS : SQL_ERROR) << sCa;
        EXPECT_EQ(diagOf(SQL_HANDLE_DBC, sDbc).rfind(sConnects ? std::string() : sRefused, 0), 0u)
            << diagOf(SQL_HANDLE_DBC, sDbc);
        if (SQL_SUCCEEDED(sRc)) {
            EXPECT_EQ(SQLDisconnect(sDbc), SQL_SUCCESS);
        }
    }
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, sDbc), SQL_SUCCESS);
}

// A server that wants the client's certificate: the connect shows one with SSL_CERT and
// SSL_KEY, or fails in the handshake (08S01); a key that does not match the certificate
// and a cipher list that names no cipher fail before it (HY000).
TEST_F(TlsKeys, ClientCertificatesAndCipherListsReachTheHandshake)
{
    const TlsFiles &sFiles = linkPki().files();
    SrvTlsConfig    sTls = tlsConfig(sFiles, sFiles.mServerCert);
    sTls.mClientCa = sFiles.mCa;
    auto sLayer = std::make_shared<SrvTlsLayer>(sTls);
    ASSERT_TRUE(sLayer->ok()) << sLayer->error();
    SqlServerConfig sConfig;
    sConfig.mInitSql = initSql();
    ZephSqlServer sServer(sConfig);
    SqlListenAt sWhere;
    sWhere.mTransport = SrvTransport::TLS;
    sWhere.mLayer = sLayer;
    ASSERT_TRUE(sServer.start({sWhere})) << sServer.error();
    const std::string sBase = "CONNTYPE=6;" + hostPortKeys(sServer, 0) + "UID=sys;PWD=manager;SSL_CA=" + sFiles.mCa +
                              ";SSL_VERIFY=ON;";
    const struct {
        const char *mName;
        std::string mKeys;
        std::string mFailure;  // the start of the record; "" connects
    } kCases[] = {
        {"the client's certificate", "SSL_CERT=" + sFiles.mClientCert + ";SSL_KEY=" + sFiles.mClientKey + ";", ""},
        {"the certificate and a cipher list",
         "SSL_CERT=" + sFiles.mClientCert + ";SSL_KEY=" + sFiles.mClientKey +
             ";SSL_CIPHER=ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256;",
         ""},
        {"no certificate", "", "08S01 SSL link failure. "},
        {"a key of another certificate", "SSL_CERT=" + sFiles.mClientCert + ";SSL_KEY=" + sFiles.mOtherKey + ";",
         "HY000 SSL operation failure. Failed to load a private key."},
        {"a cipher list naming none", "SSL_CERT=" + sFiles.mClientCert + ";SSL_KEY=" + sFiles.mClientKey +
                                          ";SSL_CIPHER=NO-SUCH-CIPHER;",
         "HY000 SSL operation failure. SSL error: "},
    };
    for (const auto &sCase : kCases) {
        SCOPED_TRACE(sCase.mName);
        (void)expectConnect(sBase + sCase.mKeys, sCase.mFailure);
    }
}

// A link of the wrong kind for the listener: plain TCP to the TLS listener, TLS to a TCP
// one. Each connect fails at once with the link's record instead of waiting out the login
// time-out, and the server serves the next connection.
TEST_F(TlsKeys, AConnectOfTheWrongLinkFailsAtOnce)
{
    SqlServerConfig sConfig;
    sConfig.mInitSql = initSql();
    ZephSqlServer sServer(sConfig);
    SqlListenAt   sTcp;
    std::string   sWhy;
    ASSERT_TRUE(listenTcp(&sTcp, &sWhy));
    ASSERT_TRUE(sServer.start({sTcp})) << sServer.error();
    // A login time-out far past kBound: a connect that waited it out crosses the bound
    // however slowly the machine runs, one that fails at once does not.
    const std::string kLongLogin = "LOGIN_TIMEOUT=600;";
    const struct {
        const char *mName;
        std::string mText;
        std::string mRecord;  // the start of the connection's record
    } kCases[] = {
        {"TCP to the TLS listener", "CONNTYPE=1;" + hostPortKeys(*mServer, 0) + "UID=sys;PWD=manager;" + kLongLogin,
         "08S01 Communication link failure"},
        {"TLS to a TCP listener",
         "CONNTYPE=6;" + hostPortKeys(sServer, 0) + "SSL_CA=" + linkPki().files().mCa + ";UID=sys;PWD=manager;" +
             kLongLogin,
         "08S01 SSL link failure. SSL handshake failed"},
    };
    for (const auto &sCase : kCases) {
        SCOPED_TRACE(sCase.mName);
        SQLHDBC sDbc = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, mEnv, &sDbc), SQL_SUCCESS);
        auto sStart = std::chrono::steady_clock::now();
        EXPECT_EQ(SQLDriverConnect(sDbc, nullptr, text(sCase.mText.c_str()), SQL_NTS, nullptr, 0, nullptr,
                                   SQL_DRIVER_NOPROMPT),
                  SQL_ERROR);
        EXPECT_LT(std::chrono::steady_clock::now() - sStart, kBound);
        EXPECT_EQ(diagOf(SQL_HANDLE_DBC, sDbc).rfind(sCase.mRecord, 0), 0u) << diagOf(SQL_HANDLE_DBC, sDbc);
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, sDbc), SQL_SUCCESS);
    }
    EXPECT_EQ(bOf(connect()), "one");
}

/* ---- the port from the environment ---- */

// Without PORT_NO each host-and-port link takes the port from its own variable: the
// server listens on TCP and on TLS, each case's variable names the listener of its link
// and the other two name the wrong one.
TEST_F(TlsKeys, EachLinkTakesThePortFromItsOwnVariable)
{
    SqlServerConfig sConfig;
    sConfig.mInitSql = initSql();
    ZephSqlServer sServer(sConfig);
    SqlListenAt   sTcp, sTls;
    std::string   sWhy;
    ASSERT_TRUE(listenTcp(&sTcp, &sWhy));
    ASSERT_TRUE(listenTls(&sTls, &sWhy)) << sWhy;
    ASSERT_TRUE(sServer.start({sTcp, sTls})) << sServer.error();
    const std::string sTcpPort = std::to_string(sServer.port(0));
    const std::string sTlsPort = std::to_string(sServer.port(1));
    const char *const kVariables[] = {"ZEPHALON_PORT_NO", "ZEPHALON_SSL_PORT_NO", "ZEPHALON_IB_PORT_NO"};
    const struct {
        const char *mKeys;
        size_t      mVariable;  // in kVariables
        bool        mTls;
    } kCases[] = {{"CONNTYPE=1;", 0, false}, {"CONNTYPE=6;SSL_VERIFY=ON;", 1, true}, {"CONNTYPE=8;", 2, false}};
    for (const auto &sCase : kCases) {
        SCOPED_TRACE(sCase.mKeys);
        for (size_t i = 0; i < 3; i++) {
            const bool sRight = i == sCase.mVariable;
            setenv(kVariables[i], (sRight == sCase.mTls ? sTlsPort : sTcpPort).c_str(), 1);
        }
        std::string sText = std::string(sCase.mKeys) + "SERVER=127.0.0.1;UID=sys;PWD=manager;" +
                            (sCase.mTls ? "SSL_CA=" + linkPki().files().mCa + ";" : "");
        SQLHDBC sDbc = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, mEnv, &sDbc), SQL_SUCCESS);
        EXPECT_EQ(SQLDriverConnect(sDbc, nullptr, text(sText.c_str()), SQL_NTS, nullptr, 0, nullptr,
                                   SQL_DRIVER_NOPROMPT),
                  SQL_SUCCESS)
            << diagOf(SQL_HANDLE_DBC, sDbc);
        EXPECT_EQ(bOf(sDbc), "one");
        EXPECT_EQ(SQLDisconnect(sDbc), SQL_SUCCESS);
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, sDbc), SQL_SUCCESS);
    }
    for (const char *sVariable : kVariables) {
        unsetenv(sVariable);
    }
}

/* ---- failover ---- */

// Each host-and-port link through its failover list, on a server of two listeners A and B
// of the link, A the primary server and B the alternate: with A stopped the connect goes
// on to B; with session failover, the session on A moves to B when A stops ("Failover
// success"), over the same link and its settings, and the next statement runs there.
TEST_F(TlsKeys, FailoverKeepsTheLinkAndItsSettings)
{
    for (const TestLink *sLink : {&kTcpLink, &kTlsLink, &kIbLink}) {
        SCOPED_TRACE(sLink->mName);
        SqlServerConfig sConfig;
        sConfig.mInitSql = initSql();
        ZephSqlServer sServer(sConfig);
        SqlListenAt   sA, sB;
        std::string   sWhy;
        ASSERT_TRUE(sLink->mListen(&sA, &sWhy) && sLink->mListen(&sB, &sWhy)) << sWhy;
        ASSERT_TRUE(sServer.start({sA, sB})) << sServer.error();
        const std::string sBase = sLink->mKeys(sServer, 0) +
                                  "UID=sys;PWD=manager;CONNECTION_RETRY_DELAY=0;ALTERNATE_SERVERS=(127.0.0.1:" +
                                  std::to_string(sServer.port(1)) + ");";
        SQLHDBC sDbc = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, mEnv, &sDbc), SQL_SUCCESS);
        ASSERT_TRUE(sServer.stopListener(0));
        EXPECT_EQ(SQLDriverConnect(sDbc, nullptr, text(sBase.c_str()), SQL_NTS, nullptr, 0, nullptr,
                                   SQL_DRIVER_NOPROMPT),
                  SQL_SUCCESS)
            << diagOf(SQL_HANDLE_DBC, sDbc);
        EXPECT_EQ(bOf(sDbc), "one");
        EXPECT_EQ(sServer.acceptCount(1), 1u);
        EXPECT_EQ(SQLDisconnect(sDbc), SQL_SUCCESS);

        ASSERT_TRUE(sServer.startListener(0));
        std::string sText = sBase + "SESSION_FAILOVER=1;";
        ASSERT_EQ(SQLDriverConnect(sDbc, nullptr, text(sText.c_str()), SQL_NTS, nullptr, 0, nullptr,
                                   SQL_DRIVER_NOPROMPT),
                  SQL_SUCCESS)
            << diagOf(SQL_HANDLE_DBC, sDbc);
        EXPECT_EQ(sServer.acceptCount(0), 1u);
        EXPECT_EQ(bOf(sDbc), "one");
        ASSERT_TRUE(sServer.stopListener(0));
        SQLHSTMT sStmt = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, sDbc, &sStmt), SQL_SUCCESS);
        EXPECT_EQ(SQLExecDirect(sStmt, text("SELECT b FROM t"), SQL_NTS), SQL_ERROR);
        EXPECT_EQ(diagOf(SQL_HANDLE_STMT, sStmt).rfind("HY000 Failover success", 0), 0u)
            << diagOf(SQL_HANDLE_STMT, sStmt);
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
        EXPECT_EQ(bOf(sDbc), "one");
        EXPECT_EQ(sServer.acceptCount(1), 2u);
        EXPECT_EQ(SQLDisconnect(sDbc), SQL_SUCCESS);
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, sDbc), SQL_SUCCESS);
    }
}

/* ---- the InfiniBand link's own keys ---- */

// The InfiniBand link runs through the stand-in library, which records the options set
// on its sockets: the link's latency and spin keys reach the socket the connect made.
class IbKeys : public ApiTest {
protected:
    const TestLink &link() const override { return kIbLink; }
};

TEST_F(IbKeys, TheLinkRunsThroughTheStandInWithItsOptions)
{
    void *sStandIn = dlopen("librdmacm.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(sStandIn, nullptr) << "the layer loaded no rsocket library";
    ASSERT_NE(dlsym(sStandIn, "zephRdmacmStandin"), nullptr) << "a real rsocket library was loaded";
    auto sOptions = reinterpret_cast<int (*)(int *, int)>(dlsym(sStandIn, "zephRdmacmStandinOptions"));
    auto sReset = reinterpret_cast<void (*)()>(dlsym(sStandIn, "zephRdmacmStandinReset"));
    ASSERT_NE(sOptions, nullptr);
    ASSERT_NE(sReset, nullptr);
    sReset();
    SQLHDBC sDbc = connect(";IB_LATENCY=1;IB_CONCHKSPIN=77");
    EXPECT_EQ(bOf(sDbc), "one");
    std::vector<int> sAll(4 * 256);
    const int        sCount = std::min(sOptions(sAll.data(), 256), 256);
    // (level, name, value) of the RDMA level, over every socket.
    std::vector<std::array<int, 3>> sRdma;
    for (int i = 0; i < sCount; i++) {
        if (sAll[(size_t)(4 * i + 1)] == 0x10000) {
            sRdma.push_back({sAll[(size_t)(4 * i + 1)], sAll[(size_t)(4 * i + 2)], sAll[(size_t)(4 * i + 3)]});
        }
    }
    EXPECT_EQ(sRdma, (std::vector<std::array<int, 3>>{{0x10000, 1000, 1}, {0x10000, 1001, 77}}));
    (void)dlclose(sStandIn);
}

// CTest runs this case again with no rsocket library on the library path, and with a
// stand-in that lacks a function (ZEPH_IB_STANDIN names the run): an InfiniBand connect
// fails with the record that names the InfiniBand library, the layer's reason after it,
// and TCP works all the same (the fixture's connection). A run with the whole stand-in,
// or where a real librdmacm.so resolves, has nothing to show.
class IbLibraryMissing : public ApiTest {
protected:
    void SetUp() override
    {
        const char *sRun = getenv("ZEPH_IB_STANDIN");
        if (sRun == nullptr) {
            GTEST_SKIP() << "this run loads the whole stand-in";
        }
        mRun = sRun;
        void *sReal = mRun == "none" ? dlopen("librdmacm.so", RTLD_NOW | RTLD_LOCAL) : nullptr;
        if (sReal != nullptr) {
            (void)dlclose(sReal);
            GTEST_SKIP() << "a real librdmacm.so resolves on this machine";
        }
        ApiTest::SetUp();
    }

    void TearDown() override
    {
        if (mEnv != nullptr) {
            ApiTest::TearDown();  // not when the case was skipped before the fixture's set-up
        }
    }

    std::string mRun;
};

TEST_F(IbLibraryMissing, AnInfiniBandConnectNamesTheLibraryThatFailed)
{
    const std::string sRecord = "HY000 Failed to load the InfiniBand socket library - ";
    const std::string sReason = mRun == "none" ? "Failed to open the rdmacm library. Error: librdmacm.so: "
                                               : "Failed to load functions from the rdmacm library. Error: ";
    SQLHDBC sDbc = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, mEnv, &sDbc), SQL_SUCCESS);
    const std::string sText = kIbLink.mKeys(*mServer, 0) + "UID=sys;PWD=manager";
    EXPECT_EQ(SQLDriverConnect(sDbc, nullptr, text(sText.c_str()), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
              SQL_ERROR);
    const std::string sDiag = diagOf(SQL_HANDLE_DBC, sDbc);
    EXPECT_EQ(sDiag.substr(0, sRecord.size() + sReason.size()), sRecord + sReason) << sDiag;
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, sDbc), SQL_SUCCESS);
    EXPECT_EQ(bOf(mDbc), "one");
}

}  // namespace
}  // namespace zeph::test
