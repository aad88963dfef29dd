#include "support/zeph_counted_yields.h"

namespace {

thread_local uint64_t *gYieldCount = nullptr;  // the thread's live CountedYields, if any

} // namespace

namespace zeph::test {

CountedYields::CountedYields() : mOuter(gYieldCount) { gYieldCount = &mCount; }

CountedYields::~CountedYields() { gYieldCount = mOuter; }

} // namespace zeph::test

extern "C" int __real_sched_yield(void);

extern "C" int __wrap_sched_yield(void)
{
    if (gYieldCount != nullptr) {
        ++*gYieldCount;
        return 0;
    }
    return __real_sched_yield();
}
