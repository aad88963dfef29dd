// Loading OpenSSL when the library files found first on LD_LIBRARY_PATH are not the
// system's (CTest runs this program once per case of ZEPH_SSL_STANDIN): a libssl.so that
// lacks a name the layer needs, or unloadable files. The layer still starts, TCP links
// work, and an SSL link, once its TCP connection is made, raises the kept load error; an
// unloadable libssl.so alone is passed over for the versioned libssl.so.3.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <string>

#include "cm/cme/cme.h"
#include "cm/cmi/cmi.h"
#include "cm/cmn/cmn.h"
#include "support/zephsrv/zephsrv.h"

namespace {

int connectAs(int32_t aImpl, const zeph::test::ZephServer &aServer, cmiLink **aLink)
{
    if (cmiAllocLink(aLink, CMN_LINK_TYPE_PEER_CLIENT, aImpl) != 0) {
        return -1;
    }
    cmiConnectArg sArg  = aServer.connectArg();
    cmnLinkPeer  *sPeer = static_cast<cmnLinkPeer *>(*aLink);
    return sPeer->mPeerOp->mConnect(sPeer, &sArg, 5000000, CMN_LINK_OPTION_LINGER);
}

// The kept error for each case; null: the versioned files load.
struct StandIn {
    const char *mCase;
    uint32_t    mCode;
    const char *mMessageStart;
    const char *mMessagePart;
};

constexpr StandIn kStandIns[] = {
    {"missing-function", CME_ERR_LIBRARY_LOAD_FUNCTIONS, "Failed to load functions from the ssl library. Error: ",
     "TLSv1_server_method"},
    {"unloadable", CME_ERR_LIBRARY_OPEN, "Failed to open the ssl library. Error: ", "libssl.so.3"},
    {"fallback", 0, nullptr, nullptr},
};

TEST(OpensslStandIn, LayerStartsTcpWorksAndSslRaisesTheKeptError)
{
    const char *sCase = getenv("ZEPH_SSL_STANDIN");
    if (sCase == nullptr) {
        GTEST_SKIP() << "run through CTest, which puts the stand-in files on LD_LIBRARY_PATH";
    }
    const StandIn *sStandIn = nullptr;
    for (const StandIn &sEntry : kStandIns) {
        sStandIn = strcmp(sEntry.mCase, sCase) == 0 ? &sEntry : sStandIn;
    }
    ASSERT_NE(sStandIn, nullptr) << sCase;
    ASSERT_EQ(cmiInitialize(-1), 0) << "a library that does not load never fails the start";
    if (sStandIn->mCode == 0) {
        EXPECT_NE(gOpenssl, nullptr) << gSslLibErrorMsg;
        EXPECT_EQ(cmiFinalize(), 0);
        return;
    }
    EXPECT_EQ(gOpenssl, nullptr);
    EXPECT_EQ(gSslLibErrorCode, sStandIn->mCode);
    const std::string sKept = gSslLibErrorMsg;
    EXPECT_EQ(sKept.rfind(sStandIn->mMessageStart, 0), 0u) << sKept;
    EXPECT_NE(sKept.find(sStandIn->mMessagePart), std::string::npos) << sKept;

    zeph::test::SrvConfig sConfig;
    sConfig.mScript     = {zeph::test::SrvStep::acceptHandshake()};
    zeph::test::ZephServer sServer(sConfig);
    ASSERT_TRUE(sServer.start()) << sServer.error();

    cmiLink *sTcp = nullptr;
    EXPECT_EQ(connectAs(CMN_LINK_IMPL_TCP, sServer, &sTcp), 0) << vqiGetErrorMgr()->mErrorMessage;
    cmiLink *sSsl = nullptr;
    EXPECT_EQ(connectAs(CMN_LINK_IMPL_SSL, sServer, &sSsl), -1);
    EXPECT_EQ(vqiGetErrorCode(), sStandIn->mCode);
    EXPECT_EQ(std::string(vqiGetErrorMgr()->mErrorMessage), sKept);
    for (int i = 0; i < 200 && sServer.connectionCount() < 2; i++) {
        usleep(10000);
    }
    EXPECT_EQ(sServer.connectionCount(), 2u) << "the SSL link made its TCP connection first";

    // Every use of the link raises the same kept error; closing and freeing still work.
    cmnLinkPeer *sPeer  = static_cast<cmnLinkPeer *>(sSsl);
    cmbBlock    *sBlock = nullptr;
    ASSERT_EQ(sPeer->mPeerOp->mAllocBlock(sPeer, &sBlock), 0);
    EXPECT_EQ(sPeer->mPeerOp->mSend(sPeer, sBlock), -1);
    EXPECT_EQ(vqiGetErrorCode(), sStandIn->mCode);
    EXPECT_EQ(sPeer->mPeerOp->mFreeBlock(sPeer, sBlock), 0);
    EXPECT_EQ(cmiShutdownLink(sSsl, 2), 0);
    EXPECT_EQ(cmiFreeLink(sSsl), 0);
    EXPECT_EQ(cmiFreeLink(sTcp), 0);
    sServer.stop();
    EXPECT_EQ(cmiFinalize(), 0);
}

} // namespace
