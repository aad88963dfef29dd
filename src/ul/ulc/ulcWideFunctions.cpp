// The wide-character functions that connect, take SQL text and hand back names and
// diagnostic records, over the same cores as their narrow twins.
#include "ul/ulc/ulcWide.h"

#include "ul/uln/ulnConnect.h"
#include "ul/uln/ulnDescribe.h"
#include "ul/uln/ulnEscape.h"
#include "ul/uln/ulnExecute.h"
#include "ul/uln/ulnPrepare.h"

namespace {

// The record family: the SQLSTATE widened unit by unit, the message converted into
// aBufferLength characters; the length in characters when the whole message came back,
// the core's narrow length otherwise. Shared by SQLGetDiagRecW and SQLErrorW.
SQLRETURN ulcWideDiagRecord(SQLSMALLINT aHandleType, SQLHANDLE aHandle, SQLSMALLINT aRecNumber, SQLWCHAR *aState,
                            SQLINTEGER *aNative, SQLWCHAR *aMessage, SQLSMALLINT aBufferLength,
                            SQLSMALLINT *aTextLength, vqp_bool_t aRemove)
{
    char      sState[SQL_SQLSTATE_SIZE + 1] = "";
    int16_t   sLength = 0;
    SQLRETURN sReturn = ulnGetDiagRec(aHandleType, aHandle, aRecNumber, sState, aNative, (char *)aMessage,
                                      aBufferLength, &sLength, aRemove);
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
    SQLSMALLINT sReported = sLength;
    if (aBufferLength > 0 && aMessage != nullptr && sLength > 0) {
        bool    sCoreCut = false;
        int32_t sWritten = ulcWideOut(aHandle, aMessage, sLength, (int64_t)aBufferLength * 2 - 2, aBufferLength - 1,
                                      &sCoreCut);
        if (sWritten < 0) {
            sReturn = SQL_SUCCESS_WITH_INFO;
        } else if (!sCoreCut) {
            sReported = (SQLSMALLINT)(sWritten / 2);
        }
    }
    if (aTextLength != nullptr) {
        *aTextLength = sReported;
    }
    return sReturn;
}

}  // namespace

SQLRETURN SQLPrepareW(SQLHSTMT aStmt, SQLWCHAR *aText, SQLINTEGER aLength)
{
    ulcWideIn sText(aStmt);
    if (aText == nullptr || !sText.convert(aText, aLength)) {
        return SQL_ERROR;
    }
    return ulnPrepare(ulcStmt(aStmt), sText.text(), sText.length(), nullptr);
}

SQLRETURN SQLExecDirectW(SQLHSTMT aStmt, SQLWCHAR *aText, SQLINTEGER aLength)
{
    ulcWideIn sText(aStmt);
    if (aText == nullptr || !sText.convert(aText, aLength)) {
        return SQL_ERROR;
    }
    return ulnExecDirect(ulcStmt(aStmt), sText.text(), sText.length());
}

SQLRETURN SQLNativeSqlW(SQLHDBC aDbc, SQLWCHAR *aInText, SQLINTEGER aInLength, SQLWCHAR *aOutText,
                        SQLINTEGER aBufferLength, SQLINTEGER *aOutLength)
{
    ulcWideIn sText(aDbc);
    if (aInText == nullptr || !sText.convert(aInText, aInLength)) {
        return SQL_ERROR;
    }
    // The length reported is the core's, in narrow bytes, as it wrote it.
    SQLINTEGER  sLength = 0;
    SQLINTEGER *sLengthOut = aOutLength != nullptr ? aOutLength : &sLength;
    SQLRETURN   sReturn = ulnNativeSql(ulcDbc(aDbc), sText.text(), sText.length(), (char *)aOutText, aBufferLength,
                                       sLengthOut);
    ulcWideOutName(aDbc, sReturn, aOutText, aBufferLength, *sLengthOut);
    return sReturn;
}

SQLRETURN SQLDescribeColW(SQLHSTMT aStmt, SQLUSMALLINT aColumn, SQLWCHAR *aName, SQLSMALLINT aBufferLength,
                          SQLSMALLINT *aNameLength, SQLSMALLINT *aDataType, SQLULEN *aColumnSize,
                          SQLSMALLINT *aDecimalDigits, SQLSMALLINT *aNullable)
{
    SQLSMALLINT  sLength = 0;
    SQLSMALLINT *sLengthOut = aNameLength != nullptr ? aNameLength : &sLength;
    SQLRETURN    sReturn = ulnDescribeCol(ulcStmt(aStmt), aColumn, (char *)aName, aBufferLength, sLengthOut,
                                          aDataType, aColumnSize, aDecimalDigits, aNullable);
    ulcWideOutName(aStmt, sReturn, aName, aBufferLength, *sLengthOut);
    return sReturn;
}

SQLRETURN SQLGetDescRecW(SQLHDESC aDesc, SQLSMALLINT aRecNumber, SQLWCHAR *aName, SQLSMALLINT aBufferLength,
                         SQLSMALLINT *aNameLength, SQLSMALLINT *aType, SQLSMALLINT *aSubType, SQLLEN *aLength,
                         SQLSMALLINT *aPrecision, SQLSMALLINT *aScale, SQLSMALLINT *aNullable)
{
    SQLSMALLINT  sLength = 0;
    SQLSMALLINT *sLengthOut = aNameLength != nullptr ? aNameLength : &sLength;
    SQLRETURN    sReturn = ulnGetDescRec(ulcDesc(aDesc), aRecNumber, (char *)aName, aBufferLength, sLengthOut, aType,
                                         aSubType, aLength, aPrecision, aScale, aNullable);
    ulcWideOutName(aDesc, sReturn, aName, aBufferLength, *sLengthOut);
    return sReturn;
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
// the converted texts, each refused when its length would not fit the core's 16 bits.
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
    if (!sServer.convert16(aServer, aServerLength) || !sUser.convert16(aUser, aUserLength) ||
        !sAuth.convert16(aAuth, aAuthLength)) {
        return SQL_ERROR;
    }
    return gSQLConnectModule->mConnect(ulcDbc(aDbc), sServer.text(), (int16_t)sServer.length(), sUser.text(),
                                       (int16_t)sUser.length(), sAuth.text(), (int16_t)sAuth.length());
}

// The input string converted, then the steps of SQLDriverConnect; the completed string
// comes back through the connection-string family (lengths in characters; a cut reports
// the buffer size).
SQLRETURN SQLDriverConnectW(SQLHDBC aDbc, SQLHWND aWindow, SQLWCHAR *aIn, SQLSMALLINT aInLength, SQLWCHAR *aOut,
                            SQLSMALLINT aOutSize, SQLSMALLINT *aOutLength, SQLUSMALLINT aCompletion)
{
    ulcWideIn sIn(aDbc, true);
    if (!sIn.convert16(aIn, aInLength)) {
        return SQL_ERROR;
    }
    SQLSMALLINT  sLength = 0;
    SQLSMALLINT *sLengthOut = aOutLength != nullptr ? aOutLength : &sLength;
    SQLRETURN    sReturn = ulcDriverConnect(aDbc, aWindow, (SQLCHAR *)sIn.text(), (SQLSMALLINT)sIn.length(),
                                            (char *)aOut, aOutSize, sLengthOut, aCompletion);
    if (SQL_SUCCEEDED(sReturn) && aOut != nullptr && aOutSize >= 1) {
        bool    sCoreCut = false;
        int32_t sWritten = ulcWideOut(aDbc, aOut, *sLengthOut, (int64_t)aOutSize * 2 - 2, aOutSize - 1, &sCoreCut);
        if (sWritten >= 0 && !sCoreCut) {
            *sLengthOut = (SQLSMALLINT)(sWritten / 2);
        } else {
            *sLengthOut = aOutSize;
            sReturn     = SQL_SUCCESS_WITH_INFO;
        }
    }
    return sReturn;
}
