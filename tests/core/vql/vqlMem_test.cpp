// Memory arena and element pool.

#include "core/vql/vql.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

// Returns a byte pointer so that tests can subtract addresses. On failure the EXPECT records it
// and the test goes on with whatever pointer the call left, null if it wrote none.
uint8_t *allocArea(vqlMemArea *aArea, uint64_t aSize)
{
    void *sPtr = nullptr;
    EXPECT_EQ(vqlMemAreaAlloc(aArea, &sPtr, aSize), 0);
    return (uint8_t *)sPtr;
}

// The result is a copy of the numbers at the time of the call; it does not follow later
// allocations.
vqlMemAreaStatistics statOf(vqlMemArea *aArea)
{
    vqlMemAreaStatistics sStat;
    vqlMemAreaStat(aArea, &sStat);
    return sStat;
}

// The arena is not set up here. Each test has to call vqlMemAreaCreate first, because TearDown()
// destroys mArea unconditionally. Single pieces are never freed: they go back through a rollback,
// a free of everything or the destruction.
class VqlMemArea : public ::testing::Test {
protected:
    void TearDown() override { vqlMemAreaDestroy(&mArea); }
    vqlMemArea mArea;
};

TEST_F(VqlMemArea, PiecesAreRoundedToEightBytesInOneChunk)
{
    vqlMemAreaCreate(&mArea, 100);  // rounded up to 104
    uint8_t *sFirst = allocArea(&mArea, 1);
    uint8_t *sSecond = allocArea(&mArea, 1);
    EXPECT_EQ(sSecond - sFirst, 8);
    EXPECT_EQ((uintptr_t)sFirst % 8, 0u);
    // The two pieces before it take 8 bytes each, and 8 + 8 + 88 = 104.
    uint8_t *sThird = allocArea(&mArea, 88);  // fills the chunk exactly
    EXPECT_EQ(sThird - sSecond, 8);
    vqlMemAreaStatistics sStat = statOf(&mArea);
    EXPECT_EQ(sStat.mChunkCount, 1u);
    EXPECT_EQ(sStat.mTotalSize, 104u);
    EXPECT_EQ(sStat.mUsedSize, 104u);
    std::memset(sFirst, 0xEE, 104);  // every byte handed out is usable
    // The first chunk has no byte left, so even the smallest piece opens a second one.
    allocArea(&mArea, 8);
    EXPECT_EQ(statOf(&mArea).mChunkCount, 2u);
}

TEST_F(VqlMemArea, ZeroDefaultSizeGivesChunksOfTheRequestedSize)
{
    vqlMemAreaCreate(&mArea, 0);
    allocArea(&mArea, 13);
    allocArea(&mArea, 100);
    allocArea(&mArea, 1);
    vqlMemAreaStatistics sStat = statOf(&mArea);
    EXPECT_EQ(sStat.mChunkCount, 3u);
    // The requests of 13, 100 and 1 bytes round up to 16, 104 and 8. Each chunk is exactly filled
    // by its own piece, so nothing is left over for the next request.
    EXPECT_EQ(sStat.mTotalSize, 16u + 104u + 8u);
    EXPECT_EQ(sStat.mUsedSize, sStat.mTotalSize);
}

TEST_F(VqlMemArea, RollbackHandsOutTheSameAddressesAgain)
{
    vqlMemAreaCreate(&mArea, 64);
    allocArea(&mArea, 24);
    vqlMemAreaSnapshot sOuter;
    vqlMemAreaGetSnapshot(&mArea, &sOuter);
    uint8_t *sAfterOuter = allocArea(&mArea, 16);
    vqlMemAreaSnapshot sInner;
    vqlMemAreaGetSnapshot(&mArea, &sInner);
    // The first chunk holds 24 + 16 = 40 of its 64 bytes, and the remaining 24 are too few for 40.
    uint8_t *sAfterInner = allocArea(&mArea, 40);  // does not fit: second chunk
    allocArea(&mArea, 200);                        // third chunk, larger than the default
    EXPECT_EQ(statOf(&mArea).mChunkCount, 3u);

    vqlMemAreaFreeToSnapshot(&mArea, &sInner);
    // After the rollback the first chunk is current again with 40 bytes used. The request still
    // does not fit there and moves on to the start of the kept second chunk, hence the same
    // address.
    EXPECT_EQ(allocArea(&mArea, 40), sAfterInner);
    // Rolling back to the older snapshot discards what followed the younger one too.
    vqlMemAreaFreeToSnapshot(&mArea, &sOuter);
    EXPECT_EQ(allocArea(&mArea, 16), sAfterOuter);
    // 24 bytes from before the outer snapshot plus the 16 just taken. The two chunks kept behind
    // the current one count as unused.
    EXPECT_EQ(statOf(&mArea).mUsedSize, 40u);
    // Kept chunks are reused: nothing new is allocated for the same pattern.
    allocArea(&mArea, 40);
    allocArea(&mArea, 200);
    EXPECT_EQ(statOf(&mArea).mChunkCount, 3u);
}

TEST_F(VqlMemArea, SnapshotOfAnEmptyArenaRewindsToTheFirstChunk)
{
    vqlMemAreaCreate(&mArea, 32);
    vqlMemAreaSnapshot sEmpty;
    // No chunk exists yet, so the snapshot has no position to remember and has to stand for the
    // very beginning.
    vqlMemAreaGetSnapshot(&mArea, &sEmpty);
    uint8_t *sFirst = allocArea(&mArea, 8);
    allocArea(&mArea, 32);
    allocArea(&mArea, 32);
    vqlMemAreaFreeToSnapshot(&mArea, &sEmpty);
    EXPECT_EQ(allocArea(&mArea, 8), sFirst);

    // A rollback before any chunk existed leaves an arena that still works.
    vqlMemArea sOther;
    vqlMemAreaCreate(&sOther, 16);
    // The snapshot variable is filled anew from this arena, since a snapshot is meaningful just
    // for the arena it was taken from.
    vqlMemAreaGetSnapshot(&sOther, &sEmpty);
    vqlMemAreaFreeToSnapshot(&sOther, &sEmpty);
    EXPECT_NE(allocArea(&sOther, 8), nullptr);
    // The fixture knows nothing of this second arena, so the test destroys it itself.
    vqlMemAreaDestroy(&sOther);
}

TEST_F(VqlMemArea, OnlyTheNextKeptChunkIsTried)
{
    vqlMemAreaCreate(&mArea, 16);
    uint8_t *sFirst = allocArea(&mArea, 16);
    allocArea(&mArea, 16);
    // Both chunks stay allocated and merely count as empty, with the first one current again.
    vqlMemAreaFreeAll(&mArea);
    EXPECT_EQ(allocArea(&mArea, 16), sFirst);
    // 24 bytes fit neither the current chunk nor the kept one behind it: a new chunk
    // goes between them, and the kept one is still reused afterwards.
    uint8_t *sBig = allocArea(&mArea, 24);
    EXPECT_EQ(statOf(&mArea).mChunkCount, 3u);
    // The 24-byte chunk is full, and the next one in line is the kept 16-byte chunk, which fits
    // exactly. The count therefore stays at 3.
    allocArea(&mArea, 16);
    EXPECT_EQ(statOf(&mArea).mChunkCount, 3u);
    EXPECT_NE(sBig, sFirst);
}

TEST_F(VqlMemArea, ShrinkFreesTheChunksBehindTheCurrentOne)
{
    vqlMemAreaCreate(&mArea, 16);
    vqlMemAreaSnapshot sStart;
    allocArea(&mArea, 16);
    vqlMemAreaGetSnapshot(&mArea, &sStart);
    allocArea(&mArea, 16);
    allocArea(&mArea, 16);
    // Makes the first chunk current again. Without this step the last chunk would be the current
    // one, and shrinking would find nothing behind it.
    vqlMemAreaFreeToSnapshot(&mArea, &sStart);
    vqlMemAreaShrink(&mArea);
    vqlMemAreaStatistics sStat = statOf(&mArea);
    EXPECT_EQ(sStat.mChunkCount, 1u);
    // Shrinking touches just the chunks behind the current one; the 16 bytes handed out before the
    // snapshot stay in use.
    EXPECT_EQ(sStat.mUsedSize, 16u);
    vqlMemAreaFreeAll(&mArea);
    EXPECT_EQ(statOf(&mArea).mUsedSize, 0u);
}

// ---------------------------------------------------------------------------------

size_t listLength(const vqlListNode *aHead)
{
    // The list is circular and the head is a sentinel, not an element: an empty list has a head
    // that points to itself and gives 0. No lock is taken, so call this only while no other thread
    // uses the pool.
    size_t sCount = 0;
    for (const vqlListNode *sLink = aHead->mNext; sLink != aHead; sLink = sLink->mNext) {
        sCount++;
    }
    return sCount;
}

void *allocPool(vqlMemPool *aPool)
{
    void *sElement = nullptr;
    EXPECT_EQ(vqlMemPoolAlloc(aPool, &sElement), 0);
    return sElement;
}

// As with the arena, each test creates the pool itself. The tests also return the elements they
// took before TearDown() destroys it.
class VqlMemPool : public ::testing::Test {
protected:
    void TearDown() override { vqlMemPoolDestroy(&mPool); }
    vqlMemPool mPool{};
};

TEST_F(VqlMemPool, ElementsAreHandedOutOnceAndDoNotOverlap)
{
    // Elements of 20 bytes, 7 to a chunk: 100 of them need 15 chunks, so the test crosses many
    // chunk borders.
    ASSERT_EQ(vqlMemPoolCreate(&mPool, 20, 7, 0), 0);
    std::vector<uint8_t *> sHeld;
    for (int i = 0; i < 100; i++) {
        sHeld.push_back((uint8_t *)allocPool(&mPool));
        // Each element is filled with its own index, which fits in a byte. If two elements
        // overlapped, a later fill would damage an earlier one, and the check below would find it.
        std::memset(sHeld.back(), i, 20);
    }
    // Free every other one, take as many again: none may be one still held.
    std::set<uint8_t *> sStillHeld;
    for (size_t i = 0; i < sHeld.size(); i++) {
        if (i % 2 == 0) {
            vqlMemPoolFree(&mPool, sHeld[i]);
        } else {
            sStillHeld.insert(sHeld[i]);
        }
    }
    for (int i = 0; i < 50; i++) {
        uint8_t *sNew = (uint8_t *)allocPool(&mPool);
        // The insertion fails if the address is already in the set, which means an element that is
        // still held was given out again.
        EXPECT_TRUE(sStillHeld.insert(sNew).second) << "element handed out twice";
        // 0xFF differs from every index below 100, so a write into a neighbour shows up.
        std::memset(sNew, 0xFF, 20);
    }
    // The odd positions were never freed, so their first fill must have survived all the frees and
    // new allocations.
    for (size_t i = 1; i < sHeld.size(); i += 2) {
        for (int j = 0; j < 20; j++) {
            ASSERT_EQ(sHeld[i][j], (uint8_t)i) << "element " << i << " overwritten";
        }
    }
    for (uint8_t *sElement : sStillHeld) {
        vqlMemPoolFree(&mPool, sElement);
    }
}

TEST_F(VqlMemPool, FullChunkGetsASecondAndOneSpareIsKept)
{
    ASSERT_EQ(vqlMemPoolCreate(&mPool, 24, 4, 0), 0);
    vqlMemSubPool *sSub = &mPool.mSubPools[0];
    std::vector<void *> sHeld;
    for (int i = 0; i < 4; i++) {
        sHeld.push_back(allocPool(&mPool));
    }
    // The fourth element fills the chunk, which moves it to the full list at once. A new chunk is
    // not opened until the next request.
    EXPECT_EQ(listLength(&sSub->mFullList), 1u);
    EXPECT_EQ(listLength(&sSub->mFreeList), 0u);
    sHeld.push_back(allocPool(&mPool));
    EXPECT_EQ(listLength(&sSub->mFullList), 1u);
    EXPECT_EQ(listLength(&sSub->mFreeList), 1u);
    // The first four elements empty the first chunk and the fifth empties the second.
    for (void *sElement : sHeld) {
        vqlMemPoolFree(&mPool, sElement);
    }
    // Both chunks are empty now: one stays as the spare, the other went back.
    EXPECT_EQ(listLength(&sSub->mFullList), 0u);
    EXPECT_EQ(listLength(&sSub->mFreeList), 1u);
    // The spare is reused: the next element is one handed out before.
    void *sAgain = allocPool(&mPool);
    EXPECT_NE(std::find(sHeld.begin(), sHeld.end(), sAgain), sHeld.end());
    vqlMemPoolFree(&mPool, sAgain);
}

TEST_F(VqlMemPool, PartlyUsedChunksServeBeforeTheSpare)
{
    ASSERT_EQ(vqlMemPoolCreate(&mPool, 8, 2, 0), 0);
    void *sA = allocPool(&mPool);
    void *sB = allocPool(&mPool);
    void *sC = allocPool(&mPool);  // second chunk
    vqlMemPoolFree(&mPool, sA);
    vqlMemPoolFree(&mPool, sB);    // first chunk empty: the spare at the back
    // The slots lie 24 bytes apart although an element has 8, so a slot takes 16 bytes more than
    // the element itself. Serving from the partly used chunk leaves the spare one empty.
    EXPECT_EQ(allocPool(&mPool), (void *)((uint8_t *)sC + 24));  // second slot of C's chunk
    vqlMemPoolFree(&mPool, sC);
    vqlMemPoolFree(&mPool, (uint8_t *)sC + 24);
}

TEST_F(VqlMemPool, SecondFreeIsIgnored)
{
    ASSERT_EQ(vqlMemPoolCreate(&mPool, 16, 8, 0), 0);
    void *sA = allocPool(&mPool);
    void *sB = allocPool(&mPool);
    void *sC = allocPool(&mPool);
    // sA is freed first, so it ends the chunk's free list; sB has sA behind it.
    vqlMemPoolFree(&mPool, sA);
    vqlMemPoolFree(&mPool, sB);
    // If the pool accepted these repeated frees, an element would be linked into the free list
    // twice and later be given to two owners.
    vqlMemPoolFree(&mPool, sB);
    vqlMemPoolFree(&mPool, sA);
    std::set<void *> sGiven;
    // Seven of the chunk's eight slots are free, as sC is still held, so eight requests use them
    // up and need one element from a second chunk.
    for (int i = 0; i < 8; i++) {
        EXPECT_TRUE(sGiven.insert(allocPool(&mPool)).second) << "element handed out twice";
    }
    EXPECT_EQ(sGiven.count(sC), 0u);
    vqlMemPoolFree(&mPool, sC);
    for (void *sElement : sGiven) {
        vqlMemPoolFree(&mPool, sElement);
    }
}

TEST_F(VqlMemPool, NullAndForeignElementsAreIgnored)
{
    ASSERT_EQ(vqlMemPoolCreate(&mPool, 16, 4, 0), 0);
    vqlMemPool sOther{};
    ASSERT_EQ(vqlMemPoolCreate(&sOther, 16, 4, 0), 0);
    void *sForeign = allocPool(&sOther);
    void *sOwn = allocPool(&mPool);
    vqlMemPoolFree(&mPool, nullptr);
    // The element belongs to sOther, so neither pool may change through this call.
    vqlMemPoolFree(&mPool, sForeign);
    // The foreign element is still handed out in its own pool.
    std::set<void *> sGiven{sForeign};
    // Three more elements complete the chunk of four. Had the stray free been accepted, sForeign
    // would come back here and the insertion would fail.
    for (int i = 0; i < 3; i++) {
        EXPECT_TRUE(sGiven.insert(allocPool(&sOther)).second);
    }
    for (void *sElement : sGiven) {
        vqlMemPoolFree(&sOther, sElement);
    }
    vqlMemPoolFree(&mPool, sOwn);
    vqlMemPoolDestroy(&sOther);
}

TEST_F(VqlMemPool, CreationArguments)
{
    EXPECT_EQ(vqlMemPoolCreate(&mPool, 16, 0, 0), EINVAL);
    // A factor of -1 asks for as many sub-pools as there are processors.
    ASSERT_EQ(vqlMemPoolCreate(&mPool, 16, 4, -1), 0);
    uint32_t sCpus = 0;
    ASSERT_EQ(vqpSysGetCPUCount(&sCpus), 0);
    EXPECT_EQ(mPool.mParallelFactor, (int32_t)sCpus);
    // The pool must be destroyed before the same structure is created again, or its first set of
    // sub-pools would be lost.
    vqlMemPoolDestroy(&mPool);
    ASSERT_EQ(vqlMemPoolCreate(&mPool, 16, 4, 3), 0);
    EXPECT_EQ(mPool.mParallelFactor, 3);
    for (int i = 0; i < 3; i++) {
        // Each sub-pool points back to its pool, so the structure must not be moved or copied to
        // another address after creation.
        EXPECT_EQ(mPool.mSubPools[i].mPool, &mPool);
        EXPECT_EQ(mPool.mSubPools[i].mLock.mValue, 1);
    }
}

TEST_F(VqlMemPool, ThreadsShareAPoolAndFreeEachOthersElements)
{
    // Chunks of 5 elements and 4 sub-pools for 8 threads make chunks fill and empty often and
    // force threads to share sub-pools.
    ASSERT_EQ(vqlMemPoolCreate(&mPool, sizeof(uint64_t) * 2, 5, 4), 0);
    constexpr int kThreads = 8;
    constexpr int kRounds = 4007;  // leaves 7 elements a thread to hand over
    std::atomic<int> sFaults{0};
    // Each thread hands half of its elements to its neighbour to free.
    std::vector<std::vector<uint64_t *>> sHandOver(kThreads);
    std::vector<std::thread> sThreads;
    for (int t = 0; t < kThreads; t++) {
        sThreads.emplace_back([&, t] {
            std::vector<uint64_t *> sMine;
            for (int r = 0; r < kRounds; r++) {
                void *sElement = nullptr;
                if (vqlMemPoolAlloc(&mPool, &sElement) != 0) {
                    sFaults++;
                    continue;
                }
                uint64_t *sWords = (uint64_t *)sElement;
                // The thread number goes in the high half and the round in the low half, with the
                // complement in the second word. If two threads ever held the same element, one of
                // these relations would break.
                sWords[0] = ((uint64_t)t << 32) | (uint64_t)r;
                sWords[1] = ~sWords[0];
                sMine.push_back(sWords);
                // Holding 16 elements at a time spans several chunks of 5. As 4007 = 250 * 16 + 7,
                // the last 7 stay in sMine.
                if (sMine.size() == 16) {
                    for (uint64_t *sHeld : sMine) {
                        if (sHeld[1] != ~sHeld[0] || (sHeld[0] >> 32) != (uint64_t)t) {
                            sFaults++;
                        }
                        vqlMemPoolFree(&mPool, sHeld);
                    }
                    sMine.clear();
                }
            }
            // The outer vector has its full size before the threads start, so each writes just its
            // own slot and needs no lock.
            sHandOver[t] = sMine;
        });
    }
    for (auto &sThread : sThreads) {
        sThread.join();
    }
    EXPECT_EQ(sFaults.load(), 0);
    // The finished threads must go: the join loop below would otherwise join them a second time,
    // which throws.
    sThreads.clear();
    for (int t = 0; t < kThreads; t++) {
        sThreads.emplace_back([&, t] {
            // Thread 0 frees what thread 1 took, and thread 7 wraps round to thread 0, so every
            // element here is freed by a different thread than the one that allocated it.
            for (uint64_t *sHeld : sHandOver[(t + 1) % kThreads]) {
                vqlMemPoolFree(&mPool, sHeld);
            }
        });
    }
    for (auto &sThread : sThreads) {
        sThread.join();
    }
    // All elements are back and all threads joined, so the lists can be read without locks. No
    // chunk may count as full, and a sub-pool keeps at most one spare.
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(listLength(&mPool.mSubPools[i].mFullList), 0u);
        EXPECT_LE(listLength(&mPool.mSubPools[i].mFreeList), 1u);
    }
}

}  // namespace
