// Parameter markers: one scan of a text records, per name, the positions a named marker
// stands for, and counts the markers; the comment rule every look at a text shares. The
// reading of where statements begin is ulnAnalyzeStmtRead.cpp.

#include "ul/uln/ulnAnalyzeStmt.h"

#include <cstring>

#include "core/vqp/vqp.h"

namespace {

void ulnAnalyzeStmtClear(ulnAnalyzeStmt *aAnalyzeStmt)
{
    aAnalyzeStmt->mNamedMarkerCount = 0;
    aAnalyzeStmt->mNameList.mPrev = &aAnalyzeStmt->mNameList;
    aAnalyzeStmt->mNameList.mNext = &aAnalyzeStmt->mNameList;
    aAnalyzeStmt->mNameList.mData = nullptr;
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

}  // namespace

bool ulnAnalyzeStmtIsNameChar(char aChar)
{
    return aChar == '_' || (vqpCharClassOf(aChar) & VQP_CHAR_CLASS_ALNUM) != 0;
}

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

bool ulnAnalyzeStmtByteOrderMarkAt(const char *aText, int32_t aLength, int32_t aAt)
{
    return aLength - aAt >= ULN_ANALYZE_STMT_BOM_LENGTH &&
           memcmp(aText + aAt, ULN_ANALYZE_STMT_BOM, ULN_ANALYZE_STMT_BOM_LENGTH) == 0;
}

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
