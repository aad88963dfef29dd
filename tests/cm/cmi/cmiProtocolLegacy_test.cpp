// The field-by-field operation path: every db and rp form written with cmiWriteProtocol
// and read back with cmiReadProtocol over an in-memory link, the read side's refusals
// and its bound, and the path end to end over a socket pair of real UNIX-domain links.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cm/cmi/cmi_legacy_records.h"
#include "cm/cmi/cmi_memory_link.h"

using namespace zeph::test;

namespace {

// Fills records with random values. The bytes that variables point at are kept here
// until the filler goes, past the write that copies them.
struct RecordFiller {
    // Seeded by the caller, so the number in a failing call is enough to repeat its stream of
    // random values.
    std::mt19937                                      mRandom;
    uint32_t                                          mInPlaceMax;   // in-place values must fit one block
    uint32_t                                          mVariableMax;  // ordinary variables
    bool                                              mBigLeft;      // one variable may be up to 100000 bytes
    // Each buffer is a separate heap object, so adding more does not move bytes that a record
    // already points at.
    std::vector<std::unique_ptr<std::vector<uint8_t>>> mStore;

    RecordFiller(uint32_t aSeed, uint32_t aInPlaceMax, uint32_t aVariableMax)
        : mRandom(aSeed), mInPlaceMax(aInPlaceMax), mVariableMax(aVariableMax), mBigLeft(false)
    {
    }

    // Gives 0 to aBound - 1, and 0 for a bound of 0, which would otherwise divide by zero. Callers
    // pass n + 1 when n itself should be possible.
    uint32_t below(uint32_t aBound) { return aBound == 0 ? 0 : (uint32_t)(mRandom() % aBound); }

    uint8_t *bytes(uint32_t aSize)
    {
        // A size of 0 still allocates one byte, so the pointer returned is not null even for an
        // empty value.
        mStore.push_back(std::make_unique<std::vector<uint8_t>>(aSize == 0 ? 1 : aSize));
        for (uint8_t &sByte : *mStore.back()) {
            sByte = (uint8_t)mRandom();
        }
        return mStore.back()->data();
    }

    uint32_t variableSize()
    {
        // One variable in four takes the large size until one has; the flag is then cleared, which
        // keeps an operation to a single large variable. 100000 bytes is also more than a 16-bit
        // length can express.
        if (mBigLeft && below(4) == 0) {
            mBigLeft = false;
            return below(100001);
        }
        // A third of the ordinary variables are empty on purpose, and the random size can be 0 as
        // well.
        return below(3) == 0 ? 0 : below(mVariableMax + 1);
    }

    // A variable of one to three pieces over kept bytes.
    void variable(cmtVariable *aVariable)
    {
        uint32_t sSize = variableSize();
        uint8_t *sData = bytes(sSize);
        cmtVariableInitialize(aVariable);
        // Two optional cuts split the bytes. For size 10, cuts at 4 and 7 give pieces of 4, 3 and
        // 3. Without a first cut both cuts sit at the end and there is one piece.
        uint32_t sCut1 = sSize > 2 && below(2) == 0 ? 1 + below(sSize - 1) : sSize;
        uint32_t sCut2 = sCut1 < sSize && below(2) == 0 ? sCut1 + below(sSize - sCut1 + 1) : sSize;
        uint32_t sCuts[] = {0, sCut1, sCut2, sSize};
        for (int i = 0; i < 3; i++) {
            // Empty pieces are skipped, as when both cuts fall on the same place, except the
            // first: a variable of size 0 still gets one empty piece.
            if (i == 0 || sCuts[i + 1] > sCuts[i]) {
                ASSERT_EQ(cmtVariableAddPiece(aVariable, sCuts[i], sCuts[i + 1] - sCuts[i], sData + sCuts[i]), 0);
            }
        }
    }

    void collection(cmtCollection *aCollection)
    {
        // Half the collections are a variable, which may run over several blocks, and half are
        // held in place and must fit into one, hence the smaller limit.
        if (below(2) == 0) {
            aCollection->mType = CMT_ID_VARIABLE;
            variable(&aCollection->mValue.mVariable);
        } else {
            uint32_t sSize = below(mInPlaceMax + 1);
            ASSERT_EQ(cmtCollectionWriteInVariable(aCollection, bytes(sSize), sSize), 0);
        }
    }

    void any(cmtAny *aAny)
    {
        static const uint8_t sTypes[] = {
            CMT_ID_NULL,     CMT_ID_SCHAR,       CMT_ID_UCHAR,     CMT_ID_SSHORT,    CMT_ID_USHORT,  CMT_ID_SINT,
            CMT_ID_UINT,     CMT_ID_SLONG,       CMT_ID_ULONG,     CMT_ID_SFLOAT,    CMT_ID_SDOUBLE, CMT_ID_DATETIME,
            CMT_ID_INTERVAL, CMT_ID_NUMERIC,     CMT_ID_VARIABLE,  CMT_ID_IN_VARIABLE, CMT_ID_BINARY, CMT_ID_IN_BINARY,
            CMT_ID_BIT,      CMT_ID_IN_BIT,      CMT_ID_NIBBLE,    CMT_ID_IN_NIBBLE, CMT_ID_LOBLOCATOR,
        };
        // sizeof works as the element count because the entries are single bytes.
        uint8_t  sType = sTypes[below(sizeof(sTypes))];
        // One 64-bit random value feeds the scalar cases, which cut it down to their own width.
        uint64_t sBits = ((uint64_t)mRandom() << 32) | mRandom();
        cmtAnyInitialize(aAny);
        int sRc = 0;
        switch (sType) {
        case CMT_ID_NULL:     sRc = cmtAnySetNull(aAny); break;
        case CMT_ID_SCHAR:    sRc = cmtAnyWriteSChar(aAny, (int8_t)sBits); break;
        case CMT_ID_UCHAR:    sRc = cmtAnyWriteUChar(aAny, (uint8_t)sBits); break;
        case CMT_ID_SSHORT:   sRc = cmtAnyWriteSShort(aAny, (int16_t)sBits); break;
        case CMT_ID_USHORT:   sRc = cmtAnyWriteUShort(aAny, (uint16_t)sBits); break;
        case CMT_ID_SINT:     sRc = cmtAnyWriteSInt(aAny, (int32_t)sBits); break;
        case CMT_ID_UINT:     sRc = cmtAnyWriteUInt(aAny, (uint32_t)sBits); break;
        case CMT_ID_SLONG:    sRc = cmtAnyWriteSLong(aAny, (int64_t)sBits); break;
        case CMT_ID_ULONG:    sRc = cmtAnyWriteULong(aAny, sBits); break;
        // Dividing an integer gives a finite number; using the random bits directly could produce
        // a NaN.
        case CMT_ID_SFLOAT:   sRc = cmtAnyWriteSFloat(aAny, (float)(int32_t)sBits / 7.0f); break;
        case CMT_ID_SDOUBLE:  sRc = cmtAnyWriteSDouble(aAny, (double)(int64_t)sBits / 3.0); break;
        case CMT_ID_DATETIME: {
            cmtDateTime sDate = {(int16_t)sBits, 12, 31, 23, 59, 58, (uint32_t)(sBits >> 20), -540};
            sRc               = cmtAnyWriteDateTime(aAny, &sDate);
            break;
        }
        case CMT_ID_INTERVAL: {
            cmtInterval sInterval = {(int64_t)sBits, (int64_t)(sBits >> 7)};
            sRc                   = cmtAnyWriteInterval(aAny, &sInterval);
            break;
        }
        case CMT_ID_NUMERIC: {
            cmtNumeric sNumeric{};
            // The size covers the whole range, including 0 and the full data array.
            sNumeric.mSize      = (uint8_t)below(CMT_NUMERIC_DATA_SIZE + 1);
            sNumeric.mPrecision = 38;
            sNumeric.mScale     = (int16_t)(int8_t)sBits;
            sNumeric.mSign      = (uint8_t)below(2);
            memcpy(sNumeric.mData, bytes(CMT_NUMERIC_DATA_SIZE), CMT_NUMERIC_DATA_SIZE);
            sRc = cmtAnyWriteNumeric(aAny, &sNumeric);
            break;
        }
        case CMT_ID_VARIABLE:
        case CMT_ID_BINARY:
            // The type is set by hand here because the value is assembled from pieces, not handed
            // over in one write call.
            aAny->mType = sType;
            variable(&aAny->mValue.mVariable);
            break;
        case CMT_ID_IN_VARIABLE:
        case CMT_ID_IN_BINARY: {
            uint32_t sSize = below(mInPlaceMax + 1);
            sRc = sType == CMT_ID_IN_VARIABLE ? cmtAnyWriteInVariable(aAny, bytes(sSize), sSize)
                                              : cmtAnyWriteInBinary(aAny, bytes(sSize), sSize);
            break;
        }
        case CMT_ID_BIT:
        case CMT_ID_NIBBLE:
        case CMT_ID_IN_BIT:
        case CMT_ID_IN_NIBBLE: {
            // Packed bits or nibbles; the in-place kinds must fit one block.
            bool     sInPlace   = sType == CMT_ID_IN_BIT || sType == CMT_ID_IN_NIBBLE;
            bool     sBit       = sType == CMT_ID_BIT || sType == CMT_ID_IN_BIT;
            // Precision counts bits or nibbles, not bytes. With an in-place limit of 12 it reaches
            // 24, which is 12 bytes of nibbles or 3 bytes of bits. The split kinds go up to 8
            // times the variable limit, which is exactly that limit in bytes for bits.
            uint32_t sPrecision = below(sInPlace ? 2 * mInPlaceMax + 1 : 8 * mVariableMax + 1);
            uint8_t *sData      = bytes(sBit ? cmtBitGetPackedSize(sPrecision) : cmtNibbleGetPackedSize(sPrecision));
            // The four writers take the same arguments, so the choice is made once through a
            // function pointer.
            auto     sWrite     = sInPlace ? (sBit ? cmtAnyWriteInBit : cmtAnyWriteInNibble)
                                           : (sBit ? cmtAnyWriteBit : cmtAnyWriteNibble);
            sRc                 = sWrite(aAny, sData, sPrecision);
            break;
        }
        default: sRc = cmtAnyWriteLobLocator(aAny, sBits, (uint32_t)(sBits >> 13)); break;
        }
        ASSERT_EQ(sRc, 0);
    }

    void fill(cmiProtocol *aProtocol, const cmpForm *aForm)
    {
        // Allowed again for each operation, but only with the large limits: in blocks of at most
        // 120 bytes, 100000 bytes would take more than 800 packets.
        mBigLeft = mVariableMax >= 1000;
        // Fills the record from the form's field table, by kind and offset into mArg, so it needs
        // no knowledge of the single operations. A code without a form has nothing to fill.
        for (uint32_t i = 0; aForm != nullptr && i < aForm->mFieldCount; i++) {
            const cmpField *sField  = &aForm->mFields[i];
            uint8_t        *sMember = reinterpret_cast<uint8_t *>(&aProtocol->mArg) + sField->mOffset;
            uint64_t        sBits   = ((uint64_t)mRandom() << 32) | mRandom();
            switch (sField->mKind) {
            // The narrow kinds copy the first bytes of the random value; which bytes these are
            // depends on the machine, but any will do.
            case CMP_FIELD_UChar:      memcpy(sMember, &sBits, 1); break;
            case CMP_FIELD_UShort:     memcpy(sMember, &sBits, 2); break;
            case CMP_FIELD_UInt:
            case CMP_FIELD_SInt:       memcpy(sMember, &sBits, 4); break;
            case CMP_FIELD_ULong:
            case CMP_FIELD_SLong:      memcpy(sMember, &sBits, 8); break;
            case CMP_FIELD_Variable:   variable(reinterpret_cast<cmtVariable *>(sMember)); break;
            case CMP_FIELD_Collection: collection(reinterpret_cast<cmtCollection *>(sMember)); break;
            case CMP_FIELD_Any:        any(reinterpret_cast<cmtAny *>(sMember)); break;
            default:                   break;
            }
        }
    }
};


// Brings the layer up once before the first test and down after the last. gtest takes ownership of
// the registered object, so nothing here deletes it.
class LayerEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(cmiInitialize(-1), 0); }
    void TearDown() override { ASSERT_EQ(cmiFinalize(), 0); }
};
::testing::Environment *const gLayer = ::testing::AddGlobalTestEnvironment(new LayerEnvironment);

std::string errorText()
{
    char sNumber[16];
    // The top 20 bits of the code are the printed error number, which fits the five hex digits
    // exactly; the low 12 bits are left out.
    snprintf(sNumber, sizeof(sNumber), "ERR-%05X", vqiGetErrorCode() >> 12);
    return std::string(sNumber) + " " + vqiGetErrorMgr()->mErrorMessage;
}

// Compares the full code, including the low bits that errorText leaves out, and prints the
// readable form on a mismatch.
#define EXPECT_ERROR(aCode) EXPECT_EQ(vqiGetErrorCode(), (uint32_t)(aCode)) << errorText()

// A writing and a reading context over one in-memory link.
class LegacyPath : public ::testing::Test {
protected:
    // Both contexts share one link: what the writer sends lands in mLink.mPackets, and the reader
    // takes it from there.
    void SetUp() override
    {
        memoryLinkOpen(&mLink);
        memoryContextOpen(&mWriter, &mLink, CMP_MODULE_DB);
        memoryContextOpen(&mReader, &mLink, CMP_MODULE_DB);
    }
    void TearDown() override
    {
        EXPECT_EQ(cmiFreeCmBlock(&mWriter), 0) << errorText();
        EXPECT_EQ(cmiFreeCmBlock(&mReader), 0) << errorText();
        // Checked after both contexts are freed, because until then they may rightly hold blocks
        // of the link.
        EXPECT_EQ(mLink.mOutstanding, 0) << "every block went back";
    }

    // Puts a hand-made packet where the writer's would be, for input that the writer itself would
    // not produce.
    void queue(const std::vector<uint8_t> &aPacket) { mLink.mPackets.push_back(aPacket); }

    // Reads one operation for the caller; the record is finalised by the test.
    int read(cmiProtocol *aProtocol, vqp_bool_t *aIsEnd = nullptr)
    {
        vqp_bool_t sIsEnd = VQP_FALSE;
        // A caller that does not care about the end of the message passes null and gets a local
        // flag, so cmiReadProtocol is given a place to write to either way.
        return cmiReadProtocol(&mReader, aProtocol, 1000000, aIsEnd != nullptr ? aIsEnd : &sIsEnd);
    }

    MemoryLink         mLink;
    cmiProtocolContext mWriter;
    cmiProtocolContext mReader;
};

// Pieces of variables handed out by the layer's piece pool: after an operation has been
// written or read and finalised, none of its pieces may still be out.
int64_t piecesInUse()
{
    vqlMemPool *sPool  = gCmtVariablePiecePoolClient;
    int64_t     sCount = 0;
    // The pool is divided into sub-pools, and a factor of 0 or less still means there is one to
    // look at.
    for (int32_t i = 0; i < (sPool->mParallelFactor > 0 ? sPool->mParallelFactor : 1); i++) {
        for (vqlListNode *sList : {&sPool->mSubPools[i].mFullList, &sPool->mSubPools[i].mFreeList}) {
            for (vqlListNode *sNode = sList->mNext; sNode != sList; sNode = sNode->mNext) {
                const vqlMemPoolChunk *sChunk = static_cast<const vqlMemPoolChunk *>(sNode->mData);
                // A chunk counts its free elements, so the ones in use are the difference: 64
                // elements with 60 free add 4.
                sCount += sPool->mElementCount - (int64_t)sChunk->mFreeBlockCount;
            }
        }
    }
    return sCount;
}

// What one operation held before it was written. It has to be a copy, because the write finalises
// the record.
struct Written {
    uint8_t                           mModule;
    uint8_t                           mCode;
    std::vector<std::vector<uint8_t>> mValues;
};

// Writes a message of random operations of one module with random values into blocks of
// random capacity, reads it back and compares member by member.
void roundTrip(LegacyPath *aTest, cmiProtocolContext *aWriter, cmiProtocolContext *aReader, MemoryLink *aLink,
               uint8_t aModule, const std::vector<uint8_t> &aCodes, bool aSmallBlocks, uint32_t aSeed,
               std::vector<std::vector<uint8_t>> *aPackets)
{
    (void)aTest;
    cmpModule   *sModule = gCmpModuleClient[aModule];
    // Taken as a baseline and compared at the end, so the check does not depend on what was in use
    // before this call.
    int64_t      sPieces = piecesInUse();
    // In-place values cannot be split over blocks, so their limit stays below the smallest
    // capacity: 12 against 40, and 150 against 200. Variables may be far larger than a block,
    // which forces continuations.
    RecordFiller sFiller(aSeed, aSmallBlocks ? 12 : 150, aSmallBlocks ? 300 : 3000);
    aLink->mRandom.seed(aSeed);
    aLink->mCapacityMin = aSmallBlocks ? 40 : 200;
    aLink->mCapacityMax = aSmallBlocks ? 120 : 4096;
    // The module is set in two places on the writer, its table and the id in the outgoing header.
    // The reader is left alone and has to switch modules from the header it receives.
    aWriter->mModule    = sModule;
    aWriter->mWriteHeader.mLayout6.mModuleID = aModule;

    const cmpForm *const *sForms = aModule == CMP_MODULE_DB ? gCmpFormDBClient : gCmpFormRPClient;
    std::vector<Written>  sWritten;
    for (uint8_t sCode : aCodes) {
        cmiProtocol sOut;
        memset(&sOut, 0, sizeof(sOut));
        ASSERT_EQ(cmiInitializeProtocol(&sOut, sModule, sCode), 0);
        sFiller.fill(&sOut, sForms[sCode]);
        // Must stand before the write, which runs the finaliser and leaves nothing to compare
        // with.
        sWritten.push_back({aModule, sCode, recordSnapshot(&sOut, sForms[sCode])});
        ASSERT_EQ(cmiWriteProtocol(aWriter, &sOut), 0) << "code " << (int)sCode << ": " << errorText();
        EXPECT_EQ(sOut.mFinalizeFunction, cmpArgNULL) << "the write ran the finaliser";
    }
    ASSERT_EQ(cmiFlushProtocol(aWriter, 1), 0) << errorText();
    if (aPackets != nullptr) {
        // Copied now because the reads below take the packets off the link.
        aPackets->assign(aLink->mPackets.begin(), aLink->mPackets.end());
    }

    for (size_t i = 0; i < sWritten.size(); i++) {
        SCOPED_TRACE(::testing::Message() << "module " << (int)aModule << " operation " << (int)sWritten[i].mCode
                                          << " (" << i << " of " << sWritten.size() << ")");
        cmiProtocol sIn;
        memset(&sIn, 0, sizeof(sIn));
        vqp_bool_t sIsEnd = VQP_FALSE;
        ASSERT_EQ(cmiReadProtocol(aReader, &sIn, 1000000, &sIsEnd), 0) << errorText();
        ASSERT_EQ(sIn.mOpID, sWritten[i].mCode);
        EXPECT_EQ(aReader->mModule->mModuleID, aModule);
        // The end flag has to come with the last operation and not before, even where several
        // operations share the final block.
        EXPECT_EQ(sIsEnd == VQP_TRUE, i + 1 == sWritten.size());
        std::vector<std::vector<uint8_t>> sRead = recordSnapshot(&sIn, sForms[sIn.mOpID]);
        ASSERT_EQ(sRead.size(), sWritten[i].mValues.size());
        for (size_t f = 0; f < sRead.size(); f++) {
            EXPECT_EQ(sRead[f], sWritten[i].mValues[f]) << "member " << f;
        }
        // Returns the pieces and blocks this operation holds. The snapshot was taken before, so
        // the comparison does not depend on them.
        EXPECT_EQ(cmiFinalizeProtocol(&sIn), 0);
    }
    EXPECT_TRUE(aLink->mPackets.empty());
    EXPECT_EQ(piecesInUse(), sPieces) << "the finalisers gave every piece back";
    // On this path the numbering starts again with each message, so both sides stand at 0 once the
    // message is complete.
    EXPECT_EQ(aReader->mNextReadSeq, 0u);
    EXPECT_EQ(aWriter->mWriteHeader.mSerialNo, 0u);
}

// Writes one seed of the fuzz target: its reader byte, then each packet as a 16-bit
// length and its bytes.
void writeSeed(const std::string &aDir, const std::string &aName, uint8_t aMode,
               const std::vector<std::vector<uint8_t>> &aPackets)
{
    std::ofstream sOut(aDir + "/" + aName, std::ios::binary);
    // The reader byte goes first, ahead of the packets.
    sOut.put((char)aMode);
    for (const std::vector<uint8_t> &sPacket : aPackets) {
        // High byte first: a packet of 300 bytes is preceded by 1 and 44. Two bytes limit a packet
        // to 65535.
        sOut.put((char)(sPacket.size() >> 8));
        sOut.put((char)sPacket.size());
        sOut.write((const char *)sPacket.data(), (std::streamsize)sPacket.size());
    }
}

TEST_F(LegacyPath, EveryFormComesBackMemberByMember)
{
    // ZEPH_LEGACY_SEED_DIR: where to write the fuzz target's seed corpus from these runs.
    const char *sSeedDir = getenv("ZEPH_LEGACY_SEED_DIR");
    // Raised for each run, so no two runs of this test share their random values.
    uint32_t    sSeed    = 1;
    for (uint8_t sModule : {CMP_MODULE_DB, CMP_MODULE_RP}) {
        // The rp codes from MetaReplCheck onwards have no form to write, so the loop stops there;
        // a test of their own checks that writing them fails.
        uint8_t sForms = sModule == CMP_MODULE_DB ? CMP_OP_DB_FORM_MAX : CMP_OP_RP_MetaReplCheck;
        for (uint8_t sCode = 0; sCode < sForms; sCode++) {
            for (bool sSmall : {true, false}) {
                std::vector<std::vector<uint8_t>> sPackets;
                roundTrip(this, &mWriter, &mReader, &mLink, sModule, {sCode}, sSmall, sSeed++, &sPackets);
                // A fatal assertion inside roundTrip leaves only roundTrip. Going on would run the
                // next form on a link and contexts still holding the rest of the failed message.
                if (HasFatalFailure()) {
                    return;
                }
                // Runs that needed 40 packets or more are left out of the corpus.
                if (sSeedDir != nullptr && sPackets.size() < 40) {
                    writeSeed(sSeedDir, std::string(sModule == CMP_MODULE_DB ? "db-" : "rp-") + std::to_string(sCode) +
                                            (sSmall ? "-small" : "-large"),
                              (uint8_t)sCode, sPackets);
                }
            }
        }
    }
    // Messages of several operations, which then share blocks.
    std::mt19937 sRandom(99);
    for (int sRound = 0; sRound < 60; sRound++) {
        uint8_t              sModule = sRound % 2 == 0 ? CMP_MODULE_DB : CMP_MODULE_RP;
        uint8_t              sForms  = sModule == CMP_MODULE_DB ? CMP_OP_DB_FORM_MAX : CMP_OP_RP_MetaReplCheck;
        // One to four operations, with repeats allowed.
        std::vector<uint8_t> sCodes(1 + sRandom() % 4);
        for (uint8_t &sCode : sCodes) {
            sCode = (uint8_t)(sRandom() % sForms);
        }
        std::vector<std::vector<uint8_t>> sPackets;
        // The module alternates by 2 and small blocks come every 3 rounds, so both modules meet
        // both sizes: round 0 is db with small blocks, round 3 is rp with small blocks.
        roundTrip(this, &mWriter, &mReader, &mLink, sModule, sCodes, sRound % 3 == 0, sSeed++, &sPackets);
        if (HasFatalFailure()) {
            return;
        }
        if (sSeedDir != nullptr && sRound < 8) {
            // The reader byte of a mixed message is the round with the top bit set, so round 3
            // gives 0x83.
            writeSeed(sSeedDir, "message-" + std::to_string(sRound), (uint8_t)(0x80 | sRound), sPackets);
        }
    }
}

TEST_F(LegacyPath, CallbacksSeeEveryOperationOfTheMessage)
{
    // Static so that the lambda can reach them without a capture; only a lambda without captures
    // converts to the plain function pointer that a callback is. They survive a repeated run,
    // hence the clear.
    static std::vector<uint8_t> sSeen;
    static std::string          sText;
    sSeen.clear();
    auto sCallback = [](cmiProtocolContext *, cmiProtocol *aProtocol, void *, void *aUser) -> int {
        sSeen.push_back(aProtocol->mOpID);
        if (aProtocol->mOpID == CMP_OP_DB_Prepare) {
            cmtVariable *sText2 = &aProtocol->mArg.mDBPrepare.mStmtText;
            // The text is copied out inside the callback, while the operation is still intact.
            sText.assign(cmtVariableGetSize(sText2), '\0');
            cmtVariableGetData(sText2, (uint8_t *)sText.data(), (uint32_t)sText.size());
        }
        // The user pointer chooses the result: null means success, anything else returns 5.
        return aUser == nullptr ? 0 : 5;
    };
    ASSERT_EQ(cmiSetCallback(CMP_MODULE_DB, CMP_OP_DB_Prepare, sCallback), 0);
    ASSERT_EQ(cmiSetCallback(CMP_MODULE_DB, CMP_OP_DB_Cancel, sCallback), 0);

    // Long enough to need a second block, which the short Cancel then shares. That is why two
    // operations make two packets.
    std::string sStatement(50000, 's');
    cmiProtocol sOut;
    ASSERT_EQ(cmiInitializeProtocol(&sOut, &gCmpModuleClientDB, CMP_OP_DB_Prepare), 0);
    ASSERT_EQ(cmtVariableSetData(&sOut.mArg.mDBPrepare.mStmtText, (uint8_t *)sStatement.data(),
                                 (uint32_t)sStatement.size()),
              0);
    ASSERT_EQ(cmiWriteProtocol(&mWriter, &sOut), 0);
    ASSERT_EQ(cmiInitializeProtocol(&sOut, &gCmpModuleClientDB, CMP_OP_DB_Cancel), 0);
    ASSERT_EQ(cmiWriteProtocol(&mWriter, &sOut), 0);
    ASSERT_EQ(cmiFlushProtocol(&mWriter, 1), 0);
    EXPECT_EQ(mLink.mPackets.size(), 2u);

    // One call handles the whole message, both operations, and gives back the last block, so no
    // read block remains.
    EXPECT_EQ(cmiReadProtocolAndCallback(&mReader, nullptr, 1000000), 0) << errorText();
    EXPECT_EQ(sSeen, (std::vector<uint8_t>{CMP_OP_DB_Prepare, CMP_OP_DB_Cancel}));
    EXPECT_EQ(sText, sStatement);
    EXPECT_TRUE(cmtListIsEmpty(&mReader.mReadBlockList));
    EXPECT_EQ(mReader.mReadBlock, nullptr);
    EXPECT_EQ(mLink.mResCompletes, 1u);

    // A callback's own result comes back as it is, the operation finalised.
    ASSERT_EQ(cmiInitializeProtocol(&sOut, &gCmpModuleClientDB, CMP_OP_DB_Cancel), 0);
    ASSERT_EQ(cmiWriteProtocol(&mWriter, &sOut), 0);
    ASSERT_EQ(cmiFlushProtocol(&mWriter, 1), 0);
    // Only the address matters: a pointer that is not null makes the callback return 5.
    int sUser = 1;
    EXPECT_EQ(cmiReadProtocolAndCallback(&mReader, &sUser, 1000000), 5);
    // The next call finishes that message, whose last block was read.
    EXPECT_EQ(cmiReadProtocolAndCallback(&mReader, nullptr, 1000000), 0) << errorText();
    EXPECT_EQ(mReader.mReadBlock, nullptr);

    // An operation nobody registered fails with the module's null callback.
    ASSERT_EQ(cmiInitializeProtocol(&sOut, &gCmpModuleClientDB, CMP_OP_DB_Free), 0);
    ASSERT_EQ(cmiWriteProtocol(&mWriter, &sOut), 0);
    ASSERT_EQ(cmiFlushProtocol(&mWriter, 1), 0);
    EXPECT_EQ(cmiReadProtocolAndCallback(&mReader, nullptr, 1000000), -1);
    EXPECT_ERROR(CME_ERR_CALLBACK_NOT_EXIST);

    // Registrations belong to the module and outlast the test, so they are taken back here.
    ASSERT_EQ(cmiSetCallback(CMP_MODULE_DB, CMP_OP_DB_Prepare, nullptr), 0);
    ASSERT_EQ(cmiSetCallback(CMP_MODULE_DB, CMP_OP_DB_Cancel, nullptr), 0);
}

TEST_F(LegacyPath, BaseOperationsAreAnsweredOnTheWay)
{
    // A base handshake, then a db operation in the same message: the caller gets the db
    // operation, the peer its answer.
    queue(legacyPacket(0, CMP_MODULE_BASE, hexBytesOf({CMP_OP_BASE_Handshake, 1, 1, 9}), 3, 4));
    // The second block changes the module from base to db within one message, allowed here because
    // the handshake was complete. The payload is the code and a big-endian 32-bit statement id, 9.
    queue(legacyPacket(1 | CMP_HEADER_SERIAL_LAST, CMP_MODULE_DB, hexBytesOf({CMP_OP_DB_Cancel, 0, 0, 0, 9})));
    cmiProtocol sIn;
    vqp_bool_t  sIsEnd = VQP_FALSE;
    ASSERT_EQ(read(&sIn, &sIsEnd), 0) << errorText();
    EXPECT_EQ(sIn.mOpID, CMP_OP_DB_Cancel);
    EXPECT_EQ(sIn.mArg.mDBCancel.mStmtID, 9u);
    EXPECT_EQ(sIsEnd, VQP_TRUE);
    // The link has one packet list for both directions. The two queued packets were consumed, so
    // what is left is the answer.
    ASSERT_EQ(mLink.mPackets.size(), 1u);
    const std::vector<uint8_t> &sAnswer = mLink.mPackets.front();
    EXPECT_EQ(sAnswer[0], CMP_HEADER_SIGN_LEGACY);
    // The answer is a message of its own: number 0 with the last bit.
    EXPECT_EQ(cmtGetBE32(&sAnswer[4]), CMP_HEADER_SERIAL_LAST);
    EXPECT_EQ(sAnswer[10], CMP_MODULE_BASE);
    EXPECT_EQ(cmtGetBE16(&sAnswer[12]), 4) << "the answer comes from the session asked";
    EXPECT_EQ(cmtGetBE16(&sAnswer[14]), 3) << "and goes to the session that asked";
    EXPECT_EQ(std::vector<uint8_t>(sAnswer.begin() + 16, sAnswer.end()),
              hexBytesOf({CMP_OP_BASE_Handshake, 1, 1, 6}));
    // Without this the next read would take the reader's own answer as input. It also ends the
    // life of what sAnswer refers to.
    mLink.mPackets.clear();
    EXPECT_EQ(cmiFinalizeProtocol(&sIn), 0);

    // A base error from the peer fails the read; it does not end the process.
    queue(legacyPacket(CMP_HEADER_SERIAL_LAST, CMP_MODULE_BASE, hexBytesOf({CMP_OP_BASE_Error, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1})));
    // The previous message ended with its last bit, so number 0 is expected again and the error
    // comes from the operation, not from the numbering.
    EXPECT_EQ(read(&sIn), -1);
    EXPECT_ERROR(CME_ERR_INVALID_PROTOCOL_SEQUENCE);
}

TEST_F(LegacyPath, RefusesWhatThePeerMustNotSend)
{
    // One row: the packets to deliver and the error that reading a single operation from them must
    // give.
    struct Case {
        const char                       *mName;
        std::vector<std::vector<uint8_t>> mPackets;
        uint32_t                          mError;
    };
    // A Message whose variable goes on in the next block: code, then a non-last piece.
    std::vector<uint8_t> sStart = hexBytesOf({CMP_OP_DB_Message, 0, 0, 0, 0, 0, 1, 0, 'a'});
    // The matching continuation: code again, offset 1, length 1, last mark 1, one byte. Sent after
    // sStart as block 1 of the db module it would complete the value "ab".
    std::vector<uint8_t> sRest  = hexBytesOf({CMP_OP_DB_Message, 0, 0, 0, 1, 0, 1, 1, 'b'});
    // The rows that begin with sStart change one thing about the continuation: its code, its
    // module, its number or its presence. The value cut short announces 9 bytes and carries 1.
    const Case sCases[] = {
        {"a continuation with another code",
         {legacyPacket(0, CMP_MODULE_DB, sStart), legacyPacket(CMP_HEADER_SERIAL_LAST | 1, CMP_MODULE_DB,
                                                                hexBytesOf({CMP_OP_DB_ErrorInfo, 0, 0, 0, 1, 0, 1, 1, 'b'}))},
         CME_ERR_INVALID_PROTOCOL_SEQUENCE},
        {"a continuation in another module",
         {legacyPacket(0, CMP_MODULE_DB, sStart), legacyPacket(CMP_HEADER_SERIAL_LAST | 1, CMP_MODULE_RP, sRest)},
         CME_ERR_INVALID_PROTOCOL_SEQUENCE},
        {"a block out of sequence",
         {legacyPacket(0, CMP_MODULE_DB, sStart), legacyPacket(CMP_HEADER_SERIAL_LAST | 2, CMP_MODULE_DB, sRest)},
         CME_ERR_INVALID_PROTOCOL_SEQUENCE},
        {"a header naming module 3", {legacyPacket(CMP_HEADER_SERIAL_LAST, 3, sRest)}, CME_ERR_UNKNOWN_MODULE},
        {"a db code without a form",
         {legacyPacket(CMP_HEADER_SERIAL_LAST, CMP_MODULE_DB, hexBytesOf({CMP_OP_DB_Handshake, 1}))},
         CME_ERR_INVALID_OPERATION},
        {"an rp code without a usable form",
         {legacyPacket(CMP_HEADER_SERIAL_LAST, CMP_MODULE_RP, hexBytesOf({CMP_OP_RP_AckEager, 1}))},
         CME_ERR_INVALID_OPERATION},
        {"a value cut inside its block",
         {legacyPacket(CMP_HEADER_SERIAL_LAST, CMP_MODULE_DB, hexBytesOf({CMP_OP_DB_Message, 0, 0, 0, 0, 0, 9, 1, 'a'}))},
         CME_ERR_PROTOCOL_MARSHAL},
        {"a packet of the current layout", {currentLayoutPacket(sRest)}, CME_ERR_PROTOCOL_MARSHAL},
        {"the stream ends inside an operation", {legacyPacket(0, CMP_MODULE_DB, sStart)}, CME_ERR_CONNECTION_CLOSED},
    };
    for (const Case &sCase : sCases) {
        SCOPED_TRACE(sCase.mName);
        mLink.mPackets.assign(sCase.mPackets.begin(), sCase.mPackets.end());
        // Set again for each row, so a header of the other layout in one row cannot influence the
        // next.
        mLink.mPacketType = CMP_PACKET_TYPE_LEGACY;
        cmiProtocol sIn;
        EXPECT_EQ(read(&sIn), -1);
        EXPECT_ERROR(sCase.mError);
        // No field may be left to read; otherwise the next call would go on with the dropped
        // operation instead of starting a new one.
        EXPECT_EQ(mReader.mMarshalState.mFieldLeft, 0u) << "the operation was dropped whole";
        // Held at most: the block received last and the one before it, which the next
        // read gives back.
        EXPECT_LE(mLink.mOutstanding, 2);
        // The next message starts afresh.
        mLink.mPackets.clear();
        // A refused message can stop at any number, while the next row begins at 0 again.
        mReader.mNextReadSeq = 0;
        if (mReader.mReadBlock != nullptr) {
            // Moving the cursor to the data end marks the block as used up, so the next read
            // fetches a new one instead of parsing the remains.
            mReader.mReadBlock->mCursor = mReader.mReadBlock->mDataSize;
        }
    }
}

TEST_F(LegacyPath, OneOperationHoldsABoundedNumberOfBlocks)
{
    // Tests both sides of the limit. It counts continuations, so the first block comes on top of
    // it.
    for (uint32_t sContinuations : {CMI_READ_PROTOCOL_BLOCK_MAX, CMI_READ_PROTOCOL_BLOCK_MAX + 1}) {
        SCOPED_TRACE(sContinuations);
        // One byte per block, never the last piece until the final block.
        queue(legacyPacket(0, CMP_MODULE_DB, hexBytesOf({CMP_OP_DB_Message, 0, 0, 0, 0, 0, 1, 0, 'x'})));
        for (uint32_t i = 1; i <= sContinuations; i++) {
            bool                 sLast = i == sContinuations;
            std::vector<uint8_t> sPiece(8, 0);
            sPiece[0] = CMP_OP_DB_Message;
            // The piece's offset within the value. With one byte per block it equals the block
            // number.
            cmtPutBE32(&sPiece[1], i);
            cmtPutBE16(&sPiece[5], 1);
            // A piece of an unfinished value carries 0 here, and that is what makes the reader
            // fetch another block.
            sPiece[7] = sLast ? 1 : 0;
            sPiece.push_back('x');
            queue(legacyPacket(sLast ? (i | CMP_HEADER_SERIAL_LAST) : i, CMP_MODULE_DB, sPiece));
        }
        cmiProtocol sIn;
        if (sContinuations <= CMI_READ_PROTOCOL_BLOCK_MAX) {
            ASSERT_EQ(read(&sIn), 0) << errorText();
            // One byte from the first block and one from each continuation.
            EXPECT_EQ(cmtVariableGetSize(&sIn.mArg.mDBMessage.mMessage), sContinuations + 1);
            // The blocks stay out until the operation is finalised, one for each byte of the
            // value. This is the memory that the limit keeps bounded.
            EXPECT_EQ(mLink.mOutstanding, (int64_t)sContinuations + 1);
            EXPECT_EQ(cmiFinalizeProtocol(&sIn), 0);
        } else {
            EXPECT_EQ(read(&sIn), -1);
            EXPECT_ERROR(CME_ERR_PROTOCOL_MARSHAL);
            EXPECT_LE(mLink.mOutstanding, 1) << "what the operation held went back";
            // Reading stopped before the end, so packets of the refused message may still wait on
            // the link and must not reach a later read.
            mLink.mPackets.clear();
        }
        mReader.mNextReadSeq = 0;
    }
}

TEST_F(LegacyPath, RpOperationsWithoutAFormFailToWrite)
{
    mWriter.mModule                          = &gCmpModuleClientRP;
    // The header must name the rp module too; setting the context's module does not change it.
    mWriter.mWriteHeader.mLayout6.mModuleID = CMP_MODULE_RP;
    for (uint8_t sCode = CMP_OP_RP_MetaReplCheck; sCode < CMP_OP_RP_FORM_MAX; sCode++) {
        cmiProtocol sOut;
        ASSERT_EQ(cmiInitializeProtocol(&sOut, &gCmpModuleClientRP, sCode), 0);
        // Clears the error of the previous round, so that the code checked below comes from this
        // write.
        vqiClearError();
        EXPECT_EQ(cmiWriteProtocol(&mWriter, &sOut), -1);
        EXPECT_ERROR(CME_ERR_INVALID_OPERATION);
        // A block left here would go out with the next flush and carry part of an operation that
        // was refused.
        EXPECT_EQ(mWriter.mWriteBlock, nullptr) << "nothing of it is left to be sent";
    }
    EXPECT_TRUE(mLink.mPackets.empty());
}

TEST_F(LegacyPath, AFieldThatFitsNoBlockFailsTheWrite)
{
    // An in-place list larger than any block could hold.
    std::vector<uint8_t> sList(500, 7);
    // Equal limits fix the capacity, so 500 bytes cannot fit whatever the random choice. A list
    // held in place may not continue in a second block.
    mLink.mCapacityMin = mLink.mCapacityMax = 256;
    cmiProtocol sOut;
    ASSERT_EQ(cmiInitializeProtocol(&sOut, &gCmpModuleClientDB, CMP_OP_DB_LobFreeAll), 0);
    ASSERT_EQ(cmtCollectionWriteInVariable(&sOut.mArg.mDBLobFreeAll.mListData, sList.data(), (uint32_t)sList.size()), 0);
    EXPECT_EQ(cmiWriteProtocol(&mWriter, &sOut), -1);
    EXPECT_ERROR(CME_ERR_PROTOCOL_MARSHAL);
    EXPECT_EQ(mWriter.mWriteBlock, nullptr);
    // One block may already have gone out before the field proves too large even for a fresh one.
    EXPECT_LE(mLink.mPackets.size(), 1u);
}

// --- end to end over a socket pair of UNIX-domain links

class LegacySocketPair : public ::testing::Test {
protected:
    void SetUp() override
    {
        int sFds[2];
        // A connected pair in one process, so the test needs no listener, socket path or second
        // thread.
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sFds), 0);
        for (int i = 0; i < 2; i++) {
            cmiLink *sLink = nullptr;
            ASSERT_EQ(cmiAllocLink(&sLink, CMN_LINK_TYPE_PEER_CLIENT, CMN_LINK_IMPL_UNIX), 0) << errorText();
            mLinks[i]                                             = static_cast<cmnLinkPeer *>(sLink);
            // The link is handed its end of the pair directly instead of connecting by itself.
            static_cast<cmnLinkPeerUNIX *>(sLink)->mDesc.mSock = {sFds[i], VQP_TRUE};
            cmiMakeCmBlockNull(&mContexts[i]);
            ASSERT_EQ(cmiAllocCmBlock(&mContexts[i], CMP_MODULE_DB, sLink, nullptr), 0) << errorText();
        }
        // The writer speaks the older layout from its first block; the reader learns it
        // from the first header it reads.
        mLinks[0]->mPacketType                         = CMP_PACKET_TYPE_LEGACY;
        mContexts[0].mWriteHeader.mHeaderSign          = CMP_HEADER_SIGN_LEGACY;
        mContexts[0].mWriteHeader.mLayout6.mModuleID   = CMP_MODULE_DB;
        // On this path write blocks are the link's, taken for each message.
        for (int i = 0; i < 2; i++) {
            // Setup gave each context a write block. It goes back through the link's own
            // operation, and the pointer is then cleared so that the block is not released again
            // with the context.
            ASSERT_EQ(mLinks[i]->mPeerOp->mFreeBlock(mLinks[i], mContexts[i].mWriteBlock), 0);
            mContexts[i].mWriteBlock = nullptr;
        }
    }
    void TearDown() override
    {
        for (int i = 0; i < 2; i++) {
            // The context goes first, because releasing its blocks needs the link.
            EXPECT_EQ(cmiFreeCmBlock(&mContexts[i]), 0) << errorText();
            EXPECT_EQ(cmiFreeLink(mLinks[i]), 0);
        }
    }

    void writePrepare(const std::string &aText)
    {
        cmiProtocol sOut;
        ASSERT_EQ(cmiInitializeProtocol(&sOut, &gCmpModuleClientDB, CMP_OP_DB_Prepare), 0);
        // A fixed id; the tests below look at the operation code and the text.
        sOut.mArg.mDBPrepare.mStmtID = 4;
        ASSERT_EQ(cmtVariableSetData(&sOut.mArg.mDBPrepare.mStmtText, (uint8_t *)aText.data(), (uint32_t)aText.size()),
                  0);
        // Leaves the flush to the test, which decides whether the block ends the message.
        ASSERT_EQ(cmiWriteProtocol(&mContexts[0], &sOut), 0) << errorText();
    }

    int readOne(cmiProtocol *aProtocol, vqp_bool_t *aIsEnd)
    {
        return cmiReadProtocol(&mContexts[1], aProtocol, 2000000, aIsEnd);
    }

    cmnLinkPeer       *mLinks[2] = {nullptr, nullptr};
    cmiProtocolContext mContexts[2];
};

TEST_F(LegacySocketPair, MessagesStartTheirSequenceAgain)
{
    std::string sLong(70000, 'q');
    std::string sShort = "select 1";
    // Long, short, long: the second and third message show that nothing of the one before, neither
    // its numbers nor its blocks, affects the next.
    for (int sMessage = 0; sMessage < 3; sMessage++) {
        const std::string &sText = sMessage == 1 ? sShort : sLong;
        writePrepare(sText);
        // One thread plays both sides, so the whole message is sent before any of it is read.
        ASSERT_EQ(cmiFlushProtocol(&mContexts[0], 1), 0) << errorText();
        EXPECT_EQ(mContexts[0].mWriteHeader.mSerialNo, 0u);

        cmiProtocol sIn;
        vqp_bool_t  sIsEnd = VQP_FALSE;
        ASSERT_EQ(readOne(&sIn, &sIsEnd), 0) << errorText();
        EXPECT_EQ(sIsEnd, VQP_TRUE);
        // Going back to 0 is the rule of this layout. In the current layout the numbers run on
        // from message to message.
        EXPECT_EQ(mContexts[1].mNextReadSeq, 0u);
        std::string sRead(cmtVariableGetSize(&sIn.mArg.mDBPrepare.mStmtText), '\0');
        ASSERT_EQ(cmtVariableGetData(&sIn.mArg.mDBPrepare.mStmtText, (uint8_t *)sRead.data(), (uint32_t)sRead.size()),
                  0);
        EXPECT_EQ(sRead, sText);
        EXPECT_EQ(cmiFinalizeProtocol(&sIn), 0);
    }
    // The reader's link was not told the layout; it took it from the first header.
    EXPECT_EQ(mLinks[1]->mPacketType, CMP_PACKET_TYPE_LEGACY);
}

// The peer's packets written straight into the other end of the pair.
TEST_F(LegacySocketPair, RefusesAForeignContinuationAndModuleThree)
{
    // Writing to the first link's descriptor bypasses the writing context, which would not produce
    // such packets.
    int sPeer = static_cast<cmnLinkPeerUNIX *>(mLinks[0])->mDesc.mSock.mHandle;
    auto sSend = [sPeer](const std::vector<uint8_t> &aPacket) {
        // The check also covers a short write. Inside a lambda a fatal assertion leaves the lambda
        // alone, not the test.
        ASSERT_EQ(write(sPeer, aPacket.data(), aPacket.size()), (ssize_t)aPacket.size());
    };
    sSend(legacyPacket(0, CMP_MODULE_DB, hexBytesOf({CMP_OP_DB_Message, 0, 0, 0, 0, 0, 1, 0, 'a'})));
    // Number and module are right and only the code differs from the operation begun, so the
    // refusal rests on the code.
    sSend(legacyPacket(1 | CMP_HEADER_SERIAL_LAST, CMP_MODULE_DB,
                       hexBytesOf({CMP_OP_DB_PlanGet, 0, 0, 0, 1, 0, 1, 1, 'b'})));
    cmiProtocol sIn;
    vqp_bool_t  sIsEnd = VQP_FALSE;
    EXPECT_EQ(readOne(&sIn, &sIsEnd), -1);
    EXPECT_ERROR(CME_ERR_INVALID_PROTOCOL_SEQUENCE);

    // Number 0 is right here without a manual reset: the refused message was received up to its
    // last block, so the numbering has started again.
    sSend(legacyPacket(CMP_HEADER_SERIAL_LAST, 3, hexBytesOf({CMP_OP_DB_Cancel, 0, 0, 0, 1})));
    EXPECT_EQ(readOne(&sIn, &sIsEnd), -1);
    EXPECT_ERROR(CME_ERR_UNKNOWN_MODULE);

    // A good message after them is read as usual.
    sSend(legacyPacket(CMP_HEADER_SERIAL_LAST, CMP_MODULE_DB, hexBytesOf({CMP_OP_DB_Cancel, 0, 0, 0, 8})));
    // The connection stays usable after two refusals, and nothing of them shows in this operation.
    ASSERT_EQ(readOne(&sIn, &sIsEnd), 0) << errorText();
    EXPECT_EQ(sIn.mOpID, CMP_OP_DB_Cancel);
    EXPECT_EQ(sIn.mArg.mDBCancel.mStmtID, 8u);
    EXPECT_EQ(sIsEnd, VQP_TRUE);
    EXPECT_EQ(cmiFinalizeProtocol(&sIn), 0);
}

TEST_F(LegacySocketPair, FlushEndsAMessageWithAnEmptyBlock)
{
    // Nothing sent yet: an end flush sends nothing.
    ASSERT_EQ(cmiFlushProtocol(&mContexts[0], 1), 0);
    EXPECT_EQ(mContexts[0].mWriteHeader.mSerialNo, 0u);
    writePrepare("abc");
    // Sends the block without the last bit. The number moves to 1 and the block is handed over, so
    // the writer holds none.
    ASSERT_EQ(cmiFlushProtocol(&mContexts[0], 0), 0);
    EXPECT_EQ(mContexts[0].mWriteHeader.mSerialNo, 1u);
    EXPECT_EQ(mContexts[0].mWriteBlock, nullptr);
    // Nothing is waiting, yet a message has begun, so its end must still reach the peer. The
    // number tells the cases apart: at 0 an end flush sends nothing, at 1 it sends an empty last
    // block.
    ASSERT_EQ(cmiFlushProtocol(&mContexts[0], 1), 0);
    EXPECT_EQ(mContexts[0].mWriteHeader.mSerialNo, 0u);

    cmiProtocol sIn;
    // Starts as true, so the false checked below must have been written by the read.
    vqp_bool_t  sIsEnd = VQP_TRUE;
    ASSERT_EQ(readOne(&sIn, &sIsEnd), 0) << errorText();
    EXPECT_EQ(sIn.mOpID, CMP_OP_DB_Prepare);
    EXPECT_EQ(sIsEnd, VQP_FALSE) << "the message goes on";
    EXPECT_EQ(cmiFinalizeProtocol(&sIn), 0);
    // The empty final block: received with bit 31, no operation in it.
    ASSERT_EQ(cmiReadBlock(&mContexts[1], 2000000), 0) << errorText();
    // The empty block takes the next number, 1, together with the last bit, and brings the reader
    // back to 0 like any other end.
    EXPECT_EQ(mContexts[1].mReadHeader.mSerialNo, 1u | CMP_HEADER_SERIAL_LAST);
    EXPECT_EQ(mContexts[1].mReadHeader.mPayloadLength, 0u);
    EXPECT_EQ(mContexts[1].mNextReadSeq, 0u);
}

} // namespace
