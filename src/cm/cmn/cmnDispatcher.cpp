// Dispatcher waits: until a link can be read or written, by the link's implementation.
#include <cerrno>
#include <chrono>
#include <sys/select.h>

#include "cm/cme/cme.h"
#include "cm/cmn/cmn.h"
#include "core/vqe/vqe.h"

// Waits until a link is ready to move data, with the limit taken from the caller's timeout and a
// deadline kept per thread. cmnDispatcherWaitLink turns the link's kind into an index into this
// table, cuts the timeout to what the deadline leaves and calls the entry found. Socket links
// poll, while the two shared-memory kinds go through one helper. A cmnWaitDeadline object holds
// the thread's deadline for its lifetime, so waits further down obey it without being handed it.
const cmnDispatcherWaitLinkFunc gCmnDispatcherWaitLinkClient[CMN_DISPATCHER_IMPL_MAX] = {
    [CMN_DISPATCHER_IMPL_SOCK]  = cmnDispatcherWaitLinkSOCK,
    [CMN_DISPATCHER_IMPL_IPC]   = cmnDispatcherWaitLinkIPC,
    [CMN_DISPATCHER_IMPL_IPCDA] = cmnDispatcherWaitLinkIPCDA,
    [CMN_DISPATCHER_IMPL_IB]    = cmnDispatcherWaitLinkIB,
};

vqp_bool_t cmnDispatcherIsSupportedImpl(int32_t aImpl)
{
    return (aImpl >= CMN_DISPATCHER_IMPL_BASE && aImpl < CMN_DISPATCHER_IMPL_MAX) ? VQP_TRUE : VQP_FALSE;
}

int32_t cmnDispatcherImplForLinkImpl(int32_t aLinkImpl)
{
    switch (aLinkImpl) {
    case CMN_LINK_IMPL_TCP:
    case CMN_LINK_IMPL_UNIX:
    case CMN_LINK_IMPL_SSL:
        return CMN_DISPATCHER_IMPL_SOCK;
    case CMN_LINK_IMPL_IPC:
        return CMN_DISPATCHER_IMPL_IPC;
    case CMN_LINK_IMPL_IPCDA:
        return CMN_DISPATCHER_IMPL_IPCDA;
    case CMN_LINK_IMPL_IB:
        return CMN_DISPATCHER_IMPL_IB;
    default:
        // An unknown link kind gets the value one past the table's end, which
        // cmnDispatcherIsSupportedImpl refuses, so it can be told apart before it serves as an
        // index.
        return CMN_DISPATCHER_IMPL_MAX;
    }
}

namespace {

// The thread's deadline on the steady clock, in microseconds; VQP_TIME_INFINITE: none.
thread_local int64_t tCmnWaitDeadline = VQP_TIME_INFINITE;

int64_t cmnSteadyNowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// Nesting can only shorten the deadline: with 5 s left from an outer object, an inner 10 s changes
// nothing, while an inner 2 s rules until that object ends.
cmnWaitDeadline::cmnWaitDeadline(int64_t aTimeout) : mSaved(tCmnWaitDeadline)
{
    if (aTimeout != VQP_TIME_INFINITE) {
        int64_t sNow      = cmnSteadyNowUs();
        // The test subtracts because sNow + aTimeout could overflow. A sum too large becomes
        // VQP_TIME_INFINITE - 1, which still counts as a deadline.
        int64_t sDeadline = aTimeout > VQP_TIME_INFINITE - sNow ? VQP_TIME_INFINITE - 1 : sNow + aTimeout;
        if (sDeadline < tCmnWaitDeadline) {
            tCmnWaitDeadline = sDeadline;
        }
    }
}

// Puts back the value found at construction, so objects must end in reverse order on the thread
// that made them, as scoped locals do.
cmnWaitDeadline::~cmnWaitDeadline() { tCmnWaitDeadline = mSaved; }

int64_t cmnWaitDeadlineLeft(int64_t aTimeout)
{
    if (tCmnWaitDeadline == VQP_TIME_INFINITE) {
        return aTimeout;
    }
    int64_t sLeft = tCmnWaitDeadline - cmnSteadyNowUs();
    if (sLeft < 0) {
        sLeft = 0;
    }
    // With 500 us left, a timeout of 800 becomes 500 and one of 300 stays.
    return aTimeout < sLeft ? aTimeout : sLeft;
}

int cmnDispatcherWaitLink(cmnLink *aLink, int32_t aDirection, int64_t aTimeout)
{
    int32_t sImpl = cmnDispatcherImplForLinkImpl(aLink->mImpl);
    VQE_ASSERT(cmnDispatcherIsSupportedImpl(sImpl) == VQP_TRUE);
    int64_t sTimeout = cmnWaitDeadlineLeft(aTimeout);
    // A caller's own zero is a plain readiness check and still goes to the link; only a wait the
    // deadline cut to zero fails here.
    if (sTimeout == 0 && aTimeout != 0) {
        VQI_RAISE(CME_ERR_TIMED_OUT);  // the deadline has passed
    }
    return gCmnDispatcherWaitLinkClient[sImpl](aLink, aDirection, sTimeout);
}

int cmnDispatcherWaitLinkSOCK(cmnLink *aLink, int32_t aDirection, int64_t aTimeout)
{
    void *sSocket = nullptr;
    if (aLink->mOp->mGetSocket(aLink, &sSocket) != 0) {
        return -1;
    }
    vqpSock *sSock = static_cast<vqpSock *>(sSocket);

    uint32_t sEvents = 0;
    switch (aDirection) {
    case CMN_DIRECTION_RD:
        sEvents = VQP_POLL_IN;
        break;
    case CMN_DIRECTION_WR:
        sEvents = VQP_POLL_OUT;
        break;
    case CMN_DIRECTION_RDWR:
        sEvents = VQP_POLL_IN | VQP_POLL_OUT;
        break;
    default:
        break;
    }

    vqp_rc_t sRc;
    do {
        sRc = vqpSockPoll(sSock, sEvents, aTimeout);
    } while (sRc == EINTR);

    if (sRc == 0) {
        return 0;
    }
    if (sRc == ETIMEDOUT) {
        VQI_RAISE(CME_ERR_TIMED_OUT);
    }
    VQI_RAISE(CME_ERR_SELECT, sSock->mHandle);
}

namespace {

// The shared-memory links have no descriptor to wait on: a read wait returns at once, a
// write wait is the link's own (until the server took the previous packet, for at most
// the limit, after which the caller tries again).
int cmnDispatcherWaitLinkShm(cmnLink *aLink, int32_t aDirection, int64_t aTimeout,
                             int (*aWaitSend)(cmnLink *, int64_t))
{
    if (aDirection != CMN_DIRECTION_WR) {
        return 0;
    }
    return aWaitSend(aLink, aTimeout);
}

} // namespace

int cmnDispatcherWaitLinkIPC(cmnLink *aLink, int32_t aDirection, int64_t aTimeout)
{
    return cmnDispatcherWaitLinkShm(aLink, aDirection, aTimeout, cmnLinkPeerWaitSendClientIPC);
}

int cmnDispatcherWaitLinkIPCDA(cmnLink *aLink, int32_t aDirection, int64_t aTimeout)
{
    return cmnDispatcherWaitLinkShm(aLink, aDirection, aTimeout, cmnLinkPeerWaitSendClientIPCDA);
}
