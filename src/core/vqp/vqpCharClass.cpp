// The character-class table, built at compile time from the class ranges so
// that each class is stated once.

#include "core/vqp/vqp.h"

#include <array>

namespace {

// Both ends of the range are included.
constexpr bool isIn(int aChr, int aLow, int aHigh)
{
    return aChr >= aLow && aChr <= aHigh;
}

// The classes overlap, so each test adds its bit on its own instead of ending the search. Tab
// (0x09) gets CNTRL and SPACE; a blank (0x20) gets PRINT and SPACE but not GRAPH.
constexpr uint16_t classOfByte(int aChr)
{
    uint16_t sMask = 0;
    if (isIn(aChr, 0x00, 0x1F) || aChr == 0x7F) {
        sMask |= VQP_CHAR_CLASS_CNTRL;
    }
    if (isIn(aChr, 0x20, 0x7E)) {
        sMask |= VQP_CHAR_CLASS_PRINT;
    }
    if (isIn(aChr, 0x21, 0x7E)) {
        sMask |= VQP_CHAR_CLASS_GRAPH;
    }
    if (isIn(aChr, '0', '9')) {
        sMask |= VQP_CHAR_CLASS_DIGIT;
    }
    // The four stretches of visible ASCII that lie between and around the digits, upper-case and
    // lower-case letters.
    if (isIn(aChr, 0x21, 0x2F) || isIn(aChr, 0x3A, 0x40) || isIn(aChr, 0x5B, 0x60) ||
        isIn(aChr, 0x7B, 0x7E)) {
        sMask |= VQP_CHAR_CLASS_PUNCT;
    }
    if (isIn(aChr, 0x09, 0x0D) || aChr == 0x20) {
        sMask |= VQP_CHAR_CLASS_SPACE;
    }
    if (isIn(aChr, '0', '9') || isIn(aChr, 'A', 'F') || isIn(aChr, 'a', 'f')) {
        sMask |= VQP_CHAR_CLASS_XDIGIT;
    }
    if (isIn(aChr, 'A', 'Z')) {
        sMask |= VQP_CHAR_CLASS_UPPER;
    }
    if (isIn(aChr, 'a', 'z')) {
        sMask |= VQP_CHAR_CLASS_LOWER;
    }
    return sMask;
}

// Entry i is the class of the signed byte i - 128: entries 0..127 are the bytes
// 0x80..0xFF (and EOF at 127), which have no class.
constexpr std::array<uint16_t, 256> makeTable()
{
    // The braces zero all entries, which gives the lower half its empty class.
    std::array<uint16_t, 256> sTable{};
    for (int i = 128; i < 256; i++) {
        sTable[static_cast<size_t>(i)] = classOfByte(i - 128);
    }
    return sTable;
}

constexpr std::array<uint16_t, 256> kTable = makeTable();

// Byte 'a' is 97, so its entry is 225. This pins the offset of 128 as well as the ranges.
static_assert(kTable[128 + 'a'] == (VQP_CHAR_CLASS_PRINT | VQP_CHAR_CLASS_GRAPH |
                                    VQP_CHAR_CLASS_XDIGIT | VQP_CHAR_CLASS_LOWER));
static_assert(kTable[127] == 0, "EOF and 0xFF have no class");

}  // namespace

// The rows copy kTable in 32 groups of eight, as constants, so the table is ready before any
// dynamic initialiser runs. The assertions above check kTable only: a row left out here would
// still compile, shift the later entries and leave zeros at the end.
const uint16_t gVqpCharClassTable[256] = {
#define ROW(i) kTable[i], kTable[i + 1], kTable[i + 2], kTable[i + 3], \
               kTable[i + 4], kTable[i + 5], kTable[i + 6], kTable[i + 7]
    ROW(0),   ROW(8),   ROW(16),  ROW(24),  ROW(32),  ROW(40),  ROW(48),  ROW(56),
    ROW(64),  ROW(72),  ROW(80),  ROW(88),  ROW(96),  ROW(104), ROW(112), ROW(120),
    ROW(128), ROW(136), ROW(144), ROW(152), ROW(160), ROW(168), ROW(176), ROW(184),
    ROW(192), ROW(200), ROW(208), ROW(216), ROW(224), ROW(232), ROW(240), ROW(248),
#undef ROW
};
