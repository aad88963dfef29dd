// The environment handle. The fields below are those the call frame and the state
// functions read; the environment's own module extends the record after them.
#pragma once

#include "ul/uln/ulnObject.h"

typedef struct ulnEnv {
    ulnObject   mObj;
    uint32_t    mObjCount;        // connections of the environment (in the parent-pointer slot)
    vqlListNode mChildDbcList;    // the connections in allocation order
    uint64_t    mReserved;
    uint32_t    mOdbcVersion;     // 2 until SQL_ATTR_ODBC_VERSION sets 2 or 3
} ulnEnv;
