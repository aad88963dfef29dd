// Fetch replies from the SQL test server land in the row cache: the beginning of the
// result set describes the slots and estimates a row, every row is kept raw, the end
// makes the result-set size known, and the cached rows convert into bound buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ul/uln/ulnCache.h"
#include "ul/uln/ulnExecute.h"
#include "uln_test_sql_session.h"

namespace {

// Runs queries over a 25-row table and inspects the statement's row cache directly, without going
// through the fetch calls. The prefetch row count set before execution decides how much the first
// reply brings: more than the table holds brings the end too, fewer leave the server cursor open.
// The first test then copies cached rows into bound arrays one at a time.
class FetchReplies : public zeph::test::SqlSessionTest {
protected:
    // The recursive query yields 1 to 25 with texts "row1" to "row25"; the counts expected in the
    // tests depend on that limit.
    std::string initSql() const override
    {
        return "CREATE TABLE n (a INTEGER PRIMARY KEY, b VARCHAR(20));"
               "INSERT INTO n WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 25) "
               "SELECT x, 'row' || x FROM c;";
    }
    int16_t execDirect(ulnStmt *aStmt, const char *aSql)
    {
        return ulnExecDirect(aStmt, const_cast<char *>(aSql), SQL_NTS);
    }
};

TEST_F(FetchReplies, RowsOfOneReplyAreCachedRawAndConvertIntoBoundBuffers)
{
    // Above 25, so one reply carries all rows together with the end of the result.
    mStmt->mAttrPrefetchRows = 100;
    ASSERT_EQ(execDirect(mStmt, "SELECT a, b FROM n ORDER BY a"), SQL_SUCCESS) << diag(mStmt);
    ulnCache *sCache = mStmt->mCache;
    ASSERT_NE(sCache, nullptr);
    EXPECT_EQ(ulnCacheGetRowCount(sCache), 25u);
    EXPECT_EQ(sCache->mResultSetSize, 25);  // the end came with the rows
    EXPECT_EQ(sCache->mIsInvalidated, 0);
    EXPECT_EQ(sCache->mHasLobColumn, 0);
    EXPECT_GT(sCache->mSingleRowSize, 16u);
    EXPECT_EQ(sCache->mSingleRowSize % 8, 0u);
    EXPECT_EQ(mStmt->mFetchedRowCount, 25u);
    EXPECT_EQ(mStmt->mCursor.mIsServerCursorOpen, 0u);

    // Column-wise into arrays of 25, every row by its position.
    int32_t sA[25] = {};
    // Eight bytes hold the longest text, "row25", with its terminating NUL.
    char    sB[25][8] = {};
    int32_t sBLen[25] = {};
    uint16_t sStatus[25] = {};
    ASSERT_EQ(ulnBindCol(mStmt, 1, -16, sA, 4, nullptr), SQL_SUCCESS) << diag(mStmt);
    ASSERT_EQ(ulnBindCol(mStmt, 2, 1, sB, 8, sBLen), SQL_SUCCESS) << diag(mStmt);
    ulnStmtSetAttrRowStatusPtr(mStmt, sStatus);
    ulnFnContext sFn;
    ulnInitFnContext(&sFn, ULN_FID_FETCH, mStmt, ULN_OBJ_TYPE_STMT);
    for (uint32_t i = 1; i <= 25; i++) {
        // Cache positions count from 1. The same number is passed to the copy as the row's place
        // in the arrays, so row i lands in element i - 1.
        ulnCacheRP *sRow = ulnCacheGetCachedRow(sCache, i);
        ASSERT_NE(sRow, nullptr) << i;
        ASSERT_EQ(ulnCacheRowCopyToUserBuffer(&sFn, &mDbc->mPtContext, sRow, sCache, mStmt, i), 0) << i;
    }
    for (int i = 0; i < 25; i++) {
        SCOPED_TRACE(i);
        std::string sText = "row" + std::to_string(i + 1);
        EXPECT_EQ(sA[i], i + 1);
        EXPECT_EQ(sBLen[i], (int32_t)sText.size());
        EXPECT_EQ(std::string(sB[i]), sText);
        EXPECT_EQ(sStatus[i], 0);
    }
}

TEST_F(FetchReplies, APartialReplyLeavesTheEndUnknownAndAnEmptyResultIsKnownEmpty)
{
    mStmt->mAttrPrefetchRows = 10;
    ASSERT_EQ(execDirect(mStmt, "SELECT a, b FROM n ORDER BY a"), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(ulnCacheGetRowCount(mStmt->mCache), 10u);
    // INT64_MAX stands for a size not known yet, and the cursor stays open for the 15 rows still
    // to come.
    EXPECT_EQ(mStmt->mCache->mResultSetSize, INT64_MAX);
    EXPECT_EQ(mStmt->mCursor.mIsServerCursorOpen, 1u);
    EXPECT_EQ(ulnCacheGetCachedRow(mStmt->mCache, 10)->mPosition, 10);
    EXPECT_EQ(ulnCacheGetCachedRow(mStmt->mCache, 11), nullptr);

    ulnStmt *sEmpty = newStatement();
    sEmpty->mAttrPrefetchRows = 10;
    ASSERT_EQ(execDirect(sEmpty, "SELECT a, b FROM n WHERE a > 100"), SQL_SUCCESS) << diag(sEmpty);
    EXPECT_EQ(ulnCacheGetRowCount(sEmpty->mCache), 0u);
    // Zero is a known size, unlike INT64_MAX: the end arrived although no row did, so the server
    // cursor is already closed.
    EXPECT_EQ(sEmpty->mCache->mResultSetSize, 0);
    EXPECT_EQ(sEmpty->mCursor.mIsServerCursorOpen, 0u);
}

}  // namespace
