// The prefetch statistics log: every decision of semi-asynchronous prefetch and its
// auto-tuning, on standard output and/or appended to "<prefix>_<pid>_MMDDHH.log".
#include "ul/uln/ulnSemiAsyncPrefetch.h"

#include "core/vqe/vqe.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnObject.h"
#include "ul/uln/ulnStart.h"

#include <pthread.h>
#include <unistd.h>

// Filled by ulnInitTraceLogPrefetchAsyncStat. The flags are read without the mutex, so set-up and
// finalizing must not overlap with logging in other threads.
ulnPrefetchAsyncStatTrcLog gPrefetchAsyncStatTrcLog;

void ulnInitTraceLogPrefetchAsyncStat(void)
{
    char *sValue = nullptr;
    // The presence of a variable is what switches its output on. This one's text becomes the file
    // name prefix; the text of the standard output one is not looked at.
    if (vqpEnvGet("ZEPHALON_PREFETCH_ASYNC_TRCLOG_FILE", &sValue) == VQP_RC_SUCCESS && sValue != nullptr) {
        gPrefetchAsyncStatTrcLog.mFileFlag = 1;
        (void)vqpSnprintf(gPrefetchAsyncStatTrcLog.mFileName, ULN_PREFETCH_ASYNC_STAT_PREFIX_MAX + 1, "%s", sValue);
        // Measured on the stored copy, which may be shorter than the variable's text.
        gPrefetchAsyncStatTrcLog.mFileNameLen = (uint32_t)strlen(gPrefetchAsyncStatTrcLog.mFileName);
        VQE_ASSERT(vqpThrMutexCreate(&gPrefetchAsyncStatTrcLog.mMutex, VQP_THR_MUTEX_DEFAULT) == VQP_RC_SUCCESS);
    } else {
        gPrefetchAsyncStatTrcLog.mFileFlag = 0;
    }
    sValue = nullptr;
    gPrefetchAsyncStatTrcLog.mStdoutFlag =
        (vqpEnvGet("ZEPHALON_PREFETCH_ASYNC_TRCLOG_STDOUT", &sValue) == VQP_RC_SUCCESS && sValue != nullptr) ? 1 : 0;
}

void ulnFinalizeTraceLogPrefetchAsyncStat(void)
{
    // The mutex exists only while file logging is on; clearing the flag makes a second call do
    // nothing.
    if (gPrefetchAsyncStatTrcLog.mFileFlag == 1) {
        (void)vqpThrMutexDestroy(&gPrefetchAsyncStatTrcLog.mMutex);
        gPrefetchAsyncStatTrcLog.mFileFlag = 0;
    }
}

// The hour is part of the name, so lines of a new hour go to another file. Prefix "stat", process
// 1234, month 3, day 5 and hour 9 give stat_1234_030509.log.
void ulnPrefetchAsyncStatFileName(char *aBuffer, size_t aSize, const char *aPrefix, int32_t aPid,
                                  const vqpTimeParts *aLocalTime)
{
    (void)vqpSnprintf(aBuffer, aSize, "%s_%d_%02d%02d%02d.log", aPrefix, (int)aPid, (int)aLocalTime->mMonth,
                      (int)aLocalTime->mDay, (int)aLocalTime->mHour);
}

namespace {

// "[C-%p]" for a connection call, "[C-%p][S-%p]" for a statement call, else empty.
void handleText(ulnFnContext *aFnContext, char *aBuffer, size_t aSize)
{
    aBuffer[0] = 0;
    if (aFnContext == nullptr || aFnContext->mHandle.mObj == nullptr) {
        return;
    }
    switch (ULN_OBJ_GET_TYPE(aFnContext->mHandle.mObj)) {
    case ULN_OBJ_TYPE_DBC:
        (void)vqpSnprintf(aBuffer, aSize, "[C-%p]", aFnContext->mHandle.mVoid);
        break;
    case ULN_OBJ_TYPE_STMT:
        (void)vqpSnprintf(aBuffer, aSize, "[C-%p][S-%p]", (void *)aFnContext->mHandle.mStmt->mParentDbc,
                          aFnContext->mHandle.mVoid);
        break;
    default:
        break;
    }
}

}  // namespace

void ulnTraceLogPrefetchAsyncStatV(ulnFnContext *aFnContext, const char *aFormat, va_list aArgs)
{
    if (gPrefetchAsyncStatTrcLog.mStdoutFlag == 0 && gPrefetchAsyncStatTrcLog.mFileFlag == 0) {
        return;
    }
    if (gPrefetchAsyncStatTrcLog.mStdoutFlag == 1) {
        va_list sArgs;
        // Formatting uses up a va_list, and the file branch may need the same arguments again.
        va_copy(sArgs, aArgs);
        (void)vqpVfprintf(vqpStdGetStdout(), aFormat, sArgs);
        va_end(sArgs);
        (void)vqpFprintf(vqpStdGetStdout(), "\n");
    }
    if (gPrefetchAsyncStatTrcLog.mFileFlag == 0) {
        return;
    }
    vqpTimeValue sNow = {.mSec = 0, .mUsec = 0};
    // Without a clock reading the line is still written, with a time stamp made from second 0.
    if (vqpTimeNow(&sNow) != VQP_RC_SUCCESS) {
        sNow = {.mSec = 0, .mUsec = 0};
    }
    vqpTimeParts sParts = {};
    (void)vqpTimeLocal(sNow.mSec, &sParts);
    // Asked for on each line, so a forked child logs under its own process number.
    int32_t sPid = (int32_t)getpid();
    char    sFileName[ULN_PREFETCH_ASYNC_STAT_NAME_SIZE];
    ulnPrefetchAsyncStatFileName(sFileName, sizeof(sFileName), gPrefetchAsyncStatTrcLog.mFileName, sPid, &sParts);
    // Two handles printed with 0x and 16 digits each take 44 characters, so 64 bytes hold both.
    char sHandles[64];
    handleText(aFnContext, sHandles, sizeof(sHandles));

    // Held from open to close, so that lines of different threads do not mix. Opening the file for
    // each line lets the name follow the hour without a stale file to close; if the open fails,
    // the line is dropped and the mutex is still released.
    VQE_ASSERT(vqpThrMutexLock(&gPrefetchAsyncStatTrcLog.mMutex) == VQP_RC_SUCCESS);
    vqpStd sFile;
    if (vqpStdOpenAppendPrivate(&sFile, sFileName) == VQP_RC_SUCCESS) {
        (void)vqpFprintf(&sFile, "[%d/%02d/%02d %02d:%02d:%02d.%03d][PID-%d][Thread-%llu]%s ", (int)sParts.mYear,
                         (int)sParts.mMonth, (int)sParts.mDay, (int)sParts.mHour, (int)sParts.mMinute,
                         (int)sParts.mSecond, (int)(sNow.mUsec / 1000), (int)sPid,
                         (unsigned long long)pthread_self(), sHandles);
        va_list sArgs;
        va_copy(sArgs, aArgs);
        (void)vqpVfprintf(&sFile, aFormat, sArgs);
        va_end(sArgs);
        (void)vqpFprintf(&sFile, "\n");
        (void)vqpStdFlush(&sFile);
        (void)vqpStdClose(&sFile);
    }
    VQE_ASSERT(vqpThrMutexUnlock(&gPrefetchAsyncStatTrcLog.mMutex) == VQP_RC_SUCCESS);
}

void ulnTraceLogPrefetchAsyncStat(ulnFnContext *aFnContext, const char *aFormat, ...)
{
    va_list sArgs;
    va_start(sArgs, aFormat);
    ulnTraceLogPrefetchAsyncStatV(aFnContext, aFormat, sArgs);
    va_end(sArgs);
}
