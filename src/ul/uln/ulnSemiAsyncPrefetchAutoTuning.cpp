// Auto-tuning of semi-asynchronous prefetch: one pass per reply measures d (how long the
// application took to need the next rows), f (how long the reply took to arrive) and r
// (how long the socket has idled since), runs the state's rules to predict the rows of
// the next request, clamps the prediction by the attributes and sizes the socket receive
// buffer for one batch.
#include "ul/uln/ulnSemiAsyncPrefetch.h"

#include "core/vqe/vqe.h"
#include "ul/uln/ulnCache.h"
#include "ul/uln/ulnCursor.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnObject.h"

#include <netinet/tcp.h>

#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

// The largest uint32_t, which a double holds exactly, so a value not above it can be cast back
// without leaving the type's range.
constexpr double kMaxRows = 4294967295.0;

ulnSemiAsyncPrefetch *prefetchOf(ulnFnContext *aFnContext) { return aFnContext->mHandle.mStmt->mSemiAsyncPrefetch; }

uint32_t cachedRows(ulnStmt *aStmt) { return aStmt->mCache != nullptr ? ulnCacheGetRowCount(aStmt->mCache) : 0; }

// A row count from a double: 1 below 1, the largest u32 above it, else truncated.
uint32_t rowsOf(double aRows)
{
    // Written as a negation so that a NaN also gives 1; casting a NaN to an integer is undefined.
    if (!(aRows >= 1.0)) {
        return 1;
    }
    if (aRows > kMaxRows) {
        return UINT32_MAX;
    }
    return (uint32_t)aRows;
}

// -1: the reply was still arriving (the network is the bottleneck); 1: the socket idled,
// the reply came early; 0 otherwise.
int32_t directionOf(const ulnSemiAsyncPrefetch *aPrefetch)
{
    if (aPrefetch->mIdleTime == 0) {
        return -1;
    }
    // The previous state decides, because ulnFetchAutoTuningStateFuncTuning has already set mState
    // back to T when it measures.
    uint32_t sIdle = aPrefetch->mPrevState == ULN_AUTO_TUNING_STATE_OPTIMAL ? ULN_AUTO_TUNING_IDLE_MS_OPTIMAL
                                                                            : ULN_AUTO_TUNING_IDLE_MS;
    return aPrefetch->mIdleTime > sIdle ? 1 : 0;
}

int32_t measure(ulnSemiAsyncPrefetch *aPrefetch)
{
    if (ulnFetchAutoTuningMeasureNetworkIdleTime(aPrefetch) != 0) {
        return -1;
    }
    aPrefetch->mDirection = directionOf(aPrefetch);
    return 0;
}

void flooded(ulnFnContext *aFnContext, ulnSemiAsyncPrefetch *aPrefetch)
{
    (void)aFnContext;
    // F lasts: ulnFetchAutoTuningStateFuncFlooded repeats the stable rows on each pass and leaves
    // the state alone, so it takes a skip, an end or an error to get out of it.
    aPrefetch->mState = ULN_AUTO_TUNING_STATE_FLOODED;
    aPrefetch->mFloodedCount = 0;
    aPrefetch->mPredictedRows = aPrefetch->mStableRows;
}

// Direction 1: the reply came early. Two passes with different row counts give two
// lines, the network's time per row and the application's; where they cross is the
// batch whose delivery matches its use. Without two such passes, or when a divisor is
// 0, the prediction shrinks by the share of d the socket idled; with d = 0 it stays.
void predictEarlyReply(ulnSemiAsyncPrefetch *aPrefetch)
{
    const double d = (double)aPrefetch->mAppLoadTime;
    const double r = (double)aPrefetch->mIdleTime;
    const double n1 = (double)aPrefetch->mPrevFetchedRows;
    const double n2 = (double)aPrefetch->mFetchedRows;
    aPrefetch->mState = ULN_AUTO_TUNING_STATE_TUNING;
    // mPrevFetchedRows is 0 when there is no previous pass to compare with, and equal counts would
    // make n1 - n2 zero.
    if (aPrefetch->mPrevFetchedRows != 0 && aPrefetch->mFetchedRows != aPrefetch->mPrevFetchedRows) {
        if (aPrefetch->mConsumedRows == 0) {
            return;  // no rows consumed: nothing to divide by
        }
        const double F1 = (double)aPrefetch->mPrevPrefetchTime;
        const double F2 = (double)aPrefetch->mPrefetchTime;
        // mSockReadTime is the elapsed time less d, so E is the whole time since the request.
        const double E = (double)aPrefetch->mSockReadTime + d;
        const double c = (double)aPrefetch->mConsumedRows;
        // u is the network's slope through (n1, F1) and (n2, F2); v is the application's through
        // (n1, E) and (n2, w), where w is E scaled from c to n2 rows. With n1 = 100, n2 = 200, F1
        // = 30, F2 = 80, E = 100 and c = 50: u = 0.5, w = 400, v = 3 and x = -180 / -2.5 = 72
        // rows.
        const double u = (F1 - F2) / (n1 - n2);
        const double w = std::trunc((E / c) * n2);
        const double v = (E - w) / (n1 - n2);
        // Nearly parallel lines have no usable crossing and would divide by a value near 0; they
        // fall through to the proportional shrink below.
        if (std::fabs(u - v) > ULN_AUTO_TUNING_EPSILON) {
            const double x = (E - v * n1 - (F1 - u * n1)) / (u - v);
            // A crossing outside the range, negative ones included, also falls through, which
            // keeps the cast defined.
            if (x >= 1.0 && x <= kMaxRows) {
                aPrefetch->mPredictedRows = (uint32_t)x;
                return;
            }
        }
    }
    if (aPrefetch->mAppLoadTime == 0) {
        return;  // d = 0: nothing to divide by
    }
    // With d = 40, r = 10 and 100 current rows this gives 30 / 40 * 100 = 75. Once r reaches d the
    // result is 0 or less, and rowsOf turns it into 1.
    aPrefetch->mPredictedRows = rowsOf((d - r) / d * (double)aPrefetch->mCurrentRows);
}

// Forgets the measurements, counters and previous pass (the prediction and the stable
// rows stay): the next pass starts over in T.
void resetPasses(ulnSemiAsyncPrefetch *aPrefetch)
{
    aPrefetch->mMeasureTime = 0;
    aPrefetch->mElapsedTime = 0;
    aPrefetch->mAppLoadTime = 0;
    aPrefetch->mPrefetchTime = 0;
    aPrefetch->mLoadRatio = 0;
    aPrefetch->mDirection = ULN_AUTO_TUNING_DIRECTION_NONE;
    aPrefetch->mConsumedRows = 0;
    aPrefetch->mIdleTime = 0;
    aPrefetch->mSockReadTime = 0;
    aPrefetch->mFloodedCount = 0;
    aPrefetch->mSameCount = 0;
    aPrefetch->mTransientCount = 0;
    aPrefetch->mCurrentRows = 0;
    aPrefetch->mRowsAtRequest = 0;
    aPrefetch->mPrevFetchedRows = 0;
    aPrefetch->mPrevAppLoadTime = 0;
    aPrefetch->mPrevPrefetchTime = 0;
    aPrefetch->mPrevIdleTime = 0;
    aPrefetch->mPrevSockReadTime = 0;
    aPrefetch->mPrevDirection = ULN_AUTO_TUNING_DIRECTION_NONE;
    aPrefetch->mPrevState = ULN_AUTO_TUNING_STATE_TUNING;
    aPrefetch->mState = ULN_AUTO_TUNING_STATE_TUNING;
}

// Sizes the receive buffer for the prediction when the connection has no block ratio
// of its own.
int32_t tuneSockRcvBuf(ulnFnContext *aFnContext, ulnStmt *aStmt, ulnSemiAsyncPrefetch *aPrefetch)
{
    ulnDbc *sDbc = aStmt->mParentDbc;
    if (sDbc->mSockRcvBufBlockRatio != 0) {
        return 0;
    }
    uint32_t sRowSize = aStmt->mCache != nullptr ? aStmt->mCache->mSingleRowSize : 0;
    uint32_t sSize = ulnFetchAutoTuningCalcSockRcvBufSize(aPrefetch->mPredictedRows, sRowSize);
    if (sSize == aPrefetch->mSockRcvBufSize) {
        return 0;
    }
    if (ulnSemiAsyncPrefetchGetOps()->mSetRcvBufSize(sDbc, (int32_t)sSize) != 0) {
        return -1;
    }
    ulnTraceLogPrefetchAsyncStat(aFnContext, "auto-tuning : socket receive buffer change = %d", (int)sSize);
    // Recorded only after the call succeeded; the flag is what makes ulnFetchEndAutoTuning restore
    // the buffer.
    aPrefetch->mSockRcvBufSize = sSize;
    aPrefetch->mIsSockRcvBufTuned = 1;
    return 0;
}

}  // namespace

uint32_t ulnFetchAutoTuningCalcSockRcvBufSize(uint32_t aRows, uint32_t aRowSize)
{
    const double sRows = (double)aRows;
    double       sBlocks = 1.0;
    if (aRowSize != 0) {
        // If 10 rows fit in a block, 25 rows take floor(2.5) + 1 = 3 blocks. For a row of one and
        // a half blocks the quotient is 0, and 3 such rows count as 3 * 2 + 1 = 7 blocks.
        uint32_t sRowsPerBlock = ULN_AUTO_TUNING_BLOCK_SIZE / aRowSize;
        // A row longer than a block spreads over blocks of its own.
        sBlocks = sRowsPerBlock != 0 ? std::floor(sRows / sRowsPerBlock) + 1.0
                                     : sRows * std::ceil((double)aRowSize / ULN_AUTO_TUNING_BLOCK_SIZE) + 1.0;
    }
    double sSize = std::trunc(sRows * ((double)aRowSize + ULN_AUTO_TUNING_ROW_OVERHEAD) +
                              sBlocks * ULN_AUTO_TUNING_BLOCK_HEADER_SIZE);
    sSize = std::ceil(sSize / ULN_AUTO_TUNING_BLOCK_SIZE) * ULN_AUTO_TUNING_BLOCK_SIZE;
    // The link takes a signed 32-bit size: the largest whole number of blocks it holds.
    const double sMax = std::floor((double)INT32_MAX / ULN_AUTO_TUNING_BLOCK_SIZE) * ULN_AUTO_TUNING_BLOCK_SIZE;
    if (sSize > sMax) {
        sSize = sMax;
    }
    if (sSize < ULN_AUTO_TUNING_RCVBUF_MIN) {
        sSize = ULN_AUTO_TUNING_RCVBUF_MIN;
    }
    return (uint32_t)sSize;
}

uint32_t ulnFetchAutoTuningClampRows(uint32_t aRows, uint32_t aMin, uint32_t aMax, uint32_t aRowsetSize)
{
    // The order sets the priority: the maximum beats the minimum, and the rowset size beats both.
    // For 50 rows, a minimum of 10, a maximum of 40 and a rowset of 100, the steps give 50, 40 and
    // 100.
    uint32_t sRows = aRows < aMin ? aMin : aRows;
    sRows = sRows > aMax ? aMax : sRows;
    return sRows < aRowsetSize ? aRowsetSize : sRows;
}

int32_t ulnSemiAsyncPrefetchReadIdleTime(ulnSemiAsyncPrefetch *aPrefetch, uint32_t *aIdleMs)
{
    if (ulnSemiAsyncPrefetchGetOps()->mReadTcpInfo(aPrefetch->mStmt->mParentDbc, aPrefetch->mTcpInfo,
                                                   sizeof(aPrefetch->mTcpInfo)) != 0) {
        return -1;
    }
    // tcpi_last_data_recv counts the milliseconds since data last arrived on the socket. Copying
    // the bytes avoids an unaligned read from the buffer.
    memcpy(aIdleMs, aPrefetch->mTcpInfo + offsetof(struct tcp_info, tcpi_last_data_recv), sizeof(*aIdleMs));
    return 0;
}

int32_t ulnFetchAutoTuningMeasureNetworkIdleTime(ulnSemiAsyncPrefetch *aPrefetch)
{
    // Needs mRequestTime from the end of the previous pass and mAppLoadTime from
    // ulnFetchAutoTuningBeforeReceive. For 100 ms since the request, r = 20 and d = 40, it yields
    // f = 80, d/f = 0.5 and k = 60. A failed read leaves these measurements as they were.
    uint32_t sIdle = 0;
    if (ulnSemiAsyncPrefetchReadIdleTime(aPrefetch, &sIdle) != 0) {
        return -1;
    }
    int64_t sNow = ulnSemiAsyncPrefetchGetOps()->mNowUsec();
    aPrefetch->mIdleTime = sIdle;
    aPrefetch->mMeasureTime = sNow;
    aPrefetch->mElapsedTime = (sNow - aPrefetch->mRequestTime) / 1000;
    // An idle time as long as the elapsed time means that no data was seen since the request, so
    // there is no f to divide by.
    if ((int64_t)sIdle < aPrefetch->mElapsedTime) {
        aPrefetch->mPrefetchTime = aPrefetch->mElapsedTime - (int64_t)sIdle;
        aPrefetch->mLoadRatio = (double)aPrefetch->mAppLoadTime / (double)aPrefetch->mPrefetchTime;
    } else {
        aPrefetch->mPrefetchTime = 0;
        aPrefetch->mLoadRatio = 0;
    }
    aPrefetch->mSockReadTime = aPrefetch->mElapsedTime - aPrefetch->mAppLoadTime;
    return 0;
}

/* ---- state functions ---- */

int32_t ulnFetchAutoTuningStateFuncInit(ulnFnContext *aFnContext)
{
    ulnStmt              *sStmt = aFnContext->mHandle.mStmt;
    ulnSemiAsyncPrefetch *sPrefetch = prefetchOf(aFnContext);
    // The attribute wins when it is not 0; otherwise the start value is computed from the cache
    // and the cursor. Either one replaces the fetched rows that ulnFetchAutoTuning put in, and
    // this pass measures nothing.
    if (sStmt->mAttrPrefetchAutoTuningInit != 0) {
        sPrefetch->mPredictedRows = sStmt->mAttrPrefetchAutoTuningInit;
    } else {
        ulnFetchCalcPrefetchRowsAsync(sStmt->mCache, &sStmt->mCursor, &sPrefetch->mPredictedRows);
    }
    sPrefetch->mState = ULN_AUTO_TUNING_STATE_TUNING;
    return 0;
}

// Works in three stages: the load ratio picks T, S or F, the direction then adjusts the
// prediction, and a prediction that stays put for enough passes turns the state into O. The later
// stages depend on what the earlier ones left in mState.
int32_t ulnFetchAutoTuningStateFuncTuning(ulnFnContext *aFnContext)
{
    ulnStmt              *sStmt = aFnContext->mHandle.mStmt;
    ulnSemiAsyncPrefetch *sPrefetch = prefetchOf(aFnContext);

    sPrefetch->mState = ULN_AUTO_TUNING_STATE_TUNING;
    if (measure(sPrefetch) != 0) {
        return -1;
    }
    // Set by a growth step or by a reset: this pass only measures and leaves the prediction and
    // the counters alone, and ulnFetchAutoTuning then stores its figures as the previous pass.
    if (sPrefetch->mKeep == 1) {
        sPrefetch->mKeep = 0;
        ulnTraceLogPrefetchAsyncStat(aFnContext, "auto-tuning : keep");
        return 0;
    }

    // Does the application wait for the network?
    if (sPrefetch->mPrefetchTime <= ULN_AUTO_TUNING_FLOOD_MIN_PREFETCH_MS) {
        sPrefetch->mFloodedCount = 0;
    } else if (sPrefetch->mLoadRatio < ULN_AUTO_TUNING_LOAD_RATIO_STABLE) {
        // The first low ratio keeps the current rows as the last stable count. Later ones count
        // only at a different row count: low at 100 rows gives 1, low again at 100 stays at 1, low
        // at 150 gives 2.
        if (sPrefetch->mFloodedCount == 0) {
            sPrefetch->mStableRows = sPrefetch->mCurrentRows;
            sPrefetch->mFloodedCount = 1;
        } else if (sPrefetch->mStableRows != sPrefetch->mCurrentRows) {
            sPrefetch->mFloodedCount++;
        }
        ulnTraceLogPrefetchAsyncStat(aFnContext, "auto-tuning : flooded #%d (last stable prefetch rows = %d)",
                                     (int)sPrefetch->mFloodedCount, (int)sPrefetch->mStableRows);
        if (sPrefetch->mFloodedCount > ULN_AUTO_TUNING_FLOODED_COUNT_MAX) {
            ulnTraceLogPrefetchAsyncStat(aFnContext, "auto-tuning : FLOODED");
            flooded(aFnContext, sPrefetch);
            return 0;
        }
    } else {
        // S holds back the growth step below, which runs only in T.
        sPrefetch->mState = ULN_AUTO_TUNING_STATE_STABLE;
        sPrefetch->mStableRows = sPrefetch->mCurrentRows;
        if (sPrefetch->mFloodedCount > 0) {
            sPrefetch->mFloodedCount--;
        }
    }

    // Applies whatever the ratio said: the number of fetched bytes alone can lead to F.
    // mStableRows may still be 0 here, and ulnFetchAutoTuning passes a prediction of 0 on
    // unclamped.
    if (sStmt->mFetchedBytes > ULN_AUTO_TUNING_FLOODED_BYTES) {
        ulnTraceLogPrefetchAsyncStat(aFnContext, "auto-tuning : FLOODED (%llu bytes)",
                                     (unsigned long long)sStmt->mFetchedBytes);
        flooded(aFnContext, sPrefetch);
        return 0;
    }

    switch (sPrefetch->mDirection) {
    case -1:
        if (sPrefetch->mPrevDirection != -1) {
            sPrefetch->mTransientCount = 0;
        }
        // Up to ULN_AUTO_TUNING_TRANSIENT_COUNT_MAX + 1 such passes in a row leave an optimal
        // prediction alone. mSameCount keeps rising meanwhile, so the state ends as O again and
        // the tolerance carries over to the next pass.
        if (sPrefetch->mPrevState == ULN_AUTO_TUNING_STATE_OPTIMAL &&
            sPrefetch->mTransientCount <= ULN_AUTO_TUNING_TRANSIENT_COUNT_MAX) {
            sPrefetch->mTransientCount++;
            ulnTraceLogPrefetchAsyncStat(aFnContext, "auto-tuning : transient local error (r = 0) on optimal");
        } else {
            if (sPrefetch->mState == ULN_AUTO_TUNING_STATE_TUNING) {
                uint32_t sRows = rowsOf((double)sPrefetch->mCurrentRows * ULN_AUTO_TUNING_GROWTH);
                // Truncation can swallow the growth: 1 row times a factor below 2 gives 1 again,
                // so one row is added. At UINT32_MAX that addition would wrap to 0.
                if (sRows == sPrefetch->mCurrentRows && sRows != UINT32_MAX) {
                    sRows++;
                }
                sPrefetch->mPredictedRows = sRows;
                if (sPrefetch->mAppLoadTime > 0 && sPrefetch->mPrefetchTime > 0) {
                    sPrefetch->mKeep = 1;
                }
            }
            sPrefetch->mTransientCount = 0;
        }
        break;
    case 1:
        predictEarlyReply(sPrefetch);
        break;
    default:
        // Direction 0: the socket idled, but not beyond the limit, so the row count is kept and
        // the pass counts as stable even after a low ratio.
        sPrefetch->mState = ULN_AUTO_TUNING_STATE_STABLE;
        break;
    }

    // Compared before ulnFetchAutoTuning clamps the prediction, so a growth that the maximum cuts
    // back still clears the count.
    if (sPrefetch->mCurrentRows == sPrefetch->mPredictedRows) {
        sPrefetch->mSameCount++;
        if (sPrefetch->mSameCount > ULN_AUTO_TUNING_SAME_COUNT_MAX) {
            sPrefetch->mState = ULN_AUTO_TUNING_STATE_OPTIMAL;
        }
    } else {
        sPrefetch->mSameCount = 0;
    }
    return 0;
}

int32_t ulnFetchAutoTuningStateFuncFlooded(ulnFnContext *aFnContext)
{
    ulnSemiAsyncPrefetch *sPrefetch = prefetchOf(aFnContext);
    if (measure(sPrefetch) != 0) {
        return -1;
    }
    sPrefetch->mSameCount = 0;
    sPrefetch->mPredictedRows = sPrefetch->mStableRows;
    return 0;
}

int32_t ulnFetchAutoTuningStateFuncReset(ulnFnContext *aFnContext)
{
    ulnSemiAsyncPrefetch *sPrefetch = prefetchOf(aFnContext);
    resetPasses(sPrefetch);
    // Makes the next pass, which runs in T, only measure, because the reset wiped the figures that
    // tuning compares with.
    sPrefetch->mKeep = 1;
    return 0;
}

int32_t ulnFetchAutoTuningStateFuncAssert(ulnFnContext *aFnContext)
{
    (void)aFnContext;
    // No pass runs in X: auto-tuning does not apply there.
    VQE_ASSERT(0);
    return -1;
}

int32_t ulnFetchAutoTuningStateFuncEnd(ulnFnContext *aFnContext)
{
    ulnSemiAsyncPrefetch *sPrefetch = prefetchOf(aFnContext);
    // A pass that runs in E restarts the tuning: the state becomes T and, unlike after a reset,
    // the stable rows are dropped and the next pass tunes at once.
    resetPasses(sPrefetch);
    sPrefetch->mKeep = 0;
    sPrefetch->mStableRows = 0;
    return 0;
}

/* ---- a pass ---- */

int32_t ulnFetchAutoTuning(ulnFnContext *aFnContext, uint32_t aFetchedRows, uint32_t *aRows)
{
    // Order for each reply: ulnFetchAutoTuningBeforeReceive sets d and the consumed rows before
    // the receive, this pass follows, and the next request uses *aRows. On failure *aRows is not
    // written.
    ulnStmt              *sStmt = aFnContext->mHandle.mStmt;
    ulnSemiAsyncPrefetch *sPrefetch = prefetchOf(aFnContext);

    // With no current row count, the fetched rows become both current and predicted, so the state
    // function starts with the two equal.
    if (sPrefetch->mCurrentRows == 0) {
        sPrefetch->mPredictedRows = aFetchedRows;
        sPrefetch->mCurrentRows = aFetchedRows;
    }
    sPrefetch->mFetchedRows = aFetchedRows;
    sPrefetch->mDirection = ULN_AUTO_TUNING_DIRECTION_NONE;

    VQE_ASSERT(sPrefetch->mState < ULN_AUTO_TUNING_STATE_COUNT);
    if (gAutoTuningStateTable[sPrefetch->mState].mFunc(aFnContext) != 0) {
        ulnTraceLogPrefetchAsyncStat(aFnContext, "auto-tuning : error and stopped");
        sPrefetch->mState = ULN_AUTO_TUNING_STATE_ASSERT;
        return -1;
    }
    // A prediction of 0 is handed on as it is; mCurrentRows then becomes 0 too, and the next pass
    // adopts the fetched rows.
    if (sPrefetch->mPredictedRows != 0) {
        sPrefetch->mPredictedRows =
            ulnFetchAutoTuningClampRows(sPrefetch->mPredictedRows, sStmt->mAttrPrefetchAutoTuningMin,
                                        sStmt->mAttrPrefetchAutoTuningMax, ulnCursorGetSize(&sStmt->mCursor));
    }
    if (tuneSockRcvBuf(aFnContext, sStmt, sPrefetch) != 0) {
        ulnTraceLogPrefetchAsyncStat(aFnContext, "auto-tuning : error and stopped");
        sPrefetch->mState = ULN_AUTO_TUNING_STATE_ASSERT;
        return -1;
    }
    ulnTraceLogPrefetchAsyncStat(aFnContext,
                                 "auto-tuning : d = %3lld ms (%6d rows), r = %2u ms, k = %2lld ms, f = %3lld ms "
                                 "(%6u rows = %7llu bytes), d/f = %f, predicted = %6u (%2d), state = %c",
                                 (long long)sPrefetch->mAppLoadTime, (int)sPrefetch->mConsumedRows,
                                 (unsigned)sPrefetch->mIdleTime, (long long)sPrefetch->mSockReadTime,
                                 (long long)sPrefetch->mPrefetchTime, (unsigned)aFetchedRows,
                                 (unsigned long long)sStmt->mFetchedBytes, sPrefetch->mLoadRatio,
                                 (unsigned)sPrefetch->mPredictedRows, (int)sPrefetch->mDirection,
                                 gAutoTuningStateTable[sPrefetch->mState].mLetter);

    sPrefetch->mCurrentRows = sPrefetch->mPredictedRows;
    sPrefetch->mRowsAtRequest = cachedRows(sStmt);
    sPrefetch->mPrevFetchedRows = aFetchedRows;
    sPrefetch->mPrevAppLoadTime = sPrefetch->mAppLoadTime;
    sPrefetch->mPrevPrefetchTime = sPrefetch->mPrefetchTime;
    sPrefetch->mPrevIdleTime = sPrefetch->mIdleTime;
    sPrefetch->mPrevSockReadTime = sPrefetch->mSockReadTime;
    sPrefetch->mPrevDirection = sPrefetch->mDirection;
    sPrefetch->mPrevState = sPrefetch->mState;
    // Taken last, so that the time spent on tuning and logging does not count in the next d.
    sPrefetch->mRequestTime = ulnSemiAsyncPrefetchGetOps()->mNowUsec();
    *aRows = sPrefetch->mPredictedRows;
    return 0;
}

void ulnFetchAutoTuningBeforeReceive(ulnFnContext *aFnContext)
{
    ulnStmt              *sStmt = aFnContext->mHandle.mStmt;
    ulnSemiAsyncPrefetch *sPrefetch = prefetchOf(aFnContext);
    int64_t               sNow = ulnSemiAsyncPrefetchGetOps()->mNowUsec();
    sPrefetch->mAppLoadTime = (sNow - sPrefetch->mRequestTime) / 1000;
    // The difference needs rows that were cached at the request; without them mConsumedRows keeps
    // its last value. 100 rows then and 30 now make 70 consumed.
    if (sPrefetch->mRowsAtRequest > 0) {
        uint32_t sCached = cachedRows(sStmt);
        // A cache that grew (or was emptied for a new start) leaves nothing counted as used.
        sPrefetch->mConsumedRows = sPrefetch->mRowsAtRequest > sCached ? sPrefetch->mRowsAtRequest - sCached : 0;
    }
}

/* ---- other transitions ---- */

void ulnTraceAutoTuningParameters(ulnFnContext *aFnContext)
{
    ulnStmt *sStmt = aFnContext->mHandle.mStmt;
    ulnTraceLogPrefetchAsyncStat(aFnContext, "auto-tuning : ZEPHALON_SOCK_RCVBUF_BLOCK_RATIO = %u",
                                 (unsigned)sStmt->mParentDbc->mSockRcvBufBlockRatio);
    ulnTraceLogPrefetchAsyncStat(aFnContext, "auto-tuning : ZEPHALON_PREFETCH_ROWS = %u",
                                 (unsigned)sStmt->mAttrPrefetchRows);
    ulnTraceLogPrefetchAsyncStat(aFnContext, "auto-tuning : ZEPHALON_PREFETCH_AUTO_TUNING_INIT = %u",
                                 (unsigned)sStmt->mAttrPrefetchAutoTuningInit);
    ulnTraceLogPrefetchAsyncStat(aFnContext, "auto-tuning : ZEPHALON_PREFETCH_AUTO_TUNING_MIN = %u",
                                 (unsigned)sStmt->mAttrPrefetchAutoTuningMin);
    ulnTraceLogPrefetchAsyncStat(aFnContext, "auto-tuning : ZEPHALON_PREFETCH_AUTO_TUNING_MAX = %u",
                                 (unsigned)sStmt->mAttrPrefetchAutoTuningMax);
    ulnTraceLogPrefetchAsyncStat(aFnContext, "auto-tuning : estimated single row size = %u",
                                 (unsigned)(sStmt->mCache != nullptr ? sStmt->mCache->mSingleRowSize : 0));
    ulnTraceLogPrefetchAsyncStat(
        aFnContext,
        "auto-tuning : [ d = application load time, f = prefetch time, r = 0 or d - f, k = socket read time ]");
}

int32_t ulnFetchBeginAutoTuning(ulnFnContext *aFnContext)
{
    ulnStmt              *sStmt = aFnContext->mHandle.mStmt;
    ulnSemiAsyncPrefetch *sPrefetch = prefetchOf(aFnContext);
    if (sPrefetch == nullptr) {
        return 0;
    }
    ulnTraceLogPrefetchAsyncStat(aFnContext, "auto-tuning : begin");
    // Skip and end move the state into mPrevState, so the X of a failed pass may sit in either
    // field.
    if (sPrefetch->mState == ULN_AUTO_TUNING_STATE_ASSERT || sPrefetch->mPrevState == ULN_AUTO_TUNING_STATE_ASSERT) {
        // A fresh start after an error; what the owner has outstanding stays.
        uint8_t sPending = sPrefetch->mIsPending;
        ulnInitSemiAsyncPrefetch(sStmt);
        sPrefetch->mIsPending = sPending;
    }
    ulnTraceAutoTuningParameters(aFnContext);
    return 0;
}

int32_t ulnFetchNextAutoTuning(ulnFnContext *aFnContext)
{
    ulnTraceLogPrefetchAsyncStat(aFnContext, "auto-tuning : begin (next result set)");
    ulnTraceAutoTuningParameters(aFnContext);
    return 0;
}

void ulnFetchSkipAutoTuning(ulnFnContext *aFnContext)
{
    ulnSemiAsyncPrefetch *sPrefetch = prefetchOf(aFnContext);
    // An ended tuning stays in E; any other state changes to R, where the next pass wipes the
    // measurements.
    if (sPrefetch->mState == ULN_AUTO_TUNING_STATE_END) {
        return;
    }
    ulnTraceLogPrefetchAsyncStat(aFnContext, "auto-tuning : skip");
    sPrefetch->mPrevState = sPrefetch->mState;
    sPrefetch->mState = ULN_AUTO_TUNING_STATE_RESET;
}

int32_t ulnFetchEndAutoTuning(ulnFnContext *aFnContext)
{
    ulnStmt              *sStmt = aFnContext->mHandle.mStmt;
    ulnSemiAsyncPrefetch *sPrefetch = prefetchOf(aFnContext);
    if (sPrefetch == nullptr || sPrefetch->mState == ULN_AUTO_TUNING_STATE_END) {
        return 0;
    }
    ulnDbc *sDbc = ulnDiagFindDbc(&sStmt->mObj);
    if (sDbc == nullptr) {
        ulnSetReturnCode(aFnContext, SQL_INVALID_HANDLE);
        return -1;
    }
    if (sPrefetch->mIsSockRcvBufTuned == 1) {
        // A failure returns before E is set and with the tuned flag still 1, so another call tries
        // the restore again.
        if (ulnSemiAsyncPrefetchGetOps()->mRestoreRcvBuf(aFnContext, sDbc->mSockRcvBufBlockRatio) != 0) {
            return -1;
        }
        ulnTraceLogPrefetchAsyncStat(aFnContext, "auto-tuning : restored for the adjusted socket receive buffer");
        // With a remembered size of 0, tuneSockRcvBuf sets the buffer again at the next pass
        // instead of taking it as unchanged.
        sPrefetch->mSockRcvBufSize = 0;
        sPrefetch->mIsSockRcvBufTuned = 0;
    }
    sPrefetch->mPrevState = sPrefetch->mState;
    sPrefetch->mState = ULN_AUTO_TUNING_STATE_END;
    ulnTraceLogPrefetchAsyncStat(aFnContext, "auto-tuning : end");
    return 0;
}
