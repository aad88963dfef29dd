// Handles that own their memory and their lock: environments and connections.
//
// Each such handle has its own chunk pool, a memory object on it whose first allocation
// (zeroed) is the handle record, a savepoint marked after it, a mutex in lock storage and
// a diagnostic header. Creation makes all of it or nothing; the handle's destruction
// gives the memory and the pool back through ulnOwnedHandleRelease. The mutex is the
// handle freeing's to release and destroy.
#pragma once

#include "ul/uln/ulnObject.h"

typedef struct ulnOwnedHandleShape {
    uint32_t   mChunkSize;
    uint32_t   mMaxSP;
    uint32_t   mInitialChunks;
    uint32_t   mRecordSize;
    uint32_t   mType;
    int16_t    mState;
    vqp_bool_t mDiagOwnPool;  // VQP_TRUE: the diagnostic header makes a pool of its own
} ulnOwnedHandleShape;

// 0 and the new record's header, or -1 with nothing left behind.
int32_t ulnOwnedHandleCreate(const ulnOwnedHandleShape *aShape, ulnObject **aObject);
// Marks the handle destroyed, then destroys its memory and its pool.
void    ulnOwnedHandleRelease(ulnObject *aObject);

// A child handle joins the end of its parent's list (aHead, counted by *aCount).
void    ulnHandleAddChild(vqlListNode *aHead, uint32_t *aCount, ulnObject *aChild);
// Takes the child out: -1 when the list is empty or the count is 0.
int32_t ulnHandleRemoveChild(vqlListNode *aHead, uint32_t *aCount, ulnObject *aChild);
