// The generated statement of positioned operations: target rows, column-ignore flags,
// the rowset parameter buffer, the execution on the hidden rowset statement and the row
// statuses it gives. See ulnSetPos.h.
#include "ul/uln/ulnSetPos.h"

#include <algorithm>
#include <cstring>

#include "ul/uln/ulnAllocHandle.h"
#include "ul/uln/ulnBind.h"
#include "ul/uln/ulnCache.h"
#include "ul/uln/ulnCursor.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDesc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnExecute.h"
#include "ul/uln/ulnKeyset.h"
#include "ul/uln/ulnOdbc.h"
#include "ul/uln/ulnPrepText.h"
#include "ul/uln/ulnPrepare.h"
#include "ul/uln/ulnPtContext.h"
#include "ul/uln/ulnStmt.h"
#include "ul/uln/ulnTypes.h"

const ulnPositionedKind gUlnPositionedUpdate = {
    .mName = "ulnSetPosUpdate", .mDoneStatus = SQL_ROW_UPDATED, .mColumns = true, .mKeys = true};
const ulnPositionedKind gUlnPositionedDelete = {
    .mName = "ulnSetPosDelete", .mDoneStatus = SQL_ROW_DELETED, .mColumns = false, .mKeys = true};
const ulnPositionedKind gUlnPositionedInsert = {
    .mName = "ulnSetPosInsert", .mDoneStatus = SQL_ROW_ADDED, .mColumns = true, .mKeys = false};

namespace {

// One generated statement executes for at most this many rows.
constexpr uint32_t kMaxTargetRows = 65535;

uint64_t align8(uint64_t aOffset) { return (aOffset + 7) & ~static_cast<uint64_t>(7); }

ulnDescRec *ardRec(ulnStmt *aStmt, uint16_t aColumn) { return ulnDescGetDescRec(ulnStmtGetArd(aStmt), aColumn); }

// The application's 32-bit length or indicator of a bound column at rowset row aRow.
int32_t indicatorOf(ulnStmt *aStmt, ulnDescRec *aArd, uint32_t aRow)
{
    return *ulnBindCalcUserIndLenAddr(aArd->mIndicatorPtr, ulnStmtGetAttrRowBindOffsetPtr(aStmt),
                                      ulnStmtGetAttrRowBindType(aStmt), aRow);
}

bool participates(const ulnStmt *aStmt, uint16_t aColumn) { return aStmt->mColumnIgnoreFlagsBuf[aColumn - 1] == 0; }

// The size a column's parameter is bound with: what the server described for it, else
// the application's buffer length, which no value of the column is longer than. A size
// of 0 would stand for the default one and refuse every longer value.
uint32_t columnSizeOf(const ulnDescRec *aIpd, uint32_t aSlot)
{
    int32_t sDescribed = ulnTypeGetColumnSizeOfType(aIpd->mMeta.mMType, &aIpd->mMeta);
    return sDescribed > 0 ? static_cast<uint32_t>(sDescribed) : aSlot;
}

int16_t decimalDigitsOf(const ulnDescRec *aIpd)
{
    int32_t sDescribed = ulnTypeGetDecimalDigitsOfType(aIpd->mMeta.mMType, &aIpd->mMeta);
    return sDescribed > 0 && sDescribed <= INT16_MAX ? static_cast<int16_t>(sDescribed) : 0;
}

// Where the layout of the rowset parameter buffer puts one column's areas.
struct ColumnAreas {
    uint64_t mData;
    uint64_t mLengths;
    uint64_t mEnd;
};

ColumnAreas columnAreas(uint64_t aOffset, uint32_t aSlot, uint32_t aRows)
{
    ColumnAreas sAreas;
    sAreas.mData = align8(aOffset);
    sAreas.mLengths = align8(sAreas.mData + static_cast<uint64_t>(aSlot) * aRows);
    sAreas.mEnd = sAreas.mLengths + 4ull * aRows;
    return sAreas;
}

// The bytes the buffer needs, computed in 64 bits: whatever the bound lengths, a size
// that does not fit one allocation is refused instead of wrapping into a short one.
uint64_t bufferSize(ulnStmt *aStmt, const ulnPositionedKind *aKind, uint32_t aRows)
{
    uint64_t sOffset = 0;
    if (aKind->mColumns) {
        uint16_t sCount = ulnStmtGetColumnCount(aStmt);
        for (uint32_t c = 1; c <= sCount; c++) {
            if (participates(aStmt, c)) {
                sOffset = columnAreas(sOffset, ardRec(aStmt, c)->mMeta.mOctetLength, aRows).mEnd;
            }
        }
    }
    if (aKind->mKeys) {
        sOffset = align8(sOffset) + static_cast<uint64_t>(ULN_KEYSET_KEY_SIZE) * aRows;
    }
    return sOffset;
}

// A context of the rowset statement's own, for the calls made on it.
struct RowsetCall {
    ulnStmt     *mStmt;
    ulnFnContext mFnContext;
};

int32_t bindColumns(ulnFnContext *aFnContext, RowsetCall *aRowset, ulnStmt *aStmt, const ulnPositionedKind *aKind,
                    uint16_t *aParams)
{
    const ulnPositionedRun &sRun = aStmt->mPositionedRun;
    uint8_t                *sBuffer = aRowset->mStmt->mRowsetParamBuf;
    uint64_t                sOffset = 0;
    uint16_t                sParam = 0;
    uint16_t                sCount = ulnStmtGetColumnCount(aStmt);
    for (uint32_t c = 1; c <= sCount; c++) {
        if (!participates(aStmt, c)) {
            continue;
        }
        sParam++;
        ulnDescRec *sArd = ardRec(aStmt, c);
        ulnDescRec *sIpd = ulnDescGetDescRec(ulnStmtGetIpd(aRowset->mStmt), sParam);
        if (sIpd == nullptr) {
            (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, aKind->mName);
            return -1;
        }
        uint32_t    sSlot = sArd->mMeta.mOctetLength;
        ColumnAreas sAreas = columnAreas(sOffset, sSlot, sRun.mRowCount);
        sOffset = sAreas.mEnd;
        uint8_t *sData = sBuffer + sAreas.mData;
        int32_t *sLengths = sArd->mIndicatorPtr != nullptr ? reinterpret_cast<int32_t *>(sBuffer + sAreas.mLengths)
                                                           : nullptr;
        for (uint32_t i = 0; i < sRun.mRowCount; i++) {
            uint32_t    sRow = sRun.mRows[i];
            uint8_t    *sSlotData = sData + static_cast<uint64_t>(sSlot) * i;
            const void *sValue = ulnBindCalcUserDataAddr(sArd->mDataPtr, ulnStmtGetAttrRowBindOffsetPtr(aStmt),
                                                         ulnStmtGetAttrRowBindType(aStmt), sSlot, sRow);
            if (sValue != nullptr) {
                memcpy(sSlotData, sValue, sSlot);
            } else {
                memset(sSlotData, 0, sSlot);
            }
            if (sLengths == nullptr) {
                continue;
            }
            int32_t sLength = indicatorOf(aStmt, sArd, sRow);
            if (sLength == SQL_NTS && sArd->mMeta.mCType == ULN_CTYPE_CHAR) {
                // The copy is the whole buffer: its text ends at the NUL, or at the buffer's end.
                sLength = static_cast<int32_t>(strnlen(reinterpret_cast<const char *>(sSlotData), sSlot));
            }
            sLengths[i] = sLength;
        }
        // The binding rebuilds the described record: its sizes are read first.
        uint32_t sColumnSize = columnSizeOf(sIpd, sSlot);
        int16_t  sDecimalDigits = decimalDigitsOf(sIpd);
        if (ulnBindParamBody(&aRowset->mFnContext, sParam, nullptr, SQL_PARAM_INPUT, sArd->mMeta.mConciseType,
                             sIpd->mMeta.mConciseType, sColumnSize, sDecimalDigits, sData, static_cast<int32_t>(sSlot),
                             sLengths) != 0) {
            return -1;
        }
    }
    *aParams = sParam;
    return 0;
}

int32_t bindKeys(RowsetCall *aRowset, ulnStmt *aStmt, ulnPositionedKeyOf aKeyOf, uint16_t aParam, uint64_t aOffset)
{
    const ulnPositionedRun &sRun = aStmt->mPositionedRun;
    uint8_t                *sKeys = aRowset->mStmt->mRowsetParamBuf + align8(aOffset);
    for (uint32_t i = 0; i < sRun.mRowCount; i++) {
        // Checked before anything was sent (ulnPositionedKeysExist).
        const uint8_t *sKey = ulnKeysetGetKeyValue(aStmt->mKeyset, aKeyOf(aStmt, sRun.mRows[i]));
        memcpy(sKeys + static_cast<uint64_t>(ULN_KEYSET_KEY_SIZE) * i, sKey, ULN_KEYSET_KEY_SIZE);
    }
    return ulnBindParamBody(&aRowset->mFnContext, aParam, nullptr, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                            sKeys, ULN_KEYSET_KEY_SIZE, nullptr);
}

// The rowset statement's four parameter attributes become the call's: column-wise
// binding, one parameter row per target row, the rowset status buffer, the call's counter.
// A row that changed nothing (its row went away meanwhile) keeps a status of its own.
void setAttributes(ulnStmt *aRowsetStmt, ulnStmt *aStmt)
{
    ulnPositionedRun &sRun = aStmt->mPositionedRun;
    sRun.mSavedBindType = ulnStmtGetAttrParamBindType(aRowsetStmt);
    sRun.mSavedParamsetSize = ulnStmtGetAttrParamsetSize(aRowsetStmt);
    sRun.mSavedStatusPtr = ulnStmtGetAttrParamStatusPtr(aRowsetStmt);
    sRun.mSavedProcessedPtr = ulnStmtGetAttrParamsProcessedPtr(aRowsetStmt);
    sRun.mSavedNoRowStatus = aRowsetStmt->mNoRowParamStatus;
    aRowsetStmt->mNoRowParamStatus = SQL_NO_DATA;
    sRun.mProcessed = 0;
    ulnStmtSetAttrParamBindType(aRowsetStmt, SQL_PARAM_BIND_BY_COLUMN);
    ulnStmtSetAttrParamsetSize(aRowsetStmt, sRun.mRowCount);
    ulnStmtSetAttrParamStatusPtr(aRowsetStmt, aRowsetStmt->mRowsetParamStatusBuf);
    ulnStmtSetAttrParamsProcessedPtr(aRowsetStmt, &sRun.mProcessed);
    for (uint32_t i = 0; i < sRun.mRowCount; i++) {
        aRowsetStmt->mRowsetParamStatusBuf[i] = SQL_PARAM_UNUSED;
    }
    sRun.mAttributesSet = 1;
}

// A fresh execution on the rowset statement, as SQLExecute starts one.
void resetExecution(ulnStmt *aRowsetStmt)
{
    aRowsetStmt->mProcessingRowNumber = 0;
    aRowsetStmt->mProcessingLobRowNumber = 0;
    aRowsetStmt->mProcessingParamNumber = 1;
    aRowsetStmt->mExecuteFlags = 0;
    ulnStmtStoreId(&aRowsetStmt->mPendingFunctionID, ULN_FID_NONE);
}

int32_t prepareText(ulnFnContext *aFnContext, RowsetCall *aRowset, ulnPtContext *aPtContext, ulnStmt *aStmt,
                    const ulnPositionedKind *aKind)
{
    (void)aFnContext;
    char    *sText = aKind->mKeys && !aKind->mColumns ? aStmt->mQstrForDelete : aStmt->mQstrForUpdate;
    int32_t  sLength = aKind->mKeys && !aKind->mColumns ? aStmt->mQstrForDeleteLen : aStmt->mQstrForUpdateLen;
    // The columns' types come from the server's parameter descriptions, read at once; a
    // DELETE's prepare travels with its execution.
    uint32_t sMode = aKind->mColumns ? 0 : ULN_PREPARE_MODE_DIRECT;
    aRowset->mStmt->mIsPrepared = 0;
    return ulnPrepareCore(&aRowset->mFnContext, aPtContext, sText, sLength, sMode);
}

int32_t buildText(ulnFnContext *aFnContext, ulnStmt *aStmt, const ulnPositionedKind *aKind)
{
    if (!aKind->mColumns) {
        return ulnPrepBuildDeleteQstr(aFnContext);
    }
    return aKind->mKeys ? ulnPrepBuildUpdateQstr(aFnContext, aStmt->mColumnIgnoreFlagsBuf)
                        : ulnPrepBuildInsertQstr(aFnContext, aStmt->mColumnIgnoreFlagsBuf);
}

// The generated statement from its text to its replies; -1 also when it stops for data.
int32_t runGenerated(ulnFnContext *aFnContext, RowsetCall *aRowset, ulnPtContext *aPtContext, ulnStmt *aStmt,
                     const ulnPositionedKind *aKind, ulnPositionedKeyOf aKeyOf)
{
    ulnStmt *sRowset = aRowset->mStmt;
    if (ulnFreeStmtClose(&aRowset->mFnContext, sRowset) != 0 || ulnFreeStmtUnbind(&aRowset->mFnContext, sRowset) != 0 ||
        ulnFreeStmtResetParams(&aRowset->mFnContext, sRowset) != 0) {
        return -1;
    }
    // The hidden statement prepares at once, whatever the connection's default: the
    // columns' types come from its replies.
    sRowset->mAttrDeferPrepares = 0;
    if (aKind->mColumns) {
        sRowset->mAttrDescribeParam = 1;
        if (prepareText(aFnContext, aRowset, aPtContext, aStmt, aKind) != 0) {
            return -1;
        }
    }
    uint32_t sRows = aStmt->mPositionedRun.mRowCount;
    uint64_t sSize = bufferSize(aStmt, aKind, sRows);
    if (sSize > static_cast<uint64_t>(INT32_MAX) ||
        ulnStmtEnsureAllocRowsetParamBuf(sRowset, static_cast<int32_t>(sSize == 0 ? 8 : sSize)) != 0 ||
        ulnStmtEnsureAllocRowsetParamStatusBuf(sRowset, static_cast<int32_t>(sRows)) != 0) {
        (void)ulnError(aFnContext, ULN_EI_HY001_MEMORY, aKind->mName);
        return -1;
    }
    uint16_t sParams = 0;
    if (aKind->mColumns && bindColumns(aFnContext, aRowset, aStmt, aKind, &sParams) != 0) {
        return -1;
    }
    uint64_t sKeyOffset = aKind->mColumns ? sSize - static_cast<uint64_t>(ULN_KEYSET_KEY_SIZE) * sRows : 0;
    if (aKind->mKeys && bindKeys(aRowset, aStmt, aKeyOf, static_cast<uint16_t>(sParams + 1), sKeyOffset) != 0) {
        return -1;
    }
    if (!aKind->mColumns && prepareText(aFnContext, aRowset, aPtContext, aStmt, aKind) != 0) {
        return -1;
    }
    setAttributes(sRowset, aStmt);
    resetExecution(sRowset);
    ulnDbc *sDbc = sRowset->mParentDbc;
    if (ulnExecuteCore(&aRowset->mFnContext, aPtContext) != 0) {
        return -1;
    }
    // SQL_NO_DATA: a row the statement did not find; its parameter status says which.
    if (ulnFlushAndReadProtocol(&aRowset->mFnContext, aPtContext, sDbc->mConnectionTimeoutUsec) != 0 &&
        aRowset->mFnContext.mSqlReturn != SQL_NO_DATA) {
        return -1;
    }
    if (ulnExecuteLob(&aRowset->mFnContext, aPtContext) != 0) {
        return -1;
    }
    ulnExecTakeFirstResult(sRowset);
    return 0;
}

}  // namespace

namespace {

// The generated statement's records name its parameter rows; the application knows its
// rowset rows.
void nameRowsetRows(ulnStmt *aStmt)
{
    const ulnPositionedRun &sRun = aStmt->mPositionedRun;
    ulnDiagRec             *sRecord = nullptr;
    for (int32_t i = 1; ulnGetDiagRecFromObject(&aStmt->mObj, &sRecord, i) == 0 && sRecord != nullptr; i++) {
        int32_t sRow = ulnDiagRecGetRowNumber(sRecord);
        if (sRow >= 1 && static_cast<uint32_t>(sRow) <= sRun.mRowCount) {
            ulnDiagRecSetRowNumber(sRecord, static_cast<int32_t>(sRun.mRows[sRow - 1] + 1));
        }
    }
}

// Whether the call failed only in rows: every error record names a row, and one does.
bool failedOnlyInRows(ulnStmt *aStmt)
{
    bool        sAny = false;
    ulnDiagRec *sRecord = nullptr;
    for (int32_t i = 1; ulnGetDiagRecFromObject(&aStmt->mObj, &sRecord, i) == 0 && sRecord != nullptr; i++) {
        if (ulnErrorDecideSqlReturnCode(sRecord->mSQLSTATE) != SQL_ERROR) {
            continue;
        }
        if (ulnDiagRecGetRowNumber(sRecord) < 1) {
            return false;
        }
        sAny = true;
    }
    return sAny;
}

// The call's answer once its target rows have their statuses: a row that changed nothing
// (it failed, or its row was no longer there to change) fails alone while another row
// changed and nothing but rows failed; with no row changed the call fails. SQL_NO_DATA,
// the generated statement's answer for rows that touched nothing, is no answer of a
// positioned call.
int16_t answerOfRows(ulnStmt *aStmt, int16_t aReturn, uint32_t aChanged)
{
    int16_t sReturn = aReturn == SQL_NO_DATA ? SQL_SUCCESS : aReturn;
    if (aChanged == aStmt->mPositionedRun.mRowCount) {
        return sReturn;
    }
    if (aChanged == 0) {
        return SQL_ERROR;
    }
    return sReturn != SQL_ERROR || failedOnlyInRows(aStmt) ? SQL_SUCCESS_WITH_INFO : SQL_ERROR;
}

}  // namespace

/* ---- target rows and flags ---- */

int32_t ulnPositionedTargetRows(ulnFnContext *aFnContext, ulnStmt *aStmt, uint32_t aRowNumber,
                                bool aUseRowOperations, bool aCheckStatuses)
{
    ulnPositionedRun &sRun = aStmt->mPositionedRun;
    sRun.mRowCount = 0;
    uint32_t sSize = ulnCursorGetSize(&aStmt->mCursor);
    uint32_t sFirst = aRowNumber > 0 ? aRowNumber - 1 : 0;
    uint32_t sEnd = aRowNumber > 0 ? aRowNumber : sSize;
    if (sEnd > sFirst && ulnStmtEnsureAllocPositionedRows(aStmt, static_cast<int32_t>(
                                                                     sEnd - sFirst > kMaxTargetRows + 1
                                                                         ? kMaxTargetRows + 1
                                                                         : sEnd - sFirst)) != 0) {
        (void)ulnError(aFnContext, ULN_EI_HY001_MEMORY, "ulnSetPos");
        return -1;
    }
    const uint16_t *sOperations = aUseRowOperations ? ulnStmtGetAttrRowOperationPtr(aStmt) : nullptr;
    const uint16_t *sStatuses = aCheckStatuses ? ulnStmtGetAttrRowStatusPtr(aStmt) : nullptr;
    for (uint32_t r = sFirst; r < sEnd; r++) {
        if (sOperations != nullptr && sOperations[r] == SQL_ROW_IGNORE) {
            continue;
        }
        if (sStatuses != nullptr && sStatuses[r] == SQL_ROW_DELETED) {
            (void)ulnError(aFnContext, ULN_EI_HY109_CURSOR_POSITION);
            return -1;
        }
        if (sStatuses != nullptr && sStatuses[r] == SQL_ROW_UPDATED) {
            (void)ulnError(aFnContext, ULN_EI_01001_CURSOR_CONFLICT);
            return -1;
        }
        if (sRun.mRowCount == kMaxTargetRows) {
            (void)ulnError(aFnContext, ULN_EI_HY024_ARRAY_SIZE);
            return -1;
        }
        sRun.mRows[sRun.mRowCount++] = r;
    }
    return 0;
}

int32_t ulnPositionedIgnoreFlags(ulnFnContext *aFnContext, ulnStmt *aStmt)
{
    uint16_t sCount = ulnStmtGetColumnCount(aStmt);
    if (ulnStmtEnsureAllocColumnIgnoreFlagsBuf(aStmt, sCount == 0 ? 1 : sCount) != 0) {
        (void)ulnError(aFnContext, ULN_EI_HY001_MEMORY, "ulnSetPos");
        return -1;
    }
    const ulnPositionedRun &sRun = aStmt->mPositionedRun;
    bool                    sAny = false;
    for (uint32_t c = 1; c <= sCount; c++) {
        // A column without a buffer (never bound, or unbound since) has no value to send.
        ulnDescRec *sArd = ardRec(aStmt, c);
        uint32_t    sIgnored = sArd == nullptr || sArd->mDataPtr == nullptr ? 1 : 0;
        for (uint32_t i = 0; sIgnored == 0 && sArd->mIndicatorPtr != nullptr && i < sRun.mRowCount; i++) {
            if (indicatorOf(aStmt, sArd, sRun.mRows[i]) == SQL_COLUMN_IGNORE) {
                sIgnored = 1;
            }
        }
        aStmt->mColumnIgnoreFlagsBuf[c - 1] = sIgnored;
        sAny = sAny || sIgnored == 0;
    }
    if (!sAny) {
        (void)ulnError(aFnContext, ULN_EI_21S02_DERIVED_COLUMNS);
        return -1;
    }
    return 0;
}

bool ulnPositionedKeysExist(ulnStmt *aStmt, ulnPositionedKeyOf aKeyOf)
{
    const ulnPositionedRun &sRun = aStmt->mPositionedRun;
    for (uint32_t i = 0; i < sRun.mRowCount; i++) {
        if (aStmt->mKeyset == nullptr || ulnKeysetGetKeyValue(aStmt->mKeyset, aKeyOf(aStmt, sRun.mRows[i])) == nullptr) {
            return false;
        }
    }
    return true;
}

uint16_t ulnPositionedColumnOfParam(ulnStmt *aStmt, uint16_t aParam)
{
    uint16_t sCount = ulnStmtGetColumnCount(aStmt);
    if (aStmt->mColumnIgnoreFlagsBuf == nullptr || aStmt->mColumnIgnoreFlagsBufSize < sCount) {
        return 0;
    }
    uint16_t sSeen = 0;
    for (uint32_t c = 1; c <= sCount; c++) {
        if (participates(aStmt, c) && ++sSeen == aParam) {
            return c;
        }
    }
    return 0;
}

/* ---- the execution ---- */

int32_t ulnPositionedExecute(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt,
                             const ulnPositionedKind *aKind, ulnPositionedKeyOf aKeyOf)
{
    // A call that never finished (its data never came) leaves nothing set.
    ulnPositionedRunFinish(aFnContext, aStmt, false);
    // The text first: a name it cannot quote stops the call before anything is sent.
    if (buildText(aFnContext, aStmt, aKind) != 0 || ulnExecEnsureRowsetStmt(aFnContext, aStmt) != 0) {
        return -1;
    }
    RowsetCall sRowset;
    sRowset.mStmt = aStmt->mRowsetStmt;
    // The hidden statement executes: its replies (a failed row among them) are those of
    // an execution.
    ulnInitFnContext(&sRowset.mFnContext, ULN_FID_EXECUTE, sRowset.mStmt, ULN_OBJ_TYPE_STMT);
    (void)ulnClearDiagnosticInfoFromObject(&sRowset.mStmt->mObj);

    int32_t sRc = runGenerated(aFnContext, &sRowset, aPtContext, aStmt, aKind, aKeyOf);
    // The rowset statement's rows gave way to the generated statement.
    ulnPositionedMarkRowsetStale(aStmt);
    if (sRowset.mFnContext.mSqlReturn == SQL_NEED_DATA) {
        // The rowset statement keeps the call's attributes until SQLParamData ends it;
        // the rows written so far are sent and answered now, as its own.
        if (sRowset.mStmt->mParentDbc->mPdoDeferProtocols == 0) {
            (void)ulnFinalizeProtocolContext(&sRowset.mFnContext, aPtContext);
        }
        ulnExecStoppedForData(&sRowset.mFnContext, sRowset.mStmt);
    }
    int16_t sReturn = sRowset.mFnContext.mSqlReturn;
    if (sReturn != SQL_SUCCESS) {
        ulnDiagRecMoveAll(&aStmt->mObj, &sRowset.mStmt->mObj);
        ulnSetReturnCode(aFnContext, sReturn);
    }
    aStmt->mPositionedRun.mDoneStatus = aKind->mDoneStatus;
    if (sReturn == SQL_NEED_DATA) {
        if (aFnContext->mFuncID != ULN_FID_PARAMDATA) {
            ulnStmtStoreId(&aStmt->mPendingFunctionID, aFnContext->mFuncID);
        }
        return 0;
    }
    if (sRc != 0 && ulnSucceeded(aFnContext->mSqlReturn)) {
        ulnSetReturnCode(aFnContext, SQL_ERROR);
    }
    bool sExecuted = aStmt->mPositionedRun.mAttributesSet == 1;
    ulnPositionedRunFinish(aFnContext, aStmt, sExecuted);
    // Rows that failed among rows that changed fail alone: the call succeeded with them.
    return aFnContext->mSqlReturn == SQL_ERROR ? -1 : 0;
}

void ulnPositionedRunFinish(ulnFnContext *aFnContext, ulnStmt *aStmt, bool aExecuted)
{
    ulnPositionedRun &sRun = aStmt->mPositionedRun;
    ulnStmt          *sRowset = aStmt->mRowsetStmt;
    if (sRun.mAttributesSet != 1 || sRowset == nullptr) {
        return;
    }
    ulnStmtSetAttrParamBindType(sRowset, sRun.mSavedBindType);
    ulnStmtSetAttrParamsetSize(sRowset, sRun.mSavedParamsetSize);
    ulnStmtSetAttrParamStatusPtr(sRowset, sRun.mSavedStatusPtr);
    ulnStmtSetAttrParamsProcessedPtr(sRowset, sRun.mSavedProcessedPtr);
    sRowset->mNoRowParamStatus = sRun.mSavedNoRowStatus;
    sRun.mAttributesSet = 0;
    if (!aExecuted) {
        return;
    }
    // One target row executes alone, and the failure of a lone execution names no
    // parameter row: the call's failure is that row's.
    bool    sLoneRowFailed = sRun.mRowCount == 1 && aFnContext->mSqlReturn == SQL_ERROR;
    int16_t sReturn = aFnContext->mSqlReturn;
    nameRowsetRows(aStmt);
    uint32_t sChanged = 0;
    for (uint32_t i = 0; i < sRun.mRowCount; i++) {
        uint16_t sParamStatus = sRowset->mRowsetParamStatusBuf[i];
        bool     sDone = (sParamStatus == SQL_PARAM_SUCCESS || sParamStatus == SQL_PARAM_SUCCESS_WITH_INFO) &&
                     !sLoneRowFailed;
        ulnStmtSetAttrRowStatusValue(aStmt, sRun.mRows[i], sDone ? sRun.mDoneStatus : SQL_ROW_ERROR);
        if (sDone) {
            sChanged++;
        } else {
            (void)ulnErrorExtended(aFnContext, static_cast<int32_t>(sRun.mRows[i] + 1), SQL_NO_COLUMN_NUMBER,
                                   ULN_EI_01S01_ROW_ERRORS);
        }
    }
    aStmt->mPositionedRowCount = sChanged;
    // The records posted above decided nothing: the rows' outcome does.
    ulnSetReturnCode(aFnContext, answerOfRows(aStmt, sReturn, sChanged));
}

/* ---- copying rows from a cache ---- */

namespace {

// Copies as ulnPositionedCopyRows does; a hole is noted in *aHole, not reported.
int32_t copyRows(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt, ulnCache *aCache,
                 int64_t aFirst, uint32_t aFirstRow, uint32_t aCount, ulnPositionedKeyOf aPositionOf, bool *aHole)
{
    for (uint32_t i = 0; i < aCount; i++) {
        uint32_t    sRow = aFirstRow + i;
        int64_t     sPosition = aPositionOf != nullptr ? aPositionOf(aStmt, sRow) : aFirst + i;
        ulnCacheRP *sCached = aCache != nullptr ? ulnCacheGetCachedRow(aCache, sPosition) : nullptr;
        if (sCached == nullptr || sCached->mRow == nullptr) {
            ulnStmtSetAttrRowStatusValue(aStmt, sRow, SQL_ROW_DELETED);
            *aHole = true;
            continue;
        }
        if (ulnCacheRowCopyToUserBuffer(aFnContext, aPtContext, sCached, aCache, aStmt, sRow + 1) != 0) {
            return -1;
        }
    }
    return 0;
}

void markRowsFailed(ulnStmt *aStmt, uint32_t aFirstRow, uint32_t aCount)
{
    for (uint32_t j = 0; j < aCount; j++) {
        ulnStmtSetAttrRowStatusValue(aStmt, aFirstRow + j, SQL_ROW_ERROR);
    }
}

// A hole with no row status array to show it is a warning.
void reportHole(ulnFnContext *aFnContext, ulnStmt *aStmt, bool aHole)
{
    if (aHole && ulnStmtGetAttrRowStatusPtr(aStmt) == nullptr) {
        (void)ulnError(aFnContext, ULN_EI_24519_HOLE_NO_INDICATOR);
        ulnSetReturnCode(aFnContext, SQL_SUCCESS_WITH_INFO);
    }
}

}  // namespace

int32_t ulnPositionedCopyRows(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt, ulnCache *aCache,
                              int64_t aFirst, uint32_t aFirstRow, uint32_t aCount, ulnPositionedKeyOf aPositionOf)
{
    bool sHole = false;
    if (copyRows(aFnContext, aPtContext, aStmt, aCache, aFirst, aFirstRow, aCount, aPositionOf, &sHole) != 0) {
        markRowsFailed(aStmt, aFirstRow, aCount);
        return -1;
    }
    reportHole(aFnContext, aStmt, sHole);
    return 0;
}

int32_t ulnPositionedRefetchRows(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt, int64_t aFirst,
                                 uint32_t aFirstRow, uint32_t aCount, ulnPositionedKeyOf aPositionOf)
{
    // The keys of one refetch travel as the parameters of one execution: a wider range
    // goes window by window, each copied before the next takes the hidden cache.
    const uint32_t sWindow = ulnKeysetRefetchWindow(aCount);
    bool           sHole = false;
    int32_t        sRc = 0;
    for (uint32_t sDone = 0; sRc == 0 && sDone < aCount; sDone += sWindow) {
        uint32_t sRows = std::min(sWindow, aCount - sDone);
        if (aStmt->mRowsetStmt != nullptr) {
            aStmt->mRowsetStmt->mAttrPrefetchRows = sRows;  // the window's rows in one exchange
        }
        sRc = ulnFetchFromServerForSensitive(
            aFnContext, aPtContext, aFirst + sDone, sRows,
            aPositionOf == nullptr ? ULN_KEYSET_FETCH_BY_POSITION : ULN_KEYSET_FETCH_BY_BOOKMARK, aFirstRow + sDone,
            aPositionOf);
        if (sRc == 0) {
            sRc = copyRows(aFnContext, aPtContext, aStmt, aStmt->mRowsetStmt->mCache, aFirst + sDone,
                           aFirstRow + sDone, sRows, aPositionOf, &sHole);
        }
    }
    if (aPositionOf != nullptr) {
        // The rows read sit at their positions, with empty entries between them: the
        // rowset statement's cache holds no rowset of the cursor, and a scroll or
        // SQLGetData that took it for one would show those entries as deleted rows.
        ulnPositionedMarkRowsetStale(aStmt);
    }
    if (sRc != 0) {
        markRowsFailed(aStmt, aFirstRow, aCount);
        return -1;
    }
    reportHole(aFnContext, aStmt, sHole);
    return 0;
}
