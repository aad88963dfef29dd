// What the connection pool saves: cycles of a fresh connection (allocate,
// SQLDriverConnect, SQLDisconnect, free) against pooled ones (SQLCPoolGetConnection,
// SQLCPoolReturnConnection), each also with a "SELECT 1+1 FROM DUAL" executed and fetched
// inside, over TCP and a UNIX socket, from 1 and 8 threads, with the pool's trace at its
// start level (4) and off (0); the driver's own trace is off. The SQL test server runs
// in a child process, so its work stays out of this process's time. Both kinds reach the
// server through a data source of a data-source file made for the run.
//
// The report prints, per link, query and thread count, the pooled cycles per second as a
// ratio to the fresh ones (all threads together, medians of three runs).

#include <benchmark/benchmark.h>

#include "zephcli.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/zeph_test_support.h"
#include "support/zephsrv/zephsrv.h"

namespace {

// Serves as the pool's minimum and maximum size and as the higher thread count, so each of the 8
// threads can hold a connection at the same time without waiting for another to give one back.
constexpr int32_t kPoolSize = 8;
const char       *kQuery = "SELECT 1+1 FROM DUAL";

struct Link {
    const char *mName;
    const char *mDsn;
    // Filled by makePool before any benchmark runs, shared by all threads of a pooled case, and
    // finalised and freed at the end of main.
    SQLHDBCP    mPool = nullptr;
};
// The registered benchmarks keep pointers to these elements, so the array has to outlive the whole
// run.
Link    gLinks[] = {{.mName = "tcp", .mDsn = "bench_tcp"}, {.mName = "unix", .mDsn = "bench_unix"}};
SQLHENV gEnv = nullptr;

SQLCHAR *sqlText(const char *aText) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(aText)); }

// The query on aDbc; false unless it answered 2.
bool runQuery(SQLHDBC aDbc)
{
    SQLHSTMT sStmt = nullptr;
    if (SQLAllocHandle(SQL_HANDLE_STMT, aDbc, &sStmt) != SQL_SUCCESS) {
        return false;
    }
    // Starts at a value other than 2, so a fetch that left it untouched can't pass for the right
    // answer.
    SQLINTEGER sValue = 0;
    // The chain stops at the first call that fails, and SQL_SUCCESS_WITH_INFO counts as failure
    // too. The statement is freed either way, so a pooled connection goes back without it.
    const bool sOk = SQLExecDirect(sStmt, sqlText(kQuery), SQL_NTS) == SQL_SUCCESS && SQLFetch(sStmt) == SQL_SUCCESS &&
                     SQLGetData(sStmt, 1, SQL_C_SLONG, &sValue, 0, nullptr) == SQL_SUCCESS && sValue == 2;
    (void)SQLFreeHandle(SQL_HANDLE_STMT, sStmt);
    return sOk;
}

std::string connectionText(const Link &aLink) { return std::string("DSN=") + aLink.mDsn + ";UID=sys;PWD=manager"; }

void freshCycles(benchmark::State &aState, const Link *aLink, bool aQuery)
{
    // Built before the loop so that the string work isn't timed.
    const std::string sText = connectionText(*aLink);
    for (auto _ : aState) {
        SQLHDBC sDbc = nullptr;
        if (SQLAllocHandle(SQL_HANDLE_DBC, gEnv, &sDbc) != SQL_SUCCESS ||
            SQLDriverConnect(sDbc, nullptr, sqlText(sText.c_str()), SQL_NTS, nullptr, 0, nullptr,
                             SQL_DRIVER_NOPROMPT) != SQL_SUCCESS ||
            (aQuery && !runQuery(sDbc)) || SQLDisconnect(sDbc) != SQL_SUCCESS) {
            aState.SkipWithError("fresh cycle failed");
        }
        (void)SQLFreeHandle(SQL_HANDLE_DBC, sDbc);
    }
    // One item per cycle makes the library compute items_per_second, the counter PoolReport reads.
    aState.SetItemsProcessed(aState.iterations());
}

void pooledCycles(benchmark::State &aState, const Link *aLink, bool aQuery, int64_t aTraceLevel)
{
    // The trace level belongs to the pool and outlasts a case, so every pooled case sets its own.
    // One thread is enough: the library holds all threads at the start of the loop until each has
    // arrived, so the level is in place before the first connection is taken.
    if (aState.thread_index() == 0) {
        (void)SQLCPoolSetAttr(aLink->mPool, ZEPHALON_CPOOL_TRACELOG, reinterpret_cast<SQLPOINTER>(aTraceLevel), 0);
    }
    for (auto _ : aState) {
        SQLHDBC sDbc = nullptr;
        if (SQLCPoolGetConnection(aLink->mPool, &sDbc) != SQL_SUCCESS) {
            // Leaves at once, as there is no connection to query or return.
            aState.SkipWithError("no pooled connection");
            break;
        }
        if (aQuery && !runQuery(sDbc)) {
            // No break here: the connection must still go back to the pool. The loop ends by
            // itself after SkipWithError.
            aState.SkipWithError("query failed");
        }
        (void)SQLCPoolReturnConnection(aLink->mPool, sDbc);
    }
    aState.SetItemsProcessed(aState.iterations());
}

// The key that ties registration to the report, for example "pooled4/tcp/query/t8". Both main and
// PoolReport::Finalize build it here, so a change to the format stays in step, but a new kind has
// to be added in both.
std::string caseName(const char *aKind, const Link &aLink, bool aQuery, int aThreads)
{
    return std::string(aKind) + "/" + aLink.mName + (aQuery ? "/query" : "/bare") + "/t" + std::to_string(aThreads);
}

// Cycles per second of every case (all threads), and the ratios at the end.
class PoolReport : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &aRuns) override
    {
        ConsoleReporter::ReportRuns(aRuns);
        for (const Run &sRun : aRuns) {
            // The repetitions arrive as several aggregates (mean, median, deviation) under the
            // same function name; without this test the last one would overwrite the median.
            if (sRun.run_type == Run::RT_Aggregate && sRun.aggregate_name != "median") {
                continue;
            }
            auto sRate = sRun.counters.find("items_per_second");
            if (sRate != sRun.counters.end() && !sRun.error_occurred) {
                // Keyed by the function name alone, because the full run name also carries
                // suffixes for repetitions, real time and threads that caseName doesn't produce.
                mRates[sRun.run_name.function_name] = sRate->second.value;
            }
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\npooled / fresh cycles per second (1.00: no gain)\n");
        std::printf("%-22s %10s %10s %10s %8s %8s\n", "case", "fresh/s", "trace 4/s", "trace 0/s", "ratio 4",
                    "ratio 0");
        // Walks the same links, queries and thread counts as the registration in main. With 500
        // fresh and 2000 pooled cycles per second a ratio prints as 4.00; with no fresh rate it
        // prints as 0 instead of dividing by zero.
        for (const Link &sLink : gLinks) {
            for (bool sQuery : {false, true}) {
                for (int sThreads : {1, kPoolSize}) {
                    const double sFresh = rate(caseName("fresh", sLink, sQuery, sThreads));
                    const double sTrace = rate(caseName("pooled4", sLink, sQuery, sThreads));
                    const double sOff = rate(caseName("pooled0", sLink, sQuery, sThreads));
                    std::printf("%-22s %10.0f %10.0f %10.0f %8.2f %8.2f\n",
                                (std::string(sLink.mName) + (sQuery ? "/query" : "/bare") + "/t" +
                                 std::to_string(sThreads))
                                    .c_str(),
                                sFresh, sTrace, sOff, sFresh > 0 ? sTrace / sFresh : 0, sFresh > 0 ? sOff / sFresh : 0);
                }
            }
        }
    }

private:
    // Gives 0 for a case with no recorded rate, such as one that failed or was filtered out on the
    // command line.
    double rate(const std::string &aName) const
    {
        auto sFound = mRates.find(aName);
        return sFound == mRates.end() ? 0 : sFound->second;
    }
    std::map<std::string, double> mRates;
};

// The server program in a child process, with the lines it printed.
struct ServerChild {
    pid_t                    mPid = -1;
    std::vector<std::string> mLines;
    // Signals only a real child: kill with -1 would reach every process this one may signal, and
    // with 0 its own process group. Waiting afterwards leaves no zombie.
    ~ServerChild()
    {
        if (mPid > 0) {
            (void)kill(mPid, SIGTERM);
            (void)waitpid(mPid, nullptr, 0);
        }
    }
    bool start()
    {
        const std::string sProgram = std::string(ZEPH_BINARY_DIR) + "/tests/support/zephsrv/zephsrv_server";
        int               sOutput = -1;
        mPid = zeph::test::zephSpawnProgram(sProgram, {"--sql", "--tcp4", "--unix"}, &sOutput);
        if (mPid < 0) {
            return false;
        }
        // One line is expected for each link, the port and the socket path. With fewer, start
        // fails and the destructor still ends the child.
        mLines = zeph::test::zephReadLines(sOutput, 2);
        return mLines.size() == 2;
    }
    // The prefix includes its trailing space: with "port ", a line "port 4711" gives "4711". No
    // match gives an empty string.
    std::string value(const char *aPrefix) const
    {
        for (const std::string &sLine : mLines) {
            if (sLine.rfind(aPrefix, 0) == 0) {
                return sLine.substr(std::string(aPrefix).size());
            }
        }
        return "";
    }
};

bool makePool(Link *aLink)
{
    if (SQLCPoolAllocHandle(&aLink->mPool) != SQL_SUCCESS) {
        return false;
    }
    // Text attributes pass an address, while the numeric ones below carry the number in the
    // pointer value itself.
    auto sSetText = [aLink](SQLINTEGER aAttribute, const char *aText) {
        return SQLCPoolSetAttr(aLink->mPool, aAttribute, const_cast<char *>(aText), SQL_NTS) == SQL_SUCCESS;
    };
    // All attributes are set before SQLCPoolInitialize. Equal minimum and maximum keep the pool at
    // a fixed size.
    return sSetText(ZEPHALON_CPOOL_DSN, aLink->mDsn) && sSetText(ZEPHALON_CPOOL_UID, "sys") &&
           sSetText(ZEPHALON_CPOOL_PWD, "manager") &&
           SQLCPoolSetAttr(aLink->mPool, ZEPHALON_CPOOL_MIN_POOL, reinterpret_cast<SQLPOINTER>(kPoolSize), 0) ==
               SQL_SUCCESS &&
           SQLCPoolSetAttr(aLink->mPool, ZEPHALON_CPOOL_MAX_POOL, reinterpret_cast<SQLPOINTER>(kPoolSize), 0) ==
               SQL_SUCCESS &&
           SQLCPoolInitialize(aLink->mPool) == SQL_SUCCESS;
}

}  // namespace

int main(int aArgc, char **aArgv)
{
    benchmark::Initialize(&aArgc, aArgv);
    // A level inherited from the shell would add the driver's own tracing to both kinds of cycle.
    unsetenv("ZEPHALON_CLI_TRCLOG_LEVEL");
    // Declared ahead of the steps that can fail, so every later return from main stops the child.
    ServerChild sServer;
    if (!sServer.start()) {
        std::fprintf(stderr, "the SQL test server did not start\n");
        return 1;
    }
    // The data sources, in the file the driver reads at its first start.
    zeph::test::TempDir sHome;
    std::filesystem::create_directories(sHome.path() / "conf");
    {
        // The inner scope closes the stream, so the file is complete before the driver reads it.
        // Its section names must match the mDsn values in gLinks.
        std::ofstream sIni(sHome.path() / "conf" / "zephalon_cli.ini");
        sIni << "[bench_tcp]\nSERVER=127.0.0.1\nPORT_NO=" << sServer.value("port ") << "\n"
             << "[bench_unix]\nCONNTYPE=UNIX\nUNIXDOMAIN_FILEPATH=" << sServer.value("path ") << "\n";
    }
    // Has to come before the first driver call below, which looks for the file under this
    // directory.
    setenv("ZEPHALON_HOME", sHome.path().c_str(), 1);
    if (SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &gEnv) != SQL_SUCCESS) {
        return 1;
    }
    // The pools are opened here, outside any timed loop, so the pooled figures don't include that
    // cost.
    for (Link &sLink : gLinks) {
        if (!makePool(&sLink)) {
            std::fprintf(stderr, "the %s pool did not initialise\n", sLink.mName);
            return 1;
        }
    }
    for (Link &sLink : gLinks) {
        for (bool sQuery : {false, true}) {
            for (int sThreads : {1, kPoolSize}) {
                // Real time makes the rates count wall time, so waiting for the server is
                // included, not just this process's CPU time.
                benchmark::RegisterBenchmark(caseName("fresh", sLink, sQuery, sThreads).c_str(), freshCycles, &sLink,
                                             sQuery)
                    ->Threads(sThreads)
                    ->UseRealTime()
                    ->Repetitions(3)
                    ->ReportAggregatesOnly(true);
                for (int64_t sLevel : {4, 0}) {
                    benchmark::RegisterBenchmark(
                        caseName(sLevel == 4 ? "pooled4" : "pooled0", sLink, sQuery, sThreads).c_str(), pooledCycles,
                        &sLink, sQuery, sLevel)
                        ->Threads(sThreads)
                        ->UseRealTime()
                        ->Repetitions(3)
                        ->ReportAggregatesOnly(true);
                }
            }
        }
    }
    PoolReport sReport;
    benchmark::RunSpecifiedBenchmarks(&sReport);
    benchmark::Shutdown();
    // Runs while the server child is still alive, since sServer is destroyed only when main
    // returns.
    for (Link &sLink : gLinks) {
        (void)SQLCPoolFinalize(sLink.mPool);
        (void)SQLCPoolFreeHandle(sLink.mPool);
    }
    (void)SQLFreeHandle(SQL_HANDLE_ENV, gEnv);
    return 0;
}
