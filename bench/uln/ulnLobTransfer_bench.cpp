// LOB values through the driver against the SQL test server on loopback, in MB per
// second: a 64 MB BLOB read by SQLGetData in 1 MB pieces into SQL_C_BINARY, a 64 MB
// UTF-8 CLOB read the same way into SQL_C_WCHAR (the driver converts every character),
// a 64 MB BLOB written as a bound parameter (the LOB phase, autocommit off, one commit),
// the same BLOB written by SQLPutData in 1 MB pieces (data at execution), and the BLOB read and written by locator with SQLGetLob and SQLPutLob in 32,000-byte
// pieces. The bytes read are counted; the written value is checked with SQLite, or, for
// the locator write, its length by SQLGetLobLength after the run.
//
// The floor of each case is the same exchange without the driver, as in
// ulnExecFetch_bench: the driver's requests captured once by a recording proxy and sent
// again by a raw client on a plain socket to a server in the same state, reading each
// reply to its last block and converting nothing. Only the measured part is timed (not
// the connection, the prepare or the binding). The report prints each case's MB/s as a
// ratio to its floor from the medians of five runs; the goal for the binary cases is
// 0.70 or more. --mb=N changes the value size.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "bench/uln/uln_bench_driver.h"
#include "bench/uln/uln_bench_wire.h"
#include "bench/zeph_bench_times.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/zephsrv/zephsrv_sql.h"
#include "ul/uln/uln.h"
#include "ul/uln/ulnConnect.h"
#include "ul/uln/ulnEndTran.h"
#include "ul/uln/ulnExecute.h"
#include "ul/uln/ulnFetch.h"
#include "ul/uln/ulnGetData.h"
#include "ul/uln/ulnLobLocator.h"
#include "ul/uln/ulnPrepare.h"
#include "ul/uln/ulnPutData.h"
#include "ul/uln/ulnSetConnectAttr.h"
#include "ul/uln/ulnStmtAttr.h"

using zeph::bench::WireCapture;
using zeph::bench::WireRecorder;
using zeph::bench::WireReplay;
using zeph::bench::wireCaptureOnce;
using zeph::bench::wireFinish;
using zeph::bench::wireMark;

namespace {

uint32_t gMegabytes = 64;
void    *gEnv = nullptr;

constexpr int16_t  kInput = 1;
constexpr int16_t  kCBinary = -2;
constexpr int16_t  kCWChar = -8;
constexpr int16_t  kSqlBlob = 30;
constexpr uint32_t kPiece = 1u << 20;  // the application's buffer: 1 MB
constexpr uint32_t kLocatorPiece = 32000;
constexpr int16_t  kBlobLocator = 31;

uint64_t valueBytes() { return (uint64_t)gMegabytes << 20; }

// Row 1 holds the BLOB and the CLOB (three-byte characters), row 2 is what the write
// replaces; SQLite makes them.
std::string loadSql()
{
    const uint64_t sBytes = valueBytes();
    return "CREATE TABLE lob (id INTEGER PRIMARY KEY, b BLOB, c CLOB);"
           "INSERT INTO lob VALUES (1, randomblob(" +
           std::to_string(sBytes) + "), replace(hex(zeroblob(" + std::to_string(sBytes / 6) +
           ")), '0', '\xED\x95\x9C'));"
           "INSERT INTO lob VALUES (2, X'00', NULL);";
}

std::unique_ptr<zeph::test::ZephSqlServer> newServer(std::string *aError)
{
    zeph::test::SqlServerConfig sConfig;
    sConfig.mInitSql = loadSql();
    sConfig.mLifetimeMs = 600000;
    auto sServer = std::make_unique<zeph::test::ZephSqlServer>(sConfig);
    if (!sServer->start()) {
        *aError = "server: " + sServer->error();
        return nullptr;
    }
    return sServer;
}

// The length SQLite holds for row 2's BLOB, and whether it equals the bytes written.
bool writtenValueHeld(const zeph::test::ZephSqlServer &aServer, const std::string &aValue)
{
    sqlite3      *sDb = nullptr;
    sqlite3_stmt *sStmt = nullptr;
    bool          sSame = false;
    if (sqlite3_open_v2(aServer.databasePath().c_str(), &sDb, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(sDb, "SELECT b FROM lob WHERE id = 2", -1, &sStmt, nullptr) == SQLITE_OK &&
        sqlite3_step(sStmt) == SQLITE_ROW) {
        sSame = (size_t)sqlite3_column_bytes(sStmt, 0) == aValue.size() &&
                memcmp(sqlite3_column_blob(sStmt, 0), aValue.data(), aValue.size()) == 0;
    }
    sqlite3_finalize(sStmt);
    sqlite3_close(sDb);
    return sSame;
}

struct DriverRun : zeph::bench::BenchConnection {
    std::vector<char> mBuffer;
    std::string       mValue;  // what the write sends
    int32_t           mValueLength = 0;
    int32_t           mDataAtExec = 0;  // the parameter's indicator when its value comes by SQLPutData
    uint64_t          mBytesMoved = 0;
    uint64_t          mLocator = 0;

    bool connect(uint16_t aPort) { return BenchConnection::connect(gEnv, aPort, "NLS_USE=UTF8"); }
};

// The check of the cases that write row 2's BLOB.
bool checkWritten(DriverRun &aRun, const zeph::test::ZephSqlServer &aServer)
{
    return writtenValueHeld(aServer, aRun.mValue) || aRun.fail("the written value is not what SQLite holds");
}

struct BenchCase {
    const char *mName;
    std::function<bool(DriverRun &)> mSetUp;
    std::function<bool(DriverRun &)> mRun;
    // The bytes the run must have moved, and an untimed check on the server after it.
    std::function<uint64_t()> mExpected;
    std::function<bool(DriverRun &, const zeph::test::ZephSqlServer &)> mCheck;
};

// Executes the query on row 1 and reads column aColumn with SQLGetData in 1 MB buffers of
// aType to its end, counting the bytes delivered.
bool readRun(DriverRun &aRun, uint16_t aColumn, int16_t aType)
{
    if (!aRun.check(ulnExecute(aRun.mStmt), "execute") || !aRun.check(ulnFetch(aRun.mStmt), "fetch")) {
        return false;
    }
    const int32_t sTerminator = aType == kCWChar ? 2 : 0;
    for (;;) {
        int32_t sInd = 0;
        int16_t sRc = ulnGetData(aRun.mStmt, aColumn, aType, aRun.mBuffer.data(), kPiece, &sInd);
        if (sRc == SQL_NO_DATA) {
            break;
        }
        if (!aRun.check(sRc, "get data")) {
            return false;
        }
        bool sFull = sRc == SQL_SUCCESS_WITH_INFO;
        aRun.mBytesMoved += sFull ? kPiece - sTerminator : (uint32_t)sInd;
        if (!sFull) {
            break;
        }
    }
    return aRun.check(ulnFreeStmt(aRun.mStmt, SQL_CLOSE), "close");
}

bool readSetUp(DriverRun &aRun, const char *aSql)
{
    aRun.mBuffer.resize(kPiece);
    return aRun.check(ulnPrepare(aRun.mStmt, const_cast<char *>(aSql), SQL_NTS, nullptr), "prepare");
}

// The value to write and autocommit off (LOB writes need a transaction).
bool valueSetUp(DriverRun &aRun)
{
    aRun.mValue.resize(valueBytes());
    for (size_t i = 0; i < aRun.mValue.size(); i++) {
        aRun.mValue[i] = (char)(i * 31 + i / 4093);
    }
    aRun.mValueLength = (int32_t)aRun.mValue.size();
    return aRun.check(ulnSetConnectAttr(aRun.mDbc, 102, ULN_ARG_FROM_INT(0), 0), "autocommit off");
}

bool writeSetUp(DriverRun &aRun)
{
    return valueSetUp(aRun) &&
           aRun.check(ulnPrepare(aRun.mStmt, const_cast<char *>("UPDATE lob SET b = ? WHERE id = 2"), SQL_NTS,
                                 nullptr),
                      "prepare") &&
           aRun.check(ulnBindParameter(aRun.mStmt, 1, nullptr, kInput, kCBinary, kSqlBlob, 0, 0, aRun.mValue.data(),
                                       aRun.mValueLength, &aRun.mValueLength),
                      "bind");
}

bool writeRun(DriverRun &aRun)
{
    if (!aRun.check(ulnExecute(aRun.mStmt), "execute")) {
        return false;
    }
    aRun.mBytesMoved = aRun.mValue.size();
    return ulnEndTran(SQL_HANDLE_DBC, aRun.mDbc, 0) == SQL_SUCCESS ||
           aRun.fail("commit: " + DriverRun::diag(aRun.mDbc, SQL_HANDLE_DBC));
}

bool putDataSetUp(DriverRun &aRun)
{
    aRun.mDataAtExec = -100 - aRun.mValueLength;  // SQL_LEN_DATA_AT_EXEC(length)
    return valueSetUp(aRun) &&
           aRun.check(ulnPrepare(aRun.mStmt, const_cast<char *>("UPDATE lob SET b = ? WHERE id = 2"), SQL_NTS,
                                 nullptr),
                      "prepare") &&
           aRun.check(ulnBindParameter(aRun.mStmt, 1, nullptr, kInput, kCBinary, kSqlBlob, 0, 0, aRun.mValue.data(),
                                       0, &aRun.mDataAtExec),
                      "bind");
}

// The execution asks for the value; SQLPutData sends it in 1 MB pieces, each appended
// to the LOB as it comes.
bool putDataRun(DriverRun &aRun)
{
    void *sToken = nullptr;
    if (ulnExecute(aRun.mStmt) != SQL_NEED_DATA || ulnParamData(aRun.mStmt, &sToken) != SQL_NEED_DATA) {
        return aRun.fail("no data asked for: " + DriverRun::diag(aRun.mStmt, SQL_HANDLE_STMT));
    }
    for (uint64_t sAt = 0; sAt < aRun.mValue.size(); sAt += kPiece) {
        int32_t sSize = (int32_t)std::min<uint64_t>(kPiece, aRun.mValue.size() - sAt);
        if (!aRun.check(ulnPutData(aRun.mStmt, aRun.mValue.data() + sAt, sSize), "put data")) {
            return false;
        }
        aRun.mBytesMoved += (uint64_t)sSize;
    }
    return aRun.check(ulnParamData(aRun.mStmt, &sToken), "param data") &&
           (ulnEndTran(SQL_HANDLE_DBC, aRun.mDbc, 0) == SQL_SUCCESS ||
            aRun.fail("commit: " + DriverRun::diag(aRun.mDbc, SQL_HANDLE_DBC)));
}

// The BLOB's locator from its row, by SQLGetData.
bool locatorOf(DriverRun &aRun, int aId)
{
    std::string sSql = "SELECT b FROM lob WHERE id = " + std::to_string(aId);
    int32_t     sInd = 0;
    return aRun.check(ulnExecDirect(aRun.mStmt, sSql.data(), SQL_NTS), "select") &&
           aRun.check(ulnFetch(aRun.mStmt), "fetch") &&
           aRun.check(ulnGetData(aRun.mStmt, 1, kBlobLocator, &aRun.mLocator, 8, &sInd), "locator");
}

bool getLobRun(DriverRun &aRun)
{
    if (!locatorOf(aRun, 1)) {
        return false;
    }
    for (uint64_t sAt = 0; sAt < valueBytes(); sAt += kLocatorPiece) {
        uint32_t sSize = (uint32_t)std::min<uint64_t>(kLocatorPiece, valueBytes() - sAt);
        uint32_t sRead = 0;
        if (!aRun.check(ulnGetLob(aRun.mStmt, kBlobLocator, aRun.mLocator, (uint32_t)sAt, sSize, kCBinary,
                                  aRun.mBuffer.data(), kLocatorPiece, &sRead),
                        "get lob")) {
            return false;
        }
        aRun.mBytesMoved += sRead;
    }
    return aRun.check(ulnFreeStmt(aRun.mStmt, SQL_CLOSE), "close");
}

bool putLobRun(DriverRun &aRun)
{
    if (!locatorOf(aRun, 2)) {
        return false;
    }
    for (uint64_t sAt = 0; sAt < aRun.mValue.size(); sAt += kLocatorPiece) {
        uint32_t sSize = (uint32_t)std::min<uint64_t>(kLocatorPiece, aRun.mValue.size() - sAt);
        if (!aRun.check(ulnPutLob(aRun.mStmt, kBlobLocator, aRun.mLocator, (uint32_t)sAt, 0, kCBinary,
                                  aRun.mValue.data() + sAt, sSize),
                        "put lob")) {
            return false;
        }
        aRun.mBytesMoved += sSize;
    }
    return true;
}

bool putLobHeld(DriverRun &aRun, const zeph::test::ZephSqlServer &)
{
    // Asked of the server: the closed cursor's row no longer answers for the locator.
    uint32_t sLength = 0;
    return aRun.check(ulnFreeStmt(aRun.mStmt, SQL_CLOSE), "close") &&
           aRun.check(ulnGetLobLength(aRun.mStmt, aRun.mLocator, kBlobLocator, &sLength), "length") &&
           (sLength == aRun.mValue.size() || aRun.fail("the locator holds " + std::to_string(sLength) + " bytes"));
}

const std::vector<BenchCase> &cases()
{
    static const std::vector<BenchCase> sCases = {
        {.mName = "BlobGetData1MB",
         .mSetUp = [](DriverRun &aRun) { return readSetUp(aRun, "SELECT b FROM lob WHERE id = 1"); },
         .mRun = [](DriverRun &aRun) { return readRun(aRun, 1, kCBinary); },
         .mExpected = [] { return valueBytes(); },
         .mCheck = nullptr},
        {.mName = "ClobAsWChar",
         .mSetUp = [](DriverRun &aRun) { return readSetUp(aRun, "SELECT c FROM lob WHERE id = 1"); },
         .mRun = [](DriverRun &aRun) { return readRun(aRun, 1, kCWChar); },
         // Each three-byte character becomes one UTF-16 unit.
         .mExpected = [] { return valueBytes() / 6 * 4; },
         .mCheck = nullptr},
        {.mName = "BlobParameter",
         .mSetUp = writeSetUp,
         .mRun = writeRun,
         .mExpected = [] { return valueBytes(); },
         .mCheck = checkWritten},
        {.mName = "BlobPutData1MB",
         .mSetUp = putDataSetUp,
         .mRun = putDataRun,
         .mExpected = [] { return valueBytes(); },
         .mCheck = checkWritten},
        {.mName = "BlobGetLob32000",
         .mSetUp = [](DriverRun &aRun) { aRun.mBuffer.resize(kLocatorPiece); return true; },
         .mRun = getLobRun,
         .mExpected = [] { return valueBytes(); },
         .mCheck = nullptr},
        {.mName = "BlobPutLob32000",
         .mSetUp = valueSetUp,
         .mRun = putLobRun,
         .mExpected = [] { return valueBytes(); },
         .mCheck = putLobHeld},
    };
    return sCases;
}

using Clock = std::chrono::steady_clock;

template <typename Work>
bool timed(double *aSeconds, Work &&aWork)
{
    Clock::time_point sStart = Clock::now();
    bool              sOk = aWork();
    *aSeconds = std::chrono::duration<double>(Clock::now() - sStart).count();
    return sOk;
}

bool runDriver(const BenchCase &aCase, WireRecorder *aRecorder, WireCapture *aCapture, double *aSeconds,
               std::string *aError)
{
    auto sServer = newServer(aError);
    if (sServer == nullptr) {
        return false;
    }
    if (aRecorder != nullptr && !aRecorder->start(sServer->port())) {
        *aError = "no recording proxy";
        return false;
    }
    size_t sBegin = 0, sEnd = 0;
    {
        DriverRun sRun;
        if (!sRun.connect(aRecorder != nullptr ? aRecorder->port() : sServer->port()) || !aCase.mSetUp(sRun)) {
            *aError = sRun.mError;
            return false;
        }
        sBegin = wireMark(aRecorder);
        bool sOk = timed(aSeconds, [&] { return aCase.mRun(sRun); });
        sEnd = wireMark(aRecorder);
        if (!sOk || (aCase.mCheck && !aCase.mCheck(sRun, *sServer))) {
            *aError = sRun.mError;
            return false;
        }
        if (sRun.mBytesMoved != aCase.mExpected()) {
            *aError = "moved " + std::to_string(sRun.mBytesMoved) + " bytes, not " + std::to_string(aCase.mExpected());
            return false;
        }
    }
    wireFinish(aRecorder, aCapture, sBegin, sEnd);
    return true;
}

const WireCapture *captureOf(const BenchCase &aCase, std::string *aError)
{
    return wireCaptureOnce(
        aCase.mName,
        [&](WireRecorder *aRecorder, WireCapture *aCapture, std::string *aRunError) {
            double sSeconds = 0;
            return runDriver(aCase, aRecorder, aCapture, &sSeconds, aRunError);
        },
        aError);
}

bool runFloor(const WireCapture &aCapture, double *aSeconds, std::string *aError)
{
    auto sServer = newServer(aError);
    return sServer != nullptr &&
           wireReplayFloor(aCapture, sServer->port(), [&](auto &&aWork) { return timed(aSeconds, aWork); }, aError);
}

void count(benchmark::State &aState, double aSeconds)
{
    aState.SetIterationTime(aSeconds);
    aState.counters["MB/s"] = benchmark::Counter((double)gMegabytes, benchmark::Counter::kIsRate);
}

void benchDriver(benchmark::State &aState, const BenchCase *aCase)
{
    for (auto _ : aState) {
        double      sSeconds = 0;
        std::string sError;
        if (!runDriver(*aCase, nullptr, nullptr, &sSeconds, &sError)) {
            aState.SkipWithError(sError.c_str());
            break;
        }
        count(aState, sSeconds);
    }
}

void benchFloor(benchmark::State &aState, const BenchCase *aCase)
{
    std::string        sError;
    const WireCapture *sCapture = captureOf(*aCase, &sError);
    if (sCapture == nullptr) {
        aState.SkipWithError(("capture: " + sError).c_str());
        return;
    }
    for (auto _ : aState) {
        double sSeconds = 0;
        if (!runFloor(*sCapture, &sSeconds, &sError)) {
            aState.SkipWithError(sError.c_str());
            break;
        }
        count(aState, sSeconds);
    }
}

class RatioReporter : public ZephBenchTimes {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nMB per second, driver / raw-client floor (goal for the binary cases: 0.70 or more), %u MB:\n",
                    gMegabytes);
        for (const BenchCase &sCase : cases()) {
            double sDriver = timeOf(std::string("Driver/") + sCase.mName);
            double sFloor = timeOf(std::string("Floor/") + sCase.mName);
            if (sDriver > 0 && sFloor > 0) {
                bool sBinary = strncmp(sCase.mName, "Blob", 4) == 0;
                std::printf("  %-16s %.2f  (driver %7.1f MB/s, floor %7.1f MB/s)%s\n", sCase.mName, sFloor / sDriver,
                            gMegabytes * 1e3 / sDriver, gMegabytes * 1e3 / sFloor,
                            sBinary && sFloor / sDriver < 0.7 ? "  BELOW GOAL" : "");
            }
        }
    }
};

}  // namespace

int main(int argc, char **argv)
{
    zephBenchInitializeInterleaved(&argc, &argv);
    for (int i = 1; i < argc; i++) {
        if (strncmp(argv[i], "--mb=", 5) == 0) {
            gMegabytes = (uint32_t)strtoul(argv[i] + 5, nullptr, 10);
        }
    }
    if (gMegabytes == 0 || gMegabytes > 1024 || ulnAllocHandle(SQL_HANDLE_ENV, nullptr, &gEnv) != SQL_SUCCESS) {
        std::fprintf(stderr, "no environment (or --mb outside 1..1024)\n");
        return 1;
    }
    for (const BenchCase &sCase : cases()) {
        using Side = std::pair<const char *, void (*)(benchmark::State &, const BenchCase *)>;
        for (auto [sSide, sFunction] : {Side{"Driver/", benchDriver}, Side{"Floor/", benchFloor}}) {
            benchmark::RegisterBenchmark((sSide + std::string(sCase.mName)).c_str(), sFunction, &sCase)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1)
                ->Repetitions(5)
                ->ReportAggregatesOnly(true);
        }
    }
    RatioReporter sReporter;
    benchmark::RunSpecifiedBenchmarks(&sReporter);
    benchmark::Shutdown();
    (void)ulnFreeHandle(SQL_HANDLE_ENV, gEnv);
    return 0;
}
