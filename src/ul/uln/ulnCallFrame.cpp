// The call frame object of the driver's entries.

#include "ul/uln/ulnCallFrame.h"

#include "core/vqe/vqe.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnPtContext.h"
#include "ul/uln/ulnStateMachine.h"

// Brackets one driver call: construction enters, and leaving closes any protocol context still
// held before it exits. Both ends work on mFnContext, whose mSqlReturn carries the call's result.
// A failed entry counts as already left, so leave() then only returns that result.
ulnCallFrame::ulnCallFrame(uint32_t aFuncID, void *aHandle, uint32_t aObjType, const char *aCaller, void *aArgs)
    : mCaller(aCaller)
{
    ulnInitFnContextForEnter(&mFnContext, aFuncID, aHandle, aObjType);
    mEntered = ulnEnter(&mFnContext, aArgs) == 0;
    mLeft = !mEntered;
}

ulnCallFrame::~ulnCallFrame() { (void)leave(); }

ulnDbc *ulnCallFrame::dbc()
{
    ulnDbc *sDbc = ulnDiagFindDbc(mFnContext.mHandle.mObj);
    if (sDbc == nullptr) {
        ulnSetReturnCode(&mFnContext, SQL_INVALID_HANDLE);
    }
    return sDbc;
}

ulnPtContext *ulnCallFrame::protocol()
{
    if (mProtocol != nullptr) {
        return mProtocol;
    }
    ulnDbc *sDbc = dbc();
    if (sDbc == nullptr || ulnInitializeProtocolContext(&mFnContext, &sDbc->mPtContext) != 0) {
        return nullptr;
    }
    // Remembered only after a successful open, so a failed one leaves closeProtocol() nothing to
    // finalize.
    mProtocol = &sDbc->mPtContext;
    return mProtocol;
}

int32_t ulnCallFrame::closeProtocol()
{
    ulnPtContext *sProtocol = mProtocol;
    // Cleared first, so a second close returns 0 without finalizing again.
    mProtocol = nullptr;
    return sProtocol == nullptr ? 0 : ulnFinalizeProtocolContext(&mFnContext, sProtocol);
}

int16_t ulnCallFrame::leave(int32_t aCoreResult)
{
#ifndef NDEBUG
    // A core that fails has recorded why on the handle.
    VQE_ASSERT_TEXT(aCoreResult == 0 || !mEntered || mFnContext.mSqlReturn == SQL_INVALID_HANDLE ||
                        mFnContext.mHandle.mObj->mDiagHeader.mNumber > 0,
                    "a failing core left a diagnostic");
#endif
    // Done before the exit: a core result of -1 with SQL_SUCCESS still set reaches ulnExit as
    // SQL_ERROR.
    if (aCoreResult != 0 && ulnSucceeded(mFnContext.mSqlReturn)) {
        mFnContext.mSqlReturn = SQL_ERROR;
    }
    return leave();
}

int16_t ulnCallFrame::leave()
{
    if (mLeft) {
        return mFnContext.mSqlReturn;
    }
    // Set before the work, so the destructor after an explicit leave() does nothing more.
    mLeft = true;
    (void)closeProtocol();
    if (!mEntered) {
        return mFnContext.mSqlReturn;  // the handle is gone
    }
    (void)ulnExit(&mFnContext);
    return mFnContext.mSqlReturn;
}
