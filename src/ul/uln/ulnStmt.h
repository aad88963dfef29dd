// The statement handle, its row cache and cursor: the fields the call frame, the
// diagnostics and the state functions read. The statement's, cache's and cursor's own
// modules extend these records and reroute the accessors below.
#pragma once

#include "ul/uln/ulnObject.h"

struct ulnDbc;
struct ulnDesc;
struct ulnPtContext;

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
    struct ulnDesc *mAttrApd;           // the current descriptors
    struct ulnDesc *mAttrArd;
    struct ulnDesc *mAttrIpd;
    struct ulnDesc *mAttrIrd;
    struct ulnDesc *mOrgApd;            // the implicit APD while an explicit one is in place
    struct ulnDesc *mOrgArd;            // the same for the ARD
    ulnCursor      mCursor;
    ulnCache      *mCache;
    uint8_t        mIsPrepared;
    uint32_t       mStatementType;      // the server's statement kind from the prepare reply
    uint16_t       mResultSetCount;
    uint32_t       mNeedDataFuncID;     // the call waiting for data at execution, ULN_FID_NONE when none
    ulnStateFunc   mDeferredStateFunc;  // SQLPrepare's state function while its prepare is deferred
    uint32_t       mParamSetSizeSent;   // largest parameter set whose descriptions were sent
    struct ulnStmt *mRowsetStmt;        // the keyset cursor's hidden rowset statement
    uint32_t       mAttrPrefetchRows;
    uint8_t        mAttrDeferPrepares;
    uint32_t       mAttrParamsetSize;   // SQL_ATTR_PARAMSET_SIZE
    uint16_t      *mAttrParamStatusPtr; // SQL_ATTR_PARAM_STATUS_PTR
    uint32_t       mStatementID;        // the server's statement id from the prepare reply; 0 none
    uint32_t       mStmtCID;            // client id the connection gave (session << 16 | sequence)
    // What the request writers read; the statement, binding and execution modules fill it.
    uint16_t                       mCurrentResultSetID;  // the result set being fetched
    uint8_t                        mIsSimpleQuery;       // IPCDA simple-query mark
    uint8_t                       *mChunkData;           // parameter values in server format
    uint32_t                       mChunkCursor;         // bytes of mChunkData in use
    uint32_t                       mProcessedParamCount; // SQL_ATTR_PARAMS_PROCESSED_PTR's value
    const struct ulnParamInfoWire *mParamInfo;           // the APD records' bind information, 1..n
    uint16_t                       mParamInfoCount;
    // Parameters: the server's count from prepare and the summary binding keeps
    // (ulnBindAdjustStmtInfo) for execute to choose its paths by.
    uint16_t       mParamCount;         // parameter markers the server reported
    int32_t        mBindDataSize;       // estimated bytes of one parameter row
    int32_t        mInOutTypeWithLob;   // bit 0 input values travel, bit 1 a LOB bound by value
    int32_t        mInOutType;          // bit 0 input, bit 1 output parameters
    uint8_t        mBindInfoChanged;    // 1: the parameter descriptions go again before execute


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

// One parameter's bind information as the ParamInfoSetList request carries it.
typedef struct ulnParamInfoWire {
    uint32_t mDataType;   // the server's type id
    uint32_t mLanguage;
    uint8_t  mArguments;
    int32_t  mPrecision;
    int32_t  mScale;
    uint8_t  mInOutType;  // 1 input, 4 output, 2 input-output
} ulnParamInfoWire;

// Statement kinds of the prepare reply whose array execution reports per row.
#define ULN_STMT_TYPE_ARRAY_INSERT 65539u
#define ULN_STMT_TYPE_ARRAY_UPDATE 65540u

void     ulnCursorOpen(ulnCursor *aCursor);
int32_t  ulnCursorClose(struct ulnFnContext *aFnContext, ulnCursor *aCursor);
int32_t  ulnCacheCreateIPCDA(struct ulnFnContext *aFnContext, struct ulnDbc *aDbc);
// Reads the rest of an outstanding semi-asynchronous fetch of the context's statement.
int32_t  ulnFetchEndAsync(struct ulnFnContext *aFnContext, struct ulnPtContext *aPtContext);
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

// The statement's current descriptors; ulnStmtGetDescOfKind picks one by descriptor kind
// (null for any other kind).
struct ulnDesc *ulnStmtGetApd(ulnStmt *aStmt);
struct ulnDesc *ulnStmtGetArd(ulnStmt *aStmt);
struct ulnDesc *ulnStmtGetIpd(ulnStmt *aStmt);
struct ulnDesc *ulnStmtGetIrd(ulnStmt *aStmt);
struct ulnDesc *ulnStmtGetDescOfKind(ulnStmt *aStmt, uint32_t aDescType);
// Installs an explicit descriptor as the APD or ARD, keeping the implicit one aside.
int32_t ulnStmtSetApd(ulnStmt *aStmt, struct ulnDesc *aDesc);
int32_t ulnStmtSetArd(ulnStmt *aStmt, struct ulnDesc *aDesc);
// Puts the implicit descriptor kept aside back.
int32_t ulnRecoverOriginalApd(ulnStmt *aStmt);
int32_t ulnRecoverOriginalArd(ulnStmt *aStmt);

// The statement's life: created on the connection's pool with its four implicit
// descriptors, initialised to its defaults, destroyed with them (an explicit descriptor
// stays with its connection).
int32_t ulnStmtCreate(struct ulnDbc *aDbc, ulnStmt **aStmt);
int32_t ulnStmtInitialize(ulnStmt *aStmt);
int32_t ulnStmtDestroy(ulnStmt *aStmt);

// Drains the reply of the semi-asynchronous prefetch running on aStmt before another
// exchange on its connection; 0 or -1 with a diagnostic.
int32_t ulnFetchReceiveFetchResultForSync(struct ulnFnContext *aFnContext, ulnStmt *aStmt);
// Shard client: runs after a statement's requests were sent.
void    ulsdStmtCallback(ulnStmt *aStmt);
// The prepare-mode byte of the statement's cursor attributes over the caller's mode.
uint8_t ulnStmtGetPrepareMode(ulnStmt *aStmt, uint8_t aMode);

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
