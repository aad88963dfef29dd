// The IPC link against the test server run as a program of its own: the handshake and
// the echo conversation through a protocol context (requests and replies of several
// packets), the retry error of a request whose previous packet was not taken, the
// server's death while the client waits, a client's death in the middle of a request,
// and the handshake replies the client must refuse.
#include <signal.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "cm/cm_shm_test_support.h"

using namespace zeph::test;

namespace {

class IPCLink : public ShmTest {};

// Sends the operations as one request and reads the reply's echo operations.
int exchange(ShmClient *aClient, const std::vector<uint8_t> &aRequest, EchoSink *aSink)
{
    if (cmiSplitWrite(&aClient->mContext, (uint32_t)aRequest.size(), aRequest.data()) != 0 ||
        cmiSend(&aClient->mContext, 1) != 0) {
        return -1;
    }
    return cmiRecv(&aClient->mContext, aSink, kShmTimeout);
}

int semValue(ShmClient *aClient, int aSem) { return semctl(aClient->desc()->mSemID, aSem, GETVAL); }

TEST_F(IPCLink, ConnectsAndEchoesRequestsOfOneAndManyPackets)
{
    ShmServerProcess sServer;
    startServer(&sServer, {"--ipc"});
    ShmClient sClient(CMN_LINK_IMPL_IPC);
    ASSERT_EQ(sClient.connect(sServer.path()), 0) << shmError();
    EXPECT_EQ(sClient.desc()->mSock.mHandle, -1) << "the handshake socket is closed";
    EXPECT_EQ(sClient.desc()->mAttached, 1);

    // One packet each way, then three packets each way, then two.
    for (uint32_t sSize : {100u, 70000u, 40000u, 5u}) {
        EchoSink             sSink;
        std::vector<uint8_t> sOp = echoOp(sSize, (uint8_t)sSize);
        ASSERT_EQ(exchange(&sClient, sOp, &sSink), 0) << sSize << ": " << shmError();
        ASSERT_EQ(sSink.mOps.size(), 1u);
        EXPECT_EQ(sSink.mOps[0], std::vector<uint8_t>(sOp.begin() + 5, sOp.end())) << sSize;
        // The client posts the reply-free semaphore once per packet that was not the
        // last, and the server takes each post: nothing is left over.
        EXPECT_EQ(semValue(&sClient, 5), 0) << sSize;
        EXPECT_EQ(semValue(&sClient, 3), 0) << sSize;
    }

    char sInfo[16];
    for (int32_t sKey : {CMN_LINK_INFO_ALL, CMN_LINK_INFO_IMPL, CMN_LINK_INFO_IPCDA_KEY}) {
        EXPECT_EQ(cmiGetLinkInfo(sClient.mLink, sInfo, sizeof(sInfo), sKey), 0);
        EXPECT_STREQ(sInfo, "IPC");
    }
    EXPECT_EQ(cmiGetLinkInfo(sClient.mLink, sInfo, sizeof(sInfo), CMN_LINK_INFO_LOCAL_ADDRESS), -1);
    EXPECT_EQ(vqiGetErrorCode(), CME_ERR_UNSUPPORTED_LINK_INFO_KEY);
    EXPECT_EQ(cmiGetLinkInfo(sClient.mLink, sInfo, 3, CMN_LINK_INFO_IMPL), -1);
    EXPECT_EQ(vqiGetErrorCode(), CME_ERR_STRING_TRUNCATED);
    vqp_bool_t sClosed = VQP_TRUE;
    EXPECT_EQ(cmiCheckLink(sClient.mLink, &sClosed), 0);
    EXPECT_EQ(sClosed, VQP_FALSE);
    EXPECT_EQ(sServer.stop(), 0);
}

TEST_F(IPCLink, SecondPacketWaitsUntilTheServerTookTheFirst)
{
    ShmServerProcess sServer;
    startServer(&sServer, {"--ipc"});
    ShmClient sClient(CMN_LINK_IMPL_IPC);
    ASSERT_EQ(sClient.connect(sServer.path()), 0) << shmError();
    cmnLinkPeer *sPeer  = sClient.peer();
    cmbBlock    *sBlock = nullptr;
    ASSERT_EQ(sPeer->mPeerOp->mAllocBlock(sPeer, &sBlock), 0);
    // A packet that is not the last of its request; the server keeps it and stops.
    sBlock->mData[CMP_HEADER_SIZE] = kSrvOpSilent;
    sBlock->mCursor                = CMP_HEADER_SIZE + 1;
    sBlock->mDataSize              = sBlock->mCursor;
    cmpHeader sHeader;
    cmpHeaderInitialize(&sHeader);
    ASSERT_EQ(cmpHeaderWrite(&sHeader, sBlock), 0);
    ASSERT_EQ(sPeer->mPeerOp->mSend(sPeer, sBlock), 0) << shmError();
    EXPECT_EQ(sPeer->mPeerOp->mSend(sPeer, sBlock), -1);
    EXPECT_EQ(vqiGetErrorCode(), CME_ERR_SOCKET_WOULD_BLOCK);
    EXPECT_EQ(vqiIsRetry(), 0) << "the retry action";
    // Once the request is complete, the next one's first packet does not wait.
    ASSERT_EQ(sPeer->mPeerOp->mReqComplete(sPeer), 0);
    EXPECT_EQ(sPeer->mPeerOp->mSend(sPeer, sBlock), 0) << shmError();
    ASSERT_EQ(sPeer->mPeerOp->mFreeBlock(sPeer, sBlock), 0);
    EXPECT_EQ(sServer.stop(), 0);
}

// Kills the server from another thread once the client waits on the semaphore of its
// operation aWait: the set counts the processes waiting for a semaphore to rise, so the
// kill finds the wait under way however slowly the machine runs. A call that never waits
// there has its server killed after kLoadedMachineBound all the same; *aSawWait tells.
std::thread killWhileWaiting(ShmServerProcess *aServer, ShmClient *aClient, uint32_t aWait, std::atomic<bool> *aSawWait)
{
    const int sSet = aClient->desc()->mSemID;
    const int sSem = static_cast<cmnLinkPeerIPC *>(aClient->peer())->mSemOp[aWait].sem_num;
    return std::thread([=] {
        const auto sGiveUp = std::chrono::steady_clock::now() + kLoadedMachineBound;
        while (!(*aSawWait = semctl(sSet, sSem, GETNCNT) > 0) && std::chrono::steady_clock::now() < sGiveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        aServer->kill();
    });
}

TEST_F(IPCLink, WaitsEndWithConnectionClosedWhenTheServerDies)
{
    // In Recv: a one-packet request the server never answers.
    {
        ShmServerProcess sServer;
        startServer(&sServer, {"--ipc"});
        ShmClient sClient(CMN_LINK_IMPL_IPC);
        ASSERT_EQ(sClient.connect(sServer.path()), 0) << shmError();
        EchoSink          sSink;
        std::atomic<bool> sSawWait{false};
        std::thread       sKiller = killWhileWaiting(&sServer, &sClient, CMN_SEMOP_REPLY_WAIT, &sSawWait);
        EXPECT_EQ(exchange(&sClient, echoOp(10, 0, kSrvOpSilent), &sSink), -1);
        EXPECT_EQ(vqiGetErrorCode(), CME_ERR_CONNECTION_CLOSED) << shmError();
        sKiller.join();
        EXPECT_TRUE(sSawWait) << "the client never waited for the reply";
        vqp_bool_t sClosed = VQP_FALSE;
        EXPECT_EQ(cmiCheckLink(sClient.mLink, &sClosed), -1);
        EXPECT_EQ(sClosed, VQP_TRUE);
        EXPECT_EQ(vqiGetErrorCode(), CME_ERR_CONNECTION_CLOSED) << shmError();
    }
    // In WaitSend: a request of two packets whose first the server never takes.
    {
        ShmServerProcess sServer;
        startServer(&sServer, {"--ipc"});
        ShmClient sClient(CMN_LINK_IMPL_IPC);
        ASSERT_EQ(sClient.connect(sServer.path()), 0) << shmError();
        std::atomic<bool>    sSawWait{false};
        std::thread          sKiller = killWhileWaiting(&sServer, &sClient, CMN_SEMOP_REQFREE_WAIT, &sSawWait);
        std::vector<uint8_t> sRequest = echoOp(40000, 0, kSrvOpSilent);
        EXPECT_EQ(cmiSplitWrite(&sClient.mContext, (uint32_t)sRequest.size(), sRequest.data()), 0) << shmError();
        EXPECT_EQ(cmiSend(&sClient.mContext, 1), -1);
        EXPECT_EQ(vqiGetErrorCode(), CME_ERR_CONNECTION_CLOSED) << shmError();
        sKiller.join();
        EXPECT_TRUE(sSawWait) << "the client never waited for the request buffer";
    }
}

// A reply wait is bounded by the caller's time limit: a server stopped by SIGSTOP (which
// is still there, so nothing tells the client it has gone) and one that never answers
// end the receive with "Timed out" at the limit, not when the server runs again.
TEST_F(IPCLink, AReplyWaitEndsAtItsTimeLimit)
{
    for (bool sStopped : {true, false}) {
        SCOPED_TRACE(sStopped ? "stopped server" : "silent server");
        ShmServerProcess sServer;
        startServer(&sServer, {"--ipc"});
        ShmClient sClient(CMN_LINK_IMPL_IPC);
        ASSERT_EQ(sClient.connect(sServer.path()), 0) << shmError();
        std::vector<uint8_t> sRequest = echoOp(10, 0, sStopped ? kSrvOpEcho : kSrvOpSilent);
        if (sStopped) {
            ASSERT_TRUE(stopProcess(sServer.pid()));
        }
        ASSERT_EQ(cmiSplitWrite(&sClient.mContext, (uint32_t)sRequest.size(), sRequest.data()), 0) << shmError();
        ASSERT_EQ(cmiSend(&sClient.mContext, 1), 0) << shmError();
        EchoSink sSink;
        auto     sStart = std::chrono::steady_clock::now();
        EXPECT_EQ(cmiRecv(&sClient.mContext, &sSink, 300000), -1);
        EXPECT_EQ(vqiGetErrorCode(), CME_ERR_TIMED_OUT) << shmError();
        EXPECT_GE(std::chrono::steady_clock::now() - sStart, std::chrono::milliseconds(250));
        if (sStopped) {
            ASSERT_EQ(::kill(sServer.pid(), SIGCONT), 0);
        }
        EXPECT_EQ(sServer.stop(), 0);
    }
}

// A send waits for the request buffer no longer than the caller's limit: to a server
// stopped by SIGSTOP, a request of three packets leaves its first, and the send ends with
// "Timed out" at the limit, not when the server runs again. A running server takes it.
TEST_F(IPCLink, ASendWaitEndsAtItsTimeLimit)
{
    ShmServerProcess sServer;
    startServer(&sServer, {"--ipc"});
    ShmClient sClient(CMN_LINK_IMPL_IPC);
    ASSERT_EQ(sClient.connect(sServer.path()), 0) << shmError();
    std::vector<uint8_t> sRequest = echoOp(70000, 7);
    ASSERT_TRUE(stopProcess(sServer.pid()));
    auto sStart = std::chrono::steady_clock::now();
    EXPECT_TRUE(cmiSplitWrite(&sClient.mContext, (uint32_t)sRequest.size(), sRequest.data(), 300000) != 0 ||
                cmiSend(&sClient.mContext, 1, 300000) != 0);
    EXPECT_EQ(vqiGetErrorCode(), CME_ERR_TIMED_OUT) << shmError();
    EXPECT_GE(std::chrono::steady_clock::now() - sStart, std::chrono::milliseconds(250));
    ASSERT_EQ(::kill(sServer.pid(), SIGCONT), 0);
    EXPECT_EQ(sServer.stop(), 0);

    ShmServerProcess sRunning;
    startServer(&sRunning, {"--ipc"});
    ShmClient sOther(CMN_LINK_IMPL_IPC);
    ASSERT_EQ(sOther.connect(sRunning.path()), 0) << shmError();
    EchoSink sSink;
    ASSERT_EQ(cmiSplitWrite(&sOther.mContext, (uint32_t)sRequest.size(), sRequest.data(), 300000), 0) << shmError();
    ASSERT_EQ(cmiSend(&sOther.mContext, 1, 300000), 0) << shmError();
    ASSERT_EQ(cmiRecv(&sOther.mContext, &sSink, kShmTimeout), 0) << shmError();
    ASSERT_EQ(sSink.mOps.size(), 1u);
    EXPECT_EQ(sSink.mOps[0], std::vector<uint8_t>(sRequest.begin() + 5, sRequest.end()));
    EXPECT_EQ(sRunning.stop(), 0);
}

TEST_F(IPCLink, ServerFreesTheChannelOfAClientKilledMidRequest)
{
    ShmServerProcess sServer;
    startServer(&sServer, {"--ipc"}, 1);
    // The first packet of a request of two, then the child waits to be killed.
    const pid_t sChild = forkHoldingChild([&] {
        ShmClient *sClient = new ShmClient(CMN_LINK_IMPL_IPC);  // held until the child is killed
        if (sClient->connect(sServer.path()) != 0) {
            return false;
        }
        std::vector<uint8_t> sRequest = echoOp(40000);
        (void)cmiSplitWrite(&sClient->mContext, 32000, sRequest.data());
        (void)cmiSend(&sClient->mContext, 0);
        return true;
    });
    ASSERT_GT(sChild, 0);

    // The only channel is taken.
    {
        ShmClient sBusy(CMN_LINK_IMPL_IPC);
        EXPECT_EQ(sBusy.connect(sServer.path()), -1);
        EXPECT_EQ(vqiGetErrorCode(), CME_ERR_NO_MORE_IPC_CHANNELS) << shmError();
    }
    ASSERT_TRUE(killChild(sChild));

    // The kernel gives the dead client's semaphores back; the server frees the channel.
    bool sConnected = false;
    for (int i = 0; i < 500 && !sConnected; i++) {
        ShmClient sClient(CMN_LINK_IMPL_IPC);
        if (sClient.connect(sServer.path()) == 0) {
            EchoSink sSink;
            EXPECT_EQ(exchange(&sClient, echoOp(50), &sSink), 0) << shmError();
            sConnected = true;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    EXPECT_TRUE(sConnected);
    EXPECT_EQ(sServer.stop(), 0);
}

TEST_F(IPCLink, ChangedTicketEndsTheLinksUseOfTheChannel)
{
    ShmServerProcess sServer;
    startServer(&sServer, {"--ipc"});
    ShmClient sClient(CMN_LINK_IMPL_IPC);
    ASSERT_EQ(sClient.connect(sServer.path()), 0) << shmError();
    cmnLinkDescShm    *sDesc = sClient.desc();
    cmbShmChannelInfo *sInfo = cmbShmGetChannelInfo(sDesc->mArea->mShm.mAddress, (uint32_t)sDesc->mChannelID);
    sInfo->mTicket++;
    EchoSink sSink;
    EXPECT_EQ(exchange(&sClient, echoOp(10), &sSink), -1);
    EXPECT_EQ(vqiGetErrorCode(), CME_ERR_CONNECTION_CLOSED) << shmError();
    // The link reads as closed, though the server is there.
    vqp_bool_t sClosed = VQP_FALSE;
    EXPECT_EQ(cmiCheckLink(sClient.mLink, &sClosed), -1);
    EXPECT_EQ(sClosed, VQP_TRUE);
    EXPECT_EQ(vqiGetErrorCode(), CME_ERR_CONNECTION_CLOSED) << shmError();
    EXPECT_EQ(sServer.stop(), 0);
}

// Links to two servers in one process, in turn: each exchanges with its own server
// through its own area; links of one server share their area, which stays while any of
// them is left, whichever server the last handshake was with.
TEST_F(IPCLink, LinksOfTwoServersEachKeepTheirOwnArea)
{
    ShmServerProcess sFirst;
    ShmServerProcess sSecond;
    startServer(&sFirst, {"--ipc"});
    startServer(&sSecond, {"--ipc"}, 3);
    auto sOne   = std::make_unique<ShmClient>(CMN_LINK_IMPL_IPC);
    auto sTwo   = std::make_unique<ShmClient>(CMN_LINK_IMPL_IPC);
    auto sThree = std::make_unique<ShmClient>(CMN_LINK_IMPL_IPC);
    ASSERT_EQ(sOne->connect(sFirst.path()), 0) << shmError();
    ASSERT_EQ(sTwo->connect(sSecond.path()), 0) << shmError();
    ASSERT_EQ(sThree->connect(sFirst.path()), 0) << shmError();
    EXPECT_EQ(sOne->desc()->mArea, sThree->desc()->mArea);
    EXPECT_EQ(sOne->desc()->mArea->mKey, sFirst.keyBase());
    EXPECT_EQ(sTwo->desc()->mArea->mKey, sSecond.keyBase());
    EXPECT_EQ(sOne->desc()->mChannelCount, 2u);
    EXPECT_EQ(sTwo->desc()->mChannelCount, 3u);
    uint8_t sSeed = 0;
    for (ShmClient *sClient : {sOne.get(), sTwo.get(), sThree.get(), sOne.get(), sTwo.get()}) {
        EchoSink                   sSink;
        const std::vector<uint8_t> sOp = echoOp(64, ++sSeed);
        EXPECT_EQ(exchange(sClient, sOp, &sSink), 0) << shmError();
        ASSERT_EQ(sSink.mOps.size(), 1u);
        EXPECT_EQ(sSink.mOps[0], std::vector<uint8_t>(sOp.begin() + 5, sOp.end()));
    }
    sOne.reset();
    sTwo.reset();
    EchoSink sSink;
    EXPECT_EQ(exchange(sThree.get(), echoOp(64), &sSink), 0) << shmError();
    sThree.reset();
    EXPECT_EQ(sFirst.stop(), 0);
    EXPECT_EQ(sSecond.stop(), 0);
}

TEST_F(IPCLink, RefusesHandshakeRepliesItCannotUse)
{
    // A small segment standing for an area too small for two channels.
    const int32_t sKey = (int32_t)(0x5C000000u | ((uint32_t)getpid() & 0xFFF) << 12 | 0xF00u);
    int           sId  = shmget(sKey, 4096, IPC_CREAT | IPC_EXCL | 0600);
    ASSERT_GE(sId, 0);
    ipcLedgerNoteSegment(sKey, sId);
    struct Case {
        const char          *mWhat;
        std::vector<uint8_t> mReply;
        uint32_t             mError;
    };
    const Case sCases[] = {
        {"no free channel", replyWords({2, 3, sKey, sKey, 0, -1}), CME_ERR_NO_MORE_IPC_CHANNELS},
        {"channel beyond the count", replyWords({2, 3, sKey, sKey, 0, 2}), CME_ERR_PROTOCOL_MARSHAL},
        {"semaphore value zero", replyWords({2, 0, sKey, sKey, 0, 0}), CME_ERR_PROTOCOL_MARSHAL},
        {"semaphore value negative", replyWords({2, -4, sKey, sKey, 0, 0}), CME_ERR_PROTOCOL_MARSHAL},
        {"area smaller than its channels", replyWords({2, 3, sKey, sKey, 0, 1}), CME_ERR_PROTOCOL_MARSHAL},
        {"reply cut short", {1, 0, 0, 0, 3, 0}, CME_ERR_CONNECTION_CLOSED},
    };
    for (const Case &sCase : sCases) {
        FakeShmServer sFake(sCase.mReply);
        ShmClient     sClient(CMN_LINK_IMPL_IPC);
        vqiClearError();
        EXPECT_EQ(sClient.connect(sFake.path()), -1) << sCase.mWhat;
        EXPECT_EQ(vqiGetErrorCode(), sCase.mError) << sCase.mWhat << ": " << shmError();
        EXPECT_EQ(sClient.desc()->mArea, nullptr) << sCase.mWhat;
        struct shmid_ds sStat;
        EXPECT_EQ(shmctl(sId, IPC_STAT, &sStat), 0);
        EXPECT_EQ(sStat.shm_nattch, 0u) << sCase.mWhat << ": a refused handshake keeps no attachment";
        EXPECT_EQ(sClient.mContext.mIsDisconnect, 1);
    }
    EXPECT_EQ(shmctl(sId, IPC_RMID, nullptr), 0);
}

TEST_F(IPCLink, HandshakeWaitsForAServerThatNeverPostsNoLongerThanItsLimit)
{
    // An area and a channel set that a server made and then left alone.
    const int32_t sBase = (int32_t)(0x5C000000u | ((uint32_t)getpid() & 0xFFF) << 12 | 0xF00u);
    int           sArea = shmget(sBase + 1, 16 + 65536, IPC_CREAT | IPC_EXCL | 0600);
    int           sSem  = semget(sBase + 0x10, 6, IPC_CREAT | IPC_EXCL | 0600);
    ASSERT_GE(sArea, 0);
    ASSERT_GE(sSem, 0);
    ipcLedgerNoteSegment(sBase + 1, sArea);
    ipcLedgerNoteSet(sBase + 0x10, sSem);
    unsigned short sValues[6] = {0, 1, 3, 0, 0, 3};
    ASSERT_EQ(semctl(sSem, 0, SETALL, sValues), 0);
    {
        FakeShmServer sFake(replyWords({1, 3, sBase + 1, sBase + 0x10, 0, 0}));
        ShmClient     sClient(CMN_LINK_IMPL_IPC);
        // The reply semaphore is posted only long after the limit: a wait that ignored
        // its limit would go through then.
        LateAction sPost([sSem] {
            struct sembuf sOp = {.sem_num = 3, .sem_op = 1, .sem_flg = 0};
            (void)semop(sSem, &sOp, 1);
        });
        auto sStart = std::chrono::steady_clock::now();
        EXPECT_EQ(sClient.connect(sFake.path(), 300000), -1);
        EXPECT_EQ(vqiGetErrorCode(), CME_ERR_TIMED_OUT) << shmError();
        EXPECT_GE(std::chrono::steady_clock::now() - sStart, std::chrono::milliseconds(300));
    }
    EXPECT_EQ(semctl(sSem, 0, IPC_RMID), 0);
    EXPECT_EQ(shmctl(sArea, IPC_RMID, nullptr), 0);
}

// A peer that takes the hello and never answers has timed out, on both shared-memory
// kinds, as on the socket links; one that hangs up has closed the connection. Which
// comes first tells them apart, not how long they take: the silent peer is given a short
// limit, and it hangs up only after kPeerPatience, so that a wait past the limit would
// read as closed. When the other hangs up is up to the machine (its thread reads the
// hello first), so it is given a limit as long as that patience: the hang-up is read as
// closed when it comes, and a busy machine cannot make the limit end first.
TEST_F(IPCLink, ASilentHandshakePeerTimesOutAndAClosedOneIsClosed)
{
    constexpr int64_t kSilentLimitUs = 300000;
    const int64_t     kHangUpLimitUs = std::chrono::microseconds(kPeerPatience).count();
    for (int32_t sKind : {CMN_LINK_IMPL_IPC, CMN_LINK_IMPL_IPCDA}) {
        for (bool sHangUp : {false, true}) {
            FakeShmServer sFake({}, sHangUp);
            ShmClient     sClient(sKind);
            vqiClearError();
            auto sStart = std::chrono::steady_clock::now();
            EXPECT_EQ(sClient.connect(sFake.path(), sHangUp ? kHangUpLimitUs : kSilentLimitUs), -1);
            EXPECT_EQ(vqiGetErrorCode(), sHangUp ? CME_ERR_CONNECTION_CLOSED : CME_ERR_TIMED_OUT)
                << sKind << " " << shmError();
            if (!sHangUp) {
                EXPECT_GE(std::chrono::steady_clock::now() - sStart, std::chrono::microseconds(kSilentLimitUs))
                    << sKind << ": a limit does not end early";
            }
        }
    }
}

TEST_F(IPCLink, SocketPathTooLongIsRefused)
{
    ShmClient sClient(CMN_LINK_IMPL_IPC);
    EXPECT_EQ(sClient.connect(std::string(120, 'p')), -1);
    EXPECT_EQ(vqiGetErrorCode(), CME_ERR_UNIX_PATH_TRUNCATED);
}

// A key base is taken only when every key the server makes there is free: another
// program's object at any of them (an area's key, a channel's semaphore key) sends the
// server to another base, where it serves; the object is left as it was.
TEST_F(IPCLink, ServerTakesOnlyABaseWhoseEveryKeyIsFree)
{
    const int32_t sBase = (int32_t)(0x5C000000u | ((uint32_t)getpid() & 0xFFF) << 12 | 0xE00u);
    struct Case {
        bool    mIPCDA;
        bool    mSegment;  // a segment at the key, else a semaphore set
        int32_t mOffset;   // of the key from the base
    };
    const Case kCases[] = {
        {false, true, 0},     // the IPC area
        {false, false, 0x10}, // channel 0's set
        {false, false, 0x11}, // channel 1's set
        {true, true, 1},      // the IPCDA channel area
        {true, true, 2},      // the IPCDA data area
        {true, false, 0x10},
        {true, false, 0x11},
    };
    for (const Case &sCase : kCases) {
        const int32_t sKey = sBase + sCase.mOffset;
        SCOPED_TRACE(std::string(sCase.mIPCDA ? "IPCDA" : "IPC") + (sCase.mSegment ? " segment at base + " : " set at base + ") +
                     std::to_string(sCase.mOffset));
        // Another program's object, removed however the case ends.
        struct Foreign {
            bool mSegment;
            int  mId;
            ~Foreign() { (void)(mSegment ? shmctl(mId, IPC_RMID, nullptr) : semctl(mId, 0, IPC_RMID)); }
        } sForeign{sCase.mSegment, sCase.mSegment ? shmget(sKey, 4096, IPC_CREAT | IPC_EXCL | 0600)
                                                  : semget(sKey, 1, IPC_CREAT | IPC_EXCL | 0600)};
        ASSERT_GE(sForeign.mId, 0);
        (sCase.mSegment ? ipcLedgerNoteSegment : ipcLedgerNoteSet)(sKey, sForeign.mId, ipcLedgerDir());
        {
            ShmSrvConfig sConfig;
            sConfig.mIPCDA   = sCase.mIPCDA;
            sConfig.mKeyBase = sBase;
            ZephShmServer sServer(sConfig);
            ASSERT_TRUE(sServer.start()) << sServer.error();
            EXPECT_NE(sServer.keyBase(), sBase);
            ShmClient sClient(sCase.mIPCDA ? CMN_LINK_IMPL_IPCDA : CMN_LINK_IMPL_IPC);
            ASSERT_EQ(sClient.connect(sServer.path()), 0) << shmError();
            EchoSink sSink;
            if (sCase.mIPCDA) {
                sClient.writeIPCDA({echoOp(30)});
                EXPECT_EQ(cmiRecvIPCDA(&sClient.mContext, &sSink, 0, 0), 0) << shmError();
            } else {
                EXPECT_EQ(exchange(&sClient, echoOp(30), &sSink), 0) << shmError();
            }
            EXPECT_EQ(sSink.mOps.size(), 1u);
        }
        EXPECT_EQ(sCase.mSegment ? shmget(sKey, 0, 0) : semget(sKey, 0, 0), sForeign.mId);
    }
}

} // namespace
