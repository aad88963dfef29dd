// The cursor's position and its moves for every fetch orientation.
#include "ul/uln/ulnCursor.h"

#include <cstdint>

#include "core/vqe/vqe.h"
#include "ul/uln/ulnOdbc.h"

namespace {

// The last row of the result set; unknown (the largest value) without a cache.
int64_t ulnCursorLastRow(ulnCursor *aCursor)
{
    ulnCache *sCache = aCursor->mStmt->mCache;
    return sCache != nullptr ? sCache->mResultSetSize : INT64_MAX;
}

// Row 1 for a move that would start before the first rowset.
void ulnCursorStoreFirstWithWarning(ulnFnContext *aFnContext, ulnCursor *aCursor)
{
    ulnCursorSetPosition(aCursor, 1);
    (void)ulnError(aFnContext, ULN_EI_01S06_BEFORE_FIRST_ROWSET);
}

}  // namespace

uint32_t ulnCursorGetSize(ulnCursor *aCursor)
{
    ulnStmt *sStmt = aCursor->mStmt;
    if (sStmt->mObj.mExecFuncID.load() == ULN_FID_EXTENDEDFETCH) {
        return sStmt->mAttrRowsetSize;
    }
    return ulnStmtGetAttrRowArraySize(sStmt);
}

void ulnCursorSetPosition(ulnCursor *aCursor, int64_t aPosition)
{
    // The two end markers are negative, so they are stored before the assertion, which admits only
    // row numbers from 1.
    if (aPosition == ULN_CURSOR_POS_BEFORE_START || aPosition == ULN_CURSOR_POS_AFTER_END) {
        aCursor->mPosition = aPosition;
        return;
    }
    VQE_ASSERT(aPosition > 0);
    // With 25 rows, row 25 is kept and row 26 becomes ULN_CURSOR_POS_AFTER_END. When the last row
    // is 0, even row 1 goes after the end, so a move to the first row of an empty result finds
    // nothing.
    aCursor->mPosition = aPosition > ulnCursorLastRow(aCursor) ? ULN_CURSOR_POS_AFTER_END : aPosition;
}

int64_t  ulnCursorGetPosition(ulnCursor *aCursor) { return aCursor->mPosition; }
int32_t  ulnCursorGetDirection(ulnCursor *aCursor) { return aCursor->mDirection; }
void     ulnCursorSetDirection(ulnCursor *aCursor, int32_t aDirection) { aCursor->mDirection = aDirection; }
uint32_t ulnCursorGetConcurrency(ulnCursor *aCursor) { return aCursor->mConcurrency; }
void     ulnCursorSetConcurrency(ulnCursor *aCursor, uint32_t aConcurrency) { aCursor->mConcurrency = aConcurrency; }
uint32_t ulnCursorGetSensitivity(ulnCursor *aCursor) { return aCursor->mSensitivity; }
void     ulnCursorSetSensitivity(ulnCursor *aCursor, uint32_t aSensitivity) { aCursor->mSensitivity = aSensitivity; }

int64_t ulnCursorRowPosition(ulnCursor *aCursor, uint32_t aRow)
{
    const ulnShownRows &sShown = aCursor->mStmt->mShownRows;
    // Rows placed by a bookmark fetch win over the cursor's own position. They need not be
    // consecutive, so each is looked up, and a rowset row past their count has position 0.
    if (sShown.mCount > 0) {
        return aRow < sShown.mCount ? sShown.mPositions[aRow] : 0;
    }
    // With the cursor on row 11, rowset row 2 is row 13. Both end markers are negative and give 0.
    return aCursor->mPosition > 0 ? aCursor->mPosition + aRow : 0;
}

bool ulnCursorShowsBookmarkedRows(ulnCursor *aCursor) { return aCursor->mStmt->mShownRows.mCount > 0; }

void ulnCursorForgetBookmarkedRows(ulnCursor *aCursor) { aCursor->mStmt->mShownRows.mCount = 0; }

void ulnCursorMoveNext(ulnFnContext *aFnContext, ulnCursor *aCursor)
{
    (void)aFnContext;
    ulnStmt *sStmt = aCursor->mStmt;
    // The first NEXT after the row array size changed still moves by the old size.
    int64_t sStep = sStmt->mPrevRowArraySize != 0 ? sStmt->mPrevRowArraySize : ulnCursorGetSize(aCursor);
    // The old size serves one move only. It is dropped even when this move does not step, as from
    // before the start.
    sStmt->mPrevRowArraySize = 0;
    int64_t sPosition = aCursor->mPosition;
    if (sPosition == ULN_CURSOR_POS_BEFORE_START) {
        // The first rowset starts at row 1 whatever the step is.
        ulnCursorSetPosition(aCursor, 1);
    } else if (sPosition != ULN_CURSOR_POS_AFTER_END) {
        int64_t sLast = ulnCursorLastRow(aCursor);
        // With 25 rows and a step of 10, row 11 moves to 21, and row 21 goes after the end because
        // 21 > 15. Subtracting from the last row keeps the test from overflowing when that row is
        // INT64_MAX.
        ulnCursorSetPosition(aCursor, sPosition > sLast - sStep ? ULN_CURSOR_POS_AFTER_END : sPosition + sStep);
    }
    aCursor->mDirection = ULN_CURSOR_DIRECTION_FORWARD;
}

void ulnCursorMoveFirst(ulnFnContext *aFnContext, ulnCursor *aCursor)
{
    (void)aFnContext;
    ulnCursorSetPosition(aCursor, 1);
    aCursor->mDirection = ULN_CURSOR_DIRECTION_FORWARD;
}

void ulnCursorMoveLast(ulnFnContext *aFnContext, ulnCursor *aCursor)
{
    (void)aFnContext;
    int64_t sLast = ulnCursorLastRow(aCursor);
    int64_t sSize = ulnCursorGetSize(aCursor);
    // The last rowset is a full one where possible: 25 rows and a size of 10 give row 16, while 4
    // rows give row 1. The last row must be known by now, since INT64_MAX would be taken as a real
    // row number.
    ulnCursorSetPosition(aCursor, sLast >= sSize ? sLast - sSize + 1 : 1);
    aCursor->mDirection = ULN_CURSOR_DIRECTION_BACKWARD;
}

void ulnCursorMovePrior(ulnFnContext *aFnContext, ulnCursor *aCursor)
{
    int64_t sCurrentPosition = aCursor->mPosition;
    int64_t sSize = ulnCursorGetSize(aCursor);
    if (sCurrentPosition == ULN_CURSOR_POS_BEFORE_START || sCurrentPosition == 1) {
        // Nothing precedes row 1, so this is a plain move before the start, without the 01S06
        // warning.
        ulnCursorSetPosition(aCursor, ULN_CURSOR_POS_BEFORE_START);
    } else if (sCurrentPosition == ULN_CURSOR_POS_AFTER_END) {
        int64_t sLast = ulnCursorLastRow(aCursor);
        // From after the end, the prior rowset is the last full one, as in ulnCursorMoveLast. A
        // result smaller than the rowset is shown from row 1 with the warning.
        if (sLast >= sSize) {
            ulnCursorSetPosition(aCursor, sLast - sSize + 1);
        } else {
            ulnCursorStoreFirstWithWarning(aFnContext, aCursor);
        }
    } else {
        VQE_ASSERT(sCurrentPosition > 1);
        // With a size of 10, row 11 moves to row 1 without a warning. Row 10 or 5 would start
        // before the first row, so it lands on row 1 with 01S06.
        if (sSize < sCurrentPosition) {
            ulnCursorSetPosition(aCursor, sCurrentPosition - sSize);
        } else {
            ulnCursorStoreFirstWithWarning(aFnContext, aCursor);
        }
    }
    aCursor->mDirection = ULN_CURSOR_DIRECTION_BACKWARD;
}

void ulnCursorMoveAbsolute(ulnFnContext *aFnContext, ulnCursor *aCursor, int64_t aOffset)
{
    int64_t sLast = ulnCursorLastRow(aCursor);
    int64_t sSize = ulnCursorGetSize(aCursor);
    if (aOffset > 0) {
        ulnCursorSetPosition(aCursor, aOffset > sLast ? ULN_CURSOR_POS_AFTER_END : aOffset);
    } else if (aOffset == 0) {
        ulnCursorSetPosition(aCursor, ULN_CURSOR_POS_BEFORE_START);
    } else if (aOffset != INT64_MIN && -aOffset <= sLast) {
        // A negative offset counts back from the end: with 25 rows, -1 is row 25 and -25 is row 1.
        // INT64_MIN is excluded first because it cannot be negated.
        ulnCursorSetPosition(aCursor, sLast + aOffset + 1);
    } else if (aOffset != INT64_MIN && -aOffset <= sSize) {
        // The target lies before row 1, but by no more than a rowset allows: with 4 rows and a
        // size of 10, -7 lands here and -11 goes before the start.
        ulnCursorStoreFirstWithWarning(aFnContext, aCursor);
    } else {
        ulnCursorSetPosition(aCursor, ULN_CURSOR_POS_BEFORE_START);
    }
    aCursor->mDirection = ULN_CURSOR_DIRECTION_FORWARD;
}

void ulnCursorMoveRelative(ulnFnContext *aFnContext, ulnCursor *aCursor, int64_t aOffset)
{
    int64_t sCurrentPosition = aCursor->mPosition;
    if (sCurrentPosition == ULN_CURSOR_POS_AFTER_END) {
        if (aOffset < 0) {
            ulnCursorMoveAbsolute(aFnContext, aCursor, aOffset);
            // The absolute move has set the direction forward, so it must be corrected after the
            // call, not before.
            aCursor->mDirection = ULN_CURSOR_DIRECTION_BACKWARD;
        }
        // A zero or positive offset from after the end changes neither position nor direction.
        return;
    }
    if (sCurrentPosition == ULN_CURSOR_POS_BEFORE_START) {
        if (aOffset > 0) {
            // From before the start, offset n means row n, and the absolute move also sets the
            // direction.
            ulnCursorMoveAbsolute(aFnContext, aCursor, aOffset);
        }
        return;
    }
    VQE_ASSERT(sCurrentPosition > 0);
    int64_t sLast = ulnCursorLastRow(aCursor);
    int64_t sSize = ulnCursorGetSize(aCursor);
    // Positions and offsets stay far from the 64-bit ends except the unknown last row,
    // so the sum is taken only where it cannot overflow.
    if (aOffset > 0 && aOffset > sLast - sCurrentPosition) {
        ulnCursorSetPosition(aCursor, ULN_CURSOR_POS_AFTER_END);
    } else if (aOffset <= -sCurrentPosition) {
        // The target is row 0 or less. From row 5 with a size of 10, -7 lands on row 1 with the
        // warning, while -12 goes before the start. From row 1 any such move goes before the
        // start. INT64_MIN is tested ahead of the negation.
        if (sCurrentPosition == 1 || aOffset == INT64_MIN || -aOffset > sSize) {
            ulnCursorSetPosition(aCursor, ULN_CURSOR_POS_BEFORE_START);
        } else {
            ulnCursorStoreFirstWithWarning(aFnContext, aCursor);
        }
    } else {
        ulnCursorSetPosition(aCursor, sCurrentPosition + aOffset);
    }
    // An offset of 0 fetches the same rowset again and keeps the earlier direction.
    if (aOffset < 0) {
        aCursor->mDirection = ULN_CURSOR_DIRECTION_BACKWARD;
    } else if (aOffset > 0) {
        aCursor->mDirection = ULN_CURSOR_DIRECTION_FORWARD;
    }
}

void ulnCursorMoveByBookmark(ulnFnContext *aFnContext, ulnCursor *aCursor, int64_t aOffset)
{
    (void)aFnContext;
    int64_t sBookmark = ulnStmtGetAttrFetchBookmarkVal(aCursor->mStmt);
    int64_t sLast = ulnCursorLastRow(aCursor);
    // Both tests rearrange the sum so that they cannot overflow themselves. A sum past either
    // 64-bit end goes to the matching end of the result.
    if ((aOffset > 0 && sBookmark > INT64_MAX - aOffset) || (aOffset < 0 && sBookmark < INT64_MIN - aOffset)) {
        ulnCursorSetPosition(aCursor, aOffset > 0 ? ULN_CURSOR_POS_AFTER_END : ULN_CURSOR_POS_BEFORE_START);
    } else {
        int64_t sTarget = sBookmark + aOffset;
        // Bookmark 20 with offset -5 gives row 15. Targets of 0 or less are settled here because
        // ulnCursorSetPosition would read -1 and -2 as its markers and assert on the others.
        ulnCursorSetPosition(aCursor, sTarget <= 0     ? ULN_CURSOR_POS_BEFORE_START
                                      : sTarget > sLast ? ULN_CURSOR_POS_AFTER_END
                                                        : sTarget);
    }
    aCursor->mDirection = ULN_CURSOR_DIRECTION_FORWARD;
}

int32_t ulnCheckFetchOrientation(ulnFnContext *aFnContext, int16_t aOrientation)
{
    ulnStmt   *sStmt = aFnContext->mHandle.mStmt;
    ulnCursor *sCursor = &sStmt->mCursor;
    bool sScrolls = sCursor->mType != SQL_CURSOR_FORWARD_ONLY && sCursor->mScrollable == SQL_SCROLLABLE;
    if (sScrolls && aOrientation == ULN_FETCH_BOOKMARK && sStmt->mAttrUseBookmarks != SQL_UB_OFF) {
        // Bookmarks are row positions from 1, so 0 or less cannot name a row.
        if (ulnStmtGetAttrFetchBookmarkVal(sStmt) <= 0) {
            (void)ulnError(aFnContext, ULN_EI_HY111_BOOKMARK);
            return -1;
        }
        return 0;
    }
    // A scrollable cursor with bookmarks off falls through to HY106 for a bookmark fetch. A cursor
    // that does not scroll accepts NEXT alone.
    if ((sScrolls && aOrientation != ULN_FETCH_BOOKMARK) || aOrientation == ULN_FETCH_NEXT) {
        return 0;
    }
    (void)ulnError(aFnContext, ULN_EI_HY106_FETCH_TYPE);
    return -1;
}
