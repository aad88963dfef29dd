// Allocating and freeing handles: SQLAllocHandle, SQLFreeHandle and SQLFreeStmt, and the
// bodies that free one statement or one explicit descriptor (the disconnect uses them).
//
// Who calls: the API layer (one core each), the disconnect, the positioned-update and
// bulk functions (unbind and parameter reset).
//
// Invariants:
// - A statement or descriptor is freed under its connection's lock; the free releases
//   that lock itself, since the handle is gone when the frame would end. A connection is
//   freed under its environment's lock taken first, then its own.
// - A connection holds at most ULN_DBC_MAX_STMT - 1 statements, so one client-id
//   sequence number always stays free.
// - A failed Free request leaves the statement in place and nothing half-written in the
//   connection's write block.
#pragma once

#include <cstdint>

#include "ul/uln/ulnObject.h"
#include "ul/uln/ulnOdbc.h"

struct ulnDbc;
struct ulnDesc;
struct ulnStmt;

#define ULN_FREE_MODE_CLOSE 0
#define ULN_FREE_MODE_DROP  1

int16_t ulnAllocHandle(int16_t aHandleType, void *aInputHandle, void **aOutputHandle);
// As ulnAllocHandle; a new environment then reports ODBC version 3.
int16_t ulnAllocHandleStd(int16_t aHandleType, void *aInputHandle, void **aOutputHandle);
int16_t ulnFreeHandle(int16_t aHandleType, void *aHandle);
int16_t ulnFreeStmt(struct ulnStmt *aStmt, uint16_t aOption);

int32_t ulnFreeStmtClose(ulnFnContext *aFnContext, struct ulnStmt *aStmt);
int32_t ulnFreeStmtUnbind(ulnFnContext *aFnContext, struct ulnStmt *aStmt);
int32_t ulnFreeStmtResetParams(ulnFnContext *aFnContext, struct ulnStmt *aStmt);
int32_t ulnFreeHandleStmtBody(ulnFnContext *aFnContext, struct ulnDbc *aDbc, struct ulnStmt *aStmt, uint8_t aSendFree);
int32_t ulnFreeHandleDescBody(ulnFnContext *aFnContext, struct ulnDbc *aDbc, struct ulnDesc *aDesc);

// Sends the Free request (mode ULN_FREE_MODE_*) for the context's statement and reads its
// reply. A drop on a connection whose PDO_DEFER_PROTOCOLS is above 1 stays in the write
// block and leaves with the connection's next flush. On failure nothing of the request
// stays in the write block.
int32_t ulnFreeHandleStmtSendFreeREQ(ulnFnContext *aFnContext, struct ulnDbc *aDbc, uint8_t aMode);

