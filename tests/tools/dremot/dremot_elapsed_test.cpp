// dremot's elapsed_time, from its source compiled again with main renamed: the
// microseconds between two times of day, borrowing a second when the microsecond part
// of the end is the smaller.
#include <gtest/gtest.h>
#include <sys/time.h>

extern "C" long elapsed_time(struct timeval aStart, struct timeval aEnd);

namespace {

TEST(DremotElapsedTime, CountsMicrosecondsAndBorrowsASecond)
{
    struct Case {
        struct timeval mStart;
        struct timeval mEnd;
        long           mMicros;
    } kCases[] = {
        {{10, 0}, {10, 0}, 0},
        {{10, 200000}, {12, 700000}, 2500000},
        {{10, 900000}, {12, 100000}, 1200000},       // borrow
        {{10, 999999}, {11, 0}, 1},                  // borrow down to one microsecond
        {{0, 0}, {5000000, 0}, 5000000000000L},      // beyond 32 bits
    };
    for (const Case &c : kCases) {
        EXPECT_EQ(elapsed_time(c.mStart, c.mEnd), c.mMicros)
            << c.mStart.tv_sec << "." << c.mStart.tv_usec << " to " << c.mEnd.tv_sec << "." << c.mEnd.tv_usec;
    }
}

} // namespace
