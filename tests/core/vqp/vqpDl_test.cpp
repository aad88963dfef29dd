// Dynamic loading of a small library built beside the tests.

#include "core/vqp/vqp.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/zeph_test_support.h"

namespace {

typedef int (*AnswerFn)(void);
typedef int (*TwiceFn)(int);

TEST(VqpDl, OpensByDirectoryAndShortNameAndFindsFunctions)
{
    vqpDl sDl;
    ASSERT_EQ(vqpDlOpen(&sDl, VQP_TEST_MODULE_DIR, "vqptestmod", VQP_TRUE), 0);
    EXPECT_EQ(vqpDlError(&sDl), nullptr);
    AnswerFn sAnswer = (AnswerFn)vqpDlSym(&sDl, "vqpTestModuleAnswer");
    TwiceFn sTwice = (TwiceFn)vqpDlSym(&sDl, "vqpTestModuleTwice");
    ASSERT_NE(sAnswer, nullptr);
    ASSERT_NE(sTwice, nullptr);
    EXPECT_EQ(sAnswer(), 42);
    EXPECT_EQ(sTwice(21), 42);
    EXPECT_EQ(vqpDlError(&sDl), nullptr);

    // A missing symbol gives null and keeps the loader's message, which names it;
    // the next successful lookup empties the message again.
    EXPECT_EQ(vqpDlSym(&sDl, "vqpTestModuleMissing"), nullptr);
    ASSERT_NE(vqpDlError(&sDl), nullptr);
    EXPECT_NE(std::string(vqpDlError(&sDl)).find("vqpTestModuleMissing"), std::string::npos);
    EXPECT_NE(vqpDlSym(&sDl, "vqpTestModuleAnswer"), nullptr);
    EXPECT_EQ(vqpDlError(&sDl), nullptr);

    EXPECT_EQ(vqpDlClose(&sDl), 0);
    EXPECT_EQ(vqpDlError(&sDl), nullptr);
}

TEST(VqpDl, FileNameIsBuiltFromDirectoryNameAndPrefix)
{
    std::filesystem::path sFull(VQP_TEST_MODULE_PATH);
    // Without the prefix the name is taken as it stands.
    vqpDl sDl;
    ASSERT_EQ(vqpDlOpen(&sDl, VQP_TEST_MODULE_DIR, sFull.filename().c_str(), VQP_FALSE), 0);
    EXPECT_NE(vqpDlSym(&sDl, "vqpTestModuleTwice"), nullptr);
    EXPECT_EQ(vqpDlClose(&sDl), 0);
    // A full path as the name with no directory.
    ASSERT_EQ(vqpDlOpen(&sDl, nullptr, VQP_TEST_MODULE_PATH, VQP_FALSE), 0);
    EXPECT_EQ(vqpDlClose(&sDl), 0);

    // The file asked for appears in the loader's message.
    struct Case {
        const char *mDir;
        const char *mName;
        vqp_bool_t mPrefix;
        const char *mAskedFor;
    };
    const Case sCases[] = {
        {nullptr, "zzvqpnolib", VQP_TRUE, "libzzvqpnolib.so"},
        {"/opt/x", "zzvqpnolib", VQP_FALSE, "/opt/x/zzvqpnolib"},
        {"/opt/x", "zzvqpnolib", VQP_TRUE, "/opt/x/libzzvqpnolib.so"},
    };
    for (const Case &c : sCases) {
        EXPECT_EQ(vqpDlOpen(&sDl, c.mDir, c.mName, c.mPrefix), VQP_RC_DL_FAILURE) << c.mAskedFor;
        ASSERT_NE(vqpDlError(&sDl), nullptr) << c.mAskedFor;
        EXPECT_NE(std::string(vqpDlError(&sDl)).find(c.mAskedFor), std::string::npos)
            << vqpDlError(&sDl);
    }
}

TEST(VqpDl, FailureTextStaysWithItsOwnHandle)
{
    vqpDl sMissing;
    vqpDl sGood;
    EXPECT_EQ(vqpDlOpen(&sMissing, nullptr, "zzvqpnolib", VQP_TRUE), VQP_RC_DL_FAILURE);
    std::string sText = vqpDlError(&sMissing);
    ASSERT_EQ(vqpDlOpen(&sGood, VQP_TEST_MODULE_DIR, "vqptestmod", VQP_TRUE), 0);
    EXPECT_NE(vqpDlSym(&sGood, "vqpTestModuleAnswer"), nullptr);
    ASSERT_NE(vqpDlError(&sMissing), nullptr);
    EXPECT_EQ(sText, vqpDlError(&sMissing));
    EXPECT_EQ(vqpDlClose(&sGood), 0);
}

TEST(VqpDl, NoNameOpensTheRunningProgram)
{
    vqpDl sDl;
    ASSERT_EQ(vqpDlOpen(&sDl, nullptr, nullptr, VQP_FALSE), 0);
    EXPECT_NE(vqpDlSym(&sDl, "malloc"), nullptr);
    EXPECT_EQ(vqpDlClose(&sDl), 0);
}

TEST(VqpDl, NameThatDoesNotFitIsRefusedNotCut)
{
    // Build a directory deep enough that "<dir>/short.so" is exactly 1023
    // characters, put the test library there as short.so, and ask for
    // short.so.other: cutting the name to the buffer would load short.so.
    zeph::test::TempDir sTemp;
    std::string sDir = sTemp.path().string();
    const size_t sTarget = VQP_DL_FILE_NAME_SIZE - 1 - std::string("/short.so").size();
    while (sDir.size() < sTarget) {
        size_t sRoom = sTarget - sDir.size() - 1;  // one for the slash
        size_t sLen = sRoom > 200 ? 200 : sRoom;
        if (sRoom > 200 && sRoom - 200 < 2) {
            sLen = 150;  // leave room for one more component
        }
        sDir += "/" + std::string(sLen, 'd');
        std::filesystem::create_directory(sDir);
    }
    ASSERT_EQ(sDir.size(), sTarget);
    std::filesystem::copy_file(VQP_TEST_MODULE_PATH, sDir + "/short.so");

    vqpDl sDl;
    ASSERT_EQ(vqpDlOpen(&sDl, sDir.c_str(), "short.so", VQP_FALSE), 0);  // fits exactly
    EXPECT_EQ(vqpDlClose(&sDl), 0);

    sDl.mLibrary = reinterpret_cast<void *>(0x1);
    EXPECT_EQ(vqpDlOpen(&sDl, sDir.c_str(), "short.so.other", VQP_FALSE), ENAMETOOLONG);
    EXPECT_EQ(sDl.mLibrary, nullptr);
    EXPECT_EQ(vqpDlError(&sDl), nullptr);

    // The same with the prefix and suffix added around the name.
    EXPECT_EQ(vqpDlOpen(&sDl, sDir.c_str(), "xyz", VQP_TRUE), ENAMETOOLONG);
    const std::string sLongDir(5000, 'a');
    EXPECT_EQ(vqpDlOpen(&sDl, sLongDir.c_str(), "x", VQP_FALSE), ENAMETOOLONG);
}

}  // namespace
