// Semi-asynchronous prefetch: the record, who may prefetch, starting and ending the
// connection's outstanding fetch, and draining it before any other read.
#include "ul/uln/ulnSemiAsyncPrefetch.h"

#include "ul/uln/ulnCache.h"
#include "ul/uln/ulnCursor.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnFetch.h"
#include "ul/uln/ulnObject.h"
#include "ul/uln/ulnPtContext.h"

#include <netinet/tcp.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <ctime>

/* ---- the system's operations ---- */

namespace {

// Microseconds from the monotonic clock, so setting the system time cannot make an interval jump
// or turn negative. Seconds are widened to 64 bits before the multiplication: 2 s and 5500 ns give
// 2000005.
int64_t systemNowUsec(void)
{
    struct timespec sNow = {};
    (void)clock_gettime(CLOCK_MONOTONIC, &sNow);
    return (int64_t)sNow.tv_sec * 1000000 + sNow.tv_nsec / 1000;
}

int32_t systemReadTcpInfo(ulnDbc *aDbc, uint8_t *aBuffer, uint32_t aSize)
{
    if (aDbc->mLink == nullptr) {
        return -1;
    }
    // Zeroed first, so bytes the link call leaves unwritten read as 0 and not as leftovers of an
    // earlier measurement.
    memset(aBuffer, 0, aSize);
    return cmiGetLinkInfo(aDbc->mLink, reinterpret_cast<char *>(aBuffer), aSize, CMN_LINK_INFO_TCP_KERNEL_STAT) == 0
               ? 0
               : -1;
}

int32_t systemSetRcvBufSize(ulnDbc *aDbc, int32_t aSize)
{
    if (aDbc->mLink == nullptr) {
        return -1;
    }
    return cmiSetLinkRcvBufSize(aDbc->mLink, aSize) == 0 ? 0 : -1;
}

// Starts at the system table, so a reader gets a usable table even if no one called the setter.
// Only the pointer is stored: a table put in here has to outlive its use.
std::atomic<const ulnSemiAsyncPrefetchOps *> gOps{&gUlnSemiAsyncPrefetchSystemOps};

}  // namespace

const ulnSemiAsyncPrefetchOps gUlnSemiAsyncPrefetchSystemOps = {
    .mNowUsec       = systemNowUsec,
    .mReadTcpInfo   = systemReadTcpInfo,
    .mSetRcvBufSize = systemSetRcvBufSize,
    .mRestoreRcvBuf = ulnDbcSetSockRcvBufBlockRatio,
};

void ulnSemiAsyncPrefetchSetOps(const ulnSemiAsyncPrefetchOps *aOps)
{
    gOps.store(aOps != nullptr ? aOps : &gUlnSemiAsyncPrefetchSystemOps);
}

const ulnSemiAsyncPrefetchOps *ulnSemiAsyncPrefetchGetOps(void) { return gOps.load(); }

// The record keeps a fixed 104-byte buffer, whatever the length of the platform's struct. These
// two checks stop the build if the struct is shorter than that or if the one field needed for r
// falls outside it.
static_assert(sizeof(struct tcp_info) >= ULN_SEMI_ASYNC_TCP_INFO_SIZE, "TCP_INFO is read in its first 104 bytes");
static_assert(offsetof(struct tcp_info, tcpi_last_data_recv) + sizeof(uint32_t) <= ULN_SEMI_ASYNC_TCP_INFO_SIZE,
              "the last-data-received time lies within the bytes read");

/* ---- the record ---- */

int32_t ulnAllocSemiAsyncPrefetch(ulnSemiAsyncPrefetch **aPrefetch)
{
    void *sRecord = nullptr;
    // This gives storage only. ulnInitSemiAsyncPrefetch has to run before the record is used,
    // since it fills in the owning statement and the unmeasured directions. On failure the
    // caller's pointer becomes null, which the other functions read as "no prefetch".
    if (vqpMemCalloc(&sRecord, 1, sizeof(ulnSemiAsyncPrefetch)) != 0) {
        *aPrefetch = nullptr;
        return -1;
    }
    *aPrefetch = static_cast<ulnSemiAsyncPrefetch *>(sRecord);
    return 0;
}

void ulnInitSemiAsyncPrefetch(ulnStmt *aStmt)
{
    // Resets the whole record, mIsPending included. It must not run while a reply is outstanding:
    // the reply would stay in the socket with nothing left to say that it has to be drained.
    ulnSemiAsyncPrefetch *sPrefetch = aStmt->mSemiAsyncPrefetch;
    *sPrefetch = ulnSemiAsyncPrefetch{};
    sPrefetch->mStmt = aStmt;
    // Zeroing is not enough for the directions, because 0 is a real measured direction; -2 marks
    // "not measured".
    sPrefetch->mDirection = ULN_AUTO_TUNING_DIRECTION_NONE;
    sPrefetch->mPrevDirection = ULN_AUTO_TUNING_DIRECTION_NONE;
}

// Releases the memory only. The statement's pointer and the connection's mAsyncPrefetchStmt are
// left alone, so ulnFetchEndAsync has to drain the reply and give up ownership first.
void ulnFreeSemiAsyncPrefetch(ulnSemiAsyncPrefetch *aPrefetch) { vqpMemFree(aPrefetch); }

/* ---- who may prefetch ---- */

vqp_bool_t ulnCanSemiAsyncPrefetch(ulnFnContext *aFnContext)
{
    ulnStmt *sStmt = aFnContext->mHandle.mStmt;
    ulnDbc  *sDbc = ulnDiagFindDbc(&sStmt->mObj);
    if (sDbc == nullptr) {
        ulnSetReturnCode(aFnContext, SQL_INVALID_HANDLE);
        return VQP_FALSE;
    }
    uint32_t sImpl = ulnDbcGetCmiLinkImpl(sDbc);
    return (sStmt->mAttrPrefetchAsync == 1 && sStmt->mCursor.mType == SQL_CURSOR_FORWARD_ONLY &&
            sStmt->mCursor.mConcurrency == SQL_CONCUR_READ_ONLY &&
            (sImpl == CMN_LINK_IMPL_TCP || sImpl == CMN_LINK_IMPL_SSL))
               ? VQP_TRUE
               : VQP_FALSE;
}

bool ulnCanSemiAsyncPrefetchAutoTuning(ulnFnContext *aFnContext)
{
    ulnStmt              *sStmt = aFnContext->mHandle.mStmt;
    ulnSemiAsyncPrefetch *sPrefetch = sStmt->mSemiAsyncPrefetch;
    if (sStmt->mAttrPrefetchAutoTuning != 1 || sPrefetch == nullptr) {
        return false;
    }
    // An error keeps tuning off even after the state has moved from X to E. An E reached from
    // another state, such as S, passes, so the next result set may be tuned again.
    return sPrefetch->mState != ULN_AUTO_TUNING_STATE_ASSERT &&
           !(sPrefetch->mState == ULN_AUTO_TUNING_STATE_END && sPrefetch->mPrevState == ULN_AUTO_TUNING_STATE_ASSERT);
}

void ulnFetchCalcPrefetchRowsAsync(ulnCache *aCache, ulnCursor *aCursor, uint32_t *aRows)
{
    uint32_t sPrefetchRows = 0;
    int64_t  sRowsToGet = 0;
    // Rows the cache still misses take precedence over the prefetch attributes. The 64-bit count
    // is capped, not truncated: 5000000000 missing rows become 4294967295, where a plain cast
    // would give 705032704. Zero or a negative count falls back to sPrefetchRows.
    ulnFetchCalcPrefetchRows(aCache, aCursor, &sPrefetchRows, &sRowsToGet);
    *aRows = sRowsToGet > 0 ? (sRowsToGet > (int64_t)UINT32_MAX ? UINT32_MAX : (uint32_t)sRowsToGet) : sPrefetchRows;
}

/* ---- sending and reading ---- */

namespace {

// Writes the next fetch request, leaves its reply in the socket and marks it pending.
int32_t sendPrefetchRequest(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint32_t aRows, uint16_t aFirst,
                            uint16_t aLast)
{
    ulnStmt              *sStmt = aFnContext->mHandle.mStmt;
    ulnSemiAsyncPrefetch *sPrefetch = sStmt->mSemiAsyncPrefetch;
    if (ulnFetchRequestFetch(aFnContext, aPtContext, aRows, aFirst, aLast) != 0) {
        return -1;
    }
    // The reply is not to be read as part of the current exchange; from here on mIsPending alone
    // records that one is owed.
    aPtContext->mNeedReadProtocol = 0;
    if (ulnFlushProtocol(aFnContext, aPtContext) != 0) {
        return -1;
    }
    // Set only once the flush has succeeded. Setting it earlier would make the next drain wait for
    // a reply to a request that was never sent.
    sPrefetch->mIsPending = 1;
    return 0;
}

// Begin and next result set: the first request of a result set, tuned when auto-tuning
// applies (a failed pass ends auto-tuning and the untuned rows go out).
int32_t startResultSet(ulnFnContext *aFnContext, ulnPtContext *aPtContext, const char *aMessage,
                       int32_t (*aBeginTuning)(ulnFnContext *))
{
    ulnStmt *sStmt = aFnContext->mHandle.mStmt;
    ulnTraceLogPrefetchAsyncStat(aFnContext, "%s", aMessage);
    uint32_t sRows = 0;
    bool     sTuned = false;
    // The order matters: the begin function prepares the record, then a pass over 0 fetched rows
    // yields the first prediction. If either fails, tuning ends here and the request still goes
    // out.
    if (ulnCanSemiAsyncPrefetchAutoTuning(aFnContext)) {
        if (aBeginTuning(aFnContext) == 0 && ulnFetchAutoTuning(aFnContext, 0, &sRows) == 0) {
            sTuned = true;
        } else {
            (void)ulnFetchEndAutoTuning(aFnContext);
        }
    }
    if (!sTuned) {
        // Overwrites whatever a failed tuning pass may have left in sRows.
        ulnFetchCalcPrefetchRowsAsync(sStmt->mCache, &sStmt->mCursor, &sRows);
    }
    // A result set the first reply already ended leaves nothing to ask for.
    if (sStmt->mCursor.mIsServerCursorOpen == 0) {
        return 0;
    }
    return sendPrefetchRequest(aFnContext, aPtContext, sRows, 0, 0);
}

}  // namespace

int32_t ulnFetchBeginAsync(ulnFnContext *aFnContext, ulnPtContext *aPtContext)
{
    ulnStmt *sStmt = aFnContext->mHandle.mStmt;
    // Without a record the statement has nothing to prefetch with; that counts as success, so
    // callers need not check first.
    if (sStmt->mSemiAsyncPrefetch == nullptr) {
        return 0;
    }
    if (startResultSet(aFnContext, aPtContext, "fetch async begin : semi-async prefetch", ulnFetchBeginAutoTuning) !=
        0) {
        return -1;
    }
    // Ownership is taken only after the start succeeded, but also when the first reply closed the
    // server cursor and no request went out. An owner may therefore have nothing pending.
    sStmt->mParentDbc->mAsyncPrefetchStmt = sStmt;
    return 0;
}

// Ownership is not touched here: the statement keeps what ulnFetchBeginAsync set for the earlier
// result set.
int32_t ulnFetchNextAsync(ulnFnContext *aFnContext, ulnPtContext *aPtContext)
{
    if (aFnContext->mHandle.mStmt->mSemiAsyncPrefetch == nullptr) {
        return 0;
    }
    return startResultSet(aFnContext, aPtContext, "fetch async : next result set", ulnFetchNextAutoTuning);
}

// The record must exist, and a request should be outstanding: the read waits for a reply, up to
// the connection's timeout. Callers test mIsPending first.
int32_t ulnFetchReceiveFetchResultAsync(ulnFnContext *aFnContext, ulnPtContext *aPtContext)
{
    ulnStmt *sStmt = aFnContext->mHandle.mStmt;
    ulnDbc  *sDbc = ulnDiagFindDbc(&sStmt->mObj);
    if (sDbc == nullptr) {
        ulnSetReturnCode(aFnContext, SQL_INVALID_HANDLE);
        return -1;
    }
    int32_t sRc = ulnReadProtocolAsync(aFnContext, aPtContext, sDbc->mConnectionTimeoutUsec);
    // A read that failed has taken the reply with it: it is never read twice.
    sStmt->mSemiAsyncPrefetch->mIsPending = 0;
    if (sRc != 0) {
        return -1;
    }
    return ulnFetchUpdateAfterFetch(aFnContext);
}

// Drains the owner's reply on behalf of a call that may run on another handle. The read gets a
// context of its own, built on the owner, so its rows, return code and diagnostics land on the
// owner and not on the caller.
int32_t ulnFetchReceiveFetchResultForSync(ulnFnContext *aFnContext, ulnStmt *aStmt)
{
    ulnSemiAsyncPrefetch *sPrefetch = aStmt->mSemiAsyncPrefetch;
    if (sPrefetch == nullptr || sPrefetch->mIsPending == 0) {
        return 0;
    }
    // The owner's last call keeps its return code: the rows arrive unasked for.
    int16_t      sOwnerReturn = aStmt->mObj.mDiagHeader.mReturnCode;
    ulnFnContext sOwnerContext;
    ulnInitFnContext(&sOwnerContext, aFnContext->mFuncID, aStmt, ULN_OBJ_TYPE_STMT);
    if (ulnFetchReceiveFetchResultAsync(&sOwnerContext, &aStmt->mParentDbc->mPtContext) == 0) {
        aStmt->mObj.mDiagHeader.mReturnCode = sOwnerReturn;
        return 0;
    }
    // The call that needed the connection fails with what went wrong.
    if (aFnContext->mHandle.mObj != &aStmt->mObj) {
        // Moved only between different handles; if the caller is the owner itself, the records are
        // already where the application looks for them.
        ulnDiagRecMoveAll(aFnContext->mHandle.mObj, &aStmt->mObj);
    }
    // The read can fail without setting a code. SQL_ERROR then stands in, so a -1 is never paired
    // with SQL_SUCCESS.
    ulnSetReturnCode(aFnContext, sOwnerContext.mSqlReturn != SQL_SUCCESS ? sOwnerContext.mSqlReturn : SQL_ERROR);
    return -1;
}

// Drains first, then ends tuning, then gives up ownership. The connection cannot be used for
// another exchange while the old reply is unread, so a failed drain returns at once.
int32_t ulnFetchEndAsync(ulnFnContext *aFnContext, ulnPtContext *aPtContext)
{
    ulnStmt              *sStmt = aFnContext->mHandle.mStmt;
    ulnSemiAsyncPrefetch *sPrefetch = sStmt->mSemiAsyncPrefetch;
    ulnDbc               *sDbc = ulnDiagFindDbc(&sStmt->mObj);
    if (sDbc == nullptr) {
        ulnSetReturnCode(aFnContext, SQL_INVALID_HANDLE);
        return -1;
    }
    if (sPrefetch != nullptr && sPrefetch->mIsPending == 1) {
        // The caller may be in the middle of its own exchange: its counts survive the read,
        // and so does its return code (the reply's end of data is no news to it).
        int32_t sNeedRead = aPtContext->mNeedReadProtocol;
        uint8_t sNeedFlush = aPtContext->mNeedFlush;
        int16_t sReturn = aFnContext->mSqlReturn;
        // The steps run left to right and stop at the first failure. The drain is a complete
        // exchange of its own inside the caller's, which is why the counts are saved above and put
        // back below.
        if (ulnInitializeProtocolContext(aFnContext, aPtContext) != 0 ||
            ulnFetchReceiveFetchResultAsync(aFnContext, aPtContext) != 0 ||
            ulnFinalizeProtocolContext(aFnContext, aPtContext) != 0) {
            return -1;
        }
        aPtContext->mNeedReadProtocol = sNeedRead;
        aPtContext->mNeedFlush = sNeedFlush;
        ulnSetReturnCode(aFnContext, sReturn);
    }
    // Tests the attribute and not ulnCanSemiAsyncPrefetchAutoTuning, so that tuning stopped by an
    // error in state X is ended as well.
    if (sStmt->mAttrPrefetchAutoTuning == 1 && sPrefetch != nullptr) {
        // A receive buffer that cannot be put back is no reason to keep the connection.
        (void)ulnFetchEndAutoTuning(aFnContext);
    }
    // Another statement may own the connection's prefetch by now; its ownership must survive this
    // call.
    if (sDbc->mAsyncPrefetchStmt == sStmt) {
        sDbc->mAsyncPrefetchStmt = nullptr;
    }
    ulnTraceLogPrefetchAsyncStat(aFnContext, "fetch async end");
    return 0;
}

/* ---- refills of the owning statement ---- */

namespace {

// Reads the outstanding reply for a refill, with the return code rules of a synchronous
// refill: SQL_NO_DATA when the reply brought no row, else the call's code as it was
// unless the reply warned. *aDone when nothing more is to be asked now.
int32_t receiveForRefill(ulnFnContext *aFnContext, ulnPtContext *aPtContext, bool *aDone)
{
    ulnStmt *sStmt = aFnContext->mHandle.mStmt;
    int16_t  sRemembered = aFnContext->mSqlReturn;
    *aDone = true;
    // Cleared so that a code found after the read can only come from this reply, not from an
    // earlier step of the call.
    ulnSetReturnCode(aFnContext, SQL_SUCCESS);
    if (ulnFetchReceiveFetchResultAsync(aFnContext, aPtContext) != 0) {
        return -1;
    }
    if (aFnContext->mSqlReturn == SQL_NO_DATA) {
        return 0;
    }
    // A plain reply gives back the earlier code: SQL_SUCCESS_WITH_INFO from before stays. If the
    // reply itself warned, its own code stands.
    if (aFnContext->mSqlReturn == SQL_SUCCESS) {
        ulnSetReturnCode(aFnContext, sRemembered);
    }
    *aDone = sStmt->mCache->mPendingDiagRec != nullptr;
    return 0;
}

int32_t sendNextRequest(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint32_t aRows)
{
    ulnStmt *sStmt = aFnContext->mHandle.mStmt;
    return sendPrefetchRequest(aFnContext, aPtContext, aRows, 1, ulnStmtGetColumnCount(sStmt));
}

}  // namespace

// One refill reads what is outstanding, tops it up if the rowset needs more, and sends the next
// request. With 100 rows per request, a reply of 100 and a rowset still missing 50, it fetches 50
// synchronously, then asks for 100 more and logs "100 (150 = 100 + 50)".
int32_t ulnFetchMoreFromServerAsync(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint32_t aRowsWanted,
                                    uint32_t aRowsPerRequest)
{
    ulnStmt              *sStmt = aFnContext->mHandle.mStmt;
    ulnSemiAsyncPrefetch *sPrefetch = sStmt->mSemiAsyncPrefetch;
    ulnCache             *sCache = sStmt->mCache;
    bool                  sRead = false;
    uint32_t              sReplyRows = 0;
    uint32_t              sTopUpRows = 0;
    if (sPrefetch->mIsPending == 1) {
        bool sDone = false;
        if (receiveForRefill(aFnContext, aPtContext, &sDone) != 0) {
            return -1;
        }
        if (sDone || sStmt->mCursor.mIsServerCursorOpen == 0) {
            return 0;
        }
        sRead = true;
        // Taken before the top-up, which is a fetch of its own, so the log can show the two counts
        // apart.
        sReplyRows = sStmt->mFetchedRowCount;
        // The rowset may need more than the reply brought: those rows come at once.
        int64_t sMissing =
            ulnCacheCalcNumberOfRowsToGet(sCache, &sStmt->mCursor, ulnCacheCalcBlockSizeOfOneFetch(sCache, &sStmt->mCursor));
        if (sMissing > 0) {
            uint32_t sBefore = sCache->mRowCount;
            uint32_t sRows = sMissing > (int64_t)UINT32_MAX ? UINT32_MAX : (uint32_t)sMissing;
            if (ulnFetchMoreFromServer(aFnContext, aPtContext, sRows, sRows) != 0) {
                return -1;
            }
            sTopUpRows = sCache->mRowCount - sBefore;
        }
    } else if (ulnFetchMoreFromServer(aFnContext, aPtContext, aRowsWanted, aRowsPerRequest) != 0) {
        return -1;
    }
    // Checked again because the top-up or the synchronous fetch may have reached the end; a closed
    // server cursor must not be asked for more.
    if (sStmt->mCursor.mIsServerCursorOpen == 0) {
        return 0;
    }
    if (sRead) {
        uint32_t sIdle = 0;
        (void)ulnSemiAsyncPrefetchReadIdleTime(sPrefetch, &sIdle);
        ulnTraceLogPrefetchAsyncStat(aFnContext, "prefetch rows = %u (%u = %u + %u), r = %d", (unsigned)aRowsPerRequest,
                                     (unsigned)(sReplyRows + sTopUpRows), (unsigned)sReplyRows, (unsigned)sTopUpRows,
                                     (int)sIdle);
    }
    return sendNextRequest(aFnContext, aPtContext, aRowsPerRequest);
}

// The tuned counterpart of the refill above. It does no top-up: the size of the next request comes
// from the tuning pass, and only a reply that was really outstanding is measured.
int32_t ulnFetchMoreFromServerAsyncWithAutoTuning(ulnFnContext *aFnContext, ulnPtContext *aPtContext,
                                                  uint32_t aRowsWanted, uint32_t aRowsPerRequest)
{
    ulnStmt              *sStmt = aFnContext->mHandle.mStmt;
    ulnSemiAsyncPrefetch *sPrefetch = sStmt->mSemiAsyncPrefetch;
    bool                  sRead = false;
    uint32_t              sReplyRows = 0;
    if (sPrefetch->mIsPending == 1) {
        // Must come before the read. Taken afterwards, the wait for the network would be counted
        // as time the application spent on its rows.
        ulnFetchAutoTuningBeforeReceive(aFnContext);
        bool sDone = false;
        if (receiveForRefill(aFnContext, aPtContext, &sDone) != 0) {
            return -1;
        }
        if (sDone) {
            return 0;
        }
        sRead = true;
        sReplyRows = sStmt->mFetchedRowCount;
    } else if (ulnFetchMoreFromServer(aFnContext, aPtContext, aRowsWanted, aRowsPerRequest) != 0) {
        return -1;
    }
    if (sStmt->mCursor.mIsServerCursorOpen == 0) {
        (void)ulnFetchEndAutoTuning(aFnContext);
        return 0;
    }
    uint32_t sRows = 0;
    if (sRead) {
        if (ulnFetchAutoTuning(aFnContext, sReplyRows, &sRows) != 0) {
            (void)ulnFetchEndAutoTuning(aFnContext);
            // Tuning failed, but prefetch goes on with the caller's figures: 30 rows wanted asks
            // for 30, and 0 wanted falls back to aRowsPerRequest.
            sRows = aRowsWanted != 0 ? aRowsWanted : aRowsPerRequest;
        }
    } else {
        // The rows came from a synchronous fetch, so there is no idle time to learn from. The pass
        // is skipped and the current prediction is used for the next request.
        ulnFetchSkipAutoTuning(aFnContext);
        sRows = sPrefetch->mPredictedRows;
    }
    return sendNextRequest(aFnContext, aPtContext, sRows);
}

// The receive buffer belongs to the connection, so the answer comes from the statement that owns
// its prefetch. Without an owner the result is false.
vqp_bool_t ulnFetchIsAutoTunedSockRcvBuf(ulnDbc *aDbc)
{
    ulnStmt *sOwner = aDbc->mAsyncPrefetchStmt;
    return (sOwner != nullptr && sOwner->mSemiAsyncPrefetch != nullptr &&
            sOwner->mSemiAsyncPrefetch->mIsSockRcvBufTuned == 1)
               ? VQP_TRUE
               : VQP_FALSE;
}
