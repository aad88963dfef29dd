// SQLCancel: the remote cancel on a second link (what the server receives, the link
// released on every path, failures kept on the cancel call while the connection stays
// as it was), the cancel that does not wait for the connection's lock, the keyset
// cursor's rowset statement, and the local abandonment of data-at-execution input with
// its state table.
#include "ul/uln/ulnCancel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/zeph_test_support.h"
#include "support/zephsrv/zephsrv.h"
#include "ul/uln/uln.h"
#include "ul/uln/ulnExecute.h"
#include "ul/uln/ulnPrepare.h"
#include "ul/uln/ulnStart.h"
#include "uln_test_sql.h"

namespace {

using zeph::test::SrvConfig;
using zeph::test::SrvMessage;
using zeph::test::SrvMisbehave;
using zeph::test::SrvStep;
using zeph::test::ZephServer;

constexpr uint8_t kOpHandshake = 72;

std::vector<uint8_t> u32Op(uint8_t aOp, uint32_t aValue)
{
    return {aOp, (uint8_t)(aValue >> 24), (uint8_t)(aValue >> 16), (uint8_t)(aValue >> 8), (uint8_t)aValue};
}

std::vector<uint8_t> errorResult(uint8_t aFailedOp, uint32_t aCode, const std::string &aMessage)
{
    std::vector<uint8_t> sOp = {CMP_OP_DB_ErrorResult, aFailedOp, 0, 0, 0, 0};
    for (int i = 3; i >= 0; i--) {
        sOp.push_back((uint8_t)(aCode >> (8 * i)));
    }
    sOp.push_back((uint8_t)(aMessage.size() >> 8));
    sOp.push_back((uint8_t)aMessage.size());
    sOp.insert(sOp.end(), aMessage.begin(), aMessage.end());
    return sOp;
}

SrvStep answerCancel(std::vector<uint8_t> aReply, SrvMisbehave aMisbehave = SrvMisbehave::None)
{
    SrvStep sStep;
    sStep.mReply = std::move(aReply);
    sStep.mMisbehave = aMisbehave;
    return sStep;
}

// Waits until aServer runs a SLEEP: the statement is under way on the server, so a cancel
// sent now stops it. A cancel sent before (a fixed pause under load) finds nothing running
// and the SLEEP goes its full length.
bool waitForSleep(const zeph::test::ZephSqlServer &aServer)
{
    auto sEnd = std::chrono::steady_clock::now() + zeph::test::kLoadedMachineBound;
    while (aServer.sleepsRunning() == 0) {
        if (std::chrono::steady_clock::now() >= sEnd) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The SQLSTATEs of a handle's records, sorted: a cancel and the call it stops, on two
// threads, add theirs to the same statement in no set order.
std::vector<std::string> diagStates(ulnObject *aObject)
{
    std::vector<std::string> sStates;
    ulnDiagRec *sRecord = nullptr;
    for (int32_t sNumber = 1; ulnGetDiagRecFromObject(aObject, &sRecord, sNumber) == 0; sNumber++) {
        sStates.emplace_back(sRecord->mSQLSTATE);
    }
    std::sort(sStates.begin(), sStates.end());
    return sStates;
}

// A connected connection in C4 with one statement. Its own link is not needed: the
// cancel never uses it, which is what lets it run beside a call that does.
class Cancel : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(ulnInitialize(), 0); }
    static void TearDownTestSuite() { ASSERT_EQ(ulnFinalize(), 0); }

    void SetUp() override
    {
        ASSERT_EQ(ulnAllocHandle(SQL_HANDLE_ENV, nullptr, &mEnv), SQL_SUCCESS);
        ASSERT_EQ(ulnAllocHandle(SQL_HANDLE_DBC, mEnv, &mHandle), SQL_SUCCESS);
        mDbc = static_cast<ulnDbc *>(mHandle);
        ULN_OBJ_SET_STATE(mDbc, ULN_S_C4);
        mDbc->mIsConnected = 1;
        mDbc->mLoginTimeout = 5;
        mDbc->mConnectionTimeoutUsec = 5000000;
        mStmt = allocStmt();
    }
    void TearDown() override
    {
        for (ulnStmt *sStmt : mStmts) {
            EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
        }
        mDbc->mIsConnected = 0;
        ULN_OBJ_SET_STATE(mDbc, ULN_S_C2);
        EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_DBC, mHandle), SQL_SUCCESS);
        EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_ENV, mEnv), SQL_SUCCESS);
    }

    ulnStmt *allocStmt()
    {
        void *sStmt = nullptr;
        EXPECT_EQ(ulnAllocHandle(SQL_HANDLE_STMT, mHandle, &sStmt), SQL_SUCCESS);
        mStmts.push_back(static_cast<ulnStmt *>(sStmt));
        return mStmts.back();
    }

    // The connection's settings point at aServer.
    void aimAt(const ZephServer &aServer)
    {
        mDbc->mCmiLinkImpl = (uint32_t)aServer.linkImpl();
        mDbc->mConnectArg = aServer.connectArg();
    }

    // Starts a server whose every connection runs aScript.
    std::unique_ptr<ZephServer> serve(std::vector<SrvStep> aScript)
    {
        SrvConfig sConfig;
        sConfig.mScript = std::move(aScript);
        auto sServer = std::make_unique<ZephServer>(sConfig);
        EXPECT_TRUE(sServer->start()) << sServer->error();
        aimAt(*sServer);
        return sServer;
    }

    static std::string diag(ulnObject *aObject, int32_t aNumber = 1)
    {
        ulnDiagRec *sRecord = nullptr;
        if (ulnGetDiagRecFromObject(aObject, &sRecord, aNumber) != 0 || sRecord == nullptr) {
            return "";
        }
        return sRecord->mSQLSTATE;
    }

    // The first operation code of each request message connection 0 sent.
    static std::vector<std::vector<uint8_t>> requests(const ZephServer &aServer, size_t aConnection = 0)
    {
        std::vector<std::vector<uint8_t>> sAll;
        for (const SrvMessage &sMessage : aServer.received(aConnection)) {
            sAll.push_back(sMessage.mPayload);
        }
        return sAll;
    }

    void    *mEnv = nullptr;
    void    *mHandle = nullptr;
    ulnDbc  *mDbc = nullptr;
    ulnStmt *mStmt = nullptr;
    std::vector<ulnStmt *> mStmts;
};

// By server id when the statement has one, by client id before (deferred prepare); the
// second link does the handshake only and is closed after the answer.
TEST_F(Cancel, ReachesTheServerOnASecondLinkAndReleasesIt)
{
    struct Case {
        uint32_t             mStatementID;
        uint32_t             mStmtCID;
        std::vector<uint8_t> mRequest;
    };
    const Case kCases[] = {
        {7, 0x00010005u, u32Op(CMP_OP_DB_Cancel, 7)},
        {0, 0x00030002u, u32Op(CMP_OP_DB_CancelByCID, 0x00030002u)},
    };
    for (const Case &sCase : kCases) {
        auto sServer = serve({SrvStep::acceptHandshake(), answerCancel({CMP_OP_DB_CancelResult})});
        mStmt->mStatementID = sCase.mStatementID;
        mStmt->mStmtCID = sCase.mStmtCID;
        EXPECT_EQ(ulnCancel(mStmt), SQL_SUCCESS) << diag(&mStmt->mObj);
        EXPECT_TRUE(sServer->waitEnded(1)) << "the cancel link stays open";
        auto sRequests = requests(*sServer);
        ASSERT_EQ(sRequests.size(), 2u);
        EXPECT_EQ(sRequests[0].at(0), kOpHandshake);
        EXPECT_EQ(sRequests[1], sCase.mRequest);
        EXPECT_EQ(sServer->connectionCount(), 1u);
        EXPECT_TRUE(sServer->faults().empty()) << sServer->faults().front();
        EXPECT_EQ(ULN_OBJ_GET_STATE(mStmt), ULN_S_S1);
    }
}

// Whatever goes wrong on the second link is the cancel's error: the connection stays
// connected (no failover, no close), and the link is released.
TEST_F(Cancel, FailuresStayOnTheCancelCallAndReleaseTheLink)
{
    struct Case {
        const char          *mWhat;
        std::vector<SrvStep> mScript;
        const char          *mState;
    };
    const Case kCases[] = {
        {"handshake refused", {SrvStep::refuseHandshake(0x31FFE000, "no more sessions")}, "08S01"},
        {"closed after the request",
         {SrvStep::acceptHandshake(), answerCancel({}, SrvMisbehave::CloseAfterRequest)}, "08S01"},
        {"server refuses the cancel",
         {SrvStep::acceptHandshake(), answerCancel(errorResult(CMP_OP_DB_Cancel, 0x31FFE000, "not yours"))},
         "HY000"},
        // The second link is out of step, not the connection's own.
        {"a reply to no request pending",
         {SrvStep::acceptHandshake(), answerCancel({CMP_OP_DB_TransactionResult})}, "08S01"},
        {"a warning naming another request",
         {SrvStep::acceptHandshake(),
          answerCancel(errorResult(CMP_OP_DB_Transaction, 0x31206000, "a notice from the server"))},
         "08S01"},
    };
    mStmt->mStatementID = 11;
    for (const Case &sCase : kCases) {
        auto sServer = serve(sCase.mScript);
        EXPECT_EQ(ulnCancel(mStmt), SQL_ERROR) << sCase.mWhat;
        EXPECT_EQ(diag(&mStmt->mObj), sCase.mState) << sCase.mWhat;
        EXPECT_EQ(mDbc->mIsConnected, 1) << sCase.mWhat;
        EXPECT_TRUE(sServer->waitEnded(1)) << sCase.mWhat;
    }

    // Nothing listens any more: the connect fails, and the connection is still untouched.
    {
        auto sStopped = serve({SrvStep::acceptHandshake()});
        sStopped->stop();  // kept until the cancel is done: the address lives in it
        EXPECT_EQ(ulnCancel(mStmt), SQL_ERROR);
        EXPECT_EQ(diag(&mStmt->mObj), "08001");
        EXPECT_EQ(mDbc->mIsConnected, 1);
    }

    // A connection that is gone has nothing to cancel: no link is opened.
    auto sServer = serve({SrvStep::acceptHandshake(), answerCancel({CMP_OP_DB_CancelResult})});
    mDbc->mIsConnected = 0;
    EXPECT_EQ(ulnCancel(mStmt), SQL_ERROR);
    EXPECT_EQ(diag(&mStmt->mObj), "08003");
    EXPECT_EQ(sServer->connectionCount(), 0u);
    mDbc->mIsConnected = 1;
}

// Another thread holds the connection (a call running on it): the cancel does not wait.
TEST_F(Cancel, DoesNotWaitForTheConnectionsLock)
{
    auto sServer = serve({SrvStep::acceptHandshake(), answerCancel({CMP_OP_DB_CancelResult})});
    mStmt->mStatementID = 3;
    std::atomic<bool> sHeld{false};
    std::atomic<bool> sRelease{false};
    std::thread sRunning([&] {
        vqpThrMutexLock(mDbc->mObj.mLock);
        sHeld = true;
        while (!sRelease) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        vqpThrMutexUnlock(mDbc->mObj.mLock);
    });
    while (!sHeld) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(ulnCancel(mStmt), SQL_SUCCESS) << diag(&mStmt->mObj);
    sRelease = true;
    sRunning.join();
    auto sRequests = requests(*sServer);
    ASSERT_EQ(sRequests.size(), 2u);
    EXPECT_EQ(sRequests[1], u32Op(CMP_OP_DB_Cancel, 3));
}

// A keyset-driven cursor: the cancel names the rowset statement, and its failure is the
// statement's.
TEST_F(Cancel, ActsOnTheRowsetStatementOfAKeysetCursor)
{
    ulnStmt *sRowset = allocStmt();
    mStmt->mRowsetStmt = sRowset;
    mStmt->mStatementID = 21;
    sRowset->mStatementID = 22;
    {
        auto sServer = serve({SrvStep::acceptHandshake(), answerCancel({CMP_OP_DB_CancelResult})});
        EXPECT_EQ(ulnCancel(mStmt), SQL_SUCCESS);
        auto sRequests = requests(*sServer);
        ASSERT_EQ(sRequests.size(), 2u);
        EXPECT_EQ(sRequests[1], u32Op(CMP_OP_DB_Cancel, 22));
    }
    {
        auto sServer = serve({SrvStep::refuseHandshake(0x31FFE000, "no more sessions")});
        EXPECT_EQ(ulnCancel(mStmt), SQL_ERROR);
        EXPECT_EQ(diag(&mStmt->mObj), "08S01");
        EXPECT_EQ(diag(&sRowset->mObj), "");
        EXPECT_EQ(mStmt->mObj.mDiagHeader.mReturnCode, SQL_ERROR);
    }
    // The rowset statement waiting for data is abandoned locally.
    sRowset->mPendingFunctionID = ULN_FID_EXECDIRECT;
    sRowset->mProcessingParamNumber = 3;
    mDbc->mCmiLinkImpl = CMN_LINK_IMPL_TCP;
    mDbc->mConnectArg = cmiConnectArg{};
    EXPECT_EQ(ulnCancel(mStmt), SQL_SUCCESS);
    EXPECT_EQ(sRowset->mProcessingParamNumber, 1);
    mStmt->mRowsetStmt = nullptr;
}

// Waiting for data at execution: the pending input is abandoned under the lock, nothing
// is sent, and the statement returns to the state before the call that asked for data.
// Row 8 waited for its value: the processed count keeps the 7 rows before it.
TEST_F(Cancel, AbandonsPendingInputAndRestoresTheState)
{
    struct Case {
        uint32_t mPending;
        uint32_t mFetch;
        uint16_t mResultSets;
        int16_t  mState;
    };
    const Case kCases[] = {
        {ULN_FID_EXECDIRECT, ULN_FID_NONE, 1, ULN_S_S1},
        {ULN_FID_EXECUTE, ULN_FID_NONE, 1, ULN_S_S3},
        {ULN_FID_EXECUTE, ULN_FID_NONE, 0, ULN_S_S2},
        {ULN_FID_BULKOPERATIONS, ULN_FID_FETCH, 1, ULN_S_S6},
        {ULN_FID_BULKOPERATIONS, ULN_FID_FETCHSCROLL, 1, ULN_S_S6},
        {ULN_FID_BULKOPERATIONS, ULN_FID_EXTENDEDFETCH, 1, ULN_S_S7},
        {ULN_FID_BULKOPERATIONS, ULN_FID_NONE, 1, ULN_S_S5},
        {ULN_FID_SETPOS, ULN_FID_FETCH, 1, ULN_S_S6},
        {ULN_FID_SETPOS, ULN_FID_EXTENDEDFETCH, 1, ULN_S_S7},
    };
    // Nothing may be sent: the connection points nowhere.
    mDbc->mCmiLinkImpl = CMN_LINK_IMPL_TCP;
    mDbc->mConnectArg = cmiConnectArg{};
    uint32_t sProcessed = 99;
    ulnStmtGetIpd(mStmt)->mRowsProcessedPtr = &sProcessed;
    for (const Case &sCase : kCases) {
        for (int16_t sWaiting : {ULN_S_S8, ULN_S_S9, ULN_S_S10}) {
            ULN_OBJ_SET_STATE(mStmt, sWaiting);
            mStmt->mPendingFunctionID = sCase.mPending;
            mStmt->mFetchFunctionID = sCase.mFetch;
            mStmt->mResultSetCount = sCase.mResultSets;
            mStmt->mProcessingParamNumber = 4;
            mStmt->mProcessingRowNumber = 7;
            mStmt->mProcessingLobRowNumber = 2;
            mStmt->mExecuteFlags = 1 | 4;  // data at execution seen, the row waits for its value
            sProcessed = 8;
            EXPECT_EQ(ulnCancel(mStmt), SQL_SUCCESS) << sCase.mPending << " " << diag(&mStmt->mObj);
            EXPECT_EQ(ULN_OBJ_GET_STATE(mStmt), sCase.mState) << sCase.mPending << "/" << sCase.mFetch;
            EXPECT_EQ(mStmt->mPendingFunctionID, (uint32_t)ULN_FID_NONE);
            EXPECT_EQ(mStmt->mProcessingParamNumber, 1);
            EXPECT_EQ(mStmt->mProcessingRowNumber, 0u);
            EXPECT_EQ(mStmt->mProcessingLobRowNumber, 0u);
            EXPECT_EQ(mStmt->mExecuteFlags, 0);
            EXPECT_EQ(sProcessed, 7u);
        }
    }
    ulnStmtGetIpd(mStmt)->mRowsProcessedPtr = nullptr;
}

TEST_F(Cancel, TheExitStateFunctionActsOnlyAtExit)
{
    ulnFnContext sContext;
    ulnInitFnContext(&sContext, ULN_FID_CANCEL, mStmt, ULN_OBJ_TYPE_STMT);
    ULN_OBJ_SET_STATE(mStmt, ULN_S_S8);
    mStmt->mPendingFunctionID = ULN_FID_EXECDIRECT;
    sContext.mWhere = ULN_STATE_ENTRY_POINT;
    EXPECT_EQ(ulnSFID_03(&sContext), 0);
    EXPECT_EQ(ULN_OBJ_GET_STATE(mStmt), ULN_S_S8);
    EXPECT_EQ(mStmt->mPendingFunctionID, (uint32_t)ULN_FID_EXECDIRECT);
    ULN_OBJ_SET_STATE(mStmt, ULN_S_S1);
}

// A stop whose execution is over (no call waits for data) is left too: for the prepared
// statement with or without a result set, else for a statement holding nothing to execute.
TEST_F(Cancel, AStopWithNothingPendingIsLeft)
{
    struct Case {
        uint8_t  mPrepared;
        uint16_t mResultSets;
        int16_t  mState;
    };
    const Case kCases[] = {{0, 0, ULN_S_S1}, {1, 0, ULN_S_S2}, {1, 1, ULN_S_S3}};
    ulnFnContext sContext;
    ulnInitFnContext(&sContext, ULN_FID_CANCEL, mStmt, ULN_OBJ_TYPE_STMT);
    sContext.mWhere = ULN_STATE_EXIT_POINT;
    for (const Case &sCase : kCases) {
        for (int16_t sStop : {ULN_S_S8, ULN_S_S9, ULN_S_S10}) {
            ULN_OBJ_SET_STATE(mStmt, sStop);
            mStmt->mPendingFunctionID = ULN_FID_NONE;
            mStmt->mIsPrepared = sCase.mPrepared;
            mStmt->mResultSetCount = sCase.mResultSets;
            EXPECT_EQ(ulnSFID_03(&sContext), 0);
            EXPECT_EQ(ULN_OBJ_GET_STATE(mStmt), sCase.mState) << sStop << " " << (int)sCase.mPrepared;
        }
    }
    mStmt->mIsPrepared = 0;
    mStmt->mResultSetCount = 0;
    ULN_OBJ_SET_STATE(mStmt, ULN_S_S1);
}

// SQLParamData that ends the execution at the first stop, without asking for a value,
// leaves the stop for the execution's result, as it does after the last value; a stop
// for data or a failure moves as ever.
TEST_F(Cancel, TheParamDataThatEndsTheExecutionAtTheFirstStopLeavesIt)
{
    struct Case {
        int16_t  mReturn;
        uint16_t mResultSets;
        int16_t  mState;
    };
    const Case kCases[] = {
        {SQL_SUCCESS, 0, ULN_S_S4},          {SQL_SUCCESS_WITH_INFO, 0, ULN_S_S4}, {SQL_NO_DATA, 0, ULN_S_S4},
        {SQL_SUCCESS, 1, ULN_S_S5},          {SQL_NEED_DATA, 0, ULN_S_S9},         {SQL_ERROR, 0, ULN_S_S2},
    };
    ulnFnContext sContext;
    ulnInitFnContext(&sContext, ULN_FID_PARAMDATA, mStmt, ULN_OBJ_TYPE_STMT);
    sContext.mWhere = ULN_STATE_EXIT_POINT;
    for (const Case &sCase : kCases) {
        ULN_OBJ_SET_STATE(mStmt, ULN_S_S8);
        mStmt->mPendingFunctionID = ULN_FID_NONE;
        mStmt->mResultSetCount = sCase.mResultSets;
        sContext.mSqlReturn = sCase.mReturn;
        EXPECT_EQ(ulnSFID_41(&sContext), 0);
        EXPECT_EQ(ULN_OBJ_GET_STATE(mStmt), sCase.mState) << sCase.mReturn << " " << sCase.mResultSets;
    }
    mStmt->mResultSetCount = 0;
    ULN_OBJ_SET_STATE(mStmt, ULN_S_S1);
}

// Against the SQL test server: a SLEEP the driver runs on one thread is stopped by a
// cancel from another, which opens its own session for it; the connection goes on.
TEST(CancelOnTheServer, StopsARunningStatementFromAnotherThread)
{
    // The driver starts first: its first start sets up the communication layer the server
    // runs on, message texts included, which must not be written while the server's
    // threads read them.
    void *sEnv = nullptr;
    ASSERT_EQ(ulnAllocHandle(SQL_HANDLE_ENV, nullptr, &sEnv), SQL_SUCCESS);
    zeph::test::ZephSqlServer sServer(zeph::test::SqlServerConfig{});
    ASSERT_TRUE(sServer.start()) << sServer.error();
    {
        zeph::test::SqlConnection sConn;
        ASSERT_TRUE(sConn.connect(sEnv, sServer, true));
        void *sHandle = nullptr;
        ASSERT_EQ(ulnAllocHandle(SQL_HANDLE_STMT, sConn.mHandle, &sHandle), SQL_SUCCESS);
        ulnStmt *sStmt = static_cast<ulnStmt *>(sHandle);

        // The statement would sleep far longer than the cancel takes on a loaded machine:
        // one that ran to its end would come back with success.
        auto             sStart = std::chrono::steady_clock::now();
        std::atomic<int> sReturn{SQL_SUCCESS};
        char             sSleep[] = "SELECT SLEEP(240000)";
        std::thread      sRunning([&] { sReturn = ulnExecDirect(sStmt, sSleep, SQL_NTS); });
        // The statement is not known to the server by its id until the exchange ends: the
        // cancel names it by its client id.
        EXPECT_TRUE(waitForSleep(sServer));
        EXPECT_EQ(ulnCancel(sStmt), SQL_SUCCESS);
        sRunning.join();
        EXPECT_LT(std::chrono::steady_clock::now() - sStart, zeph::test::kLoadedMachineBound);
        EXPECT_EQ(sReturn.load(), SQL_ERROR);

        // The connection still works.
        char sOne[] = "SELECT 1";
        EXPECT_EQ(ulnExecDirect(sStmt, sOne, SQL_NTS), SQL_SUCCESS);
        EXPECT_TRUE(sServer.faults().empty());
        EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
    }
    // The last driver stop ends the communication layer the server runs on.
    sServer.stop();
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_ENV, sEnv), SQL_SUCCESS);
}

// The server's notice (a warning, or an error whose action says to ignore it) beside its
// answer on the cancel's link, before or after it: the cancel succeeds (with the warning
// where one came), the running statement is stopped, and the connection, which another
// thread was using, goes on.
TEST(CancelOnTheServer, ANoticeOnTheSecondLinkLeavesTheConnectionAsItWas)
{
    const struct {
        uint32_t              mCode;
        zeph::test::SqlFault  mWhere;
        int16_t               mCancel;
    } kCases[] = {
        {0x31206000, zeph::test::SqlFault::NoticeBefore, SQL_SUCCESS_WITH_INFO},
        {0x31206000, zeph::test::SqlFault::NoticeAfter, SQL_SUCCESS_WITH_INFO},
        {0x32FFE000, zeph::test::SqlFault::NoticeBefore, SQL_SUCCESS},
        {0x32FFE000, zeph::test::SqlFault::NoticeAfter, SQL_SUCCESS},
    };
    void *sEnv = nullptr;
    ASSERT_EQ(ulnAllocHandle(SQL_HANDLE_ENV, nullptr, &sEnv), SQL_SUCCESS);
    for (const auto &sCase : kCases) {
        SCOPED_TRACE(std::to_string(sCase.mCode) + (sCase.mWhere == zeph::test::SqlFault::NoticeBefore ? " before"
                                                                                                   : " after"));
        zeph::test::SqlServerConfig sConfig;
        sConfig.mFaults = {{.mOp = CMP_OP_DB_Cancel,
                            .mFault = sCase.mWhere,
                            .mCode = sCase.mCode,
                            .mMessage = "a notice from the server"}};
        zeph::test::ZephSqlServer sServer(sConfig);
        ASSERT_TRUE(sServer.start()) << sServer.error();
        zeph::test::SqlConnection sConn;
        ASSERT_TRUE(sConn.connect(sEnv, sServer, true));
        void *sHandle = nullptr;
        ASSERT_EQ(ulnAllocHandle(SQL_HANDLE_STMT, sConn.mHandle, &sHandle), SQL_SUCCESS);
        ulnStmt *sStmt = static_cast<ulnStmt *>(sHandle);
        // Prepared first, so the cancel names the statement by its id.
        char sSleep[] = "SELECT SLEEP(8000)";
        ASSERT_EQ(ulnPrepare(sStmt, sSleep, SQL_NTS, nullptr), SQL_SUCCESS);
        std::atomic<int> sReturn{SQL_SUCCESS};
        std::thread      sRunning([&] { sReturn = ulnExecute(sStmt); });
        EXPECT_TRUE(waitForSleep(sServer));
        EXPECT_EQ(ulnCancel(sStmt), sCase.mCancel);
        sRunning.join();
        EXPECT_EQ(sReturn.load(), SQL_ERROR);
        // The statement holds the cancel's warning, if one came, beside the stopped
        // execution's HY008, and nothing else: the notice failed nothing. The server stops
        // the execution as it answers the cancel, so either record may come first.
        std::vector<std::string> sStates = {"HY008"};
        if (sCase.mCancel == SQL_SUCCESS_WITH_INFO) {
            sStates.insert(sStates.begin(), "01007");
        }
        EXPECT_EQ(diagStates(&sStmt->mObj), sStates);
        EXPECT_EQ(sServer.opCount(CMP_OP_DB_Cancel), 1u);
        EXPECT_EQ(sConn.mDbc->mIsConnected, 1);
        char sOne[] = "SELECT 1";
        EXPECT_EQ(ulnExecDirect(sStmt, sOne, SQL_NTS), SQL_SUCCESS);
        EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
    }
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_ENV, sEnv), SQL_SUCCESS);
}

}  // namespace
