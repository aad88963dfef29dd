/*
 * Checks the character set modules: stepping over one character, the bytes needed for a number of
 * characters, date word matching, name handling and UTF-16 case mapping. The steppers are tried on
 * hand-picked bytes and then compared with the converters on one- and two-byte sequences. Lookups
 * by name or id work on a registry shared by the process, which must be started with mtlInitialize
 * and is closed again with mtlFinalize, so tests that look modules up pair the two calls. The
 * other tests use the module records directly and need no start.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/vqi/vqi.h"
#include "mt/mtcl/mtl.h"

namespace {

// mResult is the stepper's code: 0 for a whole character, 1 for a byte that can't start one, 2 for
// a wrong following byte and 3 for a character cut by the fence. mAdvance is how many bytes the
// position moves, which matters for the failures too.
struct StepCase {
    const mtlModule *mModule;
    std::string mBytes;
    int32_t mResult;
    int mAdvance;
};

TEST(MtlNextChar, StepsOverOneCharacter)
{
    // A bad lead moves one byte, a bad trail moves the full width the lead announced, and a cut
    // character moves to the fence, so a scanning loop makes progress in each case. Related sets
    // differ on single bytes: A0 is a character in Shift_JIS but not in MS932, and 80 is one in
    // MS936 but not in GB231280. The UTF-16 text is given a length because it begins with a zero
    // byte.
    const StepCase kCases[] = {
        {&mtclUTF8, "A", 0, 1},
        {&mtclUTF8, "\xC3\xA9", 0, 2},
        {&mtclUTF8, "\xE4\xB8\xAD", 0, 3},
        {&mtclUTF8, "\xE4\xB8", 3, 2},
        {&mtclUTF8, "\xE4\x41\x42", 2, 3},
        {&mtclUTF8, "\xF0\x9F\x98\x80", 1, 1},
        {&mtclUTF8, "\x80", 1, 1},
        {&mtclUTF16, std::string("\x00\x41", 2), 0, 2},
        {&mtclUTF16, "\xD8", 3, 1},
        {&mtclAscii, "\x7F", 0, 1},
        {&mtclAscii, "\x80", 1, 1},
        {&mtclKSC5601, "\xB0\xA1", 0, 2},
        {&mtclKSC5601, "\xB0\x41", 2, 2},
        {&mtclKSC5601, "\xA0", 1, 1},
        {&mtclShiftJIS, "\xA0", 0, 1},
        {&mtclShiftJIS, "\x82\xA0", 0, 2},
        {&mtclShiftJIS, "\x82\x7F", 2, 2},
        {&mtclShiftJIS, "\xFD", 1, 1},
        {&mtclMS932, "\xA0", 1, 1},
        {&mtclMS932, "\x85\x40", 1, 1},
        {&mtclMS932, "\xED\x40", 0, 2},
        {&mtclEUCJP, "\x7F", 1, 1},
        {&mtclEUCJP, "\x8E\xB1", 0, 2},
        {&mtclEUCJP, "\x8E\xE0", 2, 2},
        {&mtclEUCJP, "\x8F\xA1\xA1", 0, 3},
        {&mtclEUCJP, "\x8F\xA1", 3, 2},
        {&mtclGB231280, "\xB0\xA1", 0, 2},
        {&mtclGB231280, "\xB0", 3, 1},
        {&mtclGB231280, "\x80", 1, 1},
        {&mtclBig5, "\x80", 1, 1},
        {&mtclBig5, "\xA4\x40", 0, 2},
        {&mtclMS936, "\x80", 0, 1},
        {&mtclMS936, "\x81\x40", 0, 2},
        {&mtclMS936, "\xFF", 1, 1},
        {&mtclMS949, "\x81\x41", 0, 2},
        {&mtclMS949, "\x81\x5B", 2, 2},
    };
    for (const StepCase &c : kCases) {
        std::vector<uint8_t> sText(c.mBytes.begin(), c.mBytes.end());
        uint8_t *sPosition = sText.data();
        // The fence is one past the last byte of the case, so a stepper has to notice a missing
        // trail byte by the fence and not by a terminator.
        uint8_t *sFence = sText.data() + sText.size();
        EXPECT_EQ(c.mModule->nextCharPtr(&sPosition, sFence), c.mResult)
            << c.mModule->mNames->mString << " " << testing::PrintToString(sText);
        EXPECT_EQ(sPosition - sText.data(), c.mAdvance) << c.mModule->mNames->mString;
    }
}

// The ordinary UTF-8 stepper refuses the lead F0 after one byte, while this one accepts the
// four-byte form. With the fence after three bytes it reports a cut character and stops there.
TEST(MtlNextChar, ClobStepperAcceptsFourByteForms)
{
    uint8_t sText[] = {0xF0, 0x9F, 0x98, 0x80};
    uint8_t *sPosition = sText;
    EXPECT_EQ(mtlnextCharClobForClient(&sPosition, sText + 4), 0);
    EXPECT_EQ(sPosition, sText + 4);
    sPosition = sText;
    EXPECT_EQ(mtlnextCharClobForClient(&sPosition, sText + 3), 3);
    EXPECT_EQ(sPosition, sText + 3);
}

TEST(MtlModules, MaxPrecisionAndWidth)
{
    // mTen is the number of bytes to reserve for 10 characters, so it shows the widest character
    // of the set: 3, 2 or 1 bytes.
    const struct {
        const mtlModule *mModule;
        uint32_t mTen;
    } kCases[] = {
        {&mtclUTF8, 30}, {&mtclEUCJP, 30}, {&mtclUTF16, 20}, {&mtclKSC5601, 20}, {&mtclMS949, 20},
        {&mtclShiftJIS, 20}, {&mtclMS932, 20}, {&mtclGB231280, 20}, {&mtclBig5, 20}, {&mtclMS936, 20},
        {&mtclAscii, 10},
    };
    for (const auto &c : kCases) {
        EXPECT_EQ(c.mModule->maxPrecision(10), c.mTen) << c.mModule->mNames->mString;
        EXPECT_EQ(c.mModule->specialCharSize, c.mModule == &mtclUTF16 ? 2u : 1u);
    }
    // Three times 0x60000000 is 0x120000000, which would wrap to 0x20000000 in 32 bits and reserve
    // far too little.
    EXPECT_EQ(mtclUTF8.maxPrecision(0x60000000u), UINT32_MAX) << "saturates instead of wrapping";
}

// The matchers take a pointer to non-const bytes, so the constness is cast away for literals. The
// length comes from strlen, so a text with a zero byte inside can't be tested this way.
int32_t match(const mtlMatchFunc *aSet, int aIndex, const char *aText)
{
    return aSet[aIndex](reinterpret_cast<uint8_t *>(const_cast<char *>(aText)),
                        static_cast<uint32_t>(std::strlen(aText)));
}

TEST(MtlModules, DatePartAndWeekdayMatchers)
{
    const mtlMatchFunc *sAscii = mtclAscii.extractSet;
    const mtlMatchFunc *sKorean = mtclKSC5601.extractSet;
    // Zero means a match, without regard to case. A miss has a sign like a comparison, and the
    // tests fix that sign too.
    EXPECT_EQ(match(sAscii, 0, "century"), 0);
    EXPECT_EQ(match(sAscii, 6, "Day"), 0);
    EXPECT_EQ(match(sAscii, 6, "days"), -1);
    EXPECT_EQ(match(sAscii, 13, "iw"), 0);
    EXPECT_EQ(match(sAscii, 13, "IWW"), 1);
    EXPECT_EQ(match(sAscii, 6, "\xC0\xCF"), -1) << "the ASCII set knows no Korean";
    // The Korean set accepts the English words as well as the Korean ones. A longer text that
    // merely begins with the Korean word is a miss, so the whole length is compared.
    EXPECT_EQ(match(sKorean, 6, "day"), 0);
    EXPECT_EQ(match(sKorean, 6, "DAY"), 0);
    EXPECT_EQ(match(sKorean, 6, "\xC0\xCF"), 0);
    EXPECT_EQ(match(sKorean, 6, "\xC0\xCF\xBF\xE4\xC0\xCF"), 1);
    EXPECT_EQ(match(sKorean, 12, "\xB8\xB6\xC0\xCC\xC5\xA9\xB7\xCE\xC3\xCA"), 0);
    EXPECT_EQ(match(sKorean, 0, "x"), 1);

    const mtlMatchFunc *sDays = mtclAscii.nextDaySet;
    // Index 0 is Sunday and 6 is Saturday. A full name or its three-letter form matches, while two
    // letters are too short.
    EXPECT_EQ(match(sDays, 0, "sunday"), 0);
    EXPECT_EQ(match(sDays, 0, "SUN"), 0);
    EXPECT_EQ(match(sDays, 0, "SU"), 1);
    EXPECT_EQ(match(sDays, 6, "Sat"), 0);
    const mtlMatchFunc *sKoreanDays = mtclMS949.nextDaySet;
    EXPECT_EQ(match(sKoreanDays, 0, "\xC0\xCF\xBF\xE4\xC0\xCF"), 0);
    // The same two bytes match the day entry of the date parts above, so what they mean depends on
    // the set they are looked up in.
    EXPECT_EQ(match(sKoreanDays, 0, "\xC0\xCF"), 0);
    EXPECT_EQ(match(sKoreanDays, 1, "\xC0\xCF"), 1);
    EXPECT_EQ(match(sKoreanDays, 4, "thursday"), 0);
}

// Starts the shared registry before each test and closes it after, so one test's default module
// doesn't leak into the next.
class MtlRegistry : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(mtlInitialize("US7ASCII", 1), 0); }
    void TearDown() override { mtlFinalize(); }
};

TEST_F(MtlRegistry, FindsEveryNameExactlyWithCase)
{
    EXPECT_EQ(mtlDefaultModule(), &mtclAscii);
    // Several names lead to one module. Each name here contains a letter, so its lower-case form
    // below differs from it and must be refused.
    const struct {
        const char *mName;
        const mtlModule *mModule;
    } kNames[] = {
        {"UTF8", &mtclUTF8}, {"UTF16", &mtclUTF16}, {"UTF16BE", &mtclUTF16}, {"ASCII", &mtclAscii},
        {"US7ASCII", &mtclAscii}, {"ENGLISH", &mtclAscii}, {"KSC5601", &mtclKSC5601},
        {"KO16KSC5601", &mtclKSC5601}, {"KOREAN", &mtclKSC5601}, {"MS949", &mtclMS949}, {"CP949", &mtclMS949},
        {"WINDOWS949", &mtclMS949}, {"SHIFTJIS", &mtclShiftJIS}, {"JAPANESE", &mtclShiftJIS},
        {"EUCJP", &mtclEUCJP}, {"EUC-JP", &mtclEUCJP}, {"EUC_JP", &mtclEUCJP}, {"MS932", &mtclMS932},
        {"CP932", &mtclMS932}, {"WINDOWS-31J", &mtclMS932}, {"GB231280", &mtclGB231280},
        {"ZHS16CGB231280", &mtclGB231280}, {"CHINESE", &mtclGB231280}, {"BIG5", &mtclBig5},
        {"ZHT16BIG5", &mtclBig5}, {"TAIWAN", &mtclBig5}, {"MS936", &mtclMS936}, {"CP936", &mtclMS936},
        {"GBK", &mtclMS936}, {"ZHS16GBK", &mtclMS936}, {"WINDOWS936", &mtclMS936},
    };
    for (const auto &n : kNames) {
        const mtlModule *sFound = nullptr;
        EXPECT_EQ(mtlModuleByName(&sFound, n.mName, static_cast<uint32_t>(std::strlen(n.mName))), 0) << n.mName;
        EXPECT_EQ(sFound, n.mModule) << n.mName;

        std::string sLower(n.mName);
        for (char &ch : sLower) {
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
        // Starting from a valid module shows that a failed lookup by name leaves the caller's
        // pointer as it was.
        const mtlModule *sNone = &mtclUTF8;
        EXPECT_EQ(mtlModuleByName(&sNone, sLower.data(), static_cast<uint32_t>(sLower.size())), -1) << sLower;
        EXPECT_EQ(sNone, &mtclUTF8) << "left untouched";
    }
    const mtlModule *sFound = nullptr;
    // A prefix of a name and a name with one more letter both fail, so the length given has to
    // match exactly.
    EXPECT_EQ(mtlModuleByName(&sFound, "UTF", 3), -1);
    EXPECT_EQ(mtlModuleByName(&sFound, "UTF16BEX", 8), -1);
}

TEST_F(MtlRegistry, ByIdAndConverterIds)
{
    // mConvId is the number by which the converter tables know the set. It is checked apart from
    // mId, which is the key for the lookup.
    const struct {
        const mtlModule *mModule;
        int32_t mConvId;
    } kCases[] = {
        {&mtclUTF8, 9}, {&mtclUTF16, 10}, {&mtclAscii, 0}, {&mtclKSC5601, 1}, {&mtclMS949, 2},
        {&mtclShiftJIS, 4}, {&mtclEUCJP, 3}, {&mtclMS932, 5}, {&mtclGB231280, 7}, {&mtclBig5, 6},
        {&mtclMS936, 8},
    };
    for (const auto &c : kCases) {
        const mtlModule *sFound = nullptr;
        EXPECT_EQ(mtlModuleById(&sFound, c.mModule->mId), 0);
        EXPECT_EQ(sFound, c.mModule);
        EXPECT_EQ(mtlGetIdnCharSet(c.mModule), c.mConvId) << c.mModule->mNames->mString;
    }
    // Unlike the lookup by name, a failed lookup by id sets the pointer to null, so code that
    // relies on its old value must not swap one call for the other.
    const mtlModule *sFound = &mtclUTF8;
    EXPECT_EQ(mtlModuleById(&sFound, 12345), -1);
    EXPECT_EQ(sFound, nullptr);
}

TEST(MtlRegistryStart, UnknownDefaultLeavesRegistryEmpty)
{
    // The name differs from a known one only in case. The failed start must leave nothing
    // registered, which is why both kinds of lookup are tried after it.
    EXPECT_EQ(mtlInitialize("us7ascii", 0), -1);
    const mtlModule *sFound = &mtclUTF8;
    EXPECT_EQ(mtlModuleById(&sFound, 20000), -1);
    EXPECT_EQ(sFound, nullptr);
    EXPECT_EQ(mtlModuleByName(&sFound, "ASCII", 5), -1);
    // A later start works.
    EXPECT_EQ(mtlInitialize("UTF8", 0), 0);
    EXPECT_EQ(mtlDefaultModule(), &mtclUTF8);
    EXPECT_EQ(mtlFinalize(), 0);
}

TEST(MtlNames, OneCharSize)
{
    const uint8_t sText[] = {0xE4, 0xB8, 0xAD, 0x41};
    // The size is limited by the fence: 3 for the whole character, 0 when the text is already at
    // the fence, and 2 when the fence cuts the character.
    EXPECT_EQ(mtlGetOneCharSize(sText, sText + 4, &mtclUTF8), 3);
    EXPECT_EQ(mtlGetOneCharSize(sText + 3, sText + 4, &mtclUTF8), 1);
    EXPECT_EQ(mtlGetOneCharSize(sText + 4, sText + 4, &mtclUTF8), 0);
    EXPECT_EQ(mtlGetOneCharSize(sText, sText + 2, &mtclUTF8), 2) << "cut: the bytes up to the fence";
}

TEST(MtlNames, MakeNameInSQL)
{
    const struct {
        const mtlModule *mModule;
        std::string mName;
        // An unquoted name is raised to upper case, and a quoted one loses its quotes but keeps
        // its case. Quotes that don't pair up count as ordinary characters. In Shift_JIS the 61
        // after 83 is half of a character and must stay, while the ASCII module steps byte by byte
        // and turns it into 41.
        std::string mExpected;
    } kCases[] = {
        {&mtclAscii, "emp", "EMP"},
        {&mtclAscii, "\"Emp\"", "Emp"},
        {&mtclAscii, "'x'", "x"},
        {&mtclAscii, "\"\"", ""},
        {&mtclAscii, "\"Emp'", "\"EMP'"},
        {&mtclAscii, "a_b1", "A_B1"},
        {&mtclShiftJIS, "\x83\x61z", "\x83\x61Z"},
        {&mtclAscii, "\x83\x61z", "\x83\x41Z"},
        {&mtclUTF8, "\xC3\xA9t\xC3\xA9", "\xC3\xA9T\xC3\xA9"},
    };
    for (const auto &c : kCases) {
        // The extra byte is for the terminator, and the '#' fill would show up in the result if it
        // were not written.
        std::vector<char> sOut(c.mName.size() + 1, '#');
        EXPECT_EQ(mtlMakeNameInSQL(c.mModule, sOut.data(), c.mName.data(), static_cast<int32_t>(c.mName.size())), 0);
        EXPECT_EQ(std::string(sOut.data()), c.mExpected) << c.mName;
    }
    char sOut[4] = "abc";
    // A negative length is refused before anything is written. A null name counts as empty, even
    // with a length of 3, and succeeds.
    EXPECT_EQ(mtlMakeNameInSQL(&mtclAscii, sOut, "x", -1), -1);
    EXPECT_STREQ(sOut, "abc") << "nothing written";
    EXPECT_EQ(mtlMakeNameInSQL(&mtclAscii, sOut, nullptr, 3), 0);
    EXPECT_STREQ(sOut, "");

    char sFunc[8];
    // This variant keeps the quotes of a quoted name, where mtlMakeNameInSQL removes them. An
    // unquoted name is still raised to upper case.
    mtlMakeNameInFunc(&mtclAscii, sFunc, "\"Emp\"", 5);
    EXPECT_STREQ(sFunc, "\"Emp\"");
    mtlMakeNameInFunc(&mtclAscii, sFunc, "emp", 3);
    EXPECT_STREQ(sFunc, "EMP");
}

TEST(MtlNames, QuotedNamesDoubleEmbeddedQuotes)
{
    const struct {
        std::string mName;
        std::string mExpected;
    } kCases[] = {
        {"emp", "\"emp\""},
        {"\"Emp\"", "\"Emp\""},
        {"'x'", "'x'"},
        {"a\"b", "\"a\"\"b\""},
        {"\"", "\"\"\"\""},
        {"", "\"\""},
    };
    for (const auto &c : kCases) {
        // The worst case is a name made up of quotes: each one doubles, and two outer quotes and
        // the terminator come on top, hence 2n + 3. A single quote gives four characters and needs
        // all 5 bytes.
        std::vector<char> sOut(2 * c.mName.size() + 3, '#');
        mtlMakeQuotedName(sOut.data(), c.mName.data(), static_cast<int32_t>(c.mName.size()));
        EXPECT_EQ(std::string(sOut.data()), c.mExpected) << c.mName;
    }
    // Both ends must be the same kind of quote, and they must be two separate characters, so a
    // lone quote is not a quoted name. That is why it is wrapped and doubled in the table above.
    EXPECT_EQ(mtlIsQuotedName("\"a\"", 3), 1);
    EXPECT_EQ(mtlIsQuotedName("'a'", 3), 1);
    EXPECT_EQ(mtlIsQuotedName("\"a'", 3), 0);
    EXPECT_EQ(mtlIsQuotedName("\"", 1), 0);
    EXPECT_EQ(mtlIsQuotedName(nullptr, 2), 0);
}

TEST(MtlCase, Utf16UpperAndLower)
{
    const struct {
        uint16_t mUnit, mUpper, mLower;
    } kCases[] = {
        {0x00E9, 0x00C9, 0x00E9}, {0x00C9, 0x00C9, 0x00E9}, {0x0061, 0x0041, 0x0061}, {0xAC00, 0xAC00, 0xAC00},
        {0x00DF, 0x00DF, 0x00DF}, {0x1E9E, 0x1E9E, 0x1E9E}, {0x0130, 0x0130, 0x0069}, {0x0131, 0x0049, 0x0131},
        {0x03A3, 0x03A3, 0x03C3}, {0x0430, 0x0410, 0x0430}, {0x10A0, 0x10A0, 0x2D00}, {0x2D25, 0x10C5, 0x2D25}, {0x2D26, 0x2D26, 0x2D26},
    };
    for (const auto &c : kCases) {
        // The functions work on two bytes with the high one first, whatever the machine's own
        // order, so the unit is split and put together by hand.
        const uint8_t sIn[2] = {static_cast<uint8_t>(c.mUnit >> 8), static_cast<uint8_t>(c.mUnit)};
        uint8_t sOut[2];
        mtlGetUTF16UpperStr(sOut, sIn);
        EXPECT_EQ((sOut[0] << 8) | sOut[1], c.mUpper) << std::hex << c.mUnit;
        mtlGetUTF16LowerStr(sOut, sIn);
        EXPECT_EQ((sOut[0] << 8) | sOut[1], c.mLower) << std::hex << c.mUnit;
    }
}

TEST(MtlCase, GeneratorReproducesTheTable)
{
    // The script needs python3 and the system's Unicode data. Where either is absent the test is
    // skipped, so a machine without them doesn't report a failure.
    if (std::system("test -r /usr/share/unicode/UnicodeData.txt && command -v python3 >/dev/null") != 0) {
        GTEST_SKIP() << "python3 or the Unicode character data is not installed";
    }
    std::string sCommand = std::string("python3 ") + ZEPH_SOURCE_DIR + "/scripts/gen/gen_utf16_case.py --check";
    EXPECT_EQ(std::system(sCommand.c_str()), 0);
}

}  // namespace

namespace {

// Every one- and two-byte sequence that the converter reads as one whole character
// must step as one well-formed character of the same length.
TEST(MtlNextChar, AgreesWithTheConverterOnWholeCharacters)
{
    // Sequences the converter reads but the stepper refuses on purpose.
    std::map<const mtlModule *, std::set<std::string>> kIntended = {
        {&mtclEUCJP, {"single 127"}},  // DEL is no EUC-JP character for the stepper
        // The user-defined area of Windows-31J (leads F0-F9) converts, but the stepper
        // takes those leads as invalid.
        {&mtclMS932, {"lead 240", "lead 241", "lead 242", "lead 243", "lead 244", "lead 245", "lead 246",
                      "lead 247", "lead 248", "lead 249"}},
    };
    // The list ends with a null entry and is read directly, so the registry needn't be started for
    // this test.
    const mtlModule *const *sModule = mtlModules;
    for (; *sModule != nullptr; sModule++) {
        const mtlModule &m = **sModule;
        const int32_t sSet = mtlGetIdnCharSet(&m);
        // UTF-16 is the target of the conversions used here, so it has no converter to itself to
        // compare with.
        if (sSet == VQI_CONV_UTF16) {
            continue;
        }
        const vqiConvFunc sToUtf16 = gConvModule[sSet][VQI_CONV_UTF16].mFirst;
        int sChecked = 0;
        std::set<std::string> sDisagree;
        for (int sLength = 1; sLength <= 2; sLength++) {
            // Runs through 256 single bytes and then 65536 pairs. For a single byte both places
            // hold the same value, but the length passed on keeps the second one out of use.
            for (int sCode = 0; sCode < (1 << (8 * sLength)); sCode++) {
                uint8_t sText[2] = {static_cast<uint8_t>(sLength == 2 ? sCode >> 8 : sCode),
                                    static_cast<uint8_t>(sCode)};
                uint8_t sOut[8];
                int32_t sAdvance = 0;
                // Skips what the converter rejects and what it reads with fewer bytes than
                // offered. Thus "AB" is passed over as a pair, since "A" alone is already a
                // character.
                if (sToUtf16(sText, sLength, &sAdvance, sOut, sizeof(sOut)) < 0 || sAdvance != sLength) {
                    continue;
                }
                uint8_t *sPosition = sText;
                if (m.nextCharPtr(&sPosition, sText + sLength) != MTL_NEXT_CHAR_OK || sPosition != sText + sLength) {
                    // Pairs are recorded by their lead byte, so a whole refused row such as F0 40,
                    // F0 41 and on shows up as the one entry "lead 240".
                    sDisagree.insert(sLength == 1 ? "single " + std::to_string(sText[0]) : "lead " + std::to_string(sText[0]));
                }
                sChecked++;
            }
        }
        // Guards against an empty comparison: if the converter rejected nearly everything, the set
        // of disagreements would be empty and look like success.
        EXPECT_GT(sChecked, 100) << m.mNames->mString;
        // Looking up a module without an entry adds an empty set, which means no disagreement is
        // allowed. The sets must be equal, so an intended exception that no longer occurs fails as
        // well.
        EXPECT_EQ(sDisagree, kIntended[&m]) << m.mNames->mString;
    }
}

TEST(MtlRegistryStart, LookupFailuresRaiseTheLanguageError)
{
    ASSERT_EQ(mtlInitialize("UTF8", 1), 0);
    const mtlModule *sFound = nullptr;
    vqiClearError();
    // An overlong name must fail with the same error as an unknown id, and not with one of its
    // own.
    EXPECT_EQ(mtlModuleByName(&sFound, std::string(300, 'x').c_str(), 300), -1);
    EXPECT_EQ(vqiGetErrorCode(), 0x21007007u);
    // Without this clearing, the next check could pass on the code left by the lookup by name.
    vqiClearError();
    EXPECT_EQ(mtlModuleById(&sFound, 1), -1);
    EXPECT_EQ(vqiGetErrorCode(), 0x21007007u);
    EXPECT_EQ(mtlFinalize(), 0);
}

}  // namespace
