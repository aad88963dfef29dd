// The server's side of the IPC and IPCDA links. Written from the byte layouts alone: it
// shares no code with the client's links.
#include "support/zephsrv/zephsrv_ipc.h"

#include <fcntl.h>
#include <mqueue.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>

#include "cm/cmn/cmn.h"
#include "core/vql/vql.h"
#include "support/zeph_ipc_ledger.h"
#include "support/zephsrv/zephsrv.h"

namespace zeph::test {

namespace {

// Area layout: n channel records of 16 bytes (a 32-bit ticket first), then two buffers
// of 32768 bytes per channel.
constexpr uint32_t kRecordSize = 16;
constexpr uint32_t kBufferSize = 32768;
constexpr uint32_t kHeaderSize = 16;
constexpr uint32_t kMaxPayload = kBufferSize - kHeaderSize;
constexpr uint32_t kLastBit    = 0x80000000u;

// An IPCDA buffer: a block record (capacity u16 at 0, data size u16 at 2, cursor u16 at
// 4, the rest the client's), three 32-bit words, then the data.
constexpr uint32_t kDaDataSizeAt  = 2;
constexpr uint32_t kDaCursorAt    = 4;
constexpr uint32_t kDaCapacityAt  = 0;
constexpr uint32_t kDaOpCountAt   = 40;
constexpr uint32_t kDaWriteFlagAt = 44;
constexpr uint32_t kDaReadFlagAt  = 48;
constexpr uint32_t kDaDataAt      = 56;
constexpr uint32_t kDaCapacity    = kBufferSize - kDaDataAt;
constexpr uint8_t  kOpHandshake   = 72;
constexpr uint8_t  kOpHandshakeOk = 73;
constexpr uint8_t  kOpLastEnded   = 82;

// The semaphores of an IPC channel.
enum : unsigned short { kSemServer = 0, kSemClient = 1, kSemRequest = 2, kSemReply = 3, kSemReqFree = 4, kSemReplyFree = 5 };

std::atomic<uint32_t> gInstance{0};

int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void putBE(uint8_t *aTo, uint64_t aValue, int aBytes)
{
    for (int i = 0; i < aBytes; i++) {
        aTo[i] = (uint8_t)(aValue >> (8 * (aBytes - 1 - i)));
    }
}

uint64_t getBE(const uint8_t *aFrom, int aBytes)
{
    uint64_t sValue = 0;
    for (int i = 0; i < aBytes; i++) {
        sValue = (sValue << 8) | aFrom[i];
    }
    return sValue;
}

template <class T> std::atomic_ref<T> word(uint8_t *aAt) { return std::atomic_ref<T>(*reinterpret_cast<T *>(aAt)); }

// semop on EINTR again; 0 or errno.
int semDo(int aSet, unsigned short aNum, short aOp, short aFlags)
{
    struct sembuf sOp = {.sem_num = aNum, .sem_op = aOp, .sem_flg = aFlags};
    while (semop(aSet, &sOp, 1) != 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

// semop bounded by aWaitMs (again on EINTR); 0, EAGAIN when the time ran out, or errno.
int semWait(int aSet, unsigned short aNum, short aOp, int64_t aWaitMs)
{
    struct sembuf   sOp    = {.sem_num = aNum, .sem_op = aOp, .sem_flg = 0};
    struct timespec sLimit = {.tv_sec = aWaitMs / 1000, .tv_nsec = (aWaitMs % 1000) * 1000000};
    while (semtimedop(aSet, &sOp, 1, &sLimit) != 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

constexpr int64_t kWireWaitMs = 50;  // each wait of a wire, between looks at the stop test

// The pace of a thread that polls an IPCDA channel for its client: it yields between its
// first 4096 looks, then sleeps 200 us between looks. The client's presence (a system
// call) is asked every 256 looks, on every look once it sleeps, and at least every 20 ms,
// since on a busy core a yield may last a time slice or more. (The stop flag is looked at
// on every look.)
class IdlePace {
public:
    // Whether the client's presence is to be asked at this look.
    bool presenceDue()
    {
        const int64_t sNow = nowMs();
        if ((mIdle & 0xFF) != 0 && mIdle < kSpinLooks && sNow < mNextPresenceMs) {
            return false;
        }
        mNextPresenceMs = sNow + kPresenceEveryMs;
        return true;
    }
    // Nothing came: rest before the next look.
    void rest()
    {
        mIdle++;
        if (mIdle < kSpinLooks) {
            sched_yield();
        } else {
            usleep(200);
        }
    }
    // Something came: spin again.
    void reset() { mIdle = 0; }

private:
    static constexpr uint32_t kSpinLooks = 4096;
    static constexpr int64_t  kPresenceEveryMs = 20;
    uint32_t                  mIdle = 0;
    int64_t                   mNextPresenceMs = 0;
};
constexpr uint32_t kBaseTries = 16;  // key bases a server tries before it gives up
// The longest a handshake waits for its client: for its hello and its ready word on the
// socket, and for the client that ended its session on the channel to give it back. As
// long as a login may take, so that a client whose machine keeps it from running for a
// while is still served; a stop ends the wait at once. Each handshake waits on a thread
// of its own: the other clients' handshakes go on meanwhile.
constexpr int64_t kHandshakeWaitMs = 60000;

// Whole transfers on the handshake socket.
bool sendAll(int aSocket, const void *aData, size_t aSize)
{
    return send(aSocket, aData, aSize, MSG_NOSIGNAL) == (ssize_t)aSize;
}

// Waits for the bytes in short waits, giving up once aGiveUp holds or the handshake's
// wait (ending at aEndMs) has passed.
bool recvAll(int aSocket, void *aData, size_t aSize, int64_t aEndMs, const std::function<bool()> &aGiveUp)
{
    size_t sDone = 0;
    while (sDone < aSize) {
        if (aGiveUp() || nowMs() > aEndMs) {
            return false;
        }
        struct pollfd sPoll = {.fd = aSocket, .events = POLLIN, .revents = 0};
        const int     sReady = poll(&sPoll, 1, (int)kWireWaitMs);
        if (sReady < 0 && errno != EINTR) {
            return false;
        }
        if (sReady <= 0) {
            continue;
        }
        ssize_t sCount = recv(aSocket, static_cast<uint8_t *>(aData) + sDone, aSize - sDone, 0);
        if (sCount <= 0) {
            return false;
        }
        sDone += (size_t)sCount;
    }
    return true;
}

std::string queueName(int32_t aChannel) { return "/temp." + std::to_string(aChannel + 1); }

// The reply of a request message: the handshake's answer, the answer of a LOB free
// (which an IPC connection waits for), or the echo.
std::vector<uint8_t> answerIPC(const std::vector<uint8_t> &aRequest)
{
    if (!aRequest.empty() && aRequest[0] == kOpHandshake) {
        return {kOpHandshakeOk, 1, 7, 1, 7, 0};
    }
    if (!aRequest.empty() && (aRequest[0] == kOpIpcLobFree || aRequest[0] == kOpIpcLobFreeAll)) {
        return {(uint8_t)(aRequest[0] + 1)};
    }
    return aRequest;
}

// The reply operations of an IPCDA request (its bytes behind the header space, up to
// and without the closing operation).
std::vector<std::vector<uint8_t>> answerIPCDA(const uint8_t *aData, uint32_t aSize)
{
    std::vector<std::vector<uint8_t>> sOps;
    uint32_t                          sAt = 0;
    while (sAt < aSize) {
        uint8_t sCode = aData[sAt];
        std::vector<uint8_t> sDbReply;
        if (int32_t sTaken = answerIPCDADbRequest(aData + sAt, aSize - sAt, &sDbReply); sTaken > 0) {
            sOps.push_back(std::move(sDbReply));
            sAt += (uint32_t)sTaken;
        } else if (sCode == kOpHandshake && aSize - sAt >= 6) {
            sOps.push_back({kOpHandshakeOk, 1, 7, 1, 7, 0});
            sAt += 6;
        } else if (sCode != kOpLastEnded && aSize - sAt >= 5 && getBE(aData + sAt + 1, 4) <= aSize - sAt - 5) {
            uint32_t sLength = (uint32_t)getBE(aData + sAt + 1, 4);
            sOps.emplace_back(aData + sAt, aData + sAt + 5 + sLength);
            sAt += 5 + sLength;
        } else {
            break;  // the closing operation, or something this server does not know
        }
    }
    return sOps;
}

} // namespace

struct ZephShmServer::Channel {
    int32_t     mIndex  = 0;
    int         mSemSet = -1;
    int32_t     mSemKey = 0;
    bool        mBusy   = false;  // under mMutex
    // Freed before the last reply of a session the client ended (Disconnect): the next
    // handshake waits for that client to give the channel back. Under mMutex.
    bool        mHandedBack = false;
    // Set under mMutex by the handshake that took the channel; joined by the next one that
    // takes it, or by stop().
    std::thread mThread;
    mqd_t       mQueue    = (mqd_t)-1;
    uint32_t    mWriteSeq = 0;
};

// A connection on the handshake socket and the thread that takes it through the
// handshake; mDone is set as the thread ends, so that the accept thread joins it then.
struct ZephShmServer::Handshake {
    std::thread       mThread;
    std::atomic<bool> mDone{false};
};

ZephShmServer::ZephShmServer(ShmSrvConfig aConfig) : mConfig(aConfig) {}

ZephShmServer::~ZephShmServer() { stop(); }

bool ZephShmServer::pastDeadline() const { return mStop || nowMs() > mDeadlineMs; }

int32_t ZephShmServer::candidateBase(uint32_t aTry)
{
    if (aTry == 0 && mConfig.mKeyBase != 0) {
        return mConfig.mKeyBase;
    }
    // The process id and an instance number, the next one at each try.
    const uint32_t sInstance = gInstance.fetch_add(1) & 0xF;
    return (int32_t)((uint32_t)kShmKeyPrefix << 24 | ((uint32_t)getpid() & 0xFFF) << 12 | sInstance << 8);
}

int ZephShmServer::makeAt(int32_t aBase)
{
    const uint64_t n   = (uint64_t)mConfig.mChannels;
    int            sRc = 0;
    // Each object is made new (IPC_EXCL) and noted in the run's ledger; the first that
    // cannot be made names the failure.
    auto sMade = [&](int aId, int32_t aKey, bool aSegment, const char *aWhat) {
        if (aId >= 0) {
            (aSegment ? ipcLedgerNoteSegment : ipcLedgerNoteSet)(aKey, aId, ipcLedgerDir());
        } else if (sRc == 0) {
            sRc    = errno;
            mError = std::string("cannot make ") + aWhat + ": " + strerror(sRc);
        }
        return aId;
    };
    const int32_t sAreaKey = aBase + (mConfig.mIPCDA ? 1 : 0);
    mKeyBase = aBase;
    mAreaId  = sMade(shmget(sAreaKey, n * (kRecordSize + 2ull * kBufferSize), IPC_CREAT | IPC_EXCL | 0600), sAreaKey,
                     true, "the area");
    if (mConfig.mIPCDA && sRc == 0) {
        mDataId = sMade(shmget(aBase + 2, n * mConfig.mDataKB * 1024ull, IPC_CREAT | IPC_EXCL | 0600), aBase + 2, true,
                        "the data area");
    }
    for (int32_t c = 0; c < mConfig.mChannels && sRc == 0; c++) {
        auto sChannel     = std::make_unique<Channel>();
        sChannel->mIndex  = c;
        sChannel->mSemKey = aBase + 0x10 + c;
        sChannel->mSemSet = sMade(semget(sChannel->mSemKey, mConfig.mIPCDA ? 2 : 6, IPC_CREAT | IPC_EXCL | 0600),
                                  sChannel->mSemKey, false, "a semaphore set");
        mChannels.push_back(std::move(sChannel));
    }
    if (sRc != 0) {
        dropObjects();
    }
    return sRc;
}

void ZephShmServer::removeSets()
{
    for (auto &sChannel : mChannels) {
        if (sChannel->mSemSet >= 0) {
            (void)semctl(sChannel->mSemSet, 0, IPC_RMID);
        }
    }
}

void ZephShmServer::dropObjects()
{
    removeSets();
    mChannels.clear();
    for (int *sId : {&mAreaId, &mDataId}) {
        if (*sId >= 0) {
            (void)shmctl(*sId, IPC_RMID, nullptr);
            *sId = -1;
        }
    }
}

bool ZephShmServer::attachAreas()
{
    void *sArea = shmat(mAreaId, nullptr, 0);
    if (sArea == (void *)-1) {
        mError = "cannot attach the area";
        return false;
    }
    mArea = static_cast<uint8_t *>(sArea);
    memset(mArea, 0, (uint64_t)mConfig.mChannels * (kRecordSize + 2ull * kBufferSize));
    if (mConfig.mIPCDA) {
        void *sData = shmat(mDataId, nullptr, 0);
        if (sData == (void *)-1) {
            mError = "cannot attach the data area";
            return false;
        }
        mData = static_cast<uint8_t *>(sData);
    }
    return true;
}

bool ZephShmServer::setSemaphores()
{
    for (auto &sChannel : mChannels) {
        // Every semaphore starts at its full value; the server takes its own with undo,
        // so that its death gives them back and wakes whoever waits on them.
        unsigned short sValues[6] = {1, 1, (unsigned short)mConfig.mSemValue, (unsigned short)mConfig.mSemValue,
                                     (unsigned short)mConfig.mSemValue, (unsigned short)mConfig.mSemValue};
        union {
            int             mVal;
            unsigned short *mArray;
        } sArg;
        sArg.mArray = sValues;
        if (semctl(sChannel->mSemSet, 0, SETALL, sArg) != 0 || semDo(sChannel->mSemSet, kSemServer, -1, SEM_UNDO) != 0) {
            mError = "cannot set the semaphores";
            return false;
        }
        if (!mConfig.mIPCDA && (semDo(sChannel->mSemSet, kSemReply, (short)-mConfig.mSemValue, SEM_UNDO) != 0 ||
                                semDo(sChannel->mSemSet, kSemReqFree, (short)-mConfig.mSemValue, SEM_UNDO) != 0)) {
            mError = "cannot take the semaphores";
            return false;
        }
    }
    return true;
}

bool ZephShmServer::makeObjects()
{
    // A base is taken only when every key the server makes at it is free: an object of
    // another program at any of them sends the server on to the next base.
    int sRc = EEXIST;
    for (uint32_t sTry = 0; sTry < kBaseTries && sRc == EEXIST; sTry++) {
        sRc = makeAt(candidateBase(sTry));
    }
    if (sRc == EEXIST) {
        mError = "no key base with every key free (" + mError + ")";
    }
    return sRc == 0 && attachAreas() && setSemaphores();
}

bool ZephShmServer::start()
{
    mDeadlineMs = mConfig.mLifetimeMs == kSrvNoLifetime ? INT64_MAX : nowMs() + mConfig.mLifetimeMs;
    if (mConfig.mChannels <= 0 || mConfig.mSemValue <= 0 || mConfig.mSemValue > 32767 || !makeObjects()) {
        if (mError.empty()) {
            mError = "bad configuration";
        }
        return false;
    }
    std::string       sTemplate = (std::filesystem::temp_directory_path() / "zephshm-XXXXXX").string();
    std::vector<char> sBuf(sTemplate.begin(), sTemplate.end());
    sBuf.push_back('\0');
    if (mkdtemp(sBuf.data()) == nullptr) {
        mError = "cannot make a temporary directory";
        return false;
    }
    mDir  = sBuf.data();
    mPath = mDir + (mConfig.mIPCDA ? "/ipcda.sock" : "/ipc.sock");
    struct sockaddr_un sAddr = {};
    sAddr.sun_family         = AF_UNIX;
    snprintf(sAddr.sun_path, sizeof(sAddr.sun_path), "%s", mPath.c_str());
    mListen = socket(AF_UNIX, SOCK_STREAM, 0);
    if (mListen < 0 || bind(mListen, reinterpret_cast<struct sockaddr *>(&sAddr), sizeof(sAddr)) != 0 ||
        listen(mListen, 16) != 0) {
        mError = "cannot listen on " + mPath;
        return false;
    }
    mAcceptThread = std::thread([this] { acceptLoop(); });
    return true;
}

void ZephShmServer::stop()
{
    mStop = true;
    if (mAcceptThread.joinable()) {
        mAcceptThread.join();
    }
    removeSets();  // which wakes the thread that waits on one
    for (auto &sChannel : mChannels) {
        if (sChannel->mThread.joinable()) {
            sChannel->mThread.join();
        }
        if (sChannel->mQueue != (mqd_t)-1) {
            (void)mq_close(sChannel->mQueue);
            sChannel->mQueue = (mqd_t)-1;
        }
        if (mConfig.mMessageQ) {
            (void)mq_unlink(queueName(sChannel->mIndex).c_str());
        }
        sChannel->mSemSet = -1;
    }
    for (uint8_t **sAttached : {&mArea, &mData}) {
        if (*sAttached != nullptr) {
            (void)shmdt(*sAttached);
            *sAttached = nullptr;
        }
    }
    dropObjects();
    if (mListen >= 0) {
        (void)close(mListen);
        mListen = -1;
    }
    if (!mDir.empty()) {
        std::error_code sIgnored;
        std::filesystem::remove_all(mDir, sIgnored);
        mDir.clear();
    }
}

void ZephShmServer::vanish()
{
    mStop = true;
    if (mAcceptThread.joinable()) {
        mAcceptThread.join();
    }
    for (auto &sChannel : mChannels) {
        if (sChannel->mThread.joinable()) {
            sChannel->mThread.join();
        }
    }
    // What makeObjects took with undo.
    for (auto &sChannel : mChannels) {
        (void)semDo(sChannel->mSemSet, kSemServer, 1, 0);
        if (!mConfig.mIPCDA) {
            (void)semDo(sChannel->mSemSet, kSemReply, (short)mConfig.mSemValue, 0);
            (void)semDo(sChannel->mSemSet, kSemReqFree, (short)mConfig.mSemValue, 0);
        }
    }
}

void ZephShmServer::acceptLoop()
{
    while (!pastDeadline()) {
        joinHandshakes(false);
        struct pollfd sPoll = {.fd = mListen, .events = POLLIN, .revents = 0};
        if (poll(&sPoll, 1, 50) <= 0) {
            continue;
        }
        int sSocket = accept(mListen, nullptr, nullptr);
        if (sSocket < 0) {
            continue;
        }
        startHandshake(sSocket);
    }
    // Every wait of a handshake looks at the stop test, so each ends at once now: none is
    // left running, and none starts a channel's thread after stop() joined those.
    joinHandshakes(true);
}

// Takes the connection through its handshake on a thread of its own, which closes it at
// the end. Without a thread (the system has none left) the connection is closed at once:
// its client finds the server gone, and the next one is served.
void ZephShmServer::startHandshake(int aSocket)
{
    Handshake *sHandshake = nullptr;
    try {
        sHandshake          = mHandshakes.emplace_back(std::make_unique<Handshake>()).get();
        sHandshake->mThread = std::thread([this, sHandshake, aSocket] {
            handshake(aSocket);
            (void)close(aSocket);
            sHandshake->mDone = true;
        });
        return;
    } catch (const std::exception &) {
        // A bad_alloc or the system_error of a thread the system cannot start.
    }
    if (sHandshake != nullptr) {
        mHandshakes.pop_back();
    }
    (void)close(aSocket);
}

void ZephShmServer::joinHandshakes(bool aAll)
{
    for (auto sIt = mHandshakes.begin(); sIt != mHandshakes.end();) {
        if (aAll || (*sIt)->mDone) {
            (*sIt)->mThread.join();
            sIt = mHandshakes.erase(sIt);
        } else {
            ++sIt;
        }
    }
}

ZephShmServer::Channel *ZephShmServer::takeChannel()
{
    std::lock_guard<std::mutex> sLock(mMutex);
    for (auto &sChannel : mChannels) {
        if (!sChannel->mBusy) {
            sChannel->mBusy = true;
            return sChannel.get();
        }
    }
    return nullptr;
}

void ZephShmServer::closeQueue(Channel *aChannel)
{
    if (aChannel->mQueue != (mqd_t)-1) {
        (void)mq_close(aChannel->mQueue);
        aChannel->mQueue = (mqd_t)-1;
        (void)mq_unlink(queueName(aChannel->mIndex).c_str());
    }
}

void ZephShmServer::release(Channel *aChannel)
{
    closeQueue(aChannel);
    std::lock_guard<std::mutex> sLock(mMutex);
    aChannel->mBusy = false;
}

void ZephShmServer::handBack(Channel *aChannel)
{
    std::lock_guard<std::mutex> sLock(mMutex);
    aChannel->mHandedBack = true;
    aChannel->mBusy       = false;
}

bool ZephShmServer::handedBack(Channel *aChannel)
{
    std::lock_guard<std::mutex> sLock(mMutex);
    return aChannel->mHandedBack;
}

// The client that ended its session on the channel gives its presence back once it has
// read the last reply (or the kernel does, should it die first); until then it may still
// read the buffers and post its semaphores, which the next client's set-up resets.
void ZephShmServer::awaitLastClient(Channel *aChannel)
{
    const int64_t sLimit = nowMs() + kHandshakeWaitMs;
    while (!pastDeadline() && !clientGone(aChannel) && nowMs() < sLimit) {
        usleep(200);
    }
    std::lock_guard<std::mutex> sLock(mMutex);
    aChannel->mHandedBack = false;
}

void ZephShmServer::handshake(int aSocket)
{
    const int32_t n      = mConfig.mChannels;
    const bool    sIPCDA = mConfig.mIPCDA;
    const int64_t sEndMs = nowMs() + kHandshakeWaitMs;
    const std::function<bool()> sStopping = [this] { return pastDeadline(); };
    if (sIPCDA) {
        // "MSG=IPCDA_HELLO;PID=<digits>;" without a terminator, at most 31 bytes.
        std::string sHello;
        char        sByte = 0;
        while (sHello.size() < 31 && recvAll(aSocket, &sByte, 1, sEndMs, sStopping)) {
            sHello.push_back(sByte);
            if (sHello.size() > 20 && sByte == ';') {
                break;
            }
        }
        if (sHello.rfind("MSG=IPCDA_HELLO;PID=", 0) != 0 || sHello.back() != ';') {
            return;
        }
    } else {
        char sHello[9];
        if (!recvAll(aSocket, sHello, sizeof(sHello), sEndMs, sStopping) || memcmp(sHello, "IPC_HELLO", 9) != 0) {
            return;
        }
    }

    Channel *sChannel = takeChannel();
    if (sChannel == nullptr) {
        int32_t sReply[9] = {n, mConfig.mSemValue, 0, 0, 0, 0, 0, 0, 0};
        sReply[sIPCDA ? 6 : 5] = -1;
        (void)sendAll(aSocket, sReply, sIPCDA ? 36 : 24);
        return;
    }
    // A channel taken again: the last client's thread has ended; its semaphores go back
    // to their full values (which also drops what the kernel would undo for that client)
    // and the ticket moves on, so a link still holding the old one stops using it.
    if (sChannel->mThread.joinable()) {
        sChannel->mThread.join();
    }
    if (handedBack(sChannel)) {
        awaitLastClient(sChannel);
    }
    const int sSet = sChannel->mSemSet;
    (void)semctl(sSet, kSemClient, SETVAL, 1);
    // The sign that the server left the last client (tellServerGone) is taken back; the
    // server's own hold, with its undo, stays.
    while (semDo(sSet, kSemServer, -1, IPC_NOWAIT) == 0) {
    }
    if (!sIPCDA) {
        (void)semctl(sSet, kSemRequest, SETVAL, mConfig.mSemValue);
        (void)semctl(sSet, kSemReplyFree, SETVAL, mConfig.mSemValue);
        while (semDo(sSet, kSemReply, -1, IPC_NOWAIT) == 0) {
        }
        while (semDo(sSet, kSemReqFree, -1, IPC_NOWAIT) == 0) {
        }
    }
    uint8_t *sRecord = mArea + (uint64_t)sChannel->mIndex * kRecordSize;
    word<uint32_t>(sRecord).fetch_add(1, std::memory_order_release);
    sChannel->mWriteSeq = 0;

    bool sSent;
    if (sIPCDA) {
        uint8_t *sRead  = channelBuffers(sChannel);
        uint8_t *sWrite = sRead + kBufferSize;
        for (uint8_t *sBuffer : {sRead, sWrite}) {
            word<uint16_t>(sBuffer + kDaCapacityAt).store((uint16_t)kDaCapacity);
            word<uint16_t>(sBuffer + kDaDataSizeAt).store((uint16_t)kHeaderSize);
            word<uint16_t>(sBuffer + kDaCursorAt).store((uint16_t)kHeaderSize);
            word<uint32_t>(sBuffer + kDaOpCountAt).store(0);
            word<uint32_t>(sBuffer + kDaWriteFlagAt).store(0);
        }
        word<uint32_t>(sRead + kDaReadFlagAt).store(2, std::memory_order_release);   // idle
        word<uint32_t>(sWrite + kDaReadFlagAt).store(0, std::memory_order_release);  // free to take
        if (mConfig.mMessageQ) {
            struct mq_attr sAttr = {};
            sAttr.mq_maxmsg      = 10;
            sAttr.mq_msgsize     = 1;
            sChannel->mQueue = mq_open(queueName(sChannel->mIndex).c_str(), O_CREAT | O_WRONLY | O_NONBLOCK, 0600, &sAttr);
            if (sChannel->mQueue != (mqd_t)-1) {
                ipcLedgerNoteQueue(queueName(sChannel->mIndex), sChannel->mQueue);
            }
        }
        int32_t sReply[9] = {n, mConfig.mSemValue, mKeyBase + 1, mKeyBase + 2, sChannel->mSemKey, 0,
                             sChannel->mIndex, (int32_t)mConfig.mDataKB, mConfig.mMessageQ ? 1 : 0};
        char    sReady[11];
        sSent = sendAll(aSocket, sReply, sizeof(sReply)) && recvAll(aSocket, sReady, sizeof(sReady), sEndMs, sStopping) &&
                memcmp(sReady, "IPCDA_READY", 11) == 0;
    } else {
        int32_t sReply[6] = {n, mConfig.mSemValue, mKeyBase, sChannel->mSemKey, 0, sChannel->mIndex};
        char    sReady[9];
        sSent = sendAll(aSocket, sReply, sizeof(sReply)) && recvAll(aSocket, sReady, sizeof(sReady), sEndMs, sStopping) &&
                memcmp(sReady, "IPC_READY", 9) == 0;
        // The client waits once for the reply semaphore before its first request.
        sSent = sSent && semDo(sSet, kSemReply, 1, 0) == 0;
    }
    if (!sSent) {
        release(sChannel);
        return;
    }
    mAccepted++;
    // Set under the mutex, under which the thread frees the channel: the next handshake
    // that takes the channel finds the thread to join, however soon this one ends.
    std::lock_guard<std::mutex> sLock(mMutex);
    sChannel->mThread = std::thread([this, sChannel, sIPCDA] {
        if (mConfig.mServe) {
            serveWire(sChannel);
        } else if (sIPCDA) {
            serveIPCDA(sChannel);
        } else {
            serveIPC(sChannel);
        }
    });
}

void ZephShmServer::serveIPC(Channel *aChannel)
{
    const int            sSet    = aChannel->mSemSet;
    uint8_t             *sServer = channelBuffers(aChannel);
    uint8_t             *sClient = sServer + kBufferSize;
    std::vector<uint8_t> sMessage;
    bool                 sSilent = false;
    auto sClientGone = [&] { return semctl(sSet, kSemClient, GETVAL) != 0; };

    for (;;) {
        if (semDo(sSet, kSemRequest, -1, 0) != 0 || mStop) {
            return;  // the set was removed: the server stops
        }
        if (sClientGone()) {
            break;
        }
        if (sSilent) {
            continue;
        }
        uint32_t sLength = (uint32_t)getBE(sServer + 2, 2);
        uint32_t sSerial = (uint32_t)getBE(sServer + 4, 4);
        if (sServer[0] != 7 || sLength > kMaxPayload) {
            break;  // a client that breaks the framing loses its channel
        }
        const bool sFirst = sMessage.empty();
        sMessage.insert(sMessage.end(), sServer + kHeaderSize, sServer + kHeaderSize + sLength);
        if (sFirst && !sMessage.empty() && sMessage[0] == kSrvOpSilent) {
            sSilent = true;  // neither the next packet nor a reply is taken
            continue;
        }
        if ((sSerial & kLastBit) == 0) {
            (void)semDo(sSet, kSemReqFree, 1, 0);
            continue;
        }
        std::vector<uint8_t> sReply = answerIPC(sMessage);
        sMessage.clear();
        for (size_t sAt = 0; sAt < sReply.size() || sAt == 0;) {
            if (sAt > 0) {
                // The client posts once it has copied a packet that was not the last.
                if (semDo(sSet, kSemReplyFree, -1, 0) != 0) {
                    return;
                }
                if (sClientGone()) {
                    release(aChannel);
                    return;
                }
            }
            uint32_t sChunk = (uint32_t)std::min<size_t>(kMaxPayload, sReply.size() - sAt);
            bool     sLast  = sAt + sChunk >= sReply.size();
            memset(sClient, 0, kHeaderSize);
            sClient[0] = 7;
            putBE(sClient + 2, sChunk, 2);
            putBE(sClient + 4, aChannel->mWriteSeq | (sLast ? kLastBit : 0), 4);
            aChannel->mWriteSeq = (aChannel->mWriteSeq + 1) & ~kLastBit;
            memcpy(sClient + kHeaderSize, sReply.data() + sAt, sChunk);
            (void)semDo(sSet, kSemReply, 1, 0);
            sAt += sChunk;
            if (sLast) {
                break;
            }
        }
    }
    release(aChannel);
}

void ZephShmServer::serveIPCDA(Channel *aChannel)
{
    const int     sSet   = aChannel->mSemSet;
    uint8_t      *sRead  = channelBuffers(aChannel);
    uint8_t      *sWrite = sRead + kBufferSize;
    bool          sSilent = false;
    IdlePace      sPace;

    for (;;) {
        if (mStop) {
            return;
        }
        if (sPace.presenceDue()) {
            int sValue = semctl(sSet, kSemClient, GETVAL);
            if (sValue < 0 || mStop) {
                return;  // the set was removed: the server stops
            }
            if (sValue != 0) {
                break;
            }
        }
        if (sSilent || word<uint32_t>(sWrite + kDaWriteFlagAt).load(std::memory_order_acquire) != 2) {
            sPace.rest();
            continue;
        }
        sPace.reset();
        uint32_t sSize = word<uint16_t>(sWrite + kDaDataSizeAt).load(std::memory_order_acquire);
        if (sSize < kHeaderSize || sSize > kDaCapacity) {
            break;
        }
        std::vector<uint8_t> sRequest(sWrite + kDaDataAt + kHeaderSize, sWrite + kDaDataAt + sSize);
        // The request is taken: the client may fill the buffer again.
        word<uint32_t>(sWrite + kDaOpCountAt).store(0, std::memory_order_relaxed);
        word<uint32_t>(sWrite + kDaWriteFlagAt).store(0, std::memory_order_relaxed);
        word<uint32_t>(sWrite + kDaReadFlagAt).store(0, std::memory_order_release);
        if (!sRequest.empty() && sRequest[0] == kSrvOpSilent) {
            sSilent = true;
            continue;
        }
        // The last reply must have been consumed (the buffer idle) before the next.
        while (word<uint32_t>(sRead + kDaReadFlagAt).load(std::memory_order_acquire) != 2) {
            if (mStop || semctl(sSet, kSemClient, GETVAL) != 0) {
                release(aChannel);
                return;
            }
            sched_yield();
        }
        std::vector<std::vector<uint8_t>> sOps = answerIPCDA(sRequest.data(), (uint32_t)sRequest.size());
        sOps.push_back({kOpLastEnded});
        word<uint16_t>(sRead + kDaDataSizeAt).store((uint16_t)kHeaderSize, std::memory_order_relaxed);
        word<uint32_t>(sRead + kDaOpCountAt).store(0, std::memory_order_relaxed);
        word<uint32_t>(sRead + kDaReadFlagAt).store(0, std::memory_order_release);
        if (aChannel->mQueue != (mqd_t)-1) {
            const char sByte = 1;
            (void)mq_send(aChannel->mQueue, &sByte, 1, 0);
        }
        if (!sRequest.empty() && sRequest[0] == kSrvOpBadSize) {
            word<uint16_t>(sRead + kDaDataSizeAt).store(40000, std::memory_order_release);
            word<uint32_t>(sRead + kDaOpCountAt).fetch_add(1, std::memory_order_release);
            continue;
        }
        // Operation by operation: the client may read each as soon as it is counted.
        uint32_t sAt = kHeaderSize;
        for (const std::vector<uint8_t> &sOp : sOps) {
            if (sAt + sOp.size() > kDaCapacity) {
                break;
            }
            memcpy(sRead + kDaDataAt + sAt, sOp.data(), sOp.size());
            sAt += (uint32_t)sOp.size();
            word<uint16_t>(sRead + kDaDataSizeAt).store((uint16_t)sAt, std::memory_order_release);
            word<uint32_t>(sRead + kDaOpCountAt).fetch_add(1, std::memory_order_release);
        }
    }
    release(aChannel);
}

bool ZephShmServer::clientGone(const Channel *aChannel) const
{
    return semctl(aChannel->mSemSet, kSemClient, GETVAL) != 0;
}

// A client finds the server gone when the server's semaphore stands at 1 or more: posted
// without undo, so that the server's own hold (and what the kernel gives back when it
// dies) is not touched. The IPC client waits for a reply packet first.
uint8_t *ZephShmServer::channelBuffers(const Channel *aChannel) const
{
    return mArea + (uint64_t)mConfig.mChannels * kRecordSize + (uint64_t)aChannel->mIndex * 2 * kBufferSize;
}

void ZephShmServer::tellServerGone(Channel *aChannel)
{
    (void)semDo(aChannel->mSemSet, kSemServer, 1, 0);
    if (!mConfig.mIPCDA) {
        (void)semDo(aChannel->mSemSet, kSemReply, 1, 0);
    }
}

// IPC as a wire: the packets of a message (the 16-byte header and its payload) through the
// channel's two buffers, in turn with the semaphores as serveIPC does.
class ZephShmServer::IpcWire : public SrvWire {
public:
    IpcWire(ZephShmServer &aServer, Channel *aChannel) : mServer(aServer), mChannel(aChannel)
    {
        mServerBuf = aServer.channelBuffers(aChannel);
        mClientBuf = mServerBuf + kBufferSize;
    }

    bool read(std::vector<uint8_t> *aPayload, const std::function<bool()> &aLeaving) override
    {
        aPayload->clear();
        for (;;) {
            int sRc = semWait(mChannel->mSemSet, kSemRequest, -1, kWireWaitMs);
            if (sRc == EAGAIN) {
                if (aLeaving() || mServer.clientGone(mChannel)) {
                    return false;
                }
                continue;
            }
            if (sRc != 0 || mServer.mStop || mServer.clientGone(mChannel)) {
                return false;
            }
            const uint32_t sLength = (uint32_t)getBE(mServerBuf + 2, 2);
            const uint32_t sSerial = (uint32_t)getBE(mServerBuf + 4, 4);
            const uint32_t sFlags  = (uint32_t)getBE(mServerBuf + 8, 2);
            if (mServerBuf[0] != 7 || sLength > kMaxPayload) {
                return false;  // a client that breaks the framing loses its channel
            }
            const uint8_t *sPayload = mServerBuf + kHeaderSize;
            if ((sFlags & 1) != 0) {
                std::vector<uint8_t> sPlain(kMaxPayload);
                uint32_t             sPlainLength = 0;
                if (vqlDecompress(sPayload, sLength, sPlain.data(), (uint32_t)sPlain.size(), &sPlainLength) != 0) {
                    return false;
                }
                aPayload->insert(aPayload->end(), sPlain.begin(), sPlain.begin() + sPlainLength);
            } else {
                aPayload->insert(aPayload->end(), sPayload, sPayload + sLength);
            }
            if ((sSerial & kLastBit) != 0) {
                return true;
            }
            if (!betweenBlocks()) {
                return false;
            }
            (void)semDo(mChannel->mSemSet, kSemReqFree, 1, 0);
        }
    }

    bool send(const std::vector<std::vector<uint8_t>> &aParts, bool aBreakOff) override
    {
        for (size_t i = 0; i < aParts.size(); i++) {
            if (aParts[i].size() > kMaxPayload) {
                return false;
            }
            // The client posts once it has copied a packet that was not the last.
            for (int sRc = i == 0 ? 0 : EAGAIN; sRc != 0;) {
                sRc = semWait(mChannel->mSemSet, kSemReplyFree, -1, kWireWaitMs);
                if ((sRc != 0 && sRc != EAGAIN) || mServer.mStop || mServer.clientGone(mChannel)) {
                    return false;
                }
            }
            const bool sLast = i + 1 == aParts.size() && !aBreakOff;
            memset(mClientBuf, 0, kHeaderSize);
            mClientBuf[0] = 7;
            putBE(mClientBuf + 2, aParts[i].size(), 2);
            putBE(mClientBuf + 4, mChannel->mWriteSeq | (sLast ? kLastBit : 0), 4);
            putBE(mClientBuf + 10, mSessionId, 2);
            mChannel->mWriteSeq = (mChannel->mWriteSeq + 1) & ~kLastBit;
            memcpy(mClientBuf + kHeaderSize, aParts[i].data(), aParts[i].size());
            (void)semDo(mChannel->mSemSet, kSemReply, 1, 0);
            if (aBreakOff) {
                return false;
            }
        }
        return true;
    }

    void    reset() override {}  // the channel's end tells the client (serveWire)
    void    finalReply() override { mServer.handBack(mChannel); }
    void    setSessionId(uint16_t aId) override { mSessionId = aId; }
    int32_t linkImpl() const override { return CMN_LINK_IMPL_IPC; }

private:
    ZephShmServer &mServer;
    Channel       *mChannel;
    uint8_t       *mServerBuf = nullptr;  // the client's requests
    uint8_t       *mClientBuf = nullptr;  // the server's replies
    uint16_t       mSessionId = 0;
};

// IPCDA as a wire: a request is taken in place from the client's write buffer once it is
// marked complete (its operations end with the closing operation, which is not passed
// on); a reply is written in place into the read buffer once the client has consumed
// the last one, its operations followed by the closing one, and counted complete.
class ZephShmServer::IpcdaWire : public SrvWire {
public:
    IpcdaWire(ZephShmServer &aServer, Channel *aChannel) : mServer(aServer), mChannel(aChannel)
    {
        mRead  = aServer.channelBuffers(aChannel);
        mWrite = mRead + kBufferSize;
    }

    // The most reply bytes a message takes: the buffer's data behind the header space,
    // less the closing operation.
    static constexpr size_t kReplyRoom = kDaCapacity - kHeaderSize - 1;

    bool read(std::vector<uint8_t> *aPayload, const std::function<bool()> &aLeaving) override
    {
        aPayload->clear();
        if (!waitFor([&] { return word<uint32_t>(mWrite + kDaWriteFlagAt).load(std::memory_order_acquire) == 2; },
                     aLeaving)) {
            return false;
        }
        const uint32_t sSize = word<uint16_t>(mWrite + kDaDataSizeAt).load(std::memory_order_acquire);
        if (sSize <= kHeaderSize || sSize > kDaCapacity || mWrite[kDaDataAt + sSize - 1] != kOpLastEnded) {
            return false;  // no closing operation: a client that breaks the exchange loses its channel
        }
        aPayload->assign(mWrite + kDaDataAt + kHeaderSize, mWrite + kDaDataAt + sSize - 1);
        // The request is taken: the client may fill the buffer again.
        word<uint32_t>(mWrite + kDaOpCountAt).store(0, std::memory_order_relaxed);
        word<uint32_t>(mWrite + kDaWriteFlagAt).store(0, std::memory_order_relaxed);
        word<uint32_t>(mWrite + kDaReadFlagAt).store(0, std::memory_order_release);
        return true;
    }

    bool send(const std::vector<std::vector<uint8_t>> &aParts, bool aBreakOff) override
    {
        size_t sTotal = 0;
        for (const std::vector<uint8_t> &sPart : aParts) {
            sTotal += sPart.size();
        }
        if (sTotal > kReplyRoom) {
            return false;  // the session keeps its replies within replyLimit()
        }
        // The last reply must have been consumed (the buffer idle) before the next.
        if (!waitFor([&] { return word<uint32_t>(mRead + kDaReadFlagAt).load(std::memory_order_acquire) == 2; },
                     [] { return false; })) {
            return false;
        }
        word<uint16_t>(mRead + kDaDataSizeAt).store((uint16_t)kHeaderSize, std::memory_order_relaxed);
        word<uint32_t>(mRead + kDaOpCountAt).store(0, std::memory_order_relaxed);
        word<uint32_t>(mRead + kDaReadFlagAt).store(0, std::memory_order_release);
        if (mChannel->mQueue != (mqd_t)-1) {
            const char sByte = 1;
            (void)mq_send(mChannel->mQueue, &sByte, 1, 0);
        }
        uint32_t sAt = kHeaderSize;
        for (size_t i = 0; i < aParts.size() && (i == 0 || !aBreakOff); i++) {
            memcpy(mRead + kDaDataAt + sAt, aParts[i].data(), aParts[i].size());
            sAt += (uint32_t)aParts[i].size();
        }
        if (!aBreakOff) {
            mRead[kDaDataAt + sAt++] = kOpLastEnded;
        }
        // Every operation written is complete: the count covers them all at once (each
        // takes a byte at least, so the bytes are as many as the client will look for).
        // A reply broken off counts its first operation only: the rest never comes.
        word<uint16_t>(mRead + kDaDataSizeAt).store((uint16_t)sAt, std::memory_order_release);
        word<uint32_t>(mRead + kDaOpCountAt).store(aBreakOff ? 1 : sAt - kHeaderSize, std::memory_order_release);
        return !aBreakOff;
    }

    void    reset() override {}  // the channel's end tells the client (serveWire)
    void    finalReply() override { mServer.handBack(mChannel); }
    int32_t linkImpl() const override { return CMN_LINK_IMPL_IPCDA; }
    size_t  replyLimit() const override { return kReplyRoom; }

    bool putInline(const std::string &aRows) override
    {
        const uint64_t sPart = (uint64_t)mServer.mConfig.mDataKB * 1024;
        if (mServer.mData == nullptr || sizeof(uint64_t) + aRows.size() > sPart) {
            return false;
        }
        uint8_t       *sAt     = mServer.mData + (uint64_t)mChannel->mIndex * sPart;
        const uint64_t sLength = aRows.size();
        memcpy(sAt, &sLength, sizeof(sLength));
        memcpy(sAt + sizeof(sLength), aRows.data(), aRows.size());
        return true;
    }

private:
    // Polls aReady, spinning first and then sleeping between looks; false when the client
    // or the server leaves first, or aLeaving answers true.
    template <class Ready> bool waitFor(Ready aReady, const std::function<bool()> &aLeaving)
    {
        for (IdlePace sPace;; sPace.rest()) {
            if (aReady()) {
                return true;
            }
            if (mServer.mStop) {
                return false;
            }
            if (sPace.presenceDue() && (mServer.clientGone(mChannel) || aLeaving())) {
                return false;
            }
        }
    }

    ZephShmServer &mServer;
    Channel       *mChannel;
    uint8_t       *mRead  = nullptr;  // the server's replies
    uint8_t       *mWrite = nullptr;  // the client's requests
};

void ZephShmServer::serveWire(Channel *aChannel)
{
    {
        std::unique_ptr<SrvWire> sWire;
        if (mConfig.mIPCDA) {
            sWire = std::make_unique<IpcdaWire>(*this, aChannel);
        } else {
            sWire = std::make_unique<IpcWire>(*this, aChannel);
        }
        mConfig.mServe(*sWire, [this] { return pastDeadline(); });
    }
    // A channel handed back may be another client's already: its semaphores are left alone.
    if (handedBack(aChannel)) {
        closeQueue(aChannel);
        return;
    }
    if (!mStop && semctl(aChannel->mSemSet, kSemClient, GETVAL) == 0) {
        tellServerGone(aChannel);
    }
    release(aChannel);
}

void removeShmObjects(int32_t aKeyBase, int32_t aChannels)
{
    for (int32_t sKey = aKeyBase; sKey < aKeyBase + 3; sKey++) {
        int sId = shmget(sKey, 0, 0);
        if (sId >= 0) {
            (void)shmctl(sId, IPC_RMID, nullptr);
        }
    }
    for (int32_t c = 0; c < aChannels; c++) {
        int sId = semget(aKeyBase + 0x10 + c, 0, 0);
        if (sId >= 0) {
            (void)semctl(sId, 0, IPC_RMID);
        }
        (void)mq_unlink(queueName(c).c_str());
    }
}

ShmServerProcess::~ShmServerProcess()
{
    if (mPid > 0) {
        kill();
    }
}

bool ShmServerProcess::start(const std::string &aProgram, const std::vector<std::string> &aArgs, int32_t aChannels)
{
    // Should the test die first, the server ends (and removes its objects) with it.
    int sOutput = -1;
    mPid = zephSpawnProgram(aProgram, aArgs, &sOutput);
    if (mPid < 0) {
        return false;
    }
    mChannels = aChannels;
    // One line: "path <socket file> base <key base>".
    std::string sLine;
    char        sByte = 0;
    while (read(sOutput, &sByte, 1) == 1 && sByte != '\n') {
        sLine.push_back(sByte);
    }
    (void)close(sOutput);
    char     sPath[256] = "";
    unsigned sBase      = 0;
    if (sscanf(sLine.c_str(), "path %255s base %x", sPath, &sBase) != 2) {
        kill();
        return false;
    }
    mPath    = sPath;
    mKeyBase = (int32_t)sBase;
    return true;
}

void ShmServerProcess::kill()
{
    if (mPid <= 0) {
        return;
    }
    (void)::kill(mPid, SIGKILL);
    int sStatus = 0;
    (void)waitpid(mPid, &sStatus, 0);
    mPid = -1;
    if (mKeyBase != 0) {
        removeShmObjects(mKeyBase, mChannels);
    }
    if (!mPath.empty()) {
        std::error_code sIgnored;
        std::filesystem::remove_all(std::filesystem::path(mPath).parent_path(), sIgnored);
    }
}

int ShmServerProcess::stop()
{
    if (mPid <= 0) {
        return -1;
    }
    (void)::kill(mPid, SIGTERM);
    int sStatus = 0;
    (void)waitpid(mPid, &sStatus, 0);
    mPid = -1;
    return WIFEXITED(sStatus) ? WEXITSTATUS(sStatus) : -1;
}

} // namespace zeph::test
