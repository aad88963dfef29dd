// Named parameter markers: one scan of the prepared text records, per name, the
// positions it stands for.

#include "ul/uln/ulnAnalyzeStmt.h"

#include <array>
#include <bit>
#include <cstring>
#include <string_view>

#include "core/vqp/vqp.h"

namespace {

void ulnAnalyzeStmtClear(ulnAnalyzeStmt *aAnalyzeStmt)
{
    aAnalyzeStmt->mNamedMarkerCount = 0;
    aAnalyzeStmt->mNameList.mPrev = &aAnalyzeStmt->mNameList;
    aAnalyzeStmt->mNameList.mNext = &aAnalyzeStmt->mNameList;
    aAnalyzeStmt->mNameList.mData = nullptr;
}

bool ulnAnalyzeStmtIsNameChar(char aChar)
{
    return aChar == '_' || (vqpCharClassOf(aChar) & VQP_CHAR_CLASS_ALNUM) != 0;
}

int32_t ulnAnalyzeStmtAlloc(ulnAnalyzeStmt *aAnalyzeStmt, void **aPtr, uint64_t aSize)
{
    return VQP_RC_IS_SUCCESS(vqlMemAreaAlloc(&aAnalyzeStmt->mMemArea, aPtr, aSize)) ? 0 : -1;
}

ulnAnalyzeStmtName *ulnAnalyzeStmtFind(ulnAnalyzeStmt *aAnalyzeStmt, const char *aName, uint32_t aLength)
{
    for (vqlListNode *sNode = aAnalyzeStmt->mNameList.mNext; sNode != &aAnalyzeStmt->mNameList;
         sNode = sNode->mNext) {
        ulnAnalyzeStmtName *sName = static_cast<ulnAnalyzeStmtName *>(sNode->mData);
        if (sName->mNameLen == aLength && memcmp(sName->mName, aName, aLength) == 0) {
            return sName;
        }
    }
    return nullptr;
}

int32_t ulnAnalyzeStmtAddPosition(ulnAnalyzeStmt *aAnalyzeStmt, const char *aName, uint32_t aLength,
                                  uint16_t aPosition)
{
    ulnAnalyzeStmtName *sName = ulnAnalyzeStmtFind(aAnalyzeStmt, aName, aLength);
    if (sName != nullptr) {
        if (sName->mPosCount % ULN_ANALYZE_STMT_POS_STEP == 0) {
            void *sNew = nullptr;
            if (ulnAnalyzeStmtAlloc(aAnalyzeStmt, &sNew, (uint64_t)sName->mPosCount * 2 + 32) != 0) {
                return -1;
            }
            memcpy(sNew, sName->mPosArr, (size_t)sName->mPosCount * 2);
            sName->mPosArr = static_cast<uint16_t *>(sNew);
        }
        sName->mPosArr[sName->mPosCount++] = aPosition;
        return 0;
    }

    void *sRecord = nullptr;
    void *sText = nullptr;
    void *sPositions = nullptr;
    void *sNode = nullptr;
    if (ulnAnalyzeStmtAlloc(aAnalyzeStmt, &sRecord, sizeof(ulnAnalyzeStmtName)) != 0 ||
        ulnAnalyzeStmtAlloc(aAnalyzeStmt, &sText, (uint64_t)aLength + 1) != 0 ||
        ulnAnalyzeStmtAlloc(aAnalyzeStmt, &sPositions, ULN_ANALYZE_STMT_POS_STEP * sizeof(uint16_t)) != 0 ||
        ulnAnalyzeStmtAlloc(aAnalyzeStmt, &sNode, sizeof(vqlListNode)) != 0) {
        return -1;
    }
    sName = static_cast<ulnAnalyzeStmtName *>(sRecord);
    sName->mName = static_cast<char *>(sText);
    memcpy(sName->mName, aName, aLength);
    sName->mName[aLength] = '\0';
    sName->mNameLen = aLength;
    sName->mPosArr = static_cast<uint16_t *>(sPositions);
    sName->mPosArr[0] = aPosition;
    sName->mPosCount = 1;

    vqlListNode *sLink = static_cast<vqlListNode *>(sNode);
    sLink->mData = sName;
    sLink->mPrev = &aAnalyzeStmt->mNameList;
    sLink->mNext = aAnalyzeStmt->mNameList.mNext;
    aAnalyzeStmt->mNameList.mNext->mPrev = sLink;
    aAnalyzeStmt->mNameList.mNext = sLink;
    return 0;
}

// Index just after the closing aCloser that starts at aFrom, or the length.
int32_t ulnAnalyzeStmtSkipTo(const char *aText, int32_t aLength, int32_t aFrom, const char *aCloser)
{
    size_t sCloserLen = strlen(aCloser);
    for (int32_t i = aFrom; i + (int32_t)sCloserLen <= aLength; i++) {
        if (memcmp(aText + i, aCloser, sCloserLen) == 0) {
            return i + (int32_t)sCloserLen;
        }
    }
    return aLength;
}

// True when aText[aAt] is '@' or '$' starting a name (a name byte after it) or a
// dollar-quoted text ("$$"), not inside a word.
bool ulnAnalyzeStmtStartsPrefixedName(const char *aText, int32_t aLength, int32_t aAt)
{
    return (aText[aAt] == '@' || aText[aAt] == '$') && (aAt == 0 || !ulnAnalyzeStmtIsNameChar(aText[aAt - 1])) &&
           aAt + 1 < aLength && (ulnAnalyzeStmtIsNameChar(aText[aAt + 1]) || aText[aAt + 1] == '$');
}

// True when aText[aAt] (aTo bounding what follows it) would start a marker, a quote or a
// comment if a server read it as plain text.
bool ulnAnalyzeStmtIsMarkupAt(const char *aText, int32_t aTo, int32_t aAt)
{
    static const char kStarts[] = "?:@$'\"`[#";
    char              sNext = aAt + 1 < aTo ? aText[aAt + 1] : '\0';
    return memchr(kStarts, aText[aAt], sizeof(kStarts) - 1) != nullptr || (aText[aAt] == '-' && sNext == '-') ||
           (aText[aAt] == '/' && (sNext == '*' || sNext == '/'));
}

bool ulnAnalyzeStmtHoldsMarkup(const char *aText, int32_t aFrom, int32_t aTo)
{
    for (int32_t i = aFrom; i < aTo; i++) {
        if (ulnAnalyzeStmtIsMarkupAt(aText, aTo, i)) {
            return true;
        }
    }
    return false;
}

// True when aText[aAt], read as plain text by the walk, may be read otherwise by a server
// so that its markers are not the walk's: a question mark numbered by the digits after it;
// a colon before a name, a digit or another colon (a named or numbered marker, a cast);
// '@' or '$' starting a name.
bool ulnAnalyzeStmtIsUncertainAt(const char *aText, int32_t aLength, int32_t aAt)
{
    char sChar = aText[aAt];
    char sNext = aAt + 1 < aLength ? aText[aAt + 1] : '\0';
    if (sChar == '?' || sChar == ':') {
        bool sDigit = (vqpCharClassOf(sNext) & VQP_CHAR_CLASS_DIGIT) != 0;
        return sDigit || (sChar == ':' && (sNext == ':' || ulnAnalyzeStmtIsNameChar(sNext)));
    }
    return ulnAnalyzeStmtStartsPrefixedName(aText, aLength, aAt);
}

// For an identifier in brackets or backticks or a line comment after '#' starting at
// aText[aAt] (a server may not read them as such): the index after it when it holds no
// markup, so that every reading of it counts the same; -1 when it holds some, or for any
// other byte. A '#' before a name byte is a marker to some servers ('#x'), so never such
// a comment. The look ends at the first markup, so a text of many openers is still read
// in one pass.
int32_t ulnAnalyzeStmtPlainRegionEnd(const char *aText, int32_t aLength, int32_t aAt)
{
    char sChar = aText[aAt];
    if (sChar != '[' && sChar != '`' && sChar != '#') {
        return -1;
    }
    if (sChar == '#' && aAt + 1 < aLength && ulnAnalyzeStmtIsNameChar(aText[aAt + 1])) {
        return -1;
    }
    char sCloser = sChar == '[' ? ']' : sChar == '#' ? '\n' : '`';
    for (int32_t i = aAt + 1; i < aLength; i++) {
        if (aText[i] == sCloser) {
            return i + 1;
        }
        if (ulnAnalyzeStmtIsMarkupAt(aText, aLength, i)) {
            return -1;
        }
    }
    return aLength;
}

// The end of the quote that starts at aText[aAt]. *aUncertain is set when a server may
// end it elsewhere: a backslash in it (an escape to some).
int32_t ulnAnalyzeStmtSkipQuote(const char *aText, int32_t aLength, int32_t aAt, bool *aUncertain)
{
    const char sCloser[2] = {aText[aAt], '\0'};
    int32_t    sEnd = ulnAnalyzeStmtSkipTo(aText, aLength, aAt + 1, sCloser);
    *aUncertain = *aUncertain || memchr(aText + aAt + 1, '\\', (size_t)(sEnd - aAt - 1)) != nullptr;
    return sEnd;
}

// The first byte from aFrom before aEnd that is no white space, or aEnd.
int32_t ulnAnalyzeStmtSkipSpace(const char *aText, int32_t aFrom, int32_t aEnd)
{
    while (aFrom < aEnd && (vqpCharClassOf(aText[aFrom]) & VQP_CHAR_CLASS_SPACE) != 0) {
        aFrom++;
    }
    return aFrom;
}

// Walks the markers of aText in order, question marks and names together, passing over
// quotes and comments. aOnName(name, length, position) is called for each named marker
// and stops the walk with -1 when it fails. aOnPlain(index) is called for each byte read
// as plain text before it is read, and for each byte of a region in brackets or
// backticks or a '#' comment passed over, and of the part of a comment another server
// may read otherwise (ulnAnalyzeStmtCommentEnd), where they hold no markup (a server may
// read them as plain text); a named marker's name is no plain text. *aUncertain, when
// given, is set when a server may count the text's markers otherwise than the walk
// (ulnAnalyzeStmtIsUncertainAt, ulnAnalyzeStmtSkipQuote, markup in a comment's part
// another server reads otherwise). Returns the number of markers, or -1.
template <typename tOnName, typename tOnPlain>
int64_t ulnAnalyzeStmtWalk(const char *aText, int32_t aLength, tOnName aOnName, tOnPlain aOnPlain,
                           bool *aUncertain = nullptr)
{
    bool    sUncertain = false;
    int64_t sPosition = 0;
    int32_t i = 0;
    while (i < aLength) {
        char sChar = aText[i];
        char sNext = i + 1 < aLength ? aText[i + 1] : '\0';
        if (sChar == '\'' || sChar == '"') {
            i = ulnAnalyzeStmtSkipQuote(aText, aLength, i, &sUncertain);
            continue;
        }
        int32_t sDoubtFrom = 0;
        int32_t sCommentEnd =
            sChar == '-' || sChar == '/' ? ulnAnalyzeStmtCommentEnd(aText, aLength, i, &sDoubtFrom) : -1;
        if (sCommentEnd >= 0) {
            if (ulnAnalyzeStmtHoldsMarkup(aText, sDoubtFrom, sCommentEnd)) {
                sUncertain = true;
            } else {
                for (int32_t k = sDoubtFrom; k < sCommentEnd; k++) {
                    aOnPlain(k);
                }
            }
            i = sCommentEnd;
            continue;
        }
        int32_t sPlainEnd = ulnAnalyzeStmtPlainRegionEnd(aText, aLength, i);
        if (sPlainEnd >= 0) {
            for (; i < sPlainEnd; i++) {
                aOnPlain(i);
            }
            continue;
        }
        aOnPlain(i);
        // A region holding markup is read on as plain text, as the scan always has.
        sUncertain = sUncertain || sChar == '[' || sChar == '`' || sChar == '#' ||
                     ulnAnalyzeStmtIsUncertainAt(aText, aLength, i);
        if (sChar == '?') {
            sPosition++;
            i++;
        } else if (sChar == ':' && i + 1 < aLength) {
            if ((vqpCharClassOf(sNext) & VQP_CHAR_CLASS_DIGIT) != 0) {
                i += 2;
            } else if (sNext == '_' || (vqpCharClassOf(sNext) & VQP_CHAR_CLASS_ALPHA) != 0) {
                int32_t sEnd = i + 1;
                while (sEnd < aLength && ulnAnalyzeStmtIsNameChar(aText[sEnd])) {
                    sEnd++;
                }
                sPosition++;
                if (aOnName(aText + i + 1, (uint32_t)(sEnd - i - 1), sPosition) != 0) {
                    return -1;
                }
                i = sEnd;
            } else {
                i++;
            }
        } else {
            i++;
        }
    }
    if (aUncertain != nullptr) {
        *aUncertain = sUncertain;
    }
    return sPosition;
}

// A walk's callbacks that take nothing.
int32_t ulnAnalyzeStmtNoName(const char *, uint32_t, int64_t) { return 0; }
void    ulnAnalyzeStmtNoPlain(int32_t) {}

// True when aWord (aWordLength bytes, ASCII upper case) stands at aText[aAt] as a word
// of its own, in any case: no name byte just before it or just after it.
bool ulnAnalyzeStmtIsWordAt(const char *aText, int32_t aLength, int32_t aAt, const char *aWord, int32_t aWordLength)
{
    if (aLength - aAt < aWordLength) {
        return false;
    }
    for (int32_t k = 0; k < aWordLength; k++) {
        if (vqpCharToUpper((unsigned char)aText[aAt + k]) != (unsigned char)aWord[k]) {
            return false;
        }
    }
    return (aAt == 0 || !ulnAnalyzeStmtIsNameChar(aText[aAt - 1])) &&
           (aAt + aWordLength == aLength || !ulnAnalyzeStmtIsNameChar(aText[aAt + aWordLength]));
}

}  // namespace

int32_t ulnAnalyzeStmtStrip(ulnAnalyzeStmt *aAnalyzeStmt, const char *aText, int32_t aLength)
{
    if (aAnalyzeStmt == nullptr) {
        return -1;
    }
    int64_t sMarkers = ulnAnalyzeStmtWalk(
        aText, aLength,
        [aAnalyzeStmt](const char *aName, uint32_t aNameLength, int64_t aPosition) {
            if (ulnAnalyzeStmtAddPosition(aAnalyzeStmt, aName, aNameLength, (uint16_t)aPosition) != 0) {
                return -1;
            }
            aAnalyzeStmt->mNamedMarkerCount++;
            return 0;
        },
        ulnAnalyzeStmtNoPlain);
    return sMarkers < 0 ? -1 : 0;
}

int32_t ulnAnalyzeStmtCommentEnd(const char *aText, int32_t aLength, int32_t aAt, int32_t *aDoubtFrom)
{
    char sChar = aText[aAt];
    char sNext = aAt + 1 < aLength ? aText[aAt + 1] : '\0';
    if (sChar == '/' && sNext == '*') {
        int32_t sEnd = ulnAnalyzeStmtSkipTo(aText, aLength, aAt + 2, "*/");
        *aDoubtFrom = sEnd;
        for (int32_t k = aAt + 2; k + 1 < sEnd; k++) {
            if (aText[k] == '/' && aText[k + 1] == '*') {
                *aDoubtFrom = k;
                break;
            }
        }
        return sEnd;
    }
    if (sNext != sChar || (sChar != '-' && sChar != '/')) {
        return -1;
    }
    const int32_t sFrom = aAt + 2;
    const void   *sNewline = memchr(aText + sFrom, '\n', (size_t)(aLength - sFrom));
    const int32_t sEnd = sNewline != nullptr ? (int32_t)(static_cast<const char *>(sNewline) - aText) + 1 : aLength;
    if (sChar == '/') {
        *aDoubtFrom = aAt + 1;
        return sEnd;
    }
    // The first carriage return is the one before the newline, or one alone.
    const void   *sReturn = memchr(aText + sFrom, '\r', (size_t)(sEnd - sFrom));
    const int32_t sAfter = sReturn != nullptr ? (int32_t)(static_cast<const char *>(sReturn) - aText) + 1 : sEnd;
    *aDoubtFrom = ulnAnalyzeStmtSkipSpace(aText, sAfter, sEnd);
    return sEnd;
}

uint16_t ulnAnalyzeStmtCountMarkers(const char *aText, int32_t aLength, bool *aUncertain)
{
    if (aUncertain != nullptr) {
        *aUncertain = false;
    }
    if (aText == nullptr) {
        return 0;
    }
    int64_t sMarkers = ulnAnalyzeStmtWalk(aText, aLength, ulnAnalyzeStmtNoName, ulnAnalyzeStmtNoPlain, aUncertain);
    return sMarkers > UINT16_MAX ? (uint16_t)UINT16_MAX : (uint16_t)sMarkers;
}

bool ulnAnalyzeStmtMayHoldWord(const char *aText, int32_t aLength, const char *aWord)
{
    if (aText == nullptr) {
        return false;
    }
    const int32_t sWordLength = (int32_t)strlen(aWord);
    // A text that holds the word nowhere, as most do, needs no walk: a look for its first
    // letter, in either case, finds where it may start.
    const char *sEnd = aText + aLength;
    const char *sAt = aText;
    for (; sAt < sEnd; sAt++) {
        if ((*sAt | 0x20) == (aWord[0] | 0x20) &&
            ulnAnalyzeStmtIsWordAt(aText, aLength, (int32_t)(sAt - aText), aWord, sWordLength)) {
            break;
        }
    }
    if (sAt >= sEnd) {
        return false;
    }
    bool sUncertain = false;
    bool sHolds = false;
    (void)ulnAnalyzeStmtWalk(
        aText, aLength, ulnAnalyzeStmtNoName,
        [&](int32_t aAt) { sHolds = sHolds || ulnAnalyzeStmtIsWordAt(aText, aLength, aAt, aWord, sWordLength); },
        &sUncertain);
    return sHolds || sUncertain;
}

/* ---- the statements a server may read in a text ---- */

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

ulnAnalyzeStmtStarts ulnAnalyzeStmtReadStarts(const char *aText, int32_t aLength, const char *const *aWords,
                                              uint32_t aWordCount)
{
    if (aText == nullptr || aLength <= 0) {
        return {.mMore = false, .mWords = 0};
    }
    return StatementStarts(aText, aLength, aWords, aWordCount).run();
}


int32_t ulnAnalyzeStmtCreate(ulnAnalyzeStmt **aAnalyzeStmt, const char *aText, int32_t aLength)
{
    if (aAnalyzeStmt == nullptr) {
        return -1;
    }
    if (aText == nullptr || aLength <= 0) {
        *aAnalyzeStmt = nullptr;
        return 0;
    }
    void *sMemory = nullptr;
    if (!VQP_RC_IS_SUCCESS(vqpMemAlloc(&sMemory, sizeof(ulnAnalyzeStmt)))) {
        return -1;
    }
    ulnAnalyzeStmt *sAnalyzeStmt = static_cast<ulnAnalyzeStmt *>(sMemory);
    vqlMemAreaCreate(&sAnalyzeStmt->mMemArea, ULN_ANALYZE_STMT_CHUNK_SIZE);
    vqlMemAreaGetSnapshot(&sAnalyzeStmt->mMemArea, &sAnalyzeStmt->mSnapshot);
    ulnAnalyzeStmtClear(sAnalyzeStmt);
    if (ulnAnalyzeStmtStrip(sAnalyzeStmt, aText, aLength) != 0) {
        vqlMemAreaDestroy(&sAnalyzeStmt->mMemArea);
        vqpMemFree(sAnalyzeStmt);
        return -1;
    }
    *aAnalyzeStmt = sAnalyzeStmt;
    return 0;
}

int32_t ulnAnalyzeStmtReInit(ulnAnalyzeStmt **aAnalyzeStmt, const char *aText, int32_t aLength)
{
    if (aAnalyzeStmt == nullptr || *aAnalyzeStmt == nullptr || aText == nullptr || aLength <= 0) {
        return 0;
    }
    ulnAnalyzeStmt *sAnalyzeStmt = *aAnalyzeStmt;
    vqlMemAreaFreeToSnapshot(&sAnalyzeStmt->mMemArea, &sAnalyzeStmt->mSnapshot);
    ulnAnalyzeStmtClear(sAnalyzeStmt);
    if (ulnAnalyzeStmtStrip(sAnalyzeStmt, aText, aLength) != 0) {
        ulnAnalyzeStmtDestroy(aAnalyzeStmt);
        return -1;
    }
    return 0;
}

void ulnAnalyzeStmtDestroy(ulnAnalyzeStmt **aAnalyzeStmt)
{
    if (aAnalyzeStmt == nullptr || *aAnalyzeStmt == nullptr) {
        return;
    }
    vqlMemAreaFreeAll(&(*aAnalyzeStmt)->mMemArea);
    vqlMemAreaDestroy(&(*aAnalyzeStmt)->mMemArea);
    vqpMemFree(*aAnalyzeStmt);
    *aAnalyzeStmt = nullptr;
}

int32_t ulnAnalyzeStmtGetPosArr(ulnAnalyzeStmt *aAnalyzeStmt, const char *aName, uint16_t **aPosArr,
                                uint16_t *aPosCount)
{
    if (aAnalyzeStmt == nullptr || aName == nullptr || aPosArr == nullptr || aPosCount == nullptr) {
        return -1;
    }
    *aPosArr = nullptr;
    *aPosCount = 0;
    if (aAnalyzeStmt->mNamedMarkerCount == 0) {
        return -1;
    }
    ulnAnalyzeStmtName *sName = ulnAnalyzeStmtFind(aAnalyzeStmt, aName, (uint32_t)strlen(aName));
    if (sName == nullptr) {
        return -1;
    }
    *aPosArr = sName->mPosArr;
    *aPosCount = sName->mPosCount;
    return 0;
}
