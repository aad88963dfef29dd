// SQLGetPlan: the server's execution plan of a prepared statement, read by PlanGet and
// kept in the statement (mPlanTree) until the next plan is read or the statement is freed.
#include <cstdint>

#include "core/vqp/vqp.h"
#include "ul/uln/ulnCallFrame.h"
#include "ul/uln/ulnCallback.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDescribe.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnPtContext.h"
#include "ul/uln/ulnRequestWriters.h"
#include "ul/uln/ulnStateMachine.h"
#include "ul/uln/ulnStmt.h"

namespace {

// The plan text does not come back from a call here: reading the reply runs
// ulnCallbackPlanGetResult, which fills the statement's mPlanTree. Failures reach the caller only
// through mSqlReturn in the context.
void getPlanCore(ulnFnContext *aFnContext, ulnStmt *aStmt, ulnDbc *aDbc, char **aPlan)
{
    if (aDbc->mExplainPlan == 0 || aStmt->mIsPrepared != 1) {
        (void)ulnError(aFnContext, ULN_EI_HY010_SEQUENCE);
        return;
    }
    ulnPtContext *sPt = &aDbc->mPtContext;
    // Once this succeeds, every path below runs on to ulnFinalizeProtocolContext, even when the
    // request or the read fails.
    if (ulnInitializeProtocolContext(aFnContext, sPt) != 0) {
        return;
    }
    bool sRead = false;
    if (ulnWritePlanGetREQ(aFnContext, sPt, aStmt->mStatementID) == 0 && ulnFlushProtocol(aFnContext, sPt) == 0) {
        sRead = (aDbc->mCmiLinkImpl == CMN_LINK_IMPL_IPCDA
                     ? ulnReadProtocolIPCDA(aFnContext, sPt, aDbc->mConnectionTimeoutUsec)
                     : ulnReadProtocol(aFnContext, sPt, aDbc->mConnectionTimeoutUsec)) == 0;
    }
    // A completed read is not enough: the callback returns 0 after posting an error and skipping
    // the text, so the return code is tested too. The caller gets the statement's own buffer, not
    // a copy, and on failure *aPlan stays untouched.
    if (sRead && ulnSucceeded(aFnContext->mSqlReturn) && aPlan != nullptr) {
        *aPlan = aStmt->mPlanTree;
    }
    (void)ulnFinalizeProtocolContext(aFnContext, sPt);
}

}  // namespace

int16_t ulnGetPlan(ulnStmt *aStmt, char **aPlan)
{
    ulnCallFrame sFrame(ULN_FID_GETPLAN, aStmt, ULN_OBJ_TYPE_STMT, __func__);
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    ulnFnContext &sFnContext = sFrame.mFnContext;
    if (ulnDbc *sDbc = sFrame.dbc(); sDbc != nullptr) {
        getPlanCore(&sFnContext, aStmt, sDbc, aPlan);
    }
    (void)sFrame.leave();
    return sFnContext.mSqlReturn;
}

ULN_CALLBACK_DECLARE(ulnCallbackPlanGetResult)
{
    (void)aProtocol;
    (void)aOwner;
    ulnFnContext *sFnContext = static_cast<ulnFnContext *>(aUserContext);
    ulnDbc       *sDbc = sFnContext == nullptr ? nullptr : ulnDiagFindDbc(sFnContext->mHandle.mObj);
    if (sDbc == nullptr) {
        if (sFnContext != nullptr) {
            ulnSetReturnCode(sFnContext, SQL_INVALID_HANDLE);
        }
        // Without a context there is no return code to set, so only -1 can report the failure.
        return sFnContext == nullptr ? -1 : 0;
    }
    uint32_t sStatementID = 0;
    uint32_t sLength = 0;
    if (cmiReadUInt(aContext, &sStatementID) != 0 || cmiReadUInt(aContext, &sLength) != 0) {
        return -1;
    }
    if (ulnReplyCheckLength(sFnContext, aContext, sLength, "a plan") != 0) {
        return -1;
    }
    bool     sIPCDA = sDbc->mCmiLinkImpl == CMN_LINK_IMPL_IPCDA;
    int64_t  sTimeout = sDbc->mConnectionTimeoutUsec;
    ulnStmt *sStmt = sFnContext->mHandle.mStmt;
    // Consumes the sLength bytes of text without storing them, so that the next reply is read from
    // its own start. An IPCDA link must already hold the whole text; other links may wait for the
    // rest, up to the timeout.
    auto     sSkip = [&]() -> int {
        if (sIPCDA) {
            return cmiReadLeft(aContext) < sLength ? -1 : (cmiSkipBytes(aContext, sLength), 0);
        }
        return cmiSplitSkipRead(aContext, sLength, sTimeout) != 0 ? -1 : 0;
    };
    // The object type is tested first, so sStmt is dereferenced only when the handle really is a
    // statement.
    if (sFnContext->mObjType != ULN_OBJ_TYPE_STMT || sStatementID != sStmt->mStatementID) {
        (void)ulnError(sFnContext, ULN_EI_HY013_MEMORY, "Statement IDs are not match in CallbackPlanGetResult.");
        return sSkip();
    }
    // The size with its terminator in 64 bits: a length near 4 GiB must not wrap to a
    // tiny buffer that the text then overruns.
    uint64_t sSize = (uint64_t)sLength + 1;
    // The largest length accepted is 2147483646, whose size of 2147483647 still fits the int32_t
    // cast. A length of 4294967295 gives 4294967296 and is refused.
    if (sSize > (uint64_t)INT32_MAX || ulnStmtAllocPlanTree(sStmt, (int32_t)sSize) != 0) {
        (void)ulnError(sFnContext, ULN_EI_HY001_MEMORY, "CallbackPlanGetResult");
        return sSkip();
    }
    if (sIPCDA) {
        if (cmiReadLeft(aContext) < sLength || cmiReadBytes(aContext, sStmt->mPlanTree, sLength) != 0) {
            return -1;
        }
    } else if (cmiSplitRead(aContext, sLength, sStmt->mPlanTree, sTimeout) != 0) {
        return -1;
    }
    // Index sLength is the extra byte allocated above; a plan of length 0 becomes an empty string.
    sStmt->mPlanTree[sLength] = '\0';
    return 0;
}
