// Connection strings: parsing, one pair for the embedded-SQL runtime, and the output
// connection string of SQLDriverConnect.
#include "ul/uln/ulnConnString.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "core/vqp/vqp.h"
#include "ul/uln/ulnConnAttribute.h"
#include "ul/uln/ulnDataSource.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDesc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnObject.h"

namespace {

// The parser's classes: ASCII only, whatever the locale; bytes of 128 and above are none.
bool isSpace(char aChr)
{
    return aChr == ' ' || aChr == '\t' || aChr == '\n' || aChr == '\v' || aChr == '\f' || aChr == '\r';
}

bool isLetter(char aChr) { return (aChr >= 'A' && aChr <= 'Z') || (aChr >= 'a' && aChr <= 'z'); }

bool isDigit(char aChr) { return aChr >= '0' && aChr <= '9'; }

bool isKeywordChar(char aChr) { return isLetter(aChr) || isDigit(aChr) || aChr == '_'; }

bool inParenthesis(char aChr)
{
    return isLetter(aChr) || isDigit(aChr) || isSpace(aChr) || std::strchr("%,./:[]", aChr) != nullptr;
}

bool inBracket(char aChr) { return isLetter(aChr) || isDigit(aChr) || std::strchr("%./:", aChr) != nullptr; }

// Reports a format error; the parse fails whatever the callback answers.
int32_t formatError(ulnFnContext *aFnContext, ulnConnStrParseCallback aCallback, uint32_t aFilter,
                    const char *aText, int32_t aPosition, int32_t aLength)
{
    const char *sChar = aPosition < aLength ? aText + aPosition : nullptr;
    (void)aCallback(aFnContext, ULN_CONNSTR_FORMAT_ERROR, aPosition, sChar, 0, nullptr, 0, aFilter);
    return -1;
}

// Finds the end of an enclosed value that opens at aStart: the position of aClose, or
// -1 after reporting a character outside aAllowed (null: anything) or the text's end.
int32_t enclosedEnd(ulnFnContext *aFnContext, ulnConnStrParseCallback aCallback, uint32_t aFilter,
                    const char *aText, int32_t aStart, int32_t aLength, char aClose, bool (*aAllowed)(char))
{
    for (int32_t i = aStart + 1; i < aLength; i++) {
        if (aText[i] == aClose) {
            return i;
        }
        if (aAllowed != nullptr && !aAllowed(aText[i])) {
            return formatError(aFnContext, aCallback, aFilter, aText, i, aLength);
        }
    }
    return formatError(aFnContext, aCallback, aFilter, aText, aLength, aLength);
}

// A braced value opening at aStart: sets one past its closing brace and where the next
// pair starts (after the blanks that follow). False when it is not one: the brace is then
// an ordinary character of a plain value, as it always was.
bool bracedValue(const char *aText, int32_t aStart, int32_t aLength, int32_t *aValueEnd, int32_t *aNext)
{
    int32_t sClose = ulnConnStrBracedEnd(aText, aStart, aLength);
    if (sClose < 0) {
        return false;
    }
    int32_t i = sClose + 1;
    while (i < aLength && isSpace(aText[i])) {
        i++;
    }
    if (i < aLength && aText[i] != ';') {
        return false;
    }
    *aValueEnd = sClose + 1;
    *aNext     = i;
    return true;
}

}  // namespace

int32_t ulnConnStrBracedEnd(const char *aText, int32_t aStart, int32_t aLength)
{
    if (aStart >= aLength || aText[aStart] != '{') {
        return -1;
    }
    for (int32_t i = aStart + 1; i < aLength; i++) {
        if (aText[i] == '}') {
            if (i + 1 < aLength && aText[i + 1] == '}') {
                i++;  // "}}" stands for "}"
                continue;
            }
            return i;
        }
    }
    return -1;
}

int32_t ulnConnStrUnbrace(const char *aValue, int32_t aLength, char *aOut)
{
    if (aLength < 2 || ulnConnStrBracedEnd(aValue, 0, aLength) != aLength - 1) {
        return -1;
    }
    int32_t sUsed = 0;
    for (int32_t i = 1; i < aLength - 1; i++) {
        aOut[sUsed++] = aValue[i];
        if (aValue[i] == '}') {
            i++;  // the second of "}}"
        }
    }
    return sUsed;
}

int32_t ulnConnStrParse(ulnFnContext *aFnContext, const char *aText, int32_t aLength,
                        ulnConnStrParseCallback aCallback, uint32_t aFilter)
{
    const int32_t sLength = (int16_t)aLength;
    int32_t       sCount  = 0;
    int32_t       i       = 0;
    if (aText == nullptr) {
        return 0;
    }
    for (;;) {
        while (i < sLength && isSpace(aText[i])) {
            i++;
        }
        if (i >= sLength) {
            return sCount;
        }
        if (aText[i] == ';') {
            i++;
            continue;
        }
        const int32_t sKeyStart = i;
        if (isLetter(aText[i]) || aText[i] == '_') {
            while (i < sLength && isKeywordChar(aText[i])) {
                i++;
            }
            if (i >= sLength) {
                return formatError(aFnContext, aCallback, aFilter, aText, sLength, sLength);
            }
        }
        const int32_t sKeyLength = i - sKeyStart;
        while (i < sLength && isSpace(aText[i])) {
            i++;
        }
        if (i >= sLength) {
            return formatError(aFnContext, aCallback, aFilter, aText, sLength, sLength);
        }
        if (aText[i] != '=') {
            return formatError(aFnContext, aCallback, aFilter, aText, i, sLength);
        }
        i++;
        while (i < sLength && isSpace(aText[i])) {
            i++;
        }
        if (i >= sLength || aText[i] == ';') {
            int32_t sFlags = aCallback(aFnContext, ULN_CONNSTR_PAIR_NO_VALUE, sKeyStart, aText + sKeyStart,
                                        sKeyLength, nullptr, 0, aFilter);
            if ((sFlags & ULN_CONNSTR_FAIL) != 0) {
                return -1;
            }
            continue;  // at the end the loop returns the count; a ";" is skipped
        }
        const int32_t sValueStart = i;
        int32_t       sValueEnd   = 0;  // one past the value's last character
        int32_t       sNext       = 0;  // where the next pair starts
        char          sOpen       = aText[i];
        if (sOpen == '"' || sOpen == '(' || sOpen == '[') {
            char sClose = sOpen == '"' ? '"' : sOpen == '(' ? ')' : ']';
            bool (*sAllowed)(char) = sOpen == '"' ? nullptr : sOpen == '(' ? inParenthesis : inBracket;
            int32_t sClosePos = enclosedEnd(aFnContext, aCallback, aFilter, aText, i, sLength, sClose, sAllowed);
            if (sClosePos < 0) {
                return -1;
            }
            sValueEnd = sClosePos + 1;
            sNext     = sValueEnd;
        } else if (sOpen != '{' || !bracedValue(aText, i, sLength, &sValueEnd, &sNext)) {
            while (i < sLength && aText[i] != ';') {
                i++;
            }
            sNext     = i;
            sValueEnd = i;
            while (sValueEnd > sValueStart && isSpace(aText[sValueEnd - 1])) {
                sValueEnd--;
            }
        }
        int32_t sFlags = aCallback(aFnContext, ULN_CONNSTR_PAIR, sKeyStart, aText + sKeyStart, sKeyLength,
                                    aText + sValueStart, sValueEnd - sValueStart, aFilter);
        if ((sFlags & ULN_CONNSTR_FAIL) != 0) {
            return -1;
        }
        if ((sFlags & ULN_CONNSTR_COUNT) != 0) {
            sCount++;
        }
        if ((sFlags & ULN_CONNSTR_STOP) != 0) {
            return sCount;
        }
        i = sNext;
    }
}

/* ---- the character set a string names ---- */

namespace {

struct NlsUseSeen {
    const mtlModule *mModule;
};

int32_t nlsUsePair(ulnFnContext *aFnContext, int32_t aKind, int32_t aPosition, const char *aKey, int32_t aKeyLength,
                   const char *aValue, int32_t aValueLength, uint32_t aFilter)
{
    (void)aPosition;
    (void)aFilter;
    if (aKind != ULN_CONNSTR_PAIR || ulnGetConnAttrIDfromKEYWORD(aKey, aKeyLength) != ULN_CONN_ATTR_NLS_USE) {
        return 0;
    }
    char    sName[ULN_DBC_NLS_USE_MAX + 1];
    int32_t sLength = 0;
    if (aValueLength >= 2 && aValue[0] == '{') {
        if (aValueLength > ULN_DBC_NLS_USE_MAX + 2) {
            return 0;
        }
        sLength = ulnConnStrUnbrace(aValue, aValueLength, sName);
    } else if (aValueLength <= ULN_DBC_NLS_USE_MAX) {
        std::memcpy(sName, aValue, (size_t)aValueLength);
        sLength = aValueLength;
    }
    for (int32_t i = 0; i < sLength; i++) {
        sName[i] = (char)vqpCharToUpper((unsigned char)sName[i]);
    }
    const mtlModule *sModule = nullptr;
    static_cast<NlsUseSeen *>(aFnContext->mArgs)->mModule =
        sLength > 0 && mtlModuleByName(&sModule, sName, (uint32_t)sLength) == 0 ? sModule : nullptr;
    return 0;
}

}  // namespace

const mtlModule *ulnConnStrNlsUseModule(const char *aText, int32_t aLength)
{
    NlsUseSeen   sSeen{.mModule = nullptr};
    ulnFnContext sWalk;  // no handle: it only carries the finding to the callback
    ulnInitFnContext(&sWalk, ULN_FID_DRIVERCONNECT, nullptr, ULN_OBJ_TYPE_DBC);
    sWalk.mArgs = &sSeen;
    (void)ulnConnStrParse(&sWalk, aText, aLength, nlsUsePair, 0);
    return sSeen.mModule;
}

/* ---- secrets ---- */

bool ulnConnStrIsSecretKey(const char *aKey, int32_t aLength)
{
    for (int32_t i = 0; i + 1 < aLength; i++) {
        if ((aKey[i] == 'P' || aKey[i] == 'p') &&
            (strncasecmp(aKey + i, "PW", 2) == 0 || (aLength - i >= 4 && strncasecmp(aKey + i, "PASS", 4) == 0))) {
            return true;
        }
    }
    uint32_t sId = ulnGetConnAttrIDfromKEYWORD(aKey, aLength);
    return sId == ULN_CONN_ATTR_PWD || sId == ULN_CONN_ATTR_USERPASSWD;
}

namespace {

// The masked copy under construction: the text up to mCopied is written to mOut.
struct MaskedText {
    const char *mText;
    char       *mOut;
    size_t      mUsed;
    int32_t     mCopied;

    void copyTo(int32_t aPosition)
    {
        std::memcpy(mOut + mUsed, mText + mCopied, (size_t)(aPosition - mCopied));
        mUsed += (size_t)(aPosition - mCopied);
        mCopied = aPosition;
    }
    void mask()
    {
        std::memcpy(mOut + mUsed, ULN_PASSWORD_MASK, sizeof(ULN_PASSWORD_MASK) - 1);
        mUsed += sizeof(ULN_PASSWORD_MASK) - 1;
    }
};

// Where the value of a secret pair standing anywhere in aText[aFrom, aEnd) begins (one
// past its "="), or -1: a keyword not glued to a keyword character before it, blanks,
// then "=".
int32_t embeddedSecret(const char *aText, int32_t aFrom, int32_t aEnd)
{
    for (int32_t i = aFrom; i < aEnd; i++) {
        if (!(isLetter(aText[i]) || aText[i] == '_') || (i > aFrom && isKeywordChar(aText[i - 1]))) {
            continue;
        }
        int32_t sKeyEnd = i;
        while (sKeyEnd < aEnd && isKeywordChar(aText[sKeyEnd])) {
            sKeyEnd++;
        }
        int32_t sEqual = sKeyEnd;
        while (sEqual < aEnd && isSpace(aText[sEqual])) {
            sEqual++;
        }
        if (sEqual < aEnd && aText[sEqual] == '=' && ulnConnStrIsSecretKey(aText + i, sKeyEnd - i)) {
            return sEqual + 1;
        }
        i = sKeyEnd - 1;
    }
    return -1;
}

// Where a secret value starting at aStart ends within aEnd: a braced one at its closing
// brace, a quoted one at its closing quote, anything else at the next ";". A value whose
// end cannot be told runs to aEnd, so that nothing of it is shown.
int32_t secretEnd(const char *aText, int32_t aStart, int32_t aEnd)
{
    if (aStart < aEnd && aText[aStart] == '{') {
        int32_t sClose = ulnConnStrBracedEnd(aText, aStart, aEnd);
        return sClose < 0 ? aEnd : sClose + 1;
    }
    if (aStart < aEnd && aText[aStart] == '"') {
        const void *sClose = std::memchr(aText + aStart + 1, '"', (size_t)(aEnd - aStart - 1));
        return sClose == nullptr ? aEnd : (int32_t)(static_cast<const char *>(sClose) - aText) + 1;
    }
    const void *sSemicolon = std::memchr(aText + aStart, ';', (size_t)(aEnd - aStart));
    return sSemicolon == nullptr ? aEnd : (int32_t)(static_cast<const char *>(sSemicolon) - aText);
}

// Copies up to aEnd, masking the value of every secret pair that stands inside the text
// (a password written into another pair's value, or into a trace line).
void copyMaskingEmbedded(MaskedText *aMasked, int32_t aEnd)
{
    for (;;) {
        int32_t sValue = embeddedSecret(aMasked->mText, aMasked->mCopied, aEnd);
        if (sValue < 0) {
            aMasked->copyTo(aEnd);
            return;
        }
        while (sValue < aEnd && isSpace(aMasked->mText[sValue])) {
            sValue++;
        }
        aMasked->copyTo(sValue);
        aMasked->mask();
        aMasked->mCopied = secretEnd(aMasked->mText, sValue, aEnd);
    }
}

int32_t maskPair(ulnFnContext *aFnContext, int32_t aKind, int32_t aPosition, const char *aKey, int32_t aKeyLength,
                 const char *aValue, int32_t aValueLength, uint32_t aFilter)
{
    (void)aFilter;
    (void)aPosition;
    MaskedText *sMasked = static_cast<MaskedText *>(aFnContext->mArgs);
    if (aKind == ULN_CONNSTR_PAIR) {
        int32_t sValueStart = (int32_t)(aValue - sMasked->mText);
        sMasked->copyTo(sValueStart);
        if (ulnConnStrIsSecretKey(aKey, aKeyLength)) {
            sMasked->mask();
            sMasked->mCopied = sValueStart + aValueLength;
        } else {
            copyMaskingEmbedded(sMasked, sValueStart + aValueLength);
        }
    }
    return ULN_CONNSTR_COUNT;
}

// Room for a masked copy of aLength characters: each value masked takes at least one
// character (or, inside a text, its "PW=") and becomes the mask; an unparsed rest
// becomes one mask.
char *allocMaskRoom(int32_t aLength)
{
    size_t sSize = (size_t)aLength * sizeof(ULN_PASSWORD_MASK) + sizeof(ULN_PASSWORD_MASK) + 1;
    void  *sSpace = nullptr;
    return vqpMemAlloc(&sSpace, sSize) == 0 ? static_cast<char *>(sSpace) : nullptr;
}

// A masked copy of aText about to be written, with the text's usable length; its mOut is
// null when memory ran out.
MaskedText startMask(const char *aText, int32_t aLength, int32_t *aUsable)
{
    *aUsable = aText == nullptr || aLength < 0 ? 0 : aLength;
    return MaskedText{.mText = aText, .mOut = allocMaskRoom(*aUsable), .mUsed = 0, .mCopied = 0};
}

}  // namespace

char *ulnConnStrMaskText(const char *aText, int32_t aLength)
{
    int32_t    sLength = 0;
    MaskedText sMasked = startMask(aText, aLength, &sLength);
    if (sMasked.mOut == nullptr) {
        return nullptr;
    }
    copyMaskingEmbedded(&sMasked, sLength);
    sMasked.mOut[sMasked.mUsed] = '\0';
    return sMasked.mOut;
}

char *ulnConnStrMaskSecrets(const char *aText, int32_t aLength)
{
    int32_t    sLength = 0;
    MaskedText sMasked = startMask(aText, aLength, &sLength);
    if (sMasked.mOut == nullptr) {
        return nullptr;
    }
    ulnFnContext sWalk;  // no handle: it only carries the copy to the callback
    ulnInitFnContext(&sWalk, ULN_FID_DRIVERCONNECT, nullptr, ULN_OBJ_TYPE_DBC);
    sWalk.mArgs = &sMasked;
    bool sParsed = ulnConnStrParse(&sWalk, aText, sLength, maskPair, 0) >= 0 && sLength <= INT16_MAX;
    if (sParsed) {
        sMasked.copyTo(sLength);
    } else if (sMasked.mCopied < sLength) {
        // Of the unparsed rest only a well-formed "KEY=" is kept, to show what failed.
        int32_t i = sMasked.mCopied;
        while (i < sLength && (isSpace(aText[i]) || aText[i] == ';')) {
            i++;
        }
        while (i < sLength && isKeywordChar(aText[i])) {
            i++;
        }
        while (i < sLength && isSpace(aText[i])) {
            i++;
        }
        if (i < sLength && aText[i] == '=') {
            sMasked.copyTo(i + 1);
        }
        sMasked.mask();
    }
    sMasked.mOut[sMasked.mUsed] = '\0';
    return sMasked.mOut;
}

int32_t ulnConnStrGetAttrType(const char *aValue)
{
    if (aValue == nullptr || aValue[0] == '\0') {
        return ULN_CONNSTR_ATTR_TYPE_NONE;
    }
    // The parser gives a plain value back as it is only when it ends at the value's end
    // and does not open an enclosed one: no ";", no blank at either end, and no first
    // character that starts a quoted, parenthesised, bracketed or braced value.
    size_t sLength = std::strlen(aValue);
    if (std::strchr(aValue, ';') != nullptr || isSpace(aValue[0]) || isSpace(aValue[sLength - 1]) ||
        std::strchr("\"([{", aValue[0]) != nullptr) {
        return ULN_CONNSTR_ATTR_TYPE_BRACED;
    }
    return ULN_CONNSTR_ATTR_TYPE_PLAIN;
}

int32_t ulnConnStrAppendStrAttr(char *aBuffer, int32_t aBufferSize, const char *aKey, const char *aValue)
{
    int32_t sType = ulnConnStrGetAttrType(aValue);
    if (sType == ULN_CONNSTR_ATTR_TYPE_NONE || aBuffer == nullptr || aBufferSize <= 0) {
        return 0;
    }
    size_t sUsed = strnlen(aBuffer, (size_t)aBufferSize);
    if (sUsed >= (size_t)aBufferSize) {
        return VQP_RC_TRUNCATED;
    }
    // Written character by character so that a cut ends the text where the room ends.
    const size_t sSize = (size_t)aBufferSize;
    bool         sCut = false;
    auto         put = [&](char aChr) {
        if (sUsed + 1 < sSize) {
            aBuffer[sUsed++] = aChr;
        } else {
            sCut = true;
        }
    };
    for (const char *sKey = aKey; *sKey != '\0'; sKey++) {
        put(*sKey);
    }
    put('=');
    if (sType == ULN_CONNSTR_ATTR_TYPE_BRACED) {
        put('{');
        for (const char *sChr = aValue; *sChr != '\0'; sChr++) {
            put(*sChr);
            if (*sChr == '}') {
                put('}');
            }
        }
        put('}');
    } else {
        for (const char *sChr = aValue; *sChr != '\0'; sChr++) {
            put(*sChr);
        }
    }
    put(';');
    aBuffer[sUsed] = '\0';
    return sCut ? VQP_RC_TRUNCATED : 0;
}

int32_t ulnCStrLenOfInt(int32_t aValue)
{
    if (aValue == 0) {
        return 1;
    }
    int32_t sLength = aValue < 0 ? 1 : 0;
    for (int64_t sRest = aValue; sRest != 0; sRest /= 10) {
        sLength++;
    }
    return sLength;
}

/* ---- the output connection string ---- */

namespace {

// Writes pairs one after the other while room remains and nothing was cut, and counts
// every pair's full length either way.
struct OutConnString {
    char   *mBuffer;
    int64_t mRoom;   // may become negative
    int64_t mUsed;
    int64_t mTotal;
    bool    mCut;

    void add(const char *aFormat, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list sArgs;
        va_start(sArgs, aFormat);
        int64_t sLength = 0;
        if (mBuffer != nullptr && mRoom > 0 && !mCut) {
            vqp_rc_t sRc = vqpVsnprintfSize(mBuffer + mUsed, (size_t)mRoom, &sLength, aFormat, sArgs);
            mCut         = sRc != VQP_RC_SUCCESS;
            mUsed += mCut ? mRoom - 1 : sLength;
        } else {
            (void)vqpVsnprintfSize(nullptr, 0, &sLength, aFormat, sArgs);
        }
        va_end(sArgs);
        mRoom -= sLength;
        mTotal += sLength;
    }

    // A text value by its type: in braces when it must be, "}}" standing for "}".
    void text(uint32_t aId, const char *aValue)
    {
        const char *sKey = gUlnConnAttrTable[aId].mKey;
        switch (ulnConnStrGetAttrType(aValue)) {
        case ULN_CONNSTR_ATTR_TYPE_PLAIN: add("%s=%s;", sKey, aValue); break;
        case ULN_CONNSTR_ATTR_TYPE_BRACED: {
            add("%s={", sKey);
            for (const char *sPart = aValue; *sPart != '\0';) {
                size_t sRun = std::strcspn(sPart, "}");
                add("%.*s", (int)sRun, sPart);
                sPart += sRun;
                if (*sPart == '}') {
                    add("}}");
                    sPart++;
                }
            }
            add("};");
            break;
        }
        default: break;
        }
    }

    void number(uint32_t aId, uint32_t aValue) { add("%s=%u;", gUlnConnAttrTable[aId].mKey, aValue); }

    // A number unless it is the attribute's table default.
    void numberIfNotDefault(uint32_t aId, uint32_t aValue)
    {
        if ((int64_t)aValue != gUlnConnAttrTable[aId].mDefValue) {
            number(aId, aValue);
        }
    }

    void onOff(uint32_t aId, uint8_t aValue)
    {
        if (aValue != ULN_DBC_UNSET_BYTE) {
            add("%s=%s;", gUlnConnAttrTable[aId].mKey, gULN_BOOL[aValue != 0 ? 1 : 0].mKey);
        }
    }
};

const char *nameOf(const ulnDiscreteInt *aList, int64_t aValue)
{
    for (const ulnDiscreteInt *sEntry = aList; sEntry->mKey != nullptr; sEntry++) {
        if (sEntry->mValue == aValue) {
            return sEntry->mKey;
        }
    }
    return nullptr;
}

}  // namespace

int32_t ulnConnStrBuildOutConnString(ulnFnContext *aFnContext, char *aBuffer, int32_t aBufferLength,
                                     int32_t *aTotalLength)
{
    if ((aBuffer == nullptr || aBufferLength < 0) && aTotalLength == nullptr) {
        return 0;
    }
    ulnDbc       *sDbc = aFnContext->mHandle.mDbc;
    bool          sUsable = aBuffer != nullptr && aBufferLength > 0;
    OutConnString sOut{.mBuffer = sUsable ? aBuffer : nullptr,
                       .mRoom   = sUsable ? aBufferLength : 0,
                       .mUsed   = 0,
                       .mTotal  = 0,
                       .mCut    = false};
    if (sUsable) {
        aBuffer[0] = '\0';
    }
    sOut.text(ULN_CONN_ATTR_DSN, sDbc->mDsn);
    sOut.text(ULN_CONN_ATTR_UID, sDbc->mUserName);  // the password never
    sOut.onOff(ULN_CONN_ATTR_AUTOCOMMIT, sDbc->mAutoCommit);
    if (sDbc->mOdbcVersion == 2 || sDbc->mOdbcVersion == 3) {
        sOut.number(ULN_CONN_ATTR_ODBC_VERSION, sDbc->mOdbcVersion);
    }
    sOut.text(ULN_CONN_ATTR_DATE_FORMAT, sDbc->mDateFormat);
    sOut.text(ULN_CONN_ATTR_TIME_ZONE, sDbc->mTimeZone);
    sOut.text(ULN_CONN_ATTR_NLS_USE, sDbc->mNlsUse);
    sOut.number(ULN_CONN_ATTR_NLS_NCHAR_LITERAL_REPLACE, sDbc->mNlsNcharLiteralReplace);
    if (sDbc->mConnectionTimeout != 0) {
        sOut.number(ULN_CONN_ATTR_CONNECTION_TIMEOUT, sDbc->mConnectionTimeout);
    }
    sOut.numberIfNotDefault(ULN_CONN_ATTR_QUERY_TIMEOUT, sDbc->mQueryTimeout);
    sOut.numberIfNotDefault(ULN_CONN_ATTR_DDL_TIMEOUT, sDbc->mDdlTimeout);
    sOut.numberIfNotDefault(ULN_CONN_ATTR_LOGIN_TIMEOUT, sDbc->mLoginTimeout);
    sOut.onOff(ULN_CONN_ATTR_CONNECTION_POOLING, sDbc->mConnectionPooling);
    if (sDbc->mDisconnectBehavior != gUlnConnAttrTable[ULN_CONN_ATTR_DISCONNECT_BEHAVIOR].mDefValue) {
        const char *sName = nameOf(gULN_POOL, sDbc->mDisconnectBehavior);
        if (sName != nullptr) {
            sOut.add("%s=%s,%1d;", gUlnConnAttrTable[ULN_CONN_ATTR_DISCONNECT_BEHAVIOR].mKey, sName,
                     (int)sDbc->mDisconnectBehavior);
        }
    }
    if (sDbc->mTxnIsolation != gUlnConnAttrTable[ULN_CONN_ATTR_TXN_ISOLATION].mDefValue) {
        const char *sName = nameOf(gULN_SQL_TXN, sDbc->mTxnIsolation);
        if (sName != nullptr) {
            sOut.add("%s=%s;", gUlnConnAttrTable[ULN_CONN_ATTR_TXN_ISOLATION].mKey, sName);
        }
    }
    if (sDbc->mConnType == ULN_CONNTYPE_TCP || sDbc->mConnType == ULN_CONNTYPE_SSL) {
        sOut.number(ULN_CONN_ATTR_PORT_NO, sDbc->mPortNumber);
    }
    if (sDbc->mConnType != ULN_CONNTYPE_NONE) {
        sOut.number(ULN_CONN_ATTR_CONNTYPE, sDbc->mConnType);
    }
    if (sDbc->mStackSize != ULN_DBC_UNSET_FOUR) {
        sOut.number(ULN_CONN_ATTR_STACK_SIZE, (uint32_t)sDbc->mStackSize);
    }
    sOut.numberIfNotDefault(ULN_CONN_ATTR_PACKET_SIZE, sDbc->mPacketSize);
    sOut.onOff(ULN_CONN_ATTR_DEFER_PREPARES, sDbc->mDeferPrepares);
    sOut.text(ULN_CONN_ATTR_SSL_CA, sDbc->mSslCa);
    sOut.text(ULN_CONN_ATTR_SSL_CAPATH, sDbc->mSslCaPath);
    sOut.text(ULN_CONN_ATTR_SSL_CERT, sDbc->mSslCert);
    sOut.text(ULN_CONN_ATTR_SSL_KEY, sDbc->mSslKey);
    sOut.text(ULN_CONN_ATTR_SSL_CIPHER, sDbc->mSslCipher);
    sOut.onOff(ULN_CONN_ATTR_SSL_VERIFY, sDbc->mSslVerify);

    if (aTotalLength != nullptr) {
        *aTotalLength = sOut.mTotal > INT32_MAX ? INT32_MAX : (int32_t)sOut.mTotal;
    }
    if (aBuffer != nullptr && aBufferLength >= 0 && sOut.mTotal >= aBufferLength) {
        (void)ulnError(aFnContext, ULN_EI_01004_TRUNCATED);
    }
    return 0;
}
