// TCP and UNIX-domain links over loopback: listen, accept, connect, receive and send
// packets, link information, socket options, and the address walk of a connect.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cm/cm_test_support.h"
#include "cm/cmi/cmi.h"
#include "cm/cmn/cmn.h"
#include "support/zeph_test_support.h"

using zeph::test::currentError;

namespace {

// Runs real socket links against each other inside one process: a listener is opened, a client
// connects through its operation table, and the accepted end is kept so that a test can push or
// drain bytes with plain system calls while the link under test does the other half. Owning
// pointers free the links, and small helpers build packets, hold blocks and turn an error into
// text. The shared behaviours run once over TCP and once over a socket file; later tests call the
// lower steps directly, with a stub operation table, hand-made address lists and a wrapped
// resolver. Link calls share one error state, so a test reads it right after the call that failed.
struct LinkFree {
    void operator()(cmiLink *aLink) const
    {
        if (aLink != nullptr) {
            EXPECT_EQ(cmiFreeLink(aLink), 0) << currentError();
        }
    }
};
using LinkPtr = std::unique_ptr<cmiLink, LinkFree>;

// The checks here are EXPECT, because a gtest ASSERT returns without a value and does not compile
// in a function that returns one. A caller that cannot go on without the link has to test the
// pointer itself, as connectTCP does.
LinkPtr allocLink(int32_t aType, int32_t aImpl)
{
    cmiLink *sLink = nullptr;
    EXPECT_EQ(cmiAllocLink(&sLink, aType, aImpl), 0) << currentError();
    return LinkPtr(sLink);
}

// The downcast is not checked at run time, so it fits client and accepted links only. A listening
// link goes through the cmi calls and mOp instead.
cmnLinkPeer *peer(const LinkPtr &aLink) { return static_cast<cmnLinkPeer *>(aLink.get()); }

// Asks the link for its socket object and reads the descriptor out of it. The link keeps
// ownership: a test may use the number for system calls but must not close it. A result of -1
// means that the link has no socket, which is how the failure tests prove that nothing was left
// open.
int fdOf(const LinkPtr &aLink)
{
    void *sSocket = nullptr;
    EXPECT_EQ(aLink->mOp->mGetSocket(aLink.get(), &sSocket), 0);
    return static_cast<vqpSock *>(sSocket)->mHandle;
}

// A kernel can offer the IPv6 family and still have no ::1 address, so opening a socket is not
// proof enough. The bind to the loopback address settles it.
bool haveIPv6Loopback()
{
    int sFd = socket(AF_INET6, SOCK_STREAM, 0);
    if (sFd < 0) {
        return false;
    }
    struct sockaddr_in6 sAddr = {};
    sAddr.sin6_family         = AF_INET6;
    sAddr.sin6_addr           = in6addr_loopback;
    // The port stays 0 from the zeroed struct, so the kernel picks a free one and a failure here
    // is about the address, not about a port in use.
    bool sOk                  = bind(sFd, reinterpret_cast<struct sockaddr *>(&sAddr), sizeof(sAddr)) == 0;
    close(sFd);
    return sOk;
}

// A listening link, a client link connected to it and the accepted server end.
struct Connection {
    // Kept open after the accept, so that a test can read its port and send more clients to it.
    // Members are destroyed in reverse order: the server end goes first, the listener last.
    LinkPtr     mListen;
    LinkPtr     mClient;
    LinkPtr     mServer;
    // Set by connectTCP and left empty by connectUNIX. checkInfoKeys expects it as the remote IP
    // of both ends, which holds because client and server sit on the same loopback address.
    std::string mHost;
};

// The listeners ask for port 0, so the number exists only after the bind and has to be read back
// from the socket. sockaddr_storage has room for either family, and the family the kernel filled
// in decides which port field is read.
uint16_t listenPort(const LinkPtr &aListen)
{
    struct sockaddr_storage sAddr;
    socklen_t               sLen = sizeof(sAddr);
    EXPECT_EQ(getsockname(fdOf(aListen), reinterpret_cast<struct sockaddr *>(&sAddr), &sLen), 0);
    return sAddr.ss_family == AF_INET ? ntohs(reinterpret_cast<struct sockaddr_in *>(&sAddr)->sin_port)
                                      : ntohs(reinterpret_cast<struct sockaddr_in6 *>(&sAddr)->sin6_port);
}

// TCP over aHost ("127.0.0.1" or "::1").
void connectTCP(Connection *aConn, const char *aHost, int32_t aOption = CMN_LINK_OPTION_LINGER)
{
    aConn->mHost   = aHost;
    aConn->mListen = allocLink(CMN_LINK_TYPE_LISTEN, CMN_LINK_IMPL_TCP);
    ASSERT_NE(aConn->mListen, nullptr);
    cmiListenArg sListenArg{};
    // Port 0 lets the kernel choose, so tests running side by side do not compete for a fixed
    // number.
    sListenArg.mTCP.mPort     = 0;
    sListenArg.mTCP.mBacklog  = 4;
    sListenArg.mTCP.mIPv6     = strchr(aHost, ':') != nullptr ? 2 : 0;
    sListenArg.mTCP.mBindAddr = aHost;
    ASSERT_EQ(cmiListenLink(aConn->mListen.get(), &sListenArg), 0) << currentError();

    aConn->mClient = allocLink(CMN_LINK_TYPE_PEER_CLIENT, CMN_LINK_IMPL_TCP);
    cmiConnectArg sArg{};
    sArg.mTCP.mHost = aHost;
    sArg.mTCP.mPort = listenPort(aConn->mListen);
    // Connecting before the accept works in one thread, because the kernel completes the
    // connection into the listen queue. The limit is in microseconds, so 5000000 is five seconds.
    ASSERT_EQ(peer(aConn->mClient)->mPeerOp->mConnect(peer(aConn->mClient), &sArg, 5000000, aOption), 0)
        << currentError();

    // The accept hands over a raw link that the caller must free, so it goes into mServer at once.
    // A failed ASSERT leaves this helper but not the test that called it; a caller that needs the
    // connection checks mServer afterwards.
    cmiLink *sServer = nullptr;
    ASSERT_EQ(cmiAcceptLink(aConn->mListen.get(), &sServer), 0) << currentError();
    aConn->mServer.reset(sServer);
}

// The same three steps as connectTCP over a socket file. The listen creates the file, so it has to
// come before the connect. There is no address to record, and mHost stays empty.
void connectUNIX(Connection *aConn, const std::string &aPath)
{
    aConn->mListen = allocLink(CMN_LINK_TYPE_LISTEN, CMN_LINK_IMPL_UNIX);
    ASSERT_NE(aConn->mListen, nullptr);
    cmiListenArg sListenArg{};
    sListenArg.mUNIX.mFilePath = aPath.c_str();
    sListenArg.mUNIX.mBacklog  = 4;
    ASSERT_EQ(cmiListenLink(aConn->mListen.get(), &sListenArg), 0) << currentError();

    aConn->mClient = allocLink(CMN_LINK_TYPE_PEER_CLIENT, CMN_LINK_IMPL_UNIX);
    cmiConnectArg sArg{};
    sArg.mUNIX.mFilePath = aPath.c_str();
    ASSERT_EQ(peer(aConn->mClient)->mPeerOp->mConnect(peer(aConn->mClient), &sArg, 5000000, CMN_LINK_OPTION_LINGER),
              0)
        << currentError();
    cmiLink *sServer = nullptr;
    ASSERT_EQ(cmiAcceptLink(aConn->mListen.get(), &sServer), 0) << currentError();
    aConn->mServer.reset(sServer);
}

// One packet of the current layout: header and aPayload.
std::vector<uint8_t> packet(const std::vector<uint8_t> &aPayload, uint32_t aSerial = 0x80000000u)
{
    // The stack block below only borrows this buffer, so cmpHeaderWrite puts the header straight
    // into the bytes that are returned, and no link or pool is needed to build a packet.
    std::vector<uint8_t> sBytes(CMP_HEADER_SIZE + aPayload.size());
    cmbBlock             sBlock{};
    // Block sizes are 16 bits wide, so header and payload together must stay within 65535 bytes.
    sBlock.mBlockSize = (uint16_t)sBytes.size();
    sBlock.mData      = sBytes.data();
    std::copy(aPayload.begin(), aPayload.end(), sBytes.begin() + CMP_HEADER_SIZE);
    // Cursor and data size both stand at the end of the packet, as in a block that has been filled
    // up: a payload of 3 bytes behind the 16-byte header gives 19.
    sBlock.mCursor   = (uint16_t)sBytes.size();
    sBlock.mDataSize = (uint16_t)sBytes.size();
    cmpHeader sHeader;
    cmpHeaderInitialize(&sHeader);
    sHeader.mSerialNo = aSerial;
    cmpHeaderWrite(&sHeader, &sBlock);
    return sBytes;
}

// Writes to the descriptor behind the link's back, which lets a test choose exactly where the
// stream is cut or joined. The whole length must go out in one call, which small test packets do
// on a fresh socket. MSG_NOSIGNAL turns a vanished peer into a failed check instead of a dead
// process.
void rawSend(const LinkPtr &aLink, const std::vector<uint8_t> &aBytes)
{
    ASSERT_EQ(send(fdOf(aLink), aBytes.data(), aBytes.size(), MSG_NOSIGNAL), (ssize_t)aBytes.size());
}

// Holds one block for the length of a scope and gives it back to the link it came from, so it must
// be declared after that link's owner. Do not copy it: both copies would free the same block.
struct BlockGuard {
    cmnLinkPeer *mLink;
    cmbBlock    *mBlock = nullptr;
    explicit BlockGuard(cmnLinkPeer *aLink) : mLink(aLink)
    {
        EXPECT_EQ(mLink->mPeerOp->mAllocBlock(mLink, &mBlock), 0) << currentError();
        // A fresh block comes with its cursor behind the header, ready for writing. A receive has
        // to start from an empty block instead.
        mBlock->mDataSize = 0;
        mBlock->mCursor   = 0;
    }
    ~BlockGuard() { mLink->mPeerOp->mFreeBlock(mLink, mBlock); }
};

// The block pointer is passed by value, so if mRecv put another block in its place the caller
// would not see it. That suits links that fill the caller's block; the older layout, where the
// link hands out its own, calls mRecv directly.
int recvPacket(cmnLinkPeer *aLink, cmbBlock *aBlock, cmpHeader *aHeader, int64_t aTimeout)
{
    // Bytes already in a block count towards what a receive needs, so a reused block that kept its
    // old size could look complete without any reading.
    aBlock->mDataSize = 0;
    aBlock->mCursor   = 0;
    return aLink->mPeerOp->mRecv(aLink, &aBlock, aHeader, aTimeout);
}

// Valid only after a successful receive: mDataSize must be at least CMP_HEADER_SIZE, or the range
// would run backwards.
std::vector<uint8_t> payloadOf(const cmbBlock *aBlock)
{
    return {aBlock->mData + CMP_HEADER_SIZE, aBlock->mData + aBlock->mDataSize};
}

// Returns either the text or the error wrapped in angle brackets, so one comparison covers both
// outcomes and a failing test prints the error. aSize is the size told to the link and includes
// the terminator.
std::string info(cmnLinkPeer *aLink, int32_t aKey, uint32_t aSize = 64)
{
    std::vector<char> sBuffer(aSize, '\0');
    if (aLink->mPeerOp->mGetInfo(aLink, sBuffer.data(), aSize, aKey) != 0) {
        return "<" + currentError() + ">";
    }
    return sBuffer.data();
}

// The numeric flags keep name lookups out of the expected text. An IPv6 result has no brackets, as
// in "::1:5000", so callers must split it at the last colon.
std::string numericHost(const struct sockaddr_storage &aAddr, socklen_t aLen)
{
    char sHost[64];
    char sPort[8];
    EXPECT_EQ(getnameinfo(reinterpret_cast<const struct sockaddr *>(&aAddr), aLen, sHost, sizeof(sHost), sPort,
                          sizeof(sPort), NI_NUMERICHOST | NI_NUMERICSERV),
              0);
    return std::string(sHost) + ":" + sPort;
}

// The keys' texts against what the kernel says of each end.
void checkInfoKeys(const Connection &aConn)
{
    // The loop goes over pointers because the owning pointers cannot be copied; the same pointer
    // then tells the two sides apart in the trace text.
    for (const LinkPtr *sSide : {&aConn.mClient, &aConn.mServer}) {
        cmnLinkPeer            *sLink = peer(*sSide);
        struct sockaddr_storage sLocal;
        struct sockaddr_storage sPeer;
        socklen_t               sLocalLen = sizeof(sLocal);
        socklen_t               sPeerLen  = sizeof(sPeer);
        // The expected texts come from the kernel, not from the link, so a link that stored a
        // wrong address cannot agree with itself.
        ASSERT_EQ(getsockname(fdOf(*sSide), reinterpret_cast<struct sockaddr *>(&sLocal), &sLocalLen), 0);
        ASSERT_EQ(getpeername(fdOf(*sSide), reinterpret_cast<struct sockaddr *>(&sPeer), &sPeerLen), 0);
        const std::string sLocalText = numericHost(sLocal, sLocalLen);
        const std::string sPeerText  = numericHost(sPeer, sPeerLen);
        SCOPED_TRACE(std::string(sSide == &aConn.mClient ? "client " : "server ") + sLocalText + " -> " + sPeerText);

        EXPECT_EQ(info(sLink, CMN_LINK_INFO_ALL), "TCP " + sPeerText);
        EXPECT_EQ(info(sLink, CMN_LINK_INFO_IMPL), "TCP");
        EXPECT_EQ(info(sLink, CMN_LINK_INFO_LOCAL_ADDRESS), sLocalText);
        // With "::1:5000" the last colon gives the IP "::1" and the port "5000"; the first colon
        // would leave an empty IP.
        EXPECT_EQ(info(sLink, CMN_LINK_INFO_LOCAL_IP), sLocalText.substr(0, sLocalText.rfind(':')));
        EXPECT_EQ(info(sLink, CMN_LINK_INFO_LOCAL_PORT), sLocalText.substr(sLocalText.rfind(':') + 1));
        EXPECT_EQ(info(sLink, CMN_LINK_INFO_REMOTE_ADDRESS), sPeerText);
        EXPECT_EQ(info(sLink, CMN_LINK_INFO_REMOTE_IP), aConn.mHost);
        EXPECT_EQ(info(sLink, CMN_LINK_INFO_REMOTE_PORT), sPeerText.substr(sPeerText.rfind(':') + 1));

        std::vector<char> sRaw(128, '\0');
        ASSERT_EQ(sLink->mPeerOp->mGetInfo(sLink, sRaw.data(), 128, CMN_LINK_INFO_REMOTE_SOCKADDR), 0);
        // Only the length that getpeername reported is compared, because the rest of sPeer was
        // never written.
        EXPECT_EQ(memcmp(sRaw.data(), &sPeer, sPeerLen), 0);
        // One byte less than the address needs must be refused as a whole. The error is the one
        // used for texts, although this key returns raw bytes.
        EXPECT_EQ(sLink->mPeerOp->mGetInfo(sLink, sRaw.data(), sPeerLen - 1, CMN_LINK_INFO_REMOTE_SOCKADDR), -1);
        EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_STRING_TRUNCATED);

        // This key fills the caller's buffer with the kernel's own struct rather than text. The
        // state is checked because it is fixed for an open connection, while the counters change
        // from run to run.
        struct tcp_info sTcpInfo = {};
        ASSERT_EQ(sLink->mPeerOp->mGetInfo(sLink, reinterpret_cast<char *>(&sTcpInfo), sizeof(sTcpInfo),
                                           CMN_LINK_INFO_TCP_KERNEL_STAT),
                  0)
            << currentError();
        EXPECT_EQ(sTcpInfo.tcpi_state, TCP_ESTABLISHED);
    }

    cmnLinkPeer *sClient = peer(aConn.mClient);
    // "TCP" and its terminator need four bytes.
    EXPECT_EQ(info(sClient, CMN_LINK_INFO_IMPL, 3), "<ERR-72038 String truncated>");
    // Truncation belongs to the class of errors that a caller may ignore, so the action part of
    // the code is checked as well as the message.
    EXPECT_EQ(VQI_E_ACTION(vqiGetErrorCode()), CME_ACTION_IGNORE);
    EXPECT_EQ(info(sClient, CMN_LINK_INFO_IMPL, 4), "TCP");
    // Keys 9 to 11 get past the reading of the local address here because the link is connected,
    // and are then refused as unsupported. Without a socket the same keys fail earlier, with
    // another error, as a later test shows.
    for (int32_t sKey : {9, 10, 11, 13, 100, -1}) {
        EXPECT_EQ(info(sClient, sKey), "<ERR-71033 Unsupported link info key>") << "key " << sKey;
    }
}

TEST(TcpLink, InfoKeysMatchTheKernelsAddressesOverIPv4)
{
    Connection sConn;
    connectTCP(&sConn, "127.0.0.1");
    checkInfoKeys(sConn);
}

TEST(TcpLink, InfoKeysMatchTheKernelsAddressesOverIPv6)
{
    if (!haveIPv6Loopback()) {
        GTEST_SKIP() << "no IPv6 loopback on this machine";
    }
    Connection sConn;
    connectTCP(&sConn, "::1");
    checkInfoKeys(sConn);
    // An IPv6-only listener: the option is on its socket.
    int       sV6Only = 0;
    socklen_t sLen    = sizeof(sV6Only);
    ASSERT_EQ(getsockopt(fdOf(sConn.mListen), IPPROTO_IPV6, IPV6_V6ONLY, &sV6Only, &sLen), 0);
    EXPECT_EQ(sV6Only, 1);
}

// A peer of the older layout (sign 6): once the link knows it, the link hands out
// blocks of its own on receive and takes a block over once it is sent.
TEST(TcpLink, OlderLayoutBlocksBelongToTheLink)
{
    Connection sConn;
    connectTCP(&sConn, "127.0.0.1");
    std::vector<uint8_t> sPacket = packet({1, 2, 3});
    // The first byte alone marks the layout. Two such packets go out in one send, so the second
    // may already be held by the link when the first has been handed out.
    sPacket[0]                   = CMP_HEADER_SIGN_LEGACY;
    std::vector<uint8_t> sTwo    = sPacket;
    sTwo.insert(sTwo.end(), sPacket.begin(), sPacket.end());
    rawSend(sConn.mServer, sTwo);

    // The first packet decides the layout; until then the block is the caller's.
    cmnLinkPeer *sClient = peer(sConn.mClient);
    cmpHeader    sHeader;
    {
        // The scope gives the caller's block back before the next receive. By then the link has
        // changed its layout, so this also frees a block that was allocated under the earlier one.
        BlockGuard sFirst(sClient);
        ASSERT_EQ(recvPacket(sClient, sFirst.mBlock, &sHeader, 2000000), 0) << currentError();
        EXPECT_EQ(sClient->mPacketType, CMP_PACKET_TYPE_LEGACY);
        EXPECT_EQ(payloadOf(sFirst.mBlock), (std::vector<uint8_t>{1, 2, 3}));
    }
    // A null pointer goes in: from the second packet on the link has to supply the block itself.
    // The test must not free it.
    cmbBlock *sBlock = nullptr;
    ASSERT_EQ(sClient->mPeerOp->mRecv(sClient, &sBlock, &sHeader, 2000000), 0) << currentError();
    ASSERT_NE(sBlock, nullptr);
    EXPECT_EQ(payloadOf(sBlock), (std::vector<uint8_t>{1, 2, 3}));
    // Sent back, the block is the link's again.
    sBlock->mCursor = sBlock->mDataSize;
    // This send ends the test's hold on the block, so nothing below touches sBlock again. In the
    // current layout the caller keeps a block after sending it.
    ASSERT_EQ(sClient->mPeerOp->mSend(sClient, sBlock), 0) << currentError();
    // 16 header bytes and 3 payload bytes make 19. MSG_WAITALL keeps the read from returning early
    // with a part of them.
    uint8_t sEcho[19];
    ASSERT_EQ(recv(fdOf(sConn.mServer), sEcho, sizeof(sEcho), MSG_WAITALL), 19);
    EXPECT_EQ(sEcho[0], CMP_HEADER_SIGN_LEGACY);
}

TEST(TcpLink, OptionsOfConnectAndAccept)
{
    Connection sConn;
    connectTCP(&sConn, "127.0.0.1", CMN_LINK_OPTION_LINGER);
    struct Expect {
        const LinkPtr *mLink;
        int            mLinger;
    };
    // The client asked for a resetting close; the accepted link never lingers.
    for (const Expect &sCase : {Expect{&sConn.mClient, 1}, Expect{&sConn.mServer, 0}}) {
        int           sFd     = fdOf(*sCase.mLink);
        struct linger sLinger = {};
        socklen_t     sLen    = sizeof(sLinger);
        ASSERT_EQ(getsockopt(sFd, SOL_SOCKET, SO_LINGER, &sLinger, &sLen), 0);
        // Linger switched on with a time of 0 makes close reset the connection instead of ending
        // it in the normal way. Keep-alive and no-delay, checked below, are expected on both ends
        // alike.
        EXPECT_EQ(sLinger.l_onoff, sCase.mLinger);
        EXPECT_EQ(sLinger.l_linger, 0);
        int sValue = 0;
        sLen       = sizeof(sValue);
        ASSERT_EQ(getsockopt(sFd, SOL_SOCKET, SO_KEEPALIVE, &sValue, &sLen), 0);
        EXPECT_EQ(sValue, 1);
        ASSERT_EQ(getsockopt(sFd, IPPROTO_TCP, TCP_NODELAY, &sValue, &sLen), 0);
        EXPECT_EQ(sValue, 1);
    }
    int32_t sSize = 0;
    ASSERT_EQ(cmiSetLinkRcvBufSize(sConn.mClient.get(), 100000), 0) << currentError();
    ASSERT_EQ(cmiGetLinkRcvBufSize(sConn.mClient.get(), &sSize), 0) << currentError();
    EXPECT_GE(sSize, 100000);  // the kernel doubles what it is given
}

// The same behaviours over both kinds of socket link.
struct Kind {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits or underscores.
    const char *mName;
    // A plain function pointer, so the lambdas in the table cannot capture anything; what they
    // need comes in as arguments. The TCP entry ignores the directory.
    void (*mConnect)(Connection *aConn, const zeph::test::TempDir &aDir);
};

const Kind kKinds[] = {
    {"TCP", [](Connection *aConn, const zeph::test::TempDir &) { connectTCP(aConn, "127.0.0.1"); }},
    {"UNIX", [](Connection *aConn, const zeph::test::TempDir &aDir) { connectUNIX(aConn, aDir.path() / "s"); }},
};

// Opens a new connection of the kind under test for each test. The directory is declared before
// the connection and is therefore destroyed after it, once the links on its socket file have been
// freed.
class SockLink : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        GetParam().mConnect(&mConn, mDir);
        // An ASSERT that fails inside the connect helper does not stop SetUp. This check does, and
        // gtest then skips the test body instead of running it on null links.
        ASSERT_NE(mConn.mServer, nullptr);
    }
    zeph::test::TempDir mDir;
    Connection          mConn;
};

TEST_P(SockLink, TwoPacketsInOneSegmentComeBackOneByOne)
{
    std::vector<uint8_t> sBoth = packet({1, 2, 3}, 0);
    std::vector<uint8_t> sNext = packet({4, 5, 6, 7, 8}, 0x80000001u);
    sBoth.insert(sBoth.end(), sNext.begin(), sNext.end());
    rawSend(mConn.mServer, sBoth);
    // Nothing more will come: the second packet must be served from what is kept.
    ASSERT_EQ(shutdown(fdOf(mConn.mServer), SHUT_WR), 0);

    cmnLinkPeer *sClient = peer(mConn.mClient);
    BlockGuard   sBlock(sClient);
    cmpHeader    sHeader;
    ASSERT_EQ(recvPacket(sClient, sBlock.mBlock, &sHeader, 2000000), 0) << currentError();
    EXPECT_EQ(payloadOf(sBlock.mBlock), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(sHeader.mSerialNo, 0u);
    // The two packets are 19 and 21 bytes long. A receive takes in what the socket has, so the 21
    // bytes of the second are now held by the link, and this call reports them although the socket
    // may be empty.
    EXPECT_EQ(sClient->mPeerOp->mHasPendingRequest(sClient), VQP_TRUE);

    ASSERT_EQ(recvPacket(sClient, sBlock.mBlock, &sHeader, 2000000), 0) << currentError();
    EXPECT_EQ(payloadOf(sBlock.mBlock), (std::vector<uint8_t>{4, 5, 6, 7, 8}));
    EXPECT_EQ(sHeader.mSerialNo, 0x80000001u);
    EXPECT_EQ(sClient->mPeerOp->mHasPendingRequest(sClient), VQP_FALSE);

    // With the kept bytes used up, the receive goes back to the socket and finds the end of the
    // stream. That must be reported as a closed connection, not as a time-out.
    EXPECT_EQ(recvPacket(sClient, sBlock.mBlock, &sHeader, 2000000), -1);
    EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_CONNECTION_CLOSED) << currentError();
}

// A receive that times out inside a packet keeps what it read: the next receive
// completes the same packet instead of reading from its middle.
TEST_P(SockLink, TimeOutInsideAPacketKeepsTheBytesRead)
{
    std::vector<uint8_t> sPacket = packet({9, 8, 7, 6, 5, 4, 3, 2, 1});
    cmnLinkPeer         *sClient = peer(mConn.mClient);
    BlockGuard           sBlock(sClient);
    cmpHeader            sHeader;
    // The packet is 25 bytes long. A cut after 10 falls inside the header; a cut after 20 leaves
    // the header whole and 4 of the 9 payload bytes behind it. The two places need separate cases
    // because the length is not known until the header is complete.
    for (size_t sCut : {(size_t)10, (size_t)20}) {
        SCOPED_TRACE("cut after " + std::to_string(sCut));
        rawSend(mConn.mServer, std::vector<uint8_t>(sPacket.begin(), sPacket.begin() + (long)sCut));
        EXPECT_EQ(recvPacket(sClient, sBlock.mBlock, &sHeader, 100000), -1);
        EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_TIMED_OUT) << currentError();
        // Pending here means that bytes are held, not that a whole packet is ready.
        EXPECT_EQ(sClient->mPeerOp->mHasPendingRequest(sClient), VQP_TRUE);

        rawSend(mConn.mServer, std::vector<uint8_t>(sPacket.begin() + (long)sCut, sPacket.end()));
        // recvPacket empties the block first, so the bytes read before the time-out can only come
        // back from what the link itself kept.
        ASSERT_EQ(recvPacket(sClient, sBlock.mBlock, &sHeader, 2000000), 0) << currentError();
        EXPECT_EQ(payloadOf(sBlock.mBlock), (std::vector<uint8_t>{9, 8, 7, 6, 5, 4, 3, 2, 1}));
        EXPECT_EQ(sClient->mPeerOp->mHasPendingRequest(sClient), VQP_FALSE);
    }
}

TEST_P(SockLink, SendReachesThePeerAndTheBlockCanBeSentAgain)
{
    cmnLinkPeer *sServer = peer(mConn.mServer);
    cmnLinkPeer *sClient = peer(mConn.mClient);
    cmbBlock    *sOut    = nullptr;
    ASSERT_EQ(sClient->mPeerOp->mAllocBlock(sClient, &sOut), 0);
    // A new block leaves room for the header, so the payload can be appended at the cursor and the
    // header written last.
    EXPECT_EQ(sOut->mCursor, CMP_HEADER_SIZE);
    for (uint8_t i = 0; i < 100; i++) {
        sOut->mData[sOut->mCursor++] = i;
    }
    sOut->mDataSize = sOut->mCursor;
    cmpHeader sHeader;
    cmpHeaderInitialize(&sHeader);
    sHeader.mSerialNo = 0x80000000u;
    cmpHeaderWrite(&sHeader, sOut);
    ASSERT_EQ(sClient->mPeerOp->mSend(sClient, sOut), 0) << currentError();
    // The second send goes out without touching the block, which shows that a successful send
    // leaves data and cursor fit for another one.
    ASSERT_EQ(sClient->mPeerOp->mSend(sClient, sOut), 0) << currentError();

    BlockGuard sIn(sServer);
    for (int sRound = 0; sRound < 2; sRound++) {
        ASSERT_EQ(recvPacket(sServer, sIn.mBlock, &sHeader, 2000000), 0) << currentError();
        ASSERT_EQ(sIn.mBlock->mDataSize, CMP_HEADER_SIZE + 100);
        // Comparing from byte 0 covers the header too, so a send that altered it on the way would
        // show.
        EXPECT_EQ(memcmp(sIn.mBlock->mData, sOut->mData, sOut->mDataSize), 0);
    }
    EXPECT_EQ(sClient->mPeerOp->mFreeBlock(sClient, sOut), 0);
}

// A peer that has gone makes the send fail; the process is not ended by a signal.
TEST_P(SockLink, SendToAPeerThatHasGoneIsAnErrorNotASignal)
{
    // The default action of SIGPIPE is to end the process. It is set explicitly because a handler
    // or an ignore inherited from elsewhere would hide a send that raises the signal.
    struct sigaction sDefault = {};
    struct sigaction sSaved   = {};
    sDefault.sa_handler       = SIG_DFL;
    ASSERT_EQ(sigaction(SIGPIPE, &sDefault, &sSaved), 0);

    mConn.mServer.reset();
    cmnLinkPeer *sClient = peer(mConn.mClient);
    cmbBlock    *sOut    = nullptr;
    ASSERT_EQ(sClient->mPeerOp->mAllocBlock(sClient, &sOut), 0);
    sOut->mCursor   = 20000;
    sOut->mDataSize = 20000;
    int sRc         = 0;
    // Over TCP the first send after the peer's close can still succeed, since the kernel learns of
    // the reset only from the answer. Hence the loop, which stops at the first failure; over a
    // socket file the failure comes at once.
    for (int i = 0; i < 100 && sRc == 0; i++) {
        sOut->mCursor = sOut->mDataSize;
        sRc           = sClient->mPeerOp->mSend(sClient, sOut);
    }
    EXPECT_EQ(sRc, -1);
    EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_WRITE) << currentError();
    vqp_bool_t sClosed = VQP_FALSE;
    // A dead connection is an answer and not an error: the check returns 0 and puts the result in
    // sClosed.
    EXPECT_EQ(sClient->mPeerOp->mCheck(sClient, &sClosed), 0);
    EXPECT_EQ(sClosed, VQP_TRUE);
    // Shutting down a connection whose peer is already gone counts as success, so cleanup after a
    // failed send does not raise a second error.
    EXPECT_EQ(sClient->mPeerOp->mShutdown(sClient, 2, 0), 0) << currentError();
    sClient->mPeerOp->mFreeBlock(sClient, sOut);
    sigaction(SIGPIPE, &sSaved, nullptr);
}

TEST_P(SockLink, CheckSeesAnIdleConnectionOpenAndAClosedOneClosed)
{
    // Starts at the opposite of the expected answer, so a check that wrote nothing would fail the
    // test.
    vqp_bool_t sClosed = VQP_TRUE;
    cmnLinkPeer *sClient = peer(mConn.mClient);
    ASSERT_EQ(sClient->mPeerOp->mCheck(sClient, &sClosed), 0);
    EXPECT_EQ(sClosed, VQP_FALSE);
    rawSend(mConn.mServer, {1});
    ASSERT_EQ(sClient->mPeerOp->mCheck(sClient, &sClosed), 0);
    EXPECT_EQ(sClosed, VQP_FALSE);  // the byte is only peeked at
    ASSERT_EQ(peer(mConn.mServer)->mPeerOp->mShutdown(peer(mConn.mServer), 2, 0), 0);
    uint8_t sByte = 0;
    // The waiting byte has to be taken off first, because a peek finds it before it can find the
    // end of the stream. Reading it from the descriptor directly leaves nothing behind in the
    // link.
    ASSERT_EQ(recv(fdOf(mConn.mClient), &sByte, 1, 0), 1);
    ASSERT_EQ(sClient->mPeerOp->mCheck(sClient, &sClosed), 0);
    EXPECT_EQ(sClosed, VQP_TRUE);
}

TEST_P(SockLink, CloseTwiceIsHarmless)
{
    EXPECT_EQ(cmiCloseLink(mConn.mClient.get()), 0);
    // With the handle back at -1, the second close has no old number to act on. That matters
    // because the system may have given the number to another file by then.
    EXPECT_EQ(fdOf(mConn.mClient), -1);
    EXPECT_EQ(cmiCloseLink(mConn.mClient.get()), 0);
    EXPECT_EQ(cmiCloseLink(mConn.mListen.get()), 0);
    EXPECT_EQ(cmiCloseLink(mConn.mListen.get()), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SockLink, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind> &aInfo) { return std::string(aInfo.param.mName); });

TEST(UnixLink, InfoIsTheKindAloneAndTheReceiveBufferIsNotOurs)
{
    zeph::test::TempDir sDir;
    Connection          sConn;
    connectUNIX(&sConn, sDir.path() / "s");
    cmnLinkPeer *sClient = peer(sConn.mClient);
    // These keys all return the bare kind, since this link gives out no address text. The keys in
    // the next loop are refused rather than answered with an empty string.
    for (int32_t sKey : {0, 1, 9}) {
        EXPECT_EQ(info(sClient, sKey), "UNIX") << "key " << sKey;
    }
    for (int32_t sKey : {2, 5, 8, 12, 13}) {
        EXPECT_EQ(info(sClient, sKey), "<ERR-71033 Unsupported link info key>") << "key " << sKey;
    }
    // Four letters and the terminator need five bytes, so four are one too few.
    EXPECT_EQ(info(sClient, 1, 4), "<ERR-72038 String truncated>");
    // The 7 is a marker: both buffer-size calls report success on this kind of link, yet the value
    // must come back untouched.
    int32_t sSize = 7;
    EXPECT_EQ(cmiSetLinkRcvBufSize(sConn.mClient.get(), 1000), 0);
    EXPECT_EQ(cmiGetLinkRcvBufSize(sConn.mClient.get(), &sSize), 0);
    EXPECT_EQ(sSize, 7);
    struct linger sLinger = {};
    socklen_t     sLen    = sizeof(sLinger);
    ASSERT_EQ(getsockopt(fdOf(sConn.mClient), SOL_SOCKET, SO_LINGER, &sLinger, &sLen), 0);
    // connectUNIX passes the linger option as well, but for a socket file it must have no effect.
    EXPECT_EQ(sLinger.l_onoff, 0);
}

TEST(UnixLink, PathLengthsAtTheLimit)
{
    zeph::test::TempDir sDir;
    std::string         sBase = (sDir.path() / "").string();
    // On Linux the path field of a socket address holds 108 bytes, so 107 characters and the
    // terminator just fit. A base of 20 characters is filled up with 87 letters. The temporary
    // directory's own path must be shorter than the limit for this to work.
    std::string         sFits = sBase + std::string(107 - sBase.size(), 'p');
    std::string sTooLong      = sFits + "q";

    LinkPtr      sListen = allocLink(CMN_LINK_TYPE_LISTEN, CMN_LINK_IMPL_UNIX);
    cmiListenArg sListenArg{};
    sListenArg.mUNIX.mBacklog  = 1;
    sListenArg.mUNIX.mFilePath = sTooLong.c_str();
    EXPECT_EQ(cmiListenLink(sListen.get(), &sListenArg), -1);
    EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_UNIX_PATH_TRUNCATED);
    // The refusal must come before a socket is kept, since the same link is used again below with
    // the path that fits.
    EXPECT_EQ(fdOf(sListen), -1);
    sListenArg.mUNIX.mFilePath = sFits.c_str();
    ASSERT_EQ(cmiListenLink(sListen.get(), &sListenArg), 0) << currentError();

    LinkPtr       sClient = allocLink(CMN_LINK_TYPE_PEER_CLIENT, CMN_LINK_IMPL_UNIX);
    cmiConnectArg sArg{};
    sArg.mUNIX.mFilePath = sTooLong.c_str();
    EXPECT_EQ(peer(sClient)->mPeerOp->mConnect(peer(sClient), &sArg, 1000000, 13), -1);
    EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_UNIX_PATH_TRUNCATED);
    EXPECT_EQ(fdOf(sClient), -1);
    sArg.mUNIX.mFilePath = sFits.c_str();
    EXPECT_EQ(peer(sClient)->mPeerOp->mConnect(peer(sClient), &sArg, 1000000, 13), 0) << currentError();
}

TEST(UnixLink, ListenReplacesAnOldSocketFileButNoOtherFile)
{
    zeph::test::TempDir sDir;
    std::string         sPath = (sDir.path() / "s").string();
    cmiListenArg        sListenArg{};
    sListenArg.mUNIX.mBacklog  = 1;
    sListenArg.mUNIX.mFilePath = sPath.c_str();
    {
        // Closing a listening socket does not by itself remove its file, and a plain bind to an
        // existing path fails. The new listener below has to succeed at this path all the same.
        LinkPtr sOld = allocLink(CMN_LINK_TYPE_LISTEN, CMN_LINK_IMPL_UNIX);
        ASSERT_EQ(cmiListenLink(sOld.get(), &sListenArg), 0) << currentError();
        // Listening again on an open link is refused and keeps the first socket.
        int sFd = fdOf(sOld);
        EXPECT_EQ(cmiListenLink(sOld.get(), &sListenArg), -1);
        EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_SOCKET_ALREADY_OPENED);
        EXPECT_EQ(fdOf(sOld), sFd);
    }
    LinkPtr sNew = allocLink(CMN_LINK_TYPE_LISTEN, CMN_LINK_IMPL_UNIX);
    EXPECT_EQ(cmiListenLink(sNew.get(), &sListenArg), 0) << currentError();

    // An ordinary file at the path must survive. The listen is expected to fail at the bind, and
    // the checks below find the file still regular and still 7 bytes long, the length of "keep
    // me".
    std::string  sData = sDir.write("data", "keep me");
    LinkPtr      sMistaken = allocLink(CMN_LINK_TYPE_LISTEN, CMN_LINK_IMPL_UNIX);
    sListenArg.mUNIX.mFilePath = sData.c_str();
    EXPECT_EQ(cmiListenLink(sMistaken.get(), &sListenArg), -1);
    EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_SOCKET_BIND) << currentError();
    struct stat sStat;
    ASSERT_EQ(stat(sData.c_str(), &sStat), 0);
    EXPECT_TRUE(S_ISREG(sStat.st_mode));
    EXPECT_EQ(sStat.st_size, 7);
}

// A listener whose queue is full refuses a socket-file connect for the moment only: the
// connect is tried again until the time-out, then fails with "Timed out"; room made in
// the queue before then lets it through.
TEST(UnixLink, FullListenQueueIsWaitedForUntilTheTimeOut)
{
    zeph::test::TempDir sDir;
    std::string         sPath = (sDir.path() / "s").string();
    cmiListenArg        sListenArg{};
    sListenArg.mUNIX.mBacklog  = 1;
    sListenArg.mUNIX.mFilePath = sPath.c_str();
    LinkPtr sListen            = allocLink(CMN_LINK_TYPE_LISTEN, CMN_LINK_IMPL_UNIX);
    ASSERT_EQ(cmiListenLink(sListen.get(), &sListenArg), 0) << currentError();

    // Fill the queue with connections nobody accepts.
    struct sockaddr_un sAddr = {};
    sAddr.sun_family         = AF_UNIX;
    snprintf(sAddr.sun_path, sizeof(sAddr.sun_path), "%s", sPath.c_str());
    std::vector<int> sQueued;
    for (int i = 0; i < 64; i++) {
        // Non-blocking, so that a full queue answers with EAGAIN at once instead of hanging the
        // test. That answer ends the loop, and 64 is only an upper bound on the attempts.
        int sFd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ASSERT_GE(sFd, 0);
        if (connect(sFd, reinterpret_cast<struct sockaddr *>(&sAddr), sizeof(sAddr)) != 0) {
            ASSERT_EQ(errno, EAGAIN);
            close(sFd);
            break;
        }
        sQueued.push_back(sFd);
    }

    cmiConnectArg sArg{};
    sArg.mUNIX.mFilePath = sPath.c_str();
    {
        LinkPtr sClient = allocLink(CMN_LINK_TYPE_PEER_CLIENT, CMN_LINK_IMPL_UNIX);
        auto    sStart  = std::chrono::steady_clock::now();
        EXPECT_EQ(peer(sClient)->mPeerOp->mConnect(peer(sClient), &sArg, 300000, 13), -1);
        auto sTook = std::chrono::steady_clock::now() - sStart;
        EXPECT_EQ(currentError(), "ERR-71013 Timed out");
        // The limit is 300 ms; the 10 ms of slack allow for clock rounding. Without this lower
        // bound, a connect that gave up at the first refusal would pass.
        EXPECT_GE(sTook, std::chrono::milliseconds(290));
        EXPECT_LT(sTook, zeph::test::kLoadedMachineBound);
        EXPECT_EQ(fdOf(sClient), -1);
    }
    {
        LinkPtr     sClient = allocLink(CMN_LINK_TYPE_PEER_CLIENT, CMN_LINK_IMPL_UNIX);
        // Takes one of the filler connections off the queue after 100 ms, which makes room for the
        // client that is trying meanwhile. What it accepts is not sClient's own connection, and it
        // is freed when the thread ends.
        std::thread sAcceptor([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            cmiLink *sServer = nullptr;
            EXPECT_EQ(cmiAcceptLink(sListen.get(), &sServer), 0) << currentError();
            LinkPtr sOwned(sServer);
        });
        EXPECT_EQ(peer(sClient)->mPeerOp->mConnect(peer(sClient), &sArg, 5000000, 13), 0) << currentError();
        sAcceptor.join();
    }
    for (int sFd : sQueued) {
        close(sFd);
    }
}

// Connect failures: each leaves the link without a socket and a clear error.
TEST(SockConnect, FailuresLeaveNoSocket)
{
    zeph::test::TempDir sDir;
    // A port nobody listens on: take one from a listener and close it.
    uint16_t sClosedPort = 0;
    {
        // The connection closes at the end of this scope, which leaves a port number that was free
        // a moment ago and is now refused.
        Connection sConn;
        connectTCP(&sConn, "127.0.0.1");
        sClosedPort = listenPort(sConn.mListen);
    }
    // The table below stores a bare pointer into this string, so the string needs a name and must
    // live as long as the table.
    const std::string sMissing = (sDir.path() / "missing").string();
    struct Case {
        int32_t     mImpl;
        // For the UNIX case this holds the path of the socket file instead of a host.
        const char *mHost;
        const char *mBindAddr;
        uint16_t    mPort;
        std::string mExpected;
    } kCases[] = {
        {CMN_LINK_IMPL_TCP, "127.0.0.1", nullptr, sClosedPort,
         "ERR-71017 Failed to invoke the connect() system function, errno=" + std::to_string(ECONNREFUSED)},
        {CMN_LINK_IMPL_TCP, "127.0.0.1", "::zz", 1, "ERR-71096 Failed to invoke the getaddrinfo()"},
        // An address this machine does not have: the bind fails, no connect is tried.
        {CMN_LINK_IMPL_TCP, "127.0.0.1", "192.0.2.1", 1,
         "ERR-7100F Unable to bind the socket, errno=" + std::to_string(EADDRNOTAVAIL)},
        {CMN_LINK_IMPL_TCP, "::1.2", nullptr, 1, "ERR-71096 Failed to invoke the getaddrinfo()"},
        {CMN_LINK_IMPL_UNIX, sMissing.c_str(), nullptr, 0,
         "ERR-71017 Failed to invoke the connect() system function, errno=" + std::to_string(ENOENT)},
    };
    for (const Case &sCase : kCases) {
        SCOPED_TRACE(sCase.mHost);
        LinkPtr       sLink = allocLink(CMN_LINK_TYPE_PEER_CLIENT, sCase.mImpl);
        cmiConnectArg sArg{};
        if (sCase.mImpl == CMN_LINK_IMPL_UNIX) {
            sArg.mUNIX.mFilePath = sCase.mHost;
        } else {
            sArg.mTCP.mHost     = sCase.mHost;
            sArg.mTCP.mBindAddr = sCase.mBindAddr;
            sArg.mTCP.mPort     = sCase.mPort;
        }
        EXPECT_EQ(peer(sLink)->mPeerOp->mConnect(peer(sLink), &sArg, 1000000, 13), -1);
        // Only the beginning is compared, because the getaddrinfo message goes on with details
        // that depend on the system's resolver.
        EXPECT_EQ(currentError().substr(0, sCase.mExpected.size()), sCase.mExpected);
        EXPECT_EQ(fdOf(sLink), -1);
    }
}

} // namespace

// The resolver of this program knows one more name, kTwoAddressHost, with two IPv4
// addresses, so that a walk over several addresses can be had on any machine (the
// program is linked with the resolver wrapped).
constexpr const char kTwoAddressHost[] = "two-addresses.invalid";
// With the linker's wrap option, calls to a symbol go to its __wrap_ form, and __real_ reaches the
// original. The rest of the name is the mangled C++ signature, written out by hand, with extern
// "C" to stop a second mangling. If the parameters of vqpInetGetAddrInfo change, both names here
// and the linker option must change with them.
extern "C" vqp_rc_t __real__Z18vqpInetGetAddrInfoPP8addrinfoPKcS3_iii(struct addrinfo **aList, const char *aHost,
                                                                     const char *aService, int32_t aSockType,
                                                                     int32_t aFlags, int32_t aFamily);
extern "C" vqp_rc_t __wrap__Z18vqpInetGetAddrInfoPP8addrinfoPKcS3_iii(struct addrinfo **aList, const char *aHost,
                                                                     const char *aService, int32_t aSockType,
                                                                     int32_t aFlags, int32_t aFamily)
{
    // Everything but the one made-up name, a null host included, goes to the real resolver
    // unchanged, so the other tests in this program are not affected.
    if (aHost == nullptr || strcmp(aHost, kTwoAddressHost) != 0) {
        return __real__Z18vqpInetGetAddrInfoPP8addrinfoPKcS3_iii(aList, aHost, aService, aSockType, aFlags, aFamily);
    }
    // The caller's flags and family are replaced: both addresses are numeric IPv4, and these flags
    // keep the lookup off the network.
    const int        sNumeric = AI_NUMERICHOST | AI_NUMERICSERV;
    struct addrinfo *sSecond  = nullptr;
    vqp_rc_t         sRc =
        __real__Z18vqpInetGetAddrInfoPP8addrinfoPKcS3_iii(aList, "127.0.0.1", aService, aSockType, sNumeric, AF_INET);
    // The second lookup runs only when the first gave a list to hang it on. A numeric address
    // looked up for one socket type yields one entry, so setting ai_next joins the two lists
    // without dropping anything.
    if (sRc == 0) {
        sRc = __real__Z18vqpInetGetAddrInfoPP8addrinfoPKcS3_iii(&sSecond, "127.0.0.2", aService, aSockType, sNumeric,
                                                               AF_INET);
        (*aList)->ai_next = sSecond;  // each entry is one allocation, freed by the walk over the list
    }
    return sRc;
}

namespace {

// The shared-memory keys read the local address first, as keys 2 to 4 do: a TCP link
// without a socket says so; a key past the table says only that it is unknown.
TEST(TcpLink, LocalKeysOfALinkWithoutSocketFailOnTheLocalAddress)
{
    // Allocated but never connected, so its handle is -1 and getsockname has nothing to ask.
    LinkPtr sLink = allocLink(CMN_LINK_TYPE_PEER_CLIENT, CMN_LINK_IMPL_TCP);
    for (int32_t sKey : {2, 3, 4, 9, 10, 11}) {
        EXPECT_EQ(info(peer(sLink), sKey), "<ERR-71034 Failed to invoke the getsockname() system function>")
            << "key " << sKey;
    }
    EXPECT_EQ(info(peer(sLink), 13), "<ERR-71033 Unsupported link info key>");
}

// The walk over a name's addresses: the first is refused, the second cannot have a
// socket. The open's failure is the error, not the refusal before it.
TEST(SockConnect, SocketThatCannotBeOpenedAfterARefusalIsTheError)
{
    // Static, because the operation table takes plain function pointers and a lambda with a
    // capture would not convert to one. It is set again on the next line so that a repeated run in
    // the same process starts from 0.
    static int sOpens = 0;
    sOpens            = 0;
    const cmnSockConnectOp sOp = {
        .mOpen =
            [](void *, int32_t) {
                // The first open succeeds and the second reports that the process has no
                // descriptors left. Between them the stub connect answers ECONNREFUSED, so two
                // different errors compete for the final report.
                if (++sOpens == 2) {
                    VQI_RAISE(CME_ERR_SOCKET_OPEN, (int32_t)EMFILE);
                }
                return 0;
            },
        .mBind    = [](void *, const struct sockaddr *, socklen_t) { return 0; },
        .mConnect = [](void *, const struct sockaddr *, socklen_t, int64_t) { return (vqp_rc_t)ECONNREFUSED; },
        .mClose   = [](void *) {},
        .mRaiseConnect = [](vqp_rc_t aErrno) -> int { VQI_RAISE(CME_ERR_CONNECT, (int32_t)aErrno); },
    };
    // Port 1 is never contacted, since the stubs above stand in for the socket calls; only the
    // name lookup is real code, through the wrapper.
    cmiTCPConnectArg sArg = {.mBindAddr = nullptr, .mHost = kTwoAddressHost, .mPort = 1, .mPreferIPv6 = 0};
    vqpSock                 sSock = {-1, VQP_TRUE};
    struct sockaddr_storage sAddr;
    uint32_t                sAddrLen = 0;
    EXPECT_EQ(cmnConnectByAddrInfo(&sArg, &sOp, &sSock, &sAddr, &sAddrLen, 1000000), -1);
    // Two opens prove that the walk did not stop at the refused address and that the resolver did
    // supply a second one.
    EXPECT_EQ(sOpens, 2);
    EXPECT_EQ(currentError(), "ERR-7100E Unable to create a socket, errno=" + std::to_string(EMFILE));
}

TEST(SockConnect, BindsToTheAddressAsked)
{
    Connection sConn;
    connectTCP(&sConn, "127.0.0.1");
    LinkPtr       sClient = allocLink(CMN_LINK_TYPE_PEER_CLIENT, CMN_LINK_IMPL_TCP);
    cmiConnectArg sArg{};
    sArg.mTCP.mHost     = "127.0.0.1";
    sArg.mTCP.mBindAddr = "127.0.0.1";
    sArg.mTCP.mPort     = listenPort(sConn.mListen);
    // Nobody accepts this client or the two by name below. All three connects still complete,
    // because the listener was opened with a queue of 4 and its first client has already been
    // taken off.
    ASSERT_EQ(peer(sClient)->mPeerOp->mConnect(peer(sClient), &sArg, 1000000, 13), 0) << currentError();
    EXPECT_EQ(info(peer(sClient), CMN_LINK_INFO_LOCAL_IP), "127.0.0.1");
    EXPECT_EQ(info(peer(sClient), CMN_LINK_INFO_ALL), "TCP 127.0.0.1:" + std::to_string(sArg.mTCP.mPort));
    // A host name is resolved and its addresses tried in turn: where the name also has
    // ::1 and IPv6 is preferred, the refused ::1 (the listener is IPv4 only) moves on.
    for (uint32_t sPreferIPv6 : {0u, 1u}) {
        LinkPtr sByName       = allocLink(CMN_LINK_TYPE_PEER_CLIENT, CMN_LINK_IMPL_TCP);
        sArg.mTCP.mBindAddr   = nullptr;
        sArg.mTCP.mHost       = "localhost";
        sArg.mTCP.mPreferIPv6 = sPreferIPv6;
        EXPECT_EQ(peer(sByName)->mPeerOp->mConnect(peer(sByName), &sArg, 1000000, 13), 0) << currentError();
        // Whichever family is preferred, the connection must end up at the IPv4 listener.
        EXPECT_EQ(info(peer(sByName), CMN_LINK_INFO_REMOTE_IP), "127.0.0.1");
    }
}

TEST(SockResolve, NumericFormsAndNames)
{
    struct Case {
        const char *mHost;
        bool        mNumeric;
        // 0 means that the family is not checked: "localhost" may give IPv4, IPv6 or both,
        // depending on the machine.
        int         mFamily;
    } kCases[] = {{"127.0.0.1", true, AF_INET}, {"::1", true, AF_INET6}, {"localhost", false, 0}};
    for (const Case &sCase : kCases) {
        struct addrinfo *sList    = nullptr;
        vqp_bool_t       sNumeric = VQP_TRUE;
        ASSERT_EQ(cmnGetAddrInfo(&sList, &sNumeric, sCase.mHost, 4242), 0) << sCase.mHost << " " << currentError();
        EXPECT_EQ(sNumeric, sCase.mNumeric ? VQP_TRUE : VQP_FALSE) << sCase.mHost;
        if (sCase.mFamily != 0) {
            EXPECT_EQ(sList->ai_family, sCase.mFamily);
            EXPECT_EQ(sList->ai_next, nullptr);
        }
        EXPECT_EQ(sList->ai_socktype, SOCK_STREAM);
        // The list belongs to the caller after a successful lookup and has to be released with the
        // matching call.
        vqpInetFreeAddrInfo(sList);
    }
}

// The walk's order over a made-up list: families split in list order, the preferred
// one first, ten entries at most, other families skipped.
TEST(SockResolve, OrderOfTheAddressesTried)
{
    // Builds a linked list from a string, one entry for each character: '4' and '6' are the two IP
    // families, and anything else stands for a family to be skipped. The result lists the
    // positions of the chosen entries in the order they would be tried.
    auto sRun = [](const std::string &aFamilies, uint32_t aPreferIPv6) {
        // Sized once and not grown afterwards, since the entries point at each other and a
        // reallocation would leave those pointers dangling.
        std::vector<struct addrinfo> sEntries(aFamilies.size());
        for (size_t i = 0; i < aFamilies.size(); i++) {
            sEntries[i]           = {};
            sEntries[i].ai_family = aFamilies[i] == '4' ? AF_INET : aFamilies[i] == '6' ? AF_INET6 : AF_UNIX;
            sEntries[i].ai_next   = i + 1 < aFamilies.size() ? &sEntries[i + 1] : nullptr;
        }
        struct addrinfo *sOut[CMN_CONNECT_ADDR_MAX];
        uint32_t         sCount = cmnOrderAddrInfo(sEntries.empty() ? nullptr : &sEntries[0], aPreferIPv6, sOut);
        std::string      sOrder;
        for (uint32_t i = 0; i < sCount; i++) {
            // The output points into the made-up list, so the distance from its start is the
            // entry's position.
            sOrder += std::to_string(sOut[i] - &sEntries[0]) + ",";
        }
        return sOrder;
    };
    // The IPv6 entries stand at 2, 3, 6 and 7 and come first; the IPv4 entries follow in their own
    // list order. The next line has the same list with the two groups exchanged.
    EXPECT_EQ(sRun("4466446644", 1), "2,3,6,7,0,1,4,5,8,9,");
    EXPECT_EQ(sRun("4466446644", 0), "0,1,4,5,8,9,2,3,6,7,");
    // Twelve entries, ten places: the six IPv4 entries are followed by four of IPv6, and positions
    // 10 and 11 drop out.
    EXPECT_EQ(sRun("446644664466", 0), "0,1,4,5,8,9,2,3,6,7,");
    EXPECT_EQ(sRun("444444444444", 0), "0,1,2,3,4,5,6,7,8,9,");
    EXPECT_EQ(sRun("u6u4", 0), "3,1,");
    EXPECT_EQ(sRun("", 1), "");
}

TEST(SockPrimitives, ReceiveAsksForAllTheRoomAndStopsAtTheSizeAsked)
{
    Connection sConn;
    connectTCP(&sConn, "127.0.0.1");
    rawSend(sConn.mServer, std::vector<uint8_t>(40, 0xAB));
    cmnLinkPeer *sClient = peer(sConn.mClient);
    BlockGuard   sBlock(sClient);
    void        *sSocket = nullptr;
    sConn.mClient->mOp->mGetSocket(sConn.mClient.get(), &sSocket);
    // Wait until all 40 bytes are there, then ask for 16.
    ASSERT_EQ(cmnDispatcherWaitLink(sConn.mClient.get(), CMN_DIRECTION_RD, 2000000), 0);
    usleep(20000);
    // The 16 is a minimum and not a limit: all 40 bytes waiting on the socket land in the block,
    // which saves a system call for the next part.
    ASSERT_EQ(cmnSockRecv(sBlock.mBlock, sClient, static_cast<vqpSock *>(sSocket), 16, 1000000), 0);
    EXPECT_EQ(sBlock.mBlock->mDataSize, 40);
    // Already enough in the block: no socket call (which would wait and time out).
    ASSERT_EQ(cmnSockRecv(sBlock.mBlock, sClient, static_cast<vqpSock *>(sSocket), 40, 1000), 0);
}

// On a non-blocking socket a full send stops with the retry-class "would be blocked",
// its cursor showing how far it got; the next send goes on from there, not from 0.
TEST(SockPrimitives, SendStoppedByAFullSocketResumesWhereItStopped)
{
    Connection sConn;
    connectTCP(&sConn, "127.0.0.1");
    cmnLinkPeer *sClient = peer(sConn.mClient);
    ASSERT_EQ(sClient->mPeerOp->mSetBlockingMode(sClient, VQP_FALSE), 0) << currentError();
    void *sSocket = nullptr;
    sConn.mClient->mOp->mGetSocket(sConn.mClient.get(), &sSocket);
    vqpSock *sSock = static_cast<vqpSock *>(sSocket);

    BlockGuard sOut(sClient);
    sOut.mBlock->mDataSize = 30000;
    for (uint16_t i = 0; i < 30000; i++) {
        // 253 does not divide 30000, so the pattern breaks where one copy ends and the next
        // begins: the last byte is 145 and the next is 0. A send resumed at the wrong place would
        // therefore shift the bytes and be noticed.
        sOut.mBlock->mData[i] = (uint8_t)(i % 253);
    }
    // Send the same block until the socket is full; count what went out.
    size_t sSent = 0;
    int    sRc   = 0;
    for (int i = 0; i < 1000 && sRc == 0; i++) {
        // A cursor at the end of the data asks for the whole block. A cursor short of the end is
        // what a stopped send leaves behind, and the next send starts from it.
        sOut.mBlock->mCursor = sOut.mBlock->mDataSize;
        sRc                  = cmnSockSend(sOut.mBlock, sClient, sSock, VQP_TIME_INFINITE);
        // A failed send may still have sent a part, which the cursor tells. Ten whole blocks and a
        // stop at 12000 make 312000 bytes, and the reader below then waits for the missing 18000
        // as well.
        sSent += sRc == 0 ? 30000 : sOut.mBlock->mCursor;
    }
    ASSERT_EQ(sRc, -1);
    EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_SOCKET_WOULD_BLOCK) << currentError();
    // vqiIsRetry answers 0, not 1, when the last error is one to try again.
    EXPECT_EQ(vqiIsRetry(), 0);
    const uint16_t sStopped = sOut.mBlock->mCursor;
    ASSERT_LT(sStopped, 30000);

    // Drain the server side while the rest goes out with a time limit.
    std::vector<uint8_t> sGot;
    // The reader has to run beside the send, which cannot finish while both buffers are full. sGot
    // belongs to this thread until the join, and the count in the loop tells it when to stop,
    // since the connection stays open.
    std::thread          sReader([&] {
        uint8_t sBuf[65536];
        while (sGot.size() < sSent + (30000 - sStopped)) {
            ssize_t n = recv(fdOf(sConn.mServer), sBuf, sizeof(sBuf), 0);
            if (n <= 0) {
                break;
            }
            sGot.insert(sGot.end(), sBuf, sBuf + n);
        }
    });
    // The socket is still non-blocking, yet with a time limit the send waits for room instead of
    // giving up. The cursor is left as the failure set it; moving it to the end would send the
    // whole block again.
    EXPECT_EQ(cmnSockSend(sOut.mBlock, sClient, sSock, 5000000), 0) << currentError();
    EXPECT_EQ(sOut.mBlock->mCursor, 30000);
    sReader.join();
    ASSERT_EQ(sGot.size(), sSent + (30000 - sStopped));
    // The stream is the block's bytes in order: whole copies, then the rest of the last.
    for (size_t i = 0; i < sGot.size(); i++) {
        // The position is first reduced to its place within one copy and only then to the pattern.
        // Byte 30000 is the first of the second copy and must be 0.
        ASSERT_EQ(sGot[i], (uint8_t)((i % 30000) % 253)) << "byte " << i;
    }
}

TEST(ListenLink, AcceptWhenTheNewLinkCannotBeMadeStillTakesTheConnectionOff)
{
    Connection sConn;
    connectTCP(&sConn, "127.0.0.1");
    // A second client waits in the queue; without a shared pool no link can be made.
    LinkPtr       sClient = allocLink(CMN_LINK_TYPE_PEER_CLIENT, CMN_LINK_IMPL_TCP);
    cmiConnectArg sArg{};
    sArg.mTCP.mHost = "127.0.0.1";
    sArg.mTCP.mPort = listenPort(sConn.mListen);
    ASSERT_EQ(peer(sClient)->mPeerOp->mConnect(peer(sClient), &sArg, 1000000, 13), 0) << currentError();

    // Taking the shared pool away makes the creation of the accepted link fail after the listener
    // is already set up. It must be put back before the block below is allocated; only EXPECT
    // checks stand in between, so a failed one cannot skip the restore.
    cmbPool *sSaved                                 = gCmbPoolSharedPoolClient[CMB_POOL_IMPL_LOCAL];
    gCmbPoolSharedPoolClient[CMB_POOL_IMPL_LOCAL] = nullptr;
    cmiLink *sAccepted                              = nullptr;
    EXPECT_EQ(cmiAcceptLink(sConn.mListen.get(), &sAccepted), -1);
    EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_SHARED_POOL_NOT_EXIST) << currentError();
    EXPECT_EQ(sAccepted, nullptr);
    gCmbPoolSharedPoolClient[CMB_POOL_IMPL_LOCAL] = sSaved;

    // The client sees its connection closed, not left waiting.
    cmnLinkPeer *sPeer = peer(sClient);
    BlockGuard   sBlock(sPeer);
    cmpHeader    sHeader;
    // The accept failed on the listener's side, but the connection was taken off the queue and
    // closed. The client must therefore see an end of stream well before its two seconds run out.
    EXPECT_EQ(recvPacket(sPeer, sBlock.mBlock, &sHeader, 2000000), -1);
    EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_CONNECTION_CLOSED) << currentError();
}

// Each step of a TCP listen that can fail says which: a link already listening, a port
// another listener holds, a bind address that is no address.
TEST(ListenLink, TcpListenFailuresNameTheirStep)
{
    Connection sConn;
    connectTCP(&sConn, "127.0.0.1");
    const uint16_t sTaken = listenPort(sConn.mListen);
    struct Case {
        const char *mName;
        bool        mOnListening;  // Listen again on the link that already listens
        const char *mBindAddr;
        uint32_t    mError;
    };
    const Case sCases[] = {
        {"already listening", true, "127.0.0.1", CME_ERR_SOCKET_ALREADY_OPENED},
        {"port taken", false, "127.0.0.1", CME_ERR_SOCKET_BIND},
        {"bind address not numeric", false, "no.such.host.invalid", CME_ERR_GETADDRINFO},
    };
    for (const Case &sCase : sCases) {
        SCOPED_TRACE(sCase.mName);
        // The case that listens again uses the existing link and leaves this owner empty, so the
        // listener is not freed at the end of the round.
        LinkPtr  sFresh  = sCase.mOnListening ? nullptr : allocLink(CMN_LINK_TYPE_LISTEN, CMN_LINK_IMPL_TCP);
        cmiLink *sListen = sCase.mOnListening ? sConn.mListen.get() : sFresh.get();
        const int sFd    = sCase.mOnListening ? fdOf(sConn.mListen) : -1;
        cmiListenArg sArg{};
        // All cases ask for the port that is in use; the first and the last are expected to fail
        // at an earlier step than the bind.
        sArg.mTCP.mPort     = sTaken;
        sArg.mTCP.mBacklog  = 1;
        sArg.mTCP.mBindAddr = sCase.mBindAddr;
        EXPECT_EQ(cmiListenLink(sListen, &sArg), -1);
        EXPECT_EQ(vqiGetErrorCode(), sCase.mError) << currentError();
        // A refused second listen must not replace or close the socket that is already listening.
        if (sCase.mOnListening) {
            EXPECT_EQ(fdOf(sConn.mListen), sFd);
        }
    }
    // The first listener still accepts.
    Connection sAgain;
    sAgain.mClient = allocLink(CMN_LINK_TYPE_PEER_CLIENT, CMN_LINK_IMPL_TCP);
    cmiConnectArg sArg{};
    sArg.mTCP.mHost = "127.0.0.1";
    sArg.mTCP.mPort = sTaken;
    ASSERT_EQ(peer(sAgain.mClient)->mPeerOp->mConnect(peer(sAgain.mClient), &sArg, 1000000, 13), 0) << currentError();
    cmiLink *sServer = nullptr;
    EXPECT_EQ(cmiAcceptLink(sConn.mListen.get(), &sServer), 0) << currentError();
    sAgain.mServer.reset(sServer);
}

} // namespace
