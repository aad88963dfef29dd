#include "support/zeph_counted_yields.h"

#include <thread>

namespace zeph::test {

namespace {

thread_local CountedYields *gCounting = nullptr;  // the thread's live CountedYields, if any

} // namespace

CountedYields::CountedYields(std::chrono::microseconds aEach) : mEach(aEach), mOuter(gCounting) { gCounting = this; }

CountedYields::~CountedYields() { gCounting = mOuter; }

// 1 when the thread's yields are counted (and this one was), 0 when it yields itself.
int countYield()
{
    CountedYields *sCounting = gCounting;
    if (sCounting == nullptr) {
        return 0;
    }
    sCounting->mCount++;
    if (sCounting->mEach.count() > 0) {
        std::this_thread::sleep_for(sCounting->mEach);
    }
    return 1;
}

} // namespace zeph::test

extern "C" int __real_sched_yield(void);

extern "C" int __wrap_sched_yield(void) { return zeph::test::countYield() != 0 ? 0 : __real_sched_yield(); }
