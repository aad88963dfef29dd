// SQLFreeStmt's unbind and parameter reset on statements of one connection used from
// several threads: emptying a statement's descriptors gives back only their own memory,
// never what the statement allocated since its last savepoint, which another statement
// of the connection would then be handed while it is still in use.
#include <gtest/gtest.h>

#include <deque>
#include <thread>
#include <vector>

#include "uln_test_sql_session.h"
#include "ul/include/zephcli.h"

namespace {

class FreeStmtThreads : public zeph::test::SqlSessionTest {};

TEST_F(FreeStmtThreads, UnbindAndResetKeepTheStatementsMemory)
{
    constexpr int            kThreads = 4;
    constexpr int            kRounds = 400;
    std::atomic<int>         sFailures{0};
    std::vector<std::thread> sThreads;
    for (int t = 0; t < kThreads; t++) {
        sThreads.emplace_back([&] {
            std::deque<void *> sKept;  // each thread drops its statements 20 behind
            for (int i = 0; i < kRounds; i++) {
                void   *sStmt = nullptr;
                int32_t sKey = 1 + i % 3;
                int32_t sA = 0;
                if (SQLAllocStmt(mDbc, &sStmt) != SQL_SUCCESS) {
                    sFailures++;
                    return;
                }
                const bool sOk =
                    SQLFreeStmt(sStmt, SQL_UNBIND) == SQL_SUCCESS && SQLFreeStmt(sStmt, SQL_RESET_PARAMS) == SQL_SUCCESS &&
                    SQLPrepare(sStmt, reinterpret_cast<SQLCHAR *>(const_cast<char *>("SELECT a FROM t WHERE a = ?")),
                               SQL_NTS) == SQL_SUCCESS &&
                    SQLBindParameter(sStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &sKey, 0, nullptr) ==
                        SQL_SUCCESS &&
                    SQLBindCol(sStmt, 1, SQL_C_SLONG, &sA, 4, nullptr) == SQL_SUCCESS && SQLExecute(sStmt) == SQL_SUCCESS &&
                    SQLFetch(sStmt) == SQL_SUCCESS && sA == sKey && SQLFreeStmt(sStmt, SQL_CLOSE) == SQL_SUCCESS &&
                    SQLFreeStmt(sStmt, SQL_UNBIND) == SQL_SUCCESS && SQLFreeStmt(sStmt, SQL_RESET_PARAMS) == SQL_SUCCESS;
                sFailures += sOk ? 0 : 1;
                sKept.push_back(sStmt);
                if (sKept.size() > 20) {
                    sFailures += SQLFreeStmt(sKept.front(), SQL_DROP) == SQL_SUCCESS ? 0 : 1;
                    sKept.pop_front();
                }
            }
            for (void *sStmt : sKept) {
                sFailures += SQLFreeStmt(sStmt, SQL_DROP) == SQL_SUCCESS ? 0 : 1;
            }
        });
    }
    for (std::thread &sThread : sThreads) {
        sThread.join();
    }
    EXPECT_EQ(sFailures.load(), 0);
}

} // namespace
