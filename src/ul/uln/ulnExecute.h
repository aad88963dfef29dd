// Executing a statement and walking its results: SQLExecute, SQLExecDirect,
// SQLMoreResults, SQLRowCount, SQLNumRows and the execute core the catalog functions,
// SQLParamData and positioned operations run as well.
//
// Who calls: the API layer (the five entries), the connection pool and shard client
// (ulnExecute), subsystem 7 (ulnExecuteCore, ulnExecuteLob), the keyset fetch
// (ulnExecuteCore on the hidden rowset statement), the protocol dispatch
// (ulnCallbackExecuteResult, operation 86) and the error-result callback
// (ulnExecProcessErrorResult, ulnCallbackExecuteResultInternal).
//
// One execution is one exchange: the parameter descriptions when they changed, every
// row's data (rows without data at execution gathered into parameter-list requests), the
// execute requests, the column descriptions of a query and a first fetch are written and
// sent with one flush. Replies append results to the statement's result list in arrival
// order and fill the parameter status array and the result word.
//
// Invariants: runs inside the caller's call frame under the connection's lock. Row
// numbers a reply names are checked against the execution before they address a status.
// Gathered rows always go out as one contiguous run: a row that is ignored or fails
// sends the rows gathered before it first. A statement that returns result sets never
// runs with an array of parameters (the server keeps one cursor per statement); where
// only the prepare's reply tells, the reply is awaited before any row goes. Results are
// read only while the statement holds an execution (S4 to S7).
#pragma once

#include <cstdint>

struct ulnFnContext;
struct ulnPtContext;
struct ulnStmt;
struct ulnResult;

// Statement types of the prepare reply this module reads.
#define ULN_STMT_TYPE_INSERT  0x10002u  // an array of it may run atomically
#define ULN_STMT_TYPE_UPDATE  0x10003u  // searched UPDATE and DELETE: no row is SQL_NO_DATA
#define ULN_STMT_TYPE_DELETE  0x10004u
#define ULN_STMT_TYPE_SELECT  0x40000u
#define ULN_STMT_TYPE_SELECT2 0x40001u

// Execute modes, the last byte of ExecuteV2 and ParamDataInListV2.
#define ULN_EXEC_SINGLE       1
#define ULN_EXEC_ARRAY_ROW    2
#define ULN_EXEC_ARRAY_BEGIN  3
#define ULN_EXEC_ARRAY_END    4
#define ULN_EXEC_ATOMIC_ROW   5
#define ULN_EXEC_ATOMIC_BEGIN 6
#define ULN_EXEC_ATOMIC_END   7

int16_t ulnExecute(ulnStmt *aStmt);
int16_t ulnExecDirect(ulnStmt *aStmt, char *aText, int32_t aLength);
int32_t ulnExecuteCore(ulnFnContext *aFnContext, ulnPtContext *aPtContext);
// Sends LOB values bound by value after the execution; -1 with SQL_NEED_DATA when a
// data-at-execution LOB needs data.
int32_t ulnExecLobPhase(ulnFnContext *aFnContext, ulnPtContext *aPtContext);
int32_t ulnExecuteLob(ulnFnContext *aFnContext, ulnPtContext *aPtContext);
// A LOB bound by value is written after its row was executed, in the same transaction:
// in autocommit mode the row would be committed before its value. SQLExecute and
// SQLExecDirect refuse such an execution with this before anything of it is sent, looking
// at the aParams parameters the execution will send; -1 with the diagnostic.
int32_t ulnExecRefuseLobInAutocommit(ulnFnContext *aFnContext, ulnStmt *aStmt, uint16_t aParams);
// Flushes the execution and reads its replies (ulnFlushAndReadProtocol). When all that
// failed is rows the server refused, on a statement with LOB parameters bound by value,
// the call's code is put back and 0 returned: the LOB phase still writes the values of
// the rows that succeeded and fails the call at its end.
int32_t ulnExecReadReplies(ulnFnContext *aFnContext, ulnPtContext *aPtContext, int64_t aTimeout);
// The parameter rows of an execution have outgrown the IPCDA link's shared block: the
// message written so far goes and its replies are read, as at a stop for data over the
// other links. Rows the server refused fail alone and the execution goes on (the call
// fails at its end); any other failure is the call's, -1.
int32_t ulnExecEndMessageForRows(ulnFnContext *aFnContext, ulnPtContext *aPtContext);
// The fetch that goes with an execution's last request; on an IPCDA link it may end a
// message the execution's rows filled, as they may.
int32_t ulnExecWriteFetch(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt);
int32_t ulnExecuteBeginFetchAsync(ulnFnContext *aFnContext, ulnPtContext *aPtContext);
// The statement's hidden rowset statement, created when it has none; 0 or -1.
int32_t ulnExecEnsureRowsetStmt(ulnFnContext *aFnContext, ulnStmt *aStmt);
// Whether the execution's first fetch goes out with it: the statement makes a result set,
// or it is a query whose prepare is deferred.
bool    ulnExecRequestsFetch(const ulnStmt *aStmt);
// The oldest result becomes current (also after a failure: what arrived stays readable).
void    ulnExecTakeFirstResult(ulnStmt *aStmt);
// The execution stops for data at execution: the call returns SQL_NEED_DATA and the call
// that started the execution is remembered as waiting (SQLParamData only resumes it).
// The call then reads its replies and ends with ulnExecStoppedForData.
void    ulnExecStopForData(ulnFnContext *aFnContext, ulnStmt *aStmt);
// True from a stop for data until the call that stopped has read its replies
// (ulnExecStoppedForData): what they answer must not end the wait for data.
bool    ulnExecIsStoppedForData(const ulnStmt *aStmt);
// A call whose execution stopped for data, once it read the replies to what it sent (or
// left them to a later call): rows the server refused there fail alone and the call
// still asks for data; any other failure ends the execution. While it goes on, the
// records of the rows that failed are kept for the call that ends it.
void    ulnExecStoppedForData(ulnFnContext *aFnContext, ulnStmt *aStmt);
// An execution that ends while a row waits for a value at execution: the processed count
// no longer names that row, which never went to the server, and it and the rows after it
// are SQL_PARAM_UNUSED.
void    ulnExecTakeBackWaitingRow(ulnStmt *aStmt);
// At the end of an execution that stopped for data: the kept records of rows that failed
// before a stop join the call's own, and are forgotten; a call that succeeded after a row
// that touched nothing before a stop answers SQL_NO_DATA.
void    ulnExecTellRowsFailedBefore(ulnFnContext *aFnContext, ulnStmt *aStmt);
// An execution of an atomic array that ends before its end mark went (the driver refused
// a row's value or a piece, SQLCancel at a stop, a call that failed): the statement's
// execution is closed on the server in an exchange of its own, which undoes the rows that
// went and releases what they held; every row of it then says SQL_PARAM_UNUSED but a row
// that failed. Nothing when no atomic array is open there.
void    ulnExecGiveUpAtomicArray(ulnFnContext *aFnContext, ulnStmt *aStmt);
// The same without the exchange, for a statement the server frees, which undoes its open
// array with it: the rows say so. False when no atomic array is open there.
bool    ulnExecForgetAtomicArray(ulnStmt *aStmt);
// Whether an array of two rows or more of aStmt runs as one atomic insert.
bool    ulnExecArrayGoesAtomic(const ulnStmt *aStmt);

// An execution whose rows may run before the application gives it up (ulnExecGiveUp.cpp):
// one with a LOB parameter bound by value (its value goes after its row: a CLOB or BLOB
// whose value comes at execution, or one bound with its value) and a value at execution
// (of any parameter, in any row that runs), in manual-commit mode, on a link that carries
// LOBs. It sets a savepoint of its own in front of its rows, in the same message
// (ulnStmt's mGiveUpSavepoint):
#define ULN_GIVE_UP_SAVEPOINT_NONE    0  // none: nothing ran that a give-up must undo
#define ULN_GIVE_UP_SAVEPOINT_ASKED   1  // written with the execution, not answered yet
#define ULN_GIVE_UP_SAVEPOINT_SET     2  // the server set it
#define ULN_GIVE_UP_SAVEPOINT_REFUSED 3  // the server refused it: the execution goes on without
// Each row of it notes the connection's transaction it ran in: a row stands only while that
// transaction does (ulnExecGiveUp.cpp).
//
// The connection keeps, while such an execution is under way, a journal of what reached the
// server behind its savepoint, in the order the server runs it, judged when each message
// is sent: another statement's rows, LOB writes and executions that may change rows
// (SetPos and bulk operations too; anything but a single query or a transaction text read
// for certain), the savepoints and ends of transaction its texts make (on their success),
// other executions' savepoints. A transaction text the driver cannot read for certain is
// noted as a change whose effect is unread: nothing behind it is taken for undone. A
// give-up rolls back to its savepoint only where nothing of another statement lies behind
// it; otherwise the rows of it that stand stay, and the give-up tells which
// (ulnExecUndoGivenUp).
struct ulnAwaited;
struct ulnDbc;

// aStmt's execution may be given up once rows of it ran: its savepoint is written in front
// of its rows (aParams parameters sent, aRows rows, in the execution's message). 0 or -1.
// Asked only for a statement with a LOB or output parameter bound: no other execution
// pays a call for it.
int32_t ulnExecGiveUpBegin(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt, uint16_t aParams,
                           uint32_t aRows);
// An array without a LOB is judged where its rows first go out ahead of the rest: at its
// first row aRow (0-based) with a value at execution (aAtExec), whose rows before it are
// written now, or where rows before aRow are written ahead of it (aRow refused or left
// out). Its savepoint is then written in front of them if it stops for a value after
// rows of it went. 0 or -1.
int32_t ulnExecGiveUpBeforeRowsGo(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt,
                                  uint16_t aParams, uint32_t aRow, uint32_t aRows, bool aAtExec);
// The requests of a message just sent on aDbc's link, in the order written.
void    ulnExecGiveUpNoteSent(ulnDbc *aDbc, const ulnAwaited *aRequests, uint32_t aCount);
// The server answered a request of aDbc, whichever statement's, with its record aRecord
// that the transaction was rolled back: the rows that ran in it no longer stand, and the
// journal forgets what lay behind the savepoints; the record is kept for the executions
// waiting with rows in that transaction, each told once (ulnExecGiveUpTellLost). aRow:
// the 1-based row of aStmt's execution the record names (0: none), after which the server
// went on in the next transaction.
void    ulnExecGiveUpServerRolledBack(ulnDbc *aDbc, const struct ulnErrorMgr *aRecord, ulnStmt *aStmt,
                                      uint32_t aRow);
// A call of aStmt's execution (aStarts: the one that starts it, before its give-up is
// judged) is about to send rows: an execution that notes no rows sends them all with this
// call, in the connection's transaction now.
void    ulnExecGiveUpRowsGo(ulnStmt *aStmt, bool aStarts);
// Row aRowIndex (0-based) of aStmt's execution went to the server, or its result came: it
// ran in the connection's transaction now.
void    ulnExecGiveUpRowRan(ulnStmt *aStmt, uint32_t aRowIndex);
// At the start of the next SQLPutData or SQLParamData of aStmt's waiting execution: where
// rows of it ran in a transaction that has ended since, nothing more of it may go into the
// next one. The call fails with the server's record of that end (or the driver's, where
// the end was not the server's), each row that ran says SQL_PARAM_ERROR and the rest
// SQL_PARAM_UNUSED, and true is returned; the execution is then given up as after any
// failure, with nothing of it left to undo. False where its rows' transaction stands.
bool    ulnExecGiveUpTellLost(ulnFnContext *aFnContext, ulnStmt *aStmt);
// Whether rows of aStmt's waiting execution ran in a transaction that has ended since.
bool    ulnExecGiveUpLost(ulnStmt *aStmt);
// The server answered the statement's give-up savepoint: set.
void    ulnExecGiveUpSavepointSet(ulnStmt *aStmt);
// The server refused a SetSavepoint of aStmt's: true when it was the give-up savepoint,
// whose refusal is no failure of the execution (it goes on without).
bool    ulnExecGiveUpSavepointRefused(ulnStmt *aStmt);
// A transaction statement ran on the server: aTran (ulnPrepTextTran) naming the
// savepoint of key aName (ulnPrepSavepointKey), from a statement's text (its mTextTran)
// or the connection's savepoint calls.
void    ulnExecGiveUpTranRan(ulnDbc *aDbc, uint8_t aTran, uint64_t aName);
// Whether a rollback to the savepoint of key aName (ulnPrepSavepointKey) now leaves every
// execution waiting for data at execution on aDbc whole: the journal places that
// savepoint after everything each of them sent, and nothing after it may have set,
// released or rolled back to savepoints the driver cannot tell. False where the journal
// cannot place it (set before any of them began, lost for want of memory) or a waiting
// execution is not journaled (one that sets no give-up savepoint, whose rows may stand
// anywhere).
bool    ulnExecGiveUpRollbackToSparesWaiting(ulnDbc *aDbc, uint64_t aName);
// The execution's LOB phase begins; a row of it the server or the driver refused, which
// did not run (it counts as processed); a row that did not run or was undone; the
// execution ended without a give-up (its rows stand as they are).
void    ulnExecGiveUpLobPhaseBegins(ulnStmt *aStmt);
void    ulnExecGiveUpRowFailed(ulnStmt *aStmt, uint32_t aRowIndex);
void    ulnExecGiveUpRowNotRun(ulnStmt *aStmt, uint32_t aRowIndex);
void    ulnExecGiveUpFinished(ulnStmt *aStmt);
// The execution is over, and no give-up follows: every row went with all of its values,
// or the call that ends it (aFnContext's) failed. A row that ran in a transaction that has
// ended since (the server rolled it back while this call's requests ran) says
// SQL_PARAM_ERROR and leaves the total of affected rows; the others stand as their
// statuses say, but for a row the server ran after the one it rolled back whose LOB the
// failed call never wrote: SQL_PARAM_ERROR, with a record that it stays without it.
void    ulnExecGiveUpCompleted(ulnFnContext *aFnContext, ulnStmt *aStmt);
// An execution the application gave up (SQLCancel at a stop for data, a value or piece
// refused there, the statement freed) leaves nothing of its own in the transaction: where
// rows of it ran and nothing of another statement lies behind its savepoint, the
// connection rolls back to it in an exchange of its own, and every row but a failed one
// says SQL_PARAM_UNUSED. Otherwise the rows of it that stand stay: a row whose values did
// not all go whole says SQL_PARAM_ERROR, a row that no longer stands (a rollback of the
// application's undid it) SQL_PARAM_UNUSED; with aTell the call says which rows stay and
// why (01000, and a record for each row not whole); without (a statement being freed has
// nothing left to tell it on) the connection's next commit rolls the transaction back
// instead and fails (ulnExecGiveUpRefuseCommit). A failed exchange leaves its records on
// the call. Nothing is sent when no savepoint was set.
void    ulnExecUndoGivenUp(ulnFnContext *aFnContext, ulnStmt *aStmt, bool aTell);
// Whether a commit of aDbc's transaction would store rows of an execution given up without
// a call to tell so (a statement freed at a stop that could not be undone).
bool    ulnExecGiveUpHasUntold(ulnDbc *aDbc);
// Such a commit does not happen: aStmt's text COMMIT (or a text the driver cannot read for
// certain that may be one, ulnPrepTranMayCommit), the connection's SQLEndTran, the
// switch to autocommit roll the transaction back instead, in an exchange of their own
// (aPtContext: the call's context already open, or null for one of its own), and the call
// fails with 25S03 saying why. 0 when the transaction was rolled back, -1 when the
// rollback failed (its records on the call).
int32_t ulnExecGiveUpRefuseCommit(ulnFnContext *aFnContext, ulnDbc *aDbc, ulnPtContext *aPtContext);
// The connection's transaction ended (a commit, a rollback, a new session) or aStmt is
// freed; the connection goes.
void    ulnExecGiveUpTransactionEnded(ulnDbc *aDbc);
void    ulnExecGiveUpForgetStatement(ulnDbc *aDbc, ulnStmt *aStmt);
void    ulnExecGiveUpRelease(ulnDbc *aDbc);
// Whether the statement's current execution is an atomic array.
bool    ulnExecIsAtomicArray(const ulnStmt *aStmt);
// Rows of a failed, given-up or undone execution no longer stand: every row but the
// failed ones says SQL_PARAM_UNUSED, the total affected goes to 0.
void    ulnExecMarkRowsUndone(ulnStmt *aStmt);

int16_t ulnMoreResults(ulnStmt *aStmt);
int32_t ulnMoreResultsCore(ulnFnContext *aFnContext, ulnPtContext *aPtContext);
int16_t ulnRowCount(ulnStmt *aStmt, int32_t *aCount);
int16_t ulnNumRows(ulnStmt *aStmt, int32_t *aCount);

// A spent result from the free list, or a new one; reset (no kind, affected -1, 0 rows).
// Null when the statement's memory is exhausted.
ulnResult *ulnStmtTakeResult(ulnStmt *aStmt);
// What one parameter row's affected-row count means for its status, the result word,
// the total and the call's return code.
void ulnExecApplyRowOutcome(ulnFnContext *aFnContext, ulnStmt *aStmt, uint32_t aRow, int64_t aAffected);
// Why parameter rows of an execution got no answer of their own.
typedef enum ulnExecRowOutcome {
    ULN_EXEC_ROW_UNUSED,   // the server stopped at an earlier row's error and did not run them
    ULN_EXEC_ROW_FAILED,   // the server refused the request that carried them as a whole
    ULN_EXEC_ROW_UNKNOWN,  // the reply was lost or refused before their answer
} ulnExecRowOutcome;
// Rows aFirst to aLast (1-based) of the execution got no answer: their status (and the
// result word) says so, in place of the success set when they were sent.
void ulnExecMarkRowsUnanswered(ulnStmt *aStmt, uint32_t aFirst, uint32_t aLast, ulnExecRowOutcome aOutcome);

int32_t ulnSFID_39_40(ulnFnContext *aFnContext, int16_t aPreparedState);
