// The pool handle: allocation, release, and reading and setting attributes through the
// two attribute tables.
#include "ul/ulnw/ulnw.h"

#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

#include "ul/uln/ulnAllocHandle.h"

namespace {

// The pools between allocation and release, so that a handle used after its release is
// recognised without reading its memory.
struct LivePools {
    std::mutex                      mMutex;
    std::unordered_set<const void *> mPools;
};

LivePools &livePools()
{
    static LivePools sPools;
    return sPools;
}

bool enlist(const CPool *aPool)
{
    LivePools                  &sPools = livePools();
    std::lock_guard<std::mutex> sGuard(sPools.mMutex);
    try {
        sPools.mPools.insert(aPool);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

void delist(const CPool *aPool)
{
    LivePools                  &sPools = livePools();
    std::lock_guard<std::mutex> sGuard(sPools.mMutex);
    sPools.mPools.erase(aPool);
}

// The record's values at allocation, with the default validation query.
void fillDefaults(CPool *aPool)
{
    aPool->mMinPool                = 0;
    aPool->mMaxPool                = 0;
    aPool->mIdleTimeout            = 0;
    aPool->mConnectionTimeout      = ULNW_DEFAULT_CONNECTION_TIMEOUT;
    aPool->mTraceLog               = 0;
    aPool->mValidateQueryResult    = ULNW_DEFAULT_QUERY_RESULT;
    aPool->mDsnLength              = 0;
    aPool->mUidLength              = 0;
    aPool->mPwdLength              = 0;
    aPool->mDsn[0]                 = '\0';
    aPool->mUid[0]                 = '\0';
    aPool->mPwd[0]                 = '\0';
    aPool->mValidateQueryTextLength = (int16_t)(sizeof(ULNW_DEFAULT_QUERY) - 1);
    std::memcpy(aPool->mValidateQueryText, ULNW_DEFAULT_QUERY, sizeof(ULNW_DEFAULT_QUERY));
    aPool->mValidateQueryResultSet = 1;
    aPool->mTotalConnection        = 0;
    aPool->mConnectedConnection    = 0;
    aPool->mInUseConnection        = 0;
    aPool->mIdleTimeoutSet         = 0;
    aPool->mLastTimestamp          = 0;
    aPool->mEnv                    = nullptr;
    aPool->mDbc                    = nullptr;
    aPool->mDbcStatus              = nullptr;
}

void releaseLock(CPool *aPool)
{
    (void)vqpThrMutexDestroy(aPool->mLock);
    vqpMemFree(aPool->mLock);
    aPool->mLock = nullptr;
}

// The record's texts may hold the password (the Dsn may carry one too): wiped before
// the memory goes back.
void releaseRecord(CPool *aPool)
{
    explicit_bzero(aPool->mPwd, sizeof(aPool->mPwd));
    explicit_bzero(aPool->mDsn, sizeof(aPool->mDsn));
    aPool->~CPool();
    vqpMemFree(aPool);
}

// Makes the lock and fills the record under it; -1 when the lock cannot be made or held.
int32_t makeLockAndFill(CPool *aPool)
{
    ulnwDebug(ULNW_NAME_INNER, ULNW_TEXT(INITIALIZING), aPool);
    ulnwDebug(ULNW_NAME_INNER, ULNW_TEXT(ALLOCATING_LOCK), (uint32_t)sizeof(vqpThrMutex));
    void *sLock = nullptr;
    if (vqpMemAlloc(&sLock, sizeof(vqpThrMutex)) != VQP_RC_SUCCESS) {
        return -1;
    }
    aPool->mLock = static_cast<vqpThrMutex *>(sLock);
    ulnwDebug(ULNW_NAME_INNER, ULNW_TEXT(ALLOCATED_LOCK), aPool->mLock);
    ulnwDebug(ULNW_NAME_INNER, ULNW_TEXT(INITIALIZING_LOCK));
    if (vqpThrMutexCreate(aPool->mLock, VQP_THR_MUTEX_DEFAULT) != VQP_RC_SUCCESS) {
        vqpMemFree(aPool->mLock);
        aPool->mLock = nullptr;
        return -1;
    }
    ulnwDebug(ULNW_NAME_INNER, ULNW_TEXT(LOCKING));
    if (vqpThrMutexLock(aPool->mLock) != VQP_RC_SUCCESS) {
        releaseLock(aPool);
        return -1;
    }
    ulnwDebug(ULNW_NAME_INNER, ULNW_TEXT(INITIALIZING_FIELDS));
    vqpThrMutex *sHeld = aPool->mLock;
    fillDefaults(aPool);
    aPool->mLock = sHeld;
    return 0;
}

}  // namespace

CPool *ulnwPoolOf(SQLHDBCP aPool)
{
    if (aPool == nullptr) {
        return nullptr;
    }
    LivePools                  &sPools = livePools();
    std::lock_guard<std::mutex> sGuard(sPools.mMutex);
    return sPools.mPools.count(aPool) != 0 ? static_cast<CPool *>(aPool) : nullptr;
}

int16_t ulnwFailHandle(const char *aName, SQLHDBCP aPool)
{
    const int16_t sRc = ulnwFail(aName, ULNW_TEXT(INVALID_HANDLE));
    return aPool == nullptr ? sRc : SQL_INVALID_HANDLE;
}

int16_t ulnwCPoolAllocHandle(SQLHDBCP *aPool)
{
    ulnwTrace(ULNW_NAME_ALLOC, ULNW_TEXT(ARGS_ALLOC), (void *)aPool, aPool != nullptr ? *aPool : nullptr);
    if (aPool == nullptr) {
        return ulnwFail(ULNW_NAME_ALLOC, ULNW_TEXT(INVALID_ARGUMENT));
    }
    ulnwDebug(ULNW_NAME_INNER, ULNW_TEXT(ALLOCATING), (int32_t)sizeof(CPool));
    void *sMemory = nullptr;
    if (vqpMemAlloc(&sMemory, sizeof(CPool)) != VQP_RC_SUCCESS) {
        return ulnwFail(ULNW_NAME_ALLOC, ULNW_TEXT(OUT_OF_MEMORY));
    }
    CPool *sPool = new (sMemory) CPool;
    ulnwDebug(ULNW_NAME_INNER, ULNW_TEXT(ALLOCATED), sPool);
    if (makeLockAndFill(sPool) != 0) {
        releaseRecord(sPool);
        return ulnwFail(ULNW_NAME_ALLOC, ULNW_TEXT(INIT_FAILED));
    }
    ulnwDebug(ULNW_NAME_INNER, ULNW_TEXT(ALLOCATING_ENV));
    void *sEnv = nullptr;
    if (ulnAllocHandle(SQL_HANDLE_ENV, nullptr, &sEnv) != SQL_SUCCESS) {
        (void)vqpThrMutexUnlock(sPool->mLock);
        releaseLock(sPool);
        releaseRecord(sPool);
        return ulnwFail(ULNW_NAME_ALLOC, ULNW_TEXT(INIT_FAILED));
    }
    sPool->mEnv = static_cast<ulnEnv *>(sEnv);
    ulnwDebug(ULNW_NAME_INNER, ULNW_TEXT(ALLOCATED_ENV), sEnv);
    ulnwDebug(ULNW_NAME_INNER, ULNW_TEXT(UNLOCKING));
    (void)vqpThrMutexUnlock(sPool->mLock);
    if (!enlist(sPool)) {
        (void)ulnFreeHandle(SQL_HANDLE_ENV, sPool->mEnv);
        releaseLock(sPool);
        releaseRecord(sPool);
        return ulnwFail(ULNW_NAME_ALLOC, ULNW_TEXT(OUT_OF_MEMORY));
    }
    ulnwDebug(ULNW_NAME_INNER, ULNW_TEXT(INIT_COMPLETED));
    *aPool = sPool;
    return ulnwReturn(ULNW_NAME_ALLOC, 0);
}

int16_t ulnwCPoolFreeHandle(SQLHDBCP aPool)
{
    CPool *sPool = ulnwPoolOf(aPool);
    ulnwTrace(ULNW_NAME_FREE, ULNW_TEXT(ARGS_POOL), aPool);
    if (sPool == nullptr) {
        return ulnwFailHandle(ULNW_NAME_FREE, aPool);
    }
    if (sPool->mTotalConnection.load() != 0) {
        const int32_t sInUse = sPool->mInUseConnection.load();
        ulnwDebug(ULNW_NAME_FREE, ULNW_TEXT(STILL_IN_USE_COUNT), sInUse);
        ulnwDebug(ULNW_NAME_FREE, ULNW_TEXT(STILL_EXIST_COUNT), sPool->mConnectedConnection.load());
        if (sInUse == 0) {
            ulnwError(ULNW_NAME_FREE, "%s", ULNW_TEXT(SEQUENCE_DISCONNECT));
        } else {
            ulnwError(ULNW_NAME_FREE, ULNW_TEXT(SEQUENCE_IN_USE), sInUse);
        }
        return ulnwFail(ULNW_NAME_FREE, ULNW_TEXT(NOT_POSSIBLE));
    }
    ulnwDebug(ULNW_NAME_FREE, ULNW_TEXT(DESTROYING_LOCK), sPool->mLock);
    if (vqpThrMutexLock(sPool->mLock) != VQP_RC_SUCCESS || vqpThrMutexUnlock(sPool->mLock) != VQP_RC_SUCCESS ||
        vqpThrMutexDestroy(sPool->mLock) != VQP_RC_SUCCESS) {
        return ulnwFail(ULNW_NAME_FREE, ULNW_TEXT(STILL_IN_USE));
    }
    delist(sPool);
    ulnwDebug(ULNW_NAME_FREE, ULNW_TEXT(FREEING_ENV));
    (void)ulnFreeHandle(SQL_HANDLE_ENV, sPool->mEnv);
    ulnwDebug(ULNW_NAME_FREE, ULNW_TEXT(FREEING_LOCK), sPool->mLock);
    vqpMemFree(sPool->mLock);
    ulnwDebug(ULNW_NAME_FREE, ULNW_TEXT(FREEING_POOL), sPool);
    releaseRecord(sPool);
    return ulnwReturn(ULNW_NAME_FREE, 0);
}

int16_t ulnwCPoolSetAttr(SQLHDBCP aPool, int32_t aAttribute, void *aValue, int32_t aLength)
{
    CPool *sPool = ulnwPoolOf(aPool);
    ulnwTrace(ULNW_NAME_SET_ATTR, ULNW_TEXT(ARGS_SET_ATTR), aPool, aAttribute, aValue, (int32_t)(intptr_t)aValue,
              aLength);
    if (sPool == nullptr) {
        return ulnwFailHandle(ULNW_NAME_SET_ATTR, aPool);
    }
    if (aAttribute < 0 || aAttribute >= ULNW_ATTR_COUNT) {
        return ulnwFail(ULNW_NAME_SET_ATTR, ULNW_TEXT(INVALID_ATTRIBUTE));
    }
    (void)vqpThrMutexLock(sPool->mLock);
    const int32_t sRc = gSetAttrCallback[aAttribute].mFunc(sPool, aValue, aLength);
    (void)vqpThrMutexUnlock(sPool->mLock);
    return ulnwReturn(ULNW_NAME_SET_ATTR, sRc);
}

int16_t ulnwCPoolGetAttr(SQLHDBCP aPool, int32_t aAttribute, void *aValue, int32_t aBufferLength,
                         int32_t *aLength)
{
    CPool *sPool = ulnwPoolOf(aPool);
    ulnwTrace(ULNW_NAME_GET_ATTR, ULNW_TEXT(ARGS_GET_ATTR), aPool, aAttribute, aValue,
              (int32_t)(intptr_t)aValue, aBufferLength);
    if (sPool == nullptr) {
        return ulnwFailHandle(ULNW_NAME_GET_ATTR, aPool);
    }
    if (aValue == nullptr) {
        return ulnwFail(ULNW_NAME_GET_ATTR, ULNW_TEXT(INVALID_ARGUMENT));
    }
    if (aAttribute < 0 || aAttribute >= ULNW_ATTR_COUNT) {
        return ulnwFail(ULNW_NAME_GET_ATTR, ULNW_TEXT(INVALID_ATTRIBUTE));
    }
    if (vqpThrMutexLock(sPool->mLock) != VQP_RC_SUCCESS) {
        ulnwError(ULNW_NAME_GET_ATTR, "%s", ULNW_TEXT(LOCK_FAILED));
        return ulnwFail(ULNW_NAME_GET_ATTR, ULNW_TEXT(NOT_POSSIBLE));
    }
    const int32_t sRc = gGetAttrCallback[aAttribute].mFunc(sPool, aValue, aBufferLength, aLength);
    if (vqpThrMutexUnlock(sPool->mLock) != VQP_RC_SUCCESS) {
        ulnwError(ULNW_NAME_GET_ATTR, "%s", ULNW_TEXT(UNLOCK_FAILED));
        return ulnwFail(ULNW_NAME_GET_ATTR, ULNW_TEXT(NOT_POSSIBLE));
    }
    return ulnwReturn(ULNW_NAME_GET_ATTR, sRc);
}
