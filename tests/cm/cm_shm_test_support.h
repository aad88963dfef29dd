// Shared by the tests of the shared-memory links: the layer started per test, the test
// server run as a program of its own, a client (link and protocol context) that speaks
// the server's echo conversation, and a fake server that answers the socket handshake
// with whatever bytes a test gives it.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cm/cme/cme.h"
#include "cm/cmi/cmi.h"
#include "support/zeph_ipc_ledger.h"
#include "support/zeph_test_support.h"
#include "support/zephsrv/zephsrv_ipc.h"

namespace zeph::test {

// The limit of the exchanges a test expects to go through (or to fail for another
// reason): one that no loaded machine reaches.
constexpr int64_t kShmTimeout = std::chrono::microseconds(kLoadedMachineBound).count();

inline std::string shmError()
{
    char sNumber[16];
    snprintf(sNumber, sizeof(sNumber), "ERR-%05X ", vqiGetErrorCode() >> 12);
    return sNumber + std::string(vqiGetErrorMgr()->mErrorMessage);
}

inline std::string serverProgram() { return std::string(ZEPH_BINARY_DIR) + "/tests/support/zephsrv/zephsrv_server"; }

// The layer is started by each test, as the driver would.
class ShmTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(cmiInitialize(-1), 0) << shmError(); }
    void TearDown() override { EXPECT_EQ(cmiFinalize(), 0); }

    // A server program: "--ipc" or "--ipcda" and more options.
    static void startServer(ShmServerProcess *aServer, std::vector<std::string> aArgs, int32_t aChannels = 2)
    {
        aArgs.push_back("--channels");
        aArgs.push_back(std::to_string(aChannels));
        aArgs.push_back("--lifetime");
        aArgs.push_back(kSrvProgramLifetimeMs);
        ASSERT_TRUE(aServer->start(serverProgram(), aArgs, aChannels));
    }
};

// Stops a server process as SIGSTOP does, and returns once every thread of it has
// stopped: the signal alone may leave a thread running for a moment.
inline bool stopProcess(pid_t aPid)
{
    if (kill(aPid, SIGSTOP) != 0) {
        return false;
    }
    const std::string sTasks = "/proc/" + std::to_string(aPid) + "/task";
    for (int sLooks = 0; sLooks < 60000; sLooks++) {
        bool sAllStopped = true;
        std::error_code sIgnored;
        for (const auto &sTask : std::filesystem::directory_iterator(sTasks, sIgnored)) {
            FILE *sStat = fopen((sTask.path() / "stat").c_str(), "r");
            char  sState = '?';
            if (sStat != nullptr) {
                // "pid (name) state ...": the state follows the name's closing parenthesis.
                char sLine[512] = "";
                if (fgets(sLine, sizeof(sLine), sStat) != nullptr && strrchr(sLine, ')') != nullptr) {
                    sState = strrchr(sLine, ')')[2];
                }
                fclose(sStat);
            }
            sAllStopped = sAllStopped && (sState == 'T' || sState == 't');
        }
        if (sAllStopped) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// What the echo callback read: a u32 length and that many bytes, per operation.
struct EchoSink {
    std::vector<std::vector<uint8_t>> mOps;
};

inline int echoCallback(cmiProtocolContext *aContext, cmiProtocol *, void *, void *aUser)
{
    uint32_t sLength = 0;
    if (cmiReadUInt(aContext, &sLength) != 0) {
        return -1;
    }
    std::vector<uint8_t> sBytes(sLength);
    if (cmiSplitRead(aContext, sLength, sBytes.data(), kShmTimeout) != 0) {
        return -1;
    }
    static_cast<EchoSink *>(aUser)->mOps.push_back(std::move(sBytes));
    return 0;
}

// An echo operation of aSize bytes counting up from aSeed.
inline std::vector<uint8_t> echoOp(uint32_t aSize, uint8_t aSeed = 0, uint8_t aCode = kSrvOpEcho)
{
    std::vector<uint8_t> sOp = {aCode, (uint8_t)(aSize >> 24), (uint8_t)(aSize >> 16), (uint8_t)(aSize >> 8),
                                (uint8_t)aSize};
    for (uint32_t i = 0; i < aSize; i++) {
        sOp.push_back((uint8_t)(aSeed + i));
    }
    return sOp;
}

// A link of one kind with its protocol context.
struct ShmClient {
    cmiLink           *mLink = nullptr;
    cmiProtocolContext mContext{};
    bool               mHasContext = false;

    explicit ShmClient(int32_t aImpl)
    {
        EXPECT_EQ(cmiAllocLink(&mLink, CMN_LINK_TYPE_PEER_CLIENT, aImpl), 0) << shmError();
        cmiMakeCmBlockNull(&mContext);
        mHasContext = cmiAllocCmBlock(&mContext, CMP_MODULE_DB, mLink, nullptr) == 0;
        EXPECT_TRUE(mHasContext) << shmError();
        EXPECT_EQ(cmiSetCallback(CMP_MODULE_DB, kSrvOpEcho, echoCallback), 0);
    }
    ~ShmClient()
    {
        if (mHasContext) {
            EXPECT_EQ(cmiFreeCmBlock(&mContext), 0);
        }
        EXPECT_EQ(cmiFreeLink(mLink), 0) << shmError();
    }
    cmnLinkPeer *peer() { return static_cast<cmnLinkPeer *>(mLink); }
    cmnLinkDescShm *desc()
    {
        void *sDesc = nullptr;
        (void)peer()->mPeerOp->mGetDesc(peer(), &sDesc);
        return static_cast<cmnLinkDescShm *>(sDesc);
    }

    int connect(const std::string &aPath, int64_t aTimeout = kShmTimeout)
    {
        cmiConnectArg sArg{};
        sArg.mIPC.mFilePath = aPath.c_str();
        return cmiConnect(&mContext, &sArg, aTimeout, 13);
    }

    // An IPCDA request as the driver's writers make one: take the write buffer once the
    // server has taken the last request, write and count each operation, close with
    // operation 82 and mark the request complete.
    void writeIPCDA(const std::vector<std::vector<uint8_t>> &aOps)
    {
        cmbBlock           *sBlock = mContext.mWriteBlock;
        cmiIPCDABufferHead *sHead  = reinterpret_cast<cmiIPCDABufferHead *>(sBlock);
        auto                sFlag  = [](uint32_t &aWord) { return std::atomic_ref<uint32_t>(aWord); };
        while (sFlag(sHead->mReadFlag).load() == CMI_IPCDA_FLAG_TAKEN) {
            std::this_thread::yield();
        }
        sFlag(sHead->mWriteFlag).store(CMI_IPCDA_FLAG_TAKEN);
        sBlock->mCursor    = CMP_HEADER_SIZE;
        sBlock->mDataSize  = CMP_HEADER_SIZE;
        sBlock->mBlockSize = CMB_BLOCK_IPCDA_SIZE;
        sBlock->mData      = reinterpret_cast<uint8_t *>(sBlock) + CMI_IPCDA_DATA_OFFSET;
        sFlag(sHead->mReadFlag).store(CMI_IPCDA_FLAG_TAKEN);
        std::vector<std::vector<uint8_t>> sOps = aOps;
        sOps.push_back({CMP_OP_DB_IPCDALastOpEnded});
        for (const std::vector<uint8_t> &sOp : sOps) {
            memcpy(sBlock->mData + sBlock->mCursor, sOp.data(), sOp.size());
            sBlock->mCursor = (uint16_t)(sBlock->mCursor + sOp.size());
            std::atomic_ref<uint16_t>(sBlock->mDataSize).store(sBlock->mCursor);
            sFlag(sHead->mOpCount).fetch_add(1);
        }
        sFlag(sHead->mWriteFlag).store(CMI_IPCDA_FLAG_COMPLETE);
    }
};

// How long the other side of a wait with a short limit keeps still before it acts (posts,
// hangs up): far beyond what such a wait lasts on any loaded machine, so that a wait that
// ends by its own limit ends first however slowly the machine runs it, while one that
// ignored its limit ends the other way instead of hanging the test. Which way it ended
// tells them apart; no bound on the time is needed.
constexpr std::chrono::seconds kPeerPatience = kLoadedMachineBound;

// Runs an action after kPeerPatience, unless it is destroyed first.
class LateAction {
public:
    explicit LateAction(std::function<void()> aAction)
        : mThread([this, sAction = std::move(aAction)] {
              std::unique_lock<std::mutex> sLock(mMutex);
              if (!mWake.wait_for(sLock, kPeerPatience, [this] { return mCancelled; })) {
                  sAction();
              }
          })
    {
    }
    ~LateAction()
    {
        {
            std::lock_guard<std::mutex> sLock(mMutex);
            mCancelled = true;
        }
        mWake.notify_all();
        mThread.join();
    }
    LateAction(const LateAction &)            = delete;
    LateAction &operator=(const LateAction &) = delete;

private:
    std::mutex              mMutex;
    std::condition_variable mWake;
    bool                    mCancelled = false;
    std::thread             mThread;
};

// Answers one socket handshake with the bytes given, then waits for the client to close.
// A silent server (aHangUp false, no reply) reads the hello and neither answers nor
// closes, until kPeerPatience has passed with the client still there: then it hangs up.
class FakeShmServer {
public:
    explicit FakeShmServer(std::vector<uint8_t> aReply, bool aHangUp = true) : mReply(std::move(aReply))
    {
        char sTemplate[] = "/tmp/zephfake-XXXXXX";
        EXPECT_NE(mkdtemp(sTemplate), nullptr);
        mDir             = sTemplate;
        mPath            = mDir + "/fake.sock";
        mListen          = socket(AF_UNIX, SOCK_STREAM, 0);
        struct sockaddr_un sAddr = {};
        sAddr.sun_family         = AF_UNIX;
        snprintf(sAddr.sun_path, sizeof(sAddr.sun_path), "%s", mPath.c_str());
        EXPECT_EQ(bind(mListen, reinterpret_cast<struct sockaddr *>(&sAddr), sizeof(sAddr)), 0);
        EXPECT_EQ(listen(mListen, 1), 0);
        mThread = std::thread([this, aHangUp] {
            int sSocket = accept(mListen, nullptr, nullptr);
            if (sSocket < 0) {
                return;
            }
            char sHello[64];
            (void)recv(sSocket, sHello, sizeof(sHello), 0);
            (void)send(sSocket, mReply.data(), mReply.size(), MSG_NOSIGNAL);
            if (aHangUp) {
                (void)shutdown(sSocket, SHUT_WR);
            } else {
                struct pollfd sPoll = {.fd = sSocket, .events = POLLIN, .revents = 0};
                const auto    sPatienceMs = std::chrono::duration_cast<std::chrono::milliseconds>(kPeerPatience);
                if (poll(&sPoll, 1, (int)sPatienceMs.count()) == 0) {
                    (void)shutdown(sSocket, SHUT_RDWR);
                }
            }
            while (recv(sSocket, sHello, sizeof(sHello), 0) > 0) {
            }
            (void)close(sSocket);
        });
    }
    ~FakeShmServer()
    {
        (void)shutdown(mListen, SHUT_RDWR);
        if (mThread.joinable()) {
            mThread.join();
        }
        (void)close(mListen);
        std::error_code sIgnored;
        std::filesystem::remove_all(mDir, sIgnored);
    }
    const std::string &path() const { return mPath; }

private:
    std::vector<uint8_t> mReply;
    std::string          mDir;
    std::string          mPath;
    int                  mListen = -1;
    std::thread          mThread;
};

inline std::vector<uint8_t> replyWords(const std::vector<int32_t> &aWords)
{
    std::vector<uint8_t> sBytes(aWords.size() * 4);
    memcpy(sBytes.data(), aWords.data(), sBytes.size());
    return sBytes;
}

} // namespace zeph::test
