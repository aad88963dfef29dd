// Executions through the exported names against the SQL test server, the stored rows read
// back from SQLite: bindings past the statement's markers (prepared, direct, deferred,
// arrays), markers left without a value in every form a server counts, texts whose
// markers the driver cannot count (identifiers, casts, trigger and procedure bodies), the
// processed-rows variable at every stop for data of a parameter array, the records of
// the call that ends an execution whose row failed before a stop for data, a deferred
// prepare the server refused, and arrays of parameters on statements that return result
// sets and on those that do not.
// Covers the driver modules ulnExecute, ulnPrepare, ulnParamProcess, ulnBind, ulnExecLob
// and ulnPutData.
#include "ul/ulc/ulc_test_statement.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "support/zephsrv/zephsrv_sql_codec.h"
#include "ul/ulc/ulcWide_text.h"

namespace {

using zeph::test::diagOf;
using zeph::test::diagCount;
using zeph::test::StatementTest;
using zeph::test::text;

constexpr SQLINTEGER kDeferPrepares = DEFER_PREPARES;

// How the statement reaches the server.
enum class Route { Direct, Prepared, Deferred };

class Execute : public StatementTest {
protected:
    std::string initSql() const override
    {
        return "CREATE TABLE t (a INTEGER PRIMARY KEY, b VARCHAR(20), c VARCHAR(20));"
               "CREATE TABLE q (id INTEGER PRIMARY KEY, c CLOB);"
               "INSERT INTO q VALUES (2, 'two');"
               "CREATE TABLE p (a INTEGER, b VARCHAR(20));"
               "CREATE TABLE b (a INTEGER, c VARCHAR(20));";
    }

    // The requests that prepare or execute a statement the server has read so far.
    std::vector<uint32_t> executionRequests() const
    {
        std::vector<uint32_t> sCounts;
        for (uint8_t sOp : {zeph::test::sql::kOpPrepare, zeph::test::sql::kOpPrepareByCID,
                            zeph::test::sql::kOpExecuteV2, zeph::test::sql::kOpParamDataInListV2}) {
            sCounts.push_back(mServer->opCount(sOp));
        }
        return sCounts;
    }

    // Request messages the server has read since the last clearMessageLog(), and of them
    // those that carry an execution.
    std::pair<size_t, size_t> messagesAndExecutions() const
    {
        std::vector<std::string> sLog = mServer->messageLog();
        size_t                   sExecutions = 0;
        for (const std::string &sMessage : sLog) {
            if (sMessage.find("ExecuteV2") != std::string::npos ||
                sMessage.find("ParamDataInListV2") != std::string::npos) {
                sExecutions++;
            }
        }
        return {sLog.size(), sExecutions};
    }

    // Parameters 1 (41) and 2 ('v') bound up to aMarkers, and parameter aMarkers + 1 left
    // over from earlier use of the handle, "abc" with aIndicator and the direction and types
    // given: its value and indicator in mKept, or, when aUnmapped, in a page the
    // application gives back before the call.
    void bindWithLeftover(SQLUSMALLINT aMarkers, SQLSMALLINT aDirection, SQLSMALLINT aCType, SQLSMALLINT aSqlType,
                          SQLLEN aIndicator, bool aUnmapped)
    {
        mKey = 41;
        std::strcpy(mValue, "v");
        if (aMarkers >= 1) {
            ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &mKey, 0, nullptr),
                      SQL_SUCCESS);
        }
        if (aMarkers >= 2) {
            ASSERT_EQ(SQLBindParameter(mStmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, mValue,
                                       sizeof(mValue), &mNts),
                      SQL_SUCCESS);
        }
        mKept = {"abc", aIndicator};
        const size_t sPageSize = (size_t)sysconf(_SC_PAGESIZE);
        void        *sPage = nullptr;
        Bound       *sBound = &mKept;
        if (aUnmapped) {
            sPage = mmap(nullptr, sPageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            ASSERT_NE(sPage, MAP_FAILED);
            sBound = new (sPage) Bound(mKept);
        }
        ASSERT_EQ(SQLBindParameter(mStmt, aMarkers + 1, aDirection, aCType, aSqlType, 10, 0, sBound->mValue,
                                   sizeof(sBound->mValue), &sBound->mIndicator),
                  SQL_SUCCESS);
        if (sPage != nullptr) {
            ASSERT_EQ(munmap(sPage, sPageSize), 0);
        }
    }

    struct Bound {
        char   mValue[16];
        SQLLEN mIndicator;
    };
    SQLINTEGER mKey = 41;
    char       mValue[8] = "v";
    SQLLEN     mNts = SQL_NTS;
    Bound      mKept = {"abc", SQL_NTS};

    // One execution of aSql (two markers) with aBound parameters bound over aRows rows: the
    // values stored, or a failure that stores nothing and, where the driver counts the
    // markers itself (aCertain, the prepare's reply, or the reply awaited for a text it
    // cannot count with parameters bound), sends no execution.
    void runMarkerCase(const char *aSql, bool aCertain, Route aRoute, SQLULEN aRows, SQLUSMALLINT aBound)
    {
        renewStatement();
        setStmtAttr(kDeferPrepares, (SQLPOINTER)(uintptr_t)(aRoute == Route::Deferred ? 1 : 0));
        setStmtAttr(SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)(uintptr_t)aRows);
        SQLINTEGER sKeys[3] = {31, 32, 33};
        char       sTexts[3][8] = {"colon", "colon", "colon"};
        SQLLEN     sNts[3] = {SQL_NTS, SQL_NTS, SQL_NTS};
        SQLINTEGER sPast[3] = {99, 99, 99};
        if (aBound >= 1) {
            ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, sKeys, 0, nullptr),
                      SQL_SUCCESS);
        }
        if (aBound >= 2) {
            ASSERT_EQ(SQLBindParameter(mStmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, sTexts, 8, sNts),
                      SQL_SUCCESS);
        }
        if (aBound >= 3) {
            ASSERT_EQ(SQLBindParameter(mStmt, 3, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, sPast, 0, nullptr),
                      SQL_SUCCESS);
        }
        if (aRoute != Route::Direct) {
            ASSERT_EQ(SQLPrepare(mStmt, text(aSql), SQL_NTS), SQL_SUCCESS) << stmtDiag();
        }
        if (aRoute == Route::Prepared) {
            SQLSMALLINT sCount = -1;
            EXPECT_EQ(SQLNumParams(mStmt, &sCount), SQL_SUCCESS);
            EXPECT_EQ(sCount, 2) << "the server's count";
        }
        mServer->clearMessageLog();
        SQLRETURN sRc = aRoute == Route::Direct ? SQLExecDirect(mStmt, text(aSql), SQL_NTS) : SQLExecute(mStmt);
        auto [sMessages, sExecutions] = messagesAndExecutions();
        // The text goes ahead of its execution, in an exchange of its own, only where the
        // driver cannot count its markers and parameters are bound.
        bool sAwaited = !aCertain && aRoute != Route::Prepared && aBound > 0;
        if (aBound >= 2) {
            EXPECT_EQ(sRc, SQL_SUCCESS) << stmtDiag();
            std::vector<std::string> sStored = {"31|colon", "32|colon", "33|colon"};
            sStored.resize(aRows);
            EXPECT_EQ(rows("SELECT a, b FROM p ORDER BY a"), sStored);
            EXPECT_EQ(sMessages, sAwaited ? 2u : 1u);
            EXPECT_EQ(sExecutions, 1u);
        } else {
            bool sDriverCounts = aCertain || aRoute == Route::Prepared || sAwaited;
            EXPECT_EQ(sRc, SQL_ERROR);
            EXPECT_EQ(stmtDiag().substr(0, 5), sDriverCounts ? "07002" : "07001") << stmtDiag();
            EXPECT_EQ(rows("SELECT a, b FROM p"), std::vector<std::string>{});
            if (sDriverCounts) {
                EXPECT_EQ(sExecutions, 0u) << "nothing of the execution was sent";
                EXPECT_EQ(sMessages, sAwaited ? 1u : 0u) << "the text alone, where the server counted";
            } else {
                EXPECT_EQ(sExecutions, 1u) << "the server judged";
                EXPECT_EQ(sMessages, 1u) << "nothing bound: the text went with its execution";
            }
        }
        run("DELETE FROM p");
    }
};

/* ---- bindings past the statement's markers ---- */

// Parameter 2 as an earlier text left it, each a binding the statements below could not
// take: their execution must run as if it were not there.
struct Leftover {
    const char *mName;
    SQLSMALLINT mCType;
    SQLSMALLINT mSqlType;
    const char *mValue;
    SQLLEN      mIndicator;
};


struct TextCase {
    const char *mName;
    SQLULEN     mRows;     // the parameter-set size
    bool        mMarker;   // one marker (parameter 1), else none
};

const char *nameOf(Route aRoute)
{
    return aRoute == Route::Direct ? "direct" : aRoute == Route::Prepared ? "prepared" : "deferred prepare";
}

TEST_F(Execute, BindingsPastTheStatementsMarkersAreNeitherConvertedNorSent)
{
    const Leftover kLeftovers[] = {
        {"at execution", SQL_C_CHAR, SQL_VARCHAR, "", SQL_DATA_AT_EXEC},
        {"a LOB in autocommit", SQL_C_BINARY, SQL_BLOB, "abc", 3},
        {"-32768 as SMALLINT", SQL_C_CHAR, SQL_SMALLINT, "-32768", SQL_NTS},
        {"abc as INTEGER", SQL_C_CHAR, SQL_INTEGER, "abc", SQL_NTS},
    };
    // A question mark in a literal or a comment is no marker.
    const TextCase kTexts[] = {
        {"one marker", 1, true},
        {"one marker, a 3-row array", 3, true},
        {"no marker", 1, false},
    };
    SQLINTEGER sKey = 100;
    for (const Leftover &sLeftover : kLeftovers) {
        for (const TextCase &sText : kTexts) {
            for (Route sRoute : {Route::Direct, Route::Prepared, Route::Deferred}) {
                SCOPED_TRACE(std::string(sLeftover.mName) + ", " + sText.mName + ", " + nameOf(sRoute));
                renewStatement();
                if (sRoute == Route::Deferred) {
                    setStmtAttr(kDeferPrepares, (SQLPOINTER)1);
                }
                SQLINTEGER   sKeys[3];
                char         sValues[3][16];
                SQLLEN       sIndicators[3];
                SQLUSMALLINT sStatus[3] = {9, 9, 9};
                SQLULEN      sProcessed = 99;
                for (int r = 0; r < 3; r++) {
                    sKeys[r] = sKey + r;
                    snprintf(sValues[r], sizeof(sValues[r]), "%s", sLeftover.mValue);
                    sIndicators[r] = sLeftover.mIndicator;
                }
                setStmtAttr(SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)(uintptr_t)sText.mRows);
                setStmtAttr(SQL_ATTR_PARAM_STATUS_PTR, sStatus);
                setStmtAttr(SQL_ATTR_PARAMS_PROCESSED_PTR, &sProcessed);
                ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, sKeys, 0,
                                           nullptr),
                          SQL_SUCCESS);
                ASSERT_EQ(SQLBindParameter(mStmt, 2, SQL_PARAM_INPUT, sLeftover.mCType, sLeftover.mSqlType, 10, 0,
                                           sValues, sizeof(sValues[0]), sIndicators),
                          SQL_SUCCESS);
                std::string sSql = sText.mMarker ? "INSERT INTO t (a, b) VALUES (?, 'one?') /* ? */"
                                                 : "INSERT INTO t (a, b) VALUES (" + std::to_string(sKey) + ", 'none')";
                EXPECT_EQ(execute(sSql.c_str(), sRoute == Route::Direct), SQL_SUCCESS) << stmtDiag();

                std::vector<std::string> sExpected;
                SQLULEN sStored = sText.mMarker ? sText.mRows : 1;
                for (SQLULEN r = 0; r < sStored; r++) {
                    sExpected.push_back(std::to_string(sKey + (SQLINTEGER)r) + (sText.mMarker ? "|one?" : "|none"));
                }
                EXPECT_EQ(rows("SELECT a, b FROM t ORDER BY a"), sExpected);
                if (sText.mMarker) {
                    EXPECT_EQ(sProcessed, sText.mRows);
                    for (SQLULEN r = 0; r < sText.mRows; r++) {
                        EXPECT_EQ(sStatus[r], SQL_PARAM_SUCCESS) << "row " << r + 1;
                    }
                }
                run("DELETE FROM t");
                sKey += 10;
            }
        }
    }
}

/* ---- every marker of an execution gets a value ---- */

// Texts of two markers in the forms a server counts, run directly, deferred and prepared,
// one row or an array of three, with none, one, both or three parameters bound: the bound
// values are stored, or the call fails and stores nothing; never NULL under success.
// Where the driver's count is certain (question marks alone, outside the quotes and
// comments every server reads alike) or the prepare's reply counted the markers, it
// refuses with 07002 and sends no execution. A text a server may count otherwise (named
// and numbered markers, '@x', '$x', '#x', casts, question marks or colons in identifiers
// a server may read otherwise) with parameters bound goes ahead of its execution, and the
// reply's count is judged so; with nothing bound it goes with its execution and the
// server refuses the missing values, as 07001 (the code the driver's map gives for it).
TEST_F(Execute, AnExecutionStoresEveryBoundValueOrFailsWithoutStoring)
{
    struct Text {
        const char *mSql;
        bool        mCertain;  // the driver's count is certain
    };
    const Text kTexts[] = {
        {"INSERT INTO p VALUES (?, ?)", true},
        {"INSERT INTO p VALUES (:x, :y)", false},
        {"INSERT INTO p VALUES (:1, :2)", false},
        {"INSERT INTO p VALUES (@x, @y)", false},
        {"INSERT INTO p VALUES ($x, $y)", false},
        {"INSERT INTO p VALUES (?, :2) -- :3 '@z'", false},
        {"INSERT INTO p (a, b) SELECT ?, ? AS [x:y]", false},
        {"INSERT INTO p (a, b) SELECT ? AS [done?], ?", false},
        {"INSERT INTO p (a, b) SELECT ? AS `x:y`, ?", false},
        {"INSERT INTO p (a, b) SELECT ? AS `why?`, ? AS [it's]", false},
        {"INSERT INTO p VALUES (?::int, ?)", false},
        {"INSERT INTO p VALUES (?, #y)", false},
        {"INSERT INTO p (a, b) SELECT ? AS \"x:y?\", ? -- :z [w?] @v `u", true},
        {"INSERT INTO p VALUES (? /* ? :z $1 [x */, ?) -- ?", true},
        {"INSERT INTO p (a, b) SELECT ?, ? WHERE 'a:b?[' <> '@c`'", true},
    };
    for (const Text &sText : kTexts) {
        for (Route sRoute : {Route::Direct, Route::Deferred, Route::Prepared}) {
            for (SQLULEN sRows : {1, 3}) {
                for (SQLUSMALLINT sBound : {0, 1, 2, 3}) {
                    SCOPED_TRACE(std::string(sText.mSql) + ", " + nameOf(sRoute) + ", " + std::to_string(sRows) +
                                 " row(s), " + std::to_string(sBound) + " bound");
                    runMarkerCase(sText.mSql, sText.mCertain, sRoute, sRows, sBound);
                }
            }
        }
    }
}

// A direct execution whose one marker is unbound, or was bound and then reset, fails and
// stores nothing; so does a deferred one.
TEST_F(Execute, AnExecutionOfAnUnboundMarkerFailsWithoutStoring)
{
    struct Text {
        const char *mSql;
        const char *mState;  // the driver's own refusal, or the server's
    };
    for (const Text &sText : {Text{"INSERT INTO p (a) VALUES (?)", "07002"}, Text{"INSERT INTO p (a) VALUES (:1)", "07001"}}) {
        const char *sSql = sText.mSql;
        for (Route sRoute : {Route::Direct, Route::Deferred}) {
            for (bool sReset : {false, true}) {
                SCOPED_TRACE(std::string(sSql) + ", " + nameOf(sRoute) + (sReset ? ", bound and reset" : ", unbound"));
                renewStatement();
                setStmtAttr(kDeferPrepares, (SQLPOINTER)(uintptr_t)(sRoute == Route::Deferred ? 1 : 0));
                SQLINTEGER sKey = 7;
                if (sReset) {
                    ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &sKey, 0,
                                               nullptr),
                              SQL_SUCCESS);
                    ASSERT_EQ(SQLFreeStmt(mStmt, SQL_RESET_PARAMS), SQL_SUCCESS);
                }
                EXPECT_EQ(execute(sSql, sRoute == Route::Direct), SQL_ERROR);
                EXPECT_EQ(stmtDiag().substr(0, 5), sText.mState) << stmtDiag();
                EXPECT_EQ(rows("SELECT a FROM p"), std::vector<std::string>{});
            }
        }
    }
}

// Texts whose markers the driver cannot count for certain, each with one real marker or
// none: identifiers in brackets or backticks holding a colon or a question mark, casts
// (of markers in every form, to types named in several words, and one that its CAST form
// refuses), a trigger body naming the new row, a trigger or procedure body naming a
// variable. Run directly (narrow and wide), deferred and prepared, with nothing bound, the real marker
// bound, or one parameter more: every text reaches the server, which runs it with its
// markers' values or refuses it and keeps nothing. The driver's own 07002 comes only from the
// prepared statement's count; the server's refusal of a missing value is 07001.
TEST_F(Execute, ATextTheDriverCannotCountIsJudgedByTheServer)
{
    enum class Call { Direct, DirectWide, Deferred, Prepared };
    struct Text {
        const char              *mSql;
        SQLSMALLINT              mMarkers;  // as the server counts them
        const char              *mRefusal;  // the server's refusal of the text itself; nullptr: it runs
        const char              *mThen;     // run after the call, whatever its outcome
        std::vector<std::string> mRan;      // p afterwards, when the text ran
        std::vector<std::string> mNotRan;   // p afterwards, when it did not
    };
    const Text kTexts[] = {
        {"INSERT INTO p (a, b) SELECT ?, c AS [x:y] FROM t", 1, nullptr, "", {"41|seed"}, {}},
        {"INSERT INTO p (a, b) SELECT ?, c AS [done?] FROM t", 1, nullptr, "", {"41|seed"}, {}},
        {"INSERT INTO p (a, b) SELECT ?, c AS `x:y` FROM t", 1, nullptr, "", {"41|seed"}, {}},
        {"INSERT INTO p (a, b) SELECT ?::int, c FROM t", 1, nullptr, "", {"41|seed"}, {}},
        {"INSERT INTO p (a, b) SELECT ?::numeric(10, 2), c::varchar(5) FROM t", 1, nullptr, "", {"41|seed"}, {}},
        {"INSERT INTO p (a, b) SELECT $1::numeric(10,2), c::character varying(5) FROM t", 1, nullptr, "", {"41|seed"},
         {}},
        {"INSERT INTO p (a, b) SELECT @a::int, c::char varying(5) FROM t", 1, nullptr, "", {"41|seed"}, {}},
        {"INSERT INTO p (a, b) SELECT ?1::double precision, c FROM t", 1, nullptr, "", {"41|seed"}, {}},
        {"INSERT INTO p (a, b) SELECT ?, '{1,2}'::varchar(5)[] FROM t", 1, "42000", "", {}, {}},
        {"INSERT INTO p (a, b) SELECT ?, c FROM t AS [t?] WHERE [t?].c = 'seed'", 1, nullptr, "", {"41|seed"}, {}},
        {"CREATE TRIGGER tr AFTER INSERT ON p BEGIN UPDATE p SET b = :new.a || '!' WHERE a = :NEW.a; END",
         0, nullptr, "INSERT INTO p (a) VALUES (5)", {"5|5!"}, {"5|NULL"}},
        {"CREATE TRIGGER tr AFTER INSERT ON p BEGIN UPDATE p SET b = :v; END", 0, "HY000",
         "INSERT INTO p (a) VALUES (5)", {}, {"5|NULL"}},
        {"CREATE PROCEDURE pr (v IN INTEGER) AS BEGIN INSERT INTO p VALUES (:v, 'body'); END", 0, "42000", "", {},
         {}},
    };
    run("INSERT INTO t VALUES (1, 'x', 'seed')");
    for (const Text &sText : kTexts) {
        for (Call sCall : {Call::Direct, Call::DirectWide, Call::Deferred, Call::Prepared}) {
            for (SQLSMALLINT sBound : {0, 1, 2}) {
                SCOPED_TRACE(std::string(sText.mSql) + ", call " + std::to_string((int)sCall) + ", " +
                             std::to_string(sBound) + " bound");
                renewStatement();
                setStmtAttr(kDeferPrepares, (SQLPOINTER)(uintptr_t)(sCall == Call::Deferred ? 1 : 0));
                SQLINTEGER sValues[2] = {41, 42};
                for (SQLUSMALLINT p = 1; p <= sBound; p++) {
                    ASSERT_EQ(SQLBindParameter(mStmt, p, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                                               &sValues[p - 1], 0, nullptr),
                              SQL_SUCCESS);
                }
                SQLRETURN sRc = SQL_SUCCESS;
                if (sCall == Call::Prepared || sCall == Call::Deferred) {
                    sRc = SQLPrepare(mStmt, text(sText.mSql), SQL_NTS);
                }
                if (sCall == Call::Prepared && sText.mRefusal == nullptr) {
                    SQLSMALLINT sCount = -1;
                    EXPECT_EQ(SQLNumParams(mStmt, &sCount), SQL_SUCCESS);
                    EXPECT_EQ(sCount, sText.mMarkers) << "the server's count";
                }
                std::vector<uint32_t> sBefore = executionRequests();
                if (sCall == Call::Direct) {
                    sRc = SQLExecDirect(mStmt, text(sText.mSql), SQL_NTS);
                } else if (sCall == Call::DirectWide) {
                    std::vector<SQLWCHAR> sWide = zeph::test::wide(sText.mSql);
                    sRc = SQLExecDirectW(mStmt, sWide.data(), SQL_NTS);
                } else if (SQL_SUCCEEDED(sRc)) {
                    sRc = SQLExecute(mStmt);
                }
                bool sRuns = sText.mRefusal == nullptr && sBound >= sText.mMarkers;
                if (sRuns) {
                    EXPECT_EQ(sRc, SQL_SUCCESS) << stmtDiag();
                } else {
                    const char *sState = sText.mRefusal != nullptr ? sText.mRefusal
                                         : sCall == Call::Prepared ? "07002"
                                                                   : "07001";
                    EXPECT_EQ(sRc, SQL_ERROR);
                    EXPECT_EQ(stmtDiag().substr(0, 5), sState) << stmtDiag();
                }
                if (sCall != Call::Prepared) {
                    EXPECT_NE(executionRequests(), sBefore) << "the text reached the server";
                }
                if (*sText.mThen != '\0') {
                    run(sText.mThen);
                }
                EXPECT_EQ(rows("SELECT a, b FROM p ORDER BY a"), sRuns ? sText.mRan : sText.mNotRan);
                run("DROP TRIGGER IF EXISTS tr");
                run("DELETE FROM p");
            }
        }
    }
}

/* ---- bindings past the server's markers where the driver cannot count ---- */

// A statement handle used before, its parameters not reset: the markers of the text
// bound, and one parameter more left over from the earlier use, of a kind the text could
// not take. Texts whose markers the driver cannot count for certain, beside two it can,
// run directly (narrow and wide), deferred and prepared, in autocommit and manual commit:
// each stores its row without asking for anything, the leftover is neither read nor
// written (a buffer the application has unmapped is not touched), and the transaction
// ends. The text of an uncertain count goes one exchange ahead of its execution; every
// other execution is one message.
TEST_F(Execute, BindingsPastTheServersMarkersTakeNoPartWhereTheDriverCannotCount)
{
    enum class Call { Direct, DirectWide, Deferred, Prepared };
    struct Text {
        const char              *mSql;
        SQLUSMALLINT             mMarkers;  // as the server counts them
        bool                     mCertain;  // as the driver counts them
        std::vector<std::string> mStored;   // b afterwards
        const char              *mThen;     // run after the call, before b is read
    };
    const Text kTexts[] = {
        {"INSERT INTO b (a, c) VALUES (?, ?)", 2, true, {"41|v"}, ""},
        {"INSERT INTO b (a, c) VALUES (:a, :c)", 2, false, {"41|v"}, ""},
        {"INSERT INTO b (a, c) VALUES (@a, @c)", 2, false, {"41|v"}, ""},
        {"INSERT INTO b (a, c) VALUES ($a, $c)", 2, false, {"41|v"}, ""},
        {"INSERT INTO b (a, c) VALUES (:1, :2)", 2, false, {"41|v"}, ""},
        {"INSERT INTO b (a, c) VALUES (?::int, ?)", 2, false, {"41|v"}, ""},
        {"INSERT INTO b (a, c) VALUES (?, #x)", 2, false, {"41|v"}, ""},
        {"INSERT INTO b (a, c) SELECT ?, ? AS [x:y]", 2, false, {"41|v"}, ""},
        {"INSERT INTO b (a, c) SELECT ? AS `why?`, ?", 2, false, {"41|v"}, ""},
        {"INSERT INTO b (a, c) SELECT 7 AS [a:b], '25.5'::varchar", 0, false, {"7|25.5"}, ""},
        {"INSERT INTO b (a, c) VALUES (7, 'none')", 0, true, {"7|none"}, ""},
        {"CREATE TRIGGER tr AFTER INSERT ON b BEGIN UPDATE b SET c = :new.a || '!' WHERE a = :NEW.a; END", 0,
         false, {"5|5!"}, "INSERT INTO b (a) VALUES (5)"},
    };
    struct Leftover {
        const char *mName;
        SQLSMALLINT mDirection;
        SQLSMALLINT mCType;
        SQLSMALLINT mSqlType;
        SQLLEN      mIndicator;
        bool        mUnmapped;  // value and indicator in a page unmapped before the call
    };
    const Leftover kLeftovers[] = {
        {"'abc' as INTEGER", SQL_PARAM_INPUT, SQL_C_CHAR, SQL_INTEGER, SQL_NTS, false},
        {"a BLOB", SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BLOB, 3, false},
        {"a CLOB", SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CLOB, SQL_NTS, false},
        {"at execution", SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, SQL_DATA_AT_EXEC, false},
        {"output", SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, 1234, false},
        {"input/output", SQL_PARAM_INPUT_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, SQL_NTS, false},
        {"unmapped", SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, SQL_NTS, true},
    };
    for (SQLULEN sAutocommit : {SQL_AUTOCOMMIT_ON, SQL_AUTOCOMMIT_OFF}) {
        ASSERT_EQ(SQLSetConnectAttr(mDbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)(uintptr_t)sAutocommit, 0), SQL_SUCCESS);
        for (const Text &sText : kTexts) {
            for (const Leftover &sLeftover : kLeftovers) {
                for (Call sCall : {Call::Direct, Call::DirectWide, Call::Deferred, Call::Prepared}) {
                    SCOPED_TRACE(std::string(sText.mSql) + ", " + sLeftover.mName + " left over, call " +
                                 std::to_string((int)sCall) + ", autocommit " + std::to_string(sAutocommit));
                    renewStatement();
                    setStmtAttr(kDeferPrepares, (SQLPOINTER)(uintptr_t)(sCall == Call::Deferred ? 1 : 0));
                    ASSERT_NO_FATAL_FAILURE(bindWithLeftover(sText.mMarkers, sLeftover.mDirection, sLeftover.mCType,
                                                             sLeftover.mSqlType, sLeftover.mIndicator,
                                                             sLeftover.mUnmapped));
                    if (sCall == Call::Deferred || sCall == Call::Prepared) {
                        ASSERT_EQ(SQLPrepare(mStmt, text(sText.mSql), SQL_NTS), SQL_SUCCESS) << stmtDiag();
                    }
                    mServer->clearMessageLog();
                    SQLRETURN sRc = SQL_ERROR;
                    if (sCall == Call::Direct) {
                        sRc = SQLExecDirect(mStmt, text(sText.mSql), SQL_NTS);
                    } else if (sCall == Call::DirectWide) {
                        std::vector<SQLWCHAR> sWide = zeph::test::wide(sText.mSql);
                        sRc = SQLExecDirectW(mStmt, sWide.data(), SQL_NTS);
                    } else {
                        sRc = SQLExecute(mStmt);
                    }
                    EXPECT_EQ(sRc, SQL_SUCCESS) << stmtDiag();
                    auto [sMessages, sExecutions] = messagesAndExecutions();
                    EXPECT_EQ(sMessages, !sText.mCertain && sCall != Call::Prepared ? 2u : 1u);
                    EXPECT_EQ(sExecutions, 1u);
                    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, SQL_COMMIT), SQL_SUCCESS) << diagOf(SQL_HANDLE_DBC, mDbc);
                    if (*sText.mThen != '\0') {
                        run(sText.mThen);
                        EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, SQL_COMMIT), SQL_SUCCESS) << diagOf(SQL_HANDLE_DBC, mDbc);
                    }
                    EXPECT_EQ(rows("SELECT a, c FROM b ORDER BY a"), sText.mStored);
                    if (!sLeftover.mUnmapped) {
                        EXPECT_STREQ(mKept.mValue, "abc");
                        EXPECT_EQ(mKept.mIndicator, sLeftover.mIndicator);
                    }
                    run("DROP TRIGGER IF EXISTS tr");
                    run("DELETE FROM b");
                    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, SQL_COMMIT), SQL_SUCCESS) << diagOf(SQL_HANDLE_DBC, mDbc);
                }
            }
        }
    }
}

/* ---- a deferred prepare the server refused ---- */

// DEFER_PREPARES on, the text's parameters 1 and 2 bound and parameter 3 left over from
// earlier use of the handle (a value the text could not take, or in a page the
// application has unmapped); the server refuses the deferred prepare (a table it does not
// have, a syntax error), the text's markers counted by the driver or by the server alone.
// Every later call that needs the statement (SQLExecute, SQLNumParams) sends the text
// again and reports the server's error again, alone: no message carries an execution
// without the prepare it runs, and the leftover is never read. Once the missing table
// exists the same text runs. Another text executed directly, or prepared in its place,
// runs as on a fresh handle. What each stores is read back beside the server.
TEST_F(Execute, ARefusedDeferredPrepareIsSentAgainByEveryCallThatNeedsIt)
{
    enum class Then { ExecuteAgain, NumParamsThenExecute, ExecDirectOther, PrepareOther };
    struct Text {
        const char *mSql;
        const char *mRecord;       // the server's refusal
        bool        mTableMissing; // runs once nosuch exists
    };
    const Text kTexts[] = {
        {"INSERT INTO nosuch (a, c) VALUES (?, ?)", "42S02 no such table: nosuch", true},
        {"INSERT INTO nosuch (a, c) VALUES (:a, :c)", "42S02 no such table: nosuch", true},
        {"INSERT INTO b (a, c) VALUS (?, ?)", "42000 near \"VALUS\": syntax error", false},
        {"INSERT INTO b (a, c) VALUS (:a, :c)", "42000 near \"VALUS\": syntax error", false},
    };
    // A message that executes names the statement prepared in it; after a refused
    // prepare none may come without one.
    auto expectNoExecutionWithoutItsPrepare = [&] {
        for (const std::string &sMessage : mServer->messageLog()) {
            bool sExecutes = sMessage.find("ExecuteV2") != std::string::npos ||
                             sMessage.find("ParamDataInListV2") != std::string::npos;
            EXPECT_TRUE(!sExecutes || sMessage.rfind("Prepare ", 0) == 0) << sMessage;
        }
    };
    for (const Text &sText : kTexts) {
        for (bool sUnmapped : {false, true}) {
            for (Then sThen : {Then::ExecuteAgain, Then::NumParamsThenExecute, Then::ExecDirectOther,
                               Then::PrepareOther}) {
                SCOPED_TRACE(std::string(sText.mSql) + (sUnmapped ? ", leftover unmapped" : ", leftover kept") +
                             ", then " + std::to_string((int)sThen));
                renewStatement();
                setStmtAttr(kDeferPrepares, (SQLPOINTER)1);
                ASSERT_NO_FATAL_FAILURE(
                    bindWithLeftover(2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_INTEGER, SQL_NTS, sUnmapped));
                ASSERT_EQ(SQLPrepare(mStmt, text(sText.mSql), SQL_NTS), SQL_SUCCESS) << stmtDiag();
                mServer->clearMessageLog();
                EXPECT_EQ(SQLExecute(mStmt), SQL_ERROR);
                EXPECT_EQ(records(), std::vector<std::string>{std::string("-1 ") + sText.mRecord});

                const std::vector<uint32_t> sBefore = executionRequests();
                bool                        sSameText = sThen == Then::ExecuteAgain || sThen == Then::NumParamsThenExecute;
                if (sThen == Then::NumParamsThenExecute) {
                    SQLSMALLINT sCount = -1;
                    EXPECT_EQ(SQLNumParams(mStmt, &sCount), SQL_ERROR);
                    EXPECT_EQ(records(), std::vector<std::string>{std::string("-1 ") + sText.mRecord});
                }
                if (sSameText) {
                    EXPECT_EQ(SQLExecute(mStmt), SQL_ERROR);
                    EXPECT_EQ(records(), std::vector<std::string>{std::string("-1 ") + sText.mRecord});
                    EXPECT_EQ(executionRequests()[0], sBefore[0] + (sThen == Then::ExecuteAgain ? 1 : 2))
                        << "the text went again with each call";
                    expectNoExecutionWithoutItsPrepare();
                    EXPECT_EQ(rows("SELECT a, c FROM b"), std::vector<std::string>{});
                    if (sText.mTableMissing) {
                        run("CREATE TABLE nosuch (a INTEGER, c VARCHAR(20))");
                        EXPECT_EQ(SQLExecute(mStmt), SQL_SUCCESS) << stmtDiag();
                        EXPECT_EQ(rows("SELECT a, c FROM nosuch"), std::vector<std::string>{"41|v"});
                        run("DROP TABLE nosuch");
                    }
                } else {
                    const char *sOther = "INSERT INTO b (a, c) VALUES (:a, :c)";
                    if (sThen == Then::ExecDirectOther) {
                        EXPECT_EQ(SQLExecDirect(mStmt, text("INSERT INTO b (a, c) VALUES (?, ?)"), SQL_NTS), SQL_SUCCESS)
                            << stmtDiag();
                    } else {
                        ASSERT_EQ(SQLPrepare(mStmt, text(sOther), SQL_NTS), SQL_SUCCESS) << stmtDiag();
                        EXPECT_EQ(SQLExecute(mStmt), SQL_SUCCESS) << stmtDiag();
                    }
                    EXPECT_EQ(rows("SELECT a, c FROM b"), std::vector<std::string>{"41|v"});
                }
                if (!sUnmapped) {
                    EXPECT_STREQ(mKept.mValue, "abc");
                    EXPECT_EQ(mKept.mIndicator, SQL_NTS);
                }
                run("DELETE FROM b");
            }
        }
    }
}

/* ---- arrays of parameters and result sets ---- */

// Two parameter sets for parameter 1 of aSql, 'foo' and 'barf', on a fresh statement,
// their statuses in mSetStatus: bound (their values at execution when aAtExec) unless the
// text has no marker, and the text prepared unless aRoute runs it directly.
class ArrayExecute : public Execute {
protected:
    void startTwoSets(const char *aSql, Route aRoute, bool aMarker, bool aAtExec)
    {
        renewStatement();
        setStmtAttr(kDeferPrepares, (SQLPOINTER)(uintptr_t)(aRoute == Route::Deferred ? 1 : 0));
        std::fill(mSetStatus, mSetStatus + 2, 9);
        setStmtAttr(SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)2);
        setStmtAttr(SQL_ATTR_PARAM_STATUS_PTR, mSetStatus);
        if (aMarker) {
            ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, mSetValues, 8,
                                       aAtExec ? mAtExecution : mNts),
                      SQL_SUCCESS);
        }
        if (aRoute != Route::Direct) {
            ASSERT_EQ(SQLPrepare(mStmt, text(aSql), SQL_NTS), SQL_SUCCESS) << stmtDiag();
        }
        mServer->clearMessageLog();
    }
    SQLRETURN executeBy(const char *aSql, Route aRoute)
    {
        return aRoute == Route::Direct ? SQLExecDirect(mStmt, text(aSql), SQL_NTS) : SQLExecute(mStmt);
    }
    // The rows the statement's query returns, by its first column, one row a string.
    std::vector<std::string> fetchFirstColumn()
    {
        std::vector<std::string> sRows;
        char                     sCell[32] = {};
        SQLLEN                   sLength = 0;
        while (SQLFetch(mStmt) == SQL_SUCCESS) {
            EXPECT_EQ(SQLGetData(mStmt, 1, SQL_C_CHAR, sCell, sizeof(sCell), &sLength), SQL_SUCCESS);
            sRows.push_back(sCell);
        }
        return sRows;
    }

    SQLUSMALLINT mSetStatus[2] = {9, 9};
    char         mSetValues[2][8] = {"foo", "barf"};
    SQLLEN       mNts[2] = {SQL_NTS, SQL_NTS};
    SQLLEN       mAtExecution[2] = {SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC};
};

// The server keeps one cursor per statement: a query executed with an array of
// parameters could only answer every set with the last set's rows. SQLGetInfo answers
// SQL_PAS_NO_SELECT, and such an execution is refused with HYC00 before any row goes,
// values bound or at execution, run directly, deferred or prepared. A text that begins
// with SELECT and whose markers the driver counts is refused before anything is sent; a
// text whose first word does not tell (WITH, VALUES), a row change with RETURNING, or a
// text whose markers only the server counts goes alone and is refused once the
// prepare's reply says it returns result sets. The statement then runs one set as usual.
TEST_F(ArrayExecute, AQueryWithAnArrayOfParametersIsRefusedBeforeAnyRowGoes)
{
    SQLUINTEGER sSelects = 0;
    ASSERT_EQ(SQLGetInfo(mDbc, SQL_PARAM_ARRAY_SELECTS, &sSelects, sizeof(sSelects), nullptr), SQL_SUCCESS);
    EXPECT_EQ(sSelects, (SQLUINTEGER)SQL_PAS_NO_SELECT);
    struct Text {
        const char              *mSql;
        bool                     mSentAlone;  // directly or deferred, the text goes before the refusal
        std::vector<std::string> mFooRows;    // its rows for the one set 'foo'
        std::vector<std::string> mStored = {};  // b after that set
    };
    const Text kTexts[] = {
        {"SELECT a FROM p WHERE b = ?", false, {"4", "6"}},
        {"SELECT a FROM p WHERE b = ? -- ?", false, {"4", "6"}},
        {"SELECT a FROM p WHERE b = :b", true, {"4", "6"}},
        {"WITH w AS (SELECT a, b FROM p) SELECT a FROM w WHERE b = ?", true, {"4", "6"}},
        {"VALUES (?)", true, {"foo"}},
        {"INSERT INTO b (a, c) VALUES (7, ?) RETURNING c", true, {"foo"}, {"7|foo"}},
    };
    run("INSERT INTO p VALUES (4, 'foo'), (5, 'barf'), (6, 'foo')");
    for (const Text &sText : kTexts) {
        for (Route sRoute : {Route::Direct, Route::Deferred, Route::Prepared}) {
            for (bool sAtExec : {false, true}) {
                SCOPED_TRACE(std::string(sText.mSql) + ", " + nameOf(sRoute) + (sAtExec ? ", at execution" : ""));
                ASSERT_NO_FATAL_FAILURE(startTwoSets(sText.mSql, sRoute, true, sAtExec));
                std::vector<uint32_t> sBefore = executionRequests();
                EXPECT_EQ(executeBy(sText.mSql, sRoute), SQL_ERROR);
                EXPECT_EQ(records(), std::vector<std::string>{"-1 HYC00 A statement that returns result sets cannot "
                                                              "be executed with an array of parameters."});
                bool                  sAlone = sText.mSentAlone && sRoute != Route::Prepared;
                std::vector<uint32_t> sAfter = executionRequests();
                EXPECT_EQ(sAfter[0] + sAfter[1], sBefore[0] + sBefore[1] + (sAlone ? 1 : 0)) << "prepares";
                EXPECT_EQ(sAfter[2], sBefore[2]) << "no execution";
                EXPECT_EQ(sAfter[3], sBefore[3]) << "no row";
                EXPECT_EQ(mServer->messageLog().size(), sAlone ? 1u : 0u);
                EXPECT_EQ(mSetStatus[0], 9);
                EXPECT_EQ(mSetStatus[1], 9);

                setStmtAttr(SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)1);
                ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, mSetValues, 8,
                                           mNts),
                          SQL_SUCCESS);
                ASSERT_EQ(executeBy(sText.mSql, sRoute), SQL_SUCCESS) << stmtDiag();
                EXPECT_EQ(fetchFirstColumn(), sText.mFooRows) << "the statement runs one set after";
                EXPECT_EQ(mSetStatus[0], SQL_PARAM_SUCCESS);
                EXPECT_EQ(rows("SELECT a, c FROM b"), sText.mStored);
                run("DELETE FROM b");
            }
        }
    }
    run("DELETE FROM p");
}

// Beside them, arrays that run: a text that changes rows and returns none runs every set,
// in one message when its text tells (INSERT, RETURNING only in a comment or a quote) and
// one exchange more when it does not (REPLACE) or only the server counts its markers (the
// one exchange its count takes, whatever its comment holds), values bound or at
// execution; a query without a marker runs once, whatever the parameter-set size.
TEST_F(ArrayExecute, AnArrayOfATextThatReturnsNoRowsRunsEverySet)
{
    struct Text {
        const char              *mSql;
        bool                     mMarker;
        size_t                   mMessages;  // run directly or deferred, values bound
        std::vector<std::string> mStored;    // b afterwards
        std::vector<std::string> mRows;      // the query's rows
    };
    const Text kTexts[] = {
        {"INSERT INTO b (a, c) SELECT a, b FROM p WHERE b = ?", true, 1, {"4|foo", "5|barf", "6|foo"}, {}},
        {"INSERT INTO b (a, c) SELECT a, b FROM p WHERE b = ? -- RETURNING a", true, 1,
         {"4|foo", "5|barf", "6|foo"}, {}},
        {"INSERT INTO b (a, c) SELECT a, 'returning' FROM p WHERE b = ?", true, 1,
         {"4|returning", "5|returning", "6|returning"}, {}},
        {"INSERT INTO b (a, c) SELECT a, b FROM p WHERE b = :b -- RETURNING a", true, 2,
         {"4|foo", "5|barf", "6|foo"}, {}},
        {"REPLACE INTO b (a, c) SELECT a, b FROM p WHERE b = ?", true, 2, {"4|foo", "5|barf", "6|foo"}, {}},
        {"SELECT a FROM p WHERE b = 'foo'", false, 1, {}, {"4", "6"}},
    };
    run("INSERT INTO p VALUES (4, 'foo'), (5, 'barf'), (6, 'foo')");
    for (const Text &sText : kTexts) {
        for (Route sRoute : {Route::Direct, Route::Deferred, Route::Prepared}) {
            for (bool sAtExec : {false, true}) {
                SCOPED_TRACE(std::string(sText.mSql) + ", " + nameOf(sRoute) + (sAtExec ? ", at execution" : ""));
                ASSERT_NO_FATAL_FAILURE(startTwoSets(sText.mSql, sRoute, sText.mMarker, sAtExec));
                SQLRETURN  sRc = executeBy(sText.mSql, sRoute);
                SQLPOINTER sToken = nullptr;
                for (int sRound = 0; sRc == SQL_NEED_DATA && sRound < 3; sRound++) {
                    if ((sRc = SQLParamData(mStmt, &sToken)) == SQL_NEED_DATA) {
                        ASSERT_EQ(SQLPutData(mStmt, mSetValues[sRound], SQL_NTS), SQL_SUCCESS);
                    }
                }
                EXPECT_EQ(sRc, SQL_SUCCESS) << stmtDiag();
                if (!sAtExec) {
                    EXPECT_EQ(mServer->messageLog().size(), sRoute == Route::Prepared ? 1u : sText.mMessages);
                }
                if (sText.mMarker) {
                    EXPECT_EQ(mSetStatus[0], SQL_PARAM_SUCCESS);
                    EXPECT_EQ(mSetStatus[1], SQL_PARAM_SUCCESS);
                } else {
                    EXPECT_EQ(fetchFirstColumn(), sText.mRows);
                }
                EXPECT_EQ(rows("SELECT a, c FROM b ORDER BY a"), sText.mStored);
                run("DELETE FROM b");
            }
        }
    }
    run("DELETE FROM p");
}

/* ---- the processed-rows variable during data at execution ---- */

// At every stop for data the variable holds the row the value is asked for; the
// application picks that row's value by it, and each row stores its own.
TEST_F(Execute, TheProcessedCountNamesTheRowEveryStopForDataAsksFor)
{
    struct Case {
        const char *mName;
        int         mAtExecution;  // values at execution per row: b, then c
        bool        mDirect;
    };
    const Case kCases[] = {
        {"one value per row, prepared", 1, false},
        {"one value per row, direct", 1, true},
        {"two values per row, prepared", 2, false},
        {"two values per row, direct", 2, true},
    };
    constexpr int kRows = 3;
    for (const Case &sCase : kCases) {
        SCOPED_TRACE(sCase.mName);
        renewStatement();
        SQLINTEGER sKeys[kRows] = {1, 2, 3};
        SQLLEN     sAtExec[kRows] = {SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC};
        char       sB[kRows][8] = {"b1", "b2", "b3"};  // not at execution: as bound
        SQLLEN     sNts[kRows] = {SQL_NTS, SQL_NTS, SQL_NTS};
        char       sC[kRows][8] = {};
        SQLULEN    sProcessed = 99;
        setStmtAttr(SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)kRows);
        setStmtAttr(SQL_ATTR_PARAMS_PROCESSED_PTR, &sProcessed);
        ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, sKeys, 0, nullptr),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLBindParameter(mStmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 7, 0, sB, 8,
                                   sCase.mAtExecution == 2 ? sAtExec : sNts),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLBindParameter(mStmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 7, 0, sC, 8, sAtExec),
                  SQL_SUCCESS);
        SQLRETURN sRc = execute("INSERT INTO t VALUES (?, ?, ?)", sCase.mDirect);
        ASSERT_EQ(sRc, SQL_NEED_DATA) << stmtDiag();
        EXPECT_EQ(sProcessed, 1u) << "at the execution's own SQL_NEED_DATA";
        std::vector<SQLULEN> sAsked;
        SQLPOINTER           sToken = nullptr;
        for (int sRound = 0; sRound <= 2 * kRows && (sRc = SQLParamData(mStmt, &sToken)) == SQL_NEED_DATA;
             sRound++) {
            sAsked.push_back(sProcessed);
            std::string sValue = (sToken == sB ? "b" : "c") + std::to_string(sProcessed);
            ASSERT_EQ(SQLPutData(mStmt, const_cast<char *>(sValue.c_str()), SQL_NTS), SQL_SUCCESS) << stmtDiag();
        }
        EXPECT_EQ(sRc, SQL_SUCCESS) << stmtDiag();
        EXPECT_EQ(sAsked, sCase.mAtExecution == 1 ? (std::vector<SQLULEN>{1, 2, 3})
                                                  : (std::vector<SQLULEN>{1, 1, 2, 2, 3, 3}));
        EXPECT_EQ(sProcessed, (SQLULEN)kRows) << "after the last SQLParamData";
        EXPECT_EQ(rows("SELECT a, b, c FROM t ORDER BY a"), (std::vector<std::string>{"1|b1|c1", "2|b2|c2", "3|b3|c3"}));
        run("DELETE FROM t");
    }
}

/* ---- the records of the call that ends the execution ---- */

// A row fails before a later row stops for data; the call that stopped told it. The
// SQLParamData that ends the execution fails, and its own records say which row failed
// and why.
TEST_F(Execute, TheCallThatEndsTheExecutionNamesTheRowThatFailedBeforeAStopForData)
{
    struct Case {
        const char              *mName;
        const char              *mTable;
        const char              *mColumns;
        SQLSMALLINT              mKeyType;
        SQLSMALLINT              mValueType;
        SQLINTEGER               mKeys[3];
        SQLINTEGER               mCancelledKeys[3];  // the same row fails, the others are new
        std::vector<std::string> mRecords;           // told at the stop for data
        std::vector<std::string> mStored;
        std::vector<std::string> mFinalRecords = {};  // of the last SQLParamData; none: mRecords
    };
    const Case kCases[] = {
        {"the driver refuses row 1's key",
         "t",
         "a, b",
         SQL_SMALLINT,
         SQL_VARCHAR,
         {100000, 2, 3},
         {100000, 22, 23},
         {"1 22003 Smallint value out of range."},
         {"2|v2", "3|v3"}},
        {"the server refuses row 2, whose CLOB comes at execution",
         "q",
         "id, c",
         SQL_INTEGER,
         SQL_CLOB,
         {1, 2, 3},
         {21, 2, 23},
         {"2 23000 UNIQUE constraint failed: q.id"},
         {"1|v1", "2|two", "3|v3"}},
        // The last call's own record is of a later row than the one told again: the
        // records come in row order.
        {"the driver refuses row 1's key, the server row 3's",
         "t",
         "a, b",
         SQL_SMALLINT,
         SQL_VARCHAR,
         {100000, 2, 2},
         {100000, 22, 23},
         {"1 22003 Smallint value out of range."},
         {"2|v2"},
         {"1 22003 Smallint value out of range.", "3 23000 UNIQUE constraint failed: t.a"}},
    };
    ASSERT_EQ(SQLSetConnectAttr(mDbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0), SQL_SUCCESS);
    for (const Case &sCase : kCases) {
        SCOPED_TRACE(sCase.mName);
        renewStatement();
        SQLINTEGER   sKeys[3] = {sCase.mKeys[0], sCase.mKeys[1], sCase.mKeys[2]};
        // Row 1's value is bound, rows 2 and 3 come at execution.
        char         sValues[3][8] = {"v1", "", ""};
        SQLLEN       sIndicators[3] = {SQL_NTS, SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC};
        SQLUSMALLINT sStatus[3] = {9, 9, 9};
        SQLULEN      sProcessed = 99;
        setStmtAttr(SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)3);
        setStmtAttr(SQL_ATTR_PARAM_STATUS_PTR, sStatus);
        setStmtAttr(SQL_ATTR_PARAMS_PROCESSED_PTR, &sProcessed);
        std::string sSql = std::string("INSERT INTO ") + sCase.mTable + " (" + sCase.mColumns + ") VALUES (?, ?)";
        ASSERT_EQ(SQLPrepare(mStmt, text(sSql.c_str()), SQL_NTS), SQL_SUCCESS) << stmtDiag();
        ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, sCase.mKeyType, 0, 0, sKeys, 0, nullptr),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLBindParameter(mStmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, sCase.mValueType, 7, 0, sValues, 8,
                                   sIndicators),
                  SQL_SUCCESS);
        SQLRETURN sRc = SQLExecute(mStmt);
        ASSERT_EQ(sRc, SQL_NEED_DATA) << stmtDiag();
        EXPECT_EQ(records(), sCase.mRecords) << "told when it happened";
        SQLPOINTER sToken = nullptr;
        for (int sRound = 0; sRound < 4 && (sRc = SQLParamData(mStmt, &sToken)) == SQL_NEED_DATA; sRound++) {
            std::string sValue = "v" + std::to_string(sProcessed);
            ASSERT_EQ(SQLPutData(mStmt, const_cast<char *>(sValue.c_str()), SQL_NTS), SQL_SUCCESS) << stmtDiag();
        }
        EXPECT_EQ(sRc, SQL_ERROR);
        EXPECT_EQ(records(), sCase.mFinalRecords.empty() ? sCase.mRecords : sCase.mFinalRecords);
        EXPECT_EQ(sProcessed, 3u);
        ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, SQL_COMMIT), SQL_SUCCESS);
        EXPECT_EQ(rows(std::string("SELECT ") + sCase.mColumns + " FROM " + sCase.mTable + " ORDER BY 1"),
                  sCase.mStored);

        // A failure told at a stop of an execution that was cancelled belongs to that
        // execution alone.
        std::memcpy(sKeys, sCase.mCancelledKeys, sizeof(sKeys));
        ASSERT_EQ(SQLExecute(mStmt), SQL_NEED_DATA) << stmtDiag();
        EXPECT_EQ(records(), sCase.mRecords);
        ASSERT_EQ(SQLCancel(mStmt), SQL_SUCCESS) << stmtDiag();
        sKeys[0] = 10;
        sKeys[1] = 11;  // what the cancelled execution sent stays in the transaction
        sKeys[2] = 12;
        ASSERT_EQ(SQLExecute(mStmt), SQL_NEED_DATA) << stmtDiag();
        for (int sRound = 0; sRound < 4 && (sRc = SQLParamData(mStmt, &sToken)) == SQL_NEED_DATA; sRound++) {
            ASSERT_EQ(SQLPutData(mStmt, const_cast<char *>("w"), SQL_NTS), SQL_SUCCESS) << stmtDiag();
        }
        EXPECT_EQ(sRc, SQL_SUCCESS) << stmtDiag();
        EXPECT_EQ(diagCount(SQL_HANDLE_STMT, mStmt), 0);
        ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, SQL_ROLLBACK), SQL_SUCCESS);
        run("DELETE FROM t");
        run("DELETE FROM q WHERE id <> 2");
        ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, SQL_COMMIT), SQL_SUCCESS);
    }
}

}  // namespace
