// The XA exchanges on a connection whose server the test plays: the requests' exact bytes
// (read back through the SQL test server's own decoder), the block sent first when the
// request does not fit behind earlier ones, the write block put back after a failed
// write, and the replies the callbacks refuse.
#include "zephcli.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/zephsrv/zephsrv_sql_codec.h"
#include "ul/uln/ulnCallback.h"
#include "ul/uln/uln_test_link.h"
#include "ul/ulx/ulx.h"

using namespace zeph::test;

namespace {

// The record every test runs on is registered under this RMID, yet the exchanges take the RMID to
// send as an argument of their own, so the negative-RMID close can send -5 on the same record.
constexpr int32_t RMID = 50;

// Gives each test an XA record tied to the linked connection of the base fixture. A test queues
// the server's reply, runs one exchange on the calling thread, then reads back what was sent; the
// reply has to be queued first because the exchange reads its answer before it returns.
class XaProtocolTest : public LinkedDbcTest {
protected:
    void SetUp() override
    {
        LinkedDbcTest::SetUp();
        // An exchange's reply is taken apart by these callbacks: an error, an XA result, and the
        // XIDs that follow a recover's result.
        useCallbacks({{CMP_OP_DB_ErrorResult, ulnCallbackErrorResult},
                      {CMP_OP_DB_XaResult, ulxCallbackXaGetResult},
                      {CMP_OP_DB_XaXid, ulxCallbackXaXid}});
        ASSERT_EQ(ulxAddConnection(RMID, &mXa, 0), 0);
        ulxConnSetHandles(mXa, nullptr, mHandles.mDbc);
    }
    void TearDown() override
    {
        // The connection belongs to the base fixture and the record only points at it, so the
        // pointers are cleared before the record is deleted and the base tears the connection
        // down.
        ulxConnSetHandles(mXa, nullptr, nullptr);
        EXPECT_EQ(ulxDeleteConnection(RMID), 0);
        LinkedDbcTest::TearDown();
    }

    // Builds a six-byte reply: operation byte, the XA operation it answers, and a 32-bit code. For
    // a recover the code is the number of XIDs announced, otherwise the XA return code.
    static Bytes xaResult(uint8_t aOp, int32_t aCode)
    {
        return Bytes().u8(CMP_OP_DB_XaResult).u8(aOp).u32((uint32_t)aCode);
    }
    // Appends one XID and returns the same buffer, so calls nest with the innermost XID first. The
    // data is 128 bytes whatever the lengths say, which makes each XID 1 + 3 * 8 + 128 = 153 bytes
    // and lets a test send lengths that do not match the data.
    static Bytes &xaXid(Bytes &aTo, int64_t aFormat, int64_t aGtrid, int64_t aBqual, char aFill)
    {
        aTo.u8(CMP_OP_DB_XaXid).u64((uint64_t)aFormat).u64((uint64_t)aGtrid).u64((uint64_t)aBqual);
        return aTo.text(std::string(XIDDATASIZE, aFill));
    }

    // The write position counts the block's header, so an empty block stands at
    // CMI_BLOCK_HEADER_SIZE and not at 0. It is a reference so that tests can fill the block by
    // moving it.
    uint16_t &cursor() { return mPt->mCmiPtContext.mWriteBlock->mCursor; }

    // Set by ulxAddConnection in SetUp and valid until TearDown deletes the record by its RMID.
    ulxXaConnection *mXa = nullptr;
};

// An XID whose data bytes past its two lengths are not zero: all 128 go on the wire.
XID shortXid()
{
    XID sXid;
    std::memset(sXid.data, 'Z', sizeof(sXid.data));
    std::memcpy(sXid.data, "abc", 3);
    sXid.formatID = 7;
    // The lengths 2 and 1 cover just "abc"; the 125 bytes of 'Z' behind them are the ones a sender
    // could drop unnoticed if they were zero.
    sXid.gtrid_length = 2;
    sXid.bqual_length = 1;
    return sXid;
}

TEST_F(XaProtocolTest, RequestsCarryTheirLayoutAndTheServerDecodesThem)
{
    const XID sXid = shortXid();
    struct Case {
        const char                *mName;
        std::function<int32_t()>   mRun;
        Bytes                      mExpected;
        std::function<void(const sql::SqlRequest &)> mCheck;
    };
    // 99 is a value no reply here carries, so a later 0 proves that the exchange stored the
    // result.
    int32_t sResult = 99;
    // A connection request is 1 + 1 + 4 + 8 + 8 = 22 bytes: operation, XA operation, RMID, flags
    // and a count that is 0 except for a recover. A transaction request adds the format, two
    // lengths and 128 data bytes, 174 in all. The RMID -5 travels as its two's complement,
    // 0xFFFFFFFB.
    const Case sCases[] = {
        {"open", [&] { return ulxConnectionProtocol(mXa, ULX_XA_OPEN, RMID, 0x11, &sResult); },
         Bytes().u8(60).u8(1).u32(RMID).u64(0x11).u64(0),
         [](const sql::SqlRequest &r) { EXPECT_EQ(r.mXaFlags, 0x11); }},
        {"close of a negative RMID", [&] { return ulxConnectionProtocol(mXa, ULX_XA_CLOSE, -5, 0, &sResult); },
         Bytes().u8(60).u8(2).u32(0xFFFFFFFBu).u64(0).u64(0),
         [](const sql::SqlRequest &r) { EXPECT_EQ(r.mRmid, -5); }},
        {"commit of a short XID",
         [&] { return ulxTransactionProtocol(mXa, ULX_XA_COMMIT, RMID, TMONEPHASE, &sXid, &sResult); },
         Bytes().u8(63).u8(6).u32(RMID).u64(TMONEPHASE).u64(0).u64(7).u64(2).u64(1).text(
             std::string("abc") + std::string(125, 'Z')),
         [](const sql::SqlRequest &r) {
             EXPECT_EQ(r.mXid.mFormat, 7);
             EXPECT_EQ(r.mXid.mGtrid, 2);
             EXPECT_EQ(r.mXid.mBqual, 1);
             EXPECT_EQ(r.mXid.mData, std::string("abc") + std::string(125, 'Z'));
         }},
    };
    for (const Case &sCase : sCases) {
        SCOPED_TRACE(sCase.mName);
        // The second byte of the expected request is the XA operation. The reply must name the
        // same one, since a result for another operation fails the exchange.
        uint8_t sOp = sCase.mExpected.mBytes[1];
        reply(xaResult(sOp, 0));
        sResult = 99;
        EXPECT_EQ(sCase.mRun(), 0);
        EXPECT_EQ(sResult, 0);
        std::vector<uint8_t> sSent = readRequest();
        EXPECT_EQ(sSent, sCase.mExpected.mBytes);
        std::vector<sql::SqlRequest> sDecoded;
        ASSERT_TRUE(sql::sqlDecodeMessage(sSent, &sDecoded));
        ASSERT_EQ(sDecoded.size(), 1u);
        EXPECT_EQ(sDecoded[0].mMode, sOp);
        sCase.mCheck(sDecoded[0]);
    }

    // A recover sends the count the caller's array takes and keeps what arrived.
    Bytes sReply = xaResult(ULX_XA_RECOVER, 2);
    xaXid(sReply, 3, 1, 2, 'x');
    xaXid(sReply, 4, 64, 64, 'y');
    reply(sReply);
    XID    *sBuffer = nullptr;
    int32_t sCount = 0;
    ASSERT_EQ(ulxRecoverProtocol(mXa, ULX_XA_RECOVER, RMID, TMSTARTRSCAN, &sBuffer, 3, &sCount), 0);
    EXPECT_EQ(readRequest(), Bytes().u8(60).u8(9).u32(RMID).u64(TMSTARTRSCAN).u64(3).mBytes);
    // Two XIDs arrived for an array of three, and the count tells how many entries are filled. It
    // is asserted before entry 1 is read.
    ASSERT_EQ(sCount, 2);
    EXPECT_EQ(sBuffer[1].formatID, 4);
    EXPECT_EQ(sBuffer[1].gtrid_length, 64);
    EXPECT_EQ(std::string(sBuffer[1].data, XIDDATASIZE), std::string(XIDDATASIZE, 'y'));
    // The exchange allocates the array and the caller owns it after a success.
    delete[] sBuffer;
}

TEST_F(XaProtocolTest, ABlockThatCannotTakeTheRequestIsSentFirst)
{
    const XID sXid = shortXid();
    struct Case {
        bool     mTransaction;
        uint16_t mWaiting;  // bytes the block holds, its header included
        uint32_t mPackets;
    };
    // Each pair sits on either side of a full block of 32768 bytes: 32746 + 22 and 32594 + 174
    // both fill it exactly and go out as one packet. With one byte more waiting, the request no
    // longer fits, so the waiting bytes leave first and the request follows in a second packet.
    const Case sCases[] = {{false, 32746, 1}, {false, 32747, 2}, {true, 32594, 1}, {true, 32595, 2}};
    for (const Case &sCase : sCases) {
        SCOPED_TRACE(std::to_string(sCase.mWaiting));
        // Earlier requests' bytes (their content does not matter to this server).
        std::memset(mPt->mCmiPtContext.mWriteBlock->mData + CMI_BLOCK_HEADER_SIZE, 0,
                    sCase.mWaiting - CMI_BLOCK_HEADER_SIZE);
        cursor() = sCase.mWaiting;
        reply(xaResult(sCase.mTransaction ? ULX_XA_START : ULX_XA_OPEN, 0));
        int32_t sResult = 99;
        ASSERT_EQ(sCase.mTransaction ? ulxTransactionProtocol(mXa, ULX_XA_START, RMID, 0, &sXid, &sResult)
                                     : ulxConnectionProtocol(mXa, ULX_XA_OPEN, RMID, 0, &sResult),
                  0);
        uint32_t             sPackets = 0;
        std::vector<uint8_t> sSent = readRequest(&sPackets);
        EXPECT_EQ(sPackets, sCase.mPackets);
        // The same number of bytes arrives whether one packet or two were sent: the waiting bytes
        // without their block header, then the whole request.
        EXPECT_EQ(sSent.size(), sCase.mWaiting - CMI_BLOCK_HEADER_SIZE +
                                    (sCase.mTransaction ? ULN_REQ_XA_TRANSACTION_SIZE : ULN_REQ_XA_OPERATION_SIZE));
    }
}

TEST_F(XaProtocolTest, AFailedWriteTakesTheRequestBackOutOfTheBlock)
{
    std::memset(mPt->mCmiPtContext.mWriteBlock->mData + CMI_BLOCK_HEADER_SIZE, 0, 100);
    cursor() = CMI_BLOCK_HEADER_SIZE + 100;
    // Marking the connection as not connected makes the write fail after the block already holds
    // 100 bytes of earlier requests.
    mHandles.mDbc->mIsConnected = 0;
    int32_t sResult = 99;
    EXPECT_EQ(ulxConnectionProtocol(mXa, ULX_XA_CLOSE, RMID, 0, &sResult), -1);
    EXPECT_EQ(sResult, XAER_RMERR);
    // The cursor is back at those 100 bytes and not 22 further on. A close left in the block would
    // go out with the next request although its caller was told that it failed.
    EXPECT_EQ(cursor(), CMI_BLOCK_HEADER_SIZE + 100);
    EXPECT_EQ(diag(&mHandles.mDbc->mObj).substr(0, 5), "08S01");
    mHandles.mDbc->mIsConnected = 1;
    dropWritten();
}

// The server's own error answers the exchange: no XA code came, so the result is XAER_RMERR
// and the diagnostic stays on the connection for the log.
TEST_F(XaProtocolTest, AnErrorReplyFailsTheExchangeWithItsDiagnostic)
{
    reply(errorResult(CMP_OP_DB_XaOperation, 0, 0x31FFE000, "no XA here"));
    int32_t sResult = 99;
    EXPECT_EQ(ulxConnectionProtocol(mXa, ULX_XA_OPEN, RMID, 0, &sResult), -1);
    EXPECT_EQ(sResult, XAER_RMERR);
    std::string sMessage;
    EXPECT_EQ(diag(&mHandles.mDbc->mObj, 1, &sMessage), "HY000");
    EXPECT_EQ(sMessage, "no XA here");
    (void)readRequest();
}

TEST_F(XaProtocolTest, RepliesTheRequestCannotGetFailTheExchange)
{
    const XID sXid = shortXid();
    struct Case {
        const char *mName;
        Bytes       mReply;
        bool        mRecover;
        int32_t     mResult;  // the exchange's result
    };
    Bytes sFewer = xaResult(ULX_XA_RECOVER, 5);
    xaXid(xaXid(xaXid(sFewer, 1, 1, 1, 'a'), 1, 1, 1, 'b'), 1, 1, 1, 'c');
    Bytes sNegative = xaResult(ULX_XA_RECOVER, 1);
    xaXid(sNegative, 1, -1, 1, 'a');
    Bytes sTooLong = xaResult(ULX_XA_RECOVER, 1);
    // 64 + 65 is 129, one more than the data holds, though the first length is within bounds by
    // itself.
    xaXid(sTooLong, 1, 64, 65, 'a');
    // Lengths whose sum wraps round to a small number.
    Bytes sGtridWraps = xaResult(ULX_XA_RECOVER, 1);
    // INT64_MAX + 2 wraps to a large negative number, which a check of the sum against 128 alone
    // would let through; each length has to be checked before they are added.
    xaXid(sGtridWraps, 1, INT64_MAX, 2, 'a');
    Bytes sBqualWraps = xaResult(ULX_XA_RECOVER, 1);
    xaXid(sBqualWraps, 1, 2, INT64_MAX, 'a');
    Bytes sBothWrap = xaResult(ULX_XA_RECOVER, 1);
    // Twice INT64_MIN + 64 wraps to exactly 128, so here even the sum looks like a full XID and
    // only the sign of each length gives it away.
    xaXid(sBothWrap, 1, INT64_MIN + 64, INT64_MIN + 64, 'a');
    Bytes sUnannounced = xaResult(ULX_XA_RECOVER, 0);
    xaXid(sUnannounced, 1, 1, 1, 'a');
    Bytes sExtra = xaResult(ULX_XA_RECOVER, 1);
    xaXid(xaXid(sExtra, 1, 1, 1, 'a'), 1, 1, 1, 'b');
    Bytes sXidForStart = xaResult(ULX_XA_START, 0);
    xaXid(sXidForStart, 1, 1, 1, 'a');
    Bytes sTwoResults = xaResult(ULX_XA_START, 0);
    sTwoResults.mBytes.insert(sTwoResults.mBytes.end(), sTwoResults.mBytes.begin(), sTwoResults.mBytes.end());
    Bytes sContradicting = xaResult(ULX_XA_START, 0);
    const Bytes sSecond = xaResult(ULX_XA_START, XAER_RMFAIL);
    sContradicting.mBytes.insert(sContradicting.mBytes.end(), sSecond.mBytes.begin(), sSecond.mBytes.end());
    // 0x6B000 is 438272 XIDs, about 67 million bytes at 153 each, announced by a reply that ends
    // after six bytes. Two results for one request fail whether they agree or not, and the answer
    // is XAER_RMERR, never either of the codes received.
    const Case sCases[] = {
        {"fewer XIDs than announced", sFewer, true, 5},
        {"a negative length", sNegative, true, 1},
        {"lengths over 128", sTooLong, true, 1},
        {"a global id length that wraps the sum", sGtridWraps, true, 1},
        {"a branch qualifier length that wraps the sum", sBqualWraps, true, 1},
        {"two negative lengths that wrap the sum", sBothWrap, true, 1},
        {"an XID after a count of 0", sUnannounced, true, 0},
        {"more XIDs than announced", sExtra, true, 1},
        {"a count no reply can carry", xaResult(ULX_XA_RECOVER, 0x7FFFFFFF), true, XAER_RMERR},
        {"a count the rest of the reply cannot hold", xaResult(ULX_XA_RECOVER, 0x6B000), true, XAER_RMERR},
        {"an XID for a start", sXidForStart, false, 0},
        {"the result of another operation", xaResult(ULX_XA_END, 0), false, XAER_RMERR},
        {"the same result twice", sTwoResults, false, XAER_RMERR},
        {"a second result that contradicts the first", sContradicting, false, XAER_RMERR},
    };
    for (const Case &sCase : sCases) {
        SCOPED_TRACE(sCase.mName);
        reply(sCase.mReply);
        int32_t sRc;
        int32_t sResult = 99;
        int32_t sCount = -9;
        XID    *sBuffer = nullptr;
        if (sCase.mRecover) {
            sRc = ulxRecoverProtocol(mXa, ULX_XA_RECOVER, RMID, TMSTARTRSCAN, &sBuffer, 8, &sCount);
        } else {
            sRc = ulxTransactionProtocol(mXa, ULX_XA_START, RMID, 0, &sXid, &sResult);
            // The XA result and the return code are separate. When an XID follows a start's
            // result, the code 0 has already been stored, so sResult is 0 while the exchange still
            // returns -1; a caller must look at the return code first.
            EXPECT_EQ(sResult, sCase.mResult);
        }
        EXPECT_EQ(sRc, -1);
        // A failed recover leaves no array behind, even when valid XIDs arrived before the fault,
        // so a caller never sees part of a list.
        EXPECT_EQ(sBuffer, nullptr);
        EXPECT_EQ(diag(&mHandles.mDbc->mObj).substr(0, 5), "08S01");
        delete[] sBuffer;
        (void)readRequest();
    }
}

// A recover's XIDs may run on into later blocks of its message, so its count is only
// bounded by what they can hold; a message that then ends short of the count has lost
// branches on the way and fails the exchange.
TEST_F(XaProtocolTest, ARecoverMessageThatEndsBeforeItsAnnouncedXidsFails)
{
    for (bool sComplete : {true, false}) {
        SCOPED_TRACE(sComplete ? "every XID sent" : "the last XID missing");
        Bytes sFirst = xaResult(ULX_XA_RECOVER, 3);
        xaXid(sFirst, 1, 1, 1, 'a');
        Bytes sSecond;
        xaXid(sSecond, 1, 1, 1, 'b');
        if (sComplete) {
            xaXid(sSecond, 1, 1, 1, 'c');
        }
        // The first packet is sent by hand with the next reply serial, and the reply call supplies
        // the second, so the three announced XIDs are split one and two across packets. Without
        // the last one, the shortfall shows only when the message ends.
        serverSend(&mLink, makePacket(mReplySerial++, sFirst.mBytes));
        reply(sSecond);
        XID    *sBuffer = nullptr;
        int32_t sCount = 0;
        int32_t sRc = ulxRecoverProtocol(mXa, ULX_XA_RECOVER, RMID, TMSTARTRSCAN, &sBuffer, 8, &sCount);
        (void)readRequest();
        if (sComplete) {
            ASSERT_EQ(sRc, 0);
            EXPECT_EQ(sCount, 3);
            EXPECT_EQ(std::string(sBuffer[2].data, 1), "c");
        } else {
            EXPECT_EQ(sRc, -1);
            EXPECT_EQ(sBuffer, nullptr);
            std::string sMessage;
            EXPECT_EQ(diag(&mHandles.mDbc->mObj, 1, &sMessage), "08S01");
            EXPECT_NE(sMessage.find("fewer XIDs"), std::string::npos) << sMessage;
        }
        delete[] sBuffer;
    }
}

// An XA reply reaching a call that is no XA exchange is a protocol error, not a write
// through the call's argument.
TEST_F(XaProtocolTest, AnXaReplyToAnotherCallIsAProtocolError)
{
    uint32_t sLength = 7;
    // The call's argument is a plain length, not an XA exchange. A result callback that took it
    // for its own would store the count 3 over the 7.
    mFn.mArgs = &sLength;
    // No request was written, so the flag that a reply is due is set by hand before the read.
    mPt->mNeedReadProtocol = 1;
    reply(xaResult(ULX_XA_RECOVER, 3));
    EXPECT_EQ(ulnReadProtocol(&mFn, mPt, ULN_TIMEOUT_INFINITE), -1);
    EXPECT_EQ(sLength, 7u);
    EXPECT_EQ(diag(&mHandles.mDbc->mObj).substr(0, 5), "08S01");
}

} // namespace
