// Deferred calls: the nodes a coordinator hangs on its nodes' statements and connections,
// the walk that runs them at the driver's fixed points, and row-buffer execution.
#include "ul/ulsd/ulsd.h"

#include <cstring>
#include <new>

#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnEndTran.h"
#include "ul/uln/ulnExecute.h"
#include "ul/uln/ulnObject.h"
#include "ul/uln/ulnOdbc.h"
#include "ul/uln/ulnPrepare.h"
#include "ul/uln/ulnStmt.h"

namespace {

// Nodes of index 10, 20, ... carry the walk on to the node behind them.
constexpr int32_t kWalkStride = 10;

ulnDbc *dbcOf(const ulsdCallbackNode *aNode)
{
    return aNode->mDbc != nullptr ? aNode->mDbc : aNode->mStmt != nullptr ? aNode->mStmt->mParentDbc : nullptr;
}

// The list head a node's own handle keeps: its statement's, or for kinds 5 and 6 its
// connection's.
ulsdCallbackNode **ownerList(ulsdCallbackNode *aNode);

// Posts a refusal of adding aName's node on the node's connection.
void refuse(const char *aName, const ulsdCallbackNode &aNode, const char *aReason)
{
    ulnDbc *sDbc = dbcOf(&aNode);
    if (sDbc != nullptr) {
        ulnFnContext sFnContext;
        ulnInitFnContext(&sFnContext, ULN_FID_NONE, sDbc, ULN_OBJ_TYPE_DBC);
        (void)ulnError(&sFnContext, ULN_EI_HY000_SHARD_REASON, aName, aReason);
    }
}

// A node in front of *aList, or -1 with the reason on the node's connection: memory ran
// out, or the list is its own connection's or its own statement's. Such a list runs
// inside a call on that connection, under its lock and between a request and its reply,
// where the node's own call can never run.
int32_t addNode(const char *aName, const ulsdCallbackNode &aNode, ulsdCallbackNode **aList)
{
    ulnDbc *sDbc = dbcOf(&aNode);
    if (sDbc != nullptr && (aList == ulsdDbcCallList(sDbc) ||
                            (aNode.mStmt != nullptr && aList == ulsdStmtCallList(aNode.mStmt)))) {
        refuse(aName, aNode, "a deferred call cannot wait on its own handle");
        return -1;
    }
    ulsdCallbackNode *sNode = new (std::nothrow) ulsdCallbackNode(aNode);
    if (sNode == nullptr) {
        refuse(aName, aNode, "Alloc node stmt memory error");
        return -1;
    }
    sNode->mIndex = *aList != nullptr ? (*aList)->mIndex + 1 : 0;
    sNode->mNext = *aList;
    sNode->mList = aList;
    *aList = sNode;
    return 0;
}

ulsdCallbackNode makeNode(int32_t aKind, int32_t aNumber, ulnStmt *aStmt, ulnDbc *aDbc)
{
    ulsdCallbackNode sNode = {};
    sNode.mKind = aKind;
    sNode.mNumber = aNumber;
    sNode.mResult = aKind == ULSD_CALLBACK_END_TRAN ? ULSD_CALLBACK_NOT_RUN : 0;
    sNode.mStmt = aStmt;
    sNode.mDbc = aDbc;
    return sNode;
}

template <typename T>
T *argPtr(uint64_t aSlot)
{
    return reinterpret_cast<T *>(static_cast<uintptr_t>(aSlot));
}

uint64_t slotOf(const void *aPointer) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(aPointer)); }

// The call of a node, by kind; its return code. Kinds outside 1 to 6 run nothing.
bool runNode(ulsdCallbackNode *aNode, int16_t *aResult)
{
    const uint64_t *sArgs = aNode->mArgs;
    switch (aNode->mKind) {
    case ULSD_CALLBACK_PREPARE:
        *aResult = ulnPrepare(aNode->mStmt, argPtr<char>(sArgs[0]), (int32_t)sArgs[1], nullptr);
        return true;
    case ULSD_CALLBACK_EXECUTE_ROWS:
        *aResult = ulsdExecuteForMtDataRows(aNode->mStmt, argPtr<uint8_t>(sArgs[0]), (uint32_t)sArgs[1],
                                            argPtr<uint32_t>(sArgs[2]), argPtr<uint32_t>(sArgs[3]),
                                            (uint16_t)sArgs[4]);
        return true;
    case ULSD_CALLBACK_EXECUTE_MT:
        *aResult = ulsdExecuteForMtData(aNode->mStmt);
        return true;
    case ULSD_CALLBACK_EXECUTE:
        *aResult = ulnExecute(aNode->mStmt);
        return true;
    case ULSD_CALLBACK_PREPARE_TRAN:
        *aResult = ulsdShardPrepareTran(aNode->mDbc, (uint32_t)sArgs[0], argPtr<uint8_t>(sArgs[1]),
                                        argPtr<uint8_t>(sArgs[2]));
        return true;
    case ULSD_CALLBACK_END_TRAN:
        *aResult = ulnEndTran(SQL_HANDLE_DBC, aNode->mDbc, (int16_t)sArgs[0]);
        return true;
    default:
        return false;
    }
}

// The list head the node hangs on: its statement's, or for kinds 5 and 6 its connection's.
ulsdCallbackNode **ownerList(ulsdCallbackNode *aNode)
{
    if (aNode->mKind == ULSD_CALLBACK_PREPARE_TRAN || aNode->mKind == ULSD_CALLBACK_END_TRAN) {
        return aNode->mDbc != nullptr ? ulsdDbcCallList(aNode->mDbc) : nullptr;
    }
    return aNode->mStmt != nullptr ? ulsdStmtCallList(aNode->mStmt) : nullptr;
}

}  // namespace

ulsdCallbackNode **ulsdStmtCallList(ulnStmt *aStmt)
{
    return reinterpret_cast<ulsdCallbackNode **>(&aStmt->mShardStmtCxt.mCallList);
}

ulsdCallbackNode **ulsdDbcCallList(ulnDbc *aDbc) { return &aDbc->mShardDbcCxt.mCallList; }

int32_t ulsdPrepareAddCallback(int32_t aNumber, ulnStmt *aStmt, char *aText, int32_t aLength, ulsdCallbackNode **aList)
{
    ulsdCallbackNode sNode = makeNode(ULSD_CALLBACK_PREPARE, aNumber, aStmt, nullptr);
    sNode.mArgs[0] = slotOf(aText);
    sNode.mArgs[1] = (uint32_t)aLength;
    return addNode("ulsdPrepareAddCallback", sNode, aList);
}

int32_t ulsdExecuteForMtDataRowsAddCallback(int32_t aNumber, ulnStmt *aStmt, uint8_t *aRowBuffer, uint32_t aRowLength,
                                            uint32_t *aOffsets, uint32_t *aSizes, uint16_t aColumnCount,
                                            ulsdCallbackNode **aList)
{
    ulsdCallbackNode sNode = makeNode(ULSD_CALLBACK_EXECUTE_ROWS, aNumber, aStmt, nullptr);
    sNode.mArgs[0] = slotOf(aRowBuffer);
    sNode.mArgs[1] = aRowLength;
    sNode.mArgs[2] = slotOf(aOffsets);
    sNode.mArgs[3] = slotOf(aSizes);
    sNode.mArgs[4] = aColumnCount;
    return addNode("ulsdExecuteForMtDataRowsAddCallback", sNode, aList);
}

int32_t ulsdExecuteForMtDataAddCallback(int32_t aNumber, ulnStmt *aStmt, ulsdCallbackNode **aList)
{
    return addNode("ulsdExecuteForMtDataAddCallback", makeNode(ULSD_CALLBACK_EXECUTE_MT, aNumber, aStmt, nullptr),
                   aList);
}

int32_t ulsdExecuteAddCallback(int32_t aNumber, ulnStmt *aStmt, ulsdCallbackNode **aList)
{
    return addNode("ulsdExecuteAddCallback", makeNode(ULSD_CALLBACK_EXECUTE, aNumber, aStmt, nullptr), aList);
}

int32_t ulsdPrepareTranAddCallback(int32_t aNumber, ulnDbc *aDbc, uint32_t aXidLength, uint8_t *aXid,
                                   uint8_t *aReadOnly, ulsdCallbackNode **aList)
{
    ulsdCallbackNode sNode = makeNode(ULSD_CALLBACK_PREPARE_TRAN, aNumber, nullptr, aDbc);
    sNode.mArgs[0] = aXidLength;
    sNode.mArgs[1] = slotOf(aXid);
    sNode.mArgs[2] = slotOf(aReadOnly);
    return addNode("ulsdPrepareTranAddCallback", sNode, aList);
}

int32_t ulsdEndTranAddCallback(int32_t aNumber, ulnDbc *aDbc, int16_t aCompletionType, ulsdCallbackNode **aList)
{
    ulsdCallbackNode sNode = makeNode(ULSD_CALLBACK_END_TRAN, aNumber, nullptr, aDbc);
    sNode.mArgs[0] = (uint16_t)aCompletionType;
    return addNode("ulsdEndTranAddCallback", sNode, aList);
}

namespace {

// The walk as the coordinator relies on it: the head leaves its list and runs; a head
// whose index is a multiple of ten empties the list and carries the walk on to the node
// behind it, whose index drops by one. A walk inside a call on aBusy (null: none) runs no
// node whose call is on that connection: it would wait for the lock the walk runs under.
// Such a node is refused (SQL_ERROR) and the walk goes on to the node behind it.
void walk(ulsdCallbackNode *aNode, const ulnDbc *aBusy)
{
    for (ulsdCallbackNode *sNode = aNode; sNode != nullptr;) {
        if (aBusy != nullptr && dbcOf(sNode) == aBusy) {
            sNode->mResult = SQL_ERROR;
            sNode = sNode->mNext;
            continue;
        }
        const bool         sCarriesOn = sNode->mIndex % kWalkStride == 0;
        ulsdCallbackNode **sOwner = ownerList(sNode);
        if (sOwner != nullptr) {
            *sOwner = sCarriesOn ? nullptr : sNode->mNext;
        }
        int16_t sResult = 0;
        if (runNode(sNode, &sResult)) {
            sNode->mResult = sResult;
        }
        if (!sCarriesOn || sNode->mNext == nullptr) {
            return;
        }
        sNode = sNode->mNext;
        sNode->mIndex--;
    }
}

// The walk of a handle's list: the nodes leave that list before any runs, so it never
// keeps pointing at nodes the coordinator frees afterwards.
void walkList(ulsdCallbackNode **aList, const ulnDbc *aBusy)
{
    ulsdCallbackNode *sHead = *aList;
    if (sHead != nullptr) {
        *aList = nullptr;
        walk(sHead, aBusy);
    }
}

bool inChain(const ulsdCallbackNode *aNode, const ulsdCallbackNode *aChain)
{
    for (; aChain != nullptr; aChain = aChain->mNext) {
        if (aChain == aNode) {
            return true;
        }
    }
    return false;
}

// Empties a list that points into the chain about to be freed.
void clearIfInto(ulsdCallbackNode **aList, const ulsdCallbackNode *aChain)
{
    if (aList != nullptr && *aList != nullptr && inChain(*aList, aChain)) {
        *aList = nullptr;
    }
}

}  // namespace

void ulsdDoCallback(ulsdCallbackNode *aNode) { walk(aNode, nullptr); }

void ulsdStmtCallback(ulnStmt *aStmt) { walkList(ulsdStmtCallList(aStmt), aStmt->mParentDbc); }

void ulsdDbcCallback(ulnDbc *aDbc) { walkList(ulsdDbcCallList(aDbc), aDbc); }

void ulsdReDoCallback(ulsdCallbackNode *aNode)
{
    int16_t sResult = 0;
    if (runNode(aNode, &sResult)) {
        aNode->mResult = sResult;
    }
}

int16_t ulsdGetResultCallback(int32_t aNumber, ulsdCallbackNode *aList, uint8_t aReDo)
{
    for (ulsdCallbackNode *sNode = aList; sNode != nullptr; sNode = sNode->mNext) {
        if (sNode->mNumber == aNumber) {
            if (aReDo == 1 && sNode->mResult == ULSD_CALLBACK_NOT_RUN) {
                ulsdReDoCallback(sNode);
            }
            return sNode->mResult;
        }
    }
    return ULSD_CALLBACK_NO_NODE;
}

// The lists a chain can hang on (the one each node was added to, and the own lists the
// walk handed the rest to) are emptied before its nodes are freed.
void ulsdRemoveCallback(ulsdCallbackNode *aList)
{
    for (ulsdCallbackNode *sNode = aList; sNode != nullptr; sNode = sNode->mNext) {
        clearIfInto(sNode->mList, aList);
        clearIfInto(ownerList(sNode), aList);
    }
    while (aList != nullptr) {
        ulsdCallbackNode *sNext = aList->mNext;
        delete aList;
        aList = sNext;
    }
}

int16_t ulsdExecuteForMtData(ulnStmt *aStmt)
{
    ulnShardStmtContext *sCxt = &aStmt->mShardStmtCxt;
    sCxt->mRowBufferMode = 1;
    sCxt->mRowBuffer = nullptr;
    sCxt->mRowLength = 0;
    sCxt->mColumnCount = 0;
    return ulnExecute(aStmt);
}

int16_t ulsdExecuteForMtDataRows(ulnStmt *aStmt, uint8_t *aRowBuffer, uint32_t aRowLength, uint32_t *aOffsets,
                                 uint32_t *aSizes, uint16_t aColumnCount)
{
    if (aStmt == nullptr || aRowBuffer == nullptr || aOffsets == nullptr || aSizes == nullptr || aRowLength == 0 ||
        aColumnCount < 1 || !ulsdRowColumnsFit(aStmt, aColumnCount)) {
        return SQL_ERROR;
    }
    int16_t              sRc = ulnExecute(aStmt);
    ulnShardStmtContext *sCxt = &aStmt->mShardStmtCxt;
    if (ulnSucceeded(sRc)) {
        sCxt->mRowBuffer = aRowBuffer;
        sCxt->mRowLength = aRowLength;
        sCxt->mColumnCount = aColumnCount;
        std::memcpy(sCxt->mColumnOffsets, aOffsets, sizeof(uint32_t) * aColumnCount);
        std::memcpy(sCxt->mColumnSizes, aSizes, sizeof(uint32_t) * aColumnCount);
        sCxt->mRowBufferMode = 1;
    } else {
        sCxt->mRowBufferMode = 0;
        sCxt->mRowBuffer = nullptr;
        sCxt->mRowLength = 0;
        sCxt->mColumnCount = 0;
    }
    return sRc;
}
