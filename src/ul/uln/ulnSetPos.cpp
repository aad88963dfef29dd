// SQLSetPos: position, refresh, update, delete and add rows of the current rowset, and
// its state function. See ulnSetPos.h.
#include "ul/uln/ulnSetPos.h"

#include <algorithm>

#include "ul/uln/ulnCache.h"
#include "ul/uln/ulnCallFrame.h"
#include "ul/uln/ulnCursor.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnGetData.h"
#include "ul/uln/ulnKeyset.h"
#include "ul/uln/ulnOdbc.h"
#include "ul/uln/ulnStateMachine.h"
#include "ul/uln/ulnStmt.h"

namespace {

// The keyset position of the row rowset row aRow shows.
int64_t keyOfRowsetRow(ulnStmt *aStmt, uint32_t aRow) { return ulnCursorRowPosition(&aStmt->mCursor, aRow); }

// The position of the result's last row as far as the cursor knows it: the last key of a
// keyset-driven cursor, else the last row of the row cache.
int64_t lastRowOfResult(ulnStmt *aStmt)
{
    if (ulnStmtIsSensitiveKeyset(aStmt)) {
        return ulnKeysetGetKeyCount(aStmt->mKeyset);
    }
    return aStmt->mCache != nullptr ? aStmt->mCache->mResultSetSize : 0;
}

// The rows of a last rowset that runs past the end of the result (SQL_ROW_NOROW) are no
// rows of it: a call on the whole rowset leaves them out.
void dropRowsPastTheEnd(ulnStmt *aStmt)
{
    ulnPositionedRun &sRun = aStmt->mPositionedRun;
    int64_t           sLast = lastRowOfResult(aStmt);
    uint32_t          sKept = 0;
    for (uint32_t i = 0; i < sRun.mRowCount; i++) {
        if (keyOfRowsetRow(aStmt, sRun.mRows[i]) <= sLast) {
            sRun.mRows[sKept++] = sRun.mRows[i];
        }
    }
    sRun.mRowCount = sKept;
}

// Every target row has its key, or the call fails before anything is sent.
int32_t checkKeys(ulnFnContext *aFnContext, ulnStmt *aStmt)
{
    if (!ulnPositionedKeysExist(aStmt, keyOfRowsetRow)) {
        (void)ulnError(aFnContext, ULN_EI_HY109_CURSOR_POSITION);
        return -1;
    }
    return 0;
}

// A refresh while the rowset shows the rows of a fetch by bookmark: each row is read
// again at the position it shows (rows past those the fetch filled show none and are left
// alone); a row the fetch failed to show is refused before anything is read.
int32_t refreshShownRows(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt, uint32_t aRowNumber)
{
    uint32_t sFirstRow = aRowNumber > 0 ? aRowNumber - 1 : 0;
    uint32_t sCount = aRowNumber > 0 ? 1 : std::min(ulnCursorGetSize(&aStmt->mCursor), aStmt->mShownRows.mCount);
    for (uint32_t i = sFirstRow; i < sFirstRow + sCount; i++) {
        if (keyOfRowsetRow(aStmt, i) == 0) {
            (void)ulnError(aFnContext, ULN_EI_HY109_CURSOR_POSITION);
            return -1;
        }
    }
    if (ulnStmtIsSensitiveKeyset(aStmt)) {
        return ulnPositionedRefetchRows(aFnContext, aPtContext, aStmt, 0, sFirstRow, sCount, keyOfRowsetRow);
    }
    return ulnPositionedCopyRows(aFnContext, aPtContext, aStmt, aStmt->mCache, 0, sFirstRow, sCount, keyOfRowsetRow);
}

// UPDATE, DELETE and ADD: the target rows (the rows to change must still be there
// unchanged), the columns that take part, the keys, then the generated statement.
int32_t changeRows(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt, uint32_t aRowNumber,
                   const ulnPositionedKind *aKind)
{
    if (ulnPositionedTargetRows(aFnContext, aStmt, aRowNumber, true, aKind->mKeys) != 0) {
        return -1;
    }
    // A row named alone must have its key (HY109 below); ADD takes every row it is given.
    if (aRowNumber == 0 && aKind->mKeys) {
        dropRowsPastTheEnd(aStmt);
    }
    if (aStmt->mPositionedRun.mRowCount == 0) {
        return 0;
    }
    if ((aKind->mColumns && ulnPositionedIgnoreFlags(aFnContext, aStmt) != 0) ||
        (aKind->mKeys && checkKeys(aFnContext, aStmt) != 0)) {
        return -1;
    }
    return ulnPositionedExecute(aFnContext, aPtContext, aStmt, aKind, aKind->mKeys ? keyOfRowsetRow : nullptr);
}

int32_t runOperation(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt, uint32_t aRowNumber,
                     uint16_t aOperation, uint16_t aLockType)
{
    switch (aOperation) {
    case SQL_POSITION:
        // A row a failed fetch by bookmark left is no row to read.
        if (aRowNumber == 0 || keyOfRowsetRow(aStmt, aRowNumber - 1) == 0) {
            (void)ulnError(aFnContext, ULN_EI_HY109_CURSOR_POSITION);
            return -1;
        }
        return 0;
    case SQL_REFRESH:
        if (aRowNumber != 0) {
            ulnPositionedMarkRowsetStale(aStmt);
        }
        return ulnSetPosRefresh(aFnContext, aPtContext, aStmt, aRowNumber, aLockType);
    case SQL_UPDATE:
        ulnPositionedMarkRowsetStale(aStmt);
        return ulnSetPosUpdate(aFnContext, aPtContext, aStmt, aRowNumber, aLockType);
    case SQL_DELETE:
        ulnPositionedMarkRowsetStale(aStmt);
        return ulnSetPosDelete(aFnContext, aPtContext, aStmt, aRowNumber, aLockType);
    default: return ulnSetPosInsert(aFnContext, aPtContext, aStmt, aRowNumber, aLockType);
    }
}

}  // namespace

void ulnPositionedMarkRowsetStale(ulnStmt *aStmt)
{
    if (ulnStmtIsKeysetDriven(aStmt) && aStmt->mRowsetStmt != nullptr && aStmt->mRowsetStmt->mCache != nullptr) {
        aStmt->mRowsetStmt->mCache->mIsInvalidated = 1;
    }
}

int32_t ulnSetPosCheckArgs(ulnFnContext *aFnContext, uint32_t aRowNumber, uint16_t aOperation, uint16_t aLockType)
{
    ulnStmt *sStmt = aFnContext->mHandle.mStmt;
    if (aOperation > SQL_ADD) {
        (void)ulnError(aFnContext, ULN_EI_HY092_OPTION, static_cast<int32_t>(aOperation));
        return -1;
    }
    // The lock type asks for nothing the server is told, but one outside the list is
    // the application's mistake all the same.
    if (aLockType > SQL_SETPOS_MAX_LOCK_VALUE) {
        (void)ulnError(aFnContext, ULN_EI_HY092_OPTION, static_cast<int32_t>(aLockType));
        return -1;
    }
    bool sAllowed = true;
    if (aOperation == SQL_POSITION) {
        sAllowed = sStmt->mCursor.mScrollable == SQL_SCROLLABLE;
    } else if (aOperation != SQL_REFRESH) {
        sAllowed = sStmt->mCursor.mConcurrency != SQL_CONCUR_READ_ONLY;
    }
    if (!sAllowed) {
        (void)ulnError(aFnContext, ULN_EI_HY010_SEQUENCE);
        return -1;
    }
    if (ulnCursorGetPosition(&sStmt->mCursor) < 0 && !ulnCursorShowsBookmarkedRows(&sStmt->mCursor)) {
        (void)ulnError(aFnContext, ULN_EI_24000_CURSOR);
        return -1;
    }
    // The row number arrives whole, so one past the rowset never wraps onto a row of it.
    if (aRowNumber > ulnCursorGetSize(&sStmt->mCursor)) {
        (void)ulnError(aFnContext, ULN_EI_HY107_ROW_VALUE);
        return -1;
    }
    return 0;
}

int32_t ulnSetPosRefresh(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt, uint32_t aRowNumber,
                         uint16_t aLockType)
{
    (void)aLockType;
    if (ulnCursorShowsBookmarkedRows(&aStmt->mCursor)) {
        return refreshShownRows(aFnContext, aPtContext, aStmt, aRowNumber);
    }
    int64_t  sFirst = ulnCursorGetPosition(&aStmt->mCursor) + (aRowNumber > 0 ? aRowNumber - 1 : 0);
    uint32_t sFirstRow = aRowNumber > 0 ? aRowNumber - 1 : 0;
    uint32_t sCount = aRowNumber > 0 ? 1 : ulnCursorGetSize(&aStmt->mCursor);
    ulnCache *sCache = aStmt->mCache;
    // Rows past the end of the result are not rows of the rowset: they are left alone.
    int64_t sLast = lastRowOfResult(aStmt);
    bool    sSensitive = ulnStmtIsSensitiveKeyset(aStmt);
    if (sFirst > sLast) {
        return 0;
    }
    if (sFirst + sCount - 1 > sLast) {
        sCount = static_cast<uint32_t>(sLast - sFirst + 1);
    }
    if (sCount == 0) {
        return 0;
    }
    if (sSensitive) {
        return ulnPositionedRefetchRows(aFnContext, aPtContext, aStmt, sFirst, sFirstRow, sCount, nullptr);
    }
    return ulnPositionedCopyRows(aFnContext, aPtContext, aStmt, sCache, sFirst, sFirstRow, sCount, nullptr);
}

int32_t ulnSetPosUpdate(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt, uint32_t aRowNumber,
                        uint16_t aLockType)
{
    (void)aLockType;
    return changeRows(aFnContext, aPtContext, aStmt, aRowNumber, &gUlnPositionedUpdate);
}

int32_t ulnSetPosDelete(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt, uint32_t aRowNumber,
                        uint16_t aLockType)
{
    (void)aLockType;
    return changeRows(aFnContext, aPtContext, aStmt, aRowNumber, &gUlnPositionedDelete);
}

int32_t ulnSetPosInsert(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt, uint32_t aRowNumber,
                        uint16_t aLockType)
{
    (void)aLockType;
    return changeRows(aFnContext, aPtContext, aStmt, aRowNumber, &gUlnPositionedInsert);
}

int16_t ulnSetPos(ulnStmt *aStmt, uint32_t aRowNumber, uint16_t aOperation, uint16_t aLockType)
{
    ulnCallFrame sFrame(ULN_FID_SETPOS, aStmt, ULN_OBJ_TYPE_STMT, __func__);
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    ulnFnContext &sFnContext = sFrame.mFnContext;
    ulnPtContext *sPt = sFrame.protocol();
    if (sPt == nullptr) {
        return sFrame.leave();
    }
    int32_t sRc = ulnSetPosCheckArgs(&sFnContext, aRowNumber, aOperation, aLockType);
    if (sRc == 0) {
        sRc = runOperation(&sFnContext, sPt, aStmt, aRowNumber, aOperation, aLockType);
    }
    if (sRc == 0 && ulnSucceeded(sFnContext.mSqlReturn) && aRowNumber != 0) {
        aStmt->mCursor.mRowInRowset = static_cast<uint16_t>(aRowNumber);
        // A column SQLGetData was reading in pieces starts again on the new row.
        if (aStmt->mGDColumnNumber != -1 &&
            ulnGDInitColumn(&sFnContext, static_cast<uint16_t>(aStmt->mGDColumnNumber)) == 0) {
            aStmt->mGDColumnNumber = -1;
        }
    }
    return sFrame.leave(sRc);
}

// SQLSetPos in S6 and S7, and SQLBulkOperations in S5 and S6: a generated statement that
// waits for data moves the statement to S8.
static int32_t positionedExit(ulnFnContext *aFnContext)
{
    if (ulnStateAtEntry(aFnContext)) {
        return 0;
    }
    if (aFnContext->mSqlReturn == SQL_NEED_DATA) {
        ULN_OBJ_SET_STATE(aFnContext->mHandle.mStmt, ULN_S_S8);
    } else if (aFnContext->mSqlReturn == SQL_STILL_EXECUTING) {
        ULN_OBJ_SET_STATE(aFnContext->mHandle.mStmt, ULN_S_S11);
    }
    return 0;
}

// SQLSetPos in S6 and S7.
int32_t ulnSFID_49(ulnFnContext *aFnContext) { return positionedExit(aFnContext); }
// SQLBulkOperations in S5 and S6.
int32_t ulnSFID_02(ulnFnContext *aFnContext) { return positionedExit(aFnContext); }
