// The SQL mode's XA codec against bytes written from the two requests' and two replies'
// layouts: fields decoded (signed, the XID's 128 bytes whole), requests cut short refused,
// replies encoded.
#include <gtest/gtest.h>

#include "support/zephsrv/zephsrv_sql_session.h"

using namespace zeph::test::sql;

namespace {

std::vector<uint8_t> bytesOf(const std::string &aText) { return {aText.begin(), aText.end()}; }

TEST(ZephSqlXaCodec, RequestsDecodeToTheirSignedFields)
{
    // The body is 2 + 4 + 8 + 8 = 22 bytes. 0xFFFFFFFE must come back as -2 and eight 0xFF bytes
    // as -1, so a decoder that widens without the sign fails.
    const std::string sOperation =
        std::string("\x3C\x09", 2) + sqlBE(0xFFFFFFFEu, 4) + sqlBE(0x01000000, 8) + sqlBE(0xFFFFFFFFFFFFFFFFull, 8);
    // The two lengths below cover only "gb"; the 126 filler bytes show that the whole 128-byte
    // field is kept, not just the part in use.
    const std::string sData = std::string("gb") + std::string(126, '\x7F');
    const std::string sTransaction = std::string("\x3F\x06", 2) + sqlBE(3, 4) + sqlBE(0x40000000, 8) + sqlBE(0, 8) +
                                     sqlBE(0xFFFFFFFFFFFFFFFFull, 8) + sqlBE(1, 8) + sqlBE(1, 8) + sData;
    ASSERT_EQ(sOperation.size(), 22u);
    ASSERT_EQ(sTransaction.size(), 174u);

    std::vector<SqlRequest> sRequests;
    // Both requests travel in one message, so the second decodes only if the first consumes
    // exactly its 22 bytes.
    ASSERT_TRUE(sqlDecodeMessage(bytesOf(sOperation + sTransaction), &sRequests));
    ASSERT_EQ(sRequests.size(), 2u);
    EXPECT_EQ(sRequests[0].mOp, kOpXaOperation);
    EXPECT_EQ(sRequests[0].mMode, 9);
    EXPECT_EQ(sRequests[0].mRmid, -2);
    EXPECT_EQ(sRequests[0].mXaFlags, 0x01000000);
    EXPECT_EQ(sRequests[0].mXaCount, -1);
    EXPECT_EQ(sRequests[1].mOp, kOpXaTransaction);
    EXPECT_EQ(sRequests[1].mMode, 6);
    EXPECT_EQ(sRequests[1].mRmid, 3);
    EXPECT_EQ(sRequests[1].mXaFlags, 0x40000000);
    EXPECT_EQ(sRequests[1].mXid.mFormat, -1);
    EXPECT_EQ(sRequests[1].mXid.mGtrid, 1);
    EXPECT_EQ(sRequests[1].mXid.mBqual, 1);
    EXPECT_EQ(sRequests[1].mXid.mData, sData);

    // Each request is cut alone: the joined message cut at byte 22 would be one whole, valid
    // request.
    for (const std::string &sWhole : {sOperation, sTransaction}) {
        for (size_t sCut = 1; sCut < sWhole.size(); sCut++) {
            std::vector<SqlRequest> sShort;
            EXPECT_FALSE(sqlDecodeMessage(bytesOf(sWhole.substr(0, sCut)), &sShort)) << sCut;
        }
    }
}

TEST(ZephSqlXaCodec, RepliesEncodeToTheirBytes)
{
    SqlReplyWriter sOut;
    sqlEncodeXaResult(sOut, 9, -7);
    SqlXid sXid;
    sXid.mFormat = 2;
    sXid.mGtrid = 1;
    sXid.mBqual = 0;
    // The other 127 bytes keep their initial value, which the expected bytes require to be zero.
    sXid.mData[0] = 'g';
    sqlEncodeXaXid(sOut, sXid);
    // Both replies share one writer and must join in call order; -7 becomes 0xFFFFFFF9.
    std::vector<uint8_t> sExpected = bytesOf(std::string("\x3E\x09", 2) + sqlBE(0xFFFFFFF9u, 4) + "\x3D" +
                                             sqlBE(2, 8) + sqlBE(1, 8) + sqlBE(0, 8) + "g" + std::string(127, '\0'));
    EXPECT_EQ(sOut.joined(), sExpected);
}

} // namespace
