// The configuration-file reader: a scanner, a parser of the nested assignment
// grammar that feeds the assignment steps, and the error messages.
//
// Grammar (entries are separated by blanks and line ends; "," only separates
// list members):
//   file  : entry*
//   entry : KEY "=" value
//         | KEY "="                                 (no value: the key's default)
//         | KEY "=" "(" ")"
//         | KEY "=" "(" value ("," value)* ")"
//         | KEY "=" "(" entry+ ")"                  (a named container)
//         | KEY "=" "(" group ("," group)* ")"      (a list of unnamed containers)
//   group : "(" entry+ ")"
// The "=" token already knows by looking ahead which of the three forms follows.

#include "core/vql/vql.h"

#include <cstdio>
#include <cstring>

// Reads a configuration file into memory, splits it into tokens and hands the converted values to
// callbacks chosen through a caller's definition tables. vqlConfLoad drives it: it reads the text,
// runs the recursive-descent parser in vqlConfLoader, then hands out defaults for top-level rows
// the text did not assign. The parser pulls tokens from vqlConfScanner one at a time and reports
// keys, values and group ends to the assignment steps, which share a stack of open keys and a skip
// counter. mResult is the common stop flag: parser steps test it and unwind once it is set.
const char *const gVqlConfTypeName[VQL_CONF_TYPE_MAX + 1] = {
    "NONE",
    "BOOLEAN",
    "SIGNED INTEGER",
    "UNSIGNED INTEGER",
    "SIGNED LONG INTEGER",
    "UNSIGNED LONG INTEGER",
    "STRING",
    "CONTAINER",
    "UNNAMED CONTAINER",
};

namespace {

// The scanner settles the form of an assignment on the "=" token itself, so the parser can choose
// its branch without backing up.
enum vqlConfTokenKind {
    VQL_TOKEN_END,
    VQL_TOKEN_INVALID,
    VQL_TOKEN_KEY,
    VQL_TOKEN_ASSIGN_VALUE,      // "=" with a value after it on the line
    VQL_TOKEN_ASSIGN_NONE,       // "=" with nothing after it
    VQL_TOKEN_ASSIGN_CONTAINER,  // "=" followed by "("
    VQL_TOKEN_OPEN,
    VQL_TOKEN_CLOSE,
    VQL_TOKEN_COMMA,
    VQL_TOKEN_VALUE,             // plain or quoted (mQuoted)
};

// Error kinds and their texts.
enum vqlConfErrorKind {
    // The numeric order matters: vqlConfError treats everything up to VQL_ERR_PARSE_FAILURE and
    // from VQL_ERR_DEPTH_OVERFLOW on as fatal, and the kinds between them as report-only.
    VQL_ERR_SYNTAX = 0,
    VQL_ERR_INVALID_TOKEN = 1,
    VQL_ERR_UNEXPECTED_TOKEN = 2,
    VQL_ERR_PARSE_FAILURE = 3,
    VQL_ERR_UNKNOWN = 4,
    VQL_ERR_DUPLICATED = 5,
    VQL_ERR_UNKNOWN_TYPE = 6,
    VQL_ERR_TYPE_MISMATCH = 7,
    VQL_ERR_TOO_MANY_VALUE = 8,
    VQL_ERR_VALUE_OVERFLOW = 9,
    VQL_ERR_DEPTH_OVERFLOW = 10,
};

// Parentheses nest at most this deep, skipped subtrees included; deeper input
// is given up as a parse failure rather than followed without bound.
const int VQL_CONF_MAX_NESTING = 40;

// Line ends are left out on purpose: the scanner counts them for error messages, and they decide
// whether a "=" has a value. As a result a key and its "=" must stand on one line.
bool vqlConfIsBlank(char aChr)
{
    return aChr == ' ' || aChr == '\t' || aChr == '\v' || aChr == '\f';
}

bool vqlConfIsKeyChar(char aChr)
{
    return (aChr >= 'A' && aChr <= 'Z') || (aChr >= 'a' && aChr <= 'z') ||
           (aChr >= '0' && aChr <= '9') || aChr == '_';
}

// strchr also finds the terminating zero of its set, so a zero byte in the file is no value
// character either; it ends a plain value and is then an invalid token by itself.
bool vqlConfIsValueChar(char aChr)
{
    return !vqlConfIsBlank(aChr) && std::strchr("\n\r\"#(),={}", aChr) == nullptr;
}

// Wraps the text without copying it, so the result lives only as long as aText. A negative aLength
// marks zero-terminated text; slices of the file carry their real length because no terminator
// follows them.
vqp_str_t vqlConfConstStr(const char *aText, int32_t aLength)
{
    vqp_str_t sStr = {0, -1, aLength, const_cast<char *>(aText)};
    return sStr;
}

/* The scanner */

struct vqlConfScanner {
    // Start of the next token. An invalid token leaves it where it is, which cannot loop because
    // that error ends the load.
    const char *mPos;
    const char *mEnd;  // the text always ends with a line feed before mEnd
    uint32_t mLine = 1;

    // One token; aToken gets its text and line.
    vqlConfTokenKind vqlConfGetToken(vqlConfToken *aToken)
    {
        for (;;) {
            aToken->mPtr = mPos;
            aToken->mLength = 0;
            aToken->mLine = mLine;
            aToken->mQuoted = 0;
            if (mPos >= mEnd) {
                return VQL_TOKEN_END;
            }
            char sChr = *mPos;
            if (vqlConfIsBlank(sChr)) {
                mPos++;
                continue;
            }
            if (sChr == '\n') {
                mPos++;
                mLine++;
                continue;
            }
            if (sChr == '\r') {
                if (mPos + 1 < mEnd && mPos[1] == '\n') {
                    mPos += 2;
                    mLine++;
                    continue;
                }
                aToken->mLength = 1;
                return VQL_TOKEN_INVALID;
            }
            // Stops in front of the line feed, so that the branch above counts the line.
            if (sChr == '#') {
                while (mPos < mEnd && *mPos != '\n') {
                    mPos++;
                }
                continue;
            }
            // A word is a key only when "=" follows it after blanks at most; otherwise the same
            // characters are read again as a plain value. mPos is left on the "=", which becomes
            // the next token.
            if (vqlConfIsKeyChar(sChr)) {
                const char *sWordEnd = mPos;
                while (sWordEnd < mEnd && vqlConfIsKeyChar(*sWordEnd)) {
                    sWordEnd++;
                }
                const char *sAfter = sWordEnd;
                while (sAfter < mEnd && vqlConfIsBlank(*sAfter)) {
                    sAfter++;
                }
                if (sAfter < mEnd && *sAfter == '=') {
                    aToken->mLength = (int32_t)(sWordEnd - mPos);
                    mPos = sAfter;
                    return VQL_TOKEN_KEY;
                }
                return plainValue(aToken);
            }
            switch (sChr) {
            case '=':
                aToken->mLength = 1;
                mPos++;
                return assignKind();
            case '(':
                aToken->mLength = 1;
                mPos++;
                return VQL_TOKEN_OPEN;
            case ')':
                aToken->mLength = 1;
                mPos++;
                return VQL_TOKEN_CLOSE;
            case ',':
                aToken->mLength = 1;
                mPos++;
                return VQL_TOKEN_COMMA;
            case '"':
                return quotedValue(aToken);
            case '{':
            case '}':
                aToken->mLength = 1;
                return VQL_TOKEN_INVALID;
            default:
                return plainValue(aToken);
            }
        }
    }

    // Looks past blanks and line ends after "=" without consuming them.
    vqlConfTokenKind assignKind() const
    {
        // A "(" counts even on a later line, so "A =" followed by a line with "(1)" is still a
        // list. With anything else after a line end the assignment has no value, which keeps the
        // next line's key from being taken as this key's value.
        bool sLineEnd = false;
        const char *p = mPos;
        while (p < mEnd) {
            if (vqlConfIsBlank(*p)) {
                p++;
            } else if (*p == '\n') {
                sLineEnd = true;
                p++;
            } else if (*p == '\r' && p + 1 < mEnd && p[1] == '\n') {
                sLineEnd = true;
                p += 2;
            } else {
                break;
            }
        }
        if (p < mEnd && *p == '(') {
            return VQL_TOKEN_ASSIGN_CONTAINER;
        }
        // Running into the end of the text also means nothing follows: "A ="
        // on the last line is an assignment without a value.
        if (sLineEnd || p >= mEnd || *p == '#') {
            return VQL_TOKEN_ASSIGN_NONE;
        }
        return VQL_TOKEN_ASSIGN_VALUE;
    }

    // Takes the longest run of value characters from mPos. An empty run means the character cannot
    // begin a value, and it becomes an invalid token of length 1.
    vqlConfTokenKind plainValue(vqlConfToken *aToken)
    {
        const char *p = mPos;
        while (p < mEnd && vqlConfIsValueChar(*p)) {
            p++;
        }
        aToken->mLength = (int32_t)(p - mPos);
        if (aToken->mLength == 0) {
            aToken->mLength = 1;
            return VQL_TOKEN_INVALID;
        }
        // What follows the value must be a line end, a comment, a comma, a closing parenthesis or
        // another key with its "=". So "A = 1 2" is rejected as an invalid token instead of losing
        // the 2.
        const char *sAfter = p;
        while (sAfter < mEnd && vqlConfIsBlank(*sAfter)) {
            sAfter++;
        }
        // Entries in a container are separated by blanks alone, so the next
        // key may follow on the same line: "A = (B = 1 D = 2)".
        if (sAfter >= mEnd ||
            (std::strchr("\n\r#,)", *sAfter) == nullptr && !startsKey(sAfter))) {
            return VQL_TOKEN_INVALID;
        }
        mPos = p;
        return VQL_TOKEN_VALUE;
    }

    // True when a key and its "=" start at aPos.
    bool startsKey(const char *aPos) const
    {
        const char *p = aPos;
        while (p < mEnd && vqlConfIsKeyChar(*p)) {
            p++;
        }
        if (p == aPos) {
            return false;
        }
        while (p < mEnd && vqlConfIsBlank(*p)) {
            p++;
        }
        return p < mEnd && *p == '=';
    }

    // From a double quote to the next one not preceded by a backslash; the
    // backslashes stay in the text. A quote that is never closed is an invalid
    // token: taking the rest of the file as one value would hide the mistake.
    vqlConfTokenKind quotedValue(vqlConfToken *aToken)
    {
        // For an empty string the first character tested is the closing quote, and p[-1] is then
        // the opening quote, so "" yields a value of length 0. Line feeds inside are counted aside
        // and added to mLine only on success; the token keeps the line on which it began.
        const char *sStart = mPos + 1;
        uint32_t sLines = 0;
        for (const char *p = sStart; p < mEnd; p++) {
            if (*p == '\n') {
                sLines++;
            } else if (*p == '"' && p[-1] != '\\') {
                aToken->mPtr = sStart;
                aToken->mLength = (int32_t)(p - sStart);
                aToken->mQuoted = 1;
                mPos = p + 1;
                mLine += sLines;
                return VQL_TOKEN_VALUE;
            }
        }
        aToken->mLength = 1;
        return VQL_TOKEN_INVALID;
    }
};

/* The load: assignment steps and errors */

struct vqlConfLoader {
    vqp_str_t *mPath;
    vqlConfCallback mDefaultCallback;
    vqlConfErrorCallback mErrorCallback;
    void *mUserData;

    // Key names and string values given to callbacks point into this buffer, so a callback that
    // wants to keep them beyond the load must copy them.
    char *mText = nullptr;  // the file's text, the scanner's input
    vqlConfScanner mScanner;
    vqlConfToken mToken;
    vqlConfTokenKind mKind = VQL_TOKEN_END;
    // Open parentheses, groups included. This is separate from mDepth, which stands still inside a
    // skipped subtree and so could not bound the recursion there.
    int mNesting = 0;

    // The stacks are offset by one: the innermost open key is at mDepth - 1 in mRows and mKeys,
    // while mTables[mDepth] is the table in which its members are looked up, null when its row has
    // no children.
    vqlConfDef *mTables[VQL_CONF_MAX_DEPTH + 1] = {};  // table of each level
    vqlConfDef *mRows[VQL_CONF_MAX_DEPTH + 1] = {};    // row of each open key
    vqlConfKey mKeys[VQL_CONF_MAX_DEPTH + 1] = {};     // the key path
    uint32_t mDepth = 0;                               // open key levels
    // While this is above 0, keys only count it up and endEntry counts it down; values, empty
    // assignments and group ends are ignored.
    int32_t mSkip = 0;                                 // depth of a skipped subtree
    // Set by fatal errors and by callbacks that return nonzero. Errors that only report leave it
    // alone, so a load can succeed although the error callback ran.
    vqp_rc_t mResult = VQP_RC_SUCCESS;
    // The result of whichever callback ran last, value or error callback; 0 when none has run.
    int32_t mLastCallbackResult = 0;

    bool stopped() const { return mResult != VQP_RC_SUCCESS; }

    // Sets the parser up over the file's text (which it then owns): line 1, the
    // definition table as level 0, nothing skipped.
    void vqlConfParseAlloc(vqp_str_t *aPath, vqlConfDef *aDefs, vqlConfCallback aDefaultCallback,
                           vqlConfErrorCallback aErrorCallback, void *aUserData, char *aText, size_t aSize)
    {
        mPath            = aPath;
        mDefaultCallback = aDefaultCallback;
        mErrorCallback   = aErrorCallback;
        mUserData        = aUserData;
        mText            = aText;
        mScanner.mPos    = aText;
        mScanner.mEnd    = aText + aSize;
        mTables[0]       = aDefs;
        prepareTable(aDefs);
    }

    // To be called after the last callback, since the key path and string values refer to this
    // text.
    void vqlConfParseFree()
    {
        vqpMemFree(mText);
        mText = nullptr;
    }

    // Marks the rows of a table as not yet seen; a row of type VQL_CONF_TYPE_NONE ends the table,
    // and a null table is allowed. It writes into the caller's definitions, so these must be
    // writable and must not serve two loads at the same time. A container row without a name is
    // turned into an unnamed container for good, which makes repeated calls harmless.
    static void prepareTable(vqlConfDef *aTable)
    {
        for (vqlConfDef *sRow = aTable; sRow != nullptr && sRow->mType != VQL_CONF_TYPE_NONE;
             sRow++) {
            sRow->mLineSeen = 0;
            if (sRow->mType == VQL_CONF_TYPE_CONTAINER && sRow->mName == nullptr) {
                sRow->mType = VQL_CONF_TYPE_UNNAMED_CONTAINER;
            }
        }
    }

    // Reports an error. Kinds 0-3 and 10 end the load; the others only report.
    void vqlConfError(vqlConfErrorKind aKind, uint32_t aLine, const vqlConfToken *aKey = nullptr,
               uint32_t aFirstLine = 0, const char *aTypeName = nullptr)
    {
        // The result is set before the callback is looked at, so a fatal error ends the load even
        // when no error callback was given.
        bool sFatal = aKind <= VQL_ERR_PARSE_FAILURE || aKind >= VQL_ERR_DEPTH_OVERFLOW;
        if (sFatal) {
            mResult = EINVAL;
        }
        if (mErrorCallback == nullptr) {
            return;
        }
        char sMsgBuf[258];
        vqp_str_t sMsg = VQP_STR_INIT_FIXED(sMsgBuf);
        (void)vqpStrCpyFormat(&sMsg, "%S:%d: ", mPath, (int)aLine);
        // Report-only errors name the key they concern. The path comes from the open keys, plus
        // aKey when the key was refused before it was opened: an unknown "port" inside "server" is
        // reported as "SERVER.PORT unknown".
        if (!sFatal) {
            char sKeyBuf[66];
            vqp_str_t sKeyPath = VQP_STR_INIT_FIXED(sKeyBuf);
            (void)vqpStrCpyBuffer(&sKeyPath, "", 0);
            for (uint32_t i = 0; i < mDepth; i++) {
                if (i > 0) {
                    (void)vqpStrCatBuffer(&sKeyPath, ".", 1);
                }
                appendName(&sKeyPath, &mKeys[i].mName);
            }
            if (aKey != nullptr) {
                if (mDepth > 0) {
                    (void)vqpStrCatBuffer(&sKeyPath, ".", 1);
                }
                (void)vqpStrCatBuffer(&sKeyPath, aKey->mPtr, (size_t)aKey->mLength);
            }
            (void)vqpStrUpper(&sKeyPath);
            (void)vqpStrCatFormat(&sMsg, "%S", &sKeyPath);
        }
        switch (aKind) {
        case VQL_ERR_SYNTAX:
            (void)vqpStrCatFormat(&sMsg, "syntax error");
            break;
        case VQL_ERR_INVALID_TOKEN:
            (void)vqpStrCatFormat(&sMsg, "invalid token");
            break;
        case VQL_ERR_UNEXPECTED_TOKEN:
            (void)vqpStrCatFormat(&sMsg, "unexpected token");
            break;
        case VQL_ERR_PARSE_FAILURE:
            (void)vqpStrCatFormat(&sMsg, "parse failure");
            break;
        case VQL_ERR_UNKNOWN:
            (void)vqpStrCatFormat(&sMsg, " unknown");
            break;
        case VQL_ERR_DUPLICATED:
            (void)vqpStrCatFormat(&sMsg, " duplicated (line %d)", (int)aFirstLine);
            break;
        case VQL_ERR_UNKNOWN_TYPE:
            (void)vqpStrCatFormat(&sMsg, " unknown type");
            break;
        case VQL_ERR_TYPE_MISMATCH:
            (void)vqpStrCatFormat(&sMsg, " type mismatch (%s)", aTypeName);
            break;
        case VQL_ERR_TOO_MANY_VALUE:
            (void)vqpStrCatFormat(&sMsg, " too many value");
            break;
        case VQL_ERR_VALUE_OVERFLOW:
            (void)vqpStrCatFormat(&sMsg, " value overflow");
            break;
        case VQL_ERR_DEPTH_OVERFLOW:
            (void)vqpStrCatFormat(&sMsg, "depth overflow");
            break;
        default:
            (void)vqpStrCatFormat(&sMsg, "error");
            break;
        }
        // A nonzero return from the error callback cancels the load even for a report-only error,
        // and for a fatal one ECANCELED replaces EINVAL.
        mLastCallbackResult = mErrorCallback(mPath, aLine, &sMsg, mUserData);
        if (mLastCallbackResult != 0) {
            mResult = ECANCELED;
        }
    }

    static void appendName(vqp_str_t *aTo, vqp_str_t *aName)
    {
        if (aName->mString == nullptr) {
            return;
        }
        size_t sLen = aName->mLength >= 0 ? (size_t)aName->mLength : std::strlen(aName->mString);
        (void)vqpStrCatBuffer(aTo, aName->mString, sLen);
    }

    // Indexes the name table by the numeric type, so the table's order has to follow the type
    // constants. The range test covers rows whose type is outside them.
    const char *typeName(const vqlConfDef *aRow) const
    {
        return aRow->mType >= 0 && aRow->mType <= VQL_CONF_TYPE_MAX ? gVqlConfTypeName[aRow->mType]
                                                                     : "UNKNOWN";
    }

    // A row's own callback wins over the default one. The result may be null when neither was
    // given, which callers have to test.
    vqlConfCallback callbackOf(const vqlConfDef *aRow) const
    {
        return aRow->mCallback != nullptr ? aRow->mCallback : mDefaultCallback;
    }

    // Passes the whole key path, with mDepth as its length. The innermost key's mValueCount is
    // raised only after this call, so during it the count is the index of the value: 0 for the
    // first, 1 for the second.
    void call(vqlConfCallback aCallback, uint32_t aLine, void *aValue)
    {
        mLastCallbackResult = aCallback(mDepth, mKeys, aLine, aValue, mUserData);
        if (mLastCallbackResult != 0) {
            mResult = ECANCELED;
        }
    }

    // Hands the row's default over as if the key were present at aLine; the
    // key's own level must already be open.
    void handDefault(vqlConfDef *aRow, uint32_t aLine)
    {
        vqlConfCallback sCallback = callbackOf(aRow);
        if (sCallback == nullptr) {
            return;
        }
        // Lives on this stack frame, so a string default's descriptor is valid only during the
        // callback.
        vqp_str_t sString = vqlConfConstStr(aRow->mDefaultString, -1);
        void *sValue = nullptr;
        switch (aRow->mType) {
        case VQL_CONF_TYPE_BOOLEAN:
            sValue = &aRow->mDefaultBoolean;
            break;
        case VQL_CONF_TYPE_SINT:
            sValue = &aRow->mDefaultSInt;
            break;
        case VQL_CONF_TYPE_UINT:
            sValue = &aRow->mDefaultUInt;
            break;
        case VQL_CONF_TYPE_SLONG:
            sValue = &aRow->mDefaultSLong;
            break;
        case VQL_CONF_TYPE_ULONG:
            sValue = &aRow->mDefaultULong;
            break;
        case VQL_CONF_TYPE_STRING:
            // A string row without a default still gets its callback, with a null value; string
            // callbacks must be ready for that.
            sValue = aRow->mDefaultString != nullptr ? &sString : nullptr;
            break;
        default:
            return;  // containers and rows without a type get no default
        }
        call(sCallback, aLine, sValue);
    }

    // Defaults of every row of aTable the current scope did not assign, each
    // under a key level of its own.
    void vqlConfAssignDefault(vqlConfDef *aTable)
    {
        // Also stops as soon as a callback cancels the load, so that no further defaults are
        // delivered after that.
        for (vqlConfDef *sRow = aTable; sRow != nullptr && sRow->mType != VQL_CONF_TYPE_NONE &&
                                        !stopped();
             sRow++) {
            if (sRow->mLineSeen != 0 || sRow->mType == VQL_CONF_TYPE_CONTAINER ||
                sRow->mType == VQL_CONF_TYPE_UNNAMED_CONTAINER || mDepth >= VQL_CONF_MAX_DEPTH) {
                continue;
            }
            // The row is opened as a key just for the call, so the callback sees the same path
            // shape as for a key in the file. VQL_CONF_LINE_DEFAULT takes the place of a line
            // number.
            mKeys[mDepth].mName = vqlConfConstStr(sRow->mName, -1);
            mKeys[mDepth].mID = sRow->mID;
            mKeys[mDepth].mValueCount = 0;
            mDepth++;
            handDefault(sRow, VQL_CONF_LINE_DEFAULT);
            mDepth--;
        }
    }

    // Opens a key level, or begins skipping when the key cannot be used. Either way exactly one
    // endEntry must follow if the load goes on, as that call undoes whichever of the two counters
    // was raised.
    void vqlConfAssignKey(const vqlConfToken &aKey)
    {
        // Keys nested in a skipped one only add to the count. For an unknown X in "X = (A = 1 B =
        // (C = 2))" it goes 1 at X, 2 at A, back to 1, 2 at B, 3 at C, and reaches 0 when X ends.
        if (mSkip > 0) {
            mSkip++;
            return;
        }
        if (mDepth >= VQL_CONF_MAX_DEPTH) {
            vqlConfError(VQL_ERR_DEPTH_OVERFLOW, aKey.mLine);
            return;
        }
        vqlConfDef *sTable = mTables[mDepth];
        if (sTable == nullptr) {
            // The parent key is not a container.
            vqlConfError(VQL_ERR_TYPE_MISMATCH, aKey.mLine, nullptr, 0, typeName(mRows[mDepth - 1]));
            mSkip = 1;
            return;
        }
        vqp_str_t sName = vqlConfConstStr(aKey.mPtr, aKey.mLength);
        vqlConfDef *sFound = nullptr;
        vqlConfDef *sUnnamed = nullptr;
        // Names match without regard to case. The search runs on after meeting an unnamed
        // container, so a row with the fitting name wins wherever it stands; the first unnamed
        // container takes names that no row has.
        for (vqlConfDef *sRow = sTable; sRow->mType != VQL_CONF_TYPE_NONE; sRow++) {
            if (sRow->mName != nullptr &&
                vqpStrCmpCString(&sName, sRow->mName, VQP_STR_CASE_INSENSITIVE) == 0) {
                sFound = sRow;
                break;
            }
            if (sUnnamed == nullptr && sRow->mType == VQL_CONF_TYPE_UNNAMED_CONTAINER) {
                sUnnamed = sRow;
            }
        }
        if (sFound == nullptr) {
            sFound = sUnnamed;
        }
        if (sFound == nullptr) {
            vqlConfError(VQL_ERR_UNKNOWN, aKey.mLine, &aKey);
            mSkip = 1;
            return;
        }
        // An unnamed container may be opened repeatedly, since different keys can land on the same
        // row. Other rows may be assigned once per scope.
        if (sFound->mLineSeen != 0 && sFound->mType != VQL_CONF_TYPE_UNNAMED_CONTAINER) {
            vqlConfError(VQL_ERR_DUPLICATED, aKey.mLine, &aKey, sFound->mLineSeen);
            mSkip = 1;
            return;
        }
        if (mDepth > 0 && mRows[mDepth - 1]->mMaxValueCount > 0 &&
            mKeys[mDepth - 1].mValueCount >= mRows[mDepth - 1]->mMaxValueCount) {
            mSkip = 1;  // the group will report it when it ends
            return;
        }
        // Recorded before any value is read, so a key whose value is later refused still counts as
        // assigned and gets no default.
        sFound->mLineSeen = aKey.mLine;
        mKeys[mDepth].mName = sName;
        mKeys[mDepth].mID = sFound->mID;
        mKeys[mDepth].mValueCount = 0;
        mRows[mDepth] = sFound;
        mDepth++;
        // Depth is raised first, so this stores the table for the keys inside the new one.
        // Clearing its rows gives each opening of the container a fresh start for duplicates and
        // defaults.
        mTables[mDepth] = sFound->mChildren;
        prepareTable(sFound->mChildren);
    }

    void endEntry()
    {
        if (mSkip > 0) {
            mSkip--;
        } else if (mDepth > 0) {
            mDepth--;
        }
    }

    // The open key has taken all it may: report and skip the rest of the entry.
    bool refuseWhenFull(uint32_t aLine)
    {
        // Needs an open key and no skipping, which the callers check first. A maximum of 0 means
        // no limit. With a maximum of 2, "A = (1, 2, 3, 4)" delivers 1 and 2, reports at 3 and
        // passes over 4 silently, because the skip is on by then.
        vqlConfDef *sRow = mRows[mDepth - 1];
        if (sRow->mMaxValueCount > 0 && mKeys[mDepth - 1].mValueCount >= sRow->mMaxValueCount) {
            vqlConfError(VQL_ERR_TOO_MANY_VALUE, aLine);
            // Swaps the open level for one skip level, so that the endEntry to come lowers the
            // skip count and does not close the parent key as well. It has to follow the report,
            // which still needs the key in its path.
            mDepth--;
            mSkip = 1;
            return true;
        }
        return false;
    }

    void vqlConfAssignValue(const vqlConfToken &aValue)
    {
        if (mSkip > 0 || mDepth == 0) {
            return;
        }
        if (refuseWhenFull(aValue.mLine)) {
            return;
        }
        vqlConfDef *sRow = mRows[mDepth - 1];
        // Quotes are accepted for strings only: "A = "5"" is a type mismatch for an integer row.
        // This refusal does not use up one of the row's values, unlike text that fails in the
        // conversion below.
        if (aValue.mQuoted != 0 && sRow->mType != VQL_CONF_TYPE_STRING) {
            vqlConfError(VQL_ERR_TYPE_MISMATCH, aValue.mLine, nullptr, 0, typeName(sRow));
            return;  // not counted
        }
        vqlConfCallback sCallback = callbackOf(sRow);
        // Without a callback the value is counted but not converted, so malformed text in such a
        // row is not reported.
        if (sCallback != nullptr) {
            convertAndCall(sRow, sCallback, aValue);
        }
        mKeys[mDepth - 1].mValueCount++;
    }

    void vqlConfAssignNull(uint32_t aLine)
    {
        if (mSkip > 0 || mDepth == 0) {
            return;
        }
        if (refuseWhenFull(aLine)) {
            return;
        }
        // "A =" acts as one value holding the row's default, reported at the line of the "=" and
        // counted against the maximum.
        handDefault(mRows[mDepth - 1], aLine);
        mKeys[mDepth - 1].mValueCount++;
    }

    void endGroup(uint32_t aLine)
    {
        if (mSkip > 0 || mDepth == 0) {
            return;
        }
        if (refuseWhenFull(aLine)) {
            return;
        }
        vqlConfDef *sTable = mTables[mDepth];
        // Members the group left out get their defaults now, while the marks still tell which were
        // assigned. Only then are the marks cleared, so the next group may assign the same keys
        // again.
        vqlConfAssignDefault(sTable);
        prepareTable(sTable);
        mKeys[mDepth - 1].mValueCount++;
    }

    void convertAndCall(vqlConfDef *aRow, vqlConfCallback aCallback, const vqlConfToken &aValue)
    {
        vqp_str_t sText = vqlConfConstStr(aValue.mPtr, aValue.mLength);
        switch (aRow->mType) {
        case VQL_CONF_TYPE_BOOLEAN: {
            // The first character alone decides, so "true", "Yes" and "1" are true and "no" and
            // "F" are false, while "on" is a mismatch. The zero test is needed because strchr
            // would find its terminator for an empty value.
            char sFirst = aValue.mLength > 0 ? aValue.mPtr[0] : '\0';
            uint8_t sBool;
            if (sFirst != '\0' && std::strchr("0FNfn", sFirst) != nullptr) {
                sBool = 0;
            } else if (sFirst != '\0' && std::strchr("1TYty", sFirst) != nullptr) {
                sBool = 1;
            } else {
                vqlConfError(VQL_ERR_TYPE_MISMATCH, aValue.mLine, nullptr, 0, typeName(aRow));
                return;
            }
            call(aCallback, aValue.mLine, &sBool);
            return;
        }
        case VQL_CONF_TYPE_SINT:
        case VQL_CONF_TYPE_UINT:
        case VQL_CONF_TYPE_SLONG:
        case VQL_CONF_TYPE_ULONG:
            convertInteger(aRow, aCallback, aValue, &sText);
            return;
        case VQL_CONF_TYPE_STRING:
            // The text goes out as it stands in the file, with backslashes kept and no terminating
            // zero, so the callback must go by mLength.
            call(aCallback, aValue.mLine, &sText);
            return;
        case VQL_CONF_TYPE_CONTAINER:
        case VQL_CONF_TYPE_UNNAMED_CONTAINER:
            vqlConfError(VQL_ERR_TYPE_MISMATCH, aValue.mLine, nullptr, 0, typeName(aRow));
            return;
        default:
            vqlConfError(VQL_ERR_UNKNOWN_TYPE, aValue.mLine);
            return;
        }
    }

    void convertInteger(vqlConfDef *aRow, vqlConfCallback aCallback, const vqlConfToken &aValue,
                        vqp_str_t *aText)
    {
        int32_t sSign = 1;
        uint64_t sMagnitude = 0;
        int32_t sEnd = 0;
        // sEnd is where the number stopped. One character may remain as a unit; more is a
        // mismatch. "64K" stops at 2, leaves the K and becomes 64 * 1024 = 65536, whereas "64KB"
        // is refused.
        if (vqpStrToInteger(aText, &sSign, &sMagnitude, &sEnd, 0, 0) != VQP_RC_SUCCESS ||
            aValue.mLength - sEnd > 1) {
            vqlConfError(VQL_ERR_TYPE_MISMATCH, aValue.mLine, nullptr, 0, typeName(aRow));
            return;
        }
        if (aValue.mLength - sEnd == 1) {
            uint64_t sUnit;
            switch (aValue.mPtr[sEnd]) {
            case 'K':
            case 'k':
                sUnit = 1024ull;
                break;
            case 'M':
            case 'm':
                sUnit = 1024ull * 1024;
                break;
            case 'G':
            case 'g':
                sUnit = 1024ull * 1024 * 1024;
                break;
            default:
                vqlConfError(VQL_ERR_TYPE_MISMATCH, aValue.mLine, nullptr, 0, typeName(aRow));
                return;
            }
            // Dividing first keeps the product from wrapping. For G the largest number that passes
            // is 17179869183; one more would need 2 to the power of 64.
            if (sMagnitude > UINT64_MAX / sUnit) {
                vqlConfError(VQL_ERR_VALUE_OVERFLOW, aValue.mLine);
                return;
            }
            sMagnitude *= sUnit;
        }
        bool sNegative = sSign < 0;
        switch (aRow->mType) {
        case VQL_CONF_TYPE_SINT: {
            // The negative side reaches one further: -2147483648 is accepted, 2147483648 is not.
            // Leaving the switch with break leads to the overflow report at the end.
            if (sNegative ? sMagnitude > (1ull << 31) : sMagnitude >= (1ull << 31)) {
                break;
            }
            // The negation is done in unsigned arithmetic, where the lowest value has no overflow;
            // a magnitude of 5 wraps to the bit pattern that narrows to -5.
            int32_t sValue = sNegative ? (int32_t)(0 - sMagnitude) : (int32_t)sMagnitude;
            // Signed limits work as a pair and are off only when both are 0, so a range of 0 to 10
            // or of -5 to 0 can be stated.
            if ((aRow->mMinSInt != 0 || aRow->mMaxSInt != 0) &&
                (sValue < aRow->mMinSInt || sValue > aRow->mMaxSInt)) {
                break;
            }
            call(aCallback, aValue.mLine, &sValue);
            return;
        }
        case VQL_CONF_TYPE_SLONG: {
            if (sNegative ? sMagnitude > (1ull << 63) : sMagnitude >= (1ull << 63)) {
                break;
            }
            int64_t sValue = sNegative ? (int64_t)(0 - sMagnitude) : (int64_t)sMagnitude;
            if ((aRow->mMinSLong != 0 || aRow->mMaxSLong != 0) &&
                (sValue < aRow->mMinSLong || sValue > aRow->mMaxSLong)) {
                break;
            }
            call(aCallback, aValue.mLine, &sValue);
            return;
        }
        case VQL_CONF_TYPE_UINT: {
            if (sNegative || sMagnitude > UINT32_MAX) {
                break;
            }
            uint32_t sValue = (uint32_t)sMagnitude;
            // Unsigned limits are tested one by one, and 0 switches off just that limit: a maximum
            // of 0 means no upper limit, not that only 0 is allowed.
            if ((aRow->mMinUInt != 0 && sValue < aRow->mMinUInt) ||
                (aRow->mMaxUInt != 0 && sValue > aRow->mMaxUInt)) {
                break;
            }
            call(aCallback, aValue.mLine, &sValue);
            return;
        }
        default: {  // VQL_CONF_TYPE_ULONG
            if (sNegative) {
                break;
            }
            uint64_t sValue = sMagnitude;
            if ((aRow->mMinULong != 0 && sValue < aRow->mMinULong) ||
                (aRow->mMaxULong != 0 && sValue > aRow->mMaxULong)) {
                break;
            }
            call(aCallback, aValue.mLine, &sValue);
            return;
        }
        }
        vqlConfError(VQL_ERR_VALUE_OVERFLOW, aValue.mLine);
    }

    /* The parser: each step reads its tokens and stops at the first failure. */

    void advance()
    {
        // Overwrites mToken, so whatever a step needs from the current token must be used or
        // copied first. An invalid token is reported here and stops the load; callers find out
        // through stopped().
        mKind = mScanner.vqlConfGetToken(&mToken);
        if (mKind == VQL_TOKEN_INVALID) {
            vqlConfError(VQL_ERR_INVALID_TOKEN, mToken.mLine);
        }
    }

    void syntaxError()
    {
        // An invalid token has already been reported by advance, so a stopped load gets no second
        // message.
        if (!stopped()) {
            vqlConfError(VQL_ERR_SYNTAX, mToken.mLine);
        }
    }

    // Moves past a token of kind aKind, or fails with a syntax error.
    bool expect(vqlConfTokenKind aKind)
    {
        if (stopped()) {
            return false;
        }
        if (mKind != aKind) {
            syntaxError();
            return false;
        }
        advance();
        return !stopped();
    }

    // Moves to the next token, which must be of kind aKind.
    bool advanceTo(vqlConfTokenKind aKind)
    {
        advance();
        if (stopped()) {
            return false;
        }
        if (mKind != aKind) {
            syntaxError();
            return false;
        }
        return true;
    }

    // Items of kind aKind separated by commas; aItem reads one and moves past it.
    bool parseList(vqlConfTokenKind aKind, bool (vqlConfLoader::*aItem)())
    {
        for (;;) {
            if (!(this->*aItem)()) {
                return false;
            }
            // A comma promises another item: "(1, )" fails in advanceTo because the closing
            // parenthesis is no value.
            if (mKind != VQL_TOKEN_COMMA) {
                return true;
            }
            if (!advanceTo(aKind)) {
                return false;
            }
        }
    }

    // One value of a list.
    bool parseListValue()
    {
        vqlConfAssignValue(mToken);
        if (stopped()) {
            return false;
        }
        advance();
        return !stopped();
    }

    bool vqlConfParse()
    {
        // Loads the first token; from here on each step starts with its own first token in mToken
        // and ends on the first token after it. A text of comments alone reaches the end at once
        // and succeeds.
        advance();
        while (!stopped() && mKind != VQL_TOKEN_END) {
            if (mKind != VQL_TOKEN_KEY) {
                syntaxError();
                return false;
            }
            if (!parseEntry()) {
                return false;
            }
        }
        return !stopped();
    }

    bool parseEntry()
    {
        vqlConfToken sKey = mToken;
        // The key is opened before its value is looked at. If it is refused, the value is still
        // parsed for syntax while the assignment steps ignore it.
        vqlConfAssignKey(sKey);
        if (stopped()) {
            return false;
        }
        advance();
        if (stopped()) {
            return false;
        }
        switch (mKind) {
        case VQL_TOKEN_ASSIGN_VALUE:
            if (!advanceTo(VQL_TOKEN_VALUE)) {
                return false;
            }
            vqlConfAssignValue(mToken);
            if (stopped()) {
                return false;
            }
            advance();
            break;
        case VQL_TOKEN_ASSIGN_NONE:
            vqlConfAssignNull(mToken.mLine);
            if (stopped()) {
                return false;
            }
            advance();
            break;
        case VQL_TOKEN_ASSIGN_CONTAINER:
            advance();
            if (!parseParenthesised()) {
                return false;
            }
            break;
        default:
            syntaxError();
            return false;
        }
        // Catches an invalid token found by the advance calls in the branches above. On failure
        // the key levels stay open, which does no harm because nothing more is assigned.
        if (stopped()) {
            return false;
        }
        endEntry();
        return true;
    }

    // "(" ... ")" after a container assignment: empty, values, entries or groups.
    bool parseParenthesised()
    {
        if (mKind != VQL_TOKEN_OPEN) {
            syntaxError();
            return false;
        }
        if (++mNesting > VQL_CONF_MAX_NESTING) {
            vqlConfError(VQL_ERR_PARSE_FAILURE, mToken.mLine);
            return false;
        }
        advance();
        if (stopped()) {
            return false;
        }
        switch (mKind) {
        // "A = ()" delivers nothing, neither a value nor the default, and the key still counts as
        // assigned.
        case VQL_TOKEN_CLOSE:
            break;
        case VQL_TOKEN_VALUE:
            if (!parseList(VQL_TOKEN_VALUE, &vqlConfLoader::parseListValue)) {
                return false;
            }
            break;
        case VQL_TOKEN_KEY:
            while (mKind == VQL_TOKEN_KEY) {
                if (!parseEntry()) {
                    return false;
                }
            }
            break;
        case VQL_TOKEN_OPEN:
            if (!parseList(VQL_TOKEN_OPEN, &vqlConfLoader::parseGroup)) {
                return false;
            }
            break;
        default:
            syntaxError();
            return false;
        }
        mNesting--;
        // The first token fixed the kind of content, so a mixture such as "(1 B = 2)" ends up here
        // with a key where the parenthesis should close, and is a syntax error.
        return expect(VQL_TOKEN_CLOSE);
    }

    bool parseGroup()
    {
        if (++mNesting > VQL_CONF_MAX_NESTING) {
            vqlConfError(VQL_ERR_PARSE_FAILURE, mToken.mLine);
            return false;
        }
        // A group needs at least one entry: "A = (())" is a syntax error although "A = ()" is not.
        if (!advanceTo(VQL_TOKEN_KEY)) {
            return false;
        }
        while (mKind == VQL_TOKEN_KEY) {
            if (!parseEntry()) {
                return false;
            }
        }
        if (mKind != VQL_TOKEN_CLOSE) {
            syntaxError();
            return false;
        }
        // Done while the closing parenthesis is still the current token, as its line is the one
        // reported when there are too many groups.
        endGroup(mToken.mLine);
        if (stopped()) {
            return false;
        }
        mNesting--;
        advance();
        return !stopped();
    }
};

// Reads the whole file into a buffer that ends with a line feed.
vqp_rc_t vqlConfReadFile(const char *aPath, char **aText, size_t *aSize)
{
    vqpStd sFile;
    vqp_rc_t sRc = vqpStdOpen(&sFile, aPath, "r");
    if (sRc != VQP_RC_SUCCESS) {
        return sRc;
    }
    int64_t sSize = 0;
    void *sBuffer = nullptr;
    size_t sRead = 0;
    sRc = vqpStdSeek(&sFile, 0, SEEK_END, &sSize);
    if (sRc == VQP_RC_SUCCESS) {
        // An empty file is reported as end of file rather than loaded as an empty configuration.
        // The upper limit keeps token lengths within the int32_t they are stored in.
        if (sSize == 0) {
            sRc = VQP_RC_END_OF_FILE;
        } else if (sSize > INT32_MAX) {
            sRc = ENOMEM;
        }
    }
    if (sRc == VQP_RC_SUCCESS) {
        sRc = vqpStdSeek(&sFile, 0, SEEK_SET, nullptr);
    }
    if (sRc == VQP_RC_SUCCESS) {
        // Two bytes spare: one for a line feed that the file may lack at its end, one for the
        // terminating zero.
        sRc = vqpMemAlloc(&sBuffer, (size_t)sSize + 2);
    }
    if (sRc == VQP_RC_SUCCESS) {
        sRc = vqpStdRead(&sFile, sBuffer, 1, (size_t)sSize, &sRead);
        // The end came before the size measured above was reached. With nothing read it stays an
        // end of file; with part of the data it becomes EINTR, so a cut-off text is not parsed.
        if (sRc == VQP_RC_END_OF_FILE) {
            sRc = sRead == 0 ? VQP_RC_END_OF_FILE : EINTR;
        }
    }
    (void)vqpStdClose(&sFile);
    if (sRc != VQP_RC_SUCCESS) {
        vqpMemFree(sBuffer);
        return sRc;
    }
    char *sText = (char *)sBuffer;
    if (sText[sRead - 1] != '\n') {
        sText[sRead++] = '\n';
    }
    // Lies behind the counted size, so the scanner does not take it for input.
    sText[sRead] = '\0';
    *aText = sText;
    *aSize = sRead;
    return VQP_RC_SUCCESS;
}

}  // namespace

// Returns success when the parse ran to its end and no callback cancelled, even if unknown keys,
// duplicates or bad values were reported on the way. Syntax errors, invalid tokens and too deep
// nesting give EINVAL, a callback returning nonzero ECANCELED.
vqp_rc_t vqlConfLoad(vqp_str_t *aPath, vqlConfDef *aDefs, vqlConfCallback aDefaultCallback,
                     vqlConfErrorCallback aErrorCallback, int32_t *aCallbackResult,
                     void *aUserData)
{
    if (aPath == nullptr || aDefs == nullptr) {
        return VQP_RC_EINVAL;
    }
    if (aPath->mString == nullptr) {
        return EFAULT;
    }
    // The path's text need not be terminated: hand the system a terminated copy.
    size_t sPathLen = aPath->mLength >= 0 ? (size_t)aPath->mLength
                                          : strnlen(aPath->mString, VQP_PATH_MAX + 1);
    if (sPathLen > VQP_PATH_MAX) {
        return ENAMETOOLONG;
    }
    char sPath[VQP_PATH_MAX + 1];
    std::memcpy(sPath, aPath->mString, sPathLen);
    sPath[sPathLen] = '\0';

    char *sText = nullptr;
    size_t sSize = 0;
    vqp_rc_t sRc = vqlConfReadFile(sPath, &sText, &sSize);
    // When the file cannot be read, no callback runs and *aCallbackResult is left as it was.
    if (sRc != VQP_RC_SUCCESS) {
        return sRc;
    }

    vqlConfLoader sLoader;
    sLoader.vqlConfParseAlloc(aPath, aDefs, aDefaultCallback, aErrorCallback, aUserData, sText, sSize);
    // Top-level defaults are handed out only after a complete parse, when all keys are closed and
    // the marks show what the file assigned. A load that stopped early delivers none of them.
    if (sLoader.vqlConfParse()) {
        sLoader.vqlConfAssignDefault(aDefs);
    }
    if (aCallbackResult != nullptr) {
        *aCallbackResult = sLoader.mLastCallbackResult;
    }
    sLoader.vqlConfParseFree();
    return sLoader.mResult;
}
