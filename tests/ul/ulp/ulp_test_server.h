// The SQL test server in process for the embedded-SQL tests, and the connection texts
// that reach it. The runtime's state (the default connection, the named ones) lives for
// the whole test program, so each test leaves the default connection closed.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cm/cmp/cmp.h"
#include "support/zeph_esql_support.h"
#include "support/zephsrv/zephsrv_sql.h"
#include "ul/uln/ulnStart.h"
#include "ul/ulp/ulp.h"

namespace zeph::test {

// The documented size of a connection's cache of direct statements: 1000 texts, the one
// added longest ago leaving first.
inline constexpr int kStmtCacheEntries = 1000;

class EsqlServerTest : public ::testing::Test {
protected:
    virtual void configure(SqlServerConfig &aConfig) const { (void)aConfig; }
    virtual size_t listeners() const { return 1; }

    void SetUp() override
    {
        // The driver start also starts the communication layer the server runs on.
        ASSERT_EQ(ulnInitialize(), 0);
        SqlServerConfig sConfig;
        sConfig.mInitSql = "CREATE TABLE t (a INTEGER);";
        configure(sConfig);
        mServer = std::make_unique<ZephSqlServer>(sConfig);
        ASSERT_TRUE(mServer->start(listeners())) << mServer->error();
    }

    void TearDown() override
    {
        ulpConnNode *sDefault = ulpLibConGetDefaultConn();
        if (sDefault != nullptr && sDefault->mHenv != nullptr && sDefault->mIsXa == 0) {
            (void)esqlRun(S_Disconnect);
        }
        mServer.reset();
        (void)ulnFinalize();
    }

    std::string text(size_t aListener = 0) const
    {
        return "DSN=127.0.0.1;PORT_NO=" + std::to_string(mServer->port(aListener)) + ";";
    }

    // The connection text of a session that fails over from listener 0 to listener 1.
    std::string failoverText() const
    {
        return text(0) + "ALTERNATE_SERVERS=(127.0.0.1:" + std::to_string(mServer->port(1)) +
               ");SESSION_FAILOVER=1;CONNECTION_RETRY_DELAY=0";
    }

    // Session log lines that contain aPart.
    size_t countInLog(const std::string &aPart) const
    {
        size_t sCount = 0;
        for (const std::string &sLine : mServer->sessionLog()) {
            sCount += sLine.find(aPart) != std::string::npos ? 1 : 0;
        }
        return sCount;
    }

    // The prepares the server has run, by text or by cached statement id.
    uint32_t prepares() const { return mServer->opCount(CMP_OP_DB_Prepare) + mServer->opCount(CMP_OP_DB_PrepareByCID); }

    std::unique_ptr<ZephSqlServer> mServer;
};

// A test that starts with the default connection open on the server, through
// connectText() (a failover test returns failoverText() and asks for two listeners).
class EsqlConnectedTest : public EsqlServerTest {
protected:
    virtual std::string connectText() const { return text(); }

    void SetUp() override
    {
        EsqlServerTest::SetUp();
        ASSERT_EQ(esqlConnect(nullptr, "sys", "manager", connectText().c_str()).mSqlcode, 0);
        mConn = ulpLibConGetDefaultConn();
    }

    ulpConnNode *mConn = nullptr;
};

} // namespace zeph::test
