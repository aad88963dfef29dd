// SQLPutData and SQLParamData, their cores and their state functions. See ulnPutData.h.
#include "ul/uln/ulnPutData.h"

#include <cstring>

#include "ul/uln/ulnBind.h"
#include "ul/uln/ulnCallFrame.h"
#include "ul/uln/ulnCancel.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDesc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnExecute.h"
#include "ul/uln/ulnFetch.h"
#include "ul/uln/ulnLob.h"
#include "ul/uln/ulnLobBuffer.h"
#include "ul/uln/ulnOdbc.h"
#include "ul/uln/ulnParamProcess.h"
#include "ul/uln/ulnPtContext.h"
#include "ul/uln/ulnSetPos.h"
#include "ul/uln/ulnStateMachine.h"
#include "ul/uln/ulnStmt.h"
#include "ul/uln/ulnTypes.h"

namespace {

ulnStmt *stmtOf(ulnFnContext *aFnContext) { return aFnContext->mHandle.mStmt; }

// Row numbers of the diagnostics: the row being processed, counted from 1.
int32_t paramRow(const ulnStmt *aStmt) { return static_cast<int32_t>(aStmt->mProcessingRowNumber + 1); }
int32_t lobRow(const ulnStmt *aStmt) { return static_cast<int32_t>(aStmt->mProcessingLobRowNumber + 1); }

bool isPositionedCall(uint32_t aFuncID) { return aFuncID == ULN_FID_SETPOS || aFuncID == ULN_FID_BULKOPERATIONS; }

// The statement a data-at-execution call works on: the hidden rowset statement while a
// positioned call waits for data, else the statement itself.
ulnStmt *workingStmt(ulnStmt *aStmt)
{
    return isPositionedCall(ulnStmtLoadId(&aStmt->mPendingFunctionID)) && aStmt->mRowsetStmt != nullptr
               ? aStmt->mRowsetStmt
               : aStmt;
}

// Points the call at the rowset statement for the core and back afterwards; what the
// rowset statement was told moves to the application's statement.
class Redirect {
public:
    Redirect(ulnFnContext *aFnContext, ulnStmt *aStmt) : mFnContext(aFnContext), mStmt(aStmt)
    {
        mTarget = workingStmt(aStmt);
        if (mTarget != aStmt) {
            (void)ulnClearDiagnosticInfoFromObject(&mTarget->mObj);
            mFnContext->mHandle.mStmt = mTarget;
        }
    }
    ~Redirect() { restore(); }
    Redirect(const Redirect &) = delete;
    Redirect &operator=(const Redirect &) = delete;

    ulnStmt *target() const { return mTarget; }

    void restore()
    {
        if (mFnContext->mHandle.mStmt == mStmt) {
            return;
        }
        mFnContext->mHandle.mStmt = mStmt;
        if (mFnContext->mSqlReturn != SQL_SUCCESS) {
            ulnDiagRecMoveAll(&mStmt->mObj, &mTarget->mObj);
        }
        ulnSetReturnCode(mFnContext, mFnContext->mSqlReturn);
    }

private:
    ulnFnContext *mFnContext;
    ulnStmt      *mStmt;
    ulnStmt      *mTarget;
};

/* ---- SQLPutData's three paths ---- */

// The length of one character or binary piece: up to the terminator for SQL_NTS (a
// 2-byte one for WCHAR), nothing for SQL_NULL_DATA and SQL_DEFAULT_PARAM, else the
// given count.
uint32_t pieceLength(const void *aData, int32_t aLength, uint32_t aCType)
{
    if (aLength == SQL_NULL_DATA || aLength == SQL_DEFAULT_PARAM || aData == nullptr) {
        return aLength == SQL_NTS || aLength < 0 ? 0 : static_cast<uint32_t>(aLength);
    }
    if (aLength != SQL_NTS) {
        return static_cast<uint32_t>(aLength);
    }
    if (aCType != ULN_CTYPE_WCHAR) {
        return static_cast<uint32_t>(strlen(static_cast<const char *>(aData)));
    }
    const uint8_t *sBytes = static_cast<const uint8_t *>(aData);
    uint32_t       sLength = 0;
    while (sBytes[sLength] != 0 || sBytes[sLength + 1] != 0) {
        sLength += 2;
    }
    return sLength;
}

int32_t putFixed(ulnFnContext *aFnContext, ulnDescRec *aApd, void *aData, int32_t aLength)
{
    ulnPDContext *sContext = &aApd->mPDContext;
    switch (ulnPDContextGetState(sContext)) {
    case ULN_PD_ST_NEED_DATA: {
        bool sIsNull = aLength == SQL_NULL_DATA;
        if (!sIsNull && aData == nullptr) {
            (void)ulnError(aFnContext, ULN_EI_HY009_NULL_POINTER);
            return -1;
        }
        (void)ulnPDContextInitialize(sContext, ULN_PD_BUFFER_TYPE_USER);
        // The value is copied now, at the type's size; a NULL reads nothing.
        if (sContext->mOp->mPrepareBuffer(sContext, aData) != 0 ||
            sContext->mOp->mAccumulateData(sContext, sIsNull ? nullptr : aData,
                                           sIsNull ? 0 : aApd->mMeta.mOctetLength) != 0) {
            ulnPDContextFinalize(sContext);
            (void)ulnErrorExtended(aFnContext, ULN_ROW_NUMBER_UNKNOWN, aApd->mIndex, ULN_EI_HY013_MEMORY,
                                   "ulnPutDataFixed");
            return -1;
        }
        ulnPDContextSetNull(sContext, sIsNull);
        ulnPDContextSetState(sContext, ULN_PD_ST_ACCUMULATING);
        return 0;
    }
    case ULN_PD_ST_ACCUMULATING:
        (void)ulnErrorExtended(aFnContext, ULN_ROW_NUMBER_UNKNOWN, aApd->mIndex, ULN_EI_HY019_PIECES);
        return -1;
    default:
        (void)ulnErrorExtended(aFnContext, ULN_ROW_NUMBER_UNKNOWN, aApd->mIndex, ULN_EI_HY013_MEMORY,
                               "ulnPutDataFixed");
        return -1;
    }
}

int32_t putVariable(ulnFnContext *aFnContext, ulnDescRec *aApd, void *aData, int32_t aLength)
{
    ulnPDContext *sContext = &aApd->mPDContext;
    switch (ulnPDContextGetState(sContext)) {
    case ULN_PD_ST_NEED_DATA:
        (void)ulnPDContextInitialize(sContext, ULN_PD_BUFFER_TYPE_ALLOC);
        if (sContext->mOp->mPrepareBuffer(sContext, aData) != 0) {
            ulnPDContextFinalize(sContext);
            (void)ulnError(aFnContext, ULN_EI_HY001_MEMORY, "ulnPutDataVariable");
            return -1;
        }
        ulnPDContextSetState(sContext, ULN_PD_ST_ACCUMULATING);
        ulnDescAddPDContext(aApd->mParentDesc, sContext);
        // The first piece decides whether the value is NULL.
        ulnPDContextSetNull(sContext, aLength == SQL_NULL_DATA);
        break;
    case ULN_PD_ST_ACCUMULATING:
        break;
    default:
        (void)ulnErrorExtended(aFnContext, ULN_ROW_NUMBER_UNKNOWN, aApd->mIndex, ULN_EI_HY013_MEMORY,
                               "ulnPutDataVariable");
        return -1;
    }
    uint32_t sLength = pieceLength(aData, aLength, aApd->mMeta.mCType);
    if (sLength > 0 && aData == nullptr) {
        (void)ulnError(aFnContext, ULN_EI_HY009_NULL_POINTER);
        return -1;
    }
    // A UTF-16 unit may be split between two pieces: only the whole value must end on a
    // unit, which the execution checks when the value is complete.
    if (sContext->mOp->mAccumulateData(sContext, aData, sLength) != 0) {
        // The value has to be put again from its start.
        ulnPDContextFinalize(sContext);
        ulnDescRemovePDContext(aApd->mParentDesc, sContext);
        (void)ulnErrorExtended(aFnContext, ULN_ROW_NUMBER_UNKNOWN, aApd->mIndex, ULN_EI_HY000_CHAR_TOO_BIG);
        return -1;
    }
    if (sLength > 0) {
        ulnPDContextSetNull(sContext, false);
    }
    return 0;
}

// Appends one piece to the opened LOB through a LOB buffer over the application's data.
int32_t appendLobPiece(ulnFnContext *aFnContext, ulnStmt *aStmt, ulnDescRec *aApd, ulnLob *aLob, void *aData,
                       uint32_t aLength)
{
    ulnDbc      *sDbc = ulnDiagFindDbc(&aStmt->mObj);
    ulnLobBuffer sBuffer;
    if (ulnLobBufferInitialize(&sBuffer, sDbc, aLob->mType, aApd->mMeta.mCType, static_cast<uint8_t *>(aData),
                               aLength) != 0) {
        (void)ulnErrorExtended(aFnContext, lobRow(aStmt), aApd->mIndex, ULN_EI_HY003_LOB_SOURCE_TYPE,
                               static_cast<int32_t>(ulnTypeMap_CTYPE_SQLC(aApd->mMeta.mCType)));
        return -1;
    }
    if (sBuffer.mOp->mPrepare(aFnContext, &sBuffer) != 0) {
        (void)sBuffer.mOp->mFinalize(aFnContext, &sBuffer);
        return -1;
    }
    // More pieces may follow: a character cut at this one's end waits for them.
    sBuffer.mPieceCarry = &aStmt->mPutLobCarry;
    ulnPtContext *sPt = &sDbc->mPtContext;
    int32_t       sRc = -1;
    if (ulnInitializeProtocolContext(aFnContext, sPt) == 0) {
        sRc = aLob->mOp->mAppend(aFnContext, sPt, aLob, &sBuffer);
        if (ulnFinalizeProtocolContext(aFnContext, sPt) != 0) {
            sRc = -1;
        }
    }
    if (sBuffer.mOp->mFinalize(aFnContext, &sBuffer) != 0) {
        sRc = -1;
    }
    return sRc;
}

int32_t putLob(ulnFnContext *aFnContext, ulnStmt *aStmt, ulnDescRec *aApd, ulnDescRec *aIpd, void *aData,
               int32_t aLength)
{
    ulnLob *sLob = ulnDescRecGetLobElement(aIpd, aStmt->mProcessingLobRowNumber);
    if (ulnDiagFindDbc(&aStmt->mObj) == nullptr || sLob == nullptr || sLob->mOp == nullptr ||
        sLob->mOp->mGetState(sLob) != ULN_LOB_STATE_OPENED) {
        (void)ulnErrorExtended(aFnContext, lobRow(aStmt), aApd->mIndex, ULN_EI_HY013_MEMORY, "ulnPutDataLob");
        return -1;
    }
    uint32_t sLength = pieceLength(aData, aLength, aApd->mMeta.mCType);
    if (sLength > 0 && aData == nullptr) {
        (void)ulnError(aFnContext, ULN_EI_HY009_NULL_POINTER);
        return -1;
    }
    ulnPDContext *sContext = &aApd->mPDContext;
    bool          sFirst = false;
    switch (ulnPDContextGetState(sContext)) {
    case ULN_PD_ST_NEED_DATA:
        (void)ulnPDContextInitialize(sContext, ULN_PD_BUFFER_TYPE_USER);
        ulnPDContextSetState(sContext, ULN_PD_ST_ACCUMULATING);
        ulnPDContextSetNull(sContext, aLength == SQL_NULL_DATA);  // no piece may follow
        sFirst = true;
        break;
    case ULN_PD_ST_ACCUMULATING: break;
    default:
        (void)ulnErrorExtended(aFnContext, ULN_ROW_NUMBER_UNKNOWN, aApd->mIndex, ULN_EI_HY013_MEMORY,
                               "ulnPutDataLob");
        return -1;
    }
    // A NULL writes nothing: the row keeps the NULL its execution left in it, as a NULL
    // bound by value does (any write, an empty one too, would give it a value). Only a
    // first piece can be NULL; no piece may follow it.
    if (aLength == SQL_NULL_DATA) {
        return 0;
    }
    if (appendLobPiece(aFnContext, aStmt, aApd, sLob, aData, sLength) != 0) {
        if (sFirst) {
            ulnPDContextFinalize(sContext);
        }
        return -1;
    }
    return 0;
}

/* ---- SQLParamData's steps ---- */

// The execution after the last data: the fetch that travels with it, the replies, the
// LOB phase. -1 also when the LOB phase stops for data.
int32_t finishExecution(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt)
{
    ulnDbc *sDbc = aStmt->mParentDbc;
    if (ulnExecRequestsFetch(aStmt) && ulnExecWriteFetch(aFnContext, aPtContext, aStmt) != 0) {
        return -1;
    }
    const int32_t sRead = ulnExecReadReplies(aFnContext, aPtContext, sDbc->mConnectionTimeoutUsec);
    if (aStmt->mHasLobParam == 0) {
        // Every row went with its values, whatever the server answered: the rows that did
        // not fail stand, and the execution has nothing left to give up.
        ulnExecGiveUpCompleted(aFnContext, aStmt);
    }
    if (sRead != 0 && aFnContext->mSqlReturn != SQL_NO_DATA) {
        return -1;
    }
    if (aFnContext->mSqlReturn == SQL_NO_DATA && sDbc->mOdbcCompatibility != 3) {
        ulnSetReturnCode(aFnContext, SQL_SUCCESS);
    }
    return ulnExecuteLob(aFnContext, aPtContext);
}

// The execution is over: its first result is current and nothing waits for data. A row
// that failed in an earlier call, before the stop for data, fails this one.
void closeExecution(ulnFnContext *aFnContext, ulnStmt *aStmt)
{
    if (aStmt->mExecRowsFailed != 0) {
        ulnSetReturnCode(aFnContext, SQL_ERROR);
    }
    ulnExecTakeFirstResult(aStmt);
    if (ulnSucceeded(aFnContext->mSqlReturn) || aFnContext->mSqlReturn == SQL_NO_DATA) {
        ulnStmtStoreId(&aStmt->mPendingFunctionID, ULN_FID_NONE);
    }
}

bool stoppedForData(const ulnFnContext *aFnContext) { return aFnContext->mSqlReturn == SQL_NEED_DATA; }

// A failed call ends the execution (the statement leaves the data-at-execution states):
// no value put so far may stay behind to be sent by a later execution.
// The statement's own pending function stays for the exit's state function, which
// chooses the state by it.
void abandonExecution(ulnFnContext *aFnContext, ulnStmt *aStmt, ulnStmt *aWorking)
{
    (void)ulnCancelGiveUpExecution(aFnContext, aWorking);
    if (aWorking != aStmt) {
        ulnStmtStoreId(&aWorking->mPendingFunctionID, ULN_FID_NONE);
    }
}

}  // namespace

/* ---- SQLPutData ---- */

int32_t ulnPutDataCore(ulnFnContext *aFnContext, ulnStmt *aStmt, void *aData, int32_t aLength)
{
    // Rows of the execution ran in a transaction that ended while it waited: nothing more
    // of it goes into the next one.
    if (ulnExecGiveUpTellLost(aFnContext, aStmt)) {
        return -1;
    }
    // A length no value has, on every path.
    if (aLength < 0 && aLength != SQL_NTS && aLength != SQL_NULL_DATA && aLength != SQL_DEFAULT_PARAM) {
        (void)ulnError(aFnContext, ULN_EI_HY090_BUFFER_LENGTH, aLength);
        return -1;
    }
    uint16_t    sParam = aStmt->mProcessingParamNumber;
    ulnDescRec *sApd = ulnDescGetDescRec(ulnStmtGetApd(aStmt), sParam);
    if (sApd == nullptr) {
        (void)ulnErrorExtended(aFnContext, paramRow(aStmt), sParam, ULN_EI_07002_NOT_BOUND);
        return -1;
    }
    ulnDescRec *sIpd = ulnDescGetDescRec(ulnStmtGetIpd(aStmt), sParam);
    if (sIpd == nullptr) {
        (void)ulnErrorExtended(aFnContext, paramRow(aStmt), sParam, ULN_EI_HY013_MEMORY, "ulnPutDataCore");
        return -1;
    }
    if (ulnParamIsLobByValue(sApd, sIpd)) {
        return putLob(aFnContext, aStmt, sApd, sIpd, aData, aLength);
    }
    // WCHAR is gathered in pieces like CHAR, not taken whole at its buffer's size.
    if (ulnBindIsFixedLengthColumn(sApd, sIpd) == 1 && sApd->mMeta.mCType != ULN_CTYPE_WCHAR) {
        return putFixed(aFnContext, sApd, aData, aLength);
    }
    return putVariable(aFnContext, sApd, aData, aLength);
}

int16_t ulnPutData(ulnStmt *aStmt, void *aData, int32_t aLength)
{
    ulnCallFrame sFrame(ULN_FID_PUTDATA, aStmt, ULN_OBJ_TYPE_STMT, __func__,
                        reinterpret_cast<void *>(static_cast<intptr_t>(aLength)));
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    int32_t  sRc = 0;
    ulnStmt *sWorking = aStmt;
    {
        Redirect sRedirect(&sFrame.mFnContext, aStmt);
        sWorking = sRedirect.target();
        sRc = ulnPutDataCore(&sFrame.mFnContext, sWorking, aData, aLength);
    }
    if (sFrame.mFnContext.mSqlReturn == SQL_ERROR) {
        if (sWorking != aStmt) {
            ulnPositionedRunFinish(&sFrame.mFnContext, aStmt, false);
        }
        abandonExecution(&sFrame.mFnContext, aStmt, sWorking);
    }
    return sFrame.leave(sRc);
}

/* ---- SQLParamData ---- */

int32_t ulnParamDataReturnUserMarker(ulnFnContext *aFnContext, void **aToken)
{
    ulnStmt    *sStmt = stmtOf(aFnContext);
    uint16_t    sParam = sStmt->mProcessingParamNumber;
    void       *sToken = nullptr;
    bool        sFound = false;
    ulnStmt    *sParent = sStmt->mParentStmt;
    if (sParent == nullptr) {
        ulnDescRec *sApd = ulnDescGetDescRec(ulnStmtGetApd(sStmt), sParam);
        if (sApd != nullptr && ulnDescGetDescRec(ulnStmtGetIpd(sStmt), sParam) != nullptr) {
            sToken = sApd->mDataPtr;
            sFound = true;
        }
    } else {
        // Parameter p of a positioned statement is the p-th column that takes part.
        uint16_t sColumn = ulnPositionedColumnOfParam(sParent, sParam);
        ulnDescRec *sArd = sColumn != 0 ? ulnDescGetDescRec(ulnStmtGetArd(sParent), sColumn) : nullptr;
        if (sArd != nullptr && ulnStmtGetIrdRec(sParent, sColumn) != nullptr) {
            sToken = sArd->mDataPtr;
            sFound = true;
        }
    }
    if (!sFound) {
        (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ParamDataReturnUserMarker");
        return -1;
    }
    if (aToken != nullptr) {
        *aToken = sToken;
    }
    return 0;
}

int32_t ulnParamDataCore(ulnFnContext *aFnContext, ulnStmt *aStmt, void **aToken)
{
    if (ulnExecGiveUpTellLost(aFnContext, aStmt)) {
        return -1;  // as at SQLPutData
    }
    ulnDbc       *sDbc = ulnDiagFindDbc(&aStmt->mObj);
    ulnPtContext *sPt = &sDbc->mPtContext;
    uint16_t      sParam = aStmt->mProcessingParamNumber;
    ulnDescRec   *sApd = ulnDescGetDescRec(ulnStmtGetApd(aStmt), sParam);
    ulnDescRec   *sIpd = ulnDescGetDescRec(ulnStmtGetIpd(aStmt), sParam);
    if (sApd == nullptr || sIpd == nullptr) {
        (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ulnParamDataCore");
        return -1;
    }
    if (ulnParamIsLobByValue(sApd, sIpd)) {
        // The execution is over; its LOB phase goes on from the LOB just put.
        if (ulnExecLobPhase(aFnContext, sPt) != 0) {
            return stoppedForData(aFnContext) ? ulnParamDataReturnUserMarker(aFnContext, aToken) : -1;
        }
        closeExecution(aFnContext, aStmt);
        return 0;
    }
    if (ulnExecuteCore(aFnContext, sPt) != 0) {
        return stoppedForData(aFnContext) ? ulnParamDataReturnUserMarker(aFnContext, aToken) : -1;
    }
    if (finishExecution(aFnContext, sPt, aStmt) != 0) {
        if (stoppedForData(aFnContext)) {
            return ulnParamDataReturnUserMarker(aFnContext, aToken);
        }
        closeExecution(aFnContext, aStmt);
        return -1;
    }
    closeExecution(aFnContext, aStmt);
    return 0;
}

int16_t ulnParamData(ulnStmt *aStmt, void **aToken)
{
    ulnCallFrame sFrame(ULN_FID_PARAMDATA, aStmt, ULN_OBJ_TYPE_STMT, __func__);
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    ulnFnContext &sFnContext = sFrame.mFnContext;
    ulnDbc       *sDbc = sFrame.dbc();
    if (sDbc == nullptr || sFrame.protocol() == nullptr) {
        return sFrame.leave();
    }
    int32_t  sRc = 0;
    ulnStmt *sWorking = aStmt;
    {
        Redirect sRedirect(&sFnContext, aStmt);
        sWorking = sRedirect.target();
        sRc = ulnParamDataCore(&sFnContext, sWorking, aToken);
        const bool sStopped = stoppedForData(&sFnContext);
        if (!sStopped) {
            // Rows that failed before a stop for data fail this call: it says so too.
            ulnExecTellRowsFailedBefore(&sFnContext, sWorking);
        }
        // What the working statement wrote is read back as its own, before the call
        // points at the application's statement again.
        // Reading the replies reports a call that stopped for data as not succeeded; only
        // a failure it recorded (the call is then SQL_ERROR) fails the call.
        if (sDbc->mPdoDeferProtocols != 0 && sStopped) {
            sFrame.keepProtocolOpen();
        } else if (sFrame.closeProtocol() != 0 && !sStopped) {
            sRc = -1;
        }
        if (sStopped) {
            ulnExecStoppedForData(&sFnContext, sWorking);
            if (!stoppedForData(&sFnContext)) {
                sRc = -1;
            }
        }
    }
    if (sWorking != aStmt && !stoppedForData(&sFnContext)) {
        // The generated statement has had all its data: the positioned call ends here,
        // its rows' statuses from the execution. Its pending function stays for the
        // exit's state function, which keeps the cursor where it was by it.
        ulnPositionedRunFinish(&sFnContext, aStmt, true);
        int16_t sReturn = sFnContext.mSqlReturn;
        if (!ulnSucceeded(sReturn) && sReturn != SQL_NO_DATA && sReturn != SQL_ERROR) {
            ulnStmtStoreId(&aStmt->mPendingFunctionID, ULN_FID_NONE);  // no state function ends it
        }
    }
    if (sFnContext.mSqlReturn == SQL_ERROR) {
        abandonExecution(&sFrame.mFnContext, aStmt, sWorking);
    }
    return sFrame.leave(sRc);
}

/* ---- state functions ---- */

namespace {

// After a failure the execution is over: the statement is prepared again (S3 with
// result columns, else S2). A positioned call's failure leaves its cursor on the rowset
// it was on, as SQLCancel does: the rows did not change.
void moveToPrepared(ulnFnContext *aFnContext)
{
    ulnStmt *sStmt = stmtOf(aFnContext);
    uint32_t sPending = ulnStmtLoadId(&sStmt->mPendingFunctionID);
    ulnStmtStoreId(&sStmt->mPendingFunctionID, ULN_FID_NONE);
    if (isPositionedCall(sPending)) {
        ULN_OBJ_SET_STATE(sStmt, ulnStateOfPositionedEnd(sStmt));
        return;
    }
    ULN_OBJ_SET_STATE(sStmt, ulnStateCheckR(aFnContext) == VQP_TRUE ? ULN_S_S3 : ULN_S_S2);
}

// The execution is over and succeeded: a positioned call's cursor stays on the rowset it
// was on; any other execution's result is the cursor now.
void moveToExecuted(ulnFnContext *aFnContext)
{
    ulnStmt *sStmt = stmtOf(aFnContext);
    if (isPositionedCall(ulnStmtLoadId(&sStmt->mPendingFunctionID))) {
        ulnStmtStoreId(&sStmt->mPendingFunctionID, ULN_FID_NONE);
        ULN_OBJ_SET_STATE(sStmt, ulnStateOfPositionedEnd(sStmt));
        return;
    }
    ulnStateMoveExecuted(aFnContext);
}

}  // namespace

// SQLParamData in S8.
int32_t ulnSFID_41(ulnFnContext *aFnContext)
{
    if (ulnStateAtEntry(aFnContext)) {
        return 0;
    }
    switch (aFnContext->mSqlReturn) {
    case SQL_ERROR: moveToPrepared(aFnContext); break;
    case SQL_NEED_DATA: ULN_OBJ_SET_STATE(stmtOf(aFnContext), ULN_S_S9); break;
    case SQL_SUCCESS:
    case SQL_SUCCESS_WITH_INFO:
    case SQL_NO_DATA:
        // The execution is over without asking for a value: the statement leaves its
        // stop, as after the last value.
        moveToExecuted(aFnContext);
        break;
    default: break;
    }
    return 0;
}

// SQLParamData in S9, before the value asked for was put: a sequence error, unless rows of
// the execution ran in a transaction that ended while it waited: the call then fails as a
// piece would, with the server's record, and the execution is over.
int32_t ulnSFID_86(ulnFnContext *aFnContext)
{
    if (ulnStateAtEntry(aFnContext)) {
        return ulnExecGiveUpLost(workingStmt(stmtOf(aFnContext))) ? 0
                                                                  : ulnStateRefuse(aFnContext, ULN_EI_HY010_SEQUENCE);
    }
    if (aFnContext->mSqlReturn == SQL_ERROR) {
        moveToPrepared(aFnContext);
    }
    return 0;
}

// SQLParamData in S10.
int32_t ulnSFID_42(ulnFnContext *aFnContext)
{
    if (ulnStateAtEntry(aFnContext)) {
        return 0;
    }
    switch (aFnContext->mSqlReturn) {
    case SQL_SUCCESS:
    case SQL_SUCCESS_WITH_INFO:
    case SQL_NO_DATA: moveToExecuted(aFnContext); break;
    case SQL_NEED_DATA: ULN_OBJ_SET_STATE(stmtOf(aFnContext), ULN_S_S9); break;
    case SQL_ERROR: moveToPrepared(aFnContext); break;
    default: break;
    }
    return 0;
}

namespace {

// Whether the value being put is NULL already: a SQL_NULL_DATA piece was its first.
bool putAsNull(ulnFnContext *aFnContext)
{
    ulnStmt    *sStmt = workingStmt(stmtOf(aFnContext));
    ulnDescRec *sApd = ulnDescGetDescRec(ulnStmtGetApd(sStmt), sStmt->mProcessingParamNumber);
    return sApd != nullptr && ulnPDContextGetState(&sApd->mPDContext) == ULN_PD_ST_ACCUMULATING &&
           ulnPDContextIsNull(&sApd->mPDContext);
}

}  // namespace

// SQLPutData in S9.
int32_t ulnSFID_46(ulnFnContext *aFnContext)
{
    if (ulnStateAtEntry(aFnContext)) {
        return 0;
    }
    if (ulnSucceeded(aFnContext->mSqlReturn)) {
        ULN_OBJ_SET_STATE(stmtOf(aFnContext), ULN_S_S10);
    } else if (aFnContext->mSqlReturn == SQL_ERROR) {
        moveToPrepared(aFnContext);
    }
    return 0;
}

// SQLPutData in S10: NULL cannot follow a piece of the same value, nor a piece a NULL;
// the value stays as put so far.
int32_t ulnSFID_47(ulnFnContext *aFnContext)
{
    if (ulnStateAtEntry(aFnContext)) {
        if (static_cast<int32_t>(ULN_ARG_TO_INT(aFnContext->mArgs)) == SQL_NULL_DATA) {
            (void)ulnError(aFnContext, ULN_EI_HY011_PUT_NULL_DATA);
            return -1;
        }
        if (putAsNull(aFnContext)) {
            (void)ulnError(aFnContext, ULN_EI_HY020_CONCATENATE_NULL);
            return -1;
        }
        return 0;
    }
    if (aFnContext->mSqlReturn == SQL_ERROR) {
        moveToPrepared(aFnContext);
    }
    return 0;
}
