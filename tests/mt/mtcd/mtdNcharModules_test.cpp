// The NCHAR and NVARCHAR modules over the real UTF-8 and UTF-16 language modules:
// character counts, literal conversion checked against glibc iconv, Unicode literals,
// national blank padding and order, the NCHAR interface and its room checks.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/vqi/vqi.h"
#include "mt/mtcc/mtc.h"
#include "mt/mtcl/mtl.h"
#include "support/zeph_test_text.h"

namespace {

using zeph::test::errorText;
using zeph::test::hexOf;

// The character sets of one test: the database and the national one.
class National : public ::testing::Test {
protected:
    // The character sets are global pointers that the modules read while they work, so this must
    // run before the first conversion of a test.
    void use(const mtlModule *aDatabase, const mtlModule *aNational)
    {
        mtlDBCharSet       = aDatabase;
        mtlNationalCharSet = aNational;
    }
    // Clears both globals, so that no test can pass by using the sets another one left behind.
    void TearDown() override
    {
        mtlDBCharSet       = nullptr;
        mtlNationalCharSet = nullptr;
    }
};

// Builds a value as the modules expect it: a 2-byte length in machine order, then the text. An
// empty text gives length 0, which is the null value.
std::vector<uint8_t> textValue(const std::string &aBytes)
{
    std::vector<uint8_t> v(2 + aBytes.size());
    uint16_t             n = (uint16_t)aBytes.size();
    memcpy(v.data(), &n, 2);
    memcpy(v.data() + 2, aBytes.data(), aBytes.size());
    return v;
}

// The independent reference for the conversions. The text must be valid in aFrom, since a failed
// conversion fails the test.
std::string iconvOf(const char *aTo, const char *aFrom, const std::string &aText)
{
    iconv_t sCd = iconv_open(aTo, aFrom);
    EXPECT_NE(sCd, (iconv_t)-1);
    // Four output bytes for each input byte, plus some spare, are enough for the sets used here.
    std::string sOut(aText.size() * 4 + 8, '\0');
    // iconv takes a pointer to non-const input but does not write through it.
    char       *sIn = const_cast<char *>(aText.data()), *sDst = sOut.data();
    size_t      sInLeft = aText.size(), sOutLeft = sOut.size();
    EXPECT_NE(iconv(sCd, &sIn, &sInLeft, &sDst, &sOutLeft), (size_t)-1);
    iconv_close(sCd);
    // sOutLeft is what iconv left unused, so the difference is the length written.
    sOut.resize(sOut.size() - sOutLeft);
    return sOut;
}

struct Parsed {
    std::string mBytes;  // the text bytes, or "ROOM" or the error
    mtcColumn   mColumn;
    uint32_t    mOffset;
};

// Converts one literal with guard bytes behind the buffer, like a caller that has just aBufferSize
// bytes. aKind chooses the set the literal is read in: 0 the database's, 1 the template's
// language, 2 the database's with Unicode escapes.
Parsed parse(const mtdModule &aModule, const mtlModule *aNational, const std::string &aText, uint32_t aKind = 0,
             uint32_t aBufferSize = 256, mtcTemplate *aTemplate = nullptr)
{
    std::vector<uint8_t> sBuffer(aBufferSize + 8, 0xEE);
    Parsed               sOut{};
    sOut.mColumn.language = aNational;
    // The kind of literal is held in the column flag from bit 12 up.
    sOut.mColumn.flag     = aKind << 12;
    // Set to neither success nor a likely result, so a module that leaves it untouched is reported
    // as "ROOM".
    int32_t sResult       = 9;
    vqiClearError();
    int32_t sRc = aModule.value(aTemplate, &sOut.mColumn, sBuffer.data(), &sOut.mOffset, aBufferSize, aText.data(),
                                (uint32_t)aText.size(), &sResult);
    for (uint32_t i = aBufferSize; i < sBuffer.size(); i++) {
        EXPECT_EQ(sBuffer[i], 0xEE) << "written past the buffer";
    }
    if (sRc != 0) {
        sOut.mBytes = errorText();
    } else if (sResult != 0) {
        sOut.mBytes = "ROOM";
    } else {
        uint16_t n;
        // The length counts bytes, not characters, also for UTF-16.
        memcpy(&n, sBuffer.data() + sOut.mColumn.offset, 2);
        sOut.mBytes = std::string((const char *)sBuffer.data() + sOut.mColumn.offset + 2, n);
    }
    return sOut;
}

TEST_F(National, LiteralsAgreeWithIconv)
{
    const std::string sTexts[] = {"abc", "a\xC3\xA9z", "\xE4\xB8\xAD\xE6\x96\x87", "\xEA\xB0\x80\xEB\x82\x98",
                                  "x''y", "\xE2\x82\xAC 5"};
    use(&mtclUTF8, &mtclUTF16);
    for (const std::string &t : sTexts) {
        std::string sUnquoted = t;
        size_t      sAt       = sUnquoted.find("''");
        if (sAt != std::string::npos) {
            // Removes one quote of the pair, because iconv knows nothing of literal quoting.
            sUnquoted.erase(sAt, 1);
        }
        Parsed p = parse(mtcdNchar, &mtclUTF16, t);
        // UTF-16BE is named with its byte order, so iconv writes no byte order mark that the
        // module's result would lack.
        EXPECT_EQ(hexOf((const uint8_t *)p.mBytes.data(), (uint32_t)p.mBytes.size()),
                  hexOf((const uint8_t *)iconvOf("UTF-16BE", "UTF-8", sUnquoted).data(),
                        (uint32_t)iconvOf("UTF-16BE", "UTF-8", sUnquoted).size()))
            << t;
        Parsed q = parse(mtcdNvarchar, &mtclUTF16, t);
        EXPECT_EQ(q.mBytes, p.mBytes);
        // Precision counts characters. Each character in these samples takes one 2-byte unit, so
        // half the byte count is the number expected.
        EXPECT_EQ((uint32_t)p.mColumn.precision, (uint32_t)iconvOf("UTF-16BE", "UTF-8", sUnquoted).size() / 2);
    }
    // EUC-KR text into a UTF-8 national set.
    use(&mtclKSC5601, &mtclUTF8);
    std::string sKorean = iconvOf("EUC-KR", "UTF-8", "\xEA\xB0\x80\xEB\x82\x98x");
    Parsed      k       = parse(mtcdNchar, &mtclUTF8, sKorean);
    EXPECT_EQ(k.mBytes, "\xEA\xB0\x80\xEB\x82\x98x");
    EXPECT_EQ(k.mColumn.precision, 3);
    // The size allows three bytes for each of the 3 characters plus the 2-byte length, 11 in all,
    // though the text itself takes only 7 bytes.
    EXPECT_EQ(k.mColumn.size, 3u * 3 + 2);
    // The same set copies; the template's language for kind 1.
    use(&mtclUTF8, &mtclUTF8);
    EXPECT_EQ(parse(mtcdNchar, &mtclUTF8, "a\xC3\xA9").mBytes, "a\xC3\xA9");
    mtcTemplate sTemplate{};
    sTemplate.language = &mtclUTF16;
    // Given with its length because the text contains NUL bytes. The doubled quote is two 2-byte
    // characters here, so a search for single quote bytes would not recognise the pair.
    std::string sUtf16 = std::string("\0a\0'\0'", 6);
    EXPECT_EQ(parse(mtcdNchar, &mtclUTF8, sUtf16, 1, 256, &sTemplate).mBytes, "a'");
    EXPECT_EQ(parse(mtcdNchar, &mtclUTF8, "a'b").mBytes, "ERR 21011011");
    // The empty literal still gets precision 1, since a column cannot have 0 characters here.
    EXPECT_EQ(parse(mtcdNchar, &mtclUTF8, "").mColumn.precision, 1);
}

TEST_F(National, UnicodeLiterals)
{
    struct Case {
        const mtlModule *mNational;
        std::string      mText;
        std::string      mExpect;
    };
    // An escape is a backslash and four hex digits: 0041 gives A, in one byte or two depending on
    // the national set. A wrong digit and a text that ends too early give the same error, while a
    // lone quote has another.
    const Case sCases[] = {
        {&mtclUTF16, "\\0041", std::string("\0A", 2)},
        {&mtclUTF8, "\\0041", "A"},
        {&mtclUTF8, "x\\00e9y", "x\xC3\xA9y"},
        {&mtclUTF16, "\\00G1", "ERR 21042029"},
        {&mtclUTF8, "ab\\004", "ERR 21042029"},
        {&mtclUTF8, "it''s", "it's"},
        {&mtclUTF8, "it's", "ERR 21011011"},
    };
    use(&mtclUTF8, nullptr);
    for (const Case &c : sCases) {
        // The national set changes with each case; the database set stays as set above the loop.
        mtlNationalCharSet = c.mNational;
        EXPECT_EQ(parse(mtcdNchar, c.mNational, c.mText, 2).mBytes, c.mExpect) << c.mText;
    }
    // Straight through the interface: one target byte short of the escape's character.
    uint8_t        sOut[4];
    // The escape is U+00E9, which takes two bytes in UTF-8, C3 A9.
    uint8_t       *sTarget = sOut;
    uint32_t       sCount  = 0;
    const uint8_t *sText   = (const uint8_t *)"\\00e9";
    EXPECT_EQ(mtdNcharInterfaceToNchar4UnicodeLiteral(&mtclUTF8, &mtclUTF8, sText, sText + 6, &sTarget, sOut, &sCount),
              -1);
    EXPECT_EQ(vqiGetErrorCode(), 0x2101D01Bu);
    // The target is passed by address and may have been moved, so it is set back before the second
    // call.
    sTarget = sOut;
    EXPECT_EQ(mtdNcharInterfaceToNchar4UnicodeLiteral(&mtclUTF8, &mtclUTF8, sText, sText + 5, &sTarget, sOut + 1,
                                                      &sCount),
              -1);
}

TEST_F(National, ConvertedCharacterNeverPassesTheBuffer)
{
    // A 3-byte UTF-8 character with 2 bytes of room left: no room, nothing written.
    use(&mtclUTF16, &mtclUTF8);
    std::string sText = std::string("\0a\x4E\x2D", 4);  // a, then U+4E2D (3 bytes in UTF-8)
    // Of 5 bytes, 2 go to the length and 1 to the a, which leaves 2 for a character of 3.
    EXPECT_EQ(parse(mtcdNchar, &mtclUTF8, sText, 0, 5).mBytes, "ROOM");
    EXPECT_EQ(parse(mtcdNvarchar, &mtclUTF8, sText, 0, 5).mBytes, "ROOM");
    // 2 + 1 + 3 = 6 is an exact fit and must be accepted.
    EXPECT_EQ(parse(mtcdNchar, &mtclUTF8, sText, 0, 6).mBytes, "a\xE4\xB8\xAD");
    use(&mtclUTF8, &mtclUTF8);
    // With equal sets the text is copied without conversion, and that path needs the same room
    // check.
    EXPECT_EQ(parse(mtcdNchar, &mtclUTF8, "a\xE4\xB8\xAD", 0, 5).mBytes, "ROOM");
}

TEST_F(National, PrecisionEstimateAndCanonize)
{
    use(&mtclUTF8, &mtclUTF8);
    // The literal is split because a hex escape would otherwise take the b as a further digit.
    std::vector<uint8_t> v = textValue("a\xC3\xA9"
                                       "b");
    mtcColumn sColumn{};
    sColumn.language = &mtclUTF8;
    int32_t p = 0, s = 0;
    EXPECT_EQ(mtcdNchar.getPrecision(&sColumn, v.data(), 1, &p, &s), 0);
    // Three characters in four bytes.
    EXPECT_EQ(p, 3);
    // C3 opens a 2-byte character that the text does not finish, so counting must stop with an
    // error and not read on.
    std::vector<uint8_t> sBad = textValue("a\xC3");
    EXPECT_EQ(mtcdNvarchar.getPrecision(&sColumn, sBad.data(), 1, &p, &s), -1);
    EXPECT_EQ(vqiGetErrorCode(), 0x21030026u);

    uint32_t sSize = 0, sArgs = 1;
    // The highest precision accepted for UTF-8: 21843 * 3 + 2 = 65531 bytes.
    int32_t  sPrecision = 21843;
    EXPECT_EQ(mtcdNchar.estimate(&sSize, &sArgs, &sPrecision, &s), 0);
    EXPECT_EQ(sSize, 65531u);
    sPrecision = 21844;
    EXPECT_EQ(mtcdNchar.estimate(&sSize, &sArgs, &sPrecision, &s), -1);
    use(&mtclUTF8, &mtclUTF16);
    // For UTF-16 a character counts two bytes, so the limit lies higher: 32766 * 2 + 2 = 65534.
    sPrecision = 32766;
    EXPECT_EQ(mtcdNvarchar.estimate(&sSize, &sArgs, &sPrecision, &s), 0);
    EXPECT_EQ(sSize, 65534u);
    sPrecision = 32767;
    EXPECT_EQ(mtcdNvarchar.estimate(&sSize, &sArgs, &sPrecision, &s), -1);
    sArgs = 2;
    EXPECT_EQ(mtcdNchar.estimate(&sSize, &sArgs, &sPrecision, &s), -1);
    EXPECT_EQ(vqiGetErrorCode(), 0x2100F00Fu);

    // Canonizes one value to precision aTo and returns the text bytes in hex, or the error. The
    // result is read through sOut, because canonize may point it at the source instead of filling
    // sResult.
    auto canon = [](const mtdModule &m, const mtlModule *aLanguage, const std::vector<uint8_t> &aValue, int32_t aTo) {
        mtcColumn c{};
        c.language  = aLanguage;
        c.precision = aTo;
        alignas(2) uint8_t sResult[64];
        void              *sOut = sResult;
        vqiClearError();
        if (m.canonize(&c, &sOut, nullptr, nullptr, (void *)aValue.data(), nullptr, nullptr) != 0) {
            return errorText();
        }
        uint16_t n;
        memcpy(&n, sOut, 2);
        return hexOf((const uint8_t *)sOut + 2, n);
    };
    use(&mtclUTF8, &mtclUTF8);
    // Padding goes by characters: 3 are present, so 2 blanks are added although the text already
    // has 4 bytes.
    EXPECT_EQ(canon(mtcdNchar, &mtclUTF8, v, 5), "61 C3 A9 62 20 20");
    EXPECT_EQ(canon(mtcdNchar, &mtclUTF8, v, 2), "ERR 2100D00D");
    EXPECT_EQ(canon(mtcdNvarchar, &mtclUTF8, v, 3), "61 C3 A9 62");
    EXPECT_EQ(canon(mtcdNvarchar, &mtclUTF8, v, 2), "ERR 2100D00D");
    use(&mtclUTF8, &mtclUTF16);
    std::vector<uint8_t> w = textValue(std::string("\0a\0b", 4));
    // The blank of the national set is used, which is 00 20 in UTF-16 and not a single byte.
    EXPECT_EQ(canon(mtcdNchar, &mtclUTF16, w, 4), "00 61 00 62 00 20 00 20");
}

TEST_F(National, OrdersWithTheNationalBlank)
{
    // Compares two texts through one of the six key functions, ascending in even slots and
    // descending in odd ones, and reduces the result to its sign.
    auto order = [](const mtdModule &m, const std::string &a, const std::string &b, int aSlot) {
        std::vector<uint8_t> x = textValue(a), y = textValue(b);
        mtdValueInfo         l = {nullptr, x.data(), 0, 1}, r = {nullptr, y.data(), 0, 1};
        // Stored values are the bare text with an outside length, so they start behind the 2-byte
        // length field.
        mtdValueInfo         sl = {nullptr, x.data() + 2, (uint32_t)a.size(), 1},
                     sr = {nullptr, y.data() + 2, (uint32_t)b.size(), 1};
        mtdCompareFunc f[6] = {m.keyMtdMtdAsc,     m.keyMtdMtdDesc,      m.keyStoredMtdAsc,
                               m.keyStoredMtdDesc, m.keyStoredStoredAsc, m.keyStoredStoredDesc};
        // Slots 2 and 3 take a stored value on the left only, slots 4 and 5 on both sides.
        int32_t v = f[aSlot](aSlot >= 2 ? &sl : &l, aSlot >= 4 ? &sr : &r);
        return v < 0 ? -1 : (v > 0 ? 1 : 0);
    };
    use(&mtclUTF8, &mtclUTF16);
    std::string a(std::string("\0a", 2)), aBlank(std::string("\0a\0 ", 4)), aOther(std::string("\0a\0b", 4));
    std::string aByteBlank(std::string("\0a ", 3));
    for (int i = 0; i < 6; i++) {
        // NCHAR ignores trailing national blanks, so the two are equal in either direction.
        EXPECT_EQ(order(mtcdNchar, a, aBlank, i), 0) << i;
        EXPECT_EQ(order(mtcdNchar, a, aOther, i), i % 2 == 0 ? -1 : 1) << i;
        EXPECT_EQ(order(mtcdNchar, a, aByteBlank, i), 0) << i;  // a last single byte is not read
        // NVARCHAR does not ignore them: the longer text is the greater one.
        EXPECT_EQ(order(mtcdNvarchar, aBlank, a, i), i % 2 == 0 ? 1 : -1) << i;
        // An empty text is null and sorts last, ascending and descending alike.
        EXPECT_EQ(order(mtcdNchar, "", a, i), 1) << i;
    }
    use(&mtclUTF8, &mtclUTF8);
    EXPECT_EQ(order(mtcdNchar, "ab", "ab  ", 0), 0);
    // The tab (0x09) is lower than the blank (0x20), yet the shorter text comes first. Padding it
    // with blanks and comparing the bytes would give the opposite order.
    EXPECT_EQ(order(mtcdNchar, "ab", "ab\t", 0), -1);
}

TEST_F(National, InterfaceConversions)
{
    use(&mtclUTF8, &mtclUTF16);
    mtcColumn sColumn{};
    // The interface calls find the precision of the result in the first stack entry's column, so
    // that column is changed between calls.
    mtcStack  sStack{&sColumn, nullptr};
    sColumn.precision = 10;
    std::vector<uint8_t> sSource = textValue(std::string("\0a\0b", 4));
    uint8_t              sText[32];
    uint16_t             sLength = 0;
    // This form writes bare text and returns the length separately; the ones that build a value
    // put the length in front.
    EXPECT_EQ(mtdNcharInterfaceToChar2(&sStack, &mtclUTF16, &mtclAscii, sSource.data(), sText, &sLength), 0);
    EXPECT_EQ(sLength, 2);
    EXPECT_EQ(std::string((const char *)sText, 2), "ab");

    alignas(2) uint8_t sDest[64];
    EXPECT_EQ(mtdNcharInterfaceToNchar(&sStack, &mtclUTF16, &mtclUTF8, sSource.data(), sDest), 0);
    EXPECT_EQ(hexOf(sDest, 4), "02 00 61 62");
    const uint8_t sUtf8[] = {0xE4, 0xB8, 0xAD, 'x'};
    EXPECT_EQ(mtdNcharInterfaceToNchar2(&sStack, &mtclUTF8, &mtclUTF16, sUtf8, 4, sDest), 0);
    // The length field in front is 4 bytes, in machine order, while the characters behind it are
    // big-endian.
    EXPECT_EQ(hexOf(sDest, 6), "04 00 4E 2D 00 78");

    // Room: the CHAR results take precision bytes; an unconverted copy is checked too.
    sColumn.precision = 1;
    // Two ASCII bytes do not fit precision 1.
    EXPECT_EQ(mtdNcharInterfaceToChar(&sStack, &mtclUTF16, &mtclAscii, sSource.data(), sDest), -1);
    EXPECT_EQ(vqiGetErrorCode(), 0x2101D01Bu);
    EXPECT_EQ(mtdNcharInterfaceToChar(&sStack, &mtclUTF16, &mtclUTF16, sSource.data(), sDest), -1);
    EXPECT_EQ(vqiGetErrorCode(), 0x2101D01Bu);
    // Four bytes are just what the unconverted text needs.
    sColumn.precision = 4;
    EXPECT_EQ(mtdNcharInterfaceToChar(&sStack, &mtclUTF16, &mtclUTF16, sSource.data(), sDest), 0);
    // Precision 0 still takes an empty text, but not a single character.
    sColumn.precision = 0;
    std::vector<uint8_t> sEmpty = textValue("");
    EXPECT_EQ(mtdNcharInterfaceToChar(&sStack, &mtclUTF16, &mtclAscii, sEmpty.data(), sDest), 0);
    EXPECT_EQ(mtdNcharInterfaceToChar(&sStack, &mtclUTF16, &mtclAscii, sSource.data(), sDest), -1);
}

}  // namespace
