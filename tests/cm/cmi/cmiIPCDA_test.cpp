// The IPCDA link and exchange against the test server run as a program of its own: the
// handshake over the shared buffers, requests of several operations answered operation
// by operation (with and without the channel's message queue), the expire count, the
// server's death during a reply, a client's death in the middle of a request, and the
// replies the client must refuse (handshake numbers, areas too small, a data size beyond
// the buffer).
#include <fcntl.h>
#include <signal.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/wait.h>

#include <chrono>
#include <memory>
#include <thread>

#include "cm/cm_shm_test_support.h"
#include "support/zeph_counted_yields.h"

using namespace zeph::test;

namespace {

class IPCDA : public ShmTest {};

cmiIPCDABufferHead *readHead(ShmClient *aClient)
{
    return reinterpret_cast<cmiIPCDABufferHead *>(aClient->mContext.mReadBlock);
}

// The reply buffer is idle again: count 0, flag 2.
void expectIdle(ShmClient *aClient)
{
    EXPECT_EQ(std::atomic_ref<uint32_t>(readHead(aClient)->mOpCount).load(), 0u);
    EXPECT_EQ(std::atomic_ref<uint32_t>(readHead(aClient)->mReadFlag).load(), (uint32_t)CMI_IPCDA_FLAG_IDLE);
}

std::vector<uint8_t> bytesOf(const std::vector<uint8_t> &aOp) { return {aOp.begin() + 5, aOp.end()}; }

// The server's flags: IPCDA, with the message queue when aQueue.
std::vector<std::string> ipcdaArgs(bool aQueue)
{
    return aQueue ? std::vector<std::string>{"--ipcda", "--messageq"} : std::vector<std::string>{"--ipcda"};
}

TEST_F(IPCDA, ConnectsAndReadsEachOperationOfTheReply)
{
    for (bool sQueue : {false, true}) {
        SCOPED_TRACE(sQueue ? "with the message queue" : "without a queue");
        ShmServerProcess sServer;
        startServer(&sServer, ipcdaArgs(sQueue));
        ShmClient sClient(CMN_LINK_IMPL_IPCDA);
        ASSERT_EQ(sClient.connect(sServer.path()), 0) << shmError();
        cmnLinkPeerIPCDA *sLink = static_cast<cmnLinkPeerIPCDA *>(sClient.peer());
        EXPECT_EQ(sLink->mDesc.mSock.mHandle, -1);
        EXPECT_EQ(sLink->mMessageQFlag, sQueue ? 1 : 0);
        if (sQueue) {
            EXPECT_STREQ(sLink->mMessageQName, ("/temp." + std::to_string(sLink->mDesc.mChannelID + 1)).c_str());
            EXPECT_NE(sLink->mMessageQ, (mqd_t)-1);
        }
        expectIdle(&sClient);
        EXPECT_EQ(sClient.mContext.mSimpleQueryDataBlock,
                  static_cast<uint8_t *>(sLink->mDataArea->mShm.mAddress) + (uint64_t)sLink->mDesc.mChannelID * 64 * 1024);
        EXPECT_EQ(sClient.mContext.mSimpleQueryDataSize, 64u * 1024);

        for (int sRound = 0; sRound < 3; sRound++) {
            std::vector<std::vector<uint8_t>> sOps = {echoOp(10, 1), echoOp(3000, 2), echoOp(0, 3)};
            sClient.writeIPCDA(sOps);
            EchoSink sSink;
            ASSERT_EQ(cmiRecvIPCDA(&sClient.mContext, &sSink, 0, 0), 0) << shmError();
            ASSERT_EQ(sSink.mOps.size(), 3u);
            for (size_t i = 0; i < 3; i++) {
                EXPECT_EQ(sSink.mOps[i], bytesOf(sOps[i])) << i;
            }
            expectIdle(&sClient);
        }

        char sInfo[16];
        for (int32_t sKey : {CMN_LINK_INFO_ALL, CMN_LINK_INFO_IMPL, CMN_LINK_INFO_IPCDA_CHANNEL}) {
            EXPECT_EQ(cmiGetLinkInfo(sClient.mLink, sInfo, sizeof(sInfo), sKey), 0);
            EXPECT_STREQ(sInfo, "IPCDA");
        }
        EXPECT_EQ(cmiGetLinkInfo(sClient.mLink, sInfo, sizeof(sInfo), CMN_LINK_INFO_IPCDA_KEY), -1);
        EXPECT_EQ(vqiGetErrorCode(), CME_ERR_UNSUPPORTED_LINK_INFO_KEY);
        cmnLinkPeer *sPeer  = sClient.peer();
        cmbBlock    *sBlock = nullptr;
        EXPECT_EQ(sPeer->mPeerOp->mAllocBlock(sPeer, &sBlock), 0);
        EXPECT_EQ(sBlock, nullptr);
        vqp_bool_t sClosed = VQP_TRUE;
        EXPECT_EQ(cmiCheckLink(sClient.mLink, &sClosed), 0);
        EXPECT_EQ(sClosed, VQP_FALSE);
        if (sQueue) {
            // Close gives the queue's descriptor back but leaves the queue to the server,
            // which removes it when it frees the channel: stopped meanwhile, it cannot.
            const mqd_t sQueueFd = sLink->mMessageQ;
            ASSERT_TRUE(stopProcess(sServer.pid()));
            ASSERT_EQ(cmiCloseLink(sClient.mLink), 0);
            EXPECT_EQ(fcntl(sQueueFd, F_GETFD), -1);
            mqd_t sOpen = mq_open(sLink->mMessageQName, O_RDONLY);
            EXPECT_NE(sOpen, (mqd_t)-1) << "the queue is still there";
            (void)mq_close(sOpen);
            ASSERT_EQ(::kill(sServer.pid(), SIGCONT), 0);
        }
        EXPECT_EQ(sServer.stop(), 0);
    }
}

// A count of 2: 2,000 looks, each failed one but the last yielding the processor. The
// yields are counted instead of made, so that the looks end in a moment on a busy core
// too, where each yield may last a time slice or more.
TEST_F(IPCDA, ExpireCountEndsTheWaitOnASilentServer)
{
    ShmServerProcess sServer;
    startServer(&sServer, {"--ipcda"});
    ShmClient sClient(CMN_LINK_IMPL_IPCDA);
    ASSERT_EQ(sClient.connect(sServer.path()), 0) << shmError();
    sClient.writeIPCDA({echoOp(4, 0, kSrvOpSilent)});
    EchoSink sSink;
    {
        CountedYields sYields;
        EXPECT_EQ(cmiRecvIPCDA(&sClient.mContext, &sSink, 2, 0), -1);
        EXPECT_EQ(sYields.count(), 1999u) << "the looks of the count";
    }
    EXPECT_EQ(vqiGetErrorCode(), CME_ERR_TIMED_OUT) << shmError();
    expectIdle(&sClient);
    EXPECT_EQ(sServer.stop(), 0);
}

// The reply wait is bounded by the caller's time limit, with and without the message
// queue: a server stopped by SIGSTOP (still there, so its presence tells nothing) and a
// silent one end the wait with "Timed out" at the limit, the buffer handed back idle.
TEST_F(IPCDA, ReplyWaitEndsAtItsTimeLimit)
{
    for (bool sQueue : {false, true}) {
        for (bool sStopped : {true, false}) {
            SCOPED_TRACE(std::string(sQueue ? "queue, " : "") + (sStopped ? "stopped server" : "silent server"));
            ShmServerProcess sServer;
            startServer(&sServer, ipcdaArgs(sQueue));
            ShmClient sClient(CMN_LINK_IMPL_IPCDA);
            ASSERT_EQ(sClient.connect(sServer.path()), 0) << shmError();
            if (sStopped) {
                ASSERT_TRUE(stopProcess(sServer.pid()));
            }
            sClient.writeIPCDA({echoOp(4, 0, sStopped ? kSrvOpEcho : kSrvOpSilent)});
            EchoSink sSink;
            auto     sStart = std::chrono::steady_clock::now();
            EXPECT_EQ(cmiRecvIPCDA(&sClient.mContext, &sSink, 0, 100, 300000), -1);
            EXPECT_EQ(vqiGetErrorCode(), CME_ERR_TIMED_OUT) << shmError();
            EXPECT_GE(std::chrono::steady_clock::now() - sStart, std::chrono::milliseconds(250));
            expectIdle(&sClient);
            if (sStopped) {
                ASSERT_EQ(::kill(sServer.pid(), SIGCONT), 0);
            }
            EXPECT_EQ(sServer.stop(), 0);
        }
    }
}

// On a busy core each yield of the wait may last a time slice or more: the time limit is
// looked at after every one, so that the wait ends within a yield of it, not some yields
// later. Yields of 50 ms each stand for the busy core: a limit of 300 ms lets through
// at most seven of them, however slowly the machine runs.
TEST_F(IPCDA, ReplyWaitEndsWithinAYieldOfItsLimitOnABusyCore)
{
    ShmServerProcess sServer;
    startServer(&sServer, {"--ipcda"});
    ShmClient sClient(CMN_LINK_IMPL_IPCDA);
    ASSERT_EQ(sClient.connect(sServer.path()), 0) << shmError();
    sClient.writeIPCDA({echoOp(4, 0, kSrvOpSilent)});
    EchoSink sSink;
    {
        CountedYields sYields(std::chrono::milliseconds(50));
        EXPECT_EQ(cmiRecvIPCDA(&sClient.mContext, &sSink, 0, 0, 300000), -1);
        EXPECT_EQ(vqiGetErrorCode(), CME_ERR_TIMED_OUT) << shmError();
        EXPECT_GE(sYields.count(), 1u);
        EXPECT_LE(sYields.count(), 7u);
    }
    expectIdle(&sClient);
    EXPECT_EQ(sServer.stop(), 0);
}

// The server dies while its client waits for a reply: noticed by the presence test, with
// the message queue (whose time-out is 100 s) between the short waits on the queue.
TEST_F(IPCDA, ReplyWaitEndsWithConnectionClosedWhenTheServerDies)
{
    for (bool sQueue : {false, true}) {
        SCOPED_TRACE(sQueue ? "with the message queue" : "without a queue");
        ShmServerProcess sServer;
        startServer(&sServer, ipcdaArgs(sQueue));
        ShmClient sClient(CMN_LINK_IMPL_IPCDA);
        ASSERT_EQ(sClient.connect(sServer.path()), 0) << shmError();
        sClient.writeIPCDA({echoOp(4, 0, kSrvOpSilent)});
        std::thread sKiller([&sServer] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            sServer.kill();
        });
        EchoSink sSink;
        auto     sStart = std::chrono::steady_clock::now();
        EXPECT_EQ(cmiRecvIPCDA(&sClient.mContext, &sSink, 0, 100), -1);
        EXPECT_EQ(vqiGetErrorCode(), CME_ERR_CONNECTION_CLOSED) << shmError();
        EXPECT_LT(std::chrono::steady_clock::now() - sStart, std::chrono::seconds(60));
        EXPECT_EQ(sClient.mContext.mIsDisconnect, 1);
        sKiller.join();
        vqp_bool_t sClosed = VQP_FALSE;
        EXPECT_EQ(cmiCheckLink(sClient.mLink, &sClosed), -1);
        EXPECT_EQ(sClosed, VQP_TRUE);
    }
}

TEST_F(IPCDA, ServerFreesTheChannelOfAClientKilledMidRequest)
{
    ShmServerProcess sServer;
    startServer(&sServer, {"--ipcda"}, 1);
    const pid_t sChild = forkHoldingChild([&] {
        ShmClient *sClient = new ShmClient(CMN_LINK_IMPL_IPCDA);  // held until the child is killed
        if (sClient->connect(sServer.path()) != 0) {
            return false;
        }
        // The write buffer taken and half an operation written, never completed.
        cmiIPCDABufferHead *sHead = reinterpret_cast<cmiIPCDABufferHead *>(sClient->mContext.mWriteBlock);
        std::atomic_ref<uint32_t>(sHead->mWriteFlag).store(CMI_IPCDA_FLAG_TAKEN);
        std::atomic_ref<uint32_t>(sHead->mReadFlag).store(CMI_IPCDA_FLAG_TAKEN);
        return true;
    });
    ASSERT_GT(sChild, 0);
    ASSERT_TRUE(killChild(sChild));

    bool sServed = false;
    for (int i = 0; i < 500 && !sServed; i++) {
        ShmClient sClient(CMN_LINK_IMPL_IPCDA);
        if (sClient.connect(sServer.path(), 1000000) == 0) {
            sClient.writeIPCDA({echoOp(20)});
            EchoSink sSink;
            EXPECT_EQ(cmiRecvIPCDA(&sClient.mContext, &sSink, 0, 0), 0) << shmError();
            EXPECT_EQ(sSink.mOps.size(), 1u);
            sServed = true;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    EXPECT_TRUE(sServed);
    EXPECT_EQ(sServer.stop(), 0);
}

TEST_F(IPCDA, RefusesADataSizeBeyondTheBuffer)
{
    ShmServerProcess sServer;
    startServer(&sServer, {"--ipcda"});
    ShmClient sClient(CMN_LINK_IMPL_IPCDA);
    ASSERT_EQ(sClient.connect(sServer.path()), 0) << shmError();
    sClient.writeIPCDA({echoOp(1, 0, kSrvOpBadSize)});
    EchoSink sSink;
    EXPECT_EQ(cmiRecvIPCDA(&sClient.mContext, &sSink, 0, 0), -1);
    EXPECT_EQ(vqiGetErrorCode(), CME_ERR_PROTOCOL_MARSHAL) << shmError();
    EXPECT_TRUE(sSink.mOps.empty());
    expectIdle(&sClient);
    EXPECT_EQ(sServer.stop(), 0);
}

TEST_F(IPCDA, RefusesAReplyOperationTheModuleDoesNotHave)
{
    ShmServerProcess sServer;
    startServer(&sServer, {"--ipcda"});
    ShmClient sClient(CMN_LINK_IMPL_IPCDA);
    ASSERT_EQ(sClient.connect(sServer.path()), 0) << shmError();
    sClient.writeIPCDA({echoOp(2, 0, kSrvOpEcho), echoOp(3, 0, 200)});
    EchoSink sSink;
    EXPECT_EQ(cmiRecvIPCDA(&sClient.mContext, &sSink, 0, 0), -1);
    EXPECT_EQ(vqiGetErrorCode(), CME_ERR_INVALID_OPERATION) << shmError();
    EXPECT_EQ(sSink.mOps.size(), 1u);
    expectIdle(&sClient);
    EXPECT_EQ(sServer.stop(), 0);
}

// Links to two servers in one process whose data areas have parts of different sizes,
// in turn: each exchanges with its own server, its buffers and its part of the data area
// inside its own areas, whichever server the last handshake was with; links of one
// server share the areas, which stay while any of them is left.
TEST_F(IPCDA, LinksOfTwoServersEachKeepTheirOwnAreas)
{
    ShmSrvConfig sConfig;
    sConfig.mIPCDA   = true;
    sConfig.mDataKB  = 16;
    ZephShmServer sFirst(sConfig);
    sConfig.mDataKB   = 64;
    sConfig.mChannels = 3;
    ZephShmServer sSecond(sConfig);
    ASSERT_TRUE(sFirst.start()) << sFirst.error();
    ASSERT_TRUE(sSecond.start()) << sSecond.error();
    auto sOne   = std::make_unique<ShmClient>(CMN_LINK_IMPL_IPCDA);
    auto sTwo   = std::make_unique<ShmClient>(CMN_LINK_IMPL_IPCDA);
    auto sThree = std::make_unique<ShmClient>(CMN_LINK_IMPL_IPCDA);
    ASSERT_EQ(sOne->connect(sFirst.path()), 0) << shmError();
    ASSERT_EQ(sTwo->connect(sSecond.path()), 0) << shmError();
    ASSERT_EQ(sThree->connect(sFirst.path()), 0) << shmError();
    const struct {
        ShmClient     *mClient;
        const ZephShmServer *mServer;
        uint32_t       mChannels;
        uint32_t       mPartSize;
    } kLinks[] = {{sOne.get(), &sFirst, 2, 16 * 1024}, {sTwo.get(), &sSecond, 3, 64 * 1024},
                  {sThree.get(), &sFirst, 2, 16 * 1024}};
    for (const auto &sCase : kLinks) {
        cmnLinkPeerIPCDA *sLink = static_cast<cmnLinkPeerIPCDA *>(sCase.mClient->peer());
        EXPECT_EQ(sLink->mDesc.mArea->mKey, sCase.mServer->keyBase() + 1);
        EXPECT_EQ(sLink->mDataArea->mKey, sCase.mServer->keyBase() + 2);
        EXPECT_EQ(sLink->mDesc.mChannelCount, sCase.mChannels);
        EXPECT_EQ(sLink->mDataPartSize, sCase.mPartSize);
        const uint8_t *sArea = static_cast<const uint8_t *>(sLink->mDesc.mArea->mShm.mAddress);
        const uint8_t *sData = static_cast<const uint8_t *>(sLink->mDataArea->mShm.mAddress);
        const uint8_t *sRead = reinterpret_cast<const uint8_t *>(sCase.mClient->mContext.mReadBlock);
        EXPECT_GE(sRead, sArea);
        EXPECT_LE(sRead + 2 * 32768, sArea + sLink->mDesc.mArea->mShm.mSegSize);
        const uint8_t *sPart = static_cast<const uint8_t *>(sCase.mClient->mContext.mSimpleQueryDataBlock);
        EXPECT_GE(sPart, sData);
        EXPECT_LE(sPart + sCase.mClient->mContext.mSimpleQueryDataSize, sData + sLink->mDataArea->mShm.mSegSize);
        EXPECT_EQ(sCase.mClient->mContext.mSimpleQueryDataSize, sCase.mPartSize);
    }
    EXPECT_EQ(static_cast<cmnLinkPeerIPCDA *>(sOne->peer())->mDataArea,
              static_cast<cmnLinkPeerIPCDA *>(sThree->peer())->mDataArea);
    uint8_t sSeed = 0;
    for (ShmClient *sClient : {sOne.get(), sTwo.get(), sThree.get(), sOne.get(), sTwo.get()}) {
        sClient->writeIPCDA({echoOp(8, ++sSeed)});
        EchoSink sSink;
        EXPECT_EQ(cmiRecvIPCDA(&sClient->mContext, &sSink, 0, 0), 0) << shmError();
        ASSERT_EQ(sSink.mOps.size(), 1u);
        EXPECT_EQ(sSink.mOps[0], bytesOf(echoOp(8, sSeed)));
    }
    sOne.reset();
    sTwo.reset();
    sThree->writeIPCDA({echoOp(8)});
    EchoSink sSink;
    EXPECT_EQ(cmiRecvIPCDA(&sThree->mContext, &sSink, 0, 0), 0) << shmError();
    sThree.reset();
}

// Objects a test makes in place of a server: keys of this process with instance 0xF.
struct OwnObjects {
    int32_t mBase = (int32_t)(0x5C000000u | ((uint32_t)getpid() & 0xFFF) << 12 | 0xF00u);
    std::vector<int> mShm;
    int              mSem = -1;

    int32_t area(int32_t aIndex, size_t aSize)
    {
        int sId = shmget(mBase + aIndex, aSize, IPC_CREAT | IPC_EXCL | 0600);
        EXPECT_GE(sId, 0);
        ipcLedgerNoteSegment(mBase + aIndex, sId);
        mShm.push_back(sId);
        return mBase + aIndex;
    }
    int32_t semSet()
    {
        mSem = semget(mBase + 0x10, 2, IPC_CREAT | IPC_EXCL | 0600);
        EXPECT_GE(mSem, 0);
        ipcLedgerNoteSet(mBase + 0x10, mSem);
        EXPECT_EQ(semctl(mSem, 1, SETVAL, 1), 0);  // the client presence, free
        return mBase + 0x10;
    }
    ~OwnObjects()
    {
        for (int sId : mShm) {
            EXPECT_EQ(shmctl(sId, IPC_RMID, nullptr), 0);
        }
        if (mSem >= 0) {
            EXPECT_EQ(semctl(mSem, 0, IPC_RMID), 0);
        }
    }
};

TEST_F(IPCDA, RefusesHandshakeRepliesItCannotUse)
{
    OwnObjects    sOwn;
    const int32_t sArea  = sOwn.area(1, 16 + 65536);
    const int32_t sData  = sOwn.area(2, 64 * 1024);
    const int32_t sSmall = sOwn.area(3, 4096);
    const int32_t sSem   = sOwn.semSet();
    struct Case {
        const char          *mWhat;
        std::vector<int32_t> mReply;
        uint32_t             mError;
    };
    const Case sCases[] = {
        {"no free channel", {1, 3, sArea, sData, sSem, 0, -1, 64, 0}, CME_ERR_NO_MORE_IPC_CHANNELS},
        {"channel beyond the count", {1, 3, sArea, sData, sSem, 0, 1, 64, 0}, CME_ERR_PROTOCOL_MARSHAL},
        {"semaphore value zero", {1, 0, sArea, sData, sSem, 0, 0, 64, 0}, CME_ERR_PROTOCOL_MARSHAL},
        {"size of the data part zero", {1, 3, sArea, sData, sSem, 0, 0, 0, 0}, CME_ERR_PROTOCOL_MARSHAL},
        {"size of the data part negative", {1, 3, sArea, sData, sSem, 0, 0, -64, 0}, CME_ERR_PROTOCOL_MARSHAL},
        {"channel area too small", {1, 3, sSmall, sData, sSem, 0, 0, 64, 0}, CME_ERR_PROTOCOL_MARSHAL},
        {"data area too small", {1, 3, sArea, sSmall, sSem, 0, 0, 64, 0}, CME_ERR_PROTOCOL_MARSHAL},
        {"data area missing", {1, 3, sArea, sOwn.mBase + 9, sSem, 0, 0, 64, 0}, CME_ERR_SHM_ATTACH},
    };
    for (const Case &sCase : sCases) {
        FakeShmServer sFake(replyWords(sCase.mReply));
        ShmClient     sClient(CMN_LINK_IMPL_IPCDA);
        vqiClearError();
        EXPECT_EQ(sClient.connect(sFake.path()), -1) << sCase.mWhat;
        EXPECT_EQ(vqiGetErrorCode(), sCase.mError) << sCase.mWhat << ": " << shmError();
        cmnLinkPeerIPCDA *sLink = static_cast<cmnLinkPeerIPCDA *>(sClient.peer());
        EXPECT_EQ(sLink->mDesc.mArea, nullptr) << sCase.mWhat;
        EXPECT_EQ(sLink->mDataArea, nullptr) << sCase.mWhat;
        for (int sId : sOwn.mShm) {
            struct shmid_ds sStat;
            EXPECT_EQ(shmctl(sId, IPC_STAT, &sStat), 0);
            EXPECT_EQ(sStat.shm_nattch, 0u) << sCase.mWhat << ": a refused handshake keeps no attachment";
        }
    }
    // A reply cut short.
    FakeShmServer sShort({1, 0, 0, 0});
    ShmClient     sClient(CMN_LINK_IMPL_IPCDA);
    EXPECT_EQ(sClient.connect(sShort.path()), -1);
    EXPECT_EQ(vqiGetErrorCode(), CME_ERR_CONNECTION_CLOSED) << shmError();
}

TEST_F(IPCDA, ConnectToAPresentButSilentServerTimesOut)
{
    OwnObjects    sOwn;
    const int32_t sArea = sOwn.area(1, 16 + 65536);
    const int32_t sData = sOwn.area(2, 64 * 1024);
    const int32_t sSem  = sOwn.semSet();
    FakeShmServer sFake(replyWords({1, 3, sArea, sData, sSem, 0, 0, 64, 0}));
    ShmClient     sClient(CMN_LINK_IMPL_IPCDA);
    auto          sStart = std::chrono::steady_clock::now();
    EXPECT_EQ(sClient.connect(sFake.path(), 300000), -1);
    EXPECT_EQ(vqiGetErrorCode(), CME_ERR_TIMED_OUT) << shmError();
    EXPECT_LT(std::chrono::steady_clock::now() - sStart, kLoadedMachineBound);
    EXPECT_EQ(sClient.mContext.mIsDisconnect, 1);
    // The link gave its presence back when it was shut down and closed.
    EXPECT_GE(semctl(sOwn.mSem, 1, GETVAL), 1);
}

} // namespace
