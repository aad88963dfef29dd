// The ErrorResult reply: a server error for the request that failed.

#include <cstring>

#include "cm/cmp/cmp.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnExecute.h"
#include "ul/uln/ulnNeighbours.h"
#include "ul/uln/ulnStmt.h"

namespace {

// A decimal number at aText: optional '-', then digits. False without a digit or beyond
// 64 bits.
bool readDecimal(const char *&aText, int64_t &aValue)
{
    bool sNegative = *aText == '-';
    const char *sPos = sNegative ? aText + 1 : aText;
    if (*sPos < '0' || *sPos > '9') {
        return false;
    }
    uint64_t sMagnitude = 0;
    while (*sPos >= '0' && *sPos <= '9') {
        uint32_t sDigit = (uint32_t)(*sPos - '0');
        if (sMagnitude > (UINT64_MAX - sDigit) / 10) {
            return false;
        }
        sMagnitude = sMagnitude * 10 + sDigit;
        sPos++;
    }
    if (sMagnitude > (uint64_t)INT64_MAX) {
        return false;
    }
    aValue = sNegative ? -(int64_t)sMagnitude : (int64_t)sMagnitude;
    aText = sPos;
    return true;
}

// The aCount non-negative numbers after aTag, separated by single characters.
bool readNumbersAfter(const char *aMessage, const char *aTag, int64_t *aValues, int aCount)
{
    const char *sPos = std::strstr(aMessage, aTag);
    if (sPos == nullptr) {
        return false;
    }
    sPos += std::strlen(aTag);
    for (int i = 0; i < aCount; i++) {
        if (i > 0) {
            if (*sPos == '\0') {
                return false;
            }
            sPos++;
        }
        if (!readDecimal(sPos, aValues[i]) || aValues[i] < 0) {
            return false;
        }
    }
    return true;
}

bool answersPrepare(uint8_t aOperation)
{
    return aOperation == CMP_OP_DB_Prepare || aOperation == CMP_OP_DB_PrepareByCID;
}

ulnStmt *statementOf(ulnFnContext *aFnContext)
{
    ulnObject *sObject = aFnContext->mHandle.mObj;
    return sObject != nullptr && sObject->mType == ULN_OBJ_TYPE_STMT ? reinterpret_cast<ulnStmt *>(sObject) : nullptr;
}

// An error index names parameter set index - 1 of the execution; an index the
// statement's parameter-set size does not cover names none.
bool namesParameterSet(ulnStmt *aStmt, uint32_t aIndex)
{
    return aStmt != nullptr && aIndex >= 1 && aIndex <= ulnStmtGetAttrParamsetSize(aStmt);
}

// A warning for a parameter row that succeeded: the row succeeded with information (a
// row holding its count of rows, or one that failed, keeps what it has).
void noteRowWarning(ulnStmt *aStmt, uint32_t aIndex)
{
    uint16_t *sStatus = ulnStmtGetAttrParamStatusPtr(aStmt);
    if (sStatus != nullptr && aStmt->mAttrRowCountMode != 1 && sStatus[aIndex - 1] == SQL_PARAM_SUCCESS) {
        sStatus[aIndex - 1] = SQL_PARAM_SUCCESS_WITH_INFO;
    }
}

// A shard node's error: the shard client's marks, then the failed request's outcome.
void applyShardNodeError(cmiProtocolContext *aPtContext, ulnFnContext *aFnContext, ulnDbc *aDbc,
                         uint8_t aOperation, const char *aMessage, int16_t aRemembered)
{
    bool sHasMessage = aMessage[0] != '\0';
    int64_t sNumber = 0;
    if (sHasMessage && readNumbersAfter(aMessage, "Data Node SMN=", &sNumber, 1)) {
        ulsdRaiseShardMetaNumber(aDbc, (uint64_t)sNumber);
    }
    bool sMarked = !(sHasMessage && std::strstr(aMessage, "Disconnect=N") != nullptr);
    if (sMarked) {
        ulsdMarkShardNodeFailure(aDbc);
    }
    int16_t sOutcome = aRemembered;
    switch (aOperation) {
    case CMP_OP_DB_ExecuteV2:
    case CMP_OP_DB_ParamDataInListV2:
    case CMP_OP_DB_ShardPrepare:
    case CMP_OP_DB_Transaction:
    case CMP_OP_DB_ShardTransaction:
        sOutcome = sMarked ? SQL_SUCCESS_WITH_INFO : aRemembered;
        break;
    case CMP_OP_DB_PropertySet:
        sOutcome = sMarked ? SQL_ERROR : aRemembered;
        break;
    default:
        return;
    }
    ulnSetReturnCode(aFnContext, sOutcome);
    ulnStmt *sStmt = statementOf(aFnContext);
    if (!sMarked && aRemembered == SQL_NEED_DATA && aFnContext->mFuncID != ULN_FID_PARAMDATA && sStmt != nullptr) {
        ulnStmtStoreId(&sStmt->mPendingFunctionID, aFnContext->mFuncID);
    }
    int64_t sValues[6];
    if (aOperation == CMP_OP_DB_ExecuteV2 || aOperation == CMP_OP_DB_ParamDataInListV2) {
        if (sHasMessage && readNumbersAfter(aMessage, "ExecuteV2Result ", sValues, 6)) {
            (void)ulnCallbackExecuteResultInternal(aPtContext, aFnContext, (uint32_t)sValues[0], (uint32_t)sValues[1],
                                                   (uint16_t)sValues[2], sValues[3], sValues[4], (uint8_t)sValues[5]);
        }
    } else if (aOperation == CMP_OP_DB_ShardPrepare) {
        if (sHasMessage && readNumbersAfter(aMessage, "ShardPrepareResult ", sValues, 1)) {
            (void)ulsdCallbackShardPrepareResultInternal(aFnContext, (uint8_t)sValues[0]);
        }
    }
}

// The record of a server error: its code and the SQLSTATE the server-code map gives it.
void fillRecord(ulnErrorMgr *aError, uint32_t aCode)
{
    aError->mErrorCode = aCode;
    std::memcpy(aError->mErrorState, ulnErrorMgrGetSQLSTATE_Server(aCode), 6);
}

// The call's record, numbered with the row the index names (none for 0).
void addRecord(ulnFnContext *aFnContext, ulnErrorMgr *aError, uint32_t aIndex)
{
    (void)ulnErrorAddDiagRec(aFnContext, aError, aIndex != 0 ? (int32_t)aIndex : SQL_NO_ROW_NUMBER,
                             SQL_COLUMN_NUMBER_UNKNOWN);
}

// Whether the index names a parameter row of the execution the call runs.
bool namesExecutedRow(const ulnFnContext *aFnContext, ulnStmt *aStmt, uint32_t aIndex)
{
    return aStmt != nullptr && aIndex != 0 &&
           (aFnContext->mFuncID == ULN_FID_EXECDIRECT || aFnContext->mFuncID == ULN_FID_EXECUTE ||
            aFnContext->mFuncID == ULN_FID_PARAMDATA) &&
           namesParameterSet(aStmt, aIndex);
}

// A notice beside a reply fails nothing: an ignorable one changes nothing; a warning adds
// its record and no more: it lowers no failure the call has met, a call that stopped for
// data still asks for it, it fails no prepare, a fetch's is the reading call's at once
// (held in the cache it would end the rows at its row), and the parameter row it names
// succeeds with information. (A shard node's error is never a notice: the server-code map
// gives its number no class-01 state.)
int takeNotice(ulnFnContext *aFnContext, ulnStmt *aStmt, ulnErrorMgr *aError, uint32_t aCode, uint32_t aIndex,
               ulnServerNotice aNotice)
{
    if (aNotice == ULN_SERVER_NOTICE_IGNORED) {
        return 0;
    }
    fillRecord(aError, aCode);
    const int16_t sBefore = aFnContext->mSqlReturn;
    addRecord(aFnContext, aError, aIndex);
    if (sBefore == SQL_ERROR || sBefore == SQL_NEED_DATA) {
        ulnSetReturnCode(aFnContext, sBefore);
    }
    if (namesExecutedRow(aFnContext, aStmt, aIndex)) {
        noteRowWarning(aStmt, aIndex);
    }
    return 0;
}

// A fetch's error: rows before the failing one are still delivered, so the error waits in
// the cache until the application's fetch reaches its row, and no row comes after it.
void holdFetchError(ulnFnContext *aFnContext, ulnStmt *aStmt, const ulnErrorMgr *aError, uint32_t aCode)
{
    if (aStmt == nullptr || aStmt->mCache == nullptr) {
        ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ulnCallbackErrorResult : while registering fetch error");
        return;
    }
    ulnDiagRec *sHeld = &aStmt->mObj.mDiagHeader.mStaticDiagRec;
    ulnDiagRecSetMessageText(sHeld, aError->mErrorMessage);
    ulnDiagRecSetSqlState(sHeld, aError->mErrorState);
    ulnDiagRecSetNativeErrorCode(sHeld, ULN_NATIVE_OF(aCode));
    ulnDiagRecSetRowNumber(sHeld, (int32_t)(ulnCacheGetRowCount(aStmt->mCache) + 1));
    ulnDiagRecSetColumnNumber(sHeld, SQL_COLUMN_NUMBER_UNKNOWN);
    ulnCacheSetPendingDiagRec(aStmt->mCache, sHeld);
}

}  // namespace

int ulnCallbackErrorResult(cmiProtocolContext *aPtContext, cmiProtocol *aProtocol, void *aOwner, void *aUserContext)
{
    (void)aProtocol;
    (void)aOwner;
    ulnFnContext *sFnContext = static_cast<ulnFnContext *>(aUserContext);
    uint8_t sOperation = 0;
    uint32_t sIndex = 0;
    uint32_t sCode = 0;
    uint16_t sLength = 0;
    if (cmiReadUChar(aPtContext, &sOperation) != 0 || cmiReadUInt(aPtContext, &sIndex) != 0 ||
        cmiReadUInt(aPtContext, &sCode) != 0 || cmiReadUShort(aPtContext, &sLength) != 0) {
        return -1;
    }
    ulnDbc *sDbc = ulnDiagFindDbc(sFnContext->mHandle.mObj);
    int64_t sTimeout = INT64_MAX;
    if (sDbc != nullptr && sDbc->mConnectionTimeoutUsec > 0) {
        sTimeout = sDbc->mConnectionTimeoutUsec;
    }
    ulnErrorMgr sError;
    uint32_t sKept = sLength < ULN_ERROR_RESULT_MESSAGE_MAX ? sLength : ULN_ERROR_RESULT_MESSAGE_MAX;
    if (cmiSplitRead(aPtContext, sKept, sError.mErrorMessage, sTimeout) != 0 ||
        cmiSplitSkipRead(aPtContext, (uint64_t)sLength - sKept, sTimeout) != 0) {
        return -1;
    }
    sError.mErrorMessage[sKept] = '\0';
    // A NUL inside the message ends the text shown; nothing past the bytes read is shown.
    // The requests written after a prepare that failed (execute, column information,
    // fetch) name a statement the server does not have: their errors only echo the
    // prepare's, which stays the call's one record.
    if (sFnContext->mPrepareFailed == 1 && !answersPrepare(sOperation)) {
        return 0;
    }

    if (sDbc == nullptr) {
        ulnError(sFnContext, ULN_EI_HY013_MEMORY, "CallbackErrorResult");
        return 0;
    }
    ulnStmt *sStmt = statementOf(sFnContext);
    const ulnServerNotice sNotice = ulnServerNoticeOf(sCode);
    if (sNotice != ULN_SERVER_NOTICE_NONE) {
        return takeNotice(sFnContext, sStmt, &sError, sCode, sIndex, sNotice);
    }
    // The driver's own savepoint in front of an execution's rows, refused: the execution
    // goes on without it, and its give-up tells what stands (ulnExecUndoGivenUp).
    if (sOperation == CMP_OP_DB_SetSavepoint && sStmt != nullptr && ulnExecGiveUpSavepointRefused(sStmt)) {
        return 0;
    }
    uint32_t sNumber = sCode >> 12;
    if (sOperation == CMP_OP_DB_ExecuteV2 && sNumber != ULN_SERVER_NUMBER_SHARD_NODE && sStmt != nullptr &&
        (sStmt->mStatementType == ULN_STMT_TYPE_ARRAY_INSERT || sStmt->mStatementType == ULN_STMT_TYPE_ARRAY_UPDATE)) {
        if (namesParameterSet(sStmt, sIndex)) {
            ulnStmtSetAttrParamStatusValue(sStmt, sIndex - 1, SQL_PARAM_ERROR);
        }
        ulnSetReturnCode(sFnContext, SQL_ERROR);
    }
    // The driver sends properties as PropertySetV2; the older code is accepted as well.
    if ((sOperation == CMP_OP_DB_PropertyGet || sOperation == CMP_OP_DB_PropertySet ||
         sOperation == CMP_OP_DB_PropertySetV2) &&
        sNumber == ULN_SERVER_NUMBER_PROPERTY_ABSENT) {
        if (ulnSetConnectAttrOff(sFnContext, sDbc, sIndex) != 0) {
            return 0;
        }
    }
    if (VQI_E_ACTION(sCode) == (VQI_E_ACTION_IGNORE >> 24)) {
        return 0;
    }
    fillRecord(&sError, sCode);
    // Fetches go out as FetchV2; the older operation is accepted as well.
    if ((sOperation == CMP_OP_DB_Fetch || sOperation == CMP_OP_DB_FetchV2) && sCode != ULN_SERVER_CODE_FETCH_NOW) {
        holdFetchError(sFnContext, sStmt, &sError, sCode);
        return 0;
    }

    int16_t sRemembered = sNumber == ULN_SERVER_NUMBER_SHARD_NODE ? sFnContext->mSqlReturn : (int16_t)SQL_SUCCESS;
    // The requests after a prepare that failed only echo its error (above).
    if (answersPrepare(sOperation)) {
        sFnContext->mPrepareFailed = 1;
    }
    // The server rolled the transaction back (on its own, as it does to a deadlock's victim,
    // or refusing what needed it): the rows that ran in it no longer stand, whichever
    // execution sent them.
    if (sNumber == ULN_SERVER_NUMBER_ROLLED_BACK) {
        ulnExecGiveUpServerRolledBack(sDbc, &sError, sStmt, namesExecutedRow(sFnContext, sStmt, sIndex) ? sIndex : 0);
    }
    // A LOB write refused at its begin is refused again at its end, in the same words: the
    // call tells it once.
    if ((sOperation == CMP_OP_DB_LobPutEnd || sOperation == CMP_OP_DB_LobTrim) &&
        ulnDiagHoldsRecord(sFnContext->mHandle.mObj, sError.mErrorState, sError.mErrorMessage)) {
        ulnSetReturnCode(sFnContext, SQL_ERROR);
        return 0;
    }
    addRecord(sFnContext, &sError, sIndex);
    if (namesExecutedRow(sFnContext, sStmt, sIndex)) {
        (void)ulnExecProcessErrorResult(sFnContext, sIndex);
    }
    if (sNumber == ULN_SERVER_NUMBER_SHARD_NODE) {
        applyShardNodeError(aPtContext, sFnContext, sDbc, sOperation, sError.mErrorMessage, sRemembered);
    }
    return 0;
}
