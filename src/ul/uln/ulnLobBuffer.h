// The application's side of a LOB transfer: a file, or application memory holding
// binary data, client-set text or UTF-16 text. Set up for one transfer from the LOB's
// type and the application's data type; its operation row takes the pieces that arrive
// (DataIn) and sends the application's data (DataOut). The LOB operations and the
// statement's LOB cache drive it. DataIn reaches its buffer through the LOB that the
// call context's mArgs points at and counts what it consumed in that LOB's
// mSizeRetrieved. The buffer owns its scratch allocations until Finalize.
#pragma once

#include <cstdint>

struct ulnFnContext;
struct ulnPtContext;
struct ulnLob;
struct ulnLobBuffer;

enum ulnLobBufferKind : uint32_t {
    ULN_LOB_BUFFER_FILE = 1,
    ULN_LOB_BUFFER_CHAR = 2,
    ULN_LOB_BUFFER_WCHAR = 3,
    ULN_LOB_BUFFER_BINARY = 4,
};

typedef struct ulnLobBufferOp {
    int32_t (*mInitialize)(struct ulnLobBuffer *aBuffer, uint8_t *aData, uint32_t aSizeOrOption);
    int32_t (*mPrepare)(struct ulnFnContext *aFnContext, struct ulnLobBuffer *aBuffer);
    int32_t (*mDataIn)(void *aUnused, uint32_t aPieceOffset, uint32_t aPieceLength, const uint8_t *aPiece,
                       struct ulnFnContext *aFnContext);
    int32_t (*mDataOut)(struct ulnFnContext *aFnContext, struct ulnPtContext *aPtContext, struct ulnLob *aLob);
    int32_t (*mFinalize)(struct ulnFnContext *aFnContext, struct ulnLobBuffer *aBuffer);
    uint32_t (*mGetSize)(struct ulnLobBuffer *aBuffer);
} ulnLobBufferOp;

typedef struct ulnLobBuffer {
    uint32_t              mKind;            // ulnLobBufferKind
    const ulnLobBufferOp *mOp;
    void                 *mReserved;
    uint8_t              *mData;            // memory: the application's buffer; FILE: the file name
    uint32_t              mSizeOrOption;    // memory: buffer size; FILE: option 1-4
    int32_t               mPositionOrFd;    // memory: bytes written; FILE: descriptor, -1 closed
    uint32_t              mFileSize;
    void                 *mFileScratch;
    void                 *mConvScratch1;
    uint32_t              mConvScratch1Size;
    void                 *mConvScratch2;
    const uint8_t        *mConvPending;
    uint32_t              mConvPendingLength;
    uint32_t              mConvertedTotal;
    uint32_t              mSourceConsumed;
    uint32_t              mWritten;
    uint8_t               mOverflow[8];
    uint32_t              mOverflowCount;
    uint8_t               mCarried[8];
    int32_t               mCarriedCount;
} ulnLobBuffer;
