// The committed conversion tables are exactly what the generator makes from the
// charmaps and the Unicode data, so a change to either shows up here.

#include "support/zeph_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Runs the table generator into a temporary directory and compares each file listed here with its
// copy under src/core/vqi. Both sides are read whole and compared as strings. A new output file is
// not covered until its name is added.
const char* const kGenerated[] = {"vqiConvTablesReplace.cpp", "vqiConvTablesKr.cpp", "vqiConvTablesJp.cpp",
                                  "vqiConvTablesCn.cpp", "vqiConvTablesTw.cpp"};

using zeph::test::readFile;

// The first parent_path drops the file name, the other three drop vqi, core and tests.
fs::path sourceRoot()
{
    // This file is tests/core/vqi/ under the source root.
    return fs::path(__FILE__).parent_path().parent_path().parent_path().parent_path();
}

TEST(VqiConvTables, GeneratorReproducesTheCommittedSources)
{
    fs::path sRoot = sourceRoot();
    fs::path sScript = sRoot / "scripts" / "gen" / "gen_charset_tables.py";
    ASSERT_TRUE(fs::exists(sScript)) << sScript;
    const char* const kPython = "/usr/bin/python3";
    // A missing script fails the test, but missing system packages only skip it.
    if (!fs::exists(kPython) || !fs::exists("/usr/share/i18n/charmaps/EUC-KR.gz") ||
        !fs::exists("/usr/share/unicode/UnicodeData.txt")) {
        GTEST_SKIP() << "python3, the locales charmaps or the unicode-data package is missing "
                        "(scripts/setup.sh installs them)";
    }
    zeph::test::TempDir sDir;
    zeph::test::ProgramResult sRun =
        zeph::test::runProgram({kPython, sScript.string(), "--out", sDir.path().string()});
    ASSERT_EQ(sRun.mExitCode, 0) << sRun.mOut;
    for (const char* sName : kGenerated) {
        std::string sCommitted = readFile(sRoot / "src" / "core" / "vqi" / sName);
        std::string sFresh = readFile(sDir.path() / sName);
        // Two empty strings would pass the comparison below.
        EXPECT_FALSE(sFresh.empty()) << sName;
        // Comparing inside EXPECT_TRUE keeps whole tables out of the failure message.
        EXPECT_TRUE(sCommitted == sFresh) << sName << " differs from the generator's output; rerun "
                                          << "scripts/gen/gen_charset_tables.py";
    }
}

} // namespace
