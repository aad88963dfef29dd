// The SQL mode's procedure calls: "EXECUTE [? :=] [user.|package.]name(...)" runs a
// procedure the configuration registers (SqlProcedure), and the dictionary lists them.
// Test support only.
//
// Name resolution follows the server: a bare name is a procedure of the session's user;
// A.B is object B of the user's package A, else user A's procedure B; U.P.O is object O
// of user U's package P. Names compare without ASCII case.
//
// Arguments: one per parameter (after "? :=" for a function's result), each a marker
// ('?' or ':name', numbered in the order they stand) or a literal (a number, a quoted
// text, NULL). An array parameter (type 1000003) travels as a BINARY buffer that this
// file decodes and encodes itself from its byte layout (see SqlProcArg).
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "support/zephsrv/zephsrv_sql_session.h"
#include "support/zephsrv/zephsrv_sql_text.h"

namespace zeph::test::sql {

// What a prepared call runs: the procedure and, per argument (the result first for a
// function), the marker it is bound to (0 for a literal) or its literal value.
struct SqlProcCall {
    // Points into the configuration's procedure list, so that list must stay unchanged for as long
    // as a prepared call is kept.
    const SqlProcedure   *mProcedure = nullptr;
    bool                  mFunction = false;
    // Runs parallel to mLiterals, one entry in each per argument. For "? := f(:a, 5, ?)" it holds
    // 1, 2, 0, 3, and only mLiterals[2] carries a value that is used.
    std::vector<uint16_t> mMarkers;
    std::vector<SqlValue> mLiterals;
};

namespace {

constexpr int32_t  kArrayType = 1000003;
constexpr uint32_t kArrayVersion = 0x302EDAA9u;
constexpr size_t   kArrayHeader = 40;
constexpr uint32_t kTypeOther = 0x20000;  // the statement type of a call: neither query nor DML
// The base for object ids: a procedure's id is this plus its index in the configuration.
constexpr int64_t  kFirstProcOid = 1000001;
constexpr int64_t  kSystemUserId = 1;
constexpr int64_t  kSessionUserId = 2;
// The dictionary's numbering of directions.
constexpr int64_t kDictIn = 0, kDictOut = 1, kDictInOut = 2;

// Returns false so that a caller can report and leave in one statement, "return fail(...)".
bool fail(SqlError *aError, const std::string &aMessage)
{
    aError->mCode = kErrGeneral;
    aError->mMessage = aMessage;
    return false;
}

bool sameName(const std::string &aLeft, const std::string &aRight) { return upper(aLeft) == upper(aRight); }

// A procedure configured without a user belongs to whichever session asks, so the same entry can
// have different owners in different sessions. The result is in upper case because ownerIds uses
// it as an exact map key.
std::string ownerOf(const SqlSession &aSession, const SqlProcedure &aProc)
{
    return upper(aProc.mUser.empty() ? aSession.mUser : aProc.mUser);
}

// Owner names to user ids: SYSTEM_ 1, the session's user 2, the other owners from 3 on
// in name order.
std::map<std::string, int64_t> ownerIds(const SqlSession &aSession)
{
    // With session user JOE and procedures owned by BOB, ANN and JOE, the result is SYSTEM_ 1, JOE
    // 2, ANN 3, BOB 4. The ids depend on the session's user and on the whole configuration, so
    // they hold only within one session's dictionary.
    std::map<std::string, int64_t> sIds = {{"SYSTEM_", kSystemUserId}, {upper(aSession.mUser), kSessionUserId}};
    std::vector<std::string>       sOthers;
    for (const SqlProcedure &sProc : aSession.mShared.mConfig.mProcedures) {
        std::string sOwner = ownerOf(aSession, sProc);
        if (sIds.count(sOwner) == 0 && std::find(sOthers.begin(), sOthers.end(), sOwner) == sOthers.end()) {
            sOthers.push_back(sOwner);
        }
    }
    // Sorting makes the ids independent of the order in which the configuration lists the
    // procedures.
    std::sort(sOthers.begin(), sOthers.end());
    for (size_t i = 0; i < sOthers.size(); i++) {
        sIds[sOthers[i]] = kSessionUserId + 1 + (int64_t)i;
    }
    return sIds;
}

// Maps a parameter's mInOut to the dictionary's own numbering: 4 becomes 1, 2 becomes 2, and
// everything else, 1 included, becomes 0.
int64_t dictionaryDirection(uint8_t aInOut) { return aInOut == 4 ? kDictOut : aInOut == 2 ? kDictInOut : kDictIn; }

/* ---- the array buffer ---- */

// Bytes of one element of an array of SQL type aType; 0 for a type no array has.
size_t elementWidth(int32_t aType)
{
    switch (aType) {
    case 4:
    case 7: return 4;
    case -5:
    case 8: return 8;
    case 5: return 2;
    default: return 0;
    }
}

bool isRealType(int32_t aType) { return aType == 7 || aType == 8; }

// Reads aWidth bytes, lowest first: the bytes 28 01 in hex give 0x0128, or 296. There is no bounds
// check, so the caller must have made sure that aAt + aWidth lies within the buffer.
uint64_t getLE(const std::string &aBytes, size_t aAt, size_t aWidth)
{
    uint64_t sValue = 0;
    for (size_t i = 0; i < aWidth; i++) {
        // The cast to uint8_t comes first because a char of 0x80 or more may be negative, and
        // widening it directly would set all the higher bits.
        sValue |= (uint64_t)(uint8_t)aBytes[aAt + i] << (8 * i);
    }
    return sValue;
}

// The inverse of getLE. It appends the low aWidth bytes and drops the rest, so a negative integer
// cast to unsigned keeps its two's complement form at the narrower width.
void putLE(std::string *aBytes, uint64_t aValue, size_t aWidth)
{
    for (size_t i = 0; i < aWidth; i++) {
        aBytes->push_back((char)(uint8_t)(aValue >> (8 * i)));
    }
}

// Fills aArg from a client buffer: the header is checked first, then the elements go to mReals for
// types 7 and 8 and to mInts for the others. On failure aArg may be partly filled, so the caller
// must give it up.
bool decodeArray(const std::string &aBytes, SqlProcArg *aArg, SqlError *aError)
{
    aArg->mKind = SqlProcArg::Kind::Array;
    aArg->mWireBytes = aBytes.size();
    // This must precede the header reads, since getLE does not check the length itself.
    if (aBytes.size() < kArrayHeader) {
        return fail(aError, "an array buffer of " + std::to_string(aBytes.size()) + " bytes has no header");
    }
    if (getLE(aBytes, 0, 4) != kArrayVersion) {
        return fail(aError, "an array buffer has version " + std::to_string(getLE(aBytes, 0, 4)));
    }
    aArg->mElementType = (int32_t)getLE(aBytes, 4, 4);
    aArg->mCount = (uint32_t)getLE(aBytes, 8, 4);
    size_t sWidth = elementWidth(aArg->mElementType);
    if (sWidth == 0) {
        return fail(aError, "an array buffer has element type " + std::to_string(aArg->mElementType));
    }
    // Dividing the space left, rather than multiplying the count, keeps a huge count from
    // overflowing. A buffer of 48 bytes with 4-byte elements has room for (48 - 40) / 4 = 2, so a
    // count of 3 is refused. Bytes beyond the counted elements are ignored, as a client may send
    // its full capacity.
    if ((aBytes.size() - kArrayHeader) / sWidth < aArg->mCount) {
        return fail(aError, "an array buffer of " + std::to_string(aBytes.size()) + " bytes cannot hold " +
                                std::to_string(aArg->mCount) + " elements");
    }
    for (size_t i = 0; i < aArg->mCount; i++) {
        uint64_t sRaw = getLE(aBytes, kArrayHeader + i * sWidth, sWidth);
        if (aArg->mElementType == 7) {
            float sFloat;
            uint32_t sBits = (uint32_t)sRaw;
            // The bits are copied through an integer of the same size, because a pointer cast
            // between the two types would break the aliasing rules.
            memcpy(&sFloat, &sBits, 4);
            aArg->mReals.push_back(sFloat);
        } else if (aArg->mElementType == 8) {
            double sDouble;
            memcpy(&sDouble, &sRaw, 8);
            aArg->mReals.push_back(sDouble);
        } else {
            // Sign extension: the element is moved to the top of the 64 bits and shifted back as a
            // signed value. For a 2-byte element the shift is 48, so 0xFFFE becomes -2; for 8
            // bytes it is 0 and nothing changes.
            int sShift = (int)(64 - 8 * sWidth);
            aArg->mInts.push_back((int64_t)(sRaw << sShift) >> sShift);
        }
    }
    return true;
}

bool encodeArray(const SqlProcArg &aArg, int32_t aTypeIn, std::string *aBytes, SqlError *aError)
{
    // The element type comes from the argument if it has one, then from the caller's hint, and is
    // 4 when neither is set, so an empty array can still be encoded.
    int32_t sType = aArg.mElementType != 0 ? aArg.mElementType : aTypeIn != 0 ? aTypeIn : 4;
    size_t  sWidth = elementWidth(sType);
    if (sWidth == 0) {
        return fail(aError, "a procedure left an array of element type " + std::to_string(sType));
    }
    // The count comes from the vector that matches the type, not from mCount, so a procedure
    // changes an array's length just by resizing that vector.
    size_t sCount = isRealType(sType) ? aArg.mReals.size() : aArg.mInts.size();
    // The header is five 4-byte fields (version, element type, the count twice, the null flag) and
    // 20 zero bytes: 5 * 4 + 20 = 40, which must stay equal to kArrayHeader for decodeArray to
    // find the elements.
    putLE(aBytes, aArg.mVersion, 4);
    putLE(aBytes, (uint32_t)sType, 4);
    putLE(aBytes, sCount, 4);
    putLE(aBytes, sCount, 4);
    putLE(aBytes, aArg.mHasNull ? 1 : 0, 4);
    aBytes->append(20, '\0');
    for (size_t i = 0; i < sCount; i++) {
        if (sType == 7) {
            // The values are held as double, so type 7 must be narrowed to float before its four
            // bytes are taken.
            float    sFloat = (float)aArg.mReals[i];
            uint32_t sBits;
            memcpy(&sBits, &sFloat, 4);
            putLE(aBytes, sBits, 4);
        } else if (sType == 8) {
            uint64_t sBits;
            memcpy(&sBits, &aArg.mReals[i], 8);
            putLE(aBytes, sBits, 8);
        } else {
            putLE(aBytes, (uint64_t)aArg.mInts[i], sWidth);
        }
    }
    return true;
}

/* ---- the call text ---- */

struct Token {
    char        mKind;  // as walkText tells them
    std::string mText;
};

std::vector<Token> tokens(const std::string &aText)
{
    std::vector<Token> sTokens;
    walkText(aText, [&](size_t aBegin, size_t aEnd, char aKind) {
        // Pieces of kinds 's' and 'c' are dropped, so the parser can test neighbouring tokens by
        // position alone.
        if (aKind != 's' && aKind != 'c') {
            sTokens.push_back({aKind, aText.substr(aBegin, aEnd - aBegin)});
        }
    });
    return sTokens;
}

// Reads tokens in order; past the end it yields an empty punctuation.
struct Cursor {
    // A reference, not a copy: the token vector must outlive the cursor.
    const std::vector<Token> &mTokens;
    size_t                    mAt = 0;
    const Token &peek(size_t aAhead = 0) const
    {
        // Kind 'e' matches no test for 'p', 'w' or 'q', so loops over the tokens end at the end of
        // the text without checking the size.
        static const Token sEnd{'e', ""};
        return mAt + aAhead < mTokens.size() ? mTokens[mAt + aAhead] : sEnd;
    }
    bool is(const char *aText, size_t aAhead = 0) const { return peek(aAhead).mKind == 'p' && peek(aAhead).mText == aText; }
    // A marker here ('?' or ':name'): consumed, true.
    bool marker()
    {
        if (is("?")) {
            mAt++;
            return true;
        }
        // The word after the colon is what separates a named marker from ":=", whose second token
        // is punctuation. The name itself is not kept, so the same name used twice counts as two
        // markers.
        if (is(":") && peek(1).mKind == 'w') {
            mAt += 2;
            return true;
        }
        return false;
    }
};

// A literal argument: a quoted text, NULL, or a number with an optional sign.
bool literal(Cursor &aCursor, SqlValue *aValue)
{
    const Token &sToken = aCursor.peek();
    if (sToken.mKind == 'q') {
        aValue->mKind = SQLITE_TEXT;
        // Strips the opening and closing quote characters.
        aValue->mBytes = sToken.mText.substr(1, sToken.mText.size() - 2);
        aCursor.mAt++;
        return true;
    }
    if (sToken.mKind == 'w' && upper(sToken.mText) == "NULL") {
        aValue->mKind = SQLITE_NULL;
        aCursor.mAt++;
        return true;
    }
    std::string sNumber;
    if (aCursor.is("-") || aCursor.is("+")) {
        sNumber = aCursor.peek().mText;
        aCursor.mAt++;
    }
    // A number can arrive as several tokens, so words and dots are joined again before conversion:
    // "-", "1", ".", "5" become "-1.5". If the result is no number the cursor has already moved,
    // which is harmless only because parseCall then gives up.
    while (aCursor.peek().mKind == 'w' || aCursor.is(".")) {
        sNumber += aCursor.peek().mText;
        aCursor.mAt++;
    }
    char *sEnd = nullptr;
    long long sInteger = strtoll(sNumber.c_str(), &sEnd, 10);
    // An integer is accepted only if strtoll used the whole text: "12" stays an integer, while
    // "1.5" stops at the dot and goes on to strtod. The test for empty text is needed because
    // strtoll leaves sEnd at the terminator there too, which would read as 0.
    if (!sNumber.empty() && *sEnd == '\0') {
        aValue->mKind = SQLITE_INTEGER;
        aValue->mInt = sInteger;
        return true;
    }
    double sReal = strtod(sNumber.c_str(), &sEnd);
    if (!sNumber.empty() && *sEnd == '\0') {
        aValue->mKind = SQLITE_FLOAT;
        aValue->mReal = sReal;
        return true;
    }
    return false;
}

const SqlProcedure *findProcedure(const SqlSession &aSession, const std::string &aUser, const std::string &aPackage,
                                  const std::string &aName)
{
    // The first match in configuration order wins, so a second procedure with the same owner,
    // package and name is never reached.
    for (const SqlProcedure &sProc : aSession.mShared.mConfig.mProcedures) {
        if (ownerOf(aSession, sProc) == upper(aUser) && sameName(sProc.mPackage, aPackage) &&
            sameName(sProc.mName, aName)) {
            return &sProc;
        }
    }
    return nullptr;
}

const SqlProcedure *resolve(const SqlSession &aSession, const std::vector<std::string> &aParts)
{
    switch (aParts.size()) {
    case 1: return findProcedure(aSession, aSession.mUser, "", aParts[0]);
    case 2: {
        // The session user's package is tried before another user's procedure, so A.B finds the
        // packaged object when both exist.
        const SqlProcedure *sPackaged = findProcedure(aSession, aSession.mUser, aParts[0], aParts[1]);
        return sPackaged != nullptr ? sPackaged : findProcedure(aSession, aParts[0], "", aParts[1]);
    }
    // Means exactly three parts, since parseCall refuses none and more than three before it gets
    // here.
    default: return findProcedure(aSession, aParts[0], aParts[1], aParts[2]);
    }
}

// Parses the call after EXECUTE into aCall; aMarkers counts the markers.
bool parseCall(const SqlSession &aSession, const std::string &aText, SqlProcCall *aCall, uint16_t *aMarkers,
               SqlError *aError)
{
    std::vector<Token> sTokens = tokens(aText);
    Cursor             sCursor{sTokens};
    // Relies on the caller having checked the text with sqlIsProcedureCall, since the first token
    // is skipped unseen.
    sCursor.mAt = 1;  // EXECUTE
    uint16_t sMarkers = 0;
    // A marker before the name can only be the function's result. It takes number 1 and an empty
    // literal, which keeps the two vectors parallel and puts the result at index 0.
    if (sCursor.marker()) {
        if (!sCursor.is(":") || !sCursor.is("=", 1)) {
            return fail(aError, "a call's result marker is not followed by :=");
        }
        sCursor.mAt += 2;
        aCall->mFunction = true;
        aCall->mMarkers.push_back(++sMarkers);
        aCall->mLiterals.emplace_back();
    }
    std::vector<std::string> sParts;
    while (sCursor.peek().mKind == 'w') {
        sParts.push_back(sCursor.peek().mText);
        sCursor.mAt++;
        if (!sCursor.is(".")) {
            break;
        }
        sCursor.mAt++;
    }
    if (sParts.empty() || sParts.size() > 3) {
        return fail(aError, "a call names no procedure as [user.|package.]name: " + aText);
    }
    // The parentheses are optional: a call without them simply has no arguments.
    if (sCursor.is("(")) {
        sCursor.mAt++;
        // A text that ends early cannot loop here: the end token is neither a marker nor a
        // literal, so "f(" is refused below.
        while (!sCursor.is(")")) {
            SqlValue sLiteral;
            if (sCursor.marker()) {
                aCall->mMarkers.push_back(++sMarkers);
            } else if (literal(sCursor, &sLiteral)) {
                aCall->mMarkers.push_back(0);
            } else {
                return fail(aError, "a call argument is neither a marker nor a literal: " + aText);
            }
            aCall->mLiterals.push_back(sLiteral);
            if (sCursor.is(",")) {
                sCursor.mAt++;
            } else if (!sCursor.is(")")) {
                return fail(aError, "a call's arguments are not closed: " + aText);
            }
        }
        sCursor.mAt++;
    }
    if (sCursor.mAt != sTokens.size()) {
        return fail(aError, "text follows a call: " + aText);
    }
    aCall->mProcedure = resolve(aSession, sParts);
    std::string sName;
    for (const std::string &sPart : sParts) {
        sName += (sName.empty() ? "" : ".") + upper(sPart);
    }
    if (aCall->mProcedure == nullptr) {
        return fail(aError, "procedure " + sName + " does not exist");
    }
    const SqlProcedure &sProc = *aCall->mProcedure;
    // A return type of 0 means the procedure returns nothing, so the presence of "? :=" must agree
    // with it in both directions.
    if (aCall->mFunction != (sProc.mReturnType != 0)) {
        return fail(aError, sName + (aCall->mFunction ? " returns no value" : " is a function: call it as ? := ..."));
    }
    // The result has its own entry: a function with two parameters needs three.
    if (aCall->mMarkers.size() != sProc.mParams.size() + (aCall->mFunction ? 1 : 0)) {
        return fail(aError, sName + " takes " + std::to_string(sProc.mParams.size()) + " arguments");
    }
    // A parameter that gives a value back needs a marker, since a literal leaves nowhere to put
    // it. The index skips the result entry of a function.
    for (size_t i = 0; i < sProc.mParams.size(); i++) {
        if (sProc.mParams[i].mInOut != 1 && aCall->mMarkers[i + (aCall->mFunction ? 1 : 0)] == 0) {
            return fail(aError, "output parameter " + sProc.mParams[i].mName + " of " + sName + " is no marker");
        }
    }
    *aMarkers = sMarkers;
    return true;
}

/* ---- values ---- */

bool argFromValue(const SqlValue &aValue, int32_t aType, SqlProcArg *aArg, SqlError *aError)
{
    if (aType == kArrayType) {
        // A null array becomes an empty one, so a body sees kind Array for array parameters even
        // when the client sent null.
        if (aValue.mKind == SQLITE_NULL) {
            aArg->mKind = SqlProcArg::Kind::Array;
            return true;
        }
        return decodeArray(aValue.mBytes, aArg, aError);
    }
    switch (aValue.mKind) {
    case SQLITE_INTEGER: aArg->mKind = SqlProcArg::Kind::Integer; aArg->mInt = aValue.mInt; break;
    case SQLITE_FLOAT: aArg->mKind = SqlProcArg::Kind::Real; aArg->mReal = aValue.mReal; break;
    case SQLITE_TEXT:
    case SQLITE_BLOB: aArg->mKind = SqlProcArg::Kind::Text; aArg->mText = aValue.mBytes; break;
    default: aArg->mKind = SqlProcArg::Kind::Null; break;
    }
    return true;
}

bool valueFromArg(const SqlProcArg &aArg, int32_t aInputType, SqlValue *aValue, SqlError *aError)
{
    switch (aArg.mKind) {
    case SqlProcArg::Kind::Integer: aValue->mKind = SQLITE_INTEGER; aValue->mInt = aArg.mInt; return true;
    case SqlProcArg::Kind::Real: aValue->mKind = SQLITE_FLOAT; aValue->mReal = aArg.mReal; return true;
    case SqlProcArg::Kind::Text: aValue->mKind = SQLITE_TEXT; aValue->mBytes = aArg.mText; return true;
    // Arrays go back as a BLOB in the same layout that decodeArray reads.
    case SqlProcArg::Kind::Array: aValue->mKind = SQLITE_BLOB; return encodeArray(aArg, aInputType, &aValue->mBytes, aError);
    default: aValue->mKind = SQLITE_NULL; return true;
    }
}

} // namespace

bool sqlIsProcedureCall(const std::string &aText)
{
    std::vector<Token> sTokens = tokens(aText);
    return !sTokens.empty() && sTokens[0].mKind == 'w' && upper(sTokens[0].mText) == "EXECUTE";
}

bool sqlPrepareProcedure(SqlSession &aSession, SqlStatement &aStatement, const std::string &aText, SqlError *aError)
{
    auto     sCall = std::make_shared<SqlProcCall>();
    uint16_t sMarkers = 0;
    // Parsing comes before any change, so a bad call leaves the statement as it was.
    if (!parseCall(aSession, aText, sCall.get(), &sMarkers, aError)) {
        return false;
    }
    // From here the statement turns from SQL into a call: the SQLite statements are finalized, and
    // the results, columns, rows and bindings of its earlier use are dropped so none can be taken
    // for the call's own.
    sqlite3_finalize(aStatement.mStmt);
    aStatement.mStmt = nullptr;
    sqlFinalizeAll(&aStatement.mMoreStmts);
    aStatement.mMoreResults.clear();
    aStatement.mResultSet = 0;
    aStatement.mCall = std::move(sCall);
    aStatement.mType = kTypeOther;
    aStatement.mParamCount = sMarkers;
    aStatement.mParams.clear();
    aStatement.mColumns.clear();
    aStatement.mRows.clear();
    aStatement.mCursorOpen = false;
    return true;
}

// Builds one argument per entry of the call, runs the body on them in place, then encodes the
// outputs into mOutRow. The statement must have been through sqlPrepareProcedure, as mCall is
// dereferenced unchecked.
bool sqlCallProcedure(SqlSession &aSession, SqlStatement &aStatement, const std::vector<SqlValue> *aParams,
                      SqlError *aError)
{
    const SqlProcCall  &sCall = *aStatement.mCall;
    const SqlProcedure &sProc = *sCall.mProcedure;
    const size_t        sShift = sCall.mFunction ? 1 : 0;
    std::vector<SqlProcArg> sArgs(sCall.mMarkers.size());
    std::vector<int32_t>    sTypes(sCall.mMarkers.size());
    for (size_t i = 0; i < sArgs.size(); i++) {
        // The entries of a function are one ahead of its parameters: entry 0 is the result and
        // entry 1 is mParams[0].
        sTypes[i] = i < sShift ? sProc.mReturnType : sProc.mParams[i - sShift].mDataType;
        uint16_t sMarker = sCall.mMarkers[i];
        bool     sInput = i >= sShift && sProc.mParams[i - sShift].mInOut != 4;
        SqlValue sValue = sCall.mLiterals[i];
        if (sMarker != 0) {
            // Markers count from 1, so marker 3 reads (*aParams)[2]. A pure output, or a marker
            // the client sent no value for, starts from a default SqlValue instead.
            sValue = sInput && aParams != nullptr && sMarker <= aParams->size() ? (*aParams)[sMarker - 1] : SqlValue{};
        }
        if (!argFromValue(sValue, sTypes[i], &sArgs[i], aError)) {
            return false;
        }
        // Marks an output array as kind Array from the start, so it goes back as an encoded array
        // even if the body never touches it.
        if (!sInput && sTypes[i] == kArrayType) {
            sArgs[i] = SqlProcArg{};
            sArgs[i].mKind = SqlProcArg::Kind::Array;
        }
    }
    std::string sMessage;
    // A procedure configured without a body succeeds and leaves the arguments alone, so an in-out
    // parameter returns what was sent.
    if (sProc.mBody && !sProc.mBody(sArgs, &sMessage)) {
        return fail(aError, sMessage.empty() ? "procedure " + sProc.mName + " failed" : sMessage);
    }
    // Every parameter the client bound as an output gets its value, in marker order.
    std::string sOut;
    for (const SqlParamInfo &sParam : aStatement.mParams) {
        if ((sParam.mInOut != 2 && sParam.mInOut != 4) || sParam.mNumber > aStatement.mParamCount) {
            continue;
        }
        // Finds the argument by its marker number, since literals shift the positions: with
        // markers 1, 2, 0, 3 the binding numbered 3 is argument index 3.
        auto     sAt = std::find(sCall.mMarkers.begin(), sCall.mMarkers.end(), sParam.mNumber);
        SqlValue sValue;
        if (sAt != sCall.mMarkers.end()) {
            size_t i = (size_t)(sAt - sCall.mMarkers.begin());
            // The body has already run by now, so a failure to encode an output does not undo what
            // it did.
            if (!valueFromArg(sArgs[i], sArgs[i].mElementType, &sValue, aError)) {
                return false;
            }
        }
        if (!sqlEncodeValue(aSession, sParam.mType, sValue, &sOut, aError)) {
            return false;
        }
    }
    // Assigned only after every output is encoded, so a failure never leaves half a row.
    aStatement.mOutRow = std::move(sOut);
    return true;
}

bool sqlInsertProcedureRows(SqlSession &aSession, SqlError *aError)
{
    std::map<std::string, int64_t> sOwners = ownerIds(aSession);
    const auto &sProcs = aSession.mShared.mConfig.mProcedures;
    for (size_t i = 0; i < sProcs.size(); i++) {
        const SqlProcedure &sProc = sProcs[i];
        // The index counts packaged procedures too, so the ids of the standalone ones may have
        // gaps.
        int64_t     sOid = kFirstProcOid + (int64_t)i;
        int64_t     sOwner = sOwners[ownerOf(aSession, sProc)];
        std::string sName = upper(sProc.mName);
        // A standalone procedure has a row of its own that its parameter rows refer to by id. A
        // packaged one gets only parameter rows, keyed by owner, package and name, so without
        // parameters or a result it leaves no row here.
        if (sProc.mPackage.empty()) {
            dict::Cell sReturn = sProc.mReturnType != 0 ? dict::Cell(sProc.mReturnType) : dict::Cell();
            if (!dict::insert(aSession.mDb, "SYS_PROCEDURES_",
                              {sOid, sOwner, sName, (int64_t)(sProc.mReturnType != 0 ? 1 : 0), sReturn, 0, 0, 0},
                              aError)) {
                // The result of a packaged function is listed as an output parameter at order 0,
                // which is why real parameters are numbered from 1.
                return false;
            }
        } else if (sProc.mReturnType != 0 &&
                   !dict::insert(aSession.mDb, "SYS_PACKAGE_PARAS_",
                                 {sOwner, upper(sProc.mPackage), sName, std::string("RETURN_VALUE"), 0, kDictOut,
                                  sProc.mReturnType, 0, 0, 0, dict::Cell()},
                                 aError)) {
            return false;
        }
        for (size_t k = 0; k < sProc.mParams.size(); k++) {
            const SqlProcParam &sParam = sProc.mParams[k];
            int64_t sOrder = (int64_t)k + 1;
            bool    sDone = sProc.mPackage.empty()
                                ? dict::insert(aSession.mDb, "SYS_PROC_PARAS_",
                                               {sOid, upper(sParam.mName), sOrder, dictionaryDirection(sParam.mInOut),
                                                sParam.mDataType, 0, 0, 0, dict::Cell()},
                                               aError)
                                : dict::insert(aSession.mDb, "SYS_PACKAGE_PARAS_",
                                               {sOwner, upper(sProc.mPackage), sName, upper(sParam.mName), sOrder,
                                                dictionaryDirection(sParam.mInOut), sParam.mDataType, 0, 0, 0,
                                                dict::Cell()},
                                               aError);
            // Rows inserted before a failure are not removed here.
            if (!sDone) {
                return false;
            }
        }
    }
    return true;
}

bool sqlInsertProcedureOwners(SqlSession &aSession, SqlError *aError)
{
    // Uses the same ownerIds as sqlInsertProcedureRows, so the owner ids in both sets of rows
    // agree as long as the configuration does not change in between. Ids 1 and 2 are left out;
    // only the additional owners are added here.
    for (const auto &[sName, sId] : ownerIds(aSession)) {
        if (sId > kSessionUserId && !dict::insert(aSession.mDb, "SYS_USERS_", {sId, sName}, aError)) {
            return false;
        }
    }
    return true;
}

} // namespace zeph::test::sql
