// What an ordinary call costs on a connection that holds many idle statements, against the
// SQL test server on loopback: a query (SQLExecDirect of SELECT x FROM one, its row fetched,
// the cursor closed) and an execution of a prepared statement (SQLExecute of the same
// SELECT, its row fetched, the cursor closed), on a connection holding 100 or 20,000
// statements besides the one that runs them, against the same on a connection holding that
// one alone. A statement waiting for data keeps a commit and a disconnect out, so the
// driver asks before each execution whether one waits; the answer must not cost more with
// more statements.
//
// The report prints each case's time per call and the client thread's CPU per call as
// ratios to the one-statement connection (1.00 is the same cost; the goal is 1.10 or
// less), from the medians of five runs of each function, interleaved at random. The
// server (SQLite, in this process) is most of the wall time, so the client's CPU is where
// the driver's own cost shows. --statements=N replaces 20,000.

#include <benchmark/benchmark.h>

#include "bench/uln/uln_bench_driver.h"
#include "bench/zeph_bench_times.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/zephsrv/zephsrv_sql.h"
#include "ul/uln/uln.h"
#include "ul/uln/ulnAllocHandle.h"
#include "ul/uln/ulnBind.h"
#include "ul/uln/ulnExecute.h"
#include "ul/uln/ulnFetch.h"
#include "ul/uln/ulnPrepare.h"

namespace {

void    *gEnv = nullptr;
uint32_t gMany = 20000;
std::unique_ptr<zeph::test::ZephSqlServer> gServer;

constexpr uint16_t kClose = SQL_CLOSE;
constexpr int16_t  kCSLong = -16;
char               kQuery[] = "SELECT x FROM one";

// A connection whose first statement runs the case, with aIdle more statements beside it
// that never run anything; the prepared statement runs the same query.
struct ManyStmts : zeph::bench::BenchConnection {
    ulnStmt *mPrepared = nullptr;
    int32_t  mX = 0;
    int32_t  mLength = 0;
    int64_t  mRows = 0;

    bool open(uint32_t aIdle)
    {
        if (!connect(gEnv, gServer->port())) {
            return false;
        }
        void *sHandle = nullptr;
        if (ulnAllocHandle(SQL_HANDLE_STMT, mDbc, &sHandle) != SQL_SUCCESS) {
            return fail("no statement handle for the prepared query");
        }
        mPrepared = static_cast<ulnStmt *>(sHandle);
        for (uint32_t i = 0; i < aIdle; i++) {
            if (ulnAllocHandle(SQL_HANDLE_STMT, mDbc, &sHandle) != SQL_SUCCESS) {
                return fail("idle statement " + std::to_string(i) + ": " + diag(mDbc, SQL_HANDLE_DBC));
            }
        }
        return check(ulnPrepare(mPrepared, kQuery, SQL_NTS, nullptr), "prepare") &&
               check(ulnBindCol(mPrepared, 1, kCSLong, &mX, 4, &mLength), "bind the prepared query") &&
               check(ulnBindCol(mStmt, 1, kCSLong, &mX, 4, &mLength), "bind the query");
    }

    // The one row of one, fetched, then the cursor closed.
    bool fetchAndClose(ulnStmt *aStmt)
    {
        mX = 0;
        if (!check(ulnFetch(aStmt), "fetch") || mX != 1) {
            return fail("the row came back as " + std::to_string(mX));
        }
        mRows++;
        return check(ulnFreeStmt(aStmt, kClose), "close");
    }
    bool query() { return check(ulnExecDirect(mStmt, kQuery, SQL_NTS), "execute directly") && fetchAndClose(mStmt); }
    bool execute() { return check(ulnExecute(mPrepared), "execute") && fetchAndClose(mPrepared); }
};

// The connections, one per count of idle statements, made on first use and kept for the
// run; they go before the environment does.
std::map<uint32_t, std::unique_ptr<ManyStmts>> gConnections;

ManyStmts *connectionWith(uint32_t aIdle, std::string *aError)
{
    std::unique_ptr<ManyStmts> &sSlot = gConnections[aIdle];
    if (sSlot == nullptr) {
        auto sMade = std::make_unique<ManyStmts>();
        if (!sMade->open(aIdle)) {
            *aError = sMade->mError;
            return nullptr;
        }
        sSlot = std::move(sMade);
    }
    return sSlot.get();
}

struct BenchCase {
    const char *mName;
    bool (ManyStmts::*mRun)();
};

const BenchCase kCases[] = {
    {.mName = "Query", .mRun = &ManyStmts::query},
    {.mName = "Execute", .mRun = &ManyStmts::execute},
};

// The statement counts of the connections; the first is the reference.
std::vector<uint32_t> statementCounts() { return {1, 100, gMany}; }

std::string functionName(const BenchCase &aCase, uint32_t aStatements)
{
    return std::string(aCase.mName) + "/statements:" + std::to_string(aStatements);
}

void benchCase(benchmark::State &aState, const BenchCase *aCase, uint32_t aStatements)
{
    std::string sError;
    ManyStmts  *sConnection = connectionWith(aStatements - 1, &sError);
    if (sConnection == nullptr) {
        aState.SkipWithError(sError.c_str());
        return;
    }
    for (auto _ : aState) {
        if (!(sConnection->*aCase->mRun)()) {
            aState.SkipWithError(sConnection->mError.c_str());
            break;
        }
    }
}

// Prints the ratios once every function has run.
class RatioReporter : public ZephBenchTimes {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const std::vector<uint32_t> sCounts = statementCounts();
        std::printf("\nper call, against a connection holding one statement (goal: 1.10 or less):\n");
        for (const BenchCase &sCase : kCases) {
            const std::string sReference = functionName(sCase, sCounts[0]);
            const double      sTime1 = timeOf(sReference);
            const double      sCpu1 = threadCpuOf(sReference);
            for (size_t i = 1; i < sCounts.size(); i++) {
                const std::string sName = functionName(sCase, sCounts[i]);
                const double      sTime = timeOf(sName);
                const double      sCpu = threadCpuOf(sName);
                if (sTime1 <= 0 || sCpu1 <= 0 || sTime <= 0 || sCpu <= 0) {
                    continue;
                }
                // Times are per call in microseconds (the functions' unit).
                std::printf("  %-8s %6u statements: time %.2f (%.1f us, one: %.1f us), client CPU %.2f "
                            "(%.1f us, one: %.1f us)%s\n",
                            sCase.mName, sCounts[i], sTime / sTime1, sTime, sTime1, sCpu / sCpu1, sCpu, sCpu1,
                            sCpu / sCpu1 > 1.10 ? "  ABOVE GOAL" : "");
            }
        }
    }
};

}  // namespace

int main(int argc, char **argv)
{
    zephBenchInitializeInterleaved(&argc, &argv, 5);
    for (int i = 1; i < argc; i++) {
        if (strncmp(argv[i], "--statements=", 13) == 0) {
            gMany = (uint32_t)strtoul(argv[i] + 13, nullptr, 10);
        }
    }
    // The environment starts the communication layer the server runs on.
    if (gMany < 2 || ulnAllocHandle(SQL_HANDLE_ENV, nullptr, &gEnv) != SQL_SUCCESS) {
        std::fprintf(stderr, "no environment (or --statements below 2)\n");
        return 1;
    }
    zeph::test::SqlServerConfig sConfig;
    sConfig.mInitSql = "CREATE TABLE one (x INTEGER); INSERT INTO one VALUES (1);";
    gServer = std::make_unique<zeph::test::ZephSqlServer>(sConfig);
    if (!gServer->start()) {
        std::fprintf(stderr, "server: %s\n", gServer->error().c_str());
        return 1;
    }
    for (const BenchCase &sCase : kCases) {
        for (uint32_t sCount : statementCounts()) {
            benchmark::RegisterBenchmark(functionName(sCase, sCount).c_str(), benchCase, &sCase, sCount)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    RatioReporter sReporter;
    benchmark::RunSpecifiedBenchmarks(&sReporter);
    benchmark::Shutdown();
    gConnections.clear();
    gServer.reset();
    (void)ulnFreeHandle(SQL_HANDLE_ENV, gEnv);
    return 0;
}
