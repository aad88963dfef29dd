// Cached direct statements under threads, in multithread mode: several threads run one
// cached SELECT INTO text on a shared connection while another fills the cache with new
// texts, evicting the shared one again and again. Its own program: the multithread mode
// stays on for the process.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ulp_test_server.h"

namespace {

using zeph::test::esqlConnect;
using zeph::test::EsqlResult;
using zeph::test::EsqlStatement;
using zeph::test::esqlVar;
using zeph::test::kStmtCacheEntries;

class EsqlDirectThreads : public zeph::test::EsqlServerTest {
protected:
    void configure(zeph::test::SqlServerConfig &aConfig) const override
    {
        aConfig.mInitSql = "CREATE TABLE k (id BIGINT PRIMARY KEY, v BIGINT);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) "
                           "INSERT INTO k SELECT i, i * 10 FROM n;";
    }
};

TEST_F(EsqlDirectThreads, ThreadsShareACachedTextWhileAnotherEvictsIt)
{
    EsqlStatement sSwitch(S_SetOptThread);
    sSwitch.option(1).run();
    ASSERT_TRUE(ulpIsMultiThread());
    ASSERT_EQ(esqlConnect("shared", "sys", "manager", text().c_str()).mSqlcode, 0);

    constexpr int    kReaders = 3;
    constexpr int    kRounds = 150;
    std::atomic<int> sWrong{0};
    std::atomic<bool> sDone{false};  // the evicting thread has finished
    std::vector<std::thread> sThreads;
    for (int t = 0; t < kReaders; t++) {
        sThreads.emplace_back([&, t] {
            for (int i = 0; i < kRounds || !sDone.load(); i++) {
                int64_t       sKey = (t * kRounds + i) % 100 + 1;
                int64_t       sV = -1;
                EsqlStatement sStmt(S_DirectSEL);
                EsqlResult    sResult = sStmt.text("SELECT v FROM k WHERE id = ?")
                                         .options({0, 0, 1})
                                         .multithread()
                                         .host(esqlVar(&sKey, H_LONG, ULP_HV_IN, sizeof(sKey)))
                                         .host(esqlVar(&sV, H_LONG, ULP_HV_OUT, sizeof(sV)))
                                         .run("shared");
                sWrong += sResult.mSqlcode != 0 || sV != sKey * 10 || sResult.mRowsProcessed != 1;
            }
        });
    }
    sThreads.emplace_back([&] {
        // More new texts than the cache holds: the shared text is pushed out while in use.
        for (int i = 0; i < 2 * kStmtCacheEntries + 500; i++) {
            int64_t       sV = -1;
            EsqlStatement sStmt(S_DirectSEL);
            EsqlResult    sResult = sStmt.text("SELECT v FROM k WHERE id = 1 AND " + std::to_string(i) + " >= 0")
                                     .options({0, 0, 1})
                                     .multithread()
                                     .host(esqlVar(&sV, H_LONG, ULP_HV_OUT, sizeof(sV)))
                                     .run("shared");
            sWrong += sResult.mSqlcode != 0 || sV != 10;
        }
        sDone = true;
    });
    for (std::thread &sThread : sThreads) {
        sThread.join();
    }
    EXPECT_EQ(sWrong.load(), 0);
    ulpConnNode *sConn = ulpLibConLookupConn("shared");
    ASSERT_NE(sConn, nullptr);
    EXPECT_EQ(sConn->mCacheTab.mNumNode, kStmtCacheEntries);
    EsqlStatement sDisconnect(S_Disconnect);
    EXPECT_EQ(sDisconnect.multithread().run("shared").mSqlcode, 0);
}

// In multithread mode an uncached statement and EXECUTE IMMEDIATE run on a statement of
// their own: the connection's default statement, which other threads may use, stays.
TEST_F(EsqlDirectThreads, UncachedStatementsKeepTheDefaultStatementInMultithreadMode)
{
    EsqlStatement sSwitch(S_SetOptThread);
    sSwitch.option(1).run();
    ASSERT_EQ(esqlConnect("own", "sys", "manager", text().c_str()).mSqlcode, 0);
    ulpConnNode *sConn = ulpLibConLookupConn("own");
    ASSERT_NE(sConn, nullptr);
    void *const sDefault = sConn->mHstmt;
    EsqlStatement sDml(S_DirectDML);
    EXPECT_EQ(sDml.text("DELETE FROM k WHERE id > 90").options({0, 0, 0}).multithread().run("own").mRowsProcessed, 10);
    EsqlStatement sImmediate(S_ExecIm);
    EXPECT_EQ(sImmediate.text("DELETE FROM k WHERE id > 80").multithread().run("own").mRowsProcessed, 10);
    EXPECT_EQ(sConn->mHstmt, sDefault);
    EsqlStatement sDisconnect(S_Disconnect);
    EXPECT_EQ(sDisconnect.multithread().run("own").mSqlcode, 0);
}

} // namespace
