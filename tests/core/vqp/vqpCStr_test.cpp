// Terminated strings, integer parsing, character classes, the path rule and the
// halving search.

#include "core/vqp/vqp.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstring>
#include <string>

namespace {

struct IntCase {
    const char *mText;
    size_t      mBound;
    int32_t     mBase;
    vqp_rc_t    mRc;
    int32_t     mSign;
    uint64_t    mMagnitude;
    ptrdiff_t   mEnd;  // offset of the first byte not consumed
};

TEST(VqpCStrToInt64, ParsesBasesPrefixesBoundsAndOverflow)
{
    const size_t kAll = SIZE_MAX;
    const IntCase kCases[] = {
        // Plain decimal, signs, where the number stops.
        {"123", kAll, 10, 0, 1, 123, 3},
        {"-42x", kAll, 10, 0, -1, 42, 3},
        {"+7", kAll, 10, 0, 1, 7, 2},
        {"12345", 3, 10, 0, 1, 123, 3},
        // No number: the end stays before any sign, nothing is skipped.
        {"", kAll, 10, 0, 1, 0, 0},
        {"-", kAll, 10, 0, 1, 0, 0},
        {"+", kAll, 0, 0, 1, 0, 0},
        {"-5", 1, 10, 0, 1, 0, 0},
        {" 5", kAll, 10, 0, 1, 0, 0},
        {"-x", kAll, 10, 0, 1, 0, 0},
        {"abc", 0, 16, 0, 1, 0, 0},
        {"9", kAll, 8, 0, 1, 0, 0},
        // Base detection for base 0 and 16.
        {"0x1f", 4, 0, 0, 1, 31, 4},
        {"0X1F", kAll, 16, 0, 1, 31, 4},
        {"-0x10", kAll, 0, 0, -1, 16, 5},
        {"0x1f", 2, 0, 0, 1, 0, 1},     // no room for a hex digit: octal 0 ending at 'x'
        {"0xg", kAll, 16, 0, 1, 0, 1},  // prefix without a hex digit reads as 0
        {"0xg", kAll, 0, 0, 1, 0, 1},
        {"077", kAll, 0, 0, 1, 63, 3},
        {"077", kAll, 10, 0, 1, 77, 3},
        {"089", kAll, 0, 0, 1, 0, 1},  // octal stops at 8
        {"1f", kAll, 16, 0, 1, 31, 2},
        {"ff", kAll, 0, 0, 1, 0, 0},   // base 0 without prefix is decimal
        // Other bases and digit values of both cases.
        {"1011", kAll, 2, 0, 1, 11, 4},
        {"zZ", kAll, 36, 0, 1, 35 * 36 + 35, 2},
        {"19a", kAll, 9, 0, 1, 1, 1},
        // Bytes above 0x7F are no digit in any base.
        {"1\xe9", kAll, 36, 0, 1, 1, 1},
        // Limits: 2^64-1 fits, 2^64 saturates but every digit is consumed.
        {"18446744073709551615", kAll, 10, 0, 1, UINT64_MAX, 20},
        {"18446744073709551616", kAll, 10, ERANGE, 1, UINT64_MAX, 20},
        {"-99999999999999999999999!", kAll, 10, ERANGE, -1, UINT64_MAX, 24},
        {"0xffffffffffffffff", kAll, 0, 0, 1, UINT64_MAX, 18},
        {"0x10000000000000000", kAll, 16, ERANGE, 1, UINT64_MAX, 19},
        {"1111111111111111111111111111111111111111111111111111111111111111", kAll, 2, 0, 1,
         UINT64_MAX, 64},
        {"3w5e11264sgsf", kAll, 36, 0, 1, UINT64_MAX, 13},
        {"3w5e11264sgsg", kAll, 36, ERANGE, 1, UINT64_MAX, 13},
    };
    for (const IntCase &c : kCases) {
        SCOPED_TRACE(testing::Message() << "text '" << c.mText << "' bound " << c.mBound << " base "
                                        << c.mBase);
        int32_t sSign = 99;
        uint64_t sMagnitude = 99;
        const char *sEnd = nullptr;
        EXPECT_EQ(c.mRc, vqpCStrToInt64(c.mText, c.mBound, &sSign, &sMagnitude, c.mBase, &sEnd));
        EXPECT_EQ(c.mSign, sSign);
        EXPECT_EQ(c.mMagnitude, sMagnitude);
        EXPECT_EQ(c.mEnd, sEnd - c.mText);
    }
}

TEST(VqpCStrToInt64, RejectsBadArguments)
{
    int32_t sSign;
    uint64_t sMagnitude;
    EXPECT_EQ(EFAULT, vqpCStrToInt64(nullptr, 5, &sSign, &sMagnitude, 10, nullptr));
    EXPECT_EQ(EFAULT, vqpCStrToInt64("1", 5, nullptr, &sMagnitude, 10, nullptr));
    EXPECT_EQ(EFAULT, vqpCStrToInt64("1", 5, &sSign, nullptr, 10, nullptr));
    for (int32_t sBase : {1, 37, -1}) {
        EXPECT_EQ(EINVAL, vqpCStrToInt64("1", 5, &sSign, &sMagnitude, sBase, nullptr)) << sBase;
    }
    // The end pointer is optional.
    EXPECT_EQ(0, vqpCStrToInt64("12", 5, &sSign, &sMagnitude, 10, nullptr));
    EXPECT_EQ(12u, sMagnitude);
}

TEST(VqpCStrToInt64, NeverReadsPastTheBound)
{
    // The text has no terminator: the bound alone must stop every read,
    // including the look-ahead of the hexadecimal prefix.
    for (const char *sText : {"0x", "-0", "12", "-", "0"}) {
        size_t sLength = std::strlen(sText);
        std::string sCopy(sText, sLength);
        char *sExact = new char[sLength];
        std::memcpy(sExact, sCopy.data(), sLength);
        int32_t sSign;
        uint64_t sMagnitude;
        const char *sEnd;
        EXPECT_EQ(0, vqpCStrToInt64(sExact, sLength, &sSign, &sMagnitude, 0, &sEnd)) << sText;
        EXPECT_LE(sEnd - sExact, static_cast<ptrdiff_t>(sLength));
        delete[] sExact;
    }
}

TEST(VqpCStrToInt32, StoresFittingMagnitudesAndSaturatesOthers)
{
    struct Case {
        const char *mText;
        vqp_rc_t    mRc;
        uint32_t    mValue;
        int32_t     mSign;
    };
    const Case kCases[] = {
        {"4294967295", 0, UINT32_MAX, 1},
        {"-2147483648", 0, 2147483648u, -1},
        {"4294967296", ERANGE, UINT32_MAX, 1},
        {"99999999999", ERANGE, UINT32_MAX, 1},
        {"abc", 0, 0, 1},
    };
    for (const Case &c : kCases) {
        uint32_t sValue = 7;
        int32_t sSign = 0;
        const char *sEnd = nullptr;
        EXPECT_EQ(c.mRc, vqpCStrToInt32(c.mText, SIZE_MAX, &sSign, &sValue, 10, &sEnd)) << c.mText;
        EXPECT_EQ(c.mValue, sValue) << c.mText;
        EXPECT_EQ(c.mSign, sSign) << c.mText;
    }
    // A failure of the 64-bit parse comes back as it is and leaves the value alone.
    uint32_t sValue = 7;
    int32_t sSign;
    EXPECT_EQ(ERANGE, vqpCStrToInt32("18446744073709551616", SIZE_MAX, &sSign, &sValue, 10, nullptr));
    EXPECT_EQ(7u, sValue);
    EXPECT_EQ(EINVAL, vqpCStrToInt32("1", SIZE_MAX, &sSign, &sValue, 99, nullptr));
    EXPECT_EQ(7u, sValue);
}

TEST(VqpCStrLen, StopsAtTheTerminatorOrTheMaximum)
{
    EXPECT_EQ(3u, vqpCStrLen("abc", 10));
    EXPECT_EQ(2u, vqpCStrLen("abc", 2));
    EXPECT_EQ(0u, vqpCStrLen("", 10));
    EXPECT_EQ(0u, vqpCStrLen(nullptr, 10));
    char sUnterminated[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(4u, vqpCStrLen(sUnterminated, 4));
}

struct FindCase {
    const char *mText;
    const char *mSought;  // one byte for the character search
    int32_t     mStart;
    int32_t     mFlags;
    vqp_rc_t    mRc;
    int32_t     mIndex;
};

constexpr int32_t kCi = VQP_STR_CASE_INSENSITIVE;
constexpr int32_t kBack = VQP_STR_SEARCH_BACKWARD;

TEST(VqpCStrFindChar, SearchesBothWaysWithAndWithoutCase)
{
    const FindCase kCases[] = {
        {"abc", "c", 3, kBack, 0, 2},
        {"abc", "c", 3, 0, ENOENT, -1},
        {"abc", "c", 4, 0, EINVAL, -1},
        {"abc", "c", -1, 0, EINVAL, -1},
        {"", "a", 0, 0, EINVAL, -1},
        {"aXbx", "x", 0, kCi, 0, 1},
        {"aXbx", "x", 0, 0, 0, 3},
        {"aXbx", "X", 2, kCi | kBack, 0, 1},
        {"aXbx", "X", 2, kBack, 0, 1},
        {"abca", "a", 1, 0, 0, 3},
        {"abca", "a", 2, kBack, 0, 0},
        {"abca", "a", 0, kBack, 0, 0},
        {"abc", "z", 2, kBack, ENOENT, -1},
        // Bytes above 0x7F are never case-folded.
        {"\xc9\xe9", "\xe9", 0, kCi, 0, 1},
        {"\xc9", "\xe9", 0, kCi, ENOENT, -1},
        // Only letters fold: '@' (0x40) and '`' (0x60) differ by 32 too.
        {"@", "`", 0, kCi, ENOENT, -1},
    };
    for (const FindCase &c : kCases) {
        SCOPED_TRACE(testing::Message() << "'" << c.mText << "' for '" << c.mSought << "' from "
                                        << c.mStart << " flags " << c.mFlags);
        int32_t sIndex = -1;
        EXPECT_EQ(c.mRc, vqpCStrFindChar(c.mText, c.mSought[0], &sIndex, c.mStart, c.mFlags));
        EXPECT_EQ(c.mIndex, sIndex);
    }
    // Backward from the length compares the terminator first.
    int32_t sIndex = -1;
    EXPECT_EQ(0, vqpCStrFindChar("abc", '\0', &sIndex, 3, kBack));
    EXPECT_EQ(3, sIndex);
    EXPECT_EQ(EFAULT, vqpCStrFindChar(nullptr, 'a', &sIndex, 0, 0));
}

TEST(VqpCStrFindCStr, SearchesBothWaysWithAndWithoutCase)
{
    const FindCase kCases[] = {
        {"hello world", "o", 0, 0, 0, 4},
        {"hello world", "o", 5, 0, 0, 7},
        {"hello world", "o", 11, kBack, 0, 7},
        {"hello world", "o", 6, kBack, 0, 4},
        {"hello world", "world", 0, 0, 0, 6},
        {"hello world", "WORLD", 0, 0, ENOENT, -1},
        {"hello world", "WORLD", 0, kCi, 0, 6},
        {"hello world", "WoRlD", 11, kCi | kBack, 0, 6},
        {"hello world", "world", 7, 0, ENOENT, -1},
        {"hello world", "world", 6, kBack, 0, 6},
        {"hello world", "world", 5, kBack, ENOENT, -1},
        {"hello world", "worlds", 0, 0, ENOENT, -1},   // runs into the end of the text
        {"hello world", "worlds", 11, kBack, ENOENT, -1},
        {"aaa", "aa", 0, 0, 0, 0},
        {"aaa", "aa", 3, kBack, 0, 1},
        {"abc", "abc", 0, 0, 0, 0},
        {"abc", "abcd", 0, 0, ENOENT, -1},
        {"abc", "", 0, 0, EINVAL, -1},
        {"", "a", 0, 0, EINVAL, -1},
        {"abc", "a", 4, 0, EINVAL, -1},
        {"abc", "a", -2, kBack, EINVAL, -1},
        {"abc", "c", 3, 0, ENOENT, -1},
    };
    for (const FindCase &c : kCases) {
        SCOPED_TRACE(testing::Message() << "'" << c.mText << "' for '" << c.mSought << "' from "
                                        << c.mStart << " flags " << c.mFlags);
        int32_t sIndex = -1;
        EXPECT_EQ(c.mRc, vqpCStrFindCStr(c.mText, c.mSought, &sIndex, c.mStart, c.mFlags));
        EXPECT_EQ(c.mIndex, sIndex);
    }
    int32_t sIndex = -1;
    EXPECT_EQ(EINVAL, vqpCStrFindCStr("abc", nullptr, &sIndex, 0, 0));
}

TEST(VqpCharClass, MatchesTheAsciiClassesAndLeavesHighBytesOut)
{
    // The C library's classes in the C locale are the reference for ASCII.
    for (int c = 0; c < 128; c++) {
        SCOPED_TRACE(c);
        int sMask = vqpCharClassOf(c);
        EXPECT_EQ(iscntrl(c) != 0, (sMask & VQP_CHAR_CLASS_CNTRL) != 0);
        EXPECT_EQ(isprint(c) != 0, (sMask & VQP_CHAR_CLASS_PRINT) != 0);
        EXPECT_EQ(isgraph(c) != 0, (sMask & VQP_CHAR_CLASS_GRAPH) != 0);
        EXPECT_EQ(isdigit(c) != 0, (sMask & VQP_CHAR_CLASS_DIGIT) != 0);
        EXPECT_EQ(ispunct(c) != 0, (sMask & VQP_CHAR_CLASS_PUNCT) != 0);
        EXPECT_EQ(isspace(c) != 0, (sMask & VQP_CHAR_CLASS_SPACE) != 0);
        EXPECT_EQ(isxdigit(c) != 0, (sMask & VQP_CHAR_CLASS_XDIGIT) != 0);
        EXPECT_EQ(isupper(c) != 0, (sMask & VQP_CHAR_CLASS_UPPER) != 0);
        EXPECT_EQ(islower(c) != 0, (sMask & VQP_CHAR_CLASS_LOWER) != 0);
    }
    // High bytes have no class whether passed as char, as unsigned value or as EOF.
    for (int c = 0x80; c < 0x100; c++) {
        EXPECT_EQ(0, vqpCharClassOf(c)) << c;
        EXPECT_EQ(0, vqpCharClassOf(static_cast<char>(c))) << c;
    }
    EXPECT_EQ(0, vqpCharClassOf(EOF));
    EXPECT_EQ(0, vqpCharClassOf(0xE9));
    EXPECT_EQ(VQP_CHAR_CLASS_CNTRL, vqpCharClassOf(0x7F));
    EXPECT_EQ(VQP_CHAR_CLASS_CNTRL, vqpCharClassOf(0));
}

TEST(VqpPathArgCheck, RefusesPathsWithoutATerminatorInReach)
{
    const char *sOut = nullptr;
    EXPECT_EQ(0, vqpPathArgCheck(nullptr, &sOut));
    EXPECT_STREQ("", sOut);

    std::string sLongest(VQP_PATH_MAX - 1, 'a');
    EXPECT_EQ(0, vqpPathArgCheck(sLongest.c_str(), &sOut));
    EXPECT_EQ(sLongest.c_str(), sOut);  // used in place, not copied

    // One byte more and a cut copy would name a different file: refused.
    for (size_t sLength : {static_cast<size_t>(VQP_PATH_MAX), static_cast<size_t>(VQP_PATH_MAX + 100)}) {
        std::string sTooLong(sLength, 'b');
        sOut = "untouched";
        EXPECT_EQ(ENAMETOOLONG, vqpPathArgCheck(sTooLong.c_str(), &sOut)) << sLength;
        EXPECT_STREQ("untouched", sOut);
    }
    // An unterminated buffer of exactly the limit is never read past.
    char *sRaw = new char[VQP_PATH_MAX];
    std::memset(sRaw, 'c', VQP_PATH_MAX);
    EXPECT_EQ(ENAMETOOLONG, vqpPathArgCheck(sRaw, &sOut));
    delete[] sRaw;
}

int compareInt(const void *aKey, const void *aElement)
{
    int sKey = *static_cast<const int *>(aKey);
    int sElement = *static_cast<const int *>(aElement);
    return sKey < sElement ? -1 : sKey > sElement ? 1 : 0;
}

TEST(VqpSearchBinary, FindsEveryElementAndNothingElse)
{
    const int kSorted[] = {-5, 0, 3, 8, 13, 21, 34, 55, 89};
    const size_t kCount = sizeof(kSorted) / sizeof(kSorted[0]);
    for (size_t sLen = 0; sLen <= kCount; sLen++) {
        for (size_t i = 0; i < sLen; i++) {
            void *sFound = nullptr;
            EXPECT_EQ(0, vqpSearchBinary(&kSorted[i], kSorted, sLen, sizeof(int), compareInt, &sFound));
            EXPECT_EQ(&kSorted[i], sFound);
        }
        for (int sMissing : {-6, 1, 9, 90}) {
            void *sFound = &sMissing;
            EXPECT_EQ(ENOENT, vqpSearchBinary(&sMissing, kSorted, sLen, sizeof(int), compareInt, &sFound));
            EXPECT_EQ(nullptr, sFound);
        }
    }
}

}  // namespace
