// Connect and disconnect against the SQL test server: the connect core's address rules
// and failures, the logical connect's exchange as the server decodes it, and the
// SQLConnect, SQLDriverConnect and SQLDisconnect entries.
#include "ul/uln/ulnConnect.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/zeph_test_support.h"
#include "support/zephsrv/zephsrv_sql.h"
#include "ul/uln/uln.h"
#include "ul/uln/ulnDataSource.h"
#include "ul/uln/ulnTraceLog.h"
#include "uln_test_trace.h"

namespace {

using zeph::test::openDescriptors;

using zeph::test::SqlFault;
using zeph::test::SqlServerConfig;
using zeph::test::SrvTransport;
using zeph::test::ZephSqlServer;

// The fixture saves, unsets and restores these, so that settings of the machine running the tests
// cannot supply a port or a home directory.
const char *const kVariables[] = {"ZEPHALON_PORT_NO", "ZEPHALON_SSL_PORT_NO", "ZEPHALON_IB_PORT_NO", "ZEPHALON_HOME"};

// A loopback port nobody listens on.
uint16_t closedPort()
{
    // The port in the address stays 0, so the system picks a free one on bind and getsockname
    // tells which. The socket never listens and is closed again, so a connect to that port is
    // refused.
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
    // The variables are cleared before the handles exist. The descriptor count is taken last, as
    // the baseline against which tests check that no socket was left open.
    void SetUp() override
    {
        for (const char *sName : kVariables) {
            const char *sValue = std::getenv(sName);
            // "\x01" marks a variable that was not set, which keeps it apart from one set to an
            // empty string; TearDown unsets the former and restores the latter.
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
        // A test may stop with the link up or half built, so either sign of a connection leads to
        // the physical close and the release of the link.
        if (mDbc->mIsConnected == 1 || mDbc->mLink != nullptr) {
            ulnClosePhysicalConn(mDbc);
            mDbc->mIsConnected = 0;
            (void)ulnDbcFreeLink(mDbc);
        }
        // Forces the allocated, not connected state whatever the test left behind, because ODBC
        // does not let a connected handle be freed.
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

    // Unlike the helper of the same name in the connection-string tests, this one takes the length
    // straight from strlen, so aValue must not be null.
    void text(char **aField, const char *aValue)
    {
        ASSERT_EQ(ulnDbcSetStringAttr(aField, aValue, (int32_t)std::strlen(aValue)), 0);
    }

    // Runs the connect core as a connect call would, diagnostics cleared first.
    int32_t connectCore()
    {
        // Tests call this repeatedly on one handle; without the reset, diag() could return the
        // record of an earlier attempt.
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
        // With a server name set, the DSN is not used as the address.
        // ConnectTakesItsArgumentsByTheLengthRules depends on that, since it connects with a DSN
        // of 512 letters.
        text(&mDbc->mServerName, "127.0.0.1");
        mDbc->mPortNumber = aServer.port();
    }

    void                                             *mEnv    = nullptr;
    void                                             *mHandle = nullptr;
    ulnDbc                                           *mDbc    = nullptr;
    ulnFnContext                                      mFnContext{};
    // Open descriptors right after SetUp; a test that compares with it must first stop the servers
    // it started.
    int                                               mDescriptors = 0;
    // Name and former value of each changed variable. Tests may add more, as useDataSourceFile
    // does with HOME, and TearDown restores them too.
    std::vector<std::pair<std::string, std::string>> mSaved;
};

TEST(UlnDrvConnStrToInt, ReadsPortNumbers)
{
    struct Case {
        const char *mText;
        int32_t     mResult;
        uint32_t    mPort;
    };
    // Leading blanks are skipped and a blank ends the number, so "31500 x" is 31500. Empty or
    // blank text is a valid 0. Other characters, a sign or a value above 65535 fail.
    const Case kCases[] = {
        {"31500", 0, 31500}, {"  31500", 0, 31500}, {"31500 x", 0, 31500}, {"", 0, 0},       {"   ", 0, 0},
        {"65535", 0, 65535}, {"31a00", -1, 7},      {"70000", -1, 7},      {"65536", -1, 7}, {"-1", -1, 7},
        {"99999999999", -1, 7},
    };
    for (const Case &sCase : kCases) {
        // A starting value that no row yields as a port: still finding 7 afterwards shows that a
        // failed conversion leaves the output alone.
        uint32_t sPort = 7;
        EXPECT_EQ(ulnDrvConnStrToInt(sCase.mText, (int32_t)std::strlen(sCase.mText), &sPort), sCase.mResult)
            << sCase.mText;
        EXPECT_EQ(sPort, sCase.mPort) << sCase.mText;
    }
}

// Every row fails to connect; what differs is whether the port was accepted. Accepted ports are
// stored on the handle, refused ones leave it at 0 with a diagnostic that names the variable.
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
    // No server name is set, so the DSN serves as the host.
    text(&mDbc->mDsn, "127.0.0.1");
    // Bounds each attempt to one second, since the rows with a valid port really try to connect.
    ulnDbcSetLoginTimeout(mDbc, 1);
    for (const Case &sCase : kCases) {
        const char *sShown = sCase.mValue != nullptr ? sCase.mValue : "(unset)";
        if (sCase.mValue != nullptr) {
            setenv("ZEPHALON_PORT_NO", sCase.mValue, 1);
        } else {
            unsetenv("ZEPHALON_PORT_NO");
        }
        // A port taken by the previous row stays on the handle and would be used in place of the
        // variable.
        mDbc->mPortNumber = 0;
        EXPECT_EQ(connectCore(), -1) << sShown;  // nothing listens on the port taken
        EXPECT_EQ(mDbc->mPortNumber, sCase.mPort) << sShown;
        // Rows with a usable port carry no expected text, because their connect fails for a reason
        // outside the port rule.
        if (sCase.mDiag != nullptr) {
            EXPECT_EQ(diag(), sCase.mDiag) << sShown;
        }
        EXPECT_EQ(mDbc->mLink, nullptr) << sShown;
        EXPECT_EQ(mDbc->mIsConnected, 0) << sShown;
    }
    // The link kind was chosen (TCP) and recorded as the CONNTYPE.
    EXPECT_EQ(mDbc->mCmiLinkImpl, (uint32_t)CMN_LINK_IMPL_TCP);
    // Set although each attempt failed: the kind of link is recorded once it is chosen, not once
    // it works.
    EXPECT_EQ(mDbc->mConnType, 1u);
    // None of the seven failed attempts left a socket behind.
    EXPECT_EQ(openDescriptors(), mDescriptors);
}

TEST_F(Connect, WithoutADsnTheHostNameIsTheDsn)
{
    // A port that refuses keeps the attempt short; only the name chosen on the way matters here.
    setenv("ZEPHALON_PORT_NO", std::to_string(closedPort()).c_str(), 1);
    ulnDbcSetLoginTimeout(mDbc, 1);
    EXPECT_EQ(connectCore(), -1);
    char sHost[256] = "";
    ASSERT_EQ(gethostname(sHost, sizeof(sHost)), 0);
    // The host name is stored on the handle even though the connect failed.
    ASSERT_NE(mDbc->mDsn, nullptr);
    EXPECT_STREQ(mDbc->mDsn, sHost);
    EXPECT_EQ(mDbc->mCmiLinkImpl, (uint32_t)CMN_LINK_IMPL_TCP);
}

TEST_F(Connect, FailuresLeaveNoLinkAndNoSocket)
{
    // A refused port.
    text(&mDbc->mServerName, "127.0.0.1");
    mDbc->mPortNumber = closedPort();
    EXPECT_EQ(connectCore(), -1);
    // Compares the first 46 characters, up to and including "(", because what follows depends on
    // the failure and is not fixed by the test.
    EXPECT_EQ(diag().substr(0, 46), "08001 Client unable to establish connection. (") << diag();
    EXPECT_EQ(mDbc->mLink, nullptr);

    // A server that never answers the handshake, within a one-second login time-out.
    SqlServerConfig sConfig;
    // The first request of this kind gets no answer. The TCP connect itself succeeds, so the login
    // time-out is what has to end the wait.
    sConfig.mFaults.push_back({.mOp = 72, .mOccurrence = 1, .mFault = SqlFault::Silence});
    ZephSqlServer sServer(sConfig);
    ASSERT_TRUE(sServer.start()) << sServer.error();
    aimAt(sServer);
    ulnDbcSetLoginTimeout(mDbc, 1);
    auto sStart = std::chrono::steady_clock::now();
    EXPECT_EQ(connectCore(), -1);
    auto sTook = std::chrono::steady_clock::now() - sStart;
    EXPECT_EQ(diag(), "HYT01 Connection timeout.");
    // The bound is a generous one for a busy machine and not the one second itself; it shows that
    // the wait ends, not how exactly it is timed.
    EXPECT_LT(sTook, zeph::test::kLoadedMachineBound);
    EXPECT_EQ(mDbc->mLink, nullptr);
    EXPECT_EQ(mDbc->mIsConnected, 0);
    sServer.stop();

    // A server that takes the handshake and then never answers the logical connect.
    SqlServerConfig sLateConfig;
    // Here the failure comes one step later, when the link is already up, so the connect core has
    // to take down a working link as well. The one-second login time-out set above still applies.
    sLateConfig.mFaults.push_back({.mOp = 78, .mOccurrence = 1, .mFault = SqlFault::Silence});
    ZephSqlServer sLate(sLateConfig);
    ASSERT_TRUE(sLate.start()) << sLate.error();
    aimAt(sLate);
    sStart = std::chrono::steady_clock::now();
    EXPECT_EQ(connectCore(), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - sStart, zeph::test::kLoadedMachineBound);
    EXPECT_EQ(diag(), "HYT01 Connection timeout.");
    EXPECT_EQ(mDbc->mLink, nullptr);
    EXPECT_EQ(mDbc->mIsConnected, 0);
    sLate.stop();
    // Both servers are stopped by now, so descriptors they held in this process do not disturb the
    // comparison with the baseline.
    EXPECT_EQ(openDescriptors(), mDescriptors);
}

TEST_F(Connect, FileLinksNeedTheHomeVariable)
{
    // SetUp has unset ZEPHALON_HOME, so both file-based link kinds are refused before a link is
    // allocated.
    for (uint32_t sImpl : {(uint32_t)CMN_LINK_IMPL_UNIX, (uint32_t)CMN_LINK_IMPL_IPC}) {
        mDbc->mCmiLinkImpl = sImpl;
        EXPECT_EQ(connectCore(), -1) << sImpl;
        EXPECT_EQ(diag(), "HY024 The ZEPHALON_HOME environment variable must be set before trying to connect to "
                          "the Zephalon server through a UNIX domain.")
            << sImpl;
        EXPECT_EQ(mDbc->mLink, nullptr);
    }
    // Unlike a refused TCP connect, which leaves its connection type on the handle, this refusal
    // comes before the type is recorded.
    EXPECT_EQ(mDbc->mConnType, 0u);
}

}  // namespace

namespace {

// The session log's requests of message aMessage, without the message number.
std::vector<std::string> requestsOf(const ZephSqlServer &aServer, const std::string &aMessage)
{
    // Log lines have the form "message request". The prefix is compared with its trailing blank,
    // so message "2" does not also match "20"; from "2 Get 34" the result is "Get 34".
    std::vector<std::string> sRequests;
    for (const std::string &sLine : aServer.sessionLog()) {
        if (sLine.compare(0, aMessage.size() + 1, aMessage + " ") == 0) {
            sRequests.push_back(sLine.substr(aMessage.size() + 1));
        }
    }
    return sRequests;
}

// Turns the list into one text with a request per line, so that a mismatch shows as a difference
// between whole exchanges, order included. An empty list gives "".
std::string joined(const std::vector<std::string> &aLines)
{
    std::string sText;
    for (const std::string &sLine : aLines) {
        sText += sLine + "\n";
    }
    return sText;
}

// With nothing set on the handle, most properties are asked for with Get, and the few that the
// client settles itself go out as Set. The outcome of the connect is ignored; the test looks at
// what the server decoded.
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
    // The whole log is as long as this one message, so nothing was logged for another message.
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
    // Three numbers packed into one 64-bit value: 1 from bit 56 on, 2 from bit 32 on and 3 in the
    // lowest bits. The server is expected to decode the same bits as one unsigned decimal,
    // 72057602627862531.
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
    // The handle keeps the ODBC value, 4 for repeatable read, while the request carries the
    // server's own number, so the expected line is "Set 8=1".
    mDbc->mTxnIsolation                  = 4;
    // Besides turning "Set 19=0" into "Set 19=1", this adds "Set 31=1", which a fresh handle does
    // not send.
    mDbc->mNlsNcharLiteralReplace        = 1;
    (void)connectCore();
    // A property that is set takes the place of its Get in the same position, as "Set
    // 16=YYYY-MM-DD" does for "Get 16". Some, such as 4, 23, 24 and 26, appear only when they are
    // set and are not asked for otherwise. The order is part of the check.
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
    // The order matters: the link kind must be chosen before a link is allocated, and the link
    // must exist before cmiConnect can use it. Flag and state are then set by hand, as a full
    // connect would leave them, because no logical connect runs here.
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
    // The test does not free the statement or the descriptor. Disconnecting frees the children of
    // the connection, so both pointers are dead after the call below.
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
    // The handshake was message 1 and no logical connect was sent, so the session's end is message
    // 2 and its only request.
    EXPECT_EQ(joined(requestsOf(sServer, "2")), "Disconnect\n");

    // Not connected now: 08003.
    EXPECT_EQ(ulnDisconnect(mDbc), SQL_ERROR);
    EXPECT_EQ(diag(), "08003 Connection does not exist.");
    sServer.stop();
    EXPECT_EQ(openDescriptors(), mDescriptors);
}

TEST_F(Disconnect, SucceedsWhenTheServerIsGone)
{
    // Both ways of disconnecting run on the same handle. The second round works because the first
    // one left it in C2 without a link.
    for (auto sDisconnect : {ulnDisconnect, ulnDisconnectLocal}) {
        // Held by pointer so that the server can be destroyed while the connection still believes
        // it is open.
        auto sServer = std::make_unique<ZephSqlServer>(SqlServerConfig{});
        ASSERT_TRUE(sServer->start()) << sServer->error();
        connectLink(*sServer);
        sServer.reset();
        EXPECT_EQ(sDisconnect(mDbc), SQL_SUCCESS) << diag();
        // A lost server does not even leave a warning: the connection is gone either way, which is
        // what the caller asked for.
        EXPECT_EQ(diag(), "");
        EXPECT_EQ(ULN_OBJ_GET_STATE(mDbc), ULN_S_C2);
        EXPECT_EQ(mDbc->mLink, nullptr);
        EXPECT_EQ(openDescriptors(), mDescriptors);
    }
}

TEST_F(Disconnect, IsRefusedInATransactionOrWithAStatementWaitingForData)
{
    ZephSqlServer sServer(SqlServerConfig{});
    ASSERT_TRUE(sServer.start()) << sServer.error();
    connectLink(sServer);
    // The state is set directly and no transaction is run, since the refusal is decided from the
    // state on the handle.
    ULN_OBJ_SET_STATE(mDbc, ULN_S_C6);
    EXPECT_EQ(ulnDisconnect(mDbc), SQL_ERROR);
    EXPECT_EQ(diag(), "25000 Invalid transaction state.");

    ULN_OBJ_SET_STATE(mDbc, ULN_S_C5);
    void *sStmt = nullptr;
    ASSERT_EQ(ulnAllocHandle(SQL_HANDLE_STMT, mHandle, &sStmt), SQL_SUCCESS);
    // S8 is the state of a statement that waits for data. One such child is enough to refuse the
    // disconnect, even though the connection's own state would allow it.
    ULN_OBJ_SET_STATE(static_cast<ulnStmt *>(sStmt), ULN_S_S8);
    EXPECT_EQ(ulnDisconnect(mDbc), SQL_ERROR);
    EXPECT_EQ(diag(), "HY010 Function sequence error.");
    // A refusal must change nothing: state and link stay, so the caller can finish the statement
    // and try again, as the lines below do.
    EXPECT_EQ(ULN_OBJ_GET_STATE(mDbc), ULN_S_C5);
    EXPECT_NE(mDbc->mLink, nullptr);

    ULN_OBJ_SET_STATE(static_cast<ulnStmt *>(sStmt), ULN_S_S1);
    // Goes through from C5 once the statement is idle, and frees that statement as well.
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
    // A value no case expects, so each check shows that the call wrote the length, also on
    // failure.
    int32_t sLength = 99;
    // A positive length is taken as given, although the text is longer; SQL_NTS has the text
    // measured instead.
    EXPECT_EQ(ulnStringCheck(&sContext, "abc", 2, &sLength), 0);
    EXPECT_EQ(sLength, 2);
    EXPECT_EQ(ulnStringCheck(&sContext, "abc", SQL_NTS, &sLength), 0);
    EXPECT_EQ(sLength, 3);
    // Zero is refused and the length is set to 0. A null text is refused even with a positive
    // length, and the failure is recorded in the context as SQL_ERROR.
    EXPECT_EQ(ulnStringCheck(&sContext, "abc", 0, &sLength), -1);
    EXPECT_EQ(sLength, 0);
    EXPECT_EQ(ulnStringCheck(&sContext, nullptr, 3, &sLength), -1);
    EXPECT_EQ(sContext.mSqlReturn, SQL_ERROR);
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_DBC, sDbc), SQL_SUCCESS);
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_ENV, sEnv), SQL_SUCCESS);
}

}  // namespace

namespace {

using zeph::test::TempDir;

// SQLConnect and SQLDriverConnect against a server that knows one login.
class ConnectEntry : public Connect {
protected:
    // Tests add to this list when they need a second password for the same user.
    static SqlServerConfig withLogin()
    {
        SqlServerConfig sConfig;
        sConfig.mUsers.push_back({"scott", "tiger"});
        return sConfig;
    }
    // Ends with ";" so that callers can append their pairs directly.
    std::string address(const ZephSqlServer &aServer)
    {
        return "SERVER=127.0.0.1;PORT_NO=" + std::to_string(aServer.port()) + ";";
    }
    // Runs SQLDriverConnect with a terminated string. When the caller wants the output string, its
    // reported length is checked against the text, which also shows that 1024 bytes were enough
    // and nothing was cut.
    int16_t driverConnect(const std::string &aText, std::string *aOut = nullptr)
    {
        char    sOut[1024] = "";
        int16_t sOutLength = 0;
        int16_t sRc = ulnDriverConnect(mDbc, aText.c_str(), SQL_NTS, sOut, sizeof(sOut), &sOutLength);
        if (aOut != nullptr) {
            *aOut = sOut;
            EXPECT_EQ((size_t)sOutLength, aOut->size());
        }
        return sRc;
    }
    // Points HOME at a directory holding aText as the data-source file and reloads it.
    void useDataSourceFile(const std::string &aText)
    {
        mFiles.write(ULN_CONFIG_FILE_NAME, aText);
        const char *sHome = std::getenv("HOME");
        // Added to the base fixture's list, so TearDown puts HOME back.
        mSaved.emplace_back("HOME", sHome != nullptr ? std::string(sHome) : std::string("\x01"));
        setenv("HOME", mFiles.path().c_str(), 1);
        // Drops what was loaded earlier, so that the following load reads the file under the new
        // HOME.
        ulnConfigFileUnLoad();
        ASSERT_EQ(ulnConfigFileLoad(), 0);
    }

    // Scratch directory for the data-source file and the trace files; it also serves as the value
    // of ZEPHALON_HOME.
    TempDir mFiles;
};

TEST_F(ConnectEntry, DriverConnectOpensASessionAndDisconnectEndsIt)
{
    ZephSqlServer sServer(withLogin());
    ASSERT_TRUE(sServer.start()) << sServer.error();
    std::string sOut;
    ASSERT_EQ(driverConnect(address(sServer) + "UID=scott;PWD=tiger;DATE_FORMAT=YYYY;QUERY_TIMEOUT=60", &sOut),
              SQL_SUCCESS)
        << diag();
    EXPECT_EQ(ULN_OBJ_GET_STATE(mDbc), ULN_S_C4);
    EXPECT_EQ(mDbc->mIsConnected, 1);
    EXPECT_NE(mDbc->mSessionID, 0u);
    // Written before the connect core chose the link kind: no CONNTYPE, so no PORT_NO.
    EXPECT_EQ(sOut, "UID=scott;ODBC_VERSION=2;DATE_FORMAT=YYYY;NLS_USE=US7ASCII;NLS_NCHAR_LITERAL_REPLACE=0;");
    // The server's answers fill what was asked: QUERY_TIMEOUT=60 is asked, not sent.
    std::vector<std::string> sRequests = requestsOf(sServer, "2");
    EXPECT_NE(std::find(sRequests.begin(), sRequests.end(), "Get 13"), sRequests.end());
    EXPECT_NE(std::find(sRequests.begin(), sRequests.end(), "Set 16=YYYY"), sRequests.end());
    // The string said 60, but the value was asked for and the server's answer, 600, replaced it on
    // the handle.
    EXPECT_EQ(mDbc->mQueryTimeout, 600u);
    EXPECT_EQ(mDbc->mAutoCommit, 1);
    ASSERT_NE(mDbc->mServerVersion, nullptr);
    EXPECT_STREQ(mDbc->mServerVersion, "7.1.0.3.7");

    // Connected already: 08002.
    EXPECT_EQ(driverConnect(address(sServer) + "UID=scott;PWD=tiger"), SQL_ERROR);
    EXPECT_EQ(diag(), "08002 Connection name in use.");

    // The refused second connect left the open session alone, so it can still be ended normally.
    EXPECT_EQ(ulnDisconnect(mDbc), SQL_SUCCESS) << diag();
    EXPECT_EQ(ULN_OBJ_GET_STATE(mDbc), ULN_S_C2);
    EXPECT_EQ(mDbc->mLink, nullptr);
    // The attributes stay: a second connect on the handle starts from them.
    ASSERT_EQ(ulnConnect(mDbc, nullptr, 0, nullptr, 0, nullptr, 0), SQL_SUCCESS) << diag();
    // This connect passed neither user nor password and relied on those kept from the connection
    // string.
    EXPECT_EQ(ulnDisconnect(mDbc), SQL_SUCCESS) << diag();
    sServer.stop();
    EXPECT_EQ(openDescriptors(), mDescriptors);
}

TEST_F(ConnectEntry, AWrongPasswordIsRefusedWithTheServersError)
{
    ZephSqlServer sServer(withLogin());
    ASSERT_TRUE(sServer.start()) << sServer.error();
    EXPECT_EQ(driverConnect(address(sServer) + "UID=scott;PWD=lion"), SQL_ERROR);
    EXPECT_EQ(diag(), "28000 Invalid username or password");
    // The password is rejected only after the link is up, so the refusal also has to undo the
    // physical connection; the handle must be as it was before the call.
    EXPECT_EQ(ULN_OBJ_GET_STATE(mDbc), ULN_S_C2);
    EXPECT_EQ(mDbc->mLink, nullptr);
    EXPECT_EQ(mDbc->mIsConnected, 0);
    sServer.stop();
    EXPECT_EQ(openDescriptors(), mDescriptors);
}

TEST_F(ConnectEntry, APasswordAboutToExpireConnectsWithAWarning)
{
    SqlServerConfig sConfig = withLogin();
    // Makes the server answer the login with this code and the day count below, which the client
    // turns into a warning with the number filled in.
    sConfig.mConnectExCode  = 0x420E1000u;
    sConfig.mConnectExDays  = 5;
    ZephSqlServer sServer(sConfig);
    ASSERT_TRUE(sServer.start()) << sServer.error();
    EXPECT_EQ(driverConnect(address(sServer) + "UID=scott;PWD=tiger"), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(diag(), "01000 The password will expire within 5 day(s).");
    // A warning still means connected, so the caller has to disconnect as after a plain success.
    EXPECT_EQ(ULN_OBJ_GET_STATE(mDbc), ULN_S_C4);
    EXPECT_EQ(ulnDisconnect(mDbc), SQL_SUCCESS) << diag();
}

TEST_F(ConnectEntry, ConnectsOverAUnixSocket)
{
    SqlServerConfig sConfig = withLogin();
    ZephSqlServer   sServer(sConfig);
    ASSERT_TRUE(sServer.start(1, SrvTransport::UNIX)) << sServer.error();
    // The socket's path comes from the running server and goes into the connection string
    // explicitly.
    cmiConnectArg sArg = sServer.connectArg();
    std::string   sText =
        std::string("CONNTYPE=2;UNIXDOMAIN_FILEPATH=") + sArg.mUNIX.mFilePath + ";UID=scott;PWD=tiger";
    // Without ZEPHALON_HOME a UNIX-domain connect is refused.
    EXPECT_EQ(driverConnect(sText), SQL_ERROR);
    EXPECT_EQ(diag().substr(0, 5), "HY024");
    // Any directory will do here, because the string already names the socket file; the variable
    // only has to be set.
    setenv("ZEPHALON_HOME", mFiles.path().c_str(), 1);
    ASSERT_EQ(driverConnect(sText), SQL_SUCCESS) << diag();
    EXPECT_EQ(mDbc->mCmiLinkImpl, (uint32_t)CMN_LINK_IMPL_UNIX);
    EXPECT_EQ(mDbc->mConnType, 2u);
    EXPECT_EQ(ulnDisconnect(mDbc), SQL_SUCCESS) << diag();
}

TEST_F(ConnectEntry, TheConnectionStringOverridesItsDataSource)
{
    ZephSqlServer sServer(withLogin());
    ASSERT_TRUE(sServer.start()) << sServer.error();
    // The file's port is a wrong one that the connection string replaces. User and password are
    // given in the file alone, so a successful login shows that the two sources are merged.
    useDataSourceFile("[prod]\nSERVER=127.0.0.1\nPORT_NO=21000\nUID=scott\nPWD=tiger\nAPP_INFO=from_file\n");
    std::string sOut;
    ASSERT_EQ(driverConnect("DSN=prod;PORT_NO=" + std::to_string(sServer.port()) + ";APP_INFO=mine", &sOut),
              SQL_SUCCESS)
        << diag();
    EXPECT_EQ(mDbc->mPortNumber, sServer.port());
    EXPECT_STREQ(mDbc->mAppInfo, "mine");
    // The password came from the file and not from the caller, and it must not be handed out in
    // the output string either.
    EXPECT_EQ(sOut.find("tiger"), std::string::npos);
    EXPECT_EQ(ulnDisconnect(mDbc), SQL_SUCCESS) << diag();

    // SQLConnect does not read the file: "prod" is only a DSN, with no port.
    ulnDbcSetPortNumber(mDbc, 0);
    // Attributes outlive a disconnect. Without clearing the server name and the port, the next
    // connect would reach the server again and not show that the file is ignored.
    ASSERT_EQ(ulnDbcSetStringAttr(&mDbc->mServerName, nullptr, 0), 0);
    EXPECT_EQ(ulnConnect(mDbc, "prod", SQL_NTS, "scott", SQL_NTS, "tiger", SQL_NTS), SQL_ERROR);
    EXPECT_EQ(diag(), "HY000 Neither PORT_NO in the connection string nor the ZEPHALON_PORT_NO environment "
                      "variable has been set.");
    EXPECT_STREQ(mDbc->mDsn, "prod");
}

TEST_F(ConnectEntry, ConnectTakesItsArgumentsByTheLengthRules)
{
    ZephSqlServer sServer(withLogin());
    ASSERT_TRUE(sServer.start()) << sServer.error();
    aimAt(sServer);
    // A NULL server name is "DEFAULT".
    ASSERT_EQ(ulnConnect(mDbc, nullptr, 0, "scott", SQL_NTS, "tiger", SQL_NTS), SQL_SUCCESS) << diag();
    EXPECT_STREQ(mDbc->mDsn, "DEFAULT");
    EXPECT_EQ(ulnDisconnect(mDbc), SQL_SUCCESS) << diag();

    // 600 characters are cut to 512; lengths count up to a NUL.
    std::string sLong(600, 'h');
    // The user name is longer than its length of 5, and only its first five letters are a known
    // login, so success shows that the length is respected.
    ASSERT_EQ(ulnConnect(mDbc, sLong.c_str(), 600, "scottXX", 5, "tiger", SQL_NTS), SQL_SUCCESS) << diag();
    EXPECT_EQ(std::strlen(mDbc->mDsn), 512u);
    EXPECT_EQ(ulnDisconnect(mDbc), SQL_SUCCESS) << diag();
    // The same cut to 512 applies when the length is measured and not given.
    EXPECT_EQ(ulnConnect(mDbc, sLong.c_str(), SQL_NTS, "scott", SQL_NTS, "tiger", SQL_NTS), SQL_SUCCESS) << diag();
    EXPECT_EQ(std::strlen(mDbc->mDsn), 512u);
    EXPECT_EQ(ulnDisconnect(mDbc), SQL_SUCCESS) << diag();

    // A negative length other than SQL_NTS is refused before anything is connected, and the
    // message repeats the number.
    EXPECT_EQ(ulnConnect(mDbc, "db", -5, "scott", SQL_NTS, "tiger", SQL_NTS), SQL_ERROR);
    EXPECT_EQ(diag(), "HY090 Invalid string or buffer length : -5.");
    EXPECT_EQ(ULN_OBJ_GET_STATE(mDbc), ULN_S_C2);
}

TEST(ConnectEntryAlone, AHandleWithoutUserOrPasswordIsRefused)
{
    void *sEnv = nullptr;
    void *sDbc = nullptr;
    ASSERT_EQ(ulnAllocHandle(SQL_HANDLE_ENV, nullptr, &sEnv), SQL_SUCCESS);
    ASSERT_EQ(ulnAllocHandle(SQL_HANDLE_DBC, sEnv, &sDbc), SQL_SUCCESS);
    ulnDbc *sConn = static_cast<ulnDbc *>(sDbc);
    // A fresh handle has no stored user or password to fall back on, in contrast to the second
    // connect in DriverConnectOpensASessionAndDisconnectEndsIt.
    EXPECT_EQ(ulnConnect(sConn, "db", SQL_NTS, nullptr, 0, nullptr, 0), SQL_ERROR);
    char    sState[6] = "";
    int32_t sNative   = 0;
    char    sMessage[256];
    int16_t sLength = 0;
    ASSERT_EQ(ulnGetDiagRec(SQL_HANDLE_DBC, sDbc, 1, sState, &sNative, sMessage, sizeof(sMessage), &sLength,
                            VQP_FALSE),
              SQL_SUCCESS);
    EXPECT_STREQ(sState, "HY009");
    // A user alone is not enough; the password is required as well.
    EXPECT_EQ(ulnConnect(sConn, "db", SQL_NTS, "scott", SQL_NTS, nullptr, 0), SQL_ERROR);
    EXPECT_EQ(ulnDriverConnect(sConn, nullptr, SQL_NTS, nullptr, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(ulnDriverConnect(sConn, "UID=a", -7, nullptr, 0, nullptr), SQL_ERROR);
    // The parser meets the end of the text where "=" should be, at position 3. There is no
    // character to show, so the message below prints "?".
    EXPECT_EQ(ulnDriverConnect(sConn, "UID", SQL_NTS, nullptr, 0, nullptr), SQL_ERROR);
    // Record 1 now belongs to the last call, not to the refused ones before it.
    ASSERT_EQ(ulnGetDiagRec(SQL_HANDLE_DBC, sDbc, 1, sState, &sNative, sMessage, sizeof(sMessage), &sLength,
                            VQP_FALSE),
              SQL_SUCCESS);
    EXPECT_STREQ(sMessage, "Invalid connection string format: 3 : [?]");
    EXPECT_EQ(ULN_OBJ_GET_STATE(sConn), ULN_S_C2);
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_DBC, sDbc), SQL_SUCCESS);
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_ENV, sEnv), SQL_SUCCESS);
}

TEST_F(ConnectEntry, TheTraceNeverHoldsThePassword)
{
    SqlServerConfig sConfig = withLogin();
    // The server knows a second password for the same user, with the quotes as part of it, because
    // a quoted value is passed on with its quotes.
    sConfig.mUsers.push_back({"scott", "\"tig;er\""});  // a quoted value keeps its quotes
    ZephSqlServer sServer(sConfig);
    ASSERT_TRUE(sServer.start()) << sServer.error();
    std::string sPrefix = (mFiles.path() / "trc").string();
    // The trace is shut down and started again around the change of variables, so that the new
    // file and level take effect.
    ulnFinalTraceLog();
    setenv("ZEPHALON_CLI_TRCLOG_FILE", sPrefix.c_str(), 1);
    setenv("ZEPHALON_CLI_TRCLOG_LEVEL", "low", 1);
    ulnInitTraceLog();
    // Mixed case, blanks around "=" and a quoted value holding ";" must all be recognised as
    // passwords. If the quoted value were cut at its ";", the tail "er" would show.
    EXPECT_EQ(driverConnect(address(sServer) + "UID=scott;pwd = tiger ;PassWord=\"tig;er\""), SQL_SUCCESS) << diag();
    EXPECT_EQ(ulnDisconnect(mDbc), SQL_SUCCESS);
    // The quote is left open, so this string fails to parse, but it is traced all the same and
    // must be masked to its end.
    EXPECT_EQ(driverConnect(address(sServer) + "UID=scott;USERPASSWD=lion;PWD=\"tiger"), SQL_ERROR);
    EXPECT_EQ(ulnConnect(mDbc, "x", SQL_NTS, "scott", SQL_NTS, "tiger", SQL_NTS), SQL_SUCCESS) << diag();
    EXPECT_EQ(ulnDisconnect(mDbc), SQL_SUCCESS);
    // Closes the trace before its files are read; it is then started again without the variables
    // for the tests that follow.
    ulnFinalTraceLog();
    unsetenv("ZEPHALON_CLI_TRCLOG_FILE");
    unsetenv("ZEPHALON_CLI_TRCLOG_LEVEL");
    ulnInitTraceLog();

    std::string sTrace;
    for (const auto &sEntry : std::filesystem::directory_iterator(mFiles.path())) {
        // True for names that start with "trc". The variable gives a prefix, so every file that
        // begins with it is read.
        if (sEntry.path().filename().string().rfind("trc", 0) == 0) {
            sTrace += zeph::test::readFile(sEntry.path());
        }
    }
    // Checks first that something was traced; otherwise the searches for absent passwords below
    // would pass on an empty text.
    EXPECT_NE(sTrace.find("ulnDriverConnect"), std::string::npos) << sTrace;
    EXPECT_NE(sTrace.find("pwd = " ULN_PASSWORD_MASK " ;PassWord=" ULN_PASSWORD_MASK), std::string::npos) << sTrace;
    EXPECT_NE(sTrace.find("USERPASSWD=" ULN_PASSWORD_MASK ";PWD=" ULN_PASSWORD_MASK), std::string::npos) << sTrace;
    EXPECT_NE(sTrace.find("ulnConnect        | [server: x user: scott]\n"), std::string::npos) << sTrace;
    EXPECT_EQ(sTrace.find("tiger"), std::string::npos) << sTrace;
    EXPECT_EQ(sTrace.find("tig;er"), std::string::npos) << sTrace;
    EXPECT_EQ(sTrace.find("lion"), std::string::npos) << sTrace;
}

// Whatever form a password takes in the string, misspelt key, braces, quotes, a format
// error around it, it reaches neither the trace at its highest level nor a diagnostic.
TEST_F(ConnectEntry, NoPasswordReachesTheTraceOrADiagnostic)
{
    SqlServerConfig sConfig = withLogin();
    // This password holds ";", "=" and "}", so it can be given only in braces with the "}"
    // doubled, as the first row does.
    sConfig.mUsers.push_back({"scott", "ab;secret=}x"});
    ZephSqlServer sServer(sConfig);
    ASSERT_TRUE(sServer.start()) << sServer.error();
    struct Case {
        const char *mPairs;
        int16_t     mReturn;
    };
    // Three outcomes are mixed. Rows with SQL_SUCCESS_WITH_INFO log in with PWD=tiger and have an
    // unknown password-like pair dropped with a warning. Rows with SQL_ERROR give a wrong password
    // or a malformed string. Each row carries a secret, except the one with the empty old_pwd,
    // which shows how a missing value is reported.
    const Case kCases[] = {
        {"UID=scott;PWD={ab;secret=}}x}", SQL_SUCCESS},
        {"UID=scott;PWD = { ab;secret } ", SQL_ERROR},
        {"UID=scott;PWD=tiger;PASSWD=secret", SQL_SUCCESS_WITH_INFO},
        {"UID=scott;PWD=tiger;My_PassPhrase={se;cret}", SQL_SUCCESS_WITH_INFO},
        {"UID=scott;PWD=tiger;NEWPW=secret;APP_INFO=x", SQL_SUCCESS_WITH_INFO},
        {"UID=scott;PWD=tiger;old_pwd=", SQL_SUCCESS_WITH_INFO},
        {"UID=scott;USERPASSWD=secret;PWD=tiger", SQL_SUCCESS},
        {"UID=scott;PWD=\"sec;ret\"", SQL_ERROR},
        {"UID=scott;PWD=(secret!)", SQL_ERROR},
        {"UID=scott;PWD={secret", SQL_ERROR},
        {"UID=scott;PWD secret;X=1", SQL_ERROR},
        {"UID=scott;PWD=tiger;PASSWORD=sec\xC3\xA9ret", SQL_ERROR},
    };
    zeph::test::TraceCapture sCapture("high");
    std::string sDiagnostics;
    for (const Case &sCase : kCases) {
        int16_t sRc = driverConnect(address(sServer) + sCase.mPairs);
        EXPECT_EQ(sRc, sCase.mReturn) << sCase.mPairs << ": " << diag();
        // Collects all records of the attempt, not just the first, and does so before the
        // disconnect, whose own diagnostics could take their place.
        for (int16_t i = 1; !diag(i).empty(); i++) {
            sDiagnostics += diag(i) + "\n";
        }
        // Holds for SQL_SUCCESS_WITH_INFO too, since those rows also leave a session open that has
        // to be ended before the next one.
        if (ulnSucceeded(sRc)) {
            EXPECT_EQ(ulnDisconnect(mDbc), SQL_SUCCESS) << sCase.mPairs << ": " << diag();
        }
    }
    std::string sTrace = sCapture.finish();
    // The fragments catch partial masking: "cret" is what would remain of "se;cret" if its mask
    // stopped at the ";", and "ret\"" is the same for the quoted value.
    for (const char *sSecret : {"secret", "se;cret", "sec\xC3\xA9ret", "ret\"", "cret"}) {
        EXPECT_EQ(sTrace.find(sSecret), std::string::npos) << sSecret << " in\n" << sTrace;
        EXPECT_EQ(sDiagnostics.find(sSecret), std::string::npos) << sSecret << " in\n" << sDiagnostics;
    }
    // The records still say which pair was dropped, and the trace has every record.
    EXPECT_NE(sDiagnostics.find("01S00 Connection string pair [PASSWD = {" ULN_PASSWORD_MASK "};] ignored."),
              std::string::npos)
        << sDiagnostics;
    // A dropped pair without a value shows "null" and not the mask, so the message does not
    // suggest that a password was given.
    EXPECT_NE(sDiagnostics.find("01S00 Connection string pair [old_pwd = {null};] ignored."), std::string::npos)
        << sDiagnostics;
    EXPECT_NE(sTrace.find("ulnErrorAddDiagRec| row: -1 col: -1 code: 0x00052063\n msg [Connection string pair "
                          "[NEWPW = {" ULN_PASSWORD_MASK "};] ignored.]"),
              std::string::npos)
        << sTrace;
    EXPECT_NE(sTrace.find("PWD=" ULN_PASSWORD_MASK ";"), std::string::npos) << sTrace;
    // Masking must not spread: an ordinary pair after a masked one stays readable.
    EXPECT_NE(sTrace.find("APP_INFO=x]"), std::string::npos) << sTrace;
}

// Braces hold ";", "=" and, doubled, "}"; the value they stand for is what reaches the
// server.
TEST_F(ConnectEntry, APasswordInBracesReachesTheServerAsWritten)
{
    SqlServerConfig sConfig;
    // In braces, "}}}" is read as a literal "}" followed by the closing brace, so "{a;b=c}}}"
    // stands for "a;b=c}". "{MANAGER}x" has text after its brace and is taken literally, while
    // "{MANAGER}" loses its braces, so the two need different logins.
    sConfig.mUsers = {{"scott", "a;b=c}"}, {"tiger", "{MANAGER}x"}, {"lion", "MANAGER"}};
    ZephSqlServer sServer(sConfig);
    ASSERT_TRUE(sServer.start()) << sServer.error();
    for (const char *sPairs : {"UID=scott;PWD={a;b=c}}}", "UID=scott;PWD= {a;b=c}}} ;APP_INFO={x;y}",
                               "UID=tiger;PWD={MANAGER}x", "UID=lion;PWD={MANAGER}"}) {
        EXPECT_EQ(driverConnect(address(sServer) + sPairs), SQL_SUCCESS) << sPairs << ": " << diag();
        EXPECT_EQ(ulnDisconnect(mDbc), SQL_SUCCESS);
    }
    // One brace short: "}}" is read as a literal "}", which leaves the value without a closing
    // brace, and the password does not arrive as intended.
    EXPECT_EQ(driverConnect(address(sServer) + "UID=scott;PWD={a;b=c}}"), SQL_ERROR);
}

TEST_F(ConnectEntry, AnEnlistedHandleConnectsNothing)
{
    // With this flag set, both connect entries report success without opening a link or touching
    // the caller's output.
    mDbc->mXaEnlisted = 1;
    char    sOut[16] = "untouched";
    int16_t sLength  = 7;
    EXPECT_EQ(ulnDriverConnect(mDbc, "DSN=x", SQL_NTS, sOut, sizeof(sOut), &sLength), SQL_SUCCESS);
    EXPECT_STREQ(sOut, "untouched");
    EXPECT_EQ(sLength, 7);
    // Puts the handle back into the not connected state, so that the second entry starts from the
    // same point as the first.
    ULN_OBJ_SET_STATE(mDbc, ULN_S_C2);
    // Success without a user or password, which an ordinary fresh handle would be refused for,
    // shows that the arguments are not checked at all here.
    EXPECT_EQ(ulnConnect(mDbc, "x", SQL_NTS, nullptr, 0, nullptr, 0), SQL_SUCCESS);
    EXPECT_EQ(mDbc->mLink, nullptr);
    // Cleared so that TearDown deals with an ordinary handle.
    mDbc->mXaEnlisted = 0;
}

}  // namespace

namespace {

TEST_F(ConnectEntry, AFailedPrimaryServerFailsOverToAnAlternate)
{
    ZephSqlServer sServer(withLogin());
    ASSERT_TRUE(sServer.start()) << sServer.error();
    uint16_t sClosed = closedPort();
    // The time-out has to cover a refused attempt and a full login on a busy machine, so the
    // generous test bound is used, given in seconds.
    ulnDbcSetLoginTimeout(mDbc, (uint32_t)zeph::test::kLoadedMachineBound.count());
    ASSERT_EQ(driverConnect("SERVER=127.0.0.1;PORT_NO=" + std::to_string(sClosed) + ";ALTERNATE_SERVERS=(127.0.0.1:" +
                            std::to_string(sServer.port()) + ");UID=scott;PWD=tiger"),
              SQL_SUCCESS)
        << diag();
    EXPECT_EQ(mDbc->mPortNumber, sClosed);  // the server list gave host and port; PORT_NO stays
    EXPECT_EQ(ULN_OBJ_GET_STATE(mDbc), ULN_S_C4);
    EXPECT_EQ(mDbc->mIsConnected, 1);
    EXPECT_EQ(ulnDisconnect(mDbc), SQL_SUCCESS) << diag();
    sServer.stop();
    // Neither the refused attempt at the primary nor the session with the alternate left a socket
    // open.
    EXPECT_EQ(openDescriptors(), mDescriptors);
}

}  // namespace
