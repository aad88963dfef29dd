// The keyset of a keyset-driven cursor: keys in blocks by sequence number and a hash
// from key to entry.
#include "ul/uln/ulnKeyset.h"

#include <cerrno>
#include <cstring>

#include "core/vqe/vqe.h"
#include "ul/uln/ulnCache.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnRequestWriters.h"

namespace {

// Finds the entry of a sequence number, which counts from 1, by splitting the zero-based index
// into block and slot. If a block held 100 keys, sequence 101 would be index 100, so block 1, slot
// 0. There is no range check: the block must already exist.
ulnKSA *ulnKeysetEntry(ulnKeyset *aKeyset, int64_t aSeq)
{
    uint64_t sIndex = (uint64_t)(aSeq - 1);
    return &aKeyset->mKSAB.mBlock[sIndex / ULN_KEYSET_MAX_KEY_IN_KSA][sIndex % ULN_KEYSET_MAX_KEY_IN_KSA];
}

void ulnKeysetEmptyHash(ulnKeyset *aKeyset)
{
    if (vqlHashGetTotalRecordCount(&aKeyset->mHash) == 0) {
        return;
    }
    vqlHashTraverse sCursor;
    if (vqlHashTraverseOpen(&sCursor, &aKeyset->mHash, 1) != 0) {
        return;
    }
    void *sValue = nullptr;
    while (vqlHashTraverseNext(&sCursor, &sValue) == 0) {
    }
    (void)vqlHashTraverseClose(&sCursor);
}

}  // namespace

/* ---- record ---- */

int32_t ulnKeysetCreate(ulnKeyset **aKeyset)
{
    void *sRecord = nullptr;
    *aKeyset = nullptr;
    if (vqpMemCalloc(&sRecord, 1, sizeof(ulnKeyset)) != 0) {
        return -1;
    }
    ulnKeyset *sKeyset = static_cast<ulnKeyset *>(sRecord);
    if (vqlHashCreate(&sKeyset->mHash, ULN_KEYSET_HASH_BUCKETS, ULN_KEYSET_KEY_SIZE, vqlHashHashInt64,
                      vqlHashCompInt64, 0) != 0) {
        vqpMemFree(sKeyset);
        return -1;
    }
    vqlMemAreaCreate(&sKeyset->mChunk, ULN_KEYSET_CHUNK_SIZE);
    // Marked while no key block has been allocated, so going back to this mark gives up all key
    // blocks at once.
    ulnKeysetMarkChunk(sKeyset);
    *aKeyset = sKeyset;
    return ulnKeysetInitialize(sKeyset);
}

void ulnKeysetDestroy(ulnKeyset *aKeyset)
{
    if (aKeyset == nullptr) {
        return;
    }
    vqlMemAreaDestroy(&aKeyset->mChunk);
    vqpMemFree(aKeyset->mKSAB.mBlock);
    (void)vqlHashDestroy(&aKeyset->mHash);
    vqpMemFree(aKeyset);
}

int32_t ulnKeysetInitialize(ulnKeyset *aKeyset)
{
    ulnKeysetFreeAllBlocks(aKeyset);
    // The hash holds pointers to entries in the chunk memory, so it is emptied before that memory
    // goes back to the mark.
    ulnKeysetEmptyHash(aKeyset);
    ulnKeysetBackChunkToMark(aKeyset);
    return 0;
}

// Resets the counters only. The array of block pointers and its mSize stay for reuse, while the
// blocks themselves are given back by ulnKeysetBackChunkToMark.
void ulnKeysetFreeAllBlocks(ulnKeyset *aKeyset)
{
    aKeyset->mKeyCount = 0;
    aKeyset->mIsFullFilled = 0;
    aKeyset->mKSAB.mUsedCount = 0;
}

int64_t ulnKeysetGetKeyCount(ulnKeyset *aKeyset) { return aKeyset->mKeyCount; }
uint8_t ulnKeysetIsFullFilled(ulnKeyset *aKeyset) { return aKeyset->mIsFullFilled; }
void ulnKeysetSetFullFilled(ulnKeyset *aKeyset, uint8_t aIsFullFilled) { aKeyset->mIsFullFilled = aIsFullFilled; }

/* ---- memory ---- */

int32_t ulnKeysetAllocChunk(ulnKeyset *aKeyset, uint32_t aSize, void **aData)
{
    return vqlMemAreaAlloc(&aKeyset->mChunk, aData, aSize) == 0 ? 0 : -1;
}

void ulnKeysetMarkChunk(ulnKeyset *aKeyset) { vqlMemAreaGetSnapshot(&aKeyset->mChunk, &aKeyset->mChunkMark); }
void ulnKeysetBackChunkToMark(ulnKeyset *aKeyset)
{
    vqlMemAreaFreeToSnapshot(&aKeyset->mChunk, &aKeyset->mChunkMark);
}

// Grows the array of block pointers, not the blocks, by ULN_KEYSET_MAX_KEY_IN_KSA slots. Entries
// stay where they are, so pointers to them held by the hash remain valid.
int32_t ulnKeysetExtendKSAB(ulnKeyset *aKeyset)
{
    void    *sBlocks = aKeyset->mKSAB.mBlock;
    uint32_t sSize = aKeyset->mKSAB.mSize + ULN_KEYSET_MAX_KEY_IN_KSA;
    // The first test catches mSize wrapping past 32 bits. Reallocation works on a local pointer,
    // so mBlock and mSize change only on success.
    if (sSize < aKeyset->mKSAB.mSize || vqpMemRealloc(&sBlocks, (size_t)sSize * sizeof(ulnKSA *)) != 0) {
        return -1;
    }
    aKeyset->mKSAB.mBlock = static_cast<ulnKSA **>(sBlocks);
    aKeyset->mKSAB.mSize = sSize;
    return 0;
}

int32_t ulnKeysetAddNewKSA(ulnKeyset *aKeyset)
{
    if (aKeyset->mKSAB.mUsedCount + 1 > aKeyset->mKSAB.mSize && ulnKeysetExtendKSAB(aKeyset) != 0) {
        return -1;
    }
    void *sBlock = nullptr;
    if (ulnKeysetAllocChunk(aKeyset, sizeof(ulnKSA) * ULN_KEYSET_MAX_KEY_IN_KSA, &sBlock) != 0) {
        return -1;
    }
    // The used count rises only once the block is allocated, so a failure leaves no slot counted
    // without a block.
    aKeyset->mKSAB.mBlock[aKeyset->mKSAB.mUsedCount++] = static_cast<ulnKSA *>(sBlock);
    return 0;
}

/* ---- keys ---- */

void ulnKeysetReadKey(const uint8_t *aRaw, uint8_t aKey[ULN_KEYSET_KEY_SIZE])
{
    uint64_t sValue = 0;
    // Builds the number from the most significant byte first, then stores it in the machine's own
    // order, as the 64-bit integer hash functions expect. Raw bytes of zeros ending in 01 02
    // become 258 on any platform.
    for (int32_t i = 0; i < ULN_KEYSET_KEY_SIZE; i++) {
        sValue = (sValue << 8) | aRaw[i];
    }
    memcpy(aKey, &sValue, ULN_KEYSET_KEY_SIZE);
}

// Appends a key under the next sequence number, adding a block when the last one is full. A
// duplicate still uses up a number: if keys A, B, A arrive, the count is 3, but looking up A gives
// 1.
int32_t ulnKeysetAddNewKey(ulnKeyset *aKeyset, const uint8_t *aKeyValue)
{
    int64_t sSeq = aKeyset->mKeyCount + 1;
    if ((uint64_t)(sSeq - 1) / ULN_KEYSET_MAX_KEY_IN_KSA >= aKeyset->mKSAB.mUsedCount &&
        ulnKeysetAddNewKSA(aKeyset) != 0) {
        return -1;
    }
    ulnKSA *sEntry = ulnKeysetEntry(aKeyset, sSeq);
    sEntry->mSeq = sSeq;
    memcpy(sEntry->mKeyValue, aKeyValue, ULN_KEYSET_KEY_SIZE);
    // A key the server sent twice keeps its first position; the later one reads as a hole.
    vqp_rc_t sRc = vqlHashAdd(&aKeyset->mHash, sEntry->mKeyValue, sEntry);
    if (sRc != 0 && sRc != EEXIST) {
        return -1;
    }
    // Advanced last, so after a failure the number is not taken and the next call writes the same
    // slot again.
    aKeyset->mKeyCount = sSeq;
    return 0;
}

// The result points into the key block itself, so it must not be used after the keyset is
// initialized again or destroyed.
uint8_t *ulnKeysetGetKeyValue(ulnKeyset *aKeyset, int64_t aSeq)
{
    if (aSeq < 1 || aSeq > aKeyset->mKeyCount) {
        return nullptr;
    }
    return ulnKeysetEntry(aKeyset, aSeq)->mKeyValue;
}

int64_t ulnKeysetGetSeq(ulnKeyset *aKeyset, const uint8_t *aKeyValue)
{
    VQE_ASSERT(aKeyset != NULL);
    VQE_ASSERT(aKeyValue != NULL);
    void *sFound = nullptr;
    if (vqlHashFind(&aKeyset->mHash, aKeyValue, &sFound) != 0) {
        // Sequence numbers start at 1, so 0 can stand for a key that is not held.
        return 0;
    }
    ulnKSA *sKey = static_cast<ulnKSA *>(sFound);
    VQE_ASSERT(sKey != NULL);
    return sKey->mSeq;
}

// Returns 0 when the key is held, 1 when it lies past the keys so far but more may come, and -1
// when it cannot exist. With 10 keys, sequence 11 gives 1 until the keyset is marked full, then
// -1; sequence 0 gives -1.
int32_t ulnKeysetIsKeyExists(ulnKeyset *aKeyset, int64_t aSeq)
{
    if (aSeq >= 1 && aSeq <= aKeyset->mKeyCount) {
        return 0;
    }
    return aSeq > aKeyset->mKeyCount && aKeyset->mIsFullFilled == 0 ? 1 : -1;
}

/* ---- the hidden statement's rows ---- */

uint32_t ulnKeysetRefetchWindow(uint32_t aBlock)
{
    return aBlock > ULN_REQ_PARAM_INFO_MAX ? ULN_REQ_PARAM_INFO_MAX : aBlock;
}

uint32_t ulnKeysetRefetchRowCount(ulnStmt *aRowsetStmt)
{
    ulnStmt *sParent = aRowsetStmt->mParentStmt;
    if (ulnStmtGetFetchMode(aRowsetStmt) == ULN_KEYSET_FETCH_BY_POSITION) {
        // Never fewer entries than keys bound: a row for each of them has its place.
        uint32_t sRows =
            ulnKeysetRefetchWindow(ulnCacheCalcBlockSizeOfOneFetch(aRowsetStmt->mCache, &aRowsetStmt->mCursor));
        // The bound count is applied after the window's cap: 20 rows with 32 keys bound give 32.
        uint32_t sBound = sParent != nullptr ? sParent->mQstrForRowsetMarkers : 0;
        return sRows < sBound ? sBound : sRows;
    }
    int64_t sKeys = sParent != nullptr && sParent->mKeyset != nullptr ? ulnKeysetGetKeyCount(sParent->mKeyset) : 0;
    // The key count is 64-bit, so it is capped rather than cut to its low 32 bits.
    return sKeys > UINT32_MAX ? UINT32_MAX : (uint32_t)sKeys;
}

// Puts one row of the hidden statement into its cache at the position its key has in the parent's
// keyset, so rows may arrive in any order. The row starts with the key, followed by the column
// data.
int32_t ulnKeysetPlaceFetchedRow(ulnFnContext *aFnContext, ulnStmt *aRowsetStmt, uint8_t *aRow, uint32_t aRowLength)
{
    ulnCache  *sCache = aRowsetStmt->mCache;
    ulnStmt   *sParent = aRowsetStmt->mParentStmt;
    ulnKeyset *sKeyset = sParent != nullptr ? sParent->mKeyset : nullptr;
    // Set before the range check below, which measures the row's position from the cache's start.
    ulnCacheSetStartPosition(sCache, aRowsetStmt->mRowsetFirstPosition);
    int64_t sSeq = 0;
    // Without a keyset, or with a row too short for a key, sSeq stays 0 and the row is refused
    // below. This also keeps the length subtraction at the end from wrapping.
    if (sKeyset != nullptr && aRowLength >= ULN_KEYSET_KEY_SIZE) {
        uint8_t sKey[ULN_KEYSET_KEY_SIZE];
        ulnKeysetReadKey(aRow, sKey);
        sSeq = ulnKeysetGetSeq(sKeyset, sKey);
    }
    // The key comes from the server: one the keyset does not hold, or one outside the
    // entries the refetch made room for, refuses the reply rather than trusting it.
    if (sSeq < 1 || sSeq < sCache->mRowStartPosition ||
        (uint64_t)(sSeq - sCache->mRowStartPosition) / ULN_CACHE_MAX_ROW_IN_RPA >= sCache->mRPAB.mUsedCount) {
        (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ulnCallbackFetchResult : row key not among the keys asked for");
        sCache->mIsInvalidated = 1;
        return -1;
    }
    // The cache gets the address and length of the data after the key, within the caller's row
    // buffer.
    ulnCacheSetRPByPosition(sCache, aRow + ULN_KEYSET_KEY_SIZE, aRowLength - ULN_KEYSET_KEY_SIZE, sSeq);
    return 0;
}
