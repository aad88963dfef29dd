// Column and parameter descriptions from the server: replies played on the fake link
// fill the statement's IRD and IPD, replies for others are read through and ignored.
#include "ul/uln/ulnColumnInfo.h"

#include "cm/cmp/cmp.h"
#include "ul/uln/ulnBind.h"
#include "ul/uln/ulnCallback.h"
#include "ul/uln/uln_test_link.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using zeph::test::Bytes;

// The parts of one column entry that vary between tests, in the order columnEntry writes them; the
// entry's constant zero fields are added there and have no member here.
struct Column {
    uint32_t    mType;
    uint32_t    mPrecision;
    uint32_t    mScale;
    uint8_t     mFlags;
    // Position matters: the tests show that index 0 ends up in mDisplayName and index 4 in
    // mBaseTableName, and that a column whose index 1 and 2 are empty counts as unnamed.
    std::string mNames[7];
};

Bytes &columnEntry(Bytes &aOut, const Column &aColumn)
{
    // The fixed part is 18 bytes: 4 for the type, 4 and 1 of zeros, 4 for precision, 4 for scale
    // and 1 for the flags.
    aOut.u32(aColumn.mType).u32(0).u8(0).u32(aColumn.mPrecision).u32(aColumn.mScale).u8(aColumn.mFlags);
    for (const std::string &sName : aColumn.mNames) {
        // One length byte precedes each text, without a terminator in the count, so a name here
        // can be at most 255 bytes long.
        aOut.u8(sName.size()).text(sName);
    }
    return aOut;
}

Column namedColumn(uint32_t aType, uint32_t aPrecision, uint32_t aScale, const std::string &aName)
{
    // The first three names share one text, so a test can compare the display name and the column
    // name with the same string.
    return Column{aType, aPrecision, aScale, 1, {aName, aName, aName, "T", "T", "SYS", ""}};
}

// Gives the linked connection's statement its own IRD and IPD and registers the four description
// callbacks, so that a reply passed to readReply ends up in descriptors the test can inspect.
class ColumnInfoTest : public zeph::test::LinkedDbcTest {
protected:
    ulnDesc     *mIrd = nullptr;
    ulnDesc     *mIpd = nullptr;
    ulnFnContext mStmtFn{};

    void SetUp() override
    {
        // The base set-up comes first because everything below works on mHandles.
        LinkedDbcTest::SetUp();
        ulnStmt *sStmt = mHandles.mStmt;
        mIrd = makeDesc(ULN_DESC_TYPE_IRD);
        mIpd = makeDesc(ULN_DESC_TYPE_IPD);
        sStmt->mAttrIrd = mIrd;
        sStmt->mAttrIpd = mIpd;
        // Replies must carry these two numbers, 7 and 0, to count as this statement's; the tests
        // change one or the other to get a reply that is skipped.
        sStmt->mStatementID = 7;
        sStmt->mCurrentResultSetNumber = 0;
        // With the same module on both sides, the names expected in the records are the very bytes
        // that were sent.
        mHandles.mDbc->mClientLangModule = &mtclAscii;
        mHandles.mDbc->mDatabaseLangModule = &mtclAscii;
        for (uint8_t sOp : kOps) {
            cmiSetCallback(CMP_MODULE_DB, sOp, callbackOf(sOp));
        }
        ulnInitFnContext(&mStmtFn, ULN_FID_EXECUTE, sStmt, ULN_OBJ_TYPE_STMT);
    }
    void TearDown() override
    {
        // Callbacks are registered by module and operation, not by link, so they are taken out
        // again here rather than left for the next test.
        for (uint8_t sOp : kOps) {
            cmiSetCallback(CMP_MODULE_DB, sOp, nullptr);
        }
        ulnDiagRecRemoveAll(&mHandles.mStmt->mObj);
        // The descriptors were created under the statement, so they go before the base class tears
        // down the handles.
        EXPECT_EQ(ulnDescDestroy(mIrd), 0);
        EXPECT_EQ(ulnDescDestroy(mIpd), 0);
        LinkedDbcTest::TearDown();
    }

    static constexpr uint8_t kOps[] = {CMP_OP_DB_ColumnInfoGetResult, CMP_OP_DB_ColumnInfoGetListResult,
                                       CMP_OP_DB_ParamInfoGetResult, CMP_OP_DB_ParamInfoSetListResult};
    // The default branch stands for CMP_OP_DB_ParamInfoSetListResult. An operation added to kOps
    // needs its own case, or it would get that callback too.
    static cmpCallbackFunction callbackOf(uint8_t aOp)
    {
        switch (aOp) {
            case CMP_OP_DB_ColumnInfoGetResult: return ulnCallbackColumnInfoGetResult;
            case CMP_OP_DB_ColumnInfoGetListResult: return ulnCallbackColumnInfoGetListResult;
            case CMP_OP_DB_ParamInfoGetResult: return ulnCallbackParamInfoGetResult;
            default: return ulnCallbackParamInfoSetListResult;
        }
    }

    // The caller owns the result: TearDown destroys whatever mIrd and mIpd point to, so a test
    // that replaces one must destroy the old one itself.
    ulnDesc *makeDesc(uint32_t aKind)
    {
        ulnDesc *sDesc = nullptr;
        EXPECT_EQ(ulnDescCreate(&mHandles.mStmt->mObj, &sDesc, aKind, ULN_DESC_ALLOCTYPE_IMPLICIT), 0);
        EXPECT_EQ(ulnDescInitialize(sDesc, &mHandles.mStmt->mObj), 0);
        EXPECT_EQ(ulnDescInitializeUserPart(sDesc), 0);
        return sDesc;
    }

    // Sends the reply in packets cut at the given payload offsets and reads it.
    int32_t readReply(const Bytes &aReply, std::vector<size_t> aCuts = {})
    {
        size_t sFrom = 0;
        // The end of the reply is the last cut, so a call without cuts sends one packet. Cuts must
        // ascend and lie within the reply, since each one is the end of a part and the start of
        // the next.
        aCuts.push_back(aReply.mBytes.size());
        for (size_t i = 0; i < aCuts.size(); i++) {
            std::vector<uint8_t> sPart(aReply.mBytes.begin() + sFrom, aReply.mBytes.begin() + aCuts[i]);
            // Serials run on from one call to the next, and only the final packet carries the last
            // flag. That flag tells the reader no more blocks follow.
            uint32_t sSerial = mReplySerial++ | (i + 1 == aCuts.size() ? CMP_HEADER_SERIAL_LAST : 0);
            zeph::test::serverSend(&mLink, zeph::test::makePacket(sSerial, sPart));
            sFrom = aCuts[i];
        }
        // The test sends no request, so the mark that a reply is due is set by hand.
        mPt->mNeedReadProtocol = 1;
        return ulnReadProtocol(&mStmtFn, mPt, 2000000);
    }

    std::string stmtDiag(std::string *aMessage = nullptr) { return diag(&mHandles.mStmt->mObj, 1, aMessage); }
};

} // namespace

TEST_F(ColumnInfoTest, ColumnListSplitAcrossBlocksFillsTheIrd)
{
    Bytes sReply;
    // A list reply starts with the operation byte, the statement id, the result set number and the
    // count of entries that follow.
    sReply.u8(CMP_OP_DB_ColumnInfoGetListResult).u32(7).u16(0).u16(3);
    columnEntry(sReply, namedColumn(4, 10, 0, "ID"));           // INTEGER
    size_t sCutBetween = sReply.mBytes.size();
    columnEntry(sReply, namedColumn(12, 20, 0, "NAME"));        // VARCHAR(20)
    // Nine bytes into the PRICE entry its type and the two zero fields have been sent, so the
    // second packet ends just before the precision and the third begins with it.
    size_t sCutInside = sReply.mBytes.size() + 9;
    columnEntry(sReply, namedColumn(2, 10, 2, "PRICE"));        // NUMERIC(10,2)
    // This operation is a bare byte here. It is recognised only if the three entries before it
    // were consumed to their exact end.
    sReply.u8(CMP_OP_DB_ParamInfoSetListResult);
    ASSERT_EQ(readReply(sReply, {sCutBetween, sCutInside}), 0) << stmtDiag();

    static const struct {
        uint32_t    mMTYPE;
        const char *mName;
        uint32_t    mDisplaySize;
    } sExpected[] = {
        {ULN_MTYPE_INTEGER, "ID", 11},
        {ULN_MTYPE_VARCHAR, "NAME", 20},
        {ULN_MTYPE_NUMERIC, "PRICE", 0},
    };
    // Column records count from 1 and the expected rows from 0, hence the i - 1.
    for (uint16_t i = 1; i <= 3; i++) {
        SCOPED_TRACE(i);
        ulnDescRec *sRecord = ulnDescGetDescRec(mIrd, i);
        ASSERT_NE(sRecord, nullptr);
        EXPECT_EQ(sRecord->mMeta.mMType, sExpected[i - 1].mMTYPE);
        EXPECT_STREQ(sRecord->mColumnName, sExpected[i - 1].mName);
        EXPECT_STREQ(sRecord->mDisplayName, sExpected[i - 1].mName);
        EXPECT_STREQ(sRecord->mTableName, "T");
        EXPECT_STREQ(sRecord->mSchemaName, "SYS");
        // The type name is not among the seven texts sent; it has to come from the type itself.
        EXPECT_STREQ(sRecord->mTypeName, ulnTypeGetInfoName(sExpected[i - 1].mMTYPE));
        EXPECT_EQ(sRecord->mUnnamed, 0);
        // An INTEGER of precision 10 shows 11 characters, ten digits and a sign, while VARCHAR(20)
        // shows its 20. The NUMERIC column's size is not compared.
        if (i < 3) {
            EXPECT_EQ(sRecord->mDisplaySize, sExpected[i - 1].mDisplaySize);
        }
    }
    EXPECT_EQ(ulnDescGetDescRec(mIrd, 3)->mMeta.mScale, 2);
    EXPECT_EQ(stmtDiag(), "");
}

TEST_F(ColumnInfoTest, NamesAreCutToTheirFieldsAndAnEmptyColumnNameIsUnnamed)
{
    // The empty name clears the first three texts, and the next line refills only index 0. The
    // column thus has a display name but no column name, and still must be marked unnamed.
    Column sColumn = namedColumn(4, 10, 0, "");
    sColumn.mNames[0] = std::string(50, 'L');
    sColumn.mNames[4] = std::string(200, 'B');
    Bytes sReply;
    // In the single-column reply the last number is the column's position, not a count.
    sReply.u8(CMP_OP_DB_ColumnInfoGetResult).u32(7).u16(0).u16(1);
    columnEntry(sReply, sColumn);
    ASSERT_EQ(readReply(sReply), 0);
    ulnDescRec *sRecord = ulnDescGetDescRec(mIrd, 1);
    ASSERT_NE(sRecord, nullptr);
    // Of the 50 letters sent 42 are kept, and of the 200 below 128. The cut must still leave a
    // terminated string.
    EXPECT_EQ(std::string(sRecord->mDisplayName), std::string(42, 'L'));
    EXPECT_EQ(std::string(sRecord->mBaseTableName), std::string(128, 'B'));
    EXPECT_EQ(sRecord->mUnnamed, 1);
}

TEST_F(ColumnInfoTest, UnhandledTypeStopsTheFillingButNotTheRead)
{
    for (uint32_t sBadType : {999u, 10002u, 10003u}) {
        SCOPED_TRACE(sBadType);
        Bytes sReply;
        sReply.u8(CMP_OP_DB_ColumnInfoGetListResult).u32(7).u16(0).u16(3);
        columnEntry(sReply, namedColumn(4, 10, 0, "A"));
        columnEntry(sReply, namedColumn(sBadType, 10, 0, "B"));
        columnEntry(sReply, namedColumn(4, 10, 0, "C"));
        // The next operation is read in step: a parameter description for this statement.
        sReply.u8(CMP_OP_DB_ParamInfoGetResult).u32(7).u16(1).u32(4).u32(0).u8(0).u32(10).u32(0).u8(1).u8(0);
        // The refusal makes the whole read return -1, although every byte of the reply has been
        // consumed.
        EXPECT_EQ(readReply(sReply), -1);
        std::string sMessage;
        EXPECT_EQ(stmtDiag(&sMessage), "HY000");
        EXPECT_EQ(sMessage, "An unhandled server data type (" + std::to_string(sBadType) + ") has been received.");
        // Column A was filled before the bad type and stays. B is refused, and C gets no record
        // although its own type is a good one.
        EXPECT_NE(ulnDescGetDescRec(mIrd, 1), nullptr);
        EXPECT_EQ(ulnDescGetDescRec(mIrd, 2), nullptr);
        EXPECT_EQ(ulnDescGetDescRec(mIrd, 3), nullptr);
        // This record exists only if the rest of B and all of C were read through. One byte out of
        // step and the next operation would not have been recognised.
        ASSERT_NE(ulnDescGetDescRec(mIpd, 1), nullptr);
        EXPECT_EQ(ulnDescGetDescRec(mIpd, 1)->mMeta.mMType, ULN_MTYPE_INTEGER);
        // Records, descriptors and context are all reset, so the next type does not see this one's
        // error or columns.
        ulnDiagRecRemoveAll(&mHandles.mStmt->mObj);
        ASSERT_EQ(ulnDescRollBackToInitial(mIrd), 0);
        ASSERT_EQ(ulnDescRollBackToInitial(mIpd), 0);
        ulnInitFnContext(&mStmtFn, ULN_FID_EXECUTE, mHandles.mStmt, ULN_OBJ_TYPE_STMT);
    }
}

TEST_F(ColumnInfoTest, RepliesForAnotherStatementOrResultSetChangeNothing)
{
    Bytes sReply;
    sReply.u8(CMP_OP_DB_ColumnInfoGetListResult).u32(8).u16(0).u16(1);
    columnEntry(sReply, namedColumn(4, 10, 0, "X"));
    sReply.u8(CMP_OP_DB_ColumnInfoGetListResult).u32(7).u16(1).u16(1);
    columnEntry(sReply, namedColumn(999, 10, 0, "X"));   // not ours: not even refused
    sReply.u8(CMP_OP_DB_ColumnInfoGetResult).u32(9).u16(0).u16(1);
    columnEntry(sReply, namedColumn(4, 10, 0, "X"));
    sReply.u8(CMP_OP_DB_ParamInfoGetResult).u32(9).u16(1).u32(4).u32(0).u8(0).u32(10).u32(0).u8(1).u8(0);
    // The only reply that matches both numbers. It describes column 2, so a record 1 in the IRD
    // could only have come from one of the replies before it.
    sReply.u8(CMP_OP_DB_ColumnInfoGetResult).u32(7).u16(0).u16(2);
    columnEntry(sReply, namedColumn(12, 5, 0, "MINE"));
    ASSERT_EQ(readReply(sReply), 0);
    EXPECT_EQ(ulnDescGetDescRec(mIrd, 1), nullptr);
    EXPECT_EQ(ulnDescGetDescRec(mIpd, 1), nullptr);
    ASSERT_NE(ulnDescGetDescRec(mIrd, 2), nullptr);
    EXPECT_STREQ(ulnDescGetDescRec(mIrd, 2)->mColumnName, "MINE");
    EXPECT_EQ(stmtDiag(), "");
}

TEST_F(ColumnInfoTest, ParameterDescriptionsNeverOverrideABinding)
{
    // Parameter 1 is the application's.
    ulnDescRec *sBound = nullptr;
    // Stands in for a binding made by the application: a record numbered 1 with a type of its own,
    // added to the IPD before any reply arrives.
    ASSERT_EQ(ulnDescRecCreate(mIpd, &sBound), 0);
    ulnDescRecInitialize(mIpd, sBound, 1);
    ulnMetaInitialize(&sBound->mMeta);
    sBound->mMeta.mMType = ULN_MTYPE_VARCHAR;
    ASSERT_EQ(ulnDescAddDescRec(mIpd, sBound), 0);

    Bytes sReply;
    // The server calls parameter 1 an INTEGER (type 4), yet the bound VARCHAR must survive.
    sReply.u8(CMP_OP_DB_ParamInfoGetResult).u32(7).u16(1).u32(4).u32(0).u8(0).u32(10).u32(0).u8(1).u8(0);
    // Parameter 2 has no record, so this one creates it: type 2 is NUMERIC, the scale field
    // 0x10003 yields 3, and the direction byte 2 means in and out.
    sReply.u8(CMP_OP_DB_ParamInfoGetResult).u32(7).u16(2).u32(2).u32(0).u8(0).u32(12).u32(0x10003).u8(2).u8(0);
    ASSERT_EQ(readReply(sReply), 0);
    EXPECT_EQ(ulnDescGetDescRec(mIpd, 1)->mMeta.mMType, ULN_MTYPE_VARCHAR);
    ulnDescRec *sNew = ulnDescGetDescRec(mIpd, 2);
    ASSERT_NE(sNew, nullptr);
    EXPECT_EQ(sNew->mMeta.mMType, ULN_MTYPE_NUMERIC);
    EXPECT_EQ(sNew->mMeta.mScale, 3);   // the low 16 bits
    EXPECT_EQ(sNew->mInOutType, ULN_PARAM_INOUT_TYPE_IN_OUT);
}

// Over IPCDA a parameter the server describes as a BLOB or CLOB (or their locators) is
// refused with its type id and gets no record, the next description read in step; over
// TCP the same descriptions make LOB records.
TEST_F(ColumnInfoTest, OverIPCDAALobParameterDescriptionIsRefused)
{
    const struct {
        uint32_t mLink;
        uint32_t mType;
        bool     mRefused;
    } kCases[] = {
        {CMN_LINK_IMPL_IPCDA, 30, true}, {CMN_LINK_IMPL_IPCDA, 31, true}, {CMN_LINK_IMPL_IPCDA, 40, true},
        {CMN_LINK_IMPL_IPCDA, 41, true}, {CMN_LINK_IMPL_TCP, 31, false},  {CMN_LINK_IMPL_TCP, 41, false},
    };
    for (const auto &sCase : kCases) {
        SCOPED_TRACE(std::to_string(sCase.mLink) + ", type " + std::to_string(sCase.mType));
        // Only the recorded kind of link changes; the packets still travel over the fixture's fake
        // link.
        mHandles.mDbc->mCmiLinkImpl = sCase.mLink;
        Bytes sReply;
        sReply.u8(CMP_OP_DB_ParamInfoGetResult).u32(7).u16(1).u32(sCase.mType).u32(0).u8(0).u32(0).u32(0).u8(1).u8(0);
        // A plain INTEGER for parameter 2 follows in every case, to show that the refused
        // description was still read to its end.
        sReply.u8(CMP_OP_DB_ParamInfoGetResult).u32(7).u16(2).u32(4).u32(0).u8(0).u32(10).u32(0).u8(1).u8(0);
        // The read reports the refusal posted on the statement.
        EXPECT_EQ(readReply(sReply), sCase.mRefused ? -1 : 0);
        std::string sMessage;
        if (sCase.mRefused) {
            EXPECT_EQ(stmtDiag(&sMessage), "HY000");
            EXPECT_EQ(sMessage, "An unhandled server data type (" + std::to_string(sCase.mType) + ") has been received.");
            EXPECT_EQ(ulnDescGetDescRec(mIpd, 1), nullptr);
        } else {
            EXPECT_EQ(stmtDiag(), "");
            ASSERT_NE(ulnDescGetDescRec(mIpd, 1), nullptr);
            EXPECT_TRUE(ulnTypeIsLob(ulnDescGetDescRec(mIpd, 1)->mMeta.mMType));
        }
        ASSERT_NE(ulnDescGetDescRec(mIpd, 2), nullptr);
        EXPECT_EQ(ulnDescGetDescRec(mIpd, 2)->mMeta.mMType, ULN_MTYPE_INTEGER);
        // A new IPD for the next case: a roll-back frees the records but leaves them in
        // the descriptor's array.
        ulnDiagRecRemoveAll(&mHandles.mStmt->mObj);
        ASSERT_EQ(ulnDescDestroy(mIpd), 0);
        mIpd = makeDesc(ULN_DESC_TYPE_IPD);
        // The statement must be pointed at the new descriptor, since its old IPD has just been
        // destroyed.
        mHandles.mStmt->mAttrIpd = mIpd;
        ulnInitFnContext(&mStmtFn, ULN_FID_EXECUTE, mHandles.mStmt, ULN_OBJ_TYPE_STMT);
    }
    mHandles.mDbc->mCmiLinkImpl = CMN_LINK_IMPL_TCP;
}

TEST_F(ColumnInfoTest, AnEntryRunningPastTheReplyFailsTheReadInsteadOfWaiting)
{
    Bytes sReply;
    // The header promises two entries, but the packet, flagged as the last one, ends inside the
    // second. No further block can complete it, so the read has to fail.
    sReply.u8(CMP_OP_DB_ColumnInfoGetListResult).u32(7).u16(0).u16(2);
    columnEntry(sReply, namedColumn(4, 10, 0, "A"));
    sReply.u32(4).u32(0).u8(0);   // the second entry stops after 9 bytes
    EXPECT_EQ(readReply(sReply), -1);
    EXPECT_NE(stmtDiag(), "");
}

TEST_F(ColumnInfoTest, TheRowsetStatementOfAKeysetCursorGetsItsBookmarkColumn)
{
    ulnStmt sKeysetStmt{};
    // A parent statement is what makes this one a rowset statement. It is a local object, so the
    // pointer is cleared again below before the fixture is torn down.
    mHandles.mStmt->mParentStmt = &sKeysetStmt;
    Bytes sReply;
    sReply.u8(CMP_OP_DB_ColumnInfoGetListResult).u32(7).u16(0).u16(1);
    columnEntry(sReply, namedColumn(4, 10, 0, "K"));
    ASSERT_EQ(readReply(sReply), 0) << stmtDiag();
    mHandles.mStmt->mParentStmt = nullptr;
    // The reply described one column only, so record 0, the bookmark, was added by the driver.
    EXPECT_NE(ulnDescGetDescRec(mIrd, 0), nullptr);
    ASSERT_NE(ulnDescGetDescRec(mIrd, 1), nullptr);
    EXPECT_STREQ(ulnDescGetDescRec(mIrd, 1)->mColumnName, "K");
}
