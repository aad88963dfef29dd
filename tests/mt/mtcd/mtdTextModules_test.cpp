// The LOB, INTERVAL, BOOLEAN, NULL, LIST, CHAR and VARCHAR modules through their
// records: literals with their room checks and errors, comparisons with NULL last in
// every operand form, canonize, stored pieces, the other vendor's image and CHAR's
// selectivity.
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

// One result of a literal parse. The outcome is folded into mBytes, which holds a hex dump, the
// text of the raised error or the word ROOM, so a test can check it with one string comparison.
struct Parsed {
    std::string mBytes;
    mtcColumn   mColumn;
    uint32_t    mOffset;
};

// Shared by the parse calls and overwritten by each, so a test that looks into it sees what the
// latest call left there.
std::vector<uint8_t> gBuffer(140000);

// Runs the module's literal parser and turns its two failure channels into text. A nonzero return
// code means an error was raised, while a zero return with a nonzero sResult means the value did
// not fit. aOffset is where free space starts and aBufferSize is the end of the usable buffer,
// counted from its start and not from the offset.
Parsed parse(const mtdModule &aModule, const std::string &aText, uint32_t aOffset = 0,
             uint32_t aBufferSize = 140000)
{
    // The 0xEE marks let a caller tell an untouched byte from a written one, because a zero could
    // be a genuine part of a value.
    memset(gBuffer.data(), 0xEE, 64);
    Parsed sOut{};
    sOut.mOffset    = aOffset;
    // A starting value of 9 makes a parser that forgets to set its result show up as ROOM instead
    // of passing as a success.
    int32_t sResult = 9;
    vqiClearError();
    int32_t sRc = aModule.value(nullptr, &sOut.mColumn, gBuffer.data(), &sOut.mOffset, aBufferSize, aText.data(),
                                (uint32_t)aText.size(), &sResult);
    if (sRc != 0) {
        sOut.mBytes = errorText();
    } else if (sResult != 0) {
        sOut.mBytes = "ROOM";
        // A refusal for lack of room must leave the offset alone, so the caller can retry with a
        // larger buffer.
        EXPECT_EQ(sOut.mOffset, aOffset);
    } else {
        // The value starts at the column's offset, which may lie past aOffset because of
        // alignment. The dump is cut to 24 bytes, enough for a whole 16-byte interval and for the
        // start of a long text.
        uint32_t sSize = aModule.actualSize(&sOut.mColumn, gBuffer.data() + sOut.mColumn.offset, 1);
        sOut.mBytes    = hexOf(gBuffer.data() + sOut.mColumn.offset, sSize < 24 ? sSize : 24);
    }
    return sOut;
}

struct Case {
    const mtdModule *mModule;
    std::string      mText;
    std::string      mExpect;
};

TEST(TextModules, Literals)
{
    // LOB values have a 4-byte length in front and CHAR and VARCHAR a 2-byte one, low byte first.
    // An odd count of hex digits is filled with a zero on the right, so "F" becomes F0. Intervals
    // are days turned into seconds and microseconds: "1" is 86400, or 0x15180, and "-1.25" is
    // -108000. 1e14 days is 8.64e18 seconds and still fits in 64 signed bits, while 1e15 does not.
    // An empty interval is NULL, with both halves at the smallest 64-bit value.
    const Case sCases[] = {
        {&mtcdBlob, "00ff10", "03 00 00 00 00 FF 10"},
        {&mtcdBlob, "F", "01 00 00 00 F0"},
        {&mtcdBlob, "xy", "ERR 21011011"},
        {&mtcdBlob, "", "00 00 00 00"},
        {&mtcdClob, "it''s", "04 00 00 00 69 74 27 73"},
        {&mtcdClob, "a'b", "ERR 21011011"},
        {&mtcdClob, "ab'", "ERR 21011011"},
        {&mtcdClob, "", "00 00 00 00"},
        {&mtcdInterval, "1", "80 51 01 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {&mtcdInterval, "0.5", "C0 A8 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {&mtcdInterval, "-1.25", "20 5A FE FF FF FF FF FF 00 00 00 00 00 00 00 00"},
        {&mtcdInterval, "-0", "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {&mtcdInterval, "", "00 00 00 00 00 00 00 80 00 00 00 00 00 00 00 80"},
        {&mtcdInterval, "inf", "ERR 21010010"},
        {&mtcdInterval, "abc", "ERR 21011011"},
        {&mtcdInterval, "1e15", "ERR 21010010"},
        {&mtcdInterval, "-1e15", "ERR 21010010"},
        {&mtcdInterval, "1e14", "00 00 60 2B 39 72 E7 77 00 00 00 00 00 00 00 00"},
        {&mtcdInterval, std::string(1024, '1'), "ERR 21011011"},
        {&mtcdBoolean, "true", "00"},
        {&mtcdBoolean, "TRUE", "00"},
        {&mtcdBoolean, "tRuE", "00"},
        {&mtcdBoolean, "false", "01"},
        {&mtcdBoolean, "null", "02"},
        {&mtcdBoolean, "", "02"},
        {&mtcdBoolean, "yes", "ERR 21011011"},
        {&mtcdBoolean, "truth", "ERR 21011011"},
        {&mtcdNull, "NULL", "FF"},
        {&mtcdNull, "null", "FF"},
        {&mtcdNull, "", "FF"},
        {&mtcdNull, "NONE", "ERR 21011011"},
        {&mtcdNull, "abc", "ERR 21011011"},
        {&mtcdList, "1", "ERR 21002002"},
        {&mtcdChar, "it''s", "04 00 69 74 27 73"},
        {&mtcdVarchar, "'", "ERR 21011011"},
        {&mtcdChar, "a'b", "ERR 21011011"},
        {&mtcdVarchar, "", "00 00"},
    };
    for (const Case &c : sCases) {
        EXPECT_EQ(parse(*c.mModule, c.mText).mBytes, c.mExpect) << c.mModule->names->mString << " '"
                                                                << c.mText.substr(0, 20) << "'";
    }
    // Microseconds carry the seconds' sign: -0.0000125 days is -1.08 seconds.
    EXPECT_EQ(parse(mtcdInterval, "-0.0000125").mBytes, "FF FF FF FF FF FF FF FF 80 C7 FE FF FF FF FF FF");

    // An empty CHAR still gets a precision of 1, so its column size is the 2-byte length plus one
    // byte, although the value itself has no text.
    Parsed sEmpty = parse(mtcdChar, "");
    EXPECT_EQ(sEmpty.mColumn.precision, 1);
    EXPECT_EQ(sEmpty.mColumn.size, 3u);
    // Two hex digits make one byte, so 131064 digits give 65532 bytes, the largest BLOB literal
    // taken here. Two more digits make 65533 bytes and are refused.
    Parsed sBlob = parse(mtcdBlob, std::string(131064, 'a'));
    EXPECT_EQ(sBlob.mColumn.precision, 65532);
    EXPECT_EQ(parse(mtcdBlob, std::string(131066, 'a')).mBytes, "ERR 2100D00D");
    // A CHAR literal past the 16-bit length is refused, never wrapped.
    EXPECT_EQ(parse(mtcdChar, std::string(65534, 'x')).mColumn.precision, 65534);
    EXPECT_EQ(parse(mtcdChar, std::string(65535, 'x')).mBytes, "ERR 2100D00D");
    // 65536 and 131072 have 16 zero low bits, so a length cut to 16 bits would turn these texts
    // into an empty value, which counts as NULL.
    EXPECT_EQ(parse(mtcdVarchar, std::string(65536, 'x')).mBytes, "ERR 2100D00D");
    EXPECT_EQ(parse(mtcdVarchar, std::string(131072, 'x')).mBytes, "ERR 2100D00D");
}

// Each case sits one byte short of what the value needs, with neighbours that just fit. The need
// is counted from the aligned start and not from the offset passed in.
TEST(TextModules, NoRoomIsReportedAndNothingWritten)
{
    EXPECT_EQ(parse(mtcdClob, "abc", 0, 6).mBytes, "ROOM");
    EXPECT_EQ(parse(mtcdClob, "abc", 0, 7).mBytes, "03 00 00 00 61 62 63");
    // Offset 1 is rounded up to 4 for the LOB length, so even an empty CLOB ends at 8 and misses a
    // limit of 7.
    EXPECT_EQ(parse(mtcdClob, "", 1, 7).mBytes, "ROOM");
    EXPECT_EQ(parse(mtcdChar, "abc", 0, 4).mBytes, "ROOM");
    // CHAR aligns to 2, so the five bytes of "abc" run from 2 to 7 and fit exactly.
    EXPECT_EQ(parse(mtcdChar, "abc", 1, 7).mBytes, "03 00 61 62 63");
    EXPECT_EQ(parse(mtcdBlob, "abcd", 1, 9).mBytes, "ROOM");
    // The interval moves from offset 1 to 8 and needs 16 bytes, so it ends at 24.
    EXPECT_EQ(parse(mtcdInterval, "1", 1, 23).mBytes, "ROOM");
    EXPECT_EQ(parse(mtcdBoolean, "true", 4, 4).mBytes, "ROOM");
    EXPECT_EQ(parse(mtcdNull, "", 4, 4).mBytes, "ROOM");
    // Byte 4 is where the NULL value of the call just above would have gone. The marks are laid
    // afresh on each parse, so this check speaks for that call.
    EXPECT_EQ(gBuffer[4], 0xEE);
}

// Builds a CHAR or VARCHAR value by hand: a 16-bit length in the machine's byte order, then the
// text. The text must stay below 65536 bytes or the length would no longer match it.
std::vector<uint8_t> text(const mtdModule &aModule, const std::string &aText)
{
    std::vector<uint8_t> sValue(2 + aText.size());
    uint16_t             sLength = (uint16_t)aText.size();
    memcpy(sValue.data(), &sLength, 2);
    memcpy(sValue.data() + 2, aText.data(), aText.size());
    (void)aModule;
    return sValue;
}

// Compares one pair through the six key slots, which differ in how the operands arrive. A whole
// value carries its length in its first two bytes, while a stored one is passed as bare text with
// the length beside it. Both forms must give the same order.
void expectTextOrder(const mtdModule &aModule, const std::string &aLeft, const std::string &aRight,
                     int32_t aAscending, int32_t aDescending)
{
    std::vector<uint8_t> l = text(aModule, aLeft), r = text(aModule, aRight);
    // The order of the slots matters to the loop: even ones ascend and odd ones descend, the left
    // operand is stored from slot 2 on and the right one from slot 4 on.
    mtdCompareFunc sSlots[6] = {aModule.keyMtdMtdAsc,     aModule.keyMtdMtdDesc,     aModule.keyStoredMtdAsc,
                                aModule.keyStoredMtdDesc, aModule.keyStoredStoredAsc, aModule.keyStoredStoredDesc};
    for (int i = 0; i < 6; i++) {
        mtdValueInfo x = i >= 2 ? mtdValueInfo{nullptr, l.data() + 2, (uint32_t)aLeft.size(), 1}
                                : mtdValueInfo{nullptr, l.data(), 0, 1};
        mtdValueInfo y = i >= 4 ? mtdValueInfo{nullptr, r.data() + 2, (uint32_t)aRight.size(), 1}
                                : mtdValueInfo{nullptr, r.data(), 0, 1};
        int32_t sGot = sSlots[i](&x, &y);
        // A comparison may return any number of the right sign, so it is brought down to -1, 0 or
        // 1 before the check.
        sGot         = sGot < 0 ? -1 : (sGot > 0 ? 1 : 0);
        EXPECT_EQ(sGot, i % 2 == 0 ? aAscending : aDescending)
            << aModule.names->mString << " '" << aLeft << "' vs '" << aRight << "' slot " << i;
    }
}

TEST(TextModules, CharAndVarcharOrders)
{
    struct Row {
        std::string mLeft;
        std::string mRight;
        int32_t     mCharAsc, mCharDesc, mVarcharAsc, mVarcharDesc;
    };
    // CHAR ignores trailing blanks, so "ab" equals "ab  ", while VARCHAR puts the longer text
    // later. A trailing tab still makes the CHAR longer text greater, although a tab is below a
    // blank in byte order. An empty text is NULL and goes last in both directions, so its result
    // has the same sign ascending and descending.
    const Row sRows[] = {
        {"ab", "ab  ", 0, 0, -1, 1},   {"ab", "abc", -1, 1, -1, 1},  {"ab", "ab\t", -1, 1, -1, 1},
        {"ab", "", -1, -1, -1, -1},    {"", "ab", 1, 1, 1, 1},       {"", "", 0, 0, 0, 0},
        {"b", "ab", 1, -1, 1, -1},     {"ab", "ab", 0, 0, 0, 0},     {"ab   ", "ab", 0, 0, 1, -1},
    };
    for (const Row &r : sRows) {
        expectTextOrder(mtcdChar, r.mLeft, r.mRight, r.mCharAsc, r.mCharDesc);
        expectTextOrder(mtcdVarchar, r.mLeft, r.mRight, r.mVarcharAsc, r.mVarcharDesc);
    }
    // CHAR values that compare equal must also hash equal, or a hash lookup would miss the match,
    // so trailing blanks may not change the hash.
    std::vector<uint8_t> a = text(mtcdChar, "ab"), b = text(mtcdChar, "ab   ");
    EXPECT_EQ(mtcdChar.hash(5, nullptr, a.data(), 1), mtcdChar.hash(5, nullptr, b.data(), 1));
}

TEST(TextModules, SmallModuleOrders)
{
    auto interval = [](int64_t s, int64_t us) { return mtdIntervalValue{s, us}; };
    // c has the smallest seconds but zero microseconds. It is a real value, and it checks that
    // NULL is not recognised by the seconds alone.
    mtdIntervalValue a = interval(5, 10), b = interval(5, 20), c = interval(INT64_MIN, 0), z = interval(0, 0),
                     n = mtcdIntervalNull;
    auto cmp = [](mtdCompareFunc f, const void *l, const void *r) {
        mtdValueInfo x = {nullptr, l, 0, 1}, y = {nullptr, r, 0, 1};
        int32_t      v = f(&x, &y);
        return v < 0 ? -1 : (v > 0 ? 1 : 0);
    };
    EXPECT_EQ(cmp(mtcdInterval.keyMtdMtdAsc, &a, &b), -1);
    EXPECT_EQ(cmp(mtcdInterval.keyMtdMtdDesc, &a, &b), 1);
    EXPECT_EQ(cmp(mtcdInterval.keyMtdMtdAsc, &c, &z), -1);
    EXPECT_FALSE(mtcdInterval.isNull(nullptr, &c, 1));
    // NULL stays after the smallest real interval in the ascending and the descending slot alike,
    // so the descending one can't be a plain negation of the other.
    EXPECT_EQ(cmp(mtcdInterval.keyMtdMtdAsc, &n, &c), 1);
    EXPECT_EQ(cmp(mtcdInterval.keyMtdMtdDesc, &n, &c), 1);
    EXPECT_EQ(cmp(mtcdInterval.keyMtdMtdDesc, &c, &n), -1);
    EXPECT_EQ(cmp(mtcdInterval.logicalComp, &n, &n), 0);

    uint8_t t = 0, f = 1, u = 2;
    EXPECT_EQ(cmp(mtcdBoolean.keyMtdMtdAsc, &t, &f), -1);
    // The descending slot also puts true before false, the same answer as the ascending one.
    EXPECT_EQ(cmp(mtcdBoolean.keyMtdMtdDesc, &t, &f), -1);
    EXPECT_EQ(cmp(mtcdBoolean.logicalComp, &u, &f), 1);
    bool sTrue = false;
    EXPECT_EQ(mtcdBoolean.isTrue(&sTrue, nullptr, &t, 1), 0);
    EXPECT_TRUE(sTrue);
    // sTrue is still true from the call before, so this shows that an unknown value writes false
    // and doesn't leave the old result in place.
    EXPECT_EQ(mtcdBoolean.isTrue(&sTrue, nullptr, &u, 1), 0);
    EXPECT_FALSE(sTrue);
    // An INTEGER has no truth value, so the call fails instead of treating nonzero as true.
    EXPECT_EQ(mtcdInteger.isTrue(&sTrue, nullptr, &t, 1), -1);

    // Two different bytes show that the NULL type does not look at its content: the comparisons
    // give equal, either byte is NULL, and the hash hands back the seed it was given.
    uint8_t x1 = 0xFF, x2 = 0;
    for (mtdCompareFunc fn : {mtcdNull.logicalComp, mtcdNull.keyMtdMtdAsc, mtcdNull.keyMtdMtdDesc,
                              mtcdNull.keyStoredMtdAsc, mtcdNull.keyStoredMtdDesc, mtcdNull.keyStoredStoredAsc,
                              mtcdNull.keyStoredStoredDesc}) {
        EXPECT_EQ(cmp(fn, &x1, &x2), 0);
    }
    EXPECT_TRUE(mtcdNull.isNull(nullptr, &x2, 1));
    EXPECT_EQ(mtcdNull.hash(9, nullptr, &x1, 1), 9u);

    // LIST needs its argument, and 3 gives a size of 48. With an argument count of 0 it fails,
    // while BOOLEAN below fails when it is given one.
    uint32_t sSize = 0, sArgs = 1;
    int32_t  sPrecision = 3, sScale = 0;
    EXPECT_EQ(mtcdList.estimate(&sSize, &sArgs, &sPrecision, &sScale), 0);
    EXPECT_EQ(sSize, 48u);
    sArgs = 0;
    EXPECT_EQ(mtcdList.estimate(&sSize, &sArgs, &sPrecision, &sScale), -1);
    EXPECT_EQ(vqiGetErrorCode(), MTD_ERR_DOES_NOT_FIT);
    mtcColumn sColumn{};
    EXPECT_EQ(mtcdList.validate(&sColumn, &x1, 1), -1);
    EXPECT_EQ(vqiGetErrorCode(), MTD_ERR_NOT_APPLICABLE);
    sArgs = 1;
    EXPECT_EQ(mtcdBoolean.estimate(&sSize, &sArgs, &sPrecision, &sScale), -1);
    EXPECT_EQ(vqiGetErrorCode(), MTD_ERR_DOES_NOT_FIT);
}

TEST(TextModules, StoredImages)
{
    // LOB images come whole: an empty one, a piece, or one longer than the column fails.
    alignas(4) uint8_t sLob[16] = {3, 0, 0, 0, 'a', 'b', 'c'};
    alignas(4) uint8_t sOut[16];
    memset(sOut, 0xEE, sizeof(sOut));
    for (const mtdModule *m : {&mtcdBlob, &mtcdClob}) {
        // The arguments are the column size, the target, the offset of the piece, its length and
        // its bytes. The image is 7 bytes, a 4-byte length of 3 plus the text, and the mark at
        // byte 7 shows that nothing is copied past it.
        EXPECT_EQ(m->storedValue2MtdValue(7, sOut, 0, 7, sLob), 0);
        EXPECT_EQ(memcmp(sOut, sLob, 7), 0);
        EXPECT_EQ(sOut[7], 0xEE);
        EXPECT_EQ(m->storedValue2MtdValue(7, sOut, 0, 0, sLob), -1);
        EXPECT_EQ(m->storedValue2MtdValue(7, sOut, 2, 3, sLob), -1);
        EXPECT_EQ(m->storedValue2MtdValue(6, sOut, 0, 7, sLob), -1);
        EXPECT_EQ(vqiGetErrorCode(), MTD_ERR_STORED_TOO_LONG);
        EXPECT_EQ(sOut[7], 0xEE);
    }
    mtcColumn sColumn{};
    // A LOB of 10 bytes, 14 with its length. BLOB compares the 10 with the column size and so
    // refuses 9. CLOB accepts the same value there, but refuses when the size passed in is 13 and
    // disagrees with the length.
    alignas(4) uint8_t sTen[14] = {10};
    sColumn.size = 10;
    EXPECT_EQ(mtcdBlob.validate(&sColumn, sTen, 14), 0);
    sColumn.size = 9;
    EXPECT_EQ(mtcdBlob.validate(&sColumn, sTen, 14), -1);
    EXPECT_EQ(vqiGetErrorCode(), 0x2101C01Au);
    EXPECT_EQ(mtcdClob.validate(&sColumn, sTen, 14), 0);
    EXPECT_EQ(mtcdClob.validate(&sColumn, sTen, 13), -1);

    alignas(2) uint8_t sChar[16];
    // A CHAR piece goes behind the 2-byte length, so offset 4 lands at byte 6. The length becomes
    // the end of the piece, 4 + 3 = 7, which makes the value 9 bytes long. A column size of 8 is
    // therefore too small in the VARCHAR call below.
    EXPECT_EQ(mtcdChar.storedValue2MtdValue(9, sChar, 4, 3, "xyz"), 0);
    EXPECT_EQ(mtcdChar.actualSize(nullptr, sChar, 1), 9u);
    EXPECT_EQ(memcmp(sChar + 6, "xyz", 3), 0);
    EXPECT_EQ(mtcdVarchar.storedValue2MtdValue(8, sChar, 4, 3, "xyz"), -1);
    EXPECT_EQ(mtcdChar.storedValue2MtdValue(8, sChar, 0, 0, "xyz"), 0);
    EXPECT_TRUE(mtcdChar.isNull(nullptr, sChar, 1));

    alignas(8) mtdIntervalValue sInterval{1, 2}, sBack{};
    EXPECT_EQ(mtcdInterval.storedValue2MtdValue(16, &sBack, 0, 16, &sInterval), 0);
    EXPECT_EQ(sBack.mMicroSecond, 2);
    EXPECT_EQ(mtcdInterval.storedValue2MtdValue(16, &sBack, 0, 8, &sInterval), -1);
    uint8_t sByte = 1, sBool = 0;
    // A stored length of zero means NULL, so BOOLEAN writes 2 and ignores the source byte. The
    // NULL type instead insists on its one byte.
    EXPECT_EQ(mtcdBoolean.storedValue2MtdValue(1, &sBool, 0, 0, &sByte), 0);
    EXPECT_EQ(sBool, 2);
    EXPECT_EQ(mtcdNull.storedValue2MtdValue(1, &sBool, 0, 0, &sByte), -1);
    EXPECT_EQ(mtcdNull.storedValue2MtdValue(1, &sBool, 0, 1, &sByte), 0);
    mtdIntervalValue sSwap{0x0102030405060708, 1}, sCopy = sSwap;
    // The seconds and microseconds are swapped separately, each within its own 8 bytes, so a
    // second swap restores the value.
    mtcdInterval.endian(&sSwap);
    EXPECT_EQ(sSwap.mSecond, 0x0807060504030201);
    mtcdInterval.endian(&sSwap);
    EXPECT_EQ(memcmp(&sSwap, &sCopy, 16), 0);
}

// Canonize fits a value to the column's precision. It may write into the buffer it is offered or
// point the result back at the source when nothing changes, and aSame tells which happened.
TEST(TextModules, CanonizeOfChar)
{
    auto canon = [](const mtdModule &m, const std::string &t, int32_t p, bool *aSame) {
        std::vector<uint8_t> v = text(m, t);
        mtcColumn            c{};
        c.precision = p;
        alignas(2) uint8_t sResult[64];
        // The result pointer starts at the scratch buffer and is passed by address, so the module
        // can redirect it. The source must therefore outlive the result, which holds here because
        // the text is copied into a string before v goes away.
        void              *sOut = sResult;
        vqiClearError();
        if (m.canonize(&c, &sOut, nullptr, nullptr, v.data(), nullptr, nullptr) != 0) {
            return errorText();
        }
        *aSame = sOut == v.data();
        uint16_t n;
        memcpy(&n, sOut, 2);
        return std::string((const char *)sOut + 2, n);
    };
    bool sSame = false;
    EXPECT_EQ(canon(mtcdChar, "ab", 5, &sSame), "ab   ");
    EXPECT_FALSE(sSame);
    EXPECT_EQ(canon(mtcdChar, "abcdef", 5, &sSame), "ERR 2100D00D");
    // An empty CHAR is not padded with blanks, since that would turn a NULL into a real value.
    EXPECT_EQ(canon(mtcdChar, "", 5, &sSame), "");
    EXPECT_TRUE(sSame);
    EXPECT_EQ(canon(mtcdVarchar, "ab", 5, &sSame), "ab");
    EXPECT_TRUE(sSame);
    EXPECT_EQ(canon(mtcdVarchar, "abcdef", 5, &sSame), "ERR 2100D00D");
}

TEST(TextModules, OtherVendorImagesCheckTheValuesOwnSize)
{
    alignas(4) uint8_t sBuffer[32];
    memset(sBuffer, 0xEE, sizeof(sBuffer));
    mtcColumn sColumn{};  // nothing sets its size: the value's own size decides
    uint32_t  sOffset = 0;
    int32_t   sResult = 9;
    // Lack of room is reported through sResult while the call itself returns 0. Four length bytes
    // and three of text need 7, so a limit of 6 fails and leaves the offset at 0 for the second
    // try.
    EXPECT_EQ(mtcdClob.valueFromOtherVendor(&sColumn, sBuffer, &sOffset, 6, "abc", 3, &sResult), 0);
    EXPECT_EQ(sResult, -1);
    EXPECT_EQ(sBuffer[4], 0xEE);
    EXPECT_EQ(mtcdClob.valueFromOtherVendor(&sColumn, sBuffer, &sOffset, 7, "abc", 3, &sResult), 0);
    EXPECT_EQ(sResult, 0);
    EXPECT_EQ(sOffset, 7u);
    EXPECT_EQ(hexOf(sBuffer, 7), "03 00 00 00 61 62 63");
    sOffset = 0;
    // A source length of -1 stands for NULL and gives an image with length zero, whatever the text
    // pointer holds.
    EXPECT_EQ(mtcdClob.valueFromOtherVendor(&sColumn, sBuffer, &sOffset, 32, "abc", -1, &sResult), 0);
    EXPECT_EQ(hexOf(sBuffer, 4), "00 00 00 00");

    for (const mtdModule *m : {&mtcdChar, &mtcdVarchar}) {
        memset(sBuffer, 0xEE, sizeof(sBuffer));
        // Offset 1 is aligned to 2, and the 5 bytes then end at 7, so the limits 6 and 7 lie on
        // either side of the need.
        sOffset = 1;
        EXPECT_EQ(m->valueFromOtherVendor(&sColumn, sBuffer, &sOffset, 6, "abc", 3, &sResult), 0);
        EXPECT_EQ(sResult, -1);
        EXPECT_EQ(sBuffer[2], 0xEE);
        EXPECT_EQ(m->valueFromOtherVendor(&sColumn, sBuffer, &sOffset, 7, "abc", 3, &sResult), 0);
        EXPECT_EQ(sResult, 0);
        EXPECT_EQ(sOffset, 7u);
        EXPECT_EQ(hexOf(sBuffer + 2, 5), "03 00 61 62 63");
    }
}

std::vector<uint8_t> charValue(const std::string &aText)
{
    return text(mtcdChar, aText);
}

TEST(TextModules, CharSelectivity)
{
    // The arguments are the column's largest and smallest value, then the upper and lower bound of
    // the range. The four vectors are kept in locals so that their bytes live through the call.
    auto sel = [](const char *a, const char *b, const char *c, const char *d) {
        std::vector<uint8_t> w = charValue(a), x = charValue(b), y = charValue(c), z = charValue(d);
        return mtcdChar.selectivity(w.data(), x.data(), y.data(), z.data());
    };
    // The result is the range's share of the column: (300 - 200) / (900 - 100) = 0.125. "FF" and
    // "AF" are read as hex digits, and an empty bound falls back to one third.
    EXPECT_DOUBLE_EQ(sel("900", "100", "300", "200"), 0.125);
    EXPECT_DOUBLE_EQ(sel("FF", "AF", "FF", "AF"), 1.0);
    EXPECT_DOUBLE_EQ(sel("900", "", "300", "200"), 1.0 / 3.0);
    EXPECT_GT(sel("zz", "aa", "mm", "bb"), 0.0);
    std::vector<uint8_t> t12 = charValue("12"), t1g = charValue("1G"), t20 = charValue("12345678901234567890");
    // Digits are lined up on the left to 15 places, so "12" counts as 12 followed by 13 zeros.
    // Longer texts keep their first 15 digits. A character that is no digit in the base, or a base
    // of 1, gives 0.
    EXPECT_EQ(mtdDigitsToDouble(t12.data(), 10), 1.2e14);
    EXPECT_EQ(mtdDigitsToDouble(t1g.data(), 16), 0.0);
    EXPECT_EQ(mtdDigitsToDouble(t20.data(), 10), 123456789012345.0);
    EXPECT_EQ(mtdDigitsToDouble(t12.data(), 1), 0.0);
    // VARCHAR leaves this slot null, so the pointer has to be tested before it is called through a
    // module.
    EXPECT_EQ(mtcdVarchar.selectivity, nullptr);
}

}  // namespace
