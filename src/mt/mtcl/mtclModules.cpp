// The eleven language modules: stepping, precision, keyword matchers and the
// special characters, all constant data built at compile time.

#include <cstdint>

#include "mt/mtcl/mtl.h"

namespace {

// Defines the language modules: constant records that tie a chain of names and a number to a
// character stepper, a byte-size bound, keyword matchers and special characters. A stepper
// classifies the lead byte, then moves the caller's position through stepOne or stepMultiByte and
// reports whether the character was whole and valid. The matchers are templates indexed into two
// keyword tables, stamped out by macros as an ASCII and a Korean family that the records share.
// Callers reach the records through two null-terminated lists. Apart from the position a stepper
// advances, nothing here is modified.
bool inRange(uint8_t aByte, uint8_t aLow, uint8_t aHigh)
{
    return aByte >= aLow && aByte <= aHigh;
}

// Steps over a character of aNeed bytes whose following bytes must satisfy
// aIsTrail; the position ends past the whole would-be character, or at the fence.
template <bool (*aIsTrail)(uint8_t)>
int32_t stepMultiByte(uint8_t **aPosition, uint8_t *aFence, int aNeed)
{
    uint8_t *s = *aPosition;
    // The fence is one past the last readable byte, so this test must come before any trail byte
    // is read. Two bytes left for a three-byte character end at the fence as cut.
    if (aFence - s < aNeed) {
        *aPosition = aFence;
        return MTL_NEXT_CHAR_CUT;
    }
    *aPosition = s + aNeed;
    // The position has already moved, so a bad trail byte is skipped along with its lead. UTF-8
    // bytes C3 41 are consumed together, and the 41 is not seen again as a letter.
    for (int i = 1; i < aNeed; i++) {
        if (!aIsTrail(s[i])) {
            return MTL_NEXT_CHAR_BAD_TRAIL;
        }
    }
    return MTL_NEXT_CHAR_OK;
}

// Does not look at the fence, so the caller must know that at least one byte is left.
int32_t stepOne(uint8_t **aPosition, int32_t aResult)
{
    (*aPosition)++;
    return aResult;
}

bool utf8Trail(uint8_t b) { return inRange(b, 0x80, 0xBF); }
bool eucTrail(uint8_t b) { return inRange(b, 0xA1, 0xFE); }
bool eucKanaTrail(uint8_t b) { return inRange(b, 0xA1, 0xDF); }
// Trail bytes overlap ASCII, 0x5C (backslash) among them, so text must be stepped from a character
// boundary and not searched byte by byte. 0x7F is left out of the range.
bool sjisTrail(uint8_t b) { return inRange(b, 0x40, 0x7E) || inRange(b, 0x80, 0xFC); }
bool gbTrail(uint8_t b) { return inRange(b, 0x40, 0x7E) || inRange(b, 0x80, 0xFE); }
// Below 0x80 only the ASCII letters can be trail bytes, unlike the wider range of gbTrail.
bool uhcTrail(uint8_t b) { return inRange(b, 0x41, 0x5A) || inRange(b, 0x61, 0x7A) || inRange(b, 0x81, 0xFE); }

}  // namespace

// Reads the lead byte before any fence test, so the position must be below the fence. Characters
// of up to three bytes are accepted, and the decoded code point is not examined.
int32_t mtlUTF8NextChar(uint8_t **aPosition, uint8_t *aFence)
{
    uint8_t b = **aPosition;
    if (b < 0x80) {
        return stepOne(aPosition, MTL_NEXT_CHAR_OK);
    }
    if (inRange(b, 0xC0, 0xDF)) {
        return stepMultiByte<utf8Trail>(aPosition, aFence, 2);
    }
    if (inRange(b, 0xE0, 0xEF)) {
        return stepMultiByte<utf8Trail>(aPosition, aFence, 3);
    }
    // Stray trail bytes and leads from 0xF0 up advance one byte only, so F0 9F 98 80 is reported
    // as four bad leads in four calls.
    return stepOne(aPosition, MTL_NEXT_CHAR_BAD_LEAD);
}

// Takes leads from 0xF0 up as four-byte characters, so F0 9F 98 80 is one good step here; lower
// leads behave as in mtlUTF8NextChar.
int32_t mtlUTF8NextCharClobForClient(uint8_t **aPosition, uint8_t *aFence)
{
    if (**aPosition >= 0xF0) {
        return stepMultiByte<utf8Trail>(aPosition, aFence, 4);
    }
    return mtlUTF8NextChar(aPosition, aFence);
}

// Steps by 16-bit unit and looks at no content, so a surrogate pair counts as two characters. One
// odd byte at the end is reported as cut.
int32_t mtlUTF16NextCharPtr(uint8_t **aPosition, uint8_t *aFence)
{
    if (aFence - *aPosition < 2) {
        *aPosition = aFence;
        return MTL_NEXT_CHAR_CUT;
    }
    *aPosition += 2;
    return MTL_NEXT_CHAR_OK;
}

int32_t mtlAsciiNextChar(uint8_t **aPosition, uint8_t * /*aFence*/)
{
    // The byte is read while the arguments are evaluated, before stepOne moves the position.
    return stepOne(aPosition, **aPosition < 0x80 ? MTL_NEXT_CHAR_OK : MTL_NEXT_CHAR_BAD_LEAD);
}

int32_t mtlKSC5601NextChar(uint8_t **aPosition, uint8_t *aFence)
{
    uint8_t b = **aPosition;
    if (b < 0x80) {
        return stepOne(aPosition, MTL_NEXT_CHAR_OK);
    }
    // Leads 0x80 to 0xA0 and 0xFF fall through to the bad-lead step, which consumes one byte.
    if (inRange(b, 0xA1, 0xFE)) {
        return stepMultiByte<eucTrail>(aPosition, aFence, 2);
    }
    return stepOne(aPosition, MTL_NEXT_CHAR_BAD_LEAD);
}

int32_t mtlShiftJISNextChar(uint8_t **aPosition, uint8_t *aFence)
{
    uint8_t b = **aPosition;
    // Bytes 0xA0 to 0xDF are whole characters here, which splits the two-byte leads into the two
    // ranges tested below.
    if (b < 0x80 || inRange(b, 0xA0, 0xDF)) {
        return stepOne(aPosition, MTL_NEXT_CHAR_OK);
    }
    if (inRange(b, 0x81, 0x9F) || inRange(b, 0xE0, 0xFC)) {
        return stepMultiByte<sjisTrail>(aPosition, aFence, 2);
    }
    return stepOne(aPosition, MTL_NEXT_CHAR_BAD_LEAD);
}

int32_t mtlEUCJPNextChar(uint8_t **aPosition, uint8_t *aFence)
{
    uint8_t b = **aPosition;
    // The limit is 0x7F and not 0x80 as in the other steppers, so 0x7F itself ends as a bad lead.
    if (b < 0x7F) {
        return stepOne(aPosition, MTL_NEXT_CHAR_OK);
    }
    if (inRange(b, 0xA1, 0xFE)) {
        return stepMultiByte<eucTrail>(aPosition, aFence, 2);
    }
    // 0x8E and 0x8F lie outside the lead range tested above, so the order of these tests does not
    // matter. Each selects its own length: two bytes with a narrower trail range, or three bytes.
    if (b == 0x8E) {
        return stepMultiByte<eucKanaTrail>(aPosition, aFence, 2);
    }
    if (b == 0x8F) {
        return stepMultiByte<eucTrail>(aPosition, aFence, 3);
    }
    return stepOne(aPosition, MTL_NEXT_CHAR_BAD_LEAD);
}

int32_t mtlGB231280NextChar(uint8_t **aPosition, uint8_t *aFence)
{
    uint8_t b = **aPosition;
    if (b < 0x80) {
        return stepOne(aPosition, MTL_NEXT_CHAR_OK);
    }
    // Leads start at 0x81 and trails at 0x40, wider than the 0xA1 to 0xFE that mtlKSC5601NextChar
    // asks of both bytes.
    if (inRange(b, 0x81, 0xFE)) {
        return stepMultiByte<gbTrail>(aPosition, aFence, 2);
    }
    return stepOne(aPosition, MTL_NEXT_CHAR_BAD_LEAD);
}

int32_t mtlBig5NextChar(uint8_t **aPosition, uint8_t *aFence)
{
    // Big5 shares the lead and trail ranges of GB2312 in this library.
    return mtlGB231280NextChar(aPosition, aFence);
}

int32_t mtlMS949NextChar(uint8_t **aPosition, uint8_t *aFence)
{
    uint8_t b = **aPosition;
    if (b < 0x80) {
        return stepOne(aPosition, MTL_NEXT_CHAR_OK);
    }
    // Takes every two-byte character that mtlKSC5601NextChar takes, and adds leads from 0x81 and
    // trails that are letters or start at 0x81.
    if (inRange(b, 0x81, 0xFE)) {
        return stepMultiByte<uhcTrail>(aPosition, aFence, 2);
    }
    return stepOne(aPosition, MTL_NEXT_CHAR_BAD_LEAD);
}

int32_t mtlMS936NextChar(uint8_t **aPosition, uint8_t *aFence)
{
    uint8_t b = **aPosition;
    // 0x80 counts as a single byte here, while mtlGB231280NextChar rejects it.
    if (b <= 0x80) {
        return stepOne(aPosition, MTL_NEXT_CHAR_OK);
    }
    // Only 0x81 and above get this far, so this test leaves the leads 0x81 to 0xFE.
    if (b != 0xFF) {
        return stepMultiByte<gbTrail>(aPosition, aFence, 2);
    }
    return stepOne(aPosition, MTL_NEXT_CHAR_BAD_LEAD);
}

int32_t mtlMS932NextChar(uint8_t **aPosition, uint8_t *aFence)
{
    uint8_t b = **aPosition;
    // Starts at 0xA1, so 0xA0 is a bad lead here though mtlShiftJISNextChar takes it as a
    // character.
    if (b < 0x80 || inRange(b, 0xA1, 0xDF)) {
        return stepOne(aPosition, MTL_NEXT_CHAR_OK);
    }
    // Narrower than the Shift-JIS leads: 0x85, 0x86, 0xEB, 0xEC and 0xEF to 0xF9 are refused and
    // consume one byte each.
    if (inRange(b, 0x81, 0x84) || inRange(b, 0x87, 0x9F) || inRange(b, 0xE0, 0xEA) || b == 0xED || b == 0xEE ||
        inRange(b, 0xFA, 0xFC)) {
        return stepMultiByte<sjisTrail>(aPosition, aFence, 2);
    }
    return stepOne(aPosition, MTL_NEXT_CHAR_BAD_LEAD);
}

/* ---- maximum precision ---- */

namespace {

// A product beyond 32 bits saturates: a wrapped size would under-size a buffer.
template <uint32_t aFactor>
uint32_t maxPrecision(uint32_t aLength)
{
    // The product is formed in 64 bits so that the overflow can be seen. With factor 3, a length
    // of 1431655765 gives exactly UINT32_MAX, and anything longer is held at that value.
    uint64_t sBytes = static_cast<uint64_t>(aLength) * aFactor;
    return sBytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sBytes);
}

}  // namespace

// Three bytes is the longest character mtlUTF8NextChar accepts; the four-byte form of
// mtlUTF8NextCharClobForClient is not allowed for.
uint32_t mtlUTF8MaxPrecision(uint32_t aLength) { return maxPrecision<3>(aLength); }
uint32_t mtlUTF16MaxPrecision(uint32_t aLength) { return maxPrecision<2>(aLength); }
uint32_t mtlAsciiMaxPrecision(uint32_t aLength) { return maxPrecision<1>(aLength); }
uint32_t mtlKSC5601MaxPrecision(uint32_t aLength) { return maxPrecision<2>(aLength); }
uint32_t mtlShiftJISMaxPrecision(uint32_t aLength) { return maxPrecision<2>(aLength); }
// The factor is 3 because of the three-byte characters that begin with 0x8F; the other double-byte
// sets need 2.
uint32_t mtlEUCJPMaxPrecision(uint32_t aLength) { return maxPrecision<3>(aLength); }
uint32_t mtlGB231280MaxPrecision(uint32_t aLength) { return maxPrecision<2>(aLength); }
uint32_t mtlBig5MaxPrecision(uint32_t aLength) { return maxPrecision<2>(aLength); }
uint32_t mtlMS949MaxPrecision(uint32_t aLength) { return maxPrecision<2>(aLength); }
uint32_t mtlMS936MaxPrecision(uint32_t aLength) { return maxPrecision<2>(aLength); }
uint32_t mtlMS932MaxPrecision(uint32_t aLength) { return maxPrecision<2>(aLength); }

/* ---- date-part and weekday matchers ---- */

namespace {

// One row of a keyword table. A null spelling matches nothing, since latinMatch and exactMatch
// both test for it.
struct Keyword {
    const char *mLatin;   // compared without regard to ASCII case
    const char *mLatin2;  // a second Latin spelling (weekday abbreviation), or null
    const char *mKorean;  // KS X 1001 bytes, compared exactly, or null
};

// Date parts in matcher order: century ... microsecond, ISO week.
constexpr Keyword kDateParts[MTL_EXTRACT_COUNT] = {
    {"CENTURY", nullptr, "\xBC\xBC\xB1\xE2"},
    {"YEAR", nullptr, "\xB3\xE2"},
    {"QUARTER", nullptr, "\xBA\xD0\xB1\xE2"},
    {"MONTH", nullptr, "\xBF\xF9"},
    {"WEEK", nullptr, "\xC1\xD6"},
    {"WEEKOFMONTH", nullptr, "\xBF\xF9\xC1\xDF\xC1\xD6"},
    {"DAY", nullptr, "\xC0\xCF"},
    {"DAYOFYEAR", nullptr, "\xB3\xE2\xC1\xDF\xC0\xCF"},
    {"DAYOFWEEK", nullptr, "\xC1\xD6\xC1\xDF\xC0\xCF"},
    {"HOUR", nullptr, "\xBD\xC3"},
    {"MINUTE", nullptr, "\xBA\xD0"},
    {"SECOND", nullptr, "\xC3\xCA"},
    {"MICROSECOND", nullptr, "\xB8\xB6\xC0\xCC\xC5\xA9\xB7\xCE\xC3\xCA"},
    {"IW", nullptr, nullptr},
};
// Tied to the last row of kDateParts, so IW must stay last; a row added after it would take over
// the special result in asciiExtract.
constexpr int kIsoWeek = MTL_EXTRACT_COUNT - 1;

// Weekdays Sunday ... Saturday; the Korean one-syllable name may be followed by 요일.
constexpr Keyword kWeekdays[MTL_WEEKDAY_COUNT] = {
    {"SUNDAY", "SUN", "\xC0\xCF"},    {"MONDAY", "MON", "\xBF\xF9"}, {"TUESDAY", "TUE", "\xC8\xAD"},
    {"WEDNESDAY", "WED", "\xBC\xF6"}, {"THURSDAY", "THU", "\xB8\xF1"}, {"FRIDAY", "FRI", "\xB1\xDD"},
    {"SATURDAY", "SAT", "\xC5\xE4"},
};
// An array and not a pointer, because koreanDayMatch takes the suffix length from sizeof, less the
// terminator: 4 bytes.
constexpr char kKoreanDaySuffix[] = "\xBF\xE4\xC0\xCF";

// Counts bytes, so one Korean syllable counts as 2. The text must not be null.
uint64_t textLength(const char *aText)
{
    uint64_t n = 0;
    while (aText[n] != '\0') {
        n++;
    }
    return n;
}

bool latinMatch(const uint8_t *aText, uint32_t aLength, const char *aWord)
{
    // The null test must stay first, because textLength would read through a null word. The
    // compare's 0 for equal becomes true here.
    return aWord != nullptr && mtcStrCaselessMatch(aText, aLength, aWord, textLength(aWord)) == 0;
}

bool exactMatch(const uint8_t *aText, uint32_t aLength, const char *aWord)
{
    return aWord != nullptr && mtcStrMatch(aText, aLength, aWord, textLength(aWord)) == 0;
}

// Accepts the bare syllable or the syllable with the day suffix. The syllable must not be null, as
// textLength reads it; each row of kWeekdays supplies one.
bool koreanDayMatch(const uint8_t *aText, uint32_t aLength, const char *aSyllable)
{
    if (exactMatch(aText, aLength, aSyllable)) {
        return true;
    }
    const uint64_t sSyllable = textLength(aSyllable);
    const uint64_t sSuffix = sizeof(kKoreanDaySuffix) - 1;
    // The exact length, 2 + 4 = 6 bytes, is tested first so that both slices compared after it
    // stay inside the text.
    return aLength == sSyllable + sSuffix && mtcStrMatch(aText, sSyllable, aSyllable, sSyllable) == 0 &&
           mtcStrMatch(aText + sSyllable, sSuffix, kKoreanDaySuffix, sSuffix) == 0;
}

template <int aPart>
int32_t asciiExtract(uint8_t *aText, uint32_t aLength)
{
    if (latinMatch(aText, aLength, kDateParts[aPart].mLatin)) {
        return 0;
    }
    // A miss gives -1 for each part but the ISO week, which gives 1. Only 0 means a match, so
    // callers should test for zero and not for one particular miss value.
    return aPart == kIsoWeek ? 1 : -1;
}

// Accepts the Latin word in any case or the exact Korean bytes, and returns 1 on a miss for each
// part. The ISO week has no Korean spelling, so only IW matches it.
template <int aPart>
int32_t koreanExtract(uint8_t *aText, uint32_t aLength)
{
    return latinMatch(aText, aLength, kDateParts[aPart].mLatin) ||
                   exactMatch(aText, aLength, kDateParts[aPart].mKorean)
               ? 0
               : 1;
}

// Either the full name or the abbreviation matches, so Sunday is found by SUNDAY, sun or Sun.
template <int aDay>
int32_t asciiNextDay(uint8_t *aText, uint32_t aLength)
{
    const Keyword &k = kWeekdays[aDay];
    return latinMatch(aText, aLength, k.mLatin) || latinMatch(aText, aLength, k.mLatin2) ? 0 : 1;
}

template <int aDay>
int32_t koreanNextDay(uint8_t *aText, uint32_t aLength)
{
    // Zero from asciiNextDay is its match result, so the Latin names work here too and the Korean
    // forms are tried only after they miss.
    return asciiNextDay<aDay>(aText, aLength) == 0 || koreanDayMatch(aText, aLength, kWeekdays[aDay].mKorean) ? 0
                                                                                                               : 1;
}

}  // namespace

// The numbers are row positions in kDateParts. Moving a row there without changing them here would
// tie a matcher to another keyword, with no compile error.
#define MTL_DATE_PART_MATCHERS(aSet, aImpl)                                                                   \
    int32_t aSet##Extract_MatchCentury(uint8_t *t, uint32_t n) { return aImpl<0>(t, n); }                      \
    int32_t aSet##Extract_MatchYear(uint8_t *t, uint32_t n) { return aImpl<1>(t, n); }                         \
    int32_t aSet##Extract_MatchQuarter(uint8_t *t, uint32_t n) { return aImpl<2>(t, n); }                      \
    int32_t aSet##Extract_MatchMonth(uint8_t *t, uint32_t n) { return aImpl<3>(t, n); }                        \
    int32_t aSet##Extract_MatchWeek(uint8_t *t, uint32_t n) { return aImpl<4>(t, n); }                         \
    int32_t aSet##Extract_MatchWeekOfMonth(uint8_t *t, uint32_t n) { return aImpl<5>(t, n); }                  \
    int32_t aSet##Extract_MatchDay(uint8_t *t, uint32_t n) { return aImpl<6>(t, n); }                          \
    int32_t aSet##Extract_MatchDayOfYear(uint8_t *t, uint32_t n) { return aImpl<7>(t, n); }                    \
    int32_t aSet##Extract_MatchDayOfWeek(uint8_t *t, uint32_t n) { return aImpl<8>(t, n); }                    \
    int32_t aSet##Extract_MatchHour(uint8_t *t, uint32_t n) { return aImpl<9>(t, n); }                         \
    int32_t aSet##Extract_MatchMinute(uint8_t *t, uint32_t n) { return aImpl<10>(t, n); }                      \
    int32_t aSet##Extract_MatchSecond(uint8_t *t, uint32_t n) { return aImpl<11>(t, n); }                      \
    int32_t aSet##Extract_MatchMicroSecond(uint8_t *t, uint32_t n) { return aImpl<12>(t, n); }                 \
    int32_t aSet##Extract_MatchISOWeek(uint8_t *t, uint32_t n) { return aImpl<13>(t, n); }

// The numbers are rows of kWeekdays with Sunday as 0, and must follow any change of order there.
#define MTL_WEEKDAY_MATCHERS(aSet, aImpl)                                                                     \
    int32_t aSet##NextDay_MatchSunDay(uint8_t *t, uint32_t n) { return aImpl<0>(t, n); }                       \
    int32_t aSet##NextDay_MatchMonDay(uint8_t *t, uint32_t n) { return aImpl<1>(t, n); }                       \
    int32_t aSet##NextDay_MatchTueDay(uint8_t *t, uint32_t n) { return aImpl<2>(t, n); }                       \
    int32_t aSet##NextDay_MatchWedDay(uint8_t *t, uint32_t n) { return aImpl<3>(t, n); }                       \
    int32_t aSet##NextDay_MatchThuDay(uint8_t *t, uint32_t n) { return aImpl<4>(t, n); }                       \
    int32_t aSet##NextDay_MatchFriDay(uint8_t *t, uint32_t n) { return aImpl<5>(t, n); }                       \
    int32_t aSet##NextDay_MatchSatDay(uint8_t *t, uint32_t n) { return aImpl<6>(t, n); }

// Only two families are made. Languages without keywords of their own point at the ASCII one.
MTL_DATE_PART_MATCHERS(mtlAscii, asciiExtract)
MTL_DATE_PART_MATCHERS(mtlKSC5601, koreanExtract)
MTL_WEEKDAY_MATCHERS(mtlAscii, asciiNextDay)
MTL_WEEKDAY_MATCHERS(mtlKSC5601, koreanNextDay)

#define MTL_DATE_PART_SET(aSet)                                                                               \
    {aSet##Extract_MatchCentury,    aSet##Extract_MatchYear,     aSet##Extract_MatchQuarter,                  \
     aSet##Extract_MatchMonth,      aSet##Extract_MatchWeek,     aSet##Extract_MatchWeekOfMonth,              \
     aSet##Extract_MatchDay,        aSet##Extract_MatchDayOfYear, aSet##Extract_MatchDayOfWeek,               \
     aSet##Extract_MatchHour,       aSet##Extract_MatchMinute,   aSet##Extract_MatchSecond,                   \
     aSet##Extract_MatchMicroSecond, aSet##Extract_MatchISOWeek}

#define MTL_WEEKDAY_SET(aSet)                                                                                 \
    {aSet##NextDay_MatchSunDay, aSet##NextDay_MatchMonDay, aSet##NextDay_MatchTueDay,                         \
     aSet##NextDay_MatchWedDay, aSet##NextDay_MatchThuDay, aSet##NextDay_MatchFriDay,                         \
     aSet##NextDay_MatchSatDay}

const mtlMatchFunc mtclAsciiExtractSet[MTL_EXTRACT_COUNT] = MTL_DATE_PART_SET(mtlAscii);
// The MTL_DATE_PART_SET order repeats that of kDateParts, so a part has the same index in this
// array, in the ASCII one and in the keyword table.
const mtlMatchFunc mtclKSC5601ExtractSet[MTL_EXTRACT_COUNT] = MTL_DATE_PART_SET(mtlKSC5601);
const mtlMatchFunc mtclAsciiNextDaySet[MTL_WEEKDAY_COUNT] = MTL_WEEKDAY_SET(mtlAscii);
// Index 0 is Sunday, as in kWeekdays.
const mtlMatchFunc mtclKSC5601NextDaySet[MTL_WEEKDAY_COUNT] = MTL_WEEKDAY_SET(mtlKSC5601);

/* ---- special characters ---- */

const uint8_t mtclPC[] = "%";
const uint8_t mtclUB[] = "_";
const uint8_t mtclSP[] = " ";
const uint8_t mtclTB[] = "\t";
const uint8_t mtclNL[] = "\n";
const uint8_t mtclQT[] = "'";
const uint8_t mtclBS[] = "\\";
// A character is found by its position: percent, underscore, space, tab, newline, quote,
// backslash. Both sets must keep the same order, or an index would mean different characters in
// different languages.
const uint8_t *const mtcl1BYTESpecialCharSet[MTL_SPECIAL_COUNT] = {mtclPC, mtclUB, mtclSP, mtclTB,
                                                                  mtclNL, mtclQT, mtclBS};

// Big-endian UTF-16 units of the same characters, in the same positions.
const uint8_t mtcl2BPC[] = {0x00, 0x25};
// These arrays hold just the two bytes of the unit, with no terminator as the one-byte strings
// have, so they must not be read as C strings.
const uint8_t mtcl2BUB[] = {0x00, 0x5F};
const uint8_t mtcl2BSP[] = {0x00, 0x20};
const uint8_t mtcl2BTB[] = {0x00, 0x09};
const uint8_t mtcl2BNL[] = {0x00, 0x0A};
const uint8_t mtcl2BQT[] = {0x00, 0x27};
const uint8_t mtcl2BBS[] = {0x00, 0x5C};
// The first byte of each entry is zero, so a reader must take two bytes at a time.
const uint8_t *const mtcl2BYTESpecialCharSet[MTL_SPECIAL_COUNT] = {mtcl2BPC, mtcl2BUB, mtcl2BSP, mtcl2BTB,
                                                                  mtcl2BNL, mtcl2BQT, mtcl2BBS};

/* ---- the records ---- */

#define MTL_NAME(aVar, aText, aNext) const mtcName aVar = {aNext, sizeof(aText) - 1, aText}

namespace {

// MTL_NAME stores the length without the terminator, 4 for this name, and a null link ends the
// chain.
MTL_NAME(kUtf8Name, "UTF8", nullptr);
MTL_NAME(kUtf16Name2, "UTF16BE", nullptr);
// A chain is defined from its tail up, because each name takes the address of the next one. This
// one reads UTF16, then UTF16BE.
MTL_NAME(kUtf16Name, "UTF16", &kUtf16Name2);
MTL_NAME(kAsciiName3, "ENGLISH", nullptr);
MTL_NAME(kAsciiName2, "US7ASCII", &kAsciiName3);
MTL_NAME(kAsciiName, "ASCII", &kAsciiName2);
MTL_NAME(kKscName3, "KOREAN", nullptr);
MTL_NAME(kKscName2, "KO16KSC5601", &kKscName3);
MTL_NAME(kKscName, "KSC5601", &kKscName2);
MTL_NAME(kSjisName2, "JAPANESE", nullptr);
MTL_NAME(kSjisName, "SHIFTJIS", &kSjisName2);
// The hyphen and underscore spellings are separate entries, so each is listed as a name in its own
// right.
MTL_NAME(kEucJpName3, "EUC_JP", nullptr);
MTL_NAME(kEucJpName2, "EUC-JP", &kEucJpName3);
MTL_NAME(kEucJpName, "EUCJP", &kEucJpName2);
MTL_NAME(kGbName3, "CHINESE", nullptr);
MTL_NAME(kGbName2, "ZHS16CGB231280", &kGbName3);
MTL_NAME(kGbName, "GB231280", &kGbName2);
MTL_NAME(kBig5Name3, "TAIWAN", nullptr);
MTL_NAME(kBig5Name2, "ZHT16BIG5", &kBig5Name3);
MTL_NAME(kBig5Name, "BIG5", &kBig5Name2);
MTL_NAME(kMs949Name3, "WINDOWS949", nullptr);
MTL_NAME(kMs949Name2, "CP949", &kMs949Name3);
MTL_NAME(kMs949Name, "MS949", &kMs949Name2);
MTL_NAME(kMs936Name5, "WINDOWS936", nullptr);
MTL_NAME(kMs936Name4, "ZHS16GBK", &kMs936Name5);
MTL_NAME(kMs936Name3, "GBK", &kMs936Name4);
MTL_NAME(kMs936Name2, "CP936", &kMs936Name3);
// Head of the longest chain: MS936, CP936, GBK, ZHS16GBK, WINDOWS936. The record points at the
// head, so a name left out of the links cannot be reached from it.
MTL_NAME(kMs936Name, "MS936", &kMs936Name2);
MTL_NAME(kMs932Name3, "WINDOWS-31J", nullptr);
MTL_NAME(kMs932Name2, "CP932", &kMs932Name3);
MTL_NAME(kMs932Name, "MS932", &kMs932Name2);

}  // namespace

// Initialised by position, so the fields must follow the order of mtlModule: names, number,
// stepper, size bound, date parts, weekdays, special characters, and the byte width of one special
// character.
const mtlModule mtclUTF8 = {&kUtf8Name, 10000, mtlUTF8NextChar, mtlUTF8MaxPrecision,
                            mtclAsciiExtractSet, mtclAsciiNextDaySet, mtcl1BYTESpecialCharSet, 1};
// The only record with the two-byte special characters; its last field is 2 to agree with them,
// and the two must change together. Its keyword matchers are still the ASCII ones, which compare
// single bytes.
const mtlModule mtclUTF16 = {&kUtf16Name, 11000, mtlUTF16NextCharPtr, mtlUTF16MaxPrecision,
                             mtclAsciiExtractSet, mtclAsciiNextDaySet, mtcl2BYTESpecialCharSet, 2};
const mtlModule mtclAscii = {&kAsciiName, 20000, mtlAsciiNextChar, mtlAsciiMaxPrecision,
                             mtclAsciiExtractSet, mtclAsciiNextDaySet, mtcl1BYTESpecialCharSet, 1};
// Uses the Korean matchers, so both Korean and Latin keywords are recognised.
const mtlModule mtclKSC5601 = {&kKscName, 30000, mtlKSC5601NextChar, mtlKSC5601MaxPrecision,
                               mtclKSC5601ExtractSet, mtclKSC5601NextDaySet, mtcl1BYTESpecialCharSet, 1};
const mtlModule mtclShiftJIS = {&kSjisName, 40000, mtlShiftJISNextChar, mtlShiftJISMaxPrecision,
                                mtclAsciiExtractSet, mtclAsciiNextDaySet, mtcl1BYTESpecialCharSet, 1};
const mtlModule mtclEUCJP = {&kEucJpName, 41000, mtlEUCJPNextChar, mtlEUCJPMaxPrecision,
                             mtclAsciiExtractSet, mtclAsciiNextDaySet, mtcl1BYTESpecialCharSet, 1};
const mtlModule mtclGB231280 = {&kGbName, 50000, mtlGB231280NextChar, mtlGB231280MaxPrecision,
                                mtclAsciiExtractSet, mtclAsciiNextDaySet, mtcl1BYTESpecialCharSet, 1};
// Steps exactly like mtclGB231280, since mtlBig5NextChar forwards to that stepper; the names and
// the number set it apart.
const mtlModule mtclBig5 = {&kBig5Name, 51000, mtlBig5NextChar, mtlBig5MaxPrecision,
                            mtclAsciiExtractSet, mtclAsciiNextDaySet, mtcl1BYTESpecialCharSet, 1};
// Can share the Korean matchers with mtclKSC5601 because the keyword bytes all lie in 0xA1 to
// 0xFE, where both encodings accept them as two-byte characters.
const mtlModule mtclMS949 = {&kMs949Name, 31000, mtlMS949NextChar, mtlMS949MaxPrecision,
                             mtclKSC5601ExtractSet, mtclKSC5601NextDaySet, mtcl1BYTESpecialCharSet, 1};
const mtlModule mtclMS936 = {&kMs936Name, 52000, mtlMS936NextChar, mtlMS936MaxPrecision,
                             mtclAsciiExtractSet, mtclAsciiNextDaySet, mtcl1BYTESpecialCharSet, 1};
const mtlModule mtclMS932 = {&kMs932Name, 42000, mtlMS932NextChar, mtlMS932MaxPrecision,
                             mtclAsciiExtractSet, mtclAsciiNextDaySet, mtcl1BYTESpecialCharSet, 1};

// The null entry marks the end, so a walk needs no count, and a new module must go before it.
const mtlModule *const mtlModules[] = {&mtclUTF8,     &mtclUTF16,    &mtclAscii, &mtclKSC5601,
                                       &mtclShiftJIS, &mtclEUCJP,    &mtclGB231280, &mtclBig5,
                                       &mtclMS949,    &mtclMS936,    &mtclMS932, nullptr};
// Lists the same records in the same order as mtlModules, but as a separate array: a module added
// to one does not appear in the other.
const mtlModule *const mtlModulesForClient[] = {&mtclUTF8,     &mtclUTF16,    &mtclAscii, &mtclKSC5601,
                                                &mtclShiftJIS, &mtclEUCJP,    &mtclGB231280, &mtclBig5,
                                                &mtclMS949,    &mtclMS936,    &mtclMS932, nullptr};
