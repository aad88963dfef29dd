// SQLGetData: one column of the current row of the rowset into an unbound application
// buffer, piece by piece when the buffer is too small.
//
// Who calls: the API layer (ulnGetData, the body of SQLGetData); the fetch core and
// SQLSetPos reset the column SQLGetData worked on last (ulnGDInitColumn) before they
// move on.
//
// Invariants:
// - Values come from the row cache. The current row is decoded into the cache's column
//   slots once (the cache remembers which row its slots hold); each call converts only
//   the requested column, and the conversion advances that slot's piece position.
// - A slot's first-piece flag (ulnColumn::mGDState) is 1 before its first piece and once
//   its value was delivered to the end, 2 while pieces are pending. The statement's
//   mGDColumnNumber names the column read last (-1 none): a call for it with the flag 1
//   answers SQL_NO_DATA; going back to another column whose flag is 2 is refused.
// - Only a cut value (01004) keeps a column open; a value delivered whole with another
//   warning (01S07, a fraction cut off) is done.
// - Runs in its own call frame under the connection's lock; a LOB value may be read
//   from the server through the connection's protocol context within the call.
#pragma once

#include <cstdint>

struct ulnFnContext;
struct ulnStmt;

// aBufferLength and *aStrLenOrInd are the 32-bit SQLLEN; aStrLenOrInd serves as both
// the indicator and the octet-length pointer.
int16_t ulnGetData(ulnStmt *aStmt, uint16_t aColumnNumber, int16_t aTargetType, void *aTargetValue,
                   int32_t aBufferLength, int32_t *aStrLenOrInd);

// Puts the column's first-piece flag back to 1 on the current row; 0, or -1 with HY109
// or HY013 on the call.
int32_t ulnGDInitColumn(ulnFnContext *aFnContext, uint16_t aColumnNumber);
