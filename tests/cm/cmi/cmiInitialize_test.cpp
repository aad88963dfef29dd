// Start and stop of the communication layer. Each scenario runs in a child process of
// its own, because the layer's state (and a start failed for good) is process-wide.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <thread>
#include <vector>

#include "cm/cme/cme.h"
#include "cm/cmi/cmi.h"

// Every allocation of the layer through vqpMemCalloc can be made to fail (the test
// program is linked with the function wrapped).
namespace {
// Atomic because the wrapper below reads it on each wrapped call, also from the eight threads of
// the last scenario. It is set only inside a forked child, so the test program itself and the
// other scenarios keep it false.
std::atomic<bool> gFailCalloc{false};
}
// The linker's wrap option sends calls of the mangled name to the __wrap_ function and binds the
// __real_ name to the original. The name encodes the parameters (a void ** and two unsigned
// longs), so a change to vqpMemCalloc's signature has to be followed here and in the link options.
extern "C" vqp_rc_t __real__Z12vqpMemCallocPPvmm(void **aPtr, size_t aCount, size_t aSize);
extern "C" vqp_rc_t __wrap__Z12vqpMemCallocPPvmm(void **aPtr, size_t aCount, size_t aSize)
{
    if (gFailCalloc) {
        *aPtr = nullptr;
        return ENOMEM;
    }
    return __real__Z12vqpMemCallocPPvmm(aPtr, aCount, aSize);
}

namespace {

// Runs aScenario in a child process; the child's expectations decide its exit status.
void inChild(const std::function<void()> &aScenario)
{
    // The child works on a copy of the process, so what it starts, stops or fails leaves the
    // parent's layer untouched. Its recorded failures stay in that copy too, and only the exit
    // status carries the verdict back.
    pid_t sPid = fork();
    ASSERT_GE(sPid, 0);
    if (sPid == 0) {
        aScenario();
        // An ASSERT that fails in the scenario returns only from the lambda, so control still
        // arrives here. Without _exit the child would return into the test runner and go on with
        // the parent's remaining tests.
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int sStatus = 0;
    ASSERT_EQ(waitpid(sPid, &sStatus, 0), sPid);
    // The exit status means something only after a normal exit, so a child that crashed has to be
    // caught first.
    ASSERT_TRUE(WIFEXITED(sStatus)) << "the scenario ended by signal " << WTERMSIG(sStatus);
    EXPECT_EQ(WEXITSTATUS(sStatus), 0) << "the scenario's expectations failed (see its output above)";
}

// Reads the table directly, so a missing pool shows as null without an error being set, unlike
// cmbPoolGetSharedPool. The index is not checked.
cmbPool *sharedPool(uint8_t aImpl)
{
    return gCmbPoolSharedPoolClient[aImpl];
}

// Only its address matters here: it differs from cmpCallbackNULL, so a table entry left over from
// an earlier start can be told apart.
int callbackAccept(cmiProtocolContext *, cmiProtocol *, void *, void *)
{
    return 0;
}

TEST(LayerStart, StartsNestAndTheLastStopReleasesThePools)
{
    inChild([] {
        EXPECT_EQ(cmiGetInitCount(), 0);
        ASSERT_EQ(cmiInitialize(-1), 0);
        cmbPool *sLocal = sharedPool(CMB_POOL_IMPL_LOCAL);
        ASSERT_NE(sLocal, nullptr);
        ASSERT_NE(sharedPool(CMB_POOL_IMPL_IPC), nullptr);
        EXPECT_EQ(sharedPool(CMB_POOL_IMPL_IPCDA), nullptr);
        EXPECT_EQ(sLocal->mBlockSize, CMB_BLOCK_DEFAULT_SIZE);
        // A limit of -1 becomes the largest unsigned value, while a positive one is taken as it
        // is, such as 5 in the next test.
        EXPECT_EQ(gMaxPendingList, UINT32_MAX);
        EXPECT_NE(gOpenssl, nullptr) << "the first start loads OpenSSL";
        VQI_SET_ERROR(CME_ERR_INVALID_MODULE);
        EXPECT_STREQ(vqiGetErrorMgr()->mErrorMessage, "Invalid module") << "the messages are registered";
        EXPECT_EQ(gCmpCallbackFunctionDBClient[CMP_OP_DB_ErrorResult], cmpCallbackNULL);

        ASSERT_EQ(cmiInitialize(-1), 0);
        EXPECT_EQ(cmiGetInitCount(), 2);
        EXPECT_EQ(sharedPool(CMB_POOL_IMPL_LOCAL), sLocal) << "a further start only counts";

        ASSERT_EQ(cmiFinalize(), 0);
        EXPECT_EQ(cmiGetInitCount(), 1);
        EXPECT_EQ(sharedPool(CMB_POOL_IMPL_LOCAL), sLocal);

        ASSERT_EQ(cmiFinalize(), 0);
        EXPECT_EQ(cmiGetInitCount(), 0);
        EXPECT_EQ(sharedPool(CMB_POOL_IMPL_LOCAL), nullptr) << "no pointer to a freed pool is left";
        EXPECT_EQ(sharedPool(CMB_POOL_IMPL_IPC), nullptr);
        EXPECT_EQ(gOpenssl, nullptr) << "the last stop unloads OpenSSL";
        cmbPool *sPool = nullptr;
        EXPECT_EQ(cmbPoolGetSharedPool(&sPool, CMB_POOL_IMPL_LOCAL), -1);
        EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_SHARED_POOL_NOT_EXIST);
    });
}

TEST(LayerStart, StopWithoutAStartChangesNothing)
{
    inChild([] {
        EXPECT_EQ(cmiFinalize(), 0);
        EXPECT_EQ(cmiGetInitCount(), 0);
        ASSERT_EQ(cmiInitialize(5), 0) << "the layer can still be started";
        EXPECT_EQ(cmiGetInitCount(), 1);
        EXPECT_EQ(gMaxPendingList, 5u);
        EXPECT_EQ(cmiFinalize(), 0);
        // One stop more than there were starts: the count stays at 0 and does not slip to -1,
        // which is the mark of a failed start.
        EXPECT_EQ(cmiFinalize(), 0);
        EXPECT_EQ(cmiGetInitCount(), 0);
    });
}

TEST(LayerStart, FailedStartStaysFailedForGood)
{
    inChild([] {
        gFailCalloc = true;
        EXPECT_EQ(cmiInitialize(-1), -1);
        // Allocation works again from here, so the second start can fail only because the first
        // failure is remembered.
        gFailCalloc = false;
        EXPECT_EQ(cmiGetInitCount(), -1);
        EXPECT_EQ(sharedPool(CMB_POOL_IMPL_LOCAL), nullptr);
        EXPECT_EQ(sharedPool(CMB_POOL_IMPL_IPC), nullptr);

        EXPECT_EQ(cmiInitialize(-1), -1) << "nothing is retried";
        EXPECT_EQ(cmiFinalize(), -1);
        EXPECT_EQ(cmiGetInitCount(), -1);
        EXPECT_EQ(sharedPool(CMB_POOL_IMPL_LOCAL), nullptr);
    });
}

TEST(LayerStart, StartAfterTheLastStopStartsAfresh)
{
    inChild([] {
        ASSERT_EQ(cmiInitialize(7), 0);
        ASSERT_EQ(cmiSetCallback(CMP_MODULE_DB, CMP_OP_DB_ErrorResult, callbackAccept), 0);
        ASSERT_EQ(cmiFinalize(), 0);

        ASSERT_EQ(cmiInitialize(3), 0);
        EXPECT_EQ(cmiGetInitCount(), 1);
        EXPECT_NE(sharedPool(CMB_POOL_IMPL_LOCAL), nullptr);
        EXPECT_NE(sharedPool(CMB_POOL_IMPL_IPC), nullptr);
        EXPECT_EQ(gMaxPendingList, 3u);
        EXPECT_EQ(gCmpCallbackFunctionDBClient[CMP_OP_DB_ErrorResult], cmpCallbackNULL)
            << "the callback tables are filled anew";

        // The new pools work.
        cmbPool  *sPool  = sharedPool(CMB_POOL_IMPL_LOCAL);
        cmbBlock *sBlock = nullptr;
        ASSERT_EQ(sPool->mOp->mAllocBlock(sPool, &sBlock), 0);
        EXPECT_EQ(sPool->mOp->mFreeBlock(sPool, sBlock), 0);
        ASSERT_EQ(cmiFinalize(), 0);
    });
}

TEST(LayerStart, ConcurrentFirstStartsStartTheLayerOnce)
{
    inChild([] {
        const int                sThreads = 8;
        std::atomic<int>         sReady{0};
        // Filled with -2, which is neither success nor failure, so a thread that never stored its
        // result is noticed.
        std::vector<int>         sResults(sThreads, -2);
        std::vector<cmbPool *>   sPools(sThreads, nullptr);
        std::vector<std::thread> sWorkers;
        for (int i = 0; i < sThreads; i++) {
            sWorkers.emplace_back([&, i] {
                sReady++;
                // Each thread spins until all eight have arrived, so that their starts overlap as
                // closely as possible.
                while (sReady < sThreads) {
                    std::this_thread::yield();
                }
                sResults[i] = cmiInitialize(-1);
                // Read straight after the thread's own start returns: a start that returned before
                // the pools were set up by another thread would show a null here.
                sPools[i]   = sharedPool(CMB_POOL_IMPL_LOCAL);
            });
        }
        for (auto &sWorker : sWorkers) {
            sWorker.join();
        }
        for (int i = 0; i < sThreads; i++) {
            EXPECT_EQ(sResults[i], 0) << "thread " << i;
            EXPECT_NE(sPools[i], nullptr) << "thread " << i;
            EXPECT_EQ(sPools[i], sPools[0]) << "thread " << i << " saw another pool";
        }
        EXPECT_EQ(cmiGetInitCount(), sThreads);

        sWorkers.clear();
        for (int i = 0; i < sThreads; i++) {
            sWorkers.emplace_back([&, i] { sResults[i] = cmiFinalize(); });
        }
        for (auto &sWorker : sWorkers) {
            sWorker.join();
        }
        for (int i = 0; i < sThreads; i++) {
            EXPECT_EQ(sResults[i], 0) << "thread " << i;
        }
        EXPECT_EQ(cmiGetInitCount(), 0);
        EXPECT_EQ(sharedPool(CMB_POOL_IMPL_LOCAL), nullptr);
    });
}

} // namespace
