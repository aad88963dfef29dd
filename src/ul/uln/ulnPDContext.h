// The piece-wise data context: where the value of a parameter bound for data at execution
// waits between SQLPutData and the moment execution reaches the parameter again. One
// context lives in every application parameter descriptor record; the descriptor keeps a
// list of the contexts that hold a buffer so it can release them all.
//
// Who calls it: the descriptor record (creation), the parameter processor and the LOB
// phase of execution (state 1, then the data sent and Finalize), SQLPutData
// (Initialize, PrepareBuffer, AccumulateData) and SQLCancel (Finalize). Every call runs
// inside an API call under the connection's lock; a context has no lock of its own.
//
// Buffer kinds: USER holds one value of a fixed-size type, copied into the context at
// each AccumulateData (the last call wins), so the application may reuse its buffer
// before SQLParamData; ALLOC gathers character and binary pieces into a buffer of its own
// of ULN_PD_CONTEXT_ALLOC_SIZE bytes, allocated at PrepareBuffer and freed at Finalize.
#pragma once

#include <cstdint>

#include "core/vql/vql.h"

struct ulnPDContext;

typedef struct ulnPDContextOpSet {
    int32_t (*mPrepareBuffer)(struct ulnPDContext *aContext, void *aUserBuffer);
    int32_t (*mFinalize)(struct ulnPDContext *aContext);
    int32_t (*mAccumulateData)(struct ulnPDContext *aContext, const void *aData, uint32_t aLength);
} ulnPDContextOpSet;

#define ULN_PD_BUFFER_TYPE_NONE  0u
#define ULN_PD_BUFFER_TYPE_USER  1u
#define ULN_PD_BUFFER_TYPE_ALLOC 2u

#define ULN_PD_ST_NONE         0u  // idle
#define ULN_PD_ST_NEED_DATA    1u  // execution stopped at the parameter: SQL_NEED_DATA
#define ULN_PD_ST_INITIAL      2u  // initialised, no buffer prepared yet
#define ULN_PD_ST_ACCUMULATING 3u  // data is being put

// The ALLOC buffer: one allocation per value at its first piece, never grown.
#define ULN_PD_CONTEXT_ALLOC_SIZE 32768u
// The USER kind's copy of one fixed-size value; the largest application value of a
// fixed-size type (an interval or numeric structure) fits with room to spare.
#define ULN_PD_CONTEXT_USER_SIZE 64u

typedef struct ulnPDContext {
    vqlListNode              mList;        // in the descriptor's list; mData = the context
    const ulnPDContextOpSet *mOp;          // the kind's row; null while idle
    uint32_t                 mBufferType;  // ULN_PD_BUFFER_TYPE_*
    uint8_t                 *mBuffer;      // USER: mUserCopy; ALLOC: the context's own allocation
    uint32_t                 mBufferSize;  // ALLOC: ULN_PD_CONTEXT_ALLOC_SIZE; else 0
    uint32_t                 mDataLength;  // bytes of data held
    uint32_t                 mReserved;    // kept 0
    uint32_t                 mState;       // ULN_PD_ST_*
    uint8_t                  mIsNull;      // SQL_NULL_DATA was put last: the value sent is NULL
    uint8_t                  mUserCopy[ULN_PD_CONTEXT_USER_SIZE];
} ulnPDContext;

// Rows indexed by buffer kind; row 0 is empty.
extern const ulnPDContextOpSet gUlnPDContextOpSet[3];

// The state of a fresh descriptor record: linked to itself, no operations, kind none, no
// buffer, sizes 0, idle.
void ulnPDContextCreate(ulnPDContext *aContext);
// Takes kind aBufferType (USER or ALLOC) and its row, links the context to itself,
// clears buffer, sizes and the reserved word and moves to state 2. -1, nothing changed,
// for another kind.
int32_t ulnPDContextInitialize(ulnPDContext *aContext, uint32_t aBufferType);

void     ulnPDContextSetState(ulnPDContext *aContext, uint32_t aState);
uint32_t ulnPDContextGetState(const ulnPDContext *aContext);
uint32_t ulnPDContextGetDataLength(const ulnPDContext *aContext);
uint32_t ulnPDContextGetBufferSize(const ulnPDContext *aContext);
void    *ulnPDContextGetBuffer(const ulnPDContext *aContext);
// Whether the value put is NULL (SQL_NULL_DATA); a piece with data clears it.
void     ulnPDContextSetNull(ulnPDContext *aContext, bool aIsNull);
bool     ulnPDContextIsNull(const ulnPDContext *aContext);

// The kinds' operations. PrepareBuffer and AccumulateData return 0 or -1; the callers
// turn -1 into their diagnostics (the 32 KB limit, HY001).
int32_t ulnPDContextPrepareBufferUSER(ulnPDContext *aContext, void *aUserBuffer);
int32_t ulnPDContextFinalizeUSER(ulnPDContext *aContext);
int32_t ulnPDContextAccumulateDataUSER(ulnPDContext *aContext, const void *aData, uint32_t aLength);
int32_t ulnPDContextPrepareBufferALLOC(ulnPDContext *aContext, void *aUserBuffer);
int32_t ulnPDContextFinalizeALLOC(ulnPDContext *aContext);
int32_t ulnPDContextAccumulateDataALLOC(ulnPDContext *aContext, const void *aData, uint32_t aLength);

// Finalize through the kind's row when the context has one, else back to idle.
void ulnPDContextFinalize(ulnPDContext *aContext);
