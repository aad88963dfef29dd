// The link factory, the driver's link functions and the dispatcher waits.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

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
    // Compared with the gCmnLinkFeatureClient entry of the pair, also in rows that have no link,
    // and with the mFeature of a link that was allocated.
    uint32_t    mFeature;
};

// A row with a null name still carries a feature value, because the feature table is checked
// before the allocation is tried: the IPC peer server expects 2 although that pair gives no link.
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
    // The IPC link takes its blocks from the shared IPC pool, which the layer's start makes.
    cmbPool *sIPCPool = nullptr;
    ASSERT_EQ(cmbPoolAlloc(&sIPCPool, CMB_POOL_IMPL_IPC, CMB_BLOCK_DEFAULT_SIZE), 0);
    // The pool has to be installed before the loop reaches the IPC client row, and it stays the
    // shared one until the loop is done.
    ASSERT_EQ(cmbPoolSetSharedPool(sIPCPool, CMB_POOL_IMPL_IPC), 0);
    for (const FactoryCase &sCase : kFactoryCases) {
        SCOPED_TRACE("impl " + std::to_string(sCase.mImpl) + " type " + std::to_string(sCase.mType));
        EXPECT_EQ(gCmnLinkFeatureClient[CMN_LINK_ALLOC_INFO_INDEX(sCase.mImpl, sCase.mType)], sCase.mFeature);
        // Expected to be true even where the allocation below may fail with
        // CME_ERR_UNSUPPORTED_LINK_IMPL, so a true answer is no promise that cmiAllocLink
        // succeeds.
        EXPECT_EQ(cmiIsSupportedLinkImpl(sCase.mImpl), VQP_TRUE);

        cmiLink *sLink = nullptr;
        // Neighbouring rows can expect the same code, as the two empty IPC rows do, so an error
        // left by the row before must not satisfy this one.
        vqiClearError();
        int sRc = cmiAllocLink(&sLink, sCase.mType, sCase.mImpl);
        // An empty row has to fail for its type. The unsupported-implementation error is not
        // accepted here, whichever modules are built in.
        if (sCase.mOpName == nullptr) {
            EXPECT_EQ(sRc, -1);
            EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_INVALID_LINK_TYPE) << currentError();
            continue;
        }
        // A named row may fail for one reason only, a kind that is not in the build, and the
        // caller's pointer must then still be null.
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
        // cmiFreeLink insists that this node is in no list, so a new link has to start out
        // unlinked or it could not be freed.
        EXPECT_TRUE(cmtListIsEmpty(&sLink->mDispatchListNode));
        if (sCase.mType != CMN_LINK_TYPE_LISTEN) {
            // The cast holds because the factory makes a cmnLinkPeer for both peer types and a
            // cmnLinkListen for the listening type; mType is what tells them apart.
            cmnLinkPeer *sPeer = static_cast<cmnLinkPeer *>(sLink);
            EXPECT_NE(sPeer->mPeerOp, nullptr);
            EXPECT_EQ(sPeer->mUserPointer, nullptr);
        } else {
            EXPECT_NE(static_cast<cmnLinkListen *>(sLink)->mListenOp, nullptr);
        }
        // Each link is freed within its own round, so no IPC link is left when the pool is freed
        // after the loop.
        EXPECT_EQ(cmiFreeLink(sLink), 0) << currentError();
    }
    // The shared pointer is cleared before the pool is freed, so that code running later in this
    // process does not find a dangling pool.
    gCmbPoolSharedPoolClient[CMB_POOL_IMPL_IPC] = nullptr;
    EXPECT_EQ(cmbPoolFree(sIPCPool), 0);
}

TEST(LinkFactory, RefusesImplementationsAndTypesOutsideItsTables)
{
    // Each row has one wrong value. The bad implementations come with PEER_CLIENT, a type every
    // known implementation has, and the bad types come with TCP, which has all three types.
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
    // The index is the link implementation number. CMN_DISPATCHER_IMPL_MAX, at 0 and 7, is the
    // answer for a number that has no dispatcher.
    const int32_t kExpected[] = {CMN_DISPATCHER_IMPL_MAX, CMN_DISPATCHER_IMPL_SOCK, CMN_DISPATCHER_IMPL_SOCK,
                                 CMN_DISPATCHER_IMPL_IPC, CMN_DISPATCHER_IMPL_SOCK, CMN_DISPATCHER_IMPL_IPCDA,
                                 CMN_DISPATCHER_IMPL_IB, CMN_DISPATCHER_IMPL_MAX};
    // The bound is the length of kExpected; the two must change together.
    for (int32_t sImpl = 0; sImpl < 8; sImpl++) {
        EXPECT_EQ(cmnDispatcherImplForLinkImpl(sImpl), kExpected[sImpl]) << "impl " << sImpl;
    }
    // This function takes a dispatcher number, not a link number: link implementation 4 maps to
    // the socket dispatcher above, yet dispatcher 4 is refused.
    EXPECT_EQ(cmnDispatcherIsSupportedImpl(3), VQP_TRUE);
    EXPECT_EQ(cmnDispatcherIsSupportedImpl(4), VQP_FALSE);
}

// --- A link kind of the test's own, to drive the thin functions and the waits.

struct FakeLink : cmnLinkPeer {
    // fakeGetSocket hands out the address of this member, so a test chooses the descriptor by
    // storing it here. The fake functions never close it.
    vqpSock mSock;
    // What fakeFinalize returns. Zero, as left by the zeroed allocation, lets cmiFreeLink succeed;
    // a test sets -1 to make it fail.
    int32_t mFinalizeRc;
    int32_t mLastDirection;
    int32_t mLastMode;
    int32_t mRcvBufSize;
    // Counts calls of fakeFinalize and fakeClose only; the other fake functions leave it alone.
    int32_t mCalls;
};

int fakeInitialize(cmnLink *) { return 0; }
int fakeFinalize(cmnLink *aLink)
{
    static_cast<FakeLink *>(aLink)->mCalls++;
    return static_cast<FakeLink *>(aLink)->mFinalizeRc;
}
int fakeClose(cmnLink *aLink)
{
    static_cast<FakeLink *>(aLink)->mCalls++;
    return 0;
}
int fakeGetSocket(cmnLink *aLink, void **aSocket)
{
    *aSocket = &static_cast<FakeLink *>(aLink)->mSock;
    return 0;
}
int fakeDispatchInfo(cmnLink *, void *) { return 0; }

int fakeGetInfo(cmnLinkPeer *, char *aBuffer, uint32_t aSize, int32_t aKey)
{
    // Key 1 is the only one answered. VQI_RAISE sets the error and leaves the function with -1, so
    // the buffer is not written for another key.
    if (aKey != 1) {
        VQI_RAISE(CME_ERR_UNSUPPORTED_LINK_INFO_KEY);
    }
    snprintf(aBuffer, aSize, "FAKE");
    return 0;
}
int fakeShutdown(cmnLinkPeer *aLink, int32_t aDirection, int32_t aMode)
{
    static_cast<FakeLink *>(aLink)->mLastDirection = aDirection;
    static_cast<FakeLink *>(aLink)->mLastMode      = aMode;
    return 0;
}
int fakeCheck(cmnLinkPeer *, vqp_bool_t *aIsClosed)
{
    *aIsClosed = VQP_TRUE;
    return 0;
}
int fakeGetRcvBufSize(cmnLinkPeer *aLink, int32_t *aSize)
{
    *aSize = static_cast<FakeLink *>(aLink)->mRcvBufSize;
    return 0;
}
int fakeSetRcvBufSize(cmnLinkPeer *aLink, int32_t aSize)
{
    static_cast<FakeLink *>(aLink)->mRcvBufSize = aSize;
    return 0;
}

// Designated initializers have to follow the order in which the struct declares its members. One
// no-op function fills both dispatch info slots.
const cmnLinkOp kFakeOp = {
    .mName            = "FAKE",
    .mInitialize      = fakeInitialize,
    .mFinalize        = fakeFinalize,
    .mClose           = fakeClose,
    .mGetSocket       = fakeGetSocket,
    .mGetDispatchInfo = fakeDispatchInfo,
    .mSetDispatchInfo = fakeDispatchInfo,
};

// Receive buffer slots only, as a kind with no send buffer to tune.
const cmnLinkPeerOp kFakePeerOp = {
    .mGetInfo       = fakeGetInfo,
    .mShutdown      = fakeShutdown,
    .mCheck         = fakeCheck,
    .mGetRcvBufSize = fakeGetRcvBufSize,
    .mSetRcvBufSize = fakeSetRcvBufSize,
};

// A fake link in library memory, as the factory would leave it.
FakeLink *newFakeLink(int32_t aImpl, int32_t aType = CMN_LINK_TYPE_PEER_CLIENT)
{
    // The memory comes from the library's allocator because cmiFreeLink is what releases it. It is
    // zeroed, so the call counter and the finalize result start at 0.
    void *sMemory = nullptr;
    // EXPECT is used because gtest's ASSERT macros can only stand in functions that return void.
    EXPECT_EQ(vqpMemCalloc(&sMemory, 1, sizeof(FakeLink)), 0);
    FakeLink *sLink    = static_cast<FakeLink *>(sMemory);
    sLink->mType       = aType;
    sLink->mImpl       = aImpl;
    sLink->mPacketType = CMP_PACKET_TYPE_UNKNOWN;
    // Both nodes are set up before the link is used, since cmiFreeLink checks the dispatch node.
    cmtListInitNode(&sLink->mDispatchListNode, sLink);
    cmtListInitNode(&sLink->mReadyListNode, sLink);
    sLink->mOp         = &kFakeOp;
    sLink->mPeerOp     = &kFakePeerOp;
    // The 0 left by the zeroed allocation would be a real descriptor number, so the handle is set
    // to -1 until a test supplies a socket.
    sLink->mSock       = {.mHandle = -1, .mBlockMode = VQP_TRUE};
    return sLink;
}

TEST(LinkFunctions, PassThroughToTheKindAndSkipMissingBufferSlots)
{
    FakeLink *sLink = newFakeLink(CMN_LINK_IMPL_UNIX);

    char sBuffer[16] = {};
    EXPECT_EQ(cmiGetLinkInfo(sLink, sBuffer, sizeof(sBuffer), 1), 0);
    EXPECT_STREQ(sBuffer, "FAKE");
    // Key 9 is refused by the link itself, and its error code has to reach the caller unchanged.
    EXPECT_EQ(cmiGetLinkInfo(sLink, sBuffer, sizeof(sBuffer), 9), -1);
    EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_UNSUPPORTED_LINK_INFO_KEY) << "the link's own error";

    // The set and the get go through separate slots that meet in mRcvBufSize, so reading 98304
    // back shows that both reached the link.
    EXPECT_EQ(cmiSetLinkRcvBufSize(sLink, 98304), 0);
    int32_t sSize = 0;
    EXPECT_EQ(cmiGetLinkRcvBufSize(sLink, &sSize), 0);
    EXPECT_EQ(sSize, 98304);
    // No send-buffer slots: success, nothing touched.
    sSize = -5;
    EXPECT_EQ(cmiGetLinkSndBufSize(sLink, &sSize), 0);
    EXPECT_EQ(sSize, -5);
    EXPECT_EQ(cmiSetLinkSndBufSize(sLink, 65536), 0);

    vqp_bool_t sClosed = VQP_FALSE;
    EXPECT_EQ(cmiCheckLink(sLink, &sClosed), 0);
    EXPECT_EQ(sClosed, VQP_TRUE);

    // The zeroed memory already holds mode 0. Starting from -1 shows that the 0 found afterwards
    // was passed by cmiShutdownLink, whose callers give only a direction.
    sLink->mLastMode = -1;
    EXPECT_EQ(cmiShutdownLink(sLink, 2), 0);
    EXPECT_EQ(sLink->mLastDirection, 2);
    EXPECT_EQ(sLink->mLastMode, 0);

    EXPECT_EQ(cmiCloseLink(sLink), 0);
    EXPECT_EQ(sLink->mCalls, 1);

    // A Finalize that fails keeps the link; the next free releases it.
    sLink->mFinalizeRc = -1;
    // The link has to stay allocated after this failure, because the next lines still read and
    // write it.
    EXPECT_EQ(cmiFreeLink(sLink), -1);
    EXPECT_EQ(sLink->mCalls, 2);
    sLink->mFinalizeRc = 0;
    // The link is gone after this call, so its counter cannot be checked any more.
    EXPECT_EQ(cmiFreeLink(sLink), 0);
}

// --- Listening links through the driver's functions

int gAcceptRc = 0;
// Serves only as an address to compare with. It is static and must not be given to cmiFreeLink.
cmnLinkPeer gAccepted{};
int fakeListen(cmnLinkListen *, cmiListenArg *) { return 0; }
int fakeAccept(cmnLinkListen *, cmnLinkPeer **aPeer)
{
    // The output is set to null before the error is raised, so a driver that handed the caller's
    // own pointer down would be caught by the test below.
    if (gAcceptRc != 0) {
        *aPeer = nullptr;
        VQI_RAISE(CME_ERR_ACCEPT);
    }
    *aPeer = &gAccepted;
    return 0;
}
const cmnLinkListenOp kFakeListenOp = {.mListen = fakeListen, .mAccept = fakeAccept};

TEST(LinkFunctions, AcceptStoresTheNewLinkOnlyOnSuccess)
{
    // This link lives on the stack and is never freed through cmiFreeLink, which releases library
    // memory.
    cmnLinkListen sListen{};
    sListen.mType     = CMN_LINK_TYPE_LISTEN;
    sListen.mOp       = &kFakeOp;
    sListen.mListenOp = &kFakeListenOp;

    EXPECT_EQ(cmiListenLink(&sListen, nullptr), 0);
    // Starting from a known non-null address makes both an overwrite and a reset to null visible
    // after the failed accept.
    cmiLink *sNew = &sListen;
    gAcceptRc     = -1;
    EXPECT_EQ(cmiAcceptLink(&sListen, &sNew), -1);
    EXPECT_EQ(sNew, &sListen) << "untouched after a failed accept";
    gAcceptRc = 0;
    EXPECT_EQ(cmiAcceptLink(&sListen, &sNew), 0);
    EXPECT_EQ(sNew, &gAccepted);
}

TEST(LinkFunctionsDeathTest, PeerAndListenFunctionsCheckTheLinkType)
{
    // Both links keep null operation tables, so the type check has to come before any use of a
    // table. The expected text tells that assertion from a plain crash.
    cmnLinkListen sListen{};
    sListen.mType = CMN_LINK_TYPE_LISTEN;
    cmnLinkPeer sPeer{};
    sPeer.mType = CMN_LINK_TYPE_PEER_CLIENT;
    vqp_bool_t sClosed;
    EXPECT_DEATH(cmiCheckLink(&sListen, &sClosed), "CMN_LINK_TYPE_PEER_SERVER");
    EXPECT_DEATH(cmiSetLinkRcvBufSize(&sListen, 1), "CMN_LINK_TYPE_PEER_SERVER");
    EXPECT_DEATH(cmiListenLink(&sPeer, nullptr), "CMN_LINK_TYPE_LISTEN");
}

TEST(LinkFunctionsDeathTest, ALinkHeldByADispatcherIsNotFreed)
{
    FakeLink   *sLink = newFakeLink(CMN_LINK_IMPL_TCP);
    vqlListNode sDispatcherList;
    cmtListInitNode(&sDispatcherList, nullptr);
    cmtListAddLast(&sDispatcherList, &sLink->mDispatchListNode);
    // The statement dies in a child process. In this process the link is still whole and still in
    // the list, so it is removed and freed normally below.
    EXPECT_DEATH(cmiFreeLink(sLink), "mDispatchListNode");
    cmtListRemove(&sLink->mDispatchListNode);
    EXPECT_EQ(cmiFreeLink(sLink), 0);
}

// --- Dispatcher waits over a socket pair

class SocketWait : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, mFds), 0);
        // The TCP implementation number is what sends the waits to the socket dispatcher, although
        // the descriptors are a Unix socket pair. The link gets end 0 and the test plays the peer
        // on end 1.
        mLink        = newFakeLink(CMN_LINK_IMPL_TCP);
        mLink->mSock = {.mHandle = mFds[0], .mBlockMode = VQP_TRUE};
    }
    void TearDown() override
    {
        // The test owns both descriptors, since the fake finalize closes nothing.
        close(mFds[0]);
        // A test that has closed the peer end itself stores -1 here; closing the number again
        // could hit a descriptor opened since.
        if (mFds[1] >= 0) {
            close(mFds[1]);
        }
        EXPECT_EQ(cmiFreeLink(mLink), 0);
    }
    int64_t elapsedMillis(std::chrono::steady_clock::time_point aStart)
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - aStart)
            .count();
    }
    int       mFds[2] = {-1, -1};
    FakeLink *mLink   = nullptr;
};

TEST_F(SocketWait, ReadyWritableAtOnceReadableOnceDataArrives)
{
    // A limit of 0 only looks and does not wait. Nothing has been sent, so the send buffer has
    // room and the socket is writable.
    EXPECT_EQ(cmnDispatcherWaitLink(mLink, CMN_DIRECTION_WR, 0), 0) << currentError();
    // Nothing can be read yet, so this endless wait returns only because one ready direction is
    // enough for CMN_DIRECTION_RDWR.
    EXPECT_EQ(cmnDispatcherWaitLink(mLink, CMN_DIRECTION_RDWR, VQP_TIME_INFINITE), 0) << currentError();

    ASSERT_EQ(write(mFds[1], "x", 1), 1);
    // A wait does not consume data: the byte stays in the socket, and the cmiWaitLink after this
    // finds it again.
    EXPECT_EQ(cmnDispatcherWaitLink(mLink, CMN_DIRECTION_RD, VQP_TIME_INFINITE), 0) << currentError();
    EXPECT_EQ(cmiWaitLink(mLink, 1000), 0) << currentError();
}

TEST_F(SocketWait, ReadWaitTimesOut)
{
    auto sStart = std::chrono::steady_clock::now();
    // The limit is in microseconds, so 50000 is 50 ms; the check below asks for 45 ms to leave
    // room for timer rounding.
    EXPECT_EQ(cmnDispatcherWaitLink(mLink, CMN_DIRECTION_RD, 50000), -1);
    EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_TIMED_OUT) << currentError();
    EXPECT_GE(elapsedMillis(sStart), 45);
    // A wait for nothing at all only ends by its limit.
    EXPECT_EQ(cmnDispatcherWaitLink(mLink, 7, 1000), -1);
    EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_TIMED_OUT) << currentError();
}

// The peer's close wakes a reader, which then finds the end of the stream.
TEST_F(SocketWait, PeerClosedWakesTheReader)
{
    std::thread sCloser([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        close(mFds[1]);
    });
    // The limit of five seconds turns a missed wake-up into a failure instead of a hang. If the
    // close comes before the wait starts, the result is the same.
    EXPECT_EQ(cmiWaitLink(mLink, 5 * 1000 * 1000), 0) << currentError();
    // The thread reads mFds[1], so it has to be joined before that element is changed.
    sCloser.join();
    mFds[1] = -1;
    char sByte;
    EXPECT_EQ(read(mFds[0], &sByte, 1), 0);
}

TEST_F(SocketWait, ABadSocketNamesItsNumber)
{
    // Only the link's copy of the number is spoiled; mFds[0] keeps the real descriptor for
    // TearDown.
    mLink->mSock.mHandle = -1;
    EXPECT_EQ(cmnDispatcherWaitLink(mLink, CMN_DIRECTION_RD, 1000), -1);
    EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_SELECT) << currentError();
    EXPECT_STREQ(vqiGetErrorMgr()->mErrorMessage,
                 "Failed to invoke the select() system function, socket_no=-1");
}

// Shared-memory links have nothing to poll: reads return at once; IPCDA's write wait
// with a limit is one short sleep (IPC's waits for its request buffer, which
// cmnLinkPeerIPC_test runs against a server).
TEST(ShmWait, ReadReturnsAtOnceALimitedWriteWaitSleepsBriefly)
{
    const int32_t kImpls[] = {CMN_LINK_IMPL_IPC, CMN_LINK_IMPL_IPCDA};
    for (int32_t sImpl : kImpls) {
        SCOPED_TRACE("impl " + std::to_string(sImpl));
        FakeLink *sLink = newFakeLink(sImpl);
        EXPECT_EQ(cmnDispatcherWaitLink(sLink, CMN_DIRECTION_RD, VQP_TIME_INFINITE), 0);
        if (sImpl == CMN_LINK_IMPL_IPCDA) {
            auto sStart = std::chrono::steady_clock::now();
            // The time running out counts as success here, unlike a socket wait, which raises
            // CME_ERR_TIMED_OUT.
            EXPECT_EQ(cmnDispatcherWaitLink(sLink, CMN_DIRECTION_WR, 1000), 0);
            auto sMicros =
                std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - sStart);
            // The limit of 1000 microseconds should be slept almost in full; 900 leaves a margin.
            EXPECT_GE(sMicros.count(), 900);
        }
        EXPECT_EQ(sLink->mCalls, 0) << "nothing of the link is asked";
        EXPECT_EQ(cmiFreeLink(sLink), 0);
    }
}

TEST(DispatcherDeathTest, ALinkOfNoKnownKindIsABrokenInvariant)
{
    FakeLink *sLink = newFakeLink(CMI_LINK_IMPL_INVALID);
    // The wait must stop at the dispatcher check, which the expected text names, before it picks a
    // wait function.
    EXPECT_DEATH(cmnDispatcherWaitLink(sLink, CMN_DIRECTION_RD, 0), "cmnDispatcherIsSupportedImpl");
    // Freeing goes through mOp and does not need a known implementation number.
    EXPECT_EQ(cmiFreeLink(sLink), 0);
}

} // namespace
