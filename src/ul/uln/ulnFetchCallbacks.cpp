// Reply callbacks of the fetch request: the beginning of a result set (the cache is
// emptied and its column slots described), each raw row (stored in the cache as it
// came) and the end of the result set (its size becomes known). A result begins once,
// before its first row: a row before the beginning, or a second beginning, is refused
// as a protocol error rather than emptying the cache of the rows received.
#include <cstdint>
#include <cstring>

#include "ul/uln/ulnCache.h"
#include "ul/uln/ulnCallback.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDesc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnKeyset.h"
#include "ul/uln/ulnOdbc.h"
#include "ul/uln/ulnPtContext.h"
#include "ul/uln/ulnTypes.h"

namespace {

constexpr uint32_t kRowEstimateSlack = 48;  // per column on top of its octet length
constexpr uint32_t kRowEstimateHead = 16;

ulnStmt *fetchStatementOf(ulnFnContext *aFnContext)
{
    ulnObject *sObject = aFnContext->mHandle.mObj;
    return sObject != nullptr && sObject->mType == ULN_OBJ_TYPE_STMT ? reinterpret_cast<ulnStmt *>(sObject) : nullptr;
}

uint32_t roundUp8(uint32_t aValue) { return (aValue + 7u) & ~7u; }

int64_t receiveTimeout(ulnFnContext *aFnContext)
{
    ulnDbc *sDbc = ulnDiagFindDbc(aFnContext->mHandle.mObj);
    return sDbc != nullptr && sDbc->mConnectionTimeoutUsec > 0 ? sDbc->mConnectionTimeoutUsec : INT64_MAX;
}

// Skips the statement id and result-set id every begin and end reply starts with and
// finds the fetching statement (null when the call is not a statement's).
int readIds(cmiProtocolContext *aContext, void *aUserContext, ulnFnContext **aFnContext, ulnStmt **aStmt)
{
    uint32_t sStatementID = 0;
    uint16_t sResultSetID = 0;
    if (cmiReadUInt(aContext, &sStatementID) != 0 || cmiReadUShort(aContext, &sResultSetID) != 0) {
        return -1;
    }
    *aFnContext = static_cast<ulnFnContext *>(aUserContext);
    *aStmt = fetchStatementOf(*aFnContext);
    return 0;
}

// Reads a row of aLength bytes into the cache's memory. A row within the current block is
// read in place; one that goes on into later blocks is gathered as those arrive first,
// so that memory follows the bytes received, not the length announced. -1 after a
// failed read (the link's error); 1, the row passed over, with HY001 when the cache has
// no room.
int readRow(ulnFnContext *aFnContext, cmiProtocolContext *aContext, ulnCache *aCache, uint32_t aLength, void **aRow,
            int64_t aTimeout)
{
    uint8_t *sGathered = nullptr;
    if (aLength > cmiReadLeft(aContext) && cmiSplitReadGrow(aContext, aLength, &sGathered, aTimeout) != 0) {
        return -1;
    }
    if (vqlMemAreaAlloc(&aCache->mChunk, aRow, aLength == 0 ? 1 : aLength) != 0) {
        // Nothing can hold the row: say so and keep the reply in step.
        vqpMemFree(sGathered);
        (void)ulnError(aFnContext, ULN_EI_HY001_MEMORY, "ulnCallbackFetchResult");
        return sGathered != nullptr || cmiSkipBytes(aContext, aLength) == 0 ? 1 : -1;
    }
    if (sGathered == nullptr) {
        return cmiReadBytes(aContext, *aRow, aLength);
    }
    memcpy(*aRow, sGathered, aLength);
    vqpMemFree(sGathered);
    return 0;
}

}  // namespace

int ulnCallbackFetchMoveResult(cmiProtocolContext *aContext, cmiProtocol *aProtocol, void *aOwner, void *aUserContext)
{
    (void)aContext;
    (void)aProtocol;
    (void)aOwner;
    (void)aUserContext;
    return 0;
}

int ulnCallbackFetchBeginResult(cmiProtocolContext *aContext, cmiProtocol *aProtocol, void *aOwner, void *aUserContext)
{
    (void)aProtocol;
    (void)aOwner;
    ulnFnContext *sFnContext = nullptr;
    ulnStmt      *sStmt = nullptr;
    if (readIds(aContext, aUserContext, &sFnContext, &sStmt) != 0) {
        return -1;
    }
    if (sStmt == nullptr) {
        return 0;
    }
    if (sStmt->mFetchBegun != 0) {
        // A result begins once: a second beginning would empty the cache of rows
        // already received as good.
        return ulnReplyRefuse(sFnContext, "The server began a result it had begun already.");
    }
    sStmt->mFetchBegun = 1;
    if (sStmt->mCache == nullptr) {
        return 0;
    }
    ulnCache *sCache = sStmt->mCache;
    ulnCacheInitialize(sCache);
    if (sStmt->mKeyset != nullptr) {
        (void)ulnKeysetInitialize(sStmt->mKeyset);
    }
    uint16_t sColumnCount = ulnStmtGetColumnCount(sStmt);
    if ((sStmt->mParentStmt != nullptr &&
         ulnCacheRebuildRPAForSensitive(sCache, ulnKeysetRefetchRowCount(sStmt)) != 0) ||
        ulnCachePrepareColumnInfoArray(sCache, sColumnCount) != 0) {
        (void)ulnError(sFnContext, ULN_EI_HY001_MEMORY, "CallbackFetchBeginResult");
        return 0;
    }
    ulnColumn *sBookmark = ulnCacheGetColumn(sCache, 0);
    *sBookmark = ulnColumn{};
    sBookmark->mMTYPE = ULN_MTYPE_BIGINT;

    // A hidden rowset statement's first result column is the row key.
    uint16_t sIrdShift = sStmt->mParentStmt != nullptr ? 1 : 0;
    ulnDesc *sIrd = ulnStmtGetIrd(sStmt);
    uint32_t sOffset = 0;
    for (uint32_t i = 1; i <= sColumnCount; i++) {
        ulnDescRec *sRecord = ulnDescGetDescRec(sIrd, (uint16_t)(i + sIrdShift));
        if (sRecord == nullptr) {
            break;
        }
        ulnColumn *sColumn = ulnCacheGetColumn(sCache, i);
        *sColumn = ulnColumn{};
        sColumn->mColumnNumber = i;
        sColumn->mMTYPE = (uint16_t)sRecord->mMeta.mMType;
        if (ulnTypeIsLob(sColumn->mMTYPE)) {
            sCache->mHasLobColumn = 1;
        }
        uint64_t sNext = (uint64_t)sOffset + roundUp8(sRecord->mMeta.mOctetLength) + kRowEstimateSlack;
        sOffset = sNext > UINT32_MAX - 32 ? UINT32_MAX - 32 : (uint32_t)sNext;
    }
    sCache->mSingleRowSize = roundUp8(sOffset) + kRowEstimateHead;
    sStmt->mCursor.mIsServerCursorOpen = 1;
    sCache->mIsInvalidated = 0;
    return 0;
}

int ulnCallbackFetchResult(cmiProtocolContext *aContext, cmiProtocol *aProtocol, void *aOwner, void *aUserContext)
{
    (void)aProtocol;
    (void)aOwner;
    ulnFnContext *sFnContext = static_cast<ulnFnContext *>(aUserContext);
    uint32_t      sLength = 0;
    if (cmiReadUInt(aContext, &sLength) != 0) {
        return -1;
    }
    // A row cannot be longer than the rest of its reply.
    if (ulnReplyCheckLength(sFnContext, aContext, sLength, "a row") != 0) {
        return -1;
    }
    int64_t   sTimeout = receiveTimeout(sFnContext);
    ulnStmt  *sStmt = fetchStatementOf(sFnContext);
    if (sStmt != nullptr && sStmt->mFetchBegun == 0) {
        // The beginning of the result would empty the cache after this row.
        return ulnReplyRefuse(sFnContext, "The server sent a row before the beginning of its result.");
    }
    ulnCache *sCache = sStmt != nullptr ? sStmt->mCache : nullptr;
    if (sCache == nullptr) {
        (void)ulnError(sFnContext, ULN_EI_HY013_MEMORY, "ulnCallbackFetchResult : Cache is NULL");
        return cmiSplitSkipRead(aContext, sLength, sTimeout);
    }
    void *sRow = nullptr;
    int sRead = readRow(sFnContext, aContext, sCache, sLength, &sRow, sTimeout);
    if (sRead != 0) {
        return sRead < 0 ? -1 : 0;
    }
    if (sStmt->mParentStmt != nullptr) {
        // A hidden rowset statement's row goes where its key is; a row the refetch did
        // not ask for is refused (HY013) and the reply read on.
        if (ulnKeysetPlaceFetchedRow(sFnContext, sStmt, static_cast<uint8_t *>(sRow), sLength) != 0) {
            return 0;
        }
    } else if (ulnCacheAddNewRP(sCache, static_cast<uint8_t *>(sRow), sLength) != 0) {
        (void)ulnError(sFnContext, ULN_EI_HY001_MEMORY, "ulnCallbackFetchResult");
        return 0;
    }
    sStmt->mFetchedRowCount++;
    sStmt->mFetchedBytes += (uint64_t)sLength + 5;
    sCache->mIsInvalidated = 0;
    return 0;
}

int ulnCallbackFetchEndResult(cmiProtocolContext *aContext, cmiProtocol *aProtocol, void *aOwner, void *aUserContext)
{
    (void)aProtocol;
    (void)aOwner;
    ulnFnContext *sFnContext = nullptr;
    ulnStmt      *sStmt = nullptr;
    if (readIds(aContext, aUserContext, &sFnContext, &sStmt) != 0) {
        return -1;
    }
    if (sStmt == nullptr) {
        return 0;
    }
    if (sStmt->mCursor.mHold != 1 && sStmt->mCursor.mType != SQL_CURSOR_KEYSET_DRIVEN) {
        sStmt->mCursor.mIsServerCursorOpen = 0;
    }
    if (sStmt->mCache != nullptr) {
        sStmt->mCache->mResultSetSize = sStmt->mCache->mRowStartPosition + sStmt->mCache->mRowCount - 1;
    }
    return 0;
}
