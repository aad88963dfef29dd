// Sockets and name resolution over the platform's calls.

#include "core/vqp/vqp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <ctime>

// Wraps the socket and resolver calls so that each outcome comes back as a result code, mostly the
// errno of the failed call. A vqpSock pairs the descriptor with the blocking mode last set, and
// later steps consult that record instead of asking the kernel. Timed work is a wait in
// vqpSockPoll followed by an ordinary step: a connect still in progress and the transfer-all loop
// both use it. Name resolution is independent of the sockets and brings the resolver's separate
// error codes into the same result type. Time-outs are in microseconds.
vqp_rc_t vqpSockInitialize(void)
{
    return VQP_RC_SUCCESS;
}

vqp_rc_t vqpSockFinalize(void)
{
    return VQP_RC_SUCCESS;
}

vqp_rc_t vqpSockOpen(vqpSock *aSock, int32_t aFamily, int32_t aType, int32_t aProtocol)
{
    aSock->mHandle = socket(aFamily, aType, aProtocol);
    if (aSock->mHandle == -1) {
        return errno;
    }
    // A new socket blocks by default, so the record starts in step with the descriptor;
    // vqpSockSetBlockMode keeps the two together afterwards.
    aSock->mBlockMode = VQP_TRUE;
    return VQP_RC_SUCCESS;
}

// The record keeps the old descriptor number after the close. It must not be used again until
// vqpSockOpen or vqpSockAccept fills it, since the system may hand that number to another file.
vqp_rc_t vqpSockClose(vqpSock *aSock)
{
    return close(aSock->mHandle) == 0 ? VQP_RC_SUCCESS : errno;
}

vqp_rc_t vqpSockShutdown(vqpSock *aSock, int32_t aDirection)
{
    return shutdown(aSock->mHandle, aDirection) == 0 ? VQP_RC_SUCCESS : errno;
}

// Answers from the record, so a mode set directly on the descriptor does not show here.
vqp_rc_t vqpSockGetBlockMode(vqpSock *aSock, vqp_bool_t *aMode)
{
    *aMode = aSock->mBlockMode;
    return VQP_RC_SUCCESS;
}

// Any nonzero mode means blocking; the descriptor's other flags are kept.
static vqp_rc_t vqpSockApplyBlockMode(int32_t aHandle, vqp_bool_t aMode)
{
    int sFlags = fcntl(aHandle, F_GETFL, 0);
    if (sFlags == -1) {
        return errno;
    }
    sFlags = aMode != 0 ? (sFlags & ~O_NONBLOCK) : (sFlags | O_NONBLOCK);
    return fcntl(aHandle, F_SETFL, sFlags) == -1 ? errno : VQP_RC_SUCCESS;
}

vqp_rc_t vqpSockSetBlockMode(vqpSock *aSock, vqp_bool_t aMode)
{
    vqp_rc_t sRc = vqpSockApplyBlockMode(aSock->mHandle, aMode);
    // The record follows only after the descriptor has changed, so a failed fcntl leaves the
    // remembered mode as it was.
    if (sRc == VQP_RC_SUCCESS) {
        aSock->mBlockMode = aMode;
    }
    return sRc;
}

vqp_rc_t vqpSockGetOpt(vqpSock *aSock, int32_t aLevel, int32_t aOption, void *aValue,
                       socklen_t *aLength)
{
    return getsockopt(aSock->mHandle, aLevel, aOption, aValue, aLength) == 0 ? VQP_RC_SUCCESS
                                                                              : errno;
}

vqp_rc_t vqpSockSetOpt(vqpSock *aSock, int32_t aLevel, int32_t aOption, const void *aValue,
                       socklen_t aLength)
{
    return setsockopt(aSock->mHandle, aLevel, aOption, aValue, aLength) == 0 ? VQP_RC_SUCCESS
                                                                              : errno;
}

vqp_rc_t vqpSockBind(vqpSock *aSock, const struct sockaddr *aAddr, socklen_t aAddrLen,
                     vqp_bool_t aReuse)
{
    // The option must be on before bind, which consults it when the address is still held by old
    // connections. Only VQP_TRUE itself turns it on, not just any nonzero value.
    if (aReuse == VQP_TRUE) {
        int sOn = 1;
        vqp_rc_t sRc = vqpSockSetOpt(aSock, SOL_SOCKET, SO_REUSEADDR, &sOn, sizeof(sOn));
        if (sRc != VQP_RC_SUCCESS) {
            return sRc;
        }
    }
    return bind(aSock->mHandle, aAddr, aAddrLen) == 0 ? VQP_RC_SUCCESS : errno;
}

vqp_rc_t vqpSockListen(vqpSock *aSock, int32_t aBacklog)
{
    return listen(aSock->mHandle, aBacklog) == 0 ? VQP_RC_SUCCESS : errno;
}

vqp_rc_t vqpSockAccept(vqpSock *aNewSock, vqpSock *aListenSock, struct sockaddr *aAddr,
                       socklen_t *aAddrLen)
{
    int sHandle = accept(aListenSock->mHandle, aAddr, aAddrLen);
    if (sHandle == -1) {
        return errno;
    }
    // The platform does not pass the listener's mode on; the record must not lie.
    vqp_rc_t sRc = vqpSockApplyBlockMode(sHandle, aListenSock->mBlockMode);
    // The accepted descriptor has no owner yet, so it is closed on failure. aNewSock is written
    // only once the mode is in place and stays untouched on every error.
    if (sRc != VQP_RC_SUCCESS) {
        close(sHandle);
        return sRc;
    }
    aNewSock->mHandle = sHandle;
    aNewSock->mBlockMode = aListenSock->mBlockMode;
    return VQP_RC_SUCCESS;
}

vqp_rc_t vqpSockGetName(vqpSock *aSock, struct sockaddr *aAddr, socklen_t *aAddrLen)
{
    return getsockname(aSock->mHandle, aAddr, aAddrLen) == 0 ? VQP_RC_SUCCESS : errno;
}

vqp_rc_t vqpSockGetPeerName(vqpSock *aSock, struct sockaddr *aAddr, socklen_t *aAddrLen)
{
    return getpeername(aSock->mHandle, aAddr, aAddrLen) == 0 ? VQP_RC_SUCCESS : errno;
}

vqp_rc_t vqpSockConnect(vqpSock *aSock, const struct sockaddr *aAddr, socklen_t aAddrLen)
{
    return connect(aSock->mHandle, aAddr, aAddrLen) == 0 ? VQP_RC_SUCCESS : errno;
}

// A socket file whose listener's queue is full refuses a non-blocking connect with
// EAGAIN and offers nothing to wait on: try again after short sleeps, growing from 1 to
// 32 milliseconds, until it is taken or the time-out passes (ETIMEDOUT).
static vqp_rc_t vqpSockConnectUnixRetry(vqpSock *aSock, const struct sockaddr *aAddr, socklen_t aAddrLen,
                                        int64_t aTimeout)
{
    using sClock = std::chrono::steady_clock;
    // A limit beyond a century is none (and would overflow the clock's arithmetic).
    const bool sLimited = aTimeout < (int64_t)3600 * 24 * 36525 * 1000000;
    // Without a limit the end is just the current time and is never consulted.
    const auto sEnd     = sClock::now() + std::chrono::microseconds(sLimited ? aTimeout : 0);
    int64_t    sSleepUs = 1000;
    for (;;) {
        int64_t sLeftUs = std::chrono::duration_cast<std::chrono::microseconds>(sEnd - sClock::now()).count();
        if (sLimited && sLeftUs <= 0) {
            return ETIMEDOUT;
        }
        // The last nap is cut to the time left: with 400 microseconds to go and a step of 1000, it
        // sleeps 400, tries once more and then times out.
        int64_t         sNap   = sLimited && sLeftUs < sSleepUs ? sLeftUs : sSleepUs;
        // Splits microseconds into seconds and nanoseconds: 32000 becomes 0 s and 32000000 ns. A
        // signal may end the sleep early, which only brings the next attempt forward.
        struct timespec sSleep = {.tv_sec = (time_t)(sNap / 1000000), .tv_nsec = (long)(sNap % 1000000) * 1000};
        (void)nanosleep(&sSleep, nullptr);
        vqp_rc_t sRc = vqpSockConnect(aSock, aAddr, aAddrLen);
        // Only a full queue or an interrupted call is worth another try; success and every other
        // error end the loop.
        if (sRc != EAGAIN && sRc != EINTR) {
            return sRc;
        }
        // Doubles from 1000 up to 32000 and stays there, so a long wait costs about 30 attempts a
        // second.
        sSleepUs = sSleepUs < 32000 ? sSleepUs * 2 : sSleepUs;
    }
}

// Connects within aTimeout by making the socket non-blocking for the duration, waiting until it
// becomes writable and then asking for the outcome. A time-out ends the wait only; the kernel may
// still be connecting, so the socket should be closed rather than reused.
vqp_rc_t vqpSockTimedConnect(vqpSock *aSock, const struct sockaddr *aAddr, socklen_t aAddrLen,
                             int64_t aTimeout)
{
    vqp_bool_t sWasBlocking = aSock->mBlockMode == VQP_TRUE ? VQP_TRUE : VQP_FALSE;
    // With no limit on a blocking socket, plain connect already waits as asked. A non-blocking one
    // takes the long way, so that an infinite time-out really waits.
    if (aTimeout == VQP_TIME_INFINITE && sWasBlocking == VQP_TRUE) {
        return vqpSockConnect(aSock, aAddr, aAddrLen);
    }
    vqp_rc_t sRc;
    if (sWasBlocking == VQP_TRUE) {
        sRc = vqpSockSetBlockMode(aSock, VQP_FALSE);
        if (sRc != VQP_RC_SUCCESS) {
            return sRc;
        }
    }
    sRc = vqpSockConnect(aSock, aAddr, aAddrLen);
    if (sRc == EAGAIN && aAddr->sa_family == AF_UNIX) {
        sRc = vqpSockConnectUnixRetry(aSock, aAddr, aAddrLen, aTimeout);
    }
    // Writable means the attempt is over, not that it succeeded. SO_ERROR holds the verdict, for
    // example ECONNREFUSED, or 0 for a connection that stands.
    if (sRc == EINPROGRESS) {
        sRc = vqpSockPoll(aSock, VQP_POLL_OUT, aTimeout);
        if (sRc == VQP_RC_SUCCESS) {
            int sError = 0;
            socklen_t sLen = sizeof(sError);
            sRc = vqpSockGetOpt(aSock, SOL_SOCKET, SO_ERROR, &sError, &sLen);
            if (sRc == VQP_RC_SUCCESS) {
                sRc = sError;
            }
        }
    }
    // Runs on success and failure alike, so the caller gets the socket back in blocking mode. Its
    // own result is dropped to keep that of the connect.
    if (sWasBlocking == VQP_TRUE) {
        (void)vqpSockSetBlockMode(aSock, VQP_TRUE);
    }
    return sRc;
}

// The wait's limit in whole milliseconds, rounded up. A limit the system call
// cannot hold is clamped to the largest it can, and a negative one waits not at
// all (left alone, both would turn into a wait without any limit).
static int vqpSockPollMillis(int64_t aTimeout)
{
    if (aTimeout == VQP_TIME_INFINITE) {
        return -1;
    }
    if (aTimeout <= 0) {
        return 0;
    }
    // 1500 microseconds become 2 milliseconds and 1 becomes 1. Rounding down would turn a short
    // wait into a 0, which does not wait at all.
    int64_t sMillis = aTimeout / 1000 + (aTimeout % 1000 != 0 ? 1 : 0);
    return sMillis > INT_MAX ? INT_MAX : (int)sMillis;
}

// Waits for one socket with an epoll instance made for this call and closed before it returns, so
// nothing is shared between callers. Returns success when something happened, ETIMEDOUT when
// nothing did, and an errno otherwise, EINTR included.
vqp_rc_t vqpSockPoll(vqpSock *aSock, uint32_t aEvents, int64_t aTimeout)
{
    int sEpoll = epoll_create1(EPOLL_CLOEXEC);
    if (sEpoll == -1) {
        return errno;
    }
    struct epoll_event sEvent = {};
    sEvent.events = aEvents;
    sEvent.data.fd = aSock->mHandle;
    vqp_rc_t sRc = VQP_RC_SUCCESS;
    if (epoll_ctl(sEpoll, EPOLL_CTL_ADD, aSock->mHandle, &sEvent) == -1) {
        // Taken before close, which may change errno.
        sRc = errno;
        close(sEpoll);
        return sRc;
    }
    struct epoll_event sReady;
    // Epoll reports errors and hang-ups even when not asked for them, so success does not promise
    // that aEvents occurred. The caller's next send, receive or SO_ERROR query shows what it was.
    int sCount = epoll_wait(sEpoll, &sReady, 1, vqpSockPollMillis(aTimeout));
    if (sCount == -1) {
        sRc = errno;
    } else if (sCount == 0) {
        sRc = ETIMEDOUT;
    }
    // A failure to remove the socket replaces the result of the wait, even a time-out.
    if (epoll_ctl(sEpoll, EPOLL_CTL_DEL, aSock->mHandle, &sEvent) == -1) {
        sRc = errno;
    }
    close(sEpoll);
    return sRc;
}

vqp_rc_t vqpSockRecvFrom(vqpSock *aSock, void *aBuffer, size_t aSize, size_t *aReceived,
                         int32_t aFlags, struct sockaddr *aAddr, socklen_t *aAddrLen)
{
    // Answered without a system call, so that a count of 0 further down can be taken as the end of
    // the stream and not as an empty request.
    if (aSize == 0) {
        if (aReceived != nullptr) {
            *aReceived = 0;
        }
        return VQP_RC_SUCCESS;
    }
    if (aSize > VQP_SOCK_MAX_TRANSFER) {
        return VQP_RC_EINVAL;
    }
    ssize_t sCount = recvfrom(aSock->mHandle, aBuffer, aSize, aFlags, aAddr, aAddrLen);
    if (sCount < 0) {
        return errno;
    }
    if (aReceived != nullptr) {
        *aReceived = (size_t)sCount;
    }
    return sCount == 0 ? VQP_RC_END_OF_FILE : VQP_RC_SUCCESS;
}

vqp_rc_t vqpSockRecv(vqpSock *aSock, void *aBuffer, size_t aSize, size_t *aReceived,
                     int32_t aFlags)
{
    return vqpSockRecvFrom(aSock, aBuffer, aSize, aReceived, aFlags, nullptr, nullptr);
}

// The loop both directions share: wait for the socket, move what it takes, until all
// aSize bytes have gone or a wait or a step fails; aMoved says how far it came.
template <typename STEP>
static vqp_rc_t vqpSockTransferAll(vqpSock *aSock, uint32_t aEvents, size_t aSize, size_t *aMoved,
                                   int64_t aTimeout, STEP aStep)
{
    if (aSize > VQP_SOCK_MAX_TRANSFER) {
        return VQP_RC_EINVAL;
    }
    size_t sDone = 0;
    vqp_rc_t sRc = VQP_RC_SUCCESS;
    while (sDone < aSize) {
        // Each round gets the full aTimeout, so it limits the silence between two steps, not the
        // whole transfer. Ten steps may take almost ten times as long.
        sRc = vqpSockPoll(aSock, aEvents, aTimeout);
        if (sRc != VQP_RC_SUCCESS) {
            break;
        }
        size_t sCount = 0;
        sRc = aStep(sDone, aSize - sDone, &sCount);
        if (sRc != VQP_RC_SUCCESS) {
            break;
        }
        // A step may move less than asked. For 10 bytes with 4 taken first, the next step starts
        // at offset 4 with 6 left.
        sDone += sCount;
    }
    // Reported on failure too, so the caller knows how much was moved before the error. A size of
    // 0 ends up here without any wait.
    if (aMoved != nullptr) {
        *aMoved = sDone;
    }
    return sRc;
}

// If the peer closes early, vqpSockRecv gives VQP_RC_END_OF_FILE, which ends the loop; aReceived
// then holds the bytes that did arrive.
vqp_rc_t vqpSockRecvAll(vqpSock *aSock, void *aBuffer, size_t aSize, size_t *aReceived,
                        int32_t aFlags, int64_t aTimeout)
{
    return vqpSockTransferAll(aSock, VQP_POLL_IN, aSize, aReceived, aTimeout,
                              [&](size_t aDone, size_t aLeft, size_t *aCount) {
                                  return vqpSockRecv(aSock, (char *)aBuffer + aDone, aLeft, aCount, aFlags);
                              });
}

// A peer that has gone must come back as an error number, not as SIGPIPE
// ending the whole process.
vqp_rc_t vqpSockSendTo(vqpSock *aSock, const void *aData, size_t aSize, size_t *aSent,
                       int32_t aFlags, const struct sockaddr *aAddr, socklen_t aAddrLen)
{
    // Unlike receiving, a size of 0 goes on to the system call, so an empty datagram can be sent.
    if (aSize > VQP_SOCK_MAX_TRANSFER) {
        return VQP_RC_EINVAL;
    }
    ssize_t sCount = sendto(aSock->mHandle, aData, aSize, aFlags | MSG_NOSIGNAL, aAddr, aAddrLen);
    if (sCount < 0) {
        return errno;
    }
    if (aSent != nullptr) {
        *aSent = (size_t)sCount;
    }
    return VQP_RC_SUCCESS;
}

vqp_rc_t vqpSockSend(vqpSock *aSock, const void *aData, size_t aSize, size_t *aSent,
                     int32_t aFlags)
{
    return vqpSockSendTo(aSock, aData, aSize, aSent, aFlags, nullptr, 0);
}

vqp_rc_t vqpSockSendAll(vqpSock *aSock, const void *aData, size_t aSize, size_t *aSent,
                        int32_t aFlags, int64_t aTimeout)
{
    return vqpSockTransferAll(aSock, VQP_POLL_OUT, aSize, aSent, aTimeout,
                              [&](size_t aDone, size_t aLeft, size_t *aCount) {
                                  return vqpSockSend(aSock, (const char *)aData + aDone, aLeft, aCount, aFlags);
                              });
}

/* Name resolution */

vqp_rc_t vqpInetAddrToStr(int32_t aFamily, const void *aAddr, char *aBuffer, size_t aSize)
{
    // socklen_t is narrower than size_t. Clamping keeps a huge size from wrapping to a small one.
    socklen_t sSize = aSize > (size_t)INT32_MAX ? (socklen_t)INT32_MAX : (socklen_t)aSize;
    return inet_ntop(aFamily, aAddr, aBuffer, sSize) != nullptr ? VQP_RC_SUCCESS : errno;
}

vqp_rc_t vqpInetStrToAddr(int32_t aFamily, const char *aText, void *aAddr)
{
    // inet_pton has three outcomes: 1 for a converted address, 0 for text that is no address of
    // this family, which leaves errno unset, and -1 for an unknown family.
    int sRc = inet_pton(aFamily, aText, aAddr);
    if (sRc == 1) {
        return VQP_RC_SUCCESS;
    }
    return sRc == 0 ? VQP_RC_EINVAL : errno;
}

// The entry lives in the resolver's static storage: the caller must not free it and should copy
// what it needs before the next lookup. The resolver reports failures outside errno, so they all
// become VQP_RC_EINVAL.
vqp_rc_t vqpInetGetHostByName(struct hostent **aEntry, const char *aName)
{
    *aEntry = gethostbyname(aName);
    return *aEntry != nullptr ? VQP_RC_SUCCESS : VQP_RC_EINVAL;
}

vqp_rc_t vqpInetGetHostByAddr(struct hostent **aEntry, const void *aAddr, socklen_t aAddrLen,
                              int32_t aFamily)
{
    if (aFamily == AF_INET6) {
        return EOPNOTSUPP;
    }
    *aEntry = gethostbyaddr(aAddr, aAddrLen, aFamily);
    return *aEntry != nullptr ? VQP_RC_SUCCESS : VQP_RC_EINVAL;
}

// A system-kind resolver failure is the current errno; should errno say
// nothing, the resolver's own code keeps the failure from reading as success.
static vqp_rc_t vqpInetResolverRc(int aCode)
{
    if (aCode == 0) {
        return VQP_RC_SUCCESS;
    }
    if (aCode == EAI_SYSTEM && errno != 0) {
        return errno;
    }
    return aCode;
}

// On success the list belongs to the caller and goes back through vqpInetFreeAddrInfo. It is set
// to null first, so releasing it after a failure is harmless.
vqp_rc_t vqpInetGetAddrInfo(struct addrinfo **aList, const char *aHost, const char *aService,
                            int32_t aSockType, int32_t aFlags, int32_t aFamily)
{
    struct addrinfo sHints = {};
    sHints.ai_socktype = aSockType;
    sHints.ai_flags = aFlags;
    sHints.ai_family = aFamily;
    *aList = nullptr;
    // Lets vqpInetResolverRc tell an errno set by this lookup from one left by an earlier call.
    errno = 0;
    return vqpInetResolverRc(getaddrinfo(aHost, aService, &sHints, aList));
}

void vqpInetFreeAddrInfo(struct addrinfo *aList)
{
    if (aList != nullptr) {
        freeaddrinfo(aList);
    }
}

vqp_rc_t vqpInetGetNameInfo(const struct sockaddr *aAddr, socklen_t aAddrLen, char *aHost,
                            size_t aHostSize, int32_t aFlags)
{
    socklen_t sSize = aHostSize > (size_t)INT32_MAX ? (socklen_t)INT32_MAX : (socklen_t)aHostSize;
    errno = 0;
    return vqpInetResolverRc(getnameinfo(aAddr, aAddrLen, aHost, sSize, nullptr, 0, aFlags));
}

vqp_rc_t vqpInetGetServInfo(const struct sockaddr *aAddr, socklen_t aAddrLen, char *aService,
                            size_t aServiceSize, int32_t aFlags)
{
    socklen_t sSize =
        aServiceSize > (size_t)INT32_MAX ? (socklen_t)INT32_MAX : (socklen_t)aServiceSize;
    errno = 0;
    return vqpInetResolverRc(getnameinfo(aAddr, aAddrLen, nullptr, 0, aService, sSize, aFlags));
}

// The text is the resolver library's own and must not be freed. aCode is read as a resolver code,
// not as an errno.
vqp_rc_t vqpInetGetStrError(int32_t aCode, const char **aText)
{
    if (aText == nullptr) {
        return VQP_RC_EINVAL;
    }
    *aText = gai_strerror(aCode);
    return VQP_RC_SUCCESS;
}
