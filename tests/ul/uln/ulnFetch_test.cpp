// SQLFetch, SQLFetchScroll, SQLExtendedFetch and SQLCloseCursor against the
// SQL-executing test server: rowsets out of the row cache with their refills, the moves
// of every orientation, row statuses and rows fetched, binding layouts, errors that
// arrive while rows stream in, and closing the cursor.
#include "ul/uln/ulnFetch.h"

#include <gtest/gtest.h>

#include <array>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ul/uln/ulnAllocHandle.h"
#include "ul/uln/ulnBind.h"
#include "ul/uln/ulnCache.h"
#include "ul/uln/ulnCursor.h"
#include "ul/uln/ulnExecute.h"
#include "ul/uln/ulnGetData.h"
#include "ul/uln/ulnStmtAttr.h"
#include "uln_test_sql_session.h"
#include "uln_test_trace.h"

namespace {

using zeph::test::SqlSessionTest;
namespace sql = zeph::test::sql;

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

    // These tests follow the rows reply by reply: a fetch whose count the server chooses
    // gets one row, not a block.
    void configure(zeph::test::SqlServerConfig &aConfig) const override { aConfig.mFetchFillsBlock = false; }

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
        ASSERT_EQ(ulnBindCol(mStmt, 1, SQL_C_SLONG, mKeys.data(), 4, mKeyInd.data()), SQL_SUCCESS) << diag(mStmt);
        ASSERT_EQ(ulnBindCol(mStmt, 2, SQL_C_CHAR, mTexts.data(), 16, mTextLen.data()), SQL_SUCCESS) << diag(mStmt);
    }

    // A static cursor, which scrolls.
    void makeScrollable()
    {
        ASSERT_EQ(setAttr(SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC), SQL_SUCCESS_WITH_INFO) << diag(mStmt);
        ASSERT_EQ(ulnStmtGetAttrCursorScrollable(mStmt), (uint32_t)SQL_SCROLLABLE);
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
            EXPECT_EQ(mStatus[i], SQL_ROW_SUCCESS) << "row " << i + 1;
        }
        for (uint32_t i = aCount; i < aRowset; i++) {
            EXPECT_EQ(mStatus[i], SQL_ROW_NOROW) << "row " << i + 1;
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
        EXPECT_EQ(ulnCursorCalcRowCountToCopyToUser(&mStmt->mCursor), (int64_t)sStep.mCount);
        EXPECT_EQ(ULN_OBJ_GET_STATE(mStmt), ULN_S_S6);
        // The server keeps the cursor until the last rows came with the end.
        EXPECT_EQ(ulnCursorHasNoData(&mStmt->mCursor), sStep.mFirstKey != 1 && sStep.mFirstKey != 11);
    }
    EXPECT_TRUE(mServer->faults().empty());
}

// With prefetch rows matching the rowset, each refill is one message asking for the
// rowset's rows; rowsets the cache holds cost none, and no request follows the end.
TEST_F(Fetch, EachRefillIsOneRequestForTheMissingRows)
{
    ASSERT_EQ(setAttr(ZEPHALON_PREFETCH_ROWS, 10), SQL_SUCCESS) << diag(mStmt);
    mServer->clearMessageLog();
    open();
    bindRowset(10);
    for (uint32_t sCount : {10u, 10u, 5u}) {
        ASSERT_EQ(ulnFetch(mStmt), SQL_SUCCESS) << diag(mStmt);
        EXPECT_EQ(mFetched, sCount);
    }
    ASSERT_EQ(ulnFetch(mStmt), SQL_NO_DATA);
    ASSERT_EQ(ulnFetch(mStmt), SQL_NO_DATA);
    std::vector<std::string> sLog = mServer->messageLog();
    ASSERT_EQ(sLog.size(), 3u) << ::testing::PrintToString(sLog);
    EXPECT_EQ(sLog[0], "PrepareByCID ColumnInfoGet ExecuteV2 ColumnInfoGet FetchV2:10");
    EXPECT_EQ(sLog[1], "FetchV2:10");
    EXPECT_EQ(sLog[2], "FetchV2:10");
}

// The moves of a scrollable cursor over 25 rows: where each rowset starts, how many rows
// it has and the warning of a move short of the first rowset.
TEST_F(Fetch, ScrollableMovesLandWhereTheCursorRulesSay)
{
    struct Move {
        int16_t     mOrientation;
        int32_t     mOffset;
    };
    const struct Case {
        const char *mName;
        uint32_t    mRowset;
        Move        mBefore;  // a move made first; orientation 0 for none
        Move        mMove;
        int16_t     mReturn;
        int32_t     mFirstKey;
        uint32_t    mCount;
        const char *mState;  // SQLSTATE of the first record, "" for none
    } sCases[] = {
        {"ABSOLUTE -3", 10, {0, 0}, {ULN_FETCH_ABSOLUTE, -3}, SQL_SUCCESS, 23, 3, ""},
        {"ABSOLUTE -30 before start", 10, {0, 0}, {ULN_FETCH_ABSOLUTE, -30}, SQL_NO_DATA, 0, 0, ""},
        {"ABSOLUTE -30 within the rowset", 40, {0, 0}, {ULN_FETCH_ABSOLUTE, -30}, SQL_SUCCESS_WITH_INFO, 1, 25,
         "01S06"},
        {"ABSOLUTE 26 after end", 10, {0, 0}, {ULN_FETCH_ABSOLUTE, 26}, SQL_NO_DATA, 0, 0, ""},
        {"RELATIVE -5 from 3", 10, {ULN_FETCH_ABSOLUTE, 3}, {ULN_FETCH_RELATIVE, -5}, SQL_SUCCESS_WITH_INFO, 1, 10,
         "01S06"},
        {"RELATIVE -1 from 1", 10, {ULN_FETCH_FIRST, 0}, {ULN_FETCH_RELATIVE, -1}, SQL_NO_DATA, 0, 0, ""},
        {"RELATIVE 4 from 3", 10, {ULN_FETCH_ABSOLUTE, 3}, {ULN_FETCH_RELATIVE, 4}, SQL_SUCCESS, 7, 10, ""},
        {"PRIOR after end", 10, {ULN_FETCH_ABSOLUTE, 26}, {ULN_FETCH_PRIOR, 0}, SQL_SUCCESS, 16, 10, ""},
        {"PRIOR from 5", 10, {ULN_FETCH_ABSOLUTE, 5}, {ULN_FETCH_PRIOR, 0}, SQL_SUCCESS_WITH_INFO, 1, 10, "01S06"},
        {"FIRST after LAST", 10, {ULN_FETCH_LAST, 0}, {ULN_FETCH_FIRST, 0}, SQL_SUCCESS, 1, 10, ""},
        {"LAST", 10, {0, 0}, {ULN_FETCH_LAST, 0}, SQL_SUCCESS, 16, 10, ""},
        {"NEXT after ABSOLUTE 20", 10, {ULN_FETCH_ABSOLUTE, 20}, {ULN_FETCH_NEXT, 0}, SQL_NO_DATA, 0, 0, ""},
    };
    makeScrollable();
    ASSERT_EQ(prepare(mStmt, "SELECT a, b FROM big ORDER BY a"), SQL_SUCCESS) << diag(mStmt);
    for (const Case &sCase : sCases) {
        SCOPED_TRACE(sCase.mName);
        ASSERT_EQ(ulnExecute(mStmt), SQL_SUCCESS) << diag(mStmt);
        bindRowset(sCase.mRowset);
        if (sCase.mBefore.mOrientation != 0) {
            int16_t sBefore = ulnFetchScroll(mStmt, sCase.mBefore.mOrientation, sCase.mBefore.mOffset);
            ASSERT_TRUE(sBefore == SQL_SUCCESS || sBefore == SQL_NO_DATA) << diag(mStmt);
        }
        clearBuffers();
        EXPECT_EQ(ulnFetchScroll(mStmt, sCase.mMove.mOrientation, sCase.mMove.mOffset), sCase.mReturn)
            << diag(mStmt);
        EXPECT_EQ(diag(mStmt).substr(0, 5), std::string(sCase.mState));
        expectRowset(sCase.mFirstKey, sCase.mCount, sCase.mRowset);
        ASSERT_EQ(ulnCloseCursor(mStmt), SQL_SUCCESS) << diag(mStmt);
        EXPECT_EQ(ULN_OBJ_GET_STATE(mStmt), ULN_S_S3);
    }
    EXPECT_TRUE(mServer->faults().empty()) << ::testing::PrintToString(mServer->faults());
}

// Bookmarks of a scrollable cursor are the rows' positions: bound as column 0, and the
// start of a FETCH_BOOKMARK move.
TEST_F(Fetch, BookmarksAreRowPositions)
{
    makeScrollable();
    ASSERT_EQ(setAttr(SQL_ATTR_USE_BOOKMARKS, SQL_UB_ON), SQL_SUCCESS) << diag(mStmt);
    ASSERT_EQ(prepare(mStmt, "SELECT a, b FROM big ORDER BY a"), SQL_SUCCESS) << diag(mStmt);
    ASSERT_EQ(ulnExecute(mStmt), SQL_SUCCESS) << diag(mStmt);
    bindRowset(3);
    std::array<int32_t, 3> sBookmarks{};
    ASSERT_EQ(ulnBindCol(mStmt, 0, SQL_C_BOOKMARK, sBookmarks.data(), 4, nullptr), SQL_SUCCESS) << diag(mStmt);
    ASSERT_EQ(ulnFetchScroll(mStmt, ULN_FETCH_ABSOLUTE, 5), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(sBookmarks, (std::array<int32_t, 3>{5, 6, 7}));
    expectRowset(5, 3, 3);

    int32_t sStart = 10;
    ASSERT_EQ(setAttr(SQL_ATTR_FETCH_BOOKMARK_PTR, reinterpret_cast<uintptr_t>(&sStart)), SQL_SUCCESS);
    ASSERT_EQ(ulnFetchScroll(mStmt, ULN_FETCH_BOOKMARK, 2), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(sBookmarks[0], 12);
    expectRowset(12, 3, 3);
    sStart = 0;
    EXPECT_EQ(ulnFetchScroll(mStmt, ULN_FETCH_BOOKMARK, 2), SQL_ERROR);
    EXPECT_EQ(diag(mStmt), "HY111 Invalid bookmark value");

    // A variable-length bookmark type needs variable-length bookmarks.
    std::array<int64_t, 3> sWide{};
    ASSERT_EQ(ulnBindCol(mStmt, 0, SQL_C_VARBOOKMARK, sWide.data(), 8, nullptr), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(ulnFetchScroll(mStmt, ULN_FETCH_FIRST, 0), SQL_ERROR);
    EXPECT_EQ(diag(mStmt), "07006 Restricted data type attribute violation");
}

TEST_F(Fetch, ForwardOnlyCursorTakesOnlyNext)
{
    open();
    bindRowset(10);
    for (int16_t sOrientation : {ULN_FETCH_PRIOR, ULN_FETCH_FIRST, ULN_FETCH_LAST, ULN_FETCH_ABSOLUTE}) {
        EXPECT_EQ(ulnFetchScroll(mStmt, sOrientation, 1), SQL_ERROR) << sOrientation;
        EXPECT_EQ(diag(mStmt), "HY106 Fetch type out of range.");
    }
    // The refused calls left the cursor where it was.
    ASSERT_EQ(ulnFetchScroll(mStmt, ULN_FETCH_NEXT, 0), SQL_SUCCESS) << diag(mStmt);
    expectRowset(1, 10, 10);
}

TEST_F(Fetch, RowArraySizeChangedBetweenFetchesMovesByTheOldSizeOnce)
{
    open();
    bindRowset(10);
    ASSERT_EQ(ulnFetch(mStmt), SQL_SUCCESS) << diag(mStmt);
    expectRowset(1, 10, 10);
    ASSERT_EQ(setAttr(SQL_ATTR_ROW_ARRAY_SIZE, 5), SQL_SUCCESS) << diag(mStmt);
    for (int32_t sFirst : {11, 16, 21}) {
        clearBuffers();
        ASSERT_EQ(ulnFetch(mStmt), SQL_SUCCESS) << diag(mStmt);
        expectRowset(sFirst, 5, 5);
    }
    ASSERT_EQ(ulnFetch(mStmt), SQL_NO_DATA);
}

// Row-wise binding into records of the application's own layout, shifted by the bind
// offset.
TEST_F(Fetch, RowWiseBindingWithOffset)
{
    struct Record {
        int32_t mKey;
        int32_t mKeyInd;
        char    mText[12];
        int32_t mTextLen;
    };
    Record   sRecords[7] = {};
    uint32_t sOffset = 2 * sizeof(Record);
    open();
    ASSERT_EQ(setAttr(SQL_ATTR_ROW_ARRAY_SIZE, 5), SQL_SUCCESS);
    ASSERT_EQ(setAttr(SQL_ATTR_ROW_BIND_TYPE, sizeof(Record)), SQL_SUCCESS) << diag(mStmt);
    ASSERT_EQ(setAttr(SQL_ATTR_ROW_BIND_OFFSET_PTR, reinterpret_cast<uintptr_t>(&sOffset)), SQL_SUCCESS);
    ASSERT_EQ(setAttr(SQL_ATTR_ROW_STATUS_PTR, reinterpret_cast<uintptr_t>(mStatus.data())), SQL_SUCCESS);
    ASSERT_EQ(ulnBindCol(mStmt, 1, SQL_C_SLONG, &sRecords[0].mKey, 4, &sRecords[0].mKeyInd), SQL_SUCCESS);
    ASSERT_EQ(ulnBindCol(mStmt, 2, SQL_C_CHAR, sRecords[0].mText, sizeof(sRecords[0].mText), &sRecords[0].mTextLen),
              SQL_SUCCESS);
    ASSERT_EQ(ulnFetch(mStmt), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(sRecords[0].mKey, 0);
    EXPECT_EQ(sRecords[1].mKey, 0);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(sRecords[i + 2].mKey, i + 1);
        EXPECT_EQ(sRecords[i + 2].mKeyInd, 4);
        EXPECT_EQ(std::string(sRecords[i + 2].mText), "row " + std::to_string(i + 1));
        EXPECT_EQ(sRecords[i + 2].mTextLen, (int32_t)std::string("row " + std::to_string(i + 1)).size());
        EXPECT_EQ(mStatus[i], SQL_ROW_SUCCESS);
    }
}

TEST_F(Fetch, ColumnWiseBindingFillsEachArray)
{
    open();
    bindRowset(4);
    ASSERT_EQ(ulnFetch(mStmt), SQL_SUCCESS) << diag(mStmt);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(mKeyInd[i], 4);
        EXPECT_EQ(mTextLen[i], (int32_t)std::string("row " + std::to_string(i + 1)).size());
    }
    expectRowset(1, 4, 4);
}

// SQLExtendedFetch reports through its own arguments, a cut value as plain success (where
// SQLFetchScroll says success with information), and leaves the statement's arrays alone.
TEST_F(Fetch, ExtendedFetchStatusesAndCount)
{
    std::array<uint16_t, 10> sOwnStatus{};
    sOwnStatus.fill(0x7777);
    std::array<char, 5 * 20> sShort{};  // "row 1" does not fit in 5 bytes with its NUL
    std::array<int32_t, 20>  sShortLen{};
    uint32_t                sOwnFetched = 0x7777;
    open();
    ASSERT_EQ(setAttr(SQL_ATTR_ROW_ARRAY_SIZE, 4), SQL_SUCCESS);
    ASSERT_EQ(setAttr(SQL_ROWSET_SIZE, 4), SQL_SUCCESS) << diag(mStmt);
    ASSERT_EQ(setAttr(SQL_ATTR_ROW_STATUS_PTR, reinterpret_cast<uintptr_t>(sOwnStatus.data())), SQL_SUCCESS);
    ASSERT_EQ(setAttr(SQL_ATTR_ROWS_FETCHED_PTR, reinterpret_cast<uintptr_t>(&sOwnFetched)), SQL_SUCCESS);
    ASSERT_EQ(ulnBindCol(mStmt, 1, SQL_C_SLONG, mKeys.data(), 4, nullptr), SQL_SUCCESS);
    ASSERT_EQ(ulnBindCol(mStmt, 2, SQL_C_CHAR, sShort.data(), 5, sShortLen.data()), SQL_SUCCESS);

    std::array<uint16_t, 6> sStatus{};
    sStatus.fill(0xEEEE);
    uint32_t sCount = 0xEEEE;
    EXPECT_EQ(ulnExtendedFetch(mStmt, ULN_FETCH_NEXT, 0, &sCount, sStatus.data()), SQL_SUCCESS_WITH_INFO)
        << diag(mStmt);
    EXPECT_EQ(diag(mStmt).substr(0, 5), "01004");
    EXPECT_EQ(sCount, 4u);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(mKeys[i], i + 1);
        EXPECT_EQ(sStatus[i], SQL_ROW_SUCCESS) << i;
    }
    EXPECT_EQ(sStatus[4], 0xEEEE);  // beyond the rowset: untouched
    EXPECT_EQ(sOwnStatus[0], 0x7777);
    EXPECT_EQ(sOwnFetched, 0x7777u);
    EXPECT_EQ(ulnStmtGetAttrRowStatusPtr(mStmt), sOwnStatus.data());

    // SQLFetchScroll marks the same cut as information, in the statement's own arrays.
    EXPECT_EQ(ulnFetchScroll(mStmt, ULN_FETCH_NEXT, 0), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(sOwnFetched, 4u);
    EXPECT_EQ(mKeys[0], 5);
    EXPECT_EQ(sOwnStatus[0], 6);
    EXPECT_EQ(sOwnStatus[3], 6);

    // The last rows (9 to 25; the new size counts from the next rowset on): a short
    // rowset ends in SQL_ROW_NOROW, then no data.
    ASSERT_EQ(setAttr(SQL_ROWSET_SIZE, 20), SQL_SUCCESS);
    std::array<uint16_t, 20> sLongStatus{};
    EXPECT_EQ(ulnExtendedFetch(mStmt, ULN_FETCH_NEXT, 0, &sCount, sLongStatus.data()), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(sCount, 17u);
    EXPECT_EQ(mKeys[0], 9);
    EXPECT_EQ(sLongStatus[16], SQL_ROW_SUCCESS);
    EXPECT_EQ(sLongStatus[17], SQL_ROW_NOROW);
    EXPECT_EQ(sLongStatus[19], SQL_ROW_NOROW);
    EXPECT_EQ(ulnExtendedFetch(mStmt, ULN_FETCH_NEXT, 0, &sCount, nullptr), SQL_NO_DATA);
    EXPECT_EQ(sCount, 0u);
}

TEST_F(Fetch, CloseCursorThenExecuteAgain)
{
    ASSERT_EQ(prepare(mStmt, "SELECT a, b FROM big ORDER BY a"), SQL_SUCCESS) << diag(mStmt);
    ASSERT_EQ(ulnExecute(mStmt), SQL_SUCCESS) << diag(mStmt);
    bindRowset(3);
    ASSERT_EQ(ulnFetch(mStmt), SQL_SUCCESS) << diag(mStmt);
    mServer->clearMessageLog();
    ASSERT_EQ(ulnCloseCursor(mStmt), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(ULN_OBJ_GET_STATE(mStmt), ULN_S_S3);
    EXPECT_EQ(mServer->messageLog(), std::vector<std::string>{"Free"});
    // A closed cursor cannot fetch nor be closed again.
    EXPECT_EQ(ulnFetch(mStmt), SQL_ERROR);
    EXPECT_EQ(ulnCloseCursor(mStmt), SQL_ERROR);
    EXPECT_EQ(diag(mStmt).substr(0, 5), "24000");

    ASSERT_EQ(ulnExecute(mStmt), SQL_SUCCESS) << diag(mStmt);
    clearBuffers();
    ASSERT_EQ(ulnFetch(mStmt), SQL_SUCCESS) << diag(mStmt);
    expectRowset(1, 3, 3);
    EXPECT_TRUE(mServer->faults().empty()) << ::testing::PrintToString(mServer->faults());
}

TEST_F(Fetch, FreeStmtCloseEndsTheCursorOnTheServer)
{
    open();
    bindRowset(10);
    ASSERT_EQ(ulnFetch(mStmt), SQL_SUCCESS) << diag(mStmt);
    uint32_t sFrees = mServer->opCount(sql::kOpFree);
    ASSERT_EQ(ulnFreeStmt(mStmt, SQL_CLOSE), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(mServer->opCount(sql::kOpFree), sFrees + 1);
    EXPECT_NE(ULN_OBJ_GET_STATE(mStmt), ULN_S_S6);
    // A cursor whose result set ended is closed without asking the server.
    open();
    bindRowset(30);
    ASSERT_EQ(ulnFetch(mStmt), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(mFetched, 25u);
    ASSERT_EQ(ulnFreeStmt(mStmt, SQL_CLOSE), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(mServer->opCount(sql::kOpFree), sFrees + 1);
}

// The fetch calls trace at the level of frequent calls, their failures at the lowest.
TEST_F(Fetch, TraceRecordsOfTheFetchCalls)
{
    zeph::test::TraceCapture sTrace("high");
    open();
    bindRowset(10);
    uint32_t sCount = 0;
    EXPECT_EQ(ulnFetch(mStmt), SQL_SUCCESS);
    EXPECT_EQ(ulnFetchScroll(mStmt, ULN_FETCH_PRIOR, 0), SQL_ERROR);
    EXPECT_EQ(ulnFetchScroll(mStmt, ULN_FETCH_NEXT, 0), SQL_SUCCESS);
    EXPECT_EQ(ulnExtendedFetch(mStmt, ULN_FETCH_NEXT, 0, &sCount, nullptr), SQL_SUCCESS);
    EXPECT_EQ(ulnExtendedFetch(mStmt, ULN_FETCH_LAST, 0, &sCount, nullptr), SQL_ERROR);
    const std::string sAll = sTrace.finish();
    for (const char *sLine : {"ulnFetch          | 10", "ulnFetchScroll    | [orient: 4] fail",
                              "ulnFetchScroll    | [orient: 1] 10", "ulnExtendedFetch  | [orient: 1] 1",
                              "ulnExtendedFetch  | [orient: 3] fail"}) {
        EXPECT_NE(sAll.find(sLine), std::string::npos) << sLine << "\n" << sAll;
    }
}

// The end of the result set comes in a reply of its own.
class FetchLateEnd : public Fetch {
protected:
    void configure(zeph::test::SqlServerConfig &aConfig) const override
    {
        Fetch::configure(aConfig);
        aConfig.mLateFetchEnd = true;
    }
};

TEST_F(FetchLateEnd, RowsetsOfTenOverTwentyFiveRows)
{
    ASSERT_EQ(setAttr(ZEPHALON_PREFETCH_ROWS, 10), SQL_SUCCESS) << diag(mStmt);
    open();
    bindRowset(10);
    mServer->clearMessageLog();
    const struct {
        int32_t  mFirstKey;
        uint32_t mCount;
    } sRowsets[] = {{1, 10}, {11, 10}, {21, 5}};
    for (const auto &sRowset : sRowsets) {
        clearBuffers();
        ASSERT_EQ(ulnFetch(mStmt), SQL_SUCCESS) << diag(mStmt);
        expectRowset(sRowset.mFirstKey, sRowset.mCount, 10);
    }
    EXPECT_EQ(ulnFetch(mStmt), SQL_NO_DATA);
    // The third rowset's five rows came without the end; the end came alone after them.
    EXPECT_EQ(mServer->messageLog(), (std::vector<std::string>{"FetchV2:10", "FetchV2:10", "FetchV2:10"}));
}

// A rowset that the cache partly holds, whose refill brings only the end: the rows copied
// are reported with the call's code, not SQL_NO_DATA.
TEST_F(FetchLateEnd, PartialRowsetBeforeAnUnannouncedEndKeepsItsCode)
{
    ASSERT_EQ(setAttr(ZEPHALON_PREFETCH_ROWS, 15), SQL_SUCCESS) << diag(mStmt);
    open("SELECT a, b FROM big WHERE a <= 15 ORDER BY a");
    bindRowset(10);
    ASSERT_EQ(ulnFetch(mStmt), SQL_SUCCESS) << diag(mStmt);
    expectRowset(1, 10, 10);
    clearBuffers();
    mServer->clearMessageLog();
    ASSERT_EQ(ulnFetch(mStmt), SQL_SUCCESS) << diag(mStmt);
    expectRowset(11, 5, 10);
    EXPECT_EQ(mServer->messageLog(), std::vector<std::string>{"FetchV2:10"});
    EXPECT_EQ(ulnFetch(mStmt), SQL_NO_DATA);
}

// The server fails row 13 while the rows stream in.
class FetchRowError : public Fetch {
protected:
    void configure(zeph::test::SqlServerConfig &aConfig) const override
    {
        Fetch::configure(aConfig);
        zeph::test::SqlFaultRule sRule;
        sRule.mFault = zeph::test::SqlFault::RowError;
        sRule.mRow = 13;
        sRule.mCode = 0x1102D000;  // a value error of the row
        sRule.mMessage = "row 13 cannot be read";
        aConfig.mFaults.push_back(sRule);
    }

    int32_t diagRowNumber()
    {
        int32_t sRow = 0;
        EXPECT_EQ(ulnGetDiagField(SQL_HANDLE_STMT, mStmt, 1, SQL_DIAG_ROW_NUMBER, &sRow, 0, nullptr), SQL_SUCCESS);
        return sRow;
    }
};

TEST_F(FetchRowError, SurfacesOnTheFetchThatReachesItsRow)
{
    for (uint32_t sPrefetch : {0u, 10u, 30u}) {
        SCOPED_TRACE("prefetch rows " + std::to_string(sPrefetch));
        ASSERT_EQ(setAttr(ZEPHALON_PREFETCH_ROWS, sPrefetch), SQL_SUCCESS) << diag(mStmt);
        open();
        bindRowset(10);
        clearBuffers();
        ASSERT_EQ(ulnFetch(mStmt), SQL_SUCCESS) << diag(mStmt);
        expectRowset(1, 10, 10);
        EXPECT_EQ(diagCount(mStmt), 0);
        clearBuffers();
        EXPECT_EQ(ulnFetch(mStmt), SQL_ERROR);
        EXPECT_EQ(diag(mStmt), "HY000 row 13 cannot be read") << diag(mStmt);
        EXPECT_EQ(diagRowNumber(), 3);
        EXPECT_EQ(mFetched, 2u);
        EXPECT_EQ(mKeys[0], 11);
        EXPECT_EQ(mKeys[1], 12);
        ASSERT_EQ(ulnFreeStmt(mStmt, SQL_CLOSE), SQL_SUCCESS) << diag(mStmt);
    }
}

// 300 rows: the cache's second block of row entries.
class FetchManyRows : public Fetch {
protected:
    int rowCountOfTable() const override { return 300; }
};

TEST_F(FetchManyRows, TheRowAfterTheFirstBlockOfEntries)
{
    makeScrollable();
    open();
    bindRowset(3);
    for (int32_t sRow : {257, 255, 1, 298}) {
        clearBuffers();
        ASSERT_EQ(ulnFetchScroll(mStmt, ULN_FETCH_ABSOLUTE, sRow), SQL_SUCCESS) << diag(mStmt);
        expectRowset(sRow, 3, 3);
    }
    EXPECT_EQ(mStmt->mCache->mRowCount, 300u);
    // A forward-only cursor reuses its cache: it never holds more than a rowset's rows.
    ASSERT_EQ(ulnFreeStmt(mStmt, SQL_CLOSE), SQL_SUCCESS);
    mStmt = newStatement();
    open();
    bindRowset(40);
    for (int32_t sFirst = 1; sFirst <= 300; sFirst += 40) {
        clearBuffers();
        ASSERT_EQ(ulnFetch(mStmt), SQL_SUCCESS) << diag(mStmt);
        expectRowset(sFirst, sFirst + 40 > 301 ? 301 - sFirst : 40, 40);
        EXPECT_LE(mStmt->mCache->mRowCount, 40u);
    }
    EXPECT_EQ(ulnFetch(mStmt), SQL_NO_DATA);
}

// A server that chooses its own count (the driver asks for 0 rows without prefetch
// attributes) fills its reply block, here with the whole small result: every rowset is
// then served from the cache, with no request after the execution's.
class FetchServerFillsABlock : public FetchManyRows {
protected:
    void configure(zeph::test::SqlServerConfig &aConfig) const override { aConfig.mFetchFillsBlock = true; }
};

TEST_F(FetchServerFillsABlock, RowsetsComeFromOneReply)
{
    open();
    bindRowset(40);
    mServer->clearMessageLog();
    for (int32_t sFirst = 1; sFirst <= 300; sFirst += 40) {
        clearBuffers();
        ASSERT_EQ(ulnFetch(mStmt), SQL_SUCCESS) << diag(mStmt);
        expectRowset(sFirst, sFirst + 40 > 301 ? 301 - sFirst : 40, 40);
    }
    EXPECT_EQ(ulnFetch(mStmt), SQL_NO_DATA);
    EXPECT_EQ(mServer->messageLog(), std::vector<std::string>{});
}

// With every statement attribute at its default, the driver leaves each fetch's row count
// to the server, which answers with a block of rows: 10,000 rows take a handful of
// requests, not one per row.
class FetchTenThousandRows : public Fetch {
protected:
    int  rowCountOfTable() const override { return 10000; }
    void configure(zeph::test::SqlServerConfig &) const override {}  // the server as it comes
};

TEST_F(FetchTenThousandRows, DefaultAttributesGetABlockOfRowsPerRequest)
{
    open();
    ASSERT_EQ(ulnBindCol(mStmt, 1, SQL_C_SLONG, mKeys.data(), 4, mKeyInd.data()), SQL_SUCCESS) << diag(mStmt);
    int32_t sRows = 0;
    for (int16_t sRc = ulnFetch(mStmt); sRc != SQL_NO_DATA; sRc = ulnFetch(mStmt)) {
        ASSERT_EQ(sRc, SQL_SUCCESS) << "after row " << sRows << ": " << diag(mStmt);
        ASSERT_EQ(mKeys[0], ++sRows);
    }
    EXPECT_EQ(sRows, 10000);
    // A row travels in at most 20 bytes: its code and length, the integer, and the text's
    // length and up to 9 characters.
    const uint32_t sFetches = mServer->opCount(sql::kOpFetchV2);
    EXPECT_LE(sFetches, 10000u * 20 / 32752 + 2);
    EXPECT_GE(sFetches, 2u) << "a reply is one block, not the whole result";
}

// A reply that fails outright (not at a row) is an error of the fetch, never an end of
// data, and no further request follows it.
class FetchFailsNow : public Fetch {
protected:
    void configure(zeph::test::SqlServerConfig &aConfig) const override
    {
        Fetch::configure(aConfig);
        zeph::test::SqlFaultRule sRule;
        sRule.mOp = sql::kOpFetchV2;
        sRule.mOccurrence = 2;  // the first refill after the execution's fetch
        sRule.mFault = zeph::test::SqlFault::ErrorResult;
        sRule.mCode = 0x410D204D;  // reported at once, not held for a row
        sRule.mMessage = "fetch refused";
        aConfig.mFaults.push_back(sRule);
    }
};

TEST_F(FetchFailsNow, IsAnErrorNotAnEndOfData)
{
    ASSERT_EQ(setAttr(ZEPHALON_PREFETCH_ROWS, 10), SQL_SUCCESS) << diag(mStmt);
    open();
    bindRowset(10);
    ASSERT_EQ(ulnFetch(mStmt), SQL_SUCCESS) << diag(mStmt);
    mServer->clearMessageLog();
    clearBuffers();
    EXPECT_EQ(ulnFetch(mStmt), SQL_ERROR);
    EXPECT_NE(diag(mStmt).find("fetch refused"), std::string::npos) << diag(mStmt);
    EXPECT_EQ(mFetched, 0u);
    EXPECT_EQ(mServer->messageLog(), std::vector<std::string>{"FetchV2:10"});
}

// An IPCDA simple query's result, inline one row after another: each row a head whose
// first 4 bytes give its length, then per column a head with its number and the value
// in the column's slot size.
class FetchSimpleQuery : public Fetch {
protected:
    static constexpr uint32_t kTextSlot = 12;

    template <typename T>
    static std::string host(T aValue)
    {
        return std::string(reinterpret_cast<const char *>(&aValue), sizeof(aValue));
    }

    static std::string head(uint32_t aFirst) { return host(aFirst) + std::string(4, '\0'); }

    static std::string columnHead(uint16_t aColumn) { return host(aColumn) + std::string(6, '\0'); }

    static std::string row(int32_t aKey, const std::string &aText)
    {
        std::string sText = host((uint16_t)aText.size()) + aText;
        sText.resize(kTextSlot, '\0');
        std::string sBody = columnHead(1) + host(aKey) + columnHead(2) + sText;
        return head((uint32_t)(sBody.size() + 8)) + sBody;
    }

    // Executes the query so that the IRD describes its columns, then hands the statement
    // aData as its inline result.
    void prepareInline(const std::string &aData)
    {
        open();
        bindRowset(1);
        ulnDesc *sIrd = ulnStmtGetIrd(mStmt);
        ulnDescGetDescRec(sIrd, 1)->mSlotSize = 4;
        ulnDescGetDescRec(sIrd, 2)->mSlotSize = kTextSlot;
        mData = aData;
        mStmt->mSimpleQueryData = reinterpret_cast<uint8_t *>(mData.data());
        mStmt->mSimpleQueryDataOffset = 0;
        mStmt->mSimpleQueryDataLen = (uint32_t)mData.size();
        ulnInitFnContext(&mFnContext, ULN_FID_FETCH, mStmt, ULN_OBJ_TYPE_STMT);
    }

    void TearDown() override
    {
        if (mStmt != nullptr) {
            mStmt->mSimpleQueryData = nullptr;
            mStmt->mSimpleQueryDataLen = 0;
        }
        Fetch::TearDown();
    }

    std::string  mData;
    ulnFnContext mFnContext{};
};

TEST_F(FetchSimpleQuery, OneRowACallThenNoData)
{
    prepareInline(row(7, "seven") + row(-8, "eight"));
    for (int32_t sKey : {7, -8}) {
        uint32_t sRows = 9;
        ASSERT_EQ(ulnFetchCoreForIPCDASimpleQuery(&mFnContext, mStmt, &sRows), 0) << diag(mStmt);
        EXPECT_EQ(sRows, 1u);
        EXPECT_EQ(mKeys[0], sKey);
        EXPECT_EQ(std::string(mTexts[0].data()), sKey == 7 ? "seven" : "eight");
        EXPECT_EQ(mFnContext.mSqlReturn, SQL_SUCCESS);
    }
    uint32_t sRows = 9;
    EXPECT_EQ(ulnFetchCoreForIPCDASimpleQuery(&mFnContext, mStmt, &sRows), 0);
    EXPECT_EQ(sRows, 0u);
}

// A rowset takes as many of the next inline rows as it holds, each into its own row of the
// bound arrays with its status, and the rows that are left come with the next call; a row
// the walk cannot read stops the rowset there, the rows before it delivered and counted.
TEST_F(FetchSimpleQuery, ARowsetTakesTheNextRowsAndStopsAtADamagedOne)
{
    std::string sDamaged = row(5, "five");
    sDamaged[8] = 9;  // a column number the IRD does not have
    prepareInline(row(1, "one") + row(2, "two") + row(3, "three") + row(4, "four") + sDamaged);
    bindRowset(3);
    const struct {
        uint32_t mRows;
        int32_t  mFirstKey;
        int32_t  mResult;
    } kCalls[] = {{3, 1, 0}, {2, 4, -1}};
    const char *kTexts[] = {"one", "two", "three", "four"};
    for (const auto &sCall : kCalls) {
        SCOPED_TRACE("from key " + std::to_string(sCall.mFirstKey));
        clearBuffers();
        uint32_t sRows = 99;
        EXPECT_EQ(ulnFetchCoreForIPCDASimpleQuery(&mFnContext, mStmt, &sRows), sCall.mResult) << diag(mStmt);
        uint32_t sDelivered = sCall.mResult == 0 ? sCall.mRows : sCall.mRows - 1;
        EXPECT_EQ(sRows, sDelivered);
        for (uint32_t i = 0; i < sDelivered; i++) {
            EXPECT_EQ(mKeys[i], sCall.mFirstKey + (int32_t)i) << i;
            EXPECT_EQ(std::string(mTexts[i].data()), kTexts[sCall.mFirstKey + i - 1]) << i;
            EXPECT_EQ(mStatus[i], SQL_ROW_SUCCESS) << i;
        }
    }
    EXPECT_EQ(mFnContext.mSqlReturn, SQL_ERROR);
}

// An execute reply on a shared-memory link that announces an inline result hands the
// statement the rows of the channel's shared area: pointed at while the statement is
// alone, copied once it copies (the next execution overwrites the area). A length
// running past the area is the peer's fault: 08S01, no rows.
TEST_F(FetchSimpleQuery, AnInlineExecuteReplyHandsOverTheSharedRows)
{
    prepareInline("");
    const std::string sRows = row(5, "five") + row(6, "six");
    std::string       sArea = host<uint64_t>(sRows.size()) + sRows;
    ulnDbc           *sDbc = mStmt->mParentDbc;
    const uint32_t    sLinkImpl = sDbc->mCmiLinkImpl;
    sDbc->mCmiLinkImpl = CMN_LINK_IMPL_IPCDA;
    cmiProtocolContext sShared{};
    sShared.mSimpleQueryDataBlock = sArea.data();
    sShared.mSimpleQueryDataSize  = (uint32_t)sArea.size();
    auto sExecuteReply = [&] {
        ulnFnContext sContext{};
        ulnInitFnContext(&sContext, ULN_FID_EXECUTE, mStmt, ULN_OBJ_TYPE_STMT);
        EXPECT_EQ(ulnCallbackExecuteResultInternal(&sShared, &sContext, mStmt->mStatementID, 1, 1, -1, 2, 1), 0);
        return sContext.mSqlReturn;
    };
    for (bool sCopied : {false, true}) {
        SCOPED_TRACE(sCopied ? "copied" : "in place");
        if (sCopied) {
            void *sOwn = nullptr;
            ASSERT_EQ(vqpMemAlloc(&sOwn, 4096), 0);
            mStmt->mSimpleQueryData = static_cast<uint8_t *>(sOwn);
            mStmt->mSimpleQueryFlags[ULN_CACHE_IPCDA_COPIED] = 1;
        }
        EXPECT_EQ(sExecuteReply(), SQL_SUCCESS) << diag(mStmt);
        EXPECT_EQ(mStmt->mHasSimpleQueryResult, 1);
        EXPECT_EQ(mStmt->mSimpleQueryData == reinterpret_cast<uint8_t *>(sArea.data()) + 8, !sCopied);
        if (sCopied) {
            std::fill(sArea.begin() + 8, sArea.end(), '\xff');  // the next execution's rows
        }
        for (int32_t sKey : {5, 6}) {
            uint32_t sFetched = 0;
            ASSERT_EQ(ulnFetchCoreForIPCDASimpleQuery(&mFnContext, mStmt, &sFetched), 0) << diag(mStmt);
            EXPECT_EQ(sFetched, 1u);
            EXPECT_EQ(mKeys[0], sKey);
        }
        sArea = host<uint64_t>(sRows.size()) + sRows;
        sShared.mSimpleQueryDataBlock = sArea.data();
    }
    const uint64_t sPastTheArea = sArea.size() - 8 + 1;
    std::memcpy(sArea.data(), &sPastTheArea, 8);
    EXPECT_EQ(sExecuteReply(), SQL_ERROR);
    EXPECT_EQ(diag(mStmt).substr(0, 5), "08S01");
    EXPECT_EQ(mStmt->mHasSimpleQueryResult, 0);
    EXPECT_EQ(mStmt->mSimpleQueryDataLen, 0u);
    ulnCacheDestoryIPCDA(mStmt);
    sDbc->mCmiLinkImpl = sLinkImpl;
}

// SQLGetData reads the row SQLFetch read from the inline result, bound columns too; a
// column the row does not carry (a row of the key alone) is refused with a record, not
// read from another row; after the last row there is none.
TEST_F(FetchSimpleQuery, GetDataReadsTheFetchedRowAndRefusesAColumnItLacks)
{
    const std::string sBody = columnHead(1) + host<int32_t>(8);
    prepareInline(row(7, "seven") + head((uint32_t)(sBody.size() + 8)) + sBody);
    ulnDbc        *sDbc = mStmt->mParentDbc;
    const uint32_t sLinkImpl = sDbc->mCmiLinkImpl;
    sDbc->mCmiLinkImpl = CMN_LINK_IMPL_IPCDA;
    mStmt->mHasSimpleQueryResult = 1;
    char    sText[16] = "";
    int32_t sKey = 0, sLength = 0;
    ASSERT_EQ(ulnFetch(mStmt), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(ulnGetData(mStmt, 2, SQL_C_CHAR, sText, sizeof(sText), &sLength), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(std::string(sText), "seven");
    EXPECT_EQ(sLength, 5);
    EXPECT_EQ(ulnGetData(mStmt, 1, SQL_C_SLONG, &sKey, 4, &sLength), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(sKey, 7);
    ASSERT_EQ(ulnFetch(mStmt), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(mKeys[0], 8);
    EXPECT_EQ(ulnGetData(mStmt, 2, SQL_C_CHAR, sText, sizeof(sText), &sLength), SQL_ERROR);
    EXPECT_EQ(diag(mStmt).substr(0, 5), "08S01") << diag(mStmt);
    EXPECT_EQ(ulnGetData(mStmt, 1, SQL_C_SLONG, &sKey, 4, &sLength), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(sKey, 8);
    EXPECT_EQ(ulnFetch(mStmt), SQL_NO_DATA);
    EXPECT_EQ(ulnGetData(mStmt, 1, SQL_C_SLONG, &sKey, 4, &sLength), SQL_ERROR);
    EXPECT_EQ(diag(mStmt).substr(0, 5), "HY109") << diag(mStmt);
    mStmt->mHasSimpleQueryResult = 0;
    sDbc->mCmiLinkImpl = sLinkImpl;
}

// A value read in pieces from rows that lie in the channel's shared area goes on from
// the statement's own copy once a second statement makes it copy them: the shared area
// then holds the next execution's rows.
TEST_F(FetchSimpleQuery, AValueReadInPiecesGoesOnWhenTheStatementCopiesItsRows)
{
    prepareInline("");
    const std::string sRows = row(7, "seven");
    std::string       sArea = host<uint64_t>(sRows.size()) + sRows;
    ulnDbc           *sDbc = mStmt->mParentDbc;
    const uint32_t    sLinkImpl = sDbc->mCmiLinkImpl;
    void             *sBlock = sDbc->mPtContext.mCmiPtContext.mSimpleQueryDataBlock;
    const uint32_t    sBlockSize = sDbc->mPtContext.mCmiPtContext.mSimpleQueryDataSize;
    sDbc->mCmiLinkImpl = CMN_LINK_IMPL_IPCDA;
    sDbc->mPtContext.mCmiPtContext.mSimpleQueryDataBlock = sArea.data();
    sDbc->mPtContext.mCmiPtContext.mSimpleQueryDataSize = (uint32_t)sArea.size();
    mStmt->mSimpleQueryData = reinterpret_cast<uint8_t *>(sArea.data()) + 8;
    mStmt->mSimpleQueryDataLen = (uint32_t)sRows.size();
    mStmt->mHasSimpleQueryResult = 1;
    ASSERT_EQ(ulnFetch(mStmt), SQL_SUCCESS) << diag(mStmt);
    char    sPiece[3] = "";
    int32_t sLength = 0;
    ASSERT_EQ(ulnGetData(mStmt, 2, SQL_C_CHAR, sPiece, sizeof(sPiece), &sLength), SQL_SUCCESS_WITH_INFO);
    std::string sRead = sPiece;
    void       *sOther = nullptr;
    ASSERT_EQ(ulnAllocHandle(SQL_HANDLE_STMT, sDbc, &sOther), SQL_SUCCESS);
    EXPECT_EQ(mStmt->mSimpleQueryFlags[ULN_CACHE_IPCDA_COPIED], 1);
    std::fill(sArea.begin(), sArea.end(), '\xff');  // the next execution's rows
    SQLRETURN sRc = SQL_SUCCESS_WITH_INFO;
    for (int sCalls = 0; sRc == SQL_SUCCESS_WITH_INFO && sCalls < 5; sCalls++) {
        sRc = ulnGetData(mStmt, 2, SQL_C_CHAR, sPiece, sizeof(sPiece), &sLength);
        sRead += sPiece;
    }
    EXPECT_EQ(sRc, SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(sRead, "seven");
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_STMT, sOther), SQL_SUCCESS);
    ulnCacheDestoryIPCDA(mStmt);
    mStmt->mHasSimpleQueryResult = 0;
    sDbc->mPtContext.mCmiPtContext.mSimpleQueryDataBlock = sBlock;
    sDbc->mPtContext.mCmiPtContext.mSimpleQueryDataSize = sBlockSize;
    sDbc->mCmiLinkImpl = sLinkImpl;
}

TEST_F(FetchSimpleQuery, MalformedInlineRowsFailWithoutReadingPastThem)
{
    const std::string sGood = row(1, "one");
    const struct {
        const char *mName;
        std::string mData;
    } sCases[] = {
        {"row longer than the data", sGood.substr(0, sGood.size() - 1)},
        {"row shorter than its head", head(4) + columnHead(1)},
        {"data shorter than a row head", std::string(5, '\0')},
        {"column beyond the result", head(8 + 8 + 4) + columnHead(3) + host<int32_t>(1)},
        {"column 0", head(8 + 8 + 4) + columnHead(0) + host<int32_t>(1)},
        {"value past the row", head(8 + 8 + 2) + columnHead(1) + std::string(2, '\0')},
        {"column head past the row", head(8 + 4) + std::string(4, '\0')},
    };
    for (const auto &sCase : sCases) {
        SCOPED_TRACE(sCase.mName);
        prepareInline(sCase.mData);
        uint32_t sRows = 9;
        EXPECT_EQ(ulnFetchCoreForIPCDASimpleQuery(&mFnContext, mStmt, &sRows), -1);
        EXPECT_EQ(sRows, 0u);
        EXPECT_EQ(mFnContext.mSqlReturn, SQL_ERROR);
        ASSERT_EQ(ulnFreeStmt(mStmt, SQL_CLOSE), SQL_SUCCESS) << diag(mStmt);
    }
    // Without inline data the statement has nothing to give.
    prepareInline(sGood);
    mStmt->mSimpleQueryData = nullptr;
    uint32_t sRows = 9;
    EXPECT_EQ(ulnFetchCoreForIPCDASimpleQuery(&mFnContext, mStmt, &sRows), -1);
}

}  // namespace
