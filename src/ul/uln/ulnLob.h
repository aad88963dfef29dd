// What descriptor records keep of the LOB and piece-wise data functions: the LOB entry
// a LOB column or parameter row decodes into, and the piece-wise data context of a
// parameter whose data arrives at execution. The LOB module owns both and their
// operations; the descriptor module only creates, lists and finalises them.
#pragma once

#include <cstdint>

#include "core/vql/vql.h"

struct ulnPDContext;

typedef struct ulnPDContextOpSet {
    int32_t (*mInitialize)(struct ulnPDContext *aContext);
    int32_t (*mFinalize)(struct ulnPDContext *aContext);
} ulnPDContextOpSet;

typedef struct ulnPDContext {
    vqlListNode              mList;      // in the descriptor's list; mData = the context
    const ulnPDContextOpSet *mOp;        // null while no data is gathered
    uint32_t                 mState;     // 0 idle, 1 waiting, 2 initialised, 3 received
    uint8_t                 *mBuffer;
    uint32_t                 mBufferSize;
    uint32_t                 mDataLength;
} ulnPDContext;

void ulnPDContextCreate(ulnPDContext *aContext);

typedef struct ulnLob {
    uint32_t    mType;          // 1 binary, 2 character
    uint32_t    mState;
    uint64_t    mLocatorID;
    uint32_t    mSize;
    uint32_t    mSizeRetrieved;
    uint8_t    *mData;          // inline data
    void       *mBuffer;
    const void *mOp;
    uint32_t    mSizeExpected;  // bytes still expected from the server during a read
} ulnLob;

// States of an ulnLob: initialised, locator set, opened.
#define ULN_LOB_STATE_INITIALIZED 1u
#define ULN_LOB_STATE_LOCATOR_SET 2u
#define ULN_LOB_STATE_OPENED      3u

// A LOB function called in a state it does not accept (the function's name as argument).
#define ULN_EI_HY013_LOB_STATE 0x5013905Du  // row 93

struct ulnFnContext;

// A fresh object for a value of server type aMTYPE (BLOB, CLOB or their locator types):
// state initialised, no locator, size or data. -1, object untouched, for another type.
int32_t  ulnLobInitialize(ulnLob *aLob, uint32_t aMTYPE);
uint32_t ulnLobGetState(ulnLob *aLob);
// Only an initialised object takes a locator; any other state is HY013.
int32_t  ulnLobSetLocator(struct ulnFnContext *aFnContext, ulnLob *aLob, uint64_t aLocatorID);

#define ULN_LOB_ARRAY_ELEMENTS_PER_BLOCK 20
