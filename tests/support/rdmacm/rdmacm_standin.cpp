// A test-only stand-in for the RDMA connection library: the eighteen rsocket functions
// the communication layer loads, over kernel sockets. It lets the InfiniBand links run
// on a machine without RDMA hardware. Every option set is recorded; those at the RDMA
// level are then refused, as a library that does not know them would. Built twice: once whole, once
// without rselect, to show that a library missing any of the names is not loaded.
#include <cerrno>
#include <cstdarg>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kSolRdma = 0x10000;

std::mutex                       gMutex;
std::vector<int> gOptions;  // socket, level, name, value (-1 when not an int) of every rsetsockopt

} // namespace

extern "C" {

// Present only in the stand-in: a test asserts it to know which library was loaded.
int zephRdmacmStandin = 1;

// Copies up to aMax recorded options as socket, level, name, value quadruples; returns
// how many were recorded.
int zephRdmacmStandinOptions(int *aOut, int aMax)
{
    std::lock_guard<std::mutex> sLock(gMutex);
    const int                   sCount = (int)(gOptions.size() / 4);
    for (int i = 0; i < sCount && i < aMax; i++) {
        for (int j = 0; j < 4; j++) {
            aOut[4 * i + j] = gOptions[4 * i + j];
        }
    }
    return sCount;
}

void zephRdmacmStandinReset()
{
    std::lock_guard<std::mutex> sLock(gMutex);
    gOptions.clear();
}

int rsocket(int aDomain, int aType, int aProtocol) { return socket(aDomain, aType, aProtocol); }
int rbind(int aSocket, const struct sockaddr *aAddr, socklen_t aLen) { return bind(aSocket, aAddr, aLen); }
int rlisten(int aSocket, int aBacklog) { return listen(aSocket, aBacklog); }
int raccept(int aSocket, struct sockaddr *aAddr, socklen_t *aLen) { return accept(aSocket, aAddr, aLen); }
int rconnect(int aSocket, const struct sockaddr *aAddr, socklen_t aLen) { return connect(aSocket, aAddr, aLen); }
int rshutdown(int aSocket, int aHow) { return shutdown(aSocket, aHow); }
int rclose(int aSocket) { return close(aSocket); }
ssize_t rrecv(int aSocket, void *aBuf, size_t aLen, int aFlags) { return recv(aSocket, aBuf, aLen, aFlags); }
// An rsocket reports a peer that has gone as EPIPE, never as a signal.
ssize_t rsend(int aSocket, const void *aBuf, size_t aLen, int aFlags)
{
    return send(aSocket, aBuf, aLen, aFlags | MSG_NOSIGNAL);
}
ssize_t rread(int aSocket, void *aBuf, size_t aCount) { return read(aSocket, aBuf, aCount); }
ssize_t rwrite(int aSocket, const void *aBuf, size_t aCount) { return write(aSocket, aBuf, aCount); }
int rpoll(struct pollfd *aFds, nfds_t aCount, int aTimeout) { return poll(aFds, aCount, aTimeout); }
#ifndef ZEPH_STANDIN_WITHOUT_RSELECT
int rselect(int aCount, fd_set *aRead, fd_set *aWrite, fd_set *aExcept, struct timeval *aTimeout)
{
    return select(aCount, aRead, aWrite, aExcept, aTimeout);
}
#endif
int rgetpeername(int aSocket, struct sockaddr *aAddr, socklen_t *aLen) { return getpeername(aSocket, aAddr, aLen); }
int rgetsockname(int aSocket, struct sockaddr *aAddr, socklen_t *aLen) { return getsockname(aSocket, aAddr, aLen); }
int rsetsockopt(int aSocket, int aLevel, int aName, const void *aValue, socklen_t aLen)
{
    {
        std::lock_guard<std::mutex> sLock(gMutex);
        gOptions.insert(gOptions.end(),
                        {aSocket, aLevel, aName, aLen == sizeof(int) ? *static_cast<const int *>(aValue) : -1});
    }
    if (aLevel == kSolRdma) {
        errno = ENOPROTOOPT;
        return -1;
    }
    return setsockopt(aSocket, aLevel, aName, aValue, aLen);
}
int rgetsockopt(int aSocket, int aLevel, int aName, void *aValue, socklen_t *aLen)
{
    return getsockopt(aSocket, aLevel, aName, aValue, aLen);
}
int rfcntl(int aSocket, int aCmd, ...)
{
    va_list sArgs;
    va_start(sArgs, aCmd);
    long sArg = va_arg(sArgs, long);
    va_end(sArgs);
    return fcntl(aSocket, aCmd, sArg);
}

} // extern "C"
