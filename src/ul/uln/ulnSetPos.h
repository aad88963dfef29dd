// Positioned operations: SQLSetPos and SQLBulkOperations.
//
// Who calls: the API layer (the two entries); SQLParamData (ulnPositionedRunFinish, when
// the last data of a generated statement has gone); the data-at-execution token of a
// rowset statement (ulnPositionedColumnOfParam).
//
// Rows are named by the server's row identifier _PROWID, whose keys the keyset of a
// keyset-driven cursor holds in result order. Changes go as generated SQL (UPDATE,
// DELETE or INSERT over the cursor's base table, ulnPrepText.h) prepared on the
// statement's hidden rowset statement and executed once with the target rows as an array
// of parameters; the parameter statuses become the row statuses. Names reach that SQL
// only quoted by the text builders; values and keys are always bound parameters.
//
// The rowset parameter buffer (the rowset statement's mRowsetParamBuf) holds, column
// after column, the data slots of the target rows back to back and a 32-bit length per
// target row, each area 8-byte aligned; the 8-byte keys follow for UPDATE and DELETE.
// Its size is computed in 64 bits and refused (HY001) above what one allocation takes.
//
// Invariants: runs in the call frame under the connection's lock. Nothing is sent
// before every check of the call has passed (arguments, target rows, keys, the table and
// column names). The rowset statement's four parameter attributes are the call's own
// from just before its execution until the call (or the SQLParamData that finishes it)
// ends; mPositionedRun says so.
#pragma once

#include <cstdint>

#include "ul/uln/ulnKeyset.h"

struct ulnCache;
struct ulnFnContext;
struct ulnPtContext;
struct ulnStmt;

int16_t ulnSetPos(ulnStmt *aStmt, uint32_t aRowNumber, uint16_t aOperation, uint16_t aLockType);
int16_t ulnBulkOperations(ulnStmt *aStmt, uint16_t aOperation);

int32_t ulnSetPosCheckArgs(ulnFnContext *aFnContext, uint32_t aRowNumber, uint16_t aOperation, uint16_t aLockType);
int32_t ulnSetPosRefresh(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt, uint32_t aRowNumber,
                         uint16_t aLockType);
int32_t ulnSetPosUpdate(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt, uint32_t aRowNumber,
                        uint16_t aLockType);
int32_t ulnSetPosDelete(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt, uint32_t aRowNumber,
                        uint16_t aLockType);
int32_t ulnSetPosInsert(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt, uint32_t aRowNumber,
                        uint16_t aLockType);

// A keyset-driven cursor's rowset statement reads the rows from the server again at its
// next refetch (a change may have touched them); other cursors are left alone.
void    ulnPositionedMarkRowsetStale(ulnStmt *aStmt);

int32_t ulnBulkOperationsCheckArgs(ulnFnContext *aFnContext, uint16_t aOperation);
int32_t ulnBulkInsert(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt);
int32_t ulnBulkUpdateByBookmark(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt);
int32_t ulnBulkDeleteByBookmark(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt);
int32_t ulnBulkFetchByBookmark(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt);

/* ---- the generated statement, shared by both calls (ulnPositioned.cpp) ---- */

// What one kind of generated statement takes part with.
typedef struct ulnPositionedKind {
    const char *mName;        // named by an allocation failure
    uint16_t    mDoneStatus;  // row status of a row whose parameter row succeeded
    bool        mColumns;     // the participating columns are parameters 1 to k
    bool        mKeys;        // the row's key is the last parameter
} ulnPositionedKind;

extern const ulnPositionedKind gUlnPositionedUpdate;
extern const ulnPositionedKind gUlnPositionedDelete;
extern const ulnPositionedKind gUlnPositionedInsert;

// The keyset position of the row at rowset row aRow (from 0).
typedef ulnKeysetPositionOf ulnPositionedKeyOf;

// The target rows into aStmt->mPositionedRun: row aRowNumber (from 1), or every row of
// the rowset for 0, without the rows the row operation array ignores when
// aUseRowOperations. With aCheckStatuses a deleted row is HY109 and an updated one 01001.
// 0 (possibly with no rows), or -1 with the diagnostic.
int32_t ulnPositionedTargetRows(ulnFnContext *aFnContext, ulnStmt *aStmt, uint32_t aRowNumber,
                                bool aUseRowOperations, bool aCheckStatuses);
// The column-ignore flags over the target rows into aStmt->mColumnIgnoreFlagsBuf; 21S02
// when no column takes part.
int32_t ulnPositionedIgnoreFlags(ulnFnContext *aFnContext, ulnStmt *aStmt);
// Whether every target row has a key (aKeyOf gives its position); the rows' statuses are
// untouched either way.
bool    ulnPositionedKeysExist(ulnStmt *aStmt, ulnPositionedKeyOf aKeyOf);
// Generates, binds and executes the statement of aKind for the target rows. 0, or -1 with
// the diagnostic; SQL_NEED_DATA leaves the call waiting (pending function set).
int32_t ulnPositionedExecute(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt,
                             const ulnPositionedKind *aKind, ulnPositionedKeyOf aKeyOf);
// Ends a positioned execution: the rowset statement's own attributes back, and, when the
// execution ran (aExecuted), each target row's status from its parameter status; a lone
// target row fails with the call (aFnContext's SQL_ERROR).
void    ulnPositionedRunFinish(ulnFnContext *aFnContext, ulnStmt *aStmt, bool aExecuted);
// The result column that parameter aParam of the generated statement stands for; 0 when
// none.
uint16_t ulnPositionedColumnOfParam(ulnStmt *aStmt, uint16_t aParam);
// Copies the rows at positions aFirst.. (aCount of them, delivered to rowset rows 1..)
// from aCache into the bound buffers; a row the cache does not hold gets status
// SQL_ROW_DELETED and is a hole (24519 without a row status array). aPositionOf, when
// given, names each row's position instead. A failed copy marks every row SQL_ROW_ERROR.
int32_t ulnPositionedCopyRows(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt,
                              ulnCache *aCache, int64_t aFirst, uint32_t aFirstRow, uint32_t aCount,
                              ulnPositionedKeyOf aPositionOf);
// A keyset-driven cursor's rows read from the server through their keys and copied as
// ulnPositionedCopyRows does, in windows of keys one refetch carries: by position from
// aFirst (aPositionOf null), or the rows at the positions aPositionOf gives the rowset
// rows (their bookmarks, or the rows a fetch by bookmark showed), after which the hidden
// cache is stale. A failed refetch or copy ends the call and marks every row of the range
// SQL_ROW_ERROR. 0 or -1.
int32_t ulnPositionedRefetchRows(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt,
                                 int64_t aFirst, uint32_t aFirstRow, uint32_t aCount,
                                 ulnPositionedKeyOf aPositionOf);
