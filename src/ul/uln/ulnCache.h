// The row cache (ulnCache): the rows of a statement's current result set, kept raw as
// the server sent them, with the index from absolute row positions to those rows, the
// decoded column slots of the row being copied, and the LOB locators the application
// was handed.
//
// Who calls: the statement creates and destroys its cache (ulnStmt.h declares those two
// and the sizing functions); the fetch reply callbacks append rows; the fetch calls,
// SQLSetPos's refresh and fetch by bookmark copy rows into the bound buffers; cursor
// close and the forward-only slide release the locators of rows never delivered;
// SQLGetData decodes the current row into the column slots; a statement allocated on
// an IPCDA connection makes every statement copy its inline result (ulnCacheIPCDA.cpp).
//
// Invariants:
// - Raw rows and the row-entry blocks live in mChunk; emptying rolls the area back to
//   mChunkMark, never frees row by row. The block pointer array, the column slots and
//   their scratch buffers are system allocations the cache owns.
// - The cached row with cache index k is entry k % ULN_CACHE_MAX_ROW_IN_RPA of block
//   k / ULN_CACHE_MAX_ROW_IN_RPA; its position is mRowStartPosition + k.
// - Values are decoded only within a row's own length: the raw bytes came from the peer.
// - mSlotRowPosition names the row whose values the column slots hold: set once a row
//   copy (from column 0) or SQLGetData decoded all of it, -1 while a decoding runs and
//   after emptying. SQLGetData decodes again whenever it differs from the current row.
// - No lock of its own: the running call holds the connection's mutex.
#pragma once

#include "ul/uln/ulnColumn.h"
#include "ul/uln/ulnStmt.h"

struct ulnPtContext;

#define ULN_CACHE_MAX_ROW_IN_RPA     256
#define ULN_CACHE_CHUNK_SIZE         8192
#define ULN_CACHE_COLUMN_BUFFER_SIZE 1024
#define ULN_CACHE_LOB_HASH_BUCKETS   19
// Locators in each LobFreeAll request after the first.
#define ULN_CACHE_LOB_FREE_BATCH     3840
// Index in ulnStmt::mSimpleQueryFlags of the flag "the statement copies its IPCDA inline
// results into mSimpleQueryData, a buffer of its own" (ulnCacheCreateIPCDA sets it).
#define ULN_CACHE_IPCDA_COPIED       0

// Empties the cache for a new result set.
void        ulnCacheInitialize(ulnCache *aCache);
int32_t     ulnCachePrepareColumnInfoArray(ulnCache *aCache, uint16_t aColumnCount);
void        ulnCacheInitRowCount(ulnCache *aCache);
void        ulnCacheAdjustStartPosition(ulnCache *aCache);
void        ulnCacheSetStartPosition(ulnCache *aCache, int64_t aPosition);
// Inline: SQLGetData reaches these on every call.
inline ulnColumn *ulnCacheGetColumn(ulnCache *aCache, uint16_t aColumnNumber) { return &aCache->mColumn[aColumnNumber]; }
// No range check: aCacheIndex below mRowCount.
inline ulnCacheRP *ulnCacheGetRow(ulnCache *aCache, uint32_t aCacheIndex)
{
    return &aCache->mRPAB.mBlock[aCacheIndex / ULN_CACHE_MAX_ROW_IN_RPA][aCacheIndex % ULN_CACHE_MAX_ROW_IN_RPA];
}
// Null when the position is not cached.
inline ulnCacheRP *ulnCacheGetCachedRow(ulnCache *aCache, int64_t aPosition)
{
    if (aPosition < aCache->mRowStartPosition || aPosition >= aCache->mRowStartPosition + aCache->mRowCount) {
        return nullptr;
    }
    return ulnCacheGetRow(aCache, (uint32_t)(aPosition - aCache->mRowStartPosition));
}
bool        ulnCacheCheckRowsCached(ulnCache *aCache, int64_t aFirst, int64_t aLast);
// Appends a raw row (already in mChunk) of aRowLength bytes after the cached rows.
int32_t     ulnCacheAddNewRP(ulnCache *aCache, uint8_t *aRow, uint32_t aRowLength);
int32_t     ulnCacheAddNewRPA(ulnCache *aCache);
int32_t     ulnCacheExtendRPAB(ulnCache *aCache);
int32_t     ulnCacheReBuildRPA(ulnCache *aCache);
// Places a raw row by its position (hidden rowset statement of a keyset cursor).
void        ulnCacheSetRPByPosition(ulnCache *aCache, uint8_t *aRow, uint32_t aRowLength, int64_t aPosition);
// Drops the cached rows before aPosition and keeps those from it on (a forward-only
// cursor's slide: the rows of the rowset being built stay). -1 when memory fails; the
// cache then holds the rows kept so far.
int32_t     ulnCacheDropRowsBefore(ulnCache *aCache, int64_t aPosition);
void        ulnCacheMarkChunk(ulnCache *aCache);
void        ulnCacheBackChunkToMark(ulnCache *aCache);
// Pre-allocates zero-filled entry blocks for aRowCount rows a refetch may place.
int32_t     ulnCacheRebuildRPAForSensitive(ulnCache *aCache, uint32_t aRowCount);

// Rows still missing behind the cache for a block of aBlockSize rows from the cursor.
int64_t     ulnCacheCalcNumberOfRowsToGet(ulnCache *aCache, ulnCursor *aCursor, uint32_t aBlockSize);

// A fetched row's status (SQL_ROW_*) from its columns' ULN_CONV_STATUS_* bits: a failure,
// a warning, an update by SQLSetPos (aFuncID), else a success.
uint16_t    ulnCacheRowStatusOf(int32_t aStatusBits, uint32_t aFuncID);

// Decodes the row and converts it into the bound buffers of rowset row aRowNumber
// (from 1), setting its row status. -1 when a value cannot be decoded or converted.
int32_t     ulnCacheRowCopyToUserBuffer(struct ulnFnContext *aFnContext, struct ulnPtContext *aPtContext,
                                        ulnCacheRP *aRow, ulnCache *aCache, ulnStmt *aStmt, uint32_t aRowNumber);
// Frees on the server the locators of the cached rows the application never received.
int32_t     ulnCacheCloseLobInCurrentContents(struct ulnFnContext *aFnContext, struct ulnPtContext *aPtContext,
                                              ulnCache *aCache);
// The same for the cached rows before aPosition only.
int32_t     ulnCacheCloseLobBefore(struct ulnFnContext *aFnContext, struct ulnPtContext *aPtContext,
                                   ulnCache *aCache, int64_t aPosition);

// 0 when added or already present.
int32_t     ulnCacheAddReadLobLocator(ulnCache *aCache, const uint64_t *aLobLocatorID);
vqp_rc_t    ulnCacheRemoveReadLobLocator(ulnCache *aCache, const uint64_t *aLobLocatorID);
void        ulnCacheEmptyHashTable(vqlHash *aHashTable);
