// The IPCDA inline results of simple queries: each channel has one shared simple-query
// data area, which the next execution on the connection overwrites. While a connection
// has one statement, that statement reads its inline result where it lies; once a second
// statement exists, every statement copies its result into a buffer of its own and keeps
// copying from then on.
#include <cstring>

#include "ul/uln/ulnCache.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnStmt.h"

namespace {

bool isCopied(const ulnStmt *aStmt) { return aStmt->mSimpleQueryFlags[ULN_CACHE_IPCDA_COPIED] == 1; }

// The columns SQLGetData decoded from the current row point into the inline result where
// it lay (its text and bytes): they follow it into the copy, which outlives the shared
// area's next use, and a value read in pieces goes on there.
void rebaseDecodedRow(ulnStmt *aStmt, const uint8_t *aFrom, uint64_t aBytes, uint8_t *aTo)
{
    ulnCache *sCache = aStmt->mCache;
    if (sCache == nullptr || sCache->mColumn == nullptr || aStmt->mHasSimpleQueryResult != 1 ||
        sCache->mSlotRowPosition != (int64_t)aStmt->mSimpleQueryRowNumber) {
        return;
    }
    for (uint16_t i = 0; i < sCache->mColumnArraySize; i++) {
        ulnColumn *sColumn = ulnCacheGetColumn(sCache, i);
        if (sColumn->mBuffer >= aFrom && sColumn->mBuffer < aFrom + aBytes) {
            sColumn->mBuffer = aTo + (sColumn->mBuffer - aFrom);
        }
    }
}

// Gives aStmt its own copy of its inline result; -1 (nothing changed) when the result
// does not lie within the shared area.
int32_t copyOut(ulnFnContext *aFnContext, ulnStmt *aStmt, const uint8_t *aShared, uint32_t aAreaSize)
{
    void *sBuffer = nullptr;
    if (vqpMemAlloc(&sBuffer, aAreaSize == 0 ? 1 : aAreaSize) != 0) {
        (void)ulnError(aFnContext, ULN_EI_HY001_MEMORY, "ulnCacheCreateIPCDA");
        return -1;
    }
    // The statement's rows still lie in the shared area, after its length word.
    const uint8_t *sSource = aStmt->mSimpleQueryData;
    uint64_t       sBytes = (uint64_t)aStmt->mSimpleQueryDataLen + aStmt->mSimpleQueryDataOffset;
    if (sBytes > 0 && (aShared == nullptr || sSource < aShared ||
                       (uint64_t)(sSource - aShared) + sBytes > aAreaSize)) {
        vqpMemFree(sBuffer);
        return -1;
    }
    if (sBytes > 0) {
        memcpy(sBuffer, sSource, (size_t)sBytes);
    }
    rebaseDecodedRow(aStmt, sSource, sBytes, static_cast<uint8_t *>(sBuffer));
    aStmt->mSimpleQueryData = static_cast<uint8_t *>(sBuffer);
    aStmt->mSimpleQueryFlags[ULN_CACHE_IPCDA_COPIED] = 1;
    return 0;
}

}  // namespace

int32_t ulnCacheCreateIPCDA(ulnFnContext *aFnContext, ulnDbc *aDbc)
{
    if (aDbc->mCmiLinkImpl != CMN_LINK_IMPL_IPCDA || aDbc->mStmtCount < 2) {
        return 0;
    }
    const uint8_t *sShared = static_cast<const uint8_t *>(aDbc->mPtContext.mCmiPtContext.mSimpleQueryDataBlock);
    uint32_t       sAreaSize = aDbc->mPtContext.mCmiPtContext.mSimpleQueryDataSize;
    int32_t        sResult = 0;
    // A statement whose result cannot be copied does not keep the others from theirs.
    for (vqlListNode *sNode = aDbc->mStmtList.mNext; sNode != &aDbc->mStmtList; sNode = sNode->mNext) {
        ulnStmt *sStmt = static_cast<ulnStmt *>(sNode->mData);
        if (!isCopied(sStmt) && copyOut(aFnContext, sStmt, sShared, sAreaSize) != 0) {
            sResult = -1;
        }
    }
    return sResult;
}

void ulnCacheDestoryIPCDA(ulnStmt *aStmt)
{
    if (!isCopied(aStmt)) {
        return;
    }
    vqpMemFree(aStmt->mSimpleQueryData);
    aStmt->mSimpleQueryData = nullptr;
    aStmt->mSimpleQueryFlags[ULN_CACHE_IPCDA_COPIED] = 0;
}

int32_t ulnCacheTakeIPCDAInlineResult(ulnFnContext *aFnContext, const void *aArea, uint32_t aAreaSize, ulnStmt *aStmt)
{
    const uint8_t *sArea = static_cast<const uint8_t *>(aArea);
    uint32_t       sAreaSize = aArea != nullptr ? aAreaSize : 0;
    uint64_t       sLength = 0;
    aStmt->mSimpleQueryDataOffset = 0;
    aStmt->mSimpleQueryDataLen = 0;
    aStmt->mSimpleQueryRowOffset = ULN_STMT_NO_SIMPLE_QUERY_ROW;
    aStmt->mSimpleQueryRowNumber = 0;
    aStmt->mSimpleQueryRowsRead = 0;
    if (sArea != nullptr && sAreaSize >= sizeof(sLength)) {
        memcpy(&sLength, sArea, sizeof(sLength));
    }
    // The length is the server's: it must leave the rows inside the area.
    if (sArea == nullptr || sAreaSize < sizeof(sLength) || sLength > sAreaSize - sizeof(sLength)) {
        (void)ulnError(aFnContext, ULN_EI_08S01_LINK, "The inline result runs past the shared area.");
        return -1;
    }
    if (isCopied(aStmt)) {
        memcpy(aStmt->mSimpleQueryData, sArea + sizeof(sLength), (size_t)sLength);
    } else {
        aStmt->mSimpleQueryData = const_cast<uint8_t *>(sArea + sizeof(sLength));
    }
    aStmt->mSimpleQueryDataLen = (uint32_t)sLength;
    return 0;
}
