// The embedded-SQL runtime: the entry that precompiled programs call (ulpDoEmsql), its
// errors and result areas, the connection manager with the connection statements, and
// the per-connection tables of statements, cursors and cached direct statements.
//
// Who calls: precompiled code through ulpLibInterface.h only; the XA connection list
// calls the two session callbacks (ulpAfterXAOpen, ulpAfterXAClose). All database work
// goes through the exported ODBC functions.
//
// Invariants and locks:
// - The runtime starts once (driver start, init latch) on the first ulpDoEmsql of the
//   process and is never shut down by it; the connection manager is built once, under
//   gUlpLibLatch4Init, and lives until the process ends.
// - Single-thread mode takes no latch. Once a record carries the multithread flag (or
//   kind 0 says so) every latch below is taken: the manager's mConnLatch around CONNECT
//   and DISCONNECT (before mConnHashLatch), mConnHashLatch around the connection table,
//   each bucket's latch around its chain, the cache's latch around its list, and a cached
//   node's latch while one thread executes it. A latch that fails stops the process.
// - A connection node owns its ODBC handles and its three statement structures; the four
//   text pointers point into the CONNECT record's host variables (not copies).
// - A cached statement node carries a use count: the cache holds one, each user that
//   looked it up holds one more. Eviction only unlinks the node and gives up the cache's
//   count; whoever gives up the last count drops the handle and frees the node, so an
//   evicted node never disappears under a thread that is still executing it.
// - The result areas (sqlca, SQLCODE, SQLSTATE) are thread-local and never freed.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "core/vqe/vqe.h"
#include "core/vqi/vqi.h"
#include "core/vqp/vqp.h"
#include "ul/include/ulpLibInterface.h"
#include "ul/include/zephcli.h"
#include "ul/ulp/ulpErrorList.h"

// ---- Limits ----
#define ULP_MAX_NAME_LEN        50    // connection, statement and cursor names
#define ULP_CONN_HASH_SLOTS     33    // slot 0 the default connection, 1..32 named ones
#define ULP_STMT_HASH_BUCKETS   32
#define ULP_STMT_CACHE_SIZE     1000
#define ULP_CONN_STR_SIZE       1025  // the CONNECT's connection string, terminator included
#define ULP_MSG_BUFFER_SIZE     2048
#define ULP_DEFAULT_CONN_NAME   "default connection"
#define ULP_DEFAULT_DSN         "DSN=127.0.0.1;CONNTYPE=1"

// ---- Error codes (ulpError.cpp) ----
enum ulpErrorCode : uint32_t {
#define ULP_ERROR_CODE(aName, aCode, aState, aMessage) ULP_ERR_##aName = aCode,
#define ULP_ERROR_NONE(aState, aMessage)
    ULP_ERROR_LIST(ULP_ERROR_CODE, ULP_ERROR_NONE)
#undef ULP_ERROR_CODE
#undef ULP_ERROR_NONE
};

// Outcome codes the runtime's own reports pass (ulpSetErrorInfo4PCOMP).
#define ULP_OUTCOME_SUCCESS           0
#define ULP_OUTCOME_INFO              1
#define ULP_OUTCOME_NO_DATA           100
#define ULP_OUTCOME_ERROR             (-1)
#define ULP_OUTCOME_INVALID_HANDLE    (-2)
#define ULP_OUTCOME_KEEP              (-9999)  // sqlcode and SQLCODE left as they are
#define ULP_OUTCOME_CONN_EXISTS       0x90002
#define ULP_OUTCOME_CONN_NAME_TOO_LONG 0x90011
#define ULP_OUTCOME_NO_CURSOR         0x90021
#define ULP_OUTCOME_NO_STMT           0x90022

#define ULP_MSG_SUCCESS  "Execute successfully"
#define ULP_MSG_NOT_FOUND "Not found data"

// What ulpSetErrorInfo4CLI reads after an ODBC call.
enum ulpErrorHandleKind : int32_t {
    ULP_ERR_HANDLE_CONNECT_OR_FETCH = 0,
    ULP_ERR_HANDLE_ROWS_PROCESSED   = 1,  // a statement execution whose rows processed are wanted
    ULP_ERR_HANDLE_OTHER            = 2,
    ULP_ERR_HANDLE_ALLOC            = 3,
};

extern const vqiClientErrorFactory gULPErrorFactory[];
extern const int32_t               gULPErrorFactoryRowCount;

void        ulpSetErrorCode(ulnErrorMgr *aError, uint32_t aCode, ...);
uint32_t    ulpGetErrorCODE(const ulnErrorMgr *aError);
const char *ulpGetErrorSTATE(const ulnErrorMgr *aError);
const char *ulpGetErrorMSG(const ulnErrorMgr *aError);
void        ulpClearError(ulnErrorMgr *aError);
void        ulpPrintfErrorCode(vqpStd *aOut, const ulnErrorMgr *aError);
// Prints the error of aCode (arguments: aLine, then aFile for the latch rows) and stops
// the process; for the runtime's own latches and memory only.
[[noreturn]] void ulpFatal(uint32_t aCode, const char *aFile, int32_t aLine);
#define ULP_FATAL(aCode) ulpFatal(aCode, __FILE__, __LINE__)

// Copies a message into the sqlca: the full length (up to 32767) and at most 2047
// characters with a terminator.
void ulpSetSqlcaMessage(ulpSqlca *aSqlca, const char *aMessage);
void ulpSetErrorInfo4PCOMP(ulpSqlca *aSqlca, int32_t *aSqlcode, char *aSqlstate, const char *aMessage,
                           int32_t aOutcome, const char *aState);
struct ulpConnNode;
int32_t ulpSetErrorInfo4CLI(struct ulpConnNode *aConn, void *aHstmt, int16_t aRc, ulpSqlca *aSqlca,
                            int32_t *aSqlcode, char *aSqlstate, ulpErrorHandleKind aKind);
int32_t ulpGetConnErrorMsg(struct ulpConnNode *aConn, char *aBuffer);

// A runtime error into the record's result areas: the formatted message and SQLSTATE of
// aCode with the given outcome (aWithState false leaves SQLSTATE empty).
void ulpReportError(ulpSqlStatement *aStmt, int32_t aOutcome, bool aWithState, uint32_t aCode, ...);
// ulpReportError with the code's own native number as the outcome, for the runtime's
// errors that a program tells apart by SQLCODE rather than by a generic outcome.
void ulpReportOwnError(ulpSqlStatement *aStmt, bool aWithState, uint32_t aCode, ...);
// "Execute successfully", SQLSTATE "00000", outcome 0.
void ulpReportSuccess(ulpSqlStatement *aStmt);
// An ODBC outcome into the record's result areas (ulpSetErrorInfo4CLI).
int32_t ulpReportCLI(ulpSqlStatement *aStmt, struct ulpConnNode *aConn, void *aHstmt, int16_t aRc,
                     ulpErrorHandleKind aKind);
// ulpReportCLI for a driver call that failed; returns -1 for the caller to pass on.
int32_t ulpReportCLIFailure(ulpSqlStatement *aStmt, struct ulpConnNode *aConn, void *aHstmt, int16_t aRc,
                            ulpErrorHandleKind aKind = ULP_ERR_HANDLE_OTHER);
// A driver outcome that ends the statement; a warning or no data lets it go on.
inline bool ulpCLIFailed(SQLRETURN aRc) { return aRc == SQL_ERROR || aRc == SQL_INVALID_HANDLE; }

// ---- Entry and modes (ulpLibInterface.cpp) ----

// The runtime's process-wide option bytes (gUlpLibOption), each 0 or 1.
enum ulpLibOption : uint8_t {
    ULP_LIB_OPTION_MULTITHREAD = 0,  // every latch is taken
    ULP_LIB_OPTION_NCHAR_WIDE  = 1,  // NCHAR host variables bound as wide characters
    ULP_LIB_OPTION_COUNT       = 2,
};
extern std::atomic<uint8_t> gUlpLibOption[ULP_LIB_OPTION_COUNT];
extern std::atomic<int32_t> gUlpLibDoInitProc;  // 1 until the connection manager is built
extern vqpThrRwlock          gUlpLibLatch4Init;

inline bool ulpIsMultiThread()
{
    return gUlpLibOption[ULP_LIB_OPTION_MULTITHREAD].load(std::memory_order_acquire) == 1;
}

typedef int (*ulpLibInterFunc)(const char *aConnName, ulpSqlStatement *aStmt, void *aReserved);
extern const std::array<ulpLibInterFunc, ULP_STMT_TYPE_COUNT> gUlpLibInterFuncArray;

int ulpSetOptionThread(const char *aConnName, ulpSqlStatement *aStmt, void *aReserved);

// A latch taken only in multithread mode (the mode at construction decides), released by
// the destructor; a failure stops the process.
class ulpLatch {
public:
    enum Mode { Read, Write };
    ulpLatch(vqpThrRwlock *aLatch, Mode aMode, const char *aFile, int32_t aLine);
    ~ulpLatch() { release(); }
    ulpLatch(const ulpLatch &) = delete;
    ulpLatch &operator=(const ulpLatch &) = delete;
    void release();

private:
    vqpThrRwlock *mLatch = nullptr;  // null when not taken
    const char   *mFile;
    int32_t       mLine;
};
#define ULP_READ_LATCH(aLatch)  ulpLatch(aLatch, ulpLatch::Read, __FILE__, __LINE__)
#define ULP_WRITE_LATCH(aLatch) ulpLatch(aLatch, ulpLatch::Write, __FILE__, __LINE__)

// Creates a latch; a failure stops the process.
void ulpLatchCreate(vqpThrRwlock *aLatch, const char *aFile, int32_t aLine);
void ulpLatchDestroy(vqpThrRwlock *aLatch, const char *aFile, int32_t aLine);

// ---- Statement nodes and their tables (ulpLibStmtCur.cpp) ----

// A node's own states, apart from the statement kinds of ulpLibInterface.h (S_Close and
// the like), which say what a record asks for rather than where a node stands.
enum ulpStmtState : int32_t {
    ULP_NODE_INITIAL     = 0,
    ULP_NODE_PREPARE     = 1,
    ULP_NODE_BINDING     = 2,
    ULP_NODE_SETSTMTATTR = 3,
    ULP_NODE_EXECUTE     = 4,
    ULP_NODE_CLOSE       = 5,
};
enum ulpCurState : int32_t {
    ULP_CURSOR_INITIAL = 0,
    ULP_CURSOR_DECLARE = 1,
    ULP_CURSOR_OPEN    = 2,
    ULP_CURSOR_FETCH   = 3,
    ULP_CURSOR_CLOSE   = 4,
};

// One kept copy of a bound host variable: what the next execution compares to decide
// whether to bind again. The lengths are kept too, since a variable at the same address
// can come back with another declared or buffer length (a pointer given a new buffer),
// and so are the array flag and size, which size a procedure-array buffer and the rows
// the driver reads and writes at that address.
typedef struct ulpHostVarPtr {
    void    *mHostVar;
    int16_t  mHostType;
    int32_t *mHostInd;
    uint32_t mSizeof;
    uint32_t mLen;
    uint32_t mMaxlen;
    uint32_t mIsArr;
    uint32_t mArrSize;
} ulpHostVarPtr;

// A procedure-array buffer: one array host variable of a procedure call passed as one
// BINARY parameter of mBufferSize bytes (a 40-byte header, then the elements). The host
// variable is a copy of the record's, valid for the statement that bound it.
typedef struct ulpPSMArrInfo {
    ulpHostVar            mHostVar;
    uint8_t              *mBuffer;
    uint32_t              mBufferSize;
    struct ulpPSMArrInfo *mNext;  // circular: the list's entry point is its last element
} ulpPSMArrInfo;
#define ULP_PSM_ARRAY_HEADER_SIZE 40

typedef struct ulpStmtNode {
    void    *mStmt;                              // ODBC statement handle
    char     mStmtName[ULP_MAX_NAME_LEN + 1];
    char     mCursorName[ULP_MAX_NAME_LEN + 1];
    char    *mQueryStr;                          // the last text prepared, or null
    uint32_t mQueryStrLen;                       // with the terminator; 0 when none
    int32_t  mStmtState;                         // ulpStmtState
    int32_t  mCurState;                          // ulpCurState
    uint16_t mNumInHostVar;
    uint16_t mNumColumn;
    uint16_t mNumOutHostVar;
    uint8_t  mCurScrollable;
    uint8_t  mBindInfoIsArray;
    uint32_t mBindInfoArraySize;
    int32_t  mBindInfoIsStruct;
    int32_t  mBindInfoStructSize;
    int32_t  mBindInfoIsAtomic;
    ulpHostVarPtr *mInHostVarPtr;
    ulpHostVarPtr *mOutHostVarPtr;               // bound result columns
    ulpHostVarPtr *mExtraHostVarPtr;             // output and input-output parameters
    // The driver writes its rows-fetched count here through the pointer it keeps: the
    // field has the driver's own width, so the flag beside it is never touched.
    SQLULEN  mRowsFetched;
    uint8_t  mNeedReprepare;
    struct ulpStmtNode *mNextStmt;               // statement-table chain or cache list
    struct ulpStmtNode *mNextCur;                // cursor-table chain
    vqpThrRwlock mLatch;                         // held while a cached statement executes
    uint8_t  mHasPSMArray;
    struct ulpPSMArrInfo *mPSMArrInfo;           // circular list, null when empty
    std::atomic<int32_t> mUseCount;              // cached nodes: the cache's and each user's
    // SQLDA indicators are 16 bits and the driver's 32: the driver reads and writes these,
    // one per SQLDA element, copied from and to the SQLDA's own.
    int32_t *mSqldaInd;
    int32_t  mSqldaIndCount;
} ulpStmtNode;

typedef struct ulpStmtBucket {
    vqpThrRwlock mLatch;
    ulpStmtNode *mHead;
} ulpStmtBucket;

typedef uint64_t (*ulpHashFunction)(const char *aName);
typedef int32_t (*ulpNameCompare)(const char *aLeft, const char *aRight);

typedef struct ulpStmtTable {
    int32_t         mSize;     // ULP_STMT_HASH_BUCKETS
    int32_t         mNumNode;
    ulpHashFunction mHash;
    ulpNameCompare  mCmp;
    ulpStmtBucket   mTable[ULP_STMT_HASH_BUCKETS];
} ulpStmtTable;

typedef struct ulpStmtCache {
    int32_t      mCacheSize;   // ULP_STMT_CACHE_SIZE
    int32_t      mNumNode;
    vqpThrRwlock mLatch;
    ulpStmtNode *mHead;        // newest first
} ulpStmtCache;

uint64_t ulpHashFunc(const char *aName);
int32_t  ulpNameCmp(const char *aLeft, const char *aRight);  // on at most 50 characters

void ulpLibStInitTable(ulpStmtTable *aTable);
void ulpLibStInitCache(ulpStmtCache *aCache);
void ulpLibStDestroyTable(ulpStmtTable *aTable);
void ulpLibStDestroyCache(ulpStmtCache *aCache);

ulpStmtNode *ulpLibStNewNode(ulpSqlStatement *aStmt, const char *aStmtName);
void         ulpLibStFreeNode(ulpStmtNode *aNode);
// Drops the node's statement handle when it has one (a failure to drop is of no use to
// anyone then), then frees the node.
void         ulpLibStDropAndFreeNode(ulpStmtNode *aNode);
ulpStmtNode *ulpLibStLookupStmt(ulpStmtTable *aTable, const char *aStmtName);
ulpStmtNode *ulpLibStAddStmt(ulpStmtTable *aTable, ulpStmtNode *aNode);
ulpStmtNode *ulpLibStLookupCur(ulpStmtTable *aTable, const char *aCurName);
void         ulpLibStAddCurLink(ulpStmtTable *aTable, ulpStmtNode *aNode, const char *aCurName);
int32_t      ulpLibStDeleteCur(ulpStmtTable *aTable, const char *aCurName);
void         ulpLibStDelAllStmtCur(ulpStmtTable *aStmtTable, ulpStmtTable *aCurTable);
// The newest entry whose kept text is exactly aSql, with a use taken (give it back with
// ulpLibStReleaseUnnamedStmt), or null.
ulpStmtNode *ulpLibStLookupUnnamedStmt(ulpStmtCache *aCache, const char *aSql);
void         ulpLibStReleaseUnnamedStmt(ulpStmtNode *aNode);
// Puts a prepared, executed node first; a full cache evicts its oldest entry.
void         ulpLibStAddUnnamedStmt(ulpStmtCache *aCache, ulpStmtNode *aNode);
void         ulpLibStDelAllUnnamedStmt(ulpStmtCache *aCache);
// Keeps aText as the node's last prepared text; false when memory runs out.
bool         ulpLibStSetQueryStr(ulpStmtNode *aNode, const char *aText);

// ---- Connections (ulpLibConnMgr.cpp, ulpLibConnect.cpp) ----

typedef struct ulpConnNode {
    void        *mHenv;
    void        *mHdbc;
    void        *mHstmt;  // the default statement
    char         mConnName[ULP_MAX_NAME_LEN + 1];
    char        *mUser;
    char        *mPasswd;
    char        *mConnOpt1;
    char        *mConnOpt2;
    ulpStmtTable mStmtTab;
    ulpStmtTable mCursorTab;
    ulpStmtCache mCacheTab;
    int32_t      mIsXa;
    int32_t      mXaRMID;
    vqpThrRwlock mLatch;
    struct ulpConnNode *mNext;
    int32_t      mValid;  // 1: usable by statements
} ulpConnNode;

typedef struct ulpConnMgr {
    int32_t         mConnSize;  // ULP_CONN_HASH_SLOTS
    int32_t         mNumConn;   // named connections
    vqpThrRwlock    mConnHashLatch;
    ulpHashFunction mHash;
    ulpNameCompare  mCmp;
    ulpConnNode    *mConnHashTab[ULP_CONN_HASH_SLOTS];
    vqpThrRwlock    mConnLatch;
} ulpConnMgr;

extern ulpConnMgr gUlpConnMgr;

int32_t      ulpInitializeConnMgr(void);
int32_t      ulpLibConInitConnMgr(void);
int32_t      ulpLibConInitialize(void);
int32_t      ulpLibConFinalize(void);
void         ulpLibConDelAllConn(void);
ulpConnNode *ulpLibConNewNode(const char *aConnName, int32_t aValid);
ulpConnNode *ulpLibConGetDefaultConn(void);
ulpConnNode *ulpLibConLookupConn(const char *aConnName);
ulpConnNode *ulpLibConAddConn(ulpConnNode *aConn);
int32_t      ulpLibConDelConn(const char *aConnName);
void         ulpLibConFreeConnNode(ulpConnNode *aConn);
void         ulpLibConInitDefaultConn(void);
int32_t      ulpSetDateFmtCore(ulpConnNode *aConn);
// The connection a statement names (null: the default one) when it is usable; otherwise
// reports "The connection does not exist." (outcome -2) and returns null.
ulpConnNode *ulpLibConGetUsable(const char *aConnName, ulpSqlStatement *aStmt);
// The name a report shows for a connection name (null: the default connection).
const char  *ulpConnNameOf(const char *aConnName);

int ulpConnect(const char *aConnName, ulpSqlStatement *aStmt, void *aReserved);
int ulpDisconnect(const char *aConnName, ulpSqlStatement *aStmt, void *aReserved);
int ulpAutoCommit(const char *aConnName, ulpSqlStatement *aStmt, void *aReserved);
int ulpCommit(const char *aConnName, ulpSqlStatement *aStmt, void *aReserved);
int ulpFree(const char *aConnName, ulpSqlStatement *aStmt, void *aReserved);
int ulpAlterSession(const char *aConnName, ulpSqlStatement *aStmt, void *aReserved);
int ulpFailOver(const char *aConnName, ulpSqlStatement *aStmt, void *aReserved);

void ulpAfterXAOpen(int32_t aRmid, void *aEnv, void *aDbc);
void ulpAfterXAClose(void);

// Marks the connection's statements for re-preparation after a failover; the result of
// the last cursor close it made.
int32_t ulpSetFailoverFlag(ulpConnNode *aConn);

// ---- Host-variable binding (ulpLibBind.cpp) ----
// Binds a record's host variables to an ODBC statement (aHstmt, owned by a statement node
// or by the connection) and sets the array attributes they ask for. A statement node, when
// given, keeps copies of the last binding so that the next execution of the same
// statement binds only what changed. Every function that returns int32_t returns 0, or -1
// after reporting into the record's result areas.

// The record's array and structure settings from its host variables, then the FOR count.
void    ulpSetColRowSizeCore(ulpSqlStatement *aStmt);
int32_t ulpAdjustArraySize(ulpSqlStatement *aStmt);

int32_t ulpBindHostVarCore(ulpConnNode *aConn, ulpStmtNode *aNode, void *aHstmt, ulpSqlStatement *aStmt);
// aInOut is the ODBC direction (SQL_PARAM_INPUT, SQL_PARAM_INPUT_OUTPUT, SQL_PARAM_OUTPUT).
int32_t ulpBindParamCore(ulpConnNode *aConn, ulpStmtNode *aNode, void *aHstmt, ulpSqlStatement *aStmt,
                         ulpHostVar *aVar, uint16_t aParamNo, int16_t aInOut);
int32_t ulpBindColCore(ulpConnNode *aConn, void *aHstmt, ulpSqlStatement *aStmt, ulpHostVar *aVar, uint16_t aColNo);
// The bytes the driver may write into one element of a result column bound from aVar:
// the buffer length of a character or byte target (which a precompiler may leave out of
// the element size), the element size otherwise.
uint32_t ulpColumnElementBytes(const ulpHostVar *aVar, ulpSqlStatement *aStmt);
int32_t ulpDynamicBindParameter(ulpConnNode *aConn, ulpStmtNode *aNode, void *aHstmt, ulpSqlStatement *aStmt,
                                SQLDA *aSqlda);
int32_t ulpDynamicBindCol(ulpConnNode *aConn, ulpStmtNode *aNode, void *aHstmt, ulpSqlStatement *aStmt,
                          SQLDA *aSqlda);
// The host variable of SQLDA element aIndex in direction aInOut; its indicator is the
// node's 32-bit copy of the element's (none without a node). -1 after "Unknown type".
int32_t ulpSqldaHostVar(ulpSqlStatement *aStmt, ulpStmtNode *aNode, SQLDA *aSqlda, int32_t aIndex, int16_t aInOut,
                        ulpHostVar *aVar);
// After a fetch into SQLDA columns: each element's indicator gets the driver's value.
void    ulpSqldaIndicatorsOut(ulpStmtNode *aNode, SQLDA *aSqlda);
// The binding of EXECUTE, OPEN and FETCH: a single SQLDA host variable is bound element by
// element; otherwise the host variables are bound (with aCheck, only when they changed)
// and the array attributes set (with aCheck, only when they changed).
int32_t ulpBindParam(ulpConnNode *aConn, ulpStmtNode *aNode, void *aHstmt, ulpSqlStatement *aStmt, bool aCheck);
int32_t ulpBindCol(ulpConnNode *aConn, ulpStmtNode *aNode, void *aHstmt, ulpSqlStatement *aStmt, bool aCheck);
// The record's only host variable when it is an SQLDA, else null.
SQLDA  *ulpSingleSqlda(const ulpSqlStatement *aStmt);
// True when the node has been bound or executed since its last preparation, so that its
// kept binding copies describe the driver's binding.
bool    ulpIsBoundOrExecuted(const ulpStmtNode *aNode);
// Drops the node's copies of the host variables it was bound with: the next run binds
// afresh.
void    ulpForgetHostVarCopies(ulpStmtNode *aNode);

// 1 when the record's host variables must be bound again (all of them, the parameters,
// the columns), or when the array attributes must be set again; else 0.
int32_t ulpCheckNeedReBindAllCore(const ulpStmtNode *aNode, const ulpSqlStatement *aStmt);
int32_t ulpCheckNeedReBindParamCore(const ulpStmtNode *aNode, const ulpSqlStatement *aStmt);
int32_t ulpCheckNeedReBindColCore(const ulpStmtNode *aNode, const ulpSqlStatement *aStmt);
int32_t ulpCheckNeedReSetStmtAttrCore(const ulpStmtNode *aNode, const ulpSqlStatement *aStmt);

int32_t ulpSetStmtAttrParamCore(ulpConnNode *aConn, ulpStmtNode *aNode, void *aHstmt, ulpSqlStatement *aStmt);
int32_t ulpSetStmtAttrRowCore(ulpConnNode *aConn, ulpStmtNode *aNode, void *aHstmt, ulpSqlStatement *aStmt);
int32_t ulpSetStmtAttrDynamicParamCore(ulpConnNode *aConn, ulpStmtNode *aNode, void *aHstmt, ulpSqlStatement *aStmt);
int32_t ulpSetStmtAttrDynamicRowCore(ulpConnNode *aConn, ulpStmtNode *aNode, void *aHstmt, ulpSqlStatement *aStmt);

// ---- Procedure calls with array arguments (ulpLibPSMArray.cpp) ----
//
// A procedure-call statement (kind 6) whose procedure takes a parameter of the server's
// array type passes each host array as one BINARY buffer (ulpPSMArrInfo): a 40-byte
// little-endian header followed by the elements in the host variable's own format. The
// node's flag says whether the prepared call has such parameters; its list holds one
// buffer per array host variable of the last binding, freed before every new binding and
// with the node. The buffer functions take the entry's own copy of the host variable,
// whose sizes the buffer was made for.

#define ULP_PSM_ARRAY_DATA_TYPE  1000003      // the server's array data type
#define ULP_PSM_ARRAY_VERSION    0x302EDAA9u
#define ULP_PSM_NAME_SCAN_LIMIT  1024         // characters of the call text scanned for its name
#define ULP_PSM_CALL_KEYWORD_LEN 7            // "EXECUTE", which the name scan picks up first

// Header fields (byte offsets); bytes 20..39 stay zero.
#define ULP_PSM_ARRAY_OFF_VERSION  0
#define ULP_PSM_ARRAY_OFF_TYPE     4   // the elements' SQL type
#define ULP_PSM_ARRAY_OFF_COUNT    8   // the host array's size
#define ULP_PSM_ARRAY_OFF_RETURNED 12  // elements returned (0 on input)
#define ULP_PSM_ARRAY_OFF_NULL     16  // 1: the result holds a NULL element (0 on input)

// The SQL type of the elements of a host array of aHostType; 0 when such an array cannot
// be passed.
int32_t ulpPSMArrayElementType(uint16_t aHostType);

// Sets aNode->mHasPSMArray when the procedure the record calls has an array parameter (a
// function's return type counts); 0, or -1 after reporting why.
int32_t ulpCheckPSMArray(ulpConnNode *aConn, ulpSqlStatement *aStmt, ulpStmtNode *aNode);
int32_t ulpCheckPackagePSMArray(ulpConnNode *aConn, ulpSqlStatement *aStmt, const char *aUser, size_t aUserLen,
                                const char *aPackage, size_t aPackageLen, const char *aObject, size_t aObjectLen,
                                uint8_t *aHasPSMArray);
int32_t ulpCheckUserPSMArray(ulpConnNode *aConn, ulpSqlStatement *aStmt, const char *aUser, size_t aUserLen,
                             const char *aProc, size_t aProcLen, uint8_t *aHasPSMArray);

// A new zeroed buffer for the array host variable aVar, linked at the end of the node's
// list; null when its size cannot be bound or memory runs out (nothing is linked then).
ulpPSMArrInfo *ulpPSMArrayMetaAdd(ulpStmtNode *aNode, const ulpHostVar *aVar);
// Frees every procedure-array buffer of the node and empties its list.
void    ulpPSMArrayMetaFree(ulpStmtNode *aNode);
// Packs the host array into its buffer before execution (inputs and input-outputs),
// unpacks it after (the count returned into the indicator), and refuses a result that
// holds a NULL element. 0, or -1 after a report.
int32_t ulpPSMArrayWrite(ulpSqlStatement *aStmt, ulpHostVar *aVar, uint8_t *aBuffer);
int32_t ulpPSMArrayRead(ulpSqlStatement *aStmt, ulpHostVar *aVar, uint8_t *aBuffer);
int32_t ulpPSMArrayHasNullCheck(ulpSqlStatement *aStmt, uint8_t *aBuffer, ulpPSMArrInfo *aEntry);

// ---- Direct statements and SELECT INTO (ulpLibDirect.cpp) ----
// The steps that every executing handler shares; aHstmt is the ODBC statement that runs
// (a statement node's, a temporary one or the connection's default statement).
int32_t ulpExecuteCore(ulpConnNode *aConn, ulpStmtNode *aNode, ulpSqlStatement *aStmt, void *aHstmt);
int32_t ulpExecDirectCore(ulpConnNode *aConn, ulpStmtNode *aNode, ulpSqlStatement *aStmt, void *aHstmt,
                          const char *aSql);
// The single row of a SELECT INTO: 0 for one row, or no row with SQLCODE 100.
int32_t ulpFetchCore(ulpConnNode *aConn, ulpStmtNode *aNode, void *aHstmt, ulpSqlStatement *aStmt);
// The native error of each failing row into the record's row-error array (aArraySize
// entries); a row number outside the array is ignored.
int32_t ulpGetOnerrErrCodeCore(ulpConnNode *aConn, ulpSqlStatement *aStmt, void *aHstmt, int32_t *aErrCodes,
                               uint32_t aArraySize);
// After a SELECT INTO or FETCH: each VARCHAR length field gets its indicator's value.
void    ulpCopyVarcharLengths(ulpSqlStatement *aStmt);
// True when the last report was a NULL into a host variable without an indicator and the
// record's option lets that pass as a success.
bool    ulpNullIntoNoIndicatorAllowed(ulpSqlStatement *aStmt);
int32_t ulpRunDirectQueryCache(const char *aConnName, ulpSqlStatement *aStmt);
int32_t ulpRunDirectQueryUnCache(const char *aConnName, ulpSqlStatement *aStmt);

// ---- Preparation and closing, shared with the prepared statements ----
#define ULP_MAX_QUERY_LEN 262143
int32_t ulpPrepareCore(ulpConnNode *aConn, ulpStmtNode *aNode, const char *aSql, ulpSqlStatement *aStmt);
int32_t ulpCloseStmtCore(ulpConnNode *aConn, ulpStmtNode *aNode, void *aHstmt, ulpSqlStatement *aStmt);

// ---- Prepared statements and cursors (ulpLibPrepare.cpp) ----
// True when the node must be prepared again for the record: it keeps no text and the
// record has one, the record's text differs from the kept one, or the statement's cursor
// scrollability, sensitivity or hold differs from the record's. A failure to read an
// attribute ends the process.
bool    ulpIsNeedReprepare(ulpStmtNode *aNode, ulpSqlStatement *aStmt);
// The record's cursor attributes (type and concurrency of a scrollable cursor, forward
// only again after one, the hold) on the node's statement, before its preparation.
int32_t ulpSetStmtAttr4Prepare(ulpConnNode *aConn, ulpStmtNode *aNode, ulpSqlStatement *aStmt);
// A new statement handle on the connection for the node; 0, or -1 after a report (the
// node's handle is null then).
int32_t ulpAllocStmtHandle(ulpConnNode *aConn, ulpStmtNode *aNode, ulpSqlStatement *aStmt);

// ---- The statement handlers ----
int ulpRunDirectQuery(const char *aConnName, ulpSqlStatement *aStmt, void *aReserved);
int ulpExecuteImmediate(const char *aConnName, ulpSqlStatement *aStmt, void *aReserved);
int ulpPrepare(const char *aConnName, ulpSqlStatement *aStmt, void *aReserved);
int ulpExecute(const char *aConnName, ulpSqlStatement *aStmt, void *aReserved);
int ulpDeclareCursor(const char *aConnName, ulpSqlStatement *aStmt, void *aReserved);
int ulpOpen(const char *aConnName, ulpSqlStatement *aStmt, void *aReserved);
int ulpFetch(const char *aConnName, ulpSqlStatement *aStmt, void *aReserved);
int ulpClose(const char *aConnName, ulpSqlStatement *aStmt, void *aReserved);
int ulpCloseRelease(const char *aConnName, ulpSqlStatement *aStmt, void *aReserved);
int ulpDeclareStmt(const char *aConnName, ulpSqlStatement *aStmt, void *aReserved);
int ulpBatch(const char *aConnName, ulpSqlStatement *aStmt, void *aReserved);
int ulpFreeLob(const char *aConnName, ulpSqlStatement *aStmt, void *aReserved);
int ulpBindVariable(const char *aConnName, ulpSqlStatement *aStmt, void *aReserved);
int ulpSetArraySize(const char *aConnName, ulpSqlStatement *aStmt, void *aReserved);
int ulpSelectList(const char *aConnName, ulpSqlStatement *aStmt, void *aReserved);
