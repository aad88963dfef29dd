// The handle header, the call context's initial values and the registry of live handles.

#include "ul/uln/ulnObject.h"

#include <atomic>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "core/vqe/vqe.h"
#include "ul/ulu/ulu.h"

namespace {

// Every handle between its initialisation and its destruction. Looked up by address only:
// a handle that is not here is never dereferenced. mRemovals counts the handles taken out;
// a thread remembers the last handle it found live with the count it saw then, and while
// nothing was removed since, that handle is still live without taking the lock (every
// call checks its handle several times).
// mHolders counts, per handle lock, the calls waiting for it; a lock retired while held
// is in mRetired until its last holder lets go.
//
// A call's first look at its handle may skip the mutex on the same grounds, but it then
// goes on to read the handle and take its lock, and another thread may remove and free
// the handle meanwhile. Such a look announces the handle in its thread's slot before it
// checks the count, and a removal, after counting itself, waits until no slot announces
// the handle it removes: either the look sees the new count and takes the mutex, or the
// removal sees the announcement and waits for the look to end. The look never blocks
// while announced. Where the kernel can make every thread pass a barrier on request,
// the removal asks for one and the look pays no fence of its own. A slot also shows,
// under the mutex, the handle its thread remembers: a removal that no other thread
// remembers can have no look to wait for, and pays neither the barrier nor the scan.
constexpr size_t kAnnounceSlots = 64;  // a thread beyond them always takes the mutex

struct alignas(64) AnnounceSlot {
    std::atomic<const void *> mHandle{nullptr};      // the handle a look is on
    std::atomic<const void *> mRemembered{nullptr};  // tLastLive's handle, written under the mutex
    std::atomic<bool>         mOwned{false};         // by one live thread
};

struct HandleRegistry {
    std::mutex                                  mMutex;
    std::unordered_set<const void *>            mLive;
    std::atomic<uint64_t>                       mRemovals{0};
    std::unordered_map<vqpThrMutex *, uint32_t> mHolders;
    std::unordered_set<vqpThrMutex *>           mRetired;
    AnnounceSlot                                mAnnounced[kAnnounceSlots];
    bool mRemoverFences = vqpThrProcessBarrierRegister() == VQP_RC_SUCCESS;
};

void freeLock(vqpThrMutex *aLock)
{
    (void)vqpThrMutexDestroy(aLock);
    (void)uluLockDestroy(aLock);
}

struct LiveHandleMemo {
    const void *mHandle = nullptr;
    uint64_t    mRemovals = 0;
};

thread_local LiveHandleMemo tLastLive;

HandleRegistry &registry()
{
    static HandleRegistry *sRegistry = new HandleRegistry();  // outlives every static handle
    return *sRegistry;
}

// The slot a thread announces in, claimed at its first look and given back when it ends.
class SlotClaim {
public:
    ~SlotClaim()
    {
        if (mSlot != nullptr) {
            mSlot->mRemembered.store(nullptr, std::memory_order_relaxed);
            mSlot->mOwned.store(false, std::memory_order_release);
        }
    }
    AnnounceSlot *claimed() const { return mSlot; }
    AnnounceSlot *slot(HandleRegistry &aRegistry)
    {
        if (!mTried) {
            mTried = true;
            for (AnnounceSlot &sSlot : aRegistry.mAnnounced) {
                bool sFree = false;
                if (sSlot.mOwned.compare_exchange_strong(sFree, true)) {
                    mSlot = &sSlot;
                    break;
                }
            }
        }
        return mSlot;
    }

private:
    AnnounceSlot *mSlot = nullptr;
    bool          mTried = false;
};

thread_local SlotClaim tSlotClaim;

// This thread found aHandle live; the caller holds the registry's mutex.
void rememberLive(HandleRegistry &aRegistry, const void *aHandle)
{
    tLastLive = {aHandle, aRegistry.mRemovals.load(std::memory_order_relaxed)};
    if (AnnounceSlot *sSlot = tSlotClaim.slot(aRegistry); sSlot != nullptr) {
        sSlot->mRemembered.store(aHandle, std::memory_order_relaxed);
    }
}

// Whether a thread other than this one remembers aObject; the caller holds the mutex.
bool rememberedElsewhere(HandleRegistry &aRegistry, const ulnObject *aObject)
{
    for (AnnounceSlot &sSlot : aRegistry.mAnnounced) {
        if (&sSlot != tSlotClaim.claimed() && sSlot.mRemembered.load(std::memory_order_relaxed) == aObject) {
            return true;
        }
    }
    return false;
}

// The type of a live aObject, with its lock taken at once (*aLocked) when it is of aType
// and free: only a try, so that no wait happens while the handle must stay put.
uint32_t typeTryLock(const ulnObject *aObject, uint32_t aType, bool *aLocked, bool *aHasLock)
{
    uint32_t sType = aObject->mType;
    *aHasLock = aObject->mLock != nullptr;
    if (sType == aType && *aHasLock && vqpThrMutexTryLock(aObject->mLock) == 0) {
        *aLocked = true;
    }
    return sType;
}

// The type of aHandle, and its lock taken when it is of aType and free, when this thread
// found aHandle live last and nothing was removed since; false when that cannot be told
// without the mutex.
bool typeIfStillLiveTryLock(HandleRegistry &aRegistry, const ulnObject *aObject, uint32_t aType, bool *aLocked,
                            bool *aHasLock, uint32_t *aFound)
{
    if (tLastLive.mHandle != aObject) {
        return false;
    }
    AnnounceSlot *sSlot = tSlotClaim.slot(aRegistry);
    if (sSlot == nullptr) {
        return false;
    }
    if (aRegistry.mRemoverFences) {
        sSlot->mHandle.store(aObject, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);  // the removal's barrier orders the rest
    } else {
        sSlot->mHandle.store(aObject);
    }
    bool sStillLive = tLastLive.mRemovals == aRegistry.mRemovals.load();  // nothing of the handle is read before
    if (sStillLive) {
        *aFound = typeTryLock(aObject, aType, aLocked, aHasLock);
    }
    sSlot->mHandle.store(nullptr, std::memory_order_release);
    return sStillLive;
}

// Waits until no look announces aObject; the caller has counted its removal.
void waitForAnnouncedLooks(HandleRegistry &aRegistry, const ulnObject *aObject)
{
    if (aRegistry.mRemoverFences) {
        vqp_rc_t sRc = vqpThrProcessBarrier();
        VQE_ASSERT(sRc == VQP_RC_SUCCESS);  // cannot fail once registered
    }
    for (AnnounceSlot &sSlot : aRegistry.mAnnounced) {
        while (sSlot.mHandle.load() == aObject) {
            std::this_thread::yield();
        }
    }
}

}  // namespace

vqp_bool_t ulnObjectIsLive(const void *aHandle)
{
    if (aHandle == nullptr) {
        return VQP_FALSE;
    }
    HandleRegistry &sRegistry = registry();
    if (tLastLive.mHandle == aHandle && tLastLive.mRemovals == sRegistry.mRemovals.load(std::memory_order_acquire)) {
        return VQP_TRUE;
    }
    std::lock_guard<std::mutex> sGuard(sRegistry.mMutex);
    if (sRegistry.mLive.count(aHandle) == 0) {
        return VQP_FALSE;
    }
    rememberLive(sRegistry, aHandle);
    return VQP_TRUE;
}

int32_t ulnObjectInitialize(ulnObject *aObject, uint32_t aType, uint32_t aDescType, int16_t aState,
                            uluChunkPool *aPool, uluMemory *aMemory)
{
    VQE_ASSERT(aObject != nullptr);
    VQE_ASSERT(aPool != nullptr);
    VQE_ASSERT(aMemory != nullptr);
    VQE_ASSERT(aType > ULN_OBJ_TYPE_MIN && aType < ULN_OBJ_TYPE_MAX);
    aObject->mList.mPrev = &aObject->mList;
    aObject->mList.mNext = &aObject->mList;
    aObject->mList.mData = aObject;
    aObject->mType = aType;
    aObject->mDescType = aDescType;
    aObject->mState = aState;
    aObject->mBusyTally = nullptr;
    aObject->mExecFuncID.store(ULN_FID_NONE);
    aObject->mPool = aPool;
    aObject->mMemory = aMemory;
    aObject->mSqlErrorRecordNumber = 1;
    HandleRegistry &sRegistry = registry();
    std::lock_guard<std::mutex> sGuard(sRegistry.mMutex);
    try {
        sRegistry.mLive.insert(aObject);
    } catch (const std::bad_alloc &) {
        return -1;
    }
    return 0;
}

uint32_t ulnObjectTypeIfLive(const void *aHandle)
{
    HandleRegistry             &sRegistry = registry();
    std::lock_guard<std::mutex> sGuard(sRegistry.mMutex);
    return sRegistry.mLive.count(aHandle) != 0 ? static_cast<const ulnObject *>(aHandle)->mType : 0;
}

uint32_t ulnObjectTypeIfLiveTryLock(const void *aHandle, uint32_t aType, bool *aLocked, bool *aHasLock)
{
    *aLocked  = false;
    *aHasLock = false;
    HandleRegistry  &sRegistry = registry();
    const ulnObject *sObject = static_cast<const ulnObject *>(aHandle);
    uint32_t         sFound = 0;
    if (typeIfStillLiveTryLock(sRegistry, sObject, aType, aLocked, aHasLock, &sFound)) {
        return sFound;
    }
    std::lock_guard<std::mutex> sGuard(sRegistry.mMutex);
    if (sRegistry.mLive.count(aHandle) == 0) {
        return 0;
    }
    rememberLive(sRegistry, aHandle);
    return typeTryLock(sObject, aType, aLocked, aHasLock);  // a wait never happens under the registry's mutex
}

vqpThrMutex *ulnObjectHoldLock(ulnObject *aObject, void (*aPeek)(ulnObject *aObject, void *aArg), void *aArg)
{
    HandleRegistry             &sRegistry = registry();
    std::lock_guard<std::mutex> sGuard(sRegistry.mMutex);
    if (sRegistry.mLive.count(aObject) == 0 || aObject->mLock == nullptr) {
        return nullptr;
    }
    if (aPeek != nullptr) {
        aPeek(aObject, aArg);
    }
    sRegistry.mHolders[aObject->mLock]++;
    return aObject->mLock;
}

void ulnObjectReleaseLock(vqpThrMutex *aLock)
{
    HandleRegistry &sRegistry = registry();
    {
        std::lock_guard<std::mutex> sGuard(sRegistry.mMutex);
        auto                        sEntry = sRegistry.mHolders.find(aLock);
        VQE_ASSERT(sEntry != sRegistry.mHolders.end());
        if (--sEntry->second > 0) {
            return;
        }
        sRegistry.mHolders.erase(sEntry);
        if (sRegistry.mRetired.erase(aLock) == 0) {
            return;
        }
    }
    freeLock(aLock);
}

void ulnObjectRetireLock(vqpThrMutex *aLock)
{
    HandleRegistry &sRegistry = registry();
    {
        std::lock_guard<std::mutex> sGuard(sRegistry.mMutex);
        if (sRegistry.mHolders.count(aLock) != 0) {
            sRegistry.mRetired.insert(aLock);
            return;
        }
    }
    freeLock(aLock);
}

void ulnObjectMarkDestroyed(ulnObject *aObject)
{
    HandleRegistry &sRegistry = registry();
    bool            sRemembered = false;
    {
        std::lock_guard<std::mutex> sGuard(sRegistry.mMutex);
        sRegistry.mLive.erase(aObject);
        sRegistry.mRemovals.fetch_add(1);
        sRemembered = rememberedElsewhere(sRegistry, aObject);
    }
    if (sRemembered) {
        waitForAnnouncedLooks(sRegistry, aObject);
    }
    aObject->mType = ULN_OBJ_TYPE_MAX;
}

int32_t ulnObjectGetSqlErrorRecordNumber(ulnObject *aObject) { return aObject->mSqlErrorRecordNumber; }

int32_t ulnObjectSetSqlErrorRecordNumber(ulnObject *aObject, int32_t aNumber)
{
    aObject->mSqlErrorRecordNumber = aNumber;
    return 0;
}

void ulnInitFnContextForEnter(ulnFnContext *aFnContext, uint32_t aFuncID, void *aHandle, uint32_t aObjType)
{
    aFnContext->mHandle.mVoid = aHandle;
    aFnContext->mObjType = aObjType;
    aFnContext->mFuncID = aFuncID;
    aFnContext->mWhere = ULN_STATE_NOT_ENTERED;
    aFnContext->mStateFunc = nullptr;
    aFnContext->mUlErrorCode = ULN_EI_NONE;
    aFnContext->mRowOutcome = 0;
    aFnContext->mSqlReturn = SQL_SUCCESS;
    aFnContext->mArgs = nullptr;
    aFnContext->mArgsReply = 0;
    aFnContext->mFuncResult = 0;
    aFnContext->mReserved = 0;
    aFnContext->mCallbackData = 0;
    aFnContext->mIsLocked = 0;
    aFnContext->mIsFailoverSuccess = 0;
    aFnContext->mPrepareFailed = 0;
}

void ulnInitFnContext(ulnFnContext *aFnContext, uint32_t aFuncID, void *aHandle, uint32_t aObjType)
{
    ulnInitFnContextForEnter(aFnContext, aFuncID, aHandle, aObjType);
    if (ulnObjectIsLive(aHandle) == VQP_TRUE) {
        static_cast<ulnObject *>(aHandle)->mDiagHeader.mReturnCode.store(SQL_SUCCESS, std::memory_order_release);
    }
}
