// Data at execution: SQLPutData and SQLParamData.
//
// Who calls: the API layer (the two entries). An execution that meets a parameter bound
// for data at execution stops with SQL_NEED_DATA and records the call that stopped as
// the statement's pending function; SQLParamData names the parameter (its token is the
// bound value pointer), SQLPutData hands its value over, and the next SQLParamData sends
// it and runs the execution on. A positioned call (SQLSetPos, SQLBulkOperations) whose
// generated statement stops for data runs on the hidden rowset statement: both calls are
// redirected there, their diagnostics move back to the application's statement, and the
// last SQLParamData finishes the positioned call (ulnPositionedRunFinish).
//
// Paths of a value, by the parameter's two records:
// - LOB (server type BLOB or CLOB, application type not a locator): each piece is
//   appended at once to the LOB the execution's LOB phase opened.
// - Fixed (a value taken whole): the piece is copied into the parameter's piece-wise
//   data context; a second piece is HY019.
// - Variable (CHAR, WCHAR, BINARY, BIT): pieces are gathered up to
//   ULN_PD_CONTEXT_ALLOC_SIZE bytes (ulnPDContext.h).
// SQL_NULL_DATA sends NULL on the fixed and variable paths and never reads the data
// pointer; on the LOB path it writes nothing, so the row keeps the NULL its execution
// left in it (an empty piece writes an empty value). Either way no piece
// may follow it: SQLPutData answers HY020 and changes nothing (ulnSFID_47), as it answers
// HY011 for a SQL_NULL_DATA after a piece. A length below 0 other than SQL_NULL_DATA,
// SQL_NTS and SQL_DEFAULT_PARAM is HY090 on every path.
//
// Invariants: runs in the call frame under the connection's lock. The statement's
// mProcessingParamNumber names the parameter asked for; a context in
// ULN_PD_ST_ACCUMULATING holds the value put so far.
#pragma once

#include <cstdint>

struct ulnFnContext;
struct ulnStmt;

int16_t ulnPutData(ulnStmt *aStmt, void *aData, int32_t aLength);
int16_t ulnParamData(ulnStmt *aStmt, void **aToken);

int32_t ulnPutDataCore(ulnFnContext *aFnContext, ulnStmt *aStmt, void *aData, int32_t aLength);
int32_t ulnParamDataCore(ulnFnContext *aFnContext, ulnStmt *aStmt, void **aToken);
// The token of the current parameter into *aToken (not written when aToken is null).
int32_t ulnParamDataReturnUserMarker(ulnFnContext *aFnContext, void **aToken);
