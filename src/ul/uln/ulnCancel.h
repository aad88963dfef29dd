// SQLCancel: abandoning input a statement waits for at execution, or asking the server,
// over a second link, to stop what the statement runs.
//
// Who calls: the API layer (ulnCancel) and the driver's own calls that cancel a
// statement without the API frame (ulnCancelCore).
//
// Invariants:
// - A statement that waits for data at execution is cancelled under the connection's
//   lock, locally: nothing is sent, the statement goes back to the state it had before
//   the call that asked for data, and its bound values stay.
// - Otherwise the cancel runs without the connection's lock, beside the call it may
//   cancel: it opens its own link of the connection's kind with a session of its own
//   (handshake only), sends Cancel with the statement's server id (CancelByCID with its
//   client id while it has none), reads the answer and releases link and session on
//   every path. It reads only the connection's settings and the statement's ids (read
//   atomically) and never touches the connection's own link or protocol context: a
//   failure on the second link is the cancel call's error and leaves the connection as
//   it was (no failover, no close).
// - The cancel context lives on the stack of the cancelling call and never outlives it.
#pragma once

#include <cstdint>

#include "cm/cmi/cmi.h"

struct ulnFnContext;
struct ulnPtContext;
struct ulnStmt;

int16_t ulnCancel(struct ulnStmt *aStmt);
// The remote cancel when the statement waits for no data, else the local abandonment
// (then 0). 0 or -1 with the diagnostic on the call.
int32_t ulnCancelCore(struct ulnFnContext *aFnContext, struct ulnStmt *aStmt);
// Ends the piece-wise input contexts of parameters 1 to the one being processed and
// resets the data-at-execution position and forgets the rows that failed before a stop;
// a parameters-processed location gets 0.
void    ulnCancelNeedDataParam(struct ulnStmt *aStmt);
// Gives up an execution that waits for data at execution (SQLCancel at the stop, a value
// or piece refused there): the row that waited and the rows after it never ran, what the
// statement still holds unsent never goes (its rows never ran either), an open atomic
// array is closed on the server, and the position is reset. The processed count and the
// statuses then tell the rows the server ran. 0, or -1 when ending a message already on
// its way failed.
int32_t ulnCancelGiveUpExecution(struct ulnFnContext *aFnContext, struct ulnStmt *aStmt);

// The three steps of the remote cancel. Initialise sets up the second link and session
// (undone by itself on failure); finalise releases both, each step done even when an
// earlier one failed. 0 or -1.
int32_t ulnInitializeCancelContext(struct ulnFnContext *aFnContext, struct ulnPtContext *aPtContext,
                                   cmiSession *aSession);
int32_t ulnCancelExecute(struct ulnFnContext *aFnContext, struct ulnPtContext *aPtContext, struct ulnStmt *aStmt);
int32_t ulnFinalizeCancelContext(struct ulnFnContext *aFnContext, struct ulnPtContext *aPtContext,
                                 cmiSession *aSession);
