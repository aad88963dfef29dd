// SQLExecute, SQLExecDirect and the execute core; the ExecuteV2 reply; SQLMoreResults,
// SQLRowCount and SQLNumRows; the state functions of SQLExecDirect and SQLMoreResults.
#include "ul/uln/ulnCallFrame.h"
#include "ul/uln/ulnExecute.h"

#include <cstring>

#include "core/vqe/vqe.h"

#include "ul/uln/ulnCallback.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDesc.h"
#include "ul/uln/ulnFetch.h"
#include "ul/uln/ulnOdbc.h"
#include "ul/uln/ulnParamProcess.h"
#include "ul/uln/ulnPrepare.h"
#include "ul/uln/ulnRequestWriters.h"
#include "ul/uln/ulnSemiAsyncPrefetch.h"
#include "ul/uln/ulnStateMachine.h"
#include "ul/uln/ulnStmt.h"
#include "ul/uln/ulnStmtAttr.h"
#include "ul/uln/ulnTraceLog.h"

namespace {

// The name the execution's diagnostics carry, whichever entry runs it.
constexpr const char kExecuteCoreName[] = "ulnExecuteCore";

constexpr uint16_t kParamNoData = 100;
constexpr uint16_t kRowCountFailed = 0xFFFF;  // row-count mode: the row failed
constexpr uint16_t kRowCountMax = 0xFFFE;
constexpr uint8_t  kDataAtExecSeen = 0x1;     // mExecuteFlags

ulnStmt *stmtOf(ulnFnContext *aFnContext) { return aFnContext->mHandle.mStmt; }

void setResultWord(ulnStmt *aStmt, int32_t aValue)
{
    if (aStmt->mAttrResultWordPtr != nullptr) {
        *aStmt->mAttrResultWordPtr = aValue;
    }
}

// 100 (a row ignored or touching nothing) never hides an earlier -1 (a row failed).
void markResultWordNoRow(ulnStmt *aStmt)
{
    if (aStmt->mAttrResultWordPtr != nullptr && *aStmt->mAttrResultWordPtr != -1) {
        *aStmt->mAttrResultWordPtr = 100;
    }
}

void markRowFailed(ulnStmt *aStmt, uint32_t aRowIndex)
{
    setResultWord(aStmt, -1);
    ulnStmtSetAttrParamStatusValue(aStmt, aRowIndex, aStmt->mAttrRowCountMode == 1 ? kRowCountFailed : SQL_PARAM_ERROR);
}

// Rows gathered and not yet sent go out as one parameter-list request ending at 1-based
// row aLastRow, the row the loop stands at.
int32_t sendPendingRows(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt, uint32_t aLastRow,
                        uint8_t aMode)
{
    uint32_t sPending = aStmt->mChunk.mRowCount;
    if (sPending == 0) {
        return 0;
    }
    int32_t sRc = ulnWriteParamDataInListREQ(aFnContext, aPtContext, aLastRow - sPending + 1, aLastRow, aMode);
    aStmt->mChunk.mUsed = 0;
    aStmt->mChunk.mRowCount = 0;
    return sRc;
}

bool isQueryType(uint32_t aType)
{
    return aType == 0 || aType == ULN_STMT_TYPE_SELECT || aType == ULN_STMT_TYPE_SELECT2;
}

// The hidden statement that fetches a keyset-driven cursor's rows by key.
int32_t createRowsetStmt(ulnFnContext *aFnContext, ulnStmt *aStmt)
{
    ulnDbc *sDbc = aStmt->mParentDbc;
    if (ulnDbcCheckStmtLimit(aFnContext, sDbc) != 0) {
        return -1;
    }
    ulnStmt *sRowset = nullptr;
    if (ulnStmtCreate(sDbc, &sRowset) != 0) {
        (void)ulnError(aFnContext, ULN_EI_HY001_MEMORY, kExecuteCoreName);
        return -1;
    }
    if (ulnStmtInitialize(sRowset) != 0 || ulnDbcAddStmt(sDbc, sRowset) != 0) {
        (void)ulnStmtDestroy(sRowset);
        (void)ulnError(aFnContext, ULN_EI_HY001_MEMORY, kExecuteCoreName);
        return -1;
    }
    ulnStmtSetAttrCursorHold(sRowset, 0);
    sRowset->mParentStmt = aStmt;
    aStmt->mRowsetStmt = sRowset;
    if (ulnStmtCreateCache(sRowset) != 0) {
        (void)ulnError(aFnContext, ULN_EI_HY001_MEMORY, kExecuteCoreName);
        return -1;
    }
    return 0;
}

// The oldest result becomes current (also after a failure: what arrived stays readable).
void takeFirstResult(ulnStmt *aStmt)
{
    aStmt->mCurrentResult = nullptr;
    aStmt->mCurrentResult = ulnStmtGetNextResult(aStmt);
}

// Everything an execution starts from; the rows processed so far go back to 0.
void resetForExecution(ulnStmt *aStmt)
{
    aStmt->mProcessingRowNumber = 0;
    aStmt->mProcessingLobRowNumber = 0;
    aStmt->mProcessingParamNumber = 1;
    aStmt->mExecuteFlags &= (uint8_t)~kDataAtExecSeen;
    ulnStmtStoreId(&aStmt->mPendingFunctionID, ULN_FID_NONE);
    ulnStmtSetParamsProcessedValue(aStmt, 0);
}

// After the replies were read: the LOB phase, the first result made current, the
// asynchronous prefetch started and the context finalised. True when all of it worked.
bool finishExecution(ulnFnContext *aFnContext, ulnStmt *aStmt, ulnPtContext *aPtContext)
{
    if (ulnExecuteLob(aFnContext, aPtContext) != 0) {
        // A LOB phase that fails without saying why must still fail the call.
        if (ulnSucceeded(aFnContext->mSqlReturn)) {
            (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ulnExecuteLob");
            ulnSetReturnCode(aFnContext, SQL_ERROR);
        }
        return false;
    }
    takeFirstResult(aStmt);
    return ulnExecuteBeginFetchAsync(aFnContext, aPtContext) == 0 &&
           ulnFinalizeProtocolContext(aFnContext, aPtContext) == 0;
}

// What arrived before a failure stays readable; the context stays open only for a
// statement waiting for data at execution on a connection that defers its protocol.
void failExecution(ulnFnContext *aFnContext, ulnStmt *aStmt, ulnDbc *aDbc, ulnPtContext *aPtContext,
                   bool aInitialized)
{
    takeFirstResult(aStmt);
    if (aInitialized && !(aDbc->mPdoDeferProtocols != 0 && aFnContext->mSqlReturn == SQL_NEED_DATA)) {
        (void)ulnFinalizeProtocolContext(aFnContext, aPtContext);
    }
}

bool isFetchFailureOnlyNoData(const ulnFnContext *aFnContext) { return aFnContext->mSqlReturn == SQL_NO_DATA; }

}  // namespace

int32_t ulnExecEnsureRowsetStmt(ulnFnContext *aFnContext, ulnStmt *aStmt)
{
    return aStmt->mRowsetStmt != nullptr ? 0 : createRowsetStmt(aFnContext, aStmt);
}

/* ---- results ---- */

ulnResult *ulnStmtTakeResult(ulnStmt *aStmt)
{
    ulnResult   *sResult = nullptr;
    vqlListNode *sFree = &aStmt->mResultFreeList;
    if (sFree->mNext != nullptr && sFree->mNext != sFree) {
        vqlListNode *sNode = sFree->mNext;
        sNode->mPrev->mNext = sNode->mNext;
        sNode->mNext->mPrev = sNode->mPrev;
        sNode->mPrev = sNode;
        sNode->mNext = sNode;
        sResult = static_cast<ulnResult *>(sNode->mData);
    } else {
        sResult = ulnResultCreate(aStmt);
    }
    if (sResult != nullptr) {
        sResult->mType = 0;
        sResult->mAffectedRowCount = -1;
        sResult->mFetchedRowCount = 0;
        sResult->mFromRowNumber = 0;
        sResult->mToRowNumber = 0;
    }
    return sResult;
}

void ulnExecApplyRowOutcome(ulnFnContext *aFnContext, ulnStmt *aStmt, uint32_t aRow, int64_t aAffected)
{
    if (aAffected == 0) {
        markResultWordNoRow(aStmt);
        if (aStmt->mAttrRowCountMode == 1) {
            ulnStmtSetAttrParamStatusValue(aStmt, aRow - 1, SQL_PARAM_SUCCESS);
        } else if (aStmt->mStatementType == ULN_STMT_TYPE_UPDATE || aStmt->mStatementType == ULN_STMT_TYPE_DELETE) {
            ulnStmtSetAttrParamStatusValue(aStmt, aRow - 1, kParamNoData);
            if (aFnContext->mSqlReturn != SQL_ERROR) {
                ulnSetReturnCode(aFnContext, SQL_NO_DATA);
            }
        }
    } else if (aAffected > 0) {
        if (aStmt->mAttrRowCountMode == 1) {
            ulnStmtSetAttrParamStatusValue(aStmt, aRow - 1,
                                           aAffected > kRowCountMax ? kRowCountMax : (uint16_t)aAffected);
        }
        aStmt->mTotalAffectedRowCount += (uint64_t)aAffected;
    }
}

int32_t ulnExecProcessErrorResult(ulnFnContext *aFnContext, uint32_t aRow)
{
    ulnStmt *sStmt = stmtOf(aFnContext);
    markRowFailed(sStmt, aRow - 1);
    ulnSetReturnCode(aFnContext, SQL_ERROR);
    return 0;
}

int32_t ulnCallbackExecuteResultInternal(cmiProtocolContext *aPtContext, ulnFnContext *aFnContext,
                                         uint32_t aStatementId, uint32_t aRowNumber, uint16_t aResultSetCount,
                                         int64_t aAffectedRowCount, int64_t aFetchedRowCount,
                                         uint8_t aHasInlineResult)
{
    (void)aStatementId;
    if (aFnContext->mHandle.mObj->mType != ULN_OBJ_TYPE_STMT) {
        (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ulnCallbackExecuteResultInternal");
        return 0;
    }
    ulnStmt *sStmt = stmtOf(aFnContext);
    ulnUpdateDeferredState(aFnContext, sStmt);
    sStmt->mSimpleQueryDataLen = 0;
    // Inline results come only on shared-memory links.
    sStmt->mHasSimpleQueryResult = 0;
    if (aHasInlineResult == 1 && sStmt->mParentDbc->mCmiLinkImpl == CMN_LINK_IMPL_IPCDA) {
        if (ulnCacheTakeIPCDAInlineResult(aFnContext, aPtContext != nullptr ? aPtContext->mSimpleQueryDataBlock
                                                                             : nullptr,
                                          sStmt) != 0) {
            return 0;
        }
        sStmt->mHasSimpleQueryResult = 1;
    }
    // The row addresses the status array: it must lie in the execution.
    uint32_t sRows = ulnStmtGetAttrParamsetSize(sStmt);
    if (aRowNumber == 0 || aRowNumber > (sRows == 0 ? 1 : sRows)) {
        (void)ulnError(aFnContext, ULN_EI_08S01_LINK, "The server reported parameter rows outside the execution.");
        return 0;
    }
    sStmt->mResultSetCount = aResultSetCount;
    ulnResult *sResult = ulnStmtTakeResult(sStmt);
    if (sResult == nullptr) {
        (void)ulnError(aFnContext, ULN_EI_HY001_MEMORY, "ulnCallbackExecuteResultInternal");
        return 0;
    }
    sResult->mAffectedRowCount = aAffectedRowCount;
    sResult->mFromRowNumber = aRowNumber - 1;
    sResult->mToRowNumber = aRowNumber - 1;
    sResult->mFetchedRowCount = (uint64_t)aFetchedRowCount;
    sResult->mType = (aAffectedRowCount != -1 ? ULN_RESULT_TYPE_ROWCOUNT : 0) |
                     (aResultSetCount != 0 ? ULN_RESULT_TYPE_RESULTSET : 0);
    if (aResultSetCount != 0) {
        sStmt->mCursor.mIsServerCursorOpen = 1;
    }
    ulnStmtAddResult(sStmt, sResult);
    ulnExecApplyRowOutcome(aFnContext, sStmt, aRowNumber, aAffectedRowCount);
    return 0;
}

int ulnCallbackExecuteResult(cmiProtocolContext *aContext, cmiProtocol *aProtocol, void *aOwner, void *aUserContext)
{
    (void)aProtocol;
    (void)aOwner;
    ulnFnContext *sFnContext = static_cast<ulnFnContext *>(aUserContext);
    uint32_t      sId = 0, sRow = 0;
    uint16_t      sResultSets = 0;
    uint64_t      sAffected = 0, sFetched = 0;
    uint8_t       sInline = 0;
    if (cmiReadUInt(aContext, &sId) != 0 || cmiReadUInt(aContext, &sRow) != 0 ||
        cmiReadUShort(aContext, &sResultSets) != 0 || cmiReadULong(aContext, &sAffected) != 0 ||
        cmiReadULong(aContext, &sFetched) != 0) {
        return -1;
    }
    ulnDbc *sDbc = ulnDiagFindDbc(sFnContext->mHandle.mObj);
    if (sDbc != nullptr && sDbc->mCmiLinkImpl == CMN_LINK_IMPL_IPCDA && cmiReadUChar(aContext, &sInline) != 0) {
        return -1;
    }
    return ulnCallbackExecuteResultInternal(aContext, sFnContext, sId, sRow, sResultSets, (int64_t)sAffected,
                                            (int64_t)sFetched, sInline);
}

/* ---- the execute core ---- */

int32_t ulnExecuteCore(ulnFnContext *aFnContext, ulnPtContext *aPtContext)
{
    ulnStmt *sStmt = stmtOf(aFnContext);
    if (sStmt->mDeferredQstrLen >= 1 && ulnPrepareDeferComplete(aFnContext, 0) != 0) {
        return -1;
    }
    uint16_t sParams = ulnBindCalcNumberOfParamsToSend(sStmt);
    uint32_t sArray = ulnStmtGetAttrParamsetSize(sStmt);
    ulnStmtFreeAllResult(sStmt);
    sStmt->mResultSetCount = 0;
    sStmt->mCurrentResultSetNumber = 0;
    sStmt->mTotalAffectedRowCount = 0;
    sStmt->mChunk.mRowCount = 0;
    sStmt->mChunk.mUsed = 0;
    setResultWord(sStmt, 0);

    if (sStmt->mCursor.mType == SQL_CURSOR_KEYSET_DRIVEN && sStmt->mRowsetStmt == nullptr &&
        createRowsetStmt(aFnContext, sStmt) != 0) {
        return -1;
    }
    if (sParams == 0) {
        if (ulnWriteExecuteREQ(aFnContext, aPtContext, sStmt->mStatementID, 0, ULN_EXEC_SINGLE) != 0) {
            return -1;
        }
    } else {
        uint8_t sMode = ULN_EXEC_SINGLE;
        bool    sAtomic = false;
        if (sArray >= 2) {
            sMode = ULN_EXEC_ARRAY_ROW;
            if (sStmt->mAttrAtomicArray == 1 && sStmt->mStatementType == ULN_STMT_TYPE_INSERT) {
                sAtomic = true;
                sMode = ULN_EXEC_ATOMIC_ROW;
                if (ulnWriteExecuteREQ(aFnContext, aPtContext, sStmt->mStatementID, 0, ULN_EXEC_ATOMIC_BEGIN) != 0) {
                    return -1;
                }
            } else if (sStmt->mProcessingRowNumber == 0 && sStmt->mProcessingLobRowNumber == 0 &&
                       sStmt->mProcessingParamNumber == 1) {
                ulnDescRec *sFirst = ulnDescGetDescRec(ulnStmtGetApd(sStmt), 1);
                if (sFirst == nullptr) {
                    (void)ulnErrorExtended(aFnContext, 1, 1, ULN_EI_HY000_NOT_BOUND);
                    return -1;
                }
                if (ulnPDContextGetState(&sFirst->mPDContext) == ULN_PD_ST_INITIAL &&
                    ulnWriteExecuteREQ(aFnContext, aPtContext, sStmt->mStatementID, 0, ULN_EXEC_ARRAY_BEGIN) != 0) {
                    return -1;
                }
            }
        }
        if (sArray > sStmt->mParamSetSizeSent) {
            sStmt->mParamSetSizeSent = sArray;
            sStmt->mBindInfoChanged = 1;
        }
        if (sStmt->mBindInfoChanged != 0 && ulnParamProcess_INFOs(aFnContext, aPtContext, 0) != 0) {
            return -1;
        }
        ulnDesc *sApd = ulnStmtGetApd(sStmt);
        uint32_t sRow = sStmt->mProcessingRowNumber;
        for (; sRow < sArray; sRow++) {
            sStmt->mProcessingRowNumber = sRow;
            ulnStmtSetParamsProcessedValue(sStmt, sRow);
            if (ulnStmtGetAttrParamOperationValue(sStmt, sRow) != 0) {
                markResultWordNoRow(sStmt);
                ulnStmtSetAttrParamStatusValue(sStmt, sRow, sStmt->mAttrRowCountMode == 1 ? SQL_PARAM_SUCCESS : SQL_PARAM_UNUSED);
                if (sendPendingRows(aFnContext, aPtContext, sStmt, sRow, sMode) != 0) {
                    return -1;
                }
                continue;
            }
            if ((sStmt->mExecuteFlags & kDataAtExecSeen) == 0) {
                for (uint16_t i = 1; i <= sParams; i++) {
                    ulnDescRec *sRec = ulnDescGetDescRec(sApd, i);
                    if (sRec != nullptr && ulnDescRecIsDataAtExecParam(sRec, sRow) == VQP_TRUE) {
                        sStmt->mExecuteFlags |= kDataAtExecSeen;
                        if (sendPendingRows(aFnContext, aPtContext, sStmt, sRow, sMode) != 0) {
                            return -1;
                        }
                        break;
                    }
                }
            }
            if ((sStmt->mExecuteFlags & kDataAtExecSeen) != 0) {
                if (ulnBindDataWriteRow(aFnContext, aPtContext, sStmt, sRow) != 0 ||
                    ulnWriteExecuteREQ(aFnContext, aPtContext, sStmt->mStatementID, sRow, sMode) != 0) {
                    return -1;
                }
                (void)ulnStmtIncreaseParamsProcessedValue(sStmt);
                ulnStmtSetAttrParamStatusValue(sStmt, sRow, SQL_PARAM_SUCCESS);
                continue;
            }
            if ((sStmt->mInOutTypeWithLob & 0x1) != 0) {
                if (ulnParamProcess_DATAs(aFnContext, aPtContext, sRow) != 0) {
                    (void)ulnStmtIncreaseParamsProcessedValue(sStmt);
                    markRowFailed(sStmt, sRow);
                    if (sArray <= 1 || sAtomic) {
                        return -1;
                    }
                    // The rows gathered so far go out before the gap the failed row leaves.
                    if (sendPendingRows(aFnContext, aPtContext, sStmt, sRow, sMode) != 0) {
                        return -1;
                    }
                    continue;
                }
            } else if (ulnWriteExecuteREQ(aFnContext, aPtContext, sStmt->mStatementID, sRow, sMode) != 0) {
                return -1;
            }
            if ((sStmt->mInOutType & 0x2) != 0 && ulnBindDataSetUserIndLenValue(sStmt, sRow) != 0) {
                return -1;
            }
            (void)ulnStmtIncreaseParamsProcessedValue(sStmt);
            ulnStmtSetAttrParamStatusValue(sStmt, sRow, SQL_PARAM_SUCCESS);
        }
        if (sendPendingRows(aFnContext, aPtContext, sStmt, sRow, sMode) != 0) {
            return -1;
        }
        if (sArray >= 2) {
            if (sAtomic) {
                if (ulnWriteExecuteREQ(aFnContext, aPtContext, sStmt->mStatementID, 0, ULN_EXEC_ATOMIC_END) != 0) {
                    return -1;
                }
            } else if (sStmt->mProcessingParamNumber == 1 &&
                       ulnWriteExecuteREQ(aFnContext, aPtContext, sStmt->mStatementID, 0, ULN_EXEC_ARRAY_END) != 0) {
                return -1;
            }
        }
    }
    if (isQueryType(sStmt->mStatementType)) {
        if (ulnPrepResetIrd(aFnContext, sStmt, kExecuteCoreName) != 0 ||
            ulnWriteColumnInfoGetREQ(aFnContext, aPtContext, 0) != 0) {
            return -1;
        }
    }
    return 0;
}

int32_t ulnExecuteLob(ulnFnContext *aFnContext, ulnPtContext *aPtContext)
{
    return stmtOf(aFnContext)->mHasLobParam != 0 ? ulnExecLobPhase(aFnContext, aPtContext) : 0;
}

int32_t ulnExecuteBeginFetchAsync(ulnFnContext *aFnContext, ulnPtContext *aPtContext)
{
    ulnStmt *sStmt = stmtOf(aFnContext);
    if ((sStmt->mResultKind & ULN_STMT_RESULT_KIND_RESULTSET) == 0 || sStmt->mAttrPrefetchAsync != 1) {
        return 0;
    }
    ulnDbc *sDbc = sStmt->mParentDbc;
    if (ulnCanSemiAsyncPrefetch(aFnContext) == VQP_TRUE && sDbc->mAsyncPrefetchStmt == nullptr) {
        return ulnFetchBeginAsync(aFnContext, aPtContext);
    }
    (void)ulnError(aFnContext, ULN_EI_HY000_SYNC_PREFETCH);
    ulnSetReturnCode(aFnContext, SQL_SUCCESS_WITH_INFO);
    return 0;
}

/* ---- SQLExecute and SQLExecDirect ---- */

int16_t ulnExecute(ulnStmt *aStmt)
{
    ulnCallFrame sFrame(ULN_FID_EXECUTE, aStmt, ULN_OBJ_TYPE_STMT, __func__);
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    ulnFnContext &sFnContext = sFrame.mFnContext;
    ulnDbc *sDbc = sFrame.dbc();
    if (sDbc == nullptr) {
        return sFrame.leave();
    }
    ulnPtContext *sPt = &sDbc->mPtContext;
    bool          sInitialized = false;
    bool          sOk = false;
    do {
        if (ulnInitializeProtocolContext(&sFnContext, sPt) != 0) {
            break;
        }
        sInitialized = true;
        resetForExecution(aStmt);
        if (ulnExecuteCore(&sFnContext, sPt) != 0) {
            break;
        }
        if ((aStmt->mResultKind & ULN_STMT_RESULT_KIND_RESULTSET) != 0 ||
            (aStmt->mAttrDeferPrepares != 0 && aStmt->mIsSelect == 1)) {
            if (ulnFetchRequestFetch(&sFnContext, sPt, aStmt->mAttrPrefetchRows, 0, 0) != 0) {
                break;
            }
        }
        if (ulnFlushAndReadProtocol(&sFnContext, sPt, sDbc->mConnectionTimeoutUsec) != 0) {
            if (!isFetchFailureOnlyNoData(&sFnContext) || sDbc->mOdbcCompatibility == 3) {
                break;
            }
            ulnSetReturnCode(&sFnContext, SQL_SUCCESS);
        }
        sOk = finishExecution(&sFnContext, aStmt, sPt);
    } while (false);
    if (!sOk) {
        failExecution(&sFnContext, aStmt, sDbc, sPt, sInitialized);
    }
    (void)sFrame.leave();
    if (sOk) {
        ULN_TRACE_LOG(&sFnContext, ULN_TRACE_LOG_LEVEL_LOW, nullptr, 0, "%-18s| %d", "ulnExecute",
                      (int)sFnContext.mSqlReturn);
    } else {
        ULN_TRACE_LOG(&sFnContext, ULN_TRACE_LOG_LEVEL_LOW, nullptr, 0, "%-18s| fail: %d", "ulnExecute",
                      (int)sFnContext.mSqlReturn);
    }
    return sFnContext.mSqlReturn;
}

int16_t ulnExecDirect(ulnStmt *aStmt, char *aText, int32_t aLength)
{
    ulnCallFrame sFrame(ULN_FID_EXECDIRECT, aStmt, ULN_OBJ_TYPE_STMT, __func__);
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    ulnFnContext &sFnContext = sFrame.mFnContext;
    ulnDbc       *sDbc = ulnDiagFindDbc(&aStmt->mObj);
    ulnPtContext *sPt = sDbc != nullptr ? &sDbc->mPtContext : nullptr;
    bool          sInitialized = false;
    bool          sOk = false;
    do {
        if (ulnPrepCheckArgs(&sFnContext, aText, aLength) != 0) {
            break;
        }
        if (sDbc == nullptr) {
            ulnSetReturnCode(&sFnContext, SQL_INVALID_HANDLE);
            break;
        }
        if (ulnInitializeProtocolContext(&sFnContext, sPt) != 0) {
            break;
        }
        sInitialized = true;
        // The statement is replaced: it holds nothing it could execute until the reply.
        aStmt->mIsPrepared = 0;
        if (ulnPrepareCore(&sFnContext, sPt, aText, aLength, ULN_PREPARE_MODE_DIRECT) != 0) {
            break;
        }
        resetForExecution(aStmt);
        if (ulnExecuteCore(&sFnContext, sPt) != 0 ||
            ulnFetchRequestFetch(&sFnContext, sPt, aStmt->mAttrPrefetchRows, 0, 0) != 0) {
            break;
        }
        if (ulnFlushAndReadProtocol(&sFnContext, sPt, sDbc->mConnectionTimeoutUsec) != 0) {
            if (!isFetchFailureOnlyNoData(&sFnContext)) {
                break;
            }
            if (sDbc->mOdbcCompatibility == 2) {
                ulnSetReturnCode(&sFnContext, SQL_SUCCESS);
            }
        }
        sOk = finishExecution(&sFnContext, aStmt, sPt);
    } while (false);
    if (!sOk) {
        failExecution(&sFnContext, aStmt, sDbc, sPt, sInitialized);
    }
    (void)sFrame.leave();
    const char *sText = aText != nullptr ? aText : "";
    if (sOk) {
        ULN_TRACE_LOG(&sFnContext, ULN_TRACE_LOG_LEVEL_LOW, nullptr, 0, "%-18s| %d\n [%s]", "ulnExecDirect",
                      (int)sFnContext.mSqlReturn, sText);
    } else {
        ULN_TRACE_LOG(&sFnContext, ULN_TRACE_LOG_LEVEL_LOW, nullptr, 0, "%-18s| fail\n [%s]", "ulnExecDirect", sText);
    }
    return sFnContext.mSqlReturn;
}

/* ---- SQLMoreResults ---- */

int32_t ulnMoreResultsCore(ulnFnContext *aFnContext, ulnPtContext *aPtContext)
{
    ulnStmt *sStmt = stmtOf(aFnContext);
    ulnDbc  *sDbc = sStmt->mParentDbc;
    if (sStmt->mCursor.mHold == 0) {
        sStmt->mCursor.mIsServerCursorOpen = 0;
    }
    ulnResult *sNext = ulnStmtGetNextResult(sStmt);
    if (sNext != nullptr) {
        sStmt->mCurrentResult = sNext;
    } else if (sStmt->mResultSetCount != 0 && sStmt->mCurrentResultSetNumber < sStmt->mResultSetCount - 1) {
        sStmt->mCurrentResultSetNumber++;
        if (sStmt->mCurrentResult != nullptr) {
            sStmt->mCurrentResult->mType = ULN_RESULT_TYPE_RESULTSET;
        }
        if (ulnPrepResetIrd(aFnContext, sStmt, "ulnMoreResultsCore") != 0) {
            return -1;
        }
        if (sStmt->mCache != nullptr) {
            sStmt->mCache->mRowCount = 0;
            sStmt->mCache->mPendingDiagRec = nullptr;
        }
        if (sStmt->mKeyset != nullptr) {
            (void)ulnKeysetInitialize(sStmt->mKeyset);
        }
        sStmt->mCursor.mPosition = -1;
        sStmt->mGDColumnNumber = -1;
        if (ulnWriteColumnInfoGetREQ(aFnContext, aPtContext, 0) != 0 ||
            ulnFetchRequestFetch(aFnContext, aPtContext, ulnCacheCalcPrefetchRowSize(sStmt->mCache, &sStmt->mCursor),
                                 0, 0) != 0 ||
            ulnFlushAndReadProtocol(aFnContext, aPtContext, sDbc->mConnectionTimeoutUsec) != 0) {
            return -1;
        }
        if (sDbc->mAsyncPrefetchStmt == sStmt && ulnFetchNextAsync(aFnContext, aPtContext) != 0) {
            return -1;
        }
    } else {
        ulnSetReturnCode(aFnContext, SQL_NO_DATA);
    }
    sStmt->mQstrForUpdateLen = 0;
    sStmt->mQstrForDeleteLen = 0;
    return 0;
}

int16_t ulnMoreResults(ulnStmt *aStmt)
{
    ulnCallFrame sFrame(ULN_FID_MORERESULTS, aStmt, ULN_OBJ_TYPE_STMT, __func__);
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    if (ulnPtContext *sPt = sFrame.protocol(); sPt != nullptr) {
        (void)ulnMoreResultsCore(&sFrame.mFnContext, sPt);
    }
    return sFrame.leave();
}

/* ---- SQLRowCount and SQLNumRows ---- */

static int16_t countOfCurrentResult(ulnStmt *aStmt, int32_t *aCount, bool aAffected, const char *aName,
                                    const char *aFailureFormat)
{
    ulnCallFrame sFrame(ULN_FID_ROWCOUNT, aStmt, ULN_OBJ_TYPE_STMT, aName);
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    ulnFnContext &sFnContext = sFrame.mFnContext;
    int64_t sCount = -1;
    if (aCount == nullptr) {
        (void)ulnError(&sFnContext, ULN_EI_HY009_NULL_POINTER);
    } else {
        ulnResult *sResult = aStmt->mCurrentResult;
        if (sResult != nullptr) {
            sCount = aAffected ? sResult->mAffectedRowCount : (int64_t)sResult->mFetchedRowCount;
        }
        *aCount = (int32_t)sCount;
    }
    (void)sFrame.leave();
    if (ulnSucceeded(sFnContext.mSqlReturn)) {
        ULN_TRACE_LOG(&sFnContext, ULN_TRACE_LOG_LEVEL_MID, nullptr, 0, "%-18s| [cnt: %llu]", aName,
                      (unsigned long long)sCount);
    } else {
        ULN_TRACE_LOG(&sFnContext, ULN_TRACE_LOG_LEVEL_LOW, nullptr, 0, aFailureFormat, aName,
                      (unsigned long long)sCount);
    }
    return sFnContext.mSqlReturn;
}

int16_t ulnRowCount(ulnStmt *aStmt, int32_t *aCount)
{
    return countOfCurrentResult(aStmt, aCount, true, "ulnRowCount", "%-18s| [cnt: %llu] fail");
}

int16_t ulnNumRows(ulnStmt *aStmt, int32_t *aCount)
{
    return countOfCurrentResult(aStmt, aCount, false, "ulnNumRows", "%-18s| [cnt: %llu]");
}

/* ---- state functions ---- */

// SQLExecDirect: the common exit transition; aErrorToS1 for a statement that had a
// prepared statement (S2 to S4), which the failed text replaced.
static int32_t execDirectState(ulnFnContext *aFnContext, bool aErrorToS1)
{
    if (aFnContext->mWhere == ULN_STATE_ENTRY_POINT) {
        return 0;
    }
    ulnStmt *sStmt = stmtOf(aFnContext);
    switch (aFnContext->mSqlReturn) {
    case SQL_SUCCESS:
    case SQL_SUCCESS_WITH_INFO:
    case SQL_NO_DATA:
        ulnStateMoveExecuted(aFnContext);
        break;
    case SQL_NEED_DATA: ULN_OBJ_SET_STATE(sStmt, ULN_S_S8); break;
    case SQL_ERROR:
        if (aErrorToS1) {
            ULN_OBJ_SET_STATE(sStmt, ULN_S_S1);
        }
        break;
    default: break;
    }
    return 0;
}

int32_t ulnSFID_16(ulnFnContext *aFnContext) { return execDirectState(aFnContext, false); }
int32_t ulnSFID_17(ulnFnContext *aFnContext) { return execDirectState(aFnContext, true); }
int32_t ulnSFID_18(ulnFnContext *aFnContext) { return execDirectState(aFnContext, true); }

int32_t ulnSFID_39_40(ulnFnContext *aFnContext, int16_t aPreparedState)
{
    if (aFnContext->mWhere == ULN_STATE_ENTRY_POINT) {
        return 0;
    }
    ulnStmt *sStmt = stmtOf(aFnContext);
    if (ulnSucceeded(aFnContext->mSqlReturn)) {
        ulnResult *sResult = sStmt->mCurrentResult;
        VQE_ASSERT(sResult != NULL);
        if ((sResult->mType & ULN_RESULT_TYPE_RESULTSET) != 0) {
            ULN_OBJ_SET_STATE(sStmt, ULN_S_S5);
            ulnCursorOpen(&sStmt->mCursor);
        } else {
            ULN_OBJ_SET_STATE(sStmt, ULN_S_S4);
        }
    } else if (aFnContext->mSqlReturn == SQL_NO_DATA && ulnStmtIsLastResult(sStmt) == VQP_TRUE) {
        ULN_OBJ_SET_STATE(sStmt, sStmt->mIsPrepared == 1 ? aPreparedState : (int16_t)ULN_S_S1);
    }
    return 0;
}

int32_t ulnSFID_39(ulnFnContext *aFnContext) { return ulnSFID_39_40(aFnContext, ULN_S_S2); }
int32_t ulnSFID_40(ulnFnContext *aFnContext) { return ulnSFID_39_40(aFnContext, ULN_S_S3); }
