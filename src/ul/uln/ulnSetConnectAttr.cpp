// SQLSetConnectAttr and the conversions in front of the one check-and-store step: ODBC
// numbers and string-length codes, text values by kind (numbers with units, names of a
// list, texts, upper-cased texts), the connection-string pair callback and CONNTYPE.
#include "ul/uln/ulnCallFrame.h"
#include "ul/uln/ulnSetConnectAttr.h"

#include "core/vqe/vqe.h"
#include "core/vqp/vqp.h"
#include "mt/mtcl/mtl.h"
#include "ul/uln/ulnConnAttribute.h"
#include "ul/uln/ulnConnString.h"
#include "ul/uln/ulnDataSource.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnStateMachine.h"
#include "ul/uln/ulnTraceLog.h"

#include <cstring>

namespace {

// Shown lengths of a pair that was not used.
const int32_t kPairShownMax = 40;
// A cut text takes 36 bytes plus the three of " ..", 39 in all, so with its terminator it fits the
// same buffer as an uncut text of 40.
const int32_t kPairShownCut = 36;

// Number attributes travel in the same pointer argument as texts. ulnSetConnAttr undoes this with
// the reverse casts, so the two must stay a matching pair.
void *asValue(int64_t aNumber)
{
    return reinterpret_cast<void *>(static_cast<intptr_t>(aNumber));
}

// Compares whole texts: the lengths must be equal, so a mere prefix of a key does not match. aText
// needs no terminator, since it may be a slice of a longer string.
bool sameText(const char *aKey, const char *aText, int32_t aLength, bool aIgnoreCase)
{
    // The null and length tests come before the comparison, so both sides are known to hold
    // aLength bytes when they are read.
    if (aText == nullptr || aLength < 0 || std::strlen(aKey) != static_cast<size_t>(aLength)) {
        return false;
    }
    return aIgnoreCase ? mtcStrCaselessMatch(aKey, aLength, aText, aLength) == 0
                       : std::memcmp(aKey, aText, static_cast<size_t>(aLength)) == 0;
}

// A fixed set of characters, independent of the locale. It also takes bytes above 127 in a signed
// char, which std::isspace must not be given.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The number of a number attribute's text: decimal with an optional sign, then nothing
// but white space or one of the row's unit names, by which it is multiplied. A value
// that does not fit a signed 64-bit number, before or after the unit, is refused.
int32_t numberFromText(ulnFnContext *aFnContext, const ulnConnAttribute *aRow, const char *aText, int32_t aLength,
                       int64_t *aNumber)
{
    if (aText == nullptr || aLength < 0) {
        (void)ulnError(aFnContext, ULN_EI_HY024_ATTR_VALUE);
        return -1;
    }
    // Sign and magnitude are kept apart because the two limits differ: 9223372036854775808 is
    // refused as a positive number but accepted with a minus sign, where it is the smallest signed
    // 64-bit value.
    int32_t sSign = 1;
    uint64_t sMagnitude = 0;
    const char *sEnd = aText;
    // sEnd still at the start means that no digit was read, so an empty text is refused instead of
    // counting as 0.
    if (vqpCStrToInt64(aText, static_cast<size_t>(aLength), &sSign, &sMagnitude, 10, &sEnd) != VQP_RC_SUCCESS ||
        sEnd == aText || (sSign > 0 && sMagnitude > static_cast<uint64_t>(INT64_MAX)) ||
        (sSign < 0 && sMagnitude > static_cast<uint64_t>(INT64_MAX) + 1)) {
        (void)ulnError(aFnContext, ULN_EI_HY024_ATTR_VALUE);
        return -1;
    }
    // The negation is done unsigned, where it wraps by definition: for "-5" the magnitude 5
    // becomes 2^64 - 5, which converts to -5. Negating a signed number would overflow for the
    // smallest value.
    int64_t sNumber = sSign < 0 ? static_cast<int64_t>(0 - sMagnitude) : static_cast<int64_t>(sMagnitude);
    const char *sFence = aText + aLength;
    const char *sRest = sEnd;
    while (sRest < sFence && isSpace(*sRest)) {
        sRest++;
    }
    if (sRest == sFence) {
        *aNumber = sNumber;
        return 0;
    }
    // Something follows the number, but this row has no list of units to look it up in. A plain
    // number has already returned above and meets the same null test in ulnSetConnAttr.
    if (aRow->mCheck == nullptr) {
        (void)ulnError(aFnContext, ULN_EI_HYC00_NOT_IMPLEMENTED);
        return -1;
    }
    // The unit is everything up to the end of the text, so white space after the unit name makes
    // it match no entry.
    int32_t sUnitLength = static_cast<int32_t>(sFence - sRest);
    // Unit names are matched with their exact case, unlike the names of a list in
    // ulnSetConnAttrById. With a unit worth 60, the number 30 in front of it gives 1800.
    for (const ulnDiscreteInt *sUnit = aRow->mCheck; sUnit->mKey != nullptr; sUnit++) {
        if (sameText(sUnit->mKey, sRest, sUnitLength, false)) {
            // An overflowing product leaves the loop for the common error below. *aNumber then
            // holds a wrapped value, which the caller must not use after -1.
            if (__builtin_mul_overflow(sNumber, sUnit->mValue, aNumber)) {
                break;
            }
            return 0;
        }
    }
    (void)ulnError(aFnContext, ULN_EI_HY024_ATTR_VALUE);
    return -1;
}

// Upper-cases the single-byte ASCII letters of the text, stepping by the client
// character set so that bytes inside multi-byte characters stay as they are.
int32_t upperCaseCopy(ulnFnContext *aFnContext, const mtlModule *aModule, const char *aText, int32_t aLength,
                      char **aCopy)
{
    void *sSpace = nullptr;
    // The extra byte is for the terminator. On success the caller owns the copy and frees it with
    // vqpMemFree; on failure nothing is handed out.
    if (vqpMemAlloc(&sSpace, static_cast<size_t>(aLength) + 1) != VQP_RC_SUCCESS) {
        (void)ulnError(aFnContext, ULN_EI_HY001_MEMORY, "ulnConnAttrProcessUpperCaseStringAttr");
        return -1;
    }
    uint8_t *sCopy = static_cast<uint8_t *>(sSpace);
    std::memcpy(sCopy, aText, static_cast<size_t>(aLength));
    sCopy[aLength] = '\0';
    uint8_t *sFence = sCopy + aLength;
    for (uint8_t *sPosition = sCopy; sPosition < sFence;) {
        uint8_t *sChar = sPosition;
        if (aModule != nullptr) {
            // Moves sPosition past one whole character, which may be several bytes long. Bytes
            // that do not form a character end the copy with an error.
            if (aModule->nextCharPtr(&sPosition, sFence) != MTL_NEXT_CHAR_OK) {
                vqpMemFree(sCopy);
                (void)ulnError(aFnContext, ULN_EI_HY000_CHARACTER);
                return -1;
            }
        } else {
            sPosition++;
        }
        // Only characters one byte long are changed. In some multi-byte character sets the second
        // byte can have the same value as an ASCII letter, and changing it would produce a
        // different character.
        if (sPosition - sChar == 1 && *sChar >= 'a' && *sChar <= 'z') {
            *sChar = static_cast<uint8_t>(*sChar - 'a' + 'A');
        }
    }
    *aCopy = reinterpret_cast<char *>(sCopy);
    return 0;
}

// One text of a pair as the warning shows it: at most 40 characters, or 36 and " ..".
void shownText(char *aBuffer, const char *aText, int32_t aLength, const char *aNone)
{
    if (aText == nullptr) {
        // Copied without a length check, so the substitute must fit the caller's buffer.
        std::strcpy(aBuffer, aNone);
        return;
    }
    int32_t sLength = aLength < 0 ? 0 : aLength;
    // A text of 40 bytes is shown whole; one of 41 is shown as its first 36 bytes and " ..".
    if (sLength > kPairShownMax) {
        std::memcpy(aBuffer, aText, kPairShownCut);
        std::strcpy(aBuffer + kPairShownCut, " ..");
        return;
    }
    std::memcpy(aBuffer, aText, static_cast<size_t>(sLength));
    aBuffer[sLength] = '\0';
}

}  // namespace

// The step where all the routes of this file meet: it checks the value against the attribute's row
// and then calls the row's store step. aValue is the number itself for number attributes and a
// pointer for the others. It returns 0 or -1, and by then a failure is already recorded in the
// context.
int32_t ulnSetConnAttr(ulnFnContext *aFnContext, uint32_t aConnAttrID, void *aValue, int32_t aLength)
{
    // The id indexes two tables below, so callers must have refused unknown ids before, as
    // ulnSetConnAttrBySQLConstant and ulnCallbackSetConnAttr do.
    VQE_ASSERT(aConnAttrID < ULN_CONN_ATTR_MAX);
    const ulnConnAttribute *sRow = &gUlnConnAttrTable[aConnAttrID];
    VQE_ASSERT(sRow->mAttrType <= ULN_CONN_ATTR_TYPE_CALLBACK);
    ulnDbc *sDbc = ulnDiagFindDbc(aFnContext->mHandle.mObj);
    if (sDbc == nullptr) {
        // Without a connection handle the return code is set directly instead of through ulnError.
        aFnContext->mSqlReturn = SQL_INVALID_HANDLE;
        return -1;
    }
    int64_t sNumber = static_cast<int64_t>(reinterpret_cast<intptr_t>(aValue));
    switch (sRow->mAttrType) {
    case ULN_CONN_ATTR_TYPE_INT:
        // A null mCheck marks an attribute that is not implemented. Number rows therefore need a
        // list even when they have no units, though the list itself is not searched here.
        if (sRow->mCheck == nullptr) {
            (void)ulnError(aFnContext, ULN_EI_HYC00_NOT_IMPLEMENTED);
            return -1;
        }
        // Both limits are allowed values. For a text with a unit this tests the number after
        // multiplication.
        if (sNumber < sRow->mMinValue || sNumber > sRow->mMaxValue) {
            (void)ulnError(aFnContext, ULN_EI_HY024_ATTR_VALUE);
            return -1;
        }
        break;
    case ULN_CONN_ATTR_TYPE_DISCRETE_INT: {
        if (sRow->mCheck == nullptr) {
            (void)ulnError(aFnContext, ULN_EI_HYC00_NOT_IMPLEMENTED);
            return -1;
        }
        const ulnDiscreteInt *sEntry = sRow->mCheck;
        // The entry's value is compared as a signed 32-bit number, so an entry holding 4294967295
        // matches -1.
        while (sEntry->mKey != nullptr && static_cast<int64_t>(static_cast<int32_t>(sEntry->mValue)) != sNumber) {
            sEntry++;
        }
        // The key decides, not the value: the closing entry has a null key, so reaching it means
        // that no entry matched.
        if (sEntry->mKey == nullptr) {
            (void)ulnError(aFnContext, ULN_EI_HY024_ATTR_VALUE);
            return -1;
        }
        break;
    }
    // Both text kinds get the same length check, and nothing is upper-cased here. A caller that
    // needs upper case must come through ulnSetConnAttrById.
    case ULN_CONN_ATTR_TYPE_STRING:
    case ULN_CONN_ATTR_TYPE_UPPERCASE_STRING:
        if (sRow->mCheck == nullptr) {
            (void)ulnError(aFnContext, ULN_EI_HYC00_NOT_IMPLEMENTED);
            return -1;
        }
        // A maximum of 0 means no upper limit, while the minimum always applies. A missing text
        // comes with length 0, so a minimum above 0 refuses it too.
        if ((sRow->mMaxValue != 0 && aLength > sRow->mMaxValue) || aLength < sRow->mMinValue) {
            (void)ulnError(aFnContext, ULN_EI_HY024_TOO_LONG);
            return -1;
        }
        break;
    default:
        break;
    }
    // The call gives 0 when the id is in the list. It comes after the checks, so a bad value is
    // still reported for an attribute that has been switched off.
    if (ulnConnAttrArrHasId(&sDbc->mConnAttrOff, aConnAttrID) == 0) {
        return 0;  // the server refused this attribute: accepted without effect
    }
    const ulnSetConnAttrAction *sAction = &gUlnSetConnAttrActions[aConnAttrID];
    return sAction->mApply(aFnContext, sDbc, aConnAttrID, sAction, aValue, aLength);
}

// Chooses the link implementation for a connection type and records the type. Type 0 stands for
// "not chosen yet", so it cannot be set itself.
int32_t ulnSetConnAttrConnType(ulnFnContext *aFnContext, uint32_t aConnType)
{
    ulnDbc *sDbc = ulnDiagFindDbc(aFnContext->mHandle.mObj);
    if (sDbc == nullptr) {
        aFnContext->mSqlReturn = SQL_INVALID_HANDLE;
        return -1;
    }
    // Any later call succeeds without effect, whatever number it brings, so the caller cannot tell
    // from the result that its type was not taken.
    if (ulnDbcGetConnType(sDbc) != 0) {
        return 0;  // the first CONNTYPE set on the handle stays
    }
    uint32_t sImpl = CMI_LINK_IMPL_INVALID;
    switch (aConnType) {
    case 0:
        (void)ulnError(aFnContext, ULN_EI_HY010_CONNTYPE, 0);
        return -1;
    case 1: sImpl = CMN_LINK_IMPL_TCP; break;
    case 2: sImpl = CMN_LINK_IMPL_UNIX; break;
    case 3: sImpl = CMN_LINK_IMPL_IPC; break;
    case 6: sImpl = CMN_LINK_IMPL_SSL; break;
    case 7: sImpl = CMN_LINK_IMPL_IPCDA; break;
    case 8: sImpl = CMN_LINK_IMPL_IB; break;
    default:
        // Other numbers, such as 4 or 5, are recorded without choosing a link implementation.
        ulnDbcSetConnType(sDbc, aConnType);
        return 0;
    }
    // The link is set before the type is recorded. If it fails, the type stays 0 and a later call
    // can still choose another one.
    if (ulnDbcSetCmiLinkImpl(sDbc, sImpl) != 0) {
        (void)ulnError(aFnContext, ULN_EI_HY024_CONNTYPE, static_cast<int32_t>(aConnType));
        return -1;
    }
    ulnDbcSetConnType(sDbc, aConnType);
    return 0;
}

// Swaps a text that equals a key of the row's list for the text stored with that key; any other
// text is passed on as it is. For upper-cased attributes the text is already converted, so a key
// with lower-case ASCII letters would not match.
int32_t ulnConnAttrProcessStringAttr(ulnFnContext *aFnContext, uint32_t aConnAttrID, const char *aText,
                                     int32_t aLength)
{
    const ulnConnAttribute *sRow = &gUlnConnAttrTable[aConnAttrID];
    if (sRow->mCheck == nullptr) {
        (void)ulnError(aFnContext, ULN_EI_HYC00_NOT_IMPLEMENTED);
        return -1;
    }
    for (const ulnDiscreteInt *sEntry = sRow->mCheck; sEntry->mKey != nullptr; sEntry++) {
        if (sameText(sEntry->mKey, aText, aLength, false)) {
            aText = sEntry->mText;
            aLength = static_cast<int32_t>(std::strlen(sEntry->mText));
            break;
        }
    }
    // Empty texts, including an empty replacement from the list, get one form, a null pointer with
    // length 0, so the store steps meet a single kind of missing value.
    if (aText == nullptr || aLength <= 0) {
        aText = nullptr;
        aLength = 0;
    }
    return ulnSetConnAttr(aFnContext, aConnAttrID, const_cast<char *>(aText), aLength);
}

// Turns a text into the form that ulnSetConnAttr expects for the attribute's kind. The connection
// string and the text values of SQLSetConnectAttr both come through here.
int32_t ulnSetConnAttrById(ulnFnContext *aFnContext, uint32_t aConnAttrID, const char *aText, int32_t aLength)
{
    VQE_ASSERT(aConnAttrID < ULN_CONN_ATTR_MAX);
    const ulnConnAttribute *sRow = &gUlnConnAttrTable[aConnAttrID];
    switch (sRow->mAttrType) {
    case ULN_CONN_ATTR_TYPE_INT: {
        int64_t sNumber = 0;
        if (numberFromText(aFnContext, sRow, aText, aLength, &sNumber) != 0) {
            return -1;
        }
        // The 8 is the size of a 64-bit number; the check of number attributes does not look at
        // it.
        return ulnSetConnAttr(aFnContext, aConnAttrID, asValue(sNumber), 8);
    }
    case ULN_CONN_ATTR_TYPE_DISCRETE_INT: {
        if (sRow->mCheck == nullptr) {
            (void)ulnError(aFnContext, ULN_EI_HYC00_NOT_IMPLEMENTED);
            return -1;
        }
        const ulnDiscreteInt *sEntry = sRow->mCheck;
        while (sEntry->mKey != nullptr && !sameText(sEntry->mKey, aText, aLength, true)) {
            sEntry++;
        }
        // No match leaves the list end's value, which no attribute accepts.
        return ulnSetConnAttr(aFnContext, aConnAttrID, asValue(sEntry->mValue), 8);
    }
    case ULN_CONN_ATTR_TYPE_STRING:
        return ulnConnAttrProcessStringAttr(aFnContext, aConnAttrID, aText, aLength);
    case ULN_CONN_ATTR_TYPE_UPPERCASE_STRING: {
        // upperCaseCopy needs a real text and a length that is not negative, so an empty value
        // takes the plain route.
        if (aText == nullptr || aLength <= 0) {
            return ulnConnAttrProcessStringAttr(aFnContext, aConnAttrID, nullptr, 0);
        }
        ulnDbc *sDbc = ulnDiagFindDbc(aFnContext->mHandle.mObj);
        const mtlModule *sModule = sDbc != nullptr ? sDbc->mClientLangModule : nullptr;
        // Without a client character set the default one decides where characters begin and end.
        if (sModule == nullptr) {
            sModule = mtlDefaultModule();
        }
        char *sCopy = nullptr;
        if (upperCaseCopy(aFnContext, sModule, aText, aLength, &sCopy) != 0) {
            return -1;
        }
        int32_t sResult = ulnConnAttrProcessStringAttr(aFnContext, aConnAttrID, sCopy, aLength);
        // The copy is gone after this, so a store step must have made its own copy and must not
        // keep the pointer.
        vqpMemFree(sCopy);
        return sResult;
    }
    default:
        // Pointer attributes have no text form.
        (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ulnSetConnAttrById");
        return -1;
    }
}

// Maps the caller's ODBC attribute number to the internal id and, for texts, turns the length
// argument into a byte count. Number and pointer attributes skip that part, because aValue is then
// the value itself.
int32_t ulnSetConnAttrBySQLConstant(ulnFnContext *aFnContext, int32_t aSQLAttribute, void *aValue,
                                    int32_t aStringLength)
{
    uint32_t sId = ulnGetConnAttrIDfromSQL_ATTR_ID(aSQLAttribute);
    if (sId >= ULN_CONN_ATTR_MAX) {
        (void)ulnError(aFnContext, ULN_EI_HY092_OPTION, aSQLAttribute);
        return -1;
    }
    uint32_t sType = gUlnConnAttrTable[sId].mAttrType;
    if (sType != ULN_CONN_ATTR_TYPE_STRING && sType != ULN_CONN_ATTR_TYPE_UPPERCASE_STRING) {
        return ulnSetConnAttr(aFnContext, sId, aValue, aStringLength);
    }
    const char *sText = static_cast<const char *>(aValue);
    // A null pointer is an error here, while an empty text is allowed and goes on as a missing
    // value.
    if (sText == nullptr) {
        (void)ulnError(aFnContext, ULN_EI_HY009_NULL_POINTER);
        return -1;
    }
    int32_t sLength = aStringLength;
    // For a text the negative codes that name a fixed-size type are read as that many bytes. Code
    // -3 is ODBC's SQL_NTS and counts up to the terminator; -1 gives an empty text.
    switch (aStringLength) {
    case -8: case -7: sLength = 2; break;
    case -4: sLength = 8; break;
    case -3: sLength = static_cast<int32_t>(vqpCStrLen(sText, INT32_MAX)); break;
    case -2: (void)ulnError(aFnContext, ULN_EI_HY090_STRING_LENGTH); return -1;
    case -1: sLength = 0; break;
    case -5: case -6: sLength = 4; break;
    default:
        // Lengths below -100 carry a byte count shifted by 100: -120 means 20 bytes. The values
        // from -9 to -100 have no meaning here and are refused.
        if (aStringLength < -100) {
            sLength = -aStringLength - 100;
        } else if (aStringLength < 0) {
            (void)ulnError(aFnContext, ULN_EI_HY090_STRING_LENGTH);
            return -1;
        }
        break;
    }
    return ulnSetConnAttrById(aFnContext, sId, sText, sLength);
}

int16_t ulnSetConnectAttr(ulnDbc *aDbc, int32_t aAttribute, void *aValue, int32_t aStringLength)
{
    // Only a live handle can be looked through to the XA connection it stands for.
    ulnDbc *sDbc = ulnObjectIsLive(aDbc) == VQP_TRUE && ULN_OBJ_GET_TYPE(aDbc) == ULN_OBJ_TYPE_DBC
                       ? ulnDbcSwitch(aDbc)
                       : aDbc;
    // The attribute number goes into the frame as its argument, where the state functions at the
    // end of the file read it to decide whether the call is allowed.
    ulnCallFrame sFrame(ULN_FID_SETCONNECTATTR, sDbc, ULN_OBJ_TYPE_DBC, __func__, ULN_ARG_FROM_INT(aAttribute));
    ulnFnContext &sFnContext = sFrame.mFnContext;
    if (sFrame.entered()) {
        (void)ulnSetConnAttrBySQLConstant(&sFnContext, aAttribute, aValue, aStringLength);
    }
    (void)sFrame.leave();
    // The return code is read only after leave(). The log shows the value as a pointer, so for a
    // text such as a password only its address is written.
    if (ulnSucceeded(sFnContext.mSqlReturn)) {
        ULN_TRACE_LOG(&sFnContext, ULN_TRACE_LOG_LEVEL_MID, nullptr, 0, sFrame.caller(), " [%2d ptr: %p]",
                      aAttribute, aValue);
    } else {
        ULN_TRACE_LOG(&sFnContext, ULN_TRACE_LOG_LEVEL_LOW, nullptr, 0, sFrame.caller(),
                      " [%2d ptr: %p] fail", aAttribute, aValue);
    }
    return sFnContext.mSqlReturn;
}

int32_t ulnErrorConnStrPairIgnored(ulnFnContext *aFnContext, const char *aKeyword, int32_t aKeywordLength,
                                   const char *aValue, int32_t aValueLength)
{
    char sKeyword[kPairShownMax + 1];
    char sValue[kPairShownMax + 1];
    shownText(sKeyword, aKeyword, aKeywordLength, "");
    // A misspelt password key still holds a password: its value is never shown.
    if (aValue != nullptr && ulnConnStrIsSecretKey(aKeyword, aKeywordLength)) {
        // sizeof counts the terminator of the mask, hence the minus one. A keyword without any
        // value takes the other branch and is shown as "null".
        shownText(sValue, ULN_PASSWORD_MASK, sizeof(ULN_PASSWORD_MASK) - 1, "null");
    } else {
        shownText(sValue, aValue, aValueLength, "null");
    }
    return ulnError(aFnContext, ULN_EI_01S00_PAIR_IGNORED, sKeyword, sValue);
}

// A value in braces stands for the text inside them, with "}}" read as "}".
static int32_t setFromConnString(ulnFnContext *aFnContext, uint32_t aId, const char *aValue, int32_t aValueLength)
{
    // The length is tested first, so a null or empty value is not read.
    if (aValueLength < 2 || aValue[0] != '{') {
        return ulnSetConnAttrById(aFnContext, aId, aValue, aValueLength);
    }
    void *sSpace = nullptr;
    // Dropping the braces and halving "}}" only shortens the text, so the outer length is enough:
    // "{a}}b}" has 6 bytes and gives the 3 of "a}b".
    if (vqpMemAlloc(&sSpace, (size_t)aValueLength) != 0) {
        (void)ulnError(aFnContext, ULN_EI_HY001_MEMORY, "ulnCallbackSetConnAttr");
        return -1;
    }
    char   *sInner = static_cast<char *>(sSpace);
    int32_t sInnerLength = ulnConnStrUnbrace(aValue, aValueLength, sInner);
    // A negative length means that the braces could not be resolved; the value is then used
    // exactly as written.
    int32_t sRc = sInnerLength < 0 ? ulnSetConnAttrById(aFnContext, aId, aValue, aValueLength)
                                   : ulnSetConnAttrById(aFnContext, aId, sInner, sInnerLength);
    // Clears the whole buffer before it is freed. A plain memset here could be removed by the
    // compiler, because nothing reads the memory afterwards.
    explicit_bzero(sInner, (size_t)aValueLength);  // it may be a password
    vqpMemFree(sInner);
    return sRc;
}

// Handles one pair, or one parse problem, of a connection string. The result steers the parser: 0
// goes on, ULN_CONNSTR_COUNT reports a pair that was used, and ULN_CONNSTR_FAIL a failure.
int32_t ulnCallbackSetConnAttr(ulnFnContext *aFnContext, int32_t aKind, int32_t aPosition, const char *aKeyword,
                               int32_t aKeywordLength, const char *aValue, int32_t aValueLength, uint32_t aFilter)
{
    // A record can always be added to a live handle; without a handle the report is lost.
    const int32_t sReported = aFnContext->mHandle.mObj != nullptr ? 0 : ULN_CONNSTR_FAIL;
    switch (aKind) {
    case ULN_CONNSTR_PAIR_NO_VALUE:
        (void)ulnErrorConnStrPairIgnored(aFnContext, aKeyword, aKeywordLength, nullptr, 0);
        return sReported;
    case ULN_CONNSTR_FORMAT_ERROR: {
        // The cast keeps a byte above 127 from becoming a negative number in the message.
        int32_t sChar = aKeyword != nullptr ? static_cast<unsigned char>(*aKeyword) : '?';
        (void)ulnError(aFnContext, ULN_EI_HY090_CONNSTR_FORMAT, aPosition, sChar);
        return sReported;
    }
    default:
        break;
    }
    uint32_t sId = ulnGetConnAttrIDfromKEYWORD(aKeyword, aKeywordLength);
    // With a filter only one attribute is wanted. Every other pair, even one with an unknown
    // keyword, is passed over without a warning; only a run without a filter reports it.
    if (aFilter != ULN_CONNSTR_FILTER_ALL) {
        if (sId != aFilter) {
            return 0;
        }
    } else if (sId >= ULN_CONN_ATTR_MAX) {
        (void)ulnErrorConnStrPairIgnored(aFnContext, aKeyword, aKeywordLength, aValue, aValueLength);
        return sReported;
    }
    // A known keyword with a bad value fails, unlike an unknown keyword, which only leaves a
    // warning.
    if (setFromConnString(aFnContext, sId, aValue, aValueLength) != 0) {
        return ULN_CONNSTR_FAIL;
    }
    // A filtered search stops at its first match, so a later pair with the same keyword is not
    // looked at.
    return aFilter == ULN_CONNSTR_FILTER_ALL ? ULN_CONNSTR_COUNT : ULN_CONNSTR_COUNT | ULN_CONNSTR_STOP;
}

int32_t ulnSetConnAttrByProfileFunc(ulnFnContext *aFnContext, const char *aDataSourceName, const char *aSectionName)
{
    (void)aFnContext;
    (void)aDataSourceName;
    (void)aSectionName;
    return 0;
}

/* ---- state functions ---- */

// SQLSetConnectAttr in C2 (not connected): the translation attributes need a connection.
int32_t ulnSFID_82(ulnFnContext *aFnContext)
{
    static const uint32_t sNeedConnection[] = {SQL_ATTR_TRANSLATE_LIB, SQL_ATTR_TRANSLATE_OPTION};
    // The refusal has to come at entry, before the value is stored; otherwise this function has
    // nothing to do.
    if (ulnStateAtEntry(aFnContext) && ulnStateIsOneOf(ULN_ARG_TO_INT(aFnContext->mArgs), sNeedConnection)) {
        return ulnStateRefuse(aFnContext, ULN_EI_08003_NO_CONNECTION);
    }
    return 0;
}

namespace {

// Attributes that cannot change in the connection's state: those of aNotNow give HY011,
// those of aInUse 08002.
template <size_t N, size_t M>
int32_t refuseListedAttribute(ulnFnContext *aFnContext, const uint32_t (&aNotNow)[N], const uint32_t (&aInUse)[M])
{
    // Both lists matter only at entry, while the attribute can still be kept from changing.
    if (!ulnStateAtEntry(aFnContext)) {
        return 0;
    }
    uint32_t sAttr = ULN_ARG_TO_INT(aFnContext->mArgs);
    // The first list is tested first, so an attribute in both would give HY011.
    if (ulnStateIsOneOf(sAttr, aNotNow)) {
        return ulnStateRefuse(aFnContext, ULN_EI_HY011_NOT_NOW);
    }
    if (ulnStateIsOneOf(sAttr, aInUse)) {
        return ulnStateRefuse(aFnContext, ULN_EI_08002_NAME_IN_USE);
    }
    return 0;
}

}  // namespace

// SQLSetConnectAttr in C4 and C5 (connected): the session's fixed attributes are refused.
int32_t ulnSFID_83(ulnFnContext *aFnContext)
{
    static const uint32_t sNotNow[] = {SQL_ATTR_CURRENT_CATALOG, SQL_ATTR_PACKET_SIZE, SQL_ATTR_XA_RMID,
                                       SQL_ATTR_XA_NAME, SQL_ATTR_LOAD_BALANCE};
    // These give 08002 when merely connected. With a transaction open all but the cursor library
    // and the port number move to the HY011 list.
    static const uint32_t sInUse[] = {SQL_ATTR_ODBC_CURSORS,     SQL_ATTR_NLS_USE,
                                      SQL_ATTR_PORT_NO,          SQL_ATTR_NLS_NCHAR_LITERAL_REPLACE,
                                      SQL_ATTR_NLS_CHARACTERSET, SQL_ATTR_NLS_NCHAR_CHARACTERSET,
                                      SQL_ATTR_NLS_CHARACTERSET_VALIDATION, SQL_ATTR_PREFER_IPV6};
    return refuseListedAttribute(aFnContext, sNotNow, sInUse);
}

// SQLSetConnectAttr in C6 (a transaction open): more attributes wait for its end; 121
// and 2004 have no public name.
int32_t ulnSFID_84(ulnFnContext *aFnContext)
{
    // Contains the whole HY011 list of the connected state, the attributes that move over from
    // 08002, and connection pooling, 121 and 2004 besides.
    static const uint32_t sNotNow[] = {SQL_ATTR_CURRENT_CATALOG,
                                       SQL_ATTR_PACKET_SIZE,
                                       121,
                                       SQL_ATTR_CONNECTION_POOLING,
                                       2004,
                                       SQL_ATTR_NLS_USE,
                                       SQL_ATTR_XA_RMID,
                                       SQL_ATTR_XA_NAME,
                                       SQL_ATTR_NLS_NCHAR_LITERAL_REPLACE,
                                       SQL_ATTR_NLS_CHARACTERSET,
                                       SQL_ATTR_NLS_NCHAR_CHARACTERSET,
                                       SQL_ATTR_NLS_CHARACTERSET_VALIDATION,
                                       SQL_ATTR_LOAD_BALANCE,
                                       SQL_ATTR_PREFER_IPV6};
    static const uint32_t sInUse[] = {SQL_ATTR_ODBC_CURSORS, SQL_ATTR_PORT_NO};
    return refuseListedAttribute(aFnContext, sNotNow, sInUse);
}
