/*
 * Builds message files in a temporary directory, loads them with vqiRegistErrorMsb and reads the
 * texts back by raising codes of the loaded section. Loaded messages stay in the shared
 * vqiErrorStorage, so each loading test uses a section of its own: 12, 13 or 14. The refusal test
 * first loads a good file, then checks after each bad one that the good messages still work. A
 * last test covers end-of-file detection on an open file.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/vqi/vqi.h"
#include "support/zeph_test_support.h"

namespace {

// A message file: big-endian header, then one format a line.
std::string msbFile(uint32_t aVersion, uint32_t aSection, uint64_t aCount, const std::string &aLines)
{
    std::string sHeader(VQI_MSB_HEADER_SIZE, '\0');
    for (int i = 0; i < 4; i++) {
        // The highest byte goes first: section 12 becomes 00 00 00 0C at offset 4. Header bytes
        // past offset 15 stay zero.
        sHeader[(size_t)i] = (char)(aVersion >> (24 - 8 * i));
        sHeader[(size_t)(4 + i)] = (char)(aSection >> (24 - 8 * i));
    }
    for (int i = 0; i < 8; i++) {
        sHeader[(size_t)(8 + i)] = (char)(aCount >> (56 - 8 * i));
    }
    return sHeader + aLines;
}

// Action and number are arbitrary here; section and index alone pick the message.
uint32_t codeOf(uint32_t aSection, uint32_t aIndex)
{
    return VQI_E_MAKE(aSection, 1, 1, aIndex);
}

TEST(VqiErrorMsb, LoadsAGoodFileAndItsMessagesExpand)
{
    zeph::test::TempDir sDir;
    // The count of 3 covers the first two lines and the empty one, so "extra" is not loaded and
    // index 3 is out of bound.
    std::string sPath = sDir.write("good.msb", msbFile(vqiVersionID, 12, 3, "first <0%d>\nsecond <0%s> \n\nextra\n"));
    ASSERT_EQ(vqiRegistErrorMsb(sPath.c_str()), 0);
    EXPECT_EQ(vqiErrorStorage[12].mHeader.mErrorMsgCount, 3u);
    EXPECT_EQ(vqiErrorStorage[12].mHeader.mSection, 12u);
    EXPECT_EQ(vqiErrorStorage[12].mHeader.mVersionID, vqiVersionID);

    vqiSetErrorCode(codeOf(12, 0), 5);
    EXPECT_STREQ(vqiGetErrorMgr()->mErrorMessage, "first 5");
    vqiSetErrorCode(codeOf(12, 1), "x");
    EXPECT_STREQ(vqiGetErrorMgr()->mErrorMessage, "second x ") << "only the line end is removed";
    vqiSetErrorCode(codeOf(12, 2));
    EXPECT_STREQ(vqiGetErrorMgr()->mErrorMessage, "");
    vqiSetErrorCode(codeOf(12, 3));
    EXPECT_STREQ(vqiGetErrorMgr()->mErrorMessage, "Out of ErrorCode Bound");

    // A second load replaces the first; a last line without its newline is read too.
    std::string sAgain = sDir.write("again.msb", msbFile(vqiVersionID, 12, 1, "replaced"));
    ASSERT_EQ(vqiRegistErrorMsb(sAgain.c_str()), 0);
    vqiSetErrorCode(codeOf(12, 0), 5);
    EXPECT_STREQ(vqiGetErrorMgr()->mErrorMessage, "replaced");
}

TEST(VqiErrorMsb, FileEndingEarlyAfterItsLastLineLeavesTheRestUnloaded)
{
    zeph::test::TempDir sDir;
    // Four messages are counted but the text stops inside line two, without a newline. That loads,
    // whereas "a\nb\n" with a count of 3 is refused in the next test.
    std::string sPath = sDir.write("short.msb", msbFile(vqiVersionID, 13, 4, "one\ntwo"));
    ASSERT_EQ(vqiRegistErrorMsb(sPath.c_str()), 0);
    vqiSetErrorCode(codeOf(13, 1));
    EXPECT_STREQ(vqiGetErrorMgr()->mErrorMessage, "two");
    vqiSetErrorCode(codeOf(13, 2));
    EXPECT_STREQ(vqiGetErrorMgr()->mErrorMessage, "No Error Message Loaded");
}

TEST(VqiErrorMsb, RefusesBadFilesAndKeepsTheSectionAsItWas)
{
    zeph::test::TempDir sDir;
    const std::string sGood = msbFile(vqiVersionID, 14, 2, "kept <0%d>\nalso\n");
    ASSERT_EQ(vqiRegistErrorMsb(sDir.write("good.msb", sGood).c_str()), 0);

    struct Case {
        const char *mWhat;
        std::string mContent;
    };
    // An index has 12 bits, 0 to 4095, so 4097 messages could not all be addressed; a section has
    // 4 bits, which makes 16 too large.
    const Case sCases[] = {
        {"wrong version", msbFile(0x05020000u, 14, 2, "a\nb\n")},
        {"section above 15", msbFile(vqiVersionID, 16, 2, "a\nb\n")},
        {"count all ones", msbFile(vqiVersionID, 14, UINT64_MAX, "a\nb\n")},
        {"count beyond any index", msbFile(vqiVersionID, 14, 4097, "a\nb\n")},
        {"header cut short", msbFile(vqiVersionID, 14, 2, "").substr(0, 100)},
        {"empty file", ""},
        {"fewer lines than counted", msbFile(vqiVersionID, 14, 3, "a\nb\n")},
    };
    for (const Case &sCase : sCases) {
        std::string sPath = sDir.write("bad.msb", sCase.mContent);
        EXPECT_EQ(vqiRegistErrorMsb(sPath.c_str()), -1) << sCase.mWhat;
        EXPECT_EQ(vqiErrorStorage[14].mHeader.mErrorMsgCount, 2u) << sCase.mWhat;
        vqiSetErrorCode(codeOf(14, 0), 7);
        EXPECT_STREQ(vqiGetErrorMgr()->mErrorMessage, "kept 7") << sCase.mWhat;
    }
    EXPECT_EQ(vqiRegistErrorMsb((sDir.path() / "missing.msb").c_str()), -1);
    EXPECT_EQ(vqiRegistErrorMsb(nullptr), -1);
}

TEST(VqiVa, EndOfFileOfADescriptor)
{
    zeph::test::TempDir sDir;
    std::string sPath = sDir.write("three", "abc");
    vqpFile sFile = VQP_FILE_INITIALIZER;
    ASSERT_EQ(vqpFileOpen(&sFile, sPath.c_str(), VQP_FILE_READ, 0), VQP_RC_SUCCESS);
    EXPECT_EQ(vqiVaFdeof(&sFile), VQP_FALSE);
    char sBuf[3];
    size_t sRead = 0;
    ASSERT_EQ(vqpFileRead(&sFile, sBuf, 2, &sRead), VQP_RC_SUCCESS);
    EXPECT_EQ(vqiVaFdeof(&sFile), VQP_FALSE);
    ASSERT_EQ(vqpFileRead(&sFile, sBuf, 1, &sRead), VQP_RC_SUCCESS);
    // The end is reported as soon as the third byte is read, with no failed read needed first.
    EXPECT_EQ(vqiVaFdeof(&sFile), VQP_TRUE);
    vqpFileClose(&sFile);
}

}  // namespace
