// Chained hash table with a fixed bucket count, and the stock hash and compare callbacks.

#include "core/vql/vql.h"
#include "core/vqe/vqe.h"

#include <cstring>

// Pearson, "Fast Hashing of Variable-Length Text Strings", CACM 33(6), 1990.
const uint8_t gVqlHashBinaryPermut[256] = {
    1,   87,  49,  12,  176, 178, 102, 166, 121, 193, 6,   84,  249, 230, 44,  163,
    14,  197, 213, 181, 161, 85,  218, 80,  64,  239, 24,  226, 236, 142, 38,  200,
    110, 177, 104, 103, 141, 253, 255, 50,  77,  101, 81,  18,  45,  96,  31,  222,
    25,  107, 190, 70,  86,  237, 240, 34,  72,  242, 20,  214, 244, 227, 149, 235,
    97,  234, 57,  22,  60,  250, 82,  175, 208, 5,   127, 199, 111, 62,  135, 248,
    174, 169, 211, 58,  66,  154, 106, 195, 245, 171, 17,  187, 182, 179, 0,   243,
    132, 56,  148, 75,  128, 133, 158, 100, 130, 126, 91,  13,  153, 246, 216, 219,
    119, 68,  223, 78,  83,  88,  201, 99,  122, 11,  92,  32,  136, 114, 52,  10,
    138, 30,  48,  183, 156, 35,  61,  26,  143, 74,  251, 94,  129, 162, 63,  152,
    170, 7,   115, 167, 241, 206, 3,   150, 55,  59,  151, 220, 90,  53,  23,  131,
    125, 173, 15,  238, 79,  95,  89,  16,  105, 137, 225, 224, 217, 160, 37,  123,
    118, 73,  2,   157, 46,  116, 9,   145, 134, 228, 207, 212, 202, 215, 69,  229,
    27,  188, 67,  124, 168, 252, 42,  4,   29,  108, 21,  247, 19,  205, 39,  203,
    233, 40,  186, 147, 198, 192, 155, 33,  164, 191, 98,  204, 165, 180, 117, 76,
    140, 36,  210, 172, 41,  54,  159, 8,   185, 232, 113, 196, 231, 47,  146, 120,
    51,  65,  28,  144, 254, 221, 93,  189, 194, 139, 112, 43,  71,  109, 184, 209,
};

namespace {

constexpr uint32_t VQL_HASH_MAX_KEY_LENGTH = 2147483647u;
// Pool elements are this head plus the key bytes, so a 4-byte key takes 4 + 32 = 36 bytes. The
// constant is 64-bit, which keeps that sum from wrapping for the longest key allowed.
constexpr uint64_t VQL_HASH_ENTRY_HEAD = sizeof(vqlHashEntry);
constexpr int32_t VQL_HASH_ENTRIES_PER_CHUNK = 64;
static_assert(VQL_HASH_ENTRY_HEAD == 32, "hash entry head");

// A bucket's list is circular and its head doubles as the end marker. A null mData identifies the
// head, while vqlHashAdd points an entry's mData at the entry itself. An empty list is a head
// linked to itself.
inline void vqlHashListInit(vqlListNode *aHead)
{
    aHead->mPrev = aHead;
    aHead->mNext = aHead;
    aHead->mData = nullptr;
}

// Needs no special case for the first, last or sole entry, because the neighbour on either side
// may be the list head. The node's own links keep their old values.
inline void vqlHashUnlink(vqlListNode *aNode)
{
    aNode->mPrev->mNext = aNode->mNext;
    aNode->mNext->mPrev = aNode->mPrev;
}

inline vqlHashBucket *vqlHashBucketOf(vqlHash *aHash, const void *aKey)
{
    return &aHash->mBuckets[aHash->mHash(aKey, aHash->mKeyLength) % aHash->mBucketCount];
}

// Walks one bucket from its oldest entry; the stored key is the compare's first argument.
vqlHashEntry *vqlHashSearch(vqlHash *aHash, vqlHashBucket *aBucket, const void *aKey)
{
    // Ends on reaching the head again, the one node with a null mData. An empty bucket ends at
    // once because its head's mNext is the head.
    for (vqlListNode *sLink = aBucket->mList.mNext; sLink->mData != nullptr;
         sLink = sLink->mNext) {
        vqlHashEntry *sEntry = (vqlHashEntry *)sLink->mData;
        if (aHash->mComp(sEntry->mKey, aKey, aHash->mKeyLength) == 0) {
            return sEntry;
        }
    }
    return nullptr;
}

inline bool vqlHashLocked(const vqlHash *aHash)
{
    // Only the value 1 turns locking on. The lock helpers then report success without touching
    // mLock for other values, so callers follow one path either way.
    return aHash->mLockFlag == 1;
}

inline vqp_rc_t vqlHashLockRead(vqlHash *aHash)
{
    return vqlHashLocked(aHash) ? vqpThrRwlockLockRead(&aHash->mLock) : 0;
}

inline vqp_rc_t vqlHashLockWrite(vqlHash *aHash)
{
    return vqlHashLocked(aHash) ? vqpThrRwlockLockWrite(&aHash->mLock) : 0;
}

inline void vqlHashUnlock(vqlHash *aHash)
{
    if (vqlHashLocked(aHash)) {
        (void)vqpThrRwlockUnlock(&aHash->mLock);
    }
}

// Must run with the write lock held if the table uses locking. The entry's memory returns to the
// pool here, so a caller has to read mValue and mLink beforehand. The object behind mValue is not
// freed.
void vqlHashRemoveEntry(vqlHash *aHash, vqlHashBucket *aBucket, vqlHashEntry *aEntry)
{
    vqlHashUnlink(&aEntry->mLink);
    aBucket->mCount--;
    __atomic_sub_fetch(&aHash->mRecordCount, 1, __ATOMIC_SEQ_CST);
    vqlMemPoolFree(&aHash->mPool, aEntry);
}

// The first entry of the lowest non-empty bucket from aFrom on.
void vqlHashSeek(vqlHashTraverse *aCursor, uint32_t aFrom)
{
    vqlHash *sHash = aCursor->mHash;
    for (uint32_t i = aFrom; i < sHash->mBucketCount; i++) {
        vqlListNode *sFirst = sHash->mBuckets[i].mList.mNext;
        if (sFirst->mData != nullptr) {
            aCursor->mCurrent = (vqlHashEntry *)sFirst->mData;
            aCursor->mBucket = i;
            return;
        }
    }
    // Nothing was found, including when aFrom is already past the last bucket. The null mCurrent
    // is what vqlHashTraverseNext reports as the end.
    aCursor->mCurrent = nullptr;
    aCursor->mBucket = sHash->mBucketCount;
}

}  // namespace

// Acquires the pool, then the bucket array, then the optional lock, and releases what it already
// holds when a later step fails. Bad arguments are rejected before aHash is written to.
vqp_rc_t vqlHashCreate(vqlHash *aHash, uint32_t aBucketCount, uint32_t aKeyLength,
                       vqlHashHashFunc aHashFunc, vqlHashCompFunc aCompFunc, uint8_t aLockFlag)
{
    // Every later operation takes the hash modulo the bucket count.
    if (aKeyLength == 0 || aKeyLength > VQL_HASH_MAX_KEY_LENGTH || aBucketCount == 0) {
        return EINVAL;
    }
    vqp_rc_t sRc = vqlMemPoolCreate(&aHash->mPool, aKeyLength + VQL_HASH_ENTRY_HEAD,
                                    VQL_HASH_ENTRIES_PER_CHUNK, 0);
    if (sRc != 0) {
        return sRc;
    }
    void *sBlock = nullptr;
    sRc = vqpMemAlloc(&sBlock, sizeof(vqlHashBucket) * (size_t)aBucketCount);
    if (sRc != 0) {
        vqlMemPoolDestroy(&aHash->mPool);
        return sRc;
    }
    aHash->mBuckets = (vqlHashBucket *)sBlock;
    if (aLockFlag == 1) {
        sRc = vqpThrRwlockCreate(&aHash->mLock, VQP_THR_RWLOCK_DEFAULT);
        if (sRc != 0) {
            vqpMemFree(aHash->mBuckets);
            aHash->mBuckets = nullptr;
            vqlMemPoolDestroy(&aHash->mPool);
            return sRc;
        }
    }
    aHash->mHash = aHashFunc;
    aHash->mComp = aCompFunc;
    aHash->mKeyLength = aKeyLength;
    aHash->mBucketCount = aBucketCount;
    aHash->mLockFlag = aLockFlag;
    aHash->mRecordCount = 0;
    // Each head must be linked to itself before first use, since searching and appending both
    // follow its links without a null check.
    for (uint32_t i = 0; i < aBucketCount; i++) {
        aHash->mBuckets[i].mCount = 0;
        vqlHashListInit(&aHash->mBuckets[i].mList);
    }
    return 0;
}

// Takes no lock, so no other thread may be using the table and no cursor may be open on it. Values
// still stored are dropped without being freed; a caller that owns them should drain the table
// first with a removing cursor.
vqp_rc_t vqlHashDestroy(vqlHash *aHash)
{
    // mBuckets is cleared below, so destroying the same table twice is harmless.
    if (aHash->mBuckets == nullptr) {
        return 0;
    }
    for (uint32_t i = 0; i < aHash->mBucketCount; i++) {
        vqlHashBucket *sBucket = &aHash->mBuckets[i];
        // Removal relinks the head to the following entry, so the loop keeps taking the first one
        // until the head points to itself. Entries go back to the pool before the pool is
        // destroyed.
        while (sBucket->mList.mNext->mData != nullptr) {
            vqlHashRemoveEntry(aHash, sBucket, (vqlHashEntry *)sBucket->mList.mNext->mData);
        }
    }
    if (vqlHashLocked(aHash)) {
        (void)vqpThrRwlockDestroy(&aHash->mLock);
    }
    vqpMemFree(aHash->mBuckets);
    aHash->mBuckets = nullptr;
    vqlMemPoolDestroy(&aHash->mPool);
    return 0;
}

// On a miss aValue is left unchanged and ENOENT is returned. The value pointer is copied out under
// the lock, but the lock does not protect the object it points to once this returns.
vqp_rc_t vqlHashFind(vqlHash *aHash, const void *aKey, void **aValue)
{
    vqp_rc_t sRc = vqlHashLockRead(aHash);
    if (sRc != 0) {
        return sRc;
    }
    vqlHashEntry *sEntry = vqlHashSearch(aHash, vqlHashBucketOf(aHash, aKey), aKey);
    if (sEntry != nullptr) {
        *aValue = sEntry->mValue;
    }
    vqlHashUnlock(aHash);
    return sEntry != nullptr ? 0 : ENOENT;
}

// The duplicate check and the insertion share one write lock, so two threads adding the same key
// cannot both succeed. An existing key gives EEXIST and keeps its old value.
vqp_rc_t vqlHashAdd(vqlHash *aHash, const void *aKey, void *aValue)
{
    vqp_rc_t sRc = vqlHashLockWrite(aHash);
    if (sRc != 0) {
        return sRc;
    }
    vqlHashBucket *sBucket = vqlHashBucketOf(aHash, aKey);
    if (vqlHashSearch(aHash, sBucket, aKey) != nullptr) {
        vqlHashUnlock(aHash);
        return EEXIST;
    }
    void *sElement = nullptr;
    sRc = vqlMemPoolAlloc(&aHash->mPool, &sElement);
    if (sRc != 0) {
        vqlHashUnlock(aHash);
        return sRc;
    }
    vqlHashEntry *sEntry = (vqlHashEntry *)sElement;
    // Pointing mData at the entry lets list walks recover it from the link and tell it apart from
    // the head.
    sEntry->mLink.mData = sEntry;
    sEntry->mValue = aValue;
    // Copies the full mKeyLength bytes whatever the key type, so aKey must be readable for that
    // length even when it holds a shorter C string.
    std::memcpy(sEntry->mKey, aKey, aHash->mKeyLength);
    // Append at the tail: entries stay in insertion order.
    vqlListNode *sHead = &sBucket->mList;
    // The old tail is still reachable through sHead->mPrev until the last assignment, so that one
    // must stay last. In an empty bucket the old tail is the head itself, and the same four steps
    // set both of its links.
    sEntry->mLink.mNext = sHead;
    sEntry->mLink.mPrev = sHead->mPrev;
    sHead->mPrev->mNext = &sEntry->mLink;
    sHead->mPrev = &sEntry->mLink;
    sBucket->mCount++;
    // mCount relies on the write lock, but the total is atomic because vqlHashGetTotalRecordCount
    // reads it without locking.
    __atomic_add_fetch(&aHash->mRecordCount, 1, __ATOMIC_SEQ_CST);
    vqlHashUnlock(aHash);
    return 0;
}

vqp_rc_t vqlHashRemove(vqlHash *aHash, const void *aKey, void **aValue)
{
    vqp_rc_t sRc = vqlHashLockWrite(aHash);
    if (sRc != 0) {
        return sRc;
    }
    vqlHashBucket *sBucket = vqlHashBucketOf(aHash, aKey);
    vqlHashEntry *sEntry = vqlHashSearch(aHash, sBucket, aKey);
    if (sEntry != nullptr) {
        *aValue = sEntry->mValue;
        vqlHashRemoveEntry(aHash, sBucket, sEntry);
    }
    vqlHashUnlock(aHash);
    // The entry has already gone back to the pool, so the pointer may only be tested here, not
    // followed.
    return sEntry != nullptr ? 0 : ENOENT;
}

// Empty buckets count towards the percentage but not the spread. Bucket counts of 0, 3, 1 and 0
// give 2 used of 4, so 50 percent, and a spread of 3 - 1 = 2.
vqp_rc_t vqlHashStat(vqlHash *aHash, vqlHashStatistics *aStat)
{
    uint32_t sUsed = 0;
    int32_t sLongest = 0;
    int32_t sShortest = 0;
    for (uint32_t i = 0; i < aHash->mBucketCount; i++) {
        int32_t sCount = aHash->mBuckets[i].mCount;
        if (sCount <= 0) {
            continue;
        }
        sUsed++;
        if (sCount > sLongest) {
            sLongest = sCount;
        }
        // Zero means no minimum has been seen yet, which is unambiguous because empty buckets were
        // skipped above.
        if (sShortest == 0 || sCount < sShortest) {
            sShortest = sCount;
        }
    }
    aStat->mRecordCount = (uint32_t)vqlHashGetTotalRecordCount(aHash);
    // The 64-bit product avoids wrapping once more than 42949672 buckets are in use. The division
    // truncates, so 1 used of 3 reports 33.
    aStat->mUsedPercent = (uint32_t)((uint64_t)sUsed * 100 / aHash->mBucketCount);
    aStat->mSpread = (uint32_t)(sLongest - sShortest);
    return 0;
}

int32_t vqlHashGetTotalRecordCount(vqlHash *aHash)
{
    return __atomic_load_n(&aHash->mRecordCount, __ATOMIC_SEQ_CST);
}

// On a table with locking, a successful open keeps the lock until vqlHashTraverseClose, so the two
// must be paired. A removing cursor needs the write lock because vqlHashTraverseNext unlinks
// entries.
vqp_rc_t vqlHashTraverseOpen(vqlHashTraverse *aCursor, vqlHash *aHash, uint8_t aRemove)
{
    // Stays null if locking fails, so that closing the cursor afterwards does not release a lock
    // it never got.
    aCursor->mHash = nullptr;
    aCursor->mCurrent = nullptr;
    aCursor->mBucket = 0;
    aCursor->mRemove = aRemove;
    vqp_rc_t sRc = aRemove == 1 ? vqlHashLockWrite(aHash) : vqlHashLockRead(aHash);
    if (sRc != 0) {
        return sRc;
    }
    aCursor->mHash = aHash;
    vqlHashSeek(aCursor, 0);
    return 0;
}

vqp_rc_t vqlHashTraverseNext(vqlHashTraverse *aCursor, void **aValue)
{
    // mCurrent is the entry about to be returned, not the last one returned. At the end aValue is
    // left unchanged, and further calls give the same result.
    vqlHashEntry *sEntry = aCursor->mCurrent;
    if (sEntry == nullptr) {
        return VQP_RC_END_OF_FILE;
    }
    vqlHash *sHash = aCursor->mHash;
    uint32_t sBucket = aCursor->mBucket;
    *aValue = sEntry->mValue;

    // The cursor moves on before the entry is removed, since removal frees the memory that holds
    // its mNext.
    vqlListNode *sNext = sEntry->mLink.mNext;
    if (sNext->mData != nullptr) {
        aCursor->mCurrent = (vqlHashEntry *)sNext->mData;
    } else {
        // The neighbour was the list head, so this bucket is finished and the search resumes in
        // the one after it.
        vqlHashSeek(aCursor, sBucket + 1);
    }
    if (aCursor->mRemove == 1) {
        vqlHashRemoveEntry(sHash, &sHash->mBuckets[sBucket], sEntry);
    }
    return 0;
}

vqp_rc_t vqlHashTraverseClose(vqlHashTraverse *aCursor)
{
    // Null after a failed open or an earlier close, in which case there is no lock to release.
    if (aCursor->mHash != nullptr) {
        vqlHashUnlock(aCursor->mHash);
    }
    aCursor->mHash = nullptr;
    aCursor->mCurrent = nullptr;
    return 0;
}

// ---------------------------------------------------------------------------------
// Hash functions

namespace {

// Thomas Wang's 32-bit integer mix.
inline uint32_t vqlHashMix32(uint32_t aKey)
{
    // The arithmetic relies on unsigned wraparound: adding ~x equals subtracting x and then 1. Key
    // 0 becomes 0xFFFFFFFF here and leaves the function as 0x4636B9C9.
    uint32_t sH = aKey + ~(aKey << 15);
    sH ^= sH >> 10;
    sH *= 9;
    sH ^= sH >> 6;
    sH += ~(sH << 11);
    sH ^= sH >> 16;
    return sH;
}

inline uint32_t vqlHashRead16(const uint8_t *aBytes)
{
    // Built byte by byte with the first byte high, so 0x12, 0x34 gives 0x1234 on any host and at
    // any alignment.
    return ((uint32_t)aBytes[0] << 8) | aBytes[1];
}

uint32_t vqlHashText(const uint8_t *aBytes, uint32_t aLength)
{
    uint32_t sH = 0;
    uint32_t sGroups = aLength / 4;
    // Takes four bytes a round as two 16-bit halves. For a length of 11 it runs twice and leaves
    // aBytes at offset 8, where the switch picks up the 3 remaining bytes.
    for (uint32_t i = 0; i < sGroups; i++, aBytes += 4) {
        sH += vqlHashRead16(aBytes);
        uint32_t sT = (vqlHashRead16(aBytes + 2) << 11) ^ sH;
        sH = (sH << 16) ^ sT;
        sH += sH >> 11;
    }
    switch (aLength & 3) {
    case 3:
        sH += vqlHashRead16(aBytes);
        sH ^= sH << 16;
        sH ^= (uint32_t)aBytes[2] << 18;
        sH += sH >> 11;
        break;
    case 2:
        sH += vqlHashRead16(aBytes);
        sH ^= sH << 11;
        sH += sH >> 17;
        break;
    case 1:
        // For the single byte 97 the three steps give 97, then 99425, then 149137 before the final
        // mixing.
        sH += aBytes[0];
        sH ^= sH << 10;
        sH += sH >> 1;
        break;
    default:
        break;
    }
    // Spreads the last bytes read across the whole word. Zero stays zero through these steps, so a
    // text of length 0 hashes to 0.
    sH ^= sH << 3;
    sH += sH >> 5;
    sH ^= sH << 2;
    sH += sH >> 15;
    sH ^= sH << 10;
    return sH;
}

}  // namespace

uint32_t vqlHashHashInt32(const void *aKey, uint32_t /*aKeyLength*/)
{
    uint32_t sKey;
    std::memcpy(&sKey, aKey, sizeof(sKey));
    return vqlHashMix32(sKey);
}

int32_t vqlHashCompInt32(const void *aStoredKey, const void *aKey, uint32_t /*aKeyLength*/)
{
    uint32_t sFirst;
    uint32_t sSecond;
    std::memcpy(&sFirst, aStoredKey, sizeof(sFirst));
    std::memcpy(&sSecond, aKey, sizeof(sSecond));
    // The unsigned difference is zero exactly when the keys are equal, which is all vqlHashSearch
    // tests.
    return (int32_t)(sFirst - sSecond);
}

uint32_t vqlHashHashInt64(const void *aKey, uint32_t /*aKeyLength*/)
{
    uint64_t sKey;
    std::memcpy(&sKey, aKey, sizeof(sKey));
    // Folds both halves together so the high one also affects the bucket. Keys 5 and 0x500000000
    // fold to the same value and collide, which the compare callback then resolves.
    return vqlHashMix32((uint32_t)sKey ^ (uint32_t)(sKey >> 32));
}

int32_t vqlHashCompInt64(const void *aStoredKey, const void *aKey, uint32_t /*aKeyLength*/)
{
    int64_t sFirst;
    int64_t sSecond;
    std::memcpy(&sFirst, aStoredKey, sizeof(sFirst));
    std::memcpy(&sSecond, aKey, sizeof(sSecond));
    // Compares instead of narrowing a difference: keys 0x100000000 apart would have a difference
    // whose low 32 bits are zero and would look equal.
    return sFirst == sSecond ? 0 : (sFirst > sSecond ? 1 : -1);
}

uint32_t vqlHashHashCString(const void *aKey, uint32_t aMaxLength)
{
    if (aKey == nullptr) {
        return 0;
    }
    // Stops at the terminator or at aMaxLength, whichever comes first, just as strncmp does in
    // vqlHashCompCString. Keys that compare equal therefore hash equal, whatever bytes follow the
    // terminator.
    return vqlHashText((const uint8_t *)aKey, (uint32_t)strnlen((const char *)aKey, aMaxLength));
}

int32_t vqlHashCompCString(const void *aStoredKey, const void *aKey, uint32_t aKeyLength)
{
    return std::strncmp((const char *)aStoredKey, (const char *)aKey, aKeyLength);
}

uint32_t vqlHashHashString(const void *aKey, uint32_t /*aKeyLength*/)
{
    VQE_ASSERT(((vqp_str_t *)aKey)->mString != NULL);
    vqp_str_t *sStr = (vqp_str_t *)aKey;
    // A length of -1 means not measured yet. The result is written back into the caller's key
    // despite the const parameter, so the key must be in writable memory. vqlHashAdd hashes before
    // it copies the key, so the stored copy carries the measured length.
    if (sStr->mLength == -1) {
        sStr->mLength = (int32_t)std::strlen(sStr->mString);
    }
    return vqlHashText((const uint8_t *)sStr->mString, (uint32_t)sStr->mLength);
}

int32_t vqlHashCompString(const void *aStoredKey, const void *aKey, uint32_t /*aKeyLength*/)
{
    return vqpStrCmp((vqp_str_t *)aStoredKey, (vqp_str_t *)aKey, 0);
}

uint32_t vqlHashHashCStringWithLen(const void *aKey, uint32_t aLength)
{
    // Hashes exactly aLength bytes without looking for a terminator, so any bytes after one change
    // the result.
    return vqlHashText((const uint8_t *)aKey, aLength);
}

uint32_t vqlHashHashBinaryWithLen(const void *aKey, uint32_t aLength)
{
    // Answers before sBytes[0] is read, so an empty key is never dereferenced.
    if (aLength == 0) {
        return 0x00010203;
    }
    const uint8_t *sBytes = (const uint8_t *)aKey;
    uint8_t sFirst = sBytes[0];
    // Four one-byte hashes run side by side over the same input, differing only in the value mixed
    // into the first byte. With a permutation table, lanes that start unequal stay unequal,
    // because each round applies the same one-to-one step to all four.
    uint8_t sLane0 = gVqlHashBinaryPermut[sFirst];
    uint8_t sLane1 = gVqlHashBinaryPermut[sFirst ^ 1];
    uint8_t sLane2 = gVqlHashBinaryPermut[sFirst ^ 2];
    uint8_t sLane3 = gVqlHashBinaryPermut[sFirst ^ 3];
    for (uint32_t i = 1; i < aLength; i++) {
        uint8_t sByte = sBytes[i];
        sLane0 = gVqlHashBinaryPermut[sLane0 ^ sByte];
        sLane1 = gVqlHashBinaryPermut[sLane1 ^ sByte];
        sLane2 = gVqlHashBinaryPermut[sLane2 ^ sByte];
        sLane3 = gVqlHashBinaryPermut[sLane3 ^ sByte];
    }
    return ((uint32_t)sLane0 << 24) | ((uint32_t)sLane1 << 16) | ((uint32_t)sLane2 << 8) | sLane3;
}
