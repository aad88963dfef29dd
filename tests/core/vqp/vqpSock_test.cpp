// Sockets on the loopback interface and name resolution.

#include "core/vqp/vqp.h"
#include "support/zeph_test_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The cast drops the fraction, so a wait of 99.9 ms counts as 99. Lower bounds in the tests
// therefore sit a little under the requested limit.
int64_t elapsedMillis(Clock::time_point aStart)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - aStart).count();
}

// Asks the kernel for the descriptor's flags instead of reading mBlockMode, so that a test can
// check the recorded mode and the real one against each other.
bool descriptorIsBlocking(const vqpSock &aSock)
{
    return (fcntl(aSock.mHandle, F_GETFL) & O_NONBLOCK) == 0;
}

// Takes the port in host order and stores it in network order. Port 0 lets bind choose a free one.
sockaddr_in loopback(uint16_t aPort)
{
    sockaddr_in sAddr = {};
    sAddr.sin_family = AF_INET;
    sAddr.sin_port = htons(aPort);
    sAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return sAddr;
}

// A listener on 127.0.0.1 with a port of the system's choosing.
struct Listener {
    vqpSock mSock = {-1, VQP_TRUE};
    sockaddr_in mAddr = {};

    explicit Listener(int aBacklog = 16)
    {
        EXPECT_EQ(vqpSockOpen(&mSock, AF_INET, SOCK_STREAM, 0), 0);
        mAddr = loopback(0);
        EXPECT_EQ(vqpSockBind(&mSock, (sockaddr *)&mAddr, sizeof(mAddr), VQP_TRUE), 0);
        EXPECT_EQ(vqpSockListen(&mSock, aBacklog), 0);
        // The bind used port 0, so the name is read back into mAddr. Without this, addr() would
        // hand clients port 0 instead of the port being listened on.
        socklen_t sLen = sizeof(mAddr);
        EXPECT_EQ(vqpSockGetName(&mSock, (sockaddr *)&mAddr, &sLen), 0);
    }
    ~Listener() { vqpSockClose(&mSock); }
    const sockaddr *addr() const { return (const sockaddr *)&mAddr; }
};

// A connected client and server over loopback.
struct Pair {
    Listener mListener;
    vqpSock mClient = {-1, VQP_TRUE};
    vqpSock mServer = {-1, VQP_TRUE};

    // Connect and accept can follow each other on one thread because the kernel completes the
    // handshake from the listen queue before accept is called. The limit is in microseconds, so
    // 2000000 is two seconds.
    Pair()
    {
        EXPECT_EQ(vqpSockOpen(&mClient, AF_INET, SOCK_STREAM, 0), 0);
        EXPECT_EQ(vqpSockTimedConnect(&mClient, mListener.addr(), sizeof(sockaddr_in), 2000000), 0);
        EXPECT_EQ(vqpSockAccept(&mServer, &mListener.mSock, nullptr, nullptr), 0);
    }
    // A handle of -1 means already closed. Closing the old number a second time could hit a
    // descriptor that has since been given to something else.
    ~Pair()
    {
        if (mClient.mHandle != -1) {
            vqpSockClose(&mClient);
        }
        if (mServer.mHandle != -1) {
            vqpSockClose(&mServer);
        }
    }
    // Lets a test end the connection early. Resetting the handle is what keeps the destructor from
    // closing it again.
    void closeServer()
    {
        vqpSockClose(&mServer);
        mServer.mHandle = -1;
    }
};

TEST(VqpSock, TimedConnectLeavesBlockingSocketBlockingAndTransfersBothWays)
{
    Pair sPair;
    EXPECT_EQ(sPair.mClient.mBlockMode, VQP_TRUE);
    EXPECT_TRUE(descriptorIsBlocking(sPair.mClient));

    // Large enough that both sides must wait for each other.
    std::vector<char> sOut(4 << 20);
    // Neighbouring bytes differ (7, 138, 13, ...), so lost, repeated or shifted data shows up in
    // the final comparison unless the shift is a multiple of 256, where the pattern repeats.
    for (size_t i = 0; i < sOut.size(); i++) {
        sOut[i] = (char)(i * 131 + 7);
    }
    std::vector<char> sIn(sOut.size());
    size_t sReceived = 0;
    // Starts as a failure, so a reader that never stored its result cannot pass for success.
    vqp_rc_t sRecvRc = -1;
    // The receiver needs its own thread: 4 MiB can exceed what the socket buffers hold, and a
    // sender with nobody reading would then wait until its limit ran out.
    std::thread sReader([&] {
        sRecvRc = vqpSockRecvAll(&sPair.mServer, sIn.data(), sIn.size(), &sReceived, 0, 5000000);
    });
    size_t sSent = 0;
    EXPECT_EQ(vqpSockSendAll(&sPair.mClient, sOut.data(), sOut.size(), &sSent, 0, 5000000), 0);
    // The reader writes sRecvRc, sReceived and sIn, so they may be looked at only after the join.
    sReader.join();
    EXPECT_EQ(sSent, sOut.size());
    EXPECT_EQ(sRecvRc, 0);
    EXPECT_EQ(sReceived, sIn.size());
    EXPECT_TRUE(sIn == sOut);

    // And back with the single-call forms.
    size_t sCount = 0;
    EXPECT_EQ(vqpSockSend(&sPair.mServer, "pong", 4, &sCount, 0), 0);
    EXPECT_EQ(sCount, 4u);
    char sBuf[8] = {};
    EXPECT_EQ(vqpSockRecvAll(&sPair.mClient, sBuf, 4, &sCount, 0, 2000000), 0);
    EXPECT_EQ(std::string(sBuf, 4), "pong");
}

TEST(VqpSock, ReceiveAllTimesOutPerWaitAndReportsWhatArrived)
{
    Pair sPair;
    EXPECT_EQ(vqpSockSend(&sPair.mServer, "0123456789", 10, nullptr, 0), 0);
    char sBuf[20];
    // A start value that cannot be a real count for a 20-byte buffer shows that the call stores
    // the count even when it fails.
    size_t sReceived = 999;
    Clock::time_point sStart = Clock::now();
    // Ten of the twenty bytes arrive at once, then nothing follows for 100 ms. The call gives up
    // with ETIMEDOUT but still reports the ten bytes, which are valid in the buffer.
    EXPECT_EQ(vqpSockRecvAll(&sPair.mClient, sBuf, sizeof(sBuf), &sReceived, 0, 100000), ETIMEDOUT);
    EXPECT_EQ(sReceived, 10u);
    EXPECT_GE(elapsedMillis(sStart), 90);
    EXPECT_EQ(std::string(sBuf, 10), "0123456789");
}

TEST(VqpSock, PeerClosingIsEndOfFileForReceiveAndAnErrorForSend)
{
    Pair sPair;
    EXPECT_EQ(vqpSockSend(&sPair.mServer, "abc", 3, nullptr, 0), 0);
    sPair.closeServer();

    char sBuf[16];
    size_t sReceived = 999;
    // The three bytes sent before the close are delivered first. End of file then cuts the request
    // for sixteen short, and the count tells how much of the buffer is filled.
    EXPECT_EQ(vqpSockRecvAll(&sPair.mClient, sBuf, sizeof(sBuf), &sReceived, 0, 2000000),
              VQP_RC_END_OF_FILE);
    EXPECT_EQ(sReceived, 3u);
    EXPECT_EQ(vqpSockRecv(&sPair.mClient, sBuf, sizeof(sBuf), &sReceived, 0), VQP_RC_END_OF_FILE);
    EXPECT_EQ(sReceived, 0u);

    // Sending into the closed connection must fail with an error number and must
    // not end this process through SIGPIPE; keep sending until the reset arrives.
    std::vector<char> sData(1 << 20, 'x');
    size_t sSent = 0;
    vqp_rc_t sRc = 0;
    // The first sends can succeed because the kernel takes the data before the peer's reset comes
    // back. The loop stops at the first failure, and the limit of 50 keeps it from running on if
    // none comes.
    for (int i = 0; i < 50 && sRc == 0; i++) {
        sRc = vqpSockSendAll(&sPair.mClient, sData.data(), sData.size(), &sSent, 0, 2000000);
    }
    EXPECT_TRUE(sRc == EPIPE || sRc == ECONNRESET) << sRc;
}

TEST(VqpSock, PeerClosingMidTransferFailsTheSenderOnly)
{
    Pair sPair;
    std::thread sPeer([&] {
        // The peer takes 1000 bytes and closes while more data is on its way, which breaks the
        // connection in the middle of the send.
        char sBuf[1000];
        size_t sGot = 0;
        (void)vqpSockRecvAll(&sPair.mServer, sBuf, sizeof(sBuf), &sGot, 0, 2000000);
        sPair.closeServer();
    });
    // 64 MiB is meant to be far more than the socket buffers on both sides absorb, so the send is
    // still under way when the peer closes.
    std::vector<char> sData(64 << 20, 'y');
    size_t sSent = 0;
    vqp_rc_t sRc = vqpSockSendAll(&sPair.mClient, sData.data(), sData.size(), &sSent, 0, 5000000);
    // The thread changes sPair.mServer, so it must have ended before sPair is destroyed, and
    // before the test can leave its scope.
    sPeer.join();
    EXPECT_TRUE(sRc == EPIPE || sRc == ECONNRESET) << sRc;
    // The peer's 1000 bytes were certainly sent, and the buffers may have taken more, so only a
    // range can be checked.
    EXPECT_GE(sSent, 1000u);
    EXPECT_LT(sSent, sData.size());
}

TEST(VqpSock, SizesOutsideTheTransferLimitAndZeroSize)
{
    Pair sPair;
    char sByte = 0;
    size_t sCount = 77;
    // A zero-size receive succeeds at once with count 0, although no data is waiting on this
    // blocking socket. It must not be mistaken for end of file, which also gives count 0 but
    // another return code.
    EXPECT_EQ(vqpSockRecv(&sPair.mClient, &sByte, 0, &sCount, 0), 0);
    EXPECT_EQ(sCount, 0u);
    // 2^31 is one more than a signed 32-bit integer holds. The size has to be refused before the
    // buffer is used, since sByte is a single byte.
    size_t sTooBig = (size_t)1 << 31;
    EXPECT_EQ(vqpSockSend(&sPair.mClient, &sByte, sTooBig, &sCount, 0), EINVAL);
    EXPECT_EQ(vqpSockRecv(&sPair.mClient, &sByte, sTooBig, &sCount, 0), EINVAL);
    EXPECT_EQ(vqpSockSendAll(&sPair.mClient, &sByte, sTooBig, &sCount, 0, 1000), EINVAL);
    EXPECT_EQ(vqpSockRecvAll(&sPair.mClient, &sByte, sTooBig, &sCount, 0, 1000), EINVAL);
}

TEST(VqpSock, NonBlockingReceiveWithoutDataIsEagainAndCountUntouched)
{
    Pair sPair;
    ASSERT_EQ(vqpSockSetBlockMode(&sPair.mClient, VQP_FALSE), 0);
    EXPECT_FALSE(descriptorIsBlocking(sPair.mClient));
    char sBuf[4];
    // The count stays at 55 because nothing was received. End of file is different: there the
    // count is set to 0.
    size_t sCount = 55;
    vqp_rc_t sRc = vqpSockRecv(&sPair.mClient, sBuf, sizeof(sBuf), &sCount, 0);
    EXPECT_TRUE(sRc == EAGAIN || sRc == EWOULDBLOCK);
    EXPECT_EQ(sCount, 55u);
    // Starts at a value that is not the expected mode, so the check proves that the call wrote it.
    vqp_bool_t sMode = 9;
    EXPECT_EQ(vqpSockGetBlockMode(&sPair.mClient, &sMode), 0);
    EXPECT_EQ(sMode, VQP_FALSE);
}

// On Linux, accept does not pass O_NONBLOCK on to the new socket, so taking over the listener's
// mode needs a step of its own. Both modes are tried, and the descriptor is checked as well as the
// field.
TEST(VqpSock, AcceptTakesTheListenersMode)
{
    for (vqp_bool_t sMode : {VQP_TRUE, VQP_FALSE}) {
        Listener sListener;
        ASSERT_EQ(vqpSockSetBlockMode(&sListener.mSock, sMode), 0);
        vqpSock sClient;
        ASSERT_EQ(vqpSockOpen(&sClient, AF_INET, SOCK_STREAM, 0), 0);
        ASSERT_EQ(vqpSockConnect(&sClient, sListener.addr(), sizeof(sockaddr_in)), 0);
        // Waits until the connection is queued. In the non-blocking round an accept made too early
        // would fail with EAGAIN instead of returning a socket.
        ASSERT_EQ(vqpSockPoll(&sListener.mSock, VQP_POLL_IN, 2000000), 0);
        vqpSock sServer;
        sockaddr_in sPeer = {};
        socklen_t sLen = sizeof(sPeer);
        ASSERT_EQ(vqpSockAccept(&sServer, &sListener.mSock, (sockaddr *)&sPeer, &sLen), 0);
        EXPECT_EQ(sServer.mBlockMode, sMode);
        EXPECT_EQ(descriptorIsBlocking(sServer), sMode == VQP_TRUE) << (int)sMode;
        EXPECT_EQ(sPeer.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
        vqpSockClose(&sServer);
        vqpSockClose(&sClient);
    }
}

TEST(VqpSock, TimedConnectToClosedPortIsRefusedAndRestoresMode)
{
    sockaddr_in sAddr;
    {
        // The listener exists only in this block. Its destructor closes the port, which leaves a
        // loopback address where nothing is listening and a connect is refused.
        Listener sGone;
        sAddr = sGone.mAddr;
    }
    for (vqp_bool_t sMode : {VQP_TRUE, VQP_FALSE}) {
        vqpSock sSock;
        ASSERT_EQ(vqpSockOpen(&sSock, AF_INET, SOCK_STREAM, 0), 0);
        ASSERT_EQ(vqpSockSetBlockMode(&sSock, sMode), 0);
        EXPECT_EQ(vqpSockTimedConnect(&sSock, (sockaddr *)&sAddr, sizeof(sAddr), 2000000),
                  ECONNREFUSED);
        // The failed connect must leave the socket in the mode it had before, both in the field
        // and on the descriptor, whichever mode that was.
        EXPECT_EQ(sSock.mBlockMode, sMode);
        EXPECT_EQ(descriptorIsBlocking(sSock), sMode == VQP_TRUE);
        vqpSockClose(&sSock);
    }
}

TEST(VqpSock, TimedConnectToAPeerThatDoesNotAnswerTimesOut)
{
    // A listener that never accepts drops new handshakes once its queue is
    // full, which is an address that does not answer without leaving loopback.
    Listener sListener(0);
    // Keeps the connected sockets open so that the queue stays full. The entries are copies made
    // after the open, so they carry the handle that is needed to close them.
    std::vector<vqpSock> sFillers;
    vqp_rc_t sRc = 0;
    // How many connects fit in the queue is up to the system. The loop goes on until the first one
    // fails, which should be the timeout, and gives up after sixteen.
    for (int i = 0; i < 16 && sRc == 0; i++) {
        vqpSock sSock;
        ASSERT_EQ(vqpSockOpen(&sSock, AF_INET, SOCK_STREAM, 0), 0);
        sFillers.push_back(sSock);
        Clock::time_point sStart = Clock::now();
        // The limit is 200 ms. The check below accepts 190, which leaves room for rounding in the
        // poll and in the measured time.
        sRc = vqpSockTimedConnect(&sSock, sListener.addr(), sizeof(sockaddr_in), 200000);
        if (sRc == ETIMEDOUT) {
            EXPECT_GE(elapsedMillis(sStart), 190);
            EXPECT_EQ(sSock.mBlockMode, VQP_TRUE);
            EXPECT_TRUE(descriptorIsBlocking(sSock));
        }
    }
    EXPECT_EQ(sRc, ETIMEDOUT);
    for (vqpSock &sSock : sFillers) {
        vqpSockClose(&sSock);
    }
}

TEST(VqpSock, PollLimitsAreRoundedUpClampedAndNeverTurnedIntoNoLimit)
{
    Pair sPair;
    // 1 microsecond waits up to one millisecond and times out.
    Clock::time_point sStart = Clock::now();
    EXPECT_EQ(vqpSockPoll(&sPair.mClient, VQP_POLL_IN, 1), ETIMEDOUT);
    // Only an upper bound is checked: the point is that a tiny limit ends at all, however slow the
    // machine.
    EXPECT_LT(elapsedMillis(sStart), std::chrono::milliseconds(zeph::test::kLoadedMachineBound).count());

    // A negative limit does not wait at all (it must not become "forever").
    EXPECT_EQ(vqpSockPoll(&sPair.mClient, VQP_POLL_IN, -5000000), ETIMEDOUT);

    // Limits beyond what the system call holds wait for the data, instead of
    // wrapping round to a short wait (2^32 ms + 1 ms would wrap to 1 ms).
    for (int64_t sLimit : {((int64_t)1 << 32) * 1000 + 1000, INT64_MAX - 1}) {
        // The byte is sent after 100 ms. A limit cut to 32 bits would make the poll return
        // ETIMEDOUT after 1 ms, long before the data, so success proves that the long limit was
        // kept.
        std::thread sLate([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            (void)vqpSockSend(&sPair.mServer, "z", 1, nullptr, 0);
        });
        EXPECT_EQ(vqpSockPoll(&sPair.mClient, VQP_POLL_IN, sLimit), 0) << sLimit;
        sLate.join();
        char sByte;
        // Takes the byte out again. Left in place, it would make the next round's poll succeed at
        // once and prove nothing.
        EXPECT_EQ(vqpSockRecv(&sPair.mClient, &sByte, 1, nullptr, 0), 0);
    }

    // Writable at once; a hang-up also counts as ready.
    EXPECT_EQ(vqpSockPoll(&sPair.mClient, VQP_POLL_OUT, 0), 0);
    sPair.closeServer();
    EXPECT_EQ(vqpSockPoll(&sPair.mClient, VQP_POLL_IN, 2000000), 0);
}

TEST(VqpSock, ShutdownOfTheWriteSideIsEndOfFileForThePeer)
{
    Pair sPair;
    // Closes only the sending direction. The server sees end of file although the client's
    // descriptor is still open.
    EXPECT_EQ(vqpSockShutdown(&sPair.mClient, SHUT_WR), 0);
    char sByte;
    size_t sCount = 9;
    EXPECT_EQ(vqpSockRecv(&sPair.mServer, &sByte, 1, &sCount, 0), VQP_RC_END_OF_FILE);
    EXPECT_EQ(sCount, 0u);
}

TEST(VqpSock, DatagramsCarryTheSendersAddress)
{
    vqpSock sA, sB;
    ASSERT_EQ(vqpSockOpen(&sA, AF_INET, SOCK_DGRAM, 0), 0);
    ASSERT_EQ(vqpSockOpen(&sB, AF_INET, SOCK_DGRAM, 0), 0);
    // Both sockets bind to port 0 and then read their names back, because the sender needs the
    // real port of sB and the final check needs that of sA.
    sockaddr_in sAddrA = loopback(0), sAddrB = loopback(0);
    ASSERT_EQ(vqpSockBind(&sA, (sockaddr *)&sAddrA, sizeof(sAddrA), VQP_FALSE), 0);
    ASSERT_EQ(vqpSockBind(&sB, (sockaddr *)&sAddrB, sizeof(sAddrB), VQP_FALSE), 0);
    socklen_t sLen = sizeof(sAddrA);
    ASSERT_EQ(vqpSockGetName(&sA, (sockaddr *)&sAddrA, &sLen), 0);
    sLen = sizeof(sAddrB);
    ASSERT_EQ(vqpSockGetName(&sB, (sockaddr *)&sAddrB, &sLen), 0);

    size_t sCount = 0;
    EXPECT_EQ(vqpSockSendTo(&sA, "dgram", 5, &sCount, 0, (sockaddr *)&sAddrB, sizeof(sAddrB)), 0);
    EXPECT_EQ(sCount, 5u);
    ASSERT_EQ(vqpSockPoll(&sB, VQP_POLL_IN, 2000000), 0);
    char sBuf[16];
    sockaddr_in sFrom = {};
    // The length is both input and output: it gives the room in sFrom and comes back as the size
    // stored, so it is set anew before each call.
    sLen = sizeof(sFrom);
    EXPECT_EQ(vqpSockRecvFrom(&sB, sBuf, sizeof(sBuf), &sCount, 0, (sockaddr *)&sFrom, &sLen), 0);
    EXPECT_EQ(std::string(sBuf, sCount), "dgram");
    // Both ports are in network order, so they compare without conversion.
    EXPECT_EQ(sFrom.sin_port, sAddrA.sin_port);
    vqpSockClose(&sA);
    vqpSockClose(&sB);
}

TEST(VqpSock, BindWithReuseOntoAPortInUseFails)
{
    Listener sFirst;
    vqpSock sSecond;
    ASSERT_EQ(vqpSockOpen(&sSecond, AF_INET, SOCK_STREAM, 0), 0);
    // On Linux, SO_REUSEADDR does not let a socket bind to a port on which another one is
    // listening.
    EXPECT_EQ(vqpSockBind(&sSecond, sFirst.addr(), sizeof(sockaddr_in), VQP_TRUE), EADDRINUSE);
    int sValue = 0;
    socklen_t sLen = sizeof(sValue);
    EXPECT_EQ(vqpSockGetOpt(&sSecond, SOL_SOCKET, SO_REUSEADDR, &sValue, &sLen), 0);
    // The option must have been set even though the bind failed. This shows that the refusal came
    // despite the reuse flag, not because the flag was lost.
    EXPECT_NE(sValue, 0);
    vqpSockClose(&sSecond);
}

TEST(VqpInet, TextAndAddressConversions)
{
    in_addr sAddr4;
    EXPECT_EQ(vqpInetStrToAddr(AF_INET, "127.0.0.1", &sAddr4), 0);
    EXPECT_EQ(sAddr4.s_addr, htonl(INADDR_LOOPBACK));
    char sText[INET6_ADDRSTRLEN];
    EXPECT_EQ(vqpInetAddrToStr(AF_INET, &sAddr4, sText, sizeof(sText)), 0);
    EXPECT_STREQ(sText, "127.0.0.1");
    EXPECT_EQ(vqpInetAddrToStr(AF_INET, &sAddr4, sText, 4), ENOSPC);

    in6_addr sAddr6;
    EXPECT_EQ(vqpInetStrToAddr(AF_INET6, "::1", &sAddr6), 0);
    EXPECT_EQ(vqpInetAddrToStr(AF_INET6, &sAddr6, sText, sizeof(sText)), 0);
    EXPECT_STREQ(sText, "::1");

    struct Case {
        int mFamily;
        const char *mText;
        vqp_rc_t mRc;
    };
    // Text that does not fit the family gives EINVAL, while a family without such a text form
    // gives EAFNOSUPPORT, even if the text would be a valid IPv4 address.
    const Case sCases[] = {
        {AF_INET, "localhost", EINVAL},   // a host name is not an address
        {AF_INET, "256.1.1.1", EINVAL},
        {AF_INET, "::1", EINVAL},
        {AF_INET6, "127.0.0.1", EINVAL},
        {AF_UNIX, "127.0.0.1", EAFNOSUPPORT},
    };
    for (const Case &c : sCases) {
        // Sixteen bytes hold an IPv6 address, the larger of the two results.
        unsigned char sOut[16];
        EXPECT_EQ(vqpInetStrToAddr(c.mFamily, c.mText, sOut), c.mRc) << c.mText;
    }
}

TEST(VqpInet, ResolvesLocalhostAndNamesTheLoopbackAddress)
{
    struct addrinfo *sList = nullptr;
    ASSERT_EQ(vqpInetGetAddrInfo(&sList, "localhost", "5123", SOCK_STREAM, 0, AF_INET), 0);
    ASSERT_NE(sList, nullptr);
    bool sFoundLoopback = false;
    for (struct addrinfo *p = sList; p != nullptr; p = p->ai_next) {
        EXPECT_EQ(p->ai_family, AF_INET);
        EXPECT_EQ(p->ai_socktype, SOCK_STREAM);
        const sockaddr_in *sIn = (const sockaddr_in *)p->ai_addr;
        EXPECT_EQ(ntohs(sIn->sin_port), 5123);
        sFoundLoopback |= (ntohl(sIn->sin_addr.s_addr) >> 24) == 127;
    }
    EXPECT_TRUE(sFoundLoopback);
    // sList is used again for the passive lookup below, so this list has to be freed first.
    vqpInetFreeAddrInfo(sList);

    sockaddr_in sAddr = loopback(5123);
    char sHost[NI_MAXHOST];
    char sServ[NI_MAXSERV];
    // The numeric flags ask for the address and port as digits, so the result does not depend on
    // the names the system knows for them.
    EXPECT_EQ(vqpInetGetNameInfo((sockaddr *)&sAddr, sizeof(sAddr), sHost, sizeof(sHost),
                                 NI_NUMERICHOST),
              0);
    EXPECT_STREQ(sHost, "127.0.0.1");
    EXPECT_EQ(vqpInetGetServInfo((sockaddr *)&sAddr, sizeof(sAddr), sServ, sizeof(sServ),
                                 NI_NUMERICSERV),
              0);
    EXPECT_STREQ(sServ, "5123");

    // A passive lookup without a host is the wildcard address.
    ASSERT_EQ(vqpInetGetAddrInfo(&sList, nullptr, "0", SOCK_STREAM, AI_PASSIVE, AF_INET), 0);
    EXPECT_EQ(((const sockaddr_in *)sList->ai_addr)->sin_addr.s_addr, htonl(INADDR_ANY));
    vqpInetFreeAddrInfo(sList);
}

TEST(VqpInet, UnresolvableNameGivesTheResolversCodeAndText)
{
    // The reserved .invalid domain never resolves, with or without a network.
    struct addrinfo *sList = reinterpret_cast<struct addrinfo *>(0x1);
    vqp_rc_t sRc = vqpInetGetAddrInfo(&sList, "no-such-host.invalid", "80", SOCK_STREAM, 0, AF_UNSPEC);
    ASSERT_NE(sRc, 0);
    // The pointer started as 0x1, so this shows that a failed lookup clears it and leaves no stale
    // list to free.
    EXPECT_EQ(sList, nullptr);
    // The resolver's own codes are negative in glibc, while errno values are positive. Only a
    // negative code is looked up as resolver text here.
    if (sRc < 0) {
        const char *sText = nullptr;
        EXPECT_EQ(vqpInetGetStrError(sRc, &sText), 0);
        ASSERT_NE(sText, nullptr);
        EXPECT_GT(std::strlen(sText), 0u);
    }
    EXPECT_EQ(vqpInetGetStrError(EAI_NONAME, nullptr), EINVAL);

    // A bad service with a numeric-service hint is the resolver's own failure.
    EXPECT_EQ(vqpInetGetAddrInfo(&sList, "127.0.0.1", "not-a-port", SOCK_STREAM, AI_NUMERICSERV,
                                 AF_INET),
              EAI_NONAME);
}

TEST(VqpInet, HostEntryLookups)
{
    struct hostent *sEntry = nullptr;
    EXPECT_EQ(vqpInetGetHostByName(&sEntry, "localhost"), 0);
    ASSERT_NE(sEntry, nullptr);
    EXPECT_EQ(vqpInetGetHostByName(&sEntry, "no-such-host.invalid"), EINVAL);
    in6_addr sAddr6 = IN6ADDR_LOOPBACK_INIT;
    // The address itself is a valid loopback address, so the refusal is due to the IPv6 family
    // alone.
    EXPECT_EQ(vqpInetGetHostByAddr(&sEntry, &sAddr6, sizeof(sAddr6), AF_INET6), EOPNOTSUPP);
}

}  // namespace
