// The driver's main road against the SQL test server on loopback, in rows per second:
// an INSERT of the table's rows in parameter arrays of 1,000, and (once fetching is in)
// the table read back into bound columns at row-array sizes 1 and 100, and with
// SQLGetData. The table has 100,000 rows of five columns: integer, varchar, double,
// numeric and date.
//
// The floor of each case is the same exchange without the driver: a recording proxy
// captures the driver's requests once, and a raw client on a plain socket sends them
// again to a server in the same state, reading each reply to its last block and
// converting nothing. Every run (driver or floor) gets a new server with the same data,
// so the captured statement ids hold. Only the measured part of a run is timed: the
// connection, the prepare and the binding are not. The report prints each case's rows
// per second as a ratio to its floor (1.00 is the floor's speed; the goal is 0.50 or
// more), from the medians of five runs. --rows=N changes the row count.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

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
#include "ul/uln/ulnPrepare.h"
#include "ul/uln/ulnSetConnectAttr.h"
#include "ul/uln/ulnStmtAttr.h"

using zeph::bench::WireCapture;
using zeph::bench::WireRecorder;
using zeph::bench::WireReplay;

namespace {

uint32_t gRows = 100000;
void    *gEnv = nullptr;

constexpr uint32_t kInsertArray = 1000;

// ODBC codes of the application types and SQL types the cases bind.
constexpr int16_t kInput = 1;
constexpr int16_t kCChar = 1;
constexpr int16_t kCSLong = -16;
constexpr int16_t kCDouble = 8;
constexpr int16_t kCTimestamp = 93;
constexpr int16_t kSqlInteger = 4;
constexpr int16_t kSqlVarchar = 12;
constexpr int16_t kSqlDouble = 8;
constexpr int16_t kSqlNumeric = 2;
constexpr int16_t kSqlTimestamp = 93;
constexpr int32_t kNts = -3;

const char *kCreate = "CREATE TABLE bench (id INTEGER, name VARCHAR(40), amount DOUBLE, price NUMERIC(12,2), day DATE);";

// The table's rows made by SQLite itself, as the server's database starts.
std::string loadSql()
{
    return std::string(kCreate) + "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
           std::to_string(gRows) +
           ") INSERT INTO bench SELECT i, 'customer ' || i, i * 1.25, printf('%d.%02d', i, i % 100), "
           "printf('%04d-%02d-%02d 12:34:56', 2000 + i % 25, 1 + i % 12, 1 + i % 28) FROM n;";
}

// A new server with the table empty or loaded.
std::unique_ptr<zeph::test::ZephSqlServer> newServer(bool aLoaded, std::string *aError)
{
    zeph::test::SqlServerConfig sConfig;
    sConfig.mInitSql    = aLoaded ? loadSql() : kCreate;
    sConfig.mLifetimeMs = 600000;
    auto sServer        = std::make_unique<zeph::test::ZephSqlServer>(sConfig);
    if (!sServer->start()) {
        *aError = "server: " + sServer->error();
        return nullptr;
    }
    return sServer;
}

int64_t countRows(const zeph::test::ZephSqlServer &aServer)
{
    sqlite3      *sDb = nullptr;
    sqlite3_stmt *sStmt = nullptr;
    int64_t       sCount = -1;
    if (sqlite3_open_v2(aServer.databasePath().c_str(), &sDb, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(sDb, "SELECT count(*) FROM bench", -1, &sStmt, nullptr) == SQLITE_OK &&
        sqlite3_step(sStmt) == SQLITE_ROW) {
        sCount = sqlite3_column_int64(sStmt, 0);
    }
    sqlite3_finalize(sStmt);
    sqlite3_close(sDb);
    return sCount;
}

// One parameter row of the INSERT, bound row-wise.
struct InsertRow {
    int32_t              mId;
    char                 mName[41];
    int32_t              mNameLength;
    double               mAmount;
    char                 mPrice[24];
    int32_t              mPriceLength;
    SQL_TIMESTAMP_STRUCT mDay;
};

// A connection of the driver with one statement, and what its case needs.
struct DriverRun {
    ulnDbc                *mDbc = nullptr;
    ulnStmt               *mStmt = nullptr;
    std::string            mError;
    std::vector<InsertRow> mInsertRows;
    uint32_t               mBindOffset = 0;
    int64_t                mRowsMoved = 0;

    bool connect(uint16_t aPort)
    {
        void *sHandle = nullptr;
        if (ulnAllocHandle(SQL_HANDLE_DBC, gEnv, &sHandle) != SQL_SUCCESS) {
            return fail("no connection handle");
        }
        mDbc = static_cast<ulnDbc *>(sHandle);
        std::string sText = "SERVER=127.0.0.1;PORT_NO=" + std::to_string(aPort) + ";UID=sys;PWD=manager";
        if (ulnDriverConnect(mDbc, sText.c_str(), SQL_NTS, nullptr, 0, nullptr) != SQL_SUCCESS) {
            return fail("connect: " + diag(mDbc, SQL_HANDLE_DBC));
        }
        if (ulnAllocHandle(SQL_HANDLE_STMT, mDbc, &sHandle) != SQL_SUCCESS) {
            return fail("no statement handle");
        }
        mStmt = static_cast<ulnStmt *>(sHandle);
        return true;
    }
    ~DriverRun()
    {
        if (mDbc != nullptr) {
            if (mDbc->mIsConnected == 1) {
                (void)ulnDisconnect(mDbc);
            }
            (void)ulnFreeHandle(SQL_HANDLE_DBC, mDbc);
        }
    }

    bool fail(const std::string &aWhat)
    {
        mError = aWhat;
        return false;
    }
    bool check(int16_t aRc, const char *aWhat)
    {
        return aRc == SQL_SUCCESS || aRc == SQL_SUCCESS_WITH_INFO ? true
                                                                  : fail(std::string(aWhat) + ": " + diag(mStmt, SQL_HANDLE_STMT));
    }
    static std::string diag(void *aHandle, int16_t aType)
    {
        char    sState[6] = "";
        int32_t sNative = 0;
        char    sMessage[512] = "";
        int16_t sLength = 0;
        if (aHandle == nullptr ||
            ulnGetDiagRec(aType, aHandle, 1, sState, &sNative, sMessage, sizeof(sMessage), &sLength, VQP_FALSE) !=
                SQL_SUCCESS) {
            return "(no diagnostic)";
        }
        return std::string(sState) + " " + sMessage;
    }
};

// A case: the driver's untimed set-up and its measured part, which moves the rows.
struct BenchCase {
    const char *mName;
    bool        mLoaded;  // the server starts with the table filled
    std::function<bool(DriverRun &)> mSetUp;
    std::function<bool(DriverRun &)> mRun;
};

bool insertSetUp(DriverRun &aRun)
{
    aRun.mInsertRows.resize(gRows);
    for (uint32_t i = 0; i < gRows; i++) {
        InsertRow &sRow = aRun.mInsertRows[i];
        uint32_t   sId = i + 1;
        sRow.mId = (int32_t)sId;
        snprintf(sRow.mName, sizeof(sRow.mName), "customer %u", sId);
        sRow.mNameLength = kNts;
        sRow.mAmount = sId * 1.25;
        snprintf(sRow.mPrice, sizeof(sRow.mPrice), "%u.%02u", sId, sId % 100);
        sRow.mPriceLength = kNts;
        sRow.mDay = {.year = (int16_t)(2000 + sId % 25), .month = (uint16_t)(1 + sId % 12),
                     .day = (uint16_t)(1 + sId % 28), .hour = 12, .minute = 34, .second = 56, .fraction = 0};
    }
    ulnStmt  *sStmt = aRun.mStmt;
    InsertRow &sFirst = aRun.mInsertRows[0];
    return aRun.check(ulnSetConnectAttr(aRun.mDbc, 102, ULN_ARG_FROM_INT(0), 0), "autocommit off") &&
           aRun.check(ulnPrepare(sStmt, const_cast<char *>("INSERT INTO bench VALUES (?, ?, ?, ?, ?)"), SQL_NTS,
                                 nullptr),
                      "prepare") &&
           aRun.check(ulnSetStmtAttr(sStmt, SQL_ATTR_PARAM_BIND_TYPE, ULN_ARG_FROM_INT(sizeof(InsertRow))),
                      "row-wise binding") &&
           aRun.check(ulnSetStmtAttr(sStmt, SQL_ATTR_PARAMSET_SIZE, ULN_ARG_FROM_INT(kInsertArray)), "array size") &&
           aRun.check(ulnSetStmtAttr(sStmt, SQL_ATTR_PARAM_BIND_OFFSET_PTR, &aRun.mBindOffset), "bind offset") &&
           aRun.check(ulnBindParameter(sStmt, 1, nullptr, kInput, kCSLong, kSqlInteger, 0, 0, &sFirst.mId, 4, nullptr),
                      "bind id") &&
           aRun.check(ulnBindParameter(sStmt, 2, nullptr, kInput, kCChar, kSqlVarchar, 40, 0, sFirst.mName,
                                       sizeof(sFirst.mName), &sFirst.mNameLength),
                      "bind name") &&
           aRun.check(ulnBindParameter(sStmt, 3, nullptr, kInput, kCDouble, kSqlDouble, 0, 0, &sFirst.mAmount, 8,
                                       nullptr),
                      "bind amount") &&
           aRun.check(ulnBindParameter(sStmt, 4, nullptr, kInput, kCChar, kSqlNumeric, 12, 2, sFirst.mPrice,
                                       sizeof(sFirst.mPrice), &sFirst.mPriceLength),
                      "bind price") &&
           aRun.check(ulnBindParameter(sStmt, 5, nullptr, kInput, kCTimestamp, kSqlTimestamp, 26, 0, &sFirst.mDay,
                                       sizeof(sFirst.mDay), nullptr),
                      "bind day");
}

// The rows in arrays of 1,000 (the last one shorter when the count asks), committed once.
bool insertRun(DriverRun &aRun)
{
    for (uint32_t sDone = 0; sDone < gRows; sDone += kInsertArray) {
        uint32_t sSize = std::min(kInsertArray, gRows - sDone);
        if (sSize != kInsertArray &&
            !aRun.check(ulnSetStmtAttr(aRun.mStmt, SQL_ATTR_PARAMSET_SIZE, ULN_ARG_FROM_INT(sSize)), "array size")) {
            return false;
        }
        aRun.mBindOffset = sDone * (uint32_t)sizeof(InsertRow);
        if (!aRun.check(ulnExecute(aRun.mStmt), "execute")) {
            return false;
        }
        aRun.mRowsMoved += sSize;
    }
    return ulnEndTran(SQL_HANDLE_DBC, aRun.mDbc, 0) == SQL_SUCCESS ||
           aRun.fail("commit: " + DriverRun::diag(aRun.mDbc, SQL_HANDLE_DBC));
}

const std::vector<BenchCase> &cases()
{
    static const std::vector<BenchCase> sCases = {
        {.mName = "Insert1000", .mLoaded = false, .mSetUp = insertSetUp, .mRun = insertRun},
    };
    return sCases;
}

using Clock = std::chrono::steady_clock;

// One run of the driver on a new server; through aRecorder when given, which then marks
// the measured messages. The rows are checked against what the case moved.
bool runDriver(const BenchCase &aCase, WireRecorder *aRecorder, WireCapture *aCapture, double *aSeconds,
               std::string *aError)
{
    auto sServer = newServer(aCase.mLoaded, aError);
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
        sBegin = aRecorder != nullptr ? aRecorder->messageCount() : 0;
        Clock::time_point sStart = Clock::now();
        bool              sOk = aCase.mRun(sRun);
        *aSeconds = std::chrono::duration<double>(Clock::now() - sStart).count();
        sEnd = aRecorder != nullptr ? aRecorder->messageCount() : 0;
        if (!sOk) {
            *aError = sRun.mError;
            return false;
        }
        if (sRun.mRowsMoved != gRows) {
            *aError = "moved " + std::to_string(sRun.mRowsMoved) + " rows";
            return false;
        }
    }
    if (!aCase.mLoaded && countRows(*sServer) != gRows) {
        *aError = "the table holds " + std::to_string(countRows(*sServer)) + " rows";
        return false;
    }
    if (aRecorder != nullptr) {
        *aCapture = aRecorder->finish();
        aCapture->mTimedBegin = sBegin;
        aCapture->mTimedEnd = sEnd;
    }
    return true;
}

// The case's capture, made once by a recorded driver run.
const WireCapture *captureOf(const BenchCase &aCase, std::string *aError)
{
    static std::map<std::string, WireCapture> sCaptures;
    auto sFound = sCaptures.find(aCase.mName);
    if (sFound != sCaptures.end()) {
        return &sFound->second;
    }
    WireRecorder sRecorder;
    WireCapture  sCapture;
    double       sSeconds = 0;
    if (!runDriver(aCase, &sRecorder, &sCapture, &sSeconds, aError)) {
        return nullptr;
    }
    return &(sCaptures[aCase.mName] = std::move(sCapture));
}

// The raw client on a new server: the set-up messages untimed, the measured ones timed.
bool runFloor(const BenchCase &aCase, const WireCapture &aCapture, double *aSeconds, std::string *aError)
{
    auto sServer = newServer(aCase.mLoaded, aError);
    if (sServer == nullptr) {
        return false;
    }
    WireReplay sReplay;
    if (!sReplay.connectTo(sServer->port()) || !sReplay.play(aCapture, 0, aCapture.mTimedBegin)) {
        *aError = "the raw client's set-up failed";
        return false;
    }
    uint64_t          sBefore = sReplay.replyBytes();
    Clock::time_point sStart = Clock::now();
    bool sOk = sReplay.play(aCapture, aCapture.mTimedBegin, aCapture.mTimedEnd);
    *aSeconds = std::chrono::duration<double>(Clock::now() - sStart).count();
    if (!sOk) {
        *aError = "the raw client's exchange failed";
        return false;
    }
    // The same replies as the driver had, byte for byte in number: the server did the
    // same work for both.
    uint64_t sRecorded = 0;
    for (size_t i = aCapture.mTimedBegin; i < aCapture.mTimedEnd; i++) {
        sRecorded += aCapture.mMessages[i].mReplyBytes;
    }
    if (sReplay.replyBytes() - sBefore != sRecorded) {
        *aError = "the raw client read " + std::to_string(sReplay.replyBytes() - sBefore) + " reply bytes, the driver " +
                  std::to_string(sRecorded);
        return false;
    }
    if (!aCase.mLoaded && countRows(*sServer) != gRows) {
        *aError = "the raw client left " + std::to_string(countRows(*sServer)) + " rows";
        return false;
    }
    return true;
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
        aState.SetIterationTime(sSeconds);
    }
    aState.counters["rows/s"] = benchmark::Counter((double)gRows, benchmark::Counter::kIsRate);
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
        if (!runFloor(*aCase, *sCapture, &sSeconds, &sError)) {
            aState.SkipWithError(sError.c_str());
            break;
        }
        aState.SetIterationTime(sSeconds);
    }
    aState.counters["rows/s"] = benchmark::Counter((double)gRows, benchmark::Counter::kIsRate);
    aState.counters["messages"] = (double)(sCapture->mTimedEnd - sCapture->mTimedBegin);
}

// Prints the ratios once every function has run.
class RatioReporter : public ZephBenchTimes {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nrows per second, driver / raw-client floor (goal: 0.50 or more), %u rows:\n", gRows);
        for (const BenchCase &sCase : cases()) {
            double sDriver = timeOf(std::string("Driver/") + sCase.mName);
            double sFloor = timeOf(std::string("Floor/") + sCase.mName);
            if (sDriver > 0 && sFloor > 0) {
                // Times are per run in milliseconds (the functions' unit).
                std::printf("  %-14s %.2f  (driver %.0f rows/s, floor %.0f rows/s)%s\n", sCase.mName, sFloor / sDriver,
                            gRows * 1e3 / sDriver, gRows * 1e3 / sFloor, sFloor / sDriver < 0.5 ? "  BELOW GOAL" : "");
            }
        }
    }
};

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    for (int i = 1; i < argc; i++) {
        if (strncmp(argv[i], "--rows=", 7) == 0) {
            gRows = (uint32_t)strtoul(argv[i] + 7, nullptr, 10);
        }
    }
    // The environment starts the communication layer the servers run on.
    if (gRows == 0 || ulnAllocHandle(SQL_HANDLE_ENV, nullptr, &gEnv) != SQL_SUCCESS) {
        std::fprintf(stderr, "no environment (or --rows=0)\n");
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
