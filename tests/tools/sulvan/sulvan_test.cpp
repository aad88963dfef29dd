#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/zeph_test_support.h"

namespace {

using zeph::test::runProgram;
using zeph::test::TempDir;

const std::string kUsage =
    "\r\nUsage :\r\n"
    "  Calcuate TPC-H Power@Size      => sulvan 1 <SF> <log_file> \r\n"
    "  Calcuate TPC-H Throughput@Size => sulvan 2 <SF> <# sreams> <log_file> \r\n"
    "  Calcuate TPC-H sulvan@Size       => sulvan 3 <Power@Size> <Throughput@Size> \r\n\r\n";

std::string repeatLines(const std::string &aLine, int aCount)
{
    std::string s;
    for (int i = 0; i < aCount; i++) {
        s += aLine + "\n";
    }
    return s;
}

struct MetricCase {
    const char *mName;
    std::vector<std::string> mArgs;  // "@" stands for the timing file
    std::string mFile;
    std::string mExpected;
};

TEST(Sulvan, ComputesMetrics)
{
    const MetricCase kCases[] = {
        {"power of ones", {"1", "1", "@"}, repeatLines("1.0", 24), "3600.000000\n"},
        {"power of twos", {"1", "1", "@"}, repeatLines("2.0", 24), "1800.000000\n"},
        {"power divisor stays 24", {"1", "1", "@"}, "16777216\n", "1800.000000\n"},
        {"power scales by SF", {"1", "10", "@"}, repeatLines("1.0", 24), "36000.000000\n"},
        {"power skips blank lines", {"1", "1", "@"}, repeatLines("1.0", 24) + "\n   \n\t\n", "3600.000000\n"},
        {"non-number counts as zero", {"2", "1", "2", "@"}, "158400\nabc\n", "1.000000\n"},
        {"throughput", {"2", "1", "2", "@"}, "158400\n", "1.000000\n"},
        {"throughput sums lines", {"2", "1", "2", "@"}, "79200\n79200\n", "1.000000\n"},
        {"throughput product does not overflow", {"2", "1", "100000", "@"}, "7920000000\n", "1.000000\n"},
        {"power of zero is infinite", {"1", "1", "@"}, "0\n", "inf\n"},
        {"composite", {"3", "4", "9"}, "", "6.000000\n"},
    };
    for (const MetricCase &c : kCases) {
        TempDir sDir;
        std::string sFile = sDir.write("timings.txt", c.mFile);
        std::vector<std::string> sArgv{SULVAN_PATH};
        for (const std::string &a : c.mArgs) {
            sArgv.push_back(a == "@" ? sFile : a);
        }
        auto r = runProgram(sArgv);
        EXPECT_EQ(r.mExitCode, 0) << c.mName;
        EXPECT_EQ(r.mOut, c.mExpected) << c.mName;
    }
}

TEST(Sulvan, PrintsUsageAndExitsZeroOnBadCommandLines)
{
    const std::vector<std::vector<std::string>> kCases = {
        {},                       // no argument
        {"1", "1"},               // power without a file
        {"1", "1", "f", "extra"}, // power with one too many
        {"2", "1", "f"},          // throughput without the stream count
        {"3", "4"},               // composite with one number
        {"4", "1", "2"},          // unknown mode
        {"x"},                    // mode that is not a number
    };
    for (const auto &c : kCases) {
        std::vector<std::string> sArgv{SULVAN_PATH};
        sArgv.insert(sArgv.end(), c.begin(), c.end());
        auto r = runProgram(sArgv);
        EXPECT_EQ(r.mExitCode, 0) << testing::PrintToString(c);
        EXPECT_EQ(r.mOut, kUsage) << testing::PrintToString(c);
    }
}

TEST(Sulvan, AReadErrorGivesNoMetric)
{
    // A directory opens for reading, but every read of it fails.
    TempDir sDir;
    const std::string sPath = sDir.path().string();
    for (const std::vector<std::string> &c : {std::vector<std::string>{"1", "1", sPath}, {"2", "1", "2", sPath}}) {
        std::vector<std::string> sArgv{SULVAN_PATH};
        sArgv.insert(sArgv.end(), c.begin(), c.end());
        auto r = runProgram(sArgv);
        EXPECT_EQ(r.mExitCode, 255) << c[0];
        EXPECT_EQ(r.mOut, "read error: " + std::to_string(EISDIR) + " (" + sPath + ")\n") << c[0];
    }
}

TEST(Sulvan, ReportsUnopenableFile)
{
    TempDir sDir;
    std::string sMissing = (sDir.path() / "missing.txt").string();
    for (const std::vector<std::string> &c :
         {std::vector<std::string>{"1", "1", sMissing}, {"2", "1", "2", sMissing}}) {
        std::vector<std::string> sArgv{SULVAN_PATH};
        sArgv.insert(sArgv.end(), c.begin(), c.end());
        auto r = runProgram(sArgv);
        EXPECT_EQ(r.mExitCode, 255);
        EXPECT_EQ(r.mOut, "fopen error: 2\n");
    }
}

}  // namespace
