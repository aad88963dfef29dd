#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/vqi/vqi.h"

namespace {

// Elements of the pool still handed out, counted from its chunks.
int64_t poolInUse(const vqlMemPool &aPool)
{
    int64_t sInUse = 0;
    int32_t sSubPools = aPool.mParallelFactor > 0 ? aPool.mParallelFactor : 1;
    for (int32_t i = 0; i < sSubPools; i++) {
        const vqlMemSubPool &sSub = aPool.mSubPools[i];
        for (const vqlListNode *sList : {&sSub.mFullList, &sSub.mFreeList}) {
            for (const vqlListNode *n = sList->mNext; n != sList; n = n->mNext) {
                const vqlMemPoolChunk *sChunk = static_cast<const vqlMemPoolChunk *>(n->mData);
                sInUse += aPool.mElementCount - (int64_t)sChunk->mFreeBlockCount;
            }
        }
    }
    return sInUse;
}

class VqiVarStringTest : public ::testing::Test {
protected:
    static constexpr uint32_t kPieceSize = 64;  // 35 characters a piece
    void SetUp() override
    {
        ASSERT_EQ(vqlMemPoolCreate(&mPool, kPieceSize, 4, 0), VQP_RC_SUCCESS);
        ASSERT_EQ(vqiVarStringInitialize(&mString, &mPool, kPieceSize), 0);
    }
    void TearDown() override
    {
        EXPECT_EQ(vqiVarStringFinalize(&mString), 0);
        EXPECT_EQ(poolInUse(mPool), 0) << "every piece and the scratch buffer go back";
        vqlMemPoolDestroy(&mPool);
    }
    std::vector<uint32_t> pieceLengths()
    {
        std::vector<uint32_t> sLengths;
        for (vqlListNode *n = mString.mPieceList.mNext; n != &mString.mPieceList; n = n->mNext) {
            sLengths.push_back(static_cast<vqiVarStringPiece *>(n->mData)->mLength);
        }
        return sLengths;
    }
    std::string text()
    {
        std::string sText;
        for (vqlListNode *n = mString.mPieceList.mNext; n != &mString.mPieceList; n = n->mNext) {
            vqiVarStringPiece *p = static_cast<vqiVarStringPiece *>(n->mData);
            EXPECT_EQ(p->mString[p->mLength], '\0');
            sText.append(p->mString, p->mLength);
        }
        EXPECT_EQ(sText.size(), vqiVarStringGetLength(&mString));
        return sText;
    }
    vqlMemPool mPool;
    vqiVarString mString;
};

TEST_F(VqiVarStringTest, AppendFillsPiecesInOrder)
{
    std::string sText;
    for (int i = 0; i < 100; i++) {
        sText += (char)('a' + i % 26);
    }
    sText[50] = '\0';  // bytes are not examined
    EXPECT_EQ(vqiVarStringAppendLength(&mString, sText.data(), 100), 0);
    EXPECT_EQ(pieceLengths(), (std::vector<uint32_t>{35, 35, 30}));
    EXPECT_EQ(text(), sText);
    EXPECT_EQ(vqiVarStringAppendLength(&mString, "xyz", 0), 0);
    EXPECT_EQ(pieceLengths().size(), 3u);

    // The last piece is filled before a new one is taken.
    EXPECT_EQ(vqiVarStringAppend(&mString, "0123456"), 0);
    EXPECT_EQ(pieceLengths(), (std::vector<uint32_t>{35, 35, 35, 2}));
    EXPECT_EQ(text(), sText + "0123456");
}

TEST_F(VqiVarStringTest, PrintKeepsOnePieceAndReturnsTheOthers)
{
    std::string sLong(100, 'L');
    ASSERT_EQ(vqiVarStringAppend(&mString, sLong.c_str()), 0);
    EXPECT_EQ(poolInUse(mPool), 3);
    vqlListNode *sFirst = mString.mPieceList.mNext;
    EXPECT_EQ(vqiVarStringPrint(&mString, "short"), 0);
    EXPECT_EQ(poolInUse(mPool), 1);
    EXPECT_EQ(mString.mPieceList.mNext, sFirst) << "the first piece is reused";
    EXPECT_EQ(text(), "short");
    EXPECT_EQ(vqiVarStringPrintLength(&mString, "abcdef", 3), 0);
    EXPECT_EQ(text(), "abc");
}

TEST_F(VqiVarStringTest, TruncateKeepsTheFirstPieceOnlyWhenAsked)
{
    EXPECT_EQ(vqiVarStringTruncate(&mString, 0), 0);  // empty: nothing to do
    EXPECT_EQ(vqiVarStringGetLength(&mString), 0u);

    const struct {
        uint32_t mKeep;
        int64_t mLeft;
    } sCases[] = {{1, 1}, {0, 0}, {0x100, 0}, {0x1FF, 1}};
    for (const auto &sCase : sCases) {
        ASSERT_EQ(vqiVarStringAppend(&mString, std::string(80, 'k').c_str()), 0);
        EXPECT_EQ(vqiVarStringTruncate(&mString, sCase.mKeep), 0);
        EXPECT_EQ(poolInUse(mPool), sCase.mLeft) << "keep flag " << sCase.mKeep;
        EXPECT_EQ(text(), "");
    }
}

TEST_F(VqiVarStringTest, FormattedTextMustFitOnePiece)
{
    EXPECT_EQ(vqiVarStringAppendFormat(&mString, "%d-%s", 42, "x"), 0);
    EXPECT_EQ(text(), "42-x");
    // The scratch buffer holds the piece size with the NUL: 63 characters fit, 64 do not.
    EXPECT_EQ(vqiVarStringAppendFormat(&mString, "%s", std::string(63, 'f').c_str()), 0);
    EXPECT_EQ(text(), "42-x" + std::string(63, 'f'));
    EXPECT_EQ(vqiVarStringAppendFormat(&mString, "%s", std::string(64, 'g').c_str()), -1);
    EXPECT_EQ(text(), "42-x" + std::string(63, 'f'));

    EXPECT_EQ(vqiVarStringPrintFormat(&mString, "%s", std::string(64, 'g').c_str()), -1);
    EXPECT_EQ(text(), "42-x" + std::string(63, 'f')) << "a failed replacement keeps the text";
    EXPECT_EQ(vqiVarStringPrintFormat(&mString, "<%05d>", 7), 0);
    EXPECT_EQ(text(), "<00007>");
}

TEST(VqiVarString, RefusesPiecesThatHoldNothingOrExceedThePool)
{
    vqlMemPool sPool;
    ASSERT_EQ(vqlMemPoolCreate(&sPool, 64, 4, 0), VQP_RC_SUCCESS);
    vqiVarString sString;
    EXPECT_EQ(vqiVarStringInitialize(&sString, &sPool, 29), -1);
    EXPECT_EQ(vqiVarStringInitialize(&sString, &sPool, 65), -1);
    EXPECT_EQ(vqiVarStringInitialize(&sString, nullptr, 64), -1);
    EXPECT_EQ(vqiVarStringInitialize(&sString, &sPool, 30), 0);
    EXPECT_EQ(vqiVarStringAppend(&sString, "abc"), 0);  // one character a piece
    EXPECT_EQ(poolInUse(sPool), 3);
    vqiVarStringFinalize(&sString);
    vqlMemPoolDestroy(&sPool);
}

TEST(VqiVersion, Strings)
{
    EXPECT_EQ(vqiMkProductionTimeString(), 0);
    EXPECT_EQ(vqiMkSystemInfoString(), 0);
    EXPECT_STREQ(vqiGetVersionString(), "5.3.4.0");
    EXPECT_STREQ(vqiGetPackageInfoString(), "LINUX_2.6-64bit-5.3.4.0-release-gcc-unknown_ver");
    EXPECT_STREQ(vqiGetSystemInfoString(), "LINUX_2.6-64bit-5.3.4.0-release-gcc-unknown_ver (LINUX)");
    EXPECT_EQ(std::strlen(vqiGetProductionTimeString()), std::strlen("May  7 2020 08:57:12"));
    EXPECT_NE(std::strlen(vqiGetCopyRightString()), 0u);
    EXPECT_EQ(vqiVersionID, 0x05030000u);
}

}  // namespace
