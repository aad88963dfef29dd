// Interim forms of functions whose owners (the connection, statement, row cache, cursor,
// execution and shard-client modules) are not built yet. Each keeps its final signature
// and does the least that keeps its callers sound; an owner that lands deletes its
// function here.

#include <cstring>
#include <new>

#include "core/vqe/vqe.h"
#include "ul/uln/ulnBind.h"
#include "ul/uln/ulnColumn.h"
#include "ul/uln/ulnCursor.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDesc.h"
#include "ul/uln/ulnStmt.h"
#include "ul/uln/ulnStmtAttr.h"

void ulnCursorInitialize(ulnCursor *aCursor, ulnStmt *aStmt)
{
    *aCursor = ulnCursor{};
    aCursor->mStmt = aStmt;
    aCursor->mIsOpen = 0;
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
    aCursor->mIsOpen = 1;
    aCursor->mPosition = -1;
    ulnCursorForgetBookmarkedRows(aCursor);  // the new result's rowset is the cursor's
}
