// The SQL text scanners and the keyset texts.

#include "ul/uln/ulnPrepText.h"

#include <array>
#include <cstring>
#include <initializer_list>

#include "core/vqp/vqp.h"
#include "ul/uln/uln.h"
#include "ul/uln/ulnAnalyzeStmt.h"
#include "ul/uln/ulnKeyset.h"

namespace {

bool ulnPrepIsSpace(char aChar) { return (vqpCharClassOf(aChar) & VQP_CHAR_CLASS_SPACE) != 0; }

bool ulnPrepEqualsNoCase(const char *aText, const char *aKeyword, int32_t aLength)
{
    for (int32_t i = 0; i < aLength; i++) {
        if (vqpCharToUpper((unsigned char)aText[i]) != (unsigned char)aKeyword[i]) {
            return false;
        }
    }
    return true;
}

// Index just past the next aCloser (one or two characters) from aFrom, or the length.
int32_t ulnPrepSkipPast(const char *aText, int32_t aLength, int32_t aFrom, const char *aCloser)
{
    int32_t sCloserLen = (int32_t)strlen(aCloser);
    for (int32_t i = aFrom; i + sCloserLen <= aLength; i++) {
        if (memcmp(aText + i, aCloser, (size_t)sCloserLen) == 0) {
            return i + sCloserLen;
        }
    }
    return aLength;
}

// Quoted and parenthesised runs and comments that both the significant-character and
// the FROM scanners pass over; the index after the run, or -1 when none starts at i. A
// comment ends where the marker scan ends it (ulnAnalyzeStmtCommentEnd); *aDoubt is set
// when another server may read part of it otherwise.
int32_t ulnPrepSkipRun(const char *aText, int32_t aLength, int32_t i, bool *aDoubt)
{
    switch (aText[i]) {
    case '"':
        return ulnPrepSkipPast(aText, aLength, i + 1, "\"");
    case '\'':
        return ulnPrepSkipPast(aText, aLength, i + 1, "'");
    case '(':
        return ulnPrepSkipPast(aText, aLength, i + 1, ")");
    case '-':
    case '/': {
        int32_t sDoubtFrom = 0;
        int32_t sEnd = ulnAnalyzeStmtCommentEnd(aText, aLength, i, &sDoubtFrom);
        *aDoubt = *aDoubt || (sEnd >= 0 && sDoubtFrom < sEnd);
        return sEnd;
    }
    default:
        return -1;
    }
}

// The index of the text's first significant byte from aStart (white space, comments and
// quoted and parenthesised runs passed over), or the length. *aDoubt is set when a
// comment passed over may be read otherwise by a server (ulnAnalyzeStmtCommentEnd), so
// that the server's first word may be another.
int32_t ulnPrepIndexOfFirstWord(const char *aText, int32_t aLength, int32_t aStart, bool *aDoubt)
{
    int32_t i = aStart;
    while (i < aLength) {
        char sChar = aText[i];
        if (sChar == '\t' || sChar == '\n' || sChar == '\r' || sChar == ' ') {
            i++;
            continue;
        }
        int32_t sAfter = ulnPrepSkipRun(aText, aLength, i, aDoubt);
        if (sAfter >= 0) {
            i = sAfter;
        } else if (sChar == '-' || sChar == '/') {
            i++;
        } else {
            return i;
        }
    }
    return i;
}

bool ulnPrepIsSelectAt(const char *aText, int32_t aLength, int32_t aAt)
{
    return aAt + 6 < aLength && ulnPrepEqualsNoCase(aText + aAt, "SELECT", 6);
}

bool ulnPrepIsFromBefore(char aChar) { return ulnPrepIsSpace(aChar) || strchr("\"')/", aChar) != nullptr; }
bool ulnPrepIsFromAfter(char aChar) { return ulnPrepIsSpace(aChar) || strchr("\"(-/", aChar) != nullptr; }

// Words after a table name that end the table reference instead of naming an alias.
const char *const kClauseWords[] = {"FOR",   "WHERE", "GROUP",   "UNION",    "MINUS", "START",
                                    "ORDER", "LIMIT", "HAVING",  "CONNECT",  "INTERSECT"};

bool ulnPrepIsClauseWord(const char *aWord, int32_t aLength)
{
    for (const char *sKeyword : kClauseWords) {
        if ((int32_t)strlen(sKeyword) == aLength && ulnPrepEqualsNoCase(aWord, sKeyword, aLength)) {
            return true;
        }
    }
    return false;
}

// The first words of statements that change rows, and return none unless a clause of
// kRowsTooWords says otherwise.
const char *const kRowChangeWords[] = {"INSERT", "UPDATE", "DELETE"};

// The clauses that make a statement that changes rows return the rows it changed.
const char *const kRowsTooWords[] = {"RETURNING"};

// Whether a statement that changes rows may return rows as well: a clause of
// kRowsTooWords may stand outside its quotes and comments.
bool ulnPrepMayReturnRowsToo(const char *aText, int32_t aLength)
{
    for (const char *sWord : kRowsTooWords) {
        if (ulnAnalyzeStmtMayHoldWord(aText, aLength, sWord)) {
            return true;
        }
    }
    return false;
}

bool ulnPrepIsWordPart(char aChar)
{
    return aChar == '_' || (vqpCharClassOf(aChar) & (VQP_CHAR_CLASS_ALPHA | VQP_CHAR_CLASS_DIGIT)) != 0;
}

int32_t ulnPrepBuildProwidText(char *aBuffer, int32_t aCapacity, int32_t *aLength, const char *aHead,
                               const char *aTail, int32_t aTailLength)
{
    if (aBuffer == nullptr || aCapacity < aTailLength + ULN_PREP_PROWID_HEAD_LEN + 1) {
        return -1;
    }
    memcpy(aBuffer, aHead, ULN_PREP_PROWID_HEAD_LEN);
    memcpy(aBuffer + ULN_PREP_PROWID_HEAD_LEN, aTail, (size_t)aTailLength);
    aBuffer[ULN_PREP_PROWID_HEAD_LEN + aTailLength] = '\0';
    if (aLength != nullptr) {
        *aLength = aTailLength + ULN_PREP_PROWID_HEAD_LEN;
    }
    return 0;
}

}  // namespace

int32_t ulnPrepIndexOfNonWhitespaceAndComment(ulnFnContext *aFnContext, const char *aText, int32_t aLength,
                                              int32_t aStart)
{
    (void)aFnContext;
    bool sDoubt = false;
    return ulnPrepIndexOfFirstWord(aText, aLength, aStart, &sDoubt);
}

int32_t ulnPrepIndexOfSelect(ulnFnContext *aFnContext, const char *aText, int32_t aLength, int32_t aStart)
{
    int32_t i = ulnPrepIndexOfNonWhitespaceAndComment(aFnContext, aText, aLength, aStart);
    return ulnPrepIsSelectAt(aText, aLength, i) ? i : -1;
}

int32_t ulnPrepIndexOfSelectFromStart(ulnFnContext *aFnContext, const char *aText, int32_t aLength)
{
    return ulnPrepIndexOfSelect(aFnContext, aText, aLength, 0);
}

bool ulnPrepIsSelect(ulnFnContext *aFnContext, const char *aText, int32_t aLength)
{
    return ulnPrepIndexOfSelectFromStart(aFnContext, aText, aLength) >= 0;
}

ulnPrepTextResults ulnPrepResultsOfText(ulnFnContext *aFnContext, const char *aText, int32_t aLength)
{
    (void)aFnContext;
    bool    sDoubt = false;
    int32_t i = ulnPrepIndexOfFirstWord(aText, aLength, 0, &sDoubt);
    if (sDoubt) {
        return ULN_PREP_RESULTS_UNKNOWN;
    }
    if (ulnPrepIsSelectAt(aText, aLength, i)) {
        return ULN_PREP_RESULTS_ROWS;
    }
    for (const char *sWord : kRowChangeWords) {
        int32_t sEnd = i + (int32_t)strlen(sWord);
        if (sEnd < aLength && ulnPrepEqualsNoCase(aText + i, sWord, sEnd - i) && !ulnPrepIsWordPart(aText[sEnd])) {
            return ulnPrepMayReturnRowsToo(aText, aLength) ? ULN_PREP_RESULTS_UNKNOWN : ULN_PREP_RESULTS_NONE;
        }
    }
    return ULN_PREP_RESULTS_UNKNOWN;
}

namespace {

constexpr uint64_t kKeyBasis = 14695981039346656037ull;  // 64-bit FNV-1a
constexpr uint64_t kKeyPrime = 1099511628211ull;

uint64_t addToKey(uint64_t aKey, char aChar) { return (aKey ^ vqpCharToUpper((unsigned char)aChar)) * kKeyPrime; }
// 0 stands for no name.
uint64_t nonZero(uint64_t aKey) { return aKey != 0 ? aKey : 1; }

// A text's words one after another, past spaces and comments as the first-word look
// passes them; a word is a run of letters, digits and '_'.
class TextWords {
public:
    TextWords(const char *aText, int32_t aLength) : mText(aText), mLength(aLength) {}

    // The next word when it is aWord (it is then passed). The next word is found once
    // however many words it is compared with.
    bool take(const char *aWord)
    {
        if (mNextFrom != mAt) {
            mNextStart = start();
            mNextEnd = end(mNextStart);
            mNextFrom = mAt;
        }
        const int32_t sLength = mNextEnd - mNextStart;
        if (sLength != (int32_t)strlen(aWord) || !ulnPrepEqualsNoCase(mText + mNextStart, aWord, sLength)) {
            return false;
        }
        mAt = mNextEnd;
        return true;
    }
    // The next one of aWords, if any.
    void takeAny(std::initializer_list<const char *> aWords)
    {
        for (const char *sWord : aWords) {
            if (take(sWord)) {
                return;
            }
        }
    }
    // The key of the name that comes next (it is then passed): a word, or a name in
    // double or single quotes or backticks (a doubled closer inside stands for one) or
    // in brackets. 0 where it cannot be read for certain: none, empty, unclosed, or with
    // a byte beyond ASCII, whose case a server may fold otherwise than the key.
    uint64_t name()
    {
        const int32_t sStart = start();
        if (sStart >= mLength) {
            return 0;
        }
        const char sOpener = mText[sStart];
        const char sCloser = sOpener == '[' ? ']' : sOpener;
        if (sOpener != '"' && sOpener != '\'' && sOpener != '`' && sOpener != '[') {
            const int32_t sEnd = end(sStart);
            mAt = sEnd;
            return sEnd > sStart ? ulnPrepSavepointKey(mText + sStart, sEnd - sStart) : 0;
        }
        uint64_t sKey = kKeyBasis;
        for (int32_t i = sStart + 1; i < mLength; i++) {
            const bool sDoubled = sCloser != ']' && i + 1 < mLength && mText[i + 1] == sCloser;
            if (mText[i] == sCloser && !sDoubled) {
                mAt = i + 1;
                return i > sStart + 1 ? nonZero(sKey) : 0;
            }
            if ((unsigned char)mText[i] >= 0x80) {
                return 0;
            }
            sKey = addToKey(sKey, mText[i]);
            i += mText[i] == sCloser ? 1 : 0;
        }
        return 0;
    }
    // Whether nothing but spaces, comments and an ending ';' follows.
    bool atEnd()
    {
        int32_t i = start();
        if (i < mLength && mText[i] == ';') {
            mAt = i + 1;
            i = start();
        }
        return i >= mLength;
    }

    // A comment passed over that a server may read otherwise: the words may be others.
    bool doubt() const { return mDoubt; }

private:
    // The next word's start: past spaces and comments, as the first-word look passes
    // them, but not past a quoted name.
    int32_t start()
    {
        int32_t i = mAt;
        while (i < mLength) {
            if (ulnPrepIsSpace(mText[i])) {
                i++;
                continue;
            }
            // A byte order mark where a token may begin is white space to the server; right
            // after a word it is part of the word.
            if ((i == 0 || !ulnAnalyzeStmtIsNameChar(mText[i - 1])) &&
                ulnAnalyzeStmtByteOrderMarkAt(mText, mLength, i)) {
                i += ULN_ANALYZE_STMT_BOM_LENGTH;
                continue;
            }
            int32_t sAfter = mText[i] == '-' || mText[i] == '/' ? ulnPrepSkipRun(mText, mLength, i, &mDoubt) : -1;
            if (sAfter < 0) {
                break;
            }
            i = sAfter;
        }
        return i;
    }
    int32_t end(int32_t aStart)
    {
        int32_t i = aStart;
        while (i < mLength && ulnPrepIsWordPart(mText[i])) {
            i++;
        }
        return i;
    }

    const char *mText;
    int32_t     mLength;
    int32_t     mAt = 0;
    int32_t     mNextFrom = -1;  // the place mNextStart and mNextEnd were found from
    int32_t     mNextStart = 0;
    int32_t     mNextEnd = 0;
    bool        mDoubt = false;
};

// A transaction text that names a savepoint; without a name read for certain it is
// none of the statements the journal follows.
ulnPrepTextTran named(ulnPrepTextTran aTran, uint64_t aKey, uint64_t *aName)
{
    *aName = aKey;
    return aKey != 0 ? aTran : ULN_PREP_TRAN_UNREAD;
}

// The transaction statement the text's first words make, ULN_PREP_TRAN_UNREAD for one
// the words that follow leave uncertain (a transaction's name after TRANSACTION, say),
// ULN_PREP_TRAN_NONE for a text that opens with no transaction word.
ulnPrepTextTran tranOfWords(TextWords &aWords, uint64_t *aName)
{
    if (aWords.take("COMMIT") || aWords.take("END")) {
        aWords.takeAny({"WORK", "TRANSACTION"});
        return ULN_PREP_TRAN_COMMIT;
    }
    if (aWords.take("SAVEPOINT")) {
        return named(ULN_PREP_TRAN_SAVEPOINT, aWords.name(), aName);
    }
    if (aWords.take("RELEASE")) {
        aWords.takeAny({"SAVEPOINT"});
        return named(ULN_PREP_TRAN_RELEASE, aWords.name(), aName);
    }
    if (!aWords.take("ROLLBACK")) {
        return ULN_PREP_TRAN_NONE;
    }
    aWords.takeAny({"WORK", "TRANSACTION"});
    if (!aWords.take("TO")) {
        return ULN_PREP_TRAN_ROLLBACK;
    }
    aWords.takeAny({"SAVEPOINT"});
    return named(ULN_PREP_TRAN_ROLLBACK_TO, aWords.name(), aName);
}

// The words that may begin a transaction statement, and what a text where one may is,
// in the order the look tries them: a commit first, which the others do not rule out,
// then a rollback, which savepoints do not.
struct TranWord {
    const char     *mWord;
    ulnPrepTextTran mTran;
};
constexpr TranWord kTranWords[] = {
    {"COMMIT", ULN_PREP_TRAN_MAY_COMMIT},  {"END", ULN_PREP_TRAN_MAY_COMMIT},
    {"ROLLBACK", ULN_PREP_TRAN_MAY_ROLLBACK}, {"SAVEPOINT", ULN_PREP_TRAN_UNREAD},
    {"RELEASE", ULN_PREP_TRAN_UNREAD},
};
constexpr uint32_t kTranWordCount = sizeof(kTranWords) / sizeof(kTranWords[0]);
constexpr std::array<const char *, kTranWordCount> kTranWordTexts = [] {
    std::array<const char *, kTranWordCount> sTexts = {};
    for (uint32_t i = 0; i < kTranWordCount; i++) {
        sTexts[i] = kTranWords[i].mWord;
    }
    return sTexts;
}();

}  // namespace

ulnPrepTextTran ulnPrepTranOfText(const char *aText, int32_t aLength, uint64_t *aName, bool *aSingle)
{
    bool sSingle = true;
    if (aSingle == nullptr) {
        aSingle = &sSingle;
    }
    *aName = 0;
    *aSingle = true;
    if (aText == nullptr || aLength <= 0) {
        return ULN_PREP_TRAN_NONE;
    }
    TextWords       sWords(aText, aLength);
    ulnPrepTextTran sTran = tranOfWords(sWords, aName);
    if (sTran != ULN_PREP_TRAN_NONE && sTran != ULN_PREP_TRAN_UNREAD && sWords.atEnd() && !sWords.doubt()) {
        return sTran;
    }
    *aName = 0;
    // Without a ';' the text's start is its one statement's, and where every server reads
    // the comments before its first word alike (a '#' may open one), that word decides.
    if (sTran == ULN_PREP_TRAN_NONE && !sWords.doubt() && memchr(aText, ';', (size_t)aLength) == nullptr &&
        memchr(aText, '#', (size_t)aLength) == nullptr) {
        return ULN_PREP_TRAN_NONE;
    }
    // The server may read a transaction statement the words above do not tell for
    // certain: its answer decides, and the give-up counts on nothing of it.
    const ulnAnalyzeStmtStarts sStarts =
        ulnAnalyzeStmtReadStarts(aText, aLength, kTranWordTexts.data(), kTranWordCount);
    *aSingle = !sStarts.mMore;
    for (uint32_t i = 0; i < kTranWordCount; i++) {
        if ((sStarts.mWords & (1u << i)) != 0) {
            return kTranWords[i].mTran;
        }
    }
    return sTran == ULN_PREP_TRAN_NONE ? ULN_PREP_TRAN_NONE : ULN_PREP_TRAN_UNREAD;
}

uint64_t ulnPrepSavepointKey(const char *aName, int32_t aLength)
{
    uint64_t sKey = kKeyBasis;
    for (int32_t i = 0; i < aLength; i++) {
        sKey = addToKey(sKey, aName[i]);
    }
    return nonZero(sKey);
}

int32_t ulnPrepIndexOfFrom(ulnFnContext *aFnContext, const char *aText, int32_t aLength, int32_t aStart)
{
    (void)aFnContext;
    int32_t i = aStart < 0 ? 0 : aStart;
    bool    sDoubt = false;
    while (i < aLength) {
        int32_t sAfter = ulnPrepSkipRun(aText, aLength, i, &sDoubt);
        if (sAfter >= 0) {
            i = sAfter;
            continue;
        }
        if ((aText[i] == 'F' || aText[i] == 'f') && i > 0 && i + 5 < aLength && ulnPrepIsFromBefore(aText[i - 1]) &&
            ulnPrepEqualsNoCase(aText + i, "FROM", 4) && ulnPrepIsFromAfter(aText[i + 4])) {
            return i;
        }
        i++;
    }
    return -1;
}

int32_t ulnPrepIndexOfIdEnd(ulnFnContext *aFnContext, const char *aText, int32_t aLength, int32_t aPosition)
{
    if (aPosition == aLength || aPosition < 0) {
        return -1;
    }
    if (aPosition > aLength) {
        return aLength;
    }
    int32_t i = aPosition;
    if (ulnPrepIsSpace(aText[i])) {
        i = ulnPrepIndexOfNonSpace(aFnContext, aText, aLength, i);
        if (i < 0) {
            return -1;
        }
    }
    while (i < aLength) {
        char sChar = aText[i];
        if (sChar == '"') {
            i = ulnPrepSkipPast(aText, aLength, i + 1, "\"");
        } else if (sChar == '.' || sChar == '_' || (vqpCharClassOf(sChar) & VQP_CHAR_CLASS_ALNUM) != 0) {
            i++;
        } else {
            return i;
        }
    }
    return aLength;
}

int32_t ulnPrepIndexOfNonSpace(ulnFnContext *aFnContext, const char *aText, int32_t aLength, int32_t aPosition)
{
    (void)aFnContext;
    if (aPosition == aLength || aPosition < 0) {
        return -1;
    }
    if (aPosition > aLength) {
        return aPosition;
    }
    for (int32_t i = aPosition; i < aLength; i++) {
        if (!ulnPrepIsSpace(aText[i])) {
            return i;
        }
    }
    return -1;
}

int32_t ulnPrepIndexOfFromEnd(ulnFnContext *aFnContext, const char *aText, int32_t aLength, int32_t aStart)
{
    int32_t sFrom = ulnPrepIndexOfFrom(aFnContext, aText, aLength, aStart);
    if (sFrom < 0) {
        return -1;
    }
    int32_t sTableEnd = ulnPrepIndexOfIdEnd(aFnContext, aText, aLength, sFrom + 4);
    if (sTableEnd < 0) {
        return -1;
    }
    // The end of the text counts as its NUL.
    if (sTableEnd >= aLength || aText[sTableEnd] == ';' || aText[sTableEnd] == '\0') {
        return sTableEnd;
    }
    int32_t sWord = ulnPrepIndexOfNonSpace(aFnContext, aText, aLength, sTableEnd);
    if (sWord < 0) {
        return sTableEnd;
    }
    int32_t sWordEnd = ulnPrepIndexOfIdEnd(aFnContext, aText, aLength, sWord);
    int32_t sWordLen = sWordEnd - sWord;
    if (sWordLen == 2) {
        if (ulnPrepEqualsNoCase(aText + sWord, "AS", 2)) {
            return ulnPrepIndexOfIdEnd(aFnContext, aText, aLength, sWordEnd);
        }
        return sTableEnd;  // a two-letter word is not taken as an alias
    }
    return ulnPrepIsClauseWord(aText + sWord, sWordLen) ? sTableEnd : sWordEnd;
}

int32_t ulnPrepBuildSelectForChkErr(ulnFnContext *aFnContext, char *aBuffer, int32_t aCapacity, int32_t *aLength,
                                    const char *aText, int32_t aTextLength)
{
    int32_t sSelect = ulnPrepIndexOfSelectFromStart(aFnContext, aText, aTextLength);
    if (sSelect < 0) {
        return -1;
    }
    int32_t sTail = sSelect + 6;
    return ulnPrepBuildProwidText(aBuffer, aCapacity, aLength, "SELECT _PROWID,", aText + sTail, aTextLength - sTail);
}

int32_t ulnPrepBuildSelectForKeyset(ulnFnContext *aFnContext, char *aBuffer, int32_t aCapacity, int32_t *aLength,
                                    const char *aText, int32_t aTextLength)
{
    int32_t sFrom = ulnPrepIndexOfFrom(aFnContext, aText, aTextLength, 0);
    if (sFrom < 0) {
        return -1;
    }
    return ulnPrepBuildProwidText(aBuffer, aCapacity, aLength, "SELECT _PROWID ", aText + sFrom, aTextLength - sFrom);
}

int32_t ulnPrepBuildSelectBaseForRowset(ulnFnContext *aFnContext, const char *aText, int32_t aTextLength)
{
    static const char kTail[] = " WHERE _PROWID IN (?";
    const int32_t     kTailLen = (int32_t)sizeof(kTail) - 1;

    ulnStmt *sStmt = aFnContext->mHandle.mStmt;
    int32_t  sSelect = ulnPrepIndexOfSelectFromStart(aFnContext, aText, aTextLength);
    if (sSelect < 0) {
        return -1;
    }
    int32_t sEnd = ulnPrepIndexOfFromEnd(aFnContext, aText, aTextLength, sSelect);
    if (sEnd < 0) {
        return -1;
    }
    int32_t  sSegment = sEnd - (sSelect + 6);
    uint32_t sRows = ulnKeysetRefetchWindow(ulnCacheCalcBlockSizeOfOneFetch(sStmt->mCache, &sStmt->mCursor));
    int64_t  sSize = (int64_t)sSegment + 3 * (int64_t)sRows + 34;
    if (sSize > INT32_MAX || ulnStmtEnsureReallocQstrForRowset(sStmt, (int32_t)sSize) != 0) {
        return -1;
    }
    char *sOut = sStmt->mQstrForRowset;
    memcpy(sOut, "SELECT _PROWID,", ULN_PREP_PROWID_HEAD_LEN);
    memcpy(sOut + ULN_PREP_PROWID_HEAD_LEN, aText + sSelect + 6, (size_t)sSegment);
    memcpy(sOut + ULN_PREP_PROWID_HEAD_LEN + sSegment, kTail, (size_t)kTailLen);
    sStmt->mQstrForRowsetBaseLen = sSegment + ULN_PREP_PROWID_HEAD_LEN + kTailLen;
    sStmt->mQstrForRowsetLen = (int32_t)sStmt->mQstrForRowsetBaseLen;
    sStmt->mQstrForRowsetMarkers = 0;
    return 0;
}

int32_t ulnPrepBuildSelectForRowset(ulnFnContext *aFnContext, uint32_t aRowCount)
{
    ulnStmt *sStmt = aFnContext->mHandle.mStmt;
    if (aRowCount == sStmt->mQstrForRowsetMarkers) {
        return 0;
    }
    // The head already holds the first marker; a text without one is no query.
    if (aRowCount == 0 || sStmt->mQstrForRowsetBaseLen <= 0) {
        return -1;
    }
    int64_t sSize = sStmt->mQstrForRowsetBaseLen + 3 * (int64_t)aRowCount - 1;
    if (sSize > INT32_MAX || ulnStmtEnsureReallocQstrForRowset(sStmt, (int32_t)sSize) != 0) {
        return -1;
    }
    char *sOut = sStmt->mQstrForRowset + sStmt->mQstrForRowsetBaseLen;
    for (uint32_t i = 1; i < aRowCount; i++) {
        memcpy(sOut, ", ?", 3);
        sOut += 3;
    }
    sOut[0] = ')';
    sOut[1] = '\0';
    sStmt->mQstrForRowsetLen = (int32_t)(sSize - 1);
    sStmt->mQstrForRowsetMarkers = aRowCount;
    return 0;
}

/* ---- positioned texts ---- */

namespace {

// Appends to a text whose room was measured first: a null buffer only counts.
struct ulnPrepTextOut {
    char   *mBuffer;
    int64_t mLength;

    void text(const char *aText)
    {
        size_t sLength = strlen(aText);
        if (mBuffer != nullptr) {
            memcpy(mBuffer + mLength, aText, sLength);
        }
        mLength += (int64_t)sLength;
    }
    void quoted(const char *aName)
    {
        mLength += mBuffer != nullptr ? ulnStmtWriteQuotedName(mBuffer + mLength, aName)
                                      : ulnStmtQuotedNameLength(aName);
    }
};

typedef void (*ulnPrepPositionedWriter)(ulnPrepTextOut *aOut, ulnStmt *aStmt, const uint32_t *aIgnoreFlags);

bool ulnPrepIsIncluded(const uint32_t *aIgnoreFlags, uint16_t aColumn)
{
    return aIgnoreFlags == nullptr || aIgnoreFlags[aColumn - 1] != 1;
}

// Every included column must name its base column.
bool ulnPrepColumnsHaveBaseNames(ulnStmt *aStmt, const uint32_t *aIgnoreFlags)
{
    uint16_t sCount = ulnStmtGetColumnCount(aStmt);
    for (uint32_t i = 1; i <= sCount; i++) {
        if (!ulnPrepIsIncluded(aIgnoreFlags, i)) {
            continue;
        }
        ulnDescRec *sRec = ulnStmtGetIrdRec(aStmt, i);
        if (sRec == nullptr || sRec->mBaseColumnName[0] == '\0') {
            return false;
        }
    }
    return true;
}

void ulnPrepWriteUpdate(ulnPrepTextOut *aOut, ulnStmt *aStmt, const uint32_t *aIgnoreFlags)
{
    aOut->text("UPDATE ");
    aOut->text(aStmt->mTableNameForUpdate);
    aOut->text(" SET ");
    const char *sSeparator = "";
    uint16_t    sCount = ulnStmtGetColumnCount(aStmt);
    for (uint32_t i = 1; i <= sCount; i++) {
        if (ulnPrepIsIncluded(aIgnoreFlags, i)) {
            aOut->text(sSeparator);
            aOut->quoted(ulnStmtGetIrdRec(aStmt, i)->mBaseColumnName);
            aOut->text(" = ?");
            sSeparator = ", ";
        }
    }
    aOut->text(" WHERE _PROWID = ?");
}

void ulnPrepWriteInsert(ulnPrepTextOut *aOut, ulnStmt *aStmt, const uint32_t *aIgnoreFlags)
{
    aOut->text("INSERT INTO ");
    aOut->text(aStmt->mTableNameForUpdate);
    aOut->text(" (");
    uint32_t sIncluded = 0;
    uint16_t sCount = ulnStmtGetColumnCount(aStmt);
    for (uint32_t i = 1; i <= sCount; i++) {
        if (ulnPrepIsIncluded(aIgnoreFlags, i)) {
            aOut->text(sIncluded > 0 ? "," : "");
            aOut->quoted(ulnStmtGetIrdRec(aStmt, i)->mBaseColumnName);
            sIncluded++;
        }
    }
    aOut->text(") VALUES (?");
    for (uint32_t i = 1; i < sIncluded; i++) {
        aOut->text(", ?");
    }
    aOut->text(")");
}

// UPDATE and INSERT: rebuilt into mQstrForUpdate on every call.
int32_t ulnPrepBuildPositioned(ulnFnContext *aFnContext, const uint32_t *aIgnoreFlags,
                               ulnPrepPositionedWriter aWriter)
{
    ulnStmt *sStmt = aFnContext->mHandle.mStmt;
    if (ulnStmtBuildTableNameForUpdate(sStmt) != 0 || !ulnPrepColumnsHaveBaseNames(sStmt, aIgnoreFlags)) {
        ulnError(aFnContext, ULN_EI_HY010_SEQUENCE);
        return -1;
    }
    ulnPrepTextOut sMeasure = {.mBuffer = nullptr, .mLength = 0};
    aWriter(&sMeasure, sStmt, aIgnoreFlags);
    if (sMeasure.mLength + 1 > INT32_MAX || ulnStmtEnsureAllocQstrForUpdate(sStmt, (int32_t)sMeasure.mLength + 1) != 0) {
        ulnError(aFnContext, ULN_EI_HY001_MEMORY, "ulnPrepBuildUpdateQstr");
        return -1;
    }
    ulnPrepTextOut sOut = {.mBuffer = sStmt->mQstrForUpdate, .mLength = 0};
    aWriter(&sOut, sStmt, aIgnoreFlags);
    sOut.mBuffer[sOut.mLength] = '\0';
    sStmt->mQstrForUpdateLen = (int32_t)sOut.mLength;
    return 0;
}

}  // namespace

int32_t ulnPrepBuildDeleteQstr(ulnFnContext *aFnContext)
{
    ulnStmt *sStmt = aFnContext->mHandle.mStmt;
    if (sStmt->mQstrForDeleteLen != 0) {
        return 0;
    }
    if (ulnStmtBuildTableNameForUpdate(sStmt) != 0) {
        ulnError(aFnContext, ULN_EI_HY010_SEQUENCE);
        return -1;
    }
    if (ulnStmtEnsureAllocQstrForDelete(sStmt, sStmt->mTableNameForUpdateLen + 31) != 0) {
        ulnError(aFnContext, ULN_EI_HY001_MEMORY, "ulnPrepBuildDeleteQstr");
        return -1;
    }
    ulnPrepTextOut sOut = {.mBuffer = sStmt->mQstrForDelete, .mLength = 0};
    sOut.text("DELETE FROM ");
    sOut.text(sStmt->mTableNameForUpdate);
    sOut.text(" WHERE _PROWID = ?");
    sOut.mBuffer[sOut.mLength] = '\0';
    sStmt->mQstrForDeleteLen = (int32_t)sOut.mLength;
    return 0;
}

int32_t ulnPrepBuildUpdateQstr(ulnFnContext *aFnContext, const uint32_t *aIgnoreFlags)
{
    return ulnPrepBuildPositioned(aFnContext, aIgnoreFlags, ulnPrepWriteUpdate);
}

int32_t ulnPrepBuildInsertQstr(ulnFnContext *aFnContext, const uint32_t *aIgnoreFlags)
{
    return ulnPrepBuildPositioned(aFnContext, aIgnoreFlags, ulnPrepWriteInsert);
}
