/*
 * Drives the per-thread error record: raising a code finds the format by the code's section and
 * index, fills its placeholders from the arguments, and stores text, code and errno for the
 * getters. The fixture registers gTestTable once for section 9 and clears the record before each
 * test; tests that need another table register it under a different section, because a
 * registration outlasts its test. Further tests cover client tables, which fill a caller's
 * ulnErrorMgr instead, the table checkers in zeph::test, and small text helpers.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "core/vqi/vqi.h"
#include "support/zeph_error_table.h"

namespace {

// A table of our own in a section nothing else uses; row k is raised by kCode(k).
constexpr uint32_t kSection = 9;
// The number is offset by 0x100 so that number and index cannot be mistaken for each other: row 4
// gives 0x91104004, with number 0x104 and index 4.
uint32_t kCode(uint32_t aRow)
{
    return VQI_E_MAKE(kSection, 1, 0x100 + aRow, aRow);
}

// In <1%s> the digit is the argument's position in the call, counted from 0, and the rest is its
// kind. Rows are addressed by place, so new ones belong at the end. Rows 15 to 20 are malformed on
// purpose.
const char *gTestTable[] = {
    /*  0 */ "errno=<0%u>",
    /*  1 */ "[<0%c>]",
    /*  2 */ "[<0%s>]",
    /*  3 */ "[<0%.*s>]",
    /*  4 */ "[<0%d>]",
    /*  5 */ "[<0%ld>]",
    /*  6 */ "[<0%lu>]",
    /*  7 */ "[<0%vd>]",
    /*  8 */ "[<0%vu>]",
    /*  9 */ "[<0%x>]",
    /* 10 */ "[<0%lx>]",
    /* 11 */ "[<0%vx>]",
    /* 12 */ "<1%s> then <0%d>",
    /* 13 */ "<0%d>-<0%d>",
    /* 14 */ "a <b> and <0%d>",
    /* 15 */ "bad <31%d>",
    /* 16 */ "bad <32%d>",
    /* 17 */ "bad <0%q>",
    /* 18 */ "bad <0%d",
    /* 19 */ "bad <0%dx>",
    /* 20 */ "gap <1%d>",
    /* 21 */ nullptr,
    /* 22 */ "<0%s><1%d>tail",
    /* 23 */ "no arguments",
    /* 24 */ "Failover success (ERR-<0%x> [<1%s>] <2%s>)",
};
constexpr uint64_t kTestTableSize = sizeof(gTestTable) / sizeof(gTestTable[0]);

class VqiErrorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The section is passed in the top four bits, as in a code: 9 << 28 is 0x90000000.
        ASSERT_EQ(vqiRegistErrorFromBuffer(kSection << 28, vqiVersionID, kTestTableSize, gTestTable), 0);
    }
    void SetUp() override { vqiClearError(); }
};

TEST_F(VqiErrorTest, SectionWithoutTableKeepsCodeAndErrno)
{
    // Raising samples errno, so it has to be set just before the call. The extra arguments go
    // unused, as there is no format to read them.
    errno = EACCES;
    vqiErrorMgr *sMgr = vqiSetErrorCode(0x21010010u, 5, "ignored");
    EXPECT_EQ(sMgr, vqiGetErrorMgr());
    EXPECT_STREQ(sMgr->mErrorMessage, "No Error Message Loaded");
    EXPECT_EQ(vqiGetErrorCode(), 0x21010010u);
    EXPECT_EQ(vqiGetSystemErrno(), EACCES);
    EXPECT_EQ(errno, EACCES) << "raising must not disturb errno";
    // The lookup answers for the code in the current record only; a code that differs by one is
    // not found, although its section is the same.
    EXPECT_STREQ(vqiGetErrorMsg(0x21010010u), "No Error Message Loaded");
    EXPECT_STREQ(vqiGetErrorMsg(0x21010011u), "Can't find Error Message");
    EXPECT_EQ(vqiFindErrorCode(0x21010010u), 0);
    EXPECT_EQ(vqiFindErrorCode(0x21010011u), -1);
}

TEST_F(VqiErrorTest, IndexBeyondTableAndMissingRowGiveFixedTexts)
{
    // The row count itself is the first index past the table.
    vqiSetErrorCode(VQI_E_MAKE(kSection, 1, 1, kTestTableSize));
    EXPECT_STREQ(vqiGetErrorMgr()->mErrorMessage, "Out of ErrorCode Bound");
    vqiSetErrorCode(kCode(21));
    EXPECT_STREQ(vqiGetErrorMgr()->mErrorMessage, "No Error Message Loaded");
}

TEST_F(VqiErrorTest, ExpandsEveryPlaceholderKind)
{
    // The raises are wrapped in lambdas because a variadic argument's type cannot be kept in a
    // table, and the value passed must have the type its placeholder reads. One %.*s takes two
    // arguments: 3 and "abcdef" give "abc".
    struct Case {
        uint32_t mRow;
        void (*mRaise)(uint32_t aCode);
        const char *mExpected;
    };
    const Case sCases[] = {
        {0, [](uint32_t c) { vqiSetErrorCode(c, 13); }, "errno=13"},
        {0, [](uint32_t c) { vqiSetErrorCode(c, -1); }, "errno=-1"},  // %u is shown signed
        {1, [](uint32_t c) { vqiSetErrorCode(c, 'x'); }, "[x]"},
        {2, [](uint32_t c) { vqiSetErrorCode(c, "text"); }, "[text]"},
        {2, [](uint32_t c) { vqiSetErrorCode(c, (const char *)nullptr); }, "[(null)]"},
        {3, [](uint32_t c) { vqiSetErrorCode(c, 3, "abcdef"); }, "[abc]"},
        {4, [](uint32_t c) { vqiSetErrorCode(c, -2147483647 - 1); }, "[-2147483648]"},
        {5, [](uint32_t c) { vqiSetErrorCode(c, INT64_MIN); }, "[-9223372036854775808]"},
        {6, [](uint32_t c) { vqiSetErrorCode(c, UINT64_MAX); }, "[18446744073709551615]"},
        {7, [](uint32_t c) { vqiSetErrorCode(c, (int64_t)-7); }, "[-7]"},
        {8, [](uint32_t c) { vqiSetErrorCode(c, (uint64_t)7); }, "[7]"},
        {9, [](uint32_t c) { vqiSetErrorCode(c, 0xDEADBEEFu); }, "[deadbeef]"},
        {10, [](uint32_t c) { vqiSetErrorCode(c, (uint64_t)0x123456789ABCDEFull); }, "[123456789abcdef]"},
        {11, [](uint32_t c) { vqiSetErrorCode(c, (uint64_t)0xFFFFFFFFFull); }, "[fffffffff]"},
        // Arguments are fetched by number: the int comes first from the list.
        {12, [](uint32_t c) { vqiSetErrorCode(c, 42, "str"); }, "str then 42"},
        {13, [](uint32_t c) { vqiSetErrorCode(c, 7); }, "7-7"},
        {14, [](uint32_t c) { vqiSetErrorCode(c, 1); }, "a <b> and 1"},
        {23, [](uint32_t c) { vqiSetErrorCode(c); }, "no arguments"},
        {24, [](uint32_t c) { vqiSetErrorCode(c, 0x7101Au, "host", "reason"); },
         "Failover success (ERR-7101a [host] reason)"},
    };
    for (const Case &sCase : sCases) {
        sCase.mRaise(kCode(sCase.mRow));
        EXPECT_STREQ(vqiGetErrorMgr()->mErrorMessage, sCase.mExpected) << "format: " << gTestTable[sCase.mRow];
        EXPECT_EQ(vqiGetErrorCode(), kCode(sCase.mRow));
    }
}

TEST_F(VqiErrorTest, MalformedFormatsGiveFixedTextNotACrash)
{
    // The rows hold argument numbers 31 and 32, an unknown kind, a missing '>', text after the
    // kind, and a gap where argument 0 is not described. In contrast, "<b>" in row 14 has no digit
    // and counts as literal text.
    for (uint32_t sRow : {15u, 16u, 17u, 18u, 19u, 20u}) {
        vqiSetErrorCode(kCode(sRow), 1, 2, 3);
        EXPECT_STREQ(vqiGetErrorMgr()->mErrorMessage, "Invalid Error-Formatted String")
            << "format: " << gTestTable[sRow];
        EXPECT_EQ(vqiGetErrorCode(), kCode(sRow));
    }
}

TEST_F(VqiErrorTest, ArgumentThatWouldPassTheLimitIsDroppedWhole)
{
    // The 2000 characters stay, but the number behind them is left out entirely instead of being
    // cut to a few digits, which would read as another value. The literal tail still follows.
    std::string sLong(2000, 'x');
    vqiSetErrorCode(kCode(22), sLong.c_str(), 12345);
    EXPECT_EQ(std::string(vqiGetErrorMgr()->mErrorMessage), sLong + "tail");

    std::string sTooLong(2048, 'y');
    vqiSetErrorCode(kCode(22), sTooLong.c_str(), 1);
    EXPECT_STREQ(vqiGetErrorMgr()->mErrorMessage, "1tail");

    // "[" and 2046 characters stay below the limit; one more and the text is dropped.
    std::string sJustFits(2046, 'z');
    // The limit is applied to the argument and not to the literal after it: 1 + 2046 characters
    // pass, then the closing bracket makes 2048. With 2047 characters the argument is dropped and
    // both brackets remain.
    vqiSetErrorCode(kCode(2), sJustFits.c_str());
    EXPECT_EQ(std::string(vqiGetErrorMgr()->mErrorMessage), "[" + sJustFits + "]");
    sJustFits += 'z';
    vqiSetErrorCode(kCode(2), sJustFits.c_str());
    EXPECT_STREQ(vqiGetErrorMgr()->mErrorMessage, "[]");
}

TEST_F(VqiErrorTest, LiteralTextBeyondTheMessageIsCutSafely)
{
    // Static storage keeps the text and the pointer array alive after the test returns, while
    // section 10 remains registered.
    static std::string sHuge(5000, 'q');
    static const char *sTable[] = {sHuge.c_str()};
    ASSERT_EQ(vqiRegistErrorFromBuffer(0xA0000000u, vqiVersionID, 1, sTable), 0);
    vqiSetErrorCode(0xA1000000u);
    EXPECT_EQ(std::strlen(vqiGetErrorMgr()->mErrorMessage), (size_t)VQI_ERROR_MSG_SIZE - 1);
}

TEST_F(VqiErrorTest, OneThreadsErrorDoesNotLeakIntoAnother)
{
    vqiSetErrorCode(kCode(4), 111);
    // Starts at 1 so that the expected 0 must come from the new thread. Joining before the checks
    // makes the thread's writes visible here.
    uint32_t sOtherInitial = 1;
    std::string sOtherMessage;
    std::thread sOther([&] {
        sOtherInitial = vqiGetErrorCode();
        vqiSetErrorCode(kCode(4), 222);
        sOtherMessage = vqiGetErrorMgr()->mErrorMessage;
        vqiClearError();
    });
    sOther.join();
    EXPECT_EQ(sOtherInitial, 0u) << "a new thread starts with a zeroed record";
    EXPECT_EQ(sOtherMessage, "[222]");
    EXPECT_EQ(vqiGetErrorCode(), kCode(4));
    EXPECT_STREQ(vqiGetErrorMgr()->mErrorMessage, "[111]");
}

// The offset 3 counts the lines from here to the VQI_RAISE below. Inserting or removing a line in
// between, even a comment, makes the recorded line differ. The macro also returns -1 from
// raiseHere.
const uint32_t kRaiseLine = __LINE__ + 3;
int32_t raiseHere()
{
    VQI_RAISE(kCode(4), 9);
}

TEST_F(VqiErrorTest, RaiseRecordsBaseNameAndLineAndClearKeepsThem)
{
    EXPECT_EQ(raiseHere(), -1);
    EXPECT_STREQ(vqiGetErrorFile(), "vqiError_test.cpp");
    EXPECT_EQ(vqiGetErrorLine(), kRaiseLine);
    EXPECT_STREQ(vqiGetErrorMgr()->mErrorMessage, "[9]");

    // Puts a non-zero errno into the record so that the zero after clearing proves something.
    errno = EPIPE;
    vqiSetErrorCode(kCode(4), 1);
    EXPECT_EQ(vqiClearError(), 0);
    EXPECT_EQ(vqiGetErrorCode(), VQI_E_NO_ERROR);
    EXPECT_EQ(vqiGetSystemErrno(), 0);
    EXPECT_STREQ(vqiGetErrorMgr()->mErrorMessage, "");
    EXPECT_STREQ(vqiGetErrorFile(), "vqiError_test.cpp");

    // The directory is stripped first, then the 300-character name is cut to 255.
    std::string sLongName = "/dir/" + std::string(300, 'n');
    vqiSetErrorLocation(vqiGetErrorMgr(), sLongName.c_str(), 7);
    EXPECT_EQ(std::string(vqiGetErrorFile()), std::string(255, 'n'));
}

TEST_F(VqiErrorTest, ActionTests)
{
    struct Case {
        uint32_t mAction;
        int32_t (*mTest)(void);
    };
    // These tests answer 0 for yes and -1 for no, the reverse of a C truth value. Each action is
    // raised once and put to all five tests, so one that also accepts a neighbouring action is
    // caught.
    const Case sCases[] = {
        {VQI_E_ACTION_FATAL, vqiIsFatal},   {VQI_E_ACTION_ABORT, vqiIsAbort},
        {VQI_E_ACTION_IGNORE, vqiIsIgnore}, {VQI_E_ACTION_RETRY, vqiIsRetry},
        {VQI_E_ACTION_REBUILD, vqiIsRebuild},
    };
    for (const Case &sRaised : sCases) {
        vqiSetErrorCode(VQI_E_SECTION_CM | sRaised.mAction | 0x00012000u);
        EXPECT_EQ(vqiFindErrorAction(sRaised.mAction), 0);
        for (const Case &sAsked : sCases) {
            EXPECT_EQ(sAsked.mTest(), sAsked.mAction == sRaised.mAction ? 0 : -1)
                << "raised action " << (sRaised.mAction >> 24) << ", asked " << (sAsked.mAction >> 24);
        }
    }
}

TEST_F(VqiErrorTest, CodeLayout)
{
    // The hex digits show the fields: section 7, action 1, number 01A, index 018, which is decimal
    // 24. The user number is the code without its index, 0x7101A.
    EXPECT_EQ(VQI_E_MAKE(7, 1, 0x01A, 24), 0x7101A018u);
    EXPECT_EQ(VQI_E_SECTION(0x7101A018u), 7u);
    EXPECT_EQ(VQI_E_ACTION(0x7101A018u), 1u);
    EXPECT_EQ(VQI_E_NUMBER(0x7101A018u), 0x01Au);
    EXPECT_EQ(VQI_E_INDEX(0x7101A018u), 24u);
    EXPECT_EQ(VQI_E_USER_NUMBER(0x7101A018u), 0x7101Au);
}

TEST_F(VqiErrorTest, MessageWithTextIsBounded)
{
    std::string sText(3000, 'm');
    vqiSetErrorCodeAndMsg(0x71000000u, sText.c_str());
    EXPECT_EQ(std::string(vqiGetErrorMgr()->mErrorMessage), std::string(2047, 'm'));
    EXPECT_EQ(vqiGetErrorCode(), 0x71000000u);
}

TEST_F(VqiErrorTest, DebugTrailHoldsFiftyEntries)
{
    // One more than the trail holds. The 51st call still returns 0, but its entry is dropped: the
    // first 50 stay and nothing is overwritten.
    for (uint32_t i = 0; i < 51; i++) {
        std::string sText = "step " + std::to_string(i);
        EXPECT_EQ(vqiSetDebugInfo("file.cpp", i, sText.c_str()), 0);
    }
    vqiErrorMgr *sMgr = vqiGetErrorMgr();
    EXPECT_EQ(sMgr->mDebugInfoCount, 50u);
    EXPECT_STREQ(sMgr->mDebugText[0], "vqiSetErrorCode( step 0 )");
    EXPECT_STREQ(sMgr->mDebugText[49], "vqiSetErrorCode( step 49 )");
    EXPECT_STREQ(sMgr->mDebugFile[49], "file.cpp");
    EXPECT_EQ(sMgr->mDebugLine[49], 49);
    vqiClearError();
    EXPECT_EQ(sMgr->mDebugInfoCount, 0u);

    std::string sLong(2000, 't');
    vqiSetDebugInfo(std::string(400, 'f').c_str(), 1, sLong.c_str());
    EXPECT_EQ(std::strlen(sMgr->mDebugText[0]), (size_t)VQI_DEBUG_TEXT_SIZE - 1);
    EXPECT_EQ(std::strlen(sMgr->mDebugFile[0]), (size_t)VQI_ERROR_FILE_SIZE - 1);
}

TEST_F(VqiErrorTest, ArgumentCountOfARegisteredFormat)
{
    // Placeholders are counted, not distinct arguments: row 13 names argument 0 twice and gives 2.
    EXPECT_EQ(vqiGetErrorArgCount(kCode(24)), 3);
    EXPECT_EQ(vqiGetErrorArgCount(kCode(13)), 2);
    EXPECT_EQ(vqiGetErrorArgCount(kCode(23)), 0);
}

TEST_F(VqiErrorTest, RegistrationRefusesAnEmptyTable)
{
    const char *sEmpty[] = {nullptr};
    // A table with a null in its single row counts as empty, and the raise below shows that the
    // section stays without messages.
    EXPECT_EQ(vqiRegistErrorFromBuffer(0xB0000000u, vqiVersionID, 1, sEmpty), -1);
    EXPECT_EQ(vqiRegistErrorFromBuffer(0xB0000000u, vqiVersionID, 1, nullptr), -1);
    vqiSetErrorCode(0xB1000000u);
    EXPECT_STREQ(vqiGetErrorMgr()->mErrorMessage, "No Error Message Loaded");
}

TEST_F(VqiErrorTest, DumpShowsTheUserNumberAndClears)
{
    struct Case {
        uint32_t mCode;
        const char *mNumber;
    };
    const Case sCases[] = {
        {0x7101A018u, "ERR-7101A"},
        {0x00001000u, "ERR-00001"},
        {0x21010010u, "ERR-21010"},
        {0x00000094u, "ERR-00000"},
    };
    for (const Case &sCase : sCases) {
        errno = ENOENT;
        vqiSetErrorLocation(vqiSetErrorCode(sCase.mCode), "/src/here.cpp", 42);
        // The expected line has to be built before vqiDump, which clears the record and with it
        // the message. The number is the code shifted right by 12 bits as five hex digits, so
        // 0x00000094 prints as 00000.
        std::string sExpected = std::string(sCase.mNumber) + " (here.cpp:42)[errno=2] : " +
                                vqiGetErrorMgr()->mErrorMessage + "\n\n";
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(vqiDump(), 0);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), sExpected);
        EXPECT_EQ(vqiGetErrorCode(), VQI_E_NO_ERROR);
    }
}

TEST(VqiErrorDeathTest, ClearingNoRecordAborts)
{
    // The pattern is a regular expression, hence the escaped brackets; it matches the asserted
    // condition with NULL already expanded to ((void *)0).
    EXPECT_DEATH(vqiClearTSDError(nullptr), "Assertion failed: aIdErr != \\(\\(void \\*\\)0\\)");
}

// Client tables.

const vqiClientErrorFactory gClientRows[] = {
    {.mErrorState = "00000", .mErrorMsg = "Success"},
    {.mErrorState = "08S01", .mErrorMsg = "Communication link failure. <0%s>"},
    {.mErrorState = "HY000", .mErrorMsg = nullptr},
    {.mErrorState = "HY001", .mErrorMsg = "broken <0%z>"},
    {.mErrorState = nullptr, .mErrorMsg = "no state <0%d>"},
};

// vqiSetClientErrorCode takes a va_list, so this wrapper turns plain arguments into one. The low
// bits of aCode pick the row: 0x51001001 uses row 1.
void setClient(ulnErrorMgr *aError, const vqiClientErrorFactory *aRows, uint32_t aCode, ...)
{
    va_list sArgs;
    va_start(sArgs, aCode);
    vqiSetClientErrorCode(aError, aRows, aCode, sArgs);
    va_end(sArgs);
}

TEST(VqiClientError, FillsCodeStateAndMessage)
{
    ulnErrorMgr sError;
    std::memset(&sError, 0, sizeof(sError));
    setClient(&sError, gClientRows, 0x51001001u, "Server closed the connection.");
    EXPECT_EQ(sError.mErrorCode, 0x51001001u);
    EXPECT_STREQ(sError.mErrorState, "08S01");
    EXPECT_STREQ(sError.mErrorMessage, "Communication link failure. Server closed the connection.");

    // A missing or invalid format keeps the SQLSTATE that was there.
    setClient(&sError, gClientRows, 0x51002002u);
    EXPECT_EQ(sError.mErrorCode, 0x51002002u);
    EXPECT_STREQ(sError.mErrorState, "08S01");
    EXPECT_STREQ(sError.mErrorMessage, "No Error Message Loaded");
    // Row 3 names state HY001, but its format is invalid, so 08S01 from the first call stays. Row
    // 4 is the opposite case: its state is null, so the old one stays while the message is
    // replaced.
    setClient(&sError, gClientRows, 0x51003003u, 1);
    EXPECT_STREQ(sError.mErrorState, "08S01");
    EXPECT_STREQ(sError.mErrorMessage, "Invalid Error-Formatted String");
    setClient(&sError, gClientRows, 0x51004004u, 5);
    EXPECT_STREQ(sError.mErrorState, "08S01");
    EXPECT_STREQ(sError.mErrorMessage, "no state 5");

    setClient(&sError, nullptr, 0x51001001u, "x");
    EXPECT_STREQ(sError.mErrorMessage, "No Error Message Loaded");
}

// The table checker other modules use on their own tables.

TEST(ErrorTableCheck, AcceptsAConsistentTable)
{
    // Placeholders may stand in a different order from the arguments. Row 2 starts with argument
    // 1, yet its declaration lists the kinds by number: %ld for 0, %s for 1.
    const char *sTable[] = {"none", "errno=<0%u>", "<1%s> at <0%ld> <2%.*s> <3%c>"};
    EXPECT_TRUE(zeph::test::checkErrorTable(0x70000000u, sTable, 3,
                                            {
                                                {0x71001000u, ""},
                                                {0x73002001u, "%u"},
                                                {0x71003002u, "%ld%s%.*s%c"},
                                            }));
}

TEST(ErrorTableCheck, ReadsTheRegisteredTable)
{
    static const char *const sTable[] = {"zero", "one <0%s>"};
    // Nothing is registered for section 14 yet, so the check has to fail first.
    EXPECT_FALSE(zeph::test::checkRegisteredErrorTable(0xE0000000u, {{0xE1000000u, ""}}));
    ASSERT_EQ(vqiRegistErrorFromBuffer(0xE0000000u, vqiVersionID, 2, sTable), 0);
    EXPECT_TRUE(zeph::test::checkRegisteredErrorTable(0xE0000000u, {{0xE1000000u, ""}, {0xE1001001u, "%s"}}));
    EXPECT_FALSE(zeph::test::checkRegisteredErrorTable(0xE0000000u, {{0xE1000000u, ""}, {0xE1001001u, "%d"}}));
}

TEST(ErrorTableCheck, NamesEachFaultyRow)
{
    // Row 0 is correct, and the others each carry a fault: a kind that differs from the
    // declaration, an invalid format, a code whose index 7 does not match its row, an argument
    // left out, and one argument read as two kinds.
    const char *sTable[] = {"ok <0%d>", "kind <0%d>", "bad <0%q>", "index", "gap <1%s>", "twice <0%d> <0%s>"};
    ::testing::AssertionResult sResult = zeph::test::checkErrorTable(0x70000000u, sTable, 6,
                                                                     {
                                                                         {0x71001000u, "%d"},
                                                                         {0x71002001u, "%s"},
                                                                         {0x71003002u, ""},
                                                                         {0x71004007u, ""},
                                                                         {0x71005004u, "%d%s"},
                                                                         {0x71006005u, "%s"},
                                                                     });
    ASSERT_FALSE(sResult);
    std::string sWhy = sResult.message();
    EXPECT_EQ(sWhy.find("row 0 "), std::string::npos) << sWhy;
    // The space after the digit keeps "row 1 " from matching a number such as 10.
    for (const char *sExpected : {"row 1 ", "row 2 ", "row 3 ", "row 4 ", "row 5 "}) {
        EXPECT_NE(sWhy.find(sExpected), std::string::npos) << sExpected << " not reported in:" << sWhy;
    }

    ::testing::AssertionResult sWrongSection =
        zeph::test::checkErrorTable(0x70000000u, sTable, 1, {{0x51001000u, "%d"}});
    EXPECT_FALSE(sWrongSection);
    EXPECT_FALSE(zeph::test::checkErrorTable(0x70000000u, sTable, 2, {{0x71001000u, "%d"}}))
        << "a missing declaration must fail";
}

TEST(ErrorTableCheck, ClientTableNeedsFiveCharacterStates)
{
    const vqiClientErrorFactory sGood[] = {{"00000", "Success"}, {"08S01", "Link <0%s>"}};
    EXPECT_TRUE(zeph::test::checkClientErrorTable(sGood, 2, {{0x52000000u, ""}, {0x51001001u, "%s"}}));
    // This row differs from a valid one by its four-character state, which alone has to make the
    // check fail.
    const vqiClientErrorFactory sBad[] = {{"0000", "Success"}};
    EXPECT_FALSE(zeph::test::checkClientErrorTable(sBad, 1, {{0x52000000u, ""}}));
}

TEST(VqiVa, AppendFormatIsBoundedAndTerminated)
{
    char sBuffer[16] = "ab";
    // The result is the new total length, 2 + 5 = 7, and not the number of characters added.
    EXPECT_EQ(vqiVaAppendFormat(sBuffer, sizeof(sBuffer), "%d-%s", 12, "cd"), 7);
    EXPECT_STREQ(sBuffer, "ab12-cd");
    // Of the 16 bytes, 7 are in use and one is kept for the terminator, so 8 of the 10 digits fit.
    // The text is then 15 long, and a stated size of 15 breaks the rule that the size must exceed
    // the length.
    EXPECT_EQ(vqiVaAppendFormat(sBuffer, sizeof(sBuffer), "%s", "0123456789"), -1);
    EXPECT_STREQ(sBuffer, "ab12-cd01234567") << "the cut text stays";
    EXPECT_DEATH(vqiVaAppendFormat(sBuffer, sizeof(sBuffer) - 1, "x"), "Assertion failed: aBufferSize > sLen");
}

TEST(VqiVa, BasenameOfPaths)
{
    // The base name is what follows the last slash, so a path that ends in a slash gives an empty
    // name.
    const struct {
        const char *mPath;
        const char *mBase;
    } sCases[] = {
        {"/a/b/c.cpp", "c.cpp"}, {"c.cpp", "c.cpp"}, {"dir/", ""}, {"/x", "x"}, {"", ""},
    };
    for (const auto &sCase : sCases) {
        EXPECT_STREQ(vqiVaBasename(sCase.mPath), sCase.mBase) << sCase.mPath;
    }
}

}  // namespace
