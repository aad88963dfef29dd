// The application's side of a LOB transfer: a file, or application memory holding
// binary data, client-set text or UTF-16 text. Set up for one transfer from the LOB's
// type and the application's data type; its operation row takes the pieces that arrive
// (DataIn) and sends the application's data (DataOut). The LOB operations and the
// statement's LOB cache drive it. DataIn reaches its buffer through the LOB that the
// call context's mArgs points at and counts what it consumed in that LOB's
// mSizeRetrieved. The buffer owns its scratch allocations until Finalize.
//
// Life of one buffer: ulnLobBufferInitialize, the row's Prepare (FILE opens the file by
// its option), one LOB operation that drives DataIn or DataOut, then Finalize (FILE
// closes the file). The owner keeps the record, usually on its stack; a FILE buffer owns
// its descriptor from Prepare until Finalize. A memory buffer that is too small truncates
// silently: BINARY and the hexadecimal dumps drop what does not fit, text keeps the tail
// of a cut character in mOverflow; the caller learns the real lengths from the counters.
#pragma once

#include <cstdint>

struct ulnFnContext;
struct ulnPtContext;
struct ulnDbc;
struct ulnLob;
struct ulnLobBuffer;
struct ulnLobCarry;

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
    // Text sent as one piece of a value whose rest comes in a later call: where the start
    // of a character the previous piece cut is taken from, and where one cut at this
    // piece's end is kept, unconverted, for the next. Null for a whole value.
    struct ulnLobCarry   *mPieceCarry;
    // The piece may be the value's last: a character cut at its end is sent as it is too,
    // and kept for a next piece to send again whole (ulnLobCarry).
    bool                  mPieceMayEnd;
    // A read's piece was refused (a file that cannot be written): the rest of the read is
    // taken in unheard, its first refusal is its diagnostic.
    bool                  mRefused;
} ulnLobBuffer;

// Rows of gUlnLobBufferOp: LOB type x 5 + kind; rows 0-5 and 10 are empty.
#define ULN_LOB_BUFFER_OP_ROWS 15
extern const ulnLobBufferOp gUlnLobBufferOp[ULN_LOB_BUFFER_OP_ROWS];

// File options of a FILE buffer.
#define ULN_LOB_FILE_CREATE    1u  // a new file; an existing one is refused
#define ULN_LOB_FILE_OVERWRITE 2u  // created or emptied
#define ULN_LOB_FILE_APPEND    3u  // appended to an existing file
#define ULN_LOB_FILE_READ      4u  // read, for sending

// Sets the buffer up for one transfer on a LOB of aLobType (1 binary, 2 character) from
// the application type aCTYPE (CHAR, BINARY, FILE or WCHAR): aData and aSizeOrOption are
// the memory and its size, or the file name and its option. CHAR on a character LOB
// copies bytes unchanged when aDbc is given and its database and client modules are one.
// -1 for another LOB type or application type.
int32_t ulnLobBufferInitialize(ulnLobBuffer *aBuffer, struct ulnDbc *aDbc, uint32_t aLobType, uint32_t aCTYPE,
                               uint8_t *aData, uint32_t aSizeOrOption);

// Where a write of the buffer's text at aOffset on aLocatorID starts: at the carry's mAt
// when aOffset is right behind the start of a character the last piece sent as it is,
// so that the character is written again whole over it; aOffset otherwise.
uint32_t ulnLobBufferPieceOffset(const ulnLobBuffer *aBuffer, uint64_t aLocatorID, uint32_t aOffset);

// The buffer's text has an odd number of UTF-16 bytes and may not leave it so: no unit
// ends there. Only a piece that a later piece must continue (data at execution) may end
// inside a unit; its odd byte waits in the carry, and the value's end judges the total.
bool ulnLobBufferEndsInsideUnit(const ulnLobBuffer *aBuffer, uint32_t aSize);

// The operations the rows point at.
int32_t  ulnLobBufferInitializeMEMORY(ulnLobBuffer *aBuffer, uint8_t *aData, uint32_t aSize);
int32_t  ulnLobBufferInitializeFILE(ulnLobBuffer *aBuffer, uint8_t *aFileName, uint32_t aOption);
int32_t  ulnLobBufferPrepareMEMORY(struct ulnFnContext *aFnContext, ulnLobBuffer *aBuffer);
int32_t  ulnLobBufferPrepareFILE(struct ulnFnContext *aFnContext, ulnLobBuffer *aBuffer);
int32_t  ulnLobBufferDataInFILE(void *aUnused, uint32_t aPieceOffset, uint32_t aPieceLength, const uint8_t *aPiece,
                                struct ulnFnContext *aFnContext);
int32_t  ulnLobBufferDataInBINARY(void *aUnused, uint32_t aPieceOffset, uint32_t aPieceLength,
                                  const uint8_t *aPiece, struct ulnFnContext *aFnContext);
int32_t  ulnLobBufferDataInDumpAsCHAR(void *aUnused, uint32_t aPieceOffset, uint32_t aPieceLength,
                                      const uint8_t *aPiece, struct ulnFnContext *aFnContext);
int32_t  ulnLobBufferDataInDumpAsWCHAR(void *aUnused, uint32_t aPieceOffset, uint32_t aPieceLength,
                                       const uint8_t *aPiece, struct ulnFnContext *aFnContext);
int32_t  ulnLobBufferDataInCHAR(void *aUnused, uint32_t aPieceOffset, uint32_t aPieceLength, const uint8_t *aPiece,
                                struct ulnFnContext *aFnContext);
int32_t  ulnLobBufferDataInWCHAR(void *aUnused, uint32_t aPieceOffset, uint32_t aPieceLength,
                                 const uint8_t *aPiece, struct ulnFnContext *aFnContext);
int32_t  ulnLobBufferDataOutBINARY(struct ulnFnContext *aFnContext, struct ulnPtContext *aPtContext,
                                   struct ulnLob *aLob);
int32_t  ulnLobBufferDataOutFILE(struct ulnFnContext *aFnContext, struct ulnPtContext *aPtContext,
                                 struct ulnLob *aLob);
int32_t  ulnLobBufferDataOutCHAR(struct ulnFnContext *aFnContext, struct ulnPtContext *aPtContext,
                                 struct ulnLob *aLob);
int32_t  ulnLobBufferDataOutWCHAR(struct ulnFnContext *aFnContext, struct ulnPtContext *aPtContext,
                                  struct ulnLob *aLob);
int32_t  ulnLobBufferFinalizeMEMORY(struct ulnFnContext *aFnContext, ulnLobBuffer *aBuffer);
int32_t  ulnLobBufferFinalizeFILE(struct ulnFnContext *aFnContext, ulnLobBuffer *aBuffer);
uint32_t ulnLobBufferGetSizeMEMORY(ulnLobBuffer *aBuffer);
uint32_t ulnLobBufferGetSizeFILE(ulnLobBuffer *aBuffer);
