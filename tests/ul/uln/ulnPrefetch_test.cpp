// Semi-asynchronous prefetch and its auto-tuning: the tuning passes fed through the
// operations table (clock, TCP_INFO, receive buffer), the receive-buffer formula and the
// clamping, the statistics log, and the prefetch against the SQL test server.
#include <gtest/gtest.h>

#include <netinet/tcp.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ul/uln/uln.h"
#include "ul/uln/ulnCache.h"
#include "ul/uln/ulnSemiAsyncPrefetch.h"
#include "ul/uln/ulnExecute.h"
#include "ul/uln/ulnFetch.h"
#include "ul/uln/ulnStart.h"
#include "ul/uln/ulnStmtAttr.h"
#include "uln_test_handles.h"
#include "uln_test_sql_session.h"

namespace zeph::test {
namespace {

/* ---- what the system would say, fed by the test ---- */

struct FakeSystem {
    // Microseconds. The tuning code reads time through fakeNow, so a pass lasts as long as the
    // test says and no real time is spent.
    int64_t               mNowUsec = 1000000;
    // Milliseconds since the socket last received data; it becomes the r of a pass.
    uint32_t              mIdleMs = 0;
    bool                  mFailTcpInfo = false;
    bool                  mFailRcvBuf = false;
    // Sizes asked for, in order. A request refused through mFailRcvBuf is not recorded, because
    // fakeSetRcvBuf returns before the push.
    std::vector<int32_t>  mRcvBufSizes;
    // One entry for each restore, holding the block ratio the caller handed over.
    std::vector<uint32_t> mRestoredRatios;
};

// It is global because the operations table holds plain function pointers, which have no argument
// through which a fixture could pass its own state. SetUp replaces it with a new value, so nothing
// carries over between tests.
FakeSystem gFake;

int64_t fakeNow(void) { return gFake.mNowUsec; }

// Plays the kernel's TCP_INFO answer with one field filled, the idle time, and the rest zero.
// Tuning that came to use another field of tcp_info would read 0 here until the fake fed it too.
int32_t fakeReadTcpInfo(ulnDbc *, uint8_t *aBuffer, uint32_t aSize)
{
    if (gFake.mFailTcpInfo) {
        return -1;
    }
    struct tcp_info sInfo = {};
    sInfo.tcpi_last_data_recv = gFake.mIdleMs;
    // Copies the smaller of the two sizes. A short caller buffer gets the front of the structure,
    // and one longer than the structure keeps its own bytes past the end.
    memcpy(aBuffer, &sInfo, aSize < sizeof(sInfo) ? aSize : sizeof(sInfo));
    return 0;
}

int32_t fakeSetRcvBuf(ulnDbc *, int32_t aSize)
{
    if (gFake.mFailRcvBuf) {
        return -1;
    }
    gFake.mRcvBufSizes.push_back(aSize);
    return 0;
}

int32_t fakeRestore(ulnFnContext *, uint32_t aRatio)
{
    gFake.mRestoredRatios.push_back(aRatio);
    return 0;
}

// Stands in for the system calls for the length of one test. The table is constant, and what its
// functions answer is changed through gFake.
const ulnSemiAsyncPrefetchOps kFakeOps = {
    .mNowUsec       = fakeNow,
    .mReadTcpInfo   = fakeReadTcpInfo,
    .mSetRcvBufSize = fakeSetRcvBuf,
    .mRestoreRcvBuf = fakeRestore,
};

// A statement with a row cache and a prefetch record, tuned by hand one pass at a time.
class AutoTuningTest : public ::testing::Test {
protected:
    // The cache and the prefetch record must both exist before ulnInitSemiAsyncPrefetch, which
    // takes the statement alone and finds them through it. The initial prediction of 100 rows is
    // the base for the expected numbers of the passes, such as 150 after growing by half.
    void SetUp() override
    {
        gFake = FakeSystem{};
        // Installed before the record is initialised, so that no clock or socket call of the
        // tuning reaches the real system.
        ulnSemiAsyncPrefetchSetOps(&kFakeOps);
        ASSERT_EQ(ulnCacheCreate(&mH.mStmt->mCache), 0);
        mH.mStmt->mCache->mStmt = mH.mStmt;
        ASSERT_EQ(ulnAllocSemiAsyncPrefetch(&mH.mStmt->mSemiAsyncPrefetch), 0);
        ulnInitSemiAsyncPrefetch(mH.mStmt);
        mH.mStmt->mAttrPrefetchAsync = 1;
        mH.mStmt->mAttrPrefetchAutoTuningInit = 100;
        mH.mDbc->mSockRcvBufBlockRatio = 4;  // no receive-buffer tuning unless a test asks
        ulnInitFnContext(&mCtx, ULN_FID_FETCH, mH.mStmt, ULN_OBJ_TYPE_STMT);
    }
    // Undoes SetUp by hand. The statement's pointers are nulled once their objects are freed, so
    // nothing that later takes mH apart finds a freed record or cache. The fake operations are
    // taken out last, after the calls that could still use them.
    void TearDown() override
    {
        ulnFreeSemiAsyncPrefetch(mH.mStmt->mSemiAsyncPrefetch);
        mH.mStmt->mSemiAsyncPrefetch = nullptr;
        ulnCacheDestroy(mH.mStmt->mCache);
        mH.mStmt->mCache = nullptr;
        ulnSemiAsyncPrefetchSetOps(nullptr);
    }

    // Reads the pointer afresh at each call, so it stays right if a test replaces the record.
    ulnSemiAsyncPrefetch *p() { return mH.mStmt->mSemiAsyncPrefetch; }
    // Uses the state number as an index into the table, which holds only while the rows stand in
    // the order of the state constants. StateTableHasEveryLetterInOrder guards that.
    char letter() { return gAutoTuningStateTable[p()->mState].mLetter; }

    // The first pass, as the start of a result set runs it.
    uint32_t begin()
    {
        uint32_t sRows = 0;
        mH.mStmt->mCache->mRowCount = 200;  // rows the application has yet to use
        // The checks here are EXPECT, not ASSERT, because a fatal googletest assertion returns
        // without a value and so compiles only in a function returning void. After a failure begin
        // still returns sRows, which then stays 0 unless the pass wrote it.
        EXPECT_EQ(ulnFetchBeginAutoTuning(&mCtx), 0);
        EXPECT_EQ(ulnFetchAutoTuning(&mCtx, 0, &sRows), 0);
        return sRows;
    }

    // One reply: the application needs the next rows d ms after the request, having used
    // aConsumed rows; reading the reply takes k ms more; the socket idled r ms; the reply
    // brought aFetched rows and aBytes bytes.
    int32_t pass(int64_t aD, int64_t aK, uint32_t aR, uint32_t aFetched, uint64_t aBytes = 1000,
                 uint32_t aConsumed = 0, uint32_t *aRows = nullptr)
    {
        // Kept before the clock moves, so that both moments of the pass are measured from the same
        // request even if the tuning code stamps a new request time on the way.
        int64_t sRequest = p()->mRequestTime;
        // The cache as the application leaves it when it runs out of patience: the rows it had at
        // the request less those used since. aConsumed must not exceed mRowsAtRequest, or the
        // subtraction gives a senseless count.
        mH.mStmt->mCache->mRowCount = p()->mRowsAtRequest - aConsumed;
        gFake.mNowUsec = sRequest + aD * 1000;
        // Marks the moment at which the application starts to wait. It has to run with the clock
        // at d, before the reply counts as read; otherwise d and k could not be told apart.
        ulnFetchAutoTuningBeforeReceive(&mCtx);
        // The reply is complete at d + k. With d = 10 and k = 30 the clock stood 10000
        // microseconds after the request for the call above and stands at 40000 for the tuning
        // pass.
        gFake.mNowUsec = sRequest + (aD + aK) * 1000;
        gFake.mIdleMs = aR;
        mH.mStmt->mFetchedBytes = aBytes;
        // The rows of the reply are added to those left over, as they would be after a real read.
        // The tuning pass therefore sees the cache already filled.
        mH.mStmt->mCache->mRowCount = p()->mRowsAtRequest - aConsumed + aFetched;
        uint32_t sRows = 0;
        // A caller that does not care for the prediction passes no pointer, and the local variable
        // takes it instead.
        int32_t  sRc = ulnFetchAutoTuning(&mCtx, aFetched, aRows != nullptr ? aRows : &sRows);
        // Leaves a gap of 1 ms after the pass, so the clock has moved on before anything else
        // reads it.
        gFake.mNowUsec += 1000;
        return sRc;
    }

    DriverHandles mH;
    // Bound to mH.mStmt in SetUp; the tuning functions reach the statement, its cache and its
    // record through this context.
    ulnFnContext  mCtx{};
};

// The letters are what the other tests compare against: T while the size is searched for, S after
// a stable pass, O for optimal, F after a flood, R after a skip, X after a failure and E after the
// end. A new state needs its letter at the same place here as its number has in the table.
TEST_F(AutoTuningTest, StateTableHasEveryLetterInOrder)
{
    std::string sLetters;
    for (const ulnAutoTuningStateRow &sRow : gAutoTuningStateTable) {
        sLetters += sRow.mLetter;
        EXPECT_NE(sRow.mFunc, nullptr);
    }
    EXPECT_EQ(sLetters, "ITSOFRXE");
    // Tuning and optimal share one handler, so a change to that function acts on both states.
    EXPECT_EQ(gAutoTuningStateTable[ULN_AUTO_TUNING_STATE_TUNING].mFunc,
              gAutoTuningStateTable[ULN_AUTO_TUNING_STATE_OPTIMAL].mFunc);
}

TEST_F(AutoTuningTest, FirstPassTakesTheInitialRowsAndEntersTuning)
{
    EXPECT_EQ(letter(), 'I');
    EXPECT_EQ(begin(), 100u);
    EXPECT_EQ(letter(), 'T');
    EXPECT_EQ(p()->mCurrentRows, 100u);
    EXPECT_EQ(p()->mPrevDirection, ULN_AUTO_TUNING_DIRECTION_NONE);
}

// One pass of a scripted run and what it must leave.
struct PassCase {
    // mD, mK and mR are milliseconds and go to pass unchanged. The sum of mD and mK is the whole
    // time from the request to the end of the reply.
    int64_t  mD;
    int64_t  mK;
    uint32_t mR;
    // Size of the reply in bytes, which decides a flood by volume: 0x200000 (2097152) is still
    // accepted and 0x200001 is not.
    uint64_t mBytes;
    // Rows the reply brings. It is set by hand and need not equal the previous prediction, so a
    // script can also play a reply of another size.
    uint32_t mFetched;
    uint32_t mConsumed;
    // The rows the pass must ask for next, and below it the letter of the state it must end in.
    uint32_t mPredicted;
    char     mState;
};

// The name goes into the failure message only; the passes run in order, each building on the state
// the one before left.
struct ScriptCase {
    const char           *mName;
    std::vector<PassCase> mPasses;
};

// Each script feeds a row of replies to one fresh record and checks the prediction and the state
// after every pass. Because passes build on each other, inserting or dropping one shifts the
// expected values of those behind it, notably where ten equal passes or five waits are counted.
TEST_F(AutoTuningTest, ScriptedRunsOfPasses)
{
    // Growth is by half, 100 to 150 to 225, and in the first script the pass that brings the grown
    // batch keeps its size. An early reply takes off the idle share: with d = 20 and r = 5, 100
    // rows become 100 * 15 / 20 = 75. With d = 10 and r = 5 the size halves and fractions are
    // dropped: 50, 25, 12, 6. A flood then returns to 100, the last stable size or, where no pass
    // was stable, the size the script began with.
    const ScriptCase kScripts[] = {
        {"network bottleneck grows by half, then keeps one pass",
         {{.mD = 5, .mK = 0, .mR = 0, .mBytes = 1000, .mFetched = 100, .mConsumed = 0, .mPredicted = 150, .mState = 'T'},
          {.mD = 5, .mK = 0, .mR = 0, .mBytes = 1000, .mFetched = 150, .mConsumed = 0, .mPredicted = 150, .mState = 'T'},
          {.mD = 5, .mK = 0, .mR = 0, .mBytes = 1000, .mFetched = 150, .mConsumed = 0, .mPredicted = 225, .mState = 'T'}}},
        {"an application that needs rows at once (d = 0) grows without keeping",
         {{.mD = 0, .mK = 5, .mR = 0, .mBytes = 1000, .mFetched = 100, .mConsumed = 0, .mPredicted = 150, .mState = 'T'},
          {.mD = 0, .mK = 5, .mR = 0, .mBytes = 1000, .mFetched = 150, .mConsumed = 0, .mPredicted = 225, .mState = 'T'}}},
        {"an early reply with d = 0 keeps the prediction",
         {{.mD = 0, .mK = 20, .mR = 10, .mBytes = 1000, .mFetched = 100, .mConsumed = 0, .mPredicted = 100, .mState = 'T'}}},
        {"an early reply shrinks by the idle share of d",
         {{.mD = 20, .mK = 0, .mR = 5, .mBytes = 1000, .mFetched = 100, .mConsumed = 100, .mPredicted = 75, .mState = 'T'}}},
        {"an early reply after a different batch with no rows consumed keeps the prediction",
         {{.mD = 20, .mK = 0, .mR = 5, .mBytes = 1000, .mFetched = 100, .mConsumed = 100, .mPredicted = 75, .mState = 'T'},
          {.mD = 20, .mK = 0, .mR = 5, .mBytes = 1000, .mFetched = 75, .mConsumed = 0, .mPredicted = 75, .mState = 'T'}}},
        {"two batches of different sizes meet where delivery matches use",
         {{.mD = 20, .mK = 0, .mR = 5, .mBytes = 1000, .mFetched = 100, .mConsumed = 100, .mPredicted = 75, .mState = 'T'},
          {.mD = 30, .mK = 10, .mR = 5, .mBytes = 1000, .mFetched = 75, .mConsumed = 40, .mPredicted = 141, .mState = 'T'}}},
        {"replies that arrive in time are stable, and ten equal passes optimal",
         {{.mD = 20, .mK = 0, .mR = 2, .mBytes = 1000, .mFetched = 100, .mConsumed = 0, .mPredicted = 100, .mState = 'S'},
          {.mD = 20, .mK = 0, .mR = 2, .mBytes = 1000, .mFetched = 100, .mConsumed = 0, .mPredicted = 100, .mState = 'S'},
          {.mD = 20, .mK = 0, .mR = 2, .mBytes = 1000, .mFetched = 100, .mConsumed = 0, .mPredicted = 100, .mState = 'S'},
          {.mD = 20, .mK = 0, .mR = 2, .mBytes = 1000, .mFetched = 100, .mConsumed = 0, .mPredicted = 100, .mState = 'S'},
          {.mD = 20, .mK = 0, .mR = 2, .mBytes = 1000, .mFetched = 100, .mConsumed = 0, .mPredicted = 100, .mState = 'S'},
          {.mD = 20, .mK = 0, .mR = 2, .mBytes = 1000, .mFetched = 100, .mConsumed = 0, .mPredicted = 100, .mState = 'S'},
          {.mD = 20, .mK = 0, .mR = 2, .mBytes = 1000, .mFetched = 100, .mConsumed = 0, .mPredicted = 100, .mState = 'S'},
          {.mD = 20, .mK = 0, .mR = 2, .mBytes = 1000, .mFetched = 100, .mConsumed = 0, .mPredicted = 100, .mState = 'S'},
          {.mD = 20, .mK = 0, .mR = 2, .mBytes = 1000, .mFetched = 100, .mConsumed = 0, .mPredicted = 100, .mState = 'S'},
          {.mD = 20, .mK = 0, .mR = 2, .mBytes = 1000, .mFetched = 100, .mConsumed = 0, .mPredicted = 100, .mState = 'O'},
          // After O the socket may idle 4 ms before the reply counts as early.
          {.mD = 20, .mK = 0, .mR = 4, .mBytes = 1000, .mFetched = 100, .mConsumed = 0, .mPredicted = 100, .mState = 'O'},
          // Up to three r = 0 passes on optimal are transient and change nothing.
          {.mD = 20, .mK = 0, .mR = 0, .mBytes = 1000, .mFetched = 100, .mConsumed = 0, .mPredicted = 100, .mState = 'O'},
          {.mD = 20, .mK = 0, .mR = 0, .mBytes = 1000, .mFetched = 100, .mConsumed = 0, .mPredicted = 100, .mState = 'O'},
          {.mD = 20, .mK = 0, .mR = 0, .mBytes = 1000, .mFetched = 100, .mConsumed = 0, .mPredicted = 100, .mState = 'O'}}},
        {"a reply above 2 MB floods back to the last stable rows",
         {{.mD = 20, .mK = 0, .mR = 2, .mBytes = 1000, .mFetched = 100, .mConsumed = 0, .mPredicted = 100, .mState = 'S'},
          {.mD = 5, .mK = 0, .mR = 0, .mBytes = 1000, .mFetched = 100, .mConsumed = 0, .mPredicted = 150, .mState = 'T'},
          {.mD = 5, .mK = 0, .mR = 0, .mBytes = 1000, .mFetched = 150, .mConsumed = 0, .mPredicted = 150, .mState = 'T'},
          {.mD = 5, .mK = 0, .mR = 0, .mBytes = 0x200001, .mFetched = 150, .mConsumed = 0, .mPredicted = 100, .mState = 'F'},
          {.mD = 5, .mK = 0, .mR = 0, .mBytes = 1000, .mFetched = 100, .mConsumed = 0, .mPredicted = 100, .mState = 'F'}}},
        {"a reply of exactly 2 MB does not flood",
         {{.mD = 20, .mK = 0, .mR = 2, .mBytes = 0x200000, .mFetched = 100, .mConsumed = 0, .mPredicted = 100, .mState = 'S'}}},
        {"five waits for a changing batch flood",
         {{.mD = 10, .mK = 30, .mR = 5, .mBytes = 1000, .mFetched = 100, .mConsumed = 0, .mPredicted = 50, .mState = 'T'},
          {.mD = 10, .mK = 30, .mR = 5, .mBytes = 1000, .mFetched = 100, .mConsumed = 0, .mPredicted = 25, .mState = 'T'},
          {.mD = 10, .mK = 30, .mR = 5, .mBytes = 1000, .mFetched = 100, .mConsumed = 0, .mPredicted = 12, .mState = 'T'},
          {.mD = 10, .mK = 30, .mR = 5, .mBytes = 1000, .mFetched = 100, .mConsumed = 0, .mPredicted = 6, .mState = 'T'},
          {.mD = 10, .mK = 30, .mR = 5, .mBytes = 1000, .mFetched = 100, .mConsumed = 0, .mPredicted = 100, .mState = 'F'}}},
        {"a short prefetch (f <= 9) never counts as a flood",
         {{.mD = 1, .mK = 8, .mR = 0, .mBytes = 1000, .mFetched = 100, .mConsumed = 0, .mPredicted = 150, .mState = 'T'}}},
    };
    for (const ScriptCase &sScript : kScripts) {
        SCOPED_TRACE(sScript.mName);
        // Resets the record in place, so the stable rows, counters and direction of one script
        // cannot reach the next. The fake clock runs on, which does no harm because pass counts
        // from the record's own request time.
        ulnInitSemiAsyncPrefetch(mH.mStmt);
        ASSERT_EQ(begin(), 100u);
        int sIndex = 0;
        for (const PassCase &sPass : sScript.mPasses) {
            SCOPED_TRACE("pass " + std::to_string(++sIndex));
            uint32_t sRows = 0;
            // A failed call ends the test, while a wrong prediction or state is only noted, so one
            // run shows how the rest of the script behaves after the first difference.
            ASSERT_EQ(pass(sPass.mD, sPass.mK, sPass.mR, sPass.mFetched, sPass.mBytes, sPass.mConsumed, &sRows), 0);
            EXPECT_EQ(sRows, sPass.mPredicted);
            EXPECT_EQ(letter(), sPass.mState);
        }
    }
}

// A skip throws away the history but not the size. Two passes bring the prediction to 150 with its
// keep used up, so a further equal pass would grow to 225, as the first script shows. After the
// skip the prediction stays 150 for the pass leaving R and for one more.
TEST_F(AutoTuningTest, SkipResetsAndTheNextPassKeepsThePrediction)
{
    ASSERT_EQ(begin(), 100u);
    ASSERT_EQ(pass(5, 0, 0, 100), 0);  // 150, keep
    ASSERT_EQ(pass(5, 0, 0, 150), 0);  // kept
    ulnFetchSkipAutoTuning(&mCtx);
    EXPECT_EQ(letter(), 'R');
    // R remembers the state it was entered from.
    EXPECT_EQ(p()->mPrevState, (uint32_t)ULN_AUTO_TUNING_STATE_TUNING);
    uint32_t sRows = 0;
    // Called directly instead of through pass: this pass only leaves R, so no times are staged for
    // it.
    ASSERT_EQ(ulnFetchAutoTuning(&mCtx, 150, &sRows), 0);
    EXPECT_EQ(letter(), 'T');
    EXPECT_EQ(sRows, 150u);
    EXPECT_EQ(p()->mPrevDirection, ULN_AUTO_TUNING_DIRECTION_NONE);
    ASSERT_EQ(pass(5, 0, 0, 150, 1000, 0, &sRows), 0);  // the reset's keep
    EXPECT_EQ(sRows, 150u);
}

// A failure is sticky. X forbids tuning, and ending the run moves to E but still forbids it,
// because E remembers that it came from X. Only a new begin clears the record and lets tuning run
// again.
TEST_F(AutoTuningTest, AFailedMeasurementStopsTuningUntilTheNextBegin)
{
    ASSERT_EQ(begin(), 100u);
    gFake.mFailTcpInfo = true;
    // The failed TCP_INFO read comes back to the caller as -1 and does not merely leave the size
    // as it was.
    EXPECT_EQ(pass(5, 0, 0, 100), -1);
    EXPECT_EQ(letter(), 'X');
    EXPECT_FALSE(ulnCanSemiAsyncPrefetchAutoTuning(&mCtx));
    ASSERT_EQ(ulnFetchEndAutoTuning(&mCtx), 0);
    EXPECT_EQ(letter(), 'E');
    EXPECT_FALSE(ulnCanSemiAsyncPrefetchAutoTuning(&mCtx));  // E entered from X
    gFake.mFailTcpInfo = false;
    EXPECT_EQ(begin(), 100u);  // a fresh record: I, then T
    EXPECT_EQ(letter(), 'T');
    EXPECT_TRUE(ulnCanSemiAsyncPrefetchAutoTuning(&mCtx));
}

// The counterpart of the failed run: E entered from a working state stays open to tuning. The next
// pass goes from E to T without begin and must drop the 100 stable rows, since a flood in the new
// run would otherwise fall back to a size measured on the old result.
TEST_F(AutoTuningTest, EndStartsTheNextRunOverWithoutStableRows)
{
    ASSERT_EQ(begin(), 100u);
    ASSERT_EQ(pass(20, 0, 2, 100), 0);  // S, stable 100
    ASSERT_EQ(ulnFetchEndAutoTuning(&mCtx), 0);
    EXPECT_EQ(letter(), 'E');
    EXPECT_TRUE(ulnCanSemiAsyncPrefetchAutoTuning(&mCtx));
    uint32_t sRows = 0;
    ASSERT_EQ(ulnFetchAutoTuning(&mCtx, 0, &sRows), 0);
    EXPECT_EQ(letter(), 'T');
    EXPECT_EQ(p()->mStableRows, 0u);
    EXPECT_EQ(p()->mKeep, 0);
}

// SetUp does not touch this attribute, and the other tests tune without setting it, so they also
// rely on tuning being on by default.
TEST_F(AutoTuningTest, TheAttributeSwitchedOffLeavesNoTuning)
{
    mH.mStmt->mAttrPrefetchAutoTuning = 0;
    EXPECT_FALSE(ulnCanSemiAsyncPrefetchAutoTuning(&mCtx));
}

// The order matters when the limits contradict each other. For 500 rows with minimum 1000 and
// maximum 800, the minimum lifts to 1000 and the maximum cuts to 800, so the maximum wins. A
// rowset of 1000 then lifts the result to 1000 again, so one fetch can fill the application's
// whole rowset even above the maximum.
TEST_F(AutoTuningTest, PredictionIsClampedMinimumFirstThenMaximumThenRowset)
{
    struct Case {
        uint32_t mInit, mMin, mMax, mRowset, mExpected;
    };
    const Case kCases[] = {
        {.mInit = 500, .mMin = 1000, .mMax = 800, .mRowset = 1, .mExpected = 800},
        {.mInit = 500, .mMin = 1000, .mMax = 800, .mRowset = 1000, .mExpected = 1000},
        {.mInit = 500, .mMin = 1, .mMax = UINT32_MAX, .mRowset = 1, .mExpected = 500},
        {.mInit = 5, .mMin = 10, .mMax = UINT32_MAX, .mRowset = 1, .mExpected = 10},
    };
    for (const Case &sCase : kCases) {
        SCOPED_TRACE(std::to_string(sCase.mInit) + " min " + std::to_string(sCase.mMin) + " max " +
                     std::to_string(sCase.mMax) + " rowset " + std::to_string(sCase.mRowset));
        // Checks the function alone first, then the same numbers through the statement attributes
        // and a real first pass, which shows that the pass takes each limit from the right
        // attribute.
        EXPECT_EQ(ulnFetchAutoTuningClampRows(sCase.mInit, sCase.mMin, sCase.mMax, sCase.mRowset), sCase.mExpected);
        // Returns the record to state I; without it, only the first case would run a true first
        // pass.
        ulnInitSemiAsyncPrefetch(mH.mStmt);
        mH.mStmt->mAttrPrefetchAutoTuningInit = sCase.mInit;
        mH.mStmt->mAttrPrefetchAutoTuningMin = sCase.mMin;
        mH.mStmt->mAttrPrefetchAutoTuningMax = sCase.mMax;
        mH.mStmt->mAttrArd->mArraySize = sCase.mRowset;
        EXPECT_EQ(begin(), sCase.mExpected);
    }
}

// The sizes are whole blocks of 32768 bytes. 1000 rows of 100 bytes are 100000 bytes and need 4
// blocks, 131072; 10 rows of 40000 need 13, 425984. The floor is 2 blocks. The ceiling is 65535
// blocks, 2147450880, the largest whole number of blocks below 2^31, since the size is passed on
// as a signed 32-bit value.
TEST(AutoTuningBufferTest, ReceiveBufferHoldsOneBatchInWholeBlocks)
{
    struct Case {
        uint32_t mRows, mRowSize, mExpected;
    };
    const Case kCases[] = {
        {.mRows = 1000, .mRowSize = 100, .mExpected = 131072},
        {.mRows = 1, .mRowSize = 10, .mExpected = 65536},           // the floor
        {.mRows = 0, .mRowSize = 0, .mExpected = 65536},            // nothing known yet
        {.mRows = 10, .mRowSize = 40000, .mExpected = 425984},      // a row longer than a block
        {.mRows = 1, .mRowSize = 32768, .mExpected = 65536},
        {.mRows = 3000, .mRowSize = 100, .mExpected = 327680},      // exact multiple stays
        {.mRows = UINT32_MAX, .mRowSize = 1000, .mExpected = 2147450880},  // within a signed 32-bit size
    };
    for (const Case &sCase : kCases) {
        SCOPED_TRACE(std::to_string(sCase.mRows) + " rows of " + std::to_string(sCase.mRowSize));
        EXPECT_EQ(ulnFetchAutoTuningCalcSockRcvBufSize(sCase.mRows, sCase.mRowSize), sCase.mExpected);
    }
}

TEST_F(AutoTuningTest, ReceiveBufferFollowsThePredictionAndIsRestoredAtTheEnd)
{
    // Ratio 0 is what lets the tuning set the receive buffer; the 4 from SetUp keeps it out of the
    // other tests.
    mH.mDbc->mSockRcvBufBlockRatio = 0;
    // The row size is given by hand because no reply has been read. With 1000 rows it gives the
    // 131072 bytes expected below.
    mH.mStmt->mCache->mSingleRowSize = 100;
    mH.mStmt->mAttrPrefetchAutoTuningInit = 1000;
    EXPECT_EQ(begin(), 1000u);
    ASSERT_EQ(gFake.mRcvBufSizes, std::vector<int32_t>{131072});
    EXPECT_EQ(ulnFetchIsAutoTunedSockRcvBuf(mH.mDbc), VQP_FALSE);  // not the connection's owner
    // The buffer counts as tuned for the connection only while the statement that tuned it owns
    // the connection's prefetch.
    mH.mDbc->mAsyncPrefetchStmt = mH.mStmt;
    EXPECT_EQ(ulnFetchIsAutoTunedSockRcvBuf(mH.mDbc), VQP_TRUE);
    ASSERT_EQ(pass(20, 0, 2, 1000), 0);  // same prediction: nothing set again
    EXPECT_EQ(gFake.mRcvBufSizes.size(), 1u);
    ASSERT_EQ(ulnFetchEndAutoTuning(&mCtx), 0);
    // The end hands back the connection's own ratio, 0 here, exactly once, and the buffer no
    // longer counts as tuned even though the statement still owns the prefetch.
    EXPECT_EQ(gFake.mRestoredRatios, std::vector<uint32_t>{0});
    EXPECT_EQ(ulnFetchIsAutoTunedSockRcvBuf(mH.mDbc), VQP_FALSE);
    // The ownership was set by hand, so it is cleared by hand before the statement is taken apart.
    mH.mDbc->mAsyncPrefetchStmt = nullptr;
}

TEST_F(AutoTuningTest, AReceiveBufferThatCannotBeSetStopsTuning)
{
    mH.mDbc->mSockRcvBufBlockRatio = 0;
    gFake.mFailRcvBuf = true;
    uint32_t sRows = 0;
    EXPECT_EQ(ulnFetchAutoTuning(&mCtx, 0, &sRows), -1);
    EXPECT_EQ(letter(), 'X');
}

/* ---- the statistics log ---- */

TEST(PrefetchStatLogTest, FileNameCarriesPidMonthDayAndHour)
{
    // Only month, day and hour reach the name: 03, 03 and 14 give 030314. The year, minute and
    // second are set to values that would show up if they were used, and records of the same hour
    // share one file.
    vqpTimeParts sParts = {.mYear = 2026, .mMonth = 3, .mDay = 3, .mHour = 14, .mMinute = 59, .mSecond = 1};
    char         sName[ULN_PREFETCH_ASYNC_STAT_NAME_SIZE];
    ulnPrefetchAsyncStatFileName(sName, sizeof(sName), "/tmp/stat", 4242, &sParts);
    EXPECT_STREQ(sName, "/tmp/stat_4242_030314.log");
}

// Writes two records through the real log, then finds the file by building its name again. One
// record comes from a statement and must carry the connection's and the statement's addresses; the
// other has no context and must carry its formatted text alone.
TEST(PrefetchStatLogTest, RecordsGoToTheFileWithTheirHandles)
{
    char sDir[] = "/tmp/ulnPrefetchLogXXXXXX";
    ASSERT_NE(mkdtemp(sDir), nullptr);
    std::string sPrefix = std::string(sDir) + "/stat";
    // The variable must be in place before the log is initialised and is removed right after it,
    // so no later test in this process starts logging to this directory.
    ASSERT_EQ(setenv("ZEPHALON_PREFETCH_ASYNC_TRCLOG_FILE", sPrefix.c_str(), 1), 0);
    ulnInitTraceLogPrefetchAsyncStat();
    unsetenv("ZEPHALON_PREFETCH_ASYNC_TRCLOG_FILE");
    EXPECT_EQ(gPrefetchAsyncStatTrcLog.mFileFlag, 1);

    DriverHandles sH;
    ulnFnContext  sCtx;
    ulnInitFnContext(&sCtx, ULN_FID_FETCH, sH.mStmt, ULN_OBJ_TYPE_STMT);
    // Read before the records are written; its month, day and hour go into the name built again
    // below.
    vqpTimeValue sNow = {};
    ASSERT_EQ(vqpTimeNow(&sNow), 0);
    ulnTraceLogPrefetchAsyncStat(&sCtx, "fetch async end");
    ulnTraceLogPrefetchAsyncStat(nullptr, "n = %d", 7);
    // Ends the log before the file is read, so that buffered text has been written out. The flag
    // back at 0 shows that the log no longer holds a file.
    ulnFinalizeTraceLogPrefetchAsyncStat();
    EXPECT_EQ(gPrefetchAsyncStatTrcLog.mFileFlag, 0);

    vqpTimeParts sParts = {};
    ASSERT_EQ(vqpTimeLocal(sNow.mSec, &sParts), 0);
    char sName[ULN_PREFETCH_ASYNC_STAT_NAME_SIZE];
    ulnPrefetchAsyncStatFileName(sName, sizeof(sName), sPrefix.c_str(), (int32_t)getpid(), &sParts);
    std::ifstream sFile(sName);
    ASSERT_TRUE(sFile.good()) << sName;
    std::stringstream sText;
    sText << sFile.rdbuf();
    char sHandles[64];
    // Both sides print the addresses with %p, whose form differs between platforms, so the
    // expected text is built at run time.
    snprintf(sHandles, sizeof(sHandles), "[C-%p][S-%p] fetch async end\n", (void *)sH.mDbc, (void *)sH.mStmt);
    EXPECT_NE(sText.str().find(sHandles), std::string::npos) << sText.str();
    EXPECT_NE(sText.str().find("[PID-" + std::to_string(getpid()) + "][Thread-"), std::string::npos);
    EXPECT_NE(sText.str().find("] n = 7\n"), std::string::npos) << sText.str();
    std::remove(sName);
    // rmdir removes only an empty directory, so the log file has to go first.
    rmdir(sDir);
}

/* ---- against the SQL test server ---- */

constexpr uint8_t kOpFetchV2 = 80;

// Fifty rows, fetched ten at a time.
class PrefetchSqlTest : public SqlSessionTest {
protected:
    // Keys run from 1 to 50 without gaps, so tests can name the row they expect by its number.
    std::string initSql() const override
    {
        std::string sSql = "CREATE TABLE t (a INTEGER PRIMARY KEY, b VARCHAR(20));";
        for (int i = 1; i <= 50; i++) {
            sSql += "INSERT INTO t VALUES (" + std::to_string(i) + ", 'row" + std::to_string(i) + "');";
        }
        return sSql;
    }

    // Ten rows a fetch keep the counts easy to follow: 10 rows in the cache after the execution,
    // 20 once the reply sent ahead has been read too. A failed ASSERT leaves only this helper; the
    // calling test goes on.
    void asyncOn(ulnStmt *aStmt)
    {
        ASSERT_EQ(ulnSetStmtAttr(aStmt, ZEPHALON_PREFETCH_ROWS, (void *)(uintptr_t)10), SQL_SUCCESS) << diag(aStmt);
        ASSERT_EQ(ulnSetStmtAttr(aStmt, ZEPHALON_PREFETCH_ASYNC, (void *)(uintptr_t)1), SQL_SUCCESS) << diag(aStmt);
    }

    int16_t execDirect(ulnStmt *aStmt, const char *aSql)
    {
        // The parameter is not const, hence the cast. SQL_NTS says that the text ends at its null
        // byte.
        return ulnExecDirect(aStmt, const_cast<char *>(aSql), SQL_NTS);
    }

    // The server counts a request once its thread has read it.
    void waitForFetches(uint32_t aCount)
    {
        // Waits at least 1 ms a round for up to 200 rounds. The equality check after the loop also
        // catches a request too many, which the loop condition alone would let through.
        for (int i = 0; i < 200 && mServer->opCount(kOpFetchV2) < aCount; i++) {
            usleep(1000);
        }
        EXPECT_EQ(mServer->opCount(kOpFetchV2), aCount);
    }
};

// The execution brings the first ten rows with it and sends the request for the next ten before it
// returns. The reply to that request stays on the link, marked by mIsPending, and the cache holds
// only the first ten.
TEST_F(PrefetchSqlTest, ExecuteSendsTheNextFetchBeforeTheApplicationAsks)
{
    asyncOn(mStmt);
    ASSERT_EQ(execDirect(mStmt, "SELECT a, b FROM t"), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(mDbc->mAsyncPrefetchStmt, mStmt);
    EXPECT_EQ(mStmt->mSemiAsyncPrefetch->mIsPending, 1);
    EXPECT_EQ(mStmt->mCache->mRowCount, 10u);
    waitForFetches(2);  // the one with the execution and the one sent ahead
}

// One statement at a time owns a connection's prefetch. Replies arrive in the order of the
// requests, so the second statement must read the first one's outstanding reply before its own. It
// then runs synchronously and says so with a warning.
TEST_F(PrefetchSqlTest, ASecondStatementWarnsAndItsExecuteDrainsTheFirst)
{
    asyncOn(mStmt);
    ASSERT_EQ(execDirect(mStmt, "SELECT a FROM t"), SQL_SUCCESS) << diag(mStmt);
    ASSERT_EQ(mStmt->mSemiAsyncPrefetch->mIsPending, 1);

    // Kept so the test can show that reading the first statement's reply on behalf of the second
    // leaves the first one's diagnostics alone.
    int16_t sFirstReturn = mStmt->mObj.mDiagHeader.mReturnCode;

    ulnStmt *sSecond = newStatement();
    asyncOn(sSecond);
    ASSERT_EQ(execDirect(sSecond, "SELECT b FROM t"), SQL_SUCCESS_WITH_INFO) << diag(sSecond);
    EXPECT_EQ(mStmt->mObj.mDiagHeader.mReturnCode, sFirstReturn);
    EXPECT_EQ(diag(sSecond), "HY000 Synchronous prefetch is executed since the asynchronous prefetch failed.");
    EXPECT_EQ(sSecond->mCache->mRowCount, 10u);
    // The first statement's rows came into its own cache before the second's reply.
    EXPECT_EQ(mStmt->mSemiAsyncPrefetch->mIsPending, 0);
    // Ten rows from its own execution and ten from the reply read on its behalf.
    EXPECT_EQ(mStmt->mCache->mRowCount, 20u);
    // The first statement keeps the ownership although nothing is outstanding for it now.
    EXPECT_EQ(mDbc->mAsyncPrefetchStmt, mStmt);
    EXPECT_EQ(sSecond->mSemiAsyncPrefetch->mIsPending, 0);
    EXPECT_TRUE(mServer->faults().empty());
}

// If the reply were left on the link, the next statement would read it as its own. Freeing must
// therefore read it while there is still a cache to put it in, and then give up the ownership.
TEST_F(PrefetchSqlTest, FreeingAStatementWithAReplyOutstandingReadsItFirst)
{
    ulnStmt *sStmt = newStatement();
    asyncOn(sStmt);
    ASSERT_EQ(execDirect(sStmt, "SELECT a FROM t"), SQL_SUCCESS) << diag(sStmt);
    ASSERT_EQ(sStmt->mSemiAsyncPrefetch->mIsPending, 1);
    ASSERT_EQ(ulnFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
    EXPECT_EQ(mDbc->mAsyncPrefetchStmt, nullptr);
    // The connection is in step with the server: the next statement gets its own reply.
    ASSERT_EQ(execDirect(mStmt, "SELECT b FROM t WHERE a = 7"), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(mStmt->mCache->mRowCount, 1u);
    EXPECT_TRUE(mServer->faults().empty());
}

// Switching the attribute off is more than a flag: it reads the outstanding reply into the cache,
// 10 + 10 = 20 rows, so nothing is lost to the application, and it releases the connection.
TEST_F(PrefetchSqlTest, AttributeOffReadsTheOutstandingReplyAndEndsThePrefetch)
{
    asyncOn(mStmt);
    ASSERT_EQ(execDirect(mStmt, "SELECT a FROM t"), SQL_SUCCESS) << diag(mStmt);
    ASSERT_EQ(ulnSetStmtAttr(mStmt, ZEPHALON_PREFETCH_ASYNC, (void *)(uintptr_t)0), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(mStmt->mSemiAsyncPrefetch->mIsPending, 0);
    EXPECT_EQ(mStmt->mCache->mRowCount, 20u);
    EXPECT_EQ(mDbc->mAsyncPrefetchStmt, nullptr);
    EXPECT_EQ(ulnFetchIsAutoTunedSockRcvBuf(mDbc), VQP_FALSE);
}

// The server drops the connection instead of answering the request sent ahead: the call
// that has to drain it fails with the link's error, and nothing waits any more.
class PrefetchLostReplyTest : public PrefetchSqlTest {
protected:
    void configure(SqlServerConfig &aConfig) const override
    {
        // The first fetch request goes with the execution and is answered; the second is the one
        // sent ahead, and the connection closes on it.
        aConfig.mFaults.push_back({.mOp = kOpFetchV2, .mOccurrence = 2, .mFault = SqlFault::CloseBeforeReply});
    }
};

TEST_F(PrefetchLostReplyTest, TheCallThatDrainsALostReplyFails)
{
    asyncOn(mStmt);
    ASSERT_EQ(execDirect(mStmt, "SELECT a FROM t"), SQL_SUCCESS) << diag(mStmt);
    ASSERT_EQ(mStmt->mSemiAsyncPrefetch->mIsPending, 1);
    ulnStmt *sSecond = newStatement();
    // The second statement does not prefetch itself, yet it is the one to meet the loss, because
    // it has to read the first one's reply before it can run.
    EXPECT_EQ(execDirect(sSecond, "SELECT b FROM t"), SQL_ERROR);
    EXPECT_EQ(diag(sSecond).substr(0, 5), "08S01") << diag(sSecond);
    // Cleared although no reply came; otherwise the next call would wait again for a reply that
    // cannot arrive.
    EXPECT_EQ(mStmt->mSemiAsyncPrefetch->mIsPending, 0);
    EXPECT_EQ(mDbc->mIsConnected, 0);
    // A lost connection is still disconnected by the application before it is freed.
    EXPECT_NE(ulnDisconnect(mDbc), SQL_ERROR) << diag(mDbc);
}

// A UNIX-domain link cannot prefetch: the attribute is refused and fetches stay
// synchronous.
class PrefetchUnixTest : public ::testing::Test {
protected:
    // The home directory is set before the environment is allocated, and the server runs before
    // the connection is made. The base class with its ready session is not used, because this test
    // needs a server on a UNIX-domain socket and takes the socket path from it.
    void SetUp() override
    {
        // mkdtemp writes the name it chose over the X characters, so mHome has to be a writable
        // array.
        ASSERT_NE(mkdtemp(mHome), nullptr);
        setenv("ZEPHALON_HOME", mHome, 1);
        ASSERT_EQ(ulnAllocHandle(SQL_HANDLE_ENV, nullptr, &mEnv), SQL_SUCCESS);
        SqlServerConfig sConfig;
        sConfig.mInitSql = "CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1); INSERT INTO t VALUES (2);";
        mServer = std::make_unique<ZephSqlServer>(sConfig);
        ASSERT_TRUE(mServer->start(1, SrvTransport::UNIX)) << mServer->error();
        // The handle comes back through a void pointer, so a local of that type takes it before
        // the cast.
        void *sDbc = nullptr;
        ASSERT_EQ(ulnAllocHandle(SQL_HANDLE_DBC, mEnv, &sDbc), SQL_SUCCESS);
        mDbc = static_cast<ulnDbc *>(sDbc);
        std::string sText = std::string("CONNTYPE=2;UNIXDOMAIN_FILEPATH=") + mServer->connectArg().mUNIX.mFilePath +
                            ";UID=sys;PWD=manager";
        ASSERT_EQ(ulnDriverConnect(mDbc, sText.c_str(), SQL_NTS, nullptr, 0, nullptr), SQL_SUCCESS)
            << SqlSessionTest_diag(mDbc);
        void *sStmt = nullptr;
        ASSERT_EQ(ulnAllocHandle(SQL_HANDLE_STMT, mDbc, &sStmt), SQL_SUCCESS);
        mStmt = static_cast<ulnStmt *>(sStmt);
    }
    void TearDown() override
    {
        // Works after a SetUp that stopped half way too: it disconnects only what is connected.
        // The order is the reverse of SetUp, with the connection gone before the server stops and
        // the environment freed after it.
        if (mDbc != nullptr) {
            if (mDbc->mIsConnected == 1) {
                EXPECT_EQ(ulnDisconnect(mDbc), SQL_SUCCESS);
            }
            EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_DBC, mDbc), SQL_SUCCESS);
        }
        mServer.reset();
        EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_ENV, mEnv), SQL_SUCCESS);
        unsetenv("ZEPHALON_HOME");
        rmdir(mHome);
    }
    static std::string SqlSessionTest_diag(void *aHandle) { return diagState(aHandle); }

    char                           mHome[32] = "/tmp/ulnPrefetchHomeXXXXXX";
    void                          *mEnv = nullptr;
    std::unique_ptr<ZephSqlServer> mServer;
    ulnDbc                        *mDbc = nullptr;
    ulnStmt                       *mStmt = nullptr;
};

// The refusal must leave the attribute at 0, so that the execution after it goes the plain
// synchronous way and nobody comes to own a prefetch.
TEST_F(PrefetchUnixTest, PrefetchIsRefusedAndTheStatementRunsSynchronously)
{
    ASSERT_EQ(mDbc->mCmiLinkImpl, (uint32_t)CMN_LINK_IMPL_UNIX);
    EXPECT_EQ(ulnSetStmtAttr(mStmt, ZEPHALON_PREFETCH_ASYNC, (void *)(uintptr_t)1), SQL_ERROR);
    EXPECT_EQ(diagState(mStmt), "HY011");
    EXPECT_EQ(mStmt->mAttrPrefetchAsync, 0u);
    ASSERT_EQ(ulnExecDirect(mStmt, const_cast<char *>("SELECT a FROM t"), SQL_NTS), SQL_SUCCESS) << diagState(mStmt);
    EXPECT_EQ(mDbc->mAsyncPrefetchStmt, nullptr);
    ulnFnContext sCtx;
    ulnInitFnContext(&sCtx, ULN_FID_EXECUTE, mStmt, ULN_OBJ_TYPE_STMT);
    // Writes the field directly, past the check that refused it above, to show that the link type
    // is asked again when the prefetch is about to start.
    mStmt->mAttrPrefetchAsync = 1;  // as if it had been set: the link still decides
    EXPECT_EQ(ulnCanSemiAsyncPrefetch(&sCtx), VQP_FALSE);
    mStmt->mAttrPrefetchAsync = 0;
}

// Forward-only fetch with prefetch on, with and without auto-tuning: every row arrives in
// order, and after each refill the request for the following rows is already out.
TEST_F(PrefetchSqlTest, ForwardOnlyFetchAsksForTheNextRowsBeforeTheApplication)
{
    for (uintptr_t sTuning : {0, 1}) {
        SCOPED_TRACE(sTuning == 1 ? "auto-tuning" : "fixed rows");
        ulnStmt *sStmt = newStatement();
        asyncOn(sStmt);
        ASSERT_EQ(ulnSetStmtAttr(sStmt, ZEPHALON_PREFETCH_AUTO_TUNING, (void *)sTuning), SQL_SUCCESS) << diag(sStmt);
        // The server's count covers the whole session, so the second round of the loop needs its
        // own starting point.
        uint32_t sBefore = mServer->opCount(kOpFetchV2);
        int32_t  sKey = 0;
        int32_t  sInd = 0;
        ASSERT_EQ(ulnBindCol(sStmt, 1, SQL_C_SLONG, &sKey, 4, &sInd), SQL_SUCCESS) << diag(sStmt);
        ASSERT_EQ(execDirect(sStmt, "SELECT a FROM t ORDER BY a"), SQL_SUCCESS) << diag(sStmt);
        // One request with the execution and one ahead of the application, although no row has
        // been fetched yet.
        waitForFetches(sBefore + 2);
        for (int i = 1; i <= 50; i++) {
            ASSERT_EQ(ulnFetch(sStmt), SQL_SUCCESS) << "row " << i << ": " << diag(sStmt);
            ASSERT_EQ(sKey, i);
            // Rows 1 to 10 came with the execution, so row 11 is the first to need another reply.
            // That makes three requests in all: two answered and one out.
            if (i == 11) {
                // Row 11 took the reply sent ahead and sent the next request at once.
                EXPECT_EQ(sStmt->mSemiAsyncPrefetch->mIsPending, 1);
                waitForFetches(sBefore + 3);
            }
        }
        // The fetch after the last row must also leave no reply outstanding; the ownership goes
        // only with the close that follows.
        EXPECT_EQ(ulnFetch(sStmt), SQL_NO_DATA) << diag(sStmt);
        EXPECT_EQ(sStmt->mSemiAsyncPrefetch->mIsPending, 0);
        EXPECT_EQ(ulnCloseCursor(sStmt), SQL_SUCCESS) << diag(sStmt);
        EXPECT_EQ(mDbc->mAsyncPrefetchStmt, nullptr);
        EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
    }
    EXPECT_TRUE(mServer->faults().empty());
}

// Closing the cursor with a reply outstanding reads it and ends the prefetch; the next
// execution starts clean.
TEST_F(PrefetchSqlTest, ClosingTheCursorEndsThePrefetch)
{
    // One row has been fetched, so the reply with rows 11 to 20 is still on its way when the
    // cursor closes. Left unread, it would be taken for the answer to the second query, whose rows
    // are 46 to 50.
    asyncOn(mStmt);
    ASSERT_EQ(execDirect(mStmt, "SELECT a FROM t"), SQL_SUCCESS) << diag(mStmt);
    ASSERT_EQ(ulnFetch(mStmt), SQL_SUCCESS) << diag(mStmt);
    ASSERT_EQ(ulnCloseCursor(mStmt), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(mDbc->mAsyncPrefetchStmt, nullptr);
    EXPECT_EQ(mStmt->mSemiAsyncPrefetch->mIsPending, 0);
    ASSERT_EQ(execDirect(mStmt, "SELECT a FROM t WHERE a > 45"), SQL_SUCCESS) << diag(mStmt);
    int n = 0;
    while (ulnFetch(mStmt) == SQL_SUCCESS) {
        n++;
    }
    EXPECT_EQ(n, 5);
    EXPECT_TRUE(mServer->faults().empty());
}

// Another statement of the connection runs while a prefetched reply waits, whatever that
// reply holds (rows only, or the rows that end the result): the reply is read into its
// own statement first, and both statements get every row, in order. Prefetch rows and
// auto-tuning keep their defaults, so replies fill the server's blocks; the wide column
// makes a few hundred rows span several replies.
class PrefetchBesideTest : public SqlSessionTest {
protected:
    // Master ids run from 1 to 3000, and each has two details, ten times the id and one more:
    // master 7 owns 70 and 71.
    static constexpr int kMasters = 3000;
    // Length of the pad text. It must be even, because the SQL below makes it from kPad / 2 zero
    // bytes, each of which hex() turns into two characters: 150 bytes give 300.
    static constexpr size_t kPad = 300;

    std::string initSql() const override
    {
        // Built inside the server by a recursive query rather than by thousands of separate INSERT
        // statements. The details are derived from the masters, so the masters must be inserted
        // first.
        return "CREATE TABLE m (id INTEGER PRIMARY KEY, name VARCHAR(20), pad VARCHAR(300));"
               "CREATE TABLE d (m INTEGER, v INTEGER);"
               "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < " +
               std::to_string(kMasters) +
               ") INSERT INTO m SELECT x, 'm' || x, replace(hex(zeroblob(" + std::to_string(kPad / 2) +
               ")), '0', 'x') FROM n;"
               "INSERT INTO d SELECT id, id * 10 FROM m;"
               "INSERT INTO d SELECT id, id * 10 + 1 FROM m;";
    }

    ulnStmt *asyncStatement()
    {
        ulnStmt *sStmt = newStatement();
        // EXPECT, because the function returns a value; the statement is handed back even when the
        // attribute was refused.
        EXPECT_EQ(ulnSetStmtAttr(sStmt, ZEPHALON_PREFETCH_ASYNC, (void *)(uintptr_t)1), SQL_SUCCESS) << diag(sStmt);
        return sStmt;
    }

    int16_t execDirect(ulnStmt *aStmt, const std::string &aSql)
    {
        return ulnExecDirect(aStmt, const_cast<char *>(aSql.c_str()), SQL_NTS);
    }

    // Every row of aSql on aStmt as integers of its first column, the cursor closed after.
    std::vector<int32_t> allRows(ulnStmt *aStmt, const std::string &aSql)
    {
        std::vector<int32_t> sRows;
        int32_t sValue = 0;
        int32_t sInd = 0;
        EXPECT_EQ(execDirect(aStmt, aSql), SQL_SUCCESS) << aSql << ": " << diag(aStmt);
        // Binds column 1 to a local variable, so the statement must not be fetched after the
        // return without binding again.
        EXPECT_EQ(ulnBindCol(aStmt, 1, SQL_C_SLONG, &sValue, 4, &sInd), SQL_SUCCESS) << diag(aStmt);
        int16_t sRc = SQL_SUCCESS;
        // Anything but plain success ends the loop, and the check behind it tells the end of the
        // rows from an error or a warning.
        while ((sRc = ulnFetch(aStmt)) == SQL_SUCCESS) {
            sRows.push_back(sValue);
        }
        EXPECT_EQ(sRc, SQL_NO_DATA) << aSql << ": " << diag(aStmt);
        EXPECT_EQ(ulnCloseCursor(aStmt), SQL_SUCCESS) << diag(aStmt);
        return sRows;
    }

    // Fetches the next row of a cursor bound to aValue and checks it is aExpected.
    void expectRow(ulnStmt *aStmt, const int32_t &aValue, int32_t aExpected, const char *aWhat)
    {
        // aValue must be a reference to the bound variable: ulnFetch fills it during this call,
        // and a copy would still hold the row before. A failed ASSERT leaves only this function,
        // so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop at the first wrong row.
        ASSERT_EQ(ulnFetch(aStmt), SQL_SUCCESS) << aWhat << " row " << aExpected << ": " << diag(aStmt);
        ASSERT_EQ(aValue, aExpected) << aWhat;
    }

    // A cursor of "SELECT id, pad FROM m WHERE id <= aLast" with both columns bound.
    struct PadCursor {
        // The driver keeps the addresses of these members once they are bound, so a PadCursor must
        // stay in place for as long as its cursor is fetched.
        int32_t mId = 0, mIdInd = 0, mPadInd = 0;
        // One byte more than the text, for its terminator; without it the last x would be cut off.
        char    mPad[kPad + 1] = "";
    };
    // aReturn is the result the execution must give. A second prefetching statement on the
    // connection passes SQL_SUCCESS_WITH_INFO, as it runs synchronously with a warning.
    void openPadCursor(ulnStmt *aStmt, PadCursor *aCursor, int aLast, int16_t aReturn = SQL_SUCCESS)
    {
        ASSERT_EQ(execDirect(aStmt, "SELECT id, pad FROM m WHERE id <= " + std::to_string(aLast) + " ORDER BY id"),
                  aReturn)
            << diag(aStmt);
        ASSERT_EQ(ulnBindCol(aStmt, 1, SQL_C_SLONG, &aCursor->mId, 4, &aCursor->mIdInd), SQL_SUCCESS);
        ASSERT_EQ(ulnBindCol(aStmt, 2, SQL_C_CHAR, aCursor->mPad, sizeof(aCursor->mPad), &aCursor->mPadInd),
                  SQL_SUCCESS);
    }
    void expectPadRow(ulnStmt *aStmt, PadCursor *aCursor, int32_t aExpected, const char *aWhat)
    {
        // The fetch comes first, since it fills mPad as well; comparing the pad before it would
        // check the previous row.
        ASSERT_NO_FATAL_FAILURE(expectRow(aStmt, aCursor->mId, aExpected, aWhat));
        ASSERT_EQ(std::string(aCursor->mPad), std::string(kPad, 'x')) << aWhat << " row " << aExpected;
    }
};

// The common pattern of one query for each row of another. Every detail query may find a reply of
// the master on the link and must put it in the master's cache, so a lost, doubled or swapped
// reply shows as a wrong id, name or detail list at that master.
TEST_F(PrefetchBesideTest, AMasterDetailLoopReadsEveryMasterAndEveryDetail)
{
    ulnStmt *sMaster = asyncStatement();
    ulnStmt *sDetail = newStatement();
    int32_t  sId = 0;
    char     sName[21] = "";
    int32_t  sInd = 0;
    int32_t  sNameInd = 0;
    ASSERT_EQ(execDirect(sMaster, "SELECT id, name FROM m ORDER BY id"), SQL_SUCCESS) << diag(sMaster);
    ASSERT_EQ(mDbc->mAsyncPrefetchStmt, sMaster);
    ASSERT_EQ(ulnBindCol(sMaster, 1, SQL_C_SLONG, &sId, 4, &sInd), SQL_SUCCESS);
    ASSERT_EQ(ulnBindCol(sMaster, 2, SQL_C_CHAR, sName, sizeof(sName), &sNameInd), SQL_SUCCESS);
    for (int i = 1; i <= kMasters; i++) {
        ASSERT_NO_FATAL_FAILURE(expectRow(sMaster, sId, i, "master"));
        ASSERT_EQ(std::string(sName), "m" + std::to_string(i));
        ASSERT_EQ(allRows(sDetail, "SELECT v FROM d WHERE m = " + std::to_string(i) + " ORDER BY v"),
                  (std::vector<int32_t>{i * 10, i * 10 + 1}))
            << "master " << i;
    }
    EXPECT_EQ(ulnFetch(sMaster), SQL_NO_DATA) << diag(sMaster);
    EXPECT_TRUE(mServer->faults().empty());
}

// With 10 and 7 rows a reply, the two cursors' refills fall together only every 70 rows, so over
// 1500 rows the second cursor's requests meet the first at ever different points. Auto-tuning is
// off for the first, since it would change the 10.
TEST_F(PrefetchBesideTest, TwoCursorsReadInTurnsEachGetEveryRow)
{
    // Ten rows a reply for the cursor that prefetches, seven for the other: the other's
    // requests meet the replies sent ahead at every point, the one ending the result too.
    ulnStmt  *sFirst = asyncStatement();
    ulnStmt  *sSecond = asyncStatement();  // runs synchronously: the first owns the prefetch
    ASSERT_EQ(ulnSetStmtAttr(sFirst, ZEPHALON_PREFETCH_ROWS, (void *)(uintptr_t)10), SQL_SUCCESS);
    ASSERT_EQ(ulnSetStmtAttr(sFirst, ZEPHALON_PREFETCH_AUTO_TUNING, (void *)(uintptr_t)0), SQL_SUCCESS);
    ASSERT_EQ(ulnSetStmtAttr(sSecond, ZEPHALON_PREFETCH_ROWS, (void *)(uintptr_t)7), SQL_SUCCESS);
    PadCursor sA, sB;
    ASSERT_NO_FATAL_FAILURE(openPadCursor(sFirst, &sA, 1500));
    ASSERT_NO_FATAL_FAILURE(openPadCursor(sSecond, &sB, 1500, SQL_SUCCESS_WITH_INFO));
    for (int i = 1; i <= 1500; i++) {
        ASSERT_NO_FATAL_FAILURE(expectPadRow(sFirst, &sA, i, "first"));
        ASSERT_NO_FATAL_FAILURE(expectPadRow(sSecond, &sB, i, "second"));
    }
    EXPECT_EQ(ulnFetch(sFirst), SQL_NO_DATA) << diag(sFirst);
    EXPECT_EQ(ulnFetch(sSecond), SQL_NO_DATA) << diag(sSecond);
    EXPECT_TRUE(mServer->faults().empty());
}

// The other query runs after every single row, before and after each refill of the cursor. Its own
// answer is checked each time, so a mix-up shows on whichever side it happens.
TEST_F(PrefetchBesideTest, AQueryAfterEveryFetchLeavesTheCursorWhole)
{
    ulnStmt  *sCursor = asyncStatement();
    ulnStmt  *sOther = newStatement();
    PadCursor sRows;
    ASSERT_NO_FATAL_FAILURE(openPadCursor(sCursor, &sRows, 200));
    for (int i = 1; i <= 200; i++) {
        ASSERT_NO_FATAL_FAILURE(expectPadRow(sCursor, &sRows, i, "cursor"));
        ASSERT_EQ(allRows(sOther, "SELECT COUNT(*) FROM m"), (std::vector<int32_t>{kMasters})) << "after row " << i;
    }
    EXPECT_EQ(ulnFetch(sCursor), SQL_NO_DATA) << diag(sCursor);
    EXPECT_TRUE(mServer->faults().empty());
}


// SQLMoreResults on a cursor whose next rows are already asked for: the reply sent ahead,
// rows of the set being left, is read into the cache first, and the next set opens whole.
// Prefetch sizes below the set's rows, and the tuned default, each leaving a set after
// none, one or many of its rows; the connection serves the next query afterwards.
TEST_F(PrefetchBesideTest, MoreResultsAfterAPartlyReadSetOpensTheNextWhole)
{
    struct Case {
        uint32_t mPrefetchRows;  // 0: the default rows, auto-tuned
        int      mFirstRows;     // rows of the first set
        int      mRead;          // of them read before SQLMoreResults
    };
    // The cases leave the first set at different points: before any row, after one row, on a
    // boundary of the prefetch size with one row left (49 = 7 * 7), and with all rows read but the
    // end not yet reported. The 3000-row sets take several replies, with tuned and with fixed
    // sizes.
    const Case kCases[] = {{10, 50, 20}, {10, 50, 1}, {10, 50, 0}, {1, 50, 1}, {7, 50, 49},
                           {10, 50, 50}, {0, 3000, 1000}, {0, 3000, 1}, {100, 3000, 1000}};
    for (const Case &c : kCases) {
        SCOPED_TRACE("prefetch " + std::to_string(c.mPrefetchRows) + ", " + std::to_string(c.mRead) + " of " +
                     std::to_string(c.mFirstRows));
        ulnStmt *sStmt = asyncStatement();
        if (c.mPrefetchRows != 0) {
            ASSERT_EQ(ulnSetStmtAttr(sStmt, ZEPHALON_PREFETCH_ROWS, (void *)(uintptr_t)c.mPrefetchRows), SQL_SUCCESS);
            ASSERT_EQ(ulnSetStmtAttr(sStmt, ZEPHALON_PREFETCH_AUTO_TUNING, (void *)(uintptr_t)0), SQL_SUCCESS);
        }
        std::string sSql = "SELECT id FROM m WHERE id <= " + std::to_string(c.mFirstRows) +
                           " ORDER BY id; SELECT v FROM d WHERE m <= 40 ORDER BY v;"
                           " SELECT id FROM m WHERE id > 2900 ORDER BY id";
        ASSERT_EQ(execDirect(sStmt, sSql), SQL_SUCCESS) << diag(sStmt);
        ASSERT_EQ(mDbc->mAsyncPrefetchStmt, sStmt);
        int32_t sValue = 0;
        int32_t sInd = 0;
        // Bound once for all three sets: each has a single integer column, and the binding is
        // expected to outlast SQLMoreResults.
        ASSERT_EQ(ulnBindCol(sStmt, 1, SQL_C_SLONG, &sValue, 4, &sInd), SQL_SUCCESS);
        for (int i = 1; i <= c.mRead; i++) {
            ASSERT_NO_FATAL_FAILURE(expectRow(sStmt, sValue, i, "first set"));
        }
        ASSERT_EQ(ulnMoreResults(sStmt), SQL_SUCCESS) << diag(sStmt);
        // The second set whole, then the third after a few rows of the second.
        for (int m = 1; m <= 40; m++) {
            // The 40 masters give 80 rows in the order 10, 11, 20, 21 up to 400, 401. A row left
            // over from the first set would be a plain id and break this sequence at once.
            ASSERT_NO_FATAL_FAILURE(expectRow(sStmt, sValue, m * 10, "second set"));
            ASSERT_NO_FATAL_FAILURE(expectRow(sStmt, sValue, m * 10 + 1, "second set"));
        }
        ASSERT_EQ(ulnFetch(sStmt), SQL_NO_DATA) << diag(sStmt);
        ASSERT_EQ(ulnMoreResults(sStmt), SQL_SUCCESS) << diag(sStmt);
        for (int i = 2901; i <= kMasters; i++) {
            ASSERT_NO_FATAL_FAILURE(expectRow(sStmt, sValue, i, "third set"));
        }
        EXPECT_EQ(ulnFetch(sStmt), SQL_NO_DATA) << diag(sStmt);
        EXPECT_EQ(ulnMoreResults(sStmt), SQL_NO_DATA) << diag(sStmt);
        EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
        EXPECT_EQ(mDbc->mAsyncPrefetchStmt, nullptr);
        // Run on another statement after the free, so a reply left on the link would be read as
        // this query's answer.
        ASSERT_EQ(allRows(mStmt, "SELECT COUNT(*) FROM m"), (std::vector<int32_t>{kMasters}));
    }
    EXPECT_TRUE(mServer->faults().empty());
}

// The same with the sets left after a few rows each, and another statement's query run
// between the sets: the reply sent ahead goes into its own statement whichever call reads.
TEST_F(PrefetchBesideTest, MoreResultsBesideAnotherStatementsQueries)
{
    ulnStmt *sStmt = asyncStatement();
    ASSERT_EQ(ulnSetStmtAttr(sStmt, ZEPHALON_PREFETCH_ROWS, (void *)(uintptr_t)10), SQL_SUCCESS);
    ASSERT_EQ(ulnSetStmtAttr(sStmt, ZEPHALON_PREFETCH_AUTO_TUNING, (void *)(uintptr_t)0), SQL_SUCCESS);
    ulnStmt *sOther = newStatement();
    ASSERT_EQ(execDirect(sStmt, "SELECT id FROM m WHERE id <= 50 ORDER BY id; SELECT id FROM m WHERE id > 100 "
                                "AND id <= 150 ORDER BY id; SELECT id FROM m WHERE id > 200 AND id <= 250 ORDER BY id"),
              SQL_SUCCESS)
        << diag(sStmt);
    int32_t sValue = 0;
    int32_t sInd = 0;
    ASSERT_EQ(ulnBindCol(sStmt, 1, SQL_C_SLONG, &sValue, 4, &sInd), SQL_SUCCESS);
    for (int sSet = 0; sSet < 3; sSet++) {
        SCOPED_TRACE("set " + std::to_string(sSet + 1));
        // Row 11 has taken the second reply and asked for rows 21 to 30, so at row 15 a request is
        // out when the other statement's query runs.
        for (int i = 1; i <= 15; i++) {
            ASSERT_NO_FATAL_FAILURE(expectRow(sStmt, sValue, sSet * 100 + i, "cursor"));
        }
        ASSERT_EQ(allRows(sOther, "SELECT COUNT(*) FROM d"), (std::vector<int32_t>{2 * kMasters}));
        // Goes on to row 31, one past a multiple of ten. That row needs a refill, which sends the
        // next request, so a reply is outstanding when the set is left.
        for (int i = 16; i <= 31; i++) {
            ASSERT_NO_FATAL_FAILURE(expectRow(sStmt, sValue, sSet * 100 + i, "cursor"));
        }
        ASSERT_EQ(sStmt->mSemiAsyncPrefetch->mIsPending, 1);
        // The third call finds no further set, but it still has to read the outstanding reply.
        ASSERT_EQ(ulnMoreResults(sStmt), sSet < 2 ? SQL_SUCCESS : SQL_NO_DATA) << diag(sStmt);
    }
    // Past the last set the reply sent ahead has been read and the prefetch ended: the
    // statement runs again and prefetches again.
    EXPECT_EQ(sStmt->mSemiAsyncPrefetch->mIsPending, 0);
    EXPECT_EQ(mDbc->mAsyncPrefetchStmt, nullptr);
    ASSERT_EQ(allRows(sStmt, "SELECT id FROM m WHERE id > 2990 ORDER BY id"),
              (std::vector<int32_t>{2991, 2992, 2993, 2994, 2995, 2996, 2997, 2998, 2999, 3000}));
    ASSERT_EQ(allRows(sOther, "SELECT COUNT(*) FROM m"), (std::vector<int32_t>{kMasters}));
    EXPECT_TRUE(mServer->faults().empty());
}

// An atomic array run directly beside a cursor whose next rows are already asked for:
// its prepare is answered before its rows go, in an exchange of its own that meets the
// reply sent ahead; a failing array stores nothing, a whole one every row, and the cursor
// reads every row.
TEST_F(PrefetchBesideTest, AnAtomicArrayBesideAPrefetchingCursorLeavesItWhole)
{
    ulnStmt *sCursor = asyncStatement();
    ASSERT_EQ(ulnSetStmtAttr(sCursor, ZEPHALON_PREFETCH_ROWS, (void *)(uintptr_t)10), SQL_SUCCESS);
    ASSERT_EQ(ulnSetStmtAttr(sCursor, ZEPHALON_PREFETCH_AUTO_TUNING, (void *)(uintptr_t)0), SQL_SUCCESS);
    ulnStmt *sArray = newStatement();
    ulnStmt *sCount = newStatement();
    int32_t  sKeys[3] = {0, 0, 0};
    char     sNames[3][8] = {"a", "b", "c"};
    int32_t  sLengths[3] = {SQL_NTS, SQL_NTS, SQL_NTS};
    // 9 differs from both codes expected below, so an entry the driver did not write would be
    // noticed.
    uint16_t sStatus[3] = {9, 9, 9};
    ASSERT_EQ(ulnSetStmtAttr(sArray, SQL_ATTR_ATOMIC_ARRAY, (void *)(uintptr_t)1), SQL_SUCCESS);
    ASSERT_EQ(ulnSetStmtAttr(sArray, SQL_ATTR_PARAMSET_SIZE, (void *)(uintptr_t)3), SQL_SUCCESS);
    // The parameters are bound by column: the value for row n lies n times the given length into
    // the array, 4 bytes for the keys and 8 for the names.
    ASSERT_EQ(ulnBindParameter(sArray, 1, nullptr, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, sKeys, 4, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(ulnBindParameter(sArray, 2, nullptr, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 7, 0, sNames, 8,
                               sLengths),
              SQL_SUCCESS);
    ulnStmtSetAttrParamStatusPtr(sArray, sStatus);
    int32_t sValue = 0;
    int32_t sInd = 0;
    ASSERT_EQ(execDirect(sCursor, "SELECT id FROM m WHERE id <= 200 ORDER BY id"), SQL_SUCCESS) << diag(sCursor);
    ASSERT_EQ(mDbc->mAsyncPrefetchStmt, sCursor);
    ASSERT_EQ(ulnBindCol(sCursor, 1, SQL_C_SLONG, &sValue, 4, &sInd), SQL_SUCCESS);
    for (int i = 1; i <= 200; i++) {
        ASSERT_NO_FATAL_FAILURE(expectRow(sCursor, sValue, i, "cursor"));
        // Every 15 rows gives 13 rounds, at rows 15 to 195, some in the middle of a ten-row reply
        // and some at its end. The arrays insert only ids above 10000, so the cursor's range up to
        // 200 stays as it was.
        if (i % 15 != 0) {
            continue;
        }
        SCOPED_TRACE("after row " + std::to_string(i));
        // Row 2's key is in the table: nothing of the array stays.
        sKeys[0] = 10000 + i, sKeys[1] = i, sKeys[2] = 20000 + i;
        ASSERT_EQ(execDirect(sArray, "INSERT INTO m (id, name) VALUES (?, ?)"), SQL_ERROR);
        EXPECT_EQ(diag(sArray).substr(0, 6), "23000 ") << diag(sArray);
        // Only the row that clashed is marked as an error. Its neighbours count as unused, not as
        // stored, because the array stands or falls as a whole.
        EXPECT_EQ(std::vector<uint16_t>(sStatus, sStatus + 3),
                  (std::vector<uint16_t>{SQL_PARAM_UNUSED, SQL_PARAM_ERROR, SQL_PARAM_UNUSED}));
        // Only the clashing key changes. At row 15 the keys become 10015, 15015 and 20015, and the
        // outer two can be inserted only if the failed array left nothing behind.
        sKeys[1] = 15000 + i;
        ASSERT_EQ(execDirect(sArray, "INSERT INTO m (id, name) VALUES (?, ?)"), SQL_SUCCESS) << diag(sArray);
        // Three rows stay for each round, so 3 after row 15 and 6 after row 30. The bound of 5000
        // leaves out the 3000 masters.
        ASSERT_EQ(allRows(sCount, "SELECT COUNT(*) FROM m WHERE id > 5000"),
                  (std::vector<int32_t>{3 * (i / 15)}));
    }
    EXPECT_EQ(ulnFetch(sCursor), SQL_NO_DATA) << diag(sCursor);
    EXPECT_TRUE(mServer->faults().empty());
}

}  // namespace
}  // namespace zeph::test
