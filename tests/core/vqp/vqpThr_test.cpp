// Once-control, mutex kinds, reader-writer locks, the spin lock, signals,
// system queries and the layer's start.

#include "core/vqp/vqp.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Exercises the threading, signal and system calls of the layer under real contention and real
// signals. The lock and once tests release eight threads together through a shared flag; the lock
// tests then count with an update that only mutual exclusion keeps exact. Signal tests touch state
// that outlives a call, such as a thread's mask or the process's handlers, so they run on a thread
// of their own, put the defaults back, or die in a child process. The layer's start takes effect
// once per process, so its choice of spin count is watched in a child too.
constexpr int kThreads = 8;

// Starts kThreads threads that wait on one flag, then all run aBody at once.
template <typename Body>
void runTogether(Body aBody)
{
    // The threads hold references to this flag and to aBody, so both must outlive them; the joins
    // at the end guarantee that.
    std::atomic<bool> sGo{false};
    std::vector<std::thread> sThreads;
    for (int i = 0; i < kThreads; i++) {
        // The index is captured by value because the loop goes on changing i while earlier threads
        // already run.
        sThreads.emplace_back([&, i] {
            while (!sGo.load()) {
                std::this_thread::yield();
            }
            aBody(i);
        });
    }
    // Opened only after the last thread exists, so early threads cannot finish their work before
    // late ones are created.
    sGo.store(true);
    for (std::thread &t : sThreads) {
        t.join();
    }
}

// The initialiser is slow on purpose so that losers really wait for it.
std::atomic<int> gOnceRuns{0};
std::atomic<bool> gOnceFinished{false};
int gOncePayload = 0;  // plain: its visibility is what the control promises

void slowInitialiser(void)
{
    // Counted on entry, so a second run shows up even if it overlaps the first.
    gOnceRuns.fetch_add(1);
    usleep(30000);
    // Written before the finished flag, so a caller that sees the flag set may also expect the
    // payload.
    gOncePayload = 4711;
    gOnceFinished.store(true);
}

TEST(VqpThrOnce, RunsOnceAndNobodyReturnsBeforeItFinished)
{
    // Static like the globals it goes with: if the test is repeated in one process, the control is
    // still done and the run count is still 1.
    static vqpThrOnceControl sControl = VQP_THR_ONCE_INITIALIZER;
    std::atomic<int> sEarlyReturns{0};
    std::atomic<int> sPayloadMissing{0};
    runTogether([&](int) {
        // One caller runs the initialiser; the other seven must be held here until it has
        // returned, which the two checks below test from inside each thread.
        vqpThrOnce(&sControl, slowInitialiser);
        if (!gOnceFinished.load()) {
            sEarlyReturns.fetch_add(1);
        }
        if (gOncePayload != 4711) {
            sPayloadMissing.fetch_add(1);
        }
    });
    EXPECT_EQ(1, gOnceRuns.load());
    EXPECT_EQ(0, sEarlyReturns.load());
    EXPECT_EQ(0, sPayloadMissing.load());
    // 2 is the value the control holds once the initialiser has finished.
    EXPECT_EQ(2, sControl.load());
    // A later call on a done control returns at once without running it again.
    vqpThrOnce(&sControl, slowInitialiser);
    EXPECT_EQ(1, gOnceRuns.load());
}

TEST(VqpThrOnce, WaitersBackOffAsSpecifiedUpToTheirCeiling)
{
    // The once-control's sleep doubles from 200 to 25600, then jumps straight to 100000 and stays
    // there instead of passing through 51200.
    const int32_t kOnce[] = {200, 400, 800, 1600, 3200, 6400, 12800, 25600, 100000, 100000};
    int32_t sSleep = kOnce[0];
    for (size_t i = 1; i < sizeof(kOnce) / sizeof(kOnce[0]); i++) {
        // The result is fed back in as the next input, so one wrong step also upsets the steps
        // after it. Entry 0 is only the starting value.
        sSleep = vqpThrOnceNextSleep(sSleep);
        EXPECT_EQ(kOnce[i], sSleep) << "step " << i;
    }
    // The spin lock's sleep keeps doubling two steps longer, 25600 to 51200 to 102400, and then
    // stays at 102400.
    const int32_t kSpin[] = {200, 400, 800, 1600, 3200, 6400, 12800, 25600, 51200, 102400, 102400};
    sSleep = kSpin[0];
    for (size_t i = 1; i < sizeof(kSpin) / sizeof(kSpin[0]); i++) {
        sSleep = vqpSpinWaitNextSleep(sSleep);
        EXPECT_EQ(kSpin[i], sSleep) << "step " << i;
    }
}

// Counts with a read-modify-write that loses updates unless the lock excludes.
template <typename Lock, typename Unlock>
long countUnder(Lock aLock, Unlock aUnlock)
{
    // volatile makes the compiler keep a separate load and store per round. It gives no atomicity,
    // so exclusion has to come from the lock alone.
    volatile long sCounter = 0;
    runTogether([&](int) {
        for (int i = 0; i < 20000; i++) {
            aLock();
            // Two threads that both read 41 here would both store 42, and one update would be lost
            // for good. The total therefore falls short if the lock ever lets two in.
            long sSeen = sCounter;
            if (i % 1000 == 0) {
                std::this_thread::yield();  // widen the window a missing lock would show
            }
            sCounter = sSeen + 1;
            aUnlock();
        }
    });
    // A plain read is enough, as runTogether has joined its threads. With a working lock the
    // result is 8 * 20000 = 160000.
    return sCounter;
}

TEST(VqpSpinLock, ExcludesUnderContentionWithEachSpinCount)
{
    // -1 is also the count that the static initializer stores; 0 and 1000 are the two defaults the
    // layer's start chooses between.
    for (int32_t sSpin : {-1, 0, 1000}) {
        SCOPED_TRACE(sSpin);
        vqpSpinLock sLock = VQP_SPIN_LOCK_INITIALIZER;
        vqpSpinLockInit(&sLock, sSpin);
        long sTotal = countUnder([&] { vqpSpinLockLock(&sLock); }, [&] { vqpSpinLockUnlock(&sLock); });
        EXPECT_EQ(kThreads * 20000L, sTotal);
        // A free lock holds 1 and a held one 0, so this shows that the last unlock left it free.
        EXPECT_EQ(1, sLock.mValue.load());
    }
}

TEST(VqpSpinLock, TryLockTakesOnlyAFreeLock)
{
    vqpSpinLock sLock = VQP_SPIN_LOCK_INITIALIZER;
    EXPECT_EQ(-1, sLock.mSpinCount);
    EXPECT_EQ(VQP_TRUE, vqpSpinLockTryLock(&sLock));
    EXPECT_EQ(0, sLock.mValue.load());
    // The same thread asks again and is refused at once: the lock is not recursive, and a try
    // never waits.
    EXPECT_EQ(VQP_FALSE, vqpSpinLockTryLock(&sLock));
    vqpSpinLockUnlock(&sLock);
    EXPECT_EQ(VQP_TRUE, vqpSpinLockTryLock(&sLock));
    vqpSpinLockUnlock(&sLock);
}

TEST(VqpSpinLock, WaiterGetsTheLockAfterALongHold)
{
    // Held for longer than the first few sleeps: the waiter must keep retrying.
    vqpSpinLock sLock = VQP_SPIN_LOCK_INITIALIZER;
    vqpSpinLockLock(&sLock);
    std::atomic<bool> sAcquired{false};
    std::thread sWaiter([&] {
        // Blocks while the main thread holds the lock. The flag is set only after this returns, so
        // it tells whether the waiter got in.
        vqpSpinLockLock(&sLock);
        sAcquired.store(true);
        vqpSpinLockUnlock(&sLock);
    });
    usleep(5000);
    // A slow start of the waiter cannot make this fail, because the lock is still held here.
    EXPECT_FALSE(sAcquired.load());
    vqpSpinLockUnlock(&sLock);
    sWaiter.join();
    // Checked after the join, so it needs no timing: the waiter must have got the lock to end at
    // all.
    EXPECT_TRUE(sAcquired.load());
}

TEST(VqpThrMutex, EachKindExcludesAndBehavesAsItsKind)
{
    for (int32_t sKind : {VQP_THR_MUTEX_DEFAULT, VQP_THR_MUTEX_ERRORCHECK, VQP_THR_MUTEX_RECURSIVE}) {
        SCOPED_TRACE(sKind);
        vqpThrMutex sMutex;
        ASSERT_EQ(0, vqpThrMutexCreate(&sMutex, sKind));
        // An ASSERT that fails inside these lambdas leaves only the lambda. The counting goes on,
        // and the total below is still compared.
        long sTotal = countUnder([&] { ASSERT_EQ(0, vqpThrMutexLock(&sMutex)); },
                                 [&] { ASSERT_EQ(0, vqpThrMutexUnlock(&sMutex)); });
        EXPECT_EQ(kThreads * 20000L, sTotal);

        ASSERT_EQ(0, vqpThrMutexLock(&sMutex));
        // The default kind is only tried, since a blocking second lock by its owner could wait for
        // itself forever. The other two kinds must answer a real lock call.
        vqp_rc_t sRelock = sKind == VQP_THR_MUTEX_DEFAULT ? vqpThrMutexTryLock(&sMutex)
                                                          : vqpThrMutexLock(&sMutex);
        if (sKind == VQP_THR_MUTEX_RECURSIVE) {
            EXPECT_EQ(0, sRelock);
            // Undoes the second lock of the recursive kind, so that the common unlock below
            // releases the last hold and the mutex can be destroyed.
            EXPECT_EQ(0, vqpThrMutexUnlock(&sMutex));
        } else if (sKind == VQP_THR_MUTEX_ERRORCHECK) {
            EXPECT_EQ(EDEADLK, sRelock);
        } else {
            EXPECT_EQ(EBUSY, sRelock);
        }
        EXPECT_EQ(0, vqpThrMutexUnlock(&sMutex));
        if (sKind == VQP_THR_MUTEX_ERRORCHECK) {
            EXPECT_EQ(EPERM, vqpThrMutexUnlock(&sMutex));  // not held
        }
        EXPECT_EQ(0, vqpThrMutexDestroy(&sMutex));
    }
}

TEST(VqpThrMutex, UnknownKindIsRefusedAndCreatesNothing)
{
    vqpThrMutex sMutex;
    // Fills the mutex with a known pattern so that a write by a refused create can be seen.
    std::memset(&sMutex, 0xA5, sizeof(sMutex));
    for (int32_t sKind : {3, -1, 100}) {
        EXPECT_EQ(EINVAL, vqpThrMutexCreate(&sMutex, sKind)) << sKind;
    }
    const unsigned char *sBytes = reinterpret_cast<const unsigned char *>(&sMutex);
    for (size_t i = 0; i < sizeof(sMutex); i++) {
        // Stops at the first changed byte, which is enough to show that something was written.
        ASSERT_EQ(0xA5, sBytes[i]) << "byte " << i;
    }
    vqpThrRwlock sLock;
    // The reader-writer lock has its own kinds and refuses 1 in the same way.
    EXPECT_EQ(EINVAL, vqpThrRwlockCreate(&sLock, 1));
}

TEST(VqpThrRwlock, ReadersShareWritersExclude)
{
    vqpThrRwlock sLock;
    ASSERT_EQ(0, vqpThrRwlockCreate(&sLock, VQP_THR_RWLOCK_DEFAULT));
    // Only the write lock is used for counting, because the counter is modified under it.
    long sTotal = countUnder([&] { ASSERT_EQ(0, vqpThrRwlockLockWrite(&sLock)); },
                             [&] { ASSERT_EQ(0, vqpThrRwlockUnlock(&sLock)); });
    EXPECT_EQ(kThreads * 20000L, sTotal);

    ASSERT_EQ(0, vqpThrRwlockLockRead(&sLock));
    // The main thread keeps its read lock throughout. The second reader gets in beside it and
    // leaves, and the writer is still turned away because the main thread's share remains. The try
    // calls make a wrong lock fail the test rather than hang it.
    std::thread sOtherReader([&] {
        EXPECT_EQ(0, pthread_rwlock_tryrdlock(&sLock));
        EXPECT_EQ(0, vqpThrRwlockUnlock(&sLock));
        EXPECT_EQ(EBUSY, pthread_rwlock_trywrlock(&sLock));
    });
    sOtherReader.join();
    EXPECT_EQ(0, vqpThrRwlockUnlock(&sLock));
    EXPECT_EQ(0, vqpThrRwlockDestroy(&sLock));
}

TEST(VqpThr, CreateFillsTheRecordAndJoinReturnsTheResult)
{
    vqpThr sThr;
    int sArg = 5;
    // A lambda without captures converts to the plain function pointer that the create call takes,
    // so its data must come through the argument.
    auto sBody = [](void *aArg) -> void * {
        *static_cast<int *>(aArg) += 1;
        return aArg;
    };
    ASSERT_EQ(0, vqpThrCreate(&sThr, nullptr, sBody, &sArg));
    EXPECT_EQ(&sArg, sThr.mArg);
    void *sResult = nullptr;
    // The join must come before sArg is read: it ends the thread and makes its change from 5 to 6
    // visible here.
    EXPECT_EQ(0, vqpThrJoin(&sThr, &sResult));
    EXPECT_EQ(&sArg, sResult);
    EXPECT_EQ(6, sArg);
}

bool isBlocked(int aSignal)
{
    sigset_t sSet;
    // With a null new set the call changes nothing and only reports the calling thread's mask, so
    // this must run on the thread being examined.
    pthread_sigmask(SIG_BLOCK, nullptr, &sSet);
    return sigismember(&sSet, aSignal) == 1;
}

TEST(VqpSignal, BlocksByKindAndRestoresTheDefaultSet)
{
    // Runs on its own thread so the test runner's mask is left alone.
    std::thread([] {
        ASSERT_EQ(0, vqpInitialize());  // saves this thread's mask as the default
        EXPECT_FALSE(isBlocked(SIGPIPE));

        EXPECT_EQ(0, vqpSignalBlock(VQP_SIGNAL_PIPE));
        EXPECT_TRUE(isBlocked(SIGPIPE));
        EXPECT_FALSE(isBlocked(SIGINT));
        EXPECT_EQ(0, vqpSignalBlock(VQP_SIGNAL_INT));
        EXPECT_TRUE(isBlocked(SIGINT));
        EXPECT_EQ(0, vqpSignalUnblock(VQP_SIGNAL_PIPE));
        EXPECT_FALSE(isBlocked(SIGPIPE));
        // Kinds are not signal numbers: 2 is SIGINT on Linux, yet it is refused as a kind.
        EXPECT_EQ(EINVAL, vqpSignalBlock(2));
        EXPECT_EQ(EINVAL, vqpSignalUnblock(-1));

        EXPECT_EQ(0, vqpSignalBlockAll());
        // These stay deliverable even when the rest are blocked. POSIX leaves the behaviour
        // undefined when a fault such as SIGSEGV is raised by the hardware while blocked.
        for (int sFault : {SIGILL, SIGABRT, SIGFPE, SIGSEGV, SIGTRAP, SIGBUS}) {
            EXPECT_FALSE(isBlocked(sFault)) << sFault;
        }
        for (int sOther : {SIGINT, SIGPIPE, SIGTERM, SIGUSR1, SIGHUP}) {
            EXPECT_TRUE(isBlocked(sOther)) << sOther;
        }
        EXPECT_EQ(0, vqpSignalBlockDefault());
        // SIGINT was blocked by its own call before the block of the whole set, so the saved mask
        // must replace the current one, not just undo the last step.
        EXPECT_FALSE(isBlocked(SIGINT));
        EXPECT_FALSE(isBlocked(SIGTERM));
    }).join();
}

std::atomic<int> gHandledSignal{0};
std::atomic<uint32_t> gHandledFrames{0};

TEST(VqpSignal, ExceptionHandlerReceivesTheSignalAndCanBeRemoved)
{
    // The handler only stores to atomics, which keeps it fit to run in the middle of other code. A
    // missing stack counts as zero frames and fails the check below.
    ASSERT_EQ(0, vqpSignalSetExceptionHandler([](int32_t aSignal, struct vqpCallstack *aStack) {
        gHandledSignal.store(aSignal);
        gHandledFrames.store(aStack != nullptr ? aStack->mCount : 0);
    }));
    // raise() returns only after the handler has run on this thread, so the stored values can be
    // read at once.
    raise(SIGPIPE);
    EXPECT_EQ(SIGPIPE, gHandledSignal.load());
    EXPECT_GT(gHandledFrames.load(), 0u);  // the handler gets the stack of the signal
    raise(SIGINT);
    EXPECT_EQ(SIGINT, gHandledSignal.load());

    ASSERT_EQ(0, vqpSignalSetExceptionHandler(nullptr));
    struct sigaction sAction;
    for (int sSignal : {SIGINT, SIGILL, SIGABRT, SIGFPE, SIGSEGV, SIGTRAP, SIGPIPE, SIGBUS}) {
        // A null new action makes this a query. Passing a null handler must have put the default
        // action back for these eight signals, not only for the two raised above.
        ASSERT_EQ(0, sigaction(sSignal, nullptr, &sAction));
        EXPECT_EQ(SIG_DFL, sAction.sa_handler) << sSignal;
    }
}

using VqpSignalDeathTest = testing::Test;

// googletest runs suites whose names end in DeathTest before the others, while fewer threads are
// likely to exist.
TEST_F(VqpSignalDeathTest, HandlerReturningFromAFaultDoesNotFaultForever)
{
    // The first raise prints one line; the second must meet the default action and kill the child.
    // The anchored pattern rejects a second "fault 11" line.
    EXPECT_EXIT(
        {
            vqpSignalSetExceptionHandler([](int32_t aSignal, struct vqpCallstack *) {
                char sText[] = "fault 00\n";
                // Positions 6 and 7 are the two zeros of the text, so signal 11 gives "fault 11".
                // The digits are set by hand because printf is not safe to call in a signal
                // handler.
                sText[6] = static_cast<char>('0' + aSignal / 10);
                sText[7] = static_cast<char>('0' + aSignal % 10);
                // write() may be called in a signal handler. One is taken off the size to leave
                // out the terminating zero.
                ssize_t sIgnored = write(STDERR_FILENO, sText, sizeof(sText) - 1);
                (void)sIgnored;
            });
            raise(SIGSEGV);
            // raise() returns after the handler; a real fault would re-run.
            raise(SIGSEGV);
        },
        testing::KilledBySignal(SIGSEGV), "^fault 11\n$");
}

TEST(VqpSys, AnswersTheSystemQueries)
{
    uint32_t sCount = 0;
    ASSERT_EQ(0, vqpSysGetCPUCount(&sCount));
    EXPECT_GE(sCount, 1u);

    size_t sSize = 0;
    EXPECT_EQ(0, vqpSysGetBlockSize(&sSize));
    EXPECT_EQ(512u, sSize);
    EXPECT_EQ(0, vqpSysGetPageSize(&sSize));
    EXPECT_EQ(static_cast<size_t>(sysconf(_SC_PAGESIZE)), sSize);

    uint32_t sLimit = 0;
    ASSERT_EQ(0, vqpSysGetHandleLimit(&sLimit));
    // More than the three standard descriptors, and large enough that taking one off below cannot
    // wrap.
    EXPECT_GT(sLimit, 2u);
    ASSERT_EQ(0, vqpSysSetHandleLimit(sLimit - 1));
    uint32_t sLowered = 0;
    EXPECT_EQ(0, vqpSysGetHandleLimit(&sLowered));
    EXPECT_EQ(sLimit - 1, sLowered);
    // Restores the limit for later tests. An unprivileged process may raise its soft limit again
    // only as far as the hard limit.
    EXPECT_EQ(0, vqpSysSetHandleLimit(sLimit));

    char sHost[256];
    EXPECT_EQ(0, vqpSysGetHostName(sHost, sizeof(sHost)));
    EXPECT_GT(std::strlen(sHost), 0u);

    vqpCPUTimes sTimes;
    EXPECT_EQ(0, vqpSysGetCPUTimes(&sTimes));
}

TEST(VqpSys, UserNameIsCutToTheBufferWithTruncated)
{
    char sFull[256];
    vqp_rc_t sRc = vqpSysGetUserName(sFull, sizeof(sFull));
    // An account entry may be missing, for example for a bare user id in a container; that says
    // nothing about cutting the name.
    if (sRc == ENOENT) {
        GTEST_SKIP() << "the user running the tests has no account entry";
    }
    ASSERT_EQ(0, sRc);
    // Two characters or more are needed for the name to overflow the two-byte buffer below.
    ASSERT_GT(std::strlen(sFull), 1u);
    // Filled with a letter so that the terminator must really be written: "root" has to become 'r'
    // and a zero byte.
    char sCut[2] = {'x', 'x'};
    EXPECT_EQ(VQP_RC_TRUNCATED, vqpSysGetUserName(sCut, sizeof(sCut)));
    EXPECT_EQ(sFull[0], sCut[0]);
    EXPECT_EQ('\0', sCut[1]);
}

using VqpInitializeDeathTest = testing::Test;

// The start runs once per process, so it is watched in a freshly started copy
// of this program.
int startInFreshProcess()
{
    // -7 is a marker the start never picks, as it chooses 0 or 1000.
    vqpSpinWaitSetDefaultSpinCount(-7);
    // The second start and the stop must succeed as well. Distinct exit codes tell the parent
    // which step failed.
    if (vqpInitialize() != 0 || vqpInitialize() != 0 || vqpFinalize() != 0) {
        return 2;
    }
    uint32_t sCount = 0;
    if (vqpSysGetCPUCount(&sCount) != 0) {
        return 3;
    }
    // With fewer than two CPUs spinning cannot help, since the holder needs the same CPU to let
    // go; the expected count is then 0.
    if (vqpSpinWaitGetDefaultSpinCount() != (sCount < 2 ? 0 : 1000)) {
        return 4;
    }
    // A later start does not choose again.
    vqpSpinWaitSetDefaultSpinCount(-7);
    // Comes after a stop, so it also shows that stopping does not make the next start choose
    // afresh.
    vqpInitialize();
    return vqpSpinWaitGetDefaultSpinCount() == -7 ? 0 : 5;
}

TEST_F(VqpInitializeDeathTest, FirstStartPicksTheDefaultSpinCountFromTheCpuCount)
{
    // This style starts the program again for the child instead of only forking, so a start made
    // by an earlier test in the parent is not inherited.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(startInFreshProcess()), testing::ExitedWithCode(0), "");
}

}  // namespace
