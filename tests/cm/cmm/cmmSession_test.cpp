// The session registry and the driver's session functions.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cm/cm_test_support.h"
#include "cm/cmi/cmi.h"
#include "cm/cmm/cmm.h"

using zeph::test::currentError;

namespace {

// An id is the page index times kSlots plus the slot index: id 100 is slot 100 of page 0, and id
// kSlots + 10 is slot 10 of page 1. Id 0 means "not registered", so page 0 has room for only
// kSlots - 1 sessions, which is why the counts below start from that number.
constexpr uint32_t kSlots = CMM_SESSION_SLOT_COUNT;

// A fresh registry per test, and sessions that outlive every use of it.
class SessionRegistry : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(cmmSessionInitializeStatic(), 0); }
    // TearDown runs before the fixture's members are destroyed, so sessions a test leaves
    // registered through add() still exist while the registry is finalized.
    void TearDown() override { EXPECT_EQ(cmmSessionFinalizeStatic(), 0); }

    cmiSession *add()
    {
        mSessions.push_back(std::make_unique<cmiSession>());
        cmiSession *sSession = mSessions.back().get();
        EXPECT_EQ(cmiAddSession(sSession, this, 1), 0) << currentError();
        return sSession;
    }
    // Adds sessions until aCount are registered through this fixture.
    void addUpTo(size_t aCount)
    {
        // Counts the sessions ever created here, not those registered now: remove() leaves its
        // session in mSessions, so a call after removals adds fewer than it seems to.
        while (mSessions.size() < aCount) {
            add();
        }
    }
    void remove(cmiSession *aSession)
    {
        // Saved first because a successful removal sets the session's id to 0, and the failure
        // message needs the old one.
        uint16_t sId = aSession->mSessionID;
        EXPECT_EQ(cmiRemoveSession(aSession), 0) << "id " << sId << ": " << currentError();
        EXPECT_EQ(aSession->mSessionID, 0);
    }
    // Searches the fixture's own sessions, not the registry, so it does not depend on the lookup
    // under test. A removed session has id 0 and no longer matches; once its slot is reused, the
    // same id finds the new holder.
    cmiSession *byId(uint16_t aId)
    {
        for (auto &sSession : mSessions) {
            if (sSession->mSessionID == aId) {
                return sSession.get();
            }
        }
        return nullptr;
    }
    // Reads the global page table directly, because slot arrays, use counts and the order of the
    // free-page list do not show in the results of the session functions.
    const cmmPage &page(uint32_t aIndex) const { return gPageTable.mPages[aIndex]; }

    // The registry hands back the very address that was added, so sessions are held by pointer:
    // growth of the vector must not move them.
    std::vector<std::unique_ptr<cmiSession>> mSessions;
};

TEST_F(SessionRegistry, IdsCountFromOneAcrossPages)
{
    cmiSession *sFirst = add();
    EXPECT_EQ(sFirst->mSessionID, 1);
    EXPECT_EQ(sFirst->mOwner, this);
    EXPECT_EQ(sFirst->mModuleID, 1);
    EXPECT_EQ(sFirst->mLink, nullptr);
    EXPECT_EQ(sFirst->mBaseVersion, 0);
    EXPECT_EQ(sFirst->mModuleVersion, 0);

    // 511 sessions and the reserved slot fill the 512 slots of page 0, so the next session has to
    // open page 1.
    addUpTo(511);
    EXPECT_EQ(mSessions.back()->mSessionID, 511);
    EXPECT_EQ(page(1).mSlots, nullptr) << "a page gets its slots when first used";
    cmiSession *s512 = add();
    EXPECT_EQ(s512->mSessionID, 512) << "the 512th session opens page 1 at slot 0";
    EXPECT_NE(page(1).mSlots, nullptr);
    EXPECT_EQ(gPageTable.mFreePage, 1);

    cmiSession *sFound = nullptr;
    EXPECT_EQ(cmmSessionFind(&sFound, 512), 0);
    EXPECT_EQ(sFound, s512);
    EXPECT_EQ(cmmSessionFind(&sFound, 0), -1) << "slot 0 of page 0 never holds a session";
    EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_SESSION_NOT_EXIST);
    // Two different misses: 513 is a free slot in a page that has its array, while 5 * kSlots lies
    // in a page that has none.
    EXPECT_EQ(cmmSessionFind(&sFound, 513), -1);
    EXPECT_EQ(cmmSessionFind(&sFound, 5 * kSlots), -1);
}

TEST_F(SessionRegistry, FreedSlotsComeBackMostRecentFirst)
{
    addUpTo(10);
    // Freed slots are reused like a stack: 3 goes in first and 7 on top of it, so 7 comes out
    // before 3. Only then is the next unused slot, 11, taken.
    remove(byId(3));
    remove(byId(7));
    EXPECT_EQ(add()->mSessionID, 7);
    EXPECT_EQ(add()->mSessionID, 3);
    EXPECT_EQ(add()->mSessionID, 11);
}

// A full page that loses a session goes to the front of the free-page list, so the next
// session takes the slot just freed there.
TEST_F(SessionRegistry, AFullPageWithAFreedSlotIsUsedFirst)
{
    addUpTo(kSlots - 1 + 5);  // page 0 full, page 1 holds 5
    EXPECT_EQ(gPageTable.mFreePage, 1);
    remove(byId(100));
    EXPECT_EQ(gPageTable.mFreePage, 0);
    EXPECT_EQ(page(0).mNextPage, 1);
    EXPECT_EQ(add()->mSessionID, 100);
    EXPECT_EQ(gPageTable.mFreePage, 1);
    // Page 0 is full again, so page 1 continues where it stopped: its five sessions hold slots 0
    // to 4, and slot 5 is next.
    EXPECT_EQ(add()->mSessionID, kSlots + 5);
}

TEST_F(SessionRegistry, EmptiedPagesAwayFromTheFrontGiveTheirSlotsBack)
{
    // Pages 0 and 1 full, page 2 holds one session.
    addUpTo(kSlots - 1 + kSlots + 1);
    ASSERT_EQ(gPageTable.mFreePage, 2);

    // Page 1 to the front, then page 0 in front of it.
    remove(byId(kSlots + 10));
    // Page 0 was full and so off the list; the freed slot puts it at the front, giving the order
    // 0, 1, 2.
    remove(byId(20));
    ASSERT_EQ(gPageTable.mFreePage, 0);
    ASSERT_EQ(page(0).mNextPage, 1);

    // Emptying page 1 while it is not the front releases its slots.
    for (uint32_t sSlot = 0; sSlot < kSlots; sSlot++) {
        // Slot 10 of page 1 was already freed above, so byId returns null for it and the loop
        // passes over it.
        if (cmiSession *sSession = byId((uint16_t)(kSlots + sSlot)); sSession != nullptr) {
            remove(sSession);
        }
    }
    EXPECT_EQ(page(1).mUsedCount, 0);
    EXPECT_EQ(page(1).mSlots, nullptr);

    // Page 0's free slot first, then page 1 again from a fresh array.
    EXPECT_EQ(add()->mSessionID, 20);
    // The slot order shows that the array is new. Had the old one survived, the slot freed last,
    // kSlots + 511, would come first.
    EXPECT_EQ(add()->mSessionID, kSlots);
    EXPECT_EQ(add()->mSessionID, kSlots + 1);
    EXPECT_NE(page(1).mSlots, nullptr);
}

// A page emptied while it is the front keeps its slots until a full page displaces it.
TEST_F(SessionRegistry, ADisplacedEmptyPageGivesItsSlotsBack)
{
    addUpTo(kSlots - 1 + 3);  // page 0 full, page 1 holds 3 and is the front
    remove(byId(kSlots));
    remove(byId(kSlots + 1));
    remove(byId(kSlots + 2));
    EXPECT_EQ(gPageTable.mFreePage, 1);
    EXPECT_NE(page(1).mSlots, nullptr) << "the front page stays ready";

    // Page 0 was full until now. Its freed slot takes it to the front, and the empty page 1 behind
    // it loses its array at that moment.
    remove(byId(42));
    EXPECT_EQ(gPageTable.mFreePage, 0);
    EXPECT_EQ(page(1).mSlots, nullptr);

    // Page 0 is never released, even when only its reserved slot is left.
    for (uint16_t sId = 1; sId < kSlots; sId++) {
        if (cmiSession *sSession = byId(sId); sSession != nullptr && sSession->mSessionID != 0) {
            remove(sSession);
        }
    }
    // The reserved slot 0 counts as used, so page 0 without sessions shows 1 where another empty
    // page shows 0.
    EXPECT_EQ(page(0).mUsedCount, 1);
    EXPECT_NE(page(0).mSlots, nullptr);
}

TEST_F(SessionRegistry, HoldsExactly65535Sessions)
{
    addUpTo(65535);
    std::set<uint16_t> sIds;
    for (auto &sSession : mSessions) {
        sIds.insert(sSession->mSessionID);
    }
    // 65535 different ids, the lowest 1 and the highest 65535, mean that each nonzero 16-bit id
    // was given out once.
    EXPECT_EQ(sIds.size(), 65535u);
    EXPECT_EQ(*sIds.begin(), 1);
    EXPECT_EQ(*sIds.rbegin(), 65535);
    // With no page left that has a free slot, the list head holds the page count, one past the
    // last valid index.
    EXPECT_EQ(gPageTable.mFreePage, CMM_SESSION_PAGE_COUNT);

    cmiSession sOneTooMany{};
    EXPECT_EQ(cmiAddSession(&sOneTooMany, nullptr, 1), -1);
    EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_SESSION_LIMIT_REACHED) << currentError();
    EXPECT_EQ(sOneTooMany.mSessionID, 0);

    // Id 40000 is slot 64 of page 78 (78 * 512 + 64). It is now the only free slot, so the session
    // refused before must get exactly this id.
    remove(byId(40000));
    EXPECT_EQ(cmiAddSession(&sOneTooMany, nullptr, 2), 0) << currentError();
    EXPECT_EQ(sOneTooMany.mSessionID, 40000);
    EXPECT_EQ(sOneTooMany.mModuleID, 2);
    EXPECT_EQ(cmiRemoveSession(&sOneTooMany), 0);
}

TEST_F(SessionRegistry, RemovingWhatIsNotThereFails)
{
    cmiSession *sSession = add();
    // Each case forges an id in a session that was not added. Id 1 belongs to sSession, so a valid
    // id alone is not enough: the slot must hold the same session. Id 2 is in a page with an
    // array, but its slot is free.
    const struct {
        const char *mWhat;
        uint16_t    mId;
        uint32_t    mError;
    } kCases[] = {
        {"never added", 0, CME_ERR_SESSION_NOT_ADDED},
        {"page without slots", 3 * kSlots + 1, CME_ERR_SESSION_NOT_EXIST},
        {"slot of another session", 1, CME_ERR_INVALID_SESSION},
        {"free slot", 2, CME_ERR_INVALID_SESSION},
    };
    for (const auto &sCase : kCases) {
        cmiSession sStranger{};
        sStranger.mSessionID = sCase.mId;
        EXPECT_EQ(cmiRemoveSession(&sStranger), -1) << sCase.mWhat;
        EXPECT_EQ(vqiGetErrorCode(), sCase.mError) << sCase.mWhat << ": " << currentError();
    }
    // The registry still holds the real session.
    cmiSession *sFound = nullptr;
    EXPECT_EQ(cmmSessionFind(&sFound, 1), 0);
    EXPECT_EQ(sFound, sSession);
    remove(sSession);
    // The first removal set the id to 0, so a second one fails like that of a session never added.
    EXPECT_EQ(cmiRemoveSession(sSession), -1);
    EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_SESSION_NOT_ADDED);
}

TEST_F(SessionRegistry, ModulesOtherThanDbAndRpAreRefused)
{
    cmiSession sSession{};
    EXPECT_EQ(cmiAddSession(&sSession, nullptr, 3), -1);
    EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_UNKNOWN_MODULE) << currentError();
    EXPECT_EQ(sSession.mSessionID, 0);
    // The death test runs its statement in a child process, so the failed assertion leaves this
    // process and its registry as they were.
    EXPECT_DEATH(cmiAddSession(&sSession, nullptr, 0), "aModuleID != kModuleBase");
}

TEST_F(SessionRegistry, ThreadsGetDistinctIds)
{
    constexpr int kThreads = 4;
    constexpr int kEach    = 300;
    // Sized once before the threads start, so the sessions keep their addresses while they are
    // registered.
    std::vector<std::vector<cmiSession>> sPerThread(kThreads, std::vector<cmiSession>(kEach));
    std::atomic<int> sFailures{0};
    std::vector<std::thread> sThreads;
    for (int t = 0; t < kThreads; t++) {
        sThreads.emplace_back([&, t] {
            // Rounds 0 and 1 add and remove 300 sessions per thread, so slots are freed and reused
            // while other threads run; round 2 leaves its sessions in for the checks below. The
            // 1200 sessions held at the end need three pages, as the first two have room for 1023.
            for (int sRound = 0; sRound < 3; sRound++) {
                for (cmiSession &sSession : sPerThread[t]) {
                    sFailures += cmiAddSession(&sSession, nullptr, 1) != 0;
                }
                if (sRound < 2) {
                    for (cmiSession &sSession : sPerThread[t]) {
                        sFailures += cmiRemoveSession(&sSession) != 0;
                    }
                }
            }
        });
    }
    for (std::thread &sThread : sThreads) {
        sThread.join();
    }
    EXPECT_EQ(sFailures.load(), 0);
    std::set<uint16_t> sIds;
    for (auto &sSessions : sPerThread) {
        for (cmiSession &sSession : sSessions) {
            EXPECT_NE(sSession.mSessionID, 0);
            sIds.insert(sSession.mSessionID);
            cmiSession *sFound = nullptr;
            EXPECT_EQ(cmmSessionFind(&sFound, sSession.mSessionID), 0);
            EXPECT_EQ(sFound, &sSession);
        }
    }
    EXPECT_EQ(sIds.size(), (size_t)(kThreads * kEach));
}

TEST(SessionLink, BindsOnePeerLinkAtATime)
{
    cmnLinkPeer sPeer{};
    sPeer.mType = CMN_LINK_TYPE_PEER_CLIENT;
    cmnLinkPeer sOther{};
    sOther.mType = CMN_LINK_TYPE_PEER_SERVER;
    cmnLinkListen sListen{};
    sListen.mType = CMN_LINK_TYPE_LISTEN;

    cmiSession sSession{};
    // Starts as a non-null pointer so that the check below proves the getter wrote null, and that
    // the refused link was not bound.
    cmiLink   *sBound = &sListen;
    EXPECT_EQ(cmiSetLinkForSession(&sSession, &sListen), -1);
    EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_INVALID_LINK_TYPE) << currentError();
    EXPECT_EQ(cmiGetLinkForSession(&sSession, &sBound), 0);
    EXPECT_EQ(sBound, nullptr);

    EXPECT_EQ(cmiSetLinkForSession(&sSession, &sPeer), 0);
    EXPECT_EQ(cmiSetLinkForSession(&sSession, &sOther), -1);
    EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_LINK_ALREADY_REGISTERED) << currentError();
    EXPECT_EQ(cmiGetLinkForSession(&sSession, &sBound), 0);
    EXPECT_EQ(sBound, &sPeer);

    // Null unbinds, and doing it twice is no error. Only after that can another link take the
    // place of sPeer.
    EXPECT_EQ(cmiSetLinkForSession(&sSession, nullptr), 0);
    EXPECT_EQ(cmiSetLinkForSession(&sSession, nullptr), 0);
    EXPECT_EQ(cmiSetLinkForSession(&sSession, &sOther), 0);
    EXPECT_EQ(sSession.mLink, &sOther);
}

} // namespace
