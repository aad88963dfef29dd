// Many threads share one pool: each takes a connection, inserts its thread id, reads it
// back and returns the connection, while another thread reads the counters (running the
// idle check and maintenance) and changes IdleTimeout and TraceLog, and the server drops
// a session now and then. No handle may be held by two threads at once, no count may be
// lost, and every row inserted successfully must be there. Pools are also allocated and
// freed while other threads use their handles (run under ASan and ThreadSanitizer).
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

// One thread allocates pools one after another, each with its number as MinPool and in
// its Dsn, and frees each once the next is out; other threads meanwhile call every kind of
// function on the newest handles, fresh or being freed or freed, and free some themselves.
// A call either answers SQL_INVALID_HANDLE or works on the pool its handle was given for,
// never on a later pool in the same memory, and every pool is freed exactly once.
TEST(PoolHandles, CallsOnAHandleBeingFreedSeeItsOwnPoolOrNone)
{
    constexpr int kPools = 1000;
    constexpr int kUsers = 4;
    std::vector<std::atomic<SQLHDBCP>> sHandles(kPools);
    std::atomic<int>                   sPublished{0};
    std::atomic<int>                   sFreed{0}, sWrongPool{0}, sWrongAnswer{0};
    std::atomic<bool>                  sDone{false};
    auto sFree = [&](SQLHDBCP aPool) {
        const SQLRETURN sRc = SQLCPoolFreeHandle(aPool);
        if (sRc == SQL_SUCCESS) {
            sFreed++;
        } else if (sRc != SQL_INVALID_HANDLE) {
            sWrongAnswer++;
        }
    };
    std::thread sAllocator([&] {
        for (int i = 0; i < kPools; i++) {
            SQLHDBCP sPool = nullptr;
            if (SQLCPoolAllocHandle(&sPool) != SQL_SUCCESS ||
                SQLCPoolSetAttr(sPool, ZEPHALON_CPOOL_MIN_POOL, intValue(i), 0) != SQL_SUCCESS ||
                setText(sPool, ZEPHALON_CPOOL_DSN, "pool" + std::to_string(i)) != SQL_SUCCESS) {
                sWrongAnswer++;
                break;
            }
            sHandles[i] = sPool;
            sPublished = i + 1;
            if (i > 0) {
                sFree(sHandles[i - 1].load());
            }
        }
        sFree(sHandles[sPublished.load() - 1].load());
        sDone = true;
    });
    auto sUser = [&](unsigned aSeed) {
        std::mt19937 sRandom(aSeed);
        while (!sDone.load()) {
            const int sPublishedNow = sPublished.load();
            if (sPublishedNow == 0) {
                continue;
            }
            const int      sIndex = std::max(0, sPublishedNow - 1 - (int)(sRandom() % 3));
            const SQLHDBCP sPool = sHandles[sIndex].load();
            SQLRETURN      sRc = SQL_SUCCESS;
            bool           sOwn = true;
            switch (sRandom() % 6) {
                case 0: {
                    int32_t sValue = -1;
                    sRc = SQLCPoolGetAttr(sPool, ZEPHALON_CPOOL_MIN_POOL, &sValue, 0, nullptr);
                    sOwn = sRc != SQL_SUCCESS || sValue == sIndex;
                    break;
                }
                case 1: {
                    char       sText[32] = "";
                    SQLINTEGER sLength = 0;
                    sRc = SQLCPoolGetAttr(sPool, ZEPHALON_CPOOL_DSN, sText, sizeof(sText), &sLength);
                    sOwn = sRc != SQL_SUCCESS || sText == "pool" + std::to_string(sIndex);
                    break;
                }
                case 2:
                    sRc = SQLCPoolSetAttr(sPool, ZEPHALON_CPOOL_IDLE_TIMEOUT, intValue(sIndex), 0);
                    break;
                case 3:
                    // MaxPool 0: refused after the pool's lock is taken.
                    sRc = SQLCPoolInitialize(sPool);
                    sRc = sRc == SQL_ERROR ? SQL_SUCCESS : sRc;
                    break;
                case 4:
                    sRc = SQLCPoolFinalize(sPool);
                    break;
                default:
                    // Only handles the allocator is done with: it frees the one before the newest.
                    if (sIndex < sPublishedNow - 1) {
                        sFree(sPool);
                    }
                    break;
            }
            if (sRc != SQL_SUCCESS && sRc != SQL_INVALID_HANDLE) {
                sWrongAnswer++;
            }
            if (!sOwn) {
                sWrongPool++;
            }
        }
    };
    std::vector<std::thread> sUsers;
    for (int t = 0; t < kUsers; t++) {
        sUsers.emplace_back(sUser, (unsigned)t + 1);
    }
    sAllocator.join();
    for (std::thread &sOne : sUsers) {
        sOne.join();
    }
    EXPECT_EQ(sWrongPool.load(), 0) << "a handle reached a later pool";
    EXPECT_EQ(sWrongAnswer.load(), 0);
    EXPECT_EQ(sFreed.load(), sPublished.load()) << "every pool is freed once";
    EXPECT_EQ(sPublished.load(), kPools);
}

} // namespace
