// The shared fixture of the exported-function tests: an environment on ODBC 3, the SQL
// test server on loopback with a small table, one connection and one statement on it.
// A test that needs other tables, another ODBC version or more of the server derives and
// overrides initSql(), odbcVersion() or configure(); connect() opens further connections, all closed in TearDown.
// The connections run over the fixture's link (TCP unless link() names another): the
// server listens for that link and the connection string chooses it as an application
// does, by CONNTYPE and the link's own keys.
#ifndef ZEPH_TESTS_UL_ULC_ULC_TEST_API_H
#define ZEPH_TESTS_UL_ULC_ULC_TEST_API_H

#include "zephcli.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

// Every record the handle holds, "SQLSTATE message" each.
inline std::vector<std::string> diagRecords(SQLSMALLINT aType, SQLHANDLE aHandle)
{
    std::vector<std::string> sRecords;
    for (SQLSMALLINT i = 1; i <= diagCount(aType, aHandle); i++) {
        sRecords.push_back(diagOf(aType, aHandle, i));
    }
    return sRecords;
}

inline SQLCHAR *text(const char *aText) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(aText)); }

// What a link refuses of the paths TCP serves.
enum LinkRefusal : uint32_t {
    // ZEPHALON_PREFETCH_ASYNC is refused (HY011): the link's fetches stay synchronous.
    kRefusesAsyncPrefetch = 1u << 0,
    // LOB types and LOB requests are refused (HYC00); the connection goes on.
    kRefusesLobs = 1u << 1,
    // A request must fit one block of the link (IPCDA's shared one): the key list of a
    // keyset rowset of 1,637 rows does not, and is refused (HY000); the connection goes on.
    kRefusesLongKeyLists = 1u << 2,
};

// One link the driver's tests run over: one entry says all the fixture needs of it.
struct TestLink {
    const char *mName;  // the name a parameterised test carries ("TCP")
    // Fills in where the server listens for the link (and prepares what the link needs:
    // certificates, a home directory); false with the reason when it cannot be had here.
    bool (*mListen)(SqlListenAt *aWhere, std::string *aWhy);
    // The connection-string keys that choose the link, for listener aIndex of aServer:
    // CONNTYPE and that link's own keys, each pair ended by ";".
    std::string (*mKeys)(const ZephSqlServer &aServer, size_t aIndex);
    uint32_t mRefuses;  // LinkRefusal bits
};

inline bool listenTcp(SqlListenAt *aWhere, std::string *)
{
    aWhere->mTransport = SrvTransport::TCP4;
    return true;
}

inline std::string hostPortKeys(const ZephSqlServer &aServer, size_t aIndex)
{
    return "SERVER=127.0.0.1;PORT_NO=" + std::to_string(aServer.port(aIndex)) + ";";
}

inline const TestLink kTcpLink = {
    "TCP", listenTcp,
    [](const ZephSqlServer &aServer, size_t aIndex) { return "CONNTYPE=1;" + hostPortKeys(aServer, aIndex); }, 0};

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

    // The link the connections run over.
    virtual const TestLink &link() const { return kTcpLink; }

    void SetUp() override
    {
        // The environment starts the communication layer the server runs on.
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &mEnv), SQL_SUCCESS);
        ASSERT_EQ(SQLSetEnvAttr(mEnv, SQL_ATTR_ODBC_VERSION,
                                reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(odbcVersion())), 0),
                  SQL_SUCCESS);
        SqlServerConfig sConfig;
        sConfig.mInitSql = initSql();
        configure(sConfig);
        SqlListenAt sWhere;
        std::string sWhy;
        ASSERT_TRUE(link().mListen(&sWhere, &sWhy)) << link().mName << ": " << sWhy;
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
    }

    std::string connectionString() const
    {
        return link().mKeys(*mServer, 0) + "UID=sys;PWD=manager";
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

    std::unique_ptr<ZephSqlServer> mServer;
    SQLHENV                        mEnv = nullptr;
    SQLHDBC                        mDbc = nullptr;
    SQLHSTMT                       mStmt = nullptr;
    std::vector<SQLHDBC>           mDbcs;
};


}  // namespace zeph::test

#endif
