// The statement handle (ulnStmt), its results and the buffers it owns, with the hooks
// through which the row cache, cursor, keyset and prefetch modules plug in.
//
// Who calls: every statement call of the driver. Statements are created, initialised
// and destroyed by the handle allocation and SQLFreeHandle; the other modules read and
// write the record through the accessors below.
//
// Invariants:
// - The record lives in the statement's own memory (mObj.mMemory); results and work
//   chunks are taken from it too and go with it. Texts, parameter and status buffers,
//   the plan text and the named-marker analysis are system allocations the statement
//   owns and frees before its memory goes.
// - The statement has no lock of its own: its header holds the connection's mutex,
//   taken by the call frame for the whole of every call.
// - mAttrApd/mAttrArd may be explicit descriptors of the connection; the implicit ones
//   then wait in mOrgApd/mOrgArd and are the ones the statement destroys.
#pragma once

#include "ul/uln/ulnLob.h"
#include "ul/uln/ulnObject.h"

#include <atomic>

struct ulnDbc;
struct ulnDesc;
struct ulnDescRec;
struct ulnPtContext;
struct ulnKeyset;
struct ulnLobCache;
struct ulnSemiAsyncPrefetch;
struct ulnAnalyzeStmt;

// The statement's cursor: its open state and the four cursor attributes with cursor
// hold (set through the statement attributes, read by prepare and fetch).
typedef struct ulnCursor {
    struct ulnStmt *mStmt;
    uint32_t mIsOpen;       // 1 while the cursor is open
    int64_t  mPosition;
    int32_t  mDirection;
    uint32_t mIsServerCursorOpen;
    uint32_t mSensitivity;  // SQL_ATTR_CURSOR_SENSITIVITY
    uint32_t mType;         // SQL_ATTR_CURSOR_TYPE
    uint32_t mScrollable;   // SQL_ATTR_CURSOR_SCROLLABLE
    uint32_t mConcurrency;  // SQL_ATTR_CONCURRENCY
    uint32_t mHold;         // SQL_ATTR_CURSOR_HOLD
    uint16_t mRowInRowset;
} ulnCursor;

// One cached row: its absolute position and its raw bytes as the server sent them.
typedef struct ulnCacheRP {
    int64_t  mPosition;
    uint8_t *mRow;
    uint32_t mRowLength;  // bytes of mRow; values are decoded within it
} ulnCacheRP;

// Blocks of row entries, each ULN_CACHE_MAX_ROW_IN_RPA long, taken from the cache's area.
typedef struct ulnCacheRPAB {
    uint32_t     mSize;       // capacity of mBlock
    uint32_t     mUsedCount;  // blocks in use
    ulnCacheRP **mBlock;
} ulnCacheRPAB;

// The rows of the current result set (ulnCache.h holds its operations).
typedef struct ulnCache {
    struct ulnStmt *mStmt;            // the owner, set when the statement creates the cache
    uint32_t    mRowCount;            // rows cached
    ulnDiagRec *mPendingDiagRec;      // a server error for the row after the cached rows
    int64_t     mResultSetSize;       // last row's position; INT64_MAX until the end is known
    int64_t     mRowStartPosition;    // position of the first cached row, from 1
    uint32_t    mSingleRowSize;       // estimated bytes of one row, 0 until a reply began
    ulnCacheRPAB mRPAB;
    uint16_t    mColumnArraySize;     // column slots (column count + 1)
    struct ulnColumn *mColumn;        // slot 0 is the bookmark column
    uint8_t    *mColumnBuffer;        // 1024 bytes of scratch per slot
    vqlMemArea  mChunk;               // raw rows and row-entry blocks
    vqlMemAreaSnapshot mChunkMark;    // the point emptying rolls the area back to
    uint8_t     mHasLobColumn;
    vqlHash     mReadLobLocatorHash;  // locators handed to the application
    uint8_t     mIsInvalidated;
    int64_t     mSlotRowPosition;     // the row whose values mColumn holds, -1 none
} ulnCache;

// The work chunk into which parameter rows are built; its areas live in the statement's
// memory until the statement is destroyed.
typedef struct ulnStmtChunk {
    uint8_t  *mData;
    uint32_t  mUsed;      // bytes written
    uint32_t  mRowCount;  // parameter rows built and not yet sent
    uint32_t  mSize;
} ulnStmtChunk;

#define ULN_STMT_CHUNK_SIZE                 30720
#define ULN_STMT_TABLE_NAME_FOR_UPDATE_SIZE 87  // at most 86 characters and the NUL
#define ULN_STMT_CID_NONE                   0xFFFFFFFFu
#define ULN_STMT_ROW_BLOCK_SIZE_THRESHOLD   65536
#define ULN_STMT_MAX_COLUMNS                1024  // columns of a result, numbered from 1
#define ULN_STMT_NO_SIMPLE_QUERY_ROW        0xFFFFFFFFu  // mSimpleQueryRowOffset: no row

// Result kinds of a prepared statement.
#define ULN_STMT_RESULT_KIND_NONE      1
#define ULN_STMT_RESULT_KIND_RESULTSET 2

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

// What the shard client keeps per statement; the driver reads the core-mode flag, the
// rows and their count and the deferred call list, and frees the two buffers.
typedef struct ulnShardStmtContext {
    void       *mNodeInfo;
    uint16_t    mNodeCount;
    void       *mReserved1[2];
    uint8_t     mIsCoreMode;        // rows and parameters come from the shard core's values
    void       *mCoreRows;
    uint32_t    mCoreRowCount;
    uint16_t    mFirstBufferCount;
    void       *mFirstBuffer;
    uint8_t     mFirstFlags[2];
    uint16_t    mSecondBufferCount;
    void       *mSecondBuffer;
    void       *mCallList;          // deferred shard-node calls, run by ulsdStmtCallback
    uint8_t     mCallListFlag;
    uint16_t    mReserved2;
    uint16_t    mReserved3;         // 0xFFFF
    void       *mReserved4[2];
    uint32_t    mReservedCounts[2];
    struct {
        vqlListNode mHead;
        void       *mWord;
    }           mLists[3];
    void       *mReserved5;
    // Row-buffer mode (the shard client's): fetched columns go, in the data-type modules'
    // in-memory form, into the coordinator's row buffer at each column's offset, within
    // its slot size.
    uint8_t     mRowBufferMode;
    uint8_t    *mRowBuffer;
    uint32_t    mRowLength;
    uint16_t    mColumnCount;
    uint32_t    mColumnOffsets[ULN_STMT_MAX_COLUMNS];
    uint32_t    mColumnSizes[ULN_STMT_MAX_COLUMNS];
} ulnShardStmtContext;

// A positioned call (SQLSetPos, SQLBulkOperations) runs its generated statement on the
// hidden rowset statement with four parameter attributes of its own. While that
// statement waits for data at execution, this record of the application's statement
// keeps what the SQLParamData that finishes it still has to do: put the rowset
// statement's own attributes back and give each target row its status.
typedef struct ulnPositionedRun {
    uint16_t  mDoneStatus;         // row status of a target row whose parameter row succeeded
    uint8_t   mAttributesSet;      // 1 while the rowset statement runs with the call's attributes
    uint32_t  mSavedBindType;      // the rowset statement's own parameter attributes
    uint32_t  mSavedParamsetSize;
    uint16_t *mSavedStatusPtr;
    uint32_t *mSavedProcessedPtr;
    uint16_t  mSavedNoRowStatus;
    uint32_t  mProcessed;          // the generated execution's parameters-processed counter
    uint32_t *mRows;               // rowset row (from 0) of each parameter row; system allocation
    int32_t   mRowCapacity;
    uint32_t  mRowCount;
} ulnPositionedRun;

// The rows a fetch by bookmark put in the rowset, which need not be the rows from the
// cursor's position on: rowset row i shows the row at position mPositions[i], or no row
// the driver can name (0) where the fetch failed. SQLSetPos and SQLGetData act on these
// rows until a fetch, a close or a new result gives the rowset back to the cursor.
typedef struct ulnShownRows {
    int64_t *mPositions;  // system allocation
    int32_t  mCapacity;
    uint32_t mCount;      // 0: the rowset is the cursor's own
} ulnShownRows;

typedef struct ulnStmt {
    ulnObject        mObj;
    struct ulnDbc   *mParentDbc;
    struct ulnDesc  *mAttrApd;           // the current descriptors
    struct ulnDesc  *mAttrArd;
    struct ulnDesc  *mAttrIpd;
    struct ulnDesc  *mAttrIrd;
    struct ulnDesc  *mOrgApd;            // the implicit APD while an explicit one is in place
    struct ulnDesc  *mOrgArd;            // the same for the ARD
    ulnCursor        mCursor;
    ulnCache        *mCache;
    ulnStmtChunk     mChunk;             // parameter rows built for the wire
    // The summary binding keeps (ulnBindAdjustStmtInfo) for execute to choose its paths by.
    int32_t          mBindDataSize;      // estimated bytes of one parameter row
    int32_t          mInOutTypeWithLob;  // bit 0 input values travel, bit 1 a LOB bound by value
    int32_t          mInOutType;         // bit 0 input, bit 1 output parameters
    uint8_t          mBindInfoChanged;   // 1: the parameter descriptions go again before execute
    // Results of the last execution and the walk over them (ulnStmtGetNextResult).
    struct ulnResult *mCurrentResult;
    uint32_t         mCurrentResultRowNumber;
    vqlListNode      mResultList;        // in arrival order; mData = the ulnResult
    vqlListNode      mResultFreeList;    // spent entries kept for reuse
    uint64_t         mTotalAffectedRowCount;
    uint32_t         mAttrAtomicArray;
    // What the server said at prepare.
    uint32_t         mStatementID;       // 0 when none
    uint8_t          mIsPrepared;
    // The server statement is a catalog function's text: it replaced what the application
    // prepared, and SQLExecute has nothing of the application's to run again.
    uint8_t          mHoldsCatalogText;
    uint32_t         mStatementType;
    uint32_t         mResultKind;        // ULN_STMT_RESULT_KIND_*, 0 while a prepare runs
    uint16_t         mParamCount;
    // 1 from a prepare's request to its reply when the driver's scan cannot count the
    // text's markers for certain: an execution with parameters bound waits for the
    // server's count before it reads any of them.
    uint8_t          mParamCountUncertain;
    uint16_t         mResultSetCount;
    // Bytes of the text last sent to be prepared: each marker takes at least one, so no
    // prepare reply can count more parameters.
    uint32_t         mPrepareTextLength;
    uint16_t         mCurrentResultSetNumber;  // the result set open now, from 0
    int32_t          mGDColumnNumber;    // SQLGetData's last column, -1 for none
    uint16_t         mProcessingParamNumber;
    uint32_t         mProcessingRowNumber;
    uint32_t         mProcessingLobRowNumber;
    uint8_t          mExecuteFlags;
    uint8_t          mHasLobParam;
    // A row of the execution in progress failed (its status says so): the call that ends
    // the execution fails, also when SQLParamData ends it after a stop for data.
    uint8_t          mExecRowsFailed;
    // The call's return code before a row that touched nothing made it SQL_NO_DATA, for a
    // later row of the execution that touches one (ulnExecApplyRowOutcome).
    int16_t          mReturnBeforeNoRow;
    // An execution that may be given up once rows of it ran (a value at execution after
    // rows of it went: a LOB bound by value, whose value goes after its row, or a later
    // row's value) sets a savepoint of its own before its first row:
    // ULN_GIVE_UP_SAVEPOINT_* (ulnExecute.h, ulnExecGiveUp.cpp).
    // mGiveUpLobPhase: that execution's LOB phase has begun, so a row failing now ran.
    // mGiveUpRowTran: a number a row of it (mGiveUpRowCapacity of them), the connection's
    // transaction the row ran in, 0 where it did not run (not sent yet, or the server or
    // the driver refused it); the statement's own memory. mGiveUpRowsSent: the rows up to
    // the last of them that went to the server or failed, which a give-up's processed
    // count counts. mGiveUpRowsStandIn: a transaction of the connection in which no row
    // of it was found ended (0: not asked yet).
    uint8_t          mGiveUpSavepoint;
    uint8_t          mGiveUpLobPhase;
    // An array without a LOB whose savepoint is decided where its rows first go out
    // (ulnExecGiveUpBeforeRowsGo).
    uint8_t          mGiveUpAtFirstValue;
    uint32_t        *mGiveUpRowTran;
    uint32_t         mGiveUpRowCapacity;
    uint32_t         mGiveUpRowsSent;
    uint32_t         mGiveUpRowsStandIn;
    // Any other execution sends its rows in one call, and notes no row: mRowsTran is the
    // connection's transaction its rows ran in. mRowsRolledBackAt: the last row of the
    // execution (1-based; 0: none) the server answered with its rolled-back code; for an
    // execution that notes no rows, the rows before it went with that rollback, and
    // mRowsTran is then the transaction the rows after it ran in.
    uint32_t         mRowsTran;
    uint32_t         mRowsRolledBackAt;
    // The records of those rows that a stop for data told; the call that ends the
    // execution tells them again (ulnExecStopForData, ulnExecTellRowsFailedBefore).
    struct ulnDiagKept *mRowsFailedBefore;
    // SQLPutData and SQLPutLob: the start of a character cut at the end of the last piece
    // of text written, for the next piece (ulnLob.h).
    ulnLobCarry      mPutLobCarry;
    // The server began the result being fetched (its FetchBeginResult came): rows may
    // follow, another beginning may not. Every execution and every next result set
    // starts without.
    uint8_t          mFetchBegun;
    uint32_t         mFetchedRowCount;   // rows and bytes of the current fetch reply
    uint64_t         mFetchedBytes;
    // Attributes kept in the record itself.
    void            *mAttrFetchBookmarkPtr;
    uint32_t         mAttrUseBookmarks;
    uint32_t         mAttrQueryTimeout;
    uint32_t         mAttrRetrieveData;
    uint32_t         mAttrRowsetSize;    // SQL_ROWSET_SIZE (SQLExtendedFetch)
    uint8_t          mAttrInputNTS;
    uint32_t         mAttrPrefetchRows;
    uint32_t         mAttrPrefetchBlocks;
    uint32_t         mAttrPrefetchMemory;
    uint32_t         mRowBlockSizeThreshold;
    char            *mPlanTree;
    uint32_t         mStmtCID;           // client id the connection gave (session << 16 | sequence)
    uint32_t         mFetchFunctionID;   // the fetch call working the open cursor, ULN_FID_NONE
    uint32_t         mPendingFunctionID; // the call waiting for data at execution, ULN_FID_NONE
    struct ulnStmt  *mRowsetStmt;        // the keyset cursor's hidden rowset statement
    struct ulnStmt  *mParentStmt;        // on a hidden rowset statement: its keyset statement
    struct ulnKeyset *mKeyset;
    // Texts and buffers the statement owns; they grow and never shrink (ulnStmtEnsure*).
    char            *mPrepareTextBuf;
    int32_t          mPrepareTextBufSize;
    char            *mQstrForRowset;
    int32_t          mQstrForRowsetSize;
    int32_t          mQstrForRowsetLen;
    int64_t          mQstrForRowsetBaseLen;
    uint32_t         mQstrForRowsetMarkers;
    uint32_t         mFetchMode;         // hidden rowset statement: ULN_KEYSET_FETCH_BY_*
    int64_t          mRowsetFirstPosition;  // hidden rowset statement: first position refetched
    struct ulnDesc  *mIrdBackup;         // keyset cursor: the IRD of the _PROWID query
    char            *mQstrForUpdate;
    int32_t          mQstrForUpdateSize;
    int32_t          mQstrForUpdateLen;
    char            *mQstrForDelete;
    int32_t          mQstrForDeleteSize;
    int32_t          mQstrForDeleteLen;
    uint8_t         *mRowsetParamBuf;
    int32_t          mRowsetParamBufSize;
    uint16_t        *mRowsetParamStatusBuf;
    int32_t          mRowsetParamStatusBufSize;      // elements
    uint32_t        *mColumnIgnoreFlagsBuf;
    int32_t          mColumnIgnoreFlagsBufSize;      // elements
    ulnPositionedRun mPositionedRun;
    ulnShownRows     mShownRows;
    // Rows the last change of SQLSetPos or SQLBulkOperations affected, which SQLRowCount
    // reports until an execution or SQLMoreResults brings another result; -1: none.
    int64_t          mPositionedRowCount;
    char             mTableNameForUpdate[ULN_STMT_TABLE_NAME_FOR_UPDATE_SIZE];
    int32_t          mTableNameForUpdateLen;         // 0 until built
    struct ulnAnalyzeStmt *mAnalyzeStmt;
    ulnStateFunc     mDeferredStateFunc; // SQLPrepare's state function while its prepare is deferred
    uint8_t          mAttrDeferPrepares;
    uint8_t          mIsSelect;
    uint8_t          mTextResults;       // ulnPrepTextResults of the text last prepared
    uint8_t          mTextTran;          // ulnPrepTextTran of that text
    uint8_t          mTextSingle;        // 1: that text holds one statement for certain
    uint64_t         mTextTranName;      // and the key of the savepoint it names, 0: none
    struct ulnLobCache *mLobCache;
    uint32_t         mPrevRowArraySize;  // the row array size before the application first set it
    uint32_t         mParamSetSizeSent;  // largest parameter set whose descriptions were sent
    // IPCDA simple queries.
    uint8_t          mIsSimpleQuery;
    uint8_t          mHasSimpleQueryResult;
    uint32_t         mSimpleQueryDataLen;
    uint32_t         mSimpleQueryDataOffset;
    uint8_t          mSimpleQueryFlags[2];
    uint8_t         *mSimpleQueryData;
    // The first row of the rowset the last fetch read, which SQLGetData reads: its offset
    // in mSimpleQueryData (ULN_STMT_NO_SIMPLE_QUERY_ROW when the last fetch read none) and
    // its number in the result; and the rows read from the inline result so far.
    uint32_t         mSimpleQueryRowOffset;
    uint32_t         mSimpleQueryRowNumber;
    uint32_t         mSimpleQueryRowsRead;
    // Prefetch and the remaining own attributes.
    uint32_t         mAttrPrefetchAsync;
    uint8_t          mAttrPrefetchAutoTuning;
    uint32_t         mAttrPrefetchAutoTuningInit;
    uint32_t         mAttrPrefetchAutoTuningMin;
    uint32_t         mAttrPrefetchAutoTuningMax;
    struct ulnSemiAsyncPrefetch *mSemiAsyncPrefetch;
    uint8_t          mAttrDescribeParam;
    int32_t         *mAttrResultWordPtr;
    uint32_t         mAttrRowCountMode;
    // SQL_ATTR_PARAM_STATUS_NO_ROW: the parameter status of a row of a searched UPDATE or
    // DELETE that changed no row, SQL_PARAM_SUCCESS (it ran) or SQL_NO_DATA for a caller
    // that tells such a row from one that changed a row.
    uint16_t         mNoRowParamStatus;
    ulnShardStmtContext mShardStmtCxt;
    char            *mDeferredQstr;
    int32_t          mDeferredQstrSize;
    int32_t          mDeferredQstrLen;
    int32_t          mDeferredPrepareMode;
    // The APD records' bind information as the ParamInfoSetList request reads it; the
    // binding module fills it.
    const struct ulnParamInfoWire *mParamInfo;  // 1..n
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
    int16_t  mAppType;    // IPCDA only: the SQL_C code of the application's type
} ulnParamInfoWire;

// Statement kinds of the prepare reply whose array execution reports per row.
#define ULN_STMT_TYPE_ARRAY_INSERT 65539u
#define ULN_STMT_TYPE_ARRAY_UPDATE 65540u

/* ---- hooks of the modules that plug into the statement ---- */

// Cursor (the cursor and fetch module).
void     ulnCursorInitialize(ulnCursor *aCursor, ulnStmt *aStmt);
void     ulnCursorOpen(ulnCursor *aCursor);
int32_t  ulnCursorClose(struct ulnFnContext *aFnContext, ulnCursor *aCursor);
// Row cache.
int32_t  ulnCacheCreate(ulnCache **aCache);
void     ulnCacheDestroy(ulnCache *aCache);
int32_t  ulnCacheCreateIPCDA(struct ulnFnContext *aFnContext, struct ulnDbc *aDbc);
void     ulnCacheDestoryIPCDA(ulnStmt *aStmt);
// Takes the inline result an IPCDA execute reply announced from the channel's shared
// simple-query area of aAreaSize bytes (a host-order u64 length, then the rows): copied
// into the statement's own buffer once it copies, else pointed at where it lies. -1 with
// 08S01 when the length runs past the area.
int32_t  ulnCacheTakeIPCDAInlineResult(struct ulnFnContext *aFnContext, const void *aArea, uint32_t aAreaSize,
                                        ulnStmt *aStmt);
uint32_t ulnCacheGetRowCount(ulnCache *aCache);
// Rows one fetch request asks for; at least 1.
uint32_t ulnCacheCalcBlockSizeOfOneFetch(ulnCache *aCache, ulnCursor *aCursor);
void     ulnCacheSetPendingDiagRec(ulnCache *aCache, ulnDiagRec *aRecord);
// Rows one fetch request asks for by the prefetch attributes; 0 leaves it to the server.
uint32_t ulnCacheCalcPrefetchRowSize(ulnCache *aCache, ulnCursor *aCursor);
// Keyset of a keyset-driven cursor.
int32_t  ulnKeysetCreate(struct ulnKeyset **aKeyset);
void     ulnKeysetDestroy(struct ulnKeyset *aKeyset);
// Empties the keyset for a new result: no keys, not full.
int32_t  ulnKeysetInitialize(struct ulnKeyset *aKeyset);
// LOB values that arrived inline; destroy clears the pointer and accepts none.
void     ulnLobCacheDestroy(struct ulnLobCache **aCache);
// Semi-asynchronous prefetch and its auto-tuning.
int32_t  ulnAllocSemiAsyncPrefetch(struct ulnSemiAsyncPrefetch **aPrefetch);
void     ulnInitSemiAsyncPrefetch(ulnStmt *aStmt);
void     ulnFreeSemiAsyncPrefetch(struct ulnSemiAsyncPrefetch *aPrefetch);
int32_t  ulnFetchBeginAsync(struct ulnFnContext *aFnContext, struct ulnPtContext *aPtContext);
// Moves the outstanding prefetch on to the next result set (SQLMoreResults).
int32_t  ulnFetchNextAsync(struct ulnFnContext *aFnContext, struct ulnPtContext *aPtContext);
// Reads the rest of an outstanding semi-asynchronous fetch of the context's statement.
int32_t  ulnFetchEndAsync(struct ulnFnContext *aFnContext, struct ulnPtContext *aPtContext);
int32_t  ulnFetchBeginAutoTuning(struct ulnFnContext *aFnContext);
int32_t  ulnFetchEndAutoTuning(struct ulnFnContext *aFnContext);
// Writes one record to the prefetch statistics log while it is on.
void     ulnTraceLogPrefetchAsyncStat(struct ulnFnContext *aFnContext, const char *aFormat, ...)
    __attribute__((format(printf, 2, 3)));
// Drains the reply of the semi-asynchronous prefetch running on aStmt before another
// exchange on its connection; 0 or -1 with a diagnostic.
int32_t ulnFetchReceiveFetchResultForSync(struct ulnFnContext *aFnContext, ulnStmt *aStmt);

// Marks parameter set aRow (1-based) of the running execution as failed.
int32_t ulnExecProcessErrorResult(struct ulnFnContext *aFnContext, uint32_t aRow);
// Applies an execute result that arrived in another form (a shard node's error message).
int32_t ulnCallbackExecuteResultInternal(cmiProtocolContext *aPtContext, struct ulnFnContext *aFnContext,
                                         uint32_t aStatementId, uint32_t aRowNumber,
                                         uint16_t aResultSetCount, int64_t aAffectedRowCount,
                                         int64_t aFetchedRowCount, uint8_t aHasInlineResult);

/* ---- life ---- */

// Created on the connection's pool with its four implicit descriptors and its work
// chunk; 0, or -1 leaving nothing behind.
int32_t ulnStmtCreate(struct ulnDbc *aDbc, ulnStmt **aStmt);
// Every field to its default (the descriptors, the chunk and the LOB cache untouched).
int32_t ulnStmtInitialize(ulnStmt *aStmt);
// Destroys what the statement owns (an explicit descriptor stays with its connection);
// -1 keeps the statement when a descriptor or the diagnostics cannot go.
int32_t ulnStmtDestroy(ulnStmt *aStmt);
void    ulnShardStmtContextInitialize(ulnStmt *aStmt);
void    ulnShardStmtContextFinalize(ulnStmt *aStmt);

// Wire direction code of a driver parameter direction (0 none, 1 in, 2 out, 3 in-out).
extern const uint8_t gUlnParamTypeMap[4];
uint8_t ulnStmtGetCmParamInOutType(uint32_t aDirection);

/* ---- descriptors ---- */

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
int32_t ulnStmtSetIpd(ulnStmt *aStmt, struct ulnDesc *aDesc);
int32_t ulnStmtSetIrd(ulnStmt *aStmt, struct ulnDesc *aDesc);
// Puts the implicit descriptor kept aside back.
int32_t ulnRecoverOriginalApd(ulnStmt *aStmt);
int32_t ulnRecoverOriginalArd(ulnStmt *aStmt);
// Result columns: a keyset-driven cursor hides the _PROWID column of its saved IRD.
uint16_t           ulnStmtGetColumnCount(ulnStmt *aStmt);
struct ulnDescRec *ulnStmtGetIrdRec(ulnStmt *aStmt, uint16_t aColumn);

/* ---- attribute accessors ---- */
// "Value" accessors read or write one element of an application array and do nothing
// when the array pointer is null. Rows are 0-based.

void      ulnStmtSetAttrParamBindOffsetPtr(ulnStmt *aStmt, uint32_t *aPtr);
uint32_t *ulnStmtGetAttrParamBindOffsetPtr(ulnStmt *aStmt);
uint32_t  ulnStmtGetParamBindOffsetValue(ulnStmt *aStmt);
void      ulnStmtSetAttrRowBindOffsetPtr(ulnStmt *aStmt, uint32_t *aPtr);
uint32_t *ulnStmtGetAttrRowBindOffsetPtr(ulnStmt *aStmt);
uint32_t  ulnStmtGetRowBindOffsetValue(ulnStmt *aStmt);
uint32_t  ulnStmtGetAttrParamBindType(ulnStmt *aStmt);
void      ulnStmtSetAttrParamBindType(ulnStmt *aStmt, uint32_t aType);
uint32_t  ulnStmtGetAttrRowBindType(ulnStmt *aStmt);
void      ulnStmtSetAttrRowBindType(ulnStmt *aStmt, uint32_t aType);
uint16_t *ulnStmtGetAttrParamOperationPtr(ulnStmt *aStmt);
void      ulnStmtSetAttrParamOperationPtr(ulnStmt *aStmt, uint16_t *aPtr);
uint16_t  ulnStmtGetAttrParamOperationValue(ulnStmt *aStmt, uint32_t aRow);
uint16_t *ulnStmtGetAttrParamStatusPtr(ulnStmt *aStmt);
void      ulnStmtSetAttrParamStatusPtr(ulnStmt *aStmt, uint16_t *aPtr);
void      ulnStmtSetAttrParamStatusValue(ulnStmt *aStmt, uint32_t aRow, uint16_t aValue);
uint32_t *ulnStmtGetAttrParamsProcessedPtr(ulnStmt *aStmt);
void      ulnStmtSetAttrParamsProcessedPtr(ulnStmt *aStmt, uint32_t *aPtr);
void      ulnStmtSetParamsProcessedValue(ulnStmt *aStmt, uint32_t aCount);
int32_t   ulnStmtIncreaseParamsProcessedValue(ulnStmt *aStmt);
uint32_t  ulnStmtGetAttrParamsetSize(ulnStmt *aStmt);
void      ulnStmtSetAttrParamsetSize(ulnStmt *aStmt, uint32_t aSize);
uint16_t *ulnStmtGetAttrRowOperationPtr(ulnStmt *aStmt);
void      ulnStmtSetAttrRowOperationPtr(ulnStmt *aStmt, uint16_t *aPtr);
uint16_t *ulnStmtGetAttrRowStatusPtr(ulnStmt *aStmt);
void      ulnStmtSetAttrRowStatusPtr(ulnStmt *aStmt, uint16_t *aPtr);
uint16_t  ulnStmtGetAttrRowStatusValue(ulnStmt *aStmt, uint32_t aRow);
// SQLExtendedFetch reports a row fetched with information as plainly fetched.
void      ulnStmtSetAttrRowStatusValue(ulnStmt *aStmt, uint32_t aRow, uint16_t aValue);
void      ulnStmtInitRowStatusArrayValue(ulnStmt *aStmt, uint32_t aStart, uint32_t aCount, uint16_t aValue);
uint32_t *ulnStmtGetAttrRowsFetchedPtr(ulnStmt *aStmt);
void      ulnStmtSetAttrRowsFetchedPtr(ulnStmt *aStmt, uint32_t *aPtr);
void      ulnStmtSetRowsFetchedValue(ulnStmt *aStmt, uint32_t aCount);
uint32_t  ulnStmtGetAttrRowArraySize(ulnStmt *aStmt);
void      ulnStmtSetAttrRowArraySize(ulnStmt *aStmt, uint32_t aSize);

uint32_t   ulnStmtGetAttrConcurrency(ulnStmt *aStmt);
void       ulnStmtSetAttrConcurrency(ulnStmt *aStmt, uint32_t aValue);
uint32_t   ulnStmtGetAttrCursorScrollable(ulnStmt *aStmt);
int32_t    ulnStmtSetAttrCursorScrollable(ulnStmt *aStmt, uint32_t aValue);
uint32_t   ulnStmtGetAttrCursorSensitivity(ulnStmt *aStmt);
// Refuses SQL_UNSPECIFIED (0): -1 and nothing stored.
int32_t    ulnStmtSetAttrCursorSensitivity(ulnStmt *aStmt, uint32_t aValue);
uint32_t   ulnStmtGetAttrCursorType(ulnStmt *aStmt);
void       ulnStmtSetAttrCursorType(ulnStmt *aStmt, uint32_t aValue);
uint32_t   ulnStmtGetAttrCursorHold(ulnStmt *aStmt);
void       ulnStmtSetAttrCursorHold(ulnStmt *aStmt, uint32_t aValue);
vqp_bool_t ulnStmtIsCursorOpen(ulnStmt *aStmt);
int32_t    ulnStmtSetAttrQueryTimeout(ulnStmt *aStmt, uint32_t aValue);
int32_t    ulnStmtGetAttrQueryTimeout(ulnStmt *aStmt, uint32_t *aValue);
int32_t    ulnStmtSetAttrRetrieveData(ulnStmt *aStmt, uint32_t aValue);
int32_t    ulnStmtGetAttrRetrieveData(ulnStmt *aStmt, uint32_t *aValue);
void       ulnStmtSetAttrUseBookMarks(ulnStmt *aStmt, uint32_t aValue);
uint32_t   ulnStmtGetAttrUseBookMarks(ulnStmt *aStmt);
void       ulnStmtSetAttrFetchBookmarkPtr(ulnStmt *aStmt, void *aPtr);
void      *ulnStmtGetAttrFetchBookmarkPtr(ulnStmt *aStmt);
// 0 without a pointer; the 64-bit value for variable-length bookmarks, else the 32-bit one.
int64_t    ulnStmtGetAttrFetchBookmarkVal(ulnStmt *aStmt);
uint32_t   ulnStmtGetAttrRowBlockSizeThreshold(ulnStmt *aStmt);
void       ulnStmtSetPrepared(ulnStmt *aStmt, uint8_t aFlag);
// Whether the statement holds a text the application prepared, which SQLExecute runs and
// a closed cursor returns to.
inline bool ulnStmtHoldsAppStatement(const ulnStmt *aStmt)
{
    return aStmt->mIsPrepared == 1 && aStmt->mHoldsCatalogText == 0;
}
void       ulnStmtSetFetchMode(ulnStmt *aStmt, uint32_t aMode);
uint32_t   ulnStmtGetFetchMode(ulnStmt *aStmt);

// The prepare-mode byte of the statement's cursor attributes over the caller's mode.
uint8_t ulnStmtGetPrepareMode(ulnStmt *aStmt, uint8_t aMode);
// Marks every bound description of the ARD and the APD unsent.
void    ulnStmtClearBindInfoSentFlagAll(ulnStmt *aStmt);
// Creates the row cache or the keyset and installs it; 0 or -1.
int32_t ulnStmtCreateCache(ulnStmt *aStmt);
int32_t ulnStmtCreateKeyset(ulnStmt *aStmt);
// The double-quoted table name of positioned operations into mTableNameForUpdate, once:
// 0, or -1 with the length left 0 when the result has no base table name or the name
// does not fit. An embedded double quote is doubled.
int32_t ulnStmtBuildTableNameForUpdate(ulnStmt *aStmt);
// A name in double quotes with an embedded one doubled: its length, and writing it (no
// NUL) into a buffer of at least that length, returning the length.
int32_t ulnStmtQuotedNameLength(const char *aName);
int32_t ulnStmtWriteQuotedName(char *aBuffer, const char *aName);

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
int32_t ulnStmtEnsureAllocPositionedRows(ulnStmt *aStmt, int32_t aCount);
// Grows the shown rows' positions to aCount, keeping those there: a failure leaves them.
int32_t ulnStmtEnsureAllocShownRows(ulnStmt *aStmt, int32_t aCount);
int32_t ulnStmtEnsureReallocQstrForRowset(ulnStmt *aStmt, int32_t aSize);
int32_t ulnStmtAllocPlanTree(ulnStmt *aStmt, int32_t aSize);
int32_t ulnStmtFreePlanTree(ulnStmt *aStmt);
// Frees every buffer the statement owns outside its memory (texts, parameter and status
// buffers, plan text, named-marker analysis, kept records), clearing each pointer, size
// and length.
// Destruction calls it before the memory holding the record goes.
void    ulnStmtFreeOwnedBuffers(ulnStmt *aStmt);

/* ---- the defaults of a new statement ---- */

// One field's default: its place and width in the record and its value (a field wider
// than 8 bytes defaults to zero bytes). ulnStmtInitialize writes every row; the
// descriptors, the chunk, the LOB cache and the parent are not in the table, the cursor
// and the shard sub-context have initialisers of their own and the result lists start
// empty.
typedef struct ulnStmtDefault {
    const char *mName;
    uint32_t    mOffset;
    uint32_t    mSize;
    uint64_t    mValue;
} ulnStmtDefault;

extern const ulnStmtDefault gUlnStmtDefaults[];
extern const uint32_t       gUlnStmtDefaultCount;

// SQLCancel reads a statement's server and client ids and its pending function from
// another thread while the call that changes them holds the connection's lock: they are
// stored and read whole.
inline void ulnStmtStoreId(uint32_t *aId, uint32_t aValue)
{
    std::atomic_ref<uint32_t>(*aId).store(aValue, std::memory_order_release);
}

inline uint32_t ulnStmtLoadId(uint32_t *aId)
{
    return std::atomic_ref<uint32_t>(*aId).load(std::memory_order_acquire);
}

// A keyset-driven cursor's rows come by key through its hidden rowset statement.
inline bool ulnStmtIsKeysetDriven(const ulnStmt *aStmt) { return aStmt->mCursor.mType == SQL_CURSOR_KEYSET_DRIVEN; }
// A sensitive keyset-driven cursor whose keyset and rowset statement exist: a refresh or
// a fetch by bookmark reads its rows again from the server, as far as its keyset goes.
inline bool ulnStmtIsSensitiveKeyset(const ulnStmt *aStmt)
{
    return aStmt->mCursor.mSensitivity == SQL_SENSITIVE && ulnStmtIsKeysetDriven(aStmt) && aStmt->mKeyset != nullptr &&
           aStmt->mRowsetStmt != nullptr;
}
