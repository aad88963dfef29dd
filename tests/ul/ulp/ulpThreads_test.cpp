// The runtime under threads: first calls made together start it once and keep each
// thread's result areas apart; CONNECT and DISCONNECT of named connections from several
// threads in multithread mode. Its own program: the first test must make the process's
// first calls.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ulp_test_server.h"

namespace {

using zeph::test::esqlConnect;
using zeph::test::EsqlResult;
using zeph::test::EsqlStatement;

constexpr int kThreads = 4;

TEST(EsqlThreads, FirstCallsTogetherStartOnceWithSeparateResultAreas)
{
    // The flag reads 1 until the runtime has started and 0 afterwards, so a statement run earlier
    // in this process would stop the test here.
    ASSERT_EQ(gUlpLibDoInitProc.load(), 1) << "no statement ran before this test";
    // Holds each thread until all four have built their statement, so that their first run() calls
    // compete to start the runtime.
    std::barrier<>          sStart(kThreads);
    std::vector<EsqlResult> sResults(kThreads);
    std::vector<ulpSqlca *> sAreas(kThreads);
    std::vector<std::thread> sThreads;
    for (int i = 0; i < kThreads; i++) {
        // The index is captured by value because the loop goes on changing it; each thread writes
        // only its own elements, which are read after the joins, so no lock is needed.
        sThreads.emplace_back([&, i] {
            const std::string sName = "nobody" + std::to_string(i);
            EsqlStatement     sStmt(S_AutoCommit);
            sStart.arrive_and_wait();
            sResults[i] = sStmt.run(sName.c_str());
            sAreas[i] = ulpGetSqlca();
        });
    }
    for (std::thread &sThread : sThreads) {
        sThread.join();
    }
    EXPECT_EQ(gUlpLibDoInitProc.load(), 0);
    EXPECT_NE(ulpLibConGetDefaultConn(), nullptr);
    // The set drops duplicate addresses, so its size is 4 only if no two threads were given the
    // same area.
    EXPECT_EQ(std::set<ulpSqlca *>(sAreas.begin(), sAreas.end()).size(), (size_t)kThreads);
    for (int i = 0; i < kThreads; i++) {
        EXPECT_EQ(sResults[i].mSqlcode, -2);
        EXPECT_EQ(sResults[i].mMessage, "The connection does not exist. (Name:nobody" + std::to_string(i) + ")")
            << "each thread reads its own sqlca";
    }
}

class EsqlThreadsServer : public zeph::test::EsqlServerTest {};

TEST_F(EsqlThreadsServer, NamedConnectionsFromSeveralThreads)
{
    // Multithread mode is switched on before any worker exists, and the assertion below stops the
    // test if it did not take effect.
    EsqlStatement sSwitch(S_SetOptThread);
    sSwitch.option(1).run();
    ASSERT_TRUE(ulpIsMultiThread());
    const std::string        sText = text();
    std::atomic<int>         sFailures{0};
    std::vector<std::thread> sThreads;
    for (int i = 0; i < kThreads; i++) {
        sThreads.emplace_back([&, i] {
            for (int sRound = 0; sRound < 5; sRound++) {
                // Rounds 0 to 4 of thread 0 use t0r0, t0r1, t0r0, t0r1, t0r0: names never clash
                // between threads, but each is connected again after its own disconnect.
                const std::string sName = "t" + std::to_string(i) + "r" + std::to_string(sRound % 2);
                EsqlResult        sConnect = esqlConnect(sName.c_str(), "sys", "manager", sText.c_str());
                EsqlStatement     sAuto(S_AutoCommit);
                EsqlResult        sUse = sAuto.multithread().option(1).run(sName.c_str());
                EsqlStatement     sDisconnect(S_Disconnect);
                EsqlResult        sEnd = sDisconnect.multithread().run(sName.c_str());
                // Adds 1 for a round in which any of the three statements failed, however many
                // did.
                sFailures += sConnect.mSqlcode != 0 || sUse.mSqlcode != 0 || sEnd.mSqlcode != 0;
            }
        });
    }
    for (std::thread &sThread : sThreads) {
        sThread.join();
    }
    EXPECT_EQ(sFailures.load(), 0);
    EXPECT_EQ(gUlpConnMgr.mNumConn, 0);
    // 4 threads times 5 rounds makes 20 log lines.
    EXPECT_EQ(countInLog("Disconnect"), (size_t)kThreads * 5);
}

} // namespace
