// Memory arena and element pool.

#include "core/vql/vql.h"
#include "core/vqe/vqe.h"

#include <pthread.h>

#include <new>

namespace {

// Provides two allocators that build on one circular list of chunks. The arena hands out pieces by
// advancing a fill mark in its current chunk, and gives space back only by moving that mark to a
// snapshot or to the start; chunks behind the current one are kept for reuse until a shrink or
// destroy. The pool hands out equal-sized elements from chunks that sit in a free or a full list
// per sub-pool, and a header before each element leads a free back to its chunk. The arena takes
// no lock; the pool locks a sub-pool when its parallel factor is above 0. Both must be created
// before use.
inline uint64_t vqlAlign8(uint64_t aSize)
{
    return (aSize + 7) & ~(uint64_t)7;
}

inline void vqlListInit(vqlListNode *aHead)
{
    aHead->mPrev = aHead;
    aHead->mNext = aHead;
    // Null data marks the list head, so a walk or a neighbour lookup that reaches the head yields
    // a null chunk instead of a real one.
    aHead->mData = nullptr;
}

inline bool vqlListIsEmpty(const vqlListNode *aHead)
{
    return aHead->mNext == aHead;
}

// The old successor is read through aAt before aAt->mNext is overwritten. On an empty list aAt is
// its own neighbour, and the same four steps still close the circle.
inline void vqlListInsertAfter(vqlListNode *aAt, vqlListNode *aNode)
{
    aNode->mPrev = aAt;
    aNode->mNext = aAt->mNext;
    aAt->mNext->mPrev = aNode;
    aAt->mNext = aNode;
}

// Given the list head, this appends at the back, because the head's predecessor is the last node.
inline void vqlListInsertBefore(vqlListNode *aAt, vqlListNode *aNode)
{
    vqlListInsertAfter(aAt->mPrev, aNode);
}

// The node is left linked to itself with mData untouched, so callers can still free the chunk
// through mData after unlinking it.
inline void vqlListRemove(vqlListNode *aNode)
{
    aNode->mPrev->mNext = aNode->mNext;
    aNode->mNext->mPrev = aNode->mPrev;
    aNode->mPrev = aNode;
    aNode->mNext = aNode;
}

constexpr size_t VQL_AREA_CHUNK_HEAD = sizeof(vqlMemAreaChunk);
// A head that is a multiple of 8 keeps the data area 8-aligned in an 8-aligned block, which the
// rounded piece sizes then preserve.
static_assert(VQL_AREA_CHUNK_HEAD == 40, "arena chunk head");

inline vqlMemAreaChunk *vqlAreaChunkOf(vqlListNode *aLink)
{
    return (vqlMemAreaChunk *)aLink->mData;
}

inline uint8_t *vqlAreaDataOf(vqlMemAreaChunk *aChunk)
{
    return (uint8_t *)aChunk + VQL_AREA_CHUNK_HEAD;
}

}  // namespace

// Allocates nothing; the first vqlMemAreaAlloc brings the first chunk. The list head lives inside
// the area and points to itself, so the structure must not be moved or copied afterwards.
void vqlMemAreaCreate(vqlMemArea *aArea, uint64_t aChunkSize)
{
    aArea->mChunkSize = vqlAlign8(aChunkSize);
    vqlListInit(&aArea->mChunkList);
    aArea->mCurrent = &aArea->mChunkList;
}

// Tries the current chunk, then the kept chunk behind it, then a new one. On failure the area and
// *aPtr stay unchanged. The memory is not cleared, and a piece of size 0 may share its address
// with the next piece.
vqp_rc_t vqlMemAreaAlloc(vqlMemArea *aArea, void **aPtr, uint64_t aSize)
{
    uint64_t sSize = vqlAlign8(aSize);
    if (sSize < aSize) {
        return ENOMEM;  // the rounding wrapped around
    }

    vqlMemAreaChunk *sChunk = vqlAreaChunkOf(aArea->mCurrent);
    // mUsed never exceeds mCapacity, so the subtraction cannot wrap. With capacity 1024 and 1000
    // used, a request for 20 is rounded to 24, just fits, and fills the chunk.
    if (sChunk != nullptr && sChunk->mCapacity - sChunk->mUsed >= sSize) {
        *aPtr = vqlAreaDataOf(sChunk) + sChunk->mUsed;
        sChunk->mUsed += sSize;
        return 0;
    }

    // A chunk kept from before (after a rollback or a free-all) is reused when the
    // piece fits it; only the one right behind the current chunk is tried.
    vqlMemAreaChunk *sNext = vqlAreaChunkOf(aArea->mCurrent->mNext);
    // The whole capacity is compared, because the fill mark of a chunk behind the current one is
    // stale. If the piece does not fit, the new chunk goes in front of this one, which stays
    // available for later.
    if (sNext != nullptr && sNext->mCapacity >= sSize) {
        aArea->mCurrent = &sNext->mLink;
        sNext->mUsed = sSize;
        *aPtr = vqlAreaDataOf(sNext);
        return 0;
    }

    // A piece larger than the usual chunk size gets a chunk of exactly its own size.
    uint64_t sCapacity = sSize > aArea->mChunkSize ? sSize : aArea->mChunkSize;
    if (sCapacity > SIZE_MAX - VQL_AREA_CHUNK_HEAD) {
        return ENOMEM;
    }
    void *sBlock = nullptr;
    vqp_rc_t sRc = vqpMemAlloc(&sBlock, VQL_AREA_CHUNK_HEAD + sCapacity);
    if (sRc != 0) {
        return sRc;
    }
    sChunk = (vqlMemAreaChunk *)sBlock;
    sChunk->mCapacity = sCapacity;
    sChunk->mUsed = sSize;
    sChunk->mLink.mData = sChunk;
    vqlListInsertAfter(aArea->mCurrent, &sChunk->mLink);
    aArea->mCurrent = &sChunk->mLink;
    *aPtr = vqlAreaDataOf(sChunk);
    return 0;
}

// Records a position, not the contents. Without a chunk the recorded link is the list head and the
// fill mark is 0. The snapshot is usable only while its chunk exists, so a shrink from an earlier
// position or a destroy ends its life.
void vqlMemAreaGetSnapshot(vqlMemArea *aArea, vqlMemAreaSnapshot *aSnapshot)
{
    vqlMemAreaChunk *sChunk = vqlAreaChunkOf(aArea->mCurrent);
    aSnapshot->mUsed = sChunk != nullptr ? sChunk->mUsed : 0;
    aSnapshot->mChunk = aArea->mCurrent;
}

void vqlMemAreaFreeToSnapshot(vqlMemArea *aArea, const vqlMemAreaSnapshot *aSnapshot)
{
    vqlMemAreaChunk *sChunk = vqlAreaChunkOf(aSnapshot->mChunk);
    // The snapshot dates from an empty area, but chunks may have come since. Starting over at the
    // first one keeps the rule that mCurrent is the list head only while the list is empty.
    if (sChunk == nullptr) {
        vqlMemAreaFreeAll(aArea);
        return;
    }
    // Chunks behind this one keep their old fill marks; allocation resets a mark on reuse and the
    // statistics skip it.
    sChunk->mUsed = aSnapshot->mUsed;
    aArea->mCurrent = aSnapshot->mChunk;
}

void vqlMemAreaFreeAll(vqlMemArea *aArea)
{
    aArea->mCurrent = aArea->mChunkList.mNext;  // the head itself when there is no chunk
    vqlMemAreaChunk *sFirst = vqlAreaChunkOf(aArea->mCurrent);
    if (sFirst != nullptr) {
        sFirst->mUsed = 0;
    }
}

// Releases only the chunks behind the current one, so live pieces are untouched. After
// vqlMemAreaFreeAll this still leaves the first chunk in place.
void vqlMemAreaShrink(vqlMemArea *aArea)
{
    vqlListNode *sHead = &aArea->mChunkList;
    while (aArea->mCurrent->mNext != sHead) {
        vqlListNode *sLink = aArea->mCurrent->mNext;
        vqlListRemove(sLink);
        vqpMemFree(sLink->mData);
    }
}

// Sizes exclude the chunk heads. With three chunks of 1024, the second current and marks of 1000,
// 200 and a stale 900, the total is 3072 and the used size 1200.
void vqlMemAreaStat(vqlMemArea *aArea, vqlMemAreaStatistics *aStat)
{
    aStat->mChunkCount = 0;
    aStat->mTotalSize = 0;
    aStat->mUsedSize = 0;
    bool sBeforeCurrent = aArea->mCurrent != &aArea->mChunkList;
    for (vqlListNode *sLink = aArea->mChunkList.mNext; sLink != &aArea->mChunkList;
         sLink = sLink->mNext) {
        vqlMemAreaChunk *sChunk = vqlAreaChunkOf(sLink);
        aStat->mChunkCount++;
        aStat->mTotalSize += sChunk->mCapacity;
        if (sBeforeCurrent) {
            aStat->mUsedSize += sChunk->mUsed;
        }
        // Cleared only after the current chunk has been added, so its own mark counts.
        if (sLink == aArea->mCurrent) {
            sBeforeCurrent = false;
        }
    }
}

// Invalidates every piece and snapshot, but leaves an empty area that can allocate again with the
// same chunk size.
void vqlMemAreaDestroy(vqlMemArea *aArea)
{
    vqlListNode *sHead = &aArea->mChunkList;
    while (!vqlListIsEmpty(sHead)) {
        vqlListNode *sLink = sHead->mNext;
        vqlListRemove(sLink);
        vqpMemFree(sLink->mData);
    }
    aArea->mCurrent = sHead;
}

// ---------------------------------------------------------------------------------
// Element pool

namespace {

constexpr size_t VQL_POOL_CHUNK_HEAD = sizeof(vqlMemPoolChunk);
constexpr size_t VQL_POOL_SLOT_HEAD = sizeof(vqlMemPoolSlot);
static_assert(VQL_POOL_CHUNK_HEAD == 48, "pool chunk head");
static_assert(VQL_POOL_SLOT_HEAD == 16, "pool slot head");

// Ends a chunk's free-slot list. A free slot never has a null link, so a null link
// means handed out and every second free is recognised, not only those of slots
// with another free slot behind them.
vqlMemPoolSlot *const VQL_MEM_POOL_FREE_END = (vqlMemPoolSlot *)(uintptr_t)1;

// The distance from one slot to the next: an element of 20 bytes takes 24 plus the 16-byte head,
// so 40, and slot 3 begins 48 + 120 = 168 bytes into the chunk.
inline uint64_t vqlPoolSlotSize(const vqlMemPool *aPool)
{
    return vqlAlign8(aPool->mElementSize) + VQL_POOL_SLOT_HEAD;
}

inline vqlMemPoolSlot *vqlPoolSlotAt(const vqlMemPool *aPool, vqlMemPoolChunk *aChunk,
                                     uint32_t aIndex)
{
    return (vqlMemPoolSlot *)((uint8_t *)aChunk + VQL_POOL_CHUNK_HEAD +
                              aIndex * vqlPoolSlotSize(aPool));
}

inline vqlMemPoolChunk *vqlPoolChunkOf(vqlListNode *aLink)
{
    return (vqlMemPoolChunk *)aLink->mData;
}

// With a parallel factor of 0 there is one sub-pool and no locking, so the caller must keep
// threads apart.
inline void vqlSubPoolLock(const vqlMemPool *aPool, vqlMemSubPool *aSub)
{
    if (aPool->mParallelFactor > 0) {
        vqpSpinLockLock(&aSub->mLock);
    }
}

inline void vqlSubPoolUnlock(const vqlMemPool *aPool, vqlMemSubPool *aSub)
{
    if (aPool->mParallelFactor > 0) {
        vqpSpinLockUnlock(&aSub->mLock);
    }
}

void vqlSubPoolFreeChunks(vqlListNode *aHead)
{
    while (!vqlListIsEmpty(aHead)) {
        vqlListNode *sLink = aHead->mNext;
        vqlListRemove(sLink);
        vqpMemFree(sLink->mData);
    }
}

}  // namespace

// A negative factor asks for one sub-pool per CPU, 0 for a single unlocked one, and a positive one
// for that many locked ones. The resolved number is stored, since allocation and destroy derive
// the sub-pool count from it. On failure aPool is left untouched.
vqp_rc_t vqlMemPoolCreate(vqlMemPool *aPool, uint64_t aElementSize, int32_t aElementCount,
                          int32_t aParallelFactor)
{
    if (aElementCount <= 0 || aElementSize > ((uint64_t)1 << 40)) {
        return EINVAL;
    }
    if (aParallelFactor < 0) {
        uint32_t sCount = 0;
        vqp_rc_t sRc = vqpSysGetCPUCount(&sCount);
        if (sRc != 0) {
            return sRc;
        }
        aParallelFactor = sCount > INT32_MAX ? INT32_MAX : (int32_t)sCount;
    }
    int32_t sSubCount = aParallelFactor > 0 ? aParallelFactor : 1;
    void *sBlock = nullptr;
    vqp_rc_t sRc = vqpMemAlloc(&sBlock, sizeof(vqlMemSubPool) * (size_t)sSubCount);
    if (sRc != 0) {
        return sRc;
    }
    aPool->mElementSize = aElementSize;
    aPool->mElementCount = aElementCount;
    aPool->mParallelFactor = aParallelFactor;
    aPool->mSubPools = (vqlMemSubPool *)sBlock;
    for (int32_t i = 0; i < sSubCount; i++) {
        // The block is raw memory, so each sub-pool, with the atomic in its lock, is constructed
        // in place; vqlMemPoolDestroy runs the matching destructor.
        vqlMemSubPool *sSub = new (&aPool->mSubPools[i]) vqlMemSubPool;
        sSub->mPool = aPool;
        vqpSpinLockInit(&sSub->mLock, -1);
        vqlListInit(&sSub->mFullList);
        vqlListInit(&sSub->mFreeList);
    }
    return 0;
}

vqp_rc_t vqlMemPoolAlloc(vqlMemPool *aPool, void **aElement)
{
    vqlMemSubPool *sSub = aPool->mSubPools;
    if (aPool->mParallelFactor > 0) {
        // A thread keeps hitting the same sub-pool, but several threads can share one, hence the
        // lock. For example, a handle of 0x7000 gives 7, which with 4 sub-pools picks number 3.
        uint32_t sThread = (uint32_t)((uintptr_t)pthread_self() >> 12);
        sSub = &aPool->mSubPools[sThread % (uint32_t)aPool->mParallelFactor];
    }
    vqlSubPoolLock(aPool, sSub);

    // The free list holds chunks with at least one slot left, so a new chunk is needed only when
    // it is empty.
    if (vqlListIsEmpty(&sSub->mFreeList)) {
        void *sBlock = nullptr;
        vqp_rc_t sRc = vqpMemAlloc(&sBlock, VQL_POOL_CHUNK_HEAD +
                                                (size_t)aPool->mElementCount *
                                                    vqlPoolSlotSize(aPool));
        if (sRc != 0) {
            vqlSubPoolUnlock(aPool, sSub);
            return sRc;
        }
        vqlMemPoolChunk *sNew = (vqlMemPoolChunk *)sBlock;
        sNew->mSubPool = sSub;
        sNew->mLink.mData = sNew;
        // Slots are not linked up in advance. mInitBlockCount tells how many have ever been handed
        // out, while mFreeBlockCount covers both returned slots and those never used.
        sNew->mInitBlockCount = 0;
        sNew->mFreeBlockCount = (uint32_t)aPool->mElementCount;
        sNew->mFreeSlots = VQL_MEM_POOL_FREE_END;
        vqlListInsertAfter(&sSub->mFreeList, &sNew->mLink);
    }

    vqlMemPoolChunk *sChunk = vqlPoolChunkOf(sSub->mFreeList.mNext);
    vqlMemPoolSlot *sSlot;
    // Returned slots are reused first, the latest one first; otherwise the next unused slot is
    // taken. A chunk in this list has a free slot, so one of the two must exist.
    if (sChunk->mFreeSlots != VQL_MEM_POOL_FREE_END) {
        sSlot = sChunk->mFreeSlots;
        sChunk->mFreeSlots = sSlot->mNextFree;
    } else {
        VQE_ASSERT_TEXT(sChunk->mInitBlockCount < (uint32_t)aPool->mElementCount,
                        "sChunk->mInitBlockCount < aPool->mElementCount");
        sSlot = vqlPoolSlotAt(aPool, sChunk, sChunk->mInitBlockCount);
        // Set once, on first use, and kept through later reuse; vqlMemPoolFree finds the chunk
        // through it.
        sSlot->mChunk = sChunk;
        sChunk->mInitBlockCount++;
    }
    sSlot->mNextFree = nullptr;
    if (--sChunk->mFreeBlockCount == 0) {
        vqlListRemove(&sChunk->mLink);
        vqlListInsertAfter(&sSub->mFullList, &sChunk->mLink);
    }

    vqlSubPoolUnlock(aPool, sSub);
    *aElement = (uint8_t *)sSlot + VQL_POOL_SLOT_HEAD;
    return 0;
}

// The element must come from a pool allocation, because the header before it is read at once. It
// returns to the sub-pool it came from, whichever thread frees it. An element of another pool is
// silently ignored.
void vqlMemPoolFree(vqlMemPool *aPool, void *aElement)
{
    if (aElement == nullptr) {
        return;
    }
    vqlMemPoolSlot *sSlot = (vqlMemPoolSlot *)((uint8_t *)aElement - VQL_POOL_SLOT_HEAD);
    vqlMemPoolChunk *sChunk = sSlot->mChunk;
    vqlMemSubPool *sSub = sChunk->mSubPool;
    if (sSub->mPool != aPool) {
        return;
    }
    vqlSubPoolLock(aPool, sSub);
    if (sSlot->mNextFree != nullptr) {
        vqlSubPoolUnlock(aPool, sSub);  // freed already
        return;
    }

    sSlot->mNextFree = sChunk->mFreeSlots;
    sChunk->mFreeSlots = sSlot;
    // A count of 0 means the chunk was in the full list. It moves to the front of the free list,
    // so the next allocation in this sub-pool uses it.
    if (sChunk->mFreeBlockCount++ == 0) {
        vqlListRemove(&sChunk->mLink);
        vqlListInsertAfter(&sSub->mFreeList, &sChunk->mLink);
    }

    // A chunk that is entirely free goes to the back as the one spare; an earlier
    // spare there goes back to the system.
    if (sChunk->mFreeBlockCount == (uint32_t)aPool->mElementCount &&
        sSub->mFreeList.mPrev != &sChunk->mLink) {
        // Allocation takes from the front, so partly used chunks fill up before the spare is
        // touched. Keeping one spare avoids a system allocation and release each time usage swings
        // around a chunk boundary.
        vqlMemPoolChunk *sBack = vqlPoolChunkOf(sSub->mFreeList.mPrev);
        if (sBack->mFreeBlockCount == (uint32_t)aPool->mElementCount) {
            vqlListRemove(&sBack->mLink);
            vqpMemFree(sBack);
        }
        vqlListRemove(&sChunk->mLink);
        vqlListInsertBefore(&sSub->mFreeList, &sChunk->mLink);
    }
    vqlSubPoolUnlock(aPool, sSub);
}

// Takes no lock, so no other thread may still be using the pool. Elements still handed out become
// invalid, as the full chunks are released too. The null pointer left at the end makes a repeated
// call do nothing.
void vqlMemPoolDestroy(vqlMemPool *aPool)
{
    if (aPool->mSubPools == nullptr) {
        return;
    }
    int32_t sSubCount = aPool->mParallelFactor > 0 ? aPool->mParallelFactor : 1;
    for (int32_t i = 0; i < sSubCount; i++) {
        vqlMemSubPool *sSub = &aPool->mSubPools[i];
        vqlSubPoolFreeChunks(&sSub->mFreeList);
        vqlSubPoolFreeChunks(&sSub->mFullList);
        sSub->~vqlMemSubPool();
    }
    vqpMemFree(aPool->mSubPools);
    aPool->mSubPools = nullptr;
}
