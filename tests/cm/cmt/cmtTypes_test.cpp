// Wire value types: tagged values, variables and the flat forms of collections.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cm/cm_test_support.h"
#include "cm/cmt/cmt.h"

using zeph::test::hexBytes;

namespace {

// --- Typed reads convert by the source's signedness, not the read's.

struct IntegerReadCase {
    const char *mName;
    std::function<void(cmtAny *)> mWrite;
    std::function<int(cmtAny *, int64_t *)> mRead; // the result widened for comparison
    int64_t mExpected;                             // ignored when the read must fail
    bool mRefused;
};

// Each reader has its own destination type, so passing it as a template argument gives every
// instantiation the one signature that mRead can hold. The final cast widens by T: an int8_t of
// -128 stays -128, a uint32_t of 0xFFFFFFFE stays positive, and a uint64_t holding -2 comes back
// as -2.
template <typename T, int (*F)(const cmtAny *, T *)>
int readAs(cmtAny *aAny, int64_t *aOut)
{
    // The seed 0x5A fits even int8_t without a sign change, so a refused read that leaves its
    // destination alone gives 0x5A back at every width.
    T sValue = (T)0x5A;
    int sRc = F(aAny, &sValue);
    *aOut = (int64_t)sValue;
    return sRc;
}

TEST(CmtAnyRead, IntegersExtendByTheSourceAndRefuseWiderSources)
{
    // Widening copies the sign bit only when the source is signed: UCHAR 0xFF reads as 255, while
    // SCHAR -1 read as UShort becomes 0xFFFF. Equal widths just reinterpret the bits, so USHORT
    // 0x8000 is -32768 as SShort. Refusal goes by the stored type and not by the value, which is
    // why an SLONG holding 1 can't be read as SInt although it would fit.
    const IntegerReadCase sCases[] = {
        {"SLong of UCHAR 0xFF", [](cmtAny *a) { cmtAnyWriteUChar(a, 0xFF); }, readAs<int64_t, cmtAnyReadSLong>, 255, false},
        {"SLong of SCHAR -1", [](cmtAny *a) { cmtAnyWriteSChar(a, -1); }, readAs<int64_t, cmtAnyReadSLong>, -1, false},
        {"UShort of SCHAR -1", [](cmtAny *a) { cmtAnyWriteSChar(a, -1); }, readAs<uint16_t, cmtAnyReadUShort>, 0xFFFF, false},
        {"SShort of USHORT 0x8000", [](cmtAny *a) { cmtAnyWriteUShort(a, 0x8000); }, readAs<int16_t, cmtAnyReadSShort>, -32768, false},
        {"UInt of SSHORT -2", [](cmtAny *a) { cmtAnyWriteSShort(a, -2); }, readAs<uint32_t, cmtAnyReadUInt>, 0xFFFFFFFE, false},
        {"SInt of USHORT 0xFFFF", [](cmtAny *a) { cmtAnyWriteUShort(a, 0xFFFF); }, readAs<int32_t, cmtAnyReadSInt>, 65535, false},
        {"ULong of SINT -2", [](cmtAny *a) { cmtAnyWriteSInt(a, -2); }, readAs<uint64_t, cmtAnyReadULong>, -2, false},
        {"SLong of UINT 0xFFFFFFFF", [](cmtAny *a) { cmtAnyWriteUInt(a, 0xFFFFFFFFu); }, readAs<int64_t, cmtAnyReadSLong>, 0xFFFFFFFFLL, false},
        {"SChar of UCHAR 0x80", [](cmtAny *a) { cmtAnyWriteUChar(a, 0x80); }, readAs<int8_t, cmtAnyReadSChar>, -128, false},
        {"SInt of SLONG", [](cmtAny *a) { cmtAnyWriteSLong(a, 1); }, readAs<int32_t, cmtAnyReadSInt>, 0, true},
        {"SChar of SSHORT", [](cmtAny *a) { cmtAnyWriteSShort(a, 1); }, readAs<int8_t, cmtAnyReadSChar>, 0, true},
        {"UShort of UINT", [](cmtAny *a) { cmtAnyWriteUInt(a, 1); }, readAs<uint16_t, cmtAnyReadUShort>, 0, true},
        {"SLong of a float", [](cmtAny *a) { cmtAnyWriteSFloat(a, 1.0f); }, readAs<int64_t, cmtAnyReadSLong>, 0, true},
        {"SLong of NULL", [](cmtAny *a) { cmtAnySetNull(a); }, readAs<int64_t, cmtAnyReadSLong>, 0, true},
    };
    for (const IntegerReadCase &sCase : sCases) {
        SCOPED_TRACE(sCase.mName);
        cmtAny sAny;
        cmtAnyInitialize(&sAny);
        sCase.mWrite(&sAny);
        int64_t sGot = 0;
        // Without this, a code left by an earlier refused case could satisfy the check below.
        vqiClearError();
        if (sCase.mRefused) {
            EXPECT_EQ(sCase.mRead(&sAny, &sGot), -1);
            EXPECT_EQ(vqiGetErrorCode(), 0x7102B026u);
            EXPECT_EQ(sGot, 0x5A) << "a refused read leaves its destination alone";
        } else {
            EXPECT_EQ(sCase.mRead(&sAny, &sGot), 0);
            EXPECT_EQ(sGot, sCase.mExpected);
        }
    }
}

// A float may be read as a double, but a double is refused as a float even for 2.25, which a float
// holds exactly. The rule looks at the type ids, as with integers, and not at whether precision
// would be lost.
TEST(CmtAnyRead, FloatsAndRecordsNeedTheirOwnIds)
{
    cmtAny sAny;
    cmtAnyInitialize(&sAny);
    cmtAnyWriteSFloat(&sAny, 1.5f);
    double sDouble = 0;
    EXPECT_EQ(cmtAnyReadSDouble(&sAny, &sDouble), 0);
    EXPECT_EQ(sDouble, 1.5);
    cmtAnyWriteSDouble(&sAny, 2.25);
    float sFloat = 0;
    EXPECT_EQ(cmtAnyReadSFloat(&sAny, &sFloat), -1);
    EXPECT_EQ(cmtAnyReadSDouble(&sAny, &sDouble), 0);
    EXPECT_EQ(sDouble, 2.25);

    // Record reads hand out the record inside the any, for exactly their id.
    uint8_t sBytes[] = {1, 2, 3};
    cmtAnyWriteBinary(&sAny, sBytes, 3);
    cmtVariable *sVar = nullptr;
    EXPECT_EQ(cmtAnyReadVariable(&sAny, &sVar), -1);
    EXPECT_EQ(sVar, nullptr);
    EXPECT_EQ(cmtAnyReadBinary(&sAny, &sVar), 0);
    // The read returns a pointer into sAny itself, so it is good only while sAny lives and keeps
    // this value. The bytes aren't copied either: the single piece still points at sBytes, which
    // must outlive the any.
    EXPECT_EQ(sVar, &sAny.mValue.mVariable);
    EXPECT_EQ(cmtVariableGetPieceData(sVar), sBytes);
    cmtAnyFinalize(&sAny);
    EXPECT_EQ(cmtAnyGetType(&sAny), CMT_ID_NONE);

    uint64_t sLocator = 0;
    uint32_t sSize = 0;
    cmtAnyWriteLobLocator(&sAny, 77, 5);
    EXPECT_EQ(cmtAnyReadLobLocator(&sAny, &sLocator, &sSize), 0);
    EXPECT_EQ(sLocator, 77u);
    EXPECT_EQ(sSize, 5u);
    cmtInterval *sInterval = nullptr;
    EXPECT_EQ(cmtAnyReadInterval(&sAny, &sInterval), -1);
}

// A numeric mantissa may take at most 17 bytes. The length has to be checked before the tag or the
// value is touched, so that a refused write leaves the any still readable as SINT 42.
TEST(CmtAnyWrite, NumericOfEighteenBytesIsRefusedAndLeavesTheValue)
{
    cmtAny sAny;
    cmtAnyInitialize(&sAny);
    cmtAnyWriteSInt(&sAny, 42);
    cmtNumeric sNumeric{};
    sNumeric.mSize = 18;
    EXPECT_EQ(cmtAnyWriteNumeric(&sAny, &sNumeric), -1);
    EXPECT_EQ(vqiGetErrorCode(), 0x7102E027u);
    EXPECT_EQ(sAny.mType, CMT_ID_SINT);
    EXPECT_EQ(sAny.mValue.mSInt, 42);

    cmtNumeric *sOut = nullptr;
    EXPECT_EQ(cmtAnyGetNumericForWrite(&sAny, &sOut, 18), -1);
    EXPECT_EQ(sAny.mType, CMT_ID_SINT);
    // On success the any is already tagged NUMERIC and the size is already set to 17, before any
    // digits exist. The caller fills in the rest through sOut, which points at the storage inside
    // the any.
    EXPECT_EQ(cmtAnyGetNumericForWrite(&sAny, &sOut, 17), 0);
    EXPECT_EQ(sOut, &sAny.mValue.mNumeric);
    EXPECT_EQ(sOut->mSize, 17);
    EXPECT_EQ(sAny.mType, CMT_ID_NUMERIC);
}

TEST(CmtAnyWrite, BitStringsPackTheirPrecision)
{
    uint8_t sBits[] = {0xFF, 0x80, 0x00};
    cmtAny sAny;
    cmtAnyInitialize(&sAny);
    // Packing rounds up to whole bytes: 9 bits need 2 bytes, and further down 5 nibbles need 3.
    cmtAnyWriteBit(&sAny, sBits, 9);
    EXPECT_EQ(sAny.mValue.mBit.mPrecision, 9u);
    EXPECT_EQ(cmtVariableGetSize(&sAny.mValue.mBit.mData), 2u);
    // The bit kind keeps its bytes in a cmtVariable, so it is finalized before the any is used
    // again. The in-place kinds that follow hold just a pointer and a size, and one is written
    // straight over the other.
    cmtAnyFinalize(&sAny);
    cmtAnyWriteInNibble(&sAny, sBits, 5);
    EXPECT_EQ(sAny.mValue.mInBit.mData.mSize, 3u);
    // Adding 7 before dividing by 8 in 32 bits would wrap to 6 and give a size of 0. The right
    // answer is 0x20000000 bytes, far more than sBits has, so this works only because the write
    // records the pointer and doesn't touch the data.
    cmtAnyWriteInBit(&sAny, sBits, 0xFFFFFFFFu); // no wrap in the packing arithmetic
    EXPECT_EQ(sAny.mValue.mInBit.mData.mSize, 0x20000000u);
}

// --- Sizes and serial forms.

TEST(CmtAnySerial, EveryKindReadsBackFromItsFlatForm)
{
    uint8_t sText[] = "abc";
    uint8_t sBits[] = {0xA5, 0x0F};
    cmtDateTime sDate = {1999, 12, 31, 23, 59, 59, 999999, 540};
    cmtInterval sInterval = {-5, 7};
    cmtNumeric sNumeric = {2, 5, -1, 0, {0x34, 0x12}};

    struct Case {
        const char *mName;
        std::function<void(cmtAny *)> mMake;
        uint64_t mSize;
        const char *mHex;
    };
    // A flat value is one id byte followed by its fields, high byte first; numeric mantissa bytes
    // are the exception and go out in stored order, 34 12. In-place variable and binary data end
    // in a zero byte that the size field doesn't count: 1 + 4 + 3 + 1 = 9 for "abc", and 6 for an
    // empty binary. Bit and nibble data carry a precision and a size but no closing zero: 1 + 4 +
    // 4 + 2 = 11.
    const Case sCases[] = {
        {"NULL", [](cmtAny *a) { cmtAnySetNull(a); }, 1, "01"},
        {"SCHAR", [](cmtAny *a) { cmtAnyWriteSChar(a, -2); }, 2, "02 FE"},
        {"USHORT", [](cmtAny *a) { cmtAnyWriteUShort(a, 0x1234); }, 3, "05 1234"},
        {"SINT", [](cmtAny *a) { cmtAnyWriteSInt(a, -1); }, 5, "06 FFFFFFFF"},
        {"ULONG", [](cmtAny *a) { cmtAnyWriteULong(a, 0x0102030405060708ULL); }, 9, "09 0102030405060708"},
        {"SFLOAT", [](cmtAny *a) { cmtAnyWriteSFloat(a, 1.0f); }, 5, "0A 3F800000"},
        {"SDOUBLE", [](cmtAny *a) { cmtAnyWriteSDouble(a, -2.0); }, 9, "0B C000000000000000"},
        {"DATETIME", [&](cmtAny *a) { cmtAnyWriteDateTime(a, &sDate); }, 14, "0C 07CF 0C 1F 17 3B 3B 000F423F 021C"},
        {"INTERVAL", [&](cmtAny *a) { cmtAnyWriteInterval(a, &sInterval); }, 17,
         "0D FFFFFFFFFFFFFFFB 0000000000000007"},
        {"NUMERIC", [&](cmtAny *a) { cmtAnyWriteNumeric(a, &sNumeric); }, 8, "0E 02 05 FFFF 00 3412"},
        {"NUMERIC size 0", [](cmtAny *a) { cmtNumeric n{}; cmtAnyWriteNumeric(a, &n); }, 6, "0E 00 00 0000 00"},
        {"IN_VARIABLE", [&](cmtAny *a) { cmtAnyWriteInVariable(a, sText, 3); }, 9, "10 00000003 616263 00"},
        {"IN_BINARY empty", [&](cmtAny *a) { cmtAnyWriteInBinary(a, sText, 0); }, 6, "12 00000000 00"},
        {"IN_BIT precision 9", [&](cmtAny *a) { cmtAnyWriteInBit(a, sBits, 9); }, 11, "14 00000009 00000002 A50F"},
        {"IN_NIBBLE", [&](cmtAny *a) { cmtAnyWriteInNibble(a, sBits, 3); }, 11, "16 00000003 00000002 A50F"},
        {"LOBLOCATOR", [](cmtAny *a) { cmtAnyWriteLobLocator(a, 1, 2); }, 13, "17 0000000000000001 00000002"},
    };
    for (const Case &sCase : sCases) {
        SCOPED_TRACE(sCase.mName);
        cmtAny sAny;
        cmtAnyInitialize(&sAny);
        sCase.mMake(&sAny);
        EXPECT_EQ(cmtAnyGetSize(&sAny), sCase.mSize);
        EXPECT_EQ(cmtCollectionAnySize(&sAny), sCase.mSize);

        // Three spare bytes in front make the value start at offset 3, so a writer or reader that
        // ignored the incoming cursor would be caught.
        std::vector<uint8_t> sFlat(sCase.mSize + 3, 0xEE);
        uint32_t sCursor = 3;
        cmtCollectionWriteAny(sFlat.data(), &sCursor, &sAny);
        EXPECT_EQ(sCursor, 3 + sCase.mSize);
        EXPECT_EQ(std::vector<uint8_t>(sFlat.begin() + 3, sFlat.end()), hexBytes(sCase.mHex));
        std::vector<uint8_t> sBuffer(sCase.mSize);
        EXPECT_EQ(cmtAnyWriteAnyToBuffer(&sAny, sBuffer.data()), 0);
        EXPECT_EQ(sBuffer, hexBytes(sCase.mHex));

        cmtAny sBack;
        cmtAnyInitialize(&sBack);
        uint32_t sReadCursor = 3;
        ASSERT_EQ(cmtCollectionReadAnyNext(sFlat.data(), (uint32_t)sFlat.size(), &sReadCursor, &sBack), 0);
        EXPECT_EQ(sReadCursor, sCursor);
        // Writing the value out again and comparing bytes checks the id and the fields of every
        // kind alike, with no comparison code per kind. For in-place kinds sBack still points into
        // sFlat, which therefore has to stay alive here.
        std::vector<uint8_t> sAgain(sCase.mSize);
        EXPECT_EQ(cmtAnyWriteAnyToBuffer(&sBack, sAgain.data()), 0);
        EXPECT_EQ(sAgain, sBuffer);

        // Every shorter view of the same data is refused without moving the cursor.
        for (uint32_t sCut = 3; sCut < sFlat.size(); sCut++) {
            // The first cut, at 3, leaves not even the id byte; the last one lacks just the final
            // byte. An unmoved cursor lets a caller retry from the same place once more data is
            // there.
            uint32_t sCutCursor = 3;
            vqiClearError();
            EXPECT_EQ(cmtCollectionReadAnyNext(sFlat.data(), sCut, &sCutCursor, &sBack), -1) << "cut at " << sCut;
            EXPECT_EQ(sCutCursor, 3u);
            EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_PROTOCOL_MARSHAL);
        }
    }
}

TEST(CmtAnySerial, VariablesFlattenToTheInPlaceForm)
{
    uint8_t sText[] = "abc";
    cmtAny sAny;
    cmtAnyInitialize(&sAny);
    cmtAnyWriteVariable(&sAny, sText, 3);
    // The size already counts the in-place form that cmtAnyWriteAnyToBuffer produces, closing zero
    // included, so a buffer of this size is exactly enough. The id changes on the way from the
    // variable kind to 0x10.
    EXPECT_EQ(cmtAnyGetSize(&sAny), 9u);
    std::vector<uint8_t> sBuffer(9);
    ASSERT_EQ(cmtAnyWriteAnyToBuffer(&sAny, sBuffer.data()), 0);
    EXPECT_EQ(sBuffer, hexBytes("10 00000003 616263 00"));
    // In a collection's flat form a variable kind is its bare id.
    EXPECT_EQ(cmtCollectionAnySize(&sAny), 1u);
    uint32_t sCursor = 0;
    // Here the id is kept as CMT_ID_VARIABLE and no data follows it. The two writers, and their
    // two size functions, can't be mixed for variable kinds: this one reports 1 where
    // cmtAnyGetSize gives 9.
    cmtCollectionWriteAny(sBuffer.data(), &sCursor, &sAny);
    EXPECT_EQ(sCursor, 1u);
    EXPECT_EQ(sBuffer[0], CMT_ID_VARIABLE);
    cmtAnyFinalize(&sAny);

    uint8_t sBits[] = {0xF0};
    cmtAnyWriteNibble(&sAny, sBits, 2);
    // Two nibbles pack into one byte, so the total is 1 for the id, 4 for the precision, 4 for the
    // size and 1 for the data.
    EXPECT_EQ(cmtAnyGetSize(&sAny), 10u);
    sBuffer.assign(10, 0);
    ASSERT_EQ(cmtAnyWriteAnyToBuffer(&sAny, sBuffer.data()), 0);
    EXPECT_EQ(sBuffer, hexBytes("16 00000002 00000001 F0"));
    cmtAnyFinalize(&sAny);
}

TEST(CmtCollectionFlat, ReadsInPlaceBytesByReference)
{
    std::vector<uint8_t> sData = hexBytes("10 00000002 41 42 00");
    cmtAny sAny;
    cmtAnyInitialize(&sAny);
    uint32_t sCursor = 0;
    ASSERT_EQ(cmtCollectionReadAnyNext(sData.data(), (uint32_t)sData.size(), &sCursor, &sAny), 0);
    EXPECT_EQ(sAny.mType, CMT_ID_IN_VARIABLE);
    EXPECT_EQ(sAny.mValue.mInVariable.mSize, 2u);
    // The id is at offset 0 and the size at 1 to 4, so the bytes begin at 5. The any points into
    // sData and must not outlive it. The cursor stops at 8, past the closing zero, although the
    // size is 2.
    EXPECT_EQ(sAny.mValue.mInVariable.mData, sData.data() + 5);
    EXPECT_EQ(sCursor, 8u);

    uint8_t sType = 0;
    uint8_t sScratch[32];
    // sValue works both ways. On entry it points at storage for kinds that are copied out; for
    // in-place kinds the call redirects it into the source data, and sScratch goes unused.
    void *sValue = sScratch;
    // The odd starting values show that both outputs are written, the precision being set to 0 for
    // a kind that has none.
    uint32_t sSize = 99, sPrecision = 99;
    uint64_t sLocator = 0;
    sCursor = 0;
    ASSERT_EQ(cmtCollectionReadDataNext(sData.data(), (uint32_t)sData.size(), &sCursor, &sType, &sValue, &sSize,
                                        &sPrecision, &sLocator), 0);
    EXPECT_EQ(sType, CMT_ID_IN_VARIABLE);
    EXPECT_EQ(sValue, sData.data() + 5);
    EXPECT_EQ(sSize, 2u);
    EXPECT_EQ(sPrecision, 0u);
}

TEST(CmtCollectionFlat, ReadDataNextDeliversRawValues)
{
    std::vector<uint8_t> sData =
        hexBytes("0E 02 05 0001 01 3412   07 01020304   0C 07D0 01 02 03 04 05 00000006 0007   14 0000000C 00000002 "
                 "FFF0   17 0000000000000009 00000010   01");
    uint32_t sCursor = 0;
    uint8_t sType = 0;
    uint32_t sSize = 0, sPrecision = 0;
    uint64_t sLocator = 0;

    cmtNumeric sNumeric;
    // The 0xCC fill makes untouched bytes visible. Only two mantissa bytes are in the stream, and
    // the loop below proves that the reader clears the rest instead of leaving old contents behind
    // them.
    memset(&sNumeric, 0xCC, sizeof(sNumeric));
    void *sValue = &sNumeric;
    auto next = [&] {
        return cmtCollectionReadDataNext(sData.data(), (uint32_t)sData.size(), &sCursor, &sType, &sValue, &sSize,
                                         &sPrecision, &sLocator);
    };
    ASSERT_EQ(next(), 0);
    EXPECT_EQ(sType, CMT_ID_NUMERIC);
    // The reported size describes the value as delivered in memory and not its flat form: 22 here,
    // against 8 bytes in the stream including the id. The date below likewise reports 16 for 13
    // bytes of fields.
    EXPECT_EQ(sSize, 22u);
    EXPECT_EQ(sNumeric.mSize, 2);
    EXPECT_EQ(sNumeric.mScale, 1);
    EXPECT_EQ(sNumeric.mData[1], 0x12);
    for (int i = 2; i < CMT_NUMERIC_DATA_SIZE; i++) {
        EXPECT_EQ(sNumeric.mData[i], 0) << "mantissa byte " << i;
    }

    uint32_t sUInt = 0;
    // Storage has to be supplied again before each value that is copied out, since sValue is
    // shared by all the calls and would otherwise still point at the previous record.
    sValue = &sUInt;
    ASSERT_EQ(next(), 0);
    EXPECT_EQ(sSize, 4u);
    EXPECT_EQ(sUInt, 0x01020304u);

    cmtDateTime sDate;
    memset(&sDate, 0xCC, sizeof(sDate));
    sValue = &sDate;
    ASSERT_EQ(next(), 0);
    EXPECT_EQ(sSize, 16u);
    EXPECT_EQ(sDate.mYear, 2000);
    EXPECT_EQ(sDate.mSecond, 5);
    EXPECT_EQ(sDate.mMicroSecond, 6u);
    EXPECT_EQ(sDate.mTimezone, 7);
    EXPECT_EQ(((uint8_t *)&sDate)[7], 0xCC) << "the filler byte is left alone";
    EXPECT_EQ(((uint8_t *)&sDate)[15], 0xCC);

    // No storage is set up for this one, because the call points sValue at the bits inside sData.
    // The precision 0x0C counts 12 bits and the size counts the 2 bytes that hold them.
    ASSERT_EQ(next(), 0);
    EXPECT_EQ(sType, CMT_ID_IN_BIT);
    EXPECT_EQ(sPrecision, 12u);
    EXPECT_EQ(sSize, 2u);
    EXPECT_EQ(*(uint8_t *)sValue, 0xFF);

    ASSERT_EQ(next(), 0);
    EXPECT_EQ(sType, CMT_ID_LOBLOCATOR);
    EXPECT_EQ(sLocator, 9u);
    // For a locator the size output carries the locator's own size field, 0x10, and the locator
    // comes back through its separate output. The precision has to drop back to 0 and not keep the
    // 12 of the value before.
    EXPECT_EQ(sSize, 16u);
    EXPECT_EQ(sPrecision, 0u);

    ASSERT_EQ(next(), 0);
    EXPECT_EQ(sType, CMT_ID_NULL);
    EXPECT_EQ(sSize, 0u);
    EXPECT_EQ(sCursor, sData.size());
}

TEST(CmtCollectionFlat, DescriptionsRoundTrip)
{
    uint8_t sName[] = "C_NAME";
    cmtParamInfoSet sParam = {7, 12, 1, 2, 38, -4, 3};
    cmtColumnInfoGetResult sColumn = {};
    sColumn.mDataType = 2;
    sColumn.mLanguage = 9;
    sColumn.mArguments = 1;
    sColumn.mPrecision = 25;
    sColumn.mScale = 0;
    sColumn.mFlags = 0x81;
    cmtAnyWriteInVariable(&sColumn.mDisplayName, sName, 6);

    // Descriptions are written without a leading id. A parameter takes 2 + 4 + 4 + 1 + 4 + 4 + 1 =
    // 20 bytes. A column takes 18 bytes of fixed fields and then its display name as a tagged any:
    // 1 + 4 + 6 + 1 = 12.
    std::vector<uint8_t> sData(20 + 18 + 12);
    uint32_t sCursor = 0;
    cmtCollectionWriteParamInfoSet(sData.data(), &sCursor, &sParam);
    EXPECT_EQ(sCursor, 20u);
    cmtCollectionWriteColumnInfoGetResult(sData.data(), &sCursor, &sColumn);
    EXPECT_EQ(sCursor, sData.size());
    EXPECT_EQ(std::vector<uint8_t>(sData.begin(), sData.begin() + 20),
              hexBytes("0007 0000000C 00000001 02 00000026 FFFFFFFC 03"));

    cmtParamInfoSet sParamBack{};
    cmtColumnInfoGetResult sColumnBack{};
    sCursor = 0;
    ASSERT_EQ(cmtCollectionReadParamInfoSetNext(sData.data(), (uint32_t)sData.size(), &sCursor, &sParamBack), 0);
    EXPECT_EQ(sParamBack.mParamNo, 7);
    EXPECT_EQ(sParamBack.mDataType, 12u);
    EXPECT_EQ(sParamBack.mScale, -4);
    EXPECT_EQ(sParamBack.mInOutType, 3);
    ASSERT_EQ(cmtCollectionReadColumnInfoGetResultNext(sData.data(), (uint32_t)sData.size(), &sCursor, &sColumnBack),
              0);
    EXPECT_EQ(sCursor, sData.size());
    EXPECT_EQ(sColumnBack.mFlags, 0x81);
    EXPECT_EQ(sColumnBack.mPrecision, 25);
    EXPECT_EQ(std::string((char *)sColumnBack.mDisplayName.mValue.mInVariable.mData, 6), "C_NAME");

    // A display name cut short fails the whole description and keeps the cursor.
    sCursor = 20;
    // One byte less removes only the closing zero of the name, yet the cursor returns to 20, the
    // start of the description, even though all the fixed fields could be read.
    EXPECT_EQ(cmtCollectionReadColumnInfoGetResultNext(sData.data(), (uint32_t)sData.size() - 1, &sCursor,
                                                       &sColumnBack), -1);
    EXPECT_EQ(sCursor, 20u);
    sCursor = 1;
    // Starting at 1 leaves 19 of the 20 bytes that a parameter description needs.
    EXPECT_EQ(cmtCollectionReadParamInfoSetNext(sData.data(), 20, &sCursor, &sParamBack), -1);
}

TEST(CmtCollectionFlat, MalformedDataIsRefusedBeforeAnyRead)
{
    struct Case {
        const char *mName;
        const char *mHex;
        uint32_t mCode;
    };
    // The wrapping sizes are chosen so that a 32-bit sum would look valid: 5 + 0xFFFFFFFF + 1
    // wraps to 5, inside the 7 bytes present, and 9 + 0xFFFFFFF8 wraps to 1. The size has to be
    // compared with what remains. The numeric claims 0x12 = 18 mantissa bytes, one above the
    // limit, and gets its own code.
    const Case sCases[] = {
        {"unknown id", "1A", CME_ERR_INVALID_DATA_TYPE},
        {"id above every kind", "FF 00", CME_ERR_INVALID_DATA_TYPE},
        {"in-place size wraps", "10 FFFFFFFF 41 00", CME_ERR_PROTOCOL_MARSHAL},
        {"in-place size one past", "10 00000002 41 00", CME_ERR_PROTOCOL_MARSHAL},
        {"in-place bit size wraps", "14 00000008 FFFFFFF8 41", CME_ERR_PROTOCOL_MARSHAL},
        {"numeric too long", "0E 12 00 0000 00", CME_ERR_NUMERIC_SIZE_OVERFLOW},
        {"nothing left", "", CME_ERR_PROTOCOL_MARSHAL},
    };
    for (const Case &sCase : sCases) {
        SCOPED_TRACE(sCase.mName);
        std::vector<uint8_t> sData = hexBytes(sCase.mHex);
        std::unique_ptr<uint8_t[]> sExact(new uint8_t[sData.size() + 1]);
        std::copy(sData.begin(), sData.end(), sExact.get());
        cmtAny sAny;
        cmtAnyInitialize(&sAny);
        uint32_t sCursor = 0;
        EXPECT_EQ(cmtCollectionReadAnyNext(sExact.get(), (uint32_t)sData.size(), &sCursor, &sAny), -1);
        EXPECT_EQ(vqiGetErrorCode(), sCase.mCode);
        EXPECT_EQ(sCursor, 0u);
        // The type may be set only after every check has passed, so a failed read leaves an
        // initialized any empty.
        EXPECT_EQ(sAny.mType, CMT_ID_NONE);
    }
}

// --- Variables.

TEST(CmtVariable, PiecesMustFollowEachOther)
{
    uint8_t sBytes[32];
    for (int i = 0; i < 32; i++) {
        sBytes[i] = (uint8_t)('a' + i % 26);
    }
    cmtVariable sVar;
    cmtVariableInitialize(&sVar);
    ASSERT_EQ(cmtVariableAddPiece(&sVar, 0, 8, sBytes), 0);
    // The pieces so far end at 8, so offset 10 would leave a gap. The refusal changes nothing, and
    // the piece at offset 8 is still accepted next.
    EXPECT_EQ(cmtVariableAddPiece(&sVar, 10, 4, sBytes + 10), -1);
    EXPECT_EQ(vqiGetErrorCode(), 0x71028023u);
    ASSERT_EQ(cmtVariableAddPiece(&sVar, 8, 4, sBytes + 8), 0);
    ASSERT_EQ(cmtVariableAddPiece(&sVar, 12, 0, sBytes + 12), 0);
    ASSERT_EQ(cmtVariableAddPiece(&sVar, 12, 20, sBytes + 12), 0);
    EXPECT_EQ(sVar.mTotalSize, 32u);
    EXPECT_EQ(sVar.mCurrSize, 32u);
    // The empty piece at offset 12 counts as well, which makes four pieces for 32 bytes. With more
    // than one piece there is no single block to point at, so cmtVariableGetPieceData returns null
    // and callers have to copy.
    EXPECT_EQ(sVar.mPieceCount, 4);
    EXPECT_EQ(cmtVariableGetPieceData(&sVar), nullptr);

    // Copies across piece boundaries; the range is checked first.
    struct Range {
        uint32_t mOffset, mLength;
        bool mOk;
    };
    // 6+10 starts in the first piece, crosses the second and the empty one, and ends in the last.
    // 32+0 is a valid empty range at the very end. 1+0xFFFFFFFF would wrap to 0, so the check
    // can't simply add offset and length.
    for (Range sRange : {Range{0, 32, true}, Range{6, 10, true}, Range{8, 4, true}, Range{31, 1, true},
                         Range{32, 0, true}, Range{32, 1, false}, Range{1, 0xFFFFFFFF, false}}) {
        SCOPED_TRACE(std::to_string(sRange.mOffset) + "+" + std::to_string(sRange.mLength));
        std::vector<uint8_t> sOut(40, 0);
        int sRc = cmtVariableCopy(&sVar, sOut.data(), sRange.mOffset, sRange.mLength);
        if (sRange.mOk) {
            ASSERT_EQ(sRc, 0);
            EXPECT_EQ(memcmp(sOut.data(), sBytes + sRange.mOffset, sRange.mLength), 0);
            EXPECT_EQ(sOut[sRange.mLength], 0) << "nothing written past the range";
        } else {
            EXPECT_EQ(sRc, -1);
            EXPECT_EQ(vqiGetErrorCode(), 0x7103C033u);
        }
    }

    std::vector<uint8_t> sOut(40, 0xEE);
    ASSERT_EQ(cmtVariableGetData(&sVar, sOut.data(), 10), 0);
    EXPECT_EQ(memcmp(sOut.data(), sBytes, 10), 0);
    EXPECT_EQ(sOut[10], 0xEE) << "a smaller capacity copies only its first bytes";

    std::vector<uint32_t> sSeen;
    // The lambda captures nothing, so it can be passed as a plain function pointer; the vector
    // travels through the context argument. Returning nonzero at offset 8 stops the walk and makes
    // the whole call fail, so the pieces at 12 are never seen.
    auto sCollect = [](cmtVariable *, uint32_t aOffset, uint32_t, uint8_t *, void *aContext) {
        ((std::vector<uint32_t> *)aContext)->push_back(aOffset);
        return aOffset == 8 ? 1 : 0;
    };
    EXPECT_EQ(cmtVariableGetDataWithCallback(&sVar, sCollect, &sSeen), -1);
    EXPECT_EQ(sSeen, (std::vector<uint32_t>{0, 8}));

    // Data can be set only while the variable has no pieces, so an existing value has to be
    // finalized first. Setting zero bytes still adds one piece, and the variable then counts as
    // occupied.
    EXPECT_EQ(cmtVariableSetData(&sVar, sBytes, 3), -1);
    EXPECT_EQ(vqiGetErrorCode(), 0x71027022u);
    EXPECT_EQ(cmtVariableFinalize(&sVar), 0);
    EXPECT_EQ(sVar.mPieceCount, 0);
    EXPECT_EQ(cmtVariableSetData(&sVar, sBytes, 0), 0);
    EXPECT_EQ(sVar.mPieceCount, 1);
    EXPECT_EQ(cmtVariableFinalize(&sVar), 0);
}

TEST(CmtVariable, IncompleteValueIsNotHandedOut)
{
    uint8_t sBytes[4] = {1, 2, 3, 4};
    cmtVariable sVar;
    cmtVariableInitialize(&sVar);
    cmtVariableSetData(&sVar, sBytes, 4);
    // Raising the total by hand imitates a value of which 4 of 10 bytes have arrived. Both ways of
    // getting the data must refuse it, even though the output buffer is large enough.
    sVar.mTotalSize = 10;
    uint8_t sOut[10];
    EXPECT_EQ(cmtVariableGetData(&sVar, sOut, 10), -1);
    EXPECT_EQ(vqiGetErrorCode(), 0x71026021u);
    // It returns 0, so the -1 below can come only from the completeness check and not from the
    // callback.
    auto sNever = [](cmtVariable *, uint32_t, uint32_t, uint8_t *, void *) { return 0; };
    EXPECT_EQ(cmtVariableGetDataWithCallback(&sVar, sNever, nullptr), -1);
    cmtVariableFinalize(&sVar);
}

// Piece offsets, lengths and counts come from the peer: none of them may wrap.
TEST(CmtVariable, PeerCountsCannotWrap)
{
    uint8_t sByte = 0;
    cmtVariable sVar;
    cmtVariableInitialize(&sVar);
    // The piece claims almost 4 GB behind a single byte, which works because adding a piece
    // records the pointer without reading from it.
    ASSERT_EQ(cmtVariableAddPiece(&sVar, 0, 0xFFFFFFF0u, &sByte), 0);
    // The offset matches the current end, so the order check passes and only the range check can
    // refuse: 0xFFFFFFF0 + 0x20 would wrap to 0x10. The total stays as it was.
    EXPECT_EQ(cmtVariableAddPiece(&sVar, 0xFFFFFFF0u, 0x20, &sByte), -1);
    EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_VARIABLE_PIECE_RANGE);
    EXPECT_EQ(sVar.mTotalSize, 0xFFFFFFF0u);
    cmtVariableFinalize(&sVar);

    for (uint32_t i = 0; i < UINT16_MAX; i++) {
        ASSERT_EQ(cmtVariableAddPiece(&sVar, i, 1, &sByte), 0) << "piece " << i;
    }
    // The count is now at 65535, the 16-bit maximum. One more piece would wrap it to 0 and the
    // variable would seem empty, so the call has to fail although the offset is right.
    EXPECT_EQ(cmtVariableAddPiece(&sVar, UINT16_MAX, 1, &sByte), -1);
    EXPECT_EQ(sVar.mPieceCount, UINT16_MAX);
    EXPECT_EQ(cmtVariableFinalize(&sVar), 0);
    EXPECT_EQ(sVar.mPieceCount, 0);
}

TEST(CmtCollection, HoldsDataAsVariableOrInPlace)
{
    uint8_t sBytes[] = "rows";
    cmtCollection sColl;
    cmtCollectionInitialize(&sColl);
    EXPECT_EQ(cmtCollectionGetType(&sColl), CMT_ID_NONE);
    cmtCollectionWriteVariable(&sColl, sBytes, 4);
    EXPECT_EQ(cmtCollectionGetType(&sColl), CMT_ID_VARIABLE);
    EXPECT_EQ(cmtCollectionGetSize(&sColl), 4u);
    // Data held as a variable is not handed out by pointer, even when it is one piece, so callers
    // copy it into a buffer of cmtCollectionGetSize bytes. The in-place form below returns the
    // caller's own pointer.
    EXPECT_EQ(cmtCollectionGetData(&sColl), nullptr);
    uint8_t sOut[4];
    EXPECT_EQ(cmtCollectionCopyData(&sColl, sOut), 0);
    EXPECT_EQ(memcmp(sOut, "rows", 4), 0);
    EXPECT_EQ(cmtCollectionFinalize(&sColl), 0);
    EXPECT_EQ(cmtCollectionGetType(&sColl), CMT_ID_NONE);

    cmtCollectionWriteInVariable(&sColl, sBytes, 3);
    EXPECT_EQ(cmtCollectionGetData(&sColl), sBytes);
    EXPECT_EQ(cmtCollectionGetSize(&sColl), 3u);
}

} // namespace

namespace {

// A variable string's pieces become the variable's pieces, by reference.
TEST(CmtVariable, TakesTheText)
{
    struct Case {
        uint32_t mPieceSize;
        uint32_t mLength;
        int mRc;
        uint32_t mCode;
        uint16_t mPieces;
    };
    // The expected counts follow from 29 bytes of each pool element not holding text: 64 - 29 =
    // 35. With 65536 + 29 a piece has room for 65536 bytes, so the last two rows sit on either
    // side of 65535, the longest piece a variable takes.
    const Case sCases[] = {
        {64, 100, 0, 0, 3},          // pieces of 35, 35 and 30 bytes
        {64, 0, 0, 0, 0},            // an empty string is an empty variable
        {65536 + 29, 65535, 0, 0, 1},
        {65536 + 29, 65536, -1, CME_ERR_VARIABLE_PIECE_TOO_LARGE, 0},
    };
    for (const Case &sCase : sCases) {
        SCOPED_TRACE(std::to_string(sCase.mLength) + " bytes in pieces of " + std::to_string(sCase.mPieceSize));
        vqlMemPool sPool;
        ASSERT_EQ(vqlMemPoolCreate(&sPool, sCase.mPieceSize, 4, 0), 0);
        vqiVarString sString;
        ASSERT_EQ(vqiVarStringInitialize(&sString, &sPool, sCase.mPieceSize), 0);
        std::string sText;
        for (uint32_t i = 0; i < sCase.mLength; i++) {
            sText += (char)('A' + i % 23);
        }
        ASSERT_EQ(vqiVarStringAppendLength(&sString, sText.data(), sCase.mLength), 0);

        cmtVariable sVar;
        cmtVariableInitialize(&sVar);
        EXPECT_EQ(cmtVariableSetVarString(&sVar, &sString), sCase.mRc);
        if (sCase.mRc == 0) {
            EXPECT_EQ(sVar.mPieceCount, sCase.mPieces);
            std::string sBack(cmtVariableGetSize(&sVar), '\0');
            EXPECT_EQ(cmtVariableGetData(&sVar, (uint8_t *)sBack.data(), (uint32_t)sBack.size()), 0);
            EXPECT_EQ(sBack, sText);
            // A second call is refused because the variable already holds pieces. The empty string
            // added none, so there the call succeeds again.
            EXPECT_EQ(cmtVariableSetVarString(&sVar, &sString), sCase.mLength > 0 ? -1 : 0);
        } else {
            EXPECT_EQ(vqiGetErrorCode(), sCase.mCode);
        }
        // The variable refers to the string's pieces, and those come from the pool, so they are
        // released in that order: variable, string, pool.
        cmtVariableFinalize(&sVar);
        vqiVarStringFinalize(&sString);
        vqlMemPoolDestroy(&sPool);
    }
}

} // namespace
