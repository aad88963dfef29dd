// What the look at a text's transaction statements costs on a text dense in the bytes
// where servers read quotes and comments differently, against a plain text of the same
// length. Both are a 1 MB query the SQL test server runs,
//     SELECT 'x\', length('...')
// whose second literal holds ordinary words (plain) or code-like text, every byte drawn
// from ' " \ $ [ ] ` / * - # ; CR LF and a few letters (dense; each quote doubled, as the
// server reads the literal). The backslash before the first literal's closing quote
// escapes it to some servers, so every reading of the dense text is followed apart.
//
// Cases, each on the plain and the dense text:
//   Look       the transaction look of prepare and execution (ulnPrepTranOfText)
//   Read       the reading of where statements begin alone (ulnAnalyzeStmtReadStarts),
//              which the look skips on a text without ';' or '#' (the plain one)
//   ReadBySets the same, its readings apart followed by sets of readings: the way of a
//              machine without 512-bit byte permutes (the same as Read there)
//   ExecDirect SQLExecDirect of the text against the SQL test server on loopback, its
//              row fetched and the cursor closed (CPU of the client thread)
// and the reading of ordinary texts that take it: a short text of two statements, a 100 KB
// query of markers and literals holding ';', and a 100 KB query whose readings part at
// every bracketed or backticked name and '#' comment.
//
// The report prints, from the medians of five runs of each function interleaved at
// random, the dense text's cost as a multiple of the plain text's for each case (the
// goal: a few times at most, whatever the text holds), and the ordinary texts' costs.

#include <benchmark/benchmark.h>

#include "bench/uln/uln_bench_driver.h"
#include "bench/zeph_bench_times.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "support/zephsrv/zephsrv_sql.h"
#include "ul/uln/uln.h"
#include "ul/uln/ulnAllocHandle.h"
#include "ul/uln/ulnAnalyzeStmt.h"
#include "ul/uln/ulnBind.h"
#include "ul/uln/ulnExecute.h"
#include "ul/uln/ulnFetch.h"
#include "ul/uln/ulnPrepText.h"

namespace {

constexpr size_t   kTextBytes = 1u << 20;
constexpr uint16_t kClose = SQL_CLOSE;
constexpr int16_t  kCSBigInt = -25;

void                                       *gEnv = nullptr;
std::unique_ptr<zeph::test::ZephSqlServer> gServer;

// The query around aInside (already quoted as the server reads it).
std::string queryAround(const std::string &aInside) { return "SELECT 'x\\', length('" + aInside + "')"; }

std::string plainText()
{
    std::string sInside;
    while (sInside.size() < kTextBytes) {
        sInside += "the quick brown fox jumps over the lazy dog 0123456789 ";
    }
    return queryAround(sInside);
}

std::string denseText()
{
    static const char kBytes[] = "'\"\\$[]`/*-#;\r\nxyz";
    uint32_t          sSeed = 117;
    std::string       sInside;
    while (sInside.size() < kTextBytes) {
        sSeed = sSeed * 1103515245u + 12345u;
        const char sByte = kBytes[(sSeed >> 16) % (sizeof(kBytes) - 1)];
        sInside += sByte == '\'' ? std::string("''") : std::string(1, sByte);
    }
    return queryAround(sInside);
}

std::string ordinaryShort() { return "INSERT INTO t (k, note) VALUES (7, 'it''s done; really'); SELECT k FROM t"; }

std::string ordinaryQuery()
{
    std::string sQuery = "SELECT x FROM ot WHERE x = :k";
    while (sQuery.size() < 100000) {
        sQuery += " OR note = 'end;' OR note = 'commit' OR x = ?";
    }
    return sQuery + ";";
}

// A query whose readings part at every quoted name and '#' (bracketed and backticked
// names quote to some servers, '#' opens a comment to some) and meet again after it.
std::string ordinaryNamesQuery()
{
    std::string sQuery = "SELECT x FROM ot WHERE x = :k";
    while (sQuery.size() < 100000) {
        sQuery += " OR [note] = 'end;' OR `x` = ? # c\n";
    }
    return sQuery + ";";
}

const char *const kTranWords[] = {"COMMIT", "END", "ROLLBACK", "SAVEPOINT", "RELEASE"};

struct Texts {
    std::string mPlain = plainText();
    std::string mDense = denseText();
    std::string mShort = ordinaryShort();
    std::string mQuery = ordinaryQuery();
    std::string mNames = ordinaryNamesQuery();
};
const Texts &texts()
{
    static const Texts sTexts;
    return sTexts;
}

void benchLook(benchmark::State &aState, const std::string *aText)
{
    for (auto _ : aState) {
        uint64_t sName = 0;
        bool     sSingle = false;
        benchmark::DoNotOptimize(ulnPrepTranOfText(aText->data(), (int32_t)aText->size(), &sName, &sSingle));
    }
}

void benchRead(benchmark::State &aState, const std::string *aText)
{
    for (auto _ : aState) {
        benchmark::DoNotOptimize(ulnAnalyzeStmtReadStarts(aText->data(), (int32_t)aText->size(), kTranWords, 5));
    }
}

// The reading by sets of readings, which machines without 512-bit byte permutes take.
void benchReadBySets(benchmark::State &aState, const std::string *aText)
{
    for (auto _ : aState) {
        benchmark::DoNotOptimize(ulnAnalyzeStmtReadStartsBy(aText->data(), (int32_t)aText->size(), kTranWords, 5,
                                                            ULN_ANALYZE_STMT_READ_BY_SETS));
    }
}

// A connection whose statement runs the text; made on first use and kept for the run.
std::unique_ptr<zeph::bench::BenchConnection> gConnection;

void benchExecDirect(benchmark::State &aState, const std::string *aText)
{
    if (gConnection == nullptr) {
        gConnection = std::make_unique<zeph::bench::BenchConnection>();
        if (!gConnection->connect(gEnv, gServer->port())) {
            aState.SkipWithError(gConnection->mError.c_str());
            gConnection.reset();
            return;
        }
    }
    zeph::bench::BenchConnection &sConnection = *gConnection;
    int64_t                       sLength = 0;
    int32_t                       sIndicator = 0;
    for (auto _ : aState) {
        sLength = 0;
        if (!sConnection.check(ulnBindCol(sConnection.mStmt, 2, kCSBigInt, &sLength, 8, &sIndicator), "bind") ||
            !sConnection.check(ulnExecDirect(sConnection.mStmt, const_cast<char *>(aText->c_str()),
                                             (int32_t)aText->size()),
                               "execute directly") ||
            !sConnection.check(ulnFetch(sConnection.mStmt), "fetch") || sLength <= 0 ||
            !sConnection.check(ulnFreeStmt(sConnection.mStmt, kClose), "close")) {
            const std::string sError = sConnection.mError.empty() ? "no length came back" : sConnection.mError;
            aState.SkipWithError(sError.c_str());
            break;
        }
    }
}

struct BenchCase {
    const char *mName;
    void (*mRun)(benchmark::State &, const std::string *);
};
const BenchCase kCases[] = {
    {.mName = "Look", .mRun = benchLook},
    {.mName = "Read", .mRun = benchRead},
    {.mName = "ReadBySets", .mRun = benchReadBySets},
    {.mName = "ExecDirect", .mRun = benchExecDirect},
};

class RatioReporter : public ZephBenchTimes {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nthe dense 1 MB text against the plain one (client thread CPU per call; goal: a few times);\n"
                    "the reading apart %s:\n",
                    ulnAnalyzeStmtReadHasLanes() ? "by lanes (ReadBySets: the way of machines without them)"
                                                 : "by sets (this machine has no lanes)");
        for (const BenchCase &sCase : kCases) {
            const double sPlain = threadCpuOf(std::string(sCase.mName) + "/plain");
            const double sDense = threadCpuOf(std::string(sCase.mName) + "/dense");
            if (sPlain > 0 && sDense > 0) {
                std::printf("  %-10s dense %10.3f ms, plain %10.3f ms: %8.2f times\n", sCase.mName, sDense / 1e3,
                            sPlain / 1e3, sDense / sPlain);
            }
        }
        std::printf("ordinary texts the reading takes, per call: two statements %.3f us, a 100 KB query %.3f us,\n"
                    "  a 100 KB query of quoted names and # comments %.3f us (by sets %.3f us)\n",
                    threadCpuOf("Read/short"), threadCpuOf("Read/query"), threadCpuOf("Read/names"),
                    threadCpuOf("ReadBySets/names"));
    }
};

}  // namespace

int main(int argc, char **argv)
{
    zephBenchInitializeInterleaved(&argc, &argv, 5);
    if (ulnAllocHandle(SQL_HANDLE_ENV, nullptr, &gEnv) != SQL_SUCCESS) {
        std::fprintf(stderr, "no environment\n");
        return 1;
    }
    gServer = std::make_unique<zeph::test::ZephSqlServer>(zeph::test::SqlServerConfig{});
    if (!gServer->start()) {
        std::fprintf(stderr, "server: %s\n", gServer->error().c_str());
        return 1;
    }
    const Texts &sTexts = texts();
    for (const BenchCase &sCase : kCases) {
        for (const auto &[sName, sText] : {std::pair{"plain", &sTexts.mPlain}, std::pair{"dense", &sTexts.mDense}}) {
            benchmark::RegisterBenchmark((std::string(sCase.mName) + "/" + sName).c_str(), sCase.mRun, sText)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::RegisterBenchmark("Read/short", benchRead, &sTexts.mShort)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Read/query", benchRead, &sTexts.mQuery)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Read/names", benchRead, &sTexts.mNames)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ReadBySets/names", benchReadBySets, &sTexts.mNames)->Unit(benchmark::kMicrosecond);
    RatioReporter sReporter;
    benchmark::RunSpecifiedBenchmarks(&sReporter);
    benchmark::Shutdown();
    gConnection.reset();
    gServer.reset();
    (void)ulnFreeHandle(SQL_HANDLE_ENV, gEnv);
    return 0;
}
