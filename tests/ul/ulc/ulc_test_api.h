// The shared fixture of the exported-function tests: an environment on ODBC 3, the SQL
// test server on loopback with a small table, one connection and one statement on it.
// A test that needs other tables, another ODBC version or more of the server derives and
// overrides initSql(), odbcVersion() or configure(); connect() opens further connections, all closed in TearDown.
#ifndef ZEPH_TESTS_UL_ULC_ULC_TEST_API_H
#define ZEPH_TESTS_UL_ULC_ULC_TEST_API_H

#include "zephcli.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/zeph_test_support.h"
#include "support/zephsrv/zephsrv_sql.h"

namespace zeph::test {

inline std::string diagOf(SQLSMALLINT aType, SQLHANDLE aHandle, SQLSMALLINT aNumber = 1)
{
    SQLCHAR     sState[6] = "";
    SQLINTEGER  sNative = 0;
    SQLCHAR     sMessage[512] = "";
    SQLSMALLINT sLength = 0;
    if (SQLGetDiagRec(aType, aHandle, aNumber, sState, &sNative, sMessage, sizeof(sMessage), &sLength) !=
        SQL_SUCCESS) {
        return "";
    }
    return std::string(reinterpret_cast<char *>(sState)) + " " + reinterpret_cast<char *>(sMessage);
}

inline SQLINTEGER diagCount(SQLSMALLINT aType, SQLHANDLE aHandle)
{
    SQLINTEGER sCount = -1;
    EXPECT_EQ(SQLGetDiagField(aType, aHandle, 0, SQL_DIAG_NUMBER, &sCount, 0, nullptr), SQL_SUCCESS);
    return sCount;
}

inline SQLCHAR *text(const char *aText) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(aText)); }

class ApiTest : public ::testing::Test {
protected:
    virtual std::string initSql() const
    {
        return "CREATE TABLE t (a INTEGER PRIMARY KEY, b VARCHAR(20));"
               "INSERT INTO t VALUES (1, 'one');";
    }

    virtual SQLINTEGER odbcVersion() const { return SQL_OV_ODBC3; }

    // Anything else of the server's configuration, after initSql() is set.
    virtual void configure(SqlServerConfig &aConfig) const { (void)aConfig; }

    // Where the server listens; connectionString() reaches it as an application does, by
    // CONNTYPE and that link's keys. The shared-memory links need ZEPHALON_HOME, which
    // SetUp points at a directory of its own for them.
    virtual SqlListenAt listenAt() const { return {}; }

    void SetUp() override
    {
        // The environment starts the communication layer the server runs on.
        const SqlListenAt sWhere = listenAt();
        if (sWhere.mTransport == SrvTransport::IPC || sWhere.mTransport == SrvTransport::IPCDA) {
            mHome = std::make_unique<TempDir>();
            ASSERT_EQ(setenv("ZEPHALON_HOME", mHome->path().c_str(), 1), 0);
        }
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &mEnv), SQL_SUCCESS);
        ASSERT_EQ(SQLSetEnvAttr(mEnv, SQL_ATTR_ODBC_VERSION,
                                reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(odbcVersion())), 0),
                  SQL_SUCCESS);
        SqlServerConfig sConfig;
        sConfig.mInitSql = initSql();
        configure(sConfig);
        mServer = std::make_unique<ZephSqlServer>(sConfig);
        ASSERT_TRUE(mServer->start({sWhere})) << mServer->error();
        mDbc = connect();
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mDbc, &mStmt), SQL_SUCCESS);
    }

    void TearDown() override
    {
        for (SQLHDBC sDbc : mDbcs) {
            EXPECT_EQ(SQLDisconnect(sDbc), SQL_SUCCESS) << diagOf(SQL_HANDLE_DBC, sDbc);
            EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, sDbc), SQL_SUCCESS);
        }
        mServer.reset();
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, mEnv), SQL_SUCCESS);
        if (mHome != nullptr) {
            unsetenv("ZEPHALON_HOME");
        }
    }

    std::string connectionString() const
    {
        switch (listenAt().mTransport) {
        case SrvTransport::IPC: return "CONNTYPE=IPC;IPC_FILEPATH=" + mServer->path() + ";UID=sys;PWD=manager";
        case SrvTransport::IPCDA: return "CONNTYPE=IPCDA;IPCDA_FILEPATH=" + mServer->path() + ";UID=sys;PWD=manager";
        default: return "SERVER=127.0.0.1;PORT_NO=" + std::to_string(mServer->port()) + ";UID=sys;PWD=manager";
        }
    }

    // aMore: further connection-string attributes, each after a ";".
    SQLHDBC connect(const std::string &aMore = "")
    {
        SQLHDBC sDbc = nullptr;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, mEnv, &sDbc), SQL_SUCCESS);
        std::string sText = connectionString() + aMore;
        EXPECT_EQ(SQLDriverConnect(sDbc, nullptr, text(sText.c_str()), SQL_NTS, nullptr, 0, nullptr,
                                   SQL_DRIVER_NOPROMPT),
                  SQL_SUCCESS)
            << diagOf(SQL_HANDLE_DBC, sDbc);
        mDbcs.push_back(sDbc);
        return sDbc;
    }

    // aSql on the statement by SQLExecDirect, or by SQLPrepare and SQLExecute: the code
    // of the execution, or of the prepare when that failed.
    SQLRETURN execute(const char *aSql, bool aDirect)
    {
        SQLCHAR *sSql = text(aSql);
        if (aDirect) {
            return SQLExecDirect(mStmt, sSql, SQL_NTS);
        }
        SQLRETURN sRc = SQLPrepare(mStmt, sSql, SQL_NTS);
        return SQL_SUCCEEDED(sRc) ? SQLExecute(mStmt) : sRc;
    }

    std::unique_ptr<TempDir>       mHome;  // ZEPHALON_HOME of a shared-memory link
    std::unique_ptr<ZephSqlServer> mServer;
    SQLHENV                        mEnv = nullptr;
    SQLHDBC                        mDbc = nullptr;
    SQLHSTMT                       mStmt = nullptr;
    std::vector<SQLHDBC>           mDbcs;
};


}  // namespace zeph::test

#endif
