// Parts of the driver's start and stop that belong to features not built yet: the
// XA hand-over (no XA connection exists). Each leaves
// this file when its feature is built.
#include "ul/uln/ulnStart.h"

int32_t ulxXaRegisterOpenedConnections2QIRN(void)
{
    return 0;
}
