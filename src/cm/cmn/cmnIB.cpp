// The InfiniBand socket library: its loading, the rsocket primitives, the dispatcher's
// wait on an rsocket and the timed connect.
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <fcntl.h>

#include "cm/cme/cme.h"
#include "cm/cmn/cmn.h"
#include "core/vqe/vqe.h"

// Binds the rsocket functions at run time and builds the InfiniBand socket operations on them.
// cmnIBInitialize fills this process-wide table, and a non-null mLib.mLibrary is the mark that the
// functions can be called. When loading fails, the error is kept here and cmnIBCheckLoaded raises
// it again for whoever needs the library later. Receiving, sending and socket options pass a table
// of small adapters to the shared cmnSock...Io routines, while the dispatcher's wait and the timed
// connect call the library through gIB directly.
cmnIB gIB = {};

namespace {

constexpr const char *kIBLibraryName = "rdmacm";

// Pairs a symbol's name with the place of its pointer in cmnIB, so that loading and clearing can
// run over the same list.
struct cmnIBFunction {
    const char *mName;
    size_t      mOffset;
};

// The library's functions in the order they are looked up; the first one missing fails
// the load.
constexpr cmnIBFunction kIBFunctions[] = {
    {"rsocket", offsetof(cmnIB, rsocket)},
    {"rbind", offsetof(cmnIB, rbind)},
    {"rlisten", offsetof(cmnIB, rlisten)},
    {"raccept", offsetof(cmnIB, raccept)},
    {"rconnect", offsetof(cmnIB, rconnect)},
    {"rshutdown", offsetof(cmnIB, rshutdown)},
    {"rclose", offsetof(cmnIB, rclose)},
    {"rrecv", offsetof(cmnIB, rrecv)},
    {"rsend", offsetof(cmnIB, rsend)},
    {"rread", offsetof(cmnIB, rread)},
    {"rwrite", offsetof(cmnIB, rwrite)},
    {"rpoll", offsetof(cmnIB, rpoll)},
    {"rselect", offsetof(cmnIB, rselect)},
    {"rgetpeername", offsetof(cmnIB, rgetpeername)},
    {"rgetsockname", offsetof(cmnIB, rgetsockname)},
    {"rsetsockopt", offsetof(cmnIB, rsetsockopt)},
    {"rgetsockopt", offsetof(cmnIB, rgetsockopt)},
    {"rfcntl", offsetof(cmnIB, rfcntl)},
};
// A function added to or dropped from the list must change this count as well. The list also
// drives cmnIBClearFunctions, so a pointer left out of it would be neither loaded nor reset.
static_assert(sizeof(kIBFunctions) / sizeof(kIBFunctions[0]) == 18);

// Nulls just the listed pointers; the saved load error in gIB survives for cmnIBCheckLoaded.
void cmnIBClearFunctions()
{
    for (const cmnIBFunction &sFunction : kIBFunctions) {
        void *sNull = nullptr;
        memcpy(reinterpret_cast<char *>(&gIB) + sFunction.mOffset, &sNull, sizeof(sNull));
    }
}

// A failure part way leaves the library open and the earlier pointers set; cmnIBInitialize does
// the undoing.
int cmnIBLoad()
{
    if (vqpDlOpen(&gIB.mLib, nullptr, kIBLibraryName, VQP_TRUE) != VQP_RC_SUCCESS) {
        VQI_RAISE(CME_ERR_LIBRARY_OPEN, kIBLibraryName, vqpDlError(&gIB.mLib));
    }
    for (const cmnIBFunction &sFunction : kIBFunctions) {
        void *sSymbol = vqpDlSym(&gIB.mLib, sFunction.mName);
        if (sSymbol == nullptr) {
            VQI_RAISE(CME_ERR_LIBRARY_LOAD_FUNCTIONS, kIBLibraryName, vqpDlError(&gIB.mLib));
        }
        // The pointer's bytes are copied by offset because the fields have differing function
        // types, and one loop can then fill them without a cast for each.
        memcpy(reinterpret_cast<char *>(&gIB) + sFunction.mOffset, &sSymbol, sizeof(sSymbol));
    }
    return 0;
}

// The wait's limit in whole milliseconds, cut down; none stays none, and a limit the
// call cannot hold is clamped instead of wrapping into a negative (endless) wait.
int cmnIBPollMillis(int64_t aTimeout)
{
    if (aTimeout == VQP_TIME_INFINITE) {
        return -1;
    }
    if (aTimeout <= 0) {
        return 0;
    }
    // 2500 us gives 2 ms and 999 us gives 0, which makes the poll return at once.
    // 3,000,000,000,000 us would be 3,000,000,000 ms, more than an int holds, and becomes INT_MAX.
    int64_t sMillis = aTimeout / 1000;
    return sMillis > INT_MAX ? INT_MAX : (int)sMillis;
}

} // namespace

// Calling it again once the library is loaded does nothing; after a failure, another call tries
// the load afresh.
int cmnIBInitialize()
{
    if (gIB.mLib.mLibrary != nullptr) {
        return 0;
    }
    gIB.mLoadErrorCode   = VQI_E_MAKE(7, 2, 0, 0);
    gIB.mLoadErrorMsg[0] = '\0';
    if (cmnIBLoad() == 0) {
        return 0;
    }
    // The error is copied out of the error manager before the cleanup, since cmnIBCheckLoaded may
    // have to raise it long after other errors have replaced it there.
    const vqiErrorMgr *sError = vqiGetErrorMgr();
    gIB.mLoadErrorCode        = sError->mErrorCode;
    (void)vqpSnprintf(gIB.mLoadErrorMsg, sizeof(gIB.mLoadErrorMsg), "%s", sError->mErrorMessage);
    if (gIB.mLib.mLibrary != nullptr) {
        (void)vqpDlClose(&gIB.mLib);
    }
    gIB.mLib.mLibrary = nullptr;
    // Pointers found before the failure would lead into a library that has just been closed.
    cmnIBClearFunctions();
    return -1;
}

int cmnIBFinalize()
{
    if (gIB.mLib.mLibrary != nullptr) {
        (void)vqpDlClose(&gIB.mLib);
    }
    gIB.mLib.mLibrary = nullptr;
    cmnIBClearFunctions();
    return 0;
}

int cmnIBCheckLoaded()
{
    if (gIB.mLib.mLibrary != nullptr) {
        return 0;
    }
    (void)vqiSetErrorLocation(vqiSetErrorCodeAndMsg(gIB.mLoadErrorCode, gIB.mLoadErrorMsg), __FILE__, __LINE__);
    return -1;
}

namespace {

// The library reports as the kernel does: a count, or -1 with errno.
vqp_rc_t cmnIBResult(ssize_t aCount, size_t *aMoved)
{
    // errno must be read before any other call can change it. On failure aMoved is left as it was.
    if (aCount < 0) {
        return errno;
    }
    *aMoved = (size_t)aCount;
    return VQP_RC_SUCCESS;
}

vqp_rc_t cmnIBRecv(void *aSock, void *aBuffer, size_t aSize, int32_t aFlags, size_t *aCount)
{
    ssize_t sCount = gIB.rrecv(*static_cast<int32_t *>(aSock), aBuffer, aSize, aFlags);
    // A count of zero is the peer's orderly end of the stream, so it gets its own code instead of
    // passing as a successful read of nothing.
    if (sCount == 0) {
        return VQP_RC_END_OF_FILE;
    }
    return cmnIBResult(sCount, aCount);
}

vqp_rc_t cmnIBSend(void *aSock, const void *aData, size_t aSize, int32_t aFlags, size_t *aCount)
{
    return cmnIBResult(gIB.rsend(*static_cast<int32_t *>(aSock), aData, aSize, aFlags), aCount);
}

vqp_rc_t cmnIBGetOpt(void *aSock, int32_t aLevel, int32_t aName, void *aValue, socklen_t *aLength)
{
    return gIB.rgetsockopt(*static_cast<int32_t *>(aSock), aLevel, aName, aValue, aLength) < 0 ? errno : 0;
}

vqp_rc_t cmnIBSetOpt(void *aSock, int32_t aLevel, int32_t aName, const void *aValue, socklen_t aLength)
{
    return gIB.rsetsockopt(*static_cast<int32_t *>(aSock), aLevel, aName, aValue, aLength) < 0 ? errno : 0;
}

// An rsocket's peer that has gone shows as EPIPE, which is "Connection closed".
const cmnSockIo gCmnSockIoIB = {
    .mRecv          = cmnIBRecv,
    .mSend          = cmnIBSend,
    .mGetOpt        = cmnIBGetOpt,
    .mSetOpt        = cmnIBSetOpt,
    .mReadFailure   = CME_ERR_IB_READ,
    .mWriteFailure  = CME_ERR_IB_WRITE,
    .mWouldBlock    = CME_ERR_IB_WOULD_BLOCK,
    .mPipeFailure   = CME_ERR_CONNECTION_CLOSED,
    .mGetOptFailure = CME_ERR_IB_GETSOCKOPT,
    .mSetOptFailure = CME_ERR_IB_SETSOCKOPT,
};

} // namespace

int cmnSockCheckIB(cmnLink *, int32_t *aSock, vqp_bool_t *aIsClosed)
{
    return cmnSockCheckIo(&gCmnSockIoIB, aSock, aIsClosed);
}

int cmnSockSetBlockingModeIB(int32_t *aSock, vqp_bool_t aMode)
{
    // The error names the mode that was asked for, whichever of the two rfcntl calls fails.
    const uint32_t sFailure = aMode == VQP_TRUE ? CME_ERR_IB_SET_BLOCKING : CME_ERR_IB_SET_NONBLOCKING;
    int            sFlags   = gIB.rfcntl(*aSock, F_GETFL, 0);
    if (sFlags == -1) {
        VQI_RAISE(sFailure);
    }
    // Only O_NONBLOCK changes; the other flags just read are written back as they were.
    sFlags = aMode == VQP_TRUE ? (sFlags & ~O_NONBLOCK) : (sFlags | O_NONBLOCK);
    if (gIB.rfcntl(*aSock, F_SETFL, sFlags) == -1) {
        VQI_RAISE(sFailure);
    }
    return 0;
}

int cmnSockRecvIB(cmbBlock *aBlock, cmnLinkPeer *aLink, int32_t *aSock, uint16_t aSize, int64_t aTimeout)
{
    return cmnSockRecvIo(&gCmnSockIoIB, aBlock, aLink, aSock, aSize, aTimeout);
}

int cmnSockSendIB(cmbBlock *aBlock, cmnLinkPeer *aLink, int32_t *aSock, int64_t aTimeout)
{
    return cmnSockSendIo(&gCmnSockIoIB, aBlock, aLink, aSock, aTimeout);
}

int cmnSockGetSndBufSizeIB(int32_t *aSock, int32_t *aSize)
{
    return cmnSockGetBufSizeIo(&gCmnSockIoIB, aSock, SO_SNDBUF, aSize);
}

int cmnSockSetSndBufSizeIB(int32_t *aSock, int32_t aSize)
{
    return cmnSockSetBufSizeIo(&gCmnSockIoIB, aSock, SO_SNDBUF, aSize);
}

int cmnSockGetRcvBufSizeIB(int32_t *aSock, int32_t *aSize)
{
    return cmnSockGetBufSizeIo(&gCmnSockIoIB, aSock, SO_RCVBUF, aSize);
}

int cmnSockSetRcvBufSizeIB(int32_t *aSock, int32_t aSize)
{
    return cmnSockSetBufSizeIo(&gCmnSockIoIB, aSock, SO_RCVBUF, aSize);
}

int cmnDispatcherWaitLinkIB(cmnLink *aLink, int32_t aDirection, int64_t aTimeout)
{
    // Without the library gIB.rpoll is null, so this has to come before the call below.
    if (cmnIBCheckLoaded() != 0) {
        return -1;
    }
    void *sSocket = nullptr;
    if (aLink->mOp->mGetSocket(aLink, &sSocket) != 0) {
        return -1;
    }
    struct pollfd sPoll = {.fd = *static_cast<int32_t *>(sSocket), .events = 0, .revents = 0};
    switch (aDirection) {
    case CMN_DIRECTION_RD:
        sPoll.events = POLLIN;
        break;
    case CMN_DIRECTION_WR:
        sPoll.events = POLLOUT;
        break;
    case CMN_DIRECTION_RDWR:
        sPoll.events = POLLIN | POLLOUT;
        break;
    default:
        break;
    }
    int sCount;
    do {
        sCount = gIB.rpoll(&sPoll, 1, cmnIBPollMillis(aTimeout));
    } while (sCount < 0 && errno == EINTR);
    if (sCount < 0) {
        VQI_RAISE(CME_ERR_IB_POLL);
    }
    // Any reported event ends the wait with success, an error or hang-up included; revents is not
    // looked at, which leaves such a condition to the read or write that follows.
    if (sCount == 0) {
        VQI_RAISE(CME_ERR_TIMED_OUT);
    }
    return 0;
}

// Connects in non-blocking mode so that the poll, not rconnect, sets the limit. aBlocking says
// that the socket is in blocking mode now and must be returned to it. The library must already be
// loaded, as gIB is used here unchecked.
vqp_rc_t cmnConnectTimedWait(int32_t aSock, const struct sockaddr *aAddr, socklen_t aAddrLen, int64_t aTimeout,
                             vqp_bool_t aBlocking)
{
    const int sMillis = cmnIBPollMillis(aTimeout);
    if (aBlocking == VQP_TRUE && cmnSockSetBlockingModeIB(&aSock, VQP_FALSE) != 0) {
        // EINVAL stands in when errno is zero, so a failed switch can't be returned as success.
        return errno != 0 ? errno : EINVAL;
    }

    vqp_rc_t sRc     = VQP_RC_SUCCESS;
    int      sResult = gIB.rconnect(aSock, aAddr, aAddrLen);
    // EINPROGRESS and EAGAIN mean the connect is still under way and go on to the poll. A result
    // of 0 is a connection made at once and skips it.
    if (sResult < 0 && errno != EINPROGRESS && errno != EAGAIN) {
        sRc = errno;
    } else if (sResult != 0) {
        struct pollfd sPoll = {.fd = aSock, .events = POLLIN | POLLOUT, .revents = 0};
        int           sCount = gIB.rpoll(&sPoll, 1, sMillis);
        if (sCount < 0) {
            sRc = errno;
        } else if (sCount == 0) {
            sRc = ETIMEDOUT;
        } else if (sPoll.revents == 0) {
            sRc = EIO;
        } else {
            // A refused connect wakes the poll just as a completed one does, so SO_ERROR has to
            // tell them apart: 0 is success, and a value such as ECONNREFUSED becomes the result.
            int       sError  = 0;
            socklen_t sLength = sizeof(sError);
            if (gIB.rgetsockopt(aSock, SOL_SOCKET, SO_ERROR, &sError, &sLength) < 0) {
                sRc = errno;
            } else {
                sRc = sError;
            }
        }
    }

    if (aBlocking == VQP_TRUE) {
        // The connect's own outcome decides; a failed switch back shows at the next use.
        int sSaved = errno;
        (void)cmnSockSetBlockingModeIB(&aSock, VQP_TRUE);
        errno = sSaved;
    }
    // Switching the mode back may have touched errno, so on failure it is set to the returned code
    // and a caller can use either.
    if (sRc != VQP_RC_SUCCESS) {
        errno = (int)sRc;
    }
    return sRc;
}
