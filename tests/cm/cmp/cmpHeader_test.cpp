// The 16-byte packet header.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cm/cm_test_support.h"
#include "cm/cmn/cmn.h"
#include "cm/cmp/cmp.h"

using zeph::test::hexBytes;
using zeph::test::TestBlock;

namespace {

int describePeer(void *aLink, char *aBuffer, uint32_t aSize)
{
    snprintf(aBuffer, aSize, "TCP-PEER %s", (const char *)aLink);
    return 0;
}

// A received packet: header bytes, then aPayload bytes of payload.
std::unique_ptr<TestBlock> packet(const std::string &aHeaderHex, size_t aPayload)
{
    std::vector<uint8_t> sBytes = hexBytes(aHeaderHex);
    // The payload is filled with 0x5A so that it cannot be taken for zeroed header bytes.
    sBytes.resize(sBytes.size() + aPayload, 0x5A);
    return TestBlock::forRead(sBytes, 0);
}

TEST(CmpHeader, CurrentLayoutRoundTripsWithLastBlockAndCompression)
{
    cmpHeader sHeader;
    ASSERT_EQ(cmpHeaderInitialize(&sHeader), 0);
    EXPECT_EQ(sHeader.mHeaderSign, CMP_HEADER_SIGN_CURRENT);
    // The serial number and the last-block bit share one 32-bit field; with both full it is
    // FFFFFFFF.
    sHeader.mSerialNo = CMP_HEADER_SERIAL_MASK | CMP_HEADER_SERIAL_LAST;
    sHeader.mFlags = CMP_HEADER_FLAG_COMPRESSED;
    sHeader.mLayout7.mSessionID = 0x1234;

    auto sBlock = TestBlock::forWrite(CMB_BLOCK_DEFAULT_SIZE, 16 + 3);
    ASSERT_EQ(cmpHeaderWrite(&sHeader, &sBlock->mBlock), 0);
    // The writer works the length out from the block and stores it in the header too: the cursor
    // at 19 less the 16 header bytes gives 3.
    EXPECT_EQ(sHeader.mPayloadLength, 3);
    EXPECT_EQ(sBlock->mBlock.mCursor, 19);
    EXPECT_EQ(sBlock->mBlock.mDataSize, 19);
    // Numbers go out with the high byte first: the length in bytes 2-3, the serial number in 4-7,
    // the flags in 8-9 and the session in 10-11.
    std::vector<uint8_t> sBytes = sBlock->bytes();
    EXPECT_EQ(std::vector<uint8_t>(sBytes.begin(), sBytes.begin() + 16),
              hexBytes("07 00 0003 FFFFFFFF 0001 1234 00000000"));

    auto sRead = TestBlock::forRead(sBytes, 0);
    int32_t sPacketType = CMP_PACKET_TYPE_UNKNOWN;
    cmpHeader sGot;
    // The 0xCC filling would show up in any checked field that the read failed to set.
    memset(&sGot, 0xCC, sizeof(sGot));
    ASSERT_EQ(cmpHeaderReadPacket(&sPacketType, &sGot, &sRead->mBlock, describePeer, nullptr), 0);
    EXPECT_EQ(sPacketType, CMP_PACKET_TYPE_CURRENT);
    // The cursor is left on the first payload byte, ready for whoever reads the packet's content.
    EXPECT_EQ(sRead->mBlock.mCursor, 16);
    EXPECT_EQ(sGot.mHeaderSign, 7);
    EXPECT_EQ(sGot.mPayloadLength, 3);
    EXPECT_EQ(sGot.mSerialNo, 0xFFFFFFFFu);
    EXPECT_EQ(cmpHeaderIsLastBlock(&sGot), VQP_TRUE);
    EXPECT_EQ(cmpHeaderIsCompressed(&sGot), VQP_TRUE);
    EXPECT_EQ(sGot.mLayout7.mSessionID, 0x1234);

    // Neither bit leaks into the other fields when clear.
    sHeader.mSerialNo = 41;
    sHeader.mFlags = 0;
    // The same block can be written again because the first write left its cursor at 19, so the
    // length is 3 once more.
    ASSERT_EQ(cmpHeaderWrite(&sHeader, &sBlock->mBlock), 0);
    auto sPlain = TestBlock::forRead(sBlock->bytes(), 0);
    ASSERT_EQ(cmpHeaderReadPacket(&sPacketType, &sGot, &sPlain->mBlock, describePeer, nullptr), 0);
    EXPECT_EQ(sGot.mSerialNo, 41u);
    EXPECT_EQ(cmpHeaderIsLastBlock(&sGot), VQP_FALSE);
    EXPECT_EQ(cmpHeaderIsCompressed(&sGot), VQP_FALSE);
}

TEST(CmpHeader, OlderLayoutRoundTrips)
{
    cmpHeader sHeader;
    cmpHeaderInitialize(&sHeader);
    // The sign chooses which of the two layouts is written, so it has to be changed before the
    // mLayout6 fields mean anything.
    sHeader.mHeaderSign = CMP_HEADER_SIGN_LEGACY;
    sHeader.mSerialNo = 5;
    sHeader.mLayout6.mModuleID = 1;
    sHeader.mLayout6.mModuleVersion = 7;
    sHeader.mLayout6.mSourceSessionID = 0x0203;
    sHeader.mLayout6.mTargetSessionID = 0xFFFE;

    auto sBlock = TestBlock::forWrite(CMB_BLOCK_DEFAULT_SIZE, 16);
    ASSERT_EQ(cmpHeaderWrite(&sHeader, &sBlock->mBlock), 0);
    // Bytes 10 and 11, the session in the current layout, hold the module and its version here,
    // and the two session numbers fill bytes 12-15.
    EXPECT_EQ(sBlock->bytes(), hexBytes("06 00 0000 00000005 0000 01 07 0203 FFFE"));

    auto sRead = TestBlock::forRead(sBlock->bytes(), 0);
    int32_t sPacketType = CMP_PACKET_TYPE_UNKNOWN;
    cmpHeader sGot;
    ASSERT_EQ(cmpHeaderReadPacket(&sPacketType, &sGot, &sRead->mBlock, describePeer, nullptr), 0);
    EXPECT_EQ(sPacketType, CMP_PACKET_TYPE_LEGACY);
    EXPECT_EQ(sGot.mPayloadLength, 0);
    EXPECT_EQ(sGot.mLayout6.mModuleID, 1);
    EXPECT_EQ(sGot.mLayout6.mModuleVersion, 7);
    EXPECT_EQ(sGot.mLayout6.mSourceSessionID, 0x0203);
    EXPECT_EQ(sGot.mLayout6.mTargetSessionID, 0xFFFE);
}

TEST(CmpHeader, FirstHeaderDecidesTheLayoutForGood)
{
    // A header refused for its sign decides nothing.
    int32_t   sPacketType = CMP_PACKET_TYPE_UNKNOWN;
    cmpHeader sGot;
    auto      sBad = packet("41 00 0000 00000000 0000 0000 00000000", 0);
    ASSERT_EQ(cmpHeaderReadPacket(&sPacketType, &sGot, &sBad->mBlock, describePeer, nullptr), -1);
    EXPECT_EQ(sPacketType, CMP_PACKET_TYPE_UNKNOWN);

    // The type is still unknown after the refusal, so this first good header is free to choose the
    // older layout.
    auto sOld = packet("06 00 0002 00000000 0000 01 07 0203 0405", 2);
    ASSERT_EQ(cmpHeaderReadPacket(&sPacketType, &sGot, &sOld->mBlock, describePeer, nullptr), 0);
    EXPECT_EQ(sPacketType, CMP_PACKET_TYPE_LEGACY);

    // A packet of the other layout later on the same link is refused, either way round,
    // and the link keeps its layout.
    char sLink[] = "127.0.0.1:20300";
    // This header is valid by itself; only the layout already chosen for the link makes it wrong.
    auto sNew    = packet("07 00 0000 00000001 0000 0102 0304 0506", 0);
    vqiClearError();
    EXPECT_EQ(cmpHeaderReadPacket(&sPacketType, &sGot, &sNew->mBlock, describePeer, sLink), -1);
    EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_PROTOCOL_HEADER);
    EXPECT_EQ(sPacketType, CMP_PACKET_TYPE_LEGACY);
    // The type is set by hand to stand for a link that began with the current layout.
    sPacketType = CMP_PACKET_TYPE_CURRENT;
    auto sOldAgain = packet("06 00 0000 00000001 0000 01 07 0203 0405", 0);
    EXPECT_EQ(cmpHeaderReadPacket(&sPacketType, &sGot, &sOldAgain->mBlock, describePeer, sLink), -1);
    EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_PROTOCOL_HEADER);
    EXPECT_EQ(sPacketType, CMP_PACKET_TYPE_CURRENT);

    // On a current-layout link the reserved bytes 12-15 may hold anything.
    auto sNoise = packet("07 00 0000 00000002 0000 0009 DEADBEEF", 0);
    // The session is taken from bytes 10-11, giving 9, and DEADBEEF is neither checked nor
    // reported.
    ASSERT_EQ(cmpHeaderReadPacket(&sPacketType, &sGot, &sNoise->mBlock, describePeer, nullptr), 0);
    EXPECT_EQ(sGot.mLayout7.mSessionID, 9);
}

TEST(CmpHeader, BadHeadersFailWithThePeerDescription)
{
    struct Case {
        const char *mName;
        const char *mHex;
        size_t mPayload;
        uint16_t mBlockSize;
        bool mAccepted;
    };
    // The limit is the block size less 16: 7FF0 is 32752, which is 32768 - 16, and in a block of
    // 32 a payload of 16 just fits. For FFFF the sum 65535 + 16 would wrap to 15 in 16 bits, so
    // the check must not be made in that width.
    const Case sCases[] = {
        {"largest payload a pool block holds", "07 00 7FF0 00000000 0000 0001 00000000", 0, 32768, true},
        {"one byte more", "07 00 7FF1 00000000 0000 0001 00000000", 0, 32768, false},
        {"largest payload of a smaller block", "07 00 0010 00000000 0000 0001 00000000", 0, 32, true},
        {"payload past a smaller block", "07 00 0011 00000000 0000 0001 00000000", 0, 32, false},
        {"payload length all ones", "07 00 FFFF 00000000 0000 0001 00000000", 0, 32768, false},
        {"unknown sign", "05 00 0000 00000000 0000 0001 00000000", 0, 32768, false},
        {"fifteen bytes", "07 00 0000 00000000 0000 0001 000000", 0, 32768, false},
        {"empty block", "", 0, 32768, false},
    };
    for (const Case &sCase : sCases) {
        SCOPED_TRACE(sCase.mName);
        // The accepted rows declare a payload but supply none, so the length is held against the
        // block's size and not against the bytes that have arrived.
        auto sBlock = packet(sCase.mHex, sCase.mPayload);
        sBlock->mBlock.mBlockSize = sCase.mBlockSize;
        // Each row starts as a new link, so no layout chosen by an earlier row can cause the
        // refusal.
        int32_t sPacketType = CMP_PACKET_TYPE_UNKNOWN;
        cmpHeader sGot;
        char sLink[] = "127.0.0.1:20300";
        vqiClearError();
        int sRc = cmpHeaderReadPacket(&sPacketType, &sGot, &sBlock->mBlock, describePeer, sLink);
        if (sCase.mAccepted) {
            EXPECT_EQ(sRc, 0);
            EXPECT_EQ(sBlock->mBlock.mCursor, 16);
        } else {
            EXPECT_EQ(sRc, -1);
            EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_PROTOCOL_HEADER);
            EXPECT_STREQ(vqiGetErrorMgr()->mErrorMessage, "Protocol header error.(TCP-PEER 127.0.0.1:20300)");
        }
    }
}

TEST(CmpHeader, EmptyPacketHasPayloadZero)
{
    cmpHeader sHeader;
    cmpHeaderInitialize(&sHeader);
    // A stale length must not reach the wire; the writer replaces 99 with 16 - 16 = 0.
    sHeader.mPayloadLength = 99;
    auto sBlock = TestBlock::forWrite(CMB_BLOCK_DEFAULT_SIZE, 16);
    ASSERT_EQ(cmpHeaderWrite(&sHeader, &sBlock->mBlock), 0);
    EXPECT_EQ(sHeader.mPayloadLength, 0);
    EXPECT_EQ(sBlock->bytes(), hexBytes("07 00 0000 00000000 0000 0000 00000000"));
}

TEST(CmpHeaderDeath, WritingOverAnUnfinishedBlockAborts)
{
    // In this style gtest starts the test program afresh for the child instead of going on from a
    // bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    cmpHeader sHeader;
    cmpHeaderInitialize(&sHeader);
    auto sBlock = TestBlock::forWrite(CMB_BLOCK_DEFAULT_SIZE, 20);
    // With 20 bytes of data and the cursor at 18, the payload length would be 2 by one and 4 by
    // the other, so the writer has to stop.
    sBlock->mBlock.mCursor = 18;
    EXPECT_DEATH(cmpHeaderWrite(&sHeader, &sBlock->mBlock), "Assertion failed");
}

} // namespace

namespace {

// Starts at -1 so that the 0 checked later can only come from a call of fakeGetInfo.
int gInfoKey = -1;

int fakeGetInfo(cmnLinkPeer *, char *aBuffer, uint32_t aSize, int32_t aKey)
{
    gInfoKey = aKey;
    snprintf(aBuffer, aSize, "UNIX-PEER /tmp/zephalon.sock");
    return 0;
}

// Through a link: its packet type is decided and kept, and its GetInfo names the peer.
TEST(CmpHeader, LinkKeepsItsLayoutAndDescribesItsPeer)
{
    // All other operations stay null, so reading a header may use nothing of the link's table but
    // mGetInfo.
    cmnLinkPeerOp sOps{};
    sOps.mGetInfo = fakeGetInfo;
    cmnLinkPeer sLink{};
    sLink.mPacketType = CMP_PACKET_TYPE_UNKNOWN;
    sLink.mPeerOp = &sOps;

    cmpHeader sGot;
    auto sOld = packet("06 00 0001 00000003 0000 01 07 0203 0405", 1);
    // Unlike cmpHeaderReadPacket, this takes the packet type and the peer's description from the
    // link, and stores the chosen layout back in it.
    ASSERT_EQ(cmpHeaderRead(&sLink, &sGot, &sOld->mBlock), 0);
    EXPECT_EQ(sLink.mPacketType, CMP_PACKET_TYPE_LEGACY);
    EXPECT_EQ(sGot.mLayout6.mSourceSessionID, 0x0203);

    auto sBad = packet("08 00 0000 00000000 0000 0000 00000000", 0);
    EXPECT_EQ(cmpHeaderRead(&sLink, &sGot, &sBad->mBlock), -1);
    // The peer's description is asked for with key 0, and the text returned ends up in the
    // brackets of the message.
    EXPECT_EQ(gInfoKey, 0);
    EXPECT_STREQ(vqiGetErrorMgr()->mErrorMessage, "Protocol header error.(UNIX-PEER /tmp/zephalon.sock)");
    EXPECT_EQ(sLink.mPacketType, CMP_PACKET_TYPE_LEGACY);
}

} // namespace
