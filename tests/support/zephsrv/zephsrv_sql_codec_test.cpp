// The SQL mode's wire codec against golden bytes written from the operation layouts:
// requests decode to their fields, replies encode to their bytes, parameter rows of every
// type decode to their values, and wire numerics and dates meet the format's vectors.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "support/zephsrv/zephsrv_sql_session.h"

using namespace zeph::test::sql;

namespace {

// The lines of a golden file, split at " | ", comments skipped.
std::vector<std::vector<std::string>> golden(const std::string &aName)
{
    // The path starts at ZEPH_SOURCE_DIR, so the tests find the file from any working directory. A
    // file that can't be opened records a failure but doesn't stop the caller, which goes on with
    // an empty list.
    std::ifstream                         sFile(std::string(ZEPH_SOURCE_DIR) + "/tests/support/zephsrv/golden/" + aName);
    std::vector<std::vector<std::string>> sLines;
    std::string                           sLine;
    EXPECT_TRUE(sFile.good()) << aName;
    while (std::getline(sFile, sLine)) {
        if (sLine.empty() || sLine[0] == '#') {
            continue;
        }
        std::vector<std::string> sFields;
        // Cuts the line at each separator and steps three characters past it. For "a | b" the
        // first bar is at 1, giving "a", and the next field starts at 4. On the last field sBar is
        // npos, so the count is far too large and substr clamps it to the rest of the line.
        for (size_t sStart = 0;;) {
            size_t sBar = sLine.find(" | ", sStart);
            sFields.push_back(sLine.substr(sStart, sBar - sStart));
            if (sBar == std::string::npos) {
                break;
            }
            sStart = sBar + 3;
        }
        sLines.push_back(sFields);
    }
    return sLines;
}

std::vector<uint8_t> unhex(const std::string &aHex)
{
    std::vector<uint8_t> sBytes;
    // A bad hex string is only recorded as a failure here; the caller still gets whatever bytes
    // came out.
    EXPECT_TRUE(sqlUnhex(aHex, &sBytes)) << aHex;
    return sBytes;
}

std::string hexOf(const std::vector<uint8_t> &aBytes) { return sqlHex(std::string(aBytes.begin(), aBytes.end())); }

} // namespace

// A line of requests.hex holds a label, the request's bytes in hex and the text describe() must
// give. Comparing that one text checks the decoded fields together, so a change to describe()
// needs the golden file changed with it.
TEST(ZephSqlCodec, GoldenRequestsDecodeToTheirFields)
{
    auto sLines = golden("requests.hex");
    // Without a minimum count, an empty or unreadable golden file would leave the loop nothing to
    // do and the test would pass.
    ASSERT_GE(sLines.size(), 20u);
    for (const auto &sLine : sLines) {
        ASSERT_EQ(sLine.size(), 3u);
        std::vector<SqlRequest> sRequests;
        ASSERT_TRUE(sqlDecodeMessage(unhex(sLine[1]), &sRequests)) << sLine[0];
        ASSERT_EQ(sRequests.size(), 1u) << sLine[0];
        EXPECT_EQ(sRequests[0].describe(), sLine[2]) << sLine[0];
    }
}

// Every request cut short anywhere fails to decode instead of reading past its bytes; a
// message of several requests decodes them in order.
TEST(ZephSqlCodec, ShortRequestsFailAndMessagesDecodeInOrder)
{
    std::vector<uint8_t> sAll;
    auto                 sLines = golden("requests.hex");
    for (const auto &sLine : sLines) {
        std::vector<uint8_t> sBytes = unhex(sLine[1]);
        sAll.insert(sAll.end(), sBytes.begin(), sBytes.end());
        // Tries the prefixes from one byte up to one byte short of the whole. Each is copied into
        // a vector of its own, so the bytes cut off don't lie behind the ones the decoder is
        // given.
        for (size_t sCut = 1; sCut < sBytes.size(); sCut++) {
            std::vector<SqlRequest> sRequests;
            EXPECT_FALSE(sqlDecodeMessage(std::vector<uint8_t>(sBytes.begin(), sBytes.begin() + (long)sCut), &sRequests))
                << sLine[0] << " cut to " << sCut;
        }
    }
    std::vector<SqlRequest> sRequests;
    // sAll is all the golden requests back to back. A request that took one byte too many or too
    // few would shift those after it, so this also checks where each request ends.
    ASSERT_TRUE(sqlDecodeMessage(sAll, &sRequests));
    ASSERT_EQ(sRequests.size(), sLines.size());
    for (size_t i = 0; i < sLines.size(); i++) {
        EXPECT_EQ(sRequests[i].describe(), sLines[i][2]);
    }
    std::vector<SqlRequest> sUnknown;
    EXPECT_FALSE(sqlDecodeMessage({250, 0, 0}, &sUnknown));
    // A parameter list that claims more entries than it carries.
    EXPECT_FALSE(sqlDecodeMessage({25, 0, 0, 0, 7, 0xFF, 0xFF}, &sUnknown));
}

// Golden lines and encoders are paired by name. Adding a reply means adding both a line to
// replies.hex and an entry to sEncoders under the same name.
TEST(ZephSqlCodec, RepliesEncodeToGoldenBytes)
{
    std::map<std::string, std::string> sExpected;
    for (const auto &sLine : golden("replies.hex")) {
        sExpected[sLine[0]] = sLine[1];
    }
    SqlColumnInfo sPrice{.mType = 2, .mLanguage = 0, .mArguments = 2, .mPrecision = 10, .mScale = 2, .mFlags = 1,
                         .mDisplayName = "PRICE", .mColumnName = "price", .mBaseColumnName = "price",
                         .mTableName = "t", .mBaseTableName = "t", .mSchemaName = "", .mCatalogName = ""};
    // Three values back to back, 14 bytes in all: "hello" behind its two-byte length, the numeric
    // 123.45 behind its length byte 4, and -5 in two bytes. The cast turns -5 into 65531 (0xFFFB),
    // so that it fits the two bytes asked for.
    std::string sRow = sqlBE(5, 2) + "hello" + std::string("\x04\xC2\x01\x17\x2D", 5) + sqlBE((uint16_t)-5, 2);
    // Variants of one reply carry a suffix, as in "executeresult-query", to keep separate golden
    // lines. The locator 0x100000002 has 1 in its upper half and 2 in its lower, so an encoder
    // that cut it to 32 bits or swapped the halves would show.
    std::map<std::string, std::function<void(SqlReplyWriter &)>> sEncoders = {
        {"errorresult", [](SqlReplyWriter &w) { sqlEncodeErrorResult(w, 12, 0, 0x31031000, "no such table: t"); }},
        {"connectexresult", [](SqlReplyWriter &w) { sqlEncodeConnectExResult(w, 1, 0, 0); }},
        {"prepareresult", [](SqlReplyWriter &w) { sqlEncodePrepareResult(w, 7, 0x40000, 1, 1); }},
        {"columninfolistresult", [&](SqlReplyWriter &w) { sqlEncodeColumnInfoListResult(w, 7, 0, {sPrice}); }},
        {"columninforesult", [&](SqlReplyWriter &w) { sqlEncodeColumnInfoResult(w, 7, 0, 1, sPrice); }},
        {"paraminforesult",
         [](SqlReplyWriter &w) {
             sqlEncodeParamInfoResult(w, 7, {.mNumber = 1, .mType = 12, .mLanguage = 0, .mArguments = 1,
                                             .mPrecision = 65535, .mScale = 0, .mInOut = 1});
         }},
        {"fetchbeginresult", [](SqlReplyWriter &w) { sqlEncodeFetchIds(w, kOpFetchBeginResult, 7, 0); }},
        {"fetchendresult", [](SqlReplyWriter &w) { sqlEncodeFetchIds(w, kOpFetchEndResult, 7, 0); }},
        {"fetchresult", [&](SqlReplyWriter &w) { sqlEncodeFetchResult(w, sRow); }},
        {"executeresult", [](SqlReplyWriter &w) { sqlEncodeExecuteResult(w, 7, 1, 0, 3, 0); }},
        {"executeresult-query", [](SqlReplyWriter &w) { sqlEncodeExecuteResult(w, 7, 1, 1, -1, 25); }},
        {"paramdatainlistresult", [](SqlReplyWriter &w) { sqlEncodeParamDataInListResult(w, 7, 1, 3, 0, 1, 0); }},
        {"propertygetresult-autocommit", [](SqlReplyWriter &w) { sqlEncodePropertyGetResult(w, 6, "\x01"); }},
        {"propertygetresult-isolation", [](SqlReplyWriter &w) { sqlEncodePropertyGetResult(w, 8, sqlBE(2, 4)); }},
        {"propertygetresult-dateformat",
         [](SqlReplyWriter &w) { sqlEncodePropertyGetResult(w, 16, sqlBE(19, 4) + "YYYY/MM/DD HH:MI:SS"); }},
        {"transactionresult", [](SqlReplyWriter &w) { sqlEncodeEmpty(w, kOpTransactionResult); }},
        {"message", [](SqlReplyWriter &w) { sqlEncodeMessage(w, "hi"); }},
        {"lobgetsizeresult", [](SqlReplyWriter &w) { sqlEncodeLobGetSizeResult(w, 0x100000002ull, 1024); }},
        {"lobgetresult", [](SqlReplyWriter &w) { sqlEncodeLobGetResult(w, 0x100000002ull, 16, "abc", 3); }},
        {"paramdataoutlist",
         [](SqlReplyWriter &w) { sqlEncodeParamDataOutList(w, 7, 2, {{.mLocator = 0x100000002ull, .mLength = 0}}); }},
    };
    // The counts must agree because the loop below walks the encoders only; a golden line with no
    // encoder would otherwise go unnoticed. In the other direction, sExpected[sName] yields an
    // empty string for an unknown name, which fails the comparison.
    EXPECT_EQ(sEncoders.size(), sExpected.size());
    for (auto &[sName, sEncode] : sEncoders) {
        SqlReplyWriter sOut;
        sEncode(sOut);
        EXPECT_EQ(hexOf(sOut.joined()), sExpected[sName]) << sName;
    }
}

// Only row bytes and message bytes continue in the next block; fixed fields and whole
// column entries never straddle one, however small the blocks.
TEST(ZephSqlCodec, RepliesSplitOnlyWhereAllowed)
{
    SqlColumnInfo sColumn;
    sColumn.mPrecision   = 20;
    sColumn.mDisplayName = "A_RATHER_LONG_COLUMN_LABEL";
    // The limits run from a single byte, smaller than the fixed parts, through 7, the exact size
    // of the first reply, and 40, less than one column entry, to 32752, which has room for all
    // four replies at once.
    for (size_t sLimit : {1u, 7u, 16u, 40u, 32752u}) {
        SqlReplyWriter sOut(sLimit);
        sqlEncodeFetchIds(sOut, kOpFetchBeginResult, 7, 0);
        sqlEncodeFetchResult(sOut, std::string(100, 'r'));
        sqlEncodeColumnInfoListResult(sOut, 7, 0, {sColumn, sColumn, sColumn});
        sqlEncodeErrorResult(sOut, kOpFetch, 0, kErrOutOfRange, std::string(50, 'm'));
        std::vector<uint8_t> sJoined = sOut.joined();
        auto                 sBlocks = sOut.take();
        // Where a block may end: after a fixed part, inside the split bytes, between entries.
        std::vector<size_t> sEnds;
        size_t              sAt = 0;
        for (const auto &sBlock : sBlocks) {
            EXPECT_FALSE(sBlock.empty());
            sAt += sBlock.size();
            sEnds.push_back(sAt);
            // A part that may not be split goes out whole even when it exceeds the limit, as a
            // 51-byte column entry does at limit 40. Among the limits tried, only 32752 is
            // therefore held to its size.
            EXPECT_TRUE(sBlock.size() <= sLimit || sLimit < 46) << sLimit;
        }
        EXPECT_EQ(sAt, sJoined.size());
        // 18 bytes of fixed fields, one length byte for each of the seven names, and the 26
        // characters of the label; the other names are empty. That makes 51.
        const size_t sEntry = 18 + 7 + 26;
        // Offsets in the joined bytes: the first reply takes 7 and the row's fixed part 5, so row
        // bytes start at 12 and end at 112. The list's 9-byte head and three entries of 51 then
        // put the error reply at 274.
        const size_t sRowStart = 7 + 5, sListStart = sRowStart + 100, sErrorStart = sListStart + 9 + 3 * sEntry;
        for (size_t sEnd : sEnds) {
            bool sInRow     = sEnd > sRowStart && sEnd <= sListStart;
            // Allows 121, 172, 223 and 274: after the list's head and after each entry. The lower
            // bound is tested first because the subtraction is unsigned and would wrap for smaller
            // offsets.
            bool sAtEntry   = sEnd >= sListStart + 9 && (sEnd - sListStart - 9) % sEntry == 0 && sEnd <= sErrorStart;
            // The error reply's fixed part is 12 bytes, so a block may end from offset 286
            // onwards, between any two message bytes.
            bool sInMessage = sEnd >= sErrorStart + 12;
            EXPECT_TRUE(sEnd == 7 || sEnd == sRowStart || sInRow || sAtEntry || sInMessage)
                << "limit " << sLimit << " block ends at " << sEnd;
        }
        // With one byte per block the 100 row bytes alone need 100 blocks, so a smaller count
        // would mean the row wasn't split down to the limit.
        if (sLimit == 1) {
            EXPECT_GT(sBlocks.size(), 100u);
        }
    }
}

// The wire form is a length byte, a head byte and base-100 digits. 123.45 is 04 C2 01 17 2D: the
// digits 1, 23, 45 with two of them before the point (C2 is C0 + 2). For -123.45 the digits are
// taken from 99, giving 98, 76, 54, and the head is 0x100 - 0xC2 = 0x3E. Zero is the head 0x80
// alone.
TEST(ZephSqlCodec, NumericsAreCanonicalAndExact)
{
    // Precision is limited by significant digits, not by length: 1e38 is 39 digits written out but
    // has one significant digit and is accepted, while the 39-digit number further down is
    // refused.
    struct Case {
        const char *mText;
        bool        mMade;
        const char *mWire;  // empty: not compared
        const char *mBack;  // empty: the text itself
    } sCases[] = {
        {"123.45", true, "04C201172D", ""},
        {"-123.45", true, "043E624C36", ""},
        {"0", true, "0180", ""},
        {"-0.000", true, "0180", "0"},
        {"12.00", true, "02C10C", "12"},
        {"0.005", true, "02BF32", ""},
        {"50", true, "02C132", ""},
        {"1e38", true, "02D401", "100000000000000000000000000000000000000"},
        {"12345678901234567890123456789012345678", true, "14D30C22384E5A0C22384E5A0C22384E5A0C22384E", ""},
        {"-0.0000000000000000000000000000000000001", true, "", ""},
        {"1.5e-3", true, "02BF0F", "0.0015"},
        {"  7 ", true, "02C107", "7"},
        {"123456789012345678901234567890123456789", false, "", ""},  // 39 significant digits
        {"1e200", false, "", ""},
        {"abc", false, "", ""},
        {"", false, "", ""},
        {"1.2.3", false, "", ""},
    };
    for (const Case &sCase : sCases) {
        std::string sWire;
        ASSERT_EQ(sqlNumericFromText(sCase.mText, &sWire), sCase.mMade) << sCase.mText;
        if (!sCase.mMade) {
            continue;
        }
        if (*sCase.mWire != 0) {
            EXPECT_EQ(sqlHex(sWire), sCase.mWire) << sCase.mText;
        }
        // The first byte counts the bytes after it. It goes through uint8_t so that a plain char
        // can't turn it negative.
        ASSERT_EQ((size_t)(uint8_t)sWire[0] + 1, sWire.size());
        // A last digit of zero must have been dropped, or one value would have several encodings.
        // The head's top bit marks a positive number, whose zero digit is 0; in a negative one it
        // is stored as 99. A size of 2 is the value zero, which has no digits.
        EXPECT_TRUE(sWire.size() == 2 || sWire.back() != (sWire[1] & 0x80 ? 0 : 99)) << "trailing zero: " << sCase.mText;
        std::string sBack;
        // The decoder takes the number without its length byte, hence the substr.
        ASSERT_TRUE(sqlNumericToText(sWire.substr(1), &sBack)) << sCase.mText;
        EXPECT_EQ(sBack, *sCase.mBack != 0 ? sCase.mBack : sCase.mText) << sCase.mText;
    }
}

TEST(ZephSqlCodec, DatesPackTheirFields)
{
    std::string sWire;
    ASSERT_TRUE(sqlDateFromText("2024-03-15 13:45:10.123456", &sWire));
    // 07E8 is the year 2024. 0DED holds two unused bits, then month 3 in four bits, day 15 in five
    // and hour 13 in five. B4A1E240 holds minute 45 and second 10 in six bits each and 123456
    // microseconds in the last twenty.
    EXPECT_EQ(sqlHex(sWire), "07E80DEDB4A1E240");
    std::string sText;
    ASSERT_TRUE(sqlDateToText(sWire, &sText));
    EXPECT_EQ(sText, "2024-03-15 13:45:10.123456");
    ASSERT_TRUE(sqlDateFromText("2024-02-29", &sWire));
    ASSERT_TRUE(sqlDateToText(sWire, &sText));
    EXPECT_EQ(sText, "2024-02-29 00:00:00.000000");
    // A "T" may stand between date and time, and a short fraction is read as a decimal fraction:
    // .5 is 500000 microseconds, not 5.
    ASSERT_TRUE(sqlDateFromText("1999-12-31T23:59:59.5", &sWire));
    ASSERT_TRUE(sqlDateToText(sWire, &sText));
    EXPECT_EQ(sText, "1999-12-31 23:59:59.500000");
    // One rule broken in each: no leap day in 2023, month 13, hour 24, minute 60, a trailing
    // character, a seventh fraction digit, a word and an empty text.
    for (const char *sBad : {"2023-02-29", "2024-13-01", "2024-01-01 24:00:00", "2024-01-01 12:60:00", "2024-01-01x",
                             "2024-01-01 10:00:00.1234567", "today", ""}) {
        EXPECT_FALSE(sqlDateFromText(sBad, &sWire)) << sBad;
    }
    // The explicit length 8 is needed because the string holds zero bytes, at which a plain C
    // string would end.
    EXPECT_FALSE(sqlDateToText(std::string("\x80\x00\x00\x00\x00\x00\x00\x00", 8), &sText));  // the null value
    EXPECT_FALSE(sqlDateToText(std::string("\x07\xE8\x3F\xFF\xFF\xFF\xFF\xFF", 8), &sText));  // month 15
}

// A simple query's inline rows (x86-64, little-endian): each value in its column's slot,
// in the host's byte order, and each kind's NULL; a value its type cannot carry sends the
// rows the usual way.
TEST(ZephSqlCodec, SimpleRowsHoldEachKindInItsSlot)
{
    auto sColumn = [](int32_t aType, uint32_t aPrecision) {
        SqlColumnInfo sInfo;
        sInfo.mType      = aType;
        sInfo.mPrecision = aPrecision;
        return sInfo;
    };
    // INTEGER, VARCHAR(5), NUMERIC(10, 2), DATE, VARBYTE(3): slots of 4, 7, 21, 8 and 5 bytes.
    const std::vector<SqlColumnInfo> sColumns = {sColumn(4, 10), sColumn(12, 5), sColumn(2, 10), sColumn(9, 30),
                                                 sColumn(20003, 3)};
    const std::string sHead = "00000000";  // the rest of a row's or a column's 8-byte head
    // The row's head starts with its length: 0x5D is 93, made of 8 for this head, five column
    // heads of 8 and 45 bytes of slots. A column's head starts with its number, counted from 1.
    // Unused slot bytes are zero, so "abc" is length 3, three letters and two zeros. The date is
    // the packed form of the dates test with its 2-, 2- and 4-byte parts each reversed.
    const std::string sValues =
        "5D000000" + sHead + "0100000000000000" + "F9FFFFFF" + "0200000000000000" + "03006162630000" +
        "0300000000000000" + "03C10C32" + std::string(34, '0') + "0400000000000000" + "E807ED0D40E2A1B4" +
        "0500000000000000" + "0200010200";
    // Nulls keep the full slot, so this row is 93 bytes as well. A null INTEGER is 0x80000000 and
    // a null DATE has 0x8000 in its year; the other three slots are all zeros.
    const std::string sNulls =
        "5D000000" + sHead + "0100000000000000" + "00000080" + "0200000000000000" + std::string(14, '0') +
        "0300000000000000" + std::string(42, '0') + "0400000000000000" + "0080000000000000" +
        "0500000000000000" + std::string(10, '0');
    std::string sRows;
    ASSERT_TRUE(sqlEncodeSimpleRows(sColumns,
                                    {{"-7", "abc", "12.5", "2024-03-15 13:45:10.123456", std::string("\x01\x02", 2)},
                                     {"", "", "", "", ""}},
                                    {{false, false, false, false, false}, {true, true, true, true, true}}, &sRows));
    EXPECT_EQ(sqlHex(sRows), sValues + sNulls);
    // The first row has a NUMERIC that is no number, the second a DATE in month 13. One such value
    // makes the whole call return false.
    for (const std::vector<std::string> &sBad : {std::vector<std::string>{"1", "a", "x", "2024-01-01", ""},
                                                 std::vector<std::string>{"1", "a", "1", "2024-13-01", ""}}) {
        EXPECT_FALSE(sqlEncodeSimpleRows(sColumns, {sBad}, {{false, false, false, false, false}}, &sRows));
    }
}

// Parameter rows decode by the types ParamInfoSetList gave, null forms included.
TEST(ZephSqlCodec, ParameterRowsOfEveryTypeDecode)
{
    SqlShared    sShared;
    SqlSession   sSession(sShared, [] { return false; });
    SqlStatement sStatement;
    // The order ties three lists together: entry i here is the type of parameter i + 1, of
    // sExpected[i] and of the i-th value in the golden rows. Type 2 stands twice, for a positive
    // and a negative numeric.
    const int32_t sTypes[] = {1, 12, -8, 2, 2, 6, 5, 4, -5, 7, 8, 9, 20001, 20003, -2};
    for (uint16_t i = 0; i < 15; i++) {
        SqlParamInfo sParam;
        sParam.mNumber = (uint16_t)(i + 1);
        sParam.mType   = sTypes[i];
        sStatement.mParams.push_back(sParam);
    }
    sStatement.mParamCount = 15;
    // The prefix shows the kind, so an integer 5 and a text "5" don't compare equal. The default
    // builds a std::string because all returns of the lambda must have one type.
    auto sShow = [](const SqlValue &aValue) {
        switch (aValue.mKind) {
        case SQLITE_INTEGER: return "i:" + std::to_string(aValue.mInt);
        case SQLITE_FLOAT: return "f:" + std::to_string(aValue.mReal);
        case SQLITE_TEXT: return "t:" + aValue.mBytes;
        case SQLITE_BLOB: return "b:" + sqlHex(aValue.mBytes);
        default: return std::string("null");
        }
    };
    // Numerics and dates arrive as text, which keeps their decimals exact. The reals show six
    // decimals because std::to_string prints them so.
    const char *sExpected[] = {"t:x", "t:hello", "t:h\xC3\xA9", "t:123.45", "t:-123.45", "t:0.005", "i:-5",
                               "i:2147483647", "i:-2", "f:1.500000", "f:2.250000", "t:2024-03-15 13:45:10.123456",
                               "b:0AFF", "b:01", "b:010203"};
    std::map<std::string, std::string> sRows;
    for (const auto &sLine : golden("param_rows.hex")) {
        sRows[sLine[0]] = sLine[1];
    }
    for (const char *sName : {"values", "nulls"}) {
        std::vector<uint8_t>  sBytes = unhex(sRows[sName]);
        SqlReader             sReader(sBytes.data(), sBytes.size());
        std::vector<SqlValue> sValues;
        SqlError              sError;
        ASSERT_TRUE(sqlDecodeParamRow(sSession, sStatement, sReader, &sValues, &sError)) << sError.mMessage;
        // Nothing may be left over: a parameter read too short would leave bytes behind even if
        // the values looked right.
        EXPECT_EQ(sReader.left(), 0u);
        ASSERT_EQ(sValues.size(), 15u);
        for (size_t i = 0; i < 15; i++) {
            EXPECT_EQ(sShow(sValues[i]), std::string(sName) == "nulls" ? "null" : sExpected[i]) << sName << " " << i;
        }
        // The same row cut short is refused as unreadable.
        SqlReader sShort(sBytes.data(), sBytes.size() - 1);
        EXPECT_FALSE(sqlDecodeParamRow(sSession, sStatement, sShort, &sValues, &sError));
        EXPECT_EQ(sError.mCode, kErrProtocol);
    }
}
