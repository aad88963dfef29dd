// Closing a statement's cursor: the close that SQLCloseCursor, SQLFreeStmt(SQL_CLOSE), a
// new execution and prepare run, SQLCloseCursor itself and its state function; and the
// cursor's questions about the rows it still has.
#include <cstdint>

#include "ul/uln/ulnCallFrame.h"
#include "ul/uln/ulnAllocHandle.h"
#include "ul/uln/ulnCache.h"
#include "ul/uln/ulnCursor.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnFetch.h"
#include "ul/uln/ulnLobCache.h"
#include "ul/uln/ulnOdbc.h"
#include "ul/uln/ulnStateMachine.h"
#include "ul/uln/ulnStmt.h"

namespace {

bool hasSimpleQueryData(const ulnStmt *aStmt) { return aStmt->mHasSimpleQueryResult == 1; }

bool resultSetsRemain(const ulnStmt *aStmt)
{
    // Result sets are numbered from 0: of 3 sets, number 1 still has one after it and number 2 has
    // none.
    return aStmt->mResultSetCount != 0 && aStmt->mCurrentResultSetNumber + 1 < aStmt->mResultSetCount;
}

// Locators of cached rows the application never received are freed on the server, then
// the cache is emptied.
int32_t emptyCache(ulnFnContext *aFnContext, ulnDbc *aDbc, ulnCache *aCache)
{
    int32_t sRc = 0;
    // Only a cache that holds rows with LOB columns needs the exchange with the server.
    if (aCache->mHasLobColumn == 1 && aCache->mRowCount > 0) {
        ulnPtContext *sPt = &aDbc->mPtContext;
        if (ulnInitializeProtocolContext(aFnContext, sPt) != 0 ||
            ulnCacheCloseLobInCurrentContents(aFnContext, sPt, aCache) != 0) {
            sRc = -1;
        }
        // The protocol context is finalised even when its set-up or the freeing of locators
        // failed.
        if (ulnFinalizeProtocolContext(aFnContext, sPt) != 0) {
            sRc = -1;
        }
    }
    // This comes last because the locators to free are found in the cached rows. It also runs
    // after a failure, so no old row survives the close.
    ulnCacheInitialize(aCache);
    return sRc;
}

}  // namespace

int32_t ulnCursorClose(ulnFnContext *aFnContext, ulnCursor *aCursor)
{
    ulnStmt *sStmt = aCursor->mStmt;
    sStmt->mGDColumnNumber = -1;
    // Marked closed before anything can fail, so the early returns below leave the cursor closed
    // too.
    aCursor->mIsOpen = 0;
    ulnCursorForgetBookmarkedRows(aCursor);
    ulnDbc *sDbc = ulnDiagFindDbc(&sStmt->mObj);
    if (sDbc == nullptr) {
        (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ulnWriteProtocol : object type is neither DBC nor STMT.");
        return -1;
    }
    bool sSimple = hasSimpleQueryData(sStmt);
    // The server is told only while connected, and only if its cursor is open or further result
    // sets wait there. A simple query sends no request and just clears the flag.
    if (sDbc->mIsConnected == 1 && (aCursor->mIsServerCursorOpen == 1 || resultSetsRemain(sStmt))) {
        if (!sSimple && ulnFreeHandleStmtSendFreeREQ(aFnContext, sDbc, ULN_FREE_MODE_CLOSE) != 0) {
            // Returning here keeps mIsServerCursorOpen and the cache as they were, so a later
            // close sends the request again.
            return -1;
        }
        aCursor->mIsServerCursorOpen = 0;
    }
    int32_t sRc = 0;
    if (!sSimple) {
        // A prefetch still running for this statement is ended before its cache is emptied. From
        // here on a failure is only remembered in sRc, and the remaining steps still run.
        if (sDbc->mAsyncPrefetchStmt == sStmt && ulnFetchEndAsync(aFnContext, &sDbc->mPtContext) != 0) {
            sRc = -1;
        }
        if (sStmt->mCache != nullptr && emptyCache(aFnContext, sDbc, sStmt->mCache) != 0) {
            sRc = -1;
        }
    }
    if (sStmt->mKeyset != nullptr) {
        (void)ulnKeysetInitialize(sStmt->mKeyset);
    }
    sStmt->mFetchFunctionID = ULN_FID_NONE;
    ulnStmt *sRowset = sStmt->mRowsetStmt;
    // A keyset-driven cursor reads its rows through a second statement, whose cursor is closed by
    // the same function.
    if (aCursor->mType == SQL_CURSOR_KEYSET_DRIVEN && sRowset != nullptr && !sSimple) {
        ulnFnContext sRowsetContext;
        ulnInitFnContext(&sRowsetContext, ULN_FID_CLOSECURSOR, sRowset, ULN_OBJ_TYPE_STMT);
        if (ulnCursorClose(&sRowsetContext, &sRowset->mCursor) != 0) {
            // The inner close posts its diagnostics on the rowset statement, which the application
            // does not call, so they and the return code are carried over to this one.
            ulnDiagRecMoveAll(&sStmt->mObj, &sRowset->mObj);
            ulnSetReturnCode(aFnContext, sRowsetContext.mSqlReturn);
            sRc = -1;
        }
    }
    (void)ulnLobCacheReInitialize(sStmt->mLobCache);
    return sRc;
}

int16_t ulnCloseCursor(ulnStmt *aStmt)
{
    ulnCallFrame sFrame(ULN_FID_CLOSECURSOR, aStmt, ULN_OBJ_TYPE_STMT, __func__);
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    ulnFnContext &sFnContext = sFrame.mFnContext;
    // The results are dropped only after a successful close. With the count at 0, resultSetsRemain
    // is false and ulnCursorHasNoData is true.
    if (ulnCursorClose(&sFnContext, &aStmt->mCursor) == 0) {
        ulnStmtFreeAllResult(aStmt);
        aStmt->mResultSetCount = 0;
        aStmt->mCurrentResult = nullptr;
        aStmt->mCurrentResultRowNumber = 0;
        aStmt->mCurrentResultSetNumber = 0;
    }
    (void)sFrame.leave();
    return sFnContext.mSqlReturn;
}

int64_t ulnCursorCalcRowCountToCopyToUser(ulnCursor *aCursor)
{
    int64_t sPosition = ulnCursorGetPosition(aCursor);
    // Both end markers are negative, so a cursor outside the result copies nothing.
    if (sPosition < 1) {
        return 0;
    }
    int64_t sLast = aCursor->mStmt->mCache != nullptr ? aCursor->mStmt->mCache->mResultSetSize : INT64_MAX;
    int64_t sSize = ulnCursorGetSize(aCursor);
    if (sPosition > sLast) {
        return 0;
    }
    // Row 21 of 25 with a size of 10 leaves 5 rows to copy. With the last row still unknown the
    // whole rowset size is returned.
    return sLast - sPosition + 1 < sSize ? sLast - sPosition + 1 : sSize;
}

bool ulnCursorHasNoData(ulnCursor *aCursor)
{
    ulnStmt *sStmt = aCursor->mStmt;
    // This asks whether the server may have more to give, not whether rows are left in the cache:
    // an open cursor with a further result set or an open server cursor has data.
    return !(sStmt->mResultSetCount != 0 && aCursor->mIsOpen == 1 &&
             (resultSetsRemain(sStmt) || aCursor->mIsServerCursorOpen == 1));
}

// SQLCloseCursor in S5 to S7: back to the prepared statement, or to a bare one, whatever
// the close returned.
int32_t ulnSFID_05(ulnFnContext *aFnContext)
{
    // The state changes only on the way out of the call.
    if (ulnStateAtEntry(aFnContext)) {
        return 0;
    }
    ulnStmt *sStmt = aFnContext->mHandle.mStmt;
    ULN_OBJ_SET_STATE(sStmt, ulnStmtHoldsAppStatement(sStmt) ? (int16_t)ULN_S_S3 : (int16_t)ULN_S_S1);
    return 0;
}
