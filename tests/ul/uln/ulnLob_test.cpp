// The LOB object: initialisation from each server type, the state a locator moves it to
// and a locator refused outside the initialised state, opening, the operation table, and
// reads served from values the driver holds: the current row's LOB columns and the
// statement's LOB cache, with ranges past a held value refused.
#include "ul/uln/ulnLob.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ul/uln/ulnCache.h"
#include "ul/uln/ulnDesc.h"
#include "ul/uln/ulnLobBuffer.h"
#include "ul/uln/ulnLobCache.h"
#include "ul/uln/ulnCallback.h"
#include "uln_test_conv.h"
#include "uln_test_link.h"

namespace {

using zeph::test::be;

TEST(ulnLob, InitializeTakesTheLobTypeFromTheServerType)
{
    // mRc is the expected return code and mType the expected LOB type, 1 for the BLOB types and 2
    // for the CLOB types. In the rows with -1, mType is not looked at, because the loop moves on
    // after the untouched check.
    struct Case {
        uint32_t mMTYPE;
        int32_t  mRc;
        uint32_t mType;
    } const kCases[] = {
        {ULN_MTYPE_BLOB, 0, 1},         {ULN_MTYPE_BLOB_LOCATOR, 0, 1}, {ULN_MTYPE_CLOB, 0, 2},
        {ULN_MTYPE_CLOB_LOCATOR, 0, 2}, {ULN_MTYPE_VARCHAR, -1, 0},     {ULN_MTYPE_BINARY, -1, 0},
        {0, -1, 0},                     {25, -1, 0},
    };
    for (const Case &sCase : kCases) {
        SCOPED_TRACE(sCase.mMTYPE);
        ulnLob sLob;
        // The 0xA5 fill gives every field a nonzero value beforehand. A field that a successful
        // initialise forgets then fails its comparison with 0 or nullptr, and a write made by a
        // refused initialise shows up in the memcmp with the copy.
        std::memset(&sLob, 0xA5, sizeof(sLob));
        ulnLob sBefore = sLob;
        ASSERT_EQ(ulnLobInitialize(&sLob, sCase.mMTYPE), sCase.mRc);
        if (sCase.mRc != 0) {
            EXPECT_EQ(std::memcmp(&sLob, &sBefore, sizeof(sLob)), 0);  // untouched
            continue;
        }
        EXPECT_EQ(sLob.mType, sCase.mType);
        EXPECT_EQ(ulnLobGetState(&sLob), ULN_LOB_STATE_INITIALIZED);
        EXPECT_EQ(sLob.mLocatorID, 0u);
        EXPECT_EQ(sLob.mSize, 0u);
        EXPECT_EQ(sLob.mSizeRetrieved, 0u);
        EXPECT_EQ(sLob.mSizeExpected, 0u);
        EXPECT_EQ(sLob.mData, nullptr);
        EXPECT_EQ(sLob.mBuffer, nullptr);
    }
}

TEST(ulnLob, OnlyAnInitializedLobTakesALocator)
{
    zeph::test::ConvFixture sFixture;
    ulnLob                  sLob;
    ASSERT_EQ(ulnLobInitialize(&sLob, ULN_MTYPE_CLOB), 0);
    EXPECT_EQ(ulnLobSetLocator(&sFixture.mFnContext, &sLob, 0x1122334455667788ull), 0);
    EXPECT_EQ(sLob.mLocatorID, 0x1122334455667788ull);
    EXPECT_EQ(ulnLobGetState(&sLob), ULN_LOB_STATE_LOCATOR_SET);
    EXPECT_TRUE(sFixture.diags().empty());

    // The state is forced by hand, so the refusal in the opened state is checked without going
    // through ulnLobOpen. The locator set above must survive both refusals, and so must the state.
    for (uint32_t sState : {ULN_LOB_STATE_LOCATOR_SET, ULN_LOB_STATE_OPENED}) {
        sLob.mState = sState;
        // Without this the second pass would also count the first pass's record, and the size
        // check of 1 would fail.
        sFixture.clearDiags();
        EXPECT_EQ(ulnLobSetLocator(&sFixture.mFnContext, &sLob, 5), -1);
        EXPECT_EQ(sLob.mLocatorID, 0x1122334455667788ull);
        EXPECT_EQ(ulnLobGetState(&sLob), sState);
        auto sDiags = sFixture.diags();
        ASSERT_EQ(sDiags.size(), 1u);
        EXPECT_EQ(sDiags[0].mState, "HY013");
        EXPECT_NE(sDiags[0].mMessage.find("should not be called in this state"), std::string::npos);
        EXPECT_NE(sDiags[0].mMessage.find("ulnLobSetLocator"), std::string::npos);
    }
}

TEST(ulnLob, OpenNeedsALocatorAndTheTableNamesEveryOperation)
{
    zeph::test::ConvFixture sFixture;
    ulnLob                  sLob;
    ASSERT_EQ(ulnLobInitialize(&sLob, ULN_MTYPE_BLOB), 0);
    EXPECT_EQ(sLob.mOp, &gUlnLobOp);
    // The LOB is initialised but has no locator, so opening is refused. The protocol context is
    // null in this test, which works because neither the refusal nor the successful opens below
    // exchange anything with a server.
    EXPECT_EQ(sLob.mOp->mOpen(&sFixture.mFnContext, nullptr, &sLob), -1);
    auto sDiags = sFixture.diags();
    ASSERT_EQ(sDiags.size(), 1u);
    EXPECT_EQ(sDiags[0].mState, "HY013");
    EXPECT_NE(sDiags[0].mMessage.find("ulnLobOpen"), std::string::npos);
    // A refused open must leave the state as it was, otherwise the mSetLocator call that follows
    // would be refused too.
    EXPECT_EQ(sLob.mState, ULN_LOB_STATE_INITIALIZED);
    ASSERT_EQ(sLob.mOp->mSetLocator(&sFixture.mFnContext, &sLob, 3), 0);
    for (int i = 0; i < 2; i++) {  // opening an opened LOB keeps it open
        EXPECT_EQ(sLob.mOp->mOpen(&sFixture.mFnContext, nullptr, &sLob), 0);
        EXPECT_EQ(sLob.mOp->mGetState(&sLob), ULN_LOB_STATE_OPENED);
    }
    // The remaining entries are compared as pointers because calling them needs a server link.
    // mOpen, mSetLocator and mGetState were exercised through the table above.
    EXPECT_EQ(gUlnLobOp.mGetData, ulnLobGetData);
    EXPECT_EQ(gUlnLobOp.mClose, ulnLobClose);
    EXPECT_EQ(gUlnLobOp.mOverWrite, ulnLobOverWrite);
    EXPECT_EQ(gUlnLobOp.mAppend, ulnLobAppend);
    EXPECT_EQ(gUlnLobOp.mUpdate, ulnLobUpdate);
    EXPECT_EQ(gUlnLobOp.mTrim, ulnLobTrim);
}


// A LOB object as an API call makes it from a locator alone, read into a BINARY buffer.
struct LocatorRead {
    zeph::test::ConvFixture mFx;
    ulnLob                  mLob;
    ulnLobBuffer            mBuffer;
    uint8_t                 mMemory[16];

    // EXPECT is used because the fatal ASSERT macros return from the function, which a constructor
    // does not allow.
    LocatorRead() { EXPECT_EQ(ulnLobInitialize(&mLob, ULN_MTYPE_BLOB), 0); }
    // Points the same object at another locator. It is initialised again first, since
    // ulnLobSetLocator refuses a LOB that already has a locator; this also resets the data pointer
    // and sizes left from earlier use.
    void locator(uint64_t aLocator)
    {
        (void)ulnLobInitialize(&mLob, ULN_MTYPE_BLOB);
        EXPECT_EQ(ulnLobSetLocator(&mFx.mFnContext, &mLob, aLocator), 0);
    }
    // The bytes read, or the first diagnostic's SQLSTATE and message after a failure.
    std::string read(uint32_t aOffset, uint32_t aSize)
    {
        // Clearing the memory and setting up the buffer anew keeps bytes from an earlier read from
        // passing as the result of this one.
        memset(mMemory, 0, sizeof(mMemory));
        EXPECT_EQ(ulnLobBufferInitialize(&mBuffer, nullptr, 1, ULN_CTYPE_BINARY, mMemory, sizeof(mMemory)), 0);
        mFx.clearDiags();
        // The protocol context is null, so a value can be returned here only if the driver already
        // holds it. With no connection in the fixture, a read that turns to the server ends in
        // SQLSTATE 08003.
        if (ulnLobGetData(&mFx.mFnContext, nullptr, &mLob, &mBuffer, aOffset, aSize) != 0) {
            auto sDiags = mFx.diags();
            // The failure text is the SQLSTATE, a space and the message, so callers compare both
            // in one string.
            return sDiags.empty() ? "failed" : sDiags[0].mState + " " + sDiags[0].mMessage;
        }
        EXPECT_TRUE(mFx.diags().empty());
        // The length comes from mSizeRetrieved, so a wrong count shows up as a string that is too
        // short or too long.
        return std::string(reinterpret_cast<char *>(mMemory), mLob.mSizeRetrieved);
    }
};

TEST(ulnLob, ReadsAreServedFromTheStatementsLobCache)
{
    LocatorRead sRead;
    ulnStmt    *sStmt = sRead.mFx.mHandles.mStmt;
    ASSERT_EQ(ulnLobCacheCreate(&sStmt->mLobCache), 0);
    uint8_t sValue[] = "abcdef";
    // The size is 6, leaving out the terminating zero of the array, so the last valid range ends
    // at 6.
    ASSERT_EQ(ulnLobCacheAdd(sStmt->mLobCache, 41, sValue, 6), 0);
    // This locator is known to the cache with a size of 100 but has no bytes, which is a different
    // case from locator 43 below, which was not added at all.
    ASSERT_EQ(ulnLobCacheAdd(sStmt->mLobCache, 42, nullptr, 100), 0);  // not inline

    sRead.locator(41);
    EXPECT_EQ(sRead.read(2, 3), "cde");
    EXPECT_EQ(sRead.read(3, 3), "def") << "a read that ends at the value's end is served";
    // 4 + 3 = 7 is past the 6 bytes held. The read is refused whole and not shortened to the 2
    // bytes that remain.
    EXPECT_EQ(sRead.read(4, 3), "HY000 Invalid lob range");
    // In 32 bits 0xFFFFFFFF + 2 wraps to 1, which would look like a range inside the 6 bytes.
    EXPECT_EQ(sRead.read(0xFFFFFFFFu, 2), "HY000 Invalid lob range") << "the end is computed without wrapping";
    // The buffer is attached to the LOB only for the length of a read, and the failed read just
    // above must detach it as well.
    EXPECT_EQ(sRead.mLob.mBuffer, nullptr);
    // Values the driver does not hold go to the server (the fixture has no connection).
    sRead.locator(42);
    EXPECT_EQ(sRead.read(0, 3), "08003 Connection does not exist.");
    sRead.locator(43);
    EXPECT_EQ(sRead.read(0, 3), "08003 Connection does not exist.");
    ulnLobCacheDestroy(&sStmt->mLobCache);
}

TEST(ulnLob, ReadsAreServedFromTheCurrentRowsLobColumns)
{
    LocatorRead sRead;
    ulnStmt    *sStmt = sRead.mFx.mHandles.mStmt;
    ulnCache   *sCache = nullptr;
    ASSERT_EQ(ulnCacheCreate(&sCache), 0);
    // The cache and the statement are linked in both directions by hand, since no result set was
    // fetched to do it.
    sCache->mStmt = sStmt;
    sStmt->mCache = sCache;
    ulnDescRec *sRec = nullptr;
    ASSERT_EQ(ulnDescRecCreate(sStmt->mAttrIrd, &sRec), 0);
    ulnDescRecInitialize(sStmt->mAttrIrd, sRec, 1);
    ASSERT_EQ(ulnDescAddDescRec(sStmt->mAttrIrd, sRec), 0);
    sRec->mMeta.mMType = ULN_MTYPE_BLOB;
    // The row as the server sends it: 77 in 8 bytes, the locator asked for below, then 5 in 8
    // bytes, the length of the value, then one byte of 1, then the 5 bytes themselves.
    std::string sRow = be(77, 8) + be(5, 8) + std::string(1, '\1') + "hello";
    ASSERT_EQ(ulnCacheAddNewRP(sCache, reinterpret_cast<uint8_t *>(sRow.data()), (uint32_t)sRow.size()), 0);
    sCache->mHasLobColumn = 1;
    // Copying row 0 decodes its columns and makes it the current row. The lookups below depend on
    // this, as they search the decoded columns for the locator.
    ASSERT_EQ(ulnCacheRowCopyToUserBuffer(&sRead.mFx.mFnContext, nullptr, ulnCacheGetRow(sCache, 0), sCache, sStmt, 1),
              0);

    sRead.locator(77);
    EXPECT_EQ(sRead.read(1, 3), "ell");
    // 3 + 3 = 6 is past the 5 bytes of "hello".
    EXPECT_EQ(sRead.read(3, 3), "HY000 Invalid lob range");
    // A LOB column of the current row without its decoded value.
    ulnColumn *sColumn = ulnCacheGetColumn(sCache, 1);
    // The pointer is kept so that it can be put back after the check, before the cache that owns
    // the column is destroyed.
    uint8_t   *sDecoded = sColumn->mBuffer;
    sColumn->mBuffer = nullptr;
    // The locator matches a column of the row, so a missing value is reported as a sequence error
    // and the read does not fall through to the server, which would give 08003.
    EXPECT_EQ(sRead.read(1, 3), "HY010 Function sequence error.");
    sColumn->mBuffer = sDecoded;
    // Another locator is neither in the row nor in a LOB cache.
    sRead.locator(78);
    EXPECT_EQ(sRead.read(0, 1), "08003 Connection does not exist.");

    // The statement must let go of the cache before it is destroyed, or the fixture's teardown
    // would find a dangling pointer.
    sStmt->mCache = nullptr;
    ulnCacheDestroy(sCache);
}

TEST(ulnLob, TheObjectsOwnInlineBytesAnswerWithinTheirLength)
{
    LocatorRead sRead;
    sRead.locator(5);
    uint8_t sValue[] = "0123456789";
    // These fields are set after locator(), because its initialise sets mData to null and mSize to
    // 0.
    sRead.mLob.mData = sValue;
    sRead.mLob.mSize = 10;
    // 7 + 3 = 10 equals mSize, so this is the last 3-byte range that is accepted; offset 8 below
    // would end at 11.
    EXPECT_EQ(sRead.read(7, 3), "789");
    EXPECT_EQ(sRead.mLob.mSizeExpected, 3u);
    EXPECT_EQ(sRead.read(8, 3), "HY000 Invalid lob range");
    EXPECT_EQ(sRead.read(8, 0), "") << "a read of nothing asks nothing";
}

class ulnLobServer : public zeph::test::LinkedDbcTest {};

TEST_F(ulnLobServer, AValueNotHeldIsReadWithLobGetAndItsPiecesLandInOrder)
{
    // The reply is dispatched by operation id, so the handler for LobGetResult has to be
    // registered before the read.
    useCallbacks({{CMP_OP_DB_LobGetResult, ulnCallbackLobGetResult}});
    ulnLob sLob;
    ASSERT_EQ(ulnLobInitialize(&sLob, ULN_MTYPE_BLOB), 0);
    ASSERT_EQ(ulnLobSetLocator(&mFn, &sLob, 0x0A0B0C0D0E0F1011ull), 0);
    uint8_t      sMemory[8] = {};
    ulnLobBuffer sBuffer;
    ASSERT_EQ(ulnLobBufferInitialize(&sBuffer, nullptr, 1, ULN_CTYPE_BINARY, sMemory, sizeof(sMemory)), 0);

    using zeph::test::Bytes;
    // The reply is queued before the call, because ulnLobGetData waits for it. Piece offsets count
    // from the start of the LOB: with a read starting at 100, the piece at 100 lands at memory 0
    // and the one at 103 at memory 3.
    reply(Bytes()
              .u8(CMP_OP_DB_LobGetResult).u64(0x0A0B0C0D0E0F1011ull).u32(100).u32(3).text("abc")
              .u8(CMP_OP_DB_LobGetResult).u64(0x0A0B0C0D0E0F1011ull).u32(103).u32(3).text("def"));
    ASSERT_EQ(ulnLobGetData(&mFn, mPt, &sLob, &sBuffer, 100, 6), 0) << diag(&mHandles.mDbc->mObj);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(sMemory), 6), "abcdef");
    EXPECT_EQ(sLob.mSizeRetrieved, 6u);
    // The argument that the read lends to its callback must not stay in the function context after
    // the call.
    EXPECT_EQ(mFn.mArgs, nullptr);
    // The whole range goes out as one request of 6 bytes, however many pieces the server answers
    // with.
    EXPECT_EQ(readRequest(), Bytes().u8(CMP_OP_DB_LobGet).u64(0x0A0B0C0D0E0F1011ull).u32(100).u32(6).mBytes);

    // A piece that claims more bytes than its message holds is not read past the data.
    reply(Bytes().u8(CMP_OP_DB_LobGetResult).u64(1).u32(0).u32(5000).text("xy"));
    EXPECT_EQ(ulnLobGetData(&mFn, mPt, &sLob, &sBuffer, 0, 2), -1);
    (void)readRequest();
}

// A LobGet answered with anything but the pieces of the range asked for, in order, is a
// protocol error with its own message; nothing of the refused piece reaches the memory.
TEST_F(ulnLobServer, PiecesOtherThanTheRangeAskedForAreRefused)
{
    useCallbacks({{CMP_OP_DB_LobGetResult, ulnCallbackAwaited}, {CMP_OP_DB_Message, ulnCallbackAwaited}});
    using zeph::test::Bytes;
    const uint64_t kLocator = 0x0A0B0C0D0E0F1011ull;
    // Builds a piece whose stated length matches its data, so a case differs from a good answer
    // only in the locator, the offset or the amount of data.
    auto piece = [&](uint64_t aLocator, uint32_t aOffset, const std::string &aData) {
        return Bytes().u8(CMP_OP_DB_LobGetResult).u64(aLocator).u32(aOffset).u32(aData.size()).text(aData);
    };
    struct Case {
        const char *mName;
        Bytes       mReply;
        const char *mMessage;
    };
    // Each read asks for 10 bytes at offset 100. A good first piece followed by nothing is "less
    // than asked for", while a wrong locator, a wrong offset, an empty piece or 11 bytes is "other
    // than the one asked for". The last reply stops before its length field.
    const Case sCases[] = {
        {"3 bytes of 10", piece(kLocator, 100, "abc"), "The server sent less of the LOB than asked for."},
        {"an empty piece", piece(kLocator, 100, ""), "The server sent a LOB piece other than the one asked for."},
        {"no piece at all", Bytes().u8(CMP_OP_DB_Message).u32(0), "The server sent less of the LOB than asked for."},
        {"another LOB", piece(kLocator + 1, 100, "abcdefghij"),
         "The server sent a LOB piece other than the one asked for."},
        {"another offset", piece(kLocator, 101, "abcdefghij"),
         "The server sent a LOB piece other than the one asked for."},
        {"more than asked", piece(kLocator, 100, "abcdefghijk"),
         "The server sent a LOB piece other than the one asked for."},
        {"a piece cut short", Bytes().u8(CMP_OP_DB_LobGetResult).u64(kLocator).u32(100),
         "The server's LOB piece is cut short."},
    };
    for (const Case &sCase : sCases) {
        SCOPED_TRACE(sCase.mName);
        // The previous case left the connection marked as down, as checked below, so it is raised
        // again and the function context is started afresh.
        mHandles.mDbc->mIsConnected = 1;
        ulnInitFnContext(&mFn, ULN_FID_SETCONNECTATTR, mHandles.mDbc, ULN_OBJ_TYPE_DBC);
        ulnLob sLob;
        ASSERT_EQ(ulnLobInitialize(&sLob, ULN_MTYPE_BLOB), 0);
        ASSERT_EQ(ulnLobSetLocator(&mFn, &sLob, kLocator), 0);
        uint8_t      sMemory[16] = {};
        ulnLobBuffer sBuffer;
        ASSERT_EQ(ulnLobBufferInitialize(&sBuffer, nullptr, 1, ULN_CTYPE_BINARY, sMemory, sizeof(sMemory)), 0);
        reply(sCase.mReply);
        EXPECT_EQ(ulnLobGetData(&mFn, mPt, &sLob, &sBuffer, 100, 10), -1);
        std::string sMessage;
        EXPECT_EQ(diag(&mHandles.mDbc->mObj, 1, &sMessage), "08S01");
        EXPECT_EQ(sMessage, std::string("Communication link failure. ") + sCase.mMessage);
        EXPECT_EQ(mHandles.mDbc->mIsConnected, 0) << "nothing more is read from the link";
        // In the excepted case the 3 bytes are a valid first piece and are stored before the
        // shortage is noticed. In the others no piece is accepted, so the zeroed memory must stay
        // as it was.
        if (std::string(sCase.mName) != "3 bytes of 10") {
            EXPECT_EQ(sMemory[0], 0) << "the refused piece is not used";
        }
        EXPECT_EQ(mFn.mArgsReply, 0);
        (void)readRequest();
        // The next case reads diagnostic record 1 and must find its own error there, not this one.
        ulnClearDiagnosticInfoFromObject(&mHandles.mDbc->mObj);
    }
}

// A data-in operation that fails on every call, which makes a buffer refuse bytes that are
// otherwise in range.
int32_t refuseDataIn(void *, uint32_t, uint32_t, const uint8_t *, ulnFnContext *) { return -1; }

TEST_F(ulnLobServer, HeldBytesTheBufferRefusesFailTheReadWithoutAskingTheServer)
{
    ulnLob sLob;
    ASSERT_EQ(ulnLobInitialize(&sLob, ULN_MTYPE_BLOB), 0);
    ASSERT_EQ(ulnLobSetLocator(&mFn, &sLob, 9), 0);
    uint8_t sValue[] = "0123456789";
    sLob.mData = sValue;
    sLob.mSize = 10;
    uint8_t      sMemory[8] = {};
    ulnLobBuffer sBuffer;
    ASSERT_EQ(ulnLobBufferInitialize(&sBuffer, nullptr, 1, ULN_CTYPE_BINARY, sMemory, sizeof(sMemory)), 0);
    // The operation table is copied before it is changed, so other buffers that use the original
    // keep their working mDataIn. The copy must live as long as sBuffer uses it.
    ulnLobBufferOp sRefusing = *sBuffer.mOp;
    sRefusing.mDataIn = refuseDataIn;
    sBuffer.mOp = &sRefusing;

    // The range 2 to 6 lies inside the 10 held bytes, so the failure can only come from the
    // buffer.
    EXPECT_EQ(ulnLobGetData(&mFn, mPt, &sLob, &sBuffer, 2, 4), -1);
    EXPECT_EQ(diag(&mHandles.mDbc->mObj), "HY013");
    // A cursor still at the header size means the write block holds no operation; a LobGet that
    // was written but not yet flushed would be missed by looking at the sent bytes alone.
    EXPECT_EQ(mPt->mCmiPtContext.mWriteBlock->mCursor, CMI_BLOCK_HEADER_SIZE) << "no LobGet was written";
    EXPECT_TRUE(readRequest().empty()) << "nothing was sent";
    EXPECT_EQ(mFn.mArgs, nullptr);
}

class ulnLobWrite : public zeph::test::LinkedDbcTest {
protected:
    ulnLob       mLob;
    ulnLobBuffer mBuffer;
    uint8_t      mData[500];

    void SetUp() override
    {
        // The base fixture has to run first, since it prepares the function context and link used
        // in the lines that follow.
        zeph::test::LinkedDbcTest::SetUp();
        useCallbacks({{CMP_OP_DB_LobPutBeginResult, ulnCallbackDBLobPutBeginResult},
                      {CMP_OP_DB_LobPutEndResult, ulnCallbackDBLobPutEndResult},
                      {CMP_OP_DB_LobGetSizeResult, ulnCallbackLobGetSizeResult}});
        ASSERT_EQ(ulnLobInitialize(&mLob, ULN_MTYPE_BLOB), 0);
        ASSERT_EQ(ulnLobSetLocator(&mFn, &mLob, 31), 0);
        // The LOB starts each test opened, as append and overwrite require.
        ASSERT_EQ(ulnLobOpen(&mFn, mPt, &mLob), 0);
        memset(mData, 'w', sizeof(mData));
        ASSERT_EQ(ulnLobBufferInitialize(&mBuffer, nullptr, 1, ULN_CTYPE_BINARY, mData, sizeof(mData)), 0);
    }
    // The bytes expected for one write of aSize bytes at aOffset: begin, a single put with the
    // data, end. Locator 31 and the 'w' filling match what SetUp prepares.
    static zeph::test::Bytes writeRequest(uint32_t aOffset, uint32_t aSize)
    {
        zeph::test::Bytes sOps;
        sOps.u8(CMP_OP_DB_LobPutBegin).u64(31).u32(aOffset).u32(aSize);
        sOps.u8(CMP_OP_DB_LobPut).u64(31).u32(aSize).text(std::string(aSize, 'w'));
        sOps.u8(CMP_OP_DB_LobPutEnd).u64(31);
        return sOps;
    }
    // The begin and the end are answered, while the put between them has no reply of its own.
    void replyWriteDone()
    {
        reply(zeph::test::Bytes().u8(CMP_OP_DB_LobPutBeginResult).u8(CMP_OP_DB_LobPutEndResult));
    }
    std::string message()
    {
        std::string sMessage;
        (void)diag(&mHandles.mDbc->mObj, 1, &sMessage);
        return sMessage;
    }
};

TEST_F(ulnLobWrite, AppendOverWriteAndUpdatePlaceTheDataAndKeepTheSize)
{
    // The size is set by hand because append takes its offset from it: the data must go to 1000,
    // and the size then grows to 1500.
    mLob.mSize = 1000;
    replyWriteDone();
    ASSERT_EQ(mLob.mOp->mAppend(&mFn, mPt, &mLob, &mBuffer), 0) << message();
    EXPECT_EQ(readRequest(), writeRequest(1000, 500).mBytes);
    EXPECT_EQ(mLob.mSize, 1500u);
    EXPECT_EQ(mLob.mBuffer, nullptr);

    replyWriteDone();
    ASSERT_EQ(mLob.mOp->mOverWrite(&mFn, mPt, &mLob, &mBuffer), 0) << message();
    EXPECT_EQ(readRequest(), writeRequest(0, 500).mBytes);
    // Overwriting starts at offset 0 and makes the buffer's 500 bytes the whole value, so the
    // earlier size of 1500 is dropped.
    EXPECT_EQ(mLob.mSize, 500u);

    replyWriteDone();
    ASSERT_EQ(mLob.mOp->mUpdate(&mFn, mPt, &mLob, &mBuffer, 10, 200), 0) << message();
    // The replaced length of 200 is not sent; the request carries the offset and the 500 bytes
    // written, and 200 only enters the size kept in the object.
    EXPECT_EQ(readRequest(), writeRequest(10, 500).mBytes);
    EXPECT_EQ(mLob.mSize, 800u) << "500 - 200 replaced + 500 written";

    // Append and OverWrite need an opened LOB and send nothing without one.
    mLob.mState = ULN_LOB_STATE_LOCATOR_SET;
    EXPECT_EQ(mLob.mOp->mAppend(&mFn, mPt, &mLob, &mBuffer), -1);
    EXPECT_NE(message().find("ulnLobAppend"), std::string::npos);
    EXPECT_EQ(mLob.mOp->mOverWrite(&mFn, mPt, &mLob, &mBuffer), -1);
    // The flush would send anything the two refused calls had left in the write block, so the
    // empty request below also covers unsent data.
    EXPECT_EQ(ulnFlushProtocol(&mFn, mPt), 0);
    EXPECT_TRUE(readRequest().empty());
}

TEST_F(ulnLobWrite, CloseFreesTheLocatorWithTheNextFlushAndTrimAndSizeAsk)
{
    ulnLob sFresh;
    ASSERT_EQ(ulnLobInitialize(&sFresh, ULN_MTYPE_CLOB), 0);
    EXPECT_EQ(sFresh.mOp->mClose(&mFn, mPt, &sFresh), -1) << "nothing to close";
    EXPECT_NE(message().find("ulnLobClose"), std::string::npos);
    ulnInitFnContext(&mFn, ULN_FID_SETCONNECTATTR, mHandles.mDbc, ULN_OBJ_TYPE_DBC);  // a new call

    // A nonzero size is needed for the check of 0 after closing to prove that it was reset.
    mLob.mSize = 77;
    ASSERT_EQ(mLob.mOp->mClose(&mFn, mPt, &mLob), 0) << message();
    EXPECT_EQ(mLob.mState, ULN_LOB_STATE_INITIALIZED);
    EXPECT_EQ(mLob.mLocatorID, 0u);
    EXPECT_EQ(mLob.mSize, 0u);
    // Closing put the object back in the initialised state, so it accepts a locator again without
    // ulnLobInitialize.
    ASSERT_EQ(ulnLobSetLocator(&mFn, &mLob, 31), 0);
    ASSERT_EQ(mLob.mOp->mTrim(&mFn, mPt, &mLob, 12), 0);
    // On a TCP connection the LobFree waits for the next flush and expects no reply.
    EXPECT_EQ(ulnFlushProtocol(&mFn, mPt), 0);
    // The LobFree comes first because closing wrote it before the trim, and both leave with the
    // same flush.
    EXPECT_EQ(readRequest(),
              zeph::test::Bytes().u8(CMP_OP_DB_LobFree).u64(31).u8(CMP_OP_DB_LobTrim).u64(31).u32(12).mBytes);
    dropWritten();
    // The trim's reply is not provided here, so the pending read is cancelled; the size request
    // below then deals with its own reply alone.
    mPt->mNeedReadProtocol = 0;

    reply(zeph::test::Bytes().u8(CMP_OP_DB_LobGetSizeResult).u64(31).u32(123456));
    uint32_t sLength = 0;
    // The size is asked by locator, without a LOB object, and the answer goes straight into
    // sLength.
    ASSERT_EQ(ulnLobGetSize(&mFn, mPt, 31, &sLength), 0) << message();
    EXPECT_EQ(sLength, 123456u);
    EXPECT_EQ(mFn.mArgs, nullptr);
    EXPECT_EQ(readRequest(), zeph::test::Bytes().u8(CMP_OP_DB_LobGetSize).u64(31).mBytes);
}

}  // namespace
