// Interim forms of what the connect path needs from modules not built yet: the API
// layer's client type. Each keeps its final signature and leaves this file when its
// module lands.
#include "ul/uln/ulnConnect.h"

#include "ul/uln/ulnDbc.h"

const char *ulcGetClientType(void) { return "CLI"; }
