// Protocol modules: operation names, callback registration, the base module's
// field-by-field marshalling and its handshake answer.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "cm/cme/cme.h"
#include "cm/cmi/cmi.h"
#include "cm/cmi/cmi_fake_link.h"

using namespace zeph::test;

namespace {

// Brings the layer up once before the first test and down after the last, not around each test.
// gtest takes ownership of the registered environment, so nothing here deletes it.
class LayerEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(cmiInitialize(-1), 0); }
    void TearDown() override { ASSERT_EQ(cmiFinalize(), 0); }
};
::testing::Environment *const gLayer = ::testing::AddGlobalTestEnvironment(new LayerEnvironment);

int callbackAccept(cmiProtocolContext *, cmiProtocol *, void *, void *)
{
    return 0;
}

TEST(ProtocolModule, OperationNamesByModuleAndCode)
{
    struct Case {
        uint32_t    mModule;
        uint32_t    mCode;
        const char *mName;
    };
    const Case sCases[] = {
        {0, 0, "CMP_OP_BASE_Error"},           {0, 1, "CMP_OP_BASE_Handshake"},
        {0, 2, "CMP_OP_BASE_MAX_VER1"},        {1, 0, "CMP_OP_DB_Message"},
        {1, 1, "CMP_OP_DB_ErrorResult"},       {1, 40, "CMP_OP_DB_FetchEndResult"},
        {1, 71, "CMP_OP_DB_ParamDataInResult"}, {1, 72, "CMP_OP_DB_Handshake"},
        {1, 73, "CMP_OP_DB_HandshakeResult"},  {1, 78, "CMP_OP_DB_ConnectEx"},
        {1, 82, "CMP_OP_DB_IPCDALastOpEnded"}, {1, 106, "CMP_OP_DB_ShardStmtPartialRollbackResult"},
        {1, 108, "CMP_OP_DB_ShardNodeReportResult"}, {1, 109, "CMP_OP_DB_MAX"},
        {2, 0, "CMP_OP_RP_Version"},           {2, 44, "CMP_OP_RP_AckonDML"},
        {2, 55, "CMP_OP_RP_MetaInitialize"},   {2, 56, "CMP_OP_RP_MAX_VER1"},
    };
    // The last row of each module is its bound, which has a name of its own: 2 in base, 109 in db,
    // 56 in rp. That is why the tables below hold 3, 110 and 57 names, one more than the bound.
    for (const Case &sCase : sCases) {
        EXPECT_STREQ(cmiGetOpName(sCase.mModule, sCase.mCode), sCase.mName)
            << "module " << sCase.mModule << " code " << sCase.mCode;
    }

    // Every code up to the bound has a name of its module, and no two are the same.
    struct Table {
        const char *const *mNames;
        size_t             mCount;
        const char        *mPrefix;
    };
    const Table sTables[] = {
        {gCmpOpBaseMapClient, 3, "CMP_OP_BASE_"},
        {gCmpOpDBMapClient, 110, "CMP_OP_DB_"},
        {gCmpOpRPMapClient, 57, "CMP_OP_RP_"},
    };
    for (const Table &sTable : sTables) {
        std::set<std::string> sSeen;
        for (size_t i = 0; i < sTable.mCount; i++) {
            ASSERT_NE(sTable.mNames[i], nullptr) << sTable.mPrefix << i;
            // rfind from position 0 can match at the start alone, so a result of 0 means the name
            // begins with the prefix. The set below compares texts and not pointers, and insert
            // reports false for a repeated name.
            EXPECT_EQ(std::string(sTable.mNames[i]).rfind(sTable.mPrefix, 0), 0u) << sTable.mNames[i];
            EXPECT_TRUE(sSeen.insert(sTable.mNames[i]).second) << sTable.mNames[i];
        }
    }
    // The code travels as a byte in the packets, so its value must not move. An entry inserted in
    // the middle of the enum would shift those behind it and fail here.
    EXPECT_EQ(CMP_OP_DB_Handshake, 72);
    EXPECT_EQ(CMP_OP_DB_IPCDALastOpEnded, 82);
    EXPECT_EQ(CMP_OP_DB_MAX, 109);
}

TEST(ProtocolModule, ModuleRecordsAreIndexedById)
{
    struct Case {
        const char *mName;
        uint8_t     mVersionMax, mOpMaxLegacy, mOpMax;
    };
    const Case sCases[] = {{"base", 2, 2, 2}, {"db", 7, 72, 109}, {"rp", 2, 56, 56}};
    // The row number is the module id: base 0, db 1, rp 2. Only db has codes above its legacy
    // bound, from 72 up to 109; in the other two both bounds coincide.
    for (uint8_t i = 0; i < CMP_MODULE_MAX; i++) {
        const cmpModule *sModule = gCmpModuleClient[i];
        EXPECT_STREQ(sModule->mName, sCases[i].mName);
        EXPECT_EQ(sModule->mModuleID, i);
        EXPECT_EQ(sModule->mVersionMax, sCases[i].mVersionMax);
        EXPECT_EQ(sModule->mOpMaxLegacy, sCases[i].mOpMaxLegacy);
        EXPECT_EQ(sModule->mOpMax, sCases[i].mOpMax);
    }
}

TEST(ProtocolModule, RegistrationChecksModuleAndCodeAndLeavesTheTableOnFailure)
{
    // Puts the refusing callback back into the db slots, so registrations left by an earlier test
    // cannot influence this one.
    ASSERT_EQ(cmpModuleInitializeStatic(), 0);
    for (uint32_t i = 0; i < CMP_OP_DB_MAX; i++) {
        ASSERT_EQ(gCmpCallbackFunctionDBClient[i], cmpCallbackNULL);
    }
    struct Case {
        uint8_t  mModule;
        uint8_t  mCode;
        int      mResult;
        uint32_t mError;
    };
    // 108 is the last db code and 109 the first refused, as are 55 and 56 for rp. Code 1 exists in
    // base, yet that module takes no registrations, so the error names the module and not the
    // code. Module 3 lies past the last one.
    const Case sCases[] = {
        {1, 108, 0, 0},
        {1, 109, -1, CME_ERR_INVALID_OPERATION},
        {1, 255, -1, CME_ERR_INVALID_OPERATION},
        {2, 55, 0, 0},
        {2, 56, -1, CME_ERR_INVALID_OPERATION},
        {0, 1, -1, CME_ERR_INVALID_MODULE},
        {3, 1, -1, CME_ERR_INVALID_MODULE},
    };
    for (const Case &sCase : sCases) {
        SCOPED_TRACE(::testing::Message() << "module " << (int)sCase.mModule << " code " << (int)sCase.mCode);
        EXPECT_EQ(cmiSetCallback(sCase.mModule, sCase.mCode, callbackAccept), sCase.mResult);
        if (sCase.mResult != 0) {
            EXPECT_EQ(vqiGetErrorCode(), sCase.mError);
        }
    }
    // Checked after the refused rows have run, so a refused call that overwrote one of these
    // slots, or the built-in handshake callback, would show.
    EXPECT_EQ(gCmpCallbackFunctionDBClient[108], callbackAccept);
    EXPECT_EQ(gCmpCallbackFunctionRPClient[55], callbackAccept);
    EXPECT_EQ(gCmpCallbackFunctionBASEClient[1], cmpCallbackBASEHandshake);

    // A null callback puts the refusing one back.
    ASSERT_EQ(cmiSetCallback(1, 108, nullptr), 0);
    EXPECT_EQ(gCmpCallbackFunctionDBClient[108], cmpCallbackNULL);
    EXPECT_EQ(cmpCallbackNULL(nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_CALLBACK_NOT_EXIST);

    // The driver's own set of reply codes all fit the db table.
    const uint8_t sDriverCodes[] = {0,  1,  7,  9,  11, 13, 15, 17, 18, 22, 26, 29, 35, 37, 38, 40,  42,  44, 46,
                                    48, 50, 52, 55, 57, 59, 61, 62, 71, 77, 79, 84, 86, 98, 100, 102, 104, 106};
    EXPECT_EQ(sizeof(sDriverCodes), 37u);
    for (uint8_t sCode : sDriverCodes) {
        EXPECT_EQ(cmiSetCallback(1, sCode, callbackAccept), 0) << (int)sCode;
    }
    ASSERT_EQ(cmpModuleInitializeStatic(), 0);
}

TEST(ProtocolModule, OperationRecordOwesTheFinaliserOnlyWhileSetUp)
{
    cmiProtocol sProtocol;
    memset(&sProtocol, 0, sizeof(sProtocol));
    ASSERT_EQ(cmiInitializeProtocol(&sProtocol, &gCmpModuleClientBASE, CMP_OP_BASE_Error), 0);
    EXPECT_EQ(sProtocol.mOpID, CMP_OP_BASE_Error);
    // The record itself notes the finaliser, since cmiFinalizeProtocol is given no module to look
    // it up in. Afterwards cmpArgNULL stands there, so a repeated call does not release the
    // message twice.
    EXPECT_EQ(sProtocol.mFinalizeFunction, cmpArgFinalizeBASEError);
    ASSERT_EQ(cmiFinalizeProtocol(&sProtocol), 0);
    EXPECT_EQ(sProtocol.mFinalizeFunction, cmpArgNULL);

    ASSERT_EQ(cmiInitializeProtocol(&sProtocol, &gCmpModuleClientBASE, CMP_OP_BASE_Handshake), 0);
    // Nothing is owed, so the record can be set up again below without being finalised in between.
    EXPECT_EQ(sProtocol.mFinalizeFunction, cmpArgNULL);

    // A db operation with a variable owes its own finaliser; one without owes none.
    ASSERT_EQ(cmiInitializeProtocol(&sProtocol, &gCmpModuleClientDB, CMP_OP_DB_Message), 0);
    EXPECT_EQ(sProtocol.mFinalizeFunction, cmpArgFinalizeDBMessage);
    ASSERT_EQ(cmiFinalizeProtocol(&sProtocol), 0);
    ASSERT_EQ(cmiInitializeProtocol(&sProtocol, &gCmpModuleClientDB, CMP_OP_DB_Cancel), 0);
    EXPECT_EQ(sProtocol.mFinalizeFunction, cmpArgNULL);
}

// --- field-by-field marshalling of the base operations

// Blocks of aCapacity bytes, written in turn while a marshal function asks for more.
std::vector<std::vector<uint8_t>> writeAcrossBlocks(cmiProtocol *aProtocol, uint16_t aCapacity)
{
    // There is no header and no code byte in these blocks, so the whole capacity belongs to the
    // fields.
    std::vector<std::vector<uint8_t>> sBlocks;
    cmpMarshalState                   sState = {0, 0};
    // The body runs first because mFieldLeft is 0 before the start as well as at the end. The
    // limit of 100 blocks ends the loop if a marshal function makes no progress.
    do {
        std::vector<uint8_t> sData(aCapacity);
        cmbBlock             sBlock = {aCapacity, 0, 0, 0, {}, sData.data()};
        EXPECT_EQ(gCmpWriteFunctionBASEClient[aProtocol->mOpID](&sBlock, aProtocol, &sState), 0);
        sData.resize(sBlock.mDataSize);
        sBlocks.push_back(sData);
    } while (sState.mFieldLeft != 0 && sBlocks.size() < 100);
    return sBlocks;
}

void readAcrossBlocks(std::vector<std::vector<uint8_t>> &aBlocks, cmiProtocol *aProtocol)
{
    cmpMarshalState sState = {0, 0};
    for (size_t i = 0; i < aBlocks.size(); i++) {
        // Size and data size are both the number of bytes written. The block borrows the vector's
        // memory, and the pieces of a variable may point into it, so the caller keeps aBlocks
        // alive until the values have been read.
        cmbBlock sBlock = {(uint16_t)aBlocks[i].size(), (uint16_t)aBlocks[i].size(), 0, 0, {}, aBlocks[i].data()};
        ASSERT_EQ(gCmpReadFunctionBASEClient[aProtocol->mOpID](&sBlock, aProtocol, &sState), 0) << "block " << i;
        EXPECT_EQ(sBlock.mCursor, sBlock.mDataSize) << "block " << i;
        EXPECT_EQ(sState.mFieldLeft == 0, i + 1 == aBlocks.size()) << "block " << i;
    }
}

TEST(ProtocolModule, BaseHandshakeResumesInTheNextBlock)
{
    cmiProtocol sOut;
    ASSERT_EQ(cmiInitializeProtocol(&sOut, &gCmpModuleClientBASE, CMP_OP_BASE_Handshake), 0);
    sOut.mArg.mBASEHandshake = {1, 2, 5};
    // Three one-byte fields into blocks of 2: the first takes base version and module id, the
    // second the module version.
    auto sBlocks             = writeAcrossBlocks(&sOut, 2);
    ASSERT_EQ(sBlocks.size(), 2u);
    EXPECT_EQ(sBlocks[0], (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(sBlocks[1], (std::vector<uint8_t>{5}));

    cmiProtocol sIn;
    ASSERT_EQ(cmiInitializeProtocol(&sIn, &gCmpModuleClientBASE, CMP_OP_BASE_Handshake), 0);
    readAcrossBlocks(sBlocks, &sIn);
    EXPECT_EQ(sIn.mArg.mBASEHandshake.mBaseVersion, 1);
    EXPECT_EQ(sIn.mArg.mBASEHandshake.mModuleID, 2);
    EXPECT_EQ(sIn.mArg.mBASEHandshake.mModuleVersion, 5);
}

TEST(ProtocolModule, BaseErrorWithALongMessageRunsOverSeveralBlocks)
{
    std::string sMessage(3000, '\0');
    for (size_t i = 0; i < sMessage.size(); i++) {
        sMessage[i] = (char)('a' + i % 26);
    }
    cmiProtocol sOut;
    ASSERT_EQ(cmiInitializeProtocol(&sOut, &gCmpModuleClientBASE, CMP_OP_BASE_Error), 0);
    sOut.mArg.mBASEError.mErrorCode = 0x7102101D;
    ASSERT_EQ(cmtVariableSetData(&sOut.mArg.mBASEError.mErrorMessage, (uint8_t *)sMessage.data(),
                                 (uint32_t)sMessage.size()),
              0);
    // The first block holds the 4-byte error code, a 7-byte piece head and 1013 bytes of text, the
    // second a head and 1017, the third a head and the last 970, which makes 3000.
    auto sBlocks = writeAcrossBlocks(&sOut, 1024);
    EXPECT_EQ(sBlocks.size(), 3u);
    ASSERT_EQ(cmiFinalizeProtocol(&sOut), 0);

    cmiProtocol sIn;
    ASSERT_EQ(cmiInitializeProtocol(&sIn, &gCmpModuleClientBASE, CMP_OP_BASE_Error), 0);
    readAcrossBlocks(sBlocks, &sIn);
    EXPECT_EQ(sIn.mArg.mBASEError.mErrorCode, 0x7102101Du);
    std::string sRead(cmtVariableGetSize(&sIn.mArg.mBASEError.mErrorMessage), '\0');
    ASSERT_EQ(cmtVariableGetData(&sIn.mArg.mBASEError.mErrorMessage, (uint8_t *)sRead.data(),
                                 (uint32_t)sRead.size()),
              0);
    EXPECT_EQ(sRead, sMessage);
    ASSERT_EQ(cmiFinalizeProtocol(&sIn), 0);
}

// --- the handshake answer, written on the older path over an in-memory link

class BaseHandshakeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cmbPool *sPool = nullptr;
        ASSERT_EQ(cmbPoolGetSharedPool(&sPool, CMB_POOL_IMPL_LOCAL), 0);
        fakeLinkOpen(&mLink, sPool);
        // The context is emptied before cmiAllocCmBlock fills it in, and that call needs the link
        // already open. It sets the context up for db, which the lines below change to base.
        cmiMakeCmBlockNull(&mContext);
        ASSERT_EQ(cmiAllocCmBlock(&mContext, CMP_MODULE_DB, &mLink, nullptr), 0);
        // As after a base operation arrived in the older layout: the context answers
        // in the base module, in that layout, and its write block is the link's to take.
        mLink.mPacketType               = CMP_PACKET_TYPE_LEGACY;
        mContext.mModule                = &gCmpModuleClientBASE;
        mContext.mWriteHeader.mHeaderSign = CMP_HEADER_SIGN_LEGACY;
        ASSERT_EQ(fakeLinkFreeBlock(&mLink, mContext.mWriteBlock), 0);
        // The block has gone back to the link; a pointer left here would let the callback or
        // TearDown use it after its release.
        mContext.mWriteBlock = nullptr;
    }
    void TearDown() override
    {
        EXPECT_EQ(cmiFreeCmBlock(&mContext), 0);
        fakeLinkClose(&mLink);
    }

    // Runs the callback for a request and returns the one answer packet.
    Packet answer(uint8_t aBaseVersion, uint8_t aModuleID, uint8_t aModuleVersion)
    {
        // Filled by hand instead of through cmiInitializeProtocol: it plays a request that has
        // already been read, and handshake arguments owe no finaliser.
        cmiProtocol sAsked;
        memset(&sAsked, 0, sizeof(sAsked));
        sAsked.mOpID                  = CMP_OP_BASE_Handshake;
        sAsked.mArg.mBASEHandshake    = {aBaseVersion, aModuleID, aModuleVersion};
        EXPECT_EQ(cmpCallbackBASEHandshake(&mContext, &sAsked, nullptr, nullptr), 0);
        Packet sPacket;
        // EXPECT throughout, because ASSERT returns without a value and this function has to
        // return a Packet.
        EXPECT_TRUE(serverRecv(&mLink, &sPacket));
        EXPECT_EQ(sPacket.mHeader.mHeaderSign, CMP_HEADER_SIGN_LEGACY);
        EXPECT_EQ(sPacket.mHeader.mSerialNo, 0u | CMP_HEADER_SERIAL_LAST);
        EXPECT_EQ(mContext.mWriteHeader.mSerialNo, 0u) << "the next message starts again at 0";
        return sPacket;
    }

    FakeLink           mLink;
    cmiProtocolContext mContext;
};

TEST_F(BaseHandshakeTest, AnswersWithTheVersionsBothSidesSpeak)
{
    struct Case {
        uint8_t mBase, mModule, mVersion;
        uint8_t mAnsweredBase, mAnsweredVersion;
    };
    // A version above the highest spoken here is lowered to it, and a lower one is taken as asked.
    // mVersionMax is exclusive: db has 7 and answers 9 with 6, rp has 2 and answers 9 with 1, base
    // has 2 and answers 7 with 1. Asking db for 3 gives 3.
    const Case sCases[] = {
        {1, 1, 9, 1, 6},
        {1, 1, 3, 1, 3},
        {0, 1, 0, 0, 0},
        {7, 2, 9, 1, 1},
    };
    for (const Case &sCase : sCases) {
        SCOPED_TRACE(::testing::Message() << "asked " << (int)sCase.mBase << "/" << (int)sCase.mModule << "/"
                                          << (int)sCase.mVersion);
        Packet sPacket = answer(sCase.mBase, sCase.mModule, sCase.mVersion);
        EXPECT_EQ(sPacket.mPayload,
                  (std::vector<uint8_t>{CMP_OP_BASE_Handshake, sCase.mAnsweredBase, sCase.mModule,
                                        sCase.mAnsweredVersion}));
    }
}

TEST_F(BaseHandshakeTest, SessionKeepsTheNegotiatedVersions)
{
    cmiSession sSession;
    memset(&sSession, 0, sizeof(sSession));
    // The asked module has to be the session's own for the handshake to go through. The versions
    // start at 0, so the 1 and 4 checked below were stored by the callback.
    sSession.mModuleID = CMP_MODULE_DB;
    mContext.mSession  = &sSession;
    Packet sPacket     = answer(1, 1, 4);
    EXPECT_EQ(sPacket.mPayload, (std::vector<uint8_t>{CMP_OP_BASE_Handshake, 1, 1, 4}));
    EXPECT_EQ(sSession.mBaseVersion, 1);
    EXPECT_EQ(sSession.mModuleVersion, 4);
}

TEST_F(BaseHandshakeTest, UnknownModuleIsAnsweredWithABaseError)
{
    cmiSession sSession;
    memset(&sSession, 0, sizeof(sSession));
    sSession.mModuleID = CMP_MODULE_DB;

    struct Case {
        const char *mName;
        cmiSession *mSession;
        uint8_t     mModule;
    };
    // No module 3 exists, base cannot be negotiated as a module, and rp, which is answered when
    // there is no session, is refused on a session that belongs to db.
    const Case sCases[] = {
        {"module 3 without a session", nullptr, 3},
        {"base module without a session", nullptr, 0},
        {"rp asked on a db session", &sSession, 2},
    };
    for (const Case &sCase : sCases) {
        SCOPED_TRACE(sCase.mName);
        mContext.mSession = sCase.mSession;
        // answer() expects the callback to return 0 here too: a refusal is a reply to the peer and
        // not a failure of the callback.
        Packet sPacket    = answer(1, sCase.mModule, 1);
        // Error code, then the message as one last piece {offset, length, last flag}.
        std::string          sText = "Invalid module";
        // Twelve bytes precede the text: the operation code at 0, the error code at 1 to 4, the
        // piece offset at 5 to 8, which stays 0, the length at 9 and 10, here 14, and the last
        // flag at 11.
        std::vector<uint8_t> sExpected(1 + 4 + 7, 0);
        sExpected[0] = CMP_OP_BASE_Error;
        cmtPutBE32(&sExpected[1], CME_ERR_INVALID_MODULE);
        cmtPutBE16(&sExpected[9], (uint16_t)sText.size());
        sExpected[11] = 1;
        sExpected.insert(sExpected.end(), sText.begin(), sText.end());
        EXPECT_EQ(sPacket.mPayload, sExpected);
        EXPECT_EQ(sSession.mBaseVersion, 0) << "a refused handshake negotiates nothing";
    }
}

} // namespace
