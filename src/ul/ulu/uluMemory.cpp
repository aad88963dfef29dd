// Chunk pools and memory objects: the chunk-managing set and the direct set.

#include "ul/ulu/ulu.h"

#include <cstring>

#include "core/vqe/vqe.h"

namespace {

// Hands out memory by advancing an offset inside chunks and takes it back by restoring offsets
// recorded at savepoints. A pool keeps idle chunks in a standard and a big list; a memory object
// takes chunks from it, links them newest last, and returns them on a rewind or when destroyed.
// The direct set keeps the same interface but gives each allocation its own system block and
// remembers the newest block per savepoint. Both sets register their memory objects on the pool's
// list and count, which is how destroying a pool finds those still alive.
void listInit(vqlListNode *aHead)
{
    aHead->mPrev = aHead;
    aHead->mNext = aHead;
    aHead->mData = nullptr;
}

// The owner pointer lets list walkers get from a node to its record without offset arithmetic. It
// survives listRemove, so a node may be unlinked first and its mData read afterwards.
void nodeInit(vqlListNode *aNode, void *aOwner)
{
    aNode->mPrev = aNode;
    aNode->mNext = aNode;
    aNode->mData = aOwner;
}

bool listIsEmpty(const vqlListNode *aHead) { return aHead->mNext == aHead; }

void listAddLast(vqlListNode *aHead, vqlListNode *aNode)
{
    aNode->mPrev = aHead->mPrev;
    aNode->mNext = aHead;
    aHead->mPrev->mNext = aNode;
    aHead->mPrev = aNode;
}

// The node is left linked to itself, so a walker that goes on after removing a node must have
// saved the neighbour beforehand.
void listRemove(vqlListNode *aNode)
{
    aNode->mPrev->mNext = aNode->mNext;
    aNode->mNext->mPrev = aNode->mPrev;
    aNode->mPrev = aNode;
    aNode->mNext = aNode;
}

// The largest request a chunk can be made for without its capacity overflowing 32 bits.
constexpr uint32_t kMaxRequest = UINT32_MAX - 8u - ULU_MEMORY_RECORD_SIZE;

// The caller must pass the counter that belongs to the list holding the node, as nothing here ties
// the two together.
uluChunk *takeChunk(vqlListNode *aHead, vqlListNode *aNode, uint32_t *aCount)
{
    (void)aHead;
    listRemove(aNode);
    (*aCount)--;
    return (uluChunk *)aNode->mData;
}

// Frees mData, the start of the system allocation, which also holds the node; the node is
// therefore unlinked before the free.
void freeChunkList(vqlListNode *aHead)
{
    while (!listIsEmpty(aHead)) {
        vqlListNode *sNode = aHead->mNext;
        listRemove(sNode);
        vqpMemFree(sNode->mData);
    }
}

}  // namespace

// The row order must match the ULU_OP constants, which index this table. Row 0 holds null
// pointers, so nothing may be called through it. Both real rows share the reference count function
// because both sets count in mMemoryCnt.
const uluChunkPoolOpSet gUluChunkPoolOp[3] = {
    {
        .mCreateInitialChunks = nullptr,
        .mDestroyMyself = nullptr,
        .mGetChunk = nullptr,
        .mReturnChunk = nullptr,
        .mGetRefCnt = nullptr,
    },
    {
        .mCreateInitialChunks = uluChunkPoolCreateInitialChunks_MANAGER,
        .mDestroyMyself = uluDestroyChunkPool_MANAGER,
        .mGetChunk = uluGetChunkFromPool_MANAGER,
        .mReturnChunk = uluReturnChunkToPool_MANAGER,
        .mGetRefCnt = uluChunkPoolGetReferenceCount,
    },
    {
        .mCreateInitialChunks = uluChunkPoolCreateInitialChunks_DIRECT,
        .mDestroyMyself = uluDestroyChunkPool_DIRECT,
        .mGetChunk = uluGetChunkFromPool_DIRECT,
        .mReturnChunk = uluReturnChunkToPool_DIRECT,
        .mGetRefCnt = uluChunkPoolGetReferenceCount,
    },
};

// Indexed like the pool table. The last two operations are shared because they touch only
// mCurrentSPIndex, which has the same meaning in both sets.
const uluMemoryOpSet gUluMemoryOp[3] = {
    {
        .mCreate = nullptr,
        .mDestroyMyself = nullptr,
        .mMalloc = nullptr,
        .mFreeToSP = nullptr,
        .mMarkSP = nullptr,
        .mDeleteLastSP = nullptr,
        .mGetCurrentSP = nullptr,
    },
    {
        .mCreate = uluMemoryCreate_MANAGER,
        .mDestroyMyself = uluMemoryDestroy_MANAGER,
        .mMalloc = uluMemoryAlloc_MANAGER,
        .mFreeToSP = uluMemoryFreeToSP_MANAGER,
        .mMarkSP = uluMemoryMarkSP_MANAGER,
        .mDeleteLastSP = uluMemoryDeleteLastSP,
        .mGetCurrentSP = uluMemoryGetCurrentSP,
    },
    {
        .mCreate = uluMemoryCreate_DIRECT,
        .mDestroyMyself = uluMemoryDestroy_DIRECT,
        .mMalloc = uluMemoryAlloc_DIRECT,
        .mFreeToSP = uluMemoryFreeToSP_DIRECT,
        .mMarkSP = uluMemoryMarkSP_DIRECT,
        .mDeleteLastSP = uluMemoryDeleteLastSP,
        .mGetCurrentSP = uluMemoryGetCurrentSP,
    },
};

/* ---- chunks and pools ---- */

uluChunk *uluCreateChunk(uint32_t aSize, uint32_t aMaxSP)
{
    if (aSize > kMaxRequest) {
        return nullptr;
    }
    uint32_t sHeader = uluChunkHeaderSize(aMaxSP);
    // The room for a record is added to every chunk, since any chunk may become the first of a
    // memory object. With the 96-byte record, a request of 100 gives 104 + 96 = 200 bytes.
    uint32_t sCapacity = ULU_ALIGN8(aSize) + ULU_MEMORY_RECORD_SIZE;
    void *sBlock = nullptr;
    // The sum is formed in size_t because the header plus a capacity near the limit can exceed 32
    // bits.
    if (vqpMemAlloc(&sBlock, (size_t)sHeader + sCapacity) != VQP_RC_SUCCESS) {
        return nullptr;
    }
    // Only the header is cleared. Zero savepoint entries mark the chunk as not yet part of any
    // savepoint, while the data area keeps whatever it held.
    std::memset(sBlock, 0, sHeader);
    uluChunk *sChunk = (uluChunk *)sBlock;
    nodeInit(&sChunk->mList, sChunk);
    sChunk->mData = (uint8_t *)sBlock + sHeader;
    sChunk->mChunkSize = sCapacity;
    sChunk->mOffset = 0;
    sChunk->mFreeMemSize = sCapacity;
    return sChunk;
}

uluChunkPool *uluChunkPoolCreate(uint32_t aChunkSize, uint32_t aMaxSP, uint32_t aInitialChunks)
{
    // With a chunk size of 8192, a maximum savepoint of 4095 passes and 4096 is refused. A chunk
    // size of 0 is refused for every savepoint maximum.
    if (aMaxSP >= aChunkSize / 2 || aChunkSize > kMaxRequest) {
        return nullptr;
    }
    void *sRecord = nullptr;
    if (vqpMemAlloc(&sRecord, sizeof(uluChunkPool)) != VQP_RC_SUCCESS) {
        return nullptr;
    }
    uluChunkPool *sPool = (uluChunkPool *)sRecord;
    std::memset(sPool, 0, sizeof(*sPool));
    // The list heads must be valid before the initial chunks are made, because the failure path
    // below destroys the pool and walks all three lists.
    listInit(&sPool->mFreeChunkList);
    listInit(&sPool->mFreeBigChunkList);
    listInit(&sPool->mMemoryList);
    sPool->mChunkSize = ULU_ALIGN8(aChunkSize);
    sPool->mActualSizeOfDefaultChunk = sPool->mChunkSize + ULU_MEMORY_RECORD_SIZE;
    sPool->mNumberOfSP = aMaxSP;
    sPool->mNumberOfInitialChunks = aInitialChunks;
    sPool->mOp = &gUluChunkPoolOp[ULU_OP_MANAGER];
    if (sPool->mOp->mCreateInitialChunks(sPool) != 0) {
        // Frees the chunks made before the failure along with the pool record.
        sPool->mOp->mDestroyMyself(sPool);
        return nullptr;
    }
    return sPool;
}

uint32_t uluChunkPoolGetReferenceCount(uluChunkPool *aPool) { return aPool->mMemoryCnt; }

int32_t uluChunkPoolCreateInitialChunks_MANAGER(uluChunkPool *aPool)
{
    for (uint32_t i = 0; i < aPool->mNumberOfInitialChunks; i++) {
        uluChunk *sChunk = uluCreateChunk(aPool->mChunkSize, aPool->mNumberOfSP);
        if (sChunk == nullptr) {
            return -1;
        }
        listAddLast(&aPool->mFreeChunkList, &sChunk->mList);
        aPool->mFreeChunkCnt++;
    }
    return 0;
}

// Destroys every memory object still on the pool, then frees the chunks and the record.
static void destroyPool(uluChunkPool *aPool)
{
    // Each destroy call unlinks its memory object from this list, which is what ends the loop. It
    // must run before the free lists are emptied, because chunk-managing objects put their chunks
    // back on those lists.
    while (!listIsEmpty(&aPool->mMemoryList)) {
        uluMemory *sMemory = (uluMemory *)aPool->mMemoryList.mNext->mData;
        sMemory->mOp->mDestroyMyself(sMemory);
    }
    freeChunkList(&aPool->mFreeChunkList);
    freeChunkList(&aPool->mFreeBigChunkList);
    std::memset(aPool, 0, sizeof(*aPool));
    vqpMemFree(aPool);
}

void uluDestroyChunkPool_MANAGER(uluChunkPool *aPool) { destroyPool(aPool); }

// The caller owns the returned chunk and the pool keeps no link to it until it is returned.
// Whether new or reused, it arrives with offset 0 and cleared savepoints.
uluChunk *uluGetChunkFromPool_MANAGER(uluChunkPool *aPool, uint32_t aSize)
{
    // Compared with the requested size, not the actual capacity, so a standard chunk still has
    // room for a memory record on top of the request.
    if (aSize <= aPool->mChunkSize) {
        // The standard list is a stack: the chunk freed last is still warm.
        if (!listIsEmpty(&aPool->mFreeChunkList)) {
            return takeChunk(&aPool->mFreeChunkList, aPool->mFreeChunkList.mPrev, &aPool->mFreeChunkCnt);
        }
        // An idle big chunk serves a standard request before the system is asked for more memory.
        if (!listIsEmpty(&aPool->mFreeBigChunkList)) {
            return takeChunk(&aPool->mFreeBigChunkList, aPool->mFreeBigChunkList.mPrev,
                             &aPool->mFreeBigChunkCnt);
        }
        return uluCreateChunk(aPool->mChunkSize, aPool->mNumberOfSP);
    }
    // Takes the first big chunk that fits, starting with the one returned last, not the tightest
    // fit.
    for (vqlListNode *sNode = aPool->mFreeBigChunkList.mPrev; sNode != &aPool->mFreeBigChunkList;
         sNode = sNode->mPrev) {
        uluChunk *sChunk = (uluChunk *)sNode->mData;
        if (sChunk->mChunkSize >= aSize) {
            VQE_ASSERT(aPool->mFreeBigChunkCnt != 0);
            return takeChunk(&aPool->mFreeBigChunkList, sNode, &aPool->mFreeBigChunkCnt);
        }
    }
    return uluCreateChunk(aSize, aPool->mNumberOfSP);
}

void uluReturnChunkToPool_MANAGER(uluChunkPool *aPool, uluChunk *aChunk)
{
    // Stale offsets would make a later rewind in another memory object keep this chunk instead of
    // returning it.
    std::memset(aChunk->mSavepoints, 0, sizeof(uint32_t) * (aPool->mNumberOfSP + 1u));
    aChunk->mOffset = 0;
    aChunk->mFreeMemSize = aChunk->mChunkSize;
    // Sorting by capacity keeps the standard list uniform, so uluGetChunkFromPool_MANAGER can take
    // its last entry without checking the size.
    if (aChunk->mChunkSize <= aPool->mActualSizeOfDefaultChunk) {
        listAddLast(&aPool->mFreeChunkList, &aChunk->mList);
        aPool->mFreeChunkCnt++;
    } else {
        listAddLast(&aPool->mFreeBigChunkList, &aChunk->mList);
        aPool->mFreeBigChunkCnt++;
    }
}

int32_t uluChunkPoolCreateInitialChunks_DIRECT(uluChunkPool *aPool)
{
    (void)aPool;
    return 0;
}

// Also frees chunks a pool made before it was switched to the direct set.
void uluDestroyChunkPool_DIRECT(uluChunkPool *aPool) { destroyPool(aPool); }

// A null result makes uluMemoryCreate_MANAGER fail on a pool of this set; direct memory objects
// get their blocks from the system instead.
uluChunk *uluGetChunkFromPool_DIRECT(uluChunkPool *aPool, uint32_t aSize)
{
    (void)aPool;
    (void)aSize;
    return nullptr;
}

void uluReturnChunkToPool_DIRECT(uluChunkPool *aPool, uluChunk *aChunk)
{
    (void)aPool;
    (void)aChunk;
}

/* ---- memory objects, chunk-managing set ---- */

int32_t uluMemoryCreate(uluChunkPool *aPool, uluMemory **aMemory)
{
    return gUluMemoryOp[ULU_OP_MANAGER].mCreate(aPool, aMemory);
}

int32_t uluMemoryCreate_MANAGER(uluChunkPool *aPool, uluMemory **aMemory)
{
    *aMemory = nullptr;
    // The chunk's extra room takes the record, so at least the pool's full chunk size remains for
    // allocations.
    uluChunk *sChunk = aPool->mOp->mGetChunk(aPool, aPool->mChunkSize);
    if (sChunk == nullptr) {
        return -1;
    }
    uluMemory *sMemory = (uluMemory *)sChunk->mData;
    std::memset(sMemory, 0, sizeof(*sMemory));
    sChunk->mOffset = ULU_MEMORY_RECORD_SIZE;
    sChunk->mFreeMemSize = sChunk->mChunkSize - ULU_MEMORY_RECORD_SIZE;
    // Being nonzero, this entry makes a rewind to savepoint 0 keep the first chunk, and with it
    // the record. Chunks added later have 0 here and go back to the pool.
    sChunk->mSavepoints[0] = ULU_MEMORY_RECORD_SIZE;
    nodeInit(&sMemory->mList, sMemory);
    listInit(&sMemory->mChunkList);
    listAddLast(&sMemory->mChunkList, &sChunk->mList);
    sMemory->mChunkPool = aPool;
    sMemory->mMaxAllocatableSize = sChunk->mFreeMemSize;
    sMemory->mOp = &gUluMemoryOp[ULU_OP_MANAGER];
    listAddLast(&aPool->mMemoryList, &sMemory->mList);
    aPool->mMemoryCnt++;
    *aMemory = sMemory;
    return 0;
}

void uluMemoryDestroy_MANAGER(uluMemory *aMemory)
{
    // Read up front because the record may not be used once its chunk has been returned.
    uluChunkPool *sPool = aMemory->mChunkPool;
    listRemove(&aMemory->mList);
    sPool->mMemoryCnt--;
    // The record lives in the first chunk: detach every chunk before giving any back.
    vqlListNode sChunks;
    listInit(&sChunks);
    while (!listIsEmpty(&aMemory->mChunkList)) {
        vqlListNode *sNode = aMemory->mChunkList.mNext;
        listRemove(sNode);
        listAddLast(&sChunks, sNode);
    }
    while (!listIsEmpty(&sChunks)) {
        vqlListNode *sNode = sChunks.mNext;
        listRemove(sNode);
        sPool->mOp->mReturnChunk(sPool, (uluChunk *)sNode->mData);
    }
}

// Places the request in the newest chunk with enough room, otherwise takes another chunk from the
// pool. Using the tail of an older chunk does not upset savepoints, because the new bytes lie
// beyond every offset recorded there. A size of 0 succeeds without using any bytes, so a later
// allocation can get the same address.
int32_t uluMemoryAlloc_MANAGER(uluMemory *aMemory, void **aPtr, uint32_t aSize)
{
    *aPtr = nullptr;
    if (aSize > kMaxRequest) {
        return -1;
    }
    uint32_t sSize = ULU_ALIGN8(aSize);
    uluChunk *sChunk = nullptr;
    // Larger requests skip the search and go straight to the pool, even if a big chunk already
    // held here has room.
    if (sSize <= aMemory->mMaxAllocatableSize) {
        for (vqlListNode *sNode = aMemory->mChunkList.mPrev; sNode != &aMemory->mChunkList;
             sNode = sNode->mPrev) {
            uluChunk *sCandidate = (uluChunk *)sNode->mData;
            if (sCandidate->mFreeMemSize >= sSize) {
                sChunk = sCandidate;
                break;
            }
        }
    }
    if (sChunk == nullptr) {
        uluChunkPool *sPool = aMemory->mChunkPool;
        sChunk = sPool->mOp->mGetChunk(sPool, sSize);
        if (sChunk == nullptr) {
            return -1;
        }
        // The chunk joins with all savepoint entries 0, so a rewind to any savepoint marked before
        // now returns it whole.
        listAddLast(&aMemory->mChunkList, &sChunk->mList);
    }
    *aPtr = sChunk->mData + sChunk->mOffset;
    sChunk->mOffset += sSize;
    sChunk->mFreeMemSize -= sSize;
    aMemory->mAllocCount++;
    return 0;
}

// Records the offset of every chunk under the next number. For example, a first chunk at offset
// 136 stores 136 in entry 1; after 104 more bytes it stands at 240, and a rewind to 1 sets it back
// to 136.
int32_t uluMemoryMarkSP_MANAGER(uluMemory *aMemory)
{
    uint32_t sNext = aMemory->mCurrentSPIndex + 1u;
    // Chunk headers have entries only up to the pool's maximum, so a higher number would write
    // into the data area.
    if (sNext == 0 || sNext > aMemory->mChunkPool->mNumberOfSP) {
        return -1;
    }
    for (vqlListNode *sNode = aMemory->mChunkList.mPrev; sNode != &aMemory->mChunkList; sNode = sNode->mPrev) {
        uluChunk *sChunk = (uluChunk *)sNode->mData;
        sChunk->mSavepoints[sNext] = sChunk->mOffset;
    }
    aMemory->mCurrentSPIndex = sNext;
    return 0;
}

// Undoes everything allocated since the savepoint, which stays marked and can be rewound to again.
// Higher savepoints are dropped; pointers handed out after the mark become invalid. A number that
// is not currently marked is refused with -1 and changes nothing.
int32_t uluMemoryFreeToSP_MANAGER(uluMemory *aMemory, uint32_t aSavepoint)
{
    if (aSavepoint > aMemory->mCurrentSPIndex) {
        return -1;
    }
    uluChunkPool *sPool = aMemory->mChunkPool;
    aMemory->mCurrentSPIndex = aSavepoint;
    vqlListNode *sNode = aMemory->mChunkList.mPrev;
    while (sNode != &aMemory->mChunkList) {
        // Saved first, because returning the chunk relinks its node into a pool list.
        vqlListNode *sOlder = sNode->mPrev;
        uluChunk *sChunk = (uluChunk *)sNode->mData;
        uint32_t sOffset = sChunk->mSavepoints[aSavepoint];
        // The first chunk never has a zero entry for a marked savepoint, since its offset always
        // covers the record; the record thus survives every rewind.
        if (sOffset != 0) {
            sChunk->mOffset = sOffset;
            sChunk->mFreeMemSize = sChunk->mChunkSize - sOffset;
        } else {
            listRemove(sNode);
            sPool->mOp->mReturnChunk(sPool, sChunk);
        }
        sNode = sOlder;
    }
    aMemory->mFreeCount++;
    return 0;
}

// Drops the newest mark but keeps the memory allocated since, which then belongs to the savepoint
// below. The old entries stay in place and are overwritten by the next mark of that number. At
// savepoint 0 it does nothing and still returns 0.
int32_t uluMemoryDeleteLastSP(uluMemory *aMemory)
{
    if (aMemory->mCurrentSPIndex > 0) {
        aMemory->mCurrentSPIndex--;
    }
    return 0;
}

uint32_t uluMemoryGetCurrentSP(uluMemory *aMemory) { return aMemory->mCurrentSPIndex; }

/* ---- memory objects, direct set ---- */

int32_t uluMemoryCreate_DIRECT(uluChunkPool *aPool, uluMemory **aMemory)
{
    *aMemory = nullptr;
    void *sRecord = nullptr;
    void *sSavepoints = nullptr;
    if (vqpMemAlloc(&sRecord, sizeof(uluMemory)) != VQP_RC_SUCCESS) {
        return -1;
    }
    // One slot for each savepoint from 0 to the maximum. Slot 0 is never read, as a rewind to 0
    // frees all blocks.
    if (vqpMemCalloc(&sSavepoints, (size_t)aPool->mNumberOfSP + 1u, sizeof(void *)) != VQP_RC_SUCCESS) {
        vqpMemFree(sRecord);
        return -1;
    }
    uluMemory *sMemory = (uluMemory *)sRecord;
    std::memset(sMemory, 0, sizeof(*sMemory));
    nodeInit(&sMemory->mList, sMemory);
    listInit(&sMemory->mChunkList);
    sMemory->mChunkPool = aPool;
    sMemory->mDirectSP = (void **)sSavepoints;
    sMemory->mMaxAllocatableSize = aPool->mChunkSize;
    sMemory->mOp = &gUluMemoryOp[ULU_OP_DIRECT];
    listAddLast(&aPool->mMemoryList, &sMemory->mList);
    aPool->mMemoryCnt++;
    *aMemory = sMemory;
    return 0;
}

// Frees the blocks newer than aKeep (all of them when aKeep is null).
static void freeDirectBlocksAfter(uluMemory *aMemory, void *aKeep)
{
    // Walks back from the newest block, so aKeep must be null or still in the list; otherwise
    // every block would be freed.
    while (!listIsEmpty(&aMemory->mChunkList) && aMemory->mChunkList.mPrev->mData != aKeep) {
        vqlListNode *sNode = aMemory->mChunkList.mPrev;
        listRemove(sNode);
        vqpMemFree(sNode->mData);
    }
}

void uluMemoryDestroy_DIRECT(uluMemory *aMemory)
{
    listRemove(&aMemory->mList);
    aMemory->mChunkPool->mMemoryCnt--;
    // The block list head and the savepoint array pointer are in the record, so the record has to
    // be freed last.
    freeDirectBlocksAfter(aMemory, nullptr);
    vqpMemFree(aMemory->mDirectSP);
    vqpMemFree(aMemory);
}

int32_t uluMemoryAlloc_DIRECT(uluMemory *aMemory, void **aPtr, uint32_t aSize)
{
    *aPtr = nullptr;
    if (aSize > kMaxRequest) {
        return -1;
    }
    uint32_t sSize = ULU_ALIGN8(aSize);
    void *sBlock = nullptr;
    // The 40-byte header precedes the data, so a request of 100 takes 40 + 104 = 144 bytes.
    if (vqpMemAlloc(&sBlock, sizeof(uluDirectBlock) + sSize) != VQP_RC_SUCCESS) {
        return -1;
    }
    uluDirectBlock *sHead = (uluDirectBlock *)sBlock;
    nodeInit(&sHead->mList, sHead);
    sHead->mSize = sSize;
    sHead->mReserved = 0;
    listAddLast(&aMemory->mChunkList, &sHead->mList);
    aMemory->mAllocCount++;
    *aPtr = sHead + 1;
    return 0;
}

int32_t uluMemoryMarkSP_DIRECT(uluMemory *aMemory)
{
    uint32_t sNext = aMemory->mCurrentSPIndex + 1u;
    if (sNext == 0 || sNext > aMemory->mChunkPool->mNumberOfSP) {
        return -1;
    }
    // Null records that no block existed yet, and a rewind to this savepoint then correctly frees
    // all blocks.
    aMemory->mDirectSP[sNext] = listIsEmpty(&aMemory->mChunkList) ? nullptr : aMemory->mChunkList.mPrev->mData;
    aMemory->mCurrentSPIndex = sNext;
    return 0;
}

int32_t uluMemoryFreeToSP_DIRECT(uluMemory *aMemory, uint32_t aSavepoint)
{
    if (aSavepoint > aMemory->mCurrentSPIndex) {
        return -1;
    }
    // Slots above the new index may now point to freed blocks. They are not read, because the
    // check above refuses those numbers until they are marked again.
    aMemory->mCurrentSPIndex = aSavepoint;
    freeDirectBlocksAfter(aMemory, aSavepoint == 0 ? nullptr : aMemory->mDirectSP[aSavepoint]);
    aMemory->mFreeCount++;
    return 0;
}

/* ---- lock storage ---- */

int32_t uluLockCreate(uluLock **aLock)
{
    void *sStorage = nullptr;
    if (vqpMemAlloc(&sStorage, sizeof(uluLock)) != VQP_RC_SUCCESS) {
        *aLock = nullptr;
        return -1;
    }
    *aLock = static_cast<uluLock *>(sStorage);
    return 0;
}

int32_t uluLockDestroy(uluLock *aLock)
{
    // Releases only the storage, so a mutex made in it must already have been destroyed.
    vqpMemFree(aLock);
    return 0;
}
