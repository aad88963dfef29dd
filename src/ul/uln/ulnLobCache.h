// A statement's LOB cache: per locator of a fetched BLOB or CLOB value, its length and
// where its inline bytes lie in the statement's row cache, so that later reads and
// length requests of that locator are answered without asking the server, and a read
// past a cached value's end is refused.
//
// Callers: the fetch's column decoder adds every fetched LOB value; LOB reads, length
// requests and locator frees consult it; cursor close and the recycling of a
// forward-only row cache empty it (ReInitialize); statement destruction and the end of a
// transaction destroy it. Every operation accepts a missing (null) cache.
//
// Ownership: the statement owns the cache; the cache owns its nodes (from its memory
// area, returned only as a whole) but never the value bytes, which belong to the row
// cache, so an entry is only good while the row cache holds its row.
// Locks: none of its own; used only inside an API call under the connection's lock.
#pragma once

#include <cstdint>

#include "core/vql/vql.h"

struct ulnFnContext;

typedef struct ulnLobCacheNode {
    uint64_t mLocatorID;
    uint8_t *mData;    // the inline bytes in the row cache, null when they did not come inline
    uint32_t mLength;
} ulnLobCacheNode;

typedef struct ulnLobCache {
    vqlHash            mHash;       // locator -> ulnLobCacheNode
    vqlMemArea         mMemArea;
    vqlMemAreaSnapshot mSnapshot;   // taken right after the area's creation
    uint32_t           mErr;        // ULN_LOB_CACHE_ERR_* of the last read
} ulnLobCache;

int32_t  ulnLobCacheCreate(ulnLobCache **aCache);
int32_t  ulnLobCacheReInitialize(ulnLobCache *aCache);
void     ulnLobCacheDestroy(ulnLobCache **aCache);
// Why the last ulnLobCacheGetLob served nothing: not cached, a range beyond the cached
// length, or cached bytes the buffer refused (the read must fail, not ask the server).
#define ULN_LOB_CACHE_ERR_NONE    0u
#define ULN_LOB_CACHE_ERR_RANGE   1u
#define ULN_LOB_CACHE_ERR_REFUSED 2u
uint32_t ulnLobCacheGetErr(ulnLobCache *aCache);
int32_t  ulnLobCacheAdd(ulnLobCache *aCache, uint64_t aLocatorID, uint8_t *aData, uint32_t aLength);
int32_t  ulnLobCacheRemove(ulnLobCache *aCache, uint64_t aLocatorID);
// Hands [offset, offset + size) of the cached value to the DataIn of the buffer of the
// LOB that aFnContext->mArgs points at. -1 with the error flag 1 for a range beyond the
// value; -1 with the flag 0 when the value is not cached inline (ask the server).
int32_t  ulnLobCacheGetLob(ulnLobCache *aCache, uint64_t aLocatorID, uint32_t aOffset, uint32_t aSize,
                           struct ulnFnContext *aFnContext);
int32_t  ulnLobCacheGetLobLength(ulnLobCache *aCache, uint64_t aLocatorID, uint32_t *aLength);
