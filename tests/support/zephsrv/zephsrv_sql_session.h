// The SQL mode's session and statement state, shared server state, and the handlers of
// the operations (one per table row of zephsrv_sql_tables.cpp). Test support only.
//
// Ownership: SqlShared belongs to the ZephSqlServer and outlives every connection thread.
// A SqlSession lives on its connection's thread and owns its SQLite handle and
// statements. Locks: SqlShared::mMutex guards the registry (statement and client ids to
// sessions), the fault counters and the fault list; a session is registered while its
// handle is open, so a cancel from another connection reaches a live handle. mCancel is
// the only session field another thread writes.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "support/zeph_test_support.h"
#include "support/zephsrv/zephsrv_sql.h"
#include "support/zephsrv/zephsrv_sql_codec.h"
#include "support/zephsrv/zephsrv_sql_log.h"
#include "support/zephsrv/zephsrv_sql_tables.h"
#include "support/zephsrv/zephsrv_sql_xa.h"

namespace zeph::test::sql {

// Full server error codes the session answers with (number in bits 12-31, action 1).
constexpr uint32_t kErrConstraint   = 0x11058000;  // 23000
constexpr uint32_t kErrSyntax       = 0x31001000;  // 42000
constexpr uint32_t kErrNoTable      = 0x31031000;  // 42S02
constexpr uint32_t kErrNoColumn     = 0x31012000;  // 42S22
constexpr uint32_t kErrTableExists  = 0x31022000;  // 42S01
constexpr uint32_t kErrIndexExists  = 0x3104C000;  // 42S11
constexpr uint32_t kErrNoIndex      = 0x31014000;  // 42S12
constexpr uint32_t kErrColumnExists = 0x31023000;  // 42S21
constexpr uint32_t kErrInterrupted  = 0x0106A000;  // HY008
constexpr uint32_t kErrOutOfRange   = 0x21010000;  // 22003
constexpr uint32_t kErrBadDate      = 0x21022000;  // 22008
constexpr uint32_t kErrCursorState  = 0x31166000;  // 24000
constexpr uint32_t kErrLogin        = 0x4102D000;  // 28000
// An execution that brings no value for one of its statement's markers. The driver's map
// has no row for ODBC 3's 07002; this is the row of its older name for the same fault.
constexpr uint32_t kErrParamMissing = 0x3113D000;  // 07001
constexpr uint32_t kErrRolledBack   = 0x11041000;  // 25S03: the transaction was rolled back
constexpr uint32_t kErrGeneral      = 0x31FFE000;  // outside the driver's map: HY000
constexpr uint32_t kErrProtocol     = 0x31FFD000;  // a request this server cannot read

// What a change is refused with while another statement's atomic array is open.
constexpr const char kAnotherAtomicOpen[] = "another statement's atomic array is open";

// Set on every handle to the database: the file is thrown away (or kept only as a
// convenience), so a commit need not wait for the disk. With the WAL journal a process
// that dies loses nothing committed; only a crash of the machine could.
constexpr const char *kSqlSessionPragmas = "PRAGMA synchronous=OFF;";

struct SqlError {
    uint32_t    mCode = 0;
    std::string mMessage;
};

struct SqlShared {
    SqlServerConfig mConfig;
    std::unique_ptr<TempDir> mDir;  // holds a temporary database file; null for a kept one
    std::string     mDatabase;
    std::atomic<bool> mStopping{false};
    std::atomic<uint32_t> mSleeping{0};  // SLEEP calls waiting now, over every session
    std::atomic<bool>     mStalled{false};     // ZephSqlServer::stall
    std::atomic<uint32_t> mStalledNow{0};      // requests read and held by the stall
    std::atomic<uint32_t> mInlineResults{0};  // see ZephSqlServer::inlineResults

    std::mutex mMutex;
    uint32_t   mNextStatementId = 1;
    uint32_t   mNextSessionId   = 1;
    std::map<uint32_t, class SqlSession *> mByStatement;  // server statement id -> session
    std::map<uint32_t, uint32_t>           mByClientId;   // client id -> server statement id
    std::map<uint8_t, uint32_t>            mOpCounts;     // requests seen per operation
    // Request messages seen per message number, for the numbers a fault rule names.
    std::map<uint32_t, uint32_t>           mMessageCounts;
    std::vector<std::string>               mFaults;
    SqlLog                                 mSessionLog;  // see ZephSqlServer::sessionLog
    SqlLog                                 mMessageLog;  // see ZephSqlServer::messageLog
    // Sessions by id while logged in; their mProperties are written under mMutex too, so
    // ZephSqlServer::sessions can read them from another thread.
    std::map<uint32_t, class SqlSession *> mSessions;
    SqlXaRegistry                          mXa;  // the XA branches, under their own mutex

    void fault(const std::string &aText);
    void logSession(uint32_t aMessage, const std::string &aText);
};

// One value of a parameter or a result row.
// The kind of a parameter slot no value came for (SQLite's kinds start at 1).
constexpr int kValueAbsent = 0;

struct SqlValue {
    int         mKind = SQLITE_NULL;  // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB, SQLITE_NULL, kValueAbsent
    bool        mDate = false;        // made by TO_DATE: an expression of it is a DATE
    int64_t     mInt  = 0;
    double      mReal = 0;
    std::string mBytes;
};

// A parameter slot no value came for.
inline const SqlValue kNoValue = [] {
    SqlValue sValue;
    sValue.mKind = kValueAbsent;
    return sValue;
}();

struct SqlColumn {
    SqlColumnInfo     mInfo;
    const SqlTypeRow *mType = nullptr;
    bool              mFromValue = false;  // an expression: typed by its first value
};

// A result set after the first of a text of several queries ("SELECT ...; SELECT ..."),
// materialised by the execution and opened when the client asks for it by number.
struct SqlResultSet {
    std::vector<SqlColumn>             mColumns;
    std::vector<std::vector<SqlValue>> mRows;
};

// A row the update hook reported inserted or updated while a statement with LOB
// parameters ran.
struct SqlChangedRow {
    std::string mSchema, mTable;
    int64_t     mRowid = 0;
    auto        operator<=>(const SqlChangedRow &) const = default;
};
// A LOB value the session handed out a locator for (zephsrv_sql_lob.cpp).
struct SqlLob {
    bool        mClob = false;
    // A fetched value, or one whose statement put its marker in no row; a write locator's
    // value is in its rows, and is read into it when asked for.
    std::string mBytes;
    // A LOB parameter's locator: how many rows its statement put its marker in, which it
    // writes to (the handle's transaction notes where each is now); 0 for a fetched value.
    size_t      mRows = 0;
    uint32_t    mOwner = 0;              // the statement that made it
    bool        mPutting = false;        // between LobPutBegin and LobPutEnd
    std::string mPut;                    // the data being written, placed at mPutOffset by LobPutEnd
    uint64_t    mPutOffset = 0;
    // A LOB parameter's locator writes only in the transaction that made it (mTransaction,
    // SqlTransactionState::mTransaction then).
    uint64_t    mTransaction = 0;
};

// What a session keeps of the transaction it works in. It belongs to that transaction,
// not to the session: the rows a locator writes to and the savepoints before statements
// are in the transaction's handle, so an XA branch takes this along when the session
// leaves it, and the session works on its own transaction's again.
struct SqlTransactionState {
    std::map<uint64_t, SqlLob> mLobs;  // open locators
    // The transactions the state has seen end (a count), and of those that ended with
    // write locators made in them, whether they were rolled back: what a write through a
    // locator of an ended transaction is refused with.
    uint64_t                 mTransaction = 0;
    std::map<uint64_t, bool> mEndedRolledBack;
    // Whether locators of the current transaction noted rows to write to: when it ends,
    // how it ended is remembered and the notes go (sqlLobNoteEnd).
    bool mLobRowsNoted = false;
    // The places of the handle, by number, with their tables' schemas: each place's
    // temporary triggers follow the rows of a table for the locators (zephsrv_sql_lob.cpp).
    // They are the handle's, as the triggers are, and go where it goes.
    std::map<uint64_t, std::string> mLobPlaces;
    // Savepoints set before statements; the newest is the count (a count no mark has after
    // a savepoint or transaction control, which are not marked).
    uint64_t mStatementMarks = 0;
    // Whether the newest of them is the innermost savepoint, so that the next statement's
    // mark may release it without taking a later savepoint along.
    bool     mStatementMarkInnermost = false;
};

struct SqlStatement {
    uint32_t      mId = 0;
    uint32_t      mClientId = 0;
    sqlite3_stmt *mStmt = nullptr;
    uint32_t      mType = 0;
    uint16_t      mParamCount = 0;
    uint8_t       mPrepareMode = 0;
    std::vector<SqlParamInfo> mParams;  // as ParamInfoSetList gave them
    std::vector<SqlValue>     mPending;  // values ParamDataIn sent one by one for the next execution

    // The materialised result of the latest execution.
    std::vector<SqlColumn>             mColumns;
    std::vector<std::vector<SqlValue>> mRows;
    bool   mCursorOpen = false;
    bool   mSimple = false;      // marked a simple query at its prepare (IPCDA)
    bool   mRowsInline = false;  // the latest execution's rows went inline: no fetch reads them
    bool   mBegun = false;  // the fetch-begin reply went out
    bool   mEnded = false;  // the fetch-end reply went out
    size_t mNextRow = 0;

    // Further queries of the text, each a result set of its own (zephsrv_sql_results.cpp).
    std::vector<sqlite3_stmt *> mMoreStmts;
    std::vector<SqlResultSet>   mMoreResults;  // result sets 1.. of the latest execution
    uint16_t                    mResultSet = 0;  // the result set mColumns and mRows hold

    // Locators of the LOB parameters bound by value, from the latest execution.
    std::vector<SqlLobOut> mLobOut;

    // A procedure call (zephsrv_sql_proc.cpp): what it calls, and the output parameters of
    // its latest execution in the row format, sent as ParamDataOutList.
    std::shared_ptr<const struct SqlProcCall> mCall;
    std::string                               mOutRow;

    // An atomic array in progress: its savepoint and whether a row failed.
    bool mAtomic = false;
    bool mAtomicFailed = false;
    SqlError mAtomicError;        // a failure no reply has named yet, told at the array's end
    uint32_t mAtomicErrorRow = 0;

    ~SqlStatement();
};

class SqlSession {
public:
    SqlSession(SqlShared &aShared, std::function<bool()> aStopping);
    ~SqlSession();

    SqlShared            &mShared;
    std::function<bool()> mStopping;
    uint32_t              mId = 0;  // 0 until ConnectEx
    sqlite3              *mDb = nullptr;
    std::atomic<bool>     mCancel{false};
    std::atomic<bool>     mDrop{false};  // ZephSqlServer::dropSession: leave at the next wait
    std::map<uint16_t, std::string> mProperties;  // answers as text
    bool     mAutoCommit = true;      // the connection's property; what it means is autoCommits()
    bool     mLeaving = false;        // Disconnect was answered
    uint32_t mMessageNo = 0;          // request messages read on this connection
    uint32_t mPreparedInMessage = 0;  // the statement a later id 0 in this message means
    std::map<uint32_t, std::unique_ptr<SqlStatement>> mStatements;
    std::vector<std::string> mMessages;  // server messages SEND_MESSAGE queued for the reply
    std::string mUser;                   // the login's user, owner of every user table
    SqlTransactionState mTx;             // of the transaction it works in now
    uint64_t mNextLocator = 1;
    const SqlFaultRule *mFault = nullptr;  // the rule applied to the request being handled
    // Rows the update hook reported while a statement with LOB parameters ran (inserted or
    // updated), and the handle's count of changes before the run plus every change the hook
    // reported since.
    bool mHooking = false;
    std::vector<SqlChangedRow> mHooked;
    int64_t mChangesReported = 0;
    // Set by the rollback hook when the handle rolls a transaction back; cleared before each
    // request (sqlLobWatch).
    bool mRolledBack = false;
    // The XA branch this session works in (its key; empty when none), and the session's own
    // handle and transaction state, kept while mDb and mTx are the branch's.
    std::string mXaBranch;
    sqlite3    *mOwnDb = nullptr;
    SqlTransactionState mOwnTx;
    // Set on the session that holds an XA branch's handle while another session works in
    // the branch: the handle's update hook and SQL functions (registered for the holder
    // when it opened the handle) serve that session, whose statements run on it.
    SqlSession *mWorker = nullptr;
    // Set while the rows of an array after its first run: an array is one statement, with
    // one mark before its first row (a savepoint per row would make every page a later row
    // writes walk them all).
    bool        mArrayMarked = false;
    // The client's link kind (CMN_LINK_IMPL_*): IPC answers three requests more, IPCDA
    // lays some fields out its own way.
    int32_t     mLinkImpl = CMN_LINK_IMPL_TCP;
    // The most bytes the answers of a message may take on the link (IPCDA's one reply
    // buffer); 0 no limit. An answer past it is replaced by its refusal (sqlReplyRefusal).
    size_t      mReplyRoom = 0;
    SrvWire    *mWire = nullptr;  // the connection's, for what a reply leaves beside it

    // The statement a request names, with id 0 meaning the one prepared earlier in the
    // message; null with an ErrorResult written when there is none.
    SqlStatement *statementFor(const SqlRequest &aRequest, SqlReplyWriter &aOut);
    void          dropStatement(uint32_t aId);
    void          close();  // rolls back, forgets statements, closes the handle
    // Whether the session has waited longer than its IDLE_TIMEOUT since aLastActive.
    bool          idleExpired(std::chrono::steady_clock::time_point aLastActive) const;
    // Whether a statement other than aStatement (any, when null) has an atomic array open
    // (its savepoint set, its end not yet come).
    bool          atomicOpenBesides(const SqlStatement *aStatement) const;
    // Whether each statement commits by itself: autocommit on, outside an XA branch. A
    // branch's work is one transaction whatever the connection's autocommit says; only
    // the branch's end (XA end, then prepare, commit or rollback) ends it.
    bool          autoCommits() const { return mAutoCommit && mXaBranch.empty(); }
    // The session the callbacks of this session's handle serve: the one working on it.
    SqlSession   &worker() { return mWorker != nullptr ? *mWorker : *this; }
};

void sqlFail(SqlReplyWriter &aOut, uint8_t aOp, uint32_t aIndex, const SqlError &aError);
// The refusal of an answer the link's one reply cannot hold (a description of many
// columns, a long row on IPCDA): the statement gets it as its error, and the session goes on.
SqlError sqlReplyRefusal(const SrvWire &aWire);

// Fetch faults and the message log (zephsrv_sql_fetch.cpp).
// The RowError rule for row aRow (1-based) of a result set; null when none.
const SqlFaultRule *sqlRowFault(const SqlShared &aShared, uint64_t aRow);
// One request's entry in a message's log line.
std::string sqlMessageLogEntry(const SqlRequest &aRequest);
void        sqlLogMessage(SqlShared &aShared, const std::string &aLine);

// Serves one connection until the client leaves or the server stops.
void sqlServeConnection(SqlShared &aShared, SrvWire &aWire, const std::function<bool()> &aStopping);

// Operation handlers.
void sqlHandleHandshake(SqlSession &, const SqlRequest &, SqlReplyWriter &);
void sqlHandleConnectEx(SqlSession &, const SqlRequest &, SqlReplyWriter &);
void sqlHandleDisconnect(SqlSession &, const SqlRequest &, SqlReplyWriter &);
void sqlHandlePropertyGet(SqlSession &, const SqlRequest &, SqlReplyWriter &);
void sqlHandlePropertySetV2(SqlSession &, const SqlRequest &, SqlReplyWriter &);
void sqlHandlePrepare(SqlSession &, const SqlRequest &, SqlReplyWriter &);
void sqlHandleColumnInfoGet(SqlSession &, const SqlRequest &, SqlReplyWriter &);
void sqlHandleParamInfoGet(SqlSession &, const SqlRequest &, SqlReplyWriter &);
void sqlHandleParamInfoSetList(SqlSession &, const SqlRequest &, SqlReplyWriter &);
void sqlHandleParamDataInListV2(SqlSession &, const SqlRequest &, SqlReplyWriter &);
void sqlHandleExecuteV2(SqlSession &, const SqlRequest &, SqlReplyWriter &);
void sqlHandleParamDataIn(SqlSession &, const SqlRequest &, SqlReplyWriter &);
void sqlHandleLobFree(SqlSession &, const SqlRequest &, SqlReplyWriter &);
void sqlHandleFetchV2(SqlSession &, const SqlRequest &, SqlReplyWriter &);
void sqlHandleFree(SqlSession &, const SqlRequest &, SqlReplyWriter &);
void sqlHandleCancel(SqlSession &, const SqlRequest &, SqlReplyWriter &);
void sqlHandleTransaction(SqlSession &, const SqlRequest &, SqlReplyWriter &);
void sqlHandleSavepoint(SqlSession &, const SqlRequest &, SqlReplyWriter &);
void sqlHandlePlanGet(SqlSession &, const SqlRequest &, SqlReplyWriter &);  // zephsrv_sql_plan.cpp
// LOB operations (zephsrv_sql_lob.cpp).
void sqlHandleLobGetSize(SqlSession &, const SqlRequest &, SqlReplyWriter &);
void sqlHandleLobGet(SqlSession &, const SqlRequest &, SqlReplyWriter &);
void sqlHandleLobPutBegin(SqlSession &, const SqlRequest &, SqlReplyWriter &);
void sqlHandleLobPut(SqlSession &, const SqlRequest &, SqlReplyWriter &);
void sqlHandleLobPutEnd(SqlSession &, const SqlRequest &, SqlReplyWriter &);
void sqlHandleLobTrim(SqlSession &, const SqlRequest &, SqlReplyWriter &);
// What a request may end, taken before it runs: the handle it starts on and whether the
// session works in a transaction of its own making there (manual commit, or an XA branch).
struct SqlLobWatch {
    sqlite3 *mDb = nullptr;
    bool     mInTransaction = false;
};
SqlLobWatch sqlLobWatch(SqlSession &aSession);
// After a request that may have ended the transaction: when it did, its write locators
// are dead, the state remembers whether it was rolled back, and the notes of where their
// rows are go, at once.
void        sqlLobNoteEnd(SqlSession &aSession, const SqlLobWatch &aBefore);

// LOB values (zephsrv_sql_lob.cpp).
// A new locator for a value of the session, owned by statement aOwner.
uint64_t sqlLobCreate(SqlSession &aSession, bool aClob, std::string aBytes, uint32_t aOwner);
// Locators end: every one of the session (a transaction ended), or those of one statement.
void     sqlLobEndAll(SqlSession &aSession);
void     sqlLobEndOwned(SqlSession &aSession, uint32_t aOwner);
// A fetched LOB value in the row format: locator, length, inline flag, inline bytes.
std::string sqlLobEncodeColumn(SqlSession &aSession, uint32_t aOwner, bool aClob, const std::string &aBytes);
// The value of a LOB parameter bound to a locator (8 bytes); false when none is open.
bool     sqlLobValueOf(SqlSession &aSession, uint64_t aLocator, bool aClob, struct SqlValue *aValue);
// A LOB parameter bound by value: its locator is made before the statement runs, and its
// marker goes in its place; the rows that hold the marker after the run are the locator's
// (mLobOut), and hold NULL until a write through it.
bool     sqlLobIsByValue(const SqlParamInfo &aParam);
struct SqlLobParam {
    uint16_t    mNumber = 0;
    uint64_t    mLocator = 0;
    std::string mMarker;
};
SqlLobParam sqlLobParam(SqlSession &aSession, const SqlStatement &aStatement, uint16_t aNumber);
// Around the run of a statement with LOB parameters bound by value: before it, a savepoint
// and the count of the changes the update hook reports; after it (aRan: whether it ran),
// the locators' rows, or the statement undone and refused where it changed rows the hook
// could not report (a table without rowids). False with the error.
bool     sqlLobRunBegins(SqlSession &aSession, SqlError *aError);
bool     sqlLobRunEnds(SqlSession &aSession, SqlStatement &aStatement, const std::vector<SqlLobParam> &aParams,
                       bool aRan, SqlError *aError);
// Makes the table of the session's handle that notes where the locators' rows are.
bool     sqlLobOpen(sqlite3 *aDb, SqlError *aError);
void     sqlLobUpdateHook(void *aSession, int aOperation, const char *aDatabase, const char *aTable,
                          sqlite3_int64 aRowid);
void     sqlLobRollbackHook(void *aSession);
void sqlHandleXaOperation(SqlSession &, const SqlRequest &, SqlReplyWriter &);  // zephsrv_sql_xa.cpp
void sqlHandleXaTransaction(SqlSession &, const SqlRequest &, SqlReplyWriter &);
// A closing session leaves its branch: an unended branch is rolled back (zephsrv_sql_xa.cpp).
void sqlXaLeaveOnClose(SqlSession &aSession);
// Shard transactions (zephsrv_sql_xa.cpp): the session's open transaction kept pending
// under an XID, ended from any session; the rollback of the session's last statement.
void sqlHandleShardPrepare(SqlSession &, const SqlRequest &, SqlReplyWriter &);
void sqlHandleShardEndPendingTx(SqlSession &, const SqlRequest &, SqlReplyWriter &);
void sqlHandleShardStmtPartialRollback(SqlSession &, const SqlRequest &, SqlReplyWriter &);
// Under manual commit every statement starts behind a savepoint of its own, so the last
// one can be undone alone; the one before is released then (see the definitions).
bool sqlMarkStatement(SqlSession &aSession, const SqlStatement &aStatement, SqlError *aError);
// Before a savepoint the client sets: the last statement's mark goes, none stays under it.
// aRunning, when not null, is the statement about to run.
void sqlLeaveStatementMark(SqlSession &aSession, const SqlStatement *aRunning);

// SQL execution on SQLite (zephsrv_sql_exec.cpp).
bool sqlOpenDatabase(SqlSession &aSession, SqlError *aError);
// The error of a SQLite call made for a request, which failed with aRc; always false.
// Every request's SQL fails through it: a call that rolled the session's transaction back
// on its way (a conflict clause or a trigger's RAISE(ROLLBACK), in an execution, a LOB
// write or any other request) is answered with the rolled-back transaction's code, its
// message kept.
bool sqlSessionError(const SqlSession &aSession, int aRc, SqlError *aError);
bool sqlRun(SqlSession &aSession, const std::string &aSql, SqlError *aError);
bool sqlPrepareStatement(SqlSession &aSession, SqlStatement &aStatement, const std::string &aText,
                         SqlError *aError);
// Decodes the input parameter values of one row by the types ParamInfoSetList gave.
bool sqlDecodeParamRow(SqlSession &aSession, const SqlStatement &aStatement, SqlReader &aReader,
                       std::vector<SqlValue> *aValues, SqlError *aError);
// Decodes one value of parameter aInfo (ParamDataIn carries them one at a time).
bool sqlDecodeParamValue(SqlSession &aSession, const SqlParamInfo &aInfo, SqlReader &aReader, SqlValue *aValue,
                         SqlError *aError);
// Runs the statement once (implicit begin when autocommit is off), materialising a result.
bool sqlExecute(SqlSession &aSession, SqlStatement &aStatement, const std::vector<SqlValue> *aParams,
                int64_t *aAffected, SqlError *aError);
// One raw row of columns aFirst..aLast (1-based, inclusive) in the wire formats.
bool sqlEncodeRow(SqlSession &aSession, const SqlStatement &aStatement, const std::vector<SqlValue> &aRow,
                  uint16_t aFirst, uint16_t aLast, std::string *aRaw, SqlError *aError);
// The integer a value carries as a value of the integer type of aWire (Int16, Int32 or
// Int64), for every way its rows travel; false when it is no integer or lies outside the
// type's range, whose smallest value is the type's NULL and never a value.
bool sqlIntegerValue(const SqlValue &aValue, SqlWire aWire, int64_t *aInteger);
std::string sqlQuoteIdentifier(const std::string &aName);
// Steps a statement to its end, collecting its rows; false with the error (the statement
// reset) when a step fails.
bool sqlStepRows(SqlSession &aSession, sqlite3_stmt *aStmt, std::vector<std::vector<SqlValue>> *aRows,
                 SqlError *aError);
// The columns of a query's result, an expression's typed by its first value that is not NULL.
void sqlTypeColumns(sqlite3_stmt *aStmt, const std::vector<std::vector<SqlValue>> &aRows,
                    std::vector<SqlColumn> *aColumns);

// One value in the wire format of server type aType (a parameter's output).
bool sqlEncodeValue(SqlSession &aSession, int32_t aType, const SqlValue &aValue, std::string *aOut, SqlError *aError);
// A value as the text its wire form is made from (a number with its fraction).
std::string sqlValueText(const SqlValue &aValue);

// Procedure calls (zephsrv_sql_proc.cpp). A text that begins with EXECUTE calls a
// procedure of the configuration: preparing it resolves the name and counts the
// markers, executing it runs the body and leaves the outputs in mOutRow.
bool sqlIsProcedureCall(const std::string &aText);
bool sqlPrepareProcedure(SqlSession &aSession, SqlStatement &aStatement, const std::string &aText, SqlError *aError);
bool sqlCallProcedure(SqlSession &aSession, SqlStatement &aStatement, const std::vector<SqlValue> *aParams,
                      SqlError *aError);
// The dictionary rows of the procedures (at attach) and of their owners (at each rebuild
// of SYS_USERS_).
bool sqlInsertProcedureRows(SqlSession &aSession, SqlError *aError);
bool sqlInsertProcedureOwners(SqlSession &aSession, SqlError *aError);

// The declared type of a column as the server reports it (id, precision, scale).
void sqlColumnTypeOf(const char *aDeclared, SqlColumn *aColumn);

// The server's dictionary and dialect (zephsrv_sql_dict.cpp). Each session attaches the
// schema SYSTEM_ (the dictionary tables, X$DATATYPE, X$TABLESPACES_HEADER, V$DATABASE and
// the one-row DUAL) and registers DECODE, NVL, NVL2, CASE2 and OCTET_LENGTH; the
// configuration's dictionary SQL then fills procedures, synonyms and grants.
bool        sqlAttachDictionary(SqlSession &aSession, SqlError *aError);
// Rebuilds the tables, columns, indexes and constraints of the dictionary from SQLite's
// schema when the main database's schema version moved since the last rebuild.
bool        sqlRefreshDictionary(SqlSession &aSession, SqlError *aError);
// The text with the typed literals VARCHAR'...' and INTEGER'...' in SQLite's terms.
std::string sqlDialectText(const std::string &aText);

// Rows of the dictionary's tables, for the rebuild and for the procedures' rows
// (zephsrv_sql_proc.cpp) alike, so both fail the same way.
namespace dict {
// One SQL value of a dictionary row; a null pointer text is NULL.
struct Cell {
    enum Kind { Null, Int, Text } mKind = Null;
    int64_t     mInt = 0;
    std::string mText;
    Cell() = default;
    Cell(int64_t aInt) : mKind(Int), mInt(aInt) {}
    Cell(int aInt) : mKind(Int), mInt(aInt) {}
    Cell(const char *aText) : mKind(aText == nullptr ? Null : Text), mText(aText == nullptr ? "" : aText) {}
    Cell(const std::string &aText) : mKind(Text), mText(aText) {}
};
// Adds a row to the table aTable of SYSTEM_; a failure is a general error with SQLite's
// message after "dictionary: ".
bool insert(sqlite3 *aDb, const char *aTable, const std::vector<Cell> &aCells, SqlError *aError);
} // namespace dict

// Several result sets (zephsrv_sql_results.cpp). A query may be followed by further
// queries without parameters, separated by ';'; each is one more result set.
// Prepares what follows the first statement of a text (aTail); anything but blanks and
// ';' there is refused unless the first statement is a query and the rest are queries.
bool     sqlPrepareMoreResults(SqlSession &aSession, const char *aTail, bool aFirstIsQuery,
                               std::vector<sqlite3_stmt *> *aStmts, SqlError *aError);
void     sqlFinalizeAll(std::vector<sqlite3_stmt *> *aStmts);
// Runs the further queries after the first, keeping their results for later.
bool     sqlExecuteMoreResults(SqlSession &aSession, SqlStatement &aStatement, SqlError *aError);
// Result sets an execution of the statement makes (0 when it makes none).
uint16_t sqlResultSetCount(const SqlStatement &aStatement);
// Makes result set aNumber the open one (only forward); false when there is none such.
bool     sqlOpenResultSet(SqlStatement &aStatement, uint16_t aNumber);

} // namespace zeph::test::sql
