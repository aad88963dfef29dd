// Many threads share one pool: each takes a connection, inserts its thread id, reads it
// back and returns the connection, while another thread reads the counters (running the
// idle check and maintenance) and changes IdleTimeout and TraceLog, and the server drops
// a session now and then. No handle may be held by two threads at once, no count may be
// lost, and every row inserted successfully must be there (run under ASan and
// ThreadSanitizer).
#include "ul/ulnw/ulnw_test_pool.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "ul/ulc/ulc_test_api.h"

using namespace zeph::test;

namespace {

constexpr int     kThreads = 32;
constexpr int     kCycles  = 2000;
constexpr int32_t kMaxPool = 8;
constexpr int32_t kMinPool = 2;

// Who holds each of the pool's handles; the pool has kMaxPool of them, found by address.
class Owners {
public:
    Owners()
    {
        for (std::atomic<int> &sOne : mOwner) {
            sOne = kFree;
        }
    }
    // Marks aDbc held by aThread; false when another thread held it.
    bool take(SQLHDBC aDbc, int aThread) { return entry(aDbc).exchange(aThread) == kFree; }
    // False when aThread did not hold it.
    bool give(SQLHDBC aDbc, int aThread) { return entry(aDbc).exchange(kFree) == aThread; }

private:
    static constexpr int kFree = -1;
    // The entry of aDbc, claimed the first time it is seen.
    std::atomic<int> &entry(SQLHDBC aDbc)
    {
        for (size_t i = 0;; i = (i + 1) % mHandles.size()) {
            SQLHDBC sSeen = mHandles[i].load();
            if (sSeen == nullptr && mHandles[i].compare_exchange_strong(sSeen, aDbc)) {
                return mOwner[i];
            }
            if (sSeen == aDbc) {
                return mOwner[i];
            }
        }
    }
    std::array<std::atomic<SQLHDBC>, kMaxPool> mHandles{};
    std::array<std::atomic<int>, kMaxPool>     mOwner;
};

// The statement's single integer answer, or -1.
int64_t queryInt(SQLHSTMT aStmt, const std::string &aSql)
{
    int64_t sValue = -1;
    if (SQLExecDirect(aStmt, text(aSql.c_str()), SQL_NTS) != SQL_SUCCESS || SQLFetch(aStmt) != SQL_SUCCESS ||
        SQLGetData(aStmt, 1, SQL_C_SBIGINT, &sValue, 0, nullptr) != SQL_SUCCESS) {
        sValue = -1;
    }
    (void)SQLFreeStmt(aStmt, SQL_CLOSE);
    return sValue;
}

// One cycle's work on a connection: true when the row went in (and was read back).
bool insertAndReadBack(SQLHDBC aDbc, int aThread, int64_t aId, std::atomic<int> *aReadBackFaults)
{
    SQLHSTMT sStmt = nullptr;
    if (SQLAllocHandle(SQL_HANDLE_STMT, aDbc, &sStmt) != SQL_SUCCESS) {
        return false;
    }
    const std::string sInsert = "INSERT INTO t VALUES (" + std::to_string(aId) + ", " + std::to_string(aThread) + ")";
    const bool        sInserted = SQLExecDirect(sStmt, text(sInsert.c_str()), SQL_NTS) == SQL_SUCCESS;
    if (sInserted) {
        const int64_t sRead = queryInt(sStmt, "SELECT tid FROM t WHERE id = " + std::to_string(aId));
        // A session dropped between the two statements leaves nothing to read: only a
        // wrong answer is a fault.
        if (sRead != -1 && sRead != aThread) {
            (*aReadBackFaults)++;
        }
    }
    (void)SQLFreeHandle(SQL_HANDLE_STMT, sStmt);
    return sInserted;
}

class PoolThreads : public PoolServerTest {};

TEST_F(PoolThreads, ManyThreadsShareThePoolSafely)
{
    setSizes(kMinPool, kMaxPool);
    ASSERT_EQ(SQLCPoolInitialize(mPool), SQL_SUCCESS);

    Owners            sOwners;
    std::atomic<int>  sDoubleHeld{0}, sBadReturn{0}, sReadBackFaults{0}, sFailedReturns{0};
    std::atomic<int>  sInserted{0}, sRetries{0};
    std::atomic<bool> sStop{false};

    auto sWorker = [&](int aThread) {
        for (int i = 0; i < kCycles; i++) {
            SQLHDBC sDbc = nullptr;
            while (SQLCPoolGetConnection(mPool, &sDbc) != SQL_SUCCESS) {
                sRetries++;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (!sOwners.take(sDbc, aThread)) {
                sDoubleHeld++;
            }
            if (insertAndReadBack(sDbc, aThread, (int64_t)aThread * kCycles + i, &sReadBackFaults)) {
                sInserted++;
            }
            if (!sOwners.give(sDbc, aThread)) {
                sBadReturn++;
            }
            if (SQLCPoolReturnConnection(mPool, sDbc) != SQL_SUCCESS) {
                sFailedReturns++;
            }
        }
    };
    // Reads the counters, changes the settings that may change while initialised.
    std::thread sMonitor([&] {
        for (int i = 0; !sStop.load(); i++) {
            int32_t sValue = 0;
            for (SQLINTEGER sCounter : {ZEPHALON_CPOOL_TOTAL_CONNECTION, ZEPHALON_CPOOL_CONNECTED_CONNECTION,
                                        ZEPHALON_CPOOL_INUSE_CONNECTION}) {
                (void)SQLCPoolGetAttr(mPool, sCounter, &sValue, 0, nullptr);
            }
            (void)SQLCPoolSetAttr(mPool, ZEPHALON_CPOOL_IDLE_TIMEOUT, intValue(i % 2), 0);
            (void)SQLCPoolSetAttr(mPool, ZEPHALON_CPOOL_TRACELOG, intValue(i % 3 == 0 ? 0 : 4), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::vector<uint32_t> sDropped;  // the dropper's alone until it is joined
    std::thread           sDropper([&] {
        std::mt19937 sRandom(60);
        while (!sStop.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const std::vector<SqlSessionInfo> sSessions = mServer->sessions();
            if (!sSessions.empty()) {
                const uint32_t sId = sSessions[sRandom() % sSessions.size()].mId;
                if (mServer->dropSession(sId)) {
                    sDropped.push_back(sId);
                }
            }
        }
    });
    std::vector<std::thread> sWorkers;
    for (int t = 0; t < kThreads; t++) {
        sWorkers.emplace_back(sWorker, t);
    }
    for (std::thread &sOne : sWorkers) {
        sOne.join();
    }
    sStop = true;
    sMonitor.join();
    sDropper.join();
    // A drop takes effect at the session's next wait, so the last one may still be on its
    // way out; the checks below want a server that has stopped dropping.
    ASSERT_TRUE(eventually([&] {
        for (const SqlSessionInfo &sOne : mServer->sessions()) {
            if (std::find(sDropped.begin(), sDropped.end(), sOne.mId) != sDropped.end()) {
                return false;
            }
        }
        return true;
    })) << "a dropped session stayed open";

    EXPECT_EQ(sDoubleHeld.load(), 0) << "a handle was given to two threads";
    EXPECT_EQ(sBadReturn.load(), 0);
    EXPECT_EQ(sReadBackFaults.load(), 0);
    EXPECT_EQ(sFailedReturns.load(), 0);
    EXPECT_EQ(poolInt(mPool, ZEPHALON_CPOOL_INUSE_CONNECTION), 0);
    EXPECT_EQ(poolInt(mPool, ZEPHALON_CPOOL_TOTAL_CONNECTION), kMaxPool);

    // Every slot once through the pool's hands: a connection the server dropped while it
    // sat open is found when it comes back.
    ASSERT_EQ(SQLCPoolSetAttr(mPool, ZEPHALON_CPOOL_IDLE_TIMEOUT, intValue(0), 0), SQL_SUCCESS);
    std::vector<SQLHDBC> sAll(kMaxPool);
    for (SQLHDBC &sOne : sAll) {
        ASSERT_EQ(SQLCPoolGetConnection(mPool, &sOne), SQL_SUCCESS);
    }
    for (SQLHDBC sOne : sAll) {
        ASSERT_EQ(SQLCPoolReturnConnection(mPool, sOne), SQL_SUCCESS);
    }
    EXPECT_TRUE(sessionsMatchPool()) << serverSessions() << " sessions";

    SQLHDBC sDbc = nullptr;
    ASSERT_EQ(SQLCPoolGetConnection(mPool, &sDbc), SQL_SUCCESS);
    SQLHSTMT sStmt = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, sDbc, &sStmt), SQL_SUCCESS);
    EXPECT_EQ(queryInt(sStmt, "SELECT COUNT(*) FROM t"), (int64_t)sInserted.load());
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, sStmt);
    ASSERT_EQ(SQLCPoolReturnConnection(mPool, sDbc), SQL_SUCCESS);
    RecordProperty("inserted", sInserted.load());
    RecordProperty("retries", sRetries.load());
}

} // namespace
