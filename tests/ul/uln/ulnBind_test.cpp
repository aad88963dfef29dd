/*
 * Tests binding from the bottom up: row address arithmetic, the builders that fill descriptor
 * metadata, then ulnBindCol and ulnBindParameter on a statement. BindFixture supplies that
 * statement with four implicit descriptors. A column binding writes a record of the ARD, a
 * parameter binding one of the APD and one of the IPD, and the tests read these back with the
 * statement's summary fields and diagnostics. A refused call must leave the earlier records alone,
 * which RecordView snapshots show. A named marker is the exception, since it binds several
 * positions and can fail between them.
 */
#include "ul/uln/ulnBind.h"

#include "mt/mtcl/mtl.h"
#include "ul/uln/ulnDbc.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

// Lengths and indicators of application buffers are 4 bytes wide in this driver.
static_assert(sizeof(*ulnIndLenPtrPair{}.mLengthPtr) == 4);
// sizeof does not evaluate its operand, so no pointer is followed here.
static_assert(sizeof(*ulnIndLenPtrPair{}.mIndicatorPtr) == 4);

TEST(ulnBindRows, ColumnWiseWithBindOffset)
{
    // Two arrays shifted by an 8-byte bind offset: every row must land on its own element.
    int64_t sValues[5] = {0, 10, 11, 12, 13};
    int32_t sLengths[5] = {0, 0, 4, 5, 6};
    uint32_t sOffset = 8;
    for (uint32_t sRow = 0; sRow < 3; sRow++) {
        // Bind type 0 selects column-wise arrays, so rows step by the element size. Row 2 lies at
        // 8 + 2 * 8 = 24 bytes, which is sValues[3] with the value 12.
        auto *sValue = static_cast<int64_t *>(ulnBindCalcUserDataAddr(sValues, &sOffset, 0, 8, sRow));
        EXPECT_EQ(*sValue, 10 + static_cast<int64_t>(sRow));
        // Lengths step by 4 bytes whatever the size of the value. The same 8-byte offset skips two
        // of them, so row 2 is at 8 + 2 * 4 = 16 bytes, which is sLengths[4] with the value 6.
        int32_t *sLength = ulnBindCalcUserIndLenAddr(sLengths, &sOffset, 0, sRow);
        EXPECT_EQ(*sLength, 4 + static_cast<int32_t>(sRow));
    }
    // A null offset pointer counts as an offset of 0.
    EXPECT_EQ(ulnBindCalcUserDataAddr(sValues, nullptr, 0, 8, 2), &sValues[2]);
    // A null base must stay null. Adding offset and row would give a small non-null address, and
    // the unbound buffer would look bound.
    EXPECT_EQ(ulnBindCalcUserDataAddr(nullptr, &sOffset, 0, 8, 2), nullptr);
    EXPECT_EQ(ulnBindCalcUserIndLenAddr(nullptr, &sOffset, 0, 2), nullptr);
}

// One row of a row-wise application array. Value, indicator, text and length sit side by side, so
// all of them advance by the size of the whole struct.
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
        // Each special value sits in one row only, -1 in row 2 here and -3 in row 3 for the text
        // length, so reading a neighbouring row by mistake shows up.
        sRows[i].mIndicator = i == 2 ? -1 : 4;
        std::memcpy(sRows[i].mText, "row", 3);
        sRows[i].mText[3] = (char)('0' + i);
        sRows[i].mText[4] = '\0';
        sRows[i].mTextLength = i == 3 ? -3 : 4;
    }
    // The application moves the whole array by one row through the bind offset.
    uint32_t sOffset = sizeof(ulnTestRow);
    // A bind type other than 0 is the distance between rows and replaces the element size. The 4
    // and 12 passed below must therefore have no effect on the addresses.
    const uint32_t sBindType = sizeof(ulnTestRow);
    // The usual case where one variable serves as both length and indicator; the pair after it has
    // a length pointer only.
    ulnIndLenPtrPair sValuePair = {.mIndicatorPtr = &sRows[0].mIndicator, .mLengthPtr = &sRows[0].mIndicator};
    ulnIndLenPtrPair sTextPair = {.mIndicatorPtr = nullptr, .mLengthPtr = &sRows[0].mTextLength};
    for (uint32_t sRow = 0; sRow < 3; sRow++) {
        // With the offset of one row, sRow 0 is sRows[1] and sRow 2 is sRows[3].
        const ulnTestRow &sExpected = sRows[sRow + 1];
        auto *sValue = static_cast<int32_t *>(ulnBindCalcUserDataAddr(&sRows[0].mValue, &sOffset, sBindType, 4, sRow));
        EXPECT_EQ(*sValue, sExpected.mValue);
        auto *sText = static_cast<char *>(ulnBindCalcUserDataAddr(sRows[0].mText, &sOffset, sBindType, 12, sRow));
        EXPECT_STREQ(sText, sExpected.mText);
        ulnIndLenPtrPair sPair = ulnBindCalcUserIndLenPair(&sValuePair, &sOffset, sBindType, sRow);
        EXPECT_EQ(ulnBindGetUserIndLenValue(&sPair), sExpected.mIndicator);
        sPair = ulnBindCalcUserIndLenPair(&sTextPair, &sOffset, sBindType, sRow);
        // An absent indicator stays null after the offset and row are added, so the length alone
        // decides the next value.
        EXPECT_EQ(sPair.mIndicatorPtr, nullptr);
        EXPECT_EQ(ulnBindGetUserIndLenValue(&sPair), sExpected.mTextLength);
    }
}

TEST(ulnBindRows, LengthOrIndicatorValue)
{
    int32_t sNull = -1;
    int32_t sZero = 0;
    int32_t sLength = 7;
    // An indicator of -1 wins over the length. Any other indicator value is ignored: 0 beside a
    // length of 7 gives 7. Without a length pointer the answer is -3, null-terminated text, even
    // when an indicator is present.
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
    // 3 is not a parameter direction in ODBC, and ULN_PARAM_INOUT_TYPE_MAX reports that to the
    // caller.
    EXPECT_EQ(ulnBindMapInOutType(3), ULN_PARAM_INOUT_TYPE_MAX);
    // The answer belongs to the pair, not to the application type: CHAR counts as fixed against a
    // CLOB but not against a VARCHAR.
    EXPECT_EQ(ulnBindIsFixedLengthType(ULN_CTYPE_CHAR, ULN_MTYPE_CLOB), 1u);
    EXPECT_EQ(ulnBindIsFixedLengthType(ULN_CTYPE_CLOB_LOCATOR, ULN_MTYPE_CLOB), 1u);
    EXPECT_EQ(ulnBindIsFixedLengthType(ULN_CTYPE_CHAR, ULN_MTYPE_VARCHAR), 0u);
    EXPECT_EQ(ulnBindIsFixedLengthType(ULN_CTYPE_BIT, ULN_MTYPE_BIT), 1u);
    EXPECT_EQ(ulnBindIsFixedLengthType(ULN_CTYPE_WCHAR, ULN_MTYPE_NVARCHAR), 1u);
}

TEST(ulnBindMeta, ApplicationRecords)
{
    // Types of fixed size take their octet length from the type and ignore the buffer length; CHAR
    // takes the 50 it is given. The NULL type gets 0 although 9 was passed. Dates and intervals
    // also collapse to the verbose types 9 and 10, while the concise type keeps the exact code.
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
    // The record stores the public code -16 and not the server-format number passed in.
    EXPECT_EQ(sMeta.mConciseType, -16);
    // EXPECT_DEATH runs the call in a child process, so the failed assertion does not end this one
    // and sMeta here stays unchanged.
    EXPECT_DEATH(ulnMetaBuild4ArdApd(&sMeta, ULN_CTYPE_MAX, 9, 0), "Assertion failed: 0");
}

static uint32_t ulnTestWidth3(uint32_t aLength) { return aLength * 3; }

TEST(ulnBindMeta, ParameterDescriptionsAndTheirDefaults)
{
    // With a width of 3, national text of 10 characters needs 30 octets, which sets character and
    // octet lengths apart in the table below.
    mtlModule sNational = mtclUTF8;
    sNational.maxPrecision = ulnTestWidth3;
    ulnDbc sDbc;
    std::memset(static_cast<void *>(&sDbc), 0, sizeof(sDbc));
    sDbc.mNationalLangModule = &sNational;

    // A column size of 0 asks for the default: CHAR gets 32000, NUMERIC gets 38 digits with scale
    // 20. NCHAR is limited by octets, 32000 / 3 = 10666 characters. A NUMERIC size of 50 is cut to
    // 38 while its scale of 2 stays. VARBYTE doubles its octets, 5 to 10.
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
        // The expected values hold after both steps in this order: the first describes the type as
        // given, the second works on that description to fill in defaults and limits.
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
    // A server-format TIME is described to the application as a timestamp: concise type 93,
    // verbose type 9, datetime code 3.
    EXPECT_EQ(sMeta.mConciseType, 93);
    EXPECT_EQ(sMeta.mVerboseType, 9);
    EXPECT_EQ(sMeta.mDatetimeIntCode, 3);
    // A locator cannot be described as a parameter and ends in an assertion, so callers have to
    // refuse it earlier.
    EXPECT_DEATH(ulnMetaBuild4IpdByMeta(&sMeta, ULN_MTYPE_BLOB_LOCATOR, 31, 0, 0), "Assertion failed: 0");
}

TEST(ulnBindMeta, ResultColumnDescriptions)
{
    mtlModule sNational = mtclUTF8;
    sNational.maxPrecision = ulnTestWidth3;
    ulnDbc sDbc;
    std::memset(static_cast<void *>(&sDbc), 0, sizeof(sDbc));
    sDbc.mNationalLangModule = &sNational;

    // Bit strings count in packed units plus a prefix: 9 bits fill 2 bytes and give 6 octets, and
    // 5 nibbles fill 3 bytes and give 4. NUMERIC and FLOAT take 22 whatever the precision, and
    // only NUMERIC sets mFixedPrecScale. A CLOB reports 2147483647, the largest signed 32-bit
    // value.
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
        // Follows from the last argument, 2, in the call above, not from the column type.
        EXPECT_EQ(sMeta.mNullable, 0);
        EXPECT_EQ(sMeta.mUpdatable, 1);
        EXPECT_EQ(sMeta.mConciseType, static_cast<int16_t>(ulnTypeMap_MTYPE_SQL(sCase.mMType)));
    }
}

/* ==== SQLBindCol and SQLBindParameter ==== */

#include "support/zeph_test_support.h"
#include "ul/uln/uln.h"
#include "ul/uln/ulnAnalyzeStmt.h"
#include "ul/uln/ulnTraceLog.h"
#include "uln_test_handles.h"
#include "uln_test_trace.h"

#include <cstdlib>
#include <cstdarg>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

using zeph::test::DriverHandles;

// Builds expected trace text with printf rules, so that padded numbers match the log exactly.
// Output beyond 255 characters is cut off by vsnprintf.
std::string format(const char *aFormat, ...)
{
    char sBuffer[256];
    va_list sArgs;
    va_start(sArgs, aFormat);
    vsnprintf(sBuffer, sizeof(sBuffer), aFormat, sArgs);
    va_end(sArgs);
    return sBuffer;
}

// A statement with its four implicit descriptors, as the statement module makes it.
struct BindFixture {
    // The members initialise in the order they are declared, and that order matters: mStmt is
    // taken from mHandles, and makeDesc needs mStmt to create each descriptor.
    DriverHandles mHandles;
    ulnStmt *mStmt = mHandles.mStmt;
    ulnDesc *mApd = makeDesc(ULN_DESC_TYPE_APD);
    ulnDesc *mArd = makeDesc(ULN_DESC_TYPE_ARD);
    ulnDesc *mIpd = makeDesc(ULN_DESC_TYPE_IPD);
    ulnDesc *mIrd = makeDesc(ULN_DESC_TYPE_IRD);

    BindFixture()
    {
        mStmt->mAttrApd = mApd;
        mStmt->mAttrArd = mArd;
        mStmt->mAttrIpd = mIpd;
        mStmt->mAttrIrd = mIrd;
    }
    // This body runs before the members are destroyed, so the descriptors are released while the
    // statement they were created on still exists.
    ~BindFixture()
    {
        ulnAnalyzeStmtDestroy(&mStmt->mAnalyzeStmt);
        // Releases the descriptors in the reverse order of their creation.
        for (ulnDesc *sDesc : {mIrd, mIpd, mArd, mApd}) {
            EXPECT_EQ(ulnDescDestroy(sDesc), 0);
        }
    }
    // A copy would hold the same four descriptors and destroy them a second time.
    BindFixture(const BindFixture &) = delete;
    BindFixture &operator=(const BindFixture &) = delete;

    // Creation alone is not enough: the descriptor also has to be initialised against its
    // statement, and its user part separately. The checks are EXPECT because ASSERT can only be
    // used in functions that return void.
    ulnDesc *makeDesc(uint32_t aKind)
    {
        ulnDesc *sDesc = nullptr;
        EXPECT_EQ(ulnDescCreate(&mStmt->mObj, &sDesc, aKind, ULN_DESC_ALLOCTYPE_IMPLICIT), 0);
        EXPECT_EQ(ulnDescInitialize(sDesc, &mStmt->mObj), 0);
        EXPECT_EQ(ulnDescInitializeUserPart(sDesc), 0);
        return sDesc;
    }
    // Reads the first record only and returns an empty string if there is none, which the tables
    // below use for success.
    std::string diag(bool aMessage = false)
    {
        ulnDiagRec *sRecord = nullptr;
        if (ulnGetDiagRecFromObject(&mStmt->mObj, &sRecord, 1) != 0 || sRecord == nullptr) {
            return "";
        }
        return aMessage ? sRecord->mMessageText : sRecord->mSQLSTATE;
    }
    // Keeps the marker name and the decimal digits at the end with defaults, since few tests need
    // them. The order therefore differs from that of ulnBindParameter.
    int16_t bindParam(uint16_t aNumber, int16_t aIo, int16_t aValueType, int16_t aParamType, uint32_t aSize,
                      void *aValue, int32_t aLength, int32_t *aInd, const char *aName = nullptr, int16_t aDigits = 0)
    {
        return ulnBindParameter(mStmt, aNumber, aName, aIo, aValueType, aParamType, aSize, aDigits, aValue, aLength,
                                aInd);
    }
};

// What a binding left in a record, to compare before and after a refused call.
struct RecordView {
    // Tells a missing record from one whose fields happen to be zero.
    bool     mExists;
    uint32_t mType;  // CTYPE of application records, MTYPE of implementation ones
    void    *mData;
    uint32_t mOctetLength;
    uint32_t mInOutType;
    // The defaulted comparison covers every member, so a field added here is compared without
    // further work.
    bool operator==(const RecordView &) const = default;
};

RecordView viewOf(ulnDesc *aDesc, uint16_t aIndex, bool aApplication)
{
    ulnDescRec *sRec = ulnDescGetDescRec(aDesc, aIndex);
    if (sRec == nullptr) {
        return RecordView{false, 0, nullptr, 0, 0};
    }
    // The type is read from a different field for each kind of descriptor, so the flag has to
    // match the descriptor passed in.
    return RecordView{true, aApplication ? sRec->mMeta.mCType : sRec->mMeta.mMType, sRec->mDataPtr,
                      sRec->mMeta.mOctetLength, sRec->mInOutType};
}

}  // namespace

TEST(ulnBindCol, BindsAndRebindsRecordsOfTheArd)
{
    BindFixture sFx;
    int32_t sValue = 0, sInd = 0;
    char sText[20], sOther[10];
    ASSERT_EQ(ulnBindCol(sFx.mStmt, 1, -16, &sValue, 0, &sInd), SQL_SUCCESS) << sFx.diag(true);
    ulnDescRec *sRec = ulnDescGetDescRec(sFx.mArd, 1);
    ASSERT_NE(sRec, nullptr);
    EXPECT_EQ(sRec->mMeta.mCType, ULN_CTYPE_SLONG);
    EXPECT_EQ(sRec->mMeta.mConciseType, -16);
    EXPECT_EQ(sRec->mMeta.mOctetLength, 4u);  // from the type, the buffer length was 0
    EXPECT_EQ(sRec->mMeta.mPrecision, -32768);
    EXPECT_EQ(sRec->mMeta.mScale, -32768);
    // A column has no direction, so the record holds the "none" value and not input or output.
    EXPECT_EQ(sRec->mInOutType, (uint32_t)ULN_PARAM_INOUT_TYPE_MAX);
    EXPECT_EQ(sRec->mDataPtr, &sValue);
    // The single pointer argument feeds both the length and the indicator pointer.
    EXPECT_EQ(sRec->mOctetLengthPtr, &sInd);
    EXPECT_EQ(sRec->mIndicatorPtr, &sInd);

    ASSERT_EQ(ulnBindCol(sFx.mStmt, 3, 1, sText, sizeof(sText), nullptr), SQL_SUCCESS);
    // mCount is the highest record number in use, while mDescRecCount counts records that exist.
    // Binding columns 1 and 3 gives 3 and 2, and column 2 stays absent.
    EXPECT_EQ(sFx.mArd->mCount, 3);
    EXPECT_EQ(sFx.mArd->mDescRecCount, 2);
    EXPECT_EQ(ulnDescGetDescRec(sFx.mArd, 2), nullptr);

    // A second binding reuses the record and replaces type, pointers and lengths.
    ASSERT_EQ(ulnBindCol(sFx.mStmt, 1, 1, sOther, sizeof(sOther), nullptr), SQL_SUCCESS);
    EXPECT_EQ(ulnDescGetDescRec(sFx.mArd, 1), sRec);
    EXPECT_EQ(sFx.mArd->mDescRecCount, 2);
    EXPECT_EQ(sRec->mMeta.mCType, ULN_CTYPE_CHAR);
    EXPECT_EQ(sRec->mMeta.mOctetLength, 10u);
    EXPECT_EQ(sRec->mDataPtr, sOther);
    // Rebinding without an indicator must clear the old pointer. Otherwise a later fetch could
    // still write to sInd.
    EXPECT_EQ(sRec->mIndicatorPtr, nullptr);

    // The bookmark is record 0; a null buffer leaves a record that fetch treats as unbound.
    ASSERT_EQ(ulnBindCol(sFx.mStmt, 0, -18, &sValue, 4, nullptr), SQL_SUCCESS);
    EXPECT_NE(ulnDescGetDescRec(sFx.mArd, 0), nullptr);
    // The bookmark adds a record without raising the highest column number.
    EXPECT_EQ(sFx.mArd->mCount, 3);
    ASSERT_EQ(ulnBindCol(sFx.mStmt, 3, -16, nullptr, -1, nullptr), SQL_SUCCESS);  // a fixed size ignores it
    EXPECT_EQ(ulnDescGetDescRec(sFx.mArd, 3)->mDataPtr, nullptr);
    EXPECT_EQ(ulnDescCheckConsistency(sFx.mArd), 0);
}

TEST(ulnBindCol, RefusedBindingsLeaveTheRecordAsItWas)
{
    // 30007 is a server-format number, which ulnBindParameter accepts as a value type but a column
    // binding refuses. The negative length in the last row is an error because wide text is sized
    // by its buffer.
    const struct {
        bool        mIpcda;
        uint16_t    mColumn;
        int16_t     mType;
        int32_t     mLength;
        const char *mState;
        const char *mMessage;
    } sCases[] = {
        {true, 1, 40, 8, "HYC00", "Unsupported C data type(40) for IPCDA."},
        {false, 0, -16, 4, "07006",
         "Restricted data type attribute violation. The ColumnNumber argument was 0, but the TargetType argument "
         "was not SQL_C_BOOKMARK or SQL_C_VARBOOKMARK."},
        {false, 1, 11, 16, "HY003", "Invalid application buffer type : 11."},
        {false, 1, 1, 0, "HY090", "Invalid string or buffer length : 0."},
        {false, 1, -2, -5, "HY090", "Invalid string or buffer length : -5."},
        {false, 1, 30007, 4, "HY003", "Invalid application buffer type : 30007."},
        {false, 1, -8, -1, "HY090", "Invalid string or buffer length : -1."},  // wide text sized by the buffer
    };
    for (const auto &sCase : sCases) {
        SCOPED_TRACE(testing::Message() << sCase.mColumn << " type " << sCase.mType);
        BindFixture sFx;
        int32_t sValue = 0;
        // A good binding comes first, so that a refused call has something to damage. It runs
        // before the link kind is changed.
        ASSERT_EQ(ulnBindCol(sFx.mStmt, 1, -16, &sValue, 0, nullptr), SQL_SUCCESS);
        RecordView sBefore = viewOf(sFx.mArd, 1, true);
        sFx.mHandles.mDbc->mCmiLinkImpl = sCase.mIpcda ? CMN_LINK_IMPL_IPCDA : CMI_LINK_IMPL_INVALID;
        char sBuffer[16];
        EXPECT_EQ(ulnBindCol(sFx.mStmt, sCase.mColumn, sCase.mType, sBuffer, sCase.mLength, nullptr), SQL_ERROR);
        EXPECT_EQ(sFx.diag(), sCase.mState);
        EXPECT_EQ(sFx.diag(true), sCase.mMessage);
        EXPECT_TRUE(viewOf(sFx.mArd, 1, true) == sBefore);
        // Matters for the row that uses column 0: the refusal must come before a bookmark record
        // is created.
        EXPECT_EQ(ulnDescGetDescRec(sFx.mArd, 0), nullptr);
        EXPECT_EQ(sFx.mArd->mCount, 1);
    }
}

TEST(ulnBindParameter, BindsBothRecordsAndKeepsTheSummary)
{
    BindFixture sFx;
    ulnDbc *sDbc = sFx.mHandles.mDbc;
    int32_t sValue = 7, sInd = 4;
    char sText[31];
    // Cleared first, because only then does a 1 afterwards prove that the binding raised it.
    sFx.mStmt->mBindInfoChanged = 0;
    ASSERT_EQ(sFx.bindParam(1, 1, -16, 4, 0, &sValue, 0, &sInd), SQL_SUCCESS) << sFx.diag(true);
    EXPECT_EQ(sFx.mStmt->mBindInfoChanged, 1);
    ulnDescRec *sApd = ulnDescGetDescRec(sFx.mApd, 1);
    ulnDescRec *sIpd = ulnDescGetDescRec(sFx.mIpd, 1);
    ASSERT_NE(sApd, nullptr);
    ASSERT_NE(sIpd, nullptr);
    EXPECT_EQ(sApd->mMeta.mCType, ULN_CTYPE_SLONG);
    EXPECT_EQ(sApd->mMeta.mOctetLength, 4u);
    EXPECT_EQ(sApd->mDataPtr, &sValue);
    EXPECT_EQ(sApd->mOctetLengthPtr, &sInd);
    EXPECT_EQ(sApd->mIndicatorPtr, &sInd);
    EXPECT_EQ(sApd->mInOutType, (uint32_t)ULN_PARAM_INOUT_TYPE_INPUT);
    EXPECT_EQ(sIpd->mMeta.mMType, ULN_MTYPE_INTEGER);
    EXPECT_EQ(sIpd->mMeta.mConciseType, 4);
    // The column size passed was 0; the 10 comes from the INTEGER type.
    EXPECT_EQ(sIpd->mMeta.mLength, 10u);
    EXPECT_EQ(sIpd->mInOutType, (uint32_t)ULN_PARAM_INOUT_TYPE_INPUT);
    // The summary joins the directions of the parameters as bits, 1 for input and 2 for output, so
    // a single input gives 1.
    EXPECT_EQ(sFx.mStmt->mInOutType, 1);
    EXPECT_EQ(sFx.mStmt->mInOutTypeWithLob, 1);

    // SQL_PARAM_INPUT_OUTPUT (2) is in/out type 3; a CHAR to VARCHAR value may grow by
    // the character sets, which the size estimate allows for.
    ASSERT_EQ(sFx.bindParam(2, 2, 1, 12, 30, sText, sizeof(sText), nullptr), SQL_SUCCESS) << sFx.diag(true);
    EXPECT_EQ(ulnDescGetDescRec(sFx.mIpd, 2)->mInOutType, (uint32_t)ULN_PARAM_INOUT_TYPE_IN_OUT);
    EXPECT_EQ(sFx.mStmt->mInOutType, 3);
    // Each parameter adds its length, converted for the character sets, plus 8. Here that is 10
    // for the INTEGER and 30 for the VARCHAR. The map is called in place of fixed numbers because
    // the converted size depends on the connection's language modules.
    EXPECT_EQ(sFx.mStmt->mBindDataSize,
              (int32_t)(ulnBindConvSizeMap[ULN_CTYPE_SLONG][ULN_MTYPE_INTEGER](sDbc, 10) + 8 +
                        ulnBindConvSizeMap[ULN_CTYPE_CHAR][ULN_MTYPE_VARCHAR](sDbc, 30) + 8));

    // A CLOB bound by value travels after execute (bit 1 of the input summary only); a
    // locator travels with it.
    ASSERT_EQ(sFx.bindParam(3, 1, 1, -1, 100, sText, sizeof(sText), nullptr), SQL_SUCCESS) << sFx.diag(true);
    EXPECT_EQ(sFx.mStmt->mInOutTypeWithLob, 3);
    // Still 3 because parameter 2 is in/out; the CLOB adds nothing here.
    EXPECT_EQ(sFx.mStmt->mInOutType, 3);
    EXPECT_EQ(ulnBindIsFixedLengthColumn(ulnDescGetDescRec(sFx.mApd, 3), ulnDescGetDescRec(sFx.mIpd, 3)), 1u);
    EXPECT_EQ(ulnBindIsFixedLengthColumn(ulnDescGetDescRec(sFx.mApd, 2), ulnDescGetDescRec(sFx.mIpd, 2)), 0u);

    // Rebinding parameter 2 as an input reuses both records and drops the output bit.
    ulnDescRec *sApd2 = ulnDescGetDescRec(sFx.mApd, 2);
    ASSERT_EQ(sFx.bindParam(2, 1, -16, 4, 0, &sValue, 0, nullptr), SQL_SUCCESS) << sFx.diag(true);
    EXPECT_EQ(ulnDescGetDescRec(sFx.mApd, 2), sApd2);
    EXPECT_EQ(sFx.mApd->mDescRecCount, 3);
    // The value falls from 3 to 1, so the summary has to be worked out again over all parameters.
    // Joining new bits to the old ones could never remove the output bit.
    EXPECT_EQ(sFx.mStmt->mInOutType, 1);
    // Stays at 3, since the CLOB in parameter 3 still contributes its bit after parameter 2 became
    // a plain input.
    EXPECT_EQ(sFx.mStmt->mInOutTypeWithLob, 3);

    // The three bound parameters set the number until mParamCount holds 5, which then takes over
    // even though only three are bound.
    EXPECT_EQ(ulnBindCalcNumberOfParamsToSend(sFx.mStmt), 3);
    sFx.mStmt->mParamCount = 5;
    EXPECT_EQ(ulnBindCalcNumberOfParamsToSend(sFx.mStmt), 5);
}

TEST(ulnBindParameter, ServerFormatTypesAndDeferredCounts)
{
    BindFixture sFx;
    int32_t sValue = 7;
    // 30000 + MTYPE: the value is already an INTEGER in the server's format.
    ASSERT_EQ(sFx.bindParam(1, 1, 30007, 30007, 0, &sValue, 4, nullptr), SQL_SUCCESS) << sFx.diag(true);
    EXPECT_EQ(ulnDescGetDescRec(sFx.mIpd, 1)->mMeta.mMType, ULN_MTYPE_INTEGER);
    EXPECT_EQ(ulnDescGetDescRec(sFx.mIpd, 1)->mMeta.mConciseType, 4);
    EXPECT_EQ(ulnDescGetDescRec(sFx.mApd, 1)->mMeta.mCType, ULN_CTYPE_SLONG);
    EXPECT_EQ(ulnDescGetDescRec(sFx.mApd, 1)->mMeta.mConciseType, -16);

    // Before a deferred prepare reaches the server, bindings raise the count; a refused
    // binding does not.
    sFx.mStmt->mAttrDeferPrepares = 1;
    ASSERT_EQ(sFx.bindParam(7, 1, -16, 4, 0, &sValue, 0, nullptr), SQL_SUCCESS);
    // The number bound sets the count, not how many bindings there are: only 1 and 7 exist.
    EXPECT_EQ(sFx.mStmt->mParamCount, 7);
    EXPECT_EQ(sFx.bindParam(9, 3, -16, 4, 0, &sValue, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(sFx.mStmt->mParamCount, 7);
    // With deferral off, binding number 8 leaves the count at 7.
    sFx.mStmt->mAttrDeferPrepares = 0;
    ASSERT_EQ(sFx.bindParam(8, 1, -16, 4, 0, &sValue, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(sFx.mStmt->mParamCount, 7);
}

TEST(ulnBindParameter, RefusedBindingsLeaveBothRecordsAsTheyWere)
{
    int32_t sNull = -1, sZero = 0, sLenAtExec = -105;
    char    sBuffer[16];
    // Some rows fail late: SLONG to BIT has two valid types but no way to send the pair, and a
    // locator type has no description. They must still leave both records alone, so the whole
    // decision has to fall before the first write to either record.
    const struct {
        bool        mIpcda;
        uint16_t    mNumber;
        int16_t     mIo;
        int16_t     mValueType;
        int16_t     mParamType;
        void       *mValue;
        int32_t     mLength;
        int32_t    *mInd;
        const char *mState;  // "" for a binding that succeeds
    } sCases[] = {
        {true, 1, 1, 1, 40, sBuffer, 8, nullptr, "HYC00"},
        {false, 0, 1, -16, 4, sBuffer, 8, nullptr, "07009"},
        {false, 1, 3, -16, 4, sBuffer, 8, nullptr, "HY105"},
        {false, 1, 1, 1, 1, sBuffer, -1, nullptr, "HY090"},
        {false, 1, 4, 1, 1, nullptr, 10, nullptr, "HY009"},  // output CHAR without a buffer
        {false, 1, 1, -16, 4, nullptr, 0, &sZero, "HY009"},  // input without a value
        {false, 1, 1, 1, -10, sBuffer, 8, nullptr, "HY004"},
        {false, 1, 1, 11, 93, sBuffer, 16, nullptr, "HY003"},
        {false, 1, 1, 91, 92, sBuffer, 6, nullptr, "07006"},  // DATE to TIME
        {false, 1, 1, -16, -7, sBuffer, 4, nullptr, "07006"}, // SLONG to BIT: no bind information
        {false, 1, 1, 11, 30007, sBuffer, 4, nullptr, "HY003"}, // server format, unknown buffer type
        {false, 1, 1, 31, 30023, sBuffer, 8, nullptr, "HY004"},  // a locator has no description
        {false, 1, 4, -16, 4, nullptr, 0, nullptr, ""},       // output SLONG, both pointers null
        {false, 1, 1, -16, 4, nullptr, 0, &sNull, ""},
        {false, 1, 1, 1, 1, nullptr, 8, &sLenAtExec, ""},     // data at execution with a length
        {false, 1, 1, -7, -7, sBuffer, 1, nullptr, ""},
    };
    for (size_t i = 0; i < sizeof(sCases) / sizeof(sCases[0]); i++) {
        const auto &sCase = sCases[i];
        SCOPED_TRACE(i);
        BindFixture sFx;
        int64_t sFirst = 0;
        // Uses a type pair and buffer that no row below uses, so a partly applied refusal would
        // show in the snapshots.
        ASSERT_EQ(sFx.bindParam(1, 1, -25, -5, 0, &sFirst, 0, nullptr), SQL_SUCCESS);  // SBIGINT to BIGINT
        RecordView sApd = viewOf(sFx.mApd, 1, true);
        RecordView sIpd = viewOf(sFx.mIpd, 1, false);
        int32_t sSize = sFx.mStmt->mBindDataSize;
        sFx.mHandles.mDbc->mCmiLinkImpl = sCase.mIpcda ? CMN_LINK_IMPL_IPCDA : CMI_LINK_IMPL_INVALID;
        int16_t sReturn = sFx.bindParam(sCase.mNumber, sCase.mIo, sCase.mValueType, sCase.mParamType, 0,
                                        sCase.mValue, sCase.mLength, sCase.mInd);
        EXPECT_EQ(sFx.diag(), sCase.mState);
        if (*sCase.mState != '\0') {
            EXPECT_EQ(sReturn, SQL_ERROR);
            EXPECT_TRUE(viewOf(sFx.mApd, 1, true) == sApd);
            EXPECT_TRUE(viewOf(sFx.mIpd, 1, false) == sIpd);
            // The size estimate must not move either, or a refused call would change the sums kept
            // for parameters that are really bound.
            EXPECT_EQ(sFx.mStmt->mBindDataSize, sSize);
        } else {
            EXPECT_EQ(sReturn, SQL_SUCCESS);
            EXPECT_EQ(ulnDescGetDescRec(sFx.mApd, 1)->mDataPtr, sCase.mValue);
        }
        // Holds for both outcomes: accepted rows rebind number 1, and the row with number 0 must
        // not create a record.
        EXPECT_EQ(sFx.mApd->mCount, 1);
        EXPECT_EQ(sFx.mIpd->mCount, 1);
    }
    BindFixture sFx;
    EXPECT_EQ(sFx.bindParam(1, 1, 91, 92, 0, sBuffer, 6, nullptr), SQL_ERROR);
    EXPECT_EQ(sFx.diag(true),
              "Restricted data type attribute violation. SQL_C_TYPE 91 and SQL_TYPE 92 cannot be interconverted.");
}

namespace {

// Descriptor memory that refuses every allocation after a given number.
int32_t gMallocsLeft = 0;
// The operations saved before the swap, so that permitted allocations still reach the real
// allocator.
const uluMemoryOpSet *gRealOps = nullptr;
int32_t countedMalloc(uluMemory *aMemory, void **aPtr, uint32_t aSize)
{
    // The decrement comes after the comparison. With gMallocsLeft at 1 the first call sees 1 and
    // passes, the second sees 0 and fails, and all later ones fail too.
    if (gMallocsLeft-- <= 0) {
        return -1;
    }
    return gRealOps->mMalloc(aMemory, aPtr, aSize);
}

}  // namespace

TEST(ulnBindParameter, ByNameBindsEveryPositionOfTheMarker)
{
    BindFixture sFx;
    const char *sText = "INSERT INTO t VALUES (:a, ?, :a)";
    // The text has to be analysed first, because the positions of a marker name are looked up in
    // that analysis.
    ASSERT_EQ(ulnAnalyzeStmtCreate(&sFx.mStmt->mAnalyzeStmt, sText, (int32_t)strlen(sText)), 0);
    int32_t sValue = 1, sOther = 2;
    // The name outranks the number: "a" stands at positions 1 and 3, so one call creates records
    // for both.
    ASSERT_EQ(sFx.bindParam(1, 1, -16, 4, 0, &sValue, 0, nullptr, "a"), SQL_SUCCESS) << sFx.diag(true);
    for (uint16_t sIndex : {1, 3}) {
        EXPECT_EQ(ulnDescGetDescRec(sFx.mApd, sIndex)->mDataPtr, &sValue) << sIndex;
        EXPECT_EQ(ulnDescGetDescRec(sFx.mIpd, sIndex)->mMeta.mMType, ULN_MTYPE_INTEGER) << sIndex;
    }
    // The unnamed marker between them must stay unbound in both descriptors.
    EXPECT_EQ(ulnDescGetDescRec(sFx.mApd, 2), nullptr);
    EXPECT_EQ(ulnDescGetDescRec(sFx.mIpd, 2), nullptr);
    // A name the text does not hold binds the number given.
    ASSERT_EQ(sFx.bindParam(2, 1, -16, 4, 0, &sOther, 0, nullptr, "nothere"), SQL_SUCCESS);
    EXPECT_EQ(ulnDescGetDescRec(sFx.mApd, 2)->mDataPtr, &sOther);
    EXPECT_EQ(sFx.mApd->mCount, 3);
}

TEST(ulnBindParameter, AFailureInTheMarkerLoopLeavesEarlierPositionsBound)
{
    BindFixture sFx;
    const char *sText = "INSERT INTO t VALUES (:a, ?, :a)";
    ASSERT_EQ(ulnAnalyzeStmtCreate(&sFx.mStmt->mAnalyzeStmt, sText, (int32_t)strlen(sText)), 0);
    // The IPD can make one more record: position 1 gets it, position 3 does not.
    uluMemory *sMemory = sFx.mIpd->mObj.mMemory;
    gRealOps = sMemory->mOp;
    // Copies the whole operation table and replaces only the allocation entry, so freeing and the
    // rest behave as before.
    uluMemoryOpSet sOps = *gRealOps;
    sOps.mMalloc = countedMalloc;
    gMallocsLeft = 1;
    sMemory->mOp = &sOps;
    int32_t sValue = 1;
    EXPECT_EQ(sFx.bindParam(1, 1, -16, 4, 0, &sValue, 0, nullptr, "a"), SQL_ERROR);
    // Has to be put back before the test ends. sOps is a local declared after sFx and goes away
    // first, while the fixture's destructor still uses this descriptor memory.
    sMemory->mOp = gRealOps;
    EXPECT_EQ(sFx.diag(), "HY001");
    EXPECT_EQ(sFx.diag(true), "Memory allocation error. BindParamIpdPart.");
    // Position 1 was completed in both descriptors before position 3 failed, and it is not rolled
    // back.
    EXPECT_EQ(ulnDescGetDescRec(sFx.mApd, 1)->mDataPtr, &sValue);
    EXPECT_EQ(ulnDescGetDescRec(sFx.mIpd, 1)->mMeta.mMType, ULN_MTYPE_INTEGER);
    EXPECT_EQ(ulnDescGetDescRec(sFx.mIpd, 3), nullptr);
    // The APD could have made this record, as only the IPD's allocations are limited. Its absence
    // shows that the IPD part of a position comes first and stops the rest when it fails.
    EXPECT_EQ(ulnDescGetDescRec(sFx.mApd, 3), nullptr);
    EXPECT_EQ(ulnDescCheckConsistency(sFx.mIpd), 0);
}

static uint32_t ulnTestWidth2(uint32_t aLength) { return aLength * 2; }

TEST(ulnBindParameter, ImplementationDefaultsAndChangesTheServerSees)
{
    BindFixture sFx;
    mtlModule sNational = mtclUTF8;
    sNational.maxPrecision = ulnTestWidth2;
    sFx.mHandles.mDbc->mNationalLangModule = &sNational;
    char sText[40];
    // Every row rebinds parameter 1, so values left over from the previous type would show up:
    // NCHAR after NUMERIC must be back at precision and scale 0. At a width of 2, NCHAR defaults
    // to 32000 / 2 = 16000 characters. NUMERIC of size 50 is cut to 38 and keeps the given scale
    // of 0, while size 0 brings the default scale of 20.
    const struct {
        int16_t  mParamType;
        uint32_t mColumnSize;
        uint32_t mLength;
        int16_t  mPrecision;
        int16_t  mScale;
    } sCases[] = {
        {1, 0, 32000, 0, 0},   {2, 0, 38, 38, 20},   {2, 50, 38, 38, 0},
        {-8, 0, 16000, 0, 0},  {12, 25, 25, 0, 0},
    };
    for (const auto &sCase : sCases) {
        SCOPED_TRACE(testing::Message() << sCase.mParamType << " size " << sCase.mColumnSize);
        ASSERT_EQ(sFx.bindParam(1, 1, 1, sCase.mParamType, sCase.mColumnSize, sText, sizeof(sText), nullptr),
                  SQL_SUCCESS)
            << sFx.diag(true);
        const ulnMeta &sMeta = ulnDescGetDescRec(sFx.mIpd, 1)->mMeta;
        EXPECT_EQ(sMeta.mLength, sCase.mLength);
        EXPECT_EQ(sMeta.mPrecision, sCase.mPrecision);
        EXPECT_EQ(sMeta.mScale, sCase.mScale);
    }
    EXPECT_EQ(ulnDescGetDescRec(sFx.mIpd, 1)->mMeta.mOctetLength, 25u);

    // The bind information survives rebinding, so the same binding again is no change
    // for the server while a new size is.
    auto build = [&]() {
        ulnDescRec *sApd = ulnDescGetDescRec(sFx.mApd, 1);
        ulnDescRec *sIpd = ulnDescGetDescRec(sFx.mIpd, 1);
        // 9 is not a value the flag should take, so a result of 0 or 1 proves that it was written.
        uint8_t sChanged = 9;
        // The direction comes from the IPD record, but the bind information to compare with is
        // kept in the APD record. It must outlive a rebinding for the second build below to report
        // no change.
        EXPECT_EQ(ulnBindInfoBuild4Param(&sApd->mMeta, &sIpd->mMeta, sIpd->mInOutType, &sApd->mBindInfo, &sChanged),
                  0);
        return sChanged;
    };
    ASSERT_EQ(sFx.bindParam(1, 1, 1, 1, 10, sText, sizeof(sText), nullptr), SQL_SUCCESS);
    EXPECT_EQ(build(), 1);
    ASSERT_EQ(sFx.bindParam(1, 1, 1, 1, 10, sText, sizeof(sText), nullptr), SQL_SUCCESS);
    EXPECT_EQ(build(), 0);
    ASSERT_EQ(sFx.bindParam(1, 1, 1, 1, 20, sText, sizeof(sText), nullptr), SQL_SUCCESS);
    EXPECT_EQ(build(), 1);
}

TEST(ulnBindParameter, LoneDescriptorRecordsDoNotStopTheSummary)
{
    BindFixture sFx;
    int32_t sValue = 1;
    char sText[8];
    ASSERT_EQ(sFx.bindParam(1, 1, -16, 4, 0, &sValue, 0, nullptr), SQL_SUCCESS);
    // The estimate for the one complete parameter, used as the yardstick for the incomplete
    // records added next.
    int32_t sOneParam = sFx.mStmt->mBindDataSize;
    // An APD record with a buffer and no IPD partner, and an APD record of no application
    // type beside an IPD one: both come from SQLSetDescField alone.
    ASSERT_EQ(ulnSetDescField(sFx.mApd, 2, 1010, sText), SQL_SUCCESS) << sFx.diag(true);
    ASSERT_EQ(ulnSetDescField(sFx.mApd, 3, 1010, sText), SQL_SUCCESS);
    // Field numbers are the ODBC ones: 1010 is the data pointer and 1002 the type. A numeric field
    // travels in the pointer argument itself, hence the cast through intptr_t.
    ASSERT_EQ(ulnSetDescField(sFx.mIpd, 3, 1002, (void *)(intptr_t)12), SQL_SUCCESS) << sFx.diag(true);
    EXPECT_EQ(sFx.mStmt->mBindDataSize, sOneParam);
    sFx.mStmt->mBindInfoChanged = 0;
    // Binding again works the summary out anew and has to pass over records 2 and 3, which lack a
    // partner or an application type.
    ASSERT_EQ(sFx.bindParam(1, 1, -16, 4, 0, &sValue, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(sFx.mStmt->mBindDataSize, sOneParam);
    EXPECT_EQ(sFx.mStmt->mInOutType, 1);
    // Raised even though the binding is identical. It only says that a binding took place;
    // ulnBindInfoBuild4Param decides whether anything differs for the server.
    EXPECT_EQ(sFx.mStmt->mBindInfoChanged, 1);

    // A precision set before any type has nothing to describe yet; the type then does.
    ASSERT_EQ(ulnSetDescField(sFx.mIpd, 4, 1005, (void *)(intptr_t)10), SQL_SUCCESS) << sFx.diag(true);
    ASSERT_EQ(ulnSetDescField(sFx.mIpd, 4, 1002, (void *)(intptr_t)12), SQL_SUCCESS) << sFx.diag(true);
    EXPECT_EQ(ulnDescGetDescRec(sFx.mIpd, 4)->mMeta.mMType, ULN_MTYPE_VARCHAR);
    EXPECT_EQ(ulnDescGetDescRec(sFx.mIpd, 4)->mMeta.mConciseType, 12);
}

TEST(ulnBindParameter, DescriptorFieldsRebuildTheImplementationRecord)
{
    BindFixture sFx;
    char sText[8];
    // A NUMERIC with 10 digits and scale 2 is the starting point; field 1005 then changes its
    // precision and 1006 its scale.
    ASSERT_EQ(sFx.bindParam(1, 1, 1, 2, 10, sText, sizeof(sText), nullptr, nullptr, 2), SQL_SUCCESS);
    ASSERT_EQ(ulnSetDescField(sFx.mIpd, 1, 1005, (void *)(intptr_t)60), SQL_SUCCESS) << sFx.diag(true);
    // A reference to the live record, so the checks below see each later field change without
    // fetching it again.
    const ulnMeta &sMeta = ulnDescGetDescRec(sFx.mIpd, 1)->mMeta;
    EXPECT_EQ(sMeta.mPrecision, 38);  // capped
    EXPECT_EQ(sMeta.mScale, 2);       // kept from the binding
    ASSERT_EQ(ulnSetDescField(sFx.mIpd, 1, 1006, (void *)(intptr_t)4), SQL_SUCCESS);
    EXPECT_EQ(sMeta.mScale, 4);
    EXPECT_EQ(sMeta.mFixedPrecScale, 1);
    // Changing the type to INTEGER rebuilds the description: the length becomes the type's own 10,
    // and the precision of 38 set before does not carry over into it.
    ASSERT_EQ(ulnSetDescField(sFx.mIpd, 1, 1002, (void *)(intptr_t)4), SQL_SUCCESS);
    EXPECT_EQ(sMeta.mMType, ULN_MTYPE_INTEGER);
    EXPECT_EQ(sMeta.mLength, 10u);
    // Record 9 was never created. The function asserts that it exists, so callers must make the
    // record first.
    EXPECT_DEATH(ulnMetaBuild4IpdByStmt(sFx.mStmt, 9, 1005, 1), "sDescRecIpd != NULL");
    EXPECT_DEATH(ulnMetaAdjustIpdByStmt(sFx.mHandles.mDbc, nullptr, 1, 0), "aStmt != NULL");
}

TEST(ulnBindTrace, SuccessAtMidFailureAtLow)
{
    // Started before the fixture exists, so the capture covers every binding made in the block
    // below.
    zeph::test::TraceCapture sTrace("mid");
    {
        BindFixture sFx;
        int32_t sValue = 0;
        EXPECT_EQ(ulnBindCol(sFx.mStmt, 2, -16, &sValue, 4, nullptr), SQL_SUCCESS);
        EXPECT_EQ(ulnBindCol(sFx.mStmt, 0, -16, &sValue, 4, nullptr), SQL_ERROR);
        EXPECT_EQ(sFx.bindParam(3, 1, -16, 4, 7, &sValue, 4, nullptr), SQL_SUCCESS);
        EXPECT_EQ(sFx.bindParam(3, 3, -16, 4, 7, &sValue, 4, nullptr), SQL_ERROR);
    }
    // Read only after the inner block has closed, so the fixture is already torn down when the
    // capture ends.
    std::string sLog = sTrace.finish();
    // Each record's line ends "]" after a success and "] fail" after a failure.
    const struct {
        std::string mStart;
        bool        mFailed;
    } sExpected[] = {
        {format("%-18s| [%2u ctype: %3d buf: ", "ulnBindCol", 2u, -16), false},
        {format("%-18s| [%2u ctype: %3d buf: ", "ulnBindCol", 0u, -16), true},
        {format("%-18s| [%2u io: %d ctype: %3d stype: %2d size: %3u buf: ", "ulnBindParameter", 3u, 1, -16, 4, 7u),
         false},
        {format("%-18s| [%2u io: %d ctype: %3d stype: %2d size: %3u buf: ", "ulnBindParameter", 3u, 3, -16, 4, 7u),
         true},
    };
    // Split into lines because the ending is checked for each record, and a search through the
    // whole log could match the start of one and the end of another.
    std::istringstream sLines(sLog);
    std::vector<std::string> sRecords;
    for (std::string sLine; std::getline(sLines, sLine);) {
        sRecords.push_back(sLine);
    }
    for (const auto &sCase : sExpected) {
        bool sFound = false;
        for (const std::string &sLine : sRecords) {
            // Searches anywhere in the line, so text in front of the function name does not
            // matter. The expected start stops at "buf: " because the buffer address after it
            // differs from run to run.
            size_t sAt = sLine.find(sCase.mStart);
            if (sAt == std::string::npos) {
                continue;
            }
            sFound = true;
            // Parameter records, known by "io:", have one more space before the length than column
            // records.
            const std::string sEnd = sCase.mStart.find("io:") != std::string::npos ? "  len:   4]" : " len:   4]";
            // The test is on the very end of the line: a successful record with " fail" after it
            // would not match, nor would a failed one without it.
            EXPECT_TRUE(sLine.ends_with(sCase.mFailed ? sEnd + " fail" : sEnd)) << sLine;
        }
        // Without this check a record missing from the log would pass unnoticed, since the loop
        // would have nothing to compare.
        EXPECT_TRUE(sFound) << sCase.mStart << "\n" << sLog;
    }
}
