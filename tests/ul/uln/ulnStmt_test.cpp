// The statement's result walk and the buffers it owns.
#include "ul/uln/ulnStmt.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "ul/uln/ulnAnalyzeStmt.h"
#include "uln_test_handles.h"

namespace {

struct StmtTest : ::testing::Test {
    zeph::test::DriverHandles mHandles;
    ulnStmt                  *mStmt = mHandles.mStmt;

    ulnResult *AddResult(uint32_t aFrom, uint32_t aTo)
    {
        ulnResult *sResult = ulnResultCreate(mStmt);
        EXPECT_NE(sResult, nullptr);
        EXPECT_EQ(sResult->mAffectedRowCount, -1);
        EXPECT_EQ(sResult->mType, 0u);
        sResult->mFromRowNumber = aFrom;
        sResult->mToRowNumber = aTo;
        ulnStmtAddResult(mStmt, sResult);
        return sResult;
    }
    void TearDown() override { ulnStmtFreeOwnedBuffers(mStmt); }
};

TEST_F(StmtTest, ResultWalkCoversEveryRowOfEveryResult)
{
    EXPECT_EQ(ulnStmtGetNextResult(mStmt), nullptr);
    EXPECT_TRUE(ulnStmtIsLastResult(mStmt));

    ulnResult *sFirst = AddResult(0, 2);
    ulnResult *sSecond = AddResult(3, 3);
    const std::vector<std::pair<ulnResult *, uint32_t>> sWalk = {
        {sFirst, 1}, {sFirst, 2}, {sFirst, 3}, {sSecond, 4}};
    for (const auto &sStep : sWalk) {
        ulnResult *sResult = ulnStmtGetNextResult(mStmt);
        ASSERT_EQ(sResult, sStep.first);
        EXPECT_EQ(mStmt->mCurrentResultRowNumber, sStep.second);
        mStmt->mCurrentResult = sResult;
        EXPECT_EQ(ulnStmtIsLastResult(mStmt), sResult == sSecond);
    }
    EXPECT_EQ(ulnStmtGetNextResult(mStmt), nullptr);
    EXPECT_EQ(mStmt->mCurrentResultRowNumber, 4u);

    // With result sets, the last one is the last result set SQLMoreResults reaches.
    mStmt->mResultSetCount = 2;
    mStmt->mCurrentResultSetNumber = 0;
    EXPECT_FALSE(ulnStmtIsLastResult(mStmt));
    mStmt->mCurrentResultSetNumber = 1;
    EXPECT_TRUE(ulnStmtIsLastResult(mStmt));

    // A reset keeps the entries for reuse and forgets the walk.
    ulnStmtFreeAllResult(mStmt);
    EXPECT_EQ(mStmt->mCurrentResult, nullptr);
    EXPECT_EQ(mStmt->mCurrentResultRowNumber, 0u);
    EXPECT_EQ(ulnStmtGetNextResult(mStmt), nullptr);
    EXPECT_EQ(mStmt->mResultFreeList.mNext, &sFirst->mList);
    EXPECT_EQ(sFirst->mList.mNext, &sSecond->mList);
}

TEST_F(StmtTest, ChunkGrowsOnlyWhenAskedForMore)
{
    uint8_t *sData = nullptr;
    mStmt->mChunk.mSize = ULN_STMT_CHUNK_SIZE;
    ASSERT_EQ(ulnStmtAllocChunk(mStmt, 100, &sData), 0);
    uint8_t *sFirst = sData;
    ASSERT_NE(sFirst, nullptr);
    EXPECT_EQ(mStmt->mChunk.mSize, (uint32_t)ULN_STMT_CHUNK_SIZE);
    ASSERT_EQ(ulnStmtAllocChunk(mStmt, 200, &sData), 0);
    EXPECT_EQ(sData, sFirst);
    ASSERT_EQ(ulnStmtAllocChunk(mStmt, ULN_STMT_CHUNK_SIZE + 1, &sData), 0);
    EXPECT_NE(sData, sFirst);
    EXPECT_EQ(mStmt->mChunk.mSize, (uint32_t)ULN_STMT_CHUNK_SIZE + 1);
    sData[ULN_STMT_CHUNK_SIZE] = 1;
}

TEST_F(StmtTest, EnsureFunctionsGrowNeverShrinkAndTheRowsetTextKeepsItsContents)
{
    ASSERT_EQ(ulnStmtEnsureAllocPrepareTextBuf(mStmt, 10), 0);
    char *sText = mStmt->mPrepareTextBuf;
    ASSERT_EQ(ulnStmtEnsureAllocPrepareTextBuf(mStmt, 5), 0);
    EXPECT_EQ(mStmt->mPrepareTextBuf, sText);
    EXPECT_EQ(mStmt->mPrepareTextBufSize, 10);
    ASSERT_EQ(ulnStmtEnsureAllocPrepareTextBuf(mStmt, 11), 0);
    EXPECT_EQ(mStmt->mPrepareTextBufSize, 11);

    mStmt->mQstrForUpdateLen = 9;
    ASSERT_EQ(ulnStmtEnsureAllocQstrForUpdate(mStmt, 8), 0);
    EXPECT_EQ(mStmt->mQstrForUpdateLen, 0);
    ASSERT_EQ(ulnStmtEnsureAllocQstrForDelete(mStmt, 8), 0);
    ASSERT_EQ(ulnStmtEnsureAllocDeferredQstr(mStmt, 8), 0);
    ASSERT_EQ(ulnStmtEnsureAllocRowsetParamBuf(mStmt, 8), 0);
    ASSERT_EQ(ulnStmtEnsureAllocRowsetParamStatusBuf(mStmt, 4), 0);
    mStmt->mRowsetParamStatusBuf[3] = 1;
    ASSERT_EQ(ulnStmtEnsureAllocColumnIgnoreFlagsBuf(mStmt, 4), 0);
    mStmt->mColumnIgnoreFlagsBuf[3] = 1;
    ASSERT_EQ(ulnStmtAllocPlanTree(mStmt, 16), 0);
    ASSERT_EQ(ulnStmtAllocPlanTree(mStmt, 32), 0);

    ASSERT_EQ(ulnStmtEnsureReallocQstrForRowset(mStmt, 4), 0);
    memcpy(mStmt->mQstrForRowset, "abc", 4);
    ASSERT_EQ(ulnStmtEnsureReallocQstrForRowset(mStmt, 4096), 0);
    EXPECT_STREQ(mStmt->mQstrForRowset, "abc");

    // Every owned buffer is allocated here: destruction's release leaks none (ASan).
    ASSERT_EQ(ulnAnalyzeStmtCreate(&mStmt->mAnalyzeStmt, "a = :b", 6), 0);
    ulnStmtFreeOwnedBuffers(mStmt);
    EXPECT_EQ(mStmt->mAnalyzeStmt, nullptr);
    EXPECT_EQ(mStmt->mPlanTree, nullptr);
    EXPECT_EQ(mStmt->mColumnIgnoreFlagsBufSize, 0);
    EXPECT_EQ(mStmt->mDeferredQstrSize, 0);
}

}  // namespace
