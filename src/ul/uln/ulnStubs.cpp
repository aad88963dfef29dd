// Interim forms of functions whose owners (the connection, statement, row cache, cursor,
// execution and shard-client modules) are not built yet. Each keeps its final signature
// and does the least that keeps its callers sound; an owner that lands deletes its
// function here.

#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnStmt.h"

int32_t ulnSetConnectAttrOff(ulnFnContext *aFnContext, ulnDbc *aDbc, uint32_t aPropertyId)
{
    (void)aFnContext;
    (void)aDbc;
    (void)aPropertyId;
    return 0;
}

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

// Until the row cache sizes its fetches, one row per request; texts sized by it still
// grow when more rows are asked for.
uint32_t ulnCacheCalcBlockSizeOfOneFetch(ulnCache *aCache, ulnCursor *aCursor)
{
    (void)aCache;
    (void)aCursor;
    return 1;
}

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
