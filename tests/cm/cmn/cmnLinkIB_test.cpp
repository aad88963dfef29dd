// InfiniBand links over the test stand-in of the RDMA connection library: the protocol
// end to end against the test server's InfiniBand listener, the RDMA options, the timed
// connect, bind addresses, a peer that has gone, the older layout refused, and (run again
// with another library, or none, on LD_LIBRARY_PATH) a library that cannot be loaded.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <netinet/tcp.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "cm/cme/cme.h"
#include "cm/cmi/cmi.h"
#include "support/zephsrv/zephsrv.h"
#include "support/zeph_test_support.h"

using zeph::test::SrvConfig;
using zeph::test::SrvMisbehave;
using zeph::test::SrvStep;
using zeph::test::SrvTransport;
using zeph::test::ZephServer;

namespace {

using zeph::test::openDescriptors;

// The server's script waits for kRequestOp; kReplyOp is the operation for which the fixture
// registers replyCallback. Both travel in the form that operation() builds.
constexpr uint8_t kRequestOp = 50;
constexpr uint8_t kReplyOp   = 51;
// The limit of the exchanges a test expects to go through (or to fail for another
// reason): one that no loaded machine reaches.
constexpr int64_t kTimeout   = std::chrono::microseconds(zeph::test::kLoadedMachineBound).count();

// The printed number is the code without its low 12 bits, as five hex digits: a code of 0x71033000
// gives "ERR-71033 ". Tests compare whole strings with this prefix, so its format matters.
std::string currentError()
{
    char sNumber[16];
    snprintf(sNumber, sizeof(sNumber), "ERR-%05X ", vqiGetErrorCode() >> 12);
    return sNumber + std::string(vqiGetErrorMgr()->mErrorMessage);
}

// Which library this run put on LD_LIBRARY_PATH: "whole" (the default), "without_rselect"
// or "none".
std::string standin()
{
    const char *sValue = getenv("ZEPH_IB_STANDIN");
    return sValue == nullptr ? "whole" : sValue;
}

// Given to cmiRecv as the user pointer, which replyCallback gets back as aUser; a test that
// receives a reply must pass one.
struct ReplySink {
    std::vector<uint8_t> mBytes;
};

// Reads what operation() wrote after the operation byte: a 4-byte length, then that many bytes.
// cmiSplitRead collects bytes that are spread over several blocks, so a reply may be larger than
// one block.
int replyCallback(cmiProtocolContext *aContext, cmiProtocol *, void *, void *aUser)
{
    ReplySink *sSink   = static_cast<ReplySink *>(aUser);
    uint32_t   sLength = 0;
    if (cmiReadUInt(aContext, &sLength) != 0) {
        return -1;
    }
    sSink->mBytes.resize(sLength);
    return cmiSplitRead(aContext, sLength, sSink->mBytes.data(), kTimeout);
}

std::vector<uint8_t> operation(uint8_t aOp, const std::vector<uint8_t> &aBytes)
{
    std::vector<uint8_t> sOp = {aOp};
    // The length goes out highest byte first, as cmiReadUInt expects it: 70000 becomes 00 01 11
    // 70.
    for (int sShift = 24; sShift >= 0; sShift -= 8) {
        sOp.push_back((uint8_t)(aBytes.size() >> sShift));
    }
    sOp.insert(sOp.end(), aBytes.begin(), aBytes.end());
    return sOp;
}

std::vector<uint8_t> pattern(size_t aSize, uint8_t aSeed)
{
    std::vector<uint8_t> sBytes(aSize);
    for (size_t i = 0; i < aSize; i++) {
        // 131 is odd, so the low byte takes all 256 values before it repeats: seed 3 gives 3, 134,
        // 9 and so on. Different seeds keep a request from being mistaken for a reply.
        sBytes[i] = (uint8_t)(i * 131 + aSeed);
    }
    return sBytes;
}

SrvStep step(int32_t aExpectOp, std::vector<uint8_t> aReply, SrvMisbehave aMisbehave = SrvMisbehave::None)
{
    SrvStep sStep;
    sStep.mExpectOp  = aExpectOp;
    sStep.mReply     = std::move(aReply);
    sStep.mMisbehave = aMisbehave;
    return sStep;
}

// Calls the link's own connect function and skips cmiConnect, so no protocol handshake is sent.
// That lets a plain kernel listener, which would not answer one, be the peer. The casts are
// unchecked: aLink must be a peer link.
int connectLink(cmiLink *aLink, cmiConnectArg *aArg, int64_t aTimeout, int32_t aOption)
{
    cmnLinkPeer *sPeer = static_cast<cmnLinkPeer *>(static_cast<cmnLink *>(aLink));
    return sPeer->mPeerOp->mConnect(sPeer, aArg, aTimeout, aOption);
}

int rsocketOf(cmiLink *aLink)
{
    void *sSocket = nullptr;
    (void)aLink->mOp->mGetSocket(aLink, &sSocket);
    // mGetSocket yields the address of the link's descriptor, not its value. The tests expect -1
    // here after a failed connect.
    return *static_cast<int32_t *>(sSocket);
}

// A plain kernel listener on 127.0.0.1 at a port the system picks, for a peer that the
// test scripts byte by byte; -1 when it cannot be had.
int kernelListener(int aBacklog, struct sockaddr_in *aAddr)
{
    int sListen            = socket(AF_INET, SOCK_STREAM, 0);
    *aAddr                 = {};
    aAddr->sin_family      = AF_INET;
    aAddr->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t sLen         = sizeof(*aAddr);
    // The zeroed port lets the system choose one, and getsockname then writes it to aAddr for the
    // caller to connect to. A failed socket() ends here as well, because bind refuses descriptor
    // -1.
    if (bind(sListen, reinterpret_cast<struct sockaddr *>(aAddr), sLen) != 0 || listen(sListen, aBacklog) != 0 ||
        getsockname(sListen, reinterpret_cast<struct sockaddr *>(aAddr), &sLen) != 0) {
        close(sListen);
        return -1;
    }
    return sListen;
}

// The options the stand-in recorded for one rsocket, as (level, name, value).
std::vector<std::array<int, 3>> optionsOf(int aSock)
{
    using OptionsFn = int (*)(int *, int);
    auto sFn        = reinterpret_cast<OptionsFn>(dlsym(gIB.mLib.mLibrary, "zephRdmacmStandinOptions"));
    std::vector<int> sAll(4 * 256);
    int              sCount = sFn == nullptr ? 0 : sFn(sAll.data(), 256);
    std::vector<std::array<int, 3>> sOptions;
    // Records lie flat, four ints each: descriptor, level, name, value, so record 2 starts at
    // index 8. The second bound keeps the loop inside sAll if the reported count exceeds the 256
    // records there is room for.
    for (int i = 0; i < sCount && i < 256; i++) {
        if (sAll[4 * i] == aSock) {
            sOptions.push_back({sAll[4 * i + 1], sAll[4 * i + 2], sAll[4 * i + 3]});
        }
    }
    return sOptions;
}

void resetOptions()
{
    auto sFn = reinterpret_cast<void (*)()>(dlsym(gIB.mLib.mLibrary, "zephRdmacmStandinReset"));
    // A fatal assertion in a helper leaves only the helper; the calling test goes on with the
    // failure recorded.
    ASSERT_NE(sFn, nullptr);
    sFn();
}

// A client's protocol context over an IB link to aServer.
struct Client {
    cmiLink           *mLink = nullptr;
    cmiProtocolContext mContext{};
    cmiConnectArg      mArg{};

    // Prepares the link, context and arguments but does not connect, so a test can expect either
    // outcome from connect(). The checks are EXPECT because ASSERT returns a value-less return,
    // which a constructor does not allow.
    Client(const ZephServer &aServer, uint32_t aLatency = 0, uint32_t aConChkSpin = 0, const char *aBind = nullptr)
    {
        EXPECT_EQ(cmiAllocLink(&mLink, CMN_LINK_TYPE_PEER_CLIENT, CMN_LINK_IMPL_IB), 0) << currentError();
        cmiMakeCmBlockNull(&mContext);
        EXPECT_EQ(cmiAllocCmBlock(&mContext, CMP_MODULE_DB, mLink, this), 0) << currentError();
        // Replaces the whole argument, so the InfiniBand fields have to be set after it.
        mArg                      = aServer.connectArg();
        mArg.mIB.mIBLatency       = aLatency;
        mArg.mIB.mIBConChkSpin    = aConChkSpin;
        mArg.mIB.mBindAddr        = aBind;
    }
    ~Client()
    {
        // The context was set up on mLink, so it is released while the link still exists.
        cmiFreeCmBlock(&mContext);
        cmiFreeLink(mLink);
    }
    // Goes through cmiConnect, which includes the handshake; the server's script must therefore
    // begin with acceptHandshake().
    int connect() { return cmiConnect(&mContext, &mArg, kTimeout, 13); }
    int request(const std::vector<uint8_t> &aBytes)
    {
        std::vector<uint8_t> sOp = operation(kRequestOp, aBytes);
        // Splits the operation over as many blocks as it needs, so aBytes may exceed one block. If
        // the write fails, nothing more is sent.
        if (cmiSplitWrite(&mContext, (uint32_t)sOp.size(), sOp.data()) != 0) {
            return -1;
        }
        return cmiSend(&mContext, 1);
    }
    // Puts a failure into the returned string, so that one string comparison can check either a
    // value or the exact error.
    std::string info(int32_t aKey)
    {
        char sBuffer[128] = {};
        if (cmiGetLinkInfo(mLink, sBuffer, sizeof(sBuffer), aKey) != 0) {
            return "error: " + currentError();
        }
        return sBuffer;
    }
};

class IBLayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(cmiInitialize(-1), 0) << currentError();
        ASSERT_EQ(cmiSetCallback(CMP_MODULE_DB, kReplyOp, replyCallback), 0);
    }
    void TearDown() override
    {
        // The callback table outlives a single test, so the entry is cleared before the layer is
        // shut down.
        cmiSetCallback(CMP_MODULE_DB, kReplyOp, nullptr);
        cmiFinalize();
    }
    // Returns the server even when it did not start, with the failure recorded. Tests declare it
    // before their Client, so the client is destroyed first and the server is still there when the
    // link closes.
    std::unique_ptr<ZephServer> server(std::vector<SrvStep> aScript, SrvTransport aTransport = SrvTransport::IB)
    {
        SrvConfig sConfig;
        sConfig.mTransport  = aTransport;
        sConfig.mScript     = std::move(aScript);
        auto sServer        = std::make_unique<ZephServer>(sConfig);
        EXPECT_TRUE(sServer->start()) << sServer->error();
        return sServer;
    }
};

// The runs with the stand-in loaded.
class IBLink : public IBLayer {
protected:
    // GTEST_SKIP returns from SetUp at once, so in the other runs the base SetUp is not reached
    // and the test body does not run.
    void SetUp() override
    {
        if (standin() != "whole") {
            GTEST_SKIP() << "this run loads " << standin();
        }
        IBLayer::SetUp();
    }
};

TEST_F(IBLink, LoadsTheStandInOnceUnderTheLibrarysName)
{
    ASSERT_NE(gIB.mLib.mLibrary, nullptr) << gIB.mLoadErrorMsg;
    EXPECT_NE(dlsym(gIB.mLib.mLibrary, "zephRdmacmStandin"), nullptr) << "a real library was loaded";
    void *sHandle = gIB.mLib.mLibrary;
    auto  sRecv   = gIB.rrecv;
    // SetUp has already started the layer. Calling the load again must succeed and leave the
    // handle and the function pointers as they are.
    EXPECT_EQ(cmnIBInitialize(), 0);
    EXPECT_EQ(gIB.mLib.mLibrary, sHandle);
    EXPECT_EQ(gIB.rrecv, sRecv);
}

TEST_F(IBLink, CarriesMessagesOfManyBlocksBothWays)
{
    // Both sizes are beyond a single block, so the request has to be split on writing and the
    // reply joined on reading.
    const std::vector<uint8_t> sRequest = pattern(70000, 3);
    const std::vector<uint8_t> sReply   = pattern(100000, 9);
    auto sServer = server({SrvStep::acceptHandshake(), step(kRequestOp, operation(kReplyOp, sReply))});
    Client sClient(*sServer);
    ASSERT_EQ(sClient.connect(), 0) << currentError();
    EXPECT_EQ(sClient.info(CMN_LINK_INFO_ALL), "IB 127.0.0.1:" + std::to_string(sServer->port()));
    EXPECT_EQ(sClient.info(CMN_LINK_INFO_IMPL), "IB");
    EXPECT_EQ(sClient.info(CMN_LINK_INFO_LOCAL_IP), "127.0.0.1");
    EXPECT_EQ(sClient.info(CMN_LINK_INFO_REMOTE_PORT), std::to_string(sServer->port()));
    // These keys ask for things an InfiniBand link does not have, so they must fail with an error
    // instead of returning an empty string.
    for (int32_t sKey : {CMN_LINK_INFO_IPC_KEY, CMN_LINK_INFO_TCP_KERNEL_STAT}) {
        EXPECT_EQ(sClient.info(sKey), "error: ERR-71033 Unsupported link info key") << sKey;
    }

    ReplySink sSink;
    ASSERT_EQ(sClient.request(sRequest), 0) << currentError();
    // The reply is dispatched by its operation byte to replyCallback, which fills sSink before
    // cmiRecv returns.
    ASSERT_EQ(cmiRecv(&sClient.mContext, &sSink, kTimeout), 0) << currentError();
    EXPECT_EQ(sSink.mBytes, sReply);
    // Ends the connection, so that waitEnded can return and the server's record is complete before
    // it is read.
    cmiShutdownLink(sClient.mLink, 2);
    ASSERT_TRUE(sServer->waitEnded(1));
    std::vector<zeph::test::SrvMessage> sGot = sServer->received(0);
    // Message 0 is the handshake and message 1 the request. The size must be asserted because the
    // next lines index the vector.
    ASSERT_GE(sGot.size(), 2u);
    EXPECT_EQ(sGot[1].mPayload, operation(kRequestOp, sRequest));
    EXPECT_GE(sGot[1].mBlocks, 3u);
    EXPECT_TRUE(sServer->faults().empty()) << sServer->faults()[0];
}

// The RDMA options go last, after the buffer sizes, and only when not zero; the library's
// refusal of them does not fail the connect.
TEST_F(IBLink, SetsTheRdmaOptionsThatAreNotZero)
{
    // mRdma lists what must follow the plain options. In level CMN_IB_SOL_RDMA, name 1000 carries
    // the latency and 1001 the spin value: latency 0 with spin 7 leaves only the 1001 entry.
    struct Case {
        uint32_t                        mLatency;
        uint32_t                        mConChkSpin;
        std::vector<std::array<int, 3>> mRdma;
    } kCases[] = {
        {0, 0, {}},
        {1, 100, {{CMN_IB_SOL_RDMA, 1000, 1}, {CMN_IB_SOL_RDMA, 1001, 100}}},
        {0, 7, {{CMN_IB_SOL_RDMA, 1001, 7}}},
    };
    for (const Case &sCase : kCases) {
        SCOPED_TRACE(std::to_string(sCase.mLatency) + "," + std::to_string(sCase.mConChkSpin));
        // Descriptor numbers are reused, so without the reset the records of an earlier case could
        // be taken for those of this link.
        resetOptions();
        auto   sServer = server({SrvStep::acceptHandshake()});
        Client sClient(*sServer, sCase.mLatency, sCase.mConChkSpin);
        ASSERT_EQ(sClient.connect(), 0) << currentError();
        std::vector<std::array<int, 3>> sOptions = optionsOf(rsocketOf(sClient.mLink));
        // The records keep the order of the calls, so comparing the whole vectors checks the
        // sequence as well as the values.
        const std::vector<std::array<int, 3>> kPlain = {{SOL_SOCKET, SO_KEEPALIVE, 1},  {SOL_SOCKET, SO_LINGER, -1},
                                                        {IPPROTO_TCP, TCP_NODELAY, 1}, {SOL_SOCKET, SO_SNDBUF, 65536},
                                                        {SOL_SOCKET, SO_RCVBUF, 65536}};
        std::vector<std::array<int, 3>> sExpected = kPlain;
        sExpected.insert(sExpected.end(), sCase.mRdma.begin(), sCase.mRdma.end());
        EXPECT_EQ(sOptions, sExpected);
    }
}

// A listener hands its two options to every link it accepts.
TEST_F(IBLink, AcceptedLinksTakeTheListenersOptions)
{
    cmiLink *sListen = nullptr;
    ASSERT_EQ(cmiAllocLink(&sListen, CMN_LINK_TYPE_LISTEN, CMN_LINK_IMPL_IB), 0);
    auto *sListenIB = static_cast<cmnLinkListenIB *>(static_cast<cmnLink *>(sListen));
    EXPECT_EQ(sListenIB->mIBOption[0], 0u);
    EXPECT_EQ(sListenIB->mIBOption[1], 0u);
    cmiListenArg sArg{};
    sArg.mIB.mBindAddr = "127.0.0.1";
    sArg.mIB.mBacklog  = 4;
    ASSERT_EQ(cmiListenLink(sListen, &sArg), 0) << currentError();
    // The link is already listening, so a second call must be refused and not open another socket
    // over the first.
    EXPECT_EQ(cmiListenLink(sListen, &sArg), -1);
    EXPECT_EQ(vqiGetErrorCode(), CME_ERR_SOCKET_ALREADY_OPENED);
    // Set after the listen call, so the checks below show that the values are read when a link is
    // accepted, not when the listener opens.
    sListenIB->mIBOption[0] = 5;
    sListenIB->mIBOption[1] = 6;

    struct sockaddr_in sAddr;
    socklen_t          sLen = sizeof(sAddr);
    // The argument names no port, so the system chose one, and the listener's descriptor has to be
    // asked for it.
    ASSERT_EQ(getsockname(rsocketOf(sListen), reinterpret_cast<struct sockaddr *>(&sAddr), &sLen), 0);
    int sClient = socket(AF_INET, SOCK_STREAM, 0);
    // The kernel completes the connection into the listener's queue, so this returns before
    // cmiAcceptLink is called and one thread can play both sides.
    ASSERT_EQ(connect(sClient, reinterpret_cast<struct sockaddr *>(&sAddr), sLen), 0);

    // Clears what the listener itself recorded, leaving the options set on the accepted link.
    resetOptions();
    cmiLink *sAccepted = nullptr;
    ASSERT_EQ(cmiAcceptLink(sListen, &sAccepted), 0) << currentError();
    std::vector<std::array<int, 3>> sOptions = optionsOf(rsocketOf(sAccepted));
    ASSERT_GE(sOptions.size(), 2u);
    EXPECT_EQ(sOptions[sOptions.size() - 2], (std::array<int, 3>{CMN_IB_SOL_RDMA, 1000, 5}));
    EXPECT_EQ(sOptions.back(), (std::array<int, 3>{CMN_IB_SOL_RDMA, 1001, 6}));
    cmiFreeLink(sAccepted);
    close(sClient);
    cmiFreeLink(sListen);
}

// A listener whose queue is full never completes a connect: the wait is all there is.
TEST_F(IBLink, ConnectTimeLimitIsCutToWholeMilliseconds)
{
    struct sockaddr_in sAddr;
    socklen_t          sLen    = sizeof(sAddr);
    int                sListen = kernelListener(0, &sAddr);
    ASSERT_GE(sListen, 0);
    // These connections fill the listener's queue. They are non-blocking because those that find
    // no room would otherwise hang the test here.
    std::vector<int> sFillers;
    for (int i = 0; i < 4; i++) {
        int sFiller = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        (void)connect(sFiller, reinterpret_cast<struct sockaddr *>(&sAddr), sLen);
        sFillers.push_back(sFiller);
    }
    // Gives the filling connections time to reach the queue before the connect under test starts.
    usleep(20000);

    // The limits are microseconds: 500 is cut to 0 whole milliseconds and 150000 is 150. The first
    // must still end with ETIMEDOUT and not turn into a wait without limit.
    for (int64_t sLimit : {(int64_t)500, (int64_t)150000}) {
        SCOPED_TRACE(sLimit);
        cmiLink *sLink = nullptr;
        ASSERT_EQ(cmiAllocLink(&sLink, CMN_LINK_TYPE_PEER_CLIENT, CMN_LINK_IMPL_IB), 0);
        cmiConnectArg sArg{};
        std::string   sPort = std::to_string(ntohs(sAddr.sin_port));
        sArg.mIB.mHost      = "127.0.0.1";
        sArg.mIB.mPort      = ntohs(sAddr.sin_port);
        auto sStart         = std::chrono::steady_clock::now();
        EXPECT_EQ(connectLink(sLink, &sArg, sLimit, 0), -1);
        auto sMillis =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sStart).count();
        EXPECT_EQ(vqiGetErrorCode(), CME_ERR_IB_CONNECT);
        EXPECT_EQ(std::string(vqiGetErrorMgr()->mErrorMessage),
                  "Failed to invoke the rconnect() function, errno=" + std::to_string(ETIMEDOUT));
        // Far beyond what the limit lasts on a loaded machine, and short of the two
        // minutes the kernel gives a connection nobody accepts before it gives up itself.
        EXPECT_LT(sMillis, sLimit / 1000 + 60000);
        // The failed connect must have closed its descriptor and reset the field, before the link
        // itself is freed.
        EXPECT_EQ(rsocketOf(sLink), -1);
        cmiFreeLink(sLink);
    }
    for (int sFiller : sFillers) {
        close(sFiller);
    }
    close(sListen);
}

TEST_F(IBLink, BindsTheConnectToTheAddressGiven)
{
    auto   sServer = server({SrvStep::acceptHandshake()});
    // Linux treats the whole 127 network as local, so this bind works without any setup and
    // differs from the address used by default.
    Client sBound(*sServer, 0, 0, "127.0.0.2");
    ASSERT_EQ(sBound.connect(), 0) << currentError();
    EXPECT_EQ(sBound.info(CMN_LINK_INFO_LOCAL_IP), "127.0.0.2");

    // An address this machine does not have: the bind fails and leaves nothing open.
    const int sBefore = openDescriptors();
    // The address comes from a block reserved for documentation, so no machine should own it. The
    // descriptors were counted with sBound still open, so an equal count later means that the
    // failed connect closed what it had opened.
    Client    sRefused(*sServer, 0, 0, "192.0.2.1");
    EXPECT_EQ(sRefused.connect(), -1);
    EXPECT_EQ(vqiGetErrorCode(), CME_ERR_IB_BIND) << currentError();
    EXPECT_EQ(rsocketOf(sRefused.mLink), -1);
    EXPECT_EQ(openDescriptors(), sBefore);
}

TEST_F(IBLink, PeerThatHasGoneIsConnectionClosed)
{
    // Receive after the peer closed.
    {
        auto   sServer = server({SrvStep::acceptHandshake(), step(kRequestOp, {}, SrvMisbehave::CloseAfterRequest)});
        Client sClient(*sServer);
        ASSERT_EQ(sClient.connect(), 0) << currentError();
        // Sending must still succeed: the server closes only after it has read this request, so
        // the loss is first seen by the receive.
        ASSERT_EQ(sClient.request({1}), 0) << currentError();
        ReplySink sSink;
        EXPECT_EQ(cmiRecv(&sClient.mContext, &sSink, kTimeout), -1);
        EXPECT_EQ(vqiGetErrorCode(), CME_ERR_CONNECTION_CLOSED) << currentError();
    }
    // Send on a connection whose sending side is gone: EPIPE, never a signal.
    {
        auto   sServer = server({SrvStep::acceptHandshake()});
        Client sClient(*sServer);
        ASSERT_EQ(sClient.connect(), 0) << currentError();
        // Closing the sending side makes the next write fail with EPIPE. A SIGPIPE would by
        // default kill the whole test process, so reaching the checks below shows that none was
        // delivered.
        ASSERT_EQ(cmiShutdownLink(sClient.mLink, SHUT_WR), 0) << currentError();
        EXPECT_EQ(sClient.request({1}), -1);
        EXPECT_EQ(vqiGetErrorCode(), CME_ERR_CONNECTION_CLOSED) << currentError();
    }
}

// A peer that frames its packets in the older layout is read once, then refused.
TEST_F(IBLink, OlderLayoutIsRefusedAfterTheFirstPacket)
{
    struct sockaddr_in sAddr;
    int                sListen = kernelListener(1, &sAddr);
    ASSERT_GE(sListen, 0);

    cmiLink *sLink = nullptr;
    ASSERT_EQ(cmiAllocLink(&sLink, CMN_LINK_TYPE_PEER_CLIENT, CMN_LINK_IMPL_IB), 0);
    cmiConnectArg sArg{};
    sArg.mIB.mHost = "127.0.0.1";
    sArg.mIB.mPort = ntohs(sAddr.sin_port);
    // Only the transport connects here. The kernel completes it into the listener's queue, so
    // accept can follow on the same thread.
    ASSERT_EQ(connectLink(sLink, &sArg, kTimeout, 0), 0) << currentError();
    int sPeer = accept(sListen, nullptr, nullptr);
    ASSERT_GE(sPeer, 0);
    const uint8_t kPackets[] = {6, 0, 0, 2, 0x80, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0xAB, 0xCD,
                                6, 0, 0, 2, 0x80, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0xAB, 0xCD};
    // Both packets go out in one write, so the failure of the second receive comes from the
    // refusal, not from missing data.
    ASSERT_EQ(write(sPeer, kPackets, sizeof(kPackets)), (ssize_t)sizeof(kPackets));

    cmnLinkPeer *sPeerLink = static_cast<cmnLinkPeer *>(static_cast<cmnLink *>(sLink));
    cmbBlock    *sBlock    = nullptr;
    ASSERT_EQ(sPeerLink->mPeerOp->mAllocBlock(sPeerLink, &sBlock), 0);
    // The receive is to start with an empty block, so any size set by the allocation is cleared.
    sBlock->mDataSize = 0;
    cmpHeader sHeader;
    // The first packet is delivered and its layout is noted in the link's mPacketType; that is
    // what the second receive is refused for.
    EXPECT_EQ(sPeerLink->mPeerOp->mRecv(sPeerLink, &sBlock, &sHeader, kTimeout), 0) << currentError();
    EXPECT_EQ(sPeerLink->mPacketType, CMP_PACKET_TYPE_LEGACY);
    EXPECT_EQ(sPeerLink->mPeerOp->mRecv(sPeerLink, &sBlock, &sHeader, kTimeout), -1);
    EXPECT_EQ(vqiGetErrorCode(), CME_ERR_UNSUPPORTED_NETWORK_PROTOCOL);
    // The block is still the test's after the refused receive, and must go back through the link
    // before the link is freed.
    ASSERT_EQ(sPeerLink->mPeerOp->mFreeBlock(sPeerLink, sBlock), 0);
    cmiFreeLink(sLink);
    close(sPeer);
    close(sListen);
}

// Runs with no library, or one that lacks a name, on LD_LIBRARY_PATH: the layer starts,
// TCP works, and every InfiniBand operation raises the load error kept at the start.
class IBLoadFailure : public IBLayer {
protected:
    void SetUp() override
    {
        if (standin() == "whole") {
            GTEST_SKIP() << "this run loads the whole stand-in";
        }
        if (standin() == "none") {
            void *sReal = dlopen("librdmacm.so", RTLD_NOW | RTLD_LOCAL);
            if (sReal != nullptr) {
                dlclose(sReal);
                GTEST_SKIP() << "a real librdmacm.so resolves on this machine";
            }
        }
        IBLayer::SetUp();
    }
};

TEST_F(IBLoadFailure, KeepsTheErrorForEveryInfiniBandOperation)
{
    // With "none" the library cannot be opened; otherwise it opens but lacks a function, which has
    // its own code and message.
    const uint32_t    sCode = standin() == "none" ? CME_ERR_LIBRARY_OPEN : CME_ERR_LIBRARY_LOAD_FUNCTIONS;
    const std::string sHead = standin() == "none" ? "Failed to open the rdmacm library. Error: "
                                                  : "Failed to load functions from the rdmacm library. Error: ";
    // Holds for both kinds of failure: a library that opened but lacks a name must not stay behind
    // as a usable handle.
    EXPECT_EQ(gIB.mLib.mLibrary, nullptr);
    EXPECT_EQ(gIB.mLoadErrorCode, sCode);
    // What follows the head is the dynamic loader's own text, which differs between systems, so
    // only the head is compared.
    EXPECT_EQ(std::string(gIB.mLoadErrorMsg).substr(0, sHead.size()), sHead);
    EXPECT_EQ(cmnIBInitialize(), -1);

    // TCP works all the same.
    auto sTcp = server({SrvStep::acceptHandshake(), step(kRequestOp, operation(kReplyOp, {4}))}, SrvTransport::TCP4);
    {
        cmiLink           *sLink = nullptr;
        cmiProtocolContext sContext{};
        ASSERT_EQ(cmiAllocLink(&sLink, CMN_LINK_TYPE_PEER_CLIENT, CMN_LINK_IMPL_TCP), 0);
        cmiMakeCmBlockNull(&sContext);
        ASSERT_EQ(cmiAllocCmBlock(&sContext, CMP_MODULE_DB, sLink, nullptr), 0);
        cmiConnectArg sArg = sTcp->connectArg();
        EXPECT_EQ(cmiConnect(&sContext, &sArg, kTimeout, 13), 0) << currentError();
        cmiFreeCmBlock(&sContext);
        cmiFreeLink(sLink);
    }

    // Reads the current error, so it must be called right after the failing call, before another
    // call can replace that error. The full message is compared, including the loader's part.
    auto expectKeptError = [&](const char *aWhat) {
        SCOPED_TRACE(aWhat);
        EXPECT_EQ(vqiGetErrorCode(), sCode);
        EXPECT_EQ(std::string(vqiGetErrorMgr()->mErrorMessage), std::string(gIB.mLoadErrorMsg));
    };
    cmiLink *sPeer = nullptr;
    // Allocating the link succeeds without the library; the error appears only when an operation
    // needs it.
    ASSERT_EQ(cmiAllocLink(&sPeer, CMN_LINK_TYPE_PEER_CLIENT, CMN_LINK_IMPL_IB), 0);
    cmiConnectArg sArg{};
    sArg.mIB.mHost = "127.0.0.1";
    // A live TCP server listens on this port, so the connect cannot fail merely because nobody is
    // there.
    sArg.mIB.mPort = sTcp->port();
    EXPECT_EQ(connectLink(sPeer, &sArg, kTimeout, 0), -1);
    expectKeptError("connect");
    // No socket was ever opened on this link, and shutting it down is still a success, so cleanup
    // after a failed connect raises no second error.
    EXPECT_EQ(cmiShutdownLink(sPeer, 2), 0);
    cmiFreeLink(sPeer);

    cmiLink *sListen = nullptr;
    ASSERT_EQ(cmiAllocLink(&sListen, CMN_LINK_TYPE_LISTEN, CMN_LINK_IMPL_IB), 0);
    cmiListenArg sListenArg{};
    sListenArg.mIB.mBindAddr = "127.0.0.1";
    EXPECT_EQ(cmiListenLink(sListen, &sListenArg), -1);
    expectKeptError("listen");
    cmiLink *sAccepted = nullptr;
    // The listen above failed, so this listener has no socket; accept must still report the load
    // error and not some other one about the listener's state.
    EXPECT_EQ(cmiAcceptLink(sListen, &sAccepted), -1);
    expectKeptError("accept");
    cmiFreeLink(sListen);
}

} // namespace
