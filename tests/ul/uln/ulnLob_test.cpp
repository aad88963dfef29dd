// The LOB object: initialisation from each server type, the state a locator moves it to
// and a locator refused outside the initialised state.
#include "ul/uln/ulnLob.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "uln_test_conv.h"

namespace {

TEST(ulnLob, InitializeTakesTheLobTypeFromTheServerType)
{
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

    for (uint32_t sState : {ULN_LOB_STATE_LOCATOR_SET, ULN_LOB_STATE_OPENED}) {
        sLob.mState = sState;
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

}  // namespace
