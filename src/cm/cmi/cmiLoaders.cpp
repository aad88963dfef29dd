// Stand-ins for the OpenSSL and InfiniBand library loaders, whose link modules are not
// part of this build yet: each library counts as not loaded, which the layer's start
// accepts and which affects only links of that kind (themselves refused for now by the
// link factory). When a module lands it defines its two functions and its lines here go.
#include "cm/cmi/cmi.h"

int cmnOpensslInitialize(cmnOpenssl **aOpenssl)
{
    *aOpenssl = nullptr;
    return -1;
}

int cmnOpensslDestroy(cmnOpenssl **aOpenssl)
{
    *aOpenssl = nullptr;
    return 0;
}

int cmnIBInitialize()
{
    return -1;
}

int cmnIBFinalize()
{
    return 0;
}
