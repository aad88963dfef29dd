// Interim forms of functions whose owners (the connection, statement, row cache, cursor,
// execution and shard-client modules) are not built yet. Each keeps its final signature
// and does the least that keeps its callers sound; an owner that lands deletes its
// function here.

#include <cstring>
#include <new>

#include "core/vqe/vqe.h"
#include "ul/uln/ulnBind.h"
#include "ul/uln/ulnColumn.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDesc.h"
#include "ul/uln/ulnStmt.h"
#include "ul/uln/ulnStmtAttr.h"

void ulsdRaiseShardMetaNumber(ulnDbc *aDbc, uint64_t aNumber)
{
    (void)aDbc;
    (void)aNumber;
}

void ulsdMarkShardNodeFailure(ulnDbc *aDbc) { (void)aDbc; }

int32_t ulsdCallbackShardPrepareResultInternal(ulnFnContext *aFnContext, uint8_t aReadOnly)
{
    (void)aFnContext;
    (void)aReadOnly;
    return 0;
}

void ulnCursorInitialize(ulnCursor *aCursor, ulnStmt *aStmt)
{
    *aCursor = ulnCursor{};
    aCursor->mStmt = aStmt;
    aCursor->mState = ULN_CURSOR_STATE_CLOSED;
    aCursor->mPosition = -1;
    aCursor->mSensitivity = SQL_INSENSITIVE;
    aCursor->mType = SQL_CURSOR_FORWARD_ONLY;
    aCursor->mScrollable = SQL_NONSCROLLABLE;
    aCursor->mConcurrency = SQL_CONCUR_READ_ONLY;
    aCursor->mHold = 0;
    aCursor->mRowInRowset = 1;
}

void ulnCursorOpen(ulnCursor *aCursor)
{
    aCursor->mState = ULN_CURSOR_STATE_OPEN;
    aCursor->mPosition = -1;
}


/* ---- values and LOB functions (until their modules land) ---- */

void ulnPDContextCreate(ulnPDContext *aContext)
{
    *aContext = ulnPDContext{};
    aContext->mList.mPrev = &aContext->mList;
    aContext->mList.mNext = &aContext->mList;
    aContext->mList.mData = aContext;
}

int32_t ulnFetchEndAsync(ulnFnContext *aFnContext, ulnPtContext *aPtContext)
{
    (void)aFnContext;
    (void)aPtContext;
    return 0;
}

// No semi-asynchronous prefetch runs yet, so there is nothing to drain.
int32_t ulnFetchReceiveFetchResultForSync(ulnFnContext *aFnContext, ulnStmt *aStmt)
{
    (void)aFnContext;
    (void)aStmt;
    return 0;
}

void ulsdStmtCallback(ulnStmt *aStmt) { (void)aStmt; }

/* ---- row cache, keyset, LOB cache and prefetch state (until their modules land) ---- */

// Placeholder records: an allocation the owner frees, so that the statement's ownership
// of them is exercised before their modules give them content.
static constexpr size_t kPlaceholderSize = 64;

int32_t ulnAllocSemiAsyncPrefetch(ulnSemiAsyncPrefetch **aPrefetch)
{
    void *sRecord = nullptr;
    if (vqpMemCalloc(&sRecord, 1, kPlaceholderSize) != 0) {
        *aPrefetch = nullptr;
        return -1;
    }
    *aPrefetch = static_cast<ulnSemiAsyncPrefetch *>(sRecord);
    return 0;
}

void ulnInitSemiAsyncPrefetch(ulnStmt *aStmt) { (void)aStmt; }

void ulnFreeSemiAsyncPrefetch(ulnSemiAsyncPrefetch *aPrefetch) { vqpMemFree(aPrefetch); }

// No request is sent ahead yet: the next fetch asks synchronously.
int32_t ulnFetchBeginAsync(ulnFnContext *aFnContext, ulnPtContext *aPtContext)
{
    (void)aFnContext;
    (void)aPtContext;
    return 0;
}

int32_t ulnFetchBeginAutoTuning(ulnFnContext *aFnContext)
{
    (void)aFnContext;
    return 0;
}

int32_t ulnFetchEndAutoTuning(ulnFnContext *aFnContext)
{
    (void)aFnContext;
    return 0;
}

void ulnTraceLogPrefetchAsyncStat(ulnFnContext *aFnContext, const char *aFormat, ...)
{
    (void)aFnContext;
    (void)aFormat;
}

/* ---- information (until SQLGetInfo lands) ---- */

// The cursor-attribute masks SQLSetScrollOptions reads: forward-only and static cursors
// are read-only; keyset-driven ones read-only or row-versioned; no dynamic cursors.
int16_t ulnGetInfo(ulnDbc *aDbc, uint16_t aInfoType, void *aValue, int16_t aBufferLength, int16_t *aStringLength)
{
    (void)aDbc;
    (void)aBufferLength;
    uint32_t sMask = 0;
    switch (aInfoType) {
    case 147: sMask = 0x1; break;
    case 151: sMask = 0x65; break;
    case 168: sMask = 0x1; break;
    default: sMask = 0; break;
    }
    if (aValue != nullptr) {
        memcpy(aValue, &sMask, sizeof(sMask));
    }
    if (aStringLength != nullptr) {
        *aStringLength = (int16_t)sizeof(sMask);
    }
    return SQL_SUCCESS;
}

// Shard client's copy of values already in server format: refused until the shard client
// is in, so that such a value never goes out as garbage.
#include "ul/uln/ulnParamProcess.h"
int32_t ulsdParamProcess_DATAs_ShardCore(ulnFnContext *aFnContext, ulnStmt *, ulnDescRec *, ulnDescRec *,
                                         uint16_t aParamNumber, uint32_t aRowIndex, void *)
{
    (void)ulnErrorExtended(aFnContext, static_cast<int32_t>(aRowIndex + 1), aParamNumber, 0x51013008u);
    return -1;
}

// The LOB phase sends LOB values bound by value through their locators: refused until
// the LOB module is in, so that such a value is never silently left unsent.
#include "ul/uln/ulnExecute.h"
int32_t ulnExecLobPhase(ulnFnContext *aFnContext, ulnPtContext *aPtContext)
{
    (void)aPtContext;
    (void)ulnError(aFnContext, 0x51013008u);
    return -1;
}


// No semi-asynchronous prefetch runs yet: nothing to move to the next result set.
int32_t ulnFetchNextAsync(ulnFnContext *aFnContext, ulnPtContext *aPtContext)
{
    (void)aFnContext;
    (void)aPtContext;
    return 0;
}

/* ---- prefetch functions the fetch calls (until they land) ---- */

#include "ul/uln/ulnFetch.h"

// No statement owns a semi-asynchronous prefetch yet: the refills ask synchronously.
bool ulnCanSemiAsyncPrefetchAutoTuning(ulnFnContext *aFnContext)
{
    (void)aFnContext;
    return false;
}

int32_t ulnFetchMoreFromServerAsync(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint32_t aRowsWanted,
                                    uint32_t aRowsPerRequest)
{
    return ulnFetchMoreFromServer(aFnContext, aPtContext, aRowsWanted, aRowsPerRequest);
}

int32_t ulnFetchMoreFromServerAsyncWithAutoTuning(ulnFnContext *aFnContext, ulnPtContext *aPtContext,
                                                  uint32_t aRowsWanted, uint32_t aRowsPerRequest)
{
    return ulnFetchMoreFromServer(aFnContext, aPtContext, aRowsWanted, aRowsPerRequest);
}
