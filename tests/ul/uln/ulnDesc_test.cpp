// Descriptors: records in the array and the list, the associated-statement list across a
// rewind, the data-at-execution test, and SQLGetDescRec / SQLGetDescField /
// SQLSetDescField over the field table.

#include "ul/uln/uln.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "uln_test_handles.h"

namespace {

using zeph::test::DriverHandles;

// Gives the SQLSTATE of diagnostic record 1, or an empty string when the object holds none. The
// tests therefore compare with "" to assert that a call left no diagnostics behind, not only to
// look for an error.
std::string firstState(ulnObject *aObject)
{
    ulnDiagRec *sRecord = nullptr;
    if (ulnGetDiagRecFromObject(aObject, &sRecord, 1) != 0 || sRecord == nullptr) {
        return "";
    }
    return sRecord->mSQLSTATE;
}

// Same lookup as firstState, for the message text. An empty result makes a later find of a
// substring fail, so a missing record cannot pass as a match.
std::string firstMessage(ulnObject *aObject)
{
    ulnDiagRec *sRecord = nullptr;
    if (ulnGetDiagRecFromObject(aObject, &sRecord, 1) != 0 || sRecord == nullptr) {
        return "";
    }
    return sRecord->mMessageText;
}

// A statement with its four implicit descriptors and an explicit descriptor on the
// connection, made and destroyed by the descriptor module itself.
struct DescFixture {
    // Parent handles of every descriptor below. The destructor body runs before members are
    // destroyed, so the descriptors are gone before the statement and connection they were created
    // under.
    DriverHandles mHandles;
    ulnDesc *mApd = nullptr;
    ulnDesc *mArd = nullptr;
    ulnDesc *mIpd = nullptr;
    ulnDesc *mIrd = nullptr;
    // Created under the connection instead of the statement, so its mStmt is null. Several tests
    // rely on that difference.
    ulnDesc *mExplicit = nullptr;

    // Builds the five descriptors with make and then stores the four implicit ones in the
    // statement's attribute fields by hand, since make is given only a parent object and never
    // touches those fields.
    DescFixture()
    {
        ulnStmt *sStmt = mHandles.mStmt;
        mApd = make(&sStmt->mObj, ULN_DESC_TYPE_APD, ULN_DESC_ALLOCTYPE_IMPLICIT);
        mArd = make(&sStmt->mObj, ULN_DESC_TYPE_ARD, ULN_DESC_ALLOCTYPE_IMPLICIT);
        mIpd = make(&sStmt->mObj, ULN_DESC_TYPE_IPD, ULN_DESC_ALLOCTYPE_IMPLICIT);
        mIrd = make(&sStmt->mObj, ULN_DESC_TYPE_IRD, ULN_DESC_ALLOCTYPE_IMPLICIT);
        mExplicit = make(&mHandles.mDbc->mObj, ULN_DESC_TYPE_ARD, ULN_DESC_ALLOCTYPE_EXPLICIT);
        sStmt->mAttrApd = mApd;
        sStmt->mAttrArd = mArd;
        sStmt->mAttrIpd = mIpd;
        sStmt->mAttrIrd = mIrd;
    }
    // Destroys in the reverse of the creation order. EXPECT_EQ is used because the fatal ASSERT
    // macros cannot be used in a destructor, and it also lets the loop go on to the remaining
    // descriptors after one failure.
    ~DescFixture()
    {
        for (ulnDesc *sDesc : {mExplicit, mIrd, mIpd, mArd, mApd}) {
            EXPECT_EQ(ulnDescDestroy(sDesc), 0);
        }
    }
    // A copy would hold the same five pointers, and both destructors would then destroy them.
    DescFixture(const DescFixture &) = delete;
    DescFixture &operator=(const DescFixture &) = delete;

    // Runs the three creation steps in order: create under the parent, initialize, then initialize
    // the user part. The caller owns the result and has to pass it to ulnDescDestroy. It is static
    // so that a test holding only DriverHandles can make a descriptor without the whole fixture.
    static ulnDesc *make(ulnObject *aParent, uint32_t aKind, uint32_t aAllocType)
    {
        ulnDesc *sDesc = nullptr;
        EXPECT_EQ(ulnDescCreate(aParent, &sDesc, aKind, aAllocType), 0);
        EXPECT_EQ(ulnDescInitialize(sDesc, aParent), 0);
        EXPECT_EQ(ulnDescInitializeUserPart(sDesc), 0);
        return sDesc;
    }

    // Adding a record takes two calls: the first arranges a record for the number, the second puts
    // it into the descriptor, after which ulnDescGetDescRec finds it and mCount may rise. The
    // returned record belongs to the descriptor.
    static ulnDescRec *addRecord(ulnDesc *aDesc, uint16_t aIndex)
    {
        ulnDescRec *sRec = nullptr;
        EXPECT_EQ(ulnBindArrangeNewDescRec(aDesc, aIndex, &sRec), 0);
        EXPECT_EQ(ulnDescAddDescRec(aDesc, sRec), 0);
        return sRec;
    }
};

/* ---- creation ---- */

TEST(UlnDesc, CreatedWithItsParentsLockStateAndInitialValues)
{
    DescFixture sFx;
    EXPECT_EQ(ULN_OBJ_GET_TYPE(sFx.mApd), (uint32_t)ULN_OBJ_TYPE_DESC);
    // The object state of a descriptor carries its allocation type, so the two kinds can be told
    // apart from the object header alone.
    EXPECT_EQ(ULN_OBJ_GET_STATE(sFx.mApd), ULN_DESC_ALLOCTYPE_IMPLICIT);
    EXPECT_EQ(ULN_OBJ_GET_STATE(sFx.mExplicit), ULN_DESC_ALLOCTYPE_EXPLICIT);
    // The very same lock as the statement's, compared by address, not one of its own.
    EXPECT_EQ(sFx.mApd->mObj.mLock, sFx.mHandles.mStmt->mObj.mLock);
    EXPECT_EQ(sFx.mApd->mStmt, sFx.mHandles.mStmt);
    EXPECT_EQ(sFx.mExplicit->mStmt, nullptr);
    EXPECT_EQ(sFx.mExplicit->mAllocType, (uint32_t)ULN_DESC_ALLOCTYPE_EXPLICIT);
    // The record array starts with 50 slots, while mCount is still 0: capacity and the highest
    // record number are separate values.
    EXPECT_EQ(sFx.mApd->mDescRecArraySize, 50u);
    EXPECT_EQ(sFx.mApd->mArraySize, 1u);
    EXPECT_EQ(sFx.mApd->mCount, 0);
    EXPECT_EQ(ulnDescCheckConsistency(sFx.mApd), 0);
    // The same check that accepts the fresh APD refuses the fresh IRD, so its result depends on
    // the descriptor's kind.
    EXPECT_EQ(ulnDescCheckConsistency(sFx.mIrd), -1);
}

TEST(UlnDesc, CreateAndDestroyCyclesLeaveNothingAndTheHandleIsDeadAfterwards)
{
    DriverHandles sHandles;
    // Each cycle uses a different record number from 0 to 129, so some descriptors stay within the
    // first 50 slots and others have to grow before they are destroyed. Number 129, for instance,
    // needs an array of 150.
    for (int i = 0; i < 200; i++) {
        ulnDesc *sDesc = DescFixture::make(&sHandles.mDbc->mObj, ULN_DESC_TYPE_ARD, ULN_DESC_ALLOCTYPE_EXPLICIT);
        DescFixture::addRecord(sDesc, (uint16_t)(i % 130));
        // A LOB array is reserved as well, so that destruction has to give back more than the
        // descriptor and its record.
        ASSERT_EQ(ulnDescRecArrangeLobArray(ulnDescGetDescRec(sDesc, (uint16_t)(i % 130)), 25), 0);
        ASSERT_EQ(ulnDescDestroy(sDesc), 0);
        // The handle is asked about after its destruction on purpose: the liveness check has to
        // answer for a pointer whose object is gone.
        ASSERT_EQ(ulnObjectIsLive(sDesc), VQP_FALSE);
    }
    // The four test handles' memories and the statement's four implicit descriptors.
    EXPECT_EQ(uluChunkPoolGetReferenceCount(sHandles.mPool), 8u);
}

/* ---- records ---- */

TEST(UlnDescRecords, ArrayGrowsInUnitsCountFollowsTheHighestNumberAndFreeRecordsAreReused)
{
    DescFixture sFx;
    ulnDesc *sDesc = sFx.mArd;
    ulnDescRec *sRec3 = DescFixture::addRecord(sDesc, 3);
    ulnDescRec *sRec7 = DescFixture::addRecord(sDesc, 7);
    // mCount is the highest record number in use, as in the ODBC count field, not the number of
    // records: two records give 7 here.
    EXPECT_EQ(sDesc->mCount, 7);
    ulnDescRec *sRec120 = DescFixture::addRecord(sDesc, 120);
    // Slots are numbered from 0, so number 120 needs a third unit of 50, which covers 0 to 149.
    EXPECT_EQ(sDesc->mDescRecArraySize, 150u);
    EXPECT_EQ(sDesc->mCount, 120);
    // mDescRecCount is the real number of records, three, beside a mCount of 120.
    EXPECT_EQ(sDesc->mDescRecCount, 3);
    EXPECT_EQ(ulnDescGetDescRec(sDesc, 120), sRec120);
    // Number 100 lies inside the array but its slot is empty, while 150 is the first number past
    // the end. Both give null, so a caller cannot tell a gap from an index out of range.
    EXPECT_EQ(ulnDescGetDescRec(sDesc, 100), nullptr);
    EXPECT_EQ(ulnDescGetDescRec(sDesc, 150), nullptr);
    // The search goes down from the given number: from 100 it passes the empty slots and stops at
    // 7, and record 120 above the start is not seen.
    EXPECT_EQ(ulnDescFindHighestBoundIndex(sDesc, 100), 7);
    EXPECT_EQ(ulnDescFindHighestBoundIndex(sDesc, 0), 0);

    // Removing the highest skips the gap down to the next number in use.
    ASSERT_EQ(ulnDescRemoveDescRec(sDesc, sRec120, 1), 0);
    EXPECT_EQ(sDesc->mCount, 7);
    ASSERT_EQ(ulnDescRemoveDescRec(sDesc, sRec3, 0), 0);
    EXPECT_EQ(sDesc->mCount, 7);  // not the highest
    ASSERT_EQ(ulnDescRemoveDescRec(sDesc, sRec7, 1), 0);
    // Record 3 is already gone, so the search below 7 finds nothing and the count falls to 0.
    EXPECT_EQ(sDesc->mCount, 0);
    EXPECT_EQ(sDesc->mDescRecCount, 0);
    EXPECT_EQ(ulnDescRemoveDescRec(sDesc, sRec7, 1), -1);  // the list is empty

    // Records removed with keep come back last removed first.
    ulnDescRec *sReused = nullptr;
    ASSERT_EQ(ulnDescRecCreate(sDesc, &sReused), 0);
    EXPECT_EQ(sReused, sRec7);
    ASSERT_EQ(ulnDescRecCreate(sDesc, &sReused), 0);
    EXPECT_EQ(sReused, sRec120);
    ASSERT_EQ(ulnDescRecCreate(sDesc, &sReused), 0);
    // The two kept records have been handed out again, 7 before 120. Record 3 was removed without
    // keep, so it is not among the records that come back.
    EXPECT_NE(sReused, sRec3);
}

TEST(UlnDescRecords, NewRecordStartsNotSetWithEmptyNamesAndNamesAreCut)
{
    DescFixture sFx;
    ulnDescRec *sRec = DescFixture::addRecord(sFx.mIrd, 1);
    // The MAX values of the enumerations serve as "not set". Zero would not do for the in-out
    // type, because 0 is a value that the parameter type field reports in its own right.
    EXPECT_EQ(sRec->mInOutType, (uint32_t)ULN_PARAM_INOUT_TYPE_MAX);
    EXPECT_EQ(sRec->mMeta.mMType, (uint32_t)ULN_MTYPE_MAX);
    EXPECT_STREQ(sRec->mTypeName, "");
    EXPECT_STREQ(sRec->mColumnName, "");
    std::string sLong(300, 'x');
    // An overlong name is cut without an error. The limits are 42 characters for the display name
    // and 128 for the table name, not counting the terminator, so 300 characters overrun both.
    ulnDescRecSetDisplayName(sRec, sLong.c_str(), (uint32_t)sLong.size());
    EXPECT_EQ(std::strlen(sRec->mDisplayName), 42u);
    ulnDescRecSetTableName(sRec, sLong.c_str(), (uint32_t)sLong.size());
    EXPECT_EQ(std::strlen(sRec->mTableName), 128u);
    ulnDescRecSetColumnName(sRec, "C1", 2);
    EXPECT_STREQ(sRec->mColumnName, "C1");
    EXPECT_EQ(sRec->mUnnamed, 0);
    // The length argument decides, not the text: with length 0 the pointer to "C1" is passed but
    // the name becomes empty, and mUnnamed turns to 1.
    ulnDescRecSetColumnName(sRec, "C1", 0);
    EXPECT_STREQ(sRec->mColumnName, "");
    EXPECT_EQ(sRec->mUnnamed, 1);
}

TEST(UlnDescRecords, OutParamBufferGrowsOnlyWhenSmallerAndLocatorsTakeEighty)
{
    DescFixture sFx;
    ulnDescRec *sRec = DescFixture::addRecord(sFx.mIpd, 2);
    // The arguments are the record, the data size and the type. The buffer begins with a ulnColumn
    // header that the call fills with the record's number, 2, and the type, 1.
    ASSERT_EQ(ulnDescRecPrepareOutParamBuffer(sRec, 100, 1), 0);
    uint8_t *sFirst = sRec->mOutParamBuffer;
    ulnColumn *sColumn = reinterpret_cast<ulnColumn *>(sFirst);
    EXPECT_EQ(sColumn->mColumnNumber, 2);
    EXPECT_EQ(sColumn->mMTYPE, 1);
    // The recorded size counts the data area alone. The header comes on top of it, which is why
    // 100 bytes can be written at mBuffer.
    EXPECT_EQ(sRec->mOutParamBufferSize, 100u);
    std::memset(sColumn->mBuffer, 'a', 100);  // the whole data area is usable
    // A smaller request keeps the buffer, so the address is unchanged and no memory is taken for
    // it.
    ASSERT_EQ(ulnDescRecPrepareOutParamBuffer(sRec, 50, 2), 0);
    EXPECT_EQ(sRec->mOutParamBuffer, sFirst);
    // For a locator type the requested 4 is replaced by 80.
    ASSERT_EQ(ulnDescRecPrepareOutParamBuffer(sRec, 4, ULN_MTYPE_BLOB_LOCATOR), 0);
    EXPECT_EQ(sRec->mOutParamBuffer, sFirst);  // 80 fits in 100
    ASSERT_EQ(ulnDescRecPrepareOutParamBuffer(sRec, 4000, 1), 0);
    EXPECT_NE(sRec->mOutParamBuffer, sFirst);
    EXPECT_EQ(sRec->mOutParamBufferSize, 4000u);
    // The buffer has moved, so the column pointer must be taken again; the old one still points
    // into the first buffer.
    sColumn = reinterpret_cast<ulnColumn *>(sRec->mOutParamBuffer);
    // Fills all 4000 bytes, which would run past the end if the new buffer had been sized without
    // its header.
    std::memset(sColumn->mBuffer, 'b', 4000);
}

TEST(UlnDescRecords, LobArrayIsReservedZeroedAndBounded)
{
    DescFixture sFx;
    ulnDescRec *sRec = DescFixture::addRecord(sFx.mIpd, 1);
    ulnDescRecInitLobArray(sRec);
    // Before anything is reserved even element 0 is out of range and gives null.
    EXPECT_EQ(ulnDescRecGetLobElement(sRec, 0), nullptr);
    ASSERT_EQ(ulnDescRecArrangeLobArray(sRec, 45), 0);
    for (uint32_t i = 0; i < 45; i++) {
        ulnLob *sLob = ulnDescRecGetLobElement(sRec, i);
        ASSERT_NE(sLob, nullptr) << i;
        EXPECT_EQ(sLob->mLocatorID, 0u);
        // Marks each element with a nonzero value, so that the zero read after the second
        // arrangement shows real clearing and not memory that was never written.
        sLob->mLocatorID = i + 1;
    }
    // The bound is probed at 60 instead of 45: this test does not settle what elements 45 to 59
    // return.
    EXPECT_EQ(ulnDescRecGetLobElement(sRec, 60), nullptr);
    ASSERT_EQ(ulnDescRecArrangeLobArray(sRec, 10), 0);
    // Asking for 10 after 45 does not shrink the array. Element 44 can still be reached, and it
    // too has been cleared, not just the first 10.
    EXPECT_EQ(ulnDescRecGetLobElement(sRec, 44)->mLocatorID, 0u);  // arranged again: zeroed
}

TEST(UlnDescRecords, DataAtExecutionByRowUnderColumnAndRowWiseBinding)
{
    DescFixture sFx;
    ulnDescRec *sRec = DescFixture::addRecord(sFx.mApd, 1);
    // A null record is a permitted argument and means that there is no data at execution.
    EXPECT_EQ(ulnDescRecIsDataAtExecParam(nullptr, 0), VQP_FALSE);
    EXPECT_EQ(ulnDescRecIsDataAtExecParam(sRec, 0), VQP_FALSE);  // no length pointer

    // Column-wise: 32-bit lengths side by side.
    int32_t sLengths[6] = {-2, -100, -101, -1, 0, -99};
    const vqp_bool_t sExpected[6] = {VQP_TRUE, VQP_TRUE, VQP_TRUE, VQP_FALSE, VQP_FALSE, VQP_FALSE};
    sRec->mOctetLengthPtr = sLengths;
    for (uint32_t i = 0; i < 6; i++) {
        EXPECT_EQ(ulnDescRecIsDataAtExecParam(sRec, i), sExpected[i]) << "row " << i << " value " << sLengths[i];
    }
    // A bind offset moves every row.
    uint32_t sOffset = sizeof(int32_t) * 3;
    sFx.mApd->mBindOffsetPtr = &sOffset;
    EXPECT_EQ(ulnDescRecIsDataAtExecParam(sRec, 0), VQP_FALSE);  // reads sLengths[3]
    EXPECT_EQ(ulnDescRecIsDataAtExecParam(sRec, 2), VQP_FALSE);  // reads sLengths[5]
    // Only the variable changes, not the pointer to it. The offset is thus read through the
    // pointer at each call, and row 1 now reads byte 4 + 4, which is sLengths[2].
    sOffset = 4;
    EXPECT_EQ(ulnDescRecIsDataAtExecParam(sRec, 1), VQP_TRUE);   // reads sLengths[2]

    // Row-wise: one 24-byte row each, the length at its start.
    struct Row {
        // The length comes first in the row, so the distance between two lengths is the size of
        // the whole row, 24 bytes.
        int32_t mLength;
        char mData[20];
    };
    static_assert(sizeof(Row) == 24);
    Row sRows[3] = {{0, {}}, {-2, {}}, {-150, {}}};
    // The column-wise offset has to be taken off first; otherwise it would shift the row-wise
    // reads that follow.
    sFx.mApd->mBindOffsetPtr = nullptr;
    // A bind type holding the row size changes the step from 4 to 24 bytes. Row 2 then reads its
    // length at byte 48, which is -150.
    sFx.mApd->mBindType = sizeof(Row);
    sRec->mOctetLengthPtr = &sRows[0].mLength;
    EXPECT_EQ(ulnDescRecIsDataAtExecParam(sRec, 0), VQP_FALSE);
    EXPECT_EQ(ulnDescRecIsDataAtExecParam(sRec, 1), VQP_TRUE);
    EXPECT_EQ(ulnDescRecIsDataAtExecParam(sRec, 2), VQP_TRUE);
    // One whole row as offset: row 0 now reads the length of sRows[1], -2, and becomes true.
    sOffset = sizeof(Row);
    sFx.mApd->mBindOffsetPtr = &sOffset;
    EXPECT_EQ(ulnDescRecIsDataAtExecParam(sRec, 0), VQP_TRUE);
}

/* ---- associations and the rewind ---- */

TEST(UlnDescAssociations, SurviveARewindThatDropsEveryRecord)
{
    DescFixture sFx;
    ulnDesc *sDesc = sFx.mExplicit;
    // Never set up as a real statement. The association list records its address, and that is all
    // this test compares.
    ulnStmt sOther{};
    ASSERT_EQ(ulnDescAddStmtToAssociatedStmtList(sFx.mHandles.mStmt, sDesc), 0);
    ASSERT_EQ(ulnDescAddStmtToAssociatedStmtList(&sOther, sDesc), 0);
    // Sixty records push the array past its first 50 slots, so the rewind has to undo a grown
    // array as well.
    for (uint16_t i = 1; i <= 60; i++) {
        DescFixture::addRecord(sDesc, i);
    }
    uluMemory *sParentMemory = sFx.mHandles.mDbc->mObj.mMemory;
    // The position of the parent's memory before the save. It is compared after the recovery to
    // prove that the temporary copy of the list has been released.
    uint32_t sParentSP = sParentMemory->mOp->mGetCurrentSP(sParentMemory);
    vqlListNode sSaved;
    uint32_t sSavepoint = 0;
    // The order of these four calls matters. The list is first copied into the parent's memory,
    // because the rollback discards what the descriptor's own memory holds. The descriptor is then
    // initialized again, and only after that is the list put back and the parent's memory returned
    // to the savepoint.
    ASSERT_EQ(ulnDescSaveAssociatedStmtList(sDesc, sParentMemory, &sSaved, &sSavepoint), 0);
    ASSERT_EQ(ulnDescRollBackToInitial(sDesc), 0);
    ASSERT_EQ(ulnDescInitialize(sDesc, &sFx.mHandles.mDbc->mObj), 0);
    ASSERT_EQ(ulnDescRecoverAssociatedStmtList(sDesc, sParentMemory, &sSaved, sSavepoint), 0);
    EXPECT_EQ(sParentMemory->mOp->mGetCurrentSP(sParentMemory), sParentSP);

    EXPECT_EQ(sDesc->mCount, 0);
    EXPECT_EQ(ulnDescGetDescRec(sDesc, 5), nullptr);
    std::vector<ulnStmt *> sOrder;
    // The list is circular with its head inside the descriptor, so the walk ends on reaching the
    // head and never meets a null.
    for (vqlListNode *n = sDesc->mAssociatedStmtList.mNext; n != &sDesc->mAssociatedStmtList; n = n->mNext) {
        sOrder.push_back(static_cast<ulnStmtAssociatedWithDesc *>(n->mData)->mStmt);
    }
    ASSERT_EQ(sOrder.size(), 2u);
    EXPECT_EQ(sOrder[0], &sOther);  // newest first, order kept
    EXPECT_EQ(sOrder[1], sFx.mHandles.mStmt);

    ASSERT_EQ(ulnDescRemoveStmtFromAssociatedStmtList(&sOther, sDesc), 0);
    // With one association left, the node after the first is the head again.
    EXPECT_EQ(sDesc->mAssociatedStmtList.mNext->mNext, &sDesc->mAssociatedStmtList);
    // Number 120 lies beyond the initial 50 slots, so this also shows that the array can grow
    // again after the rewind.
    DescFixture::addRecord(sDesc, 120);  // the descriptor is usable again
    EXPECT_EQ(sDesc->mCount, 120);
}

/* ---- SQLGetDescRec ---- */

TEST(UlnGetDescRec, NoDataBeforeExecutionThenTheRecordWithLengthPlusOne)
{
    DescFixture sFx;
    ulnDesc *sIrd = sFx.mIrd;
    ulnDescRec *sRec = DescFixture::addRecord(sIrd, 1);
    sRec->mMeta.mVerboseType = 12;
    sRec->mMeta.mOctetLength = 20;
    sRec->mMeta.mPrecision = 20;
    sRec->mMeta.mNullable = 1;
    ulnDescRecSetDisplayName(sRec, "NAME", 4);
    char sName[16];
    // The outputs start with values that differ from the expected ones, such as -1 where 0 is
    // expected, so an output that the call leaves alone is noticed.
    int16_t sNameLength = 0, sType = 0, sSub = -1, sPrecision = 0, sScale = -1, sNullable = 0;
    int32_t sLength = 0;

    // The record exists, but the statement has no open cursor yet, so the IRD answers SQL_NO_DATA.
    EXPECT_EQ(ulnGetDescRec(sIrd, 1, sName, 16, &sNameLength, &sType, &sSub, &sLength, &sPrecision, &sScale,
                            &sNullable),
              SQL_NO_DATA);
    // Stands in for an execution: setting this flag is enough for the IRD to answer.
    sFx.mHandles.mStmt->mCursor.mIsOpen = 1;
    ASSERT_EQ(ulnGetDescRec(sIrd, 1, sName, 16, &sNameLength, &sType, &sSub, &sLength, &sPrecision, &sScale,
                            &sNullable),
              SQL_SUCCESS);
    EXPECT_STREQ(sName, "NAME");
    EXPECT_EQ(sNameLength, 4);
    EXPECT_EQ(sType, 12);
    EXPECT_EQ(sSub, 0);
    // The record holds an octet length of 20 and the call reports 21, one more than the stored
    // value.
    EXPECT_EQ(sLength, 21);
    EXPECT_EQ(sPrecision, 20);
    EXPECT_EQ(sScale, 0);
    EXPECT_EQ(sNullable, 1);

    // A cut name is a warning; a type in server format reads as its SQL type.
    sRec->mMeta.mVerboseType = ULN_TYPE_MT_BASE + 7;
    // Three bytes hold "NA" and the terminator, while the length output still gives the full 4, so
    // the caller knows what size to ask for. The null outputs are simply skipped.
    EXPECT_EQ(ulnGetDescRec(sIrd, 1, sName, 3, &sNameLength, &sType, nullptr, nullptr, nullptr, nullptr, nullptr),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_STREQ(sName, "NA");
    EXPECT_EQ(sNameLength, 4);
    EXPECT_EQ(sType, 4);
    EXPECT_EQ(firstState(&sIrd->mObj), "01004");

    struct Case {
        int16_t mRecord;
        int16_t mBufferLength;
        int16_t mReturn;
        const char *mState;
    } sCases[] = {
        {2, 16, SQL_NO_DATA, ""}, {0, 16, SQL_ERROR, "07009"}, {-1, 16, SQL_ERROR, "07009"},
        {1, -1, SQL_ERROR, "HY090"},
    };
    // The first case follows a call that left 01004, so its empty state also shows that each call
    // clears earlier diagnostics. Past the count of 1 there is no data, whereas numbers 0 and
    // below are an invalid index.
    for (const Case &sCase : sCases) {
        EXPECT_EQ(ulnGetDescRec(sIrd, sCase.mRecord, sName, sCase.mBufferLength, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr),
                  sCase.mReturn)
            << sCase.mRecord;
        EXPECT_EQ(firstState(&sIrd->mObj), sCase.mState) << sCase.mRecord;
    }
    // A gap below the count is an internal error.
    DescFixture::addRecord(sIrd, 3);
    EXPECT_EQ(ulnGetDescRec(sIrd, 2, sName, 16, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              SQL_ERROR);
    EXPECT_EQ(firstState(&sIrd->mObj), "HY013");
}

TEST(UlnGetDescRec, FreedOrWrongHandleIsInvalid)
{
    DescFixture sFx;
    EXPECT_EQ(ulnGetDescRec(nullptr, 1, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              SQL_INVALID_HANDLE);
    // A live handle of another kind is refused as well: the object's type is checked, not only
    // that the pointer is a live object.
    EXPECT_EQ(ulnGetDescRec(reinterpret_cast<ulnDesc *>(sFx.mHandles.mStmt), 1, nullptr, 0, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr),
              SQL_INVALID_HANDLE);
    // A descriptor outside the fixture, so it can be destroyed here without the fixture's
    // destructor destroying it a second time.
    ulnDesc *sGone = DescFixture::make(&sFx.mHandles.mDbc->mObj, ULN_DESC_TYPE_ARD, ULN_DESC_ALLOCTYPE_EXPLICIT);
    ASSERT_EQ(ulnDescDestroy(sGone), 0);
    int16_t sCount = 0;
    EXPECT_EQ(ulnGetDescField(sGone, 0, 1001, &sCount, 0, nullptr), SQL_INVALID_HANDLE);
    EXPECT_EQ(ulnSetDescField(sGone, 0, 20, ULN_ARG_FROM_INT(2)), SQL_INVALID_HANDLE);
}

/* ---- SQLGetDescField ---- */

// Every value of the table read back at its width: the bytes behind it stay untouched.
TEST(UlnGetDescField, EveryFieldIsWrittenAtItsWidth)
{
    DescFixture sFx;
    ulnDesc *sApd = sFx.mApd;
    ulnDescRec *sRec = DescFixture::addRecord(sApd, 1);
    // The record is filled with values that mostly differ from each other, so the reads near the
    // end of the test can tell which member a field came from.
    sRec->mMeta.mVerboseType = 9;
    sRec->mMeta.mConciseType = 93;
    sRec->mMeta.mDatetimeIntCode = 3;
    sRec->mMeta.mLength = 19;
    sRec->mMeta.mOctetLength = 16;
    sRec->mMeta.mPrecision = 6;
    sRec->mMeta.mScale = 2;
    sRec->mInOutType = ULN_PARAM_INOUT_TYPE_IN_OUT;
    sRec->mDisplaySize = 30;
    sRec->mTypeName = "DATE";
    ulnDescRecSetTableName(sRec, "T", 1);
    ulnDescRecSetDisplayName(sRec, "LABEL", 5);
    int32_t sIndicator = 0;
    sRec->mIndicatorPtr = &sIndicator;
    sApd->mArraySize = 7;

    const size_t sPointer = sizeof(void *);
    for (const ulnDescField &sField : gUlnDescFieldTable) {
        // Header fields are read with record number 0 and record fields with record 1, the only
        // record that exists.
        int16_t sRecord = sField.mIsHeader == VQP_TRUE ? 0 : 1;
        unsigned char sBuffer[32];
        std::memset(sBuffer, 0xAA, sizeof(sBuffer));
        // A marker that no real length can equal; fields other than texts must leave it in place.
        int32_t sStringLength = -7;
        int16_t sReturn = ulnGetDescField(sApd, sRecord, sField.mId, sBuffer, 20, &sStringLength);
        size_t sWidth = 0;
        // The table row's own get kind decides the expected width or error. Text and error kinds
        // finish inside the switch; the fixed-width kinds go on to the byte check below.
        switch (sField.mGet) {
        case ULN_DESC_GET_INT16: sWidth = 2; break;
        case ULN_DESC_GET_INT32: sWidth = 4; break;
        case ULN_DESC_GET_POINTER: sWidth = sPointer; break;
        case ULN_DESC_GET_TEXT:
            ASSERT_EQ(sReturn, SQL_SUCCESS) << sField.mId;
            EXPECT_EQ(sStringLength, (int32_t)std::strlen(reinterpret_cast<char *>(sBuffer))) << sField.mId;
            continue;
        case ULN_DESC_GET_HYC00:
            EXPECT_EQ(sReturn, SQL_ERROR) << sField.mId;
            EXPECT_EQ(firstState(&sApd->mObj), "HYC00") << sField.mId;
            continue;
        case ULN_DESC_GET_HY013:
            EXPECT_EQ(sReturn, SQL_ERROR) << sField.mId;
            EXPECT_EQ(firstState(&sApd->mObj), "HY013") << sField.mId;
            EXPECT_NE(firstMessage(&sApd->mObj).find("ulnGetDescRecordField"), std::string::npos);
            continue;
        }
        ASSERT_EQ(sReturn, SQL_SUCCESS) << sField.mId;
        EXPECT_EQ(sStringLength, -7) << sField.mId;  // only texts report a length
        // Everything from the field's width to the end of the buffer must still be 0xAA. A 16-bit
        // field written as 32 bits would change bytes 2 and 3.
        for (size_t i = sWidth; i < sizeof(sBuffer); i++) {
            ASSERT_EQ(sBuffer[i], 0xAA) << "field " << sField.mId << " wrote byte " << i;
        }
    }

    // A few values.
    int16_t s16 = 0;
    int32_t s32 = 0;
    void *sPtr = nullptr;
    char sText[8];
    // Field 1002 gives the verbose type, 9, while field 2 gives the concise type, 93: a datetime
    // has one code for the family and another for the exact type.
    ASSERT_EQ(ulnGetDescField(sApd, 1, 1002, &s16, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(s16, 9);
    ASSERT_EQ(ulnGetDescField(sApd, 1, 2, &s16, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(s16, 93);
    // The octet length comes back as stored, 16, without the extra one that ulnGetDescRec added in
    // the test above.
    ASSERT_EQ(ulnGetDescField(sApd, 1, 1013, &s32, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(s32, 16);
    ASSERT_EQ(ulnGetDescField(sApd, 1, 1009, &sPtr, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(sPtr, &sIndicator);
    ASSERT_EQ(ulnGetDescField(sApd, 0, 20, &s32, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(s32, 7);
    ASSERT_EQ(ulnGetDescField(sApd, 0, 1099, &s16, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(s16, ULN_DESC_ALLOCTYPE_IMPLICIT);
    ASSERT_EQ(ulnGetDescField(sApd, 1, 10, &s16, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(s16, 2);
    s32 = 0;
    // Three bytes take "LA" and the terminator; the reported length stays that of the whole label,
    // 5.
    EXPECT_EQ(ulnGetDescField(sApd, 1, 18, sText, 3, &s32), SQL_SUCCESS_WITH_INFO);
    EXPECT_STREQ(sText, "LA");
    EXPECT_EQ(s32, 5);
    EXPECT_EQ(ulnGetDescField(sApd, 1, 15, sText, -1, &s32), SQL_ERROR);
    EXPECT_EQ(firstState(&sApd->mObj), "HY090");
}

TEST(UlnGetDescField, HeaderFieldsNeedRecordZeroAndRecordFieldsARecord)
{
    DescFixture sFx;
    ulnDesc *sArd = sFx.mArd;
    DescFixture::addRecord(sArd, 1);
    // Leaves number 2 empty while the count is 3, so that the cases below can tell a gap from a
    // number past the end.
    DescFixture::addRecord(sArd, 3);
    int16_t sCount = 0;
    struct Case {
        int16_t mRecord;
        int16_t mField;
        int16_t mReturn;
        const char *mState;
    } sCases[] = {
        {0, 1001, SQL_SUCCESS, ""},   {1, 1001, SQL_ERROR, "07009"}, {4, 1001, SQL_ERROR, "07009"},
        {0, 1002, SQL_ERROR, "07009"}, {2, 1002, SQL_ERROR, "07009"}, {3, 1002, SQL_SUCCESS, ""},
        {4, 1002, SQL_ERROR, "07009"}, {-1, 1002, SQL_ERROR, "07009"}, {0, 999, SQL_ERROR, "HY013"},
        {1, 999, SQL_ERROR, "HY013"},
    };
    // A header field is refused for a nonzero record number whether or not that record exists. A
    // record field is refused for 0, for the gap at 2 and for 4, past the count. An unknown field
    // gives HY013 with either record number, so its state does not depend on the record.
    for (const Case &sCase : sCases) {
        EXPECT_EQ(ulnGetDescField(sArd, sCase.mRecord, sCase.mField, &sCount, 0, nullptr), sCase.mReturn)
            << sCase.mRecord << "/" << sCase.mField;
        EXPECT_EQ(firstState(&sArd->mObj), sCase.mState) << sCase.mRecord << "/" << sCase.mField;
    }
    // Read once more because the record field cases above wrote into the same variable. The count
    // is 3 although only two records exist.
    ASSERT_EQ(ulnGetDescField(sArd, 0, 1001, &sCount, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(sCount, 3);
}

TEST(UlnGetDescField, ParameterTypeFromTheInOutType)
{
    DescFixture sFx;
    ulnDescRec *sRec = DescFixture::addRecord(sFx.mIpd, 1);
    const struct {
        uint32_t mInOut;
        int16_t mParameterType;
    } sCases[] = {{0, 0}, {1, 1}, {2, 4}, {3, 2}, {4, 1}};
    for (const auto &sCase : sCases) {
        // The internal numbering is not that of ODBC: 2 reads as 4 (SQL_PARAM_OUTPUT) and 3 as 2
        // (SQL_PARAM_INPUT_OUTPUT), while both 1 and 4 read as 1 (SQL_PARAM_INPUT).
        sRec->mInOutType = sCase.mInOut;
        int16_t sValue = -1;
        ASSERT_EQ(ulnGetDescField(sFx.mIpd, 1, 33, &sValue, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(sValue, sCase.mParameterType) << sCase.mInOut;
    }
}

/* ---- SQLSetDescField ---- */

TEST(UlnSetDescField, HeaderFieldsByKind)
{
    DescFixture sFx;
    struct Case {
        const char *mWhat;
        ulnDesc *mDesc;
        int16_t mField;
        uint32_t mValue;
        int16_t mReturn;
        const char *mState;
    } sCases[] = {
        {"APD array size 65535", sFx.mApd, 20, 65535, SQL_SUCCESS, ""},
        {"APD array size 65536", sFx.mApd, 20, 65536, SQL_ERROR, "HY024"},
        {"ARD array size 65536", sFx.mArd, 20, 65536, SQL_SUCCESS, ""},
        {"ARD bind type", sFx.mArd, 25, 24, SQL_SUCCESS, ""},
        {"IRD count", sFx.mIrd, 1001, 5, SQL_ERROR, "HY091"},
        {"ARD count", sFx.mArd, 1001, 5, SQL_SUCCESS, ""},
        {"alloc type", sFx.mExplicit, 1099, 1, SQL_ERROR, "HY091"},
        {"unknown field", sFx.mArd, 999, 1, SQL_ERROR, "HY013"},
        {"maximum scale", sFx.mArd, 30, 1, SQL_ERROR, "HY013"},
    };
    // The cases run in order on the same descriptors, so the checks after the loop see the sum of
    // all of them. The array size has a limit of 65535 on the APD, and 65536 passes on the ARD.
    for (const Case &sCase : sCases) {
        EXPECT_EQ(ulnSetDescField(sCase.mDesc, 0, sCase.mField, ULN_ARG_FROM_INT(sCase.mValue)), sCase.mReturn)
            << sCase.mWhat;
        EXPECT_EQ(firstState(&sCase.mDesc->mObj), sCase.mState) << sCase.mWhat;
    }
    EXPECT_EQ(sFx.mApd->mArraySize, 65535u);  // the refused value changed nothing
    EXPECT_EQ(sFx.mArd->mArraySize, 65536u);
    EXPECT_EQ(sFx.mArd->mBindType, 24u);
    // Setting the count on the ARD reports success but stores nothing: the count still follows the
    // records, and there are none.
    EXPECT_EQ(sFx.mArd->mCount, 0);
    EXPECT_EQ(sFx.mExplicit->mAllocType, (uint32_t)ULN_DESC_ALLOCTYPE_EXPLICIT);
}

TEST(UlnSetDescField, RecordFieldsArrangeARecordOnAStatementsDescriptorOnly)
{
    DescFixture sFx;
    int32_t sLength = 0;
    int32_t sData = 0;

    // An explicit descriptor has no statement to arrange a record for.
    EXPECT_EQ(ulnSetDescField(sFx.mExplicit, 1, 1010, &sData), SQL_ERROR);
    EXPECT_EQ(firstState(&sFx.mExplicit->mObj), "07009");
    EXPECT_EQ(sFx.mExplicit->mCount, 0);

    // An implicit one gets the record, then the field.
    ASSERT_EQ(ulnSetDescField(sFx.mArd, 2, 1010, &sData), SQL_SUCCESS);
    ulnDescRec *sRec = ulnDescGetDescRec(sFx.mArd, 2);
    ASSERT_NE(sRec, nullptr);
    EXPECT_EQ(sFx.mArd->mCount, 2);
    EXPECT_EQ(sRec->mDataPtr, &sData);
    // Storing the data pointer alone does not choose a type; the bound type stays "not set".
    EXPECT_EQ(sRec->mBindInfo.mMTYPE, (uint32_t)ULN_MTYPE_MAX);
    ASSERT_EQ(ulnSetDescField(sFx.mArd, 2, 1004, &sLength), SQL_SUCCESS);
    EXPECT_EQ(sRec->mOctetLengthPtr, &sLength);
    ASSERT_EQ(ulnSetDescField(sFx.mArd, 2, 1005, ULN_ARG_FROM_INT(12)), SQL_SUCCESS);
    ASSERT_EQ(ulnSetDescField(sFx.mArd, 2, 1006, ULN_ARG_FROM_INT(3)), SQL_SUCCESS);
    EXPECT_EQ(sRec->mMeta.mPrecision, 12);
    EXPECT_EQ(sRec->mMeta.mScale, 3);
    ASSERT_EQ(ulnSetDescField(sFx.mArd, 2, 1002, ULN_ARG_FROM_INT(4)), SQL_SUCCESS);  // SQL_C_LONG
    // The C type is kept in the driver's own numbering, 9 for SQL_C_LONG, and turned back into 4
    // when the field is read.
    EXPECT_EQ(sRec->mMeta.mCType, 9u);
    int16_t sType = 0;
    ASSERT_EQ(ulnGetDescField(sFx.mArd, 2, 1002, &sType, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(sType, 4);

    // Pointers of implementation descriptors and read-only record fields are ignored.
    ASSERT_EQ(ulnSetDescField(sFx.mIpd, 1, 1010, &sData), SQL_SUCCESS);
    EXPECT_EQ(ulnDescGetDescRec(sFx.mIpd, 1)->mDataPtr, nullptr);
    ASSERT_EQ(ulnSetDescField(sFx.mArd, 2, 6, ULN_ARG_FROM_INT(77)), SQL_SUCCESS);
    EXPECT_EQ(sRec->mDisplaySize, 0u);

    // Unsupported types are refused before any record is arranged.
    EXPECT_EQ(ulnSetDescField(sFx.mApd, 5, 1002, ULN_ARG_FROM_INT(9)), SQL_ERROR);
    EXPECT_EQ(firstState(&sFx.mApd->mObj), "HY003");
    EXPECT_EQ(sFx.mApd->mCount, 0);
    EXPECT_EQ(ulnSetDescField(sFx.mIpd, 5, 1002, ULN_ARG_FROM_INT(-10)), SQL_ERROR);
    EXPECT_EQ(firstState(&sFx.mIpd->mObj), "HY004");
    EXPECT_EQ(sFx.mIpd->mCount, 1);
    ASSERT_EQ(ulnSetDescField(sFx.mIpd, 1, 1002, ULN_ARG_FROM_INT(12)), SQL_SUCCESS);
    // On an implementation descriptor the SQL type also sets the server type of the record: 12,
    // SQL_VARCHAR, becomes 2.
    EXPECT_EQ(ulnDescGetDescRec(sFx.mIpd, 1)->mMeta.mMType, 2u);
    EXPECT_EQ(ulnSetDescField(sFx.mArd, -1, 1010, &sData), SQL_ERROR);
    EXPECT_EQ(firstState(&sFx.mArd->mObj), "07009");
}

}  // namespace
