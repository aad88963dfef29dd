// A loopback test server that speaks the server's side of the wire protocol, built on the
// communication layer's own listening links, peer links and packet framing. Test support
// only: never part of the product library.
//
// The server listens on 127.0.0.1, ::1 or a socket file in a temporary directory it makes
// itself, on a port the system picks, unless its configuration names the host, the port
// or the socket file; it runs the same script on every connection it accepts, one
// thread per connection, joined as soon as its connection ends, so a long run keeps only
// its live connections' threads. A connection that gets no thread (the system has none
// left) is refused: its handshake is answered with mRefusal when one is set, and it is
// closed; the server goes on serving. The accept thread waits for that handshake beside
// the next connections, so a refused client that keeps silent holds up no other. A
// script is a list of steps: each
// reads one request message (checking the framing rules as it goes), compares its first
// operation code with the one expected, and answers with one reply message built from the
// step's operation bytes, split into blocks and compressed when asked. A step can also
// misbehave on purpose. Whatever the client did wrong is recorded as a fault, for the
// test to look at. The server stops by itself after its lifetime when one is set (by
// default none: a test's outcome must not depend on how fast the machine runs it), and
// stop() (or the destructor) ends it at once.
//
// The layer must be started (shared LOCAL pool and messages) before start().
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

#include "cm/cmi/cmi.h"

namespace zeph::test {

// IB listens on 127.0.0.1 over the loaded rsocket library (a test stand-in here). TLS
// listens on 127.0.0.1 as TCP4 does and speaks TLS over each connection through the
// configuration's layer, which it requires (an SrvTlsLayer of zephsrv_tls.h, the only
// part that links OpenSSL). IPC and IPCDA are the shared-memory links, which
// ZephShmServer serves (zephsrv_ipc.h), not this server.
enum class SrvTransport { TCP4, TCP6, UNIX, IB, TLS, IPC, IPCDA };

// How a step departs from the rules on purpose.
enum class SrvMisbehave {
    None,
    CloseAtOnce,        // close before reading anything
    CloseAfterRequest,  // read the request, close without a reply
    CloseMidReply,      // send the reply's first block as not last, then close
    TruncatedBlock,     // send a header and only part of its payload, then close
    WrongSequence,      // the reply's first block carries the wrong sequence number
    Silence,            // read the request and answer nothing until the client leaves
    ResetWhileReading,  // read the request's first block, then reset the connection
    OtherLayout,        // frame the reply's blocks in the older header layout (sign 6)
    NotLastBlock,       // leave the last-block bit off the reply's last block, then go on
    Trickle,            // send the reply a byte at a time, mTrickleMs apart
};

struct SrvMessage;

struct SrvStep {
    int32_t              mExpectOp = -1;   // first operation code of the request; -1 any
    std::vector<uint8_t> mReply;           // the reply message's operation bytes
    SrvMisbehave         mMisbehave = SrvMisbehave::None;
    bool                 mCompress  = false;
    uint32_t             mBlockPayload = 32752;  // most reply bytes in one block
    int64_t              mTrickleMs    = 100;    // the pause between bytes of Trickle
    // When set, the reply is made from the request instead of taken from mReply: the
    // place where a step reads what the client asked (a statement, a fetch size).
    std::function<std::vector<uint8_t>(const SrvMessage &aRequest)> mAnswer;

    // The handshake answers: accept (73), or refuse with the server's error.
    static SrvStep acceptHandshake();
    static SrvStep refuseHandshake(uint32_t aCode, const std::string &aMessage);
    // Answer the handshake with another operation.
    static SrvStep answerHandshakeWith(uint8_t aOp);
    static SrvStep handshakeThen(SrvMisbehave aMisbehave);
};

// One request message as it arrived, decompressed and joined.
struct SrvMessage {
    std::vector<uint8_t> mPayload;
    uint32_t             mBlocks = 0;
    bool                 mCompressed = false;  // some block of it came compressed
};

// A layer between the server and each connection it accepts (TLS, say). wrap runs in
// the connection's thread before the script and may refuse the connection (the script
// is then skipped); unwrap runs before the link is freed. The script, its framing checks
// and its faults run unchanged over the layer.
class SrvLayer {
public:
    virtual ~SrvLayer() = default;
    virtual bool    wrap(cmiLink *aLink)   = 0;
    virtual void    unwrap(cmiLink *aLink) = 0;
    virtual int32_t clientLinkImpl() const = 0;  // the link kind a client connects with
    // Completes the client's connect argument (host and port are set already).
    virtual void fillConnectArg(cmiConnectArg *aArg) const = 0;
};

// One connection's request and reply messages, whatever carries them (a peer link of the
// communication layer, a shared-memory channel): what the SQL mode reads and answers.
class SrvWire {
public:
    virtual ~SrvWire() = default;
    // One request message's operations. False when the client left, the framing broke or
    // aLeaving answered true while waiting.
    virtual bool read(std::vector<uint8_t> *aPayload, const std::function<bool()> &aLeaving) = 0;
    // One reply message from the parts the reply writer cut (each at most 32752 bytes);
    // with aBreakOff only its first part goes, unmarked as the last, and false is returned.
    virtual bool send(const std::vector<std::vector<uint8_t>> &aParts, bool aBreakOff) = 0;
    virtual void reset() = 0;  // ends the connection abruptly instead of answering
    // Ends a session the server closes (dropped, or idle too long) as a server closes it;
    // over TLS the close notice goes first. Links with nothing to say on leaving keep the default.
    virtual void close() {}
    // The session ends with the reply about to be sent (the client said Disconnect): a link
    // of channels frees the client's before the client can read that reply, so that the
    // client's next connect finds it free.
    virtual void finalReply() {}
    virtual void setSessionId(uint16_t aId) { (void)aId; }
    // The link kind as the client knows it (CMN_LINK_IMPL_*): IPC and IPCDA change replies.
    virtual int32_t linkImpl() const = 0;
    // The most reply bytes the link takes in one message; 0 no limit.
    virtual size_t replyLimit() const { return 0; }
    // IPCDA: puts a simple query's rows where the client reads them in place, the channel's
    // part of the simple-query data area (their length first, 8 bytes in the host's
    // order); false when the link has no such area or they do not fit it.
    virtual bool putInline(const std::string &aRows) { (void)aRows; return false; }
    // What read() does between two blocks of one request message: aHold may keep the
    // wire from reading on (a stopped server takes no more of a long request, and the
    // client's sends then wait); read() fails when it answers false.
    void holdBetweenBlocks(std::function<bool()> aHold) { mHold = std::move(aHold); }

protected:
    bool betweenBlocks() const { return !mHold || mHold(); }

private:
    std::function<bool()> mHold;
};

// A lifetime that never ends: the server runs until stop().
constexpr int64_t kSrvNoLifetime = -1;

// How long waitEnded waits unless told otherwise.
constexpr int64_t kSrvEndedWaitMs = 120000;

struct SrvConfig {
    SrvTransport              mTransport = SrvTransport::TCP4;
    std::vector<SrvStep>      mScript;
    int64_t                   mLifetimeMs = kSrvNoLifetime;  // or stops by itself after this
    uint16_t                  mPort = 0;            // TCP port to listen on; 0 lets the system pick
    std::string               mHost;                // TCP address to listen on; "" the transport's loopback
    std::string               mPath;                // UNIX socket file; "" one in a new temporary directory
    uint32_t                  mBacklog = 16;        // connections the listener queues
    std::shared_ptr<SrvLayer> mLayer;               // none: the connection as accepted
    // When set, serves each accepted connection instead of the script (the SQL mode does):
    // called on the connection's thread with its link and a test of whether to stop.
    std::function<void(cmiLink *aLink, const std::function<bool()> &aStopping)> mServe;
    // The reply operation bytes that answer the handshake of a connection the server
    // cannot serve (no thread to be had); empty closes it without a word.
    std::vector<uint8_t> mRefusal;
    // A test's hook: when it answers true, the next connection's thread fails to start
    // as when the system has none left.
    std::function<bool()> mThreadFails;
};

class ZephServer {
public:
    explicit ZephServer(SrvConfig aConfig);
    ~ZephServer();
    ZephServer(const ZephServer &) = delete;
    ZephServer &operator=(const ZephServer &) = delete;

    // Listens and starts accepting. False when the transport cannot be had here (no
    // IPv6 loopback, say); the reason is in error().
    bool start();
    void stop();

    // The connect argument that reaches this server, and the link kind for it.
    cmiConnectArg connectArg() const;
    int32_t       linkImpl() const;
    int32_t       listenImpl() const;  // the listening link's kind (a layer runs over it)
    uint16_t      port() const { return mPort; }
    const std::string &path() const { return mPath; }
    const std::string &error() const { return mError; }

    // Connections accepted so far (refused ones too), and what each sent (script mode;
    // nothing is kept for mServe's connections, which keep their own records).
    size_t                  connectionCount() const;
    // Whether the server has stopped taking connections (its lifetime ended, or stop()).
    bool acceptEnded() const { return mAcceptEnded.load(); }
    std::vector<SrvMessage> received(size_t aConnection) const;
    // Waits until aCount connections have ended (closed by either side), for at most
    // aTimeoutMs: by default two minutes, far beyond what an ending takes on a loaded
    // machine, so that only a connection that does not end runs out of it.
    bool waitEnded(size_t aCount, int64_t aTimeoutMs = kSrvEndedWaitMs) const;
    // Breaches of the framing rules the client made, as text; empty when none.
    std::vector<std::string> faults() const;

private:
    struct Connection;
    struct Refusal;
    void acceptLoop();
    void startConnection(cmiLink *aLink);
    void refuse(cmiLink *aLink);
    // Answers the refused connections whose first request has come, and drops those that
    // left or waited too long; waits for none of them.
    void answerRefused();
    bool refusalEnded(Refusal *aRefusal);  // answered, gone or out of time
    void countEnded();
    void joinEnded();
    std::vector<SrvMessage> *receivedOf(const Connection *aConnection);  // under mMutex
    void serve(Connection *aConnection);
    void converse(Connection *aConnection);
    void fault(const std::string &aText);
    // Sends aBytes one at a time, aPauseMs apart; false when the client has gone or the
    // server stops.
    bool trickle(cmiLink *aLink, const uint8_t *aBytes, size_t aSize, int64_t aPauseMs);
    bool pastDeadline() const;

    SrvConfig                 mConfig;
    cmiLink                  *mListen = nullptr;
    uint16_t                  mPort   = 0;
    std::string               mDir;
    std::string               mPath;
    std::string               mHost;
    std::string               mError;
    int64_t                   mDeadlineMs = 0;
    std::atomic<bool>         mStop{false};
    std::atomic<bool>         mAcceptEnded{false};
    std::thread               mAcceptThread;
    // Guards mLive's records' mEnded, mReceived, mAccepted, mEnded and mFaults. Only the
    // accept thread (and stop(), once it has ended) adds to mLive or takes from it.
    mutable std::mutex        mMutex;
    std::list<std::unique_ptr<Connection>> mLive;  // connections whose thread is not joined yet
    // Refused connections waiting for their first request: the accept thread's alone, and
    // empty once it has ended.
    std::list<std::unique_ptr<Refusal>> mRefused;
    std::vector<std::vector<SrvMessage>>   mReceived;  // by connection index, in script mode
    size_t                    mAccepted = 0;
    size_t                    mEnded    = 0;
    std::vector<std::string>  mFaults;
};

// Starts aProgram with aArgs in a child process that gets SIGTERM should the caller die
// first, with its standard output on a pipe: the child's pid (-1 on failure) and the
// pipe's read end in *aOutput, which the caller closes.
pid_t zephSpawnProgram(const std::string &aProgram, const std::vector<std::string> &aArgs, int *aOutput);

// Reads aLines lines (without their line ends) from aOutput and closes it: fewer when the
// output ends first, an unfinished last line left out.
std::vector<std::string> zephReadLines(int aOutput, size_t aLines);

} // namespace zeph::test
