// XA: the library as one resource manager of a distributed transaction.
//
// Who calls: a transaction manager calls the exported functions (ulxXaOpen .. ulxXaFree,
// declared in zephcli.h); the driver asks the connection list which XA connection an
// application handle stands in for (connection attributes SQL_ATTR_ENLIST_IN_DTC,
// SQL_ATTR_ENLIST_IN_XA and SQL_ATTR_XA_RMID), whether a branch is active, and re-opens
// an XA connection after failover; the embedded-SQL
// runtime installs the two session callbacks and takes over the connections opened
// before it started (ulnLoadOpenedXaConnections2QIRN).
//
// Invariants and locks:
// - One process-wide list of ulxXaConnection records, one per RMID, newest first, behind
//   a head record made once. The head's mutex guards the list links, every alias link
//   (ulnDbc::mXaConnection and mXaEnlisted of an enlisted handle) and each record's alias
//   chain. A session callback runs under that mutex during the hand-over walk, so it must
//   not call the list functions.
// - A record's status and recover fields are changed only by the XA calls of its own
//   RMID (the manager calls one RMID from one thread at a time); the status is read
//   elsewhere (ulnIsXaActive), so it is an atomic word.
// - A record owns its environment and connection handles and its XID buffer. Deleting a
//   record first detaches every handle enlisted in it: such a handle is then a plain,
//   unconnected handle of its own, never a way to freed memory.
// - XA functions report failures only in the connection's daily XA log file
//   (ulxLogTrace), never as diagnostics of an application handle.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/vqp/vqp.h"
#include "ul/include/zephcli.h"
#include "ul/uln/ulnNeighbours.h"
#include "ul/uln/ulnRequestWriters.h"

struct ulnEnv;
struct ulnDbc;
struct ulnFnContext;

// ---- XA log settings (ulxMsgLog.cpp) ----

#define ULX_XA_NAME_SIZE   256
#define ULX_LOG_DIR_SIZE   1024
#define ULX_LOG_FILE_NAME_MAX 255  // bytes of a file's own name the file systems take
// The longest directory, "/" and the longest file name, and the NUL: a log file's path is
// never cut.
#define ULX_LOG_FILE_SIZE  (ULX_LOG_DIR_SIZE + ULX_LOG_FILE_NAME_MAX + 1)

typedef struct ulxMsgLog {
    char mXaName[ULX_XA_NAME_SIZE];   // "NULL" when the open string names none
    char mLogDir[ULX_LOG_DIR_SIZE];
} ulxMsgLog;

void        ulxMsgLogInitialize(ulxMsgLog *aMsgLog);
// Reads "XA_NAME=" and "XA_LOG_DIR=" from the open string. A key counts only at the start
// of a pair (the text's start, or after ";" and blanks), so a value that merely contains
// a key (a password, say) never becomes a log name or directory.
void        ulxMsgLogParseOpenStr(ulxMsgLog *aMsgLog, const char *aOpenString);
void        ulxMsgLogSetXaName(ulxMsgLog *aMsgLog, const char *aName);
const char *ulxMsgLogGetXaName(ulxMsgLog *aMsgLog);
// The file name for today's local date; the snprintf result.
int32_t     ulxMsgLogGetLogFileName(ulxMsgLog *aMsgLog, char *aBuffer, size_t aBufferSize);
// Appends one record; 0, or -1 when the file cannot be opened (nothing written).
int32_t     ulxLogTrace(ulxMsgLog *aMsgLog, int32_t aRmid, const char *aFunctionName, const char *aCodeName,
                        uint32_t aNativeError, const char *aMessage);
// The same for a given local time and process id (the record is otherwise identical).
int32_t     ulxLogTraceAt(ulxMsgLog *aMsgLog, const vqpTimeParts *aTime, uint64_t aPid, int32_t aRmid,
                          const char *aFunctionName, const char *aCodeName, uint32_t aNativeError,
                          const char *aMessage);
// The file name for a given date. The XA name in it is cut, on a character's end, so that
// the file's own name keeps within ULX_LOG_FILE_NAME_MAX; the settings keep it whole.
int32_t     ulxMsgLogFormatFileName(ulxMsgLog *aMsgLog, const vqpTimeParts *aTime, char *aBuffer,
                                    size_t aBufferSize);

// ---- The connection list (ulxConnection.cpp) ----

// The status words (ulxConnStatus) and the calls the driver makes (enlisting, the
// status, the failover re-open, the hand-over to the runtime) are declared in the
// driver's seam, ul/uln/ulnNeighbours.h.

typedef struct ulxXaConnection {
    int32_t               mRMID;
    std::atomic<int32_t>  mStatus;
    ulxMsgLog             mMsgLog;
    struct ulnEnv        *mEnv;
    struct ulnDbc        *mDbc;
    vqpThrMutex          *mLock;          // the head's only: guards the list
    int32_t               mRecoverCount;
    int32_t               mRecoverCursor; // -1: no scan open
    XID                  *mXidBuffer;
    struct ulxXaConnection *mNext;
    int64_t               mOpenFlags;     // kept for the re-open after failover
    struct ulnDbc        *mAliasHead;     // handles enlisted in this record (under the list mutex)
} ulxXaConnection;

typedef void (*ulxSesConnCallback)(int32_t aRmid, void *aEnv, void *aDbc);
typedef void (*ulxSesDisConnCallback)(void);

int32_t          ulxInitConnHeader(void);
void             ulxDestroyConnHeader(void);
ulxXaConnection *ulxGetConnectionHeader(void);
int32_t          ulxAddConnection(int32_t aRmid, ulxXaConnection **aXaConnection, int64_t aOpenFlags);
int32_t          ulxFindConnection(int32_t aRmid, ulxXaConnection **aXaConnection);
int32_t          ulxGetFirstConnection(ulxXaConnection **aXaConnection);
int32_t          ulxDeleteConnection(int32_t aRmid);
void             ulxConnSetDisconn(ulxXaConnection *aXaConnection);
void             ulxConnSetActive(ulxXaConnection *aXaConnection);
void             ulxConnInitRecover(ulxXaConnection *aXaConnection);
// Sets the record's handles under the list mutex, which enlisted handles read them under.
void             ulxConnSetHandles(ulxXaConnection *aXaConnection, struct ulnEnv *aEnv, struct ulnDbc *aDbc);
void             ulxSetCallbackSesConn(ulxSesConnCallback aCallback);
void             ulxSetCallbackSesDisConn(ulxSesDisConnCallback aCallback);
void             ulxCallSesConn(int32_t aRmid, void *aEnv, void *aDbc);
void             ulxCallSesDisConn(void);

// ---- The wire exchange (ulxProtocol.cpp) ----

enum ulxXaOp : uint8_t {
    ULX_XA_OPEN = 1,
    ULX_XA_CLOSE = 2,
    ULX_XA_START = 3,
    ULX_XA_END = 4,
    ULX_XA_PREPARE = 5,
    ULX_XA_COMMIT = 6,
    ULX_XA_ROLLBACK = 7,
    ULX_XA_FORGET = 8,
    ULX_XA_RECOVER = 9,
    ULX_XA_HEURISTIC_COMPLETED = 128,
};

// The XA requests' and an XID's sizes on the wire are the request writers'
// (ULN_REQ_XID_SIZE, ULN_REQ_XA_OPERATION_SIZE, ULN_REQ_XA_TRANSACTION_SIZE).
static_assert(ULN_REQ_XA_DATA_SIZE == XIDDATASIZE, "an XID's data travels whole");

// What the reply callbacks fill for the exchange that reads them (the call context's
// argument).
typedef struct ulxXaReply {
    uint8_t  mOp;         // the request's XA operation, which its XaResult must echo
    int32_t  mResult;     // the XaResult's code; 0 before any reply
    bool     mGotResult;
    int32_t  mAnnounced;  // XIDs a recover's XaResult announced
    int32_t  mSlot;       // XaXid replies stored so far
    XID     *mXidBuffer;  // owned until handed out
} ulxXaReply;

int32_t ulxConnectionProtocol(ulxXaConnection *aXaConnection, uint8_t aOp, int32_t aRmid, int64_t aFlags,
                              int32_t *aResult);
int32_t ulxTransactionProtocol(ulxXaConnection *aXaConnection, uint8_t aOp, int32_t aRmid, int64_t aFlags,
                               const XID *aXid, int32_t *aResult);
int32_t ulxRecoverProtocol(ulxXaConnection *aXaConnection, uint8_t aOp, int32_t aRmid, int64_t aFlags,
                           XID **aXidBuffer, int64_t aCount, int32_t *aXidCount);

// ---- The resource-manager functions (ulxXa.cpp) ----

// Whether a global id and a branch qualifier of these lengths fit an XID's data together.
// Each length is bounded before the two are added, so no pair of lengths can wrap into a
// sum that looks small: the one check for XIDs from the manager and from the server.
bool    ulxXidLengthsFit(int64_t aGtridLength, int64_t aBqualLength);
// 0 when the XID's lengths fit its data (ulxXidLengthsFit), else -1.
int32_t checkXID(const XID *aXid);
// Logs a failed exchange with the connection's first diagnostic record.
void    traceErrorMessage(ulxXaConnection *aXaConnection, const char *aFunctionName, int32_t aRmid, int32_t aCode);
// The name of an XA return code in the log; "NONE" outside -9 to 9.
const char *ulxReturnName(int32_t aCode);
