// The statement's results and the buffers it owns.

#include "ul/uln/ulnStmt.h"

#include <cstring>

#include "ul/uln/ulnAnalyzeStmt.h"
#include "ul/uln/ulnDesc.h"
#include "ul/uln/ulnOdbc.h"

namespace {

// Free-then-allocate growth: the old contents are discarded. On failure the buffer is
// gone and its capacity 0.
template <typename T>
int32_t ulnStmtEnsureAlloc(T **aBuffer, int32_t *aCapacity, int32_t aRequested, size_t aElementSize)
{
    // A request that fits, zero included, succeeds and leaves buffer and contents alone; the old
    // contents are lost only when the buffer grows. With capacity 0, a request for 0 returns
    // success while the pointer may still be null.
    if (*aCapacity >= aRequested) {
        return 0;
    }
    // Freeing first keeps old and new blocks from existing side by side. Pointer and capacity are
    // cleared before the allocation, so a failure below leaves a consistent empty buffer.
    vqpMemFree(*aBuffer);
    *aBuffer = nullptr;
    *aCapacity = 0;
    void *sNew = nullptr;
    // Capacity counts elements, not bytes: 100 elements of a uint16_t buffer ask for 200 bytes.
    // The sign is tested before the cast, which would turn a negative count into a huge size.
    if (aRequested < 0 || !VQP_RC_IS_SUCCESS(vqpMemAlloc(&sNew, (size_t)aRequested * aElementSize))) {
        return -1;
    }
    *aBuffer = static_cast<T *>(sNew);
    *aCapacity = aRequested;
    return 0;
}

// Clears the capacity together with the pointer, so a later ulnStmtEnsureAlloc allocates again
// instead of trusting a stale size.
template <typename T>
void ulnStmtFreeBuffer(T **aBuffer, int32_t *aCapacity)
{
    vqpMemFree(*aBuffer);
    *aBuffer = nullptr;
    *aCapacity = 0;
}

ulnResult *ulnResultOf(vqlListNode *aNode) { return static_cast<ulnResult *>(aNode->mData); }

}  // namespace

// The new entry belongs to no list until ulnStmtAddResult links it.
ulnResult *ulnResultCreate(ulnStmt *aStmt)
{
    uluMemory *sMemory = aStmt->mObj.mMemory;
    void      *sEntry = nullptr;
    if (sMemory->mOp->mMalloc(sMemory, &sEntry, sizeof(ulnResult)) != 0) {
        return nullptr;
    }
    ulnResult *sResult = static_cast<ulnResult *>(sEntry);
    // The node starts linked to itself, and mData points back to the entry so that ulnResultOf can
    // get from a list node to its result.
    sResult->mList.mPrev = &sResult->mList;
    sResult->mList.mNext = &sResult->mList;
    sResult->mList.mData = sResult;
    sResult->mType = 0;
    sResult->mFromRowNumber = 0;
    sResult->mToRowNumber = 0;
    sResult->mAffectedRowCount = -1;
    sResult->mFetchedRowCount = 0;
    return sResult;
}

// The list is circular with the head as sentinel: the head's mPrev is the tail, and the last
// node's mNext is the head. The node's own links are overwritten, so it must not be in another
// list.
static void ulnStmtListAppend(vqlListNode *aHead, vqlListNode *aNode)
{
    if (aHead->mNext == nullptr) {  // a zero-filled head is an empty list
        aHead->mNext = aHead;
        aHead->mPrev = aHead;
    }
    // The old tail is read from aHead->mPrev, so that field may change only in the last step.
    // Appending B after A links A to B and B to the head; in an empty list the head itself plays
    // the old tail.
    aNode->mPrev = aHead->mPrev;
    aNode->mNext = aHead;
    aHead->mPrev->mNext = aNode;
    aHead->mPrev = aNode;
}

// Empty has two forms: a zero-filled head never appended to, and a head linked to itself after its
// last node was unlinked.
static bool ulnStmtListIsEmpty(const vqlListNode *aHead) { return aHead->mNext == nullptr || aHead->mNext == aHead; }

void ulnStmtAddResult(ulnStmt *aStmt, ulnResult *aResult) { ulnStmtListAppend(&aStmt->mResultList, &aResult->mList); }

void ulnStmtFreeAllResult(ulnStmt *aStmt)
{
    while (!ulnStmtListIsEmpty(&aStmt->mResultList)) {
        vqlListNode *sNode = aStmt->mResultList.mNext;
        // The node is unlinked before the append, which overwrites the links its neighbours are
        // reached through.
        sNode->mPrev->mNext = sNode->mNext;
        sNode->mNext->mPrev = sNode->mPrev;
        ulnStmtListAppend(&aStmt->mResultFreeList, sNode);
    }
    // A current result left set would now point into the free list, and a walk from it would never
    // meet the result list's head.
    aStmt->mCurrentResult = nullptr;
    aStmt->mCurrentResultRowNumber = 0;
}

// Advances only the row number. mCurrentResult is left to the caller, which must store the
// returned result there; while it is null, each call starts again at the first result.
ulnResult *ulnStmtGetNextResult(ulnStmt *aStmt)
{
    if (ulnStmtListIsEmpty(&aStmt->mResultList)) {
        return nullptr;
    }
    ulnResult *sCurrent = aStmt->mCurrentResult;
    if (sCurrent == nullptr) {
        ulnResult *sFirst = ulnResultOf(aStmt->mResultList.mNext);
        aStmt->mCurrentResultRowNumber = sFirst->mFromRowNumber + 1;
        return sFirst;
    }
    // A result is returned once for each row it covers. For rows 0 to 2 the number becomes 1 on
    // entry, then 2, then 3; as 3 exceeds 2, the next call moves to the following result.
    if (aStmt->mCurrentResultRowNumber <= sCurrent->mToRowNumber) {
        aStmt->mCurrentResultRowNumber++;
        return sCurrent;
    }
    // At the end the row number is left unchanged, so further calls return null too.
    if (sCurrent->mList.mNext == &aStmt->mResultList) {
        return nullptr;
    }
    ulnResult *sNext = ulnResultOf(sCurrent->mList.mNext);
    aStmt->mCurrentResultRowNumber = sNext->mFromRowNumber + 1;
    return sNext;
}

vqp_bool_t ulnStmtIsLastResult(ulnStmt *aStmt)
{
    ulnResult *sCurrent = aStmt->mCurrentResult;
    if (sCurrent == nullptr) {
        return VQP_TRUE;
    }
    if (sCurrent->mList.mNext != &aStmt->mResultList) {
        return VQP_FALSE;
    }
    if (aStmt->mCurrentResultRowNumber < sCurrent->mToRowNumber) {
        return VQP_FALSE;
    }
    // Without this case the comparison below would be against -1, which the unsigned set number
    // never equals, and the answer would be false.
    if (aStmt->mResultSetCount == 0) {
        return VQP_TRUE;
    }
    // Set numbers start at 0: with three result sets, number 2 is the last.
    return aStmt->mCurrentResultSetNumber == aStmt->mResultSetCount - 1 ? VQP_TRUE : VQP_FALSE;
}

int32_t ulnStmtAllocChunk(ulnStmt *aStmt, uint32_t aSize, uint8_t **aData)
{
    if (aStmt->mChunk.mData == nullptr || aStmt->mChunk.mSize < aSize) {
        // The recorded size is a minimum: with no chunk yet, mSize 30720 and a request for 100,
        // 30720 bytes are taken. The old chunk's bytes are not copied, and mUsed and mRowCount are
        // not adjusted.
        uint32_t   sSize = aSize > aStmt->mChunk.mSize ? aSize : aStmt->mChunk.mSize;
        uluMemory *sMemory = aStmt->mObj.mMemory;
        void      *sData = nullptr;
        if (sMemory->mOp->mMalloc(sMemory, &sData, sSize) != 0) {
            return -1;
        }
        aStmt->mChunk.mData = static_cast<uint8_t *>(sData);
        aStmt->mChunk.mSize = sSize;
    }
    *aData = aStmt->mChunk.mData;
    return 0;
}

int32_t ulnStmtEnsureAllocPrepareTextBuf(ulnStmt *aStmt, int32_t aSize)
{
    return ulnStmtEnsureAlloc(&aStmt->mPrepareTextBuf, &aStmt->mPrepareTextBufSize, aSize, 1);
}

int32_t ulnStmtEnsureAllocDeferredQstr(ulnStmt *aStmt, int32_t aSize)
{
    int32_t sRc = ulnStmtEnsureAlloc(&aStmt->mDeferredQstr, &aStmt->mDeferredQstrSize, aSize, 1);
    if (sRc != 0) {
        // A failed growth has already freed the text, so the old length would describe bytes that
        // are gone.
        aStmt->mDeferredQstrLen = 0;
    }
    return sRc;
}

int32_t ulnStmtEnsureAllocQstrForUpdate(ulnStmt *aStmt, int32_t aSize)
{
    // The length is reset even when the buffer already fits, so any earlier text counts as gone
    // whatever the outcome.
    aStmt->mQstrForUpdateLen = 0;
    return ulnStmtEnsureAlloc(&aStmt->mQstrForUpdate, &aStmt->mQstrForUpdateSize, aSize, 1);
}

int32_t ulnStmtEnsureAllocQstrForDelete(ulnStmt *aStmt, int32_t aSize)
{
    aStmt->mQstrForDeleteLen = 0;
    return ulnStmtEnsureAlloc(&aStmt->mQstrForDelete, &aStmt->mQstrForDeleteSize, aSize, 1);
}

int32_t ulnStmtEnsureAllocRowsetParamBuf(ulnStmt *aStmt, int32_t aSize)
{
    return ulnStmtEnsureAlloc(&aStmt->mRowsetParamBuf, &aStmt->mRowsetParamBufSize, aSize, 1);
}

int32_t ulnStmtEnsureAllocRowsetParamStatusBuf(ulnStmt *aStmt, int32_t aCount)
{
    return ulnStmtEnsureAlloc(&aStmt->mRowsetParamStatusBuf, &aStmt->mRowsetParamStatusBufSize, aCount,
                              sizeof(uint16_t));
}

int32_t ulnStmtEnsureAllocColumnIgnoreFlagsBuf(ulnStmt *aStmt, int32_t aCount)
{
    return ulnStmtEnsureAlloc(&aStmt->mColumnIgnoreFlagsBuf, &aStmt->mColumnIgnoreFlagsBufSize, aCount,
                              sizeof(uint32_t));
}

int32_t ulnStmtEnsureAllocPositionedRows(ulnStmt *aStmt, int32_t aCount)
{
    return ulnStmtEnsureAlloc(&aStmt->mPositionedRun.mRows, &aStmt->mPositionedRun.mRowCapacity, aCount,
                              sizeof(uint32_t));
}

int32_t ulnStmtEnsureAllocShownRows(ulnStmt *aStmt, int32_t aCount)
{
    ulnShownRows &sShown = aStmt->mShownRows;
    if (sShown.mCapacity >= aCount) {
        return 0;
    }
    // Reallocation works on a local pointer; the field and capacity change only after success.
    void *sBuffer = sShown.mPositions;
    if (aCount < 0 || !VQP_RC_IS_SUCCESS(vqpMemRealloc(&sBuffer, (size_t)aCount * sizeof(int64_t)))) {
        return -1;  // the positions shown stay
    }
    sShown.mPositions = static_cast<int64_t *>(sBuffer);
    sShown.mCapacity = aCount;
    return 0;
}

int32_t ulnStmtEnsureReallocQstrForRowset(ulnStmt *aStmt, int32_t aSize)
{
    // Unlike the other text buffers, this one keeps its contents when it grows, so text already
    // written can be extended.
    if (aStmt->mQstrForRowsetSize >= aSize) {
        return 0;
    }
    void *sBuffer = aStmt->mQstrForRowset;
    if (aSize < 0 || !VQP_RC_IS_SUCCESS(vqpMemRealloc(&sBuffer, (size_t)aSize))) {
        return -1;  // the old text stays
    }
    aStmt->mQstrForRowset = static_cast<char *>(sBuffer);
    aStmt->mQstrForRowsetSize = aSize;
    return 0;
}

int32_t ulnStmtAllocPlanTree(ulnStmt *aStmt, int32_t aSize)
{
    // No capacity is kept for the plan text, so each call replaces the buffer, and a failure
    // leaves none.
    ulnStmtFreePlanTree(aStmt);
    void *sPlan = nullptr;
    if (aSize < 0 || !VQP_RC_IS_SUCCESS(vqpMemAlloc(&sPlan, (size_t)aSize))) {
        return -1;
    }
    aStmt->mPlanTree = static_cast<char *>(sPlan);
    return 0;
}

int32_t ulnStmtFreePlanTree(ulnStmt *aStmt)
{
    vqpMemFree(aStmt->mPlanTree);
    aStmt->mPlanTree = nullptr;
    return 0;
}

void ulnStmtFreeOwnedBuffers(ulnStmt *aStmt)
{
    ulnStmtFreePlanTree(aStmt);
    ulnStmtFreeBuffer(&aStmt->mPrepareTextBuf, &aStmt->mPrepareTextBufSize);
    ulnStmtFreeBuffer(&aStmt->mQstrForRowset, &aStmt->mQstrForRowsetSize);
    aStmt->mQstrForRowsetLen = 0;
    aStmt->mQstrForRowsetBaseLen = 0;
    aStmt->mQstrForRowsetMarkers = 0;
    ulnStmtFreeBuffer(&aStmt->mQstrForUpdate, &aStmt->mQstrForUpdateSize);
    aStmt->mQstrForUpdateLen = 0;
    ulnStmtFreeBuffer(&aStmt->mQstrForDelete, &aStmt->mQstrForDeleteSize);
    aStmt->mQstrForDeleteLen = 0;
    ulnStmtFreeBuffer(&aStmt->mRowsetParamBuf, &aStmt->mRowsetParamBufSize);
    ulnStmtFreeBuffer(&aStmt->mRowsetParamStatusBuf, &aStmt->mRowsetParamStatusBufSize);
    ulnStmtFreeBuffer(&aStmt->mColumnIgnoreFlagsBuf, &aStmt->mColumnIgnoreFlagsBufSize);
    ulnStmtFreeBuffer(&aStmt->mPositionedRun.mRows, &aStmt->mPositionedRun.mRowCapacity);
    ulnStmtFreeBuffer(&aStmt->mShownRows.mPositions, &aStmt->mShownRows.mCapacity);
    aStmt->mShownRows.mCount = 0;
    ulnStmtFreeBuffer(&aStmt->mDeferredQstr, &aStmt->mDeferredQstrSize);
    aStmt->mDeferredQstrLen = 0;
    ulnAnalyzeStmtDestroy(&aStmt->mAnalyzeStmt);
    ulnDiagKeptFree(&aStmt->mRowsFailedBefore);
    // Freed by hand because its capacity is unsigned, while ulnStmtFreeBuffer takes a signed one.
    vqpMemFree(aStmt->mGiveUpRowTran);
    aStmt->mGiveUpRowTran = nullptr;
    aStmt->mGiveUpRowCapacity = 0;
}

/* ---- the table name of positioned operations ---- */

int32_t ulnStmtQuotedNameLength(const char *aName)
{
    // Starts at 2 for the enclosing quotes. The three-character name a"b gives 2 + 1 + 2 + 1 = 6.
    int32_t sLength = 2;
    for (const char *p = aName; *p != '\0'; p++) {
        sLength += *p == '"' ? 2 : 1;
    }
    return sLength;
}

int32_t ulnStmtWriteQuotedName(char *aBuffer, const char *aName)
{
    int32_t sLength = 0;
    aBuffer[sLength++] = '"';
    for (const char *p = aName; *p != '\0'; p++) {
        aBuffer[sLength++] = *p;
        if (*p == '"') {
            aBuffer[sLength++] = '"';  // doubled, so the name stays one name
        }
    }
    aBuffer[sLength++] = '"';
    return sLength;
}

int32_t ulnStmtBuildTableNameForUpdate(ulnStmt *aStmt)
{
    // A positive length marks the name as built. Failures leave it 0, so a later call tries again.
    if (aStmt->mTableNameForUpdateLen > 0) {
        return 0;
    }
    ulnDescRec *sRec = nullptr;
    // The table is taken from a single column. For a keyset-driven cursor that is record 2 of the
    // saved IRD, past its _PROWID column; otherwise it is record 1 of the current IRD.
    if (aStmt->mCursor.mType == SQL_CURSOR_KEYSET_DRIVEN) {
        ulnDesc *sBackup = aStmt->mIrdBackup;
        if (sBackup == nullptr || sBackup->mCount < 2) {
            return -1;
        }
        sRec = ulnDescGetDescRec(sBackup, 2);
    } else {
        ulnDesc *sIrd = ulnStmtGetIrd(aStmt);
        if (sIrd == nullptr || sIrd->mCount == 0) {
            return -1;
        }
        sRec = ulnDescGetDescRec(sIrd, 1);
    }
    if (sRec == nullptr || sRec->mBaseTableName[0] == '\0') {
        return -1;
    }
    // The text is built with room for its NUL: at most 86 characters.
    bool    sHasSchema = sRec->mSchemaName[0] != '\0';
    // The full length is measured before anything is written, so a name that does not fit leaves
    // the buffer untouched. Schema SYS and table T1 give 4 + 5 + 1 for the dot, 10 in all.
    int32_t sLength = ulnStmtQuotedNameLength(sRec->mBaseTableName);
    if (sHasSchema) {
        sLength += ulnStmtQuotedNameLength(sRec->mSchemaName) + 1;
    }
    if (sLength > ULN_STMT_TABLE_NAME_FOR_UPDATE_SIZE - 1) {
        return -1;
    }
    char *sOut = aStmt->mTableNameForUpdate;
    if (sHasSchema) {
        sOut += ulnStmtWriteQuotedName(sOut, sRec->mSchemaName);
        *sOut++ = '.';
    }
    sOut += ulnStmtWriteQuotedName(sOut, sRec->mBaseTableName);
    *sOut = '\0';
    // Set last, since it marks the text as complete; the NUL is not counted.
    aStmt->mTableNameForUpdateLen = sLength;
    return 0;
}
