// The statement's LOB cache: locator -> {inline bytes in the row cache, length}.

#include "ul/uln/ulnLobCache.h"

#include <cerrno>

#include "core/vqp/vqp.h"
#include "ul/uln/ulnLob.h"
#include "ul/uln/ulnLobBuffer.h"
#include "ul/uln/ulnObject.h"

namespace {

constexpr uint32_t kBucketCount = 31;
constexpr uint64_t kAreaChunkSize = 1536;

vqp_rc_t createHash(ulnLobCache *aCache)
{
    // Keys are the 8-byte locator IDs. Both creation and reinitialization build the table here, so
    // an emptied cache has the same settings as a new one.
    return vqlHashCreate(&aCache->mHash, kBucketCount, sizeof(uint64_t), vqlHashHashInt64, vqlHashCompInt64, 0);
}

}  // namespace

int32_t ulnLobCacheCreate(ulnLobCache **aCache)
{
    if (aCache == nullptr) {
        return -1;
    }
    void *sRecord = nullptr;
    if (vqpMemCalloc(&sRecord, 1, sizeof(ulnLobCache)) != 0) {
        *aCache = nullptr;
        return -1;
    }
    ulnLobCache *sCache = static_cast<ulnLobCache *>(sRecord);
    // The memory area does not exist yet at this point, so a failure has only the record to free.
    if (createHash(sCache) != 0) {
        vqpMemFree(sCache);
        *aCache = nullptr;
        return -1;
    }
    vqlMemAreaCreate(&sCache->mMemArea, kAreaChunkSize);
    // Taken while the area holds no node, so going back to this snapshot later drops every node at
    // once.
    vqlMemAreaGetSnapshot(&sCache->mMemArea, &sCache->mSnapshot);
    sCache->mErr = 0;
    *aCache = sCache;
    return 0;
}

int32_t ulnLobCacheReInitialize(ulnLobCache *aCache)
{
    if (aCache == nullptr) {
        return 0;
    }
    (void)vqlHashDestroy(&aCache->mHash);
    if (createHash(aCache) != 0) {
        return -1;
    }
    // The nodes go only after the table that pointed at them has been destroyed, so no entry is
    // left pointing into released memory.
    vqlMemAreaFreeToSnapshot(&aCache->mMemArea, &aCache->mSnapshot);
    aCache->mErr = 0;
    return 0;
}

void ulnLobCacheDestroy(ulnLobCache **aCache)
{
    // The caller's pointer is nulled at the end, so a second call with the same handle stops here.
    if (aCache == nullptr || *aCache == nullptr) {
        return;
    }
    ulnLobCache *sCache = *aCache;
    vqlMemAreaFreeAll(&sCache->mMemArea);
    vqlMemAreaDestroy(&sCache->mMemArea);
    (void)vqlHashDestroy(&sCache->mHash);
    vqpMemFree(sCache);
    *aCache = nullptr;
}

uint32_t ulnLobCacheGetErr(ulnLobCache *aCache) { return aCache == nullptr ? 0 : aCache->mErr; }

int32_t ulnLobCacheAdd(ulnLobCache *aCache, uint64_t aLocatorID, uint8_t *aData, uint32_t aLength)
{
    // A missing cache counts as success: the value is just not cached, and a later lookup answers
    // -1.
    if (aCache == nullptr) {
        return 0;
    }
    void *sMemory = nullptr;
    if (vqlMemAreaAlloc(&aCache->mMemArea, &sMemory, sizeof(ulnLobCacheNode)) != 0) {
        return -1;
    }
    ulnLobCacheNode *sNode = static_cast<ulnLobCacheNode *>(sMemory);
    *sNode = ulnLobCacheNode{.mLocatorID = aLocatorID, .mData = aData, .mLength = aLength};
    vqp_rc_t sRc = vqlHashAdd(&aCache->mHash, &aLocatorID, sNode);
    if (sRc == EEXIST) {
        // The newer row's value wins; the old node's memory goes with the area.
        void *sOld = nullptr;
        if (vqlHashRemove(&aCache->mHash, &aLocatorID, &sOld) != 0) {
            return -1;
        }
        sRc = vqlHashAdd(&aCache->mHash, &aLocatorID, sNode);
    }
    return sRc == 0 ? 0 : -1;
}

int32_t ulnLobCacheRemove(ulnLobCache *aCache, uint64_t aLocatorID)
{
    if (aCache == nullptr) {
        return 0;
    }
    void    *sOld = nullptr;
    vqp_rc_t sRc = vqlHashRemove(&aCache->mHash, &aLocatorID, &sOld);
    // A locator that was not cached is no failure. The removed node's memory stays in the area
    // until the cache is reinitialized or destroyed.
    return sRc == 0 || sRc == ENOENT ? 0 : -1;
}

int32_t ulnLobCacheGetLob(ulnLobCache *aCache, uint64_t aLocatorID, uint32_t aOffset, uint32_t aSize,
                          ulnFnContext *aFnContext)
{
    if (aCache == nullptr) {
        return -1;
    }
    // Reset before the first lookup, so a plain miss cannot report the range or refusal error of
    // an earlier read.
    aCache->mErr = ULN_LOB_CACHE_ERR_NONE;
    if (aFnContext == nullptr || aFnContext->mArgs == nullptr) {
        return -1;
    }
    const ulnLob       *sLob = static_cast<const ulnLob *>(aFnContext->mArgs);
    const ulnLobBuffer *sBuffer = static_cast<const ulnLobBuffer *>(sLob->mBuffer);
    if (sBuffer == nullptr || sBuffer->mOp == nullptr || sBuffer->mOp->mDataIn == nullptr) {
        return -1;
    }
    void *sValue = nullptr;
    if (vqlHashFind(&aCache->mHash, &aLocatorID, &sValue) != 0) {
        return -1;
    }
    const ulnLobCacheNode *sNode = static_cast<const ulnLobCacheNode *>(sValue);
    // The entry knows only the length: this read fails with the flag still NONE, while
    // ulnLobCacheGetLobLength can answer for the same locator.
    if (sNode->mData == nullptr) {
        return -1;
    }
    // The sum is taken in 64 bits: offset 4294967295 with size 2 would wrap to 1 in 32 bits and
    // pass. With length 100, offset 90 and size 10 reach exactly 100 and are served; size 11 is
    // refused.
    if ((uint64_t)aOffset + aSize > sNode->mLength) {
        aCache->mErr = ULN_LOB_CACHE_ERR_RANGE;
        return -1;
    }
    if (sBuffer->mOp->mDataIn(nullptr, 0, aSize, sNode->mData + aOffset, aFnContext) != 0) {
        aCache->mErr = ULN_LOB_CACHE_ERR_REFUSED;
        return -1;
    }
    return 0;
}

int32_t ulnLobCacheGetLobLength(ulnLobCache *aCache, uint64_t aLocatorID, uint32_t *aLength)
{
    if (aCache == nullptr || aLength == nullptr) {
        return -1;
    }
    void *sValue = nullptr;
    // A miss leaves both the caller's length and mErr as they were.
    if (vqlHashFind(&aCache->mHash, &aLocatorID, &sValue) != 0) {
        return -1;
    }
    *aLength = static_cast<const ulnLobCacheNode *>(sValue)->mLength;
    return 0;
}
