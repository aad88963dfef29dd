// The coordinator of the shard tests: three shard nodes, each a SQL test server with a
// database of its own, a coordinator connection to each (autocommit off) and a watcher on
// each (autocommit on) that sees only what was committed.
#pragma once

#include "zephcli.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/zephsrv/zephsrv_sql.h"
#include "ul/ulc/ulc_test_api.h"
#include "ul/uln/uln.h"
#include "ul/ulsd/ulsd.h"

namespace zeph::test {

// SetUp starts the servers one at a time and opens both connections and a coordinator statement
// for each, so an index means the same node in mServers, mNodes, mWatchers and mStmts. Work sent
// through run() stays uncommitted until a test ends the transaction, and seen() tells from outside
// whether it took effect. mDbcs gathers the connections of both kinds, so that TearDown can close
// them before the servers and the environment go.
class ShardNodesTest : public ::testing::Test {
protected:
    static constexpr int kNodes = 3;

    // Called after the default table SQL is set and before the server is built, so an override can
    // replace or extend mInitSql for one node.
    virtual void configure(int aNode, SqlServerConfig &aConfig) const
    {
        (void)aNode;
        (void)aConfig;
    }

    void SetUp() override
    {
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &mEnv), SQL_SUCCESS);
        // ODBC wants the version set before a connection handle is allocated, so this precedes the
        // first connect().
        ASSERT_EQ(SQLSetEnvAttr(mEnv, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
                  SQL_SUCCESS);
        for (int i = 0; i < kNodes; i++) {
            SqlServerConfig sConfig;
            sConfig.mInitSql = "CREATE TABLE t (a INTEGER PRIMARY KEY, b VARCHAR(20));";
            configure(i, sConfig);
            mServers.push_back(std::make_unique<ZephSqlServer>(sConfig));
            ASSERT_TRUE(mServers.back()->start()) << mServers.back()->error();
            mNodes.push_back(connect(i, false));
            mWatchers.push_back(connect(i, true));
            SQLHSTMT sStmt = nullptr;
            ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mNodes.back(), &sStmt), SQL_SUCCESS);
            mStmts.push_back(sStmt);
        }
    }

    void TearDown() override
    {
        // ODBC refuses to disconnect while a manual-commit transaction is open, hence the rollback
        // first. Both results are ignored, so a connection already closed by a test does not fail
        // here. Disconnecting also drops the statements, which is why mStmts has no loop.
        for (SQLHDBC sDbc : mDbcs) {
            (void)SQLEndTran(SQL_HANDLE_DBC, sDbc, SQL_ROLLBACK);
            (void)SQLDisconnect(sDbc);
            EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, sDbc), SQL_SUCCESS);
        }
        mServers.clear();
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, mEnv), SQL_SUCCESS);
    }

    // Needs mServers[aNode] to be started, since its port goes into the connection string. The
    // checks are EXPECT because ASSERT cannot be used in a function that returns a value.
    SQLHDBC connect(int aNode, bool aAutocommit)
    {
        SQLHDBC sDbc = nullptr;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, mEnv, &sDbc), SQL_SUCCESS);
        std::string sText =
            "SERVER=127.0.0.1;PORT_NO=" + std::to_string(mServers[aNode]->port()) + ";UID=sys;PWD=manager";
        EXPECT_EQ(SQLDriverConnect(sDbc, nullptr, text(sText.c_str()), SQL_NTS, nullptr, 0, nullptr,
                                   SQL_DRIVER_NOPROMPT),
                  SQL_SUCCESS)
            << diagOf(SQL_HANDLE_DBC, sDbc);
        // ODBC connections begin in autocommit mode, so only the coordinator's needs a change.
        if (!aAutocommit) {
            EXPECT_EQ(SQLSetConnectAttr(sDbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
                      SQL_SUCCESS);
        }
        mDbcs.push_back(sDbc);
        return sDbc;
    }

    void run(int aNode, const char *aSql)
    {
        // SQL_NO_DATA counts as a failure here, for example from an UPDATE that matches no row.
        EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(mStmts[aNode], text(aSql), SQL_NTS)))
            << aSql << ": " << diagOf(SQL_HANDLE_STMT, mStmts[aNode]);
        (void)SQLFreeStmt(mStmts[aNode], SQL_CLOSE);
    }

    // Rows of t the watcher of a node sees.
    SQLINTEGER seen(int aNode)
    {
        SQLHSTMT   sStmt = nullptr;
        // Starts at a value no row count can have, so a failed read is not mistaken for an empty
        // table.
        SQLINTEGER sCount = -1;
        SQLLEN     sInd = 0;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mWatchers[aNode], &sStmt), SQL_SUCCESS);
        EXPECT_EQ(SQLExecDirect(sStmt, text("SELECT COUNT(*) FROM t"), SQL_NTS), SQL_SUCCESS)
            << diagOf(SQL_HANDLE_STMT, sStmt);
        EXPECT_EQ(SQLFetch(sStmt), SQL_SUCCESS);
        EXPECT_EQ(SQLGetData(sStmt, 1, SQL_C_LONG, &sCount, 0, &sInd), SQL_SUCCESS);
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
        return sCount;
    }

    static ulnDbc  *dbc(SQLHDBC aHandle) { return static_cast<ulnDbc *>(aHandle); }
    static ulnStmt *stmt(SQLHSTMT aHandle) { return static_cast<ulnStmt *>(aHandle); }

    SQLHENV                                     mEnv = nullptr;
    std::vector<std::unique_ptr<ZephSqlServer>> mServers;
    std::vector<SQLHDBC>                        mNodes;
    std::vector<SQLHDBC>                        mWatchers;
    std::vector<SQLHSTMT>                       mStmts;
    std::vector<SQLHDBC>                        mDbcs;
};

} // namespace zeph::test
