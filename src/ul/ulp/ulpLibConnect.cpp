// The connection statements: CONNECT, DISCONNECT, FREE, AUTOCOMMIT, COMMIT and ROLLBACK,
// ALTER SESSION and the failover callback.
#include <cstring>
#include <string>

#include "ul/uln/ulnConnString.h"
#include "ul/ulp/ulp.h"

namespace {

// CONNECT's host variables.
enum ulpConnectVar { ULP_CONNECT_USER = 0, ULP_CONNECT_PASSWORD = 1, ULP_CONNECT_TEXT = 2, ULP_CONNECT_ALTERNATE = 3 };

char *connectVar(const ulpSqlStatement *aStmt, ulpConnectVar aWhich)
{
    if (aStmt->mHostvar == nullptr || aStmt->mNumofhostvar <= aWhich) {
        return nullptr;
    }
    return static_cast<char *>(aStmt->mHostvar[aWhich].mHostVar);
}

// A user or password that was given: any other value is written so that it arrives whole.
bool writable(const char *aValue)
{
    return ulnConnStrGetAttrType(aValue) != ULN_CONNSTR_ATTR_TYPE_NONE;
}

void freeHandles(ulpConnNode *aConn)
{
    if (aConn->mHstmt != nullptr) {
        (void)SQLFreeStmt(aConn->mHstmt, SQL_DROP);
    }
    if (aConn->mHdbc != nullptr) {
        (void)SQLFreeConnect(aConn->mHdbc);
    }
    if (aConn->mHenv != nullptr) {
        (void)SQLFreeEnv(aConn->mHenv);
    }
    aConn->mHenv = nullptr;
    aConn->mHdbc = nullptr;
    aConn->mHstmt = nullptr;
}

// Forgets a connection: the default node is reset, a named node removed and freed.
void forget(const char *aConnName)
{
    if (aConnName == nullptr) {
        ulpLibConInitDefaultConn();
    } else {
        (void)ulpLibConDelConn(aConnName);
    }
}

// A CONNECT that failed after its node was taken: its handles go, and a named node too.
int failConnect(ulpConnNode *aConn, const char *aConnName)
{
    freeHandles(aConn);
    forget(aConnName);
    return -1;
}

// The connection string: the user and password pairs, then the text. False when it does
// not fit; *aPairsEnd is where the text begins.
bool buildConnString(const char *aUser, const char *aPassword, const char *aText, char *aBuffer, size_t *aPairsEnd)
{
    aBuffer[0] = '\0';
    if (ulnConnStrAppendStrAttr(aBuffer, ULP_CONN_STR_SIZE, "UID", aUser) != 0 ||
        ulnConnStrAppendStrAttr(aBuffer, ULP_CONN_STR_SIZE, "PWD", aPassword) != 0) {
        return false;
    }
    *aPairsEnd = strlen(aBuffer);
    return vqpSnprintf(aBuffer + *aPairsEnd, ULP_CONN_STR_SIZE - *aPairsEnd, "%s",
                       aText != nullptr ? aText : ULP_DEFAULT_DSN) == 0;
}

// The connection string as a report may show it: without the password.
std::string shownConnString(const char *aUser, const char *aText)
{
    return std::string("UID=") + aUser + ";" + (aText != nullptr ? aText : ULP_DEFAULT_DSN);
}

// Takes the node CONNECT works on, or reports why there is none (steps 2 and 3).
ulpConnNode *connectNode(const char *aConnName, ulpSqlStatement *aStmt)
{
    ulpConnNode *sConn = nullptr;
    if (aConnName != nullptr) {
        if (ulpLibConLookupConn(aConnName) != nullptr) {
            ulpReportError(aStmt, ULP_OUTCOME_CONN_EXISTS, true, ULP_ERR_CONN_EXISTS, aConnName);
            return nullptr;
        }
        sConn = ulpLibConNewNode(aConnName, 0);
        if (sConn == nullptr) {
            ulpReportError(aStmt, ULP_OUTCOME_CONN_NAME_TOO_LONG, true, ULP_ERR_CONN_NAME_TOO_LONG, aConnName);
            return nullptr;
        }
    } else {
        sConn = ulpLibConGetDefaultConn();
        if (sConn->mHdbc != nullptr || sConn->mIsXa == 1) {
            ulpReportError(aStmt, ULP_OUTCOME_CONN_EXISTS, true, ULP_ERR_CONN_EXISTS, ULP_DEFAULT_CONN_NAME);
            return nullptr;
        }
    }
    return sConn;
}

// Drops a named node CONNECT made but did not register.
void dropNewNode(ulpConnNode *aConn, const char *aConnName)
{
    if (aConnName != nullptr) {
        ulpLibConFreeConnNode(aConn);
    }
}

// Step 8: connects with the first text and, when it fails and there is an alternate, with
// the alternate. SQL_SUCCESS_WITH_INFO in *aSecond means the alternate made it; aMessage
// then holds the report.
SQLRETURN driverConnect(ulpConnNode *aConn, char *aConnString, size_t aPairsEnd, char *aMessage, bool *aSecond)
{
    *aSecond = false;
    SQLRETURN sRc = SQLDriverConnect(aConn->mHdbc, nullptr, reinterpret_cast<SQLCHAR *>(aConnString), SQL_NTS,
                                     nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    if (sRc != SQL_ERROR || aConn->mConnOpt2 == nullptr) {
        return sRc;
    }
    (void)vqpSnprintf(aMessage, ULP_MSG_BUFFER_SIZE, "%s",
                      gULPErrorFactory[VQI_E_INDEX(ULP_ERR_FIRST_CONN_FAILED)].mErrorMsg);
    (void)ulpGetConnErrorMsg(aConn, aMessage);
    (void)vqpSnprintf(aConnString + aPairsEnd, ULP_CONN_STR_SIZE - aPairsEnd, "%s", aConn->mConnOpt2);
    *aSecond = true;
    return SQLDriverConnect(aConn->mHdbc, nullptr, reinterpret_cast<SQLCHAR *>(aConnString), SQL_NTS, nullptr, 0,
                            nullptr, SQL_DRIVER_NOPROMPT);
}

// DISCONNECT's work on a connection found usable (steps 3 to 6); the handler's result.
int disconnectNode(ulpConnNode *aConn, const char *aConnName, ulpSqlStatement *aStmt)
{
    if (aConn->mIsXa == 1) {
        ulpReportError(aStmt, ULP_OUTCOME_ERROR, true, ULP_ERR_XA_ENV);
        return -1;
    }
    if (aConn->mHstmt != nullptr) {
        (void)SQLFreeStmt(aConn->mHstmt, SQL_DROP);
        aConn->mHstmt = nullptr;
    }
    SQLRETURN sRc = SQLDisconnect(aConn->mHdbc);
    (void)ulpReportCLI(aStmt, aConn, nullptr, sRc, ULP_ERR_HANDLE_OTHER);
    const bool sGone = sRc == SQL_ERROR && *aStmt->mSqlcode == ULP_OUTCOME_INVALID_HANDLE &&
                       strcmp(aStmt->mSqlstate, "08003") == 0;
    if (!SQL_SUCCEEDED(sRc) && !sGone) {
        (void)SQLFreeConnect(aConn->mHdbc);
        (void)SQLFreeEnv(aConn->mHenv);
        forget(aConnName);
        return -1;
    }
    SQLRETURN sFreed = SQLFreeConnect(aConn->mHdbc);
    if (sFreed == SQL_SUCCESS) {
        aConn->mHdbc = nullptr;
        sFreed = SQLFreeEnv(aConn->mHenv);
    }
    if (sFreed != SQL_SUCCESS) {
        (void)ulpReportCLI(aStmt, aConn, nullptr, sFreed, ULP_ERR_HANDLE_ALLOC);
        ulpLibStDelAllStmtCur(&aConn->mStmtTab, &aConn->mCursorTab);
        ulpLibStDelAllUnnamedStmt(&aConn->mCacheTab);
        return -1;
    }
    forget(aConnName);
    return 0;
}

// Runs an ODBC connection call and reports it (handle kind 2).
int reportOther(ulpSqlStatement *aStmt, ulpConnNode *aConn, SQLRETURN aRc)
{
    (void)ulpReportCLI(aStmt, aConn, nullptr, aRc, ULP_ERR_HANDLE_OTHER);
    return ulpCLIFailed(aRc) ? -1 : 0;
}

} // namespace

int ulpConnect(const char *aConnName, ulpSqlStatement *aStmt, void *)
{
    ulpLatch     sConnLatch = ULP_WRITE_LATCH(&gUlpConnMgr.mConnLatch);
    ulpConnNode *sConn = connectNode(aConnName, aStmt);
    if (sConn == nullptr) {
        return -1;
    }
    sConn->mUser = connectVar(aStmt, ULP_CONNECT_USER);
    sConn->mPasswd = connectVar(aStmt, ULP_CONNECT_PASSWORD);
    sConn->mConnOpt1 = connectVar(aStmt, ULP_CONNECT_TEXT);
    sConn->mConnOpt2 = connectVar(aStmt, ULP_CONNECT_ALTERNATE);
    if (!writable(sConn->mUser) || !writable(sConn->mPasswd)) {
        ulpReportError(aStmt, ULP_OUTCOME_ERROR, false,
                       writable(sConn->mUser) ? ULP_ERR_INVALID_PASSWORD : ULP_ERR_INVALID_USER);
        dropNewNode(sConn, aConnName);
        return -1;
    }
    SQLRETURN sRc = SQLAllocEnv(&sConn->mHenv);
    if (SQL_SUCCEEDED(sRc)) {
        sRc = SQLAllocConnect(sConn->mHenv, &sConn->mHdbc);
    }
    if (!SQL_SUCCEEDED(sRc)) {
        (void)ulpReportCLI(aStmt, sConn, nullptr, sRc, ULP_ERR_HANDLE_ALLOC);
        freeHandles(sConn);
        dropNewNode(sConn, aConnName);
        return -1;
    }
    // The connection string holds the password: it is cleared on every way out, as the
    // driver clears its own rewrite of a connection string, so that no copy outlives the
    // connect in the memory this frame leaves behind.
    struct WipedText {
        char mText[ULP_CONN_STR_SIZE];
        ~WipedText() { explicit_bzero(mText, sizeof(mText)); }
    } sWiped;
    char  *sConnString = sWiped.mText;
    size_t sPairsEnd = 0;
    if (!buildConnString(sConn->mUser, sConn->mPasswd, sConn->mConnOpt1, sConnString, &sPairsEnd)) {
        ulpReportError(aStmt, ULP_OUTCOME_ERROR, true, ULP_ERR_CONN_NAME_TOO_LONG,
                       shownConnString(sConn->mUser, sConn->mConnOpt1).c_str());
        freeHandles(sConn);
        dropNewNode(sConn, aConnName);
        return -1;
    }
    if (aConnName != nullptr && ulpLibConAddConn(sConn) == nullptr) {
        ulpReportError(aStmt, ULP_OUTCOME_CONN_EXISTS, true, ULP_ERR_CONN_EXISTS, aConnName);
        freeHandles(sConn);
        dropNewNode(sConn, aConnName);
        return -1;
    }
    sConnLatch.release();

    char      sMessage[ULP_MSG_BUFFER_SIZE] = "";
    bool      sSecond = false;
    sRc = driverConnect(sConn, sConnString, sPairsEnd, sMessage, &sSecond);
    if (!SQL_SUCCEEDED(sRc)) {
        (void)ulpReportCLI(aStmt, sConn, nullptr, sRc, ULP_ERR_HANDLE_CONNECT_OR_FETCH);
        if (sSecond) {
            size_t sUsed = strlen(sMessage);
            (void)vqpSnprintf(sMessage + sUsed, sizeof(sMessage) - sUsed, "%s",
                              gULPErrorFactory[VQI_E_INDEX(ULP_ERR_SECOND_CONN_FAILED)].mErrorMsg);
            (void)ulpGetConnErrorMsg(sConn, sMessage);
            ulpSetSqlcaMessage(aStmt->mSqlca, sMessage);
        }
        return failConnect(sConn, aConnName);
    }
    (void)ulpSetDateFmtCore(sConn);
    sRc = SQLAllocStmt(sConn->mHdbc, &sConn->mHstmt);
    if (!SQL_SUCCEEDED(sRc)) {
        (void)ulpReportCLI(aStmt, sConn, nullptr, sRc, ULP_ERR_HANDLE_OTHER);
        (void)SQLDisconnect(sConn->mHdbc);
        return failConnect(sConn, aConnName);
    }
    sConn->mValid = 1;
    if (aStmt->mOption == 1) {
        gUlpLibOption[ULP_LIB_OPTION_NCHAR_WIDE].store(1, std::memory_order_release);
    }
    if (sSecond) {
        ulpSetErrorInfo4PCOMP(aStmt->mSqlca, aStmt->mSqlcode, aStmt->mSqlstate, sMessage, ULP_OUTCOME_INFO, nullptr);
    } else {
        ulpReportSuccess(aStmt);
    }
    return 0;
}

int ulpDisconnect(const char *aConnName, ulpSqlStatement *aStmt, void *)
{
    ulpLatch     sConnLatch = ULP_WRITE_LATCH(&gUlpConnMgr.mConnLatch);
    ulpConnNode *sConn = aConnName == nullptr ? ulpLibConGetDefaultConn() : ulpLibConLookupConn(aConnName);
    if (sConn == nullptr || (aConnName == nullptr && sConn->mHenv == nullptr)) {
        ulpReportError(aStmt, ULP_OUTCOME_INVALID_HANDLE, true, ULP_ERR_NO_CONN, ulpConnNameOf(aConnName));
        return -1;
    }
    return disconnectNode(sConn, aConnName, aStmt);
}

int ulpFree(const char *aConnName, ulpSqlStatement *aStmt, void *)
{
    ulpConnNode *sConn = aConnName == nullptr ? ulpLibConGetDefaultConn() : ulpLibConLookupConn(aConnName);
    if (sConn == nullptr || (aConnName == nullptr && sConn->mHenv == nullptr)) {
        ulpReportError(aStmt, ULP_OUTCOME_INVALID_HANDLE, true, ULP_ERR_NO_CONN, ulpConnNameOf(aConnName));
        return -1;
    }
    // FREE gives the handles back without telling the server anything. A connection
    // handle whose session lives refuses that: the node then stays as it was, usable and
    // reachable by its name, since dropping the name would leave the session and its
    // handles with nothing that can ever disconnect or free them.
    SQLRETURN sRc = SQLFreeConnect(sConn->mHdbc);
    if (sRc != SQL_SUCCESS) {
        (void)ulpReportCLI(aStmt, sConn, nullptr, sRc, ULP_ERR_HANDLE_OTHER);
        return -1;
    }
    sConn->mHdbc = nullptr;
    sRc = SQLFreeEnv(sConn->mHenv);
    if (sRc != SQL_SUCCESS) {
        // The connection handle is gone: the node can serve nothing any more.
        (void)ulpReportCLI(aStmt, sConn, nullptr, sRc, ULP_ERR_HANDLE_OTHER);
        forget(aConnName);
        return -1;
    }
    forget(aConnName);
    ulpReportSuccess(aStmt);
    return 0;
}

int ulpAutoCommit(const char *aConnName, ulpSqlStatement *aStmt, void *)
{
    ulpConnNode *sConn = ulpLibConGetUsable(aConnName, aStmt);
    if (sConn == nullptr) {
        return -1;
    }
    uintptr_t sMode = aStmt->mOption != 0 ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
    return reportOther(aStmt, sConn, SQLSetConnectAttr(sConn->mHdbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)sMode, 0));
}

int ulpCommit(const char *aConnName, ulpSqlStatement *aStmt, void *)
{
    enum { COMMIT = 0, COMMIT_RELEASE = 1, ROLLBACK = 2, ROLLBACK_RELEASE = 3 };
    ulpConnNode *sConn = ulpLibConGetUsable(aConnName, aStmt);
    if (sConn == nullptr) {
        return -1;
    }
    const bool sCommit = aStmt->mOption == COMMIT || aStmt->mOption == COMMIT_RELEASE;
    SQLRETURN  sRc = SQLEndTran(SQL_HANDLE_DBC, sConn->mHdbc, sCommit ? SQL_COMMIT : SQL_ROLLBACK);
    const bool sFailed = !SQL_SUCCEEDED(sRc);
    // The end of the transaction is what the statement reports, whatever the release
    // says: keep its diagnostics while the release writes its own.
    ulpSqlca sSqlca;
    int32_t  sSqlcode = 0;
    char     sSqlstate[6] = "";
    if (sFailed) {
        (void)ulpReportCLI(aStmt, sConn, nullptr, sRc, ULP_ERR_HANDLE_OTHER);
        sSqlca = *aStmt->mSqlca;
        sSqlcode = *aStmt->mSqlcode;
        memcpy(sSqlstate, aStmt->mSqlstate, sizeof(sSqlstate));
    }
    if (aStmt->mOption == COMMIT_RELEASE || aStmt->mOption == ROLLBACK_RELEASE) {
        ulpLatch sConnLatch = ULP_WRITE_LATCH(&gUlpConnMgr.mConnLatch);
        (void)disconnectNode(sConn, aConnName, aStmt);
    }
    if (sFailed) {
        *aStmt->mSqlca = sSqlca;
        *aStmt->mSqlcode = sSqlcode;
        memcpy(aStmt->mSqlstate, sSqlstate, sizeof(sSqlstate));
        return -1;
    }
    ulpReportSuccess(aStmt);
    return 0;
}

int ulpAlterSession(const char *aConnName, ulpSqlStatement *aStmt, void *)
{
    ulpConnNode *sConn = ulpLibConGetUsable(aConnName, aStmt);
    if (sConn == nullptr) {
        return -1;
    }
    // The value comes in its quote characters, which are dropped; a text too short to
    // hold both would leave a negative length.
    const char *sText = aStmt->mExtraStr;
    size_t      sLength = sText == nullptr ? 0 : strlen(sText);
    if (sLength < 2) {
        ulpSetErrorInfo4PCOMP(aStmt->mSqlca, aStmt->mSqlcode, aStmt->mSqlstate,
                              "Invalid ALTER SESSION value: it must be enclosed in its quote characters.",
                              ULP_OUTCOME_ERROR, "HY024");
        return -1;
    }
    std::string sFormat(sText + 1, sLength - 2);
    return reportOther(aStmt, sConn,
                       SQLSetConnectAttr(sConn->mHdbc, SQL_ATTR_DATE_FORMAT, sFormat.data(), (SQLINTEGER)sFormat.size()));
}

int ulpFailOver(const char *aConnName, ulpSqlStatement *aStmt, void *)
{
    ulpConnNode *sConn = ulpLibConGetUsable(aConnName, aStmt);
    if (sConn == nullptr) {
        return -1;
    }
    void *sCallback = aStmt->mOption != 0 && aStmt->mHostvar != nullptr ? aStmt->mHostvar[0].mHostVar : nullptr;
    return reportOther(aStmt, sConn, SQLSetConnectAttr(sConn->mHdbc, SQL_ATTR_FAILOVER_CALLBACK, sCallback, 0));
}
