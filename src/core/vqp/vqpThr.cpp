// Once-control, mutexes, reader-writer locks, the spin lock, threads and the
// layer's start.

#include "core/vqp/vqp.h"

#include <cerrno>
#include <linux/membarrier.h>
#include <sys/select.h>
#include <sys/syscall.h>
#include <unistd.h>

// The control and the lock word are shared with code that sees them as plain
// 32-bit words set up statically.
static_assert(sizeof(vqpThrOnceControl) == 4 && vqpThrOnceControl::is_always_lock_free);
// The lock is exactly two 32-bit words, the lock value and the spin count, so adding a field
// breaks this check.
static_assert(sizeof(vqpSpinLock) == 8 && std::atomic<int32_t>::is_always_lock_free);

namespace {

// Process default spin count; the layer's start sets it from the CPU count.
std::atomic<int32_t> gVqpSpinWaitDefaultSpinCount{1000};

vqpThrOnceControl gVqpInitOnce = VQP_THR_ONCE_INITIALIZER;
vqp_rc_t          gVqpInitResult = VQP_RC_EINVAL;  // until the first start ran

// A timed wait on no descriptors; an interrupted wait just ends early.
void sleepMicro(int32_t aUsec)
{
    struct timeval sTimeout;
    // Split in two because tv_usec must stay below one million.
    sTimeout.tv_sec = aUsec / 1000000;
    sTimeout.tv_usec = aUsec % 1000000;
    (void)select(0, nullptr, nullptr, nullptr, &sTimeout);
}

// Runs once, under gVqpInitOnce. With a single CPU the spin count becomes 0, since a lock holder
// cannot progress while a waiter spins. If the CPU query fails, the default of 1000 stays and the
// error becomes the result of the start.
void initializeOnce(void)
{
    (void)vqpSignalGetDefaultBlockSet();
    uint32_t sCount = 0;
    vqp_rc_t sRc = vqpSysGetCPUCount(&sCount);
    if (sRc == VQP_RC_SUCCESS) {
        vqpSpinWaitSetDefaultSpinCount(sCount < 2 ? 0 : 1000);
    }
    gVqpInitResult = sRc;
}

}  // namespace

// Later calls return the stored result of the first start, so a failure is permanent for the
// process and is not retried.
vqp_rc_t vqpInitialize(void)
{
    vqpThrOnce(&gVqpInitOnce, initializeOnce);
    return gVqpInitResult;
}

vqp_rc_t vqpFinalize(void)
{
    return VQP_RC_SUCCESS;
}

// Doubles the wait, then jumps to a ceiling: from 200 it climbs to 25600, and because 51200 is not
// below 50000 the next value is 100000, where it stays.
int32_t vqpThrOnceNextSleep(int32_t aCurrentUsec)
{
    return aCurrentUsec * 2 < 50000 ? aCurrentUsec * 2 : 100000;
}

// The control moves from 0 (not run) to 1 (running) to 2 (done). aInit must return and must not
// use the same control itself, or callers wait for a 2 that never comes.
void vqpThrOnce(vqpThrOnceControl *aControl, void (*aInit)(void))
{
    // Acquire pairs with the winner's release store of 2, so everything the
    // initialiser wrote is visible to a caller that sees the control done.
    if (aControl->load(std::memory_order_acquire) == 2) {
        return;
    }
    int32_t sExpected = 0;
    // The exchange lets exactly one caller move 0 to 1 and run aInit; the losers fall through to
    // the polling loop.
    if (aControl->compare_exchange_strong(sExpected, 1, std::memory_order_acq_rel,
                                          std::memory_order_acquire)) {
        aInit();
        aControl->store(2, std::memory_order_release);
        return;
    }
    int32_t sSleep = 200;
    while (aControl->load(std::memory_order_acquire) != 2) {
        sleepMicro(sSleep);
        sSleep = vqpThrOnceNextSleep(sSleep);
    }
}

// The default kind needs no attribute object and returns early. The other kinds set one up, and it
// is destroyed whether or not the mutex was made; POSIX leaves an initialised mutex unaffected by
// that.
vqp_rc_t vqpThrMutexCreate(vqpThrMutex *aMutex, int32_t aKind)
{
    int sType;
    switch (aKind) {
    case VQP_THR_MUTEX_DEFAULT:
        return pthread_mutex_init(aMutex, nullptr);
    case VQP_THR_MUTEX_ERRORCHECK:
        sType = PTHREAD_MUTEX_ERRORCHECK;
        break;
    case VQP_THR_MUTEX_RECURSIVE:
        sType = PTHREAD_MUTEX_RECURSIVE;
        break;
    default:
        return VQP_RC_EINVAL;
    }
    pthread_mutexattr_t sAttr;
    vqp_rc_t sRc = pthread_mutexattr_init(&sAttr);
    if (sRc != 0) {
        return sRc;
    }
    sRc = pthread_mutexattr_settype(&sAttr, sType);
    if (sRc == 0) {
        sRc = pthread_mutex_init(aMutex, &sAttr);
    }
    (void)pthread_mutexattr_destroy(&sAttr);
    return sRc;
}

vqp_rc_t vqpThrRwlockCreate(vqpThrRwlock *aLock, int32_t aKind)
{
    if (aKind != VQP_THR_RWLOCK_DEFAULT) {
        return VQP_RC_EINVAL;
    }
    return pthread_rwlock_init(aLock, nullptr);
}

void vqpSpinLockInit(vqpSpinLock *aLock, int32_t aSpinCount)
{
    // 1 means free. The relaxed store orders nothing, so the lock must be initialised before other
    // threads can reach it.
    aLock->mValue.store(1, std::memory_order_relaxed);
    aLock->mSpinCount = aSpinCount;
}

// Doubles from 200 up to 102400 and then stays there.
int32_t vqpSpinWaitNextSleep(int32_t aCurrentUsec)
{
    return aCurrentUsec <= 99999 ? aCurrentUsec * 2 : 102400;
}

// Slow path: spin, try once, then sleep for a growing time, with no queue and so no order among
// waiters. A spin count of -1 takes the process default; 0 gives a single look before each sleep.
void vqpSpinLockLockWait(vqpSpinLock *aLock)
{
    const int32_t sSpinCount =
        aLock->mSpinCount == -1 ? vqpSpinWaitGetDefaultSpinCount() : aLock->mSpinCount;
    int32_t sSleep = 200;
    for (;;) {
        bool sLooksFree = aLock->mValue.load(std::memory_order_relaxed) == 1;
        for (int32_t i = 0; !sLooksFree && i < sSpinCount; i++) {
            sLooksFree = aLock->mValue.load(std::memory_order_relaxed) == 1;
        }
        // The relaxed loads are only a hint that avoids needless attempts. Ownership comes from
        // vqpSpinLockTryLock alone, which can still lose to another thread.
        if (sLooksFree && vqpSpinLockTryLock(aLock) == VQP_TRUE) {
            return;
        }
        sleepMicro(sSleep);
        sSleep = vqpSpinWaitNextSleep(sSleep);
    }
}

int32_t vqpSpinWaitGetDefaultSpinCount(void)
{
    return gVqpSpinWaitDefaultSpinCount.load(std::memory_order_relaxed);
}

void vqpSpinWaitSetDefaultSpinCount(int32_t aCount)
{
    gVqpSpinWaitDefaultSpinCount.store(aCount, std::memory_order_relaxed);
}

vqp_rc_t vqpThrCreate(vqpThr *aThr, const pthread_attr_t *aAttr, void *(*aFunc)(void *), void *aArg)
{
    if (aThr == nullptr || aFunc == nullptr) {
        return EFAULT;
    }
    pthread_t sHandle;
    vqp_rc_t sRc = pthread_create(&sHandle, aAttr, aFunc, aArg);
    if (sRc != 0) {
        return sRc;
    }
    // Filled in only after the thread was created, so a failure leaves aThr untouched. The new
    // thread may already be running here and must not rely on these fields.
    aThr->mArg = aArg;
    aThr->mFunc = aFunc;
    aThr->mHandle = sHandle;
    return VQP_RC_SUCCESS;
}

// Needs a handle filled in by a successful vqpThrCreate, and may be called only once for each
// thread.
vqp_rc_t vqpThrJoin(vqpThr *aThr, void **aResult)
{
    if (aThr == nullptr) {
        return EFAULT;
    }
    return pthread_join(aThr->mHandle, aResult);
}

// Must succeed before vqpThrProcessBarrier is used; Linux refuses the private expedited command
// with EPERM in a process that has not registered.
vqp_rc_t vqpThrProcessBarrierRegister(void)
{
    return syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0 ? VQP_RC_SUCCESS : errno;
}

vqp_rc_t vqpThrProcessBarrier(void)
{
    return syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0 ? VQP_RC_SUCCESS : errno;
}
