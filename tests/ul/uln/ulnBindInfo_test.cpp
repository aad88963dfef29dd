/*
 * Checks the tables that say how a pair of application type (CTYPE) and server type (MTYPE) is
 * sent, and the bind information computed from them. The first tests sweep ulnBindInfoMap and
 * ulnBindConvSizeMap cell by cell, then compare chosen pairs with literal expectations and call
 * the precision, scale and size functions the maps select. The fixture tests feed an APD and an
 * IPD description to ulnBindInfoBuild4Param, which fills one ulnBindInfo and reports whether it
 * changed. That object lives through a whole test, so the order of the build calls matters there.
 */
#include "ul/uln/ulnBindInfo.h"

#include "mt/mtcl/mtl.h"
#include "ul/uln/ulnDbc.h"

#include <gtest/gtest.h>

#include <cstring>

// Sweeps all cells so that an id outside its function table is caught here and not when a binding
// uses it.
TEST(ulnBindInfoMap, CountsAndBoundsOfTheBlocks)
{
    uint32_t sSupported = 0;
    for (ulnCTYPE sC = 0; sC < ULN_CTYPE_MAX; sC++) {
        for (ulnMTYPE sM = 0; sM < ULN_MTYPE_MAX; sM++) {
            SCOPED_TRACE(testing::Message() << sC << "," << sM);
            uint32_t sSent = ulnBindInfoMap[sC][ULN_BIND_INFO_BLOCK_MTYPE][sM];
            // The upper bound is included because ULN_MTYPE_MAX is a legal entry: it marks a pair
            // that cannot be sent. The function ids below have no such marker and must stay
            // strictly under their limits.
            ASSERT_LE(sSent, ULN_MTYPE_MAX);
            ASSERT_LT(ulnBindInfoMap[sC][ULN_BIND_INFO_BLOCK_PRECISION][sM], (uint32_t)ULN_PREC_FUNC_MAX);
            ASSERT_LT(ulnBindInfoMap[sC][ULN_BIND_INFO_BLOCK_SCALE][sM], (uint32_t)ULN_SCALE_FUNC_MAX);
            ASSERT_LT(ulnBindInfoMap[sC][ULN_BIND_INFO_BLOCK_BUILDER][sM], (uint32_t)ULN_BIND_PARAMDATA_IN_FUNC_MAX);
            if (sSent == ULN_MTYPE_MAX) {
                // Unsupported pairs name nothing.
                EXPECT_EQ(ulnBindInfoMap[sC][ULN_BIND_INFO_BLOCK_BUILDER][sM], ULN_PARAM_BUILD_OLD);
                EXPECT_EQ(ulnBindInfoMap[sC][ULN_BIND_INFO_BLOCK_PRECISION][sM], 0u);
                continue;
            }
            sSupported++;
            // The NULL server type and LOBs bound by value have no builder.
            bool sNoBuilder = sM == ULN_MTYPE_NULL ||
                              ((sM == ULN_MTYPE_BLOB || sM == ULN_MTYPE_CLOB) && sC != ULN_CTYPE_BLOB_LOCATOR &&
                               sC != ULN_CTYPE_CLOB_LOCATOR);
            // Compares two booleans, so it fails both for a missing builder and for one where none
            // belongs.
            EXPECT_EQ(ulnBindInfoMap[sC][ULN_BIND_INFO_BLOCK_BUILDER][sM] == ULN_PARAM_BUILD_OLD, sNoBuilder);
        }
    }
    // A fixed total: a pair that gains or loses support by accident changes it even if the cell
    // looks plausible by itself.
    EXPECT_EQ(sSupported, 288u);
    // Every builder but the one only called by hand is chosen by some pair.
    for (uint32_t sId = 0; sId < ULN_BIND_PARAMDATA_IN_FUNC_MAX; sId++) {
        bool sUsed = false;
        for (ulnCTYPE sC = 0; sC < ULN_CTYPE_MAX; sC++) {
            for (ulnMTYPE sM = 0; sM < ULN_MTYPE_MAX; sM++) {
                // The first condition is needed because unsupported cells also hold
                // ULN_PARAM_BUILD_OLD. Without it they would mark that id as used, although only
                // supported pairs are meant to count.
                sUsed |= ulnBindInfoMap[sC][ULN_BIND_INFO_BLOCK_MTYPE][sM] != ULN_MTYPE_MAX &&
                         ulnBindInfoMap[sC][ULN_BIND_INFO_BLOCK_BUILDER][sM] == sId;
            }
        }
        EXPECT_EQ(sUsed, sId != ULN_PARAM_BUILD_BINARY_INTERVAL) << sId;
    }
}

TEST(ulnBindInfoMap, PairsAgainstTranscriptionSlips)
{
    // mSent is the type that travels and often differs from mM: SLONG bound to BIGINT goes as
    // INTEGER, ULONG bound to DOUBLE as BIGINT. A pair that cannot be sent expects ULN_MTYPE_MAX
    // with ULN_PARAM_BUILD_OLD.
    const struct {
        ulnCTYPE mC;
        ulnMTYPE mM;
        ulnMTYPE mSent;
        uint32_t mBuilder;
    } sCases[] = {
        {ULN_CTYPE_CHAR, ULN_MTYPE_DATE, ULN_MTYPE_TIMESTAMP, ULN_PARAM_BUILD_CHAR_TIMESTAMP},
        {ULN_CTYPE_SLONG, ULN_MTYPE_BIGINT, ULN_MTYPE_INTEGER, ULN_PARAM_BUILD_TO_INTEGER},
        {ULN_CTYPE_ULONG, ULN_MTYPE_SMALLINT, ULN_MTYPE_SMALLINT, ULN_PARAM_BUILD_TO_SMALLINT},
        {ULN_CTYPE_ULONG, ULN_MTYPE_NVARCHAR, ULN_MTYPE_INTEGER, ULN_PARAM_BUILD_TO_INTEGER},
        {ULN_CTYPE_ULONG, ULN_MTYPE_DOUBLE, ULN_MTYPE_BIGINT, ULN_PARAM_BUILD_TO_BIGINT},
        {ULN_CTYPE_FLOAT, ULN_MTYPE_DOUBLE, ULN_MTYPE_REAL, ULN_PARAM_BUILD_FLOAT_REAL},
        {ULN_CTYPE_DEFAULT, ULN_MTYPE_NUMERIC, ULN_MTYPE_VARCHAR, ULN_PARAM_BUILD_CHAR_CHAR},
        {ULN_CTYPE_DEFAULT, ULN_MTYPE_FLOAT, ULN_MTYPE_DOUBLE, ULN_PARAM_BUILD_DOUBLE_DOUBLE},
        {ULN_CTYPE_DEFAULT, ULN_MTYPE_GEOMETRY, ULN_MTYPE_BINARY, ULN_PARAM_BUILD_BINARY_BINARY},
        {ULN_CTYPE_DATE, ULN_MTYPE_TIME, ULN_MTYPE_MAX, ULN_PARAM_BUILD_OLD},
        {ULN_CTYPE_WCHAR, ULN_MTYPE_BIT, ULN_MTYPE_MAX, ULN_PARAM_BUILD_OLD},
        {ULN_CTYPE_WCHAR, ULN_MTYPE_VARBIT, ULN_MTYPE_VARBIT, ULN_PARAM_BUILD_CHAR_BIT},
        {ULN_CTYPE_NUMERIC, ULN_MTYPE_FLOAT, ULN_MTYPE_FLOAT, ULN_PARAM_BUILD_NUMERIC_NUMERIC},
        {ULN_CTYPE_NUMERIC, ULN_MTYPE_INTEGER, ULN_MTYPE_NUMERIC, ULN_PARAM_BUILD_NUMERIC_NUMERIC},
        {ULN_CTYPE_BIT, ULN_MTYPE_VARBIT, ULN_MTYPE_BIT, ULN_PARAM_BUILD_BIT_BIT},
        {ULN_CTYPE_BINARY, ULN_MTYPE_TIME, ULN_MTYPE_TIMESTAMP, ULN_PARAM_BUILD_BINARY_DATE},
        {ULN_CTYPE_CLOB_LOCATOR, ULN_MTYPE_CLOB, ULN_MTYPE_CLOB_LOCATOR, ULN_PARAM_BUILD_TO_BIGINT},
        {ULN_CTYPE_BLOB_LOCATOR, ULN_MTYPE_CLOB, ULN_MTYPE_MAX, ULN_PARAM_BUILD_OLD},
        {ULN_CTYPE_WCHAR, ULN_MTYPE_NULL, ULN_MTYPE_NCHAR, ULN_PARAM_BUILD_OLD},
        {ULN_CTYPE_FILE, ULN_MTYPE_NULL, ULN_MTYPE_BLOB, ULN_PARAM_BUILD_OLD},
        {ULN_CTYPE_DEFAULT, ULN_MTYPE_NULL, ULN_MTYPE_MAX, ULN_PARAM_BUILD_OLD},
        {ULN_CTYPE_INTERVAL, ULN_MTYPE_INTERVAL, ULN_MTYPE_MAX, ULN_PARAM_BUILD_OLD},
    };
    for (const auto &sCase : sCases) {
        SCOPED_TRACE(testing::Message() << sCase.mC << "," << sCase.mM);
        EXPECT_EQ(ulnBindInfoGetMTYPEtoSet(sCase.mC, sCase.mM), sCase.mSent);
        EXPECT_EQ(ulnBindInfoMap[sCase.mC][ULN_BIND_INFO_BLOCK_BUILDER][sCase.mM], sCase.mBuilder);
    }
    // Each index in turn is one past the end of the map. The accessor must answer "unsupported"
    // instead of reading outside the array.
    EXPECT_EQ(ulnBindInfoGetMTYPEtoSet(ULN_CTYPE_MAX, ULN_MTYPE_CHAR), ULN_MTYPE_MAX);
    EXPECT_EQ(ulnBindInfoGetMTYPEtoSet(ULN_CTYPE_CHAR, ULN_MTYPE_MAX), ULN_MTYPE_MAX);
}

TEST(ulnBindInfoMap, PrecisionAndScaleFunctions)
{
    ulnMeta sApd;
    ulnMeta sIpd;
    ulnMetaInitialize(&sApd);
    ulnMetaInitialize(&sIpd);
    // The values differ on purpose, so a result names its source: 9 and 2 come from the APD, 12
    // and 3 from the IPD, and 10 from the IPD's octet length.
    sApd.mPrecision = 9;
    sApd.mScale = 2;
    sIpd.mOctetLength = 10;
    sIpd.mPrecision = 12;
    sIpd.mScale = 3;
    char sText[] = "12345";

    // CHAR to VARBYTE doubles the octet length, 10 to 20. CHAR to INTEGER takes the value length 7
    // as it is; a length of -3 makes the function count the text, "12345", giving 5; a length of
    // -1, null data, gives 0.
    const struct {
        ulnCTYPE mC;
        ulnMTYPE mM;
        int32_t  mLength;
        uint32_t mPrecision;
        int32_t  mScale;
    } sCases[] = {
        {ULN_CTYPE_CHAR, ULN_MTYPE_VARCHAR, 0, 10, 0},   {ULN_CTYPE_CHAR, ULN_MTYPE_VARBYTE, 0, 20, 0},
        {ULN_CTYPE_CHAR, ULN_MTYPE_BIT, 0, 1, 0},        {ULN_CTYPE_BINARY, ULN_MTYPE_BIT, 0, 10, 0},
        {ULN_CTYPE_CHAR, ULN_MTYPE_INTEGER, 7, 7, 0},    {ULN_CTYPE_CHAR, ULN_MTYPE_NUMERIC, -3, 5, 0},
        {ULN_CTYPE_WCHAR, ULN_MTYPE_DATE, -1, 0, 0},     {ULN_CTYPE_DEFAULT, ULN_MTYPE_NUMERIC, 0, 9, 2},
        {ULN_CTYPE_NUMERIC, ULN_MTYPE_INTEGER, 0, 9, 2}, {ULN_CTYPE_NUMERIC, ULN_MTYPE_NUMBER, 0, 12, 3},
        {ULN_CTYPE_BIT, ULN_MTYPE_NUMERIC, 0, 12, 3},    {ULN_CTYPE_SLONG, ULN_MTYPE_INTEGER, 0, 0, 0},
        {ULN_CTYPE_BINARY, ULN_MTYPE_BYTE, 0, 10, 0},
    };
    for (const auto &sCase : sCases) {
        SCOPED_TRACE(testing::Message() << sCase.mC << "," << sCase.mM);
        // The accessor returns a function pointer, which is called at once with both descriptions,
        // the length and the value.
        EXPECT_EQ(ulnBindInfoGetPrecisionFunc(sCase.mC, sCase.mM)(&sApd, &sIpd, sCase.mLength, sText),
                  sCase.mPrecision);
        EXPECT_EQ(ulnBindInfoGetScaleFunc(sCase.mC, sCase.mM)(&sApd, &sIpd), sCase.mScale);
    }
    sApd.mOctetLength = 40;  // a buffer length given wins over the value's length
    EXPECT_EQ(ulnBindInfoGetPrecisionFunc(ULN_CTYPE_CHAR, ULN_MTYPE_INTEGER)(&sApd, &sIpd, 7, sText), 40u);
    EXPECT_NE(ulnBindInfoGetParamDataInBuildAnyFunc(ULN_CTYPE_CHAR, ULN_MTYPE_CHAR), nullptr);
}

// These replace a language module's maxPrecision, so that 10 characters take 10, 20 or 30 units
// and the expected sizes can be worked out by hand.
static uint32_t ulnTestWidth1(uint32_t aLength) { return aLength; }
static uint32_t ulnTestWidth2(uint32_t aLength) { return aLength * 2; }
static uint32_t ulnTestWidth3(uint32_t aLength) { return aLength * 3; }

TEST(ulnBindConvSizeMap, CellsAndSizes)
{
    uint32_t sCells = 0;
    for (ulnCTYPE sC = 0; sC < ULN_CTYPE_MAX; sC++) {
        for (ulnMTYPE sM = 0; sM < ULN_MTYPE_MAX; sM++) {
            ASSERT_NE(ulnBindConvSizeMap[sC][sM], nullptr);
            // Adds 1 for each cell that names a real conversion. Cells without one hold
            // ulnBindConvSize_NONE and not a null pointer, so callers can call through the map
            // unchecked.
            sCells += ulnBindConvSizeMap[sC][sM] != ulnBindConvSize_NONE;
        }
    }
    EXPECT_EQ(sCells, 48u);
    EXPECT_EQ(ulnBindConvSizeMap[ULN_CTYPE_CHAR][ULN_MTYPE_INTERVAL], ulnBindConvSize_DB_CHARACTER);
    EXPECT_EQ(ulnBindConvSizeMap[ULN_CTYPE_CHAR][ULN_MTYPE_BLOB], ulnBindConvSize_NONE);
    EXPECT_EQ(ulnBindConvSizeMap[ULN_CTYPE_DEFAULT][ULN_MTYPE_SMALLINT], ulnBindConvSize_NONE);
    EXPECT_EQ(ulnBindConvSizeMap[ULN_CTYPE_DEFAULT][ULN_MTYPE_NCHAR], ulnBindConvSize_NATIONAL_CHARACTER);
    EXPECT_EQ(ulnBindConvSizeMap[ULN_CTYPE_WCHAR][ULN_MTYPE_VARCHAR], ulnBindConvSize_NATIONAL_CHARACTER);

    // Copies of the UTF-8 module in which only the width function differs. The connection keeps
    // plain pointers to them, so they have to stay in scope while it is used.
    mtlModule sOne = mtclUTF8, sTwo = mtclUTF8, sThree = mtclUTF8;
    sOne.maxPrecision = ulnTestWidth1;
    sTwo.maxPrecision = ulnTestWidth2;
    sThree.maxPrecision = ulnTestWidth3;
    ulnDbc sDbc;
    // Zeroing leaves every language module pointer null, the state that the first size check
    // needs.
    std::memset(static_cast<void *>(&sDbc), 0, sizeof(sDbc));
    EXPECT_EQ(ulnBindConvSize_DB_CHARACTER(&sDbc, 10), 10u);  // no database module yet
    sDbc.mDatabaseLangModule = &sThree;
    sDbc.mClientLangModule = &sTwo;
    sDbc.mNationalLangModule = &sOne;
    sDbc.mWcharLangModule = &sTwo;
    // Database width 3 over client width 2 turns 10 into 10 * 3 / 2 = 15. National width 1 against
    // width 2 turns 10 into 5 in the next check.
    EXPECT_EQ(ulnBindConvSize_DB_CHARACTER(&sDbc, 10), 15u);
    EXPECT_EQ(ulnBindConvSize_NATIONAL_CHARACTER(&sDbc, 10), 5u);
    EXPECT_EQ(ulnBindConvSize_NONE(&sDbc, 10), 10u);
}

TEST(ulnBindInfo, DirectionsAndArguments)
{
    // Pairs of input and expected output. Directions 1, 2 and 3 survive the trip both ways: 2 goes
    // out as 4, and 4 comes back as 2. An unknown value such as 77 goes out as 1, while 0 goes out
    // as 99.
    const uint32_t sToWire[][2] = {{0, 99}, {1, 1}, {2, 4}, {3, 2}, {4, 1}, {77, 1}};
    for (const auto &sCase : sToWire) {
        EXPECT_EQ(ulnBindInfoCmParamInOutType(sCase[0]), sCase[1]) << sCase[0];
    }
    // Only the low byte counts: 0x102 gives 3, just as 2 does. Values outside the known set come
    // back as 1, so the 99 sent for 0 does not return as 0.
    const uint32_t sFromWire[][2] = {{2, 3}, {3, 1}, {4, 2}, {1, 1}, {0, 1}, {0x102, 3}, {99, 1}};
    for (const auto &sCase : sFromWire) {
        EXPECT_EQ(ulnBindInfoConvUlnParamInOutType(sCase[0]), sCase[1]) << sCase[0];
    }
    // Counts the type arguments: two for a number with precision and scale, one for a type with a
    // length, none for a timestamp. The out-of-range ULN_MTYPE_MAX gives 0 as well.
    EXPECT_EQ(ulnBindInfoGetArgumentsForMTYPE(ULN_MTYPE_GEOMETRY), 1);
    EXPECT_EQ(ulnBindInfoGetArgumentsForMTYPE(ULN_MTYPE_NUMBER), 2);
    EXPECT_EQ(ulnBindInfoGetArgumentsForMTYPE(ULN_MTYPE_TIMESTAMP), 0);
    EXPECT_EQ(ulnBindInfoGetArgumentsForMTYPE(ULN_MTYPE_MAX), 0);
}

// Holds both descriptions and the bind information that successive builds update, so a later build
// in the same test is compared with the result of the earlier one.
class ulnBindInfoBuild : public testing::Test
{
protected:
    void SetUp() override
    {
        ulnMetaInitialize(&mApd);
        ulnMetaInitialize(&mIpd);
        ulnBindInfoInitialize(&mInfo);
    }

    int32_t build(uint32_t aInOut = ULN_PARAM_INOUT_TYPE_INPUT)
    {
        // 0xAA is neither 0 nor 1, so a test can tell "reported no change" from "never wrote the
        // flag".
        mChanged = 0xAA;
        return ulnBindInfoBuild4Param(&mApd, &mIpd, aInOut, &mInfo, &mChanged);
    }

    ulnMeta     mApd;
    ulnMeta     mIpd;
    ulnBindInfo mInfo;
    uint8_t     mChanged = 0;
};

TEST_F(ulnBindInfoBuild, CharParameterThenNoChangeThenNewSize)
{
    mApd.mCType = ULN_CTYPE_CHAR;
    mIpd.mMType = ULN_MTYPE_CHAR;
    mIpd.mLength = 10;
    ASSERT_EQ(build(), 0);
    EXPECT_EQ(mChanged, 1);
    EXPECT_EQ(ulnBindInfoGetType(&mInfo), ULN_MTYPE_CHAR);
    EXPECT_EQ(ulnBindInfoGetPrecision(&mInfo), 10u);
    EXPECT_EQ(ulnBindInfoGetScale(&mInfo), 0);
    EXPECT_EQ(ulnBindInfoGetArguments(&mInfo), 1);
    EXPECT_EQ(ulnBindInfoGetInOutType(&mInfo), ULN_PARAM_INOUT_TYPE_INPUT);
    EXPECT_NE(mInfo.mParamDataInBuildAnyFunc, nullptr);

    // Nothing in either description has moved since the last build, so the flag must be written as
    // 0.
    ASSERT_EQ(build(), 0);
    EXPECT_EQ(mChanged, 0);
    mIpd.mLength = 20;
    ASSERT_EQ(build(), 0);
    EXPECT_EQ(mChanged, 1);
    EXPECT_EQ(ulnBindInfoGetPrecision(&mInfo), 20u);
    // The language alone is enough to count as a change, even with type, precision and scale as
    // they were.
    mApd.mLanguage = 7;
    ASSERT_EQ(build(), 0);
    EXPECT_EQ(mChanged, 1);
    EXPECT_EQ(ulnBindInfoGetLanguage(&mInfo), 7u);
}

TEST_F(ulnBindInfoBuild, NumericTimestampAndLobDirections)
{
    mApd.mCType = ULN_CTYPE_CHAR;
    mIpd.mMType = ULN_MTYPE_NUMERIC;
    mIpd.mPrecision = 12;
    mIpd.mScale = 3;
    ASSERT_EQ(build(), 0);
    EXPECT_EQ(ulnBindInfoGetPrecision(&mInfo), 12u);
    EXPECT_EQ(ulnBindInfoGetScale(&mInfo), 3);
    EXPECT_EQ(ulnBindInfoGetArguments(&mInfo), 2);

    mIpd.mMType = ULN_MTYPE_TIMESTAMP;
    // The 6 digits must not reach the result as a precision: the build replaces them with 30 for a
    // timestamp.
    mIpd.mPrecision = 6;  // decimal digits given at binding
    mIpd.mScale = 0;
    ASSERT_EQ(build(), 0);
    EXPECT_EQ(ulnBindInfoGetPrecision(&mInfo), 30u);
    EXPECT_EQ(ulnBindInfoGetScale(&mInfo), 0);
    EXPECT_EQ(ulnBindInfoGetArguments(&mInfo), 0);

    // The caller asks for input both times. A CLOB bound by value is turned into an output
    // parameter, while one bound through a locator stays an input and is sent as the locator type.
    mIpd.mMType = ULN_MTYPE_CLOB;
    ASSERT_EQ(build(ULN_PARAM_INOUT_TYPE_INPUT), 0);
    EXPECT_EQ(ulnBindInfoGetInOutType(&mInfo), ULN_PARAM_INOUT_TYPE_OUTPUT);
    mApd.mCType = ULN_CTYPE_CLOB_LOCATOR;
    ASSERT_EQ(build(ULN_PARAM_INOUT_TYPE_INPUT), 0);
    EXPECT_EQ(ulnBindInfoGetInOutType(&mInfo), ULN_PARAM_INOUT_TYPE_INPUT);
    EXPECT_EQ(ulnBindInfoGetType(&mInfo), ULN_MTYPE_CLOB_LOCATOR);
}

// A refused build must write neither the flag nor the bind information, so the values from
// ulnBindInfoInitialize are still there: type ULN_MTYPE_MAX and no builder.
TEST_F(ulnBindInfoBuild, UnsupportedPairLeavesEverythingUntouched)
{
    mApd.mCType = ULN_CTYPE_DATE;
    mIpd.mMType = ULN_MTYPE_TIME;
    EXPECT_EQ(build(), -1);
    EXPECT_EQ(mChanged, 0xAA);
    EXPECT_EQ(ulnBindInfoGetType(&mInfo), ULN_MTYPE_MAX);
    EXPECT_EQ(mInfo.mParamDataInBuildAnyFunc, nullptr);
    mApd.mCType = ULN_CTYPE_MAX;  // never set
    mIpd.mMType = ULN_MTYPE_CHAR;
    EXPECT_EQ(build(), -1);
    mApd.mCType = ULN_CTYPE_CHAR;
    mIpd.mMType = ULN_MTYPE_MAX;
    EXPECT_EQ(build(), -1);
    EXPECT_EQ(mChanged, 0xAA);
}
