// The process-wide list of XA connections, the session callbacks and the hand-over walk,
// and the enlistment of application handles in a record.
#include "ul/ulx/ulx.h"

#include <new>

#include "ul/uln/ulnDbc.h"
#include "ul/ulu/ulu.h"

namespace {

// Keeps XA connection records in a linked list and lets an application handle borrow the
// connection handle of the record it is enlisted in. The first lookup of the head creates it
// together with its mutex, so no separate start-up call is needed. A record is added, given its
// handles, then found by RMID or enlisted in; ulxConnSwitchDbc later follows a handle's link to
// the record's mDbc. Deletion cuts those links before the memory goes. The session callbacks sit
// beside the list in two atomic variables, and the hand-over walk feeds one of them from the
// records.
ulxXaConnection *gUlxConnectionHeader = nullptr;
vqpThrOnceControl once_control = VQP_THR_ONCE_INITIALIZER;

// These stand in whenever no callback is installed, so the stored pointers are never null and the
// call sites need no test.
void ulxNullCallbackForSesConn(int32_t, void *, void *) {}
void ulxNullCallbackForSesDisConn(void) {}

std::atomic<ulxSesConnCallback>    gCallbackForSesConn{ulxNullCallbackForSesConn};
std::atomic<ulxSesDisConnCallback> gCallbackForSesDisConn{ulxNullCallbackForSesDisConn};

// Returns null when memory runs out. The RMID of -1 and the null mLock suit a fresh record;
// ulxInitConnHeader gives the head its mutex and ulxAddConnection gives a list member its RMID.
ulxXaConnection *newRecord()
{
    ulxXaConnection *sRecord = new (std::nothrow) ulxXaConnection;
    if (sRecord == nullptr) {
        return nullptr;
    }
    sRecord->mRMID = -1;
    sRecord->mStatus.store(ULX_CONN_DISCONNECTED, std::memory_order_relaxed);
    ulxMsgLogInitialize(&sRecord->mMsgLog);
    sRecord->mEnv = nullptr;
    sRecord->mDbc = nullptr;
    sRecord->mLock = nullptr;
    sRecord->mRecoverCount = 0;
    sRecord->mRecoverCursor = -1;
    sRecord->mXidBuffer = nullptr;
    sRecord->mNext = nullptr;
    sRecord->mOpenFlags = 0;
    sRecord->mAliasHead = nullptr;
    return sRecord;
}

void initHeaderOnce(void) { (void)ulxInitConnHeader(); }

// Returns null when the head could not be made, which ListGuard turns into ok() being false.
ulxXaConnection *header()
{
    vqpThrOnce(&once_control, initHeaderOnce);
    return gUlxConnectionHeader;
}

// Holds the list mutex for a scope; ok() is false when there is no list or the mutex
// could not be taken.
class ListGuard {
public:
    ListGuard() : mHead(header())
    {
        mLocked = mHead != nullptr && vqpThrMutexLock(mHead->mLock) == 0;
    }
    ~ListGuard() { (void)release(); }
    ListGuard(const ListGuard &) = delete;
    ListGuard &operator=(const ListGuard &) = delete;

    bool ok() const { return mLocked; }
    ulxXaConnection *head() { return mHead; }
    // Unlocks early so that the caller can report a failed unlock, which the destructor would
    // swallow. Calling it without holding the mutex does nothing and returns 0.
    int32_t release()
    {
        if (!mLocked) {
            return 0;
        }
        // Cleared before the unlock, so the destructor cannot unlock a second time, even after a
        // failure here.
        mLocked = false;
        return vqpThrMutexUnlock(mHead->mLock) == 0 ? 0 : -1;
    }

private:
    ulxXaConnection *mHead;
    bool             mLocked = false;
};

ulxXaConnection *findLocked(ulxXaConnection *aHead, int32_t aRmid)
{
    // Starts behind the head, so a search for -1 does not match the head's own RMID.
    for (ulxXaConnection *sRecord = aHead->mNext; sRecord != nullptr; sRecord = sRecord->mNext) {
        if (sRecord->mRMID == aRmid) {
            return sRecord;
        }
    }
    return nullptr;
}

// An enlisted handle's links are written under the list mutex and read by the handle's
// own thread, so both sides go through atomic views of the fields.
ulxXaConnection *aliasRecord(ulnDbc *aDbc)
{
    return std::atomic_ref<ulxXaConnection *>(aDbc->mXaConnection).load(std::memory_order_acquire);
}

void setAlias(ulnDbc *aDbc, ulxXaConnection *aRecord)
{
    std::atomic_ref<ulxXaConnection *>(aDbc->mXaConnection).store(aRecord, std::memory_order_release);
    // Stored after the record pointer with release order: a thread that loads 1 here with acquire
    // order also sees the pointer written before it.
    std::atomic_ref<uint8_t>(aDbc->mXaEnlisted).store(aRecord != nullptr ? 1 : 0, std::memory_order_release);
}

// Detaches every handle enlisted in the record: each is its own unconnected handle again.
void detachAliases(ulxXaConnection *aRecord)
{
    ulnDbc *sAlias = aRecord->mAliasHead;
    while (sAlias != nullptr) {
        // Saved first, because the next line clears the link the walk depends on.
        ulnDbc *sNext = sAlias->mXaAliasNext;
        sAlias->mXaAliasNext = nullptr;
        setAlias(sAlias, nullptr);
        sAlias = sNext;
    }
    aRecord->mAliasHead = nullptr;
}

void unlinkAlias(ulxXaConnection *aRecord, ulnDbc *aDbc)
{
    // Walks the links rather than the handles, so removing the chain's head needs no special case.
    // With A, B, C chained and B to go, sLink ends at A's mXaAliasNext, which then points to C. A
    // handle that is not in the chain changes nothing.
    for (ulnDbc **sLink = &aRecord->mAliasHead; *sLink != nullptr; sLink = &(*sLink)->mXaAliasNext) {
        if (*sLink == aDbc) {
            *sLink = aDbc->mXaAliasNext;
            aDbc->mXaAliasNext = nullptr;
            return;
        }
    }
}

// A record chosen under the mutex: 0 and the record, or -1 and null.
template <typename Choose>
int32_t pick(ulxXaConnection **aXaConnection, Choose aChoose)
{
    *aXaConnection = nullptr;
    ListGuard sGuard;
    if (!sGuard.ok()) {
        return -1;
    }
    *aXaConnection = aChoose(sGuard.head());
    // After a failed unlock the pointer is withdrawn, so a result of -1 always comes with null.
    // "Not found" gives -1 too, and callers cannot tell the two apart.
    if (sGuard.release() != 0) {
        *aXaConnection = nullptr;
        return -1;
    }
    return *aXaConnection != nullptr ? 0 : -1;
}

}  // namespace

int32_t ulxInitConnHeader(void)
{
    ulxXaConnection *sHead = newRecord();
    if (sHead == nullptr) {
        return -1;
    }
    if (uluLockCreate(&sHead->mLock) != 0) {
        delete sHead;
        return -1;
    }
    if (vqpThrMutexCreate(sHead->mLock, VQP_THR_MUTEX_DEFAULT) != VQP_RC_SUCCESS) {
        (void)uluLockDestroy(sHead->mLock);
        delete sHead;
        return -1;
    }
    // Published only once the mutex is usable; the failure paths above free what they made and
    // leave the global null.
    gUlxConnectionHeader = sHead;
    return 0;
}

// Frees the head and its mutex only and does not walk the records behind it. No thread may be
// holding or waiting for the mutex at this point.
void ulxDestroyConnHeader(void)
{
    ulxXaConnection *sHead = gUlxConnectionHeader;
    if (sHead == nullptr) {
        return;
    }
    (void)vqpThrMutexDestroy(sHead->mLock);
    (void)uluLockDestroy(sHead->mLock);
    delete sHead;
    gUlxConnectionHeader = nullptr;
}

ulxXaConnection *ulxGetConnectionHeader(void) { return header(); }

int32_t ulxAddConnection(int32_t aRmid, ulxXaConnection **aXaConnection, int64_t aOpenFlags)
{
    ListGuard sGuard;
    // The duplicate check and the insertion share one hold of the mutex, so two threads cannot
    // both add the same RMID. On this failure the caller's pointer is left unwritten.
    if (!sGuard.ok() || findLocked(sGuard.head(), aRmid) != nullptr) {
        return -1;
    }
    ulxXaConnection *sRecord = newRecord();
    if (sRecord == nullptr) {
        return -1;
    }
    sRecord->mRMID = aRmid;
    sRecord->mOpenFlags = aOpenFlags;
    // The new record goes in front: adding RMID 3 and then 7 gives head, 7, 3, so
    // ulxGetFirstConnection returns 7.
    sRecord->mNext = sGuard.head()->mNext;
    sGuard.head()->mNext = sRecord;
    *aXaConnection = sRecord;
    return sGuard.release();
}

int32_t ulxFindConnection(int32_t aRmid, ulxXaConnection **aXaConnection)
{
    return pick(aXaConnection, [aRmid](ulxXaConnection *aHead) { return findLocked(aHead, aRmid); });
}

// Read under the mutex: a record being added or deleted by another thread is never seen
// half linked.
int32_t ulxGetFirstConnection(ulxXaConnection **aXaConnection)
{
    return pick(aXaConnection, [](ulxXaConnection *aHead) { return aHead->mNext; });
}

// An RMID that is not in the list is no error: the walk ends and the unlock's result is returned.
// The record's mEnv and mDbc are not freed here.
int32_t ulxDeleteConnection(int32_t aRmid)
{
    ListGuard sGuard;
    if (!sGuard.ok()) {
        return -1;
    }
    for (ulxXaConnection **sLink = &sGuard.head()->mNext; *sLink != nullptr; sLink = &(*sLink)->mNext) {
        ulxXaConnection *sRecord = *sLink;
        if (sRecord->mRMID == aRmid) {
            *sLink = sRecord->mNext;
            // Must precede the delete, since enlisted handles still point to this record and
            // ulxConnSwitchDbc would follow them.
            detachAliases(sRecord);
            delete[] sRecord->mXidBuffer;
            delete sRecord;
            break;
        }
    }
    return sGuard.release();
}

void ulxConnSetDisconn(ulxXaConnection *aXaConnection)
{
    aXaConnection->mStatus.store(ULX_CONN_DISCONNECTED, std::memory_order_release);
}

void ulxConnSetConn(ulxXaConnection *aXaConnection)
{
    aXaConnection->mStatus.store(ULX_CONN_CONNECTED, std::memory_order_release);
}

void ulxConnSetActive(ulxXaConnection *aXaConnection)
{
    aXaConnection->mStatus.store(ULX_CONN_ACTIVE, std::memory_order_release);
}

// The acquire load pairs with the release stores of the setters, so the status can be read without
// the list mutex.
int32_t ulxConnGetStatus(ulxXaConnection *aXaConnection)
{
    return aXaConnection->mStatus.load(std::memory_order_acquire);
}

ulnDbc *ulxConnGetDbc(ulxXaConnection *aXaConnection)
{
    return aXaConnection != nullptr ? aXaConnection->mDbc : nullptr;
}

void ulxConnSetHandles(ulxXaConnection *aXaConnection, ulnEnv *aEnv, ulnDbc *aDbc)
{
    ListGuard sGuard;
    aXaConnection->mEnv = aEnv;
    aXaConnection->mDbc = aDbc;
}

// Drops any scan in progress. The buffer must come from new[], and clearing the pointer keeps
// ulxDeleteConnection from freeing it again.
void ulxConnInitRecover(ulxXaConnection *aXaConnection)
{
    aXaConnection->mRecoverCount = 0;
    aXaConnection->mRecoverCursor = -1;
    delete[] aXaConnection->mXidBuffer;
    aXaConnection->mXidBuffer = nullptr;
}

void ulxSetCallbackSesConn(ulxSesConnCallback aCallback)
{
    gCallbackForSesConn.store(aCallback != nullptr ? aCallback : ulxNullCallbackForSesConn);
}

void ulxSetCallbackSesDisConn(ulxSesDisConnCallback aCallback)
{
    gCallbackForSesDisConn.store(aCallback != nullptr ? aCallback : ulxNullCallbackForSesDisConn);
}

void ulxCallSesConn(int32_t aRmid, void *aEnv, void *aDbc) { gCallbackForSesConn.load()(aRmid, aEnv, aDbc); }

void ulxCallSesDisConn(void) { gCallbackForSesDisConn.load()(); }

int32_t ulxXaRegisterOpenedConnections2QIRN(void)
{
    ListGuard sGuard;
    if (!sGuard.ok()) {
        return -1;
    }
    // Loaded once, so the whole walk uses one callback even if another is installed meanwhile.
    ulxSesConnCallback sCallback = gCallbackForSesConn.load();
    for (ulxXaConnection *sRecord = sGuard.head()->mNext; sRecord != nullptr; sRecord = sRecord->mNext) {
        sCallback(sRecord->mRMID, sRecord->mEnv, sRecord->mDbc);
    }
    return sGuard.release();
}

int32_t ulxConnEnlist(ulnDbc *aDbc, int32_t aRmid)
{
    ListGuard sGuard;
    if (!sGuard.ok()) {
        return -1;
    }
    // A negative RMID means the newest record, so with 7 added after 3, -1 selects 7. The choice
    // is made before the old link is touched, so an unknown RMID leaves an existing enlistment as
    // it was.
    ulxXaConnection *sRecord = aRmid < 0 ? sGuard.head()->mNext : findLocked(sGuard.head(), aRmid);
    if (sRecord == nullptr) {
        return -1;
    }
    ulxXaConnection *sOld = aliasRecord(aDbc);
    if (sOld != nullptr) {
        // A handle has a single mXaAliasNext and can be in one chain only. Leaving the old chain
        // first keeps that chain intact, and also lets a handle enlist again in the same record
        // without being linked twice.
        unlinkAlias(sOld, aDbc);
    }
    aDbc->mXaAliasNext = sRecord->mAliasHead;
    sRecord->mAliasHead = aDbc;
    setAlias(aDbc, sRecord);
    return sGuard.release();
}

void ulxConnUnenlist(ulnDbc *aDbc)
{
    // Lets a handle that is not enlisted leave without taking the mutex.
    if (std::atomic_ref<uint8_t>(aDbc->mXaEnlisted).load(std::memory_order_acquire) != 1) {
        return;
    }
    ListGuard sGuard;
    if (!sGuard.ok()) {
        return;
    }
    // Read again under the mutex, because a deletion may have detached the handle since the check
    // above; the record is then null and there is no chain to leave.
    ulxXaConnection *sRecord = aliasRecord(aDbc);
    if (sRecord != nullptr) {
        unlinkAlias(sRecord, aDbc);
    }
    setAlias(aDbc, nullptr);
}

// Gives the handle to work on: the record's mDbc for an enlisted handle, otherwise aDbc itself. It
// falls back to aDbc when the mutex cannot be taken, the handle has just been detached, or the
// record has no connection handle yet, so a non-null argument never yields null.
ulnDbc *ulxConnSwitchDbc(ulnDbc *aDbc)
{
    if (std::atomic_ref<uint8_t>(aDbc->mXaEnlisted).load(std::memory_order_acquire) != 1) {
        return aDbc;
    }
    ListGuard sGuard;
    if (!sGuard.ok()) {
        return aDbc;
    }
    ulxXaConnection *sRecord = aliasRecord(aDbc);
    ulnDbc          *sXaDbc = sRecord != nullptr ? sRecord->mDbc : nullptr;
    return sXaDbc != nullptr ? sXaDbc : aDbc;
}
