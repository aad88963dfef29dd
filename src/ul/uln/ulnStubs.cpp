// Interim forms of functions whose owners (the connection, statement, row cache, cursor,
// execution and shard-client modules) are not built yet. Each keeps its final signature
// and does the least that keeps its callers sound; an owner that lands deletes its
// function here.

#include <cstring>
#include <new>

#include "core/vqe/vqe.h"
#include "ul/uln/ulnBind.h"
#include "ul/uln/ulnColumn.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDesc.h"
#include "ul/uln/ulnStmt.h"

void ulsdRaiseShardMetaNumber(ulnDbc *aDbc, uint64_t aNumber)
{
    (void)aDbc;
    (void)aNumber;
}

void ulsdMarkShardNodeFailure(ulnDbc *aDbc) { (void)aDbc; }

int32_t ulsdCallbackShardPrepareResultInternal(ulnFnContext *aFnContext, uint8_t aReadOnly)
{
    (void)aFnContext;
    (void)aReadOnly;
    return 0;
}

void ulnCursorOpen(ulnCursor *aCursor)
{
    aCursor->mState = ULN_CURSOR_STATE_OPEN;
    aCursor->mPosition = -1;
}

uint32_t ulnCacheGetRowCount(ulnCache *aCache) { return aCache->mRowCount; }

// Until the row cache sizes its fetches, one row per request; texts sized by it still
// grow when more rows are asked for.
uint32_t ulnCacheCalcBlockSizeOfOneFetch(ulnCache *aCache, ulnCursor *aCursor)
{
    (void)aCache;
    (void)aCursor;
    return 1;
}

void ulnCacheSetPendingDiagRec(ulnCache *aCache, ulnDiagRec *aRecord) { aCache->mPendingDiagRec = aRecord; }

uint32_t ulnStmtGetAttrParamsetSize(ulnStmt *aStmt) { return aStmt->mAttrParamsetSize; }

void ulnStmtSetAttrParamStatusValue(ulnStmt *aStmt, uint32_t aRow, uint16_t aValue)
{
    if (aStmt->mAttrParamStatusPtr != nullptr) {
        aStmt->mAttrParamStatusPtr[aRow] = aValue;
    }
}

int32_t ulnExecProcessErrorResult(ulnFnContext *aFnContext, uint32_t aRow)
{
    ulnStmt *sStmt = aFnContext->mHandle.mStmt;
    ulnStmtSetAttrParamStatusValue(sStmt, aRow - 1, SQL_PARAM_ERROR);
    aFnContext->mSqlReturn = SQL_ERROR;
    return 0;
}

int32_t ulnCallbackExecuteResultInternal(cmiProtocolContext *aPtContext, ulnFnContext *aFnContext,
                                         uint32_t aStatementId, uint32_t aRowNumber, uint16_t aResultSetCount,
                                         int64_t aAffectedRowCount, int64_t aFetchedRowCount,
                                         uint8_t aHasInlineResult)
{
    (void)aPtContext;
    (void)aFnContext;
    (void)aStatementId;
    (void)aRowNumber;
    (void)aResultSetCount;
    (void)aAffectedRowCount;
    (void)aFetchedRowCount;
    (void)aHasInlineResult;
    return 0;
}

/* ---- statement descriptors (until the statement module lands) ---- */

ulnDesc *ulnStmtGetApd(ulnStmt *aStmt) { return aStmt->mAttrApd; }
ulnDesc *ulnStmtGetArd(ulnStmt *aStmt) { return aStmt->mAttrArd; }
ulnDesc *ulnStmtGetIpd(ulnStmt *aStmt) { return aStmt->mAttrIpd; }
ulnDesc *ulnStmtGetIrd(ulnStmt *aStmt) { return aStmt->mAttrIrd; }

ulnDesc *ulnStmtGetDescOfKind(ulnStmt *aStmt, uint32_t aDescType)
{
    switch (aDescType) {
    case ULN_DESC_TYPE_APD: return ulnStmtGetApd(aStmt);
    case ULN_DESC_TYPE_ARD: return ulnStmtGetArd(aStmt);
    case ULN_DESC_TYPE_IPD: return ulnStmtGetIpd(aStmt);
    case ULN_DESC_TYPE_IRD: return ulnStmtGetIrd(aStmt);
    default: return nullptr;
    }
}

static int32_t installApplicationDesc(ulnStmt *aStmt, ulnDesc **aCurrent, ulnDesc **aOriginal, ulnDesc *aDesc)
{
    if (*aOriginal == nullptr) {
        *aOriginal = *aCurrent;
    } else {
        ulnDescRemoveStmtFromAssociatedStmtList(aStmt, *aCurrent);
    }
    *aCurrent = aDesc;
    return 0;
}

int32_t ulnStmtSetApd(ulnStmt *aStmt, ulnDesc *aDesc)
{
    return installApplicationDesc(aStmt, &aStmt->mAttrApd, &aStmt->mOrgApd, aDesc);
}

int32_t ulnStmtSetArd(ulnStmt *aStmt, ulnDesc *aDesc)
{
    return installApplicationDesc(aStmt, &aStmt->mAttrArd, &aStmt->mOrgArd, aDesc);
}

static int32_t recoverApplicationDesc(ulnDesc **aCurrent, ulnDesc **aOriginal)
{
    if (*aOriginal != nullptr) {
        *aCurrent = *aOriginal;
        *aOriginal = nullptr;
    }
    return 0;
}

int32_t ulnRecoverOriginalApd(ulnStmt *aStmt) { return recoverApplicationDesc(&aStmt->mAttrApd, &aStmt->mOrgApd); }
int32_t ulnRecoverOriginalArd(ulnStmt *aStmt) { return recoverApplicationDesc(&aStmt->mAttrArd, &aStmt->mOrgArd); }

/* ---- values and LOB functions (until their modules land) ---- */

void ulnDataWriteStringToUserBuffer(ulnFnContext *aFnContext, const char *aSource, int32_t aSourceLength,
                                    char *aTarget, int32_t aTargetLength, int16_t *aOutLength)
{
    if (aTarget == nullptr) {
        return;
    }
    if (aOutLength != nullptr) {
        *aOutLength = (int16_t)aSourceLength;
    }
    if (aTargetLength <= 0) {
        ulnError(aFnContext, ULN_EI_01004_TRUNCATED);
        return;
    }
    int32_t sCopy = aSource == nullptr || aSourceLength < 0 ? 0 : aSourceLength;
    if (sCopy >= aTargetLength) {
        ulnError(aFnContext, ULN_EI_01004_TRUNCATED);
        sCopy = aTargetLength - 1;
    }
    if (sCopy > 0) {
        std::memcpy(aTarget, aSource, (size_t)sCopy);
    }
    aTarget[sCopy] = '\0';
}

void ulnPDContextCreate(ulnPDContext *aContext)
{
    *aContext = ulnPDContext{};
    aContext->mList.mPrev = &aContext->mList;
    aContext->mList.mNext = &aContext->mList;
    aContext->mList.mData = aContext;
}

/* ---- statement life, cursor close, IPCDA cache (until their modules land) ---- */

static const uint32_t kImplicitDescKinds[4] = {ULN_DESC_TYPE_APD, ULN_DESC_TYPE_ARD, ULN_DESC_TYPE_IPD,
                                               ULN_DESC_TYPE_IRD};

static ulnDesc **implicitDescSlot(ulnStmt *aStmt, uint32_t aKind)
{
    switch (aKind) {
    case ULN_DESC_TYPE_APD: return &aStmt->mAttrApd;
    case ULN_DESC_TYPE_ARD: return &aStmt->mAttrArd;
    case ULN_DESC_TYPE_IPD: return &aStmt->mAttrIpd;
    default: return &aStmt->mAttrIrd;
    }
}

int32_t ulnStmtCreate(ulnDbc *aDbc, ulnStmt **aStmt)
{
    *aStmt = nullptr;
    uluMemory *sMemory = nullptr;
    if (uluMemoryCreate(aDbc->mObj.mPool, &sMemory) != 0) {
        return -1;
    }
    void *sSpace = nullptr;
    if (sMemory->mOp->mMalloc(sMemory, &sSpace, sizeof(ulnStmt)) != 0 || sMemory->mOp->mMarkSP(sMemory) != 0) {
        sMemory->mOp->mDestroyMyself(sMemory);
        return -1;
    }
    ulnStmt *sStmt = new (sSpace) ulnStmt();
    if (ulnObjectInitialize(&sStmt->mObj, ULN_OBJ_TYPE_STMT, ULN_DESC_TYPE_NODESC, ULN_S_S1, aDbc->mObj.mPool,
                            sMemory) != 0) {
        sMemory->mOp->mDestroyMyself(sMemory);
        return -1;
    }
    sStmt->mObj.mLock = aDbc->mObj.mLock;
    sStmt->mParentDbc = aDbc;
    bool sMade = ulnCreateDiagHeader(&sStmt->mObj, aDbc->mObj.mDiagHeader.mPool) == 0;
    bool sHeader = sMade;
    for (uint32_t sKind : kImplicitDescKinds) {
        ulnDesc **sSlot = implicitDescSlot(sStmt, sKind);
        if (sMade && ulnDescCreate(&sStmt->mObj, sSlot, sKind, ULN_DESC_ALLOCTYPE_IMPLICIT) == 0) {
            ulnDescInitialize(*sSlot, &sStmt->mObj);
            ulnDescInitializeUserPart(*sSlot);
        } else {
            sMade = false;
        }
    }
    if (!sMade) {
        for (uint32_t sKind : kImplicitDescKinds) {
            ulnDesc **sSlot = implicitDescSlot(sStmt, sKind);
            if (*sSlot != nullptr) {
                ulnDescDestroy(*sSlot);
            }
        }
        if (sHeader) {
            ulnDestroyDiagHeader(&sStmt->mObj.mDiagHeader, 0);
        }
        ulnObjectMarkDestroyed(&sStmt->mObj);
        sMemory->mOp->mDestroyMyself(sMemory);
        return -1;
    }
    *aStmt = sStmt;
    return 0;
}

int32_t ulnStmtInitialize(ulnStmt *aStmt)
{
    aStmt->mCursor.mState = ULN_CURSOR_STATE_CLOSED;
    aStmt->mCursor.mPosition = 0;
    aStmt->mIsPrepared = 0;
    aStmt->mNeedDataFuncID = ULN_FID_NONE;
    aStmt->mAttrParamsetSize = 1;
    aStmt->mParamSetSizeSent = 0;
    aStmt->mRowsetStmt = nullptr;
    return 0;
}

int32_t ulnStmtDestroy(ulnStmt *aStmt)
{
    VQE_ASSERT(ULN_OBJ_GET_TYPE(aStmt) == ULN_OBJ_TYPE_STMT);
    if (ulnDestroyDiagHeader(&aStmt->mObj.mDiagHeader, 0) != 0) {
        return -1;
    }
    if (aStmt->mOrgArd != nullptr) {
        ulnDescRemoveStmtFromAssociatedStmtList(aStmt, aStmt->mAttrArd);
        aStmt->mAttrArd = aStmt->mOrgArd;
    }
    if (aStmt->mOrgApd != nullptr) {
        ulnDescRemoveStmtFromAssociatedStmtList(aStmt, aStmt->mAttrApd);
        aStmt->mAttrApd = aStmt->mOrgApd;
    }
    int32_t sResult = 0;
    for (ulnDesc *sDesc : {aStmt->mAttrIrd, aStmt->mAttrIpd, aStmt->mAttrArd, aStmt->mAttrApd}) {
        if (sDesc != nullptr && ulnDescDestroy(sDesc) != 0) {
            sResult = -1;
        }
    }
    if (sResult != 0) {
        return -1;
    }
    // The buffers the statement owns outside its memory go first: afterwards the record
    // holding their pointers is gone with that memory.
    ulnStmtFreeOwnedBuffers(aStmt);
    uluMemory *sMemory = aStmt->mObj.mMemory;
    ulnObjectMarkDestroyed(&aStmt->mObj);
    sMemory->mOp->mDestroyMyself(sMemory);
    return 0;
}

int32_t ulnCursorClose(ulnFnContext *aFnContext, ulnCursor *aCursor)
{
    (void)aFnContext;
    aCursor->mState = ULN_CURSOR_STATE_CLOSED;
    return 0;
}

int32_t ulnCacheCreateIPCDA(ulnFnContext *aFnContext, ulnDbc *aDbc)
{
    (void)aFnContext;
    (void)aDbc;
    return 0;
}

int32_t ulnFetchEndAsync(ulnFnContext *aFnContext, ulnPtContext *aPtContext)
{
    (void)aFnContext;
    (void)aPtContext;
    return 0;
}

// No semi-asynchronous prefetch runs yet, so there is nothing to drain.
int32_t ulnFetchReceiveFetchResultForSync(ulnFnContext *aFnContext, ulnStmt *aStmt)
{
    (void)aFnContext;
    (void)aStmt;
    return 0;
}

void ulsdStmtCallback(ulnStmt *aStmt) { (void)aStmt; }

// Cursor hold and cursor type are not kept yet: the caller's mode goes out as it is.
uint8_t ulnStmtGetPrepareMode(ulnStmt *aStmt, uint8_t aMode)
{
    (void)aStmt;
    return aMode;
}
