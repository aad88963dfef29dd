// Connect and disconnect against the SQL test server: the connect core's address rules
// and failures, the logical connect's exchange as the server decodes it, and the
// SQLConnect, SQLDriverConnect and SQLDisconnect entries.
#include "ul/uln/ulnConnect.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/zeph_test_support.h"
#include "support/zephsrv/zephsrv_sql.h"
#include "ul/uln/uln.h"

namespace {

using zeph::test::SqlFault;
using zeph::test::SqlServerConfig;
using zeph::test::SrvTransport;
using zeph::test::ZephSqlServer;

const char *const kVariables[] = {"ZEPHALON_PORT_NO", "ZEPHALON_SSL_PORT_NO", "ZEPHALON_IB_PORT_NO", "ZEPHALON_HOME"};

int openDescriptors()
{
    int  sCount = 0;
    DIR *sDir   = opendir("/proc/self/fd");
    if (sDir == nullptr) {
        return -1;
    }
    while (readdir(sDir) != nullptr) {
        sCount++;
    }
    closedir(sDir);
    return sCount;
}

// A loopback port nobody listens on.
uint16_t closedPort()
{
    int         sSock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sAddr{};
    sAddr.sin_family      = AF_INET;
    sAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t sLength     = sizeof(sAddr);
    (void)bind(sSock, reinterpret_cast<sockaddr *>(&sAddr), sizeof(sAddr));
    (void)getsockname(sSock, reinterpret_cast<sockaddr *>(&sAddr), &sLength);
    close(sSock);
    return ntohs(sAddr.sin_port);
}

// An environment and a connection on it, the port variables cleared; the connection is
// disconnected and freed at the end.
class Connect : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *sName : kVariables) {
            const char *sValue = std::getenv(sName);
            mSaved.emplace_back(sName, sValue != nullptr ? std::string(sValue) : std::string("\x01"));
            unsetenv(sName);
        }
        ASSERT_EQ(ulnAllocHandle(SQL_HANDLE_ENV, nullptr, &mEnv), SQL_SUCCESS);
        ASSERT_EQ(ulnAllocHandle(SQL_HANDLE_DBC, mEnv, &mHandle), SQL_SUCCESS);
        mDbc = static_cast<ulnDbc *>(mHandle);
        mDescriptors = openDescriptors();
    }
    void TearDown() override
    {
        if (mDbc->mIsConnected == 1 || mDbc->mLink != nullptr) {
            ulnClosePhysicalConn(mDbc);
            mDbc->mIsConnected = 0;
            (void)ulnDbcFreeLink(mDbc);
        }
        ULN_OBJ_SET_STATE(mDbc, ULN_S_C2);
        EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_DBC, mHandle), SQL_SUCCESS);
        EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_ENV, mEnv), SQL_SUCCESS);
        for (const auto &[sName, sValue] : mSaved) {
            if (sValue == "\x01") {
                unsetenv(sName.c_str());
            } else {
                setenv(sName.c_str(), sValue.c_str(), 1);
            }
        }
    }

    void text(char **aField, const char *aValue)
    {
        ASSERT_EQ(ulnDbcSetStringAttr(aField, aValue, (int32_t)std::strlen(aValue)), 0);
    }

    // Runs the connect core as a connect call would, diagnostics cleared first.
    int32_t connectCore()
    {
        ulnDiagRecRemoveAll(&mDbc->mObj);
        ulnInitFnContext(&mFnContext, ULN_FID_CONNECT, mDbc, ULN_OBJ_TYPE_DBC);
        return ulnConnectCore(mDbc, &mFnContext);
    }

    // "SQLSTATE message" of the connection's first diagnostic; "" when none.
    std::string diag(int16_t aNumber = 1)
    {
        char    sState[6] = "";
        int32_t sNative   = 0;
        char    sMessage[512];
        int16_t sLength = 0;
        if (ulnGetDiagRec(SQL_HANDLE_DBC, mHandle, aNumber, sState, &sNative, sMessage, sizeof(sMessage), &sLength,
                          VQP_FALSE) != SQL_SUCCESS) {
            return "";
        }
        return std::string(sState) + " " + sMessage;
    }

    // The connection reaches the server's TCP listener by Server and PORT_NO.
    void aimAt(const ZephSqlServer &aServer)
    {
        text(&mDbc->mServerName, "127.0.0.1");
        mDbc->mPortNumber = aServer.port();
    }

    void                                             *mEnv    = nullptr;
    void                                             *mHandle = nullptr;
    ulnDbc                                           *mDbc    = nullptr;
    ulnFnContext                                      mFnContext{};
    int                                               mDescriptors = 0;
    std::vector<std::pair<std::string, std::string>> mSaved;
};

TEST(UlnDrvConnStrToInt, ReadsPortNumbers)
{
    struct Case {
        const char *mText;
        int32_t     mResult;
        uint32_t    mPort;
    };
    const Case kCases[] = {
        {"31500", 0, 31500}, {"  31500", 0, 31500}, {"31500 x", 0, 31500}, {"", 0, 0},       {"   ", 0, 0},
        {"65535", 0, 65535}, {"31a00", -1, 7},      {"70000", -1, 7},      {"65536", -1, 7}, {"-1", -1, 7},
        {"99999999999", -1, 7},
    };
    for (const Case &sCase : kCases) {
        uint32_t sPort = 7;
        EXPECT_EQ(ulnDrvConnStrToInt(sCase.mText, (int32_t)std::strlen(sCase.mText), &sPort), sCase.mResult)
            << sCase.mText;
        EXPECT_EQ(sPort, sCase.mPort) << sCase.mText;
    }
}

TEST_F(Connect, TakesThePortFromItsVariableByThePortRule)
{
    struct Case {
        const char *mValue;  // null: unset
        uint32_t    mPort;   // stored on the handle when taken
        const char *mDiag;
    };
    const Case kCases[] = {
        {"31500", 31500, nullptr},
        {"  31500", 31500, nullptr},
        {"31500 x", 31500, nullptr},
        {"31a00", 0, "HY024 Connection string does not have PORT_NO, and environment variable ZEPHALON_PORT_NO does "
                     "not have a valid value : 31a00."},
        {"70000", 0, "HY024 Connection string does not have PORT_NO, and environment variable ZEPHALON_PORT_NO does "
                     "not have a valid value : 70000."},
        {"99999999999", 0, "HY024 Connection string does not have PORT_NO, and environment variable "
                           "ZEPHALON_PORT_NO does not have a valid value : 99999999999."},
        {nullptr, 0, "HY000 Neither PORT_NO in the connection string nor the ZEPHALON_PORT_NO environment variable "
                     "has been set."},
    };
    text(&mDbc->mDsn, "127.0.0.1");
    ulnDbcSetLoginTimeout(mDbc, 1);
    for (const Case &sCase : kCases) {
        const char *sShown = sCase.mValue != nullptr ? sCase.mValue : "(unset)";
        if (sCase.mValue != nullptr) {
            setenv("ZEPHALON_PORT_NO", sCase.mValue, 1);
        } else {
            unsetenv("ZEPHALON_PORT_NO");
        }
        mDbc->mPortNumber = 0;
        EXPECT_EQ(connectCore(), -1) << sShown;  // nothing listens on the port taken
        EXPECT_EQ(mDbc->mPortNumber, sCase.mPort) << sShown;
        if (sCase.mDiag != nullptr) {
            EXPECT_EQ(diag(), sCase.mDiag) << sShown;
        }
        EXPECT_EQ(mDbc->mLink, nullptr) << sShown;
        EXPECT_EQ(mDbc->mIsConnected, 0) << sShown;
    }
    // The link kind was chosen (TCP) and recorded as the CONNTYPE.
    EXPECT_EQ(mDbc->mCmiLinkImpl, (uint32_t)CMN_LINK_IMPL_TCP);
    EXPECT_EQ(mDbc->mConnType, 1u);
    EXPECT_EQ(openDescriptors(), mDescriptors);
}

TEST_F(Connect, FailuresLeaveNoLinkAndNoSocket)
{
    // A refused port.
    text(&mDbc->mServerName, "127.0.0.1");
    mDbc->mPortNumber = closedPort();
    EXPECT_EQ(connectCore(), -1);
    EXPECT_EQ(diag().substr(0, 46), "08001 Client unable to establish connection. (") << diag();
    EXPECT_EQ(mDbc->mLink, nullptr);

    // A server that never answers the handshake, within a one-second login time-out.
    SqlServerConfig sConfig;
    sConfig.mFaults.push_back({.mOp = 72, .mOccurrence = 1, .mFault = SqlFault::Silence});
    ZephSqlServer sServer(sConfig);
    ASSERT_TRUE(sServer.start()) << sServer.error();
    aimAt(sServer);
    ulnDbcSetLoginTimeout(mDbc, 1);
    auto sStart = std::chrono::steady_clock::now();
    EXPECT_EQ(connectCore(), -1);
    auto sTook = std::chrono::steady_clock::now() - sStart;
    EXPECT_EQ(diag(), "HYT01 Connection timeout.");
    EXPECT_LT(sTook, std::chrono::seconds(3));
    EXPECT_EQ(mDbc->mLink, nullptr);
    EXPECT_EQ(mDbc->mIsConnected, 0);
    sServer.stop();
    EXPECT_EQ(openDescriptors(), mDescriptors);
}

TEST_F(Connect, FileLinksNeedTheHomeVariable)
{
    for (uint32_t sImpl : {(uint32_t)CMN_LINK_IMPL_UNIX, (uint32_t)CMN_LINK_IMPL_IPC}) {
        mDbc->mCmiLinkImpl = sImpl;
        EXPECT_EQ(connectCore(), -1) << sImpl;
        EXPECT_EQ(diag(), "HY024 The ZEPHALON_HOME environment variable must be set before trying to connect to "
                          "the Zephalon server through a UNIX domain.")
            << sImpl;
        EXPECT_EQ(mDbc->mLink, nullptr);
    }
    EXPECT_EQ(mDbc->mConnType, 0u);
}

}  // namespace

namespace {

// The session log's requests of message aMessage, without the message number.
std::vector<std::string> requestsOf(const ZephSqlServer &aServer, const std::string &aMessage)
{
    std::vector<std::string> sRequests;
    for (const std::string &sLine : aServer.sessionLog()) {
        if (sLine.compare(0, aMessage.size() + 1, aMessage + " ") == 0) {
            sRequests.push_back(sLine.substr(aMessage.size() + 1));
        }
    }
    return sRequests;
}

std::string joined(const std::vector<std::string> &aLines)
{
    std::string sText;
    for (const std::string &sLine : aLines) {
        sText += sLine + "\n";
    }
    return sText;
}

TEST_F(Connect, AFreshHandleSendsConnectExAndAsksForEveryUnsetProperty)
{
    ZephSqlServer sServer(SqlServerConfig{});
    ASSERT_TRUE(sServer.start()) << sServer.error();
    aimAt(sServer);
    (void)connectCore();
    // Message 1 is the handshake; the logical connect is one message.
    const std::vector<std::string> kExpected = {
        "ConnectEx db= user= password= mode=0",
        "Get 34",
        "Set 0=7.1.0.3.7",
        "Set 1=" + std::to_string(cmProtocolVersion),
        "Set 2=" + std::to_string(getpid()),
        "Set 3=CLI-64LE",
        "Set 5=US7ASCII",
        "Get 22",
        "Set 19=0",
        "Get 20",
        "Get 21",
        "Get 16",
        "Get 6",
        "Get 7",
        "Get 9",
        "Get 11",
        "Get 13",
        "Get 25",
        "Get 15",
        "Get 14",
        "Get 12",
        "Get 10",
        "Get 18",
        "Get 29",
        "Get 8",
        "Set 39=0",
    };
    EXPECT_EQ(joined(requestsOf(sServer, "2")), joined(kExpected));
    EXPECT_EQ(sServer.sessionLog().size(), kExpected.size());
}

TEST_F(Connect, SendsWhatIsSetAndAsksForTheRest)
{
    ZephSqlServer sServer(SqlServerConfig{});
    ASSERT_TRUE(sServer.start()) << sServer.error();
    aimAt(sServer);
    text(&mDbc->mCurrentCatalog, "db1");
    text(&mDbc->mUserName, "scott");
    text(&mDbc->mPassword, "tiger");
    mDbc->mPrivilege = 1;  // SYSDBA
    text(&mDbc->mAppInfo, "app");
    text(&mDbc->mTimeZone, "+09:00");
    text(&mDbc->mDateFormat, "YYYY-MM-DD");
    text(&mDbc->mFailoverSource, "src");
    std::strcpy(mDbc->mShardDbcCxt.mShardTargetDataNodeName, "node1");
    mDbc->mShardDbcCxt.mShardPin         = (int64_t)((1ULL << 56) | (2ULL << 32) | 3ULL);
    mDbc->mShardDbcCxt.mShardMetaNumber  = 9;
    mDbc->mShardDbcCxt.mShardClient      = 1;
    mDbc->mShardDbcCxt.mShardSessionType = 2;
    mDbc->mShardDbcCxt.mShardLinkerType  = 1;
    mDbc->mGlobalTransactionLevel        = 1;
    mDbc->mAutoCommit                    = 0;
    mDbc->mExplainPlan                   = 1;
    mDbc->mOptimizerMode                 = 1;
    mDbc->mStackSize                     = 2048;
    mDbc->mQueryTimeout                  = 60;  // the server's own value is asked for instead
    mDbc->mDdlTimeout                    = 7;
    mDbc->mUtransTimeout                 = 8;
    mDbc->mFetchTimeout                  = 9;
    mDbc->mIdleTimeout                   = 10;
    mDbc->mHeaderDisplayMode             = 1;
    mDbc->mMaxStatementsPerSession       = 100;
    mDbc->mLobCacheThreshold             = 4096;
    mDbc->mTxnIsolation                  = 4;
    mDbc->mNlsNcharLiteralReplace        = 1;
    (void)connectCore();
    const std::vector<std::string> kExpected = {
        "ConnectEx db=db1 user=scott password=tiger mode=1",
        "Set 32=node1",
        "Set 33=" + std::to_string((1ULL << 56) | (2ULL << 32) | 3ULL),
        "Set 35=9",
        "Set 34=1",
        "Set 36=1",
        "Set 37=2",
        "Set 0=7.1.0.3.7",
        "Set 1=" + std::to_string(cmProtocolVersion),
        "Set 2=" + std::to_string(getpid()),
        "Set 4=app",
        "Set 3=CLI-64LE",
        "Set 5=US7ASCII",
        "Get 22",
        "Set 19=1",
        "Set 31=1",
        "Get 20",
        "Get 21",
        "Set 16=YYYY-MM-DD",
        "Set 26=+09:00",
        "Set 6=0",
        "Set 7=1",
        "Set 9=1",
        "Set 11=2048",
        "Get 13",
        "Set 25=7",
        "Set 15=8",
        "Set 14=9",
        "Set 12=10",
        "Set 10=1",
        "Set 23=100",
        "Set 24=src",
        "Get 18",
        "Set 29=4096",
        "Set 8=1",  // repeatable read in the server's numbering
        "Set 39=0",
    };
    EXPECT_EQ(joined(requestsOf(sServer, "2")), joined(kExpected));
}

}  // namespace

namespace {

// A connection whose link is up (handshake done) and marked connected, in C4, without a
// logical connect: what SQLDisconnect needs to end.
class Disconnect : public Connect {
protected:
    void connectLink(const ZephSqlServer &aServer)
    {
        ASSERT_EQ(ulnDbcSetCmiLinkImpl(mDbc, CMN_LINK_IMPL_TCP), 0);
        ASSERT_EQ(ulnDbcAllocNewLink(mDbc), 0);
        cmiConnectArg sArg = aServer.connectArg();
        ASSERT_EQ(cmiConnect(&mDbc->mPtContext.mCmiPtContext, &sArg, 5000000, 13), 0);
        mDbc->mIsConnected = 1;
        ULN_OBJ_SET_STATE(mDbc, ULN_S_C4);
    }
};

TEST_F(Disconnect, EndsTheSessionFreesChildrenAndTheLink)
{
    ZephSqlServer sServer(SqlServerConfig{});
    ASSERT_TRUE(sServer.start()) << sServer.error();
    connectLink(sServer);
    void *sStmt = nullptr;
    void *sDesc = nullptr;
    ASSERT_EQ(ulnAllocHandle(SQL_HANDLE_STMT, mHandle, &sStmt), SQL_SUCCESS);
    ASSERT_EQ(ulnAllocHandle(SQL_HANDLE_DESC, mHandle, &sDesc), SQL_SUCCESS);
    EXPECT_EQ(ulnDisconnect(mDbc), SQL_SUCCESS) << diag();
    EXPECT_EQ(ULN_OBJ_GET_STATE(mDbc), ULN_S_C2);
    EXPECT_EQ(mDbc->mLink, nullptr);
    EXPECT_EQ(mDbc->mIsConnected, 0);
    EXPECT_EQ(ulnDbcGetStmtCount(mDbc), 0u);
    EXPECT_EQ(ulnDbcGetDescCount(mDbc), 0u);
    EXPECT_EQ(joined(requestsOf(sServer, "2")), "Disconnect\n");

    // Not connected now: 08003.
    EXPECT_EQ(ulnDisconnect(mDbc), SQL_ERROR);
    EXPECT_EQ(diag(), "08003 Connection does not exist.");
    sServer.stop();
    EXPECT_EQ(openDescriptors(), mDescriptors);
}

TEST_F(Disconnect, SucceedsWhenTheServerIsGone)
{
    auto sServer = std::make_unique<ZephSqlServer>(SqlServerConfig{});
    ASSERT_TRUE(sServer->start()) << sServer->error();
    connectLink(*sServer);
    sServer.reset();
    EXPECT_EQ(ulnDisconnect(mDbc), SQL_SUCCESS) << diag();
    EXPECT_EQ(diag(), "");
    EXPECT_EQ(ULN_OBJ_GET_STATE(mDbc), ULN_S_C2);
    EXPECT_EQ(mDbc->mLink, nullptr);
    EXPECT_EQ(openDescriptors(), mDescriptors);
}

TEST_F(Disconnect, IsRefusedInATransactionOrWithAStatementWaitingForData)
{
    ZephSqlServer sServer(SqlServerConfig{});
    ASSERT_TRUE(sServer.start()) << sServer.error();
    connectLink(sServer);
    ULN_OBJ_SET_STATE(mDbc, ULN_S_C6);
    EXPECT_EQ(ulnDisconnect(mDbc), SQL_ERROR);
    EXPECT_EQ(diag(), "25000 Invalid transaction state.");

    ULN_OBJ_SET_STATE(mDbc, ULN_S_C5);
    void *sStmt = nullptr;
    ASSERT_EQ(ulnAllocHandle(SQL_HANDLE_STMT, mHandle, &sStmt), SQL_SUCCESS);
    ULN_OBJ_SET_STATE(static_cast<ulnStmt *>(sStmt), ULN_S_S8);
    EXPECT_EQ(ulnDisconnect(mDbc), SQL_ERROR);
    EXPECT_EQ(diag(), "HY010 Function sequence error.");
    EXPECT_EQ(ULN_OBJ_GET_STATE(mDbc), ULN_S_C5);
    EXPECT_NE(mDbc->mLink, nullptr);

    ULN_OBJ_SET_STATE(static_cast<ulnStmt *>(sStmt), ULN_S_S1);
    EXPECT_EQ(ulnDisconnect(mDbc), SQL_SUCCESS) << diag();
    EXPECT_EQ(ULN_OBJ_GET_STATE(mDbc), ULN_S_C2);
}

TEST(UlnStringCheck, TakesPositiveAndTerminatedLengths)
{
    void *sEnv = nullptr;
    void *sDbc = nullptr;
    ASSERT_EQ(ulnAllocHandle(SQL_HANDLE_ENV, nullptr, &sEnv), SQL_SUCCESS);
    ASSERT_EQ(ulnAllocHandle(SQL_HANDLE_DBC, sEnv, &sDbc), SQL_SUCCESS);
    ulnFnContext sContext;
    ulnInitFnContext(&sContext, ULN_FID_CONNECT, sDbc, ULN_OBJ_TYPE_DBC);
    int32_t sLength = 99;
    EXPECT_EQ(ulnStringCheck(&sContext, "abc", 2, &sLength), 0);
    EXPECT_EQ(sLength, 2);
    EXPECT_EQ(ulnStringCheck(&sContext, "abc", SQL_NTS, &sLength), 0);
    EXPECT_EQ(sLength, 3);
    EXPECT_EQ(ulnStringCheck(&sContext, "abc", 0, &sLength), -1);
    EXPECT_EQ(sLength, 0);
    EXPECT_EQ(ulnStringCheck(&sContext, nullptr, 3, &sLength), -1);
    EXPECT_EQ(sContext.mSqlReturn, SQL_ERROR);
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_DBC, sDbc), SQL_SUCCESS);
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_ENV, sEnv), SQL_SUCCESS);
}

}  // namespace
