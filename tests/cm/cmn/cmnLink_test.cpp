// The link factory, the driver's link functions and the dispatcher waits.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include "cm/cm_test_support.h"
#include "cm/cmi/cmi.h"
#include "cm/cmn/cmn.h"

using zeph::test::currentError;

namespace {

// --- The factory over every (implementation, type) pair.

struct FactoryCase {
    int32_t     mImpl;
    int32_t     mType;
    const char *mOpName;   // the kind's link operations; null where the row is empty
    uint32_t    mFeature;
};

const FactoryCase kFactoryCases[] = {
    {CMN_LINK_IMPL_TCP, CMN_LINK_TYPE_LISTEN, "TCP-LISTEN", 0},
    {CMN_LINK_IMPL_TCP, CMN_LINK_TYPE_PEER_SERVER, "TCP-PEER", 2},
    {CMN_LINK_IMPL_TCP, CMN_LINK_TYPE_PEER_CLIENT, "TCP-PEER", 0},
    {CMN_LINK_IMPL_UNIX, CMN_LINK_TYPE_LISTEN, "UNIX-LISTEN", 0},
    {CMN_LINK_IMPL_UNIX, CMN_LINK_TYPE_PEER_SERVER, "UNIX-PEER", 2},
    {CMN_LINK_IMPL_UNIX, CMN_LINK_TYPE_PEER_CLIENT, "UNIX-PEER", 0},
    {CMN_LINK_IMPL_IPC, CMN_LINK_TYPE_LISTEN, nullptr, 0},
    {CMN_LINK_IMPL_IPC, CMN_LINK_TYPE_PEER_SERVER, nullptr, 2},
    {CMN_LINK_IMPL_IPC, CMN_LINK_TYPE_PEER_CLIENT, "IPC-PEER-CLIENT", 0},
    {CMN_LINK_IMPL_SSL, CMN_LINK_TYPE_LISTEN, nullptr, 0},
    {CMN_LINK_IMPL_SSL, CMN_LINK_TYPE_PEER_SERVER, "SSL-PEER", 0},
    {CMN_LINK_IMPL_SSL, CMN_LINK_TYPE_PEER_CLIENT, "SSL-PEER", 0},
    {CMN_LINK_IMPL_IPCDA, CMN_LINK_TYPE_LISTEN, nullptr, 0},
    {CMN_LINK_IMPL_IPCDA, CMN_LINK_TYPE_PEER_SERVER, nullptr, 0},
    {CMN_LINK_IMPL_IPCDA, CMN_LINK_TYPE_PEER_CLIENT, "IPCDA-PEER-CLIENT", 0},
    {CMN_LINK_IMPL_IB, CMN_LINK_TYPE_LISTEN, "IB-LISTEN", 0},
    {CMN_LINK_IMPL_IB, CMN_LINK_TYPE_PEER_SERVER, "IB-PEER", 2},
    {CMN_LINK_IMPL_IB, CMN_LINK_TYPE_PEER_CLIENT, "IB-PEER", 0},
};

// Each pair gives a link of its kind, fully set up, or a clear error: "Unsupported link
// impl" while the kind's module is not in the build, "Invalid link type" for a type the
// implementation does not have. Never a crash.
TEST(LinkFactory, EveryPairGivesItsKindOrAClearError)
{
    for (const FactoryCase &sCase : kFactoryCases) {
        SCOPED_TRACE("impl " + std::to_string(sCase.mImpl) + " type " + std::to_string(sCase.mType));
        EXPECT_EQ(gCmnLinkFeatureClient[CMN_LINK_ALLOC_INFO_INDEX(sCase.mImpl, sCase.mType)], sCase.mFeature);
        EXPECT_EQ(cmiIsSupportedLinkImpl(sCase.mImpl), VQP_TRUE);

        cmiLink *sLink = nullptr;
        vqiClearError();
        int sRc = cmiAllocLink(&sLink, sCase.mType, sCase.mImpl);
        if (sCase.mOpName == nullptr) {
            EXPECT_EQ(sRc, -1);
            EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_INVALID_LINK_TYPE) << currentError();
            continue;
        }
        if (sRc != 0) {
            EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_UNSUPPORTED_LINK_IMPL) << currentError();
            EXPECT_EQ(sLink, nullptr);
            continue;
        }
        ASSERT_NE(sLink, nullptr);
        EXPECT_STREQ(sLink->mOp->mName, sCase.mOpName);
        EXPECT_EQ(sLink->mType, sCase.mType);
        EXPECT_EQ(sLink->mImpl, sCase.mImpl);
        EXPECT_EQ(sLink->mFeature, sCase.mFeature);
        EXPECT_EQ(sLink->mPacketType, CMP_PACKET_TYPE_UNKNOWN);
        EXPECT_TRUE(cmtListIsEmpty(&sLink->mDispatchListNode));
        if (sCase.mType != CMN_LINK_TYPE_LISTEN) {
            cmnLinkPeer *sPeer = static_cast<cmnLinkPeer *>(sLink);
            EXPECT_NE(sPeer->mPeerOp, nullptr);
            EXPECT_EQ(sPeer->mUserPointer, nullptr);
        } else {
            EXPECT_NE(static_cast<cmnLinkListen *>(sLink)->mListenOp, nullptr);
        }
        EXPECT_EQ(cmiFreeLink(sLink), 0) << currentError();
    }
}

TEST(LinkFactory, RefusesImplementationsAndTypesOutsideItsTables)
{
    const struct {
        int32_t  mImpl;
        int32_t  mType;
        uint32_t mError;
    } kCases[] = {
        {0, CMN_LINK_TYPE_PEER_CLIENT, CME_ERR_UNSUPPORTED_LINK_IMPL},
        {CMI_LINK_IMPL_INVALID, CMN_LINK_TYPE_PEER_CLIENT, CME_ERR_UNSUPPORTED_LINK_IMPL},
        {-1, CMN_LINK_TYPE_PEER_CLIENT, CME_ERR_UNSUPPORTED_LINK_IMPL},
        {CMN_LINK_IMPL_TCP, 3, CME_ERR_INVALID_LINK_TYPE},
        {CMN_LINK_IMPL_TCP, -1, CME_ERR_INVALID_LINK_TYPE},
    };
    for (const auto &sCase : kCases) {
        SCOPED_TRACE("impl " + std::to_string(sCase.mImpl) + " type " + std::to_string(sCase.mType));
        cmiLink *sLink = nullptr;
        EXPECT_EQ(cmiAllocLink(&sLink, sCase.mType, sCase.mImpl), -1);
        EXPECT_EQ(vqiGetErrorCode(), sCase.mError) << currentError();
        EXPECT_EQ(sLink, nullptr);
    }
    EXPECT_EQ(cmiIsSupportedLinkImpl(0), VQP_FALSE);
    EXPECT_EQ(cmiIsSupportedLinkImpl(CMI_LINK_IMPL_INVALID), VQP_FALSE);
}

TEST(Dispatcher, ImplementationOfEachLinkKind)
{
    const int32_t kExpected[] = {CMN_DISPATCHER_IMPL_MAX, CMN_DISPATCHER_IMPL_SOCK, CMN_DISPATCHER_IMPL_SOCK,
                                 CMN_DISPATCHER_IMPL_IPC, CMN_DISPATCHER_IMPL_SOCK, CMN_DISPATCHER_IMPL_IPCDA,
                                 CMN_DISPATCHER_IMPL_IB, CMN_DISPATCHER_IMPL_MAX};
    for (int32_t sImpl = 0; sImpl < 8; sImpl++) {
        EXPECT_EQ(cmnDispatcherImplForLinkImpl(sImpl), kExpected[sImpl]) << "impl " << sImpl;
    }
    EXPECT_EQ(cmnDispatcherIsSupportedImpl(3), VQP_TRUE);
    EXPECT_EQ(cmnDispatcherIsSupportedImpl(4), VQP_FALSE);
}

} // namespace
