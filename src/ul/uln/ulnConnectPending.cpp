// Interim forms of what the connect path needs from modules not built yet: the API
// layer's client type and connect-time failover. Each keeps its final signature and
// leaves this file when its module lands.
#include "ul/uln/ulnConnect.h"

#include "ul/uln/ulnDbc.h"

const char *ulcGetClientType(void) { return "CLI"; }

// Without a server list connect-time failover always declines.
int32_t ulnFailoverDoCTF(ulnFnContext *aFnContext)
{
    (void)aFnContext;
    return -1;
}
