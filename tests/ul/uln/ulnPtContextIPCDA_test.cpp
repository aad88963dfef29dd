// The protocol context and the request writers on an IPCDA link, against the shared-memory
// test server run as a program of its own: requests written into the shared block and
// counted, the message ended with operation 82 and marked complete, replies read in
// place, refusals, the expire count, the block limit, the IPCDA-only fields, the writer's
// wait while the server still holds the block, a server gone during that wait, a link
// whose channel is lost writing nothing, and the statements' copies of their inline
// results out of the shared simple-query area.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "cm/cm_shm_test_support.h"
#include "support/zeph_counted_yields.h"
#include "ul/uln/ulnProperty.h"
#include "ul/uln/ulnCache.h"
#include "ul/uln/ulnCallback.h"
#include "ul/uln/ulnDesc.h"
#include "ul/uln/ulnEndTran.h"
#include "ul/uln/ulnExecute.h"
#include "ul/uln/uln_test_link.h"
#include "ul/ulsd/ulsd.h"
#include "ul/ulx/ulx.h"

using namespace zeph::test;

namespace {

constexpr uint32_t STMT_ID = 0x01020304u;

int gTransactionResults = 0;
int gPropertyResults = 0;

int countTransaction(cmiProtocolContext *, cmiProtocol *, void *, void *)
{
    gTransactionResults++;
    return 0;
}

int countProperty(cmiProtocolContext *, cmiProtocol *, void *, void *)
{
    gPropertyResults++;
    return 0;
}

struct Delivered {
    std::vector<std::string> mMessages;
    void                    *mUserData = nullptr;
};

void onMessage(uint8_t *aMessage, uint32_t aLength, void *aUserData)
{
    Delivered *sDelivered = static_cast<Delivered *>(aUserData);
    sDelivered->mMessages.emplace_back(reinterpret_cast<char *>(aMessage), aLength);
    sDelivered->mUserData = aUserData;
}

uint32_t load(uint32_t &aWord)
{
    return std::atomic_ref<uint32_t>(aWord).load();
}

class IPCDADbcTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gTransactionResults = 0;
        gPropertyResults = 0;
        ASSERT_EQ(cmiInitialize(-1), 0) << shmError();
        ASSERT_EQ(cmpModuleInitializeStatic(), 0);
        ASSERT_TRUE(
            mServer.start(serverProgram(), {"--ipcda", "--channels", "1", "--lifetime", kSrvProgramLifetimeMs}, 1));
        ASSERT_EQ(cmiAllocLink(&mLink, CMN_LINK_TYPE_PEER_CLIENT, CMN_LINK_IMPL_IPCDA), 0) << shmError();
        mPt = &mHandles.mDbc->mPtContext;
        cmiMakeCmBlockNull(&mPt->mCmiPtContext);
        ASSERT_EQ(cmiAllocCmBlock(&mPt->mCmiPtContext, CMP_MODULE_DB, mLink, mHandles.mDbc), 0) << shmError();
        mHasContext = true;
        cmiConnectArg sArg{};
        sArg.mIPCDA.mFilePath = mServer.path().c_str();
        ASSERT_EQ(cmiConnect(&mPt->mCmiPtContext, &sArg, kShmTimeout, 13), 0) << shmError();
        ulnDbc *sDbc = mHandles.mDbc;
        sDbc->mIsConnected = 1;
        sDbc->mConnType = 7;
        sDbc->mCmiLinkImpl = CMN_LINK_IMPL_IPCDA;
        sDbc->mIPCDAExpireCount = 0;
        sDbc->mIPCDASleepTime = 0;
        mHandles.mStmt->mStatementID = STMT_ID;
        ulnInitFnContext(&mFn, ULN_FID_ENDTRAN, sDbc, ULN_OBJ_TYPE_DBC);
        ulnInitFnContext(&mStmtFn, ULN_FID_EXECUTE, mHandles.mStmt, ULN_OBJ_TYPE_STMT);
        ulnInitializeProtocolContext(&mFn, mPt);
        for (auto [sOp, sCallback] : std::initializer_list<std::pair<uint8_t, cmpCallbackFunction>>{
                 {CMP_OP_DB_Message, ulnCallbackMessage},
                 {CMP_OP_DB_ErrorResult, ulnCallbackErrorResult},
                 {CMP_OP_DB_PropertySetResult, countProperty},
                 {CMP_OP_DB_TransactionResult, countTransaction}}) {
            ASSERT_EQ(cmiSetCallback(CMP_MODULE_DB, sOp, sCallback), 0);
            mCallbackOps.push_back(sOp);
        }
    }

    void TearDown() override
    {
        for (uint8_t sOp : mCallbackOps) {
            cmiSetCallback(CMP_MODULE_DB, sOp, nullptr);
        }
        ulnConnAttrArrFinal(&mHandles.mDbc->mConnAttrOff);
        if (mHasContext) {
            EXPECT_EQ(cmiFreeCmBlock(&mPt->mCmiPtContext), 0);
        }
        if (mLink != nullptr) {
            (void)cmiFreeLink(mLink);
        }
        if (!mKilled) {
            EXPECT_EQ(mServer.stop(), 0);
        }
        EXPECT_EQ(cmiFinalize(), 0);
    }

    // Stops the server and waits until it stands still, so that the block stays as the
    // driver left it.
    void pauseServer()
    {
        ASSERT_EQ(::kill(mServer.pid(), SIGSTOP), 0);
        int sStatus = 0;
        ASSERT_EQ(waitpid(mServer.pid(), &sStatus, WUNTRACED), mServer.pid());
        ASSERT_TRUE(WIFSTOPPED(sStatus));
    }
    void resumeServer() { ASSERT_EQ(::kill(mServer.pid(), SIGCONT), 0); }

    cmbBlock *block() { return mPt->mCmiPtContext.mWriteBlock; }
    cmiIPCDABufferHead *head() { return reinterpret_cast<cmiIPCDABufferHead *>(block()); }
    cmiIPCDABufferHead *replyHead() { return reinterpret_cast<cmiIPCDABufferHead *>(mPt->mCmiPtContext.mReadBlock); }

    // The request bytes behind the header space, up to the cursor.
    std::vector<uint8_t> written()
    {
        return {block()->mData + CMI_BLOCK_HEADER_SIZE, block()->mData + block()->mCursor};
    }

    // An operation of the test server's echo form, counted as a writer counts one.
    int32_t writeEcho(uint8_t aCode, const std::string &aBytes, ulnFnContext *aFn = nullptr)
    {
        ulnFnContext *sFn = aFn != nullptr ? aFn : &mFn;
        if (ulnTakeIPCDABlock(sFn, mPt) != 0) {
            return -1;
        }
        Bytes sOp;
        sOp.u8(aCode).u32(aBytes.size()).text(aBytes);
        std::memcpy(block()->mData + block()->mCursor, sOp.mBytes.data(), sOp.mBytes.size());
        block()->mCursor = (uint16_t)(block()->mCursor + sOp.mBytes.size());
        cmiProtocol sPacket{};
        sPacket.mOpID = aCode;
        return ulnWriteProtocol(sFn, mPt, &sPacket);
    }

    // Takes back what a test wrote and the server cannot answer.
    void dropWritten() { block()->mCursor = CMI_BLOCK_HEADER_SIZE; }

    static std::string diag(ulnObject *aObject, std::string *aMessage = nullptr)
    {
        ulnDiagRec *sRecord = nullptr;
        if (ulnGetDiagRecFromObject(aObject, &sRecord, 1) != 0 || sRecord == nullptr) {
            return "";
        }
        if (aMessage != nullptr) {
            *aMessage = sRecord->mMessageText != nullptr ? sRecord->mMessageText : "";
        }
        return sRecord->mSQLSTATE;
    }

    ShmServerProcess     mServer;
    bool                 mKilled = false;
    DriverHandles        mHandles;
    cmiLink             *mLink = nullptr;
    bool                 mHasContext = false;
    ulnPtContext        *mPt = nullptr;
    ulnFnContext         mFn{};
    ulnFnContext         mStmtFn{};
    std::vector<uint8_t> mCallbackOps;
};

TEST_F(IPCDADbcTest, RequestsAreCountedInTheBlockEndedWith82AndTheirRepliesRead)
{
    ASSERT_EQ(ulnWriteTransactionREQ(&mFn, mPt, 0), 0);
    ASSERT_EQ(ulnWritePropertySetV2REQ(&mFn, mPt, ULN_PROPERTY_QUERY_TIMEOUT, reinterpret_cast<void *>(uintptr_t{30})), 0);
    EXPECT_EQ(written(), Bytes().u8(45).u8(1).u8(81).u16(13).u32(4).u32(30).mBytes);
    EXPECT_EQ(mPt->mNeedReadProtocol, 2);
    EXPECT_EQ(mPt->mNeedFlush, 0);
    EXPECT_EQ(load(head()->mOpCount), 2u);
    EXPECT_EQ(load(head()->mWriteFlag), (uint32_t)CMI_IPCDA_FLAG_TAKEN);
    EXPECT_EQ(load(head()->mReadFlag), (uint32_t)CMI_IPCDA_FLAG_TAKEN);
    EXPECT_EQ(block()->mDataSize, block()->mCursor);

    // The server stands still while the finished block is looked at.
    pauseServer();
    mPt->mNeedFlush = 1;
    block()->mBlockSize = 100;
    ASSERT_EQ(ulnFlushProtocol(&mFn, mPt), 0);
    EXPECT_EQ(mPt->mNeedFlush, 0);
    EXPECT_EQ(block()->mBlockSize, CMB_BLOCK_IPCDA_SIZE);
    EXPECT_EQ(written(), Bytes().u8(45).u8(1).u8(81).u16(13).u32(4).u32(30).u8(82).mBytes);
    EXPECT_EQ(block()->mDataSize, block()->mCursor);
    EXPECT_EQ(load(head()->mOpCount), 3u);
    EXPECT_EQ(load(head()->mWriteFlag), (uint32_t)CMI_IPCDA_FLAG_COMPLETE);
    resumeServer();

    ASSERT_EQ(ulnReadProtocolIPCDA(&mFn, mPt, VQP_TIME_INFINITE), 0) << diag(&mHandles.mDbc->mObj);
    EXPECT_EQ(gTransactionResults, 1);
    EXPECT_EQ(gPropertyResults, 1);
    EXPECT_EQ(mPt->mNeedReadProtocol, 0);
    EXPECT_EQ(load(replyHead()->mReadFlag), (uint32_t)CMI_IPCDA_FLAG_IDLE);
    EXPECT_EQ(load(replyHead()->mOpCount), 0u);

    // A flush with nothing written hands the server nothing, and finalising does no I/O.
    ASSERT_EQ(ulnFlushProtocol(&mFn, mPt), 0);
    EXPECT_NE(load(head()->mWriteFlag), (uint32_t)CMI_IPCDA_FLAG_COMPLETE);
    EXPECT_EQ(ulnFlushAndReadProtocol(&mFn, mPt, VQP_TIME_INFINITE), 0);
    EXPECT_EQ(ulnFinalizeProtocolContext(&mFn, mPt), 0);

    // Flush-and-read and the connection attribute path on the same link.
    ASSERT_EQ(ulnWriteTransactionREQ(&mFn, mPt, 0), 0);
    ASSERT_EQ(ulnFlushAndReadProtocol(&mFn, mPt, VQP_TIME_INFINITE), 0);
    EXPECT_EQ(gTransactionResults, 2);
    ulnFnContext sAttrFn{};
    ulnInitFnContext(&sAttrFn, ULN_FID_SETCONNECTATTR, mHandles.mDbc, ULN_OBJ_TYPE_DBC);
    EXPECT_EQ(ulnSendConnectAttr(&sAttrFn, ULN_PROPERTY_AUTOCOMMIT, reinterpret_cast<void *>(uintptr_t{1})), 0);
    EXPECT_EQ(gPropertyResults, 2);
    mHandles.mDbc->mAutoCommit = 0;
    EXPECT_EQ(ulnEndTranDbc(mHandles.mDbc, 0), SQL_SUCCESS) << diag(&mHandles.mDbc->mObj);
    EXPECT_EQ(gTransactionResults, 3);
}

// An XA exchange claims the shared block for its request and reads the XaResult the
// server leaves there.
TEST_F(IPCDADbcTest, XaExchangeClaimsTheSharedBlockAndReadsItsResult)
{
    for (auto [sOp, sCallback] : std::initializer_list<std::pair<uint8_t, cmpCallbackFunction>>{
             {CMP_OP_DB_XaResult, ulxCallbackXaGetResult}, {CMP_OP_DB_XaXid, ulxCallbackXaXid}}) {
        ASSERT_EQ(cmiSetCallback(CMP_MODULE_DB, sOp, sCallback), 0);
        mCallbackOps.push_back(sOp);
    }
    ulxXaConnection *sXa = nullptr;
    ASSERT_EQ(ulxAddConnection(61, &sXa, 0), 0);
    ulxConnSetHandles(sXa, nullptr, mHandles.mDbc);
    XID sXid;
    std::memset(&sXid, 0, sizeof(sXid));
    sXid.gtrid_length = 1;
    int32_t sResult = 99;
    EXPECT_EQ(ulxConnectionProtocol(sXa, ULX_XA_OPEN, 61, 0, &sResult), 0) << diag(&mHandles.mDbc->mObj);
    EXPECT_EQ(sResult, XA_OK);
    sResult = 99;
    EXPECT_EQ(ulxTransactionProtocol(sXa, ULX_XA_PREPARE, 61, 0, &sXid, &sResult), 0) << diag(&mHandles.mDbc->mObj);
    EXPECT_EQ(sResult, XA_OK);
    EXPECT_EQ(mPt->mNeedReadProtocol, 0);
    ulxConnSetHandles(sXa, nullptr, nullptr);
    EXPECT_EQ(ulxDeleteConnection(61), 0);
}

// A shard prepare claims the shared block for its request like any other and reads the
// node's flag.
TEST_F(IPCDADbcTest, ShardPrepareClaimsTheSharedBlockAndReadsItsFlag)
{
    ASSERT_EQ(cmiSetCallback(CMP_MODULE_DB, CMP_OP_DB_ShardPrepareResult, ulsdCallbackShardPrepareResult), 0);
    mCallbackOps.push_back(CMP_OP_DB_ShardPrepareResult);
    ulnDbc *sDbc = mHandles.mDbc;
    sDbc->mAutoCommit = 0;
    sDbc->mShardDbcCxt.mReadOnly = 0;
    uint8_t sXid[] = {'g', 't', 'x'};
    EXPECT_EQ(ulsdShardPrepareTranMain(&mFn, sDbc, sizeof(sXid), sXid), 0) << diag(&sDbc->mObj);
    EXPECT_EQ(sDbc->mShardDbcCxt.mReadOnly, 1);
    EXPECT_EQ(mPt->mNeedReadProtocol, 0);
}

TEST_F(IPCDADbcTest, RefusalFailsTheReadAndTheLinkStaysUsable)
{
    ASSERT_EQ(ulnWriteTransactionREQ(&mFn, mPt, 1), 0);
    ASSERT_EQ(ulnFlushProtocol(&mFn, mPt), 0);
    EXPECT_EQ(ulnReadProtocolIPCDA(&mFn, mPt, VQP_TIME_INFINITE), -1);
    std::string sMessage;
    EXPECT_EQ(diag(&mHandles.mDbc->mObj, &sMessage), "HY000");
    EXPECT_NE(sMessage.find(kSrvRollbackRefusal), std::string::npos) << sMessage;
    EXPECT_EQ(mPt->mNeedReadProtocol, 0);
    EXPECT_EQ(load(replyHead()->mReadFlag), (uint32_t)CMI_IPCDA_FLAG_IDLE);

    ulnFnContext sNext{};
    ulnInitFnContext(&sNext, ULN_FID_ENDTRAN, mHandles.mDbc, ULN_OBJ_TYPE_DBC);
    ASSERT_EQ(ulnWriteTransactionREQ(&sNext, mPt, 0), 0);
    ASSERT_EQ(ulnFlushProtocol(&sNext, mPt), 0);
    EXPECT_EQ(ulnReadProtocolIPCDA(&sNext, mPt, VQP_TIME_INFINITE), 0);
    EXPECT_EQ(gTransactionResults, 1);
}

TEST_F(IPCDADbcTest, ServerMessagesAreHandedOverWhereTheyLie)
{
    Delivered sDelivered;
    ulnMessageCallbackStruct sRecord = {.mFunction = onMessage, .mUserData = &sDelivered};
    ASSERT_EQ(ulnRegisterMessageCallback(mHandles.mDbc, &sRecord), 0);
    const std::string sLong(100, 'm');
    ASSERT_EQ(writeEcho(CMP_OP_DB_Message, sLong), 0);
    ASSERT_EQ(writeEcho(CMP_OP_DB_Message, ""), 0);
    ASSERT_EQ(ulnWriteTransactionREQ(&mFn, mPt, 0), 0);
    ASSERT_EQ(ulnFlushAndReadProtocol(&mFn, mPt, VQP_TIME_INFINITE), 0);
    ASSERT_EQ(sDelivered.mMessages.size(), 1u) << "an empty message reaches nobody";
    EXPECT_EQ(sDelivered.mMessages[0], sLong);
    EXPECT_EQ(sDelivered.mUserData, &sDelivered);
    EXPECT_EQ(gTransactionResults, 1);

    // Through a statement of the connection too.
    ASSERT_EQ(writeEcho(CMP_OP_DB_Message, "from a statement", &mStmtFn), 0);
    ASSERT_EQ(ulnFlushAndReadProtocol(&mStmtFn, mPt, VQP_TIME_INFINITE), 0);
    ASSERT_EQ(sDelivered.mMessages.size(), 2u);
    EXPECT_EQ(sDelivered.mMessages[1], "from a statement");
    (void)ulnRegisterMessageCallback(mHandles.mDbc, nullptr);
}

// The smallest count: 1,000 looks, each failed one but the last yielding the processor.
// The yields are counted instead of made, so that the looks end in a moment on a busy
// core too, where each yield may last a time slice or more.
TEST_F(IPCDADbcTest, ExpireCountEndsTheReadWithATimeout)
{
    mHandles.mDbc->mIPCDAExpireCount = 1;
    ASSERT_EQ(writeEcho(kSrvOpSilent, ""), 0);
    ASSERT_EQ(ulnFlushProtocol(&mFn, mPt), 0);
    {
        CountedYields sYields;
        EXPECT_EQ(ulnReadProtocolIPCDA(&mFn, mPt, VQP_TIME_INFINITE), -1);
        EXPECT_EQ(sYields.count(), 999u) << "the looks of the count";
    }
    std::string sMessage;
    EXPECT_EQ(diag(&mHandles.mDbc->mObj, &sMessage), "HYT01");
    EXPECT_EQ(sMessage, "Connection timeout.");
    EXPECT_EQ(mPt->mNeedReadProtocol, 0);
    EXPECT_EQ(load(replyHead()->mReadFlag), (uint32_t)CMI_IPCDA_FLAG_IDLE);
}

TEST_F(IPCDADbcTest, ReadOnAClosedConnectionTriesNoFailover)
{
    ASSERT_EQ(ulnWriteTransactionREQ(&mFn, mPt, 0), 0);
    ASSERT_EQ(ulnFlushProtocol(&mFn, mPt), 0);
    mHandles.mDbc->mIsConnected = 0;
    EXPECT_EQ(ulnReadProtocolIPCDA(&mFn, mPt, VQP_TIME_INFINITE), -1);
    std::string sMessage;
    EXPECT_EQ(diag(&mHandles.mDbc->mObj, &sMessage), "08S01");
    EXPECT_NE(sMessage.find("Server closed the connection."), std::string::npos) << sMessage;
    EXPECT_EQ(mPt->mNeedReadProtocol, 1) << "a read that finds the connection closed leaves the count";
    // The reply is still taken, so the server is not left waiting on the buffer.
    mHandles.mDbc->mIsConnected = 1;
    ulnFnContext sAgain{};
    ulnInitFnContext(&sAgain, ULN_FID_ENDTRAN, mHandles.mDbc, ULN_OBJ_TYPE_DBC);
    EXPECT_EQ(ulnReadProtocolIPCDA(&sAgain, mPt, VQP_TIME_INFINITE), 0);
}

TEST_F(IPCDADbcTest, WholeRequestMustFitTheSharedBlock)
{
    // Room for the request and the closing byte: 32712 less the header space.
    const uint32_t sFits = CMB_BLOCK_IPCDA_SIZE - CMI_BLOCK_HEADER_SIZE - 10 - 1;
    for (uint32_t sLength : {sFits + 1, 100000u}) {
        SCOPED_TRACE(sLength);
        std::string sText(sLength, 's');
        ulnFnContext sFn{};
        ulnInitFnContext(&sFn, ULN_FID_PREPARE, mHandles.mStmt, ULN_OBJ_TYPE_STMT);
        EXPECT_EQ(ulnWritePrepareREQ(&sFn, mPt, sText.data(), (int32_t)sLength, 0), -1);
        std::string sMessage;
        EXPECT_EQ(diag(&mHandles.mStmt->mObj, &sMessage), "HY000");
        EXPECT_EQ(sMessage, "Exceeding message size for maximum size of IPCDA buffer(32768).");
        EXPECT_EQ(block()->mCursor, CMI_BLOCK_HEADER_SIZE);
        EXPECT_EQ(mPt->mNeedReadProtocol, 0);
        ulnDiagRecRemoveAll(&mHandles.mStmt->mObj);
    }
    std::string sText(sFits, 's');
    ASSERT_EQ(ulnWritePrepareREQ(&mStmtFn, mPt, sText.data(), (int32_t)sFits, 0), 0);
    EXPECT_EQ(block()->mCursor, CMB_BLOCK_IPCDA_SIZE - 1);
    EXPECT_EQ(mPt->mNeedReadProtocol, 1);
    // LOB requests cannot travel on this link.
    EXPECT_EQ(ulnWriteLobGetSizeREQ(&mStmtFn, mPt, 1), -1);
    std::string sMessage;
    EXPECT_EQ(diag(&mHandles.mStmt->mObj, &sMessage), "HYC00");
    EXPECT_EQ(sMessage, "Unsupported function for IPCDA.");
    dropWritten();
    ASSERT_EQ(ulnWriteTransactionREQ(&mFn, mPt, 0), 0);
    ASSERT_EQ(ulnFlushAndReadProtocol(&mFn, mPt, VQP_TIME_INFINITE), 0) << diag(&mHandles.mDbc->mObj);
}

// A request the block has no room left for, though an empty block holds it: while an
// execution writes its parameter rows the message so far ends, its replies are read and
// the request begins the next message; any other request is refused and nothing is read.
TEST_F(IPCDADbcTest, ARequestPastTheBlockEndsTheMessageOnlyForAnExecutionsRows)
{
    constexpr int  kBefore = 3;  // transaction requests already in the block
    const uint32_t sAlone = CMB_BLOCK_IPCDA_SIZE - CMI_BLOCK_HEADER_SIZE - 10 - 1;  // a prepare's text that fills it
    for (bool sRows : {false, true}) {
        SCOPED_TRACE(sRows ? "an execution's rows" : "another request");
        gTransactionResults = 0;
        for (int i = 0; i < kBefore; i++) {
            ASSERT_EQ(ulnWriteTransactionREQ(&mFn, mPt, 0), 0);
        }
        std::string  sText(sAlone, 's');
        ulnFnContext sFn{};
        ulnInitFnContext(&sFn, ULN_FID_EXECUTE, mHandles.mStmt, ULN_OBJ_TYPE_STMT);
        mPt->mRowsMayEndMessage = sRows;
        const int32_t sRc = ulnWritePrepareREQ(&sFn, mPt, sText.data(), (int32_t)sAlone, 0);
        mPt->mRowsMayEndMessage = false;
        if (!sRows) {
            EXPECT_EQ(sRc, -1);
            std::string sMessage;
            EXPECT_EQ(diag(&mHandles.mStmt->mObj, &sMessage), "HY000");
            EXPECT_EQ(sMessage, "Exceeding message size for maximum size of IPCDA buffer(32768).");
            ulnDiagRecRemoveAll(&mHandles.mStmt->mObj);
            EXPECT_EQ(gTransactionResults, 0);
            EXPECT_EQ(block()->mCursor, CMI_BLOCK_HEADER_SIZE + 2 * kBefore);
            ASSERT_EQ(ulnFlushAndReadProtocol(&mFn, mPt, VQP_TIME_INFINITE), 0) << diag(&mHandles.mDbc->mObj);
            EXPECT_EQ(gTransactionResults, kBefore);
            continue;
        }
        EXPECT_EQ(sRc, 0) << diag(&mHandles.mStmt->mObj);
        EXPECT_EQ(gTransactionResults, kBefore) << "the message before it was answered";
        EXPECT_EQ(block()->mCursor, CMB_BLOCK_IPCDA_SIZE - 1) << "the request alone in the block taken again";
        EXPECT_EQ(load(head()->mWriteFlag), (uint32_t)CMI_IPCDA_FLAG_TAKEN);
        EXPECT_EQ(mPt->mNeedReadProtocol, 1);
        dropWritten();
        ASSERT_EQ(ulnWriteTransactionREQ(&mFn, mPt, 0), 0);
        ASSERT_EQ(ulnFlushAndReadProtocol(&mFn, mPt, VQP_TIME_INFINITE), 0) << diag(&mHandles.mDbc->mObj);
    }
}

// An array's end mark, which the server answers with nothing, meeting a block with too
// little room left: the message so far ends and its replies are read, and the mark alone
// begins the next message, owing no reply.
TEST_F(IPCDADbcTest, AnArraysEndMarkPastTheBlockEndsTheMessageAndOwesNoReply)
{
    constexpr int      kBefore = 3;                                 // transaction requests, 2 bytes each
    constexpr uint32_t kMark = 10 + 2;                              // the end mark with no bound column
    const uint32_t     sFree = kMark - 1;                           // too little room left for it
    const uint32_t     sFiller = CMB_BLOCK_IPCDA_SIZE - CMI_BLOCK_HEADER_SIZE - 2 * kBefore - 5 - 1 - sFree;
    for (int i = 0; i < kBefore; i++) {
        ASSERT_EQ(ulnWriteTransactionREQ(&mFn, mPt, 0), 0);
    }
    ASSERT_EQ(writeEcho(CMP_OP_DB_Message, std::string(sFiller, 'f'), &mStmtFn), 0);
    ASSERT_EQ(block()->mCursor, CMB_BLOCK_IPCDA_SIZE - 1 - sFree);
    mPt->mRowsMayEndMessage = true;
    const int32_t sRc = ulnWriteExecuteREQ(&mStmtFn, mPt, STMT_ID, 0, ULN_EXEC_ARRAY_END);
    mPt->mRowsMayEndMessage = false;
    ASSERT_EQ(sRc, 0) << diag(&mHandles.mStmt->mObj);
    EXPECT_EQ(gTransactionResults, kBefore) << "the message before it was answered";
    EXPECT_EQ(block()->mCursor, CMI_BLOCK_HEADER_SIZE + kMark) << "the mark alone in the block taken again";
    EXPECT_EQ(mPt->mNeedReadProtocol, 0) << "the mark owes no reply";
    dropWritten();
    ASSERT_EQ(ulnWriteTransactionREQ(&mFn, mPt, 0), 0);
    ASSERT_EQ(ulnFlushAndReadProtocol(&mFn, mPt, VQP_TIME_INFINITE), 0) << diag(&mHandles.mDbc->mObj);
    EXPECT_EQ(gTransactionResults, kBefore + 1);
}

TEST_F(IPCDADbcTest, ParameterAndExecuteRequestsCarryTheIPCDAFields)
{
    // Bound columns 3 and 1, in that order.
    ulnDesc *sArd = ulnStmtGetArd(mHandles.mStmt);
    for (uint16_t sIndex : {3, 1}) {
        ulnDescRec *sRec = nullptr;
        ASSERT_EQ(ulnDescRecCreate(sArd, &sRec), 0);
        ulnDescRecInitialize(sArd, sRec, sIndex);
        ASSERT_EQ(ulnDescAddDescRec(sArd, sRec), 0);
    }
    Bytes sList;
    for (uint16_t sValue : {2, 3, 1}) {
        sList.mBytes.insert(sList.mBytes.end(), reinterpret_cast<uint8_t *>(&sValue),
                            reinterpret_cast<uint8_t *>(&sValue) + 2);
    }
    const ulnParamInfoWire sInfo[] = {{.mDataType = 4, .mLanguage = 1, .mArguments = 0, .mPrecision = 10,
                                       .mScale = 0, .mInOutType = 1, .mAppType = 4}};
    mHandles.mStmt->mParamInfo = sInfo;
    mHandles.mStmt->mParamInfoCount = 1;
    uint8_t sData[] = {9, 8, 7};
    mHandles.mStmt->mChunk.mData = sData;
    mHandles.mStmt->mChunk.mUsed = sizeof(sData);

    struct Case {
        const char *mName;
        std::function<int32_t()> mWrite;
        Bytes mExpected;
    } sCases[] = {
        {"ParamInfoSetList: 22-byte entries with the application type",
         [&] { return ulnWriteParamInfoSetListREQ(&mStmtFn, mPt, 1); },
         Bytes().u8(25).u32(STMT_ID).u16(1).u16(1).u32(4).u32(1).u8(0).u32(10).u32(0).u8(1).u16(4)},
        {"ParamDataInListV2: the bound-column list before the data",
         [&] { return ulnWriteParamDataInListREQ(&mStmtFn, mPt, 1, 1, 7); },
         Bytes().u8(83).u32(STMT_ID).u32(1).u32(1).u8(7).u64(3)},
        {"ExecuteV2: the bound-column list at the end",
         [&] { return ulnWriteExecuteREQ(&mStmtFn, mPt, STMT_ID, 0, 7); },
         Bytes().u8(85).u32(STMT_ID).u32(1).u8(7)},
        {"simple query without parameters: length 0",
         [&] { return ulnWriteParamDataInListREQForSimpleQuery(&mStmtFn, mPt, 7); },
         Bytes().u8(83).u32(STMT_ID).u32(1).u32(1).u8(7).u64(0)},
    };
    sCases[1].mExpected.mBytes.insert(sCases[1].mExpected.mBytes.end(), sList.mBytes.begin(), sList.mBytes.end());
    sCases[1].mExpected.u8(9).u8(8).u8(7);
    sCases[2].mExpected.mBytes.insert(sCases[2].mExpected.mBytes.end(), sList.mBytes.begin(), sList.mBytes.end());
    sCases[3].mExpected.mBytes.insert(sCases[3].mExpected.mBytes.end(), sList.mBytes.begin(), sList.mBytes.end());
    for (Case &sCase : sCases) {
        SCOPED_TRACE(sCase.mName);
        mPt->mNeedReadProtocol = 0;
        const uint32_t sOps = load(head()->mOpCount);
        ASSERT_EQ(sCase.mWrite(), 0) << diag(&mHandles.mStmt->mObj);
        EXPECT_EQ(written(), sCase.mExpected.mBytes);
        EXPECT_EQ(mPt->mNeedReadProtocol, 1);
        EXPECT_EQ(load(head()->mOpCount), sOps + 1);
        dropWritten();
    }

    // A simple query whose row cannot be written: the row counts as processed, with an
    // error, and nothing of the request stays in the block.
    uint32_t sProcessed = 0;
    uint16_t sStatus = 0;
    ulnStmtSetAttrParamsProcessedPtr(mHandles.mStmt, &sProcessed);
    ulnStmtSetAttrParamStatusPtr(mHandles.mStmt, &sStatus);
    mHandles.mStmt->mParamCount = 1;  // a parameter that was never bound
    mPt->mNeedReadProtocol = 0;
    EXPECT_EQ(ulnWriteParamDataInListREQForSimpleQuery(&mStmtFn, mPt, 7), -1);
    EXPECT_EQ(sProcessed, 1u);
    EXPECT_EQ(sStatus, 5);
    EXPECT_EQ(block()->mCursor, CMI_BLOCK_HEADER_SIZE);
    EXPECT_EQ(mPt->mNeedReadProtocol, 0);
    mHandles.mStmt->mParamCount = 0;
    ulnStmtSetAttrParamsProcessedPtr(mHandles.mStmt, nullptr);
    ulnStmtSetAttrParamStatusPtr(mHandles.mStmt, nullptr);

    mHandles.mStmt->mParamInfo = nullptr;
    mHandles.mStmt->mParamInfoCount = 0;
    mHandles.mStmt->mChunk.mData = nullptr;
    mHandles.mStmt->mChunk.mUsed = 0;
    ASSERT_EQ(ulnWriteTransactionREQ(&mFn, mPt, 0), 0);
    ASSERT_EQ(ulnFlushAndReadProtocol(&mFn, mPt, VQP_TIME_INFINITE), 0);
}

TEST_F(IPCDADbcTest, WriterWaitsWhileTheServerHoldsTheBlock)
{
    pauseServer();
    ASSERT_EQ(ulnWriteTransactionREQ(&mFn, mPt, 0), 0);
    ASSERT_EQ(ulnFlushProtocol(&mFn, mPt), 0);
    ulnFnContext sSecond{};
    ulnInitFnContext(&sSecond, ULN_FID_ENDTRAN, mHandles.mDbc, ULN_OBJ_TYPE_DBC);
    std::atomic<bool> sDone{false};
    int32_t sResult = -2;
    std::thread sWriter([&] {
        sResult = ulnWriteTransactionREQ(&sSecond, mPt, 0);
        sDone = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(sDone.load()) << "the block is still the server's";
    resumeServer();
    sWriter.join();
    EXPECT_EQ(sResult, 0);
    EXPECT_EQ(written(), Bytes().u8(45).u8(1).mBytes);
    ASSERT_EQ(ulnReadProtocolIPCDA(&mFn, mPt, VQP_TIME_INFINITE), 0);
    ASSERT_EQ(ulnFlushAndReadProtocol(&sSecond, mPt, VQP_TIME_INFINITE), 0);
    EXPECT_EQ(gTransactionResults, 2);
}

TEST_F(IPCDADbcTest, WriterWaitingOnAVanishedServerFailsAndMarksTheLinkClosed)
{
    pauseServer();
    ASSERT_EQ(ulnWriteTransactionREQ(&mFn, mPt, 0), 0);
    ASSERT_EQ(ulnFlushProtocol(&mFn, mPt), 0);
    mServer.kill();
    mKilled = true;
    ulnFnContext sNext{};
    ulnInitFnContext(&sNext, ULN_FID_ENDTRAN, mHandles.mDbc, ULN_OBJ_TYPE_DBC);
    EXPECT_EQ(ulnWriteTransactionREQ(&sNext, mPt, 0), -1);
    EXPECT_EQ(mPt->mCmiPtContext.mIsDisconnect, 1);
    EXPECT_EQ(mHandles.mDbc->mIsConnected, 0);
    EXPECT_EQ(diag(&mHandles.mDbc->mObj), "08S01");
    EXPECT_EQ(written(), Bytes().u8(45).u8(1).u8(82).mBytes) << "the sent message stays as it was";
}

// A link whose channel the server gave to another client (its ticket moved on, as when
// a server started again reuses the area), or whose server has gone, writes no new
// message: the request fails at once with 08S01 and the block stays as it was.
TEST_F(IPCDADbcTest, WriterOnALostChannelWritesNothing)
{
    ASSERT_EQ(ulnWriteTransactionREQ(&mFn, mPt, 0), 0);
    ASSERT_EQ(ulnFlushAndReadProtocol(&mFn, mPt, VQP_TIME_INFINITE), 0);
    const std::vector<uint8_t> sSent = written();
    const cmnLinkDescShm *sDesc = &static_cast<cmnLinkPeerIPCDA *>(static_cast<cmnLink *>(mLink))->mDesc;
    std::atomic_ref<uint32_t> sTicket(
        cmbShmGetChannelInfo(sDesc->mArea->mShm.mAddress, (uint32_t)sDesc->mChannelID)->mTicket);
    const struct {
        const char *mName;
        int32_t     mTicketMoves;  // by how much, before; back after
        bool        mKill;
    } kLosses[] = {{"ticket moved on", 1, false}, {"server gone", 0, true}};
    for (const auto &sLoss : kLosses) {
        SCOPED_TRACE(sLoss.mName);
        sTicket.fetch_add((uint32_t)sLoss.mTicketMoves);
        if (sLoss.mKill) {
            mServer.kill();
            mKilled = true;
        }
        mHandles.mDbc->mIsConnected = 1;
        mPt->mCmiPtContext.mIsDisconnect = 0;
        ulnFnContext sNext{};
        ulnInitFnContext(&sNext, ULN_FID_ENDTRAN, mHandles.mDbc, ULN_OBJ_TYPE_DBC);
        EXPECT_EQ(ulnWriteTransactionREQ(&sNext, mPt, 1), -1);
        EXPECT_EQ(mPt->mCmiPtContext.mIsDisconnect, 1);
        EXPECT_EQ(diag(&mHandles.mDbc->mObj), "08S01");
        EXPECT_EQ(written(), sSent);
        EXPECT_NE(load(head()->mWriteFlag), (uint32_t)CMI_IPCDA_FLAG_TAKEN);
        vqp_bool_t sClosed = VQP_FALSE;
        EXPECT_EQ(cmiCheckLink(mLink, &sClosed), -1);
        EXPECT_EQ(sClosed, VQP_TRUE);
        ASSERT_EQ(ulnClearDiagnosticInfoFromObject(&mHandles.mDbc->mObj), 0);
        sTicket.fetch_sub((uint32_t)sLoss.mTicketMoves);
    }
}

// The shared simple-query area serves whichever statement executes next: once a
// connection has a second statement, every statement keeps its inline result in a copy.
TEST_F(IPCDADbcTest, ASecondStatementMakesEveryStatementCopyItsInlineResult)
{
    ulnDbc  *sDbc = mHandles.mDbc;
    ulnStmt *sFirst = mHandles.mStmt;
    uint8_t *sShared = static_cast<uint8_t *>(mPt->mCmiPtContext.mSimpleQueryDataBlock);
    ASSERT_NE(sShared, nullptr);
    const std::string sResult = "header" "0123456789";
    memcpy(sShared, sResult.data(), sResult.size());
    sFirst->mSimpleQueryDataOffset = 6;
    sFirst->mSimpleQueryDataLen = 10;
    sFirst->mSimpleQueryData = sShared;

    // Alone on its connection, the statement reads its result where it lies.
    ASSERT_EQ(sDbc->mStmtCount, 1u);
    EXPECT_EQ(ulnCacheCreateIPCDA(&mFn, sDbc), 0);
    EXPECT_EQ(sFirst->mSimpleQueryFlags[ULN_CACHE_IPCDA_COPIED], 0);
    EXPECT_EQ(sFirst->mSimpleQueryData, sShared);

    ULN_OBJ_SET_STATE(sDbc, ULN_S_C4);
    void *sSecondHandle = nullptr;
    ASSERT_EQ(ulnAllocHandle(SQL_HANDLE_STMT, sDbc, &sSecondHandle), SQL_SUCCESS);
    ulnStmt *sSecond = static_cast<ulnStmt *>(sSecondHandle);
    for (ulnStmt *sStmt : {sFirst, sSecond}) {
        EXPECT_EQ(sStmt->mSimpleQueryFlags[ULN_CACHE_IPCDA_COPIED], 1);
        ASSERT_NE(sStmt->mSimpleQueryData, nullptr);
        EXPECT_NE(sStmt->mSimpleQueryData, sShared);
    }
    memset(sShared, 'x', sResult.size());  // the next execution's result
    EXPECT_EQ(std::string(reinterpret_cast<char *>(sFirst->mSimpleQueryData), sResult.size()), sResult);

    // Copies are made once.
    uint8_t *sCopy = sFirst->mSimpleQueryData;
    EXPECT_EQ(ulnCacheCreateIPCDA(&mFn, sDbc), 0);
    EXPECT_EQ(sFirst->mSimpleQueryData, sCopy);

    // A result said to reach past the area is not copied, and does not keep the other
    // statements from their copies.
    ulnCacheDestoryIPCDA(sFirst);
    ulnCacheDestoryIPCDA(sSecond);
    EXPECT_EQ(sFirst->mSimpleQueryFlags[ULN_CACHE_IPCDA_COPIED], 0);
    EXPECT_EQ(sFirst->mSimpleQueryData, nullptr);
    sFirst->mSimpleQueryDataLen = mPt->mCmiPtContext.mSimpleQueryDataSize;
    EXPECT_EQ(ulnCacheCreateIPCDA(&mFn, sDbc), -1);
    EXPECT_EQ(sFirst->mSimpleQueryFlags[ULN_CACHE_IPCDA_COPIED], 0);
    EXPECT_EQ(sFirst->mSimpleQueryData, nullptr);
    EXPECT_EQ(sSecond->mSimpleQueryFlags[ULN_CACHE_IPCDA_COPIED], 1);
    sFirst->mSimpleQueryDataLen = 0;

    // Other links have no shared area.
    sDbc->mCmiLinkImpl = CMN_LINK_IMPL_TCP;
    EXPECT_EQ(ulnCacheCreateIPCDA(&mFn, sDbc), 0);
    EXPECT_EQ(sFirst->mSimpleQueryFlags[ULN_CACHE_IPCDA_COPIED], 0);
    sDbc->mCmiLinkImpl = CMN_LINK_IMPL_IPCDA;

    // The copy goes with its statement.
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_STMT, sSecond), SQL_SUCCESS);
    ULN_OBJ_SET_STATE(sDbc, ULN_S_C2);
}

}  // namespace
