// The resumable marshalling engine and the db and rp forms: exact bytes, resumption at
// block borders, the argument initialisers and finalisers, and the form tables.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "cm/cm_test_support.h"
#include "cm/cmi/cmi.h"

using namespace zeph::test;

namespace {

// The caller's side of a transfer: every block starts at the header's end with the
// operation code byte, as the generic write and read put it there.
struct Transfer {
    cmiProtocol     mProtocol;
    // Carried from one block to the next, which is how a call knows where the previous one
    // stopped. An mFieldLeft of 0 stands for a form not yet begun as well as for a finished one,
    // so it means "done" only when read after a call.
    cmpMarshalState mState = {0, 0};

    // The record is zeroed before it is set up, so members a test leaves alone go out as 0 and
    // untouched variables go out empty; the SPSet and MetaRepl tests count on that. ASSERT cannot
    // be used in a constructor, hence EXPECT.
    Transfer(cmpModule *aModule, uint8_t aOpID)
    {
        memset(&mProtocol, 0, sizeof(mProtocol));
        EXPECT_EQ(cmiInitializeProtocol(&mProtocol, aModule, aOpID), 0) << currentError();
    }
    // The body runs before the members are destroyed, so the finaliser still finds the kept blocks
    // alive. A test may have finalised the record itself; this second call must then return 0 as
    // well.
    ~Transfer() { EXPECT_EQ(cmiFinalizeProtocol(&mProtocol), 0); }

    // Writes into a block of the given capacity; returns the bytes behind the header.
    std::vector<uint8_t> writeBlock(cmpModule *aModule, uint16_t aCapacity, int aExpectedRc = 0)
    {
        auto sBlock                          = TestBlock::forWrite(aCapacity, CMP_HEADER_SIZE);
        sBlock->mBlock.mData[CMP_HEADER_SIZE] = mProtocol.mOpID;
        // Cursor and data size both move past the code byte, so the marshal function appends
        // behind it. A capacity of CMP_HEADER_SIZE + 1 + n leaves the form exactly n bytes, which
        // is how the tests below place their block borders.
        sBlock->mBlock.mCursor               = CMP_HEADER_SIZE + 1;
        sBlock->mBlock.mDataSize             = CMP_HEADER_SIZE + 1;
        EXPECT_EQ(aModule->mWriteFunction[mProtocol.mOpID](&sBlock->mBlock, &mProtocol, &mState), aExpectedRc)
            << currentError();
        std::vector<uint8_t> sBytes = sBlock->bytes();
        return {sBytes.begin() + CMP_HEADER_SIZE, sBytes.end()};
    }

    // Reads one block's bytes (behind the header, the code byte first).
    void readBlock(cmpModule *aModule, const std::vector<uint8_t> &aPayload, int aExpectedRc = 0)
    {
        std::vector<uint8_t> sBytes(CMP_HEADER_SIZE, 0);
        sBytes.insert(sBytes.end(), aPayload.begin(), aPayload.end());
        auto sBlock = TestBlock::forRead(sBytes, CMP_HEADER_SIZE + 1);
        // A payload of another operation would be read with the wrong form. A failed assertion
        // leaves this helper, not the test that called it.
        ASSERT_EQ(sBytes[CMP_HEADER_SIZE], mProtocol.mOpID);
        EXPECT_EQ(aModule->mReadFunction[mProtocol.mOpID](&sBlock->mBlock, &mProtocol, &mState), aExpectedRc)
            << currentError();
        mKept.push_back(std::move(sBlock));  // read pieces point into the block
    }

    // Held by unique_ptr so that growth of the vector moves the pointers and not the blocks, whose
    // bytes the variables in mProtocol still refer to.
    std::vector<std::unique_ptr<TestBlock>> mKept;
};

// Sizes the string from the variable's total and lets cmtVariableGetData join the pieces, so a
// value that arrived over several blocks compares as one text.
std::string variableText(cmtVariable *aVariable)
{
    std::string sText(cmtVariableGetSize(aVariable), '\0');
    EXPECT_EQ(cmtVariableGetData(aVariable, (uint8_t *)sText.data(), (uint32_t)sText.size()), 0);
    return sText;
}

void setText(cmtVariable *aVariable, const std::string &aText)
{
    ASSERT_EQ(cmtVariableSetData(aVariable, (uint8_t *)aText.data(), (uint32_t)aText.size()), 0);
}

cmpModule *const sDB = &gCmpModuleClientDB;

// Reads the blocks of a Prepare back and checks every member.
void expectPrepare(const std::vector<std::vector<uint8_t>> &aBlocks, uint32_t aStmtID, const std::string &aText,
                   uint8_t aMode)
{
    Transfer sIn(sDB, CMP_OP_DB_Prepare);
    for (size_t i = 0; i < aBlocks.size(); i++) {
        sIn.readBlock(sDB, aBlocks[i]);
        // mFieldLeft has to be 0 after the last block and non-zero after the earlier ones, so a
        // reader that finishes too soon fails here just like one that finishes too late.
        EXPECT_EQ(sIn.mState.mFieldLeft == 0, i + 1 == aBlocks.size()) << "block " << i;
    }
    EXPECT_EQ(sIn.mProtocol.mArg.mDBPrepare.mStmtID, aStmtID);
    EXPECT_EQ(variableText(&sIn.mProtocol.mArg.mDBPrepare.mStmtText), aText);
    EXPECT_EQ(sIn.mProtocol.mArg.mDBPrepare.mPrepareMode, aMode);
}
cmpModule *const sRP = &gCmpModuleClientRP;

// Sixteen bytes: code 1, statement id 4, piece offset 4, piece length 2, last flag 1, text 3, mode
// 1. Integers are big-endian, and a value that fits goes out as a single piece with offset 0 and
// the flag set.
TEST(MarshalDB, PrepareIsItsSixteenBytes)
{
    std::string sText = "abc";
    Transfer    sOut(sDB, CMP_OP_DB_Prepare);
    sOut.mProtocol.mArg.mDBPrepare.mStmtID      = 1;
    sOut.mProtocol.mArg.mDBPrepare.mPrepareMode = 0;
    setText(&sOut.mProtocol.mArg.mDBPrepare.mStmtText, sText);
    std::vector<uint8_t> sBytes = sOut.writeBlock(sDB, CMB_BLOCK_DEFAULT_SIZE);
    EXPECT_EQ(sBytes, hexBytes("0C 00000001 00000000 0003 01 616263 00"));
    EXPECT_EQ(sOut.mState.mFieldLeft, 0u);
    EXPECT_EQ(sOut.mState.mSizeLeft, 0u);

    expectPrepare({sBytes}, 1, sText, 0);
}

// The default block has 32752 bytes behind the header. The code byte, the statement id and the
// 7-byte piece head take 12 of them, so 32740 bytes of text fit and 40000 - 32740 = 7260 remain.
// The second block repeats the code byte, carries the rest and then the mode byte that had to
// wait.
TEST(MarshalDB, LongStatementRunsIntoTheNextBlock)
{
    std::string sText(40000, '\0');
    for (size_t i = 0; i < sText.size(); i++) {
        sText[i] = (char)('A' + i % 23);
    }
    Transfer sOut(sDB, CMP_OP_DB_Prepare);
    sOut.mProtocol.mArg.mDBPrepare.mStmtID      = 7;
    sOut.mProtocol.mArg.mDBPrepare.mPrepareMode = 2;
    setText(&sOut.mProtocol.mArg.mDBPrepare.mStmtText, sText);

    std::vector<uint8_t> sFirst = sOut.writeBlock(sDB, CMB_BLOCK_DEFAULT_SIZE);
    ASSERT_EQ(sFirst.size(), CMB_BLOCK_DEFAULT_SIZE - CMP_HEADER_SIZE);
    // The text and the mode are left: a field stays in the count until its last byte is written,
    // and mSizeLeft tells how much of it is outstanding.
    EXPECT_EQ(sOut.mState.mFieldLeft, 2u);
    EXPECT_EQ(sOut.mState.mSizeLeft, 7260u);
    // The piece head at block bytes 21-27: offset 0, length 32740, not the last piece.
    EXPECT_EQ(std::vector<uint8_t>(sFirst.begin() + 5, sFirst.begin() + 12), hexBytes("00000000 7FE4 00"));

    std::vector<uint8_t> sSecond = sOut.writeBlock(sDB, CMB_BLOCK_DEFAULT_SIZE);
    EXPECT_EQ(sOut.mState.mFieldLeft, 0u);
    EXPECT_EQ(sOut.mState.mSizeLeft, 0u);
    ASSERT_EQ(sSecond.size(), 1u + 7u + 7260u + 1u);
    // The continuation's head: offset 0x7FE4 = 32740, length 0x1C5C = 7260, last flag 1. The
    // offset counts from the start of the whole value, not of the block.
    EXPECT_EQ(std::vector<uint8_t>(sSecond.begin(), sSecond.begin() + 8), hexBytes("0C 00007FE4 1C5C 01"));
    EXPECT_EQ(sSecond.back(), 2);

    expectPrepare({sFirst, sSecond}, 7, sText, 2);
}

// A scalar that does not fit in the free bytes is put off whole, whereas a variable may be cut
// into pieces. The block then ends short of its capacity, and the next one begins with the code
// byte and the scalar that waited.
TEST(MarshalDB, ScalarsAreNeverSplit)
{
    {
        Transfer sOut(sDB, CMP_OP_DB_Transaction);
        sOut.mProtocol.mArg.mDBTransaction.mOperation = 1;
        EXPECT_EQ(sOut.writeBlock(sDB, 64), hexBytes("2D 01"));
    }
    {
        // UInt, UShort, UChar, SLong: with 14 bytes free behind the code byte the SLong
        // goes to the head of the next block.
        Transfer sOut(sDB, CMP_OP_DB_FetchMove);
        cmpArgDBFetchMove *sArg = &sOut.mProtocol.mArg.mDBFetchMove;
        *sArg                   = {.mStmtID = 0x01020304, .mResultSetID = 5, .mWhence = 6, .mOffset = -2};
        // The first three fields take 4 + 2 + 1 = 7 of the 14 bytes. The 7 that remain are one too
        // few for the SLong and stay unused.
        EXPECT_EQ(sOut.writeBlock(sDB, CMP_HEADER_SIZE + 1 + 14), hexBytes("22 01020304 0005 06"));
        EXPECT_EQ(sOut.mState.mFieldLeft, 1u);
        EXPECT_EQ(sOut.writeBlock(sDB, 64), hexBytes("22 FFFFFFFFFFFFFFFE"));
        EXPECT_EQ(sOut.mState.mFieldLeft, 0u);

        // The reader has to stop at the same place: its block runs out after three fields, which
        // leaves mFieldLeft at 1 and is not an error.
        Transfer sIn(sDB, CMP_OP_DB_FetchMove);
        sIn.readBlock(sDB, hexBytes("22 01020304 0005 06"));
        EXPECT_EQ(sIn.mState.mFieldLeft, 1u);
        sIn.readBlock(sDB, hexBytes("22 FFFFFFFFFFFFFFFE"));
        EXPECT_EQ(sIn.mState.mFieldLeft, 0u);
        EXPECT_EQ(sIn.mProtocol.mArg.mDBFetchMove.mOffset, -2);
        EXPECT_EQ(sIn.mProtocol.mArg.mDBFetchMove.mWhence, 6);
    }
    {
        // A UInt with 3 bytes free: nothing of it is written.
        Transfer sOut(sDB, CMP_OP_DB_ErrorInfo);
        sOut.mProtocol.mArg.mDBErrorInfo.mErrorCode = 0xAABBCCDD;
        // A block may carry the code byte alone when the first field does not fit. The state then
        // still counts the whole form, here one field.
        EXPECT_EQ(sOut.writeBlock(sDB, CMP_HEADER_SIZE + 1 + 3), hexBytes("02"));
        EXPECT_EQ(sOut.mState.mFieldLeft, 1u);
        EXPECT_EQ(sOut.writeBlock(sDB, 64), hexBytes("02 AABBCCDD"));
        EXPECT_EQ(sOut.mState.mFieldLeft, 0u);
    }
}

TEST(MarshalDB, OperationsWithoutFieldsAreTheirCodeAlone)
{
    const uint8_t sCodes[] = {5, 7, 11, 20, 24, 26, 35, 42, 44, 46, 52, 55, 57, 59, 71};
    // Collected from the table and compared as a set, so a form added for one of the listed codes
    // fails, and so does another code that loses its form.
    std::set<uint8_t> sNoFields;
    for (uint8_t i = 0; i < CMP_OP_DB_FORM_MAX; i++) {
        if (gCmpFormDBClient[i] == nullptr) {
            sNoFields.insert(i);
        }
    }
    EXPECT_EQ(sNoFields, std::set<uint8_t>(std::begin(sCodes), std::end(sCodes)));
    for (uint8_t sCode : sCodes) {
        Transfer sOut(sDB, sCode);
        EXPECT_EQ(sOut.writeBlock(sDB, 64), std::vector<uint8_t>{sCode});
        EXPECT_EQ(sOut.mState.mFieldLeft, 0u);
        EXPECT_EQ(sOut.mState.mSizeLeft, 0u);
        Transfer sIn(sDB, sCode);
        sIn.readBlock(sDB, {sCode});
        EXPECT_EQ(sIn.mState.mFieldLeft, 0u);
    }
}

TEST(MarshalDB, VariablePiecesAtBlockBorders)
{
    {
        // 7 bytes free: a value with bytes waits for the next block, an empty one fits.
        const std::string sText = "hi";
        Transfer          sOut(sDB, CMP_OP_DB_Message);
        setText(&sOut.mProtocol.mArg.mDBMessage.mMessage, sText);
        // The piece head alone would take all 7 bytes and leave a piece of length 0 that is not
        // the last. The writer puts the whole field off instead, and the text starts at offset 0
        // in the next block.
        EXPECT_EQ(sOut.writeBlock(sDB, CMP_HEADER_SIZE + 1 + 7), hexBytes("00"));
        EXPECT_EQ(sOut.mState.mFieldLeft, 1u);
        EXPECT_EQ(sOut.writeBlock(sDB, 64), hexBytes("00 00000000 0002 01 6869"));
    }
    {
        Transfer sOut(sDB, CMP_OP_DB_Message);
        EXPECT_EQ(sOut.writeBlock(sDB, CMP_HEADER_SIZE + 1 + 7), hexBytes("00 00000000 0000 01"));
        EXPECT_EQ(sOut.mState.mFieldLeft, 0u);
    }
    {
        // Three variables in a row: each starts at offset 0.
        const std::string sName = "db", sUser = "u", sPassword = "pw";
        Transfer          sOut(sDB, CMP_OP_DB_Connect);
        cmpArgDBConnect  *sArg = &sOut.mProtocol.mArg.mDBConnect;
        setText(&sArg->mDBName, sName);
        setText(&sArg->mUserName, sUser);
        setText(&sArg->mPassword, sPassword);
        sArg->mMode = 3;
        EXPECT_EQ(sOut.writeBlock(sDB, 64),
                  hexBytes("04 00000000 0002 01 6462 00000000 0001 01 75 00000000 0002 01 7077 0003"));
    }
}

TEST(MarshalRP, HundredThousandBytesGoOnePiecePerBlock)
{
    // Behind the header, the code byte and the piece head a block has 32744 bytes for data. Three
    // blocks carry 98232 bytes and the fourth the last 1768, which gives the count of 4 expected
    // below.
    std::string sData(100000, '\0');
    for (size_t i = 0; i < sData.size(); i++) {
        sData[i] = (char)(i * 7);
    }
    Transfer sOut(sRP, CMP_OP_RP_Value);
    setText(&sOut.mProtocol.mArg.mRPValue.mValueData, sData);
    Transfer sIn(sRP, CMP_OP_RP_Value);
    uint32_t sOffset = 0;
    int      sBlocks = 0;
    while (true) {
        std::vector<uint8_t> sBytes = sOut.writeBlock(sRP, CMB_BLOCK_DEFAULT_SIZE);
        sBlocks++;
        ASSERT_GE(sBytes.size(), 8u);
        EXPECT_EQ(sBytes[0], CMP_OP_RP_Value);
        EXPECT_EQ(cmtGetBE32(&sBytes[1]), sOffset) << "one piece per block, in order";
        uint16_t sLength = cmtGetBE16(&sBytes[5]);
        // sOffset now stands at the end of this piece. After the first block it is 32744, so
        // mSizeLeft must be 67256 and the flag 0; after the fourth it is 100000 and the flag 1.
        sOffset += sLength;
        EXPECT_EQ(sOut.mState.mSizeLeft, 100000u - sOffset);
        EXPECT_EQ(sBytes[7], sOffset == 100000u ? 1 : 0);
        sIn.readBlock(sRP, sBytes);
        if (sOut.mState.mFieldLeft == 0) {
            break;
        }
        EXPECT_EQ(sOut.mState.mFieldLeft, 1u);
        EXPECT_EQ(sIn.mState.mFieldLeft, 1u);
    }
    EXPECT_EQ(sBlocks, 4);
    EXPECT_EQ(sIn.mState.mFieldLeft, 0u);
    EXPECT_EQ(variableText(&sIn.mProtocol.mArg.mRPValue.mValueData), sData);
}

TEST(MarshalDB, CollectionRepeatsItsTypeInEveryBlock)
{
    std::vector<uint8_t> sList(60);
    for (size_t i = 0; i < sList.size(); i++) {
        sList[i] = (uint8_t)i;
    }
    Transfer                    sOut(sDB, CMP_OP_DB_ColumnInfoGetListResult);
    cmpArgDBColumnInfoGetListResult *sArg = &sOut.mProtocol.mArg.mDBColumnInfoGetListResult;
    sArg->mStmtID                         = 9;
    sArg->mResultSetID                    = 1;
    sArg->mColumnCount                    = 2;
    ASSERT_EQ(cmtCollectionWriteVariable(&sArg->mListData, sList.data(), (uint32_t)sList.size()), 0);
    // Code, UInt, UShort, UShort, then the type byte and a piece of 20 bytes.
    std::vector<uint8_t> sFirst = sOut.writeBlock(sDB, CMP_HEADER_SIZE + 1 + 8 + 1 + 7 + 20);
    EXPECT_EQ(sOut.mState.mFieldLeft, 1u);
    // The capacity lets 20 of the 60 bytes through. mSizeLeft counts data bytes and leaves out the
    // type byte and the piece head.
    EXPECT_EQ(sOut.mState.mSizeLeft, 40u);
    EXPECT_EQ(sFirst[9], CMT_ID_VARIABLE);
    std::vector<uint8_t> sSecond = sOut.writeBlock(sDB, 128);
    EXPECT_EQ(sOut.mState.mFieldLeft, 0u);
    // Code 0x12, type 0x0F, offset 0x14 = 20, length 0x28 = 40, last flag 1. The scalars in front
    // of the list are done and are not sent again.
    EXPECT_EQ(std::vector<uint8_t>(sSecond.begin(), sSecond.begin() + 9), hexBytes("12 0F 00000014 0028 01"));

    Transfer sIn(sDB, CMP_OP_DB_ColumnInfoGetListResult);
    sIn.readBlock(sDB, sFirst);
    sIn.readBlock(sDB, sSecond);
    EXPECT_EQ(sIn.mState.mFieldLeft, 0u);
    cmtCollection *sRead = &sIn.mProtocol.mArg.mDBColumnInfoGetListResult.mListData;
    ASSERT_EQ(cmtCollectionGetType(sRead), CMT_ID_VARIABLE);
    std::vector<uint8_t> sCopy(cmtCollectionGetSize(sRead));
    ASSERT_EQ(cmtCollectionCopyData(sRead, sCopy.data()), 0);
    EXPECT_EQ(sCopy, sList);

    // A continuation whose type byte differs is refused.
    Transfer sBad(sDB, CMP_OP_DB_ColumnInfoGetListResult);
    sBad.readBlock(sDB, sFirst);
    std::vector<uint8_t> sChanged = sSecond;
    sChanged[1]                   = CMT_ID_IN_VARIABLE;
    // The first block fixed the collection's type as variable. Accepting another type here would
    // join two layouts in one value, so the read returns -1 and leaves the reason in the error
    // code.
    sBad.readBlock(sDB, sChanged, -1);
    EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_INVALID_DATA_TYPE) << currentError();
}

TEST(MarshalDB, FinaliserReleasesWhatAHalfReadHolds)
{
    // PrepareResult stops inside its second variable; the third was never reached.
    Transfer sOut(sDB, CMP_OP_DB_PrepareResult);
    cmpArgDBPrepareResult *sArg = &sOut.mProtocol.mArg.mDBPrepareResult;
    const std::string      sA(30, 'a'), sB(300, 'b'), sC = "c";
    setText(&sArg->mField5, sA);
    setText(&sArg->mField6, sB);
    setText(&sArg->mField8, sC);
    std::vector<uint8_t> sFirst  = sOut.writeBlock(sDB, 80);
    std::vector<uint8_t> sSecond = sOut.writeBlock(sDB, 80);
    EXPECT_EQ(sOut.mState.mFieldLeft, 3u);

    Transfer sIn(sDB, CMP_OP_DB_PrepareResult);
    sIn.readBlock(sDB, sFirst);
    sIn.readBlock(sDB, sSecond);
    cmpArgDBPrepareResult *sRead = &sIn.mProtocol.mArg.mDBPrepareResult;
    EXPECT_EQ(sRead->mField5.mTotalSize, 30u);
    EXPECT_EQ(sRead->mField6.mPieceCount, 2);
    // Finalised ahead of the destructor so that the members can be inspected afterwards. mField6
    // lets go of its two pieces although its last one never came, and mField8, never filled, has
    // to come through as empty.
    ASSERT_EQ(cmiFinalizeProtocol(&sIn.mProtocol), 0);
    for (cmtVariable *sVariable : {&sRead->mField5, &sRead->mField6, &sRead->mField8}) {
        EXPECT_EQ(sVariable->mPieceCount, 0);
        EXPECT_EQ(sVariable->mTotalSize, 0u);
    }

    // A list's collection goes back to type 0.
    Transfer                  sList(sDB, CMP_OP_DB_ParamInfoSetList);
    // The type byte 0x10 is followed by a 4-byte length, here 3, and then the bytes 01 02 03,
    // where a list of the variable type has a 7-byte piece head.
    std::vector<uint8_t>      sBytes = hexBytes("19 00000001 0002 10 00000003 010203 00");
    sList.readBlock(sDB, sBytes);
    EXPECT_EQ(cmtCollectionGetType(&sList.mProtocol.mArg.mDBParamInfoSetList.mListData), CMT_ID_IN_VARIABLE);
    ASSERT_EQ(cmiFinalizeProtocol(&sList.mProtocol), 0);
    EXPECT_EQ(cmtCollectionGetType(&sList.mProtocol.mArg.mDBParamInfoSetList.mListData), CMT_ID_NONE);
}

TEST(MarshalRP, WireBytesOfTheReplicationForms)
{
    {
        Transfer sOut(sRP, CMP_OP_RP_Version);
        sOut.mProtocol.mArg.mRPVersion.mVersion = (1ull << 32) | 2;
        EXPECT_EQ(sOut.writeBlock(sRP, 64), hexBytes("00 00000001 00000002"));
    }
    {
        // The record declares the SInt before the ULong; the wire has the ULong first.
        Transfer               sOut(sRP, CMP_OP_RP_HandshakeAck);
        cmpArgRPHandshakeAck  *sArg = &sOut.mProtocol.mArg.mRPHandshakeAck;
        sArg->mField1               = 0x01020304;
        sArg->mField2               = 0x1122334455667788;
        sArg->mField3               = -2;
        static const std::string sText = "x";
        setText(&sArg->mField4, sText);
        std::vector<uint8_t> sBytes = sOut.writeBlock(sRP, 64);
        EXPECT_EQ(sBytes, hexBytes("06 01020304 1122334455667788 FFFFFFFE 00000000 0001 01 78"));
        Transfer sIn(sRP, CMP_OP_RP_HandshakeAck);
        sIn.readBlock(sRP, sBytes);
        EXPECT_EQ(sIn.mProtocol.mArg.mRPHandshakeAck.mField2, 0x1122334455667788u);
        EXPECT_EQ(sIn.mProtocol.mArg.mRPHandshakeAck.mField3, -2);
        EXPECT_EQ(variableText(&sIn.mProtocol.mArg.mRPHandshakeAck.mField4), "x");
    }
    {
        // An empty variable ends SPSet with its one 7-byte piece.
        Transfer sOut(sRP, CMP_OP_RP_SPSet);
        sOut.mProtocol.mArg.mRPSPSet.mField5 = 5;
        std::vector<uint8_t> sBytes          = sOut.writeBlock(sRP, 64);
        // The code byte, the 24 bytes of the common head, 4 bytes for mField5 and 7 for the empty
        // variable: 36 in all.
        EXPECT_EQ(sBytes.size(), 1u + 24u + 4u + 7u);
        EXPECT_EQ(std::vector<uint8_t>(sBytes.end() - 7, sBytes.end()), hexBytes("00000000 0000 01"));
    }
    {
        // The common head: 24 bytes; with 23 free behind the code byte the second ULong
        // goes on in the next block.
        Transfer sOut(sRP, CMP_OP_RP_TrBegin);
        sOut.mProtocol.mArg.mRPTrBegin = {1, 2, 3, 4};
        EXPECT_EQ(sOut.writeBlock(sRP, 64), hexBytes("07 00000001 00000002 0000000000000003 0000000000000004"));
        Transfer sSplit(sRP, CMP_OP_RP_TrBegin);
        sSplit.mProtocol.mArg.mRPTrBegin = {1, 2, 3, 4};
        // Two UInts and the first ULong take 16 of the 23 bytes; the 7 left over are one short of
        // the second ULong.
        EXPECT_EQ(sSplit.writeBlock(sRP, CMP_HEADER_SIZE + 1 + 23), hexBytes("07 00000001 00000002 0000000000000003"));
        EXPECT_EQ(sSplit.mState.mFieldLeft, 1u);
    }
}

TEST(MarshalRP, MetaReplCarriesAllOnesInItsReservedField)
{
    Transfer          sOut(sRP, CMP_OP_RP_MetaRepl);
    cmpArgRPMetaRepl *sArg = &sOut.mProtocol.mArg.mRPMetaRepl;
    // The values set here lie on both sides of the reserved bytes: mField13 in front, the others
    // behind. A reader that skipped too few or too many bytes would get mField18 and its
    // successors wrong.
    sArg->mField13         = 13;
    sArg->mField18         = 18;
    sArg->mField20         = -20;
    static const std::string sText = "z";
    setText(&sArg->mField21, sText);
    std::vector<uint8_t> sBytes = sOut.writeBlock(sRP, 256);
    // Code, variable, 3 SInt, 3 UInt, ULong, variable, 3 UInt, ULong: 67 bytes; then FF x 8.
    const size_t sReserved = 67;
    ASSERT_GT(sBytes.size(), sReserved + 8);
    EXPECT_EQ(cmtGetBE64(&sBytes[sReserved - 8]), 13u);
    EXPECT_EQ(std::vector<uint8_t>(sBytes.begin() + sReserved, sBytes.begin() + sReserved + 8),
              hexBytes("FFFFFFFFFFFFFFFF"));

    // A reader drops whatever stands there.
    std::fill(sBytes.begin() + sReserved, sBytes.begin() + sReserved + 8, 0x5A);
    Transfer sIn(sRP, CMP_OP_RP_MetaRepl);
    sIn.readBlock(sRP, sBytes);
    EXPECT_EQ(sIn.mState.mFieldLeft, 0u);
    EXPECT_EQ(sIn.mProtocol.mArg.mRPMetaRepl.mField13, 13u);
    EXPECT_EQ(sIn.mProtocol.mArg.mRPMetaRepl.mField18, 18u);
    EXPECT_EQ(sIn.mProtocol.mArg.mRPMetaRepl.mField20, -20);
    EXPECT_EQ(variableText(&sIn.mProtocol.mArg.mRPMetaRepl.mField21), "z");
}

TEST(MarshalRP, OperationsWithoutAFormFailWithAnError)
{
    // The entries for these codes are functions that refuse, not null pointers, so a caller can
    // index the tables without a test of its own and gets an error back.
    for (uint8_t sCode = CMP_OP_RP_MetaReplCheck; sCode < CMP_OP_RP_FORM_MAX; sCode++) {
        SCOPED_TRACE((int)sCode);
        EXPECT_EQ(gCmpArgInitializeFunctionRPClient[sCode], cmpArgNULL);
        EXPECT_EQ(gCmpArgFinalizeFunctionRPClient[sCode], cmpArgNULL);
        vqiClearError();
        // Values that differ from a fresh or finished state, so a refusing function that reset the
        // state or counted it down would show in the checks at the end of the loop.
        cmpMarshalState sState = {3, 4};
        cmiProtocol     sProtocol;
        auto            sBlock = TestBlock::forWrite(64, CMP_HEADER_SIZE);
        EXPECT_EQ(gCmpWriteFunctionRPClient[sCode](&sBlock->mBlock, &sProtocol, &sState), -1);
        EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_INVALID_OPERATION) << currentError();
        vqiClearError();
        EXPECT_EQ(gCmpReadFunctionRPClient[sCode](&sBlock->mBlock, &sProtocol, &sState), -1);
        EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_INVALID_OPERATION) << currentError();
        EXPECT_EQ(sState.mFieldLeft, 3u);
        EXPECT_EQ(sState.mSizeLeft, 4u);
        EXPECT_EQ(sBlock->mBlock.mCursor, CMP_HEADER_SIZE);
    }
}

TEST(MarshalDeathTest, StateBeyondTheFormIsABrokenInvariant)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        cmpModule *mModule;
        uint8_t    mCode;
        const char *mFile;
    };
    const Case sCases[] = {
        {sDB, CMP_OP_DB_Prepare, "src/cm/cmp/cmpMarshalDB.cpp:[0-9]+: Assertion failed: 0"},
        {sRP, CMP_OP_RP_TxAck, "src/cm/cmp/cmpMarshalRP.cpp:[0-9]+: Assertion failed: 0"},
    };
    for (const Case &sCase : sCases) {
        cmiProtocol sProtocol;
        memset(&sProtocol, 0, sizeof(sProtocol));
        auto            sBlock = TestBlock::forWrite(64, CMP_HEADER_SIZE);
        // Prepare has three fields, so 7 left cannot come from a real transfer. That is the
        // caller's mistake and not bad data, which is why the functions abort on an assertion
        // instead of returning an error.
        cmpMarshalState sState = {7, 0};
        // The call dies in a child process, so block and state stay as they are here and serve the
        // second check too. The pattern names the source file and leaves the line number open.
        EXPECT_DEATH(sCase.mModule->mWriteFunction[sCase.mCode](&sBlock->mBlock, &sProtocol, &sState), sCase.mFile);
        EXPECT_DEATH(sCase.mModule->mReadFunction[sCase.mCode](&sBlock->mBlock, &sProtocol, &sState), sCase.mFile);
    }
}

// The tables installed in the module records, checked against the operations that hold
// variable data.
TEST(MarshalTables, ModulesCarryEveryForm)
{
    struct Table {
        cmpModule                 *mModule;
        uint32_t                   mFormMax;
        const cmpForm *const      *mForms;
        std::set<uint8_t>          mWithArgs;
    };
    const Table sTables[] = {
        {sDB, 72, gCmpFormDBClient, {0, 1, 3, 4, 9, 10, 12, 13, 15, 17, 18, 25, 27, 28, 29, 30, 38, 39, 50, 53, 58, 61, 63, 65}},
        {sRP, 56, gCmpFormRPClient, {1, 2, 3, 4, 6, 10, 11, 20, 29}},
    };
    for (const Table &sTable : sTables) {
        SCOPED_TRACE(sTable.mModule->mName);
        EXPECT_EQ(sTable.mModule->mOpMaxLegacy, sTable.mFormMax);
        // A std::set drops duplicates silently; the counts catch a code listed twice above.
        EXPECT_EQ(sTable.mWithArgs.size(), sTable.mModule == sDB ? 24u : 9u);
        for (uint8_t i = 0; i < sTable.mFormMax; i++) {
            SCOPED_TRACE((int)i);
            ASSERT_NE(sTable.mModule->mWriteFunction[i], nullptr);
            ASSERT_NE(sTable.mModule->mReadFunction[i], nullptr);
            // Three sources have to agree for each code: the list above, the initialiser and
            // finaliser tables, and the field kinds of the form. A variable field without a
            // finaliser would leave its pieces unreleased.
            bool sWithArgs = sTable.mWithArgs.count(i) == 1;
            EXPECT_EQ(sTable.mModule->mArgInitializeFunction[i] != cmpArgNULL, sWithArgs);
            EXPECT_EQ(sTable.mModule->mArgFinalizeFunction[i] != cmpArgNULL, sWithArgs);
            bool sHoldsData = false;
            if (sTable.mForms[i] != nullptr) {
                for (uint32_t f = 0; f < sTable.mForms[i]->mFieldCount; f++) {
                    sHoldsData = sHoldsData || cmpFieldHoldsData(sTable.mForms[i]->mFields[f].mKind);
                }
            }
            EXPECT_EQ(sHoldsData, sWithArgs);
        }
    }
    // The loop sees just whether an entry differs from cmpArgNULL. These lines check for a few
    // codes that the entry is the function belonging to that operation.
    EXPECT_EQ(gCmpArgInitializeFunctionRPClient[CMP_OP_RP_LobPartialWrite], cmpArgInitializeRPPartialWrite);
    EXPECT_EQ(gCmpArgFinalizeFunctionRPClient[CMP_OP_RP_LobPartialWrite], cmpArgFinalizeRPPartialWrite);
    EXPECT_EQ(gCmpArgInitializeFunctionDBClient[CMP_OP_DB_Connect], cmpArgInitializeDBConnect);
    EXPECT_EQ(gCmpArgFinalizeFunctionRPClient[CMP_OP_RP_MetaRepl], cmpArgFinalizeRPMetaRepl);
    // Field counts of a few forms, as the resume state counts them.
    EXPECT_EQ(gCmpFormDBClient[CMP_OP_DB_ColumnInfoGetResult]->mFieldCount, 10u);
    EXPECT_EQ(gCmpFormDBClient[CMP_OP_DB_XaTransaction]->mFieldCount, 8u);
    EXPECT_EQ(gCmpFormRPClient[CMP_OP_RP_MetaRepl]->mFieldCount, 21u);
    EXPECT_EQ(gCmpFormRPClient[CMP_OP_RP_MetaReplTbl]->mFieldCount, 18u);
    EXPECT_EQ(gCmpFormRPClient[CMP_OP_RP_Ack]->mFieldCount, 8u);
}

} // namespace
