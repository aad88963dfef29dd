// Fetching through a keyset: the keyset filled from the key rows of the statement's own
// result set, rowsets refetched by key through the hidden rowset statement and copied
// into the application's buffers with holes for deleted rows, and the placement of each
// refetched row at its key's position.
#include "ul/uln/ulnKeyset.h"

#include <algorithm>
#include <cstring>

#include "core/vqe/vqe.h"
#include "ul/uln/ulnAllocHandle.h"
#include "ul/uln/ulnBind.h"
#include "ul/uln/ulnCache.h"
#include "ul/uln/ulnCursor.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDesc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnExecute.h"
#include "ul/uln/ulnFetch.h"
#include "ul/uln/ulnOdbc.h"
#include "ul/uln/ulnPrepText.h"
#include "ul/uln/ulnPrepare.h"
#include "ul/uln/ulnPtContext.h"

namespace {


int64_t connectionTimeout(ulnStmt *aStmt)
{
    ulnDbc *sDbc = aStmt->mParentDbc;
    return sDbc != nullptr && sDbc->mConnectionTimeoutUsec > 0 ? sDbc->mConnectionTimeoutUsec : INT64_MAX;
}

// Binds the key of sequence aSeq as input parameter aParam of the hidden statement.
int32_t bindKey(ulnFnContext *aRowsetContext, uint16_t aParam, uint8_t *aKey)
{
    return ulnBindParamBody(aRowsetContext, aParam, nullptr, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, aKey,
                            ULN_KEYSET_KEY_SIZE, nullptr);
}

// Binds the keys a refetch asks for: by position, aRowCount keys from aFirst (cut to the
// keys held); by bookmark, the key of the position aPositionOf gives each of aRowCount
// rowset rows from aFirstRow (from 0). The number of keys bound goes to aBound.
int32_t bindKeys(ulnFnContext *aFnContext, ulnFnContext *aRowsetContext, ulnStmt *aStmt, int64_t aFirst,
                 uint32_t aFirstRow, uint32_t aRowCount, uint32_t aFetchMode, ulnKeysetPositionOf aPositionOf,
                 uint32_t *aBound)
{
    ulnKeyset *sKeyset = aStmt->mKeyset;
    if (aFetchMode == ULN_KEYSET_FETCH_BY_POSITION) {
        int64_t  sHeld = ulnKeysetGetKeyCount(sKeyset) - aFirst + 1;
        uint32_t sCount = sHeld < (int64_t)aRowCount ? (uint32_t)(sHeld < 0 ? 0 : sHeld) : aRowCount;
        for (uint32_t i = 0; i < sCount; i++) {
            uint8_t *sKeyValue = ulnKeysetGetKeyValue(sKeyset, aFirst + i);
            VQE_ASSERT(sKeyValue != NULL);
            if (bindKey(aRowsetContext, (uint16_t)(i + 1), sKeyValue) != 0) {
                return -1;
            }
        }
        *aBound = sCount;
        return 0;
    }
    for (uint32_t i = 0; i < aRowCount; i++) {
        uint8_t *sKeyValue = ulnKeysetGetKeyValue(sKeyset, aPositionOf(aStmt, aFirstRow + i));
        if (sKeyValue == nullptr) {
            (void)ulnError(aFnContext, ULN_EI_HY111_BOOKMARK);
            return -1;
        }
        if (bindKey(aRowsetContext, (uint16_t)(i + 1), sKeyValue) != 0) {
            return -1;
        }
    }
    *aBound = aRowCount;
    return 0;
}

// The prefetch attributes of the hidden statement follow its parent's.
void copyPrefetchAttributes(ulnStmt *aRowsetStmt, ulnStmt *aStmt)
{
    aRowsetStmt->mAttrPrefetchRows = aStmt->mAttrPrefetchRows > INT32_MAX ? INT32_MAX : aStmt->mAttrPrefetchRows;
    aRowsetStmt->mAttrPrefetchBlocks = aStmt->mAttrPrefetchBlocks;
    aRowsetStmt->mAttrPrefetchMemory = aStmt->mAttrPrefetchMemory;
}

// A failed step may leave requests of the hidden statement written and unsent (its
// prepare, when the execution was refused while written). They go now and are answered
// as its own: left to the caller's exchange, their replies would be read as the
// application statement's, which takes them for a protocol error and drops the link.
// A broken link has nothing more to send or read.
void finishOwnExchange(ulnFnContext *aRowsetContext, ulnPtContext *aPtContext, ulnStmt *aRowset)
{
    bool sPending = aPtContext->mNeedFlush == 1 || aPtContext->mNeedReadProtocol > 0;
    if (sPending && aRowset->mParentDbc != nullptr && aRowset->mParentDbc->mIsConnected == 1) {
        (void)ulnFinalizeProtocolContext(aRowsetContext, aPtContext);
    }
}

// Refetches the rows of the bound keys into the hidden statement's cache, in one
// exchange: close its cursor, bind, prepare the rowset query, execute, fetch every row.
// Errors of the hidden statement move to aStmt with their return code; any failure
// leaves the hidden cache invalidated. 0 or -1.
int32_t refetchRows(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt, int64_t aFirst,
                    uint32_t aFirstRow, uint32_t aRowCount, uint32_t aFetchMode,
                    ulnKeysetPositionOf aPositionOf = ulnKeysetBoundBookmark)
{
    ulnStmt     *sRowset = aStmt->mRowsetStmt;
    ulnFnContext sRowsetContext;
    ulnInitFnContext(&sRowsetContext, ULN_FID_EXECDIRECT, sRowset, ULN_OBJ_TYPE_STMT);
    (void)ulnClearDiagnosticInfoFromObject(&sRowset->mObj);
    sRowset->mCache->mIsInvalidated = 1;  // until the reply's rows are in

    int32_t  sRc = -1;
    uint32_t sBound = 0;
    do {
        if (ulnFreeStmtClose(&sRowsetContext, sRowset) != 0 || ulnFreeStmtResetParams(&sRowsetContext, sRowset) != 0) {
            break;
        }
        if (bindKeys(aFnContext, &sRowsetContext, aStmt, aFirst, aFirstRow, aRowCount, aFetchMode, aPositionOf,
                     &sBound) != 0) {
            break;
        }
        if (sBound == 0) {
            // Every position asked for is beyond the keys: no row, and none of an
            // earlier refetch left to be taken for one.
            ulnCacheInitialize(sRowset->mCache);
            sRowset->mCache->mIsInvalidated = 0;
            sRc = 0;
            break;
        }
        if (ulnPrepBuildSelectForRowset(aFnContext, sBound) != 0) {
            (void)ulnError(aFnContext, ULN_EI_HY001_MEMORY, "ulnFetchFromServerForSensitive");
            break;
        }
        // The rows of the reply are placed by key from this first position on; a
        // bookmark is a position from 1, and the cache makes room for one entry a key.
        ulnStmtSetFetchMode(sRowset, aFetchMode);
        sRowset->mRowsetFirstPosition = aFetchMode == ULN_KEYSET_FETCH_BY_BOOKMARK ? 1 : aFirst;
        sRowset->mIsPrepared = 0;
        if (ulnPrepareCore(&sRowsetContext, aPtContext, aStmt->mQstrForRowset, aStmt->mQstrForRowsetLen,
                           ULN_PREPARE_MODE_DIRECT) != 0 ||
            ulnExecuteCore(&sRowsetContext, aPtContext) != 0 ||
            ulnFlushAndReadProtocol(&sRowsetContext, aPtContext, connectionTimeout(aStmt)) != 0 ||
            ulnFetchAllFromServer(&sRowsetContext, aPtContext) != 0) {
            break;
        }
        sRc = 0;
    } while (false);
    if (sRc != 0) {
        finishOwnExchange(&sRowsetContext, aPtContext, sRowset);
    }

    int16_t sReturn = sRowsetContext.mSqlReturn;
    // A reply refused on the way (a row for a key not asked for) fails the refetch too.
    if (sReturn == SQL_ERROR) {
        sRc = -1;
    }
    if (sReturn != SQL_SUCCESS && sReturn != SQL_NO_DATA) {
        ulnDiagRecMoveAll(&aStmt->mObj, &sRowset->mObj);
        ulnSetReturnCode(aFnContext, sReturn);
    }
    if (sRc != 0) {
        sRowset->mCache->mIsInvalidated = 1;
        if (aFnContext->mSqlReturn != SQL_INVALID_HANDLE) {
            ulnSetReturnCode(aFnContext, SQL_ERROR);
        }
    }
    return sRc;
}

}  // namespace

/* ---- filling the keyset ---- */

int32_t ulnFetchMoreFromServerForKeyset(ulnFnContext *aFnContext, ulnPtContext *aPtContext)
{
    ulnStmt *sStmt = aFnContext->mHandle.mStmt;
    int16_t  sRemembered = aFnContext->mSqlReturn;
    ulnSetReturnCode(aFnContext, SQL_SUCCESS);
    // The key query has one column, the key.
    if (ulnFetchRequestFetch(aFnContext, aPtContext, 0, 1, 1) != 0 ||
        ulnFetchReceiveFetchResult(aFnContext, aPtContext) != 0) {
        return -1;
    }
    if (aFnContext->mSqlReturn == SQL_NO_DATA) {
        ulnKeysetSetFullFilled(sStmt->mKeyset, 1);
    } else if (aFnContext->mSqlReturn == SQL_SUCCESS) {
        ulnSetReturnCode(aFnContext, sRemembered);
    }
    return 0;
}

int32_t ulnFetchFromCacheForKeyset(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt,
                                   int64_t aTarget)
{
    ulnKeyset *sKeyset = aStmt->mKeyset;
    ulnCache  *sCache = aStmt->mCache;
    int64_t    sFirst = ulnKeysetGetKeyCount(sKeyset) + 1;
    if (aTarget != -1 && aTarget < sFirst) {
        return 0;
    }
    int64_t sAdded = 0;
    bool    sEnded = false;
    for (int64_t c = sFirst; aTarget == -1 || c <= aTarget; c++) {
        if (sCache->mResultSetSize < c) {
            sEnded = true;
            if (ulnFetchReportPendingDiag(aFnContext, aStmt, sCache, (uint32_t)(sAdded + 1)) != 0) {
                return -1;
            }
            break;
        }
        ulnCacheRP *sRow = ulnCacheGetCachedRow(sCache, c);
        if (sRow == nullptr) {
            if (ulnFetchMoreFromServerForKeyset(aFnContext, aPtContext) != 0) {
                return -1;
            }
            sRow = ulnCacheGetCachedRow(sCache, c);
            if (sRow == nullptr) {
                sEnded = true;
                break;
            }
        }
        if (sRow->mRow == nullptr || sRow->mRowLength < ULN_KEYSET_KEY_SIZE) {
            (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ulnFetchFromCacheForKeyset : key row too short");
            return -1;
        }
        uint8_t sKey[ULN_KEYSET_KEY_SIZE];
        ulnKeysetReadKey(sRow->mRow, sKey);
        if (ulnKeysetAddNewKey(sKeyset, sKey) != 0) {
            (void)ulnError(aFnContext, ULN_EI_HY001_MEMORY, "ulnFetchFromCacheForKeyset");
            return -1;
        }
        sAdded++;
    }
    if (aTarget == -1 || (sEnded && sAdded == 0)) {
        ulnKeysetSetFullFilled(sKeyset, 1);
    }
    return 0;
}

/* ---- rowsets by key ---- */

namespace {

// Refetches aWindow rows from aFirst, the keys read first up to aLast (at least the
// rowset's last row); *aLastKey becomes the last position with a key read. 1 when the
// window starts past the keys (no row), 0 refetched, -1 failed.
int32_t refetchWindow(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt, int64_t aFirst,
                      int64_t aLast, uint32_t aWindow, int64_t *aLastKey)
{
    ulnKeyset *sKeyset = aStmt->mKeyset;
    if (aFirst > *aLastKey) {
        return 1;
    }
    if (ulnKeysetIsFullFilled(sKeyset) == 0) {
        if (ulnFetchFromCacheForKeyset(aFnContext, aPtContext, aStmt, aLast) != 0) {
            return -1;
        }
        *aLastKey = ulnKeysetGetKeyCount(sKeyset);
        if (aFirst > *aLastKey) {
            return 1;
        }
    }
    copyPrefetchAttributes(aStmt->mRowsetStmt, aStmt);
    return refetchRows(aFnContext, aPtContext, aStmt, aFirst, 0, aWindow, ULN_KEYSET_FETCH_BY_POSITION);
}

}  // namespace

int32_t ulnFetchFromCacheForSensitive(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt,
                                      uint32_t *aFetchedRows)
{
    *aFetchedRows = 0;
    ulnStmt   *sRowset = aStmt->mRowsetStmt;
    ulnKeyset *sKeyset = aStmt->mKeyset;
    if (sRowset == nullptr || sRowset->mCache == nullptr || sKeyset == nullptr) {
        (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ulnFetchFromCacheForSensitive");
        return -1;
    }
    ulnCache  *sRowsetCache = sRowset->mCache;
    uint16_t  *sStatusPtr = ulnStmtGetAttrRowStatusPtr(aStmt);
    ulnCursor *sCursor = &aStmt->mCursor;
    int64_t    sPosition = ulnCursorGetPosition(sCursor);
    uint32_t   sRowsetSize = ulnCursorGetSize(sCursor);
    if (sPosition < 0) {
        return 0;
    }
    int64_t        sLastKey = ulnKeysetIsFullFilled(sKeyset) == 1 ? ulnKeysetGetKeyCount(sKeyset) : INT64_MAX;
    uint32_t       sWindow = ulnKeysetRefetchWindow(ulnCacheCalcBlockSizeOfOneFetch(aStmt->mCache, sCursor));
    const int64_t  sRowsetLast = sPosition + sRowsetSize - 1;

    if (!ulnCacheCheckRowsCached(sRowsetCache, sPosition, sRowsetLast) ||
        sRowsetCache->mIsInvalidated == 1) {
        int64_t sFirst = sPosition;
        int64_t sLast = sPosition + sWindow - 1;
        if (ulnCursorGetDirection(sCursor) == ULN_CURSOR_DIRECTION_BACKWARD) {
            sLast = sRowsetLast;
            sFirst = sLast - sWindow + 1 < 1 ? 1 : sLast - sWindow + 1;
        }
        int32_t sRc = refetchWindow(aFnContext, aPtContext, aStmt, sFirst, std::max(sLast, sRowsetLast), sWindow,
                                    &sLastKey);
        if (sRc != 0) {
            return sRc < 0 ? -1 : 0;
        }
    }

    bool     sHole = false;
    uint32_t i = 0;
    for (; i < sRowsetSize && sPosition + i <= sLastKey; i++) {
        // A rowset wider than one window: the next window from the first row it lacks.
        if (!ulnCacheCheckRowsCached(sRowsetCache, sPosition + i, sPosition + i)) {
            int32_t sRc = refetchWindow(aFnContext, aPtContext, aStmt, sPosition + i,
                                        std::max(sPosition + i + sWindow - 1, sRowsetLast), sWindow, &sLastKey);
            if (sRc < 0) {
                *aFetchedRows = i;
                return -1;
            }
            if (sRc > 0) {
                break;
            }
        }
        ulnCacheRP *sRow = ulnCacheGetCachedRow(sRowsetCache, sPosition + i);
        if (sRow != nullptr && sRow->mRow != nullptr) {
            if (ulnCacheRowCopyToUserBuffer(aFnContext, aPtContext, sRow, sRowsetCache, aStmt, i + 1) != 0) {
                *aFetchedRows = i;
                return -1;
            }
        } else {
            // No row for a key: the row was deleted after the keys were read.
            ulnStmtSetAttrRowStatusValue(aStmt, i, SQL_ROW_DELETED);
            sHole = true;
        }
    }
    *aFetchedRows = i;
    if (i < sRowsetSize && ulnFetchReportPendingDiag(aFnContext, aStmt, sRowsetCache, i + 1) != 0) {
        return -1;
    }
    if (sHole && sStatusPtr == nullptr) {
        (void)ulnError(aFnContext, ULN_EI_24519_HOLE_NO_INDICATOR);
        ulnSetReturnCode(aFnContext, SQL_SUCCESS_WITH_INFO);
    }
    return 0;
}

int32_t ulnFetchFromServerForSensitive(ulnFnContext *aFnContext, ulnPtContext *aPtContext, int64_t aFirst,
                                       uint32_t aRowCount, uint32_t aFetchMode, uint32_t aFirstRow,
                                       ulnKeysetPositionOf aPositionOf)
{
    ulnStmt *sStmt = aFnContext->mHandle.mStmt;
    if (sStmt->mRowsetStmt == nullptr || sStmt->mRowsetStmt->mCache == nullptr || sStmt->mKeyset == nullptr) {
        (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ulnFetchFromServerForSensitive");
        return -1;
    }
    // The bookmark column must exist for a refetch by the bound bookmarks.
    VQE_ASSERT(aPositionOf != nullptr || aFetchMode == ULN_KEYSET_FETCH_BY_POSITION ||
               ulnDescGetDescRec(ulnStmtGetArd(sStmt), 0) != nullptr);
    return refetchRows(aFnContext, aPtContext, sStmt, aFirst, aFirstRow, aRowCount, aFetchMode,
                       aPositionOf != nullptr ? aPositionOf : ulnKeysetBoundBookmark);
}

int64_t ulnKeysetBoundBookmark(ulnStmt *aStmt, uint32_t aRow)
{
    ulnDescRec    *sRec = ulnDescGetDescRec(ulnStmtGetArd(aStmt), 0);
    const uint8_t *sValue = static_cast<const uint8_t *>(
        ulnBindCalcUserDataAddr(sRec->mDataPtr, ulnStmtGetAttrRowBindOffsetPtr(aStmt),
                                ulnStmtGetAttrRowBindType(aStmt), sRec->mMeta.mOctetLength, aRow));
    if (ulnStmtGetAttrUseBookMarks(aStmt) == SQL_UB_VARIABLE) {
        int64_t sLong = 0;
        memcpy(&sLong, sValue, sizeof(sLong));
        return sLong;
    }
    int32_t sShort = 0;
    memcpy(&sShort, sValue, sizeof(sShort));
    return sShort;
}

int32_t ulnKeysetRefetchRowset(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt, int64_t aPosition)
{
    if (aStmt->mRowsetStmt == nullptr || aStmt->mKeyset == nullptr) {
        (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ulnKeysetRefetchRowset");
        return -1;
    }
    // The rowset's windows count from its first row, as a refresh reads them; the one
    // holding aPosition is read, with the rows of it that have keys.
    if (ulnCursorShowsBookmarkedRows(&aStmt->mCursor)) {
        // The rowset's rows lie anywhere: the row asked for is read alone, by position,
        // so the hidden cache holds no entry that is not a row.
        aStmt->mRowsetStmt->mAttrPrefetchRows = 1;
        return refetchRows(aFnContext, aPtContext, aStmt, aPosition, 0, aPosition >= 1 ? 1 : 0,
                           ULN_KEYSET_FETCH_BY_POSITION);
    }
    int64_t  sRowset = ulnCursorGetPosition(&aStmt->mCursor);
    uint32_t sSize = ulnCursorGetSize(&aStmt->mCursor);
    uint32_t sWindow = ulnKeysetRefetchWindow(sSize);
    int64_t  sFirst = sRowset;
    if (aPosition > sRowset && sWindow > 0) {
        sFirst += (aPosition - sRowset) / sWindow * sWindow;
    }
    int64_t  sLeft = sRowset + sSize - sFirst;
    int64_t  sHeld = ulnKeysetGetKeyCount(aStmt->mKeyset) - sFirst + 1;
    uint32_t sCount = static_cast<uint32_t>(std::clamp<int64_t>(std::min<int64_t>(sLeft, sHeld), 0, sWindow));
    // The rows come in one exchange, as a refresh of the rowset reads them.
    aStmt->mRowsetStmt->mAttrPrefetchRows = sCount;
    return refetchRows(aFnContext, aPtContext, aStmt, sFirst, 0, sCount, ULN_KEYSET_FETCH_BY_POSITION);
}
