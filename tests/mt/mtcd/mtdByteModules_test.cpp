// The byte-string, bit and nibble modules (BYTE, VARBYTE, BINARY, BIT, VARBIT,
// NIBBLE) through their records: literals with the column fields they set, the room
// checks, padded and prefix orders with NULL last in every operand form, canonize,
// validation, stored pieces and endian.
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

struct Parsed {
    std::string mBytes;  // the whole value, header included, or "ROOM" or the error
    mtcColumn   mColumn;
    // The write position after the call; on ROOM it must still be the one passed in.
    uint32_t    mOffset;
};

// Shared by all parse calls, each overwriting the last, so a result must be copied out as text
// before the next call. The size leaves room for the longest literals tested.
std::vector<uint8_t> gBuffer(300000);

// Runs a module's literal conversion and folds its two ways of failing into one text. A nonzero
// return is an error with a code; a return of 0 with a nonzero result means that the value did not
// fit the buffer.
Parsed parse(const mtdModule &aModule, const std::string &aText, uint32_t aOffset = 0, uint32_t aBufferSize = 300000)
{
    // Makes bytes that a module leaves unwritten visible, such as the second half of BINARY's
    // 8-byte header, which shows as EE. Sixty-four bytes are enough, since at most 40 are dumped
    // from small offsets.
    memset(gBuffer.data(), 0xEE, 64);
    Parsed sOut{};
    sOut.mOffset    = aOffset;
    // Neither success nor the -1 for missing room, so a module that forgets to set the result
    // shows up as ROOM.
    int32_t sResult = 9;
    vqiClearError();
    int32_t sRc = aModule.value(nullptr, &sOut.mColumn, gBuffer.data(), &sOut.mOffset, aBufferSize, aText.data(),
                                (uint32_t)aText.size(), &sResult);
    if (sRc != 0) {
        sOut.mBytes = errorText();
    } else if (sResult != 0) {
        sOut.mBytes = "ROOM";
        EXPECT_EQ(sOut.mOffset, aOffset);
    } else {
        // The value starts at the column's offset, not at the one passed in, because the module
        // first aligns the position.
        uint32_t sSize = aModule.actualSize(nullptr, gBuffer.data() + sOut.mColumn.offset, 1);
        sOut.mBytes    = hexOf(gBuffer.data() + sOut.mColumn.offset, sSize < 40 ? sSize : 40);
    }
    return sOut;
}

struct Case {
    const mtdModule *mModule;
    std::string      mText;
    std::string      mExpect;
    int32_t          mPrecision;  // -1: not checked
    uint32_t         mSize;       // the column's value size
};

// An odd last hexadecimal digit fills the high half of its byte, so ABC is AB C0. Bits also fill
// from the top: 101 is A0. The precision counts bytes, bits or nibbles by type. An empty text is
// the NULL, and for BIT, VARBIT and NIBBLE its column still has precision 1, so the column size is
// one byte more than the NULL takes up.
TEST(ByteModules, Literals)
{
    const Case sCases[] = {
        {&mtcdByte, "0aFF", "02 00 0A FF", 2, 4},
        {&mtcdVarbyte, "ABC", "02 00 AB C0", 2, 4},
        {&mtcdByte, "0g", "ERR 21011011", -1, 0},
        {&mtcdByte, "", "00 00", 0, 2},
        {&mtcdBinary, "0aFF", "02 00 00 00 EE EE EE EE 0A FF", 2, 10},
        {&mtcdBinary, "", "00 00 00 00 EE EE EE EE", 0, 8},
        {&mtcdBinary, "x1", "ERR 21011011", -1, 0},
        {&mtcdBit, "101", "03 00 00 00 A0", 3, 5},
        {&mtcdVarbit, "100000001", "09 00 00 00 80 80", 9, 6},
        {&mtcdBit, "102", "ERR 21011011", -1, 0},
        {&mtcdVarbit, "1 ", "ERR 21011011", -1, 0},
        {&mtcdBit, "", "00 00 00 00", 1, 5},
        {&mtcdVarbit, "", "00 00 00 00", 1, 5},
        {&mtcdNibble, "A", "01 A0", 1, 2},
        {&mtcdNibble, "abc", "03 AB C0", 3, 3},
        {&mtcdNibble, "", "FF", 1, 2},
        {&mtcdNibble, "0G", "ERR 21011011", -1, 0},
        {&mtcdNibble, std::string(255, '1'), "ERR 21011011", -1, 0},
    };
    for (const Case &c : sCases) {
        Parsed p = parse(*c.mModule, c.mText);
        EXPECT_EQ(p.mBytes, c.mExpect) << c.mModule->names->mString << " '" << c.mText << "'";
        if (c.mPrecision >= 0) {
            EXPECT_EQ(p.mColumn.precision, c.mPrecision) << c.mText;
            EXPECT_EQ(p.mColumn.size, c.mSize) << c.mText;
            EXPECT_EQ(p.mColumn.flag & 3u, 1u);
            EXPECT_EQ(p.mColumn.scale, 0);
        }
    }
    // Offsets advance past the value as written: a NULL BIT by its 4 header bytes, a
    // NULL NIBBLE by its one count byte.
    EXPECT_EQ(parse(mtcdBit, "", 1).mOffset, 8u);
    EXPECT_EQ(parse(mtcdNibble, "", 3).mOffset, 4u);
    EXPECT_EQ(parse(mtcdNibble, "ABC", 3).mOffset, 6u);
    // BYTE aligns offset 1 to 2 and adds 2 header and 2 data bytes, ending at 6. BINARY aligns 1
    // to 8 and adds 8 and 2, ending at 18. NIBBLE above has no alignment: 3 plus 1 plus 2 is 6.
    EXPECT_EQ(parse(mtcdByte, "ABC", 1).mOffset, 6u);
    EXPECT_EQ(parse(mtcdBinary, "ABC", 1).mOffset, 18u);

    // The longest texts: 65534 bytes in BYTE's 16-bit length, 254 nibbles, 131068 bits.
    Parsed sLongest = parse(mtcdByte, std::string(131068, 'f'));
    EXPECT_EQ(sLongest.mColumn.precision, 65534);
    EXPECT_EQ(sLongest.mBytes.substr(0, 5), "FE FF");
    // This rounds up to 65535 bytes, which the 16-bit length could still hold but the module
    // refuses. The 131072 digits below make 65536 bytes, a count that would wrap to 0 in that
    // field.
    EXPECT_EQ(parse(mtcdByte, std::string(131069, 'f')).mBytes, "ERR 2100D00D");
    EXPECT_EQ(parse(mtcdVarbyte, std::string(131070, 'f')).mBytes, "ERR 2100D00D");
    EXPECT_EQ(parse(mtcdByte, std::string(131072, 'f')).mBytes, "ERR 2100D00D");
    // A count of 255 is the NULL mark, so 254 is the longest NIBBLE.
    EXPECT_EQ(parse(mtcdNibble, std::string(254, '1')).mColumn.precision, 254);
    EXPECT_EQ(parse(mtcdBit, std::string(131068, '1')).mColumn.precision, 131068);
    EXPECT_EQ(parse(mtcdVarbit, std::string(131069, '1')).mBytes, "ERR 2100D00D");
}

TEST(ByteModules, RoomIsCheckedWithoutWrapping)
{
    // BYTE: header 2 + 2 data bytes from an aligned offset.
    EXPECT_EQ(parse(mtcdByte, "ABCD", 1, 5).mBytes, "ROOM");
    EXPECT_EQ(parse(mtcdByte, "ABCD", 1, 6).mBytes, "02 00 AB CD");
    // BINARY: a text near 4 GB needs 2 GB of room, not (length + 1) / 2 wrapped to 0.
    static const char sTiny[1] = {'a'};
    alignas(8) uint8_t sBuffer[64];
    mtcColumn          sColumn{};
    uint32_t           sOffset = 0;
    int32_t            sResult = 9;
    // Only one byte of text exists behind the claimed length, so the room check has to refuse
    // before any digit is read.
    EXPECT_EQ(mtcdBinary.value(nullptr, &sColumn, sBuffer, &sOffset, sizeof(sBuffer), sTiny, UINT32_MAX, &sResult), 0);
    EXPECT_EQ(sResult, -1);
    // NIBBLE: an offset at or past the buffer's size has no room.
    for (uint32_t sAt : {16u, 17u, 15u}) {
        // At 16 and 17 nothing is left, and a subtraction of size minus offset would wrap at 17.
        // At 15 one byte is left, but AB needs a count byte and a data byte.
        sOffset = sAt;
        sResult = 9;
        EXPECT_EQ(mtcdNibble.value(nullptr, &sColumn, sBuffer, &sOffset, 16, "AB", 2, &sResult), 0);
        EXPECT_EQ(sResult, -1) << sAt;
        EXPECT_EQ(sOffset, sAt);
    }
    // The last offset that works: two bytes fill the buffer exactly to 16.
    sOffset = 14;
    EXPECT_EQ(mtcdNibble.value(nullptr, &sColumn, sBuffer, &sOffset, 16, "AB", 2, &sResult), 0);
    EXPECT_EQ(sResult, 0);
    EXPECT_EQ(sOffset, 16u);
}

// A value of a byte-string module from hexadecimal text (any module of this file).
std::vector<uint8_t> value(const mtdModule &aModule, const std::string &aText)
{
    std::vector<uint8_t> sBytes(70000 + 16);
    mtcColumn            sColumn{};
    uint32_t             sOffset = 0;
    int32_t              sResult = 0;
    EXPECT_EQ(aModule.value(nullptr, &sColumn, sBytes.data(), &sOffset, (uint32_t)sBytes.size(), aText.data(),
                            (uint32_t)aText.size(), &sResult),
              0);
    sBytes.resize(aModule.actualSize(nullptr, sBytes.data(), 1));
    return sBytes;
}

// The operand: BYTE and VARBYTE store the bytes alone, the bit types the whole value.
mtdValueInfo operand(const mtdModule &aModule, const std::vector<uint8_t> &aValue, bool aStored)
{
    // The two header bytes are skipped, so the length alone carries the size. A NULL, which is
    // just a header, becomes length 0.
    if (aStored && (&aModule == &mtcdByte || &aModule == &mtcdVarbyte)) {
        return {nullptr, aValue.data() + 2, (uint32_t)aValue.size() - 2, 1};
    }
    bool sNull = aModule.isNull(nullptr, aValue.data(), 1);
    // A stored NULL of a bit or nibble type is told by length 0, whereas in the full form the
    // value keeps its bytes and marks the NULL itself.
    return {nullptr, aValue.data(), aStored && sNull ? 0u : (uint32_t)aValue.size(), 1};
}

// Checks one pair through all six key comparisons and the logical one. The descending result is
// passed separately because it is not always the ascending one negated: a NULL sorts last both
// ways.
void expectOrder(const mtdModule &aModule, const std::string &aLeft, const std::string &aRight, int32_t aAscending,
                 int32_t aDescending)
{
    std::vector<uint8_t> l = value(aModule, aLeft), r = value(aModule, aRight);
    // The order matters to the loop: even slots ascend and odd ones descend, the left operand is
    // stored from slot 2 on, and the right one from slot 4 on.
    mtdCompareFunc       sSlots[6] = {aModule.keyMtdMtdAsc,      aModule.keyMtdMtdDesc,     aModule.keyStoredMtdAsc,
                                      aModule.keyStoredMtdDesc,  aModule.keyStoredStoredAsc, aModule.keyStoredStoredDesc};
    for (int i = 0; i < 6; i++) {
        mtdValueInfo x   = operand(aModule, l, i >= 2);
        mtdValueInfo y   = operand(aModule, r, i >= 4);
        int32_t      sGot = sSlots[i](&x, &y);
        // Only the sign is part of the contract, so other magnitudes are reduced to -1, 0 or 1.
        sGot              = sGot < 0 ? -1 : (sGot > 0 ? 1 : 0);
        EXPECT_EQ(sGot, i % 2 == 0 ? aAscending : aDescending)
            << aModule.names->mString << " '" << aLeft.substr(0, 20) << "' vs '" << aRight.substr(0, 20)
            << "' slot " << i;
    }
    mtdValueInfo x = operand(aModule, l, false), y = operand(aModule, r, false);
    int32_t      sLogical = aModule.logicalComp(&x, &y);
    EXPECT_EQ(sLogical < 0 ? -1 : (sLogical > 0 ? 1 : 0), aAscending);
}

// BYTE and BIT compare as if the shorter value were padded with zeros, so 41 equals 410000.
// VARBYTE, VARBIT and NIBBLE put a prefix first. NIBBLE A and A0 have the same data byte, so only
// the count separates them.
TEST(ByteModules, Orders)
{
    expectOrder(mtcdByte, "41", "410000", 0, 0);
    expectOrder(mtcdByte, "41", "410001", -1, 1);
    expectOrder(mtcdByte, "41", "42", -1, 1);
    expectOrder(mtcdVarbyte, "41", "4100", -1, 1);
    expectOrder(mtcdVarbyte, "42", "4100", 1, -1);
    for (const mtdModule *m : {&mtcdByte, &mtcdVarbyte}) {
        // A NULL on the left gives 1 in both directions, and on the right -1 in both.
        expectOrder(*m, "", "41", 1, 1);
        expectOrder(*m, "41", "", -1, -1);
        expectOrder(*m, "", "", 0, 0);
    }
    std::string s300;
    for (int i = 0; i < 300; i++) {
        const char *sHex = "0123456789ABCDEF";
        s300 += sHex[(i * 7) % 16];
        s300 += sHex[(i * 3) % 16];
    }
    // The left value has 300 bytes and the right is its first 44. 300 is 0x12C and 44 is 0x2C, so
    // a comparison that used only the low byte of the length would call them equal.
    expectOrder(mtcdVarbyte, s300, s300.substr(0, 88), 1, -1);

    expectOrder(mtcdBit, "101", "1010", 0, 0);
    expectOrder(mtcdBit, "101", "1011", -1, 1);
    expectOrder(mtcdVarbit, "101", "1010", -1, 1);
    expectOrder(mtcdVarbit, "11", "1010", 1, -1);
    // Nine and ten bits with the same data bytes 80 80; the bit count has to decide.
    expectOrder(mtcdVarbit, "100000001", "1000000010", -1, 1);
    expectOrder(mtcdNibble, "A", "A0", -1, 1);
    expectOrder(mtcdNibble, "AB", "A", 1, -1);
    expectOrder(mtcdNibble, "ABC", "ABD", -1, 1);
    expectOrder(mtcdNibble, "B", "AB", 1, -1);
    expectOrder(mtcdNibble, "ABC", "ABC", 0, 0);
    for (const mtdModule *m : {&mtcdBit, &mtcdVarbit, &mtcdNibble}) {
        expectOrder(*m, "", "1", 1, 1);
        expectOrder(*m, "1", "", -1, -1);
        expectOrder(*m, "", "", 0, 0);
    }
}

TEST(ByteModules, StoredBitImagesAreReadOnlyAsFarAsTheyReach)
{
    // A stored image whose count claims more bytes than the image holds.
    uint8_t      sLying[6] = {0xFF, 0xFF, 0, 0, 0xA0, 0x00};
    uint8_t      sValue[8] = {3, 0, 0, 0, 0xA0};
    mtdValueInfo x = {nullptr, sLying, sizeof(sLying), 1}, y = {nullptr, sValue, 5, 1};
    (void)mtcdVarbit.keyStoredStoredAsc(&x, &y);
    // A count of 200 nibbles stands for 100 data bytes, of which one exists.
    uint8_t sNibbles[2] = {200, 0xAB};
    mtdValueInfo n = {nullptr, sNibbles, 2, 1}, m = {nullptr, sNibbles, 2, 1};
    EXPECT_EQ(mtcdNibble.keyStoredStoredAsc(&n, &m), 0);
}

// Converts a text and fits the value to a column of the given precision. The result is the fitted
// value's bytes or the error, and aSame tells whether the module handed back the input itself.
std::string canonize(const mtdModule &aModule, const std::string &aText, int32_t aPrecision, bool *aSame = nullptr)
{
    std::vector<uint8_t> v = value(aModule, aText);
    mtcColumn            sColumn{}, sCanon{};
    // The text length is the true precision for bits and nibbles, but for the byte types it is
    // twice the byte count: 0A0B0C has three bytes under precision 6.
    sColumn.precision = (int32_t)aText.size();
    sCanon.precision  = aPrecision;
    alignas(8) uint8_t sResult[64];
    // The module either writes into this buffer or points sOut at the input value, so the result
    // must be read through sOut and not from sResult.
    void              *sOut = sResult;
    vqiClearError();
    if (aModule.canonize(&sCanon, &sOut, nullptr, &sColumn, v.data(), nullptr, nullptr) != 0) {
        return errorText();
    }
    if (aSame != nullptr) {
        *aSame = sOut == v.data();
    }
    return hexOf((const uint8_t *)sOut, aModule.actualSize(nullptr, sOut, 1));
}

// The fixed types BYTE and BIT are filled with zeros up to the precision, and their count is
// raised with them: 101 at 12 bits is 0C 00 00 00 A0 00. The varying types keep their length and
// come back as the input. Values that are too long fail instead of being cut, and a NULL stays a
// NULL.
TEST(ByteModules, Canonize)
{
    bool sSame = false;
    EXPECT_EQ(canonize(mtcdByte, "0A0B0C", 5), "05 00 0A 0B 0C 00 00");
    EXPECT_EQ(canonize(mtcdByte, "0A0B0C", 2), "ERR 2100D00D");
    EXPECT_EQ(canonize(mtcdByte, "", 4), "00 00");
    EXPECT_EQ(canonize(mtcdVarbyte, "0A0B0C", 5, &sSame), "03 00 0A 0B 0C");
    EXPECT_TRUE(sSame);
    EXPECT_EQ(canonize(mtcdVarbyte, "0A0B0C", 2), "ERR 2100D00D");
    EXPECT_EQ(canonize(mtcdBit, "101", 12), "0C 00 00 00 A0 00");
    EXPECT_EQ(canonize(mtcdBit, "101", 2), "ERR 2100D00D");
    EXPECT_EQ(canonize(mtcdVarbit, "101", 2), "ERR 2100D00D");
    EXPECT_EQ(canonize(mtcdVarbit, "101", 3, &sSame), "03 00 00 00 A0");
    EXPECT_TRUE(sSame);
    EXPECT_EQ(canonize(mtcdNibble, "ABC", 2), "ERR 2100E00E");
    EXPECT_EQ(canonize(mtcdNibble, "ABC", 3, &sSame), "03 AB C0");
    EXPECT_TRUE(sSame);
    // The same precision as the value's column: the value itself.
    EXPECT_EQ(canonize(mtcdByte, "0A0B0C", 6, &sSame), "03 00 0A 0B 0C");
    EXPECT_TRUE(sSame);
}

TEST(ByteModules, ValidateStoredPiecesAndEndian)
{
    mtcColumn sColumn{};
    uint8_t   sNibbles[3] = {4, 0xAB, 0xCD};
    // Four nibbles need one count byte and two data bytes, so a size of 3 is the only one that
    // agrees with this image.
    EXPECT_EQ(mtcdNibble.validate(&sColumn, sNibbles, 3), 0);
    EXPECT_EQ(mtcdNibble.validate(&sColumn, sNibbles, 5), -1);
    EXPECT_EQ(vqiGetErrorCode(), 0x2101D01Bu);
    // Validation refuses a NULL NIBBLE, although its single byte is what an empty text produces.
    uint8_t sNullNibble[1] = {255};
    EXPECT_EQ(mtcdNibble.validate(&sColumn, sNullNibble, 1), -1);
    std::vector<uint8_t> sBits = value(mtcdBit, "101");
    EXPECT_EQ(mtcdBit.validate(&sColumn, sBits.data(), 5), 0);
    EXPECT_EQ(mtcdBit.validate(&sColumn, sBits.data(), 6), -1);
    EXPECT_EQ(mtcdVarbit.validate(&sColumn, nullptr, 5), -1);
    EXPECT_EQ(vqiGetErrorCode(), 0x2101C01Au);
    std::vector<uint8_t> sBytes = value(mtcdVarbyte, "0A0B");
    EXPECT_EQ(mtcdVarbyte.validate(&sColumn, sBytes.data(), 4), 0);
    EXPECT_EQ(mtcdVarbyte.validate(&sColumn, sBytes.data(), 1), -1);
    EXPECT_EQ(mtcdVarbyte.validate(&sColumn, sBytes.data(), 5), -1);

    // BYTE pieces of 10 bytes at offsets 0 and 10 of a 22-byte column make a 20-byte value.
    alignas(2) uint8_t sValue[32];
    uint8_t            sPiece[10];
    for (int i = 0; i < 10; i++) {
        sPiece[i] = (uint8_t)(i + 1);
    }
    // The arguments are the column size with header, the target, the piece's offset within the
    // data, its length and its bytes. Each piece also moves the value's length to its own end, so
    // pieces must come in ascending order.
    EXPECT_EQ(mtcdByte.storedValue2MtdValue(22, sValue, 0, 10, sPiece), 0);
    EXPECT_EQ(mtcdByte.storedValue2MtdValue(22, sValue, 10, 10, sPiece), 0);
    EXPECT_EQ(mtcdByte.actualSize(nullptr, sValue, 1), 22u);
    EXPECT_EQ(sValue[2 + 10], 1);
    EXPECT_EQ(sValue[2 + 19], 10);
    // Offset 20 plus 10 bytes passes the 20 data bytes that a column of 22 leaves after the
    // header.
    EXPECT_EQ(mtcdByte.storedValue2MtdValue(22, sValue, 20, 10, sPiece), -1);
    EXPECT_EQ(vqiGetErrorCode(), MTD_ERR_STORED_TOO_LONG);
    EXPECT_EQ(mtcdByte.storedValue2MtdValue(22, sValue, 0, 0, sPiece), 0);
    EXPECT_TRUE(mtcdByte.isNull(nullptr, sValue, 1));
    alignas(8) uint8_t sBinary[40];
    // The same limit with an 8-byte header: 28 leaves 20 data bytes, so even a single byte at
    // offset 20 is refused below.
    EXPECT_EQ(mtcdBinary.storedValue2MtdValue(28, sBinary, 0, 10, sPiece), 0);
    EXPECT_EQ(mtcdBinary.storedValue2MtdValue(28, sBinary, 10, 10, sPiece), 0);
    EXPECT_EQ(mtcdBinary.actualSize(nullptr, sBinary, 1), 28u);
    EXPECT_EQ(mtcdBinary.storedValue2MtdValue(28, sBinary, 20, 1, sPiece), -1);

    // NIBBLE pieces carry the count byte; a length of 0 is the NULL.
    uint8_t sNibbleValue[4] = {0, 0, 0, 0};
    uint8_t sNibblePiece[2] = {0xAB, 0xCD};
    // Offsets here count from the count byte, so data put at 1 fills bytes 1 and 2 of a column of
    // 3. At offset 2 the same piece would end at 4 and is refused.
    EXPECT_EQ(mtcdNibble.storedValue2MtdValue(3, sNibbleValue, 1, 2, sNibblePiece), 0);
    EXPECT_EQ(sNibbleValue[1], 0xAB);
    EXPECT_EQ(sNibbleValue[2], 0xCD);
    EXPECT_EQ(mtcdNibble.storedValue2MtdValue(3, sNibbleValue, 2, 2, sNibblePiece), -1);
    EXPECT_EQ(mtcdNibble.storedValue2MtdValue(3, sNibbleValue, 0, 0, sNibblePiece), 0);
    EXPECT_EQ(sNibbleValue[0], 255);
    uint8_t sBitValue[8];
    uint8_t sBitImage[5] = {3, 0, 0, 0, 0xA0};
    // BIT is stored as its whole image, count included, so a full image fits only at offset 0.
    EXPECT_EQ(mtcdBit.storedValue2MtdValue(5, sBitValue, 0, 5, sBitImage), 0);
    EXPECT_EQ(mtcdBit.storedValue2MtdValue(5, sBitValue, 1, 5, sBitImage), -1);

    // Endian twice gives the value back; once reverses the length field only.
    for (const mtdModule *m : {&mtcdByte, &mtcdVarbyte, &mtcdBinary, &mtcdBit, &mtcdVarbit, &mtcdNibble}) {
        uint8_t sImage[12] = {1, 0, 0, 0, 5, 6, 7, 8, 9, 10, 11, 12}, sCopy[12];
        memcpy(sCopy, sImage, 12);
        m->endian(sImage);
        m->endian(sImage);
        EXPECT_EQ(memcmp(sImage, sCopy, 12), 0) << m->names->mString;
        EXPECT_EQ(m->headerSize(), m == &mtcdBinary ? 8u : (m == &mtcdNibble ? 1u : (m == &mtcdBit || m == &mtcdVarbit ? 4u : 2u)));
    }
    uint8_t sBinaryLength[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    // The length is the first four bytes only: the 1 moves from byte 0 to byte 3 and the rest of
    // the header is left alone.
    mtcdBinary.endian(sBinaryLength);
    EXPECT_EQ(sBinaryLength[3], 1);
    EXPECT_EQ(sBinaryLength[0], 0);
}

TEST(ByteModules, HashesAndPrecision)
{
    std::vector<uint8_t> a = value(mtcdVarbyte, "0A0B0C"), b = value(mtcdVarbyte, "0A0B0C");
    EXPECT_EQ(mtcdVarbyte.hash(1, nullptr, a.data(), 1), mtcdVarbyte.hash(1, nullptr, b.data(), 1));
    std::vector<uint8_t> sNullBits = value(mtcdBit, "");
    // A NULL returns the running hash unchanged, so it adds nothing to a hash built over several
    // values.
    EXPECT_EQ(mtcdBit.hash(123, nullptr, sNullBits.data(), 1), 123u);
    int32_t p = 0, s = 9;
    EXPECT_EQ(mtcdVarbyte.getPrecision(nullptr, a.data(), 1, &p, &s), 0);
    EXPECT_EQ(p, 3);
    EXPECT_EQ(s, 0);
    std::vector<uint8_t> sNullNibble = value(mtcdNibble, "");
    EXPECT_EQ(mtcdNibble.getPrecision(nullptr, sNullNibble.data(), 1, &p, &s), 0);
    // For a NULL NIBBLE the precision is the raw count byte, so a caller must test for NULL before
    // using it as a length.
    EXPECT_EQ(p, 255);
    EXPECT_EQ(mtcdNibble.nullValueSize(), 1u);
    EXPECT_EQ(mtcdBit.nullValueSize(), 4u);
    EXPECT_EQ(mtcdByte.nullValueSize(), 2u);
}

}  // namespace
