// SQLConnect and SQLDriverConnect: the connection's attributes from the arguments, or
// from the connection string and the data source it names, then the connect core.
#include <cstring>

#include "core/vqp/vqp.h"
#include "ul/uln/ulnCallFrame.h"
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
#include "ul/uln/ulnStr.h"
#include "ul/uln/ulnTraceLog.h"

namespace {

// Stands in for a null server name in ulnConnect, and is what the trace there prints when the
// server text ended up empty.
const char *const kDefaultServer = "DEFAULT";

// One SQLConnect argument: at most ULN_CONNECT_NAME_MAX characters, cut at a NUL.
struct NameArgument {
    char    mText[ULN_CONNECT_NAME_MAX + 1];
    int32_t mLength;
};

// Copies the text into aName and always terminates it. aText must not be null, which ulnConnect
// ensures by testing each pointer before the call. A length of 0 is refused just like a negative
// one other than SQL_NTS.
int32_t takeName(ulnFnContext *aFnContext, const char *aText, int16_t aLength, NameArgument *aName)
{
    // Emptied before the length check, so a refused argument still leaves a terminated string that
    // the trace in ulnConnect can print.
    aName->mText[0] = '\0';
    aName->mLength  = 0;
    if (aLength <= 0 && aLength != SQL_NTS) {
        (void)ulnError(aFnContext, ULN_EI_HY090_BUFFER_LENGTH, (int32_t)aLength);
        return -1;
    }
    // The limit bounds the read as well as the copy, so text without a NUL is not scanned past it.
    // A length of 4 over the bytes 'a', 'b', NUL, 'd' gives a limit of 4 and a stored length of 2.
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

// The last step of both entry points. It needs the connection's attributes to be complete, and a
// failure to build the server list ends the attempt before the connect core is called.
int32_t connectAll(ulnFnContext *aFnContext, ulnDbc *aDbc)
{
    if (ulnFailoverBuildServerList(aFnContext) != 0) {
        return -1;
    }
    return ulnConnectCore(aDbc, aFnContext);
}

void traceDriverConnect(ulnFnContext *aFnContext, const char *aCaller, bool aOk, const char *aText, int32_t aLength)
{
    // The trace gets the masked copy rather than the caller's text, because a connection string
    // can carry a password. The copy belongs to this function, which releases it after logging.
    char *sMasked = aText != nullptr && aLength > 0 ? ulnConnStrMaskSecrets(aText, aLength) : nullptr;
    ULN_TRACE_LOG(aFnContext, ULN_TRACE_LOG_LEVEL_LOW, nullptr, 0, aCaller,
                  aOk ? "\n [%s]" : " fail\n [%s]", sMasked != nullptr ? sMasked : "");
    vqpMemFree(sMasked);
}

// Applies the sources in a fixed order: the string for its DSN, the data source, the ODBC profile,
// then the string again. Keeping that order matters, since each step sets attributes on the same
// connection.
int32_t driverConnect(ulnFnContext *aFnContext, ulnDbc *aDbc, const char *aText, int32_t aLength,
                      char *aOut, int16_t aOutBufferLength, int16_t *aOutLength)
{
    // This pass is limited by ULN_CONN_ATTR_DSN because aDbc->mDsn has to be known before the data
    // source can be looked up.
    if (ulnConnStrParse(aFnContext, aText, aLength, ulnCallbackSetConnAttr, ULN_CONN_ATTR_DSN) < 0) {
        return -1;
    }
    ulnDataSource *sDataSource = ulnConfigFileGetDataSource(aDbc->mDsn);
    // A name with no matching data source is not an error; the profile and the string itself may
    // still supply the attributes.
    if (sDataSource != nullptr && ulnDataSourceSetConnAttr(aFnContext, sDataSource) != 0) {
        return -1;
    }
    (void)ulnSetConnAttrByProfileFunc(aFnContext, aDbc->mDsn, "ODBC.INI");
    // The second pass comes after the data source and the profile, so what the string states
    // explicitly is set last.
    if (ulnConnStrParse(aFnContext, aText, aLength, ulnCallbackSetConnAttr, ULN_CONN_ATTR_MAX) < 0) {
        return -1;
    }
    // The output string is built before the connection is attempted, so the caller's buffer and
    // length are handled even when connecting then fails.
    int32_t sTotal = 0;
    (void)ulnConnStrBuildOutConnString(aFnContext, aOut, aOutBufferLength, &sTotal);
    // The total is 32 bits wide but the caller's field only 16, so it is capped: 40000 is reported
    // as 32767 instead of wrapping to a negative number.
    if (aOutLength != nullptr) {
        *aOutLength = (int16_t)(sTotal > INT16_MAX ? INT16_MAX : sTotal);
    }
    return connectAll(aFnContext, aDbc);
}

}  // namespace

// Sets DSN, user and password from the arguments, fills in from the profile, then connects. Each
// step runs only while sResult is 0, so the first failure skips the rest and goes straight to
// leaving the frame and tracing.
int16_t ulnConnect(ulnDbc *aDbc, const char *aServerName, int16_t aServerNameLength, const char *aUserName,
                   int16_t aUserNameLength, const char *aAuthentication, int16_t aAuthenticationLength)
{
    ulnCallFrame sFrame(ULN_FID_CONNECT, aDbc, ULN_OBJ_TYPE_DBC, __func__);
    // On a handle bound to an XA connection the work runs on that connection's handle.
    if (!sFrame.entered() || ulnDbcIsXaEnlisted(aDbc) == VQP_TRUE) {
        return sFrame.leave();
    }
    ulnFnContext &sFnContext = sFrame.mFnContext;
    ulnConnAttrArrReInit(&aDbc->mConnAttrOff);
    NameArgument sServer;
    NameArgument sUser;
    NameArgument sPassword;
    // The trace prints this text even when no user name was passed or the server name was refused,
    // and in those cases takeName never fills it.
    sUser.mText[0] = '\0';
    const char *sServerText   = aServerName != nullptr ? aServerName : kDefaultServer;
    // The caller's length describes the caller's pointer, so it is dropped along with a null name
    // and the default is measured by its NUL.
    int16_t     sServerLength = aServerName != nullptr ? aServerNameLength : SQL_NTS;
    int32_t     sResult       = setNameAttr(&sFnContext, ULN_CONN_ATTR_DSN, sServerText, sServerLength, &sServer);
    // A null user name or password is not refused at this point, because the profile read below
    // may still provide it.
    if (sResult == 0 && aUserName != nullptr) {
        sResult = setNameAttr(&sFnContext, ULN_CONN_ATTR_UID, aUserName, aUserNameLength, &sUser);
    }
    if (sResult == 0 && aAuthentication != nullptr) {
        sResult = setNameAttr(&sFnContext, ULN_CONN_ATTR_PWD, aAuthentication, aAuthenticationLength, &sPassword);
        std::memset(sPassword.mText, 0, sizeof(sPassword.mText));
    }
    if (sResult == 0) {
        (void)ulnSetConnAttrByProfileFunc(&sFnContext, aDbc->mDsn, "odbc.ini");
        // Checked only after both the arguments and the profile have had their turn; a value that
        // neither supplied is reported as a null pointer.
        if (aDbc->mUserName == nullptr || aDbc->mPassword == nullptr) {
            (void)ulnError(&sFnContext, ULN_EI_HY009_NULL_POINTER);
            sResult = -1;
        }
    }
    if (sResult == 0) {
        sResult = connectAll(&sFnContext, aDbc);
    }
    (void)sFrame.leave(sResult);
    ULN_TRACE_LOG(&sFnContext, ULN_TRACE_LOG_LEVEL_LOW, nullptr, 0,
                  sFrame.caller(),
                  ulnSucceeded(sFnContext.mSqlReturn) ? " [server: %s user: %s]"
                                                      : " [server: %s user: %s] fail",
                  sServer.mText[0] != '\0' ? sServer.mText : kDefaultServer, sUser.mText);
    return sFnContext.mSqlReturn;
}

int16_t ulnDriverConnectCheckCompletion(ulnDbc *aDbc, uint16_t aCompletion)
{
    // The accepted values run from 0 to SQL_DRIVER_COMPLETE_REQUIRED, which is 3. They return
    // without opening a call frame, so a valid value leaves the handle untouched; 4 goes on to
    // HY110.
    if (aCompletion <= SQL_DRIVER_COMPLETE_REQUIRED) {
        return SQL_SUCCESS;
    }
    // The name is spelled out because __func__ would give this helper's name instead of the entry
    // point's.
    ulnCallFrame sFrame(ULN_FID_DRIVERCONNECT, aDbc, ULN_OBJ_TYPE_DBC, "ulnDriverConnect");
    if (!sFrame.entered()) {
        return sFrame.leave();
    }
    (void)ulnError(&sFrame.mFnContext, ULN_EI_HY110_DRIVER_COMPLETION, (int32_t)aCompletion);
    return sFrame.leave(-1);
}

int16_t ulnDriverConnect(ulnDbc *aDbc, const char *aInConnectionString, int16_t aInLength,
                         char *aOutConnectionString, int16_t aOutBufferLength, int16_t *aOutLength)
{
    ulnCallFrame sFrame(ULN_FID_DRIVERCONNECT, aDbc, ULN_OBJ_TYPE_DBC, __func__);
    // On a handle bound to an XA connection the work runs on that connection's handle.
    if (!sFrame.entered() || ulnDbcIsXaEnlisted(aDbc) == VQP_TRUE) {
        return sFrame.leave();
    }
    ulnFnContext &sFnContext = sFrame.mFnContext;
    ulnConnAttrArrReInit(&aDbc->mConnAttrOff);
    // Stays 0 when an argument is refused, which keeps traceDriverConnect from reading a null or
    // badly measured string.
    int32_t sLength = 0;
    int32_t sResult = -1;
    if (aInConnectionString == nullptr) {
        (void)ulnError(&sFnContext, ULN_EI_HY009_NULL_POINTER);
    } else if (ulnCheckStringLength(aInLength, 0) != 0) {
        (void)ulnError(&sFnContext, ULN_EI_HY090_BUFFER_LENGTH, (int32_t)aInLength);
    } else if (aOutBufferLength < 0) {
        (void)ulnError(&sFnContext, ULN_EI_HY090_BUFFER_LENGTH, (int32_t)aOutBufferLength);
    } else {
        // With SQL_NTS the scan stops at INT16_MAX characters, and an explicit length is cut at an
        // earlier NUL. Either way the result is at most 32767, so the narrowing cast below loses
        // nothing.
        size_t sBound = aInLength == SQL_NTS ? (size_t)INT16_MAX : (size_t)aInLength;
        sLength       = (int16_t)strnlen(aInConnectionString, sBound);
        sResult = driverConnect(&sFnContext, aDbc, aInConnectionString, sLength, aOutConnectionString,
                                aOutBufferLength, aOutLength);
    }
    (void)sFrame.leave(sResult);
    // Runs after the frame is left, since the success flag is taken from the return code as it
    // stands then.
    traceDriverConnect(&sFnContext, sFrame.caller(), ulnSucceeded(sFnContext.mSqlReturn), aInConnectionString, sLength);
    return sFnContext.mSqlReturn;
}

/* ---- state functions ---- */

namespace {

int32_t connectedOnSuccess(ulnFnContext *aFnContext)
{
    // Nothing happens at state entry, when the call has no outcome yet. After a failed connect the
    // state is left as it was.
    if (!ulnStateAtEntry(aFnContext) && ulnSucceeded(aFnContext->mSqlReturn)) {
        ULN_OBJ_SET_STATE(aFnContext->mHandle.mDbc, ULN_S_C4);
    }
    return 0;
}

}  // namespace

// SQLConnect in C2: connected (C4) at exit when it succeeded.
int32_t ulnSFID_85(ulnFnContext *aFnContext) { return connectedOnSuccess(aFnContext); }
// SQLDriverConnect in C2: connected (C4) at exit when it succeeded.
int32_t ulnSFID_68(ulnFnContext *aFnContext) { return connectedOnSuccess(aFnContext); }
