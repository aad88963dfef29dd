// The statement's LOB cache: adding and replacing values, reads served from inline bytes
// (within range, past the end, not inline), lengths, removal, emptying and destruction,
// the absent cache, and the fetch decoder registering the LOB values it decodes.
#include "ul/uln/ulnLobCache.h"

#include <gtest/gtest.h>

#include <string>

#include "ul/uln/ulnConv.h"
#include "ul/uln/ulnLob.h"
#include "ul/uln/ulnLobBuffer.h"
#include "uln_test_conv.h"

namespace {

using zeph::test::be;

// A buffer whose DataIn records the piece it was handed.
std::string   gReceived;
uint32_t      gPieceOffset = 99;
int32_t       gDataInResult = 0;

int32_t recordDataIn(void *, uint32_t aPieceOffset, uint32_t aPieceLength, const uint8_t *aPiece, ulnFnContext *)
{
    gPieceOffset = aPieceOffset;
    gReceived.assign(reinterpret_cast<const char *>(aPiece), aPieceLength);
    return gDataInResult;
}

const ulnLobBufferOp kRecordingOp = {.mInitialize = nullptr, .mPrepare = nullptr, .mDataIn = recordDataIn,
                                     .mDataOut = nullptr, .mFinalize = nullptr, .mGetSize = nullptr};

class LobCacheTest : public ::testing::Test {
protected:
    ulnLobCache *mCache = nullptr;
    ulnLobBuffer mBuffer{};
    ulnLob       mLob{};
    ulnFnContext mFnContext{};

    void SetUp() override
    {
        ASSERT_EQ(ulnLobCacheCreate(&mCache), 0);
        ASSERT_NE(mCache, nullptr);
        mBuffer.mOp = &kRecordingOp;
        mLob.mBuffer = &mBuffer;
        mFnContext.mArgs = &mLob;
        gReceived.clear();
        gPieceOffset = 99;
        gDataInResult = 0;
    }
    void TearDown() override
    {
        ulnLobCacheDestroy(&mCache);
        EXPECT_EQ(mCache, nullptr);
    }

    int32_t read(uint64_t aLocator, uint32_t aOffset, uint32_t aSize)
    {
        return ulnLobCacheGetLob(mCache, aLocator, aOffset, aSize, &mFnContext);
    }
};

uint8_t gText[] = "0123456789";
uint8_t gOther[] = "abcdef";

TEST_F(LobCacheTest, ReadsAreServedWithinTheCachedLengthOnly)
{
    ASSERT_EQ(ulnLobCacheAdd(mCache, 7, gText, 10), 0);
    struct Case {
        uint32_t    mOffset, mSize;
        int32_t     mRc;
        uint32_t    mErr;
        const char *mBytes;
    } sCases[] = {
        {0, 10, 0, 0, "0123456789"},  // the whole value
        {3, 4, 0, 0, "3456"},
        {6, 4, 0, 0, "6789"},         // ends exactly at the length
        {10, 0, 0, 0, ""},
        {6, 5, -1, 1, nullptr},       // one byte further
        {11, 0, -1, 1, nullptr},
        {0xFFFFFFFFu, 0xFFFFFFFFu, -1, 1, nullptr},  // no 32-bit wrap-around
    };
    for (const Case &sCase : sCases) {
        SCOPED_TRACE(testing::Message() << sCase.mOffset << "+" << sCase.mSize);
        gReceived = "untouched";
        EXPECT_EQ(read(7, sCase.mOffset, sCase.mSize), sCase.mRc);
        EXPECT_EQ(ulnLobCacheGetErr(mCache), sCase.mErr);
        EXPECT_EQ(gReceived, sCase.mBytes != nullptr ? sCase.mBytes : "untouched");
        if (sCase.mBytes != nullptr) {
            EXPECT_EQ(gPieceOffset, 0u);
        }
    }
}

// -1 with the flag 0 sends the caller to the server.
TEST_F(LobCacheTest, ValuesNotHeldInlineAreLeftToTheServer)
{
    ASSERT_EQ(ulnLobCacheAdd(mCache, 8, nullptr, 5000), 0);
    ASSERT_EQ(ulnLobCacheAdd(mCache, 7, gText, 10), 0);
    uint32_t sLength = 0;
    EXPECT_EQ(ulnLobCacheGetLobLength(mCache, 8, &sLength), 0);
    EXPECT_EQ(sLength, 5000u);
    EXPECT_EQ(read(8, 0, 1), -1);
    EXPECT_EQ(ulnLobCacheGetErr(mCache), 0u);
    EXPECT_EQ(read(9, 0, 1), -1);  // never cached
    EXPECT_EQ(ulnLobCacheGetErr(mCache), 0u);
    EXPECT_EQ(ulnLobCacheGetLobLength(mCache, 9, &sLength), -1);
    EXPECT_EQ(ulnLobCacheGetLobLength(mCache, 7, nullptr), -1);

    // A failed range sets the flag; the next read clears it.
    EXPECT_EQ(read(7, 0, 11), -1);
    EXPECT_EQ(ulnLobCacheGetErr(mCache), 1u);
    EXPECT_EQ(read(8, 0, 1), -1);
    EXPECT_EQ(ulnLobCacheGetErr(mCache), 0u);

    // Without a LOB, a buffer or a DataIn nothing is read; a failing DataIn is a failure.
    mBuffer.mOp = nullptr;
    EXPECT_EQ(read(7, 0, 1), -1);
    mLob.mBuffer = nullptr;
    EXPECT_EQ(read(7, 0, 1), -1);
    mFnContext.mArgs = nullptr;
    EXPECT_EQ(read(7, 0, 1), -1);
    EXPECT_EQ(ulnLobCacheGetLob(mCache, 7, 0, 1, nullptr), -1);
    mFnContext.mArgs = &mLob;
    mLob.mBuffer = &mBuffer;
    mBuffer.mOp = &kRecordingOp;
    gDataInResult = -1;
    EXPECT_EQ(read(7, 0, 1), -1);
    EXPECT_EQ(ulnLobCacheGetErr(mCache), ULN_LOB_CACHE_ERR_REFUSED) << "the read must fail, not go to the server";
}

TEST_F(LobCacheTest, AddingALocatorAgainKeepsTheNewerValueOnly)
{
    ASSERT_EQ(ulnLobCacheAdd(mCache, 7, gText, 10), 0);
    ASSERT_EQ(ulnLobCacheAdd(mCache, 7, gOther, 6), 0);
    EXPECT_EQ(vqlHashGetTotalRecordCount(&mCache->mHash), 1);
    uint32_t sLength = 0;
    EXPECT_EQ(ulnLobCacheGetLobLength(mCache, 7, &sLength), 0);
    EXPECT_EQ(sLength, 6u);
    EXPECT_EQ(read(7, 0, 6), 0);
    EXPECT_EQ(gReceived, "abcdef");
    EXPECT_EQ(read(7, 0, 7), -1);
    EXPECT_EQ(ulnLobCacheGetErr(mCache), 1u);
}

// Many values spill over several area chunks and all buckets; emptying forgets them all
// and the cache is usable again.
TEST_F(LobCacheTest, ReInitializeForgetsEveryValueAndRemoveOneOfThem)
{
    for (uint64_t sLocator = 1; sLocator <= 500; sLocator++) {
        ASSERT_EQ(ulnLobCacheAdd(mCache, sLocator << 32 | sLocator, gText, (uint32_t)(sLocator % 11)), 0);
    }
    uint32_t sLength = 0;
    EXPECT_EQ(ulnLobCacheGetLobLength(mCache, 300ull << 32 | 300, &sLength), 0);
    EXPECT_EQ(sLength, 300u % 11);

    EXPECT_EQ(ulnLobCacheRemove(mCache, 300ull << 32 | 300), 0);
    EXPECT_EQ(ulnLobCacheGetLobLength(mCache, 300ull << 32 | 300, &sLength), -1);
    EXPECT_EQ(ulnLobCacheRemove(mCache, 300ull << 32 | 300), 0);  // absent: fine
    EXPECT_EQ(ulnLobCacheGetLobLength(mCache, 301ull << 32 | 301, &sLength), 0);

    EXPECT_EQ(read(7, 0, 11), -1);
    EXPECT_EQ(ulnLobCacheReInitialize(mCache), 0);
    EXPECT_EQ(ulnLobCacheGetErr(mCache), 0u);
    EXPECT_EQ(vqlHashGetTotalRecordCount(&mCache->mHash), 0);
    EXPECT_EQ(ulnLobCacheGetLobLength(mCache, 1ull << 32 | 1, &sLength), -1);
    ASSERT_EQ(ulnLobCacheAdd(mCache, 5, gOther, 6), 0);
    EXPECT_EQ(read(5, 2, 4), 0);
    EXPECT_EQ(gReceived, "cdef");
}

TEST(LobCacheAbsent, EveryOperationAcceptsAMissingCache)
{
    ulnLobCache *sCache = nullptr;
    uint32_t     sLength = 0;
    EXPECT_EQ(ulnLobCacheAdd(nullptr, 7, gText, 10), 0);
    EXPECT_EQ(ulnLobCacheRemove(nullptr, 7), 0);
    EXPECT_EQ(ulnLobCacheReInitialize(nullptr), 0);
    EXPECT_EQ(ulnLobCacheGetErr(nullptr), 0u);
    EXPECT_EQ(ulnLobCacheGetLob(nullptr, 7, 0, 1, nullptr), -1);
    EXPECT_EQ(ulnLobCacheGetLobLength(nullptr, 7, &sLength), -1);
    ulnLobCacheDestroy(&sCache);
    ulnLobCacheDestroy(nullptr);
    EXPECT_EQ(ulnLobCacheCreate(nullptr), -1);
}


// The fetch decoder registers every non-NULL LOB value, inline or not, with the
// statement's cache; the bytes stay where the row holds them.
TEST(LobCacheDecoder, DecodedLobValuesAreAddedToTheStatementsCache)
{
    zeph::test::ConvFixture sFixture;
    ulnStmt *sStmt = sFixture.mHandles.mStmt;
    // Without a cache (never prepared, or after a transaction end) decoding still works.
    ASSERT_EQ(sStmt->mLobCache, nullptr);
    std::string sInline = be(77, 8) + be(10, 8) + std::string(1, '\1') + "0123456789";
    std::string sRemote = be(78, 8) + be(0x1388, 8) + std::string(1, '\0');
    // 2^32 bytes or more: the driver's 32-bit lengths would keep only the low bits.
    std::string sHuge = be(79, 8) + be(0x100000000ull, 8) + std::string(1, '\0');
    std::string sNull = be(0, 8) + be(0, 8) + std::string(1, '\0');
    auto decode = [&](const std::string &aRaw, uint32_t aMTYPE, ulnLob *aLob) {
        ulnColumn sColumn = {};
        sColumn.mMTYPE = (uint16_t)aMTYPE;
        sColumn.mBuffer = reinterpret_cast<uint8_t *>(aLob);
        return ulnDataBuildColumnFromMT(&sFixture.mFnContext, reinterpret_cast<const uint8_t *>(aRaw.data()),
                                        (uint32_t)aRaw.size(), &sColumn);
    };
    ulnLob sLob;
    EXPECT_EQ(decode(sInline, ULN_MTYPE_CLOB, &sLob), 0);

    ASSERT_EQ(ulnLobCacheCreate(&sStmt->mLobCache), 0);
    EXPECT_EQ(decode(sInline, ULN_MTYPE_CLOB, &sLob), 0);
    EXPECT_EQ(decode(sRemote, ULN_MTYPE_BLOB, &sLob), 0);
    EXPECT_EQ(decode(sNull, ULN_MTYPE_BLOB_LOCATOR, &sLob), 0);
    EXPECT_EQ(decode(sHuge, ULN_MTYPE_BLOB, &sLob), -1);
    EXPECT_EQ(sFixture.mFnContext.mSqlReturn, SQL_ERROR);
    EXPECT_EQ(vqlHashGetTotalRecordCount(&sStmt->mLobCache->mHash), 2);

    uint32_t sLength = 0;
    EXPECT_EQ(ulnLobCacheGetLobLength(sStmt->mLobCache, 78, &sLength), 0);
    EXPECT_EQ(sLength, 0x1388u);
    EXPECT_EQ(ulnLobCacheGetLobLength(sStmt->mLobCache, 79, &sLength), -1) << "the refused value is not cached";
    EXPECT_EQ(ulnLobCacheGetLobLength(sStmt->mLobCache, 77, &sLength), 0);
    EXPECT_EQ(sLength, 10u);

    ulnLobBuffer sBuffer{};
    sBuffer.mOp = &kRecordingOp;
    sLob.mBuffer = &sBuffer;
    ulnFnContext sRead{};
    sRead.mArgs = &sLob;
    EXPECT_EQ(ulnLobCacheGetLob(sStmt->mLobCache, 77, 2, 8, &sRead), 0);
    EXPECT_EQ(gReceived, "23456789");
    EXPECT_EQ(ulnLobCacheGetLob(sStmt->mLobCache, 77, 2, 9, &sRead), -1);
    EXPECT_EQ(ulnLobCacheGetErr(sStmt->mLobCache), 1u);
    EXPECT_EQ(ulnLobCacheGetLob(sStmt->mLobCache, 78, 0, 1, &sRead), -1);
    EXPECT_EQ(ulnLobCacheGetErr(sStmt->mLobCache), 0u);
    ulnLobCacheDestroy(&sStmt->mLobCache);
}

}  // namespace
