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

// Error rows the builders post (each equals its row's code in the error table).
#define ULN_EI_22008_DATETIME_OVERFLOW  0x5100F004u  // row 4
#define ULN_EI_22003_VALUE_OUT_OF_RANGE 0x5104401Eu  // row 30 "<0%s> value out of range."
#define ULN_EI_HY000_BINDINFO_MISSING   0x51070035u  // row 53
#define ULN_EI_22003_NUMERIC_RANGE      0x51072037u  // row 55
#define ULN_EI_22018_INVALID_CAST       0x51075039u  // row 57
#define ULN_EI_22003_NUMERIC_SCALE      0x5107803Du  // row 61
#define ULN_EI_22003_BIT_VALUE          0x5107B03Fu  // row 63
#define ULN_EI_22003_BINARY_LENGTH      0x5107C040u  // row 64
#define ULN_EI_07006_INTERVAL_INPUT     0x5107D041u  // row 65
#define ULN_EI_22023_NIBBLE_PRECISION   0x51083043u  // row 67
#define ULN_EI_22023_BIT_PRECISION      0x51084044u  // row 68
#define ULN_EI_22007_DATE_FORMAT        0x5109704Eu  // row 78
#define ULN_EI_22018_NUMBER_TEXT        0x5109804Fu  // row 79

// The largest text or byte value a u16 length field carries.
#define ULN_PARAM_U16_VALUE_MAX 65535u
