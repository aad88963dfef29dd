// Raw row values: decoding of every server type (raw rows from the test server's own
// encoder and hand-made vectors), the walker's agreement with the decoder, values that
// run past the row, the bookmark column, the bounded string copy and the IPCDA
// simple-query copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/zephsrv/zephsrv_sql_session.h"
#include "support/zephsrv/zephsrv_sql_tables.h"
#include "ul/uln/ulnConv.h"
#include "uln_test_conv.h"

namespace {

using zeph::test::be;

using zeph::test::ConvFixture;
namespace sql = zeph::test::sql;


// One raw value and what decoding it must give. mRawLength counts all bytes the value takes in the
// row, its length field included: VARCHAR "hello" takes 2 + 5 = 7. An empty mValue on a value that
// is not NULL means that its bytes are not compared here.
struct DecodeCase {
    const char *mName;
    uint32_t    mMTYPE;
    std::string mRaw;
    int32_t     mDataLength;   // -1 NULL
    uint32_t    mRawLength;
    uint32_t    mPrecision;
    std::string mValue;        // expected decoded bytes (host order), when not NULL
};

// The test server writes raw rows with its own encoder: one column of a declared type.
std::string serverRaw(const char *aTypeName, const sql::SqlValue &aValue)
{
    sql::SqlShared  sShared;
    sql::SqlSession sSession(sShared, [] { return false; });
    sql::SqlStatement sStatement;
    sql::SqlColumn    sColumn;
    sColumn.mType = sql::sqlTypeByName(aTypeName, strlen(aTypeName));
    EXPECT_NE(sColumn.mType, nullptr) << aTypeName;
    sStatement.mColumns.push_back(sColumn);
    std::string   sRaw;
    sql::SqlError sError;
    EXPECT_TRUE(sql::sqlEncodeRow(sSession, sStatement, {aValue}, 1, 1, &sRaw, &sError)) << aTypeName;
    return sRaw;
}

sql::SqlValue textValue(const std::string &aText)
{
    sql::SqlValue sValue;
    sValue.mKind = SQLITE_TEXT;
    sValue.mBytes = aText;
    return sValue;
}
sql::SqlValue intValue(int64_t aValue)
{
    sql::SqlValue sValue;
    sValue.mKind = SQLITE_INTEGER;
    sValue.mInt = aValue;
    return sValue;
}
sql::SqlValue realValue(double aValue)
{
    sql::SqlValue sValue;
    sValue.mKind = SQLITE_FLOAT;
    sValue.mReal = aValue;
    return sValue;
}
// Relies on a default-made SqlValue standing for NULL; no kind is set.
sql::SqlValue nullValue() { return sql::SqlValue{}; }

// The value's bytes in the machine's own order, as the decoder leaves them, in contrast to be(),
// which builds the big-endian bytes of a raw row.
template <typename T> std::string host(T aValue) { return std::string(reinterpret_cast<const char *>(&aValue), sizeof(T)); }

std::vector<DecodeCase> decodeCases()
{
    // Month, day and hour share 16 bits, with the day from bit 5 and the month from bit 10; minute
    // and second start at bits 26 and 20 of the next word. The value is 2024-03-15 13:05:07, and
    // its 16-bit part is 3072 + 480 + 13 = 3565.
    mtdDateValue sDate = {2024, (uint16_t)((3 << 10) | (15 << 5) | 13), (5u << 26) | (7u << 20) | 0};
    mtdIntervalValue sInterval = {129600, 250000};
    // An inline LOB: 8 bytes of locator, 8 of size, a flag byte of 1 and then the data, so 8 + 8 +
    // 1 + 10 = 27 bytes.
    std::string      sLob = be(77, 8) + be(10, 8) + std::string(1, '\1') + "0123456789";
    // Lengths worth tracing: BINARY has two 4-byte fields before its data, so 5 bytes take 13. BIT
    // counts bits, so 10 bits need 2 bytes after the 4-byte count. NIBBLE counts half bytes after
    // one count byte, so 3 nibbles take 1 + 2. NUMERIC and LOB values report a fixed decoded
    // length, 22 and 80, however long the raw form is. Raw texts that contain a zero byte are
    // given a length, because a plain literal would end at it.
    return {
        {"NULL", ULN_MTYPE_NULL, std::string(1, '\0'), -1, 1, 0, ""},
        {"CHAR server", ULN_MTYPE_CHAR, serverRaw("CHAR", textValue("abc")), 3, 5, 0, "abc"},
        {"VARCHAR server", ULN_MTYPE_VARCHAR, serverRaw("VARCHAR", textValue("hello")), 5, 7, 0, "hello"},
        {"VARCHAR empty reads as NULL", ULN_MTYPE_VARCHAR, serverRaw("VARCHAR", textValue("")), -1, 2, 0, ""},
        {"VARCHAR NULL", ULN_MTYPE_VARCHAR, serverRaw("VARCHAR", nullValue()), -1, 2, 0, ""},
        {"NVARCHAR server", ULN_MTYPE_NVARCHAR, serverRaw("NVARCHAR", textValue("ab")), 4, 6, 0,
         std::string("\0a\0b", 4)},
        {"VARBYTE server", ULN_MTYPE_VARBYTE, serverRaw("VARBYTE", textValue("\x0A\xFF")), 2, 4, 0, "\x0A\xFF"},
        {"BINARY of 5 bytes takes 13", ULN_MTYPE_BINARY, serverRaw("BINARY", textValue("12345")), 5, 13, 0, "12345"},
        {"BINARY NULL", ULN_MTYPE_BINARY, serverRaw("BINARY", nullValue()), -1, 8, 0, ""},
        {"SMALLINT server", ULN_MTYPE_SMALLINT, serverRaw("SMALLINT", intValue(-5)), 2, 2, 0, host<int16_t>(-5)},
        {"SMALLINT 0x8000 is NULL", ULN_MTYPE_SMALLINT, serverRaw("SMALLINT", nullValue()), -1, 2, 0, ""},
        {"INTEGER server", ULN_MTYPE_INTEGER, serverRaw("INTEGER", intValue(123456)), 4, 4, 0, host<int32_t>(123456)},
        {"INTEGER 0x80000000 is NULL", ULN_MTYPE_INTEGER, be(0x80000000u, 4), -1, 4, 0, ""},
        {"BIGINT server", ULN_MTYPE_BIGINT, serverRaw("BIGINT", intValue(-9000000000LL)), 8, 8, 0,
         host<int64_t>(-9000000000LL)},
        {"BIGINT minimum is NULL", ULN_MTYPE_BIGINT, serverRaw("BIGINT", nullValue()), -1, 8, 0, ""},
        {"REAL server", ULN_MTYPE_REAL, serverRaw("REAL", realValue(1.5)), 4, 4, 0, host<float>(1.5f)},
        {"REAL infinity is NULL", ULN_MTYPE_REAL, be(0x7F800000u, 4), -1, 4, 0, ""},
        {"REAL negative NaN is NULL", ULN_MTYPE_REAL, be(0xFFC00001u, 4), -1, 4, 0, ""},
        {"REAL NULL form", ULN_MTYPE_REAL, serverRaw("REAL", nullValue()), -1, 4, 0, ""},
        {"DOUBLE server", ULN_MTYPE_DOUBLE, serverRaw("DOUBLE", realValue(0.1)), 8, 8, 0, host<double>(0.1)},
        {"DOUBLE -infinity is NULL", ULN_MTYPE_DOUBLE, be(0xFFF0000000000000ull, 8), -1, 8, 0, ""},
        {"TIMESTAMP", ULN_MTYPE_TIMESTAMP, be((uint16_t)2024, 2) + be(sDate.mMonDayHour, 2) + be(sDate.mMinSecMic, 4),
         8, 8, 0, host(sDate)},
        {"TIMESTAMP NULL form", ULN_MTYPE_TIMESTAMP, serverRaw("DATE", nullValue()), -1, 8, 0, ""},
        {"INTERVAL", ULN_MTYPE_INTERVAL, be(129600, 8) + be(250000, 8), 16, 16, 0, host(sInterval)},
        {"INTERVAL NULL", ULN_MTYPE_INTERVAL, be(0x8000000000000000ull, 8) + be(0x8000000000000000ull, 8), -1, 16, 0,
         ""},
        {"BIT of 10 bits", ULN_MTYPE_BIT, be(10, 4) + "\xC0\x40", 2, 6, 10, "\xC0\x40"},
        {"VARBIT of 0 bits is NULL", ULN_MTYPE_VARBIT, be(0, 4), -1, 4, 0, ""},
        {"NIBBLE of 3 nibbles takes 3", ULN_MTYPE_NIBBLE, "\x03\x1A\xF0", 2, 3, 3, "\x1A\xF0"},
        {"NIBBLE 0xFF is one-byte NULL", ULN_MTYPE_NIBBLE, "\xFF", -1, 1, 0, ""},
        {"NUMERIC server", ULN_MTYPE_NUMERIC, serverRaw("NUMERIC", textValue("1.5")), 22, 4, 0, ""},
        {"NUMERIC zero", ULN_MTYPE_NUMERIC, serverRaw("NUMERIC", textValue("0")), 22, 2, 0, ""},
        {"FLOAT NULL", ULN_MTYPE_FLOAT, serverRaw("FLOAT", nullValue()), -1, 1, 0, ""},
        {"CLOB locator 0 is NULL", ULN_MTYPE_CLOB, be(0, 8) + be(0, 8) + std::string(1, '\0'), -1, 17, 0, ""},
        {"CLOB inline 10 bytes takes 27", ULN_MTYPE_CLOB, sLob, 80, 27, 0, ""},
        {"BLOB not inline", ULN_MTYPE_BLOB, be(78, 8) + be(5000, 8) + std::string(1, '\0'), 80, 17, 0, ""},
    };
}

TEST(ulnData, DecodesEveryRawFormatAndTheWalkerAgrees)
{
    ConvFixture sFixture;
    std::string sRow;
    for (const DecodeCase &sCase : decodeCases()) {
        SCOPED_TRACE(sCase.mName);
        // Room for the values that are decoded into the column's buffer, aligned for 8-byte types.
        alignas(8) uint8_t sArea[128];
        ulnColumn sColumn = {};
        sColumn.mColumnNumber = 1;
        sColumn.mMTYPE = (uint16_t)sCase.mMTYPE;
        sColumn.mBuffer = sArea;
        const uint8_t *sRaw = reinterpret_cast<const uint8_t *>(sCase.mRaw.data());
        ASSERT_EQ(ulnDataBuildColumnFromMT(&sFixture.mFnContext, sRaw, (uint32_t)sCase.mRaw.size(), &sColumn), 0);
        EXPECT_EQ(sColumn.mDataLength, sCase.mDataLength);
        EXPECT_EQ(sColumn.mMtLength, sCase.mRawLength);
        EXPECT_EQ(sColumn.mPrecision, sCase.mPrecision);
        // Skips NULLs, and the NUMERIC and LOB cases whose decoded form is checked field by field
        // in tests of their own.
        if (sCase.mDataLength > 0 && !sCase.mValue.empty()) {
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(sColumn.mBuffer), sCase.mValue.size()), sCase.mValue);
        }
        // The walker must step over exactly as many bytes as the decoder reported, or the next
        // column of a row would be read from the wrong place.
        uint32_t sOffset = 0;
        EXPECT_EQ(ulnDataGetNextColumnOffset(&sColumn, sRaw, (uint32_t)sCase.mRaw.size(), &sOffset), 0);
        EXPECT_EQ(sOffset, sCase.mRawLength);
        // Joined in the order of the cases, with nothing between them, to form one row for the
        // walk below.
        sRow += sCase.mRaw;
    }
    // The whole row walked value by value ends exactly at its end.
    uint32_t sOffset = 0;
    // The offset carries over from one value to the next, so one wrong step would shift all that
    // follow; the ASSERT stops at the first refusal. The type is the only field set on the column,
    // as the walker needs no buffer.
    for (const DecodeCase &sCase : decodeCases()) {
        ulnColumn sColumn = {};
        sColumn.mMTYPE = (uint16_t)sCase.mMTYPE;
        ASSERT_EQ(ulnDataGetNextColumnOffset(&sColumn, reinterpret_cast<const uint8_t *>(sRow.data()),
                                             (uint32_t)sRow.size(), &sOffset),
                  0)
            << sCase.mName;
    }
    EXPECT_EQ(sOffset, sRow.size());
}

// -123.45 becomes the integer 12345 with scale 2 and sign 0, which marks a negative. The integer
// is stored low byte first: 0x39 + 0x30 * 256 = 57 + 12288 = 12345.
TEST(ulnData, NumericsBecomeClientNumerics)
{
    ConvFixture sFixture;
    std::string sRaw = serverRaw("NUMERIC", textValue("-123.45"));
    alignas(8) uint8_t sArea[64];
    ulnColumn sColumn = {};
    sColumn.mMTYPE = ULN_MTYPE_NUMERIC;
    sColumn.mBuffer = sArea;
    ASSERT_EQ(ulnDataBuildColumnFromMT(&sFixture.mFnContext, reinterpret_cast<const uint8_t *>(sRaw.data()),
                                       (uint32_t)sRaw.size(), &sColumn),
              0);
    cmtNumeric sNumeric;
    memcpy(&sNumeric, sColumn.mBuffer, sizeof(sNumeric));
    EXPECT_EQ(sNumeric.mSign, 0);
    EXPECT_EQ(sNumeric.mScale, 2);
    EXPECT_EQ(sNumeric.mData[0] | (sNumeric.mData[1] << 8), 12345);

    // A mantissa digit above 99 is no numeric: a diagnostic, not a value.
    std::string sBad = "\x02\xC1\x64";
    // Cleared so that the diagnostic found below can only come from the second call.
    sFixture.clearDiags();
    EXPECT_EQ(ulnDataBuildColumnFromMT(&sFixture.mFnContext, reinterpret_cast<const uint8_t *>(sBad.data()),
                                       (uint32_t)sBad.size(), &sColumn),
              -1);
    EXPECT_FALSE(sFixture.diags().empty());
}

TEST(ulnData, LobValuesKeepLocatorSizeAndInlineData)
{
    ConvFixture sFixture;
    std::string sRaw = be(77, 8) + be(10, 8) + std::string(1, '\1') + "0123456789";
    ulnLob      sLob;
    // Filled with a pattern so that a field the decoder forgot to set would show: mBuffer must
    // come back null and mSizeRetrieved 0, not 0xA5 bytes.
    std::memset(&sLob, 0xA5, sizeof(sLob));  // a fresh object whatever the slot held
    ulnColumn   sColumn = {};
    sColumn.mMTYPE = ULN_MTYPE_CLOB;
    sColumn.mBuffer = reinterpret_cast<uint8_t *>(&sLob);
    ASSERT_EQ(ulnDataBuildColumnFromMT(&sFixture.mFnContext, reinterpret_cast<const uint8_t *>(sRaw.data()),
                                       (uint32_t)sRaw.size(), &sColumn),
              0);
    EXPECT_EQ(sLob.mType, 2u);
    EXPECT_EQ(sLob.mState, ULN_LOB_STATE_LOCATOR_SET);
    EXPECT_EQ(sLob.mBuffer, nullptr);
    EXPECT_EQ(sLob.mSizeRetrieved, 0u);
    EXPECT_EQ(sLob.mLocatorID, 77u);
    EXPECT_EQ(sLob.mSize, 10u);
    ASSERT_NE(sLob.mData, nullptr);
    // The inline data has no terminator, so it is compared by its length of 10.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(sLob.mData), 10), "0123456789");
}

// Lengths come from the peer: a value that claims more bytes than the row holds is a
// diagnostic for the decoder and a refusal for the walker, never a read past the row.
TEST(ulnData, ValuesRunningPastTheRowAreRefused)
{
    ConvFixture sFixture;
    // Most rows hold a length that the bytes after it cannot meet: VARCHAR claims 10 and has 3,
    // 100 bits need 13 bytes and have 1, 9 nibbles need 5 and have 1. The CLOB size of 0xFFFFFFFF
    // guards the sum: adding its 17 header bytes in 32 bits would wrap to 16, which the 17-byte
    // row would seem to cover.
    struct Case {
        uint32_t    mMTYPE;
        std::string mRaw;
    } sCases[] = {
        {ULN_MTYPE_VARCHAR, be(10, 2) + "abc"},        {ULN_MTYPE_VARCHAR, "\x00"},
        {ULN_MTYPE_NUMERIC, "\x05\xC1\x01"},           {ULN_MTYPE_BIT, be(100, 4) + "\xFF"},
        {ULN_MTYPE_NIBBLE, "\x09\x12"},                {ULN_MTYPE_BINARY, be(4, 4) + be(0, 4) + "ab"},
        {ULN_MTYPE_INTEGER, "\x00\x01"},               {ULN_MTYPE_INTERVAL, be(1, 8)},
        {ULN_MTYPE_BLOB, be(7, 8) + be(100, 8) + "\x01" + "short"},
        {ULN_MTYPE_CLOB, be(7, 8) + be(0xFFFFFFFFull, 8) + "\x01"},
        {ULN_MTYPE_TIMESTAMP, ""},
    };
    for (const Case &sCase : sCases) {
        SCOPED_TRACE(sCase.mMTYPE);
        alignas(8) uint8_t sArea[128];
        ulnColumn sColumn = {};
        // An unusual number, so that the message and the diagnostic's column can be seen to come
        // from this field.
        sColumn.mColumnNumber = 4;
        sColumn.mMTYPE = (uint16_t)sCase.mMTYPE;
        sColumn.mBuffer = sArea;
        const uint8_t *sRaw = reinterpret_cast<const uint8_t *>(sCase.mRaw.data());
        sFixture.clearDiags();
        EXPECT_EQ(ulnDataBuildColumnFromMT(&sFixture.mFnContext, sRaw, (uint32_t)sCase.mRaw.size(), &sColumn), -1);
        // ASSERT rather than EXPECT, because the lines below index the first diagnostic.
        ASSERT_FALSE(sFixture.diags().empty());
        // The server damaged the row: a protocol fault, named as such.
        EXPECT_EQ(sFixture.diags()[0].mState, "08S01");
        EXPECT_EQ(sFixture.diags()[0].mMessage,
                  "Communication link failure. The server sent a damaged row: a value runs past the end of its row "
                  "(column 4).");
        EXPECT_EQ(sFixture.diags()[0].mColumn, 4);
        uint32_t sOffset = 0;
        EXPECT_EQ(ulnDataGetNextColumnOffset(&sColumn, sRaw, (uint32_t)sCase.mRaw.size(), &sOffset), -1);
        // A refusal leaves the offset where it was, so the caller still knows where the damaged
        // value starts.
        EXPECT_EQ(sOffset, 0u);
    }
}

// Text and fixed-size values of generated lengths, in rows cut at generated places: the
// decoder takes a value exactly when the whole of it lies in the row, as the walker does,
// points a text into the row and reads an empty one as NULL, and otherwise refuses it.
TEST(ulnData, EveryGeneratedValueIsTakenWholeOrRefused)
{
    struct Type {
        uint32_t mMTYPE;
        uint32_t mFixed;  // 0: a text, its length in two bytes first
    };
    const Type kTypes[] = {{ULN_MTYPE_CHAR, 0},     {ULN_MTYPE_VARCHAR, 0},   {ULN_MTYPE_NCHAR, 0},
                           {ULN_MTYPE_NVARCHAR, 0}, {ULN_MTYPE_VARBYTE, 0},   {ULN_MTYPE_SMALLINT, 2},
                           {ULN_MTYPE_INTEGER, 4},  {ULN_MTYPE_REAL, 4},      {ULN_MTYPE_BIGINT, 8},
                           {ULN_MTYPE_DOUBLE, 8},   {ULN_MTYPE_TIMESTAMP, 8}, {ULN_MTYPE_INTERVAL, 16}};
    ConvFixture  sFixture;
    // The fixed seed makes each run produce the same values, so a failure can be repeated; the
    // trace gives its type, length and limit.
    std::mt19937 sRandom(7);
    for (int i = 0; i < 8000; i++) {
        const Type &sType = kTypes[sRandom() % (sizeof(kTypes) / sizeof(kTypes[0]))];
        // One text in four is 0 to 2 bytes long, so that empty texts, which read as NULL, come up
        // often; the others have up to 299.
        uint32_t    sLength = sType.mFixed != 0 ? sType.mFixed : sRandom() % 4 == 0 ? sRandom() % 3 : sRandom() % 300;
        std::string sRaw = sType.mFixed != 0 ? std::string() : be(sLength, 2);
        for (uint32_t k = 0; k < sLength; k++) {
            sRaw += (char)(sRandom() & 0xFF);
        }
        uint32_t sWhole = (uint32_t)sRaw.size();
        // Half of the rows end exactly with the value. The others end anywhere from 0 to 3 bytes
        // past it, so cuts inside the length field and rows with spare bytes both occur.
        uint32_t sLimit = sRandom() % 2 == 0 ? sWhole : sRandom() % (sWhole + 4);
        // Only ever lengthens the text: a limit past the value gets real filler bytes behind it,
        // and a shorter limit is handed over as a number while the value stays whole.
        sRaw.resize(std::max<size_t>(sRaw.size(), sLimit), 'y');
        SCOPED_TRACE(std::to_string(sType.mMTYPE) + " of " + std::to_string(sLength) + " in " + std::to_string(sLimit));
        alignas(8) uint8_t sArea[32];
        ulnColumn          sColumn = {};
        sColumn.mMTYPE = (uint16_t)sType.mMTYPE;
        sColumn.mBuffer = sArea;
        const uint8_t *sBytes = reinterpret_cast<const uint8_t *>(sRaw.data());
        sFixture.clearDiags();
        int32_t  sRc = ulnDataBuildColumnFromMT(&sFixture.mFnContext, sBytes, sLimit, &sColumn);
        uint32_t sOffset = 0;
        int32_t  sWalked = ulnDataGetNextColumnOffset(&sColumn, sBytes, sLimit, &sOffset);
        // A text of 10 bytes takes 12 with its length, so a limit of 11 is refused by both
        // functions and a limit of 12 to 15 is taken by both.
        if (sWhole > sLimit) {
            ASSERT_EQ(sRc, -1);
            ASSERT_EQ(sWalked, -1);
            ASSERT_EQ(sFixture.diags().size(), 1u);
            ASSERT_EQ(sFixture.diags()[0].mState, "08S01");
            continue;
        }
        ASSERT_EQ(sRc, 0);
        ASSERT_TRUE(sFixture.diags().empty());
        ASSERT_EQ(sColumn.mMtLength, sWhole);
        ASSERT_EQ(sColumn.mPrecision, 0u);
        ASSERT_EQ(sWalked, 0);
        ASSERT_EQ(sOffset, sWhole);
        // Checked for texts only, since random bytes of a fixed-size type may happen to be its
        // NULL form. The pointer goes just past the two length bytes, even for an empty text, and
        // nothing is copied into sArea.
        if (sType.mFixed == 0) {
            ASSERT_EQ(sColumn.mDataLength, sLength == 0 ? -1 : (int32_t)sLength);
            ASSERT_EQ(sColumn.mBuffer, sBytes + 2);
        }
    }
}

TEST(ulnData, TypesThatNeverComeInRowsAreDiagnosedNotAsserted)
{
    ConvFixture sFixture;
    // 32 bytes are more than any fixed-size value above takes, so the refusals below are due to
    // the type and not to a short row.
    const uint8_t sRaw[32] = {};
    for (uint32_t sMTYPE : {ULN_MTYPE_NUMBER, ULN_MTYPE_DATE, ULN_MTYPE_TIME, ULN_MTYPE_GEOMETRY, 28u, 200u}) {
        SCOPED_TRACE(sMTYPE);
        alignas(8) uint8_t sArea[64];
        ulnColumn sColumn = {};
        sColumn.mMTYPE = (uint16_t)sMTYPE;
        sColumn.mBuffer = sArea;
        sFixture.clearDiags();
        EXPECT_EQ(ulnDataBuildColumnFromMT(&sFixture.mFnContext, sRaw, sizeof(sRaw), &sColumn), -1);
        EXPECT_EQ(sFixture.diags().size(), 1u);
        // Starts at 5 rather than 0, so that an offset reset to 0 would be noticed as well as one
        // moved on.
        uint32_t sOffset = 5;
        EXPECT_EQ(ulnDataGetNextColumnOffset(&sColumn, sRaw, sizeof(sRaw), &sOffset), -1);
        EXPECT_EQ(sOffset, 5u);
    }
}

TEST(ulnData, BookmarkColumnIsFourBytesUnlessVariable)
{
    ConvFixture sFixture;
    alignas(8) uint8_t sArea[32];
    ulnColumn sColumn = {};
    // The buffer pointer comes back moved to the next aligned address, here from sArea + 1 to
    // sArea + 8, so callers must read the value through mBuffer and leave room for the shift.
    sColumn.mBuffer = sArea + 1;  // rounded up to a multiple of 8
    sFixture.mHandles.mStmt->mAttrUseBookmarks = 1;
    // The value is 2^32 + 5. The 4-byte form keeps only the low half, which is 5, while the 8-byte
    // form further down gives it whole.
    ASSERT_EQ(ulnDataBuildColumnZero(&sFixture.mFnContext, 0x100000005LL, &sColumn), 0);
    EXPECT_EQ(sColumn.mBuffer, sArea + 8);
    EXPECT_EQ(sColumn.mMTYPE, ULN_MTYPE_INTEGER);
    EXPECT_EQ(sColumn.mDataLength, 4);
    uint32_t sLow;
    memcpy(&sLow, sColumn.mBuffer, 4);
    EXPECT_EQ(sLow, 5u);

    sFixture.mHandles.mStmt->mAttrUseBookmarks = 2;
    // Set again because the first call moved the pointer.
    sColumn.mBuffer = sArea;
    ASSERT_EQ(ulnDataBuildColumnZero(&sFixture.mFnContext, 0x100000005LL, &sColumn), 0);
    EXPECT_EQ(sColumn.mMTYPE, ULN_MTYPE_BIGINT);
    EXPECT_EQ(sColumn.mDataLength, 8);
    int64_t sWhole;
    memcpy(&sWhole, sColumn.mBuffer, 8);
    EXPECT_EQ(sWhole, 0x100000005LL);
}

TEST(ulnData, StringCopyOfDescribeCallsCutsAndWarns)
{
    ConvFixture sFixture;
    char    sName[5];
    int16_t sLength = 0;
    // Five bytes hold four characters and the terminator, so "COLU" comes back. The length is that
    // of the full name, 6, which lets the caller see the cut and size a second try.
    ulnDataWriteStringToUserBuffer(&sFixture.mFnContext, "COLUMN", 6, sName, sizeof(sName), &sLength);
    EXPECT_STREQ(sName, "COLU");
    EXPECT_EQ(sLength, 6);
    EXPECT_EQ(sFixture.diags().at(0).mState, "01004");

    sFixture.clearDiags();
    char sWide[16];
    // A null source of length 0 gives an empty, terminated text and no warning.
    ulnDataWriteStringToUserBuffer(&sFixture.mFnContext, nullptr, 0, sWide, sizeof(sWide), &sLength);
    EXPECT_STREQ(sWide, "");
    EXPECT_TRUE(sFixture.diags().empty());

    // An application sizes its buffer by asking with none: the length still comes back.
    sLength = 99;
    sFixture.clearDiags();
    ulnDataWriteStringToUserBuffer(&sFixture.mFnContext, "ABC", 3, nullptr, 10, &sLength);
    EXPECT_EQ(sLength, 3) << "a null target still gets the text's length";
    EXPECT_TRUE(sFixture.diags().empty());
}

/* ---- IPCDA simple-query copy ---- */

class SimpleQuery : public ConvFixture {
public:
    ulnDesc    mArd{};
    ulnDescRec mArdRecord{};
    ulnDescRec mIrdRecord{};
    uint8_t    mValue[32];
    // Length and indicator start at a value no test expects, to show that they were written.
    // copy() does not reset them, so each keeps what the last call put there.
    int32_t    mLength = 777;
    int32_t    mIndicator = 777;
    // Reached through a pointer in the descriptor, so changing it takes effect at the next copy
    // without binding again.
    uint32_t   mOffset = 0;
    int32_t    mStatusBits = 0;
    uint32_t   mRow = 0;  // 0-based row of the rowset

    SimpleQuery()
    {
        mHandles.mDbc->mCmiLinkImpl = 5;  // IPCDA
        mArd.mBindOffsetPtr = &mOffset;
        mArdRecord.mParentDesc = &mArd;
        mArdRecord.mDataPtr = mValue;
        mArdRecord.mOctetLengthPtr = &mLength;
        mArdRecord.mIndicatorPtr = &mIndicator;
        // The column number that the diagnostics must report.
        mIrdRecord.mIndex = 2;
        memset(mValue, 0xEE, sizeof(mValue));
    }
    // Runs one conversion. The slot's size is taken from the text passed in, so a test shortens
    // the slot by cutting that text. Diagnostics and status bits are cleared first, so what a test
    // reads afterwards belongs to this call alone.
    int32_t copy(uint32_t aCTYPE, uint32_t aSize, uint32_t aMTYPE, const std::string &aSlot)
    {
        clearDiags();
        mArdRecord.mMeta.mCType = aCTYPE;
        mArdRecord.mMeta.mOctetLength = aSize;
        mIrdRecord.mMeta.mMType = aMTYPE;
        mIrdRecord.mSlotSize = (uint32_t)aSlot.size();
        mStatusBits = 0;
        return ulnCopyToUserBufferForSimpleQuery(&mFnContext, reinterpret_cast<const uint8_t *>(aSlot.data()),
                                                 &mArdRecord, &mIrdRecord, mRow, &mStatusBits);
    }
};

// A text as it lies in a simple-query slot: the length in the machine's own order, unlike the
// big-endian one of a raw row, then the text, filled up with zero bytes to the slot's size.
std::string slotText(const std::string &aText, size_t aSlot)
{
    uint16_t    sLength = (uint16_t)aText.size();
    std::string sOut = host(sLength) + aText;
    sOut.resize(aSlot, '\0');
    return sOut;
}

TEST(ulnDataSimpleQuery, SameCharacterSetTextGoesStraightIntoTheBuffer)
{
    SimpleQuery sQuery;
    // Eight characters in a buffer of 8 leave room for seven and the terminator, yet the length
    // reported is the full 8. The indicator, bound apart from the length, gets 0 for a value that
    // is not NULL, and row 0 is reported as row 1.
    ASSERT_EQ(sQuery.copy(ULN_CTYPE_CHAR, 8, ULN_MTYPE_VARCHAR, slotText("ABCDEFGH", 12)), 0);
    EXPECT_STREQ(reinterpret_cast<char *>(sQuery.mValue), "ABCDEFG");
    EXPECT_EQ(sQuery.mLength, 8);
    EXPECT_EQ(sQuery.mIndicator, 0);
    ASSERT_EQ(sQuery.diags().size(), 1u);
    EXPECT_EQ(sQuery.diags()[0].mState, "01004");
    EXPECT_EQ(sQuery.diags()[0].mRow, 1);
    EXPECT_EQ(sQuery.diags()[0].mColumn, 2);

    // The buffer still holds the text of the first call, so "xyz" compares equal only if a
    // terminator was written after it.
    ASSERT_EQ(sQuery.copy(ULN_CTYPE_CHAR, 20, ULN_MTYPE_CHAR, slotText("xyz", 12)), 0);
    EXPECT_STREQ(reinterpret_cast<char *>(sQuery.mValue), "xyz");
    EXPECT_EQ(sQuery.mLength, 3);
    EXPECT_TRUE(sQuery.diags().empty());
}

// A later row of the rowset takes its value and length where the binding puts that row
// (a step of the element column-wise, of the bind type row-wise, after the bind offset),
// the rows before it untouched; its cut value warns for that row and marks it.
TEST(ulnDataSimpleQuery, ALaterRowGoesWhereTheBindingPutsIt)
{
    // 4 + 4 = 8 bytes, the step from one row to the next when bound row-wise.
    struct Row {
        char    mText[4];
        int32_t mLength;
    };
    for (uint32_t sBindType : {0u, (uint32_t)sizeof(Row)}) {
        SCOPED_TRACE(sBindType == 0 ? "column-wise" : "row-wise");
        SimpleQuery sQuery;
        // All zero, so that an untouched row reads as an empty text with length 0.
        Row         sRows[4] = {};
        char        sTexts[4][4] = {};
        int32_t     sLengths[4] = {};
        const bool  sRowWise = sBindType != 0;
        sQuery.mArd.mBindType = sBindType;
        // One row on: a text is as long as a length, so column-wise the offset moves both.
        sQuery.mOffset = sRowWise ? (uint32_t)sizeof(Row) : (uint32_t)sizeof(int32_t);
        // Row-wise, the address is base + 8 for the offset + 2 * 8 for the row, which is sRows[3].
        // Column-wise it is base + 4 + 2 * 4 = 12, the fourth element of both arrays.
        sQuery.mArdRecord.mDataPtr = sRowWise ? (void *)sRows[0].mText : (void *)sTexts[0];
        sQuery.mArdRecord.mOctetLengthPtr = sRowWise ? &sRows[0].mLength : sLengths;
        // Length and indicator share one field here, as applications often bind them, so it must
        // end up holding the length 5 and not the 0 a separate indicator gets.
        sQuery.mArdRecord.mIndicatorPtr = sQuery.mArdRecord.mOctetLengthPtr;
        sQuery.mRow = 2;
        ASSERT_EQ(sQuery.copy(ULN_CTYPE_CHAR, 4, ULN_MTYPE_VARCHAR, slotText("ABCDE", 12)), 0);
        EXPECT_STREQ(sRowWise ? sRows[3].mText : sTexts[3], "ABC");
        EXPECT_EQ(sRowWise ? sRows[3].mLength : sLengths[3], 5);
        for (int i = 0; i < 3; i++) {
            EXPECT_STREQ(sRowWise ? sRows[i].mText : sTexts[i], "") << i;
            EXPECT_EQ(sRowWise ? sRows[i].mLength : sLengths[i], 0) << i;
        }
        EXPECT_EQ(sQuery.mStatusBits, ULN_CONV_STATUS_WARNING);
        ASSERT_EQ(sQuery.diags().size(), 1u);
        EXPECT_EQ(sQuery.diags()[0].mState, "01004");
        // The row index 2 counted from 1; the bind offset moves the address but not the row
        // number.
        EXPECT_EQ(sQuery.diags()[0].mRow, 3);
    }
}

TEST(ulnDataSimpleQuery, IntegersNullsAndConversions)
{
    SimpleQuery sQuery;
    ASSERT_EQ(sQuery.copy(ULN_CTYPE_SLONG, 4, ULN_MTYPE_INTEGER, host<int32_t>(-42)), 0);
    EXPECT_EQ(memcmp(sQuery.mValue, host<int32_t>(-42).data(), 4), 0);
    EXPECT_EQ(sQuery.mLength, 4);

    // The smallest integer stands for NULL in a slot, as it does in a raw row. With the two
    // pointers apart, the indicator gets -1 and the length 0.
    ASSERT_EQ(sQuery.copy(ULN_CTYPE_SLONG, 4, ULN_MTYPE_INTEGER, host<int32_t>(INT32_MIN)), 0);
    EXPECT_EQ(sQuery.mIndicator, -1);
    EXPECT_EQ(sQuery.mLength, 0);

    ASSERT_EQ(sQuery.copy(ULN_CTYPE_CHAR, 10, ULN_MTYPE_BIGINT, host<int64_t>(12345)), 0);
    EXPECT_STREQ(reinterpret_cast<char *>(sQuery.mValue), "12345");
    EXPECT_EQ(sQuery.mLength, 5);

    std::string sNumeric = serverRaw("NUMERIC", textValue("12.5"));
    // The slot is wider than the number. The numeric carries its own length, so the zero bytes
    // behind it are not read as digits.
    sNumeric.resize(24, '\0');
    ASSERT_EQ(sQuery.copy(ULN_CTYPE_DOUBLE, 8, ULN_MTYPE_NUMERIC, sNumeric), 0);
    EXPECT_EQ(memcmp(sQuery.mValue, host<double>(12.5).data(), 8), 0);
    EXPECT_EQ(sQuery.mLength, 8);
    // A length byte of 0 makes the numeric NULL, whatever the width of the slot.
    ASSERT_EQ(sQuery.copy(ULN_CTYPE_DOUBLE, 8, ULN_MTYPE_NUMERIC, std::string(24, '\0')), 0);
    EXPECT_EQ(sQuery.mIndicator, -1);

    mtdDateValue sDate = {2024, (uint16_t)((3 << 10) | (15 << 5)), 0};
    ASSERT_EQ(sQuery.copy(ULN_CTYPE_CHAR, 32, ULN_MTYPE_TIMESTAMP, host(sDate)), 0);
    EXPECT_STREQ(reinterpret_cast<char *>(sQuery.mValue), "2024/03/15 00:00:00");
    ASSERT_EQ(sQuery.copy(ULN_CTYPE_CHAR, 32, ULN_MTYPE_TIMESTAMP, host(mtcdDateNull)), 0);
    EXPECT_EQ(sQuery.mIndicator, -1);

    ASSERT_EQ(sQuery.copy(ULN_CTYPE_SLONG, 4, ULN_MTYPE_VARCHAR, slotText("", 8)), 0);
    EXPECT_EQ(sQuery.mIndicator, -1) << "empty text reads as NULL";

    // With neither pointer bound there is nowhere to report a NULL: the call still returns 0 and
    // the diagnostic 22002 tells of it.
    sQuery.mArdRecord.mIndicatorPtr = nullptr;
    sQuery.mArdRecord.mOctetLengthPtr = nullptr;
    ASSERT_EQ(sQuery.copy(ULN_CTYPE_SLONG, 4, ULN_MTYPE_SMALLINT, host<int16_t>(INT16_MIN)), 0);
    EXPECT_EQ(sQuery.diags().at(0).mState, "22002");
}

TEST(ulnDataSimpleQuery, FailuresAndUnusableInput)
{
    SimpleQuery sQuery;
    // 1000 does not fit a signed byte, which ends at 127. This is a failure of one value, so the
    // call returns 0 and marks the row, unlike the cases below, which return -1.
    ASSERT_EQ(sQuery.copy(ULN_CTYPE_STINYINT, 1, ULN_MTYPE_INTEGER, host<int32_t>(1000)), 0);
    EXPECT_EQ(sQuery.mStatusBits, ULN_CONV_STATUS_FAILED) << "a failed conversion marks the row";
    EXPECT_EQ(sQuery.diags().at(0).mState, "22003");

    // The length field still says 10, but the slot is cut to 6 bytes, of which only 4 are text.
    EXPECT_EQ(sQuery.copy(ULN_CTYPE_CHAR, 8, ULN_MTYPE_VARCHAR, slotText("ABCDEFGHIJ", 12).substr(0, 6)), -1)
        << "a length above the slot";
    // A pair of types with no conversion between them is refused outright, whatever the value is.
    EXPECT_EQ(sQuery.copy(ULN_CTYPE_DATE, 6, ULN_MTYPE_INTEGER, host<int32_t>(1)), -1);
    EXPECT_EQ(sQuery.diags().at(0).mState, "07006");
    EXPECT_EQ(sQuery.copy(ULN_CTYPE_CHAR, 8, ULN_MTYPE_INTERVAL, std::string(16, '\0')), -1);

    // A null application record means that the column is not bound: there is nothing to write, and
    // this counts as success.
    EXPECT_EQ(ulnCopyToUserBufferForSimpleQuery(&sQuery.mFnContext, sQuery.mValue, nullptr, &sQuery.mIrdRecord, 0,
                                                &sQuery.mStatusBits),
              0)
        << "an unbound column";
}

}  // namespace
