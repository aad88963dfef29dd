// Keyset-driven cursors: the keyset record alone (keys across blocks, lookups by
// position and by key, emptying, a key sent twice); a scripted refetch reply whose rows
// land by key, one of them with a key the keyset does not hold.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ul/uln/ulnCache.h"
#include "ul/uln/ulnCallback.h"
#include "ul/uln/ulnKeyset.h"
#include "uln_test_link.h"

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

// A hidden rowset statement reading a scripted refetch reply: each row goes to its key's
// position; a row whose key the keyset does not hold (or too short to hold a key) is
// refused with HY013 and leaves the cache invalidated, the rest of the reply is read and
// the connection stays usable.
class HiddenRowPlacement : public zeph::test::LinkedDbcTest {
protected:
    void SetUp() override
    {
        LinkedDbcTest::SetUp();
        ASSERT_EQ(ulnKeysetCreate(&mParent->mKeyset), 0);
        for (int64_t sKey : {10, 20, 30, 40}) {
            ASSERT_EQ(ulnKeysetAddNewKey(mParent->mKeyset, reinterpret_cast<const uint8_t *>(&sKey)), 0);
        }
        mParent->mQstrForRowsetMarkers = 3;
        mRowset = mHandles.mStmt;
        ASSERT_EQ(ulnStmtCreateCache(mRowset), 0);
        mRowset->mParentStmt = mParent.get();
        ulnStmtSetFetchMode(mRowset, ULN_KEYSET_FETCH_BY_POSITION);
        mRowset->mRowsetFirstPosition = 2;
        useCallbacks({{CMP_OP_DB_FetchBeginResult, ulnCallbackFetchBeginResult},
                      {CMP_OP_DB_FetchResult, ulnCallbackFetchResult},
                      {CMP_OP_DB_FetchEndResult, ulnCallbackFetchEndResult}});
        ulnInitFnContext(&mRowsetFn, ULN_FID_EXECDIRECT, mRowset, ULN_OBJ_TYPE_STMT);
    }
    void TearDown() override
    {
        ulnDiagRecRemoveAll(&mRowset->mObj);
        ulnCacheDestroy(mRowset->mCache);
        mRowset->mCache = nullptr;
        ulnKeysetDestroy(mParent->mKeyset);
        LinkedDbcTest::TearDown();
    }

    static zeph::test::Bytes row(uint64_t aKey, const std::string &aRest)
    {
        zeph::test::Bytes sOp;
        sOp.u8(CMP_OP_DB_FetchResult).u32(8 + aRest.size()).u64(aKey).text(aRest);
        return sOp;
    }
    int32_t readReply(const std::vector<zeph::test::Bytes> &aRows)
    {
        zeph::test::Bytes sReply;
        sReply.u8(CMP_OP_DB_FetchBeginResult).u32(7).u16(0);
        for (const zeph::test::Bytes &sRow : aRows) {
            sReply.mBytes.insert(sReply.mBytes.end(), sRow.mBytes.begin(), sRow.mBytes.end());
        }
        sReply.u8(CMP_OP_DB_FetchEndResult).u32(7).u16(0);
        reply(sReply);
        mPt->mNeedReadProtocol = 1;
        return ulnReadProtocol(&mRowsetFn, mPt, 2000000);
    }
    std::string rowAt(int64_t aPosition)
    {
        ulnCacheRP *sRow = ulnCacheGetCachedRow(mRowset->mCache, aPosition);
        return sRow == nullptr || sRow->mRow == nullptr ? "hole"
                                                         : std::string(reinterpret_cast<char *>(sRow->mRow),
                                                                       sRow->mRowLength);
    }

    std::unique_ptr<ulnStmt> mParent = std::make_unique<ulnStmt>();
    ulnStmt                 *mRowset = nullptr;
    ulnFnContext             mRowsetFn{};
};

TEST_F(HiddenRowPlacement, RowsLandAtTheirKeysPositionAndHolesStayEmpty)
{
    ASSERT_EQ(readReply({row(40, "four"), row(20, "two")}), 0);
    EXPECT_EQ(zeph::test::diagState(mRowset), "");
    EXPECT_EQ(mRowset->mCache->mRowStartPosition, 2);
    EXPECT_EQ(rowAt(2), "two");
    EXPECT_EQ(rowAt(3), "hole");  // key 30 returned no row: deleted
    EXPECT_EQ(rowAt(4), "four");
    EXPECT_EQ(ulnCacheGetCachedRow(mRowset->mCache, 4)->mPosition, 4);
    EXPECT_EQ(mRowset->mCache->mIsInvalidated, 0);
    EXPECT_EQ(mRowset->mFetchedRowCount, 2u);
}

TEST_F(HiddenRowPlacement, UnknownKeyIsRefusedAsAProtocolErrorAndTheLinkGoesOn)
{
    struct Case {
        const char                    *mWhat;
        std::vector<zeph::test::Bytes> mRows;
    };
    zeph::test::Bytes sShort;
    sShort.u8(CMP_OP_DB_FetchResult).u32(3).text("abc");
    const Case sCases[] = {
        {"a key never read", {row(20, "two"), row(99, "stranger")}},
        {"a key before the refetched positions", {row(20, "two"), row(10, "one")}},
        {"a row too short for a key", {row(20, "two"), sShort}},
    };
    for (const Case &sCase : sCases) {
        SCOPED_TRACE(sCase.mWhat);
        ulnDiagRecRemoveAll(&mRowset->mObj);
        mRowset->mFetchedRowCount = 0;  // the fetch request clears it
        ulnInitFnContext(&mRowsetFn, ULN_FID_EXECDIRECT, mRowset, ULN_OBJ_TYPE_STMT);
        EXPECT_EQ(readReply(sCase.mRows), -1);  // the call failed, the reply was read through
        std::string sMessage;
        EXPECT_EQ(zeph::test::diagState(mRowset, &sMessage), "HY013");
        EXPECT_NE(sMessage.find("row key not in the keyset"), std::string::npos) << sMessage;
        EXPECT_EQ(mRowsetFn.mSqlReturn, SQL_ERROR);
        EXPECT_EQ(mRowset->mCache->mIsInvalidated, 1);
        EXPECT_EQ(rowAt(2), "two");
        EXPECT_EQ(mRowset->mFetchedRowCount, 1u);
    }
    // The reply was read to its end: the next one is read in step.
    ulnInitFnContext(&mRowsetFn, ULN_FID_EXECDIRECT, mRowset, ULN_OBJ_TYPE_STMT);
    ASSERT_EQ(readReply({row(30, "three")}), 0);
    EXPECT_EQ(rowAt(3), "three");
    EXPECT_EQ(mRowsetFn.mSqlReturn, SQL_SUCCESS);
}

}  // namespace
