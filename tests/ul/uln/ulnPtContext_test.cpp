// The protocol context: the reply-count table, counting, one message per flush, reads
// that skip the link when nothing is due, and the reaction to a lost link or a refusal.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <set>
#include <string>

#include "support/zeph_test_support.h"
#include "ul/uln/uln_test_link.h"
#include "ul/uln/ulnCallback.h"

using namespace zeph::test;

namespace {

// Each row of gUlnCmProtocolTable is found by operation number, so its name must equal the entry
// of gCmpOpDBMapClient at the same index. A row left out or put in the wrong place shifts the
// names after it and fails here, before the wrong reply count can make a read wait for an answer
// that never comes.
TEST(UlnCmProtocolTable, RowsFollowTheOperationNumbering)
{
    for (uint32_t i = 0; i < ULN_CM_PROTOCOL_TABLE_SIZE; i++) {
        SCOPED_TRACE(i);
        ASSERT_NE(gUlnCmProtocolTable[i].mName, nullptr);
        EXPECT_STREQ(gUlnCmProtocolTable[i].mName, gCmpOpDBMapClient[i]);
        int32_t sCount = gUlnCmProtocolTable[i].mCount;
        EXPECT_TRUE(sCount == -1 || sCount == 0 || sCount == 1);
        // Replies and server-side operations never bring a reply of their own.
        std::string sName = gUlnCmProtocolTable[i].mName;
        // The length is tested first because size() - 6 is unsigned and would wrap around for a
        // shorter name, making compare throw instead of returning a mismatch.
        if (sName.size() > 6 && sName.compare(sName.size() - 6, 6, "Result") == 0) {
            EXPECT_LE(sCount, 0);
        }
    }
    EXPECT_EQ(gUlnCmProtocolTable[CMP_OP_DB_MAX].mCount, -1);
    int sCounts[3] = {0, 0, 0};
    for (const ulnCmProtocolRow &sRow : gUlnCmProtocolTable) {
        // Counts -1, 0 and 1 land in slots 0, 1 and 2. The totals below, 16 + 56 + 38, make 110
        // rows, so a new operation or a changed count has to be entered here as well.
        sCounts[sRow.mCount + 1]++;
    }
    EXPECT_EQ(sCounts[0], 16);  // never sent
    EXPECT_EQ(sCounts[2], 38);  // one reply each
    EXPECT_EQ(sCounts[1], 56);
}

// The tally of replies handed to countReply. It outlives a single test, so SetUp sets it back to
// zero.
int gSeenReplies = 0;

// Takes the one byte that follows the operation number in every PropertySetResult these tests
// send. Left unread, that byte would stand where the next operation number is expected when
// several replies share a message.
int countReply(cmiProtocolContext *aContext, cmiProtocol *, void *, void *)
{
    uint8_t sByte = 0;
    gSeenReplies++;
    return cmiReadUChar(aContext, &sByte);
}

// The test plays the server in its own thread: reply() queues an answer, even before the request
// has been flushed, and readRequest() takes what the driver sent. Tests can therefore call the
// blocking flush-and-read functions without a second thread.
class PtContextTest : public LinkedDbcTest {
protected:
    void SetUp() override
    {
        LinkedDbcTest::SetUp();
        gSeenReplies = 0;
        ASSERT_EQ(cmiSetCallback(CMP_MODULE_DB, CMP_OP_DB_PropertySetResult, countReply), 0);
        ASSERT_EQ(cmiSetCallback(CMP_MODULE_DB, CMP_OP_DB_ErrorResult, ulnCallbackErrorResult), 0);
    }
    void TearDown() override
    {
        // Callbacks are registered by module and operation, not by context, so they would stay in
        // force for later tests. Clearing ErrorResult here also covers a test that put another
        // callback in its place.
        cmiSetCallback(CMP_MODULE_DB, CMP_OP_DB_PropertySetResult, nullptr);
        cmiSetCallback(CMP_MODULE_DB, CMP_OP_DB_ErrorResult, nullptr);
        LinkedDbcTest::TearDown();
    }

    // Puts one operation byte into the write block and counts it as a writer does.
    int32_t writeOp(uint8_t aOp, ulnFnContext *aFn = nullptr)
    {
        // The byte must be in the block before ulnWriteProtocol counts it; the packet carries only
        // the operation number, from which the count is looked up. EXPECT is used because an
        // ASSERT cannot stand in a function that returns a value.
        EXPECT_EQ(cmiSplitWrite(&mPt->mCmiPtContext, 1, &aOp), 0);
        cmiProtocol sPacket{};
        sPacket.mOpID = aOp;
        return ulnWriteProtocol(aFn != nullptr ? aFn : &mFn, mPt, &sPacket);
    }
};

TEST_F(PtContextTest, ThreeRequestsGoOutAsOneMessageAndOneReadTakesAllReplies)
{
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(writeOp(CMP_OP_DB_PropertySetV2), 0);
    }
    // The reply count grows with each request, to 3 here, while mNeedFlush is only a mark that
    // something is unsent and stays 1 however many were written.
    EXPECT_EQ(mPt->mNeedReadProtocol, 3);
    EXPECT_EQ(mPt->mNeedFlush, 1);
    ASSERT_EQ(ulnFlushProtocol(&mFn, mPt), 0);
    EXPECT_EQ(mPt->mNeedFlush, 0);
    uint32_t sPackets = 0;
    EXPECT_EQ(readRequest(&sPackets), std::vector<uint8_t>(3, CMP_OP_DB_PropertySetV2));
    EXPECT_EQ(sPackets, 1u);

    Bytes sReplies;
    for (int i = 0; i < 3; i++) {
        // Three results of two bytes each go back as one six-byte message, so the single read
        // below has to go on through the message until the count reaches 0.
        sReplies.u8(CMP_OP_DB_PropertySetResult).u8(0);
    }
    reply(sReplies);
    ASSERT_EQ(ulnReadProtocol(&mFn, mPt, 1000000), 0);
    EXPECT_EQ(gSeenReplies, 3);
    EXPECT_EQ(mPt->mNeedReadProtocol, 0);
}

TEST_F(PtContextTest, ReadWithNothingDueDoesNoIoAgainstASilentServer)
{
    auto sStart = std::chrono::steady_clock::now();
    // With no time limit and a server that never answers, a call that did wait on the link would
    // not return at all. The bound below catches shorter waits.
    EXPECT_EQ(ulnReadProtocol(&mFn, mPt, ULN_TIMEOUT_INFINITE), 0);
    EXPECT_EQ(ulnFlushAndReadProtocol(&mFn, mPt, ULN_TIMEOUT_INFINITE), 0);
    EXPECT_EQ(ulnFinalizeProtocolContext(&mFn, mPt), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - sStart, kLoadedMachineBound);
    EXPECT_TRUE(readRequest().empty());
}

TEST_F(PtContextTest, RepliesCountedPerOperationAndLinkKind)
{
    // mAdded is what one operation adds to the reply count. LobFree, for example, adds 0 with
    // connection type 1 but 1 with type 3, so the table's count alone does not decide it.
    struct Case {
        uint8_t mOp;
        uint32_t mConnType;
        int32_t mAdded;
    } sCases[] = {
        {CMP_OP_DB_Disconnect, 1, 1}, {CMP_OP_DB_LobFree, 1, 0},     {CMP_OP_DB_LobFree, 3, 1},
        {CMP_OP_DB_LobFreeAll, 3, 1}, {CMP_OP_DB_ParamDataIn, 1, 0}, {CMP_OP_DB_ParamDataIn, 3, 1},
        {CMP_OP_DB_Free, 3, 1},       {CMP_OP_DB_Message, 1, 0},
    };
    for (const Case &sCase : sCases) {
        SCOPED_TRACE(testing::Message() << "op " << (int)sCase.mOp << " conntype " << sCase.mConnType);
        mHandles.mDbc->mConnType = sCase.mConnType;
        // Starts the count again at zero for each case, so that mAdded is compared with this
        // operation alone and not with a running sum.
        ulnInitializeProtocolContext(&mFn, mPt);
        ASSERT_EQ(writeOp(sCase.mOp), 0);
        EXPECT_EQ(mPt->mNeedReadProtocol, sCase.mAdded);
    }
    ulnInitializeProtocolContext(&mFn, mPt);
    dropWritten();
}

TEST_F(PtContextTest, WriteOnAClosedConnectionFailsWithTheLinkDiagnosticAndClearsTheCounts)
{
    // This first write leaves one reply due and a flush pending, so the zeros checked after the
    // failure show that the counts were cleared and not merely never raised.
    ASSERT_EQ(writeOp(CMP_OP_DB_PropertyGet), 0);
    mHandles.mDbc->mIsConnected = 0;
    EXPECT_EQ(writeOp(CMP_OP_DB_PropertyGet), -1);
    EXPECT_EQ(mPt->mNeedReadProtocol, 0);
    EXPECT_EQ(mPt->mNeedFlush, 0);
    std::string sMessage;
    EXPECT_EQ(diag(&mHandles.mDbc->mObj, 1, &sMessage), "08S01");
    EXPECT_EQ(sMessage, "Communication link failure. Server closed the connection.");
    EXPECT_EQ(mFn.mSqlReturn, SQL_ERROR);
    // writeOp had put its byte into the block before the count was refused, so the bytes are taken
    // back here.
    dropWritten();
}

TEST_F(PtContextTest, ErrorResultFailsTheReadAndTheContextStaysUsable)
{
    ASSERT_EQ(writeOp(CMP_OP_DB_PropertySetV2), 0);
    reply(errorResult(CMP_OP_DB_PropertySetV2, 0, 0x410D2000u, "refused"));
    EXPECT_EQ(ulnFlushAndReadProtocol(&mFn, mPt, 1000000), -1);
    // The error counts as the answer to its request, so nothing stays due although the read
    // returned -1. Unlike a lost link, a refusal leaves mIsConnected at 1.
    EXPECT_EQ(mPt->mNeedReadProtocol, 0);
    EXPECT_EQ(mPt->mNeedFlush, 0);
    std::string sMessage;
    EXPECT_NE(diag(&mHandles.mDbc->mObj, 1, &sMessage), "");
    EXPECT_EQ(sMessage, "refused");
    EXPECT_EQ(mHandles.mDbc->mIsConnected, 1);
    (void)readRequest();

    // The next call on the same context works.
    ulnFnContext sNext;
    ulnInitFnContext(&sNext, ULN_FID_SETCONNECTATTR, mHandles.mDbc, ULN_OBJ_TYPE_DBC);
    ulnInitializeProtocolContext(&sNext, mPt);
    ASSERT_EQ(writeOp(CMP_OP_DB_PropertySetV2, &sNext), 0);
    reply(Bytes().u8(CMP_OP_DB_PropertySetResult).u8(0));
    EXPECT_EQ(ulnFlushAndReadProtocol(&sNext, mPt, 1000000), 0);
    EXPECT_EQ(ulnFinalizeProtocolContext(&sNext, mPt), 0);
    // Only the second request reached countReply; the first was answered by the error, which has
    // its own callback.
    EXPECT_EQ(gSeenReplies, 1);
}

TEST_F(PtContextTest, ServerGoneDuringTheReadReportsTheLinkAndMarksTheConnectionClosed)
{
    ASSERT_EQ(writeOp(CMP_OP_DB_Transaction), 0);
    ASSERT_EQ(ulnFlushProtocol(&mFn, mPt), 0);
    (void)readRequest();
    // The request is flushed and taken before this end closes, so the loss can only be met by the
    // read.
    close(mLink.mServerFd);
    mLink.mServerFd = socket(AF_UNIX, SOCK_SEQPACKET, 0);  // closed again at tear-down
    EXPECT_EQ(ulnReadProtocol(&mFn, mPt, 1000000), -1);
    EXPECT_EQ(mPt->mNeedReadProtocol, 0);
    EXPECT_EQ(diag(&mHandles.mDbc->mObj), "08S01");
    EXPECT_EQ(mHandles.mDbc->mIsConnected, 0);
}

TEST_F(PtContextTest, FinalizeSendsWhatIsUnsentAndReadsWhatIsDue)
{
    ASSERT_EQ(writeOp(CMP_OP_DB_PropertySetV2), 0);
    reply(Bytes().u8(CMP_OP_DB_PropertySetResult).u8(0));
    // Nothing has flushed the request yet, so finalising must send it first and then read the one
    // reply due.
    EXPECT_EQ(ulnFinalizeProtocolContext(&mFn, mPt), 0);
    EXPECT_EQ(gSeenReplies, 1);
    EXPECT_EQ(readRequest(), std::vector<uint8_t>(1, CMP_OP_DB_PropertySetV2));
}

// The IPC link takes a message only in turn with its reply, so a message no reply answers
// (a LOB piece here, the mark opening an array in an execution) does not go alone: it
// goes with the next message a reply answers, in the order written. Other links send it
// at its flush.
TEST_F(PtContextTest, OverIpcAMessageNoReplyAnswersGoesWithTheNextAnsweredOne)
{
    const struct {
        const char          *mName;
        uint32_t             mConnType;
        uint32_t             mImpl;
        std::vector<uint8_t> mFirstFlush;   // what the first flush sends
        std::vector<uint8_t> mSecondFlush;  // and the second
    } kCases[] = {
        {"TCP", 1, CMN_LINK_IMPL_TCP, {CMP_OP_DB_LobPut}, {CMP_OP_DB_PropertySetV2}},
        {"IPC", 3, CMN_LINK_IMPL_IPC, {}, {CMP_OP_DB_LobPut, CMP_OP_DB_PropertySetV2}},
    };
    for (const auto &sCase : kCases) {
        SCOPED_TRACE(sCase.mName);
        mHandles.mDbc->mConnType = sCase.mConnType;
        // Only the driver's record of the link kind changes; both cases run over the same test
        // link, so any difference in what is sent comes from the protocol context.
        mHandles.mDbc->mCmiLinkImpl = sCase.mImpl;
        ulnInitializeProtocolContext(&mFn, mPt);
        ASSERT_EQ(writeOp(CMP_OP_DB_LobPut), 0);
        EXPECT_EQ(mPt->mNeedReadProtocol, 0);
        ASSERT_EQ(ulnFinalizeProtocolContext(&mFn, mPt), 0);
        // Over IPC the flush succeeds yet sends nothing, and the LobPut byte must stay in the
        // write block, through the initialising for the next call too, to go out ahead of
        // PropertySetV2.
        EXPECT_EQ(readRequest(), sCase.mFirstFlush);

        // The next call's request, answered: one message, one reply read.
        ulnInitializeProtocolContext(&mFn, mPt);
        ASSERT_EQ(writeOp(CMP_OP_DB_PropertySetV2), 0);
        ASSERT_EQ(ulnFlushProtocol(&mFn, mPt), 0);
        uint32_t sPackets = 0;
        EXPECT_EQ(readRequest(&sPackets), sCase.mSecondFlush);
        EXPECT_EQ(sPackets, 1u);
        reply(Bytes().u8(CMP_OP_DB_PropertySetResult).u8(0));
        gSeenReplies = 0;
        ASSERT_EQ(ulnFinalizeProtocolContext(&mFn, mPt), 0);
        EXPECT_EQ(gSeenReplies, 1);
        EXPECT_TRUE(readRequest().empty());
    }
}

// The IPC link acknowledges a LOB free (and a value sent alone) once the server has
// consumed it, after the request's error too: the acknowledgment answers the request the
// error answered, where a second acknowledgment answers none.
TEST_F(PtContextTest, OverIpcAnAcknowledgmentMayFollowItsRequestsError)
{
    const struct {
        const char *mName;
        Bytes       mReply;
        int32_t     mRead;     // what the read returns
        const char *mState;    // the first record's state ("" for none)
        int         mConnected;
    } kCases[] = {
        {"the acknowledgment alone", Bytes().u8(CMP_OP_DB_LobFreeResult), 0, "", 1},
        {"the error alone", errorResult(CMP_OP_DB_LobFree, 0, 0x410D2000u, "gone"), -1, "HY000", 1},
        {"the error, then the acknowledgment",
         Bytes(errorResult(CMP_OP_DB_LobFree, 0, 0x410D2000u, "gone")).u8(CMP_OP_DB_LobFreeResult), -1, "HY000", 1},
        {"the acknowledgment twice", Bytes().u8(CMP_OP_DB_LobFreeResult).u8(CMP_OP_DB_LobFreeResult), -1, "08S01", 0},
    };
    // The driver's own matching of replies to requests.
    ASSERT_EQ(cmiSetCallback(CMP_MODULE_DB, CMP_OP_DB_LobFreeResult, ulnCallbackAwaited), 0);
    // Replaces the callback SetUp registered for errors, so that errors and acknowledgments pass
    // through the same matching. TearDown clears this one; the LobFreeResult callback is cleared
    // at the end of the test.
    ASSERT_EQ(cmiSetCallback(CMP_MODULE_DB, CMP_OP_DB_ErrorResult, ulnCallbackAwaited), 0);
    for (const auto &sCase : kCases) {
        SCOPED_TRACE(sCase.mName);
        mHandles.mDbc->mConnType = 3;
        mHandles.mDbc->mCmiLinkImpl = CMN_LINK_IMPL_IPC;
        // Earlier cases leave a diagnostic record and an error return behind, so connection state,
        // records and return value are all set afresh.
        mHandles.mDbc->mIsConnected = 1;
        ulnClearDiagnosticInfoFromObject(&mHandles.mDbc->mObj);
        mFn.mSqlReturn = SQL_SUCCESS;
        ulnInitializeProtocolContext(&mFn, mPt);
        ASSERT_EQ(writeOp(CMP_OP_DB_LobFree), 0);
        ASSERT_EQ(ulnFlushProtocol(&mFn, mPt), 0);
        EXPECT_EQ(readRequest(), std::vector<uint8_t>(1, CMP_OP_DB_LobFree));
        reply(sCase.mReply);
        // One request is due in each case. An acknowledgment after the error is absorbed, leaving
        // HY000 and an open connection; a second acknowledgment matches no request, so it is
        // reported as a link failure, 08S01, and the connection is marked closed.
        EXPECT_EQ(ulnReadProtocol(&mFn, mPt, 1000000), sCase.mRead);
        EXPECT_EQ(diag(&mHandles.mDbc->mObj), sCase.mState);
        EXPECT_EQ(mHandles.mDbc->mIsConnected, sCase.mConnected);
    }
    cmiSetCallback(CMP_MODULE_DB, CMP_OP_DB_LobFreeResult, nullptr);
}

TEST_F(PtContextTest, StatementsUseTheirConnectionAndAStrayDescriptorIsRefused)
{
    ulnFnContext sStmtFn;
    ulnInitFnContext(&sStmtFn, ULN_FID_EXECUTE, mHandles.mStmt, ULN_OBJ_TYPE_STMT);
    ASSERT_EQ(writeOp(CMP_OP_DB_PropertyGet, &sStmtFn), 0);
    EXPECT_EQ(mPt->mNeedReadProtocol, 1);

    // Without a parent the descriptor leads to no connection, so both the write and the flush must
    // refuse it and leave the diagnostic on the descriptor itself. The parent is put back before
    // tear-down.
    mHandles.mDesc->mParentObject = nullptr;
    ulnFnContext sDescFn;
    ulnInitFnContext(&sDescFn, ULN_FID_SETDESCFIELD, mHandles.mDesc, ULN_OBJ_TYPE_DESC);
    cmiProtocol sPacket{};
    sPacket.mOpID = CMP_OP_DB_PropertyGet;
    EXPECT_EQ(ulnWriteProtocol(&sDescFn, mPt, &sPacket), -1);
    std::string sMessage;
    EXPECT_EQ(diag(&mHandles.mDesc->mObj, 1, &sMessage), "HY013");
    EXPECT_EQ(sMessage, "Memory management error ulnWriteProtocol : object type is neither DBC nor STMT.");
    EXPECT_EQ(ulnFlushProtocol(&sDescFn, mPt), -1);
    mHandles.mDesc->mParentObject = &mHandles.mDbc->mObj;
    // The statement's PropertyGet was counted but never sent, so its due reply and its byte are
    // both discarded.
    ulnInitializeProtocolContext(&mFn, mPt);
    dropWritten();
}

}  // namespace
