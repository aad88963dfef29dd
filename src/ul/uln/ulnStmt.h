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
