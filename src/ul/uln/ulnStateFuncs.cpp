// State functions of the call frame itself and, until the execute family takes them,
// of SQLExecute. The other calls' state functions live in their families' files.

#include "core/vqe/vqe.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnEnv.h"
#include "ul/uln/ulnStateMachine.h"
#include "ul/uln/ulnStmt.h"

int32_t ulnStateRefuse(ulnFnContext *aFnContext, uint32_t aCode)
{
    ulnError(aFnContext, aCode);
    return -1;
}

namespace {

ulnStmt *stmtOf(ulnFnContext *aFnContext) { return aFnContext->mHandle.mStmt; }

}  // namespace

/* ---- generic ---- */

// Every cell without a function of its own: records the cell's error, if any.
int32_t ulnSFID_00(ulnFnContext *aFnContext)
{
    uint32_t sCode = aFnContext->mUlErrorCode;
    if (sCode == ULN_EI_NONE) {
        return 0;
    }
    // The invalid-handle code sets SQL_INVALID_HANDLE without a record; any other error
    // is recorded and refuses unless its class is a success or a warning.
    return ulnError(aFnContext, sCode) == 0 ? 0 : -1;
}

// Refuses a call the statement cannot take while it executes asynchronously, and says
// why: the cell's error, or a function sequence error when the cell has none.
int32_t ulnSFID_01(ulnFnContext *aFnContext)
{
    if (!ulnStateAtEntry(aFnContext)) {
        return 0;
    }
    uint32_t sCode = aFnContext->mUlErrorCode != ULN_EI_NONE ? aFnContext->mUlErrorCode : ULN_EI_HY010_SEQUENCE;
    return ulnStateRefuse(aFnContext, sCode);
}

// A cell whose function the driver does not implement: allowed, no transition.
int32_t ulnSF_NotImplemented(ulnFnContext *aFnContext)
{
    (void)aFnContext;
    return 0;
}

// The describing calls on a prepared or executed statement: allowed, no transition.
int32_t ulnSFID_07(ulnFnContext *aFnContext) { return ulnSF_NotImplemented(aFnContext); }
// A connection in C6 under SQLEndTran, SQLExecDirect or SQLExecute: allowed, no transition.
int32_t ulnSFID_70(ulnFnContext *aFnContext) { return ulnSF_NotImplemented(aFnContext); }

/* ---- SQLExecute ---- */

// SQLExecute in S2 (prepared, no result set): at exit S4, or S8 when data is needed.
int32_t ulnSFID_19(ulnFnContext *aFnContext)
{
    if (ulnStateAtEntry(aFnContext)) {
        return 0;
    }
    int16_t sReturn = aFnContext->mSqlReturn;
    if (sReturn == SQL_SUCCESS || sReturn == SQL_SUCCESS_WITH_INFO || sReturn == SQL_NO_DATA) {
        ULN_OBJ_SET_STATE(stmtOf(aFnContext), ULN_S_S4);
    } else if (sReturn == SQL_NEED_DATA) {
        ULN_OBJ_SET_STATE(stmtOf(aFnContext), ULN_S_S8);
    }
    return 0;
}

// SQLExecute in S3 (prepared with a result set): at exit S5 with the cursor open, or S8.
int32_t ulnSFID_20(ulnFnContext *aFnContext)
{
    if (ulnStateAtEntry(aFnContext)) {
        return 0;
    }
    ulnStmt *sStmt = stmtOf(aFnContext);
    if (ulnSucceeded(aFnContext->mSqlReturn)) {
        ULN_OBJ_SET_STATE(sStmt, ULN_S_S5);
        ulnCursorOpen(&sStmt->mCursor);
    } else if (aFnContext->mSqlReturn == SQL_NEED_DATA) {
        ULN_OBJ_SET_STATE(sStmt, ULN_S_S8);
    }
    return 0;
}

// SQLExecute in S4: refused unless prepared; at exit the state follows the result.
int32_t ulnSFID_21(ulnFnContext *aFnContext)
{
    ulnStmt *sStmt = stmtOf(aFnContext);
    if (sStmt->mIsPrepared != 1) {
        return ulnStateRefuse(aFnContext, ULN_EI_HY010_SEQUENCE);
    }
    if (ulnStateAtEntry(aFnContext)) {
        return 0;
    }
    switch (aFnContext->mSqlReturn) {
    case SQL_SUCCESS:
    case SQL_SUCCESS_WITH_INFO:
    case SQL_NO_DATA:
        ulnStateMoveExecuted(aFnContext);
        return 0;
    case SQL_NEED_DATA:
        ULN_OBJ_SET_STATE(sStmt, ULN_S_S8);
        return 0;
    case SQL_ERROR:
        ULN_OBJ_SET_STATE(sStmt, ULN_S_S2);
        return 0;
    default:
        ulnError(aFnContext, ULN_EI_HY013_MEMORY, "Unknown SQLRETURN value. Stack corruption.");
        return -1;
    }
}

// SQLExecute with the cursor still open (S5 to S7).
static int32_t executeOnOpenCursor(ulnFnContext *aFnContext)
{
    if (!ulnStateAtEntry(aFnContext)) {
        ulnError(aFnContext, ULN_EI_HY013_MEMORY, "The code which should never be reached has been reached.");
        return -1;
    }
    return ulnStateRefuse(aFnContext, stmtOf(aFnContext)->mIsPrepared == 1 ? ULN_EI_24000_CURSOR : ULN_EI_HY010_SEQUENCE);
}

// SQLExecute in S5 and S7: refused.
int32_t ulnSFID_22(ulnFnContext *aFnContext) { return executeOnOpenCursor(aFnContext); }
// SQLExecute in S6: refused.
int32_t ulnSFID_23(ulnFnContext *aFnContext) { return executeOnOpenCursor(aFnContext); }
