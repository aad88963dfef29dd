// The row cache: record, row index, fetch sizing, the copy of one row into the bound
// buffers and the release of the locators of rows never delivered.
#include "ul/uln/ulnCache.h"
#include "ul/uln/ulnNeighbours.h"

#include <cerrno>
#include <cstring>

#include "core/vqe/vqe.h"
#include "ul/uln/ulnBind.h"
#include "ul/uln/ulnConv.h"
#include "ul/uln/ulnCursor.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDesc.h"
#include "ul/uln/ulnOdbc.h"
#include "ul/uln/ulnPtContext.h"
#include "ul/uln/ulnRequestWriters.h"
#include "ul/uln/ulnTypes.h"

namespace {

constexpr uint32_t kLobFreeAllHeader = 9;  // operation byte and the 8-byte count

// The statement whose buffers and attributes a row copy uses: a hidden rowset
// statement works for its keyset statement.
ulnStmt *ulnCacheBufferStmt(ulnStmt *aStmt)
{
    return aStmt->mParentStmt != nullptr ? aStmt->mParentStmt : aStmt;
}

// Grows the block pointer array by one step of ULN_CACHE_MAX_ROW_IN_RPA pointers.
int32_t ulnCacheGrowBlockArray(ulnCache *aCache)
{
    void    *sBlocks = aCache->mRPAB.mBlock;
    uint32_t sSize = aCache->mRPAB.mSize + ULN_CACHE_MAX_ROW_IN_RPA;
    if (vqpMemRealloc(&sBlocks, (size_t)sSize * sizeof(ulnCacheRP *)) != 0) {
        return -1;
    }
    aCache->mRPAB.mBlock = static_cast<ulnCacheRP **>(sBlocks);
    aCache->mRPAB.mSize = sSize;
    return 0;
}

int32_t ulnCacheTakeBlock(ulnCache *aCache, ulnCacheRP **aBlock)
{
    void *sBlock = nullptr;
    if (vqlMemAreaAlloc(&aCache->mChunk, &sBlock, sizeof(ulnCacheRP) * ULN_CACHE_MAX_ROW_IN_RPA) != 0) {
        return -1;
    }
    *aBlock = static_cast<ulnCacheRP *>(sBlock);
    return 0;
}

// Rows of one fetch by the prefetch attributes (exclusive: at most one is non-zero);
// 0 when none is set.
uint32_t ulnCacheRowsByAttributes(ulnStmt *aStmt, uint32_t aSingleRowSize)
{
    if (aStmt->mAttrPrefetchRows != 0) {
        return aStmt->mAttrPrefetchRows;
    }
    if (aStmt->mAttrPrefetchBlocks != 0) {
        return aStmt->mAttrPrefetchBlocks * ulnCursorGetSize(&aStmt->mCursor);
    }
    if (aStmt->mAttrPrefetchMemory != 0) {
        uint32_t sRows = aSingleRowSize == 0 ? 0 : aStmt->mAttrPrefetchMemory / aSingleRowSize;
        return sRows == 0 ? 1 : sRows;
    }
    return 0;
}

// Cached rows before aPosition (all of them when it lies past the last).
uint32_t ulnCacheRowsBefore(const ulnCache *aCache, int64_t aPosition)
{
    if (aPosition <= aCache->mRowStartPosition) {
        return 0;
    }
    int64_t sRows = aPosition - aCache->mRowStartPosition;
    return sRows < (int64_t)aCache->mRowCount ? (uint32_t)sRows : aCache->mRowCount;
}

uint64_t ulnCacheReadLocator(const uint8_t *aRaw)
{
    uint64_t sValue = 0;
    for (int32_t i = 0; i < 8; i++) {
        sValue = (sValue << 8) | aRaw[i];
    }
    return sValue;
}

// Collected locators, sent in LobFreeAll batches: the first as large as what is left of
// the write block holds, the later ones ULN_CACHE_LOB_FREE_BATCH each.
class LobFreeBatcher {
public:
    LobFreeBatcher(ulnFnContext *aFnContext, ulnPtContext *aPtContext, int64_t aTimeout)
        : mFnContext(aFnContext), mPtContext(aPtContext), mTimeout(aTimeout)
    {
    }

    int32_t add(uint64_t aLocator)
    {
        if (mCapacity == 0) {
            // The first batch fills what is left of the current write block; when not
            // even one locator fits there, the writer starts a new block anyway.
            mCapacity = ULN_CACHE_LOB_FREE_BATCH;
            const cmbBlock *sBlock = mPtContext->mCmiPtContext.mWriteBlock;
            if (sBlock != nullptr && (uint64_t)sBlock->mCursor + kLobFreeAllHeader + 8 <= sBlock->mBlockSize) {
                uint32_t sFit = (sBlock->mBlockSize - sBlock->mCursor - kLobFreeAllHeader) / 8;
                mCapacity = sFit < ULN_REQ_LOB_FREE_ALL_MAX ? sFit : ULN_REQ_LOB_FREE_ALL_MAX;
            }
        }
        mLocators[mCount++] = aLocator;
        return mCount == mCapacity ? send() : 0;
    }

    int32_t send()
    {
        if (mCount == 0) {
            return 0;
        }
        if (ulnWriteLobFreeAllREQ(mFnContext, mPtContext, mCount, mLocators) != 0 ||
            ulnFlushAndReadProtocol(mFnContext, mPtContext, mTimeout) != 0) {
            return -1;
        }
        mCount = 0;
        mCapacity = ULN_CACHE_LOB_FREE_BATCH;
        return 0;
    }

private:
    ulnFnContext *mFnContext;
    ulnPtContext *mPtContext;
    int64_t       mTimeout;
    uint32_t      mCapacity = 0;  // 0 until the first locator
    uint32_t      mCount = 0;
    uint64_t      mLocators[ULN_REQ_LOB_FREE_ALL_MAX];
};

}  // namespace

/* ---- record ---- */

int32_t ulnCacheCreate(ulnCache **aCache)
{
    void *sRecord = nullptr;
    *aCache = nullptr;
    if (vqpMemCalloc(&sRecord, 1, sizeof(ulnCache)) != 0) {
        return -1;
    }
    ulnCache *sCache = static_cast<ulnCache *>(sRecord);
    if (vqlHashCreate(&sCache->mReadLobLocatorHash, ULN_CACHE_LOB_HASH_BUCKETS, sizeof(uint64_t),
                      vqlHashHashInt64, vqlHashCompInt64, 0) != 0) {
        vqpMemFree(sCache);
        return -1;
    }
    vqlMemAreaCreate(&sCache->mChunk, ULN_CACHE_CHUNK_SIZE);
    vqlMemAreaGetSnapshot(&sCache->mChunk, &sCache->mChunkMark);
    ulnCacheInitialize(sCache);
    sCache->mIsInvalidated = 1;
    *aCache = sCache;
    return 0;
}

void ulnCacheDestroy(ulnCache *aCache)
{
    if (aCache == nullptr) {
        return;
    }
    vqlMemAreaDestroy(&aCache->mChunk);
    vqpMemFree(aCache->mColumn);
    vqpMemFree(aCache->mColumnBuffer);
    vqpMemFree(aCache->mRPAB.mBlock);
    (void)vqlHashDestroy(&aCache->mReadLobLocatorHash);
    vqpMemFree(aCache);
}

void ulnCacheInitialize(ulnCache *aCache)
{
    aCache->mResultSetSize = INT64_MAX;
    aCache->mRowStartPosition = 1;
    aCache->mRowCount = 0;
    aCache->mSingleRowSize = 0;
    aCache->mHasLobColumn = 0;
    aCache->mRPAB.mUsedCount = 0;
    // An error held for a row of the previous result set is no longer anyone's.
    aCache->mPendingDiagRec = nullptr;
    aCache->mSlotRowPosition = -1;
    if (vqlHashGetTotalRecordCount(&aCache->mReadLobLocatorHash) != 0) {
        ulnCacheEmptyHashTable(&aCache->mReadLobLocatorHash);
    }
    VQE_ASSERT(vqlHashGetTotalRecordCount(&aCache->mReadLobLocatorHash) == 0);
    ulnCacheBackChunkToMark(aCache);
}

int32_t ulnCachePrepareColumnInfoArray(ulnCache *aCache, uint16_t aColumnCount)
{
    if (aColumnCount < aCache->mColumnArraySize) {
        return 0;
    }
    size_t sSlots = (size_t)aColumnCount + 1;
    void  *sColumns = aCache->mColumn;
    if (vqpMemRealloc(&sColumns, sSlots * sizeof(ulnColumn)) != 0) {
        return -1;
    }
    aCache->mColumn = static_cast<ulnColumn *>(sColumns);
    void *sBuffer = aCache->mColumnBuffer;
    if (vqpMemRealloc(&sBuffer, sSlots * ULN_CACHE_COLUMN_BUFFER_SIZE) != 0) {
        return -1;
    }
    aCache->mColumnBuffer = static_cast<uint8_t *>(sBuffer);
    aCache->mColumnArraySize = (uint16_t)sSlots;
    return 0;
}

void ulnCacheInitRowCount(ulnCache *aCache) { aCache->mRowCount = 0; }
uint32_t ulnCacheGetRowCount(ulnCache *aCache) { return aCache->mRowCount; }
void ulnCacheAdjustStartPosition(ulnCache *aCache) { aCache->mRowStartPosition += aCache->mRowCount; }
void ulnCacheSetStartPosition(ulnCache *aCache, int64_t aPosition) { aCache->mRowStartPosition = aPosition; }
void ulnCacheSetPendingDiagRec(ulnCache *aCache, ulnDiagRec *aRecord) { aCache->mPendingDiagRec = aRecord; }

/* ---- row index ---- */

bool ulnCacheCheckRowsCached(ulnCache *aCache, int64_t aFirst, int64_t aLast)
{
    return aCache != nullptr && aCache->mRowStartPosition <= aFirst &&
           aLast < aCache->mRowStartPosition + aCache->mRowCount;
}

int32_t ulnCacheAddNewRPA(ulnCache *aCache)
{
    if (aCache->mRPAB.mUsedCount + 1 > aCache->mRPAB.mSize && ulnCacheGrowBlockArray(aCache) != 0) {
        return -1;
    }
    if (ulnCacheTakeBlock(aCache, &aCache->mRPAB.mBlock[aCache->mRPAB.mUsedCount]) != 0) {
        return -1;
    }
    aCache->mRPAB.mUsedCount++;
    return 0;
}

int32_t ulnCacheExtendRPAB(ulnCache *aCache) { return ulnCacheGrowBlockArray(aCache); }

int32_t ulnCacheAddNewRP(ulnCache *aCache, uint8_t *aRow, uint32_t aRowLength)
{
    uint32_t sIndex = aCache->mRowCount;
    if (sIndex / ULN_CACHE_MAX_ROW_IN_RPA >= aCache->mRPAB.mUsedCount && ulnCacheAddNewRPA(aCache) != 0) {
        return -1;
    }
    ulnCacheRP *sEntry = ulnCacheGetRow(aCache, sIndex);
    sEntry->mPosition = aCache->mRowStartPosition + sIndex;
    sEntry->mRow = aRow;
    sEntry->mRowLength = aRowLength;
    aCache->mRowCount = sIndex + 1;
    return 0;
}

int32_t ulnCacheReBuildRPA(ulnCache *aCache)
{
    for (uint32_t i = 0; i < aCache->mRPAB.mUsedCount; i++) {
        if (ulnCacheTakeBlock(aCache, &aCache->mRPAB.mBlock[i]) != 0) {
            return -1;
        }
    }
    return 0;
}

int32_t ulnCacheRebuildRPAForSensitive(ulnCache *aCache, uint32_t aRowCount)
{
    uint32_t sBlocks = (aRowCount + ULN_CACHE_MAX_ROW_IN_RPA - 1) / ULN_CACHE_MAX_ROW_IN_RPA;
    for (uint32_t i = 0; i < sBlocks; i++) {
        if (ulnCacheAddNewRPA(aCache) != 0) {
            return -1;
        }
        memset(aCache->mRPAB.mBlock[aCache->mRPAB.mUsedCount - 1], 0, sizeof(ulnCacheRP) * ULN_CACHE_MAX_ROW_IN_RPA);
    }
    return 0;
}

void ulnCacheSetRPByPosition(ulnCache *aCache, uint8_t *aRow, uint32_t aRowLength, int64_t aPosition)
{
    VQE_ASSERT(aPosition >= aCache->mRowStartPosition);
    uint32_t sCacheIdx = (uint32_t)(aPosition - aCache->mRowStartPosition);
    VQE_ASSERT((sCacheIdx / ULN_CACHE_MAX_ROW_IN_RPA) < aCache->mRPAB.mUsedCount);
    ulnCacheRP *sEntry = ulnCacheGetRow(aCache, sCacheIdx);
    sEntry->mPosition = aPosition;
    sEntry->mRow = aRow;
    sEntry->mRowLength = aRowLength;
    if (sCacheIdx + 1 > aCache->mRowCount) {
        aCache->mRowCount = sCacheIdx + 1;
    }
}

void ulnCacheMarkChunk(ulnCache *aCache) { vqlMemAreaGetSnapshot(&aCache->mChunk, &aCache->mChunkMark); }
void ulnCacheBackChunkToMark(ulnCache *aCache) { vqlMemAreaFreeToSnapshot(&aCache->mChunk, &aCache->mChunkMark); }

int32_t ulnCacheDropRowsBefore(ulnCache *aCache, int64_t aPosition)
{
    uint32_t sDropped = ulnCacheRowsBefore(aCache, aPosition);
    if (sDropped == 0) {
        return 0;
    }
    // The rows kept are copied aside, each behind its length, as the roll-back gives
    // their memory to the rows that come next.
    uint32_t sKept = aCache->mRowCount - sDropped;
    size_t   sBytes = 0;
    for (uint32_t k = sDropped; k < aCache->mRowCount; k++) {
        sBytes += sizeof(uint32_t) + ulnCacheGetRow(aCache, k)->mRowLength;
    }
    void *sAside = nullptr;
    if (sKept > 0 && vqpMemAlloc(&sAside, sBytes) != 0) {
        return -1;
    }
    uint8_t *sCursor = static_cast<uint8_t *>(sAside);
    for (uint32_t k = sDropped; k < aCache->mRowCount; k++) {
        const ulnCacheRP *sEntry = ulnCacheGetRow(aCache, k);
        memcpy(sCursor, &sEntry->mRowLength, sizeof(uint32_t));
        memcpy(sCursor + sizeof(uint32_t), sEntry->mRow, sEntry->mRowLength);
        sCursor += sizeof(uint32_t) + sEntry->mRowLength;
    }
    aCache->mRowStartPosition += sDropped;
    ulnCacheInitRowCount(aCache);
    // The column slots may hold values of a row whose bytes move.
    aCache->mSlotRowPosition = -1;
    ulnCacheBackChunkToMark(aCache);
    int32_t sRc = ulnCacheReBuildRPA(aCache);
    sCursor = static_cast<uint8_t *>(sAside);
    for (uint32_t k = 0; k < sKept && sRc == 0; k++) {
        uint32_t sLength = 0;
        memcpy(&sLength, sCursor, sizeof(uint32_t));
        void *sRow = nullptr;
        sRc = vqlMemAreaAlloc(&aCache->mChunk, &sRow, sLength == 0 ? 1 : sLength);
        if (sRc == 0) {
            memcpy(sRow, sCursor + sizeof(uint32_t), sLength);
            sRc = ulnCacheAddNewRP(aCache, static_cast<uint8_t *>(sRow), sLength);
        }
        sCursor += sizeof(uint32_t) + sLength;
    }
    vqpMemFree(sAside);
    return sRc == 0 ? 0 : -1;
}

/* ---- fetch sizing ---- */

uint32_t ulnCacheCalcPrefetchRowSize(ulnCache *aCache, ulnCursor *aCursor)
{
    return ulnCacheRowsByAttributes(aCursor->mStmt, aCache != nullptr ? aCache->mSingleRowSize : 0);
}

uint32_t ulnCacheCalcBlockSizeOfOneFetch(ulnCache *aCache, ulnCursor *aCursor)
{
    uint32_t sRows = ulnCacheRowsByAttributes(aCursor->mStmt, aCache != nullptr ? aCache->mSingleRowSize : 0);
    uint32_t sRowset = ulnCursorGetSize(aCursor);
    if (sRows == 0) {
        sRows = 1;
    }
    return sRows < sRowset ? sRowset : sRows;
}

int64_t ulnCacheCalcNumberOfRowsToGet(ulnCache *aCache, ulnCursor *aCursor, uint32_t aBlockSize)
{
    return aCursor->mPosition + (int64_t)aBlockSize - ((int64_t)aCache->mRowCount + aCache->mRowStartPosition);
}

/* ---- locators handed to the application ---- */

int32_t ulnCacheAddReadLobLocator(ulnCache *aCache, const uint64_t *aLobLocatorID)
{
    VQE_ASSERT(aCache != NULL);
    VQE_ASSERT(aLobLocatorID != NULL);
    vqp_rc_t sRc = vqlHashAdd(&aCache->mReadLobLocatorHash, aLobLocatorID, aCache);
    return sRc == 0 || sRc == EEXIST ? 0 : -1;
}

vqp_rc_t ulnCacheRemoveReadLobLocator(ulnCache *aCache, const uint64_t *aLobLocatorID)
{
    void *sValue = nullptr;
    return vqlHashRemove(&aCache->mReadLobLocatorHash, aLobLocatorID, &sValue);
}

void ulnCacheEmptyHashTable(vqlHash *aHashTable)
{
    VQE_ASSERT(aHashTable != NULL);
    vqlHashTraverse sCursor;
    if (vqlHashTraverseOpen(&sCursor, aHashTable, 1) != 0) {
        return;
    }
    void *sValue = nullptr;
    while (vqlHashTraverseNext(&sCursor, &sValue) == 0) {
    }
    (void)vqlHashTraverseClose(&sCursor);
}

/* ---- one row into the bound buffers ---- */

// Row-buffer mode: each column goes in its in-memory form to its offset in the
// coordinator's row buffer, and the cached row is stepped through by the wire length each
// copy reports. The caller has sized the cache's column slots for aLast columns.
static int32_t copyRowToRowBuffer(ulnFnContext *aFnContext, ulnCacheRP *aRow, ulnCache *aCache, ulnStmt *aStmt,
                                  uint16_t aLast)
{
    uint32_t sRawOffset = 0;
    for (uint32_t i = 1; i <= aLast; i++) {
        ulnDescRec *sIrdRec = ulnStmtGetIrdRec(aStmt, i);
        ulnColumn  *sColumn = ulnCacheGetColumn(aCache, i);
        *sColumn = ulnColumn{};
        sColumn->mColumnNumber = i;
        sColumn->mBuffer = aCache->mColumnBuffer + (size_t)i * ULN_CACHE_COLUMN_BUFFER_SIZE;
        if (sIrdRec == nullptr || sRawOffset > aRow->mRowLength) {
            (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ulnCacheRowCopyToUserBuffer.");
            return -1;
        }
        sColumn->mMTYPE = (uint16_t)sIrdRec->mMeta.mMType;
        if (ulsdCacheRowCopyToUserBufferShardCore(aFnContext, aStmt, aRow->mRow + sRawOffset,
                                                  aRow->mRowLength - sRawOffset, sColumn, i) != 0) {
            (void)ulnError(aFnContext, ULN_EI_HY000_SHARD_REASON, "ulsdCacheRowCopyToUserBufferShardCore",
                           "The column does not fit its slot of the row buffer.");
            return -1;
        }
        sRawOffset += sColumn->mMtLength;
    }
    aCache->mSlotRowPosition = -1;
    return 0;
}

namespace {

// Decodes column aColumn of the cached row into its slot (the bookmark column from the
// row's position); *aRawOffset walks the row.
int32_t decodeCachedColumn(ulnFnContext *aFnContext, const ulnCacheRP *aRow, ulnStmt *aStmt, uint16_t aColumn,
                           uint32_t aRowNumber, ulnColumn *aSlot, uint32_t *aRawOffset)
{
    if (aColumn == 0) {
        return ulnDataBuildColumnZero(aFnContext, aRow->mPosition, aSlot);
    }
    ulnDescRec *sIrdRec = ulnStmtGetIrdRec(aStmt, aColumn);
    if (sIrdRec == nullptr) {
        (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ulnCacheRowCopyToUserBuffer.");
        return -1;
    }
    if (*aRawOffset > aRow->mRowLength) {
        return ulnDataDamagedRow(aFnContext, (int32_t)aRowNumber, aColumn, "the row is shorter than its columns");
    }
    aSlot->mMTYPE = (uint16_t)sIrdRec->mMeta.mMType;
    if (ulnDataBuildColumnFromMT(aFnContext, aRow->mRow + *aRawOffset, aRow->mRowLength - *aRawOffset, aSlot) != 0) {
        return -1;
    }
    *aRawOffset += aSlot->mMtLength;
    return 0;
}

// Where the row's bound buffers are: the binding's offset and type.
struct ulnRowBinding {
    uint32_t *mBindOffsetPtr;
    uint32_t  mBindType;
    uint32_t  mRow;        // 0-based row of the rowset
    uint32_t  mRowNumber;  // 1-based, as the diagnostics name it
};

// Converts a decoded column into its bound buffer, if it has one; *aStatusBits gathers
// the column statuses. A locator handed to the application stays open when the cursor
// closes.
int32_t deliverColumn(ulnFnContext *aFnContext, ulnCache *aCache, ulnDescRec *aArdRec, const ulnRowBinding &aBinding,
                      ulnColumn *aColumn, int32_t *aStatusBits)
{
    if (aArdRec == nullptr || aArdRec->mDataPtr == nullptr) {
        return 0;
    }
    ulnAppBuffer sAppBuffer = {};
    sAppBuffer.mCTYPE = aArdRec->mMeta.mCType;
    sAppBuffer.mBufferSize = aArdRec->mMeta.mOctetLength;
    sAppBuffer.mBuffer = static_cast<uint8_t *>(ulnBindCalcUserDataAddr(
        aArdRec->mDataPtr, aBinding.mBindOffsetPtr, aBinding.mBindType, aArdRec->mMeta.mOctetLength, aBinding.mRow));
    // A file binding's options step like its indicators; other columns, the most, have
    // none and skip the address step (the buffer's null stands).
    if (aArdRec->mFileOptionsPtr != nullptr) {
        sAppBuffer.mFileOptionsPtr = reinterpret_cast<uint32_t *>(
            ulnBindCalcUserIndLenAddr(reinterpret_cast<int32_t *>(aArdRec->mFileOptionsPtr), aBinding.mBindOffsetPtr,
                                      aBinding.mBindType, aBinding.mRow));
    }
    ulnIndLenPtrPair sBound = {aArdRec->mIndicatorPtr, aArdRec->mOctetLengthPtr};
    ulnIndLenPtrPair sPair = ulnBindCalcUserIndLenPair(&sBound, aBinding.mBindOffsetPtr, aBinding.mBindType,
                                                       aBinding.mRow);
    // A column of an earlier row that failed left SQL_ERROR; this row's conversions
    // (a LOB read from the server among them) still run, and the code is kept.
    int16_t sBefore = aFnContext->mSqlReturn;
    if (sBefore == SQL_ERROR) {
        ulnSetReturnCode(aFnContext, SQL_SUCCESS);
    }
    int32_t sConverted = ulnConvert(aFnContext, &sAppBuffer, aColumn, (uint16_t)aBinding.mRowNumber, &sPair);
    if (sBefore == SQL_ERROR) {
        ulnSetReturnCode(aFnContext, SQL_ERROR);
    }
    if (sConverted != 0) {
        return -1;
    }
    if ((sAppBuffer.mCTYPE == ULN_CTYPE_BLOB_LOCATOR || sAppBuffer.mCTYPE == ULN_CTYPE_CLOB_LOCATOR) &&
        sAppBuffer.mColumnStatus != ULN_CONV_STATUS_FAILED && aColumn->mDataLength != -1) {
        uint64_t sLocator;
        memcpy(&sLocator, sAppBuffer.mBuffer, sizeof(sLocator));
        if (ulnCacheAddReadLobLocator(aCache, &sLocator) != 0) {
            (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ulnCacheRowCopyToUserBuffer.");
            return -1;
        }
    }
    *aStatusBits |= sAppBuffer.mColumnStatus;
    return 0;
}

}  // namespace

uint16_t ulnCacheRowStatusOf(int32_t aStatusBits, uint32_t aFuncID)
{
    if ((aStatusBits & ULN_CONV_STATUS_FAILED) != 0) {
        return SQL_ROW_ERROR;
    }
    if ((aStatusBits & ULN_CONV_STATUS_WARNING) != 0) {
        return SQL_ROW_SUCCESS_WITH_INFO;
    }
    return aFuncID == ULN_FID_SETPOS ? SQL_ROW_UPDATED : SQL_ROW_SUCCESS;
}

int32_t ulnCacheRowCopyToUserBuffer(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnCacheRP *aRow,
                                    ulnCache *aCache, ulnStmt *aStmt, uint32_t aRowNumber)
{
    // LOB conversions reach the server through the connection's own context.
    (void)aPtContext;
    ulnStmt *sStmt = ulnCacheBufferStmt(aStmt);
    uint16_t sLast = ulnStmtGetColumnCount(sStmt);
    if (ulnCachePrepareColumnInfoArray(aCache, sLast) != 0) {
        (void)ulnError(aFnContext, ULN_EI_HY001_MEMORY, "ulnCacheRowCopyToUserBuffer");
        return -1;
    }
    if (sStmt->mShardStmtCxt.mRowBufferMode == 1 && sStmt->mShardStmtCxt.mRowBuffer != nullptr) {
        return copyRowToRowBuffer(aFnContext, aRow, aCache, sStmt, sLast);
    }
    uint16_t sFirst = ulnStmtGetAttrCursorScrollable(sStmt) == SQL_SCROLLABLE ? 0 : 1;
    ulnDesc      *sArd = ulnStmtGetArd(sStmt);
    ulnRowBinding sBinding = {.mBindOffsetPtr = ulnStmtGetAttrRowBindOffsetPtr(sStmt),
                              .mBindType = ulnStmtGetAttrRowBindType(sStmt),
                              .mRow = aRowNumber - 1,
                              .mRowNumber = aRowNumber};
    uint32_t      sRawOffset = 0;
    int32_t       sStatusBits = 0;

    // The slots are rewritten now; the row is theirs once all of it, the bookmark slot
    // included, is decoded, and SQLGetData then reads them without decoding it again. A
    // forward-only cursor delivers no bookmark, but its slot is built all the same.
    aCache->mSlotRowPosition = -1;
    for (uint32_t i = 0; i <= sLast; i++) {
        ulnColumn *sColumn = ulnCacheGetColumn(aCache, i);
        *sColumn = ulnColumn{};
        sColumn->mColumnNumber = i;
        sColumn->mGDState = 1;
        sColumn->mBuffer = aCache->mColumnBuffer + (size_t)i * ULN_CACHE_COLUMN_BUFFER_SIZE;
        if (decodeCachedColumn(aFnContext, aRow, sStmt, i, aRowNumber, sColumn, &sRawOffset) != 0) {
            return -1;
        }
        if (i < sFirst) {
            continue;
        }
        if (deliverColumn(aFnContext, aCache, ulnDescGetDescRec(sArd, i), sBinding, sColumn, &sStatusBits) != 0) {
            return -1;
        }
        // A bound buffer too small for the value leaves the slot part way through it;
        // SQLGetData starts the value from its beginning, as it would on a fresh decode.
        sColumn->mGDPosition = 0;
        sColumn->mRemainTextLen = 0;
    }
    aCache->mSlotRowPosition = aRow->mPosition;
    ulnStmtSetAttrRowStatusValue(sStmt, sBinding.mRow, ulnCacheRowStatusOf(sStatusBits, aFnContext->mFuncID));
    return 0;
}

/* ---- locators of rows never delivered ---- */

int32_t ulnCacheCloseLobInCurrentContents(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnCache *aCache)
{
    return ulnCacheCloseLobBefore(aFnContext, aPtContext, aCache, aCache->mRowStartPosition + aCache->mRowCount);
}

int32_t ulnCacheCloseLobBefore(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnCache *aCache,
                               int64_t aPosition)
{
    uint32_t sRows = ulnCacheRowsBefore(aCache, aPosition);
    if (aCache->mHasLobColumn != 1 || sRows == 0) {
        return 0;
    }
    ulnStmt *sStmt = ulnCacheBufferStmt(aCache->mStmt);
    uint16_t sColumnCount = ulnStmtGetColumnCount(sStmt);
    int64_t  sTimeout = sStmt->mParentDbc != nullptr ? sStmt->mParentDbc->mConnectionTimeoutUsec : 0;

    void *sBatcherArea = nullptr;
    if (vqpMemAlloc(&sBatcherArea, sizeof(LobFreeBatcher)) != 0) {
        ulnCacheEmptyHashTable(&aCache->mReadLobLocatorHash);
        return -1;
    }
    LobFreeBatcher *sBatcher = new (sBatcherArea) LobFreeBatcher(aFnContext, aPtContext, sTimeout);
    int32_t         sRc = 0;
    for (uint32_t k = 0; k < sRows && sRc == 0; k++) {
        const ulnCacheRP *sEntry = ulnCacheGetRow(aCache, k);
        uint32_t          sOffset = 0;
        for (uint32_t i = 1; i <= sColumnCount && sRc == 0; i++) {
            ulnDescRec *sIrdRec = ulnStmtGetIrdRec(sStmt, i);
            if (sEntry->mRow == nullptr || sIrdRec == nullptr) {
                break;
            }
            ulnColumn sColumn = {};
            sColumn.mMTYPE = (uint16_t)sIrdRec->mMeta.mMType;
            uint32_t sStart = sOffset;
            // A row that cannot be walked gives no more locators than those before.
            if (ulnDataGetNextColumnOffset(&sColumn, sEntry->mRow, sEntry->mRowLength, &sOffset) != 0) {
                break;
            }
            if (!ulnTypeIsLob(sColumn.mMTYPE) || sOffset - sStart < 8) {
                continue;
            }
            uint64_t sLocator = ulnCacheReadLocator(sEntry->mRow + sStart);
            // Locator 0 is a NULL value; one the application holds stays open.
            if (sLocator != 0 && ulnCacheRemoveReadLobLocator(aCache, &sLocator) != 0) {
                sRc = sBatcher->add(sLocator);
            }
        }
    }
    if (sRc == 0) {
        sRc = sBatcher->send();
    }
    sBatcher->~LobFreeBatcher();
    vqpMemFree(sBatcherArea);
    if (sRc != 0) {
        ulnCacheEmptyHashTable(&aCache->mReadLobLocatorHash);
        return -1;
    }
    return 0;
}
