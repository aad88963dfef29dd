// The protocol context over an in-memory link: framing and sequence numbers of what it
// sends, the pending queue, and the dispatch of reply operations to callbacks.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cm/cme/cme.h"
#include "cm/cmi/cmi.h"
#include "cmi_fake_link.h"
#include "core/vql/vql.h"

using namespace zeph::test;

namespace {

// Drives a client-side protocol context over a fake link whose far end is played by serverSend and
// serverRecv, so a test sees exactly which packets leave and chooses which arrive. The layer is
// initialised once for the whole run by a global environment, registered before main starts and
// owned by gtest from then on. After that the fixture registers callbacks, opens the link and sets
// up the context, in that order. Sending tests write into the context, call cmiSend and read
// packets back. Receiving tests queue packets, call cmiRecv and check what the callbacks recorded
// in a Seen passed as the user pointer.
class LayerEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(cmiInitialize(-1), 0); }
    void TearDown() override { ASSERT_EQ(cmiFinalize(), 0); }
};
::testing::Environment *const gLayer = ::testing::AddGlobalTestEnvironment(new LayerEnvironment);

// What the callbacks of a test saw: one entry per operation, its code and its bytes.
struct Seen {
    std::vector<std::pair<uint8_t, std::string>> mOps;
};

// A reply operation of the tests: a 16-bit length, then that many bytes, read only
// through the bounded readers (a length that lies fails instead of reading on).
int callbackLengthAndBytes(cmiProtocolContext *aContext, cmiProtocol *aProtocol, void *, void *aUser)
{
    // The length comes from the data being read, so both reads can fail. A failure returns before
    // anything is recorded, which lets the tests count completed operations through mOps.
    uint16_t sLength = 0;
    if (cmiReadUShort(aContext, &sLength) != 0) {
        return -1;
    }
    std::string sBytes(sLength, '\0');
    if (cmiReadBytes(aContext, sBytes.data(), sLength) != 0) {
        return -1;
    }
    static_cast<Seen *>(aUser)->mOps.emplace_back(aProtocol->mOpID, sBytes);
    return 0;
}

// A value of any length behind a 32-bit length, continuing into later blocks.
int callbackLongValue(cmiProtocolContext *aContext, cmiProtocol *aProtocol, void *, void *aUser)
{
    uint32_t sLength = 0;
    if (cmiReadUInt(aContext, &sLength) != 0) {
        return -1;
    }
    std::string sBytes(sLength, '\0');
    // cmiSplitRead may receive further blocks in the middle of the value. The context's block
    // after the call can therefore differ from the one that held the length.
    if (cmiSplitRead(aContext, sLength, sBytes.data(), 1000000) != 0) {
        return -1;
    }
    static_cast<Seen *>(aUser)->mOps.emplace_back(aProtocol->mOpID, sBytes);
    return 0;
}

// A callback that moves the cursor one byte past the data, as a careless reader would.
int callbackOverRun(cmiProtocolContext *aContext, cmiProtocol *, void *, void *)
{
    // Returns success on purpose: the error that the bad-reply table expects has to come from the
    // dispatcher checking the cursor after the callback, not from the callback's own result.
    aContext->mReadBlock->mCursor = (uint16_t)(aContext->mReadBlock->mDataSize + 1);
    return 0;
}

// Builds what callbackLengthAndBytes parses: code, big-endian 16-bit length, bytes. op(9, "ab")
// gives 9, 0, 2, 'a', 'b'. The length is cut to 16 bits, so aBytes must stay under 65536 bytes.
std::vector<uint8_t> op(uint8_t aCode, const std::string &aBytes)
{
    std::vector<uint8_t> sOp(3 + aBytes.size());
    sOp[0] = aCode;
    cmtPutBE16(&sOp[1], (uint16_t)aBytes.size());
    std::copy(aBytes.begin(), aBytes.end(), sOp.begin() + 3);
    return sOp;
}

// Joins operations back to back without separators, as they lie in one block. The dispatcher finds
// the next operation where the previous callback left the cursor.
std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> aParts)
{
    std::vector<uint8_t> sAll;
    for (const auto &sPart : aParts) {
        sAll.insert(sAll.end(), sPart.begin(), sPart.end());
    }
    return sAll;
}

std::vector<uint8_t> compress(const std::vector<uint8_t> &aPlain)
{
    // The output buffer is larger than the input, because data that does not compress can grow.
    // For 40000 bytes it is 40000 + 2500 + 67 = 42567, cut to the real length afterwards.
    std::vector<uint8_t> sOut(aPlain.size() + aPlain.size() / 16 + 64 + 3);
    std::vector<uint8_t> sWork(VQL_COMPRESS_WORK_SIZE, 0);
    uint32_t             sLength = 0;
    // EXPECT and not ASSERT: gtest's fatal assertions return without a value, so they don't
    // compile in a function that returns one.
    EXPECT_EQ(vqlCompress(aPlain.data(), (uint32_t)aPlain.size(), sOut.data(), (uint32_t)sOut.size(), &sLength,
                          sWork.data()),
              0);
    sOut.resize(sLength);
    return sOut;
}

std::string pattern(size_t aLength, unsigned aSeed)
{
    std::string sText(aLength, '\0');
    for (size_t i = 0; i < aLength; i++) {
        // i * 131 alone repeats after 256 bytes; adding i >> 8 shifts each run of 256 by one, so a
        // lost or repeated stretch shows. With seed 0, byte 0 is 0, byte 1 is 131 and byte 256 is
        // 1. The seed tells blocks apart, so swapped blocks show as well.
        sText[i] = (char)((i * 131 + aSeed * 7 + (i >> 8)) & 0xFF);
    }
    return sText;
}

// The tests borrow these operation codes and give them payload formats of their own. What counts
// is which callback SetUp binds to the code.
constexpr uint8_t TEST_OP      = CMP_OP_DB_PropertyGetResult;  // 9
constexpr uint8_t TEST_OP_LONG = CMP_OP_DB_LobGetResult;       // 50
constexpr uint8_t TEST_OP_OVER = CMP_OP_DB_FreeResult;         // 42
// The last-block mark is the top bit of the serial field and the number takes the 31 bits below
// it, so block 7 ending a message carries 0x80000007.
constexpr uint32_t LAST        = CMP_HEADER_SERIAL_LAST;

// Owns the link, the context and the record of callbacks. SetUp and TearDown are also called by
// hand between the rows of the bad-reply test, so together they must leave nothing that a second
// SetUp would trip over.
class ProtocolContextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(cmpModuleInitializeStatic(), 0);
        // Callbacks belong to the module and not to the context, so they outlast a test.
        // Registering them here also restores the one that a test removes.
        ASSERT_EQ(cmiSetCallback(CMP_MODULE_DB, TEST_OP, callbackLengthAndBytes), 0);
        ASSERT_EQ(cmiSetCallback(CMP_MODULE_DB, TEST_OP_LONG, callbackLongValue), 0);
        ASSERT_EQ(cmiSetCallback(CMP_MODULE_DB, TEST_OP_OVER, callbackOverRun), 0);
        cmbPool *sPool = nullptr;
        ASSERT_EQ(cmbPoolGetSharedPool(&sPool, CMB_POOL_IMPL_LOCAL), 0);
        fakeLinkOpen(&mLink, sPool);
        // Must come before cmiAllocCmBlock, which refuses a context that looks set up already;
        // mContext holds indeterminate values until then.
        cmiMakeCmBlockNull(&mContext);
        ASSERT_EQ(cmiAllocCmBlock(&mContext, CMP_MODULE_DB, &mLink, this), 0);
        // The bound on the pending queue is a global that some tests change, so it is saved here
        // and put back in TearDown.
        mSavedBound = gMaxPendingList;
    }
    void TearDown() override
    {
        gMaxPendingList = mSavedBound;
        // Freeing the context sends operations still waiting in the write block, so the link must
        // accept sends again before the free, and must stay open until after it.
        mLink.mFailSends = false;
        // Also runs after a test that has already released the context, so a second free has to
        // succeed.
        EXPECT_EQ(cmiFreeCmBlock(&mContext), 0);
        fakeLinkClose(&mLink);
    }

    void write(const std::string &aBytes)
    {
        // A failed ASSERT marks the test as failed but returns from this helper alone; the calling
        // test goes on.
        ASSERT_EQ(cmiSplitWrite(&mContext, (uint32_t)aBytes.size(), aBytes.data()), 0);
    }

    // Writes full blocks (each sent without an end mark when the next one begins) until
    // aQueued blocks wait in the queue; the server reads nothing meanwhile. The last
    // block written stays in the write block. Returns the blocks that reached the socket.
    uint32_t fillUntilQueued(uint32_t aQueued)
    {
        // The limit of 200 writes ends the loop if the queue never grows. The loop index is also
        // the pattern seed, so on a fresh context block n carries pattern n.
        for (unsigned i = 0; i < 200 && mContext.mListLength < aQueued; i++) {
            write(pattern(CMB_BLOCK_DEFAULT_SIZE - CMP_HEADER_SIZE, i));
        }
        EXPECT_GE(mContext.mListLength, aQueued);
        return mLink.mSendCount;
    }

    // Reads packets until one carries the last-block bit.
    std::vector<Packet> readMessage()
    {
        std::vector<Packet> sPackets;
        Packet              sPacket;
        // A receive that fails ends the loop too, and the packets read so far are returned.
        // Callers therefore check the count before they index.
        while (serverRecv(&mLink, &sPacket, 5000)) {
            sPackets.push_back(sPacket);
            if ((sPacket.mHeader.mSerialNo & LAST) != 0) {
                break;
            }
        }
        return sPackets;
    }

    FakeLink           mLink;
    cmiProtocolContext mContext;
    uint32_t           mSavedBound = 0;
    Seen               mSeen;
};

// --- sending

TEST_F(ProtocolContextTest, BatchLargerThanABlockGoesOutAsConsecutiveBlocksWithLastBitOnTheLast)
{
    // Starting at 5 shows that numbering continues from the header's current value rather than
    // from 0 for each message.
    mContext.mWriteHeader.mSerialNo = 5;
    std::string sValue              = pattern(70000, 1);
    write(sValue);
    ASSERT_EQ(cmiSend(&mContext, 1), 0);

    std::vector<Packet> sPackets = readMessage();
    ASSERT_EQ(sPackets.size(), 3u);
    std::string sJoined;
    const uint32_t sSerials[] = {5, 6, 7 | LAST};
    // A full block carries 32752 payload bytes, so 70000 splits into 32752 + 32752 + 4496. The
    // last bit goes on the third block alone.
    const size_t   sSizes[]   = {32752, 32752, 70000 - 2 * 32752};
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(sPackets[i].mHeader.mHeaderSign, CMP_HEADER_SIGN_CURRENT);
        EXPECT_EQ(sPackets[i].mHeader.mSerialNo, sSerials[i]) << "block " << i;
        EXPECT_EQ(sPackets[i].mHeader.mPayloadLength, sSizes[i]) << "block " << i;
        EXPECT_EQ(sPackets[i].mHeader.mFlags & CMP_HEADER_FLAG_COMPRESSED, 0);
        sJoined.append(sPackets[i].mPayload.begin(), sPackets[i].mPayload.end());
    }
    EXPECT_EQ(sJoined, sValue);
    // Completion is signalled once for the message, not once for each of its three blocks.
    EXPECT_EQ(mLink.mReqCompletes, 1u);
    // An empty write block has its cursor just behind the space kept for the header, not at 0.
    EXPECT_EQ(mContext.mWriteBlock->mCursor, CMP_HEADER_SIZE);
    EXPECT_EQ(mContext.mWriteBlock->mDataSize, CMP_HEADER_SIZE);

    // The next message carries on with the numbers.
    write("next");
    ASSERT_EQ(cmiSend(&mContext, 1), 0);
    sPackets = readMessage();
    ASSERT_EQ(sPackets.size(), 1u);
    EXPECT_EQ(sPackets[0].mHeader.mSerialNo, 8 | LAST);
}

TEST_F(ProtocolContextTest, EmptyWriteBlockSendsNothingAndKeepsTheSequence)
{
    // A start other than 0 lets the check below tell an untouched number from one that was reset.
    mContext.mWriteHeader.mSerialNo = 3;
    ASSERT_EQ(cmiSend(&mContext, 1), 0);
    ASSERT_EQ(cmiSend(&mContext, 0), 0);
    Packet sPacket;
    EXPECT_FALSE(serverRecv(&mLink, &sPacket, 50));
    EXPECT_EQ(mContext.mWriteHeader.mSerialNo, 3u);
    EXPECT_EQ(mLink.mReqCompletes, 0u);
}

TEST_F(ProtocolContextTest, BlockAfterTheLargestSequenceNumberCarriesZero)
{
    // Adding 1 to 0x7FFFFFFF would give 0x80000000, which is the last-block bit. The number
    // therefore has to wrap within its 31 bits, and the end mark is added separately.
    mContext.mWriteHeader.mSerialNo = CMP_HEADER_SERIAL_MASK;
    write("a");
    ASSERT_EQ(cmiSend(&mContext, 0), 0);
    write("b");
    ASSERT_EQ(cmiSend(&mContext, 1), 0);
    std::vector<Packet> sPackets = readMessage();
    ASSERT_EQ(sPackets.size(), 2u);
    EXPECT_EQ(sPackets[0].mHeader.mSerialNo, 0x7FFFFFFFu);
    EXPECT_EQ(sPackets[1].mHeader.mSerialNo, 0u | LAST);
}

TEST_F(ProtocolContextTest, SplitWriteOfExactlyTheRoomLeftSendsNothingEarly)
{
    write(pattern(CMB_BLOCK_DEFAULT_SIZE - CMP_HEADER_SIZE, 2));
    // The block is full to its last byte yet still unsent: it goes out early only when further
    // bytes need room. Sending it at once would leave no block to carry the last bit.
    EXPECT_EQ(mContext.mWriteBlock->mCursor, CMB_BLOCK_DEFAULT_SIZE);
    Packet sPacket;
    EXPECT_FALSE(serverRecv(&mLink, &sPacket, 50));
    ASSERT_EQ(cmiSend(&mContext, 1), 0);
    EXPECT_EQ(readMessage().size(), 1u);
}

TEST_F(ProtocolContextTest, CompressedBlockCarriesTheFlagAndTheCompressedPayload)
{
    cmiEnableCompress(&mContext);
    std::string sValue(5000, 'z');
    write(sValue);
    ASSERT_EQ(cmiSend(&mContext, 1), 0);
    std::vector<Packet> sPackets = readMessage();
    ASSERT_EQ(sPackets.size(), 1u);
    EXPECT_EQ(sPackets[0].mHeader.mFlags & CMP_HEADER_FLAG_COMPRESSED, CMP_HEADER_FLAG_COMPRESSED);
    // The flag alone would not show that the payload was replaced; 5000 equal bytes must also come
    // out shorter.
    EXPECT_LT(sPackets[0].mPayload.size(), sValue.size());
    std::vector<uint8_t> sPlain(CMB_BLOCK_DEFAULT_SIZE);
    uint32_t             sLength = 0;
    ASSERT_EQ(vqlDecompress(sPackets[0].mPayload.data(), (uint32_t)sPackets[0].mPayload.size(), sPlain.data(),
                            (uint32_t)sPlain.size(), &sLength),
              0);
    EXPECT_EQ(std::string(sPlain.begin(), sPlain.begin() + sLength), sValue);
}

TEST_F(ProtocolContextTest, FullSocketQueuesBlocksWithoutWaitingAndTheEndSendsThemInOrder)
{
    // Lifts the bound. Nobody reads while the queue is being filled, so a writer that had to wait
    // for room would not get on.
    gMaxPendingList = UINT32_MAX;
    uint32_t sSent  = fillUntilQueued(3);
    // If 5 blocks reached the socket and 3 are queued, 9 full blocks were written, numbered 0 to
    // 8. "end" then travels as block 9, which makes 10 packets.
    uint32_t sTotal = sSent + mContext.mListLength + 1;  // and the full write block

    std::vector<Packet> sPackets;
    // The ending send has to empty the queue into a full socket, so somebody must be reading at
    // the same time. sPackets belongs to this thread until the join.
    std::thread         sReader([&] { sPackets = readMessage(); });
    write("end");
    EXPECT_EQ(cmiSend(&mContext, 1), 0);
    sReader.join();

    EXPECT_EQ(mContext.mListLength, 0u);
    ASSERT_EQ(sPackets.size(), sTotal + 1);
    for (uint32_t i = 0; i < sPackets.size(); i++) {
        uint32_t sExpected = i + 1 == sPackets.size() ? (i | LAST) : i;
        ASSERT_EQ(sPackets[i].mHeader.mSerialNo, sExpected) << "block " << i;
        if (i + 1 < sPackets.size()) {
            std::string sPayload(sPackets[i].mPayload.begin(), sPackets[i].mPayload.end());
            // Serial number and pattern seed both start at 0 and rise together, so comparing with
            // pattern i proves the order of the contents as well as of the headers.
            ASSERT_EQ(sPayload, pattern(CMB_BLOCK_DEFAULT_SIZE - CMP_HEADER_SIZE, i)) << "block " << i;
        }
    }
}

TEST_F(ProtocolContextTest, BoundOnTheQueueMakesTheSenderWaitForTheReader)
{
    gMaxPendingList = 2;
    std::atomic<bool>   sReading{false};
    std::vector<Packet> sPackets;
    std::thread         sReader([&] {
        // The delay gives the writer time to fill the socket and the queue before any packet is
        // taken out.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        sReading = true;
        sPackets = readMessage();
    });
    const unsigned sBlocks = 24;  // several times what the socket holds
    for (unsigned i = 0; i < sBlocks; i++) {
        write(pattern(CMB_BLOCK_DEFAULT_SIZE - CMP_HEADER_SIZE, i));
        // Checked after each write, because a longer queue could have drained again by the time
        // the message ends.
        EXPECT_LE(mContext.mListLength, 2u);
    }
    write("end");
    EXPECT_EQ(cmiSend(&mContext, 1), 0);
    sReader.join();
    EXPECT_TRUE(sReading);
    ASSERT_EQ(sPackets.size(), sBlocks + 1);
    for (uint32_t i = 0; i < sBlocks; i++) {
        ASSERT_EQ(sPackets[i].mHeader.mSerialNo, i);
        std::string sPayload(sPackets[i].mPayload.begin(), sPackets[i].mPayload.end());
        ASSERT_EQ(sPayload, pattern(CMB_BLOCK_DEFAULT_SIZE - CMP_HEADER_SIZE, i)) << "block " << i;
    }
}

TEST_F(ProtocolContextTest, FailedSendDropsEveryUnsentBlockOfTheMessage)
{
    uint32_t sSent = fillUntilQueued(2);
    ASSERT_GE(mContext.mListLength, 2u);

    // From here the link refuses sends, so the queued blocks and the one in the write block cannot
    // leave.
    mLink.mFailSends = true;
    EXPECT_EQ(cmiSend(&mContext, 1), -1);
    EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_WRITE);
    // Nothing of the failed message may stay behind, neither in the queue nor in the write block;
    // otherwise the next message would carry its remains.
    EXPECT_EQ(mContext.mListLength, 0u);
    EXPECT_TRUE(cmtListIsEmpty(&mContext.mWriteBlockList));
    EXPECT_EQ(mContext.mWriteBlock->mCursor, CMP_HEADER_SIZE);

    // Only what reached the socket before the failure arrives; nothing of the dropped
    // blocks follows, and the next message takes up the first dropped number.
    mLink.mFailSends = false;
    Packet sPacket;
    // If 5 blocks were sent, numbers 0 to 4 arrive. The dropped blocks give their numbers back, so
    // the next message is block 5 and the peer sees no gap.
    for (uint32_t i = 0; i < sSent; i++) {
        ASSERT_TRUE(serverRecv(&mLink, &sPacket));
        EXPECT_EQ(sPacket.mHeader.mSerialNo, i);
    }
    write("next");
    ASSERT_EQ(cmiSend(&mContext, 1), 0);
    ASSERT_TRUE(serverRecv(&mLink, &sPacket));
    EXPECT_EQ(sPacket.mHeader.mSerialNo, sSent | LAST);
    EXPECT_EQ(std::string(sPacket.mPayload.begin(), sPacket.mPayload.end()), "next");
    EXPECT_FALSE(serverRecv(&mLink, &sPacket, 50));
}

TEST_F(ProtocolContextTest, ReleaseSendsUnsentOperationsAsTheEndOfAMessage)
{
    write("bye");
    ASSERT_EQ(cmiFreeCmBlock(&mContext), 0);
    EXPECT_EQ(mContext.mWriteBlock, nullptr);
    EXPECT_EQ(mContext.mReadBlock, nullptr);
    std::vector<Packet> sPackets = readMessage();
    ASSERT_EQ(sPackets.size(), 1u);
    EXPECT_EQ(sPackets[0].mHeader.mSerialNo, 0u | LAST);
    EXPECT_EQ(std::string(sPackets[0].mPayload.begin(), sPackets[0].mPayload.end()), "bye");
}

TEST_F(ProtocolContextTest, SetUpRefusesANullLinkAndAContextAlreadySetUp)
{
    cmiProtocolContext sOther;
    cmiMakeCmBlockNull(&sOther);
    EXPECT_EQ(cmiAllocCmBlock(&sOther, CMP_MODULE_DB, nullptr, nullptr), -1);
    EXPECT_EQ(cmiAllocCmBlock(&mContext, CMP_MODULE_DB, &mLink, nullptr), -1);
    // The refused second setup must leave the context on the link it had.
    EXPECT_EQ(cmiGetLinkImpl(&mContext), CMN_LINK_IMPL_TCP);
}

TEST_F(ProtocolContextTest, SplitWriteOnSharedMemoryMustFitTheOneBuffer)
{
    // A shared-memory context writes into the channel's buffer, which cannot be sent
    // early: a value that would run past it fails and nothing is sent.
    std::vector<uint8_t> sBuffer(CMB_BLOCK_IPCDA_SIZE);
    // The block starts with 5000 bytes in use. 30000 more would end at 35000, past the buffer,
    // while 20000 more end at 25000 and fit.
    cmbBlock             sShared = {CMB_BLOCK_IPCDA_SIZE, 5000, 5000, 0, {}, sBuffer.data()};
    cmbBlock            *sOwn    = mContext.mWriteBlock;
    mLink.mImpl                  = CMN_LINK_IMPL_IPCDA;
    mContext.mWriteBlock         = &sShared;

    std::string sValue = pattern(30000, 4);
    EXPECT_EQ(cmiSplitWrite(&mContext, (uint32_t)sValue.size(), sValue.data()), -1);
    // The refused write leaves the cursor alone, so the shorter write that follows starts at the
    // same place.
    EXPECT_EQ(sShared.mCursor, 5000);
    EXPECT_EQ(cmiSplitWrite(&mContext, 20000, sValue.data()), 0);
    EXPECT_EQ(sShared.mCursor, 25000);
    EXPECT_EQ(std::string((char *)sBuffer.data() + 5000, 20000), sValue.substr(0, 20000));
    Packet sPacket;
    EXPECT_FALSE(serverRecv(&mLink, &sPacket, 50));

    // The context's own block and link kind must be back before TearDown, which would otherwise
    // release a block living on this test's stack.
    mContext.mWriteBlock = sOwn;
    mLink.mImpl          = CMN_LINK_IMPL_TCP;
}

// --- receiving

TEST_F(ProtocolContextTest, RunsEveryOperationOfATwoBlockReplyInOrder)
{
    // The first packet has no last bit, so cmiRecv must go on to the second packet by itself
    // before it returns.
    serverSend(&mLink, makePacket(0, concat({op(TEST_OP, "ab"), op(TEST_OP, "cd")})));
    serverSend(&mLink, makePacket(1 | LAST, op(TEST_OP, "ef")));
    ASSERT_EQ(cmiRecv(&mContext, &mSeen, 1000000), 0) << vqiGetErrorCode();
    ASSERT_EQ(mSeen.mOps.size(), 3u);
    EXPECT_EQ(mSeen.mOps[0].second, "ab");
    EXPECT_EQ(mSeen.mOps[1].second, "cd");
    EXPECT_EQ(mSeen.mOps[2].second, "ef");
    EXPECT_EQ(mSeen.mOps[2].first, TEST_OP);
    EXPECT_EQ(mContext.mNextReadSeq, 2u);

    // The reply ended at the block with the last bit: the next message is read anew.
    serverSend(&mLink, makePacket(2 | LAST, op(TEST_OP, "gh")));
    ASSERT_EQ(cmiRecv(&mContext, &mSeen, 1000000), 0);
    EXPECT_EQ(mSeen.mOps.back().second, "gh");
}

TEST_F(ProtocolContextTest, ReplyNumbersWrapFromTheLargestToZero)
{
    // After the largest number the reader expects 0, the same wrap as on the sending side; block 0
    // then leaves 1 as the next number.
    mContext.mNextReadSeq = CMP_HEADER_SERIAL_MASK;
    serverSend(&mLink, makePacket(CMP_HEADER_SERIAL_MASK, op(TEST_OP, "x")));
    serverSend(&mLink, makePacket(0 | LAST, op(TEST_OP, "y")));
    ASSERT_EQ(cmiRecv(&mContext, &mSeen, 1000000), 0);
    EXPECT_EQ(mSeen.mOps.size(), 2u);
    EXPECT_EQ(mContext.mNextReadSeq, 1u);
}

TEST_F(ProtocolContextTest, ValueRunningOverTwoMoreBlocksIsReadWhole)
{
    // 40000 bytes starting 100 bytes before the end of the first block.
    std::string          sValue = pattern(40000, 3);
    // The operation header is the code and a 32-bit length, 5 bytes. The value is then split 100 +
    // 32752 + 7148 = 40000 over three packets.
    std::vector<uint8_t> sFirst = {TEST_OP_LONG, 0, 0, 0, 0};
    cmtPutBE32(&sFirst[1], 40000);
    sFirst.insert(sFirst.end(), sValue.begin(), sValue.begin() + 100);
    serverSend(&mLink, makePacket(0, sFirst));
    serverSend(&mLink, makePacket(1, std::vector<uint8_t>(sValue.begin() + 100, sValue.begin() + 100 + 32752)));
    serverSend(&mLink, makePacket(2 | LAST, std::vector<uint8_t>(sValue.begin() + 100 + 32752, sValue.end())));
    ASSERT_EQ(cmiRecv(&mContext, &mSeen, 1000000), 0) << vqiGetErrorCode();
    ASSERT_EQ(mSeen.mOps.size(), 1u);
    EXPECT_EQ(mSeen.mOps[0].second, sValue);
    EXPECT_EQ(mContext.mNextReadSeq, 3u);
}

TEST_F(ProtocolContextTest, ReplicationContextReceivesWithoutDispatching)
{
    mContext.mModule = &gCmpModuleClientRP;
    serverSend(&mLink, makePacket(0, op(TEST_OP, "raw")));
    // The packet lacks the last bit, yet the call returns after this one block: a replication
    // context is handed raw blocks and does not wait for the end of a message.
    ASSERT_EQ(cmiRecv(&mContext, &mSeen, 1000000), 0);
    EXPECT_TRUE(mSeen.mOps.empty());
    EXPECT_EQ(mContext.mReadBlock->mCursor, CMP_HEADER_SIZE) << "the reader takes the block from its start";
    // 6 is the size of the operation: 1 byte of code, 2 of length and the 3 of "raw".
    EXPECT_EQ(mContext.mReadBlock->mDataSize, CMP_HEADER_SIZE + 6);
    EXPECT_EQ(mContext.mNextReadSeq, 1u);
}

TEST_F(ProtocolContextTest, CompressedReplyBlockIsDecompressedBeforeDispatch)
{
    std::string          sLong(3000, 'q');
    // Two operations share one compressed payload of 3003 + 7 plain bytes, so the second is found
    // only if the cursor runs over the decompressed data.
    std::vector<uint8_t> sPlain = concat({op(TEST_OP, sLong), op(TEST_OP, "tail")});
    serverSend(&mLink, makePacket(0 | LAST, compress(sPlain), CMP_HEADER_FLAG_COMPRESSED));
    ASSERT_EQ(cmiRecv(&mContext, &mSeen, 1000000), 0) << vqiGetErrorCode();
    ASSERT_EQ(mSeen.mOps.size(), 2u);
    EXPECT_EQ(mSeen.mOps[0].second, sLong);
    EXPECT_EQ(mSeen.mOps[1].second, "tail");
}

// One row of the table: the number the reader expects at the start, the packets it is given, the
// error it must report and how much was dispatched before it.
struct BadReply {
    const char                       *mName;
    uint32_t                          mNextReadSeq;
    std::vector<std::vector<uint8_t>> mPackets;
    uint32_t                          mError;
    size_t                            mOpsRun;  // callbacks that completed before the failure
};

TEST_F(ProtocolContextTest, RefusesBadRepliesWithTheirErrors)
{
    std::string          sBig(40000, 'b');
    // Compresses into a packet of ordinary size but expands to 40000 bytes, more than a block can
    // take.
    std::vector<uint8_t> sInflating = compress(std::vector<uint8_t>(sBig.begin(), sBig.end()));
    std::vector<uint8_t> sLying     = {TEST_OP, 0x01, 0xF4, 'a', 'b', 'c'};  // 500 bytes announced, 3 there

    // Operations run as they are met, so those ahead of the bad one have already reached their
    // callbacks; hence the rows expecting 1. A code the module does not know and a known code
    // without a callback are different errors.
    const BadReply sCases[] = {
        {"block out of sequence", 4, {makePacket(5 | LAST, op(TEST_OP, "a"))}, CME_ERR_INVALID_PROTOCOL_SEQUENCE, 0},
        {"second block repeats the first's number", 0,
         {makePacket(0, op(TEST_OP, "a")), makePacket(0 | LAST, op(TEST_OP, "b"))},
         CME_ERR_INVALID_PROTOCOL_SEQUENCE, 1},
        {"operation code 109", 0, {makePacket(0 | LAST, {109})}, CME_ERR_INVALID_OPERATION, 0},
        {"operation code 255 after a good one", 0, {makePacket(0 | LAST, concat({op(TEST_OP, "a"), {255}}))},
         CME_ERR_INVALID_OPERATION, 1},
        {"empty block", 0, {makePacket(0 | LAST, {})}, CME_ERR_PROTOCOL_MARSHAL, 0},
        {"operation without a callback", 0, {makePacket(0 | LAST, {CMP_OP_DB_PropertySetResult})},
         CME_ERR_CALLBACK_NOT_EXIST, 0},
        {"length that runs past the block", 0, {makePacket(0 | LAST, sLying)}, CME_ERR_PROTOCOL_MARSHAL, 0},
        {"callback leaving the cursor past the data", 0, {makePacket(0 | LAST, {TEST_OP_OVER})},
         CME_ERR_PROTOCOL_MARSHAL, 0},
        {"corrupt compressed payload", 0, {makePacket(0 | LAST, {0x11, 0x22, 0x33}, CMP_HEADER_FLAG_COMPRESSED)},
         CME_ERR_DECOMPRESS, 0},
        {"compressed payload larger than a block", 0,
         {makePacket(0 | LAST, sInflating, CMP_HEADER_FLAG_COMPRESSED)}, CME_ERR_DECOMPRESS, 0},
        {"older header layout", 0, {makePacket(0 | LAST, op(TEST_OP, "a"), 0, CMP_HEADER_SIGN_LEGACY)},
         CME_ERR_PROTOCOL_MARSHAL, 0},
    };
    for (const BadReply &sCase : sCases) {
        SCOPED_TRACE(sCase.mName);
        // Each case on a fresh link and context, so that a refused block leaves nothing behind.
        TearDown();
        SetUp();
        // SetUp does not touch mSeen, so the operations of the previous row would be counted
        // again.
        mSeen.mOps.clear();
        mContext.mNextReadSeq = sCase.mNextReadSeq;
        for (const auto &sPacket : sCase.mPackets) {
            serverSend(&mLink, sPacket);
        }
        EXPECT_EQ(cmiRecv(&mContext, &mSeen, 1000000), -1);
        EXPECT_EQ(vqiGetErrorCode(), sCase.mError);
        EXPECT_EQ(mSeen.mOps.size(), sCase.mOpsRun);
    }
}

TEST_F(ProtocolContextTest, DisconnectedContextRefusesToReceive)
{
    // A good reply is waiting, so the refusal can come from the disconnect flag alone and not from
    // missing data.
    serverSend(&mLink, makePacket(0 | LAST, op(TEST_OP, "a")));
    mContext.mIsDisconnect = 1;
    EXPECT_EQ(cmiRecv(&mContext, &mSeen, 1000000), -1);
    EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_CONNECTION_CLOSED);
    EXPECT_EQ(cmiRecvNext(&mContext, 1000000), -1);
    EXPECT_TRUE(mSeen.mOps.empty());
}

TEST_F(ProtocolContextTest, RemovingACallbackMakesItsOperationFail)
{
    // Registering a null callback removes the old one. The operation code stays valid, so the
    // error is the missing callback and not an invalid operation.
    ASSERT_EQ(cmiSetCallback(CMP_MODULE_DB, TEST_OP, nullptr), 0);
    serverSend(&mLink, makePacket(0 | LAST, op(TEST_OP, "a")));
    EXPECT_EQ(cmiRecv(&mContext, &mSeen, 1000000), -1);
    EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_CALLBACK_NOT_EXIST);
}

TEST_F(ProtocolContextTest, BoundedReadersStopAtTheDataEndAndKeepTheCursor)
{
    cmbBlock *sBlock = mContext.mReadBlock;
    // Seven bytes: one short of a 64-bit read, and exactly enough for the 4 + 2 + 1 read below.
    const uint8_t sBytes[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE};
    memcpy(sBlock->mData + CMP_HEADER_SIZE, sBytes, sizeof(sBytes));
    sBlock->mCursor   = CMP_HEADER_SIZE;
    sBlock->mDataSize = CMP_HEADER_SIZE + sizeof(sBytes);

    uint64_t sLong = 0;
    EXPECT_EQ(cmiReadULong(&mContext, &sLong), -1);
    EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_PROTOCOL_MARSHAL);
    // The failed read took nothing, so the smaller reads below still start at the first byte.
    EXPECT_EQ(sBlock->mCursor, CMP_HEADER_SIZE);

    uint32_t sInt   = 0;
    uint16_t sShort = 0;
    uint8_t  sChar  = 0;
    ASSERT_EQ(cmiReadUInt(&mContext, &sInt), 0);
    EXPECT_EQ(sInt, 0x12345678u);
    ASSERT_EQ(cmiReadUShort(&mContext, &sShort), 0);
    EXPECT_EQ(sShort, 0x9ABC);
    EXPECT_EQ(cmiReadLeft(&mContext), 1u);
    // One byte is left, so skipping two fails and must leave that byte for the next read.
    EXPECT_EQ(cmiSkipBytes(&mContext, 2), -1);
    ASSERT_EQ(cmiReadUChar(&mContext, &sChar), 0);
    EXPECT_EQ(sChar, 0xDE);
    EXPECT_EQ(cmiReadUChar(&mContext, &sChar), -1);
    EXPECT_EQ(cmiReadLeft(&mContext), 0u);

    // A cursor already past the data (a careless reader) leaves nothing to read.
    sBlock->mCursor = (uint16_t)(sBlock->mDataSize + 3);
    // The data end lies 3 bytes before the cursor here; a plain unsigned subtraction would give a
    // huge remainder instead of 0.
    EXPECT_EQ(cmiReadLeft(&mContext), 0u);
    EXPECT_EQ(cmiReadUChar(&mContext, &sChar), -1);
    EXPECT_EQ(cmiSplitSkipRead(&mContext, 1, 1000), -1);
}

} // namespace
