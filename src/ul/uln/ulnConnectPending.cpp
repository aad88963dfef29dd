// Interim forms of what the connect path needs from modules not built yet: the API
// layer's client type and the failover server list. Each keeps its final signature and
// leaves this file when its module lands.
#include "ul/uln/ulnConnect.h"

#include "ul/uln/ulnDbc.h"

const char *ulcGetClientType(void) { return "CLI"; }

// No server list is built yet: a connection connects to its own server only.
int32_t ulnFailoverBuildServerList(ulnFnContext *aFnContext)
{
    (void)aFnContext;
    return 0;
}

// Without a server list connect-time failover always declines.
int32_t ulnFailoverDoCTF(ulnFnContext *aFnContext)
{
    (void)aFnContext;
    return -1;
}

int32_t ulnFailoverGetCurrentAddress(ulnDbc *aDbc, const char **aHost, uint16_t *aPort)
{
    (void)aDbc;
    (void)aHost;
    (void)aPort;
    return -1;
}
