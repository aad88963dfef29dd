// Stand-in for the InfiniBand library loader, whose link module is not part of this
// build yet: the library counts as not loaded, which the layer's start accepts and which
// affects only links of that kind (themselves refused for now by the link factory). When
// the module lands it defines its two functions and this file goes.
#include "cm/cmi/cmi.h"

int cmnIBInitialize()
{
    return -1;
}

int cmnIBFinalize()
{
    return 0;
}
