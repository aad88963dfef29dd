// The cursor's moves as a table: every orientation from before the start, inside the
// result set, near its ends and after the end, with a known and an unknown last row,
// the 01S06 landings on row 1, and the orientation check.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ul/uln/ulnCache.h"
#include "ul/uln/ulnCursor.h"
#include "ul/uln/ulnOdbc.h"
#include "uln_test_handles.h"

namespace {

constexpr int64_t BEFORE = ULN_CURSOR_POS_BEFORE_START;
constexpr int64_t AFTER = ULN_CURSOR_POS_AFTER_END;
// As a last row, INT64_MAX lets ordinary moves compare against the end without a special case: no
// reachable row lies beyond it, so NEXT from row 1 simply goes to 11.
constexpr int64_t UNKNOWN = INT64_MAX;

// A statement with just enough around it to move a cursor. Members are initialized in the order
// they are declared, so mHandles must stay first: mStmt is taken from it, and mCursor points into
// that statement.
struct CursorFixture {
    zeph::test::DriverHandles mHandles;
    ulnStmt     *mStmt = mHandles.mStmt;
    ulnCursor   *mCursor = &mStmt->mCursor;
    ulnFnContext mFn{};

    CursorFixture()
    {
        // The moves need a cache because the last row is read from its mResultSetSize. The link
        // back to the statement is set by hand here.
        EXPECT_EQ(ulnCacheCreate(&mStmt->mCache), 0);
        mStmt->mCache->mStmt = mStmt;
        ulnInitFnContext(&mFn, ULN_FID_FETCHSCROLL, mStmt, ULN_OBJ_TYPE_STMT);
    }
    ~CursorFixture()
    {
        // Runs before mHandles is destroyed, so the statement still exists. Clearing the pointer
        // keeps the handles' own cleanup from meeting a cache that is already gone.
        ulnCacheDestroy(mStmt->mCache);
        mStmt->mCache = nullptr;
    }
    std::string diag()
    {
        // Returns the first record's SQLSTATE, or an empty string if there is none, so a case can
        // state "no diagnostic" as "".
        ulnDiagRec *sRecord = nullptr;
        if (ulnGetDiagRecFromObject(&mStmt->mObj, &sRecord, 1) != 0 || sRecord == nullptr) {
            return "";
        }
        return sRecord->mSQLSTATE;
    }
};

struct MoveCase {
    int16_t     mOrientation;
    int64_t     mFrom;
    int64_t     mOffset;
    int64_t     mLast;       // the result set's last row
    uint32_t    mRowset;
    int64_t     mTo;
    int32_t     mDirection;
    const char *mState;      // "" or the warning posted
};

// Only ABSOLUTE, RELATIVE and BOOKMARK take the offset; for the others the table's 0 is unused.
// FAIL() leaves this helper alone, so the caller goes on to its own checks.
void move(CursorFixture &aFx, const MoveCase &aCase)
{
    switch (aCase.mOrientation) {
    case ULN_FETCH_NEXT: ulnCursorMoveNext(&aFx.mFn, aFx.mCursor); break;
    case ULN_FETCH_FIRST: ulnCursorMoveFirst(&aFx.mFn, aFx.mCursor); break;
    case ULN_FETCH_LAST: ulnCursorMoveLast(&aFx.mFn, aFx.mCursor); break;
    case ULN_FETCH_PRIOR: ulnCursorMovePrior(&aFx.mFn, aFx.mCursor); break;
    case ULN_FETCH_ABSOLUTE: ulnCursorMoveAbsolute(&aFx.mFn, aFx.mCursor, aCase.mOffset); break;
    case ULN_FETCH_RELATIVE: ulnCursorMoveRelative(&aFx.mFn, aFx.mCursor, aCase.mOffset); break;
    case ULN_FETCH_BOOKMARK: ulnCursorMoveByBookmark(&aFx.mFn, aFx.mCursor, aCase.mOffset); break;
    default: FAIL() << aCase.mOrientation;
    }
}

// NEXT and PRIOR step by the rowset size. LAST puts the last row at the rowset's end, 25 - 10 + 1
// = 16, and stops at row 1 without a warning if fewer rows exist. PRIOR from row 5 would reach -5,
// so it lands on row 1 with 01S06, while from row 11 it reaches 1 exactly and posts nothing. From
// row 1 it goes before the start.
TEST(ulnCursor, MovesByTheTable)
{
    // A negative ABSOLUTE offset counts from the end: -25 of 25 rows is row 1. If it passes the
    // start by no more than a rowset, as -3 of 2 rows does, it lands on row 1 with 01S06; -11 with
    // a rowset of 10 goes before the start. RELATIVE follows the same limit, so from row 5, -8
    // lands and -11 doesn't. It counts the start as row 0 and the end as last row + 1. The
    // INT64_MIN and INT64_MAX offsets would overflow in a plain addition or negation.
    const MoveCase sCases[] = {
        // NEXT
        {ULN_FETCH_NEXT, BEFORE, 0, UNKNOWN, 10, 1, 1, ""},
        {ULN_FETCH_NEXT, 1, 0, UNKNOWN, 10, 11, 1, ""},
        {ULN_FETCH_NEXT, 11, 0, 25, 10, 21, 1, ""},
        {ULN_FETCH_NEXT, 21, 0, 25, 10, AFTER, 1, ""},
        {ULN_FETCH_NEXT, 16, 0, 25, 10, AFTER, 1, ""},  // 26 is past the last row
        {ULN_FETCH_NEXT, 15, 0, 25, 10, 25, 1, ""},
        {ULN_FETCH_NEXT, AFTER, 0, 25, 10, AFTER, 1, ""},
        // FIRST, LAST
        {ULN_FETCH_FIRST, 21, 0, 25, 10, 1, 1, ""},
        {ULN_FETCH_FIRST, AFTER, 0, 0, 10, AFTER, 1, ""},  // an empty result set
        {ULN_FETCH_LAST, 1, 0, 25, 10, 16, -1, ""},
        {ULN_FETCH_LAST, 1, 0, 7, 10, 1, -1, ""},
        // PRIOR
        {ULN_FETCH_PRIOR, BEFORE, 0, 25, 10, BEFORE, -1, ""},
        {ULN_FETCH_PRIOR, 1, 0, 25, 10, BEFORE, -1, ""},
        {ULN_FETCH_PRIOR, 21, 0, 25, 10, 11, -1, ""},
        {ULN_FETCH_PRIOR, 5, 0, 25, 10, 1, -1, "01S06"},
        {ULN_FETCH_PRIOR, 11, 0, 25, 10, 1, -1, ""},
        {ULN_FETCH_PRIOR, AFTER, 0, 25, 10, 16, -1, ""},
        {ULN_FETCH_PRIOR, AFTER, 0, 7, 10, 1, -1, "01S06"},
        // ABSOLUTE
        {ULN_FETCH_ABSOLUTE, 1, 5, 25, 10, 5, 1, ""},
        {ULN_FETCH_ABSOLUTE, 1, 26, 25, 10, AFTER, 1, ""},
        {ULN_FETCH_ABSOLUTE, 5, 0, 25, 10, BEFORE, 1, ""},
        {ULN_FETCH_ABSOLUTE, 5, -1, 25, 10, 25, 1, ""},
        {ULN_FETCH_ABSOLUTE, 5, -25, 25, 10, 1, 1, ""},
        {ULN_FETCH_ABSOLUTE, 5, -3, 2, 10, 1, 1, "01S06"},
        {ULN_FETCH_ABSOLUTE, 5, -11, 2, 10, BEFORE, 1, ""},
        {ULN_FETCH_ABSOLUTE, 5, INT64_MIN, 25, 10, BEFORE, 1, ""},
        // RELATIVE
        {ULN_FETCH_RELATIVE, 11, 3, 25, 10, 14, 1, ""},
        {ULN_FETCH_RELATIVE, 11, -3, 25, 10, 8, -1, ""},
        {ULN_FETCH_RELATIVE, 11, 0, 25, 10, 11, 0, ""},
        {ULN_FETCH_RELATIVE, 11, 15, 25, 10, AFTER, 1, ""},
        {ULN_FETCH_RELATIVE, 1, -1, 25, 10, BEFORE, -1, ""},
        {ULN_FETCH_RELATIVE, 5, -8, 25, 10, 1, -1, "01S06"},
        {ULN_FETCH_RELATIVE, 5, -11, 25, 10, BEFORE, -1, ""},
        {ULN_FETCH_RELATIVE, 5, INT64_MAX, UNKNOWN, 10, AFTER, 1, ""},
        {ULN_FETCH_RELATIVE, 5, INT64_MIN, 25, 10, BEFORE, -1, ""},
        {ULN_FETCH_RELATIVE, AFTER, -1, 25, 10, 25, -1, ""},
        {ULN_FETCH_RELATIVE, AFTER, 2, 25, 10, AFTER, 0, ""},
        {ULN_FETCH_RELATIVE, BEFORE, 3, 25, 10, 3, 1, ""},
        {ULN_FETCH_RELATIVE, BEFORE, -3, 25, 10, BEFORE, 0, ""},
        // BOOKMARK (the bookmark value is 7)
        {ULN_FETCH_BOOKMARK, 1, 0, 25, 10, 7, 1, ""},
        {ULN_FETCH_BOOKMARK, 1, 3, 25, 10, 10, 1, ""},
        {ULN_FETCH_BOOKMARK, 1, -7, 25, 10, BEFORE, 1, ""},
        {ULN_FETCH_BOOKMARK, 1, 19, 25, 10, AFTER, 1, ""},
        {ULN_FETCH_BOOKMARK, 1, INT64_MAX, UNKNOWN, 10, AFTER, 1, ""},
    };
    for (const MoveCase &sCase : sCases) {
        SCOPED_TRACE(testing::Message() << "orientation " << sCase.mOrientation << " from " << sCase.mFrom
                                        << " by " << sCase.mOffset << " last " << sCase.mLast);
        CursorFixture sFx;
        // BOOKMARK adds its offset to this value: 7 + 3 = 10, 7 - 7 = 0 is before the start, and 7
        // + 19 = 26 is past row 25.
        int32_t sBookmark = 7;
        sFx.mStmt->mAttrUseBookmarks = SQL_UB_ON;
        sFx.mStmt->mAttrFetchBookmarkPtr = &sBookmark;
        sFx.mStmt->mCache->mResultSetSize = sCase.mLast;
        ulnStmtSetAttrRowArraySize(sFx.mStmt, sCase.mRowset);
        sFx.mCursor->mPosition = sCase.mFrom;
        // Starts at 0, so an expected 1 or -1 can only have been written by the move.
        sFx.mCursor->mDirection = 0;
        move(sFx, sCase);
        EXPECT_EQ(sFx.mCursor->mPosition, sCase.mTo);
        EXPECT_EQ(sFx.mCursor->mDirection, sCase.mDirection);
        EXPECT_EQ(sFx.diag(), sCase.mState);
        // Only a posted warning changes the return code. Ending before the start or after the end
        // leaves SQL_SUCCESS here, so a caller has to look at the position to see that there is no
        // row.
        EXPECT_EQ(sFx.mFn.mSqlReturn, sCase.mState[0] != '\0' ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS);
    }
}

// A nonzero mPrevRowArraySize is used for one NEXT and then cleared: 1 + 10 = 11 skips the rows
// really fetched before, and the following move uses the new size, 11 + 3 = 14.
TEST(ulnCursor, NextMovesOnceByTheRowsetSizeBeforeItChanged)
{
    CursorFixture sFx;
    sFx.mCursor->mPosition = 1;
    ulnStmtSetAttrRowArraySize(sFx.mStmt, 3);
    // Assigned after the setter on purpose, so that whatever the setter does to this field can't
    // affect the test.
    sFx.mStmt->mPrevRowArraySize = 10;
    ulnCursorMoveNext(&sFx.mFn, sFx.mCursor);
    EXPECT_EQ(sFx.mCursor->mPosition, 11);
    EXPECT_EQ(sFx.mStmt->mPrevRowArraySize, 0u);
    ulnCursorMoveNext(&sFx.mFn, sFx.mCursor);
    EXPECT_EQ(sFx.mCursor->mPosition, 14);

    // SQLExtendedFetch moves by SQL_ROWSET_SIZE.
    sFx.mStmt->mAttrRowsetSize = 5;
    // The function being executed decides which attribute gives the size. Under
    // ULN_FID_EXTENDEDFETCH it is mAttrRowsetSize, so the next move goes to 14 + 5 = 19 and
    // ignores the array size of 3.
    sFx.mStmt->mObj.mExecFuncID = ULN_FID_EXTENDEDFETCH;
    EXPECT_EQ(ulnCursorGetSize(sFx.mCursor), 5u);
    ulnCursorMoveNext(&sFx.mFn, sFx.mCursor);
    EXPECT_EQ(sFx.mCursor->mPosition, 19);
    sFx.mStmt->mObj.mExecFuncID = ULN_FID_NONE;

    // A position past a last row learnt later is after the end.
    sFx.mStmt->mCache->mResultSetSize = 18;
    // Row 19 was valid while the end was unknown; setting the same position again compares it with
    // the last row, now 18.
    ulnCursorSetPosition(sFx.mCursor, 19);
    EXPECT_EQ(sFx.mCursor->mPosition, AFTER);
}

// NEXT passes on a forward-only cursor. Other orientations need both a type that isn't
// forward-only and the scrollable attribute, so either one alone gives HY106. BOOKMARK also needs
// bookmarks switched on, and that is checked before the value: off with value 5 is HY106, on with
// value 0 is HY111.
TEST(ulnCursor, ChecksTheOrientationAgainstTheCursor)
{
    struct Case {
        uint32_t mType;
        uint32_t mScrollable;
        uint32_t mUseBookmarks;
        int32_t  mBookmark;
        int16_t  mOrientation;
        const char *mState;
    } sCases[] = {
        {SQL_CURSOR_FORWARD_ONLY, SQL_NONSCROLLABLE, SQL_UB_OFF, 0, ULN_FETCH_NEXT, ""},
        {SQL_CURSOR_FORWARD_ONLY, SQL_NONSCROLLABLE, SQL_UB_OFF, 0, ULN_FETCH_PRIOR, "HY106"},
        {SQL_CURSOR_FORWARD_ONLY, SQL_SCROLLABLE, SQL_UB_OFF, 0, ULN_FETCH_FIRST, "HY106"},
        {SQL_CURSOR_STATIC, SQL_NONSCROLLABLE, SQL_UB_OFF, 0, ULN_FETCH_LAST, "HY106"},
        {SQL_CURSOR_STATIC, SQL_SCROLLABLE, SQL_UB_OFF, 0, ULN_FETCH_PRIOR, ""},
        {SQL_CURSOR_STATIC, SQL_SCROLLABLE, SQL_UB_OFF, 0, ULN_FETCH_ABSOLUTE, ""},
        {SQL_CURSOR_STATIC, SQL_SCROLLABLE, SQL_UB_OFF, 5, ULN_FETCH_BOOKMARK, "HY106"},
        {SQL_CURSOR_STATIC, SQL_SCROLLABLE, SQL_UB_ON, 0, ULN_FETCH_BOOKMARK, "HY111"},
        {SQL_CURSOR_STATIC, SQL_SCROLLABLE, SQL_UB_ON, 5, ULN_FETCH_BOOKMARK, ""},
        {SQL_CURSOR_KEYSET_DRIVEN, SQL_SCROLLABLE, SQL_UB_OFF, 0, ULN_FETCH_RELATIVE, ""},
    };
    for (const Case &sCase : sCases) {
        SCOPED_TRACE(testing::Message() << "type " << sCase.mType << " scrollable " << sCase.mScrollable
                                        << " orientation " << sCase.mOrientation);
        CursorFixture sFx;
        sFx.mCursor->mType = sCase.mType;
        sFx.mCursor->mScrollable = sCase.mScrollable;
        sFx.mStmt->mAttrUseBookmarks = sCase.mUseBookmarks;
        int32_t sBookmark = sCase.mBookmark;
        // The pointer is set in every case, so HY111 comes from the bookmark's value being 0 and
        // not from a null pointer.
        sFx.mStmt->mAttrFetchBookmarkPtr = &sBookmark;
        EXPECT_EQ(ulnCheckFetchOrientation(&sFx.mFn, sCase.mOrientation), sCase.mState[0] == '\0' ? 0 : -1);
        EXPECT_EQ(sFx.diag(), sCase.mState);
    }
}

}  // namespace
