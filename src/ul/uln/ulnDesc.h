// The descriptor handle: the fields the call frame reads. The descriptor module extends it.
#pragma once

#include "ul/uln/ulnObject.h"

typedef struct ulnDesc {
    ulnObject  mObj;
    ulnObject *mParentObject;   // its connection when allocated explicitly, its statement when implicit
} ulnDesc;
