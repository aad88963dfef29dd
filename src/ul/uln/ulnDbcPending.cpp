// Interim forms of the connection parts other modules own: the shard client's deferred
// calls.
// Each keeps its final signature and the least behaviour that keeps the connection
// sound; the owning module replaces its function here when it lands.
#include "ul/uln/ulnDbc.h"

#include "core/vqp/vqp.h"

#include <cstring>

// No shard-node calls are deferred on a connection yet.
void ulsdDbcCallback(ulnDbc *aDbc)
{
    (void)aDbc;
}
