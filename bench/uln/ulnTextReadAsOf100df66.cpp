// The reading of where a text's statements may begin as of 100df66, copied as it was
// (only its namespace is new), for the text reading benchmark to measure beside today's.
// The product never builds it.

#include <array>
#include <bit>
#include <cstring>
#include <string_view>

#include "bench/uln/ulnTextReadReferences.h"
#include "core/vqp/vqp.h"

namespace zeph::bench::readingAsOf100df66 {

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

enum class Mode : uint8_t { Code, Quote, Name, Line, Block, Dollar };

// The bytes that may open a quote or a comment, or end a statement, in some reading: the
// only ones a statement already begun needs to be looked at for.
constexpr std::array<bool, 256> kOpensOrEnds = [] {
    std::array<bool, 256> sTable = {};
    for (unsigned char sChar : std::string_view("'\"-/#[`$;")) {
        sTable[sChar] = true;
    }
    return sTable;
}();

// Where one reading stands in the text.
struct Lex {
    Mode     mMode;
    char     mCloser;          // Quote, Name: the byte that ends it
    bool     mAtStart;         // the statement holds nothing yet but white space and comments
    bool     mAfterSemicolon;  // the statement began after a ';', not at the text's start
    uint32_t mDepth;           // Block: comments open
    int32_t  mTagAt;           // Dollar: the opening tag, "$...$"
    int32_t  mTagLength;
    int32_t  mResume;          // the bytes before it belong to a token already read

    bool operator==(const Lex &) const = default;
};

// The readings that stand alike; mNext is the first byte from which one may not.
struct Group {
    Lex      mLex;
    Readings mReadings;
    int32_t  mNext;
};

constexpr uint32_t kInlineGroups = 16;

class StatementStarts {
public:
    StatementStarts(const char *aText, int32_t aLength, const char *const *aWords, uint32_t aWordCount)
        : mText(aText), mLength(aLength), mWords(aWords), mWordCount(aWordCount)
    {
    }
    ~StatementStarts()
    {
        if (mGroups != mInline) {
            vqpMemFree(mGroups);
        }
    }
    StatementStarts(const StatementStarts &) = delete;
    StatementStarts &operator=(const StatementStarts &) = delete;

    ulnAnalyzeStmtStarts run()
    {
        mGroups[0] = {.mLex = {.mMode = Mode::Code, .mCloser = 0, .mAtStart = true, .mAfterSemicolon = false,
                               .mDepth = 0, .mTagAt = 0, .mTagLength = 0, .mResume = 0},
                      .mReadings = kEveryReading,
                      .mNext = 0};
        mGroups[0].mNext = next(mGroups[0].mLex, 0);
        mCount = 1;
        for (int32_t sAt = firstNext(); sAt < mLength && !mGaveUp; sAt = firstNext()) {
            const uint32_t sCount = mCount;
            for (uint32_t g = 0; g < sCount; g++) {
                if (mGroups[g].mNext == sAt) {
                    step(g, sAt);
                    mGroups[g].mNext = next(mGroups[g].mLex, sAt + 1);
                }
            }
            for (uint32_t g = sCount; g < mCount; g++) {
                mGroups[g].mNext = next(mGroups[g].mLex, sAt + 1);
            }
            merge(sAt + 1);
        }
        if (mGaveUp) {
            // No memory to follow every reading apart: anything may start a statement.
            return {.mMore = true, .mWords = mWordCount >= 32 ? ~0u : (1u << mWordCount) - 1};
        }
        return mFound;
    }

private:
    char at(int32_t aAt) const { return aAt < mLength ? mText[aAt] : '\0'; }

    int32_t firstNext() const
    {
        int32_t sFirst = mLength;
        for (uint32_t g = 0; g < mCount; g++) {
            sFirst = mGroups[g].mNext < sFirst ? mGroups[g].mNext : sFirst;
        }
        return sFirst;
    }

    // The first byte from aFrom at which aLex may change.
    int32_t next(const Lex &aLex, int32_t aFrom) const
    {
        int32_t i = aFrom > aLex.mResume ? aFrom : aLex.mResume;
        for (; i < mLength; i++) {
            const char sChar = mText[i];
            switch (aLex.mMode) {
            case Mode::Code:
                if (aLex.mAtStart ? (vqpCharClassOf(sChar) & VQP_CHAR_CLASS_SPACE) == 0
                                  : kOpensOrEnds[(unsigned char)sChar]) {
                    return i;
                }
                break;
            case Mode::Quote:
                if (sChar == aLex.mCloser || sChar == '\\') {
                    return i;
                }
                break;
            case Mode::Name:
                if (sChar == aLex.mCloser) {
                    return i;
                }
                break;
            case Mode::Line:
                if (sChar == '\n' || sChar == '\r') {
                    return i;
                }
                break;
            case Mode::Block:
                if (sChar == '*' || sChar == '/') {
                    return i;
                }
                break;
            case Mode::Dollar:
                if (sChar == '$') {
                    return i;
                }
                break;
            }
        }
        return mLength;
    }

    // Group g's readings that have aFlag go on in a group of their own, changed by
    // aChange; whether readings without the flag remain in group g.
    template <typename tChange>
    bool fork(uint32_t g, uint8_t aFlag, tChange aChange)
    {
        const Readings sWith = mGroups[g].mReadings & with(aFlag);
        if (sWith.none()) {
            return true;
        }
        if (sWith == mGroups[g].mReadings) {
            aChange(mGroups[g].mLex);
            return false;
        }
        if (!room()) {
            return true;
        }
        Group &sNew = mGroups[mCount++];
        sNew = {.mLex = mGroups[g].mLex, .mReadings = sWith, .mNext = 0};
        aChange(sNew.mLex);
        mGroups[g].mReadings = mGroups[g].mReadings & ~with(aFlag);
        return true;
    }

    // Room for one more group: the inline ones first, then every reading's.
    bool room()
    {
        if (mCount < kInlineGroups || mGroups != mInline) {
            return true;
        }
        void *sMemory = nullptr;
        if (vqpMemAlloc(&sMemory, sizeof(Group) * kReadingCount) != 0) {
            mGaveUp = true;
            return false;
        }
        memcpy(sMemory, mInline, sizeof(mInline));
        mGroups = static_cast<Group *>(sMemory);
        return true;
    }

    // Readings that stand alike go on as one. A resume point at or before aFrom, where
    // the next look starts, no longer tells them apart.
    void merge(int32_t aFrom)
    {
        for (uint32_t g = 0; g < mCount; g++) {
            mGroups[g].mLex.mResume = mGroups[g].mLex.mResume <= aFrom ? 0 : mGroups[g].mLex.mResume;
        }
        for (uint32_t a = 0; a < mCount; a++) {
            for (uint32_t b = a + 1; b < mCount;) {
                if (mGroups[b].mLex == mGroups[a].mLex) {
                    mGroups[a].mReadings = mGroups[a].mReadings | mGroups[b].mReadings;
                    mGroups[a].mNext = mGroups[b].mNext < mGroups[a].mNext ? mGroups[b].mNext : mGroups[a].mNext;
                    mGroups[b] = mGroups[--mCount];
                } else {
                    b++;
                }
            }
        }
    }

    // aText[aAt] belongs to the statement: after a ';' that makes a second one.
    void significant(Lex &aLex)
    {
        mFound.mMore = mFound.mMore || (aLex.mAtStart && aLex.mAfterSemicolon);
        aLex.mAtStart = false;
    }

    void noteWord(int32_t aAt)
    {
        for (uint32_t w = 0; w < mWordCount && w < 32; w++) {
            if (ulnAnalyzeStmtIsWordAt(mText, mLength, aAt, mWords[w], (int32_t)strlen(mWords[w]))) {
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

    static void toLine(Lex &aLex, int32_t aResume)
    {
        aLex.mMode = Mode::Line;
        aLex.mResume = aResume;
    }

    void step(uint32_t g, int32_t aAt)
    {
        Lex       &sLex = mGroups[g].mLex;
        const char sChar = mText[aAt];
        const char sNext = at(aAt + 1);
        switch (sLex.mMode) {
        case Mode::Code: stepCode(g, aAt, sChar, sNext); return;
        case Mode::Quote:
            if (sChar == '\\') {
                (void)fork(g, kBackslashEscapes, [&](Lex &aWith) { aWith.mResume = aAt + 2; });
                return;
            }
            [[fallthrough]];
        case Mode::Name:
            if (sChar == sLex.mCloser && sNext == sLex.mCloser) {
                sLex.mResume = aAt + 2;  // a doubled closer stands for itself
            } else if (sChar == sLex.mCloser) {
                sLex.mMode = Mode::Code;
                sLex.mCloser = 0;
            }
            return;
        case Mode::Line:
            if (sChar == '\n') {
                sLex.mMode = Mode::Code;
            } else if (sChar == '\r') {
                (void)fork(g, kReturnEndsLine, [](Lex &aWith) { aWith.mMode = Mode::Code; });
            }
            return;
        case Mode::Block:
            if (sChar == '*' && sNext == '/') {
                sLex.mResume = aAt + 2;
                sLex.mMode = --sLex.mDepth == 0 ? Mode::Code : Mode::Block;
            } else if (sChar == '/' && sNext == '*') {
                (void)fork(g, kNestedComments, [&](Lex &aWith) {
                    aWith.mDepth++;
                    aWith.mResume = aAt + 2;
                });
            }
            return;
        case Mode::Dollar:
            if (aAt + sLex.mTagLength <= mLength &&
                memcmp(mText + aAt, mText + sLex.mTagAt, (size_t)sLex.mTagLength) == 0) {
                sLex.mMode = Mode::Code;
                sLex.mResume = aAt + sLex.mTagLength;
                sLex.mTagAt = 0;
                sLex.mTagLength = 0;
            }
            return;
        }
    }

    void stepCode(uint32_t g, int32_t aAt, char aChar, char aNext)
    {
        Lex &sLex = mGroups[g].mLex;
        bool sPlain = true;  // some readings take the byte as a byte of the statement
        switch (aChar) {
        case ';':
            sLex.mAtStart = true;
            sLex.mAfterSemicolon = true;
            return;
        case '\'':
        case '"':
            significant(sLex);
            sLex.mMode = Mode::Quote;
            sLex.mCloser = aChar;
            return;
        case '-':
            if (aNext == '-') {
                toLine(sLex, aAt + 2);
                return;
            }
            break;
        case '/':
            if (aNext == '*') {
                sLex.mMode = Mode::Block;
                sLex.mDepth = 1;
                sLex.mResume = aAt + 2;
                return;
            }
            if (aNext == '/') {
                sPlain = fork(g, kSlashComments, [&](Lex &aWith) { toLine(aWith, aAt + 2); });
            }
            break;
        case '#': sPlain = fork(g, kHashComments, [&](Lex &aWith) { toLine(aWith, aAt + 1); }); break;
        case '[':
        case '`':
            sPlain = fork(g, aChar == '[' ? kBracketNames : kBacktickNames, [&](Lex &aWith) {
                significant(aWith);
                aWith.mMode = Mode::Name;
                aWith.mCloser = aChar == '[' ? ']' : '`';
            });
            break;
        case '$': {
            const int32_t sTag = dollarTag(aAt);
            if (sTag > 0) {
                sPlain = fork(g, kDollarQuotes, [&](Lex &aWith) {
                    significant(aWith);
                    aWith.mMode = Mode::Dollar;
                    aWith.mTagAt = aAt;
                    aWith.mTagLength = sTag;
                    aWith.mResume = aAt + sTag;
                });
            }
            break;
        }
        default:
            if (mGroups[g].mLex.mAtStart) {
                noteWord(aAt);
            }
            break;
        }
        if (sPlain) {
            significant(mGroups[g].mLex);
        }
    }

    const char         *mText;
    int32_t             mLength;
    const char *const  *mWords;
    uint32_t            mWordCount;
    Group               mInline[kInlineGroups];
    Group              *mGroups = mInline;
    uint32_t            mCount = 0;
    bool                mGaveUp = false;
    ulnAnalyzeStmtStarts mFound = {.mMore = false, .mWords = 0};
};

}  // namespace

ulnAnalyzeStmtStarts readStarts(const char *aText, int32_t aLength, const char *const *aWords,
                                              uint32_t aWordCount)
{
    if (aText == nullptr || aLength <= 0) {
        return {.mMore = false, .mWords = 0};
    }
    return StatementStarts(aText, aLength, aWords, aWordCount).run();
}

}  // namespace zeph::bench::readingAsOf100df66
