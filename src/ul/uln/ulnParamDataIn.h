// Parameter value builders: one application value of a bound input parameter, in one
// row, turned into the server's encoding at the end of the statement's work chunk.
//
// Who calls: the parameter row processors, through the builder the bind information chose
// for the pair (APD application type, IPD server type): gUlnParamDataInBuildAnyFuncArray
// (ulnBindInfo.h), indexed by block 3 of ulnBindInfoMap.
//
// Invariants:
// - A builder appends exactly one encoded value (mChunk.mUsed grows by its size) and
//   returns 0, or appends nothing and returns -1. Every check runs before the first byte
//   is written. On -1 a diagnostic with the row (row index + 1) and the parameter number
//   has been posted, except for: no connection behind the call context (return code
//   SQL_INVALID_HANDLE), the data-at-execution and default indicators (-2, -5, below
//   -99, which the row processors never hand over) and a failed character-set
//   conversion (the converter posts its own).
// - The work chunk grows when a value does not fit (the bytes already in it are kept), so
//   no value overruns it whatever the sizing of the caller.
// - Converted text stays in the caller's ulnCharSet record until the caller finalises it
//   after the row. Builders keep no state; they run under the connection's lock.
// - Every integer of an encoding is big-endian. A NULL value (null address or indicator
//   SQL_NULL_DATA) appends the null form of the type sent.
#pragma once

#include "ul/uln/ulnBindInfo.h"
#include "ul/uln/ulnOdbc.h"

#include <cstdint>

struct ulnStmt;
// Room for aSize more bytes at the end of the statement's work chunk (which grows, keeping
// what it holds); null when memory runs out (the caller posts HY001).
uint8_t *ulnStmtChunkReserve(struct ulnStmt *aStmt, uint64_t aSize);

// The largest text or byte value a u16 length field carries.
#define ULN_PARAM_U16_VALUE_MAX 65535u
