// Keyset-driven cursors: the keyset record alone (keys across blocks, lookups by
// position and by key, emptying, a key sent twice); a scripted refetch reply whose rows
// land by key, one of them with a key the keyset does not hold; and cursors over the SQL
// test server: a row deleted by another session after the keys were read, LAST and
// RELATIVE past the end of keys not yet read, refetch by bookmark, the refetch window
// near position 1 and a join that falls back to a static cursor.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/zephsrv/zephsrv_sqlite_rows.h"
#include "ul/uln/ulnAllocHandle.h"
#include "ul/uln/ulnBind.h"
#include "ul/uln/ulnCache.h"
#include "ul/uln/ulnCallback.h"
#include "ul/uln/ulnCursor.h"
#include "ul/uln/ulnExecute.h"
#include "ul/uln/ulnFetch.h"
#include "ul/uln/ulnGetData.h"
#include "ul/uln/ulnKeyset.h"
#include "ul/uln/ulnRequestWriters.h"
#include "ul/uln/ulnSetPos.h"
#include "ul/uln/ulnStmtAttr.h"
#include "uln_test_link.h"
#include "uln_test_sql_session.h"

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
        mRowset->mFetchBegun = 0;  // each refetch is an execution of its own, whose result begins anew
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
        EXPECT_NE(sMessage.find("row key not among the keys asked for"), std::string::npos) << sMessage;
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

/* ---- keyset-driven cursors over the SQL test server ---- */

constexpr int      kMaxRowset = 10;

// A 15-row table without a declared key (row ids 1 to 15), a keyset-driven cursor over it
// and its rowset buffers bound column-wise.
class KeysetCursor : public zeph::test::SqlSessionTest {
protected:
    // The keyset fills as the rows come: a fetch whose count the server chooses gets one
    // row, so that a cursor can be caught with some of its keys read.
    void configure(zeph::test::SqlServerConfig &aConfig) const override { aConfig.mFetchFillsBlock = false; }

    std::string initSql() const override
    {
        return "CREATE TABLE k (a INTEGER, b VARCHAR(20));"
               "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 15) "
               "INSERT INTO k SELECT x, 'row ' || x FROM n;"
               "CREATE TABLE w (a INTEGER);"
               "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 300) "
               "INSERT INTO w SELECT x FROM n;"
               "CREATE TABLE v (a INTEGER, b SMALLINT);"
               "INSERT INTO v VALUES (1, 1), (2, 2), (3, 70000);";
    }

    int16_t setAttr(int32_t aAttribute, uintptr_t aValue)
    {
        return ulnSetStmtAttr(mStmt, aAttribute, reinterpret_cast<void *>(aValue));
    }

    // Binds the rowset (aRowset rows), with or without the row status array; the server
    // sends aKeysPerReply key rows a reply (0: its own count).
    void openCursor(uint32_t aRowset, bool aStatusArray = true, uint32_t aKeysPerReply = 0,
                    const char *aSql = "SELECT a, b FROM k ORDER BY a")
    {
        ASSERT_EQ(setAttr(SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_KEYSET_DRIVEN), SQL_SUCCESS_WITH_INFO) << diag(mStmt);  // scrollable and sensitive follow
        ASSERT_EQ(setAttr(SQL_ATTR_ROW_ARRAY_SIZE, aRowset), SQL_SUCCESS) << diag(mStmt);
        ASSERT_EQ(setAttr(ZEPHALON_PREFETCH_ROWS, aKeysPerReply), SQL_SUCCESS) << diag(mStmt);
        if (aStatusArray) {
            ASSERT_EQ(setAttr(SQL_ATTR_ROW_STATUS_PTR, reinterpret_cast<uintptr_t>(mStatus.data())), SQL_SUCCESS);
        }
        ASSERT_EQ(setAttr(SQL_ATTR_ROWS_FETCHED_PTR, reinterpret_cast<uintptr_t>(&mFetched)), SQL_SUCCESS);
        ASSERT_EQ(ulnBindCol(mStmt, 1, SQL_C_SLONG, mKeys.data(), 4, nullptr), SQL_SUCCESS) << diag(mStmt);
        ASSERT_EQ(ulnBindCol(mStmt, 2, SQL_C_CHAR, mTexts.data(), 16, nullptr), SQL_SUCCESS) << diag(mStmt);
        ASSERT_EQ(ulnExecDirect(mStmt, const_cast<char *>(aSql), SQL_NTS), SQL_SUCCESS) << diag(mStmt);
        ASSERT_EQ(mStmt->mCursor.mType, (uint32_t)SQL_CURSOR_KEYSET_DRIVEN);
    }

    int16_t fetch(int16_t aOrientation, int32_t aOffset = 0)
    {
        mKeys.fill(-1);
        mStatus.fill(0xEEEE);
        for (auto &sText : mTexts) {
            sText.fill('\0');
        }
        return ulnFetchScroll(mStmt, aOrientation, aOffset);
    }

    // The rowset as "key" per row, "-" for a row the fetch did not write.
    std::string rowset(uint32_t aRows)
    {
        std::string sOut;
        for (uint32_t i = 0; i < aRows; i++) {
            sOut += (i == 0 ? "" : " ") + (mKeys[i] == -1 ? std::string("-") : std::to_string(mKeys[i]));
            if (mKeys[i] != -1) {
                EXPECT_EQ(std::string(mTexts[i].data()), "row " + std::to_string(mKeys[i]));
            }
        }
        return sOut;
    }

    // Another session deletes rows; the cursor's keys were read before.
    void deleteElsewhere(const std::string &aWhere)
    {
        (void)zeph::test::sqliteRows(mServer->databasePath(), "DELETE FROM k WHERE " + aWhere);
        EXPECT_EQ(zeph::test::sqliteRows(mServer->databasePath(), "SELECT count(*) FROM k WHERE " + aWhere),
                  (std::vector<std::string>{"0"}));
    }

    std::array<int32_t, kMaxRowset>               mKeys{};
    std::array<std::array<char, 16>, kMaxRowset> mTexts{};
    std::array<uint16_t, kMaxRowset>              mStatus{};
    uint32_t                                      mFetched = 0;
};

// The hidden rowset statement counts towards the connection's statements like any other:
// it may be the last one the limit allows, and is refused past it as SQLAllocHandle is.
TEST_F(KeysetCursor, TheHiddenStatementMeetsTheSameLimitAsSQLAllocHandle)
{
    struct Case {
        uint32_t mOthers;  // statements the connection holds besides the cursor's own
        int16_t  mReturn;  // of the keyset execution and of SQLAllocHandle alike
    };
    for (const Case &sCase : {Case{ULN_DBC_STMT_LIMIT - 2, SQL_SUCCESS}, Case{ULN_DBC_STMT_LIMIT - 1, SQL_ERROR}}) {
        SCOPED_TRACE(sCase.mOthers);
        ulnStmt *sStmt = newStatement();
        ASSERT_EQ(ulnSetStmtAttr(sStmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<void *>(SQL_CURSOR_KEYSET_DRIVEN)),
                  SQL_SUCCESS_WITH_INFO);
        const uint32_t sReal = mDbc->mStmtCount;
        mDbc->mStmtCount = sCase.mOthers + 1;  // as if the others were allocated
        int16_t sExecute = ulnExecDirect(sStmt, const_cast<char *>("SELECT a, b FROM k ORDER BY a"), SQL_NTS);
        const uint32_t sAfterExecute = mDbc->mStmtCount;
        mDbc->mStmtCount = sCase.mOthers + 1;
        void *sOut = nullptr;
        int16_t sAlloc = ulnAllocHandle(SQL_HANDLE_STMT, mDbc, &sOut);
        mDbc->mStmtCount = sReal + (sStmt->mRowsetStmt != nullptr ? 1 : 0) + (sOut != nullptr ? 1 : 0);

        EXPECT_EQ(sExecute, sCase.mReturn) << diag(sStmt);
        EXPECT_EQ(sAlloc, sCase.mReturn) << diag(mDbc);
        EXPECT_EQ(sAfterExecute, ULN_DBC_STMT_LIMIT);  // the hidden statement made it full, or was refused there
        if (sCase.mReturn == SQL_ERROR) {
            std::string sMessage;
            EXPECT_EQ(zeph::test::diagState(sStmt, &sMessage), "HY000");
            EXPECT_EQ(sMessage, gUlnErrorRows[ULN_ROW_HY000_TOO_MANY_STMTS].mMessage);
            EXPECT_EQ(zeph::test::diagState(mDbc), "HY000");
        }
        if (sOut != nullptr) {
            EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_STMT, sOut), SQL_SUCCESS);
        }
        EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
    }
}

TEST_F(KeysetCursor, RowDeletedAfterTheKeysWereReadIsAHole)
{
    openCursor(5, true, 0, "SELECT a, b FROM k WHERE a <= 5 ORDER BY a");
    deleteElsewhere("a = 3");
    ASSERT_EQ(fetch(ULN_FETCH_NEXT), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(mFetched, 5u);
    EXPECT_EQ(rowset(5), "1 2 - 4 5");
    EXPECT_EQ((std::vector<uint16_t>(mStatus.begin(), mStatus.begin() + 5)),
              (std::vector<uint16_t>{SQL_ROW_SUCCESS, SQL_ROW_SUCCESS, SQL_ROW_DELETED, SQL_ROW_SUCCESS, SQL_ROW_SUCCESS}));
    EXPECT_EQ(ulnKeysetGetKeyCount(mStmt->mKeyset), 5);
    EXPECT_EQ(fetch(ULN_FETCH_NEXT), SQL_NO_DATA) << diag(mStmt);
}

// A rowset larger than one block of row entries: every refetched row has its place,
// whatever the hidden statement's own prefetch attributes would make room for.
TEST_F(KeysetCursor, RowsetOfMoreThanOneEntryBlock)
{
    constexpr uint32_t    kRows = 260;
    std::vector<int32_t>  sKeys(kRows, -1);
    std::vector<uint16_t> sStatus(kRows, 0xEEEE);
    ASSERT_EQ(setAttr(SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_KEYSET_DRIVEN), SQL_SUCCESS_WITH_INFO) << diag(mStmt);
    ASSERT_EQ(setAttr(SQL_ATTR_ROW_ARRAY_SIZE, kRows), SQL_SUCCESS) << diag(mStmt);
    ASSERT_EQ(setAttr(ZEPHALON_PREFETCH_BLOCKS, 1), SQL_SUCCESS) << diag(mStmt);
    ASSERT_EQ(setAttr(SQL_ATTR_ROW_STATUS_PTR, reinterpret_cast<uintptr_t>(sStatus.data())), SQL_SUCCESS);
    ASSERT_EQ(ulnBindCol(mStmt, 1, SQL_C_SLONG, sKeys.data(), 4, nullptr), SQL_SUCCESS) << diag(mStmt);
    const char *sSql = "SELECT a FROM w ORDER BY a";
    ASSERT_EQ(ulnExecDirect(mStmt, const_cast<char *>(sSql), SQL_NTS), SQL_SUCCESS) << diag(mStmt);
    ASSERT_EQ(ulnFetchScroll(mStmt, ULN_FETCH_NEXT, 0), SQL_SUCCESS) << diag(mStmt);
    for (uint32_t i = 0; i < kRows; i++) {
        ASSERT_EQ(sKeys[i], (int32_t)i + 1) << i;
        ASSERT_EQ(sStatus[i], SQL_ROW_SUCCESS) << i;
    }
    ASSERT_EQ(ulnFetchScroll(mStmt, ULN_FETCH_NEXT, 0), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(sKeys[0], 261);
    EXPECT_EQ(sKeys[39], 300);
    EXPECT_EQ(sStatus[40], 3) << "no row";
}

// Large prefetch settings, up to the largest the attribute takes, on keyset-driven and
// forward-only cursors over 5000 rows: every row is read, in order, once. A keyset
// refetch binds its keys as parameters of one execution, so it is cut to what one
// parameter list carries; a rowset wider than that is refetched in windows.
TEST_F(KeysetCursor, LargePrefetchSettingsReadEveryRow)
{
    ASSERT_EQ(ulnExecDirect(mStmt, const_cast<char *>("CREATE TABLE big (a INTEGER)"), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(ulnExecDirect(mStmt,
                            const_cast<char *>("INSERT INTO big WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
                                               "FROM n WHERE x < 5000) SELECT x FROM n"),
                            SQL_NTS),
              SQL_SUCCESS)
        << diag(mStmt);
    constexpr int32_t kRows = 5000;
    struct Case {
        uint32_t mCursorType;
        int32_t  mPrefetch;
        uint32_t mRowset;
        bool     mAsync;
    };
    std::vector<Case> sCases;
    for (uint32_t sCursorType : {(uint32_t)SQL_CURSOR_KEYSET_DRIVEN, (uint32_t)SQL_CURSOR_FORWARD_ONLY}) {
        for (int32_t sPrefetch : {3000, 65535, 100000, INT32_MAX, -1}) {
            sCases.push_back({sCursorType, sPrefetch, 7, false});
        }
    }
    sCases.push_back({SQL_CURSOR_KEYSET_DRIVEN, 0, 2000, false});
    sCases.push_back({SQL_CURSOR_KEYSET_DRIVEN, 100000, 2000, false});
    sCases.push_back({SQL_CURSOR_FORWARD_ONLY, 100000, 7, true});
    sCases.push_back({SQL_CURSOR_FORWARD_ONLY, INT32_MAX, 7, true});
    for (const Case &sCase : sCases) {
        {
            const uint32_t sCursorType = sCase.mCursorType;
            const int32_t  sPrefetch = sCase.mPrefetch;
            const uint32_t kRowset = sCase.mRowset;
            SCOPED_TRACE((sCursorType == SQL_CURSOR_FORWARD_ONLY ? "forward-only, prefetch " : "keyset, prefetch ") +
                         std::to_string(sPrefetch) + ", rowset " + std::to_string(kRowset) +
                         (sCase.mAsync ? ", asynchronous" : ""));
            ulnStmt *sStmt = newStatement();
            auto sSet = [&](int32_t aAttribute, uintptr_t aValue) {
                return ulnSetStmtAttr(sStmt, aAttribute, reinterpret_cast<void *>(aValue));
            };
            int16_t sSetCursor = sSet(SQL_ATTR_CURSOR_TYPE, sCursorType);
            ASSERT_TRUE(sSetCursor == SQL_SUCCESS || sSetCursor == SQL_SUCCESS_WITH_INFO) << diag(sStmt);
            int16_t sSetPrefetch = sSet(ZEPHALON_PREFETCH_ROWS, (uintptr_t)(intptr_t)sPrefetch);
            ASSERT_TRUE(sSetPrefetch == SQL_SUCCESS || sSetPrefetch == SQL_SUCCESS_WITH_INFO) << diag(sStmt);
            ASSERT_EQ(sSet(SQL_ATTR_ROW_ARRAY_SIZE, kRowset), SQL_SUCCESS) << diag(sStmt);
            if (sCase.mAsync) {
                ASSERT_EQ(sSet(ZEPHALON_PREFETCH_ASYNC, 1), SQL_SUCCESS) << diag(sStmt);
            }
            std::vector<int32_t> sKeys(kRowset, 0);
            uint32_t                     sFetched = 0;
            ASSERT_EQ(sSet(SQL_ATTR_ROWS_FETCHED_PTR, reinterpret_cast<uintptr_t>(&sFetched)), SQL_SUCCESS);
            ASSERT_EQ(ulnBindCol(sStmt, 1, SQL_C_SLONG, sKeys.data(), 4, nullptr), SQL_SUCCESS) << diag(sStmt);
            ASSERT_EQ(ulnExecDirect(sStmt, const_cast<char *>("SELECT a FROM big ORDER BY a"), SQL_NTS), SQL_SUCCESS)
                << diag(sStmt);
            int32_t sNext = 1;
            for (int sCalls = 0; sCalls <= kRows; sCalls++) {
                int16_t sRc = ulnFetchScroll(sStmt, ULN_FETCH_NEXT, 0);
                if (sRc == SQL_NO_DATA) {
                    break;
                }
                ASSERT_EQ(sRc, SQL_SUCCESS) << diag(sStmt);
                for (uint32_t i = 0; i < sFetched; i++) {
                    ASSERT_EQ(sKeys[i], sNext) << i;
                    sNext++;
                }
            }
            EXPECT_EQ(sNext, kRows + 1);
            if (sCursorType == SQL_CURSOR_KEYSET_DRIVEN) {
                // The last rowset, backward from it, and back to the start.
                ASSERT_EQ(ulnFetchScroll(sStmt, ULN_FETCH_LAST, 0), SQL_SUCCESS) << diag(sStmt);
                EXPECT_EQ(sFetched, kRowset);
                EXPECT_EQ(sKeys[sFetched - 1], kRows);
                ASSERT_EQ(ulnFetchScroll(sStmt, ULN_FETCH_PRIOR, 0), SQL_SUCCESS) << diag(sStmt);
                for (uint32_t i = 0; i < sFetched; i++) {
                    ASSERT_EQ(sKeys[i], kRows - 2 * (int32_t)kRowset + 1 + (int32_t)i) << i;
                }
                ASSERT_EQ(ulnFetchScroll(sStmt, ULN_FETCH_FIRST, 0), SQL_SUCCESS) << diag(sStmt);
                EXPECT_EQ(sKeys[0], 1);
                EXPECT_EQ(sKeys[sFetched - 1], (int32_t)kRowset);
            }
            EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
        }
    }
}

// SQLGetData reads the current row from the refetched rows; on a hole there is no row.
TEST_F(KeysetCursor, GetDataReadsTheRefetchedRow)
{
    openCursor(1, true, 0, "SELECT a, b FROM k WHERE a <= 5 ORDER BY a");
    deleteElsewhere("a = 2");
    ASSERT_EQ(fetch(ULN_FETCH_NEXT), SQL_SUCCESS) << diag(mStmt);
    char    sText[16] = "";
    int32_t sLength = 0;
    ASSERT_EQ(ulnGetData(mStmt, 2, SQL_C_CHAR, sText, sizeof(sText), &sLength), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(std::string(sText), "row 1");
    ASSERT_EQ(fetch(ULN_FETCH_NEXT), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(mStatus[0], SQL_ROW_DELETED);
    EXPECT_EQ(ulnGetData(mStmt, 2, SQL_C_CHAR, sText, sizeof(sText), &sLength), SQL_ERROR);
    EXPECT_EQ(diag(mStmt).substr(0, 5), "HY109");
}

TEST_F(KeysetCursor, HoleWithoutARowStatusArrayIsAWarning)
{
    openCursor(5, false, 0, "SELECT a, b FROM k WHERE a <= 5 ORDER BY a");
    deleteElsewhere("a = 3");
    ASSERT_EQ(fetch(ULN_FETCH_NEXT), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(diag(mStmt), "24519 Hole detected but no indicator variable provided");
    EXPECT_EQ(mFetched, 5u);
    EXPECT_EQ(rowset(5), "1 2 - 4 5");
}

// The key rows arrive one a reply: LAST reads all of them first; RELATIVE 100 from the
// first rowset reads them to their end and finds nothing there.
TEST_F(KeysetCursor, LastAndRelativePastTheEndReadTheKeysToTheirEnd)
{
    openCursor(5, true, 1);
    ASSERT_EQ(fetch(ULN_FETCH_LAST), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(rowset(5), "11 12 13 14 15");
    EXPECT_EQ(ulnKeysetGetKeyCount(mStmt->mKeyset), 15);
    EXPECT_EQ(ulnKeysetIsFullFilled(mStmt->mKeyset), 1);
    ASSERT_EQ(fetch(ULN_FETCH_PRIOR), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(rowset(5), "6 7 8 9 10");

    ulnStmt *sOther = newStatement();
    mStmt = sOther;
    openCursor(5, true, 1);
    ASSERT_EQ(fetch(ULN_FETCH_NEXT), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(rowset(5), "1 2 3 4 5");
    EXPECT_LT(ulnKeysetGetKeyCount(mStmt->mKeyset), 15);
    EXPECT_EQ(fetch(ULN_FETCH_RELATIVE, 100), SQL_NO_DATA) << diag(mStmt);
    EXPECT_EQ(mFetched, 0u);
    EXPECT_EQ(ulnKeysetGetKeyCount(mStmt->mKeyset), 15);
}

// A backward move near position 1 refetches a block ending with the rowset, but starting
// at 1 rather than before it; the first rowset is then served from what it read.
TEST_F(KeysetCursor, BackwardRefetchWindowStopsAtPositionOne)
{
    openCursor(3);
    ASSERT_EQ(setAttr(ZEPHALON_PREFETCH_ROWS, 10), SQL_SUCCESS);  // a refetch block of 10 rows
    ASSERT_EQ(fetch(ULN_FETCH_ABSOLUTE, 5), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(rowset(3), "5 6 7");
    ulnCache *sRowsetCache = mStmt->mRowsetStmt->mCache;
    EXPECT_EQ(sRowsetCache->mRowStartPosition, 5);
    EXPECT_EQ(sRowsetCache->mRowCount, 10u);

    ASSERT_EQ(fetch(ULN_FETCH_PRIOR), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(rowset(3), "2 3 4");
    EXPECT_EQ(sRowsetCache->mRowStartPosition, 1);  // the block would have started at -5
    EXPECT_EQ(sRowsetCache->mRowCount, 10u);

    uint32_t sExecutes = mServer->opCount(zeph::test::sql::kOpExecuteV2);
    ASSERT_EQ(fetch(ULN_FETCH_FIRST), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(rowset(3), "1 2 3");
    EXPECT_EQ(mServer->opCount(zeph::test::sql::kOpExecuteV2), sExecutes) << "served from the last refetch";
}

// Refetch by bookmark (as SQLBulkOperations asks it): a bookmark with a key reads that
// row; one beyond the keys is HY111 and nothing is sent. By position, the keys held.
TEST_F(KeysetCursor, RefetchByBookmarkOrPosition)
{
    ASSERT_EQ(setAttr(SQL_ATTR_USE_BOOKMARKS, SQL_UB_VARIABLE), SQL_SUCCESS) << diag(mStmt);
    openCursor(5);
    ASSERT_EQ(fetch(ULN_FETCH_NEXT), SQL_SUCCESS) << diag(mStmt);
    int64_t sBookmarks[2] = {4, 2};
    ASSERT_EQ(ulnBindCol(mStmt, 0, SQL_C_VARBOOKMARK, sBookmarks, 8, nullptr), SQL_SUCCESS) << diag(mStmt);

    ulnPtContext *sPt = &mDbc->mPtContext;
    ulnFnContext  sFn;
    ulnInitFnContext(&sFn, ULN_FID_FETCHSCROLL, mStmt, ULN_OBJ_TYPE_STMT);
    ASSERT_EQ(ulnInitializeProtocolContext(&sFn, sPt), 0);
    EXPECT_EQ(ulnFetchFromServerForSensitive(&sFn, sPt, 1, 2, ULN_KEYSET_FETCH_BY_BOOKMARK), 0) << diag(mStmt);
    ulnCache *sRowsetCache = mStmt->mRowsetStmt->mCache;
    for (int64_t sPosition : {2, 4}) {
        ulnCacheRP *sRow = ulnCacheGetCachedRow(sRowsetCache, sPosition);
        ASSERT_TRUE(sRow != nullptr && sRow->mRow != nullptr) << sPosition;
        EXPECT_EQ(sRow->mPosition, sPosition);
    }
    EXPECT_EQ(ulnCacheGetCachedRow(sRowsetCache, 3)->mRow, nullptr);

    // By position (as SQLSetPos's refresh asks it): the keys held from the first on.
    ASSERT_EQ(ulnKeysetGetKeyCount(mStmt->mKeyset), 5);
    EXPECT_EQ(ulnFetchFromServerForSensitive(&sFn, sPt, 4, 5, ULN_KEYSET_FETCH_BY_POSITION), 0) << diag(mStmt);
    EXPECT_EQ(ulnKeysetGetKeyCount(mStmt->mKeyset), 5) << "a refetch reads no more keys";
    EXPECT_EQ(sRowsetCache->mRowStartPosition, 4);
    EXPECT_EQ(sRowsetCache->mRowCount, 2u);
    EXPECT_EQ(ulnFetchFromServerForSensitive(&sFn, sPt, 20, 5, ULN_KEYSET_FETCH_BY_POSITION), 0) << diag(mStmt);
    EXPECT_EQ(sRowsetCache->mRowCount, 0u) << "nothing of the last refetch stays";

    uint32_t sExecutes = mServer->opCount(zeph::test::sql::kOpExecuteV2);
    sBookmarks[1] = 99;
    ulnInitFnContext(&sFn, ULN_FID_FETCHSCROLL, mStmt, ULN_OBJ_TYPE_STMT);
    EXPECT_EQ(ulnFetchFromServerForSensitive(&sFn, sPt, 1, 2, ULN_KEYSET_FETCH_BY_BOOKMARK), -1);
    EXPECT_EQ(sFn.mSqlReturn, SQL_ERROR);
    EXPECT_EQ(diag(mStmt), "HY111 Invalid bookmark value");
    EXPECT_EQ(mServer->opCount(zeph::test::sql::kOpExecuteV2), sExecutes);
    EXPECT_EQ(ulnFinalizeProtocolContext(&sFn, sPt), 0);
}

// A request the driver refuses while writing it (a parameter list one longer than a list
// carries) fails its call with that error alone: what was written before it in the same
// exchange (the prepare of the hidden statement, or of the statement itself) is answered
// as that statement's own, and the connection, the statement and its cursor go on. The
// refetch is asked for directly: the driver's own calls never ask for so many keys.
TEST_F(KeysetCursor, ARequestRefusedWhileWrittenLeavesTheConnectionUsable)
{
    constexpr uint32_t kKeys = ULN_REQ_PARAM_INFO_MAX + 1;
    ASSERT_EQ(ulnExecDirect(mStmt, const_cast<char *>("CREATE TABLE big (a INTEGER)"), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(ulnExecDirect(mStmt,
                            const_cast<char *>("INSERT INTO big WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
                                               "FROM n WHERE x < 1700) SELECT x FROM n"),
                            SQL_NTS),
              SQL_SUCCESS)
        << diag(mStmt);
    std::string sMarkers = "SELECT count(*) FROM big WHERE a IN (?";
    for (uint32_t i = 1; i < kKeys; i++) {
        sMarkers += ", ?";
    }
    sMarkers += ")";
    const std::string sRefusal = "HY090 Invalid string or buffer length : " + std::to_string(kKeys) + ".";
    for (bool sRefetch : {true, false}) {
        SCOPED_TRACE(sRefetch ? "a refetch of the hidden statement" : "an execution of the statement itself");
        mStmt = newStatement();
        openCursor(5, true, 0, "SELECT a, 'row ' || a FROM big ORDER BY a");
        ASSERT_EQ(fetch(ULN_FETCH_LAST), SQL_SUCCESS) << diag(mStmt);
        ASSERT_EQ(ulnKeysetGetKeyCount(mStmt->mKeyset), 1700);
        ulnStmt *sRefused = mStmt;
        if (sRefetch) {
            ulnPtContext *sPt = &mDbc->mPtContext;
            ulnFnContext  sFn;
            ulnInitFnContext(&sFn, ULN_FID_SETPOS, mStmt, ULN_OBJ_TYPE_STMT);
            ASSERT_EQ(ulnInitializeProtocolContext(&sFn, sPt), 0);
            EXPECT_EQ(ulnFetchFromServerForSensitive(&sFn, sPt, 1, kKeys, ULN_KEYSET_FETCH_BY_POSITION), -1);
            EXPECT_EQ(ulnFinalizeProtocolContext(&sFn, sPt), 0) << diag(mStmt, 2);
            EXPECT_EQ(sFn.mSqlReturn, SQL_ERROR);
        } else {
            sRefused = newStatement();
            std::vector<int32_t> sValues(kKeys, 7);
            for (uint32_t i = 0; i < kKeys; i++) {
                ASSERT_EQ(ulnBindParameter(sRefused, (uint16_t)(i + 1), nullptr, SQL_PARAM_INPUT, SQL_C_SLONG,
                                           SQL_INTEGER, 0, 0, &sValues[i], 0, nullptr),
                          SQL_SUCCESS);
            }
            EXPECT_EQ(ulnExecDirect(sRefused, const_cast<char *>(sMarkers.c_str()), SQL_NTS), SQL_ERROR);
        }
        EXPECT_EQ(diag(sRefused), sRefusal);
        EXPECT_EQ(diag(sRefused, 2), "") << "the refusal is the call's only record";
        EXPECT_EQ(mDbc->mIsConnected, 1);
        EXPECT_EQ(mDbc->mPtContext.mNeedFlush, 0);
        EXPECT_EQ(mDbc->mPtContext.mNeedReadProtocol, 0);
        EXPECT_TRUE(mServer->faults().empty());

        // The cursor reads its rows again, and the refused statement runs another text.
        ASSERT_EQ(fetch(ULN_FETCH_FIRST), SQL_SUCCESS) << diag(mStmt);
        EXPECT_EQ(rowset(5), "1 2 3 4 5");
        ASSERT_EQ(fetch(ULN_FETCH_ABSOLUTE, 1636), SQL_SUCCESS) << diag(mStmt);
        EXPECT_EQ(rowset(5), "1636 1637 1638 1639 1640");
        if (sRefused != mStmt) {
            ASSERT_EQ(ulnFreeStmt(sRefused, SQL_RESET_PARAMS), SQL_SUCCESS);
            ASSERT_EQ(ulnExecDirect(sRefused, const_cast<char *>("SELECT count(*) FROM big"), SQL_NTS), SQL_SUCCESS)
                << diag(sRefused);
            int32_t sCount = 0;
            ASSERT_EQ(ulnBindCol(sRefused, 1, SQL_C_SLONG, &sCount, 4, nullptr), SQL_SUCCESS);
            ASSERT_EQ(ulnFetch(sRefused), SQL_SUCCESS) << diag(sRefused);
            EXPECT_EQ(sCount, 1700);
        }
    }
}

// SQLBulkOperations(SQL_FETCH_BY_BOOKMARK) reaches every key, the last of a full block of
// entries too: the rows of a refetch by bookmark have a place at every position from 1
// to the key count.
TEST_F(KeysetCursor, FetchByBookmarkReachesTheLastKeyOfAFullEntryBlock)
{
    for (int32_t sLast : {255, 256, 257}) {
        SCOPED_TRACE(sLast);
        mStmt = newStatement();
        ASSERT_EQ(setAttr(SQL_ATTR_USE_BOOKMARKS, SQL_UB_VARIABLE), SQL_SUCCESS) << diag(mStmt);
        std::string sSql = "SELECT a, 'row ' || a FROM w WHERE a <= " + std::to_string(sLast) + " ORDER BY a";
        openCursor(5, true, 0, sSql.c_str());
        ASSERT_EQ(fetch(ULN_FETCH_LAST), SQL_SUCCESS) << diag(mStmt);
        ASSERT_EQ(ulnKeysetGetKeyCount(mStmt->mKeyset), sLast);
        int64_t sBookmarks[3] = {sLast, 1, sLast - 1};
        ASSERT_EQ(ulnBindCol(mStmt, 0, SQL_C_VARBOOKMARK, sBookmarks, 8, nullptr), SQL_SUCCESS) << diag(mStmt);
        ASSERT_EQ(setAttr(SQL_ATTR_ROW_ARRAY_SIZE, 3), SQL_SUCCESS);
        mKeys.fill(-1);
        ASSERT_EQ(ulnBulkOperations(mStmt, SQL_FETCH_BY_BOOKMARK), SQL_SUCCESS) << diag(mStmt);
        EXPECT_EQ(rowset(3), std::to_string(sLast) + " 1 " + std::to_string(sLast - 1));
    }
}

// A refetch whose reply holds a row for a key the keyset does not hold (key 2 is made to
// ask for row 7, outside the keyset) fails the fetch with HY013 and leaves the hidden
// cache invalidated; with the key put back the next fetch reads the rowset again.
TEST_F(KeysetCursor, RefetchedRowWithAnUnknownKeyFailsTheFetchOnly)
{
    openCursor(5, true, 0, "SELECT a, b FROM k WHERE a <= 5 ORDER BY a");
    ASSERT_EQ(fetch(ULN_FETCH_NEXT), SQL_SUCCESS) << diag(mStmt);
    uint8_t *sKey2 = ulnKeysetGetKeyValue(mStmt->mKeyset, 2);
    ASSERT_NE(sKey2, nullptr);
    int64_t sHeld = 0, sStranger = 7;
    memcpy(&sHeld, sKey2, sizeof(sHeld));
    memcpy(sKey2, &sStranger, sizeof(sStranger));
    mStmt->mRowsetStmt->mCache->mIsInvalidated = 1;

    EXPECT_EQ(fetch(ULN_FETCH_FIRST), SQL_ERROR);
    std::string sDiag = diag(mStmt);
    EXPECT_EQ(sDiag.substr(0, 6), "HY013 ") << sDiag;
    EXPECT_NE(sDiag.find("row key not among the keys asked for"), std::string::npos) << sDiag;
    EXPECT_EQ(mStmt->mRowsetStmt->mCache->mIsInvalidated, 1);

    memcpy(sKey2, &sHeld, sizeof(sHeld));
    ASSERT_EQ(fetch(ULN_FETCH_FIRST), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(rowset(5), "1 2 3 4 5");
    EXPECT_TRUE(mServer->faults().empty());
}

// The server fails on the last row of the refetch (a SMALLINT out of range): the rows
// before it are delivered and its error, held by the hidden statement, is reported on
// the cursor's statement for the row after the last key.
TEST_F(KeysetCursor, ErrorWhileRefetchedRowsStreamReachesTheCursor)
{
    openCursor(5, true, 0, "SELECT a, b FROM v ORDER BY a");
    EXPECT_EQ(fetch(ULN_FETCH_LAST), SQL_ERROR);
    EXPECT_EQ(ulnKeysetGetKeyCount(mStmt->mKeyset), 3);
    EXPECT_EQ(mFetched, 3u);
    EXPECT_EQ(mKeys[0], 1);
    EXPECT_EQ(mKeys[1], 2);
    EXPECT_EQ(mStatus[2], SQL_ROW_DELETED) << "the row the server could not send";
    std::string sDiag = diag(mStmt);
    EXPECT_EQ(sDiag.substr(0, 5), "22003") << sDiag;
    ulnDiagRec *sRecord = nullptr;
    ASSERT_EQ(ulnGetDiagRecFromObject(&mStmt->mObj, &sRecord, 1), 0);
    EXPECT_EQ(sRecord->mRowNumber, 4);
}

// A join has no row id: the cursor becomes static with a warning and fetches as one.
TEST_F(KeysetCursor, JoinFallsBackToAStaticCursor)
{
    ASSERT_EQ(setAttr(SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_KEYSET_DRIVEN), SQL_SUCCESS_WITH_INFO) << diag(mStmt);  // scrollable and sensitive follow
    ASSERT_EQ(setAttr(SQL_ATTR_ROW_ARRAY_SIZE, 3), SQL_SUCCESS);
    ASSERT_EQ(ulnBindCol(mStmt, 1, SQL_C_SLONG, mKeys.data(), 4, nullptr), SQL_SUCCESS);
    ASSERT_EQ(ulnBindCol(mStmt, 2, SQL_C_CHAR, mTexts.data(), 16, nullptr), SQL_SUCCESS);
    const char *sJoin = "SELECT x.a, y.b FROM k x, k y WHERE x.a = y.a AND x.a > 12 ORDER BY x.a";
    ASSERT_EQ(ulnExecDirect(mStmt, const_cast<char *>(sJoin), SQL_NTS), SQL_SUCCESS_WITH_INFO) << diag(mStmt);
    EXPECT_EQ(diag(mStmt), "01S02 Option value changed. SQL_ATTR_CURSOR_TYPE downgraded to SQL_CURSOR_STATIC.");
    EXPECT_EQ(mStmt->mCursor.mType, (uint32_t)SQL_CURSOR_STATIC);
    ASSERT_EQ(fetch(ULN_FETCH_LAST), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(rowset(3), "13 14 15");
    EXPECT_EQ(mStmt->mRowsetStmt, nullptr);
}

}  // namespace
