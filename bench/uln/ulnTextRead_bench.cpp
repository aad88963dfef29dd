// What the reading of a text's statements costs, by the shape of the text, beside the
// reading as of 100df66 and as of 543e6af (copies built into this program alone,
// ulnTextReadReferences.h), and what the transaction look, SQLPrepare and SQLExecDirect
// of a query dense in the bytes where servers read quotes and comments differently cost
// against a plain query of the same length.
//
// The 1 MB shapes are a query the SQL test server runs,
//     SELECT 'x\', length('... END')
// whose second literal holds (each quote doubled, as the server reads the literal):
//   plain    ordinary words
//   dense    every byte drawn from ' " \ $ [ ] ` / * - # ; CR LF and a few letters
//   comments "/*" over and over: where comments nest, one deeper at every one
//   tags     dollar tags of 400 names among quote and comment bytes: the readings that
//            take dollar quotes stand in many tags at once, and seldom meet their closer
//   parting  quoted names, '#' comments and backslashes a few bytes apart: the readings
//            part ways and meet again every few bytes
// The backslash before the first literal's closing quote escapes it to some servers, so
// every reading of the second literal is followed apart, and the END at its end keeps the
// reading from stopping early (it stops once it has found a second statement where no
// transaction word stands after). The comments shape is read at 64 KB and 4 MB too, so
// that a cost per byte growing with the depth would show. The ordinary texts the reading
// takes: two statements, a 100 KB query of markers and literals holding ';', and a
// 100 KB query whose readings part at every bracketed or backticked name and '#' comment.
//
// Cases:
//   Read        the reading (ulnAnalyzeStmtReadStarts) of every shape and ordinary text,
//   Read100df66 and the same by the reading as of 100df66,
//   Read543e6af by the reading as of 543e6af (by lanes where the machine has them),
//   Sets543e6af and by its way apart by sets, the way of machines without lanes;
//   Look        the transaction look of prepare and execution (ulnPrepTranOfText), which
//               skips the reading on a text without ';' or '#' (the plain query),
//   Prepare     SQLPrepare against the SQL test server on loopback, then the statement
//               closed, and
//   ExecDirect  SQLExecDirect, its row fetched and the cursor closed: on the plain and the
//               dense 1 MB queries without END, and the dense one with it (client thread
//               CPU).
//
// The report prints, from the medians of five runs of each function interleaved at
// random, each shape's cost per byte for each reading and as a multiple of the dense
// text's (the goal: a small multiple whatever the text holds), the ordinary texts' costs
// (the goal: no more than 100df66's), and the dense query's look, prepare and execution as
// multiples of the plain query's (the goal: SQLPrepare within 4 times).

#include <benchmark/benchmark.h>

#include "bench/uln/uln_bench_driver.h"
#include "bench/uln/ulnTextReadReferences.h"
#include "bench/zeph_bench_times.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/zephsrv/zephsrv_sql.h"
#include "ul/uln/uln.h"
#include "ul/uln/ulnAllocHandle.h"
#include "ul/uln/ulnAnalyzeStmt.h"
#include "ul/uln/ulnBind.h"
#include "ul/uln/ulnExecute.h"
#include "ul/uln/ulnFetch.h"
#include "ul/uln/ulnPrepText.h"
#include "ul/uln/ulnPrepare.h"

namespace {

constexpr size_t   kTextBytes = 1u << 20;
constexpr uint16_t kClose = SQL_CLOSE;
constexpr int16_t  kCSBigInt = -25;

void                                       *gEnv = nullptr;
std::unique_ptr<zeph::test::ZephSqlServer> gServer;

// The query around aBytes of aInside over and over, its quotes doubled as the server reads
// the literal, and aLast at its end.
std::string queryAround(const std::string &aInside, size_t aBytes, const char *aLast = "")
{
    std::string sQuoted;
    for (size_t i = 0; sQuoted.size() < aBytes; i = (i + 1) % aInside.size()) {
        sQuoted += aInside[i] == '\'' ? std::string("''") : std::string(1, aInside[i]);
    }
    return "SELECT 'x\\', length('" + sQuoted + aLast + "')";
}

// A transaction word at a shape's end, so that the reading reads it whole: it stops once
// it has found a second statement where no word stands after.
constexpr const char *kLastWord = " END";

// aBytes of pieces drawn at random from aPieces (the same draw every run).
std::string drawn(const std::vector<std::string> &aPieces, size_t aBytes)
{
    uint32_t    sSeed = 117;
    std::string sText;
    while (sText.size() < aBytes) {
        sSeed = sSeed * 1103515245u + 12345u;
        sText += aPieces[(sSeed >> 16) % aPieces.size()];
    }
    return sText;
}

std::vector<std::string> bytesOf(const char *aBytes)
{
    std::vector<std::string> sPieces;
    for (const char *sAt = aBytes; *sAt != '\0'; sAt++) {
        sPieces.emplace_back(1, *sAt);
    }
    return sPieces;
}

std::string plainText(size_t aBytes, const char *aLast = kLastWord)
{
    return queryAround("the quick brown fox jumps over the lazy dog 0123456789 ", aBytes, aLast);
}
std::string denseText(size_t aBytes, const char *aLast = kLastWord)
{
    return queryAround(drawn(bytesOf("'\"\\$[]`/*-#;\r\nxyz"), aBytes), aBytes, aLast);
}
std::string commentsText(size_t aBytes) { return queryAround("/*", aBytes, kLastWord); }
std::string tagsText(size_t aBytes)
{
    std::vector<std::string> sPieces = bytesOf("'\"\\[]`#\r\nxy ");
    for (int t = 0; t < 400; t++) {
        sPieces.push_back("$t" + std::to_string(t) + "$");
        sPieces.push_back("$t" + std::to_string(t) + "$");
    }
    return queryAround(drawn(sPieces, aBytes), aBytes, kLastWord);
}
std::string partingText(size_t aBytes)
{
    return queryAround(drawn({"[a] ", "`b` ", "# c\n", "'\\'' ", "x = 1 ", "-- d\r\n"}, aBytes), aBytes, kLastWord);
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

// The texts by name: the 1 MB shapes (per byte), then the ordinary ones (per call); last,
// the texts of the look, SQLPrepare and SQLExecDirect (no reading's cases).
struct Text {
    const char *mName;
    std::string mText;
    bool        mPerByte;
};
const std::vector<Text> &texts()
{
    static const std::vector<Text> sTexts = {
        {.mName = "plain", .mText = plainText(kTextBytes), .mPerByte = true},
        {.mName = "dense", .mText = denseText(kTextBytes), .mPerByte = true},
        {.mName = "comments", .mText = commentsText(kTextBytes), .mPerByte = true},
        {.mName = "comments64K", .mText = commentsText(kTextBytes / 16), .mPerByte = true},
        {.mName = "comments4M", .mText = commentsText(kTextBytes * 4), .mPerByte = true},
        {.mName = "tags", .mText = tagsText(kTextBytes), .mPerByte = true},
        {.mName = "parting", .mText = partingText(kTextBytes), .mPerByte = true},
        {.mName = "short", .mText = ordinaryShort(), .mPerByte = false},
        {.mName = "query", .mText = ordinaryQuery(), .mPerByte = false},
        {.mName = "names", .mText = ordinaryNamesQuery(), .mPerByte = false},
        {.mName = "plainQuery", .mText = plainText(kTextBytes, ""), .mPerByte = false},
        {.mName = "denseQuery", .mText = denseText(kTextBytes, ""), .mPerByte = false},
        {.mName = "denseEndQuery", .mText = denseText(kTextBytes), .mPerByte = false},
    };
    return sTexts;
}
const std::string &textOf(const char *aName)
{
    for (const Text &sText : texts()) {
        if (strcmp(sText.mName, aName) == 0) {
            return sText.mText;
        }
    }
    static const std::string sNone;
    return sNone;
}

const char *const kTranWords[] = {"COMMIT", "END", "ROLLBACK", "SAVEPOINT", "RELEASE"};

// The readings, each as a function of the text.
struct Reading {
    const char *mName;
    const char *mSays;  // as the report names it
    ulnAnalyzeStmtStarts (*mRead)(const std::string &);
};
const Reading kReadings[] = {
    {.mName = "Read",
     .mSays = "now",
     .mRead = [](const std::string &aText) {
         return ulnAnalyzeStmtReadStarts(aText.data(), (int32_t)aText.size(), kTranWords, 5);
     }},
    {.mName = "Read100df66",
     .mSays = "as of 100df66",
     .mRead = [](const std::string &aText) {
         return zeph::bench::readingAsOf100df66::readStarts(aText.data(), (int32_t)aText.size(), kTranWords, 5);
     }},
    {.mName = "Read543e6af",
     .mSays = "as of 543e6af",
     .mRead = [](const std::string &aText) {
         return zeph::bench::readingAsOf543e6af::readStarts(aText.data(), (int32_t)aText.size(), kTranWords, 5, true);
     }},
    {.mName = "Sets543e6af",
     .mSays = "543e6af by sets",
     .mRead = [](const std::string &aText) {
         return zeph::bench::readingAsOf543e6af::readStarts(aText.data(), (int32_t)aText.size(), kTranWords, 5, false);
     }},
};

void benchRead(benchmark::State &aState, const Reading *aReading, const std::string *aText)
{
    for (auto _ : aState) {
        benchmark::DoNotOptimize(aReading->mRead(*aText));
    }
}

void benchLook(benchmark::State &aState, const std::string *aText)
{
    for (auto _ : aState) {
        uint64_t sName = 0;
        bool     sSingle = false;
        benchmark::DoNotOptimize(ulnPrepTranOfText(aText->data(), (int32_t)aText->size(), &sName, &sSingle));
    }
}

// A connection whose statement runs the texts; made on first use and kept for the run.
std::unique_ptr<zeph::bench::BenchConnection> gConnection;

zeph::bench::BenchConnection *connection(benchmark::State &aState)
{
    if (gConnection == nullptr) {
        gConnection = std::make_unique<zeph::bench::BenchConnection>();
        if (!gConnection->connect(gEnv, gServer->port())) {
            aState.SkipWithError(gConnection->mError.c_str());
            gConnection.reset();
            return nullptr;
        }
    }
    return gConnection.get();
}

void benchPrepare(benchmark::State &aState, const std::string *aText)
{
    zeph::bench::BenchConnection *sConnection = connection(aState);
    if (sConnection == nullptr) {
        return;
    }
    for (auto _ : aState) {
        if (!sConnection->check(ulnPrepare(sConnection->mStmt, const_cast<char *>(aText->c_str()),
                                           (int32_t)aText->size(), nullptr),
                                "prepare") ||
            !sConnection->check(ulnFreeStmt(sConnection->mStmt, kClose), "close")) {
            aState.SkipWithError(sConnection->mError.c_str());
            break;
        }
    }
}

void benchExecDirect(benchmark::State &aState, const std::string *aText)
{
    zeph::bench::BenchConnection *sConnection = connection(aState);
    if (sConnection == nullptr) {
        return;
    }
    int64_t sLength = 0;
    int32_t sIndicator = 0;
    for (auto _ : aState) {
        sLength = 0;
        if (!sConnection->check(ulnBindCol(sConnection->mStmt, 2, kCSBigInt, &sLength, 8, &sIndicator), "bind") ||
            !sConnection->check(ulnExecDirect(sConnection->mStmt, const_cast<char *>(aText->c_str()),
                                              (int32_t)aText->size()),
                                "execute directly") ||
            !sConnection->check(ulnFetch(sConnection->mStmt), "fetch") || sLength <= 0 ||
            !sConnection->check(ulnFreeStmt(sConnection->mStmt, kClose), "close")) {
            const std::string sError = sConnection->mError.empty() ? "no length came back" : sConnection->mError;
            aState.SkipWithError(sError.c_str());
            break;
        }
    }
}

// The cases on the plain and the dense queries alone.
struct TextCase {
    const char *mName;
    void (*mRun)(benchmark::State &, const std::string *);
};
const char *const kQueryTexts[] = {"plainQuery", "denseQuery", "denseEndQuery"};
const TextCase    kTextCases[] = {
    {.mName = "Look", .mRun = benchLook},
    {.mName = "Prepare", .mRun = benchPrepare},
    {.mName = "ExecDirect", .mRun = benchExecDirect},
};

class RatioReporter : public ZephBenchTimes {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nthe reading by the text's shape, ns a byte (client thread CPU; the goal: a small multiple of "
                    "the dense text's);\n543e6af %s:\n  %-12s", zeph::bench::readingAsOf543e6af::hasLanes()
                                                                 ? "by lanes on this machine"
                                                                 : "by sets on this machine (it has no lanes)",
                    "");
        for (const Reading &sReading : kReadings) {
            std::printf(" %16s", sReading.mSays);
        }
        std::printf("  now/dense\n");
        const double sDense = perByte("Read", "dense");
        for (const Text &sText : texts()) {
            if (!sText.mPerByte) {
                continue;
            }
            std::printf("  %-12s", sText.mName);
            for (const Reading &sReading : kReadings) {
                const double sCost = perByte(sReading.mName, sText.mName);
                if (sCost > 0) {
                    std::printf(" %16.2f", sCost);
                } else {
                    std::printf(" %16s", "-");
                }
            }
            const double sOurs = perByte("Read", sText.mName);
            if (sOurs > 0 && sDense > 0) {
                std::printf("  %8.2f", sOurs / sDense);
            }
            std::printf("\n");
        }
        std::printf("\nordinary texts, us a call (the goal: no more than 100df66's):\n");
        for (const Text &sText : texts()) {
            if (sText.mPerByte || strstr(sText.mName, "Query") != nullptr) {
                continue;
            }
            std::printf("  %-12s", sText.mName);
            for (const Reading &sReading : kReadings) {
                std::printf(" %16.3f", threadCpuOf(std::string(sReading.mName) + "/" + sText.mName));
            }
            std::printf("\n");
        }
        std::printf("\nthe dense 1 MB query against the plain one (client thread CPU per call; the goal for "
                    "SQLPrepare: within 4 times);\nthe same dense query with END at its end, which the look reads "
                    "whole:\n");
        for (const TextCase &sCase : kTextCases) {
            const double sPlain = threadCpuOf(std::string(sCase.mName) + "/plainQuery");
            const double sDenseCase = threadCpuOf(std::string(sCase.mName) + "/denseQuery");
            const double sEnd = threadCpuOf(std::string(sCase.mName) + "/denseEndQuery");
            if (sPlain > 0 && sDenseCase > 0 && sEnd > 0) {
                std::printf("  %-10s dense %10.3f ms, plain %10.3f ms: %8.2f times; with END %10.3f ms: %8.2f times\n",
                            sCase.mName, sDenseCase / 1e3, sPlain / 1e3, sDenseCase / sPlain, sEnd / 1e3,
                            sEnd / sPlain);
            }
        }
    }

private:
    // ns a byte of a reading on a shape, 0 when it did not run.
    double perByte(const char *aReading, const char *aText) const
    {
        const double sMicros = threadCpuOf(std::string(aReading) + "/" + aText);
        return sMicros > 0 ? sMicros * 1e3 / (double)textOf(aText).size() : 0;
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
    for (const Reading &sReading : kReadings) {
        for (const Text &sText : texts()) {
            if (strstr(sText.mName, "Query") != nullptr) {
                continue;
            }
            benchmark::RegisterBenchmark((std::string(sReading.mName) + "/" + sText.mName).c_str(), benchRead,
                                         &sReading, &sText.mText)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    for (const TextCase &sCase : kTextCases) {
        for (const char *sName : kQueryTexts) {
            benchmark::RegisterBenchmark((std::string(sCase.mName) + "/" + sName).c_str(), sCase.mRun, &textOf(sName))
                ->Unit(benchmark::kMicrosecond);
        }
    }
    RatioReporter sReporter;
    benchmark::RunSpecifiedBenchmarks(&sReporter);
    benchmark::Shutdown();
    gConnection.reset();
    gServer.reset();
    (void)ulnFreeHandle(SQL_HANDLE_ENV, gEnv);
    return 0;
}
