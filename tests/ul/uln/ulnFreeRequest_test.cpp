// The Free request against the SQL-executing test server: a statement prepared on the
// server and freed sends {id, 0xFFFF, 1} and reads FreeResult (the server forgets the
// statement); with PDO_DEFER_PROTOCOLS 2 the request waits for the connection's next
// flush; a failed send keeps the statement and leaves nothing in the write block.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "support/zephsrv/zephsrv_sql.h"
#include "ul/uln/ulnCallback.h"
#include "ul/uln/uln.h"
#include "ul/uln/uln_test_handles.h"

namespace {

using zeph::test::diagState;
using zeph::test::SqlServerConfig;
using zeph::test::ZephSqlServer;

// Until the prepare module answers PrepareResult, the test takes the statement id itself.
int takePrepareResult(cmiProtocolContext *aContext, cmiProtocol *, void *, void *aUserContext)
{
    ulnFnContext *sFnContext = static_cast<ulnFnContext *>(aUserContext);
    uint32_t sId = 0;
    uint32_t sType = 0;
    uint16_t sParams = 0;
    uint16_t sResultSets = 0;
    if (cmiReadUInt(aContext, &sId) != 0 || cmiReadUInt(aContext, &sType) != 0 ||
        cmiReadUShort(aContext, &sParams) != 0 || cmiReadUShort(aContext, &sResultSets) != 0) {
        return -1;
    }
    sFnContext->mHandle.mStmt->mStatementID = sId;
    sFnContext->mHandle.mStmt->mIsPrepared = 1;
    return 0;
}

class FreeRequestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(ulnAllocHandle(SQL_HANDLE_ENV, nullptr, &mEnv), SQL_SUCCESS);
        mServer = std::make_unique<ZephSqlServer>(SqlServerConfig{});
        ASSERT_TRUE(mServer->start()) << mServer->error();
        void *sDbc = nullptr;
        ASSERT_EQ(ulnAllocHandle(SQL_HANDLE_DBC, mEnv, &sDbc), SQL_SUCCESS);
        mDbc = static_cast<ulnDbc *>(sDbc);
        ASSERT_EQ(ulnDbcSetCmiLinkImpl(mDbc, CMN_LINK_IMPL_TCP), 0);
        ASSERT_EQ(ulnDbcAllocNewLink(mDbc), 0);
        cmiConnectArg sArg = mServer->connectArg();
        ASSERT_EQ(cmiConnect(&mDbc->mPtContext.mCmiPtContext, &sArg, 5000000, 0), 0);
        // Connected as the logical connect leaves a handle, ConnectEx written here.
        mDbc->mIsConnected = 1;
        mDbc->mConnType = 1;
        ULN_OBJ_SET_STATE(mDbc, ULN_S_C4);
        // Database, user and password, each after a 2-byte length, then 2 bytes of flags.
        const std::string sConnectEx = std::string("\x4E\x00\x00\x00\x03sys\x00\x07manager\x00\x00", 19);
        ulnFnContext sFn;
        ulnInitFnContext(&sFn, ULN_FID_CONNECT, mDbc, ULN_OBJ_TYPE_DBC);
        ulnPtContext *sPt = &mDbc->mPtContext;
        ulnInitializeProtocolContext(&sFn, sPt);
        ASSERT_EQ(cmiSplitWrite(&sPt->mCmiPtContext, (uint32_t)sConnectEx.size(), sConnectEx.data()), 0);
        cmiProtocol sPacket{};
        sPacket.mOpID = CMP_OP_DB_ConnectEx;
        ASSERT_EQ(ulnWriteProtocol(&sFn, sPt, &sPacket), 0);
        ASSERT_EQ(ulnFlushAndReadProtocol(&sFn, sPt, 5000000), 0) << diagState(mDbc);
        ASSERT_NE(mDbc->mSessionID, 0u);
        ASSERT_EQ(cmiSetCallback(CMP_MODULE_DB, CMP_OP_DB_PrepareResult, takePrepareResult), 0);
    }

    void TearDown() override
    {
        cmiSetCallback(CMP_MODULE_DB, CMP_OP_DB_PrepareResult, ulnCallbackPrepareResult);
        if (mDbc != nullptr) {
            mDbc->mIsConnected = 0;
            while (mDbc->mStmtList.mNext != &mDbc->mStmtList) {
                EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_STMT, mDbc->mStmtList.mNext->mData), SQL_SUCCESS);
            }
            if (mDbc->mLink != nullptr) {
                (void)cmiShutdownLink(mDbc->mLink, SHUT_RDWR);
                EXPECT_EQ(ulnDbcFreeLink(mDbc), 0);
            }
            ULN_OBJ_SET_STATE(mDbc, ULN_S_C2);
            EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_DBC, mDbc), SQL_SUCCESS);
        }
        mServer.reset();
        if (mEnv != nullptr) {
            EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_ENV, mEnv), SQL_SUCCESS);
        }
    }

    // A statement prepared on the server.
    ulnStmt *prepared(const char *aSql)
    {
        void *sHandle = nullptr;
        EXPECT_EQ(ulnAllocHandle(SQL_HANDLE_STMT, mDbc, &sHandle), SQL_SUCCESS);
        ulnStmt *sStmt = static_cast<ulnStmt *>(sHandle);
        ulnFnContext sFn;
        ulnInitFnContext(&sFn, ULN_FID_PREPARE, sStmt, ULN_OBJ_TYPE_STMT);
        ulnPtContext *sPt = &mDbc->mPtContext;
        ulnInitializeProtocolContext(&sFn, sPt);
        EXPECT_EQ(ulnWritePrepareREQ(&sFn, sPt, aSql, (int32_t)strlen(aSql), 0), 0);
        EXPECT_EQ(ulnFlushAndReadProtocol(&sFn, sPt, 5000000), 0) << diagState(sStmt);
        EXPECT_EQ(sStmt->mIsPrepared, 1);
        EXPECT_NE(sStmt->mStatementID, 0u);
        return sStmt;
    }

    // Whether the server still knows statement aId: executing one it forgot is refused
    // with "no statement <id>" (only asked of statements expected gone: a known one would
    // run, and its results have no reader here yet).
    bool serverKnows(uint32_t aId)
    {
        ulnClearDiagnosticInfoFromObject(&mDbc->mObj);
        ulnFnContext sFn;
        ulnInitFnContext(&sFn, ULN_FID_EXECUTE, mDbc, ULN_OBJ_TYPE_DBC);
        ulnPtContext *sPt = &mDbc->mPtContext;
        ulnInitializeProtocolContext(&sFn, sPt);
        EXPECT_EQ(ulnWriteExecuteREQ(&sFn, sPt, aId, 0, 0), 0);
        (void)ulnFlushAndReadProtocol(&sFn, sPt, 5000000);
        ulnDiagRec *sRecord = nullptr;
        if (ulnGetDiagRecFromObject(&mDbc->mObj, &sRecord, 1) != 0 || sRecord == nullptr ||
            sRecord->mMessageText == nullptr) {
            return true;
        }
        return std::string(sRecord->mMessageText).find("no statement") == std::string::npos;
    }

    uint16_t writeCursor() const { return mDbc->mPtContext.mCmiPtContext.mWriteBlock->mCursor; }

    void *mEnv = nullptr;
    ulnDbc *mDbc = nullptr;
    std::unique_ptr<ZephSqlServer> mServer;
};

TEST_F(FreeRequestTest, FreeingAPreparedStatementDropsItOnTheServer)
{
    ulnStmt *sStmt = prepared("SELECT 1");
    uint32_t sId = sStmt->mStatementID;
    ASSERT_EQ(ulnFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
    EXPECT_EQ(ulnObjectIsLive(sStmt), VQP_FALSE);
    EXPECT_EQ(mServer->opCount(CMP_OP_DB_Free), 1u);
    EXPECT_EQ(mDbc->mPtContext.mNeedReadProtocol, 0);  // FreeResult was read
    EXPECT_EQ(writeCursor(), CMI_BLOCK_HEADER_SIZE);
    EXPECT_EQ(ULN_OBJ_GET_STATE(mDbc), ULN_S_C4);
    EXPECT_FALSE(serverKnows(sId));
    EXPECT_EQ(mServer->faults(), std::vector<std::string>{});
}

TEST_F(FreeRequestTest, DeferredDropLeavesWithTheNextFlush)
{
    ulnStmt *sStmt = prepared("SELECT 2");
    uint32_t sId = sStmt->mStatementID;
    ASSERT_EQ(ulnSetConnectAttr(mDbc, 14001, reinterpret_cast<void *>(2), 0), SQL_SUCCESS);
    ASSERT_EQ(ulnFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
    EXPECT_EQ(ulnObjectIsLive(sStmt), VQP_FALSE);
    EXPECT_EQ(writeCursor(), CMI_BLOCK_HEADER_SIZE + 8);  // waiting in the block
    usleep(50000);
    EXPECT_EQ(mServer->opCount(CMP_OP_DB_Free), 0u);

    // The next request of the connection takes it along; both replies are read.
    ASSERT_EQ(ulnSetConnectAttr(mDbc, 0, reinterpret_cast<void *>(5), 0), SQL_SUCCESS);
    EXPECT_EQ(mDbc->mQueryTimeout, 5u);
    EXPECT_EQ(mServer->opCount(CMP_OP_DB_Free), 1u);
    EXPECT_FALSE(serverKnows(sId));
    EXPECT_EQ(mServer->faults(), std::vector<std::string>{});
}

TEST_F(FreeRequestTest, FailedSendKeepsTheStatementAndNoPartialRequest)
{
    ulnStmt *sStmt = prepared("SELECT 4");
    ASSERT_EQ(cmiShutdownLink(mDbc->mLink, SHUT_WR), 0);
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_ERROR);
    EXPECT_EQ(diagState(sStmt), "08S01");
    EXPECT_EQ(ulnObjectIsLive(sStmt), VQP_TRUE);
    EXPECT_EQ(mDbc->mStmtCount, 1u);
    EXPECT_EQ(writeCursor(), CMI_BLOCK_HEADER_SIZE);
    EXPECT_EQ(mDbc->mPtContext.mNeedFlush, 0);
    EXPECT_EQ(mDbc->mPtContext.mNeedReadProtocol, 0);
    EXPECT_EQ(mServer->opCount(CMP_OP_DB_Free), 0u);
}

}  // namespace
