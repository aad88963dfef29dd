// Peers that misbehave on purpose, for the driver's tests and its reply-path fuzz target.
//
// ReplyProxy sits between the driver and the SQL test server on loopback: requests pass
// to the server untouched, and each reply message the server sends may be rewritten by
// the test (blocks changed, dropped, added, the message repeated) before the driver gets
// it. The proxy numbers the blocks it sends itself, so a rewritten stream is still in
// sequence and only its content is wrong.
//
// ScriptPeer plays the server from a script of reply blocks: every request message the
// driver sends is answered by the script's next message (its blocks up to one marked
// last); when the script runs out the peer closes the connection. It never waits for
// the driver while the driver waits for it, so a driver that reads past what it was sent
// shows up as a call that does not return.
//
// Script format (the fuzz target's input): records of one flags byte, a big-endian
// 16-bit length and that many payload bytes. Flag bit 0 marks the last block of a reply
// message, bit 1 marks the payload compressed. Headers are always well formed: a peer
// that sends a broken one is the protocol layer's concern, and one that never ends its
// message is a stalled server, which only a time-out can tell.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zeph::test {

constexpr size_t   kPeerHeaderSize = 16;
constexpr uint32_t kPeerLastBlock = 0x80000000u;
constexpr size_t   kPeerMaxPayload = 32768 - kPeerHeaderSize;
constexpr uint8_t  kScriptLast = 0x01;
constexpr uint8_t  kScriptCompressed = 0x02;

// The payloads of one reply message's blocks, in order.
using ReplyMessage = std::vector<std::vector<uint8_t>>;

inline bool peerWait(int aFd, int aTimeoutMs)
{
    pollfd sPoll = {aFd, POLLIN, 0};
    return poll(&sPoll, 1, aTimeoutMs) == 1;
}

inline bool peerReadFull(int aFd, uint8_t *aTo, size_t aLength, int aTimeoutMs)
{
    while (aLength > 0) {
        if (!peerWait(aFd, aTimeoutMs)) {
            return false;
        }
        ssize_t sGot = ::read(aFd, aTo, aLength);
        if (sGot <= 0) {
            return false;
        }
        aTo += sGot;
        aLength -= (size_t)sGot;
    }
    return true;
}

inline bool peerWriteAll(int aFd, const uint8_t *aFrom, size_t aLength)
{
    while (aLength > 0) {
        ssize_t sSent = ::send(aFd, aFrom, aLength, MSG_NOSIGNAL);
        if (sSent <= 0) {
            return false;
        }
        aFrom += sSent;
        aLength -= (size_t)sSent;
    }
    return true;
}

inline uint32_t peerBE32(const uint8_t *aBytes)
{
    return (uint32_t)aBytes[0] << 24 | (uint32_t)aBytes[1] << 16 | (uint32_t)aBytes[2] << 8 | aBytes[3];
}

// Reads one block: its header and payload. False at the end of the stream or a header
// whose payload cannot be read.
inline bool peerReadBlock(int aFd, uint8_t (&aHeader)[kPeerHeaderSize], std::vector<uint8_t> *aPayload,
                          int aTimeoutMs)
{
    if (!peerReadFull(aFd, aHeader, kPeerHeaderSize, aTimeoutMs)) {
        return false;
    }
    aPayload->resize((size_t)aHeader[2] << 8 | aHeader[3]);
    return peerReadFull(aFd, aPayload->data(), aPayload->size(), aTimeoutMs);
}

// Sends one block with a current-layout header numbered aSerial.
inline bool peerSendBlock(int aFd, uint32_t aSerial, bool aLast, const std::vector<uint8_t> &aPayload,
                          bool aCompressed = false)
{
    std::vector<uint8_t> sBlock(kPeerHeaderSize, 0);
    size_t               sLength = aPayload.size() < kPeerMaxPayload ? aPayload.size() : kPeerMaxPayload;
    uint32_t             sSerial = (aSerial & ~kPeerLastBlock) | (aLast ? kPeerLastBlock : 0);
    sBlock[0] = 7;
    sBlock[9] = aCompressed ? 1 : 0;
    sBlock[2] = (uint8_t)(sLength >> 8);
    sBlock[3] = (uint8_t)sLength;
    for (int i = 0; i < 4; i++) {
        sBlock[4 + i] = (uint8_t)(sSerial >> (24 - 8 * i));
    }
    sBlock.insert(sBlock.end(), aPayload.begin(), aPayload.begin() + (long)sLength);
    return peerWriteAll(aFd, sBlock.data(), sBlock.size());
}

// Reads the driver's next request message whole; false when the driver went away.
inline bool peerReadRequest(int aFd, int aTimeoutMs)
{
    uint8_t              sHeader[kPeerHeaderSize];
    std::vector<uint8_t> sPayload;
    do {
        if (!peerReadBlock(aFd, sHeader, &sPayload, aTimeoutMs)) {
            return false;
        }
    } while ((peerBE32(sHeader + 4) & kPeerLastBlock) == 0);
    return true;
}

inline int peerListen(uint16_t *aPort)
{
    int         sFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sAddress = {};
    sAddress.sin_family = AF_INET;
    sAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t sLength = sizeof(sAddress);
    if (sFd < 0 || ::bind(sFd, reinterpret_cast<sockaddr *>(&sAddress), sizeof(sAddress)) != 0 ||
        ::listen(sFd, 8) != 0 || ::getsockname(sFd, reinterpret_cast<sockaddr *>(&sAddress), &sLength) != 0) {
        if (sFd >= 0) {
            ::close(sFd);
        }
        return -1;
    }
    *aPort = ntohs(sAddress.sin_port);
    return sFd;
}

inline int peerConnect(uint16_t aPort)
{
    int         sFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sAddress = {};
    sAddress.sin_family = AF_INET;
    sAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sAddress.sin_port = htons(aPort);
    if (sFd >= 0 && ::connect(sFd, reinterpret_cast<sockaddr *>(&sAddress), sizeof(sAddress)) != 0) {
        ::close(sFd);
        return -1;
    }
    return sFd;
}

// One record of a script.
struct ScriptBlock {
    uint8_t              mFlags;
    std::vector<uint8_t> mBytes;
};

inline std::vector<ScriptBlock> parseScript(const uint8_t *aData, size_t aSize)
{
    std::vector<ScriptBlock> sBlocks;
    for (size_t sPos = 0; sPos + 3 <= aSize;) {
        uint8_t sFlags = aData[sPos];
        size_t  sLength = (size_t)aData[sPos + 1] << 8 | aData[sPos + 2];
        sPos += 3;
        if (sLength > aSize - sPos) {
            sLength = aSize - sPos;
        }
        sBlocks.push_back({sFlags, std::vector<uint8_t>(aData + sPos, aData + sPos + sLength)});
        sPos += sLength;
    }
    return sBlocks;
}

inline void appendScript(std::vector<uint8_t> *aScript, const ReplyMessage &aMessage)
{
    for (size_t i = 0; i < aMessage.size(); i++) {
        const std::vector<uint8_t> &sPayload = aMessage[i];
        aScript->push_back(i + 1 == aMessage.size() ? kScriptLast : 0);
        aScript->push_back((uint8_t)(sPayload.size() >> 8));
        aScript->push_back((uint8_t)sPayload.size());
        aScript->insert(aScript->end(), sPayload.begin(), sPayload.end());
    }
}

// Plays the server on an accepted connection from a script; closes aFd when done. False
// when the driver, with script left, neither sent a request nor went away for
// aTimeoutMs: it waits for the peer while the peer waits for it.
inline bool serveScript(int aFd, const std::vector<ScriptBlock> &aBlocks, int aTimeoutMs)
{
    uint32_t sSerial = 0;
    size_t   sNext = 0;
    bool     sQuiet = false;
    while (sNext < aBlocks.size()) {
        if (!peerWait(aFd, aTimeoutMs)) {
            sQuiet = true;
            break;
        }
        if (!peerReadRequest(aFd, aTimeoutMs)) {
            break;
        }
        bool sSent = true;
        while (sNext < aBlocks.size() && sSent) {
            const ScriptBlock &sBlock = aBlocks[sNext++];
            bool               sLast = (sBlock.mFlags & kScriptLast) != 0;
            sSent = peerSendBlock(aFd, sSerial++, sLast, sBlock.mBytes, (sBlock.mFlags & kScriptCompressed) != 0);
            if (sLast) {
                break;
            }
        }
    }
    ::shutdown(aFd, SHUT_RDWR);
    ::close(aFd);
    return !sQuiet;
}

// The proxy between the driver and an upstream server (see the top of the file).
class ReplyProxy {
public:
    // Sees each reply message of a connection (counted from 0 on it) and returns the
    // messages to send in its place.
    using Rewrite = std::function<std::vector<ReplyMessage>(uint32_t aIndex, const ReplyMessage &aReply)>;

    explicit ReplyProxy(uint16_t aUpstreamPort) : mUpstreamPort(aUpstreamPort)
    {
        mListenFd = peerListen(&mPort);
        if (mListenFd >= 0) {
            mAcceptor = std::thread([this] { acceptLoop(); });
        }
    }

    ~ReplyProxy()
    {
        mStopping = true;
        if (mListenFd >= 0) {
            ::shutdown(mListenFd, SHUT_RDWR);
        }
        if (mAcceptor.joinable()) {
            mAcceptor.join();
        }
        {
            std::lock_guard<std::mutex> sLock(mMutex);
            for (int sFd : mOpenFds) {
                ::shutdown(sFd, SHUT_RDWR);
            }
        }
        for (std::thread &sPump : mPumps) {
            sPump.join();
        }
        std::lock_guard<std::mutex> sLock(mMutex);
        for (int sFd : mOpenFds) {
            ::close(sFd);
        }
        if (mListenFd >= 0) {
            ::close(mListenFd);
        }
    }

    bool     ok() const { return mListenFd >= 0; }
    uint16_t port() const { return mPort; }

    void setRewrite(Rewrite aRewrite)
    {
        std::lock_guard<std::mutex> sLock(mMutex);
        mRewrite = std::move(aRewrite);
    }

    // The reply messages sent to the driver on every connection, in order.
    std::vector<ReplyMessage> sent()
    {
        std::lock_guard<std::mutex> sLock(mMutex);
        return mSent;
    }

private:
    void acceptLoop()
    {
        while (!mStopping) {
            int sDriver = ::accept(mListenFd, nullptr, nullptr);
            if (sDriver < 0) {
                return;
            }
            int sServer = peerConnect(mUpstreamPort);
            std::lock_guard<std::mutex> sLock(mMutex);
            mOpenFds.push_back(sDriver);
            if (sServer < 0) {
                ::shutdown(sDriver, SHUT_RDWR);
                continue;
            }
            mOpenFds.push_back(sServer);
            mPumps.emplace_back([sDriver, sServer] { pumpRequests(sDriver, sServer); });
            mPumps.emplace_back([this, sDriver, sServer] { pumpReplies(sServer, sDriver); });
        }
    }

    static void pumpRequests(int aFrom, int aTo)
    {
        uint8_t sBytes[4096];
        while (true) {
            ssize_t sGot = ::read(aFrom, sBytes, sizeof(sBytes));
            if (sGot <= 0 || !peerWriteAll(aTo, sBytes, (size_t)sGot)) {
                break;
            }
        }
        ::shutdown(aTo, SHUT_WR);
    }

    void pumpReplies(int aFrom, int aTo)
    {
        uint32_t     sSerial = 0;
        uint32_t     sIndex = 0;
        ReplyMessage sMessage;
        uint8_t      sHeader[kPeerHeaderSize];
        std::vector<uint8_t> sPayload;
        while (peerReadBlock(aFrom, sHeader, &sPayload, -1)) {
            sMessage.push_back(sPayload);
            if ((peerBE32(sHeader + 4) & kPeerLastBlock) == 0) {
                continue;
            }
            std::vector<ReplyMessage> sOut;
            {
                std::lock_guard<std::mutex> sLock(mMutex);
                sOut = mRewrite ? mRewrite(sIndex, sMessage) : std::vector<ReplyMessage>{sMessage};
                mSent.insert(mSent.end(), sOut.begin(), sOut.end());
            }
            sIndex++;
            sMessage.clear();
            for (const ReplyMessage &sReply : sOut) {
                for (size_t i = 0; i < sReply.size(); i++) {
                    (void)peerSendBlock(aTo, sSerial++, i + 1 == sReply.size(), sReply[i]);
                }
            }
        }
        ::shutdown(aTo, SHUT_RDWR);
    }

    uint16_t                  mUpstreamPort;
    uint16_t                  mPort = 0;
    int                       mListenFd = -1;
    std::atomic<bool>         mStopping{false};
    std::thread               mAcceptor;
    std::mutex                mMutex;  // guards mRewrite, mSent, mOpenFds and mPumps
    Rewrite                   mRewrite;
    std::vector<ReplyMessage> mSent;
    std::vector<int>          mOpenFds;
    std::vector<std::thread>  mPumps;
};

}  // namespace zeph::test
