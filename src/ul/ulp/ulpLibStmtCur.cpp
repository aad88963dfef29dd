// The statements of a connection: the statement node, the tables of named statements
// and cursors (32 buckets each), the cache of unnamed statements keyed by their text, and
// the marking for re-preparation after a failover.
#include <cstdlib>
#include <new>
#include <cstring>

#include "ul/ulp/ulp.h"

// Polynomial hash in base 31 over the unsigned bytes of the name, wrapping modulo 2^64. For "ab"
// it gives 97 * 31 + 98 = 3105, and an empty name gives 0.
uint64_t ulpHashFunc(const char *aName)
{
    uint64_t sHash = 0;
    for (const unsigned char *sByte = reinterpret_cast<const unsigned char *>(aName); *sByte != '\0'; sByte++) {
        sHash = sHash * 31 + *sByte;
    }
    return sHash;
}

int32_t ulpNameCmp(const char *aLeft, const char *aRight) { return strncmp(aLeft, aRight, ULP_MAX_NAME_LEN); }

namespace {

// Reduces the hash to an index into mTable, so mSize must equal the number of buckets there. With
// 32 buckets "ab" lands in bucket 3105 % 32 = 1. Every insert, lookup and delete picks its bucket
// here and must therefore use the same name.
ulpStmtBucket &bucketOf(ulpStmtTable *aTable, const char *aName)
{
    return aTable->mTable[(uint32_t)aTable->mHash(aName) % (uint32_t)aTable->mSize];
}

// A null name becomes the empty string, which is how the rest of the code recognises a node
// without a name. The target needs room for ULP_MAX_NAME_LEN bytes plus the terminator.
void copyName(char *aTarget, const char *aName)
{
    size_t sLength = aName == nullptr ? 0 : vqpCStrLen(aName, ULP_MAX_NAME_LEN);
    if (sLength > 0) {
        memcpy(aTarget, aName, sLength);
    }
    aTarget[sLength] = '\0';
}

// Gives up one use of a cached node; the last one frees it.
void releaseUse(ulpStmtNode *aNode)
{
    // fetch_sub returns the count before the subtraction, so 1 means that this was the last use.
    // The acquire-release order makes the other users' writes to the node visible before it is
    // freed.
    if (aNode->mUseCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        ulpLibStDropAndFreeNode(aNode);
    }
}

// Closes the node's cursor when one is open and marks it for re-preparation; the close's
// result, or 0 when nothing was closed.
int32_t markNode(ulpStmtNode *aNode, bool aCloseCursor)
{
    int32_t sRc = 0;
    if (aCloseCursor && aNode->mStmt != nullptr) {
        // SQL_CLOSE ends the cursor but keeps the statement handle, so the node can be prepared
        // again on it.
        sRc = SQLFreeStmt(aNode->mStmt, SQL_CLOSE);
    }
    // Set even when the close failed: the result is only reported and does not hold back the
    // marking.
    aNode->mNeedReprepare = 1;
    return sRc;
}

} // namespace

// Has to run before any other use of the table, since lookups depend on the bucket latches, the
// size and both function pointers.
void ulpLibStInitTable(ulpStmtTable *aTable)
{
    aTable->mSize = ULP_STMT_HASH_BUCKETS;
    aTable->mNumNode = 0;
    aTable->mHash = ulpHashFunc;
    aTable->mCmp = ulpNameCmp;
    for (ulpStmtBucket &sBucket : aTable->mTable) {
        ulpLatchCreate(&sBucket.mLatch, __FILE__, __LINE__);
        sBucket.mHead = nullptr;
    }
}

void ulpLibStInitCache(ulpStmtCache *aCache)
{
    aCache->mCacheSize = ULP_STMT_CACHE_SIZE;
    aCache->mNumNode = 0;
    aCache->mHead = nullptr;
    ulpLatchCreate(&aCache->mLatch, __FILE__, __LINE__);
}

// Destroys the latches only and frees no nodes. ulpLibStDelAllStmtCur takes these latches, so it
// has to come first.
void ulpLibStDestroyTable(ulpStmtTable *aTable)
{
    for (ulpStmtBucket &sBucket : aTable->mTable) {
        ulpLatchDestroy(&sBucket.mLatch, __FILE__, __LINE__);
    }
}

void ulpLibStDestroyCache(ulpStmtCache *aCache) { ulpLatchDestroy(&aCache->mLatch, __FILE__, __LINE__); }

ulpStmtNode *ulpLibStNewNode(ulpSqlStatement *aStmt, const char *aStmtName)
{
    // Measuring up to one byte past the limit tells a name of exactly ULP_MAX_NAME_LEN bytes,
    // which is accepted, from a longer one, which is refused.
    if (aStmtName != nullptr && vqpCStrLen(aStmtName, ULP_MAX_NAME_LEN + 1) > ULP_MAX_NAME_LEN) {
        ulpReportError(aStmt, ULP_OUTCOME_ERROR, true, ULP_ERR_STMT_NAME_TOO_LONG,
                       aStmt->mStmtname != nullptr ? aStmt->mStmtname : aStmtName);
        return nullptr;
    }
    ulpStmtNode *sNode = new (std::nothrow) ulpStmtNode();
    if (sNode == nullptr) {
        ulpReportOwnError(aStmt, true, ULP_ERR_MEMORY_ALLOC_AT, "ulpLibStNewNode");
        return nullptr;
    }
    if (vqpThrRwlockCreate(&sNode->mLatch, VQP_THR_RWLOCK_DEFAULT) != 0) {
        ulpReportError(aStmt, ULP_OUTCOME_ERROR, true, ULP_ERR_LATCH_INIT, __LINE__, __FILE__);
        // A plain delete, because ulpLibStFreeNode would also destroy the latch that could not be
        // created.
        delete sNode;
        return nullptr;
    }
    copyName(sNode->mStmtName, aStmtName);
    sNode->mStmtState = ULP_NODE_INITIAL;
    sNode->mCurState = ULP_CURSOR_INITIAL;
    return sNode;
}

// Frees the node and the buffers it owns, but leaves mStmt alone. Use it when the statement handle
// is released elsewhere, and ulpLibStDropAndFreeNode when the handle must go too. The node must
// already be out of its lists, as nothing is unlinked here.
void ulpLibStFreeNode(ulpStmtNode *aNode)
{
    ulpPSMArrayMetaFree(aNode);
    free(aNode->mSqldaInd);
    free(aNode->mQueryStr);
    free(aNode->mInHostVarPtr);
    free(aNode->mOutHostVarPtr);
    free(aNode->mExtraHostVarPtr);
    (void)vqpThrRwlockDestroy(&aNode->mLatch);
    delete aNode;
}

void ulpLibStDropAndFreeNode(ulpStmtNode *aNode)
{
    // mStmt is null when no handle was set or when ulpLibStDelAllUnnamedStmt has cleared it; then
    // only the memory is left to free.
    if (aNode->mStmt != nullptr) {
        (void)SQLFreeStmt(aNode->mStmt, SQL_DROP);
    }
    ulpLibStFreeNode(aNode);
}

bool ulpLibStSetQueryStr(ulpStmtNode *aNode, const char *aText)
{
    size_t sSize = strlen(aText) + 1;
    char  *sCopy = static_cast<char *>(malloc(sSize));
    if (sCopy == nullptr) {
        return false;
    }
    // The copy is complete before the old text is freed, so a failed allocation leaves the node
    // unchanged and aText may even point into the old text.
    memcpy(sCopy, aText, sSize);
    free(aNode->mQueryStr);
    aNode->mQueryStr = sCopy;
    // The length counts the terminator: "abc" is stored as 4. ulpLibStLookupUnnamedStmt compares
    // against strlen + 1 and relies on this.
    aNode->mQueryStrLen = (uint32_t)sSize;
    return true;
}

ulpStmtNode *ulpLibStLookupStmt(ulpStmtTable *aTable, const char *aStmtName)
{
    // An empty table is answered without hashing the name or taking a latch.
    if (aTable->mNumNode == 0) {
        return nullptr;
    }
    ulpStmtBucket &sBucket = bucketOf(aTable, aStmtName);
    ulpLatch       sLatch = ULP_READ_LATCH(&sBucket.mLatch);
    for (ulpStmtNode *sNode = sBucket.mHead; sNode != nullptr; sNode = sNode->mNextStmt) {
        if (aTable->mCmp(sNode->mStmtName, aStmtName) == 0) {
            return sNode;
        }
    }
    return nullptr;
}

// Returns null when the name is already in the table; the node is then not linked and still
// belongs to the caller.
ulpStmtNode *ulpLibStAddStmt(ulpStmtTable *aTable, ulpStmtNode *aNode)
{
    ulpStmtBucket &sBucket = bucketOf(aTable, aNode->mStmtName);
    ulpLatch       sLatch = ULP_WRITE_LATCH(&sBucket.mLatch);
    ulpStmtNode  **sLink = &sBucket.mHead;
    // One walk does two jobs: it looks for a duplicate and ends at the null link where the new
    // node is attached. Both happen under the same write latch, so no equal name can slip in
    // between.
    for (; *sLink != nullptr; sLink = &(*sLink)->mNextStmt) {
        if (aTable->mCmp((*sLink)->mStmtName, aNode->mStmtName) == 0) {
            return nullptr;
        }
    }
    aNode->mNextStmt = nullptr;
    *sLink = aNode;
    aTable->mNumNode++;
    return aNode;
}

ulpStmtNode *ulpLibStLookupCur(ulpStmtTable *aTable, const char *aCurName)
{
    if (aTable->mNumNode == 0) {
        return nullptr;
    }
    ulpStmtBucket &sBucket = bucketOf(aTable, aCurName);
    ulpLatch       sLatch = ULP_READ_LATCH(&sBucket.mLatch);
    for (ulpStmtNode *sNode = sBucket.mHead; sNode != nullptr; sNode = sNode->mNextCur) {
        if (aTable->mCmp(sNode->mCursorName, aCurName) == 0) {
            return sNode;
        }
    }
    return nullptr;
}

// Cursors chain through mNextCur and statements through mNextStmt, so one node can sit in both
// tables at once. Duplicates are not checked: the new node goes to the end, and a lookup finds the
// older one of the same name first.
void ulpLibStAddCurLink(ulpStmtTable *aTable, ulpStmtNode *aNode, const char *aCurName)
{
    ulpStmtBucket &sBucket = bucketOf(aTable, aCurName);
    ulpLatch       sLatch = ULP_WRITE_LATCH(&sBucket.mLatch);
    ulpStmtNode  **sLink = &sBucket.mHead;
    while (*sLink != nullptr) {
        sLink = &(*sLink)->mNextCur;
    }
    copyName(aNode->mCursorName, aCurName);
    aNode->mNextCur = nullptr;
    *sLink = aNode;
    aTable->mNumNode++;
}

// Returns 0 when the cursor was found and unlinked, and -1 when no cursor has that name.
int32_t ulpLibStDeleteCur(ulpStmtTable *aTable, const char *aCurName)
{
    ulpStmtBucket &sBucket = bucketOf(aTable, aCurName);
    ulpLatch       sLatch = ULP_WRITE_LATCH(&sBucket.mLatch);
    for (ulpStmtNode **sLink = &sBucket.mHead; *sLink != nullptr; sLink = &(*sLink)->mNextCur) {
        ulpStmtNode *sNode = *sLink;
        if (aTable->mCmp(sNode->mCursorName, aCurName) != 0) {
            continue;
        }
        *sLink = sNode->mNextCur;
        sNode->mNextCur = nullptr;
        aTable->mNumNode--;
        if (sNode->mStmtName[0] != '\0') {
            // The emptied name also tells ulpSetFailoverFlag that this statement has no cursor
            // left to close.
            sNode->mCursorName[0] = '\0';  // the named statement stays in its table
        } else {
            // Without a statement name the cursor table was the only one of the two holding the
            // node, so it is freed here.
            ulpLibStFreeNode(sNode);
        }
        return 0;
    }
    return -1;
}

void ulpLibStDelAllStmtCur(ulpStmtTable *aStmtTable, ulpStmtTable *aCurTable)
{
    // The cursor table must be emptied first. This pass reads mStmtName of nodes that are also in
    // the statement table, and the second pass frees those. Here only nodes without a statement
    // name are freed, so no node is freed twice.
    for (ulpStmtBucket &sBucket : aCurTable->mTable) {
        ulpLatch sLatch = ULP_WRITE_LATCH(&sBucket.mLatch);
        for (ulpStmtNode *sNode = sBucket.mHead; sNode != nullptr;) {
            // The link is read before the node may be freed.
            ulpStmtNode *sNext = sNode->mNextCur;
            if (sNode->mStmtName[0] == '\0') {
                ulpLibStFreeNode(sNode);
            }
            sNode = sNext;
        }
        sBucket.mHead = nullptr;
    }
    aCurTable->mNumNode = 0;
    for (ulpStmtBucket &sBucket : aStmtTable->mTable) {
        ulpLatch sLatch = ULP_WRITE_LATCH(&sBucket.mLatch);
        for (ulpStmtNode *sNode = sBucket.mHead; sNode != nullptr;) {
            ulpStmtNode *sNext = sNode->mNextStmt;
            ulpLibStFreeNode(sNode);
            sNode = sNext;
        }
        sBucket.mHead = nullptr;
    }
    aStmtTable->mNumNode = 0;
}

// A hit adds a use that the caller must give back with ulpLibStReleaseUnnamedStmt.
ulpStmtNode *ulpLibStLookupUnnamedStmt(ulpStmtCache *aCache, const char *aSql)
{
    size_t   sSize = strlen(aSql) + 1;
    ulpLatch sLatch = ULP_READ_LATCH(&aCache->mLatch);
    for (ulpStmtNode *sNode = aCache->mHead; sNode != nullptr; sNode = sNode->mNextStmt) {
        if (sNode->mQueryStr != nullptr && sNode->mQueryStrLen == sSize && memcmp(sNode->mQueryStr, aSql, sSize) == 0) {
            // Counted while the latch is still held: eviction needs the write latch, so it cannot
            // drop the cache's use between the match and this increment. Readers share the latch,
            // hence the atomic add.
            sNode->mUseCount.fetch_add(1, std::memory_order_acq_rel);
            return sNode;
        }
    }
    return nullptr;
}

void ulpLibStReleaseUnnamedStmt(ulpStmtNode *aNode) { releaseUse(aNode); }

void ulpLibStAddUnnamedStmt(ulpStmtCache *aCache, ulpStmtNode *aNode)
{
    ulpStmtNode *sEvicted = nullptr;
    {
        ulpLatch sLatch = ULP_WRITE_LATCH(&aCache->mLatch);
        // The check of mHead keeps the walk below from dereferencing null when the list is empty.
        if (aCache->mNumNode >= aCache->mCacheSize && aCache->mHead != nullptr) {
            // A lookup never moves an entry: the last one is the one added longest ago.
            ulpStmtNode **sLink = &aCache->mHead;
            while ((*sLink)->mNextStmt != nullptr) {
                sLink = &(*sLink)->mNextStmt;
            }
            sEvicted = *sLink;
            *sLink = nullptr;
            aCache->mNumNode--;
        }
        aNode->mUseCount.store(1, std::memory_order_release);  // the cache's own use
        // New entries go to the front, which keeps the oldest at the tail for eviction.
        aNode->mNextStmt = aCache->mHead;
        aCache->mHead = aNode;
        aCache->mNumNode++;
    }
    // Done after the latch is released, so dropping the handle does not block other users of the
    // cache. If a user still holds the evicted node, the count goes from 2 to 1 here and that
    // user's release frees it.
    if (sEvicted != nullptr) {
        releaseUse(sEvicted);
    }
}

void ulpLibStDelAllUnnamedStmt(ulpStmtCache *aCache)
{
    ulpLatch sLatch = ULP_WRITE_LATCH(&aCache->mLatch);
    // The handles go with the connection that is being released; only the nodes remain.
    for (ulpStmtNode *sNode = aCache->mHead; sNode != nullptr;) {
        // Taken before the cache's use is given up, because the node may be freed from then on.
        ulpStmtNode *sNext = sNode->mNextStmt;
        if (sNode->mUseCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            ulpLibStFreeNode(sNode);
        } else {
            sNode->mStmt = nullptr;  // its user frees the node, the handle is gone already
        }
        sNode = sNext;
    }
    aCache->mHead = nullptr;
    aCache->mNumNode = 0;
}

int32_t ulpSetFailoverFlag(ulpConnNode *aConn)
{
    int32_t sRc = 0;
    {
        ulpLatch sLatch = ULP_READ_LATCH(&aConn->mCacheTab.mLatch);
        for (ulpStmtNode *sNode = aConn->mCacheTab.mHead; sNode != nullptr; sNode = sNode->mNextStmt) {
            // A node still in its initial state or without a text has nothing to prepare again and
            // is passed over.
            if (sNode->mStmtState != ULP_NODE_INITIAL && sNode->mQueryStr != nullptr) {
                (void)markNode(sNode, false);
            }
        }
    }
    if (aConn->mStmtTab.mNumNode > 0) {
        for (ulpStmtBucket &sBucket : aConn->mStmtTab.mTable) {
            ulpLatch sLatch = ULP_READ_LATCH(&sBucket.mLatch);
            for (ulpStmtNode *sNode = sBucket.mHead; sNode != nullptr; sNode = sNode->mNextStmt) {
                if (sNode->mStmtState != ULP_NODE_INITIAL && sNode->mQueryStr != nullptr) {
                    bool sHasCursor = sNode->mCursorName[0] != '\0';
                    int32_t sClosed = markNode(sNode, sHasCursor);
                    // A statement without a cursor makes markNode return 0; keeping sRc then stops
                    // that 0 from hiding the result of an earlier close.
                    sRc = sHasCursor ? sClosed : sRc;
                }
            }
        }
    }
    if (aConn->mCursorTab.mNumNode > 0) {
        for (ulpStmtBucket &sBucket : aConn->mCursorTab.mTable) {
            ulpLatch sLatch = ULP_READ_LATCH(&sBucket.mLatch);
            for (ulpStmtNode *sNode = sBucket.mHead; sNode != nullptr; sNode = sNode->mNextCur) {
                // Cursors on a named statement were already handled through the statement table.
                // Only nodes that exist solely as cursors are left for this pass.
                if (sNode->mStmtName[0] == '\0' && sNode->mCurState != ULP_CURSOR_INITIAL &&
                    sNode->mQueryStr != nullptr) {
                    sRc = markNode(sNode, true);
                }
            }
        }
    }
    return sRc;
}
