// The ECHAR and EVARCHAR modules with a toy template: an XOR cipher whose key is the
// column's encryption information, and a comparison code that is the plain text itself.
// Literals, order and hash by the code only, the four canonize states, and the room
// and size refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/vqi/vqi.h"
#include "mt/mtcc/mtc.h"
#include "support/zeph_test_text.h"

namespace {

using zeph::test::errorText;
using zeph::test::hexOf;

std::string gLastCoded;       // the plain text the last code was made of
// Shared by all tests here, so a test that raises it must set it back to 1 or later codes grow
// too.
uint32_t    gCodeRepeat = 1;  // the code repeats the text this often (to make long codes)

// XORs each byte with the first key byte, so the cipher is as long as the text and a key byte of 0
// leaves the text as it is.
int32_t toyEncrypt(mtdValueInfo *, const uint8_t *aKey, const uint8_t *aPlain, uint16_t aLength, uint8_t *aCipher,
                   void *aValue)
{
    for (uint16_t i = 0; i < aLength; i++) {
        aCipher[i] = aPlain[i] ^ aKey[0];
    }
    // The cipher length goes out through aValue as two bytes. memcpy is used because the untyped
    // pointer promises no alignment.
    memcpy(aValue, &aLength, 2);
    return 0;
}

// The same XOR undoes toyEncrypt: with key 0x5A, 'a' (0x61) becomes 0x3B and then 0x61 again.
int32_t toyDecrypt(mtdValueInfo *, const uint8_t *aKey, const uint8_t *aCipher, uint16_t aLength, uint8_t *aPlain,
                   uint16_t *aPlainLength)
{
    for (uint16_t i = 0; i < aLength; i++) {
        aPlain[i] = aCipher[i] ^ aKey[0];
    }
    *aPlainLength = aLength;
    return 0;
}

// Keeps the text it was given in gLastCoded, so a test can see whether the module trimmed it
// first. It does not check room: aCode must hold aLength * gCodeRepeat bytes, and that product
// must stay within 16 bits.
int32_t toyCode(const uint8_t *aPlain, uint16_t aLength, uint8_t *aCode, uint16_t *aCodeLength)
{
    gLastCoded.assign((const char *)aPlain, aLength);
    uint32_t n = 0;
    for (uint32_t r = 0; r < gCodeRepeat; r++) {
        memcpy(aCode + n, aPlain, aLength);
        n += aLength;
    }
    *aCodeLength = (uint16_t)n;
    return 0;
}

mtcTemplate toyTemplate()
{
    mtcTemplate t{};
    t.encrypt         = toyEncrypt;
    t.decrypt         = toyDecrypt;
    t.makeCompareCode = toyCode;
    return t;
}

// What one literal gave: the bytes of the value on success, otherwise mValue stays empty and
// mError tells why.
struct Parsed {
    std::vector<uint8_t> mValue;
    std::string          mError;  // "ROOM" or the error, else empty
    mtcColumn            mColumn;
    uint32_t             mOffset;
};

// Runs a module's literal conversion on a buffer with 8 guard bytes behind the size it is told. A
// return code other than 0 is an error; a return of 0 with sResult other than 0 means the buffer
// was too small.
Parsed parse(const mtdModule &aModule, const std::string &aText, uint32_t aBufferSize = 256)
{
    mtcTemplate          t = toyTemplate();
    std::vector<uint8_t> sBuffer(aBufferSize + 8, 0xEE);
    Parsed               p{};
    // Starts at neither success nor a likely result, so a module that forgets to set it shows up
    // as "ROOM".
    int32_t              sResult = 9;
    vqiClearError();
    int32_t sRc = aModule.value(&t, &p.mColumn, sBuffer.data(), &p.mOffset, aBufferSize, aText.data(),
                                (uint32_t)aText.size(), &sResult);
    for (uint32_t i = aBufferSize; i < sBuffer.size(); i++) {
        EXPECT_EQ(sBuffer[i], 0xEE) << "written past the buffer";
    }
    if (sRc != 0) {
        p.mError = errorText();
    } else if (sResult != 0) {
        p.mError = "ROOM";
    } else {
        // The value's own length fields decide how many bytes are taken, starting at the offset
        // the module chose.
        uint32_t n = aModule.actualSize(nullptr, sBuffer.data() + p.mColumn.offset, 1);
        p.mValue.assign(sBuffer.begin() + p.mColumn.offset, sBuffer.begin() + p.mColumn.offset + n);
    }
    return p;
}

TEST(EcharModules, LiteralsMakeTheirCodes)
{
    Parsed e = parse(mtcdEchar, "ab  ");
    EXPECT_EQ(gLastCoded, "ab");
    // Cipher length 4, code length 2, the text with its blanks, then the code without them. The
    // header takes 4 bytes, so the size is 4 + 4 + 2 = 10, and encPrecision is text plus code, 6.
    EXPECT_EQ(hexOf(e.mValue.data(), (uint32_t)e.mValue.size()), "04 00 02 00 61 62 20 20 61 62");
    EXPECT_EQ(e.mColumn.precision, 4);
    EXPECT_EQ(e.mColumn.encPrecision, 6u);
    EXPECT_EQ(e.mColumn.size, 10u);
    EXPECT_EQ(e.mColumn.encryptInfo[0], 0);
    // A text of blanks alone is trimmed down to one blank and not to nothing, which keeps it apart
    // from the empty literal.
    parse(mtcdEchar, "   ");
    EXPECT_EQ(gLastCoded, " ");
    // EVARCHAR keeps trailing blanks in its code, since they count in its comparison.
    parse(mtcdEvarchar, "ab  ");
    EXPECT_EQ(gLastCoded, "ab  ");
    // An empty literal is the null value, a bare header with both lengths 0. The column still gets
    // precision 1, hence a size of 4 + 1.
    Parsed n = parse(mtcdEchar, "");
    EXPECT_EQ(hexOf(n.mValue.data(), (uint32_t)n.mValue.size()), "00 00 00 00");
    EXPECT_EQ(n.mColumn.precision, 1);
    EXPECT_EQ(n.mColumn.encPrecision, 1u);
    EXPECT_EQ(n.mColumn.size, 5u);
    EXPECT_EQ(parse(mtcdEchar, "a'b").mError, "ERR 21011011");
    // The doubled quote counts once: a header of 4, four text bytes and four code bytes.
    EXPECT_EQ(parse(mtcdEvarchar, "it''s").mValue.size(), 4u + 4 + 4);
}

TEST(EcharModules, CodesThatDoNotFitAreNeverWritten)
{
    // The plain text fits, its code does not: no room, nothing past the buffer.
    EXPECT_EQ(parse(mtcdEchar, "abc", 4 + 3 + 2).mError, "ROOM");
    // Ten bytes are an exact fit, so the limit itself must be accepted.
    EXPECT_EQ(parse(mtcdEchar, "abc", 4 + 3 + 3).mError, "");
    gCodeRepeat = 200;  // a 600-byte code for a 3-byte text
    EXPECT_EQ(parse(mtcdEvarchar, "abc", 64).mError, "ROOM");
    gCodeRepeat = 30000;  // a 60000-byte code: made in the scratch area, then no room
    EXPECT_EQ(parse(mtcdEvarchar, "ab", 64).mError, "ROOM");
    gCodeRepeat = 1;
    // Only the header fits, so here the text itself already has no room.
    EXPECT_EQ(parse(mtcdEchar, "abc", 4).mError, "ROOM");
}

TEST(EcharModules, OrderAndHashUseTheCodeOnly)
{
    // Same code, different cipher bytes.
    uint8_t a[] = {2, 0, 2, 0, 0x11, 0x22, 'a', 'b'};
    // Each array holds the cipher length, the code length, the cipher bytes and then the code. The
    // cipher lengths differ as well, so a compare that started at the wrong offset would be
    // noticed.
    uint8_t b[] = {3, 0, 2, 0, 0x77, 0x66, 0x55, 'a', 'b'};
    uint8_t c[] = {1, 0, 3, 0, 0x01, 'a', 'b', 'c'};
    uint8_t z[] = {0, 0, 0, 0};
    for (const mtdModule *m : {&mtcdEchar, &mtcdEvarchar}) {
        // Calls one of the six key compares and reduces its result to -1, 0 or 1. Even slots are
        // ascending and odd ones descending.
        auto cmp = [&](int aSlot, const uint8_t *l, uint32_t ll, const uint8_t *r, uint32_t rl) {
            mtdCompareFunc f[6] = {m->keyMtdMtdAsc,     m->keyMtdMtdDesc,      m->keyStoredMtdAsc,
                                   m->keyStoredMtdDesc, m->keyStoredStoredAsc, m->keyStoredStoredDesc};
            // From slot 2 on the left side is a stored value, and from slot 4 on the right side
            // too. Only stored values are given a length; the others carry theirs in the header.
            mtdValueInfo   x = {nullptr, l, aSlot >= 2 ? ll : 0, 1}, y = {nullptr, r, aSlot >= 4 ? rl : 0, 1};
            int32_t        v = f[aSlot](&x, &y);
            return v < 0 ? -1 : (v > 0 ? 1 : 0);
        };
        for (int i = 0; i < 6; i++) {
            EXPECT_EQ(cmp(i, a, sizeof(a), b, sizeof(b)), 0) << i;
            EXPECT_EQ(cmp(i, a, sizeof(a), c, sizeof(c)), i % 2 == 0 ? -1 : 1) << i;
            // Null sorts last in both directions, so the descending compares must not simply swap
            // the ascending result.
            EXPECT_EQ(cmp(i, z, 0, a, sizeof(a)), 1) << i;
            EXPECT_EQ(cmp(i, a, sizeof(a), z, 0), -1) << i;
            EXPECT_EQ(cmp(i, z, 0, z, 0), 0) << i;
        }
        // Values that compare equal must hash alike, or a hash lookup would miss one of them.
        EXPECT_EQ(m->hash(7, nullptr, a, 1), m->hash(7, nullptr, b, 1));
        EXPECT_NE(m->hash(7, nullptr, a, 1), m->hash(7, nullptr, c, 1));
        EXPECT_TRUE(m->isNull(nullptr, z, 1));
        EXPECT_FALSE(m->isNull(nullptr, a, 1));
    }
}

// Canonize between two columns whose states are given; the result as plain text (after
// deciphering an encrypted result) and its code, or the error.
std::string canonize(const mtdModule &aModule, bool aFromCipher, bool aToCipher, const std::string &aPlain,
                     int32_t aPrecision, uint32_t aEncPrecision = 100, bool *aSame = nullptr)
{
    // A first byte of 0 marks a plain column, and 0x5A is the key of an encrypted one.
    static const uint8_t kKey[1]   = {0x5A};
    static const uint8_t kPlain[1] = {0};
    mtcTemplate          t         = toyTemplate();
    mtcColumn            sFrom{}, sTo{};
    sFrom.precision    = 20;
    sFrom.encryptInfo  = aFromCipher ? kKey : kPlain;
    sTo.precision      = aPrecision;
    sTo.encPrecision   = aEncPrecision;
    sTo.encryptInfo    = aToCipher ? kKey : kPlain;
    std::vector<uint8_t> sValue(4 + 2 * aPlain.size());
    uint16_t             n = (uint16_t)aPlain.size();
    memcpy(sValue.data(), &n, 2);
    // The toy code is as long as the text, so both length fields get the same number.
    memcpy(sValue.data() + 2, &n, 2);
    for (uint16_t i = 0; i < n; i++) {
        sValue[4 + i]     = aFromCipher ? (uint8_t)(aPlain[i] ^ kKey[0]) : (uint8_t)aPlain[i];
        // The code is made of the plain text also when the text before it is ciphered.
        sValue[4 + n + i] = (uint8_t)aPlain[i];
    }
    std::vector<uint8_t> sResult(256, 0xEE);
    // canonize gets the address of this pointer and may turn it to the source value instead of
    // filling the buffer.
    void                *sOut = sResult.data();
    mtdValueInfo         sInfo{};
    vqiClearError();
    if (aModule.canonize(&sTo, &sOut, &sInfo, &sFrom, sValue.data(), &sInfo, &t) != 0) {
        return errorText();
    }
    if (aSame != nullptr) {
        *aSame = sOut == sValue.data();
    }
    const uint8_t *r = (const uint8_t *)sOut;
    uint16_t       sCipher, sCode;
    memcpy(&sCipher, r, 2);
    memcpy(&sCode, r + 2, 2);
    std::string sText((const char *)r + 4, sCipher);
    // A source handed back as it stands is not deciphered here. Between two encrypted columns that
    // case is checked below with an empty text only.
    if (aToCipher && sOut != sValue.data()) {
        for (char &ch : sText) {
            ch = (char)(ch ^ kKey[0]);
        }
    }
    return "[" + sText + "|" + std::string((const char *)r + 4 + sCipher, sCode) + "]";
}

TEST(EcharModules, CanonizeInAllFourStates)
{
    bool sSame = false;
    for (bool sFrom : {false, true}) {
        for (bool sTo : {false, true}) {
            SCOPED_TRACE(std::to_string(sFrom) + std::to_string(sTo));
            // ECHAR pads the text to the precision of 5 but leaves the code alone, so padding does
            // not change how the value compares.
            EXPECT_EQ(canonize(mtcdEchar, sFrom, sTo, "abc", 5), "[abc  |abc]");
            EXPECT_EQ(canonize(mtcdEvarchar, sFrom, sTo, "abc", 5, 100, &sSame), "[abc|abc]");
            EXPECT_EQ(canonize(mtcdEchar, sFrom, sTo, "abcdef", 5), "ERR 2100D00D");
            EXPECT_EQ(canonize(mtcdEvarchar, sFrom, sTo, "abcdef", 5), "ERR 2100D00D");
            // Cipher plus code beyond the target's bound.
            EXPECT_EQ(canonize(mtcdEchar, sFrom, sTo, "abc", 5, 7), "ERR 2100D00D");
            // A target larger than the scratch area is refused, never overrun.
            EXPECT_EQ(canonize(mtcdEchar, sFrom, sTo, "abc", 10001), "ERR 2100D00D");
            EXPECT_EQ(canonize(mtcdEvarchar, sFrom, sTo, "abc", 10001), "ERR 2100D00D");
        }
    }
    // Between plain columns there is nothing to convert, so the source itself comes back. ECHAR
    // does the same only when no padding is needed, as with five characters for precision 5.
    canonize(mtcdEvarchar, false, false, "abc", 5, 100, &sSame);
    EXPECT_TRUE(sSame);
    canonize(mtcdEchar, false, false, "abcde", 5, 100, &sSame);
    EXPECT_TRUE(sSame);
    // The bound is checked even where the source could be passed on: 5 text and 5 code bytes
    // exceed 9.
    EXPECT_EQ(canonize(mtcdEchar, false, false, "abcde", 5, 9), "ERR 2100D00D");
    // A null value is neither padded nor ciphered again, so it passes through between encrypted
    // columns.
    EXPECT_EQ(canonize(mtcdEchar, true, true, "", 5, 100, &sSame), "[|]");
    EXPECT_TRUE(sSame);
}

TEST(EcharModules, SizesStoredPiecesAndEndian)
{
    // Lengths 3 and 8 with the 4-byte header ask for exactly 15 bytes; 14 contradicts the header.
    uint8_t   sValue[15] = {3, 0, 8, 0};
    mtcColumn sColumn{};
    EXPECT_EQ(mtcdEchar.validate(&sColumn, sValue, 15), 0);
    EXPECT_EQ(mtcdEchar.validate(&sColumn, sValue, 14), -1);
    EXPECT_EQ(vqiGetErrorCode(), 0x2101D01Bu);
    EXPECT_EQ(mtcdEvarchar.validate(&sColumn, nullptr, 15), -1);
    EXPECT_EQ(vqiGetErrorCode(), 0x2101C01Au);

    uint8_t sDest[16], sPiece[6] = {1, 2, 3, 4, 5, 6};
    // Writes a piece of 6 bytes at offset 4, which needs 4 + 6 = 10 bytes of room; 9 is one short.
    EXPECT_EQ(mtcdEchar.storedValue2MtdValue(10, sDest, 4, 6, sPiece), 0);
    EXPECT_EQ(sDest[9], 6);
    EXPECT_EQ(mtcdEchar.storedValue2MtdValue(9, sDest, 4, 6, sPiece), -1);
    EXPECT_EQ(vqiGetErrorCode(), MTD_ERR_STORED_TOO_LONG);
    // A piece of length 0 at offset 0 stands for null, and the header must be written for it,
    // because sDest still holds arbitrary bytes there.
    EXPECT_EQ(mtcdEvarchar.storedValue2MtdValue(9, sDest, 0, 0, sPiece), 0);
    EXPECT_TRUE(mtcdEvarchar.isNull(nullptr, sDest, 1));

    uint8_t sHeader[4] = {1, 2, 3, 4};
    mtcdEchar.endian(sHeader);
    // The two lengths are swapped one by one, not as a single 32-bit number.
    EXPECT_EQ(hexOf(sHeader, 4), "02 01 04 03");
    uint32_t sSize = 0, sArgs = 0;
    int32_t  sPrecision = 0, sScale = 0;
    // Without arguments the precision is 1, so the size is the header plus one byte.
    EXPECT_EQ(mtcdEchar.estimate(&sSize, &sArgs, &sPrecision, &sScale), 0);
    EXPECT_EQ(sSize, 5u);
    sArgs      = 1;
    // 65533 plus the 4-byte header is 65537, more than 16 bits can count.
    sPrecision = 65533;
    EXPECT_EQ(mtcdEvarchar.estimate(&sSize, &sArgs, &sPrecision, &sScale), -1);
    EXPECT_EQ(mtcdEchar.nullValueSize(), 4u);
}

}  // namespace
