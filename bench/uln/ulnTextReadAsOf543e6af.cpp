// The reading of where a text's statements may begin as of 543e6af, copied as it was
// (only its namespace and its two entries are new), for the text reading benchmark to
// measure beside today's. The product never builds it.

#include <array>
#include <bit>
#include <cstring>
#include <string_view>

#include "core/vqp/vqp.h"
#include "bench/uln/ulnTextReadReferences.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zeph::bench::readingAsOf543e6af {

#if defined(__x86_64__)
// The functions of the pass by lanes, built for the 512-bit byte permutes; run only where
// the machine has them (lanesAvailable).
#define ULN_READ_LANES __attribute__((target("avx512f,avx512bw,avx512vbmi")))
namespace {
// Byte aIndex[j] of the result is aTable[aIndex[j] % 64]. (The zero-masked form: the plain
// one starts from an undefined vector, which g++ 12 takes for an uninitialised read.)
ULN_READ_LANES inline __m512i permute(__m512i aIndex, __m512i aTable)
{
    return _mm512_maskz_permutexvar_epi8(~__mmask64{0}, aIndex, aTable);
}
}  // namespace
#endif

// The sets below never cross this file's edge, and every function that takes or gives one
// is built for the same machine, so how g++ versions pass a 256-bit vector is of no matter.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

// The ways servers differ in where a quote or a comment ends, a bit each; every
// combination of them is a reading (a number below kReadingCount).
enum ReadingFlag : uint8_t {
    kBackslashEscapes = 1u << 0,  // a backslash in a quote takes the byte after it along
    kDollarQuotes = 1u << 1,      // $$...$$ and $tag$...$tag$ quote
    kNestedComments = 1u << 2,    // "/*" inside a block comment opens another
    kHashComments = 1u << 3,      // '#' opens a line comment
    kSlashComments = 1u << 4,     // "//" opens a line comment
    kBracketNames = 1u << 5,      // [...] quotes a name
    kBacktickNames = 1u << 6,     // `...` quotes a name
    kReturnEndsLine = 1u << 7,    // a carriage return ends a line comment
};
constexpr uint32_t kReadingCount = 256;
constexpr uint32_t kFlagCount = 8;

// A set of readings: bit r of the 256 stands for reading r. A vector of four words, so
// that every operation on a set, its loads and its stores are one width (two halves
// where the machine has only 128-bit registers). Aligned as the heap aligns, as deep
// places hold sets in memory from vqpMemAlloc.
typedef uint64_t ReadingWords __attribute__((vector_size(32), aligned(16)));
struct Readings {
    ReadingWords mWords;

    bool none() const
    {
        const ReadingWords sAny = mWords | __builtin_shufflevector(mWords, mWords, 2, 3, 0, 1);
        return (sAny[0] | sAny[1]) == 0;
    }
    bool equals(const Readings &aOther) const { return Readings{mWords ^ aOther.mWords}.none(); }
    constexpr Readings operator&(const Readings &aOther) const { return {mWords & aOther.mWords}; }
    constexpr Readings operator|(const Readings &aOther) const { return {mWords | aOther.mWords}; }
    constexpr Readings operator~() const { return {~mWords}; }
    // The readings of this set not in aOther.
    constexpr Readings without(const Readings &aOther) const { return {mWords & ~aOther.mWords}; }
    Readings          &operator|=(const Readings &aOther) { return *this = *this | aOther; }
};

constexpr Readings kNoReading = {};
constexpr Readings kEveryReading = {{~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0}}};

// The sets a byte's row names: none, every reading, the readings with a flag, those
// without it.
enum Selector : uint8_t { kNoOne, kEveryOne, kWithFlag, kWithoutFlag = kWithFlag + kFlagCount, kSelectorCount = kWithoutFlag + kFlagCount };
constexpr uint8_t with(ReadingFlag aFlag) { return (uint8_t)(kWithFlag + std::countr_zero((uint32_t)aFlag)); }
constexpr uint8_t without(ReadingFlag aFlag) { return (uint8_t)(kWithoutFlag + std::countr_zero((uint32_t)aFlag)); }
constexpr std::array<std::array<uint64_t, 4>, kSelectorCount> kSelectedWords = [] {
    std::array<std::array<uint64_t, 4>, kSelectorCount> sSelected = {};
    sSelected[kEveryOne] = {~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0}};
    for (uint32_t f = 0; f < kFlagCount; f++) {
        for (uint32_t r = 0; r < kReadingCount; r++) {
            sSelected[(r >> f & 1) != 0 ? kWithFlag + f : kWithoutFlag + f][r / 64] |= uint64_t{1} << (r % 64);
        }
    }
    return sSelected;
}();
static_assert(kSelectedWords[with(kBackslashEscapes)][0] == 0xAAAAAAAAAAAAAAAAull);
static_assert(kSelectedWords[with(kReturnEndsLine)][1] == 0 && kSelectedWords[with(kReturnEndsLine)][2] == ~0ull);
static_assert((kSelectedWords[with(kHashComments)][3] ^ kSelectedWords[without(kHashComments)][3]) == ~0ull);
constexpr std::array<Readings, kSelectorCount> kSelected = [] {
    std::array<Readings, kSelectorCount> sSelected = {};
    for (uint32_t c = 0; c < kSelectorCount; c++) {
        const std::array<uint64_t, 4> &sWords = kSelectedWords[c];
        sSelected[c] = Readings{ReadingWords{sWords[0], sWords[1], sWords[2], sWords[3]}};
    }
    return sSelected;
}();

// Where the statement stands: at the start of the text's first one, at the start of one
// after a ';', or within one. The order is the order of the places that carry it.
enum Start : uint8_t { kFirst, kNext, kWithin };

// The places a reading may stand in that are known before the text is: code, and line
// comments, by where the statement stands (in Start's order), and quotes and quoted
// names. After them, slots that are no place: where the readings a byte moves into a
// block comment (by where the statement stood) or a dollar quote wait while the byte is
// read (the comment or quote is made after it, so it does not see the byte that opened
// it), and a slot that never holds a reading, for a row that names none.
enum Place : uint8_t {
    kCodeFirst,
    kCodeNext,
    kCode,
    kLineFirst,
    kLineNext,
    kLine,
    kQuote,
    kDoubleQuote,
    kBracketName,
    kBacktickName,
    kPlaceCount,
    kToBlockFirst = kPlaceCount,
    kToBlockNext,
    kToBlock,
    kToDollar,
    kNowhere,
    kSlotCount,
};
constexpr uint32_t kBlockLooks = 1u << 16;   // some block comment holds readings
constexpr uint32_t kDollarLooks = 1u << 17;  // some dollar quote does
constexpr uint32_t kDeepLooks = kBlockLooks | kDollarLooks;
constexpr uint32_t kPlaceBits = (1u << kPlaceCount) - 1;

Place codeAt(Start aStart) { return (Place)((uint32_t)kCodeFirst + (uint32_t)aStart); }
Place lineAt(Start aStart) { return (Place)((uint32_t)kLineFirst + (uint32_t)aStart); }

bool isSpace(char aChar) { return (vqpCharClassOf(aChar) & VQP_CHAR_CLASS_SPACE) != 0; }

// The classes of bytes by what they do to the readings; a byte's class is its own, what
// follows it (a doubled closer, the second byte of "--", "/*", "//", "*/") and, for '$'
// and a byte order mark's bytes, where it stands.
enum ByteClass : uint8_t {
    kSpaceByte,        // white space other than a line's end
    kNewline,
    kReturn,
    kStatementByte,    // begins a statement, and does nothing else anywhere
    kSemicolon,
    kQuoteByte,        // '\''
    kQuoteTwice,       // '\'' before another
    kDoubleQuoteByte,  // '"'
    kDoubleQuoteTwice,
    kBackslash,
    kDashes,           // "--"
    kCommentOpener,    // '/' before '*'
    kSlashes,          // "//"
    kCommentCloser,    // '*' before '/'
    kHash,
    kBracketOpener,
    kBracketCloser,
    kBracketTwice,
    kBacktick,
    kBacktickTwice,
    kDollarOpener,     // a '$' that opens a tag (and may end one)
    kDollarCloser,     // a '$' that may only end one: a tag's bytes follow it, not its start
    kDollarByte,       // a '$' that neither opens nor ends one
    kByteOrderMark,    // a byte of EF BB BF
    kByteClassCount,
};

// What a byte of a class does, to the readings that see it.
struct ByteRow {
    Selector mCode;          // the readings in code it moves to mCodeTo
    Place    mCodeTo[3];     // by where the statement stands (Start's order)
    bool     mCodeBlind;     // those it moves are blind at the next byte (the rest of "/*")
    Selector mBegin;         // the readings at a statement's start it begins a statement for
    Selector mLineEnds;      // the readings in line comments whose comment it ends
    Place    mQuoteEnds;     // the quote or quoted name it closes (kNowhere: none)...
    bool     mTwice;         // ...unless doubled: then the quote goes on, blind at the next byte
    Selector mEscapes;       // the readings in quotes it takes the next byte along for
    Selector mBlocks;        // the readings in block comments it takes a comment deeper ("/" before
                             // "*") or out of one ("*" before "/"), blind at the next byte
    uint32_t mDeep;          // the deep places it may move readings in (kBlockLooks, kDollarLooks)
};

constexpr ByteRow rowOf(ByteClass aClass)
{
    constexpr Place kCodes[3] = {kNowhere, kNowhere, kNowhere};
    ByteRow         sRow = {.mCode = kNoOne, .mCodeTo = {kCodes[0], kCodes[1], kCodes[2]}, .mCodeBlind = false,
                            .mBegin = kEveryOne, .mLineEnds = kNoOne, .mQuoteEnds = kNowhere, .mTwice = false,
                            .mEscapes = kNoOne, .mBlocks = kNoOne, .mDeep = 0};
    auto            codeTo = [&](Selector aWho, Place aFirst, Place aNext, Place aWithin) {
        sRow.mCode = aWho;
        sRow.mCodeTo[kFirst] = aFirst;
        sRow.mCodeTo[kNext] = aNext;
        sRow.mCodeTo[kWithin] = aWithin;
    };
    auto toLine = [&](Selector aWho) { codeTo(aWho, kLineFirst, kLineNext, kLine); };
    auto ends = [&](Place aQuote, bool aTwice) {
        sRow.mQuoteEnds = aQuote;
        sRow.mTwice = aTwice;
    };
    switch (aClass) {
    case kSpaceByte:
    case kByteOrderMark: sRow.mBegin = kNoOne; break;
    case kNewline:
    case kReturn:
        sRow.mBegin = kNoOne;
        sRow.mLineEnds = aClass == kNewline ? kEveryOne : (Selector)with(kReturnEndsLine);
        break;
    case kStatementByte:
    case kDollarByte: break;
    case kSemicolon:
        sRow.mBegin = kNoOne;
        codeTo(kEveryOne, kCodeNext, kCodeNext, kCodeNext);
        break;
    case kQuoteByte:
    case kQuoteTwice:
        codeTo(kEveryOne, kQuote, kQuote, kQuote);
        ends(kQuote, aClass == kQuoteTwice);
        break;
    case kDoubleQuoteByte:
    case kDoubleQuoteTwice:
        codeTo(kEveryOne, kDoubleQuote, kDoubleQuote, kDoubleQuote);
        ends(kDoubleQuote, aClass == kDoubleQuoteTwice);
        break;
    case kBackslash: sRow.mEscapes = (Selector)with(kBackslashEscapes); break;
    case kDashes:
        sRow.mBegin = kNoOne;
        toLine(kEveryOne);
        break;
    case kCommentOpener:
        sRow.mBegin = kNoOne;
        codeTo(kEveryOne, kToBlockFirst, kToBlockNext, kToBlock);
        sRow.mCodeBlind = true;
        sRow.mBlocks = (Selector)with(kNestedComments);
        sRow.mDeep = kBlockLooks;
        break;
    case kSlashes:
    case kHash: {
        const ReadingFlag sFlag = aClass == kHash ? kHashComments : kSlashComments;
        sRow.mBegin = (Selector)without(sFlag);
        toLine((Selector)with(sFlag));
        break;
    }
    case kCommentCloser:
        sRow.mBlocks = kEveryOne;
        sRow.mDeep = kBlockLooks;
        break;
    case kBracketOpener: codeTo((Selector)with(kBracketNames), kBracketName, kBracketName, kBracketName); break;
    case kBracketCloser:
    case kBracketTwice: ends(kBracketName, aClass == kBracketTwice); break;
    case kBacktick:
    case kBacktickTwice:
        codeTo((Selector)with(kBacktickNames), kBacktickName, kBacktickName, kBacktickName);
        ends(kBacktickName, aClass == kBacktickTwice);
        break;
    case kDollarOpener:
        codeTo((Selector)with(kDollarQuotes), kToDollar, kToDollar, kToDollar);
        sRow.mDeep = kDollarLooks;
        break;
    case kDollarCloser: sRow.mDeep = kDollarLooks; break;
    case kByteClassCount: break;
    }
    return sRow;
}

constexpr std::array<ByteRow, kByteClassCount> kByteRows = [] {
    std::array<ByteRow, kByteClassCount> sRows = {};
    for (uint32_t c = 0; c < kByteClassCount; c++) {
        sRows[c] = rowOf((ByteClass)c);
    }
    return sRows;
}();

// The places whose readings a row may move (bits of Place, kBlockLooks, kDollarLooks):
// what a byte of its class is looked at for.
constexpr uint32_t placesMovedBy(const ByteRow &aRow)
{
    uint32_t sPlaces = aRow.mDeep;
    if (aRow.mCode != kNoOne) {
        sPlaces |= (1u << kCodeFirst) | (1u << kCodeNext) | (1u << kCode);
    }
    if (aRow.mBegin != kNoOne) {
        sPlaces |= (1u << kCodeFirst) | (1u << kCodeNext);
    }
    if (aRow.mLineEnds != kNoOne) {
        sPlaces |= (1u << kLineFirst) | (1u << kLineNext) | (1u << kLine);
    }
    if (aRow.mQuoteEnds != kNowhere) {
        sPlaces |= 1u << aRow.mQuoteEnds;
    }
    if (aRow.mEscapes != kNoOne) {
        sPlaces |= (1u << kQuote) | (1u << kDoubleQuote);
    }
    return sPlaces;
}

// The places a row may move readings to, that held none before it: what stands where
// after a byte of its class, before the places are counted again. A comment or a quote
// made, or a block comment or a dollar quote closed back to code, by where the statement
// stood, count too.
constexpr uint32_t placesReachedBy(const ByteRow &aRow)
{
    constexpr uint32_t kCodes = (1u << kCodeFirst) | (1u << kCodeNext) | (1u << kCode);
    uint32_t           sPlaces = aRow.mDeep;
    if (aRow.mCode != kNoOne) {
        for (Place sTo : aRow.mCodeTo) {
            sPlaces |= sTo < kPlaceCount ? 1u << sTo : sTo == kToDollar ? kDollarLooks : kBlockLooks;
        }
    }
    if (aRow.mBegin != kNoOne || aRow.mQuoteEnds != kNowhere) {
        sPlaces |= 1u << kCode;
    }
    if (aRow.mLineEnds != kNoOne || aRow.mDeep != 0) {
        sPlaces |= kCodes;
    }
    return sPlaces;
}

constexpr std::array<uint32_t, kByteClassCount> kReached = [] {
    std::array<uint32_t, kByteClassCount> sReached = {};
    for (uint32_t c = 0; c < kByteClassCount; c++) {
        sReached[c] = placesReachedBy(kByteRows[c]);
    }
    return sReached;
}();

// Whether a byte of a row's class may leave readings blind at the byte after it.
constexpr bool mayBlind(const ByteRow &aRow)
{
    return aRow.mCodeBlind || aRow.mTwice || aRow.mEscapes != kNoOne || aRow.mDeep != 0;
}

// Self-checks of the rows: a row moves only readings a place it is looked at for holds,
// blinds only with a token of two bytes, and every row but white space and the mark's
// begins a statement for some reading or moves code.
static_assert(placesMovedBy(kByteRows[kSpaceByte]) == 0 && placesMovedBy(kByteRows[kByteOrderMark]) == 0);
static_assert(placesMovedBy(kByteRows[kStatementByte]) == ((1u << kCodeFirst) | (1u << kCodeNext)));
static_assert(!mayBlind(kByteRows[kDashes]) && !mayBlind(kByteRows[kSlashes]) && !mayBlind(kByteRows[kQuoteByte]));
static_assert(kByteRows[kSemicolon].mCodeTo[kFirst] == kCodeNext && kByteRows[kDashes].mCodeTo[kWithin] == kLine);
static_assert(kByteRows[kQuoteTwice].mQuoteEnds == kQuote && kByteRows[kQuoteTwice].mTwice);

// What a byte is to the byte before it, where a class depends on it.
enum NextKind : uint8_t {
    kNextOther,
    kNextDash,
    kNextStar,
    kNextSlash,
    kNextQuote,
    kNextDoubleQuote,
    kNextBracketCloser,
    kNextBacktick,
    kNextKindCount,
};
constexpr NextKind nextKindOf(unsigned char aByte)
{
    switch (aByte) {
    case '-': return kNextDash;
    case '*': return kNextStar;
    case '/': return kNextSlash;
    case '\'': return kNextQuote;
    case '"': return kNextDoubleQuote;
    case ']': return kNextBracketCloser;
    case '`': return kNextBacktick;
    default: return kNextOther;
    }
}

// Where a byte's class depends on where it stands: '$' (whether a tag starts or ends
// there) and the bytes of a byte order mark.
bool standsFor(unsigned char aByte) { return aByte == '$' || aByte == 0xEF || aByte == 0xBB || aByte == 0xBF; }

// The class of aByte before aNext; for a byte whose class depends on where it stands,
// aDollar (0 no tag there, 1 a tag may end there, 2 one starts there) and aMark (a byte
// of a byte order mark where it stands) say what the text holds there.
ByteClass classOf(unsigned char aByte, NextKind aNext, uint32_t aDollar, bool aMark)
{
    auto twice = [&](NextKind aSame, ByteClass aOnce, ByteClass aTwice) { return aNext == aSame ? aTwice : aOnce; };
    switch (aByte) {
    case '\n': return kNewline;
    case '\r': return kReturn;
    case ';': return kSemicolon;
    case '\'': return twice(kNextQuote, kQuoteByte, kQuoteTwice);
    case '"': return twice(kNextDoubleQuote, kDoubleQuoteByte, kDoubleQuoteTwice);
    case '\\': return kBackslash;
    case '-': return aNext == kNextDash ? kDashes : kStatementByte;
    case '/': return aNext == kNextStar ? kCommentOpener : aNext == kNextSlash ? kSlashes : kStatementByte;
    case '*': return aNext == kNextSlash ? kCommentCloser : kStatementByte;
    case '#': return kHash;
    case '[': return kBracketOpener;
    case ']': return twice(kNextBracketCloser, kBracketCloser, kBracketTwice);
    case '`': return twice(kNextBacktick, kBacktick, kBacktickTwice);
    case '$': return aDollar == 2 ? kDollarOpener : aDollar == 1 ? kDollarCloser : kDollarByte;
    default: break;
    }
    if (aMark) {
        return kByteOrderMark;
    }
    return isSpace((char)aByte) ? kSpaceByte : kStatementByte;
}

// For the lanes, which classify 64 bytes at once: each byte's class before any byte, with
// kStandsForBit where it hangs on where the byte stands (mAlone, 64-byte aligned), and the
// pairs of a byte and the byte after it whose class differs from that (a doubled closer,
// "--", "/*", "//", "*/"); mPairsFit false when there are more than mPairs holds.
struct BytePair {
    uint8_t mByte;
    uint8_t mNext;
    uint8_t mClass;
};
constexpr uint32_t kMostPairs = 12;
constexpr uint8_t  kStandsForBit = 0x80;
static_assert(kByteClassCount < kStandsForBit);
// The classes by byte and what follows it, for bytes whose class does not depend on
// where they stand; and for every byte, the places that look at it: those that a byte of
// a class it may have moves (placesMovedBy), the only bytes a reading standing there
// needs to be looked at for.
struct ByteTables {
    alignas(64) uint8_t mAlone[256];
    bool     mNameChar[256];  // ulnAnalyzeStmtIsNameChar, looked up where a dollar tag may stand
    uint8_t  mClassOf[256][kNextKindCount];
    uint8_t  mNextKind[256];
    bool     mStandsFor[256];
    uint32_t mLooks[256];
    BytePair mPairs[kMostPairs];
    uint32_t mPairCount;
    bool     mPairsFit;
};
const ByteTables &byteTables()
{
    static const ByteTables sTables = [] {
        ByteTables sMade = {};
        sMade.mPairsFit = true;
        for (uint32_t b = 0; b < 256; b++) {
            sMade.mNameChar[b] = ulnAnalyzeStmtIsNameChar((char)b);
            sMade.mNextKind[b] = nextKindOf((unsigned char)b);
            sMade.mStandsFor[b] = standsFor((unsigned char)b);
            sMade.mAlone[b] = (uint8_t)(classOf((unsigned char)b, kNextOther, 0, false) |
                                        (sMade.mStandsFor[b] ? kStandsForBit : 0));
            for (uint32_t n = 0; n < kNextKindCount; n++) {
                sMade.mClassOf[b][n] = classOf((unsigned char)b, (NextKind)n, 0, false);
                const bool sPairs = n != kNextOther && sMade.mClassOf[b][n] != (sMade.mAlone[b] & ~kStandsForBit);
                for (uint32_t sNext = 0; sNext < 256 && sPairs; sNext++) {
                    if (nextKindOf((unsigned char)sNext) != n) {
                        continue;
                    }
                    sMade.mPairsFit = sMade.mPairsFit && sMade.mPairCount < kMostPairs;
                    if (sMade.mPairsFit) {
                        sMade.mPairs[sMade.mPairCount++] = {.mByte = (uint8_t)b, .mNext = (uint8_t)sNext,
                                                            .mClass = sMade.mClassOf[b][n]};
                    }
                }
                for (uint32_t sDollar = 0; sDollar < 3; sDollar++) {
                    for (bool sMark : {false, true}) {
                        const bool sMayStand = sMade.mStandsFor[b] || (sDollar == 0 && !sMark);
                        if (sMayStand) {
                            sMade.mLooks[b] |= placesMovedBy(kByteRows[classOf((unsigned char)b, (NextKind)n, sDollar, sMark)]);
                        }
                    }
                }
            }
        }
        return sMade;
    }();
    return sTables;
}

// Apart, a reading's place is kept in two parts: where it stands whatever where its
// statement stands (its spot), and two sets that say which readings stand at the start of
// the text's first statement or of one after a ';' (mFirst, mNext) and have not begun it.
// A reading keeps them through the comments it passes, and drops them as a statement
// begins, which every quote does; so a line comment's end or a block comment's close puts
// a reading back where it was without a place for each start, and every byte moves the
// readings of a spot the same way wherever their statements stand.
enum Spot : uint8_t {
    kInCode,
    kInLine,
    kInQuote,
    kInDoubleQuote,
    kInBracketName,
    kInBacktickName,
    kIntoBlock,   // moved into a block comment by the byte read, made after it
    kIntoDollar,  // moved into a dollar quote by the byte read, made after it
    kInNothing,   // never holds a reading: what a row names when it names none
    kSpotCount,
};

constexpr Spot spotOf(Place aPlace)
{
    switch (aPlace) {
    case kCodeFirst:
    case kCodeNext:
    case kCode: return kInCode;
    case kLineFirst:
    case kLineNext:
    case kLine: return kInLine;
    case kQuote: return kInQuote;
    case kDoubleQuote: return kInDoubleQuote;
    case kBracketName: return kInBracketName;
    case kBacktickName: return kInBacktickName;
    case kToBlockFirst:
    case kToBlockNext:
    case kToBlock: return kIntoBlock;
    case kToDollar: return kIntoDollar;
    default: return kInNothing;
    }
}

// A byte's row as the pass apart runs it, made from kByteRows: the same operations for
// every class, with the sets the row names (in kSelected) and the spots it names.
struct SpotRow {
    const Readings *mCode;       // the readings in code it moves to mCodeTo...
    Spot            mCodeTo;
    const Readings *mSemicolon;  // ...or keeps in code, at the start of the next statement
    const Readings *mBegin;
    const Readings *mLineEnds;
    Spot            mQuoteEnds;
    const Readings *mTwice;      // every reading when a doubled closer, none otherwise
    const Readings *mEscapes;
    const Readings *mCodeBlind;  // every reading when those it moves from code are blind next
    bool            mBlindsNext; // it may leave readings blind at the next byte
    bool            mReachesDeep;
};

// Whether a row moves readings from code to places by where their statement stands as
// the start sets do: to the same spot from every start, and to a spot without starts only
// the readings it begins a statement for.
constexpr bool startsCarried(const ByteRow &aRow)
{
    if (aRow.mCode == kNoOne) {
        return true;
    }
    const Spot sTo = spotOf(aRow.mCodeTo[kWithin]);
    for (Start sStart : {kFirst, kNext, kWithin}) {
        if (spotOf(aRow.mCodeTo[sStart]) != sTo) {
            return false;
        }
    }
    const bool sKeepsStart = sTo == kInLine || sTo == kIntoBlock;
    if (sKeepsStart) {
        return aRow.mCodeTo[kFirst] != aRow.mCodeTo[kNext] && aRow.mBegin != kEveryOne;
    }
    return aRow.mCodeTo[kWithin] == kCodeNext ? aRow.mBegin == kNoOne : aRow.mBegin == kEveryOne;
}

constexpr SpotRow spotRowOf(const ByteRow &aRow)
{
    const bool sSemicolon = aRow.mCode != kNoOne && aRow.mCodeTo[kWithin] == kCodeNext;
    auto       set = [](uint32_t aSelector) { return &kSelected[aSelector]; };
    return {.mCode = set(sSemicolon ? kNoOne : aRow.mCode),
            .mCodeTo = sSemicolon || aRow.mCode == kNoOne ? kInNothing : spotOf(aRow.mCodeTo[kWithin]),
            .mSemicolon = set(sSemicolon ? aRow.mCode : kNoOne),
            .mBegin = set(aRow.mBegin),
            .mLineEnds = set(aRow.mLineEnds),
            .mQuoteEnds = spotOf(aRow.mQuoteEnds),
            .mTwice = set(aRow.mTwice ? kEveryOne : kNoOne),
            .mEscapes = set(aRow.mEscapes),
            .mCodeBlind = set(aRow.mCodeBlind ? kEveryOne : kNoOne),
            .mBlindsNext = mayBlind(aRow),
            .mReachesDeep = aRow.mDeep != 0 || (aRow.mCode != kNoOne && aRow.mCodeTo[kWithin] >= kToBlockFirst)};
}

constexpr std::array<SpotRow, kByteClassCount> kSpotRows = [] {
    std::array<SpotRow, kByteClassCount> sRows = {};
    for (uint32_t c = 0; c < kByteClassCount; c++) {
        sRows[c] = spotRowOf(kByteRows[c]);
    }
    return sRows;
}();
constexpr bool everyRowCarriesStarts()
{
    for (const ByteRow &sRow : kByteRows) {
        if (!startsCarried(sRow)) {
            return false;
        }
    }
    return true;
}
static_assert(everyRowCarriesStarts());
static_assert(kSpotRows[kSemicolon].mSemicolon == &kSelected[kEveryOne] && kSpotRows[kSemicolon].mCode == &kSelected[kNoOne]);
static_assert(kSpotRows[kDashes].mCodeTo == kInLine && kSpotRows[kCommentOpener].mCodeTo == kIntoBlock);

// The readings apart: the set in each spot, the start sets, and who is blind.
struct Apart {
    Readings mIn[kSpotCount];
    Readings mFirst;          // at the start of the text's first statement
    Readings mNext;           // at the start of a statement after a ';'
    Readings mBlind;          // blind at the next byte
    Readings mBlindToTagEnd;  // blind up to the '$' that ends their opening tag
    Readings mBegunNext;      // began a statement after a ';'

    // The places (bits of Place) that hold readings.
    uint32_t holding() const
    {
        const Readings sStarts = mFirst | mNext;
        uint32_t       sHolding = 0;
        auto           add = [&](const Readings &aSet, Place aPlace) { sHolding |= aSet.none() ? 0 : 1u << aPlace; };
        add(mIn[kInCode] & mFirst, kCodeFirst);
        add(mIn[kInCode] & mNext, kCodeNext);
        add(mIn[kInCode].without(sStarts), kCode);
        add(mIn[kInLine] & mFirst, kLineFirst);
        add(mIn[kInLine] & mNext, kLineNext);
        add(mIn[kInLine].without(sStarts), kLine);
        add(mIn[kInQuote], kQuote);
        add(mIn[kInDoubleQuote], kDoubleQuote);
        add(mIn[kInBracketName], kBracketName);
        add(mIn[kInBacktickName], kBacktickName);
        return sHolding;
    }
};

// A byte of aRow's class moves the readings of aApart that see it (aSeeing: those not
// blind); aDollar when the byte is a '$'. Every set it takes readings from is read before
// any is changed, so a reading moves once a byte. The readings for which it begins a
// statement at a start, for the words.
inline Readings stepApart(Apart &aApart, const SpotRow &aRow, const Readings &aSeeing, bool aDollar, bool aMore)
{
    // At a '$' the readings blind up to their opening tag's last byte see from the next one.
    aApart.mBlindToTagEnd = aApart.mBlindToTagEnd & kSelected[aDollar ? kNoOne : kEveryOne];
    const Readings sCode = aApart.mIn[kInCode];
    const Readings sCodeSeeing = sCode & aSeeing;
    const Readings sMoved = sCodeSeeing & *aRow.mCode;
    const Readings sBegun = sCodeSeeing & *aRow.mBegin;
    const Readings sNextStarts = sCodeSeeing & *aRow.mSemicolon;
    const Readings sFirst = aApart.mFirst;
    const Readings sNext = aApart.mNext;
    if (!aMore) {
        aApart.mBegunNext |= sBegun & sNext;  // a second statement once some reading has one: no need to look again
    }
    aApart.mFirst = sFirst.without(sBegun | sNextStarts);
    aApart.mNext = sNext.without(sBegun) | sNextStarts;
    const Readings sLine = aApart.mIn[kInLine];
    const Readings sEnded = sLine & aSeeing & *aRow.mLineEnds;
    const Readings sQuote = aApart.mIn[aRow.mQuoteEnds];
    const Readings sInQuote = sQuote & aSeeing;
    const Readings sQuoteEnded = sInQuote.without(*aRow.mTwice);
    aApart.mBlind = ((aApart.mIn[kInQuote] | aApart.mIn[kInDoubleQuote]) & aSeeing & *aRow.mEscapes) |
                    (sInQuote & *aRow.mTwice) | (sMoved & *aRow.mCodeBlind);
    aApart.mIn[kInCode] = sCode.without(sMoved) | sEnded | sQuoteEnded;
    aApart.mIn[kInLine] = sLine.without(sEnded);
    aApart.mIn[aRow.mQuoteEnds] = sQuote.without(sQuoteEnded);
    aApart.mIn[aRow.mCodeTo] |= sMoved;
    return sBegun & (sFirst | sNext);
}

// The pass apart by lanes, where the machine has 512-bit byte permutes: each reading has a
// byte of its own (reading r in byte r of four 512-bit registers) that says where it
// stands, and a byte of the text moves every reading with one table look per register,
// the table chosen by the byte's class: a byte of 64 entries, indexed by the reading's
// place (its low four bits), whether it is blind at this byte (kLaneBlind) and whether it
// has the one flag the class asks about (kLaneFlag, put in for the look). The tables are
// made from kByteRows, so both passes read a byte alike. Block comments keep their depth
// and dollar quotes their tag in bytes of their own, changed only at the few bytes that
// open or close them.
enum LanePlace : uint8_t {
    // kCodeFirst to kBacktickName as Place, then:
    kLaneBlockFirst = kPlaceCount,  // a block comment, by where the statement stood
    kLaneBlockNext,
    kLaneBlock,
    kLaneDollar,      // a dollar quote (its tag in the reading's tag byte)
    kLaneDollarSkip,  // a dollar quote whose opening tag the reading still passes over
    kLanePlaceCount,
};
static_assert(kLanePlaceCount <= 16);
constexpr uint8_t kLanePlaceBits = 0x0F;
constexpr uint8_t kLaneBlind = 0x10;  // blind at this byte: the rest of a token it took
constexpr uint8_t kLaneFlag = 0x20;   // has the flag the byte's class asks about
constexpr uint32_t kLaneTableSize = 64;

constexpr bool isLaneBlock(uint32_t aPlace) { return aPlace >= kLaneBlockFirst && aPlace <= kLaneBlock; }

// The flag a selector asks about, kFlagCount for none.
constexpr uint32_t flagOf(uint8_t aSelector)
{
    return aSelector >= kWithFlag ? (uint32_t)(aSelector - kWithFlag) % kFlagCount : kFlagCount;
}
constexpr bool selects(uint8_t aSelector, bool aFlag)
{
    return aSelector == kEveryOne || (aSelector >= kWithFlag && aSelector < kWithoutFlag && aFlag) ||
           (aSelector >= kWithoutFlag && !aFlag);
}

// The one flag a class asks about (kFlagCount for none): what its selectors name.
constexpr uint32_t laneFlagOf(ByteClass aClass)
{
    const ByteRow &sRow = kByteRows[aClass];
    uint32_t       sFlag = kFlagCount;
    for (uint8_t sSelector : {(uint8_t)sRow.mCode, (uint8_t)sRow.mBegin, (uint8_t)sRow.mLineEnds, (uint8_t)sRow.mEscapes,
                              (uint8_t)sRow.mBlocks}) {
        const uint32_t sOne = flagOf(sSelector);
        if (sOne != kFlagCount && sFlag != kFlagCount && sOne != sFlag) {
            return kFlagCount + 1;  // two flags: no lane table can say it
        }
        sFlag = sOne != kFlagCount ? sOne : sFlag;
    }
    return sFlag;
}

constexpr uint8_t laneOfSlot(Place aSlot)
{
    switch (aSlot) {
    case kToBlockFirst: return kLaneBlockFirst;
    case kToBlockNext: return kLaneBlockNext;
    case kToBlock: return kLaneBlock;
    case kToDollar: return kLaneDollarSkip;
    default: return aSlot;
    }
}

// Where a reading standing as aIndex says goes at a byte of aClass: its place, and
// kLaneBlind when it takes the next byte along. aOther: a block comment's closer where the
// comment is the last one open, a '$' where the reading's dollar quote has the tag there.
constexpr uint8_t laneAfter(ByteClass aClass, uint32_t aIndex, bool aOther)
{
    const ByteRow &sRow = kByteRows[aClass];
    const uint8_t  sPlace = (uint8_t)(aIndex & kLanePlaceBits);
    const bool     sFlag = (aIndex & kLaneFlag) != 0;
    if (sPlace >= kLanePlaceCount || (aIndex & kLaneBlind) != 0) {
        return sPlace;  // blind: it sees again from the next byte, where it stands
    }
    const bool sDollarByte = aClass == kDollarOpener || aClass == kDollarCloser || aClass == kDollarByte;
    switch (sPlace) {
    case kCodeFirst:
    case kCodeNext:
    case kCode:
        if (selects(sRow.mCode, sFlag)) {
            return (uint8_t)(laneOfSlot(sRow.mCodeTo[sPlace - kCodeFirst]) | (sRow.mCodeBlind ? kLaneBlind : 0));
        }
        return sPlace != kCode && selects(sRow.mBegin, sFlag) ? (uint8_t)kCode : sPlace;
    case kLineFirst:
    case kLineNext:
    case kLine: return selects(sRow.mLineEnds, sFlag) ? (uint8_t)(kCodeFirst + (sPlace - kLineFirst)) : sPlace;
    case kQuote:
    case kDoubleQuote:
    case kBracketName:
    case kBacktickName:
        if (sPlace == sRow.mQuoteEnds) {
            return sRow.mTwice ? (uint8_t)(sPlace | kLaneBlind) : (uint8_t)kCode;
        }
        return sPlace <= kDoubleQuote && selects(sRow.mEscapes, sFlag) ? (uint8_t)(sPlace | kLaneBlind) : sPlace;
    case kLaneBlockFirst:
    case kLaneBlockNext:
    case kLaneBlock:
        if (!selects(sRow.mBlocks, sFlag)) {
            return sPlace;
        }
        // One deeper or one out; out of the last, back to code by where the statement stood.
        return aClass == kCommentCloser && aOther ? (uint8_t)((kCodeFirst + (sPlace - kLaneBlockFirst)) | kLaneBlind)
                                                  : (uint8_t)(sPlace | kLaneBlind);
    case kLaneDollar: return (aClass == kDollarOpener || aClass == kDollarCloser) && aOther ? (uint8_t)kCode : sPlace;
    case kLaneDollarSkip: return sDollarByte ? (uint8_t)kLaneDollar : sPlace;
    default: return sPlace;
    }
}

// What a reading standing as aIndex learns at a byte of aClass: kLaneBegun when the byte
// begins a statement it stood at the start of, kLaneBegunNext when that start was after
// a ';'.
constexpr uint8_t kLaneBegun = 1, kLaneBegunNext = 2;
constexpr uint8_t laneBegun(ByteClass aClass, uint32_t aIndex)
{
    const uint32_t sPlace = aIndex & kLanePlaceBits;
    if ((aIndex & kLaneBlind) != 0 || (sPlace != kCodeFirst && sPlace != kCodeNext) ||
        !selects(kByteRows[aClass].mBegin, (aIndex & kLaneFlag) != 0)) {
        return 0;
    }
    return sPlace == kCodeNext ? kLaneBegun | kLaneBegunNext : kLaneBegun;
}

// A lane's place as a bit of 16: kLanePlaceBit[0][lane % 64] its low byte (places below 8),
// kLanePlaceBit[1] its high byte (the other places, and kLaneBlindBit for a blind lane).
constexpr uint32_t kLaneBlindBit = 15;
static_assert(kLanePlaceCount <= kLaneBlindBit);
constexpr uint32_t kLaneBlockBits = (1u << kLaneBlockFirst) | (1u << kLaneBlockNext) | (1u << kLaneBlock);
constexpr uint32_t kLaneDollarBits = (1u << kLaneDollar) | (1u << kLaneDollarSkip);
constexpr std::array<std::array<uint8_t, kLaneTableSize>, 2> kLanePlaceBit = [] {
    std::array<std::array<uint8_t, kLaneTableSize>, 2> sBits = {};
    for (uint32_t i = 0; i < kLaneTableSize; i++) {
        const uint32_t sBits16 = (1u << (i & kLanePlaceBits)) | ((i & kLaneBlind) != 0 ? 1u << kLaneBlindBit : 0);
        sBits[0][i] = (uint8_t)sBits16;
        sBits[1][i] = (uint8_t)(sBits16 >> 8);
    }
    return sBits;
}();

struct alignas(64) LaneTables {
    uint8_t mAfter[kByteClassCount][2][kLaneTableSize];  // [class][aOther]
    uint8_t mBegun[kByteClassCount][kLaneTableSize];
    uint8_t mFlagBits[kFlagCount + 1][kReadingCount];     // [flag][reading]: kLaneFlag when it has it
    uint8_t mFlag[kByteClassCount];                       // laneFlagOf, kFlagCount for none
};
constexpr LaneTables kLaneTables = [] {
    LaneTables sTables = {};
    for (uint32_t c = 0; c < kByteClassCount; c++) {
        sTables.mFlag[c] = (uint8_t)laneFlagOf((ByteClass)c);
        for (uint32_t i = 0; i < kLaneTableSize; i++) {
            sTables.mAfter[c][0][i] = laneAfter((ByteClass)c, i, false);
            sTables.mAfter[c][1][i] = laneAfter((ByteClass)c, i, true);
            sTables.mBegun[c][i] = laneBegun((ByteClass)c, i);
        }
    }
    for (uint32_t f = 0; f < kFlagCount; f++) {
        for (uint32_t r = 0; r < kReadingCount; r++) {
            const bool sHas = (kSelectedWords[kWithFlag + f][r / 64] >> (r % 64) & 1) != 0;
            sTables.mFlagBits[f][r] = sHas ? kLaneFlag : 0;
        }
    }
    return sTables;
}();
constexpr bool everyClassAsksOneFlag()
{
    for (uint32_t c = 0; c < kByteClassCount; c++) {
        if (kLaneTables.mFlag[c] > kFlagCount) {
            return false;
        }
    }
    return true;
}
static_assert(everyClassAsksOneFlag());
static_assert(kLaneTables.mAfter[kQuoteByte][0][kCodeFirst] == kQuote && kLaneTables.mAfter[kQuoteByte][0][kQuote] == kCode);
static_assert(kLaneTables.mAfter[kHash][0][kCodeNext | kLaneFlag] == kLineNext && kLaneTables.mAfter[kHash][0][kCodeNext] == kCode);
static_assert(kLaneTables.mAfter[kCommentCloser][1][kLaneBlockNext] == (kCodeNext | kLaneBlind));
static_assert(kLaneTables.mBegun[kStatementByte][kCodeNext] == (kLaneBegun | kLaneBegunNext));

// A place made as the text needs it: a block comment of a depth, or a dollar quote of a tag.
struct Deep {
    bool     mDollar;
    uint32_t mDepth;      // block: comments open (where the statement stood, the start sets say)
    int32_t  mTagAt;      // dollar: the opening tag, "$...$", in the text
    int32_t  mTagLength;
    uint32_t mKeyHash;    // of the key: the depth, or the tag's bytes
    Readings mReadings;
};

// Room for records of one kind: inline first, then the most that may ever be needed.
template <typename tRecord, uint32_t tInline, uint32_t tMost>
class Records {
public:
    Records() = default;
    ~Records()
    {
        if (mAt != mInline) {
            vqpMemFree(mAt);
        }
    }
    Records(const Records &) = delete;
    Records &operator=(const Records &) = delete;

    uint32_t       count() const { return mCount; }
    tRecord       &operator[](uint32_t i) { return mAt[i]; }
    const tRecord &operator[](uint32_t i) const { return mAt[i]; }
    void     truncate(uint32_t aCount) { mCount = aCount; }
    // False when no memory is left for it.
    bool add(const tRecord &aRecord)
    {
        if (mCount == tInline && mAt == mInline) {
            void *sMemory = nullptr;
            if (vqpMemAlloc(&sMemory, sizeof(tRecord) * tMost) != 0) {
                return false;
            }
            memcpy(sMemory, mInline, sizeof(mInline));
            mAt = static_cast<tRecord *>(sMemory);
        }
        if (mCount == tMost) {
            return false;
        }
        mAt[mCount++] = aRecord;
        return true;
    }

private:
    tRecord  mInline[tInline];
    tRecord *mAt = mInline;
    uint32_t mCount = 0;
};

// Deep places hold disjoint sets, so at most 256 stand after a merge; a byte adds at most
// one arrival for each of them and one from each code place.
constexpr uint32_t kMostDeep = 2 * kReadingCount + 4;
constexpr uint32_t kDeepSlots = 1024;  // the merge's table, a power of two above kMostDeep
// The sets' places are counted again every so many bytes read apart: in between, a place
// a byte may have emptied still counts as holding readings, which only makes the pass
// look at a few more bytes than it needs to.
constexpr uint32_t kCountEvery = 16;

class Reader {
public:
    // aLanes: read apart by lanes (the machine must have them).
    Reader(const char *aText, int32_t aLength, const char *const *aWords, uint32_t aWordCount, bool aLanes)
        : mText(aText), mLength(aLength), mWords(aWords), mWordCount(aWordCount), mTables(byteTables()),
          mLanesOn(aLanes)
    {
    }
    ~Reader()
    {
        if (mSlots != nullptr) {
            vqpMemFree(mSlots);
        }
    }
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    ulnAnalyzeStmtStarts run()
    {
        mAlone = kAloneCode;
        mActive = 1u << kCodeFirst;
        for (int32_t i = nextLooked(0); i < mLength && !mGaveUp && !mLanesFailed;) {
            if (mAlone != kApart) {
                const int32_t sAfter = stepAlone(i);
                if (sAfter >= 0) {
                    i = nextLooked(sAfter);
                    continue;
                }
                part();
            }
#if defined(ULN_READ_LANES)
            if (mLanesOn) {
                i = readApartLanes(i);
                continue;
            }
#endif
            i = readApart(i);
        }
        if (mLanesFailed) {
            // A comment nested deeper, or more dollar tags at once, than a lane's byte holds.
            return Reader(mText, mLength, mWords, mWordCount, false).run();
        }
        if (mGaveUp) {
            // No memory to follow every reading apart: anything may start a statement.
            return {.mMore = true, .mWords = mWordCount >= 32 ? ~0u : (1u << mWordCount) - 1};
        }
        mFound.mMore = mFound.mMore || (mSetsMade && !mApart.mBegunNext.none());
        return mFound;
    }

private:
    char at(int32_t aAt) const { return aAt < mLength ? mText[aAt] : '\0'; }
    bool nameChar(char aChar) const { return mTables.mNameChar[(unsigned char)aChar]; }

    // While every reading stands in one place and none is blind (most texts, all along),
    // they move as one and no set is kept: mAlone says where they stand (a place, or a
    // block comment of depth 1 opened where the statement stood as mAloneStart says). The
    // byte at aAt moves them as the sets would; the index after the bytes it took, or -1,
    // with nothing changed, when the byte parts them (readings differ at it), for the sets
    // to take it.
    int32_t stepAlone(int32_t aAt)
    {
        const char sChar = mText[aAt];
        const char sNext = at(aAt + 1);
        if (mAlone == kAloneBlock) {
            if (sChar == '*' && sNext == '/') {
                setAlone(codeAt(mAloneStart));
                return aAt + 2;
            }
            return sChar == '/' && sNext == '*' ? -1 : aAt + 1;
        }
        switch (mAlonePlace) {
        case kCodeFirst:
        case kCodeNext:
        case kCode: return stepAloneCode(aAt, sChar, sNext);
        case kLineFirst:
        case kLineNext:
        case kLine:
            if (sChar == '\r') {
                return -1;
            }
            setAlone(codeAt((Start)(mAlonePlace - kLineFirst)));
            return aAt + 1;
        case kQuote:
        case kDoubleQuote:
            if (sChar == '\\') {
                return -1;
            }
            if (sNext == sChar) {
                return aAt + 2;  // a doubled closer stands for itself
            }
            setAlone(kCode);
            return aAt + 1;
        default: return -1;
        }
    }

    int32_t stepAloneCode(int32_t aAt, char aChar, char aNext)
    {
        const Start sStart = (Start)(mAlonePlace - kCodeFirst);
        if ((aChar == '/' && aNext == '/') || aChar == '#' || aChar == '[' || aChar == '`' ||
            (aChar == '$' && dollarTag(aAt) > 0)) {
            return -1;
        }
        if (aChar == ';') {
            setAlone(kCodeNext);
            return aAt + 1;
        }
        if (aChar == '-' && aNext == '-') {
            setAlone(lineAt(sStart));
            return aAt + 2;
        }
        if (aChar == '/' && aNext == '*') {
            mAlone = kAloneBlock;
            mAloneStart = sStart;
            mActive = kBlockLooks;
            return aAt + 2;
        }
        if (sStart != kWithin) {
            if (ulnAnalyzeStmtByteOrderMarkAt(mText, mLength, aAt)) {
                return aAt + ULN_ANALYZE_STMT_BOM_LENGTH;
            }
            mFound.mMore = mFound.mMore || sStart == kNext;
            noteWord(aAt);
            setAlone(kCode);
        }
        if (aChar == '\'' || aChar == '"') {
            setAlone(aChar == '\'' ? kQuote : kDoubleQuote);
        }
        return aAt + 1;
    }

    void setAlone(Place aPlace)
    {
        mAlone = kAlonePlace;
        mAlonePlace = aPlace;
        mActive = 1u << aPlace;
    }

    // The readings standing as one become a set, which the byte that parts them moves.
    void part()
    {
        if (!mSetsMade) {
            mApart = Apart{};
            memset(mWordFirst, 0, sizeof(mWordFirst));
            for (uint32_t w = 0; w < mWordCount && w < 32; w++) {
                const unsigned char sFirst = (unsigned char)mWords[w][0];
                mWordFirst[sFirst] = true;
                mWordFirst[(unsigned char)vqpCharToLower(sFirst)] = true;
            }
            if (mLanesOn) {
                memset(mTagIds, 0, sizeof(mTagIds));
                memset(mTagSlots, 0, sizeof(mTagSlots));
            }
            mSetsMade = true;
        }
        if (mLanesOn) {
            partLanes();
            return;
        }
        Start sStart = mAloneStart;
        if (mAlone == kAloneBlock) {
            toBlock(kEveryReading, 1);
            settleDeep();
        } else {
            mApart.mIn[spotOf(mAlonePlace)] = kEveryReading;
            sStart = mAlonePlace == kCodeFirst || mAlonePlace == kLineFirst  ? kFirst
                     : mAlonePlace == kCodeNext || mAlonePlace == kLineNext ? kNext
                                                                              : kWithin;
        }
        mApart.mFirst = sStart == kFirst ? kEveryReading : kNoReading;
        mApart.mNext = sStart == kNext ? kEveryReading : kNoReading;
        mAlone = kApart;
    }

#if defined(ULN_READ_LANES)
    // The readings standing as one part into their lanes.
    void partLanes()
    {
        const uint8_t sPlace = mAlone == kAloneBlock ? (uint8_t)((uint32_t)kLaneBlockFirst + (uint32_t)mAloneStart) : (uint8_t)mAlonePlace;
        memset(mLanes, sPlace, sizeof(mLanes));
        memset(mDepths, 1, sizeof(mDepths));
        mAlone = kApart;
        mLanesDense = false;  // most texts part for a few bytes: look for them together soon
    }

    // As readApart, by lanes, in stretches. Where most bytes are ones some lane's place
    // looks at (a dense text), a stretch is kLaneStretch bytes, every one stepped, its
    // class taken from a batch classified ahead: a step costs less than the look for the
    // next byte to step would. Elsewhere, and first, a stretch is kCountEvery looked bytes,
    // stepped as readApart steps them. At the end of each stretch the lanes are counted
    // (mActive, exactly), may go on as one, and the next stretch is read the way the share
    // of looked bytes in this one says.
    ULN_READ_LANES int32_t readApartLanes(int32_t aFrom)
    {
        int32_t i = aFrom;
        while (i < mLength) {
            int32_t sLooked = 0;
            if (mLanesDense) {
                const int32_t sEnd = mLength - i < (int32_t)kLaneStretch ? mLength : i + (int32_t)kLaneStretch;
                // The share of looked bytes by the places the lanes stood in at the stretch's
                // start: it only chooses how the next stretch is read.
                sLooked = classifyLanes(i, sEnd, mActive);
                if (stepLanes<false>(i, sEnd) < 0) {
                    return mLength;
                }
                if (gatherLanes()) {
                    return nextLooked(sEnd);
                }
                mLanesDense = sLooked * 2 >= sEnd - i;
                i = sEnd;
                continue;
            }
            const int32_t sFrom = i;
            i = stepLanes<true>(i, mLength);
            if (i < 0) {
                return mLength;
            }
            if (gatherLanes()) {
                return i < mLength ? nextLooked(i) : i;
            }
            mLanesDense = (int32_t)kCountEvery * 2 >= i - sFrom;
        }
        return i;
    }

    // The classes of the bytes from aFrom to aTo (at most kLaneStretch) into mClasses, as
    // classAt gives them, 64 at once; and how many of them a place of aActive may look at
    // by their class.
    ULN_READ_LANES int32_t classifyLanes(int32_t aFrom, int32_t aTo, uint32_t aActive)
    {
        alignas(64) uint8_t sLookedBy[kLaneTableSize] = {};
        for (uint32_t c = 0; c < kByteClassCount; c++) {
            sLookedBy[c] = (placesMovedBy(kByteRows[c]) & aActive) != 0 ? 1 : 0;
        }
        int32_t sLooked = 0;
        for (int32_t i = aFrom; i < aTo; i += 64) {
            sLooked += classify64(i, aTo - i < 64 ? aTo : i + 64, i - aFrom, sLookedBy);
        }
        return sLooked;
    }

    // classifyLanes for the bytes from aFrom to aTo (at most 64), their classes from
    // mClasses[aInto]; aLookedBy: 1 for a class some place of the lanes looks at.
    ULN_READ_LANES int32_t classify64(int32_t aFrom, int32_t aTo, int32_t aInto, const uint8_t *aLookedBy)
    {
        if (!mTables.mPairsFit) {
            int32_t sLooked = 0;
            for (int32_t j = aFrom; j < aTo; j++) {
                mClasses[aInto + j - aFrom] = classAt(j);
                sLooked += aLookedBy[mClasses[aInto + j - aFrom]];
            }
            return sLooked;
        }
        auto            sFirst = [](int32_t aCount) { return aCount >= 64 ? ~__mmask64{0} : aCount <= 0 ? 0 : (__mmask64{1} << aCount) - 1; };
        const __mmask64 sIn = sFirst(aTo - aFrom);
        const __m512i   sBytes = _mm512_maskz_loadu_epi8(sIn, mText + aFrom);
        // The byte after each; past the text's end, 0, as classAt reads it.
        const __m512i   sNexts = _mm512_maskz_loadu_epi8(sFirst(mLength - aFrom - 1), mText + aFrom + 1);
        const uint8_t  *sAlone = mTables.mAlone;
        const __m512i   sLow = _mm512_permutex2var_epi8(_mm512_load_si512(sAlone), sBytes, _mm512_load_si512(sAlone + 64));
        const __m512i   sHigh =
            _mm512_permutex2var_epi8(_mm512_load_si512(sAlone + 128), sBytes, _mm512_load_si512(sAlone + 192));
        __m512i sClasses = _mm512_mask_blend_epi8(_mm512_movepi8_mask(sBytes), sLow, sHigh);
        for (uint32_t p = 0; p < mTables.mPairCount; p++) {
            const BytePair &sPair = mTables.mPairs[p];
            const __mmask64 sAt = _mm512_cmpeq_epi8_mask(sBytes, _mm512_set1_epi8((char)sPair.mByte)) &
                                  _mm512_cmpeq_epi8_mask(sNexts, _mm512_set1_epi8((char)sPair.mNext));
            sClasses = _mm512_mask_mov_epi8(sClasses, sAt, _mm512_set1_epi8((char)sPair.mClass));
        }
        __mmask64 sStands = _mm512_movepi8_mask(sClasses) & sIn;
        sClasses = _mm512_and_si512(sClasses, _mm512_set1_epi8((char)~kStandsForBit));
        _mm512_mask_storeu_epi8(mClasses + aInto, sIn, sClasses);
        const __mmask64 sLooked = _mm512_test_epi8_mask(permute(sClasses, _mm512_load_si512(aLookedBy)), _mm512_set1_epi8(1));
        for (; sStands != 0; sStands &= sStands - 1) {
            const int32_t j = std::countr_zero(sStands);
            mClasses[aInto + j] = classAt(aFrom + j);
        }
        return std::popcount(sLooked & sIn);
    }

    // Steps bytes from aFrom: every byte up to aTo, their classes in mClasses, or
    // (tLooked) the next kCountEvery looked bytes, as readApart steps them. The index to go
    // on from; -1 when the lanes cannot hold what a byte makes of them. The four
    // registers of lanes are named, not an array, so that they stay in registers; the rare
    // steps go through mLanes and mIndex.
    template <bool tLooked>
    ULN_READ_LANES int32_t stepLanes(int32_t aFrom, int32_t aTo)
    {
        __m512i        sLanes0 = _mm512_load_si512(mLanes);
        __m512i        sLanes1 = _mm512_load_si512(mLanes + 64);
        __m512i        sLanes2 = _mm512_load_si512(mLanes + 128);
        __m512i        sLanes3 = _mm512_load_si512(mLanes + 192);
        const uint8_t *sClasses = mClasses - aFrom;
        uint32_t       sSteps = 0;
        int32_t        i = aFrom;
        while (i < aTo && (!tLooked || sSteps < kCountEvery)) {
            const ByteClass sClass = tLooked ? classAt(i) : (ByteClass)sClasses[i];
            const uint8_t  *sFlagBits = kLaneTables.mFlagBits[kLaneTables.mFlag[sClass]];
            const __m512i   sIndex0 = _mm512_or_si512(sLanes0, _mm512_load_si512(sFlagBits));
            const __m512i   sIndex1 = _mm512_or_si512(sLanes1, _mm512_load_si512(sFlagBits + 64));
            const __m512i   sIndex2 = _mm512_or_si512(sLanes2, _mm512_load_si512(sFlagBits + 128));
            const __m512i   sIndex3 = _mm512_or_si512(sLanes3, _mm512_load_si512(sFlagBits + 192));
            if (!mFound.mMore || mWordFirst[(unsigned char)mText[i]]) {
                // The readings the byte begins a statement for at a start: a second
                // statement, and the words.
                const __m512i   sBegunTable = _mm512_load_si512(kLaneTables.mBegun[sClass]);
                const __m512i   sBegun = _mm512_or_si512(_mm512_or_si512(permute(sIndex0, sBegunTable), permute(sIndex1, sBegunTable)),
                                                         _mm512_or_si512(permute(sIndex2, sBegunTable), permute(sIndex3, sBegunTable)));
                const __mmask64 sAtStart = _mm512_test_epi8_mask(sBegun, _mm512_set1_epi8(kLaneBegun));
                mFound.mMore = mFound.mMore || _mm512_test_epi8_mask(sBegun, _mm512_set1_epi8(kLaneBegunNext)) != 0;
                if (sAtStart != 0 && mWordFirst[(unsigned char)mText[i]]) {
                    noteWord(i);
                }
            }
            if (__builtin_expect(!kSpotRows[sClass].mReachesDeep, 1)) {
                const __m512i sTable = _mm512_load_si512(kLaneTables.mAfter[sClass][0]);
                sLanes0 = permute(sIndex0, sTable);
                sLanes1 = permute(sIndex1, sTable);
                sLanes2 = permute(sIndex2, sTable);
                sLanes3 = permute(sIndex3, sTable);
            } else {
                _mm512_store_si512(mLanes, sLanes0);
                _mm512_store_si512(mLanes + 64, sLanes1);
                _mm512_store_si512(mLanes + 128, sLanes2);
                _mm512_store_si512(mLanes + 192, sLanes3);
                _mm512_store_si512(mIndex, sIndex0);
                _mm512_store_si512(mIndex + 64, sIndex1);
                _mm512_store_si512(mIndex + 128, sIndex2);
                _mm512_store_si512(mIndex + 192, sIndex3);
                if (!stepLanesDeep(i, sClass)) {
                    mLanesFailed = true;
                    return -1;
                }
                sLanes0 = _mm512_load_si512(mLanes);
                sLanes1 = _mm512_load_si512(mLanes + 64);
                sLanes2 = _mm512_load_si512(mLanes + 128);
                sLanes3 = _mm512_load_si512(mLanes + 192);
            }
            if (!tLooked) {
                i++;
                continue;
            }
            // As readApart: the places reached count as holding readings, and a byte that
            // may leave readings blind is followed by the next.
            mActive |= kReached[sClass];
            i = kSpotRows[sClass].mBlindsNext ? i + 1 : nextLooked(i + 1);
            sSteps++;
        }
        _mm512_store_si512(mLanes, sLanes0);
        _mm512_store_si512(mLanes + 64, sLanes1);
        _mm512_store_si512(mLanes + 128, sLanes2);
        _mm512_store_si512(mLanes + 192, sLanes3);
        return i;
    }

    // A byte that opens or closes a block comment, or a '$' where a dollar tag may open or
    // end, moves the lanes in mLanes (mIndex: with the class's flag put in), and keeps the
    // depths and tags. False where a lane's byte cannot hold what follows: a comment 255
    // deep, or more tags at once than a byte numbers.
    ULN_READ_LANES bool stepLanesDeep(int32_t aAt, ByteClass aClass)
    {
        const __m512i sUsual = _mm512_loadu_si512(kLaneTables.mAfter[aClass][0]);
        const __m512i sOther = _mm512_loadu_si512(kLaneTables.mAfter[aClass][1]);
        const __m512i sSeen = _mm512_set1_epi8((char)(kLanePlaceBits | kLaneBlind));
        __mmask64     sMoves[4];  // block: the last comment closes; dollar: the quote's tag ends here
        __mmask64     sEntering[4] = {0, 0, 0, 0};
        uint8_t       sOpened = 0;
        if (aClass == kCommentOpener || aClass == kCommentCloser) {
            for (uint32_t z = 0; z < 4; z++) {
                const __m512i   sIndex = _mm512_load_si512(mIndex + 64 * z);
                const __m512i   sPlace = _mm512_and_si512(sIndex, sSeen);  // a blind lane's place is past every place
                const __mmask64 sInBlock = _mm512_cmp_epu8_mask(sPlace, _mm512_set1_epi8(kLaneBlockFirst), _MM_CMPINT_NLT) &
                                           _mm512_cmp_epu8_mask(sPlace, _mm512_set1_epi8(kLaneBlock), _MM_CMPINT_LE);
                __m512i sDepth = _mm512_load_si512(mDepths + 64 * z);
                if (aClass == kCommentOpener) {
                    const __mmask64 sInCode = _mm512_cmp_epu8_mask(sPlace, _mm512_set1_epi8(kCode), _MM_CMPINT_LE);
                    const __mmask64 sDeeper = sInBlock & _mm512_test_epi8_mask(sIndex, _mm512_set1_epi8(kLaneFlag));
                    if ((sDeeper & _mm512_cmpeq_epi8_mask(sDepth, _mm512_set1_epi8((char)0xFF))) != 0) {
                        return false;
                    }
                    sDepth = _mm512_mask_mov_epi8(sDepth, sInCode, _mm512_set1_epi8(1));
                    sDepth = _mm512_mask_add_epi8(sDepth, sDeeper, sDepth, _mm512_set1_epi8(1));
                    sMoves[z] = 0;
                } else {
                    sMoves[z] = sInBlock & _mm512_cmpeq_epi8_mask(sDepth, _mm512_set1_epi8(1));
                    sDepth = _mm512_mask_sub_epi8(sDepth, sInBlock, sDepth, _mm512_set1_epi8(1));
                }
                _mm512_store_si512(mDepths + 64 * z, sDepth);
            }
        } else {
            const uint8_t sId = findTag(aAt, tagEndsAt(aAt));
            __mmask64     sAny = 0;
            for (uint32_t z = 0; z < 4; z++) {
                const __m512i sIndex = _mm512_load_si512(mIndex + 64 * z);
                const __m512i sPlace = _mm512_and_si512(sIndex, sSeen);
                sMoves[z] = sId == 0 ? 0
                                     : _mm512_cmpeq_epi8_mask(sPlace, _mm512_set1_epi8(kLaneDollar)) &
                                           _mm512_cmpeq_epi8_mask(_mm512_load_si512(mTagIds + 64 * z), _mm512_set1_epi8((char)sId));
                if (aClass == kDollarOpener) {
                    sEntering[z] = _mm512_cmp_epu8_mask(sPlace, _mm512_set1_epi8(kCode), _MM_CMPINT_LE) &
                                   _mm512_test_epi8_mask(sIndex, _mm512_set1_epi8(kLaneFlag));
                    sAny |= sEntering[z];
                }
            }
            if (sAny != 0) {
                sOpened = addTag(aAt, dollarTag(aAt));
                if (sOpened == 0) {
                    return false;
                }
            }
        }
        for (uint32_t z = 0; z < 4; z++) {
            const __m512i sIndex = _mm512_load_si512(mIndex + 64 * z);
            _mm512_store_si512(mLanes + 64 * z, _mm512_mask_blend_epi8(sMoves[z], permute(sIndex, sUsual),
                                                                       permute(sIndex, sOther)));
            if (sEntering[z] != 0) {
                const __m512i sTags = _mm512_load_si512(mTagIds + 64 * z);
                _mm512_store_si512(mTagIds + 64 * z, _mm512_mask_mov_epi8(sTags, sEntering[z], _mm512_set1_epi8((char)sOpened)));
            }
        }
        return true;
    }

    // Which places the lanes stand in (mActive, exactly), and whether they stand as one,
    // none blind; then they go on as one.
    ULN_READ_LANES bool gatherLanes()
    {
        // Each lane's place as a bit of two bytes (places below 8, and the rest), ORed over
        // the lanes.
        __m512i sLow = _mm512_setzero_si512();
        __m512i sHigh = _mm512_setzero_si512();
        for (uint32_t z = 0; z < 4; z++) {
            const __m512i sLane = _mm512_load_si512(mLanes + 64 * z);
            sLow = _mm512_or_si512(sLow, permute(sLane, _mm512_loadu_si512(kLanePlaceBit[0].data())));
            sHigh = _mm512_or_si512(sHigh, permute(sLane, _mm512_loadu_si512(kLanePlaceBit[1].data())));
        }
        alignas(64) uint64_t sLowWords[8];
        alignas(64) uint64_t sHighWords[8];
        _mm512_store_si512(sLowWords, sLow);
        _mm512_store_si512(sHighWords, sHigh);
        uint64_t sLowBits = 0;
        uint64_t sHighBits = 0;
        for (uint32_t w = 0; w < 8; w++) {
            sLowBits |= sLowWords[w];
            sHighBits |= sHighWords[w];
        }
        uint32_t sHolding = 0;
        for (uint32_t b = 0; b < 64; b += 8) {
            sHolding |= (uint32_t)(sLowBits >> b & 0xFF) | (uint32_t)(sHighBits >> b & 0xFF) << 8;
        }
        const bool sBlind = (sHolding & (1u << kLaneBlindBit)) != 0;
        uint32_t   sActive = sHolding & kPlaceBits;
        sActive |= (sHolding & kLaneBlockBits) != 0 ? kBlockLooks : 0;
        sActive |= (sHolding & kLaneDollarBits) != 0 ? kDollarLooks : 0;
        mActive = sActive;
        const uint8_t sFirst = mLanes[0];
        if (sBlind || ((sFirst & kLanePlaceBits) >= kBracketName && !isLaneBlock(sFirst))) {
            return false;
        }
        for (uint32_t z = 0; z < 4; z++) {
            const __m512i sLane = _mm512_load_si512(mLanes + 64 * z);
            if (_mm512_cmpneq_epi8_mask(sLane, _mm512_set1_epi8((char)sFirst)) != 0 ||
                (isLaneBlock(sFirst) &&
                 _mm512_cmpneq_epi8_mask(_mm512_load_si512(mDepths + 64 * z), _mm512_set1_epi8(1)) != 0)) {
                return false;
            }
        }
        if (isLaneBlock(sFirst)) {
            mAlone = kAloneBlock;
            mAloneStart = (Start)(sFirst - kLaneBlockFirst);
            mActive = kBlockLooks;
        } else {
            setAlone((Place)sFirst);
        }
        return true;
    }

    // The id of the dollar tag of aLength bytes at aAt among those readings stand in, 0
    // when none does.
    uint8_t findTag(int32_t aAt, int32_t aLength) const
    {
        for (uint32_t sSlot = tagHash(aAt, aLength) % kTagSlots;; sSlot = (sSlot + 1) % kTagSlots) {
            const uint8_t sId = mTagSlots[sSlot];
            if (sId == 0 || (mTags[sId].mLength == aLength &&
                             memcmp(mText + mTags[sId].mAt, mText + aAt, (size_t)aLength) == 0)) {
                return sId;
            }
        }
    }

    // The id for the dollar tag at aAt that readings open, given to it when it has none; 0
    // when every id is taken by tags readings stand in.
    uint8_t addTag(int32_t aAt, int32_t aLength)
    {
        uint8_t sId = findTag(aAt, aLength);
        if (sId != 0) {
            return sId;
        }
        if (mTagCount == kMostTags) {
            // Ids of tags no reading stands in any more are free again.
            bool sUsed[kMostTags + 1] = {};
            for (uint32_t r = 0; r < kReadingCount; r++) {
                const uint32_t sPlace = mLanes[r] & kLanePlaceBits;
                sUsed[mTagIds[r]] = sUsed[mTagIds[r]] || sPlace == kLaneDollar || sPlace == kLaneDollarSkip;
            }
            memset(mTagSlots, 0, sizeof(mTagSlots));
            mTagCount = 0;
            for (uint32_t t = 1; t <= kMostTags; t++) {
                if (sUsed[t]) {
                    placeTag((uint8_t)t);
                    mTagCount++;
                } else {
                    mTags[t].mLength = 0;
                }
            }
            for (uint32_t t = 1; t <= kMostTags && sId == 0; t++) {
                sId = sUsed[t] ? 0 : (uint8_t)t;
            }
            if (sId == 0) {
                return 0;
            }
        } else {
            sId = (uint8_t)(++mTagCount);
        }
        mTags[sId] = {.mAt = aAt, .mLength = aLength};
        placeTag(sId);
        return sId;
    }

    void placeTag(uint8_t aId)
    {
        uint32_t sSlot = tagHash(mTags[aId].mAt, mTags[aId].mLength) % kTagSlots;
        while (mTagSlots[sSlot] != 0) {
            sSlot = (sSlot + 1) % kTagSlots;
        }
        mTagSlots[sSlot] = aId;
    }
#endif

    // Which places hold readings, exactly.
    uint32_t placesHolding() const
    {
        uint32_t sActive = mApart.holding();
        for (uint32_t d = 0; d < mDeep.count(); d++) {
            sActive |= mDeep[d].mDollar ? kDollarLooks : kBlockLooks;
        }
        return sActive;
    }

    // Readings that stand in one place again, none of them blind, go on as one (mActive
    // counted exactly); whether they do.
    bool gather()
    {
        if ((mActive & (mActive - 1)) != 0 || !mApart.mBlind.none() || !mApart.mBlindToTagEnd.none()) {
            return false;  // readings stand in more than one place, or some are blind
        }
        const bool sFirst = mApart.mFirst.equals(kEveryReading);
        const bool sNext = mApart.mNext.equals(kEveryReading);
        if (!sFirst && !sNext && !(mApart.mFirst | mApart.mNext).none()) {
            return false;  // their statements stand apart
        }
        const Start sStart = sFirst ? kFirst : sNext ? kNext : kWithin;
        if (mActive == kBlockLooks) {
            if (mDeep.count() != 1 || mDeep[0].mDepth != 1 || !mDeep[0].mReadings.equals(kEveryReading)) {
                return false;
            }
            mAlone = kAloneBlock;
            mAloneStart = sStart;
            mDeep.truncate(0);
        } else {
            const Place sPlace = (Place)std::countr_zero(mActive);
            if (sPlace >= kBracketName || !mApart.mIn[spotOf(sPlace)].equals(kEveryReading)) {
                return false;
            }
            mApart.mIn[spotOf(sPlace)] = kNoReading;
            setAlone(sPlace);
        }
        mApart.mFirst = mApart.mNext = kNoReading;
        return true;
    }

    // The first byte from aFrom some place holding readings looks at.
    int32_t nextLooked(int32_t aFrom) const
    {
        // Locals: a byte read through a char pointer may alias the members.
        const unsigned char *sText = reinterpret_cast<const unsigned char *>(mText);
        const uint32_t      *sLooks = mTables.mLooks;
        const uint32_t       sActive = mActive;
        const int32_t        sLength = mLength;
        int32_t              i = aFrom;
        // A byte at a time first, as the next looked byte is mostly near (quotes, short
        // words); past a few, four bytes a test, as a long plain stretch leaves every place
        // alone: fewer branches, and the loop's speed no longer hangs on where it lands.
        const int32_t sNear = sLength - i < 8 ? sLength : i + 8;
        for (; i < sNear; i++) {
            if ((sLooks[sText[i]] & sActive) != 0) {
                return i;  // no second test of why the loop ended, which a text dense in looked bytes would miss
            }
        }
        while (i + 4 <= sLength &&
               ((sLooks[sText[i]] | sLooks[sText[i + 1]] | sLooks[sText[i + 2]] | sLooks[sText[i + 3]]) & sActive) == 0) {
            i += 4;
        }
        while (i < sLength && (sLooks[sText[i]] & sActive) == 0) {
            i++;
        }
        return i;
    }

    // The class of the byte at aAt.
    ByteClass classAt(int32_t aAt) const
    {
        const unsigned char sByte = (unsigned char)mText[aAt];
        const NextKind      sNext = (NextKind)mTables.mNextKind[(unsigned char)at(aAt + 1)];
        if (!mTables.mStandsFor[sByte]) {
            return (ByteClass)mTables.mClassOf[sByte][sNext];
        }
        uint32_t sDollar = 0;
        bool     sMark = false;
        if (sByte == '$') {
            sDollar = dollarTag(aAt) > 0 ? 2 : tagEndsAt(aAt) > 0 ? 1 : 0;
        } else {
            const int32_t sBack = sByte == 0xEF ? 0 : sByte == 0xBB ? 1 : 2;
            sMark = aAt >= sBack && ulnAnalyzeStmtByteOrderMarkAt(mText, mLength, aAt - sBack);
        }
        return classOf(sByte, sNext, sDollar, sMark);
    }

    // Reads the text from aFrom, the byte that parted the readings, while they stand
    // apart; the index to go on from: the text's end, or the next byte to look at once they
    // stand together again. A byte costs the same few operations on the sets whatever its
    // class, with no branch on it but for the few that reach the deep places.
    int32_t readApart(int32_t aFrom)
    {
        Apart   &sApart = mApart;
        uint32_t sSince = 0;
        int32_t  i = aFrom;
        while (i < mLength) {
            const ByteClass     sClass = classAt(i);
            const SpotRow      &sRow = kSpotRows[sClass];
            const unsigned char sByte = (unsigned char)mText[i];
            const Readings      sSeeing = ~(sApart.mBlind | sApart.mBlindToTagEnd);
            const Readings      sBegun = stepApart(sApart, sRow, sSeeing, sByte == '$', mFound.mMore);
            if (mWordFirst[sByte]) {
                if (!sBegun.none()) {
                    noteWord(i);
                }
            }
            mActive |= kReached[sClass];
            if (sRow.mReachesDeep) {
                stepDeep(i, sClass, sSeeing);
                if (mGaveUp) {
                    return mLength;
                }
            }
            if (++sSince == kCountEvery) {
                sSince = 0;
                mFound.mMore = mFound.mMore || !sApart.mBegunNext.none();
                mActive = placesHolding();
                if (gather()) {
                    return nextLooked(i + 1);
                }
            }
            // A byte that may leave readings blind at the next one is followed by it, so
            // that they see again after it (chosen without a branch, as such bytes come at
            // random in a dense text).
            const int32_t sLooked = nextLooked(i + 1);
            i = sRow.mBlindsNext ? i + 1 : sLooked;
        }
        return i;
    }

    // The byte at aAt, of aClass, moves readings in deep places, and those it moved from
    // code into one stand in it from the next byte on.
    void stepDeep(int32_t aAt, ByteClass aClass, const Readings &aSeeing)
    {
        if ((kByteRows[aClass].mDeep & mActive) != 0) {
            if (mText[aAt] == '$') {
                endDollar(aAt, tagEndsAt(aAt), aSeeing, mDeep.count());
            } else {
                stepBlocks(aClass, aSeeing);
            }
        }
        makeDeep(aAt);
    }

    // Block comments: "*/" closes one, "/*" opens another in the readings where they nest;
    // the readings either moves are blind at its second byte. A comment closed back to
    // code puts its readings where their statement stood (the start sets kept it).
    void stepBlocks(ByteClass aClass, const Readings &aSeeing)
    {
        const uint32_t sCount = mDeep.count();  // deep places made at this byte see it no more
        const bool     sCloser = aClass == kCommentCloser;
        for (uint32_t d = 0; d < sCount; d++) {
            Deep &sDeep = mDeep[d];
            if (sDeep.mDollar) {
                continue;
            }
            const Readings sMoving = sDeep.mReadings & aSeeing & kSelected[kByteRows[aClass].mBlocks];
            if (sMoving.none()) {
                continue;
            }
            mApart.mBlind |= sMoving;
            sDeep.mReadings = sDeep.mReadings.without(sMoving);
            mDeepChanged = true;
            if (!sCloser) {
                toBlock(sMoving, sDeep.mDepth + 1);
            } else if (sDeep.mDepth > 1) {
                toBlock(sMoving, sDeep.mDepth - 1);
            } else {
                mApart.mIn[kInCode] |= sMoving;
            }
        }
        settleDeep();
    }

    // The dollar quotes whose tag is the aLength bytes at aAt end there.
    void endDollar(int32_t aAt, int32_t aLength, const Readings &aSeeing, uint32_t aCount)
    {
        const uint32_t sHash = tagHash(aAt, aLength);
        for (uint32_t d = 0; d < aCount; d++) {
            Deep &sDeep = mDeep[d];
            if (!sDeep.mDollar || sDeep.mKeyHash != sHash || sDeep.mTagLength != aLength ||
                memcmp(mText + aAt, mText + sDeep.mTagAt, (size_t)aLength) != 0) {
                continue;
            }
            const Readings sEnded = sDeep.mReadings & aSeeing;
            if (!sEnded.none()) {
                sDeep.mReadings = sDeep.mReadings.without(sEnded);
                mApart.mIn[kInCode] |= sEnded;
                mDeepChanged = true;
            }
        }
        settleDeep();
    }

    // The readings the byte at aAt moved from code into a block comment or a dollar quote
    // stand in it from the next byte on; those of a dollar quote are blind up to its
    // opening tag's last '$'.
    void makeDeep(int32_t aAt)
    {
        Readings &sToBlock = mApart.mIn[kIntoBlock];
        toBlock(sToBlock, 1);
        sToBlock = kNoReading;
        Readings &sToDollar = mApart.mIn[kIntoDollar];
        if (!sToDollar.none()) {
            const int32_t sTag = dollarTag(aAt);
            toDeep({.mDollar = true, .mDepth = 0, .mTagAt = aAt, .mTagLength = sTag, .mKeyHash = tagHash(aAt, sTag),
                    .mReadings = sToDollar});
            mApart.mBlindToTagEnd |= sToDollar;
            sToDollar = kNoReading;
        }
        settleDeep();
    }

    void toDeep(const Deep &aDeep)
    {
        if (!aDeep.mReadings.none()) {
            mGaveUp = mGaveUp || !mDeep.add(aDeep);
            mDeepChanged = true;
        }
    }
    void toBlock(const Readings &aReadings, uint32_t aDepth)
    {
        toDeep({.mDollar = false, .mDepth = aDepth, .mTagAt = 0, .mTagLength = 0, .mKeyHash = aDepth,
                .mReadings = aReadings});
    }

    // Deep places of one key become one, by a table of their keys, without comparing them
    // pairwise; the places that look at '*', '/' and '$' are those that hold readings.
    void settleDeep()
    {
        if (!mDeepChanged) {
            return;
        }
        mergeDeep();
        mDeepChanged = false;
        mActive &= ~kDeepLooks;
        for (uint32_t d = 0; d < mDeep.count(); d++) {
            mActive |= mDeep[d].mDollar ? kDollarLooks : kBlockLooks;
        }
    }

    bool sameKey(Deep &aOne, Deep &aOther) const
    {
        return aOne.mDollar == aOther.mDollar && aOne.mKeyHash == aOther.mKeyHash &&
               (aOne.mDollar ? aOne.mTagLength == aOther.mTagLength &&
                                   memcmp(mText + aOne.mTagAt, mText + aOther.mTagAt, (size_t)aOne.mTagLength) == 0
                             : aOne.mDepth == aOther.mDepth);
    }

    void mergeDeep()
    {
        if (mSlots == nullptr) {
            void *sMemory = nullptr;
            if (vqpMemAlloc(&sMemory, sizeof(Slot) * kDeepSlots) != 0) {
                mGaveUp = true;
                return;
            }
            mSlots = static_cast<Slot *>(sMemory);
            memset(mSlots, 0, sizeof(Slot) * kDeepSlots);
        }
        mStamp++;
        uint32_t sKept = 0;
        for (uint32_t d = 0; d < mDeep.count(); d++) {
            if (mDeep[d].mReadings.none()) {
                continue;
            }
            uint32_t sSlot = (mDeep[d].mKeyHash * 0x9E3779B1u) >> 22;
            for (;; sSlot = (sSlot + 1) % kDeepSlots) {
                if (mSlots[sSlot].mStamp != mStamp) {
                    mSlots[sSlot] = {.mStamp = mStamp, .mDeep = sKept};
                    mDeep[sKept++] = mDeep[d];
                    break;
                }
                if (sameKey(mDeep[mSlots[sSlot].mDeep], mDeep[d])) {
                    mDeep[mSlots[sSlot].mDeep].mReadings |= mDeep[d].mReadings;
                    break;
                }
            }
        }
        mDeep.truncate(sKept);
    }

    void noteWord(int32_t aAt)
    {
        const unsigned char sFirst = vqpCharToUpper((unsigned char)mText[aAt]);
        for (uint32_t w = 0; w < mWordCount && w < 32; w++) {
            if ((unsigned char)mWords[w][0] == sFirst &&
                ulnAnalyzeStmtIsWordAt(mText, mLength, aAt, mWords[w], (int32_t)strlen(mWords[w]))) {
                mFound.mWords |= 1u << w;
            }
        }
    }

    // The length of a dollar quote's tag ("$$", "$tag$") at aAt, 0 when none starts there:
    // a '$' inside a name or after another belongs to the name.
    int32_t dollarTag(int32_t aAt) const
    {
        if (aAt > 0 && (nameChar(mText[aAt - 1]) || mText[aAt - 1] == '$')) {
            return 0;
        }
        int32_t i = aAt + 1;
        if (at(i) == '_' || (vqpCharClassOf(at(i)) & VQP_CHAR_CLASS_ALPHA) != 0) {
            while (i < mLength && nameChar(mText[i])) {
                i++;
            }
        }
        return i < mLength && mText[i] == '$' ? i - aAt + 1 : 0;
    }

    // The length of the tag that may end a dollar quote at aAt ('$', a name's bytes, '$'),
    // whatever stands before it; 0 when none may.
    int32_t tagEndsAt(int32_t aAt) const
    {
        int32_t i = aAt + 1;
        while (i < mLength && nameChar(mText[i])) {
            i++;
        }
        return i < mLength && mText[i] == '$' ? i + 1 - aAt : 0;
    }

    uint32_t tagHash(int32_t aAt, int32_t aLength) const
    {
        uint32_t sHash = 2166136261u;
        for (int32_t i = 0; i < aLength; i++) {
            sHash = (sHash ^ (unsigned char)mText[aAt + i]) * 16777619u;
        }
        return sHash;
    }

    const char        *mText;
    int32_t            mLength;
    const char *const *mWords;
    uint32_t           mWordCount;
    const ByteTables  &mTables;
    enum Alone : uint8_t { kApart, kAlonePlace, kAloneBlock };
    static constexpr Alone kAloneCode = kAlonePlace;
    Alone              mAlone = kApart;
    Place              mAlonePlace = kCodeFirst;
    Start              mAloneStart = kFirst;
    uint32_t           mActive = 0;  // the places holding readings (bits of Place, kDeepLooks), or more
    // Made when the readings first part, as most texts never need them.
    bool               mSetsMade = false;
    Apart              mApart;
    bool               mWordFirst[256];  // the bytes a word may begin with, in either case
    Records<Deep, 8, kMostDeep> mDeep;
    bool                        mDeepChanged = false;
    // The merge's table of keys, made the first time deep places merge: a slot is taken
    // when its stamp is the merge's.
    struct Slot {
        uint32_t mStamp;
        uint32_t mDeep;
    };
    Slot                *mSlots = nullptr;
    uint32_t             mStamp = 0;
    bool                 mGaveUp = false;
    ulnAnalyzeStmtStarts mFound = {.mMore = false, .mWords = 0};
    // The pass by lanes: where each reading stands (with the class's flag put in while a
    // byte that reaches deep places moves them), the depth of its block comments and the
    // id of its dollar quote's tag; the tags by id (ids from 1), and a table of their ids by
    // hash (0: an empty slot).
    bool mLanesOn;
    bool mLanesFailed = false;
    static constexpr uint32_t kMostTags = 255;
    static constexpr uint32_t kTagSlots = 512;
    struct LaneTag {
        int32_t mAt;
        int32_t mLength;
    };
    static constexpr uint32_t kLaneStretch = 256;
    bool    mLanesDense = true;
    uint8_t mClasses[kLaneStretch];
    alignas(64) uint8_t mLanes[kReadingCount];
    alignas(64) uint8_t mIndex[kReadingCount];
    alignas(64) uint8_t mDepths[kReadingCount];
    alignas(64) uint8_t mTagIds[kReadingCount];
    LaneTag  mTags[kMostTags + 1];
    uint8_t  mTagSlots[kTagSlots];
    uint32_t mTagCount = 0;
};

bool lanesAvailable()
{
#if defined(ULN_READ_LANES)
    static const bool sAvailable = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                   __builtin_cpu_supports("avx512vbmi");
    return sAvailable;
#else
    return false;
#endif
}

}  // namespace

bool hasLanes() { return lanesAvailable(); }

ulnAnalyzeStmtStarts readStarts(const char *aText, int32_t aLength, const char *const *aWords, uint32_t aWordCount,
                                bool aByLanes)
{
    if (aText == nullptr || aLength <= 0) {
        return {.mMore = false, .mWords = 0};
    }
    return Reader(aText, aLength, aWords, aWordCount, aByLanes && lanesAvailable()).run();
}

}  // namespace zeph::bench::readingAsOf543e6af
