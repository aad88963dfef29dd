// The common header of every driver handle (ulnObject), the call context of a driver
// call (ulnFnContext), the function ids and the registry of live handles.
//
// Who calls: every core function fills a ulnFnContext on its stack with
// ulnInitFnContext, enters with ulnEnter and leaves with ulnExit (ulnStateMachine.h).
// Handle creators call ulnObjectInitialize, and ulnObjectMarkDestroyed just before the
// handle's memory goes.
//
// Invariants:
// - The record of each handle kind continues right after the header, and its first
//   field is the parent pointer (a connection's environment, a statement's connection, a
//   descriptor's connection or statement); an environment has its connection count there.
// - A handle is live from ulnObjectInitialize to ulnObjectMarkDestroyed. The frame and
//   both diagnostic readers ask the registry before touching a handle, so a freed handle
//   gives SQL_INVALID_HANDLE without its memory being read.
// - mExecFuncID is atomic: SQLCancel reads and writes it without the handle's lock.
// - mState changes only through ULN_OBJ_SET_STATE (ulnObjectInitialize sets the first
//   one): a statement in its connection's list keeps that connection's count of busy
//   statements (mBusyTally) in step with its state there.
// - The lock of a statement or descriptor is its connection's.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/vql/vql.h"
#include "core/vqp/vqp.h"
#include "ul/uln/ulnDiag.h"
#include "ul/ulu/ulu.h"

typedef enum ulnObjType {
    ULN_OBJ_TYPE_MIN = 0,
    ULN_OBJ_TYPE_ENV = 1,
    ULN_OBJ_TYPE_DBC = 2,
    ULN_OBJ_TYPE_STMT = 3,
    ULN_OBJ_TYPE_DESC = 4,
    ULN_OBJ_TYPE_SQL = 5,
    ULN_OBJ_TYPE_MAX = 6   // also the type of a destroyed handle
} ulnObjType;

typedef enum ulnDescType {
    ULN_DESC_TYPE_NODESC = 0,
    ULN_DESC_TYPE_APD = 1,
    ULN_DESC_TYPE_ARD = 2,
    ULN_DESC_TYPE_IRD = 3,
    ULN_DESC_TYPE_IPD = 4
} ulnDescType;

// States, numbered as the columns of the state tables.
enum {
    ULN_S_E0 = 0, ULN_S_E1, ULN_S_E2,
};
enum {
    ULN_S_C0 = 0, ULN_S_C1, ULN_S_C2, ULN_S_C3, ULN_S_C4, ULN_S_C5, ULN_S_C6,
};
enum {
    ULN_S_S0 = 0, ULN_S_S1, ULN_S_S2, ULN_S_S3, ULN_S_S4, ULN_S_S5, ULN_S_S6,
    ULN_S_S7, ULN_S_S8, ULN_S_S9, ULN_S_S10, ULN_S_S11, ULN_S_S12,
};
#define ULN_ENV_STATE_COUNT  3
#define ULN_DBC_STATE_COUNT  7
#define ULN_STMT_STATE_COUNT 13

// Function ids: the rows of the state tables.
typedef enum ulnFunctionId {
    ULN_FID_ALLOCHANDLE = 0,
    ULN_FID_BINDCOL = 1,
    ULN_FID_BINDPARAMETER = 2,
    ULN_FID_BULKOPERATIONS = 4,
    ULN_FID_CANCEL = 5,
    ULN_FID_CLOSECURSOR = 6,
    ULN_FID_COLATTRIBUTE = 7,
    ULN_FID_CONNECT = 9,
    ULN_FID_DRIVERCONNECT = 10,
    ULN_FID_DESCRIBECOL = 13,
    ULN_FID_DESCRIBEPARAM = 14,
    ULN_FID_DISCONNECT = 15,
    ULN_FID_ENDTRAN = 16,
    ULN_FID_EXECDIRECT = 17,
    ULN_FID_EXECUTE = 18,
    ULN_FID_FETCH = 19,
    ULN_FID_FETCHSCROLL = 20,
    ULN_FID_EXTENDEDFETCH = 21,
    ULN_FID_FOREIGNKEYS = 22,
    ULN_FID_FREEHANDLE_ENV = 23,
    ULN_FID_FREEHANDLE_DBC = 24,
    ULN_FID_FREEHANDLE_STMT = 25,
    ULN_FID_FREEHANDLE_DESC = 26,
    ULN_FID_FREESTMT = 27,
    ULN_FID_GETCONNECTATTR = 28,
    ULN_FID_GETDATA = 30,
    ULN_FID_GETDESCREC = 32,
    ULN_FID_GETENVATTR = 35,
    ULN_FID_GETFUNCTIONS = 36,
    ULN_FID_GETINFO = 37,
    ULN_FID_GETSTMTATTR = 38,
    ULN_FID_GETTYPEINFO = 40,
    ULN_FID_MORERESULTS = 41,
    ULN_FID_NATIVESQL = 42,
    ULN_FID_NUMPARAMS = 43,
    ULN_FID_NUMRESULTCOLS = 44,
    ULN_FID_PARAMDATA = 45,
    ULN_FID_PREPARE = 46,
    ULN_FID_PRIMARYKEYS = 47,
    ULN_FID_PROCEDURECOLUMNS = 48,
    ULN_FID_PROCEDURES = 49,
    ULN_FID_PUTDATA = 50,
    ULN_FID_ROWCOUNT = 51,
    ULN_FID_SETCONNECTATTR = 52,
    ULN_FID_SETDESCFIELD = 54,
    ULN_FID_SETENVATTR = 56,
    ULN_FID_SETPOS = 57,
    ULN_FID_SETSTMTATTR = 58,
    ULN_FID_SPECIALCOLUMNS = 59,
    ULN_FID_STATISTICS = 60,
    ULN_FID_TABLEPRIVILEGES = 61,
    ULN_FID_TABLES = 62,
    ULN_FID_COLUMNS = 64,
    ULN_FID_BINDFILETOCOL = 65,
    ULN_FID_BINDFILETOPARAM = 66,
    ULN_FID_GETLOB = 67,
    ULN_FID_PUTLOB = 68,
    ULN_FID_GETLOBLENGTH = 69,
    ULN_FID_FREELOB = 70,
    ULN_FID_GETPLAN = 71,
    ULN_FID_XA = 72,
    ULN_FID_TRIMLOB = 73,
    ULN_FID_MAX = 74,          // the number of rows
    ULN_FID_NONE = 74          // no function runs
} ulnFunctionId;

struct ulnEnv;
struct ulnDbc;
struct ulnStmt;
struct ulnDesc;

typedef struct ulnObject {
    vqlListNode           mList;          // in the parent's list of children; mData = the object
    uint32_t              mType;          // ulnObjType; 6 once destroyed
    uint32_t              mDescType;      // ulnDescType for descriptors, 0 otherwise
    int16_t               mState;
    std::atomic<uint32_t> mExecFuncID;    // the running call's id, ULN_FID_NONE outside calls
    // The count of busy statements of the connection whose list holds this statement; null
    // for every other handle, and for a statement in no connection's list.
    std::atomic<uint32_t> *mBusyTally;
    uluChunkPool         *mPool;
    uluMemory            *mMemory;
    uluLock              *mLock;
    ulnDiagHeader         mDiagHeader;
    int32_t               mSqlErrorRecordNumber;  // the embedded-SQL runtime's next record
} ulnObject;

// Phase of a call context.
#define ULN_STATE_ENTRY_POINT 0
#define ULN_STATE_EXIT_POINT  1
#define ULN_STATE_NOT_ENTERED 2

struct ulnFnContext;
typedef int32_t (*ulnStateFunc)(struct ulnFnContext *aFnContext);

typedef struct ulnFnContext {
    union {
        void           *mVoid;
        ulnObject      *mObj;
        struct ulnEnv  *mEnv;
        struct ulnDbc  *mDbc;
        struct ulnStmt *mStmt;
        struct ulnDesc *mDesc;
    } mHandle;
    uint32_t     mObjType;        // the kind the function expects
    uint32_t     mFuncID;         // ulnFunctionId
    uint32_t     mWhere;          // ULN_STATE_ENTRY_POINT, _EXIT_POINT, _NOT_ENTERED
    ulnStateFunc mStateFunc;
    uint32_t     mUlErrorCode;    // the chosen cell's error, ULN_EI_NONE for none
    uint32_t     mRowOutcome;     // array execution adds 2 for a failing row
    int16_t      mSqlReturn;
    void        *mArgs;
    uint8_t      mArgsReply;      // the reply mArgs waits for (its operation); 0: the call's own argument
    uint32_t     mFuncResult;     // a value a reply callback hands back
    uint32_t     mReserved;
    uint64_t     mCallbackData;   // a second such value
    uint8_t      mIsLocked;
    uint8_t      mIsFailoverSuccess;
    uint8_t      mPrepareFailed;  // an ErrorResult answered the call's prepare
} ulnFnContext;

// Fills the context with its initial values and, when the handle is live, resets the
// handle's diagnostic return code.
void ulnInitFnContext(ulnFnContext *aFnContext, uint32_t aFuncID, void *aHandle, uint32_t aObjType);
// The initial values alone, for a call that goes on to ulnEnter: the entry resets the
// return code once it holds the handle, or records why it refused the call.
void ulnInitFnContextForEnter(ulnFnContext *aFnContext, uint32_t aFuncID, void *aHandle, uint32_t aObjType);

// Sets up the header (list node, type, kind, state, no busy tally, no running call, pool,
// memory, error record number 1) and registers the handle as live. A null object, pool or
// memory or a type outside 1-5 is a broken invariant. -1 when the registry has no room.
int32_t ulnObjectInitialize(ulnObject *aObject, uint32_t aType, uint32_t aDescType, int16_t aState,
                            uluChunkPool *aPool, uluMemory *aMemory);
// Marks the handle destroyed (type 6) and takes it out of the registry; the caller frees
// its memory afterwards.
void     ulnObjectMarkDestroyed(ulnObject *aObject);
// True while aHandle is a handle between ulnObjectInitialize and ulnObjectMarkDestroyed.
vqp_bool_t ulnObjectIsLive(const void *aHandle);

// A connection's lock may be freed with it while another thread waits for it. A call
// therefore holds the lock of its handle while it waits: ulnObjectHoldLock gives the
// lock of a live handle with one more holder (null when the handle is not live) and runs
// aPeek, if given, while no handle can be removed, for what the call must read of the
// handle before it has the lock. ulnObjectReleaseLock drops the hold once the call has
// the lock or has given up. ulnObjectRetireLock frees a lock whose handle is gone: at
// once when nobody holds it, else when the last holder lets go.
// The type of aHandle read while no handle can be removed; 0 when it is not live.
uint32_t     ulnObjectTypeIfLive(const void *aHandle);
// The same, and when the handle is live, of aType and its lock is free, that lock taken
// at once (*aLocked): the call then neither holds the lock nor checks the handle again,
// since the handle was live when its lock was taken. Otherwise *aLocked is false and the
// caller waits through ulnObjectHoldLock. A thread calling again on the handle it found
// live last, with nothing removed since, does all this without the registry's mutex.
// *aHasLock tells whether the handle has a lock at all, read while it could not go away:
// once the look ends, another thread may free the handle.
uint32_t     ulnObjectTypeIfLiveTryLock(const void *aHandle, uint32_t aType, bool *aLocked, bool *aHasLock);
vqpThrMutex *ulnObjectHoldLock(ulnObject *aObject, void (*aPeek)(ulnObject *aObject, void *aArg), void *aArg);
void         ulnObjectReleaseLock(vqpThrMutex *aLock);
void         ulnObjectRetireLock(vqpThrMutex *aLock);

int32_t ulnObjectGetSqlErrorRecordNumber(ulnObject *aObject);
int32_t ulnObjectSetSqlErrorRecordNumber(ulnObject *aObject, int32_t aNumber);

#define ULN_OBJ_GET_TYPE(aObj)  (((ulnObject *)(aObj))->mType)
#define ULN_OBJ_GET_STATE(aObj) (((ulnObject *)(aObj))->mState)

// A statement above S7 is busy: it waits for data (S8 to S10) or executes (S11, S12).
// While one of a connection's statements is, the connection's transaction cannot end and
// the connection cannot go.
inline bool ulnObjectIsBusyState(int16_t aState) { return aState > ULN_S_S7; }

// The one way a handle's state changes. A statement that counts in its connection's tally
// moves the count only when it crosses into or out of the busy states, so an ordinary
// transition costs a comparison (the tally is not even read). SQLCancel may move a
// statement without the lock, hence the atomic count; nothing is ordered by it, hence
// relaxed.
inline void ulnObjectSetState(ulnObject *aObject, int16_t aState)
{
    const bool sWasBusy = ulnObjectIsBusyState(aObject->mState);
    aObject->mState = aState;
    if (sWasBusy == ulnObjectIsBusyState(aState)) {
        return;
    }
    std::atomic<uint32_t> *sTally = aObject->mBusyTally;
    if (sTally == nullptr) {
        return;
    }
    if (sWasBusy) {
        sTally->fetch_sub(1, std::memory_order_relaxed);
    } else {
        sTally->fetch_add(1, std::memory_order_relaxed);
    }
}

#define ULN_OBJ_SET_STATE(aObj, aState) ulnObjectSetState((ulnObject *)(aObj), (int16_t)(aState))
