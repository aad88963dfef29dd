// Failed assertions: the report line, the callback taking the first report, and
// the abort that always follows.

#include "core/vqe/vqe.h"
#include "core/vqp/vqp.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

namespace {

void writeToStderr(const char *aText)
{
    ssize_t sIgnored = write(STDERR_FILENO, aText, std::char_traits<char>::length(aText));
    (void)sIgnored;
}

void reportingCallback(const char *aExpression, const char *aFile, unsigned long aLine)
{
    char sText[256];
    std::snprintf(sText, sizeof(sText), "callback<%s|%s|%lu>\n", aExpression, aFile, aLine);
    writeToStderr(sText);
}

void failingCallback(const char *, const char *, unsigned long)
{
    writeToStderr("in callback\n");
    vqeAssert("inner", "src/core/x.cpp", 7);
}

void failTwice()
{
    // The first failure is handled by the callback; a failure after it (as
    // from an exception handler during the abort) prints and aborts.
    vqeSetAssertCallback(reportingCallback);
    vqpSignalSetExceptionHandler([](int32_t, struct vqpCallstack *) {
        vqeAssert("second", "src/core/y.cpp", 9);
    });
    vqeAssert("first", "src/core/y.cpp", 8);
}

using VqeAssertDeathTest = testing::Test;

TEST_F(VqeAssertDeathTest, PrintsOneLineAndAborts)
{
    EXPECT_EXIT(vqeAssert("aPtr != NULL", "/build/src/core/vql/vqlHash.cpp", 123),
                testing::KilledBySignal(SIGABRT),
                "^/build/src/core/vql/vqlHash.cpp:123: Assertion failed: aPtr != NULL\n$");
}

TEST_F(VqeAssertDeathTest, MacroPassesTheConditionTextAndTheLine)
{
    int sCount = 3;
    EXPECT_EXIT(VQE_ASSERT(sCount == 4), testing::KilledBySignal(SIGABRT),
                "vqeAssert_test.cpp:[0-9]+: Assertion failed: sCount == 4\n$");
    VQE_ASSERT(sCount == 3);  // a holding condition does nothing
}

TEST_F(VqeAssertDeathTest, LineIsPrintedAsSigned32Bits)
{
    EXPECT_EXIT(vqeAssert("x", "f.cpp", 0xFFFFFFFFul), testing::KilledBySignal(SIGABRT),
                "^f.cpp:-1: Assertion failed: x\n$");
}

TEST_F(VqeAssertDeathTest, CallbackTakesTheFirstReportInsteadOfThePrintedLine)
{
    EXPECT_EXIT(
        {
            vqeSetAssertCallback(reportingCallback);
            vqeAssert("a == b", "src/core/z.cpp", 42);
        },
        testing::KilledBySignal(SIGABRT), "^callback<a == b\\|src/core/z.cpp\\|42>\n$");
}

TEST_F(VqeAssertDeathTest, FailureInsideTheCallbackPrintsInsteadOfReentering)
{
    EXPECT_EXIT(
        {
            vqeSetAssertCallback(failingCallback);
            vqeAssert("outer", "src/core/x.cpp", 6);
        },
        testing::KilledBySignal(SIGABRT), "^in callback\nsrc/core/x.cpp:7: Assertion failed: inner\n$");
}

TEST_F(VqeAssertDeathTest, LaterFailurePrintsAndRemovesTheExceptionHandler)
{
    // The handler fires on the first abort; its own failure must print, take
    // the handler away and end the process instead of looping.
    EXPECT_EXIT(failTwice(), testing::KilledBySignal(SIGABRT),
                "^callback<first\\|src/core/y.cpp\\|8>\nsrc/core/y.cpp:9: Assertion failed: second\n$");
}

TEST_F(VqeAssertDeathTest, RemovedCallbackFallsBackToThePrintedLine)
{
    EXPECT_EXIT(
        {
            vqeSetAssertCallback(reportingCallback);
            vqeSetAssertCallback(nullptr);
            vqeAssert("c", "d.cpp", 1);
        },
        testing::KilledBySignal(SIGABRT), "^d.cpp:1: Assertion failed: c\n$");
}

}  // namespace
