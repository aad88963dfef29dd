// Keyset-driven cursors: the keyset (ulnKeyset), the list of row keys of the cursor's
// result set in result order, and the fetch family that fills it and copies rowsets of
// current row values through the statement's hidden rowset statement.
//
// Who calls: the statement creates, empties and destroys its keyset (prepare, the
// fetch-begin reply, SQLMoreResults, cursor close); the fetch core fills the keyset for
// LAST and ABSOLUTE and copies rowsets with ulnFetchFromCacheForSensitive; the fetch-row
// reply of a hidden rowset statement places each row at its key's sequence number;
// SQLSetPos and SQLBulkOperations read keys and refetch by position or bookmark.
//
// Invariants:
// - Key k (from 1) lives in entry (k - 1) % ULN_KEYSET_MAX_KEY_IN_KSA of block
//   (k - 1) / ULN_KEYSET_MAX_KEY_IN_KSA; blocks come from mChunk, which emptying rolls
//   back to mChunkMark. The block pointer array is a system allocation the keyset owns.
// - mHash maps a key value (8 bytes, host order) to its entry and holds exactly the
//   mKeyCount keys (the first one when a key came twice); emptying empties it too, so a
//   stale key never leads to an entry of a previous result set.
// - Keys come from the server: a row key found in no entry is a protocol error of the
//   reply, never an assertion.
// - No lock of its own: the running call holds the connection's mutex.
#pragma once

#include "core/vql/vql.h"
#include "ul/uln/ulnStmt.h"

#define ULN_KEYSET_MAX_KEY_IN_KSA  256
#define ULN_KEYSET_HASH_BUCKETS    1000
#define ULN_KEYSET_KEY_SIZE        8
#define ULN_KEYSET_CHUNK_SIZE      65536

// Fetch modes of a hidden rowset statement (ulnStmtSetFetchMode).
#define ULN_KEYSET_FETCH_BY_BOOKMARK 0
#define ULN_KEYSET_FETCH_BY_POSITION 1

// One key: its sequence number (its row position) and the row id.
typedef struct ulnKSA {
    int64_t mSeq;
    uint8_t mKeyValue[ULN_KEYSET_KEY_SIZE];
} ulnKSA;

typedef struct ulnKSAB {
    uint32_t mSize;       // capacity of mBlock, grown by ULN_KEYSET_MAX_KEY_IN_KSA
    uint32_t mUsedCount;  // blocks in use
    ulnKSA **mBlock;
} ulnKSAB;

typedef struct ulnKeyset {
    int64_t            mKeyCount;
    uint8_t            mIsFullFilled;  // 1 once every key of the result set is held
    ulnKSAB            mKSAB;
    vqlHash            mHash;
    vqlMemArea         mChunk;
    vqlMemAreaSnapshot mChunkMark;
} ulnKeyset;

/* ---- the record (ulnKeysetCreate, ulnKeysetDestroy, ulnKeysetInitialize: ulnStmt.h) ---- */

void    ulnKeysetFreeAllBlocks(ulnKeyset *aKeyset);
int64_t ulnKeysetGetKeyCount(ulnKeyset *aKeyset);
uint8_t ulnKeysetIsFullFilled(ulnKeyset *aKeyset);
void    ulnKeysetSetFullFilled(ulnKeyset *aKeyset, uint8_t aIsFullFilled);
// Appends a key (8 bytes, host order) as sequence number key count + 1; 0 or -1.
int32_t ulnKeysetAddNewKey(ulnKeyset *aKeyset, const uint8_t *aKeyValue);
// The key at the start of a raw row (a big-endian 8-byte integer) as host-order bytes.
void     ulnKeysetReadKey(const uint8_t *aRaw, uint8_t aKey[ULN_KEYSET_KEY_SIZE]);
// The key of a sequence number; null below 1 or beyond the keys held.
uint8_t *ulnKeysetGetKeyValue(ulnKeyset *aKeyset, int64_t aSeq);
// The sequence number of a key; 0 when it is not held.
int64_t ulnKeysetGetSeq(ulnKeyset *aKeyset, const uint8_t *aKeyValue);
// 0 held, 1 beyond the keys held while more may come, -1 below 1 or beyond a full keyset.
int32_t ulnKeysetIsKeyExists(ulnKeyset *aKeyset, int64_t aSeq);
int32_t ulnKeysetAllocChunk(ulnKeyset *aKeyset, uint32_t aSize, void **aData);
void    ulnKeysetMarkChunk(ulnKeyset *aKeyset);
void    ulnKeysetBackChunkToMark(ulnKeyset *aKeyset);
int32_t ulnKeysetExtendKSAB(ulnKeyset *aKeyset);
int32_t ulnKeysetAddNewKSA(ulnKeyset *aKeyset);

/* ---- fetching (ulnKeysetFetch.cpp) ---- */

struct ulnFnContext;

// The position a refetch by bookmark reads for rowset row aRow (from 0).
typedef int64_t (*ulnKeysetPositionOf)(ulnStmt *aStmt, uint32_t aRow);
// The bookmark bound for rowset row aRow in the bookmark column (ARD record 0, which must
// exist): 8 bytes with variable-length bookmarks, else 4.
int64_t ulnKeysetBoundBookmark(ulnStmt *aStmt, uint32_t aRow);
struct ulnPtContext;

// Fills the keyset from the key rows up to sequence aTarget, or to the end of the result
// set for -1; 0, or -1 with the diagnostic posted.
int32_t ulnFetchFromCacheForKeyset(struct ulnFnContext *aFnContext, struct ulnPtContext *aPtContext, ulnStmt *aStmt,
                                   int64_t aTarget);
// Asks the server for the next key rows of the context's statement; 0 or -1.
int32_t ulnFetchMoreFromServerForKeyset(struct ulnFnContext *aFnContext, struct ulnPtContext *aPtContext);
// Copies the rowset at the cursor position with current values read by key; holes are
// SQL_ROW_DELETED, or warning 24519 without a row status array. Rows out count holes.
int32_t ulnFetchFromCacheForSensitive(struct ulnFnContext *aFnContext, struct ulnPtContext *aPtContext, ulnStmt *aStmt,
                                      uint32_t *aFetchedRows);
// Refetches aRowCount rows into the hidden statement's cache in one exchange: by position
// from aFirst (ULN_KEYSET_FETCH_BY_POSITION) or by the positions aPositionOf gives the
// rowset rows from aFirstRow (from 0) on (ULN_KEYSET_FETCH_BY_BOOKMARK; without
// aPositionOf the bookmarks bound as column 0; HY111 for a position without a key); 0 or
// -1. The keys travel as parameters of one execution: more than one window
// (ulnKeysetRefetchWindow) is refused (HY090) and leaves the connection as it was; a
// wider rowset goes window by window (ulnPositionedRefetchRows).
int32_t ulnFetchFromServerForSensitive(struct ulnFnContext *aFnContext, struct ulnPtContext *aPtContext, int64_t aFirst,
                                       uint32_t aRowCount, uint32_t aFetchMode, uint32_t aFirstRow = 0,
                                       ulnKeysetPositionOf aPositionOf = nullptr);
// Refetches the current rowset's rows that have keys into the hidden statement's cache,
// as SQLGetData needs them after a positioned operation used that statement: the window
// of the rowset (ulnKeysetRefetchWindow rows from its first row on) that holds position
// aPosition, or that row alone while the rowset shows the rows of a fetch by bookmark;
// 0 or -1.
int32_t ulnKeysetRefetchRowset(struct ulnFnContext *aFnContext, struct ulnPtContext *aPtContext, ulnStmt *aStmt,
                               int64_t aPosition);
// Entries the hidden statement's cache makes ready for the rows of a refetch.
uint32_t ulnKeysetRefetchRowCount(ulnStmt *aRowsetStmt);
// The rows of one refetch for a fetch block of aBlock rows: the keys travel as parameters
// of one execution, so never more than one parameter description list carries, whatever
// the prefetch setting asks for. A wider rowset is refetched window by window.
uint32_t ulnKeysetRefetchWindow(uint32_t aBlock);
// Places a row of the hidden rowset statement's reply (key first) at its key's position
// in the hidden cache; -1 with HY013 and the cache invalidated when the key is not one
// the refetch asked for.
int32_t ulnKeysetPlaceFetchedRow(struct ulnFnContext *aFnContext, ulnStmt *aRowsetStmt, uint8_t *aRow,
                                 uint32_t aRowLength);
