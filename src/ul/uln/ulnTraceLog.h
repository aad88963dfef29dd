// The driver's trace log.
//
// Tracing is switched on and graded by ZEPHALON_CLI_TRCLOG_LEVEL ("low", "mid", "high",
// matched on their first letters without case) and named by ZEPHALON_CLI_TRCLOG_FILE
// (default prefix "zephalon_cli"); both are read once by ulnInitTraceLog at the driver's
// first start and never change until the next first start. Each record is appended to
// "<prefix>_MMDDHH.log", opening and closing the file per record under the process-wide
// latch (write mode), so records of one process never interleave. The file is created
// readable by its owner only and never opened through a symbolic link: it holds SQL texts
// and connection strings. Tracing never fails a call: a file that cannot be opened drops
// the record. Only a failure of the latch itself is a broken invariant.
//
// Callers trace through ULN_TRACE_LOG with their call context (or null) and their name
// (__func__, or the entry a helper traces for); the record writer below it takes an
// already formed handle text and owns the caller column, and the clock has a seam for
// tests.
#pragma once

#include "core/vqp/vqp.h"

#include <cstdarg>
#include <cstdint>

#define ULN_TRACE_LOG_PREFIX_SIZE      2048
#define ULN_TRACE_LOG_HANDLE_TEXT_SIZE 80
#define ULN_TRACE_LOG_DUMP_MAX         30

#define ULN_TRACE_LOG_LEVEL_OFF  0
#define ULN_TRACE_LOG_LEVEL_LOW  1  // failures, diagnostics, connection events, SQL texts
#define ULN_TRACE_LOG_LEVEL_MID  2  // and results of successful calls
#define ULN_TRACE_LOG_LEVEL_HIGH 3  // and frequent calls (fetches, counts, conversions)

// Process-wide settings: prefix and level are written only by ulnInitTraceLog and read
// without the latch; the latch guards the file from open to close.
typedef struct ulnTraceLogFile {
    char         mFileName[ULN_TRACE_LOG_PREFIX_SIZE];
    vqpThrRwlock mFileLatch;
    int32_t      mLevel;
} ulnTraceLogFile;

extern ulnTraceLogFile gTraceLogFile;

void ulnInitTraceLog(void);
void ulnFinalTraceLog(void);

// The level a ZEPHALON_CLI_TRCLOG_LEVEL value selects (null: off).
int32_t ulnTraceLogLevelOf(const char *aValue);

// Handle column of a record. No context: "--------- ---------"; a context without a
// handle: "context object null"; a connection: "%p unknown  "; a statement: its
// connection and itself as "%p %p"; anything else: "--------- ---------".
void ulnTraceLogHandleText(char *aBuffer, vqp_bool_t aHasContext, const void *aHandle, int32_t aObjType,
                           const void *aStmtDbc);

// The caller column: the name padded to its width, then a bar; the record's text follows
// it directly (most texts begin with a space).
#define ULN_TRACE_LOG_CALLER_FORMAT "%-18s|"

// Writes one record with an already formed handle text, when aLevel is enabled; aCaller,
// when not null, is written as the caller column before the text.
void ulnTraceLogWriteV(const char *aHandleText, int32_t aLevel, const char *aCaller, const void *aData,
                       int32_t aDataLength, const char *aFormat, va_list aArgs);

// Test seam: the wall clock records are stamped and named with; null restores vqpTimeNow.
typedef vqp_rc_t (*ulnTraceLogClock)(vqpTimeValue *aTime);
void ulnTraceLogSetClock(ulnTraceLogClock aClock);

struct ulnFnContext;

// One record of level aLevel (1 to 3) for the call aFnContext (null: none) named aCaller,
// with up to ULN_TRACE_LOG_DUMP_MAX bytes of aData dumped when aDataLength is above 0.
// When the level is not enabled nothing is formatted and the arguments are not even
// evaluated: the hottest calls trace on every call.
#define ULN_TRACE_LOG(aFnContext, aLevel, aData, aDataLength, aCaller, ...)                    \
    do {                                                                                      \
        if (gTraceLogFile.mLevel >= (aLevel)) {                                               \
            ulnTraceLogRecord((aFnContext), (aLevel), (aData), (aDataLength), (aCaller), __VA_ARGS__); \
        }                                                                                     \
    } while (0)
void ulnTraceLogRecord(struct ulnFnContext *aFnContext, int32_t aLevel, const void *aData, int32_t aDataLength,
                       const char *aCaller, const char *aFormat, ...);
void ULN_TRACE_LOG_V(struct ulnFnContext *aFnContext, int32_t aLevel, const void *aData, int32_t aDataLength,
                     const char *aCaller, const char *aFormat, va_list aArgs);
