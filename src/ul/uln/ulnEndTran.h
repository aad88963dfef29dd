// Ending transactions and working with savepoints.
//
// Who calls: the API layer (SQLEndTran, SQLTransact: ulnEndTran), the shard client when
// it replays a deferred end of transaction on a node (ulnEndTran on a connection), and
// the driver's own users of savepoints (ulnSetSavepoint, ulnRollbackToSavepoint).
//
// Each operation is one request and one reply on the connection's protocol context:
// Transaction, SetSavepoint or RollbackToSavepoint; their replies carry nothing.
//
// Invariants:
// - ulnEndTran on an environment holds the environment's lock for its whole loop and
//   takes each connection's lock in turn through that connection's own frame; it adds
//   no record to the environment, each connection keeps its own.
// - While a statement of the connection waits for data at execution or still executes
//   (ulnDbcHasBusyStmt: states S8 to S12, the cells of the statements' SQLEndTran row that
//   carry HY010), the end is refused with HY010 before anything is sent, under autocommit
//   too; on an environment that connection fails and the others are still ended.
//   Switching autocommit (which commits) is refused the same way.
// - Under autocommit (on, or not yet known) nothing is sent.
// - A commit while the transaction holds rows of an execution given up without a call to
//   tell so (a statement freed at a stop, ulnExecUndoGivenUp) rolls back instead and fails
//   with 25S03 (ulnExecGiveUpRefuseCommit). Every end read in full, and each savepoint
//   operation, is noted for the give-ups of executions still under way.
// - A commit or rollback whose reply was read in full drops every statement's LOB cache:
//   LOB values of the ended transaction are no longer valid.
// - The savepoint operations run outside the state machine and take no lock: their
//   callers serialise them with other calls on the connection. Earlier records of the
//   connection stay. The name goes to the server byte for byte.
#pragma once

#include <cstdint>

struct ulnDbc;
struct ulnFnContext;
struct ulnPtContext;

// Completion types after mapping: 0 commit, 1 rollback, 2 anything else (invalid).
#define ULN_TRANSACT_COMMIT   0
#define ULN_TRANSACT_ROLLBACK 1
#define ULN_TRANSACT_INVALID  2

// The application's completion type (0 SQL_COMMIT, 1 SQL_ROLLBACK) mapped.
uint16_t ulnEndTranMapCompletionType(uint16_t aCompletionType);

// Handle type 1 (environment) or 2 (connection); any other type: SQL_ERROR, no record.
int16_t ulnEndTran(int16_t aHandleType, void *aHandle, int16_t aCompletionType);
// One connection, with its own call frame; aMappedType as ulnEndTranMapCompletionType.
int16_t ulnEndTranDbc(struct ulnDbc *aDbc, uint16_t aMappedType);

// 0 on success, otherwise the call's return code (the records are on the connection).
int32_t ulnSetSavepoint(struct ulnDbc *aDbc, const char *aName, uint32_t aNameLength);
int32_t ulnRollbackToSavepoint(struct ulnDbc *aDbc, const char *aName, uint32_t aNameLength);

// One request of the transaction family on the connection's protocol context: aWrite
// writes it, the block is sent, the connection's deferred shard calls run, the reply is
// read; a reply read in full with aEndsTransaction drops every statement's LOB cache. The
// context is finalised on every path. 0 or -1 with the diagnostics on the call.
typedef int32_t (*ulnEndTranWrite)(struct ulnFnContext *aFnContext, struct ulnPtContext *aPtContext,
                                   const void *aRequest);
int32_t ulnEndTranExchange(struct ulnFnContext *aFnContext, struct ulnDbc *aDbc, ulnEndTranWrite aWrite,
                           const void *aRequest, bool aEndsTransaction);

// Bytes before the 16-bit zero of a 16-bit text; 0 for a null pointer.
uint32_t getWcharLength(const uint16_t *aText);
