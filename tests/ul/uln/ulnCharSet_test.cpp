// Character-set conversion of SQL text and data over the real language modules, and
// SQLNativeSql over it.
#include "ul/uln/ulnCharSet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ul/uln/ulnBind.h"
#include "ul/uln/ulnExecute.h"
#include "ul/uln/ulnFetch.h"
#include "ul/uln/ulnGetData.h"
#include "ul/uln/ulnEscape.h"
#include "uln_test_handles.h"
#include "uln_test_sql_session.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes B(const std::string &aText) { return Bytes(aText.begin(), aText.end()); }

const std::string kHanUtf8 = "\xED\x95\x9C";   // U+D55C
// The same character as kHanUtf8 in two bytes instead of three, so a conversion between the two
// sets changes the length of the text.
const std::string kHanEucKr = "\xC7\xD1";
const std::string kUUmlautUtf8 = "\xC3\xBC";    // U+00FC
const std::string kEAcuteUtf8 = "\xC3\xA9";     // U+00E9

// UTF-16 big-endian units of an ASCII or Latin-1 text.
Bytes Utf16Be(const std::vector<uint16_t> &aUnits)
{
    Bytes sOut;
    for (uint16_t sUnit : aUnits) {
        sOut.push_back((uint8_t)(sUnit >> 8));
        sOut.push_back((uint8_t)sUnit);
    }
    return sOut;
}

// Owns one conversion object and one call context on the connection. A test may convert repeatedly
// with the same mCharSet; each result is to be read before the next conversion replaces it.
struct CharSetTest : ::testing::Test {
    zeph::test::DriverHandles mHandles;
    ulnCharSet                mCharSet;
    ulnFnContext              mFnContext;

    void SetUp() override
    {
        ulnCharSetInitialize(&mCharSet);
        ulnInitFnContext(&mFnContext, ULN_FID_NATIVESQL, mHandles.mDbc, ULN_OBJ_TYPE_DBC);
        mHandles.mDbc->mClientLangModule = &mtclUTF8;
        mHandles.mDbc->mDatabaseLangModule = &mtclKSC5601;
    }
    // Runs while the handles still exist, as members are destroyed only after TearDown; the
    // diagnostics that the failing cases left on the connection are removed here.
    void TearDown() override
    {
        ulnCharSetFinalize(&mCharSet);
        ulnDiagRecRemoveAll(&mHandles.mDbc->mObj);
    }

    // Copies the result through the getters and not from mConvertedText. When no conversion was
    // needed that pointer stays null and the getter hands back the caller's text, so the source
    // has to be alive still.
    Bytes Converted() const
    {
        const uint8_t *sText = ulnCharSetGetConvertedText(&mCharSet);
        return Bytes(sText, sText + ulnCharSetGetConvertedTextLen(&mCharSet));
    }
    // The SQLSTATE of the connection's first diagnostic record, or an empty string if there is
    // none, which lets a test check for "no error" in the same way as for a code.
    std::string FirstState()
    {
        char    sState[6] = {};
        int32_t sNative = 0;
        char    sMessage[256];
        int16_t sLength = 0;
        if (ulnGetDiagRec(SQL_HANDLE_DBC, mHandles.mDbc, 1, sState, &sNative, sMessage, sizeof(sMessage), &sLength,
                          VQP_FALSE) != SQL_SUCCESS) {
            return "";
        }
        return sState;
    }
    int32_t Convert(const mtlModule *aSrc, const mtlModule *aDest, const Bytes &aText, int32_t aOption)
    {
        return ulnCharSetConvert(&mCharSet, &mFnContext, nullptr, aSrc, aDest, aText.data(), (int32_t)aText.size(),
                                 aOption);
    }
};

// The options concern the byte order of UTF-16: 0x01 marks the source and 0x02 the target as being
// in host order, and without them the bytes are big-endian. The host-order rows expect 'A' as 41
// 00, so they describe a little-endian machine. In the last row a character that ASCII lacks
// becomes a single '?', not one for each of its three bytes.
TEST_F(CharSetTest, WholeTextConversionsOverRealModules)
{
    const struct {
        const mtlModule *mSrc;
        const mtlModule *mDest;
        Bytes            mIn;
        int32_t          mOption;
        Bytes            mOut;
    } sCases[] = {
        {&mtclUTF8, &mtclKSC5601, B("A" + kHanUtf8), 0, B("A" + kHanEucKr)},
        {&mtclKSC5601, &mtclUTF8, B(kHanEucKr + "b"), 0, B(kHanUtf8 + "b")},
        {&mtclUTF8, &mtclUTF16, B("A" + kUUmlautUtf8), 0, Utf16Be({'A', 0xFC})},
        {&mtclUTF8, &mtclUTF16, B("A" + kUUmlautUtf8), 0x02, Bytes{'A', 0, 0xFC, 0}},
        {&mtclUTF16, &mtclUTF8, Utf16Be({'A', 0xFC}), 0, B("A" + kUUmlautUtf8)},
        {&mtclUTF16, &mtclUTF8, Bytes{'A', 0, 0xFC, 0}, 0x01, B("A" + kUUmlautUtf8)},
        {&mtclUTF16, &mtclUTF16, Bytes{'A', 0, 0xFC, 0}, 0x02, Utf16Be({'A', 0xFC})},
        {&mtclAscii, &mtclUTF16, B("ab"), 0, Utf16Be({'a', 'b'})},
        {&mtclUTF8, &mtclAscii, B("x" + kHanUtf8), 0, B("x?")},
    };
    for (const auto &sCase : sCases) {
        ASSERT_EQ(Convert(sCase.mSrc, sCase.mDest, sCase.mIn, sCase.mOption), 0);
        EXPECT_EQ(Converted(), sCase.mOut) << sCase.mSrc->mId << " -> " << sCase.mDest->mId;
    }
    // The caller's own text is never swapped in place.
    Bytes sHostOrder{'A', 0, 0xFC, 0};
    ASSERT_EQ(Convert(&mtclUTF16, &mtclUTF16, sHostOrder, 0x02), 0);
    EXPECT_EQ(sHostOrder, (Bytes{'A', 0, 0xFC, 0}));
}

// The same text and the same sets give two outcomes. With the strict option a character the target
// lacks fails the call with S1090, because a changed SQL statement would mean something else; as
// data it is replaced and the call succeeds.
TEST_F(CharSetTest, SqlTextRefusesWhatTheTargetCannotHoldDataIsReplaced)
{
    Bytes sText = B("SELECT '" + kHanUtf8 + "'");
    EXPECT_EQ(Convert(&mtclUTF8, &mtclAscii, sText, ULN_CHARSET_CONVERT_STRICT), -1);
    EXPECT_EQ(FirstState(), "S1090");
    ASSERT_EQ(Convert(&mtclUTF8, &mtclAscii, sText, 0), 0);
    EXPECT_EQ(Converted(), B("SELECT '?'"));
}

TEST_F(CharSetTest, NullModulesAndEmptyTexts)
{
    mHandles.mDbc->mClientLangModule = nullptr;
    Bytes sText = B("abc");
    // With neither module given and none on the connection there is nothing to convert: the call
    // succeeds, allocates no text and leaves the caller's own to be read.
    ASSERT_EQ(Convert(nullptr, nullptr, sText, 0), 0);
    EXPECT_EQ(mCharSet.mConvertedText, nullptr);
    EXPECT_EQ(Converted(), sText);

    mHandles.mDbc->mClientLangModule = &mtclUTF8;
    // An empty text succeeds without a buffer, even with byte-order options set. A null text that
    // claims three bytes is an error.
    ASSERT_EQ(ulnCharSetConvert(&mCharSet, &mFnContext, nullptr, nullptr, &mtclUTF16, "", 0, 0x03), 0);
    EXPECT_EQ(mCharSet.mConvertedLen, 0);
    EXPECT_EQ(mCharSet.mConvertedText, nullptr);
    EXPECT_EQ(ulnCharSetConvert(&mCharSet, &mFnContext, nullptr, nullptr, &mtclUTF16, nullptr, 3, 0), -1);

    // An object with no connection is an invalid handle on the call.
    EXPECT_EQ(ulnCharSetConvert(&mCharSet, nullptr, &mHandles.mEnv->mObj, nullptr, nullptr, "a", 1, 0), -1);
    // Statements and descriptors lead to the connection they belong to; a null object yields null
    // and is not dereferenced.
    EXPECT_EQ(getDbcFromObj(&mHandles.mStmt->mObj), mHandles.mDbc);
    EXPECT_EQ(getDbcFromObj(&mHandles.mDesc->mObj), mHandles.mDbc);
    EXPECT_EQ(getDbcFromObj(nullptr), nullptr);
}

// Ten characters are 30 bytes of UTF-8 and 20 of UTF-16. The 9-byte target takes four whole
// characters and the first byte of the fifth, whose second byte goes to mRemainder. That fifth
// character counts as consumed, so mConsumedLen is 5 * 3 = 15. Option 0x10 goes on to measure the
// whole result, 20 bytes; without it mConvertedLen covers only the five characters converted, 10
// bytes.
TEST_F(CharSetTest, BufferConversionCutsAHalfCharacterAndMeasuresTheRest)
{
    std::string sTen;
    for (int i = 0; i < 10; i++) {
        sTen += kHanUtf8;
    }
    for (int32_t sOption : {0x00, 0x10, 0x12}) {
        std::vector<uint8_t> sTarget(9, 0xEE);  // four characters and a half
        // Resets the object between the options, so that lengths and a remainder from the previous
        // round cannot satisfy the checks.
        ulnCharSetFinalize(&mCharSet);
        EXPECT_EQ(ulnCharSetConvertUseBuffer(&mCharSet, &mFnContext, nullptr, &mtclUTF8, &mtclUTF16, sTen.data(),
                                             (int32_t)sTen.size(), sTarget.data(), (int32_t)sTarget.size(), sOption),
                  -1);
        EXPECT_EQ(FirstState(), "") << "a full target is no diagnostic";
        EXPECT_EQ(mCharSet.mWrittenLen, 9);
        EXPECT_EQ(mCharSet.mConsumedLen, 15);
        EXPECT_EQ(mCharSet.mConvertedLen, (sOption & 0x10) != 0 ? 20 : 10);
        ASSERT_EQ(mCharSet.mRemainderLen, 1);
        bool sHostOrder = (sOption & 0x02) != 0;
        // The character is D5 5C in big-endian order, so the order decides which of its bytes
        // still fits and which one is left over.
        EXPECT_EQ(sTarget[8], sHostOrder ? 0x5C : 0xD5);
        EXPECT_EQ(mCharSet.mRemainder[0], sHostOrder ? 0xD5 : 0x5C);
    }
    // A target that holds it all.
    std::vector<uint8_t> sTarget(20);
    ASSERT_EQ(ulnCharSetConvertUseBuffer(&mCharSet, &mFnContext, nullptr, &mtclUTF8, &mtclUTF16, sTen.data(),
                                         (int32_t)sTen.size(), sTarget.data(), (int32_t)sTarget.size(), 0),
              0);
    EXPECT_EQ(mCharSet.mWrittenLen, 20);
    EXPECT_EQ(mCharSet.mRemainderLen, 0);
    // Same set: the shorter of source and target is copied.
    char sSame[4] = {};
    // Unlike the converting case, a copy cut short between equal sets returns 0. No terminator is
    // added either, which is why the result is read with its length.
    ASSERT_EQ(ulnCharSetConvertUseBuffer(&mCharSet, &mFnContext, nullptr, &mtclAscii, &mtclAscii, "abcdef", 6, sSame,
                                         4, 0),
              0);
    EXPECT_EQ(std::string(sSame, 4), "abcd");
    EXPECT_EQ(mCharSet.mWrittenLen, 4);
}

TEST_F(CharSetTest, NLiteralContentsStayOrdinaryLiteralsDoNotStartOne)
{
    // Into UTF-16 every converted character is two bytes; kept bytes stay as they were.
    const std::string sText = "SELECT 'ABN', '" + kUUmlautUtf8 + "', N'" + kEAcuteUtf8 + "', N'' FROM T";
    Bytes             sExpected;
    auto              sConverted = [&](const std::string &aAscii) {
        for (char sChar : aAscii) {
            sExpected.push_back(0);
            sExpected.push_back((uint8_t)sChar);
        }
    };
    sConverted("SELECT 'ABN', '");
    sExpected.push_back(0);
    sExpected.push_back(0xFC);
    sConverted("', N'");
    // The two bytes of the N-literal stay UTF-8 in the middle of UTF-16 text, while its quotes are
    // converted like the rest.
    sExpected.push_back(0xC3);
    sExpected.push_back(0xA9);
    sConverted("', N'' FROM T");
    ASSERT_EQ(ulnCharSetConvertNLiteral(&mCharSet, &mFnContext, &mtclUTF8, &mtclUTF16, sText.data(),
                                        (int32_t)sText.size()),
              0);
    EXPECT_EQ(Converted(), sExpected);

    // A widening text fits: two EUC-KR bytes become three UTF-8 bytes, ASCII stays one.
    const std::string sKorean = "SELECT N'" + kHanEucKr + "', '" + kHanEucKr + "'";
    ASSERT_EQ(ulnCharSetConvertNLiteral(&mCharSet, &mFnContext, &mtclKSC5601, &mtclUTF8, sKorean.data(),
                                        (int32_t)sKorean.size()),
              0);
    EXPECT_EQ(Converted(), B("SELECT N'" + kHanEucKr + "', '" + kHanUtf8 + "'"));

    // Outside N-literals SQL text is converted strictly.
    const std::string sBad = "SELECT '" + kHanUtf8 + "'";
    EXPECT_EQ(ulnCharSetConvertNLiteral(&mCharSet, &mFnContext, &mtclUTF8, &mtclAscii, sBad.data(),
                                        (int32_t)sBad.size()),
              -1);
    EXPECT_EQ(FirstState(), "S1090");
}

// The cut text ends after two of the character's three bytes. The checking routine has to notice
// that the last character runs past the end; the other one accepts the same bytes, as it does no
// checking.
TEST_F(CharSetTest, ValidationWalksWholeCharacters)
{
    std::string sGood = "a" + kHanUtf8;
    std::string sCut = "a" + kHanUtf8.substr(0, 2);
    auto        sEnd = [](std::string &aText) { return (uint8_t *)aText.data() + aText.size(); };
    EXPECT_EQ(ulnCharSetValidOn(&mtclUTF8, (uint8_t *)sGood.data(), sEnd(sGood)), 0);
    EXPECT_EQ(ulnCharSetValidOn(&mtclUTF8, (uint8_t *)sCut.data(), sEnd(sCut)), -1);
    EXPECT_EQ(ulnCharSetValidOff(&mtclUTF8, (uint8_t *)sCut.data(), sEnd(sCut)), 0);
}

// Rows are addressed by position, so a row inserted further up the table would shift these two and
// fail here.
TEST_F(CharSetTest, ErrorCodesMatchTheirRows)
{
    EXPECT_EQ(gUlnErrorRows[73].mCode, ULN_EI_HY000_CONVERT_CHARSET);
    EXPECT_EQ(gUlnErrorRows[96].mCode, ULN_EI_S1090_INVALID_DATA);
}

// ulnNativeSql is called on a connection in state C4. The base SetUp comes first because it sets
// the two language modules.
struct NativeSqlTest : CharSetTest {
    void SetUp() override
    {
        CharSetTest::SetUp();
        ULN_OBJ_SET_STATE(mHandles.mDbc, ULN_S_C4);
    }
};

// The length reported is 20 in every case, however little was delivered. A buffer of 10 gets nine
// characters and the terminator, a buffer of 1 the terminator alone, and 0 must write nothing at
// all. Only 21 holds the whole result.
TEST_F(NativeSqlTest, BufferLengthsAroundA20ByteResult)
{
    const char *sText = "{call pqr(?, ?, ?)}";  // "EXECUTE pqr(?, ?, ?)": 20 bytes
    const struct {
        int32_t     mBufferLength;
        int16_t     mReturn;
        const char *mDelivered;
    } sCases[] = {
        {0, SQL_SUCCESS_WITH_INFO, nullptr},
        {1, SQL_SUCCESS_WITH_INFO, ""},
        {10, SQL_SUCCESS_WITH_INFO, "EXECUTE p"},
        {21, SQL_SUCCESS, "EXECUTE pqr(?, ?, ?)"},
    };
    for (const auto &sCase : sCases) {
        // Guard bytes on both sides of the application's buffer.
        std::vector<char> sBuffer((size_t)sCase.mBufferLength + 2, '#');
        int32_t           sLength = -1;
        EXPECT_EQ(ulnNativeSql(mHandles.mDbc, sText, SQL_NTS, sBuffer.data() + 1, sCase.mBufferLength, &sLength),
                  sCase.mReturn)
            << sCase.mBufferLength;
        EXPECT_EQ(sLength, 20);
        EXPECT_EQ(sBuffer.front(), '#');
        EXPECT_EQ(sBuffer.back(), '#');
        if (sCase.mDelivered != nullptr) {
            EXPECT_STREQ(sBuffer.data() + 1, sCase.mDelivered);
        }
        // The last case expects no record although earlier calls on the same connection left
        // 01004, so a call must begin by discarding old diagnostics.
        EXPECT_EQ(FirstState(), sCase.mReturn == SQL_SUCCESS ? "" : "01004");
    }
    int32_t sLength = 0;
    // The source is 19 bytes long when counted explicitly. A null buffer is allowed and serves to
    // ask for the length, with the same info return as a buffer that is too short.
    EXPECT_EQ(ulnNativeSql(mHandles.mDbc, sText, 19, nullptr, 0, &sLength), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(sLength, 20);
}

// The text goes from the client's UTF-8 to the database's Korean set and back, with the date
// escape rewritten on the way. The Korean character survives because both sets have it.
TEST_F(NativeSqlTest, ConvertsThereAndBackAndRefusesBadArguments)
{
    std::string sText = "SELECT '" + kHanUtf8 + "' FROM t WHERE d = {d '2024-01-31'}";
    char        sBuffer[128];
    int32_t     sLength = 0;
    ASSERT_EQ(ulnNativeSql(mHandles.mDbc, sText.c_str(), SQL_NTS, sBuffer, sizeof(sBuffer), &sLength), SQL_SUCCESS);
    std::string sExpected = "SELECT '" + kHanUtf8 + "' FROM t WHERE d = TO_DATE('2024-01-31','YYYY-MM-DD')";
    EXPECT_EQ(std::string(sBuffer), sExpected);
    EXPECT_EQ(sLength, (int32_t)sExpected.size());

    // ASCII cannot hold the Korean character, and SQL text is converted strictly, so the call
    // fails and does not return a '?'.
    mHandles.mDbc->mDatabaseLangModule = &mtclAscii;
    EXPECT_EQ(ulnNativeSql(mHandles.mDbc, sText.c_str(), SQL_NTS, sBuffer, sizeof(sBuffer), &sLength), SQL_ERROR);
    EXPECT_EQ(FirstState(), "S1090");

    EXPECT_EQ(ulnNativeSql(mHandles.mDbc, nullptr, SQL_NTS, sBuffer, sizeof(sBuffer), &sLength), SQL_ERROR);
    EXPECT_EQ(FirstState(), "HY009");
    EXPECT_EQ(ulnNativeSql(mHandles.mDbc, "x", -5, sBuffer, sizeof(sBuffer), &sLength), SQL_ERROR);
    EXPECT_EQ(FirstState(), "HY090");
    EXPECT_EQ(ulnNativeSql(mHandles.mDbc, "x", 1, sBuffer, -1, &sLength), SQL_ERROR);
    EXPECT_EQ(FirstState(), "HY090");
    // The negative buffer length that was refused one call earlier is accepted here, because
    // without a buffer it is not used.
    EXPECT_EQ(ulnNativeSql(mHandles.mDbc, "x", 1, nullptr, -1, &sLength), SQL_SUCCESS_WITH_INFO);
}

// Text through the driver and the SQL test server, whose database holds UTF-8: what the
// application writes in its NLS_USE set goes in by literal and by parameter, is stored
// as UTF-8 (hex() on the server shows it) and comes back in the application's set byte
// for byte.
struct TextRoundTripCase {
    const char *mNlsUse;
    std::string mText;       // in the application's set
    // Compared as text with the output of hex(), so the digits must be upper case.
    std::string mStoredHex;  // the same text as the database stores it
};

class TextRoundTrip : public zeph::test::SqlSessionTest, public ::testing::WithParamInterface<TextRoundTripCase> {
protected:
    // The key tells the two ways apart: row 1 is written by literal, row 2 by parameter.
    std::string initSql() const override { return "CREATE TABLE txt (k INTEGER, v VARCHAR(40));"; }
    std::string connectKeywords() const override { return std::string("NLS_USE=") + GetParam().mNlsUse + ";"; }
};

TEST_P(TextRoundTrip, GoesInAndComesBackByteForByte)
{
    constexpr int16_t kCChar = 1, kSqlVarchar = 12, kInput = 1;
    const std::string &sText    = GetParam().mText;
    std::string        sLiteral = "INSERT INTO txt VALUES (1, '" + sText + "')";
    ASSERT_EQ(ulnExecDirect(mStmt, sLiteral.data(), SQL_NTS), SQL_SUCCESS) << diag(mStmt);
    // A copy, since the binding takes a writable pointer. It and sParamLength must live until
    // ulnExecute, which reads the bound value, not ulnBindParameter.
    std::string sParam = sText;
    int32_t     sParamLength = (int32_t)sParam.size();
    ASSERT_EQ(prepare(mStmt, "INSERT INTO txt VALUES (2, ?)"), SQL_SUCCESS) << diag(mStmt);
    ASSERT_EQ(ulnBindParameter(mStmt, 1, nullptr, kInput, kCChar, kSqlVarchar, 40, 0, sParam.data(),
                               (int32_t)sParam.size(), &sParamLength),
              SQL_SUCCESS)
        << diag(mStmt);
    ASSERT_EQ(ulnExecute(mStmt), SQL_SUCCESS) << diag(mStmt);

    ulnStmt *sQuery = newStatement();
    ASSERT_EQ(ulnExecDirect(sQuery, const_cast<char *>("SELECT v, hex(v) FROM txt ORDER BY k"), SQL_NTS), SQL_SUCCESS)
        << diag(sQuery);
    for (int sRow = 1; sRow <= 2; sRow++) {
        SCOPED_TRACE(sRow == 1 ? "by literal" : "by parameter");
        ASSERT_EQ(ulnFetch(sQuery), SQL_SUCCESS) << diag(sQuery);
        char    sValue[64] = "";
        char    sHex[64] = "";
        int32_t sLength = 0, sHexLength = 0;
        ASSERT_EQ(ulnGetData(sQuery, 1, kCChar, sValue, sizeof(sValue), &sLength), SQL_SUCCESS) << diag(sQuery);
        ASSERT_EQ(ulnGetData(sQuery, 2, kCChar, sHex, sizeof(sHex), &sHexLength), SQL_SUCCESS) << diag(sQuery);
        // The value proves the way back, the hex the way in. Without the second check, bytes
        // stored unconverted would return unchanged and pass.
        EXPECT_EQ(std::string(sValue, (size_t)sLength), sText);
        EXPECT_EQ(std::string(sHex, (size_t)sHexLength), GetParam().mStoredHex);
    }
    EXPECT_EQ(ulnFetch(sQuery), SQL_NO_DATA);
}

// The first text mixes characters of one, two and three bytes. In the second, four bytes of the
// Korean set become six in the database. The set's name also becomes the test's name, so it must
// be unique among the cases and contain only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    DatabaseInUtf8, TextRoundTrip,
    ::testing::Values(TextRoundTripCase{"UTF8", "row-1-" + kUUmlautUtf8 + kHanUtf8 + "\xE2\x82\xAC", "726F772D312D" "C3BC" "ED959C" "E282AC"},
                      // 한국 in the Korean set, stored as UTF-8.
                      TextRoundTripCase{"KO16KSC5601", kHanEucKr + "\xB1\xB9", "ED959C" "EAB5AD"}),
    [](const ::testing::TestParamInfo<TextRoundTripCase> &aInfo) { return std::string(aInfo.param.mNlsUse); });

}  // namespace
