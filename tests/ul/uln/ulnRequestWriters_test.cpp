// Request writers: the exact bytes of every request (expected bytes built here from the
// layouts), reply counting, block limits, refusals that write nothing, the torn-request
// guard, PropertySetV2 round trips and the server-message callback.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ul/uln/ulnProperty.h"
#include "ul/uln/ulnCallback.h"
#include "ul/uln/uln_test_link.h"

using namespace zeph::test;

namespace {

// The four bytes all differ, so a field written in the wrong byte order, or swapped with STMT_CID,
// shows up in the byte comparison.
constexpr uint32_t STMT_ID = 0x01020304u;
constexpr uint32_t STMT_CID = 0x00050006u;
constexpr uint16_t RESULT_SET = 2;

// Works on the linked connection of LinkedDbcTest and gives its statement known ids, so the
// expected bytes can be spelled out. The writers get mStmtFn, which is bound to the statement;
// errors are therefore looked up in the statement's diagnostics, not in the connection's.
class WritersTest : public LinkedDbcTest {
protected:
    void SetUp() override
    {
        // The base part has to run first, since the lines below already use mHandles and its
        // statement.
        LinkedDbcTest::SetUp();
        ulnStmt *sStmt = mHandles.mStmt;
        sStmt->mStatementID = STMT_ID;
        sStmt->mStmtCID = STMT_CID;
        sStmt->mCurrentResultSetNumber = RESULT_SET;
        ulnInitFnContext(&mStmtFn, ULN_FID_EXECUTE, sStmt, ULN_OBJ_TYPE_STMT);
        // These are the replies the tests feed in. A test that feeds another operation has to
        // register its callback here too.
        useCallbacks({{CMP_OP_DB_Message, ulnCallbackMessage},
                      {CMP_OP_DB_ErrorResult, ulnCallbackErrorResult},
                      {CMP_OP_DB_PropertySetResult, ulnCallbackDBPropertySetResult}});
    }

    // Write position in the current block. An empty block stands at CMI_BLOCK_HEADER_SIZE, not at
    // 0, so tests compare with that constant, or with an earlier reading, to show that a refused
    // writer left nothing behind.
    uint16_t cursor() const { return mPt->mCmiPtContext.mWriteBlock->mCursor; }

    ulnFnContext mStmtFn{};
};

// One writer call with the bytes the server must receive for it and the number of replies the
// client must then expect.
struct GoldenCase {
    const char *mName;
    std::function<int32_t(ulnFnContext *, ulnPtContext *)> mWrite;
    Bytes mExpected;
    // Compared with mNeedReadProtocol. It is 0 where the client waits for no answer: ParamDataIn,
    // LobFree, LobFreeAll, and ExecuteV2 with option 3. A wrong count would make the reader wait
    // for a reply that never comes, or leave one unread.
    int32_t mReplies;
};

TEST_F(WritersTest, EveryWriterPutsItsLayoutOnTheWire)
{
    // Static, so that the lambdas without a capture list can name sLocators. sHostNumber below is
    // an ordinary local whose address is passed, which is why its case captures by reference.
    static const uint64_t sLocators[] = {0x1111, 0x2222};
    static const uint8_t sChunk[] = {9, 8, 7};
    // The parameter data writers take their payload from the statement's chunk rather than from an
    // argument. Both cases send these three bytes, but ParamDataIn puts a 4-byte length in front
    // and ParamDataInListV2 an 8-byte one.
    mHandles.mStmt->mChunk.mData = const_cast<uint8_t *>(sChunk);
    mHandles.mStmt->mChunk.mUsed = 3;
    const uint64_t sHostNumber = 0x0102030405060708ull;
    // Some values change on the way to the wire. ExecuteV2 sends the row index plus one, so 0
    // becomes 1 and 4 becomes 5. FetchMove sends its offset as 64-bit two's complement, so -2 ends
    // in FE. A text property carries two lengths, the outer one counting the inner length field as
    // well: "US7ASCII" gives 12, then 8. The 45-character shard node name is cut to 40, hence 44
    // and 40. Isolation 4 travels as code 1, and transaction operations 0 and 1 travel as 1 and 2.
    const GoldenCase sCases[] = {
        {"Prepare", [](auto f, auto p) { return ulnWritePrepareREQ(f, p, "SELECT 1", 8, 3); },
         Bytes().u8(12).u32(STMT_ID).u8(3).u32(8).text("SELECT 1"), 1},
        {"PrepareByCID", [](auto f, auto p) { return ulnWritePrepareByCIDREQ(f, p, "X", 1); },
         Bytes().u8(74).u32(STMT_CID).u8(3).u32(1).text("X"), 1},  // a cursor closed at commit
        {"ColumnInfoGet", [](auto f, auto p) { return ulnWriteColumnInfoGetREQ(f, p, 0); },
         Bytes().u8(16).u32(STMT_ID).u16(RESULT_SET).u16(0), 1},
        {"ParamInfoGet", [](auto f, auto p) { return ulnWriteParamInfoGetREQ(f, p, 0); },
         Bytes().u8(21).u32(STMT_ID).u16(0), 1},
        {"ParamDataIn", [](auto f, auto p) { return ulnWriteParamDataInREQ(f, p, 2); },
         Bytes().u8(27).u32(STMT_ID).u16(2).u32(3).u8(9).u8(8).u8(7), 0},
        {"ParamDataInListV2", [](auto f, auto p) { return ulnWriteParamDataInListREQ(f, p, 1, 4, 7); },
         Bytes().u8(83).u32(STMT_ID).u32(1).u32(4).u8(7).u64(3).u8(9).u8(8).u8(7), 1},
        {"ExecuteV2 row index 0", [](auto f, auto p) { return ulnWriteExecuteREQ(f, p, STMT_ID, 0, 7); },
         Bytes().u8(85).u32(STMT_ID).u32(1).u8(7), 1},
        {"ExecuteV2 option 3", [](auto f, auto p) { return ulnWriteExecuteREQ(f, p, STMT_ID, 4, 3); },
         Bytes().u8(85).u32(STMT_ID).u32(5).u8(3), 0},
        {"FetchMove", [](auto f, auto p) { return ulnWriteFetchMoveREQ(f, p, 1, -2); },
         Bytes().u8(34).u32(STMT_ID).u16(RESULT_SET).u8(1).u64(0xFFFFFFFFFFFFFFFEull), 1},
        {"FetchV2", [](auto f, auto p) { return ulnWriteFetchV2REQ(f, p, 100, 1, 5); },
         Bytes().u8(80).u32(STMT_ID).u16(RESULT_SET).u32(100).u16(1).u16(5).u64(0), 1},
        {"PlanGet", [](auto f, auto p) { return ulnWritePlanGetREQ(f, p, 77); }, Bytes().u8(14).u32(77), 1},
        {"Free drop", [](auto f, auto p) { return ulnWriteFreeREQ(f, p, 1); },
         Bytes().u8(41).u32(STMT_ID).u16(0xFFFF).u8(1), 1},
        {"Free close", [](auto f, auto p) { return ulnWriteFreeREQ(f, p, 0); },
         Bytes().u8(41).u32(STMT_ID).u16(0xFFFF).u8(0), 1},
        {"Transaction commit", [](auto f, auto p) { return ulnWriteTransactionREQ(f, p, 0); }, Bytes().u8(45).u8(1), 1},
        {"Transaction rollback", [](auto f, auto p) { return ulnWriteTransactionREQ(f, p, 1); }, Bytes().u8(45).u8(2), 1},
        {"LobGetSize", [](auto f, auto p) { return ulnWriteLobGetSizeREQ(f, p, 0xABCDEF0123ull); },
         Bytes().u8(47).u64(0xABCDEF0123ull), 1},
        {"LobGet", [](auto f, auto p) { return ulnWriteLobGetREQ(f, p, 5, 6, 7); }, Bytes().u8(49).u64(5).u32(6).u32(7), 1},
        {"LobPutBegin", [](auto f, auto p) { return ulnWriteLobPutBeginREQ(f, p, 5, 6, 7); },
         Bytes().u8(51).u64(5).u32(6).u32(7), 1},
        {"LobPutEnd", [](auto f, auto p) { return ulnWriteLobPutEndREQ(f, p, 5); }, Bytes().u8(54).u64(5), 1},
        {"LobFree", [](auto f, auto p) { return ulnWriteLobFreeREQ(f, p, 5); }, Bytes().u8(56).u64(5), 0},
        {"LobFreeAll", [](auto f, auto p) { return ulnWriteLobFreeAllREQ(f, p, 2, sLocators); },
         Bytes().u8(58).u64(2).u64(0x1111).u64(0x2222), 0},
        {"LobTrim", [](auto f, auto p) { return ulnWriteLobTrimREQ(f, p, 5, 6); }, Bytes().u8(76).u64(5).u32(6), 1},
        {"PropertyGet", [](auto f, auto p) { return ulnWritePropertyGetREQ(f, p, ULN_PROPERTY_QUERY_TIMEOUT); }, Bytes().u8(8).u16(13), 1},
        {"Cancel", [](auto f, auto p) { return ulnWriteCancelREQ(f, p, STMT_ID); }, Bytes().u8(43).u32(STMT_ID), 1},
        {"CancelByCID", [](auto f, auto p) { return ulnWriteCancelByCIDREQ(f, p, STMT_CID); },
         Bytes().u8(75).u32(STMT_CID), 1},
        {"SetSavepoint", [](auto f, auto p) { return ulnWriteSetSavepointREQ(f, p, "sp1", 3); },
         Bytes().u8(101).u32(3).text("sp1"), 1},
        {"RollbackToSavepoint", [](auto f, auto p) { return ulnWriteRollbackToSavepointREQ(f, p, "sp1", 3); },
         Bytes().u8(103).u32(3).text("sp1"), 1},
        {"PropertySetV2 text", [](auto f, auto p) { return ulnWritePropertySetV2REQ(f, p, ULN_PROPERTY_NLS, "US7ASCII"); },
         Bytes().u8(81).u16(5).u32(12).u32(8).text("US7ASCII"), 1},
        {"PropertySetV2 shard node name cut to 40",
         [](auto f, auto p) { return ulnWritePropertySetV2REQ(f, p, ULN_PROPERTY_SHARD_NODE_NAME, std::string(45, 'n').c_str()); },
         Bytes().u8(81).u16(32).u32(44).u32(40).text(std::string(40, 'n')), 1},
        {"PropertySetV2 8 bytes behind a pointer",
         [&](auto f, auto p) { return ulnWritePropertySetV2REQ(f, p, ULN_PROPERTY_PROTOCOL_VERSION, &sHostNumber); },
         Bytes().u8(81).u16(1).u32(8).u64(0x0102030405060708ull), 1},
        {"PropertySetV2 8-byte number",
         [](auto f, auto p) { return ulnWritePropertySetV2REQ(f, p, ULN_PROPERTY_SHARD_PIN, reinterpret_cast<void *>(uintptr_t{0x1234})); },
         Bytes().u8(81).u16(33).u32(8).u64(0x1234), 1},
        {"PropertySetV2 one byte",
         [](auto f, auto p) { return ulnWritePropertySetV2REQ(f, p, ULN_PROPERTY_AUTOCOMMIT, reinterpret_cast<void *>(uintptr_t{0x101})); },
         Bytes().u8(81).u16(6).u32(1).u8(1), 1},
        {"PropertySetV2 isolation 4 is code 1",
         [](auto f, auto p) { return ulnWritePropertySetV2REQ(f, p, ULN_PROPERTY_ISOLATION_LEVEL, reinterpret_cast<void *>(uintptr_t{4})); },
         Bytes().u8(81).u16(8).u32(4).u32(1), 1},
        {"PropertySetV2 four bytes",
         [](auto f, auto p) { return ulnWritePropertySetV2REQ(f, p, ULN_PROPERTY_QUERY_TIMEOUT, reinterpret_cast<void *>(uintptr_t{120})); },
         Bytes().u8(81).u16(13).u32(4).u32(120), 1},
    };
    for (const GoldenCase &sCase : sCases) {
        SCOPED_TRACE(sCase.mName);
        // Resets the reply count and the write block, so that nothing from the case before is
        // added to this one. No reply is fed in this test, so the counts would not be worked off
        // by reading.
        ulnInitializeProtocolContext(&mStmtFn, mPt);
        ASSERT_EQ(sCase.mWrite(&mStmtFn, mPt), 0);
        // Checked before the flush, because the writer itself counts the reply it expects.
        EXPECT_EQ(mPt->mNeedReadProtocol, sCase.mReplies);
        // A short request stays in the write block until the flush; only then can the server side
        // read it.
        ASSERT_EQ(ulnFlushProtocol(&mStmtFn, mPt), 0);
        EXPECT_EQ(readRequest(), sCase.mExpected.mBytes);
    }
    ulnInitializeProtocolContext(&mStmtFn, mPt);
}

// Each refused call must return -1, set its SQLSTATE and leave the write block and the reply count
// as they were, so that requests already waiting in the block can still be sent.
TEST_F(WritersTest, RefusalsWriteNothing)
{
    // The three size cases are each one byte too long. A block holds 32768 bytes, 16 of them
    // header, which leaves 32752. The property needs 11 + 32742, the savepoint 5 + 32748 and the
    // locator list 9 + 4093 * 8, and each sum is 32753. The locator case passes no array at all,
    // so the count has to be checked before a locator is read.
    struct Case {
        const char *mName;
        std::function<int32_t(ulnFnContext *, ulnPtContext *)> mWrite;
        const char *mState;
    } sCases[] = {
        {"Transaction 2", [](auto f, auto p) { return ulnWriteTransactionREQ(f, p, 2); }, "HY012"},
        {"property 17", [](auto f, auto p) { return ulnWritePropertySetV2REQ(f, p, 17, nullptr); }, "HY092"},
        {"property 40", [](auto f, auto p) { return ulnWritePropertySetV2REQ(f, p, 40, nullptr); }, "HY092"},
        {"isolation 3",
         [](auto f, auto p) { return ulnWritePropertySetV2REQ(f, p, ULN_PROPERTY_ISOLATION_LEVEL, reinterpret_cast<void *>(uintptr_t{3})); },
         "HY024"},
        {"text beyond a block",
         [](auto f, auto p) { return ulnWritePropertySetV2REQ(f, p, ULN_PROPERTY_APP_INFO, std::string(32742, 'a').c_str()); }, "HY090"},
        {"savepoint name beyond a block",
         [](auto f, auto p) { return ulnWriteSetSavepointREQ(f, p, std::string(32748, 's').c_str(), 32748); }, "HY090"},
        {"4093 locators", [](auto f, auto p) { return ulnWriteLobFreeAllREQ(f, p, 4093, nullptr); }, "HY090"},
    };
    ASSERT_EQ(ulnWritePlanGetREQ(&mStmtFn, mPt, 1), 0);  // something written before stays
    uint16_t sBefore = cursor();
    for (const Case &sCase : sCases) {
        SCOPED_TRACE(sCase.mName);
        // Without this the record of the case before would still be first, and diag would report
        // its state.
        ulnClearDiagnosticInfoFromObject(&mHandles.mStmt->mObj);
        // A new context for each case, so that an SQL_ERROR left by an earlier case cannot satisfy
        // the check on mSqlReturn.
        ulnFnContext sFn;
        ulnInitFnContext(&sFn, ULN_FID_EXECUTE, mHandles.mStmt, ULN_OBJ_TYPE_STMT);
        EXPECT_EQ(sCase.mWrite(&sFn, mPt), -1);
        EXPECT_EQ(cursor(), sBefore);
        EXPECT_EQ(diag(&mHandles.mStmt->mObj), sCase.mState);
        EXPECT_EQ(sFn.mSqlReturn, SQL_ERROR);
        // The 1 belongs to the PlanGet request written before the loop; a refused request must not
        // add to it.
        EXPECT_EQ(mPt->mNeedReadProtocol, 1);
    }
    ASSERT_EQ(ulnFlushProtocol(&mStmtFn, mPt), 0);
    // The server sees the PlanGet request alone, with no stray bytes from the seven refusals.
    EXPECT_EQ(readRequest(), Bytes().u8(14).u32(1).mBytes);
    ulnInitializeProtocolContext(&mStmtFn, mPt);
}

// A prepare may be longer than a block. Its fixed part is 10 bytes, so the request has 100010;
// three blocks take 3 * 32752 = 98256 of them, and the last 1754 wait for the flush.
TEST_F(WritersTest, LongPrepareSpansBlocksAndItsLastBlockLeavesAtTheFlush)
{
    std::string sText(100000, 'q');
    for (size_t i = 0; i < sText.size(); i++) {
        // The pattern repeats every 26 bytes, and 32752 is not a multiple of 26, so a lost,
        // doubled or swapped block changes the joined text.
        sText[i] = (char)('a' + i % 26);
    }
    ASSERT_EQ(ulnWritePrepareREQ(&mStmtFn, mPt, sText.data(), (int32_t)sText.size(), 0), 0);
    EXPECT_EQ(mLink.mSendCount, 3u);  // three full blocks gone, the rest waits
    Packet sPacket;
    std::vector<uint8_t> sAll;
    for (int i = 0; i < 3; i++) {
        ASSERT_TRUE(serverRecv(&mLink, &sPacket, 1000));
        // Blocks sent while the writer is still running must not carry the last-block flag, or the
        // receiver would take the request as complete too early.
        EXPECT_EQ(sPacket.mHeader.mSerialNo & CMP_HEADER_SERIAL_LAST, 0u);
        sAll.insert(sAll.end(), sPacket.mPayload.begin(), sPacket.mPayload.end());
    }
    // A short wait that must end empty: the fourth block may not leave before the flush.
    EXPECT_FALSE(serverRecv(&mLink, &sPacket, 50));
    ASSERT_EQ(ulnFlushProtocol(&mStmtFn, mPt), 0);
    std::vector<uint8_t> sRest = readRequest();
    sAll.insert(sAll.end(), sRest.begin(), sRest.end());
    // The mode argument 0 is written as 2, whereas the golden Prepare case passes 3 and gets 3.
    EXPECT_EQ(sAll, Bytes().u8(12).u32(STMT_ID).u8(2).u32(100000).text(sText).mBytes);
    ulnInitializeProtocolContext(&mStmtFn, mPt);
}

// Unlike a prepare, this list may not spread over blocks. A record takes 20 bytes after a 7-byte
// head, so 1637 records are the most that fit: 7 + 32740 = 32747 of the 32752 bytes available.
TEST_F(WritersTest, ParamInfoSetListFillsOneBlockAtMost)
{
    // One record more than fits, so that the later refusal of 1638 comes from the block limit and
    // not from a lack of records.
    std::vector<ulnParamInfoWire> sInfo(1638, ulnParamInfoWire{.mDataType = 4, .mLanguage = 1, .mArguments = 0,
                                                               .mPrecision = 10, .mScale = 0, .mInOutType = 1, .mAppType = 0});
    // Makes the second record differ from the first, so that writing one record twice would be
    // noticed.
    sInfo[1].mInOutType = 2;
    mHandles.mStmt->mParamInfo = sInfo.data();
    mHandles.mStmt->mParamInfoCount = 1638;

    ASSERT_EQ(ulnWriteColumnInfoGetREQ(&mStmtFn, mPt, 0), 0);  // the earlier request goes first
    ASSERT_EQ(ulnWriteParamInfoSetListREQ(&mStmtFn, mPt, 1637), 0);
    // The position counts from the start of a new block. The 9 bytes of the column request and the
    // 32747 of the list make 32756, too many for one block, so the first request had to leave
    // before the list was written.
    EXPECT_EQ(cursor(), CMB_BLOCK_DEFAULT_SIZE - 5);  // 16 + 7 + 1637 * 20
    ASSERT_EQ(ulnFlushProtocol(&mStmtFn, mPt), 0);
    uint32_t sPackets = 0;
    std::vector<uint8_t> sBytes = readRequest(&sPackets);
    // One packet for the column request and one for the full list.
    EXPECT_EQ(sPackets, 2u);
    Bytes sHead = Bytes().u8(16).u32(STMT_ID).u16(RESULT_SET).u16(0).u8(25).u32(STMT_ID).u16(1637);
    // Parameter numbers on the wire start at 1, although the records are indexed from 0.
    sHead.u16(1).u32(4).u32(1).u8(0).u32(10).u32(0).u8(1);
    sHead.u16(2).u32(4).u32(1).u8(0).u32(10).u32(0).u8(2);
    ASSERT_GT(sBytes.size(), sHead.mBytes.size());
    // The first two records are compared byte by byte; the total size below vouches for the number
    // of the others.
    EXPECT_EQ(std::vector<uint8_t>(sBytes.begin(), sBytes.begin() + sHead.mBytes.size()), sHead.mBytes);
    EXPECT_EQ(sBytes.size(), 9u + 7u + 1637u * 20u);

    ulnInitializeProtocolContext(&mStmtFn, mPt);
    // 7 + 1638 * 20 = 32767 bytes exceed the 32752 of an empty block, so sending the earlier data
    // first would not help either.
    EXPECT_EQ(ulnWriteParamInfoSetListREQ(&mStmtFn, mPt, 1638), -1);
    EXPECT_EQ(cursor(), CMI_BLOCK_HEADER_SIZE);
    // Four records would easily fit a block. With only three described, the writer must refuse on
    // the count, or it would read past them.
    mHandles.mStmt->mParamInfoCount = 3;
    EXPECT_EQ(ulnWriteParamInfoSetListREQ(&mStmtFn, mPt, 4), -1);  // beyond the records
    EXPECT_EQ(mPt->mNeedReadProtocol, 0);
}

// When the request cannot be sent, the application still looks at its status array and its
// processed counter. Both must say that no row was handled instead of keeping old values.
TEST_F(WritersTest, FailedParamDataListMarksEveryRowUnprocessed)
{
    uint16_t sStatus[3] = {0, 0, 0};
    // Starts above zero so that the 0 checked below must have been written.
    uint32_t sProcessed = 2;
    ulnStmtSetAttrParamStatusPtr(mHandles.mStmt, sStatus);
    ulnStmtSetAttrParamsetSize(mHandles.mStmt, 3);
    ulnStmtSetAttrParamsProcessedPtr(mHandles.mStmt, &sProcessed);
    // Makes the writer fail with 08S01 while the data is still in the block, so the request can be
    // dropped whole and the cursor returns to the header.
    mHandles.mDbc->mIsConnected = 0;
    EXPECT_EQ(ulnWriteParamDataInListREQ(&mStmtFn, mPt, 1, 3, 1), -1);
    EXPECT_EQ(sProcessed, 0u);
    for (uint16_t sValue : sStatus) {
        EXPECT_EQ(sValue, 7);
    }
    EXPECT_EQ(diag(&mHandles.mStmt->mObj), "08S01");
    EXPECT_EQ(cursor(), CMI_BLOCK_HEADER_SIZE);
}

// The request has 70010 bytes, so two full blocks (65504 bytes) have left when it fails. The
// server then holds half a request that nothing can complete, and a later request would be read as
// its continuation. The link is therefore marked disconnected, and the rest is dropped unsent.
TEST_F(WritersTest, RequestCutOffAfterItsFirstBlocksLeftMarksTheLinkBroken)
{
    std::string sText(70000, 'z');
    mHandles.mDbc->mIsConnected = 0;  // counting fails once the text is written
    EXPECT_EQ(ulnWritePrepareREQ(&mStmtFn, mPt, sText.data(), (int32_t)sText.size(), 0), -1);
    EXPECT_EQ(mPt->mCmiPtContext.mIsDisconnect, 1);
    EXPECT_EQ(cursor(), CMI_BLOCK_HEADER_SIZE);
    EXPECT_EQ(mPt->mNeedFlush, 0);
    EXPECT_EQ(diag(&mHandles.mStmt->mObj), "08S01");
}

TEST_F(WritersTest, LobRequestsWithoutAConnectionAreInvalidHandles)
{
    // A LOB request on a descriptor finds its connection through the parent object. With no parent
    // there is also no connection to hold a diagnostic, so the result is SQL_INVALID_HANDLE
    // instead of SQL_ERROR.
    mHandles.mDesc->mParentObject = nullptr;
    ulnFnContext sFn;
    ulnInitFnContext(&sFn, ULN_FID_FREELOB, mHandles.mDesc, ULN_OBJ_TYPE_DESC);
    EXPECT_EQ(ulnWriteLobFreeREQ(&sFn, mPt, 1), -1);
    EXPECT_EQ(sFn.mSqlReturn, SQL_INVALID_HANDLE);
    mHandles.mDesc->mParentObject = &mHandles.mDbc->mObj;
}

TEST_F(WritersTest, SharedMemoryLinksRefuseWhatTheyCannotCarry)
{
    // Changes only what the handle says about its link; the real link stays as it was, and the
    // value is put back at the end.
    mHandles.mDbc->mCmiLinkImpl = CMN_LINK_IMPL_IPCDA;
    EXPECT_EQ(ulnWriteLobGetSizeREQ(&mStmtFn, mPt, 1), -1);
    std::string sMessage;
    EXPECT_EQ(diag(&mHandles.mStmt->mObj, 1, &sMessage), "HYC00");
    EXPECT_EQ(sMessage, "Unsupported function for IPCDA.");
    EXPECT_EQ(cursor(), CMI_BLOCK_HEADER_SIZE);
    mHandles.mDbc->mCmiLinkImpl = CMN_LINK_IMPL_TCP;
}

// ulnSendConnectAttr does a whole exchange: it writes the property, flushes and reads the reply.
// On an unconnected handle it succeeds without any traffic.
TEST_F(WritersTest, SendConnectAttrExchangesOnePropertyOnlyWhenConnected)
{
    // The reply is queued before the call, because the call waits for it and the test plays both
    // sides in one thread.
    reply(Bytes().u8(CMP_OP_DB_PropertySetResult));
    EXPECT_EQ(ulnSendConnectAttr(&mFn, ULN_PROPERTY_QUERY_TIMEOUT, reinterpret_cast<void *>(uintptr_t{30})), 0);
    EXPECT_EQ(readRequest(), Bytes().u8(81).u16(13).u32(4).u32(30).mBytes);
    // Zero again shows that the call has read its own reply and left nothing for the next one.
    EXPECT_EQ(mPt->mNeedReadProtocol, 0);

    reply(errorResult(CMP_OP_DB_PropertySetV2, 0, 0x410D2000u, "no"));
    EXPECT_EQ(ulnSendConnectAttr(&mFn, ULN_PROPERTY_QUERY_TIMEOUT, reinterpret_cast<void *>(uintptr_t{30})), -1);
    (void)readRequest();

    mHandles.mDbc->mIsConnected = 0;
    EXPECT_EQ(ulnSendConnectAttr(&mFn, ULN_PROPERTY_QUERY_TIMEOUT, reinterpret_cast<void *>(uintptr_t{30})), 0);
    EXPECT_TRUE(readRequest().empty());
}

// Gathers the delivered messages in order; the callback reaches it through mUserData.
struct Delivered {
    std::vector<std::string> mMessages;
};

// Copies the text by its length, so neither a terminator nor the life of the buffer matters
// afterwards.
void collect(uint8_t *aMessage, uint32_t aLength, void *aUserData)
{
    static_cast<Delivered *>(aUserData)->mMessages.emplace_back(reinterpret_cast<char *>(aMessage), aLength);
}

// A server message may arrive in front of any reply. The callback belongs to the connection, so a
// call made through a statement has to find it there.
TEST_F(WritersTest, ServerMessagesReachTheConnectionsCallbackAlsoThroughAStatement)
{
    Delivered sDelivered;
    // The connection keeps a pointer to this record, so it has to live for as long as it is
    // registered.
    ulnMessageCallbackStruct sRecord = {.mFunction = collect, .mUserData = &sDelivered};
    ASSERT_EQ(ulnRegisterMessageCallback(mHandles.mDbc, &sRecord), 0);
    std::string sText(100, 'm');
    sText[0] = 'A';

    for (ulnFnContext *sFn : {&mFn, &mStmtFn}) {
        ulnInitializeProtocolContext(sFn, mPt);
        ASSERT_EQ(ulnWritePropertyGetREQ(sFn, mPt, ULN_PROPERTY_PROTOCOL_VERSION), 0);
        // Three operations for one counted reply: a message of 100 bytes, an empty message, and
        // the result that ends the reading. The messages must not count as replies.
        reply(Bytes().u8(0).u32(100).text(sText).u8(0).u32(0).u8(CMP_OP_DB_PropertySetResult));
        // The PropertySetResult above stands in for the reply; it reads nothing.
        ASSERT_EQ(ulnFlushAndReadProtocol(sFn, mPt, 1000000), 0);
        (void)readRequest();
    }
    ASSERT_EQ(sDelivered.mMessages.size(), 2u);  // the empty messages reached nobody
    EXPECT_EQ(sDelivered.mMessages[0], sText);
    EXPECT_EQ(sDelivered.mMessages[1], sText);

    // A record without a function removes the registration, even though it carries user data.
    ulnMessageCallbackStruct sNone = {.mFunction = nullptr, .mUserData = &sDelivered};
    ulnRegisterMessageCallback(mHandles.mDbc, &sNone);
    EXPECT_EQ(mHandles.mDbc->mMessageCallback, nullptr);
}

}  // namespace

namespace {

// An old server may not know a property. The attribute is then reset and noted in mConnAttrOff,
// but only where the client can do without it; for others the connection reports an error that
// names the property.
TEST_F(WritersTest, PropertyUnknownToTheServerSwitchesItsAttributeOff)
{
    ulnDbc *sDbc = mHandles.mDbc;
    ulnConnAttrArrInit(&sDbc->mConnAttrOff);
    sDbc->mTxnIsolation = 8;
    // The 8 in the error is the number of the refused property, which tells the callback which
    // attribute to switch off. It merely happens to equal the isolation value used here.
    reply(errorResult(CMP_OP_DB_PropertySetV2, 8, 0x420DB000u, "unknown property"));
    (void)ulnSendConnectAttr(&mFn, ULN_PROPERTY_ISOLATION_LEVEL, reinterpret_cast<void *>(uintptr_t{8}));
    (void)readRequest();
    EXPECT_EQ(sDbc->mTxnIsolation, 0u);
    // 0 is the answer for an id that is in the list.
    EXPECT_EQ(ulnConnAttrArrHasId(&sDbc->mConnAttrOff, ULN_CONN_ATTR_TXN_ISOLATION), 0);

    struct Case {
        uint32_t mProperty;
        const char *mMessage;
    } sRefused[] = {
        {34, "Incompatible property : [GLOBAL_TRANSACTION_LEVEL]. Upgrade server."},
        {38, "Incompatible property : [SHARD_CLIENT_CONNECTION_REPORT]. Upgrade server."},
        {5, "Incompatible property : [UNKNOWN]. Upgrade server."},
    };
    for (const Case &sCase : sRefused) {
        ulnClearDiagnosticInfoFromObject(&sDbc->mObj);
        ulnFnContext sFn;
        ulnInitFnContext(&sFn, ULN_FID_SETCONNECTATTR, sDbc, ULN_OBJ_TYPE_DBC);
        EXPECT_EQ(ulnSetConnectAttrOff(&sFn, sDbc, sCase.mProperty), -1);
        std::string sMessage;
        EXPECT_EQ(diag(&sDbc->mObj, 1, &sMessage), "HY000");
        EXPECT_EQ(sMessage, sCase.mMessage);
    }
    ulnFnContext sFn;
    ulnInitFnContext(&sFn, ULN_FID_SETCONNECTATTR, sDbc, ULN_OBJ_TYPE_DBC);
    // Property 39, the message callback, is one the client can do without, so it is switched off
    // with no error.
    EXPECT_EQ(ulnSetConnectAttrOff(&sFn, sDbc, 39), 0);
    EXPECT_EQ(ulnConnAttrArrHasId(&sDbc->mConnAttrOff, ULN_CONN_ATTR_MESSAGE_CALLBACK), 0);
    ulnConnAttrArrFinal(&sDbc->mConnAttrOff);
}

}  // namespace
