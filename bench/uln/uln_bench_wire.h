// The wire floor of the driver benchmarks: what a client costs that sends the driver's
// own requests and reads the replies without converting anything.
//
// WireRecorder is a loopback proxy that sits between the driver and the server for one
// connection: it forwards every byte both ways and cuts the client's stream into request
// messages (blocks up to the one marked last), counting the reply messages the server
// sends after each. WireReplay is the raw client: on a plain socket it sends a captured
// request message as it was and reads the replies the capture counted, each to its last
// block, looking at nothing but the block headers.
//
// A capture replays only on a server in the state the recorded connection met (the same
// data, no earlier statements), since requests carry the server's statement ids as the
// recording got them. Both classes are used by one thread; the recorder's own thread
// forwards, and its counts are read under its lock. Loopback only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zeph::bench {

// Block framing: 16-byte header, payload length in bytes 2-3, sequence word in bytes 4-7
// whose top bit marks a message's last block (all big-endian).
constexpr size_t kWireHeader = 16;

// A stream cut into blocks as it comes; counts the messages it has seen end.
class WireBlocks {
public:
    // Feeds aSize bytes; calls aOnBlock(block bytes, last?) for each whole block when the
    // caller wants the bytes, and counts ended messages either way.
    template <typename OnBlock>
    void feed(const uint8_t *aData, size_t aSize, OnBlock &&aOnBlock)
    {
        size_t sPos = 0;
        while (sPos < aSize) {
            if (mHeaderHave < kWireHeader) {
                size_t sTake = std::min(kWireHeader - mHeaderHave, aSize - sPos);
                memcpy(mHeader + mHeaderHave, aData + sPos, sTake);
                mHeaderHave += sTake;
                sPos += sTake;
                if (mHeaderHave == kWireHeader) {
                    mPayloadLeft = (size_t)mHeader[2] << 8 | mHeader[3];
                    mLast        = (mHeader[4] & 0x80) != 0;
                    aOnBlock(mHeader, kWireHeader, false);
                }
            } else {
                size_t sTake = std::min(mPayloadLeft, aSize - sPos);
                aOnBlock(aData + sPos, sTake, false);
                mPayloadLeft -= sTake;
                sPos += sTake;
            }
            if (mHeaderHave == kWireHeader && mPayloadLeft == 0) {
                mHeaderHave = 0;
                if (mLast) {
                    mMessages++;
                    aOnBlock(nullptr, 0, true);
                }
            }
        }
    }
    uint64_t messages() const { return mMessages; }

private:
    uint8_t  mHeader[kWireHeader] = {};
    size_t   mHeaderHave = 0;
    size_t   mPayloadLeft = 0;
    bool     mLast = false;
    uint64_t mMessages = 0;
};

// One request message as the client sent it, headers included, and the reply messages
// (and their bytes) the server sent before the client's next request.
struct WireMessage {
    std::string mBytes;
    uint32_t    mReplies = 0;
    uint64_t    mReplyBytes = 0;
};

struct WireCapture {
    std::vector<WireMessage> mMessages;
    size_t mTimedBegin = 0;  // messages [begin, end) are the measured part
    size_t mTimedEnd   = 0;
};

inline int wireListen(uint16_t *aPort)
{
    int sFd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sAddr{};
    sAddr.sin_family      = AF_INET;
    sAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t sLen        = sizeof(sAddr);
    if (sFd < 0 || bind(sFd, (sockaddr *)&sAddr, sizeof(sAddr)) != 0 || listen(sFd, 1) != 0 ||
        getsockname(sFd, (sockaddr *)&sAddr, &sLen) != 0) {
        if (sFd >= 0) {
            close(sFd);
        }
        return -1;
    }
    *aPort = ntohs(sAddr.sin_port);
    return sFd;
}

inline int wireConnect(uint16_t aPort)
{
    int sFd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sAddr{};
    sAddr.sin_family      = AF_INET;
    sAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sAddr.sin_port        = htons(aPort);
    if (sFd < 0 || connect(sFd, (sockaddr *)&sAddr, sizeof(sAddr)) != 0) {
        if (sFd >= 0) {
            close(sFd);
        }
        return -1;
    }
    int sOne = 1;
    (void)setsockopt(sFd, IPPROTO_TCP, TCP_NODELAY, &sOne, sizeof(sOne));
    return sFd;
}

inline bool wireSendAll(int aFd, const uint8_t *aData, size_t aSize)
{
    while (aSize > 0) {
        ssize_t sSent = send(aFd, aData, aSize, MSG_NOSIGNAL);
        if (sSent <= 0) {
            return false;
        }
        aData += sSent;
        aSize -= (size_t)sSent;
    }
    return true;
}

class WireRecorder {
public:
    ~WireRecorder() { finish(); }

    // Listens on loopback for the one client it will forward to aServerPort.
    bool start(uint16_t aServerPort)
    {
        mServerPort = aServerPort;
        mListen     = wireListen(&mPort);
        if (mListen < 0) {
            return false;
        }
        mThread = std::thread([this] { run(); });
        return true;
    }
    uint16_t port() const { return mPort; }

    // Request messages whole so far; with a synchronous client, every reply to them too.
    size_t messageCount()
    {
        std::lock_guard<std::mutex> sLock(mMutex);
        return mCapture.mMessages.size();
    }

    // Stops forwarding and hands over what was recorded.
    WireCapture finish()
    {
        mStop = true;
        if (mThread.joinable()) {
            mThread.join();
        }
        for (int *sFd : {&mListen, &mClient, &mServer}) {
            if (*sFd >= 0) {
                close(*sFd);
                *sFd = -1;
            }
        }
        std::lock_guard<std::mutex> sLock(mMutex);
        return std::move(mCapture);
    }

private:
    void run()
    {
        pollfd sAccept = {.fd = mListen, .events = POLLIN, .revents = 0};
        while (!mStop && poll(&sAccept, 1, 50) <= 0) {
        }
        if (mStop || (mClient = accept(mListen, nullptr, nullptr)) < 0 || (mServer = wireConnect(mServerPort)) < 0) {
            return;
        }
        int sOne = 1;
        (void)setsockopt(mClient, IPPROTO_TCP, TCP_NODELAY, &sOne, sizeof(sOne));
        std::vector<uint8_t> sBuffer(1 << 18);
        std::string          sRequest;
        while (!mStop) {
            pollfd sFds[2] = {{.fd = mClient, .events = POLLIN, .revents = 0},
                              {.fd = mServer, .events = POLLIN, .revents = 0}};
            if (poll(sFds, 2, 50) <= 0) {
                continue;
            }
            for (int i = 0; i < 2; i++) {
                if (sFds[i].revents == 0) {
                    continue;
                }
                ssize_t sGot = recv(sFds[i].fd, sBuffer.data(), sBuffer.size(), 0);
                if (sGot <= 0) {
                    return;
                }
                // Counted before forwarded: once the client has its reply, the count has it.
                {
                    std::lock_guard<std::mutex> sLock(mMutex);
                    if (i == 0) {
                        mFromClient.feed(sBuffer.data(), (size_t)sGot, [&](const uint8_t *aBytes, size_t aSize, bool aEnd) {
                            if (aEnd) {
                                mCapture.mMessages.push_back({.mBytes = std::move(sRequest), .mReplies = 0});
                                sRequest.clear();
                            } else {
                                sRequest.append((const char *)aBytes, aSize);
                            }
                        });
                    } else {
                        if (!mCapture.mMessages.empty()) {
                            mCapture.mMessages.back().mReplyBytes += (uint64_t)sGot;
                        }
                        mFromServer.feed(sBuffer.data(), (size_t)sGot, [&](const uint8_t *, size_t, bool aEnd) {
                            if (aEnd && !mCapture.mMessages.empty()) {
                                mCapture.mMessages.back().mReplies++;
                            }
                        });
                    }
                }
                if (!wireSendAll(i == 0 ? mServer : mClient, sBuffer.data(), (size_t)sGot)) {
                    return;
                }
            }
        }
    }

    uint16_t          mServerPort = 0;
    uint16_t          mPort = 0;
    int               mListen = -1;
    int               mClient = -1;
    int               mServer = -1;
    std::atomic<bool> mStop{false};
    std::thread       mThread;
    std::mutex        mMutex;  // guards mCapture and both stream cutters
    WireBlocks        mFromClient;
    WireBlocks        mFromServer;
    WireCapture       mCapture;
};

class WireReplay {
public:
    ~WireReplay()
    {
        if (mFd >= 0) {
            close(mFd);
        }
    }
    bool connectTo(uint16_t aPort)
    {
        mFd = wireConnect(aPort);
        return mFd >= 0;
    }
    // Sends the request and reads its replies to the last block of the last one.
    bool play(const WireMessage &aMessage)
    {
        if (!wireSendAll(mFd, (const uint8_t *)aMessage.mBytes.data(), aMessage.mBytes.size())) {
            return false;
        }
        mWanted += aMessage.mReplies;
        while (mReplies.messages() < mWanted) {
            ssize_t sGot = recv(mFd, mBuffer.data(), mBuffer.size(), 0);
            if (sGot <= 0) {
                return false;
            }
            mReplyBytes += (uint64_t)sGot;
            mReplies.feed(mBuffer.data(), (size_t)sGot, [](const uint8_t *, size_t, bool) {});
        }
        return true;
    }
    bool play(const WireCapture &aCapture, size_t aBegin, size_t aEnd)
    {
        for (size_t i = aBegin; i < aEnd; i++) {
            if (!play(aCapture.mMessages[i])) {
                return false;
            }
        }
        return true;
    }

    // Reply bytes read so far: a replay that met the recorded server state reads as many.
    uint64_t replyBytes() const { return mReplyBytes; }

private:
    int                  mFd = -1;
    uint64_t             mWanted = 0;
    uint64_t             mReplyBytes = 0;
    WireBlocks           mReplies;
    std::vector<uint8_t> mBuffer = std::vector<uint8_t>(1 << 18);
};

// Where a driver run's measured part begins or ends: a message count when it is
// recorded, nothing otherwise.
inline size_t wireMark(WireRecorder *aRecorder)
{
    return aRecorder != nullptr ? aRecorder->messageCount() : 0;
}

// Hands a recorded run's messages over with its measured part marked; an unrecorded run
// has nothing to hand over.
inline void wireFinish(WireRecorder *aRecorder, WireCapture *aCapture, size_t aBegin, size_t aEnd)
{
    if (aRecorder != nullptr) {
        *aCapture             = aRecorder->finish();
        aCapture->mTimedBegin = aBegin;
        aCapture->mTimedEnd   = aEnd;
    }
}

// A case's capture, made once per case name by aRecord(recorder, capture, error), a
// recorded run of the driver. Each calling site keeps its own captures.
template <class Record>
const WireCapture *wireCaptureOnce(const std::string &aName, Record &&aRecord, std::string *aError)
{
    static std::map<std::string, WireCapture> sCaptures;
    auto sFound = sCaptures.find(aName);
    if (sFound != sCaptures.end()) {
        return &sFound->second;
    }
    WireRecorder sRecorder;
    WireCapture  sCapture;
    if (!aRecord(&sRecorder, &sCapture, aError)) {
        return nullptr;
    }
    return &(sCaptures[aName] = std::move(sCapture));
}

// The raw client's run against a server on aPort: the set-up and closing messages untimed,
// the measured ones through aTime (which runs the work it is given and times it). The replay
// must read as many reply bytes as the driver did, so the server did the same work for
// both.
template <class Time>
bool wireReplayFloor(const WireCapture &aCapture, uint16_t aPort, Time &&aTime, std::string *aError)
{
    WireReplay sReplay;
    if (!sReplay.connectTo(aPort) || !sReplay.play(aCapture, 0, aCapture.mTimedBegin)) {
        *aError = "the raw client's set-up failed";
        return false;
    }
    uint64_t sBefore = sReplay.replyBytes();
    if (!aTime([&] { return sReplay.play(aCapture, aCapture.mTimedBegin, aCapture.mTimedEnd); })) {
        *aError = "the raw client's exchange failed";
        return false;
    }
    uint64_t sRecorded = 0;
    for (size_t i = aCapture.mTimedBegin; i < aCapture.mTimedEnd; i++) {
        sRecorded += aCapture.mMessages[i].mReplyBytes;
    }
    if (sReplay.replyBytes() - sBefore != sRecorded) {
        *aError = "the raw client read " + std::to_string(sReplay.replyBytes() - sBefore) + " reply bytes, the driver " +
                  std::to_string(sRecorded);
        return false;
    }
    // The rest (the commit, the disconnect) untimed, so the server ends as the driver left it.
    if (!sReplay.play(aCapture, aCapture.mTimedEnd, aCapture.mMessages.size())) {
        *aError = "the raw client's closing messages failed";
        return false;
    }
    return true;
}

} // namespace zeph::bench
