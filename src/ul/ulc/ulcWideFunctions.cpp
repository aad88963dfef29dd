// The wide-character functions that connect, take SQL text and hand back names and
// diagnostic records, over the same cores as their narrow twins.
#include "ul/ulc/ulcWide.h"

#include <algorithm>
#include <vector>

#include "ul/uln/ulnConnString.h"
#include "ul/uln/ulnConnect.h"
#include "ul/uln/ulnDescribe.h"
#include "ul/uln/ulnEscape.h"
#include "ul/uln/ulnExecute.h"
#include "ul/uln/ulnPrepare.h"

namespace {

// The record family: the SQLSTATE widened unit by unit, the message converted into
// aBufferLength characters with its whole length in characters; a cut returns
// SQL_SUCCESS_WITH_INFO (a diagnostic function adds no record). SQLErrorW takes its
// record away as it reads it: it reads once, into room for any message.
SQLRETURN ulcWideDiagRecord(SQLSMALLINT aHandleType, SQLHANDLE aHandle, SQLSMALLINT aRecNumber, SQLWCHAR *aState,
                            SQLINTEGER *aNative, SQLWCHAR *aMessage, SQLSMALLINT aBufferLength,
                            SQLSMALLINT *aTextLength, vqp_bool_t aRemove)
{
    if (aBufferLength < 0) {
        char sState[SQL_SQLSTATE_SIZE + 1] = "";
        return ulnGetDiagRec(aHandleType, aHandle, aRecNumber, sState, aNative, (char *)aMessage, aBufferLength,
                             aTextLength, aRemove);
    }
    char          sState[SQL_SQLSTATE_SIZE + 1] = "";
    ulcWideNarrow sNarrow;
    int64_t       sHint = aRemove == VQP_TRUE ? ULC_WIDE_NARROW_MAX16 : ulcWideNarrowHint(aBufferLength);
    SQLRETURN     sReturn = sNarrow.run(sHint, ULC_WIDE_NARROW_MAX16, [&](char *aText, int32_t aSize, int32_t *aLength) {
        int16_t   sLength = 0;
        SQLRETURN sCore = ulnGetDiagRec(aHandleType, aHandle, aRecNumber, sState, aNative, aText, (int16_t)aSize,
                                        &sLength, aRemove);
        *aLength = sLength;
        return sCore;
    });
    if (sReturn == SQL_NO_DATA) {
        if (aState != nullptr) {
            aState[0] = 0;
        }
        if (aMessage != nullptr && aBufferLength > 0) {
            aMessage[0] = 0;
        }
        if (aTextLength != nullptr) {
            *aTextLength = 0;
        }
        return sReturn;
    }
    if (!SQL_SUCCEEDED(sReturn)) {
        return sReturn;
    }
    if (aState != nullptr) {
        for (int i = 0; i < SQL_SQLSTATE_SIZE; i++) {
            aState[i] = (SQLWCHAR)(uint8_t)sState[i];
        }
        aState[SQL_SQLSTATE_SIZE] = 0;
    }
    int64_t sLength = 0;
    sReturn = ulcWideOutChars(aHandle, sReturn, sNarrow, aMessage, aBufferLength, &sLength, false);
    if (aTextLength != nullptr) {
        *aTextLength = (SQLSMALLINT)std::min<int64_t>(sLength, INT16_MAX);
    }
    return sReturn;
}

// The name family (names and translated SQL text, lengths in characters), on a core
// whose buffer length and name length have 16 bits.
template <typename tCore>
SQLRETURN ulcWideName(void *aHandle, SQLWCHAR *aName, SQLSMALLINT aBufferLength, SQLSMALLINT *aNameLength,
                      tCore aCore)
{
    if (aBufferLength < 0) {
        return aCore((char *)aName, aBufferLength, aNameLength);
    }
    ulcWideNarrow sNarrow;
    SQLRETURN     sReturn = sNarrow.run(ulcWideNarrowHint(aBufferLength), ULC_WIDE_NARROW_MAX16,
                                        [&](char *aText, int32_t aSize, int32_t *aLength) {
                                        int16_t   sLength = 0;
                                        SQLRETURN sCore = aCore(aText, (int16_t)aSize, &sLength);
                                        *aLength = sLength;
                                        return sCore;
                                    });
    int64_t sLength = 0;
    sReturn = ulcWideOutChars(aHandle, sReturn, sNarrow, aName, aBufferLength, &sLength, true);
    if (SQL_SUCCEEDED(sReturn) && aNameLength != nullptr) {
        *aNameLength = (SQLSMALLINT)std::min<int64_t>(sLength, INT16_MAX);
    }
    return sReturn;
}

// A connection string holds no character beyond ASCII in its keywords or delimiters: a
// copy with every other character made a letter parses as the string itself does.
std::vector<char> ulcWideKeywords(const SQLWCHAR *aText, int32_t aLength)
{
    int64_t           sBytes = aText == nullptr ? 0 : ulcWideByteLength(aText, aLength);
    std::vector<char> sCopy((size_t)std::max<int64_t>(sBytes, 0) / sizeof(SQLWCHAR));
    for (size_t i = 0; i < sCopy.size(); i++) {
        sCopy[i] = aText[i] < 0x80 ? (char)aText[i] : 'x';
    }
    return sCopy;
}

// The set a connect's texts are converted into: the one the connection string names,
// else the connection's own (what ZEPHALON_NLS_USE, the default or an earlier
// SQL_ATTR_NLS_USE chose), which the connect keeps.
const mtlModule *ulcWideConnectModule(SQLHDBC aDbc, const SQLWCHAR *aText, int32_t aLength)
{
    std::vector<char> sKeywords = ulcWideKeywords(aText, aLength);
    const mtlModule  *sNamed = sKeywords.size() > (size_t)INT16_MAX
                                   ? nullptr
                                   : ulnConnStrNlsUseModule(sKeywords.data(), (int32_t)sKeywords.size());
    ulcWideWipe(sKeywords.data(), sKeywords.size());  // the password's ASCII letters
    return sNamed != nullptr ? sNamed : ulcWideNarrowModule(aDbc);
}

}  // namespace

// A null text and a length the core must judge reach the core, which records its error.
SQLRETURN SQLPrepareW(SQLHSTMT aStmt, SQLWCHAR *aText, SQLINTEGER aLength)
{
    ulcWideIn sText(aStmt);
    if (aText == nullptr) {
        return ulnPrepare(ulcStmt(aStmt), nullptr, aLength, nullptr);
    }
    if (!sText.convert(aText, aLength)) {
        return sText.refuse();
    }
    return ulnPrepare(ulcStmt(aStmt), sText.text(), sText.length(), nullptr);
}

SQLRETURN SQLExecDirectW(SQLHSTMT aStmt, SQLWCHAR *aText, SQLINTEGER aLength)
{
    ulcWideIn sText(aStmt);
    if (aText == nullptr) {
        return ulnExecDirect(ulcStmt(aStmt), nullptr, aLength);
    }
    if (!sText.convert(aText, aLength)) {
        return sText.refuse();
    }
    return ulnExecDirect(ulcStmt(aStmt), sText.text(), sText.length());
}

SQLRETURN SQLNativeSqlW(SQLHDBC aDbc, SQLWCHAR *aInText, SQLINTEGER aInLength, SQLWCHAR *aOutText,
                        SQLINTEGER aBufferLength, SQLINTEGER *aOutLength)
{
    ulcWideIn sText(aDbc);
    if (aInText == nullptr) {
        return ulnNativeSql(ulcDbc(aDbc), nullptr, aInLength, (char *)aOutText, aBufferLength, aOutLength);
    }
    if (!sText.convert(aInText, aInLength)) {
        return sText.refuse();
    }
    if (aBufferLength < 0) {
        return ulnNativeSql(ulcDbc(aDbc), sText.text(), sText.length(), (char *)aOutText, aBufferLength, aOutLength);
    }
    ulcWideNarrow sNarrow;
    SQLRETURN     sReturn = sNarrow.run(ulcWideNarrowHint(aBufferLength), ULC_WIDE_NARROW_MAX32,
                                        [&](char *aText, int32_t aSize, int32_t *aLength) {
                                        return ulnNativeSql(ulcDbc(aDbc), sText.text(), sText.length(), aText, aSize,
                                                            aLength);
                                    });
    int64_t sLength = 0;
    sReturn = ulcWideOutChars(aDbc, sReturn, sNarrow, aOutText, aBufferLength, &sLength, true);
    if (SQL_SUCCEEDED(sReturn) && aOutLength != nullptr) {
        *aOutLength = (SQLINTEGER)std::min<int64_t>(sLength, INT32_MAX);
    }
    return sReturn;
}

SQLRETURN SQLDescribeColW(SQLHSTMT aStmt, SQLUSMALLINT aColumn, SQLWCHAR *aName, SQLSMALLINT aBufferLength,
                          SQLSMALLINT *aNameLength, SQLSMALLINT *aDataType, SQLULEN *aColumnSize,
                          SQLSMALLINT *aDecimalDigits, SQLSMALLINT *aNullable)
{
    return ulcWideName(aStmt, aName, aBufferLength, aNameLength, [&](char *aText, int16_t aSize, int16_t *aLength) {
        return ulnDescribeCol(ulcStmt(aStmt), aColumn, aText, aSize, aLength, aDataType, aColumnSize, aDecimalDigits,
                              aNullable);
    });
}

SQLRETURN SQLGetDescRecW(SQLHDESC aDesc, SQLSMALLINT aRecNumber, SQLWCHAR *aName, SQLSMALLINT aBufferLength,
                         SQLSMALLINT *aNameLength, SQLSMALLINT *aType, SQLSMALLINT *aSubType, SQLLEN *aLength,
                         SQLSMALLINT *aPrecision, SQLSMALLINT *aScale, SQLSMALLINT *aNullable)
{
    return ulcWideName(aDesc, aName, aBufferLength, aNameLength, [&](char *aText, int16_t aSize, int16_t *aTextLength) {
        return ulnGetDescRec(ulcDesc(aDesc), aRecNumber, aText, aSize, aTextLength, aType, aSubType, aLength,
                             aPrecision, aScale, aNullable);
    });
}

SQLRETURN SQLGetDiagRecW(SQLSMALLINT aHandleType, SQLHANDLE aHandle, SQLSMALLINT aRecNumber, SQLWCHAR *aState,
                         SQLINTEGER *aNative, SQLWCHAR *aMessage, SQLSMALLINT aBufferLength,
                         SQLSMALLINT *aTextLength)
{
    return ulcWideDiagRecord(aHandleType, aHandle, aRecNumber, aState, aNative, aMessage, aBufferLength,
                             aTextLength, VQP_FALSE);
}

SQLRETURN SQLErrorW(SQLHENV aEnv, SQLHDBC aDbc, SQLHSTMT aStmt, SQLWCHAR *aState, SQLINTEGER *aNative,
                    SQLWCHAR *aMessage, SQLSMALLINT aBufferLength, SQLSMALLINT *aTextLength)
{
    SQLSMALLINT sType   = SQL_HANDLE_STMT;
    SQLHANDLE   sHandle = nullptr;
    if (!ulcErrorHandle(aEnv, aDbc, aStmt, &sType, &sHandle)) {
        return SQL_INVALID_HANDLE;
    }
    return ulcWideDiagRecord(sType, sHandle, 1, aState, aNative, aMessage, aBufferLength, aTextLength, VQP_TRUE);
}

// The module's setup sees the arguments as the application gave them; the connect gets
// the texts converted into the connection's set, each refused when its length would not
// fit the core's 16 bits.
SQLRETURN SQLConnectW(SQLHDBC aDbc, SQLWCHAR *aServer, SQLSMALLINT aServerLength, SQLWCHAR *aUser,
                      SQLSMALLINT aUserLength, SQLWCHAR *aAuth, SQLSMALLINT aAuthLength)
{
    if (gSQLConnectModule->mSetup(aDbc, (SQLCHAR *)aServer, aServerLength, (SQLCHAR *)aUser, aUserLength,
                                  (SQLCHAR *)aAuth, aAuthLength) != 0) {
        return SQL_ERROR;
    }
    ulcWideIn sServer(aDbc);
    ulcWideIn sUser(aDbc);
    ulcWideIn sAuth(aDbc, true);
    if (!sServer.convert16(aServer, aServerLength)) {
        return sServer.refuse();
    }
    if (!sUser.convert16(aUser, aUserLength)) {
        return sUser.refuse();
    }
    if (!sAuth.convert16(aAuth, aAuthLength)) {
        return sAuth.refuse();
    }
    return gSQLConnectModule->mConnect(ulcDbc(aDbc), sServer.text(), (int16_t)sServer.length(), sUser.text(),
                                       (int16_t)sUser.length(), sAuth.text(), (int16_t)sAuth.length());
}

// The input string converted into the set it names (or the connection's), then the steps
// of SQLDriverConnect; the completed string comes back in characters. Its narrow copy
// holds the password: it is cleared before it is freed.
SQLRETURN SQLDriverConnectW(SQLHDBC aDbc, SQLHWND aWindow, SQLWCHAR *aIn, SQLSMALLINT aInLength, SQLWCHAR *aOut,
                            SQLSMALLINT aOutSize, SQLSMALLINT *aOutLength, SQLUSMALLINT aCompletion)
{
    ulcWideIn sIn(aDbc, true);
    sIn.target(ulcWideConnectModule(aDbc, aIn, aInLength));
    if (!sIn.convert16(aIn, aInLength)) {
        return sIn.refuse();
    }
    if (aOutSize < 0) {
        return ulcDriverConnect(aDbc, aWindow, (SQLCHAR *)sIn.text(), (SQLSMALLINT)sIn.length(), (char *)aOut,
                                aOutSize, aOutLength, aCompletion);
    }
    // The connect runs once: its narrow buffer holds any string a 16-bit length can say.
    ulcWideNarrow sNarrow(true);
    SQLRETURN     sReturn = sNarrow.run(ULC_WIDE_NARROW_MAX16, ULC_WIDE_NARROW_MAX16,
                                        [&](char *aText, int32_t aSize, int32_t *aLength) {
                                        SQLSMALLINT sLength = 0;
                                        SQLRETURN   sCore = ulcDriverConnect(aDbc, aWindow, (SQLCHAR *)sIn.text(),
                                                                             (SQLSMALLINT)sIn.length(), aText,
                                                                             (SQLSMALLINT)aSize, &sLength, aCompletion);
                                        *aLength = sLength;
                                        return sCore;
                                    });
    int64_t sLength = 0;
    sReturn = ulcWideOutChars(aDbc, sReturn, sNarrow, aOut, aOutSize, &sLength, true);
    if (SQL_SUCCEEDED(sReturn) && aOutLength != nullptr) {
        *aOutLength = (SQLSMALLINT)std::min<int64_t>(sLength, INT16_MAX);
    }
    return sReturn;
}
