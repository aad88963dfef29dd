// Interim forms of functions whose owners (the connection, statement, row cache, cursor,
// execution and shard-client modules) are not built yet. Each keeps its final signature
// and does the least that keeps its callers sound; an owner that lands deletes its
// function here.

#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnStmt.h"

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

void ulnCursorOpen(ulnCursor *aCursor)
{
    aCursor->mState = ULN_CURSOR_STATE_OPEN;
    aCursor->mPosition = -1;
}

uint32_t ulnCacheGetRowCount(ulnCache *aCache) { return aCache->mRowCount; }

void ulnCacheSetPendingDiagRec(ulnCache *aCache, ulnDiagRec *aRecord) { aCache->mPendingDiagRec = aRecord; }

uint32_t ulnStmtGetAttrParamsetSize(ulnStmt *aStmt) { return aStmt->mAttrParamsetSize; }

void ulnStmtSetAttrParamStatusValue(ulnStmt *aStmt, uint32_t aRow, uint16_t aValue)
{
    if (aStmt->mAttrParamStatusPtr != nullptr) {
        aStmt->mAttrParamStatusPtr[aRow] = aValue;
    }
}

int32_t ulnExecProcessErrorResult(ulnFnContext *aFnContext, uint32_t aRow)
{
    ulnStmt *sStmt = aFnContext->mHandle.mStmt;
    ulnStmtSetAttrParamStatusValue(sStmt, aRow - 1, SQL_PARAM_ERROR);
    aFnContext->mSqlReturn = SQL_ERROR;
    return 0;
}

int32_t ulnCallbackExecuteResultInternal(cmiProtocolContext *aPtContext, ulnFnContext *aFnContext,
                                         uint32_t aStatementId, uint32_t aRowNumber, uint16_t aResultSetCount,
                                         int64_t aAffectedRowCount, int64_t aFetchedRowCount,
                                         uint8_t aHasInlineResult)
{
    (void)aPtContext;
    (void)aFnContext;
    (void)aStatementId;
    (void)aRowNumber;
    (void)aResultSetCount;
    (void)aAffectedRowCount;
    (void)aFetchedRowCount;
    (void)aHasInlineResult;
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

// Cursor hold and cursor type are not kept yet: the caller's mode goes out as it is.
uint8_t ulnStmtGetPrepareMode(ulnStmt *aStmt, uint8_t aMode)
{
    (void)aStmt;
    return aMode;
}
