// Blocks and their resumable value readers and writers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cm/cm_test_support.h"
#include "cm/cmb/cmb.h"

using zeph::test::hexBytes;
using zeph::test::TestBlock;

namespace {

// --- Writing a value over a chain of blocks and reading it back.

typedef std::function<int(cmbBlock *, uint32_t *, uint8_t *)> WriteStep;
// A reader gets no size counter, unlike a writer. What it must remember between blocks has to sit
// in the destination value, so one chain has to be read into one and the same destination.
typedef std::function<int(cmbBlock *, uint8_t *)> ReadStep;

// Writes one value into blocks of aBlockSize bytes, the first one already holding
// aPrefill bytes of other operations behind the header; a block is "sent" whenever the
// writer reports that the value did not fit. Returns the data of every block.
std::vector<std::vector<uint8_t>> writeChain(uint16_t aBlockSize, uint16_t aPrefill, const WriteStep &aWrite)
{
    std::vector<std::vector<uint8_t>> sSent;
    // Cursor and data size start behind the 16 header bytes and the prefill. 16 + aPrefill must
    // not exceed aBlockSize, or the memset below runs past the heap buffer. With 64 and 48 the
    // block starts out full.
    auto sBlock = TestBlock::forWrite(aBlockSize, (uint16_t)(16 + aPrefill));
    memset(sBlock->mBuffer.get() + 16, 0xEE, aPrefill);
    // The writer's progress through the value. It starts at 0 for a new value and is declared
    // outside the loop because the next block continues from what the last call left here.
    uint32_t sSizeLeft = 0;
    // The round limit turns a writer that keeps answering "did not fit" into a test failure
    // instead of an endless loop.
    for (int sRound = 0; sRound < 10000; sRound++) {
        // 0xAA is neither of the two legal answers, so a writer that returns 0 without setting the
        // flag is caught by the check for 0 below.
        uint8_t sDone = 0xAA;
        int sRc = aWrite(&sBlock->mBlock, &sSizeLeft, &sDone);
        EXPECT_EQ(sRc, 0) << zeph::test::currentError();
        // Writers have to move the cursor and the data size together. bytes() cuts the block at
        // mDataSize, so a difference would lose or add bytes on the wire.
        EXPECT_EQ(sBlock->mBlock.mCursor, sBlock->mBlock.mDataSize);
        if (sRc != 0) {
            break;
        }
        // The block is kept even if nothing of the value went into it, as after a prefill that
        // fills it. The reader then has to cope with a block whose cursor already stands at the
        // data end.
        sSent.push_back(sBlock->bytes());
        if (sDone == 1) {
            return sSent;
        }
        EXPECT_EQ(sDone, 0);
        sBlock = TestBlock::forWrite(aBlockSize, 16);
    }
    ADD_FAILURE() << "the writer never finished";
    return sSent;
}

// Reads one value back from the blocks; every block must be consumed exactly. The blocks
// are returned: values read by reference point into them.
typedef std::vector<std::unique_ptr<TestBlock>> Received;

// Feeds the blocks to the reader in the order they were written and stops at the first error,
// since the destination is then no longer in a state to continue from.
Received readChain(const std::vector<std::vector<uint8_t>> &aBlocks, uint16_t aPrefill, const ReadStep &aRead)
{
    Received sReceived;
    for (size_t i = 0; i < aBlocks.size(); i++) {
        // The prefill exists in the first block alone; a continuation starts directly behind the
        // 16 header bytes.
        sReceived.push_back(TestBlock::forRead(aBlocks[i], (uint16_t)(i == 0 ? 16 + aPrefill : 16)));
        cmbBlock *sBlock = &sReceived.back()->mBlock;
        uint8_t sDone = 0xAA;
        int sRc = aRead(sBlock, &sDone);
        EXPECT_EQ(sRc, 0) << "block " << i << ": " << zeph::test::currentError();
        EXPECT_EQ(sBlock->mCursor, sBlock->mDataSize) << "block " << i << " not consumed";
        // Done has to be 0 for each block before the last and 1 for the last. With three blocks
        // the expected answers are 0, 0, 1, so finishing too early fails as well as not finishing.
        EXPECT_EQ(sDone, i + 1 < aBlocks.size() ? 0 : 1) << "block " << i << " of " << aBlocks.size();
        if (sRc != 0) {
            break;
        }
    }
    return sReceived;
}

// The serial form of an any (variables flattened), to compare two values.
std::vector<uint8_t> serial(const cmtAny &aAny)
{
    std::vector<uint8_t> sBytes(cmtAnyGetSize(&aAny));
    EXPECT_EQ(cmtAnyWriteAnyToBuffer(&aAny, sBytes.data()), 0);
    return sBytes;
}

// One source value per wire kind. The byte arrays outlive the values pointing at them.
uint8_t gText[] = "a value long enough to run over several small blocks, and then some more bytes!";
uint8_t gShortText[] = "in place";
// Four bytes are enough for the cases below: 29 bits and 7 or 8 nibbles need 4 bytes, 9 bits need
// 2.
uint8_t gBits[] = {0xA5, 0x5A, 0xFF, 0x01};

// mMake fills an any that the caller has already initialized, and the caller finalizes it. mName
// is used in the failure trace.
struct AnyCase {
    const char *mName;
    std::function<void(cmtAny *)> mMake;
};

const std::vector<AnyCase> &anyCases()
{
    static const std::vector<AnyCase> sCases = {
        {"NULL", [](cmtAny *a) { cmtAnySetNull(a); }},
        {"SCHAR", [](cmtAny *a) { cmtAnyWriteSChar(a, -5); }},
        {"UCHAR", [](cmtAny *a) { cmtAnyWriteUChar(a, 0xFE); }},
        {"SSHORT", [](cmtAny *a) { cmtAnyWriteSShort(a, -12345); }},
        {"USHORT", [](cmtAny *a) { cmtAnyWriteUShort(a, 0xBEEF); }},
        {"SINT", [](cmtAny *a) { cmtAnyWriteSInt(a, -123456789); }},
        {"UINT", [](cmtAny *a) { cmtAnyWriteUInt(a, 0xDEADBEEF); }},
        {"SLONG", [](cmtAny *a) { cmtAnyWriteSLong(a, -1234567890123LL); }},
        {"ULONG", [](cmtAny *a) { cmtAnyWriteULong(a, 0x0102030405060708ULL); }},
        {"SFLOAT", [](cmtAny *a) { cmtAnyWriteSFloat(a, -1.5e10f); }},
        {"SDOUBLE", [](cmtAny *a) { cmtAnyWriteSDouble(a, 3.141592653589793); }},
        {"DATETIME",
         [](cmtAny *a) {
             // The first and last fields are negative, so a reader that drops the sign of either
             // one is noticed.
             cmtDateTime sDate = {-2024, 12, 31, 23, 59, 58, 999999, -540};
             cmtAnyWriteDateTime(a, &sDate);
         }},
        {"INTERVAL",
         [](cmtAny *a) {
             cmtInterval sInterval = {-86400LL * 365, 123456};
             cmtAnyWriteInterval(a, &sInterval);
         }},
        {"NUMERIC",
         [](cmtAny *a) {
             // 17 mantissa bytes is the largest size the numeric writer takes; 18 is refused in
             // the numeric test further down.
             cmtNumeric sNumeric = {17, 38, -3, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}};
             cmtAnyWriteNumeric(a, &sNumeric);
         }},
        {"VARIABLE", [](cmtAny *a) { cmtAnyWriteVariable(a, gText, sizeof(gText) - 1); }},
        {"VARIABLE_EMPTY", [](cmtAny *a) { cmtAnyWriteVariable(a, gText, 0); }},
        {"IN_VARIABLE", [](cmtAny *a) { cmtAnyWriteInVariable(a, gShortText, sizeof(gShortText) - 1); }},
        {"BINARY", [](cmtAny *a) { cmtAnyWriteBinary(a, gText, 60); }},
        {"IN_BINARY", [](cmtAny *a) { cmtAnyWriteInBinary(a, gShortText, 0); }},
        {"BIT", [](cmtAny *a) { cmtAnyWriteBit(a, gBits, 29); }},
        {"IN_BIT", [](cmtAny *a) { cmtAnyWriteInBit(a, gBits, 9); }},
        {"NIBBLE", [](cmtAny *a) { cmtAnyWriteNibble(a, gBits, 7); }},
        {"IN_NIBBLE", [](cmtAny *a) { cmtAnyWriteInNibble(a, gBits, 8); }},
        {"LOBLOCATOR", [](cmtAny *a) { cmtAnyWriteLobLocator(a, 0xFEDCBA9876543210ULL, 4000000000u); }},
    };
    return sCases;
}

// Every kind, written behind every amount of earlier data in a small block (so it is cut
// at every point, including between its id and its value) and read back unchanged.
TEST(CmbBlockRoundTrip, EveryAnyKindSurvivesEverySplitPoint)
{
    // 48 bytes of room behind the header. The 79 bytes of gText need an id byte and a 7 byte piece
    // header per block, so with no prefill they travel as 40 and 39 bytes.
    const uint16_t sBlockSize = 16 + 48;
    for (const AnyCase &sCase : anyCases()) {
        cmtAny sSource;
        cmtAnyInitialize(&sSource);
        sCase.mMake(&sSource);
        // The upper bound is included on purpose: 48 leaves no room even for the id and 47 leaves
        // room for the id alone. For ULONG, 9 bytes with its id, prefill 39 still fits whole,
        // while 40 leaves the id in the first block and the value in the next.
        for (uint16_t sPrefill = 0; sPrefill <= 48; sPrefill++) {
            SCOPED_TRACE(std::string(sCase.mName) + " behind " + std::to_string(sPrefill) + " bytes");
            auto sBlocks = writeChain(sBlockSize, sPrefill, [&](cmbBlock *b, uint32_t *s, uint8_t *d) {
                return cmbBlockWriteAny(b, &sSource, s, d);
            });
            cmtAny sRead;
            cmtAnyInitialize(&sRead);
            // sKept looks unused but owns the buffers that sRead may point into. Without it they
            // would be freed before serial() reads them.
            Received sKept =
                readChain(sBlocks, sPrefill, [&](cmbBlock *b, uint8_t *d) { return cmbBlockReadAny(b, &sRead, d); });
            EXPECT_EQ(sRead.mType, sSource.mType);
            // Values of different types have no comparable serial form, and the type mismatch has
            // already been reported above.
            if (sRead.mType == sSource.mType) {
                EXPECT_EQ(serial(sRead), serial(sSource));
            }
            cmtAnyFinalize(&sRead);
        }
        cmtAnyFinalize(&sSource);
    }
}

// Collections of both kinds and the plain variable, bit and numeric functions resume
// the same way.
TEST(CmbBlockRoundTrip, CollectionsVariablesBitsAndNumericsSurviveEverySplitPoint)
{
    // 40 bytes of room make gText take three blocks with no prefill: 32 + 32 + 15 bytes as a
    // collection, whose id costs a byte per block, and 33 + 33 + 13 as a plain variable.
    const uint16_t sBlockSize = 16 + 40;
    for (uint16_t sPrefill = 0; sPrefill <= 40; sPrefill++) {
        SCOPED_TRACE("behind " + std::to_string(sPrefill) + " bytes");
        std::vector<uint8_t> sExpected(gText, gText + sizeof(gText) - 1);

        cmtCollection sColl;
        cmtCollectionInitialize(&sColl);
        cmtCollectionWriteVariable(&sColl, gText, sizeof(gText) - 1);
        auto sBlocks = writeChain(sBlockSize, sPrefill, [&](cmbBlock *b, uint32_t *s, uint8_t *d) {
            return cmbBlockWriteCollection(b, &sColl, s, d);
        });
        cmtCollection sCollRead;
        cmtCollectionInitialize(&sCollRead);
        Received sKept = readChain(sBlocks, sPrefill,
                                   [&](cmbBlock *b, uint8_t *d) { return cmbBlockReadCollection(b, &sCollRead, d); });
        // This is an ASSERT because the size and copy calls below make sense for a collection of
        // this type alone.
        ASSERT_EQ(cmtCollectionGetType(&sCollRead), CMT_ID_VARIABLE);
        std::vector<uint8_t> sGot(cmtCollectionGetSize(&sCollRead));
        EXPECT_EQ(cmtCollectionCopyData(&sCollRead, sGot.data()), 0);
        EXPECT_EQ(sGot, sExpected);
        cmtCollectionFinalize(&sCollRead);
        cmtCollectionFinalize(&sColl);

        cmtCollectionWriteInVariable(&sColl, gShortText, sizeof(gShortText) - 1);
        sBlocks = writeChain(sBlockSize, sPrefill, [&](cmbBlock *b, uint32_t *s, uint8_t *d) {
            return cmbBlockWriteCollection(b, &sColl, s, d);
        });
        // sCollRead is used again without another initialize. A reader refuses a type other than
        // the one already begun, so the finalize above must have left the collection without a
        // type. That finalize also has to come before this assignment, which frees the blocks of
        // the previous read.
        sKept = readChain(sBlocks, sPrefill,
                          [&](cmbBlock *b, uint8_t *d) { return cmbBlockReadCollection(b, &sCollRead, d); });
        ASSERT_EQ(cmtCollectionGetType(&sCollRead), CMT_ID_IN_VARIABLE);
        EXPECT_EQ(std::string((const char *)cmtCollectionGetData(&sCollRead), cmtCollectionGetSize(&sCollRead)),
                  "in place");
        cmtCollectionFinalize(&sCollRead);

        cmtVariable sVar;
        cmtVariableInitialize(&sVar);
        cmtVariableSetData(&sVar, gText, sizeof(gText) - 1);
        sBlocks = writeChain(sBlockSize, sPrefill, [&](cmbBlock *b, uint32_t *s, uint8_t *d) {
            return cmbBlockWriteVariable(b, &sVar, s, d);
        });
        cmtVariable sVarRead;
        cmtVariableInitialize(&sVarRead);
        sKept = readChain(sBlocks, sPrefill, [&](cmbBlock *b, uint8_t *d) { return cmbBlockReadVariable(b, &sVarRead, d); });
        sGot.assign(cmtVariableGetSize(&sVarRead), 0);
        EXPECT_EQ(cmtVariableGetData(&sVarRead, sGot.data(), (uint32_t)sGot.size()), 0);
        EXPECT_EQ(sGot, sExpected);
        cmtVariableFinalize(&sVarRead);
        cmtVariableFinalize(&sVar);

        cmtBit sNibble;
        // Seven nibbles take 4 bytes, with half of the last byte unused. The precision has to
        // travel with the value, because the byte count alone would also fit 8 nibbles.
        sNibble.mPrecision = 7;
        cmtVariableInitialize(&sNibble.mData);
        cmtVariableSetData(&sNibble.mData, gBits, 4);
        sBlocks = writeChain(sBlockSize, sPrefill, [&](cmbBlock *b, uint32_t *s, uint8_t *d) {
            return cmbBlockWriteNibble(b, &sNibble, s, d);
        });
        cmtBit sNibbleRead;
        // Marks the precision as not read yet. It comes ahead of the data on the wire, so it is
        // set once before the first block and must not be reset between blocks.
        sNibbleRead.mPrecision = CMT_PRECISION_UNKNOWN;
        cmtVariableInitialize(&sNibbleRead.mData);
        sKept = readChain(sBlocks, sPrefill, [&](cmbBlock *b, uint8_t *d) { return cmbBlockReadNibble(b, &sNibbleRead, d); });
        EXPECT_EQ(sNibbleRead.mPrecision, 7u);
        EXPECT_EQ(cmtVariableGetSize(&sNibbleRead.mData), 4u);
        cmtVariableFinalize(&sNibbleRead.mData);
        cmtVariableFinalize(&sNibble.mData);

        cmtNumeric sNumeric = {3, 10, 2, 0, {0x39, 0x30, 0x01}};
        // The numeric writer has no size counter: a numeric goes into one block whole or waits for
        // the next one, so there is no partial progress to carry.
        sBlocks = writeChain(sBlockSize, sPrefill, [&](cmbBlock *b, uint32_t *, uint8_t *d) {
            return cmbBlockWriteNumeric(b, &sNumeric, d);
        });
        cmtNumeric sNumericRead{};
        sKept = readChain(sBlocks, sPrefill, [&](cmbBlock *b, uint8_t *d) { return cmbBlockReadNumeric(b, &sNumericRead, d); });
        // Compares the 5 bytes of size, precision, scale and sign and the 3 mantissa bytes in use.
        // The rest of the mantissa array is not part of the value.
        EXPECT_EQ(memcmp(&sNumericRead, &sNumeric, 5 + 3), 0);
    }
}

// --- The worked byte examples.

TEST(CmbBlockFixed, IntegersAreBigEndianAndSignedReadsExtend)
{
    auto sBlock = TestBlock::forWrite(64, 16);
    uint8_t sDone = 0;
    ASSERT_EQ(cmbBlockWriteSShort(&sBlock->mBlock, -2, &sDone), 0);
    ASSERT_EQ(cmbBlockWriteUInt(&sBlock->mBlock, 0x01020304u, &sDone), 0);
    ASSERT_EQ(cmbBlockWriteSLong(&sBlock->mBlock, -256, &sDone), 0);
    ASSERT_EQ(cmbBlockWriteSDouble(&sBlock->mBlock, 1.0, &sDone), 0);
    ASSERT_EQ(cmbBlockWriteSChar(&sBlock->mBlock, -1, &sDone), 0);
    std::vector<uint8_t> sBytes = sBlock->bytes();
    // The values follow each other without padding, so the 4 byte integer starts at the unaligned
    // offset 18. -2 is FFFE and -256 ends in 00 in two's complement; 1.0 is 3FF0000000000000 as an
    // IEEE double.
    EXPECT_EQ(std::vector<uint8_t>(sBytes.begin() + 16, sBytes.end()),
              hexBytes("FFFE 01020304 FFFFFFFFFFFFFF00 3FF0000000000000 FF"));

    auto sRead = TestBlock::forRead(sBytes, 16);
    int16_t sShort = 0;
    uint32_t sUInt = 0;
    int64_t sLong = 0;
    double sDouble = 0;
    int8_t sChar = 0;
    // Plain values carry no type id, so they have to be read in exactly the order and widths in
    // which they were written.
    EXPECT_EQ(cmbBlockReadSShort(&sRead->mBlock, &sShort, &sDone), 0);
    EXPECT_EQ(cmbBlockReadUInt(&sRead->mBlock, &sUInt, &sDone), 0);
    EXPECT_EQ(cmbBlockReadSLong(&sRead->mBlock, &sLong, &sDone), 0);
    EXPECT_EQ(cmbBlockReadSDouble(&sRead->mBlock, &sDouble, &sDone), 0);
    EXPECT_EQ(cmbBlockReadSChar(&sRead->mBlock, &sChar, &sDone), 0);
    EXPECT_EQ(sShort, -2);
    EXPECT_EQ(sUInt, 0x01020304u);
    EXPECT_EQ(sLong, -256);
    EXPECT_EQ(sDouble, 1.0);
    EXPECT_EQ(sChar, -1);
    // 2 + 4 + 8 + 8 + 1 = 23 bytes behind the header, so both stand at 39.
    EXPECT_EQ(sRead->mBlock.mCursor, sRead->mBlock.mDataSize);
}

// Having no bytes left is a normal state, as the value then starts in the next block. Having some
// bytes but too few is an error, because fixed-size values are not split.
TEST(CmbBlockFixed, ValueAtDataEndIsNotDoneButCutValueIsMarshalError)
{
    // 20 bytes of data with the cursor at 18 leave 2 of the 4 bytes an integer needs.
    auto sBlock = TestBlock::forRead(std::vector<uint8_t>(20, 0), 18);
    // 7 is a marker: the failed read must not store anything in the destination.
    uint32_t sValue = 7;
    uint8_t sDone = 1;
    EXPECT_EQ(cmbBlockReadUInt(&sBlock->mBlock, &sValue, &sDone), -1);
    EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_PROTOCOL_MARSHAL);
    EXPECT_STREQ(vqiGetErrorMgr()->mErrorMessage, "Protocol marshal error");
    EXPECT_EQ(sValue, 7u);

    // The cursor now stands exactly at the data end, so the same call returns 0 with done 0 and
    // does not move.
    sBlock->mBlock.mCursor = 20;
    sDone = 1;
    EXPECT_EQ(cmbBlockReadUInt(&sBlock->mBlock, &sValue, &sDone), 0);
    EXPECT_EQ(sDone, 0);
    EXPECT_EQ(sBlock->mBlock.mCursor, 20);

    // A LOB locator needs its 12 bytes inside the data like any other value.
    auto sLob = TestBlock::forRead(std::vector<uint8_t>(16 + 11, 0), 16);
    cmtLobLocator sLocator{};
    EXPECT_EQ(cmbBlockReadLobLocator(&sLob->mBlock, &sLocator, &sDone), -1);
    EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_PROTOCOL_MARSHAL);
}

// In-place data never spans blocks: the longest value fills an empty default block, a
// longer one is refused where it is made and, made by hand, where it is written, instead
// of being moved on from block to block without end.
TEST(CmbBlockCollection, InPlaceDataIsOneBlockAtMost)
{
    // One byte more than the limit, so the same buffer serves the longest legal value and the
    // refused one.
    std::vector<uint8_t> sData(CMT_COLLECTION_IN_VARIABLE_MAX + 1, 'x');
    cmtCollection sColl;
    cmtCollectionInitialize(&sColl);
    ASSERT_EQ(cmtCollectionWriteInVariable(&sColl, sData.data(), CMT_COLLECTION_IN_VARIABLE_MAX), 0);
    auto sBlocks = writeChain(CMB_BLOCK_DEFAULT_SIZE, 0, [&](cmbBlock *b, uint32_t *s, uint8_t *d) {
        return cmbBlockWriteCollection(b, &sColl, s, d);
    });
    ASSERT_EQ(sBlocks.size(), 1u);
    // Header 16, id 1, size field 4, data and a closing zero byte 1 fill the block to its last
    // byte. This ties the limit to the block size: the data may take 22 bytes less than the block.
    EXPECT_EQ(sBlocks[0].size(), (size_t)CMB_BLOCK_DEFAULT_SIZE);

    cmtCollection sLong;
    cmtCollectionInitialize(&sLong);
    // The error stays with the thread, so it is cleared first. Otherwise a code left by an earlier
    // call could satisfy the check below.
    vqiClearError();
    EXPECT_EQ(cmtCollectionWriteInVariable(&sLong, sData.data(), CMT_COLLECTION_IN_VARIABLE_MAX + 1), -1);
    EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_PROTOCOL_MARSHAL);
    EXPECT_EQ(cmtCollectionGetType(&sLong), CMT_ID_NONE);

    // The writer has to judge by the size of the block it is given. Both sizes here differ from
    // the default block that CMT_COLLECTION_IN_VARIABLE_MAX is made for.
    for (uint16_t sBlockSize : {(uint16_t)64, (uint16_t)CMB_BLOCK_IPCDA_SIZE}) {
        sLong.mType = CMT_ID_IN_VARIABLE;
        // One byte more than an empty block can hold. For 64 that is 64 - 16 - 1 - 5 = 42 bytes
        // that fit, plus 1 = 43; the 5 are the size field and the closing zero byte. The fields
        // are set by hand because cmtCollectionWriteInVariable would have to be passed by.
        sLong.mValue.mInVariable.mSize = sBlockSize - 16 - 1 - 5 + 1;
        sLong.mValue.mInVariable.mData = sData.data();
        auto     sBlock = TestBlock::forWrite(sBlockSize, 16);
        uint32_t sLeft = 0;
        uint8_t  sDone = 1;
        vqiClearError();
        EXPECT_EQ(cmbBlockWriteCollection(&sBlock->mBlock, &sLong, &sLeft, &sDone), -1) << sBlockSize;
        EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_PROTOCOL_MARSHAL);
        EXPECT_EQ(sBlock->mBlock.mCursor, 16) << "nothing written";
        EXPECT_EQ(sBlock->mBlock.mDataSize, 16);
    }
}

TEST(CmbBlockFixed, WriterThatDoesNotFitLeavesBlockUnchanged)
{
    // Room for 7 bytes: one too few for the 8 byte integer, too few for the interval, enough for
    // the 4 byte integer.
    auto sBlock = TestBlock::forWrite(16 + 7, 16);
    uint8_t sDone = 1;
    EXPECT_EQ(cmbBlockWriteULong(&sBlock->mBlock, 1, &sDone), 0);
    EXPECT_EQ(sDone, 0);
    EXPECT_EQ(sBlock->mBlock.mCursor, 16);
    EXPECT_EQ(sBlock->mBlock.mDataSize, 16);
    cmtInterval sInterval = {1, 2};
    EXPECT_EQ(cmbBlockWriteInterval(&sBlock->mBlock, &sInterval, &sDone), 0);
    EXPECT_EQ(sDone, 0);
    // After two values that did not fit, a smaller one still goes in at offset 16, which shows
    // that the refusals left the block usable.
    EXPECT_EQ(cmbBlockWriteSInt(&sBlock->mBlock, 5, &sDone), 0);
    EXPECT_EQ(sDone, 1);
    EXPECT_EQ(sBlock->mBlock.mDataSize, 20);
}

TEST(CmbBlockVariable, LongValueSplitsIntoFullBlockPieces)
{
    std::vector<uint8_t> sValue(40000);
    for (size_t i = 0; i < sValue.size(); i++) {
        // The pattern repeats every 256 bytes and 32745 is not a multiple of 256, so a second
        // piece taken from the wrong place in the value does not compare equal by chance.
        sValue[i] = (uint8_t)(i * 7);
    }
    cmtVariable sVar;
    cmtVariableInitialize(&sVar);
    cmtVariableSetData(&sVar, sValue.data(), (uint32_t)sValue.size());

    uint32_t sLeft = 0;
    uint8_t sDone = 1;
    auto sFirst = TestBlock::forWrite(CMB_BLOCK_DEFAULT_SIZE, 16);
    ASSERT_EQ(cmbBlockWriteVariable(&sFirst->mBlock, &sVar, &sLeft, &sDone), 0);
    EXPECT_EQ(sDone, 0);
    EXPECT_EQ(sFirst->mBlock.mDataSize, CMB_BLOCK_DEFAULT_SIZE);
    std::vector<uint8_t> sBytes = sFirst->bytes();
    // A piece header is a 4 byte offset, a 2 byte length and a 1 byte last flag. 32768 - 16 - 7 =
    // 32745 = 0x7FE9 data bytes fit, and the flag is 0 because more follows.
    EXPECT_EQ(std::vector<uint8_t>(sBytes.begin() + 16, sBytes.begin() + 23), hexBytes("00000000 7FE9 00")); // 32745

    auto sSecond = TestBlock::forWrite(CMB_BLOCK_DEFAULT_SIZE, 16);
    // sLeft goes in as the first call left it. Reset to 0 it would mean a new value, and the piece
    // would start at offset 0 again instead of 32745.
    ASSERT_EQ(cmbBlockWriteVariable(&sSecond->mBlock, &sVar, &sLeft, &sDone), 0);
    EXPECT_EQ(sDone, 1);
    EXPECT_EQ(sLeft, 0u);
    std::vector<uint8_t> sBytes2 = sSecond->bytes();
    EXPECT_EQ(std::vector<uint8_t>(sBytes2.begin() + 16, sBytes2.begin() + 23), hexBytes("00007FE9 1C57 01")); // 7255
    EXPECT_EQ(sSecond->mBlock.mDataSize, 16 + 7 + 40000 - 32745);

    // Read back by reference: the pieces point into the two blocks.
    cmtVariable sRead;
    cmtVariableInitialize(&sRead);
    // Both blocks are named variables so that they stay alive until sRead has been copied out and
    // finalized.
    auto sR1 = TestBlock::forRead(sBytes, 16);
    auto sR2 = TestBlock::forRead(sBytes2, 16);
    ASSERT_EQ(cmbBlockReadVariable(&sR1->mBlock, &sRead, &sDone), 0);
    EXPECT_EQ(sDone, 0);
    ASSERT_EQ(cmbBlockReadVariable(&sR2->mBlock, &sRead, &sDone), 0);
    EXPECT_EQ(sDone, 1);
    EXPECT_EQ(sRead.mPieceCount, 2);
    // 23 is the 16 byte header plus the 7 byte piece header. Equal addresses prove that the piece
    // refers to the received block and is not a copy.
    EXPECT_EQ(sRead.mFirstPiece.mData, sR1->mBlock.mData + 23);
    std::vector<uint8_t> sGot(40000);
    ASSERT_EQ(cmtVariableGetData(&sRead, sGot.data(), 40000), 0);
    EXPECT_EQ(sGot, sValue);
    cmtVariableFinalize(&sRead);
    cmtVariableFinalize(&sVar);
}

TEST(CmbBlockVariable, EmptyValueIsOneSevenBytePiece)
{
    cmtVariable sVar;
    cmtVariableInitialize(&sVar);
    // Exactly a piece header's room. An empty value is still sent as a piece with offset 0, length
    // 0 and the last flag set, since the reader needs that flag to know the value is complete.
    auto sBlock = TestBlock::forWrite(16 + 7, 16);
    uint32_t sLeft = 0;
    uint8_t sDone = 0;
    ASSERT_EQ(cmbBlockWriteVariable(&sBlock->mBlock, &sVar, &sLeft, &sDone), 0);
    EXPECT_EQ(sDone, 1);
    std::vector<uint8_t> sBytes = sBlock->bytes();
    EXPECT_EQ(std::vector<uint8_t>(sBytes.begin() + 16, sBytes.end()), hexBytes("00000000 0000 01"));

    // A value with bytes needs room for one byte behind its piece header.
    uint8_t sByte = 'x';
    cmtVariableSetData(&sVar, &sByte, 1);
    auto sTight = TestBlock::forWrite(16 + 7, 16);
    // Back to 0 because a new value begins here.
    sLeft = 0;
    ASSERT_EQ(cmbBlockWriteVariable(&sTight->mBlock, &sVar, &sLeft, &sDone), 0);
    EXPECT_EQ(sDone, 0);
    EXPECT_EQ(sTight->mBlock.mDataSize, 16);
}

TEST(CmbBlockVariable, WriterRefusesSizedValueWithoutPieces)
{
    cmtVariable sVar;
    cmtVariableInitialize(&sVar);
    // The value claims 5 bytes but has no piece to take them from. The writer has to notice this
    // before it leaves a piece header in the block, so the data size below is still 16.
    sVar.mTotalSize = sVar.mCurrSize = 5;
    auto sBlock = TestBlock::forWrite(64, 16);
    uint32_t sLeft = 0;
    uint8_t sDone = 0;
    EXPECT_EQ(cmbBlockWriteVariable(&sBlock->mBlock, &sVar, &sLeft, &sDone), -1);
    EXPECT_EQ(vqiGetErrorCode(), 0x7102A025u);
    EXPECT_EQ(sBlock->mBlock.mDataSize, 16);
}

TEST(CmbBlockInPlace, BitStringThatDoesNotFitWritesNothing)
{
    cmtInBit sBits = {12, {2, gBits}};
    auto sBlock = TestBlock::forWrite(16 + 11, 16); // 9 + 2 bytes needed
    // The buffer really has 11 bytes behind the header but the block announces 10. The writer must
    // go by mBlockSize, and raising that by one later lets the same block take the value.
    sBlock->mBlock.mBlockSize = 16 + 10;
    uint8_t sDone = 1;
    ASSERT_EQ(cmbBlockWriteInBit(&sBlock->mBlock, &sBits, &sDone), 0);
    EXPECT_EQ(sDone, 0);
    EXPECT_EQ(sBlock->mBlock.mDataSize, 16);
    sBlock->mBlock.mBlockSize = 16 + 11;
    ASSERT_EQ(cmbBlockWriteInBit(&sBlock->mBlock, &sBits, &sDone), 0);
    EXPECT_EQ(sDone, 1);
    std::vector<uint8_t> sBytes = sBlock->bytes();
    // Precision 12, byte size 2, the two data bytes and the closing zero byte: 4 + 4 + 2 + 1 = 11.
    EXPECT_EQ(std::vector<uint8_t>(sBytes.begin() + 16, sBytes.end()), hexBytes("0000000C 00000002 A55A 00"));
}

TEST(CmbBlockNumeric, SeventeenBytesNeedTwentyTwoAndEighteenOverflowBothWays)
{
    cmtNumeric sNumeric{};
    sNumeric.mSize = 17;
    auto sBlock = TestBlock::forWrite(16 + 22, 16);
    // A numeric takes 5 bytes plus its mantissa, so 17 bytes need 22. One byte less must give "not
    // done" without an error.
    sBlock->mBlock.mBlockSize = 16 + 21;
    uint8_t sDone = 1;
    ASSERT_EQ(cmbBlockWriteNumeric(&sBlock->mBlock, &sNumeric, &sDone), 0);
    EXPECT_EQ(sDone, 0);
    sBlock->mBlock.mBlockSize = 16 + 22;
    ASSERT_EQ(cmbBlockWriteNumeric(&sBlock->mBlock, &sNumeric, &sDone), 0);
    EXPECT_EQ(sDone, 1);

    sNumeric.mSize = 18;
    auto sOther = TestBlock::forWrite(64, 16);
    EXPECT_EQ(cmbBlockWriteNumeric(&sOther->mBlock, &sNumeric, &sDone), -1);
    EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_NUMERIC_SIZE_OVERFLOW);
    EXPECT_EQ(sOther->mBlock.mDataSize, 16);

    // 5 + 18 = 23 bytes, so the oversized numeric is completely present. The refusal therefore
    // comes from the size byte and not from missing data.
    std::vector<uint8_t> sWire(16 + 23, 0);
    sWire[16] = 18;
    auto sRead = TestBlock::forRead(sWire, 16);
    EXPECT_EQ(cmbBlockReadNumeric(&sRead->mBlock, &sNumeric, &sDone), -1);
    EXPECT_STREQ(vqiGetErrorMgr()->mErrorMessage, "Numeric data size overflow");
}

TEST(CmbBlockAny, ValueThatDoesNotFitLeavesOnlyItsIdAndTheIdRepeats)
{
    cmtAny sAny;
    cmtAnyInitialize(&sAny);
    cmtAnyWriteULong(&sAny, 0x1122334455667788ULL);
    // 5 bytes take the id but not the 8 byte value behind it. The id stays in the block, and the
    // next block starts with the id again.
    auto sFirst = TestBlock::forWrite(16 + 5, 16);
    uint32_t sLeft = 0;
    uint8_t sDone = 1;
    ASSERT_EQ(cmbBlockWriteAny(&sFirst->mBlock, &sAny, &sLeft, &sDone), 0);
    EXPECT_EQ(sDone, 0);
    EXPECT_EQ(sFirst->bytes(), [] {
        auto v = std::vector<uint8_t>(16, 0);
        v.push_back(CMT_ID_ULONG);
        return v;
    }());
    auto sSecond = TestBlock::forWrite(64, 16);
    ASSERT_EQ(cmbBlockWriteAny(&sSecond->mBlock, &sAny, &sLeft, &sDone), 0);
    EXPECT_EQ(sDone, 1);
    std::vector<uint8_t> sBytes = sSecond->bytes();
    EXPECT_EQ(std::vector<uint8_t>(sBytes.begin() + 16, sBytes.end()), hexBytes("09 1122334455667788"));

    cmtAny sRead;
    cmtAnyInitialize(&sRead);
    auto sR1 = TestBlock::forRead(sFirst->bytes(), 16);
    // The lone id is accepted as the start of a value. The second block has to repeat the same id
    // before the reader takes the value from it.
    ASSERT_EQ(cmbBlockReadAny(&sR1->mBlock, &sRead, &sDone), 0);
    EXPECT_EQ(sDone, 0);
    auto sR2 = TestBlock::forRead(sBytes, 16);
    ASSERT_EQ(cmbBlockReadAny(&sR2->mBlock, &sRead, &sDone), 0);
    EXPECT_EQ(sDone, 1);
    EXPECT_EQ(sRead.mValue.mULong, 0x1122334455667788ULL);
}

TEST(CmbBlockAny, WriterRefusesIdsWithoutWireFormAndLeavesBlockAlone)
{
    cmtAny sAny;
    // An id without a wire form. Nothing else of sAny is set, so the refusal has to come from the
    // type before the value is looked at.
    sAny.mType = 24;
    auto sBlock = TestBlock::forWrite(64, 16);
    uint32_t sLeft = 0;
    uint8_t sDone = 1;
    EXPECT_EQ(cmbBlockWriteAny(&sBlock->mBlock, &sAny, &sLeft, &sDone), -1);
    EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_INVALID_DATA_TYPE);
    EXPECT_EQ(sBlock->mBlock.mDataSize, 16);

    // A failing value writer takes its id byte back.
    sAny.mType = CMT_ID_VARIABLE;
    cmtVariableInitialize(&sAny.mValue.mVariable);
    // The same broken state as in the variable test above, a size without pieces, here reached
    // after the id. Leaving the id behind would make a peer expect a value that never comes.
    sAny.mValue.mVariable.mTotalSize = sAny.mValue.mVariable.mCurrSize = 3;
    EXPECT_EQ(cmbBlockWriteAny(&sBlock->mBlock, &sAny, &sLeft, &sDone), -1);
    EXPECT_EQ(sBlock->mBlock.mCursor, 16);
    EXPECT_EQ(sBlock->mBlock.mDataSize, 16);
}

TEST(CmbBlockDeath, BrokenInvariantsAbort)
{
    // In this style googletest runs each death check in a freshly started process, which does not
    // depend on the threads alive in this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    cmtAny sAny;
    cmtAnyInitialize(&sAny);
    auto sBlock = TestBlock::forWrite(64, 16);
    uint32_t sLeft = 0;
    uint8_t sDone = 0;
    // An any that was initialized but never given a value aborts, while an unknown id such as 24
    // is returned as an error.
    EXPECT_DEATH(cmbBlockWriteAny(&sBlock->mBlock, &sAny, &sLeft, &sDone), "Assertion failed");

    cmtCollection sColl;
    cmtCollectionInitialize(&sColl);
    EXPECT_DEATH(cmbBlockWriteCollection(&sBlock->mBlock, &sColl, &sLeft, &sDone), "Assertion failed");

    auto sDest = TestBlock::forWrite(64, 0);
    auto sSrc = TestBlock::forRead(std::vector<uint8_t>(30, 1), 0);
    // Offset 30 equals the source's whole data size, so there is no byte behind it to move.
    EXPECT_DEATH(cmbBlockMove(&sDest->mBlock, &sSrc->mBlock, 30), "Assertion failed");
}

TEST(CmbBlockMove, KeepsTheBytesOfTheFollowingPacket)
{
    std::vector<uint8_t> sBytes(30);
    for (size_t i = 0; i < sBytes.size(); i++) {
        sBytes[i] = (uint8_t)i;
    }
    auto sSrc = TestBlock::forRead(sBytes, 5);
    auto sDest = TestBlock::forWrite(64, 3);
    // The last argument is the offset in the source where the following packet begins. Bytes 20 to
    // 29 go to the start of the destination, 30 - 20 = 10 of them, replacing the 3 it held. The
    // source is cut to 20, and neither cursor is touched.
    EXPECT_EQ(cmbBlockMove(&sDest->mBlock, &sSrc->mBlock, 20), 0);
    EXPECT_EQ(sSrc->mBlock.mDataSize, 20);
    EXPECT_EQ(sDest->mBlock.mDataSize, 10);
    EXPECT_EQ(sSrc->mBlock.mCursor, 5);
    EXPECT_EQ(sDest->mBlock.mCursor, 3);
    EXPECT_EQ(sDest->mBlock.mData[0], 20);
    EXPECT_EQ(sDest->mBlock.mData[9], 29);
}

TEST(CmbBlockIPCDA, SimpleQueryAreaIsTheSettingInKilobytes)
{
    // The setting is multiplied by 1024 to get bytes: 32768 kilobytes are 33554432 bytes.
    EXPECT_EQ(cmbBlockGetIPCDASimpleQueryDataBlockSize(), 32768u * 1024u);
}

// --- Malformed input from the peer: the right error, the cursor where it was, and no
// read outside the block (its buffer is exactly its data).

struct MalformedCase {
    const char *mName;
    const char *mHex;          // bytes behind the 16 header bytes
    int mReader;               // which reader, see readOne
    uint32_t mCode;            // expected error
};

// Reads one value of the chosen kind into a static destination that is thrown away. Values with
// progress of their own are initialized again on each call; otherwise a type or piece from an
// earlier case could change which error the next one gets.
int readOne(int aReader, cmbBlock *aBlock, uint8_t *aDone)
{
    static cmtAny sAny;
    static cmtCollection sColl;
    static cmtVariable sVar;
    static cmtNumeric sNumeric;
    static cmtInVariable sIn;
    static cmtBit sBit;
    static cmtInBit sInBit;
    static uint32_t sUInt;
    switch (aReader) {
    case 0: cmtAnyInitialize(&sAny); return cmbBlockReadAny(aBlock, &sAny, aDone);
    case 1: cmtCollectionInitialize(&sColl); return cmbBlockReadCollection(aBlock, &sColl, aDone);
    case 2: cmtVariableInitialize(&sVar); return cmbBlockReadVariable(aBlock, &sVar, aDone);
    case 3: return cmbBlockReadNumeric(aBlock, &sNumeric, aDone);
    case 4: return cmbBlockReadInVariable(aBlock, &sIn, aDone);
    // A bit value needs both parts reset: the unknown precision makes the reader start with the
    // precision field, and the empty variable makes it expect a piece at offset 0.
    case 5:
        sBit.mPrecision = CMT_PRECISION_UNKNOWN;
        cmtVariableInitialize(&sBit.mData);
        return cmbBlockReadBit(aBlock, &sBit, aDone);
    case 6: sInBit.mPrecision = CMT_PRECISION_UNKNOWN; return cmbBlockReadInNibble(aBlock, &sInBit, aDone);
    default: return cmbBlockReadUInt(aBlock, &sUInt, aDone);
    }
}

// The order has to match the case numbers in readOne, because the table passes these names as
// plain integers. UINT is 7 and reaches the default branch, so a new reader needs its own case and
// must not shift the others.
enum { ANY, COLLECTION, VARIABLE, NUMERIC, IN_VARIABLE, BIT, IN_NIBBLE, UINT };

TEST(CmbBlockMalformed, PeerDataPointingPastTheBlockIsRefused)
{
    // The rows lie in more than one place. "Size wraps" has a size of FFFFFFFF; adding the 4 byte
    // size field and the zero byte in 32 bits gives 4, which would look as if it fitted. "Out of
    // sequence" starts a value at offset 5 instead of 0. In the rows with an id the error may come
    // after the id was already taken.
    const MalformedCase sCases[] = {
        {"piece length past the data", "00000000 0010 01 6162", VARIABLE, CME_ERR_PROTOCOL_MARSHAL},
        {"piece header ends the data", "00000000 0002 01", VARIABLE, CME_ERR_VARIABLE_SEQUENCE_SIZE},
        {"piece header cut", "00000000 00", VARIABLE, CME_ERR_PROTOCOL_MARSHAL},
        {"piece out of sequence", "00000005 0001 01 61", VARIABLE, CME_ERR_VARIABLE_PIECE_RANGE},
        {"in-place size wraps", "FFFFFFFF 6162 00", IN_VARIABLE, CME_ERR_PROTOCOL_MARSHAL},
        {"in-place size past the data", "00000010 6162 00", IN_VARIABLE, CME_ERR_PROTOCOL_MARSHAL},
        {"in-place size alone at the end", "00000002", IN_VARIABLE, CME_ERR_PROTOCOL_MARSHAL},
        {"in-place zero byte missing", "00000002 6162", IN_VARIABLE, CME_ERR_PROTOCOL_MARSHAL},
        {"numeric size above 17", "12 00 0000 01", NUMERIC, CME_ERR_NUMERIC_SIZE_OVERFLOW},
        {"numeric size byte alone at the end", "03", NUMERIC, CME_ERR_PROTOCOL_MARSHAL},
        {"numeric mantissa cut", "03 05 0000 01 0102", NUMERIC, CME_ERR_PROTOCOL_MARSHAL},
        {"integer cut", "0102", UINT, CME_ERR_PROTOCOL_MARSHAL},
        {"bit precision cut", "000000", BIT, CME_ERR_PROTOCOL_MARSHAL},
        {"in-place nibble size wraps", "00000004 FFFFFFFC 00", IN_NIBBLE, CME_ERR_PROTOCOL_MARSHAL},
        {"any id 0", "00 01", ANY, CME_ERR_INVALID_DATA_TYPE},
        {"any id 24", "18 01", ANY, CME_ERR_INVALID_DATA_TYPE},
        {"any id 25", "19", ANY, CME_ERR_INVALID_DATA_TYPE},
        {"any id 200", "C8 0000", ANY, CME_ERR_INVALID_DATA_TYPE},
        {"any value cut", "07 0102", ANY, CME_ERR_PROTOCOL_MARSHAL},
        {"any variable piece past the data", "0F 00000000 7FFF 01 41", ANY, CME_ERR_PROTOCOL_MARSHAL},
        {"any numeric too long", "0E 14 00 0000 00", ANY, CME_ERR_NUMERIC_SIZE_OVERFLOW},
        {"collection of a scalar id", "07 00000001", COLLECTION, CME_ERR_INVALID_DATA_TYPE},
        {"collection id 0", "00", COLLECTION, CME_ERR_INVALID_DATA_TYPE},
        {"collection in-place size past the data", "10 00001000 41 00", COLLECTION, CME_ERR_PROTOCOL_MARSHAL},
    };
    for (const MalformedCase &sCase : sCases) {
        SCOPED_TRACE(sCase.mName);
        std::vector<uint8_t> sBytes(16, 0);
        std::vector<uint8_t> sBody = hexBytes(sCase.mHex);
        sBytes.insert(sBytes.end(), sBody.begin(), sBody.end());
        // The buffer ends with the last byte of the case, so a reader that trusts a length field
        // touches memory the address sanitizer guards.
        auto sBlock = TestBlock::forRead(sBytes, 16);
        uint8_t sDone = 0;
        vqiClearError();
        EXPECT_EQ(readOne(sCase.mReader, &sBlock->mBlock, &sDone), -1);
        EXPECT_EQ(vqiGetErrorCode(), sCase.mCode) << zeph::test::currentError();
        // The cursor has to be back at the start of the value even if an id or size was read
        // before the error.
        EXPECT_EQ(sBlock->mBlock.mCursor, 16);
        EXPECT_EQ(sBlock->mBlock.mDataSize, sBytes.size());
    }
}

TEST(CmbBlockMalformed, ContinuationWithAnotherTypeIsRefused)
{
    cmtAny sAny;
    cmtAnyInitialize(&sAny);
    uint8_t sDone = 0;
    // 16 zero header bytes, then id 0F and a piece at offset 0 with 2 bytes and last flag 0, so
    // the value is left open.
    auto sFirst = TestBlock::forRead(hexBytes("00000000000000000000000000000000 0F 00000000 0002 00 4142"), 16);
    ASSERT_EQ(cmbBlockReadAny(&sFirst->mBlock, &sAny, &sDone), 0);
    EXPECT_EQ(sDone, 0);
    // The piece itself would continue correctly: offset 2, one byte, last flag set. The changed id
    // 11 is the one thing wrong, so the error must come from comparing it with the type already
    // begun.
    auto sSecond = TestBlock::forRead(hexBytes("00000000000000000000000000000000 11 00000002 0001 01 43"), 16);
    EXPECT_EQ(cmbBlockReadAny(&sSecond->mBlock, &sAny, &sDone), -1);
    EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_INVALID_DATA_TYPE);
    EXPECT_EQ(sSecond->mBlock.mCursor, 16);
    // The any still holds the piece from the first block, so it is finalized although the value
    // was never completed.
    cmtAnyFinalize(&sAny);

    cmtCollection sColl;
    cmtCollectionInitialize(&sColl);
    auto sThird = TestBlock::forRead(hexBytes("00000000000000000000000000000000 0F 00000000 0002 00 4142"), 16);
    ASSERT_EQ(cmbBlockReadCollection(&sThird->mBlock, &sColl, &sDone), 0);
    // On its own this would be a complete empty in-place value, size 0 and the zero byte. It is
    // refused because the collection has already begun as a value made of pieces.
    auto sFourth = TestBlock::forRead(hexBytes("00000000000000000000000000000000 10 00000000 00"), 16);
    EXPECT_EQ(cmbBlockReadCollection(&sFourth->mBlock, &sColl, &sDone), -1);
    EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_INVALID_DATA_TYPE);
    cmtCollectionFinalize(&sColl);
}

} // namespace
