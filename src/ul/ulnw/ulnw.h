// The connection pool: a fixed set of driver connections to one data source, opened,
// validated, handed out and taken back for an application (SQLCPool* in zephcli.h).
//
// Who calls: the exported SQLCPool* functions, each a thin entry over one public body
// below. The pool is built on the driver's own cores (handles, connect and disconnect,
// connection attributes, prepare, execute, fetch) and reports only through the driver's
// trace log: its functions return 0 or -1 and write no diagnostic record.
//
// Invariants and locks:
// - The pool table (ulnwCPool.cpp) maps handles to records under its own mutex and counts
//   the public bodies inside each pool (ulnwPoolHold); a release shuts the slot to new
//   bodies, waits for those inside, and only then frees the record.
// - CPool::mLock serialises every public body except allocation and release: attribute
//   fields, the slot arrays and every connect, probe, validation and disconnect happen
//   under it. The connections handed out are used by the application without it.
// - The counters, the slot statuses, the applied idle timeouts and mLastTimestamp are
//   changed with atomic operations, so a counter read outside the lock is never torn.
//   Between public calls: mConnectedConnection = slots open or in use, mInUseConnection =
//   slots in use, mIdleTimeoutSet = slots whose handle carries a non-zero server idle
//   timeout, mTotalConnection = mMaxPool while initialised, else 0.
// - gLogLevel is one level for every pool of the process, read and written atomically.
// - A failed initialisation leaves the pool allocated: counters 0, no arrays, and every
//   connection it opened disconnected before its handle is freed.
// - The password (mPwd, and any copy of it in a connection text) is wiped before its
//   memory is given back or reused.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>

#include "core/vqp/vqp.h"
#include "ul/include/zephcli.h"

struct ulnEnv;
struct ulnDbc;

#define ULNW_UID_SIZE        64
#define ULNW_PWD_SIZE        64
#define ULNW_DSN_SIZE        1024
#define ULNW_QUERY_SIZE      1024
#define ULNW_TRACE_TEXT_SIZE 1024  // a trace text longer than this is not written
#define ULNW_CONNSTR_SIZE    1024
#define ULNW_DIAG_TEXT_SIZE  2048

#define ULNW_DEFAULT_QUERY             "SELECT 1+1 FROM DUAL"
#define ULNW_DEFAULT_QUERY_RESULT      2
#define ULNW_DEFAULT_CONNECTION_TIMEOUT 5
#define ULNW_LOG_LEVEL_START           4

// Trace levels of the pool (gLogLevel and the TraceLog attribute).
#define ULNW_LOG_OFF   0
#define ULNW_LOG_ERROR 2  // error records only
#define ULNW_LOG_TRACE 4  // and the arguments of every public function
#define ULNW_LOG_DEBUG 5  // and the progress records

// A slot's status.
#define ULNW_SLOT_CLOSED 0u  // handle allocated, not connected
#define ULNW_SLOT_OPEN   1u  // connected, free
#define ULNW_SLOT_IN_USE 2u  // handed to the application

typedef struct ulnwDbcStatus {
    std::atomic<uint32_t> mStatus;
    std::atomic<uint32_t> mAppliedIdleTimeout;  // seconds last set on the connection; 0 none
} ulnwDbcStatus;

typedef struct CPool {
    vqpThrMutex *mLock;
    int32_t      mMinPool;
    int32_t      mMaxPool;
    int32_t      mIdleTimeout;        // seconds; 0 none
    int32_t      mConnectionTimeout;  // seconds; each slot's login time-out, 0 or less the driver's
    int32_t      mTraceLog;           // the level last set through the attribute
    int32_t      mValidateQueryResult;
    int16_t      mDsnLength;
    int16_t      mUidLength;
    int16_t      mPwdLength;
    int16_t      mValidateQueryTextLength;
    char         mUid[ULNW_UID_SIZE];
    char         mPwd[ULNW_PWD_SIZE];
    char         mValidateQueryText[ULNW_QUERY_SIZE];
    char         mDsn[ULNW_DSN_SIZE];
    uint8_t      mValidateQueryResultSet;

    std::atomic<int32_t> mTotalConnection;
    std::atomic<int32_t> mConnectedConnection;
    std::atomic<int32_t> mInUseConnection;
    std::atomic<int32_t> mIdleTimeoutSet;
    std::atomic<int64_t> mLastTimestamp;  // wall clock, microseconds

    struct ulnEnv  *mEnv;
    struct ulnDbc **mDbc;        // mMaxPool handles while initialised
    ulnwDbcStatus  *mDbcStatus;  // mMaxPool entries while initialised
} CPool;

// A public body's hold on the pool behind its handle, from the body's start to its return.
// A handle is not the record's address but a slot of the process's pool table with the
// slot's generation at allocation; a release moves the generation on, so a released
// handle names no pool even when a later pool has the same slot or the same memory.
// pool() is null for a null handle and for one that names no live pool (never allocated,
// released, or being released), whose memory is then never read. A pool's release waits
// until no hold is left before its record goes, so a hold never sees freed memory.
class ulnwPoolHold {
public:
    explicit ulnwPoolHold(SQLHDBCP aHandle);
    ~ulnwPoolHold();
    ulnwPoolHold(const ulnwPoolHold &) = delete;
    ulnwPoolHold &operator=(const ulnwPoolHold &) = delete;
    CPool *pool() const { return mPool; }

private:
    CPool   *mPool = nullptr;
    uint32_t mSlot = 0;
};

// The answer of a public function whose handle holds no pool (ulnwPoolHold): the failure
// record with "invalid SQLHDBCP handle", then SQL_ERROR for a null handle, and
// SQL_INVALID_HANDLE for any other (a freed pool, as the driver answers a freed handle).
int16_t ulnwFailHandle(const char *aName, SQLHDBCP aPool);

// A slot's status; the pool must be initialised and the index in range.
inline uint32_t ulnwSlotStatus(const CPool *aPool, int32_t aIndex) { return aPool->mDbcStatus[aIndex].mStatus.load(); }

// ---- Trace (ulnwTrace.cpp) ----

// Every quoted text of the pool, once: the failure messages of the public functions and
// the formats of their trace and debug records.
#define ULNW_MESSAGES(X)                                                                                          \
    X(INVALID_HANDLE, "invalid SQLHDBCP handle")                                                                  \
    X(INVALID_ARGUMENT, "invalid argument(s)")                                                                    \
    X(INVALID_ATTRIBUTE, "invalid attribute argument")                                                            \
    X(OUT_OF_MEMORY, "out of memory")                                                                             \
    X(INIT_FAILED, "SQLHDBCP initialization failed")                                                              \
    X(NOT_POSSIBLE, "operation was not possible")                                                                 \
    X(STILL_IN_USE, "SQLHDBCP still in use")                                                                      \
    X(ALREADY_CONNECTED, "connection pool is already connected")                                                  \
    X(NOT_CONNECTED_YET, "connection pool is not connected yet")                                                  \
    X(ALL_IN_USE, "all connections in connection pool are in-use")                                               \
    X(CONFLICTS, "the configuration for connection pool has conflicts (MIN_POOL=%d MAX_POOL=%d)")                 \
    X(LOCK_FAILED, "locking CPool->Lock failed")                                                                  \
    X(UNLOCK_FAILED, "unlocking CPool->Lock failed")                                                              \
    X(NOT_SUFFICIENT_BUFFER, "not sufficient buffer")                                                             \
    X(READONLY, "this property is readonly")                                                                      \
    X(MIN_POOL_CONNECTED, "unable to change MinPool because CPool has been connected")                            \
    X(MAX_POOL_CONNECTED, "unable to change MaxPool because CPool has been connected")                            \
    X(STILL_IN_USE_COUNT, "%d connections are still in use")                                                      \
    X(STILL_EXIST_COUNT, "%d connections still exist(s)")                                                         \
    X(SEQUENCE_DISCONNECT, "function sequence error (call SQLCPoolDisconnect before freeing SQLHDBCP)")           \
    X(SEQUENCE_IN_USE, "function sequence error (%d connections are still in use)")                               \
    X(DSN_TOO_LONG, "DSN is too long (given:%d, strlen:%d)")                                                      \
    X(UID_TOO_LONG, "UID is too long (given:%d, strlen:%d)")                                                      \
    X(PWD_TOO_LONG, "PWD is too long (given:%d, strlen:%d)")                                                      \
    X(DSN_VALUE, "DSN=%s (%d)")                                                                                   \
    X(UID_VALUE, "UID=%s (%d)")                                                                                   \
    X(PWD_VALUE, "PWD=%s (%d)")                                                                                   \
    X(DSN_COPY_FAILED, "failed to copy DSN")                                                                      \
    X(UID_COPY_FAILED, "failed to copy Uid")                                                                      \
    X(PWD_COPY_FAILED, "failed to copy PWD")                                                                      \
    X(QUERY_TOO_LONG, "query is too long (%d)")                                                                   \
    X(QUERY_COPY_FAILED, "failed to copy validation query text")                                                 \
    X(RESULT_NOT_SET, "validation query result has not been set")                                                 \
    X(DSN_BUFFER, "datasource length=%d give buffer size=%d")                                                     \
    X(UID_BUFFER, "userid length=%d give buffer size=%d")                                                         \
    X(PWD_BUFFER, "password length=%d give buffer size=%d")                                                       \
    X(QUERY_BUFFER, "validation query text length=%d give buffer size=%d")                                        \
    X(ARGS_ALLOC, "CPool=%p *CPool=%p")                                                                           \
    X(ARGS_POOL, "CPool=%p")                                                                                      \
    X(ARGS_GET_ATTR, "CPool=%p Attribute=%d Value=%p(%d) BufferLength=%d")                                        \
    X(ARGS_SET_ATTR, "CPool=%p Attribute=%d Value=%p(%d), BufferLength=%d")                                       \
    X(ARGS_DBC, "CPool=%p Dbc=%p")                                                                                \
    X(ALLOCATING, "allocating SQLHDBCP (size=%d)")                                                                \
    X(ALLOCATED, "SQLHDBCP allocated at %p")                                                                      \
    X(INITIALIZING, "initializing CPool=%p")                                                                      \
    X(ALLOCATING_LOCK, "allocating memory for lock CPool->Lock (size=%ul)")                                       \
    X(ALLOCATED_LOCK, "allocated CPool->Lock=%p")                                                                 \
    X(INITIALIZING_LOCK, "initializing lock CPool->Lock")                                                         \
    X(LOCKING, "locking CPool->Lock")                                                                             \
    X(INITIALIZING_FIELDS, "initializing CPool(Cfg, Stat, TraceInfo)")                                            \
    X(ALLOCATING_ENV, "allocating CPool->Env with SQLAllocHandle")                                                \
    X(ALLOCATED_ENV, "allocated CPool->Env=%p")                                                                   \
    X(UNLOCKING, "unlocking CPool->Lock")                                                                         \
    X(INIT_COMPLETED, "initialization completed")                                                                 \
    X(DESTROYING_LOCK, "destroying CPool->Lock(%p)")                                                              \
    X(FREEING_ENV, "freeing CPool->Env with SQLFreeHandle")                                                       \
    X(FREEING_LOCK, "freeing CPool->Lock(%p)")                                                                    \
    X(FREEING_POOL, "freeing CPool(%p)")                                                                          \
    X(RETURN_SUCCESS, "return SUCCESS")                                                                           \
    X(RETURN_ERROR, "return ERROR")                                                                               \
    X(SQL_ERROR_RECORD, "\"%s\" failed (Rec:%d STATE:%s MSG:\"%s\" MSGLEN:%d NATIVE:0x%X")                        \
    X(SLOT_NULL_POOL, "CPool=NULL")                                                                               \
    X(SLOT_NULL_DBC, "CPool->Dbc = NULL")                                                                         \
    X(SLOT_RANGE, "MaxPool=%d ConnectIndex=%d")                                                                   \
    X(CLOSED_TO_OPEN, "%d(%p) closed -> open")                                                                    \
    X(IN_USE_TO_OPEN, "%d(%p) in-use -> open")                                                                    \
    X(CLOSED_TO_IN_USE, "%d(%p) closed -> in-use")                                                                \
    X(OPEN_TO_IN_USE, "%d(%p) open -> in-use")                                                                    \
    X(OPEN_TO_CLOSED, "%d(%p) open -> closed")                                                                    \
    X(IN_USE_TO_CLOSED, "%d(%p) in-use -> closed")                                                                \
    X(SLOT_IDLE_TIMEOUT, "CPool=%p ConnectIndex=%d idle timeout=%d")                                              \
    X(SET_IDLE_TIMEOUT, "SQLSetConnectAttr(%p, ZEPHALON_IDLE_TIMEOUT)...")                                        \
    X(NEW_IDLE_TIMEOUT, "new idle timeout=%d")                                                                    \
    X(SET_IDLE_TIMEOUT_FAILED, "SQLSetConnectAttr(DBC=%p, ZEPHALON_IDLE_TIMEOUT, %d, 0) failed")                  \
    X(SLOT, "CPool=%p ConnectIndex=%d")                                                                           \
    X(DEAD_FAILED, "SQLGetConnectAttr(SQL_ATTR_CONNECTION_DEAD) failed")                                          \
    X(DEAD_ANSWER, "SQLGetConnectAttr(%p, CONNECTION_DEAD) DEAD=%s")                                              \
    X(DISCONNECTING, "SQLDisconnect(%p)...")                                                                      \
    X(DISCONNECT_FAILED, "SQLDisconnect failed")                                                                  \
    X(UID_PWD, "UIDPWD=\"%s\"")                                                                                   \
    X(CONNSTR_FAILED, "failed to generate connection string")                                                     \
    X(CONNSTR, "connection string=\"%s\"")                                                                        \
    X(DRIVER_CONNECT, "SQLDriverConnect(%p, connstr, %d,...)...")                                                 \
    X(DRIVER_CONNECT_FAILED, "SQLDriverConnect failed")                                                           \
    X(VALIDATE_DBC, "Dbc=%p")                                                                                     \
    X(NOT_CONNECTED_CONNECTION, "not connected connection")                                                       \
    X(CONNECTION_NOT_CLOSED, "connection is not closed")                                                          \
    X(ALLOC_STMT, "SQLAllocHandle(SQL_HANDLE_STMT)")                                                              \
    X(VALIDATE_STMT, "Stmt=%p")                                                                                   \
    X(VALIDATE_PREPARE, "SQLPrepare(%p, \"%s\" (%d))...")                                                         \
    X(VALIDATE_EXECUTE, "SQLExecute(%p)...")                                                                      \
    X(VALIDATE_NUM_COLS, "SQLNumResultCols(%p) returns %d")                                                       \
    X(VALIDATE_DESCRIBE, "SQLDescribeCol(Ord:1 Name:\"%s\"(%d) Type:%d Size:%d,...)")                             \
    X(VALIDATE_BIND, "SQLBindCol(Ord:1 Type:SQL_C_SLONG,...)")                                                    \
    X(VALIDATE_FETCH, "SQLFetch(%p)")                                                                             \
    X(VALIDATION_SUCCESSFUL, "validation successful")                                                             \
    X(VALIDATE_FREE, "SQLFreeHandle(%p)")                                                                         \
    X(VALIDATION_FAILED, "validation failed")                                                                     \
    X(VALIDATE_FREE_STMT, "SQLFreeHandle(STMT)")                                                                  \
    X(ALLOCATING_STATUS, "allocating memory for DbcStatus")                                                       \
    X(ALLOCATING_DBC, "allocating memory for Dbc (MaxPool=%d)")                                                   \
    X(ALLOCATING_HANDLES, "allocating DBC handles")                                                               \
    X(SLOT_ALLOCATING, "%02d allocating")                                                                         \
    X(SLOT_ALLOC_FAILED, "%d SQLAllocHandle failed")                                                              \
    X(SETTING_PROPERTIES, "setting properties for DBC handles (idle_timeout=%d, connection_timeout=%d tracelog=%d)") \
    X(SLOT_IDLE_FAILED, "%02d SQLSetConnectAttr(%p, ZEPHALON_IDLE_TIMEOUT, 0) failed")                            \
    X(SLOT_TRACELOG_FAILED, "%02d SQLSetConnectAttr(%p, ZEPHALON_TRACELOG, %d) failed")                           \
    X(SLOT_PROPERTIES_DONE, "%02d setting idle_timeout, tracelog finished")                                       \
    X(INITIALIZING_STATISTICS, "initializing statistics")                                                         \
    X(MAKING_CONNECTIONS, "making %d connections")                                                                \
    X(SLOT_CONNECTING, "%02d connecting")                                                                         \
    X(SLOT_COUNTS, "%02d total:%d connected:%d in-use:%d idletimeout:%d")                                         \
    X(MIN_CONNECT_FAILED,                                                                                         \
      "opening the minimun number of connections (%d) for connection pool failed (failed at %d). please check "   \
      "ZEPHALON properties file at $ZEPHALON_HOME/conf/zephalon.properties.")                                     \
    X(VALIDATION_TEST_FAILED, "validation test failed")                                                           \
    X(STATISTICS,                                                                                                 \
      "statistics: total=%d connected=%d in-use=%d idle_timeout_set=%d min_pool=%d max_pool=%d")                  \
    X(COUNTS, "total=%d connected=%d in-use=%d ")                                                                 \
    X(COUNTS_RETURN, "total=%d connected=%d in-use=%d")                                                           \
    X(TOTAL_IN_USE, "total connection=%d in-use connection=%d")                                                   \
    X(FOUND_OPEN, "found open Dbc %d Dbc=%p")                                                                     \
    X(DBC_NOT_FOUND, "could not find Dbc=%p")                                                                     \
    X(RETURNING, "returning connection index=%d (%p)")                                                            \
    X(MANAGE_START, "CPool=%p connected=%d in-use=%d min_pool=%d")                                                \
    X(MANAGE_BEGIN, "BEGIN ==> total=%d connected=%d in-use=%d idletimeoutset=%d")                                \
    X(MANAGE_CONNECTING, "connecting %d th connection")                                                           \
    X(MANAGE_END, "END ==> total=%d connected=%d in-use=%d idletimeoutset=%d")                                    \
    X(FINALIZE_COUNTS, "number of total connections=%d, opened connection=%d")                                    \
    X(DISCONNECTING_ALL, "disconnecting connections")                                                             \
    X(SLOT_STATE, "%02d %s")                                                                                      \
    X(FREEING_HANDLES, "freeing Dbc handles")                                                                     \
    X(SLOT_FREE_FAILED, "%d SQLFreeHandle(%p) failed")                                                            \
    X(FREEING_DBC, "freeing Dbc (%p)")                                                                            \
    X(FREEING_STATUS, "freeing Dbc status (%p)")

enum ulnwMsg : int32_t {
#define ULNW_MSG_ENUM(aName, aText) ULNW_MSG_##aName,
    ULNW_MESSAGES(ULNW_MSG_ENUM)
#undef ULNW_MSG_ENUM
    ULNW_MSG_COUNT
};
extern const char *const gUlnwMessages[ULNW_MSG_COUNT];
#define ULNW_TEXT(aName) (gUlnwMessages[ULNW_MSG_##aName])

// The record names of the public functions and of the allocation's inner steps.
#define ULNW_NAME_ALLOC    "SQLCPoolAllocHandle"
#define ULNW_NAME_FREE     "SQLCPoolFreeHandle"
#define ULNW_NAME_SET_ATTR "SQLCPoolSetAttr"
#define ULNW_NAME_GET_ATTR "SQLCPoolGetAttr"
#define ULNW_NAME_INIT     "SQLCPoolInitialize"
#define ULNW_NAME_FINALIZE "SQLCPoolFinalize"
#define ULNW_NAME_GET      "SQLCPoolGetConnection"
#define ULNW_NAME_RETURN   "SQLCPoolReturnConnection"
#define ULNW_NAME_INNER    "CPoolInit"
#define ULNW_NAME_SLOT     "CPoolSlot"
#define ULNW_NAME_MANAGE   "CPoolManage"

// The process-wide level: 4 at start, one for every pool.
extern std::atomic<int32_t> gLogLevel;

void ulnwTraceSet(int32_t aLevel);
// Arguments of a public function: level 4 or 5; driver trace level 2 ("mid").
void ulnwTrace(const char *aName, const char *aFormat, ...);
// Progress records: level 5; driver trace level 3 ("high").
void ulnwDebug(const char *aName, const char *aFormat, ...);
// Failures: any level but 0; driver trace level 1 ("low").
void ulnwError(const char *aName, const char *aFormat, ...);
// The handle's diagnostic records as debug records, under the API function's name.
void ulnwTraceSqlError(const char *aName, const char *aApiName, int16_t aHandleType, void *aHandle);
// A public function's end: "return SUCCESS" or "return ERROR"; aResult unchanged.
int16_t ulnwReturn(const char *aName, int32_t aResult);
// A public function's failure: the error record with aMessage, then "return ERROR"; -1.
int16_t ulnwFail(const char *aName, const char *aMessage);

// ---- The handle and its attributes (ulnwCPool.cpp, ulnwAttribute.cpp) ----

#define ULNW_ATTR_COUNT 13

typedef int32_t (*ulnwSetAttrFunc)(CPool *aPool, void *aValue, int32_t aLength);
typedef int32_t (*ulnwGetAttrFunc)(CPool *aPool, void *aValue, int32_t aBufferLength, int32_t *aLength);

typedef struct ulnwSetAttrRow {
    int32_t         mId;
    ulnwSetAttrFunc mFunc;
} ulnwSetAttrRow;
typedef struct ulnwGetAttrRow {
    int32_t         mId;
    ulnwGetAttrFunc mFunc;
} ulnwGetAttrRow;

// Indexed by attribute id (ZEPHALON_CPOOL_ATTR_* in zephcli.h).
extern const ulnwSetAttrRow gSetAttrCallback[ULNW_ATTR_COUNT];
extern const ulnwGetAttrRow gGetAttrCallback[ULNW_ATTR_COUNT];

int16_t ulnwCPoolAllocHandle(SQLHDBCP *aPool);
int16_t ulnwCPoolFreeHandle(SQLHDBCP aPool);
int16_t ulnwCPoolSetAttr(SQLHDBCP aPool, int32_t aAttribute, void *aValue, int32_t aLength);
int16_t ulnwCPoolGetAttr(SQLHDBCP aPool, int32_t aAttribute, void *aValue, int32_t aBufferLength,
                         int32_t *aLength);

// ---- Operation (ulnwSlot.cpp, ulnwOperation.cpp) ----

int16_t ulnwCPoolInitialize(SQLHDBCP aPool);
int16_t ulnwCPoolFinalize(SQLHDBCP aPool);
int16_t ulnwCPoolGetConnection(SQLHDBCP aPool, SQLHDBC *aDbc);
int16_t ulnwCPoolReturnConnection(SQLHDBCP aPool, SQLHDBC aDbc);

// Slot operations, under the pool's lock. Each tests the pool, its arrays and the index
// first: the transitions then do nothing, the others return -1.
void    ulnwCPoolChangeConnectionStatusToOpen(CPool *aPool, int32_t aIndex);
void    ulnwCPoolChangeConnectionStatusToInUse(CPool *aPool, int32_t aIndex);
void    ulnwCPoolChangeConnectionStatusToClosed(CPool *aPool, int32_t aIndex);
int32_t ulnwCPoolSetConnectionIdleTimeout(CPool *aPool, int32_t aIndex, int32_t aSeconds);
// Probes a slot that is not in use: dead connections are disconnected, live ones open.
void    ulnwCPoolUpdateConnectionStatus(CPool *aPool, int32_t aIndex);
int32_t ulnwCPoolConnectConnection(CPool *aPool, int32_t aIndex);
int32_t ulnwCPoolDisconnectConnection(CPool *aPool, int32_t aIndex);
int32_t ulnwCPoolValidateConnection(CPool *aPool, int32_t aIndex);
// The connection text of the pool's Dsn, Uid and Pwd, each value written so that it
// stays one value; 0, or -1 when it cannot be written into aSize bytes.
int32_t ulnwCPoolMakeConnString(CPool *aPool, char *aBuffer, int32_t aSize);

// Maintenance, under the pool's lock.
void ulnwCPoolManageConnections(CPool *aPool);
void ulnwCPoolUpdateLastTimestamp(CPool *aPool);
void ulnwCPoolCheckLastTimestamp(CPool *aPool);
int64_t ulnwNowMicros(void);
