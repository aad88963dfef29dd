// State functions of the call frame itself. The calls' state functions live in their
// families' files.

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
