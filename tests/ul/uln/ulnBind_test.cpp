#include "ul/uln/ulnBind.h"

#include "mt/mtcl/mtl.h"
#include "ul/uln/ulnDbc.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

// Lengths and indicators of application buffers are 4 bytes wide in this driver.
static_assert(sizeof(*ulnIndLenPtrPair{}.mLengthPtr) == 4);
static_assert(sizeof(*ulnIndLenPtrPair{}.mIndicatorPtr) == 4);

TEST(ulnBindRows, ColumnWiseWithBindOffset)
{
    // Two arrays shifted by an 8-byte bind offset: every row must land on its own element.
    int64_t sValues[5] = {0, 10, 11, 12, 13};
    int32_t sLengths[5] = {0, 0, 4, 5, 6};
    uint32_t sOffset = 8;
    for (uint32_t sRow = 0; sRow < 3; sRow++) {
        auto *sValue = static_cast<int64_t *>(ulnBindCalcUserDataAddr(sValues, &sOffset, 0, 8, sRow));
        EXPECT_EQ(*sValue, 10 + static_cast<int64_t>(sRow));
        int32_t *sLength = ulnBindCalcUserIndLenAddr(sLengths, &sOffset, 0, sRow);
        EXPECT_EQ(*sLength, 4 + static_cast<int32_t>(sRow));
    }
    EXPECT_EQ(ulnBindCalcUserDataAddr(sValues, nullptr, 0, 8, 2), &sValues[2]);
    EXPECT_EQ(ulnBindCalcUserDataAddr(nullptr, &sOffset, 0, 8, 2), nullptr);
    EXPECT_EQ(ulnBindCalcUserIndLenAddr(nullptr, &sOffset, 0, 2), nullptr);
}

struct ulnTestRow {
    int32_t mValue;
    int32_t mIndicator;
    char    mText[12];
    int32_t mTextLength;
};

TEST(ulnBindRows, RowWiseEveryValueLengthAndIndicator)
{
    ulnTestRow sRows[4] = {};
    for (int32_t i = 0; i < 4; i++) {
        sRows[i].mValue = 100 + i;
        sRows[i].mIndicator = i == 2 ? -1 : 4;
        std::memcpy(sRows[i].mText, "row", 3);
        sRows[i].mText[3] = (char)('0' + i);
        sRows[i].mText[4] = '\0';
        sRows[i].mTextLength = i == 3 ? -3 : 4;
    }
    // The application moves the whole array by one row through the bind offset.
    uint32_t sOffset = sizeof(ulnTestRow);
    const uint32_t sBindType = sizeof(ulnTestRow);
    ulnIndLenPtrPair sValuePair = {.mIndicatorPtr = &sRows[0].mIndicator, .mLengthPtr = &sRows[0].mIndicator};
    ulnIndLenPtrPair sTextPair = {.mIndicatorPtr = nullptr, .mLengthPtr = &sRows[0].mTextLength};
    for (uint32_t sRow = 0; sRow < 3; sRow++) {
        const ulnTestRow &sExpected = sRows[sRow + 1];
        auto *sValue = static_cast<int32_t *>(ulnBindCalcUserDataAddr(&sRows[0].mValue, &sOffset, sBindType, 4, sRow));
        EXPECT_EQ(*sValue, sExpected.mValue);
        auto *sText = static_cast<char *>(ulnBindCalcUserDataAddr(sRows[0].mText, &sOffset, sBindType, 12, sRow));
        EXPECT_STREQ(sText, sExpected.mText);
        ulnIndLenPtrPair sPair = ulnBindCalcUserIndLenPair(&sValuePair, &sOffset, sBindType, sRow);
        EXPECT_EQ(ulnBindGetUserIndLenValue(&sPair), sExpected.mIndicator);
        sPair = ulnBindCalcUserIndLenPair(&sTextPair, &sOffset, sBindType, sRow);
        EXPECT_EQ(sPair.mIndicatorPtr, nullptr);
        EXPECT_EQ(ulnBindGetUserIndLenValue(&sPair), sExpected.mTextLength);
    }
}

TEST(ulnBindRows, LengthOrIndicatorValue)
{
    int32_t sNull = -1;
    int32_t sZero = 0;
    int32_t sLength = 7;
    const struct {
        ulnIndLenPtrPair mPair;
        int32_t          mValue;
    } sCases[] = {
        {{nullptr, nullptr}, -3},   {{&sLength, &sLength}, 7}, {{nullptr, &sLength}, 7},
        {{&sNull, &sLength}, -1},   {{&sZero, &sLength}, 7},   {{&sNull, &sNull}, -1},
        {{&sZero, nullptr}, -3},
    };
    for (const auto &sCase : sCases) {
        EXPECT_EQ(ulnBindGetUserIndLenValue(&sCase.mPair), sCase.mValue);
    }
}

TEST(ulnBindTypes, DirectionsAndPieces)
{
    EXPECT_EQ(ulnBindMapInOutType(1), ULN_PARAM_INOUT_TYPE_INPUT);
    EXPECT_EQ(ulnBindMapInOutType(2), ULN_PARAM_INOUT_TYPE_IN_OUT);
    EXPECT_EQ(ulnBindMapInOutType(4), ULN_PARAM_INOUT_TYPE_OUTPUT);
    EXPECT_EQ(ulnBindMapInOutType(3), ULN_PARAM_INOUT_TYPE_MAX);
    EXPECT_EQ(ulnBindIsFixedLengthType(ULN_CTYPE_CHAR, ULN_MTYPE_CLOB), 1u);
    EXPECT_EQ(ulnBindIsFixedLengthType(ULN_CTYPE_CLOB_LOCATOR, ULN_MTYPE_CLOB), 1u);
    EXPECT_EQ(ulnBindIsFixedLengthType(ULN_CTYPE_CHAR, ULN_MTYPE_VARCHAR), 0u);
    EXPECT_EQ(ulnBindIsFixedLengthType(ULN_CTYPE_BIT, ULN_MTYPE_BIT), 0u);
    EXPECT_EQ(ulnBindIsFixedLengthType(ULN_CTYPE_WCHAR, ULN_MTYPE_NVARCHAR), 1u);
}

TEST(ulnBindMeta, ApplicationRecords)
{
    const struct {
        ulnCTYPE mCType;
        int16_t  mSQLC;
        int32_t  mBufferLength;
        uint32_t mOctetLength;
        int16_t  mVerbose;
    } sCases[] = {
        {ULN_CTYPE_CHAR, 1, 50, 50, 1},        {ULN_CTYPE_SLONG, -16, 0, 4, -16},
        {ULN_CTYPE_NUMERIC, 2, 0, 19, 2},      {ULN_CTYPE_TIMESTAMP, 93, 0, 16, 9},
        {ULN_CTYPE_DATE, 91, 0, 6, 9},         {ULN_CTYPE_INTERVAL, 103, 0, 28, 10},
        {ULN_CTYPE_CLOB_LOCATOR, 41, 0, 8, 41}, {ULN_CTYPE_NULL, 0, 9, 0, 0},
    };
    for (const auto &sCase : sCases) {
        ulnMeta sMeta;
        ulnMetaInitialize(&sMeta);
        ulnMetaBuild4ArdApd(&sMeta, sCase.mCType, sCase.mSQLC, sCase.mBufferLength);
        EXPECT_EQ(sMeta.mCType, sCase.mCType);
        EXPECT_EQ(sMeta.mConciseType, sCase.mSQLC);
        EXPECT_EQ(sMeta.mOctetLength, sCase.mOctetLength) << sCase.mCType;
        EXPECT_EQ(sMeta.mVerboseType, sCase.mVerbose);
        EXPECT_EQ(sMeta.mNullable, 2);
    }
    ulnMeta sMeta;
    ulnMetaInitialize(&sMeta);
    ulnMetaBuild4ArdApd(&sMeta, ULN_CTYPE_SLONG, 30007, 0);  // server-format INTEGER
    EXPECT_EQ(sMeta.mConciseType, -16);
    EXPECT_DEATH(ulnMetaBuild4ArdApd(&sMeta, ULN_CTYPE_MAX, 9, 0), "Assertion failed: 0");
}

static uint32_t ulnTestWidth3(uint32_t aLength) { return aLength * 3; }

TEST(ulnBindMeta, ParameterDescriptionsAndTheirDefaults)
{
    mtlModule sNational = mtclUTF8;
    sNational.maxPrecision = ulnTestWidth3;
    ulnDbc sDbc;
    std::memset(static_cast<void *>(&sDbc), 0, sizeof(sDbc));
    sDbc.mNationalLangModule = &sNational;

    const struct {
        ulnMTYPE mMType;
        int16_t  mSQLType;
        uint32_t mColumnSize;
        int16_t  mDigits;
        uint32_t mLength;
        uint32_t mOctetLength;
        int16_t  mPrecision;
        int16_t  mScale;
    } sCases[] = {
        {ULN_MTYPE_CHAR, 1, 0, 0, 32000, 32000, 0, 0},
        {ULN_MTYPE_CHAR, 1, 10, 0, 10, 10, 0, 0},
        {ULN_MTYPE_NUMERIC, 2, 0, 0, 38, 38, 38, 20},
        {ULN_MTYPE_NUMERIC, 2, 50, 2, 38, 38, 38, 2},
        {ULN_MTYPE_NUMERIC, 2, 12, 3, 12, 12, 12, 3},
        {ULN_MTYPE_NCHAR, -8, 0, 0, 10666, 32000, 0, 0},
        {ULN_MTYPE_NVARCHAR, -9, 10, 0, 10, 30, 0, 0},
        {ULN_MTYPE_VARBYTE, 20003, 5, 0, 5, 10, 0, 0},
        {ULN_MTYPE_NIBBLE, 20002, 0, 0, 254, 254, 0, 0},
        {ULN_MTYPE_INTEGER, 4, 0, 0, 10, 10, 0, 0},
        {ULN_MTYPE_DOUBLE, 8, 0, 0, 15, 15, 0, 0},
        {ULN_MTYPE_TIMESTAMP, 93, 0, 6, 30, 30, 6, 0},
        {ULN_MTYPE_INTERVAL, 110, 0, 0, 10, 10, 0, 0},
        {ULN_MTYPE_CLOB, 40, 0, 0, 0, 0, 0, 0},
    };
    for (const auto &sCase : sCases) {
        SCOPED_TRACE(testing::Message() << sCase.mMType << " size " << sCase.mColumnSize);
        ulnMeta sMeta;
        ulnMetaInitialize(&sMeta);
        ulnMetaBuild4IpdByMeta(&sMeta, sCase.mMType, sCase.mSQLType, sCase.mColumnSize, sCase.mDigits);
        ulnMetaAdjustIpdByMeta(&sDbc, &sMeta, sCase.mColumnSize, sCase.mMType);
        EXPECT_EQ(sMeta.mMType, sCase.mMType);
        EXPECT_EQ(sMeta.mConciseType, sCase.mSQLType);
        EXPECT_EQ(sMeta.mLength, sCase.mLength);
        EXPECT_EQ(sMeta.mOctetLength, sCase.mOctetLength);
        EXPECT_EQ(sMeta.mPrecision, sCase.mPrecision);
        EXPECT_EQ(sMeta.mScale, sCase.mScale);
    }
    ulnMeta sMeta;
    ulnMetaInitialize(&sMeta);
    ulnMetaBuild4IpdByMeta(&sMeta, ULN_MTYPE_TIME, 30019, 0, 0);  // server-format TIME
    EXPECT_EQ(sMeta.mConciseType, 93);
    EXPECT_EQ(sMeta.mVerboseType, 9);
    EXPECT_EQ(sMeta.mDatetimeIntCode, 3);
    EXPECT_DEATH(ulnMetaBuild4IpdByMeta(&sMeta, ULN_MTYPE_BLOB_LOCATOR, 31, 0, 0), "Assertion failed: 0");
}

TEST(ulnBindMeta, ResultColumnDescriptions)
{
    mtlModule sNational = mtclUTF8;
    sNational.maxPrecision = ulnTestWidth3;
    ulnDbc sDbc;
    std::memset(static_cast<void *>(&sDbc), 0, sizeof(sDbc));
    sDbc.mNationalLangModule = &sNational;

    const struct {
        ulnMTYPE mMType;
        uint32_t mPrecision;
        uint32_t mScale;
        uint32_t mLength;
        uint32_t mOctetLength;
        int16_t  mFixedPrecScale;
    } sCases[] = {
        {ULN_MTYPE_NUMERIC, 10, 2, 22, 22, 1}, {ULN_MTYPE_FLOAT, 10, 2, 22, 22, 0},
        {ULN_MTYPE_VARBIT, 9, 0, 9, 6, 0},    {ULN_MTYPE_NIBBLE, 5, 0, 5, 4, 0},
        {ULN_MTYPE_CLOB, 0, 0, 2147483647u, 2147483647u, 0},
        {ULN_MTYPE_NVARCHAR, 10, 0, 10, 30, 0}, {ULN_MTYPE_DATE, 0, 0, 16, 16, 0},
        {ULN_MTYPE_VARCHAR, 40, 0, 40, 40, 0},
    };
    for (const auto &sCase : sCases) {
        SCOPED_TRACE(sCase.mMType);
        ulnMeta sMeta;
        ulnMetaInitialize(&sMeta);
        ulnMetaBuild4Ird(&sDbc, &sMeta, sCase.mMType, sCase.mPrecision, sCase.mScale, 2);
        EXPECT_EQ(sMeta.mLength, sCase.mLength);
        EXPECT_EQ(sMeta.mOctetLength, sCase.mOctetLength);
        EXPECT_EQ(sMeta.mFixedPrecScale, sCase.mFixedPrecScale);
        EXPECT_EQ(sMeta.mNullable, 0);
        EXPECT_EQ(sMeta.mUpdatable, 1);
        EXPECT_EQ(sMeta.mConciseType, static_cast<int16_t>(ulnTypeMap_MTYPE_SQL(sCase.mMType)));
    }
}
