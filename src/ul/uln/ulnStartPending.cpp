// Parts of the driver's start and stop that belong to features not built yet: the
// prefetch statistics log and the XA hand-over (no XA connection exists). Each leaves
// this file when its feature is built.
#include "ul/uln/ulnStart.h"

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
