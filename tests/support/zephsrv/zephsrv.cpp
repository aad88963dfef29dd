// The loopback test server.
#include "support/zephsrv/zephsrv.h"

#include <arpa/inet.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "cm/cme/cme.h"
#include "cm/cmp/cmp.h"
#include "core/vql/vql.h"

namespace zeph::test {

namespace {

// Both the accept loop and a conversation's reads wait in slices of 50 ms, so a stop or the
// deadline is noticed within about that time even when no client does anything.
constexpr int64_t  kPollUs        = 50000;  // each wait, between looks at the stop flag
constexpr uint8_t  kOpErrorResult = 1;
constexpr uint8_t  kOpHandshake   = 72;
constexpr uint8_t  kOpHandshakeOk = 73;
// A block holds its header as well, so a payload can fill just what the header leaves. A reply one
// byte longer than this goes out as two blocks.
constexpr uint32_t kMaxPayload    = CMB_BLOCK_DEFAULT_SIZE - CMP_HEADER_SIZE;
// How long a refused connection's first request is waited for: as long as a login may
// take, so that a client its machine keeps from running for a while still reads the
// refusal; a stop ends the wait at once.
constexpr int64_t kRefuseWaitMs = 60000;

// The steady clock keeps deadlines right when the system time is changed during a test.
int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Appends the low aBytes bytes of aValue, highest first: 0x1234 in 4 bytes gives 00 00 12 34.
// Bytes above that width are dropped, so the caller picks a width that holds the value.
void putBE(std::vector<uint8_t> *aOut, uint64_t aValue, int aBytes)
{
    for (int i = aBytes - 1; i >= 0; i--) {
        aOut->push_back((uint8_t)(aValue >> (8 * i)));
    }
}

// An unchecked downcast, used here on accepted links and not on the listener, which is allocated
// as another link type.
cmnLinkPeer *peerOf(cmiLink *aLink) { return static_cast<cmnLinkPeer *>(aLink); }

// Works for the listener and for accepted links alike; -1 means the link has no socket at the
// moment, which converse() tests before it shuts one down.
int fdOf(cmiLink *aLink)
{
    void *sSocket = nullptr;
    if (aLink->mOp->mGetSocket(aLink, &sSocket) != 0 || sSocket == nullptr) {
        return -1;
    }
    // An InfiniBand link's socket is the library's descriptor; the stand-in's is a
    // kernel descriptor, which is all this server asks of it.
    if (aLink->mImpl == CMN_LINK_IMPL_IB) {
        return *static_cast<int32_t *>(sSocket);
    }
    return static_cast<vqpSock *>(sSocket)->mHandle;
}

// Holds one block of the link's pool for a scope. Receiving gets the address of mBlock, so the
// destructor gives back whichever block it points to by then. The link must outlive this object,
// and a copy would give the same block back twice.
struct SrvBlock {
    cmnLinkPeer *mLink;
    cmbBlock    *mBlock = nullptr;
    explicit SrvBlock(cmnLinkPeer *aLink) : mLink(aLink) { (void)aLink->mPeerOp->mAllocBlock(aLink, &mBlock); }
    ~SrvBlock()
    {
        if (mBlock != nullptr) {
            (void)mLink->mPeerOp->mFreeBlock(mLink, mBlock);
        }
    }
};

} // namespace

// After the operation byte the reply carries the same five bytes that converse() requires in the
// client's handshake request.
SrvStep SrvStep::acceptHandshake()
{
    SrvStep sStep;
    sStep.mExpectOp = kOpHandshake;
    sStep.mReply    = {kOpHandshakeOk, 1, 7, 1, 7, 0};
    return sStep;
}

SrvStep SrvStep::refuseHandshake(uint32_t aCode, const std::string &aMessage)
{
    // The layout is the error operation, the operation refused, four zero bytes, the code in four
    // bytes, the message length in two, then the message. Code 0x21011011 with "no" gives 01 48 00
    // 00 00 00 21 01 10 11 00 02 6E 6F. The length field limits the message to 65535 bytes.
    SrvStep sStep;
    sStep.mExpectOp = kOpHandshake;
    sStep.mReply    = {kOpErrorResult, kOpHandshake};
    putBE(&sStep.mReply, 0, 4);
    putBE(&sStep.mReply, aCode, 4);
    putBE(&sStep.mReply, aMessage.size(), 2);
    sStep.mReply.insert(sStep.mReply.end(), aMessage.begin(), aMessage.end());
    return sStep;
}

// Only the operation byte differs from a good reply, so a client that turns it down does so for
// that byte alone.
SrvStep SrvStep::answerHandshakeWith(uint8_t aOp)
{
    SrvStep sStep   = acceptHandshake();
    sStep.mReply[0] = aOp;
    return sStep;
}

// The misbehaviour belongs to the handshake step itself: it strikes while the handshake is read or
// answered, not at a later request.
SrvStep SrvStep::handshakeThen(SrvMisbehave aMisbehave)
{
    SrvStep sStep    = acceptHandshake();
    sStep.mMisbehave = aMisbehave;
    return sStep;
}

// Made by the accept thread and kept in mLive until its thread is joined, since destroying a
// std::thread that is still joinable ends the program. The sequence numbers belong to the
// connection's own thread; mEnded is written and read under mMutex while the accept thread runs.
struct ZephServer::Connection {
    size_t                  mIndex = 0;  // in the order of accepting, from 0
    cmiLink                *mLink  = nullptr;
    std::thread             mThread;
    uint32_t                mReadSeq  = 0;  // next sequence number the client must send
    uint32_t                mWriteSeq = 0;  // next one the server sends
    bool                    mEnded    = false;
};

// A refused connection waiting for its first request, and the block that request is read
// into. The link is freed when the record goes, after the block, which goes back to the
// link's pool.
struct ZephServer::Refusal {
    // A member of its own, because the body of a destructor of Refusal would run before mBlock is
    // destroyed and so free the link while its block was still out.
    struct Owner {
        cmiLink *mLink;
        ~Owner() { (void)cmiFreeLink(mLink); }
    };
    explicit Refusal(cmiLink *aLink) : mOwner{aLink}, mBlock(peerOf(aLink))
    {
        if (mBlock.mBlock != nullptr) {
            mBlock.mBlock->mDataSize = 0;
            mBlock.mBlock->mCursor   = 0;
        }
    }
    Owner         mOwner;  // before mBlock: goes after it
    SrvBlock      mBlock;
    const int64_t mEndMs = nowMs() + kRefuseWaitMs;
};

ZephServer::ZephServer(SrvConfig aConfig) : mConfig(std::move(aConfig)) {}

ZephServer::~ZephServer() { stop(); }

// Allocates the listener, binds it, learns the port and starts the accept thread, in that order.
// On failure mError says why, and what was made so far (the listener, the temporary directory)
// stays until stop() or the destructor clears it away.
bool ZephServer::start()
{
    // With INT64_MAX as the deadline, the comparison in pastDeadline() can never come true, so
    // only stop() ends the server.
    mDeadlineMs        = mConfig.mLifetimeMs == kSrvNoLifetime ? INT64_MAX : nowMs() + mConfig.mLifetimeMs;
    const bool sIsUnix = mConfig.mTransport == SrvTransport::UNIX;
    if (mConfig.mTransport == SrvTransport::IPC || mConfig.mTransport == SrvTransport::IPCDA) {
        mError = "the shared-memory links have a server of their own";
        return false;
    }
    // listenImpl() gives TLS an ordinary TCP listener; the TLS part comes from the layer's wrap()
    // in serve(), so there is nothing to speak it without a layer.
    if (mConfig.mTransport == SrvTransport::TLS && mConfig.mLayer == nullptr) {
        mError = "a TLS listener needs its TLS layer";
        return false;
    }
    if (cmiAllocLink(&mListen, CMN_LINK_TYPE_LISTEN, listenImpl()) != 0) {
        mError = vqiGetErrorMgr()->mErrorMessage;
        return false;
    }
    cmiListenArg sArg{};
    if (sIsUnix && !mConfig.mPath.empty()) {
        mPath                = mConfig.mPath;
        sArg.mUNIX.mFilePath = mPath.c_str();
        sArg.mUNIX.mBacklog  = mConfig.mBacklog;
    } else if (sIsUnix) {
        std::string       sTemplate = (std::filesystem::temp_directory_path() / "zephsrv-XXXXXX").string();
        // mkdtemp writes the final name over the X characters, so it needs a writable,
        // null-terminated buffer.
        std::vector<char> sBuf(sTemplate.begin(), sTemplate.end());
        sBuf.push_back('\0');
        if (mkdtemp(sBuf.data()) == nullptr) {
            mError = "cannot make a temporary directory";
            return false;
        }
        // A non-empty mDir also tells stop() that the directory is the server's own and may be
        // removed with all it holds.
        mDir                 = sBuf.data();
        mPath                = mDir + "/zephsrv.sock";
        sArg.mUNIX.mFilePath = mPath.c_str();
        sArg.mUNIX.mBacklog  = mConfig.mBacklog;
    } else {
        // The address serves twice: the listener binds to it and connectArg() hands it to clients.
        // Without a configured host it is the loopback address of the chosen IP version.
        mHost = !mConfig.mHost.empty() ? mConfig.mHost : mConfig.mTransport == SrvTransport::TCP6 ? "::1" : "127.0.0.1";
        sArg.mTCP.mPort      = mConfig.mPort;
        sArg.mTCP.mBacklog   = mConfig.mBacklog;
        sArg.mTCP.mIPv6      = mConfig.mTransport == SrvTransport::TCP6 ? 2 : 0;
        sArg.mTCP.mBindAddr  = mHost.c_str();
    }
    if (cmiListenLink(mListen, &sArg) != 0) {
        mError = vqiGetErrorMgr()->mErrorMessage;
        return false;
    }
    if (!sIsUnix) {
        // The port is read back from the socket, so mPort is right also when the kernel chose it.
        // sockaddr_storage has room for either address family, and ss_family tells which one was
        // filled in.
        struct sockaddr_storage sAddr;
        socklen_t               sLen = sizeof(sAddr);
        if (getsockname(fdOf(mListen), reinterpret_cast<struct sockaddr *>(&sAddr), &sLen) != 0) {
            mError = "getsockname";
            return false;
        }
        mPort = ntohs(sAddr.ss_family == AF_INET ? reinterpret_cast<struct sockaddr_in *>(&sAddr)->sin_port
                                                 : reinterpret_cast<struct sockaddr_in6 *>(&sAddr)->sin6_port);
    }
    // Comes last because the thread uses mListen and mDeadlineMs without a lock; both must be set
    // before it runs.
    mAcceptThread = std::thread([this] { acceptLoop(); });
    return true;
}

// The order matters: the flag ends the loops, the accept thread goes first because it alone adds
// connections, then the connection threads, and only then the listener and its files. A second
// call, such as the destructor's after an explicit stop, finds nothing left to do.
void ZephServer::stop()
{
    mStop = true;
    if (mAcceptThread.joinable()) {
        mAcceptThread.join();
    }
    // The accept thread has ended: no one else touches mLive now.
    for (auto &sConnection : mLive) {
        // mMutex must not be held here, since serve() takes it before it ends. A configured mServe
        // has to ask the callback it was given, or this join waits for as long as mServe runs.
        sConnection->mThread.join();
    }
    mLive.clear();
    if (mListen != nullptr) {
        (void)cmiFreeLink(mListen);
        mListen = nullptr;
    }
    if (!mDir.empty()) {
        std::error_code sIgnored;
        std::filesystem::remove_all(mDir, sIgnored);
        mDir.clear();
    } else if (!mConfig.mPath.empty() && mPath == mConfig.mPath) {
        // The socket file named by the caller goes with the listener that made it.
        std::error_code sIgnored;
        // symlink_status looks at the name itself and does not follow it, so an ordinary file or a
        // symbolic link that stands at the path by now is left alone.
        if (std::filesystem::is_socket(std::filesystem::symlink_status(mPath, sIgnored))) {
            std::filesystem::remove(mPath, sIgnored);
        }
        mPath.clear();
    }
}

// The result points into mPath and mHost instead of owning copies. It must not be used after the
// server is gone, nor after a stop() that clears mPath.
cmiConnectArg ZephServer::connectArg() const
{
    cmiConnectArg sArg{};
    if (mConfig.mTransport == SrvTransport::UNIX) {
        sArg.mUNIX.mFilePath = mPath.c_str();
    } else {
        sArg.mTCP.mHost = mHost.c_str();
        sArg.mTCP.mPort = mPort;
    }
    if (mConfig.mLayer != nullptr) {
        mConfig.mLayer->fillConnectArg(&sArg);
    }
    return sArg;
}

// What a client must use to connect. It differs from listenImpl() when a layer is configured,
// because the layer names its own client link while the listener keeps the plain one.
int32_t ZephServer::linkImpl() const
{
    if (mConfig.mLayer != nullptr) {
        return mConfig.mLayer->clientLinkImpl();
    }
    return listenImpl();
}

int32_t ZephServer::listenImpl() const
{
    switch (mConfig.mTransport) {
    case SrvTransport::UNIX:
        return CMN_LINK_IMPL_UNIX;
    case SrvTransport::IB:
        return CMN_LINK_IMPL_IB;
    // Covers both TCP versions and TLS. start() turns the shared-memory transports away before it
    // asks for an implementation.
    default:
        return CMN_LINK_IMPL_TCP;
    }
}

// Counts refused connections too, since startConnection() raises mAccepted on either path.
size_t ZephServer::connectionCount() const
{
    std::lock_guard<std::mutex> sLock(mMutex);
    return mAccepted;
}

// Returns a copy, so the caller can look through it while connections go on adding messages. A
// connection with nothing recorded yet gives an empty list.
std::vector<SrvMessage> ZephServer::received(size_t aConnection) const
{
    std::lock_guard<std::mutex> sLock(mMutex);
    return aConnection < mReceived.size() ? mReceived[aConnection] : std::vector<SrvMessage>{};
}

// Looks at the count before the clock, so even a timeout of 0 checks once. Refused connections
// count as ended as well. The lock is let go before each sleep, since an ending connection needs
// it to raise the count.
bool ZephServer::waitEnded(size_t aCount, int64_t aTimeoutMs) const
{
    int64_t sEnd = nowMs() + aTimeoutMs;
    for (;;) {
        {
            std::lock_guard<std::mutex> sLock(mMutex);
            if (mEnded >= aCount) {
                return true;
            }
        }
        if (nowMs() > sEnd) {
            return false;
        }
        usleep(5000);
    }
}

std::vector<std::string> ZephServer::faults() const
{
    std::lock_guard<std::mutex> sLock(mMutex);
    return mFaults;
}

// Takes mMutex itself, so a caller that already holds it would lock up.
void ZephServer::fault(const std::string &aText)
{
    std::lock_guard<std::mutex> sLock(mMutex);
    mFaults.push_back(aText);
}

// The caller holds mMutex and keeps it while using the pointer: another connection's first message
// can resize mReceived and move the lists. If connection 2 is the first to record, the list grows
// to 3 and entries 0 and 1 stay empty.
std::vector<SrvMessage> *ZephServer::receivedOf(const Connection *aConnection)
{
    if (mReceived.size() <= aConnection->mIndex) {
        mReceived.resize(aConnection->mIndex + 1);
    }
    return &mReceived[aConnection->mIndex];
}

bool ZephServer::pastDeadline() const { return mStop || nowMs() > mDeadlineMs; }

// One thread does three jobs in turn: it joins ended connections, moves refusals along and
// accepts. No step may wait long for a single client, or all the others wait too; the wait for a
// new client lasts 50 ms at most.
void ZephServer::acceptLoop()
{
    while (!pastDeadline()) {
        joinEnded();
        answerRefused();
        if (cmiWaitLink(mListen, kPollUs) != 0) {
            continue;  // nothing waiting yet
        }
        cmiLink *sLink = nullptr;
        if (cmiAcceptLink(mListen, &sLink) != 0) {
            fault(std::string("accept: ") + vqiGetErrorMgr()->mErrorMessage);
            continue;
        }
        startConnection(sLink);
    }
    // Refusals still waiting are closed without an answer: popping a record frees its block and
    // then its link. Each counts as ended, so that waitEnded() can still reach the number
    // accepted.
    for (; !mRefused.empty(); mRefused.pop_front()) {
        countEnded();
    }
    mAcceptEnded = true;
}

void ZephServer::countEnded()
{
    std::lock_guard<std::mutex> sLock(mMutex);
    mEnded++;
}

// Gives the connection its record and thread; without them it is refused, and the
// server goes on with the next one.
void ZephServer::startConnection(cmiLink *aLink)
{
    // Tells the clean-up below how far the try block came: whether a record must be taken out of
    // mLive, and whether the connection already has its number.
    bool sListed = false;
    try {
        std::lock_guard<std::mutex> sLock(mMutex);
        mLive.push_back(std::make_unique<Connection>());
        sListed                 = true;
        // The pointer stays good for the thread's whole life, because the list owns the record
        // through a unique_ptr and moving list nodes does not move the record.
        Connection *sConnection = mLive.back().get();
        sConnection->mIndex     = mAccepted++;
        sConnection->mLink      = aLink;
        if (mConfig.mThreadFails && mConfig.mThreadFails()) {
            throw std::system_error(EAGAIN, std::generic_category(), "no thread for the connection (test hook)");
        }
        sConnection->mThread = std::thread([this, sConnection] { serve(sConnection); });
        return;
    } catch (const std::exception &) {
        // A bad_alloc or the system_error of a thread the system cannot start.
    }
    {
        std::lock_guard<std::mutex> sLock(mMutex);
        if (sListed) {
            // The record's thread never started, so it can be destroyed without a join. Its index
            // stays used: if connection 1 is refused, the next one is 2 and received(1) is empty.
            mLive.pop_back();
        } else {
            mAccepted++;
        }
    }
    refuse(aLink);
}

// Refuses a connection from the accept thread: its first request is waited for (up to
// kRefuseWaitMs) at each turn of the accept loop, beside the next connections, answered
// with the configured refusal, and the connection closed. Over a layer (TLS) the
// connection is closed at once, since the layer's own handshake would need a thread.
void ZephServer::refuse(cmiLink *aLink)
{
    // The refusal must fit one block, since refusalEnded() sends exactly one; without a usable
    // refusal the connection is just closed.
    if (mConfig.mLayer == nullptr && !mConfig.mRefusal.empty() && mConfig.mRefusal.size() <= kMaxPayload) {
        try {
            // The slot first: the link is the record's once the record is made.
            std::unique_ptr<Refusal> &sSlot = mRefused.emplace_back();
            sSlot                           = std::make_unique<Refusal>(aLink);
            return;
        } catch (const std::exception &) {
            // No memory for the record: the connection is closed without a word.
        }
        // A null last slot means that making the record failed after the slot was added. If adding
        // the slot failed, the last entry is an earlier connection's record and must stay.
        if (!mRefused.empty() && mRefused.back() == nullptr) {
            mRefused.pop_back();
        }
    }
    (void)cmiFreeLink(aLink);
    countEnded();
}

void ZephServer::answerRefused()
{
    for (auto sIt = mRefused.begin(); sIt != mRefused.end();) {
        if (refusalEnded(sIt->get())) {
            // Erasing frees the link before the count rises, so a test that waitEnded() lets go on
            // finds the connection already closed.
            sIt = mRefused.erase(sIt);
            countEnded();
        } else {
            ++sIt;
        }
    }
}

// Moves one refusal along without waiting; true means the record can go, whether the client was
// answered, has left or took too long.
bool ZephServer::refusalEnded(Refusal *aRefusal)
{
    cmnLinkPeer *sLink  = peerOf(aRefusal->mOwner.mLink);
    cmbBlock   **sBlock = &aRefusal->mBlock.mBlock;
    cmpHeader    sHeader;
    if (*sBlock == nullptr) {
        return true;
    }
    // What has come so far stays with the link until the block is whole.
    if (sLink->mPeerOp->mRecv(sLink, sBlock, &sHeader, 0) != 0) {
        // A timeout only means that the block is not whole yet, so the record stays for the next
        // turn until mEndMs. Any other error ends it.
        return vqiGetErrorCode() != CME_ERR_TIMED_OUT || nowMs() >= aRefusal->mEndMs;
    }
    if (cmpHeaderIsLastBlock(&sHeader) == VQP_TRUE) {
        // The request's block is used again for the answer, so the header starts afresh and the
        // payload is written over the request. The sequence number is 0, with the last-block flag
        // added.
        cmpHeaderInitialize(&sHeader);
        sHeader.mSerialNo = CMP_HEADER_SERIAL_LAST;  // the first block the server sends
        memcpy((*sBlock)->mData + CMP_HEADER_SIZE, mConfig.mRefusal.data(), mConfig.mRefusal.size());
        (*sBlock)->mCursor   = (uint16_t)(CMP_HEADER_SIZE + mConfig.mRefusal.size());
        (*sBlock)->mDataSize = (*sBlock)->mCursor;
        cmpHeaderWrite(&sHeader, *sBlock);
        (void)sLink->mPeerOp->mSend(sLink, *sBlock);
    }
    return true;
}

// Joins the threads whose connections have ended, so that their stacks go back to the
// system however many connections come and go.
void ZephServer::joinEnded()
{
    // Ended records move to this local list under the lock and are joined after it is released, so
    // connections that are still running are not held up.
    std::list<std::unique_ptr<Connection>> sEnded;
    {
        std::lock_guard<std::mutex> sLock(mMutex);
        for (auto sIt = mLive.begin(); sIt != mLive.end();) {
            // The next position is taken before the splice, because sIt then belongs to sEnded and
            // stepping on from it would leave mLive.
            auto sNext = std::next(sIt);
            if ((*sIt)->mEnded) {
                sEnded.splice(sEnded.end(), mLive, sIt);
            }
            sIt = sNext;
        }
    }
    for (auto &sConnection : sEnded) {
        sConnection->mThread.join();
    }
}

namespace {

// Ends the connection with a reset instead of an orderly close.
void resetConnection(cmiLink *aLink)
{
    // With lingering on and a time of zero, closing a TCP socket drops unsent data and sends a
    // reset, so the option must be set before the link is closed.
    struct linger sLinger = {.l_onoff = 1, .l_linger = 0};
    (void)setsockopt(fdOf(aLink), SOL_SOCKET, SO_LINGER, &sLinger, sizeof(sLinger));
    (void)cmiCloseLink(aLink);
}

} // namespace

// Writes single bytes straight to the descriptor, past the link's own send, so that the client
// sees a block grow slowly. A block of 100 bytes with a pause of 50 ms takes about 5 seconds.
bool ZephServer::trickle(cmiLink *aLink, const uint8_t *aBytes, size_t aSize, int64_t aPauseMs)
{
    for (size_t i = 0; i < aSize; i++) {
        // MSG_NOSIGNAL turns a departed client into an error return; a SIGPIPE would end the whole
        // test program.
        if (send(fdOf(aLink), aBytes + i, 1, MSG_NOSIGNAL) != 1) {
            return false;  // the client has gone
        }
        // The pause is slept in slices of 10 ms, so that a long one does not delay stop().
        for (int64_t sUntil = nowMs() + aPauseMs; nowMs() < sUntil;) {
            if (pastDeadline()) {
                return false;
            }
            usleep(10000);
        }
    }
    return true;
}

// The body of a connection's thread. unwrap() runs also when wrap() failed, so a layer must cope
// with that.
void ZephServer::serve(Connection *aConnection)
{
    if (mConfig.mLayer == nullptr || mConfig.mLayer->wrap(aConnection->mLink)) {
        if (mConfig.mServe) {
            mConfig.mServe(aConnection->mLink, [this] { return pastDeadline(); });
        } else {
            converse(aConnection);
        }
    }
    if (mConfig.mLayer != nullptr) {
        mConfig.mLayer->unwrap(aConnection->mLink);
    }
    // The link goes last: every block of the conversation has gone back to its pool.
    (void)cmiFreeLink(aConnection->mLink);
    std::lock_guard<std::mutex> sLock(mMutex);
    // Marked under the lock as the thread's last act: once mEnded is seen, the accept thread joins
    // this thread and destroys the record.
    aConnection->mLink  = nullptr;
    aConnection->mEnded = true;
    mEnded++;
}

// Plays the script, one request and one reply for each step, then listens until the client leaves.
// A wrong sequence number or operation is noted as a fault and the conversation goes on, so a test
// sees the later consequences too; an unknown header sign or a block that cannot be decompressed
// ends the reading.
void ZephServer::converse(Connection *aConnection)
{
    cmnLinkPeer *sLink = peerOf(aConnection->mLink);
    SrvBlock     sIn(sLink);
    std::string  sWho = "connection " + std::to_string(aConnection->mIndex + 1) + ": ";

    // Reads one request message. 1: complete; 0: the client left or time ran out; -1:
    // the step ended it on purpose.
    auto sReadMessage = [&](SrvMessage *aMessage, bool aResetAfterFirst) -> int {
        for (;;) {
            cmpHeader sHeader;
            sIn.mBlock->mDataSize = 0;
            sIn.mBlock->mCursor   = 0;
            if (sLink->mPeerOp->mRecv(sLink, &sIn.mBlock, &sHeader, kPollUs) != 0) {
                // Running out of the 50 ms slice is not an end: the wait goes on until the
                // deadline. Any other error is taken as the client having left.
                if (vqiGetErrorCode() == CME_ERR_TIMED_OUT && !pastDeadline()) {
                    continue;
                }
                return 0;
            }
            if (sHeader.mHeaderSign != CMP_HEADER_SIGN_CURRENT) {
                fault(sWho + "header sign " + std::to_string(sHeader.mHeaderSign));
                return 0;
            }
            if (sHeader.mPayloadLength == 0) {
                fault(sWho + "empty block");
            }
            // The serial field also carries the last-block flag, which the mask removes before the
            // numbers are compared.
            uint32_t sSerial = sHeader.mSerialNo & CMP_HEADER_SERIAL_MASK;
            if (sSerial != aConnection->mReadSeq) {
                fault(sWho + "sequence " + std::to_string(sSerial) + ", expected " +
                      std::to_string(aConnection->mReadSeq));
            }
            // Follows the client's number instead of the expected one, so one gap gives one fault:
            // if 3 is expected and 5 comes, 6 is expected next.
            aConnection->mReadSeq = (sSerial + 1) & CMP_HEADER_SERIAL_MASK;
            const uint8_t *sPayload = sIn.mBlock->mData + CMP_HEADER_SIZE;
            if (cmpHeaderIsCompressed(&sHeader) == VQP_TRUE) {
                std::vector<uint8_t> sPlain(kMaxPayload);
                uint32_t             sLength = 0;
                if (vqlDecompress(sPayload, sHeader.mPayloadLength, sPlain.data(), kMaxPayload, &sLength) != 0) {
                    fault(sWho + "block that does not decompress");
                    return 0;
                }
                aMessage->mPayload.insert(aMessage->mPayload.end(), sPlain.begin(), sPlain.begin() + sLength);
                aMessage->mCompressed = true;
            } else {
                aMessage->mPayload.insert(aMessage->mPayload.end(), sPayload, sPayload + sHeader.mPayloadLength);
            }
            aMessage->mBlocks++;
            // The first block is kept in aMessage, and -1 tells the caller to reset the
            // connection, even if that block was the whole request.
            if (aResetAfterFirst) {
                return -1;
            }
            if (cmpHeaderIsLastBlock(&sHeader) == VQP_TRUE) {
                return 1;
            }
        }
    };

    // Sends the step's reply as one message. False when the step ended the connection.
    auto sSendReply = [&](const SrvStep &aStep) -> bool {
        const std::vector<uint8_t> &sBytes = aStep.mReply;
        // A block size of 0 or above the limit means full blocks. With a size of 4, a reply of 10
        // bytes goes out as 4, 4 and 2, and the third block carries the last-block flag. An empty
        // reply sends nothing and counts as success.
        uint32_t sChunk = aStep.mBlockPayload == 0 || aStep.mBlockPayload > kMaxPayload ? kMaxPayload
                                                                                         : aStep.mBlockPayload;
        for (size_t sOffset = 0, i = 0; sOffset < sBytes.size(); sOffset += sChunk, i++) {
            const size_t sLength = std::min<size_t>(sChunk, sBytes.size() - sOffset);
            const bool   sLast   = sOffset + sLength >= sBytes.size();
            SrvBlock     sOut(sLink);
            cmbBlock    *sBlock = sOut.mBlock;
            cmpHeader    sHeader;
            cmpHeaderInitialize(&sHeader);
            const uint8_t       *sData = sBytes.data() + sOffset;
            std::vector<uint8_t> sPacked(kMaxPayload);
            uint32_t             sPackedLength = 0;
            std::vector<uint8_t> sWork(VQL_COMPRESS_WORK_SIZE, 0);
            // Each block is compressed on its own. When that fails or yields nothing, the block
            // goes out plain and without the flag, so the client can still read it.
            if (aStep.mCompress &&
                vqlCompress(sData, (uint32_t)sLength, sPacked.data(), kMaxPayload, &sPackedLength, sWork.data()) ==
                    0 &&
                sPackedLength > 0) {
                memcpy(sBlock->mData + CMP_HEADER_SIZE, sPacked.data(), sPackedLength);
                sBlock->mCursor = (uint16_t)(CMP_HEADER_SIZE + sPackedLength);
                sHeader.mFlags  = CMP_HEADER_FLAG_COMPRESSED;
            } else {
                memcpy(sBlock->mData + CMP_HEADER_SIZE, sData, sLength);
                sBlock->mCursor = (uint16_t)(CMP_HEADER_SIZE + sLength);
            }
            sBlock->mDataSize = sBlock->mCursor;
            sHeader.mSerialNo = aConnection->mWriteSeq;
            // Only the number in the header jumps ahead by 5; mWriteSeq counts on as usual, so the
            // blocks after it are numbered correctly.
            if (aStep.mMisbehave == SrvMisbehave::WrongSequence && i == 0) {
                sHeader.mSerialNo = (aConnection->mWriteSeq + 5) & CMP_HEADER_SERIAL_MASK;
            }
            // The first block goes out without the last-block flag, even when it holds the whole
            // reply, so the client is still expecting more when the connection ends.
            const bool sStopAfter = aStep.mMisbehave == SrvMisbehave::CloseMidReply && i == 0;
            if (sLast && !sStopAfter && aStep.mMisbehave != SrvMisbehave::NotLastBlock) {
                sHeader.mSerialNo |= CMP_HEADER_SERIAL_LAST;
            }
            if (aStep.mMisbehave == SrvMisbehave::OtherLayout) {
                sHeader.mHeaderSign = CMP_HEADER_SIGN_LEGACY;
            }
            cmpHeaderWrite(&sHeader, sBlock);
            aConnection->mWriteSeq = (aConnection->mWriteSeq + 1) & CMP_HEADER_SERIAL_MASK;

            // The header was written for the full block and is not written again. With a payload
            // of 100 bytes, only the header and 50 of them are handed to the link.
            if (aStep.mMisbehave == SrvMisbehave::TruncatedBlock) {
                // Through the link, so that a layer over it carries the cut block too.
                sBlock->mDataSize = (uint16_t)(CMP_HEADER_SIZE + (sBlock->mDataSize - CMP_HEADER_SIZE) / 2);
                sBlock->mCursor   = 0;
                (void)sLink->mPeerOp->mSend(sLink, sBlock);
                return false;
            }
            if (aStep.mMisbehave == SrvMisbehave::Trickle) {
                if (!trickle(aConnection->mLink, sBlock->mData, sBlock->mDataSize, aStep.mTrickleMs)) {
                    return false;
                }
                continue;
            }
            if (sLink->mPeerOp->mSend(sLink, sBlock) != 0) {
                return false;  // the client has gone
            }
            if (sStopAfter) {
                return false;
            }
        }
        return true;
    };

    for (const SrvStep &sStep : mConfig.mScript) {
        if (sStep.mMisbehave == SrvMisbehave::CloseAtOnce) {
            break;
        }
        SrvMessage sMessage;
        int sRead = sReadMessage(&sMessage, sStep.mMisbehave == SrvMisbehave::ResetWhileReading);
        {
            std::lock_guard<std::mutex> sLock(mMutex);
            // Recorded before any check and also when reading broke off, so a test can see the
            // part of a request that did arrive.
            receivedOf(aConnection)->push_back(sMessage);
        }
        if (sRead < 0) {
            resetConnection(aConnection->mLink);
            break;
        }
        if (sRead == 0) {
            break;
        }
        // A negative mExpectOp accepts any operation.
        if (sStep.mExpectOp >= 0 && (sMessage.mPayload.empty() || sMessage.mPayload[0] != sStep.mExpectOp)) {
            fault(sWho + "request operation " +
                  (sMessage.mPayload.empty() ? std::string("none") : std::to_string(sMessage.mPayload[0])) +
                  ", expected " + std::to_string(sStep.mExpectOp));
        }
        if (sStep.mExpectOp == kOpHandshake &&
            sMessage.mPayload != std::vector<uint8_t>{kOpHandshake, 1, 7, 1, 7, 0}) {
            fault(sWho + "handshake request of " + std::to_string(sMessage.mPayload.size()) + " bytes differs");
        }
        if (sStep.mMisbehave == SrvMisbehave::CloseAfterRequest) {
            break;
        }
        if (sStep.mMisbehave == SrvMisbehave::Silence) {
            // Answer nothing; wait until the client leaves or time runs out.
            SrvMessage sIgnored;
            // These requests are read and dropped without being recorded, so received() shows only
            // the one that met the silence.
            while (sReadMessage(&sIgnored, false) == 1) {
            }
            break;
        }
        if (sStep.mAnswer) {
            // Works on a copy of the step, so its misbehaviour, block size and compression apply
            // to the computed reply as well.
            SrvStep sAnswered = sStep;
            sAnswered.mReply  = sStep.mAnswer(sMessage);
            if (!sSendReply(sAnswered)) {
                break;
            }
        } else if (!sSendReply(sStep)) {
            break;
        }
    }
    // The script is done: wait for the client to close (anything more it sends is kept).
    if (fdOf(aConnection->mLink) != -1) {
        (void)cmiShutdownLink(aConnection->mLink, SHUT_WR);
        // Only the sending side is shut, so the client sees the end while its last bytes are still
        // read. Closing a TCP socket with unread data can send a reset, which may cost the client
        // the reply.
        SrvMessage sMore;
        while (!pastDeadline() && sReadMessage(&sMore, false) == 1) {
            std::lock_guard<std::mutex> sLock(mMutex);
            receivedOf(aConnection)->push_back(sMore);
            // sReadMessage appends to what it is given, so each message needs a fresh one.
            sMore = SrvMessage();
        }
    }
}

// Starts the program with its standard output on a pipe. On success the caller owns the read end
// in *aOutput and must reap the child; on failure the result is -1 and *aOutput is left as it was.
pid_t zephSpawnProgram(const std::string &aProgram, const std::vector<std::string> &aArgs, int *aOutput)
{
    int sPipe[2];
    if (pipe(sPipe) != 0) {
        return -1;
    }
    // The arguments are put together before the fork, because the child of a program with several
    // threads must not allocate: another thread may have held the allocator's lock. The pointers
    // lead into these strings, which therefore stay unchanged until execv.
    std::vector<std::string> sArgv = {aProgram};
    sArgv.insert(sArgv.end(), aArgs.begin(), aArgs.end());
    std::vector<char *> sPointers;
    for (std::string &sArg : sArgv) {
        sPointers.push_back(sArg.data());
    }
    sPointers.push_back(nullptr);
    // The child asks for SIGTERM at its parent's death, which Linux ties to the thread that
    // forked. The calling thread must therefore live as long as the program is needed.
    pid_t sPid = fork();
    if (sPid == 0) {
        (void)prctl(PR_SET_PDEATHSIG, SIGTERM);
        (void)dup2(sPipe[1], 1);
        (void)close(sPipe[0]);
        (void)close(sPipe[1]);
        execv(aProgram.c_str(), sPointers.data());
        // Reached only when execv failed; 127 is what a shell reports for a command it cannot
        // find. _exit skips the exit handlers and buffers copied from the parent.
        _exit(127);
    }
    (void)close(sPipe[1]);
    if (sPid < 0) {
        (void)close(sPipe[0]);
        return -1;
    }
    *aOutput = sPipe[0];
    return sPid;
}

// Reads up to aLines lines and closes aOutput, after which the program's further writes to that
// pipe fail. Fewer lines come back when the output ends early.
std::vector<std::string> zephReadLines(int aOutput, size_t aLines)
{
    // The last entry is the line still being read, so the loop stops at aLines + 1 entries. For
    // one line of "port 5\nrest", the newline opens a second entry, reading stops, and pop_back
    // leaves "port 5". A line cut off by the end of the output is dropped the same way.
    std::vector<std::string> sLines(1);
    char                     sByte = 0;
    while (sLines.size() <= aLines && read(aOutput, &sByte, 1) == 1) {
        if (sByte == '\n') {
            sLines.emplace_back();
        } else {
            sLines.back().push_back(sByte);
        }
    }
    sLines.pop_back();
    (void)close(aOutput);
    return sLines;
}

} // namespace zeph::test
