// SQLGetData: checks, the decoding of the current row into the cache's column slots, the
// conversion of one column piece by piece, and the reset the fetch core asks for.
#include "ul/uln/ulnCallFrame.h"
#include "ul/uln/ulnGetData.h"

#include <cstring>

#include "core/vqe/vqe.h"
#include "ul/uln/ulnCache.h"
#include "ul/uln/ulnConv.h"
#include "ul/uln/ulnCursor.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDesc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnFetch.h"
#include "ul/uln/ulnKeyset.h"
#include "ul/uln/ulnOdbc.h"
#include "ul/uln/ulnPtContext.h"
#include "ul/uln/ulnStateMachine.h"
#include "ul/uln/ulnStmt.h"
#include "ul/uln/ulnTraceLog.h"
#include "ul/uln/ulnTypes.h"

namespace {


constexpr uint32_t kFirstPiece = 1;  // nothing delivered yet, or the value delivered whole
constexpr uint32_t kInPieces = 2;

bool failed(const ulnFnContext *aFnContext)
{
    return !ulnSucceeded(aFnContext->mSqlReturn) && aFnContext->mSqlReturn != SQL_NO_DATA;
}

// The current row: the row that the rowset row SQLGetData and SQLSetPos work on shows.
int64_t currentRowPosition(ulnStmt *aStmt)
{
    return ulnCursorRowPosition(&aStmt->mCursor, aStmt->mCursor.mRowInRowset - 1u);
}

// No row to read: the cursor before the first or after the last row, or a rowset row a
// fetch by bookmark failed to show.
bool cursorAtEnds(ulnStmt *aStmt) { return currentRowPosition(aStmt) < 1; }

// A keyset-driven cursor keeps its rows in the hidden rowset statement's cache.
ulnCache *cacheOf(ulnStmt *aStmt)
{
    if (ulnStmtIsKeysetDriven(aStmt)) {
        return aStmt->mRowsetStmt != nullptr ? aStmt->mRowsetStmt->mCache : nullptr;
    }
    return aStmt->mCache;
}

ulnColumn *slotOf(ulnCache *aCache, uint16_t aColumn)
{
    if (aCache->mColumn == nullptr || aColumn >= aCache->mColumnArraySize) {
        return nullptr;
    }
    return ulnCacheGetColumn(aCache, aColumn);
}

// The IRD record of a column in the statement that owns the cache; a hidden rowset
// statement's first result column is the row key.
ulnDescRec *irdRecordOf(ulnCache *aCache, ulnStmt *aStmt, uint16_t aColumn)
{
    ulnStmt *sOwner = aCache->mStmt != nullptr ? aCache->mStmt : aStmt;
    if (sOwner->mParentStmt != nullptr) {
        return ulnDescGetDescRec(ulnStmtGetIrd(sOwner), (uint16_t)(aColumn + 1));
    }
    return ulnStmtGetIrdRec(sOwner, aColumn);
}

int32_t memoryError(ulnFnContext *aFnContext, const char *aWhere)
{
    (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, aWhere);
    return -1;
}

// The bookmark column: only while bookmarks are on, and only as the bookmark type that
// matches their width.
int32_t checkBookmarkRequest(ulnFnContext *aFnContext, ulnStmt *aStmt, int16_t aTargetType)
{
    uint32_t sUse = ulnStmtGetAttrUseBookMarks(aStmt);
    if (sUse == SQL_UB_OFF) {
        (void)ulnError(aFnContext, ULN_EI_07009_DESC_INDEX, 0);
        return -1;
    }
    bool sKnown = aTargetType == SQL_C_VARBOOKMARK || aTargetType == SQL_C_BOOKMARK || aTargetType == SQL_ARD_TYPE ||
                  aTargetType == SQL_C_DEFAULT;
    bool sVariable = sUse == SQL_UB_VARIABLE;
    if (!sKnown || sVariable != (aTargetType == SQL_C_VARBOOKMARK)) {
        (void)ulnError(aFnContext, ULN_EI_HY003_PROGRAM_TYPE);
        return -1;
    }
    return 0;
}

// Decodes every column of aRow into its slot and remembers the row. The bookmark slot is
// always built: it is cheap, and a bookmark read must never meet an undecoded slot. A row
// the fetch decoded has had its columns' records checked there.
int32_t decodeRow(ulnFnContext *aFnContext, ulnStmt *aStmt, ulnCache *aCache, const ulnCacheRP *aRow)
{
    aCache->mSlotRowPosition = -1;
    uint16_t sLast = ulnStmtGetColumnCount(aStmt);
    uint32_t sOffset = 0;
    for (uint32_t i = 0; i <= sLast; i++) {
        ulnColumn *sColumn = slotOf(aCache, i);
        if (sColumn == nullptr) {
            return memoryError(aFnContext, "ulnGetDataMain : ulnColumn was NULL");
        }
        if (i != 0 && irdRecordOf(aCache, aStmt, i) == nullptr) {
            return memoryError(aFnContext, "ulnGetDataMain : no IRD record");
        }
        sColumn->mColumnNumber = i;
        sColumn->mGDPosition = 0;
        sColumn->mRemainTextLen = 0;
        sColumn->mGDState = kFirstPiece;
        sColumn->mBuffer = aCache->mColumnBuffer + (size_t)i * ULN_CACHE_COLUMN_BUFFER_SIZE;
        if (i == 0) {
            if (ulnDataBuildColumnZero(aFnContext, aRow->mPosition, sColumn) != 0) {
                return -1;
            }
            continue;
        }
        if (sOffset > aRow->mRowLength) {
            return memoryError(aFnContext, "ulnGetDataMain.");
        }
        if (ulnDataBuildColumnFromMT(aFnContext, aRow->mRow + sOffset, aRow->mRowLength - sOffset, sColumn) != 0) {
            return -1;
        }
        sOffset += sColumn->mMtLength;
    }
    aCache->mSlotRowPosition = aRow->mPosition;
    return 0;
}

// The driver's application type of the request; ULN_CTYPE_MAX when there is none.
int32_t applicationType(ulnFnContext *aFnContext, ulnStmt *aStmt, uint16_t aColumn, int16_t aTargetType,
                        uint32_t *aCTYPE)
{
    if (aTargetType == SQL_ARD_TYPE) {
        ulnDescRec *sArdRec = ulnDescGetDescRec(ulnStmtGetArd(aStmt), aColumn);
        if (sArdRec == nullptr) {
            return memoryError(aFnContext, "ulnGetDataMain : no IRD record");
        }
        *aCTYPE = sArdRec->mMeta.mCType;
    } else {
        *aCTYPE = (uint32_t)ulnTypeMap_SQLC_CTYPE(aTargetType);
    }
    if (*aCTYPE >= ULN_CTYPE_MAX) {
        (void)ulnError(aFnContext, ULN_EI_HY003_APP_TYPE, (int)aTargetType);
        return -1;
    }
    return 0;
}

// True when this call cut the value (01004): its diagnostics are the call's own, cleared
// at entry, and the conversion is the only thing that posts that state.
bool valueWasCut(ulnStmt *aStmt)
{
    for (int32_t i = 1;; i++) {
        ulnDiagRec *sRecord = nullptr;
        if (ulnGetDiagRecFromObject(&aStmt->mObj, &sRecord, i) != 0 || sRecord == nullptr) {
            return false;
        }
        if (strcmp(sRecord->mSQLSTATE, "01004") == 0) {
            return true;
        }
    }
}

// A keyset-driven cursor's rowset statement holds the current row no longer once a
// positioned operation ran its generated statement there, or refreshed other rows: the
// rowset's window holding it is read again, through the connection's protocol context
// opened for it alone.
int32_t refetchRowset(ulnFnContext *aFnContext, ulnStmt *aStmt)
{
    ulnDbc *sDbc = ulnOpenStmtProtocolContext(aFnContext, aStmt);
    if (sDbc == nullptr) {
        return -1;
    }
    int32_t sRc = ulnKeysetRefetchRowset(aFnContext, &sDbc->mPtContext, aStmt, currentRowPosition(aStmt));
    if (ulnFinalizeProtocolContext(aFnContext, &sDbc->mPtContext) != 0) {
        sRc = -1;
    }
    return sRc;
}

// A column whose value is read from the server as it is converted.
bool readsFromServer(const ulnColumn *aColumn)
{
    const uint32_t sMTYPE = aColumn->mMTYPE;
    return ulnTypeIsLob(sMTYPE) || sMTYPE == ULN_MTYPE_BLOB_LOCATOR || sMTYPE == ULN_MTYPE_CLOB_LOCATOR;
}

// Converts the column; a LOB value reaches the server through the connection's protocol
// context, which is opened for it alone.
void convertColumn(ulnFnContext *aFnContext, ulnStmt *aStmt, ulnCache *aCache, ulnColumn *aColumn,
                   uint32_t aCTYPE, void *aTargetValue, int32_t aBufferLength, int32_t *aStrLenOrInd)
{
    ulnDbc *sDbc = nullptr;
    if (readsFromServer(aColumn)) {
        sDbc = ulnOpenStmtProtocolContext(aFnContext, aStmt);
        if (sDbc == nullptr) {
            return;
        }
    }
    ulnAppBuffer sAppBuffer = {};
    sAppBuffer.mCTYPE = aCTYPE;
    sAppBuffer.mBuffer = static_cast<uint8_t *>(aTargetValue);
    sAppBuffer.mBufferSize = aBufferLength < 0 ? 0 : (uint32_t)aBufferLength;
    ulnIndLenPtrPair sPair = {aStrLenOrInd, aStrLenOrInd};
    (void)ulnConvert(aFnContext, &sAppBuffer, aColumn, 1, &sPair);
    if (sDbc != nullptr) {
        (void)ulnFinalizeProtocolContext(aFnContext, &sDbc->mPtContext);
    }

    // A locator handed to the application stays open when the cursor closes.
    if ((aCTYPE == ULN_CTYPE_BLOB_LOCATOR || aCTYPE == ULN_CTYPE_CLOB_LOCATOR) && aTargetValue != nullptr &&
        sAppBuffer.mColumnStatus != ULN_CONV_STATUS_FAILED && aColumn->mDataLength != -1) {
        uint64_t sLocator;
        memcpy(&sLocator, aTargetValue, sizeof(sLocator));
        if (ulnCacheAddReadLobLocator(aCache, &sLocator) != 0) {
            (void)memoryError(aFnContext, "ulnGetDataMain.");
        }
    }
}

// The cache whose column slots hold the current row of the rowset, decoded from the row
// cache; null after recording why there is none.
ulnCache *cachedRowSlots(ulnFnContext *aFnContext, ulnStmt *aStmt)
{
    if (cursorAtEnds(aStmt)) {
        (void)ulnError(aFnContext, ULN_EI_HY109_CURSOR_AT_ENDS);
        return nullptr;
    }
    ulnCache *sCache = cacheOf(aStmt);
    if (sCache == nullptr) {
        (void)memoryError(aFnContext, "ulnGetDataMain : ulnCache was NULL");
        return nullptr;
    }
    int64_t sPosition = currentRowPosition(aStmt);
    if (ulnStmtIsKeysetDriven(aStmt) &&
        (sCache->mIsInvalidated != 0 || !ulnCacheCheckRowsCached(sCache, sPosition, sPosition))) {
        if (refetchRowset(aFnContext, aStmt) != 0) {
            return nullptr;
        }
    } else if (sCache->mIsInvalidated != 0) {
        (void)ulnError(aFnContext, ULN_EI_HY109_CURSOR_POSITION);
        return nullptr;
    }
    ulnCacheRP *sRow = ulnCacheGetCachedRow(sCache, sPosition);
    if (sRow == nullptr || sRow->mRow == nullptr) {
        if (ulnStmtIsKeysetDriven(aStmt)) {
            (void)ulnError(aFnContext, ULN_EI_HY109_CURSOR_POSITION);  // a hole in the keyset
        } else {
            (void)memoryError(aFnContext, "ulnGetDataMain : ulnRow was NULL");
        }
        return nullptr;
    }
    if (sCache->mSlotRowPosition != sPosition && decodeRow(aFnContext, aStmt, sCache, sRow) != 0) {
        return nullptr;
    }
    return sCache;
}

// An IPCDA simple query's rows came inline with its execution and never enter the row
// cache: the row SQLFetch read last is decoded from there into the cache's column slots,
// once, as a cached row is.
ulnCache *simpleQueryRowSlots(ulnFnContext *aFnContext, ulnStmt *aStmt)
{
    if (aStmt->mSimpleQueryRowOffset == ULN_STMT_NO_SIMPLE_QUERY_ROW) {
        (void)ulnError(aFnContext, ULN_EI_HY109_CURSOR_AT_ENDS);
        return nullptr;
    }
    ulnCache *sCache = aStmt->mCache;
    if (sCache == nullptr) {
        (void)memoryError(aFnContext, "ulnGetDataMain : ulnCache was NULL");
        return nullptr;
    }
    if (sCache->mSlotRowPosition != (int64_t)aStmt->mSimpleQueryRowNumber &&
        ulnFetchDecodeSimpleQueryRow(aFnContext, aStmt, sCache) != 0) {
        return nullptr;
    }
    return sCache;
}

void getDataCore(ulnFnContext *aFnContext, ulnStmt *aStmt, uint16_t aColumn, int16_t aTargetType,
                 void *aTargetValue, int32_t aBufferLength, int32_t *aStrLenOrInd)
{
    // The application's own arguments first.
    if (aTargetValue == nullptr) {
        (void)ulnError(aFnContext, ULN_EI_HY009_NULL_POINTER);
        return;
    }
    if (aBufferLength < 0 &&
        (aTargetType == SQL_C_CHAR || aTargetType == SQL_C_WCHAR || aTargetType == SQL_C_BINARY)) {
        (void)ulnError(aFnContext, ULN_EI_HY090_BUFFER_LENGTH, aBufferLength);
        return;
    }
    if (aColumn == 0 && checkBookmarkRequest(aFnContext, aStmt, aTargetType) != 0) {
        return;
    }
    if (aColumn > ulnStmtGetColumnCount(aStmt)) {
        (void)ulnError(aFnContext, ULN_EI_07009_DESC_INDEX, (int)aColumn);
        return;
    }
    ulnCache *sCache = aStmt->mHasSimpleQueryResult == 1 ? simpleQueryRowSlots(aFnContext, aStmt)
                                                         : cachedRowSlots(aFnContext, aStmt);
    if (sCache == nullptr) {
        return;
    }
    ulnColumn *sColumn = slotOf(sCache, aColumn);
    if (sColumn == nullptr) {
        (void)memoryError(aFnContext, "ulnGetDataMain : ulnColumn was NULL");
        return;
    }
    if (aStmt->mHasSimpleQueryResult == 1 && sColumn->mMTYPE == ULN_MTYPE_MAX) {
        (void)ulnDataDamagedRow(aFnContext, 1, aColumn, "the inline row carries no value for the column");
        return;
    }
    uint32_t sCTYPE = ULN_CTYPE_MAX;
    if (applicationType(aFnContext, aStmt, aColumn, aTargetType, &sCTYPE) != 0) {
        return;
    }

    if (sColumn->mGDState == kFirstPiece) {
        if ((int32_t)aColumn == aStmt->mGDColumnNumber) {
            ulnSetReturnCode(aFnContext, SQL_NO_DATA);  // its last piece went out already
            return;
        }
        aStmt->mGDColumnNumber = aColumn;
        sColumn->mGDState = kInPieces;
    }
    if ((int32_t)aColumn != aStmt->mGDColumnNumber) {
        // Another column was read since this one was left part way.
        (void)memoryError(aFnContext, "ulnGetDataMain.");
        return;
    }

    convertColumn(aFnContext, aStmt, sCache, sColumn, sCTYPE, aTargetValue, aBufferLength, aStrLenOrInd);

    // Only a cut value waits for more calls; a value delivered whole with a warning of
    // another kind (a fraction cut off) is done like one delivered without any.
    if (aFnContext->mSqlReturn == SQL_SUCCESS ||
        (aFnContext->mSqlReturn == SQL_SUCCESS_WITH_INFO && !valueWasCut(aStmt))) {
        sColumn->mGDState = kFirstPiece;
    }
}

}  // namespace

int16_t ulnGetData(ulnStmt *aStmt, uint16_t aColumnNumber, int16_t aTargetType, void *aTargetValue,
                   int32_t aBufferLength, int32_t *aStrLenOrInd)
{
    ulnCallFrame sFrame(ULN_FID_GETDATA, aStmt, ULN_OBJ_TYPE_STMT, __func__);
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    ulnFnContext &sFnContext = sFrame.mFnContext;
    getDataCore(&sFnContext, aStmt, aColumnNumber, aTargetType, aTargetValue, aBufferLength, aStrLenOrInd);
    (void)sFrame.leave();
    if (failed(&sFnContext)) {
        ULN_TRACE_LOG(&sFnContext, ULN_TRACE_LOG_LEVEL_LOW, nullptr, 0, __func__,
                      " [%2u ctype: %3d buf: %p len: %3d] fail", (unsigned)aColumnNumber, (int)aTargetType,
                      aTargetValue, (int)aBufferLength);
    } else {
        ULN_TRACE_LOG(&sFnContext, ULN_TRACE_LOG_LEVEL_HIGH, nullptr, 0, __func__,
                      " [%2u ctype: %3d buf: %p len: %3d]", (unsigned)aColumnNumber, (int)aTargetType, aTargetValue,
                      (int)aBufferLength);
    }
    return sFnContext.mSqlReturn;
}

int32_t ulnGDInitColumn(ulnFnContext *aFnContext, uint16_t aColumnNumber)
{
    ulnStmt *sStmt = aFnContext->mHandle.mStmt;
    if (cursorAtEnds(sStmt)) {
        (void)ulnError(aFnContext, ULN_EI_HY109_CURSOR_AT_ENDS);
        return -1;
    }
    ulnCache *sCache = cacheOf(sStmt);
    if (sCache == nullptr) {
        return memoryError(aFnContext, "ulnGDInitColumn : ulnCache was NULL");
    }
    if (!ulnStmtIsKeysetDriven(sStmt) && ulnCacheGetCachedRow(sCache, currentRowPosition(sStmt)) == nullptr) {
        return memoryError(aFnContext, "ulnGDInitColumn : ulnRow was NULL");
    }
    ulnColumn *sColumn = slotOf(sCache, aColumnNumber);
    if (sColumn == nullptr) {
        return memoryError(aFnContext, "ulnGDInitColumn : ulnColumn was NULL");
    }
    sColumn->mGDState = kFirstPiece;
    return 0;
}

// SQLGetData changes no state: S6 and S7 stay as they are.
int32_t ulnSFID_29(ulnFnContext *aFnContext)
{
    VQE_ASSERT(aFnContext->mWhere == ULN_STATE_ENTRY_POINT || aFnContext->mWhere == ULN_STATE_EXIT_POINT);
    return 0;
}
