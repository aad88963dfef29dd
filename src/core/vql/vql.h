// Containers, block compression and the configuration-file reader.
//
// The hash table, the arena and the element pool are the allocators and indexes of
// the driver and the communication layer; the compression functions serve compressed
// packets. All of them report 0 or an errno-style code (VQP_RC_END_OF_FILE ends a
// hash traversal) and never abort on bad input; broken invariants go to vqeAssert.
#pragma once

#include "core/vqp/vqp.h"

#include <cstddef>
#include <cstdint>

/* ==== Memory arena and element pool ==== */

// A list link of the circular doubly-linked lists of the containers. A head has a
// null mData; every other link points at the record it sits in, which is how a walk
// tells the end of its list.
typedef struct vqlListNode {
    struct vqlListNode *mPrev;
    struct vqlListNode *mNext;
    void               *mData;
} vqlListNode;

// Arena: variable-sized pieces (rounded up to 8 bytes) cut from a list of chunks,
// released only in bulk, all at once or back to a snapshot. Not thread-safe: its user
// guards it. Chunks go back to the system only through shrink and destroy.
typedef struct vqlMemAreaChunk {
    uint64_t    mCapacity;  // bytes of data behind the 40-byte head
    uint64_t    mUsed;      // bytes handed out
    vqlListNode mLink;      // mData = the chunk
} vqlMemAreaChunk;

typedef struct vqlMemArea {
    uint64_t     mChunkSize;  // default capacity of a new chunk, a multiple of 8
    vqlListNode  mChunkList;  // the chunks in order
    vqlListNode *mCurrent;    // chunk allocations come from; the head while there is none
} vqlMemArea;

// An allocation point: valid while the chunk it names exists.
typedef struct vqlMemAreaSnapshot {
    uint64_t     mUsed;   // used bytes of the current chunk, 0 without a chunk
    vqlListNode *mChunk;  // link of the current chunk, or the arena's list head
} vqlMemAreaSnapshot;

typedef struct vqlMemAreaStatistics {
    uint32_t mChunkCount;
    uint64_t mTotalSize;  // capacity of every chunk
    uint64_t mUsedSize;   // used bytes of the chunks up to and including the current one
} vqlMemAreaStatistics;

void     vqlMemAreaCreate(vqlMemArea *aArea, uint64_t aChunkSize);
vqp_rc_t vqlMemAreaAlloc(vqlMemArea *aArea, void **aPtr, uint64_t aSize);
void     vqlMemAreaGetSnapshot(vqlMemArea *aArea, vqlMemAreaSnapshot *aSnapshot);
void     vqlMemAreaFreeToSnapshot(vqlMemArea *aArea, const vqlMemAreaSnapshot *aSnapshot);
void     vqlMemAreaFreeAll(vqlMemArea *aArea);
void     vqlMemAreaShrink(vqlMemArea *aArea);
void     vqlMemAreaStat(vqlMemArea *aArea, vqlMemAreaStatistics *aStat);
void     vqlMemAreaDestroy(vqlMemArea *aArea);

// Element pool: fixed-size elements from chunks of mElementCount slots. With a
// parallel factor of 1 or more the pool has that many sub-pools, each under its own
// spin lock; a thread allocates from the sub-pool its thread id picks and an element
// goes back to the sub-pool that owns it, whichever thread frees it. With factor 0
// there is one sub-pool and no lock: the user guards the pool. Each sub-pool keeps at
// most one entirely free chunk as a spare. Freeing an element twice, freeing null and
// freeing an element of another pool are ignored.
struct vqlMemPool;
struct vqlMemSubPool;

typedef struct vqlMemPoolChunk {
    struct vqlMemSubPool *mSubPool;        // owner
    vqlListNode           mLink;           // in the sub-pool's full or free-slot list
    uint32_t              mInitBlockCount; // slots initialised so far, in address order
    uint32_t              mFreeBlockCount; // slots not handed out
    struct vqlMemPoolSlot *mFreeSlots;     // freed slots, most recent first
} vqlMemPoolChunk;

// A slot precedes every element: mNextFree is null exactly while the element is
// handed out (the last free slot of a chunk holds an end marker, not null).
typedef struct vqlMemPoolSlot {
    vqlMemPoolChunk       *mChunk;
    struct vqlMemPoolSlot *mNextFree;
} vqlMemPoolSlot;

typedef struct vqlMemSubPool {
    struct vqlMemPool *mPool;
    vqpSpinLock        mLock;      // guards both lists and their chunks
    vqlListNode        mFullList;  // chunks without a free slot
    vqlListNode        mFreeList;  // chunks with free slots, partly used ones first
} vqlMemSubPool;

typedef struct vqlMemPool {
    uint64_t       mElementSize;     // as given
    int32_t        mElementCount;    // slots per chunk
    int32_t        mParallelFactor;  // sub-pools; 0 = one sub-pool without a lock
    vqlMemSubPool *mSubPools;        // max(1, mParallelFactor) of them
} vqlMemPool;

// A negative factor means one sub-pool per processor. EINVAL for 0 elements per chunk.
vqp_rc_t vqlMemPoolCreate(vqlMemPool *aPool, uint64_t aElementSize, int32_t aElementCount,
                          int32_t aParallelFactor);
vqp_rc_t vqlMemPoolAlloc(vqlMemPool *aPool, void **aElement);
void     vqlMemPoolFree(vqlMemPool *aPool, void *aElement);
// Releases every chunk; elements still handed out die with it.
void     vqlMemPoolDestroy(vqlMemPool *aPool);

/* ==== end of Memory arena and element pool ==== */

/* ==== Hash table and hash functions ==== */

// Chained hash table with a fixed bucket count (it never grows), fixed-length keys
// copied into the table and one opaque value per key. Entries come from the table's
// own element pool. With the lock flag 1 a reader-writer lock guards it (read lock for
// finds, write lock for changes, held by a cursor from open to close, so the thread
// holding a cursor must not call find, add or remove on the table); with any other
// flag the user guards it. The record count is kept with atomic operations either way.
typedef uint32_t (*vqlHashHashFunc)(const void *aKey, uint32_t aKeyLength);
// 0 when the stored key equals the key.
typedef int32_t (*vqlHashCompFunc)(const void *aStoredKey, const void *aKey,
                                   uint32_t aKeyLength);

typedef struct vqlHashBucket {
    int32_t     mCount;
    vqlListNode mList;  // entries in insertion order
} vqlHashBucket;

typedef struct vqlHashEntry {
    vqlListNode mLink;   // mData = the entry
    void       *mValue;
    uint8_t     mKey[];  // key length bytes
} vqlHashEntry;

typedef struct vqlHash {
    vqpThrRwlock    mLock;         // set up only with mLockFlag 1
    vqlMemPool      mPool;         // entries of key length + 32 bytes, 64 a chunk
    vqlHashHashFunc mHash;
    vqlHashCompFunc mComp;
    uint32_t        mKeyLength;    // 1 to 2147483647
    uint32_t        mBucketCount;  // at least 1
    uint8_t         mLockFlag;     // 1 = use mLock
    int32_t         mRecordCount;  // atomic
    vqlHashBucket  *mBuckets;
} vqlHash;

typedef struct vqlHashTraverse {
    vqlHash      *mHash;
    vqlHashEntry *mCurrent;   // null at the end
    uint32_t      mBucket;    // index of mCurrent's bucket
    uint8_t       mRemove;    // 1 = each value returned is removed
} vqlHashTraverse;

typedef struct vqlHashStatistics {
    uint32_t mRecordCount;
    uint32_t mUsedPercent;  // buckets in use, in percent of all
    uint32_t mSpread;       // longest minus shortest non-empty bucket
} vqlHashStatistics;

// EINVAL for a key length of 0 or above 2147483647 and for a bucket count of 0.
vqp_rc_t vqlHashCreate(vqlHash *aHash, uint32_t aBucketCount, uint32_t aKeyLength,
                       vqlHashHashFunc aHashFunc, vqlHashCompFunc aCompFunc, uint8_t aLockFlag);
// Values are not touched.
vqp_rc_t vqlHashDestroy(vqlHash *aHash);
vqp_rc_t vqlHashFind(vqlHash *aHash, const void *aKey, void **aValue);      // or ENOENT
vqp_rc_t vqlHashAdd(vqlHash *aHash, const void *aKey, void *aValue);        // or EEXIST
vqp_rc_t vqlHashRemove(vqlHash *aHash, const void *aKey, void **aValue);    // or ENOENT
vqp_rc_t vqlHashStat(vqlHash *aHash, vqlHashStatistics *aStat);             // takes no lock
int32_t  vqlHashGetTotalRecordCount(vqlHash *aHash);

vqp_rc_t vqlHashTraverseOpen(vqlHashTraverse *aCursor, vqlHash *aHash, uint8_t aRemove);
// VQP_RC_END_OF_FILE once every value has been returned.
vqp_rc_t vqlHashTraverseNext(vqlHashTraverse *aCursor, void **aValue);
vqp_rc_t vqlHashTraverseClose(vqlHashTraverse *aCursor);

// Stock callbacks. The integer hashes read a u32 or a 64-bit integer; the 64-bit one
// folds the halves together first.
uint32_t vqlHashHashInt32(const void *aKey, uint32_t aKeyLength);
int32_t  vqlHashCompInt32(const void *aStoredKey, const void *aKey, uint32_t aKeyLength);
uint32_t vqlHashHashInt64(const void *aKey, uint32_t aKeyLength);
int32_t  vqlHashCompInt64(const void *aStoredKey, const void *aKey, uint32_t aKeyLength);
// Terminated text, hashed up to its terminator or aMaxLength bytes; 0 for null.
uint32_t vqlHashHashCString(const void *aKey, uint32_t aMaxLength);
int32_t  vqlHashCompCString(const void *aStoredKey, const void *aKey, uint32_t aKeyLength);
// Keys that are vqp_str_t records: the text hash over the string's length (measured
// and cached when not yet known; the text must be set), and the case-sensitive
// comparison of the two strings.
uint32_t vqlHashHashString(const void *aKey, uint32_t aKeyLength);
int32_t  vqlHashCompString(const void *aStoredKey, const void *aKey, uint32_t aKeyLength);
// The text hash and the byte-string hash over exactly aLength bytes.
uint32_t vqlHashHashCStringWithLen(const void *aKey, uint32_t aLength);
uint32_t vqlHashHashBinaryWithLen(const void *aKey, uint32_t aLength);

// The permutation of 0 to 255 published with Pearson's 1990 hashing paper; the one
// copy of it in the library, for every byte-string hash.
extern const uint8_t gVqlHashBinaryPermut[256];

/* ==== end of Hash table and hash functions ==== */

/* ==== Block compression ==== */

// LZO1X streams over whole buffers in memory: no state between calls, no lock, no
// allocation. The communication layer hands in a block's data without its header.
// vqlCompress writes at most aDestCapacity bytes and returns EINVAL when the complete
// stream would not fit. aWorkMem is the dictionary, VQL_COMPRESS_WORK_SIZE bytes that
// the caller zeroes before every call (stale entries are never dereferenced, but they
// can change the output). vqlDecompress returns EINVAL for any malformed stream (a
// read past aSourceLength, a write past aDestCapacity, a match before the output start,
// bytes behind the end marker) and never touches memory outside the two buffers; on
// EINVAL the destination holds no usable output.
#define VQL_COMPRESS_WORK_SIZE 32768

vqp_rc_t vqlCompress(const void *aSource, uint32_t aSourceLength, void *aDest,
                     uint32_t aDestCapacity, uint32_t *aCompressedLength, void *aWorkMem);
vqp_rc_t vqlDecompress(const void *aSource, uint32_t aSourceLength, void *aDest,
                       uint32_t aDestCapacity, uint32_t *aDestLength);

/* ==== end of Block compression ==== */

/* ==== Configuration-file reader ==== */

// vqlConfLoad reads a file of nested KEY = value assignments and checks it
// against the caller's definition table: which keys exist at which level, each
// key's type, how many values it takes, defaults and numeric bounds. Accepted
// values, and the defaults of defined keys the file leaves out, go to the value
// callbacks; problems go to the error callback as "path:line: reason". A syntax
// error, an invalid token or nesting deeper than VQL_CONF_MAX_DEPTH ends the
// load with EINVAL; nothing after it is handed over. Semantic errors (unknown,
// duplicated, mismatched or out-of-range keys and values) skip what they concern
// and the load goes on. The reader writes the two working fields of the table
// (mType of nameless containers, mLineSeen), so a table serves one load at a time.

#include "core/vqp/vqp.h"

#define VQL_CONF_TYPE_NONE              0  // ends a table
#define VQL_CONF_TYPE_BOOLEAN           1
#define VQL_CONF_TYPE_SINT              2
#define VQL_CONF_TYPE_UINT              3
#define VQL_CONF_TYPE_SLONG             4
#define VQL_CONF_TYPE_ULONG             5
#define VQL_CONF_TYPE_STRING            6
#define VQL_CONF_TYPE_CONTAINER         7
#define VQL_CONF_TYPE_UNNAMED_CONTAINER 8
#define VQL_CONF_TYPE_MAX               8

#define VQL_CONF_MAX_DEPTH     10           // open key levels
#define VQL_CONF_LINE_DEFAULT  0xFFFFFFFFu  // the line handed over with a default

extern const char *const gVqlConfTypeName[VQL_CONF_TYPE_MAX + 1];

// One level of the key path handed to callbacks, outermost first.
typedef struct vqlConfKey {
    vqp_str_t mName;        // into the file's text, or the row's name (length -1) for a default
    int32_t   mID;          // the row's id
    int32_t   mValueCount;  // values taken so far at this level
} vqlConfKey;

// Value callback. aValue points at: uint8_t 0/1 (BOOLEAN; the int32_t default
// field for a default), int32_t, uint32_t, int64_t, uint64_t, or a vqp_str_t
// over the text (STRING; not terminated, quotes removed; null for a null
// default). A nonzero result stops the load with ECANCELED.
typedef int32_t (*vqlConfCallback)(uint32_t aDepth, vqlConfKey *aKeys, uint32_t aLine,
                                   void *aValue, void *aUserData);
// Error callback: a nonzero result stops the load with ECANCELED.
typedef int32_t (*vqlConfErrorCallback)(vqp_str_t *aPath, uint32_t aLine, vqp_str_t *aMessage,
                                        void *aUserData);

typedef struct vqlConfDef vqlConfDef;
struct vqlConfDef {
    const char      *mName;           // matched without case; null for an unnamed container
    void            *mReserved;
    vqlConfDef      *mChildren;       // keys inside a container
    int32_t          mID;
    int32_t          mMaxValueCount;  // per assignment; 0 or less: no limit
    int32_t          mType;           // VQL_CONF_TYPE_*
    int32_t          mDefaultBoolean;
    int32_t          mDefaultSInt;
    uint32_t         mDefaultUInt;
    int64_t          mDefaultSLong;
    uint64_t         mDefaultULong;
    const char      *mDefaultString;  // may be null
    int32_t          mMinSInt;
    uint32_t         mMinUInt;
    int64_t          mMinSLong;
    uint64_t         mMinULong;
    int32_t          mMaxSInt;
    uint32_t         mMaxUInt;
    int64_t          mMaxSLong;
    uint64_t         mMaxULong;
    vqlConfCallback  mCallback;       // null: the load's default callback
    uint32_t         mLineSeen;       // working field: line of the assignment in this scope
};

// A scanned token (internal to the reader, shown for its tests).
typedef struct vqlConfToken {
    const char *mPtr;
    int32_t     mLength;
    uint32_t    mLine;
    uint8_t     mQuoted;
} vqlConfToken;

// 0, EINVAL (bad arguments, invalid tokens, syntax errors, too deep), EFAULT
// (a path without text), ENAMETOOLONG, the errors of open, seek and read,
// VQP_RC_END_OF_FILE for an empty file, ENOMEM, EINTR for a short read, or
// ECANCELED when a callback answered nonzero. *aCallbackResult (may be null)
// receives the last callback result.
vqp_rc_t vqlConfLoad(vqp_str_t *aPath, vqlConfDef *aDefs, vqlConfCallback aDefaultCallback,
                     vqlConfErrorCallback aErrorCallback, int32_t *aCallbackResult,
                     void *aUserData);

/* ==== end of Configuration-file reader ==== */

