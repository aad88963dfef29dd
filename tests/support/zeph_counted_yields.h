// Yields counted instead of made, for a test whose wait is measured in yields. The
// driver's IPCDA waits give up after a number of looks, each failed look yielding the
// processor; what a yield lasts is the machine's: nothing on an idle core, a time slice
// or more on a busy one, where the thousand looks of the smallest expire count can take
// minutes. While a CountedYields lives, its thread's yields return at once and are
// counted, so that a count of looks ends its wait in a moment on any machine and the
// test can tell how many looks there were; every other thread (a server's) yields as
// before.
//
// A program that uses it is built with zeph_count_yields(target) (cmake/zeph.cmake):
// tests/support/zeph_counted_yields.cpp and the link option -Wl,--wrap=sched_yield.
#pragma once

#include <cstdint>

namespace zeph::test {

class CountedYields {
public:
    CountedYields();
    ~CountedYields();
    CountedYields(const CountedYields &)            = delete;
    CountedYields &operator=(const CountedYields &) = delete;

    uint64_t count() const { return mCount; }

private:
    uint64_t  mCount = 0;
    uint64_t *mOuter = nullptr;  // the count this one stands in front of, on the same thread
};

} // namespace zeph::test
