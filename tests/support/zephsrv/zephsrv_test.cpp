// The loopback test server, seen from a client that frames its packets by hand over the
// layer's links: its replies keep the framing rules, it notices a client that breaks
// them, it serves several connections at once and stops by itself.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "cm/cm_test_support.h"
#include "cm/cmp/cmp.h"
#include "core/vql/vql.h"
#include "support/zeph_test_support.h"
#include "support/zephsrv/zephsrv.h"

using zeph::test::currentError;
using zeph::test::kLoadedMachineBound;
using zeph::test::SrvConfig;
using zeph::test::SrvMisbehave;
using zeph::test::SrvStep;
using zeph::test::SrvTransport;
using zeph::test::ZephServer;

namespace {

const std::vector<uint8_t> kHandshake = {72, 1, 7, 1, 7, 0};

// A client that sends blocks with the sequence numbers it is told to.
struct HandClient {
    cmiLink  *mLink = nullptr;
    cmbBlock *mBlock = nullptr;

    explicit HandClient(const ZephServer &aServer)
    {
        EXPECT_EQ(cmiAllocLink(&mLink, CMN_LINK_TYPE_PEER_CLIENT, aServer.linkImpl()), 0) << currentError();
        cmiConnectArg sArg = aServer.connectArg();
        cmnLinkPeer  *sPeer = peer();
        const int64_t sLimitUs = std::chrono::microseconds(zeph::test::kLoadedMachineBound).count();
        EXPECT_EQ(sPeer->mPeerOp->mConnect(sPeer, &sArg, sLimitUs, 13), 0) << currentError();
        EXPECT_EQ(sPeer->mPeerOp->mAllocBlock(sPeer, &mBlock), 0);
    }
    ~HandClient()
    {
        peer()->mPeerOp->mFreeBlock(peer(), mBlock);
        EXPECT_EQ(cmiFreeLink(mLink), 0);
    }
    cmnLinkPeer *peer() { return static_cast<cmnLinkPeer *>(mLink); }

    void send(const std::vector<uint8_t> &aPayload, uint32_t aSerial, bool aLast)
    {
        mBlock->mCursor = CMP_HEADER_SIZE;
        std::copy(aPayload.begin(), aPayload.end(), mBlock->mData + CMP_HEADER_SIZE);
        mBlock->mCursor   = (uint16_t)(CMP_HEADER_SIZE + aPayload.size());
        mBlock->mDataSize = mBlock->mCursor;
        cmpHeader sHeader;
        cmpHeaderInitialize(&sHeader);
        sHeader.mSerialNo = aSerial | (aLast ? CMP_HEADER_SERIAL_LAST : 0);
        cmpHeaderWrite(&sHeader, mBlock);
        ASSERT_EQ(peer()->mPeerOp->mSend(peer(), mBlock), 0) << currentError();
    }

    // One block of the reply, decompressed; empty with the error on failure.
    std::vector<uint8_t> recv(cmpHeader *aHeader)
    {
        mBlock->mDataSize = 0;
        mBlock->mCursor   = 0;
        const int64_t sLimitUs = std::chrono::microseconds(zeph::test::kLoadedMachineBound).count();
        if (peer()->mPeerOp->mRecv(peer(), &mBlock, aHeader, sLimitUs) != 0) {
            return {};
        }
        std::vector<uint8_t> sPayload(mBlock->mData + CMP_HEADER_SIZE, mBlock->mData + mBlock->mDataSize);
        if (cmpHeaderIsCompressed(aHeader) == VQP_TRUE) {
            std::vector<uint8_t> sPlain(32752);
            uint32_t             sLength = 0;
            EXPECT_EQ(vqlDecompress(sPayload.data(), (uint32_t)sPayload.size(), sPlain.data(), 32752, &sLength), 0);
            sPlain.resize(sLength);
            return sPlain;
        }
        return sPayload;
    }
};

SrvConfig config(SrvTransport aTransport, std::vector<SrvStep> aScript)
{
    SrvConfig sConfig;
    sConfig.mTransport  = aTransport;
    sConfig.mScript     = std::move(aScript);
    return sConfig;
}

TEST(ZephServer, ServesSeveralConnectionsAtOnce)
{
    for (SrvTransport sTransport : {SrvTransport::TCP4, SrvTransport::UNIX}) {
        ZephServer sServer(config(sTransport, {SrvStep::acceptHandshake()}));
        ASSERT_TRUE(sServer.start()) << sServer.error();
        std::vector<std::thread> sClients;
        std::atomic<int>         sAccepted{0};
        for (int i = 0; i < 4; i++) {
            sClients.emplace_back([&] {
                HandClient sClient(sServer);
                sClient.send(kHandshake, 0, true);
                cmpHeader            sHeader;
                std::vector<uint8_t> sReply = sClient.recv(&sHeader);
                if (!sReply.empty() && sReply[0] == 73 && sHeader.mSerialNo == CMP_HEADER_SERIAL_LAST) {
                    sAccepted++;
                }
            });
        }
        for (std::thread &sThread : sClients) {
            sThread.join();
        }
        EXPECT_EQ(sAccepted, 4);
        EXPECT_TRUE(sServer.waitEnded(4));
        EXPECT_EQ(sServer.connectionCount(), 4u);
        EXPECT_TRUE(sServer.faults().empty());
    }
}

// A reply longer than a block comes in several blocks, numbered on from the last one
// the server sent, only the last marked, compressed when asked.
// TLS is TCP with a layer over each connection: without the layer nothing listens.
TEST(ZephServer, ATlsListenerWantsItsLayer)
{
    ZephServer sServer(config(SrvTransport::TLS, {SrvStep::acceptHandshake()}));
    EXPECT_FALSE(sServer.start());
    EXPECT_EQ(sServer.error(), "a TLS listener needs its TLS layer");
}

TEST(ZephServer, ReplyBlocksKeepTheFramingRules)
{
    std::vector<uint8_t> sBig(70000);
    for (size_t i = 0; i < sBig.size(); i++) {
        sBig[i] = (uint8_t)(i % 251 < 200 ? 'a' : i);
    }
    for (bool sCompress : {false, true}) {
        SrvStep sStep;
        sStep.mReply     = sBig;
        sStep.mCompress  = sCompress;
        ZephServer sServer(config(SrvTransport::TCP4, {SrvStep::acceptHandshake(), sStep}));
        ASSERT_TRUE(sServer.start()) << sServer.error();
        HandClient sClient(sServer);
        sClient.send(kHandshake, 0, true);
        cmpHeader sHeader;
        EXPECT_EQ(sClient.recv(&sHeader)[0], 73);
        sClient.send({5, 1, 2}, 1, true);
        std::vector<uint8_t> sJoined;
        std::vector<uint32_t> sSerials;
        do {
            std::vector<uint8_t> sPart = sClient.recv(&sHeader);
            ASSERT_FALSE(sPart.empty()) << currentError();
            EXPECT_EQ(cmpHeaderIsCompressed(&sHeader), sCompress ? VQP_TRUE : VQP_FALSE);
            sJoined.insert(sJoined.end(), sPart.begin(), sPart.end());
            sSerials.push_back(sHeader.mSerialNo);
        } while (cmpHeaderIsLastBlock(&sHeader) != VQP_TRUE);
        EXPECT_EQ(sJoined, sBig);
        EXPECT_EQ(sSerials, (std::vector<uint32_t>{1, 2, CMP_HEADER_SERIAL_LAST | 3}));
        EXPECT_TRUE(sServer.waitEnded(0, 0));
        cmiCloseLink(sClient.mLink);
        EXPECT_TRUE(sServer.waitEnded(1));
        std::vector<zeph::test::SrvMessage> sGot = sServer.received(0);
        ASSERT_GE(sGot.size(), 2u);
        EXPECT_EQ(sGot[1].mPayload, (std::vector<uint8_t>{5, 1, 2}));
        EXPECT_TRUE(sServer.faults().empty());
    }
}

// A step can make its reply from what the client asked.
TEST(ZephServer, ReplyMadeFromTheRequest)
{
    SrvStep sEcho;
    sEcho.mAnswer = [](const zeph::test::SrvMessage &aRequest) {
        std::vector<uint8_t> sReply = aRequest.mPayload;
        std::reverse(sReply.begin(), sReply.end());
        return sReply;
    };
    ZephServer sServer(config(SrvTransport::UNIX, {SrvStep::acceptHandshake(), sEcho}));
    ASSERT_TRUE(sServer.start()) << sServer.error();
    HandClient sClient(sServer);
    sClient.send(kHandshake, 0, true);
    cmpHeader sHeader;
    EXPECT_EQ(sClient.recv(&sHeader)[0], 73);
    sClient.send({1, 2, 3}, 1, true);
    EXPECT_EQ(sClient.recv(&sHeader), (std::vector<uint8_t>{3, 2, 1}));
    EXPECT_EQ(sHeader.mSerialNo, CMP_HEADER_SERIAL_LAST | 1);
}

// A client that breaks the rules is noticed.
TEST(ZephServer, RecordsTheClientsFramingFaults)
{
    ZephServer sServer(config(SrvTransport::TCP4, {SrvStep::acceptHandshake(), SrvStep{}}));
    ASSERT_TRUE(sServer.start()) << sServer.error();
    {
        HandClient sClient(sServer);
        sClient.send({72, 1, 7, 1, 6, 0}, 3, true);  // wrong version and sequence
        cmpHeader sHeader;
        sClient.recv(&sHeader);
        sClient.send({}, 4, false);  // an empty block
        sClient.send({9}, 5, true);
    }
    ASSERT_TRUE(sServer.waitEnded(1));
    std::vector<std::string> sFaults = sServer.faults();
    ASSERT_EQ(sFaults.size(), 3u);
    EXPECT_EQ(sFaults[0], "connection 1: sequence 3, expected 0");
    EXPECT_EQ(sFaults[1], "connection 1: handshake request of 6 bytes differs");
    EXPECT_EQ(sFaults[2], "connection 1: empty block");
}

// When its lifetime ends the server stops taking connections and ends the one it serves
// (a silent one, which nothing else ends), before the test stops it. The lifetime counts
// from the start, so a busy machine may end it before the server took the connection:
// such a round tells nothing, and the next gives the server twice as long.
TEST(ZephServer, StopsByItselfAfterItsLifetime)
{
    const int64_t sLongestMs = std::chrono::milliseconds(kLoadedMachineBound).count();
    bool          sServed    = false;
    for (int64_t sLifetimeMs = 300; !sServed && sLifetimeMs <= sLongestMs; sLifetimeMs *= 2) {
        SCOPED_TRACE("a lifetime of " + std::to_string(sLifetimeMs) + " ms");
        SrvConfig sConfig = config(SrvTransport::UNIX, {SrvStep::handshakeThen(SrvMisbehave::Silence)});
        sConfig.mLifetimeMs = sLifetimeMs;
        ZephServer sServer(sConfig);
        ASSERT_TRUE(sServer.start()) << sServer.error();
        HandClient sClient(sServer);
        sClient.send(kHandshake, 0, true);
        const auto sGiveUp = std::chrono::steady_clock::now() + kLoadedMachineBound;
        while (!sServer.acceptEnded() && std::chrono::steady_clock::now() < sGiveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(sServer.acceptEnded()) << "the server stops taking connections by itself";
        sServed = sServer.connectionCount() == 1;
        if (sServed) {
            EXPECT_TRUE(sServer.waitEnded(1)) << "the connection it served ends with its lifetime";
        }
        sServer.stop();
    }
    EXPECT_TRUE(sServed);
}

// A connection the server has no thread for is refused (its handshake answered with the
// configured refusal, or closed without a word when there is none) and the server goes
// on: the next connection gets its handshake accepted.
TEST(ZephServer, ConnectionWithoutAThreadIsRefusedAndTheNextServed)
{
    const std::vector<uint8_t> sRefusal = SrvStep::refuseHandshake(0x31FFE000u, "no thread").mReply;
    for (const std::vector<uint8_t> &sAnswer : {std::vector<uint8_t>{}, sRefusal}) {
        SCOPED_TRACE(sAnswer.empty() ? "no refusal configured" : "a refusal configured");
        std::atomic<int> sStarts{0};
        SrvConfig        sConfig = config(SrvTransport::TCP4, {SrvStep::acceptHandshake()});
        sConfig.mRefusal         = sAnswer;
        sConfig.mThreadFails     = [&] { return sStarts++ == 0; };
        ZephServer sServer(sConfig);
        ASSERT_TRUE(sServer.start()) << sServer.error();
        {
            HandClient sRefused(sServer);
            sRefused.send(kHandshake, 0, true);
            cmpHeader sHeader;
            EXPECT_EQ(sRefused.recv(&sHeader), sAnswer);
            if (!sAnswer.empty()) {
                EXPECT_EQ(sHeader.mSerialNo, CMP_HEADER_SERIAL_LAST);
                EXPECT_TRUE(sRefused.recv(&sHeader).empty()) << "then the connection closes";
            }
        }
        {
            HandClient sServed(sServer);
            sServed.send(kHandshake, 0, true);
            cmpHeader sHeader;
            EXPECT_EQ(sServed.recv(&sHeader), (std::vector<uint8_t>{73, 1, 7, 1, 7, 0}));
        }
        EXPECT_TRUE(sServer.waitEnded(2));
        EXPECT_EQ(sServer.connectionCount(), 2u);
        EXPECT_TRUE(sServer.received(0).empty()) << "the refused connection has no thread that read it";
        EXPECT_EQ(sServer.received(1).size(), 1u);
        EXPECT_TRUE(sServer.faults().empty());
    }
}

// A refused client that keeps silent, before its handshake or halfway through it, holds
// up no other: while the server still waits for that handshake (it has neither answered
// the client nor closed its connection), the next connection is served. Then the refused
// client sends the rest and reads its refusal. Only the first connection's thread fails
// to start.
TEST(ZephServer, ASilentRefusedConnectionHoldsUpNoOther)
{
    const std::vector<uint8_t> sRefusal = SrvStep::refuseHandshake(0x31FFE000u, "no thread").mReply;
    for (SrvTransport sTransport : {SrvTransport::TCP4, SrvTransport::UNIX}) {
        for (size_t sSentFirst : {(size_t)0, (size_t)CMP_HEADER_SIZE / 2, (size_t)CMP_HEADER_SIZE + 2}) {
            SCOPED_TRACE(std::string(sTransport == SrvTransport::TCP4 ? "TCP" : "UNIX") + ", silent after " +
                         std::to_string(sSentFirst) + " bytes of the handshake");
            std::atomic<int> sStarts{0};
            SrvConfig        sConfig = config(sTransport, {SrvStep::acceptHandshake()});
            sConfig.mLifetimeMs      = zeph::test::kSrvNoLifetime;
            sConfig.mRefusal         = sRefusal;
            sConfig.mThreadFails     = [&] { return sStarts++ == 0; };
            ZephServer sServer(sConfig);
            ASSERT_TRUE(sServer.start()) << sServer.error();

            // The handshake's block, as HandClient::send frames it, sent by hand in two parts.
            HandClient sRefused(sServer);
            void      *sSocket = nullptr;
            ASSERT_EQ(sRefused.mLink->mOp->mGetSocket(sRefused.mLink, &sSocket), 0);
            const int            sFd = static_cast<vqpSock *>(sSocket)->mHandle;
            std::vector<uint8_t> sBlock(CMP_HEADER_SIZE + kHandshake.size());
            {
                cmbBlock *sOut = sRefused.mBlock;
                std::copy(kHandshake.begin(), kHandshake.end(), sOut->mData + CMP_HEADER_SIZE);
                sOut->mCursor   = (uint16_t)sBlock.size();
                sOut->mDataSize = sOut->mCursor;
                cmpHeader sHeader;
                cmpHeaderInitialize(&sHeader);
                sHeader.mSerialNo = CMP_HEADER_SERIAL_LAST;
                cmpHeaderWrite(&sHeader, sOut);
                std::copy(sOut->mData, sOut->mData + sBlock.size(), sBlock.begin());
            }
            ASSERT_EQ(send(sFd, sBlock.data(), sSentFirst, MSG_NOSIGNAL), (ssize_t)sSentFirst);
            // The server has taken the refused connection before the next one comes.
            const auto sGiveUp = std::chrono::steady_clock::now() + kLoadedMachineBound;
            while (sServer.connectionCount() < 1 && std::chrono::steady_clock::now() < sGiveUp) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ASSERT_EQ(sServer.connectionCount(), 1u);

            const auto sServedFrom = std::chrono::steady_clock::now();
            {
                HandClient sServed(sServer);
                sServed.send(kHandshake, 0, true);
                cmpHeader sHeader;
                EXPECT_EQ(sServed.recv(&sHeader), (std::vector<uint8_t>{73, 1, 7, 1, 7, 0}));
            }
            printf("served in %lld ms beside the silent refused connection\n",
                   (long long)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                   sServedFrom)
                       .count());
            struct pollfd sPoll = {.fd = sFd, .events = POLLIN, .revents = 0};
            EXPECT_EQ(poll(&sPoll, 1, 0), 0) << "the server still waits for the refused handshake";

            ASSERT_EQ(send(sFd, sBlock.data() + sSentFirst, sBlock.size() - sSentFirst, MSG_NOSIGNAL),
                      (ssize_t)(sBlock.size() - sSentFirst));
            cmpHeader sHeader;
            EXPECT_EQ(sRefused.recv(&sHeader), sRefusal);
            EXPECT_TRUE(sRefused.recv(&sHeader).empty()) << "then the connection closes";
            EXPECT_TRUE(sServer.waitEnded(2));
            EXPECT_EQ(sServer.connectionCount(), 2u);
            EXPECT_TRUE(sServer.faults().empty());
        }
    }
}

TEST(ZephServer, ProgramReportsWhereItListens)
{
    const std::string sProgram = std::string(ZEPH_BINARY_DIR) + "/tests/support/zephsrv/zephsrv_server";
    zeph::test::ProgramResult sTcp = zeph::test::runProgram({sProgram, "--tcp4", "--lifetime", "100"});
    EXPECT_EQ(sTcp.mExitCode, 0);
    EXPECT_EQ(sTcp.mOut.rfind("port ", 0), 0u) << sTcp.mOut;
    zeph::test::ProgramResult sUnix = zeph::test::runProgram({sProgram, "--unix", "--lifetime", "100"});
    EXPECT_EQ(sUnix.mExitCode, 0);
    EXPECT_EQ(sUnix.mOut.rfind("path /", 0), 0u) << sUnix.mOut;
    EXPECT_EQ(zeph::test::runProgram({sProgram, "--bogus"}).mExitCode, 2);
}

} // namespace
