// SQLFetch, SQLFetchScroll, SQLExtendedFetch and SQLCloseCursor against the
// SQL-executing test server: rowsets out of the row cache with their refills, the moves
// of every orientation, row statuses and rows fetched, binding layouts, errors that
// arrive while rows stream in, and closing the cursor.
#include "ul/uln/ulnFetch.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "ul/uln/ulnAllocHandle.h"
#include "ul/uln/ulnBind.h"
#include "ul/uln/ulnExecute.h"
#include "ul/uln/ulnStmtAttr.h"
#include "uln_test_sql_session.h"

namespace {

using zeph::test::SqlSessionTest;
namespace sql = zeph::test::sql;

constexpr int16_t  kSqlCChar = 1;
constexpr int16_t  kSqlCSLong = -16;
constexpr uint16_t kRowSuccess = 0;
constexpr uint16_t kRowNoRow = 3;
constexpr int      kMaxRowset = 40;

// A 25-row table, and the rowset buffers of a query over it bound column-wise.
class Fetch : public SqlSessionTest {
protected:
    std::string initSql() const override
    {
        return "CREATE TABLE big (a INTEGER PRIMARY KEY, b VARCHAR(20));"
               "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < " +
               std::to_string(rowCountOfTable()) +
               ") INSERT INTO big SELECT x, 'row ' || x FROM n;";
    }

    virtual int rowCountOfTable() const { return 25; }

    int16_t execDirect(ulnStmt *aStmt, const char *aSql)
    {
        return ulnExecDirect(aStmt, const_cast<char *>(aSql), SQL_NTS);
    }

    int16_t setAttr(int32_t aAttribute, uintptr_t aValue)
    {
        return ulnSetStmtAttr(mStmt, aAttribute, reinterpret_cast<void *>(aValue));
    }

    // Binds both columns column-wise with a rowset of aRowset rows, the row status array
    // and the rows-fetched count.
    void bindRowset(uint32_t aRowset)
    {
        ASSERT_EQ(setAttr(SQL_ATTR_ROW_ARRAY_SIZE, aRowset), SQL_SUCCESS) << diag(mStmt);
        ASSERT_EQ(setAttr(SQL_ATTR_ROW_STATUS_PTR, reinterpret_cast<uintptr_t>(mStatus.data())), SQL_SUCCESS);
        ASSERT_EQ(setAttr(SQL_ATTR_ROWS_FETCHED_PTR, reinterpret_cast<uintptr_t>(&mFetched)), SQL_SUCCESS);
        ASSERT_EQ(ulnBindCol(mStmt, 1, kSqlCSLong, mKeys.data(), 4, mKeyInd.data()), SQL_SUCCESS) << diag(mStmt);
        ASSERT_EQ(ulnBindCol(mStmt, 2, kSqlCChar, mTexts.data(), 16, mTextLen.data()), SQL_SUCCESS) << diag(mStmt);
    }

    void open(const char *aSql = "SELECT a, b FROM big ORDER BY a")
    {
        ASSERT_EQ(execDirect(mStmt, aSql), SQL_SUCCESS) << diag(mStmt);
    }

    // Clears the buffers so that a fetch shows what it wrote.
    void clearBuffers()
    {
        mKeys.fill(-1);
        mStatus.fill(0xEEEE);
        for (auto &sText : mTexts) {
            sText.fill('\0');
        }
        mFetched = 0xEEEE;
    }

    // Checks a fetched rowset: aCount rows starting at key aFirstKey, then SQL_ROW_NOROW up
    // to aRowset.
    void expectRowset(int32_t aFirstKey, uint32_t aCount, uint32_t aRowset)
    {
        EXPECT_EQ(mFetched, aCount);
        for (uint32_t i = 0; i < aCount; i++) {
            EXPECT_EQ(mKeys[i], aFirstKey + (int32_t)i) << "row " << i + 1;
            EXPECT_EQ(std::string(mTexts[i].data()), "row " + std::to_string(aFirstKey + (int32_t)i)) << "row " << i + 1;
            EXPECT_EQ(mStatus[i], kRowSuccess) << "row " << i + 1;
        }
        for (uint32_t i = aCount; i < aRowset; i++) {
            EXPECT_EQ(mStatus[i], kRowNoRow) << "row " << i + 1;
        }
    }

    std::array<int32_t, kMaxRowset>               mKeys{};
    std::array<int32_t, kMaxRowset>               mKeyInd{};
    std::array<std::array<char, 16>, kMaxRowset> mTexts{};
    std::array<int32_t, kMaxRowset>               mTextLen{};
    std::array<uint16_t, kMaxRowset>              mStatus{};
    uint32_t                                      mFetched = 0;
};

TEST_F(Fetch, RowsetsOfTenOverTwentyFiveRows)
{
    open();
    bindRowset(10);
    const struct {
        int16_t  mReturn;
        int32_t  mFirstKey;
        uint32_t mCount;
    } sSteps[] = {{SQL_SUCCESS, 1, 10}, {SQL_SUCCESS, 11, 10}, {SQL_SUCCESS, 21, 5}, {SQL_NO_DATA, 0, 0}};
    for (const auto &sStep : sSteps) {
        clearBuffers();
        ASSERT_EQ(ulnFetch(mStmt), sStep.mReturn) << "rowset from " << sStep.mFirstKey << ": " << diag(mStmt);
        expectRowset(sStep.mFirstKey, sStep.mCount, 10);
        EXPECT_EQ(ULN_OBJ_GET_STATE(mStmt), ULN_S_S6);
    }
    EXPECT_TRUE(mServer->faults().empty());
}

}  // namespace
