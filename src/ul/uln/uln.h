// The ODBC driver's core: handles, the call frame, diagnostics and the state machine.
//
// Who calls: the API layer's exported functions (one core function each), the
// embedded-SQL runtime, XA and the connection pool. Every core function runs in one
// frame: it fills a call context on its stack (ulnInitFnContext), enters (ulnEnter:
// handle check, lock, diagnostics cleared, the state table's entry check), works, leaves
// (ulnExit: the state table's exit transition, lock released) and returns the context's
// return code.
//
// Invariants:
// - Environments and connections own one mutex each; statements and descriptors use
//   their connection's. The lock is held from ulnEnter to ulnExit; SQLCancel on a
//   statement that does not wait for data runs without it.
// - A handle's diagnostics live from the call that adds them to the entry of the next
//   call on the handle; the return code follows the SQLSTATE class of the latest record.
// - The state tables and the table of state functions are constant.
//
// The families: ulnObject.h (handle header, call context, function ids, live handles),
// ulnDiag.h (records, errors, the error tables, SQLGetDiagRec/Field),
// ulnStateMachine.h (state tables, the frame and the state functions) and the handle
// records ulnEnv.h, ulnDbc.h, ulnStmt.h, ulnDesc.h with ulnPtContext.h; ulnMeta.h,
// ulnBindInfo.h, ulnBind.h, ulnColumn.h and ulnLob.h hold what descriptor records carry.
#pragma once

#include "ul/uln/ulnBind.h"
#include "ul/uln/ulnColumn.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDesc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnEnv.h"
#include "ul/uln/ulnGetConnectAttr.h"
#include "ul/uln/ulnAllocHandle.h"
#include "ul/uln/ulnObject.h"
#include "ul/uln/ulnOdbc.h"
#include "ul/uln/ulnPtContext.h"
#include "ul/uln/ulnRequestWriters.h"
#include "ul/uln/ulnSetConnectAttr.h"
#include "ul/uln/ulnStateMachine.h"
#include "ul/uln/ulnStmt.h"
