// The shared fixture of the pool tests: the SQL test server on loopback with a table of
// rows, the driver's port setting pointing at it, and a pool handle per test set up for
// it (Dsn 127.0.0.1, the server's user) and finalised and freed at the end.
#pragma once

#include "zephcli.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "support/zephsrv/zephsrv_sql.h"
#include "ul/ulnw/ulnw.h"

namespace zeph::test {

inline SQLPOINTER intValue(int64_t aValue) { return reinterpret_cast<SQLPOINTER>((intptr_t)aValue); }

inline int32_t poolInt(SQLHDBCP aPool, SQLINTEGER aAttribute)
{
    int32_t sValue = -12345;
    EXPECT_EQ(SQLCPoolGetAttr(aPool, aAttribute, &sValue, 0, nullptr), SQL_SUCCESS) << "attribute " << aAttribute;
    return sValue;
}

inline std::string poolText(SQLHDBCP aPool, SQLINTEGER aAttribute)
{
    char       sText[2048] = "";
    SQLINTEGER sLength = -1;
    EXPECT_EQ(SQLCPoolGetAttr(aPool, aAttribute, sText, sizeof(sText), &sLength), SQL_SUCCESS);
    return std::string(sText, sLength < 0 ? 0 : (size_t)sLength);
}

inline SQLRETURN setText(SQLHDBCP aPool, SQLINTEGER aAttribute, const std::string &aText)
{
    return SQLCPoolSetAttr(aPool, aAttribute, const_cast<char *>(aText.c_str()), SQL_NTS);
}

// Waits up to aSeconds for aDone.
inline bool eventually(const std::function<bool()> &aDone, double aSeconds = 10)
{
    const auto sEnd = std::chrono::steady_clock::now() + std::chrono::duration<double>(aSeconds);
    while (!aDone()) {
        if (std::chrono::steady_clock::now() > sEnd) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class PoolServerTest : public ::testing::Test {
protected:
    virtual void configure(SqlServerConfig &aConfig) const { (void)aConfig; }

    void SetUp() override
    {
        // The environment starts the communication layer the server runs on.
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &mEnv), SQL_SUCCESS);
        SqlServerConfig sConfig;
        sConfig.mInitSql = "CREATE TABLE t (id INTEGER PRIMARY KEY, tid INTEGER);"
                           "CREATE TABLE empty (a INTEGER);";
        sConfig.mUsers = {{"sys", "manager"}};
        configure(sConfig);
        mServer = std::make_unique<ZephSqlServer>(sConfig);
        ASSERT_TRUE(mServer->start()) << mServer->error();
        setenv("ZEPHALON_PORT_NO", std::to_string(mServer->port()).c_str(), 1);
        ASSERT_EQ(SQLCPoolAllocHandle(&mPool), SQL_SUCCESS);
        ASSERT_EQ(setText(mPool, ZEPHALON_CPOOL_DSN, "127.0.0.1"), SQL_SUCCESS);
        ASSERT_EQ(setText(mPool, ZEPHALON_CPOOL_UID, "sys"), SQL_SUCCESS);
        ASSERT_EQ(setText(mPool, ZEPHALON_CPOOL_PWD, "manager"), SQL_SUCCESS);
    }

    void TearDown() override
    {
        if (mPool != nullptr) {
            EXPECT_EQ(SQLCPoolFinalize(mPool), SQL_SUCCESS);
            EXPECT_EQ(SQLCPoolFreeHandle(mPool), SQL_SUCCESS);
        }
        mServer.reset();
        unsetenv("ZEPHALON_PORT_NO");
        ulnwTraceSet(ULNW_LOG_LEVEL_START);
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, mEnv), SQL_SUCCESS);
    }

    void setSizes(int32_t aMin, int32_t aMax)
    {
        ASSERT_EQ(SQLCPoolSetAttr(mPool, ZEPHALON_CPOOL_MIN_POOL, intValue(aMin), 0), SQL_SUCCESS);
        ASSERT_EQ(SQLCPoolSetAttr(mPool, ZEPHALON_CPOOL_MAX_POOL, intValue(aMax), 0), SQL_SUCCESS);
    }

    size_t serverSessions() const { return mServer->sessions().size(); }

    // Waits until the server holds as many sessions as the pool counts open.
    bool sessionsMatchPool(double aSeconds = 10)
    {
        return eventually([this] { return (int32_t)serverSessions() == poolInt(mPool, ZEPHALON_CPOOL_CONNECTED_CONNECTION); },
                          aSeconds);
    }

    SQLHENV                        mEnv = nullptr;
    std::unique_ptr<ZephSqlServer> mServer;
    SQLHDBCP                       mPool = nullptr;
};

} // namespace zeph::test
