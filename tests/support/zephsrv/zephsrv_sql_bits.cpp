// The SQL mode's BIT, VARBIT and NIBBLE values: their wire forms to and from the text
// SQLite keeps them as.
#include <cctype>
#include <cstring>

#include "support/zephsrv/zephsrv_sql_codec.h"

namespace zeph::test::sql {

// Packs strings of binary or hexadecimal digits into bytes, highest bits first, and unpacks them
// again. A bit value starts with a 4-byte big-endian count and a nibble value with a 1-byte one.
// Both count digits, not bytes, so the padding in the last byte is not taken for data.
bool sqlBitsFromText(const std::string &aText, std::string *aWire)
{
    std::string sBytes((aText.size() + 7) / 8, '\0');
    for (size_t i = 0; i < aText.size(); i++) {
        if (aText[i] != '0' && aText[i] != '1') {
            return false;
        }
        if (aText[i] == '1') {
            sBytes[i / 8] = (char)(sBytes[i / 8] | (0x80 >> (i % 8)));
        }
    }
    *aWire = sqlBE(aText.size(), 4) + sBytes;
    return true;
}

bool sqlBitsToText(SqlReader &aReader, std::string *aText)
{
    uint32_t    sBits = aReader.u32();
    // The count is widened to 64 bits first: near 2^32, adding 7 in 32 bits would wrap to a tiny
    // length.
    std::string sBytes = aReader.bytes(((uint64_t)sBits + 7) / 8);
    if (aReader.bad()) {
        return false;
    }
    aText->clear();
    for (uint32_t i = 0; i < sBits; i++) {
        aText->push_back(((uint8_t)sBytes[i / 8] & (0x80 >> (i % 8))) != 0 ? '1' : '0');
    }
    return true;
}

bool sqlNibblesFromText(const std::string &aText, std::string *aWire)
{
    // A count byte of 255 means NULL to sqlNibblesToText, which leaves 254 as the longest value.
    if (aText.size() > 254) {
        return false;
    }
    std::string sBytes((aText.size() + 1) / 2, '\0');
    for (size_t i = 0; i < aText.size(); i++) {
        const char *sDigits = "0123456789abcdef";
        const char *sFound = strchr(sDigits, tolower((unsigned char)aText[i]));
        // strchr also finds the string's closing zero when it is asked for a zero character, hence
        // the second test.
        if (sFound == nullptr || *sFound == '\0') {
            return false;
        }
        int sValue = (int)(sFound - sDigits);
        // The first digit of a pair is the high half: "abc" gives count 3 and the bytes AB C0.
        sBytes[i / 2] = (char)(sBytes[i / 2] | (i % 2 == 0 ? sValue << 4 : sValue));
    }
    *aWire = std::string(1, (char)aText.size()) + sBytes;
    return true;
}

bool sqlNibblesToText(SqlReader &aReader, std::string *aText, bool *aNull)
{
    uint8_t sCount = aReader.u8();
    *aNull = sCount == 255;
    std::string sBytes = aReader.bytes(*aNull ? 0 : (sCount + 1) / 2);
    if (aReader.bad()) {
        return false;
    }
    aText->clear();
    for (uint32_t i = 0; !*aNull && i < sCount; i++) {
        uint8_t sByte = (uint8_t)sBytes[i / 2];
        aText->push_back("0123456789abcdef"[i % 2 == 0 ? sByte >> 4 : sByte & 0xF]);
    }
    return true;
}

} // namespace zeph::test::sql
