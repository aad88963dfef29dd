// SQLNumResultCols, SQLNumParams, SQLDescribeCol, SQLDescribeParam and SQLColAttribute.
#include "ul/uln/ulnCallFrame.h"
#include "ul/uln/ulnDescribe.h"

#include <cstring>

#include "ul/uln/ulnColumn.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDesc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnPrepare.h"
#include "ul/uln/ulnPtContext.h"
#include "ul/uln/ulnRequestWriters.h"
#include "ul/uln/ulnStateMachine.h"
#include "ul/uln/ulnStmt.h"
#include "ul/uln/ulnTraceLog.h"
#include "ul/uln/ulnTypes.h"

// "Invalid descriptor field identifier : <0%d>."

namespace {

// Many steps here report through ulnError and drop its result, so the return code in the context
// is what tells whether the call has failed so far.
bool failed(const ulnFnContext *aFnContext) { return !ulnSucceeded(aFnContext->mSqlReturn); }

// Sends a deferred prepare and reads its replies, so the descriptors describe the
// statement the server prepared. 0 when there was none or it went through.
int32_t completeDeferredPrepare(ulnFnContext *aFnContext, ulnStmt *aStmt)
{
    // A length below 1 means no prepare is waiting, and the call goes on without touching the
    // network.
    if (aStmt->mDeferredQstrLen < 1) {
        return 0;
    }
    ulnDbc *sDbc = ulnOpenStmtProtocolContext(aFnContext, aStmt);
    if (sDbc == nullptr) {
        return -1;
    }
    if (ulnPrepareDeferComplete(aFnContext, 1) != 0) {
        (void)ulnFinalizeProtocolContext(aFnContext, &sDbc->mPtContext);
        return -1;
    }
    // The exchange itself can succeed while an error is recorded in the context, so the return
    // code is checked as well.
    return failed(aFnContext) ? -1 : 0;
}

// Column 0 is the bookmark, valid only while bookmarks are on; 07009 for it otherwise
// and for a column past the last.
int32_t checkColumnNumber(ulnFnContext *aFnContext, ulnStmt *aStmt, uint16_t aColumn)
{
    // With three columns, 4 is refused in every case and 0 is refused only while bookmarks are
    // off. Callers must have completed a deferred prepare first, or the count would not be that of
    // the prepared statement.
    if (aColumn > ulnStmtGetColumnCount(aStmt) || (aColumn == 0 && aStmt->mAttrUseBookmarks == SQL_UB_OFF)) {
        (void)ulnError(aFnContext, ULN_EI_07009_DESC_INDEX, (int)aColumn);
        return -1;
    }
    return 0;
}

bool variableBookmarks(const ulnStmt *aStmt) { return aStmt->mAttrUseBookmarks == SQL_UB_VARIABLE; }

// The bookmark column: SQL_BIGINT with variable-length bookmarks, else SQL_INTEGER.
int16_t bookmarkSqlType(const ulnStmt *aStmt) { return variableBookmarks(aStmt) ? -5 : 4; }

// Without a connection to ask, the setting counts as 0.
uint8_t longDataCompat(ulnStmt *aStmt)
{
    ulnDbc *sDbc = ulnDiagFindDbc(&aStmt->mObj);
    return sDbc == nullptr ? 0 : ulnDbcGetLongDataCompat(sDbc);
}

// Shared body of ulnNumResultCols and ulnNumParams; aColumns picks which count is returned. aName
// is the public function's name, used for both the call frame and the trace, so neither shows this
// helper.
int16_t countCall(ulnStmt *aStmt, int16_t *aCount, uint32_t aFuncID, const char *aName, bool aColumns)
{
    ulnCallFrame sFrame(aFuncID, aStmt, ULN_OBJ_TYPE_STMT, aName);
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    ulnFnContext &sFnContext = sFrame.mFnContext;
    int16_t sCount = 0;
    // The deferred prepare goes first, even before aCount is checked, because both counts depend
    // on its replies. A null aCount therefore still causes the prepare to be sent.
    if (completeDeferredPrepare(&sFnContext, aStmt) == 0) {
        if (aCount == nullptr) {
            (void)ulnError(&sFnContext, ULN_EI_HY009_NULL_POINTER);
        } else {
            sCount = aColumns ? (int16_t)ulnStmtGetColumnCount(aStmt) : (int16_t)aStmt->mParamCount;
            *aCount = sCount;
        }
    }
    (void)sFrame.leave();
    // The outcome is read after leave(), and the same field is what the caller gets back, so the
    // trace and the return value agree.
    if (failed(&sFnContext)) {
        ULN_TRACE_LOG(&sFnContext, ULN_TRACE_LOG_LEVEL_LOW, nullptr, 0, aName, " fail");
    } else {
        ULN_TRACE_LOG(&sFnContext, ULN_TRACE_LOG_LEVEL_HIGH, nullptr, 0, aName, " [%2d]", (int)sCount);
    }
    return sFnContext.mSqlReturn;
}

// Writes an output argument the application may have left null. T is deduced from both arguments,
// so the value must have exactly the pointer's target type; that is why the callers cast.
template <typename T>
void store(T *aTarget, T aValue)
{
    if (aTarget != nullptr) {
        *aTarget = aValue;
    }
}

// Checks run in a fixed order that decides which error an application sees: deferred prepare, no
// columns (07005), negative buffer length (HY090), column number (07009). Outputs are written only
// once all have passed.
void describeColumnCore(ulnFnContext *aFnContext, ulnStmt *aStmt, uint16_t aColumn, char *aName,
                        int16_t aBufferLength, int16_t *aNameLength, int16_t *aDataType, uint32_t *aColumnSize,
                        int16_t *aDecimalDigits, int16_t *aNullable)
{
    if (completeDeferredPrepare(aFnContext, aStmt) != 0) {
        return;
    }
    // A statement prepared without columns is refused before its arguments are looked at,
    // as the state check refused it before its prepare could be deferred.
    if (ulnStmtGetColumnCount(aStmt) == 0) {
        (void)ulnError(aFnContext, ULN_EI_07005_NOT_CURSOR);
        return;
    }
    if (aBufferLength < 0) {
        (void)ulnError(aFnContext, ULN_EI_HY090_BUFFER_LENGTH, (int)aBufferLength);
        return;
    }
    if (checkColumnNumber(aFnContext, aStmt, aColumn) != 0) {
        return;
    }
    // The bookmark is not looked up in the IRD; its description is made up here from the bookmark
    // setting. Variable-length bookmarks report SQL_BIGINT with size 20, others SQL_INTEGER with
    // size 10.
    if (aColumn == 0) {
        ulnDataWriteStringToUserBuffer(aFnContext, "0", 1, aName, aBufferLength, aNameLength);
        store(aDataType, bookmarkSqlType(aStmt));
        store(aColumnSize, (uint32_t)(variableBookmarks(aStmt) ? 20 : 10));
        store(aDecimalDigits, (int16_t)0);
        store(aNullable, (int16_t)0);
        return;
    }
    // The column number has already been checked against the count, so a missing record is an
    // internal inconsistency and is reported as HY013 rather than 07009.
    ulnDescRec *sRecord = ulnStmtGetIrdRec(aStmt, aColumn);
    if (sRecord == nullptr) {
        (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ulnDescribeCol : IRD not found");
        return;
    }
    // The display name is returned here, not mColumnName; the two are set separately and can
    // differ.
    ulnDataWriteStringToUserBuffer(aFnContext, sRecord->mDisplayName, (int32_t)std::strlen(sRecord->mDisplayName),
                                   aName, aBufferLength, aNameLength);
    ulnMTYPE sMTYPE = (ulnMTYPE)sRecord->mMeta.mMType;
    // The type is derived from the record's MTYPE and then passed through the LOB mapping.
    // describeParamCore starts from mConciseType instead, so a change to one path does not carry
    // over to the other.
    store(aDataType, ulnDescribeSqlType(aStmt, (int16_t)ulnTypeMap_MTYPE_SQL(sMTYPE)));
    store(aColumnSize, (uint32_t)ulnTypeGetColumnSizeOfType(sMTYPE, &sRecord->mMeta));
    store(aDecimalDigits, (int16_t)ulnTypeGetDecimalDigitsOfType(sMTYPE, &sRecord->mMeta));
    store(aNullable, sRecord->mMeta.mNullable);
}

// Describes a parameter from its IPD record, and asks the server only when that record does not
// exist yet. Once the protocol context is open, every path must reach the finalize call at the
// end, so the steps after it nest instead of returning early.
void describeParamCore(ulnFnContext *aFnContext, ulnStmt *aStmt, uint16_t aParam, int16_t *aDataType,
                       uint32_t *aParamSize, int16_t *aDecimalDigits, int16_t *aNullable)
{
    if (completeDeferredPrepare(aFnContext, aStmt) != 0) {
        return;
    }
    // Parameters count from 1 and have no bookmark: with two parameters, both 0 and 3 give 07009.
    if (aParam == 0 || aParam > aStmt->mParamCount) {
        (void)ulnError(aFnContext, ULN_EI_07009_DESC_INDEX, (int)aParam);
        return;
    }
    ulnDbc *sDbc = ulnOpenStmtProtocolContext(aFnContext, aStmt);
    if (sDbc == nullptr) {
        return;
    }
    // An existing record is used as it stands, which saves the round trip.
    ulnDescRec *sRecord = ulnDescGetDescRec(ulnStmtGetIpd(aStmt), aParam);
    if (sRecord == nullptr) {
        if (ulnDescribeParamGetIpdInfoFromServer(aFnContext, &sDbc->mPtContext) == 0) {
            // The lookup is repeated because the replies just read may have added the record.
            sRecord = ulnDescGetDescRec(ulnStmtGetIpd(aStmt), aParam);
            // Raises an error only if none is recorded yet. Without it the call could report
            // success with its outputs never written.
            if (sRecord == nullptr && !failed(aFnContext)) {
                (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ulnDescribeParamCore");
            }
        }
    }
    // A failure recorded during the exchange suppresses the outputs even if a record was found.
    if (sRecord != nullptr && !failed(aFnContext)) {
        uint32_t sMTYPE = sRecord->mMeta.mMType;
        store(aDataType, ulnDescribeSqlType(aStmt, sRecord->mMeta.mConciseType));
        // The size of a parameter is its octet length, while describeColumnCore computes a column
        // size from the type.
        store(aParamSize, sRecord->mMeta.mOctetLength);
        // Only NUMBER and NUMERIC report their scale; other types give 0, whatever mScale holds.
        store(aDecimalDigits,
              (int16_t)(sMTYPE == ULN_MTYPE_NUMBER || sMTYPE == ULN_MTYPE_NUMERIC ? sRecord->mMeta.mScale : 0));
        store(aNullable, sRecord->mMeta.mNullable);
    }
    (void)ulnFinalizeProtocolContext(aFnContext, &sDbc->mPtContext);
}

void writeText(ulnFnContext *aFnContext, const char *aText, char *aBuffer, int16_t aBufferLength,
               int16_t *aStringLength)
{
    // The length is checked here and not at the start of colAttributeCore, so a negative length is
    // refused only for fields answered as text.
    if (aBufferLength < 0) {
        (void)ulnError(aFnContext, ULN_EI_HY090_BUFFER_LENGTH, (int)aBufferLength);
        return;
    }
    // A null text is returned as an empty string, since strlen cannot take a null pointer.
    const char *sText = aText == nullptr ? "" : aText;
    ulnDataWriteStringToUserBuffer(aFnContext, sText, (int32_t)std::strlen(sText), aBuffer, aBufferLength,
                                   aStringLength);
}

// Answers one field of one column through either aNumber or the text buffer, never both. The order
// matters: the count is answered before the column number is checked, and column 0 is dealt with
// before any record is looked up.
void colAttributeCore(ulnFnContext *aFnContext, ulnStmt *aStmt, uint16_t aColumn, uint16_t aField, char *aBuffer,
                      int16_t aBufferLength, int16_t *aStringLength, int32_t *aNumber)
{
    if (completeDeferredPrepare(aFnContext, aStmt) != 0) {
        return;
    }
    // The count is the statement's, whichever column is named: it answers 0 for a
    // statement that returns no rows, which the state check lets through.
    if (aField == 1001) {
        store(aNumber, (int32_t)ulnStmtGetColumnCount(aStmt));
        return;
    }
    if (checkColumnNumber(aFnContext, aStmt, aColumn) != 0) {
        return;
    }
    if (ulnStmtGetIrd(aStmt) == nullptr) {
        (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ulnColAttribute");
        return;
    }
    // Column 0 has no record to read, so only its type and its length in bytes are answered: 8 for
    // SQL_BIGINT, 4 for SQL_INTEGER. For other fields the outputs stay as the application left
    // them.
    if (aColumn == 0) {
        if (aField == SQL_DESC_TYPE) {
            store(aNumber, (int32_t)bookmarkSqlType(aStmt));
        } else if (aField == SQL_DESC_OCTET_LENGTH) {
            store(aNumber, (int32_t)(variableBookmarks(aStmt) ? 8 : 4));
        }
        return;
    }
    ulnDescRec *sRecord = ulnStmtGetIrdRec(aStmt, aColumn);
    if (sRecord == nullptr) {
        (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ulnColAttribute2");
        return;
    }
    // The row is tested in order: a non-zero mError refuses the field, a set mNumber gives a
    // numeric answer, and otherwise mText is called. A row with neither an error nor mNumber must
    // therefore have mText.
    const ulnColAttributeRow *sRow = ulnColAttributeFind(aField);
    if (sRow == nullptr) {
        (void)ulnError(aFnContext, ULN_EI_HY091_FIELD_ID, (int)aField);
    } else if (sRow->mError != 0) {
        (void)ulnError(aFnContext, sRow->mError);
    } else if (sRow->mNumber != nullptr) {
        store(aNumber, sRow->mNumber(aStmt, sRecord));
    } else {
        writeText(aFnContext, sRow->mText(sRecord), aBuffer, aBufferLength, aStringLength);
    }
}

}  // namespace

// Columns and parameters both pass their type through here, so a LOB is reported the same way for
// each under the connection's long-data setting.
int16_t ulnDescribeSqlType(ulnStmt *aStmt, int16_t aSqlType)
{
    return ulnTypeMap_LOB_SQLTYPE(aSqlType, longDataCompat(aStmt));
}

int16_t ulnNumResultCols(ulnStmt *aStmt, int16_t *aCount)
{
    // __func__ is expanded here rather than in countCall, so it yields this function's name.
    return countCall(aStmt, aCount, ULN_FID_NUMRESULTCOLS, __func__, true);
}

int16_t ulnNumParams(ulnStmt *aStmt, int16_t *aCount)
{
    return countCall(aStmt, aCount, ULN_FID_NUMPARAMS, __func__, false);
}

int16_t ulnDescribeCol(ulnStmt *aStmt, uint16_t aColumn, char *aName, int16_t aBufferLength, int16_t *aNameLength,
                       int16_t *aDataType, uint32_t *aColumnSize, int16_t *aDecimalDigits, int16_t *aNullable)
{
    // The frame checks the handle and state on entry. If it was not entered, its own result is
    // returned and the statement is not touched.
    ulnCallFrame sFrame(ULN_FID_DESCRIBECOL, aStmt, ULN_OBJ_TYPE_STMT, __func__);
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    ulnFnContext &sFnContext = sFrame.mFnContext;
    describeColumnCore(&sFnContext, aStmt, aColumn, aName, aBufferLength, aNameLength, aDataType, aColumnSize,
                       aDecimalDigits, aNullable);
    (void)sFrame.leave();
    // The name buffer holds a terminated name only when the call wrote one into it; an
    // untouched application buffer is never read.
    const char *sTraced = !failed(&sFnContext) && aName != nullptr && aBufferLength > 0 ? aName : "";
    ULN_TRACE_LOG(&sFnContext, failed(&sFnContext) ? ULN_TRACE_LOG_LEVEL_LOW : ULN_TRACE_LOG_LEVEL_MID, nullptr, 0,
                  __func__,
                  failed(&sFnContext) ? " [%2u name: %-20s stypePtr: %p] fail"
                                      : " [%2u name: %-20s stypePtr: %p]",
                  (unsigned)aColumn, sTraced, (void *)aDataType);
    return sFnContext.mSqlReturn;
}

// Requests parameter information and reads the replies, on a protocol context that the caller has
// opened and must finalize. It returns -1 on failure and adds no diagnostic of its own; a missing
// connection is shown by setting SQL_INVALID_HANDLE.
int32_t ulnDescribeParamGetIpdInfoFromServer(ulnFnContext *aFnContext, ulnPtContext *aPtContext)
{
    ulnDbc *sDbc = ulnDiagFindDbc(aFnContext->mHandle.mObj);
    if (sDbc == nullptr) {
        ulnSetReturnCode(aFnContext, SQL_INVALID_HANDLE);
        return -1;
    }
    if (ulnWriteParamInfoGetREQ(aFnContext, aPtContext, 0) != 0) {
        return -1;
    }
    // The request written above is sent only by this call, which then waits for the replies under
    // the connection's timeout.
    if (ulnFlushAndReadProtocol(aFnContext, aPtContext, sDbc->mConnectionTimeoutUsec) != 0) {
        return -1;
    }
    return 0;
}

int16_t ulnDescribeParam(ulnStmt *aStmt, uint16_t aParam, int16_t *aDataType, uint32_t *aParamSize,
                         int16_t *aDecimalDigits, int16_t *aNullable)
{
    ulnCallFrame sFrame(ULN_FID_DESCRIBEPARAM, aStmt, ULN_OBJ_TYPE_STMT, __func__);
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    ulnFnContext &sFnContext = sFrame.mFnContext;
    // The core may talk to the server twice, once for a deferred prepare and once for the
    // parameter information, so it has to run before leave().
    describeParamCore(&sFnContext, aStmt, aParam, aDataType, aParamSize, aDecimalDigits, aNullable);
    (void)sFrame.leave();
    ULN_TRACE_LOG(&sFnContext, failed(&sFnContext) ? ULN_TRACE_LOG_LEVEL_LOW : ULN_TRACE_LOG_LEVEL_MID, nullptr, 0,
                  __func__,
                  failed(&sFnContext) ? " [%2u stypePtr: %p] fail" : " [%2u stypePtr: %p]",
                  (unsigned)aParam, (void *)aDataType);
    return sFnContext.mSqlReturn;
}

int16_t ulnColAttribute(ulnStmt *aStmt, uint16_t aColumn, uint16_t aField, char *aCharBuffer, int16_t aBufferLength,
                        int16_t *aStringLength, int32_t *aNumber)
{
    // Unlike the other calls here, this one also hands the frame the field identifier, because
    // whether the call is allowed can depend on the field: the column count is answered even for a
    // statement that returns no rows.
    ulnCallFrame sFrame(ULN_FID_COLATTRIBUTE, aStmt, ULN_OBJ_TYPE_STMT, __func__, &aField);
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    ulnFnContext &sFnContext = sFrame.mFnContext;
    colAttributeCore(&sFnContext, aStmt, aColumn, aField, aCharBuffer, aBufferLength, aStringLength, aNumber);
    (void)sFrame.leave();
    ULN_TRACE_LOG(&sFnContext, failed(&sFnContext) ? ULN_TRACE_LOG_LEVEL_LOW : ULN_TRACE_LOG_LEVEL_HIGH, nullptr, 0,
                  __func__, failed(&sFnContext) ? " [%2u id: %4u] fail" : " [%2u id: %4u]",
                  (unsigned)aColumn, (unsigned)aField);
    return sFnContext.mSqlReturn;
}
