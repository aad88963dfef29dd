// UTF-16 text for the wide-character tests, made and read by the C library's iconv, never
// by the library under test.
#ifndef ZEPH_TESTS_UL_ULC_ULCWIDE_TEXT_H
#define ZEPH_TESTS_UL_ULC_ULCWIDE_TEXT_H

#include "zephcli.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/zeph_test_support.h"

namespace zeph::test {

// UTF-16 in host order, as the wide functions take it.
inline const char *hostUtf16() { return __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? "UTF-16LE" : "UTF-16BE"; }

inline std::string iconvText(const char *aTo, const char *aFrom, const char *aText, size_t aBytes)
{
    std::string sOut;
    if (!iconvWhole(std::string(aText, aBytes), aFrom, aTo, &sOut)) {
        ADD_FAILURE() << "iconv " << aFrom << " to " << aTo << " failed";
    }
    return sOut;
}

// UTF-8 to UTF-16 units, with a terminating zero unit (not counted by size() - 1).
inline std::vector<SQLWCHAR> wide(const std::string &aUtf8)
{
    std::string           sBytes = iconvText(hostUtf16(), "UTF-8", aUtf8.data(), aUtf8.size());
    std::vector<SQLWCHAR> sUnits(sBytes.size() / 2 + 1, 0);
    memcpy(sUnits.data(), sBytes.data(), sBytes.size());
    return sUnits;
}

// aUnits UTF-16 units back to UTF-8.
inline std::string narrow(const SQLWCHAR *aText, size_t aUnits)
{
    return iconvText("UTF-8", hostUtf16(), reinterpret_cast<const char *>(aText), aUnits * 2);
}

inline size_t unitsOf(const SQLWCHAR *aText)
{
    size_t sUnits = 0;
    while (aText[sUnits] != 0) {
        sUnits++;
    }
    return sUnits;
}

// A terminated wide text back to UTF-8.
inline std::string narrow(const SQLWCHAR *aText) { return narrow(aText, unitsOf(aText)); }

// The library's UTF8 is built on 16-bit units: a character beyond them (a surrogate pair in
// UTF-16) is two three-byte sequences, one per surrogate. A narrow application speaks that
// form; these two turn standard UTF-8 into it and back.
inline std::string systemUtf8(const std::string &aUtf8)
{
    std::vector<SQLWCHAR> sUnits = wide(aUtf8);
    std::string           sOut;
    for (size_t i = 0; i + 1 < sUnits.size(); i++) {
        uint32_t u = sUnits[i];
        if (u < 0x80) {
            sOut += (char)u;
        } else if (u < 0x800) {
            sOut += (char)(0xC0 | (u >> 6));
            sOut += (char)(0x80 | (u & 0x3F));
        } else {
            sOut += (char)(0xE0 | (u >> 12));
            sOut += (char)(0x80 | ((u >> 6) & 0x3F));
            sOut += (char)(0x80 | (u & 0x3F));
        }
    }
    return sOut;
}

inline std::string standardUtf8(const std::string &aSystem)
{
    std::vector<SQLWCHAR> sUnits;
    for (size_t i = 0; i < aSystem.size();) {
        uint8_t  b = (uint8_t)aSystem[i];
        uint32_t u = b;
        size_t   sLength = b < 0x80 ? 1 : b < 0xE0 ? 2 : 3;
        if (sLength == 2 && i + 1 < aSystem.size()) {
            u = ((b & 0x1Fu) << 6) | ((uint8_t)aSystem[i + 1] & 0x3Fu);
        } else if (sLength == 3 && i + 2 < aSystem.size()) {
            u = ((b & 0x0Fu) << 12) | (((uint8_t)aSystem[i + 1] & 0x3Fu) << 6) | ((uint8_t)aSystem[i + 2] & 0x3Fu);
        }
        sUnits.push_back((SQLWCHAR)u);
        i += sLength;
    }
    return narrow(sUnits.data(), sUnits.size());
}

}  // namespace zeph::test

#endif
