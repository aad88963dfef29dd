// The CHAR and WCHAR rows: the text of every server type, pieces of long values, number
// texts against the C library's printf, dates by the connection's format, LOB data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "support/zephsrv/zephsrv_sql_codec.h"
#include "ul/uln/ulnConv.h"
#include "ul/uln/ulnConvText.h"
#include "ul/uln/ulnLob.h"
#include "uln_test_conv.h"

namespace {

using zeph::test::bytesOf;
using zeph::test::ConvFixture;
using zeph::test::ConvOutcome;
using zeph::test::wideOf;

// One expected fetch of a column. mLength is what was still undelivered before the call, in bytes
// and without the terminator, not the size of the piece itself: "hello" read through a 4-byte
// buffer gives "hel" with 5, then "lo" with 2.
struct Piece {
    std::string mText;     // delivered text (narrow; wide cases compare wideOf)
    int32_t     mLength;   // the length indicator
    const char *mState;
};

// Delivers the current column piece by piece into buffers of aSize bytes.
void expectPieces(ConvFixture &aFixture, uint32_t aCTYPE, uint32_t aSize, const std::vector<Piece> &aPieces)
{
    for (const Piece &sPiece : aPieces) {
        SCOPED_TRACE("piece " + sPiece.mText);
        // Each call continues where the previous one stopped, so the pieces must be listed in
        // order. Once a piece has arrived without 01004, the next call starts the value again,
        // which lets a test run several lists over one column without setting it anew.
        ConvOutcome sOut = aFixture.convert(aCTYPE, aSize);
        if (aCTYPE == ULN_CTYPE_WCHAR) {
            std::string sWide = wideOf(sPiece.mText);
            // The two extra bytes check the wide terminator, which a comparison as a narrow string
            // could not see.
            EXPECT_EQ(bytesOf(sOut, sWide.size() + 2), sWide + std::string(2, '\0'));
        } else {
            EXPECT_EQ(sOut.text(), sPiece.mText);
        }
        EXPECT_EQ(sOut.mLength, sPiece.mLength);
        EXPECT_EQ(sOut.state(), sPiece.mState);
        // Status 1 goes with truncation and 0 with a complete piece. Conversions that fail with
        // status 2 don't fit this helper, so the tests check them by hand.
        EXPECT_EQ(sOut.mStatus, std::string(sPiece.mState).empty() ? 0 : 1);
    }
}

TEST(ulnConvChar, NumbersAsText)
{
    ConvFixture sFixture;
    sFixture.value<int32_t>(ULN_MTYPE_INTEGER, -42);
    expectPieces(sFixture, ULN_CTYPE_CHAR, 10, {{"-42", 3, ""}});
    expectPieces(sFixture, ULN_CTYPE_WCHAR, 10, {{"-42", 6, ""}});
    sFixture.value<int16_t>(ULN_MTYPE_SMALLINT, -32767);
    expectPieces(sFixture, ULN_CTYPE_CHAR, 10, {{"-32767", 6, ""}});
    sFixture.value<int64_t>(ULN_MTYPE_BIGINT, INT64_MAX);
    // Eight bytes hold seven digits and the terminator, so the 19 digits leave 19, then 12, then 5
    // to deliver.
    expectPieces(sFixture, ULN_CTYPE_CHAR, 8, {{"9223372", 19, "01004"}, {"0368547", 12, "01004"}, {"75807", 5, ""}});
    sFixture.value<float>(ULN_MTYPE_REAL, 1.5f);
    expectPieces(sFixture, ULN_CTYPE_CHAR, 10, {{"1.5", 3, ""}});
    sFixture.value<double>(ULN_MTYPE_DOUBLE, 0.1);
    expectPieces(sFixture, ULN_CTYPE_CHAR, 10, {{"0.1", 3, ""}});
    sFixture.value<double>(ULN_MTYPE_DOUBLE, -1.5e-300);
    expectPieces(sFixture, ULN_CTYPE_WCHAR, 64, {{"-1.5E-300", 18, ""}});
    // An interval reads as a number of days: 129600 / 86400 seconds = 1.5.
    mtdIntervalValue sInterval = {129600, 0};  // one day and twelve hours
    sFixture.value(ULN_MTYPE_INTERVAL, sInterval);
    expectPieces(sFixture, ULN_CTYPE_CHAR, 10, {{"1.5", 3, ""}});
    expectPieces(sFixture, ULN_CTYPE_WCHAR, 10, {{"1.5", 6, ""}});
    expectPieces(sFixture, ULN_CTYPE_CHAR, 3, {{"1.", 3, "01004"}, {"5", 1, ""}});
}

TEST(ulnConvChar, RealAndDoubleTextsEqualThePrintfForms)
{
    ConvFixture     sFixture;
    // The fixed seed makes every run test the same values.
    std::mt19937_64 sRandom(11);
    for (int i = 0; i < 3000; i++) {
        uint64_t sBits = sRandom();
        double   sValue;
        // Random bits reach the whole exponent range, and also NaN and infinity, which are skipped
        // below.
        memcpy(&sValue, &sBits, 8);
        if (!std::isfinite(sValue)) {
            continue;
        }
        // Random bits rarely give numbers of everyday size. Every fourth value is therefore an
        // integer below 1000000 scaled by a power of two from -30 to 29; the largest is about
        // 5.4e14, which %.15G still prints without an exponent.
        if (i % 4 == 0) {
            sValue = std::ldexp((double)(sRandom() % 1000000), (int)(sRandom() % 60) - 30);
        }
        char sExpected[64];
        snprintf(sExpected, sizeof(sExpected), "%.15G", sValue);
        sFixture.value<double>(ULN_MTYPE_DOUBLE, sValue);
        EXPECT_EQ(sFixture.convert(ULN_CTYPE_CHAR, 64).text(), sExpected);

        float sSingle = (float)sValue;
        // Many doubles lie beyond the range of float; for those only the DOUBLE text is compared.
        if (std::isfinite(sSingle)) {
            snprintf(sExpected, sizeof(sExpected), "%.7G", (double)sSingle);
            sFixture.value<float>(ULN_MTYPE_REAL, sSingle);
            EXPECT_EQ(sFixture.convert(ULN_CTYPE_CHAR, 64).text(), sExpected);
        }
    }
}

TEST(ulnConvChar, TextAndNationalText)
{
    ConvFixture sFixture;
    sFixture.text(ULN_MTYPE_CHAR, "hello");
    expectPieces(sFixture, ULN_CTYPE_CHAR, 4, {{"hel", 5, "01004"}, {"lo", 2, ""}});
    sFixture.text(ULN_MTYPE_VARCHAR, "hello");
    expectPieces(sFixture, ULN_CTYPE_WCHAR, 8, {{"hel", 10, "01004"}, {"lo", 4, ""}});
    // The explicit length is needed because the text starts with a zero byte. The high byte of
    // each character comes first.
    sFixture.column(ULN_MTYPE_NVARCHAR, "\0n\0a\0t", 6);  // UTF-16 on the wire
    expectPieces(sFixture, ULN_CTYPE_CHAR, 10, {{"nat", 3, ""}});
    expectPieces(sFixture, ULN_CTYPE_WCHAR, 6, {{"na", 6, "01004"}, {"t", 2, ""}});
}

TEST(ulnConvChar, BitsNibblesAndBytes)
{
    ConvFixture sFixture;
    sFixture.column(ULN_MTYPE_BIT, "\x80", 1, 1);
    expectPieces(sFixture, ULN_CTYPE_CHAR, 2, {{"1", 1, ""}});
    // One byte can't hold even the two-byte terminator. The byte must stay 0xEE, while the length
    // still reports the 2 bytes the digit needs.
    ConvOutcome sOut = sFixture.convert(ULN_CTYPE_WCHAR, 1);
    EXPECT_EQ(sOut.mBytes[0], 0xEE) << "nothing fits a 1-byte wide buffer";
    EXPECT_EQ(sOut.state(), "01004");
    EXPECT_EQ(sOut.mLength, 2);

    // The last argument counts bits, taken from the high end of each byte; the low six bits of
    // 0x40 are padding and must not appear in the text.
    sFixture.column(ULN_MTYPE_VARBIT, "\xA5\x40", 2, 10);  // 1010010101
    expectPieces(sFixture, ULN_CTYPE_CHAR, 6, {{"10100", 10, "01004"}, {"10101", 5, ""}});
    // Fourteen bytes hold six wide digits and the terminator, so the piece ends inside a byte of
    // the source and the next must resume at bit 6.
    expectPieces(sFixture, ULN_CTYPE_WCHAR, 14, {{"101001", 20, "01004"}, {"0101", 8, ""}});

    // Three nibbles fill one and a half bytes; the final 0 is padding.
    sFixture.column(ULN_MTYPE_NIBBLE, "\x1A\xF0", 2, 3);
    expectPieces(sFixture, ULN_CTYPE_CHAR, 3, {{"1A", 3, "01004"}, {"F", 1, ""}});
    expectPieces(sFixture, ULN_CTYPE_WCHAR, 6, {{"1A", 6, "01004"}, {"F", 2, ""}});

    sFixture.column(ULN_MTYPE_VARBYTE, "\x0A\xFF", 2);
    expectPieces(sFixture, ULN_CTYPE_CHAR, 10, {{"0AFF", 4, ""}});
    expectPieces(sFixture, ULN_CTYPE_WCHAR, 10, {{"0AFF", 8, ""}});
    expectPieces(sFixture, ULN_CTYPE_CHAR, 3, {{"0A", 4, "01004"}, {"FF", 2, ""}});
    sFixture.column(ULN_MTYPE_BINARY, "\x01\x23\x45", 3);
    expectPieces(sFixture, ULN_CTYPE_CHAR, 10, {{"012345", 6, ""}});

    // BINARY converts to CHAR but not to WCHAR, unlike VARBYTE above. The message carries the
    // number of the refused C type.
    sOut = sFixture.convert(ULN_CTYPE_WCHAR, 10);
    EXPECT_EQ(sOut.state(), "HY003");
    EXPECT_EQ(sOut.mDiags.at(0).mMessage, "Invalid application buffer type : -8.");
    EXPECT_EQ(sOut.mStatus, 2);
}

TEST(ulnConvChar, DatesByTheConnectionsFormat)
{
    ConvFixture  sFixture;
    // Month, day and hour are packed from bits 10, 5 and 0, and minute, second and microsecond
    // from bits 26, 20 and 0. The 250000 microseconds don't show in the default format.
    mtdDateValue sDate = {2024, (uint16_t)((3 << 10) | (15 << 5) | 13), (5u << 26) | (7u << 20) | 250000};
    sFixture.value(ULN_MTYPE_TIMESTAMP, sDate);
    expectPieces(sFixture, ULN_CTYPE_CHAR, 64, {{"2024/03/15 13:05:07", 19, ""}});
    expectPieces(sFixture, ULN_CTYPE_CHAR, 8, {{"2024/03", 19, "01004"}, {"/15 13:", 12, "01004"}, {"05:07", 5, ""}});
    expectPieces(sFixture, ULN_CTYPE_WCHAR, 16, {{"2024/03", 38, "01004"}, {"/15 13:", 24, "01004"}, {"05:07", 10, ""}});
    char sFormat[] = "YYYY-MM-DD";
    sFixture.mHandles.mDbc->mDateFormat = sFormat;
    expectPieces(sFixture, ULN_CTYPE_CHAR, 64, {{"2024-03-15", 10, ""}});
    // The connection points at the local array, which is destroyed before sFixture, so the pointer
    // is taken back here.
    sFixture.mHandles.mDbc->mDateFormat = nullptr;
}

TEST(ulnConvChar, InlineLobs)
{
    ConvFixture sFixture;
    uint8_t     sData[] = "\xED\x95\x9C\xEA\xB8\x80xy";  // two Korean characters and "xy" in UTF-8
    ulnLob      sLob = ConvFixture::inlineLob(2, sData, 8);
    sFixture.lob(ULN_MTYPE_CLOB, &sLob);
    sFixture.mHandles.mDbc->mClientLangModule = &mtclKSC5601;  // each character becomes 2 bytes
    std::string sAll;
    // A 2-byte buffer takes one byte and the terminator, so even a two-byte Korean character is
    // split between calls. The six result bytes need six calls; the limit of 10 stops a conversion
    // that never finishes.
    for (int i = 0; i < 10; i++) {
        ConvOutcome sOut = sFixture.convert(ULN_CTYPE_CHAR, 2);
        sAll += sOut.text();
        if (sOut.state() != "01004") {
            EXPECT_EQ(sOut.mLength, 1) << "the last piece reports its own length";
            break;
        }
        // The 8 stored bytes become 6 in the client's character set, so the stored size can't
        // serve as the remaining length.
        EXPECT_EQ(sOut.mLength, -4) << "SQL_NO_TOTAL until the last piece";
    }
    EXPECT_EQ(sAll, "\xC7\xD1\xB1\xDB" "xy");

    sFixture.mHandles.mDbc->mClientLangModule = &mtclUTF8;
    sLob.mType = 1;
    uint8_t sBinary[] = {0x0A, 0xFF, 0x10};
    sLob.mData = sBinary;
    sLob.mSize = 3;
    sFixture.mColumn.mMTYPE = ULN_MTYPE_BLOB;
    // The column still refers to sLob, changed in place above, so the position must go back to the
    // start by hand.
    sFixture.mColumn.mGDPosition = 0;
    ConvOutcome sOut = sFixture.convert(ULN_CTYPE_CHAR, 5);
    EXPECT_EQ(sOut.text(), "0AFF");
    // Hex text has a known size, two digits for each of the 3 bytes, so a BLOB reports a real
    // length where the CLOB could not.
    EXPECT_EQ(sOut.mLength, 6);
    sOut = sFixture.convert(ULN_CTYPE_CHAR, 0, true);
    EXPECT_EQ(sOut.mLength, 2) << "a null buffer reports the rest";
    // The position counts source bytes, not hex digits: "0AFF" used up two.
    EXPECT_EQ(sFixture.mColumn.mGDPosition, 2u) << "and keeps the position";
    sOut = sFixture.convert(ULN_CTYPE_WCHAR, 10);
    EXPECT_EQ(bytesOf(sOut, 6), wideOf("10") + std::string(2, '\0'));
    EXPECT_EQ(sOut.mLength, 4);

    sLob.mData = nullptr;  // the data did not come with the row: the server is asked
    sFixture.mColumn.mGDPosition = 0;
    sOut = sFixture.convert(ULN_CTYPE_CHAR, 10);
    EXPECT_EQ(sOut.state(), "08003") << "the fixture has no connection to ask";
    EXPECT_EQ(sOut.mStatus, 2);
}

}  // namespace

namespace {

// The default model is written without the scanner; it must give the model's bytes,
// and refuse what the model refuses, for every kind of field the peer may send.
TEST(ulnConvChar, DefaultDateFormEqualsTheModel)
{
    std::mt19937 sRandom(5);
    const char   sFormat[] = "YYYY/MM/DD HH:MI:SS";
    for (int i = 0; i < 5000; i++) {
        mtdDateValue sDate;
        // Every fifth year is any 16-bit value, negative ones included; the others run from 1500
        // to 2199.
        sDate.mYear = (int16_t)(i % 5 == 0 ? (int32_t)(sRandom() % 65536) - 32768 : 1500 + (int32_t)(sRandom() % 700));
        // Every seventh value is raw bits, which can give month 0 or hour 31. The others stop at
        // day 28, so the day exists in every month.
        sDate.mMonDayHour = (uint16_t)(i % 7 == 0 ? sRandom() : ((1 + sRandom() % 12) << 10) |
                                                                    ((1 + sRandom() % 28) << 5) | (sRandom() % 24));
        // Raw bits can give minutes and seconds up to 63 and microseconds above 999999.
        sDate.mMinSecMic = i % 11 == 0 ? (uint32_t)sRandom()
                                       : ((uint32_t)(sRandom() % 60) << 26) | ((uint32_t)(sRandom() % 60) << 20) |
                                             (uint32_t)(sRandom() % 1000000);
        uint8_t  sOurs[129];
        uint8_t  sModel[129];
        uint32_t sOursLength = 0;
        uint32_t sModelLength = 0;
        int32_t  sOursRc = ulncDateToText(&sDate, sFormat, sOurs, sizeof(sOurs), &sOursLength);
        int32_t  sModelRc = mtdDateInterfaceToChar(&sDate, sModel, &sModelLength, sizeof(sModel),
                                                   reinterpret_cast<const uint8_t *>(sFormat), (int32_t)strlen(sFormat));
        ASSERT_EQ(sOursRc, sModelRc) << i;
        // After a refusal only the return codes have to agree; the buffers are not compared.
        if (sOursRc == 0) {
            ASSERT_EQ(std::string(reinterpret_cast<char *>(sOurs), sOursLength),
                      std::string(reinterpret_cast<char *>(sModel), sModelLength));
        }
    }
}

}  // namespace

namespace {

// Passed to the fixture so that the wire form comes from the test server's codec and not from the
// code under test.
bool encodeNumeric(const std::string &aText, std::string *aWire)
{
    return zeph::test::sql::sqlNumericFromText(aText, aWire);
}

TEST(ulnConvChar, NumericsAsTextInPieces)
{
    ConvFixture sFixture;
    sFixture.numeric("12345.67", encodeNumeric);
    expectPieces(sFixture, ULN_CTYPE_CHAR, 64, {{"12345.67", 8, ""}});
    // The decimal point counts as a character and may end a piece: 8, then 5, then 2 bytes remain.
    expectPieces(sFixture, ULN_CTYPE_CHAR, 4, {{"123", 8, "01004"}, {"45.", 5, "01004"}, {"67", 2, ""}});
    expectPieces(sFixture, ULN_CTYPE_WCHAR, 8, {{"123", 16, "01004"}, {"45.", 10, "01004"}, {"67", 4, ""}});
    sFixture.numeric("-42", encodeNumeric);
    expectPieces(sFixture, ULN_CTYPE_CHAR, 64, {{"-42", 3, ""}});
    sFixture.numeric("120", encodeNumeric);
    expectPieces(sFixture, ULN_CTYPE_CHAR, 64, {{"120", 3, ""}});
}

}  // namespace
