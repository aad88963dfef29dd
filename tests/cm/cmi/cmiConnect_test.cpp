// Connecting a protocol context to the loopback test server over TCP (IPv4 and IPv6),
// TLS over IPv4 and UNIX-domain sockets: the handshake accepted, refused, answered wrongly, cut off at each
// step or left unanswered, then messages of many blocks each way, compressed replies and
// a server that misbehaves in the middle of a message.
#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "cm/cme/cme.h"
#include "cm/cmi/cmi.h"
#include "support/zephsrv/zephsrv.h"
#include "support/zephsrv/zephsrv_tls.h"
#include "support/zeph_test_support.h"

using zeph::test::SrvConfig;
using zeph::test::SrvMisbehave;
using zeph::test::SrvStep;
using zeph::test::SrvTransport;
using zeph::test::ZephServer;

namespace {

using zeph::test::openDescriptors;

// The layer is started by each test (cmiInitialize), not by the shared test environment.
std::string currentError()
{
    char sNumber[16];
    snprintf(sNumber, sizeof(sNumber), "ERR-%05X ", vqiGetErrorCode() >> 12);
    return sNumber + std::string(vqiGetErrorMgr()->mErrorMessage);
}

constexpr uint8_t kRequestOp = 50;  // any db code; the server only compares it
constexpr uint8_t kReplyOp   = 51;  // the reply's operation, read by the test's callback
// The limit of the exchanges a test expects to go through (or to fail for another
// reason): one that no loaded machine reaches.
constexpr int64_t kTimeout   = std::chrono::microseconds(zeph::test::kLoadedMachineBound).count();

// What the reply callback read: a u32 length and that many bytes, possibly over blocks.
struct ReplySink {
    std::vector<uint8_t> mBytes;
    int                  mCalls = 0;
};

int replyCallback(cmiProtocolContext *aContext, cmiProtocol *, void *, void *aUser)
{
    ReplySink *sSink   = static_cast<ReplySink *>(aUser);
    uint32_t   sLength = 0;
    if (cmiReadUInt(aContext, &sLength) != 0) {
        return -1;
    }
    sSink->mBytes.resize(sLength);
    sSink->mCalls++;
    return cmiSplitRead(aContext, sLength, sSink->mBytes.data(), kTimeout);
}

// An operation: its code, a u32 length and aBytes.
std::vector<uint8_t> operation(uint8_t aOp, const std::vector<uint8_t> &aBytes)
{
    std::vector<uint8_t> sOp;
    sOp.reserve(5 + aBytes.size());
    sOp.push_back(aOp);
    for (int sShift = 24; sShift >= 0; sShift -= 8) {
        sOp.push_back((uint8_t)(aBytes.size() >> sShift));
    }
    for (uint8_t sByte : aBytes) {
        sOp.push_back(sByte);
    }
    return sOp;
}

std::vector<uint8_t> replyOf(const std::vector<uint8_t> &aBytes) { return operation(kReplyOp, aBytes); }

SrvStep step(int32_t aExpectOp, std::vector<uint8_t> aReply, SrvMisbehave aMisbehave = SrvMisbehave::None)
{
    SrvStep sStep;
    sStep.mExpectOp  = aExpectOp;
    sStep.mReply     = std::move(aReply);
    sStep.mMisbehave = aMisbehave;
    return sStep;
}

std::vector<uint8_t> pattern(size_t aSize)
{
    std::vector<uint8_t> sBytes(aSize);
    for (size_t i = 0; i < aSize; i++) {
        sBytes[i] = (uint8_t)((i / 7) % 3 == 0 ? i * 31 : 'z');
    }
    return sBytes;
}

// Blocks of the shared LOCAL pool handed out and not given back. The pool keeps its
// chunks until the layer stops, so a block lost there escapes the leak checker.
uint64_t blocksOut()
{
    const vqlMemPool *sPool  = &gCmbPoolSharedPoolClient[CMB_POOL_IMPL_LOCAL]->mMemPool;
    uint64_t          sCount = 0;
    for (int32_t i = 0; i < (sPool->mParallelFactor > 0 ? sPool->mParallelFactor : 1); i++) {
        const vqlMemSubPool *sSub = &sPool->mSubPools[i];
        for (const vqlListNode *sList : {&sSub->mFullList, &sSub->mFreeList}) {
            for (const vqlListNode *sNode = sList->mNext; sNode != sList; sNode = sNode->mNext) {
                const vqlMemPoolChunk *sChunk = static_cast<const vqlMemPoolChunk *>(sNode->mData);
                sCount += (uint32_t)sPool->mElementCount - sChunk->mFreeBlockCount;
            }
        }
    }
    return sCount;
}

// Descriptors open in the process.
// A client's protocol context over a fresh link of the server's kind.
struct Client {
    cmiLink           *mLink = nullptr;
    cmiProtocolContext mContext{};

    explicit Client(const ZephServer &aServer)
    {
        EXPECT_EQ(cmiAllocLink(&mLink, CMN_LINK_TYPE_PEER_CLIENT, aServer.linkImpl()), 0) << currentError();
        cmiMakeCmBlockNull(&mContext);
        EXPECT_EQ(cmiAllocCmBlock(&mContext, CMP_MODULE_DB, mLink, this), 0) << currentError();
        mArg = aServer.connectArg();
    }
    ~Client()
    {
        cmiFreeCmBlock(&mContext);
        cmiFreeLink(mLink);
    }
    int connect(int64_t aTimeout = kTimeout) { return cmiConnect(&mContext, &mArg, aTimeout, 13); }
    int fd()
    {
        void *sSocket = nullptr;
        mLink->mOp->mGetSocket(mLink, &sSocket);
        return static_cast<vqpSock *>(sSocket)->mHandle;
    }
    // One request message: kRequestOp, a u32 length and aBytes.
    int request(const std::vector<uint8_t> &aBytes)
    {
        std::vector<uint8_t> sOp = operation(kRequestOp, aBytes);
        if (cmiSplitWrite(&mContext, (uint32_t)sOp.size(), sOp.data()) != 0) {
            return -1;
        }
        return cmiSend(&mContext, 1);
    }
    cmiConnectArg mArg{};
};

// Where the server listens, and whether its connections run TLS (checking its
// certificate as a client does by default).
struct ConnectVia {
    SrvTransport mTransport;
    bool         mTls;
    const char  *mName;
};

// The certificates of the TLS runs, made once per program.
const zeph::test::TlsPki &testPki()
{
    static const zeph::test::TlsPki sPki;
    return sPki;
}

class Connect : public ::testing::TestWithParam<ConnectVia> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(cmiInitialize(-1), 0) << currentError();
        ASSERT_EQ(cmiSetCallback(CMP_MODULE_DB, kReplyOp, replyCallback), 0);
    }
    void TearDown() override
    {
        cmiSetCallback(CMP_MODULE_DB, kReplyOp, nullptr);
        cmiFinalize();
    }
    // A started server with aScript, or the test is skipped when the transport is missing.
    std::unique_ptr<ZephServer> server(std::vector<SrvStep> aScript)
    {
        SrvConfig sConfig;
        sConfig.mTransport  = GetParam().mTransport;
        if (GetParam().mTls) {
            EXPECT_TRUE(testPki().ok()) << testPki().error();
            zeph::test::SrvTlsConfig sTls = zeph::test::tlsConfig(testPki().files(), testPki().files().mServerCert);
            // A server that closes leaves as over TCP: without the TLS close notice.
            sTls.mCloseNotify = false;
            sConfig.mLayer    = std::make_shared<zeph::test::SrvTlsLayer>(sTls);
        }
        sConfig.mScript     = std::move(aScript);
        auto sServer        = std::make_unique<ZephServer>(sConfig);
        if (!sServer->start()) {
            return nullptr;
        }
        return sServer;
    }
};

#define START_SERVER(aName, ...)                                                        \
    std::unique_ptr<ZephServer> aName = server(__VA_ARGS__);                            \
    if (aName == nullptr) {                                                             \
        if (GetParam().mTransport == SrvTransport::TCP6) {                              \
            GTEST_SKIP() << "no IPv6 loopback here";                                    \
        }                                                                               \
        FAIL() << "the server did not start";                                           \
    }

TEST_P(Connect, HandshakeAcceptedStartsBothSequencesAtZero)
{
    START_SERVER(sServer, {SrvStep::acceptHandshake(), step(kRequestOp, replyOf({1, 2}))});
    Client sClient(*sServer);
    ASSERT_EQ(sClient.connect(), 0) << currentError();
    EXPECT_EQ(sClient.mContext.mIsDisconnect, 0);
    EXPECT_EQ(sClient.mContext.mWriteHeader.mSerialNo & CMP_HEADER_SERIAL_MASK, 1u);
    if (GetParam().mTransport != SrvTransport::UNIX) {
        char sInfo[64];
        ASSERT_EQ(cmiGetLinkInfo(sClient.mLink, sInfo, sizeof(sInfo), 0), 0);
        EXPECT_EQ(std::string(sInfo), std::string(GetParam().mTls ? "SSL " : "TCP ") +
                                          (GetParam().mTransport == SrvTransport::TCP4 ? "127.0.0.1:" : "::1:") +
                                          std::to_string(sServer->port()));
    }

    ReplySink sSink;
    ASSERT_EQ(sClient.request({7, 7}), 0) << currentError();
    ASSERT_EQ(cmiRecv(&sClient.mContext, &sSink, kTimeout), 0) << currentError();
    EXPECT_EQ(sSink.mBytes, (std::vector<uint8_t>{1, 2}));
    cmiShutdownLink(sClient.mLink, 2);
    ASSERT_TRUE(sServer->waitEnded(1));
    std::vector<zeph::test::SrvMessage> sGot = sServer->received(0);
    ASSERT_GE(sGot.size(), 2u);
    EXPECT_EQ(sGot[0].mPayload, (std::vector<uint8_t>{72, 1, 7, 1, 7, 0}));
    EXPECT_TRUE(sServer->faults().empty()) << sServer->faults()[0];
}

TEST_P(Connect, RefusalBringsTheServersCodeAndMessage)
{
    const std::string sLong(3000, 'm');
    struct Case {
        std::string mMessage;
        std::string mExpected;
    } kCases[] = {{"login refused by the server", "login refused by the server"},
                  {sLong, sLong.substr(0, 2047)},
                  {"", ""}};
    for (const Case &sCase : kCases) {
        SCOPED_TRACE(sCase.mMessage.size());
        START_SERVER(sServer, {SrvStep::refuseHandshake(0x51234056u, sCase.mMessage)});
        Client sClient(*sServer);
        EXPECT_EQ(sClient.connect(), -1);
        EXPECT_EQ(vqiGetErrorCode(), 0x51234056u);
        EXPECT_EQ(std::string(vqiGetErrorMgr()->mErrorMessage), sCase.mExpected);
        EXPECT_EQ(sClient.mContext.mIsDisconnect, 1);
        EXPECT_EQ(sClient.fd(), -1);
    }
}

// Every way the handshake can go wrong fails the connect with a clear error, closes
// the link and marks the context disconnected.
TEST_P(Connect, HandshakeThatGoesWrongFailsCleanly)
{
    struct Case {
        const char *mName;
        SrvStep     mStep;
        uint32_t    mError;
    } kCases[] = {
        {"wrong operation", SrvStep::answerHandshakeWith(5), CME_ERR_INVALID_PROTOCOL_SEQUENCE},
        {"closed at once", step(-1, {}, SrvMisbehave::CloseAtOnce), CME_ERR_CONNECTION_CLOSED},
        {"closed after the request", SrvStep::handshakeThen(SrvMisbehave::CloseAfterRequest),
         CME_ERR_CONNECTION_CLOSED},
        {"truncated answer", SrvStep::handshakeThen(SrvMisbehave::TruncatedBlock), CME_ERR_CONNECTION_CLOSED},
        {"wrong sequence", SrvStep::handshakeThen(SrvMisbehave::WrongSequence), CME_ERR_INVALID_PROTOCOL_SEQUENCE},
    };
    for (const Case &sCase : kCases) {
        SCOPED_TRACE(sCase.mName);
        START_SERVER(sServer, {sCase.mStep});
        Client sClient(*sServer);
        EXPECT_EQ(sClient.connect(), -1);
        uint32_t sError = vqiGetErrorCode();
        // A connection closed before the request went out can also show as a failed write.
        if (!(sCase.mError == CME_ERR_CONNECTION_CLOSED && (sError == CME_ERR_WRITE || sError == CME_ERR_SSL_WRITE))) {
            EXPECT_EQ(sError, sCase.mError) << currentError();
        }
        EXPECT_EQ(sClient.mContext.mIsDisconnect, 1);
        EXPECT_EQ(sClient.fd(), -1);
    }
}

// A write block too full for the handshake goes out first, as the first block of the
// handshake's message.
TEST_P(Connect, FullWriteBlockGoesOutBeforeTheHandshake)
{
    SrvStep sAccept   = SrvStep::acceptHandshake();
    sAccept.mExpectOp = -1;
    START_SERVER(sServer, {sAccept});
    Client                     sClient(*sServer);
    const std::vector<uint8_t> sEarly = pattern(32763 - CMP_HEADER_SIZE);
    ASSERT_EQ(cmiSplitWrite(&sClient.mContext, (uint32_t)sEarly.size(), sEarly.data()), 0);
    ASSERT_EQ(sClient.mContext.mWriteBlock->mCursor, 32763);
    ASSERT_EQ(sClient.connect(), 0) << currentError();
    cmiShutdownLink(sClient.mLink, 2);
    ASSERT_TRUE(sServer->waitEnded(1));
    std::vector<zeph::test::SrvMessage> sGot = sServer->received(0);
    ASSERT_GE(sGot.size(), 1u);
    EXPECT_EQ(sGot[0].mBlocks, 2u);
    std::vector<uint8_t> sExpected = sEarly;
    for (uint8_t sByte : {72, 1, 7, 1, 7, 0}) {
        sExpected.push_back(sByte);
    }
    EXPECT_TRUE(sGot[0].mPayload == sExpected);
    EXPECT_TRUE(sServer->faults().empty()) << sServer->faults()[0];
}

TEST_P(Connect, LoginTimeOutAgainstASilentServer)
{
    START_SERVER(sServer, {SrvStep::handshakeThen(SrvMisbehave::Silence)});
    Client sClient(*sServer);
    auto   sStart = std::chrono::steady_clock::now();
    EXPECT_EQ(sClient.connect(300000), -1);
    auto sElapsed = std::chrono::steady_clock::now() - sStart;
    EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_TIMED_OUT) << currentError();
    EXPECT_GE(sElapsed, std::chrono::milliseconds(250));
    EXPECT_LT(sElapsed, zeph::test::kLoadedMachineBound);
    EXPECT_EQ(sClient.mContext.mIsDisconnect, 1);
}

// Many blocks each way: a request of several blocks arrives whole and in order; the
// reply, in small blocks that arrive several to a read (the surplus kept for the next
// receive), or compressed, reads back whole through a callback that reads across blocks.
TEST_P(Connect, MessagesOfManyBlocksEachWay)
{
    const std::vector<uint8_t> sUp   = pattern(100000);
    const std::vector<uint8_t> sDown = pattern(90000);
    struct Case {
        const char *mName;
        uint32_t    mBlockPayload;
        bool        mCompressReply;
        bool        mCompressRequest;
    } kCases[] = {
        {"full blocks", 32752, false, false},
        {"small blocks", 200, false, false},
        {"compressed", 32752, true, true},
    };
    for (const Case &sCase : kCases) {
        SCOPED_TRACE(sCase.mName);
        SrvStep sStep = step(kRequestOp, replyOf(sDown));
        sStep.mBlockPayload = sCase.mBlockPayload;
        sStep.mCompress     = sCase.mCompressReply;
        START_SERVER(sServer, {SrvStep::acceptHandshake(), sStep, sStep});
        Client sClient(*sServer);
        ASSERT_EQ(sClient.connect(), 0) << currentError();
        if (sCase.mCompressRequest) {
            cmiEnableCompress(&sClient.mContext);
        }
        for (int sRound = 0; sRound < 2; sRound++) {
            ReplySink sSink;
            ASSERT_EQ(sClient.request(sUp), 0) << currentError();
            ASSERT_EQ(cmiRecv(&sClient.mContext, &sSink, kTimeout), 0) << currentError();
            EXPECT_EQ(sSink.mCalls, 1);
            EXPECT_TRUE(sSink.mBytes == sDown);
        }
        cmiShutdownLink(sClient.mLink, 2);
        ASSERT_TRUE(sServer->waitEnded(1));
        std::vector<zeph::test::SrvMessage> sGot = sServer->received(0);
        ASSERT_GE(sGot.size(), 3u);
        for (int i = 1; i <= 2; i++) {
            EXPECT_EQ(sGot[i].mBlocks, 4u);
            EXPECT_EQ(sGot[i].mCompressed, sCase.mCompressRequest);
            EXPECT_TRUE(std::vector<uint8_t>(sGot[i].mPayload.begin() + 5, sGot[i].mPayload.end()) == sUp);
        }
        EXPECT_TRUE(sServer->faults().empty()) << sServer->faults()[0];
    }
}

// A server that misbehaves inside a reply: the receive fails with a clear error.
TEST_P(Connect, ReplyThatGoesWrongFailsTheReceive)
{
    struct Case {
        const char  *mName;
        SrvMisbehave mMisbehave;
        uint8_t      mOp;
        uint32_t     mError;
    } kCases[] = {
        {"closed mid-message", SrvMisbehave::CloseMidReply, kReplyOp, CME_ERR_CONNECTION_CLOSED},
        {"truncated block", SrvMisbehave::TruncatedBlock, kReplyOp, CME_ERR_CONNECTION_CLOSED},
        {"wrong sequence", SrvMisbehave::WrongSequence, kReplyOp, CME_ERR_INVALID_PROTOCOL_SEQUENCE},
        {"unknown operation", SrvMisbehave::None, 0xEE, CME_ERR_INVALID_OPERATION},
        {"operation nobody registered", SrvMisbehave::None, 52, CME_ERR_CALLBACK_NOT_EXIST},
    };
    for (const Case &sCase : kCases) {
        SCOPED_TRACE(sCase.mName);
        SrvStep sStep = step(kRequestOp, replyOf(pattern(50000)));
        sStep.mReply[0]   = sCase.mOp;
        sStep.mMisbehave  = sCase.mMisbehave;
        START_SERVER(sServer, {SrvStep::acceptHandshake(), sStep});
        Client sClient(*sServer);
        ASSERT_EQ(sClient.connect(), 0) << currentError();
        ReplySink sSink;
        ASSERT_EQ(sClient.request({1}), 0) << currentError();
        EXPECT_EQ(cmiRecv(&sClient.mContext, &sSink, kTimeout), -1);
        EXPECT_EQ(vqiGetErrorCode(), sCase.mError) << currentError();
    }
}

// The server resets the connection while the client is still sending: the send fails
// with an error, the process is not ended by a signal, and the next receive fails too.
TEST_P(Connect, ServerResetWhileTheClientSends)
{
    struct sigaction sDefault = {};
    struct sigaction sSaved   = {};
    sDefault.sa_handler       = SIG_DFL;
    ASSERT_EQ(sigaction(SIGPIPE, &sDefault, &sSaved), 0);

    START_SERVER(sServer, {SrvStep::acceptHandshake(),
                           step(kRequestOp, {}, SrvMisbehave::ResetWhileReading)});
    Client sClient(*sServer);
    ASSERT_EQ(sClient.connect(), 0) << currentError();
    int sRc = 0;
    for (int i = 0; i < 50 && sRc == 0; i++) {
        sRc = sClient.request(pattern(200000));
    }
    EXPECT_EQ(sRc, -1);
    EXPECT_TRUE(vqiGetErrorCode() == CME_ERR_WRITE || vqiGetErrorCode() == CME_ERR_SSL_WRITE ||
                vqiGetErrorCode() == CME_ERR_CONNECTION_CLOSED)
        << currentError();
    ReplySink sSink;
    EXPECT_EQ(cmiRecv(&sClient.mContext, &sSink, kTimeout), -1);
    sigaction(SIGPIPE, &sSaved, nullptr);
}

// A hostile peer: a handshake answered in the older layout, or without its last-block
// bit, or trickled a byte at a time past the time-out, and a reply block in the older
// layout on a link that speaks the current one. Each fails with its error, and once the
// context and the link are freed and the server has stopped, no pool block is missing
// and no descriptor is left open.
TEST_P(Connect, HostilePeerLeavesNoBlockNorDescriptorBehind)
{
    constexpr int64_t kTrickleTimeout = 1000000;
    SrvStep           sTrickle        = SrvStep::handshakeThen(SrvMisbehave::Trickle);
    sTrickle.mTrickleMs               = 150;  // 22 bytes: over three seconds in all
    struct Case {
        const char          *mName;
        std::vector<SrvStep> mScript;
        int64_t              mTimeout;
        bool                 mConnects;  // the failure comes with the first reply instead
        uint32_t             mError;
    } kCases[] = {
        {"handshake in the older layout", {SrvStep::handshakeThen(SrvMisbehave::OtherLayout)}, kTimeout, false,
         CME_ERR_PROTOCOL_MARSHAL},
        {"handshake without the last-block bit", {SrvStep::handshakeThen(SrvMisbehave::NotLastBlock)}, kTimeout,
         false, CME_ERR_PROTOCOL_MARSHAL},
        {"trickled handshake", {sTrickle}, kTrickleTimeout, false, CME_ERR_TIMED_OUT},
        {"older layout mid-stream",
         {SrvStep::acceptHandshake(), step(kRequestOp, replyOf({1, 2, 3}), SrvMisbehave::OtherLayout)}, kTimeout,
         true, CME_ERR_PROTOCOL_HEADER},
    };
    for (const Case &sCase : kCases) {
        SCOPED_TRACE(sCase.mName);
        if (GetParam().mTls && sCase.mTimeout == kTrickleTimeout) {
            continue;  // the server trickles raw bytes, beneath any TLS layer
        }
        const uint64_t sBlocks      = blocksOut();
        const int      sDescriptors = openDescriptors();
        {
            START_SERVER(sServer, sCase.mScript);
            Client sClient(*sServer);
            auto   sStart = std::chrono::steady_clock::now();
            int    sRc    = sClient.connect(sCase.mTimeout);
            auto   sTook  = std::chrono::steady_clock::now() - sStart;
            if (sCase.mConnects) {
                ASSERT_EQ(sRc, 0) << currentError();
                ReplySink sSink;
                ASSERT_EQ(sClient.request({1}), 0) << currentError();
                sRc = cmiRecv(&sClient.mContext, &sSink, kTimeout);
                EXPECT_EQ(sSink.mCalls, 0);
            } else {
                EXPECT_EQ(sClient.mContext.mIsDisconnect, 1);
                EXPECT_EQ(sClient.fd(), -1);
            }
            EXPECT_EQ(sRc, -1);
            EXPECT_EQ(vqiGetErrorCode(), sCase.mError) << currentError();
            // A deadline for the whole connect, not for each byte's wait: the trickle
            // outlasts the limit, and a wait for each byte would see the handshake through
            // (the error tells); no refusal waits for the limit.
            EXPECT_LT(sTook, std::chrono::microseconds(sCase.mTimeout) + zeph::test::kLoadedMachineBound);
        }
        EXPECT_EQ(blocksOut(), sBlocks);
        EXPECT_EQ(openDescriptors(), sDescriptors);
    }
}

// A link that has taken the older layout hands a block of its own to each receive and
// takes over each block it sends. The direct path refuses both, so the context's blocks
// are neither replaced (and lost to the pool) nor given away while it still uses them.
TEST_P(Connect, DirectPathOverALinkOfTheOlderLayoutLosesNoBlock)
{
    const uint64_t sBlocks = blocksOut();
    {
        SrvStep sAnswer       = SrvStep::handshakeThen(SrvMisbehave::OtherLayout);
        sAnswer.mBlockPayload = 3;  // two blocks
        START_SERVER(sServer, {sAnswer});
        Client       sClient(*sServer);
        cmnLinkPeer *sLink = static_cast<cmnLinkPeer *>(sClient.mLink);
        ASSERT_EQ(sLink->mPeerOp->mConnect(sLink, &sClient.mArg, kTimeout, 13), 0) << currentError();
        const uint8_t sHandshake[] = {72, 1, 7, 1, 7, 0};
        ASSERT_EQ(cmiSplitWrite(&sClient.mContext, sizeof(sHandshake), sHandshake), 0);
        ASSERT_EQ(cmiSend(&sClient.mContext, 1), 0) << currentError();
        ASSERT_EQ(cmiRecvNext(&sClient.mContext, kTimeout), 0) << currentError();
        ASSERT_EQ(sLink->mPacketType, CMP_PACKET_TYPE_LEGACY);
        cmbBlock *sRead  = sClient.mContext.mReadBlock;
        cmbBlock *sWrite = sClient.mContext.mWriteBlock;

        ReplySink sSink;
        EXPECT_EQ(cmiRecv(&sClient.mContext, &sSink, kTimeout), -1);  // the answer's second block
        EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_PROTOCOL_MARSHAL) << currentError();
        EXPECT_EQ(sClient.mContext.mReadBlock, sRead);
        EXPECT_EQ(cmiRecvNext(&sClient.mContext, kTimeout), -1);  // the server has ended its script
        EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_CONNECTION_CLOSED) << currentError();
        EXPECT_EQ(sClient.mContext.mReadBlock, sRead);

        ASSERT_EQ(cmiSplitWrite(&sClient.mContext, sizeof(sHandshake), sHandshake), 0);
        EXPECT_EQ(cmiSend(&sClient.mContext, 1), -1);
        EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_PROTOCOL_MARSHAL) << currentError();
        EXPECT_EQ(sClient.mContext.mWriteBlock, sWrite);
        EXPECT_EQ(sWrite->mCursor, CMP_HEADER_SIZE);
    }
    EXPECT_EQ(blocksOut(), sBlocks);
}

TEST_P(Connect, NobodyListeningFailsWithoutShuttingDown)
{
    START_SERVER(sServer, {SrvStep::acceptHandshake()});
    Client sClient(*sServer);
    sServer->stop();  // removes the socket file, closes the port
    EXPECT_EQ(sClient.connect(), -1);
    uint32_t sError = vqiGetErrorCode();
    EXPECT_TRUE(sError == CME_ERR_CONNECT) << currentError();
    EXPECT_EQ(sClient.mContext.mIsDisconnect, 1);
}

INSTANTIATE_TEST_SUITE_P(Transports, Connect,
                         ::testing::Values(ConnectVia{SrvTransport::TCP4, false, "TCP4"},
                                           ConnectVia{SrvTransport::TCP6, false, "TCP6"},
                                           ConnectVia{SrvTransport::UNIX, false, "UNIX"},
                                           ConnectVia{SrvTransport::TCP4, true, "TLS4"}),
                         [](const ::testing::TestParamInfo<ConnectVia> &aInfo) { return aInfo.param.mName; });

// Many clients starting together over a socket file whose listener queues only one:
// the connects refused for a full queue are tried again within the time-out, so every
// client gets through.
TEST(ConnectBusyServer, TwoHundredClientsOverASocketFileAllConnect)
{
    ASSERT_EQ(cmiInitialize(-1), 0) << currentError();
    {
        SrvConfig sConfig;
        sConfig.mTransport  = SrvTransport::UNIX;
        sConfig.mScript     = {SrvStep::acceptHandshake()};
        sConfig.mBacklog    = 1;
        ZephServer sServer(sConfig);
        ASSERT_TRUE(sServer.start()) << sServer.error();
        constexpr int            kClients = 200;
        std::atomic<int>         sConnected{0};
        std::atomic<int>         sReady{0};
        std::vector<std::string> sErrors(kClients);
        std::vector<std::thread> sThreads;
        for (int i = 0; i < kClients; i++) {
            sThreads.emplace_back([&, i] {
                Client sClient(sServer);
                sReady++;
                while (sReady < kClients) {
                    std::this_thread::yield();
                }
                if (sClient.connect() == 0) {
                    sConnected++;
                } else {
                    sErrors[i] = currentError();
                }
            });
        }
        for (std::thread &sThread : sThreads) {
            sThread.join();
        }
        EXPECT_EQ(sConnected, kClients);
        for (const std::string &sError : sErrors) {
            if (!sError.empty()) {
                ADD_FAILURE() << sError;
                break;
            }
        }
    }
    cmiFinalize();
}

// The context must belong to the db module.
TEST(ConnectModule, ContextOfAnotherModuleIsRefused)
{
    ASSERT_EQ(cmiInitialize(-1), 0);
    {
        SrvConfig sConfig;
        sConfig.mScript = {SrvStep::acceptHandshake()};
        ZephServer sServer(sConfig);
        ASSERT_TRUE(sServer.start());
        cmiLink *sLink = nullptr;
        ASSERT_EQ(cmiAllocLink(&sLink, CMN_LINK_TYPE_PEER_CLIENT, CMN_LINK_IMPL_TCP), 0);
        cmiProtocolContext sContext{};
        cmiMakeCmBlockNull(&sContext);
        ASSERT_EQ(cmiAllocCmBlock(&sContext, CMP_MODULE_RP, sLink, nullptr), 0) << currentError();
        cmiConnectArg sArg = sServer.connectArg();
        EXPECT_EQ(cmiConnect(&sContext, &sArg, kTimeout, 13), -1);
        EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_INVALID_MODULE);
        EXPECT_EQ(sContext.mIsDisconnect, 1);
        cmiFreeCmBlock(&sContext);
        cmiFreeLink(sLink);
    }
    cmiFinalize();
}

// How much a value may take of the write block: 32767 usable bytes less the cursor, the
// value's head (6 bytes, 9 for bit and nibble values) and 856 bytes kept free.
TEST(ConnectCheckIn, RoomLeftInTheWriteBlock)
{
    cmiProtocolContext sContext{};
    cmiMakeCmBlockNull(&sContext);
    cmbBlock sBlock{};
    struct Case {
        vqp_bool_t (*mCheck)(cmiProtocolContext *, uint32_t);
        uint32_t mHead;
    } kCases[] = {{cmiCheckInVariable, 6}, {cmiCheckInBinary, 6}, {cmiCheckInBit, 9}, {cmiCheckInNibble, 9}};
    for (const Case &sCase : kCases) {
        SCOPED_TRACE(sCase.mHead);
        sContext.mWriteBlock = nullptr;  // no block yet: counted from behind the header
        EXPECT_EQ(sCase.mCheck(&sContext, 32767 - 16 - sCase.mHead - 856), VQP_TRUE);
        EXPECT_EQ(sCase.mCheck(&sContext, 32767 - 16 - sCase.mHead - 856 + 1), VQP_FALSE);
        sContext.mWriteBlock = &sBlock;
        sBlock.mCursor       = 30000;
        EXPECT_EQ(sCase.mCheck(&sContext, 32767 - 30000 - sCase.mHead - 856), VQP_TRUE);
        EXPECT_EQ(sCase.mCheck(&sContext, 32767 - 30000 - sCase.mHead - 856 + 1), VQP_FALSE);
        sBlock.mCursor = 32000;
        EXPECT_EQ(sCase.mCheck(&sContext, 0), VQP_FALSE);
        EXPECT_EQ(sCase.mCheck(&sContext, 0xFFFFFFFFu), VQP_FALSE);
    }
}

} // namespace
