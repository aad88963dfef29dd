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
// The one pass follows the 256 readings at once. It keeps, for each place a reading may
// stand at the byte looked at, the set of readings standing there, as 256 bits: code at a
// statement's start (the text's first, or one after a ';') or within a statement; a quote
// or a quoted name, by its closer; a line comment, by where the statement stood when it
// opened; a block comment, by that and its depth; a dollar quote, by its tag. A byte
// moves the readings of each place that looks at it, once, with a few operations on the
// sets (those the byte's flags part go two ways); readings that come to stand alike are
// one set from then on, as a set is a place and not a group, and the places made as the
// text needs them are found by their key in a table, never by comparing them pairwise. A
// byte no place that holds readings looks at costs one table look, and the cost of every
// byte is bounded whatever the text holds. While every reading stands in one place and
// none is blind, as in most texts all along, the pass keeps the place alone and moves the
// readings as one reading would; the first byte that parts them hands them to the sets,
// and they go on as one again once they stand together. A token of more than one byte (a
// comment's opener or closer, an escape, a doubled closer, a dollar tag, a byte order
// mark) leaves its readings blind to its remaining bytes.
//
// Invariant: every reading stands in exactly one place. The places of block comments of
// each depth and of dollar quotes of each tag are made as the text needs them and merged
// by their key whenever they change; as they hold disjoint sets of readings, never more
// than 256 of them stand at once, and no more than 256 readings are blind.

#include <array>
#include <bit>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "core/vqp/vqp.h"
#include "ul/uln/ulnAnalyzeStmt.h"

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

// A set of readings: bit r of the 256 stands for reading r.
struct Readings {
    uint64_t mWords[kReadingCount / 64];

    bool     none() const { return (mWords[0] | mWords[1] | mWords[2] | mWords[3]) == 0; }
    bool     operator==(const Readings &) const = default;
    Readings operator&(const Readings &aOther) const
    {
        return {{mWords[0] & aOther.mWords[0], mWords[1] & aOther.mWords[1], mWords[2] & aOther.mWords[2],
                 mWords[3] & aOther.mWords[3]}};
    }
    Readings operator|(const Readings &aOther) const
    {
        return {{mWords[0] | aOther.mWords[0], mWords[1] | aOther.mWords[1], mWords[2] | aOther.mWords[2],
                 mWords[3] | aOther.mWords[3]}};
    }
    Readings operator~() const { return {{~mWords[0], ~mWords[1], ~mWords[2], ~mWords[3]}}; }
    Readings &operator|=(const Readings &aOther) { return *this = *this | aOther; }
};

// The readings that have aFlag.
constexpr Readings readingsWith(uint8_t aFlag)
{
    Readings sWith = {};
    for (uint32_t r = 0; r < kReadingCount; r++) {
        if ((r & aFlag) != 0) {
            sWith.mWords[r / 64] |= uint64_t{1} << (r % 64);
        }
    }
    return sWith;
}
constexpr Readings kNoReading = {};
constexpr Readings kEveryReading = {{~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0}}};
constexpr Readings kReadingsWith[] = {
    readingsWith(kBackslashEscapes), readingsWith(kDollarQuotes),  readingsWith(kNestedComments),
    readingsWith(kHashComments),     readingsWith(kSlashComments), readingsWith(kBracketNames),
    readingsWith(kBacktickNames),    readingsWith(kReturnEndsLine),
};
static_assert(sizeof(kReadingsWith) / sizeof(kReadingsWith[0]) == 8 && kReadingCount == 1u << 8);
static_assert(kReadingsWith[0].mWords[0] == 0xAAAAAAAAAAAAAAAAull);
static_assert(kReadingsWith[7].mWords[1] == 0 && kReadingsWith[7].mWords[2] == ~0ull);
const Readings &with(uint8_t aFlag) { return kReadingsWith[std::countr_zero(aFlag)]; }

// Where the statement stands: at the start of the text's first one, at the start of one
// after a ';', or within one. The order is the order of the places that carry it.
enum Start : uint8_t { kFirst, kNext, kWithin };

// The places a reading may stand in that are known before the text is: code, and line
// comments, by where the statement stands (in Start's order), and quotes and quoted names.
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
};
constexpr uint32_t kBlockLooks = 1u << kPlaceCount;         // some block comment holds readings
constexpr uint32_t kDollarLooks = 1u << (kPlaceCount + 1);  // some dollar quote does

constexpr uint32_t kStartPlaces = (1u << kCodeFirst) | (1u << kCodeNext);
constexpr uint32_t kLinePlaces = (1u << kLineFirst) | (1u << kLineNext) | (1u << kLine);
constexpr uint32_t kQuotePlaces = (1u << kQuote) | (1u << kDoubleQuote) | (1u << kBracketName) | (1u << kBacktickName);

Place codeAt(Start aStart) { return (Place)((uint32_t)kCodeFirst + (uint32_t)aStart); }
Place lineAt(Start aStart) { return (Place)((uint32_t)kLineFirst + (uint32_t)aStart); }

bool isSpace(char aChar) { return (vqpCharClassOf(aChar) & VQP_CHAR_CLASS_SPACE) != 0; }

// For each byte, the places (bits of Place, kBlockLooks, kDollarLooks) that may change at
// it: the only bytes a reading standing there needs to be looked at for.
const std::array<uint16_t, 256> &placesLookingAt()
{
    static const std::array<uint16_t, 256> sTable = [] {
        std::array<uint16_t, 256> sLooks = {};
        auto                      add = [&](std::string_view aBytes, uint32_t aPlaces) {
            for (unsigned char sByte : aBytes) {
                sLooks[sByte] = (uint16_t)(sLooks[sByte] | aPlaces);
            }
        };
        for (uint32_t b = 0; b < 256; b++) {
            if (!isSpace((char)b)) {
                sLooks[b] = (1u << kCodeFirst) | (1u << kCodeNext);
            }
        }
        add("'\"-/#[`$;", 1u << kCode);
        add("\n\r", (1u << kLineFirst) | (1u << kLineNext) | (1u << kLine));
        add("'\\", 1u << kQuote);
        add("\"\\", 1u << kDoubleQuote);
        add("]", 1u << kBracketName);
        add("`", 1u << kBacktickName);
        add("*/", kBlockLooks);
        add("$", kDollarLooks);
        return sLooks;
    }();
    return sTable;
}

// What a byte is to a token of more than one byte that code, block comments and dollar
// quotes look for: its first byte ('-', '/', '*', '$'), a byte that may follow one of them
// in it, a name's byte (a dollar tag's), or none of these.
enum TokenByte : uint8_t { kPlainByte, kDashByte, kSlashByte, kStarByte, kDollarByte, kNameByte, kTokenByteCount };

const std::array<uint8_t, 256> &tokenBytes()
{
    static const std::array<uint8_t, 256> sTable = [] {
        std::array<uint8_t, 256> sBytes = {};
        for (uint32_t b = 0; b < 256; b++) {
            sBytes[b] = ulnAnalyzeStmtIsNameChar((char)b) ? kNameByte : kPlainByte;
        }
        sBytes['-'] = kDashByte;
        sBytes['/'] = kSlashByte;
        sBytes['*'] = kStarByte;
        sBytes['$'] = kDollarByte;
        return sBytes;
    }();
    return sTable;
}

// For a byte and the one after it (by TokenByte), the places that look at the byte
// (placesLookingAt) but pass it by, as it begins no token of theirs there: a '-' not
// before another, for code; a '/' before neither '*' nor '/', for code, and not before
// '*', for block comments; a '*' not before '/', for block comments; a '$' before neither
// '$' nor a name's byte, for code and dollar quotes (no tag begins or ends there).
using PassingBy = std::array<std::array<uint16_t, kTokenByteCount>, kTokenByteCount>;
const PassingBy &placesPassingBy()
{
    static const PassingBy sTable = [] {
        PassingBy sPass = {};
        for (uint32_t n = 0; n < kTokenByteCount; n++) {
            sPass[kDashByte][n] = n == kDashByte ? 0 : 1u << kCode;
            sPass[kSlashByte][n] = n == kStarByte ? 0 : n == kSlashByte ? kBlockLooks : kBlockLooks | 1u << kCode;
            sPass[kStarByte][n] = n == kSlashByte ? 0 : kBlockLooks;
            sPass[kDollarByte][n] = n == kDollarByte || n == kNameByte ? 0 : kDollarLooks | 1u << kCode;
        }
        return sPass;
    }();
    return sTable;
}

// A place made as the text needs it: a block comment of a depth, or a dollar quote of a tag.
struct Deep {
    bool     mDollar;
    Start    mStart;      // block: where the statement stood when the first comment opened
    uint32_t mDepth;      // block: comments open
    int32_t  mTagAt;      // dollar: the opening tag, "$...$", in the text
    int32_t  mTagLength;
    uint32_t mKeyHash;    // of the key: the start and the depth, or the tag's bytes
    Readings mReadings;
};

// Readings that pass over the bytes before mUntil: the rest of a token they took.
struct Blind {
    int32_t  mUntil;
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

    uint32_t count() const { return mCount; }
    tRecord &operator[](uint32_t i) { return mAt[i]; }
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

class Reader {
public:
    Reader(const char *aText, int32_t aLength, const char *const *aWords, uint32_t aWordCount)
        : mText(aText), mLength(aLength), mWords(aWords), mWordCount(aWordCount), mLooks(placesLookingAt()),
          mTokenBytes(tokenBytes()), mPassingBy(placesPassingBy())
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
        for (int32_t i = nextLooked(0); i < mLength && !mGaveUp;) {
            if (mAlone != kApart) {
                const int32_t sAfter = stepAlone(i);
                if (sAfter >= 0) {
                    i = nextLooked(sAfter);
                    continue;
                }
                part();
            }
            const uint32_t sActing = placesActingAt(i);
            if (sActing != 0) {
                step(i, sActing);
            }
            gather(i + 1);
            i = nextLooked(i + 1);
        }
        if (mGaveUp) {
            // No memory to follow every reading apart: anything may start a statement.
            return {.mMore = true, .mWords = mWordCount >= 32 ? ~0u : (1u << mWordCount) - 1};
        }
        return mFound;
    }

private:
    char at(int32_t aAt) const { return aAt < mLength ? mText[aAt] : '\0'; }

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
        if (mAlone == kAloneBlock) {
            toBlock(kEveryReading, mAloneStart, 1);
            mergeDeep();
            mDeepChanged = false;
        } else {
            mPlaces[mAlonePlace] = kEveryReading;
        }
        mAlone = kApart;
    }

    // Readings that stand in one place again from aAt on, none of them blind, go on as one.
    void gather(int32_t aAt)
    {
        if ((mActive & (mActive - 1)) != 0) {
            return;  // readings stand in more than one place
        }
        for (uint32_t b = 0; b < mBlind.count(); b++) {
            if (mBlind[b].mUntil > aAt) {
                return;
            }
        }
        if (mActive == kBlockLooks) {
            if (mDeep.count() == 1 && mDeep[0].mDepth == 1 && mDeep[0].mReadings == kEveryReading) {
                mAlone = kAloneBlock;
                mAloneStart = mDeep[0].mStart;
                mDeep.truncate(0);
            }
            return;
        }
        const Place sPlace = (Place)std::countr_zero(mActive);
        if (sPlace < kBracketName && mPlaces[sPlace] == kEveryReading) {
            mPlaces[sPlace] = kNoReading;
            mBlind.truncate(0);
            setAlone(sPlace);
        }
    }

    // The first byte from aFrom some place holding readings looks at.
    int32_t nextLooked(int32_t aFrom) const
    {
        // Locals: a byte read through a char pointer may alias the members.
        const unsigned char *sText = reinterpret_cast<const unsigned char *>(mText);
        const uint16_t      *sLooks = mLooks.data();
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

    // The readings blind at aAt; those whose token ended before it see again.
    Readings blindAt(int32_t aAt)
    {
        if (mBlind.count() == 0) {
            return kNoReading;
        }
        Readings sBlind = kNoReading;
        uint32_t sKept = 0;
        for (uint32_t b = 0; b < mBlind.count(); b++) {
            if (mBlind[b].mUntil > aAt) {
                sBlind |= mBlind[b].mReadings;
                mBlind[sKept++] = mBlind[b];
            }
        }
        mBlind.truncate(sKept);
        return sBlind;
    }

    void blind(const Readings &aReadings, int32_t aUntil)
    {
        if (aReadings.none()) {
            return;
        }
        for (uint32_t b = 0; b < mBlind.count(); b++) {
            if (mBlind[b].mUntil == aUntil) {
                mBlind[b].mReadings |= aReadings;
                return;
            }
        }
        mGaveUp = mGaveUp || !mBlind.add({.mUntil = aUntil, .mReadings = aReadings});
    }

    // aReadings leave the place they stand in for aTo, where they stand from the next byte.
    void move(Readings &aFrom, const Readings aReadings, Place aTo)
    {
        aFrom = aFrom & ~aReadings;
        arriveAt(aTo, aReadings);
    }
    void arriveAt(Place aTo, const Readings &aReadings)
    {
        mArrive[aTo] |= aReadings;
        mChanged |= 1u << aTo;
    }

    void toDeep(const Deep &aDeep)
    {
        if (!aDeep.mReadings.none()) {
            mGaveUp = mGaveUp || !mDeep.add(aDeep);
            mDeepChanged = true;
        }
    }
    void toBlock(const Readings &aReadings, Start aStart, uint32_t aDepth)
    {
        toDeep({.mDollar = false, .mStart = aStart, .mDepth = aDepth, .mTagAt = 0, .mTagLength = 0,
                .mKeyHash = aDepth * 4u + aStart, .mReadings = aReadings});
    }

    // The places holding readings that the byte at aAt may move them from: those looking
    // at it that it begins a token for (placesPassingBy). A byte no place acts on costs no
    // more than this (a text dense in bytes such as '-' and '/' has many).
    uint32_t placesActingAt(int32_t aAt) const
    {
        const unsigned char sChar = (unsigned char)mText[aAt];
        return mLooks[sChar] & mActive &
               ~(uint32_t)mPassingBy[mTokenBytes[sChar]][mTokenBytes[(unsigned char)at(aAt + 1)]];
    }

    // The byte at aAt moves the readings of aLooks, the places acting at it.
    void step(int32_t aAt, uint32_t aLooks)
    {
        const char     sChar = mText[aAt];
        const char     sNext = at(aAt + 1);
        const uint32_t sLooks = aLooks;
        const Readings sSeeing = ~blindAt(aAt);
        const uint32_t sDeepCount = mDeep.count();  // deep places made at this byte see it no more
        mChanged = sLooks & ((1u << kPlaceCount) - 1);  // the places the byte may take readings from
        // The readings for which the byte begins a statement go on as code within it.
        Readings sBegun = kNoReading;
        if ((sLooks & kStartPlaces) != 0) {
            for (Start sStart : {kFirst, kNext}) {
                if ((sLooks & (1u << codeAt(sStart))) != 0) {
                    sBegun |= stepStart(aAt, sChar, sNext, sStart, mPlaces[codeAt(sStart)] & sSeeing);
                }
            }
        }
        if ((sLooks & (1u << kCode)) != 0 && codeActsAt(aAt, sChar)) {
            const Readings sCode = mPlaces[kCode] & sSeeing;
            mPlaces[kCode] = mPlaces[kCode] & ~sCode;
            sBegun |= sCode;
        }
        if (!sBegun.none()) {
            stepCode(aAt, sChar, sNext, sBegun);
        }
        if ((sLooks & kLinePlaces) != 0) {
            for (Start sStart : {kFirst, kNext, kWithin}) {
                if ((sLooks & (1u << lineAt(sStart))) == 0) {
                    continue;
                }
                Readings     &sLine = mPlaces[lineAt(sStart)];
                const Readings sEnded = sLine & sSeeing & (sChar == '\n' ? kEveryReading : with(kReturnEndsLine));
                move(sLine, sEnded, codeAt(sStart));
            }
        }
        if ((sLooks & kQuotePlaces) != 0) {
            stepQuotes(aAt, sChar, sNext, sSeeing);
        }
        if ((sLooks & (kBlockLooks | kDollarLooks)) != 0) {
            stepDeep(aAt, sChar, sNext, sSeeing, sDeepCount);
        }
        arrive();
    }

    // Code at a statement's start: white space, a byte order mark, a ';' and comments keep
    // it there; any other byte begins the statement. The readings that begin it.
    Readings stepStart(int32_t aAt, char aChar, char aNext, Start aStart, Readings aSeeing)
    {
        Readings &sPlace = mPlaces[codeAt(aStart)];
        Readings  sBegun = aSeeing;
        if (aSeeing.none() || isSpace(aChar)) {
            return kNoReading;
        }
        if (ulnAnalyzeStmtByteOrderMarkAt(mText, mLength, aAt)) {
            blind(aSeeing, aAt + ULN_ANALYZE_STMT_BOM_LENGTH);
            return kNoReading;
        }
        if (aChar == ';') {
            move(sPlace, aSeeing, kCodeNext);
            return kNoReading;
        }
        if ((aChar == '-' && aNext == '-') || (aChar == '/' && aNext == '*')) {
            if (aChar == '-') {
                move(sPlace, aSeeing, lineAt(aStart));
            } else {
                sPlace = sPlace & ~aSeeing;
                toBlock(aSeeing, aStart, 1);
            }
            blind(aSeeing, aAt + 2);
            return kNoReading;
        }
        if ((aChar == '/' && aNext == '/') || aChar == '#') {
            const Readings sComment = aSeeing & with(aChar == '#' ? kHashComments : kSlashComments);
            move(sPlace, sComment, lineAt(aStart));
            if (aChar == '/') {
                blind(sComment, aAt + 2);
            }
            sBegun = aSeeing & ~sComment;
        }
        if (sBegun.none()) {
            return kNoReading;
        }
        sPlace = sPlace & ~sBegun;
        mFound.mMore = mFound.mMore || aStart == kNext;
        noteWord(aAt);
        return sBegun;
    }

    // Whether aChar at aAt may move a reading that stands in code within a statement. A '-'
    // or '/' that opens nothing never reaches code (placesPassingBy); a '$' before a name's
    // byte does, and opens a tag only where one ends there.
    bool codeActsAt(int32_t aAt, char aChar) const { return aChar != '$' || dollarTag(aAt) > 0; }

    // Code within a statement: aReadings see aChar there (they left the code places).
    void stepCode(int32_t aAt, char aChar, char aNext, Readings aReadings)
    {
        Readings sCode = aReadings;
        switch (aChar) {
        case ';': move(sCode, sCode, kCodeNext); break;
        case '\'': move(sCode, sCode, kQuote); break;
        case '"': move(sCode, sCode, kDoubleQuote); break;
        case '-':
            if (aNext == '-') {
                blind(sCode, aAt + 2);
                move(sCode, sCode, kLine);
            }
            break;
        case '/':
            if (aNext == '*') {
                blind(sCode, aAt + 2);
                toBlock(sCode, kWithin, 1);
                sCode = kNoReading;
            } else if (aNext == '/') {
                const Readings sComment = sCode & with(kSlashComments);
                blind(sComment, aAt + 2);
                move(sCode, sComment, kLine);
            }
            break;
        case '#': move(sCode, sCode & with(kHashComments), kLine); break;
        case '[': move(sCode, sCode & with(kBracketNames), kBracketName); break;
        case '`': move(sCode, sCode & with(kBacktickNames), kBacktickName); break;
        case '$': {
            const int32_t sTag = dollarTag(aAt);
            if (sTag > 0) {
                const Readings sQuoted = sCode & with(kDollarQuotes);
                sCode = sCode & ~sQuoted;
                blind(sQuoted, aAt + sTag);
                toDeep({.mDollar = true, .mStart = kWithin, .mDepth = 0, .mTagAt = aAt, .mTagLength = sTag,
                        .mKeyHash = tagHash(aAt, sTag), .mReadings = sQuoted});
            }
            break;
        }
        default: break;
        }
        arriveAt(kCode, sCode);
    }

    // A quote or a quoted name: its closer ends it, unless doubled (it stands for itself);
    // in a quote, a backslash takes the next byte along in the readings that say so. The
    // byte names the one place it may end (or, for a backslash, the two it escapes in): a
    // place that holds no readings has an empty set, so nothing is tested place by place.
    void stepQuotes(int32_t aAt, char aChar, char aNext, const Readings &aSeeing)
    {
        switch (aChar) {
        case '\\':
            blind((mPlaces[kQuote] | mPlaces[kDoubleQuote]) & aSeeing & with(kBackslashEscapes), aAt + 2);
            break;
        case '\'': endQuote(aAt, aNext, kQuote, aChar, aSeeing); break;
        case '"': endQuote(aAt, aNext, kDoubleQuote, aChar, aSeeing); break;
        case ']': endQuote(aAt, aNext, kBracketName, aChar, aSeeing); break;
        case '`': endQuote(aAt, aNext, kBacktickName, aChar, aSeeing); break;
        default: break;
        }
    }
    void endQuote(int32_t aAt, char aNext, Place aPlace, char aCloser, const Readings &aSeeing)
    {
        Readings      &sPlace = mPlaces[aPlace];
        const Readings sSeeing = sPlace & aSeeing;
        if (aNext == aCloser) {
            blind(sSeeing, aAt + 2);
        } else {
            move(sPlace, sSeeing, kCode);
        }
    }

    // Block comments: "*/" closes one, "/*" opens another in the readings where they nest.
    // Dollar quotes: their tag again ends them; only one tag can end at a '$', the bytes up
    // to the next '$' when they may stand in a tag, so only the quotes of that tag look.
    void stepDeep(int32_t aAt, char aChar, char aNext, const Readings &aSeeing, uint32_t aCount)
    {
        if (aChar == '$') {
            int32_t sEnd = aAt + 1;
            while (sEnd < mLength && ulnAnalyzeStmtIsNameChar(mText[sEnd])) {
                sEnd++;
            }
            if (sEnd < mLength && mText[sEnd] == '$') {
                endDollar(aAt, sEnd + 1 - aAt, aSeeing, aCount);
            }
            return;
        }
        if (aNext != (aChar == '*' ? '/' : '*')) {
            return;  // a '*' or '/' that neither closes nor opens a comment
        }
        for (uint32_t d = 0; d < aCount; d++) {
            Deep &sDeep = mDeep[d];
            if (sDeep.mDollar) {
                continue;
            }
            const Readings sMoving = sDeep.mReadings & aSeeing & (aChar == '*' ? kEveryReading : with(kNestedComments));
            if (sMoving.none()) {
                continue;
            }
            blind(sMoving, aAt + 2);
            sDeep.mReadings = sDeep.mReadings & ~sMoving;
            mDeepChanged = true;
            if (aChar == '/') {
                toBlock(sMoving, sDeep.mStart, sDeep.mDepth + 1);
            } else if (sDeep.mDepth > 1) {
                toBlock(sMoving, sDeep.mStart, sDeep.mDepth - 1);
            } else {
                arriveAt(codeAt(sDeep.mStart), sMoving);
            }
        }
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
                blind(sEnded, aAt + aLength);
                move(sDeep.mReadings, sEnded, kCode);
                mDeepChanged = true;
            }
        }
    }

    // The readings that moved stand in their places from the next byte; deep places of
    // one key become one, by a table of their keys, without comparing them pairwise.
    void arrive()
    {
        for (uint32_t sChanged = mChanged; sChanged != 0; sChanged &= sChanged - 1) {
            const uint32_t p = (uint32_t)std::countr_zero(sChanged);
            mPlaces[p] |= mArrive[p];
            mArrive[p] = kNoReading;
            mActive = mPlaces[p].none() ? mActive & ~(1u << p) : mActive | 1u << p;
        }
        mChanged = 0;
        if (mDeepChanged) {
            mergeDeep();
            mDeepChanged = false;
            mActive &= ~(kBlockLooks | kDollarLooks);
            for (uint32_t d = 0; d < mDeep.count(); d++) {
                mActive |= mDeep[d].mDollar ? kDollarLooks : kBlockLooks;
            }
        }
    }

    bool sameKey(Deep &aOne, Deep &aOther) const
    {
        return aOne.mDollar == aOther.mDollar && aOne.mKeyHash == aOther.mKeyHash &&
               (aOne.mDollar ? aOne.mTagLength == aOther.mTagLength &&
                                   memcmp(mText + aOne.mTagAt, mText + aOther.mTagAt, (size_t)aOne.mTagLength) == 0
                             : aOne.mStart == aOther.mStart && aOne.mDepth == aOther.mDepth);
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
        if (aAt > 0 && (ulnAnalyzeStmtIsNameChar(mText[aAt - 1]) || mText[aAt - 1] == '$')) {
            return 0;
        }
        int32_t i = aAt + 1;
        if (at(i) == '_' || (vqpCharClassOf(at(i)) & VQP_CHAR_CLASS_ALPHA) != 0) {
            while (i < mLength && ulnAnalyzeStmtIsNameChar(mText[i])) {
                i++;
            }
        }
        return i < mLength && mText[i] == '$' ? i - aAt + 1 : 0;
    }

    uint32_t tagHash(int32_t aAt, int32_t aLength) const
    {
        uint32_t sHash = 2166136261u;
        for (int32_t i = 0; i < aLength; i++) {
            sHash = (sHash ^ (unsigned char)mText[aAt + i]) * 16777619u;
        }
        return sHash;
    }

    const char                      *mText;
    int32_t                          mLength;
    const char *const               *mWords;
    uint32_t                         mWordCount;
    const std::array<uint16_t, 256> &mLooks;
    const std::array<uint8_t, 256>  &mTokenBytes;
    const PassingBy                 &mPassingBy;
    Readings                         mPlaces[kPlaceCount] = {};
    Readings                         mArrive[kPlaceCount] = {};
    enum Alone : uint8_t { kApart, kAlonePlace, kAloneBlock };
    static constexpr Alone kAloneCode = kAlonePlace;
    Alone                            mAlone = kApart;
    Place                            mAlonePlace = kCodeFirst;
    Start                            mAloneStart = kFirst;
    uint32_t                         mActive = 0;   // bits of the places holding readings
    uint32_t                         mChanged = 0;  // bits of the places a byte moved readings to or from
    Records<Deep, 8, kMostDeep>      mDeep;
    bool                             mDeepChanged = false;
    Records<Blind, 8, kReadingCount> mBlind;
    // The merge's table of keys, made the first time deep places merge: a slot is taken
    // when its stamp is the merge's.
    struct Slot {
        uint32_t mStamp;
        uint32_t mDeep;
    };
    Slot    *mSlots = nullptr;
    uint32_t mStamp = 0;
    bool                             mGaveUp = false;
    ulnAnalyzeStmtStarts             mFound = {.mMore = false, .mWords = 0};
};

}  // namespace

ulnAnalyzeStmtStarts ulnAnalyzeStmtReadStarts(const char *aText, int32_t aLength, const char *const *aWords,
                                              uint32_t aWordCount)
{
    if (aText == nullptr || aLength <= 0) {
        return {.mMore = false, .mWords = 0};
    }
    return Reader(aText, aLength, aWords, aWordCount).run();
}
