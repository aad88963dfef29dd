// The call frame under threads: a connection freed by one thread while another thread
// waits to run a call on one of its statements, and a statement freed while another
// thread keeps calling on it. The other thread's calls must end with SQL_INVALID_HANDLE
// (or what its state allows) and never touch the freed handle or its lock;
// ThreadSanitizer and the address sanitizer check the second part.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "support/zeph_test_support.h"
#include "support/zephsrv/zephsrv_sql.h"
#include "ul/include/zephcli.h"

namespace {

TEST(ulnEnterExit, AConnectionFreedWhileAnotherThreadWaitsOnItsStatement)
{
    SQLHENV sEnv = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &sEnv), SQL_SUCCESS);
    zeph::test::SqlServerConfig sConfig;
    sConfig.mInitSql = "CREATE TABLE t (a INTEGER PRIMARY KEY);INSERT INTO t VALUES (1);";
    auto sServer = std::make_unique<zeph::test::ZephSqlServer>(sConfig);
    ASSERT_TRUE(sServer->start()) << sServer->error();
    std::string sText = "SERVER=127.0.0.1;PORT_NO=" + std::to_string(sServer->port()) + ";UID=sys;PWD=manager";

    // Each round frees the connection at a different point of the other thread's calls;
    // in many of them that thread is waiting for the connection's lock at the time.
    for (int sRound = 0; sRound < 60; sRound++) {
        SCOPED_TRACE(sRound);
        SQLHDBC sDbc = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, sEnv, &sDbc), SQL_SUCCESS);
        ASSERT_EQ(SQLDriverConnect(sDbc, nullptr, (SQLCHAR *)sText.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                   SQL_DRIVER_NOPROMPT),
                  SQL_SUCCESS);
        SQLHSTMT sStmt = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, sDbc, &sStmt), SQL_SUCCESS);

        std::atomic<int>  sCalls{0};
        std::atomic<bool> sUnexpected{false};
        std::thread       sUser([&] {
            // Calls on the statement until it is gone; each one either ran, was refused by
            // the state the disconnect left, or found the handle invalid.
            while (true) {
                SQLRETURN sRc = SQLExecDirect(sStmt, (SQLCHAR *)"SELECT a FROM t", SQL_NTS);
                if (sRc == SQL_INVALID_HANDLE) {
                    break;
                }
                sRc = SQLFreeStmt(sStmt, SQL_CLOSE);
                if (sRc == SQL_INVALID_HANDLE) {
                    break;
                }
                if (sRc != SQL_SUCCESS && sRc != SQL_ERROR) {
                    sUnexpected = true;
                }
                sCalls++;
            }
        });
        while (sCalls.load() < 1 + sRound % 4) {
            std::this_thread::yield();
        }
        EXPECT_EQ(SQLDisconnect(sDbc), SQL_SUCCESS);
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, sDbc), SQL_SUCCESS);
        sUser.join();
        EXPECT_FALSE(sUnexpected.load());
    }
    sServer.reset();
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, sEnv), SQL_SUCCESS);
}

TEST(ulnEnterExit, AStatementFreedWhileAnotherThreadKeepsCallingOnIt)
{
    // A thread that calls on one handle again and again checks it without the registry's
    // mutex; freeing the handle from another thread meanwhile must neither free it under
    // that check nor let a later call through.
    SQLHENV sEnv = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &sEnv), SQL_SUCCESS);
    zeph::test::SqlServerConfig sConfig;
    auto sServer = std::make_unique<zeph::test::ZephSqlServer>(sConfig);
    ASSERT_TRUE(sServer->start()) << sServer->error();
    std::string sText = "SERVER=127.0.0.1;PORT_NO=" + std::to_string(sServer->port()) + ";UID=sys;PWD=manager";
    SQLHDBC sDbc = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, sEnv, &sDbc), SQL_SUCCESS);
    ASSERT_EQ(SQLDriverConnect(sDbc, nullptr, (SQLCHAR *)sText.c_str(), SQL_NTS, nullptr, 0, nullptr,
                               SQL_DRIVER_NOPROMPT),
              SQL_SUCCESS);

    for (int sRound = 0; sRound < 200; sRound++) {
        SCOPED_TRACE(sRound);
        SQLHSTMT sStmt = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, sDbc, &sStmt), SQL_SUCCESS);
        std::atomic<int>  sCalls{0};
        std::atomic<bool> sUnexpected{false};
        std::thread       sUser([&] {
            for (;;) {
                SQLULEN   sSize = 0;
                SQLRETURN sRc = SQLGetStmtAttr(sStmt, SQL_ATTR_ROW_ARRAY_SIZE, &sSize, 0, nullptr);
                if (sRc == SQL_INVALID_HANDLE) {
                    break;
                }
                if (sRc != SQL_SUCCESS || sSize != 1) {
                    sUnexpected = true;
                }
                sCalls++;
            }
        });
        while (sCalls.load() < 1 + sRound % 16) {
            std::this_thread::yield();
        }
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
        sUser.join();
        EXPECT_FALSE(sUnexpected.load());
    }
    EXPECT_EQ(SQLDisconnect(sDbc), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, sDbc), SQL_SUCCESS);
    sServer.reset();
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, sEnv), SQL_SUCCESS);
}

TEST(ulnEnterExit, AHandleOfAnotherTypeIsRefusedWithItsLockLeftFree)
{
    // The entry takes a free lock while it checks the handle: a handle of the wrong type
    // must be refused without keeping it, so that the next call on it, from any thread,
    // still runs.
    SQLHENV sEnv = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &sEnv), SQL_SUCCESS);
    SQLHDBC sDbc = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, sEnv, &sDbc), SQL_SUCCESS);
    SQLINTEGER sValue = 0;
    EXPECT_EQ(SQLGetData(reinterpret_cast<SQLHSTMT>(sDbc), 1, SQL_C_SLONG, &sValue, 0, nullptr), SQL_INVALID_HANDLE);
    EXPECT_EQ(SQLFetch(reinterpret_cast<SQLHSTMT>(sDbc)), SQL_INVALID_HANDLE);
    auto sOther = std::async(std::launch::async, [&] {
        SQLUINTEGER sTimeout = 0;
        return SQLGetConnectAttr(sDbc, SQL_ATTR_LOGIN_TIMEOUT, &sTimeout, 0, nullptr);
    });
    ASSERT_EQ(sOther.wait_for(zeph::test::kLoadedMachineBound), std::future_status::ready) << "the lock was kept";
    EXPECT_EQ(sOther.get(), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, sDbc), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, sEnv), SQL_SUCCESS);
}

}  // namespace
