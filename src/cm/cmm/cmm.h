// The session registry of the communication layer.
//
// Gives every registered session a 16-bit id: page * 512 + slot over 128 pages of 512
// slots, slot 0 of page 0 taken for good so that no session has id 0 (65535 usable ids).
// Process-wide, every operation under the registry's own mutex; the layer's start and
// stop run cmmSessionInitializeStatic and cmmSessionFinalizeStatic under its start lock.
#pragma once

#include <cstdint>

#include "cm/cmi/cmi.h"
#include "core/vqp/vqp.h"

/* ==== Links, sessions and dispatchers ==== */

#define CMM_SESSION_PAGE_COUNT 128u
#define CMM_SESSION_SLOT_COUNT 512u

struct cmmSlot {
    uint16_t    mIndex;
    uint16_t    mNextFree;  // CMM_SESSION_SLOT_COUNT while the slot is taken
    cmiSession *mSession;
};

struct cmmPage {
    uint16_t mIndex;
    uint16_t mUsedCount;
    uint16_t mFirstFree;   // first free slot of mSlots
    uint16_t mNextPage;    // next page with a free slot; CMM_SESSION_PAGE_COUNT ends the list
    cmmSlot *mSlots;       // null until the page is first used, and again once released
};

struct cmmPageTable {
    uint16_t    mFreePage;  // first page with a free slot; CMM_SESSION_PAGE_COUNT when none
    vqpThrMutex mMutex;     // guards everything here
    cmmPage     mPages[CMM_SESSION_PAGE_COUNT];
};

extern cmmPageTable gPageTable;

int cmmSessionInitializeStatic();
int cmmSessionFinalizeStatic();
// Registers the session and sets its mSessionID; "Session limit reached" when every id is taken.
int cmmSessionAdd(cmiSession *aSession);
int cmmSessionRemove(cmiSession *aSession);
int cmmSessionFind(cmiSession **aSession, uint16_t aSessionID);

/* ==== end of Links, sessions and dispatchers ==== */
