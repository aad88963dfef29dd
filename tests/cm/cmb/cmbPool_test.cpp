// Block pools of every kind, the shared pools and the shared-memory area layout.
#include <gtest/gtest.h>

#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cm/cm_test_support.h"
#include "cm/cmb/cmb.h"
#include "cm/cmn/cmn.h"
#include "support/zeph_ipc_ledger.h"

using zeph::test::currentError;

namespace {

// --- Pools

struct PoolGuard {
    // Stays null until cmbPoolAlloc fills it in, so a test whose allocation fails leaves the
    // destructor nothing to free.
    cmbPool *mPool = nullptr;
    // Runs on early returns too: a failing ASSERT leaves the test function, and the pool is still
    // freed. EXPECT is used because a destructor has no test body to abandon.
    ~PoolGuard()
    {
        if (mPool != nullptr) {
            EXPECT_EQ(cmbPoolFree(mPool), 0);
        }
    }
};

TEST(BlockPool, LocalAndIpcBlocksCarryTheirDataRightBehindTheRecord)
{
    const struct {
        uint8_t     mImpl;
        const char *mName;
    } kKinds[] = {{CMB_POOL_IMPL_LOCAL, "LOCAL"}, {CMB_POOL_IMPL_IPC, "IPC"}};
    for (const auto &sKind : kKinds) {
        SCOPED_TRACE(sKind.mName);
        PoolGuard sGuard;
        ASSERT_EQ(cmbPoolAlloc(&sGuard.mPool, sKind.mImpl, CMB_BLOCK_DEFAULT_SIZE), 0) << currentError();
        EXPECT_STREQ(sGuard.mPool->mOp->mName, sKind.mName);
        EXPECT_EQ(sGuard.mPool->mBlockSize, CMB_BLOCK_DEFAULT_SIZE);

        cmbBlock *sBlock = nullptr;
        ASSERT_EQ(sGuard.mPool->mOp->mAllocBlock(sGuard.mPool, &sBlock), 0);
        ASSERT_NE(sBlock, nullptr);
        EXPECT_EQ(sBlock->mBlockSize, CMB_BLOCK_DEFAULT_SIZE);
        EXPECT_EQ(sBlock->mDataSize, 0);
        EXPECT_EQ(sBlock->mCursor, 0);
        // The record and its bytes are one piece of memory, so the data pointer must equal the
        // record's address plus sizeof(cmbBlock).
        EXPECT_EQ(sBlock->mData, reinterpret_cast<uint8_t *>(sBlock) + sizeof(cmbBlock));
        // A fresh block is linked into no list, and its node points back at the block, so code
        // that walks a list of nodes can get from a node to its block.
        EXPECT_TRUE(cmtListIsEmpty(&sBlock->mListNode));
        EXPECT_EQ(sBlock->mListNode.mData, sBlock);
        // The whole data area belongs to the block (the address sanitizer checks the ends).
        memset(sBlock->mData, 0x5A, sBlock->mBlockSize);
        EXPECT_EQ(sGuard.mPool->mOp->mFreeBlock(sGuard.mPool, sBlock), 0);
    }
}

// Chunks hold four blocks: twelve blocks fill three chunks; none may overlap another, each
// keeps its own bytes, and freed blocks are handed out again before new memory is used.
TEST(BlockPool, BlocksAcrossChunksStayApartAndAreReused)
{
    const uint16_t kBlockSize = 100;
    PoolGuard      sGuard;
    ASSERT_EQ(cmbPoolAlloc(&sGuard.mPool, CMB_POOL_IMPL_LOCAL, kBlockSize), 0) << currentError();
    cmbPool *sPool = sGuard.mPool;

    std::vector<cmbBlock *> sBlocks;
    for (int i = 0; i < 12; i++) {
        cmbBlock *sBlock = nullptr;
        ASSERT_EQ(sPool->mOp->mAllocBlock(sPool, &sBlock), 0);
        // Each block is filled with its own index, 0 to 11. A later write that strayed into a
        // neighbour would change that neighbour's count of matching bytes below.
        memset(sBlock->mData, i, kBlockSize);
        sBlock->mDataSize = kBlockSize;
        sBlocks.push_back(sBlock);
    }
    std::vector<std::pair<uintptr_t, uintptr_t>> sRanges;
    for (cmbBlock *sBlock : sBlocks) {
        // The range runs from the start of the record to the end of the data, so an overlap of one
        // block's data with another's record is caught as well.
        sRanges.push_back({(uintptr_t)sBlock, (uintptr_t)(sBlock->mData + kBlockSize)});
    }
    // After sorting by start address, comparing neighbours is enough to find an overlap. The
    // comparison is "less or equal", so blocks may touch or have padding between them.
    std::sort(sRanges.begin(), sRanges.end());
    for (size_t i = 1; i < sRanges.size(); i++) {
        EXPECT_LE(sRanges[i - 1].second, sRanges[i].first) << "blocks " << i - 1 << " and " << i << " overlap";
    }
    for (int i = 0; i < 12; i++) {
        EXPECT_EQ(std::count(sBlocks[i]->mData, sBlocks[i]->mData + kBlockSize, (uint8_t)i), kBlockSize);
    }

    // Give back the blocks of the middle chunk and one of the first.
    std::set<cmbBlock *> sFreed = {sBlocks[1], sBlocks[4], sBlocks[5], sBlocks[6], sBlocks[7]};
    for (cmbBlock *sBlock : sFreed) {
        EXPECT_EQ(sPool->mOp->mFreeBlock(sPool, sBlock), 0);
    }
    // A set ignores the order in which the blocks come back. It also exposes a block handed out
    // twice: the five allocations would then leave fewer than five members, and the comparison
    // with sFreed would fail.
    std::set<cmbBlock *> sAgain;
    for (size_t i = 0; i < sFreed.size(); i++) {
        cmbBlock *sBlock = nullptr;
        ASSERT_EQ(sPool->mOp->mAllocBlock(sPool, &sBlock), 0);
        EXPECT_EQ(sBlock->mDataSize, 0) << "a reused block starts empty";
        EXPECT_EQ(sBlock->mCursor, 0);
        sAgain.insert(sBlock);
    }
    EXPECT_EQ(sAgain, sFreed);
    // The five reused blocks are the same pointers as before, so going through the original twelve
    // frees each block exactly once.
    for (cmbBlock *sBlock : sBlocks) {
        EXPECT_EQ(sPool->mOp->mFreeBlock(sPool, sBlock), 0);
    }
}

// A block freed while it still sits in a send queue leaves the queue intact.
TEST(BlockPool, FreeingAQueuedBlockUnlinksIt)
{
    PoolGuard sGuard;
    ASSERT_EQ(cmbPoolAlloc(&sGuard.mPool, CMB_POOL_IMPL_IPC, 64), 0) << currentError();
    cmbPool    *sPool = sGuard.mPool;
    vqlListNode sQueue;
    // The queue head is a bare node without data. The list is circular: the head's mNext is the
    // first block and its mPrev the last.
    cmtListInitNode(&sQueue, nullptr);
    cmbBlock *sBlocks[3];
    for (cmbBlock *&sBlock : sBlocks) {
        ASSERT_EQ(sPool->mOp->mAllocBlock(sPool, &sBlock), 0);
        cmtListAddLast(&sQueue, &sBlock->mListNode);
    }
    // The middle block is freed without being removed from the queue first, so mFreeBlock has to
    // unlink it. The four checks below follow the ring both ways: head, block 0, block 2, head.
    EXPECT_EQ(sPool->mOp->mFreeBlock(sPool, sBlocks[1]), 0);
    EXPECT_EQ(sQueue.mNext, &sBlocks[0]->mListNode);
    EXPECT_EQ(sBlocks[0]->mListNode.mNext, &sBlocks[2]->mListNode);
    EXPECT_EQ(sBlocks[2]->mListNode.mPrev, &sBlocks[0]->mListNode);
    EXPECT_EQ(sQueue.mPrev, &sBlocks[2]->mListNode);
    EXPECT_EQ(sPool->mOp->mFreeBlock(sPool, sBlocks[0]), 0);
    EXPECT_EQ(sPool->mOp->mFreeBlock(sPool, sBlocks[2]), 0);
    EXPECT_TRUE(cmtListIsEmpty(&sQueue));
}

TEST(BlockPool, IpcdaPoolHandsOutNoBlock)
{
    PoolGuard sGuard;
    ASSERT_EQ(cmbPoolAlloc(&sGuard.mPool, CMB_POOL_IMPL_IPCDA, CMB_BLOCK_DEFAULT_SIZE), 0) << currentError();
    EXPECT_STREQ(sGuard.mPool->mOp->mName, "IPCDA");
    // The pointer starts out non-null, so the null seen after the call must have been written by
    // mAllocBlock and is not left over from initialization.
    cmbBlock  sSentinel{};
    cmbBlock *sBlock = &sSentinel;
    EXPECT_EQ(sGuard.mPool->mOp->mAllocBlock(sGuard.mPool, &sBlock), 0);
    EXPECT_EQ(sBlock, nullptr);
    // The sentinel lives on the stack and came from no pool. Freeing it must still report success,
    // as this kind has no blocks to take back.
    EXPECT_EQ(sGuard.mPool->mOp->mFreeBlock(sGuard.mPool, &sSentinel), 0);
}

// Threads take and return blocks of one pool at once; no block is handed to two owners.
TEST(BlockPool, ThreadsNeverShareABlock)
{
    PoolGuard sGuard;
    ASSERT_EQ(cmbPoolAlloc(&sGuard.mPool, CMB_POOL_IMPL_LOCAL, 256), 0) << currentError();
    cmbPool         *sPool = sGuard.mPool;
    // The workers just count problems; the main thread checks the totals after the joins, when no
    // worker can still change them.
    std::atomic<int> sClashes{0};
    std::atomic<int> sFailures{0};
    auto sWork = [&](uint8_t aMark) {
        for (int sRound = 0; sRound < 2000; sRound++) {
            // Three blocks are held at a time, so the four threads can have up to twelve blocks
            // out at once while others are being returned.
            cmbBlock *sHeld[3];
            for (cmbBlock *&sBlock : sHeld) {
                if (sPool->mOp->mAllocBlock(sPool, &sBlock) != 0) {
                    sFailures++;
                    return;
                }
                memset(sBlock->mData, aMark, 256);
            }
            for (cmbBlock *sBlock : sHeld) {
                // If another thread had been given the same block, its memset would have left a
                // different mark, and fewer than 256 bytes would match this thread's.
                if (std::count(sBlock->mData, sBlock->mData + 256, aMark) != 256) {
                    sClashes++;
                }
                sPool->mOp->mFreeBlock(sPool, sBlock);
            }
        }
    };
    std::vector<std::thread> sThreads;
    // The marks 1 to 4 differ between threads, which is what makes a foreign write recognizable.
    for (uint8_t i = 1; i <= 4; i++) {
        sThreads.emplace_back(sWork, i);
    }
    for (std::thread &sThread : sThreads) {
        sThread.join();
    }
    EXPECT_EQ(sFailures.load(), 0);
    EXPECT_EQ(sClashes.load(), 0);
}

TEST(SharedPool, SlotsHoldWhatWasSetAndAnEmptySlotIsAnError)
{
    cmbPool *sSaved[CMB_POOL_IMPL_MAX];
    // The slots are process-wide, so their contents are kept and put back at the end; otherwise
    // later tests would find this test's pool in them.
    std::copy(std::begin(gCmbPoolSharedPoolClient), std::end(gCmbPoolSharedPoolClient), sSaved);

    PoolGuard sGuard;
    ASSERT_EQ(cmbPoolAlloc(&sGuard.mPool, CMB_POOL_IMPL_LOCAL, CMB_BLOCK_DEFAULT_SIZE), 0) << currentError();
    EXPECT_EQ(cmbPoolSetSharedPool(sGuard.mPool, CMB_POOL_IMPL_LOCAL), 0);
    cmbPool *sFound = nullptr;
    EXPECT_EQ(cmbPoolGetSharedPool(&sFound, CMB_POOL_IMPL_LOCAL), 0);
    EXPECT_EQ(sFound, sGuard.mPool);

    // Nothing ever fills the IPCDA slot.
    sFound = sGuard.mPool;
    EXPECT_EQ(cmbPoolGetSharedPool(&sFound, CMB_POOL_IMPL_IPCDA), -1);
    // The literal code is compared instead of the constant, so renumbering the error would fail
    // here.
    EXPECT_EQ(vqiGetErrorCode(), 0x7103602Eu) << currentError();
    EXPECT_STREQ(vqiGetErrorMgr()->mErrorMessage, "Shared pool does not exist");
    EXPECT_EQ(sFound, nullptr);

    // This runs before sGuard's destructor, so the slots no longer hold this test's pool when it
    // is freed.
    std::copy(std::begin(sSaved), std::end(sSaved), gCmbPoolSharedPoolClient);
}

// After the layer's stop has freed the shared pools, asking for one fails cleanly
// instead of handing out freed memory.
TEST(SharedPool, AFreedSharedPoolIsNoLongerHandedOut)
{
    cmbPool *sSaved[CMB_POOL_IMPL_MAX];
    std::copy(std::begin(gCmbPoolSharedPoolClient), std::end(gCmbPoolSharedPoolClient), sSaved);

    cmbPool *sPool = nullptr;
    ASSERT_EQ(cmbPoolAlloc(&sPool, CMB_POOL_IMPL_IPC, CMB_BLOCK_DEFAULT_SIZE), 0) << currentError();
    EXPECT_EQ(cmbPoolSetSharedPool(sPool, CMB_POOL_IMPL_IPC), 0);
    // The pool is freed while its slot still refers to it. The free has to empty that slot, or the
    // lookup below would return a dangling pointer.
    EXPECT_EQ(cmbPoolFree(sPool), 0);
    cmbPool *sFound = nullptr;
    EXPECT_EQ(cmbPoolGetSharedPool(&sFound, CMB_POOL_IMPL_IPC), -1);
    EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_SHARED_POOL_NOT_EXIST) << currentError();
    EXPECT_EQ(sFound, nullptr);

    std::copy(std::begin(sSaved), std::end(sSaved), gCmbPoolSharedPoolClient);
}

TEST(SharedPoolDeathTest, BadImplementationIsABrokenInvariant)
{
    // Each EXPECT_DEATH statement runs in a child process, so the abort does not touch this one
    // and sPool stays null. The text is matched against the child's error output: for
    // cmbPoolAlloc, NONE gets as far as the check of the mapping, while MAX is stopped by the
    // range check.
    cmbPool *sPool = nullptr;
    EXPECT_DEATH(cmbPoolAlloc(&sPool, CMB_POOL_IMPL_NONE, 64), "sAllocInfo->mMap != NULL");
    EXPECT_DEATH(cmbPoolAlloc(&sPool, CMB_POOL_IMPL_MAX, 64), "aImpl < CMB_POOL_IMPL_MAX");
    EXPECT_DEATH(cmbPoolSetSharedPool(sPool, CMB_POOL_IMPL_NONE), "aImpl > CMB_POOL_IMPL_NONE");
    EXPECT_DEATH(cmbPoolGetSharedPool(&sPool, CMB_POOL_IMPL_MAX), "aImpl < CMB_POOL_IMPL_MAX");
}

// --- Shared-memory area layout

TEST(ShmLayout, ChannelRecordsThenTwoBuffersPerChannel)
{
    // Sixteen bytes are enough as a base although the largest case describes an area of 65,552,000
    // bytes: the test compares addresses and does not read or write through them.
    alignas(16) static uint8_t sBase[16];
    void *sArea = sBase;
    const struct {
        uint32_t mChannels;
        uint32_t mChannel;
    } kCases[] = {{1, 0}, {4, 0}, {4, 2}, {4, 3}, {1000, 999}};
    for (const auto &sCase : kCases) {
        SCOPED_TRACE("n " + std::to_string(sCase.mChannels) + " c " + std::to_string(sCase.mChannel));
        const uint64_t n = sCase.mChannels;
        const uint64_t c = sCase.mChannel;
        // A channel takes a 16-byte record and two 32768-byte buffers. With 4 channels the area is
        // 64 + 262144 = 262208 bytes; channel 2 has its server buffer at 64 + 131072 = 131136 and
        // its client buffer at 163904.
        EXPECT_EQ(cmbShmGetFullSize(sCase.mChannels), 16 * n + 65536 * n);
        EXPECT_EQ(cmbShmIPCDAGetSize(sCase.mChannels), 16 * n + 65536 * n);

        uint8_t *sServer = cmbShmGetDefaultServerBuffer(sArea, sCase.mChannels, sCase.mChannel);
        uint8_t *sClient = cmbShmGetDefaultClientBuffer(sArea, sCase.mChannels, sCase.mChannel);
        EXPECT_EQ((uint64_t)(sServer - sBase), 16 * n + 65536 * c);
        EXPECT_EQ(sClient - sServer, 32768);
        // Buffers are numbered across all channels, server first: channel 2 owns buffers 4 and 5.
        EXPECT_EQ(sServer, cmnShmGetBuffer(sArea, sCase.mChannels, 2 * sCase.mChannel));
        EXPECT_EQ(sClient, cmnShmGetBuffer(sArea, sCase.mChannels, 2 * sCase.mChannel + 1));
        // The last channel's client buffer ends exactly at the end of the area.
        if (c == n - 1) {
            EXPECT_EQ((uint64_t)(sClient + 32768 - sBase), cmbShmGetFullSize(sCase.mChannels));
        }

        // The IPCDA accessors must give the same addresses as the plain ones, since both describe
        // one layout.
        EXPECT_EQ(cmbShmIPCDAGetDefaultServerBuffer(sArea, sCase.mChannels, sCase.mChannel), sServer);
        EXPECT_EQ(cmbShmIPCDAGetDefaultClientBuffer(sArea, sCase.mChannels, sCase.mChannel), sClient);
        EXPECT_EQ(cmnShmIPCDAGetBuffer(sArea, sCase.mChannels, 2 * sCase.mChannel + 1), sClient);
        EXPECT_EQ((uint8_t *)cmbShmGetChannelInfo(sArea, sCase.mChannel), sBase + 16 * c);
        EXPECT_EQ(cmbShmIPCDAGetChannelInfo(sArea, sCase.mChannel), cmbShmGetChannelInfo(sArea, sCase.mChannel));
    }
}

TEST(ShmLayout, DataAreaFollowsTheConfiguredSize)
{
    // The size is a process-wide setting. The checks below are EXPECTs, which do not leave the
    // function, so the line restoring it is reached even when one fails.
    uint32_t sSaved = gIPCDASimpleQueryDataBlockSize;
    // This expects the setting to be still at 32768 when the test starts. It counts units of 1024
    // bytes per channel, so 3 channels need 100,663,296 bytes.
    EXPECT_EQ(cmbShmIPCDAGetDataBlockSize(3), 3ull * 32768 * 1024);
    gIPCDASimpleQueryDataBlockSize = 64;
    EXPECT_EQ(cmbShmIPCDAGetDataBlockSize(5), 5ull * 64 * 1024);
    EXPECT_EQ(cmbShmIPCDAGetDataBlockSize(0), 0u);
    gIPCDASimpleQueryDataBlockSize = sSaved;
}

// --- Attachments of real System V segments

// Keys of this process's test segments, removed again when the test ends.
class ShmAttach : public ::testing::Test {
protected:
    // The low 16 bits of the process id are placed above a 4-bit index, so test processes running
    // side by side get different keys. Process id 0x1234 with index 1 gives 0x5E012341. The index
    // must stay within 0 to 15, or it would spill into the process id bits.
    int32_t key(int32_t aIndex) const { return (int32_t)(0x5E000000 | ((getpid() & 0xFFFF) << 4) | aIndex); }
    int32_t create(int32_t aIndex, uint64_t aSize)
    {
        // A segment left under this key by an earlier run, or by an earlier call in the same test,
        // is removed first. The result is ignored because usually there is none.
        int32_t sKey = key(aIndex);
        (void)vqpShmDestroy(sKey);
        EXPECT_EQ(vqpShmCreate(sKey, aSize, 0600), 0);
        // With size 0 and no flags, shmget looks up the existing segment and creates nothing; the
        // ledger gets the id that belongs to the key.
        zeph::test::ipcLedgerNoteSegment(sKey, shmget(sKey, 0, 0));
        mKeys.push_back(sKey);
        return sKey;
    }
    void TearDown() override
    {
        // A key created twice is listed twice. The second removal then finds nothing, which is why
        // the result is ignored.
        for (int32_t sKey : mKeys) {
            (void)vqpShmDestroy(sKey);
        }
    }
    // The kernel's count of the segment's attachments (-1 once it is gone).
    static int attachments(const cmbShmArea *aArea)
    {
        struct shmid_ds sStat;
        // Asking by id still works for a segment that was removed while attached, which its key no
        // longer finds.
        return shmctl(aArea->mShm.mShmId, IPC_STAT, &sStat) == 0 ? (int)sStat.shm_nattch : -1;
    }
    static int attachments(int32_t aKey)
    {
        struct shmid_ds sStat;
        // Looking up by key finds the segment that currently holds it, which need not be the one
        // an older attachment refers to.
        int             sId = shmget(aKey, 0, 0);
        return sId >= 0 && shmctl(sId, IPC_STAT, &sStat) == 0 ? (int)sStat.shm_nattch : -1;
    }
    std::vector<int32_t> mKeys;
};

// Links of one segment share one attachment; another segment gets its own, and so does
// the segment a server makes again under the same key while the old one is still held;
// each attachment goes with its last link.
TEST_F(ShmAttach, OneAttachmentPerSegmentKeptUntilItsLastLink)
{
    const int32_t sKey = create(1, cmbShmGetFullSize(2));
    cmbShmArea   *sFirst = nullptr, *sSecond = nullptr, *sOther = nullptr, *sRemade = nullptr;
    ASSERT_EQ(cmbShmAttach(sKey, &sFirst), 0);
    ASSERT_EQ(cmbShmAttach(sKey, &sSecond), 0);
    // Both links get the same record: its own count goes to 2 while the kernel still sees one
    // attachment.
    EXPECT_EQ(sSecond, sFirst);
    EXPECT_EQ(sFirst->mLinkCount, 2u);
    EXPECT_EQ(sFirst->mKey, sKey);
    EXPECT_EQ(attachments(sFirst), 1);
    // The channel buffers lie inside the segment (the sanitizer would not see shared memory).
    memset(cmbShmGetDefaultClientBuffer(sFirst->mShm.mAddress, 2, 1), 0x11, 32768);

    ASSERT_EQ(cmbShmAttach(create(2, 4096), &sOther), 0);
    EXPECT_NE(sOther, sFirst);
    EXPECT_NE(sOther->mShm.mAddress, sFirst->mShm.mAddress);

    // The server removes the segment and makes a new one under the same key.
    ASSERT_EQ(vqpShmDestroy(sKey), 0);
    // The new segment is sized for one channel, 65552 bytes against the old 131104, so mSegSize
    // below tells which of the two was attached.
    create(1, cmbShmGetFullSize(1));
    // The old attachment is still held under the same key, so matching on the key alone would
    // return the old area. The segment id has to take part in the match.
    ASSERT_EQ(cmbShmAttach(sKey, &sRemade), 0);
    EXPECT_NE(sRemade, sFirst);
    EXPECT_NE(sRemade->mShm.mShmId, sFirst->mShm.mShmId);
    EXPECT_EQ(sRemade->mShm.mSegSize, cmbShmGetFullSize(1));
    EXPECT_EQ(*cmbShmGetDefaultClientBuffer(sFirst->mShm.mAddress, 2, 1), 0x11) << "the old one is still held";

    EXPECT_EQ(cmbShmDetach(&sSecond), 0);
    EXPECT_EQ(sSecond, nullptr);
    EXPECT_EQ(sFirst->mLinkCount, 1u);
    EXPECT_EQ(*cmbShmGetDefaultClientBuffer(sFirst->mShm.mAddress, 2, 1), 0x11);
    // The id is copied out because the detach sets sFirst to null, and the check afterwards still
    // needs it.
    const int32_t sFirstId = sFirst->mShm.mShmId;
    EXPECT_EQ(cmbShmDetach(&sFirst), 0);
    struct shmid_ds sStat;
    EXPECT_EQ(shmctl(sFirstId, IPC_STAT, &sStat), -1) << "the removed segment went with its last attachment";
    EXPECT_EQ(cmbShmDetach(&sOther), 0);
    // Unlike the first segment, this one was not removed, so it outlives its last detach with a
    // count of 0 instead of vanishing.
    EXPECT_EQ(attachments(key(2)), 0);
    EXPECT_EQ(cmbShmDetach(&sRemade), 0);
    EXPECT_EQ(attachments(sKey), 0);
    // The previous detach already set sRemade to null, and detaching a null link succeeds.
    EXPECT_EQ(cmbShmDetach(&sRemade), 0) << "nothing held: nothing to do";

    // A key without a segment fails without an error of this layer.
    vqiClearError();
    cmbShmArea *sNone = nullptr;
    // No test creates index 9. The error was cleared just before, so the code checked below can
    // come only from this call.
    EXPECT_EQ(cmbShmAttach(key(9), &sNone), -1);
    EXPECT_EQ(sNone, nullptr);
    EXPECT_EQ(vqiGetErrorCode(), VQI_E_NO_ERROR);
}

TEST_F(ShmAttach, IpcdaAttachTakesBothAreasOrNeither)
{
    const int32_t sKey = create(2, cmbShmIPCDAGetSize(1));
    cmbShmArea   *sArea = nullptr, *sData = nullptr;

    EXPECT_EQ(cmbShmIPCDAAttach(sKey, key(3), &sArea, &sData), -1);  // no data segment
    EXPECT_EQ(vqiGetErrorCode(), 0x70076034u) << currentError();
    EXPECT_STREQ(vqiGetErrorMgr()->mErrorMessage, "Unable to attach the shared memory");
    EXPECT_EQ(sArea, nullptr);
    EXPECT_EQ(sData, nullptr);
    // The failed call must leave no attachment of the channel area behind, even though that
    // segment exists and could be attached.
    EXPECT_EQ(attachments(sKey), 0);

    // Another link's attachment of the channel area stays when this link's fails.
    cmbShmArea *sHeld = nullptr;
    // With a link already held, the failing call below has to give back just its own link: the
    // count must end at 1, not 0.
    ASSERT_EQ(cmbShmAttach(sKey, &sHeld), 0);
    EXPECT_EQ(cmbShmIPCDAAttach(sKey, key(3), &sArea, &sData), -1);
    EXPECT_EQ(sHeld->mLinkCount, 1u);
    EXPECT_EQ(attachments(sKey), 1);

    create(3, 4096);
    ASSERT_EQ(cmbShmIPCDAAttach(sKey, key(3), &sArea, &sData), 0) << currentError();
    EXPECT_EQ(sArea, sHeld);
    EXPECT_EQ(sArea->mLinkCount, 2u);
    EXPECT_EQ(sData->mShm.mSegSize, 4096u);
    // This drops one of the two links to the channel area and the sole link to the data area, so
    // the data segment goes to 0 attachments while sHeld keeps the channel segment attached.
    EXPECT_EQ(cmbShmIPCDADetach(&sArea, &sData), 0);
    EXPECT_EQ(sArea, nullptr);
    EXPECT_EQ(sData, nullptr);
    EXPECT_EQ(attachments(key(3)), 0);
    EXPECT_EQ(attachments(sKey), 1);
    EXPECT_EQ(cmbShmDetach(&sHeld), 0);
    EXPECT_EQ(attachments(sKey), 0);
    // Both pointers are null since the detach above, and a repeated detach is accepted.
    EXPECT_EQ(cmbShmIPCDADetach(&sArea, &sData), 0);
}

TEST(ShmStatic, MutexesAreCreatedOnceAndDestroyedOnce)
{
    ASSERT_EQ(cmbShmInitializeStatic(), 0);
    // The second call must leave the existing mutex alone. Calls are not counted, so the one
    // finalize below undoes both.
    ASSERT_EQ(cmbShmInitializeStatic(), 0);
    EXPECT_EQ(gIpcMutexInit, VQP_TRUE);
    // Locking and unlocking shows that the mutex is still usable after the repeated
    // initialization.
    EXPECT_EQ(vqpThrMutexLock(&gIpcMutex), 0);
    EXPECT_EQ(vqpThrMutexUnlock(&gIpcMutex), 0);
    EXPECT_EQ(cmbShmFinalizeStatic(), 0);
    EXPECT_EQ(gIpcMutexInit, VQP_FALSE);
    // The flag is already false, so this call must succeed without destroying the mutex a second
    // time.
    EXPECT_EQ(cmbShmFinalizeStatic(), 0);

    // The IPCDA side has a flag of its own, set and cleared independently of gIpcMutexInit.
    ASSERT_EQ(cmbShmIPCDAInitializeStatic(), 0);
    EXPECT_EQ(gIPCDAMutexInit, VQP_TRUE);
    EXPECT_EQ(cmbShmIPCDAFinalizeStatic(), 0);
    EXPECT_EQ(gIPCDAMutexInit, VQP_FALSE);
}

} // namespace
