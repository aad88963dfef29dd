// The pool handle: allocation, release, and reading and setting attributes through the
// two attribute tables.
#include "ul/ulnw/ulnw.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "ul/uln/ulnAllocHandle.h"

namespace {

// The pool table: one slot per live pool, found by its handle (ulnwPoolHold). A slot
// keeps its pool from the allocation to the end of the release; mUsers counts the public
// bodies inside the pool, and mClosing shuts the slot to new ones while a release waits
// for them to leave.
struct PoolSlot {
    CPool   *mPool;        // null while the slot is free
    uint64_t mGeneration;  // moves on at every release: the slot's older handles name nothing
    int32_t  mUsers;
    bool     mClosing;
};

struct PoolTable {
    std::mutex              mMutex;  // guards the two vectors and every slot's fields
    std::condition_variable mLeft;   // a body left a closing pool
    std::vector<PoolSlot>   mSlots;
    std::vector<uint32_t>   mFree;   // free slots; its capacity covers every slot
};

PoolTable &poolTable()
{
    static PoolTable sTable;
    return sTable;
}

// A handle carries its slot's number plus one in the low bits (so that no handle is
// null) and the slot's generation above them.
constexpr unsigned  kSlotBits = 24;
constexpr uintptr_t kSlotMask = ((uintptr_t)1 << kSlotBits) - 1;
constexpr size_t    kMaxSlots = kSlotMask;

SQLHDBCP handleOf(uint32_t aSlot, uint64_t aGeneration)
{
    return reinterpret_cast<SQLHDBCP>(((uintptr_t)aGeneration << kSlotBits) | ((uintptr_t)aSlot + 1));
}

// The slot a handle names while it holds that handle's pool, or null; under the mutex.
PoolSlot *slotOf(PoolTable &aTable, SQLHDBCP aHandle, uint32_t *aSlot)
{
    const uintptr_t sNumber = reinterpret_cast<uintptr_t>(aHandle) & kSlotMask;
    if (sNumber == 0 || sNumber > aTable.mSlots.size()) {
        return nullptr;
    }
    *aSlot = (uint32_t)(sNumber - 1);
    PoolSlot &sSlot = aTable.mSlots[*aSlot];
    return sSlot.mPool != nullptr && handleOf(*aSlot, sSlot.mGeneration) == aHandle ? &sSlot : nullptr;
}

// A slot for a new pool and the pool's handle; null when memory ran out.
SQLHDBCP enlist(CPool *aPool)
{
    PoolTable                  &sTable = poolTable();
    std::lock_guard<std::mutex> sGuard(sTable.mMutex);
    uint32_t                    sSlot = 0;
    if (sTable.mFree.empty()) {
        if (sTable.mSlots.size() >= kMaxSlots) {
            return nullptr;
        }
        try {
            // Room in the free list first, so that a release never needs memory.
            sTable.mFree.reserve(sTable.mSlots.size() + 1);
            sTable.mSlots.push_back({.mPool = nullptr, .mGeneration = 1, .mUsers = 0, .mClosing = false});
        } catch (const std::bad_alloc &) {
            return nullptr;
        }
        sSlot = (uint32_t)(sTable.mSlots.size() - 1);
    } else {
        sSlot = sTable.mFree.back();
        sTable.mFree.pop_back();
    }
    sTable.mSlots[sSlot].mPool = aPool;
    return handleOf(sSlot, sTable.mSlots[sSlot].mGeneration);
}

enum class Shut { kNoPool, kConnected, kShut };

// Shuts the handle's slot to new bodies and waits until every body inside has left, so
// that the release alone reaches the record. A pool that is initialised (or is being
// released by another call) is left open.
Shut shut(SQLHDBCP aHandle, uint32_t *aSlot, CPool **aPool)
{
    PoolTable                   &sTable = poolTable();
    std::unique_lock<std::mutex> sGuard(sTable.mMutex);
    PoolSlot                    *sSlot = slotOf(sTable, aHandle, aSlot);
    if (sSlot == nullptr || sSlot->mClosing) {
        return Shut::kNoPool;
    }
    *aPool = sSlot->mPool;
    // Tested before shutting too: the bodies of a pool in use are not turned away for a
    // release that cannot succeed.
    if (sSlot->mPool->mTotalConnection.load() != 0) {
        return Shut::kConnected;
    }
    sSlot->mClosing = true;
    const uint32_t sIndex = *aSlot;
    sTable.mLeft.wait(sGuard, [&sTable, sIndex] { return sTable.mSlots[sIndex].mUsers == 0; });
    return Shut::kShut;
}

// A release that failed after shutting: the pool takes bodies again.
void reopen(uint32_t aSlot)
{
    PoolTable                  &sTable = poolTable();
    std::lock_guard<std::mutex> sGuard(sTable.mMutex);
    sTable.mSlots[aSlot].mClosing = false;
}

// The slot gives up its pool for good; its handle names nothing from now on.
void retire(uint32_t aSlot)
{
    PoolTable                  &sTable = poolTable();
    std::lock_guard<std::mutex> sGuard(sTable.mMutex);
    PoolSlot                   &sSlot = sTable.mSlots[aSlot];
    sSlot.mPool = nullptr;
    sSlot.mGeneration++;
    sSlot.mClosing = false;
    sTable.mFree.push_back(aSlot);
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

// The release of a pool still initialised: why it cannot be freed, and -1.
int16_t refuseConnected(CPool *aPool)
{
    const int32_t sInUse = aPool->mInUseConnection.load();
    ulnwDebug(ULNW_NAME_FREE, ULNW_TEXT(STILL_IN_USE_COUNT), sInUse);
    ulnwDebug(ULNW_NAME_FREE, ULNW_TEXT(STILL_EXIST_COUNT), aPool->mConnectedConnection.load());
    if (sInUse == 0) {
        ulnwError(ULNW_NAME_FREE, "%s", ULNW_TEXT(SEQUENCE_DISCONNECT));
    } else {
        ulnwError(ULNW_NAME_FREE, ULNW_TEXT(SEQUENCE_IN_USE), sInUse);
    }
    return ulnwFail(ULNW_NAME_FREE, ULNW_TEXT(NOT_POSSIBLE));
}

}  // namespace

ulnwPoolHold::ulnwPoolHold(SQLHDBCP aHandle)
{
    PoolTable                  &sTable = poolTable();
    std::lock_guard<std::mutex> sGuard(sTable.mMutex);
    PoolSlot                   *sSlot = slotOf(sTable, aHandle, &mSlot);
    if (sSlot != nullptr && !sSlot->mClosing) {
        sSlot->mUsers++;
        mPool = sSlot->mPool;
    }
}

ulnwPoolHold::~ulnwPoolHold()
{
    if (mPool == nullptr) {
        return;
    }
    PoolTable                  &sTable = poolTable();
    std::lock_guard<std::mutex> sGuard(sTable.mMutex);
    PoolSlot                   &sSlot = sTable.mSlots[mSlot];
    if (--sSlot.mUsers == 0 && sSlot.mClosing) {
        sTable.mLeft.notify_all();
    }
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
    SQLHDBCP sHandle = enlist(sPool);
    if (sHandle == nullptr) {
        (void)ulnFreeHandle(SQL_HANDLE_ENV, sPool->mEnv);
        releaseLock(sPool);
        releaseRecord(sPool);
        return ulnwFail(ULNW_NAME_ALLOC, ULNW_TEXT(OUT_OF_MEMORY));
    }
    ulnwDebug(ULNW_NAME_INNER, ULNW_TEXT(INIT_COMPLETED));
    *aPool = sHandle;
    return ulnwReturn(ULNW_NAME_ALLOC, 0);
}

int16_t ulnwCPoolFreeHandle(SQLHDBCP aPool)
{
    ulnwTrace(ULNW_NAME_FREE, ULNW_TEXT(ARGS_POOL), aPool);
    uint32_t   sSlot = 0;
    CPool     *sPool = nullptr;
    const Shut sShut = shut(aPool, &sSlot, &sPool);
    if (sShut == Shut::kNoPool) {
        return ulnwFailHandle(ULNW_NAME_FREE, aPool);
    }
    // Tested again once shut: a body that was inside may have initialised the pool.
    if (sShut == Shut::kConnected || sPool->mTotalConnection.load() != 0) {
        if (sShut == Shut::kShut) {
            reopen(sSlot);
        }
        return refuseConnected(sPool);
    }
    ulnwDebug(ULNW_NAME_FREE, ULNW_TEXT(DESTROYING_LOCK), sPool->mLock);
    if (vqpThrMutexLock(sPool->mLock) != VQP_RC_SUCCESS || vqpThrMutexUnlock(sPool->mLock) != VQP_RC_SUCCESS ||
        vqpThrMutexDestroy(sPool->mLock) != VQP_RC_SUCCESS) {
        reopen(sSlot);
        return ulnwFail(ULNW_NAME_FREE, ULNW_TEXT(STILL_IN_USE));
    }
    retire(sSlot);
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
    ulnwPoolHold sHold(aPool);
    CPool       *sPool = sHold.pool();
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
    ulnwPoolHold sHold(aPool);
    CPool       *sPool = sHold.pool();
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
