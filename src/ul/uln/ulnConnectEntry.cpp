// SQLConnect and SQLDriverConnect: the connection's attributes from the arguments, or
// from the connection string and the data source it names, then the connect core.
#include <cstring>

#include "core/vqp/vqp.h"
#include "ul/uln/ulnConnAttribute.h"
#include "ul/uln/ulnConnString.h"
#include "ul/uln/ulnConnect.h"
#include "ul/uln/ulnDataSource.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDesc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnFailover.h"
#include "ul/uln/ulnSetConnectAttr.h"
#include "ul/uln/ulnStateMachine.h"
#include "ul/uln/ulnTraceLog.h"

namespace {

const char *const kDefaultServer = "DEFAULT";

// One SQLConnect argument: at most ULN_CONNECT_NAME_MAX characters, cut at a NUL.
struct NameArgument {
    char    mText[ULN_CONNECT_NAME_MAX + 1];
    int32_t mLength;
};

int32_t takeName(ulnFnContext *aFnContext, const char *aText, int16_t aLength, NameArgument *aName)
{
    aName->mText[0] = '\0';
    aName->mLength  = 0;
    if (aLength <= 0 && aLength != SQL_NTS) {
        (void)ulnError(aFnContext, ULN_EI_HY090_BUFFER_LENGTH, (int32_t)aLength);
        return -1;
    }
    size_t sLimit = aLength == SQL_NTS || aLength > ULN_CONNECT_NAME_MAX ? ULN_CONNECT_NAME_MAX : (size_t)aLength;
    size_t sLength = strnlen(aText, sLimit);
    std::memcpy(aName->mText, aText, sLength);
    aName->mText[sLength] = '\0';
    aName->mLength        = (int32_t)sLength;
    return 0;
}

int32_t setNameAttr(ulnFnContext *aFnContext, uint32_t aConnAttrID, const char *aText, int16_t aLength,
                    NameArgument *aName)
{
    if (takeName(aFnContext, aText, aLength, aName) != 0) {
        return -1;
    }
    return ulnSetConnAttrById(aFnContext, aConnAttrID, aName->mText, aName->mLength);
}

int32_t connectAll(ulnFnContext *aFnContext, ulnDbc *aDbc)
{
    if (ulnFailoverBuildServerList(aFnContext) != 0) {
        return -1;
    }
    return ulnConnectCore(aDbc, aFnContext);
}

/* ---- the masked connection string of the trace ---- */

bool isBlank(char aChr)
{
    return aChr == ' ' || aChr == '\t' || aChr == '\n' || aChr == '\v' || aChr == '\f' || aChr == '\r';
}

bool isPasswordKeyword(const char *aKey, int32_t aLength)
{
    static const char *const kNames[] = {"PWD", "PASSWORD", "USERPASSWD"};
    for (const char *sName : kNames) {
        if ((int32_t)std::strlen(sName) == aLength && strncasecmp(sName, aKey, (size_t)aLength) == 0) {
            return true;
        }
    }
    uint32_t sId = ulnGetConnAttrIDfromKEYWORD(aKey, aLength);
    return sId == ULN_CONN_ATTR_PWD || sId == ULN_CONN_ATTR_USERPASSWD;
}

// Where a value that starts at aStart ends, by the parser's value forms; an enclosed
// value that is not closed runs to the end, so its rest is masked too.
int32_t valueEnd(const char *aText, int32_t aStart, int32_t aLength)
{
    char sOpen  = aStart < aLength ? aText[aStart] : '\0';
    char sClose = sOpen == '"' ? '"' : sOpen == '(' ? ')' : sOpen == '[' ? ']' : ';';
    int32_t i   = sClose == ';' ? aStart : aStart + 1;
    while (i < aLength && aText[i] != sClose) {
        i++;
    }
    return sClose == ';' || i >= aLength ? i : i + 1;
}

// A copy of the connection string whose password values are asterisks, whether or not
// the string parses. The copy is allocated (vqpMemFree); null when memory ran out.
char *maskPasswords(const char *aText, int32_t aLength)
{
    // A masked value never takes more than the mask and its pair's "K=;" three times over.
    size_t sSize = (size_t)aLength * 3 + sizeof(ULN_PASSWORD_MASK) + 1;
    void  *sSpace = nullptr;
    if (vqpMemAlloc(&sSpace, sSize) != 0) {
        return nullptr;
    }
    char   *sOut  = static_cast<char *>(sSpace);
    size_t  sUsed = 0;
    int32_t i     = 0;
    while (i < aLength) {
        int32_t sKeyStart = i;
        while (i < aLength && aText[i] != '=' && aText[i] != ';') {
            i++;
        }
        if (i >= aLength || aText[i] == ';') {
            int32_t sEnd = i < aLength ? i + 1 : i;
            std::memcpy(sOut + sUsed, aText + sKeyStart, (size_t)(sEnd - sKeyStart));
            sUsed += (size_t)(sEnd - sKeyStart);
            i = sEnd;
            continue;
        }
        int32_t sKeyFrom = sKeyStart;
        int32_t sKeyTo   = i;
        while (sKeyFrom < sKeyTo && (isBlank(aText[sKeyFrom]) || aText[sKeyFrom] == ';')) {
            sKeyFrom++;
        }
        while (sKeyTo > sKeyFrom && isBlank(aText[sKeyTo - 1])) {
            sKeyTo--;
        }
        i++;  // past "="
        std::memcpy(sOut + sUsed, aText + sKeyStart, (size_t)(i - sKeyStart));
        sUsed += (size_t)(i - sKeyStart);
        int32_t sValueStart = i;
        while (sValueStart < aLength && isBlank(aText[sValueStart])) {
            sValueStart++;
        }
        int32_t sEnd = valueEnd(aText, sValueStart, aLength);
        if (isPasswordKeyword(aText + sKeyFrom, sKeyTo - sKeyFrom)) {
            std::memcpy(sOut + sUsed, ULN_PASSWORD_MASK, sizeof(ULN_PASSWORD_MASK) - 1);
            sUsed += sizeof(ULN_PASSWORD_MASK) - 1;
        } else {
            std::memcpy(sOut + sUsed, aText + i, (size_t)(sEnd - i));
            sUsed += (size_t)(sEnd - i);
        }
        i = sEnd;
    }
    sOut[sUsed] = '\0';
    return sOut;
}

void traceDriverConnect(ulnFnContext *aFnContext, bool aOk, const char *aText, int32_t aLength)
{
    char *sMasked = aText != nullptr && aLength > 0 ? maskPasswords(aText, aLength) : nullptr;
    ULN_TRACE_LOG(aFnContext, ULN_TRACE_LOG_LEVEL_LOW, nullptr, 0, aOk ? "%-18s|\n [%s]" : "%-18s| fail\n [%s]",
                  "ulnDriverConnect", sMasked != nullptr ? sMasked : "");
    vqpMemFree(sMasked);
}

int32_t driverConnect(ulnFnContext *aFnContext, ulnDbc *aDbc, const char *aText, int32_t aLength,
                      char *aOut, int16_t aOutBufferLength, int16_t *aOutLength)
{
    if (ulnConnStrParse(aFnContext, aText, aLength, ulnCallbackSetConnAttr, ULN_CONN_ATTR_DSN) < 0) {
        return -1;
    }
    ulnDataSource *sDataSource = ulnConfigFileGetDataSource(aDbc->mDsn);
    if (sDataSource != nullptr && ulnDataSourceSetConnAttr(aFnContext, sDataSource) != 0) {
        return -1;
    }
    (void)ulnSetConnAttrByProfileFunc(aFnContext, aDbc->mDsn, "ODBC.INI");
    if (ulnConnStrParse(aFnContext, aText, aLength, ulnCallbackSetConnAttr, ULN_CONN_ATTR_MAX) < 0) {
        return -1;
    }
    int32_t sTotal = 0;
    (void)ulnConnStrBuildOutConnString(aFnContext, aOut, aOutBufferLength, &sTotal);
    if (aOutLength != nullptr) {
        *aOutLength = (int16_t)(sTotal > INT16_MAX ? INT16_MAX : sTotal);
    }
    return connectAll(aFnContext, aDbc);
}

}  // namespace

vqp_bool_t ulnConnectEnter(ulnFnContext *aFnContext, ulnDbc *aDbc, uint32_t aFuncID)
{
    ulnInitFnContext(aFnContext, aFuncID, aDbc, ULN_OBJ_TYPE_DBC);
    if (ulnEnter(aFnContext, nullptr) != 0) {
        return VQP_FALSE;
    }
    if (ulnDbcIsXaEnlisted(aDbc) == VQP_TRUE) {
        ulnExit(aFnContext);
        return VQP_FALSE;
    }
    return VQP_TRUE;
}

void ulnConnectLeave(ulnFnContext *aFnContext, int32_t aResult)
{
    if (aResult != 0 && ulnSucceeded(aFnContext->mSqlReturn)) {
        aFnContext->mSqlReturn = SQL_ERROR;
    }
    ulnExit(aFnContext);
}

int16_t ulnConnect(ulnDbc *aDbc, const char *aServerName, int16_t aServerNameLength, const char *aUserName,
                   int16_t aUserNameLength, const char *aAuthentication, int16_t aAuthenticationLength)
{
    ulnFnContext sFnContext;
    if (ulnConnectEnter(&sFnContext, aDbc, ULN_FID_CONNECT) != VQP_TRUE) {
        return sFnContext.mSqlReturn;
    }
    ulnConnAttrArrReInit(&aDbc->mConnAttrOff);
    NameArgument sServer;
    NameArgument sUser;
    NameArgument sPassword;
    sUser.mText[0] = '\0';
    const char *sServerText   = aServerName != nullptr ? aServerName : kDefaultServer;
    int16_t     sServerLength = aServerName != nullptr ? aServerNameLength : SQL_NTS;
    int32_t     sResult       = setNameAttr(&sFnContext, ULN_CONN_ATTR_DSN, sServerText, sServerLength, &sServer);
    if (sResult == 0 && aUserName != nullptr) {
        sResult = setNameAttr(&sFnContext, ULN_CONN_ATTR_UID, aUserName, aUserNameLength, &sUser);
    }
    if (sResult == 0 && aAuthentication != nullptr) {
        sResult = setNameAttr(&sFnContext, ULN_CONN_ATTR_PWD, aAuthentication, aAuthenticationLength, &sPassword);
        std::memset(sPassword.mText, 0, sizeof(sPassword.mText));
    }
    if (sResult == 0) {
        (void)ulnSetConnAttrByProfileFunc(&sFnContext, aDbc->mDsn, "odbc.ini");
        if (aDbc->mUserName == nullptr || aDbc->mPassword == nullptr) {
            (void)ulnError(&sFnContext, ULN_EI_HY009_NULL_POINTER);
            sResult = -1;
        }
    }
    if (sResult == 0) {
        sResult = connectAll(&sFnContext, aDbc);
    }
    ulnConnectLeave(&sFnContext, sResult);
    ULN_TRACE_LOG(&sFnContext, ULN_TRACE_LOG_LEVEL_LOW, nullptr, 0,
                  ulnSucceeded(sFnContext.mSqlReturn) ? "%-18s| [server: %s user: %s]"
                                                      : "%-18s| [server: %s user: %s] fail",
                  "ulnConnect", sServer.mText[0] != '\0' ? sServer.mText : kDefaultServer, sUser.mText);
    return sFnContext.mSqlReturn;
}

int16_t ulnDriverConnect(ulnDbc *aDbc, const char *aInConnectionString, int16_t aInLength,
                         char *aOutConnectionString, int16_t aOutBufferLength, int16_t *aOutLength)
{
    ulnFnContext sFnContext;
    if (ulnConnectEnter(&sFnContext, aDbc, ULN_FID_DRIVERCONNECT) != VQP_TRUE) {
        return sFnContext.mSqlReturn;
    }
    ulnConnAttrArrReInit(&aDbc->mConnAttrOff);
    int32_t sLength = 0;
    int32_t sResult = -1;
    if (aInConnectionString == nullptr) {
        (void)ulnError(&sFnContext, ULN_EI_HY009_NULL_POINTER);
    } else if (aInLength < 0 && aInLength != SQL_NTS) {
        (void)ulnError(&sFnContext, ULN_EI_HY090_BUFFER_LENGTH, (int32_t)aInLength);
    } else {
        size_t sBound = aInLength == SQL_NTS ? (size_t)INT16_MAX : (size_t)aInLength;
        sLength       = (int16_t)strnlen(aInConnectionString, sBound);
        sResult = driverConnect(&sFnContext, aDbc, aInConnectionString, sLength, aOutConnectionString,
                                aOutBufferLength, aOutLength);
    }
    ulnConnectLeave(&sFnContext, sResult);
    traceDriverConnect(&sFnContext, ulnSucceeded(sFnContext.mSqlReturn), aInConnectionString, sLength);
    return sFnContext.mSqlReturn;
}
