// Keyset-driven cursors: the keyset record alone (keys across blocks, lookups by
// position and by key, emptying, a key sent twice).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ul/uln/ulnKeyset.h"

namespace {

class KeysetRecord : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(ulnKeysetCreate(&mKeyset), 0); }
    void TearDown() override { ulnKeysetDestroy(mKeyset); }

    int32_t add(int64_t aKey)
    {
        uint8_t sBytes[8];
        memcpy(sBytes, &aKey, sizeof(sBytes));
        return ulnKeysetAddNewKey(mKeyset, sBytes);
    }
    int64_t seqOf(int64_t aKey) { return ulnKeysetGetSeq(mKeyset, reinterpret_cast<const uint8_t *>(&aKey)); }
    int64_t keyAt(int64_t aSeq)
    {
        const uint8_t *sKey = ulnKeysetGetKeyValue(mKeyset, aSeq);
        int64_t        sValue = -1;
        if (sKey != nullptr) {
            memcpy(&sValue, sKey, sizeof(sValue));
        }
        return sValue;
    }

    ulnKeyset *mKeyset = nullptr;
};

// Keys 1000 + 7k for k = 1..600 span three blocks; both lookups find every one of them.
TEST_F(KeysetRecord, KeysAcrossBlocksAreFoundByPositionAndByKey)
{
    EXPECT_EQ(ulnKeysetGetKeyCount(mKeyset), 0);
    for (int64_t k = 1; k <= 600; k++) {
        ASSERT_EQ(add(1000 + 7 * k), 0) << k;
    }
    EXPECT_EQ(ulnKeysetGetKeyCount(mKeyset), 600);
    EXPECT_EQ(mKeyset->mKSAB.mUsedCount, 3u);
    for (int64_t k : {1, 255, 256, 257, 512, 513, 600}) {
        EXPECT_EQ(keyAt(k), 1000 + 7 * k) << k;
        EXPECT_EQ(seqOf(1000 + 7 * k), k) << k;
    }
    EXPECT_EQ(ulnKeysetGetKeyValue(mKeyset, 0), nullptr);
    EXPECT_EQ(ulnKeysetGetKeyValue(mKeyset, -1), nullptr);
    EXPECT_EQ(ulnKeysetGetKeyValue(mKeyset, 601), nullptr);
    EXPECT_EQ(seqOf(1000), 0);  // never added
    EXPECT_EQ(seqOf(-5), 0);
}

TEST_F(KeysetRecord, KeyExistenceDependsOnWhetherTheKeysetIsFull)
{
    for (int64_t k = 1; k <= 5; k++) {
        ASSERT_EQ(add(k * 10), 0);
    }
    struct Case {
        int64_t mSeq;
        uint8_t mFull;
        int32_t mWant;
    };
    const Case sCases[] = {{0, 0, -1}, {-3, 0, -1}, {1, 0, 0}, {5, 0, 0},  {6, 0, 1},
                           {100, 0, 1}, {0, 1, -1}, {5, 1, 0}, {6, 1, -1}, {100, 1, -1}};
    for (const Case &sCase : sCases) {
        ulnKeysetSetFullFilled(mKeyset, sCase.mFull);
        EXPECT_EQ(ulnKeysetIsFullFilled(mKeyset), sCase.mFull);
        EXPECT_EQ(ulnKeysetIsKeyExists(mKeyset, sCase.mSeq), sCase.mWant) << sCase.mSeq << " full " << (int)sCase.mFull;
    }
}

// Emptying forgets every key (a stale key must not reach an entry of the last result set)
// and gives back the memory, so the same keys can come again in a new order.
TEST_F(KeysetRecord, InitializeForgetsKeysAndReusesItsMemory)
{
    for (int64_t k = 1; k <= 300; k++) {
        ASSERT_EQ(add(k), 0);
    }
    ulnKeysetSetFullFilled(mKeyset, 1);
    vqlMemAreaStatistics sBefore;
    vqlMemAreaStat(&mKeyset->mChunk, &sBefore);

    ASSERT_EQ(ulnKeysetInitialize(mKeyset), 0);
    EXPECT_EQ(ulnKeysetGetKeyCount(mKeyset), 0);
    EXPECT_EQ(ulnKeysetIsFullFilled(mKeyset), 0);
    EXPECT_EQ(seqOf(1), 0);
    EXPECT_EQ(seqOf(300), 0);
    EXPECT_EQ(vqlHashGetTotalRecordCount(&mKeyset->mHash), 0);

    for (int64_t k = 300; k >= 1; k--) {
        ASSERT_EQ(add(k), 0);
    }
    EXPECT_EQ(seqOf(300), 1);
    EXPECT_EQ(seqOf(1), 300);
    vqlMemAreaStatistics sAfter;
    vqlMemAreaStat(&mKeyset->mChunk, &sAfter);
    EXPECT_EQ(sAfter.mTotalSize, sBefore.mTotalSize);  // the same chunks served again
}

TEST_F(KeysetRecord, KeySentTwiceKeepsItsFirstPosition)
{
    ASSERT_EQ(add(42), 0);
    ASSERT_EQ(add(43), 0);
    ASSERT_EQ(add(42), 0);
    EXPECT_EQ(ulnKeysetGetKeyCount(mKeyset), 3);
    EXPECT_EQ(seqOf(42), 1);
    EXPECT_EQ(keyAt(3), 42);
}

}  // namespace
