// Interim forms of the connection parts other modules own: the XA connection record
// and the shard client's deferred calls.
// Each keeps its final signature and the least behaviour that keeps the connection
// sound; the owning module replaces its function here when it lands.
#include "ul/uln/ulnDbc.h"

#include "core/vqp/vqp.h"

#include <cstring>

// No XA connection exists yet, so no handle is enlisted in one.
ulnDbc *ulxConnGetDbc(ulxConnection *aXaConnection)
{
    (void)aXaConnection;
    return nullptr;
}

int32_t ulxConnGetStatus(ulxConnection *aXaConnection)
{
    (void)aXaConnection;
    return 0;
}

int32_t ulxGetFirstConnection(ulxConnection **aXaConnection)
{
    *aXaConnection = nullptr;
    return -1;
}

int32_t ulxFindConnection(int32_t aRmid, ulxConnection **aXaConnection)
{
    (void)aRmid;
    *aXaConnection = nullptr;
    return -1;
}

// No shard-node calls are deferred on a connection yet.
void ulsdDbcCallback(ulnDbc *aDbc)
{
    (void)aDbc;
}
