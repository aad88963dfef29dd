// The operation rows of the LOB buffers, indexed by LOB type x 5 + buffer kind: a binary
// LOB read into CHAR or WCHAR memory is dumped as hexadecimal text, a character LOB is
// converted between the connection's character sets; writes from CHAR or WCHAR memory
// into a binary LOB send the application's bytes unchanged.
#include "ul/uln/ulnLobBuffer.h"

#define ULN_LOB_BUFFER_MEMORY_ROW(aDataIn, aDataOut)                                                        \
    {                                                                                                      \
        .mInitialize = ulnLobBufferInitializeMEMORY, .mPrepare = ulnLobBufferPrepareMEMORY,                \
        .mDataIn = aDataIn, .mDataOut = aDataOut, .mFinalize = ulnLobBufferFinalizeMEMORY,                 \
        .mGetSize = ulnLobBufferGetSizeMEMORY                                                              \
    }

#define ULN_LOB_BUFFER_FILE_ROW                                                                           \
    {                                                                                                      \
        .mInitialize = ulnLobBufferInitializeFILE, .mPrepare = ulnLobBufferPrepareFILE,                    \
        .mDataIn = ulnLobBufferDataInFILE, .mDataOut = ulnLobBufferDataOutFILE,                            \
        .mFinalize = ulnLobBufferFinalizeFILE, .mGetSize = ulnLobBufferGetSizeFILE                         \
    }

const ulnLobBufferOp gUlnLobBufferOp[ULN_LOB_BUFFER_OP_ROWS] = {
    {}, {}, {}, {}, {}, {},
    /* 6: binary, FILE */ ULN_LOB_BUFFER_FILE_ROW,
    /* 7: binary, CHAR */ ULN_LOB_BUFFER_MEMORY_ROW(ulnLobBufferDataInDumpAsCHAR, ulnLobBufferDataOutBINARY),
    /* 8: binary, WCHAR */ ULN_LOB_BUFFER_MEMORY_ROW(ulnLobBufferDataInDumpAsWCHAR, ulnLobBufferDataOutBINARY),
    /* 9: binary, BINARY */ ULN_LOB_BUFFER_MEMORY_ROW(ulnLobBufferDataInBINARY, ulnLobBufferDataOutBINARY),
    {},
    /* 11: character, FILE */ ULN_LOB_BUFFER_FILE_ROW,
    /* 12: character, CHAR */ ULN_LOB_BUFFER_MEMORY_ROW(ulnLobBufferDataInCHAR, ulnLobBufferDataOutCHAR),
    /* 13: character, WCHAR */ ULN_LOB_BUFFER_MEMORY_ROW(ulnLobBufferDataInWCHAR, ulnLobBufferDataOutWCHAR),
    /* 14: character, BINARY */ ULN_LOB_BUFFER_MEMORY_ROW(ulnLobBufferDataInBINARY, ulnLobBufferDataOutBINARY),
};
