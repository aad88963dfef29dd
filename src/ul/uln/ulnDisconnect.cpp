// SQLDisconnect: frees the statements and explicit descriptors, ends the session and
// frees the link; the string check the connect entries share.
#include <cstring>

#include "core/vqe/vqe.h"
#include "ul/uln/ulnCallFrame.h"
#include "ul/uln/ulnAllocHandle.h"
#include "ul/uln/ulnCallback.h"
#include "ul/uln/ulnConnect.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDesc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnPtContext.h"
#include "ul/uln/ulnRequestWriters.h"
#include "ul/uln/ulnStateMachine.h"
#include "ul/uln/ulnStmt.h"
#include "ul/uln/ulnTraceLog.h"

namespace {

// The session ends as if the server had answered when the exchange fails: the link is
// gone or going, and the application only wants the connection released.
int32_t ulnDisconnDoLogicalDisconnect(ulnFnContext *aFnContext, ulnDbc *aDbc)
{
    if (aDbc->mIsConnected != 1) {
        return 0;
    }
    ulnPtContext *sPt = &aDbc->mPtContext;
    bool          sOk = ulnInitializeProtocolContext(aFnContext, sPt) == 0 &&
             ulnDisconnSendDisconnectReq(aFnContext, sPt, 0) == 0 && ulnFlushProtocol(aFnContext, sPt) == 0;
    if (sOk) {
        sOk = (aDbc->mCmiLinkImpl == CMN_LINK_IMPL_IPCDA
                   ? ulnReadProtocolIPCDA(aFnContext, sPt, aDbc->mConnectionTimeoutUsec)
                   : ulnReadProtocol(aFnContext, sPt, aDbc->mConnectionTimeoutUsec)) == 0;
    }
    if (!sOk) {
        if (ulnClearDiagnosticInfoFromObject(&aDbc->mObj) != 0) {
            (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ulnDisconnDoLogicalDisconnect");
            (void)ulnFinalizeProtocolContext(aFnContext, sPt);
            return -1;
        }
        aFnContext->mSqlReturn = SQL_SUCCESS;
    }
    return ulnFinalizeProtocolContext(aFnContext, sPt);
}

int32_t freeChildren(ulnFnContext *aFnContext, ulnDbc *aDbc)
{
    while (aDbc->mStmtList.mNext != &aDbc->mStmtList) {
        ulnStmt *sStmt = static_cast<ulnStmt *>(aDbc->mStmtList.mNext->mData);
        if (ulnFreeHandleStmtBody(aFnContext, aDbc, sStmt, 0) != 0) {
            return -1;
        }
    }
    while (aDbc->mDescList.mNext != &aDbc->mDescList) {
        ulnDesc *sDesc = static_cast<ulnDesc *>(aDbc->mDescList.mNext->mData);
        if (ulnFreeHandleDescBody(aFnContext, aDbc, sDesc) != 0) {
            return -1;
        }
    }
    return 0;
}

// aLocal: a failed exchange with the server does not stop the disconnect.
int16_t disconnect(ulnDbc *aDbc, vqp_bool_t aLocal)
{
    ulnCallFrame sFrame(ULN_FID_DISCONNECT, aDbc, ULN_OBJ_TYPE_DBC, "ulnDisconnect");
    // On a handle bound to an XA connection the work runs on that connection's handle.
    if (!sFrame.entered() || ulnDbcIsXaEnlisted(aDbc) == VQP_TRUE) {
        return sFrame.leave();
    }
    ulnFnContext &sFnContext = sFrame.mFnContext;
    bool sOk = freeChildren(&sFnContext, aDbc) == 0 &&
               (ulnDisconnDoLogicalDisconnect(&sFnContext, aDbc) == 0 || aLocal == VQP_TRUE);
    if (sOk && aDbc->mLink != nullptr && ulnDbcFreeLink(aDbc) != 0) {
        (void)ulnErrHandleCmError(&sFnContext, nullptr);
        sOk = false;
    }
    if (sOk) {
        aDbc->mIsConnected = 0;
    }
    (void)sFrame.leave(sOk ? 0 : -1);
    ULN_TRACE_LOG(&sFnContext, ULN_TRACE_LOG_LEVEL_LOW, nullptr, 0, sFrame.caller(), sOk ? "" : " fail");
    return sFnContext.mSqlReturn;
}

}  // namespace

int16_t ulnDisconnect(ulnDbc *aDbc) { return disconnect(aDbc, VQP_FALSE); }

int16_t ulnDisconnectLocal(ulnDbc *aDbc) { return disconnect(aDbc, VQP_TRUE); }

int ulnCallbackDisconnectResult(cmiProtocolContext *aContext, cmiProtocol *aProtocol, void *aOwner,
                                void *aUserContext)
{
    (void)aContext;
    (void)aProtocol;
    (void)aOwner;
    (void)aUserContext;
    return 0;
}

int32_t ulnStringCheck(ulnFnContext *aFnContext, const char *aText, int32_t aLength, int32_t *aLengthOut)
{
    *aLengthOut = 0;
    if (aText == nullptr) {
        (void)ulnError(aFnContext, ULN_EI_HY009_NULL_POINTER);
        return -1;
    }
    if (aLength > 0) {
        *aLengthOut = aLength;
    } else if (aLength == SQL_NTS) {
        *aLengthOut = (int32_t)std::strlen(aText);
    } else {
        (void)ulnError(aFnContext, ULN_EI_HY090_BUFFER_LENGTH, aLength);
        return -1;
    }
    return 0;
}

/* ---- state functions ---- */

vqp_bool_t ulnDbcHasBusyStmt(ulnDbc *aDbc)
{
    const uint32_t sBusy = aDbc->mBusyStmtCount.load(std::memory_order_relaxed);
#ifndef NDEBUG
    // A state written past ULN_OBJ_SET_STATE, or a statement listed without
    // ulnDbcAddStmt, shows here as a count the walk does not find.
    uint32_t sWalked = 0;
    for (vqlListNode *sNode = aDbc->mStmtList.mNext; sNode != &aDbc->mStmtList; sNode = sNode->mNext) {
        sWalked += ulnObjectIsBusyState(static_cast<ulnObject *>(sNode->mData)->mState) ? 1 : 0;
    }
    VQE_ASSERT(sBusy == sWalked);
#endif
    return sBusy != 0 ? VQP_TRUE : VQP_FALSE;
}

// SQLDisconnect in C3 to C5: refused while a statement executes or waits for data; back
// to C2 at exit when it succeeded.
int32_t ulnSFID_67(ulnFnContext *aFnContext)
{
    ulnDbc *sDbc = aFnContext->mHandle.mDbc;
    if (ulnStateAtEntry(aFnContext)) {
        return ulnDbcHasBusyStmt(sDbc) == VQP_TRUE ? ulnStateRefuse(aFnContext, ULN_EI_HY010_SEQUENCE) : 0;
    }
    if (ulnSucceeded(aFnContext->mSqlReturn)) {
        ULN_OBJ_SET_STATE(sDbc, ULN_S_C2);
    }
    return 0;
}
