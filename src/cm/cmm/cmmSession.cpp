// The session registry: 128 pages of 512 slots, a free-page list through the pages and
// a free-slot list inside each page. Slot arrays are allocated when a page is first
// used and released when a page other than page 0 empties away from the list's front.
#include "cm/cme/cme.h"
#include "cm/cmm/cmm.h"
#include "core/vqe/vqe.h"

cmmPageTable gPageTable;

namespace {

constexpr uint16_t kNoPage = CMM_SESSION_PAGE_COUNT;
constexpr uint16_t kNoSlot = CMM_SESSION_SLOT_COUNT;

class cmmSessionLock {
public:
    cmmSessionLock() { VQE_ASSERT(vqpThrMutexLock(&gPageTable.mMutex) == 0); }
    ~cmmSessionLock() { VQE_ASSERT(vqpThrMutexUnlock(&gPageTable.mMutex) == 0); }
    cmmSessionLock(const cmmSessionLock &)            = delete;
    cmmSessionLock &operator=(const cmmSessionLock &) = delete;
};

// A fresh slot array with every slot free, chained in index order.
int cmmSessionAllocSlots(cmmPage *aPage)
{
    void *sMemory = nullptr;
    if (vqpMemAlloc(&sMemory, sizeof(cmmSlot) * CMM_SESSION_SLOT_COUNT) != 0) {
        return -1;
    }
    cmmSlot *sSlots = static_cast<cmmSlot *>(sMemory);
    for (uint16_t i = 0; i < CMM_SESSION_SLOT_COUNT; i++) {
        sSlots[i] = {.mIndex = i, .mNextFree = (uint16_t)(i + 1), .mSession = nullptr};
    }
    aPage->mSlots     = sSlots;
    aPage->mUsedCount = 0;
    aPage->mFirstFree = 0;
    return 0;
}

void cmmSessionFreeSlots(cmmPage *aPage)
{
    vqpMemFree(aPage->mSlots);
    aPage->mSlots     = nullptr;
    aPage->mUsedCount = 0;
    aPage->mFirstFree = 0;
}

} // namespace

int cmmSessionInitializeStatic()
{
    gPageTable.mFreePage = 0;
    if (vqpThrMutexCreate(&gPageTable.mMutex, VQP_THR_MUTEX_DEFAULT) != 0) {
        return -1;
    }
    for (uint16_t i = 0; i < CMM_SESSION_PAGE_COUNT; i++) {
        gPageTable.mPages[i] = {.mIndex = i, .mUsedCount = 0, .mFirstFree = 0, .mNextPage = (uint16_t)(i + 1),
                                .mSlots = nullptr};
    }
    cmmPage *sPage = &gPageTable.mPages[0];
    if (cmmSessionAllocSlots(sPage) != 0) {
        (void)vqpThrMutexDestroy(&gPageTable.mMutex);
        return -1;
    }
    // Slot 0 of page 0 is never handed out, so no session ever has id 0.
    sPage->mUsedCount = 1;
    sPage->mFirstFree = 1;
    return 0;
}

int cmmSessionFinalizeStatic()
{
    for (uint16_t i = 0; i < CMM_SESSION_PAGE_COUNT; i++) {
        cmmPage *sPage = &gPageTable.mPages[i];
        if (sPage->mSlots != nullptr) {
            cmmSessionFreeSlots(sPage);
        }
        sPage->mNextPage = (uint16_t)(i + 1);
    }
    gPageTable.mFreePage = 0;
    if (vqpThrMutexDestroy(&gPageTable.mMutex) != 0) {
        return -1;
    }
    return 0;
}

int cmmSessionAdd(cmiSession *aSession)
{
    cmmSessionLock sLock;

    uint16_t sPageID = gPageTable.mFreePage;
    if (sPageID == kNoPage) {
        VQI_RAISE(CME_ERR_SESSION_LIMIT_REACHED);
    }
    cmmPage *sPage = &gPageTable.mPages[sPageID];
    if (sPage->mSlots == nullptr && cmmSessionAllocSlots(sPage) != 0) {
        return -1;
    }
    VQE_ASSERT(sPage->mFirstFree < kNoSlot);
    cmmSlot *sSlot = &sPage->mSlots[sPage->mFirstFree];
    VQE_ASSERT(sSlot->mSession == NULL);

    sSlot->mSession       = aSession;
    aSession->mSessionID  = (uint16_t)(sPageID * CMM_SESSION_SLOT_COUNT + sSlot->mIndex);
    sPage->mUsedCount++;
    sPage->mFirstFree = sSlot->mNextFree;
    sSlot->mNextFree  = kNoSlot;

    if (sPage->mFirstFree == kNoSlot) {
        gPageTable.mFreePage = sPage->mNextPage;
        sPage->mNextPage     = kNoPage;
    }
    return 0;
}

int cmmSessionRemove(cmiSession *aSession)
{
    cmmSessionLock sLock;

    uint16_t sPageID = (uint16_t)(aSession->mSessionID / CMM_SESSION_SLOT_COUNT);
    uint16_t sSlotID = (uint16_t)(aSession->mSessionID % CMM_SESSION_SLOT_COUNT);
    cmmPage *sPage   = &gPageTable.mPages[sPageID];
    if (sPage->mSlots == nullptr) {
        VQI_RAISE(CME_ERR_SESSION_NOT_EXIST);
    }
    cmmSlot *sSlot = &sPage->mSlots[sSlotID];
    if (sSlot->mSession != aSession) {
        VQI_RAISE(CME_ERR_INVALID_SESSION);
    }

    sSlot->mSession      = nullptr;
    aSession->mSessionID = 0;
    sSlot->mNextFree     = sPage->mFirstFree;
    sPage->mFirstFree    = sSlotID;
    sPage->mUsedCount--;

    if (sPage->mUsedCount == CMM_SESSION_SLOT_COUNT - 1) {
        // The page was full: it becomes the front of the free-page list, and the page it
        // displaces gives its slots back when it holds none in use.
        uint16_t sDisplacedID = gPageTable.mFreePage;
        sPage->mNextPage      = sDisplacedID;
        gPageTable.mFreePage  = sPageID;
        if (sDisplacedID != kNoPage && sDisplacedID != 0) {
            cmmPage *sDisplaced = &gPageTable.mPages[sDisplacedID];
            if (sDisplaced->mSlots != nullptr && sDisplaced->mUsedCount == 0) {
                cmmSessionFreeSlots(sDisplaced);
            }
        }
    }
    if (sPageID != 0 && sPage->mUsedCount == 0 && gPageTable.mFreePage != sPageID) {
        cmmSessionFreeSlots(sPage);
    }
    return 0;
}

int cmmSessionFind(cmiSession **aSession, uint16_t aSessionID)
{
    cmmSessionLock sLock;

    cmmPage *sPage = &gPageTable.mPages[aSessionID / CMM_SESSION_SLOT_COUNT];
    if (sPage->mSlots == nullptr || sPage->mSlots[aSessionID % CMM_SESSION_SLOT_COUNT].mSession == nullptr) {
        VQI_RAISE(CME_ERR_SESSION_NOT_EXIST);
    }
    *aSession = sPage->mSlots[aSessionID % CMM_SESSION_SLOT_COUNT].mSession;
    return 0;
}
