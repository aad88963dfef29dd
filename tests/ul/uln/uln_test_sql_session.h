// A driver connection to the SQL-executing test server, opened by SQLDriverConnect on
// loopback, with one statement: the fixture of the statement tests that run real SQL.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "support/zephsrv/zephsrv_sql.h"
#include "support/zephsrv/zephsrv_sql_codec.h"
#include "ul/uln/uln.h"
#include "ul/uln/ulnConnect.h"
#include "ul/uln/ulnPrepare.h"

namespace zeph::test {

class SqlSessionTest : public ::testing::Test {
protected:
    // The tables every test starts from.
    virtual std::string initSql() const
    {
        return "CREATE TABLE t (a INTEGER PRIMARY KEY, b VARCHAR(20));"
               "INSERT INTO t VALUES (1, 'one');"
               "INSERT INTO t VALUES (2, 'two');"
               "INSERT INTO t VALUES (3, 'three');";
    }

    // Further settings of the server (faults, reply shapes) a fixture wants.
    virtual void configure(SqlServerConfig &aConfig) const { (void)aConfig; }

    // Further keywords of the connection string ("NLS_USE=UTF8;"), after the login's.
    virtual std::string connectKeywords() const { return ""; }

    // The session runs over a UNIX socket instead of loopback TCP: there a send to a
    // server that has closed fails at once.
    virtual bool overUnixSocket() const { return false; }

    void SetUp() override
    {
        // The environment starts the communication layer the server runs on.
        ASSERT_EQ(ulnAllocHandle(SQL_HANDLE_ENV, nullptr, &mEnv), SQL_SUCCESS);
        SqlServerConfig sConfig;
        sConfig.mInitSql = initSql();
        configure(sConfig);
        mServer = std::make_unique<ZephSqlServer>(sConfig);
        ASSERT_TRUE(mServer->start(1, overUnixSocket() ? SrvTransport::UNIX : SrvTransport::TCP4))
            << mServer->error();
        void *sDbc = nullptr;
        ASSERT_EQ(ulnAllocHandle(SQL_HANDLE_DBC, mEnv, &sDbc), SQL_SUCCESS);
        mDbc = static_cast<ulnDbc *>(sDbc);
        std::string sText = "SERVER=127.0.0.1;PORT_NO=" + std::to_string(mServer->port()) + ";";
        if (overUnixSocket()) {
            // A UNIX-domain connect wants a home; the socket's directory has no settings.
            std::string sSocket = mServer->path();
            setenv("ZEPHALON_HOME", sSocket.substr(0, sSocket.rfind('/')).c_str(), 1);
            sText = "CONNTYPE=2;UNIXDOMAIN_FILEPATH=" + sSocket + ";";
        }
        sText += "UID=sys;PWD=manager;" + connectKeywords();
        ASSERT_EQ(ulnDriverConnect(mDbc, sText.c_str(), SQL_NTS, nullptr, 0, nullptr), SQL_SUCCESS) << diag(mDbc);
        mStmt = newStatement();
    }

    void TearDown() override
    {
        if (mDbc != nullptr) {
            if (mDbc->mIsConnected == 1) {
                EXPECT_EQ(ulnDisconnect(mDbc), SQL_SUCCESS) << diag(mDbc);
            }
            EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_DBC, mDbc), SQL_SUCCESS);
        }
        mServer.reset();
        if (overUnixSocket()) {
            unsetenv("ZEPHALON_HOME");
        }
        if (mEnv != nullptr) {
            EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_ENV, mEnv), SQL_SUCCESS);
        }
    }

    ulnStmt *newStatement()
    {
        void *sHandle = nullptr;
        EXPECT_EQ(ulnAllocHandle(SQL_HANDLE_STMT, mDbc, &sHandle), SQL_SUCCESS);
        return static_cast<ulnStmt *>(sHandle);
    }

    // "SQLSTATE message" of record aNumber of a handle; "" when there is none.
    static std::string diag(void *aHandle, int16_t aNumber = 1)
    {
        int16_t sType = 0;
        switch (ULN_OBJ_GET_TYPE(aHandle)) {
        case ULN_OBJ_TYPE_DBC: sType = SQL_HANDLE_DBC; break;
        case ULN_OBJ_TYPE_STMT: sType = SQL_HANDLE_STMT; break;
        default: sType = SQL_HANDLE_ENV; break;
        }
        char    sState[6] = "";
        int32_t sNative = 0;
        char    sMessage[512] = "";
        int16_t sLength = 0;
        if (ulnGetDiagRec(sType, aHandle, aNumber, sState, &sNative, sMessage, sizeof(sMessage), &sLength,
                          VQP_FALSE) != SQL_SUCCESS) {
            return "";
        }
        return std::string(sState) + " " + sMessage;
    }

    static int32_t diagCount(void *aHandle)
    {
        int32_t sCount = 0;
        (void)ulnDiagGetNumber(&static_cast<ulnObject *>(aHandle)->mDiagHeader, &sCount);
        return sCount;
    }

    int16_t prepare(ulnStmt *aStmt, const char *aSql) { return ulnPrepare(aStmt, const_cast<char *>(aSql), SQL_NTS, nullptr); }

    std::unique_ptr<ZephSqlServer> mServer;
    void                          *mEnv = nullptr;
    ulnDbc                        *mDbc = nullptr;
    ulnStmt                       *mStmt = nullptr;
};

} // namespace zeph::test
