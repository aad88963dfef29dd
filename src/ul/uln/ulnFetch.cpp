// SQLFetch, SQLFetchScroll and SQLExtendedFetch: the fetch core, the rowset copy out of
// the row cache with its refills, the fetch reply reading, and the state functions of
// the fetch calls.
#include "ul/uln/ulnCallFrame.h"
#include "ul/uln/ulnFetch.h"

#include <cstdint>
#include <cstring>

#include "ul/uln/ulnCache.h"
#include "ul/uln/ulnConv.h"
#include "ul/uln/ulnCursor.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDesc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnGetData.h"
#include "ul/uln/ulnKeyset.h"
#include "ul/uln/ulnLobCache.h"
#include "ul/uln/ulnOdbc.h"
#include "ul/uln/ulnStateMachine.h"
#include "ul/uln/ulnStmt.h"
#include "ul/uln/ulnTraceLog.h"

namespace {

constexpr uint32_t kFetchAllRows = 65535;
constexpr uint64_t kFetchAllRowLimit = 0x7FFFFFFE;

ulnStmt *stmtOf(ulnFnContext *aFnContext) { return aFnContext->mHandle.mStmt; }

// The end of the result set has been seen: nothing is left to ask the server for.
bool resultSetEnded(const ulnCache *aCache) { return aCache->mResultSetSize != INT64_MAX; }

// Rows asked in one request: the server's own count for 0, at most the largest signed
// 32-bit count.
uint32_t rowsPerRequest(uint32_t aRows) { return aRows > (uint32_t)INT32_MAX ? (uint32_t)INT32_MAX : aRows; }

// Requests of ulnFetchMoreFromServer; aReceived counts the rows that came, aEnded says
// whether the last reply ended with SQL_NO_DATA.
int32_t fetchMore(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint32_t aRowsWanted, uint32_t aRowsPerRequest,
                  uint64_t *aReceived, bool *aEnded)
{
    *aReceived = 0;
    *aEnded = false;
    if (aRowsWanted == 0) {
        return 0;
    }
    ulnStmt  *sStmt = stmtOf(aFnContext);
    ulnCache *sCache = sStmt->mCache;
    int16_t   sRemembered = aFnContext->mSqlReturn;
    // A keyset cursor's hidden rowset statement reads the row key before the columns.
    uint16_t  sColumns = (uint16_t)(ulnStmtGetColumnCount(sStmt) + (sStmt->mParentStmt != nullptr ? 1 : 0));
    for (;;) {
        ulnSetReturnCode(aFnContext, SQL_SUCCESS);
        if (ulnFetchRequestFetch(aFnContext, aPtContext, rowsPerRequest(aRowsPerRequest), 1, sColumns) != 0 ||
            ulnFetchReceiveFetchResult(aFnContext, aPtContext) != 0) {
            return -1;
        }
        uint32_t sArrived = sStmt->mFetchedRowCount;
        *aReceived += sArrived;
        int16_t sReturn = aFnContext->mSqlReturn;
        if (sReturn == SQL_NO_DATA) {
            *aEnded = true;
            if (*aReceived != 0) {
                ulnSetReturnCode(aFnContext, sRemembered);
            }
            return 0;
        }
        if (sReturn == SQL_ERROR) {
            // The reply failed outright (not at a row): asking again would fail the same way.
            return -1;
        }
        if (sReturn == SQL_SUCCESS) {
            ulnSetReturnCode(aFnContext, sRemembered);
        } else {
            sRemembered = sReturn;
        }
        // A reply without rows that did not end the result set (a keyset now full) or the
        // end seen in it leaves nothing more to ask for.
        if (sCache == nullptr || sCache->mPendingDiagRec != nullptr || *aReceived >= aRowsWanted || sArrived == 0 ||
            resultSetEnded(sCache)) {
            return 0;
        }
    }
}

// Fetches the rest of the result set; a final SQL_NO_DATA gives back the return code the
// call had before.
int32_t fetchAllKeepingReturn(ulnFnContext *aFnContext, ulnPtContext *aPtContext)
{
    int16_t sBefore = aFnContext->mSqlReturn;
    if (ulnFetchAllFromServer(aFnContext, aPtContext) != 0) {
        return -1;
    }
    if (aFnContext->mSqlReturn == SQL_NO_DATA) {
        ulnSetReturnCode(aFnContext, sBefore);
    }
    return 0;
}

// A forward-only cursor never comes back to rows behind its rowset: they leave the cache
// before the next rows come in, releasing the locators of those never handed out. The
// rows of the rowset being built stay, as SQLGetData reads any of them until the next
// fetch.
int32_t slideForwardOnlyCache(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt)
{
    ulnCache *sCache = aStmt->mCache;
    int64_t   sRowset = ulnCursorGetPosition(&aStmt->mCursor);
    if (ulnCacheCloseLobBefore(aFnContext, aPtContext, sCache, sRowset) != 0) {
        return -1;
    }
    if (ulnCacheDropRowsBefore(sCache, sRowset) != 0) {
        (void)ulnError(aFnContext, ULN_EI_HY001_MEMORY, "ulnFetchFromCache");
        return -1;
    }
    // The LOB cache forgets where the values lie; a row decoded again tells it anew.
    (void)ulnLobCacheReInitialize(aStmt->mLobCache);
    sCache->mSlotRowPosition = -1;
    return 0;
}

// Brings the rows the rowset misses into the cache.
int32_t refillCache(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt)
{
    ulnCache  *sCache = aStmt->mCache;
    ulnCursor *sCursor = &aStmt->mCursor;
    if (sCursor->mType == SQL_CURSOR_FORWARD_ONLY && slideForwardOnlyCache(aFnContext, aPtContext, aStmt) != 0) {
        return -1;
    }
    uint32_t sPrefetchRows = 0;
    int64_t  sMissing = 0;
    ulnFetchCalcPrefetchRows(sCache, sCursor, &sPrefetchRows, &sMissing);
    if (sMissing < 0) {
        (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, "Number of rows to get is subzero.");
        return -1;
    }
    uint32_t sWanted = sMissing > (int64_t)UINT32_MAX ? UINT32_MAX : (uint32_t)sMissing;
    ulnDbc  *sDbc = aStmt->mParentDbc;
    if (sDbc != nullptr && sDbc->mAsyncPrefetchStmt == aStmt) {
        return ulnCanSemiAsyncPrefetchAutoTuning(aFnContext)
                   ? ulnFetchMoreFromServerAsyncWithAutoTuning(aFnContext, aPtContext, sWanted, sPrefetchRows)
                   : ulnFetchMoreFromServerAsync(aFnContext, aPtContext, sWanted, sPrefetchRows);
    }
    return ulnFetchMoreFromServer(aFnContext, aPtContext, sWanted, sPrefetchRows);
}

int32_t checkBookmarkBinding(ulnFnContext *aFnContext, ulnStmt *aStmt)
{
    ulnDescRec *sBookmark = ulnDescGetDescRec(ulnStmtGetArd(aStmt), 0);
    if (sBookmark == nullptr || sBookmark->mDataPtr == nullptr) {
        return 0;
    }
    uint32_t sUse = aStmt->mAttrUseBookmarks;
    if (sUse == SQL_UB_OFF) {
        (void)ulnError(aFnContext, ULN_EI_07009_DESC_INDEX, 0);
        return -1;
    }
    int16_t sType = sBookmark->mMeta.mConciseType;
    if ((sUse == SQL_UB_VARIABLE && sType == SQL_C_BOOKMARK) || (sUse != SQL_UB_VARIABLE && sType == SQL_C_VARBOOKMARK)) {
        (void)ulnError(aFnContext, ULN_EI_07006_TYPE_VIOLATION);
        return -1;
    }
    return 0;
}

// The rows fetched and SQL_ROW_NOROW for the rest of the rowset, after every fetch.
void storeRowsetOutcome(ulnStmt *aStmt, uint32_t aFetched)
{
    ulnStmtSetRowsFetchedValue(aStmt, aFetched);
    uint32_t sSize = ulnCursorGetSize(&aStmt->mCursor);
    if (sSize > 0 && ulnStmtGetAttrRowStatusPtr(aStmt) != nullptr) {
        ulnDescInitStatusArrayValues(ulnStmtGetIrd(aStmt), aFetched, sSize, SQL_ROW_NOROW);
    }
}

// The connection of a fetching statement; SQL_INVALID_HANDLE without one.
ulnDbc *fetchConnection(ulnFnContext *aFnContext, ulnStmt *aStmt)
{
    ulnDbc *sDbc = ulnDiagFindDbc(&aStmt->mObj);
    if (sDbc == nullptr) {
        ulnSetReturnCode(aFnContext, SQL_INVALID_HANDLE);
    }
    return sDbc;
}

// An IPCDA simple query's rows came inline with its execution and the server closed its
// cursor: they are read forward from there, and nothing is asked of the server for them.
bool readsInlineRows(const ulnDbc *aDbc, const ulnStmt *aStmt)
{
    return aDbc->mCmiLinkImpl == CMN_LINK_IMPL_IPCDA && aStmt->mHasSimpleQueryResult == 1;
}

// The inline rows move forward only, whatever the cursor's type: another orientation is
// refused as a forward-only cursor refuses it.
int32_t fetchInlineRows(ulnFnContext *aFnContext, ulnStmt *aStmt, int16_t aOrientation, uint32_t *aFetched)
{
    if (aOrientation != ULN_FETCH_NEXT) {
        (void)ulnError(aFnContext, ULN_EI_HY106_FETCH_TYPE);
        return -1;
    }
    int32_t sRc = ulnFetchCoreForIPCDASimpleQuery(aFnContext, aStmt, aFetched);
    if (sRc == 0 && *aFetched == 0) {
        ulnSetReturnCode(aFnContext, SQL_NO_DATA);
    }
    return sRc;
}

// The common body of the three fetch entries after their own checks: the fetch in one
// protocol exchange (or from the inline rows), the rows fetched and the row statuses
// stored. Returns true when the fetch worked.
bool runFetch(ulnFnContext *aFnContext, ulnStmt *aStmt, int16_t aOrientation, int64_t aOffset, uint32_t *aFetched)
{
    *aFetched = 0;
    ulnDbc *sDbc = fetchConnection(aFnContext, aStmt);
    if (sDbc == nullptr) {
        return false;
    }
    ulnPtContext *sPt = &sDbc->mPtContext;
    if (ulnInitializeProtocolContext(aFnContext, sPt) != 0) {
        return false;
    }
    uint32_t sFetched = 0;
    int32_t  sRc = 0;
    if (readsInlineRows(sDbc, aStmt)) {
        sRc = fetchInlineRows(aFnContext, aStmt, aOrientation, &sFetched);
    } else {
        ulnStmtSetRowsFetchedValue(aStmt, 0);
        sRc = ulnFetchCore(aFnContext, sPt, aOrientation, aOffset, &sFetched);
    }
    storeRowsetOutcome(aStmt, sFetched);
    *aFetched = sFetched;
    if (ulnFinalizeProtocolContext(aFnContext, sPt) != 0) {
        sRc = -1;
    }
    return sRc == 0;
}

}  // namespace

int32_t ulnFetchReportPendingDiag(ulnFnContext *aFnContext, ulnStmt *aStmt, ulnCache *aCache, uint32_t aRowNumber)
{
    ulnDiagRec *sHeld = aCache->mPendingDiagRec;
    if (sHeld == nullptr) {
        return 0;
    }
    aCache->mPendingDiagRec = nullptr;
    ulnDiagHeader *sHeader = &aStmt->mObj.mDiagHeader;
    ulnDiagRec    *sRecord = sHeld;
    // A record held by another statement's header (a keyset cursor's hidden statement)
    // is copied; the statement's own is listed as it is.
    if (sHeld->mHeader != sHeader) {
        ulnDiagRecCreate(sHeader, &sRecord);
        if (sRecord != sHeld) {
            ulnDiagRecSetMessageText(sRecord, sHeld->mMessageText);
            ulnDiagRecSetSqlState(sRecord, sHeld->mSQLSTATE);
            ulnDiagRecSetNativeErrorCode(sRecord, sHeld->mNativeErrorCode);
            sRecord->mColumnNumber = sHeld->mColumnNumber;
        }
    }
    ulnDiagRecSetRowNumber(sRecord, (int32_t)aRowNumber);
    ulnDiagHeaderAddDiagRec(sHeader, sRecord);
    int16_t sReturn = ulnErrorDecideSqlReturnCode(sRecord->mSQLSTATE);
    ulnSetReturnCode(aFnContext, sReturn);
    return sReturn == SQL_ERROR ? -1 : 0;
}

/* ---- the server's replies ---- */

void ulnFetchInitForFetchResult(ulnFnContext *aFnContext)
{
    ulnStmt *sStmt = stmtOf(aFnContext);
    sStmt->mFetchedRowCount = 0;
    sStmt->mFetchedBytes = 0;
}

int32_t ulnFetchUpdateAfterFetch(ulnFnContext *aFnContext)
{
    ulnStmt   *sStmt = stmtOf(aFnContext);
    ulnCursor *sCursor = &sStmt->mCursor;
    if (sCursor->mIsOpen == 1) {
        // The end of the result set may have become known: a position past it is after end.
        ulnCursorSetPosition(sCursor, ulnCursorGetPosition(sCursor));
    }
    if (sStmt->mFetchedRowCount == 0) {
        if (ulnStmtIsKeysetDriven(sStmt)) {
            ulnKeysetSetFullFilled(sStmt->mKeyset, 1);
        } else if (aFnContext->mSqlReturn != SQL_ERROR) {
            // A reply that failed stays a failure, not an end of data.
            ulnSetReturnCode(aFnContext, SQL_NO_DATA);
        }
    }
    return 0;
}

int32_t ulnFetchReceiveFetchResult(ulnFnContext *aFnContext, ulnPtContext *aPtContext)
{
    ulnStmt *sStmt = stmtOf(aFnContext);
    ulnDbc  *sDbc = fetchConnection(aFnContext, sStmt);
    if (sDbc == nullptr) {
        return -1;
    }
    if (ulnFlushProtocol(aFnContext, aPtContext) != 0) {
        return -1;
    }
    int32_t sRead = sDbc->mCmiLinkImpl == CMN_LINK_IMPL_IPCDA
                        ? ulnReadProtocolIPCDA(aFnContext, aPtContext, sDbc->mConnectionTimeoutUsec)
                        : ulnReadProtocol(aFnContext, aPtContext, sDbc->mConnectionTimeoutUsec);
    if (sRead != 0) {
        return -1;
    }
    return ulnFetchUpdateAfterFetch(aFnContext);
}

/* ---- refills ---- */

void ulnFetchCalcPrefetchRows(ulnCache *aCache, ulnCursor *aCursor, uint32_t *aPrefetchRows,
                              int64_t *aNumberOfRowsToGet)
{
    uint32_t sBlock = ulnCacheCalcBlockSizeOfOneFetch(aCache, aCursor);
    uint32_t sRows = ulnCacheCalcPrefetchRowSize(aCache, aCursor);
    int64_t  sMissing = ulnCacheCalcNumberOfRowsToGet(aCache, aCursor, sBlock);
    if (sRows != 0 && sMissing > 0) {
        sRows = sMissing > (int64_t)UINT32_MAX ? UINT32_MAX : (uint32_t)sMissing;
    }
    *aPrefetchRows = sRows;
    *aNumberOfRowsToGet = sMissing;
}

int32_t ulnFetchMoreFromServer(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint32_t aRowsWanted,
                               uint32_t aRowsPerRequest)
{
    uint64_t sReceived = 0;
    bool     sEnded = false;
    return fetchMore(aFnContext, aPtContext, aRowsWanted, aRowsPerRequest, &sReceived, &sEnded);
}

int32_t ulnFetchAllFromServer(ulnFnContext *aFnContext, ulnPtContext *aPtContext)
{
    ulnStmt  *sStmt = stmtOf(aFnContext);
    ulnCache *sCache = sStmt->mCache;
    uint64_t  sTotal = 0;
    // A result set whose end was seen, or that waits on an error, has nothing more to give.
    while (sCache != nullptr && !resultSetEnded(sCache) && sCache->mPendingDiagRec == nullptr) {
        uint64_t sReceived = 0;
        bool     sEnded = false;
        if (fetchMore(aFnContext, aPtContext, kFetchAllRows, kFetchAllRows, &sReceived, &sEnded) != 0) {
            return -1;
        }
        sTotal += sReceived;
        if (sEnded || sReceived == 0 || sTotal > kFetchAllRowLimit) {
            break;
        }
    }
    return 0;
}

/* ---- the rowset copy ---- */

int32_t ulnFetchFromCache(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt,
                          uint32_t *aFetchedRowCount)
{
    *aFetchedRowCount = 0;
    ulnCache *sCache = aStmt->mCache;
    if (sCache == nullptr) {
        (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ulnFetchFromCache : ulnCache was NULL");
        return -1;
    }
    ulnCursor *sCursor = &aStmt->mCursor;
    uint32_t   sSize = ulnCursorGetSize(sCursor);
    int64_t    sPosition = ulnCursorGetPosition(sCursor);
    if (sSize == 0 || sPosition < 0 || sPosition > sCache->mResultSetSize) {
        return 0;
    }
    uint32_t sCopied = 0;
    bool     sStopped = false;  // a row of the rowset did not come
    for (uint32_t i = 1; i <= sSize; i++) {
        int64_t sCurrent = sPosition + i - 1;
        if (sCurrent > sCache->mResultSetSize) {
            break;
        }
        ulnCacheRP *sRow = ulnCacheGetCachedRow(sCache, sCurrent);
        if (sRow == nullptr) {
            if (sCache->mPendingDiagRec != nullptr) {
                sStopped = true;
                break;
            }
            // A refill that brings no row ends the rows of this rowset; the rows already
            // copied keep the code the call had, not SQL_NO_DATA.
            int16_t sBefore = aFnContext->mSqlReturn;
            if (refillCache(aFnContext, aPtContext, aStmt) != 0) {
                *aFetchedRowCount = sCopied;
                return -1;
            }
            if (aFnContext->mSqlReturn == SQL_NO_DATA) {
                ulnSetReturnCode(aFnContext, sBefore);
            }
            if (sCurrent > sCache->mResultSetSize) {
                break;
            }
            sRow = ulnCacheGetCachedRow(sCache, sCurrent);
            if (sRow == nullptr) {
                sStopped = true;
                break;
            }
        }
        if (ulnCacheRowCopyToUserBuffer(aFnContext, aPtContext, sRow, sCache, aStmt, i) != 0) {
            *aFetchedRowCount = sCopied;
            return -1;
        }
        sCopied++;
    }
    *aFetchedRowCount = sCopied;
    if (sCache->mPendingDiagRec != nullptr && (sStopped || sPosition + sCopied > sCache->mResultSetSize)) {
        return ulnFetchReportPendingDiag(aFnContext, aStmt, aStmt->mCache, sCopied + 1);
    }
    return 0;
}

/* ---- the core ---- */

int32_t ulnFetchCore(ulnFnContext *aFnContext, ulnPtContext *aPtContext, int16_t aFetchOrientation,
                     int64_t aFetchOffset, uint32_t *aFetchedRowCount)
{
    *aFetchedRowCount = 0;
    ulnStmt   *sStmt = stmtOf(aFnContext);
    ulnCursor *sCursor = &sStmt->mCursor;
    if (checkBookmarkBinding(aFnContext, sStmt) != 0) {
        return -1;
    }
    if (sStmt->mGDColumnNumber != -1) {
        int32_t sColumn = sStmt->mGDColumnNumber;
        sStmt->mGDColumnNumber = -1;
        if (ulnGDInitColumn(aFnContext, (uint16_t)sColumn) != 0) {
            return -1;
        }
    }
    // The slots hold the last row copied; a new rowset starts from none. Whatever a
    // fetch by bookmark showed, the new rowset is the cursor's.
    if (sStmt->mCache != nullptr) {
        sStmt->mCache->mSlotRowPosition = -1;
    }
    ulnCursorForgetBookmarkedRows(sCursor);

    switch (aFetchOrientation) {
    case ULN_FETCH_NEXT: ulnCursorMoveNext(aFnContext, sCursor); break;
    case ULN_FETCH_FIRST: ulnCursorMoveFirst(aFnContext, sCursor); break;
    case ULN_FETCH_PRIOR: ulnCursorMovePrior(aFnContext, sCursor); break;
    case ULN_FETCH_RELATIVE: ulnCursorMoveRelative(aFnContext, sCursor, aFetchOffset); break;
    case ULN_FETCH_BOOKMARK: ulnCursorMoveByBookmark(aFnContext, sCursor, aFetchOffset); break;
    case ULN_FETCH_LAST:
        if (ulnStmtIsKeysetDriven(sStmt) ? ulnFetchFromCacheForKeyset(aFnContext, aPtContext, sStmt, -1) != 0
                                  : fetchAllKeepingReturn(aFnContext, aPtContext) != 0) {
            return -1;
        }
        ulnCursorMoveLast(aFnContext, sCursor);
        break;
    case ULN_FETCH_ABSOLUTE:
        if (ulnStmtIsKeysetDriven(sStmt)) {
            if (aFetchOffset != 0 &&
                ulnFetchFromCacheForKeyset(aFnContext, aPtContext, sStmt, aFetchOffset > 0 ? aFetchOffset : -1) != 0) {
                return -1;
            }
        } else if (aFetchOffset < 0 && fetchAllKeepingReturn(aFnContext, aPtContext) != 0) {
            return -1;
        }
        ulnCursorMoveAbsolute(aFnContext, sCursor, aFetchOffset);
        break;
    default: (void)ulnError(aFnContext, ULN_EI_HY106_FETCH_TYPE); return -1;
    }

    sStmt->mPrevRowArraySize = 0;
    ulnStmtSetRowsFetchedValue(sStmt, 0);
    uint32_t sCopied = 0;
    int32_t  sRc = ulnStmtIsKeysetDriven(sStmt) ? ulnFetchFromCacheForSensitive(aFnContext, aPtContext, sStmt, &sCopied)
                                         : ulnFetchFromCache(aFnContext, aPtContext, sStmt, &sCopied);
    *aFetchedRowCount = sCopied;
    if (sRc != 0) {
        return -1;
    }
    if (sCopied == 0) {
        ulnSetReturnCode(aFnContext, SQL_NO_DATA);
    }
    sCursor->mRowInRowset = 1;
    sStmt->mFetchFunctionID = aFnContext->mFuncID;
    return 0;
}

/* ---- IPCDA simple queries ---- */

namespace {

constexpr uint32_t kSimpleQueryHeadSize = 8;  // a row's and a column's head

// The row at aRow of aRowLength bytes (its head included), column by column: aVisit
// (column number, IRD record, slot) for each. False on a column number the IRD does not
// have, a value past the row or a visit that fails.
template <typename Visit>
bool walkSimpleQueryRow(ulnStmt *aStmt, const uint8_t *aRow, uint32_t aRowLength, Visit aVisit)
{
    ulnDesc *sIrd = ulnStmtGetIrd(aStmt);
    uint32_t sPos = kSimpleQueryHeadSize;
    while (sPos < aRowLength) {
        if (aRowLength - sPos < kSimpleQueryHeadSize) {
            return false;
        }
        uint16_t sColumn = 0;
        std::memcpy(&sColumn, aRow + sPos, sizeof(sColumn));
        ulnDescRec *sIrdRec = sColumn == 0 ? nullptr : ulnDescGetDescRec(sIrd, sColumn);
        if (sIrdRec == nullptr) {
            return false;
        }
        sPos += kSimpleQueryHeadSize;
        if (aRowLength - sPos < sIrdRec->mSlotSize || !aVisit(sColumn, sIrdRec, aRow + sPos)) {
            return false;
        }
        sPos += sIrdRec->mSlotSize;
    }
    return true;
}

// Copies the row into the bound buffers of 0-based row aRowsetRow of the rowset and sets
// that row's status.
bool copySimpleQueryRow(ulnFnContext *aFnContext, ulnStmt *aStmt, const uint8_t *aRow, uint32_t aRowLength,
                        uint32_t aRowsetRow)
{
    ulnDesc *sArd = ulnStmtGetArd(aStmt);
    int32_t  sStatusBits = 0;
    auto     sCopy = [&](uint16_t aColumn, ulnDescRec *aIrdRec, const uint8_t *aSlot) {
        ulnDescRec *sArdRec = ulnDescGetDescRec(sArd, aColumn);
        return ulnCopyToUserBufferForSimpleQuery(aFnContext, aSlot, sArdRec, aIrdRec, aRowsetRow, &sStatusBits) == 0;
    };
    if (!walkSimpleQueryRow(aStmt, aRow, aRowLength, sCopy)) {
        return false;
    }
    ulnStmtSetAttrRowStatusValue(aStmt, aRowsetRow, ulnCacheRowStatusOf(sStatusBits, aFnContext->mFuncID));
    return true;
}

// The length of the row at aOffset of the statement's inline data; 0 when no whole row
// lies there.
uint32_t simpleQueryRowLength(const ulnStmt *aStmt, uint32_t aOffset, uint32_t aLeft)
{
    if (aStmt->mSimpleQueryData == nullptr || aLeft < kSimpleQueryHeadSize) {
        return 0;
    }
    uint32_t sRowLength = 0;
    std::memcpy(&sRowLength, aStmt->mSimpleQueryData + aOffset, sizeof(sRowLength));
    return sRowLength < kSimpleQueryHeadSize || sRowLength > aLeft ? 0 : sRowLength;
}

}  // namespace

int32_t ulnFetchCoreForIPCDASimpleQuery(ulnFnContext *aFnContext, ulnStmt *aStmt, uint32_t *aFetchedRowCount)
{
    *aFetchedRowCount = 0;
    // The fetch moves off the rows SQLGetData read: no column of the next rowset is read yet.
    aStmt->mGDColumnNumber = -1;
    aStmt->mSimpleQueryRowOffset = ULN_STMT_NO_SIMPLE_QUERY_ROW;
    if (aStmt->mCache != nullptr) {
        aStmt->mCache->mSlotRowPosition = -1;
    }
    // A row array size changed since the last fetch steps this one no differently: the
    // inline rows are read one after another.
    aStmt->mPrevRowArraySize = 0;
    // The rowset takes the next rows, as many as it holds and are left.
    uint32_t sSize = ulnCursorGetSize(&aStmt->mCursor);
    for (uint32_t i = 0; i < sSize && aStmt->mSimpleQueryDataLen > 0; i++) {
        uint32_t       sOffset = aStmt->mSimpleQueryDataOffset;
        uint32_t       sRowLength = simpleQueryRowLength(aStmt, sOffset, aStmt->mSimpleQueryDataLen);
        const uint8_t *sRow = aStmt->mSimpleQueryData + sOffset;
        if (sRowLength == 0 || !copySimpleQueryRow(aFnContext, aStmt, sRow, sRowLength, i)) {
            ulnSetReturnCode(aFnContext, SQL_ERROR);
            return -1;
        }
        aStmt->mSimpleQueryRowsRead++;
        if (i == 0) {
            aStmt->mSimpleQueryRowOffset = sOffset;
            aStmt->mSimpleQueryRowNumber = aStmt->mSimpleQueryRowsRead;
        }
        aStmt->mSimpleQueryDataOffset = sOffset + sRowLength;
        aStmt->mSimpleQueryDataLen -= sRowLength;
        (*aFetchedRowCount)++;
    }
    aStmt->mCursor.mRowInRowset = 1;
    aStmt->mFetchFunctionID = aFnContext->mFuncID;
    return 0;
}

int32_t ulnFetchDecodeSimpleQueryRow(ulnFnContext *aFnContext, ulnStmt *aStmt, ulnCache *aCache)
{
    uint16_t sLast = ulnStmtGetColumnCount(aStmt);
    uint32_t sOffset = aStmt->mSimpleQueryRowOffset;
    if (ulnCachePrepareColumnInfoArray(aCache, sLast) != 0) {
        (void)ulnError(aFnContext, ULN_EI_HY001_MEMORY, "ulnGetDataMain");
        return -1;
    }
    aCache->mSlotRowPosition = -1;
    for (uint16_t i = 0; i <= sLast; i++) {
        ulnColumn *sColumn = ulnCacheGetColumn(aCache, i);
        *sColumn = ulnColumn{};
        sColumn->mColumnNumber = i;
        sColumn->mMTYPE = ULN_MTYPE_MAX;  // until the row gives the column a value
        sColumn->mGDState = 1;
        sColumn->mBuffer = aCache->mColumnBuffer + (size_t)i * ULN_CACHE_COLUMN_BUFFER_SIZE;
    }
    if (ulnDataBuildColumnZero(aFnContext, aStmt->mSimpleQueryRowNumber, ulnCacheGetColumn(aCache, 0)) != 0) {
        return -1;
    }
    // The row was walked whole when SQLFetch read it; its slots are checked again here.
    uint32_t sEnd = aStmt->mSimpleQueryDataOffset + aStmt->mSimpleQueryDataLen;
    uint32_t sRowLength = simpleQueryRowLength(aStmt, sOffset, sEnd - sOffset);
    auto     sDecode = [&](uint16_t aColumn, ulnDescRec *aIrdRec, const uint8_t *aSlot) {
        if (aColumn > sLast) {
            return false;
        }
        ulnColumn *sColumn = ulnCacheGetColumn(aCache, aColumn);
        sColumn->mMTYPE = (uint16_t)aIrdRec->mMeta.mMType;
        return ulnDataBuildColumnFromSlot(aFnContext, aSlot, aIrdRec->mSlotSize, sColumn) == 0;
    };
    bool sDecoded =
        sRowLength != 0 && walkSimpleQueryRow(aStmt, aStmt->mSimpleQueryData + sOffset, sRowLength, sDecode);
    if (!sDecoded) {
        return ulnSucceeded(aFnContext->mSqlReturn)
                   ? ulnDataDamagedRow(aFnContext, 1, 0, "a column of the inline row cannot be read")
                   : -1;
    }
    aCache->mSlotRowPosition = aStmt->mSimpleQueryRowNumber;
    return 0;
}

/* ---- the entries ---- */

int16_t ulnFetch(ulnStmt *aStmt)
{
    ulnCallFrame sFrame(ULN_FID_FETCH, aStmt, ULN_OBJ_TYPE_STMT, __func__);
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    ulnFnContext &sFnContext = sFrame.mFnContext;
    uint32_t sRows = 0;
    bool     sOk = runFetch(&sFnContext, aStmt, ULN_FETCH_NEXT, 0, &sRows);
    (void)sFrame.leave();
    if (sOk) {
        ULN_TRACE_LOG(&sFnContext, ULN_TRACE_LOG_LEVEL_HIGH, nullptr, 0, __func__, " %d", (int)sRows);
    } else {
        ULN_TRACE_LOG(&sFnContext, ULN_TRACE_LOG_LEVEL_LOW, nullptr, 0, __func__, " fail");
    }
    return sFnContext.mSqlReturn;
}

int16_t ulnFetchScroll(ulnStmt *aStmt, int16_t aFetchOrientation, int32_t aFetchOffset)
{
    ulnCallFrame sFrame(ULN_FID_FETCHSCROLL, aStmt, ULN_OBJ_TYPE_STMT, __func__);
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    ulnFnContext &sFnContext = sFrame.mFnContext;
    uint32_t sRows = 0;
    bool     sOk = ulnCheckFetchOrientation(&sFnContext, aFetchOrientation) == 0 &&
               runFetch(&sFnContext, aStmt, aFetchOrientation, aFetchOffset, &sRows);
    (void)sFrame.leave();
    if (sOk) {
        ULN_TRACE_LOG(&sFnContext, ULN_TRACE_LOG_LEVEL_HIGH, nullptr, 0, __func__, " [orient: %d] %d",
                      (int)aFetchOrientation, (int)sRows);
    } else {
        ULN_TRACE_LOG(&sFnContext, ULN_TRACE_LOG_LEVEL_LOW, nullptr, 0, __func__, " [orient: %d] fail",
                      (int)aFetchOrientation);
    }
    return sFnContext.mSqlReturn;
}

int16_t ulnExtendedFetch(ulnStmt *aStmt, uint16_t aFetchOrientation, int32_t aFetchOffset, uint32_t *aRowCount,
                         uint16_t *aRowStatusArray)
{
    ulnCallFrame sFrame(ULN_FID_EXTENDEDFETCH, aStmt, ULN_OBJ_TYPE_STMT, __func__);
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    ulnFnContext &sFnContext = sFrame.mFnContext;
    // The call's arrays stand in for the statement's for the duration of the call; the
    // statement's own come back on every path.
    uint16_t *sSavedStatus = ulnStmtGetAttrRowStatusPtr(aStmt);
    uint32_t *sSavedFetched = ulnStmtGetAttrRowsFetchedPtr(aStmt);
    ulnStmtSetAttrRowStatusPtr(aStmt, aRowStatusArray);
    ulnStmtSetAttrRowsFetchedPtr(aStmt, aRowCount);
    uint32_t sRows = 0;
    bool     sOk = ulnCheckFetchOrientation(&sFnContext, (int16_t)aFetchOrientation) == 0 &&
               runFetch(&sFnContext, aStmt, (int16_t)aFetchOrientation, aFetchOffset, &sRows);
    ulnStmtSetAttrRowStatusPtr(aStmt, sSavedStatus);
    ulnStmtSetAttrRowsFetchedPtr(aStmt, sSavedFetched);
    (void)sFrame.leave();
    if (sOk) {
        ULN_TRACE_LOG(&sFnContext, ULN_TRACE_LOG_LEVEL_HIGH, nullptr, 0, __func__,
                      " [orient: %u] %d", (unsigned)aFetchOrientation, (int)sRows);
    } else {
        ULN_TRACE_LOG(&sFnContext, ULN_TRACE_LOG_LEVEL_LOW, nullptr, 0, __func__,
                      " [orient: %u] fail", (unsigned)aFetchOrientation);
    }
    return sFnContext.mSqlReturn;
}

/* ---- state functions ---- */

// A fetch that worked or found no data moves the statement to aState at exit.
static int32_t moveWhenFetched(ulnFnContext *aFnContext, int16_t aState)
{
    if (ulnStateAtEntry(aFnContext)) {
        return 0;
    }
    int16_t sReturn = aFnContext->mSqlReturn;
    if (ulnSucceeded(sReturn) || sReturn == SQL_NO_DATA) {
        ULN_OBJ_SET_STATE(stmtOf(aFnContext), aState);
    }
    return 0;
}

// The fetch calls in S5.
int32_t ulnSFID_24(ulnFnContext *aFnContext) { return moveWhenFetched(aFnContext, ULN_S_S6); }

// The fetch calls in S6: no transition.
int32_t ulnSFID_25(ulnFnContext *aFnContext)
{
    (void)aFnContext;
    return 0;
}

// A fetch that no cell names yet (S7 after SQLExtendedFetch): to S7 when it fetched.
int32_t ulnSFID_52(ulnFnContext *aFnContext) { return moveWhenFetched(aFnContext, ULN_S_S7); }
