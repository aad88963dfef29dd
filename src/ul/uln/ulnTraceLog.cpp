// The driver's trace log: settings, handle column, and one record per call.
#include "ul/uln/ulnTraceLog.h"

#include "core/vqe/vqe.h"

#include <unistd.h>

// Formats trace records and appends them to a log file whose name carries the month, day and hour.
// ulnInitTraceLog has to run first: it sets the prefix and level and creates the latch that
// ulnTraceLogWriteV holds around the file. Until then the zero-initialised level turns away
// records of level 1 and above before they reach the latch. ulnFinalTraceLog destroys the latch,
// so it belongs after the last record.
ulnTraceLogFile gTraceLogFile;

namespace {

// Atomic because one thread may store a clock while another loads it for a record.
std::atomic<ulnTraceLogClock> sClock{nullptr};

struct LevelKeyword {
    const char *mKeyword;
    int32_t     mLevel;
};

// Keywords are in lower case because beginsWithKeyword folds only the value's side.
const LevelKeyword kLevelKeywords[] = {
    {.mKeyword = "low", .mLevel = ULN_TRACE_LOG_LEVEL_LOW},
    {.mKeyword = "mid", .mLevel = ULN_TRACE_LOG_LEVEL_MID},
    {.mKeyword = "high", .mLevel = ULN_TRACE_LOG_LEVEL_HIGH},
};

// The value begins with aKeyword, ASCII case ignored.
bool beginsWithKeyword(const char *aValue, const char *aKeyword)
{
    for (size_t i = 0; aKeyword[i] != 0; i++) {
        if (vqpCharToLower(static_cast<unsigned char>(aValue[i])) != static_cast<unsigned char>(aKeyword[i])) {  // also ends at a shorter value's terminator
            return false;
        }
    }
    return true;
}

}  // namespace

// Only the beginning has to match, so "LOWEST" selects level 1, while "2" or an empty value
// matches no keyword and leaves tracing off.
int32_t ulnTraceLogLevelOf(const char *aValue)
{
    if (aValue == nullptr) {
        return ULN_TRACE_LOG_LEVEL_OFF;
    }
    for (const LevelKeyword &sKeyword : kLevelKeywords) {
        if (beginsWithKeyword(aValue, sKeyword.mKeyword)) {
            return sKeyword.mLevel;
        }
    }
    return ULN_TRACE_LOG_LEVEL_OFF;
}

void ulnInitTraceLog(void)
{
    char *sValue = nullptr;
    // The const_cast is harmless because sValue is only read, as the argument of "%s".
    if (vqpEnvGet("ZEPHALON_CLI_TRCLOG_FILE", &sValue) != VQP_RC_SUCCESS || sValue == nullptr) {
        sValue = const_cast<char *>("zephalon_cli");
    }
    (void)vqpSnprintf(gTraceLogFile.mFileName, sizeof(gTraceLogFile.mFileName), "%s", sValue);

    // Cleared so that the file prefix found above cannot be taken for the level.
    sValue = nullptr;
    if (vqpEnvGet("ZEPHALON_CLI_TRCLOG_LEVEL", &sValue) != VQP_RC_SUCCESS) {
        sValue = nullptr;
    }
    gTraceLogFile.mLevel = ulnTraceLogLevelOf(sValue);

    // The create call is itself the asserted expression, so it runs only where VQE_ASSERT
    // evaluates its argument.
    VQE_ASSERT(vqpThrRwlockCreate(&gTraceLogFile.mFileLatch, VQP_THR_RWLOCK_DEFAULT) == VQP_RC_SUCCESS);
}

void ulnFinalTraceLog(void)
{
    VQE_ASSERT(vqpThrRwlockDestroy(&gTraceLogFile.mFileLatch) == VQP_RC_SUCCESS);
}

void ulnTraceLogSetClock(ulnTraceLogClock aClock)
{
    sClock.store(aClock);
}

void ulnTraceLogHandleText(char *aBuffer, vqp_bool_t aHasContext, const void *aHandle, int32_t aObjType,
                           const void *aStmtDbc)
{
    // Object kinds as the handle header numbers them.
    const int32_t sTypeDbc = 2;
    const int32_t sTypeStmt = 3;
    // The order of the tests matters: without a context the handle is ignored, and a null handle
    // is caught before its type, which ULN_TRACE_LOG_V passes as 0.
    if (aHasContext != VQP_TRUE) {
        (void)vqpSnprintf(aBuffer, ULN_TRACE_LOG_HANDLE_TEXT_SIZE, "--------- ---------");
    } else if (aHandle == nullptr) {
        (void)vqpSnprintf(aBuffer, ULN_TRACE_LOG_HANDLE_TEXT_SIZE, "context object null");
    } else if (aObjType == sTypeDbc) {
        (void)vqpSnprintf(aBuffer, ULN_TRACE_LOG_HANDLE_TEXT_SIZE, "%p unknown  ", aHandle);
    } else if (aObjType == sTypeStmt) {
        (void)vqpSnprintf(aBuffer, ULN_TRACE_LOG_HANDLE_TEXT_SIZE, "%p %p", aStmtDbc, aHandle);
    } else {
        (void)vqpSnprintf(aBuffer, ULN_TRACE_LOG_HANDLE_TEXT_SIZE, "--------- ---------");
    }
}

void ulnTraceLogWriteV(const char *aHandleText, int32_t aLevel, const char *aCaller, const void *aData,
                       int32_t aDataLength, const char *aFormat, va_list aArgs)
{
    if (gTraceLogFile.mLevel < aLevel) {
        return;
    }
    int32_t sPid = static_cast<int32_t>(getpid());
    unsigned long long sThread = static_cast<unsigned long long>(pthread_self());

    vqpTimeValue sNow = {.mSec = 0, .mUsec = 0};
    ulnTraceLogClock sClockFn = sClock.load();
    // A failing clock does not lose the record; it is stamped with second 0 instead.
    if ((sClockFn != nullptr ? sClockFn(&sNow) : vqpTimeNow(&sNow)) != VQP_RC_SUCCESS) {
        sNow.mSec = 0;
        sNow.mUsec = 0;
    }
    vqpTimeParts sParts = {};
    (void)vqpTimeLocal(sNow.mSec, &sParts);
    int32_t sMilli = static_cast<int32_t>(sNow.mUsec / 1000);

    // The name uses the same time parts as the stamp, so a record stamped 14:59 goes to the hour
    // 14 file even if it waits for the latch past 15:00.
    char sFileName[ULN_TRACE_LOG_PREFIX_SIZE];
    (void)vqpSnprintf(sFileName, sizeof(sFileName), "%s_%02d%02d%02d.log", gTraceLogFile.mFileName,
                      sParts.mMonth, sParts.mDay, sParts.mHour);

    VQE_ASSERT(vqpThrRwlockLockWrite(&gTraceLogFile.mFileLatch) == VQP_RC_SUCCESS);
    vqpStd sFile;
    // A failed open falls through to the unlock below; an early return here would leave the latch
    // held.
    if (vqpStdOpenAppendPrivate(&sFile, sFileName) == VQP_RC_SUCCESS) {
        (void)vqpFprintf(&sFile, "[%02d:%02d:%02d:%03d| %5d| %llu| %21s] ", sParts.mHour, sParts.mMinute,
                         sParts.mSecond, sMilli, sPid, sThread, aHandleText);
        if (aCaller != nullptr) {
            (void)vqpFprintf(&sFile, ULN_TRACE_LOG_CALLER_FORMAT, aCaller);
        }
        (void)vqpVfprintf(&sFile, aFormat, aArgs);
        if (aDataLength > 0 && aData != nullptr) {
            const uint8_t *sBytes = static_cast<const uint8_t *>(aData);
            // Caps the dump: 100 bytes of data show the first 30, 5 bytes show all 5.
            int32_t sCount = aDataLength < ULN_TRACE_LOG_DUMP_MAX ? aDataLength : ULN_TRACE_LOG_DUMP_MAX;
            (void)vqpFprintf(&sFile, "\n  ");
            for (int32_t i = 0; i < sCount; i++) {
                (void)vqpFprintf(&sFile, "%02x ", static_cast<unsigned int>(sBytes[i]));
            }
        }
        (void)vqpFprintf(&sFile, "\n");
        (void)vqpStdFlush(&sFile);
        (void)vqpStdClose(&sFile);
    }
    VQE_ASSERT(vqpThrRwlockUnlock(&gTraceLogFile.mFileLatch) == VQP_RC_SUCCESS);
}
