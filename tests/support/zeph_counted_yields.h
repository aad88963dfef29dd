// Yields counted instead of made, for a test whose wait is measured in yields. The
// driver's IPCDA waits give up after a number of looks, each failed look yielding the
// processor; what a yield lasts is the machine's: nothing on an idle core, a time slice
// or more on a busy one, where the thousand looks of the smallest expire count can take
// minutes. While a CountedYields lives, its thread's yields are counted instead, and
// either return at once, so that a count of looks ends its wait in a moment on any
// machine, or last the time it was given, as on a busy core, so that a test can tell how
// many of them a time limit lets through. Every other thread (a server's) yields as
// before.
//
// A program that uses it is built with zeph_count_yields(target) (cmake/zeph.cmake):
// tests/support/zeph_counted_yields.cpp and the link option -Wl,--wrap=sched_yield.
#pragma once

#include <chrono>
#include <cstdint>

namespace zeph::test {

class CountedYields {
public:
    // aEach: what each yield lasts (a sleep); zero returns at once.
    explicit CountedYields(std::chrono::microseconds aEach = std::chrono::microseconds(0));
    ~CountedYields();
    CountedYields(const CountedYields &)            = delete;
    CountedYields &operator=(const CountedYields &) = delete;

    uint64_t count() const { return mCount; }

private:
    friend int countYield();

    uint64_t                  mCount = 0;
    std::chrono::microseconds mEach;
    CountedYields            *mOuter = nullptr;  // the one this stands in front of, on the same thread
};

} // namespace zeph::test
