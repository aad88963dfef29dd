// The escape-clause rewrite: one pass that copies the text into an output buffer only
// once the first clause is rewritten.

#include "ul/uln/ulnEscape.h"

#include <cstring>

#include "core/vqp/vqp.h"

namespace {

bool ulnEscapeIsSpace(char aChar) { return (vqpCharClassOf(aChar) & VQP_CHAR_CLASS_SPACE) != 0; }
bool ulnEscapeIsLetter(char aChar) { return (vqpCharClassOf(aChar) & VQP_CHAR_CLASS_ALPHA) != 0; }
bool ulnEscapeIsDigit(char aChar) { return (vqpCharClassOf(aChar) & VQP_CHAR_CLASS_DIGIT) != 0; }

// Stops at aEnd without reading it, so a run of blanks that reaches the end returns aEnd and
// callers must compare before they dereference.
const char *ulnEscapeSkipSpaces(const char *aPosition, const char *aEnd)
{
    while (aPosition < aEnd && ulnEscapeIsSpace(*aPosition)) {
        aPosition++;
    }
    return aPosition;
}

int32_t ulnEscapeWriteBytes(ulnEscape *aEscape, const char *aBytes, int32_t aLength)
{
    // An empty piece returns before the buffer is touched. A clause at the very start of the text
    // therefore allocates nothing for its empty prefix.
    if (aLength <= 0) {
        return 0;
    }
    if (ulnEscapeExtendBuffer(aEscape, aLength) != 0) {
        return -1;
    }
    memcpy(aEscape->mWritePos, aBytes, (size_t)aLength);
    aEscape->mWritePos += aLength;
    return 0;
}

// "TO_DATE(", the literal up to the closing brace, then the format.
int32_t ulnEscapeUnescapeWithFormat(ulnEscape *aEscape, const char *aClose, const char *aAfterKeyword,
                                    const char *aFormat)
{
    // The piece from aAfterKeyword to aClose keeps its own quotes. For {d '2024-01-31'} the three
    // writes give TO_DATE( then '2024-01-31' then ,'YYYY-MM-DD').
    if (ulnEscapeWriteString(aEscape, "TO_DATE(") != 0 ||
        ulnEscapeWriteBytes(aEscape, aAfterKeyword, (int32_t)(aClose - aAfterKeyword)) != 0 ||
        ulnEscapeWriteString(aEscape, aFormat) != 0) {
        return -1;
    }
    // Copying resumes after the closing brace, so neither brace nor keyword reaches the output.
    aEscape->mCopyFrom = aClose + 1;
    return 0;
}

}  // namespace

// Only sets fields and frees nothing. It must run before the first ulnEscapeUnescapeByLen, which
// frees whatever mUnescapedSql holds; on an object that owns a buffer it would leak it.
void ulnEscapeInitialize(ulnEscape *aEscape)
{
    aEscape->mSql = nullptr;
    aEscape->mSqlLen = 0;
    aEscape->mCopyFrom = nullptr;
    aEscape->mUnescapedSql = nullptr;
    aEscape->mUnescapedSqlSize = 0;
    aEscape->mWritePos = nullptr;
}

void ulnEscapeFinalize(ulnEscape *aEscape)
{
    vqpMemFree(aEscape->mUnescapedSql);
    ulnEscapeInitialize(aEscape);
}

// Makes room for aNeeded more bytes at mWritePos and returns 0, or -1 if memory runs out or the
// size would not fit the int32_t field. It may move the buffer, so pointers into it must not be
// kept across a write.
int32_t ulnEscapeExtendBuffer(ulnEscape *aEscape, int32_t aNeeded)
{
    if (aEscape->mUnescapedSql == nullptr) {
        // The first block is at least as long as the source text, which saves regrowing while most
        // of the text is copied.
        int64_t sWanted = aNeeded > aEscape->mSqlLen ? aNeeded : aEscape->mSqlLen;
        if (sWanted < 1) {
            sWanted = 1;
        }
        // Rounds up to a whole number of steps: exactly one step stays one step, and one byte more
        // takes two. The minimum of 1 above keeps empty text from giving size 0.
        int64_t sSize = ((sWanted - 1) / ULN_ESCAPE_BUFFER_STEP + 1) * ULN_ESCAPE_BUFFER_STEP;
        void   *sBuffer = nullptr;
        if (sSize > INT32_MAX || !VQP_RC_IS_SUCCESS(vqpMemAlloc(&sBuffer, (size_t)sSize))) {
            return -1;
        }
        aEscape->mUnescapedSql = static_cast<char *>(sBuffer);
        aEscape->mUnescapedSqlSize = (int32_t)sSize;
        aEscape->mWritePos = aEscape->mUnescapedSql;
        return 0;
    }
    // Kept as an offset because reallocation can move the block; mWritePos is rebuilt from it
    // below. The 64-bit sums cannot overflow before the INT32_MAX check.
    int64_t sUsed = aEscape->mWritePos - aEscape->mUnescapedSql;
    int64_t sSize = aEscape->mUnescapedSqlSize;
    while (sUsed + aNeeded > sSize) {
        sSize += ULN_ESCAPE_BUFFER_STEP;
    }
    if (sSize == aEscape->mUnescapedSqlSize) {
        return 0;
    }
    void *sBuffer = aEscape->mUnescapedSql;
    if (sSize > INT32_MAX || !VQP_RC_IS_SUCCESS(vqpMemRealloc(&sBuffer, (size_t)sSize))) {
        return -1;
    }
    aEscape->mUnescapedSql = static_cast<char *>(sBuffer);
    aEscape->mUnescapedSqlSize = (int32_t)sSize;
    aEscape->mWritePos = aEscape->mUnescapedSql + sUsed;
    return 0;
}

int32_t ulnEscapeWriteString(ulnEscape *aEscape, const char *aString)
{
    return ulnEscapeWriteBytes(aEscape, aString, (int32_t)strlen(aString));
}

// Copies the source text not yet copied, from mCopyFrom up to aPosition. mCopyFrom moves only
// after the write succeeds.
int32_t ulnEscapeWriteToPtr(ulnEscape *aEscape, const char *aPosition)
{
    if (ulnEscapeWriteBytes(aEscape, aEscape->mCopyFrom, (int32_t)(aPosition - aEscape->mCopyFrom)) != 0) {
        return -1;
    }
    aEscape->mCopyFrom = aPosition;
    return 0;
}

const ulnEscapeModule *ulnEscapeFindModule(const char *aOpen, const char *aClose, const char **aAfterKeyword)
{
    // Skipping everything up to the first letter passes over the "? = " of {? = call p(1)} as well
    // as plain blanks.
    const char *sPosition = aOpen + 1;
    while (sPosition < aClose && !ulnEscapeIsLetter(*sPosition)) {
        sPosition++;
    }
    const char *sKeyword = sPosition;
    while (sPosition < aClose && ulnEscapeIsLetter(*sPosition)) {
        sPosition++;
    }
    size_t sKeywordLen = (size_t)(sPosition - sKeyword);
    if (sKeywordLen == 0 || sKeywordLen > ULN_ESCAPE_KEYWORD_MAX) {
        return nullptr;
    }
    for (const ulnEscapeModule &sModule : gEscapeModule) {
        // Lengths must agree before the bytes are compared, so a keyword that is only a prefix of
        // the word does not match. The comparison is case-sensitive.
        if (strlen(sModule.mKeyword) == sKeywordLen && memcmp(sModule.mKeyword, sKeyword, sKeywordLen) == 0) {
            // Only blanks separate the keyword from its argument: {d'2024-01-31'} keeps
            // its quote.
            *aAfterKeyword = ulnEscapeSkipSpaces(sPosition, aClose);
            return &sModule;
        }
    }
    return nullptr;
}

int32_t ulnEscapeUnescapeDate(ulnEscape *aEscape, const char *aOpen, const char *aClose, const char *aAfterKeyword)
{
    (void)aOpen;
    return ulnEscapeUnescapeWithFormat(aEscape, aClose, aAfterKeyword, ",'YYYY-MM-DD')");
}

int32_t ulnEscapeUnescapeTime(ulnEscape *aEscape, const char *aOpen, const char *aClose, const char *aAfterKeyword)
{
    (void)aOpen;
    return ulnEscapeUnescapeWithFormat(aEscape, aClose, aAfterKeyword, ",'HH:MI:SS')");
}

int32_t ulnEscapeUnescapeTimestamp(ulnEscape *aEscape, const char *aOpen, const char *aClose,
                                   const char *aAfterKeyword)
{
    (void)aOpen;
    const char *sPosition = aAfterKeyword;
    if (sPosition < aClose && *sPosition == '\'') {
        sPosition++;
    }
    // 0 before the full stop, then 1 plus one per fraction digit; 7 is a full fraction.
    int32_t sCount = 0;
    // Stops before the closing quote, or after six fraction digits: .1234567 is copied as .123456
    // and the rest is dropped.
    while (sPosition < aClose && *sPosition != '\'' && sCount < 7) {
        if (*sPosition == '.') {
            sCount = 1;
        } else if (sCount > 0 && ulnEscapeIsDigit(*sPosition)) {
            sCount++;
        }
        sPosition++;
    }
    if (ulnEscapeWriteString(aEscape, "TO_DATE(") != 0 ||
        ulnEscapeWriteBytes(aEscape, aAfterKeyword, (int32_t)(sPosition - aAfterKeyword)) != 0) {
        return -1;
    }
    // Without a fraction the full stop is added here and the loop below adds six zeros. With
    // 12:34:56.789 the count is 4, so three zeros make it .789000.
    if (sCount == 0) {
        if (ulnEscapeWriteString(aEscape, ".") != 0) {
            return -1;
        }
        sCount = 1;
    }
    for (; sCount < 7; sCount++) {
        if (ulnEscapeWriteString(aEscape, "0") != 0) {
            return -1;
        }
    }
    // The leading quote closes the literal, since the copy above stopped short of the source's own
    // closing quote.
    if (ulnEscapeWriteString(aEscape, "','YYYY-MM-DD HH:MI:SS.SSSSSS')") != 0) {
        return -1;
    }
    aEscape->mCopyFrom = aClose + 1;
    return 0;
}

// Returns 1 when the text after the brace is not a form it can rewrite; each such return comes
// before its first write. {? = call p(1)} becomes EXECUTE ? := p(1).
int32_t ulnEscapeUnescapeProcedureCall(ulnEscape *aEscape, const char *aOpen, const char *aClose,
                                       const char *aAfterKeyword)
{
    const char *sPosition = ulnEscapeSkipSpaces(aOpen + 1, aClose);
    const char *sHead = "EXECUTE ";
    if (sPosition < aClose && *sPosition == '?') {
        sPosition = ulnEscapeSkipSpaces(sPosition + 1, aClose);
        if (sPosition >= aClose || *sPosition != '=') {
            return 1;
        }
        sPosition = ulnEscapeSkipSpaces(sPosition + 1, aClose);
        // Ensures that stepping over the four-letter keyword below cannot pass the closing brace.
        if (aClose - sPosition < 4) {
            return 1;
        }
        sPosition = ulnEscapeSkipSpaces(sPosition + 4, aClose);
        // The keyword found by ulnEscapeFindModule must be the four letters right after the equals
        // sign; otherwise the two scans disagree about where the argument starts.
        if (sPosition != aAfterKeyword) {
            return 1;
        }
        sHead = "EXECUTE ? := ";
    }
    if (ulnEscapeWriteString(aEscape, sHead) != 0 ||
        ulnEscapeWriteBytes(aEscape, aAfterKeyword, (int32_t)(aClose - aAfterKeyword)) != 0) {
        return -1;
    }
    aEscape->mCopyFrom = aClose + 1;
    return 0;
}

int32_t ulnEscapeUnescapeByPtr(ulnEscape *aEscape, const char *aOpen, const char *aClose)
{
    const char            *sAfterKeyword = nullptr;
    const ulnEscapeModule *sModule = ulnEscapeFindModule(aOpen, aClose, &sAfterKeyword);
    // An unknown keyword leaves mCopyFrom alone, so the braces and their content go out later as
    // ordinary text.
    if (sModule == nullptr) {
        return 0;
    }
    int64_t sMark = aEscape->mUnescapedSql == nullptr ? 0 : aEscape->mWritePos - aEscape->mUnescapedSql;
    // The text before the clause must go out first, because the handler appends its rewrite at
    // mWritePos.
    if (ulnEscapeWriteToPtr(aEscape, aOpen) != 0) {
        return -1;
    }
    aEscape->mCopyFrom = sAfterKeyword;
    int32_t sRc = sModule->mFunc(aEscape, aOpen, aClose, sAfterKeyword);
    if (sRc != 0) {
        // Not rewritable (or no room for it): the clause stays as written.
        aEscape->mCopyFrom = aOpen;
        aEscape->mWritePos = aEscape->mUnescapedSql + sMark;
        return sRc < 0 ? -1 : 0;
    }
    return 0;
}

int32_t ulnEscapeUnescapeByLen(ulnEscape *aEscape, const char *aSql, int32_t aLength)
{
    // A length of -3 marks null-terminated text.
    if (aLength == -3) {
        aLength = (int32_t)strlen(aSql);
    }
    aEscape->mSql = aSql;
    aEscape->mSqlLen = aLength;
    aEscape->mCopyFrom = aSql;
    // Starting a new text releases the previous result, so a pointer got earlier from
    // ulnEscapeUnescapedSql may no longer be valid.
    vqpMemFree(aEscape->mUnescapedSql);
    aEscape->mUnescapedSql = nullptr;
    aEscape->mUnescapedSqlSize = 0;
    aEscape->mWritePos = nullptr;

    bool        sInLiteral = false;
    const char *sBrace = nullptr;
    const char *sEnd = aSql + aLength;
    for (const char *sPosition = aSql; sPosition < sEnd; sPosition++) {
        if (sInLiteral) {
            // Braces inside a literal are ignored. A doubled quote ends the literal and reopens it
            // at once, so the state stays right after it.
            sInLiteral = *sPosition != '\'';
        } else if (*sPosition == '{') {
            // A later opening brace replaces an earlier one, so with nested braces only the
            // innermost pair is tried.
            sBrace = sPosition;
        } else if (*sPosition == '}' && sBrace != nullptr) {
            if (ulnEscapeUnescapeByPtr(aEscape, sBrace, sPosition) != 0) {
                return -1;
            }
            sBrace = nullptr;
        } else if (*sPosition == '\'') {
            sInLiteral = true;
        }
    }
    // Without a buffer there is nothing to complete, and the accessors below fall back to the
    // source text.
    if (aEscape->mUnescapedSql != nullptr && ulnEscapeWriteToPtr(aEscape, sEnd) != 0) {
        return -1;
    }
    return 0;
}

// May return the caller's own text, which must then outlive this use. The rewritten text has no
// terminating null, so read it with ulnEscapeUnescapedLen.
const char *ulnEscapeUnescapedSql(ulnEscape *aEscape)
{
    return aEscape->mUnescapedSql != nullptr ? aEscape->mUnescapedSql : aEscape->mSql;
}

int32_t ulnEscapeUnescapedLen(ulnEscape *aEscape)
{
    return aEscape->mUnescapedSql != nullptr ? (int32_t)(aEscape->mWritePos - aEscape->mUnescapedSql)
                                             : aEscape->mSqlLen;
}
