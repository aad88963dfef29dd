// The readings of a text: where a server may begin a statement in it, whatever it makes
// of the text's quotes and comments.
//
// Servers differ in where a quote or a comment ends (ulnAnalyzeStmtReadStarts names the
// eight ways). A reading is one choice for each of the eight, so 256 readings, each a
// plain scanner: white space, comments and ';' between statements, a statement from its
// first other byte to the next ';' it finds outside its quotes and comments. A word
// begins a statement if some reading finds it at a statement's first byte; a text holds
// more than one statement if some reading finds a byte of a statement after a ';'. A
// UTF-8 byte order mark (EF BB BF) where a statement may begin is white space to every
// reading, as servers that take the mark read it; inside a statement it changes nothing.
//
// The one pass follows the 256 readings at once. What a byte does to a reading is one row
// of a table (kByteRows), chosen by the byte's class (the byte, what follows it, and for
// '$' and the mark's bytes where they stand; classAt is the one place that says it): which
// readings in code it moves where, for which it begins a statement, which line comments
// and which quote it ends, which block comments it takes deeper or out. A reading stands
// in a place: code at a statement's start (the text's first, or one after a ';') or
// within one; a line comment, by where its statement stood; a quote or quoted name, by
// its closer; a block comment, by where its statement stood and its depth; a dollar
// quote, by its tag.
//
// Two ways of reading run on the same rows, and the pass hands the readings from one to
// the other wherever they stand:
//   As one (Reader::readTogether): while every reading stands in one place and none is
//   blind, as in most texts all along, the pass keeps the place alone and moves it by a
//   table made from the rows (kLoneSteps), skipping the bytes that place does not look
//   at; where a step sends them picks the code that reads on, so that the search for the
//   next byte never waits on the table. A byte whose row moves some readings and not
//   others parts them.
//   Apart (Apartness): a set of readings for each place, readings where their statement
//   stands in two sets of their own (Apart), and masked operations on them for each
//   byte (stepApart) with the sets its row names (SetRow), the same for every class
//   with no branch on it. Readings that come to stand alike are one set from then on,
//   as a set is a place and not a group. A set is 256 bits, or, where the rest of the
//   text can part readings in few of the eight ways, a word of patterns of those ways
//   (Patterns): the same code on either. Block comments and dollar quotes are reached
//   only by the bytes that may open or close them: dollar quotes as sets found by their
//   tag, block comments as sets found by their depth in two classes whose depths move
//   at once (DepthClass). So a byte's cost is bounded and hangs neither on what the
//   text holds, nor on how many ways its readings went, nor on how deep or how many the
//   comments and quotes they hold open.
// The readings go on as one again as soon as they stand together: tried after the first
// few bytes read apart, then every kCountEvery. Both ways read only the bytes some place
// that holds readings looks at, where those are few, and stop once what was found can
// change no more (a second statement found, and no word left to find).
//
// A token of more than one byte leaves its readings blind to its next byte where that
// byte could move them otherwise: the rest of a comment's opener or closer, of an
// escape, of a doubled closer, and the rest of an opening dollar tag (blind up to the
// tag's closing '$'). Apart, the blindness holds at that one byte: a byte no place
// looks at moves no reading, so the pass goes on to the next looked one, where the
// readings see again. The bytes of a byte order mark are white space by where they
// stand, whichever of them a way begins or resumes at. The rest of "--" and "//" and of
// a closing dollar tag can move nothing where their readings went, so they leave nobody
// blind.
//
// Invariant: every reading stands in exactly one place. Block comments and dollar quotes
// hold disjoint sets of the readings that take them, so never more than 128 depths of
// nesting comments, nor 128 dollar tags, are stood in at once.

#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "core/vqp/vqp.h"
#include "ul/uln/ulnAnalyzeStmt.h"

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
// where the machine has only 128-bit registers). Aligned as the heap aligns, as the sets
// of block comments and dollar quotes are held in memory from vqpMemAlloc.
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

// A set of readings that tell apart only the ways a text makes them differ in: bit p
// stands for the readings whose choice for each of those ways is bit k of p, the way
// being the k-th of them, whatever their choices for the others. A text whose bytes can
// part readings in at most kMostPatternFlags ways is followed apart with such sets, a word
// each; the readings of a pattern read the text alike, so what some reading finds is what
// some pattern finds.
constexpr uint32_t kMostPatternFlags = 6;
struct Patterns {
    uint64_t mBits;

    bool               none() const { return mBits == 0; }
    bool               equals(const Patterns &aOther) const { return mBits == aOther.mBits; }
    constexpr Patterns operator&(const Patterns &aOther) const { return {mBits & aOther.mBits}; }
    constexpr Patterns operator|(const Patterns &aOther) const { return {mBits | aOther.mBits}; }
    constexpr Patterns operator~() const { return {~mBits}; }
    constexpr Patterns without(const Patterns &aOther) const { return {mBits & ~aOther.mBits}; }
    Patterns          &operator|=(const Patterns &aOther) { return *this = *this | aOther; }
};

// The sets a row's selectors name, for the ways of aFlags (bits of ReadingFlag, at most
// kMostPatternFlags): a selector of a way the text never parts readings in names no
// reading with it, as no byte that names it is left to read.
std::array<Patterns, kSelectorCount> patternsSelected(uint32_t aFlags)
{
    std::array<Patterns, kSelectorCount> sSelected = {};
    const uint32_t                        sPatterns = 1u << std::popcount(aFlags);
    const uint64_t sEvery = sPatterns == 64 ? ~uint64_t{0} : (uint64_t{1} << sPatterns) - 1;
    sSelected[kEveryOne] = {sEvery};
    for (uint32_t f = 0; f < kFlagCount; f++) {
        uint64_t sWith = 0;
        if ((aFlags >> f & 1) != 0) {
            const uint32_t sBit = (uint32_t)std::popcount(aFlags & ((1u << f) - 1));
            for (uint32_t p = 0; p < sPatterns; p++) {
                sWith |= (uint64_t)(p >> sBit & 1) << p;
            }
        }
        sSelected[kWithFlag + f] = {sWith};
        sSelected[kWithoutFlag + f] = {sEvery & ~sWith};
    }
    return sSelected;
}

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

constexpr Place codeAt(Start aStart) { return (Place)((uint32_t)kCodeFirst + (uint32_t)aStart); }
constexpr Place lineAt(Start aStart) { return (Place)((uint32_t)kLineFirst + (uint32_t)aStart); }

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
                             // "*") or out of one ("*" before "/"), blind at the next byte...
    int8_t   mBlockStep;     // ...the change to their depth: +1 deeper, -1 out
    uint32_t mDeep;          // the deep places it may move readings in (kBlockLooks, kDollarLooks)
};

constexpr ByteRow rowOf(ByteClass aClass)
{
    constexpr Place kCodes[3] = {kNowhere, kNowhere, kNowhere};
    ByteRow         sRow = {.mCode = kNoOne, .mCodeTo = {kCodes[0], kCodes[1], kCodes[2]}, .mCodeBlind = false,
                            .mBegin = kEveryOne, .mLineEnds = kNoOne, .mQuoteEnds = kNowhere, .mTwice = false,
                            .mEscapes = kNoOne, .mBlocks = kNoOne, .mBlockStep = 0, .mDeep = 0};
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
        sRow.mBlockStep = +1;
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
        sRow.mBlockStep = -1;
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

// The ways (bits of ReadingFlag) in which a row's selectors part readings: what a byte of
// its class may make them differ in.
constexpr uint32_t flagsNamedBy(const ByteRow &aRow)
{
    uint32_t sFlags = 0;
    for (Selector sSelector : {aRow.mCode, aRow.mBegin, aRow.mLineEnds, aRow.mEscapes, aRow.mBlocks}) {
        sFlags |= sSelector >= kWithFlag ? 1u << (((uint32_t)sSelector - kWithFlag) % kFlagCount) : 0;
    }
    return sFlags;
}
static_assert(flagsNamedBy(kByteRows[kHash]) == kHashComments && flagsNamedBy(kByteRows[kSemicolon]) == 0);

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

// The classes by byte and what follows it, for bytes whose class does not depend on
// where they stand; and for every byte, the places that look at it: those that a byte of
// a class it may have moves (placesMovedBy), the only bytes a reading standing there
// needs to be looked at for.
struct ByteTables {
    bool     mNameChar[256];  // ulnAnalyzeStmtIsNameChar, looked up where a dollar tag may stand
    uint8_t  mClassOf[256][kNextKindCount];
    uint8_t  mNextKind[256];
    bool     mStandsFor[256];
    uint32_t mLooks[256];
    uint8_t  mFlags[256];  // the ways a byte of a class it may have parts readings in (flagsNamedBy)
    uint8_t  mFlagBytes[256];  // the bytes that part readings in some way, mFlagByteCount of them
    uint32_t mFlagByteCount;
};
const ByteTables &byteTables()
{
    static const ByteTables sTables = [] {
        ByteTables sMade = {};
        for (uint32_t b = 0; b < 256; b++) {
            sMade.mNameChar[b] = ulnAnalyzeStmtIsNameChar((char)b);
            sMade.mNextKind[b] = nextKindOf((unsigned char)b);
            sMade.mStandsFor[b] = standsFor((unsigned char)b);
            for (uint32_t n = 0; n < kNextKindCount; n++) {
                sMade.mClassOf[b][n] = classOf((unsigned char)b, (NextKind)n, 0, false);
                for (uint32_t sDollar = 0; sDollar < 3; sDollar++) {
                    for (bool sMark : {false, true}) {
                        const bool sMayStand = sMade.mStandsFor[b] || (sDollar == 0 && !sMark);
                        if (sMayStand) {
                            const ByteRow &sRow = kByteRows[classOf((unsigned char)b, (NextKind)n, sDollar, sMark)];
                            sMade.mLooks[b] |= placesMovedBy(sRow);
                            sMade.mFlags[b] |= (uint8_t)flagsNamedBy(sRow);
                        }
                    }
                }
            }
            if (sMade.mFlags[b] != 0) {
                sMade.mFlagBytes[sMade.mFlagByteCount++] = (uint8_t)b;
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
// every class, with the sets the row names (selectors of kSelected, or of the patterns'
// table, Patterns) and the spots it names.
struct SpotRow {
    Selector mCode;       // the readings in code it moves to mCodeTo...
    Spot     mCodeTo;
    Selector mSemicolon;  // ...or keeps in code, at the start of the next statement
    Selector mBegin;
    Selector mLineEnds;
    Spot     mQuoteEnds;
    Selector mTwice;      // every reading when a doubled closer, none otherwise
    Selector mEscapes;
    Selector mCodeBlind;  // every reading when those it moves from code are blind next
    bool     mReachesDeep;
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
    return {.mCode = sSemicolon ? kNoOne : aRow.mCode,
            .mCodeTo = sSemicolon || aRow.mCode == kNoOne ? kInNothing : spotOf(aRow.mCodeTo[kWithin]),
            .mSemicolon = sSemicolon ? aRow.mCode : kNoOne,
            .mBegin = aRow.mBegin,
            .mLineEnds = aRow.mLineEnds,
            .mQuoteEnds = spotOf(aRow.mQuoteEnds),
            .mTwice = aRow.mTwice ? kEveryOne : kNoOne,
            .mEscapes = aRow.mEscapes,
            .mCodeBlind = aRow.mCodeBlind ? kEveryOne : kNoOne,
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
static_assert(kSpotRows[kSemicolon].mSemicolon == kEveryOne && kSpotRows[kSemicolon].mCode == kNoOne);
static_assert(kSpotRows[kDashes].mCodeTo == kInLine && kSpotRows[kCommentOpener].mCodeTo == kIntoBlock);

// The readings apart: the set in each spot, the start sets, and who is blind; sets of
// readings (Readings) or of patterns of them (Patterns).
template <typename tSet>
struct Apart {
    tSet mIn[kSpotCount];
    tSet mFirst;          // at the start of the text's first statement
    tSet mNext;           // at the start of a statement after a ';'
    tSet mBlind;          // blind at byte mBlindAt, the one after the byte read last
    tSet mBlindToTagEnd;  // blind up to the '$' that ends their opening tag
    tSet    mBegunNext;   // began a statement after a ';'
    int32_t mBlindAt;

    // The places (bits of Place) that hold readings.
    uint32_t holding() const
    {
        const tSet sStarts = mFirst | mNext;
        uint32_t   sHolding = 0;
        auto       add = [&](const tSet &aSet, Place aPlace) { sHolding |= aSet.none() ? 0 : 1u << aPlace; };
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

// A byte's row apart (SpotRow) with the sets its selectors name in the kind of set a text
// is read in, so that a byte reads each set at once rather than through its selector.
template <typename tSet>
struct SetRow {
    tSet mCode;
    tSet mBegin;
    tSet mSemicolon;
    tSet mLineEnds;
    tSet mTwice;
    tSet mEscapes;
    tSet mCodeBlind;
    Spot mCodeTo;
    Spot mQuoteEnds;
    bool mReachesDeep;
};
template <typename tSet>
using SetRows = std::array<SetRow<tSet>, kByteClassCount>;

template <typename tSet>
constexpr SetRows<tSet> setRowsOf(const std::array<tSet, kSelectorCount> &aSelected)
{
    SetRows<tSet> sRows = {};
    for (uint32_t c = 0; c < kByteClassCount; c++) {
        const SpotRow &sRow = kSpotRows[c];
        sRows[c] = {.mCode = aSelected[sRow.mCode],
                    .mBegin = aSelected[sRow.mBegin],
                    .mSemicolon = aSelected[sRow.mSemicolon],
                    .mLineEnds = aSelected[sRow.mLineEnds],
                    .mTwice = aSelected[sRow.mTwice],
                    .mEscapes = aSelected[sRow.mEscapes],
                    .mCodeBlind = aSelected[sRow.mCodeBlind],
                    .mCodeTo = sRow.mCodeTo,
                    .mQuoteEnds = sRow.mQuoteEnds,
                    .mReachesDeep = sRow.mReachesDeep};
    }
    return sRows;
}
constexpr SetRows<Readings> kReadingRows = setRowsOf(kSelected);

// A byte of aRow's class moves the readings of aApart that see it (aSeeing: those not
// blind); aNotDollar is every reading but at a '$', none there. Every set it takes
// readings from is read before any is changed, so a reading moves once a byte. The
// readings for which it begins a statement at a start, for the words.
template <typename tSet>
inline tSet stepApart(Apart<tSet> &aApart, const SetRow<tSet> &aRow, const tSet &aNotDollar, const tSet &aSeeing,
                      bool aMore)
{
    // At a '$' the readings blind up to their opening tag's last byte see from the next one.
    aApart.mBlindToTagEnd = aApart.mBlindToTagEnd & aNotDollar;
    const tSet sCode = aApart.mIn[kInCode];
    const tSet sCodeSeeing = sCode & aSeeing;
    const tSet sMoved = sCodeSeeing & aRow.mCode;
    const tSet sBegun = sCodeSeeing & aRow.mBegin;
    const tSet sNextStarts = sCodeSeeing & aRow.mSemicolon;
    const tSet sFirst = aApart.mFirst;
    const tSet sNext = aApart.mNext;
    if (!aMore) {
        aApart.mBegunNext |= sBegun & sNext;  // a second statement once some reading has one: no need to look again
    }
    aApart.mFirst = sFirst.without(sBegun | sNextStarts);
    aApart.mNext = sNext.without(sBegun) | sNextStarts;
    const tSet sLine = aApart.mIn[kInLine];
    const tSet sEnded = sLine & aSeeing & aRow.mLineEnds;
    const tSet sQuote = aApart.mIn[aRow.mQuoteEnds];
    const tSet sInQuote = sQuote & aSeeing;
    const tSet sQuoteEnded = sInQuote.without(aRow.mTwice);
    aApart.mBlind = ((aApart.mIn[kInQuote] | aApart.mIn[kInDoubleQuote]) & aSeeing & aRow.mEscapes) |
                    (sInQuote & aRow.mTwice) | (sMoved & aRow.mCodeBlind);
    aApart.mIn[kInCode] = sCode.without(sMoved) | sEnded | sQuoteEnded;
    aApart.mIn[kInLine] = sLine.without(sEnded);
    aApart.mIn[aRow.mQuoteEnds] = sQuote.without(sQuoteEnded);
    aApart.mIn[aRow.mCodeTo] |= sMoved;
    return sBegun & (sFirst | sNext);
}


// As one: where every reading stands while they stand together. A place every reading
// may stand in (code and line comments by where the statement stands, quotes; a quoted
// name or a dollar quote holds only the readings that take it), or a block comment of
// depth 1 by where the statement stood.
enum Lone : uint8_t {
    // kCodeFirst to kDoubleQuote as Place, then:
    kLoneBlockFirst = kBracketName,
    kLoneBlockNext,
    kLoneBlock,
    kLoneCount,
};
static_assert(kDoubleQuote + 1 == kBracketName);

// A step of the readings as one, made from the byte's row: where they go (kLoneTo), the
// next byte passed over when they are blind at it, the byte begun a statement at, or the
// readings parted (some go elsewhere than others; the way apart takes the byte).
constexpr uint8_t kLoneTo = 0x0F;
constexpr uint8_t kLoneBlind = 0x10;
constexpr uint8_t kLoneBegins = 0x20;
constexpr uint8_t kLoneParts = 0x40;
constexpr uint8_t kLoneGoes = kLoneTo | kLoneBlind;

constexpr bool alike(Selector aSelector) { return aSelector == kNoOne || aSelector == kEveryOne; }

constexpr uint8_t loneStep(uint32_t aLone, ByteClass aClass)
{
    const ByteRow &sRow = kByteRows[aClass];
    if (aLone >= kLoneBlockFirst) {
        // Out of the comment, where the statement stood; a second depth is no place of one.
        if (sRow.mBlocks == kNoOne) {
            return (uint8_t)aLone;
        }
        if (sRow.mBlocks != kEveryOne || sRow.mBlockStep > 0) {
            return kLoneParts;
        }
        return (uint8_t)(codeAt((Start)(aLone - kLoneBlockFirst)) | kLoneBlind);
    }
    switch (aLone) {
    case kCodeFirst:
    case kCodeNext:
    case kCode: {
        const Start sStart = (Start)(aLone - kCodeFirst);
        if (!alike(sRow.mCode) || !alike(sRow.mBegin)) {
            return kLoneParts;
        }
        const uint8_t sBegins = sStart != kWithin && sRow.mBegin == kEveryOne ? kLoneBegins : 0;
        if (sRow.mCode == kNoOne) {
            return (uint8_t)((sBegins != 0 ? (uint8_t)kCode : (uint8_t)aLone) | sBegins);
        }
        const uint8_t sBlind = sRow.mCodeBlind ? kLoneBlind : 0;
        const Place   sTo = sRow.mCodeTo[sStart];
        if (sTo < kBracketName) {
            return (uint8_t)(sTo | sBegins | sBlind);
        }
        if (sTo >= kToBlockFirst && sTo <= kToBlock) {
            return (uint8_t)((kLoneBlockFirst + (sTo - kToBlockFirst)) | sBegins | sBlind);
        }
        return kLoneParts;
    }
    case kLineFirst:
    case kLineNext:
    case kLine:
        if (!alike(sRow.mLineEnds)) {
            return kLoneParts;
        }
        return (uint8_t)(sRow.mLineEnds == kEveryOne ? (uint32_t)codeAt((Start)(aLone - kLineFirst)) : aLone);
    default:  // kQuote, kDoubleQuote
        if (sRow.mQuoteEnds == aLone) {
            return sRow.mTwice ? (uint8_t)(aLone | kLoneBlind) : (uint8_t)kCode;
        }
        if (!alike(sRow.mEscapes)) {
            return kLoneParts;
        }
        return (uint8_t)(aLone | (sRow.mEscapes == kEveryOne ? kLoneBlind : 0));
    }
}

constexpr std::array<std::array<uint8_t, kByteClassCount>, kLoneCount> kLoneSteps = [] {
    std::array<std::array<uint8_t, kByteClassCount>, kLoneCount> sSteps = {};
    for (uint32_t s = 0; s < kLoneCount; s++) {
        for (uint32_t c = 0; c < kByteClassCount; c++) {
            sSteps[s][c] = loneStep(s, (ByteClass)c);
        }
    }
    return sSteps;
}();
// Every step that does not part the readings sends them to a place as one (readOn is
// chosen by where it sends them).
constexpr bool everyStepGoesToAPlace()
{
    for (const auto &sSteps : kLoneSteps) {
        for (uint8_t sStep : sSteps) {
            if ((sStep & kLoneParts) == 0 && (sStep & kLoneTo) >= kLoneCount) {
                return false;
            }
        }
    }
    return true;
}
static_assert(everyStepGoesToAPlace());
// Where readings that all stand in a spot go on as one, by where their statement stands:
// code and line comments keep it, a quote holds only readings that began their statement
// (kLoneCount: none of them may stand there together).
constexpr std::array<std::array<uint32_t, 3>, kInDoubleQuote + 1> kTogetherIn = [] {
    std::array<std::array<uint32_t, 3>, kInDoubleQuote + 1> sIn = {};
    for (Start sStart : {kFirst, kNext, kWithin}) {
        sIn[kInCode][sStart] = codeAt(sStart);
        sIn[kInLine][sStart] = lineAt(sStart);
        sIn[kInQuote][sStart] = sStart == kWithin ? (uint32_t)kQuote : (uint32_t)kLoneCount;
        sIn[kInDoubleQuote][sStart] = sStart == kWithin ? (uint32_t)kDoubleQuote : (uint32_t)kLoneCount;
    }
    return sIn;
}();
// The places (bits of Place, kBlockLooks) whose looks a state as one takes.
constexpr uint32_t looksOf(uint32_t aLone) { return aLone >= kLoneBlockFirst ? kBlockLooks : 1u << aLone; }

static_assert(kLoneSteps[kCodeFirst][kStatementByte] == (kCode | kLoneBegins));
static_assert(kLoneSteps[kCodeNext][kQuoteByte] == (kQuote | kLoneBegins) && kLoneSteps[kQuote][kQuoteByte] == kCode);
static_assert(kLoneSteps[kQuote][kQuoteTwice] == (kQuote | kLoneBlind) && kLoneSteps[kQuote][kBackslash] == kLoneParts);
static_assert(kLoneSteps[kCodeFirst][kHash] == kLoneParts && kLoneSteps[kCode][kSemicolon] == kCodeNext);
static_assert(kLoneSteps[kCodeNext][kCommentOpener] == (kLoneBlockNext | kLoneBlind));
static_assert(kLoneSteps[kLoneBlockNext][kCommentCloser] == (kCodeNext | kLoneBlind));
static_assert(kLoneSteps[kLoneBlock][kCommentOpener] == kLoneParts && kLoneSteps[kLineNext][kReturn] == kLoneParts);
static_assert(kLoneSteps[kCodeFirst][kByteOrderMark] == kCodeFirst && kLoneSteps[kLine][kNewline] == kCode);


// Sets found by a key (a block comment's depth, a dollar quote's tag): the non-empty ones
// in a row, and a table of their rows by the key's hash, so that a byte finds the one it
// moves whatever the number of others. Block comments and dollar quotes hold disjoint
// sets of the readings that take them (128 at most), and an emptied set leaves at once, so
// kMostKeyed rows are always enough. Made on first use, as most texts never need one.
constexpr uint32_t kMostKeyed = kReadingCount / 2;
constexpr uint32_t kKeyedSlots = 4 * kMostKeyed;  // a power of two: probes stay short
static_assert((kKeyedSlots & (kKeyedSlots - 1)) == 0 && kMostKeyed < 256);

template <typename tKey, typename tSet>
class KeyedSets {
public:
    struct Entry {
        tSet     mReadings;
        tKey     mKey;
        uint32_t mHash;
        uint32_t mSlot;  // where the table holds the row
    };

    KeyedSets() = default;
    ~KeyedSets()
    {
        if (mEntries != nullptr) {
            vqpMemFree(mEntries);
        }
    }
    KeyedSets(const KeyedSets &) = delete;
    KeyedSets &operator=(const KeyedSets &) = delete;

    uint32_t count() const { return mCount; }
    Entry   &operator[](uint32_t i) { return mEntries[i]; }

    // The row of aKey, -1 when no set has it.
    int32_t find(const tKey &aKey) const
    {
        if (mCount == 0) {
            return -1;
        }
        for (uint32_t s = aKey.hash() % kKeyedSlots; mSlots[s] != 0; s = (s + 1) % kKeyedSlots) {
            if (mEntries[mSlots[s] - 1].mKey.same(aKey)) {
                return mSlots[s] - 1;
            }
        }
        return -1;
    }

    // aReadings join the set of aKey; false when no memory is left for it.
    bool add(const tKey &aKey, const tSet &aReadings)
    {
        if (aReadings.none()) {
            return true;
        }
        if (mEntries == nullptr && !make()) {
            return false;
        }
        const uint32_t sHash = aKey.hash();
        uint32_t       s = sHash % kKeyedSlots;
        for (; mSlots[s] != 0; s = (s + 1) % kKeyedSlots) {
            Entry &sEntry = mEntries[mSlots[s] - 1];
            if (sEntry.mKey.same(aKey)) {
                sEntry.mReadings |= aReadings;
                return true;
            }
        }
        if (mCount == kMostKeyed) {
            return false;  // never, while the sets are disjoint
        }
        mEntries[mCount] = {.mReadings = aReadings, .mKey = aKey, .mHash = sHash, .mSlot = s};
        mSlots[s] = (uint8_t)++mCount;
        return true;
    }

    // Row i leaves (its set is empty, or taken elsewhere): the last row takes its place.
    void remove(uint32_t i)
    {
        unslot(mEntries[i].mSlot);
        const uint32_t sLast = mCount - 1;
        if (i != sLast) {
            mEntries[i] = mEntries[sLast];
            mSlots[mEntries[i].mSlot] = (uint8_t)(i + 1);
        }
        mCount--;
    }

    void clear()
    {
        for (uint32_t i = 0; i < mCount; i++) {
            mSlots[mEntries[i].mSlot] = 0;
        }
        mCount = 0;
    }

private:
    bool make()
    {
        void *sMemory = nullptr;
        if (vqpMemAlloc(&sMemory, sizeof(Entry) * kMostKeyed + kKeyedSlots) != 0) {
            return false;
        }
        mEntries = static_cast<Entry *>(sMemory);
        mSlots = reinterpret_cast<uint8_t *>(mEntries + kMostKeyed);
        memset(mSlots, 0, kKeyedSlots);
        return true;
    }

    // The slot empties; the rows after it in its run move back where their look starts
    // before it, so that every look still finds its row.
    void unslot(uint32_t aSlot)
    {
        uint32_t sHole = aSlot;
        for (uint32_t j = (sHole + 1) % kKeyedSlots; mSlots[j] != 0; j = (j + 1) % kKeyedSlots) {
            Entry         &sEntry = mEntries[mSlots[j] - 1];
            const uint32_t sHome = sEntry.mHash % kKeyedSlots;
            const bool     sStays = sHole < j ? sHome > sHole && sHome <= j : sHome > sHole || sHome <= j;
            if (!sStays) {
                mSlots[sHole] = mSlots[j];
                sEntry.mSlot = sHole;
                sHole = j;
            }
        }
        mSlots[sHole] = 0;
    }

    Entry   *mEntries = nullptr;
    uint8_t *mSlots = nullptr;  // a row's index + 1; 0 for an empty slot
    uint32_t mCount = 0;
};

// A depth of block comments, as a class of them keeps it (DepthClass).
struct DepthKey {
    int64_t mKey;

    uint32_t hash() const { return (uint32_t)(((uint64_t)mKey * 0x9E3779B97F4A7C15ull) >> 32); }
    bool     same(const DepthKey &aOther) const { return mKey == aOther.mKey; }
};

// A dollar quote's tag, "$...$", where the text holds it.
struct TagKey {
    const char *mAt;
    int32_t     mLength;
    uint32_t    mHash;

    uint32_t hash() const { return mHash; }
    bool     same(const TagKey &aOther) const
    {
        return mHash == aOther.mHash && mLength == aOther.mLength && memcmp(mAt, aOther.mAt, (size_t)mLength) == 0;
    }
};

// The readings that nest block comments, each at a depth, in a class of them that sees
// the same bytes: every reading of it takes a comment's opener or closer where the others
// do, so a byte moves all its depths at once by moving the class's offset.
template <typename tSet>
struct DepthClass {
    KeyedSets<DepthKey, tSet> mSets;  // depth = key + mOffset
    int64_t                   mOffset = 0;
    int32_t                   mBlindAt = -1;  // the byte its readings are blind at, as the blind class

    DepthKey keyOf(int64_t aDepth) const { return {.mKey = aDepth - mOffset}; }
};

// A row that takes block comments deeper takes the readings that nest them, all of them;
// one that takes them out takes every reading: so a class of nesting readings moves as one.
constexpr bool blockRowsMoveClasses()
{
    for (const ByteRow &sRow : kByteRows) {
        const bool sFits = sRow.mBlockStep > 0   ? sRow.mBlocks == with(kNestedComments)
                           : sRow.mBlockStep < 0 ? sRow.mBlocks == kEveryOne
                                                 : sRow.mBlocks == kNoOne;
        if (!sFits || (sRow.mBlocks != kNoOne) != ((sRow.mDeep & kBlockLooks) != 0)) {
            return false;
        }
    }
    return true;
}
static_assert(blockRowsMoveClasses());

// The sets' places are counted again every so many bytes read apart: in between, a place
// a byte may have emptied still counts as holding readings, which only makes the pass
// look at a few more bytes than it needs to. The readings are tried for going on as one
// after each of the first bytes read apart but the one that parted them, as most texts
// part them for a token or two (a quoted name, a '#' comment), and then as often as they
// are counted.
constexpr uint32_t kCountEvery = 16;
constexpr uint32_t kFirstGathers = 4;

// The text and what the reading found in it, with the way of reading it as one; the ways
// apart (Apartness) read it through it.
class Reader {
public:
    Reader(const char *aText, int32_t aLength, const char *const *aWords, uint32_t aWordCount,
           ulnAnalyzeStmtReadWay aWay)
        : mText(aText), mLength(aLength), mWords(aWords), mWordCount(aWordCount), mTables(byteTables()), mWay(aWay)
    {
    }
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    ulnAnalyzeStmtStarts run();
    // Reads the rest of the text from aFrom, the byte that parts the readings, with sets
    // of tSet whose selectors name aSelected, and the rows of them.
    template <typename tSet>
    void readFrom(int32_t aFrom, const std::array<tSet, kSelectorCount> &aSelected, const SetRows<tSet> &aRows);

    // Reads the text from aFrom while every reading stands as mLone says, moving them as
    // one by the steps made from the rows; the index of the byte that parts them, with
    // mLone where they stood before it and mPartedBy its class, or the length.
    __attribute__((always_inline)) int32_t readTogether(int32_t aFrom)
    {
        uint32_t sGo = mLone;
        int32_t  i = aFrom;
        while (readOnAs(sGo, i, std::make_index_sequence<kLoneGoes + 1>())) {
        }
        return i;
    }

    // Where a step sends the readings and whether it passes over the next byte (kLoneGoes
    // of it) chooses the code that reads on, each with its place's looks as a constant: so
    // the step's table look feeds only a branch, and the look for the next byte goes on
    // while the table is read instead of waiting for it, as the machine guesses the branch
    // right nearly always. Whether to go on.
    template <size_t... tGo>
    __attribute__((always_inline)) bool readOnAs(uint32_t &aGo, int32_t &i, std::index_sequence<tGo...>)
    {
        bool sOn = false;
        (void)((aGo == tGo && (sOn = readOn<(uint32_t)tGo>(aGo, i), true)) || ...);
        return sOn;
    }

    // From byte i on (past it, where tGo leaves the readings blind at it) to the next byte
    // their place looks at, and the step that byte makes, leaving i after it.
    template <uint32_t tGo>
    __attribute__((always_inline)) bool readOn(uint32_t &aGo, int32_t &i)
    {
        constexpr uint32_t kLone = tGo & kLoneTo;
        if constexpr (kLone >= kLoneCount) {
            return false;  // no step goes there (everyStepGoesToAPlace)
        } else {
            i = nextLooked(i + ((tGo & kLoneBlind) != 0 ? 1 : 0), looksOf(kLone));
            if (i >= mLength) {
                mLone = kLone;
                i = mLength;
                return false;
            }
            const ByteClass sClass = classAt(i);
            const uint8_t   sStep = kLoneSteps[kLone][sClass];
            if ((sStep & kLoneParts) != 0) {
                mLone = kLone;
                mPartedBy = sClass;
                return false;
            }
            if ((sStep & kLoneBegins) != 0) {
                noteWord(i);
                if (kLone == kCodeNext) {
                    mFound.mMore = true;
                    if (foundAll(i)) {
                        i = mLength;
                        return false;
                    }
                }
            }
            aGo = sStep & kLoneGoes;
            i++;
            return true;
        }
    }

    // Whether what the reading found can change no more after aAt: a second statement is
    // found, and every word is, or none stands anywhere after aAt. The last byte a word
    // stands at is looked for once, from the end back, where enough of the text is left
    // for stopping to pay.
    bool foundAll(int32_t aAt)
    {
        if (!mFound.mMore || mLength - aAt < (int32_t)kWorthStopping) {
            return false;
        }
        const uint32_t sEvery = mWordCount >= 32 ? ~0u : (1u << mWordCount) - 1;
        if (mFound.mWords == sEvery) {
            return true;
        }
        if (mLastWord == kLastWordUnknown) {
            const std::array<bool, 256> &sFirst = wordFirst();
            mLastWord = -1;
            for (int32_t i = mLength - 1; i > aAt && mLastWord < 0; i--) {
                mLastWord = sFirst[(unsigned char)mText[i]] && wordsAt(i) != 0 ? i : -1;
            }
        }
        return mLastWord <= aAt;
    }

    // The bytes a word may begin with, in either case; made on first use.
    const std::array<bool, 256> &wordFirst()
    {
        if (!mWordFirstMade) {
            mWordFirst.fill(false);
            for (uint32_t w = 0; w < mWordCount && w < 32; w++) {
                const unsigned char sFirst = (unsigned char)mWords[w][0];
                mWordFirst[sFirst] = true;
                mWordFirst[(unsigned char)vqpCharToLower(sFirst)] = true;
            }
            mWordFirstMade = true;
        }
        return mWordFirst;
    }

    // The words (bit w: aWords[w]) that stand at aAt.
    uint32_t wordsAt(int32_t aAt) const
    {
        const unsigned char sFirst = vqpCharToUpper((unsigned char)mText[aAt]);
        uint32_t            sWords = 0;
        for (uint32_t w = 0; w < mWordCount && w < 32; w++) {
            if ((unsigned char)mWords[w][0] == sFirst &&
                ulnAnalyzeStmtIsWordAt(mText, mLength, aAt, mWords[w], (int32_t)strlen(mWords[w]))) {
                sWords |= 1u << w;
            }
        }
        return sWords;
    }

    // The ways (bits of ReadingFlag) the bytes from aFrom on may part readings in: a byte
    // of each way looked for, as few kinds of byte do.
    uint32_t flagsFrom(int32_t aFrom) const
    {
        uint32_t sFlags = 0;
        for (uint32_t k = 0; k < mTables.mFlagByteCount; k++) {
            const uint8_t sByte = mTables.mFlagBytes[k];
            if ((mTables.mFlags[sByte] & ~sFlags) != 0 &&
                memchr(mText + aFrom, sByte, (size_t)(mLength - aFrom)) != nullptr) {
                sFlags |= mTables.mFlags[sByte];
            }
        }
        return sFlags;
    }

    // The first byte from aFrom a place of aActive (bits of Place, kBlockLooks,
    // kDollarLooks) looks at, or the length.
    int32_t nextLooked(int32_t aFrom, uint32_t aActive) const
    {
        // Locals: a byte read through a char pointer may alias the members.
        const unsigned char *sText = reinterpret_cast<const unsigned char *>(mText);
        const uint32_t      *sLooks = mTables.mLooks;
        const int32_t        sLength = mLength;
        int32_t              i = aFrom;
        // A byte at a time first, as the next looked byte is mostly near (quotes, short
        // words), unrolled where the text is long enough, so that a byte costs its test and
        // no count; past a few, four bytes a test, as a long plain stretch leaves every
        // place alone: fewer branches, and the loop's speed no longer hangs on where it lands.
        constexpr int32_t kNear = 8;
        if (sLength - i >= kNear) {
#pragma GCC unroll 8
            for (int32_t k = 0; k < kNear; k++) {
                if ((sLooks[sText[i + k]] & aActive) != 0) {
                    return i + k;
                }
            }
            i += kNear;
        }
        while (i + 4 <= sLength &&
               ((sLooks[sText[i]] | sLooks[sText[i + 1]] | sLooks[sText[i + 2]] | sLooks[sText[i + 3]]) & aActive) == 0) {
            i += 4;
        }
        while (i < sLength && (sLooks[sText[i]] & aActive) == 0) {
            i++;
        }
        return i;
    }

    // The class of the byte at aAt: the one place that says what a byte is, for both ways.
    // Most bytes' class is a table's; the few whose class hangs on where they stand are
    // looked at out of line, so that the common look stays inline in every loop.
    __attribute__((always_inline)) ByteClass classAt(int32_t aAt) const
    {
        const unsigned char sByte = (unsigned char)mText[aAt];
        const NextKind      sNext = (NextKind)mTables.mNextKind[(unsigned char)at(aAt + 1)];
        if (__builtin_expect(!mTables.mStandsFor[sByte], 1)) {
            return (ByteClass)mTables.mClassOf[sByte][sNext];
        }
        return classWhereItStands(aAt, sByte, sNext);
    }
    __attribute__((noinline)) ByteClass classWhereItStands(int32_t aAt, unsigned char aByte, NextKind aNext) const
    {
        uint32_t sDollar = 0;
        bool     sMark = false;
        if (aByte == '$') {
            sDollar = dollarTag(aAt) > 0 ? 2 : tagEndsAt(aAt) > 0 ? 1 : 0;
        } else {
            // Whichever byte of a mark a way begins or resumes at, it is the mark's.
            const int32_t sBack = aByte == 0xEF ? 0 : aByte == 0xBB ? 1 : 2;
            sMark = aAt >= sBack && ulnAnalyzeStmtByteOrderMarkAt(mText, mLength, aAt - sBack);
        }
        return classOf(aByte, aNext, sDollar, sMark);
    }

    // The byte at aAt begins a statement in some reading: the words it may be.
    void noteWord(int32_t aAt) { mFound.mWords |= wordsAt(aAt); }
    static constexpr int32_t  kLastWordUnknown = -2;
    static constexpr uint32_t kWorthStopping = 1024;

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

    TagKey tagKey(int32_t aAt, int32_t aLength) const
    {
        uint32_t sHash = 2166136261u;
        for (int32_t i = 0; i < aLength; i++) {
            sHash = (sHash ^ (unsigned char)mText[aAt + i]) * 16777619u;
        }
        return {.mAt = mText + aAt, .mLength = aLength, .mHash = sHash};
    }

    char at(int32_t aAt) const { return aAt < mLength ? mText[aAt] : '\0'; }
    bool nameChar(char aChar) const { return mTables.mNameChar[(unsigned char)aChar]; }

    const char                 *mText;
    const int32_t               mLength;
    const char *const          *mWords;
    const uint32_t              mWordCount;
    const ByteTables           &mTables;
    const ulnAnalyzeStmtReadWay mWay;
    uint32_t                    mLone = kCodeFirst;  // where the readings stand as one
    ByteClass                   mPartedBy = kByteClassCount;  // the class of the byte that parted them
    bool                        mGaveUp = false;
    int32_t                     mLastWord = kLastWordUnknown;  // the last byte a word stands at, -1 for none
    bool                        mWordFirstMade = false;
    std::array<bool, 256>       mWordFirst;
    ulnAnalyzeStmtStarts        mFound = {.mMore = false, .mWords = 0};
};

// The readings apart, in sets of tSet (Readings, or Patterns of them): made when they
// first part, kept for the rest of the text.
template <typename tSet>
class Apartness {
public:
    Apartness(Reader &aReader, const std::array<tSet, kSelectorCount> &aSelected, const SetRows<tSet> &aRows)
        : mReader(aReader), mSelected(aSelected), mRows(aRows), mEvery(aSelected[kEveryOne]),
          mNesting(aSelected[with(kNestedComments)]), mWordFirst(aReader.wordFirst())
    {
        mApart = Apart<tSet>{};
    }
    Apartness(const Apartness &) = delete;
    Apartness &operator=(const Apartness &) = delete;

    // Reads the text from aFrom, the byte that parted the readings standing as the
    // reader's mLone says, while they stand apart; the index to go on from as one once
    // they stand together again (mLone where), or the length.
    int32_t read(int32_t aFrom)
    {
        part();
        const int32_t sAt = readApart(aFrom, mReader.mPartedBy);
        mReader.mFound.mMore = mReader.mFound.mMore || !mApart.mBegunNext.none();
        mApart.mBegunNext = tSet{};
        return sAt;
    }

private:
    // The readings standing as one become sets, which the byte that parts them moves. They
    // stand in no set before (those that stood together left theirs clean).
    void part()
    {
        Start sStart = kWithin;
        if (mReader.mLone >= kLoneBlockFirst) {
            sStart = (Start)(mReader.mLone - kLoneBlockFirst);
            mFlat = mEvery.without(mNesting);
            DepthClass<tSet> &sSeeing = seeingClass();
            sSeeing.mOffset = 0;
            mReader.mGaveUp = mReader.mGaveUp || !sSeeing.mSets.add(sSeeing.keyOf(1), mNesting);
            mActive = kBlockLooks;
        } else {
            const Place sPlace = (Place)mReader.mLone;
            mApart.mIn[spotOf(sPlace)] = mEvery;
            sStart = sPlace == kCodeFirst || sPlace == kLineFirst  ? kFirst
                     : sPlace == kCodeNext || sPlace == kLineNext ? kNext
                                                                    : kWithin;
            mActive = 1u << sPlace;
        }
        mApart.mFirst = sStart == kFirst ? mEvery : tSet{};
        mApart.mNext = sStart == kNext ? mEvery : tSet{};
    }

    // A byte costs the same few operations on the sets whatever its class, with no
    // branch on it but for the few that reach block comments or dollar quotes.
    int32_t readApart(int32_t aFrom, ByteClass aClass)
    {
        Reader      &sReader = mReader;
        Apart<tSet> &sApart = mApart;
        const tSet  *sSelected = mSelected.data();
        uint32_t     sSince = 0;
        int32_t      i = aFrom;
        // The byte that parted them is classed already, when they stood together.
        ByteClass sClass = aClass != kByteClassCount ? aClass : sReader.classAt(i);
        for (;;) {
            const SetRow<tSet> &sRow = mRows[sClass];
            const unsigned char sByte = (unsigned char)sReader.mText[i];
            // Readings blind at a byte no place looks at see again at the next looked one.
            const tSet sBlind = sApart.mBlind & sSelected[i == sApart.mBlindAt ? kEveryOne : kNoOne];
            const tSet sSeeing = ~(sBlind | sApart.mBlindToTagEnd);
            const tSet sBegun =
                stepApart(sApart, sRow, sSelected[sByte == '$' ? kNoOne : kEveryOne], sSeeing, sReader.mFound.mMore);
            if (mWordFirst[sByte]) {
                if (!sBegun.none()) {
                    sReader.noteWord(i);
                }
            }
            sApart.mBlindAt = i + 1;
            mActive |= kReached[sClass];
            if (sRow.mReachesDeep) {
                stepDeep(i, sClass, sSeeing);
                if (sReader.mGaveUp) {
                    return sReader.mLength;
                }
            }
            ++sSince;
            if (sSince % kCountEvery == 0) {
                sReader.mFound.mMore = sReader.mFound.mMore || !sApart.mBegunNext.none();
                if (sReader.foundAll(i)) {
                    return sReader.mLength;
                }
                mActive = placesHolding();
            }
            if (mayGather(sSince) && gather(i + 1)) {
                return i + 1;
            }
            i = sReader.nextLooked(i + 1, mActive);
            if (i >= sReader.mLength) {
                return i;
            }
            sClass = sReader.classAt(i);
        }
    }

    bool mayGather(uint32_t aSince) const
    {
        if (__builtin_expect(mReader.mWay == ULN_ANALYZE_STMT_READ_AS_ONE_WHILE_TOGETHER, 1)) {
            return (aSince > 1 && aSince <= kFirstGathers) || aSince % kCountEvery == 0;
        }
        return mReader.mWay == ULN_ANALYZE_STMT_READ_GATHERING_EVERY_BYTE;
    }

    // Which places hold readings, exactly.
    uint32_t placesHolding() const
    {
        return mApart.holding() | (blocksHold() ? kBlockLooks : 0) | (mTags.count() != 0 ? kDollarLooks : 0);
    }

    // Readings that stand in one place again before aNext, none of them blind, go on as
    // one from it (the reader's mLone), leaving every set empty; whether they do.
    bool gather(int32_t aNext)
    {
        if (!(mApart.mBlind | mApart.mBlindToTagEnd).none() || mTags.count() != 0) {
            return false;  // some are blind, or in a dollar quote, which holds only some
        }
        const bool sFirst = mApart.mFirst.equals(mEvery);
        const bool sNext = mApart.mNext.equals(mEvery);
        if (!sFirst && !sNext && !(mApart.mFirst | mApart.mNext).none()) {
            return false;  // their statements stand apart
        }
        const Start sStart = sFirst ? kFirst : sNext ? kNext : kWithin;
        uint32_t    sLone = kLoneCount;
        if (blocksHold()) {
            if (!gatherBlocks(aNext)) {
                return false;
            }
            sLone = (uint32_t)kLoneBlockFirst + (uint32_t)sStart;
        } else {
            // Code first, where most partings end.
            for (Spot sSpot : {kInCode, kInLine, kInQuote, kInDoubleQuote}) {
                if (mApart.mIn[sSpot].equals(mEvery)) {
                    sLone = kTogetherIn[sSpot][sStart];
                    if (sLone == kLoneCount) {
                        return false;
                    }
                    mApart.mIn[sSpot] = tSet{};
                    break;
                }
            }
            if (sLone == kLoneCount) {
                return false;
            }
        }
        mApart.mFirst = mApart.mNext = tSet{};  // read() tells the statements begun after a ';'
        mReader.mLone = sLone;
        return true;
    }

    // Whether every reading stands in a block comment of depth 1 from aNext on, none of
    // them blind; then they leave the classes.
    bool gatherBlocks(int32_t aNext)
    {
        seeFrom(aNext);
        DepthClass<tSet> &sSeeing = seeingClass();
        if (blindClass().mSets.count() != 0 || sSeeing.mSets.count() > 1) {
            return false;
        }
        tSet sAll = mFlat;
        if (sSeeing.mSets.count() == 1) {
            if (sSeeing.mSets[0].mKey.mKey + sSeeing.mOffset != 1) {
                return false;
            }
            sAll |= sSeeing.mSets[0].mReadings;
        }
        if (!sAll.equals(mEvery)) {
            return false;
        }
        sSeeing.mSets.clear();
        mFlat = tSet{};
        return true;
    }

    // The byte at aAt, of aClass, moves readings in block comments and dollar quotes, and
    // those it moved from code into one stand in it from the next byte on.
    void stepDeep(int32_t aAt, ByteClass aClass, const tSet &aSeeing)
    {
        const ByteRow &sRow = kByteRows[aClass];
        if ((sRow.mDeep & kBlockLooks) != 0 && blocksHold()) {
            stepBlocks(aAt, sRow, aSeeing);
        }
        if ((sRow.mDeep & kDollarLooks) != 0 && mTags.count() != 0) {
            endDollar(aAt, aSeeing);
        }
        makeDeep(aAt);
    }

    // Block comments. Readings that do not nest them stand at depth 1 (mFlat); the others
    // in two classes (DepthClass), by whether they are blind at a byte: those that took a
    // comment's opener or closer at the byte before are. At a byte that opens or closes a
    // comment the seeing class moves as one (its offset; those closed out of their last
    // comment are the set of depth 0, found by its key) and becomes the blind class, and
    // the blind one sees from the next byte: they change places. At any other byte the
    // blind class joins the seeing one; that is left until a byte reaches the comments
    // again (seeFrom), and done smaller into larger, so that a set moves few times.
    DepthClass<tSet> &seeingClass() { return mDepths[mSeeing]; }
    DepthClass<tSet> &blindClass() { return mDepths[mSeeing ^ 1]; }
    bool              blocksHold() const
    {
        return !mFlat.none() || mDepths[0].mSets.count() != 0 || mDepths[1].mSets.count() != 0;
    }

    // The blind class, blind before aAt, sees from it: it joins the seeing one.
    void seeFrom(int32_t aAt)
    {
        if (blindClass().mSets.count() == 0 || blindClass().mBlindAt >= aAt) {
            return;
        }
        if (blindClass().mSets.count() > seeingClass().mSets.count()) {
            mSeeing ^= 1;
        }
        DepthClass<tSet> &sFrom = blindClass();
        DepthClass<tSet> &sTo = seeingClass();
        for (uint32_t k = 0; k < sFrom.mSets.count(); k++) {
            const int64_t sDepth = sFrom.mSets[k].mKey.mKey + sFrom.mOffset;
            mReader.mGaveUp = mReader.mGaveUp || !sTo.mSets.add(sTo.keyOf(sDepth), sFrom.mSets[k].mReadings);
        }
        sFrom.mSets.clear();
        sFrom.mOffset = 0;
    }

    void stepBlocks(int32_t aAt, const ByteRow &aRow, const tSet &aSeeing)
    {
        seeFrom(aAt);
        DepthClass<tSet> &sSeeing = seeingClass();
        if (aRow.mBlockStep < 0) {
            const tSet sOut = mFlat & aSeeing & mSelected[aRow.mBlocks];
            mFlat = mFlat.without(sOut);
            outOfBlocks(sOut);
        }
        if (sSeeing.mSets.count() != 0) {
            sSeeing.mOffset += aRow.mBlockStep;
            const int32_t sOut = aRow.mBlockStep < 0 ? sSeeing.mSets.find(sSeeing.keyOf(0)) : -1;
            if (sOut >= 0) {
                outOfBlocks(sSeeing.mSets[(uint32_t)sOut].mReadings);
                sSeeing.mSets.remove((uint32_t)sOut);
            }
        }
        mSeeing ^= 1;
        blindClass().mBlindAt = aAt + 1;
    }

    // Readings closed out of their last comment stand in code where their statement stood
    // (the start sets kept it), blind at the closer's second byte.
    void outOfBlocks(const tSet &aOut)
    {
        mApart.mIn[kInCode] |= aOut;
        mApart.mBlind |= aOut;
    }

    // The dollar quotes whose tag is the one that may end at aAt end there, for the
    // readings that see it.
    void endDollar(int32_t aAt, const tSet &aSeeing)
    {
        const int32_t sLength = mReader.tagEndsAt(aAt);
        const int32_t k = sLength > 0 ? mTags.find(mReader.tagKey(aAt, sLength)) : -1;
        if (k < 0) {
            return;
        }
        tSet      &sIn = mTags[(uint32_t)k].mReadings;
        const tSet sEnded = sIn & aSeeing;
        sIn = sIn.without(sEnded);
        mApart.mIn[kInCode] |= sEnded;
        if (sIn.none()) {
            mTags.remove((uint32_t)k);
        }
    }

    // The readings the byte at aAt moved from code into a block comment or a dollar quote
    // stand in it from the next byte on: blind at it, and those of a dollar quote up to its
    // opening tag's last '$'.
    void makeDeep(int32_t aAt)
    {
        tSet &sToBlock = mApart.mIn[kIntoBlock];
        if (!sToBlock.none()) {
            mFlat |= sToBlock.without(mNesting);
            const tSet sNesting = sToBlock & mNesting;
            if (!sNesting.none()) {
                seeFrom(aAt + 1);
                DepthClass<tSet> &sBlind = blindClass();
                sBlind.mBlindAt = aAt + 1;
                mReader.mGaveUp = mReader.mGaveUp || !sBlind.mSets.add(sBlind.keyOf(1), sNesting);
            }
            sToBlock = tSet{};
        }
        tSet &sToDollar = mApart.mIn[kIntoDollar];
        if (!sToDollar.none()) {
            mReader.mGaveUp =
                mReader.mGaveUp || !mTags.add(mReader.tagKey(aAt, mReader.dollarTag(aAt)), sToDollar);
            mApart.mBlindToTagEnd |= sToDollar;
            sToDollar = tSet{};
        }
    }

    Reader                                &mReader;
    const std::array<tSet, kSelectorCount> mSelected;  // the sets a row's selectors name
    const SetRows<tSet>                   &mRows;      // the rows with those sets
    const tSet                             mEvery;
    const tSet                             mNesting;  // the readings where block comments nest
    const std::array<bool, 256>           &mWordFirst;  // the bytes a word may begin with, in either case
    uint32_t                               mActive = 0;  // the places holding readings (bits of Place, kBlockLooks, kDollarLooks), or more
    Apart<tSet>                            mApart;
    tSet                                   mFlat = {};  // in a block comment, not nesting them
    DepthClass<tSet>                       mDepths[2];
    uint32_t                               mSeeing = 0;  // mDepths[mSeeing] sees the byte read
    KeyedSets<TagKey, tSet>                mTags;        // dollar quotes
};

ulnAnalyzeStmtStarts Reader::run()
{
    const bool sApartAll = mWay == ULN_ANALYZE_STMT_READ_APART || mWay == ULN_ANALYZE_STMT_READ_APART_BY_READINGS;
    int32_t    i = sApartAll ? 0 : readTogether(0);
    if (i < mLength) {
        // The readings part: by patterns where the rest of the text can part them in few
        // ways, else by readings.
        const uint32_t sFlags = flagsFrom(i);
        if (std::popcount(sFlags) <= (int)kMostPatternFlags && mWay != ULN_ANALYZE_STMT_READ_APART_BY_READINGS) {
            const std::array<Patterns, kSelectorCount> sSelected = patternsSelected(sFlags);
            readFrom<Patterns>(i, sSelected, setRowsOf(sSelected));
        } else {
            readFrom<Readings>(i, kSelected, kReadingRows);
        }
    }
    if (mGaveUp) {
        // No memory to follow every reading apart: anything may start a statement.
        return {.mMore = true, .mWords = mWordCount >= 32 ? ~0u : (1u << mWordCount) - 1};
    }
    return mFound;
}

template <typename tSet>
__attribute__((noinline)) void Reader::readFrom(int32_t aFrom, const std::array<tSet, kSelectorCount> &aSelected,
                                                const SetRows<tSet> &aRows)
{
    // Made when the readings first part, as most texts never part them.
    Apartness<tSet> sApart(*this, aSelected, aRows);
    for (int32_t i = aFrom; i < mLength && !mGaveUp;) {
        i = sApart.read(i);
        if (i < mLength) {
            i = readTogether(i);
        }
    }
}

}  // namespace

ulnAnalyzeStmtStarts ulnAnalyzeStmtReadStarts(const char *aText, int32_t aLength, const char *const *aWords,
                                              uint32_t aWordCount)
{
    return ulnAnalyzeStmtReadStartsBy(aText, aLength, aWords, aWordCount, ULN_ANALYZE_STMT_READ_AS_ONE_WHILE_TOGETHER);
}

ulnAnalyzeStmtStarts ulnAnalyzeStmtReadStartsBy(const char *aText, int32_t aLength, const char *const *aWords,
                                                uint32_t aWordCount, ulnAnalyzeStmtReadWay aWay)
{
    if (aText == nullptr || aLength <= 0) {
        return {.mMore = false, .mWords = 0};
    }
    return Reader(aText, aLength, aWords, aWordCount, aWay).run();
}
