// The driver's process-wide start and stop.
//
// Every environment creation (and the embedded-SQL runtime's one-time start) calls
// ulnInitialize; the first call starts the communication layer and the language modules,
// loads the data-source file, registers the driver's reply callbacks and reads the trace
// settings; later calls only count. ulnFinalize releases one count and the last release
// stops everything. gUlnInitMutex (created once through gUlnInitOnce) guards the count;
// a failed first start or last stop leaves the count at -1 for the rest of the process,
// and every later start and stop then fails.
#pragma once

#include "mt/mtcl/mtl.h"

#include <cstdint>

// The language module the driver start selects ("US7ASCII").
extern const mtlModule *gNlsModuleForUT;

int32_t ulnInitialize(void);
int32_t ulnFinalize(void);
void    ulnInitializeOnce(void);
int32_t ulnDestroy(void);
int32_t ulnLoadOpenedXaConnections2QIRN(void);

// Starts not yet matched by a stop; -1 once failed for good.
int32_t ulnGetInitCount(void);

// Test seam: a step run by the first start just before the callbacks are registered; a
// nonzero result fails that start as a failed registration would. Null removes it.
typedef int32_t (*ulnStartFault)(void);
void ulnInitializeSetFault(ulnStartFault aFault);

// Parts of the first start that other parts of the driver provide.
int32_t ulnConfigFileLoad(void);
void    ulnConfigFileUnLoad(void);
void    ulnInitTraceLogPrefetchAsyncStat(void);
void    ulnFinalizeTraceLogPrefetchAsyncStat(void);
