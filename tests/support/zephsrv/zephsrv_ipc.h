// The server's side of the shared-memory links, for tests and benchmarks: the IPC link
// (packets through a channel's two buffers, ordered by the channel's six semaphores) and
// the IPCDA link (requests and replies written in place in the channel's buffers, with
// atomic counters and flags, and an optional message queue per channel).
//
// The server makes its socket file in a temporary directory of its own, and its areas
// and semaphore sets under fresh keys: base + 0 the IPC area, base + 1 and base + 2 the
// IPCDA channel and data areas, base + 0x10 + c channel c's semaphore set. It takes a
// base only when every one of those keys is free there, else it tries the next. It answers
// the hellos on its socket, each connection's on a thread of its own, so that a client
// silent there (before its hello or its ready word) holds up only itself; takes its own
// semaphores with undo (so the kernel tells a waiting client when the server dies); and
// serves each channel from a thread of its own. A channel is free again once its client
// is gone (its presence given back by the client or, at its death, by the kernel) or, in
// the SQL mode, as soon as the client said Disconnect: before that reply goes out, so
// that the client's next connect finds it; the next handshake on it first waits for that
// client to give it back. It addresses the shared data by offset in its own mapping
// only. stop() (and the destructor) removes every segment, set and queue it made; after a
// server process was killed, removeShmObjects does the same from outside.
//
// What it answers, by the request's first operation code:
//   72          the handshake: accepted (73 and its five bytes);
//   56, 58 (IPC) LobFree and LobFreeAll: LobFreeResult (57) and LobFreeAllResult (59);
//   kSrvOpSilent nothing at all: the server stops reading the channel (a request of
//               several packets then blocks its sender), until the client leaves;
//   kSrvOpBadSize (IPCDA) a reply whose data size lies beyond the buffer;
//   45, 81 (IPCDA) the driver's Transaction and PropertySetV2 requests, each answered
//               in turn: a commit with TransactionResult (46), a rollback refused with
//               an ErrorResult (kSrvRollbackRefusalCode, kSrvRollbackRefusal), a
//               property with PropertySetResult (11);
//   anything else: the request's operations echoed back. On IPC the whole message is
//               echoed, in packets of at most 32752 bytes; on IPCDA each echo operation
//               [code][u32 length][bytes] (kSrvOpEcho, or any code the test wants
//               back) becomes one counted reply operation.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/zephsrv/zephsrv.h"

namespace zeph::test {

// Operation codes of the test conversation (db codes no other test gives a meaning).
constexpr uint8_t kSrvOpEcho    = 2;
constexpr uint8_t kSrvOpSilent  = 3;
constexpr uint8_t kSrvOpBadSize = 4;
// IPC: the LOB frees a client of that link waits for (each answered by the next code).
constexpr uint8_t kOpIpcLobFree    = 56;
constexpr uint8_t kOpIpcLobFreeAll = 58;

constexpr int32_t kShmKeyPrefix = 0x5C;  // top byte of every key the server makes

// IPCDA: the refusal of a Transaction rollback.
constexpr uint32_t   kSrvRollbackRefusalCode = 0x4134F000u;
constexpr const char kSrvRollbackRefusal[]   = "rollback refused by the test server";

// IPCDA: the answer of one driver request at aData (Transaction, PropertySetV2,
// XaOperation, XaTransaction or ShardPrepare) into *aReply; the request's size, or 0 when the operation
// is not one of them or is cut off.
int32_t answerIPCDADbRequest(const uint8_t *aData, uint32_t aSize, std::vector<uint8_t> *aReply);

struct ShmSrvConfig {
    bool     mIPCDA      = false;
    int32_t  mChannels   = 2;
    int32_t  mSemValue   = 3;      // N of the handshake
    uint32_t mDataKB     = 64;     // IPCDA: each channel's part of the (simple-query) data area
    bool     mMessageQ   = false;  // IPCDA: ask clients to wait on "/temp.<channel + 1>"
    int64_t  mLifetimeMs = kSrvNoLifetime;  // or stops by itself after this
    // The first key base to try (a server started again on the keys of its last start, as
    // a server restarted on its key file is); 0: one of this process's. A base with any
    // key taken sends the server on to the next.
    int32_t  mKeyBase    = 0;
    // When set, serves each client's channel instead of the answers above (the SQL mode
    // does): called on the channel's thread with the channel as a wire and a test of
    // whether the server stops. When it returns while the client is still there, the
    // client is told that the server has gone, and the channel is free again.
    std::function<void(SrvWire &aWire, const std::function<bool()> &aStopping)> mServe;
};

class ZephShmServer {
public:
    explicit ZephShmServer(ShmSrvConfig aConfig);
    ~ZephShmServer();
    ZephShmServer(const ZephShmServer &) = delete;
    ZephShmServer &operator=(const ZephShmServer &) = delete;

    bool start();  // false with error() when the objects or the socket cannot be made
    void stop();
    // Stops serving as a killed server process stops: every thread ends without a word to
    // the clients, and each channel's semaphores get back what the server held with undo,
    // as the system gives it back for a process that dies. The objects stay until stop().
    void vanish();
    bool pastDeadline() const;

    const std::string &path() const { return mPath; }
    const std::string &error() const { return mError; }
    int32_t            keyBase() const { return mKeyBase; }
    size_t             acceptCount() const { return mAccepted.load(); }  // channels handed out so far

private:
    struct Channel;
    class IpcWire;
    class IpcdaWire;
    void serveWire(Channel *aChannel);
    bool clientGone(const Channel *aChannel) const;
    // The first of the channel's two buffers in the area; the second follows it.
    uint8_t *channelBuffers(const Channel *aChannel) const;
    void tellServerGone(Channel *aChannel);
    bool makeObjects();
    int32_t candidateBase(uint32_t aTry);
    // Makes every object at aBase or none: 0, EEXIST when a key is taken, or the errno.
    int  makeAt(int32_t aBase);
    void removeSets();
    void dropObjects();  // removes the areas and sets made, nothing attached or running
    bool attachAreas();
    bool setSemaphores();
    struct Handshake;
    void acceptLoop();
    void startHandshake(int aSocket);
    void joinHandshakes(bool aAll);  // those that ended, or every one
    void handshake(int aSocket);
    void serveIPC(Channel *aChannel);
    void serveIPCDA(Channel *aChannel);
    void release(Channel *aChannel);
    void closeQueue(Channel *aChannel);
    // A session the client ended: the channel is free before its last reply goes out.
    void handBack(Channel *aChannel);
    bool handedBack(Channel *aChannel);
    void awaitLastClient(Channel *aChannel);
    Channel *takeChannel();

    ShmSrvConfig mConfig;
    int32_t      mKeyBase   = 0;
    int          mListen    = -1;
    int          mAreaId    = -1;  // IPC area or IPCDA channel area
    int          mDataId    = -1;  // IPCDA data area
    uint8_t     *mArea      = nullptr;
    uint8_t     *mData      = nullptr;  // the IPCDA data area, attached
    std::string  mDir;
    std::string  mPath;
    std::string  mError;
    int64_t      mDeadlineMs = 0;
    std::atomic<bool> mStop{false};
    std::atomic<size_t> mAccepted{0};
    std::thread  mAcceptThread;
    // The handshakes under way or ended but not joined yet: only the accept thread adds
    // to the list or takes from it, and it joins every one before it ends.
    std::list<std::unique_ptr<Handshake>> mHandshakes;
    // Guards the channels' mBusy and mHandedBack flags, which concurrent handshakes and
    // the channels' threads read and set, and the setting of a channel's mThread.
    std::mutex   mMutex;
    std::vector<std::unique_ptr<Channel>> mChannels;
};

// Removes every object a server of this key base made, and the queues of its channels.
void removeShmObjects(int32_t aKeyBase, int32_t aChannels);

// The lifetime (--lifetime, in ms) a test gives the server program it starts: past any
// test's time limit, however slowly a busy machine runs the test, since a server that
// ended by its lifetime while a test waits on it reads as a server that died. The server
// ends with the test's process in any case.
constexpr const char *kSrvProgramLifetimeMs = "3600000";

// A server running as a program of its own (zephsrv_server --ipc or --ipcda), started
// and ended by its process id. kill() ends it with SIGKILL and removes what it left.
class ShmServerProcess {
public:
    ShmServerProcess() = default;
    ~ShmServerProcess();
    // aArgs follow the program name; true once the server printed where it listens.
    bool start(const std::string &aProgram, const std::vector<std::string> &aArgs, int32_t aChannels);
    void kill();
    // Ends it orderly (SIGTERM), so that it removes its objects itself; its exit code.
    int  stop();
    const std::string &path() const { return mPath; }
    int32_t            keyBase() const { return mKeyBase; }
    pid_t              pid() const { return mPid; }

private:
    pid_t       mPid      = -1;
    int32_t     mKeyBase  = 0;
    int32_t     mChannels = 0;
    std::string mPath;
};

} // namespace zeph::test
