// The LOB locator functions behind the library's SQLGetLobLength, SQLGetLob, SQLPutLob,
// SQLFreeLob and SQLTrimLob: each a core in the driver's call frame on a statement handle,
// returning the call's SQLRETURN.
//
// Who calls: the exported functions (src/ul/ulc) and the embedded-SQL runtime. Locator
// types are SQL_C_BLOB_LOCATOR and SQL_C_CLOB_LOCATOR; buffers are SQL_C_BINARY,
// SQL_C_CHAR or SQL_C_WCHAR. SQLGetLob writes no terminator and returns SQL_SUCCESS when
// the buffer fills (the size read tells what was placed; a multi-byte character may be
// cut). SQLPutLob's length to replace never reaches the server. A LobFree that a TCP or
// UNIX connection refuses surfaces on the connection's next flushing call; on IPC it is
// answered within SQLFreeLob.
#pragma once

#include <cstdint>

struct ulnStmt;

int16_t ulnGetLobLength(ulnStmt *aStmt, uint64_t aLocator, int16_t aLocatorType, uint32_t *aLength);
int16_t ulnGetLob(ulnStmt *aStmt, int16_t aLocatorType, uint64_t aLocator, uint32_t aOffset, uint32_t aSize,
                  int16_t aTargetType, void *aBuffer, uint32_t aBufferSize, uint32_t *aSizeRead);
int16_t ulnPutLob(ulnStmt *aStmt, int16_t aLocatorType, uint64_t aLocator, uint32_t aOffset, uint32_t aReplacedLength,
                  int16_t aSourceType, void *aData, uint32_t aDataLength);
int16_t ulnFreeLob(ulnStmt *aStmt, uint64_t aLocator);
int16_t ulnTrimLob(ulnStmt *aStmt, int16_t aLocatorType, uint64_t aLocator, uint32_t aOffset);
