// Hash table and hash functions.

#include "core/vql/vql.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Buckets chosen by the key itself, so a test can place entries where it wants them.
uint32_t identityHash(const void *aKey, uint32_t)
{
    // The key is copied out byte by byte, so its address needs no alignment. The length argument
    // is ignored, which means at least four readable bytes must stand behind aKey.
    uint32_t sKey;
    std::memcpy(&sKey, aKey, sizeof(sKey));
    return sKey;
}

// Turns a number into a pointer that serves purely as a label. It is compared or converted back to
// a number, as walk() does, and never dereferenced, so the entries need no storage of their own.
void *valueOf(uintptr_t aValue)
{
    return (void *)aValue;
}

// Holds one table per test. A test calls create() before it touches mHash; one that works on its
// own local table leaves mCreated false, and TearDown() then has nothing to destroy.
class VqlHash : public ::testing::Test {
protected:
    // Destroying must succeed whatever the test left behind: AddFindRemove, for one, ends with 200
    // entries still in the table.
    void TearDown() override
    {
        if (mCreated) {
            EXPECT_EQ(vqlHashDestroy(&mHash), 0);
        }
    }
    void create(uint32_t aBuckets, uint32_t aKeyLength, vqlHashHashFunc aHash,
                vqlHashCompFunc aComp, uint8_t aLock = 0)
    {
        // A failed ASSERT leaves just this helper, not the calling test. mCreated is then still
        // false, so TearDown() does not destroy a table that was never built.
        ASSERT_EQ(vqlHashCreate(&mHash, aBuckets, aKeyLength, aHash, aComp, aLock), 0);
        mCreated = true;
    }
    // Collects the values in traversal order until the cursor returns a nonzero code. A nonzero
    // aRemove also takes each entry out of the table as it is visited. With five entries,
    // vqlHashTraverseNext runs seven times: five successes, the end, and the repeated call after
    // it.
    std::vector<uintptr_t> walk(uint8_t aRemove)
    {
        std::vector<uintptr_t> sValues;
        vqlHashTraverse sCursor;
        EXPECT_EQ(vqlHashTraverseOpen(&sCursor, &mHash, aRemove), 0);
        void *sValue = nullptr;
        vqp_rc_t sRc;
        while ((sRc = vqlHashTraverseNext(&sCursor, &sValue)) == 0) {
            sValues.push_back((uintptr_t)sValue);
        }
        EXPECT_EQ(sRc, VQP_RC_END_OF_FILE);
        // The end has to be a stable state: asking again gives the same code, not a restart or a
        // different error.
        EXPECT_EQ(vqlHashTraverseNext(&sCursor, &sValue), VQP_RC_END_OF_FILE);
        EXPECT_EQ(vqlHashTraverseClose(&sCursor), 0);
        return sValues;
    }
    vqlHash mHash{};
    bool mCreated = false;
};

TEST_F(VqlHash, RefusesBadShapes)
{
    struct Case {
        uint32_t mBuckets;
        uint32_t mKeyLength;
        vqp_rc_t mRc;
    } const kCases[] = {
        {0, 8, EINVAL},           // every operation would divide by it
        {10, 0, EINVAL},
        {10, 2147483648u, EINVAL},
        {1, 1, 0},
    };
    for (const Case &sCase : kCases) {
        // Each case builds a local table, so a refused creation never reaches the fixture's
        // TearDown().
        vqlHash sHash{};
        vqp_rc_t sRc = vqlHashCreate(&sHash, sCase.mBuckets, sCase.mKeyLength, vqlHashHashInt64,
                                     vqlHashCompInt64, 0);
        EXPECT_EQ(sRc, sCase.mRc) << sCase.mBuckets << " buckets, key " << sCase.mKeyLength;
        // Just the one accepted shape, a single bucket with a one-byte key, has something to
        // release.
        if (sRc == 0) {
            vqlHashDestroy(&sHash);
        }
    }
}

TEST_F(VqlHash, AddFindRemove)
{
    // With 200 keys in 31 buckets, at least one bucket holds seven or more entries, so lookups
    // have to follow chains and not just pick a bucket.
    create(31, 8, vqlHashHashInt64, vqlHashCompInt64);
    for (int64_t sKey = -50; sKey < 150; sKey++) {
        // The values run from 950 to 1149, so none is null and none equals the 1 and 2 used
        // further down as markers.
        ASSERT_EQ(vqlHashAdd(&mHash, &sKey, valueOf((uintptr_t)(sKey + 1000))), 0);
    }
    EXPECT_EQ(vqlHashGetTotalRecordCount(&mHash), 200);

    int64_t sKey = 7;
    void *sValue = nullptr;
    // A duplicate key is refused, not overwritten, and the count must not move either.
    EXPECT_EQ(vqlHashAdd(&mHash, &sKey, valueOf(1)), EEXIST);
    EXPECT_EQ(vqlHashGetTotalRecordCount(&mHash), 200);
    ASSERT_EQ(vqlHashFind(&mHash, &sKey, &sValue), 0);
    EXPECT_EQ(sValue, valueOf(1007)) << "a second add must keep the first value";

    // Remove hands the stored value back through the last argument, which gives the caller the
    // chance to release whatever it refers to.
    ASSERT_EQ(vqlHashRemove(&mHash, &sKey, &sValue), 0);
    EXPECT_EQ(sValue, valueOf(1007));
    EXPECT_EQ(vqlHashFind(&mHash, &sKey, &sValue), ENOENT);
    EXPECT_EQ(vqlHashRemove(&mHash, &sKey, &sValue), ENOENT);
    EXPECT_EQ(vqlHashGetTotalRecordCount(&mHash), 199);
    // Replacing a value is remove and add.
    ASSERT_EQ(vqlHashAdd(&mHash, &sKey, valueOf(2)), 0);
    ASSERT_EQ(vqlHashFind(&mHash, &sKey, &sValue), 0);
    EXPECT_EQ(sValue, valueOf(2));

    // A full pass shows that removing and adding key 7 disturbed none of its neighbours in the
    // chains.
    for (int64_t sOther = -50; sOther < 150; sOther++) {
        ASSERT_EQ(vqlHashFind(&mHash, &sOther, &sValue), 0) << sOther;
        EXPECT_EQ(sValue, valueOf(sOther == 7 ? 2 : (uintptr_t)(sOther + 1000)));
    }
    // The loop above stopped at 149, so 150 is the first key past the stored range.
    int64_t sAbsent = 150;
    EXPECT_EQ(vqlHashFind(&mHash, &sAbsent, &sValue), ENOENT);
}

TEST_F(VqlHash, SwappedHalvesCollideAndAreToldApart)
{
    create(1000, 8, vqlHashHashInt64, vqlHashCompInt64);
    int64_t sFirst = 0x0000000100000002;
    int64_t sSecond = 0x0000000200000001;
    // This is the premise of the test. Equal hashes put both keys in the same bucket whatever the
    // bucket count is, so from here on the comparison function alone can tell them apart.
    ASSERT_EQ(vqlHashHashInt64(&sFirst, 8), vqlHashHashInt64(&sSecond, 8));
    ASSERT_EQ(vqlHashAdd(&mHash, &sFirst, valueOf(1)), 0);
    ASSERT_EQ(vqlHashAdd(&mHash, &sSecond, valueOf(2)), 0);
    void *sValue = nullptr;
    ASSERT_EQ(vqlHashFind(&mHash, &sSecond, &sValue), 0);
    EXPECT_EQ(sValue, valueOf(2));
    // Taking out the entry added first must leave the second one reachable in the shared bucket.
    ASSERT_EQ(vqlHashRemove(&mHash, &sFirst, &sValue), 0);
    EXPECT_EQ(sValue, valueOf(1));
    ASSERT_EQ(vqlHashFind(&mHash, &sSecond, &sValue), 0);
    EXPECT_EQ(sValue, valueOf(2));
    EXPECT_EQ(vqlHashFind(&mHash, &sFirst, &sValue), ENOENT);
}

TEST_F(VqlHash, TraversalGoesBucketByBucketInInsertionOrder)
{
    create(4, 4, identityHash, vqlHashCompInt32);
    // Keys 6, 2, 10 share bucket 2; 3 is alone in bucket 3; 4 in bucket 0.
    for (uint32_t sKey : {6u, 3u, 2u, 10u, 4u}) {
        ASSERT_EQ(vqlHashAdd(&mHash, &sKey, valueOf(sKey)), 0);
    }
    // Bucket 0 gives 4, bucket 1 is empty and skipped, bucket 2 gives 6, 2, 10 as they were added,
    // and bucket 3 gives 3.
    EXPECT_EQ(walk(0), (std::vector<uintptr_t>{4, 6, 2, 10, 3}));
    EXPECT_EQ(vqlHashGetTotalRecordCount(&mHash), 5);

    // Removing the middle of a chain keeps the others reachable.
    uint32_t sKey = 2;
    void *sValue = nullptr;
    ASSERT_EQ(vqlHashRemove(&mHash, &sKey, &sValue), 0);
    EXPECT_EQ(walk(0), (std::vector<uintptr_t>{4, 6, 10, 3}));

    // The removing walk must visit in the same order as the plain one, although it unlinks entries
    // while the cursor moves on.
    EXPECT_EQ(walk(1), (std::vector<uintptr_t>{4, 6, 10, 3}));
    EXPECT_EQ(vqlHashGetTotalRecordCount(&mHash), 0);
    // The counts kept in the buckets have to fall to zero along with the total.
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(mHash.mBuckets[i].mCount, 0);
    }
    EXPECT_TRUE(walk(0).empty());
    // The emptied table takes entries again.
    ASSERT_EQ(vqlHashAdd(&mHash, &sKey, valueOf(9)), 0);
    EXPECT_EQ(walk(0), (std::vector<uintptr_t>{9}));
}

TEST_F(VqlHash, RemovingWalkOverManyEntriesReturnsEachOnce)
{
    create(19, 8, vqlHashHashInt64, vqlHashCompInt64);
    for (int64_t sKey = 0; sKey < 1000; sKey++) {
        // Adding 1 keeps the value for key 0 from being a null pointer.
        ASSERT_EQ(vqlHashAdd(&mHash, &sKey, valueOf((uintptr_t)sKey + 1)), 0);
    }
    std::vector<uintptr_t> sValues = walk(1);
    // The set drops repeats. If both sizes are 1000, no entry came back twice, and the zero count
    // below shows that none stayed behind.
    std::set<uintptr_t> sUnique(sValues.begin(), sValues.end());
    EXPECT_EQ(sValues.size(), 1000u);
    EXPECT_EQ(sUnique.size(), 1000u);
    EXPECT_EQ(vqlHashGetTotalRecordCount(&mHash), 0);
}

TEST_F(VqlHash, Statistics)
{
    create(4, 4, identityHash, vqlHashCompInt32);
    vqlHashStatistics sStat;
    // An empty table is a valid input for the statistics: the call succeeds and reports zeros.
    ASSERT_EQ(vqlHashStat(&mHash, &sStat), 0);
    EXPECT_EQ(sStat.mRecordCount, 0u);
    EXPECT_EQ(sStat.mUsedPercent, 0u);
    EXPECT_EQ(sStat.mSpread, 0u);
    // Buckets holding 3, 0, 1 and 0 entries.
    for (uint32_t sKey : {0u, 4u, 8u, 2u}) {
        ASSERT_EQ(vqlHashAdd(&mHash, &sKey, valueOf(1)), 0);
    }
    ASSERT_EQ(vqlHashStat(&mHash, &sStat), 0);
    EXPECT_EQ(sStat.mRecordCount, 4u);
    // Two of the four buckets hold something, which is 50 percent.
    EXPECT_EQ(sStat.mUsedPercent, 50u);
    EXPECT_EQ(sStat.mSpread, 2u);
}

TEST_F(VqlHash, TextKeys)
{
    create(11, 16, vqlHashHashCString, vqlHashCompCString);
    char sKey[16] = {};
    std::strcpy(sKey, "orders");
    ASSERT_EQ(vqlHashAdd(&mHash, sKey, valueOf(1)), 0);
    // Overwriting the buffer that held "orders" shows that the table keeps its own copy of the key
    // bytes. Had it stored just the pointer, the lookup of "orders" below would fail.
    std::strcpy(sKey, "lineitem");
    ASSERT_EQ(vqlHashAdd(&mHash, sKey, valueOf(2)), 0);
    void *sValue = nullptr;
    char sProbe[16] = "orders";
    ASSERT_EQ(vqlHashFind(&mHash, sProbe, &sValue), 0);
    EXPECT_EQ(sValue, valueOf(1));
    // A prefix of a stored key is a different key, so the comparison must not stop at the shorter
    // text.
    char sOther[16] = "order";
    EXPECT_EQ(vqlHashFind(&mHash, sOther, &sValue), ENOENT);
}

TEST_F(VqlHash, LibraryStringKeys)
{
    // The key is the string structure itself, hence its size as key length. Hashing and comparing
    // go through to the text, so two structures pointing at different buffers can still be equal.
    create(7, sizeof(vqp_str_t), vqlHashHashString, vqlHashCompString);
    vqp_str_t sPort = VQP_STR_INIT_CONST("PORT_NO");
    vqp_str_t sHost = VQP_STR_INIT_CONST("HOST");
    ASSERT_EQ(vqlHashAdd(&mHash, &sPort, valueOf(1)), 0);
    ASSERT_EQ(vqlHashAdd(&mHash, &sHost, valueOf(2)), 0);
    // A key with another length field but the same text is the same key; the length
    // is measured once and kept.
    char sBuffer[32] = "PORT_NO";
    vqp_str_t sProbe = VQP_STR_INIT_FIXED(sBuffer);
    // The value -1 marks the length as not yet known, which forces the lookup to measure the text.
    sProbe.mLength = -1;
    void *sValue = nullptr;
    ASSERT_EQ(vqlHashFind(&mHash, &sProbe, &sValue), 0);
    EXPECT_EQ(sValue, valueOf(1));
    // The measured length is written into the caller's own structure, so a lookup can modify the
    // key it is given.
    EXPECT_EQ(sProbe.mLength, 7);
    EXPECT_EQ(vqlHashHashString(&sProbe, 0), vqlHashHashCStringWithLen("PORT_NO", 7));
    // Comparison is case-sensitive.
    vqp_str_t sLower = VQP_STR_INIT_CONST("port_no");
    EXPECT_EQ(vqlHashFind(&mHash, &sLower, &sValue), ENOENT);
    vqp_str_t sEmpty = VQP_STR_INIT_CONST("");
    EXPECT_EQ(vqlHashHashString(&sEmpty, 0), 0u);
}

TEST(VqlHashDeathTest, StringKeyWithoutText)
{
    // A string without text breaks a precondition of the hash and ends the process. EXPECT_DEATH
    // runs the call in a child process and matches the message. GoogleTest runs suites named with
    // the DeathTest ending first, before the threaded test below starts.
    vqp_str_t sNoText = VQP_STR_INIT_HEAP(16, 16);
    EXPECT_DEATH(vqlHashHashString(&sNoText, 0), "mString != NULL");
}

TEST_F(VqlHash, LockedTableUnderConcurrentWriters)
{
    create(1000, 8, vqlHashHashInt64, vqlHashCompInt64, 1);
    constexpr int kThreads = 4;
    constexpr int kKeys = 2000;
    std::atomic<int> sFaults{0};
    std::vector<std::thread> sThreads;
    for (int t = 0; t < kThreads; t++) {
        // The thread number is captured by value because the loop variable changes. The rest is
        // captured by reference and must outlive the threads, which the join below ensures.
        sThreads.emplace_back([&, t] {
            for (int64_t i = 0; i < kKeys; i++) {
                // The threads get disjoint keys: thread 1 uses 1, 5, 9 and so on. Each result is
                // therefore predictable, while 8000 keys in 1000 buckets still make the threads
                // meet in the same buckets.
                int64_t sKey = i * kThreads + t;
                void *sValue = nullptr;
                if (vqlHashAdd(&mHash, &sKey, valueOf((uintptr_t)sKey)) != 0 ||
                    vqlHashFind(&mHash, &sKey, &sValue) != 0 || sValue != valueOf((uintptr_t)sKey)) {
                    sFaults++;
                }
                // Every second key is taken out again, so 1000 of each thread's 2000 keys stay,
                // 4000 in total.
                if (i % 2 == 1 && vqlHashRemove(&mHash, &sKey, &sValue) != 0) {
                    sFaults++;
                }
            }
        });
    }
    for (auto &sThread : sThreads) {
        sThread.join();
    }
    EXPECT_EQ(sFaults.load(), 0);
    EXPECT_EQ(vqlHashGetTotalRecordCount(&mHash), kThreads * kKeys / 2);
    EXPECT_EQ(walk(0).size(), (size_t)(kThreads * kKeys / 2));
}

// ---------------------------------------------------------------------------------

TEST(VqlHashFunctions, TextAndByteStringHashes)
{
    struct Case {
        std::string mInput;
        uint32_t mText;
        uint32_t mBinary;
    };
    const Case kCases[] = {
        {"", 0x00000000, 0x00010203},
        {"a", 0x4cddefb3, 0x38844b94},
        {"ab", 0x724eaa46, 0x119f655d},
        {"abc", 0x6f69aca3, 0xdf476695},
        {"abcd", 0x326f69ce, 0xd4673141},
        {"abcde", 0xed194e17, 0x4931428d},
        {"zephalon_cli", 0x91e0c863, 0x3879b3fa},
        {std::string("\xff\x80\x01\x00\x7f\xfe\x10", 7), 0x785e4174, 0x3b6af707},
    };
    for (const Case &sCase : kCases) {
        // The length comes from the std::string, not from a terminator search, so the last case is
        // hashed over all seven bytes despite the zero in its middle. Its bytes above 0x7F also
        // catch a hash that depends on whether char is signed.
        uint32_t sLength = (uint32_t)sCase.mInput.size();
        EXPECT_EQ(vqlHashHashCStringWithLen(sCase.mInput.data(), sLength), sCase.mText)
            << "text hash of \"" << sCase.mInput << "\"";
        EXPECT_EQ(vqlHashHashBinaryWithLen(sCase.mInput.data(), sLength), sCase.mBinary)
            << "byte-string hash of \"" << sCase.mInput << "\"";
    }
    // The terminated form stops at the terminator or the bound, whichever comes first.
    EXPECT_EQ(vqlHashHashCString(nullptr, 10), 0u);
    EXPECT_EQ(vqlHashHashCString("", 10), 0u);
    // These are the values listed above for "abcde" and "abc", so the bound of 3 cuts "abcdefgh"
    // after its third byte.
    EXPECT_EQ(vqlHashHashCString("abcde", 100), 0xed194e17u);
    EXPECT_EQ(vqlHashHashCString("abcdefgh", 3), 0x6f69aca3u);
    // The table is the published permutation: its ends, and every byte once.
    EXPECT_EQ(gVqlHashBinaryPermut[0], 1);
    EXPECT_EQ(gVqlHashBinaryPermut[7], 166);
    EXPECT_EQ(gVqlHashBinaryPermut[252], 71);
    EXPECT_EQ(gVqlHashBinaryPermut[255], 209);
    // A table of 256 bytes can give 256 distinct values only if none repeats.
    std::set<uint8_t> sSeen(gVqlHashBinaryPermut, gVqlHashBinaryPermut + 256);
    EXPECT_EQ(sSeen.size(), 256u);
}

TEST(VqlHashFunctions, IntegerHashesAndComparisons)
{
    struct Case {
        uint32_t mKey;
        uint32_t mHash;
    };
    const Case kCases[] = {
        {0x00000000, 0x4636b9c9},
        {0x00000001, 0x62baf5a0},
        {0xdeadbeef, 0xcd42a50d},
        {0xffffffff, 0xdc8b039a},
    };
    for (const Case &sCase : kCases) {
        EXPECT_EQ(vqlHashHashInt32(&sCase.mKey, 4), sCase.mHash) << std::hex << sCase.mKey;
        // A 64-bit key with a zero high half hashes as its low half.
        uint64_t sWide = sCase.mKey;
        EXPECT_EQ(vqlHashHashInt64(&sWide, 8), sCase.mHash) << std::hex << sCase.mKey;
    }
    uint64_t sWide = 0x0123456789abcdefull;
    // Here both halves are nonzero, so the high half has to take part in the result.
    EXPECT_EQ(vqlHashHashInt64(&sWide, 8), 0x7323cc76u);

    int64_t sSmall = -5;
    int64_t sLarge = 3;
    // As unsigned numbers -5 would be the larger one, so this pins down a signed comparison.
    EXPECT_EQ(vqlHashCompInt64(&sSmall, &sLarge, 8), -1);
    EXPECT_EQ(vqlHashCompInt64(&sLarge, &sSmall, 8), 1);
    EXPECT_EQ(vqlHashCompInt64(&sLarge, &sLarge, 8), 0);
    uint32_t sTen = 10;
    uint32_t sThree = 3;
    // The 32-bit comparison returns the difference, 10 - 3 = 7, where the 64-bit one gives -1, 0
    // or 1. Callers that accept either function can use just the sign.
    EXPECT_EQ(vqlHashCompInt32(&sTen, &sThree, 4), 7);
    EXPECT_EQ(vqlHashCompInt32(&sThree, &sTen, 4), -7);
}

}  // namespace
