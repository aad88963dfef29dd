// Parameter data per row: the information pass, rows appended to the work chunk, the row
// path with data at execution, the output presets and the per-row result reply.
#include "ul/uln/ulnParamProcess.h"

#include "cm/cmp/cmp.h"
#include "ul/uln/ulnCallback.h"
#include "ul/uln/ulnConvNumeric.h"
#include "ul/uln/ulnParamDataIn.h"
#include "ul/uln/uln_test_link.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using zeph::test::Bytes;

constexpr int16_t kInput = 1;
constexpr int16_t kInputOutput = 2;
constexpr int16_t kOutput = 4;

// The tests play the server themselves: readRequest returns what the driver wrote to the link, and
// reply queues bytes for ulnReadProtocol to read. Protocol flags that a real exchange would settle
// are therefore set and cleared by hand.
class ParamProcessTest : public zeph::test::LinkedDbcTest {
protected:
    ulnStmt     *mStmt = nullptr;
    ulnFnContext mStmtFn{};

    void SetUp() override
    {
        LinkedDbcTest::SetUp();
        mStmt = mHandles.mStmt;
        // This id is what the tests look for in requests, as 0, 0, 0, 11, and what they put in
        // every reply.
        mStmt->mStatementID = 11;
        mHandles.mDbc->mClientLangModule = &mtclAscii;
        mHandles.mDbc->mDatabaseLangModule = &mtclAscii;
        cmiSetCallback(CMP_MODULE_DB, CMP_OP_DB_ParamDataInListV2Result, ulnCallbackParamDataInListResult);
        newCall();
    }
    void TearDown() override
    {
        cmiSetCallback(CMP_MODULE_DB, CMP_OP_DB_ParamDataInListV2Result, nullptr);
        ulnDiagRecRemoveAll(&mStmt->mObj);
        LinkedDbcTest::TearDown();
    }
    // This does not itself remove diagnostic records, so loops that check stmtDiag clear them at
    // the end of each turn.
    void newCall()
    {
        ulnInitFnContext(&mStmtFn, ULN_FID_EXECUTE, mStmt, ULN_OBJ_TYPE_STMT);
        ulnInitializeProtocolContext(&mStmtFn, mPt);
    }
    void bind(uint16_t aNumber, int16_t aIo, int16_t aCType, int16_t aSqlType, uint32_t aSize, void *aValue,
              int32_t aBufferLength, int32_t *aLength)
    {
        // A failed ASSERT leaves only this helper, and the test goes on with the parameter
        // unbound.
        ASSERT_EQ(ulnBindParameter(mStmt, aNumber, nullptr, aIo, aCType, aSqlType, aSize, 0, aValue, aBufferLength,
                                   aLength),
                  SQL_SUCCESS);
    }
    // Only the first mUsed bytes are shown, so the text tells what would be sent and not what an
    // abandoned row may have left behind them. The buffer of 4 fits a space, two digits and the
    // terminator.
    std::string chunkHex() const
    {
        std::string sText;
        char        sHex[4];
        for (uint32_t i = 0; i < mStmt->mChunk.mUsed; i++) {
            std::snprintf(sHex, sizeof(sHex), i == 0 ? "%02X" : " %02X", mStmt->mChunk.mData[i]);
            sText += sHex;
        }
        return sText;
    }
    std::string stmtDiag(std::string *aMessage = nullptr) { return diag(&mStmt->mObj, 1, aMessage); }
};

} // namespace

// Three parameters, an input, an output and an in-out, are sent for an array of three rows. Two
// rows succeed, and the third is made to fail to show that the chunk falls back to the state
// before it.
TEST_F(ParamProcessTest, RowsOfInputsSkipOutputsAndAFailedRowLeavesThePendingRows)
{
    int32_t sIn[3] = {7, -1, 9};
    int32_t sInLen[3] = {0, SQL_NULL_DATA, 0};
    int32_t sOut[3] = {5, 5, 5};
    int32_t sOutLen[3] = {9, 9, 9};
    char    sText[3][8] = {"ab", "x", "toolong"};
    int32_t sTextLen[3] = {SQL_NTS, SQL_NTS, SQL_NTS};
    bind(1, kInput, SQL_C_SLONG, SQL_INTEGER, 0, sIn, 4, sInLen);
    bind(2, kOutput, SQL_C_SLONG, SQL_INTEGER, 0, sOut, 4, sOutLen);
    bind(3, kInputOutput, SQL_C_CHAR, SQL_VARCHAR, 4, sText, 8, sTextLen);
    ulnStmtGetApd(mStmt)->mArraySize = 3;

    ASSERT_EQ(ulnParamProcess_INFOs(&mStmtFn, mPt, 0), 0) << stmtDiag();
    EXPECT_EQ(mStmt->mBindInfoChanged, 0);
    ASSERT_EQ(ulnFlushProtocol(&mStmtFn, mPt), 0);
    std::vector<uint8_t> sRequest = readRequest();
    ASSERT_GE(sRequest.size(), 7u);
    EXPECT_EQ(sRequest[0], CMP_OP_DB_ParamInfoSetList);
    EXPECT_EQ(sRequest[6], 3);   // three descriptions
    // Seven header bytes, the last of them the low byte of the count, are followed by 20 bytes for
    // each description, 67 in all. The output parameter is described too, although its values are
    // never sent.
    EXPECT_EQ(sRequest.size(), 7u + 3 * 20);
    // The test took the request off the link and queues no reply, so the wait for one is
    // cancelled.
    mPt->mNeedReadProtocol = 0;

    // A second pass with nothing changed sends nothing.
    ASSERT_EQ(ulnParamProcess_INFOs(&mStmtFn, mPt, 0), 0);
    EXPECT_EQ(mPt->mNeedFlush, 0);

    ASSERT_EQ(ulnParamProcess_DATAs(&mStmtFn, mPt, 0), 0) << stmtDiag();
    ASSERT_EQ(ulnParamProcess_DATAs(&mStmtFn, mPt, 1), 0) << stmtDiag();
    // Row 1 is 00 00 00 07 for the integer 7, then 00 02 and the letters ab. Row 2 is 80 00 00 00,
    // the NULL of INTEGER, then 00 01 and x. Values follow each other in parameter order with no
    // gap for the output parameter.
    EXPECT_EQ(chunkHex(), "00 00 00 07 00 02 61 62 80 00 00 00 00 01 78");
    EXPECT_EQ(mStmt->mChunk.mRowCount, 2u);

    // Row 3's text is cut to the column size; make its integer fail instead.
    sInLen[2] = 0;
    // The builder is looked up in the APD record for each row, so replacing the pointer after the
    // information pass already changes the next row.
    ulnDescGetDescRec(ulnStmtGetApd(mStmt), 1)->mBindInfo.mParamDataInBuildAnyFunc =
        gUlnParamDataInBuildAnyFuncArray[ULN_PARAM_BUILD_BINARY_SMALLINT];
    EXPECT_EQ(ulnParamProcess_DATAs(&mStmtFn, mPt, 2), -1);
    EXPECT_EQ(stmtDiag(), "22003");
    // Bytes and row count are both as they were, so the two pending rows can still be sent after
    // the failure.
    EXPECT_EQ(chunkHex(), "00 00 00 07 00 02 61 62 80 00 00 00 00 01 78");
    EXPECT_EQ(mStmt->mChunk.mRowCount, 2u);

    // The output presets: NULL for the outputs of the row only; an in-out parameter keeps
    // its input, which the next execution reads again.
    EXPECT_EQ(ulnBindDataSetUserIndLenValue(mStmt, 1), 0);
    EXPECT_EQ(sOutLen[0], 9);
    EXPECT_EQ(sOutLen[1], SQL_NULL_DATA);
    EXPECT_EQ(sTextLen[1], SQL_NTS);
    EXPECT_EQ(sIn[1], -1);
}

// A null length pointer gives no length for the text, so mAttrInputNTS chooses between stopping at
// the terminator and taking the whole buffer.
TEST_F(ParamProcessTest, WithoutALengthPointerTheTextAttributeDecides)
{
    // The zero in the middle separates the two readings: up to it there are 2 bytes, while the
    // buffer length of 6 takes in the zero and x, y, z. The last two letters lie past the buffer
    // length and must never show up.
    char sText[8] = {'h', 'i', 0, 'x', 'y', 'z', 'w', 'v'};
    bind(1, kInput, SQL_C_CHAR, SQL_VARCHAR, 20, sText, 6, nullptr);
    ulnStmtGetApd(mStmt)->mArraySize = 1;
    ASSERT_EQ(ulnParamProcess_INFOs(&mStmtFn, mPt, 0), 0);
    // The description request is of no interest here. It is thrown away and both flags are
    // cleared, so the rows start with nothing pending.
    dropWritten();
    mPt->mNeedReadProtocol = 0;
    mPt->mNeedFlush = 0;
    mStmt->mAttrInputNTS = 1;
    ASSERT_EQ(ulnParamProcess_DATAs(&mStmtFn, mPt, 0), 0);
    EXPECT_EQ(chunkHex(), "00 02 68 69");
    // Without this the second row would be appended behind the first and the comparison would see
    // both.
    mStmt->mChunk.mUsed = 0;
    mStmt->mAttrInputNTS = 0;
    ASSERT_EQ(ulnParamProcess_DATAs(&mStmtFn, mPt, 0), 0);
    EXPECT_EQ(chunkHex(), "00 06 68 69 00 78 79 7A");
}

// ulnBindDataWriteRow sends each parameter in its own ParamDataIn operation instead of collecting
// rows in the chunk. A parameter marked SQL_DATA_AT_EXEC interrupts it, and the statement
// remembers where to go on.
TEST_F(ParamProcessTest, DataAtExecutionStopsTheRowAndResumesThere)
{
    int32_t sFirst = 3;
    int32_t sFirstLen = 0;
    char    sLater[4] = "abc";
    int32_t sLaterLen = SQL_DATA_AT_EXEC;
    bind(1, kInput, SQL_C_SLONG, SQL_INTEGER, 0, &sFirst, 4, &sFirstLen);
    bind(2, kInput, SQL_C_CHAR, SQL_VARCHAR, 10, sLater, 4, &sLaterLen);
    ulnStmtGetApd(mStmt)->mArraySize = 1;
    ASSERT_EQ(ulnParamProcess_INFOs(&mStmtFn, mPt, 0), 0);
    dropWritten();
    mPt->mNeedReadProtocol = 0;
    mPt->mNeedFlush = 0;

    // Here -1 does not mean an error: SQL_NEED_DATA asks the application for the value of
    // parameter 2. The parameter number and the pending function are kept in the statement,
    // because the function context is renewed before the row resumes.
    EXPECT_EQ(ulnBindDataWriteRow(&mStmtFn, mPt, mStmt, 0), -1);
    EXPECT_EQ(mStmtFn.mSqlReturn, SQL_NEED_DATA);
    EXPECT_EQ(mStmt->mProcessingParamNumber, 2);
    EXPECT_EQ(mStmt->mExecuteFlags & 1, 1);
    EXPECT_EQ(mStmt->mPendingFunctionID, static_cast<uint32_t>(ULN_FID_EXECUTE));
    // The chunk stays empty, since parameter 1 has already gone to the link as an operation of its
    // own.
    EXPECT_EQ(mStmt->mChunk.mUsed, 0u);
    ASSERT_EQ(ulnFlushProtocol(&mStmtFn, mPt), 0);
    std::vector<uint8_t> sRequest = readRequest();
    // ParamDataIn for parameter 1 with its 4 bytes.
    const std::vector<uint8_t> sExpected = {CMP_OP_DB_ParamDataIn, 0, 0, 0, 11, 0, 1, 0, 0, 0, 4, 0, 0, 0, 3};
    EXPECT_EQ(sRequest, sExpected);

    // The data arrived: the row resumes at parameter 2.
    ulnPDContext *sContext = &ulnDescGetDescRec(ulnStmtGetApd(mStmt), 2)->mPDContext;
    uint8_t       sGathered[5] = {'h', 'e', 'l', 'l', 'o'};
    // These lines stand in for the application having delivered the value in pieces: the context
    // is attached to the APD and points to the five gathered bytes, which replace the text bound
    // in sLater.
    ulnDescAddPDContext(ulnStmtGetApd(mStmt), sContext);
    sContext->mState = 3;
    sContext->mBuffer = sGathered;
    sContext->mDataLength = 5;
    newCall();
    ASSERT_EQ(ulnBindDataWriteRow(&mStmtFn, mPt, mStmt, 0), 0) << stmtDiag();
    // A finished row puts the position back to 1, so the next row starts with its first parameter.
    EXPECT_EQ(mStmt->mProcessingParamNumber, 1);
    ASSERT_EQ(ulnFlushProtocol(&mStmtFn, mPt), 0);
    sRequest = readRequest();
    // The length is 7 because the VARCHAR value carries its own two-byte length before the five
    // letters. Parameter 1 is not sent a second time.
    const std::vector<uint8_t> sSecond = {CMP_OP_DB_ParamDataIn, 0, 0, 0, 11, 0, 2, 0, 0, 0, 7,
                                          0, 5, 'h', 'e', 'l', 'l', 'o'};
    EXPECT_EQ(sRequest, sSecond);
    mPt->mNeedReadProtocol = 0;
}

// One reply covers a range of rows, numbered from 1, and gives the affected count of each row in
// it. The test follows that count into the total, the status array, the result list and the return
// code.
TEST_F(ParamProcessTest, ListResultCountsRowsAndRefusesRowsOutsideTheExecution)
{
    uint16_t sStatus[4] = {9, 9, 9, 9};
    ulnStmtGetApd(mStmt)->mArraySize = 4;
    ulnStmtSetAttrParamStatusPtr(mStmt, sStatus);
    // In this mode a row's status receives its affected count instead of a status code, which is
    // why 2 is expected below.
    mStmt->mAttrRowCountMode = 1;
    mStmt->mTotalAffectedRowCount = 0;

    auto sReply = [](uint32_t aFirst, uint32_t aLast, uint64_t aAffected) {
        Bytes sOp;
        sOp.u8(CMP_OP_DB_ParamDataInListV2Result).u32(11).u32(aFirst).u32(aLast).u16(0).u64(aAffected).u64(0);
        return sOp;
    };
    reply(sReply(1, 3, 2));
    mPt->mNeedReadProtocol = 1;
    ASSERT_EQ(ulnReadProtocol(&mStmtFn, mPt, 1000000), 0) << stmtDiag();
    // Three rows with 2 each make 6. Row 4 is not in the range, so its status keeps the filler 9.
    EXPECT_EQ(mStmt->mTotalAffectedRowCount, 6u);
    EXPECT_EQ(sStatus[0], 2);
    EXPECT_EQ(sStatus[2], 2);
    EXPECT_EQ(sStatus[3], 9);
    ulnResult *sResult = ulnStmtGetNextResult(mStmt);
    ASSERT_NE(sResult, nullptr);
    // The result keeps the range counted from 0, so rows 1 to 3 become 0 to 2, and it holds the
    // count per row and not the sum.
    EXPECT_EQ(sResult->mFromRowNumber, 0u);
    EXPECT_EQ(sResult->mToRowNumber, 2u);
    EXPECT_EQ(sResult->mAffectedRowCount, 2);
    EXPECT_EQ(sResult->mType, static_cast<uint32_t>(ULN_RESULT_TYPE_ROWCOUNT));
    EXPECT_EQ(mStmt->mCursor.mIsServerCursorOpen, 0u);

    // A row that announces a result set marks the server cursor open.
    newCall();
    // UINT64_MAX in the affected field means that there is no count. It must not be added to the
    // total, and the row's status stays untouched.
    reply(Bytes().u8(CMP_OP_DB_ParamDataInListV2Result).u32(11).u32(4).u32(4).u16(1).u64(UINT64_MAX).u64(3));
    mPt->mNeedReadProtocol = 1;
    ASSERT_EQ(ulnReadProtocol(&mStmtFn, mPt, 1000000), 0) << stmtDiag();
    EXPECT_EQ(mStmt->mCursor.mIsServerCursorOpen, 1u);
    EXPECT_EQ(mStmt->mTotalAffectedRowCount, 6u) << "no count for a query row";
    EXPECT_EQ(sStatus[3], 9);

    // An UPDATE that touched nothing: SQL_NO_DATA while no row of the execution touched
    // one; the row ran (SQL_PARAM_SUCCESS), or its status is SQL_NO_DATA for a caller that
    // asked for that.
    mStmt->mAttrRowCountMode = 0;
    // The result word is checked for this statement type. It receives 100, the value of
    // SQL_NO_DATA.
    mStmt->mStatementType = ULN_STMT_TYPE_ARRAY_INSERT;
    int32_t sResultWord = 0;
    mStmt->mAttrResultWordPtr = &sResultWord;
    for (uint16_t sNoRow : {(uint16_t)SQL_PARAM_SUCCESS, (uint16_t)SQL_NO_DATA}) {
        mStmt->mNoRowParamStatus = sNoRow;
        // The total decides between SQL_NO_DATA and success, so it must go back to 0 for each
        // turn, as at the start of a new execution.
        mStmt->mTotalAffectedRowCount = 0;
        sStatus[3] = 9;
        newCall();
        reply(sReply(4, 4, 0));
        mPt->mNeedReadProtocol = 1;
        (void)ulnReadProtocol(&mStmtFn, mPt, 1000000);
        EXPECT_EQ(mStmtFn.mSqlReturn, SQL_NO_DATA);
        EXPECT_EQ(sStatus[3], sNoRow);
        EXPECT_EQ(sResultWord, 100);
        // A later row that touches one makes the call a success again.
        reply(sReply(1, 1, 2));
        // newCall is left out on purpose: both replies belong to the same execution, and the
        // second must replace the SQL_NO_DATA that the first left in mStmtFn.
        mPt->mNeedReadProtocol = 1;
        (void)ulnReadProtocol(&mStmtFn, mPt, 1000000);
        EXPECT_EQ(mStmtFn.mSqlReturn, SQL_SUCCESS);
    }
    mStmt->mNoRowParamStatus = SQL_PARAM_SUCCESS;
    // After rows that touched one, a row that touches nothing leaves the call a success.
    newCall();
    reply(sReply(4, 4, 0));
    mPt->mNeedReadProtocol = 1;
    (void)ulnReadProtocol(&mStmtFn, mPt, 1000000);
    EXPECT_EQ(mStmtFn.mSqlReturn, SQL_SUCCESS);

    // Rows the execution does not have address nothing.
    for (auto [sFirst, sLast] : {std::pair<uint32_t, uint32_t>{0, 1}, {3, 2}, {4, 5}, {70000, 70000}}) {
        SCOPED_TRACE(testing::Message() << sFirst << ".." << sLast);
        newCall();
        // The statuses and the total are copied before each reply, to show that a refused range
        // changes neither, even where part of it, such as row 4 of 4..5, does exist.
        uint16_t sBefore[4];
        std::memcpy(sBefore, sStatus, sizeof(sBefore));
        uint64_t sTotal = mStmt->mTotalAffectedRowCount;
        reply(sReply(sFirst, sLast, 1));
        mPt->mNeedReadProtocol = 1;
        EXPECT_EQ(ulnReadProtocol(&mStmtFn, mPt, 1000000), -1);
        EXPECT_EQ(stmtDiag(), "08S01");
        EXPECT_EQ(std::memcmp(sBefore, sStatus, sizeof(sBefore)), 0);
        EXPECT_EQ(mStmt->mTotalAffectedRowCount, sTotal);
        ulnDiagRecRemoveAll(&mStmt->mObj);
    }
    ulnStmtSetAttrParamStatusPtr(mStmt, nullptr);
}

// For a LOB parameter the server answers with a locator for each row, which is stored in the IPD
// record's LOB elements. Row numbers and lengths come from the reply, so both are tried outside
// their bounds.
TEST_F(ParamProcessTest, OutListStoresLocatorsAndNeverReadsPastItsRowsOrItsLength)
{
    cmiSetCallback(CMP_MODULE_DB, CMP_OP_DB_ParamDataOutList, ulnCallbackParamDataOutList);
    char    sText[2][8] = {"a", "b"};
    int32_t sTextLen[2] = {SQL_NTS, SQL_NTS};
    bind(1, kInput, SQL_C_CHAR, static_cast<int16_t>(ulnTypeMap_MTYPE_SQL(ULN_MTYPE_CLOB)), 100, sText, 8, sTextLen);
    ulnStmtGetApd(mStmt)->mArraySize = 2;
    ASSERT_EQ(ulnParamProcess_INFOs(&mStmtFn, mPt, 0), 0) << stmtDiag();
    dropWritten();
    mPt->mNeedFlush = 0;
    ulnDescRec *sIpd = ulnDescGetDescRec(ulnStmtGetIpd(mStmt), 1);
    // The information pass has prepared the LOB elements. They are indexed from 0, so element 1
    // belongs to row 2.
    ASSERT_NE(ulnDescRecGetLobElement(sIpd, 1), nullptr);

    // A following operation proves the reply was read in step.
    Bytes sCounted;
    // The total can only become 1 if this operation is read from its first byte, so the list
    // before it must have been consumed exactly.
    sCounted.u8(CMP_OP_DB_ParamDataInListV2Result).u32(11).u32(1).u32(1).u16(0).u64(1).u64(0);

    Bytes sReply;
    // The entry for row 2 takes 17 bytes: an eight-byte locator, an eight-byte size and one more
    // byte.
    sReply.u8(CMP_OP_DB_ParamDataOutList).u32(11).u32(2).u32(17).u64(0x0102030405060708ULL).u64(0x33).u8(0);
    sReply.mBytes.insert(sReply.mBytes.end(), sCounted.mBytes.begin(), sCounted.mBytes.end());
    reply(sReply);
    mStmt->mTotalAffectedRowCount = 0;
    mPt->mNeedReadProtocol = 1;
    ASSERT_EQ(ulnReadProtocol(&mStmtFn, mPt, 1000000), 0) << stmtDiag();
    ulnLob *sLob = ulnDescRecGetLobElement(sIpd, 1);
    EXPECT_EQ(sLob->mLocatorID, 0x0102030405060708ULL);
    EXPECT_EQ(sLob->mSize, 0x33u);
    EXPECT_EQ(mStmt->mTotalAffectedRowCount, 1u);

    static const struct {
        const char *mName;
        uint32_t    mRow;
        uint32_t    mLength;   // bytes announced and sent
        const char *mState;
    } sCases[] = {
        {"row 0", 0, 17, "08S01"},
        {"row past the execution", 3, 17, "08S01"},
        {"row far past", 70000, 17, "08S01"},
        {"entry shorter than a locator", 1, 10, "08S01"},
        {"announced length longer than the entries", 1, 40, ""},
    };
    for (const auto &sCase : sCases) {
        SCOPED_TRACE(sCase.mName);
        newCall();
        sLob->mLocatorID = 0;
        // Both elements are cleared, so a locator stored for the wrong row would show as well.
        ulnLob *sFirst = ulnDescRecGetLobElement(sIpd, 0);
        sFirst->mLocatorID = 0;
        Bytes sOut;
        sOut.u8(CMP_OP_DB_ParamDataOutList).u32(11).u32(sCase.mRow).u32(sCase.mLength);
        for (uint32_t i = 0; i < sCase.mLength; i++) {
            // The first eight bytes are all 0x11, so the locator reads the same in either byte
            // order.
            sOut.u8(i < 8 ? 0x11 : 0x00);
        }
        sOut.mBytes.insert(sOut.mBytes.end(), sCounted.mBytes.begin(), sCounted.mBytes.end());
        reply(sOut);
        mStmt->mTotalAffectedRowCount = 0;
        mPt->mNeedReadProtocol = 1;
        (void)ulnReadProtocol(&mStmtFn, mPt, 1000000);
        EXPECT_EQ(stmtDiag(), sCase.mState);
        // A refused list must still be skipped by its announced length, or the operation behind it
        // would be lost.
        EXPECT_EQ(mStmt->mTotalAffectedRowCount, 1u) << "the next operation was read";
        EXPECT_EQ(sLob->mLocatorID, 0u);
        // An empty expected state marks the one case that is accepted, and it addresses row 1,
        // element 0.
        EXPECT_EQ(sFirst->mLocatorID, sCase.mState[0] == '\0' ? 0x1111111111111111ULL : 0u);
        ulnDiagRecRemoveAll(&mStmt->mObj);
    }
    cmiSetCallback(CMP_MODULE_DB, CMP_OP_DB_ParamDataOutList, nullptr);
}

// On this path a row is written straight into the link's write block instead of the chunk. Each
// field starts at an address that is a multiple of 8, and the test reads the fields back by the
// same rule.
TEST_F(ParamProcessTest, SharedMemoryRowsAreAlignedHostOrderValues)
{
    mHandles.mDbc->mCmiLinkImpl = CMN_LINK_IMPL_IPCDA;   // the path is the IPCDA link's
    int32_t sInt = -5;
    int32_t sIntInd = 0;
    double  sDouble = 2.5;
    int32_t sDoubleInd = 8;
    char    sText[8] = "abcdef";
    int32_t sTextInd = SQL_NTS;
    int32_t sNullInd = SQL_NULL_DATA;
    bind(1, kInput, SQL_C_SLONG, SQL_INTEGER, 0, &sInt, 4, &sIntInd);
    bind(2, kInput, 8 /* SQL_C_DOUBLE */, 8 /* SQL_DOUBLE */, 0, &sDouble, 8, &sDoubleInd);
    bind(3, kInput, SQL_C_CHAR, SQL_VARCHAR, 4, sText, 8, &sTextInd);
    bind(4, kInput, SQL_C_SLONG, SQL_INTEGER, 0, &sInt, 4, &sNullInd);
    ulnStmtGetApd(mStmt)->mArraySize = 1;

    // The block may already hold data, so the start is noted and everything is measured from
    // there.
    cmbBlock *sBlock = mPt->mCmiPtContext.mWriteBlock;
    uint16_t  sStart = sBlock->mCursor;
    uint64_t  sWritten = 0;
    ASSERT_EQ(ulnParamProcess_IPCDA_DATAs(&mStmtFn, mPt, 0, &sWritten), 0) << stmtDiag();
    // The reported size includes the padding between fields, because it has to equal the distance
    // the cursor moved.
    EXPECT_EQ(sWritten, static_cast<uint64_t>(sBlock->mCursor - sStart));
    // Walk the fields back the same way: each at the next 8-byte address.
    uint8_t *sPos = sBlock->mData + sStart;
    auto     sField = [&](uint32_t aSize) {
        uintptr_t sAddress = reinterpret_cast<uintptr_t>(sPos);
        // An address 4 past a multiple of 8 moves on by 4. The outer remainder turns the 8 that an
        // aligned address would give into 0. The address itself is aligned, not the offset from
        // the row's start.
        sPos += (8 - sAddress % 8) % 8;
        uint8_t *sHere = sPos;
        sPos += aSize;
        return sHere;
    };
    // Each parameter starts with its four-byte indicator, passed on as the application gave it,
    // and the value follows in its own aligned field.
    int32_t  sLength;
    std::memcpy(&sLength, sField(4), 4);
    EXPECT_EQ(sLength, 0);
    int32_t sIntBack;
    std::memcpy(&sIntBack, sField(4), 4);
    EXPECT_EQ(sIntBack, -5);
    std::memcpy(&sLength, sField(4), 4);
    EXPECT_EQ(sLength, 8);
    double sDoubleBack;
    std::memcpy(&sDoubleBack, sField(8), 8);
    EXPECT_EQ(sDoubleBack, 2.5);
    std::memcpy(&sLength, sField(4), 4);
    EXPECT_EQ(sLength, SQL_NTS);
    // The indicator still says SQL_NTS, so a two-byte field gives the real length before the text:
    // abcdef is cut to the 4 characters of the column.
    uint16_t sTextLength;
    std::memcpy(&sTextLength, sField(2), 2);
    EXPECT_EQ(sTextLength, 4);   // cut to the column's length
    EXPECT_EQ(std::memcmp(sField(4), "abcd", 4), 0);
    // A NULL parameter consists of its indicator alone. The end check below would fail if a value
    // followed it.
    std::memcpy(&sLength, sField(4), 4);
    EXPECT_EQ(sLength, SQL_NULL_DATA);
    EXPECT_EQ(sPos, sBlock->mData + sBlock->mCursor);

    // An application type the path does not carry is refused, nothing left written.
    sBlock->mCursor = sStart;
    SQL_NUMERIC_STRUCT sNumeric{};
    bind(5, kInput, 2 /* SQL_C_NUMERIC */, 2 /* SQL_NUMERIC */, 10, &sNumeric, 19, nullptr);
    EXPECT_EQ(ulnParamProcess_IPCDA_DATAs(&mStmtFn, mPt, 0, &sWritten), -1);
    std::string sMessage;
    EXPECT_EQ(stmtDiag(&sMessage), "HYC00");
    // The number in the message is the driver's own type code and not the ODBC value 2 that was
    // bound.
    EXPECT_EQ(sMessage, "Unsupported C data type(" + std::to_string(ULN_CTYPE_NUMERIC) + ") for IPCDA.");
    EXPECT_EQ(sBlock->mCursor, sStart);
    // The link itself never changed, so the handle is set back before the fixture uses it again.
    mHandles.mDbc->mCmiLinkImpl = CMN_LINK_IMPL_TCP;
    dropWritten();
}

// Output values arrive in the column's type, here a four-byte INTEGER, and are converted to the
// bound C type on arrival. The cases cover a value that fits, a NULL and one too long for the
// buffer.
TEST_F(ParamProcessTest, OutListValuesAreConvertedIntoTheBoundBuffers)
{
    cmiSetCallback(CMP_MODULE_DB, CMP_OP_DB_ParamDataOutList, ulnCallbackParamDataOutList);
    char    sText[8];
    int32_t sTextLen = 0;
    bind(1, kOutput, SQL_C_CHAR, SQL_INTEGER, 0, sText, sizeof(sText), &sTextLen);
    ASSERT_EQ(ulnParamProcess_INFOs(&mStmtFn, mPt, 0), 0) << stmtDiag();
    dropWritten();
    mPt->mNeedFlush = 0;

    Bytes sCounted;
    sCounted.u8(CMP_OP_DB_ParamDataInListV2Result).u32(11).u32(1).u32(1).u16(0).u64(1).u64(0);
    // The buffer of 8 holds seven characters and the terminator, so 123456789 is cut to 1234567.
    // The length still reports all 9 digits and 01004 warns of the cut.
    static const struct {
        uint32_t    mRaw;
        const char *mText;
        int32_t     mLength;
        const char *mState;
    } sCases[] = {
        {12345, "12345", 5, ""},
        {0x80000000u, "", SQL_NULL_DATA, ""},  // INTEGER's NULL
        {123456789, "1234567", 9, "01004"},
    };
    for (const auto &sCase : sCases) {
        SCOPED_TRACE(sCase.mText);
        newCall();
        // The filler leaves no zero byte behind, so the string comparison also shows that the
        // conversion wrote a terminator.
        std::memset(sText, 'x', sizeof(sText));
        Bytes sOut;
        sOut.u8(CMP_OP_DB_ParamDataOutList).u32(11).u32(1).u32(4).u32(sCase.mRaw);
        sOut.mBytes.insert(sOut.mBytes.end(), sCounted.mBytes.begin(), sCounted.mBytes.end());
        reply(sOut);
        mPt->mNeedReadProtocol = 1;
        (void)ulnReadProtocol(&mStmtFn, mPt, 1000000);
        EXPECT_EQ(stmtDiag(), sCase.mState);
        EXPECT_EQ(sTextLen, sCase.mLength);
        // For a NULL only the length says so, and the contents of the buffer are not checked.
        if (sCase.mLength != SQL_NULL_DATA) {
            EXPECT_STREQ(sText, sCase.mText);
        }
        ulnDiagRecRemoveAll(&mStmt->mObj);
    }
    cmiSetCallback(CMP_MODULE_DB, CMP_OP_DB_ParamDataOutList, nullptr);
}
