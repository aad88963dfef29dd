/*
 * Checks the counted string type in its three forms: a fixed buffer that truncates, a heap buffer
 * that grows in steps, and a constant that refuses writes. The tests run from writing and
 * formatting through changes in place to parsing, comparing and searching. Many of them are tables
 * of input, return code and resulting state, so that a new edge case is one more row. Two helpers,
 * one with a buffer of its own and one that frees its heap buffer, give each check a fresh string.
 * A length of -1 stands for one not yet measured, and a string without a buffer is mostly read as
 * empty.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/vqp/vqp.h"

namespace {

// A fixed string over a 257-byte buffer, the configuration reader's message size.
struct Fixed257 {
    char mBuffer[257];
    vqp_str_t mStr;
    // mStr points into mBuffer of the same object, so a copied Fixed257 would still refer to the
    // original's buffer. Use it in place, as the tests do.
    Fixed257() : mStr(VQP_STR_INIT_FIXED(mBuffer))
    {
        // The filler makes a missing terminator visible, since no byte beyond the first is zero by
        // chance.
        std::memset(mBuffer, '#', sizeof(mBuffer));
        mBuffer[0] = '\0';
    }
    std::string text() const { return std::string(mStr.mString, (size_t)mStr.mLength); }
};

// A heap string released at the end of the test.
struct Heap {
    vqp_str_t mStr;
    Heap(int32_t aStep, int32_t aSize) : mStr(VQP_STR_INIT_HEAP(aStep, aSize)) {}
    // Growth can replace the buffer, so the pointer is taken from the string at the very end and
    // not remembered from earlier. Copying a Heap would free the same buffer twice.
    ~Heap() { vqpMemFree(mStr.mString); }
};

TEST(VqpStrWrite, FixedBufferTakesExactlyItsCapacityThroughBytesAndFormats)
{
    // A 257-byte buffer holds 256 characters and the terminator. The first text therefore just
    // fits and the second is one character too long.
    const std::string s256(256, 'a');
    const std::string s257(257, 'b');
    struct Case {
        const char *mHow;
        // The lambdas below capture nothing, so they convert to this plain function pointer and
        // each way of writing runs through the same checks.
        vqp_rc_t (*mWrite)(vqp_str_t *aStr, const std::string &aText);
    };
    const Case sWays[] = {
        {"bytes", [](vqp_str_t *s, const std::string &t) { return vqpStrCpyBuffer(s, t.data(), t.size()); }},
        {"literal format", [](vqp_str_t *s, const std::string &t) { return vqpStrCpyFormat(s, t.c_str()); }},
        {"%s", [](vqp_str_t *s, const std::string &t) { return vqpStrCpyFormat(s, "%s", t.c_str()); }},
        {"%c and %s", [](vqp_str_t *s, const std::string &t) {
             // Splits the text over two conversions, so the limit is reached by their sum and not
             // by a single piece.
             return vqpStrCpyFormat(s, "%c%s", t[0], t.c_str() + 1);
         }},
        {"padding", [](vqp_str_t *s, const std::string &t) {
             // Uses only the length of the text: an empty string padded to that width gives 256 or
             // 257 spaces.
             return vqpStrCpyFormat(s, "%*s", (int)t.size(), "");
         }},
        {"append", [](vqp_str_t *s, const std::string &t) {
             // The first 100 bytes always fit. The remaining 156 or 157 are appended, so the cut
             // has to take the existing length into account.
             vqpStrCpyBuffer(s, t.data(), 100);
             return vqpStrCatBuffer(s, t.data() + 100, t.size() - 100);
         }},
        {"append format", [](vqp_str_t *s, const std::string &t) {
             vqpStrCpyBuffer(s, t.data(), 100);
             return vqpStrCatFormat(s, "%s", t.c_str() + 100);
         }},
    };
    for (const Case &sWay : sWays) {
        Fixed257 sFit;
        EXPECT_EQ(sWay.mWrite(&sFit.mStr, s256), VQP_RC_SUCCESS) << sWay.mHow;
        EXPECT_EQ(sFit.mStr.mLength, 256) << sWay.mHow;
        EXPECT_EQ(sFit.mBuffer[256], '\0') << sWay.mHow;
        EXPECT_EQ(std::strlen(sFit.mBuffer), 256u) << sWay.mHow;

        Fixed257 sCut;
        // Truncation has its own return code but still leaves a usable string: the first 256
        // characters, terminated and with the matching length.
        EXPECT_EQ(sWay.mWrite(&sCut.mStr, s257), VQP_RC_TRUNCATED) << sWay.mHow;
        EXPECT_EQ(sCut.mStr.mLength, 256) << sWay.mHow;
        EXPECT_EQ(sCut.mBuffer[256], '\0') << sWay.mHow;
        // The padding way writes spaces, so its kept text is not the start of s257.
        std::string sKept = std::strcmp(sWay.mHow, "padding") == 0 ? std::string(256, ' ') : s257.substr(0, 256);
        EXPECT_EQ(std::string(sCut.mBuffer), sKept) << sWay.mHow;
    }
}

TEST(VqpStrWrite, TruncatedFormatStopsAtTheCapacityAndKeepsAppending)
{
    // Eight bytes hold seven characters. "1234-abcdef" has eleven, so "1234-ab" remains.
    char sBuffer[8];
    vqp_str_t sStr = VQP_STR_INIT_FIXED(sBuffer);
    EXPECT_EQ(vqpStrCpyFormat(&sStr, "%d-%s", 1234, "abcdef"), VQP_RC_TRUNCATED);
    EXPECT_STREQ(sBuffer, "1234-ab");
    // Appending to a full string changes nothing, but it must report the truncation again and not
    // success.
    EXPECT_EQ(vqpStrCatFormat(&sStr, "more"), VQP_RC_TRUNCATED);
    EXPECT_STREQ(sBuffer, "1234-ab");
    EXPECT_EQ(vqpStrCatBuffer(&sStr, "x", 1), VQP_RC_TRUNCATED);
    EXPECT_EQ(sStr.mLength, 7);
}

TEST(VqpStrWrite, GrowableStringGrowsInStepMultiples)
{
    struct Case {
        size_t mCount;
        int32_t mSize;
    };
    // The size is the text plus its terminator, rounded up to a multiple of the step of 128. So
    // 127 bytes need 128 and stay at one step, 128 bytes need 129 and take 256, and 256 bytes need
    // 257 and take 384.
    const Case sCases[] = {{100, 128}, {127, 128}, {128, 256}, {200, 256}, {256, 384}};
    for (const Case &sCase : sCases) {
        Heap sHeap(128, 0);
        std::string sText(sCase.mCount, 'g');
        EXPECT_EQ(vqpStrCpyBuffer(&sHeap.mStr, sText.data(), sText.size()), VQP_RC_SUCCESS);
        EXPECT_EQ(sHeap.mStr.mSize, sCase.mSize) << sCase.mCount << " bytes";
        EXPECT_EQ(std::string(sHeap.mStr.mString), sText);

        // A formatted write must arrive at the same size as a plain copy of the same text.
        Heap sFormatted(128, 0);
        EXPECT_EQ(vqpStrCpyFormat(&sFormatted.mStr, "%s", sText.c_str()), VQP_RC_SUCCESS);
        EXPECT_EQ(sFormatted.mStr.mSize, sCase.mSize) << sCase.mCount << " formatted";
        EXPECT_EQ(std::string(sFormatted.mStr.mString), sText);
    }

    // Appending grows from the current length; a heap string gets its buffer zeroed.
    Heap sHeap(16, 16);
    EXPECT_EQ(vqpStrCatBuffer(&sHeap.mStr, "0123456789", 10), VQP_RC_SUCCESS);
    EXPECT_EQ(sHeap.mStr.mSize, 16);
    // Twenty characters and the terminator need 21 bytes, which no longer fit in 16, so the buffer
    // grows to two steps, 32.
    EXPECT_EQ(vqpStrCatBuffer(&sHeap.mStr, "0123456789", 10), VQP_RC_SUCCESS);
    EXPECT_EQ(sHeap.mStr.mSize, 32);
    // Prints 7 padded with zeros to a width of 20. The length becomes 40, and the 41 bytes needed
    // round up to three steps, 48.
    EXPECT_EQ(vqpStrCatFormat(&sHeap.mStr, "%0*d", 20, 7), VQP_RC_SUCCESS);
    EXPECT_EQ(sHeap.mStr.mSize, 48);
    EXPECT_EQ(std::string(sHeap.mStr.mString), "01234567890123456789" + std::string(19, '0') + "7");
    EXPECT_EQ(sHeap.mStr.mLength, 40);
}

TEST(VqpStrWrite, AppendingPartOfItselfSurvivesGrowth)
{
    Heap sHeap(8, 0);
    ASSERT_EQ(vqpStrCpyBuffer(&sHeap.mStr, "abcdef", 6), VQP_RC_SUCCESS);
    ASSERT_EQ(sHeap.mStr.mSize, 8);
    // The source is the string's own buffer. Twelve characters and the terminator do not fit in 8
    // bytes, so the buffer is replaced during the call, and the source text must be copied
    // correctly although its old place may be gone.
    EXPECT_EQ(vqpStrCatBuffer(&sHeap.mStr, sHeap.mStr.mString, 6), VQP_RC_SUCCESS);
    EXPECT_STREQ(sHeap.mStr.mString, "abcdefabcdef");
}

TEST(VqpStrWrite, ConstantAndInvalidStringsAreRefused)
{
    const char *sText = "constant";
    // The string refers to a literal, which must not be written. sText is kept so that the pointer
    // and the text can both be compared after the refusals.
    vqp_str_t sConst = VQP_STR_INIT_CONST(sText);
    EXPECT_EQ(vqpStrCatBuffer(&sConst, "x", 1), EACCES);
    EXPECT_EQ(vqpStrCpyBuffer(&sConst, "x", 1), EACCES);
    EXPECT_EQ(vqpStrCpyFormat(&sConst, "%d", 1), EACCES);
    EXPECT_EQ(vqpStrCatFormat(&sConst, "x"), EACCES);
    EXPECT_EQ(vqpStrUpper(&sConst), EACCES);
    EXPECT_EQ(vqpStrReplaceChar(&sConst, 'c', 'k', -1, -1), EACCES);
    EXPECT_EQ(sConst.mString, sText);
    EXPECT_STREQ(sText, "constant");
    EXPECT_EQ(sConst.mLength, 8) << "only measured by the replace";

    // With neither a size nor a step there is nothing to allocate, so the write is invalid
    // (EINVAL), unlike a write to a constant (EACCES).
    vqp_str_t sNoBuffer = VQP_STR_INIT_HEAP(0, 0);
    EXPECT_EQ(vqpStrCpyBuffer(&sNoBuffer, "x", 1), EINVAL);
    EXPECT_EQ(vqpStrCpyFormat(&sNoBuffer, "x"), EINVAL);
    EXPECT_EQ(vqpStrCpyBuffer(nullptr, "x", 1), EINVAL);
    EXPECT_EQ(vqpStrCatFormat(nullptr, "x"), EINVAL);
    // This string could take the write, so the error comes from the null source with a length of
    // 1.
    Heap sHeap(8, 8);
    EXPECT_EQ(vqpStrCpyBuffer(&sHeap.mStr, nullptr, 1), EINVAL);
}

TEST(VqpStrWrite, EmptyFormatEmptiesTheString)
{
    char sBuffer[16];
    vqp_str_t sStr = VQP_STR_INIT_FIXED(sBuffer);
    ASSERT_EQ(vqpStrCpyBuffer(&sStr, "abc", 3), VQP_RC_SUCCESS);
    // There is nothing to print, yet the call still has to replace the old text "abc" with an
    // empty, terminated one.
    EXPECT_EQ(vqpStrCpyFormat(&sStr, ""), VQP_RC_SUCCESS);
    EXPECT_EQ(sStr.mLength, 0);
    EXPECT_STREQ(sBuffer, "");
}

TEST(VqpStrWrite, PrintsAStringThroughTheEngine)
{
    char sBuffer[32];
    vqp_str_t sStr = VQP_STR_INIT_FIXED(sBuffer);
    vqp_str_t sConst = VQP_STR_INIT_CONST("hello");
    // %S takes a pointer to a vqp_str_t here, not a wide string as in the standard printf.
    // Precision and width work as for %s: .3 keeps "hel", and 7 puts two spaces before the five
    // letters.
    EXPECT_EQ(vqpStrCpyFormat(&sStr, "[%S|%.3S|%7S]", &sConst, &sConst, &sConst), VQP_RC_SUCCESS);
    EXPECT_STREQ(sBuffer, "[hello|hel|  hello]");
    // Printing also measured the constant, whose length is now stored.
    EXPECT_EQ(sConst.mLength, 5);

    // A heap string without a buffer prints empty and gets its buffer.
    Heap sHeap(8, 8);
    EXPECT_EQ(vqpStrCpyFormat(&sStr, "<%S>", &sHeap.mStr), VQP_RC_SUCCESS);
    EXPECT_STREQ(sBuffer, "<>");
    EXPECT_NE(sHeap.mStr.mString, nullptr);
}

TEST(VqpStrChange, ReplaceChar)
{
    struct Case {
        const char *mText;
        char mFrom, mTo;
        int32_t mStart, mCount;
        vqp_rc_t mRc;
        const char *mAfter;
        int32_t mLength;
    };
    // A count of -1 reaches to the end of the text. Start 2 with count 3 covers indexes 2 to 4 and
    // changes only the 'a' at 3. Start 4 with count 2 ends exactly at the length of 6 and is
    // allowed, while count 3 would end at 7 and gives ERANGE with the text unchanged. Replacing
    // with '\0' ends the text at the first hit, so the length becomes 1.
    const Case sCases[] = {
        {"banana", 'a', '\0', 0, -1, VQP_RC_SUCCESS, "b", 1},
        {"banana", 'z', 'y', 0, -1, ENOENT, "banana", 6},
        {"banana", 'a', 'o', 2, 3, VQP_RC_SUCCESS, "banona", 6},
        {"banana", 'a', 'o', -5, 2, VQP_RC_SUCCESS, "bonana", 6},
        {"banana", 'a', 'o', 6, -1, ERANGE, "banana", 6},
        {"banana", 'a', 'o', 4, 3, ERANGE, "banana", 6},
        {"banana", 'a', 'o', 4, 2, VQP_RC_SUCCESS, "banano", 6},
    };
    for (const Case &c : sCases) {
        char sBuffer[16];
        std::strcpy(sBuffer, c.mText);
        // Builds a fixed string by hand: a 16-byte buffer is stored as size -17, and length -1
        // makes the call measure the text.
        vqp_str_t sStr = {0, -(int32_t)sizeof(sBuffer) - 1, -1, sBuffer};
        EXPECT_EQ(vqpStrReplaceChar(&sStr, c.mFrom, c.mTo, c.mStart, c.mCount), c.mRc)
            << c.mFrom << " from " << c.mStart << " count " << c.mCount;
        EXPECT_STREQ(sBuffer, c.mAfter);
        EXPECT_EQ(sStr.mLength, c.mLength);
    }
    vqp_str_t sAbsent = VQP_STR_INIT_HEAP(8, 8);
    // Without a buffer there is nothing to find, so the result is the same as for a character that
    // does not occur, and the length becomes 0.
    EXPECT_EQ(vqpStrReplaceChar(&sAbsent, 'a', 'b', -1, -1), ENOENT);
    EXPECT_EQ(sAbsent.mLength, 0);
}

TEST(VqpStrChange, CaseChangeIsAsciiOnly)
{
    // \xe9 is a letter in some 8-bit character sets. It must stay as it is in both directions,
    // like the dash and the digit.
    char sBuffer[16] = "aZ\xe9-q9";
    vqp_str_t sStr = {0, -17, -1, sBuffer};
    EXPECT_EQ(vqpStrUpper(&sStr), VQP_RC_SUCCESS);
    EXPECT_STREQ(sBuffer, "AZ\xe9-Q9");
    EXPECT_EQ(vqpStrLower(&sStr), VQP_RC_SUCCESS);
    EXPECT_STREQ(sBuffer, "az\xe9-q9");
    vqp_str_t sAbsent = VQP_STR_INIT_HEAP(8, 8);
    // A string without a buffer has nothing to convert and succeeds, while a null string pointer
    // is an error.
    EXPECT_EQ(vqpStrUpper(&sAbsent), VQP_RC_SUCCESS);
    EXPECT_EQ(vqpStrUpper(nullptr), EINVAL);
}

TEST(VqpStrRead, ToInteger)
{
    struct Case {
        const char *mText;
        int32_t mStart, mBase;
        vqp_rc_t mRc;
        int32_t mSign;
        uint64_t mValue;
        int32_t mEnd;
    };
    // Base 0 takes the base from the prefix: " -0x1F" is 31 with sign -1, and "077" is 7 * 8 + 7 =
    // 63. Parsing stops at the first character that is no digit of the base, so octal "099" gives
    // 0 and ends at index 1. On overflow the value keeps the digits that still fitted: 2^64 stops
    // before its last digit, at index 19, with ERANGE.
    const Case sCases[] = {
        {" -0x1F", -1, 0, VQP_RC_SUCCESS, -1, 31, 6},
        {"0x", -1, 0, EINVAL, 1, 0, -9},
        {"099", -1, 0, VQP_RC_SUCCESS, 1, 0, 1},
        {"077", -1, 0, VQP_RC_SUCCESS, 1, 63, 3},
        {"077", -1, 10, VQP_RC_SUCCESS, 1, 77, 3},
        {"0x1fz", -1, 16, VQP_RC_SUCCESS, 1, 31, 4},
        {"1f", -1, 16, VQP_RC_SUCCESS, 1, 31, 2},
        {"zz", -1, 36, VQP_RC_SUCCESS, 1, 35 * 36 + 35, 2},
        {"\t+12 ", -1, 10, VQP_RC_SUCCESS, 1, 12, 4},
        {"key=42", 4, 10, VQP_RC_SUCCESS, 1, 42, 6},
        {"key=42", 6, 10, EINVAL, 1, 0, 0},
        {"18446744073709551615", -1, 10, VQP_RC_SUCCESS, 1, UINT64_MAX, 20},
        {"18446744073709551616", -1, 10, ERANGE, 1, 1844674407370955161ull, 19},
        {"abc", -1, 10, EINVAL, 1, 0, -9},
        {"12", -1, 1, EINVAL, 1, 0, -9},
        {"12", -1, 37, EINVAL, 1, 0, -9},
        {"", -1, 10, EINVAL, 1, 0, -9},
    };
    for (const Case &c : sCases) {
        vqp_str_t sStr = VQP_STR_INIT_CONST(c.mText);
        int32_t sSign = 0;
        uint64_t sValue = 99;
        // No real end index is negative, so -9 shows that the call left it alone. The EINVAL rows
        // expect that, except for the start at the very end of "key=42", which expects 0.
        int32_t sEnd = -9;
        EXPECT_EQ(vqpStrToInteger(&sStr, &sSign, &sValue, &sEnd, c.mStart, c.mBase), c.mRc)
            << "'" << c.mText << "' base " << c.mBase;
        // Sign and value are compared only where the call promises them. In the EINVAL rows those
        // two columns are just placeholders.
        if (c.mRc == VQP_RC_SUCCESS || c.mRc == ERANGE) {
            EXPECT_EQ(sSign, c.mSign) << c.mText;
            EXPECT_EQ(sValue, c.mValue) << c.mText;
        }
        EXPECT_EQ(sEnd, c.mEnd) << c.mText;
    }
    vqp_str_t sStr = VQP_STR_INIT_CONST("1");
    int32_t sSign;
    uint64_t sValue;
    EXPECT_EQ(vqpStrToInteger(&sStr, nullptr, &sValue, nullptr, -1, 10), EFAULT);
    EXPECT_EQ(vqpStrToInteger(&sStr, &sSign, nullptr, nullptr, -1, 10), EFAULT);
    vqp_str_t sAbsent = VQP_STR_INIT_HEAP(8, 8);
    EXPECT_EQ(vqpStrToInteger(&sAbsent, &sSign, &sValue, nullptr, -1, 10), EINVAL);
}

TEST(VqpStrRead, Compare)
{
    struct Case {
        const char *mLeft;
        const char *mRight;
        int32_t mFlags;
        int mCmp;
        // The two functions differ when the left text is longer. For "abc" against "ab", vqpStrCmp
        // gives 1, while vqpStrCmpCString gives 'c', the difference from the terminator.
        int mCmpCString;
    };
    // Bytes compare as unsigned: \xe9 against 'a' gives 233 - 97 = 136, where signed characters
    // would give a negative result. A null text on either side compares equal to an empty one.
    const Case sCases[] = {
        {"abc", "abd", 0, -1, -1},
        {"ab", "abc", 0, -1, -1},
        {"ab", "abc", VQP_STR_CASE_INSENSITIVE, -1, -1},
        {"abc", "ab", 0, 1, 'c'},
        {"ABC", "abc", VQP_STR_CASE_INSENSITIVE, 0, 0},
        {"ABC", "abc", 0, 'A' - 'a', 'A' - 'a'},
        {"same", "same", 0, 0, 0},
        {"\xe9", "a", 0, 0xe9 - 'a', 0xe9 - 'a'},
        {"", "", 0, 0, 0},
        {"", "x", 0, -1, -1},
        {"x", "", 0, 1, 'x'},
        {nullptr, "", 0, 0, 0},
        {nullptr, "x", 0, -1, -1},
        {"x", nullptr, 0, 1, 1},
        {"", nullptr, 0, 0, 0},
    };
    for (const Case &c : sCases) {
        vqp_str_t sLeft = VQP_STR_INIT_CONST(c.mLeft);
        vqp_str_t sRight = VQP_STR_INIT_CONST(c.mRight);
        EXPECT_EQ(vqpStrCmp(&sLeft, &sRight, c.mFlags), c.mCmp)
            << (c.mLeft ? c.mLeft : "(absent)") << " vs " << (c.mRight ? c.mRight : "(absent)");
        EXPECT_EQ(vqpStrCmpCString(&sLeft, c.mRight, c.mFlags), c.mCmpCString)
            << (c.mLeft ? c.mLeft : "(absent)") << " vs " << (c.mRight ? c.mRight : "(null)");
    }
    // The length bounds the comparison, not the terminator.
    char sBytes[] = "abcdef";
    // A length of 3 makes this string "abc" although the buffer goes on. Against "abcd" it is
    // therefore the shorter text and gives -1.
    vqp_str_t sPrefix = {0, -1, 3, sBytes};
    vqp_str_t sOther = VQP_STR_INIT_CONST("abc");
    EXPECT_EQ(vqpStrCmp(&sPrefix, &sOther, 0), 0);
    EXPECT_EQ(vqpStrCmpCString(&sPrefix, "abc", 0), 0);
    EXPECT_EQ(vqpStrCmpCString(&sPrefix, "abcd", 0), -1);
}

TEST(VqpStrRead, FindWalksAllOccurrencesWithAnExclusiveStart)
{
    vqp_str_t sStr = VQP_STR_INIT_CONST("banana");
    int32_t sIndex = -7;
    EXPECT_EQ(vqpStrFindChar(&sStr, 'a', &sIndex, -1, 0), VQP_RC_SUCCESS);
    EXPECT_EQ(sIndex, 1);
    // The start itself is not searched: from the hit at 1 the search begins at 2 and finds 3.
    // Passing the last hit as the next start therefore moves on without any adding.
    EXPECT_EQ(vqpStrFindChar(&sStr, 'a', &sIndex, 1, 0), VQP_RC_SUCCESS);
    EXPECT_EQ(sIndex, 3);
    EXPECT_EQ(vqpStrFindChar(&sStr, 'a', &sIndex, -1, VQP_STR_SEARCH_BACKWARD), VQP_RC_SUCCESS);
    EXPECT_EQ(sIndex, 5);
    EXPECT_EQ(vqpStrFindCString(&sStr, "an", &sIndex, -1, VQP_STR_SEARCH_BACKWARD), VQP_RC_SUCCESS);
    EXPECT_EQ(sIndex, 3);

    // Walking every hit forward and backward.
    struct Walk {
        const char *mWhat;
        vqp_rc_t (*mFind)(vqp_str_t *, int32_t *, int32_t, int32_t);
        int32_t mFlags;
        // The expected indexes stand in the order they are found, so backward walks list them
        // falling. "ana" at 1 and 3 shows that overlapping hits count.
        std::vector<int32_t> mHits;
    };
    const Walk sWalks[] = {
        {"char a", [](vqp_str_t *s, int32_t *i, int32_t f, int32_t fl) { return vqpStrFindChar(s, 'a', i, f, fl); },
         0, {1, 3, 5}},
        {"char A nocase", [](vqp_str_t *s, int32_t *i, int32_t f, int32_t fl) { return vqpStrFindChar(s, 'A', i, f, fl); },
         VQP_STR_CASE_INSENSITIVE, {1, 3, 5}},
        {"char a back", [](vqp_str_t *s, int32_t *i, int32_t f, int32_t fl) { return vqpStrFindChar(s, 'a', i, f, fl); },
         VQP_STR_SEARCH_BACKWARD, {5, 3, 1}},
        {"set bn", [](vqp_str_t *s, int32_t *i, int32_t f, int32_t fl) { return vqpStrFindCharSet(s, "bn", i, f, fl); },
         0, {0, 2, 4}},
        {"set NB back nocase", [](vqp_str_t *s, int32_t *i, int32_t f, int32_t fl) { return vqpStrFindCharSet(s, "NB", i, f, fl); },
         VQP_STR_SEARCH_BACKWARD | VQP_STR_CASE_INSENSITIVE, {4, 2, 0}},
        {"ana", [](vqp_str_t *s, int32_t *i, int32_t f, int32_t fl) { return vqpStrFindCString(s, "ana", i, f, fl); },
         0, {1, 3}},
        {"ana back", [](vqp_str_t *s, int32_t *i, int32_t f, int32_t fl) { return vqpStrFindCString(s, "ana", i, f, fl); },
         VQP_STR_SEARCH_BACKWARD, {3, 1}},
        {"NA nocase", [](vqp_str_t *s, int32_t *i, int32_t f, int32_t fl) { return vqpStrFindCString(s, "NA", i, f, fl); },
         VQP_STR_CASE_INSENSITIVE, {2, 4}},
        {"banana whole back", [](vqp_str_t *s, int32_t *i, int32_t f, int32_t fl) { return vqpStrFindCString(s, "banana", i, f, fl); },
         VQP_STR_SEARCH_BACKWARD, {0}},
        {"longer than text", [](vqp_str_t *s, int32_t *i, int32_t f, int32_t fl) { return vqpStrFindCString(s, "bananas", i, f, fl); },
         VQP_STR_SEARCH_BACKWARD, {}},
    };
    for (const Walk &sWalk : sWalks) {
        std::vector<int32_t> sHits;
        // -1 means the natural beginning in both directions: the first character going forward,
        // the last one going backward.
        int32_t sFrom = -1;
        int32_t sAt = 0;
        // The limit of ten ends the walk if a search kept returning the same index, so the test
        // fails instead of hanging.
        while (sHits.size() < 10 && sWalk.mFind(&sStr, &sAt, sFrom, sWalk.mFlags) == VQP_RC_SUCCESS) {
            sHits.push_back(sAt);
            sFrom = sAt;
        }
        EXPECT_EQ(sHits, sWalk.mHits) << sWalk.mWhat;
    }
}

TEST(VqpStrRead, FindRefusesBadStartsAndEmptyInput)
{
    vqp_str_t sStr = VQP_STR_INIT_CONST("banana");
    int32_t sIndex = 0;
    EXPECT_EQ(vqpStrFindChar(&sStr, 'a', &sIndex, -2, 0), EINVAL);
    EXPECT_EQ(vqpStrFindChar(&sStr, 'a', &sIndex, 7, VQP_STR_SEARCH_BACKWARD), EINVAL);
    // Start 6 is the length of the text and still allowed, because an exclusive backward search
    // from there begins at index 5. Start 7 lies outside and is refused.
    EXPECT_EQ(vqpStrFindChar(&sStr, 'a', &sIndex, 6, VQP_STR_SEARCH_BACKWARD), VQP_RC_SUCCESS);
    EXPECT_EQ(sIndex, 5);
    EXPECT_EQ(vqpStrFindChar(&sStr, 'a', &sIndex, 5, 0), ENOENT);
    // Nothing lies before index 0, so the 'b' at index 0 itself is not found.
    EXPECT_EQ(vqpStrFindChar(&sStr, 'b', &sIndex, 0, VQP_STR_SEARCH_BACKWARD), ENOENT);
    EXPECT_EQ(vqpStrFindCString(&sStr, "", &sIndex, -1, 0), EINVAL);
    EXPECT_EQ(vqpStrFindCString(&sStr, nullptr, &sIndex, -1, 0), EINVAL);
    // A backward start past the last place a text can begin is brought back to it.
    EXPECT_EQ(vqpStrFindCString(&sStr, "na", &sIndex, 6, VQP_STR_SEARCH_BACKWARD), VQP_RC_SUCCESS);
    EXPECT_EQ(sIndex, 4);

    vqp_str_t sEmpty = VQP_STR_INIT_CONST("");
    vqp_str_t sAbsent = VQP_STR_INIT_HEAP(8, 0);
    // An empty text and a missing buffer must behave alike: nothing is found, and neither is an
    // error in the arguments.
    for (vqp_str_t *sNothing : {&sEmpty, &sAbsent}) {
        EXPECT_EQ(vqpStrFindChar(sNothing, 'a', &sIndex, -1, 0), ENOENT);
        EXPECT_EQ(vqpStrFindCharSet(sNothing, "ab", &sIndex, -1, VQP_STR_SEARCH_BACKWARD), ENOENT);
        EXPECT_EQ(vqpStrFindCString(sNothing, "a", &sIndex, -1, 0), ENOENT);
    }
}

}  // namespace
