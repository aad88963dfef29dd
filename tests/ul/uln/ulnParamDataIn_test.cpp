// Parameter value builders: exact wire bytes per (application type, server type, value),
// the refusals with their diagnostics, and the server's own decoder reading the bytes.
#include "ul/uln/ulnParamDataIn.h"

#include "ul/uln/ulnCharSet.h"
#include "ul/uln/ulnConvNumeric.h"
#include "ul/uln/ulnTypes.h"
#include "support/zephsrv/zephsrv_sql_session.h"
#include "uln_test_handles.h"
#include "uln_test_sql_session.h"
#include "support/zephsrv/zephsrv_sqlite_rows.h"
#include "ul/uln/ulnBind.h"
#include "ul/uln/ulnExecute.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Text with a terminating zero. Rows that leave mIndicator at its default of SQL_NTS need this
// form, because the builder then has to find the end of the text by itself.
Bytes Sz(const std::string &aText)
{
    Bytes sBytes(aText.begin(), aText.end());
    sBytes.push_back(0);
    return sBytes;
}
// Text without a terminator, for rows that bound the value by a length or by the buffer size. With
// SQL_NTS and no mBufferLength the read would run past the end of the vector.
Bytes Raw(const std::string &aText) { return Bytes(aText.begin(), aText.end()); }

// UTF-16 text in host order, with a zero unit after it.
Bytes Wide(const std::string &aText)
{
    Bytes sBytes;
    for (char sChar : aText) {
        // The step through uint8_t stops sign extension: where char is signed, 0xB0 would
        // otherwise become the unit 0xFFB0. One byte becomes one unit, so the helper suits ASCII
        // input, not multi-byte text.
        uint16_t sUnit = static_cast<uint8_t>(sChar);
        uint8_t  sPair[2];
        std::memcpy(sPair, &sUnit, 2);
        sBytes.insert(sBytes.end(), sPair, sPair + 2);
    }
    sBytes.push_back(0);
    sBytes.push_back(0);
    return sBytes;
}

// The object's bytes in host order, as an application's variable holds them. Calls with a literal
// name T because it decides the size: Of<uint8_t>(1) is one byte, while a plain Of(1) would be an
// int of four.
template <typename T>
Bytes Of(T aValue)
{
    Bytes sBytes(sizeof(T));
    std::memcpy(sBytes.data(), &aValue, sizeof(T));
    return sBytes;
}

// An SQL_NUMERIC_STRUCT; aValue is the unsigned integer of its val bytes.
Bytes Num(unsigned __int128 aValue, int8_t aScale, uint8_t aSign)
{
    // The precision is fixed at 38, so the rows differ just in value, scale and sign. By the
    // structure's ODBC definition a sign of 1 is positive and 0 negative.
    SQL_NUMERIC_STRUCT sStruct{};
    sStruct.precision = 38;
    sStruct.scale = aScale;
    sStruct.sign = aSign;
    for (int i = 0; i < 16; i++) {
        // The val bytes run from the least significant up, whatever the host order: 12345 is
        // 0x3039, so val[0] is 0x39 and val[1] is 0x30.
        sStruct.val[i] = static_cast<uint8_t>(aValue >> (8 * i));
    }
    return Of(sStruct);
}

// The fraction is in nanoseconds, as ODBC defines it; the rows below expect microseconds on the
// wire, so its last three digits do not show there.
Bytes Ts(int16_t aYear, uint16_t aMonth, uint16_t aDay, uint16_t aHour, uint16_t aMinute, uint16_t aSecond,
         uint32_t aFraction)
{
    return Of(SQL_TIMESTAMP_STRUCT{aYear, aMonth, aDay, aHour, aMinute, aSecond, aFraction});
}

// Upper-case pairs with one space between them and none at either end, the same spelling as
// BuildCase::mHex, so that check() can compare plain strings. No bytes give an empty string, which
// is how a refusal shows that nothing was appended.
std::string Hex(const uint8_t *aBytes, size_t aCount)
{
    std::string sText;
    // Room for a space, two digits and the terminator, which is exactly what the longer of the two
    // formats writes for a uint8_t.
    char        sHex[4];
    for (size_t i = 0; i < aCount; i++) {
        std::snprintf(sHex, sizeof(sHex), i == 0 ? "%02X" : " %02X", aBytes[i]);
        sText += sHex;
    }
    return sText;
}

// One builder call with its expected outcome. A row with mHex must succeed, and if it also has
// mState it succeeds with that warning. A row without mHex must be refused and then has to set
// mState, if only to "", because check() compares a string with it and a null pointer cannot be
// compared. The rows use designated initializers, which must follow the order of declaration, so
// moving a field here breaks the rows that name it.
struct BuildCase {
    const char *mName;
    uint32_t    mBuilder;
    uint32_t    mCType;
    uint32_t    mMType;
    Bytes       mValue;
    bool        mNullPointer = false;
    int32_t     mIndicator = SQL_NTS;
    uint32_t    mBufferLength = 0;
    uint32_t    mPrecision = 0;    // bind information
    int32_t     mScale = 0;        // bind information
    // The two scales go to different descriptors. In the numeric structure rows the application
    // side's scale places the decimal point, and the parameter side's scale limits how many
    // fractional digits may be sent.
    int16_t     mApdScale = 0;
    int16_t     mIpdScale = 0;
    const char *mHex = nullptr;    // expected bytes; null when refused
    const char *mState = nullptr;  // expected SQLSTATE of a refusal ("" none)
    const char *mMessage = nullptr;
};

// What run() saw of one call. mState and mMessage stay empty, and mRow and mColumn stay 0, when
// the call left no diagnostic record, so "" as an expected state means that no record was posted.
struct BuildResult {
    int32_t     mRc;
    std::string mHex;
    std::string mState;
    std::string mMessage;
    int32_t     mRow = 0;
    int32_t     mColumn = 0;
};

// Runs single builders against a statement whose descriptors are made by hand, with no server
// involved. run() makes the call and collects the outcome, check() compares it with the row. The
// rows of one test share one statement, so run() must leave its work chunk and diagnostics ready
// for the next row.
class ParamDataInTest : public ::testing::Test {
protected:
    zeph::test::DriverHandles mHandles;
    char                      mDateFormat[32] = "YYYY-MM-DD HH24:MI:SS";

    void SetUp() override
    {
        // Client and database share ASCII, so plain text reaches the wire byte for byte, while
        // wide and national text use UTF-16. That is why "ab" is expected as 61 62 in a VARCHAR
        // but as 00 61 00 62 in an NVARCHAR. The date format is the one text is read by, and it is
        // quoted in the 22007 message.
        ulnDbc *sDbc = mHandles.mDbc;
        sDbc->mClientLangModule = &mtclAscii;
        sDbc->mDatabaseLangModule = &mtclAscii;
        sDbc->mNationalLangModule = &mtclUTF16;
        sDbc->mWcharLangModule = &mtclUTF16;
        sDbc->mDateFormat = mDateFormat;
    }

    // Calls the row's builder with aPrefix marker bytes already in the work chunk and returns the
    // code, the appended bytes in hex and the first diagnostic. It compares little itself, so
    // tests that need something other than check() can call it directly; the bytes also stay in
    // the statement's chunk until the next call.
    BuildResult run(const BuildCase &aCase, uint32_t aPrefix = 0)
    {
        auto *sApd = new ulnDescRec{};
        auto *sIpd = new ulnDescRec{};
        ulnMetaInitialize(&sApd->mMeta);
        ulnMetaInitialize(&sIpd->mMeta);
        ulnBindInfoInitialize(&sApd->mBindInfo);
        // The parameter number, which check() expects back as the diagnostic's column number. Both
        // descriptor records carry the same one.
        sApd->mIndex = 3;
        sApd->mMeta.mCType = aCase.mCType;
        sApd->mMeta.mOctetLength = aCase.mBufferLength;
        sApd->mMeta.mScale = aCase.mApdScale;
        // The type is set twice, here in the bind information and below in the parameter record's
        // meta, since a builder is handed both records. The precision and scale of the bind
        // information are separate from the scales in the two metas, so a row can give them
        // different values.
        sApd->mBindInfo.mMTYPE = aCase.mMType;
        sApd->mBindInfo.mPrecision = aCase.mPrecision;
        sApd->mBindInfo.mScale = aCase.mScale;
        sIpd->mIndex = 3;
        sIpd->mMeta.mMType = aCase.mMType;
        sIpd->mMeta.mScale = aCase.mIpdScale;

        ulnStmt *sStmt = mHandles.mStmt;
        // Bytes of earlier values stay in front of the new one.
        uint8_t *sData = nullptr;
        EXPECT_EQ(ulnStmtAllocChunk(sStmt, 64, &sData), 0);
        std::memset(sData, 0xEE, aPrefix);
        // Setting mUsed by hand makes the chunk look as if aPrefix bytes of earlier values were in
        // it, and also drops what the previous row appended. A builder must start writing at
        // mUsed.
        sStmt->mChunk.mUsed = aPrefix;

        ulnFnContext sFnContext;
        ulnInitFnContext(&sFnContext, ULN_FID_EXECUTE, sStmt, ULN_OBJ_TYPE_STMT);
        ulnCharSet sCharSet;
        ulnCharSetInitialize(&sCharSet);
        // The row is const and the builder takes a plain pointer, so it works on a copy. For the
        // null pointer rows the copy exists but is not passed.
        Bytes   sValue = aCase.mValue;
        void   *sPointer = aCase.mNullPointer ? nullptr : sValue.data();
        BuildResult sResult;
        // The 4 is the row index, counted from 0, which becomes row number 5 in a diagnostic. The
        // indicator goes by value, so the builder sees the number itself and not the application's
        // variable.
        sResult.mRc = gUlnParamDataInBuildAnyFuncArray[aCase.mBuilder](&sFnContext, sApd, sIpd, sPointer,
                                                                       aCase.mIndicator, 4, nullptr, &sCharSet);
        // The character set object is finalized before the bytes are read, so converted text has
        // to be in the chunk by now and cannot be left in a buffer of that object.
        ulnCharSetFinalize(&sCharSet);
        EXPECT_GE(sStmt->mChunk.mUsed, aPrefix);
        for (uint32_t i = 0; i < aPrefix; i++) {
            EXPECT_EQ(sStmt->mChunk.mData[i], 0xEE) << "prefix byte " << i;
        }
        // Read through mChunk.mData and not through sData: a value that makes the chunk grow may
        // move it, and sData would then point to the old memory.
        sResult.mHex = Hex(sStmt->mChunk.mData + aPrefix, sStmt->mChunk.mUsed - aPrefix);

        char    sState[6] = {};
        char    sMessage[512] = {};
        int32_t sNative = 0;
        int16_t sLength = 0;
        // Record 1 is the first one of this call because the records were removed at the end of
        // the call before. When there is none, sResult keeps its empty strings and zeros.
        if (ulnGetDiagRec(SQL_HANDLE_STMT, sStmt, 1, sState, &sNative, sMessage, sizeof(sMessage), &sLength,
                          VQP_FALSE) == SQL_SUCCESS) {
            sResult.mState = sState;
            sResult.mMessage = sMessage;
            ulnGetDiagField(SQL_HANDLE_STMT, sStmt, 1, SQL_DIAG_ROW_NUMBER, &sResult.mRow, 0, nullptr);
            ulnGetDiagField(SQL_HANDLE_STMT, sStmt, 1, SQL_DIAG_COLUMN_NUMBER, &sResult.mColumn, 0, nullptr);
        }
        // The statement outlives the call. Without this the next row would find this row's record
        // as its first, and a value that goes without a warning would seem to have one.
        ulnDiagRecRemoveAll(&sStmt->mObj);
        delete sApd;
        delete sIpd;
        return sResult;
    }

    // Runs a row behind three prefix bytes and compares the outcome. The offset of 3 is no
    // multiple of 2, 4 or 8, so the builders are tried at a place in the chunk that is not aligned
    // for the wider types, and writing over earlier values shows up in run().
    void check(const BuildCase &aCase)
    {
        SCOPED_TRACE(aCase.mName);
        BuildResult sResult = run(aCase, 3);
        if (aCase.mHex != nullptr) {
            // A value that goes may carry a warning (mState), never an error.
            EXPECT_EQ(sResult.mRc, 0) << sResult.mState << " " << sResult.mMessage;
            EXPECT_EQ(sResult.mHex, aCase.mHex);
            // A row that names no warning requires that there is none, so an unexpected diagnostic
            // fails the row even if the bytes are right.
            EXPECT_EQ(sResult.mState, aCase.mState != nullptr ? aCase.mState : "");
        } else {
            EXPECT_EQ(sResult.mRc, -1);
            EXPECT_EQ(sResult.mHex, "") << "a refused value appends nothing";
            EXPECT_EQ(sResult.mState, aCase.mState);
            if (aCase.mMessage != nullptr) {
                // A search and not a comparison, so that the row needs to give just the telling
                // part of a message, for example "80000" or "[x]".
                EXPECT_EQ(sResult.mMessage.find(aCase.mMessage) != std::string::npos, true) << sResult.mMessage;
            }
            // Refusals with an empty state posted no record, so there is no row or column number
            // to compare.
            if (!sResult.mState.empty()) {
                EXPECT_EQ(sResult.mRow, 5) << "row index + 1";
                EXPECT_EQ(sResult.mColumn, 3) << "parameter number";
            }
        }
    }
};

} // namespace

TEST_F(ParamDataInTest, NullAppendsTheNullFormOfTheTypeSent)
{
    // Each type has a NULL form of its own that no real value may use. Integers take the smallest
    // value, so 80 00 is -32768; text and bytes take a length of zero; a nibble string takes the
    // count FF; REAL and DOUBLE take a NaN pattern. The form follows what the builder sends and
    // not the bound type: ULN_PARAM_BUILD_BIT_REAL expects the four REAL bytes even for
    // ULN_MTYPE_FLOAT, where ULN_PARAM_BUILD_CHAR_FLOAT expects the single 00 of a NUMERIC.
    static const struct {
        uint32_t    mBuilder;
        uint32_t    mCType;
        uint32_t    mMType;
        const char *mHex;
    } sRows[] = {
        {ULN_PARAM_BUILD_CHAR_CHAR, ULN_CTYPE_CHAR, ULN_MTYPE_VARCHAR, "00 00"},
        {ULN_PARAM_BUILD_CHAR_NCHAR, ULN_CTYPE_WCHAR, ULN_MTYPE_NVARCHAR, "00 00"},
        {ULN_PARAM_BUILD_CHAR_SMALLINT, ULN_CTYPE_CHAR, ULN_MTYPE_SMALLINT, "80 00"},
        {ULN_PARAM_BUILD_CHAR_INTEGER, ULN_CTYPE_CHAR, ULN_MTYPE_INTEGER, "80 00 00 00"},
        {ULN_PARAM_BUILD_CHAR_BIGINT, ULN_CTYPE_CHAR, ULN_MTYPE_BIGINT, "80 00 00 00 00 00 00 00"},
        {ULN_PARAM_BUILD_CHAR_NUMERIC, ULN_CTYPE_CHAR, ULN_MTYPE_NUMERIC, "00"},
        {ULN_PARAM_BUILD_CHAR_BIT, ULN_CTYPE_CHAR, ULN_MTYPE_BIT, "00 00 00 00"},
        {ULN_PARAM_BUILD_CHAR_REAL, ULN_CTYPE_CHAR, ULN_MTYPE_REAL, "7F FF FF FF"},
        {ULN_PARAM_BUILD_CHAR_FLOAT, ULN_CTYPE_CHAR, ULN_MTYPE_FLOAT, "00"},
        {ULN_PARAM_BUILD_CHAR_DOUBLE, ULN_CTYPE_CHAR, ULN_MTYPE_DOUBLE, "7F FF FF FF FF FF FF FF"},
        {ULN_PARAM_BUILD_CHAR_BINARY, ULN_CTYPE_CHAR, ULN_MTYPE_BINARY, "00 00 00 00 00 00 00 00"},
        {ULN_PARAM_BUILD_CHAR_NIBBLE, ULN_CTYPE_CHAR, ULN_MTYPE_NIBBLE, "FF"},
        {ULN_PARAM_BUILD_CHAR_BYTE, ULN_CTYPE_CHAR, ULN_MTYPE_BYTE, "00 00"},
        {ULN_PARAM_BUILD_CHAR_TIMESTAMP, ULN_CTYPE_CHAR, ULN_MTYPE_TIMESTAMP, "80 00 00 00 00 00 00 00"},
        {ULN_PARAM_BUILD_CHAR_INTERVAL, ULN_CTYPE_CHAR, ULN_MTYPE_INTERVAL,
         "80 00 00 00 00 00 00 00 80 00 00 00 00 00 00 00"},
        {ULN_PARAM_BUILD_NUMERIC_NUMERIC, ULN_CTYPE_NUMERIC, ULN_MTYPE_NUMERIC, "00"},
        {ULN_PARAM_BUILD_BIT_REAL, ULN_CTYPE_BIT, ULN_MTYPE_FLOAT, "7F FF FF FF"},
        {ULN_PARAM_BUILD_BIT_DOUBLE, ULN_CTYPE_BIT, ULN_MTYPE_DOUBLE, "7F FF FF FF FF FF FF FF"},
        {ULN_PARAM_BUILD_BIT_NCHAR, ULN_CTYPE_BIT, ULN_MTYPE_NCHAR, "00 00"},
        {ULN_PARAM_BUILD_TO_SMALLINT, ULN_CTYPE_SSHORT, ULN_MTYPE_SMALLINT, "80 00"},
        {ULN_PARAM_BUILD_TO_BIGINT, ULN_CTYPE_BLOB_LOCATOR, ULN_MTYPE_BLOB_LOCATOR, "80 00 00 00 00 00 00 00"},
        {ULN_PARAM_BUILD_FLOAT_REAL, ULN_CTYPE_FLOAT, ULN_MTYPE_REAL, "7F FF FF FF"},
        {ULN_PARAM_BUILD_BINARY_BINARY, ULN_CTYPE_BINARY, ULN_MTYPE_BINARY, "00 00 00 00 00 00 00 00"},
        {ULN_PARAM_BUILD_BINARY_BIT, ULN_CTYPE_BINARY, ULN_MTYPE_VARBIT, "00 00 00 00"},
        {ULN_PARAM_BUILD_BINARY_NIBBLE, ULN_CTYPE_BINARY, ULN_MTYPE_NIBBLE, "FF"},
        {ULN_PARAM_BUILD_BINARY_NUMERIC, ULN_CTYPE_BINARY, ULN_MTYPE_NUMERIC, "00"},
        {ULN_PARAM_BUILD_DATE_DATE, ULN_CTYPE_DATE, ULN_MTYPE_DATE, "80 00 00 00 00 00 00 00"},
        {ULN_PARAM_BUILD_TIMESTAMP_TIMESTAMP, ULN_CTYPE_TIMESTAMP, ULN_MTYPE_TIMESTAMP, "80 00 00 00 00 00 00 00"},
    };
    for (const auto &sRow : sRows) {
        // NULL can be said in two ways: a null value pointer with an indicator of 0, or
        // SQL_NULL_DATA with a good pointer. In the second case the 0x11 bytes behind the pointer
        // must not show up in the result.
        for (bool sNullPointer : {true, false}) {
            BuildCase sCase{.mName = "null", .mBuilder = sRow.mBuilder, .mCType = sRow.mCType,
                            .mMType = sRow.mMType, .mValue = Bytes(32, 0x11), .mNullPointer = sNullPointer,
                            .mIndicator = sNullPointer ? 0 : SQL_NULL_DATA, .mHex = sRow.mHex};
            // The cases share the name "null", so the builder number in the trace is what tells a
            // failing row from the others.
            SCOPED_TRACE(testing::Message() << "builder " << sRow.mBuilder << " null pointer " << sNullPointer);
            check(sCase);
        }
    }
}

// The text form is a two-byte length and then the bytes. With a column size of 3, "he   " goes as
// 00 03 68 65 20: the two blanks past the size are dropped and the one inside it stays. "hello"
// and "he  x" have something other than blanks past the size and are refused whole. The buffer
// length bounds the read first: "abcdef" gives four bytes with SQL_NTS and a buffer of 4, and two
// bytes with an indicator of 9 and a buffer of 2.
TEST_F(ParamDataInTest, TextBuilders)
{
    // Empty text has the same bytes as the NULL form, a zero length. For national text the length
    // counts bytes and not characters, so "ab" has 00 04. The default C type on NUMERIC reads an
    // SQL_NUMERIC_STRUCT and writes it as text: 12345 with scale 2 and sign 0 becomes the seven
    // characters -123.45.
    const BuildCase sCases[] = {
        {.mName = "empty text", .mBuilder = ULN_PARAM_BUILD_CHAR_CHAR, .mCType = ULN_CTYPE_CHAR,
         .mMType = ULN_MTYPE_VARCHAR, .mValue = Raw(""), .mIndicator = 0, .mPrecision = 10, .mHex = "00 00"},
        {.mName = "longer than the column size", .mBuilder = ULN_PARAM_BUILD_CHAR_CHAR, .mCType = ULN_CTYPE_CHAR,
         .mMType = ULN_MTYPE_CHAR, .mValue = Sz("hello"), .mPrecision = 3, .mState = "22001",
         .mMessage = "String data, right truncated."},
        {.mName = "only blanks past the column size are left off", .mBuilder = ULN_PARAM_BUILD_CHAR_CHAR,
         .mCType = ULN_CTYPE_CHAR, .mMType = ULN_MTYPE_VARCHAR, .mValue = Sz("he   "), .mPrecision = 3,
         .mHex = "00 03 68 65 20"},
        {.mName = "a blank before the last character past the size", .mBuilder = ULN_PARAM_BUILD_CHAR_CHAR,
         .mCType = ULN_CTYPE_CHAR, .mMType = ULN_MTYPE_VARCHAR, .mValue = Sz("he  x"), .mPrecision = 3,
         .mState = "22001"},
        {.mName = "nts bounded by the buffer", .mBuilder = ULN_PARAM_BUILD_CHAR_CHAR, .mCType = ULN_CTYPE_CHAR,
         .mMType = ULN_MTYPE_VARCHAR, .mValue = Raw("abcdef"), .mBufferLength = 4, .mPrecision = 10,
         .mHex = "00 04 61 62 63 64"},
        {.mName = "length bounded by the buffer", .mBuilder = ULN_PARAM_BUILD_CHAR_CHAR, .mCType = ULN_CTYPE_CHAR,
         .mMType = ULN_MTYPE_VARCHAR, .mValue = Raw("abcdef"), .mIndicator = 9, .mBufferLength = 2,
         .mPrecision = 10, .mHex = "00 02 61 62"},
        {.mName = "wide text to the database set", .mBuilder = ULN_PARAM_BUILD_CHAR_CHAR,
         .mCType = ULN_CTYPE_WCHAR, .mMType = ULN_MTYPE_VARCHAR, .mValue = Wide("Hi!"), .mPrecision = 2,
         .mHex = "00 03 48 69 21"},
        {.mName = "national text in UTF-16", .mBuilder = ULN_PARAM_BUILD_CHAR_NCHAR, .mCType = ULN_CTYPE_CHAR,
         .mMType = ULN_MTYPE_NVARCHAR, .mValue = Sz("ab"), .mPrecision = 1, .mHex = "00 04 00 61 00 62"},
        {.mName = "wide national text", .mBuilder = ULN_PARAM_BUILD_CHAR_NCHAR, .mCType = ULN_CTYPE_WCHAR,
         .mMType = ULN_MTYPE_NCHAR, .mValue = Wide("ab"), .mHex = "00 04 00 61 00 62"},
        {.mName = "default on NUMERIC reads the structure", .mBuilder = ULN_PARAM_BUILD_CHAR_CHAR,
         .mCType = ULN_CTYPE_DEFAULT, .mMType = ULN_MTYPE_NUMERIC, .mValue = Num(12345, 2, 0),
         .mBufferLength = 19, .mPrecision = 40, .mApdScale = 2, .mHex = "00 07 2D 31 32 33 2E 34 35"},
        {.mName = "indicator -4", .mBuilder = ULN_PARAM_BUILD_CHAR_CHAR, .mCType = ULN_CTYPE_CHAR,
         .mMType = ULN_MTYPE_VARCHAR, .mValue = Sz("x"), .mIndicator = -4, .mState = "HY090"},
        {.mName = "indicator -50", .mBuilder = ULN_PARAM_BUILD_CHAR_BINARY, .mCType = ULN_CTYPE_CHAR,
         .mMType = ULN_MTYPE_BINARY, .mValue = Sz("x"), .mIndicator = -50, .mState = "HY090"},
        {.mName = "data at execution is not a builder's", .mBuilder = ULN_PARAM_BUILD_CHAR_CHAR,
         .mCType = ULN_CTYPE_CHAR, .mMType = ULN_MTYPE_VARCHAR, .mValue = Sz("x"), .mIndicator = -2,
         .mState = ""},
        {.mName = "len data at exec", .mBuilder = ULN_PARAM_BUILD_BINARY_BINARY, .mCType = ULN_CTYPE_BINARY,
         .mMType = ULN_MTYPE_BINARY, .mValue = Sz("x"), .mIndicator = -105, .mState = ""},
        {.mName = "default param", .mBuilder = ULN_PARAM_BUILD_NUMERIC_NUMERIC, .mCType = ULN_CTYPE_NUMERIC,
         .mMType = ULN_MTYPE_NUMERIC, .mValue = Num(1, 0, 1), .mIndicator = -5, .mState = ""},
    };
    // The last rows are about indicators. -4 and -50 have no meaning and give HY090. -2
    // (SQL_DATA_AT_EXEC), -105 (SQL_LEN_DATA_AT_EXEC of 5, which is -100 - 5) and -5
    // (SQL_DEFAULT_PARAM) are valid in ODBC but bring no value to build, so the builder returns -1
    // and posts nothing.
    for (const BuildCase &sCase : sCases) {
        check(sCase);
    }
}

TEST_F(ParamDataInTest, TextTooLongForItsLengthFieldIsRefused)
{
    // One buffer serves the three values; the indicator decides how many of its 70000 bytes are
    // read.
    Bytes sLong(70000, 'a');
    // The length is checked after conversion: 40000 characters would fit a two-byte length, but in
    // UTF-16 they take 80000 bytes, and that is the number the message reports.
    check({.mName = "national text over 65535 bytes", .mBuilder = ULN_PARAM_BUILD_CHAR_NCHAR,
           .mCType = ULN_CTYPE_CHAR, .mMType = ULN_MTYPE_NVARCHAR, .mValue = sLong, .mIndicator = 40000,
           .mState = "HY090", .mMessage = "80000"});
    // The precision of 100000 is larger than the value, so the column size cannot be the reason
    // for the refusal. A value over the column size would give 22001 and not HY090.
    check({.mName = "binary over 65535 bytes to CHAR", .mBuilder = ULN_PARAM_BUILD_BINARY_CHAR,
           .mCType = ULN_CTYPE_BINARY, .mMType = ULN_MTYPE_VARCHAR, .mValue = sLong, .mIndicator = 70000,
           .mPrecision = 100000, .mState = "HY090"});
    // A long value that fits grows the work chunk instead of overrunning it.
    BuildResult sResult = run({.mName = "long", .mBuilder = ULN_PARAM_BUILD_CHAR_CHAR, .mCType = ULN_CTYPE_CHAR,
                               .mMType = ULN_MTYPE_VARCHAR, .mValue = sLong, .mIndicator = 65535,
                               .mPrecision = 65535},
                              3);
    EXPECT_EQ(sResult.mRc, 0);
    // Three prefix bytes, the two-byte length and the 65535 bytes of the largest value that length
    // can describe. The chunk was asked for 64 bytes, so it must have grown on the way. run() is
    // used directly because the expected bytes are too many to write into a row.
    EXPECT_EQ(mHandles.mStmt->mChunk.mUsed, 3u + 2 + 65535);
    EXPECT_GE(mHandles.mStmt->mChunk.mSize, mHandles.mStmt->mChunk.mUsed);
}

// Text goes to an integer by cutting the fraction, so "12.7" gives 12, and an exponent is allowed,
// so " 1e3" gives 1000, 00 00 03 E8. The state tells two failures apart: text that does not read
// as a number gives 22018, and a number outside the range gives 22003. An integer of twenty digits
// counts as the first kind, while "1e300" counts as the second.
TEST_F(ParamDataInTest, NumbersFromText)
{
    // The lowest value of each integer type is refused because its bytes are the NULL form:
    // -2147483648 would be 80 00 00 00 and would be read as NULL. The usable range therefore
    // starts one higher, at -2147483647, 80 00 00 01. The same holds for -32768 and for the lowest
    // BIGINT.
    const BuildCase sCases[] = {
        {.mName = "int max", .mBuilder = ULN_PARAM_BUILD_CHAR_INTEGER, .mCType = ULN_CTYPE_CHAR,
         .mMType = ULN_MTYPE_INTEGER, .mValue = Sz("2147483647"), .mHex = "7F FF FF FF"},
        {.mName = "int null form", .mBuilder = ULN_PARAM_BUILD_CHAR_INTEGER, .mCType = ULN_CTYPE_CHAR,
         .mMType = ULN_MTYPE_INTEGER, .mValue = Sz("-2147483648"), .mState = "22003",
         .mMessage = "Numeric value out of range."},
        {.mName = "int min", .mBuilder = ULN_PARAM_BUILD_CHAR_INTEGER, .mCType = ULN_CTYPE_CHAR,
         .mMType = ULN_MTYPE_INTEGER, .mValue = Sz("-2147483647"), .mHex = "80 00 00 01"},
        {.mName = "int truncates", .mBuilder = ULN_PARAM_BUILD_CHAR_INTEGER, .mCType = ULN_CTYPE_CHAR,
         .mMType = ULN_MTYPE_INTEGER, .mValue = Sz("12.7"), .mHex = "00 00 00 0C"},
        {.mName = "int exponent and blanks", .mBuilder = ULN_PARAM_BUILD_CHAR_INTEGER, .mCType = ULN_CTYPE_CHAR,
         .mMType = ULN_MTYPE_INTEGER, .mValue = Sz(" 1e3"), .mHex = "00 00 03 E8"},
        {.mName = "int huge double", .mBuilder = ULN_PARAM_BUILD_CHAR_INTEGER, .mCType = ULN_CTYPE_CHAR,
         .mMType = ULN_MTYPE_INTEGER, .mValue = Sz("1e300"), .mState = "22003"},
        {.mName = "int garbage", .mBuilder = ULN_PARAM_BUILD_CHAR_INTEGER, .mCType = ULN_CTYPE_CHAR,
         .mMType = ULN_MTYPE_INTEGER, .mValue = Sz("12x"), .mState = "22018",
         .mMessage = "Invalid string for number: [12x]"},
        {.mName = "int beyond 64 bits", .mBuilder = ULN_PARAM_BUILD_CHAR_INTEGER, .mCType = ULN_CTYPE_CHAR,
         .mMType = ULN_MTYPE_INTEGER, .mValue = Sz("99999999999999999999"), .mState = "22018"},
        {.mName = "smallint edge", .mBuilder = ULN_PARAM_BUILD_CHAR_SMALLINT, .mCType = ULN_CTYPE_CHAR,
         .mMType = ULN_MTYPE_SMALLINT, .mValue = Sz("-32767"), .mHex = "80 01"},
        {.mName = "smallint null form", .mBuilder = ULN_PARAM_BUILD_CHAR_SMALLINT, .mCType = ULN_CTYPE_CHAR,
         .mMType = ULN_MTYPE_SMALLINT, .mValue = Sz("-32768"), .mState = "22003"},
        {.mName = "smallint wide", .mBuilder = ULN_PARAM_BUILD_CHAR_SMALLINT, .mCType = ULN_CTYPE_WCHAR,
         .mMType = ULN_MTYPE_SMALLINT, .mValue = Wide("-5"), .mHex = "FF FB"},
        {.mName = "bigint max", .mBuilder = ULN_PARAM_BUILD_CHAR_BIGINT, .mCType = ULN_CTYPE_CHAR,
         .mMType = ULN_MTYPE_BIGINT, .mValue = Sz("9223372036854775807"), .mHex = "7F FF FF FF FF FF FF FF"},
        {.mName = "bigint null form", .mBuilder = ULN_PARAM_BUILD_CHAR_BIGINT, .mCType = ULN_CTYPE_CHAR,
         .mMType = ULN_MTYPE_BIGINT, .mValue = Sz("-9223372036854775808"), .mState = "22003"},
        {.mName = "bigint min", .mBuilder = ULN_PARAM_BUILD_CHAR_BIGINT, .mCType = ULN_CTYPE_CHAR,
         .mMType = ULN_MTYPE_BIGINT, .mValue = Sz("-9223372036854775807"), .mHex = "80 00 00 00 00 00 00 01"},
        {.mName = "bigint fraction", .mBuilder = ULN_PARAM_BUILD_CHAR_BIGINT, .mCType = ULN_CTYPE_CHAR,
         .mMType = ULN_MTYPE_BIGINT, .mValue = Sz("12.9"), .mHex = "00 00 00 00 00 00 00 0C"},
        {.mName = "bigint exponent", .mBuilder = ULN_PARAM_BUILD_CHAR_BIGINT, .mCType = ULN_CTYPE_CHAR,
         .mMType = ULN_MTYPE_BIGINT, .mValue = Sz("1e2"), .mHex = "00 00 00 00 00 00 00 64"},
        {.mName = "bigint garbage", .mBuilder = ULN_PARAM_BUILD_CHAR_BIGINT, .mCType = ULN_CTYPE_CHAR,
         .mMType = ULN_MTYPE_BIGINT, .mValue = Sz("x"), .mState = "22018", .mMessage = "[x]"},
        {.mName = "bigint overflow", .mBuilder = ULN_PARAM_BUILD_CHAR_BIGINT, .mCType = ULN_CTYPE_CHAR,
         .mMType = ULN_MTYPE_BIGINT, .mValue = Sz("1e30"), .mState = "22003"},
        {.mName = "numeric", .mBuilder = ULN_PARAM_BUILD_CHAR_NUMERIC, .mCType = ULN_CTYPE_CHAR,
         .mMType = ULN_MTYPE_NUMERIC, .mValue = Sz("123.45"), .mPrecision = 38, .mScale = 2,
         .mHex = "04 C2 01 17 2D"},
        {.mName = "numeric rounded to scale", .mBuilder = ULN_PARAM_BUILD_CHAR_NUMERIC, .mCType = ULN_CTYPE_CHAR,
         .mMType = ULN_MTYPE_NUMERIC, .mValue = Sz("-123.456"), .mPrecision = 10, .mScale = 2,
         .mHex = "04 3E 62 4C 35", .mState = "01S07"},
        {.mName = "numeric fraction rounded away", .mBuilder = ULN_PARAM_BUILD_CHAR_NUMERIC, .mCType = ULN_CTYPE_CHAR,
         .mMType = ULN_MTYPE_NUMERIC, .mValue = Sz("0.75"), .mPrecision = 10, .mScale = 0, .mHex = "02 C1 01",
         .mState = "01S07"},
        {.mName = "numeric zeros below the scale", .mBuilder = ULN_PARAM_BUILD_CHAR_NUMERIC, .mCType = ULN_CTYPE_CHAR,
         .mMType = ULN_MTYPE_NUMERIC, .mValue = Sz("123.4500"), .mPrecision = 10, .mScale = 2,
         .mHex = "04 C2 01 17 2D"},
        {.mName = "numeric too large", .mBuilder = ULN_PARAM_BUILD_CHAR_NUMERIC, .mCType = ULN_CTYPE_CHAR,
         .mMType = ULN_MTYPE_NUMERIC, .mValue = Sz("12345"), .mPrecision = 4, .mScale = 0, .mState = "22003",
         .mMessage = "Numeric value out of range."},
        {.mName = "numeric garbage", .mBuilder = ULN_PARAM_BUILD_CHAR_NUMERIC, .mCType = ULN_CTYPE_CHAR,
         .mMType = ULN_MTYPE_NUMERIC, .mValue = Sz("1.2.3"), .mPrecision = 38, .mState = "22018"},
        {.mName = "float", .mBuilder = ULN_PARAM_BUILD_CHAR_FLOAT, .mCType = ULN_CTYPE_CHAR,
         .mMType = ULN_MTYPE_FLOAT, .mValue = Sz("0.5"), .mPrecision = 38, .mHex = "02 C0 32"},
        {.mName = "real", .mBuilder = ULN_PARAM_BUILD_CHAR_REAL, .mCType = ULN_CTYPE_CHAR,
         .mMType = ULN_MTYPE_REAL, .mValue = Sz("1.5"), .mHex = "3F C0 00 00"},
        {.mName = "real overflow", .mBuilder = ULN_PARAM_BUILD_CHAR_REAL, .mCType = ULN_CTYPE_CHAR,
         .mMType = ULN_MTYPE_REAL, .mValue = Sz("1e100"), .mState = "22003", .mMessage = "Real value out of range."},
        {.mName = "double", .mBuilder = ULN_PARAM_BUILD_CHAR_DOUBLE, .mCType = ULN_CTYPE_CHAR,
         .mMType = ULN_MTYPE_DOUBLE, .mValue = Sz("-2"), .mHex = "C0 00 00 00 00 00 00 00"},
        {.mName = "double garbage", .mBuilder = ULN_PARAM_BUILD_CHAR_DOUBLE, .mCType = ULN_CTYPE_CHAR,
         .mMType = ULN_MTYPE_DOUBLE, .mValue = Sz("two"), .mState = "22018"},
    };
    // NUMERIC is a length byte, an exponent byte and base-100 digits: 123.45 is 04 C2 01 17 2D,
    // with the digits 1, 23 and 45, two of them before the point, so C0 + 2. A negative value has
    // the exponent byte negated and each digit taken from 99: -123.456 rounds to -123.46, so 3E
    // and then 98, 76, 53, which are 62 4C 35. FLOAT uses the same form, while REAL and DOUBLE go
    // as IEEE bytes, highest first.
    for (const BuildCase &sCase : sCases) {
        check(sCase);
    }
}

// Bit text has a four-byte count of bits and then the bits from the left: "1011000011" is ten
// bits, 1011 0000 and 11 filled up with zeros, so B0 C0. Nibble text has a one-byte count, so
// "abc" is 03 AB C0, and 255 digits are refused because the count FF already means NULL. BYTE
// needs two hex digits for a byte and has a two-byte length; BINARY has a four-byte length
// followed by four more bytes before the data.
TEST_F(ParamDataInTest, BitNibbleByteBinaryIntervalAndDateFromText)
{
    // An interval given as "1" is one day: the first eight bytes hold 0x15180, which is 86400
    // seconds. The message for text that does not match the date format quotes just the first 31
    // bytes of the text, so the expected string ends in the middle of "thirty-one".
    const BuildCase sCases[] = {
        {.mName = "bit text", .mBuilder = ULN_PARAM_BUILD_CHAR_BIT, .mCType = ULN_CTYPE_CHAR,
         .mMType = ULN_MTYPE_VARBIT, .mValue = Sz("1011000011"), .mPrecision = 64,
         .mHex = "00 00 00 0A B0 C0"},
        {.mName = "bit text above precision", .mBuilder = ULN_PARAM_BUILD_CHAR_BIT, .mCType = ULN_CTYPE_CHAR,
         .mMType = ULN_MTYPE_BIT, .mValue = Sz("101"), .mPrecision = 2, .mState = "22003",
         .mMessage = "Bit value out of range."},
        {.mName = "bit garbage", .mBuilder = ULN_PARAM_BUILD_CHAR_BIT, .mCType = ULN_CTYPE_CHAR,
         .mMType = ULN_MTYPE_BIT, .mValue = Sz("12"), .mPrecision = 8, .mState = "22018"},
        {.mName = "nibble", .mBuilder = ULN_PARAM_BUILD_CHAR_NIBBLE, .mCType = ULN_CTYPE_CHAR,
         .mMType = ULN_MTYPE_NIBBLE, .mValue = Sz("abc"), .mHex = "03 AB C0"},
        {.mName = "nibble too long", .mBuilder = ULN_PARAM_BUILD_CHAR_NIBBLE, .mCType = ULN_CTYPE_CHAR,
         .mMType = ULN_MTYPE_NIBBLE, .mValue = Sz(std::string(255, 'a')), .mState = "HY090",
         .mMessage = "Invalid string or buffer length : 255."},
        {.mName = "byte", .mBuilder = ULN_PARAM_BUILD_CHAR_BYTE, .mCType = ULN_CTYPE_CHAR,
         .mMType = ULN_MTYPE_BYTE, .mValue = Sz("0aFF"), .mHex = "00 02 0A FF"},
        {.mName = "byte garbage", .mBuilder = ULN_PARAM_BUILD_CHAR_BYTE, .mCType = ULN_CTYPE_CHAR,
         .mMType = ULN_MTYPE_BYTE, .mValue = Sz("zz"), .mState = "22018"},
        {.mName = "binary", .mBuilder = ULN_PARAM_BUILD_CHAR_BINARY, .mCType = ULN_CTYPE_CHAR,
         .mMType = ULN_MTYPE_BINARY, .mValue = Sz("0102ab"), .mHex = "00 00 00 03 00 00 00 00 01 02 AB"},
        {.mName = "interval", .mBuilder = ULN_PARAM_BUILD_CHAR_INTERVAL, .mCType = ULN_CTYPE_CHAR,
         .mMType = ULN_MTYPE_INTERVAL, .mValue = Sz("1"),
         .mHex = "00 00 00 00 00 01 51 80 00 00 00 00 00 00 00 00"},
        {.mName = "timestamp text", .mBuilder = ULN_PARAM_BUILD_CHAR_TIMESTAMP, .mCType = ULN_CTYPE_CHAR,
         .mMType = ULN_MTYPE_TIMESTAMP, .mValue = Sz("2024-02-29 13:45:10"),
         .mHex = "07 E8 0B AD B4 A0 00 00"},
        {.mName = "timestamp text against the format", .mBuilder = ULN_PARAM_BUILD_CHAR_TIMESTAMP,
         .mCType = ULN_CTYPE_CHAR, .mMType = ULN_MTYPE_DATE,
         .mValue = Sz("not a date, and longer than thirty-one bytes"), .mState = "22007",
         .mMessage = "Invalid string: [not a date, and longer than thi] for date format: [YYYY-MM-DD HH24:MI:SS]"},
        {.mName = "binary bound to DATE reads text", .mBuilder = ULN_PARAM_BUILD_BINARY_DATE,
         .mCType = ULN_CTYPE_BINARY, .mMType = ULN_MTYPE_DATE, .mValue = Raw("2024-02-29 13:45:10"),
         .mBufferLength = 19, .mHex = "07 E8 0B AD B4 A0 00 00"},
    };
    // The date bytes can be followed by hand. 07 E8 is the year 2024. 0B AD is 00 0010 11101 01101
    // in binary: two unused bits, month 2, day 29 and hour 13. B4 A0 00 00 is 101101 001010 and
    // twenty zero bits: minute 45, second 10 and no microseconds.
    for (const BuildCase &sCase : sCases) {
        check(sCase);
    }
}

TEST_F(ParamDataInTest, NumericStructure)
{
    // 2^128 - 1 and 10^38 are both written with 39 decimal digits, but they end differently. 10^38
    // is 100^19, a single base-100 digit 1 once the zeros at its end are dropped, and goes as 02
    // D4 01. 2^128 - 1 needs its 39 digits and is refused.
    const unsigned __int128 sAllOnes = ~static_cast<unsigned __int128>(0);
    unsigned __int128       sTenTo38 = 1;
    // C++ has no 128-bit literals, so the power is multiplied up. It stays below 2^128, about 3.4
    // * 10^38, so nothing overflows.
    for (int i = 0; i < 38; i++) {
        sTenTo38 *= 10;
    }
    // Builds a row from the parts that vary. A null aHex makes it a refusal, and aState must then
    // be given. The indicator stays at SQL_NTS unless a row is about the length.
    auto sRow = [](const char *aName, Bytes aValue, int16_t aApdScale, int16_t aIpdScale, const char *aHex,
                   const char *aState = nullptr, uint32_t aCType = ULN_CTYPE_NUMERIC,
                   uint32_t aMType = ULN_MTYPE_NUMERIC, int32_t aIndicator = SQL_NTS) {
        // The C type alone picks the builder, and the buffer length of 19 is the size of
        // SQL_NUMERIC_STRUCT: three single bytes and sixteen val bytes.
        return BuildCase{.mName = aName, .mBuilder = aCType == ULN_CTYPE_BINARY ? ULN_PARAM_BUILD_BINARY_NUMERIC
                                                                               : ULN_PARAM_BUILD_NUMERIC_NUMERIC,
                         .mCType = aCType, .mMType = aMType, .mValue = aValue, .mIndicator = aIndicator,
                         .mBufferLength = 19, .mApdScale = aApdScale, .mIpdScale = aIpdScale, .mHex = aHex,
                         .mState = aState};
    };
    // For SQL_C_NUMERIC the point is placed by the application descriptor's scale and not by the
    // structure's: 12345 with a structure scale of 0 and a descriptor scale of 2 is 123.45. A
    // negative scale multiplies, so 5 with scale -1 is 50. SQL_C_BINARY does it the other way
    // round: the structure's 2 counts and the descriptor's 7 is ignored.
    const BuildCase sCases[] = {
        sRow("123.45", Num(12345, 0, 1), 2, 10, "04 C2 01 17 2D"),
        sRow("-123.45", Num(12345, 0, 0), 2, 10, "04 3E 62 4C 36"),
        sRow("zero whatever the sign", Num(0, 5, 0), 3, 10, "01 80"),
        sRow("12.00", Num(1200, 0, 1), 2, 10, "02 C1 0C"),
        sRow("0.005", Num(5, 0, 1), 3, 10, "02 BF 32"),
        sRow("50", Num(5, 0, 1), -1, 0, "02 C1 32"),
        sRow("10^38", Num(sTenTo38, 0, 1), 0, 0, "02 D4 01"),
        sRow("scale -85", Num(5, 0, 1), -85, 0, nullptr, "22018"),
        sRow("39 digits", Num(sAllOnes, 0, 1), 0, 0, nullptr, "22018"),
        sRow("1.5 fits scale 1", Num(15, 0, 1), 1, 1, "03 C1 01 32"),
        sRow("1.50 fits scale 1", Num(150, 0, 1), 2, 1, "03 C1 01 32"),
        sRow("1.25 does not fit scale 1", Num(125, 0, 1), 2, 1, nullptr, "22003"),
        sRow("float ignores the scale", Num(125, 0, 1), 2, 0, "03 C1 01 19", nullptr, ULN_CTYPE_NUMERIC,
             ULN_MTYPE_FLOAT),
        sRow("binary takes the structure's scale", Num(12345, 2, 1), 7, 10, "04 C2 01 17 2D", nullptr,
             ULN_CTYPE_BINARY),
        // SQL_C_NUMERIC has one size: any other length reads as the structure's.
        sRow("length 18 reads as 19", Num(1, 0, 1), 0, 0, "02 C1 01", nullptr, ULN_CTYPE_NUMERIC, ULN_MTYPE_NUMERIC,
             18),
        sRow("length 0 reads as 19", Num(1, 0, 1), 0, 0, "02 C1 01", nullptr, ULN_CTYPE_NUMERIC, ULN_MTYPE_NUMERIC,
             0),
        sRow("binary length 17", Num(1, 0, 1), 0, 0, nullptr, "22003", ULN_CTYPE_BINARY, ULN_MTYPE_NUMERIC, 17),
    };
    // The parameter's scale is a limit here, not a rounding rule as it is for text. 1.50 fits a
    // scale of 1 because the digit that goes is zero, 1.25 is refused with 22003, and FLOAT has no
    // such limit. A binary buffer must be as long as the structure, so 17 bytes are refused.
    for (const BuildCase &sCase : sCases) {
        check(sCase);
    }
}

// The integer builders are named after the type they send. They read the variable by its C type,
// at its own width and sign, and then check the range of the target. Even with ULN_MTYPE_NUMERIC
// bound, the SMALLINT builder sends two bytes, 00 C8 for 200.
TEST_F(ParamDataInTest, BitIntegerFloatingAndDateStructures)
{
    // The refused integers are ones that a plain cast would turn into another valid number or into
    // NULL. -40000 cut to 16 bits is 25536, an unsigned 40000 is -25536, the largest ULONG is -1
    // as an INTEGER, and 2^63 as a signed BIGINT is the NULL form. The bit rows accept 0 and 1 and
    // nothing else, and write them in the form of the target, so 1 is the character 31 in text and
    // 80 as the leftmost bit in BIT.
    const BuildCase sCases[] = {
        {.mName = "bit 0 numeric", .mBuilder = ULN_PARAM_BUILD_BIT_NUMERIC, .mCType = ULN_CTYPE_BIT,
         .mMType = ULN_MTYPE_NUMERIC, .mValue = Of<uint8_t>(0), .mHex = "02 C1 00"},
        {.mName = "bit 1 bit", .mBuilder = ULN_PARAM_BUILD_BIT_BIT, .mCType = ULN_CTYPE_BIT,
         .mMType = ULN_MTYPE_BIT, .mValue = Of<uint8_t>(1), .mHex = "00 00 00 01 80"},
        {.mName = "bit 1 nchar", .mBuilder = ULN_PARAM_BUILD_BIT_NCHAR, .mCType = ULN_CTYPE_BIT,
         .mMType = ULN_MTYPE_NCHAR, .mValue = Of<uint8_t>(1), .mHex = "00 02 00 31"},
        {.mName = "bit 0 char", .mBuilder = ULN_PARAM_BUILD_BIT_CHAR, .mCType = ULN_CTYPE_BIT,
         .mMType = ULN_MTYPE_CHAR, .mValue = Of<uint8_t>(0), .mHex = "00 01 30"},
        {.mName = "bit 1 smallint", .mBuilder = ULN_PARAM_BUILD_BIT_SMALLINT, .mCType = ULN_CTYPE_BIT,
         .mMType = ULN_MTYPE_SMALLINT, .mValue = Of<uint8_t>(1), .mHex = "00 01"},
        {.mName = "bit 1 integer", .mBuilder = ULN_PARAM_BUILD_BIT_INTEGER, .mCType = ULN_CTYPE_BIT,
         .mMType = ULN_MTYPE_INTEGER, .mValue = Of<uint8_t>(1), .mHex = "00 00 00 01"},
        {.mName = "bit 1 bigint", .mBuilder = ULN_PARAM_BUILD_BIT_BIGINT, .mCType = ULN_CTYPE_BIT,
         .mMType = ULN_MTYPE_BIGINT, .mValue = Of<uint8_t>(1), .mHex = "00 00 00 00 00 00 00 01"},
        {.mName = "bit 1 real", .mBuilder = ULN_PARAM_BUILD_BIT_REAL, .mCType = ULN_CTYPE_BIT,
         .mMType = ULN_MTYPE_REAL, .mValue = Of<uint8_t>(1), .mHex = "3F 80 00 00"},
        {.mName = "bit 1 double", .mBuilder = ULN_PARAM_BUILD_BIT_DOUBLE, .mCType = ULN_CTYPE_BIT,
         .mMType = ULN_MTYPE_DOUBLE, .mValue = Of<uint8_t>(1), .mHex = "3F F0 00 00 00 00 00 00"},
        {.mName = "bit 2", .mBuilder = ULN_PARAM_BUILD_BIT_BIT, .mCType = ULN_CTYPE_BIT, .mMType = ULN_MTYPE_BIT,
         .mValue = Of<uint8_t>(2), .mState = "22003", .mMessage = "SQL_C_BIT can only have the value 0 or 1."},
        {.mName = "slong -5 smallint", .mBuilder = ULN_PARAM_BUILD_TO_SMALLINT, .mCType = ULN_CTYPE_SLONG,
         .mMType = ULN_MTYPE_SMALLINT, .mValue = Of<int32_t>(-5), .mHex = "FF FB"},
        {.mName = "slong -40000 smallint", .mBuilder = ULN_PARAM_BUILD_TO_SMALLINT, .mCType = ULN_CTYPE_SLONG,
         .mMType = ULN_MTYPE_SMALLINT, .mValue = Of<int32_t>(-40000), .mState = "22003",
         .mMessage = "Smallint value out of range."},
        {.mName = "slong 32768 smallint", .mBuilder = ULN_PARAM_BUILD_TO_SMALLINT, .mCType = ULN_CTYPE_SLONG,
         .mMType = ULN_MTYPE_SMALLINT, .mValue = Of<int32_t>(32768), .mState = "22003"},
        {.mName = "sshort -32768 is not NULL", .mBuilder = ULN_PARAM_BUILD_TO_SMALLINT,
         .mCType = ULN_CTYPE_SSHORT, .mMType = ULN_MTYPE_SMALLINT, .mValue = Of<int16_t>(-32768),
         .mState = "22003", .mMessage = "Smallint value out of range."},
        {.mName = "sshort -32767", .mBuilder = ULN_PARAM_BUILD_TO_SMALLINT, .mCType = ULN_CTYPE_SSHORT,
         .mMType = ULN_MTYPE_SMALLINT, .mValue = Of<int16_t>(-32767), .mHex = "80 01"},
        {.mName = "utinyint", .mBuilder = ULN_PARAM_BUILD_TO_SMALLINT, .mCType = ULN_CTYPE_UTINYINT,
         .mMType = ULN_MTYPE_NUMERIC, .mValue = Of<uint8_t>(200), .mHex = "00 C8"},
        {.mName = "ushort 40000 smallint", .mBuilder = ULN_PARAM_BUILD_TO_SMALLINT, .mCType = ULN_CTYPE_USHORT,
         .mMType = ULN_MTYPE_SMALLINT, .mValue = Of<uint16_t>(40000), .mState = "22003"},
        {.mName = "default smallint", .mBuilder = ULN_PARAM_BUILD_TO_SMALLINT, .mCType = ULN_CTYPE_DEFAULT,
         .mMType = ULN_MTYPE_SMALLINT, .mValue = Of<int16_t>(7), .mHex = "00 07"},
        {.mName = "sbigint -3e9 integer", .mBuilder = ULN_PARAM_BUILD_TO_INTEGER, .mCType = ULN_CTYPE_SBIGINT,
         .mMType = ULN_MTYPE_INTEGER, .mValue = Of<int64_t>(-3000000000LL), .mState = "22003",
         .mMessage = "Integer value out of range."},
        {.mName = "slong min is not NULL", .mBuilder = ULN_PARAM_BUILD_TO_INTEGER, .mCType = ULN_CTYPE_SLONG,
         .mMType = ULN_MTYPE_INTEGER, .mValue = Of<int32_t>(INT32_MIN), .mState = "22003"},
        {.mName = "ulong max integer", .mBuilder = ULN_PARAM_BUILD_TO_INTEGER, .mCType = ULN_CTYPE_ULONG,
         .mMType = ULN_MTYPE_INTEGER, .mValue = Of<uint32_t>(UINT32_MAX), .mState = "22003"},
        {.mName = "slong max integer", .mBuilder = ULN_PARAM_BUILD_TO_INTEGER, .mCType = ULN_CTYPE_SLONG,
         .mMType = ULN_MTYPE_INTEGER, .mValue = Of<int32_t>(INT32_MAX), .mHex = "7F FF FF FF"},
        {.mName = "ubigint 2^63 bigint", .mBuilder = ULN_PARAM_BUILD_TO_BIGINT, .mCType = ULN_CTYPE_UBIGINT,
         .mMType = ULN_MTYPE_BIGINT, .mValue = Of<uint64_t>(1ULL << 63), .mState = "22003",
         .mMessage = "Bigint value out of range."},
        {.mName = "sbigint min is not NULL", .mBuilder = ULN_PARAM_BUILD_TO_BIGINT, .mCType = ULN_CTYPE_SBIGINT,
         .mMType = ULN_MTYPE_BIGINT, .mValue = Of<int64_t>(INT64_MIN), .mState = "22003"},
        {.mName = "sbigint min + 1", .mBuilder = ULN_PARAM_BUILD_TO_BIGINT, .mCType = ULN_CTYPE_SBIGINT,
         .mMType = ULN_MTYPE_BIGINT, .mValue = Of<int64_t>(INT64_MIN + 1), .mHex = "80 00 00 00 00 00 00 01"},
        {.mName = "ulong bigint", .mBuilder = ULN_PARAM_BUILD_TO_BIGINT, .mCType = ULN_CTYPE_ULONG,
         .mMType = ULN_MTYPE_BIGINT, .mValue = Of<uint32_t>(UINT32_MAX), .mHex = "00 00 00 00 FF FF FF FF"},
        {.mName = "locator", .mBuilder = ULN_PARAM_BUILD_TO_BIGINT, .mCType = ULN_CTYPE_CLOB_LOCATOR,
         .mMType = ULN_MTYPE_CLOB_LOCATOR, .mValue = Of<uint64_t>(0x0102030405060708ULL),
         .mHex = "01 02 03 04 05 06 07 08"},
        {.mName = "float", .mBuilder = ULN_PARAM_BUILD_FLOAT_REAL, .mCType = ULN_CTYPE_FLOAT,
         .mMType = ULN_MTYPE_REAL, .mValue = Of<float>(-0.5f), .mHex = "BF 00 00 00"},
        {.mName = "double", .mBuilder = ULN_PARAM_BUILD_DOUBLE_DOUBLE, .mCType = ULN_CTYPE_DOUBLE,
         .mMType = ULN_MTYPE_DOUBLE, .mValue = Of<double>(1.0), .mHex = "3F F0 00 00 00 00 00 00"},
        {.mName = "date", .mBuilder = ULN_PARAM_BUILD_DATE_DATE, .mCType = ULN_CTYPE_DATE,
         .mMType = ULN_MTYPE_DATE, .mValue = Of(SQL_DATE_STRUCT{2024, 2, 29}), .mHex = "07 E8 0B A0 00 00 00 00"},
        {.mName = "date month 257 is not January", .mBuilder = ULN_PARAM_BUILD_DATE_DATE,
         .mCType = ULN_CTYPE_DATE, .mMType = ULN_MTYPE_DATE, .mValue = Of(SQL_DATE_STRUCT{2024, 257, 1}),
         .mState = "22008", .mMessage = "Datetime field overflow. Parameter."},
        {.mName = "date 02-30", .mBuilder = ULN_PARAM_BUILD_DATE_DATE, .mCType = ULN_CTYPE_DATE,
         .mMType = ULN_MTYPE_DATE, .mValue = Of(SQL_DATE_STRUCT{2023, 2, 29}), .mState = "22008"},
        {.mName = "time on 1111-11-11", .mBuilder = ULN_PARAM_BUILD_TIME_TIME, .mCType = ULN_CTYPE_TIME,
         .mMType = ULN_MTYPE_TIME, .mValue = Of(SQL_TIME_STRUCT{13, 45, 10}), .mHex = "04 57 2D 6D B4 A0 00 00"},
        {.mName = "time hour 280", .mBuilder = ULN_PARAM_BUILD_TIME_TIME, .mCType = ULN_CTYPE_TIME,
         .mMType = ULN_MTYPE_TIME, .mValue = Of(SQL_TIME_STRUCT{280, 0, 0}), .mState = "22008"},
        {.mName = "timestamp fraction", .mBuilder = ULN_PARAM_BUILD_TIMESTAMP_TIMESTAMP,
         .mCType = ULN_CTYPE_TIMESTAMP, .mMType = ULN_MTYPE_TIMESTAMP,
         .mValue = Ts(2024, 2, 29, 13, 45, 10, 999999999), .mHex = "07 E8 0B AD B4 AF 42 3F"},
        {.mName = "timestamp to date", .mBuilder = ULN_PARAM_BUILD_TIMESTAMP_DATE, .mCType = ULN_CTYPE_TIMESTAMP,
         .mMType = ULN_MTYPE_DATE, .mValue = Ts(2024, 2, 29, 13, 45, 10, 5000), .mHex = "07 E8 0B A0 00 00 00 00"},
        {.mName = "timestamp to time", .mBuilder = ULN_PARAM_BUILD_TIMESTAMP_TIME, .mCType = ULN_CTYPE_TIMESTAMP,
         .mMType = ULN_MTYPE_TIME, .mValue = Ts(2024, 2, 29, 13, 45, 10, 5000), .mHex = "04 57 2D 6D B4 A0 00 00"},
    };
    // Date fields are checked at their full width before they are packed: month 257 would be
    // January if cut to a byte. 2023-02-29 is refused as well, since 2023 is not a leap year. A
    // fraction of 999999999 ns is cut to 999999 microseconds, 0xF423F, and does not round up into
    // the next second. Going to DATE clears the time, and going to TIME replaces the date by
    // 1111-11-11, where 04 57 is the year 1111.
    for (const BuildCase &sCase : sCases) {
        check(sCase);
    }
}

TEST_F(ParamDataInTest, BinaryBuffers)
{
    const Bytes sBits = [] {
        // The binary form of a bit string is a count in host order and then the bits. Ten bits
        // take two bytes, so the whole value has 4 + 2 = 6 bytes, and the rows below pass lengths
        // of 6, 5 and 2 to hit the full value, missing bits and a missing count.
        Bytes sBytes = Of<uint32_t>(10);
        sBytes.push_back(0xFF);
        sBytes.push_back(0xC0);
        return sBytes;
    }();
    // Past the column size binary data may lose zero bytes, as text may lose blanks: {1, 2, 3, 0,
    // 0} with size 3 goes as three bytes, while {1, 2, 3, 4, 5} is refused. For CHAR, SQL_NTS
    // takes the whole buffer, because a zero byte is data there: 41 00 42 43 stays four bytes
    // long. The national text row does stop at the zero, so "ok" in a buffer of 10 gives two
    // units.
    const BuildCase sCases[] = {
        {.mName = "binary longer than the column size", .mBuilder = ULN_PARAM_BUILD_BINARY_BINARY,
         .mCType = ULN_CTYPE_BINARY, .mMType = ULN_MTYPE_BINARY, .mValue = Bytes{1, 2, 3, 4, 5}, .mIndicator = 5,
         .mPrecision = 3, .mState = "22001"},
        {.mName = "only zero bytes past the column size are left off", .mBuilder = ULN_PARAM_BUILD_BINARY_BINARY,
         .mCType = ULN_CTYPE_BINARY, .mMType = ULN_MTYPE_BINARY, .mValue = Bytes{1, 2, 3, 0, 0}, .mIndicator = 5,
         .mPrecision = 3, .mHex = "00 00 00 03 00 00 00 00 01 02 03"},
        {.mName = "bytes into CHAR longer than the column size", .mBuilder = ULN_PARAM_BUILD_BINARY_CHAR,
         .mCType = ULN_CTYPE_BINARY, .mMType = ULN_MTYPE_CHAR, .mValue = Bytes{0x41, 0x42, 0x43}, .mIndicator = 3,
         .mPrecision = 2, .mState = "22001"},
        {.mName = "nts is the buffer length", .mBuilder = ULN_PARAM_BUILD_BINARY_CHAR, .mCType = ULN_CTYPE_BINARY,
         .mMType = ULN_MTYPE_CHAR, .mValue = Bytes{0x41, 0, 0x42, 0x43}, .mBufferLength = 4, .mPrecision = 10,
         .mHex = "00 04 41 00 42 43"},
        {.mName = "binary to byte", .mBuilder = ULN_PARAM_BUILD_BINARY_BYTE, .mCType = ULN_CTYPE_BINARY,
         .mMType = ULN_MTYPE_VARBYTE, .mValue = Bytes{9, 8, 7}, .mIndicator = 3, .mPrecision = 3,
         .mHex = "00 03 09 08 07"},
        {.mName = "binary to byte longer than the column size", .mBuilder = ULN_PARAM_BUILD_BINARY_BYTE,
         .mCType = ULN_CTYPE_BINARY, .mMType = ULN_MTYPE_VARBYTE, .mValue = Bytes{9, 8, 7}, .mIndicator = 3,
         .mPrecision = 2, .mState = "22001"},
        {.mName = "binary to nchar", .mBuilder = ULN_PARAM_BUILD_BINARY_NCHAR, .mCType = ULN_CTYPE_BINARY,
         .mMType = ULN_MTYPE_NCHAR, .mValue = Sz("ok"), .mBufferLength = 10, .mHex = "00 04 00 6F 00 6B"},
        {.mName = "bits", .mBuilder = ULN_PARAM_BUILD_BINARY_BIT, .mCType = ULN_CTYPE_BINARY,
         .mMType = ULN_MTYPE_VARBIT, .mValue = sBits, .mIndicator = 6, .mHex = "00 00 00 0A FF C0"},
        {.mName = "bits short", .mBuilder = ULN_PARAM_BUILD_BINARY_BIT, .mCType = ULN_CTYPE_BINARY,
         .mMType = ULN_MTYPE_VARBIT, .mValue = sBits, .mIndicator = 5, .mState = "22023",
         .mMessage = "SQL_BIT data structure"},
        {.mName = "bits without a count", .mBuilder = ULN_PARAM_BUILD_BINARY_BIT, .mCType = ULN_CTYPE_BINARY,
         .mMType = ULN_MTYPE_VARBIT, .mValue = sBits, .mIndicator = 2, .mState = "22023"},
        {.mName = "nibbles", .mBuilder = ULN_PARAM_BUILD_BINARY_NIBBLE, .mCType = ULN_CTYPE_BINARY,
         .mMType = ULN_MTYPE_NIBBLE, .mValue = Bytes{3, 0xAB, 0xC0}, .mIndicator = 3, .mHex = "03 AB C0"},
        {.mName = "nibble count 255", .mBuilder = ULN_PARAM_BUILD_BINARY_NIBBLE, .mCType = ULN_CTYPE_BINARY,
         .mMType = ULN_MTYPE_NIBBLE, .mValue = Bytes{255, 0xAB, 0xC0}, .mIndicator = 3, .mState = "22023",
         .mMessage = "SQL_NIBBLE data structure"},
        {.mName = "nibbles short", .mBuilder = ULN_PARAM_BUILD_BINARY_NIBBLE, .mCType = ULN_CTYPE_BINARY,
         .mMType = ULN_MTYPE_NIBBLE, .mValue = Bytes{5, 0xAB, 0xC0}, .mIndicator = 3, .mState = "22023"},
        {.mName = "smallint", .mBuilder = ULN_PARAM_BUILD_BINARY_SMALLINT, .mCType = ULN_CTYPE_BINARY,
         .mMType = ULN_MTYPE_SMALLINT, .mValue = Of<int16_t>(-2), .mIndicator = 2, .mHex = "FF FE"},
        {.mName = "smallint length 3", .mBuilder = ULN_PARAM_BUILD_BINARY_SMALLINT, .mCType = ULN_CTYPE_BINARY,
         .mMType = ULN_MTYPE_SMALLINT, .mValue = Bytes{1, 2, 3}, .mIndicator = 3, .mState = "22003",
         .mMessage = "SQL_C_BINARY data length does not match"},
        {.mName = "integer", .mBuilder = ULN_PARAM_BUILD_BINARY_INTEGER, .mCType = ULN_CTYPE_BINARY,
         .mMType = ULN_MTYPE_INTEGER, .mValue = Of<int32_t>(258), .mBufferLength = 4, .mHex = "00 00 01 02"},
        {.mName = "bigint", .mBuilder = ULN_PARAM_BUILD_BINARY_BIGINT, .mCType = ULN_CTYPE_BINARY,
         .mMType = ULN_MTYPE_BIGINT, .mValue = Of<int64_t>(-1), .mIndicator = 8, .mHex = "FF FF FF FF FF FF FF FF"},
        {.mName = "real", .mBuilder = ULN_PARAM_BUILD_BINARY_REAL, .mCType = ULN_CTYPE_BINARY,
         .mMType = ULN_MTYPE_REAL, .mValue = Of<float>(1.5f), .mIndicator = 4, .mHex = "3F C0 00 00"},
        {.mName = "double", .mBuilder = ULN_PARAM_BUILD_BINARY_DOUBLE, .mCType = ULN_CTYPE_BINARY,
         .mMType = ULN_MTYPE_DOUBLE, .mValue = Of<double>(1.5), .mIndicator = 4, .mState = "22003"},
        {.mName = "interval refused", .mBuilder = ULN_PARAM_BUILD_BINARY_INTERVAL, .mCType = ULN_CTYPE_BINARY,
         .mMType = ULN_MTYPE_INTERVAL, .mValue = Bytes(16, 0), .mIndicator = 16, .mState = "07006"},
        {.mName = "timestamp", .mBuilder = ULN_PARAM_BUILD_BINARY_TIMESTAMP, .mCType = ULN_CTYPE_BINARY,
         .mMType = ULN_MTYPE_TIMESTAMP, .mValue = Ts(2024, 2, 29, 13, 45, 10, 0), .mIndicator = 16,
         .mHex = "07 E8 0B AD B4 A0 00 00"},
        {.mName = "timestamp length 12", .mBuilder = ULN_PARAM_BUILD_BINARY_TIMESTAMP, .mCType = ULN_CTYPE_BINARY,
         .mMType = ULN_MTYPE_TIMESTAMP, .mValue = Ts(2024, 2, 29, 13, 45, 10, 0), .mIndicator = 12,
         .mState = "22003"},
        {.mName = "timestamp month 13", .mBuilder = ULN_PARAM_BUILD_BINARY_TIMESTAMP, .mCType = ULN_CTYPE_BINARY,
         .mMType = ULN_MTYPE_TIMESTAMP, .mValue = Ts(2024, 13, 1, 0, 0, 0, 0), .mIndicator = 16,
         .mState = "22008", .mMessage = "Datetime field overflow. ulnParamDataInBuildAny_BINARY_TIMESTAMP."},
        {.mName = "no builder for the pair", .mBuilder = ULN_PARAM_BUILD_OLD, .mCType = ULN_CTYPE_CHAR,
         .mMType = ULN_MTYPE_BLOB, .mValue = Sz("x"), .mState = "HY000",
         .mMessage = "There is missing case in Bindinfo build table, where CTYPE = 2, MTYPE = 21."},
    };
    // A nibble buffer is checked against its own count: 5 nibbles need three bytes and just two
    // follow. For fixed-size targets the length must match exactly, so three bytes for a SMALLINT
    // and four for a DOUBLE give 22003. The last row's message prints the numeric values of
    // ULN_CTYPE_CHAR and ULN_MTYPE_BLOB, so its text has to change if those constants are
    // renumbered.
    for (const BuildCase &sCase : sCases) {
        check(sCase);
    }
}

// There is no diagnostic to look at in this case; the outcome is the -1 and the return code left
// in the function context.
TEST_F(ParamDataInTest, NoConnectionBehindTheContextIsAnInvalidHandle)
{
    ulnDescRec sApd{};
    ulnDescRec sIpd{};
    ulnMetaInitialize(&sApd.mMeta);
    ulnMetaInitialize(&sIpd.mMeta);
    ulnFnContext sFnContext;
    ulnInitFnContext(&sFnContext, ULN_FID_EXECUTE, mHandles.mStmt, ULN_OBJ_TYPE_STMT);
    // The connection is taken away after ulnInitFnContext, so the context itself is set up
    // normally and the builder is the one that finds it missing.
    mHandles.mStmt->mParentDbc = nullptr;
    int16_t sValue = 1;
    // The value 1 fits a SMALLINT and is not NULL, so the missing connection is what makes the
    // call fail. The null character set must not matter either.
    EXPECT_EQ(gUlnParamDataInBuildAnyFuncArray[ULN_PARAM_BUILD_TO_SMALLINT](&sFnContext, &sApd, &sIpd, &sValue, 0,
                                                                            0, nullptr, nullptr),
              -1);
    EXPECT_EQ(sFnContext.mSqlReturn, SQL_INVALID_HANDLE);
    // Put back so that the statement is linked to its connection again when the fixture releases
    // the handles.
    mHandles.mStmt->mParentDbc = mHandles.mDbc;
}

TEST(ParamDataInTable, EveryBuilderIsSetAndTheMapPointsInside)
{
    // An array initializer that is too short leaves null entries at the end without a compile
    // error, so a builder number added without its function shows up here and not as a call
    // through a null pointer.
    for (uint32_t i = 0; i < ULN_BIND_PARAMDATA_IN_FUNC_MAX; i++) {
        EXPECT_NE(gUlnParamDataInBuildAnyFuncArray[i], nullptr) << i;
    }
    // Builder numbers are subscripts into gUlnParamDataInBuildAnyFuncArray, so a map entry outside
    // its bound would read past the table. The loop covers the pairs of types that have no
    // conversion too, since they also need an entry inside the table.
    for (uint32_t c = 0; c < ULN_CTYPE_MAX; c++) {
        for (uint32_t m = 0; m < ULN_MTYPE_MAX; m++) {
            EXPECT_LT(ulnBindInfoMap[c][ULN_BIND_INFO_BLOCK_BUILDER][m], ULN_BIND_PARAMDATA_IN_FUNC_MAX);
        }
    }
}

// The loopback server decodes parameter values with its own code, written from the byte
// layouts: what a builder appends must read back as the value that went in.
TEST_F(ParamDataInTest, TheServersDecoderReadsTheBytesBack)
{
    using zeph::test::sql::SqlValue;
    // The rows have no mHex, because the decoder and not a list of bytes judges them. Numerics are
    // expected as text, which keeps their decimal digits exact, and the floating values 2.5 and
    // 0.25 are exact in binary, so no rounding gets into the comparison.
    static const struct {
        BuildCase   mCase;
        int         mKind;
        const char *mText;   // expected text, blob bytes or number printed
    } sRows[] = {
        {{.mName = "varchar", .mBuilder = ULN_PARAM_BUILD_CHAR_CHAR, .mCType = ULN_CTYPE_CHAR,
          .mMType = ULN_MTYPE_VARCHAR, .mValue = Sz("hello"), .mPrecision = 10}, SQLITE_TEXT, "hello"},
        {{.mName = "nvarchar", .mBuilder = ULN_PARAM_BUILD_CHAR_NCHAR, .mCType = ULN_CTYPE_WCHAR,
          .mMType = ULN_MTYPE_NVARCHAR, .mValue = Wide("wide")}, SQLITE_TEXT, "wide"},
        {{.mName = "numeric text", .mBuilder = ULN_PARAM_BUILD_CHAR_NUMERIC, .mCType = ULN_CTYPE_CHAR,
          .mMType = ULN_MTYPE_NUMERIC, .mValue = Sz("-123.45"), .mPrecision = 38, .mScale = 2},
         SQLITE_TEXT, "-123.45"},
        {{.mName = "numeric structure", .mBuilder = ULN_PARAM_BUILD_NUMERIC_NUMERIC, .mCType = ULN_CTYPE_NUMERIC,
          .mMType = ULN_MTYPE_NUMERIC, .mValue = Num(5, 0, 1), .mBufferLength = 19, .mApdScale = 3,
          .mIpdScale = 5}, SQLITE_TEXT, "0.005"},
        {{.mName = "smallint", .mBuilder = ULN_PARAM_BUILD_TO_SMALLINT, .mCType = ULN_CTYPE_SSHORT,
          .mMType = ULN_MTYPE_SMALLINT, .mValue = Of<int16_t>(-32767)}, SQLITE_INTEGER, "-32767"},
        {{.mName = "integer", .mBuilder = ULN_PARAM_BUILD_CHAR_INTEGER, .mCType = ULN_CTYPE_CHAR,
          .mMType = ULN_MTYPE_INTEGER, .mValue = Sz("2147483647")}, SQLITE_INTEGER, "2147483647"},
        {{.mName = "bigint", .mBuilder = ULN_PARAM_BUILD_CHAR_BIGINT, .mCType = ULN_CTYPE_CHAR,
          .mMType = ULN_MTYPE_BIGINT, .mValue = Sz("-9223372036854775807")}, SQLITE_INTEGER,
         "-9223372036854775807"},
        {{.mName = "double", .mBuilder = ULN_PARAM_BUILD_DOUBLE_DOUBLE, .mCType = ULN_CTYPE_DOUBLE,
          .mMType = ULN_MTYPE_DOUBLE, .mValue = Of<double>(2.5)}, SQLITE_FLOAT, "2.5"},
        {{.mName = "real", .mBuilder = ULN_PARAM_BUILD_CHAR_REAL, .mCType = ULN_CTYPE_CHAR,
          .mMType = ULN_MTYPE_REAL, .mValue = Sz("0.25")}, SQLITE_FLOAT, "0.25"},
        {{.mName = "binary", .mBuilder = ULN_PARAM_BUILD_BINARY_BINARY, .mCType = ULN_CTYPE_BINARY,
          .mMType = ULN_MTYPE_BINARY, .mValue = Raw("xyz"), .mIndicator = 3, .mPrecision = 3}, SQLITE_BLOB, "xyz"},
        {{.mName = "byte", .mBuilder = ULN_PARAM_BUILD_CHAR_BYTE, .mCType = ULN_CTYPE_CHAR,
          .mMType = ULN_MTYPE_BYTE, .mValue = Sz("414243")}, SQLITE_BLOB, "ABC"},
        {{.mName = "timestamp", .mBuilder = ULN_PARAM_BUILD_TIMESTAMP_TIMESTAMP, .mCType = ULN_CTYPE_TIMESTAMP,
          .mMType = ULN_MTYPE_TIMESTAMP, .mValue = Ts(2024, 2, 29, 13, 45, 10, 0)}, SQLITE_TEXT, "2024-02-29"},
    };
    zeph::test::sql::SqlShared  sShared;
    zeph::test::sql::SqlSession sSession(sShared, [] { return false; });
    for (const auto &sRow : sRows) {
        SCOPED_TRACE(sRow.mCase.mName);
        // Run without a prefix, since the reader below starts at the first byte of the chunk and
        // would take marker bytes for the value.
        BuildResult sResult = run(sRow.mCase);
        ASSERT_EQ(sResult.mRc, 0) << sResult.mMessage;
        zeph::test::sql::SqlParamInfo sInfo;
        // The decoder knows the server's type numbers, so the driver's type has to be translated
        // first; it decides which layout is read.
        sInfo.mType = ulnTypeMap_MTYPE_MTD(sRow.mCase.mMType);
        const ulnStmtChunk       &sChunk = mHandles.mStmt->mChunk;
        zeph::test::sql::SqlReader sReader(sChunk.mData, sChunk.mUsed);
        SqlValue                   sValue;
        zeph::test::sql::SqlError  sError;
        ASSERT_TRUE(zeph::test::sql::sqlDecodeParamValue(sSession, sInfo, sReader, &sValue, &sError))
            << sError.mMessage;
        // Nothing may be left over. In a message with several parameters, a builder and a decoder
        // that disagree on the size would make the next value start at the wrong byte.
        EXPECT_EQ(sReader.left(), 0u);
        EXPECT_EQ(sValue.mKind, sRow.mKind);
        std::string sText = sValue.mKind == SQLITE_INTEGER ? std::to_string(sValue.mInt)
                            : sValue.mKind == SQLITE_FLOAT ? std::to_string(sValue.mReal)
                                                           : sValue.mBytes;
        // Compared as a prefix: std::to_string prints 2.5 as "2.500000", and the timestamp row
        // gives just the date part of its text.
        EXPECT_EQ(sText.rfind(sRow.mText, 0), 0u) << sText;
    }
}

namespace {

// SQL_C_NUMERIC end to end: a fixed-size type whose indicator of 0, or no indicator at
// all, means "not NULL", as applications pass it.
class NumericParameter : public zeph::test::SqlSessionTest {
protected:
    // The column c has room for the bound values below, so what the tests see comes from the
    // driver's handling of the value. The key column lets a test pick out a single execution.
    std::string initSql() const override { return "CREATE TABLE n (k INTEGER, c NUMERIC(10,2));"; }
};

TEST_F(NumericParameter, AnyIndicatorButTheSpecialOnesMeansTheStructure)
{
    // mHasIndicator tells a missing indicator pointer from an indicator variable that holds 0; the
    // two take different ways through the binding but must mean the same here.
    struct Case {
        const char *mName;
        bool        mHasIndicator;
        int32_t     mIndicator;
        int32_t     mBufferLength;
    };
    const Case kCases[] = {
        {"indicator 0", true, 0, 0},
        {"no indicator", false, 0, 0},
        {"no indicator, a buffer length", false, 0, (int32_t)sizeof(SQL_NUMERIC_STRUCT)},
        {"indicator 19", true, (int32_t)sizeof(SQL_NUMERIC_STRUCT), 0},
        {"indicator 4", true, 4, 0},
        {"SQL_NTS, a buffer length", true, SQL_NTS, (int32_t)sizeof(SQL_NUMERIC_STRUCT)},
        {"SQL_NTS, no buffer length", true, SQL_NTS, 0},
    };
    ASSERT_EQ(prepare(mStmt, "INSERT INTO n VALUES (?, ?)"), SQL_SUCCESS) << diag(mStmt);
    int32_t sKey = 0;
    // The key is bound once by address and read at each execution, so raising sKey before
    // ulnExecute is enough to give the next row a new key.
    ASSERT_EQ(ulnBindParameter(mStmt, 1, nullptr, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &sKey, 0, nullptr),
              SQL_SUCCESS);
    SQL_NUMERIC_STRUCT sValue{};
    sValue.precision = 10;
    sValue.sign = 1;
    uint32_t sUnscaled = 12345;
    // 12345 is copied into the low four bytes of val, which assumes a little-endian host, as val
    // starts with its least significant byte. The other twelve bytes are zero from the
    // initializer. With a scale of 0 the stored number is 12345 itself.
    std::memcpy(sValue.val, &sUnscaled, sizeof(sUnscaled));
    for (const Case &sCase : kCases) {
        // The driver keeps the address and reads the indicator when it executes, so the variable
        // has to live until then. The parameter is bound again for each case because this variable
        // and the buffer length change.
        int32_t sIndicator = sCase.mIndicator;
        ASSERT_EQ(ulnBindParameter(mStmt, 2, nullptr, SQL_PARAM_INPUT, SQL_C_NUMERIC, SQL_NUMERIC, 10, 0, &sValue,
                                   sCase.mBufferLength, sCase.mHasIndicator ? &sIndicator : nullptr),
                  SQL_SUCCESS);
        sKey++;
        EXPECT_EQ(ulnExecute(mStmt), SQL_SUCCESS) << sCase.mName << ": " << diag(mStmt);
    }
    // A NULL still reads as NULL.
    int32_t sNull = SQL_NULL_DATA;
    ASSERT_EQ(ulnBindParameter(mStmt, 2, nullptr, SQL_PARAM_INPUT, SQL_C_NUMERIC, SQL_NUMERIC, 10, 0, &sValue, 0,
                               &sNull),
              SQL_SUCCESS);
    sKey++;
    EXPECT_EQ(ulnExecute(mStmt), SQL_SUCCESS) << diag(mStmt);
    std::vector<std::string> sRows =
        zeph::test::sqliteRows(mServer->databasePath(), "SELECT count(*), count(c), min(c), max(c) FROM n");
    // One row for each of the seven cases and one for the NULL make 8, and count(c) leaves out the
    // NULL, so 7. Equal minimum and maximum show that the seven stored values are all 12345.
    EXPECT_EQ(sRows, std::vector<std::string>{"8|7|12345|12345"});
}

// A value longer than the column size its parameter is bound with, the one given or the
// default one a size of 0 stands for, is refused whole (22001) and nothing is stored; a
// value that fits is stored whole, never cut.
class ColumnSizeParameter : public zeph::test::SqlSessionTest {
protected:
    // The column is wider than any value tried below, so a refusal can come from the column size
    // given at binding and not from the table.
    std::string initSql() const override { return "CREATE TABLE s (k INTEGER, v VARCHAR(65535));"; }
};

TEST_F(ColumnSizeParameter, ALongerValueIsRefusedNotCut)
{
    struct Case {
        const char *mName;
        int16_t     mCType;
        int16_t     mSqlType;
        uint32_t    mColumnSize;
        uint32_t    mLength;
        const char *mState;  // "" when stored
    };
    // 32000 and 32001 bytes are the two sides of the default size that a column size of 0 stands
    // for. The rows with size 40000 send the same 32001 bytes with success, which shows that a
    // size given by the application replaces the default. The binary rows repeat this for bytes
    // that stay bytes and for bytes sent as text.
    const Case kCases[] = {
        {"text, size 0: the default size", SQL_C_CHAR, SQL_VARCHAR, 0, 32000, ""},
        {"text, size 0: a byte more", SQL_C_CHAR, SQL_VARCHAR, 0, 32001, "22001"},
        {"text, size 40000", SQL_C_CHAR, SQL_VARCHAR, 40000, 32001, ""},
        {"text, size 10", SQL_C_CHAR, SQL_VARCHAR, 10, 11, "22001"},
        {"bytes, size 0: a byte more", SQL_C_BINARY, SQL_BINARY, 0, 32001, "22001"},
        {"bytes, size 40000", SQL_C_BINARY, SQL_BINARY, 40000, 32001, ""},
        {"bytes as text, size 0: a byte more", SQL_C_BINARY, SQL_VARCHAR, 0, 32001, "22001"},
    };
    ASSERT_EQ(prepare(mStmt, "INSERT INTO s VALUES (?, ?)"), SQL_SUCCESS) << diag(mStmt);
    int32_t sKey = 0;
    ASSERT_EQ(ulnBindParameter(mStmt, 1, nullptr, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &sKey, 0, nullptr),
              SQL_SUCCESS);
    for (const Case &sCase : kCases) {
        SCOPED_TRACE(sCase.mName);
        // The value runs through the alphabet. Blanks or zero bytes at the end could be left off
        // without an error, and one repeated letter would hide a piece stored in the wrong place.
        std::string sValue(sCase.mLength, ' ');
        for (uint32_t i = 0; i < sCase.mLength; i++) {
            sValue[i] = static_cast<char>('a' + i % 26);
        }
        // The same variable is the buffer length now and the indicator at execution, so both
        // describe the whole value.
        int32_t sLength = static_cast<int32_t>(sCase.mLength);
        ASSERT_EQ(ulnBindParameter(mStmt, 2, nullptr, SQL_PARAM_INPUT, sCase.mCType, sCase.mSqlType, sCase.mColumnSize,
                                   0, sValue.data(), sLength, &sLength),
                  SQL_SUCCESS);
        sKey++;
        std::string sWhere = " FROM s WHERE k = " + std::to_string(sKey);
        if (sCase.mState[0] == '\0') {
            EXPECT_EQ(ulnExecute(mStmt), SQL_SUCCESS) << diag(mStmt);
            // The cast makes text and binary values come back in the same way, so one comparison
            // of the full content serves the stored cases.
            EXPECT_EQ(zeph::test::sqliteRows(mServer->databasePath(), "SELECT CAST(v AS TEXT)" + sWhere),
                      std::vector<std::string>{sValue});
        } else {
            EXPECT_EQ(ulnExecute(mStmt), SQL_ERROR);
            EXPECT_EQ(diag(mStmt).substr(0, 5), sCase.mState) << diag(mStmt);
            // The key was raised for this case too, so a count of 0 means that this execution
            // stored nothing, whatever earlier cases left in the table.
            EXPECT_EQ(zeph::test::sqliteRows(mServer->databasePath(), "SELECT count(*)" + sWhere),
                      std::vector<std::string>{"0"});
        }
    }
}

// The column size of a text parameter counts the bytes the database holds: a value is
// measured after its conversion from the client's set. One direction's client set is
// wider than the database's, the other's narrower; each value is some Hangul syllables
// (U+AC00: EA B0 80 in UTF-8, B0 A1 in KSC5601) and an ASCII tail, bound with the size
// SQLDescribeCol reports for VARCHAR(20).
struct TextSetDirection {
    const char *mName;
    const char *mDatabase;
    const char *mClient;
    const char *mDatabaseSyllable;  // bytes of one syllable in each set
    const char *mClientSyllable;
};

// The test parameter sets both ends of the conversion: configure() gives the server its database
// set, and connectKeywords() asks for the client set through NLS_USE. The column in initSql() has
// the same size of 20 that the test binds.
class ColumnSizeAcrossSets : public zeph::test::SqlSessionTest,
                             public ::testing::WithParamInterface<TextSetDirection> {
protected:
    std::string initSql() const override { return "CREATE TABLE s (k INTEGER, v VARCHAR(20));"; }
    void configure(zeph::test::SqlServerConfig &aConfig) const override { aConfig.mAnswers[20] = GetParam().mDatabase; }
    std::string connectKeywords() const override { return std::string("NLS_USE=") + GetParam().mClient + ";"; }
};

TEST_P(ColumnSizeAcrossSets, TheValueIsMeasuredInTheDatabaseSet)
{
    // The expected result belongs to one direction. Ten syllables are 20 bytes in KSC5601 and fit,
    // but 30 bytes in UTF-8 and do not, so each case names the direction it is meant for and is
    // skipped in the other.
    struct Case {
        uint32_t    mSyllables;
        const char *mTail;
        bool        mUtf8Database;  // the case's direction: the database set is UTF-8
        const char *mStored;        // ASCII tail as it ends up stored; null when refused (22001)
    };
    // KSC5601 database: a syllable takes 2 bytes there and 3 in the client's UTF-8.
    // UTF-8 database: 3 bytes there, 2 in the client's KSC5601.
    const Case kCases[] = {
        {10, "", false, ""},       // 20 database bytes (30 client bytes): at the size
        {9, "a", false, "a"},      // 19: under
        {10, "a", false, nullptr}, // 21: over
        {10, "  ", false, ""},     // 22, only blanks past the size: they are left off
        {6, "ab", true, "ab"},     // 20 database bytes (14 client bytes): at the size
        {6, "", true, ""},         // 18: under
        {7, "", true, nullptr},    // 21 (14 client bytes): over
        {10, "", true, nullptr},   // 30 (20 client bytes): over
    };
    const TextSetDirection &sDirection = GetParam();
    // Made a std::string first so that the characters are compared and not the two pointers.
    const bool              sUtf8Database = std::string(sDirection.mDatabase) == "UTF8";
    ASSERT_EQ(prepare(mStmt, "INSERT INTO s VALUES (?, ?)"), SQL_SUCCESS) << diag(mStmt);
    int32_t sKey = 0;
    ASSERT_EQ(ulnBindParameter(mStmt, 1, nullptr, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &sKey, 0, nullptr),
              SQL_SUCCESS);
    for (const Case &sCase : kCases) {
        if (sCase.mUtf8Database != sUtf8Database) {
            continue;
        }
        // The same text is built twice, in the client's bytes to send and in the database's bytes
        // to expect. The tail is added to the sent value alone, because what is stored may lack
        // its blanks; mStored gives the part that remains.
        std::string sValue;
        std::string sExpected;
        for (uint32_t i = 0; i < sCase.mSyllables; i++) {
            sValue += sDirection.mClientSyllable;
            sExpected += sDirection.mDatabaseSyllable;
        }
        sValue += sCase.mTail;
        SCOPED_TRACE(testing::Message() << sCase.mSyllables << " syllables and \"" << sCase.mTail << "\"");
        // This is the length in client bytes. Ten UTF-8 syllables make it 30, more than the bound
        // size of 20, and the value must still go, since it has 20 bytes after conversion. In the
        // other direction seven syllables are just 14 bytes here and are refused, because they
        // become 21.
        int32_t sLength = static_cast<int32_t>(sValue.size());
        ASSERT_EQ(ulnBindParameter(mStmt, 2, nullptr, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, sValue.data(),
                                   sLength, &sLength),
                  SQL_SUCCESS);
        sKey++;
        std::string sWhere = " FROM s WHERE k = " + std::to_string(sKey);
        if (sCase.mStored != nullptr) {
            EXPECT_EQ(ulnExecute(mStmt), SQL_SUCCESS) << diag(mStmt);
            // Read as a BLOB so that the stored bytes are compared as they are; KSC5601 bytes are
            // not valid UTF-8, which is what SQLite expects of text.
            EXPECT_EQ(zeph::test::sqliteRows(mServer->databasePath(), "SELECT CAST(v AS BLOB)" + sWhere),
                      std::vector<std::string>{sExpected + sCase.mStored});
        } else {
            EXPECT_EQ(ulnExecute(mStmt), SQL_ERROR);
            EXPECT_EQ(diag(mStmt).substr(0, 5), "22001") << diag(mStmt);
            EXPECT_EQ(zeph::test::sqliteRows(mServer->databasePath(), "SELECT count(*)" + sWhere),
                      std::vector<std::string>{"0"});
        }
    }
}

// The two directions use the same pair of syllable encodings with the places changed. The name
// function puts mName into the test's name, so it may contain just letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    BothDirections, ColumnSizeAcrossSets,
    ::testing::Values(TextSetDirection{"KscDatabaseUtf8Client", "KSC5601", "UTF8", "\xB0\xA1", "\xEA\xB0\x80"},
                      TextSetDirection{"Utf8DatabaseKscClient", "UTF8", "KO16KSC5601", "\xEA\xB0\x80", "\xB0\xA1"}),
    [](const ::testing::TestParamInfo<TextSetDirection> &aInfo) { return std::string(aInfo.param.mName); });

}  // namespace

namespace {

// Text into a NUMERIC parameter of a smaller scale: the rounded value goes, and the
// execution says so with a fractional-truncation warning rather than succeeding silently.
TEST_F(NumericParameter, TextRoundedToTheBoundScaleWarns)
{
    // mReturn is compared exactly: SQL_SUCCESS says that no warning was raised,
    // SQL_SUCCESS_WITH_INFO that the value was stored but rounded.
    struct Case {
        const char *mText;
        int16_t     mScale;
        SQLRETURN   mReturn;
        const char *mStored;
    };
    // The scale given at binding does the rounding, not the column, which could hold two decimals:
    // 0.75 at scale 0 becomes 1, and 12345.67 becomes 12346. "7.50" at scale 1 loses just a zero,
    // so its value is unchanged and there is no warning.
    const Case kCases[] = {
        {"0.75", 0, SQL_SUCCESS_WITH_INFO, "1"},
        {"12345.67", 0, SQL_SUCCESS_WITH_INFO, "12346"},
        {"12345.67", 2, SQL_SUCCESS, "12345.67"},
        {"7.50", 1, SQL_SUCCESS, "7.5"},
    };
    ASSERT_EQ(prepare(mStmt, "INSERT INTO n VALUES (?, ?)"), SQL_SUCCESS) << diag(mStmt);
    int32_t sKey = 0;
    ASSERT_EQ(ulnBindParameter(mStmt, 1, nullptr, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &sKey, 0, nullptr),
              SQL_SUCCESS);
    for (const Case &sCase : kCases) {
        // The buffer is filled with zeros and the longest text has eight characters, so the value
        // is terminated. That is needed because it is bound without an indicator, which in ODBC
        // means zero-terminated text.
        char sText[16] = {};
        std::memcpy(sText, sCase.mText, std::strlen(sCase.mText));
        ASSERT_EQ(ulnBindParameter(mStmt, 2, nullptr, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_NUMERIC, 10, sCase.mScale, sText,
                                   sizeof(sText), nullptr),
                  SQL_SUCCESS);
        sKey++;
        EXPECT_EQ(ulnExecute(mStmt), sCase.mReturn) << sCase.mText << " scale " << sCase.mScale << ": " << diag(mStmt);
        if (sCase.mReturn == SQL_SUCCESS_WITH_INFO) {
            EXPECT_NE(diag(mStmt).find("01S07"), std::string::npos) << diag(mStmt);
        }
        // The value is read back by its key, so a warning alone is not enough to pass: the rounded
        // number must be in the table as well.
        EXPECT_EQ(zeph::test::sqliteRows(mServer->databasePath(), "SELECT c FROM n WHERE k = " + std::to_string(sKey)),
                  std::vector<std::string>{sCase.mStored})
            << sCase.mText << " scale " << sCase.mScale;
    }
}

} // namespace
