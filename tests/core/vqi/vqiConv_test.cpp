// Character-set conversion through vqiConvConvertCharSet2: the rules of each set, the
// replacement characters, strict mode, room checks and the wiring of the matrix.

#include "core/vqi/vqi.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using std::string;

// mConsumed and mOut are worked out from how far the call lowered its two in-out counts, so they
// are meaningful on failure too.
struct OneResult {
    int32_t mRet;
    int32_t mConsumed;
    string mOut;
    uint32_t mError;
};

// One call of the converter with aRoom bytes of room; the destination is prefilled with
// 0xEE so that bytes written beyond the reported count show.
OneResult convertOne(vqiConvCharSetId aFrom, vqiConvCharSetId aTo, const string& aIn, int32_t aRoom = 16,
                     int32_t aStrict = 0)
{
    // The array is larger than the default room of 16, so a write past the room lands in prefilled
    // bytes and is noticed. aRoom must not exceed these 32 bytes.
    uint8_t sDest[32];
    std::memset(sDest, 0xEE, sizeof(sDest));
    int32_t sSrcRemain = static_cast<int32_t>(aIn.size());
    int32_t sRoom = aRoom;
    // The error record keeps its last code until it is cleared, so a success would otherwise
    // report an earlier call's error.
    vqiClearError();
    OneResult r;
    r.mRet = vqiConvConvertCharSet2(aFrom, aTo, aIn.data(), &sSrcRemain, sDest, &sRoom, aStrict);
    r.mConsumed = static_cast<int32_t>(aIn.size()) - sSrcRemain;
    // The converter lowers sRoom by what it wrote: with room 16 and 13 left, the first three bytes
    // are the output.
    r.mOut.assign(reinterpret_cast<char*>(sDest), aRoom - sRoom);
    for (int32_t i = aRoom - sRoom; i < static_cast<int32_t>(sizeof(sDest)); i++) {
        EXPECT_EQ(sDest[i], 0xEE) << "byte written beyond the reported count at " << i;
    }
    r.mError = vqiGetErrorCode();
    return r;
}

// Converts a whole text the way callers loop: advance by the consumed count, stop at -1.
string convertAll(vqiConvCharSetId aFrom, vqiConvCharSetId aTo, const string& aIn, int32_t aStrict = 0)
{
    // When a call fails, the text so far is returned with <fail> added, so a mismatch shows how
    // much was converted before the failure.
    string sOut;
    int32_t sSrcRemain = static_cast<int32_t>(aIn.size());
    uint8_t sDest[8];
    while (sSrcRemain > 0) {
        int32_t sRoom = sizeof(sDest);
        int32_t sBefore = sSrcRemain;
        // The read position comes from the remaining count alone: of 4 bytes with 3 left, the next
        // call starts at offset 1. The loop therefore ends only if the calls keep lowering
        // sSrcRemain.
        const char* sSrc = aIn.data() + (aIn.size() - sSrcRemain);
        if (vqiConvConvertCharSet2(aFrom, aTo, sSrc, &sSrcRemain, sDest, &sRoom, aStrict) != 0) {
            return sOut + "<fail>";
        }
        EXPECT_LT(sSrcRemain, sBefore) << "no progress";
        sOut.append(reinterpret_cast<char*>(sDest), sizeof(sDest) - sRoom);
    }
    return sOut;
}

string hex(const string& aBytes)
{
    string s;
    char b[4];
    // Reading the bytes as unsigned char keeps values above 0x7F from being sign-extended: 0xC3
    // prints as C3, two digits that fit b with the terminator.
    for (unsigned char c : aBytes) {
        std::snprintf(b, sizeof(b), "%02X", c);
        s += b;
    }
    return s;
}

// The id is used directly as the index, so the names must stand in the numeric order of the ids,
// and a new set needs its name at the matching place.
const char* setName(vqiConvCharSetId aId)
{
    static const char* const kNames[] = {"ASCII",  "EUC-KR", "CP949",  "EUC-JP", "Shift_JIS", "CP932",
                                         "Big5",   "GB2312", "CP936",  "UTF-8",  "UTF-16"};
    return kNames[aId];
}

// One character: source bytes, expected output, expected bytes consumed.
struct CharCase {
    vqiConvCharSetId mFrom;
    vqiConvCharSetId mTo;
    string mIn;
    string mOut;
    int32_t mConsumed;
};

// Runs the rows in non-strict mode with 16 bytes of room, where broken or unmappable input still
// returns 0 and shows up as a replacement in mOut. The checks are EXPECTs, so one failing row does
// not hide later ones.
void runCases(const CharCase* aCases, size_t aCount)
{
    for (size_t i = 0; i < aCount; i++) {
        const CharCase& c = aCases[i];
        OneResult r = convertOne(c.mFrom, c.mTo, c.mIn);
        string sWhat = string(setName(c.mFrom)) + " " + hex(c.mIn) + " -> " + setName(c.mTo);
        EXPECT_EQ(r.mRet, 0) << sWhat;
        EXPECT_EQ(hex(r.mOut), hex(c.mOut)) << sWhat;
        EXPECT_EQ(r.mConsumed, c.mConsumed) << sWhat;
    }
}

// Gives a code unit as two bytes, high byte first: 0x212A becomes 21 2A. The brace list fixes the
// length at two, so U16(0x0041) keeps its leading zero byte, at which a string built from a C
// literal would end.
const string U16(uint32_t aWc)
{
    return string{static_cast<char>(aWc >> 8), static_cast<char>(aWc & 0xFF)};
}

// U+FFFD in the byte order of U16, the replacement for a UTF-16 target. Byte-oriented targets get
// a question mark or, for ASCII, a base letter.
const string kFffd = "\xFF\xFD";

// An ASCII target tries the base-letter map before it falls back to '?'. The lookup works on the
// Unicode value, so the source set does not matter: UTF-8, UTF-16, CP936 and EUC-JP all reach
// U+00E9 and give 'e'.
TEST(VqiConvReplacement, AsciiTargetGetsTheBaseLetterOrQuestionMark)
{
    // The bytes C3 A9 decode as (0x03 << 6) | 0x29 = 0xE9, whose map entry is 'e'. U+212A and
    // U+212B stand on either side of the map's end.
    const CharCase kCases[] = {
        {VQI_CONV_UTF8, VQI_CONV_ASCII, "\xC3\xA9", "e", 2},             // e acute
        {VQI_CONV_UTF8, VQI_CONV_ASCII, "\xE2\x82\xAC", "?", 3},         // euro sign
        {VQI_CONV_UTF8, VQI_CONV_ASCII, "\xC3\x80", "A", 2},             // A grave
        {VQI_CONV_UTF8, VQI_CONV_ASCII, "\xC3\x85", "A", 2},             // A ring
        {VQI_CONV_UTF8, VQI_CONV_ASCII, "\xE1\xB8\x80", "A", 3},         // U+1E00
        {VQI_CONV_UTF8, VQI_CONV_ASCII, "\xCD\xBE", ";", 2},             // Greek question mark
        {VQI_CONV_UTF16, VQI_CONV_ASCII, U16(0x212A), "K", 2},           // Kelvin sign, last entry
        {VQI_CONV_UTF16, VQI_CONV_ASCII, U16(0x212B), "?", 2},           // beyond the map
        {VQI_CONV_UTF16, VQI_CONV_ASCII, U16(0x00C6), "?", 2},           // AE has no decomposition
        {VQI_CONV_UTF16, VQI_CONV_ASCII, U16(0x00E9), "e", 2},
        {VQI_CONV_CP936, VQI_CONV_ASCII, "\xA8\xA6", "e", 2},            // pinyin e acute, via the scratch unit
        {VQI_CONV_EUCJP, VQI_CONV_ASCII, "\x8F\xAB\xB1", "e", 3},        // JIS X 0212 e acute
        {VQI_CONV_UTF8, VQI_CONV_ASCII, "\xE4\xB8\xAD", "?", 3},         // a Han character
        {VQI_CONV_UTF8, VQI_CONV_ASCII, "\xED\xA0\x80", "?", 3},         // a lone surrogate
        {VQI_CONV_UTF8, VQI_CONV_EUCKR, "\xC3\xA9", "?", 2},             // base letters only for ASCII
    };
    runCases(kCases, sizeof(kCases) / sizeof(kCases[0]));
}

// The consumed count decides where the next call resumes. Input cut by its end takes what is left,
// a byte that cannot start a character takes one, and a UTF-8 lead with bad followers takes its
// full length: E3 41 41 is one replacement for three bytes.
TEST(VqiConvReplacement, BrokenInputBecomesQuestionMarkOrFffd)
{
    const CharCase kCases[] = {
        {VQI_CONV_UTF8, VQI_CONV_UTF16, "\xE3\x81", kFffd, 2},           // cut at the end
        {VQI_CONV_UTF8, VQI_CONV_ASCII, "\xE3\x81", "?", 2},
        {VQI_CONV_UTF8, VQI_CONV_UTF16, "\xF0\x9F\x98\x80", kFffd, 1},   // no four-byte sequences
        {VQI_CONV_UTF8, VQI_CONV_UTF16, "\x9F\x98\x80", kFffd, 1},
        {VQI_CONV_UTF8, VQI_CONV_UTF16, "\xC0\x80", kFffd, 1},           // overlong lead
        {VQI_CONV_UTF8, VQI_CONV_UTF16, "\xE0\x80\x80", kFffd, 3},       // overlong three bytes
        {VQI_CONV_UTF8, VQI_CONV_UTF16, "\xE3\x41\x41", kFffd, 3},       // bad following byte
        {VQI_CONV_UTF8, VQI_CONV_UTF16, "\xC3\x41", kFffd, 2},
        {VQI_CONV_UTF8, VQI_CONV_SJIS, "\xFF", "?", 1},
        {VQI_CONV_ASCII, VQI_CONV_UTF16, "\x80", kFffd, 1},
        {VQI_CONV_ASCII, VQI_CONV_EUCKR, "\x80", "?", 1},
        {VQI_CONV_UTF16, VQI_CONV_UTF8, "\x30", "?", 1},                 // half a unit
        {VQI_CONV_EUCKR, VQI_CONV_UTF16, "\xB0", kFffd, 1},
        {VQI_CONV_EUCJP, VQI_CONV_UTF16, "\x8F\xA1", kFffd, 2},          // cut three-byte sequence
        {VQI_CONV_EUCJP, VQI_CONV_UTF16, "\x8F\xA1\x41", kFffd, 3},
        {VQI_CONV_SJIS, VQI_CONV_UTF8, "\x88\x20", "?", 2},
    };
    runCases(kCases, sizeof(kCases) / sizeof(kCases[0]));
}

TEST(VqiConvReplacement, FourByteUtf8GivesOneReplacementPerByte)
{
    // 0xF0 is not accepted as a lead byte and 9F, 98 and 80 are continuation bytes, so each call
    // rejects a single byte and four calls give four replacements.
    EXPECT_EQ(convertAll(VQI_CONV_UTF8, VQI_CONV_ASCII, "\xF0\x9F\x98\x80"), "????");
    EXPECT_EQ(hex(convertAll(VQI_CONV_UTF8, VQI_CONV_UTF16, "\xF0\x9F\x98\x80")), "FFFDFFFDFFFDFFFD");
    // The literal is split before the b because b is a hex digit: written together, the last
    // escape would be read as \xACb instead of 0xAC and a letter.
    EXPECT_EQ(convertAll(VQI_CONV_UTF8, VQI_CONV_ASCII, "a\xC3\xA9\xE2\x82\xAC" "b"), "ae?b");
}

// Unmappable, illegal and cut input all end in the one code VQI_E_CONV_UNCONVERTIBLE with nothing
// written. Copy cells have rows of their own because they use separate converters that check the
// bytes without going through UTF-16.
TEST(VqiConvStrict, FailsWhereReplacementWouldHappen)
{
    struct {
        vqiConvCharSetId mFrom;
        vqiConvCharSetId mTo;
        string mIn;
        int32_t mConsumed;
    } const kCases[] = {
        {VQI_CONV_UTF8, VQI_CONV_ASCII, "\xC3\xA9", 2},       // unmappable
        {VQI_CONV_UTF8, VQI_CONV_UTF16, "\xF0\x9F", 1},       // illegal
        {VQI_CONV_UTF8, VQI_CONV_UTF16, "\xE3\x81", 2},       // cut
        {VQI_CONV_UTF16, VQI_CONV_SJIS, U16(0x007E), 2},
        {VQI_CONV_EUCKR, VQI_CONV_CP949, "\xA2\xE8", 2},      // copy cell, not in CP949
        {VQI_CONV_GB2312, VQI_CONV_CP936, "\xA1\x41", 1},     // copy cell, bad second byte
    };
    for (const auto& c : kCases) {
        OneResult r = convertOne(c.mFrom, c.mTo, c.mIn, 16, VQI_CONV_STRICT);
        string sWhat = string(setName(c.mFrom)) + " " + hex(c.mIn) + " -> " + setName(c.mTo);
        EXPECT_EQ(r.mRet, -1) << sWhat;
        EXPECT_EQ(r.mError, VQI_E_CONV_UNCONVERTIBLE) << sWhat;
        EXPECT_EQ(r.mOut, "") << sWhat;
        // The source count moves although the call failed, so a caller that reports a position has
        // to allow for the consumed bytes.
        EXPECT_EQ(r.mConsumed, c.mConsumed) << sWhat;
        // Only exactly 1 is strict.
        for (int32_t sOption : {0, -1, 2}) {
            // The values -1 and 2 are non-zero, so treating the option as a plain truth value
            // would break this check. Success here also ties the failure above to strict mode.
            EXPECT_EQ(convertOne(c.mFrom, c.mTo, c.mIn, 16, sOption).mRet, 0) << sWhat << " option " << sOption;
        }
    }
    // Characters that convert are unaffected by strict mode.
    EXPECT_EQ(convertOne(VQI_CONV_UTF8, VQI_CONV_EUCKR, "\xEA\xB0\x80", 16, VQI_CONV_STRICT).mOut, "\xB0\xA1");
}

TEST(VqiConvRoom, TooLittleRoomFailsWithNothingWritten)
{
    // Every mRoom is one byte short. U+4E2D needs three bytes in UTF-8 and gets two; the broken
    // 0xFF turns into FF FD and gets one; the 'e' that replaces C3 A9 gets none.
    struct {
        vqiConvCharSetId mFrom;
        vqiConvCharSetId mTo;
        string mIn;
        int32_t mRoom;
    } const kCases[] = {
        {VQI_CONV_UTF8, VQI_CONV_UTF16, "A", 1},
        {VQI_CONV_UTF8, VQI_CONV_ASCII, "A", 0},
        {VQI_CONV_UTF8, VQI_CONV_EUCKR, "\xEA\xB0\x80", 1},
        {VQI_CONV_UTF16, VQI_CONV_UTF8, U16(0x4E2D), 2},
        {VQI_CONV_UTF16, VQI_CONV_EUCJP, U16(0xFF5E), 2},      // JIS X 0212 needs three
        {VQI_CONV_EUCKR, VQI_CONV_CP949, "\xB0\xA1", 1},       // copy cell
        {VQI_CONV_UTF8, VQI_CONV_UTF16, "\xFF", 1},            // the replacement does not fit
        {VQI_CONV_UTF8, VQI_CONV_ASCII, "\xC3\xA9", 0},
        {VQI_CONV_SJIS, VQI_CONV_UTF8, "\x88\x9F", 2},
    };
    for (const auto& c : kCases) {
        OneResult r = convertOne(c.mFrom, c.mTo, c.mIn, c.mRoom);
        string sWhat = string(setName(c.mFrom)) + " " + hex(c.mIn) + " -> " + setName(c.mTo);
        EXPECT_EQ(r.mRet, -1) << sWhat;
        EXPECT_EQ(r.mError, VQI_E_CONV_NO_ROOM) << sWhat;
        EXPECT_EQ(r.mOut, "") << sWhat;
    }
    // The raise names this module and carries the section's fixed message.
    convertOne(VQI_CONV_UTF8, VQI_CONV_UTF16, "A", 1);
    EXPECT_STREQ(vqiGetErrorFile(), "vqiConv.cpp");
    EXPECT_GT(vqiGetErrorLine(), 0u);
    EXPECT_STREQ(vqiGetErrorMsg(VQI_E_CONV_NO_ROOM), "No Error Message Loaded");
    // The source count still drops by what the converter consumed.
    EXPECT_EQ(convertOne(VQI_CONV_UTF8, VQI_CONV_EUCKR, "\xEA\xB0\x80", 1).mConsumed, 3);
    // Exactly enough room is enough.
    EXPECT_EQ(convertOne(VQI_CONV_UTF16, VQI_CONV_EUCJP, U16(0xFF5E), 3).mOut, "\x8F\xA2\xB7");
}

// Covers where EUC-KR and CP949 part: CP949 adds lead bytes such as 0x81, while A2 E8 (U+327E)
// exists in EUC-KR alone. The copy cell between them therefore cannot pass each valid EUC-KR pair
// through; A2 E8 must come out as '?'.
TEST(VqiConvSets, KoreanRules)
{
    // Lead bytes C9 and FE hold 94 private-use characters each. C9 A1 is U+E000, FE A1 is U+E000 +
    // 94 = U+E05E, FE FE is U+E000 + 187 = U+E0BB, and U+E0BC is the first value without a place.
    const CharCase kCases[] = {
        {VQI_CONV_EUCKR, VQI_CONV_UTF16, "\xB0\xA1", U16(0xAC00), 2},
        {VQI_CONV_EUCKR, VQI_CONV_UTF16, "\xA2\xE8", U16(0x327E), 2},
        {VQI_CONV_EUCKR, VQI_CONV_UTF16, "\xB0\x41", kFffd, 2},          // bad second byte
        {VQI_CONV_EUCKR, VQI_CONV_UTF16, "\x81\x41", kFffd, 1},          // UHC lead is not EUC-KR
        {VQI_CONV_EUCKR, VQI_CONV_CP949, "\xB0\xA1", "\xB0\xA1", 2},     // copy cell
        {VQI_CONV_EUCKR, VQI_CONV_CP949, "\xA2\xE8", "?", 2},
        {VQI_CONV_EUCKR, VQI_CONV_CP949, "\xA2\x41", "?", 2},
        {VQI_CONV_EUCKR, VQI_CONV_CP949, "z", "z", 1},
        {VQI_CONV_CP949, VQI_CONV_UTF16, "\x81\x41", U16(0xAC02), 2},     // first UHC part
        {VQI_CONV_CP949, VQI_CONV_UTF16, "\xC6\x52", U16(0xD7A3), 2},     // last UHC syllable
        {VQI_CONV_CP949, VQI_CONV_UTF16, "\xA2\xE8", kFffd, 2},
        {VQI_CONV_CP949, VQI_CONV_UTF16, "\xB0\xFF", kFffd, 2},
        {VQI_CONV_CP949, VQI_CONV_UTF16, "\xC9\xA1", U16(0xE000), 2},
        {VQI_CONV_CP949, VQI_CONV_UTF16, "\xFE\xFE", U16(0xE0BB), 2},
        {VQI_CONV_UTF16, VQI_CONV_CP949, U16(0xE000), "\xC9\xA1", 2},
        {VQI_CONV_UTF16, VQI_CONV_CP949, U16(0xE05E), "\xFE\xA1", 2},
        {VQI_CONV_UTF16, VQI_CONV_CP949, U16(0xE0BC), "?", 2},
        {VQI_CONV_UTF16, VQI_CONV_CP949, U16(0x327E), "?", 2},
        {VQI_CONV_UTF16, VQI_CONV_EUCKR, U16(0x327E), "\xA2\xE8", 2},
        {VQI_CONV_UTF16, VQI_CONV_CP949, U16(0xAC02), "\x81\x41", 2},
        {VQI_CONV_UTF16, VQI_CONV_EUCKR, U16(0xAC02), "?", 2},
        {VQI_CONV_CP949, VQI_CONV_EUCKR, "\x81\x41", "?", 2},
    };
    runCases(kCases, sizeof(kCases) / sizeof(kCases[0]));
}

// Decoding and encoding are not mirror images here, so both directions have rows. Shift_JIS reads
// 0x7E as U+203E and has no place for U+007E, while CP932 reads it as U+007E yet also writes
// U+203E to it. CP932 writes U+FF5E as 81 60, which reads back as U+301C.
TEST(VqiConvSets, JapaneseRules)
{
    // The private-use values follow from cell counts. A Shift_JIS lead has 188 trail bytes, 40 to
    // FC without 7F: F0 80 is cell 63 (0x3F) and F9 FC is 9 * 188 + 187 = 1879 = 0x757. In EUC-JP,
    // leads F5 to FE give 10 * 94 = 940 cells, so FE FE is 0x3AB and 8F F5 A1 continues at 0x3AC.
    const CharCase kCases[] = {
        // Shift_JIS: JIS X 0201 below 0x80 and for the half-width katakana.
        {VQI_CONV_SJIS, VQI_CONV_UTF16, "\xB1" "A", U16(0xFF71), 1},
        {VQI_CONV_SJIS, VQI_CONV_UTF16, "A", U16(0x0041), 1},
        {VQI_CONV_SJIS, VQI_CONV_UTF16, "\x5C", U16(0x005C), 1},
        {VQI_CONV_SJIS, VQI_CONV_UTF16, "\x7E", U16(0x203E), 1},
        {VQI_CONV_SJIS, VQI_CONV_UTF8, "\x7E", "\xE2\x80\xBE", 1},
        {VQI_CONV_UTF16, VQI_CONV_SJIS, U16(0x203E), "\x7E", 2},
        {VQI_CONV_UTF16, VQI_CONV_SJIS, U16(0x00A5), "\x5C", 2},
        {VQI_CONV_UTF16, VQI_CONV_SJIS, U16(0x005C), "\x5C", 2},
        {VQI_CONV_UTF16, VQI_CONV_SJIS, U16(0x007E), "?", 2},
        {VQI_CONV_UTF8, VQI_CONV_SJIS, "~", "?", 1},
        {VQI_CONV_SJIS, VQI_CONV_UTF16, "\x88\x9F", U16(0x4E9C), 2},
        {VQI_CONV_SJIS, VQI_CONV_UTF16, "\x81\x60", U16(0x301C), 2},
        {VQI_CONV_SJIS, VQI_CONV_UTF16, "\xF0\x40", U16(0xE000), 2},
        {VQI_CONV_SJIS, VQI_CONV_UTF16, "\xF0\x80", U16(0xE03F), 2},
        {VQI_CONV_SJIS, VQI_CONV_UTF16, "\xF9\xFC", U16(0xE757), 2},
        {VQI_CONV_UTF16, VQI_CONV_SJIS, U16(0xE757), "\xF9\xFC", 2},
        {VQI_CONV_SJIS, VQI_CONV_UTF16, "\xFA\x40", kFffd, 1},           // vendor rows are CP932 only
        {VQI_CONV_SJIS, VQI_CONV_UTF16, "\x80", kFffd, 1},
        {VQI_CONV_SJIS, VQI_CONV_UTF16, "\x88\x7F", kFffd, 2},
        // CP932: plain ASCII, vendor rows, Windows forms accepted on the way in.
        {VQI_CONV_CP932, VQI_CONV_UTF16, "\x5C", U16(0x005C), 1},
        {VQI_CONV_CP932, VQI_CONV_UTF16, "\x7E", U16(0x007E), 1},
        {VQI_CONV_CP932, VQI_CONV_UTF16, "\x87\x40", U16(0x2460), 2},
        {VQI_CONV_CP932, VQI_CONV_UTF16, "\xFA\x40", U16(0x2170), 2},
        {VQI_CONV_CP932, VQI_CONV_UTF16, "\xED\x40", U16(0x7E8A), 2},
        {VQI_CONV_CP932, VQI_CONV_UTF16, "\x81\x60", U16(0x301C), 2},
        {VQI_CONV_CP932, VQI_CONV_UTF16, "\xEB\x40", kFffd, 1},
        {VQI_CONV_UTF16, VQI_CONV_CP932, U16(0x2170), "\xFA\x40", 2},     // IBM form before NEC-selected
        {VQI_CONV_UTF16, VQI_CONV_CP932, U16(0x2160), "\x87\x54", 2},     // NEC row 13 before IBM
        {VQI_CONV_UTF16, VQI_CONV_CP932, U16(0x2252), "\x81\xE0", 2},     // JIS X 0208 before NEC row 13
        {VQI_CONV_UTF16, VQI_CONV_CP932, U16(0x00A5), "\x5C", 2},
        {VQI_CONV_UTF16, VQI_CONV_CP932, U16(0x203E), "\x7E", 2},
        {VQI_CONV_UTF16, VQI_CONV_CP932, U16(0x007E), "\x7E", 2},
        {VQI_CONV_UTF16, VQI_CONV_CP932, U16(0x2225), "\x81\x61", 2},
        {VQI_CONV_UTF16, VQI_CONV_CP932, U16(0xFF0D), "\x81\x7C", 2},
        {VQI_CONV_UTF16, VQI_CONV_CP932, U16(0xFF5E), "\x81\x60", 2},
        {VQI_CONV_UTF16, VQI_CONV_CP932, U16(0xFFE0), "\x81\x91", 2},
        {VQI_CONV_UTF16, VQI_CONV_CP932, U16(0xFFE1), "\x81\x92", 2},
        {VQI_CONV_UTF16, VQI_CONV_CP932, U16(0xE000), "\xF0\x40", 2},
        {VQI_CONV_UTF16, VQI_CONV_SJIS, U16(0xFF5E), "?", 2},
        // EUC-JP: three planes and private use.
        {VQI_CONV_EUCJP, VQI_CONV_UTF16, "\xB0\xA1", U16(0x4E9C), 2},
        {VQI_CONV_EUCJP, VQI_CONV_UTF16, "\x8E\xB1", U16(0xFF71), 2},
        {VQI_CONV_EUCJP, VQI_CONV_UTF16, "\x8E\xE0", kFffd, 2},
        {VQI_CONV_EUCJP, VQI_CONV_UTF16, "\x8F\xA2\xB7", U16(0xFF5E), 3},
        {VQI_CONV_EUCJP, VQI_CONV_UTF16, "\xF5\xA1", U16(0xE000), 2},
        {VQI_CONV_EUCJP, VQI_CONV_UTF16, "\xFE\xFE", U16(0xE3AB), 2},
        {VQI_CONV_EUCJP, VQI_CONV_UTF16, "\x8F\xF5\xA1", U16(0xE3AC), 3},
        {VQI_CONV_EUCJP, VQI_CONV_UTF16, "\x8F\xFE\xFE", U16(0xE757), 3},
        {VQI_CONV_EUCJP, VQI_CONV_UTF16, "\xA1\x41", kFffd, 2},
        {VQI_CONV_EUCJP, VQI_CONV_UTF16, "\x80", kFffd, 1},
        {VQI_CONV_UTF16, VQI_CONV_EUCJP, U16(0xFF71), "\x8E\xB1", 2},
        {VQI_CONV_UTF16, VQI_CONV_EUCJP, U16(0xFF5E), "\x8F\xA2\xB7", 2},
        {VQI_CONV_UTF16, VQI_CONV_EUCJP, U16(0xE3AB), "\xFE\xFE", 2},
        {VQI_CONV_UTF16, VQI_CONV_EUCJP, U16(0xE757), "\x8F\xFE\xFE", 2},
        {VQI_CONV_UTF16, VQI_CONV_EUCJP, U16(0x00A5), "\x5C", 2},
        {VQI_CONV_UTF16, VQI_CONV_EUCJP, U16(0x203E), "\x7E", 2},
        {VQI_CONV_SJIS, VQI_CONV_EUCJP, "\x88\x9F", "\xB0\xA1", 2},
        {VQI_CONV_CP932, VQI_CONV_SJIS, "\x87\x40", "?", 2},
    };
    runCases(kCases, sizeof(kCases) / sizeof(kCases[0]));
}

// The same bytes can mean different characters: A1 A4 is U+30FB in GB2312 and U+00B7 in CP936. The
// rule for a bad second byte differs too: GB2312 uses up one byte of A1 41, whereas Big5 and CP936
// take both bytes of such a pair.
TEST(VqiConvSets, ChineseRules)
{
    // CP936 private use is three areas in sequence. Leads AA to AF give 6 * 94 = 564 = 0x234
    // cells, so F8 A1 is U+E234; F8 to FE bring the count to 1222 = 0x4C6, so A1 40 is U+E4C6;
    // leads A1 to A7 with 96 low trail bytes each end at U+E765.
    const CharCase kCases[] = {
        {VQI_CONV_BIG5, VQI_CONV_UTF16, "\xA4\x40", U16(0x4E00), 2},
        {VQI_CONV_BIG5, VQI_CONV_UTF16, "\xC8\x40", kFffd, 1},
        {VQI_CONV_BIG5, VQI_CONV_UTF16, "\xFA\x40", kFffd, 1},
        {VQI_CONV_BIG5, VQI_CONV_UTF16, "\xA4\x80", kFffd, 2},
        {VQI_CONV_UTF16, VQI_CONV_BIG5, U16(0x4E00), "\xA4\x40", 2},
        {VQI_CONV_GB2312, VQI_CONV_UTF16, "\xB0\xA1", U16(0x554A), 2},
        {VQI_CONV_GB2312, VQI_CONV_UTF16, "\xA1\xA4", U16(0x30FB), 2},
        {VQI_CONV_GB2312, VQI_CONV_UTF16, "\xA1\x41", kFffd, 1},         // the 'A' is read again
        {VQI_CONV_GB2312, VQI_CONV_UTF16, "\xAA\xA1", kFffd, 2},
        {VQI_CONV_GB2312, VQI_CONV_CP936, "\xB0\xA1", "\xB0\xA1", 2},    // copy cell
        {VQI_CONV_GB2312, VQI_CONV_CP936, "\xA1\x41", "?", 1},
        {VQI_CONV_GB2312, VQI_CONV_CP936, "\xAA\xA1", "?", 2},
        {VQI_CONV_CP936, VQI_CONV_UTF16, "\x80", U16(0x20AC), 1},
        {VQI_CONV_UTF16, VQI_CONV_CP936, U16(0x20AC), "\x80", 2},
        {VQI_CONV_CP936, VQI_CONV_UTF16, "\xA1\xA4", U16(0x00B7), 2},
        {VQI_CONV_CP936, VQI_CONV_UTF16, "\xA1\xAA", U16(0x2014), 2},
        {VQI_CONV_CP936, VQI_CONV_UTF16, "\xA2\xA1", U16(0x2170), 2},
        {VQI_CONV_CP936, VQI_CONV_UTF16, "\xA2\xAA", U16(0x2179), 2},
        {VQI_CONV_CP936, VQI_CONV_UTF16, "\xA6\xE0", U16(0xFE35), 2},     // CP936 addition
        {VQI_CONV_CP936, VQI_CONV_UTF16, "\x81\x40", U16(0x4E02), 2},     // GBK extension 1
        {VQI_CONV_CP936, VQI_CONV_UTF16, "\xA8\x44", U16(0x2015), 2},     // GBK extension 2
        {VQI_CONV_CP936, VQI_CONV_UTF16, "\xAA\xA1", U16(0xE000), 2},
        {VQI_CONV_CP936, VQI_CONV_UTF16, "\xF8\xA1", U16(0xE234), 2},
        {VQI_CONV_CP936, VQI_CONV_UTF16, "\xA1\x40", U16(0xE4C6), 2},
        {VQI_CONV_CP936, VQI_CONV_UTF16, "\xA7\xA0", U16(0xE765), 2},
        {VQI_CONV_CP936, VQI_CONV_UTF16, "\x81\x7F", kFffd, 2},
        {VQI_CONV_CP936, VQI_CONV_UTF16, "\xFF", kFffd, 1},
        {VQI_CONV_UTF16, VQI_CONV_CP936, U16(0x00B7), "\xA1\xA4", 2},
        {VQI_CONV_UTF16, VQI_CONV_CP936, U16(0x2014), "\xA1\xAA", 2},
        {VQI_CONV_UTF16, VQI_CONV_CP936, U16(0x2015), "\xA8\x44", 2},
        {VQI_CONV_UTF16, VQI_CONV_CP936, U16(0x30FB), "?", 2},
        {VQI_CONV_UTF16, VQI_CONV_CP936, U16(0x2170), "\xA2\xA1", 2},
        {VQI_CONV_UTF16, VQI_CONV_CP936, U16(0xE000), "\xAA\xA1", 2},
        {VQI_CONV_UTF16, VQI_CONV_CP936, U16(0xE765), "\xA7\xA0", 2},
        {VQI_CONV_UTF16, VQI_CONV_CP936, U16(0xE766), "?", 2},
        {VQI_CONV_UTF16, VQI_CONV_GB2312, U16(0x00B7), "?", 2},
        {VQI_CONV_UTF16, VQI_CONV_GB2312, U16(0x30FB), "\xA1\xA4", 2},
    };
    runCases(kCases, sizeof(kCases) / sizeof(kCases[0]));
}

// UTF-8 is handled as an encoding of single 16-bit units, so surrogates are neither paired nor
// rejected: U+D83D alone becomes ED A0 BD, and ED A0 80 reads as U+D800. A legacy target such as
// EUC-KR answers one with '?'.
TEST(VqiConvSets, UnicodeRules)
{
    const CharCase kCases[] = {
        {VQI_CONV_UTF8, VQI_CONV_UTF16, "\xC2\x80", U16(0x0080), 2},
        {VQI_CONV_UTF8, VQI_CONV_UTF16, "\xE0\xA0\x80", U16(0x0800), 3},
        {VQI_CONV_UTF8, VQI_CONV_UTF16, "\xEF\xBF\xBF", U16(0xFFFF), 3},
        {VQI_CONV_UTF8, VQI_CONV_UTF16, "\xED\xA0\x80", U16(0xD800), 3},  // lone surrogate passes
        {VQI_CONV_UTF8, VQI_CONV_UTF16, "\xED\xBF\xBF", U16(0xDFFF), 3},
        {VQI_CONV_UTF16, VQI_CONV_UTF8, U16(0x007F), "\x7F", 2},
        {VQI_CONV_UTF16, VQI_CONV_UTF8, U16(0x07FF), "\xDF\xBF", 2},
        {VQI_CONV_UTF16, VQI_CONV_UTF8, U16(0xFFFF), "\xEF\xBF\xBF", 2},
        {VQI_CONV_UTF16, VQI_CONV_UTF8, U16(0xD83D), "\xED\xA0\xBD", 2},  // each unit on its own
        {VQI_CONV_UTF16, VQI_CONV_EUCKR, U16(0xD83D), "?", 2},
        {VQI_CONV_ASCII, VQI_CONV_UTF16, "\x7F", U16(0x007F), 1},
        {VQI_CONV_ASCII, VQI_CONV_SJIS, "~", "~", 1},                    // ASCII copies to every set
        {VQI_CONV_UTF16, VQI_CONV_ASCII, U16(0x0080), "?", 2},
    };
    runCases(kCases, sizeof(kCases) / sizeof(kCases[0]));
}

// Every off-diagonal cell converts a text through the right converters: an ASCII letter
// and a Han character that every multi-byte set has.
TEST(VqiConvMatrix, EveryCellCarriesAsciiAndACommonHanCharacter)
{
    const string kUtf8 = "A\xE4\xB8\xAD";  // "A" and U+4E2D
    for (int32_t sFrom = 0; sFrom < VQI_CONV_CHARSET_COUNT; sFrom++) {
        // Strict mode makes a set that lacks the Han character yield <fail> here instead of a
        // quiet '?'. ASCII does lack it and is given its own text below. UTF-8 takes the constant,
        // since converting a set to itself is not a valid call.
        string sIn = sFrom == VQI_CONV_UTF8 ? kUtf8 : convertAll(VQI_CONV_UTF8, sFrom, kUtf8, VQI_CONV_STRICT);
        if (sFrom == VQI_CONV_ASCII) {
            sIn = "A";
        }
        for (int32_t sTo = 0; sTo < VQI_CONV_CHARSET_COUNT; sTo++) {
            if (sFrom == sTo) {
                EXPECT_EQ(gConvModule[sFrom][sTo].mSteps, 0);
                continue;
            }
            EXPECT_GE(gConvModule[sFrom][sTo].mSteps, 1);
            string sOut = convertAll(sFrom, sTo, sIn);
            string sBack = sTo == VQI_CONV_UTF8 ? sOut : convertAll(sTo, VQI_CONV_UTF8, sOut);
            // An ASCII source carries just the letter; an ASCII target has turned the Han
            // character into '?', which survives the way back to UTF-8. The remaining pairs must
            // return the full text.
            string sExpected = sFrom == VQI_CONV_ASCII ? "A" : (sTo == VQI_CONV_ASCII ? "A?" : kUtf8);
            EXPECT_EQ(hex(sBack), hex(sExpected)) << setName(sFrom) << " -> " << setName(sTo);
        }
    }
    // A right result does not show whether a cell copies directly or goes through UTF-16, so some
    // converters are checked by name. ASCII to UTF-16 needs a real decoder, because a copied byte
    // would not make a two-byte unit.
    EXPECT_EQ(gConvModule[VQI_CONV_EUCKR][VQI_CONV_CP949].mFirst, vqiConvCopyEuckr);
    EXPECT_EQ(gConvModule[VQI_CONV_GB2312][VQI_CONV_CP936].mFirst, vqiConvCopyGb2312);
    EXPECT_EQ(gConvModule[VQI_CONV_ASCII][VQI_CONV_BIG5].mFirst, vqiConvCopyAscii);
    EXPECT_EQ(gConvModule[VQI_CONV_ASCII][VQI_CONV_UTF16].mFirst, vqiConvConvertMbToWc4Ascii);
    EXPECT_EQ(gConvModule[VQI_CONV_CP949][VQI_CONV_EUCKR].mSteps, 2);
}

TEST(VqiConvMatrixDeathTest, SameSetOnBothSidesIsNotAValidCall)
{
    // The threadsafe style runs the test binary anew for the child, which avoids continuing in a
    // fork of a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            uint8_t sDest[4];
            int32_t sSrcRemain = 1;
            int32_t sRoom = 4;
            vqiConvConvertCharSet2(VQI_CONV_UTF8, VQI_CONV_UTF8, "A", &sSrcRemain, sDest, &sRoom, 0);
        },
        "Assertion failed");
    // Ids start at 0 and setName lists eleven of them, so 11 is the first value past the end, here
    // on the target side.
    EXPECT_DEATH(
        {
            uint8_t sDest[4];
            int32_t sSrcRemain = 1;
            int32_t sRoom = 4;
            vqiConvConvertCharSet2(VQI_CONV_UTF8, 11, "A", &sSrcRemain, sDest, &sRoom, 0);
        },
        "Assertion failed");
}

// The converters themselves report what they consumed on every failure.
TEST(VqiConvConverters, ReportConsumedBytesAndResultCodes)
{
    // Calls the converters without the matrix, where INCOMPLETE, ILLEGAL and NO_MAPPING are still
    // separate results; vqiConvConvertCharSet2 folds them into a replacement or one strict error.
    // For EUC-JP, 8F alone is incomplete after one byte, while 8F B0 20 is illegal after three.
    struct {
        vqiConvFunc mFunc;
        string mIn;
        int32_t mRoom;
        int32_t mRet;
        int32_t mConsumed;
    } const kCases[] = {
        {vqiConvConvertMbToWc4Utf8, "\xE3\x81", 4, VQI_CONV_RET_INCOMPLETE, 2},
        {vqiConvConvertMbToWc4Utf8, "\x80", 4, VQI_CONV_RET_ILLEGAL, 1},
        {vqiConvConvertMbToWc4Utf8, "\xE3\x81\x82", 1, VQI_CONV_RET_NO_ROOM, 3},
        {vqiConvConvertMbToWc4Cp936, "\x81", 4, VQI_CONV_RET_INCOMPLETE, 1},
        {vqiConvConvertMbToWc4Eucjp, "\x8F", 4, VQI_CONV_RET_INCOMPLETE, 1},
        {vqiConvConvertMbToWc4Eucjp, "\x8F\xB0\x20", 4, VQI_CONV_RET_ILLEGAL, 3},
        {vqiConvConvertMbToWc4Gb2312, "\xB0\x20", 4, VQI_CONV_RET_ILLEGAL, 1},
        {vqiConvConvertWcToMb4Euckr, "\x4E", 4, VQI_CONV_RET_INCOMPLETE, 1},
        {vqiConvConvertWcToMb4Ascii, U16(0x00E9), 4, VQI_CONV_RET_NO_MAPPING, 2},
        {vqiConvConvertWcToMb4Big5, U16(0x4E00), 1, VQI_CONV_RET_NO_ROOM, 2},
        {vqiConvCopyAscii, "\xC3", 4, VQI_CONV_RET_ILLEGAL, 1},
        {vqiConvCopyEuckr, "\xA2\xE8", 4, VQI_CONV_RET_NO_MAPPING, 2},
        {vqiConvCopyGb2312, "\xB0", 4, VQI_CONV_RET_INCOMPLETE, 1},
    };
    for (const auto& c : kCases) {
        uint8_t sDest[8];
        // If a failure path left the count unset, the comparison would see -7 and not a number
        // that happens to fit.
        int32_t sAdvance = -7;
        int32_t sRet = c.mFunc(reinterpret_cast<const uint8_t*>(c.mIn.data()), static_cast<int32_t>(c.mIn.size()),
                               &sAdvance, sDest, c.mRoom);
        EXPECT_EQ(sRet, c.mRet) << hex(c.mIn);
        EXPECT_EQ(sAdvance, c.mConsumed) << hex(c.mIn);
    }
}

// The map is indexed by Unicode value, and zero means that there is no base letter. ASCII entries
// are zero as well, since those characters need no substitute.
TEST(VqiConvReplaceMap, HoldsBaseLettersOfCanonicalDecompositions)
{
    for (uint32_t c = 0; c < 0x80; c++) {
        EXPECT_EQ(gNlsReplaceCharMap[c], 0) << c;
    }
    for (uint32_t c = 0xC0; c <= 0xC5; c++) {
        EXPECT_EQ(gNlsReplaceCharMap[c], 'A') << c;
    }
    EXPECT_EQ(gNlsReplaceCharMap[0xE9], 'e');
    EXPECT_EQ(gNlsReplaceCharMap[0x1E00], 'A');
    EXPECT_EQ(gNlsReplaceCharMap[0x037E], ';');
    EXPECT_EQ(gNlsReplaceCharMap[0x212A], 'K');
    EXPECT_EQ(gNlsReplaceCharMap[0x00C6], 0);  // a ligature, no decomposition
    EXPECT_EQ(gNlsReplaceCharMap[0x00BD], 0);  // a compatibility decomposition only
}

} // namespace
