// Failing over against live listeners of the SQL test server: connect-time failover
// (which server, how often, which refusals stop it), session failover with "Failover
// success", the application's failover callback and its mutex window, and the driver's own
// callback's trace lines. Every test runs on loopback with LOAD_BALANCE off, retry delay 0
// and one- or two-second time-outs.
#include "ul/uln/ulnProperty.h"
#include "ul/uln/ulnFailover.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/zeph_test_support.h"
#include "support/zephsrv/zephsrv_sql.h"
#include "ul/uln/uln.h"
#include "ul/uln/ulnConnect.h"
#include "ul/uln/ulnTraceLog.h"

namespace {

using zeph::test::openDescriptors;

using zeph::test::SqlFault;
using zeph::test::SqlFaultRule;
using zeph::test::SqlServerConfig;
using zeph::test::ZephSqlServer;

const uint32_t kServerTryElsewhere = 0x4106E000;  // the server's "connect to another server"
const uint32_t kServerLoginRefused = 0x4102D000;  // 28000, as the test server refuses a login

// What the application's callback saw and what it answers.
struct CallbackLog {
    // Events are kept in the order they arrive, and tests compare the whole vector, so an extra
    // event fails a test as surely as a missing one.
    std::vector<uint32_t> mEvents;
    // 99 matches none of the events the tests expect (0, 1 and 2), so a log left at its default
    // answers 0 to each of them.
    uint32_t mQuitAt = 99;  // the event answered with 4
    void    *mDbcSeen = nullptr;
    // Runs inside the driver's call that lost the link, on that call's thread, before the driver
    // gets the answer to the event.
    std::function<void()> mOnSuccess;  // run at event 1
};

// aAppContext must point to a live CallbackLog. The event is recorded before mOnSuccess runs, so
// an event raised by something the hook does would stand after event 1 in mEvents.
uint32_t recordingCallback(void *aDbc, void *aAppContext, uint32_t aEvent)
{
    CallbackLog *sLog = static_cast<CallbackLog *>(aAppContext);
    sLog->mEvents.push_back(aEvent);
    sLog->mDbcSeen = aDbc;
    // The second test matters because calling an empty std::function throws.
    if (aEvent == ULN_FAILOVER_EVENT_SUCCESS && sLog->mOnSuccess) {
        sLog->mOnSuccess();
    }
    return aEvent == sLog->mQuitAt ? ULN_FAILOVER_QUIT : 0;
}

// One SQL server with a primary listener (0) and alternates (1, 2), and a connection on
// a fresh environment aimed at the primary with the alternates in ALTERNATE_SERVERS.
class Failover : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Removed before the handles are made, so that a port set in the shell running the tests
        // cannot reach them.
        unsetenv("ZEPHALON_PORT_NO");
        ASSERT_EQ(ulnAllocHandle(SQL_HANDLE_ENV, nullptr, &mEnv), SQL_SUCCESS);
        ASSERT_EQ(ulnAllocHandle(SQL_HANDLE_DBC, mEnv, &mHandle), SQL_SUCCESS);
        mDbc = static_cast<ulnDbc *>(mHandle);
        mDbc->mLoadBalance = 0;
        mDbc->mConnectionRetryDelay = 0;
        // Counts failover's tries on a server. The connect's own first attempt comes on top, so
        // with 1 a primary that refuses is reached twice before the alternate is tried.
        mDbc->mConnectionRetryCount = 1;
        // Limits that no exchange reaches however slowly a loaded machine runs it: every
        // server here answers or refuses at once.
        const auto sLimitSeconds = (uint32_t)zeph::test::kLoadedMachineBound.count();
        ulnDbcSetLoginTimeout(mDbc, sLimitSeconds);
        ulnDbcSetConnectionTimeout(mDbc, sLimitSeconds);
        // Taken with the handles allocated but before any listener exists. A later comparison
        // holds only when the client's sockets and those of the stopped listeners are all closed
        // again.
        mDescriptors = openDescriptors();
    }
    // Undoes by hand what the tests set up by hand. The client side is closed before the server
    // goes away, and handles are freed from the inside out: statements, connection, environment.
    void TearDown() override
    {
        // Either sign is enough, since a test can end with the connection marked closed while a
        // link object is still attached.
        if (mDbc->mIsConnected == 1 || mDbc->mLink != nullptr) {
            ulnClosePhysicalConn(mDbc);
            mDbc->mIsConnected = 0;
            (void)ulnDbcFreeLink(mDbc);
        }
        // The tests drive the connect core without SQLDisconnect, so the state has to be put back
        // to C2, allocated but not connected, before the handle can be freed.
        ULN_OBJ_SET_STATE(mDbc, ULN_S_C2);
        mServer.reset();
        for (ulnStmt *sStmt : mStmts) {
            // S1 is the allocated state without a prepared or open statement, so freeing does not
            // depend on what the test did to the statement.
            ULN_OBJ_SET_STATE(sStmt, ULN_S_S1);
            EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
        }
        EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_DBC, mHandle), SQL_SUCCESS);
        EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_ENV, mEnv), SQL_SUCCESS);
    }

    void startServer(const SqlServerConfig &aConfig = {}, size_t aListeners = 3)
    {
        mServer = std::make_unique<ZephSqlServer>(aConfig);
        ASSERT_TRUE(mServer->start(aListeners)) << mServer->error();
        text(&mDbc->mServerName, "127.0.0.1");
        mDbc->mPortNumber = mServer->port(0);
        std::string sAlternates = "(";
        for (size_t i = 1; i < aListeners; i++) {
            // The comma goes before each entry but the first, which has index 1 because listener 0
            // is the primary.
            sAlternates += (i > 1 ? "," : "") + std::string("127.0.0.1:") + std::to_string(mServer->port(i));
        }
        text(&mDbc->mAlternateServers, (sAlternates + ")").c_str());
    }

    // aValue must not be null, since its length is taken with strlen. A failed assertion leaves
    // this helper only, not the test that called it.
    void text(char **aField, const char *aValue)
    {
        ASSERT_EQ(ulnDbcSetStringAttr(aField, aValue, (int32_t)std::strlen(aValue)), 0);
    }

    // The list, then the connect core, as SQLConnect runs them.
    int32_t connect()
    {
        // Drops records of an earlier attempt, so that diag() afterwards speaks of this connect
        // alone.
        ulnDiagRecRemoveAll(&mDbc->mObj);
        ulnInitFnContext(&mFn, ULN_FID_CONNECT, mDbc, ULN_OBJ_TYPE_DBC);
        // A list that cannot be built ends the connect here, before any server is contacted.
        if (ulnFailoverBuildServerList(&mFn) != 0) {
            return -1;
        }
        int32_t sResult = ulnConnectCore(mDbc, &mFn);
        if (sResult == 0) {
            // The core is called without the SQLConnect layer, so the move to C4, connected, is
            // made here. Allocating a statement on the connection depends on it.
            ULN_OBJ_SET_STATE(mDbc, ULN_S_C4);
        }
        return sResult;
    }

    // "SQLSTATE message" of a handle's first diagnostic; "" when none.
    static std::string diag(ulnObject *aObject)
    {
        ulnDiagRec *sRecord = nullptr;
        // Diagnostic records are numbered from 1.
        if (ulnGetDiagRecFromObject(aObject, &sRecord, 1) != 0 || sRecord == nullptr) {
            return "";
        }
        return std::string(sRecord->mSQLSTATE) + " " + sRecord->mMessageText;
    }
    std::string diag() { return diag(&mDbc->mObj); }

    // One call on the connection that talks to the server (asks for the server's
    // version), framed as a driver call: the connection's mutex held, diagnostics cleared.
    int32_t ping(std::string *aDiag = nullptr)
    {
        ulnFnContext sFn;
        ulnInitFnContext(&sFn, ULN_FID_GETCONNECTATTR, mDbc, ULN_OBJ_TYPE_DBC);
        // Taken anew on each call, so ping() can also be used from inside the failover callback:
        // the driver has released the mutex for as long as the callback runs.
        vqpThrMutexLock(mDbc->mObj.mLock);
        // Must agree with the real state of the mutex, because failover works through this context
        // when it gives the mutex up around the callback.
        sFn.mIsLocked = 1;
        (void)ulnClearDiagnosticInfoFromObject(&mDbc->mObj);
        ulnPtContext *sPt = &mDbc->mPtContext;
        // Each step runs only if the one before it succeeded, but the context is finalized in
        // either case. The result stays that of the first failing step.
        int32_t sResult = ulnInitializeProtocolContext(&sFn, sPt);
        if (sResult == 0) {
            sResult = ulnWritePropertyGetREQ(&sFn, sPt, ULN_PROPERTY_SERVER_PACKAGE_VERSION);
        }
        if (sResult == 0) {
            sResult = ulnFlushAndReadProtocol(&sFn, sPt, mDbc->mConnectionTimeoutUsec);
        }
        (void)ulnFinalizeProtocolContext(&sFn, sPt);
        // Copied while the mutex is still held; after the unlock another thread's ping() could
        // clear the records first.
        if (aDiag != nullptr) {
            *aDiag = diag();
        }
        sFn.mIsLocked = 0;
        vqpThrMutexUnlock(mDbc->mObj.mLock);
        return sResult;
    }

    // Needs a connected handle, so connect() comes first. The statement is remembered in mStmts
    // and freed by TearDown, not by the test.
    ulnStmt *newStmt()
    {
        void *sStmt = nullptr;
        EXPECT_EQ(ulnAllocHandle(SQL_HANDLE_STMT, mHandle, &sStmt), SQL_SUCCESS);
        mStmts.push_back(static_cast<ulnStmt *>(sStmt));
        return static_cast<ulnStmt *>(sStmt);
    }

    // Counts lines that contain the text, not exact lines. A search for a source also matches a
    // line that goes on with "/maindb", so tests that care about the end compare mFailoverSource
    // or include the blank that follows a name.
    size_t countInLog(const std::string &aText)
    {
        std::vector<std::string> sLog = mServer->sessionLog();
        return (size_t)std::count_if(sLog.begin(), sLog.end(), [&](const std::string &aLine) {
            return aLine.find(aText) != std::string::npos;
        });
    }
    std::string source(const char *aKind) { return std::string(aKind) + " 127.0.0.1:" + std::to_string(mServer->port(0)); }

    void *mEnv = nullptr;
    // The same object as mDbc, kept untyped for the handle functions.
    void *mHandle = nullptr;
    ulnDbc *mDbc = nullptr;
    // A member, not a local of connect(), so that tests can read the connect's mSqlReturn
    // afterwards.
    ulnFnContext mFn{};
    int mDescriptors = 0;
    std::unique_ptr<ZephSqlServer> mServer;
    std::vector<ulnStmt *> mStmts;
};

/* ---- connect-time failover ---- */

TEST_F(Failover, ConnectLandsOnTheAlternateWhenThePrimaryIsDown)
{
    startServer({}, 2);
    // Stopped only after startServer() has read its port, so the connection still aims at a real
    // address where nobody listens now.
    ASSERT_TRUE(mServer->stopListener(0));
    ASSERT_EQ(connect(), 0) << diag();
    EXPECT_EQ(mDbc->mIsConnected, 1);
    // Entry 0 of the list is the primary and the alternates follow in the order they were written.
    EXPECT_EQ(mDbc->mFailoverCurrentServer, mDbc->mFailoverServerList[1]);
    EXPECT_EQ(mServer->acceptCount(1), 1u);
    // Plain success: the failed attempt on the primary leaves neither a warning nor a record
    // behind.
    EXPECT_EQ(mFn.mSqlReturn, SQL_SUCCESS);
    EXPECT_EQ(diag(), "");
    // The alternate hears where the connection came from.
    EXPECT_EQ(countInLog("Set 24=" + source("CTF")), 1u);
    EXPECT_STREQ(mDbc->mFailoverSource, source("CTF").c_str());
    EXPECT_EQ(ping(), 0);
}

TEST_F(Failover, SourceNamesTheDatabaseOfThePrimaryAndTheAlternatesDatabaseIsUsed)
{
    startServer({}, 2);
    text(&mDbc->mCurrentCatalog, "maindb");
    // Has to follow startServer(), which writes this attribute itself. The part after the slash is
    // the database to use on that alternate.
    text(&mDbc->mAlternateServers, ("(127.0.0.1:" + std::to_string(mServer->port(1)) + "/altdb)").c_str());
    ASSERT_TRUE(mServer->stopListener(0));
    ASSERT_EQ(connect(), 0) << diag();
    // The source carries the database asked for at the primary, even though the connection itself
    // ends up in altdb.
    EXPECT_EQ(countInLog("Set 24=" + source("CTF") + "/maindb"), 1u);
    EXPECT_EQ(countInLog("ConnectEx db=altdb "), 1u);
    EXPECT_STREQ(mDbc->mCurrentCatalog, "altdb");
}

TEST_F(Failover, AlternatesLoginWarningReachesTheConnect)
{
    SqlServerConfig sConfig;
    sConfig.mConnectExCode = 0x420E1000;  // the password expires soon
    sConfig.mConnectExDays = 5;
    startServer(sConfig, 2);
    ASSERT_TRUE(mServer->stopListener(0));
    ASSERT_EQ(connect(), 0) << diag();
    // The warning comes from the login on the alternate, so a connect that was failed over still
    // passes on what its last server said.
    EXPECT_EQ(mFn.mSqlReturn, SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(diag(), "01000 The password will expire within 5 day(s).");
}

TEST_F(Failover, DriverConnectStringReachesTheAlternateOrStopsOnABadList)
{
    startServer({}, 2);
    ASSERT_TRUE(mServer->stopListener(0));
    std::string sBase = "SERVER=127.0.0.1;PORT_NO=" + std::to_string(mServer->port(0)) +
                        ";CONNECTION_RETRY_DELAY=0;LOGIN_TIMEOUT=120;";
    // The second entry opens a bracket and never closes it. One bad entry spoils the whole list:
    // the first entry is valid and its listener is up, yet it is not contacted.
    std::string sBad = sBase + "ALTERNATE_SERVERS=(127.0.0.1:" + std::to_string(mServer->port(1)) + ",[::1:1)";
    EXPECT_EQ(ulnDriverConnect(mDbc, sBad.c_str(), SQL_NTS, nullptr, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(diag(), "HY024 The IP/Host value used in AlternateServers connection attribute is invalid: [::1");
    EXPECT_EQ(mServer->acceptCount(1), 0u);
    EXPECT_EQ(mDbc->mFailoverServerCount, 0u);

    std::string sGood = sBase + "ALTERNATE_SERVERS=(127.0.0.1:" + std::to_string(mServer->port(1)) + ")";
    // The same handle is used again after the error, which shows that the refused list left
    // nothing behind that hinders a good one.
    EXPECT_EQ(ulnDriverConnect(mDbc, sGood.c_str(), SQL_NTS, nullptr, 0, nullptr), SQL_SUCCESS) << diag();
    EXPECT_EQ(mServer->acceptCount(1), 1u);
    EXPECT_EQ(countInLog("Set 24=" + source("CTF")), 1u);
    EXPECT_EQ(ulnDisconnect(mDbc), SQL_SUCCESS);
}

TEST_F(Failover, SourceTextIsCutTo256Characters)
{
    startServer({}, 2);
    std::string sDatabase(300, 'd');
    text(&mDbc->mCurrentCatalog, sDatabase.c_str());
    ASSERT_TRUE(mServer->stopListener(0));
    ASSERT_EQ(connect(), 0) << diag();
    std::string sCut = (source("CTF") + "/" + sDatabase).substr(0, 256);
    // This comparison proves the cut. The log search below would also be satisfied by a longer
    // text.
    EXPECT_EQ(std::string(mDbc->mFailoverSource), sCut);
    EXPECT_EQ(countInLog("Set 24=" + sCut), 1u);
    // The alternate names no database, so the connection uses none there.
    EXPECT_EQ(mDbc->mCurrentCatalog, nullptr);
    // The blank right after "db=" makes this match an empty name only.
    EXPECT_EQ(countInLog("ConnectEx db= "), 1u);
}

TEST_F(Failover, AuthorizationRefusalIsNeverFailedOver)
{
    SqlServerConfig sConfig;
    sConfig.mUsers = {{"alice", "right"}};
    startServer(sConfig, 2);
    text(&mDbc->mUserName, "alice");
    text(&mDbc->mPassword, "wrong");
    EXPECT_EQ(connect(), -1);
    EXPECT_EQ(diag(), "28000 Invalid username or password");
    // One accept means the refusal ended the connect at once, without even another try on the same
    // server.
    EXPECT_EQ(mServer->acceptCount(0), 1u);
    EXPECT_EQ(mServer->acceptCount(1), 0u);
    EXPECT_EQ(mDbc->mIsConnected, 0);
    EXPECT_EQ(mDbc->mLink, nullptr);
}

TEST_F(Failover, ServersTryElsewhereAnswerIsFailedOver)
{
    SqlServerConfig sConfig;
    // The connect, then failover's first try on the same server, are answered so.
    for (uint32_t i = 1; i <= 2; i++) {
        // Occurrences are counted over the whole server, not per listener. The connect sends
        // ConnectEx number 1 and failover's retry number 2; the alternate gets number 3, which has
        // no rule and is answered normally.
        sConfig.mFaults.push_back({.mOp = CMP_OP_DB_ConnectEx, .mOccurrence = i, .mFault = SqlFault::ErrorResult,
                                   .mCode = kServerTryElsewhere, .mMessage = "try elsewhere"});
    }
    startServer(sConfig, 2);
    ASSERT_EQ(connect(), 0) << diag();
    EXPECT_EQ(mServer->acceptCount(0), 2u);
    EXPECT_EQ(mServer->acceptCount(1), 1u);
    EXPECT_EQ(mDbc->mFailoverCurrentServer, mDbc->mFailoverServerList[1]);
}

TEST_F(Failover, EachServerIsTriedRetryCountTimes)
{
    // The primary drops every handshake; the alternate answers.
    SqlServerConfig sConfig;
    for (uint32_t i = 1; i <= 4; i++) {
        sConfig.mFaults.push_back({.mOp = CMP_OP_DB_Handshake, .mOccurrence = i, .mFault = SqlFault::CloseBeforeReply});
    }
    startServer(sConfig, 2);
    // Together with the connect's own attempt this makes 1 + 3 = 4 handshakes on the primary, as
    // many as there are rules above. The alternate's handshake is the fifth and goes through.
    mDbc->mConnectionRetryCount = 3;
    ASSERT_EQ(connect(), 0) << diag();
    // The connect's own attempt, then three by failover.
    EXPECT_EQ(mServer->acceptCount(0), 4u);
    EXPECT_EQ(mServer->acceptCount(1), 1u);
}

TEST_F(Failover, RetryCountZeroFailsAtOnce)
{
    startServer({}, 2);
    ASSERT_TRUE(mServer->stopListener(0));
    // Zero switches failover's tries off altogether, so the alternate is not contacted although it
    // is up.
    mDbc->mConnectionRetryCount = 0;
    EXPECT_EQ(connect(), -1);
    EXPECT_EQ(mServer->acceptCount(1), 0u);
    // Six characters are the SQLSTATE and the blank that diag() puts after it; the message text is
    // left out of the comparison.
    EXPECT_EQ(diag().substr(0, 6), "08001 ");
}

TEST_F(Failover, EveryServerDownLeavesTheLastDiagnosticAndNoSocket)
{
    startServer({}, 3);
    for (size_t i = 0; i < 3; i++) {
        ASSERT_TRUE(mServer->stopListener(i));
    }
    // Gives 1 + 3 * 2 = 7 failing attempts, enough to show records or sockets piling up.
    mDbc->mConnectionRetryCount = 2;
    EXPECT_EQ(connect(), -1);
    EXPECT_EQ(mFn.mSqlReturn, SQL_ERROR);
    EXPECT_EQ(diag().substr(0, 46), "08001 Client unable to establish connection. (");
    // One record: each attempt clears the one before.
    EXPECT_EQ(mDbc->mObj.mDiagHeader.mNumber, 1);
    EXPECT_EQ(mDbc->mIsConnected, 0);
    EXPECT_EQ(mDbc->mLink, nullptr);
    EXPECT_EQ(openDescriptors(), mDescriptors);
}

TEST_F(Failover, WithoutAlternateServersNothingIsFailedOver)
{
    startServer({}, 2);
    ASSERT_TRUE(mServer->stopListener(0));
    // Null with length 0 takes away the list that startServer() wrote.
    ASSERT_EQ(ulnDbcSetStringAttr(&mDbc->mAlternateServers, nullptr, 0), 0);
    EXPECT_EQ(connect(), -1);
    EXPECT_EQ(mServer->acceptCount(1), 0u);
    EXPECT_EQ(ulnFailoverIsOn(mDbc), VQP_FALSE);
}

// A global, because the clock is handed over as a plain function that has no argument for a
// context.
uint32_t gClockNumber = 0;
int32_t numberClock(vqpTimeValue *aTime, int32_t *aDst)
{
    // With the seconds held at 0 the microseconds alone make up the number used by the formula.
    aTime->mSec = 0;
    aTime->mUsec = gClockNumber;
    *aDst = 0;
    return 0;
}

TEST_F(Failover, LoadBalanceWalksTheListInTheOrderOfTheTimeFormula)
{
    // Three servers, the clock's number fixed. The list's choice is entry number % 3; when
    // that server is down, pass i draws entry i + number % (3 - i) of the list whose first
    // i places hold the servers already drawn.
    const struct {
        uint32_t mNumber;
        size_t   mDown;     // the listener the list chooses, stopped
        size_t   mLanding;  // the listener that gets the connection
    } sCases[] = {
        {3, 0, 2},  // 3 % 3 = 0 chosen; pass 0 draws 0 again (skipped); pass 1 draws 1 + 3 % 2 = 2
        {4, 1, 0},  // 4 % 3 = 1; pass 0 draws 1 (skipped); pass 1 moves it to the front, draws 1 + 0 = server 0
        {5, 2, 0},  // 5 % 3 = 2; pass 0 draws 2 (skipped); pass 1: [2, 1, 0], draws 1 + 1 = server 0
    };
    ulnFailoverSetClock(numberClock);
    for (const auto &sCase : sCases) {
        SCOPED_TRACE(sCase.mNumber);
        gClockNumber = sCase.mNumber;
        // Each case gets a new server with new ports, and startServer() rewrites the connection's
        // attributes to match.
        startServer({}, 3);
        mDbc->mLoadBalance = 1;
        ASSERT_TRUE(mServer->stopListener(sCase.mDown));
        ASSERT_EQ(connect(), 0) << diag();
        for (size_t i = 0; i < 3; i++) {
            // Checks all three listeners, so passing through a running server on the way to the
            // expected one would fail as well.
            EXPECT_EQ(mServer->acceptCount(i), i == sCase.mLanding ? 1u : 0u) << i;
        }
        // The handle is used again by the next case, so the connection is taken down here in
        // TearDown's order, before its server is destroyed.
        ulnClosePhysicalConn(mDbc);
        mDbc->mIsConnected = 0;
        (void)ulnDbcFreeLink(mDbc);
        mServer.reset();
    }
    // Ends the use of the fixed number, which would otherwise reach later tests through the
    // driver's clock.
    ulnFailoverSetClock(nullptr);
}

/* ---- session failover ---- */

TEST_F(Failover, LostSessionMovesAndTheCallReportsFailoverSuccess)
{
    startServer({}, 2);
    mDbc->mSessionFailover = 1;
    ASSERT_EQ(connect(), 0) << diag();
    ulnStmt *sStmt = newStmt();
    // Makes the statement look prepared under ID 77 without asking the server, so that the move
    // has something to reset.
    sStmt->mIsPrepared = 1;
    sStmt->mStatementID = 77;
    uint32_t sOldSession = mDbc->mSessionID;
    uint32_t sOldCID = sStmt->mStmtCID;
    // The upper 16 bits of a statement's CID hold the session ID, so the CID has to change when
    // the session does.
    EXPECT_EQ(sOldCID >> 16, sOldSession);
    // Stopping a listener also ends the sessions it accepted; the next ping() therefore finds its
    // link gone.
    ASSERT_TRUE(mServer->stopListener(0));

    std::string sDiag;
    // The call fails although the move succeeds: its request is not sent again, and the caller
    // learns from the diagnostic that it must repeat the work.
    EXPECT_EQ(ping(&sDiag), -1);
    EXPECT_EQ(sDiag.substr(0, 24), "HY000 Failover success (") << sDiag;
    // The error that started the failover is kept inside the parentheses.
    EXPECT_NE(sDiag.find("[08S01]"), std::string::npos) << sDiag;
    EXPECT_EQ(mDbc->mIsConnected, 1);
    EXPECT_EQ(mDbc->mFailoverCurrentServer, mDbc->mFailoverServerList[1]);
    EXPECT_EQ(countInLog("Set 24=" + source("STF")), 1u);
    EXPECT_NE(mDbc->mSessionID, sOldSession);
    // A statement prepared in the old session means nothing to the new one, so the prepared mark
    // and the ID are cleared and the CID is rebuilt from the new session ID.
    EXPECT_EQ(sStmt->mIsPrepared, 0);
    EXPECT_EQ(sStmt->mStatementID, 0u);
    EXPECT_EQ(sStmt->mStmtCID >> 16, mDbc->mSessionID);

    EXPECT_EQ(ping(&sDiag), 0) << sDiag;
    // Still one accept: the second ping() used the session made by the move.
    EXPECT_EQ(mServer->acceptCount(1), 1u);
}

TEST_F(Failover, SessionDroppedByARunningServerMovesBackToThatServer)
{
    // The server closes the first session at its first request after the logical
    // connect and stays up: the current server is tried first.
    SqlServerConfig sConfig;
    sConfig.mFaults.push_back({.mFault = SqlFault::CloseBeforeReply, .mSessionMessage = 3});
    startServer(sConfig, 2);
    mDbc->mSessionFailover = 1;
    ASSERT_EQ(connect(), 0) << diag();
    uint32_t sOldSession = mDbc->mSessionID;
    std::string sDiag;
    EXPECT_EQ(ping(&sDiag), -1);
    EXPECT_EQ(sDiag.substr(0, 24), "HY000 Failover success (") << sDiag;
    EXPECT_EQ(mDbc->mFailoverCurrentServer, mDbc->mFailoverServerList[0]);
    EXPECT_NE(mDbc->mSessionID, sOldSession);
    EXPECT_EQ(ping(&sDiag), 0) << sDiag;
    // One accept for the original session and one for the move back.
    EXPECT_EQ(mServer->acceptCount(0), 2u);
    EXPECT_EQ(mServer->acceptCount(1), 0u);
    EXPECT_EQ(countInLog("Set 24=" + source("STF")), 1u);
    EXPECT_TRUE(mServer->faults().empty());
}

// Rows of an array the lost session was sent and never answered have an unknown
// outcome on the new session too: the move itself forgets what the old one owed.
TEST_F(Failover, RowsTheLostSessionOwedAreReportedUnknownAfterTheMove)
{
    startServer({}, 2);
    mDbc->mSessionFailover = 1;
    ASSERT_EQ(connect(), 0) << diag();
    ulnStmt              *sStmt = newStmt();
    // Starts out as success, so that the value found after the move must have been written by it.
    std::vector<uint16_t> sStatus(3, SQL_PARAM_SUCCESS);
    ulnStmtSetAttrParamsetSize(sStmt, 3);
    ulnStmtSetAttrParamStatusPtr(sStmt, sStatus.data());
    ulnFnContext sFn;
    ulnInitFnContext(&sFn, ULN_FID_EXECUTE, sStmt, ULN_OBJ_TYPE_STMT);
    ulnPtContext *sPt = &mDbc->mPtContext;
    // Builds the state of an execute whose array rows 1 to 3 were sent and not yet answered. Only
    // the context's bookkeeping is filled in; no request goes to the server.
    ASSERT_EQ(ulnPtContextAwait(&sFn, sPt, CMP_OP_DB_ParamDataInListV2, true), 0);
    ulnPtContextAwaitParamRows(sPt, sStmt, 1, 3, ULN_ROW_OUTPUTS_NONE);
    ulnPtContextMessageSent(sPt);

    // Session failover is called directly here, so the test supplies what ping() otherwise does:
    // the mutex held and the context marked as locked.
    vqpThrMutexLock(mDbc->mObj.mLock);
    sFn.mIsLocked = 1;
    // Called directly, a successful move returns 0; it is the interrupted driver call that turns
    // it into -1.
    EXPECT_EQ(ulnFailoverDoSTF(&sFn), 0) << diag();
    sFn.mIsLocked = 0;
    vqpThrMutexUnlock(mDbc->mObj.mLock);
    EXPECT_EQ(sStatus, std::vector<uint16_t>(3, SQL_PARAM_DIAG_UNAVAILABLE));
    // If a reply were still awaited, the ping() below would be waiting for an answer that the new
    // session never owes.
    EXPECT_EQ(sPt->mAwaitedCount, 0u);
    EXPECT_EQ(ping(), 0) << diag();
}

TEST_F(Failover, WithoutSessionFailoverTheLinkErrorStandsAndTheConnectionCloses)
{
    startServer({}, 2);
    mDbc->mSessionFailover = 0;
    ASSERT_EQ(connect(), 0) << diag();
    ASSERT_TRUE(mServer->stopListener(0));
    std::string sDiag;
    EXPECT_EQ(ping(&sDiag), -1);
    EXPECT_EQ(sDiag.substr(0, 6), "08S01 ") << sDiag;
    // The alternate was configured and running, so the setting alone decided that the connection
    // closes instead of moving.
    EXPECT_EQ(mDbc->mIsConnected, 0);
    EXPECT_EQ(mServer->acceptCount(1), 0u);
    // The next call finds the connection closed.
    EXPECT_EQ(ping(&sDiag), -1);
    EXPECT_EQ(sDiag, "08S01 Communication link failure. Server closed the connection.");
}

/* ---- the application's callback ---- */

class FailoverCallback : public Failover {
protected:
    void SetUp() override
    {
        Failover::SetUp();
        // mDBC starts as null so that a test can see the driver fill it in. The application
        // context is the fixture's log, which outlives the connection.
        mCallback = {.mDBC = nullptr, .mAppContext = &mLog, .mFailoverCallbackFunc = recordingCallback};
        mDbc->mFailoverCallback = &mCallback;
        mDbc->mSessionFailover = 1;
    }
    void TearDown() override
    {
        // Detached first, so that closing the connection in the base class cannot call back into
        // the test.
        mDbc->mFailoverCallback = nullptr;
        Failover::TearDown();
    }
    CallbackLog mLog;
    ulnFailoverCallbackContext mCallback{};
};

TEST_F(FailoverCallback, EventsBeginThenSuccessWithTheConnectionFilledIn)
{
    startServer({}, 2);
    ASSERT_EQ(connect(), 0) << diag();
    ASSERT_TRUE(mServer->stopListener(0));
    EXPECT_EQ(ping(), -1);
    // Event 0 is the begin and 1 the success; the failed event, 2, must not appear.
    EXPECT_EQ(mLog.mEvents, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(mCallback.mDBC, mDbc);
    EXPECT_EQ(mLog.mDbcSeen, mDbc);
    // The mark has to be down again after the callback, since a link lost while it is set closes
    // the connection instead of failing over.
    EXPECT_EQ(mDbc->mFailoverInCallback, 0);
}

TEST_F(FailoverCallback, LinkLostWhileConnectingIsConnectTimeFailoverOnly)
{
    // The primary drops the connect's login and failover's retry of it.
    SqlServerConfig sConfig;
    for (uint32_t i = 1; i <= 2; i++) {
        sConfig.mFaults.push_back({.mOp = CMP_OP_DB_ConnectEx, .mOccurrence = i, .mFault = SqlFault::CloseBeforeReply});
    }
    startServer(sConfig, 2);
    ASSERT_EQ(connect(), 0) << diag();
    EXPECT_EQ(mDbc->mFailoverCurrentServer, mDbc->mFailoverServerList[1]);
    EXPECT_STREQ(mDbc->mFailoverSource, source("CTF").c_str());
    // Session failover is on and a callback is registered, yet a link lost before the login is
    // complete stays a matter of connect-time failover and raises no event.
    EXPECT_TRUE(mLog.mEvents.empty());
    EXPECT_EQ(mServer->acceptCount(0), 2u);
    EXPECT_EQ(mServer->acceptCount(1), 1u);
}

TEST_F(FailoverCallback, QuitAtBeginClosesWithoutFailedEvent)
{
    startServer({}, 2);
    ASSERT_EQ(connect(), 0) << diag();
    ASSERT_TRUE(mServer->stopListener(0));
    mLog.mQuitAt = ULN_FAILOVER_EVENT_BEGIN;
    std::string sDiag;
    EXPECT_EQ(ping(&sDiag), -1);
    EXPECT_EQ(sDiag.substr(0, 6), "08S01 ") << sDiag;
    // No event 2 follows: it reports a failover that was tried and failed, while this one was
    // called off before any server was contacted.
    EXPECT_EQ(mLog.mEvents, (std::vector<uint32_t>{0}));
    EXPECT_EQ(mDbc->mIsConnected, 0);
    EXPECT_EQ(mServer->acceptCount(1), 0u);
}

TEST_F(FailoverCallback, ClosedConnectionFailsOverAtTheNextRequest)
{
    startServer({}, 2);
    ASSERT_EQ(connect(), 0) << diag();
    ASSERT_TRUE(mServer->stopListener(0));
    // Quitting at the first event is the way to get a closed connection that still has session
    // failover switched on.
    mLog.mQuitAt = ULN_FAILOVER_EVENT_BEGIN;
    EXPECT_EQ(ping(), -1);
    ASSERT_EQ(mDbc->mIsConnected, 0);
    // The next request finds the connection closed and moves the session before it is
    // sent; it goes nowhere, and the request after it runs on the new server.
    mLog.mQuitAt = 99;
    std::string sDiag;
    EXPECT_EQ(ping(&sDiag), -1);
    EXPECT_EQ(sDiag, "HY000 Failover success (ERR-51043 [08S01] Communication link failure. Server closed the "
                     "connection.)");
    EXPECT_EQ(mDbc->mIsConnected, 1);
    EXPECT_EQ(ping(&sDiag), 0) << sDiag;
    // The first 0 is the failover that was quit, the following 0 and 1 are the one that went
    // through.
    EXPECT_EQ(mLog.mEvents, (std::vector<uint32_t>{0, 0, 1}));
    EXPECT_TRUE(mServer->faults().empty());
}

TEST_F(FailoverCallback, QuitAtSuccessClosesTheNewSession)
{
    startServer({}, 2);
    ASSERT_EQ(connect(), 0) << diag();
    ASSERT_TRUE(mServer->stopListener(0));
    mLog.mQuitAt = ULN_FAILOVER_EVENT_SUCCESS;
    std::string sDiag;
    EXPECT_EQ(ping(&sDiag), -1);
    EXPECT_EQ(sDiag.substr(0, 6), "08S01 ") << sDiag;
    EXPECT_EQ(mLog.mEvents, (std::vector<uint32_t>{0, 1}));
    // The new session had already been made when the answer came, so quitting here means closing
    // it again; the caller sees the original link error, not "Failover success".
    EXPECT_EQ(mServer->acceptCount(1), 1u);
    EXPECT_EQ(mDbc->mIsConnected, 0);
}

TEST_F(FailoverCallback, FailingCoreGivesFailedEvent)
{
    startServer({}, 2);
    ASSERT_EQ(connect(), 0) << diag();
    // Both listeners are down before the ping(), so failover begins and then finds no server at
    // all.
    ASSERT_TRUE(mServer->stopListener(1));
    ASSERT_TRUE(mServer->stopListener(0));
    EXPECT_EQ(ping(), -1);
    // The last attempt's error, then the lost link's.
    EXPECT_EQ(diag().substr(0, 6), "08001 ") << diag();
    ulnDiagRec *sSecond = nullptr;
    ASSERT_EQ(ulnGetDiagRecFromObject(&mDbc->mObj, &sSecond, 2), 0);
    ASSERT_NE(sSecond, nullptr);
    EXPECT_STREQ(sSecond->mSQLSTATE, "08S01");
    EXPECT_EQ(mLog.mEvents, (std::vector<uint32_t>{0, 2}));
    EXPECT_EQ(mDbc->mIsConnected, 0);
    EXPECT_EQ(mDbc->mFailoverInCallback, 0);
}

TEST_F(FailoverCallback, AnotherThreadUsesTheConnectionDuringTheSuccessEvent)
{
    startServer({}, 2);
    ASSERT_EQ(connect(), 0) << diag();
    ASSERT_TRUE(mServer->stopListener(0));
    // ping() returns 0 or -1 here, so -2 at the end would mean that the thread never got the
    // mutex.
    int32_t sOtherResult = -2;
    mLog.mOnSuccess = [&] {
        // The mutex is free: another thread can take it and talk to the new server.
        std::thread sOther([&] {
            auto sDeadline = std::chrono::steady_clock::now() + zeph::test::kLoadedMachineBound;
            // A return of 0 means the mutex was taken. Polling up to a deadline lets the test fail
            // if the driver still holds it; a plain lock would hang, because the callback waits
            // for this thread.
            while (vqpThrMutexTryLock(mDbc->mObj.mLock) != 0) {
                if (std::chrono::steady_clock::now() > sDeadline) {
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // Given back at once, since ping() takes the mutex itself.
            vqpThrMutexUnlock(mDbc->mObj.mLock);
            sOtherResult = ping();
        });
        // Joined inside the callback, so the other thread's work falls entirely within the success
        // event.
        sOther.join();
    };
    EXPECT_EQ(ping(), -1);
    EXPECT_EQ(sOtherResult, 0);
    EXPECT_EQ(mLog.mEvents, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(mDbc->mIsConnected, 1);
    EXPECT_EQ(ping(), 0);
}

TEST_F(FailoverCallback, LinkLostInsideTheCallbackClosesInsteadOfNesting)
{
    // The third listener gives a nested failover somewhere to go, so its accept count of 0 below
    // means something.
    startServer({}, 3);
    ASSERT_EQ(connect(), 0) << diag();
    ASSERT_TRUE(mServer->stopListener(0));
    std::string sInnerDiag;
    mLog.mOnSuccess = [&] {
        // Listener 1 holds the session just made, so stopping it breaks the new link while the
        // callback is still running.
        ASSERT_TRUE(mServer->stopListener(1));
        EXPECT_EQ(ping(&sInnerDiag), -1);
    };
    std::string sDiag;
    EXPECT_EQ(ping(&sDiag), -1);
    EXPECT_EQ(sInnerDiag.substr(0, 6), "08S01 ") << sInnerDiag;
    // The outer call must not report success for a session that was lost during its own success
    // event.
    EXPECT_EQ(sDiag.substr(0, 6), "08S01 ") << sDiag;
    // No second failover began: the third server was never reached.
    EXPECT_EQ(mLog.mEvents, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(mServer->acceptCount(2), 0u);
    EXPECT_EQ(mDbc->mIsConnected, 0);
    EXPECT_EQ(mDbc->mFailoverInCallback, 0);
}

/* ---- the driver's own callback ---- */

TEST(FailoverDummyCallback, TracesEachEventWithTheConnectionAsAPointer)
{
    zeph::test::TempDir sDir;
    std::string sPrefix = (sDir.path() / "trc").string();
    // The variables have to be in place before ulnInitTraceLog() so that the log opens with them.
    setenv("ZEPHALON_CLI_TRCLOG_LEVEL", "low", 1);
    setenv("ZEPHALON_CLI_TRCLOG_FILE", sPrefix.c_str(), 1);
    ulnInitTraceLog();
    // There is no object behind this address; it serves only to be printed.
    void *sDbc = reinterpret_cast<void *>(static_cast<uintptr_t>(0x7f00deadbeef));
    // Events 0, 1 and 2 write one line each. 3 is no known event and writes none, but gets the
    // same answer.
    for (uint32_t sEvent : {0u, 1u, 2u, 3u}) {
        EXPECT_EQ(ulnDummyFailoverCallbackFunction(sDbc, nullptr, sEvent), 3u);
    }
    // The log is closed before its files are read, so that their text is complete.
    ulnFinalTraceLog();
    unsetenv("ZEPHALON_CLI_TRCLOG_LEVEL");
    unsetenv("ZEPHALON_CLI_TRCLOG_FILE");
    // Starts tracing afresh without the variables, so later tests in this process do not write
    // into the temporary directory.
    ulnInitTraceLog();
    std::string sText;
    // Only the prefix of the file name was chosen here, so whatever lies in the directory is read.
    for (const auto &sEntry : std::filesystem::directory_iterator(sDir.path())) {
        sText += zeph::test::readFile(sEntry.path().string());
    }
    char sPointer[32];
    // Printed with the same %p conversion to get the platform's own form of a pointer.
    std::snprintf(sPointer, sizeof(sPointer), "%p", sDbc);
    const std::string sName = "ulnDummyFailoverCallbackFunction| ";
    EXPECT_NE(sText.find(sName + "Failover Begin AT SQLHDBC " + sPointer + " \n"), std::string::npos) << sText;
    EXPECT_NE(sText.find(sName + "Failover Successfully END !! AT SQLHDBC " + sPointer + "\n"), std::string::npos)
        << sText;
    EXPECT_NE(sText.find(sName + "Failover Failed AT SQLHDBC " + sPointer + "\n"), std::string::npos) << sText;
    // Three lines for four calls: the unknown event added nothing, and neither did opening or
    // closing the log.
    EXPECT_EQ(std::count(sText.begin(), sText.end(), '\n'), 3) << sText;
}

}  // namespace
