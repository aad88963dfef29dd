// Raising driver errors as diagnostic records, and the communication-layer mapping.

#include <cstring>

#include "cm/cme/cme.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDbcLinkLoss.h"
#include "ul/uln/ulnDesc.h"
#include "ul/uln/ulnStmt.h"
#include "ul/uln/ulnTraceLog.h"

// Turns error codes into diagnostic records and derives the SQL return code from each record's
// state. Ordinary errors pass from ulnError or ulnErrorExtended through raise to
// ulnErrorAddDiagRec, which files the record on the context's handle, updates the return code and
// writes the trace. Communication errors first go through gUlnCmErrorMap, which picks the driver
// code and tells whether the connection counts as lost. The last three functions copy row errors
// off a handle, report them again on another call and free the copies.
const vqiClientErrorFactory *const gClientFactory[VQI_E_SECTION_COUNT] = {
    nullptr, nullptr, nullptr, nullptr, nullptr, gUlnErrorFactory, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

void ulnErrorMgrSetUlErrorVA(ulnErrorMgr *aError, uint32_t aCode, va_list aArgs)
{
    // Six bytes cover the five characters of the state and its terminator. The state is filled
    // before the lookup so that it holds a value even when no row is found.
    std::memcpy(aError->mErrorState, "HY000", 6);
    // Only slot 5 of the factory table is filled, so a code from another section gets a null table
    // here.
    const vqiClientErrorFactory *sTable = gClientFactory[VQI_E_SECTION(aCode)];
    // A code whose row lies beyond the table finds no row rather than memory past it.
    if (sTable == gUlnErrorFactory && VQI_E_INDEX(aCode) >= ULN_ERROR_ROW_COUNT) {
        sTable = nullptr;
    }
    vqiSetClientErrorCode(aError, sTable, aCode, aArgs);
    // A few rows carry SQLSTATE 00000 although their code stands for a failure (the
    // geometry rows, the shard value copy): a class-00 record cannot make a call fail, so
    // such a failure would end as SQL_SUCCESS with nothing done. It is reported as HY000.
    if (aError->mErrorState[0] == '0' && aError->mErrorState[1] == '0' &&
        VQI_E_ACTION(aCode) != VQI_E_ACTION(VQI_E_ACTION_IGNORE)) {
        std::memcpy(aError->mErrorState, "HY000", 6);
    }
}

// The arguments after aCode fill the placeholders of that code's message and must match them in
// number and type.
void ulnErrorMgrSetUlError(ulnErrorMgr *aError, uint32_t aCode, ...)
{
    va_list sArgs;
    va_start(sArgs, aCode);
    ulnErrorMgrSetUlErrorVA(aError, aCode, sArgs);
    va_end(sArgs);
}

// Only the first two characters count: 00000 gives SQL_SUCCESS, 01004 and 02000 give
// SQL_SUCCESS_WITH_INFO, and HY000 gives SQL_ERROR. Class 02 does not become SQL_NO_DATA here.
int16_t ulnErrorDecideSqlReturnCode(const char *aSQLSTATE)
{
    if (aSQLSTATE[0] == '0' && aSQLSTATE[1] == '0') {
        return SQL_SUCCESS;
    }
    if (aSQLSTATE[0] == '0' && (aSQLSTATE[1] == '1' || aSQLSTATE[1] == '2')) {
        return SQL_SUCCESS_WITH_INFO;
    }
    return SQL_ERROR;
}

// Judges the call as a whole, not the record just added. A warning gives 0, while a class 00
// record that follows an error still gives -1, because mSqlReturn keeps the error.
static int32_t resultOf(const ulnFnContext *aFnContext)
{
    return ulnSucceeded(aFnContext->mSqlReturn) ? 0 : -1;
}

// Every record also goes to the trace, so a failure there says why. Messages never
// carry a password: the one that echoes connection-string text masks it.
static void traceDiagRec(ulnFnContext *aFnContext, const ulnErrorMgr *aError, int32_t aRowNumber,
                         int32_t aColumnNumber)
{
    ULN_TRACE_LOG(aFnContext, ULN_TRACE_LOG_LEVEL_LOW, nullptr, 0, "ulnErrorAddDiagRec",
                  " row: %d col: %d code: 0x%08x\n msg [%s]", aRowNumber, aColumnNumber,
                  (uint32_t)ULN_NATIVE_OF(aError->mErrorCode),
                  aError->mErrorMessage);
}

// Appends one record to the handle's diagnostics and returns 0 or -1 by the call's return code.
// Without a handle object no record is made and mSqlReturn stays as it was; only the failover flag
// and the trace are still served.
int32_t ulnErrorAddDiagRec(ulnFnContext *aFnContext, ulnErrorMgr *aError, int32_t aRowNumber, int32_t aColumnNumber)
{
    int32_t sNative = ULN_NATIVE_OF(aError->mErrorCode);
    ulnObject *sObject = aFnContext->mHandle.mObj;
    if (sObject != nullptr) {
        ulnDiagHeader *sHeader = &sObject->mDiagHeader;
        ulnDiagRec *sRecord = nullptr;
        ulnDiagRecCreate(sHeader, &sRecord);
        ulnDiagRecSetMessageText(sRecord, aError->mErrorMessage);
        ulnDiagRecSetSqlState(sRecord, aError->mErrorState);
        ulnDiagRecSetNativeErrorCode(sRecord, sNative);
        ulnDiagRecSetRowNumber(sRecord, aRowNumber);
        ulnDiagRecSetColumnNumber(sRecord, aColumnNumber);
        ulnDiagHeaderAddDiagRec(sHeader, sRecord);
        // The latest record decides, except that a record of class 00 never lowers
        // what the call has already come to (an error must not end as a success).
        int16_t sReturn = ulnErrorDecideSqlReturnCode(sRecord->mSQLSTATE);
        // The return code is kept in two places, the header and the context, and both must change
        // together. A warning that follows an error does replace it: after HY000 and then 01004
        // the call stands at SQL_SUCCESS_WITH_INFO.
        if (sReturn != SQL_SUCCESS) {
            sHeader->mReturnCode = sReturn;
            aFnContext->mSqlReturn = sReturn;
        }
    }
    if (sNative == ULN_NATIVE_OF(ULN_EI_FAILOVER_SUCCESS)) {
        aFnContext->mIsFailoverSuccess = 1;
    }
    traceDiagRec(aFnContext, aError, aRowNumber, aColumnNumber);
    return resultOf(aFnContext);
}

// Unlike ulnErrorAddDiagRec, this makes the new record the only one on the handle. It passes no
// message arguments, so aCode must be one whose message has no placeholders, and the context must
// have a handle object, since that is used without a test.
int32_t ulnErrorRefuseHeldHandle(ulnFnContext *aFnContext, uint32_t aCode)
{
    ulnErrorMgr sError;
    ulnErrorMgrSetUlError(&sError, aCode);
    int16_t sReturn = ulnErrorDecideSqlReturnCode(sError.mErrorState);
    ulnDiagHeaderSetOnlyRecord(&aFnContext->mHandle.mObj->mDiagHeader, sError.mErrorState, sError.mErrorMessage,
                               ULN_NATIVE_OF(sError.mErrorCode), sReturn);
    aFnContext->mSqlReturn = sReturn;
    traceDiagRec(aFnContext, &sError, SQL_NO_ROW_NUMBER, SQL_NO_ROW_NUMBER);
    return resultOf(aFnContext);
}

// Puts a record on a handle when there is no function context, and returns the code the finished
// call should now report. With aReplace the new record takes the place of the old ones and alone
// decides the result; otherwise it is appended and weighed against aReturn.
int16_t ulnDiagPostAfterCall(void *aHandle, int16_t aReturn, bool aReplace, uint32_t aCode, ...)
{
    // A null or dead handle has no diagnostics to write to, so the call's result passes through
    // unchanged.
    if (aHandle == nullptr || ulnObjectIsLive(aHandle) != VQP_TRUE) {
        return aReturn;
    }
    ulnErrorMgr sError;
    va_list     sArgs;
    va_start(sArgs, aCode);
    ulnErrorMgrSetUlErrorVA(&sError, aCode, sArgs);
    va_end(sArgs);
    ulnDiagHeader *sHeader = &static_cast<ulnObject *>(aHandle)->mDiagHeader;
    int16_t        sClass = ulnErrorDecideSqlReturnCode(sError.mErrorState);
    // An error record wins over any earlier result, and any record decides over a plain success.
    // Otherwise the earlier result stands: a 01 record turns SQL_SUCCESS into
    // SQL_SUCCESS_WITH_INFO but leaves SQL_ERROR or SQL_NO_DATA as it is.
    int16_t        sReturn = sClass == SQL_ERROR || aReturn == SQL_SUCCESS ? sClass : aReturn;
    if (aReplace) {
        sReturn = sClass;
        ulnDiagHeaderSetOnlyRecord(sHeader, sError.mErrorState, sError.mErrorMessage,
                                   ULN_NATIVE_OF(sError.mErrorCode), sReturn);
        return sReturn;
    }
    ulnDiagRec *sRecord = nullptr;
    ulnDiagRecCreate(sHeader, &sRecord);
    ulnDiagRecSetMessageText(sRecord, sError.mErrorMessage);
    ulnDiagRecSetSqlState(sRecord, sError.mErrorState);
    ulnDiagRecSetNativeErrorCode(sRecord, ULN_NATIVE_OF(sError.mErrorCode));
    ulnDiagHeaderAddDiagRec(sHeader, sRecord);
    sHeader->mReturnCode = sReturn;
    return sReturn;
}

// Common body of ulnError and ulnErrorExtended, which own the argument list: they start it before
// this call and end it after, on every path.
static int32_t raise(ulnFnContext *aFnContext, int32_t aRow, int32_t aColumn, uint32_t aCode, va_list aArgs)
{
    // This code means there is nothing to report, so the result is 0 even if the call has already
    // failed, and no state is touched.
    if (aCode == ULN_EI_NONE) {
        return 0;
    }
    if (aCode == ULN_EI_INVALID_HANDLE) {
        // An invalid handle gets a return code but no record. The object is written to only after
        // the liveness test, as the pointer may not lead to a usable handle; the context receives
        // the code either way.
        if (aFnContext->mHandle.mObj != nullptr && ulnObjectIsLive(aFnContext->mHandle.mObj) == VQP_TRUE) {
            aFnContext->mHandle.mObj->mDiagHeader.mReturnCode = SQL_INVALID_HANDLE;
        }
        aFnContext->mSqlReturn = SQL_INVALID_HANDLE;
        return -1;
    }
    ulnErrorMgr sError;
    ulnErrorMgrSetUlErrorVA(&sError, aCode, aArgs);
    return ulnErrorAddDiagRec(aFnContext, &sError, aRow, aColumn);
}

// Sets the outcome without adding a record. It overwrites whatever was there, so it can also turn
// an earlier error back into a success, which ulnErrorAddDiagRec does not do for class 00.
void ulnSetReturnCode(ulnFnContext *aFnContext, int16_t aReturn)
{
    aFnContext->mSqlReturn = aReturn;
    if (aFnContext->mHandle.mObj != nullptr) {
        aFnContext->mHandle.mObj->mDiagHeader.mReturnCode = aReturn;
    }
}

int32_t ulnError(ulnFnContext *aFnContext, uint32_t aCode, ...)
{
    va_list sArgs;
    va_start(sArgs, aCode);
    int32_t sResult = raise(aFnContext, SQL_NO_ROW_NUMBER, SQL_NO_ROW_NUMBER, aCode, sArgs);
    va_end(sArgs);
    return sResult;
}

// Same as ulnError, except that the record names the row and column it concerns; ulnError fills
// both with SQL_NO_ROW_NUMBER.
int32_t ulnErrorExtended(ulnFnContext *aFnContext, int32_t aRowNumber, int32_t aColumnNumber, uint32_t aCode, ...)
{
    va_list sArgs;
    va_start(sArgs, aCode);
    int32_t sResult = raise(aFnContext, aRowNumber, aColumnNumber, aCode, sArgs);
    va_end(sArgs);
    return sResult;
}

const char *ulnErrorMgrGetSQLSTATE_Server(uint32_t aServerCode)
{
    // The low 12 bits are left out of the comparison, so 0x12345001 and 0x12345FFF find the same
    // row. The first match wins, and a row with code 0 ends the table, so it must stay last.
    for (const ulnServerErrorSQLSTATEMap *sRow = gUlnServerErrorSQLSTATEMap; sRow->mServerErrorCode != 0; sRow++) {
        if ((sRow->mServerErrorCode >> 12) == (aServerCode >> 12)) {
            return sRow->mSQLSTATE;
        }
    }
    return "HY000";
}

ulnServerNotice ulnServerNoticeOf(uint32_t aServerCode)
{
    // A server refuses a property it lacks with an error to ignore: the refusal is its
    // answer to that request, not a notice beside one.
    if ((aServerCode >> 12) == ULN_SERVER_NUMBER_PROPERTY_ABSENT) {
        return ULN_SERVER_NOTICE_NONE;
    }
    // The constant holds the action in its place within a full code, while VQI_E_ACTION yields it
    // shifted down, hence the shift by 24. Because this test comes before the state is looked up,
    // a code that is both to be ignored and of class 01 counts as ignored.
    if (VQI_E_ACTION(aServerCode) == (VQI_E_ACTION_IGNORE >> 24)) {
        return ULN_SERVER_NOTICE_IGNORED;
    }
    const char *sState = ulnErrorMgrGetSQLSTATE_Server(aServerCode);
    return sState[0] == '0' && sState[1] == '1' ? ULN_SERVER_NOTICE_WARNING : ULN_SERVER_NOTICE_NONE;
}

/* ---- communication-layer errors ---- */

const ulnCmErrorMap gUlnCmErrorMap[ULN_CM_ERROR_MAP_SIZE] = {
    // time-out, connect and link loss
    {.mCmCode = CME_ERR_TIMED_OUT, .mUlnCode = ULN_EI_HYT01_TIMEOUT, .mSysdbaCode = 0, .mWithMessage = VQP_FALSE, .mLinkGone = VQP_TRUE},
    {.mCmCode = CME_ERR_SELECT, .mUlnCode = ULN_EI_08S01_LINK_PAREN, .mSysdbaCode = 0, .mWithMessage = VQP_TRUE, .mLinkGone = VQP_TRUE},
    {.mCmCode = CME_ERR_CONNECT, .mUlnCode = ULN_EI_08001_CONNECT, .mSysdbaCode = 0, .mWithMessage = VQP_TRUE, .mLinkGone = VQP_TRUE},
    {.mCmCode = CME_ERR_IB_CONNECT, .mUlnCode = ULN_EI_08001_CONNECT, .mSysdbaCode = 0, .mWithMessage = VQP_TRUE, .mLinkGone = VQP_TRUE},
    {.mCmCode = CME_ERR_CONNECTION_CLOSED, .mUlnCode = ULN_EI_08S01_LINK, .mSysdbaCode = 0, .mWithMessage = VQP_TRUE, .mLinkGone = VQP_TRUE},
    {.mCmCode = CME_ERR_CALLBACK_NOT_EXIST, .mUlnCode = ULN_EI_HY013_NO_CALLBACK, .mSysdbaCode = 0, .mWithMessage = VQP_FALSE, .mLinkGone = VQP_FALSE},
    {.mCmCode = CME_ERR_NO_MORE_IPC_CHANNELS, .mUlnCode = ULN_EI_08001_CONNECT, .mSysdbaCode = ULN_EI_08001_SYSDBA, .mWithMessage = VQP_TRUE, .mLinkGone = VQP_TRUE},
    {.mCmCode = CME_ERR_GETADDRINFO, .mUlnCode = ULN_EI_HY024_GETADDRINFO, .mSysdbaCode = 0, .mWithMessage = VQP_FALSE, .mLinkGone = VQP_TRUE},
    {.mCmCode = CME_ERR_CONNECT_INVALID_ARGUMENT, .mUlnCode = ULN_EI_HY024_CONNECT_ARG, .mSysdbaCode = 0, .mWithMessage = VQP_FALSE, .mLinkGone = VQP_TRUE},
    {.mCmCode = CME_ERR_IB_CONNECT_INVALID_ARGUMENT, .mUlnCode = ULN_EI_HY024_RCONNECT_ARG, .mSysdbaCode = 0, .mWithMessage = VQP_FALSE, .mLinkGone = VQP_TRUE},
    // SSL set-up: certificate, private key, key check, trusted certificates, other
    {.mCmCode = CME_ERR_SSL_LOAD_CERTIFICATE, .mUlnCode = ULN_EI_HY000_SSL, .mSysdbaCode = 0, .mWithMessage = VQP_TRUE, .mLinkGone = VQP_FALSE},
    {.mCmCode = CME_ERR_SSL_LOAD_PRIVATE_KEY, .mUlnCode = ULN_EI_HY000_SSL, .mSysdbaCode = 0, .mWithMessage = VQP_TRUE, .mLinkGone = VQP_FALSE},
    {.mCmCode = CME_ERR_SSL_VERIFY_PRIVATE_KEY, .mUlnCode = ULN_EI_HY000_SSL, .mSysdbaCode = 0, .mWithMessage = VQP_TRUE, .mLinkGone = VQP_FALSE},
    {.mCmCode = CME_ERR_SSL_LOAD_TRUSTED_LOCATIONS, .mUlnCode = ULN_EI_HY000_SSL, .mSysdbaCode = 0, .mWithMessage = VQP_TRUE, .mLinkGone = VQP_FALSE},
    {.mCmCode = CME_ERR_SSL_ERROR, .mUlnCode = ULN_EI_HY000_SSL, .mSysdbaCode = 0, .mWithMessage = VQP_TRUE, .mLinkGone = VQP_FALSE},
    // SSL link: handshake, read, write, shutdown, connect
    {.mCmCode = CME_ERR_SSL_HANDSHAKE, .mUlnCode = ULN_EI_08S01_SSL_LINK, .mSysdbaCode = 0, .mWithMessage = VQP_TRUE, .mLinkGone = VQP_TRUE},
    {.mCmCode = CME_ERR_SSL_READ, .mUlnCode = ULN_EI_08S01_SSL_LINK, .mSysdbaCode = 0, .mWithMessage = VQP_TRUE, .mLinkGone = VQP_TRUE},
    {.mCmCode = CME_ERR_SSL_WRITE, .mUlnCode = ULN_EI_08S01_SSL_LINK, .mSysdbaCode = 0, .mWithMessage = VQP_TRUE, .mLinkGone = VQP_TRUE},
    {.mCmCode = CME_ERR_SSL_SHUTDOWN, .mUlnCode = ULN_EI_08S01_SSL_LINK, .mSysdbaCode = 0, .mWithMessage = VQP_TRUE, .mLinkGone = VQP_TRUE},
    {.mCmCode = CME_ERR_SSL_CONNECT, .mUlnCode = ULN_EI_08S01_SSL_LINK, .mSysdbaCode = 0, .mWithMessage = VQP_TRUE, .mLinkGone = VQP_TRUE},
    // The link's library: opening it, loading its functions (OpenSSL, or librdmacm for InfiniBand)
    {.mCmCode = CME_ERR_LIBRARY_OPEN, .mUlnCode = ULN_EI_HY000_SSL_LOAD, .mSysdbaCode = 0, .mIbCode = ULN_EI_HY000_IB_LOAD, .mWithMessage = VQP_TRUE, .mLinkGone = VQP_TRUE},
    {.mCmCode = CME_ERR_LIBRARY_LOAD_FUNCTIONS, .mUlnCode = ULN_EI_HY000_SSL_LOAD, .mSysdbaCode = 0, .mIbCode = ULN_EI_HY000_IB_LOAD, .mWithMessage = VQP_TRUE, .mLinkGone = VQP_TRUE},
};

// Used for a communication code without a row. It is reported as a link error with the layer's
// message, but mLinkGone is false, so an unlisted code does not mark the connection as lost.
const ulnCmErrorMap gUlnCmErrorDefault = {
    .mCmCode = 0, .mUlnCode = ULN_EI_08S01_LINK_PAREN, .mSysdbaCode = 0, .mWithMessage = VQP_TRUE, .mLinkGone = VQP_FALSE};

// Never returns null, so callers read the row without a test.
const ulnCmErrorMap *ulnCmErrorMapFind(uint32_t aCmCode)
{
    for (const ulnCmErrorMap &sRow : gUlnCmErrorMap) {
        if (sRow.mCmCode == aCmCode) {
            return &sRow;
        }
    }
    return &gUlnCmErrorDefault;
}

void ulnErrorMgrSetCmError(ulnDbc *aDbc, ulnErrorMgr *aError, uint32_t aCmCode)
{
    // Rows that leave mIbCode out hold 0 there, which means they have no separate InfiniBand code.
    // The same convention applies to mSysdbaCode.
    const ulnCmErrorMap *sRow = ulnCmErrorMapFind(aCmCode);
    // The InfiniBand link loads a library of its own, which its record names.
    const uint32_t sCode =
        sRow->mIbCode != 0 && aDbc != nullptr && aDbc->mCmiLinkImpl == CMN_LINK_IMPL_IB ? sRow->mIbCode : sRow->mUlnCode;
    // The privileged code takes precedence and is raised without the layer's message. A null aDbc
    // is allowed: the privilege and the link type are then unknown, and the row's general code is
    // used.
    if (sRow->mSysdbaCode != 0 && aDbc != nullptr && aDbc->mPrivilege == 1) {
        ulnErrorMgrSetUlError(aError, sRow->mSysdbaCode);
    } else if (sRow->mWithMessage == VQP_TRUE) {
        // The layer's text is passed as a message argument, so a row with mWithMessage set needs a
        // driver code whose message takes one string.
        ulnErrorMgrSetUlError(aError, sCode, vqiGetErrorMsg(aCmCode));
    } else {
        ulnErrorMgrSetUlError(aError, sCode);
    }
}

// Finds the connection a handle belongs to, or null when there is none, as for an environment. The
// casts rely on the ulnObject being the first member of each handle type.
ulnDbc *ulnDiagFindDbc(ulnObject *aObject)
{
    if (aObject == nullptr) {
        return nullptr;
    }
    switch (aObject->mType) {
    case ULN_OBJ_TYPE_DBC:
        return reinterpret_cast<ulnDbc *>(aObject);
    case ULN_OBJ_TYPE_STMT:
        return reinterpret_cast<ulnStmt *>(aObject)->mParentDbc;
    // A descriptor can hang off a connection or a statement, so its parent's type decides whether
    // one step up or two lead to the connection.
    case ULN_OBJ_TYPE_DESC: {
        ulnObject *sParent = reinterpret_cast<ulnDesc *>(aObject)->mParentObject;
        if (sParent == nullptr) {
            return nullptr;
        }
        if (sParent->mType == ULN_OBJ_TYPE_DBC) {
            return reinterpret_cast<ulnDbc *>(sParent);
        }
        if (sParent->mType == ULN_OBJ_TYPE_STMT) {
            return reinterpret_cast<ulnStmt *>(sParent)->mParentDbc;
        }
        return nullptr;
    }
    default:
        return nullptr;
    }
}

int32_t ulnErrHandleCmError(ulnFnContext *aFnContext, ulnPtContext *aPtContext)
{
    // The code is read once and kept, and the record is built from it before the parting read, so
    // that read cannot change which error is reported or which row is looked up below.
    uint32_t sCmCode = vqiGetErrorCode();
    ulnDbc *sDbc = ulnDiagFindDbc(aFnContext->mHandle.mObj);
    if (sDbc == nullptr) {
        ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ulnErrHandleCmError : object type is neither DBC nor STMT.");
        return -1;
    }
    ulnErrorMgr sError;
    ulnErrorMgrSetCmError(sDbc, &sError, sCmCode);
    // Only a closed connection is worth this read, and only when the protocol context still has a
    // link and a read block to read from.
    if (sCmCode == CME_ERR_CONNECTION_CLOSED && aPtContext != nullptr &&
        aPtContext->mCmiPtContext.mLink != nullptr && aPtContext->mCmiPtContext.mReadBlock != nullptr) {
        // What the server sent before it closed (an ErrorResult telling why) is read first.
        ulnPtContextReadParting(aFnContext, aPtContext);
    }
    // The connection is marked lost after the parting read, which still uses the link. The record
    // for the communication error is added last, behind any that the read made, so by the rule in
    // ulnErrorAddDiagRec it settles the return code.
    if (ulnCmErrorMapFind(sCmCode)->mLinkGone == VQP_TRUE) {
        ulnDbcMarkLinkLost(sDbc);
    }
    return ulnErrorAddDiagRec(aFnContext, &sError, SQL_NO_ROW_NUMBER, SQL_NO_ROW_NUMBER);
}

/* ---- records kept past their call ---- */

int32_t ulnDiagKeepRowErrors(ulnObject *aObject, ulnDiagKept **aList)
{
    // Walks to the end so that new copies go behind those of earlier calls. sTail points at the
    // link to fill, which for an empty list is the caller's own pointer, so no special case is
    // needed.
    ulnDiagKept **sTail = aList;
    while (*sTail != nullptr) {
        sTail = &(*sTail)->mNext;
    }
    int32_t sCount = 0;
    (void)ulnDiagGetNumber(&aObject->mDiagHeader, &sCount);
    // Diagnostic records are numbered from 1, not 0.
    for (int32_t i = 1; i <= sCount; i++) {
        ulnDiagRec *sRecord = nullptr;
        // Keeps only errors tied to a real row. A 01004 warning on row 3 is skipped for its class,
        // and an HY000 error without a row is skipped because SQL_NO_ROW_NUMBER is negative.
        if (ulnGetDiagRecFromObject(aObject, &sRecord, i) != 0 || sRecord == nullptr ||
            sRecord->mRowNumber <= 0 || ulnErrorDecideSqlReturnCode(sRecord->mSQLSTATE) != SQL_ERROR) {
            continue;
        }
        const char *sMessage = sRecord->mMessageText != nullptr ? sRecord->mMessageText : "";
        size_t      sLength = std::strlen(sMessage);
        void       *sSpace = nullptr;
        // Node and text share one block: a message of 5 characters asks for the node size plus 6
        // bytes, the last for the terminator. One free therefore releases both.
        if (!VQP_RC_IS_SUCCESS(vqpMemAlloc(&sSpace, sizeof(ulnDiagKept) + sLength + 1))) {
            // Copies linked before the failure stay on the list, complete and properly ended, and
            // remain the caller's to free with ulnDiagKeptFree.
            return -1;
        }
        ulnDiagKept *sKept = static_cast<ulnDiagKept *>(sSpace);
        sKept->mNext = nullptr;
        std::memcpy(sKept->mSQLSTATE, sRecord->mSQLSTATE, sizeof(sKept->mSQLSTATE));
        sKept->mNative = sRecord->mNativeErrorCode;
        sKept->mRowNumber = sRecord->mRowNumber;
        sKept->mColumnNumber = sRecord->mColumnNumber;
        // The text starts directly behind the node, so mMessage points into the same block and
        // must not be freed by itself.
        sKept->mMessage = reinterpret_cast<char *>(sKept + 1);
        std::memcpy(sKept->mMessage, sMessage, sLength + 1);
        *sTail = sKept;
        sTail = &sKept->mNext;
    }
    return 0;
}

void ulnDiagTellKept(ulnFnContext *aFnContext, const ulnDiagKept *aList)
{
    // Each copy goes through ulnErrorAddDiagRec like a fresh error, so reporting a kept error also
    // makes the current call fail. The list itself is left unchanged, and freeing it stays with
    // its owner.
    for (const ulnDiagKept *sKept = aList; sKept != nullptr; sKept = sKept->mNext) {
        ulnErrorMgr sError;
        // The node holds the native number, while ulnErrorAddDiagRec expects a code and applies
        // ULN_NATIVE_OF to it, so the number is converted back first.
        sError.mErrorCode = ULN_CODE_OF_NATIVE(sKept->mNative);
        std::memcpy(sError.mErrorState, sKept->mSQLSTATE, sizeof(sKept->mSQLSTATE));
        size_t sLength = std::strlen(sKept->mMessage);
        // The copy has whatever length the message had, but mErrorMessage is a fixed array. A text
        // that would fill it or more is cut to one byte less than its size, leaving room for the
        // terminator.
        if (sLength >= sizeof(sError.mErrorMessage)) {
            sLength = sizeof(sError.mErrorMessage) - 1;
        }
        std::memcpy(sError.mErrorMessage, sKept->mMessage, sLength);
        sError.mErrorMessage[sLength] = '\0';
        (void)ulnErrorAddDiagRec(aFnContext, &sError, sKept->mRowNumber, sKept->mColumnNumber);
    }
}

void ulnDiagKeptFree(ulnDiagKept **aList)
{
    // The next pointer is saved before its node is freed. The caller's pointer moves along with
    // the loop and ends as null, so a second call does nothing and the list can be filled again.
    while (*aList != nullptr) {
        ulnDiagKept *sNext = (*aList)->mNext;
        vqpMemFree(*aList);
        *aList = sNext;
    }
}
