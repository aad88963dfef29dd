// The LOB phase of an execution: LOB parameters bound by value (IPD type BLOB or CLOB,
// APD type not a locator) are not sent with their rows; the execute reply leaves a
// locator per row in the IPD record's LOB array, and after the execute this phase writes
// each row's value through it. A data-at-execution LOB stops the phase with
// SQL_NEED_DATA; SQLParamData runs the phase again from the parameter and row it stopped
// at (mProcessingParamNumber, mProcessingLobRowNumber). A file-bound parameter
// (SQLBindFileToParam) sends each row's file instead.
#include <cstring>

#include "core/vqp/vqp.h"

#include "ul/uln/ulnBind.h"
#include "ul/uln/ulnConv.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDesc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnExecute.h"
#include "ul/uln/ulnLob.h"
#include "ul/uln/ulnLobBuffer.h"
#include "ul/uln/ulnObject.h"
#include "ul/uln/ulnOdbc.h"
#include "ul/uln/ulnParamProcess.h"
#include "ul/uln/ulnStmt.h"
#include "ul/uln/ulnTypes.h"

namespace {

constexpr int32_t  kRowUnknown = -1;

// The length of a row's value by the length rules of LOB parameters; false for the
// lengths the phase cannot send (SQL_DEFAULT_PARAM, data-at-execution lengths). A NULL
// never comes here.
bool valueLength(ulnStmt *aStmt, ulnDescRec *aApd, const uint8_t *aData, const ulnIndLenPtrPair *aPair,
                 uint32_t *aLength)
{
    int32_t sLength = ulnParamLengthValue(aStmt, aApd, aPair);
    int32_t sBufferLength = (int32_t)aApd->mMeta.mOctetLength;
    if (sLength == SQL_NTS) {
        // An unbounded search when the buffer has no positive length.
        size_t sLimit = sBufferLength > 0 ? (size_t)sBufferLength : SIZE_MAX;
        if (aData == nullptr) {
            return false;
        }
        switch (aApd->mMeta.mCType) {
        case ULN_CTYPE_CHAR: sLength = (int32_t)strnlen(reinterpret_cast<const char *>(aData), sLimit); break;
        case ULN_CTYPE_WCHAR: {
            size_t sBytes = 0;
            while (sBytes + 2 <= sLimit && (aData[sBytes] != 0 || aData[sBytes + 1] != 0)) {
                sBytes += 2;
            }
            sLength = (int32_t)sBytes;
            break;
        }
        default: sLength = sBufferLength; break;
        }
    }
    if (sLength < 0) {
        return false;
    }
    if (sBufferLength > 0 && sLength > sBufferLength) {
        sLength = sBufferLength;
    }
    *aLength = (uint32_t)sLength;
    return true;
}

// A row's value through a LOB buffer set up on it: buffer prepare, open, OverWrite,
// buffer finalise, close. A buffer that cannot be prepared (a file that does not open)
// has sent nothing and has undone itself: its failure is the only diagnostic.
enum class Sent { Done, NothingSent, Failed };

Sent sendThroughBuffer(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnLob *aLob, ulnLobBuffer *aBuffer)
{
    if (aBuffer->mOp->mPrepare(aFnContext, aBuffer) != 0) {
        return Sent::NothingSent;
    }
    int32_t sRc = aLob->mOp->mOpen(aFnContext, aPtContext, aLob) == 0 &&
                          aLob->mOp->mOverWrite(aFnContext, aPtContext, aLob, aBuffer) == 0
                      ? 0
                      : -1;
    if (aBuffer->mOp->mFinalize(aFnContext, aBuffer) != 0) {
        sRc = -1;
    }
    return sRc == 0 && aLob->mOp->mClose(aFnContext, aPtContext, aLob) == 0 ? Sent::Done : Sent::Failed;
}

// The row's value from application memory. A NULL writes nothing: the row keeps the
// NULL the execution left in it (any write, an empty one too, would make it a value), and
// the locator is given back.
int32_t ulnExecSendLobParamData(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt,
                                ulnDescRec *aApd, ulnLob *aLob, uint32_t aRow)
{
    ulnIndLenPtrPair sPair;
    uint8_t *sData = static_cast<uint8_t *>(ulnParamRowAddress(aStmt, aApd, aRow, &sPair));
    if (ulnParamLengthValue(aStmt, aApd, &sPair) == SQL_NULL_DATA) {
        return aLob->mOp->mClose(aFnContext, aPtContext, aLob);
    }
    uint32_t sLength = 0;
    if (!valueLength(aStmt, aApd, sData, &sPair, &sLength) || (sData == nullptr && sLength > 0)) {
        return -1;
    }
    ulnLobBuffer sBuffer;
    if (ulnLobBufferInitialize(&sBuffer, ulnConvGetDbc(aFnContext), aLob->mType, aApd->mMeta.mCType, sData,
                               sLength) != 0) {
        (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY,
                       "Given buffer type cannot be used as a ulnLobBuffer. ulnFetchGetLobColumnData");
        return -1;
    }
    return sendThroughBuffer(aFnContext, aPtContext, aLob, &sBuffer) == Sent::Done ? 0 : -1;
}

// The row's value from its file, which must be bound for reading: 0 sent, -1 failed,
// kRowFailedAlone when the row's option, name or file was refused before anything of it
// was sent (its diagnostic is posted). A NULL indicator sends nothing.
constexpr int32_t kRowFailedAlone = 1;

int32_t ulnExecProcessFileLobParam(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt,
                                   ulnDescRec *aApd, ulnLob *aLob, uint32_t aRow)
{
    if (aApd->mDataPtr == nullptr || aApd->mFileOptionsPtr == nullptr) {
        (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ulnExecProcessFileLobParam");
        return -1;
    }
    ulnDesc         *sApdDesc = ulnStmtGetApd(aStmt);
    ulnIndLenPtrPair sPair;
    const char      *sSlot = static_cast<const char *>(ulnParamRowAddress(aStmt, aApd, aRow, &sPair));
    const int32_t   *sOption = ulnBindCalcUserIndLenAddr(reinterpret_cast<int32_t *>(aApd->mFileOptionsPtr),
                                                         sApdDesc->mBindOffsetPtr, sApdDesc->mBindType, aRow);
    const int32_t    sRowNumber = (int32_t)aRow + 1;
    if ((uint32_t)*sOption != ULN_LOB_FILE_READ) {
        (void)ulnErrorExtended(aFnContext, sRowNumber, aApd->mIndex, ULN_EI_HY000_INVALID_FILEOPTION, *sOption);
        return kRowFailedAlone;
    }
    if (sPair.mIndicatorPtr != nullptr && *sPair.mIndicatorPtr == SQL_NULL_DATA) {
        return 0;
    }
    char sName[VQP_PATH_MAX + 1];
    if (ulnBindFileName(aFnContext, sSlot, aApd->mMeta.mOctetLength,
                        sPair.mLengthPtr != nullptr ? *sPair.mLengthPtr : SQL_NTS, sRowNumber, aApd->mIndex, sName,
                        sizeof(sName)) != 0) {
        return kRowFailedAlone;
    }
    ulnLobBuffer sBuffer;
    if (ulnLobBufferInitialize(&sBuffer, ulnConvGetDbc(aFnContext), aLob->mType, ULN_CTYPE_FILE,
                               reinterpret_cast<uint8_t *>(sName), ULN_LOB_FILE_READ) != 0) {
        (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ulnExecProcessFileLobParam");
        return -1;
    }
    switch (sendThroughBuffer(aFnContext, aPtContext, aLob, &sBuffer)) {
    case Sent::Done: return 0;
    case Sent::NothingSent: return kRowFailedAlone;
    default: return -1;
    }
}

// A row that failed alone (its file, or its value put at execution): its status says
// so, and the call's return code is put back so that the exchanges of the rows after it
// go on; the phase fails the call at its end.
void rowFailedAlone(ulnFnContext *aFnContext, uint32_t aRow, int16_t aReturnBefore)
{
    (void)ulnExecProcessErrorResult(aFnContext, aRow + 1);
    ulnSetReturnCode(aFnContext, aReturnBefore);
}

// The value put in pieces ended inside a character: what the last piece left of it is
// converted now, as the whole value would have been. UTF-16 whose pieces add up to an
// odd count ends inside a unit: that tail is refused, as the whole value would have been,
// and the row fails alone (kRowFailedAlone), keeping the part put before it.
int32_t sendCarriedTail(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt, ulnDescRec *aApd,
                        ulnLob *aLob)
{
    ulnLobCarry sTail = aStmt->mPutLobCarry;
    aStmt->mPutLobCarry.mCount = 0;
    if (sTail.mCount == 0 || sTail.mLocatorID != aLob->mLocatorID || sTail.mAt != aLob->mSize) {
        return 0;
    }
    if (aApd->mMeta.mCType == ULN_CTYPE_WCHAR && (sTail.mCount & 1u) != 0) {
        (void)ulnErrorExtended(aFnContext, (int32_t)aStmt->mProcessingLobRowNumber + 1, aApd->mIndex,
                               ULN_EI_HY090_STRING_LENGTH);
        return kRowFailedAlone;
    }
    ulnLobBuffer sBuffer;
    if (ulnLobBufferInitialize(&sBuffer, ulnConvGetDbc(aFnContext), aLob->mType, aApd->mMeta.mCType, sTail.mBytes,
                               sTail.mCount) != 0 ||
        sBuffer.mOp->mPrepare(aFnContext, &sBuffer) != 0) {
        (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ulnExecProcessMemLobParamDataAtExec");
        return -1;
    }
    int32_t sRc = aLob->mOp->mAppend(aFnContext, aPtContext, aLob, &sBuffer);
    if (sBuffer.mOp->mFinalize(aFnContext, &sBuffer) != 0) {
        sRc = -1;
    }
    return sRc;
}

// A data-at-execution row, by the state of the parameter's piece-wise data context: the
// LOB is opened and the call stops for data, or the data that SQLPutData appended is
// done with.
int32_t ulnExecProcessMemLobParamDataAtExec(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt,
                                            ulnDescRec *aApd, ulnLob *aLob)
{
    ulnPDContext *sContext = &aApd->mPDContext;
    switch (ulnPDContextGetState(sContext)) {
    case ULN_PD_ST_NONE:
        if (aLob->mOp->mOpen(aFnContext, aPtContext, aLob) != 0) {
            return -1;
        }
        [[fallthrough]];
    case ULN_PD_ST_NEED_DATA:
        ulnPDContextSetState(sContext, ULN_PD_ST_NEED_DATA);
        ulnExecStopForData(aFnContext, aStmt);
        return -1;
    case ULN_PD_ST_ACCUMULATING:
        ulnPDContextFinalize(sContext);
        ulnDescRemovePDContext(aApd->mParentDesc, sContext);
        return sendCarriedTail(aFnContext, aPtContext, aStmt, aApd, aLob);
    default:
        (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ulnExecProcessMemLobParamDataAtExec");
        return -1;
    }
}

// Every row of one LOB parameter from the current LOB row on.
int32_t sendParamRows(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt, ulnDescRec *aApd,
                      ulnDescRec *aIpd)
{
    uint32_t sRows = ulnStmtGetAttrParamsetSize(aStmt);
    for (uint32_t r = aStmt->mProcessingLobRowNumber; r < sRows; r++) {
        aStmt->mProcessingLobRowNumber = r;
        // Rows counted as the execution counts them: this one is being processed.
        ulnStmtSetParamsProcessedValue(aStmt, r + 1);
        if (ulnStmtGetAttrParamOperationValue(aStmt, r) != 0) {
            continue;  // SQL_PARAM_IGNORE: the row did not run and has no locator
        }
        ulnLob *sLob = ulnDescRecGetLobElement(aIpd, r);
        if (sLob == nullptr) {
            (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ulnExecSendLobParamData");
            return -1;
        }
        uint32_t sState = sLob->mOp != nullptr ? sLob->mOp->mGetState(sLob) : 0;
        if (sState != ULN_LOB_STATE_LOCATOR_SET && sState != ULN_LOB_STATE_OPENED) {
            continue;  // the row failed at the server and got no locator; its error is told
        }
        int16_t sBefore = aFnContext->mSqlReturn;
        int32_t sRc = aApd->mMeta.mCType == ULN_CTYPE_FILE
                          ? ulnExecProcessFileLobParam(aFnContext, aPtContext, aStmt, aApd, sLob, r)
                      : ulnDescRecIsDataAtExecParam(aApd, r) == VQP_TRUE
                          ? ulnExecProcessMemLobParamDataAtExec(aFnContext, aPtContext, aStmt, aApd, sLob)
                          : ulnExecSendLobParamData(aFnContext, aPtContext, aStmt, aApd, sLob, r);
        if (sRc == kRowFailedAlone) {
            rowFailedAlone(aFnContext, r, sBefore);
        } else if (sRc != 0) {
            return -1;
        }
    }
    aStmt->mProcessingLobRowNumber = 0;
    return 0;
}

}  // namespace

int32_t ulnExecRefuseLobInAutocommit(ulnFnContext *aFnContext, ulnStmt *aStmt, uint16_t aParams)
{
    if (aStmt->mParentDbc == nullptr || aStmt->mParentDbc->mAutoCommit == 0) {
        return 0;
    }
    for (uint32_t p = 1; p <= aParams; p++) {
        ulnDescRec *sApd = ulnDescGetDescRec(ulnStmtGetApd(aStmt), p);
        ulnDescRec *sIpd = ulnDescGetDescRec(ulnStmtGetIpd(aStmt), p);
        if (sApd != nullptr && sIpd != nullptr && ulnParamIsLobByValue(sApd, sIpd)) {
            return ulnError(aFnContext, ULN_EI_HY000_LOB_AUTOCOMMIT);
        }
    }
    return 0;
}

int32_t ulnExecLobPhase(ulnFnContext *aFnContext, ulnPtContext *aPtContext)
{
    ulnStmt *sStmt = aFnContext->mHandle.mStmt;
    uint16_t sCount = ulnBindCalcNumberOfParamsToSend(sStmt);
    ulnExecGiveUpLobPhaseBegins(sStmt);
    for (uint32_t p = sStmt->mProcessingParamNumber == 0 ? 1 : sStmt->mProcessingParamNumber; p <= sCount; p++) {
        sStmt->mProcessingParamNumber = p;
        ulnDescRec *sApd = ulnDescGetDescRec(ulnStmtGetApd(sStmt), p);
        if (sApd == nullptr) {
            (void)ulnErrorExtended(aFnContext, kRowUnknown, p, ULN_EI_07002_NOT_BOUND);
            return -1;
        }
        ulnDescRec *sIpd = ulnDescGetDescRec(ulnStmtGetIpd(sStmt), p);
        if (sIpd == nullptr) {
            (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ExecLobPhase");
            return -1;
        }
        if (!ulnParamIsLobByValue(sApd, sIpd)) {
            continue;
        }
        // SQLExecute and SQLExecDirect refuse this before anything is sent; an execution
        // that came another way is refused here, before its first value.
        if (sStmt->mParentDbc->mAutoCommit != 0) {
            (void)ulnError(aFnContext, ULN_EI_HY000_LOB_AUTOCOMMIT);
            return -1;
        }
        if (sendParamRows(aFnContext, aPtContext, sStmt, sApd, sIpd) != 0) {
            return -1;
        }
    }
    sStmt->mProcessingParamNumber = 1;
    // Every value went: the rows stand as their statuses say, and nothing is left for a
    // give-up to undo (its savepoint ends with the transaction).
    ulnExecGiveUpCompleted(aFnContext, sStmt);
    // A row that failed here, or in an earlier call of the execution before it stopped
    // for data, fails the call that ends the phase.
    if (sStmt->mExecRowsFailed != 0) {
        ulnSetReturnCode(aFnContext, SQL_ERROR);
    }
    return 0;
}
