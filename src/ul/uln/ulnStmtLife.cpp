// The statement's life: creation with its implicit descriptors and work chunk,
// initialisation to the defaults table, destruction; the shard sub-contexts of the
// statement and of the connection.

#include <cstring>
#include <new>

#include "core/vqe/vqe.h"
#include "ul/uln/ulnAnalyzeStmt.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDesc.h"
#include "ul/uln/ulnStmt.h"

namespace {

// Creation order of the implicit descriptors; a failure unwinds in reverse.
constexpr uint32_t kImplicitDescKinds[4] = {ULN_DESC_TYPE_APD, ULN_DESC_TYPE_ARD, ULN_DESC_TYPE_IPD,
                                            ULN_DESC_TYPE_IRD};

// Maps a descriptor kind to the statement member that holds it, so creation and unwinding can
// share one loop over kImplicitDescKinds. Any kind other than APD, ARD and IPD falls through to
// the IRD slot.
ulnDesc **implicitDescSlot(ulnStmt *aStmt, uint32_t aKind)
{
    switch (aKind) {
    case ULN_DESC_TYPE_APD: return &aStmt->mAttrApd;
    case ULN_DESC_TYPE_ARD: return &aStmt->mAttrArd;
    case ULN_DESC_TYPE_IPD: return &aStmt->mAttrIpd;
    default: return &aStmt->mAttrIrd;
    }
}

// Creates and initialises the four descriptors with the statement as their parent. It is all or
// nothing: on failure those already made are destroyed and their slots set to null, which keeps
// the cleanup in ulnStmtCreate from destroying them again.
int32_t createImplicitDescs(ulnStmt *aStmt)
{
    for (uint32_t i = 0; i < 4; i++) {
        ulnDesc **sSlot = implicitDescSlot(aStmt, kImplicitDescKinds[i]);
        if (ulnDescCreate(&aStmt->mObj, sSlot, kImplicitDescKinds[i], ULN_DESC_ALLOCTYPE_IMPLICIT) != 0) {
            // The test decrements j before the body runs, so the slot that failed is skipped. If
            // the IPD fails at i = 2, the ARD (1) goes first and then the APD (0); at i = 0
            // nothing runs.
            for (uint32_t j = i; j-- > 0;) {
                ulnDesc **sMade = implicitDescSlot(aStmt, kImplicitDescKinds[j]);
                (void)ulnDescDestroy(*sMade);
                *sMade = nullptr;
            }
            return -1;
        }
        ulnDescInitialize(*sSlot, &aStmt->mObj);
        ulnDescInitializeUserPart(*sSlot);
    }
    return 0;
}

// Writes one default at its byte offset in the statement. The 64-bit table value is first narrowed
// to the field's width, so the copy takes the right bytes on either byte order: -1 is held as all
// ones and still reads as -1 in a signed 2-byte field.
void writeDefault(ulnStmt *aStmt, const ulnStmtDefault &aDefault)
{
    uint8_t *sField = reinterpret_cast<uint8_t *>(aStmt) + aDefault.mOffset;
    switch (aDefault.mSize) {
    case 1: { uint8_t v = (uint8_t)aDefault.mValue; memcpy(sField, &v, 1); break; }
    case 2: { uint16_t v = (uint16_t)aDefault.mValue; memcpy(sField, &v, 2); break; }
    case 4: { uint32_t v = (uint32_t)aDefault.mValue; memcpy(sField, &v, 4); break; }
    case 8: { uint64_t v = aDefault.mValue; memcpy(sField, &v, 8); break; }
    default:
        // A field of any other size can only be cleared, so a table row for one must give 0 as its
        // value.
        VQE_ASSERT(aDefault.mValue == 0);
        memset(sField, 0, aDefault.mSize);
        break;
    }
}

// An empty list is a head that points at itself both ways. A head that is merely zeroed is not a
// valid empty list, so this has to run after any memset over the structure.
void initListHead(vqlListNode *aHead)
{
    aHead->mPrev = aHead;
    aHead->mNext = aHead;
    aHead->mData = nullptr;
}

}  // namespace

// Builds the statement inside a memory object of its own, so destroying that object releases the
// record and its chunk together. *aStmt stays null until every step has succeeded. The defaults
// table is not applied here; ulnStmtInitialize does that.
int32_t ulnStmtCreate(ulnDbc *aDbc, ulnStmt **aStmt)
{
    *aStmt = nullptr;
    uluMemory *sMemory = nullptr;
    if (uluMemoryCreate(aDbc->mObj.mPool, &sMemory) != 0) {
        return -1;
    }
    void *sSpace = nullptr;
    // The savepoint is marked after the record is allocated, so the record lies before it and the
    // chunk and later allocations lie after it.
    if (sMemory->mOp->mMalloc(sMemory, &sSpace, sizeof(ulnStmt)) != 0 || sMemory->mOp->mMarkSP(sMemory) != 0) {
        sMemory->mOp->mDestroyMyself(sMemory);
        return -1;
    }
    ulnStmt *sStmt = new (sSpace) ulnStmt();
    if (ulnObjectInitialize(&sStmt->mObj, ULN_OBJ_TYPE_STMT, ULN_DESC_TYPE_NODESC, ULN_S_S1, aDbc->mObj.mPool,
                            sMemory) != 0) {
        sMemory->mOp->mDestroyMyself(sMemory);
        return -1;
    }
    // The statement takes the connection's lock and, below, the pool of the connection's
    // diagnostic header.
    sStmt->mObj.mLock = aDbc->mObj.mLock;
    sStmt->mParentDbc = aDbc;
    if (ulnCreateDiagHeader(&sStmt->mObj, aDbc->mObj.mDiagHeader.mPool) != 0) {
        ulnObjectMarkDestroyed(&sStmt->mObj);
        sMemory->mOp->mDestroyMyself(sMemory);
        return -1;
    }
    void *sChunk = nullptr;
    if (createImplicitDescs(sStmt) != 0 || sMemory->mOp->mMalloc(sMemory, &sChunk, ULN_STMT_CHUNK_SIZE) != 0) {
        // Unwinds in reverse: IRD, IPD, ARD, APD. When only the chunk failed, all four exist; when
        // a descriptor failed, the ones made before it are already null. The memory object goes
        // last because the statement itself lives in it.
        for (uint32_t i = 4; i-- > 0;) {
            ulnDesc **sSlot = implicitDescSlot(sStmt, kImplicitDescKinds[i]);
            if (*sSlot != nullptr) {
                (void)ulnDescDestroy(*sSlot);
            }
        }
        ulnDestroyDiagHeader(&sStmt->mObj.mDiagHeader, 0);
        ulnObjectMarkDestroyed(&sStmt->mObj);
        sMemory->mOp->mDestroyMyself(sMemory);
        return -1;
    }
    sStmt->mChunk.mData = static_cast<uint8_t *>(sChunk);
    sStmt->mChunk.mUsed = 0;
    sStmt->mChunk.mRowCount = 0;
    sStmt->mChunk.mSize = ULN_STMT_CHUNK_SIZE;
    // The defaults table has no row for this field or for the chunk, so both are set here.
    sStmt->mLobCache = nullptr;
    *aStmt = sStmt;
    return 0;
}

// Overwrites owned pointers such as mCache and mKeyset with null without freeing them, so whatever
// they hold must be released before this is called. The implicit descriptors and the chunk are
// left untouched.
int32_t ulnStmtInitialize(ulnStmt *aStmt)
{
    for (uint32_t i = 0; i < gUlnStmtDefaultCount; i++) {
        writeDefault(aStmt, gUlnStmtDefaults[i]);
    }
    initListHead(&aStmt->mResultList);
    initListHead(&aStmt->mResultFreeList);
    ulnCursorInitialize(&aStmt->mCursor, aStmt);
    ulnShardStmtContextInitialize(aStmt);
    return 0;
}

// Releases what the statement owns, then the memory it lives in. A return of -1 means the
// diagnostic header or a descriptor could not be destroyed; the record has then not been freed.
int32_t ulnStmtDestroy(ulnStmt *aStmt)
{
    VQE_ASSERT(ULN_OBJ_GET_TYPE(aStmt) == ULN_OBJ_TYPE_STMT);
    ulnStmtFreePlanTree(aStmt);
    if (ulnDestroyDiagHeader(&aStmt->mObj.mDiagHeader, 0) != 0) {
        return -1;
    }
    if (aStmt->mCache != nullptr) {
        ulnCacheDestroy(aStmt->mCache);
        aStmt->mCache = nullptr;
    }
    ulnLobCacheDestroy(&aStmt->mLobCache);

    // An explicit descriptor stays with its connection; the implicit one kept aside goes.
    ulnDesc *sArd = aStmt->mAttrArd;
    ulnDesc *sApd = aStmt->mAttrApd;
    // A set mOrgArd means mAttrArd is an explicit descriptor. The statement leaves that
    // descriptor's list so that no pointer to the freed record stays there. The APD is handled
    // alike.
    if (aStmt->mOrgArd != nullptr) {
        ulnDescRemoveStmtFromAssociatedStmtList(aStmt, sArd);
        sArd = aStmt->mOrgArd;
    }
    if (aStmt->mOrgApd != nullptr) {
        ulnDescRemoveStmtFromAssociatedStmtList(aStmt, sApd);
        sApd = aStmt->mOrgApd;
    }
    int32_t sResult = 0;
    // Carries on after a failure so that each descriptor gets its turn, and reports the failure
    // once all the pointers are cleared.
    for (ulnDesc *sDesc : {aStmt->mAttrIrd, aStmt->mAttrIpd, sArd, sApd, aStmt->mIrdBackup}) {
        if (sDesc != nullptr && ulnDescDestroy(sDesc) != 0) {
            sResult = -1;
        }
    }
    aStmt->mAttrIrd = aStmt->mAttrIpd = aStmt->mAttrArd = aStmt->mAttrApd = nullptr;
    aStmt->mOrgArd = aStmt->mOrgApd = aStmt->mIrdBackup = nullptr;
    if (sResult != 0) {
        return -1;
    }

    // Everything owned outside the statement's memory goes while the record that points
    // at it is still there.
    if (aStmt->mKeyset != nullptr) {
        ulnKeysetDestroy(aStmt->mKeyset);
        aStmt->mKeyset = nullptr;
    }
    ulnStmtFreeOwnedBuffers(aStmt);
    ulnCacheDestoryIPCDA(aStmt);
    if (aStmt->mSemiAsyncPrefetch != nullptr) {
        ulnFreeSemiAsyncPrefetch(aStmt->mSemiAsyncPrefetch);
        aStmt->mSemiAsyncPrefetch = nullptr;
    }
    ulnShardStmtContextFinalize(aStmt);

    // Taken into a local because the record lies inside this memory. Marking the object destroyed
    // writes to the record, so it must come before the memory goes.
    uluMemory *sMemory = aStmt->mObj.mMemory;
    ulnObjectMarkDestroyed(&aStmt->mObj);
    sMemory->mOp->mDestroyMyself(sMemory);
    return 0;
}

/* ---- shard sub-contexts ---- */

void ulnShardStmtContextInitialize(ulnStmt *aStmt)
{
    ulnShardStmtContext *sCxt = &aStmt->mShardStmtCxt;
    memset(static_cast<void *>(sCxt), 0, sizeof(*sCxt));
    sCxt->mReserved3 = 0xFFFF;
    // The memset above left the list heads null, so each is now linked to itself.
    for (auto &sList : sCxt->mLists) {
        initListHead(&sList.mHead);
    }
}

// Frees the two buffers and resets each pointer with its count, so no count outlives its buffer.
void ulnShardStmtContextFinalize(ulnStmt *aStmt)
{
    ulnShardStmtContext *sCxt = &aStmt->mShardStmtCxt;
    vqpMemFree(sCxt->mFirstBuffer);
    sCxt->mFirstBuffer = nullptr;
    sCxt->mFirstBufferCount = 0;
    vqpMemFree(sCxt->mSecondBuffer);
    sCxt->mSecondBuffer = nullptr;
    sCxt->mSecondBufferCount = 0;
}

// The connection's counterpart of ulnShardStmtContextInitialize: clear first, then make the list
// head valid.
void ulnShardDbcContextInitialize(ulnDbc *aDbc)
{
    memset(static_cast<void *>(&aDbc->mShardDbcCxt), 0, sizeof(aDbc->mShardDbcCxt));
    initListHead(&aDbc->mShardDbcCxt.mList);
}
