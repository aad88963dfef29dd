// The driver's main road against the SQL test server on loopback, in rows per second:
// the table read into bound columns at row-array sizes 1 and 100 and with SQLGetData
// (execute, fetch to the end, close the cursor), the same with the statement's default
// attributes (what an application gets that sets none), and an INSERT of as many rows in
// parameter arrays of 1,000 or one row at a time, committed once, or in arrays of 500 in autocommit. The table has 100,000 rows of five columns:
// integer, varchar, double, numeric and date. Every value read is converted (integer,
// text, double, numeric as text, date as a timestamp) and the rows are checked after
// the run.
//
// The floor of each case is the same exchange without the driver: a recording proxy
// captures the driver's requests once, and a raw client on a plain socket sends them
// again to a server in the same state, reading each reply to its last block and
// converting nothing; it must read as many reply bytes as the driver got. Every run
// (driver or floor) gets a new server with the same data, so the captured statement ids
// hold. Only the measured part of a run is timed: the connection, the prepare and the
// binding are not. The runs of all cases are interleaved at random.
//
// The report prints each case's rows per second as a ratio to its floor (1.00 is the
// floor's speed; the goal is 0.50 or more) from the medians of five runs, with the
// client thread's CPU time per run: the server (SQLite, in this process) is most of
// the floor, so that is where the driver's own cost shows. --rows=N changes the row
// count.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "bench/uln/uln_bench_driver.h"
#include "bench/uln/uln_bench_wire.h"
#include "bench/zeph_bench_times.h"

#include <array>
#include <chrono>
#include <cmath>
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
#include "ul/uln/ulnPrepare.h"
#include "ul/uln/ulnSetConnectAttr.h"
#include "ul/uln/ulnStmtAttr.h"

using zeph::bench::WireCapture;
using zeph::bench::WireRecorder;
using zeph::bench::WireReplay;
using zeph::bench::wireCaptureOnce;
using zeph::bench::wireFinish;
using zeph::bench::wireMark;

namespace {

uint32_t gRows = 100000;
void    *gEnv = nullptr;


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
constexpr int32_t kNts = SQL_NTS;
constexpr uint16_t kClose = SQL_CLOSE;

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

// Rows of the table as the load makes them: after an INSERT run, every row arrived whole.
const char *kRowsAsLoaded =
    "SELECT count(*) FROM bench WHERE name = 'customer ' || id AND amount = id * 1.25 AND "
    "price = CAST(printf('%d.%02d', id, id % 100) AS NUMERIC) AND "
    "day LIKE printf('%04d-%02d-%02d 12:34:56%%', 2000 + id % 25, 1 + id % 12, 1 + id % 28)";

int64_t countRows(const zeph::test::ZephSqlServer &aServer)
{
    sqlite3      *sDb = nullptr;
    sqlite3_stmt *sStmt = nullptr;
    int64_t       sCount = -1;
    if (sqlite3_open_v2(aServer.databasePath().c_str(), &sDb, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(sDb, kRowsAsLoaded, -1, &sStmt, nullptr) == SQLITE_OK &&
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

// The result columns bound column-wise for a row array of mSize rows, or read one row at
// a time with SQLGetData (mSize 1).
struct FetchColumns {
    uint32_t                          mSize = 0;
    std::vector<int32_t>              mId;
    std::vector<std::array<char, 41>> mName;
    std::vector<double>               mAmount;
    std::vector<std::array<char, 24>> mPrice;
    std::vector<SQL_TIMESTAMP_STRUCT> mDay;
    std::vector<int32_t>              mLength[5];

    void resize(uint32_t aSize)
    {
        mSize = aSize;
        mId.resize(aSize);
        mName.resize(aSize);
        mAmount.resize(aSize);
        mPrice.resize(aSize);
        mDay.resize(aSize);
        for (std::vector<int32_t> &sLength : mLength) {
            sLength.resize(aSize);
        }
    }
};

// A connection of the driver with one statement, and what its case needs.
struct DriverRun : zeph::bench::BenchConnection {
    std::vector<InsertRow> mInsertRows;
    uint32_t               mInsertArray = 0;  // parameter rows per execution
    bool                   mAutoCommit = false;
    uint32_t               mBindOffset = 0;
    FetchColumns           mColumns;
    uint32_t               mFetched = 0;  // SQL_ATTR_ROWS_FETCHED_PTR
    int64_t                mRowsMoved = 0;
    int64_t                mIdSum = 0;  // the ids read, summed: every row arrived once

    bool connect(uint16_t aPort) { return BenchConnection::connect(gEnv, aPort); }
};

// A case: the driver's untimed set-up and its measured part, which moves the rows.
struct BenchCase {
    const char *mName;
    bool        mLoaded;  // the server starts with the table filled
    std::function<bool(DriverRun &)> mSetUp;
    std::function<bool(DriverRun &)> mRun;
    std::function<bool(DriverRun &)> mCheck;  // after the run, untimed; none for the INSERT
};

bool insertSetUp(DriverRun &aRun, uint32_t aArray, bool aAutoCommit)
{
    aRun.mInsertArray = aArray;
    aRun.mAutoCommit = aAutoCommit;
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
    return (aAutoCommit || aRun.check(ulnSetConnectAttr(aRun.mDbc, 102, ULN_ARG_FROM_INT(0), 0), "autocommit off")) &&
           aRun.check(ulnPrepare(sStmt, const_cast<char *>("INSERT INTO bench VALUES (?, ?, ?, ?, ?)"), SQL_NTS,
                                 nullptr),
                      "prepare") &&
           aRun.check(ulnSetStmtAttr(sStmt, SQL_ATTR_PARAM_BIND_TYPE, ULN_ARG_FROM_INT(sizeof(InsertRow))),
                      "row-wise binding") &&
           aRun.check(ulnSetStmtAttr(sStmt, SQL_ATTR_PARAMSET_SIZE, ULN_ARG_FROM_INT(aArray)), "array size") &&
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

// The rows in arrays (the last one shorter when the count asks), committed once unless
// each row commits by itself.
bool insertRun(DriverRun &aRun)
{
    for (uint32_t sDone = 0; sDone < gRows; sDone += aRun.mInsertArray) {
        uint32_t sSize = std::min(aRun.mInsertArray, gRows - sDone);
        if (sSize != aRun.mInsertArray &&
            !aRun.check(ulnSetStmtAttr(aRun.mStmt, SQL_ATTR_PARAMSET_SIZE, ULN_ARG_FROM_INT(sSize)), "array size")) {
            return false;
        }
        aRun.mBindOffset = sDone * (uint32_t)sizeof(InsertRow);
        if (!aRun.check(ulnExecute(aRun.mStmt), "execute")) {
            return false;
        }
        aRun.mRowsMoved += sSize;
    }
    return aRun.mAutoCommit || ulnEndTran(SQL_HANDLE_DBC, aRun.mDbc, 0) == SQL_SUCCESS ||
           aRun.fail("commit: " + DriverRun::diag(aRun.mDbc, SQL_HANDLE_DBC));
}

const char *kSelect = "SELECT id, name, amount, price, day FROM bench";

// The query prepared with a row array of aSize rows; bound columns when aBind. aSize 0
// keeps every statement attribute at its default: one row per fetch, and nothing says
// how many rows came, so each successful fetch counts one.
bool selectSetUp(DriverRun &aRun, uint32_t aSize, bool aBind)
{
    ulnStmt      *sStmt = aRun.mStmt;
    FetchColumns &sCol = aRun.mColumns;
    sCol.resize(std::max(aSize, 1u));
    aRun.mFetched = 1;
    if (!aRun.check(ulnPrepare(sStmt, const_cast<char *>(kSelect), SQL_NTS, nullptr), "prepare") ||
        (aSize != 0 &&
         (!aRun.check(ulnSetStmtAttr(sStmt, SQL_ATTR_ROW_ARRAY_SIZE, ULN_ARG_FROM_INT(aSize)), "row array size") ||
          !aRun.check(ulnSetStmtAttr(sStmt, SQL_ATTR_ROWS_FETCHED_PTR, &aRun.mFetched), "rows fetched")))) {
        return false;
    }
    return !aBind ||
           (aRun.check(ulnBindCol(sStmt, 1, kCSLong, sCol.mId.data(), 4, sCol.mLength[0].data()), "bind id") &&
            aRun.check(ulnBindCol(sStmt, 2, kCChar, sCol.mName.data(), 41, sCol.mLength[1].data()), "bind name") &&
            aRun.check(ulnBindCol(sStmt, 3, kCDouble, sCol.mAmount.data(), 8, sCol.mLength[2].data()), "bind amount") &&
            aRun.check(ulnBindCol(sStmt, 4, kCChar, sCol.mPrice.data(), 24, sCol.mLength[3].data()), "bind price") &&
            aRun.check(ulnBindCol(sStmt, 5, kCTimestamp, sCol.mDay.data(), sizeof(SQL_TIMESTAMP_STRUCT),
                                  sCol.mLength[4].data()),
                       "bind day"));
}

// Reads the current row's five values with SQLGetData into row 0 of the columns.
bool getRow(DriverRun &aRun)
{
    ulnStmt      *sStmt = aRun.mStmt;
    FetchColumns &sCol = aRun.mColumns;
    return aRun.check(ulnGetData(sStmt, 1, kCSLong, sCol.mId.data(), 4, sCol.mLength[0].data()), "get id") &&
           aRun.check(ulnGetData(sStmt, 2, kCChar, sCol.mName.data(), 41, sCol.mLength[1].data()), "get name") &&
           aRun.check(ulnGetData(sStmt, 3, kCDouble, sCol.mAmount.data(), 8, sCol.mLength[2].data()), "get amount") &&
           aRun.check(ulnGetData(sStmt, 4, kCChar, sCol.mPrice.data(), 24, sCol.mLength[3].data()), "get price") &&
           aRun.check(ulnGetData(sStmt, 5, kCTimestamp, sCol.mDay.data(), sizeof(SQL_TIMESTAMP_STRUCT),
                                 sCol.mLength[4].data()),
                      "get day");
}

// Executes the query and fetches to its end, with SQLGetData per row when aGetData; then
// closes the cursor.
bool selectRun(DriverRun &aRun, bool aGetData)
{
    if (!aRun.check(ulnExecute(aRun.mStmt), "execute")) {
        return false;
    }
    for (;;) {
        int16_t sRc = ulnFetch(aRun.mStmt);
        if (sRc == SQL_NO_DATA) {
            break;
        }
        if (!aRun.check(sRc, "fetch") || (aGetData && !getRow(aRun))) {
            return false;
        }
        for (uint32_t i = 0; i < aRun.mFetched; i++) {
            aRun.mIdSum += aRun.mColumns.mId[i];
        }
        aRun.mRowsMoved += aRun.mFetched;
    }
    return aRun.check(ulnFreeStmt(aRun.mStmt, kClose), "close");
}

// The last row as the driver left it, against what the table was loaded with.
bool checkLastRow(DriverRun &aRun)
{
    const FetchColumns &sCol = aRun.mColumns;
    uint32_t            sLast = (aRun.mFetched == 0 ? 1 : aRun.mFetched) - 1;
    // Row i of the table: id i, 'customer i', i * 1.25, 'i.(i % 100)', a date of i.
    int64_t sId = sCol.mId[sLast];
    char    sName[41];
    snprintf(sName, sizeof(sName), "customer %lld", (long long)sId);
    const double sPrice = (double)sId + (double)(sId % 100) / 100;
    const SQL_TIMESTAMP_STRUCT &sDay = sCol.mDay[sLast];
    if (strcmp(sCol.mName[sLast].data(), sName) != 0 || sCol.mAmount[sLast] != (double)sId * 1.25 ||
        std::fabs(strtod(sCol.mPrice[sLast].data(), nullptr) - sPrice) > 1e-6 || sDay.year != 2000 + sId % 25 ||
        sDay.month != 1 + sId % 12 || sDay.day != 1 + sId % 28 || sDay.hour != 12 || sDay.second != 56) {
        return aRun.fail("row " + std::to_string(sId) + " came back as '" + sCol.mName[sLast].data() + "', " +
                         std::to_string(sCol.mAmount[sLast]) + ", '" + sCol.mPrice[sLast].data() + "', " +
                         std::to_string(sDay.year) + "-" + std::to_string(sDay.month) + "-" + std::to_string(sDay.day));
    }
    return aRun.mIdSum == (int64_t)gRows * (gRows + 1) / 2 || aRun.fail("the ids read do not sum up");
}

const std::vector<BenchCase> &cases()
{
    static const std::vector<BenchCase> sCases = {
        {.mName = "Bound1",
         .mLoaded = true,
         .mSetUp = [](DriverRun &aRun) { return selectSetUp(aRun, 1, true); },
         .mRun = [](DriverRun &aRun) { return selectRun(aRun, false); },
         .mCheck = checkLastRow},
        {.mName = "Bound100",
         .mLoaded = true,
         .mSetUp = [](DriverRun &aRun) { return selectSetUp(aRun, 100, true); },
         .mRun = [](DriverRun &aRun) { return selectRun(aRun, false); },
         .mCheck = checkLastRow},
        {.mName = "Defaults",
         .mLoaded = true,
         .mSetUp = [](DriverRun &aRun) { return selectSetUp(aRun, 0, true); },
         .mRun = [](DriverRun &aRun) { return selectRun(aRun, false); },
         .mCheck = checkLastRow},
        {.mName = "GetData",
         .mLoaded = true,
         .mSetUp = [](DriverRun &aRun) { return selectSetUp(aRun, 1, false); },
         .mRun = [](DriverRun &aRun) { return selectRun(aRun, true); },
         .mCheck = checkLastRow},
        {.mName = "Insert1000",
         .mLoaded = false,
         .mSetUp = [](DriverRun &aRun) { return insertSetUp(aRun, 1000, false); },
         .mRun = insertRun,
         .mCheck = nullptr},
        // One row an execution: what each execution costs the driver beside its exchange.
        {.mName = "Insert1",
         .mLoaded = false,
         .mSetUp = [](DriverRun &aRun) { return insertSetUp(aRun, 1, false); },
         .mRun = insertRun,
         .mCheck = nullptr},
        {.mName = "InsertAuto500",
         .mLoaded = false,
         .mSetUp = [](DriverRun &aRun) { return insertSetUp(aRun, 500, true); },
         .mRun = insertRun,
         .mCheck = nullptr},
    };
    return sCases;
}

using Clock = std::chrono::steady_clock;

// CPU seconds of the calling thread: the client's own share of a run, whatever the
// server's threads spend meanwhile.
double threadCpu()
{
    timespec sNow{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &sNow);
    return (double)sNow.tv_sec + (double)sNow.tv_nsec / 1e9;
}

// What one run measured: its wall time and the client thread's CPU time.
struct RunTimes {
    double mSeconds = 0;
    double mCpu = 0;
};

// Times aWork, which says whether it went well.
template <typename Work>
bool timed(RunTimes *aTimes, Work &&aWork)
{
    double            sCpu = threadCpu();
    Clock::time_point sStart = Clock::now();
    bool              sOk = aWork();
    aTimes->mSeconds = std::chrono::duration<double>(Clock::now() - sStart).count();
    aTimes->mCpu = threadCpu() - sCpu;
    return sOk;
}

// One run of the driver on a new server; through aRecorder when given, which then marks
// the measured messages. The rows are checked against what the case moved.
bool runDriver(const BenchCase &aCase, WireRecorder *aRecorder, WireCapture *aCapture, RunTimes *aTimes,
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
        sBegin = wireMark(aRecorder);
        bool sOk = timed(aTimes, [&] { return aCase.mRun(sRun); });
        sEnd = wireMark(aRecorder);
        if (!sOk) {
            *aError = sRun.mError;
            return false;
        }
        if (sRun.mRowsMoved != gRows) {
            *aError = "moved " + std::to_string(sRun.mRowsMoved) + " rows";
            return false;
        }
        if (aCase.mCheck && !aCase.mCheck(sRun)) {
            *aError = sRun.mError;
            return false;
        }
    }
    if (!aCase.mLoaded && countRows(*sServer) != gRows) {
        *aError = "the table holds " + std::to_string(countRows(*sServer)) + " rows";
        return false;
    }
    wireFinish(aRecorder, aCapture, sBegin, sEnd);
    return true;
}

// The case's capture, made once by a recorded driver run.
const WireCapture *captureOf(const BenchCase &aCase, std::string *aError)
{
    return wireCaptureOnce(
        aCase.mName,
        [&](WireRecorder *aRecorder, WireCapture *aCapture, std::string *aRunError) {
            RunTimes sTimes;
            return runDriver(aCase, aRecorder, aCapture, &sTimes, aRunError);
        },
        aError);
}

// The raw client on a new server: the set-up messages untimed, the measured ones timed.
bool runFloor(const BenchCase &aCase, const WireCapture &aCapture, RunTimes *aTimes, std::string *aError)
{
    auto sServer = newServer(aCase.mLoaded, aError);
    if (sServer == nullptr) {
        return false;
    }
    if (!wireReplayFloor(aCapture, sServer->port(), [&](auto &&aWork) { return timed(aTimes, aWork); }, aError)) {
        return false;
    }
    if (!aCase.mLoaded && countRows(*sServer) != gRows) {
        *aError = "the raw client left " + std::to_string(countRows(*sServer)) + " rows";
        return false;
    }
    return true;
}

// The run's counters: rows per second and the client thread's CPU milliseconds.
void count(benchmark::State &aState, const RunTimes &aTimes)
{
    aState.SetIterationTime(aTimes.mSeconds);
    aState.counters["rows/s"] = benchmark::Counter((double)gRows, benchmark::Counter::kIsRate);
    aState.counters["client_cpu_ms"] = aTimes.mCpu * 1e3;
}

void benchDriver(benchmark::State &aState, const BenchCase *aCase)
{
    for (auto _ : aState) {
        RunTimes    sTimes;
        std::string sError;
        if (!runDriver(*aCase, nullptr, nullptr, &sTimes, &sError)) {
            aState.SkipWithError(sError.c_str());
            break;
        }
        count(aState, sTimes);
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
        RunTimes sTimes;
        if (!runFloor(*aCase, *sCapture, &sTimes, &sError)) {
            aState.SkipWithError(sError.c_str());
            break;
        }
        count(aState, sTimes);
    }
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
                std::printf("  %-14s %.2f  (driver %7.0f rows/s, floor %7.0f rows/s; client CPU per run: "
                            "driver %.0f ms, floor %.0f ms)%s\n",
                            sCase.mName, sFloor / sDriver, gRows * 1e3 / sDriver, gRows * 1e3 / sFloor,
                            cpuOf(std::string("Driver/") + sCase.mName), cpuOf(std::string("Floor/") + sCase.mName),
                            sFloor / sDriver < 0.5 ? "  BELOW GOAL" : "");
            }
        }
        // The same rows, five SQLGetData calls a row against bound buffers: what the
        // calls' own cost adds to the client.
        double sGetData = cpuOf("Driver/GetData");
        double sBound = cpuOf("Driver/Bound1");
        if (sGetData > 0 && sBound > 0) {
            std::printf("\nclient CPU, SQLGetData / bound buffers of one row (goal: 1.50 or less): %.2f  "
                        "(GetData %.1f ms, Bound1 %.1f ms)%s\n",
                        sGetData / sBound, sGetData, sBound, sGetData / sBound > 1.5 ? "  ABOVE GOAL" : "");
        }
    }
};

}  // namespace

int main(int argc, char **argv)
{
    zephBenchInitializeInterleaved(&argc, &argv);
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
