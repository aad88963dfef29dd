// The embedded-SQL runtime's overhead over the ODBC calls it makes, against the SQL test
// server in this process:
//   SelectInto   a cached SELECT INTO of five 64-bit columns by a five-part 64-bit key, as
//                halvex runs it; the reference prepares once, binds once, and per row
//                executes, fetches twice and closes the cursor.
//   ArrayDelete  a DELETE of 10000 keys in one array execution, as dremot runs it; the
//                reference prepares and binds once and executes the array.
// The runtime and the reference each have a connection of their own to the same server.
// Only the statements are timed: the table is filled again before each DELETE run
// without the clock. Runs of both sides are interleaved at random; the report prints the
// runtime's wall time and client-thread CPU time as ratios to the reference's (the goal
// is 1.10 or less) from the medians of seven repetitions. The server's SQLite work is
// most of the wall time and swings with the machine's load; the CPU ratio is the
// runtime's own cost.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <map>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "bench/zeph_bench_times.h"
#include "support/zephsrv/zephsrv_sql.h"
#include "ul/include/ulpLibInterface.h"
#include "ul/include/zephcli.h"

namespace {

constexpr int      kRowsTable = 10000;
constexpr int      kSelectsPerRun = 2000;
constexpr uint32_t kDeleteKeys = 10000;

const char *kSelect = "SELECT a, b, c, d, e FROM h WHERE a = ? AND b = ? AND c = ? AND d = ? AND e = ?";
const char *kDelete = "DELETE FROM o WHERE id = ?";
const char *kRefill = "INSERT INTO o SELECT a FROM h";

std::unique_ptr<zeph::test::ZephSqlServer> gServer;
std::string                                gError;

bool fail(const std::string &aWhat)
{
    if (gError.empty()) {
        gError = aWhat;
    }
    return false;
}

// ---- The runtime's side: statement records as generated code fills them ----

const char kOptions[ULP_ESQLOPTS_SIZE] = {0, 0, 0, 0, 1};  // statement cache on

struct EsqlRecord {
    ulpSqlStatement         mStmt;
    std::vector<ulpHostVar> mVars;

    explicit EsqlRecord(uint32_t aKind, const char *aText)
    {
        memset(&mStmt, 0, sizeof(mStmt));
        mStmt.mStmttype = aKind;
        mStmt.mStmt = const_cast<char *>(aText);
        mStmt.mEsqlopts = kOptions;
    }
    void host(void *aValue, int16_t aInOut, uint32_t aArrSize = 0)
    {
        ulpHostVar sVar;
        memset(&sVar, 0, sizeof(sVar));
        sVar.mHostVar = aValue;
        sVar.mSizeof = sVar.mLen = sVar.mMaxlen = sizeof(int64_t);
        sVar.mInOut = aInOut;
        sVar.mType = H_LONG;
        sVar.mIsArr = aArrSize > 0 ? 1 : 0;
        sVar.mArrSize = aArrSize;
        mVars.push_back(sVar);
    }
    // SQLCODE of one run on the bench connection.
    int32_t run()
    {
        mStmt.mHostvar = mVars.empty() ? nullptr : mVars.data();
        mStmt.mNumofhostvar = (uint16_t)mVars.size();
        mStmt.mSqlca = ulpGetSqlca();
        mStmt.mSqlcode = ulpGetSqlcode();
        mStmt.mSqlstate = ulpGetSqlstate();
        (void)ulpDoEmsql(const_cast<char *>("bench"), &mStmt, nullptr);
        return *ulpGetSqlcode();
    }
};

bool esqlConnect(uint16_t aPort)
{
    char       sUser[] = "sys";
    char       sPassword[] = "manager";
    std::string sText = "DSN=127.0.0.1;PORT_NO=" + std::to_string(aPort) + ";CONNTYPE=1";
    EsqlRecord sConnect(S_Connect, nullptr);
    sConnect.host(sUser, ULP_HV_IN);
    sConnect.host(sPassword, ULP_HV_IN);
    sConnect.host(sText.data(), ULP_HV_IN);
    for (ulpHostVar &sVar : sConnect.mVars) {
        sVar.mType = H_CHAR;
    }
    if (sConnect.run() != 0) {
        return fail(std::string("runtime connect: ") + ulpGetSqlca()->sqlerrm.sqlerrmc);
    }
    EsqlRecord sAutoCommit(S_AutoCommit, nullptr);
    sAutoCommit.mStmt.mOption = 0;
    return sAutoCommit.run() == 0 || fail("runtime autocommit off");
}

// ---- The reference: the same ODBC calls made directly ----

struct OdbcSide {
    void *mEnv = nullptr;
    void *mDbc = nullptr;
    void *mSelect = nullptr;
    void *mDelete = nullptr;
    void *mRefill = nullptr;

    bool connect(uint16_t aPort)
    {
        std::string sText = "DSN=127.0.0.1;PORT_NO=" + std::to_string(aPort) + ";UID=sys;PWD=manager;CONNTYPE=1";
        return SQLAllocEnv(&mEnv) == SQL_SUCCESS && SQLAllocConnect(mEnv, &mDbc) == SQL_SUCCESS &&
               SQLDriverConnect(mDbc, nullptr, reinterpret_cast<SQLCHAR *>(sText.data()), SQL_NTS, nullptr, 0, nullptr,
                                SQL_DRIVER_NOPROMPT) == SQL_SUCCESS &&
               SQLSetConnectAttr(mDbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0) == SQL_SUCCESS &&
               SQLAllocStmt(mDbc, &mSelect) == SQL_SUCCESS && SQLAllocStmt(mDbc, &mDelete) == SQL_SUCCESS &&
               SQLAllocStmt(mDbc, &mRefill) == SQL_SUCCESS;
    }
    ~OdbcSide()
    {
        if (mDbc != nullptr) {
            (void)SQLDisconnect(mDbc);
            (void)SQLFreeConnect(mDbc);
        }
        if (mEnv != nullptr) {
            (void)SQLFreeEnv(mEnv);
        }
    }
};

OdbcSide *gOdbc = nullptr;

// The keys and targets of the SELECT INTO, shared by both sides' bindings.
struct SelectVars {
    int64_t mKeys[5] = {};
    int64_t mValues[5] = {};
    int32_t mInds[5] = {};

    void key(int aRow)
    {
        for (int i = 0; i < 5; i++) {
            mKeys[i] = aRow + i;
        }
    }
    bool found(int aRow) const { return mValues[0] == aRow && mValues[4] == aRow + 4; }
};

// Puts the DELETE's rows back, untimed.
bool refill()
{
    return SQLExecDirect(gOdbc->mRefill, reinterpret_cast<SQLCHAR *>(const_cast<char *>(kRefill)), SQL_NTS) ==
               SQL_SUCCESS &&
           SQLEndTran(SQL_HANDLE_DBC, gOdbc->mDbc, SQL_COMMIT) == SQL_SUCCESS;
}

// CPU seconds of the calling thread: the client's own share of a run, whatever the
// server's threads spend meanwhile (and the one figure a loaded machine leaves steady).
double threadCpu()
{
    timespec sNow{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &sNow);
    return (double)sNow.tv_sec + (double)sNow.tv_nsec / 1e9;
}

// The measured part of each run: its wall time goes to the benchmark, its client CPU time
// to the counter client_cpu_ms (an average per run).
class RunClock {
public:
    explicit RunClock(benchmark::State &aState) : mState(aState) {}
    ~RunClock() { mState.counters["client_cpu_ms"] = benchmark::Counter(mCpu * 1e3, benchmark::Counter::kAvgIterations); }
    void start()
    {
        mStartCpu = threadCpu();
        mStart = std::chrono::steady_clock::now();
    }
    void stop()
    {
        mState.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - mStart).count());
        mCpu += threadCpu() - mStartCpu;
    }

private:
    benchmark::State                     &mState;
    std::chrono::steady_clock::time_point mStart;
    double                                mStartCpu = 0;
    double                                mCpu = 0;
};

// One measured function's loop: per run the rows put back first (aRefill), the timed part,
// then the commit, untimed. aTimed and aCommit return an error text, empty when they
// succeed; the first error ends the function.
template <typename Timed, typename Commit>
void measureRuns(benchmark::State &aState, bool aRefill, Timed aTimed, Commit aCommit)
{
    RunClock sClock(aState);
    for (auto _ : aState) {
        if (aRefill && !refill()) {
            aState.SkipWithError("refill");
            return;
        }
        sClock.start();
        std::string sError = aTimed();
        if (!sError.empty()) {
            aState.SkipWithError(sError.c_str());
            return;
        }
        sClock.stop();
        sError = aCommit();
        if (!sError.empty()) {
            aState.SkipWithError(sError.c_str());
            return;
        }
    }
}

// The runtime's failure with the message it left in the sqlca.
std::string runtimeError(const char *aWhat) { return std::string(aWhat) + ": " + ulpGetSqlca()->sqlerrm.sqlerrmc; }

void selectRuntime(benchmark::State &aState)
{
    SelectVars sVars;
    EsqlRecord sStmt(S_DirectSEL, kSelect);
    for (int i = 0; i < 5; i++) {
        sStmt.host(&sVars.mKeys[i], ULP_HV_IN);
    }
    for (int i = 0; i < 5; i++) {
        sStmt.host(&sVars.mValues[i], ULP_HV_OUT);
        sStmt.mVars.back().mHostInd = &sVars.mInds[i];
    }
    EsqlRecord sCommit(S_Commit, nullptr);
    measureRuns(
        aState, false,
        [&]() -> std::string {
            for (int r = 0; r < kSelectsPerRun; r++) {
                const int sRow = 1 + (r * 37) % kRowsTable;
                sVars.key(sRow);
                if (sStmt.run() != 0 || !sVars.found(sRow)) {
                    return runtimeError("runtime select");
                }
            }
            return {};
        },
        // Each run ends its transaction, as the other side's writes need no old snapshot.
        [&]() -> std::string { return sCommit.run() == 0 ? "" : "runtime commit"; });
}

void selectOdbc(benchmark::State &aState)
{
    SelectVars sVars;
    void      *sStmt = gOdbc->mSelect;
    bool       sOk = SQLPrepare(sStmt, reinterpret_cast<SQLCHAR *>(const_cast<char *>(kSelect)), SQL_NTS) == SQL_SUCCESS;
    for (int i = 0; i < 5 && sOk; i++) {
        sOk = SQLBindParameter(sStmt, (SQLUSMALLINT)(i + 1), SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                               &sVars.mKeys[i], 8, nullptr) == SQL_SUCCESS &&
              SQLBindCol(sStmt, (SQLUSMALLINT)(i + 1), SQL_C_SBIGINT, &sVars.mValues[i], 8, &sVars.mInds[i]) ==
                  SQL_SUCCESS;
    }
    if (!sOk) {
        aState.SkipWithError("reference prepare");
        return;
    }
    measureRuns(
        aState, false,
        [&]() -> std::string {
            for (int r = 0; r < kSelectsPerRun; r++) {
                const int sRow = 1 + (r * 37) % kRowsTable;
                sVars.key(sRow);
                if (SQLExecute(sStmt) != SQL_SUCCESS || SQLFetch(sStmt) != SQL_SUCCESS ||
                    SQLFetch(sStmt) != SQL_NO_DATA || SQLFreeStmt(sStmt, SQL_CLOSE) != SQL_SUCCESS ||
                    !sVars.found(sRow)) {
                    return "reference select";
                }
            }
            return {};
        },
        [&]() -> std::string {
            return SQLEndTran(SQL_HANDLE_DBC, gOdbc->mDbc, SQL_COMMIT) == SQL_SUCCESS ? "" : "reference commit";
        });
}

void deleteRuntime(benchmark::State &aState)
{
    std::vector<int64_t> sKeys(kDeleteKeys);
    std::iota(sKeys.begin(), sKeys.end(), 1);
    EsqlRecord sStmt(S_DirectDML, kDelete);
    sStmt.host(sKeys.data(), ULP_HV_IN, kDeleteKeys);
    EsqlRecord sCommit(S_Commit, nullptr);
    measureRuns(
        aState, true,
        [&]() -> std::string {
            if (sStmt.run() != 0 || ulpGetSqlca()->sqlerrd2 != (int32_t)kDeleteKeys) {
                return runtimeError("runtime delete");
            }
            return {};
        },
        [&]() -> std::string { return sCommit.run() == 0 ? "" : "runtime commit"; });
}

void deleteOdbc(benchmark::State &aState)
{
    std::vector<int64_t>  sKeys(kDeleteKeys);
    std::vector<uint16_t> sStatus(kDeleteKeys);
    std::iota(sKeys.begin(), sKeys.end(), 1);
    void *sStmt = gOdbc->mDelete;
    if (SQLPrepare(sStmt, reinterpret_cast<SQLCHAR *>(const_cast<char *>(kDelete)), SQL_NTS) != SQL_SUCCESS ||
        SQLBindParameter(sStmt, 1, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, sKeys.data(), 8, nullptr) !=
            SQL_SUCCESS ||
        SQLSetStmtAttr(sStmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)(uintptr_t)kDeleteKeys, 0) != SQL_SUCCESS ||
        SQLSetStmtAttr(sStmt, SQL_ATTR_PARAM_STATUS_PTR, sStatus.data(), 0) != SQL_SUCCESS) {
        aState.SkipWithError("reference prepare");
        return;
    }
    measureRuns(
        aState, true,
        [&]() -> std::string {
            SQLINTEGER sRows = 0;
            if (SQLExecute(sStmt) != SQL_SUCCESS ||
                SQLGetStmtAttr(sStmt, SQL_ATTR_TOTAL_AFFECTED_ROWCOUNT, &sRows, 0, nullptr) != SQL_SUCCESS ||
                sRows != (SQLINTEGER)kDeleteKeys) {
                return "reference delete";
            }
            return {};
        },
        [&]() -> std::string {
            return SQLEndTran(SQL_HANDLE_DBC, gOdbc->mDbc, SQL_COMMIT) == SQL_SUCCESS ? "" : "reference commit";
        });
}

struct Case {
    const char *mName;
    void (*mRuntime)(benchmark::State &);
    void (*mOdbc)(benchmark::State &);
    int mIterations;  // runs measured per repetition
};
const Case kCases[] = {
    {"SelectInto", selectRuntime, selectOdbc, 5},
    {"ArrayDelete", deleteRuntime, deleteOdbc, 5},
};

class RatioReporter : public ZephBenchTimes {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nruntime / the same ODBC calls made directly (goal: 1.10 or less), wall time and the\n"
                    "client thread's CPU time:\n");
        for (const Case &sCase : kCases) {
            const std::string sRuntimeName = std::string("Runtime/") + sCase.mName;
            const std::string sOdbcName = std::string("Odbc/") + sCase.mName;
            const double      sRuntime = timeOf(sRuntimeName);
            const double      sOdbc = timeOf(sOdbcName);
            const double      sRuntimeCpu = cpuOf(sRuntimeName);
            const double      sOdbcCpu = cpuOf(sOdbcName);
            if (sRuntime > 0 && sOdbc > 0 && sOdbcCpu > 0) {
                std::printf("  %-12s wall %.3f  cpu %.3f  (runtime %.3f ms, %.3f ms CPU; ODBC %.3f ms, %.3f ms CPU "
                            "per run)%s\n",
                            sCase.mName, sRuntime / sOdbc, sRuntimeCpu / sOdbcCpu, sRuntime, sRuntimeCpu, sOdbc,
                            sOdbcCpu, sRuntime / sOdbc > 1.10 && sRuntimeCpu / sOdbcCpu > 1.10 ? "  ABOVE GOAL" : "");
            }
        }
    }
};

bool startServer()
{
    zeph::test::SqlServerConfig sConfig;
    sConfig.mInitSql = "CREATE TABLE h (a BIGINT, b BIGINT, c BIGINT, d BIGINT, e BIGINT, PRIMARY KEY (a, b, c, d, e));"
                       "CREATE TABLE o (id BIGINT PRIMARY KEY);"
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                       std::to_string(kRowsTable) + ") INSERT INTO h SELECT i, i + 1, i + 2, i + 3, i + 4 FROM n;";
    sConfig.mLifetimeMs = zeph::test::kSrvNoLifetime;
    gServer = std::make_unique<zeph::test::ZephSqlServer>(sConfig);
    return gServer->start() || fail("server: " + gServer->error());
}

}  // namespace

int main(int argc, char **argv)
{
    zephBenchInitializeInterleaved(&argc, &argv);
    // The ODBC environment starts the communication layer the server runs on.
    OdbcSide sOdbc;
    if (SQLAllocEnv(&sOdbc.mEnv) != SQL_SUCCESS || !startServer() || !sOdbc.connect(gServer->port()) ||
        !esqlConnect(gServer->port())) {
        std::fprintf(stderr, "set-up failed: %s\n", gError.empty() ? "reference connect" : gError.c_str());
        return 1;
    }
    gOdbc = &sOdbc;
    for (const Case &sCase : kCases) {
        for (auto [sSide, sFunction] : {std::pair{"Runtime/", sCase.mRuntime}, std::pair{"Odbc/", sCase.mOdbc}}) {
            benchmark::RegisterBenchmark((sSide + std::string(sCase.mName)).c_str(), sFunction)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(sCase.mIterations)
                ->Repetitions(7)
                ->ReportAggregatesOnly(true);
        }
    }
    RatioReporter sReporter;
    benchmark::RunSpecifiedBenchmarks(&sReporter);
    benchmark::Shutdown();
    EsqlRecord sDisconnect(S_Disconnect, nullptr);
    (void)sDisconnect.run();
    gOdbc = nullptr;
    gServer.reset();
    return 0;
}
