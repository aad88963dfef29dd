/*
 * Runs the program at SULVAN_PATH and checks its exit status and its exact output. Two tables of
 * cases share one path: runCase writes a case's text to a temporary file, puts that file's path
 * where the arguments hold "@", and hands the result back to the test for comparison. One table
 * holds input that gives a metric and status 0, the other input that is refused with status 1. The
 * remaining tests build their command lines themselves and cover the usage text with status 2 and
 * the file errors with status 255.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/zeph_test_support.h"

namespace {

using zeph::test::runProgram;
using zeph::test::TempDir;

// Compared byte for byte, so the carriage returns, the spacing and the spelling here have to match
// what the program prints.
const std::string kUsage =
    "\r\nUsage :\r\n"
    "  Calcuate TPC-H Power@Size      => sulvan 1 <SF> <log_file> \r\n"
    "  Calcuate TPC-H Throughput@Size => sulvan 2 <SF> <# sreams> <log_file> \r\n"
    "  Calcuate TPC-H sulvan@Size       => sulvan 3 <Power@Size> <Throughput@Size> \r\n\r\n";

// Each copy ends in a line feed, the last one too, so a case that needs a file without a final
// line feed writes its text directly. A count of 0 gives an empty string.
std::string repeatLines(const std::string &aLine, int aCount)
{
    std::string s;
    for (int i = 0; i < aCount; i++) {
        s += aLine + "\n";
    }
    return s;
}

// One run and the output it must give. The expected exit status is not part of a case: the test
// that loops over the table sets it for the whole table.
struct MetricCase {
    const char *mName;
    std::vector<std::string> mArgs;  // "@" stands for the timing file
    // Written on every run, also for the cases of mode 3, whose arguments hold no "@" and so never
    // name the file.
    std::string mFile;
    std::string mExpected;           // "<file>" stands for the timing file's path
};

// Runs sulvan with c's arguments over a timing file holding c's text.
zeph::test::ProgramResult runCase(const MetricCase &c, std::string *aPath)
{
    // Local to this call, which spans the whole run of the program. Callers use *aPath afterwards
    // only as text to compare with a message, not to open the file.
    TempDir sDir;
    *aPath = sDir.write("timings.txt", c.mFile);
    std::vector<std::string> sArgv{SULVAN_PATH};
    for (const std::string &a : c.mArgs) {
        sArgv.push_back(a == "@" ? *aPath : a);
    }
    return runProgram(sArgv);
}

// Fills in the path that is not yet known when the table of cases is written. Only the first
// placeholder is replaced, and a text without one, such as the messages about the scale factor,
// comes back unchanged.
std::string withPath(std::string aText, const std::string &aPath)
{
    const std::string kFile = "<file>";
    const size_t      sAt = aText.find(kFile);
    return sAt == std::string::npos ? aText : aText.replace(sAt, kFile.size(), aPath);
}

TEST(Sulvan, ComputesMetrics)
{
    // 16777216 is 2^24, so this single interval has the same 24th root as 24 lines of 2.0, which
    // shows that the divisor does not follow the line count. Twelve lines of 2.0 have the root
    // 2^(12/24), about 1.414214, hence 2545.584412. With 100000 streams the product 100000 * 79200
    // is 7920000000, more than 32 bits hold.
    const MetricCase kCases[] = {
        {"power of ones", {"1", "1", "@"}, repeatLines("1.0", 24), "3600.000000\n"},
        {"power of twos", {"1", "1", "@"}, repeatLines("2.0", 24), "1800.000000\n"},
        {"power divisor stays 24", {"1", "1", "@"}, "16777216\n", "1800.000000\n"},
        {"power scales by SF", {"1", "10", "@"}, repeatLines("1.0", 24), "36000.000000\n"},
        {"power skips blank lines", {"1", "1", "@"}, repeatLines("1.0", 24) + "\n   \n\t\n", "3600.000000\n"},
        // The line count is not checked: 12 intervals of 2.0 are divided by 24 all the same.
        {"short power file", {"1", "1", "@"}, repeatLines("2.0", 12), "2545.584412\n"},
        {"power line without a line feed", {"1", "1", "@"}, "16777216", "1800.000000\n"},
        {"white space around the number", {"1", "1", "@"}, repeatLines(" \t2.0 \r", 24), "1800.000000\n"},
        // A line of 127 characters is one read; white space past it changes nothing.
        {"power line of 127 characters", {"1", "1", "@"}, repeatLines("2." + std::string(125, '0'), 24),
         "1800.000000\n"},
        {"power line with white space past 127 characters", {"1", "1", "@"},
         repeatLines("2.0" + std::string(200, ' '), 24), "1800.000000\n"},
        {"long blank line", {"1", "1", "@"}, std::string(300, ' ') + "\n16777216\n", "1800.000000\n"},
        {"throughput", {"2", "1", "2", "@"}, "158400\n", "1.000000\n"},
        {"throughput sums lines", {"2", "1", "2", "@"}, "79200\n79200\n", "1.000000\n"},
        {"throughput product does not overflow", {"2", "1", "100000", "@"}, "7920000000\n", "1.000000\n"},
        {"composite", {"3", "4", "9"}, "", "6.000000\n"},
        {"composite of fractions", {"3", "0.25", "1e2"}, "", "5.000000\n"},
    };
    for (const MetricCase &c : kCases) {
        std::string sPath;
        // The path goes unused here, since no expected metric output names the file.
        auto r = runCase(c, &sPath);
        EXPECT_EQ(r.mExitCode, 0) << c.mName;
        EXPECT_EQ(r.mOut, c.mExpected) << c.mName;
    }
}

// Input that can give no metric prints why instead of a number (inf, nan, 0.000000 or the
// metric of nothing) and exits with status 1, so that a script can trust the status.
TEST(Sulvan, RefusesInputThatGivesNoMetric)
{
    // A file that gives a metric with a valid scale factor, so in the cases that use it the scale
    // factor alone is the reason for the refusal.
    const std::string kOnes = repeatLines("1.0", 24);
    const MetricCase kCases[] = {
        {"empty power file", {"1", "1", "@"}, "", "<file> holds no interval\n"},
        {"power file of blank lines", {"1", "1", "@"}, "\n  \n", "<file> holds no interval\n"},
        {"power file of text", {"1", "1", "@"}, "Query 1 took\nlong\n",
         "line 1 of <file> is not one number: \"Query 1 took\"\n"},
        // A line that holds anything beyond one number: no plausible metric of its number.
        {"power line with a suffix", {"1", "1", "@"}, "1.0\n2.0\n12.5abc\n" + repeatLines("1.0", 21),
         "line 3 of <file> is not one number: \"12.5abc\"\n"},
        {"power line of two numbers", {"1", "1", "@"}, "1.0\r\n1 2\r\n", "line 2 of <file> is not one number: \"1 2\"\n"},
        {"power line with a decimal comma", {"1", "1", "@"}, "1,5\n", "line 1 of <file> is not one number: \"1,5\"\n"},
        {"power line of text after blank lines", {"1", "1", "@"}, "1.0\n\n\nabc\n",
         "line 4 of <file> is not one number: \"abc\"\n"},
        {"power line cut and joined to the next", {"1", "1", "@"}, "1.0\n2.03.0\n",
         "line 2 of <file> is not one number: \"2.03.0\"\n"},
        {"power line of 128 characters", {"1", "1", "@"}, "1.0\n2." + std::string(126, '0') + "\n",
         "line 2 of <file> is longer than 127 characters\n"},
        {"power line with text past 127 characters", {"1", "1", "@"}, "2.0" + std::string(130, ' ') + "x\n",
         "line 1 of <file> is longer than 127 characters\n"},
        {"throughput line of text", {"2", "1", "2", "@"}, "158400\nabc\n", "line 2 of <file> is not one number: \"abc\"\n"},
        {"throughput line with a unit", {"2", "1", "2", "@"}, "79200\n79200s\n",
         "line 2 of <file> is not one number: \"79200s\"\n"},
        {"throughput line of two numbers", {"2", "1", "2", "@"}, "79200 79200\n",
         "line 1 of <file> is not one number: \"79200 79200\"\n"},
        {"throughput line of 200 digits", {"2", "1", "2", "@"}, std::string(200, '1') + "\n",
         "line 1 of <file> is longer than 127 characters\n"},
        {"power interval of 0", {"1", "1", "@"}, "1.0\n\n0\n1.0\n", "line 3 of <file> is no interval above 0 seconds: \"0\"\n"},
        {"negative power interval", {"1", "1", "@"}, "1.0\r\n-2.5\r\n",
         "line 2 of <file> is no interval above 0 seconds: \"-2.5\"\n"},
        {"infinite power interval", {"1", "1", "@"}, "inf\n", "line 1 of <file> is no interval above 0 seconds: \"inf\"\n"},
        {"power interval not a number", {"1", "1", "@"}, "nan\n", "line 1 of <file> is no interval above 0 seconds: \"nan\"\n"},
        {"empty throughput file", {"2", "1", "2", "@"}, "", "<file> holds no stream time above 0 seconds\n"},
        {"throughput file of text", {"2", "1", "2", "@"}, "stream one\nstream two\n",
         "line 1 of <file> is not one number: \"stream one\"\n"},
        {"throughput times of 0", {"2", "1", "2", "@"}, "0\n0.0\n", "<file> holds no stream time above 0 seconds\n"},
        {"negative stream time", {"2", "1", "2", "@"}, "100\n-100\n100\n", "line 2 of <file> is no stream time: \"-100\"\n"},
        {"scale factor of text", {"1", "abc", "@"}, kOnes, "the scale factor must be a whole number above 0, not \"abc\"\n"},
        {"scale factor of 0", {"1", "0", "@"}, kOnes, "the scale factor must be a whole number above 0, not \"0\"\n"},
        {"negative scale factor", {"2", "-1", "2", "@"}, "158400\n",
         "the scale factor must be a whole number above 0, not \"-1\"\n"},
        {"scale factor with a fraction", {"1", "1.5", "@"}, kOnes,
         "the scale factor must be a whole number above 0, not \"1.5\"\n"},
        {"scale factor with a suffix", {"1", "10x", "@"}, kOnes,
         "the scale factor must be a whole number above 0, not \"10x\"\n"},
        {"empty scale factor", {"1", "", "@"}, kOnes, "the scale factor must be a whole number above 0, not \"\"\n"},
        {"scale factor beyond 32 bits", {"1", "4294967296", "@"}, kOnes,
         "the scale factor must be a whole number above 0, not \"4294967296\"\n"},
        {"stream count of text", {"2", "1", "two", "@"}, "158400\n",
         "the stream count must be a whole number above 0, not \"two\"\n"},
        {"stream count of 0", {"2", "1", "0", "@"}, "158400\n",
         "the stream count must be a whole number above 0, not \"0\"\n"},
        {"power metric of text", {"3", "abc", "9"}, "", "Power@Size must be a number above 0, not \"abc\"\n"},
        {"power metric of 0", {"3", "0", "9"}, "", "Power@Size must be a number above 0, not \"0\"\n"},
        {"throughput metric negative", {"3", "4", "-9"}, "", "Throughput@Size must be a number above 0, not \"-9\"\n"},
        {"throughput metric with a suffix", {"3", "4", "9x"}, "",
         "Throughput@Size must be a number above 0, not \"9x\"\n"},
        {"throughput metric infinite", {"3", "4", "inf"}, "", "Throughput@Size must be a number above 0, not \"inf\"\n"},
    };
    for (const MetricCase &c : kCases) {
        std::string sPath;
        auto r = runCase(c, &sPath);
        EXPECT_EQ(r.mExitCode, 1) << c.mName;
        EXPECT_EQ(r.mOut, withPath(c.mExpected, sPath)) << c.mName;
    }
}

TEST(Sulvan, PrintsUsageAndExitsTwoOnBadCommandLines)
{
    // Some cases have the right number of arguments for a mode, so that only the mode itself is
    // wrong: "1x" would pass as mode 1 if just its leading digit counted. The test creates no file
    // f, so an attempt to open it before the command line is checked would show as different
    // output.
    const std::vector<std::vector<std::string>> kCases = {
        {},                       // no argument
        {"1", "1"},               // power without a file
        {"1", "1", "f", "extra"}, // power with one too many
        {"2", "1", "f"},          // throughput without the stream count
        {"3", "4"},               // composite with one number
        {"4", "1", "2"},          // unknown mode
        {"0", "1", "2"},          // mode 0
        {"x"},                    // mode that is not a number
        {"1x", "1", "f"},         // mode with a suffix
        {"", "1", "f"},           // empty mode
    };
    for (const auto &c : kCases) {
        std::vector<std::string> sArgv{SULVAN_PATH};
        sArgv.insert(sArgv.end(), c.begin(), c.end());
        auto r = runProgram(sArgv);
        EXPECT_EQ(r.mExitCode, 2) << testing::PrintToString(c);
        EXPECT_EQ(r.mOut, kUsage) << testing::PrintToString(c);
    }
}

// Covers a failure that comes after the open, in both modes that read a file. Taking the failed
// read for the end of the file would report an empty file with status 1 instead.
TEST(Sulvan, AReadErrorGivesNoMetric)
{
    // A directory opens for reading, but every read of it fails.
    TempDir sDir;
    const std::string sPath = sDir.path().string();
    // The first element spells out its type because the loop has to deduce the list's element
    // type, which bare inner braces do not give.
    for (const std::vector<std::string> &c : {std::vector<std::string>{"1", "1", sPath}, {"2", "1", "2", sPath}}) {
        std::vector<std::string> sArgv{SULVAN_PATH};
        sArgv.insert(sArgv.end(), c.begin(), c.end());
        auto r = runProgram(sArgv);
        EXPECT_EQ(r.mExitCode, 255) << c[0];
        EXPECT_EQ(r.mOut, "read error: " + std::to_string(EISDIR) + " (" + sPath + ")\n") << c[0];
    }
}

// The name lies in a new directory and is never created, so the open fails with ENOENT, which is 2
// on Linux. Unlike the read error, this message does not name the path.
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
