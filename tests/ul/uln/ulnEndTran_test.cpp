// Commit, rollback and savepoints: the bytes that reach the server, what is sent under
// autocommit (nothing), the refusals (a statement waiting for data among them), the
// environment's loop over its connections, and the failure record of a savepoint. The
// test plays the server on the fake link.
#include "ul/uln/ulnEndTran.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/zeph_test_support.h"
#include "ul/uln/ulnCallback.h"
#include "ul/uln/ulnLobCache.h"
#include "ul/uln/ulnTraceLog.h"
#include "uln_test_link.h"
#include "uln_test_trace.h"
#include "uln_test_sql.h"

namespace {

using zeph::test::Bytes;
using zeph::test::DriverHandles;
using zeph::test::FakeLink;
using zeph::test::LinkedDbcTest;

void initList(vqlListNode *aHead)
{
    aHead->mPrev = aHead;
    aHead->mNext = aHead;
    aHead->mData = nullptr;
}

void addLast(vqlListNode *aHead, vqlListNode *aNode)
{
    aNode->mPrev = aHead->mPrev;
    aNode->mNext = aHead;
    aHead->mPrev->mNext = aNode;
    aHead->mPrev = aNode;
}

class EndTranTest : public LinkedDbcTest {
protected:
    void SetUp() override
    {
        LinkedDbcTest::SetUp();
        mHandles.mDbc->mAutoCommit = 0;
        for (const auto &[sOp, sCallback] : kCallbacks) {
            ASSERT_EQ(cmiSetCallback(CMP_MODULE_DB, sOp, sCallback), 0);
        }
    }
    void TearDown() override
    {
        for (const auto &[sOp, sCallback] : kCallbacks) {
            (void)cmiSetCallback(CMP_MODULE_DB, sOp, nullptr);
        }
        LinkedDbcTest::TearDown();
    }

    static inline const std::vector<std::pair<uint8_t, cmpCallbackFunction>> kCallbacks = {
        {CMP_OP_DB_TransactionResult, ulnCallbackTransactionResult},
        {CMP_OP_DB_SetSavepointResult, ulnCallbackSetSavepointResult},
        {CMP_OP_DB_RollbackToSavepointResult, ulnCallbackRollbackToSavepointResult},
        {CMP_OP_DB_ErrorResult, ulnCallbackErrorResult},
    };

    int32_t recordCount(ulnObject *aObject)
    {
        int32_t sCount = 0;
        EXPECT_EQ(ulnDiagGetNumber(&aObject->mDiagHeader, &sCount), 0);
        return sCount;
    }
};

TEST_F(EndTranTest, CommitAndRollbackSendTheTransactionOperation)
{
    struct Case {
        int16_t mCompletion;
        uint8_t mWire;
    };
    for (const Case &sCase : {Case{0, 1}, Case{1, 2}}) {
        reply(Bytes().u8(CMP_OP_DB_TransactionResult));
        EXPECT_EQ(ulnEndTran(SQL_HANDLE_DBC, mHandles.mDbc, sCase.mCompletion), SQL_SUCCESS) << sCase.mCompletion;
        EXPECT_EQ(readRequest(), Bytes().u8(CMP_OP_DB_Transaction).u8(sCase.mWire).mBytes) << sCase.mCompletion;
        EXPECT_EQ(recordCount(&mHandles.mDbc->mObj), 0);
    }
}

TEST_F(EndTranTest, AutocommitOnOrUnknownSendsNothing)
{
    for (uint8_t sAutoCommit : {1, 255}) {
        mHandles.mDbc->mAutoCommit = sAutoCommit;
        for (int16_t sCompletion : {0, 1}) {
            EXPECT_EQ(ulnEndTran(SQL_HANDLE_DBC, mHandles.mDbc, sCompletion), SQL_SUCCESS);
            EXPECT_TRUE(readRequest().empty()) << (int)sAutoCommit;
        }
    }
}

// Refusals: nothing reaches the server, and the record (or its absence) is the one named.
TEST_F(EndTranTest, RefusalsSendNothing)
{
    struct Case {
        const char *mWhat;
        int16_t     mHandleType;
        int16_t     mCompletion;
        uint8_t     mConnected;
        uint8_t     mXaEnlisted;
        int16_t     mReturn;
        const char *mState;  // "" for no record
    } const kCases[] = {
        {"type 2 on a connection", SQL_HANDLE_DBC, 2, 1, 0, SQL_ERROR, "HY012"},
        {"type -1 on a connection", SQL_HANDLE_DBC, -1, 1, 0, SQL_ERROR, "HY012"},
        {"type 2 on the environment", SQL_HANDLE_ENV, 2, 1, 0, SQL_ERROR, "HY012"},
        {"not connected", SQL_HANDLE_DBC, 0, 0, 0, SQL_ERROR, "08003"},
        {"bound to a distributed transaction", SQL_HANDLE_DBC, 0, 1, 1, SQL_ERROR, ""},
        {"handle type statement", SQL_HANDLE_STMT, 0, 1, 0, SQL_ERROR, ""},
        {"handle type descriptor", SQL_HANDLE_DESC, 1, 1, 0, SQL_ERROR, ""},
    };
    // The environment lists this one connection.
    ulnEnv *sEnv = mHandles.mEnv;
    initList(&sEnv->mChildDbcList);
    addLast(&sEnv->mChildDbcList, &mHandles.mDbc->mObj.mList);
    for (const Case &sCase : kCases) {
        mHandles.mDbc->mIsConnected = sCase.mConnected;
        mHandles.mDbc->mXaEnlisted = sCase.mXaEnlisted;
        void *sHandle = sCase.mHandleType == SQL_HANDLE_ENV ? (void *)sEnv
                        : sCase.mHandleType == SQL_HANDLE_DBC ? (void *)mHandles.mDbc
                                                              : (void *)mHandles.mStmt;
        EXPECT_EQ(ulnEndTran(sCase.mHandleType, sHandle, sCase.mCompletion), sCase.mReturn) << sCase.mWhat;
        EXPECT_TRUE(readRequest().empty()) << sCase.mWhat;
        ulnObject *sHolder = sCase.mHandleType == SQL_HANDLE_ENV ? &sEnv->mObj : &mHandles.mDbc->mObj;
        EXPECT_EQ(diag(sHolder), sCase.mState) << sCase.mWhat;
        if (sCase.mHandleType == SQL_HANDLE_DBC) {
            EXPECT_EQ(mHandles.mDbc->mObj.mDiagHeader.mReturnCode, SQL_ERROR) << sCase.mWhat;
        }
    }
    initList(&sEnv->mChildDbcList);
}

TEST_F(EndTranTest, AServerErrorIsTheConnectionsRecord)
{
    reply(errorResult(CMP_OP_DB_Transaction, 0, 0x31FFE000, "cannot commit now"));
    EXPECT_EQ(ulnEndTran(SQL_HANDLE_DBC, mHandles.mDbc, 0), SQL_ERROR);
    EXPECT_EQ(readRequest(), Bytes().u8(CMP_OP_DB_Transaction).u8(1).mBytes);
    std::string sMessage;
    EXPECT_FALSE(diag(&mHandles.mDbc->mObj, 1, &sMessage).empty());
    EXPECT_NE(sMessage.find("cannot commit now"), std::string::npos) << sMessage;
}

// While a statement of the connection waits for data at execution (S8 to S10) or runs
// asynchronously (S11, S12), the end of the transaction is a function sequence error on
// the connection and nothing reaches the server, with autocommit on (C5) or off (C6, a
// transaction open); in every other state of the statement the transaction ends as
// before. No statement moves.
TEST_F(EndTranTest, AStatementWaitingForDataRefusesTheEndAndNothingIsSent)
{
    // A request sent where none should be waits for no reply of the test's.
    mHandles.mDbc->mConnectionTimeoutUsec = 100000;
    struct Connection {
        int16_t mState;
        uint8_t mAutoCommit;
    };
    for (const Connection &sConnection : {Connection{ULN_S_C5, 1}, Connection{ULN_S_C6, 0}}) {
        ULN_OBJ_SET_STATE(mHandles.mDbc, sConnection.mState);
        mHandles.mDbc->mAutoCommit = sConnection.mAutoCommit;
        for (int16_t s = ULN_S_S1; s < ULN_STMT_STATE_COUNT; s++) {
            SCOPED_TRACE("C" + std::to_string(sConnection.mState) + ", S" + std::to_string(s));
            ULN_OBJ_SET_STATE(mHandles.mStmt, s);
            const bool sRefused = s >= ULN_S_S8;
            const bool sSent = !sRefused && sConnection.mAutoCommit == 0;
            if (sSent) {
                reply(Bytes().u8(CMP_OP_DB_TransactionResult));
            }
            EXPECT_EQ(ulnEndTran(SQL_HANDLE_DBC, mHandles.mDbc, 1), sRefused ? SQL_ERROR : SQL_SUCCESS);
            EXPECT_EQ(readRequest(), sSent ? Bytes().u8(CMP_OP_DB_Transaction).u8(2).mBytes : Bytes().mBytes);
            EXPECT_EQ(diag(&mHandles.mDbc->mObj), sRefused ? "HY010" : "");
            EXPECT_EQ(ULN_OBJ_GET_STATE(mHandles.mStmt), s);
            EXPECT_EQ(ULN_OBJ_GET_STATE(mHandles.mDbc), sConnection.mState);
        }
    }
    ULN_OBJ_SET_STATE(mHandles.mStmt, ULN_S_S1);
    ULN_OBJ_SET_STATE(mHandles.mDbc, ULN_S_C2);
}

// LOB values cached for the ended transaction go with it, only when the reply was read.
TEST_F(EndTranTest, ACompletedEndDropsTheStatementsLobCaches)
{
    auto cache = [] {
        ulnLobCache *sCache = nullptr;
        EXPECT_EQ(ulnLobCacheCreate(&sCache), 0);
        return sCache;
    };
    mHandles.mStmt->mLobCache = cache();
    reply(errorResult(CMP_OP_DB_Transaction, 0, 0x31FFE000, "cannot roll back now"));
    EXPECT_EQ(ulnEndTran(SQL_HANDLE_DBC, mHandles.mDbc, 1), SQL_ERROR);
    EXPECT_NE(mHandles.mStmt->mLobCache, nullptr);
    (void)readRequest();

    reply(Bytes().u8(CMP_OP_DB_TransactionResult));
    EXPECT_EQ(ulnEndTran(SQL_HANDLE_DBC, mHandles.mDbc, 1), SQL_SUCCESS);
    EXPECT_EQ(mHandles.mStmt->mLobCache, nullptr);
    (void)readRequest();

    // Nothing sent under autocommit: the caches stay.
    mHandles.mStmt->mLobCache = cache();
    mHandles.mDbc->mAutoCommit = 1;
    EXPECT_EQ(ulnEndTran(SQL_HANDLE_DBC, mHandles.mDbc, 0), SQL_SUCCESS);
    EXPECT_NE(mHandles.mStmt->mLobCache, nullptr);
    ulnLobCacheDestroy(&mHandles.mStmt->mLobCache);
}

// The reply is awaited for the connection's time-out, not longer.
TEST_F(EndTranTest, AnUnansweredCommitEndsAtTheConnectionTimeOut)
{
    mHandles.mDbc->mConnectionTimeoutUsec = 100000;
    EXPECT_EQ(ulnEndTran(SQL_HANDLE_DBC, mHandles.mDbc, 1), SQL_ERROR);
    EXPECT_EQ(readRequest(), Bytes().u8(CMP_OP_DB_Transaction).u8(2).mBytes);
    EXPECT_EQ(diag(&mHandles.mDbc->mObj), "HYT01");
}

// Three connections, the second not connected: the first and third are committed, the
// second holds 08003, the environment fails without a record of its own.
TEST_F(EndTranTest, EnvironmentEndsEveryConnectionAndFailsWithoutItsOwnRecord)
{
    DriverHandles sSecond;
    DriverHandles sThird;
    FakeLink sThirdLink;
    cmbPool *sPool = nullptr;
    ASSERT_EQ(cmbPoolGetSharedPool(&sPool, CMB_POOL_IMPL_LOCAL), 0);
    zeph::test::fakeLinkOpen(&sThirdLink, sPool);
    ulnPtContext *sThirdPt = &sThird.mDbc->mPtContext;
    cmiMakeCmBlockNull(&sThirdPt->mCmiPtContext);
    ASSERT_EQ(cmiAllocCmBlock(&sThirdPt->mCmiPtContext, CMP_MODULE_DB, &sThirdLink, sThird.mDbc), 0);
    sThird.mDbc->mIsConnected = 1;
    sThird.mDbc->mAutoCommit = 0;
    sThird.mDbc->mCmiLinkImpl = CMN_LINK_IMPL_TCP;
    sSecond.mDbc->mIsConnected = 0;

    ulnEnv *sEnv = mHandles.mEnv;
    initList(&sEnv->mChildDbcList);
    for (ulnDbc *sDbc : {mHandles.mDbc, sSecond.mDbc, sThird.mDbc}) {
        addLast(&sEnv->mChildDbcList, &sDbc->mObj.mList);
    }
    reply(Bytes().u8(CMP_OP_DB_TransactionResult));
    zeph::test::serverSend(&sThirdLink, zeph::test::makePacket(CMP_HEADER_SERIAL_LAST,
                                                               Bytes().u8(CMP_OP_DB_TransactionResult).mBytes));

    EXPECT_EQ(ulnEndTran(SQL_HANDLE_ENV, sEnv, 0), SQL_ERROR);
    EXPECT_EQ(readRequest(), Bytes().u8(CMP_OP_DB_Transaction).u8(1).mBytes);
    zeph::test::Packet sPacket;
    ASSERT_TRUE(zeph::test::serverRecv(&sThirdLink, &sPacket, 200));
    EXPECT_EQ(sPacket.mPayload, Bytes().u8(CMP_OP_DB_Transaction).u8(1).mBytes);
    EXPECT_EQ(diag(&mHandles.mDbc->mObj), "");
    EXPECT_EQ(diag(&sSecond.mDbc->mObj), "08003");
    EXPECT_EQ(diag(&sThird.mDbc->mObj), "");
    EXPECT_EQ(recordCount(&sEnv->mObj), 0);
    EXPECT_EQ(sEnv->mObj.mDiagHeader.mReturnCode, SQL_ERROR);

    // Without connections the environment succeeds.
    initList(&sEnv->mChildDbcList);
    EXPECT_EQ(ulnEndTran(SQL_HANDLE_ENV, sEnv, 1), SQL_SUCCESS);

    EXPECT_EQ(cmiFreeCmBlock(&sThirdPt->mCmiPtContext), 0);
    zeph::test::fakeLinkClose(&sThirdLink);
}

TEST_F(EndTranTest, SavepointsSendTheNameByteForByte)
{
    const std::string sName = "sp \"A\"";
    reply(Bytes().u8(CMP_OP_DB_SetSavepointResult));
    EXPECT_EQ(ulnSetSavepoint(mHandles.mDbc, sName.data(), (uint32_t)sName.size()), 0);
    EXPECT_EQ(readRequest(), Bytes().u8(CMP_OP_DB_SetSavepoint).u32(sName.size()).text(sName).mBytes);

    reply(Bytes().u8(CMP_OP_DB_RollbackToSavepointResult));
    EXPECT_EQ(ulnRollbackToSavepoint(mHandles.mDbc, sName.data(), (uint32_t)sName.size()), 0);
    EXPECT_EQ(readRequest(), Bytes().u8(CMP_OP_DB_RollbackToSavepoint).u32(sName.size()).text(sName).mBytes);

    // The server's refusal comes back as the call's return code, with its record.
    reply(errorResult(CMP_OP_DB_RollbackToSavepoint, 0, 0x31FFE000, "no such savepoint"));
    EXPECT_EQ(ulnRollbackToSavepoint(mHandles.mDbc, "B", 1), SQL_ERROR);
    EXPECT_EQ(readRequest(), Bytes().u8(CMP_OP_DB_RollbackToSavepoint).u32(1).text("B").mBytes);
}

// The savepoint operations are no calls of their own: earlier records stay, and the
// failures add theirs after them.
TEST_F(EndTranTest, SavepointFailuresKeepEarlierRecordsAndSendNothing)
{
    ulnFnContext sEarlier;
    ulnInitFnContext(&sEarlier, ULN_FID_SETCONNECTATTR, mHandles.mDbc, ULN_OBJ_TYPE_DBC);
    (void)ulnError(&sEarlier, ULN_EI_HY010_SEQUENCE);

    // 32748 bytes and the 5 of the operation exceed one block.
    std::string sLong(32748, 'n');
    EXPECT_EQ(ulnSetSavepoint(mHandles.mDbc, sLong.data(), (uint32_t)sLong.size()), SQL_ERROR);
    EXPECT_TRUE(readRequest().empty());
    std::string sFits(32747, 'n');
    reply(Bytes().u8(CMP_OP_DB_SetSavepointResult));
    EXPECT_EQ(ulnSetSavepoint(mHandles.mDbc, sFits.data(), (uint32_t)sFits.size()), 0);
    EXPECT_EQ(readRequest().size(), 32752u);

    mHandles.mDbc->mIsConnected = 0;
    EXPECT_EQ(ulnRollbackToSavepoint(mHandles.mDbc, "A", 1), SQL_ERROR);
    EXPECT_TRUE(readRequest().empty());
    EXPECT_EQ(diag(&mHandles.mDbc->mObj, 1), "HY010");
    EXPECT_EQ(diag(&mHandles.mDbc->mObj, 2), "HY090");
    EXPECT_EQ(diag(&mHandles.mDbc->mObj, 3), "08003");
}

TEST_F(EndTranTest, FailureRecordsOfSavepointsNameTheFunction)
{
    zeph::test::TraceCapture sTrace("mid");
    mHandles.mDbc->mIsConnected = 0;
    EXPECT_EQ(ulnSetSavepoint(mHandles.mDbc, "A", 1), SQL_ERROR);
    EXPECT_EQ(ulnRollbackToSavepoint(mHandles.mDbc, "A", 1), SQL_ERROR);
    EXPECT_EQ(ulnEndTran(SQL_HANDLE_DBC, mHandles.mDbc, 1), SQL_ERROR);
    const std::string sAll = sTrace.finish();
    EXPECT_NE(sAll.find("ulnSetSavepoint   | ulnSetSavepoint"), std::string::npos) << sAll;
    EXPECT_NE(sAll.find("ulnRollbackToSavepoint| ulnRollbackToSavepoint"), std::string::npos) << sAll;
    EXPECT_NE(sAll.find("ulnEndTran        | [handle: 2 type: 1] -1"), std::string::npos) << sAll;
}

// Against the SQL test server: what commit, rollback and savepoints leave, as SQLite
// reads the database beside the session.
TEST(EndTranOnTheServer, CommitRollbackAndSavepointsAsSeenBesideTheSession)
{
    zeph::test::SqlServerConfig sConfig;
    sConfig.mInitSql = "CREATE TABLE t (a INTEGER)";
    zeph::test::ZephSqlServer sServer(sConfig);
    ASSERT_TRUE(sServer.start()) << sServer.error();
    void *sEnv = nullptr;
    ASSERT_EQ(ulnAllocHandle(SQL_HANDLE_ENV, nullptr, &sEnv), SQL_SUCCESS);
    {
        zeph::test::SqlConnection sConn;
        ASSERT_TRUE(sConn.connect(sEnv, sServer, false));
        const uint8_t kDone = CMP_OP_DB_ExecuteV2Result;

        ASSERT_EQ(sConn.run("INSERT INTO t VALUES (1)"), kDone);
        EXPECT_EQ(zeph::test::countRows(sServer, "t"), 0);
        EXPECT_EQ(ulnEndTran(SQL_HANDLE_DBC, sConn.mDbc, 0), SQL_SUCCESS);
        EXPECT_EQ(zeph::test::countRows(sServer, "t"), 1);

        ASSERT_EQ(sConn.run("INSERT INTO t VALUES (2)"), kDone);
        EXPECT_EQ(ulnEndTran(SQL_HANDLE_ENV, sEnv, 1), SQL_SUCCESS);
        EXPECT_EQ(zeph::test::countRows(sServer, "t"), 1);

        // Set A, insert, roll back to A: that row is gone, the one before A stays.
        const std::string sName = "sp \"A\"";
        ASSERT_EQ(sConn.run("INSERT INTO t VALUES (3)"), kDone);
        EXPECT_EQ(ulnSetSavepoint(sConn.mDbc, sName.data(), (uint32_t)sName.size()), 0);
        ASSERT_EQ(sConn.run("INSERT INTO t VALUES (4)"), kDone);
        EXPECT_EQ(ulnRollbackToSavepoint(sConn.mDbc, sName.data(), (uint32_t)sName.size()), 0);
        EXPECT_EQ(ulnEndTran(SQL_HANDLE_DBC, sConn.mDbc, 0), SQL_SUCCESS);
        EXPECT_EQ(zeph::test::countRows(sServer, "t"), 2);
        EXPECT_EQ(zeph::test::countRows(sServer, "t WHERE a = 4"), 0);

        // An unknown savepoint is the server's error on the connection.
        EXPECT_EQ(ulnRollbackToSavepoint(sConn.mDbc, "B", 1), SQL_ERROR);
        EXPECT_TRUE(sServer.faults().empty());
    }
    // The last driver stop ends the communication layer the server runs on.
    sServer.stop();
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_ENV, sEnv), SQL_SUCCESS);
}

TEST(GetWcharLength, CountsBytesBeforeTheZero)
{
    const uint16_t sAb[] = {'a', 'b', 0};
    const uint16_t sEmpty[] = {0};
    const uint16_t sHigh[] = {0xFFFF, 0x0100, 0xD800, 0};
    EXPECT_EQ(getWcharLength(sAb), 4u);
    EXPECT_EQ(getWcharLength(sEmpty), 0u);
    EXPECT_EQ(getWcharLength(nullptr), 0u);
    EXPECT_EQ(getWcharLength(sHigh), 6u);
}

}  // namespace
