// Handle memory: chunk pools, memory objects with savepoints, arrays and lock storage.

#include "ul/ulu/ulu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

namespace {

// Exercises the chunk allocator through its operation tables and compares results with the pool's
// and chunks' own fields. An Arena owns one pool and one memory object, so the same test body can
// run on the manager set and the direct set. runModel drives random operations beside a plain
// vector of live allocations, with fill and intact to detect damage, while the other tests pin
// single rules with chosen sizes. chunkCount walks a circular list whose head is a sentinel, not a
// chunk.
uint32_t chunkCount(uluMemory *aMemory)
{
    uint32_t sCount = 0;
    for (vqlListNode *n = aMemory->mChunkList.mNext; n != &aMemory->mChunkList; n = n->mNext) {
        sCount++;
    }
    return sCount;
}

// A pool and one memory object of either operation set.
struct Arena {
    uluChunkPool *mPool = nullptr;
    uluMemory *mMemory = nullptr;

    // A failure leaves mMemory null, so a test must check it before calling alloc. The direct set
    // gets a pool with no initial chunks, whatever aInitial says.
    Arena(uint32_t aOpSet, uint32_t aChunkSize, uint32_t aMaxSP, uint32_t aInitial)
    {
        mPool = uluChunkPoolCreate(aChunkSize, aMaxSP, aOpSet == ULU_OP_DIRECT ? 0 : aInitial);
        if (mPool == nullptr) {
            return;
        }
        // The pool's operations must be switched before the memory object is created, so that both
        // come from the same set.
        mPool->mOp = &gUluChunkPoolOp[aOpSet];
        if (gUluMemoryOp[aOpSet].mCreate(mPool, &mMemory) != 0) {
            mMemory = nullptr;
        }
    }
    ~Arena()
    {
        if (mPool != nullptr) {
            mPool->mOp->mDestroyMyself(mPool);  // destroys the memory objects still on it
        }
    }
    Arena(const Arena &) = delete;
    Arena &operator=(const Arena &) = delete;

    void *alloc(uint32_t aSize)
    {
        // A non-null, misaligned start value exposes an allocator that reports success without
        // setting the pointer: runModel's alignment check would fail on 1.
        void *sPtr = reinterpret_cast<void *>(1);
        EXPECT_EQ(mMemory->mOp->mMalloc(mMemory, &sPtr, aSize), 0) << "size " << aSize;
        return sPtr;
    }
};

struct Live {
    uint8_t *mPtr;
    uint32_t mSize;
    uint8_t mPattern;
};

void fill(const Live &aLive) { std::memset(aLive.mPtr, aLive.mPattern, aLive.mSize); }

::testing::AssertionResult intact(const std::vector<Live> &aLive)
{
    for (size_t i = 0; i < aLive.size(); i++) {
        for (uint32_t b = 0; b < aLive[i].mSize; b++) {
            if (aLive[i].mPtr[b] != aLive[i].mPattern) {
                return ::testing::AssertionFailure() << "allocation " << i << " of " << aLive[i].mSize
                                                     << " bytes changed at byte " << b;
            }
        }
    }
    std::vector<Live> sSorted;
    // Empty allocations cover no bytes and may share an address with another, so they are left out
    // of the overlap check.
    std::copy_if(aLive.begin(), aLive.end(), std::back_inserter(sSorted), [](const Live &a) { return a.mSize > 0; });
    std::sort(sSorted.begin(), sSorted.end(), [](const Live &a, const Live &b) { return a.mPtr < b.mPtr; });
    // With the blocks sorted by address, any overlap shows up between some pair of neighbours, so
    // no other pairs need comparing.
    for (size_t i = 1; i < sSorted.size(); i++) {
        if (sSorted[i - 1].mPtr + sSorted[i - 1].mSize > sSorted[i].mPtr) {
            return ::testing::AssertionFailure() << "two allocations overlap";
        }
    }
    return ::testing::AssertionSuccess();
}

// A model of the savepoint rules: allocations made after mark n go with a rewind to n.
void runModel(uint32_t aOpSet, uint32_t aSeed)
{
    constexpr uint32_t kChunk = 1024;
    constexpr uint32_t kMaxSP = 6;
    Arena sArena(aOpSet, kChunk, kMaxSP, 2);
    ASSERT_NE(sArena.mMemory, nullptr);
    std::mt19937 sRng(aSeed);
    std::vector<Live> sLive;
    // sMarks[n] is the number of live allocations when mark n was set. Entry 0 stays 0, so a
    // rewind to 0 drops them all.
    std::vector<size_t> sMarks(kMaxSP + 1, 0);
    uint32_t sCurrent = 0;
    uint8_t sNextPattern = 1;
    for (int sStep = 0; sStep < 3000; sStep++) {
        uint32_t sOp = sRng() % 100;
        if (sOp < 70) {
            // About one request in ten is 1024 to 5119 bytes, at least a whole chunk; the others
            // are 0 to 299, so empty requests occur too.
            uint32_t sSize = sRng() % 10 == 0 ? kChunk + sRng() % (4 * kChunk) : sRng() % 300;
            void *sPtr = sArena.alloc(sSize);
            ASSERT_NE(sPtr, nullptr);
            ASSERT_EQ(reinterpret_cast<uintptr_t>(sPtr) % 8, 0u);
            Live sNew{static_cast<uint8_t *>(sPtr), sSize, sNextPattern};
            // Patterns run from 1 to 251 and then start again at 1. Zero is never used, so memory
            // cleared by mistake is noticed.
            sNextPattern = (uint8_t)(sNextPattern % 251 + 1);
            fill(sNew);
            sLive.push_back(sNew);
        } else if (sOp < 82) {
            int32_t sRc = sArena.mMemory->mOp->mMarkSP(sArena.mMemory);
            if (sCurrent == kMaxSP) {
                ASSERT_EQ(sRc, -1);
            } else {
                ASSERT_EQ(sRc, 0);
                sMarks[++sCurrent] = sLive.size();
            }
        } else if (sOp < 95) {
            // Targets run from 0 to 7, past the limit of 6, so refused rewinds are covered as
            // well; they must leave the model unchanged.
            uint32_t sTarget = sRng() % (kMaxSP + 2);
            int32_t sRc = sArena.mMemory->mOp->mFreeToSP(sArena.mMemory, sTarget);
            if (sTarget > sCurrent) {
                ASSERT_EQ(sRc, -1);
            } else {
                ASSERT_EQ(sRc, 0);
                sCurrent = sTarget;
                // With marks 1 and 2 set at 4 and 9 live allocations, a rewind to 1 keeps the
                // first 4. Mark 1 itself remains current and can be rewound to again.
                sLive.resize(sMarks[sTarget]);
                if (sTarget == 0 && aOpSet == ULU_OP_MANAGER) {
                    ASSERT_EQ(chunkCount(sArena.mMemory), 1u);
                }
            }
        } else {
            ASSERT_EQ(sArena.mMemory->mOp->mDeleteLastSP(sArena.mMemory), 0);
            // Deleting a mark frees nothing, so sLive keeps its size. Allocations made after that
            // mark now go with a rewind to an earlier one, and the next mark overwrites the old
            // sMarks entry.
            sCurrent = sCurrent > 0 ? sCurrent - 1 : 0;
        }
        ASSERT_EQ(sArena.mMemory->mOp->mGetCurrentSP(sArena.mMemory), sCurrent);
        // A full scan reads every live byte, so it runs only on every 25th step. The last step,
        // 2999, is not one of them, hence the check after the loop.
        if (sStep % 25 == 0) {
            ASSERT_TRUE(intact(sLive)) << "seed " << aSeed << " step " << sStep;
        }
    }
    ASSERT_TRUE(intact(sLive));
}

TEST(UluMemory, RandomAllocationsMarksAndRewindsKeepLiveDataApartOnBothSets)
{
    for (uint32_t sSeed = 1; sSeed <= 4; sSeed++) {
        runModel(ULU_OP_MANAGER, sSeed);
        runModel(ULU_OP_DIRECT, sSeed);
    }
}

TEST(UluMemory, ChunkHeaderFollowsTheSavepointCount)
{
    for (uint32_t sMax = 0; sMax < 64; sMax++) {
        // This is 4 * sMax + 48 rounded up to a multiple of 8: 48 for no savepoints, 56 for one or
        // two, 64 for three.
        EXPECT_EQ(uluChunkHeaderSize(sMax), (4 * sMax + 55) & ~7u) << sMax;
    }
    uluChunk *sChunk = uluCreateChunk(100, 3);
    ASSERT_NE(sChunk, nullptr);
    // The requested 100 bytes are rounded up to 104 before the record size is added.
    EXPECT_EQ(sChunk->mChunkSize, 104 + ULU_MEMORY_RECORD_SIZE);
    EXPECT_EQ(sChunk->mFreeMemSize, sChunk->mChunkSize);
    EXPECT_EQ(sChunk->mData, reinterpret_cast<uint8_t *>(sChunk) + uluChunkHeaderSize(3));
    for (uint32_t i = 0; i <= 3; i++) {
        EXPECT_EQ(sChunk->mSavepoints[i], 0u);
    }
    vqpMemFree(sChunk);
}

TEST(UluMemory, PoolRefusesASavepointCountOfHalfTheChunkSize)
{
    // Half of 64 is 32, so 32 savepoints are refused and 31 is the largest count accepted.
    EXPECT_EQ(uluChunkPoolCreate(64, 32, 1), nullptr);
    uluChunkPool *sPool = uluChunkPoolCreate(64, 31, 3);
    ASSERT_NE(sPool, nullptr);
    EXPECT_EQ(sPool->mFreeChunkCnt, 3u);
    EXPECT_EQ(sPool->mChunkSize, 64u);
    EXPECT_EQ(sPool->mActualSizeOfDefaultChunk, 64u + ULU_MEMORY_RECORD_SIZE);
    sPool->mOp->mDestroyMyself(sPool);
}

TEST(UluMemory, NewMemorySitsInItsFirstChunkWithTheStandardRoom)
{
    Arena sArena(ULU_OP_MANAGER, 3168, 10, 1);
    ASSERT_NE(sArena.mMemory, nullptr);
    // The pool's single initial chunk has been taken by the memory object; destroying that object
    // below puts it back.
    EXPECT_EQ(sArena.mPool->mFreeChunkCnt, 0u);
    EXPECT_EQ(uluChunkPoolGetReferenceCount(sArena.mPool), 1u);
    uluChunk *sFirst = static_cast<uluChunk *>(sArena.mMemory->mChunkList.mNext->mData);
    // The memory object lives at the start of its own first chunk. Savepoint 0 therefore lies just
    // behind its record, and a rewind to 0 cannot hand out the object's own bytes.
    EXPECT_EQ(static_cast<void *>(sFirst->mData), static_cast<void *>(sArena.mMemory));
    EXPECT_EQ(sFirst->mOffset, ULU_MEMORY_RECORD_SIZE);
    EXPECT_EQ(sFirst->mSavepoints[0], ULU_MEMORY_RECORD_SIZE);
    EXPECT_EQ(sArena.mMemory->mMaxAllocatableSize, 3168u);
    sArena.mMemory->mOp->mDestroyMyself(sArena.mMemory);
    // The object is gone, so the pointer is cleared; the Arena destructor needs only the pool.
    sArena.mMemory = nullptr;
    EXPECT_EQ(uluChunkPoolGetReferenceCount(sArena.mPool), 0u);
    EXPECT_EQ(sArena.mPool->mFreeChunkCnt, 1u);
}

TEST(UluMemory, BigChunkWaitsOnTheBigListAndServesLaterRequests)
{
    Arena sArena(ULU_OP_MANAGER, 256, 4, 0);
    uluMemory *sMemory = sArena.mMemory;
    ASSERT_EQ(sMemory->mOp->mMarkSP(sMemory), 0);
    // 1000 bytes cannot fit a 256-byte chunk, so the request gets a chunk of its own, which the
    // rewind to mark 1 then releases.
    void *sBig = sArena.alloc(1000);
    ASSERT_NE(sBig, nullptr);
    EXPECT_EQ(chunkCount(sMemory), 2u);
    ASSERT_EQ(sMemory->mOp->mFreeToSP(sMemory, 1), 0);
    EXPECT_EQ(chunkCount(sMemory), 1u);
    EXPECT_EQ(sArena.mPool->mFreeBigChunkCnt, 1u);
    // A later request it fits takes it again.
    EXPECT_EQ(sArena.alloc(900), sBig);
    EXPECT_EQ(sArena.mPool->mFreeBigChunkCnt, 0u);
    ASSERT_EQ(sMemory->mOp->mFreeToSP(sMemory, 0), 0);
    // A standard request with the standard list empty takes the big chunk too.
    EXPECT_EQ(sArena.mPool->mFreeChunkCnt, 0u);
    // This request fits the first chunk and leaves 56 of its 256 bytes, so the next one needs
    // another chunk.
    sArena.alloc(200);
    EXPECT_EQ(sArena.alloc(200), sBig);
    EXPECT_EQ(sArena.mPool->mFreeBigChunkCnt, 0u);
}

TEST(UluMemory, RewindToZeroKeepsOnlyTheFirstChunk)
{
    Arena sArena(ULU_OP_MANAGER, 128, 4, 0);
    for (int i = 0; i < 40; i++) {
        sArena.alloc(100);
    }
    // Two requests of 100 bytes cannot share a 128-byte chunk, so the list grows with every
    // request after the first.
    EXPECT_GT(chunkCount(sArena.mMemory), 10u);
    ASSERT_EQ(sArena.mMemory->mOp->mFreeToSP(sArena.mMemory, 0), 0);
    EXPECT_EQ(chunkCount(sArena.mMemory), 1u);
    uluChunk *sFirst = static_cast<uluChunk *>(sArena.mMemory->mChunkList.mNext->mData);
    EXPECT_EQ(sFirst->mOffset, ULU_MEMORY_RECORD_SIZE);
    EXPECT_EQ(sArena.mMemory->mFreeCount, 1u);
}

TEST(UluMemory, SavepointLimitsOnBothSets)
{
    for (uint32_t sSet : {ULU_OP_MANAGER, ULU_OP_DIRECT}) {
        Arena sArena(sSet, 256, 3, 1);
        uluMemory *m = sArena.mMemory;
        EXPECT_EQ(m->mOp->mDeleteLastSP(m), 0);
        EXPECT_EQ(m->mOp->mGetCurrentSP(m), 0u) << "a delete at savepoint 0 stays at 0";
        EXPECT_EQ(m->mOp->mFreeToSP(m, 1), -1) << "a rewind above the current savepoint";
        for (uint32_t i = 1; i <= 3; i++) {
            EXPECT_EQ(m->mOp->mMarkSP(m), 0);
        }
        // The limit is 3, so a fourth mark is refused and the current savepoint stays at 3.
        EXPECT_EQ(m->mOp->mMarkSP(m), -1);
        EXPECT_EQ(m->mOp->mGetCurrentSP(m), 3u);
        EXPECT_EQ(m->mOp->mDeleteLastSP(m), 0);
        EXPECT_EQ(m->mOp->mGetCurrentSP(m), 2u);
    }
}

TEST(UluMemory, OversizedRequestFailsAndLeavesTheMemoryAsItWas)
{
    for (uint32_t sSet : {ULU_OP_MANAGER, ULU_OP_DIRECT}) {
        Arena sArena(sSet, 256, 3, 1);
        void *sPtr = reinterpret_cast<void *>(1);
        // Rounding this size up to 8 in 32 bits would wrap to a tiny number, so it must be
        // rejected outright. The output pointer has to become null on failure.
        EXPECT_EQ(sArena.mMemory->mOp->mMalloc(sArena.mMemory, &sPtr, UINT32_MAX), -1);
        EXPECT_EQ(sPtr, nullptr);
        EXPECT_EQ(sArena.mMemory->mAllocCount, 0u);
    }
}

TEST(UluArray, ElementsComeFromZeroedBlocksFoundByIndex)
{
    Arena sArena(ULU_OP_MANAGER, 1024, 4, 1);
    int sOwner = 0;
    uluArray *sArray = nullptr;
    ASSERT_EQ(uluArrayCreate(sArena.mMemory, &sArray, 12, 5, &sOwner), 0);
    EXPECT_EQ(sArray->mTag, ULU_ARRAY_TAG);
    EXPECT_EQ(sArray->mOwner, &sOwner);

    void *sElement = reinterpret_cast<void *>(1);
    // Looking up a missing element without creating it is a success with a null result, not an
    // error.
    EXPECT_EQ(uluArrayGetElement(sArray, 7, &sElement, ULU_ARRAY_NOT_CREATE), 0);
    EXPECT_EQ(sElement, nullptr);

    ASSERT_EQ(uluArrayGetElement(sArray, 7, &sElement, ULU_ARRAY_CREATE), 0);
    ASSERT_NE(sElement, nullptr);
    EXPECT_EQ(sArray->mBlockCount, 1u);
    uluArrayBlock *sBlock = static_cast<uluArrayBlock *>(sArray->mBlockList.mNext->mData);
    EXPECT_EQ(sBlock->mStartIndex, 5u);
    EXPECT_EQ(sBlock->mCount, 5u);
    // Blocks hold 5 elements of 12 bytes, so index 7 is in the block starting at 5, at position 2,
    // which is byte 24.
    EXPECT_EQ(sElement, sBlock->mElement + 2 * 12);
    for (int i = 0; i < 5 * 12; i++) {
        ASSERT_EQ(sBlock->mElement[i], 0) << i;
    }
    std::memset(sElement, 0xAB, 12);
    void *sAgain = nullptr;
    ASSERT_EQ(uluArrayGetElement(sArray, 7, &sAgain, ULU_ARRAY_NOT_CREATE), 0);
    EXPECT_EQ(sAgain, sElement);

    ASSERT_EQ(uluArrayReserve(sArray, 16), 0);
    EXPECT_EQ(sArray->mBlockCount, 4u) << "blocks 0, 5 (kept), 10 and 15";
    // Clears the contents but keeps the blocks, so sElement may still be read; after
    // uluArrayInitializeToInitial it must not be.
    uluArrayInitializeContent(sArray);
    EXPECT_EQ(static_cast<uint8_t *>(sElement)[0], 0);
    uluArrayInitializeToInitial(sArray);
    EXPECT_EQ(sArray->mBlockCount, 0u);
    ASSERT_EQ(uluArrayGetElement(sArray, 7, &sAgain, ULU_ARRAY_NOT_CREATE), 0);
    EXPECT_EQ(sAgain, nullptr);

    uluArray *sBad = nullptr;
    EXPECT_EQ(uluArrayCreate(sArena.mMemory, &sBad, 0, 5, nullptr), -1);
    // The product is 2^40 bytes, which would wrap to 0 in 32 bits, so the size check has to catch
    // it.
    EXPECT_EQ(uluArrayCreate(sArena.mMemory, &sBad, 1u << 20, 1u << 20, nullptr), -1);
}

TEST(UluLock, StorageHoldsAWorkingMutex)
{
    vqpThrMutex *sLock = nullptr;
    // This supplies storage only. The mutex must be created in it before use and destroyed before
    // the storage is released.
    ASSERT_EQ(uluLockCreate(&sLock), 0);
    ASSERT_EQ(vqpThrMutexCreate(sLock, VQP_THR_MUTEX_DEFAULT), 0);
    EXPECT_EQ(vqpThrMutexLock(sLock), 0);
    // The mutex is already held, so even the owning thread's second attempt has to fail.
    EXPECT_NE(vqpThrMutexTryLock(sLock), 0);
    EXPECT_EQ(vqpThrMutexUnlock(sLock), 0);
    EXPECT_EQ(vqpThrMutexDestroy(sLock), 0);
    EXPECT_EQ(uluLockDestroy(sLock), 0);
}

}  // namespace
