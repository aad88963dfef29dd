// The call frame: entering and leaving a driver call.

#include <ctime>

#include "core/vqe/vqe.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDesc.h"
#include "ul/uln/ulnStateMachine.h"
#include "ul/uln/ulnStmt.h"

std::atomic<int64_t> gUlnForceUnlockWaitUsec{ULN_FORCE_UNLOCK_WAIT_DEFAULT_USEC};

namespace {

const ulnStateCell kDescriptorCell = {.mStateFunc = 0, .mErrorCode = ULN_EI_NONE};

const ulnStateCell *cellFor(ulnObject *aObject, uint32_t aFuncID)
{
    int16_t sState = aObject->mState;
    VQE_ASSERT(aFuncID < ULN_FID_MAX);
    switch (aObject->mType) {
    case ULN_OBJ_TYPE_ENV:
        VQE_ASSERT(sState >= 0 && sState < ULN_ENV_STATE_COUNT);
        return &ulnStateEnvTbl[aFuncID][sState];
    case ULN_OBJ_TYPE_DBC:
        VQE_ASSERT(sState >= 0 && sState < ULN_DBC_STATE_COUNT);
        return &ulnStateDbcTbl[aFuncID][sState];
    case ULN_OBJ_TYPE_STMT:
        VQE_ASSERT(sState >= 0 && sState < ULN_STMT_STATE_COUNT);
        return &ulnStateStmtTbl[aFuncID][sState];
    case ULN_OBJ_TYPE_DESC:
        return &kDescriptorCell;
    default:
        VQE_ASSERT(aObject->mType >= ULN_OBJ_TYPE_ENV && aObject->mType <= ULN_OBJ_TYPE_DESC);
        return nullptr;
    }
}

void chooseCell(ulnFnContext *aFnContext)
{
    const ulnStateCell *sCell = cellFor(aFnContext->mHandle.mObj, aFnContext->mFuncID);
    aFnContext->mUlErrorCode = sCell->mErrorCode;
    aFnContext->mStateFunc = ulnStateFuncTbl[sCell->mStateFunc];
}

void invalidHandle(ulnFnContext *aFnContext, bool aHandleReadable)
{
    if (aHandleReadable) {
        aFnContext->mHandle.mObj->mDiagHeader.mReturnCode = SQL_INVALID_HANDLE;
    }
    aFnContext->mSqlReturn = SQL_INVALID_HANDLE;
}

void releaseLock(ulnFnContext *aFnContext)
{
    if (aFnContext->mIsLocked == 1) {
        aFnContext->mIsLocked = 0;
        vqpThrMutexUnlock(aFnContext->mHandle.mObj->mLock);
    }
}

// FORCE_UNLOCK calls wait a bounded time for a lock another call on the connection
// holds instead of staying blocked behind it.
bool waitForLockBounded(vqpThrMutex *aLock)
{
    struct timespec sDeadline;
    clock_gettime(CLOCK_REALTIME, &sDeadline);
    int64_t sWait = gUlnForceUnlockWaitUsec.load();
    sDeadline.tv_sec += (time_t)(sWait / 1000000);
    sDeadline.tv_nsec += (long)(sWait % 1000000) * 1000;
    if (sDeadline.tv_nsec >= 1000000000L) {
        sDeadline.tv_sec++;
        sDeadline.tv_nsec -= 1000000000L;
    }
    return pthread_mutex_timedlock(aLock, &sDeadline) == 0;
}

void peekForceUnlock(ulnObject *aObject, void *aForceUnlock)
{
    const ulnDbc *sDbc = ulnDiagFindDbc(aObject);
    *static_cast<bool *>(aForceUnlock) = sDbc != nullptr && sDbc->mForceUnlock == 1;
}

bool isForceUnlockCall(uint32_t aFuncID)
{
    return aFuncID == ULN_FID_DISCONNECT || aFuncID == ULN_FID_ENDTRAN || aFuncID == ULN_FID_FREEHANDLE_STMT;
}

}  // namespace

int32_t ulnEnter(ulnFnContext *aFnContext, void *aArgs)
{
    aFnContext->mArgs = aArgs;
    ulnObject *sObject = aFnContext->mHandle.mObj;
    // A freed handle is recognised without reading the memory it had.
    // Its type is read while it cannot be freed: another thread may be freeing it now.
    // A lock nobody holds is taken in the same step (SQLCancel runs beside the call it
    // cancels, so it never takes it there).
    bool     sLockedAtOnce = false;
    bool     sHasLock = false;
    uint32_t sType = 0;
    if (sObject != nullptr) {
        sType = aFnContext->mFuncID == ULN_FID_CANCEL
                    ? ulnObjectTypeIfLive(sObject)
                    : ulnObjectTypeIfLiveTryLock(sObject, aFnContext->mObjType, &sLockedAtOnce, &sHasLock);
    }
    if (sType == 0) {
        invalidHandle(aFnContext, false);
        return -1;
    }
    if (sType != aFnContext->mObjType) {
        invalidHandle(aFnContext, true);
        return -1;
    }
    if (sLockedAtOnce) {
        aFnContext->mIsLocked = 1;
    }
    // Nothing of the handle is read here outside the look: it may be freed meanwhile (a
    // wait for its lock finds that out under the registry's mutex). SQLCancel runs beside
    // its call and reads the handle as it is.
    bool sTakeLock = !sLockedAtOnce && (aFnContext->mFuncID == ULN_FID_CANCEL ? sObject->mLock != nullptr : sHasLock);
    if (aFnContext->mFuncID == ULN_FID_CANCEL && sObject->mType == ULN_OBJ_TYPE_STMT &&
        ulnStmtLoadId(&reinterpret_cast<ulnStmt *>(sObject)->mPendingFunctionID) == ULN_FID_NONE) {
        sTakeLock = false;  // runs beside the call it cancels
    }
    if (sTakeLock) {
        // The connection may be freed by another thread while this call waits: the lock
        // is held so that it outlives the wait, and what the wait needs of the handle is
        // read while the handle cannot go away.
        bool         sForceUnlock = false;
        vqpThrMutex *sLock = ulnObjectHoldLock(sObject, peekForceUnlock, &sForceUnlock);
        if (sLock == nullptr) {
            invalidHandle(aFnContext, false);
            return -1;
        }
        bool sLocked = true;
        if (sForceUnlock && isForceUnlockCall(aFnContext->mFuncID)) {
            sLocked = waitForLockBounded(sLock);
        } else {
            vqpThrMutexLock(sLock);
        }
        if (!sLocked) {
            ulnObjectReleaseLock(sLock);
            // The holder may be adding or clearing records: the refusal replaces them
            // under the diagnostics' own lock instead of landing behind stale ones.
            return ulnErrorRefuseHeldHandle(aFnContext, ULN_EI_HYT01_TIMEOUT);
        }
        aFnContext->mIsLocked = 1;
        // The handle may have been freed while this call waited; its record is then not
        // read again, and the lock taken is the one released.
        if (ulnObjectIsLive(sObject) != VQP_TRUE || sObject->mType != aFnContext->mObjType) {
            invalidHandle(aFnContext, false);
            aFnContext->mIsLocked = 0;
            vqpThrMutexUnlock(sLock);
            ulnObjectReleaseLock(sLock);
            return -1;
        }
        ulnObjectReleaseLock(sLock);  // held now, it cannot be freed before this call exits
    }
    if (ulnClearDiagnosticInfoFromObject(sObject) != 0) {
        ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ulnEnter");
        releaseLock(aFnContext);
        return -1;
    }
    aFnContext->mWhere = ULN_STATE_ENTRY_POINT;
    chooseCell(aFnContext);
    if (aFnContext->mStateFunc(aFnContext) != 0) {
        releaseLock(aFnContext);
        return -1;
    }
    sObject->mExecFuncID.store(aFnContext->mFuncID, std::memory_order_release);
    return 0;
}

int32_t ulnExit(ulnFnContext *aFnContext)
{
    VQE_ASSERT(aFnContext->mStateFunc != nullptr);
    ulnObject *sObject = aFnContext->mHandle.mObj;
    aFnContext->mWhere = ULN_STATE_EXIT_POINT;
    int32_t sResult = aFnContext->mStateFunc(aFnContext) == 0 ? 0 : -1;
    if (sResult != 0 || aFnContext->mIsLocked == 1) {
        sObject->mExecFuncID.store(ULN_FID_NONE, std::memory_order_release);
    }
    releaseLock(aFnContext);
    return sResult;
}

ulnStateFunc ulnStateGetStateFunc(ulnFnContext *aFnContext)
{
    const ulnStateCell *sCell = cellFor(aFnContext->mHandle.mObj, aFnContext->mFuncID);
    aFnContext->mUlErrorCode = sCell->mErrorCode;
    return ulnStateFuncTbl[sCell->mStateFunc];
}

void ulnUpdateDeferredState(ulnFnContext *aFnContext, ulnStmt *aStmt)
{
    if (aStmt->mDeferredStateFunc == nullptr) {
        return;
    }
    chooseCell(aFnContext);
    aStmt->mDeferredStateFunc = nullptr;
}

vqp_bool_t ulnStateCheckR(ulnFnContext *aFnContext)
{
    return aFnContext->mHandle.mStmt->mResultSetCount != 0 ? VQP_TRUE : VQP_FALSE;
}

void ulnStateMoveExecuted(ulnFnContext *aFnContext)
{
    ulnStmt *sStmt = aFnContext->mHandle.mStmt;
    if (ulnStateCheckR(aFnContext) == VQP_TRUE) {
        ULN_OBJ_SET_STATE(sStmt, ULN_S_S5);
        ulnCursorOpen(&sStmt->mCursor);
    } else {
        ULN_OBJ_SET_STATE(sStmt, ULN_S_S4);
    }
}

int16_t ulnStateOfPositionedEnd(const ulnStmt *aStmt)
{
    const uint32_t sFetch = aStmt->mFetchFunctionID;
    if (sFetch == ULN_FID_FETCH || sFetch == ULN_FID_FETCHSCROLL) {
        return ULN_S_S6;
    }
    return sFetch == ULN_FID_EXTENDEDFETCH ? ULN_S_S7 : ULN_S_S5;
}

vqp_bool_t ulnStateCheckLastResult(ulnFnContext *aFnContext)
{
    (void)aFnContext;
    return VQP_TRUE;
}
