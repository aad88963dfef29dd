// Descriptor handles: creation, initialisation, rewind and destruction, the record array
// and list, the associated statements and the piece-data contexts.

#include <cstring>
#include <new>

#include "cm/cmt/cmt.h"
#include "core/vqe/vqe.h"
#include "ul/uln/ulnDesc.h"
#include "ul/uln/ulnStmt.h"

namespace {

// The old first node is still reached through aHead->mNext when its back link is set, so that
// assignment must stay ahead of the one that makes aNode the first.
void listAddFirst(vqlListNode *aHead, vqlListNode *aNode)
{
    aNode->mNext = aHead->mNext;
    aNode->mPrev = aHead;
    aHead->mNext->mPrev = aNode;
    aHead->mNext = aNode;
}

// A head carries null data and an empty list's head points to itself, which is the end condition
// of the walks below.
void listInitHead(vqlListNode *aHead) { cmtListInitNode(aHead, nullptr); }

// A range test: it holds as long as the four kinds are numbered in one run with APD lowest and IPD
// highest.
bool isDescKind(uint32_t aKind) { return aKind >= ULN_DESC_TYPE_APD && aKind <= ULN_DESC_TYPE_IPD; }

// Copies the association nodes of aFrom to the end of aTo, each newly taken from aMemory.
int32_t copyAssociations(vqlListNode *aFrom, vqlListNode *aTo, uluMemory *aMemory)
{
    for (vqlListNode *sNode = aFrom->mNext; sNode != aFrom; sNode = sNode->mNext) {
        void *sSpace = nullptr;
        // A failure part way leaves the nodes copied so far linked in aTo; they belong to aMemory
        // and go with its rewind.
        if (aMemory->mOp->mMalloc(aMemory, &sSpace, sizeof(ulnStmtAssociatedWithDesc)) != 0) {
            return -1;
        }
        ulnStmtAssociatedWithDesc *sCopy = static_cast<ulnStmtAssociatedWithDesc *>(sSpace);
        cmtListInitNode(&sCopy->mList, sCopy);
        sCopy->mStmt = static_cast<ulnStmtAssociatedWithDesc *>(sNode->mData)->mStmt;
        // Adding at the end keeps the order of aFrom.
        cmtListAddLast(aTo, &sCopy->mList);
    }
    return 0;
}

}  // namespace

/* ---- descriptors ---- */

int32_t ulnDescCreate(ulnObject *aParentObject, ulnDesc **aDesc, uint32_t aDescType, uint32_t aAllocType)
{
    VQE_ASSERT(isDescKind(aDescType));
    VQE_ASSERT(aParentObject != nullptr);
    *aDesc = nullptr;
    // The descriptor gets its own memory object from the parent's pool and is itself allocated in
    // it. Destroying that object therefore frees the descriptor too, which is why each failure
    // path ends with mDestroyMyself and touches nothing afterwards.
    uluMemory *sMemory = nullptr;
    if (uluMemoryCreate(aParentObject->mPool, &sMemory) != 0) {
        return -1;
    }
    void *sSpace = nullptr;
    if (sMemory->mOp->mMalloc(sMemory, &sSpace, sizeof(ulnDesc)) != 0) {
        sMemory->mOp->mDestroyMyself(sMemory);
        return -1;
    }
    ulnDesc *sDesc = new (sSpace) ulnDesc();
    // Any allocation type other than explicit is taken as implicit. ulnDescInitialize later reads
    // the type back from this state.
    int16_t sState = aAllocType == ULN_DESC_ALLOCTYPE_EXPLICIT ? ULN_DESC_ALLOCTYPE_EXPLICIT : ULN_DESC_ALLOCTYPE_IMPLICIT;
    if (ulnObjectInitialize(&sDesc->mObj, ULN_OBJ_TYPE_DESC, aDescType, sState, aParentObject->mPool, sMemory) != 0) {
        sMemory->mOp->mDestroyMyself(sMemory);
        return -1;
    }
    sDesc->mObj.mLock = aParentObject->mLock;
    // The diagnostic records come from the pool the parent's diagnostic header uses, not from the
    // descriptor's own memory, so they need their own teardown when a later step fails.
    if (ulnCreateDiagHeader(&sDesc->mObj, aParentObject->mDiagHeader.mPool) != 0) {
        ulnObjectMarkDestroyed(&sDesc->mObj);
        sMemory->mOp->mDestroyMyself(sMemory);
        return -1;
    }
    void *sArray = nullptr;
    // The array is zeroed because a null slot means no record. It lives outside the memory object
    // so that it can be resized and survives a rewind.
    if (vqpMemCalloc(&sArray, ULN_DESC_REC_ARRAY_UNIT, sizeof(ulnDescRec *)) != 0 ||
        sMemory->mOp->mMarkSP(sMemory) != 0) {
        vqpMemFree(sArray);
        // The diagnostic header and the object's mark lie inside the descriptor, so both are dealt
        // with before the memory that holds them is destroyed.
        ulnDestroyDiagHeader(&sDesc->mObj.mDiagHeader, 0);
        ulnObjectMarkDestroyed(&sDesc->mObj);
        sMemory->mOp->mDestroyMyself(sMemory);
        return -1;
    }
    sDesc->mDescRecArray = static_cast<ulnDescRec **>(sArray);
    sDesc->mDescRecArraySize = ULN_DESC_REC_ARRAY_UNIT;
    // Taken once the descriptor itself is allocated, so a rewind to this savepoint gives back
    // records and list nodes but keeps the descriptor.
    sDesc->mInitialSPIndex = sMemory->mOp->mGetCurrentSP(sMemory);
    listInitHead(&sDesc->mAssociatedStmtList);
    listInitHead(&sDesc->mDescRecList);
    listInitHead(&sDesc->mPDContextList);
    listInitHead(&sDesc->mFreeDescRecList);
    *aDesc = sDesc;
    return 0;
}

// Puts the descriptor back to having no records. It forgets the lists without walking them, so it
// also works right after ulnDescRollBackToInitial, when the nodes' memory is already given back.
// Associations worth keeping must be saved before, and piece-data contexts are not finalized here.
int32_t ulnDescInitialize(ulnDesc *aDesc, ulnObject *aParentObject)
{
    int16_t sState = ULN_OBJ_GET_STATE(aDesc);
    VQE_ASSERT(sState == ULN_DESC_ALLOCTYPE_IMPLICIT || sState == ULN_DESC_ALLOCTYPE_EXPLICIT);
    listInitHead(&aDesc->mAssociatedStmtList);
    listInitHead(&aDesc->mDescRecList);
    listInitHead(&aDesc->mPDContextList);
    listInitHead(&aDesc->mFreeDescRecList);
    aDesc->mDescRecCount = 0;
    aDesc->mParentObject = aParentObject;
    // Stays null for a descriptor whose parent is a connection; the setters use this to tell
    // whether they can make new records.
    aDesc->mStmt = aParentObject != nullptr && aParentObject->mType == ULN_OBJ_TYPE_STMT
                       ? reinterpret_cast<ulnStmt *>(aParentObject)
                       : nullptr;
    aDesc->mAllocType = (uint32_t)sState;
    aDesc->mCount = 0;
    // The array keeps the size it has grown to; just its slots are cleared, since they may hold
    // addresses of records that a rewind gave back.
    std::memset(static_cast<void *>(aDesc->mDescRecArray), 0, aDesc->mDescRecArraySize * sizeof(ulnDescRec *));
    return 0;
}

// Sets the header fields an application can change to one row, column-wise binding and no arrays.
// ulnDescInitialize leaves these fields alone, so a full reset needs both calls.
int32_t ulnDescInitializeUserPart(ulnDesc *aDesc)
{
    aDesc->mArraySize = 1;
    aDesc->mBindType = 0;
    aDesc->mRowsProcessedPtr = nullptr;
    aDesc->mArrayStatusPtr = nullptr;
    aDesc->mBindOffsetPtr = nullptr;
    return 0;
}

// Gives back everything allocated since creation. The lists and the array still hold the old
// addresses afterwards, so ulnDescInitialize has to follow before anything reads them.
int32_t ulnDescRollBackToInitial(ulnDesc *aDesc)
{
    uluMemory *sMemory = aDesc->mObj.mMemory;
    return sMemory->mOp->mFreeToSP(sMemory, aDesc->mInitialSPIndex) == 0 ? 0 : -1;
}

int32_t ulnDescDestroy(ulnDesc *aDesc)
{
    VQE_ASSERT(aDesc != nullptr);
    VQE_ASSERT(ULN_OBJ_GET_TYPE(aDesc) == ULN_OBJ_TYPE_DESC);
    vqpMemFree(aDesc->mDescRecArray);
    // With a null array and size 0, ulnDescGetDescRec answers null, even if the call ends early
    // below.
    aDesc->mDescRecArray = nullptr;
    aDesc->mDescRecArraySize = 0;
    // Contexts are embedded in records, so they are finalized while the descriptor's memory still
    // exists.
    ulnDescRemoveAllPDContext(aDesc);
    if (ulnDestroyDiagHeader(&aDesc->mObj.mDiagHeader, 0) != 0) {
        return -1;
    }
    // The pointer is copied out first because the descriptor lies in the memory being destroyed.
    uluMemory *sMemory = aDesc->mObj.mMemory;
    ulnObjectMarkDestroyed(&aDesc->mObj);
    sMemory->mOp->mDestroyMyself(sMemory);
    return 0;
}

/* ---- records in the array and the list ---- */

int32_t ulnDescAddDescRec(ulnDesc *aDesc, ulnDescRec *aDescRec)
{
    uint32_t sIndex = aDescRec->mIndex;
    if (sIndex >= aDesc->mDescRecArraySize) {
        // Grows by whole units, just enough to hold the index: with size 50, index 50 gives (0 /
        // 50 + 1) * 50 = 50 more slots, and index 120 gives (70 / 50 + 1) * 50 = 100 more, for 150
        // in all.
        uint32_t sGrowth = ((sIndex - aDesc->mDescRecArraySize) / ULN_DESC_REC_ARRAY_UNIT + 1) * ULN_DESC_REC_ARRAY_UNIT;
        uint32_t sNewSize = aDesc->mDescRecArraySize + sGrowth;
        void *sArray = aDesc->mDescRecArray;
        if (vqpMemRealloc(&sArray, (size_t)sNewSize * sizeof(ulnDescRec *)) != 0) {
            return -1;
        }
        aDesc->mDescRecArray = static_cast<ulnDescRec **>(sArray);
        // The new slots hold arbitrary bytes after the reallocation, and lookups take any non-null
        // slot for a record.
        std::memset(static_cast<void *>(aDesc->mDescRecArray + aDesc->mDescRecArraySize), 0,
                    (size_t)sGrowth * sizeof(ulnDescRec *));
        aDesc->mDescRecArraySize = sNewSize;
    }
    // The slot is written without looking at what it held, so the caller adds a number that has no
    // record yet.
    aDesc->mDescRecArray[sIndex] = aDescRec;
    cmtListAddLast(&aDesc->mDescRecList, &aDescRec->mList);
    aDesc->mDescRecCount++;
    // A bookmark record, number 0, is counted in mDescRecCount but never raises mCount.
    if (sIndex > aDesc->mCount) {
        aDesc->mCount = (uint16_t)sIndex;
    }
    return 0;
}

int32_t ulnDescRemoveDescRec(ulnDesc *aDesc, ulnDescRec *aDescRec, uint32_t aKeep)
{
    uint32_t sIndex = aDescRec->mIndex;
    if (cmtListIsEmpty(&aDesc->mDescRecList) || sIndex >= aDesc->mDescRecArraySize) {
        return -1;
    }
    aDesc->mDescRecArray[sIndex] = nullptr;
    cmtListRemove(&aDescRec->mList);
    aDesc->mDescRecCount--;
    // Removing the highest record lowers mCount to the next one in use: with records 1, 2 and 5,
    // removing 5 passes the empty slots 4 and 3 and stops at 2. Removing a lower record leaves
    // mCount as it is.
    if (sIndex == aDesc->mCount) {
        uint16_t sCount = 0;
        for (uint32_t i = sIndex; i > 0; i--) {
            if (aDesc->mDescRecArray[i - 1] != nullptr) {
                sCount = (uint16_t)(i - 1);
                break;
            }
        }
        aDesc->mCount = sCount;
    }
    // Without keep the record is in no list, and its memory comes back at the next rewind.
    if (aKeep == 1) {
        cmtListAddLast(&aDesc->mFreeDescRecList, &aDescRec->mList);
    }
    return 0;
}

// Searches downwards from the smaller of aStartIndex and mCount. The result 0 means that no record
// from 1 up was found; a bookmark record is not looked at.
uint16_t ulnDescFindHighestBoundIndex(ulnDesc *aDesc, uint16_t aStartIndex)
{
    uint32_t sIndex = aStartIndex < aDesc->mCount ? aStartIndex : aDesc->mCount;
    for (; sIndex > 0; sIndex--) {
        if (sIndex < aDesc->mDescRecArraySize && aDesc->mDescRecArray[sIndex] != nullptr) {
            return (uint16_t)sIndex;
        }
    }
    return 0;
}

/* ---- associated statements ---- */

int32_t ulnDescAddStmtToAssociatedStmtList(ulnStmt *aStmt, ulnDesc *aDesc)
{
    VQE_ASSERT(aStmt != nullptr);
    VQE_ASSERT(aDesc != nullptr);
    uluMemory *sMemory = aDesc->mObj.mMemory;
    void *sSpace = nullptr;
    if (sMemory->mOp->mMalloc(sMemory, &sSpace, sizeof(ulnStmtAssociatedWithDesc)) != 0) {
        return -1;
    }
    ulnStmtAssociatedWithDesc *sNode = static_cast<ulnStmtAssociatedWithDesc *>(sSpace);
    cmtListInitNode(&sNode->mList, sNode);
    sNode->mStmt = aStmt;
    // No check for an earlier entry is made: a statement added twice has two nodes, and the
    // removal below takes out both.
    listAddFirst(&aDesc->mAssociatedStmtList, &sNode->mList);
    return 0;
}

int32_t ulnDescRemoveStmtFromAssociatedStmtList(ulnStmt *aStmt, ulnDesc *aDesc)
{
    VQE_ASSERT(aStmt != nullptr);
    VQE_ASSERT(aDesc != nullptr);
    vqlListNode *sNode = aDesc->mAssociatedStmtList.mNext;
    while (sNode != &aDesc->mAssociatedStmtList) {
        // The successor is read before the node is unlinked, so the walk can go on. A statement
        // that is not in the list is no error.
        vqlListNode *sNext = sNode->mNext;
        if (static_cast<ulnStmtAssociatedWithDesc *>(sNode->mData)->mStmt == aStmt) {
            cmtListRemove(sNode);
        }
        sNode = sNext;
    }
    return 0;
}

namespace {

// Frees the saved association nodes (heap copies) and empties their list.
void freeSavedAssociations(vqlListNode *aSavedList)
{
    while (aSavedList->mNext != aSavedList) {
        vqlListNode *sNode = aSavedList->mNext;
        // Unlinked before it is freed, because the list node is part of the block that mData
        // points to.
        cmtListRemove(sNode);
        vqpMemFree(sNode->mData);
    }
}

}  // namespace

int32_t ulnDescSaveAssociatedStmtList(ulnDesc *aDesc, uluMemory *aMemory, vqlListNode *aSavedList,
                                      uint32_t *aSavepoint)
{
    // The copies live on the heap, not under a savepoint of aMemory: rewinding aMemory to
    // it would also give back what its owner allocated after its last savepoint and still
    // uses, and a chunk given back is soon handed to another handle of the connection.
    *aSavepoint = aMemory->mOp->mGetCurrentSP(aMemory);
    listInitHead(aSavedList);
    for (vqlListNode *sNode = aDesc->mAssociatedStmtList.mNext; sNode != &aDesc->mAssociatedStmtList;
         sNode = sNode->mNext) {
        void *sSpace = nullptr;
        if (vqpMemAlloc(&sSpace, sizeof(ulnStmtAssociatedWithDesc)) != 0) {
            // A failed save leaves the saved list empty and no heap copy behind.
            freeSavedAssociations(aSavedList);
            return -1;
        }
        ulnStmtAssociatedWithDesc *sCopy = static_cast<ulnStmtAssociatedWithDesc *>(sSpace);
        cmtListInitNode(&sCopy->mList, sCopy);
        sCopy->mStmt = static_cast<ulnStmtAssociatedWithDesc *>(sNode->mData)->mStmt;
        cmtListAddLast(aSavedList, &sCopy->mList);
    }
    return 0;
}

// Meant to run after the descriptor's memory was rewound: the old list is dropped unread and
// rebuilt from the heap copies in the same order. The copies are freed whether or not the rebuild
// succeeds, so a save can be recovered once.
int32_t ulnDescRecoverAssociatedStmtList(ulnDesc *aDesc, uluMemory *aMemory, vqlListNode *aSavedList,
                                         uint32_t aSavepoint)
{
    listInitHead(&aDesc->mAssociatedStmtList);
    int32_t sResult = copyAssociations(aSavedList, &aDesc->mAssociatedStmtList, aDesc->mObj.mMemory);
    freeSavedAssociations(aSavedList);
    // aMemory was not rewound by the save: it only has to be where the save found it.
    if (aMemory->mOp->mGetCurrentSP(aMemory) != aSavepoint) {
        sResult = -1;
    }
    return sResult;
}

/* ---- piece-data contexts ---- */

void ulnDescAddPDContext(ulnDesc *aDesc, ulnPDContext *aContext)
{
    // A context is in the list once: adding it again would cut the list.
    cmtListRemove(&aContext->mList);
    // The node's data is set to the context again, since ulnDescRemoveAllPDContext finds the
    // context through it.
    cmtListInitNode(&aContext->mList, aContext);
    listAddFirst(&aDesc->mPDContextList, &aContext->mList);
}

void ulnDescRemovePDContext(ulnDesc *aDesc, ulnPDContext *aContext)
{
    (void)aDesc;
    cmtListRemove(&aContext->mList);
}

// Takes the first context anew each round until the list is empty, finalizing each one before it
// is unlinked.
void ulnDescRemoveAllPDContext(ulnDesc *aDesc)
{
    while (!cmtListIsEmpty(&aDesc->mPDContextList)) {
        ulnPDContext *sContext = static_cast<ulnPDContext *>(aDesc->mPDContextList.mNext->mData);
        ulnPDContextFinalize(sContext);
        cmtListRemove(&sContext->mList);
    }
}

/* ---- checks ---- */

int32_t ulnDescCheckConsistency(ulnDesc *aDesc)
{
    return aDesc->mObj.mDescType == ULN_DESC_TYPE_IRD ? -1 : 0;
}

// aArraySize is the end of the range, not a number of entries: start 2 with size 5 writes rows 2,
// 3 and 4, and a start at or past the size writes nothing. Without a status array there is nothing
// to fill.
void ulnDescInitStatusArrayValues(ulnDesc *aDesc, uint32_t aStartIndex, uint32_t aArraySize, uint16_t aValue)
{
    VQE_ASSERT(aDesc->mObj.mDescType == ULN_DESC_TYPE_IRD || aDesc->mObj.mDescType == ULN_DESC_TYPE_IPD);
    VQE_ASSERT(aArraySize > 0);
    if (aDesc->mArrayStatusPtr == nullptr) {
        return;
    }
    for (uint32_t i = aStartIndex; i < aArraySize; i++) {
        aDesc->mArrayStatusPtr[i] = aValue;
    }
}
