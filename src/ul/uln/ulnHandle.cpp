// Creation and release of the handles that own their memory and lock.
#include "ul/uln/ulnHandle.h"

#include "cm/cmt/cmt.h"

#include <cstring>

// Builds and releases handles whose record lives inside the memory the handle itself owns.
// Creation goes from chunk pool to memory object, zeroed record, lock storage, mutex and
// diagnostic header, and a failing step unwinds what was already made and returns -1. Release
// gives back the memory and the pool but not the lock, which its caller must deal with separately.
// The child helpers change a parent's list and its count together.
int32_t ulnOwnedHandleCreate(const ulnOwnedHandleShape *aShape, ulnObject **aObject)
{
    uluChunkPool *sPool = uluChunkPoolCreate(aShape->mChunkSize, aShape->mMaxSP, aShape->mInitialChunks);
    uluMemory *sMemory = nullptr;
    void *sRecord = nullptr;
    uluLock *sLock = nullptr;
    bool sMutexMade = false;
    bool sObjectMade = false;
    ulnObject *sObject = nullptr;

    if (sPool == nullptr || uluMemoryCreate(sPool, &sMemory) != 0 ||
        sMemory->mOp->mMalloc(sMemory, &sRecord, aShape->mRecordSize) != 0 ||
        sMemory->mOp->mMarkSP(sMemory) != 0) {
        goto fail;
    }
    std::memset(sRecord, 0, aShape->mRecordSize);
    sObject = static_cast<ulnObject *>(sRecord);
    if (ulnObjectInitialize(sObject, aShape->mType, ULN_DESC_TYPE_NODESC, aShape->mState, sPool, sMemory) != 0) {
        goto fail;
    }
    sObjectMade = true;
    if (uluLockCreate(&sLock) != 0) {
        goto fail;
    }
    if (vqpThrMutexCreate(sLock, VQP_THR_MUTEX_DEFAULT) != VQP_RC_SUCCESS) {
        goto fail;
    }
    sMutexMade = true;
    if (ulnCreateDiagHeader(sObject, aShape->mDiagOwnPool == VQP_TRUE ? nullptr : sPool) != 0) {
        goto fail;
    }
    // Stored only after the last step that can fail, so the failure path works from the local
    // sLock alone.
    sObject->mLock = sLock;
    *aObject = sObject;
    return 0;

fail:
    if (sMutexMade) {
        (void)vqpThrMutexDestroy(sLock);
    }
    if (sLock != nullptr) {
        (void)uluLockDestroy(sLock);
    }
    if (sObjectMade) {
        ulnObjectMarkDestroyed(sObject);
    }
    // The record lies in this memory, so it is marked destroyed first; the pool goes last because
    // the memory was created on it.
    if (sMemory != nullptr) {
        sMemory->mOp->mDestroyMyself(sMemory);
    }
    if (sPool != nullptr) {
        sPool->mOp->mDestroyMyself(sPool);
    }
    return -1;
}

void ulnOwnedHandleRelease(ulnObject *aObject)
{
    // Both pointers are copied out first, since destroying the memory takes the record holding
    // them with it.
    uluMemory *sMemory = aObject->mMemory;
    uluChunkPool *sPool = aObject->mPool;
    ulnObjectMarkDestroyed(aObject);
    sMemory->mOp->mDestroyMyself(sMemory);
    sPool->mOp->mDestroyMyself(sPool);
}

void ulnHandleAddChild(vqlListNode *aHead, uint32_t *aCount, ulnObject *aChild)
{
    cmtListAddLast(aHead, &aChild->mList);
    (*aCount)++;
}

int32_t ulnHandleRemoveChild(vqlListNode *aHead, uint32_t *aCount, ulnObject *aChild)
{
    if (cmtListIsEmpty(aHead) || *aCount == 0) {
        return -1;
    }
    cmtListRemove(&aChild->mList);
    (*aCount)--;
    return 0;
}
