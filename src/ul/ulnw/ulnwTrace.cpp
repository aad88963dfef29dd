// The pool's trace: records through the driver's trace log, without a handle, filtered
// first by the pool's own process-wide level and then by the driver's level.
#include "ul/ulnw/ulnw.h"

#include <cstring>

#include "ul/uln/ulnConnString.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnTraceLog.h"

const char *const gUlnwMessages[ULNW_MSG_COUNT] = {
#define ULNW_MSG_TEXT(aName, aText) aText,
    ULNW_MESSAGES(ULNW_MSG_TEXT)
#undef ULNW_MSG_TEXT
};

// Every pool call reads it while any thread may set it; nothing else is ordered by it.
std::atomic<int32_t> gLogLevel{ULNW_LOG_LEVEL_START};

namespace {

// Driver trace levels the three kinds of record are written at.
constexpr int32_t kTraceAtLevel = ULN_TRACE_LOG_LEVEL_MID;
constexpr int32_t kDebugAtLevel = ULN_TRACE_LOG_LEVEL_HIGH;
constexpr int32_t kErrorAtLevel = ULN_TRACE_LOG_LEVEL_LOW;

int32_t level() { return gLogLevel.load(std::memory_order_relaxed); }

// Formats into the pool's bounded text and writes "<prefix><text>" after the caller column aName. A text that
// does not fit is dropped whole rather than written cut. Nothing is formatted when the
// driver would drop the record anyway. Every password pair in the text is masked
// wherever it stands (a DSN attribute may carry one); a text that cannot be masked is not
// written.
void write(int32_t aDriverLevel, const char *aPrefix, const char *aName, const char *aFormat, va_list aArgs)
{
    if (gTraceLogFile.mLevel < aDriverLevel) {
        return;
    }
    char sText[ULNW_TRACE_TEXT_SIZE];
    if (vqpVsnprintf(sText, sizeof(sText), aFormat, aArgs) != VQP_RC_SUCCESS) {
        explicit_bzero(sText, sizeof(sText));
        return;
    }
    char *sMasked = ulnConnStrMaskText(sText, (int32_t)std::strlen(sText));
    explicit_bzero(sText, sizeof(sText));
    if (sMasked == nullptr) {
        return;
    }
    ULN_TRACE_LOG(nullptr, aDriverLevel, nullptr, 0, aName, " %s%s", aPrefix, sMasked);
    vqpMemFree(sMasked);
}

}  // namespace

void ulnwTraceSet(int32_t aLevel)
{
    int32_t sLevel = ULNW_LOG_DEBUG;
    if (aLevel == ULNW_LOG_OFF || aLevel == ULNW_LOG_ERROR || aLevel == ULNW_LOG_TRACE) {
        sLevel = aLevel;
    }
    gLogLevel.store(sLevel, std::memory_order_relaxed);
}

void ulnwTrace(const char *aName, const char *aFormat, ...)
{
    const int32_t sLevel = level();
    if (sLevel != ULNW_LOG_TRACE && sLevel != ULNW_LOG_DEBUG) {
        return;
    }
    va_list sArgs;
    va_start(sArgs, aFormat);
    write(kTraceAtLevel, "", aName, aFormat, sArgs);
    va_end(sArgs);
}

void ulnwDebug(const char *aName, const char *aFormat, ...)
{
    if (level() != ULNW_LOG_DEBUG) {
        return;
    }
    va_list sArgs;
    va_start(sArgs, aFormat);
    write(kDebugAtLevel, "DEBUG ", aName, aFormat, sArgs);
    va_end(sArgs);
}

void ulnwError(const char *aName, const char *aFormat, ...)
{
    if (level() == ULNW_LOG_OFF) {
        return;
    }
    va_list sArgs;
    va_start(sArgs, aFormat);
    write(kErrorAtLevel, "ERROR ", aName, aFormat, sArgs);
    va_end(sArgs);
}

void ulnwTraceSqlError(const char *aName, const char *aApiName, int16_t aHandleType, void *aHandle)
{
    // The records only ever reach debug records: skip reading them when those are off.
    if (level() != ULNW_LOG_DEBUG || gTraceLogFile.mLevel < kDebugAtLevel) {
        return;
    }
    for (int16_t sRec = 1;; sRec++) {
        char    sState[6] = {0};
        char    sMessage[ULNW_DIAG_TEXT_SIZE];
        int32_t sNative = 0;
        int16_t sLength = 0;
        const int16_t sRc =
            ulnGetDiagRec(aHandleType, aHandle, sRec, sState, &sNative, sMessage, (int16_t)sizeof(sMessage), &sLength,
                          VQP_FALSE);
        if (sRc != SQL_SUCCESS && sRc != SQL_SUCCESS_WITH_INFO) {
            return;
        }
        ulnwDebug(aName, ULNW_TEXT(SQL_ERROR_RECORD), aApiName, sRec, sState, sMessage, sLength, (uint32_t)sNative);
    }
}

int16_t ulnwReturn(const char *aName, int32_t aResult)
{
    ulnwDebug(aName, aResult == 0 ? ULNW_TEXT(RETURN_SUCCESS) : ULNW_TEXT(RETURN_ERROR));
    return aResult == 0 ? SQL_SUCCESS : SQL_ERROR;
}

int16_t ulnwFail(const char *aName, const char *aMessage)
{
    ulnwError(aName, "%s", aMessage);
    return ulnwReturn(aName, -1);
}
