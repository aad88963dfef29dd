// Requests held for a statement that waits for data at execution.
//
// A call that stops for data at execution may leave what it wrote in the write block:
// a connection whose PDO_DEFER_PROTOCOLS is set keeps it for the call that gives the data,
// and an IPCDA link hands its shared block to the server only whole. Those requests are
// the statement's: another handle's call that wrote behind them would send them in its
// own message and read their replies as its own, with the statement's rows lost and, for
// an atomic array, the server's unit left open. So before any other call writes, sends or
// reads, the held requests leave the write block, whole, and wait beside it; the
// statement's next call that goes on with the execution puts them back where its own
// requests follow them, and the message leaves as if nothing had come between.
//
// Invariant: the held requests of a statement are the tail of the message being written.
// Every call that is not the holder's sets them aside before it writes, so nothing but
// the holder's own next requests follows them; what comes before them (a Free request
// deferred to the next message) belongs to no statement and goes with whoever sends next.
//
// The held requests have one fate at the end of their execution, whatever the call that
// ends it answers. A call that goes on with the execution (SQLParamData, SQLPutData)
// takes them as its own when it opens the protocol context: they leave with its message,
// and it reads their replies, even where it refuses the last value and writes nothing
// after them; the server then has what the rows before the refused one needed, as when
// they left at the stop. A call that ends the execution without its data (SQLCancel, a
// refused piece, the statement freed) drops them unsent: their rows never ran, and what
// they would have set on the server (the parameters' descriptions) is marked for the
// statement's next execution to send again. Either way nothing of them is left for
// another call to send or to read.
//
// A set of held requests whose first bytes already left in a block of their own (the
// message outgrew a block before the stop) cannot be taken back: the server reads that
// message until its end comes, and only the holder's next call may bring it. Another
// call is refused with HY010 until then.
#include "ul/uln/ulnPtContext.h"

#include <cstring>

#include "core/vqp/vqp.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnExecute.h"
#include "ul/uln/ulnObject.h"
#include "ul/uln/ulnStmt.h"

namespace {

constexpr uint32_t kFirstAsideCapacity = 4;  // statements waiting at once, at first

bool isIPCDA(const ulnDbc *aDbc) { return aDbc->mCmiLinkImpl == CMN_LINK_IMPL_IPCDA; }

uint32_t pendingCall(ulnStmt *aStmt) { return ulnStmtLoadId(&aStmt->mPendingFunctionID); }

// The calls on a statement waiting for data that go on with its execution or end it,
// besides the call that stopped it.
constexpr uint32_t kCallsOfTheExecution[] = {ULN_FID_PARAMDATA, ULN_FID_PUTDATA, ULN_FID_CANCEL,
                                             ULN_FID_FREEHANDLE_STMT, ULN_FID_FREESTMT};

// True when the call of aFnContext goes on with aStmt's execution stopped for data, or
// ends it.
bool goesOnWith(const ulnFnContext *aFnContext, ulnStmt *aStmt)
{
    if (ulnPtContextCaller(aFnContext) != aStmt) {
        return false;
    }
    for (uint32_t sFunc : kCallsOfTheExecution) {
        if (aFnContext->mFuncID == sFunc) {
            return true;
        }
    }
    return aFnContext->mFuncID == pendingCall(aStmt);
}

bool inOpenMessage(const ulnPtContext *aPt, uint32_t aIndex)
{
    return aPt->mAwaited[aIndex].mMessage == aPt->mOpenMessage;
}

// The statement whose unsent requests end the message being written, and the index of
// the first of them; none when the message ends with no statement's request.
ulnStmt *tailOwner(const ulnPtContext *aPt, uint32_t *aFirst)
{
    uint32_t sEnd = aPt->mAwaitedCount;
    if (sEnd == 0 || !inOpenMessage(aPt, sEnd - 1) || aPt->mAwaited[sEnd - 1].mOwner == nullptr) {
        return nullptr;
    }
    ulnStmt *sOwner = aPt->mAwaited[sEnd - 1].mOwner;
    uint32_t sFirst = sEnd - 1;
    while (sFirst > 0 && inOpenMessage(aPt, sFirst - 1) && aPt->mAwaited[sFirst - 1].mOwner == sOwner) {
        sFirst--;
    }
    *aFirst = sFirst;
    return sOwner;
}

// True when the requests from aFirst on lie whole in the write block: no block of them
// left, and no request of their statement comes before them in the message.
bool takenBackWhole(const ulnPtContext *aPt, uint32_t aFirst)
{
    const ulnAwaited &sFirst = aPt->mAwaited[aFirst];
    const cmiProtocolContext &sCm = aPt->mCmiPtContext;
    if (sFirst.mSerial != sCm.mWriteHeader.mSerialNo || sFirst.mFrom > sCm.mWriteBlock->mCursor) {
        return false;
    }
    for (uint32_t i = 0; i < aFirst; i++) {
        if (inOpenMessage(aPt, i) && aPt->mAwaited[i].mOwner == sFirst.mOwner) {
            return false;
        }
    }
    return true;
}

// The rows aCount requests of aStmt carry, those not answered yet, never ran. Where the
// processed count ends among them they leave it; a row after them the driver refused
// stays counted. Parameter descriptions among them never reached the server either: the
// statement's next execution sends them again. The last request is looked at first: a
// count cut back to a request's first row then ends among the rows of the one before it,
// and goes back with them.
void markNotRun(ulnStmt *aStmt, const ulnAwaited *aRequests, uint32_t aCount)
{
    for (uint32_t i = aCount; i-- > 0;) {
        const ulnAwaited &sRequest = aRequests[i];
        if (sRequest.mOpID == CMP_OP_DB_ParamInfoSetList || sRequest.mOpID == CMP_OP_DB_ParamInfoSet) {
            aStmt->mBindInfoChanged = 1;
        }
        if (sRequest.mStmt != nullptr && sRequest.mFirstRow != 0 && sRequest.mNextRow <= sRequest.mLastRow) {
            ulnExecMarkRowsUnanswered(sRequest.mStmt, sRequest.mNextRow, sRequest.mLastRow, ULN_EXEC_ROW_UNUSED);
            const uint32_t *sProcessed = ulnStmtGetAttrParamsProcessedPtr(sRequest.mStmt);
            if (sProcessed != nullptr && *sProcessed >= sRequest.mNextRow && *sProcessed <= sRequest.mLastRow) {
                ulnStmtSetParamsProcessedValue(sRequest.mStmt, sRequest.mNextRow - 1);
            }
        }
    }
}

// The requests from aFirst on leave the write block; the bytes they took are free again.
void unwrite(ulnDbc *aDbc, ulnPtContext *aPt, uint32_t aFirst)
{
    uint32_t sOps = aPt->mAwaitedCount - aFirst;
    uint16_t sFrom = aPt->mAwaited[aFirst].mFrom;
    aPt->mAwaitedCount = aFirst;
    if (!isIPCDA(aDbc)) {
        aPt->mCmiPtContext.mWriteBlock->mCursor = sFrom;
        return;
    }
    ulnUnwriteIPCDARequests(aPt, sFrom, sOps);
    if (aFirst == 0 || !inOpenMessage(aPt, aFirst - 1)) {
        ulnDropIPCDARequest(aPt);  // nothing is left in it: the block goes back untaken
    }
}

ulnHeldAside *asideOf(ulnPtContext *aPt, ulnStmt *aStmt)
{
    for (uint32_t i = 0; i < aPt->mAsideCount; i++) {
        if (aPt->mAside[i].mStmt == aStmt) {
            return &aPt->mAside[i];
        }
    }
    return nullptr;
}

void freeAside(ulnPtContext *aPt, ulnHeldAside *aAside)
{
    vqpMemFree(aAside->mBytes);
    vqpMemFree(aAside->mAwaited);
    *aAside = aPt->mAside[--aPt->mAsideCount];
}

int32_t refuse(ulnFnContext *aFnContext, uint32_t aError, const char *aArgument = nullptr)
{
    if (aArgument != nullptr) {
        (void)ulnError(aFnContext, aError, aArgument);
    } else {
        (void)ulnError(aFnContext, aError);
    }
    return -1;
}

// The requests from aFirst on, aOwner's, leave the write block and wait beside it.
int32_t setAside(ulnFnContext *aFnContext, ulnDbc *aDbc, ulnPtContext *aPt, ulnStmt *aOwner, uint32_t aFirst)
{
    if (!takenBackWhole(aPt, aFirst)) {
        return refuse(aFnContext, ULN_EI_HY010_SEQUENCE);
    }
    if (aPt->mAsideCount == aPt->mAsideCapacity) {
        uint32_t sCapacity = aPt->mAsideCapacity == 0 ? kFirstAsideCapacity : aPt->mAsideCapacity * 2;
        void    *sGrown = aPt->mAside;
        if (vqpMemRealloc(&sGrown, sCapacity * sizeof(ulnHeldAside)) != 0) {
            return refuse(aFnContext, ULN_EI_HY001_MEMORY, "ulnPtContextClaim");
        }
        aPt->mAside = static_cast<ulnHeldAside *>(sGrown);
        aPt->mAsideCapacity = sCapacity;
    }
    const cmbBlock *sBlock = aPt->mCmiPtContext.mWriteBlock;
    ulnHeldAside    sAside = {.mStmt = aOwner,
                              .mBytes = nullptr,
                              .mLength = (uint32_t)(sBlock->mCursor - aPt->mAwaited[aFirst].mFrom),
                              .mAwaited = nullptr,
                              .mAwaitedCount = aPt->mAwaitedCount - aFirst};
    void *sBytes = nullptr;
    void *sAwaited = nullptr;
    if (vqpMemAlloc(&sBytes, sAside.mLength == 0 ? 1 : sAside.mLength) != 0 ||
        vqpMemAlloc(&sAwaited, sAside.mAwaitedCount * sizeof(ulnAwaited)) != 0) {
        vqpMemFree(sBytes);
        return refuse(aFnContext, ULN_EI_HY001_MEMORY, "ulnPtContextClaim");
    }
    sAside.mBytes = static_cast<uint8_t *>(sBytes);
    sAside.mAwaited = static_cast<ulnAwaited *>(sAwaited);
    std::memcpy(sAside.mBytes, sBlock->mData + aPt->mAwaited[aFirst].mFrom, sAside.mLength);
    std::memcpy(sAside.mAwaited, aPt->mAwaited + aFirst, sAside.mAwaitedCount * sizeof(ulnAwaited));
    aPt->mAside[aPt->mAsideCount++] = sAside;
    unwrite(aDbc, aPt, aFirst);
    return 0;
}

// Room in the write block for aLength bytes of requests (and on IPCDA the block taken,
// with the closing byte of the message left free).
int32_t makeRoom(ulnFnContext *aFnContext, ulnDbc *aDbc, ulnPtContext *aPt, uint32_t aLength)
{
    cmiProtocolContext *sCm = &aPt->mCmiPtContext;
    if (isIPCDA(aDbc)) {
        if (ulnTakeIPCDABlock(aFnContext, aPt) != 0) {
            return -1;
        }
        if ((uint64_t)sCm->mWriteBlock->mCursor + aLength + 1 > sCm->mWriteBlock->mBlockSize) {
            (void)ulnError(aFnContext, ULN_EI_HY000_IPCDA_SIZE, (int32_t)CMB_BLOCK_DEFAULT_SIZE);
            return -1;
        }
        return 0;
    }
    // What is before them belongs to no statement and may leave as the message's start.
    if ((uint64_t)sCm->mWriteBlock->mCursor + aLength > sCm->mWriteBlock->mBlockSize &&
        cmiSend(sCm, 0, aDbc->mConnectionTimeoutUsec) != 0) {
        (void)ulnErrHandleCmError(aFnContext, nullptr);
        return -1;
    }
    return 0;
}

// The calls that go on with an execution stopped for data and so send what it holds with
// their own requests, whatever they end with.
bool continuesExecution(const ulnFnContext *aFnContext)
{
    return aFnContext->mFuncID == ULN_FID_PARAMDATA || aFnContext->mFuncID == ULN_FID_PUTDATA;
}

// The held requests from aFirst on, left in the write block since no other call came,
// are the calling call's to send and to read the replies of, as if put back.
void adopt(ulnDbc *aDbc, ulnPtContext *aPt, uint32_t aFirst)
{
    if (isIPCDA(aDbc)) {
        return;  // the taken shared block is sent and read as a whole
    }
    for (uint32_t i = aFirst; i < aPt->mAwaitedCount; i++) {
        aPt->mNeedReadProtocol += ulnPtContextRepliesOf(aDbc, aPt->mAwaited[i].mOpID);
    }
    aPt->mNeedFlush = 1;
}

// aAside's requests go back into the write block, where the message goes on.
int32_t putBack(ulnFnContext *aFnContext, ulnDbc *aDbc, ulnPtContext *aPt, ulnHeldAside *aAside)
{
    if (makeRoom(aFnContext, aDbc, aPt, aAside->mLength) != 0) {
        return -1;
    }
    if (!ulnPtContextReserve(aPt, aAside->mAwaitedCount)) {
        return refuse(aFnContext, ULN_EI_HY001_MEMORY, "ulnPtContextClaim");
    }
    cmiProtocolContext *sCm = &aPt->mCmiPtContext;
    cmbBlock           *sBlock = sCm->mWriteBlock;
    const uint16_t      sFrom = sBlock->mCursor;
    const uint16_t      sOldFrom = aAside->mAwaited[0].mFrom;
    int32_t             sReplies = 0;
    for (uint32_t i = 0; i < aAside->mAwaitedCount; i++) {
        ulnAwaited sRequest = aAside->mAwaited[i];
        sRequest.mMessage = aPt->mOpenMessage;
        sRequest.mSerial = sCm->mWriteHeader.mSerialNo;
        sRequest.mFrom = (uint16_t)(sFrom + (sRequest.mFrom - sOldFrom));
        aPt->mAwaited[aPt->mAwaitedCount++] = sRequest;
        sReplies += ulnPtContextRepliesOf(aDbc, sRequest.mOpID);
    }
    if (isIPCDA(aDbc)) {
        ulnRewriteIPCDARequests(aPt, aAside->mBytes, aAside->mLength, aAside->mAwaitedCount);
    } else {
        std::memcpy(sBlock->mData + sFrom, aAside->mBytes, aAside->mLength);
        sBlock->mCursor = (uint16_t)(sFrom + aAside->mLength);
        aPt->mNeedFlush = 1;
        aPt->mNeedReadProtocol += sReplies;
    }
    freeAside(aPt, aAside);
    return 0;
}

}  // namespace

int32_t ulnPtContextClaim(ulnFnContext *aFnContext, ulnPtContext *aPtContext)
{
    ulnDbc *sDbc = ulnDiagFindDbc(aFnContext->mHandle.mObj);
    if (sDbc == nullptr || aPtContext->mCmiPtContext.mWriteBlock == nullptr) {
        return 0;  // no link: nothing is written or held
    }
    uint32_t sFirst = 0;
    ulnStmt *sOwner = tailOwner(aPtContext, &sFirst);
    if (sOwner != nullptr && pendingCall(sOwner) != ULN_FID_NONE && !goesOnWith(aFnContext, sOwner) &&
        setAside(aFnContext, sDbc, aPtContext, sOwner, sFirst) != 0) {
        return -1;
    }
    ulnStmt *sCaller = ulnPtContextCaller(aFnContext);
    if (sCaller == nullptr || !goesOnWith(aFnContext, sCaller)) {
        return 0;
    }
    if (ulnHeldAside *sAside = asideOf(aPtContext, sCaller); sAside != nullptr) {
        return putBack(aFnContext, sDbc, aPtContext, sAside);
    }
    return 0;
}

void ulnPtContextAdoptHeld(ulnFnContext *aFnContext, ulnPtContext *aPtContext)
{
    // Every call opens the context: only the two that go on with an execution look further.
    if (!continuesExecution(aFnContext) || aPtContext->mCmiPtContext.mWriteBlock == nullptr) {
        return;
    }
    ulnDbc  *sDbc = ulnDiagFindDbc(aFnContext->mHandle.mObj);
    ulnStmt *sCaller = ulnPtContextCaller(aFnContext);
    uint32_t sFirst = 0;
    if (sDbc != nullptr && sCaller != nullptr && tailOwner(aPtContext, &sFirst) == sCaller) {
        adopt(sDbc, aPtContext, sFirst);
    }
}

int32_t ulnPtContextDropHeld(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt)
{
    ulnStmt *sStmt = aStmt->mParentStmt != nullptr ? aStmt->mParentStmt : aStmt;
    if (ulnHeldAside *sAside = asideOf(aPtContext, sStmt); sAside != nullptr) {
        markNotRun(aStmt, sAside->mAwaited, sAside->mAwaitedCount);
        freeAside(aPtContext, sAside);
        return 0;
    }
    uint32_t sFirst = 0;
    ulnDbc  *sDbc = aStmt->mParentDbc;
    if (aPtContext->mCmiPtContext.mWriteBlock == nullptr || sDbc == nullptr ||
        tailOwner(aPtContext, &sFirst) != sStmt) {
        return 0;
    }
    if (!takenBackWhole(aPtContext, sFirst)) {
        // The server reads their message already: it gets its end, and the replies are
        // the statement's.
        aPtContext->mNeedFlush = 1;
        aPtContext->mNeedReadProtocol = 1;
        return ulnFinalizeProtocolContext(aFnContext, aPtContext);
    }
    markNotRun(aStmt, aPtContext->mAwaited + sFirst, aPtContext->mAwaitedCount - sFirst);
    unwrite(sDbc, aPtContext, sFirst);
    return 0;
}

void ulnPtContextDropUnsentIPCDA(ulnPtContext *aPtContext)
{
    uint32_t sFirst = aPtContext->mAwaitedCount;
    while (sFirst > 0 && inOpenMessage(aPtContext, sFirst - 1)) {
        sFirst--;
    }
    // Whoever wrote them (the failed call, the statement whose held requests it took on),
    // their rows did not run; the last first, as markNotRun looks at them.
    for (uint32_t i = aPtContext->mAwaitedCount; i-- > sFirst;) {
        const ulnAwaited &sRequest = aPtContext->mAwaited[i];
        if (sRequest.mOwner != nullptr) {
            markNotRun(sRequest.mOwner, &sRequest, 1);
        }
    }
    ulnDropIPCDARequest(aPtContext);
}

void ulnPtContextForgetAside(ulnPtContext *aPtContext, ulnStmt *aStmt)
{
    if (ulnHeldAside *sAside = asideOf(aPtContext, aStmt); sAside != nullptr) {
        freeAside(aPtContext, sAside);
    }
}

void ulnPtContextDiscardHeld(ulnPtContext *aPtContext)
{
    while (aPtContext->mAsideCount > 0) {
        freeAside(aPtContext, &aPtContext->mAside[0]);
    }
    vqpMemFree(aPtContext->mAside);
    aPtContext->mAside = nullptr;
    aPtContext->mAsideCapacity = 0;
}
