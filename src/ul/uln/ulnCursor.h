// The statement's cursor (ulnCursor, declared in ulnStmt.h): its position over the
// current result set and the moves of every fetch orientation.
//
// Who calls: the fetch core moves the cursor before copying a rowset out of the row
// cache; SQLGetData and SQLSetPos read the position.
//
// Invariants: mPosition is the absolute position (from 1) of the first row of the
// current rowset, ULN_CURSOR_POS_BEFORE_START or ULN_CURSOR_POS_AFTER_END; every move
// stores its result through ulnCursorSetPosition, which sends a position beyond the
// last known row after the end. The last row is the row cache's mResultSetSize (the
// largest 64-bit value until the end of the result set was seen). Runs under the
// connection's mutex held by the call.
#pragma once

#include "ul/uln/ulnStmt.h"

#define ULN_CURSOR_POS_BEFORE_START (-1)
#define ULN_CURSOR_POS_AFTER_END    (-2)

#define ULN_CURSOR_DIRECTION_FORWARD  1
#define ULN_CURSOR_DIRECTION_BACKWARD (-1)

// Fetch orientations.
#define ULN_FETCH_NEXT     1
#define ULN_FETCH_FIRST    2
#define ULN_FETCH_LAST     3
#define ULN_FETCH_PRIOR    4
#define ULN_FETCH_ABSOLUTE 5
#define ULN_FETCH_RELATIVE 6
#define ULN_FETCH_BOOKMARK 8

// The rowset size: SQL_ROWSET_SIZE while SQLExtendedFetch runs, else the row array size.
uint32_t ulnCursorGetSize(ulnCursor *aCursor);
void     ulnCursorSetPosition(ulnCursor *aCursor, int64_t aPosition);
int64_t  ulnCursorGetPosition(ulnCursor *aCursor);
int32_t  ulnCursorGetDirection(ulnCursor *aCursor);
void     ulnCursorSetDirection(ulnCursor *aCursor, int32_t aDirection);
uint32_t ulnCursorGetConcurrency(ulnCursor *aCursor);
void     ulnCursorSetConcurrency(ulnCursor *aCursor, uint32_t aConcurrency);
uint32_t ulnCursorGetSensitivity(ulnCursor *aCursor);
void     ulnCursorSetSensitivity(ulnCursor *aCursor, uint32_t aSensitivity);

// The position of the row that rowset row aRow (from 0) shows: the row a fetch by bookmark
// put there, else the row aRow after the cursor's position; 0 where the rowset shows no
// row the driver can name (the cursor at either end, a fetch by bookmark that failed).
int64_t ulnCursorRowPosition(ulnCursor *aCursor, uint32_t aRow);
// Whether the rowset shows the rows of a fetch by bookmark (ulnShownRows).
bool    ulnCursorShowsBookmarkedRows(ulnCursor *aCursor);
// The rowset is the cursor's own again: every fetch, close and new result calls it.
void    ulnCursorForgetBookmarkedRows(ulnCursor *aCursor);

// Moves; a move short of the first rowset posts 01S06 and lands on row 1.
void ulnCursorMoveNext(struct ulnFnContext *aFnContext, ulnCursor *aCursor);
void ulnCursorMoveFirst(struct ulnFnContext *aFnContext, ulnCursor *aCursor);
void ulnCursorMoveLast(struct ulnFnContext *aFnContext, ulnCursor *aCursor);
void ulnCursorMovePrior(struct ulnFnContext *aFnContext, ulnCursor *aCursor);
void ulnCursorMoveAbsolute(struct ulnFnContext *aFnContext, ulnCursor *aCursor, int64_t aOffset);
void ulnCursorMoveRelative(struct ulnFnContext *aFnContext, ulnCursor *aCursor, int64_t aOffset);
void ulnCursorMoveByBookmark(struct ulnFnContext *aFnContext, ulnCursor *aCursor, int64_t aOffset);

// 0 when the cursor accepts the orientation, else -1 with HY106 or HY111.
int32_t ulnCheckFetchOrientation(struct ulnFnContext *aFnContext, int16_t aOrientation);
