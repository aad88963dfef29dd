// SQLAllocHandle and SQLFreeHandle for the four handle kinds.

#include <cstring>

#include "ul/uln/ulnCallFrame.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDesc.h"
#include "ul/uln/ulnEnv.h"
#include "ul/uln/ulnAllocHandle.h"
#include "ul/uln/ulnStateMachine.h"
#include "ul/uln/ulnStmt.h"
#include "ul/uln/ulnTraceLog.h"

namespace {

const char *handleTypeName(int16_t aHandleType)
{
    switch (aHandleType) {
    case SQL_HANDLE_ENV: return "env";
    case SQL_HANDLE_DBC: return "dbc";
    case SQL_HANDLE_STMT: return "stmt";
    case SQL_HANDLE_DESC: return "desc";
    default: return "invalid";
    }
}

constexpr int32_t kTraceLow = ULN_TRACE_LOG_LEVEL_LOW;
constexpr int32_t kTraceMid = ULN_TRACE_LOG_LEVEL_MID;

int32_t allocStmt(ulnFnContext *aFnContext, ulnDbc *aDbc, void **aOutputHandle)
{
    if (aOutputHandle == nullptr) {
        ulnError(aFnContext, ULN_EI_HY009_NULL_POINTER);
        return -1;
    }
    if (ulnDbcCheckStmtLimit(aFnContext, aDbc) != 0) {
        return -1;
    }
    ulnStmt *sStmt = nullptr;
    if (ulnStmtCreate(aDbc, &sStmt) != 0) {
        ulnError(aFnContext, ULN_EI_HY001_MEMORY, "AllocHandleStmt");
        return -1;
    }
    ulnStmtInitialize(sStmt);
    if (ulnDbcAddStmt(aDbc, sStmt) != 0) {
        // Every client id in use: the limit above normally keeps this from happening.
        (void)ulnStmtDestroy(sStmt);
        ulnError(aFnContext, ULN_EI_HY000_TOO_MANY_STMTS);
        return -1;
    }
    (void)ulnCacheCreateIPCDA(aFnContext, aDbc);
    int32_t sFetchAhead = (int32_t)ulnDbcGetAttrFetchAheadRows(aDbc);
    sStmt->mAttrPrefetchRows = sFetchAhead < 0 ? (uint32_t)INT32_MAX : (uint32_t)sFetchAhead;
    sStmt->mAttrDeferPrepares = aDbc->mDeferPrepares;
    *aOutputHandle = sStmt;
    return 0;
}

int32_t allocDesc(ulnFnContext *aFnContext, ulnDbc *aDbc, void **aOutputHandle)
{
    if (aOutputHandle == nullptr) {
        ulnError(aFnContext, ULN_EI_HY009_NULL_POINTER);
        return -1;
    }
    ulnDesc *sDesc = nullptr;
    if (ulnDescCreate(&aDbc->mObj, &sDesc, ULN_DESC_TYPE_ARD, ULN_DESC_ALLOCTYPE_EXPLICIT) != 0) {
        ulnError(aFnContext, ULN_EI_HY001_MEMORY, "AllocHandleDesc");
        return -1;
    }
    if (ulnDescInitialize(sDesc, &aDbc->mObj) != 0) {
        ulnError(aFnContext, ULN_EI_HY001_MEMORY, "AllocHandleDesc rollback");
        if (ulnDescDestroy(sDesc) != 0) {
            ulnError(aFnContext, ULN_EI_HY001_MEMORY, "AllocHandleDesc rollback");
        }
        return -1;
    }
    ulnDescInitializeUserPart(sDesc);
    ulnDbcAddDesc(aDbc, sDesc);
    *aOutputHandle = sDesc;
    return 0;
}

// Statements and descriptors are made on the connection that really serves the handle.
int16_t allocOnConnection(int16_t aHandleType, void *aInputHandle, void **aOutputHandle)
{
    ulnDbc *sDbc = static_cast<ulnDbc *>(aInputHandle);
    if (ulnObjectIsLive(sDbc) == VQP_TRUE && ULN_OBJ_GET_TYPE(sDbc) == ULN_OBJ_TYPE_DBC) {
        sDbc = ulnDbcSwitch(sDbc);
    }
    ulnCallFrame sFrame(ULN_FID_ALLOCHANDLE, sDbc, ULN_OBJ_TYPE_DBC, __func__, ULN_ARG_FROM_INT(aHandleType));
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    ulnFnContext &sFnContext = sFrame.mFnContext;
    int32_t sMade = aHandleType == SQL_HANDLE_STMT ? allocStmt(&sFnContext, sDbc, aOutputHandle)
                                                   : allocDesc(&sFnContext, sDbc, aOutputHandle);
    if (sMade != 0 && sFnContext.mSqlReturn == SQL_SUCCESS) {
        sFnContext.mSqlReturn = SQL_ERROR;
    }
    (void)sFrame.leave();
    return sFnContext.mSqlReturn;
}

int16_t freeStmt(ulnStmt *aStmt, const char *aCaller)
{
    ulnDbc *sDbc = ulnObjectIsLive(aStmt) == VQP_TRUE && ULN_OBJ_GET_TYPE(aStmt) == ULN_OBJ_TYPE_STMT
                       ? aStmt->mParentDbc
                       : nullptr;
    ulnCallFrame sFrame(ULN_FID_FREEHANDLE_STMT, aStmt, ULN_OBJ_TYPE_STMT, __func__, sDbc);
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    ulnFnContext &sFnContext = sFrame.mFnContext;
    if (aStmt->mRowsetStmt != nullptr) {
        if (ulnFreeHandleStmtBody(&sFnContext, sDbc, aStmt->mRowsetStmt, 1) != 0) {
            return sFrame.leave();
        }
        aStmt->mRowsetStmt = nullptr;
    }
    if (ulnFreeHandleStmtBody(&sFnContext, sDbc, aStmt, 1) != 0) {
        return sFrame.leave();
    }
    // The statement is gone: the connection's state moves and the lock is released here.
    sFrame.handleGone();
    sFnContext.mWhere = ULN_STATE_EXIT_POINT;
    sFnContext.mArgs = sDbc;
    ulnSFID_26(&sFnContext);
    if (sFnContext.mIsLocked == 1) {
        sFnContext.mIsLocked = 0;
        vqpThrMutexUnlock(sDbc->mObj.mLock);
    }
    ULN_TRACE_LOG(nullptr, kTraceMid, nullptr, 0, aCaller, " %-4s [%p] %d", "stmt", (void *)aStmt,
                  (int)sFnContext.mSqlReturn);
    return sFnContext.mSqlReturn;
}

int16_t freeDesc(ulnDesc *aDesc, const char *aCaller)
{
    ulnObject *sParent = ulnObjectIsLive(aDesc) == VQP_TRUE && ULN_OBJ_GET_TYPE(aDesc) == ULN_OBJ_TYPE_DESC
                             ? aDesc->mParentObject
                             : nullptr;
    ulnCallFrame sFrame(ULN_FID_FREEHANDLE_DESC, aDesc, ULN_OBJ_TYPE_DESC, __func__, sParent);
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    ulnFnContext &sFnContext = sFrame.mFnContext;
    if (aDesc->mAllocType == ULN_DESC_ALLOCTYPE_IMPLICIT) {
        ulnError(&sFnContext, ULN_EI_HY017_IMPLICIT_DESC);
        return sFrame.leave();
    }
    ulnDbc *sDbc = reinterpret_cast<ulnDbc *>(sParent);
    vqpThrMutex *sLock = aDesc->mObj.mLock;
    if (ulnFreeHandleDescBody(&sFnContext, sDbc, aDesc) != 0) {
        return sFrame.leave();
    }
    sFrame.handleGone();  // the descriptor is gone: its lock is released here
    if (sFnContext.mIsLocked == 1) {
        sFnContext.mIsLocked = 0;
        vqpThrMutexUnlock(sLock);
    }
    ULN_TRACE_LOG(nullptr, kTraceMid, nullptr, 0, aCaller, " %-4s [%p] %d", "desc", (void *)aDesc,
                  (int)sFnContext.mSqlReturn);
    return sFnContext.mSqlReturn;
}

/* ---- environments and connections ---- */

// A call on the freed handle may still be waiting for its lock: the lock goes when the
// last such call has let go of it.
void releaseOwnLock(uluLock *aLock)
{
    ulnObjectRetireLock(aLock);
}

int16_t allocEnv(void **aOutputHandle)
{
    if (aOutputHandle == nullptr) {
        return SQL_ERROR;
    }
    ulnEnv *sEnv = nullptr;
    if (ulnEnvCreate(&sEnv) != 0 || ulnEnvInitialize(sEnv) != 0) {
        *aOutputHandle = nullptr;
        return SQL_ERROR;
    }
    *aOutputHandle = sEnv;
    return SQL_SUCCESS;
}

// Copies a client-property path into a connection field, cut to the field.
void copyPath(char (&aField)[ULN_DBC_PATH_SIZE], const vqp_str_t &aPath)
{
    size_t sLength = aPath.mString == nullptr ? 0 : std::strlen(aPath.mString);
    if (sLength > ULN_DBC_PATH_SIZE - 1) {
        sLength = ULN_DBC_PATH_SIZE - 1;
    }
    if (sLength > 0) {
        std::memcpy(aField, aPath.mString, sLength);
    }
    aField[sLength] = '\0';
}

int32_t makeDbc(ulnFnContext *aFnContext, ulnEnv *aEnv, void **aOutputHandle)
{
    if (aOutputHandle == nullptr) {
        ulnError(aFnContext, ULN_EI_HY009_NULL_POINTER);
        return -1;
    }
    ulnDbc *sDbc = nullptr;
    if (ulnDbcCreate(&sDbc) != 0) {
        ulnError(aFnContext, ULN_EI_HY001_MEMORY, "ulnAllocHandleDbc");
        return -1;
    }
    if (ulnDbcInitialize(sDbc) != 0) {
        ulnError(aFnContext, ULN_EI_HY000_NO_FACTORY, "ulnAllocHandleDbc");
        vqpThrMutex *sLock = sDbc->mObj.mLock;
        if (ulnDbcDestroy(sDbc) == 0) {
            releaseOwnLock(sLock);
        }
        return -1;
    }
    ulnEnvAddDbc(aEnv, sDbc);
    sDbc->mOdbcVersion = aEnv->mOdbcVersion;
    const ulnProperties &sProperties = aEnv->mProperties;
    copyPath(sDbc->mUnixdomainFilepath, sProperties.mUnixdomainFilepath);
    copyPath(sDbc->mIpcFilepath, sProperties.mIpcFilepath);
    copyPath(sDbc->mIPCDAFilepath, sProperties.mIPCDAFilepath);
    sDbc->mIPCDASleepTime = sProperties.mIPCDASleepTime;
    sDbc->mIPCDAExpireCount = sProperties.mIPCDAExpireCount;
    *aOutputHandle = sDbc;
    return 0;
}

int16_t allocDbc(ulnEnv *aEnv, void **aOutputHandle)
{
    ulnCallFrame sFrame(ULN_FID_ALLOCHANDLE, aEnv, ULN_OBJ_TYPE_ENV, __func__, ULN_ARG_FROM_INT(SQL_HANDLE_DBC));
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    ulnFnContext &sFnContext = sFrame.mFnContext;
    if (makeDbc(&sFnContext, aEnv, aOutputHandle) != 0 && sFnContext.mSqlReturn == SQL_SUCCESS) {
        sFnContext.mSqlReturn = SQL_ERROR;
    }
    (void)sFrame.leave();
    return sFnContext.mSqlReturn;
}

int16_t freeEnv(ulnEnv *aEnv, const char *aCaller)
{
    ULN_TRACE_LOG(nullptr, kTraceMid, nullptr, 0, aCaller, " %-4s [%p]", "env", (void *)aEnv);
    ulnCallFrame sFrame(ULN_FID_FREEHANDLE_ENV, aEnv, ULN_OBJ_TYPE_ENV, __func__);
    // A bad environment is an error, not an invalid handle.
    if (!sFrame.entered()) {
        return SQL_ERROR;
    }
    ulnFnContext &sFnContext = sFrame.mFnContext;
    vqpThrMutex *sLock = aEnv->mObj.mLock;
    if (ulnEnvDestroy(aEnv) != 0) {
        ulnError(&sFnContext, ULN_EI_HY013_MEMORY, "Freeing ENV handle.");
        (void)sFrame.leave();
        return SQL_ERROR;
    }
    sFrame.handleGone();
    sFnContext.mIsLocked = 0;
    vqpThrMutexUnlock(sLock);
    releaseOwnLock(sLock);
    return SQL_SUCCESS;
}

int16_t freeDbc(ulnDbc *aDbc, const char *aCaller)
{
    if (ulnObjectIsLive(aDbc) != VQP_TRUE || ULN_OBJ_GET_TYPE(aDbc) != ULN_OBJ_TYPE_DBC ||
        aDbc->mParentEnv == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    ulnEnv *sEnv = aDbc->mParentEnv;
    vqpThrMutex *sEnvLock = sEnv->mObj.mLock;
    vqpThrMutexLock(sEnvLock);
    ulnCallFrame sFrame(ULN_FID_FREEHANDLE_DBC, aDbc, ULN_OBJ_TYPE_DBC, __func__, sEnv);
    if (!sFrame.entered()) {
        vqpThrMutexUnlock(sEnvLock);
        return sFrame.result();
    }
    ulnFnContext &sFnContext = sFrame.mFnContext;
    vqpThrMutex *sLock = aDbc->mObj.mLock;
    if (ulnEnvRemoveDbc(sEnv, aDbc) != 0 || ulnDbcDestroy(aDbc) != 0) {
        ulnError(&sFnContext, ULN_EI_HY013_MEMORY, "Freeing DBC handle.");
        (void)sFrame.leave();
        vqpThrMutexUnlock(sEnvLock);
        return sFnContext.mSqlReturn;
    }
    sFrame.handleGone();
    sFnContext.mIsLocked = 0;
    vqpThrMutexUnlock(sLock);
    releaseOwnLock(sLock);
    sFnContext.mWhere = ULN_STATE_EXIT_POINT;
    sFnContext.mArgs = sEnv;
    ulnSFID_95(&sFnContext);
    vqpThrMutexUnlock(sEnvLock);
    ULN_TRACE_LOG(nullptr, kTraceMid, nullptr, 0, aCaller, " %-4s [%p] %d", "dbc", (void *)aDbc,
                  (int)sFnContext.mSqlReturn);
    return sFnContext.mSqlReturn;
}

}  // namespace

int16_t ulnAllocHandle(int16_t aHandleType, void *aInputHandle, void **aOutputHandle)
{
    int16_t sReturn;
    switch (aHandleType) {
    case SQL_HANDLE_ENV:
        sReturn = allocEnv(aOutputHandle);
        break;
    case SQL_HANDLE_DBC:
        sReturn = allocDbc(static_cast<ulnEnv *>(aInputHandle), aOutputHandle);
        break;
    case SQL_HANDLE_STMT:
    case SQL_HANDLE_DESC:
        sReturn = allocOnConnection(aHandleType, aInputHandle, aOutputHandle);
        break;
    default:
        if (aOutputHandle != nullptr) {
            *aOutputHandle = nullptr;
        }
        sReturn = SQL_ERROR;
        break;
    }
    void *sMade = aOutputHandle != nullptr && ulnSucceeded(sReturn)
                      ? *aOutputHandle
                      : nullptr;
    ULN_TRACE_LOG(nullptr, kTraceMid, nullptr, 0, __func__, " %-4s [in: %p out: %p] %d", handleTypeName(aHandleType),
          aInputHandle, sMade, (int)sReturn);
    return sReturn;
}

int16_t ulnFreeHandle(int16_t aHandleType, void *aHandle)
{
    if (aHandle != nullptr) {
        switch (aHandleType) {
        case SQL_HANDLE_ENV:
            return freeEnv(static_cast<ulnEnv *>(aHandle), __func__);
        case SQL_HANDLE_DBC:
            if (ulnObjectIsLive(aHandle) == VQP_TRUE && ULN_OBJ_GET_TYPE(aHandle) == ULN_OBJ_TYPE_DBC) {
                return freeDbc(static_cast<ulnDbc *>(aHandle), __func__);
            }
            break;
        case SQL_HANDLE_STMT:
            return freeStmt(static_cast<ulnStmt *>(aHandle), __func__);
        case SQL_HANDLE_DESC:
            return freeDesc(static_cast<ulnDesc *>(aHandle), __func__);
        default:
            break;
        }
    }
    ULN_TRACE_LOG(nullptr, kTraceLow, nullptr, 0, __func__, " %-4s [%p] fail: %d", handleTypeName(aHandleType), aHandle,
          (int)SQL_INVALID_HANDLE);
    return SQL_INVALID_HANDLE;
}

int16_t ulnAllocHandleStd(int16_t aHandleType, void *aInputHandle, void **aOutputHandle)
{
    int16_t sReturn = ulnAllocHandle(aHandleType, aInputHandle, aOutputHandle);
    if (ulnSucceeded(sReturn) && aHandleType == SQL_HANDLE_ENV) {
        ulnEnvSetOdbcVersion(static_cast<ulnEnv *>(*aOutputHandle), 3);
    }
    return sReturn;
}

/* ---- state functions ---- */

// SQLAllocHandle on an environment in E1: a connection needs the ODBC version set; at
// exit a connection allocated moves the environment to E2.
int32_t ulnSFID_90(ulnFnContext *aFnContext)
{
    ulnEnv  *sEnv = aFnContext->mHandle.mEnv;
    uint32_t sType = ULN_ARG_TO_INT(aFnContext->mArgs);
    if (ulnStateAtEntry(aFnContext)) {
        if (sType == SQL_HANDLE_ENV) {
            return 0;
        }
        if (sType == SQL_HANDLE_DBC) {
            return sEnv->mOdbcVersion != 0 ? 0 : ulnStateRefuse(aFnContext, ULN_EI_HY010_SEQUENCE);
        }
        ulnError(aFnContext, ULN_EI_INVALID_HANDLE);
        return -1;
    }
    // The environment has a connection only when the allocation succeeded.
    if (sType == SQL_HANDLE_DBC && ulnSucceeded(aFnContext->mSqlReturn)) {
        ULN_OBJ_SET_STATE(sEnv, ULN_S_E2);
    }
    return 0;
}

// SQLAllocHandle on a connection in C2 and C3: statements and descriptors need a
// connection to the server.
int32_t ulnSFID_60(ulnFnContext *aFnContext)
{
    if (!ulnStateAtEntry(aFnContext)) {
        return 0;
    }
    uint32_t sType = ULN_ARG_TO_INT(aFnContext->mArgs);
    switch (sType) {
    case SQL_HANDLE_ENV:
    case SQL_HANDLE_DBC:
        return 0;
    case SQL_HANDLE_STMT:
    case SQL_HANDLE_DESC:
        return ulnStateRefuse(aFnContext, ULN_EI_08003_NO_CONNECTION);
    default:
        ulnError(aFnContext, ULN_EI_HY092_OPTION, (int32_t)sType);
        return -1;
    }
}

// SQLAllocHandle on a connection in C4: at exit a statement allocated moves it to C5.
int32_t ulnSFID_61(ulnFnContext *aFnContext)
{
    if (ulnStateAtEntry(aFnContext)) {
        return 0;
    }
    uint32_t sType = ULN_ARG_TO_INT(aFnContext->mArgs);
    switch (sType) {
    case SQL_HANDLE_STMT:
        if (ulnSucceeded(aFnContext->mSqlReturn)) {
            ULN_OBJ_SET_STATE(aFnContext->mHandle.mDbc, ULN_S_C5);
        }
        return 0;
    case SQL_HANDLE_ENV:
    case SQL_HANDLE_DBC:
    case SQL_HANDLE_DESC:
        return 0;
    default:
        ulnError(aFnContext, ULN_EI_HY092_OPTION, (int32_t)sType);
        return -1;
    }
}

namespace {

// The connection a statement free acts on: the argument, else the handle itself.
ulnDbc *freeTarget(ulnFnContext *aFnContext)
{
    return aFnContext->mArgs != nullptr ? static_cast<ulnDbc *>(aFnContext->mArgs) : aFnContext->mHandle.mDbc;
}

// A connection whose last statement went returns to C4; one that leaves a transaction
// open only in manual-commit mode.
void afterStatementFreed(ulnDbc *aDbc, bool aFromC5, bool aFromC6)
{
    int16_t sState = ULN_OBJ_GET_STATE(aDbc);
    if (aFromC5 && sState == ULN_S_C5 && aDbc->mStmtCount == 0) {
        ULN_OBJ_SET_STATE(aDbc, ULN_S_C4);
    } else if (aFromC6 && sState == ULN_S_C6 && aDbc->mAutoCommit == 1) {
        ULN_OBJ_SET_STATE(aDbc, aDbc->mStmtCount > 0 ? ULN_S_C5 : ULN_S_C4);
    }
}

// After a connection is freed its environment returns to E1 when it has none left.
int32_t afterConnectionFreed(ulnFnContext *aFnContext)
{
    if (!ulnStateAtEntry(aFnContext)) {
        ulnEnv *sEnv = static_cast<ulnEnv *>(aFnContext->mArgs);
        if (sEnv != nullptr && sEnv->mObjCount == 0) {
            ULN_OBJ_SET_STATE(sEnv, ULN_S_E1);
        }
    }
    return 0;
}

}  // namespace

// SQLFreeHandle of a statement, in every statement state: at exit its connection leaves
// C5 or C6 as the statements and transaction left require.
int32_t ulnSFID_26(ulnFnContext *aFnContext)
{
    if (!ulnStateAtEntry(aFnContext)) {
        afterStatementFreed(freeTarget(aFnContext), true, true);
    }
    return 0;
}

// SQLFreeHandle of a statement, its connection in C5: to C4 when none is left.
int32_t ulnSFID_74(ulnFnContext *aFnContext)
{
    if (!ulnStateAtEntry(aFnContext)) {
        afterStatementFreed(freeTarget(aFnContext), true, false);
    }
    return 0;
}

// SQLFreeHandle of a statement, its connection in C6: out of C6 only in autocommit mode.
int32_t ulnSFID_75(ulnFnContext *aFnContext)
{
    if (!ulnStateAtEntry(aFnContext)) {
        afterStatementFreed(freeTarget(aFnContext), false, true);
    }
    return 0;
}

// SQLFreeHandle of a connection in C2: its environment may return to E1.
int32_t ulnSFID_71(ulnFnContext *aFnContext) { return afterConnectionFreed(aFnContext); }
// SQLFreeHandle of a connection, its environment in E2: the environment may return to E1.
int32_t ulnSFID_95(ulnFnContext *aFnContext) { return afterConnectionFreed(aFnContext); }
// SQLFreeHandle of an environment in E1: allowed, no transition.
int32_t ulnSFID_94(ulnFnContext *aFnContext) { return ulnSF_NotImplemented(aFnContext); }
