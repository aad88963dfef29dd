// Freeing a LOB locator on an IPC link, which answers a LobFree, against the
// shared-memory test server run as a program of its own, while a TCP connection to the
// SQL test server is open: the IPC free is flushed and answered within the call; the TCP
// free waits in its connection's write block, expecting no reply, for the next flush.
#include <gtest/gtest.h>

#include <string>

#include "cm/cm_shm_test_support.h"
#include "support/zephsrv/zephsrv_sql.h"
#include "ul/uln/uln.h"
#include "ul/uln/ulnCallback.h"
#include "ul/uln/ulnConnAttribute.h"
#include "ul/uln/ulnConnect.h"
#include "ul/uln/ulnLob.h"
#include "ul/uln/uln_test_handles.h"

using namespace zeph::test;

namespace {

constexpr uint8_t kOpLobFree = 56;

class LobFreeIPC : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(cmiInitialize(-1), 0) << shmError();
        ASSERT_EQ(cmpModuleInitializeStatic(), 0);
        ASSERT_TRUE(mShm.start(serverProgram(),
                               {"--ipc", "--channels", "1", "--lifetime", zeph::test::kSrvProgramLifetimeMs}, 1));
        ASSERT_EQ(cmiAllocLink(&mLink, CMN_LINK_TYPE_PEER_CLIENT, CMN_LINK_IMPL_IPC), 0) << shmError();
        mPt = &mHandles.mDbc->mPtContext;
        cmiMakeCmBlockNull(&mPt->mCmiPtContext);
        ASSERT_EQ(cmiAllocCmBlock(&mPt->mCmiPtContext, CMP_MODULE_DB, mLink, mHandles.mDbc), 0) << shmError();
        mHasContext = true;
        cmiConnectArg sArg{};
        sArg.mIPC.mFilePath = mShm.path().c_str();
        ASSERT_EQ(cmiConnect(&mPt->mCmiPtContext, &sArg, kShmTimeout, 13), 0) << shmError();
        ulnDbc *sDbc = mHandles.mDbc;
        sDbc->mIsConnected = 1;
        sDbc->mConnType = 3;
        sDbc->mCmiLinkImpl = CMN_LINK_IMPL_IPC;
        ulnInitFnContext(&mFn, ULN_FID_FREEHANDLE_DBC, sDbc, ULN_OBJ_TYPE_DBC);
        ulnInitializeProtocolContext(&mFn, mPt);
        ASSERT_EQ(cmiSetCallback(CMP_MODULE_DB, CMP_OP_DB_LobFreeResult, ulnCallbackLobFreeResult), 0);
    }

    void TearDown() override
    {
        cmiSetCallback(CMP_MODULE_DB, CMP_OP_DB_LobFreeResult, nullptr);
        ulnConnAttrArrFinal(&mHandles.mDbc->mConnAttrOff);
        if (mHasContext) {
            EXPECT_EQ(cmiFreeCmBlock(&mPt->mCmiPtContext), 0);
        }
        if (mLink != nullptr) {
            (void)cmiFreeLink(mLink);
        }
        EXPECT_EQ(mShm.stop(), 0);
        EXPECT_EQ(cmiFinalize(), 0);
    }

    ShmServerProcess mShm;
    DriverHandles    mHandles;
    cmiLink         *mLink = nullptr;
    ulnPtContext    *mPt = nullptr;
    ulnFnContext     mFn{};
    bool             mHasContext = false;
};

TEST_F(LobFreeIPC, IpcAnswersWithinTheCallWhileTcpWaitsForTheNextFlush)
{
    // A TCP connection of the driver open at the same time.
    SqlServerConfig sConfig;
    sConfig.mInitSql = "CREATE TABLE t (a INTEGER);";
    ZephSqlServer sServer(sConfig);
    ASSERT_TRUE(sServer.start()) << sServer.error();
    void *sEnv = nullptr;
    ASSERT_EQ(ulnAllocHandle(SQL_HANDLE_ENV, nullptr, &sEnv), SQL_SUCCESS);
    void *sHandle = nullptr;
    ASSERT_EQ(ulnAllocHandle(SQL_HANDLE_DBC, sEnv, &sHandle), SQL_SUCCESS);
    ulnDbc     *sTcp = static_cast<ulnDbc *>(sHandle);
    std::string sText = "SERVER=127.0.0.1;PORT_NO=" + std::to_string(sServer.port()) + ";UID=sys;PWD=manager";
    ASSERT_EQ(ulnDriverConnect(sTcp, sText.c_str(), SQL_NTS, nullptr, 0, nullptr), SQL_SUCCESS);

    // IPC: written, flushed and its reply read before the call returns.
    ASSERT_EQ(ulnLobFreeLocator(&mFn, mPt, 0x1234), 0);
    EXPECT_EQ(mPt->mNeedReadProtocol, 0);
    EXPECT_EQ(mPt->mNeedFlush, 0) << "nothing is left to send";

    // TCP: written, expecting no reply, and not sent yet.
    ulnFnContext sTcpFn{};
    ulnInitFnContext(&sTcpFn, ULN_FID_FREEHANDLE_DBC, sTcp, ULN_OBJ_TYPE_DBC);
    ulnInitializeProtocolContext(&sTcpFn, &sTcp->mPtContext);
    ASSERT_EQ(ulnLobFreeLocator(&sTcpFn, &sTcp->mPtContext, 0x5678), 0);
    EXPECT_EQ(sTcp->mPtContext.mNeedReadProtocol, 0) << "a TCP connection expects no reply to LobFree";
    EXPECT_EQ(sTcp->mPtContext.mNeedFlush, 1);
    EXPECT_EQ(sServer.opCount(kOpLobFree), 0u);
    // The next flush carries it, in front of the next request.
    ASSERT_EQ(ulnFinalizeProtocolContext(&sTcpFn, &sTcp->mPtContext), 0);
    EXPECT_EQ(ulnDisconnect(sTcp), SQL_SUCCESS);
    EXPECT_EQ(sServer.opCount(kOpLobFree), 1u);
    std::vector<std::string> sLog = sServer.messageLog();
    ASSERT_GE(sLog.size(), 2u);
    EXPECT_EQ(sLog[sLog.size() - 2], "LobFree");
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_DBC, sTcp), SQL_SUCCESS);
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_ENV, sEnv), SQL_SUCCESS);
}

}  // namespace
