// The row cache: fetch sizing by the prefetch attributes, the row index across blocks,
// emptying, and hand-built raw rows copied into bound buffers (row-wise and column-wise,
// bind offset, row statuses, truncation and NULL without an indicator, locators).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ul/uln/ulnCache.h"
#include "ul/uln/ulnDesc.h"
#include "ul/uln/ulnOdbc.h"
#include "uln_test_conv.h"
#include "uln_test_link.h"

namespace {

using zeph::test::be;
using zeph::test::rawInt;
using zeph::test::rawVarchar;

using zeph::test::ConvFixture;

std::string rawBlob(uint64_t aLocator) { return be(aLocator, 8) + be(100, 8) + std::string(1, '\0'); }

// A statement with a cache, result columns of the given server types and a call context.
struct CacheFixture : ConvFixture {
    ulnStmt  *mStmt = mHandles.mStmt;
    ulnCache *mCache = nullptr;
    std::vector<std::string> mRows;  // the raw rows the cache points into

    explicit CacheFixture(std::vector<uint32_t> aMTYPEs = {})
    {
        EXPECT_EQ(ulnCacheCreate(&mCache), 0);
        mCache->mStmt = mStmt;
        for (size_t i = 0; i < aMTYPEs.size(); i++) {
            record(mStmt->mAttrIrd, (uint16_t)(i + 1))->mMeta.mMType = aMTYPEs[i];
        }
        mRows.reserve(1000);
        mFnContext.mFuncID = ULN_FID_FETCH;
    }
    ~CacheFixture() { ulnCacheDestroy(mCache); }

    static ulnDescRec *record(ulnDesc *aDesc, uint16_t aIndex)
    {
        ulnDescRec *sRec = ulnDescGetDescRec(aDesc, aIndex);
        if (sRec == nullptr) {
            EXPECT_EQ(ulnDescRecCreate(aDesc, &sRec), 0);
            ulnDescRecInitialize(aDesc, sRec, aIndex);
            EXPECT_EQ(ulnDescAddDescRec(aDesc, sRec), 0);
        }
        return sRec;
    }
    void bind(uint16_t aColumn, uint32_t aCTYPE, void *aData, uint32_t aOctetLength, int32_t *aInd)
    {
        ulnDescRec *sRec = record(mStmt->mAttrArd, aColumn);
        sRec->mMeta.mCType = aCTYPE;
        sRec->mMeta.mOctetLength = aOctetLength;
        sRec->mDataPtr = aData;
        sRec->mIndicatorPtr = aInd;
        sRec->mOctetLengthPtr = aInd;
    }
    void addRow(const std::string &aRaw)
    {
        mRows.push_back(aRaw);
        std::string &sRow = mRows.back();
        ASSERT_EQ(ulnCacheAddNewRP(mCache, reinterpret_cast<uint8_t *>(sRow.data()), (uint32_t)sRow.size()), 0);
    }
    int32_t copy(int64_t aPosition, uint32_t aRowNumber)
    {
        ulnCacheRP *sRow = ulnCacheGetCachedRow(mCache, aPosition);
        EXPECT_NE(sRow, nullptr) << aPosition;
        return ulnCacheRowCopyToUserBuffer(&mFnContext, nullptr, sRow, mCache, mStmt, aRowNumber);
    }
};

/* ---- sizing ---- */

struct SizingCase {
    const char *mName;
    uint32_t    mRows, mBlocks, mMemory;
    uint32_t    mRowArraySize;
    uint32_t    mSingleRowSize;
    uint32_t    mPrefetch;  // ulnCacheCalcPrefetchRowSize
    uint32_t    mBlock;     // ulnCacheCalcBlockSizeOfOneFetch
};

TEST(ulnCache, SizesFetchesByThePrefetchAttributes)
{
    const SizingCase sCases[] = {
        {"memory over the row size", 0, 0, 100000, 1, 300, 333, 333},
        {"the rowset is the floor", 0, 0, 100000, 500, 300, 333, 500},
        {"nothing set leaves it to the server", 0, 0, 0, 1, 300, 0, 1},
        {"nothing set, rowset of 10", 0, 0, 0, 10, 0, 0, 10},
        {"rows attribute", 7, 0, 0, 1, 0, 7, 7},
        {"blocks times the rowset", 0, 3, 0, 10, 0, 30, 30},
        {"memory before any reply", 0, 0, 5000, 4, 0, 1, 4},
        {"memory smaller than a row", 0, 0, 100, 1, 300, 1, 1},
    };
    CacheFixture sFx;
    for (const SizingCase &sCase : sCases) {
        SCOPED_TRACE(sCase.mName);
        sFx.mStmt->mAttrPrefetchRows = sCase.mRows;
        sFx.mStmt->mAttrPrefetchBlocks = sCase.mBlocks;
        sFx.mStmt->mAttrPrefetchMemory = sCase.mMemory;
        ulnStmtSetAttrRowArraySize(sFx.mStmt, sCase.mRowArraySize);
        sFx.mCache->mSingleRowSize = sCase.mSingleRowSize;
        EXPECT_EQ(ulnCacheCalcPrefetchRowSize(sFx.mCache, &sFx.mStmt->mCursor), sCase.mPrefetch);
        EXPECT_EQ(ulnCacheCalcBlockSizeOfOneFetch(sFx.mCache, &sFx.mStmt->mCursor), sCase.mBlock);
    }
    // While SQLExtendedFetch runs the rowset is SQL_ROWSET_SIZE.
    sFx.mStmt->mAttrPrefetchRows = 0;
    sFx.mStmt->mAttrPrefetchBlocks = 2;
    sFx.mStmt->mAttrPrefetchMemory = 0;
    sFx.mStmt->mAttrRowsetSize = 6;
    sFx.mStmt->mObj.mExecFuncID = ULN_FID_EXTENDEDFETCH;
    EXPECT_EQ(ulnCacheCalcBlockSizeOfOneFetch(sFx.mCache, &sFx.mStmt->mCursor), 12u);
    sFx.mStmt->mObj.mExecFuncID = ULN_FID_NONE;

    // Rows still missing behind a cache of rows 1-5 for a block of 10 from position 3.
    for (int i = 0; i < 5; i++) {
        sFx.addRow(rawInt(i));
    }
    sFx.mStmt->mCursor.mPosition = 3;
    EXPECT_EQ(ulnCacheCalcNumberOfRowsToGet(sFx.mCache, &sFx.mStmt->mCursor, 10), 7);
}

/* ---- row index ---- */

TEST(ulnCache, IndexesRowsAcrossBlocksAndEmptiesForANewResultSet)
{
    CacheFixture sFx;
    EXPECT_EQ(sFx.mCache->mIsInvalidated, 1);
    EXPECT_EQ(sFx.mCache->mResultSetSize, INT64_MAX);
    for (int i = 0; i < 256; i++) {
        sFx.addRow(rawInt(i));
    }
    EXPECT_EQ(sFx.mCache->mRPAB.mUsedCount, 1u);
    sFx.addRow(rawInt(256));  // the 257th row starts a second block
    EXPECT_EQ(sFx.mCache->mRPAB.mUsedCount, 2u);
    EXPECT_EQ(ulnCacheGetRowCount(sFx.mCache), 257u);
    for (int64_t sPosition : {1, 256, 257}) {
        ulnCacheRP *sRow = ulnCacheGetCachedRow(sFx.mCache, sPosition);
        ASSERT_NE(sRow, nullptr);
        EXPECT_EQ(sRow->mPosition, sPosition);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(sRow->mRow), 4), rawInt((int32_t)sPosition - 1));
    }
    EXPECT_EQ(ulnCacheGetCachedRow(sFx.mCache, 0), nullptr);
    EXPECT_EQ(ulnCacheGetCachedRow(sFx.mCache, 258), nullptr);
    EXPECT_TRUE(ulnCacheCheckRowsCached(sFx.mCache, 1, 257));
    EXPECT_FALSE(ulnCacheCheckRowsCached(sFx.mCache, 250, 258));
    EXPECT_FALSE(ulnCacheCheckRowsCached(nullptr, 1, 1));

    // Sliding forward: positions continue after the rows given up.
    ulnCacheAdjustStartPosition(sFx.mCache);
    ulnCacheInitRowCount(sFx.mCache);
    ulnCacheBackChunkToMark(sFx.mCache);
    ASSERT_EQ(ulnCacheReBuildRPA(sFx.mCache), 0);
    sFx.addRow(rawInt(7));
    EXPECT_EQ(ulnCacheGetCachedRow(sFx.mCache, 258)->mPosition, 258);
    EXPECT_EQ(ulnCacheGetCachedRow(sFx.mCache, 1), nullptr);

    // A locator read by the application goes with the result set.
    uint64_t sLocator = 77;
    EXPECT_EQ(ulnCacheAddReadLobLocator(sFx.mCache, &sLocator), 0);
    EXPECT_EQ(ulnCacheAddReadLobLocator(sFx.mCache, &sLocator), 0);  // present already
    ulnCacheInitialize(sFx.mCache);
    EXPECT_EQ(vqlHashGetTotalRecordCount(&sFx.mCache->mReadLobLocatorHash), 0);
    EXPECT_EQ(ulnCacheGetRowCount(sFx.mCache), 0u);
    EXPECT_EQ(sFx.mCache->mRowStartPosition, 1);
    EXPECT_EQ(sFx.mCache->mRPAB.mUsedCount, 0u);
    sFx.addRow(rawInt(1));
    EXPECT_EQ(ulnCacheGetCachedRow(sFx.mCache, 1)->mPosition, 1);
}

TEST(ulnCache, PlacesRowsByPositionIntoPreparedBlocks)
{
    CacheFixture sFx;
    ulnCacheSetStartPosition(sFx.mCache, 11);
    ASSERT_EQ(ulnCacheRebuildRPAForSensitive(sFx.mCache, 300), 0);
    EXPECT_EQ(sFx.mCache->mRPAB.mUsedCount, 2u);
    EXPECT_EQ(ulnCacheGetRow(sFx.mCache, 299)->mRow, nullptr);  // zero-filled
    std::string sRaw = rawInt(5);
    ulnCacheSetRPByPosition(sFx.mCache, reinterpret_cast<uint8_t *>(sRaw.data()), 4, 280);
    EXPECT_EQ(ulnCacheGetRowCount(sFx.mCache), 270u);
    EXPECT_EQ(ulnCacheGetCachedRow(sFx.mCache, 280)->mRow, reinterpret_cast<uint8_t *>(sRaw.data()));
    ulnCacheSetRPByPosition(sFx.mCache, reinterpret_cast<uint8_t *>(sRaw.data()), 4, 12);
    EXPECT_EQ(ulnCacheGetRowCount(sFx.mCache), 270u);  // an earlier row does not shrink it
    ASSERT_EQ(ulnCacheRebuildRPAForSensitive(sFx.mCache, 0), 0);
    EXPECT_EQ(sFx.mCache->mRPAB.mUsedCount, 2u);
}

/* ---- rows into bound buffers ---- */

TEST(ulnCache, CopiesRowsRowWiseAtTheBindOffset)
{
    CacheFixture sFx({ULN_MTYPE_INTEGER, ULN_MTYPE_VARCHAR});
    struct Row {
        int32_t mId;
        int32_t mIdInd;
        char    mName[48];
        int32_t mNameInd;
        int32_t mPad;
    };
    static_assert(sizeof(Row) == 64);
    alignas(8) uint8_t sArea[8 + 3 * sizeof(Row)];
    memset(sArea, 0xEE, sizeof(sArea));
    // Bound at the area's start; the bind offset of 8 moves every row.
    Row *sBase = reinterpret_cast<Row *>(sArea + 8);
    Row *sBound = reinterpret_cast<Row *>(sArea);
    sFx.bind(1, ULN_CTYPE_SLONG, &sBound->mId, 4, &sBound->mIdInd);
    sFx.bind(2, ULN_CTYPE_CHAR, sBound->mName, sizeof(sBound->mName), &sBound->mNameInd);
    uint32_t sOffset = 8;
    ulnStmtSetAttrRowBindType(sFx.mStmt, sizeof(Row));
    ulnStmtSetAttrRowBindOffsetPtr(sFx.mStmt, &sOffset);
    uint16_t sStatus[3] = {99, 99, 99};
    ulnStmtSetAttrRowStatusPtr(sFx.mStmt, sStatus);

    const char *sNames[3] = {"ann", "bo", "cyrus"};
    for (int i = 0; i < 3; i++) {
        sFx.addRow(rawInt(10 + i) + rawVarchar(sNames[i]));
    }
    for (uint32_t sRow = 1; sRow <= 3; sRow++) {
        ASSERT_EQ(sFx.copy(sRow, sRow), 0) << sRow;
    }
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sBase[i].mId, 10 + i);
        EXPECT_EQ(sBase[i].mIdInd, 4);
        EXPECT_STREQ(sBase[i].mName, sNames[i]);
        EXPECT_EQ(sBase[i].mNameInd, (int32_t)strlen(sNames[i]));
        EXPECT_EQ(sStatus[i], 0);
    }
    // Row 3 sits at base + 8 + 2 × 64; nothing was written before the offset.
    EXPECT_EQ(reinterpret_cast<uint8_t *>(&sBase[2].mId), sArea + 8 + 128);
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(sArea[i], 0xEE);
    }
    EXPECT_TRUE(sFx.diags().empty());
}

TEST(ulnCache, CopiesRowsColumnWiseWithStatusesPerRow)
{
    CacheFixture sFx({ULN_MTYPE_INTEGER, ULN_MTYPE_VARCHAR});
    int32_t sIds[4] = {};
    char    sNames[4][5] = {};
    int32_t sNameInd[4] = {};
    sFx.bind(1, ULN_CTYPE_SLONG, sIds, 4, nullptr);  // no indicator: NULL here cannot be told
    sFx.bind(2, ULN_CTYPE_CHAR, sNames, 5, sNameInd);
    uint16_t sStatus[4] = {99, 99, 99, 99};
    ulnStmtSetAttrRowStatusPtr(sFx.mStmt, sStatus);

    sFx.addRow(rawInt(1) + rawVarchar("abcd"));
    sFx.addRow(rawInt(2) + rawVarchar("abcdefg"));       // cut: 01004, row 2 only
    sFx.addRow(be(0x80000000u, 4) + rawVarchar("x"));    // NULL without an indicator: 22002
    sFx.addRow(rawInt(4) + rawVarchar(""));               // an empty VARCHAR reads as NULL
    for (uint32_t sRow = 1; sRow <= 4; sRow++) {
        ASSERT_EQ(sFx.copy(sRow, sRow), 0) << sRow;
    }
    EXPECT_EQ(sIds[0], 1);
    EXPECT_EQ(sIds[1], 2);
    EXPECT_EQ(sIds[3], 4);
    EXPECT_STREQ(sNames[0], "abcd");
    EXPECT_STREQ(sNames[1], "abcd");
    EXPECT_EQ(sNameInd[1], 7);
    EXPECT_STREQ(sNames[2], "x");
    EXPECT_EQ(sNameInd[3], -1);  // SQL_NULL_DATA
    EXPECT_EQ(sStatus[0], 0);
    EXPECT_EQ(sStatus[1], 6);
    EXPECT_EQ(sStatus[2], 5);
    EXPECT_EQ(sStatus[3], 0);

    std::vector<zeph::test::ConvDiag> sDiags = sFx.diags();
    ASSERT_EQ(sDiags.size(), 2u);
    std::vector<std::pair<std::string, int32_t>> sSeen;
    for (const zeph::test::ConvDiag &sDiag : sDiags) {
        sSeen.push_back({sDiag.mState, sDiag.mRow});
    }
    EXPECT_NE(std::find(sSeen.begin(), sSeen.end(), std::make_pair(std::string("01004"), 2)), sSeen.end());
    EXPECT_NE(std::find(sSeen.begin(), sSeen.end(), std::make_pair(std::string("22002"), 3)), sSeen.end());

    // SQLSetPos's refresh reports every clean row as 2.
    sFx.mFnContext.mFuncID = ULN_FID_SETPOS;
    ASSERT_EQ(sFx.copy(1, 1), 0);
    EXPECT_EQ(sStatus[0], 2);
}

TEST(ulnCache, StopsAtAValueThatRunsPastItsRow)
{
    CacheFixture sFx({ULN_MTYPE_INTEGER, ULN_MTYPE_VARCHAR});
    int32_t sId = 0;
    char    sName[16] = {};
    sFx.bind(1, ULN_CTYPE_SLONG, &sId, 4, nullptr);
    sFx.bind(2, ULN_CTYPE_CHAR, sName, sizeof(sName), nullptr);
    sFx.addRow(rawInt(1) + be(40, 2) + "short");  // says 40 bytes, has 5
    sFx.addRow(rawInt(2));                         // the second value is missing
    EXPECT_EQ(sFx.copy(1, 1), -1);
    EXPECT_EQ(sFx.copy(2, 1), -1);
    EXPECT_FALSE(sFx.diags().empty());
}

TEST(ulnCache, CopiesTheBookmarkOfAScrollableCursor)
{
    CacheFixture sFx({ULN_MTYPE_INTEGER});
    int32_t sBookmark = 0, sValue = 0;
    sFx.bind(0, ULN_CTYPE_SLONG, &sBookmark, 4, nullptr);
    sFx.bind(1, ULN_CTYPE_SLONG, &sValue, 4, nullptr);
    sFx.mStmt->mCursor.mScrollable = SQL_SCROLLABLE;
    ulnCacheSetStartPosition(sFx.mCache, 40);
    sFx.addRow(rawInt(9));
    ASSERT_EQ(sFx.copy(40, 1), 0);
    EXPECT_EQ(sBookmark, 40);
    EXPECT_EQ(sValue, 9);
}

TEST(ulnCache, RemembersLocatorsHandedToTheApplication)
{
    CacheFixture sFx({ULN_MTYPE_BLOB});
    uint64_t sLocators[3] = {};
    sFx.bind(1, ULN_CTYPE_BLOB_LOCATOR, sLocators, 8, nullptr);
    sFx.mCache->mHasLobColumn = 1;
    sFx.addRow(rawBlob(501));
    sFx.addRow(rawBlob(502));
    sFx.addRow(rawBlob(0));  // a NULL BLOB has no locator
    ASSERT_EQ(sFx.copy(1, 1), 0);
    ASSERT_EQ(sFx.copy(2, 2), 0);
    EXPECT_EQ(sLocators[0], 501u);
    EXPECT_EQ(sLocators[1], 502u);
    EXPECT_EQ(vqlHashGetTotalRecordCount(&sFx.mCache->mReadLobLocatorHash), 2);

    // Every locator of the cached rows is the application's: nothing goes to the server,
    // and the application's locators are no longer tracked by the cache.
    sFx.mCache->mRowCount = 2;
    ASSERT_EQ(ulnCacheCloseLobInCurrentContents(&sFx.mFnContext, nullptr, sFx.mCache), 0);
    EXPECT_EQ(vqlHashGetTotalRecordCount(&sFx.mCache->mReadLobLocatorHash), 0);
}

/* ---- locators of rows never delivered ---- */

// A forward-only cursor's slide: the rows before a position leave, those from it on stay
// with their bytes and positions (copied into the cache's own memory, rolled back), and
// the rows that come next follow them; 300 rows span two entry blocks, one row is empty.
TEST(ulnCache, DropsTheRowsBeforeAPositionAndKeepsTheRest)
{
    const struct {
        int64_t  mPosition;
        int64_t  mStart;  // afterwards
        uint32_t mCount;
    } kCases[] = {
        {1, 1, 300},    // nothing before it
        {2, 2, 299},    // the rows kept span both blocks
        {298, 298, 3},  // the empty row among those kept
        {300, 300, 1},
        {301, 301, 0},  // every row before it
        {500, 301, 0},  // a position past the rows drops them all
    };
    for (const auto &sCase : kCases) {
        SCOPED_TRACE("position " + std::to_string(sCase.mPosition));
        CacheFixture sFx;
        auto sRaw = [](int64_t aPosition) { return aPosition == 299 ? std::string() : rawInt((int32_t)aPosition); };
        for (int64_t p = 1; p <= 300; p++) {
            sFx.addRow(sRaw(p));
        }
        sFx.mCache->mSlotRowPosition = 300;
        ASSERT_EQ(ulnCacheDropRowsBefore(sFx.mCache, sCase.mPosition), 0);
        EXPECT_EQ(sFx.mCache->mRowStartPosition, sCase.mStart);
        EXPECT_EQ(ulnCacheGetRowCount(sFx.mCache), sCase.mCount);
        // A new row lands after the rows kept, at the next position.
        sFx.addRow(rawInt(301));
        for (int64_t p = sCase.mStart; p <= 301; p++) {
            ulnCacheRP *sRow = ulnCacheGetCachedRow(sFx.mCache, p);
            ASSERT_NE(sRow, nullptr) << p;
            EXPECT_EQ(sRow->mPosition, p);
            EXPECT_EQ(std::string(reinterpret_cast<char *>(sRow->mRow), sRow->mRowLength), sRaw(p)) << p;
        }
        EXPECT_EQ(ulnCacheGetCachedRow(sFx.mCache, sCase.mStart - 1), nullptr);
        // Moved rows are decoded again before SQLGetData reads them.
        EXPECT_EQ(sFx.mCache->mSlotRowPosition, sCase.mPosition == 1 ? 300 : -1);
    }
}

class ulnCacheLob : public zeph::test::LinkedDbcTest {};

// The locators of each LobFreeAll request of one message.
std::vector<std::vector<uint64_t>> lobFreeAllRequests(const std::vector<uint8_t> &aPayload)
{
    std::vector<std::vector<uint64_t>> sRequests;
    size_t sAt = 0;
    auto sU64 = [&](size_t aAt) {
        uint64_t sValue = 0;
        for (int i = 0; i < 8; i++) {
            sValue = (sValue << 8) | aPayload[aAt + i];
        }
        return sValue;
    };
    while (sAt + 9 <= aPayload.size() && aPayload[sAt] == CMP_OP_DB_LobFreeAll) {
        uint64_t sCount = sU64(sAt + 1);
        sAt += 9;
        std::vector<uint64_t> sLocators;
        for (uint64_t i = 0; i < sCount && sAt + 8 <= aPayload.size(); i++, sAt += 8) {
            sLocators.push_back(sU64(sAt));
        }
        sRequests.push_back(sLocators);
    }
    EXPECT_EQ(sAt, aPayload.size());
    return sRequests;
}

TEST_F(ulnCacheLob, ClosingFreesOnlyTheLocatorsTheApplicationNeverReceived)
{
    ulnStmt  *sStmt = mHandles.mStmt;
    ulnCache *sCache = nullptr;
    ASSERT_EQ(ulnCacheCreate(&sCache), 0);
    sCache->mStmt = sStmt;
    CacheFixture::record(sStmt->mAttrIrd, 1)->mMeta.mMType = ULN_MTYPE_INTEGER;
    CacheFixture::record(sStmt->mAttrIrd, 2)->mMeta.mMType = ULN_MTYPE_BLOB;
    sCache->mHasLobColumn = 1;
    // 5000 rows; the application holds the locators of rows 2 and 4000; row 3 is NULL.
    const uint32_t sRowCount = 5000;
    std::vector<std::string> sRows;
    sRows.reserve(sRowCount);
    std::vector<uint64_t> sExpected;
    for (uint32_t i = 1; i <= sRowCount; i++) {
        uint64_t sLocator = i == 3 ? 0 : 1000 + i;
        sRows.push_back(rawInt((int32_t)i) + rawBlob(sLocator));
        ASSERT_EQ(ulnCacheAddNewRP(sCache, reinterpret_cast<uint8_t *>(sRows.back().data()),
                                   (uint32_t)sRows.back().size()),
                  0);
        if (i == 2 || i == 4000) {
            ASSERT_EQ(ulnCacheAddReadLobLocator(sCache, &sLocator), 0);
        } else if (sLocator != 0) {
            sExpected.push_back(sLocator);
        }
    }
    ulnFnContext sFn;
    ulnInitFnContext(&sFn, ULN_FID_FREESTMT, sStmt, ULN_OBJ_TYPE_STMT);
    ASSERT_EQ(ulnCacheCloseLobInCurrentContents(&sFn, mPt, sCache), 0) << diag(&sStmt->mObj);

    // The first request fills the empty write block; the rest follow in another message.
    std::vector<uint64_t> sSent;
    std::vector<size_t>   sSizes;
    for (int sMessage = 0; sMessage < 2; sMessage++) {
        for (const std::vector<uint64_t> &sRequest : lobFreeAllRequests(readRequest())) {
            sSizes.push_back(sRequest.size());
            sSent.insert(sSent.end(), sRequest.begin(), sRequest.end());
        }
    }
    EXPECT_EQ(sSizes, (std::vector<size_t>{ULN_REQ_LOB_FREE_ALL_MAX, sExpected.size() - ULN_REQ_LOB_FREE_ALL_MAX}));
    EXPECT_EQ(sSent, sExpected);
    EXPECT_TRUE(readRequest().empty());
    EXPECT_EQ(vqlHashGetTotalRecordCount(&sCache->mReadLobLocatorHash), 0);

    // Before a position: only the locators of the rows before it, again unless held.
    sCache->mHasLobColumn = 1;
    uint64_t sHeld = 1002;
    ASSERT_EQ(ulnCacheAddReadLobLocator(sCache, &sHeld), 0);
    ASSERT_EQ(ulnCacheCloseLobBefore(&sFn, mPt, sCache, 5), 0) << diag(&sStmt->mObj);
    std::vector<std::vector<uint64_t>> sBefore = lobFreeAllRequests(readRequest());
    EXPECT_EQ(sBefore, (std::vector<std::vector<uint64_t>>{{1001, 1004}}));
    EXPECT_EQ(vqlHashGetTotalRecordCount(&sCache->mReadLobLocatorHash), 0);

    // Nothing is sent without LOB columns or rows.
    sCache->mHasLobColumn = 0;
    ASSERT_EQ(ulnCacheCloseLobInCurrentContents(&sFn, mPt, sCache), 0);
    EXPECT_TRUE(readRequest().empty());
    ulnCacheDestroy(sCache);
}

}  // namespace
