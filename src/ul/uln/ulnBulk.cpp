// SQLBulkOperations: add the rowset's rows, and update, delete or fetch rows named by
// bookmarks. A bookmark is a row's absolute position in the result, which for a
// keyset-driven cursor is also its key's sequence number. See ulnSetPos.h.
#include "ul/uln/ulnSetPos.h"

#include "ul/uln/ulnCache.h"
#include "ul/uln/ulnCallFrame.h"
#include "ul/uln/ulnCursor.h"
#include "ul/uln/ulnDesc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnKeyset.h"
#include "ul/uln/ulnOdbc.h"
#include "ul/uln/ulnStmt.h"

namespace {

// The bulk calls name their allocation failures as their own.
constexpr ulnPositionedKind kBulkInsert = {
    .mName = "ulnBulkUpdate", .mDoneStatus = SQL_ROW_ADDED, .mColumns = true, .mKeys = false};
constexpr ulnPositionedKind kBulkUpdate = {
    .mName = "ulnBulkUpdate", .mDoneStatus = SQL_ROW_UPDATED, .mColumns = true, .mKeys = true};

// The bookmark bound for rowset row aRow.
constexpr ulnPositionedKeyOf bookmarkOf = ulnKeysetBoundBookmark;

bool bookmarkColumnBound(ulnStmt *aStmt)
{
    ulnDescRec *sRec = ulnDescGetDescRec(ulnStmtGetArd(aStmt), 0);
    return sRec != nullptr && sRec->mDataPtr != nullptr;
}

uint32_t rowsetSize(ulnStmt *aStmt) { return ulnCursorGetSize(&aStmt->mCursor); }

// The rowset's first aRows rows are to show rows of a fetch by bookmark: each keeps the
// row it shows now until the fetch puts another there. 0, or -1 with HY001 and the
// rowset left as it was.
int32_t showRowsetRows(ulnFnContext *aFnContext, ulnStmt *aStmt, uint32_t aRows)
{
    if (aRows > static_cast<uint32_t>(INT32_MAX) ||
        ulnStmtEnsureAllocShownRows(aStmt, static_cast<int32_t>(aRows)) != 0) {
        (void)ulnError(aFnContext, ULN_EI_HY001_MEMORY, "ulnBulkFetchByBookmark");
        return -1;
    }
    ulnShownRows &sShown = aStmt->mShownRows;
    for (uint32_t i = aRows; i-- > 0;) {
        sShown.mPositions[i] = ulnCursorRowPosition(&aStmt->mCursor, i);
    }
    sShown.mCount = aRows;
    return 0;
}

// Rowset rows aFirst.. (aCount of them) show the rows their bookmarks name, or, after a
// failed copy (aShown false), no row the driver can name.
void showBookmarkedRows(ulnStmt *aStmt, uint32_t aFirst, uint32_t aCount, bool aShown)
{
    for (uint32_t i = aFirst; i < aFirst + aCount; i++) {
        aStmt->mShownRows.mPositions[i] = aShown ? bookmarkOf(aStmt, i) : 0;
    }
}

// The generated statement's rows follow the rowset.
void followRowset(ulnStmt *aStmt, uint32_t aRows)
{
    if (aStmt->mRowsetStmt != nullptr) {
        aStmt->mRowsetStmt->mAttrPrefetchRows = aRows > INT32_MAX ? INT32_MAX : aRows;
    }
}

// Every target row's bookmark names a key the keyset holds, or nothing is sent.
int32_t checkBookmarks(ulnFnContext *aFnContext, ulnStmt *aStmt)
{
    int64_t sHighest = aStmt->mKeyset != nullptr && ulnStmtIsKeysetDriven(aStmt) ? ulnKeysetGetKeyCount(aStmt->mKeyset) : 0;
    const ulnPositionedRun &sRun = aStmt->mPositionedRun;
    for (uint32_t i = 0; i < sRun.mRowCount; i++) {
        int64_t sBookmark = bookmarkOf(aStmt, sRun.mRows[i]);
        if (sBookmark < 1 || sBookmark > sHighest) {
            (void)ulnError(aFnContext, ULN_EI_HY111_BOOKMARK);
            return -1;
        }
    }
    if (!ulnPositionedKeysExist(aStmt, bookmarkOf)) {
        (void)ulnError(aFnContext, ULN_EI_HY111_BOOKMARK);
        return -1;
    }
    return 0;
}

int32_t runOperation(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt, uint16_t aOperation)
{
    if (aOperation == SQL_ADD) {
        return ulnBulkInsert(aFnContext, aPtContext, aStmt);
    }
    ulnPositionedMarkRowsetStale(aStmt);
    switch (aOperation) {
    case SQL_UPDATE_BY_BOOKMARK: return ulnBulkUpdateByBookmark(aFnContext, aPtContext, aStmt);
    case SQL_DELETE_BY_BOOKMARK: return ulnBulkDeleteByBookmark(aFnContext, aPtContext, aStmt);
    default: return ulnBulkFetchByBookmark(aFnContext, aPtContext, aStmt);
    }
}

// Sends the rowset's column values through aKind: every row (an insert), or with
// aByBookmark the rows their bound bookmarks name.
int32_t changeRowset(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt,
                     const ulnPositionedKind *aKind, bool aByBookmark)
{
    uint32_t sRows = rowsetSize(aStmt);
    if (sRows == 0) {
        return 0;
    }
    followRowset(aStmt, sRows);
    if (ulnPositionedTargetRows(aFnContext, aStmt, 0, false, false) != 0 ||
        ulnPositionedIgnoreFlags(aFnContext, aStmt) != 0 || (aByBookmark && checkBookmarks(aFnContext, aStmt) != 0)) {
        return -1;
    }
    return ulnPositionedExecute(aFnContext, aPtContext, aStmt, aKind, aByBookmark ? bookmarkOf : nullptr);
}

}  // namespace

int32_t ulnBulkOperationsCheckArgs(ulnFnContext *aFnContext, uint16_t aOperation)
{
    ulnStmt *sStmt = aFnContext->mHandle.mStmt;
    bool     sWritable = sStmt->mCursor.mConcurrency != SQL_CONCUR_READ_ONLY;
    bool     sBookmarks = ulnStmtGetAttrUseBookMarks(sStmt) != SQL_UB_OFF && bookmarkColumnBound(sStmt);
    bool     sScrollable = sStmt->mCursor.mScrollable == SQL_SCROLLABLE;
    bool     sAllowed = false;
    switch (aOperation) {
    case SQL_ADD: {
        sAllowed = sWritable;
        uint16_t sColumns = ulnStmtGetColumnCount(sStmt);
        if (sAllowed && ulnStmtGetArd(sStmt)->mCount > sColumns) {
            (void)ulnError(aFnContext, ULN_EI_07009_DESC_INDEX, static_cast<int32_t>(sColumns) + 1);
            return -1;
        }
        break;
    }
    case SQL_UPDATE_BY_BOOKMARK:
    case SQL_DELETE_BY_BOOKMARK: sAllowed = sBookmarks && sScrollable && sWritable; break;
    case SQL_FETCH_BY_BOOKMARK: sAllowed = sBookmarks && sScrollable; break;
    default: break;
    }
    if (!sAllowed) {
        (void)ulnError(aFnContext, ULN_EI_HY092_OPTION, static_cast<int32_t>(aOperation));
        return -1;
    }
    return 0;
}

int32_t ulnBulkInsert(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt)
{
    return changeRowset(aFnContext, aPtContext, aStmt, &kBulkInsert, false);
}

int32_t ulnBulkUpdateByBookmark(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt)
{
    return changeRowset(aFnContext, aPtContext, aStmt, &kBulkUpdate, true);
}

int32_t ulnBulkDeleteByBookmark(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt)
{
    if (rowsetSize(aStmt) == 0) {
        return 0;
    }
    if (ulnPositionedTargetRows(aFnContext, aStmt, 0, false, false) != 0 || checkBookmarks(aFnContext, aStmt) != 0) {
        return -1;
    }
    return ulnPositionedExecute(aFnContext, aPtContext, aStmt, &gUlnPositionedDelete, bookmarkOf);
}

int32_t ulnBulkFetchByBookmark(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt)
{
    uint32_t  sRows = rowsetSize(aStmt);
    ulnCache *sCache = aStmt->mCache;
    int64_t   sHighest = 0;
    bool      sSensitive = ulnStmtIsSensitiveKeyset(aStmt);
    if (sSensitive) {
        sHighest = ulnKeysetGetKeyCount(aStmt->mKeyset);
    } else if (sCache != nullptr && sCache->mRowCount > 0) {
        sHighest = sCache->mRowStartPosition + sCache->mRowCount - 1;
    }
    uint32_t sGood = 0;
    for (; sGood < sRows; sGood++) {
        int64_t sBookmark = bookmarkOf(aStmt, sGood);
        if (sBookmark < 1 || sBookmark > sHighest) {
            break;
        }
    }
    if (sSensitive) {
        // A bookmark without a key fails the call before anything is sent; the rows
        // are read window by window.
        if (sGood < sRows) {
            (void)ulnError(aFnContext, ULN_EI_HY111_BOOKMARK);
            return -1;
        }
        if (showRowsetRows(aFnContext, aStmt, sRows) != 0) {
            return -1;
        }
        int32_t sRc = ulnPositionedRefetchRows(aFnContext, aPtContext, aStmt, 0, 0, sRows, bookmarkOf);
        showBookmarkedRows(aStmt, 0, sRows, sRc == 0);
        return sRc;
    }
    // The rows before the first bad bookmark are delivered.
    if (showRowsetRows(aFnContext, aStmt, sRows) != 0) {
        return -1;
    }
    int32_t sRc = ulnPositionedCopyRows(aFnContext, aPtContext, aStmt, sCache, 0, 0, sGood, bookmarkOf);
    showBookmarkedRows(aStmt, 0, sGood, sRc == 0);
    if (sRc != 0) {
        return -1;
    }
    if (sGood < sRows) {
        (void)ulnError(aFnContext, ULN_EI_HY111_BOOKMARK);
        return -1;
    }
    return 0;
}

int16_t ulnBulkOperations(ulnStmt *aStmt, uint16_t aOperation)
{
    ulnCallFrame sFrame(ULN_FID_BULKOPERATIONS, aStmt, ULN_OBJ_TYPE_STMT, __func__);
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    ulnFnContext &sFnContext = sFrame.mFnContext;
    ulnPtContext *sPt = sFrame.protocol();
    if (sPt == nullptr) {
        return sFrame.leave();
    }
    int32_t sRc = -1;
    if ((aStmt->mResultKind & ULN_STMT_RESULT_KIND_RESULTSET) == 0) {
        (void)ulnError(&sFnContext, ULN_EI_24000_CURSOR);
    } else if (ulnBulkOperationsCheckArgs(&sFnContext, aOperation) == 0) {
        sRc = runOperation(&sFnContext, sPt, aStmt, aOperation);
    }
    return sFrame.leave(sRc);
}
