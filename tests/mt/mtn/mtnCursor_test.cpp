// Bounded character cursors: reads stop at the end, appends stop at the capacity, and
// neither moves anything when it fails.
#include <gtest/gtest.h>

#include "core/vqi/vqi.h"
#include "mt/mtn/mtn.h"

namespace {

using ReadFunc = int32_t (*)(uint64_t *, const uint8_t *, uint16_t, uint64_t *);
using AddFunc  = int32_t (*)(uint8_t *, uint16_t, uint16_t *, uint8_t);

// Both readers share one signature, so a single body holds them to the same contract.
TEST(CharacterCursor, ReadsEachByteThenFailsAtTheEnd)
{
    for (ReadFunc sRead : {mtnAsciiAt, mtnCharAt}) {
        // The reads are given length 3, so 'z' sits just past the end: a reader that ignored the
        // length would return 122 instead of failing.
        const uint8_t sText[]  = {'a', 0xFF, 0x00, 'z'};
        uint64_t      sCursor  = 0;
        uint64_t      sChar    = 0;
        std::string   sSeen;

        for (int32_t i = 0; i < 3; i++) {
            ASSERT_EQ(sRead(&sChar, sText, 3, &sCursor), 0);
            sSeen += std::to_string(sChar) + " ";
        }
        EXPECT_EQ(sSeen, "97 255 0 ");  // zero-extended, NUL is a character like any other
        // Cleared first, so that the code checked below can only come from the failing call.
        vqiClearError();
        EXPECT_EQ(sRead(&sChar, sText, 3, &sCursor), -1);
        EXPECT_EQ(vqiGetErrorCode(), MTN_ERR_END);
        EXPECT_EQ(sCursor, 3u);
        EXPECT_EQ(sChar, 0u);

        uint64_t sEmpty = 0;
        EXPECT_EQ(sRead(&sChar, sText, 0, &sEmpty), -1);
        EXPECT_EQ(sEmpty, 0u);
    }
}

TEST(CharacterCursor, AppendsUntilTheBufferIsFull)
{
    for (AddFunc sAdd : {mtnAddAscii, mtnAddChar}) {
        // Capacity is passed as 2, which leaves the third byte as a guard: an append past the
        // limit would overwrite its 0xEE.
        uint8_t  sBuffer[3] = {0xEE, 0xEE, 0xEE};
        uint16_t sCount     = 0;

        EXPECT_EQ(sAdd(sBuffer, 2, &sCount, 'x'), 0);
        EXPECT_EQ(sAdd(sBuffer, 2, &sCount, 'y'), 0);
        vqiClearError();
        EXPECT_EQ(sAdd(sBuffer, 2, &sCount, 'z'), -1);
        EXPECT_EQ(vqiGetErrorCode(), MTN_ERR_END);
        EXPECT_EQ(sCount, 2u);
        EXPECT_EQ(sBuffer[0], 'x');
        EXPECT_EQ(sBuffer[1], 'y');
        EXPECT_EQ(sBuffer[2], 0xEE);
    }
}

TEST(CharacterCursor, SkipStopsAtTheEnd)
{
    const uint8_t sText[] = "abc";
    struct {
        uint16_t mLength, mCount;
        // The result is the smaller of length and count: {3, 5} gives 3, {3, 2} gives 2. The 65535
        // case far exceeds the four-byte text, so it relies on mtnSkip not reading the characters.
        uint64_t mExpect;
    } sCases[] = {{3, 5, 3}, {3, 2, 2}, {3, 0, 0}, {0, 4, 0}, {65535, 65535, 65535}};
    for (const auto &sCase : sCases) {
        // Starts at 99 to show the cursor is set, not advanced: {3, 2} must give 2, not 101.
        uint64_t sCursor = 99;
        EXPECT_EQ(mtnSkip(sText, sCase.mLength, &sCursor, sCase.mCount), 0);
        EXPECT_EQ(sCursor, sCase.mExpect) << sCase.mLength << " " << sCase.mCount;
    }
    EXPECT_EQ(mtnToAscii(), 0);
    EXPECT_EQ(mtnToLocal(), 0);
}

}  // namespace
