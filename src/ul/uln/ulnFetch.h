// Fetching rows of an open result set: SQLFetch, SQLFetchScroll and SQLExtendedFetch with
// their shared core, the copy of a rowset out of the row cache with its refills from the
// server, the fetch request other calls send along with their own, SQLCloseCursor and
// the cursor close other calls run.
//
// Who calls: the API layer (the four entries); execute, SQLMoreResults and SQLParamData
// (ulnFetchRequestFetch: the first fetch travels with the execution); the keyset and
// prefetch modules (the refill and reply functions); the connection pool (ulnFetch).
//
// Invariants: runs inside the caller's call frame under the connection's lock. The
// writers leave flushing to the caller; the refills flush and read themselves. Rows stay
// raw in the row cache until a fetch copies them into the bound buffers. An error the
// server reported while rows streamed in waits in the cache (mPendingDiagRec) and is
// reported by the fetch that reaches its row, after the rows before it.
#pragma once

#include <cstdint>

struct ulnFnContext;
struct ulnPtContext;
struct ulnStmt;
struct ulnCache;
struct ulnCursor;

// Clears the per-request counters of the context's statement and writes FetchV2 for
// aRows rows (0 leaves the count to the server) of columns aFirst..aLast (0, 0 = all).
int32_t ulnFetchRequestFetch(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint32_t aRows, uint16_t aFirst,
                             uint16_t aLast);

/* ---- the entries (function ids 19, 20, 21 and 6) ---- */

int16_t ulnFetch(ulnStmt *aStmt);
int16_t ulnFetchScroll(ulnStmt *aStmt, int16_t aFetchOrientation, int32_t aFetchOffset);
// aRowCount and aRowStatusArray may be null; the status array stands in for the
// statement's row status array for the duration of the call.
int16_t ulnExtendedFetch(ulnStmt *aStmt, uint16_t aFetchOrientation, int32_t aFetchOffset, uint32_t *aRowCount,
                         uint16_t *aRowStatusArray);
int16_t ulnCloseCursor(ulnStmt *aStmt);

/* ---- the core ---- */

// Moves the cursor by the orientation and copies the rowset into the bound buffers;
// SQL_NO_DATA when no row was copied. 0 or -1.
int32_t ulnFetchCore(ulnFnContext *aFnContext, ulnPtContext *aPtContext, int16_t aFetchOrientation,
                     int64_t aFetchOffset, uint32_t *aFetchedRowCount);
// Copies the rowset at the cursor out of the cache, refilling it from the server.
int32_t ulnFetchFromCache(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt,
                          uint32_t *aFetchedRowCount);
// Requests rows until aRowsWanted arrived, the result set ended or an error waits in the
// cache, asking aRowsPerRequest rows a request (0 leaves the count to the server).
int32_t ulnFetchMoreFromServer(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint32_t aRowsWanted,
                               uint32_t aRowsPerRequest);
// The error the server reported after the last row of aCache, held there, becomes a
// diagnostic of aStmt for rowset row aRowNumber with the return code of its class;
// nothing without one. -1 when it is an error.
int32_t ulnFetchReportPendingDiag(ulnFnContext *aFnContext, ulnStmt *aStmt, ulnCache *aCache, uint32_t aRowNumber);
// Fetches every remaining row of the result set into the cache.
int32_t ulnFetchAllFromServer(ulnFnContext *aFnContext, ulnPtContext *aPtContext);
// Flushes the written fetch request and reads its reply.
int32_t ulnFetchReceiveFetchResult(ulnFnContext *aFnContext, ulnPtContext *aPtContext);
void    ulnFetchInitForFetchResult(ulnFnContext *aFnContext);
// After a fetch reply: the cursor's position checked against a now known end, and
// SQL_NO_DATA (or a full keyset) when the reply brought no row.
int32_t ulnFetchUpdateAfterFetch(ulnFnContext *aFnContext);
// The rows a prefetch request asks for and the rows still missing behind the cache.
void    ulnFetchCalcPrefetchRows(ulnCache *aCache, ulnCursor *aCursor, uint32_t *aPrefetchRows,
                                 int64_t *aNumberOfRowsToGet);
// One row of an IPCDA simple query's inline result into the bound buffers; the row
// stays the statement's current row for SQLGetData.
int32_t ulnFetchCoreForIPCDASimpleQuery(ulnFnContext *aFnContext, ulnStmt *aStmt, uint32_t *aFetchedRowCount);
// Decodes the simple-query row SQLFetch read last into aCache's column slots, as
// SQLGetData decodes a cached row: the bookmark slot from the row's number, each column
// the row carries from its slot; a column it does not carry keeps ULN_MTYPE_MAX. -1 with
// a diagnostic when a value cannot be read.
int32_t ulnFetchDecodeSimpleQueryRow(ulnFnContext *aFnContext, ulnStmt *aStmt, ulnCache *aCache);

/* ---- the cursor ---- */

// Rows of the current rowset that exist in the result set.
int64_t ulnCursorCalcRowCountToCopyToUser(ulnCursor *aCursor);
// False while the cursor has rows or result sets left on the server.
bool    ulnCursorHasNoData(ulnCursor *aCursor);

/* ---- what the prefetch module provides ---- */

bool    ulnCanSemiAsyncPrefetchAutoTuning(ulnFnContext *aFnContext);
int32_t ulnFetchMoreFromServerAsync(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint32_t aRowsWanted,
                                    uint32_t aRowsPerRequest);
int32_t ulnFetchMoreFromServerAsyncWithAutoTuning(ulnFnContext *aFnContext, ulnPtContext *aPtContext,
                                                  uint32_t aRowsWanted, uint32_t aRowsPerRequest);
