// The operation table every LOB object points at.
#include "ul/uln/ulnLob.h"

const ulnLobOp gUlnLobOp = {
    .mGetState = ulnLobGetState,
    .mSetLocator = ulnLobSetLocator,
    .mOpen = ulnLobOpen,
    .mClose = ulnLobClose,
    .mOverWrite = ulnLobOverWrite,
    .mAppend = ulnLobAppend,
    .mUpdate = ulnLobUpdate,
    .mGetData = ulnLobGetData,
    .mTrim = ulnLobTrim,
};
