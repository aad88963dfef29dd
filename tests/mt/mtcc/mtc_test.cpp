/*
 * Checks the value hashes, the text comparisons and the time zone helpers of the mtcc layer. The
 * hash tests tie the variants to one another: the forward hash serves as the reference for the
 * byte order of mtcHash and for the bytes that mtcHashSkip samples. The comparison tests run
 * tables of text pairs and fix how far a result can be read as an order. The time zone test
 * switches the process to each zone through a scoped object, which puts the old setting back
 * before the next case.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "mt/mtcc/mtc.h"

namespace {

const uint8_t *bytes(const char *aText)
{
    return reinterpret_cast<const uint8_t *>(aText);
}

TEST(MtcHash, LanesArePearsonHashesOfTheSameBytes)
{
    // One byte 0 from the initial value steps lanes 1, 2, 3, 4 through the
    // permutation, whose entries 1 to 4 are 87, 49, 12 and 176.
    const uint8_t sZero = 0;
    // Each entry lands in its own byte of the result: 87 is 57, 49 is 31, 12 is 0C and 176 is B0
    // in hexadecimal.
    EXPECT_EQ(mtcHash(mtcHashInitialValue, &sZero, 1), 0x57310CB0u);
    EXPECT_EQ(mtcHashPermut[0], 1);
    EXPECT_EQ(mtcHashPermut[7], 166);
}

TEST(MtcHash, EmptyValuesKeepTheStartValue)
{
    // With a length of 0 the start value comes back untouched, so an empty value adds nothing to a
    // chained hash.
    for (auto sHash : {mtcHash, mtcHashWithExponent, mtcHashSkip, mtcHashWithoutSpace}) {
        EXPECT_EQ(sHash(0xDEADBEEF, bytes("x"), 0), 0xDEADBEEFu);
    }
    EXPECT_EQ(mtcHashWithoutSpace(0x01020304, bytes("    "), 4), 0x01020304u);
}

TEST(MtcHash, ByteOrderAndChaining)
{
    EXPECT_EQ(mtcHash(mtcHashInitialValue, bytes("a"), 1), mtcHashWithExponent(mtcHashInitialValue, bytes("a"), 1));
    EXPECT_NE(mtcHash(mtcHashInitialValue, bytes("ab"), 2), mtcHashWithExponent(mtcHashInitialValue, bytes("ab"), 2));
    // mtcHash takes the bytes last to first, so it equals the forward hash of the reversed bytes.
    EXPECT_EQ(mtcHash(mtcHashInitialValue, bytes("abc"), 3), mtcHashWithExponent(mtcHashInitialValue, bytes("cba"), 3));
    // Chaining: the result of one call is the start of the next.
    uint32_t sChained = mtcHashWithExponent(mtcHashWithExponent(mtcHashInitialValue, bytes("ab"), 2), bytes("cd"), 2);
    EXPECT_EQ(sChained, mtcHashWithExponent(mtcHashInitialValue, bytes("abcd"), 4));
}

TEST(MtcHash, WithoutSpaceIgnoresBlanksAndNuls)
{
    const uint32_t sAb = mtcHashWithoutSpace(mtcHashInitialValue, bytes("AB"), 2);
    EXPECT_EQ(mtcHashWithoutSpace(mtcHashInitialValue, bytes("A B "), 4), sAb);
    EXPECT_EQ(mtcHashWithoutSpace(mtcHashInitialValue, bytes("AB\0\0"), 4), sAb);
    EXPECT_NE(mtcHashWithoutSpace(mtcHashInitialValue, bytes("BA"), 2), sAb);
}

// Runs of two bytes are hashed, with gaps of 2 and then 4 bytes between them: 0-1, 4-5 and 10-11
// of the twelve.
TEST(MtcHash, SkipSamplesRunsThatDoubleApart)
{
    uint8_t sValue[12];
    for (int i = 0; i < 12; i++) {
        sValue[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    const uint32_t sBase = mtcHashSkip(mtcHashInitialValue, sValue, 12);
    for (int i = 0; i < 12; i++) {
        uint8_t sChanged[12];
        std::copy(sValue, sValue + 12, sChanged);
        // Flips one byte at a time. Each lane step is a permutation, so a change in a sampled byte
        // must reach the result, and an unchanged result proves the byte was not read into the
        // hash.
        sChanged[i] ^= 0xFF;
        const bool sSampled = i == 0 || i == 1 || i == 4 || i == 5 || i == 10 || i == 11;
        EXPECT_EQ(mtcHashSkip(mtcHashInitialValue, sChanged, 12) != sBase, sSampled) << "byte " << i;
    }
    // The sampled bytes are hashed first to last.
    const uint8_t sPicked[] = {sValue[0], sValue[1], sValue[4], sValue[5], sValue[10], sValue[11]};
    EXPECT_EQ(sBase, mtcHashWithExponent(mtcHashInitialValue, sPicked, 6));
}

struct MatchCase {
    const char *mA;
    const char *mB;
    int mExpected;  // sign of the result
};

int sign(int aValue)
{
    return (aValue > 0) - (aValue < 0);
}

// Bytes compare as unsigned, so E9 sorts after z. Contents decide before length: b comes after
// abc.
TEST(MtcCompare, StrMatchOrdersShorterPrefixFirst)
{
    const MatchCase kCases[] = {
        {"ab", "abc", -1}, {"abc", "ab", 1}, {"abd", "abc", 1}, {"", "a", -1}, {"a", "", 1},
        {"", "", 0},       {"abc", "abc", 0}, {"b", "abc", 1},  {"abc", "b", -1}, {"\xE9", "z", 1},
    };
    for (const MatchCase &c : kCases) {
        int r = mtcStrMatch(c.mA, std::strlen(c.mA), c.mB, std::strlen(c.mB));
        EXPECT_EQ(sign(r), c.mExpected) << c.mA << " vs " << c.mB;
        // For texts of equal length only the sign is fixed; when the lengths differ the result
        // must be exactly -1 or 1.
        if (std::strlen(c.mA) != std::strlen(c.mB) && c.mExpected != 0) {
            EXPECT_EQ(r, c.mExpected) << "lengths differ: exactly -1 or 1";
        }
    }
}

// Every unequal pair here gives -1, even E9 against C9, where the left byte is larger. The result
// tells equal from unequal and must not be used to sort. The pair [ and { differs by the same 0x20
// as a letter's two cases, yet is not folded.
TEST(MtcCompare, CaselessMatchFoldsAsciiOnly)
{
    const MatchCase kCases[] = {
        {"Jan", "JAN", 0}, {"JAN", "JAN ", -1}, {"[", "{", -1}, {"", "", 0}, {"\xE9", "\xC9", -1}, {"abc", "ABD", -1},
    };
    for (const MatchCase &c : kCases) {
        EXPECT_EQ(mtcStrCaselessMatch(c.mA, std::strlen(c.mA), c.mB, std::strlen(c.mB)), c.mExpected)
            << c.mA << " vs " << c.mB;
    }
}

// The lengths must agree before bytes count: two characters of length 0 are equal whatever their
// pointers hold.
TEST(MtcCompare, CompareOneChar)
{
    EXPECT_TRUE(mtcCompareOneChar(bytes("x"), 0, bytes("y"), 0));
    EXPECT_TRUE(mtcCompareOneChar(bytes("\xB0\xA1"), 2, bytes("\xB0\xA1"), 2));
    EXPECT_FALSE(mtcCompareOneChar(bytes("\xB0\xA1"), 2, bytes("\xB0\xA2"), 2));
    EXPECT_FALSE(mtcCompareOneChar(bytes("a"), 1, bytes("ab"), 2));
}

// Sets TZ for the life of the object and restores it on exit, including the state of not being set
// at all. TZ belongs to the whole process, so two of these must be nested, not interleaved.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char *aZone)
    {
        const char *sOld = std::getenv("TZ");
        mHad = sOld != nullptr;
        // The text is copied because setenv may invalidate the pointer that getenv returned.
        mOld = mHad ? sOld : "";
        setenv("TZ", aZone, 1);
        // The C library reads TZ into its own state here; changing the environment alone is not
        // enough.
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (mHad) {
            setenv("TZ", mOld.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    bool mHad;
    std::string mOld;
};

TEST(MtcTimezone, OffsetAndText)
{
    // A POSIX TZ value counts hours west of UTC, so its sign is the reverse of the usual offset:
    // JST-9 is nine hours east, +09:00.
    const struct {
        const char *mZone;
        int64_t mSeconds;
        const char *mText;
    } kCases[] = {
        {"JST-9", 9 * 3600, "+09:00"},
        {"<-0330>3:30", -(3 * 3600 + 1800), "-03:30"},
        {"UTC0", 0, "+00:00"},
        {"<+1345>-13:45", 13 * 3600 + 45 * 60, "+13:45"},
        {"<-11>11", -11 * 3600, "-11:00"},
    };
    for (const auto &c : kCases) {
        ScopedTimeZone sZone(c.mZone);
        EXPECT_EQ(getSystemTimezoneSecond(), c.mSeconds) << c.mZone;
        // Exactly a sign, two digits, a colon, two digits and the terminating NUL.
        char sText[7];
        EXPECT_STREQ(getSystemTimezoneString(sText), c.mText) << c.mZone;
    }
}

}  // namespace
