// The statement's constant tables: the default of every field a new statement sets, and
// the wire code of each parameter direction.

#include <cstddef>

#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnStmt.h"

// Builds a row from a field name alone: the name as text, its offset in ulnStmt and its size. The
// null pointer is never followed, because sizeof does not evaluate its operand. Offset and size
// come from the compiler, so moving or resizing a field needs no edit here, and renaming one
// breaks the build instead of writing to the wrong place. The value is widened to 64 bits, which
// turns -1 into all ones; writeDefault cuts it back to the field's width. A field that is not 1,
// 2, 4 or 8 bytes wide may only default to 0.
#define ULN_STMT_DEFAULT(aField, aValue)                                                          \
    {.mName = #aField, .mOffset = (uint32_t)offsetof(ulnStmt, aField),                            \
     .mSize = (uint32_t)sizeof(((ulnStmt *)nullptr)->aField), .mValue = (uint64_t)(aValue)}

// ulnStmtInitialize applies the rows one after another. Each writes a different field, so their
// order does not matter. A new field needs a row here unless other code sets it: ulnStmtCreate
// fills the descriptors, the chunk and mLobCache, while ulnStmtInitialize sets up the result
// lists, the cursor and the shard context itself. The null rows for mCache, mKeyset, mOrgArd,
// mOrgApd and mIrdBackup matter to ulnStmtDestroy, which takes a non-null value as something to
// release. Among the non-zero defaults, the automatic prefetch tuning range runs from 1 to
// UINT32_MAX, the widest 32 bits allow above zero.
const ulnStmtDefault gUlnStmtDefaults[] = {
    ULN_STMT_DEFAULT(mOrgApd, 0),
    ULN_STMT_DEFAULT(mOrgArd, 0),
    ULN_STMT_DEFAULT(mCache, 0),
    ULN_STMT_DEFAULT(mBindDataSize, 0),
    ULN_STMT_DEFAULT(mInOutTypeWithLob, 0),
    ULN_STMT_DEFAULT(mInOutType, 0),
    ULN_STMT_DEFAULT(mBindInfoChanged, 1),
    ULN_STMT_DEFAULT(mCurrentResult, 0),
    ULN_STMT_DEFAULT(mCurrentResultRowNumber, 0),
    ULN_STMT_DEFAULT(mTotalAffectedRowCount, 0),
    ULN_STMT_DEFAULT(mAttrAtomicArray, 0),
    ULN_STMT_DEFAULT(mStatementID, 0),
    ULN_STMT_DEFAULT(mIsPrepared, 0),
    ULN_STMT_DEFAULT(mStatementType, 0),
    ULN_STMT_DEFAULT(mResultKind, 0),
    ULN_STMT_DEFAULT(mParamCount, 0),
    ULN_STMT_DEFAULT(mResultSetCount, 0),
    ULN_STMT_DEFAULT(mCurrentResultSetNumber, 0),
    ULN_STMT_DEFAULT(mGDColumnNumber, -1),
    ULN_STMT_DEFAULT(mProcessingParamNumber, 1),
    ULN_STMT_DEFAULT(mProcessingRowNumber, 0),
    ULN_STMT_DEFAULT(mProcessingLobRowNumber, 0),
    ULN_STMT_DEFAULT(mExecuteFlags, 0),
    ULN_STMT_DEFAULT(mHasLobParam, 0),
    ULN_STMT_DEFAULT(mFetchedRowCount, 0),
    ULN_STMT_DEFAULT(mFetchedBytes, 0),
    ULN_STMT_DEFAULT(mAttrFetchBookmarkPtr, 0),
    ULN_STMT_DEFAULT(mAttrUseBookmarks, 0),
    ULN_STMT_DEFAULT(mAttrQueryTimeout, 0),
    ULN_STMT_DEFAULT(mAttrRetrieveData, 1),
    ULN_STMT_DEFAULT(mAttrRowsetSize, 1),
    ULN_STMT_DEFAULT(mAttrInputNTS, 1),
    ULN_STMT_DEFAULT(mAttrPrefetchRows, 0),  // the allocation copies the connection's
    ULN_STMT_DEFAULT(mAttrPrefetchBlocks, 0),
    ULN_STMT_DEFAULT(mAttrPrefetchMemory, 0),
    ULN_STMT_DEFAULT(mRowBlockSizeThreshold, ULN_STMT_ROW_BLOCK_SIZE_THRESHOLD),
    ULN_STMT_DEFAULT(mPlanTree, 0),
    ULN_STMT_DEFAULT(mStmtCID, ULN_STMT_CID_NONE),
    ULN_STMT_DEFAULT(mFetchFunctionID, ULN_FID_NONE),
    ULN_STMT_DEFAULT(mPendingFunctionID, ULN_FID_NONE),
    ULN_STMT_DEFAULT(mRowsetStmt, 0),
    ULN_STMT_DEFAULT(mParentStmt, 0),
    ULN_STMT_DEFAULT(mKeyset, 0),
    ULN_STMT_DEFAULT(mPrepareTextBuf, 0),
    ULN_STMT_DEFAULT(mPrepareTextBufSize, 0),
    ULN_STMT_DEFAULT(mQstrForRowset, 0),
    ULN_STMT_DEFAULT(mQstrForRowsetSize, 0),
    ULN_STMT_DEFAULT(mQstrForRowsetLen, 0),
    ULN_STMT_DEFAULT(mQstrForRowsetBaseLen, 0),
    ULN_STMT_DEFAULT(mQstrForRowsetMarkers, 0),
    ULN_STMT_DEFAULT(mFetchMode, 0),
    ULN_STMT_DEFAULT(mRowsetFirstPosition, 0),
    ULN_STMT_DEFAULT(mIrdBackup, 0),
    ULN_STMT_DEFAULT(mQstrForUpdate, 0),
    ULN_STMT_DEFAULT(mQstrForUpdateSize, 0),
    ULN_STMT_DEFAULT(mQstrForUpdateLen, 0),
    ULN_STMT_DEFAULT(mQstrForDelete, 0),
    ULN_STMT_DEFAULT(mQstrForDeleteSize, 0),
    ULN_STMT_DEFAULT(mQstrForDeleteLen, 0),
    ULN_STMT_DEFAULT(mRowsetParamBuf, 0),
    ULN_STMT_DEFAULT(mRowsetParamBufSize, 0),
    ULN_STMT_DEFAULT(mRowsetParamStatusBuf, 0),
    ULN_STMT_DEFAULT(mRowsetParamStatusBufSize, 0),
    ULN_STMT_DEFAULT(mColumnIgnoreFlagsBuf, 0),
    ULN_STMT_DEFAULT(mColumnIgnoreFlagsBufSize, 0),
    ULN_STMT_DEFAULT(mPositionedRun, 0),  // no call running, no row list
    ULN_STMT_DEFAULT(mTableNameForUpdate, 0),
    ULN_STMT_DEFAULT(mTableNameForUpdateLen, 0),
    ULN_STMT_DEFAULT(mAnalyzeStmt, 0),
    ULN_STMT_DEFAULT(mDeferredStateFunc, 0),
    ULN_STMT_DEFAULT(mAttrDeferPrepares, ULN_DBC_UNSET_BYTE),  // the allocation copies the connection's
    ULN_STMT_DEFAULT(mIsSelect, 0),
    ULN_STMT_DEFAULT(mPrevRowArraySize, 0),
    ULN_STMT_DEFAULT(mParamSetSizeSent, 0),
    ULN_STMT_DEFAULT(mIsSimpleQuery, 0),
    ULN_STMT_DEFAULT(mHasSimpleQueryResult, 0),
    ULN_STMT_DEFAULT(mSimpleQueryDataLen, 0),
    ULN_STMT_DEFAULT(mSimpleQueryDataOffset, 0),
    ULN_STMT_DEFAULT(mSimpleQueryFlags, 0),
    ULN_STMT_DEFAULT(mSimpleQueryData, 0),
    ULN_STMT_DEFAULT(mAttrPrefetchAsync, 0),
    ULN_STMT_DEFAULT(mAttrPrefetchAutoTuning, 1),
    ULN_STMT_DEFAULT(mAttrPrefetchAutoTuningInit, 0),
    ULN_STMT_DEFAULT(mAttrPrefetchAutoTuningMin, 1),
    ULN_STMT_DEFAULT(mAttrPrefetchAutoTuningMax, UINT32_MAX),
    ULN_STMT_DEFAULT(mSemiAsyncPrefetch, 0),
    ULN_STMT_DEFAULT(mAttrDescribeParam, 0),
    ULN_STMT_DEFAULT(mAttrResultWordPtr, 0),
    ULN_STMT_DEFAULT(mAttrRowCountMode, 0),
    ULN_STMT_DEFAULT(mDeferredQstr, 0),
    ULN_STMT_DEFAULT(mDeferredQstrSize, 0),
    ULN_STMT_DEFAULT(mDeferredQstrLen, 0),
    ULN_STMT_DEFAULT(mDeferredPrepareMode, 0),
    ULN_STMT_DEFAULT(mParamInfo, 0),
    ULN_STMT_DEFAULT(mParamInfoCount, 0),
};

// Bounds the loop in ulnStmtInitialize. It counts rows, not bytes: the size of the whole array
// divided by the size of one row, so added or removed rows are followed automatically. The
// division works only where the array itself is visible, not through a pointer to its first row.
const uint32_t gUlnStmtDefaultCount = sizeof(gUlnStmtDefaults) / sizeof(gUlnStmtDefaults[0]);

// 0 none (99), 1 input (1), 2 output (4), 3 input-output (2).
const uint8_t gUlnParamTypeMap[4] = {99, 1, 4, 2};
