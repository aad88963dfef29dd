// The statement's result walk and the buffers it owns.
#include "ul/uln/ulnStmt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ul/uln/ulnAnalyzeStmt.h"
#include "uln_test_handles.h"

namespace {

// Exercises a statement's result list, work chunk, grow-only buffers, defaults, destruction,
// quoted update table name, keyset column view and fetch attributes. Tests on the fixture share
// one statement from the driver handles and read its fields directly after each call. TearDown
// releases the statement's buffers before the handles member is destroyed, so that release also
// has to cope with buffers a test has already freed. Tests that need a new or differently filled
// statement build their own handles. Leaks and short allocations show up only when the tests run
// under ASan.
struct StmtTest : ::testing::Test {
    zeph::test::DriverHandles mHandles;
    // Members are initialised in declaration order, so mHandles has to stay above this one.
    ulnStmt                  *mStmt = mHandles.mStmt;

    // Appends a result covering rows aFrom to aTo, both included and counted from 0, so (0, 2) is
    // three rows. It first checks what a new entry holds: an affected row count of -1 and type 0.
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
    // With no results the walk ends at once, and the statement still counts as being on its last
    // result.
    EXPECT_EQ(ulnStmtGetNextResult(mStmt), nullptr);
    EXPECT_TRUE(ulnStmtIsLastResult(mStmt));

    ulnResult *sFirst = AddResult(0, 2);
    ulnResult *sSecond = AddResult(3, 3);
    // Each pair is the entry expected from one call and the row number after it. The ranges count
    // from 0 but the running number counts from 1, so (0, 2) gives rows 1 to 3 and (3, 3) gives
    // row 4.
    const std::vector<std::pair<ulnResult *, uint32_t>> sWalk = {
        {sFirst, 1}, {sFirst, 2}, {sFirst, 3}, {sSecond, 4}};
    for (const auto &sStep : sWalk) {
        ulnResult *sResult = ulnStmtGetNextResult(mStmt);
        ASSERT_EQ(sResult, sStep.first);
        EXPECT_EQ(mStmt->mCurrentResultRowNumber, sStep.second);
        // The returned entry is stored as the current result before asking whether it is the last.
        // The answer stays false for rows 1 to 3 and turns true at row 4, which belongs to the
        // second entry.
        mStmt->mCurrentResult = sResult;
        EXPECT_EQ(ulnStmtIsLastResult(mStmt), sResult == sSecond);
    }
    EXPECT_EQ(ulnStmtGetNextResult(mStmt), nullptr);
    // Running off the end does not advance the row number, so it still names the last row
    // delivered.
    EXPECT_EQ(mStmt->mCurrentResultRowNumber, 4u);

    // With result sets, the last one is the last result set SQLMoreResults reaches.
    mStmt->mResultSetCount = 2;
    // Result set numbers start at 0, so of two sets number 1 is the last. The current result is
    // still the second entry here, which shows that the set count decides once it is not zero.
    mStmt->mCurrentResultSetNumber = 0;
    EXPECT_FALSE(ulnStmtIsLastResult(mStmt));
    mStmt->mCurrentResultSetNumber = 1;
    EXPECT_TRUE(ulnStmtIsLastResult(mStmt));

    // A reset keeps the entries for reuse and forgets the walk.
    ulnStmtFreeAllResult(mStmt);
    EXPECT_EQ(mStmt->mCurrentResult, nullptr);
    EXPECT_EQ(mStmt->mCurrentResultRowNumber, 0u);
    EXPECT_EQ(ulnStmtGetNextResult(mStmt), nullptr);
    // The entries move to the free list in their old order, first then second. They stay
    // allocated, so reading their links after the reset is valid.
    EXPECT_EQ(mStmt->mResultFreeList.mNext, &sFirst->mList);
    EXPECT_EQ(sFirst->mList.mNext, &sSecond->mList);
}

TEST_F(StmtTest, ChunkGrowsOnlyWhenAskedForMore)
{
    uint8_t *sData = nullptr;
    mStmt->mChunk.mSize = ULN_STMT_CHUNK_SIZE;
    // A request for 100 bytes still gets the full default chunk, as the unchanged size below
    // shows.
    ASSERT_EQ(ulnStmtAllocChunk(mStmt, 100, &sData), 0);
    uint8_t *sFirst = sData;
    ASSERT_NE(sFirst, nullptr);
    EXPECT_EQ(mStmt->mChunk.mSize, (uint32_t)ULN_STMT_CHUNK_SIZE);
    ASSERT_EQ(ulnStmtAllocChunk(mStmt, 200, &sData), 0);
    // A request that fits gets the same start address again, not the space after the first 100
    // bytes. Data from an earlier request is therefore not preserved once the next caller writes.
    EXPECT_EQ(sData, sFirst);
    ASSERT_EQ(ulnStmtAllocChunk(mStmt, ULN_STMT_CHUNK_SIZE + 1, &sData), 0);
    EXPECT_NE(sData, sFirst);
    // Growth goes to exactly the requested size, one byte above the default, without rounding up.
    EXPECT_EQ(mStmt->mChunk.mSize, (uint32_t)ULN_STMT_CHUNK_SIZE + 1);
    // This index is the last byte of the grown chunk, so an allocation one byte short would be
    // caught by ASan.
    sData[ULN_STMT_CHUNK_SIZE] = 1;
}

TEST_F(StmtTest, EnsureFunctionsGrowNeverShrinkAndTheRowsetTextKeepsItsContents)
{
    ASSERT_EQ(ulnStmtEnsureAllocPrepareTextBuf(mStmt, 10), 0);
    char *sText = mStmt->mPrepareTextBuf;
    // A smaller request leaves both the pointer and the recorded size of 10 alone.
    ASSERT_EQ(ulnStmtEnsureAllocPrepareTextBuf(mStmt, 5), 0);
    EXPECT_EQ(mStmt->mPrepareTextBuf, sText);
    EXPECT_EQ(mStmt->mPrepareTextBufSize, 10);
    ASSERT_EQ(ulnStmtEnsureAllocPrepareTextBuf(mStmt, 11), 0);
    EXPECT_EQ(mStmt->mPrepareTextBufSize, 11);

    // A stale text length is planted here, because ensuring the buffer must also reset the length
    // to 0.
    mStmt->mQstrForUpdateLen = 9;
    ASSERT_EQ(ulnStmtEnsureAllocQstrForUpdate(mStmt, 8), 0);
    EXPECT_EQ(mStmt->mQstrForUpdateLen, 0);
    ASSERT_EQ(ulnStmtEnsureAllocQstrForDelete(mStmt, 8), 0);
    ASSERT_EQ(ulnStmtEnsureAllocDeferredQstr(mStmt, 8), 0);
    ASSERT_EQ(ulnStmtEnsureAllocRowsetParamBuf(mStmt, 8), 0);
    ASSERT_EQ(ulnStmtEnsureAllocRowsetParamStatusBuf(mStmt, 4), 0);
    // Writing the last of the four entries lets ASan notice a buffer smaller than asked for.
    mStmt->mRowsetParamStatusBuf[3] = 1;
    ASSERT_EQ(ulnStmtEnsureAllocColumnIgnoreFlagsBuf(mStmt, 4), 0);
    mStmt->mColumnIgnoreFlagsBuf[3] = 1;
    ASSERT_EQ(ulnStmtAllocPlanTree(mStmt, 16), 0);
    // The second plan tree takes the place of the first, so the first must be released or reused
    // or it would leak.
    ASSERT_EQ(ulnStmtAllocPlanTree(mStmt, 32), 0);

    ASSERT_EQ(ulnStmtEnsureReallocQstrForRowset(mStmt, 4), 0);
    // Four bytes take in the terminator, so the string comparison after growth also proves that
    // the terminator was carried over.
    memcpy(mStmt->mQstrForRowset, "abc", 4);
    ASSERT_EQ(ulnStmtEnsureReallocQstrForRowset(mStmt, 4096), 0);
    EXPECT_STREQ(mStmt->mQstrForRowset, "abc");

    // Every owned buffer is allocated here: destruction's release leaks none (ASan).
    ASSERT_EQ(ulnAnalyzeStmtCreate(&mStmt->mAnalyzeStmt, "a = :b", 6), 0);
    ulnStmtFreeOwnedBuffers(mStmt);
    // Pointers and sizes both have to be cleared. TearDown releases the buffers again, and a size
    // left behind would let a later ensure call believe it still had room.
    EXPECT_EQ(mStmt->mAnalyzeStmt, nullptr);
    EXPECT_EQ(mStmt->mPlanTree, nullptr);
    EXPECT_EQ(mStmt->mColumnIgnoreFlagsBufSize, 0);
    EXPECT_EQ(mStmt->mDeferredQstrSize, 0);
}

// Adds IRD-style records numbered 1.. with the given base column names, all of table
// aTable in schema aSchema.
void AddColumns(ulnDesc *aDesc, const char *aSchema, const char *aTable, const std::vector<const char *> &aColumns,
                uint16_t aFirst = 1)
{
    // A failed ASSERT leaves only this helper and not the calling test. The record number is
    // aFirst plus the index, so the first name becomes column 1 by default.
    for (size_t i = 0; i < aColumns.size(); i++) {
        ulnDescRec *sRec = nullptr;
        ASSERT_EQ(ulnDescRecCreate(aDesc, &sRec), 0);
        ulnDescRecInitialize(aDesc, sRec, (uint16_t)(aFirst + i));
        ulnDescRecSetSchemaName(sRec, aSchema, (uint32_t)strlen(aSchema));
        ulnDescRecSetBaseTableName(sRec, aTable, (uint32_t)strlen(aTable));
        ulnDescRecSetBaseColumnName(sRec, aColumns[i], (uint32_t)strlen(aColumns[i]));
        // The record joins the descriptor only after its number and names are set.
        ASSERT_EQ(ulnDescAddDescRec(aDesc, sRec), 0);
    }
}

TEST(StmtDefaults, TableRowsAreDistinctFieldsInsideTheRecord)
{
    std::set<std::string> sNames;
    // Rows may start only after the parent connection pointer, so no default can overwrite that
    // pointer or anything before it.
    uint32_t              sEnd = offsetof(ulnStmt, mParentDbc) + sizeof(void *);
    for (uint32_t i = 0; i < gUlnStmtDefaultCount; i++) {
        const ulnStmtDefault &sRow = gUlnStmtDefaults[i];
        // Inserting into the set reports false for a name already there, which exposes a duplicate
        // row.
        EXPECT_TRUE(sNames.insert(sRow.mName).second) << sRow.mName;
        // Comparing with the end of the previous row catches overlap and wrong order together.
        // After a row at offset 100 with size 8, the next may start at 108 or later.
        EXPECT_GE(sRow.mOffset, sEnd) << sRow.mName << " overlaps or is out of record order";
        EXPECT_LE(sRow.mOffset + sRow.mSize, sizeof(ulnStmt)) << sRow.mName;
        // One integer value cannot describe a field wider than eight bytes, so such a field may
        // only default to zero.
        if (sRow.mSize > 8) {
            EXPECT_EQ(sRow.mValue, 0u) << sRow.mName;
        }
        sEnd = sRow.mOffset + sRow.mSize;
    }
}

TEST(StmtLife, FreshStatementHasItsDefaultsAndDestroyFreesEverythingItOwns)
{
    zeph::test::DriverHandles sHandles;
    ulnStmt                  *sStmt = nullptr;
    ASSERT_EQ(ulnStmtCreate(sHandles.mDbc, &sStmt), 0);
    ASSERT_EQ(ulnStmtInitialize(sStmt), 0);

    // Everything is widened to 64 bits so that fields of many types fit in one table, and the
    // label names the entry that failed.
    struct Expect {
        const char *mWhat;
        uint64_t    mGot;
        uint64_t    mWant;
    };
    // The value 9 is neither expected answer, so a getter that writes nothing is noticed.
    uint32_t      sTimeout = 9, sRetrieve = 9;
    ulnStmtGetAttrQueryTimeout(sStmt, &sTimeout);
    ulnStmtGetAttrRetrieveData(sStmt, &sRetrieve);
    // The SQLGetData column is cast to 32 bits first. Its -1 then becomes 0xFFFFFFFF and is not
    // sign-extended to 64 bits.
    const Expect sExpect[] = {
        {"state", (uint64_t)ULN_OBJ_GET_STATE(sStmt), ULN_S_S1},
        {"row array size", ulnStmtGetAttrRowArraySize(sStmt), 1},
        {"parameter-set size", ulnStmtGetAttrParamsetSize(sStmt), 1},
        {"rowset size", sStmt->mAttrRowsetSize, 1},
        {"query time-out", sTimeout, 0},
        {"retrieve data", sRetrieve, SQL_RD_ON},
        {"bookmarks", ulnStmtGetAttrUseBookMarks(sStmt), SQL_UB_OFF},
        {"cursor type", ulnStmtGetAttrCursorType(sStmt), SQL_CURSOR_FORWARD_ONLY},
        {"concurrency", ulnStmtGetAttrConcurrency(sStmt), SQL_CONCUR_READ_ONLY},
        {"sensitivity", ulnStmtGetAttrCursorSensitivity(sStmt), SQL_INSENSITIVE},
        {"scrollable", ulnStmtGetAttrCursorScrollable(sStmt), SQL_NONSCROLLABLE},
        {"cursor hold", ulnStmtGetAttrCursorHold(sStmt), 0},
        {"cursor open", (uint64_t)ulnStmtIsCursorOpen(sStmt), VQP_FALSE},
        {"auto-tuning", sStmt->mAttrPrefetchAutoTuning, 1},
        {"auto-tuning min", sStmt->mAttrPrefetchAutoTuningMin, 1},
        {"auto-tuning max", sStmt->mAttrPrefetchAutoTuningMax, 4294967295u},
        {"input NTS", sStmt->mAttrInputNTS, 1},
        {"bind info changed", sStmt->mBindInfoChanged, 1},
        {"SQLGetData column", (uint64_t)(uint32_t)sStmt->mGDColumnNumber, 0xFFFFFFFFu},
        {"processing parameter", sStmt->mProcessingParamNumber, 1},
        {"pending function", sStmt->mPendingFunctionID, ULN_FID_NONE},
        {"fetch function", sStmt->mFetchFunctionID, ULN_FID_NONE},
        {"row block threshold", ulnStmtGetAttrRowBlockSizeThreshold(sStmt), 65536},
        {"client id", sStmt->mStmtCID, ULN_STMT_CID_NONE},
        {"defer prepares", sStmt->mAttrDeferPrepares, 255},
        {"work chunk size", sStmt->mChunk.mSize, ULN_STMT_CHUNK_SIZE},
        {"work chunk used", sStmt->mChunk.mUsed, 0},
        {"shard 0xFFFF field", sStmt->mShardStmtCxt.mReserved3, 0xFFFF},
    };
    for (const Expect &sCase : sExpect) {
        EXPECT_EQ(sCase.mGot, sCase.mWant) << sCase.mWhat;
    }
    // Initialisation already allocates the work chunk, so it is there before the first request.
    EXPECT_NE(sStmt->mChunk.mData, nullptr);
    EXPECT_EQ(sStmt->mAttrApd->mObj.mDescType, (uint32_t)ULN_DESC_TYPE_APD);
    EXPECT_EQ(sStmt->mAttrIrd->mObj.mDescType, (uint32_t)ULN_DESC_TYPE_IRD);
    EXPECT_EQ(ulnStmtGetNextResult(sStmt), nullptr);
    EXPECT_STREQ(sStmt->mTableNameForUpdate, "");

    // Every owned thing allocated, an explicit ARD in place: destruction leaks nothing
    // (ASan) and leaves the explicit descriptor to its connection.
    ulnDesc *sExplicit = nullptr;
    ASSERT_EQ(ulnDescCreate(&sHandles.mDbc->mObj, &sExplicit, ULN_DESC_TYPE_ARD, ULN_DESC_ALLOCTYPE_EXPLICIT), 0);
    ulnDescInitialize(sExplicit, &sHandles.mDbc->mObj);
    ASSERT_EQ(ulnStmtSetArd(sStmt, sExplicit), 0);
    // Setting the ARD and joining the descriptor's statement list are separate steps. The list
    // entry is what destruction must undo, as checked at the end.
    ASSERT_EQ(ulnDescAddStmtToAssociatedStmtList(sStmt, sExplicit), 0);
    ASSERT_EQ(ulnStmtCreateCache(sStmt), 0);
    EXPECT_EQ(sStmt->mCache->mStmt, sStmt);
    ASSERT_EQ(ulnStmtCreateKeyset(sStmt), 0);
    ASSERT_EQ(ulnAllocSemiAsyncPrefetch(&sStmt->mSemiAsyncPrefetch), 0);
    // The backup IRD is created but not initialised, so destruction has to accept it in that
    // state.
    ASSERT_EQ(ulnDescCreate(&sStmt->mObj, &sStmt->mIrdBackup, ULN_DESC_TYPE_IRD, ULN_DESC_ALLOCTYPE_IMPLICIT), 0);
    ASSERT_EQ(ulnStmtEnsureAllocPrepareTextBuf(sStmt, 10), 0);
    ASSERT_EQ(ulnStmtEnsureReallocQstrForRowset(sStmt, 10), 0);
    ASSERT_EQ(ulnStmtEnsureAllocQstrForUpdate(sStmt, 10), 0);
    ASSERT_EQ(ulnStmtEnsureAllocQstrForDelete(sStmt, 10), 0);
    ASSERT_EQ(ulnStmtEnsureAllocRowsetParamBuf(sStmt, 10), 0);
    ASSERT_EQ(ulnStmtEnsureAllocRowsetParamStatusBuf(sStmt, 10), 0);
    ASSERT_EQ(ulnStmtEnsureAllocColumnIgnoreFlagsBuf(sStmt, 10), 0);
    ASSERT_EQ(ulnStmtEnsureAllocDeferredQstr(sStmt, 10), 0);
    ASSERT_EQ(ulnStmtAllocPlanTree(sStmt, 10), 0);
    ASSERT_EQ(ulnAnalyzeStmtCreate(&sStmt->mAnalyzeStmt, "a = :b", 6), 0);
    // The two shard buffers are allocated directly here, and destroying the statement has to free
    // them as well.
    ASSERT_EQ(vqpMemAlloc(&sStmt->mShardStmtCxt.mFirstBuffer, 8), 0);
    ASSERT_EQ(vqpMemAlloc(&sStmt->mShardStmtCxt.mSecondBuffer, 8), 0);
    // This entry is never added to the result list, so its memory has to be released without
    // relying on that list.
    ASSERT_EQ(ulnResultCreate(sStmt) != nullptr, true);

    ASSERT_EQ(ulnStmtDestroy(sStmt), 0);
    EXPECT_FALSE(ulnObjectIsLive(sStmt));
    EXPECT_TRUE(ulnObjectIsLive(sExplicit));
    // An empty list points to itself. This shows that the destroyed statement took its entry out
    // of the surviving descriptor.
    EXPECT_EQ(sExplicit->mAssociatedStmtList.mNext, &sExplicit->mAssociatedStmtList);
    // The explicit descriptor outlives the statement, so the test destroys it itself.
    EXPECT_EQ(ulnDescDestroy(sExplicit), 0);
}

TEST_F(StmtTest, TableNameForUpdateIsQuotedOnceAndFitsItsBuffer)
{
    struct Case {
        const char *mSchema;
        const char *mTable;
        const char *mWant;  // null: refused
    };
    // The two quotes count towards the limit: 84 characters become 86 and fit, while 85 become 87
    // and are refused.
    const std::string sLong84(84, 'x');
    const std::string sLong85(85, 'x');
    const Case sCases[] = {
        {"S", "T", "\"S\".\"T\""},
        {"", "T", "\"T\""},
        {"", "A\"B", "\"A\"\"B\""},  // an embedded quote is doubled
        {"", "", nullptr},              // no base table name
        {"", sLong84.c_str(), nullptr},  // 86 characters exactly fit
        {"", sLong85.c_str(), nullptr},  // 87 do not
    };
    for (const Case &sCase : sCases) {
        // Each case gets new handles, because the columns are added to the IRD and would pile up
        // across cases.
        zeph::test::DriverHandles sHandles;
        ulnStmt                  *sStmt = sHandles.mStmt;
        AddColumns(sStmt->mAttrIrd, sCase.mSchema, sCase.mTable, {"A"});
        int32_t sRc = ulnStmtBuildTableNameForUpdate(sStmt);
        // This compares addresses, not text. The 84-character case also has a null expected name,
        // so it must be picked out before the refusal branch below.
        if (sCase.mTable == sLong84.c_str()) {
            ASSERT_EQ(sRc, 0);
            EXPECT_EQ(sStmt->mTableNameForUpdateLen, 86);
            continue;
        }
        if (sCase.mWant == nullptr) {
            EXPECT_EQ(sRc, -1) << sCase.mTable;
            // A refused name leaves the length at 0, so no partial name appears to be present.
            EXPECT_EQ(sStmt->mTableNameForUpdateLen, 0);
            continue;
        }
        ASSERT_EQ(sRc, 0) << sCase.mTable;
        EXPECT_STREQ(sStmt->mTableNameForUpdate, sCase.mWant);
        EXPECT_EQ(sStmt->mTableNameForUpdateLen, (int32_t)strlen(sCase.mWant));
    }
    // No IRD record at all.
    EXPECT_EQ(ulnStmtBuildTableNameForUpdate(mStmt), -1);
}

TEST_F(StmtTest, KeysetCursorHidesTheRowIdColumnOfItsSavedIrd)
{
    AddColumns(mStmt->mAttrIrd, "S", "T", {"A", "B", "C"});
    EXPECT_EQ(ulnStmtGetColumnCount(mStmt), 3);
    EXPECT_STREQ(ulnStmtGetIrdRec(mStmt, 1)->mBaseColumnName, "A");
    // A column number past the last record gives null.
    EXPECT_EQ(ulnStmtGetIrdRec(mStmt, 4), nullptr);

    ulnDesc *sBackup = nullptr;
    ASSERT_EQ(ulnDescCreate(&mStmt->mObj, &sBackup, ULN_DESC_TYPE_IRD, ULN_DESC_ALLOCTYPE_IMPLICIT), 0);
    ulnDescInitialize(sBackup, &mStmt->mObj);
    // The backup has three records too, but its first is the row id column that the application
    // must not see.
    AddColumns(sBackup, "", "K", {"_PROWID", "A", "B"});
    mStmt->mIrdBackup = sBackup;
    ulnStmtSetAttrCursorType(mStmt, SQL_CURSOR_KEYSET_DRIVEN);
    // Three saved records less the hidden one leave two columns. Column n is read from backup
    // record n + 1, so 1 gives A, and 3 gives null although the backup has a third record.
    EXPECT_EQ(ulnStmtGetColumnCount(mStmt), 2);
    EXPECT_STREQ(ulnStmtGetIrdRec(mStmt, 1)->mBaseColumnName, "A");
    EXPECT_EQ(ulnStmtGetIrdRec(mStmt, 3), nullptr);
    ASSERT_EQ(ulnStmtBuildTableNameForUpdate(mStmt), 0);
    // The table name now comes from the backup descriptor, whose schema is empty, so only the
    // quoted table remains.
    EXPECT_STREQ(mStmt->mTableNameForUpdate, "\"K\"");
    // The non-held keyset cursor adds 0x2 and 0x4 to the mode passed in.
    EXPECT_EQ(ulnStmtGetPrepareMode(mStmt, 0x1), 0x1 | 0x2 | 0x4);
    ulnStmtSetAttrCursorHold(mStmt, 1);
    ulnStmtSetAttrCursorType(mStmt, SQL_CURSOR_STATIC);
    // For a held static cursor both bits are removed even though the caller passed them, so they
    // follow the statement's attributes and not the argument.
    EXPECT_EQ(ulnStmtGetPrepareMode(mStmt, 0x7), 0x1);
    // The statement destroys a backup it still points to, so the pointer is cleared before the
    // test destroys the descriptor itself.
    mStmt->mIrdBackup = nullptr;
    EXPECT_EQ(ulnDescDestroy(sBackup), 0);
}

TEST_F(StmtTest, ClearingTheSentFlagsMarksEveryBoundDescriptionOfBothApplicationDescriptors)
{
    AddColumns(mStmt->mAttrArd, "", "T", {"A", "B"});
    AddColumns(mStmt->mAttrApd, "", "T", {"P"});
    for (ulnDesc *sDesc : {mStmt->mAttrArd, mStmt->mAttrApd}) {
        for (uint16_t i = 1; i <= sDesc->mCount; i++) {
            // Each record starts from an ordinary type, so the change made by the clearing call is
            // visible.
            ulnBindInfoSetType(&ulnDescGetDescRec(sDesc, i)->mBindInfo, (ulnMTYPE)1);
        }
    }
    ulnStmtClearBindInfoSentFlagAll(mStmt);
    for (ulnDesc *sDesc : {mStmt->mAttrArd, mStmt->mAttrApd}) {
        for (uint16_t i = 1; i <= sDesc->mCount; i++) {
            // A cleared record holds ULN_MTYPE_MAX as its type, in the ARD and the APD alike.
            EXPECT_EQ(ulnBindInfoGetType(&ulnDescGetDescRec(sDesc, i)->mBindInfo), (ulnMTYPE)ULN_MTYPE_MAX);
        }
    }
}

TEST_F(StmtTest, ExtendedFetchStoresRowsFetchedWithInformationAsFetched)
{
    // The start value 9 is not a result expected below, so an entry that was never written shows
    // up.
    uint16_t sStatus[2] = {9, 9};
    ulnStmtSetAttrRowStatusValue(mStmt, 0, 6);  // no array: nothing happens
    ulnStmtSetAttrRowStatusPtr(mStmt, sStatus);
    mStmt->mObj.mExecFuncID = ULN_FID_EXTENDEDFETCH;
    // Status 6 is success with information. Under the extended fetch it is stored as 0, while the
    // scroll fetch below keeps the 6.
    ulnStmtSetAttrRowStatusValue(mStmt, 0, 6);
    mStmt->mObj.mExecFuncID = ULN_FID_FETCHSCROLL;
    ulnStmtSetAttrRowStatusValue(mStmt, 1, 6);
    EXPECT_EQ(sStatus[0], 0);
    EXPECT_EQ(sStatus[1], 6);
    mStmt->mObj.mExecFuncID = ULN_FID_NONE;

    // The value needs more than 32 bits, so a read that dropped the upper half would return 2.
    int64_t sBookmark = 0x100000002LL;
    // Without a bookmark pointer the value is 0 and nothing is dereferenced.
    EXPECT_EQ(ulnStmtGetAttrFetchBookmarkVal(mStmt), 0);
    ulnStmtSetAttrFetchBookmarkPtr(mStmt, &sBookmark);
    ulnStmtSetAttrUseBookMarks(mStmt, SQL_UB_VARIABLE);
    EXPECT_EQ(ulnStmtGetAttrFetchBookmarkVal(mStmt), 0x100000002LL);
    EXPECT_EQ(ulnStmtGetCmParamInOutType(1), 1);
    // The numbers are not passed straight through: 2 becomes 4 and 3 becomes 2, while 0 has no
    // mapping and gives 99.
    EXPECT_EQ(ulnStmtGetCmParamInOutType(2), 4);
    EXPECT_EQ(ulnStmtGetCmParamInOutType(3), 2);
    EXPECT_EQ(ulnStmtGetCmParamInOutType(0), 99);
}

}  // namespace
