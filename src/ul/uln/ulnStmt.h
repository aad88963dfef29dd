// The statement handle, its row cache and cursor: the fields the call frame, the
// diagnostics and the state functions read. The statement's, cache's and cursor's own
// modules extend these records and reroute the accessors below.
#pragma once

#include "ul/uln/ulnObject.h"

struct ulnDbc;

typedef struct ulnCursor {
    uint32_t mState;      // ULN_CURSOR_STATE_*
    int64_t  mPosition;
} ulnCursor;

#define ULN_CURSOR_STATE_CLOSED 0
#define ULN_CURSOR_STATE_OPEN   1

typedef struct ulnCache {
    uint32_t    mRowCount;        // rows cached
    ulnDiagRec *mPendingDiagRec;  // a server error for the row after the cached rows
} ulnCache;

// The work chunk into which parameter rows are built; its areas live in the statement's
// memory until the statement is destroyed.
typedef struct ulnStmtChunk {
    uint8_t  *mData;
    uint32_t  mUsed;
    uint32_t  mRowCount;
    uint32_t  mSize;
} ulnStmtChunk;

#define ULN_STMT_CHUNK_SIZE                 30720
#define ULN_STMT_TABLE_NAME_FOR_UPDATE_SIZE 87  // at most 86 characters and the NUL

// One result of an execution: the parameter-set rows it covers and its counts.
typedef struct ulnResult {
    vqlListNode mList;              // mData = the result
    uint32_t    mType;              // ULN_RESULT_TYPE_* bits
    uint32_t    mFromRowNumber;     // 0-based parameter-set rows
    uint32_t    mToRowNumber;
    int64_t     mAffectedRowCount;  // -1 when none
    uint64_t    mFetchedRowCount;
} ulnResult;

#define ULN_RESULT_TYPE_ROWCOUNT  0x1
#define ULN_RESULT_TYPE_RESULTSET 0x2

struct ulnAnalyzeStmt;

typedef struct ulnStmt {
    ulnObject      mObj;
    struct ulnDbc *mParentDbc;
    ulnCursor      mCursor;
    ulnCache      *mCache;
    uint8_t        mIsPrepared;
    uint32_t       mStatementType;      // the server's statement kind from the prepare reply
    uint16_t       mResultSetCount;
    uint32_t       mNeedDataFuncID;     // the call waiting for data at execution, ULN_FID_NONE when none
    ulnStateFunc   mDeferredStateFunc;  // SQLPrepare's state function while its prepare is deferred
    uint32_t       mAttrParamsetSize;   // SQL_ATTR_PARAMSET_SIZE
    uint16_t      *mAttrParamStatusPtr; // SQL_ATTR_PARAM_STATUS_PTR
    uint32_t       mStatementID;        // the server's statement id from the prepare reply; 0 none
    uint32_t       mStmtCID;            // client id the connection gave (session << 16 | sequence)

    // Results of the last execution and the walk over them (ulnStmtGetNextResult).
    struct ulnResult *mCurrentResult;
    uint32_t       mCurrentResultRowNumber;
    vqlListNode    mResultList;         // in arrival order; mData = the ulnResult
    vqlListNode    mResultFreeList;     // spent entries kept for reuse
    uint16_t       mCurrentResultSetNumber;
    ulnStmtChunk   mChunk;              // parameter rows built for the wire
    char          *mPlanTree;
    struct ulnAnalyzeStmt *mAnalyzeStmt;

    // Texts and buffers the statement owns; they grow and never shrink (ulnStmtEnsure*).
    char          *mPrepareTextBuf;
    int32_t        mPrepareTextBufSize;
    char          *mQstrForRowset;
    int32_t        mQstrForRowsetSize;
    int32_t        mQstrForRowsetLen;
    int64_t        mQstrForRowsetBaseLen;
    uint32_t       mQstrForRowsetMarkers;
    char          *mQstrForUpdate;
    int32_t        mQstrForUpdateSize;
    int32_t        mQstrForUpdateLen;
    char          *mQstrForDelete;
    int32_t        mQstrForDeleteSize;
    int32_t        mQstrForDeleteLen;
    uint8_t       *mRowsetParamBuf;
    int32_t        mRowsetParamBufSize;
    uint16_t      *mRowsetParamStatusBuf;
    int32_t        mRowsetParamStatusBufSize;      // elements
    uint32_t      *mColumnIgnoreFlagsBuf;
    int32_t        mColumnIgnoreFlagsBufSize;      // elements
    char           mTableNameForUpdate[ULN_STMT_TABLE_NAME_FOR_UPDATE_SIZE];
    int32_t        mTableNameForUpdateLen;         // 0 until built
    char          *mDeferredQstr;
    int32_t        mDeferredQstrSize;
    int32_t        mDeferredQstrLen;
} ulnStmt;

// Statement kinds of the prepare reply whose array execution reports per row.
#define ULN_STMT_TYPE_ARRAY_INSERT 65539u
#define ULN_STMT_TYPE_ARRAY_UPDATE 65540u

void     ulnCursorOpen(ulnCursor *aCursor);
uint32_t ulnCacheGetRowCount(ulnCache *aCache);
// Rows one fetch request asks for; at least 1.
uint32_t ulnCacheCalcBlockSizeOfOneFetch(ulnCache *aCache, ulnCursor *aCursor);
void     ulnCacheSetPendingDiagRec(ulnCache *aCache, ulnDiagRec *aRecord);

uint32_t ulnStmtGetAttrParamsetSize(ulnStmt *aStmt);
// Stores the status of parameter set aRow (0-based) when the application gave an array.
void     ulnStmtSetAttrParamStatusValue(ulnStmt *aStmt, uint32_t aRow, uint16_t aValue);

// Marks parameter set aRow (1-based) of the running execution as failed.
int32_t ulnExecProcessErrorResult(struct ulnFnContext *aFnContext, uint32_t aRow);
// Applies an execute result that arrived in another form (a shard node's error message).
int32_t ulnCallbackExecuteResultInternal(cmiProtocolContext *aPtContext, struct ulnFnContext *aFnContext,
                                         uint32_t aStatementId, uint32_t aRowNumber,
                                         uint16_t aResultSetCount, int64_t aAffectedRowCount,
                                         int64_t aFetchedRowCount, uint8_t aHasInlineResult);

/* ---- results and owned buffers ---- */

// A result entry from the statement's memory; null when it is exhausted.
ulnResult *ulnResultCreate(ulnStmt *aStmt);
// Appends a result, in arrival order.
void       ulnStmtAddResult(ulnStmt *aStmt, ulnResult *aResult);
// Moves every result to the free list and forgets the walk (prepare, execute, close).
void       ulnStmtFreeAllResult(ulnStmt *aStmt);
ulnResult *ulnStmtGetNextResult(ulnStmt *aStmt);
vqp_bool_t ulnStmtIsLastResult(ulnStmt *aStmt);

// Hands out a work chunk of at least aSize bytes; a larger one is taken from the
// statement's memory.
int32_t ulnStmtAllocChunk(ulnStmt *aStmt, uint32_t aSize, uint8_t **aData);
int32_t ulnStmtEnsureAllocPrepareTextBuf(ulnStmt *aStmt, int32_t aSize);
int32_t ulnStmtEnsureAllocDeferredQstr(ulnStmt *aStmt, int32_t aSize);
int32_t ulnStmtEnsureAllocQstrForUpdate(ulnStmt *aStmt, int32_t aSize);
int32_t ulnStmtEnsureAllocQstrForDelete(ulnStmt *aStmt, int32_t aSize);
int32_t ulnStmtEnsureAllocRowsetParamBuf(ulnStmt *aStmt, int32_t aSize);
int32_t ulnStmtEnsureAllocRowsetParamStatusBuf(ulnStmt *aStmt, int32_t aCount);
int32_t ulnStmtEnsureAllocColumnIgnoreFlagsBuf(ulnStmt *aStmt, int32_t aCount);
int32_t ulnStmtEnsureReallocQstrForRowset(ulnStmt *aStmt, int32_t aSize);
int32_t ulnStmtAllocPlanTree(ulnStmt *aStmt, int32_t aSize);
int32_t ulnStmtFreePlanTree(ulnStmt *aStmt);
// Frees every buffer the statement owns outside its memory (texts, parameter and status
// buffers, plan text, named-marker analysis), clearing each pointer, size and length.
// Destruction calls it before the memory holding the record goes.
void    ulnStmtFreeOwnedBuffers(ulnStmt *aStmt);
