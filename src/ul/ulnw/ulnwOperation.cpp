// An initialised pool: initialising and finalising its slots, handing connections out
// and taking them back, and the maintenance that keeps MinPool connections open while
// the server retires surplus idle ones.
#include "ul/ulnw/ulnw.h"

#include <new>
#include <sys/time.h>

#include "ul/uln/ulnAllocHandle.h"
#include "ul/uln/ulnSetConnectAttr.h"

namespace {

// Holds the pool's lock for one public body; a lock that cannot be taken is reported
// under the body's name.
class PoolLock {
public:
    PoolLock(CPool *aPool, const char *aName) : mPool(aPool), mName(aName)
    {
        // The result is kept, not thrown: a body must test held() before it touches the pool's
        // fields, and leave when it is false.
        mHeld = vqpThrMutexLock(aPool->mLock) == VQP_RC_SUCCESS;
        if (!mHeld) {
            ulnwError(mName, "%s", ULNW_TEXT(LOCK_FAILED));
        }
    }
    // Covers the early returns of every body. After an explicit unlock() this does nothing,
    // because mHeld is already false.
    ~PoolLock() { (void)unlock(); }
    PoolLock(const PoolLock &) = delete;
    PoolLock &operator=(const PoolLock &) = delete;
    bool held() const { return mHeld; }
    // Releases early; false when the release failed (reported).
    bool unlock()
    {
        if (!mHeld) {
            return true;
        }
        // Cleared before the attempt, so that a failed unlock is reported once and the destructor
        // does not try the same mutex a second time.
        mHeld = false;
        if (vqpThrMutexUnlock(mPool->mLock) != VQP_RC_SUCCESS) {
            ulnwError(mName, "%s", ULNW_TEXT(UNLOCK_FAILED));
            return false;
        }
        return true;
    }

private:
    CPool      *mPool;
    const char *mName;
    bool        mHeld = false;
};

// The lowest slot number in the given state, or -1 when no slot is in it. The answer holds only
// while the caller keeps the pool's lock.
int32_t findStatus(CPool *aPool, uint32_t aStatus)
{
    for (int32_t i = 0; i < aPool->mMaxPool; i++) {
        if (ulnwSlotStatus(aPool, i) == aStatus) {
            return i;
        }
    }
    return -1;
}

// Closes every slot's connection, frees every handle and both arrays, and leaves the
// pool uninitialised with its counters at 0. Finalisation and a failed initialisation
// both end here, so no later call can reach a freed array or a connection left open.
void releaseSlots(CPool *aPool, const char *aName)
{
    // Either array may be missing here: a failed allocateArrays leaves mDbc null, and mDbcStatus
    // too when the first allocation failed. Every loop below uses mMaxPool as the array length, so
    // it must still be the value the arrays were allocated with.
    if (aPool->mDbc != nullptr && aPool->mDbcStatus != nullptr) {
        for (int32_t i = 0; i < aPool->mMaxPool; i++) {
            // A null entry is a slot that allocateHandles never reached. If slot 3 of 10 failed,
            // slots 0 to 2 are closed and freed, and 3 to 9 are passed over.
            if (aPool->mDbc[i] == nullptr) {
                continue;
            }
            // The stored state may be out of date, as the server can retire an idle connection on
            // its own. It is refreshed first, so that the test below works on the current state.
            ulnwCPoolUpdateConnectionStatus(aPool, i);
            const bool sClosed = ulnwSlotStatus(aPool, i) == ULNW_SLOT_CLOSED;
            ulnwDebug(aName, ULNW_TEXT(SLOT_STATE), i, sClosed ? "CLOSED" : "OPEN");
            if (!sClosed) {
                (void)ulnwCPoolDisconnectConnection(aPool, i);
                // The slot is marked closed whatever the disconnect returned, as its handle is
                // freed below in either case.
                ulnwCPoolChangeConnectionStatusToClosed(aPool, i);
            }
        }
    }
    ulnwDebug(aName, "%s", ULNW_TEXT(FREEING_HANDLES));
    for (int32_t i = 0; aPool->mDbc != nullptr && i < aPool->mMaxPool; i++) {
        // A handle that cannot be freed is only logged, so that one failure does not keep the
        // remaining handles from being freed.
        if (aPool->mDbc[i] != nullptr && ulnFreeHandle(SQL_HANDLE_DBC, aPool->mDbc[i]) != SQL_SUCCESS) {
            ulnwDebug(aName, ULNW_TEXT(SLOT_FREE_FAILED), i, (void *)aPool->mDbc[i]);
            ulnwTraceSqlError(aName, "SQLFreeHandle", SQL_HANDLE_DBC, aPool->mDbc[i]);
        }
    }
    // A total of 0 is what marks the pool uninitialised: the public bodies test it before they use
    // the arrays, and the release of the pool handle is refused while it is not 0.
    aPool->mTotalConnection     = 0;
    aPool->mConnectedConnection = 0;
    aPool->mInUseConnection     = 0;
    aPool->mIdleTimeoutSet      = 0;
    ulnwDebug(aName, ULNW_TEXT(FREEING_DBC), (void *)aPool->mDbc);
    vqpMemFree(aPool->mDbc);
    aPool->mDbc = nullptr;
    ulnwDebug(aName, ULNW_TEXT(FREEING_STATUS), (void *)aPool->mDbcStatus);
    if (aPool->mDbcStatus != nullptr) {
        // The entries were built with placement new in raw memory, so their destructors are run by
        // hand before the memory is given back.
        for (int32_t i = 0; i < aPool->mMaxPool; i++) {
            aPool->mDbcStatus[i].~ulnwDbcStatus();
        }
        vqpMemFree(aPool->mDbcStatus);
    }
    aPool->mDbcStatus = nullptr;
}

// Both arrays, cleared; -1 when memory ran out (what was allocated is kept for the
// release).
int32_t allocateArrays(CPool *aPool)
{
    ulnwDebug(ULNW_NAME_INIT, "%s", ULNW_TEXT(ALLOCATING_STATUS));
    void *sStatus = nullptr;
    if (vqpMemAlloc(&sStatus, sizeof(ulnwDbcStatus) * (size_t)aPool->mMaxPool) != VQP_RC_SUCCESS) {
        return -1;
    }
    aPool->mDbcStatus = static_cast<ulnwDbcStatus *>(sStatus);
    // Every entry is constructed before the second allocation can fail, so releaseSlots may
    // destroy all mMaxPool entries whenever mDbcStatus is not null.
    for (int32_t i = 0; i < aPool->mMaxPool; i++) {
        new (&aPool->mDbcStatus[i]) ulnwDbcStatus{ULNW_SLOT_CLOSED, 0};
    }
    ulnwDebug(ULNW_NAME_INIT, ULNW_TEXT(ALLOCATING_DBC), aPool->mMaxPool);
    void *sDbc = nullptr;
    if (vqpMemAlloc(&sDbc, sizeof(ulnDbc *) * (size_t)aPool->mMaxPool) != VQP_RC_SUCCESS) {
        return -1;
    }
    aPool->mDbc = static_cast<ulnDbc **>(sDbc);
    // The memory is not assumed to be zeroed. The nulls let releaseSlots tell slots that have a
    // handle from those that have none.
    for (int32_t i = 0; i < aPool->mMaxPool; i++) {
        aPool->mDbc[i] = nullptr;
    }
    return 0;
}

// Gives every slot its connection handle, without connecting any. On a failure it returns -1 at
// once and leaves the handles made so far in mDbc, where releaseSlots finds and frees them.
int32_t allocateHandles(CPool *aPool)
{
    ulnwDebug(ULNW_NAME_INIT, "%s", ULNW_TEXT(ALLOCATING_HANDLES));
    for (int32_t i = 0; i < aPool->mMaxPool; i++) {
        ulnwDebug(ULNW_NAME_INIT, ULNW_TEXT(SLOT_ALLOCATING), i);
        void *sDbc = nullptr;
        if (ulnAllocHandle(SQL_HANDLE_DBC, aPool->mEnv, &sDbc) != SQL_SUCCESS) {
            ulnwDebug(ULNW_NAME_INIT, ULNW_TEXT(SLOT_ALLOC_FAILED), i);
            // The error is read from the environment handle, since the connection handle that
            // would have carried it was not made.
            ulnwTraceSqlError(ULNW_NAME_INIT, "SQLAllocHandle", SQL_HANDLE_ENV, aPool->mEnv);
            return -1;
        }
        aPool->mDbc[i] = static_cast<ulnDbc *>(sDbc);
    }
    return 0;
}

// Sets the driver attributes on every slot's handle before the first connection is opened. A
// refused attribute is logged and the initialisation goes on, so this has no result to test.
void setHandleProperties(CPool *aPool)
{
    ulnwDebug(ULNW_NAME_INIT, ULNW_TEXT(SETTING_PROPERTIES), aPool->mIdleTimeout, aPool->mConnectionTimeout,
              aPool->mTraceLog);
    // The driver's TRACELOG knows no debug level: the pool's 5 is its 4.
    const int32_t sTraceLog = aPool->mTraceLog == ULNW_LOG_DEBUG ? ULNW_LOG_TRACE : aPool->mTraceLog;
    for (int32_t i = 0; i < aPool->mMaxPool; i++) {
        ulnDbc *sDbc = aPool->mDbc[i];
        // Each handle starts with no idle timeout, matching the 0 that allocateArrays stored in
        // the slot's status. The pool's own mIdleTimeout is applied later, when a connection is
        // returned or found idle while more than MinPool are open.
        if (ulnSetConnectAttr(sDbc, ZEPHALON_IDLE_TIMEOUT, (void *)(intptr_t)0, 0) != SQL_SUCCESS) {
            ulnwDebug(ULNW_NAME_INIT, ULNW_TEXT(SLOT_IDLE_FAILED), i, (void *)sDbc);
            ulnwTraceSqlError(ULNW_NAME_INIT, "SQLSetConnectAttr", SQL_HANDLE_DBC, sDbc);
        }
        if (ulnSetConnectAttr(sDbc, ZEPHALON_TRACELOG, (void *)(intptr_t)sTraceLog, 0) != SQL_SUCCESS) {
            ulnwDebug(ULNW_NAME_INIT, ULNW_TEXT(SLOT_TRACELOG_FAILED), i, (void *)sDbc, sTraceLog);
            ulnwTraceSqlError(ULNW_NAME_INIT, "SQLSetConnectAttr", SQL_HANDLE_DBC, sDbc);
        }
        ulnwDebug(ULNW_NAME_INIT, ULNW_TEXT(SLOT_PROPERTIES_DONE), i);
    }
}

// Opens and validates slots from 0 until MinPool are open; the error record of the
// first failure, and -1.
int32_t openMinimum(CPool *aPool)
{
    ulnwDebug(ULNW_NAME_INIT, ULNW_TEXT(MAKING_CONNECTIONS), aPool->mMinPool);
    // The loop ends on the connected count, not on the slot number: with MinPool 0 it opens
    // nothing and succeeds. The bound on i keeps it inside the arrays.
    for (int32_t i = 0; aPool->mConnectedConnection.load() < aPool->mMinPool && i < aPool->mMaxPool; i++) {
        ulnwDebug(ULNW_NAME_INIT, ULNW_TEXT(SLOT_CONNECTING), i);
        if (ulnwCPoolConnectConnection(aPool, i) != 0) {
            ulnwError(ULNW_NAME_INIT, ULNW_TEXT(MIN_CONNECT_FAILED), aPool->mMinPool, i);
            // Connections already opened stay open here; the caller closes them through
            // releaseSlots.
            return -1;
        }
        if (ulnwCPoolValidateConnection(aPool, i) != 0) {
            ulnwError(ULNW_NAME_INIT, "%s", ULNW_TEXT(VALIDATION_TEST_FAILED));
            return -1;
        }
        ulnwCPoolChangeConnectionStatusToOpen(aPool, i);
        ulnwDebug(ULNW_NAME_INIT, ULNW_TEXT(SLOT_COUNTS), i, aPool->mTotalConnection.load(),
                  aPool->mConnectedConnection.load(), aPool->mInUseConnection.load(), aPool->mIdleTimeoutSet.load());
    }
    return 0;
}

// The slot to hand out: the lowest open one, else the first closed one that connects.
int32_t chooseSlot(CPool *aPool)
{
    // Fewer in use than connected means that an idle open connection should exist: with 5
    // connected and 3 in use, 2 are idle. Reusing one avoids the cost of a new connection.
    if (aPool->mInUseConnection.load() < aPool->mConnectedConnection.load()) {
        const int32_t sOpen = findStatus(aPool, ULNW_SLOT_OPEN);
        if (sOpen >= 0) {
            return sOpen;
        }
    }
    for (int32_t i = 0; i < aPool->mMaxPool; i++) {
        const uint32_t sStatus = ulnwSlotStatus(aPool, i);
        if (sStatus == ULNW_SLOT_OPEN) {
            return i;
        }
        // A closed slot that fails to connect is passed over and the next one is tried, so -1
        // comes back only after each closed slot has been attempted.
        if (sStatus == ULNW_SLOT_CLOSED && ulnwCPoolConnectConnection(aPool, i) == 0) {
            return i;
        }
    }
    return -1;
}

}  // namespace

// Wall-clock time in microseconds since the epoch, the unit mLastTimestamp is kept in.
int64_t ulnwNowMicros(void)
{
    struct timeval sNow;
    (void)gettimeofday(&sNow, nullptr);
    // Widened before the multiplication, so that the product is computed in 64 bits. For example,
    // 2 s and 500000 us give 2500000.
    return (int64_t)sNow.tv_sec * 1000000 + sNow.tv_usec;
}

// Builds the slots in a fixed order: arrays, handles, attributes, counters, then the first MinPool
// connections. A failure in any step but the attributes goes through releaseSlots, which returns
// the pool to its uninitialised state, so the call can be made again.
int16_t ulnwCPoolInitialize(SQLHDBCP aPool)
{
    ulnwPoolHold sHold(aPool);
    CPool       *sPool = sHold.pool();
    ulnwTrace(ULNW_NAME_INIT, ULNW_TEXT(ARGS_POOL), aPool);
    if (sPool == nullptr) {
        return ulnwFailHandle(ULNW_NAME_INIT, aPool);
    }
    // Declared after sHold on purpose: locals are destroyed in reverse order, so the mutex is
    // unlocked before the hold ends. The other way round, a waiting release could destroy the
    // mutex and free the record while this body still had to unlock it.
    PoolLock sLock(sPool, ULNW_NAME_INIT);
    if (!sLock.held()) {
        return ulnwFail(ULNW_NAME_INIT, ULNW_TEXT(NOT_POSSIBLE));
    }
    // Tested under the lock: two threads initialising at once must not both build slots.
    if (sPool->mTotalConnection.load() > 0) {
        return ulnwFail(ULNW_NAME_INIT, ULNW_TEXT(ALREADY_CONNECTED));
    }
    // A size of 0 or less has no slots to build (and a negative one would size the arrays).
    if (sPool->mMaxPool < sPool->mMinPool || sPool->mMaxPool <= 0) {
        ulnwError(ULNW_NAME_INIT, ULNW_TEXT(CONFLICTS), sPool->mMinPool, sPool->mMaxPool);
        return ulnwFail(ULNW_NAME_INIT, ULNW_TEXT(NOT_POSSIBLE));
    }
    if (allocateArrays(sPool) != 0) {
        // Needed although nothing is connected yet: the status array may have been allocated
        // before the second allocation failed.
        releaseSlots(sPool, ULNW_NAME_INIT);
        return ulnwFail(ULNW_NAME_INIT, ULNW_TEXT(OUT_OF_MEMORY));
    }
    if (allocateHandles(sPool) != 0) {
        releaseSlots(sPool, ULNW_NAME_INIT);
        return ulnwReturn(ULNW_NAME_INIT, -1);
    }
    setHandleProperties(sPool);
    ulnwDebug(ULNW_NAME_INIT, "%s", ULNW_TEXT(INITIALIZING_STATISTICS));
    // From here on the pool counts as initialised. This comes before the timestamp and the first
    // connections, because ulnwCPoolUpdateLastTimestamp does nothing while the total is 0.
    sPool->mTotalConnection     = sPool->mMaxPool;
    sPool->mConnectedConnection = 0;
    sPool->mInUseConnection     = 0;
    sPool->mIdleTimeoutSet      = 0;
    ulnwCPoolUpdateLastTimestamp(sPool);
    if (openMinimum(sPool) != 0) {
        releaseSlots(sPool, ULNW_NAME_INIT);
        return ulnwFail(ULNW_NAME_INIT, ULNW_TEXT(NOT_POSSIBLE));
    }
    ulnwDebug(ULNW_NAME_INIT, ULNW_TEXT(STATISTICS), sPool->mTotalConnection.load(),
              sPool->mConnectedConnection.load(), sPool->mInUseConnection.load(), sPool->mIdleTimeoutSet.load(),
              sPool->mMinPool, sPool->mMaxPool);
    return ulnwReturn(ULNW_NAME_INIT, 0);
}

// Closes the pool's connections and frees its slots, but keeps the pool itself and its attributes,
// so that it can be initialised again or its handle released.
int16_t ulnwCPoolFinalize(SQLHDBCP aPool)
{
    ulnwPoolHold sHold(aPool);
    CPool       *sPool = sHold.pool();
    ulnwTrace(ULNW_NAME_FINALIZE, ULNW_TEXT(ARGS_POOL), aPool);
    if (sPool == nullptr) {
        return ulnwFailHandle(ULNW_NAME_FINALIZE, aPool);
    }
    PoolLock sLock(sPool, ULNW_NAME_FINALIZE);
    if (!sLock.held()) {
        return ulnwFail(ULNW_NAME_FINALIZE, ULNW_TEXT(NOT_POSSIBLE));
    }
    // Finalising a pool that is not initialised succeeds without doing anything, so a repeated
    // call is harmless.
    if (sPool->mTotalConnection.load() == 0) {
        ulnwDebug(ULNW_NAME_FINALIZE, "%s", ULNW_TEXT(NOT_CONNECTED_YET));
        return ulnwReturn(ULNW_NAME_FINALIZE, 0);
    }
    // The callers still hold these connection handles, and releaseSlots would free them. Every
    // connection has to be returned first.
    if (sPool->mInUseConnection.load() > 0) {
        ulnwDebug(ULNW_NAME_FINALIZE, ULNW_TEXT(STILL_IN_USE_COUNT), sPool->mInUseConnection.load());
        return ulnwFail(ULNW_NAME_FINALIZE, ULNW_TEXT(NOT_POSSIBLE));
    }
    ulnwDebug(ULNW_NAME_FINALIZE, ULNW_TEXT(FINALIZE_COUNTS), sPool->mTotalConnection.load(),
              sPool->mConnectedConnection.load());
    ulnwDebug(ULNW_NAME_FINALIZE, "%s", ULNW_TEXT(DISCONNECTING_ALL));
    releaseSlots(sPool, ULNW_NAME_FINALIZE);
    // Unlocked by hand, because the destructor discards the result and this body reports a failed
    // unlock to its caller.
    if (!sLock.unlock()) {
        return ulnwFail(ULNW_NAME_FINALIZE, ULNW_TEXT(NOT_POSSIBLE));
    }
    return ulnwReturn(ULNW_NAME_FINALIZE, 0);
}

// Hands out one connection and marks its slot in use, all under the pool's lock, so two threads
// cannot receive the same slot. The handle still belongs to the pool: the caller gives it back
// with ulnwCPoolReturnConnection.
int16_t ulnwCPoolGetConnection(SQLHDBCP aPool, SQLHDBC *aDbc)
{
    ulnwPoolHold sHold(aPool);
    CPool       *sPool = sHold.pool();
    ulnwTrace(ULNW_NAME_GET, ULNW_TEXT(ARGS_DBC), aPool, (void *)aDbc);
    if (sPool == nullptr) {
        return ulnwFailHandle(ULNW_NAME_GET, aPool);
    }
    if (aDbc == nullptr) {
        return ulnwFail(ULNW_NAME_GET, ULNW_TEXT(INVALID_ARGUMENT));
    }
    PoolLock sLock(sPool, ULNW_NAME_GET);
    if (!sLock.held()) {
        return ulnwFail(ULNW_NAME_GET, ULNW_TEXT(NOT_POSSIBLE));
    }
    *aDbc = nullptr;
    const int32_t sTotal = sPool->mTotalConnection.load();
    const int32_t sInUse = sPool->mInUseConnection.load();
    ulnwDebug(ULNW_NAME_GET, ULNW_TEXT(COUNTS), sTotal, sPool->mConnectedConnection.load(), sInUse);
    if (sTotal == 0) {
        ulnwDebug(ULNW_NAME_GET, ULNW_TEXT(TOTAL_IN_USE), sTotal, sInUse);
        return ulnwFail(ULNW_NAME_GET, ULNW_TEXT(NOT_CONNECTED_YET));
    }
    // With every slot in use, as in 10 of 10, there is nothing to search. A -1 from chooseSlot,
    // when no closed slot would connect, is reported with the same text.
    const int32_t sIndex = sTotal == sInUse ? -1 : chooseSlot(sPool);
    if (sIndex < 0) {
        return ulnwFail(ULNW_NAME_GET, ULNW_TEXT(ALL_IN_USE));
    }
    *aDbc = sPool->mDbc[sIndex];
    // Marked before the maintenance below, which would otherwise take this slot for an idle one
    // and could set the server's idle timeout on it.
    ulnwCPoolChangeConnectionStatusToInUse(sPool, sIndex);
    ulnwTrace(ULNW_NAME_GET, ULNW_TEXT(FOUND_OPEN), sIndex, *aDbc);
    ulnwCPoolManageConnections(sPool);
    return ulnwReturn(ULNW_NAME_GET, 0);
}

// Takes back a connection, found by comparing its handle with every slot's. A handle that is not
// in this pool is refused, and no slot is changed.
int16_t ulnwCPoolReturnConnection(SQLHDBCP aPool, SQLHDBC aDbc)
{
    ulnwPoolHold sHold(aPool);
    CPool       *sPool = sHold.pool();
    ulnwTrace(ULNW_NAME_RETURN, ULNW_TEXT(ARGS_DBC), aPool, aDbc);
    if (sPool == nullptr) {
        return ulnwFailHandle(ULNW_NAME_RETURN, aPool);
    }
    if (aDbc == nullptr) {
        return ulnwFail(ULNW_NAME_RETURN, ULNW_TEXT(INVALID_ARGUMENT));
    }
    PoolLock sLock(sPool, ULNW_NAME_RETURN);
    if (!sLock.held()) {
        return ulnwFail(ULNW_NAME_RETURN, ULNW_TEXT(NOT_POSSIBLE));
    }
    ulnwDebug(ULNW_NAME_RETURN, ULNW_TEXT(COUNTS_RETURN), sPool->mTotalConnection.load(),
              sPool->mConnectedConnection.load(), sPool->mInUseConnection.load());
    if (sPool->mTotalConnection.load() == 0) {
        return ulnwFail(ULNW_NAME_RETURN, ULNW_TEXT(NOT_CONNECTED_YET));
    }
    int32_t sIndex = -1;
    for (int32_t i = 0; i < sPool->mMaxPool && sIndex < 0; i++) {
        if (sPool->mDbc[i] == aDbc) {
            sIndex = i;
        }
    }
    if (sIndex < 0) {
        ulnwTrace(ULNW_NAME_RETURN, ULNW_TEXT(DBC_NOT_FOUND), aDbc);
        return ulnwFail(ULNW_NAME_RETURN, ULNW_TEXT(INVALID_ARGUMENT));
    }
    ulnwTrace(ULNW_NAME_RETURN, ULNW_TEXT(RETURNING), sIndex, aDbc);
    ulnwCPoolChangeConnectionStatusToOpen(sPool, sIndex);
    // Probed after the caller's use, since the connection may have been lost meanwhile. The
    // connected count read next then reflects what the probe found.
    ulnwCPoolUpdateConnectionStatus(sPool, sIndex);
    // More connections than MinPool are open, so this one may be retired by the server: with
    // MinPool 2 and 3 connected it gets the timeout, with 2 connected it does not.
    if (sPool->mConnectedConnection.load() > sPool->mMinPool) {
        (void)ulnwCPoolSetConnectionIdleTimeout(sPool, sIndex, sPool->mIdleTimeout);
    }
    ulnwCPoolManageConnections(sPool);
    return ulnwReturn(ULNW_NAME_RETURN, 0);
}

// One round of maintenance: probe the connections that carry an idle timeout, set the timeout on
// further idle ones, then refill up to MinPool. It takes no lock itself; the get and return bodies
// call it with the pool's lock held. Failures are not returned, and the pool stays usable with
// whatever is open.
void ulnwCPoolManageConnections(CPool *aPool)
{
    if (aPool->mTotalConnection.load() == 0 || aPool->mDbc == nullptr) {
        return;
    }
    ulnwCPoolUpdateLastTimestamp(aPool);
    ulnwDebug(ULNW_NAME_MANAGE, ULNW_TEXT(MANAGE_START), aPool, aPool->mConnectedConnection.load(),
              aPool->mInUseConnection.load(), aPool->mMinPool);
    // Nothing to do when exactly MinPool connections are open and none carries a server timeout. A
    // lambda, because it is asked again after the probes, which can change both counts.
    auto sSettled = [aPool] {
        return aPool->mIdleTimeoutSet.load() == 0 && aPool->mConnectedConnection.load() == aPool->mMinPool;
    };
    if (sSettled()) {
        return;
    }
    // Connections the server retired are found by their probe.
    if (aPool->mIdleTimeoutSet.load() > 0) {
        for (int32_t i = 0; i < aPool->mMaxPool; i++) {
            // Connections in use are left alone, and idle ones without a timeout are not probed,
            // which spares a round trip for each.
            if (ulnwSlotStatus(aPool, i) == ULNW_SLOT_OPEN && aPool->mDbcStatus[i].mAppliedIdleTimeout.load() != 0) {
                ulnwCPoolUpdateConnectionStatus(aPool, i);
            }
        }
        if (sSettled()) {
            return;
        }
    }
    ulnwDebug(ULNW_NAME_MANAGE, ULNW_TEXT(MANAGE_BEGIN), aPool->mTotalConnection.load(),
              aPool->mConnectedConnection.load(), aPool->mInUseConnection.load(), aPool->mIdleTimeoutSet.load());
    // Surplus idle connections get the server idle timeout: the server retires them.
    if (aPool->mConnectedConnection.load() > aPool->mMinPool) {
        // Connected minus in use is the number of idle connections, and the loop stops once that
        // many carry a timeout. With 8 connected, 3 in use and 2 timeouts set, up to 3 more are
        // set.
        for (int32_t i = 0; i < aPool->mMaxPool && aPool->mIdleTimeoutSet.load() < aPool->mConnectedConnection.load() -
                                                                                     aPool->mInUseConnection.load();
             i++) {
            if (ulnwSlotStatus(aPool, i) == ULNW_SLOT_OPEN && aPool->mDbcStatus[i].mAppliedIdleTimeout.load() == 0) {
                (void)ulnwCPoolSetConnectionIdleTimeout(aPool, i, aPool->mIdleTimeout);
            }
        }
    }
    // Too few: open closed slots until MinPool are open.
    for (int32_t i = 0; i < aPool->mMaxPool && aPool->mConnectedConnection.load() < aPool->mMinPool; i++) {
        // A failed connect leaves the count as it was, so the loop moves on to the next closed
        // slot. What is still lacking is tried again by a later round.
        if (ulnwSlotStatus(aPool, i) == ULNW_SLOT_CLOSED) {
            ulnwDebug(ULNW_NAME_MANAGE, ULNW_TEXT(MANAGE_CONNECTING), i);
            (void)ulnwCPoolConnectConnection(aPool, i);
        }
    }
    ulnwDebug(ULNW_NAME_MANAGE, ULNW_TEXT(MANAGE_END), aPool->mTotalConnection.load(),
              aPool->mConnectedConnection.load(), aPool->mInUseConnection.load(), aPool->mIdleTimeoutSet.load());
}

// Records the time of the latest activity. Without an idle timeout, or before initialisation, the
// time is not needed and the clock is not read.
void ulnwCPoolUpdateLastTimestamp(CPool *aPool)
{
    if (aPool->mTotalConnection.load() > 0 && aPool->mIdleTimeout != 0) {
        aPool->mLastTimestamp = ulnwNowMicros();
    }
}

// Runs the maintenance when more than mIdleTimeout seconds have passed since the recorded time, so
// that a pool without get or return calls can be maintained too.
void ulnwCPoolCheckLastTimestamp(CPool *aPool)
{
    if (aPool->mTotalConnection.load() == 0 || aPool->mIdleTimeout == 0) {
        return;
    }
    const int64_t sNow = ulnwNowMicros();
    // Seconds are scaled to microseconds in 64 bits: one hour is 3600000000, more than a signed
    // 32-bit integer holds. A gap of exactly the timeout does not count yet.
    if (sNow - aPool->mLastTimestamp.load() > (int64_t)aPool->mIdleTimeout * 1000000) {
        ulnwCPoolManageConnections(aPool);
    }
    aPool->mLastTimestamp = sNow;
}
