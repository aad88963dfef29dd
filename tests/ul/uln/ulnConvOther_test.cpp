// The BINARY, DATE, TIME, TIMESTAMP, locator and FILE rows and the default application
// types.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "support/zephsrv/zephsrv_sql_codec.h"
#include "ul/uln/ulnConv.h"
#include "ul/uln/ulnConvNumeric.h"
#include "ul/uln/ulnLob.h"
#include "uln_test_conv.h"

namespace {

using zeph::test::bytesOf;
using zeph::test::ConvFixture;
using zeph::test::ConvOutcome;

// One expected result of a read in a series: the bytes delivered, the length reported, and whether
// a truncation warning comes with them. The length is what was still unread before the call, not
// the size of the piece.
struct BinaryPiece {
    std::string mBytes;
    int32_t     mLength;
    bool        mCut;
};

// Converts the fixture's current column once per expected piece, always with the same buffer size.
// The read position carries over from one convert call to the next, so the pieces must be listed
// in reading order, and a list that stops early leaves the column partly read for whatever
// follows.
void expectBinaryPieces(ConvFixture &aFixture, uint32_t aSize, const std::vector<BinaryPiece> &aPieces)
{
    for (const BinaryPiece &sPiece : aPieces) {
        ConvOutcome sOut = aFixture.convert(ULN_CTYPE_BINARY, aSize);
        EXPECT_EQ(bytesOf(sOut, sPiece.mBytes.size()), sPiece.mBytes);
        // A piece that fills the buffer has no byte after it to look at. For a shorter one, the
        // byte just past it must still hold the 0xEE filler, which proves that the conversion
        // wrote no terminator or padding.
        if (sPiece.mBytes.size() < aSize) {
            EXPECT_EQ(sOut.mBytes[sPiece.mBytes.size()], 0xEE) << "nothing beyond the piece";
        }
        EXPECT_EQ(sOut.mLength, sPiece.mLength);
        EXPECT_EQ(sOut.state(), sPiece.mCut ? "01004" : "");
    }
}

TEST(ulnConvBinary, BinaryFormsInPieces)
{
    ConvFixture sFixture;
    sFixture.value<int32_t>(ULN_MTYPE_INTEGER, 0x01020304);
    int32_t sHost = 0x01020304;
    expectBinaryPieces(sFixture, 8, {{std::string(reinterpret_cast<char *>(&sHost), 4), 4, false}});

    // Ten bytes through a buffer of four: 4 are delivered with 10 outstanding, then 4 with 6
    // outstanding, then the last 2. Only the final piece comes without 01004, which is how a
    // caller knows that it has everything.
    sFixture.column(ULN_MTYPE_BINARY, "0123456789", 10);
    expectBinaryPieces(sFixture, 4, {{"0123", 10, true}, {"4567", 6, true}, {"89", 2, false}});

    // The binary form of a BIT value is a four-byte bit count in host byte order followed by the
    // packed bits, so ten bits take 4 + 2 = 6 bytes.
    uint32_t    sTen = 10;
    std::string sCount(reinterpret_cast<char *>(&sTen), 4);
    sFixture.column(ULN_MTYPE_BIT, "\xC0\x40", 2, 10);
    // Three bytes cannot hold the count, and the count is not split: nothing is written, the full
    // length 6 is reported, and the position stays at the start. The next call, with four bytes,
    // therefore still begins with the count.
    expectBinaryPieces(sFixture, 3, {{"", 6, true}});
    expectBinaryPieces(sFixture, 4, {{sCount, 6, true}, {"\xC0\x40", 2, false}});
    // The previous read reached the end of the value, so this one starts again from the beginning
    // without the column being set anew.
    expectBinaryPieces(sFixture, 16, {{sCount + "\xC0\x40", 6, false}});

    // NIBBLE has a count of one byte, so three nibbles become 03 1A F0. Unlike the BIT count, it
    // fits even a two-byte buffer, together with the first data byte.
    sFixture.column(ULN_MTYPE_NIBBLE, "\x1A\xF0", 2, 3);
    expectBinaryPieces(sFixture, 2, {{"\x03\x1A", 3, true}, {"\xF0", 1, false}});

    // The explicit length 2 keeps the leading zero byte, which a plain C string would lose. The
    // two bytes are one big-endian UTF-16 character and must come out in the same order, without
    // conversion to the client's character set.
    sFixture.text(ULN_MTYPE_NVARCHAR, std::string("\0a", 2));
    expectBinaryPieces(sFixture, 8, {{std::string("\0a", 2), 2, false}});

    mtdIntervalValue sInterval = {5, 6};
    sFixture.value(ULN_MTYPE_INTERVAL, sInterval);
    expectBinaryPieces(sFixture, 16, {{std::string(reinterpret_cast<char *>(&sInterval), 16), 16, false}});
}

TEST(ulnConvBinary, InlineBlob)
{
    ConvFixture sFixture;
    uint8_t     sData[] = "abcdef";
    // The length 6 leaves out the terminator that the string literal adds to the array.
    ulnLob      sLob = ConvFixture::inlineLob(1, sData, 6);
    sFixture.lob(ULN_MTYPE_BLOB, &sLob);
    // A zero-sized buffer asks only for the length. It gets 6 and a truncation warning but
    // consumes nothing, so the piecewise read below still starts at "abcd".
    ConvOutcome sOut = sFixture.convert(ULN_CTYPE_BINARY, 0, true);
    EXPECT_EQ(sOut.mLength, 6);
    EXPECT_EQ(sOut.state(), "01004");
    expectBinaryPieces(sFixture, 4, {{"abcd", 6, true}, {"ef", 2, false}});
    sOut = sFixture.convert(ULN_CTYPE_BLOB_LOCATOR, 8);
    EXPECT_EQ(sOut.as<uint64_t>(), 5u);
    // Only the column type changes; the same LOB object stays attached, so the locator must come
    // out equal.
    sFixture.mColumn.mMTYPE = ULN_MTYPE_CLOB;
    sOut = sFixture.convert(ULN_CTYPE_BLOB_LOCATOR, 8);
    EXPECT_EQ(sOut.as<uint64_t>(), 5u) << "either locator type takes either LOB";
    EXPECT_EQ(sOut.mLength, 8);
}

struct DateExpect {
    int mYear, mMonth, mDay, mHour, mMinute, mSecond;
    uint32_t mFraction;
};

// Packs a date in the column's layout. In the second field the hour takes the low 5 bits, the day
// the next 5, and the month sits above them: March 15, 13 h gives 3072 + 480 + 13 = 3565. In the
// third, microseconds take the low 20 bits (999999 is below 1048576), seconds the next 6, and
// minutes the top 6. Nothing is masked, so a value out of range would spill into its neighbour.
mtdDateValue makeDate(int aYear, int aMonth, int aDay, int aHour, int aMinute, int aSecond, uint32_t aMicro)
{
    return {(int16_t)aYear, (uint16_t)((aMonth << 10) | (aDay << 5) | aHour),
            ((uint32_t)aMinute << 26) | ((uint32_t)aSecond << 20) | aMicro};
}

TEST(ulnConvDate, FromTimestamp)
{
    ConvFixture sFixture;
    sFixture.value(ULN_MTYPE_TIMESTAMP, makeDate(2024, 3, 15, 13, 5, 0, 0));
    ConvOutcome sOut = sFixture.convert(ULN_CTYPE_DATE, 6);
    SQL_DATE_STRUCT sDate = sOut.as<SQL_DATE_STRUCT>();
    EXPECT_EQ(sDate.year, 2024);
    EXPECT_EQ(sDate.month, 3);
    EXPECT_EQ(sDate.day, 15);
    // The time 13:05 has no place in a DATE, so the conversion succeeds with the fractional
    // truncation warning.
    EXPECT_EQ(sOut.state(), "01S07");
    EXPECT_EQ(sOut.mLength, 6);

    // Dropping the date part is not a loss worth a warning: a TIME target warns only when a
    // fraction of a second is lost, and here there is none.
    sOut = sFixture.convert(ULN_CTYPE_TIME, 6);
    SQL_TIME_STRUCT sTime = sOut.as<SQL_TIME_STRUCT>();
    EXPECT_EQ(sTime.hour, 13);
    EXPECT_EQ(sTime.minute, 5);
    EXPECT_EQ(sTime.second, 0);
    EXPECT_EQ(sOut.state(), "");

    sFixture.value(ULN_MTYPE_TIMESTAMP, makeDate(1999, 12, 31, 23, 59, 58, 123456));
    sOut = sFixture.convert(ULN_CTYPE_TIMESTAMP, 16);
    SQL_TIMESTAMP_STRUCT sStamp = sOut.as<SQL_TIMESTAMP_STRUCT>();
    EXPECT_EQ(sStamp.year, 1999);
    EXPECT_EQ(sStamp.second, 58);
    // The column counts microseconds while the ODBC structure counts nanoseconds, hence 123456 x
    // 1000.
    EXPECT_EQ(sStamp.fraction, 123456000u);
    EXPECT_EQ(sOut.mLength, 16);
    EXPECT_EQ(sOut.state(), "");
    sOut = sFixture.convert(ULN_CTYPE_TIME, 6);
    EXPECT_EQ(sOut.state(), "01S07") << "microseconds dropped";
    sOut = sFixture.convert(ULN_CTYPE_DATE, 6);
    EXPECT_EQ(sOut.state(), "01S07");

    // At exactly midnight the DATE holds the whole value, so the warning must not appear. It
    // depends on the value, not on the pair of types.
    sFixture.value(ULN_MTYPE_TIMESTAMP, makeDate(2000, 1, 2, 0, 0, 0, 0));
    EXPECT_EQ(sFixture.convert(ULN_CTYPE_DATE, 6).state(), "");
}

TEST(ulnConvDate, FromText)
{
    ConvFixture sFixture;
    // Text is first parsed with the connection's date format and then follows the timestamp rules:
    // midnight gives a clean DATE, while 10:20:30 below gives 01S07.
    sFixture.text(ULN_MTYPE_VARCHAR, "2024/03/15 00:00:00");
    ConvOutcome sOut = sFixture.convert(ULN_CTYPE_DATE, 6);
    EXPECT_EQ(sOut.as<SQL_DATE_STRUCT>().day, 15);
    EXPECT_EQ(sOut.state(), "");

    sFixture.text(ULN_MTYPE_CHAR, "2024/03/15 10:20:30");
    sOut = sFixture.convert(ULN_CTYPE_DATE, 6);
    EXPECT_EQ(sOut.state(), "01S07");
    sOut = sFixture.convert(ULN_CTYPE_TIMESTAMP, 16);
    EXPECT_EQ(sOut.as<SQL_TIMESTAMP_STRUCT>().minute, 20);
    EXPECT_EQ(sOut.state(), "");

    // The connection is handed a pointer to this local array, so it is set back to null further
    // down. The error message checked after that shows the default format in force again.
    char sFormat[] = "HH24:MI";
    sFixture.mHandles.mDbc->mDateFormat = sFormat;
    // An octal escape takes at most three digits, so "\0001" is a zero byte followed by the
    // character '1'. The ten bytes hold five UTF-16 characters, and the length is passed because
    // of the zero bytes.
    sFixture.column(ULN_MTYPE_NVARCHAR, "\0001\0007\000:\0004\0005", 10);  // UTF-16 "17:45"
    sOut = sFixture.convert(ULN_CTYPE_TIME, 6);
    EXPECT_EQ(sOut.as<SQL_TIME_STRUCT>().hour, 17);
    EXPECT_EQ(sOut.as<SQL_TIME_STRUCT>().minute, 45);
    EXPECT_EQ(sOut.state(), "");
    sFixture.mHandles.mDbc->mDateFormat = nullptr;

    sFixture.text(ULN_MTYPE_VARCHAR, "this is not a date at all, not even close");
    sOut = sFixture.convert(ULN_CTYPE_TIMESTAMP, 16);
    EXPECT_EQ(sOut.state(), "22007");
    // The message quotes only the first 31 characters of the input, up to and including the space
    // after "not".
    EXPECT_EQ(sOut.mDiags.at(0).mMessage,
              "Invalid string: [this is not a date at all, not ] for date format: [YYYY/MM/DD HH:MI:SS]");
    EXPECT_EQ(sOut.mStatus, 2);
    // On a parse error the application's buffer must keep its filler, so no half-converted date is
    // left there.
    EXPECT_EQ(sOut.mBytes[0], 0xEE);

    mtdIntervalValue sInterval = {1, 0};
    sFixture.value(ULN_MTYPE_INTERVAL, sInterval);
    EXPECT_EQ(sFixture.convert(ULN_CTYPE_DATE, 6).state(), "07006");
}

TEST(ulnConvNumericRow, IntervalIsRefusedNeverNull)
{
    ConvFixture      sFixture;
    mtdIntervalValue sInterval = {86400, 0};
    sFixture.value(ULN_MTYPE_INTERVAL, sInterval);
    ConvOutcome sOut = sFixture.convert(ULN_CTYPE_NUMERIC, 19);
    EXPECT_EQ(sOut.state(), "07006");
    // 12345 is the value the indicator holds before the call. A refused conversion must leave it
    // alone, since writing the NULL marker would make an error look like a NULL column.
    EXPECT_EQ(sOut.mIndicator, 12345) << "no NULL for a value";
    EXPECT_EQ(sOut.mStatus, 2);

    // One bit, set, held in the top bit of its byte, converts to the number 1. The bytes are
    // checked by position: precision, scale and sign take one byte each and 16 value bytes follow,
    // 19 in total.
    sFixture.column(ULN_MTYPE_BIT, "\x80", 1, 1);
    sOut = sFixture.convert(ULN_CTYPE_NUMERIC, 19);
    EXPECT_EQ(sOut.mBytes[0], 1);  // precision
    EXPECT_EQ(sOut.mBytes[1], 0);  // scale
    EXPECT_EQ(sOut.mBytes[2], 1);  // sign
    EXPECT_EQ(sOut.mBytes[3], 1);  // the first value byte
    EXPECT_EQ(sOut.mLength, 19);
}

// A directory of its own for the test, removed with everything in it when the object goes out of
// scope, also when an assertion ends the test early.
class TempDirectory {
public:
    std::string mPath;
    TempDirectory()
    {
        // mkdtemp replaces the six X characters in place, so the template has to be a writable
        // array and not a pointer to a literal.
        char sTemplate[] = "/tmp/ulnConvFileXXXXXX";
        mPath = mkdtemp(sTemplate);
    }
    ~TempDirectory() { std::system(("rm -rf " + mPath).c_str()); }
};

// Reads the whole file in binary mode so that bytes are compared unchanged. A file that cannot be
// opened yields an empty string, which fails the comparisons with expected text.
std::string fileText(const std::string &aPath)
{
    std::ifstream     sIn(aPath, std::ios::binary);
    std::stringstream sAll;
    sAll << sIn.rdbuf();
    return sAll.str();
}

// The steps build on one another: the file made by the first call is what the second finds in its
// way, the third extends and the fourth replaces. Each call writes the complete LOB again.
TEST(ulnConvFile, WritesTheLobIntoTheNamedFile)
{
    ConvFixture   sFixture;
    TempDirectory sDir;
    uint8_t       sData[] = "lob bytes";
    ulnLob        sLob = ConvFixture::inlineLob(1, sData, 9);
    sFixture.lob(ULN_MTYPE_BLOB, &sLob);
    std::string sPath = sDir.mPath + "/out.bin";

    ConvOutcome sOut = sFixture.convertFile(ULN_CTYPE_FILE, sPath, 1);  // new file
    EXPECT_EQ(sOut.state(), "");
    EXPECT_EQ(sOut.mLength, 9);
    EXPECT_EQ(fileText(sPath), "lob bytes");

    // Option 1 insists on creating the file, so repeating the call must fail and must not truncate
    // what is there.
    sOut = sFixture.convertFile(ULN_CTYPE_FILE, sPath, 1);
    EXPECT_EQ(sOut.state(), "HY000");
    EXPECT_EQ(sOut.mDiags.at(0).mMessage, "The file " + sPath + " already exists.");
    EXPECT_EQ(fileText(sPath), "lob bytes") << "left untouched";

    sFixture.mColumn.mMTYPE = ULN_MTYPE_CLOB;
    // Option 3 keeps the 9 existing bytes and adds 9 more; option 2 then brings the file back to a
    // single copy.
    sOut = sFixture.convertFile(ULN_CTYPE_FILE, sPath, 3);  // appended
    EXPECT_EQ(fileText(sPath), "lob byteslob bytes");
    sOut = sFixture.convertFile(ULN_CTYPE_FILE, sPath, 2);  // emptied first
    EXPECT_EQ(fileText(sPath), "lob bytes");
    sOut = sFixture.convertFile(ULN_CTYPE_FILE, sPath, 9);
    EXPECT_EQ(sOut.mDiags.at(0).mMessage, "Unknown file option 9.");
    // Option 2 creates no parent directories, so a path below a directory that does not exist is
    // reported as an error.
    sOut = sFixture.convertFile(ULN_CTYPE_FILE, sDir.mPath + "/missing/x", 2);
    EXPECT_EQ(sOut.state(), "HY000");
    EXPECT_EQ(sOut.mStatus, 2);
}

TEST(ulnConvDefaults, DefaultApplicationTypes)
{
    struct Case {
        uint32_t mMTYPE;
        uint32_t mCTYPE;
    } sCases[] = {
        {ULN_MTYPE_INTEGER, ULN_CTYPE_SLONG},   {ULN_MTYPE_VARCHAR, ULN_CTYPE_CHAR},
        {ULN_MTYPE_DOUBLE, ULN_CTYPE_DOUBLE},   {ULN_MTYPE_REAL, ULN_CTYPE_FLOAT},
        // TIMESTAMP's default code is the ODBC 2 one (11), which has no application type.
        {ULN_MTYPE_TIMESTAMP, ULN_CTYPE_MAX},
        {ULN_MTYPE_SMALLINT, ULN_CTYPE_SSHORT}, {ULN_MTYPE_BIGINT, ULN_CTYPE_SBIGINT},
    };
    for (const Case &sCase : sCases) {
        // Everything but the column type is zero, so the result can depend on nothing else in the
        // descriptor's data.
        ulnMeta sMeta = {};
        sMeta.mMType = sCase.mMTYPE;
        EXPECT_EQ(ulnGetDefaultUlCType(&sMeta), sCase.mCTYPE) << sCase.mMTYPE;
    }
}

}  // namespace

namespace {

// Has the signature that the fixture's numeric helper expects: it turns decimal text into the
// server's wire form using the test server's codec.
bool encodeNumeric(const std::string &aText, std::string *aWire)
{
    return zeph::test::sql::sqlNumericFromText(aText, aWire);
}

// The structure's 16 value bytes as one integer.
unsigned __int128 valueOf(const SQL_NUMERIC_STRUCT &aNumeric)
{
    unsigned __int128 sValue = 0;
    // The value bytes are stored with the least significant first, so the loop runs from index 15
    // down. Bytes 2C 01 give 1 x 256 + 44 = 300. Sign and scale are not part of the result.
    for (int i = 15; i >= 0; i--) {
        sValue = (sValue << 8) | aNumeric.val[i];
    }
    return sValue;
}

// C++ has no literal for integers this wide, so the expected value is built from its digits. It
// takes digits only and does not check for overflow; 38 digits fit in 128 bits.
unsigned __int128 parseU128(const char *aDigits)
{
    unsigned __int128 sValue = 0;
    for (const char *p = aDigits; *p != '\0'; p++) {
        sValue = sValue * 10 + (unsigned)(*p - '0');
    }
    return sValue;
}

// A statement whose ARD has a record for column 3 with the given precision and scale.
class NumericArd : public ConvFixture {
public:
    ulnDesc *mArd = nullptr;
    NumericArd()
    {
        EXPECT_EQ(ulnDescCreate(&mHandles.mStmt->mObj, &mArd, ULN_DESC_TYPE_ARD, ULN_DESC_ALLOCTYPE_IMPLICIT), 0);
        ulnDescInitialize(mArd, &mHandles.mStmt->mObj);
        ulnDescInitializeUserPart(mArd);
        // The conversion looks up precision and scale through the statement, so the descriptor
        // takes effect only once it is attached here.
        mHandles.mStmt->mAttrArd = mArd;
    }
    ~NumericArd()
    {
        // Detach first: the base class destructor runs after this one and must not find a
        // statement that points to a destroyed descriptor.
        mHandles.mStmt->mAttrArd = nullptr;
        ulnDescDestroy(mArd);
    }
    // Sets precision and scale for column 3, creating the record on the first call and reusing it
    // afterwards. A failed ASSERT leaves only this function, not the calling test.
    void bind(int16_t aPrecision, int16_t aScale)
    {
        ulnDescRec *sRecord = ulnDescGetDescRec(mArd, 3);
        if (sRecord == nullptr) {
            ASSERT_EQ(ulnBindArrangeNewDescRec(mArd, 3, &sRecord), 0);
            ASSERT_EQ(ulnDescAddDescRec(mArd, sRecord), 0);
        }
        sRecord->mMeta.mPrecision = aPrecision;
        sRecord->mMeta.mScale = aScale;
    }
};

TEST(ulnConvNumericRow, RescalesByTheArdRecord)
{
    // Marks a precision or scale as not given. Without a scale the value keeps its own, so 1.5
    // stays 15 with scale 1; with scale 2 it becomes 150. At scale 0 it is refused, not rounded.
    // With a scale but no precision, the limit is 38 digits. The last row becomes
    // 340282366920938463463374607431768211450, just below 2^128, so it would fit the 16 bytes but
    // is refused for its 39 digits.
    const int16_t kUnset = -32768;
    struct Case {
        const char       *mText;
        int16_t           mPrecision;
        int16_t           mScale;
        unsigned __int128 mValue;
        int               mResultPrecision;
        int               mResultScale;
        const char       *mState;
        const char       *mMessage;
    } sCases[] = {
        {"1.5", kUnset, 2, 150, 38, 2, "", nullptr},
        {"1.5", 2, 2, 0, 0, 0, "22003",
         "Numeric value out of range. The value exceeded the numeric precision range of SQL_NUMERIC_STRUCT."},
        {"1.5", kUnset, 0, 0, 0, 0, "22003",
         "Numeric value out of range. The value exceeded the numeric scale range of SQL_NUMERIC_STRUCT."},
        {"120", kUnset, 0, 120, 38, 0, "", nullptr},
        {"1.5", kUnset, kUnset, 15, -1, 1, "", nullptr},
        {"-2.25", 10, 4, 22500, 10, 4, "", nullptr},
        {"12345678901234567890123456789012345678", kUnset, 0, parseU128("12345678901234567890123456789012345678"),
         38, 0, "", nullptr},
        {"99999999999999999999999999999999999999", 37, kUnset, 0, 0, 0, "22003", nullptr},
        {"3.4028236692093846346337460743176821145", kUnset, 38, 0, 0, 0, "22003", nullptr},
    };
    for (const Case &sCase : sCases) {
        SCOPED_TRACE(std::string(sCase.mText) + " with " + std::to_string(sCase.mPrecision) + "/" +
                     std::to_string(sCase.mScale));
        // A fresh fixture for each row keeps one row's descriptor record and diagnostics out of
        // the next.
        NumericArd sFixture;
        sFixture.bind(sCase.mPrecision, sCase.mScale);
        sFixture.numeric(sCase.mText, encodeNumeric);
        ConvOutcome sOut = sFixture.convert(ULN_CTYPE_NUMERIC, 19);
        EXPECT_EQ(sOut.state(), sCase.mState);
        if (std::string(sCase.mState).empty()) {
            SQL_NUMERIC_STRUCT sValue = sOut.as<SQL_NUMERIC_STRUCT>();
            // The failure text shows only the low 64 bits of the value.
            EXPECT_TRUE(valueOf(sValue) == sCase.mValue) << (uint64_t)valueOf(sValue);
            // A negative expected precision means that the row leaves the precision unchecked.
            if (sCase.mResultPrecision >= 0) {
                EXPECT_EQ(sValue.precision, sCase.mResultPrecision);
            }
            EXPECT_EQ(sValue.scale, sCase.mResultScale);
            EXPECT_EQ(sValue.sign, sCase.mText[0] == '-' ? 0 : 1);
            EXPECT_EQ(sOut.mLength, 19);
        } else if (sCase.mMessage != nullptr) {
            EXPECT_EQ(sOut.mDiags.at(0).mMessage, sCase.mMessage);
        }
    }
}

// Forty digits need a 17th mantissa byte, which the structure cannot hold: refused,
// whatever the ARD says, never cut to 16 bytes.
TEST(ulnConvNumericRow, SeventeenMantissaBytesAreOutOfRange)
{
    for (int16_t sPrecision : {(int16_t)-32768, (int16_t)38}) {
        NumericArd sFixture;
        sFixture.bind(sPrecision, -32768);
        // Each 0x63 byte is 99, two decimal digits, so twenty of them make the forty nines.
        std::string sRaw = std::string("\x15\xD4") + std::string(20, '\x63');  // forty nines
        sFixture.mSource.assign(sRaw.begin(), sRaw.end());
        sFixture.mColumn = ulnColumn{};
        // The column number must be 3, because that is the record bind filled in.
        sFixture.mColumn.mColumnNumber = 3;
        sFixture.mColumn.mMTYPE = ULN_MTYPE_FLOAT;
        sFixture.mColumn.mBuffer = sFixture.mData;
        ASSERT_EQ(ulnDataBuildColumnFromMT(&sFixture.mFnContext, sFixture.mSource.data(),
                                           (uint32_t)sFixture.mSource.size(), &sFixture.mColumn),
                  0);
        ConvOutcome sOut = sFixture.convert(ULN_CTYPE_NUMERIC, 19);
        EXPECT_EQ(sOut.state(), "22003");
        EXPECT_EQ(sOut.mDiags.at(0).mMessage,
                  "Numeric value out of range. The value exceeded the numeric precision range of SQL_NUMERIC_STRUCT.");
        EXPECT_EQ(sOut.mStatus, 2);
    }
}

// Rescaling by powers of ten against 128-bit integer arithmetic.
TEST(ulnConvNumericRow, RescalingAgreesWithWideIntegers)
{
    // The fixed seed gives the same 300 cases on every run, so a failure can be repeated.
    std::mt19937_64 sRandom(3);
    for (int i = 0; i < 300; i++) {
        // The ranges keep precision out of the picture: below 10^11, scaled up by at most 10^11,
        // the result stays under 10^22, well within 38 digits. A refusal can then only mean that
        // digits would be lost.
        uint64_t sMantissa = sRandom() % 100000000000ull;
        int      sScale = (int)(sRandom() % 6);
        int      sTarget = (int)(sRandom() % 12);
        std::string sText = std::to_string(sMantissa);
        if (sScale > 0) {
            // Pads with zeros until a digit is left in front of the point: 7 with scale 3 becomes
            // "0007" and then "0.007".
            while ((int)sText.size() <= sScale) {
                sText = "0" + sText;
            }
            sText.insert(sText.size() - sScale, ".");
        }
        NumericArd sFixture;
        sFixture.bind(-32768, (int16_t)sTarget);
        sFixture.numeric(sText, encodeNumeric);
        ConvOutcome sOut = sFixture.convert(ULN_CTYPE_NUMERIC, 19);
        // The value the server keeps drops trailing fraction zeros, so the exact check
        // is on the value: mantissa x 10^(target - scale), whole or refused.
        unsigned __int128 sExpected = sMantissa;
        bool              sExact = true;
        // At most one of the two loops runs. Scaling down must divide without remainder at every
        // step: 1250 from scale 3 to 2 gives 125, but going on to scale 1 meets the final 5 and
        // makes the case inexact.
        for (int k = sScale; k < sTarget; k++) {
            sExpected *= 10;
        }
        for (int k = sTarget; k < sScale; k++) {
            sExact = sExact && sExpected % 10 == 0;
            sExpected /= 10;
        }
        if (sExact) {
            ASSERT_EQ(sOut.state(), "") << sText << " to scale " << sTarget;
            EXPECT_TRUE(valueOf(sOut.as<SQL_NUMERIC_STRUCT>()) == sExpected) << sText << " to scale " << sTarget;
            EXPECT_EQ(sOut.as<SQL_NUMERIC_STRUCT>().scale, sTarget);
        } else {
            EXPECT_EQ(sOut.state(), "22003") << sText << " to scale " << sTarget;
        }
    }
}

TEST(ulnConvNumericRow, FromTextRealsAndIntegers)
{
    // No descriptor record is set up here, so each value keeps the scale that follows from its own
    // digits.
    ConvFixture sFixture;
    sFixture.text(ULN_MTYPE_VARCHAR, "-12.50");
    ConvOutcome        sOut = sFixture.convert(ULN_CTYPE_NUMERIC, 19);
    SQL_NUMERIC_STRUCT sValue = sOut.as<SQL_NUMERIC_STRUCT>();
    EXPECT_EQ(sOut.state(), "");
    EXPECT_EQ(sValue.sign, 0);
    // Both forms of -12.50 are accepted, with the trailing zero kept (1250) or dropped (125 with
    // scale 1).
    EXPECT_TRUE(valueOf(sValue) == 1250 || (valueOf(sValue) == 125 && sValue.scale == 1));
    sFixture.text(ULN_MTYPE_VARCHAR, "x1");
    EXPECT_EQ(sFixture.convert(ULN_CTYPE_NUMERIC, 19).state(), "22018");
    // The scale is a signed byte in the structure, so an exponent of 400 cannot be expressed. The
    // far larger exponent below is also refused, but with the general message that names no range.
    sFixture.text(ULN_MTYPE_VARCHAR, "1e400");
    sOut = sFixture.convert(ULN_CTYPE_NUMERIC, 19);
    EXPECT_EQ(sOut.mDiags.at(0).mMessage,
              "Numeric value out of range. The value exceeded the numeric scale range of SQL_NUMERIC_STRUCT.");
    sFixture.text(ULN_MTYPE_VARCHAR, "1e200000000");
    sOut = sFixture.convert(ULN_CTYPE_NUMERIC, 19);
    EXPECT_EQ(sOut.mDiags.at(0).mMessage, "Numeric value out of range.");

    sFixture.value<double>(ULN_MTYPE_DOUBLE, 0.25);
    sValue = sFixture.convert(ULN_CTYPE_NUMERIC, 19).as<SQL_NUMERIC_STRUCT>();
    EXPECT_TRUE(valueOf(sValue) == 25);
    EXPECT_EQ(sValue.scale, 2);
    sFixture.value<float>(ULN_MTYPE_REAL, 1.5f);
    sValue = sFixture.convert(ULN_CTYPE_NUMERIC, 19).as<SQL_NUMERIC_STRUCT>();
    EXPECT_TRUE(valueOf(sValue) == 15);
    EXPECT_EQ(sValue.scale, 1);
    // Trailing zeros of an integer move into a negative scale: -1200 is 12 x 10^2 with the sign
    // kept apart, 0 meaning negative.
    sFixture.value<int32_t>(ULN_MTYPE_INTEGER, -1200);
    sValue = sFixture.convert(ULN_CTYPE_NUMERIC, 19).as<SQL_NUMERIC_STRUCT>();
    EXPECT_TRUE(valueOf(sValue) == 12);
    EXPECT_EQ(sValue.scale, -2);
    EXPECT_EQ(sValue.sign, 0);
}

TEST(ulnConvBinary, NumericAsBinaryIsTheClientNumeric)
{
    ConvFixture sFixture;
    sFixture.numeric("1.5", encodeNumeric);
    ConvOutcome sOut = sFixture.convert(ULN_CTYPE_BINARY, 64);
    EXPECT_EQ(sOut.mLength, 22);
    // The bytes must equal the converted column in the fixture's own buffer, all 22 of them
    // although 1.5 has just two digits.
    EXPECT_EQ(memcmp(sOut.mBytes.data(), sFixture.mData, 22), 0);
}

}  // namespace

namespace {

// Adding 42 in base 10 stores one digit per byte, and big-endian order puts them at the end of the
// buffer: 00 00 04 02. The array starts uninitialized, so the leading zeros also show that the
// library clears it.
TEST(ulnConvNumericRow, AccumulatorDump)
{
    uint8_t     sDigits[4];
    ulncNumeric sNumeric;
    sNumeric.mSign = 1;
    ulncNumericInitialize(&sNumeric, 10, ULNC_ENDIAN_BIG, sDigits, sizeof(sDigits));
    sNumeric.mAdd(&sNumeric, 42);
    testing::internal::CaptureStdout();
    debug_dump_numeric(&sNumeric);
    // The capture works on the file descriptor, so text still held in the stdio buffer has to be
    // pushed out before it is read back.
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "mBase      = 10\nmSize      = 2\nmPrecision = 1\nmScale     = 0\nmSign      = 1\n"
              "mBuffer    = 00 00 04 02 \n");
}

}  // namespace
