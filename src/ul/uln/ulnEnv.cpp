// The environment handle: creation, initial values, destruction and its connections.
#include "ul/uln/ulnEnv.h"

#include "cm/cmt/cmt.h"
#include "core/vqe/vqe.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnStart.h"

#include <cstring>

// Builds, holds and tears down the root handle. Creation takes one driver start, then makes a
// chunk pool, a memory object on that pool and the record inside that memory; destruction gives
// them back in the opposite order, so the record goes away with its own memory. A created record
// is zero apart from its object part until ulnEnvInitialize sets the values that the connection
// list and the attribute calls work on. The functions here take no lock themselves.
int32_t ulnEnvCreate(ulnEnv **aEnv)
{
    if (ulnInitialize() != 0) {
        return -1;
    }
    uluChunkPool *sPool = uluChunkPoolCreate(ULN_ENV_CHUNK_SIZE, ULN_ENV_MAX_SP, ULN_ENV_INIT_CHUNKS);
    uluMemory *sMemory = nullptr;
    void *sRecord = nullptr;
    vqpThrMutex *sLock = nullptr;
    bool sMutexMade = false;
    bool sObjectMade = false;
    ulnEnv *sEnv = nullptr;

    // Evaluation from left to right matters: each step uses what the one before it made, and the
    // first failure skips the rest.
    if (sPool == nullptr || uluMemoryCreate(sPool, &sMemory) != 0 ||
        sMemory->mOp->mMalloc(sMemory, &sRecord, sizeof(ulnEnv)) != 0 || sMemory->mOp->mMarkSP(sMemory) != 0) {
        goto fail;
    }
    sEnv = static_cast<ulnEnv *>(sRecord);
    std::memset(static_cast<void *>(sEnv), 0, sizeof(ulnEnv));
    if (ulnObjectInitialize(&sEnv->mObj, ULN_OBJ_TYPE_ENV, ULN_DESC_TYPE_NODESC, ULN_S_E1, sPool, sMemory) != 0) {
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
    if (ulnCreateDiagHeader(&sEnv->mObj, nullptr) != 0) {
        goto fail;
    }
    // The lock is attached only when nothing can fail any more; until then the failure path
    // releases it through the local pointer.
    sEnv->mObj.mLock = sLock;
    *aEnv = sEnv;
    return 0;

// Undoes just the steps that were reached. The mutex goes before the lock that holds it, and the
// object is marked while its memory still exists.
fail:
    if (sMutexMade) {
        (void)vqpThrMutexDestroy(sLock);
    }
    if (sLock != nullptr) {
        (void)uluLockDestroy(sLock);
    }
    if (sObjectMade) {
        ulnObjectMarkDestroyed(&sEnv->mObj);
    }
    if (sMemory != nullptr) {
        sMemory->mOp->mDestroyMyself(sMemory);
    }
    if (sPool != nullptr) {
        sPool->mOp->mDestroyMyself(sPool);
    }
    (void)ulnFinalize();
    return -1;
}

int32_t ulnEnvInitialize(ulnEnv *aEnv)
{
    aEnv->mObjCount = 0;
    cmtListInitNode(&aEnv->mChildDbcList, nullptr);
    aEnv->mReserved = 0;
    // Being 2 and not 0, this start value already satisfies the version tests in ulnSFID_91 and
    // ulnSFID_96.
    aEnv->mOdbcVersion = 2;
    aEnv->mReserved2 = 0;
    aEnv->mReserved3 = 0;
    aEnv->mOutputNts = 1;
    aEnv->mUlnVersion = 0;
    ulnPropertiesCreate(&aEnv->mProperties);
    ULN_OBJ_SET_STATE(aEnv, ULN_S_E1);
    return 0;
}

int32_t ulnEnvDestroy(ulnEnv *aEnv)
{
    VQE_ASSERT(ULN_OBJ_GET_TYPE(aEnv) == ULN_OBJ_TYPE_ENV);
    ulnPropertiesDestroy(&aEnv->mProperties);
    if (ulnDestroyDiagHeader(&aEnv->mObj.mDiagHeader, 1) != 0) {
        return -1;
    }
    ulnObjectMarkDestroyed(&aEnv->mObj);
    // Both pointers are copied out first because the record holding them lies in the memory
    // destroyed next.
    uluMemory *sMemory = aEnv->mObj.mMemory;
    uluChunkPool *sPool = aEnv->mObj.mPool;
    sMemory->mOp->mDestroyMyself(sMemory);
    sPool->mOp->mDestroyMyself(sPool);
    return ulnFinalize() == 0 ? 0 : -1;
}

int32_t ulnEnvAddDbc(ulnEnv *aEnv, ulnDbc *aDbc)
{
    VQE_ASSERT(aEnv != nullptr && aDbc != nullptr);
    cmtListAddLast(&aEnv->mChildDbcList, &aDbc->mObj.mList);
    aEnv->mObjCount++;
    aDbc->mParentEnv = aEnv;
    return 0;
}

int32_t ulnEnvRemoveDbc(ulnEnv *aEnv, ulnDbc *aDbc)
{
    VQE_ASSERT(aEnv != nullptr && aDbc != nullptr);
    // The count is unsigned: a decrement at 0 would wrap to 4294967295. Whether aDbc is on this
    // list is not checked, so the caller must know it is.
    if (cmtListIsEmpty(&aEnv->mChildDbcList) || aEnv->mObjCount == 0) {
        return -1;
    }
    cmtListRemove(&aDbc->mObj.mList);
    aEnv->mObjCount--;
    return 0;
}

uint32_t ulnEnvGetDbcCount(ulnEnv *aEnv)
{
    return aEnv->mObjCount;
}

uint32_t ulnEnvGetOdbcVersion(ulnEnv *aEnv)
{
    return aEnv->mOdbcVersion;
}

int32_t ulnEnvSetOdbcVersion(ulnEnv *aEnv, uint32_t aVersion)
{
    if (aVersion != 2 && aVersion != 3) {
        return -1;
    }
    aEnv->mOdbcVersion = aVersion;
    return 0;
}

int32_t ulnEnvGetOutputNts(ulnEnv *aEnv, int32_t *aValue)
{
    *aValue = static_cast<int32_t>(aEnv->mOutputNts);
    return 0;
}

int32_t ulnEnvSetOutputNts(ulnEnv *aEnv, int32_t aValue)
{
    aEnv->mOutputNts = static_cast<uint32_t>(aValue);
    return 0;
}

uint64_t ulnEnvGetUlnVersion(ulnEnv *aEnv)
{
    return aEnv->mUlnVersion;
}

int32_t ulnEnvSetUlnVersion(ulnEnv *aEnv, uint64_t aVersion)
{
    aEnv->mUlnVersion = aVersion;
    return 0;
}
