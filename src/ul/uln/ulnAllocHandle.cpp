// SQLAllocHandle and SQLFreeHandle for statements and explicit descriptors.

#include <cstdarg>

#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDesc.h"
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

// One trace record whose handle column is that of the connection aDbc (or none).
void trace(ulnDbc *aDbc, int32_t aLevel, const char *aFormat, ...)
{
    if (gTraceLogFile.mLevel < aLevel) {
        return;
    }
    char sHandleText[ULN_TRACE_LOG_HANDLE_TEXT_SIZE];
    ulnTraceLogHandleText(sHandleText, aDbc != nullptr ? VQP_TRUE : VQP_FALSE, aDbc, ULN_OBJ_TYPE_DBC, nullptr);
    va_list sArgs;
    va_start(sArgs, aFormat);
    ulnTraceLogWriteV(sHandleText, aLevel, nullptr, 0, aFormat, sArgs);
    va_end(sArgs);
}

constexpr int32_t kTraceLow = ULN_TRACE_LOG_LEVEL_LOW;
constexpr int32_t kTraceMid = ULN_TRACE_LOG_LEVEL_MID;
constexpr int32_t kStmtMax = ULN_DBC_MAX_STMT - 1;  // one client-id sequence always stays free

int32_t allocStmt(ulnFnContext *aFnContext, ulnDbc *aDbc, void **aOutputHandle)
{
    if (aOutputHandle == nullptr) {
        ulnError(aFnContext, ULN_EI_HY009_NULL_POINTER);
        return -1;
    }
    if (aDbc->mStmtCount >= (uint32_t)kStmtMax) {
        ulnError(aFnContext, ULN_EI_HY000_TOO_MANY_STMTS);
        return -1;
    }
    ulnStmt *sStmt = nullptr;
    if (ulnStmtCreate(aDbc, &sStmt) != 0) {
        ulnError(aFnContext, ULN_EI_HY001_MEMORY, "AllocHandleStmt");
        return -1;
    }
    ulnStmtInitialize(sStmt);
    ulnDbcAddStmt(aDbc, sStmt);
    (void)ulnCacheCreateIPCDA(aFnContext, aDbc);
    int32_t sFetchAhead = ulnDbcGetAttrFetchAheadRows(aDbc);
    sStmt->mAttrPrefetchRows = sFetchAhead < 0 ? INT32_MAX : (uint32_t)sFetchAhead;
    sStmt->mAttrDeferPrepares = ulnDbcGetAttrDeferPrepares(aDbc);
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
    ulnFnContext sFnContext;
    ulnInitFnContext(&sFnContext, ULN_FID_ALLOCHANDLE, sDbc, ULN_OBJ_TYPE_DBC);
    if (ulnEnter(&sFnContext, ULN_ARG_FROM_INT(aHandleType)) != 0) {
        return sFnContext.mSqlReturn;
    }
    int32_t sMade = aHandleType == SQL_HANDLE_STMT ? allocStmt(&sFnContext, sDbc, aOutputHandle)
                                                   : allocDesc(&sFnContext, sDbc, aOutputHandle);
    if (sMade != 0 && sFnContext.mSqlReturn == SQL_SUCCESS) {
        sFnContext.mSqlReturn = SQL_ERROR;
    }
    ulnExit(&sFnContext);
    return sFnContext.mSqlReturn;
}

int16_t freeStmt(ulnStmt *aStmt)
{
    ulnFnContext sFnContext;
    ulnInitFnContext(&sFnContext, ULN_FID_FREEHANDLE_STMT, aStmt, ULN_OBJ_TYPE_STMT);
    ulnDbc *sDbc = ulnObjectIsLive(aStmt) == VQP_TRUE && ULN_OBJ_GET_TYPE(aStmt) == ULN_OBJ_TYPE_STMT
                       ? aStmt->mParentDbc
                       : nullptr;
    if (ulnEnter(&sFnContext, sDbc) != 0) {
        return sFnContext.mSqlReturn;
    }
    if (aStmt->mRowsetStmt != nullptr) {
        if (ulnFreeHandleStmtBody(&sFnContext, sDbc, aStmt->mRowsetStmt, 1) != 0) {
            ulnExit(&sFnContext);
            return sFnContext.mSqlReturn;
        }
        aStmt->mRowsetStmt = nullptr;
    }
    if (ulnFreeHandleStmtBody(&sFnContext, sDbc, aStmt, 1) != 0) {
        ulnExit(&sFnContext);
        return sFnContext.mSqlReturn;
    }
    // The statement is gone: the connection's state moves and the lock is released here.
    sFnContext.mWhere = ULN_STATE_EXIT_POINT;
    sFnContext.mArgs = sDbc;
    ulnSFID_26(&sFnContext);
    if (sFnContext.mIsLocked == 1) {
        sFnContext.mIsLocked = 0;
        vqpThrMutexUnlock(sDbc->mObj.mLock);
    }
    trace(sDbc, kTraceMid, "%-18s| %-4s [%p] %d", "ulnFreeHandle", "stmt", (void *)aStmt, (int)sFnContext.mSqlReturn);
    return sFnContext.mSqlReturn;
}

int16_t freeDesc(ulnDesc *aDesc)
{
    ulnFnContext sFnContext;
    ulnInitFnContext(&sFnContext, ULN_FID_FREEHANDLE_DESC, aDesc, ULN_OBJ_TYPE_DESC);
    ulnObject *sParent = ulnObjectIsLive(aDesc) == VQP_TRUE && ULN_OBJ_GET_TYPE(aDesc) == ULN_OBJ_TYPE_DESC
                             ? aDesc->mParentObject
                             : nullptr;
    if (ulnEnter(&sFnContext, sParent) != 0) {
        return sFnContext.mSqlReturn;
    }
    if (aDesc->mAllocType == ULN_DESC_ALLOCTYPE_IMPLICIT) {
        ulnError(&sFnContext, ULN_EI_HY017_IMPLICIT_DESC);
        ulnExit(&sFnContext);
        return sFnContext.mSqlReturn;
    }
    ulnDbc *sDbc = reinterpret_cast<ulnDbc *>(sParent);
    vqpThrMutex *sLock = aDesc->mObj.mLock;
    if (ulnFreeHandleDescBody(&sFnContext, sDbc, aDesc) != 0) {
        ulnExit(&sFnContext);
        return sFnContext.mSqlReturn;
    }
    if (sFnContext.mIsLocked == 1) {
        sFnContext.mIsLocked = 0;
        vqpThrMutexUnlock(sLock);
    }
    trace(sDbc, kTraceMid, "%-18s| %-4s [%p] %d", "ulnFreeHandle", "desc", (void *)aDesc, (int)sFnContext.mSqlReturn);
    return sFnContext.mSqlReturn;
}

}  // namespace

int16_t ulnAllocHandle(int16_t aHandleType, void *aInputHandle, void **aOutputHandle)
{
    int16_t sReturn;
    switch (aHandleType) {
    case SQL_HANDLE_STMT:
    case SQL_HANDLE_DESC:
        sReturn = allocOnConnection(aHandleType, aInputHandle, aOutputHandle);
        break;
    default:
        // Environments and connections are made by their own modules' allocation entries.
        if (aOutputHandle != nullptr) {
            *aOutputHandle = nullptr;
        }
        sReturn = SQL_ERROR;
        break;
    }
    void *sMade = aOutputHandle != nullptr && (sReturn == SQL_SUCCESS || sReturn == SQL_SUCCESS_WITH_INFO)
                      ? *aOutputHandle
                      : nullptr;
    trace(nullptr, kTraceMid, "%-18s| %-4s [in: %p out: %p] %d", "ulnAllocHandle", handleTypeName(aHandleType),
          aInputHandle, sMade, (int)sReturn);
    return sReturn;
}

int16_t ulnFreeHandle(int16_t aHandleType, void *aHandle)
{
    if (aHandle != nullptr) {
        switch (aHandleType) {
        case SQL_HANDLE_STMT:
            return freeStmt(static_cast<ulnStmt *>(aHandle));
        case SQL_HANDLE_DESC:
            return freeDesc(static_cast<ulnDesc *>(aHandle));
        default:
            break;
        }
    }
    trace(nullptr, kTraceLow, "%-18s| %-4s [%p] fail: %d", "ulnFreeHandle", handleTypeName(aHandleType), aHandle,
          (int)SQL_INVALID_HANDLE);
    return SQL_INVALID_HANDLE;
}
