// Parts of the driver's start and stop that belong to features not built yet: the
// data-source file (no data sources are known), the prefetch statistics log and the XA
// hand-over (no XA connection exists). Each leaves this file when its feature is built.
#include "ul/uln/ulnStart.h"

int32_t ulnConfigFileLoad(void)
{
    return 0;
}

void ulnConfigFileUnLoad(void)
{
}

void ulnInitTraceLogPrefetchAsyncStat(void)
{
}

void ulnFinalizeTraceLogPrefetchAsyncStat(void)
{
}

int32_t ulxXaRegisterOpenedConnections2QIRN(void)
{
    return 0;
}
