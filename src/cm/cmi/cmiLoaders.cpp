// Stand-ins for the OpenSSL library loader, whose link module is not part of this build
// yet: the library counts as not loaded, which the layer's start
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
