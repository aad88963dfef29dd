// Handle memory of the driver: chunk pools, memory objects with savepoints, block
// arrays and the storage of a handle's mutex.
//
// Each environment and each connection owns a chunk pool; every handle (and the larger
// parts of one: diagnostics, results, row caches) owns a memory object that carves its
// allocations out of chunks taken from a pool and is rewound in one step to a numbered
// savepoint. Allocations are never freed one by one. Destroying a memory object gives
// its chunks back to the pool; chunks go back to the system only with the pool.
//
// Who calls: the driver's handle code (uln). Callers reach every operation but the two
// creators through the operation row of the pool or memory object (mOp), so that a
// pool or memory object of the direct set (every allocation its own system block)
// behaves the same to its users.
//
// Invariants:
// - A memory object of the chunk-managing set lives at the start of its first chunk's
//   data area; its savepoint 0 offset is the size of that record.
// - A chunk's savepoint n offset is the used value it had when savepoint n was marked,
//   0 when the chunk joined the memory object after that mark.
// - All sizes handed out are multiples of 8.
// - Nothing here takes a lock: a pool and its memory objects are used only by calls
//   that hold the lock of the owning environment or connection.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/vql/vql.h"
#include "core/vqp/vqp.h"

struct uluChunkPool;
struct uluMemory;

// One system allocation: this header, the savepoint offsets, then the data area.
typedef struct uluChunk {
    vqlListNode mList;          // in a pool's free list or a memory object's chunk list; mData = the chunk
    uint8_t    *mData;          // the data area, right behind the header
    uint32_t    mChunkSize;     // capacity of the data area
    uint32_t    mOffset;        // bytes handed out from the start of the data area
    uint32_t    mFreeMemSize;   // capacity minus used
    uint32_t    mSavepoints[];  // used value per savepoint 0..pool maximum
} uluChunk;

typedef struct uluChunkPoolOpSet {
    int32_t   (*mCreateInitialChunks)(struct uluChunkPool *aPool);
    void      (*mDestroyMyself)(struct uluChunkPool *aPool);
    uluChunk *(*mGetChunk)(struct uluChunkPool *aPool, uint32_t aSize);
    void      (*mReturnChunk)(struct uluChunkPool *aPool, uluChunk *aChunk);
    uint32_t  (*mGetRefCnt)(struct uluChunkPool *aPool);
} uluChunkPoolOpSet;

typedef struct uluMemoryOpSet {
    int32_t  (*mCreate)(struct uluChunkPool *aPool, struct uluMemory **aMemory);
    void     (*mDestroyMyself)(struct uluMemory *aMemory);
    int32_t  (*mMalloc)(struct uluMemory *aMemory, void **aPtr, uint32_t aSize);
    int32_t  (*mFreeToSP)(struct uluMemory *aMemory, uint32_t aSavepoint);
    int32_t  (*mMarkSP)(struct uluMemory *aMemory);
    int32_t  (*mDeleteLastSP)(struct uluMemory *aMemory);
    uint32_t (*mGetCurrentSP)(struct uluMemory *aMemory);
} uluMemoryOpSet;

// Rows: 0 empty, 1 chunk-managing set, 2 direct set.
#define ULU_OP_EMPTY   0
#define ULU_OP_MANAGER 1
#define ULU_OP_DIRECT  2
extern const uluChunkPoolOpSet gUluChunkPoolOp[3];
extern const uluMemoryOpSet    gUluMemoryOp[3];

typedef struct uluChunkPool {
    vqlListNode mFreeChunkList;          // chunks of the standard capacity, used as a stack
    vqlListNode mFreeBigChunkList;       // larger chunks
    vqlListNode mMemoryList;             // memory objects created on the pool
    uint32_t    mMemoryCnt;              // live memory objects: the pool's reference count
    uint32_t    mFreeChunkCnt;
    uint32_t    mFreeBigChunkCnt;
    uint32_t    mNumberOfInitialChunks;
    uint32_t    mChunkSize;              // requested size aligned up to 8
    uint32_t    mActualSizeOfDefaultChunk;  // capacity of a standard chunk
    uint32_t    mNumberOfSP;             // maximum savepoint number
    const uluChunkPoolOpSet *mOp;
} uluChunkPool;

typedef struct uluMemory {
    vqlListNode  mList;             // in the pool's memory list; mData = the memory object
    uluChunkPool *mChunkPool;
    vqlListNode  mChunkList;        // chunks (direct set: blocks) in the order taken, newest last
    void       **mDirectSP;         // direct set: newest block per savepoint; null otherwise
    uint32_t     mCurrentSPIndex;
    uint32_t     mAllocCount;
    uint32_t     mFreeCount;        // rewinds to a savepoint
    uint32_t     mMaxAllocatableSize;  // standard room: larger requests get a chunk of their own
    uint64_t     mReserved;
    const uluMemoryOpSet *mOp;
} uluMemory;

// The record sits in the first chunk, so every chunk carries room for it beyond the size
// it was made for, and chunk headers follow from the real field layout.
#define ULU_ALIGN8(aSize) (((aSize) + 7u) & ~7u)
#define ULU_MEMORY_RECORD_SIZE ((uint32_t)ULU_ALIGN8(sizeof(uluMemory)))
static_assert(sizeof(uluMemory) % 8 == 0, "a memory record keeps the data behind it aligned");
static_assert(offsetof(uluChunk, mSavepoints) == 44, "chunk header: 3 links, data pointer, 3 counters");

// Header bytes of a chunk of a pool with savepoints 0..aMaxSP, a multiple of 8.
inline uint32_t uluChunkHeaderSize(uint32_t aMaxSP)
{
    return ULU_ALIGN8((uint32_t)offsetof(uluChunk, mSavepoints) + 4u * (aMaxSP + 1u));
}

// Direct set: every allocation is one system block of this header and the data.
typedef struct uluDirectBlock {
    vqlListNode mList;   // in the memory object's chunk list; mData = the block
    uint64_t    mSize;   // data bytes
    uint64_t    mReserved;
} uluDirectBlock;
static_assert(sizeof(uluDirectBlock) == 40, "direct block header");

// Pools. Null when aMaxSP is not below half the chunk size, or out of memory.
uluChunkPool *uluChunkPoolCreate(uint32_t aChunkSize, uint32_t aMaxSP, uint32_t aInitialChunks);
uint32_t      uluChunkPoolGetReferenceCount(uluChunkPool *aPool);
uluChunk     *uluCreateChunk(uint32_t aSize, uint32_t aMaxSP);

int32_t  uluChunkPoolCreateInitialChunks_MANAGER(uluChunkPool *aPool);
void     uluDestroyChunkPool_MANAGER(uluChunkPool *aPool);
uluChunk *uluGetChunkFromPool_MANAGER(uluChunkPool *aPool, uint32_t aSize);
void     uluReturnChunkToPool_MANAGER(uluChunkPool *aPool, uluChunk *aChunk);
int32_t  uluChunkPoolCreateInitialChunks_DIRECT(uluChunkPool *aPool);
void     uluDestroyChunkPool_DIRECT(uluChunkPool *aPool);
uluChunk *uluGetChunkFromPool_DIRECT(uluChunkPool *aPool, uint32_t aSize);
void     uluReturnChunkToPool_DIRECT(uluChunkPool *aPool, uluChunk *aChunk);

// Memory objects: 0, or -1 with *aMemory null. Always the chunk-managing set.
int32_t  uluMemoryCreate(uluChunkPool *aPool, uluMemory **aMemory);
int32_t  uluMemoryCreate_MANAGER(uluChunkPool *aPool, uluMemory **aMemory);
void     uluMemoryDestroy_MANAGER(uluMemory *aMemory);
int32_t  uluMemoryAlloc_MANAGER(uluMemory *aMemory, void **aPtr, uint32_t aSize);
int32_t  uluMemoryFreeToSP_MANAGER(uluMemory *aMemory, uint32_t aSavepoint);
int32_t  uluMemoryMarkSP_MANAGER(uluMemory *aMemory);
int32_t  uluMemoryCreate_DIRECT(uluChunkPool *aPool, uluMemory **aMemory);
void     uluMemoryDestroy_DIRECT(uluMemory *aMemory);
int32_t  uluMemoryAlloc_DIRECT(uluMemory *aMemory, void **aPtr, uint32_t aSize);
int32_t  uluMemoryFreeToSP_DIRECT(uluMemory *aMemory, uint32_t aSavepoint);
int32_t  uluMemoryMarkSP_DIRECT(uluMemory *aMemory);
int32_t  uluMemoryDeleteLastSP(uluMemory *aMemory);
uint32_t uluMemoryGetCurrentSP(uluMemory *aMemory);

// Arrays of fixed-size elements in blocks taken from a memory object. Blocks are never
// freed alone; they go with the memory object's rewind.
#define ULU_ARRAY_TAG 0x95ADu

typedef struct uluArrayBlock {
    vqlListNode mList;          // mData = the block
    uint64_t    mReserved;
    uint32_t    mStartIndex;    // a multiple of the elements per block
    uint32_t    mCount;         // the elements per block
    uint8_t     mElement[];
} uluArrayBlock;

typedef struct uluArray {
    uluMemory  *mMemory;
    uint32_t    mElementSize;
    uint32_t    mElementsPerBlock;
    uint32_t    mTag;
    uint32_t    mBlockCount;
    vqlListNode mBlockList;
    uint64_t    mReserved;
    void       *mOwner;
} uluArray;

#define ULU_ARRAY_CREATE     1
#define ULU_ARRAY_NOT_CREATE 0

int32_t uluArrayCreate(uluMemory *aMemory, uluArray **aArray, uint32_t aElementSize,
                       uint32_t aElementsPerBlock, void *aOwner);
// 0 with the element (null when no block holds it and aCreate is not 1), or -1.
int32_t uluArrayGetElement(uluArray *aArray, uint32_t aIndex, void **aElement, uint32_t aCreate);
int32_t uluArrayReserve(uluArray *aArray, uint32_t aCount);
int32_t uluArrayCreateNewBlock(uluArray *aArray, uluArrayBlock **aBlock, uint32_t aIndex);
void    uluArrayInitializeContent(uluArray *aArray);
void    uluArrayInitializeToInitial(uluArray *aArray);

// uluLock: the storage of one mutex; the creator makes the mutex in it (vqpThrMutexCreate)
// and destroys it before uluLockDestroy. The handles' lock fields hold one.
typedef vqpThrMutex uluLock;
static_assert(sizeof(uluLock) == 40, "the mutex storage a handle owns");
int32_t uluLockCreate(uluLock **aLock);
int32_t uluLockDestroy(uluLock *aLock);
