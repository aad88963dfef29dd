// Trace records of driver calls: the handle column comes from the call context.
#include "ul/uln/ulnObject.h"
#include "ul/uln/ulnStmt.h"
#include "ul/uln/ulnTraceLog.h"

// Turns a call context into the handle column and passes the record to ulnTraceLogWriteV.
// ulnTraceLogRecord packs its variable arguments into a va_list for ULN_TRACE_LOG_V, which tests
// the level before it touches the context.
void ULN_TRACE_LOG_V(ulnFnContext *aFnContext, int32_t aLevel, const void *aData, int32_t aDataLength,
                     const char *aCaller, const char *aFormat, va_list aArgs)
{
    if (gTraceLogFile.mLevel < aLevel) {
        return;
    }
    char sHandle[ULN_TRACE_LOG_HANDLE_TEXT_SIZE];
    if (aFnContext == nullptr) {
        ulnTraceLogHandleText(sHandle, VQP_FALSE, nullptr, 0, nullptr);
    } else {
        ulnObject *sObj = aFnContext->mHandle.mObj;
        int32_t sType = sObj != nullptr ? static_cast<int32_t>(ULN_OBJ_GET_TYPE(sObj)) : 0;
        // The handle is read as a statement only once its type says so; other types pass a null
        // connection.
        const void *sStmtDbc = sType == ULN_OBJ_TYPE_STMT ? aFnContext->mHandle.mStmt->mParentDbc : nullptr;
        ulnTraceLogHandleText(sHandle, VQP_TRUE, sObj, sType, sStmtDbc);
    }
    ulnTraceLogWriteV(sHandle, aLevel, aCaller, aData, aDataLength, aFormat, aArgs);
}

void ulnTraceLogRecord(ulnFnContext *aFnContext, int32_t aLevel, const void *aData, int32_t aDataLength,
                       const char *aCaller, const char *aFormat, ...)
{
    va_list sArgs;
    va_start(sArgs, aFormat);
    ULN_TRACE_LOG_V(aFnContext, aLevel, aData, aDataLength, aCaller, aFormat, sArgs);
    va_end(sArgs);
}
