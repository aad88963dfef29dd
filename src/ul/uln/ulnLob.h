// The LOB object and its operations: the LOB entry a LOB column or parameter row decodes
// into, and the operations that move its bytes (the piece-wise data context of a
// parameter whose data arrives at execution is in ulnPDContext.h). Every LOB operation
// runs inside an API call under the connection's lock; LOB objects have no lock of their
// own.
#pragma once

#include <cstdint>

#include "core/vql/vql.h"

struct ulnFnContext;
struct ulnPtContext;
struct ulnLobBuffer;
struct ulnLobOp;
struct ulnStmt;

// The start of a character cut at the end of a piece of text written in pieces
// (SQLPutData, SQLPutLob; one per statement), for UTF-16 also a byte without the other
// of its unit (SQLPutData only, whose pieces need not end on a unit): it goes in front
// of the next piece of the same LOB and the same text type when that piece lands at mAt,
// where the rest of the last one ended; anywhere else it is dropped. A piece that may be
// the value's last (SQLPutLob: no later call need come) has also sent the start as it
// is, as the last piece of a value is sent: it took mSentAs bytes on the server from
// mAt, and a piece that continues behind them is written from mAt again, over them (0
// while the start waits unsent).
typedef struct ulnLobCarry {
    uint64_t mLocatorID;
    uint32_t mAt;
    uint32_t mSentAs;
    uint32_t mCount;
    uint8_t  mBytes[8];
    bool     mWide;  // the start of a UTF-16 character, not of one of the client's set
} ulnLobCarry;

// The value the carry belonged to was given up (its execution cancelled or failed, its
// statement prepared again): nothing of it goes in front of a later piece.
inline void ulnLobCarryClear(ulnLobCarry *aCarry) { *aCarry = ulnLobCarry{}; }

// One LOB value on the server, reached by its locator. It lives wherever its owner keeps
// it (an API call's stack, a descriptor record's LOB array, a decoded LOB column of the
// row cache); nothing here allocates or frees it. mBuffer is set only while an operation
// runs; mData, when set, points at the value's bytes in the row cache.
typedef struct ulnLob {
    uint32_t             mType;          // 1 binary, 2 character
    uint32_t             mState;
    uint64_t             mLocatorID;
    uint32_t             mSize;          // while a write runs: the offset of the next piece
    uint32_t             mSizeRetrieved; // source bytes the buffer took in during this read
    uint8_t             *mData;          // inline data
    struct ulnLobBuffer *mBuffer;
    const struct ulnLobOp *mOp;          // always &gUlnLobOp
    uint32_t             mSizeExpected;  // bytes still expected from the server during a read
    uint64_t             mReadNext;      // a LobGet: the offset its next piece must start at
    uint64_t             mReadEnd;       // a LobGet: the offset behind the last byte asked for
} ulnLob;

#define ULN_LOB_TYPE_BINARY    1u
#define ULN_LOB_TYPE_CHARACTER 2u

// States of an ulnLob: initialised, locator set, opened.
#define ULN_LOB_STATE_INITIALIZED 1u
#define ULN_LOB_STATE_LOCATOR_SET 2u
#define ULN_LOB_STATE_OPENED      3u

// The largest number of data bytes in one LobPut request.
#define ULN_LOB_PIECE_SIZE 32000u

// The operations of every LOB object. Each returns 0, or -1 with a diagnostic on the
// call context. The call context's mArgs is how an operation tells the reply callbacks
// and the buffer's DataIn where to deliver; every operation puts it back when it ends.
typedef struct ulnLobOp {
    uint32_t (*mGetState)(ulnLob *aLob);
    int32_t (*mSetLocator)(struct ulnFnContext *aFnContext, ulnLob *aLob, uint64_t aLocatorID);
    int32_t (*mOpen)(struct ulnFnContext *aFnContext, struct ulnPtContext *aPtContext, ulnLob *aLob);
    int32_t (*mClose)(struct ulnFnContext *aFnContext, struct ulnPtContext *aPtContext, ulnLob *aLob);
    int32_t (*mOverWrite)(struct ulnFnContext *aFnContext, struct ulnPtContext *aPtContext, ulnLob *aLob,
                          struct ulnLobBuffer *aBuffer);
    int32_t (*mAppend)(struct ulnFnContext *aFnContext, struct ulnPtContext *aPtContext, ulnLob *aLob,
                       struct ulnLobBuffer *aBuffer);
    int32_t (*mUpdate)(struct ulnFnContext *aFnContext, struct ulnPtContext *aPtContext, ulnLob *aLob,
                       struct ulnLobBuffer *aBuffer, uint32_t aOffset, uint32_t aReplacedLength);
    int32_t (*mGetData)(struct ulnFnContext *aFnContext, struct ulnPtContext *aPtContext, ulnLob *aLob,
                        struct ulnLobBuffer *aBuffer, uint32_t aOffset, uint32_t aSize);
    int32_t (*mTrim)(struct ulnFnContext *aFnContext, struct ulnPtContext *aPtContext, ulnLob *aLob,
                     uint32_t aOffset);
} ulnLobOp;

extern const ulnLobOp gUlnLobOp;

// A fresh object for a value of server type aMTYPE (BLOB, CLOB or their locator types):
// state initialised, no locator, size or data. -1, object untouched, for another type.
int32_t  ulnLobInitialize(ulnLob *aLob, uint32_t aMTYPE);
uint32_t ulnLobGetState(ulnLob *aLob);
// Only an initialised object takes a locator; any other state is HY013.
int32_t  ulnLobSetLocator(struct ulnFnContext *aFnContext, ulnLob *aLob, uint64_t aLocatorID);
// A LOB with a locator (or already opened) becomes opened; any other state is HY013.
int32_t  ulnLobOpen(struct ulnFnContext *aFnContext, struct ulnPtContext *aPtContext, ulnLob *aLob);
// Reads [aOffset, aOffset + aSize) of the value into aBuffer's DataIn: from the value's
// own inline bytes, the current row's LOB columns or the statement's LOB cache when one
// of them holds it (a range past a held value's end is HY000 "Invalid lob range"),
// otherwise from the server. A size of 0, or a memory buffer of size 0, reads nothing.
int32_t  ulnLobGetData(struct ulnFnContext *aFnContext, struct ulnPtContext *aPtContext, ulnLob *aLob,
                       struct ulnLobBuffer *aBuffer, uint32_t aOffset, uint32_t aSize);
// The statement of a call context, null for other handles.
struct ulnStmt *ulnLobStmtOf(struct ulnFnContext *aFnContext);
// The decoded value of the current row's BLOB or CLOB column with aLocatorID in *aValue,
// null when none has it; -1 with HY010 when a LOB column of the row has no decoded value.
int32_t  ulnLobFindInCurrentRow(struct ulnFnContext *aFnContext, struct ulnStmt *aStmt, uint64_t aLocatorID,
                                const ulnLob **aValue);
// 0 when the call reaches a connected connection whose protocol context can take
// requests; else -1 with SQL_INVALID_HANDLE (no connection) or 08003.
int32_t  ulnLobCheckLink(struct ulnFnContext *aFnContext, struct ulnPtContext *aPtContext);
// The connection's response time-out for the replies of a LOB exchange.
int64_t  ulnLobResponseTimeout(struct ulnFnContext *aFnContext);
// The length of a LOB by locator: from the current row, the LOB cache or any cached raw
// row when one holds it, else by a LobGetSize exchange.
int32_t  ulnLobGetSize(struct ulnFnContext *aFnContext, struct ulnPtContext *aPtContext, uint64_t aLocatorID,
                       uint32_t *aLength);
// Frees a locator on the server (flushed and answered at once on an IPC connection, else
// sent with the connection's next flush) and forgets it in the statement's LOB cache.
int32_t  ulnLobFreeLocator(struct ulnFnContext *aFnContext, struct ulnPtContext *aPtContext, uint64_t aLocatorID);
// The LobGet exchange of a read that no held value answers: the pieces go to the DataIn
// of the buffer of the LOB that aFnContext->mArgs points at.
int32_t  ulnLobGetDataFromServer(struct ulnFnContext *aFnContext, struct ulnPtContext *aPtContext, ulnLob *aLob,
                                 uint32_t aOffset, uint32_t aSize);
// The operations that write to or free a value on the server.
int32_t  ulnLobClose(struct ulnFnContext *aFnContext, struct ulnPtContext *aPtContext, ulnLob *aLob);
int32_t  ulnLobOverWrite(struct ulnFnContext *aFnContext, struct ulnPtContext *aPtContext, ulnLob *aLob,
                         struct ulnLobBuffer *aBuffer);
int32_t  ulnLobAppend(struct ulnFnContext *aFnContext, struct ulnPtContext *aPtContext, ulnLob *aLob,
                      struct ulnLobBuffer *aBuffer);
int32_t  ulnLobUpdate(struct ulnFnContext *aFnContext, struct ulnPtContext *aPtContext, ulnLob *aLob,
                      struct ulnLobBuffer *aBuffer, uint32_t aOffset, uint32_t aReplacedLength);
int32_t  ulnLobTrim(struct ulnFnContext *aFnContext, struct ulnPtContext *aPtContext, ulnLob *aLob,
                    uint32_t aOffset);
// One LobPut piece of at most ULN_LOB_PIECE_SIZE bytes on an opened LOB; the LOB's size
// grows by aLength. The data-out operations of the buffers cut their data into pieces.
int32_t  ulnLobAppendCore(struct ulnFnContext *aFnContext, struct ulnPtContext *aPtContext, ulnLob *aLob,
                          const uint8_t *aData, uint32_t aLength);

#define ULN_LOB_ARRAY_ELEMENTS_PER_BLOCK 20
