// The environment handle: creation, initial values, destruction and its connections.
#include "ul/uln/ulnEnv.h"

#include "cm/cmt/cmt.h"
#include "core/vqe/vqe.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnHandle.h"
#include "ul/uln/ulnStart.h"


int32_t ulnEnvCreate(ulnEnv **aEnv)
{
    if (ulnInitialize() != 0) {
        return -1;
    }
    const ulnOwnedHandleShape sShape = {
        .mChunkSize = ULN_ENV_CHUNK_SIZE,
        .mMaxSP = ULN_ENV_MAX_SP,
        .mInitialChunks = ULN_ENV_INIT_CHUNKS,
        .mRecordSize = sizeof(ulnEnv),
        .mType = ULN_OBJ_TYPE_ENV,
        .mState = ULN_S_E1,
        .mDiagOwnPool = VQP_TRUE,
    };
    ulnObject *sObject = nullptr;
    if (ulnOwnedHandleCreate(&sShape, &sObject) != 0) {
        (void)ulnFinalize();
        return -1;
    }
    *aEnv = reinterpret_cast<ulnEnv *>(sObject);
    return 0;
}

int32_t ulnEnvInitialize(ulnEnv *aEnv)
{
    aEnv->mObjCount = 0;
    cmtListInitNode(&aEnv->mChildDbcList, nullptr);
    aEnv->mReserved = 0;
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
    ulnOwnedHandleRelease(&aEnv->mObj);
    return ulnFinalize() == 0 ? 0 : -1;
}

int32_t ulnEnvAddDbc(ulnEnv *aEnv, ulnDbc *aDbc)
{
    VQE_ASSERT(aEnv != nullptr && aDbc != nullptr);
    ulnHandleAddChild(&aEnv->mChildDbcList, &aEnv->mObjCount, &aDbc->mObj);
    aDbc->mParentEnv = aEnv;
    return 0;
}

int32_t ulnEnvRemoveDbc(ulnEnv *aEnv, ulnDbc *aDbc)
{
    VQE_ASSERT(aEnv != nullptr && aDbc != nullptr);
    return ulnHandleRemoveChild(&aEnv->mChildDbcList, &aEnv->mObjCount, &aDbc->mObj);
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
