// The partial rollback takes the connection's lock for its exchange: run while another
// thread works on the same connection, no request lands in the other's block (run under
// ASan and ThreadSanitizer).
#include "ul/ulsd/ulsd_test_nodes.h"

#include <atomic>
#include <thread>

using namespace zeph::test;

namespace {

class ShardThreadsTest : public ShardNodesTest {};

TEST_F(ShardThreadsTest, PartialRollbackBesideAnotherThreadOnTheSameConnection)
{
    constexpr int     kRounds = 30;
    std::atomic<bool> sDone{false};
    std::atomic<int>  sFailedQueries{0};
    SQLHSTMT          sOther = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mNodes[0], &sOther), SQL_SUCCESS);
    std::thread sWorker([&] {
        while (!sDone.load()) {
            if (!SQL_SUCCEEDED(SQLExecDirect(sOther, text("SELECT COUNT(*) FROM t"), SQL_NTS))) {
                sFailedQueries++;
            }
            (void)SQLFreeStmt(sOther, SQL_CLOSE);
        }
    });
    for (int i = 0; i < kRounds; i++) {
        run(0, "INSERT INTO t VALUES (1, 'kept')");
        std::string sInsert = "INSERT INTO t VALUES (" + std::to_string(i + 2) + ", 'undone')";
        run(0, sInsert.c_str());
        (void)ulsdnStmtShardStmtPartialRollback(dbc(mNodes[0]));
        EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, mNodes[0], SQL_ROLLBACK), SQL_SUCCESS);
    }
    sDone = true;
    sWorker.join();
    EXPECT_EQ(sFailedQueries.load(), 0);
    EXPECT_TRUE(mServers[0]->faults().empty());
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sOther), SQL_SUCCESS);
}

} // namespace
