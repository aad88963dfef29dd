// Semi-asynchronous prefetch: a forward-only, read-only cursor over TCP or SSL sends its
// next fetch request as soon as it has read a reply, and leaves the answer in the socket
// while the application works through the rows it already has. Auto-tuning sizes those
// requests (and the socket receive buffer) from measurements of how long the application
// takes to use a batch (d) and how long the network takes to deliver one (f), and a
// statistics log records every decision.
//
// Who calls: execute and SQLMoreResults start the prefetch (ulnFetchBeginAsync,
// ulnFetchNextAsync); the fetch core refills through ulnFetchMoreFromServerAsync or
// ulnFetchMoreFromServerAsyncWithAutoTuning while the statement owns the connection's
// prefetch; the cursor close, freeing the statement and switching the attribute off end
// it (ulnFetchEndAsync); every synchronous read on the connection first drains the
// outstanding reply (ulnFetchReceiveFetchResultForSync, from the protocol context).
//
// Invariants:
// - One statement per connection owns the outstanding fetch: ulnDbc::mAsyncPrefetchStmt,
//   set by begin, cleared by end. mIsPending is 1 exactly while a request of the owner
//   has been sent and its reply not read.
// - The record belongs to its statement (allocated when the attribute is first switched
//   on, freed with the statement). No thread is created; everything runs under the
//   connection's mutex held by the running call.
// - The clock, the reading of TCP_INFO and the receive-buffer calls go through the
//   operations table below, so that tests can feed measurements.
// - Arithmetic of a tuning pass is done in double; a zero divisor (no rows consumed,
//   d = 0 ms) keeps the prediction instead of dividing.
#pragma once

#include "ul/uln/ulnStmt.h"

#include <cstdarg>
#include <cstdint>

struct ulnFnContext;
struct ulnPtContext;
struct ulnDbc;

#define ULN_SEMI_ASYNC_TCP_INFO_SIZE 104

// Auto-tuning states; the index into gAutoTuningStateTable.
enum ulnAutoTuningState : uint32_t {
    ULN_AUTO_TUNING_STATE_INIT    = 0,  // I
    ULN_AUTO_TUNING_STATE_TUNING  = 1,  // T
    ULN_AUTO_TUNING_STATE_STABLE  = 2,  // S
    ULN_AUTO_TUNING_STATE_OPTIMAL = 3,  // O
    ULN_AUTO_TUNING_STATE_FLOODED = 4,  // F
    ULN_AUTO_TUNING_STATE_RESET   = 5,  // R
    ULN_AUTO_TUNING_STATE_ASSERT  = 6,  // X: stopped after an error
    ULN_AUTO_TUNING_STATE_END     = 7,  // E
    ULN_AUTO_TUNING_STATE_COUNT   = 8,
};

#define ULN_AUTO_TUNING_DIRECTION_NONE (-2)  // not measured

// Thresholds of the tuning rules.
#define ULN_AUTO_TUNING_FLOOD_MIN_PREFETCH_MS   9         // f at or below: no flood counted
#define ULN_AUTO_TUNING_LOAD_RATIO_STABLE       0.85      // d/f at or above: stable
#define ULN_AUTO_TUNING_FLOODED_COUNT_MAX       4         // above: flooded
#define ULN_AUTO_TUNING_FLOODED_BYTES           0x200000  // a reply above: flooded
#define ULN_AUTO_TUNING_TRANSIENT_COUNT_MAX     2
#define ULN_AUTO_TUNING_IDLE_MS                 3         // r above: the reply came early
#define ULN_AUTO_TUNING_IDLE_MS_OPTIMAL         4         // the same after state O
#define ULN_AUTO_TUNING_SAME_COUNT_MAX          9         // above: optimal
#define ULN_AUTO_TUNING_GROWTH                  1.5
#define ULN_AUTO_TUNING_EPSILON                 1e-7

// Receive-buffer sizing: 32 KB blocks of a 16-byte header, 5 bytes of framing per row.
#define ULN_AUTO_TUNING_BLOCK_SIZE        32768u
#define ULN_AUTO_TUNING_BLOCK_HEADER_SIZE 16u
#define ULN_AUTO_TUNING_ROW_OVERHEAD      5u
#define ULN_AUTO_TUNING_RCVBUF_MIN        65536u

typedef struct ulnSemiAsyncPrefetch {
    uint8_t          mIsPending;
    struct ulnStmt  *mStmt;
    int64_t          mRequestTime;    // µs, clock when the last request was sent
    int64_t          mMeasureTime;    // µs, clock of the last measurement
    int64_t          mElapsedTime;    // e, ms
    int64_t          mAppLoadTime;    // d, ms
    int64_t          mPrefetchTime;   // f = e - r, ms
    double           mLoadRatio;      // d / f; 0 when r >= e
    int32_t          mDirection;      // -1, 0, 1; ULN_AUTO_TUNING_DIRECTION_NONE
    uint32_t         mConsumedRows;
    uint32_t         mFetchedRows;
    uint32_t         mIdleTime;       // r, ms (tcpi_last_data_recv)
    int64_t          mSockReadTime;   // k = e - d, ms
    uint8_t          mTcpInfo[ULN_SEMI_ASYNC_TCP_INFO_SIZE];
    uint32_t         mState;
    uint32_t         mPredictedRows;
    uint32_t         mStableRows;
    uint8_t          mKeep;
    uint32_t         mFloodedCount;
    uint32_t         mSameCount;
    uint32_t         mTransientCount;
    uint8_t          mIsSockRcvBufTuned;
    uint32_t         mSockRcvBufSize;
    uint32_t         mPrevState;
    uint32_t         mCurrentRows;
    uint32_t         mRowsAtRequest;
    uint32_t         mPrevFetchedRows;
    int64_t          mPrevAppLoadTime;
    int64_t          mPrevPrefetchTime;
    uint32_t         mPrevIdleTime;
    int64_t          mPrevSockReadTime;
    int32_t          mPrevDirection;
} ulnSemiAsyncPrefetch;

// One row of the state table: the state's letter in the log and its function, which
// runs one tuning pass in that state (0, or -1 when the pass failed).
typedef int32_t (*ulnAutoTuningStateFunc)(struct ulnFnContext *aFnContext);
typedef struct ulnAutoTuningStateRow {
    char                   mLetter;
    ulnAutoTuningStateFunc mFunc;
} ulnAutoTuningStateRow;

extern const ulnAutoTuningStateRow gAutoTuningStateTable[ULN_AUTO_TUNING_STATE_COUNT];

// What prefetch and auto-tuning take from the system; tests put their own table in.
// Each returns 0 or -1 and leaves no diagnostic: a failure only stops auto-tuning.
typedef struct ulnSemiAsyncPrefetchOps {
    int64_t (*mNowUsec)(void);  // any monotonic microsecond clock
    int32_t (*mReadTcpInfo)(struct ulnDbc *aDbc, uint8_t *aBuffer, uint32_t aSize);
    int32_t (*mSetRcvBufSize)(struct ulnDbc *aDbc, int32_t aSize);
    // Puts the receive buffer back to what the connection's block ratio gives.
    int32_t (*mRestoreRcvBuf)(struct ulnFnContext *aFnContext, uint32_t aRatio);
} ulnSemiAsyncPrefetchOps;

extern const ulnSemiAsyncPrefetchOps gUlnSemiAsyncPrefetchSystemOps;
// Null puts the system's table back.
void ulnSemiAsyncPrefetchSetOps(const ulnSemiAsyncPrefetchOps *aOps);
const ulnSemiAsyncPrefetchOps *ulnSemiAsyncPrefetchGetOps(void);

/* ---- prefetch ---- */

// True when the statement may prefetch asynchronously: the attribute is on, the cursor
// is forward-only and read-only and the link is TCP or SSL. A statement without a
// connection is false with SQL_INVALID_HANDLE on the call.
vqp_bool_t ulnCanSemiAsyncPrefetch(struct ulnFnContext *aFnContext);
// True when auto-tuning applies: the attribute is on and the state is neither X nor an
// end that followed X.
bool       ulnCanSemiAsyncPrefetchAutoTuning(struct ulnFnContext *aFnContext);
// Rows of a request without auto-tuning: the rows the cache still misses, else the
// prefetch attributes' rows.
void       ulnFetchCalcPrefetchRowsAsync(ulnCache *aCache, ulnCursor *aCursor, uint32_t *aRows);
// The refills of the owning statement's rowset (the fetch core's, asynchronous): the
// outstanding reply is read, and the next request goes out at once while the server
// cursor stays open.
int32_t    ulnFetchMoreFromServerAsync(struct ulnFnContext *aFnContext, struct ulnPtContext *aPtContext,
                                       uint32_t aRowsWanted, uint32_t aRowsPerRequest);
int32_t    ulnFetchMoreFromServerAsyncWithAutoTuning(struct ulnFnContext *aFnContext,
                                                     struct ulnPtContext *aPtContext, uint32_t aRowsWanted,
                                                     uint32_t aRowsPerRequest);
// Reads the outstanding reply of the context's statement and applies the after-fetch
// rules; mIsPending is 0 afterwards.
int32_t    ulnFetchReceiveFetchResultAsync(struct ulnFnContext *aFnContext, struct ulnPtContext *aPtContext);

/* ---- auto-tuning ---- */

int32_t ulnFetchNextAutoTuning(struct ulnFnContext *aFnContext);
// One tuning pass over a reply of aFetchedRows rows; *aRows gets the rows of the next
// request. -1 (state X) when the pass failed.
int32_t ulnFetchAutoTuning(struct ulnFnContext *aFnContext, uint32_t aFetchedRows, uint32_t *aRows);
// The clock when the application needs the next rows: d and the rows it consumed.
void    ulnFetchAutoTuningBeforeReceive(struct ulnFnContext *aFnContext);
// A refill that had nothing outstanding: the next pass starts over (state R).
void    ulnFetchSkipAutoTuning(struct ulnFnContext *aFnContext);
int32_t ulnFetchAutoTuningMeasureNetworkIdleTime(ulnSemiAsyncPrefetch *aPrefetch);
// r: the milliseconds since the link last received data, read from its TCP_INFO.
int32_t ulnSemiAsyncPrefetchReadIdleTime(ulnSemiAsyncPrefetch *aPrefetch, uint32_t *aIdleMs);
int32_t ulnFetchAutoTuningStateFuncInit(struct ulnFnContext *aFnContext);
int32_t ulnFetchAutoTuningStateFuncTuning(struct ulnFnContext *aFnContext);
int32_t ulnFetchAutoTuningStateFuncFlooded(struct ulnFnContext *aFnContext);
int32_t ulnFetchAutoTuningStateFuncReset(struct ulnFnContext *aFnContext);
int32_t ulnFetchAutoTuningStateFuncAssert(struct ulnFnContext *aFnContext);
int32_t ulnFetchAutoTuningStateFuncEnd(struct ulnFnContext *aFnContext);
void    ulnTraceAutoTuningParameters(struct ulnFnContext *aFnContext);
// The socket receive buffer that holds one batch of aRows rows of aRowSize bytes (each
// with its framing, the blocks with their headers), in whole 32 KB blocks, at least
// 64 KB and at most the largest such size a signed 32-bit value holds.
uint32_t ulnFetchAutoTuningCalcSockRcvBufSize(uint32_t aRows, uint32_t aRowSize);
// The prediction within the minimum attribute (first), the maximum attribute, then at
// least the rowset.
uint32_t ulnFetchAutoTuningClampRows(uint32_t aRows, uint32_t aMin, uint32_t aMax, uint32_t aRowsetSize);

/* ---- the statistics log ---- */

#define ULN_PREFETCH_ASYNC_STAT_PREFIX_MAX 4095
#define ULN_PREFETCH_ASYNC_STAT_NAME_SIZE  (ULN_PREFETCH_ASYNC_STAT_PREFIX_MAX + 64)

// File and stdout flags and the prefix are written at driver start only; the mutex
// guards the file from open to close.
typedef struct ulnPrefetchAsyncStatTrcLog {
    uint8_t     mFileFlag;
    uint8_t     mStdoutFlag;
    char        mFileName[ULN_PREFETCH_ASYNC_STAT_NAME_SIZE];
    uint32_t    mFileNameLen;
    vqpThrMutex mMutex;
} ulnPrefetchAsyncStatTrcLog;

extern ulnPrefetchAsyncStatTrcLog gPrefetchAsyncStatTrcLog;

// "<prefix>_<pid>_MMDDHH.log" into aBuffer.
void ulnPrefetchAsyncStatFileName(char *aBuffer, size_t aSize, const char *aPrefix, int32_t aPid,
                                  const vqpTimeParts *aLocalTime);
void ulnTraceLogPrefetchAsyncStatV(struct ulnFnContext *aFnContext, const char *aFormat, va_list aArgs);
