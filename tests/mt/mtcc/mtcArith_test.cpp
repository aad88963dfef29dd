// Decimal arithmetic on stored numeric bytes: every worked example of the operations,
// byte for byte, with their errors; the modulo refusal; precision and scale; the
// same-image test; the type layer's start and stop and the column type test.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/vqi/vqi.h"
#include "mt/mtcc/mtc.h"
#include "mt/mtcl/mtl.h"
#include "support/zeph_test_text.h"

namespace {

using zeph::test::errorText;
using zeph::test::hexOf;

// "02 C1 01" to bytes.
mtdNumericValue fromHex(const std::string &aHex)
{
    // Zeroed first, so digits the text does not give are zero and not leftovers.
    mtdNumericValue sValue{};
    // The length byte is the first member, and the sign, exponent and digits are written straight
    // on from it. The first byte of the text therefore has to be the right length: it is taken as
    // given, not counted.
    uint8_t        *sBytes = &sValue.mLength;
    uint32_t        n      = 0;
    // Moves three characters at a time, two digits and a blank. "02 C1 01" is read at positions 0,
    // 3 and 6.
    for (size_t i = 0; i + 1 < aHex.size() + 1 && i < aHex.size(); i += 3) {
        sBytes[n++] = (uint8_t)std::stoul(aHex.substr(i, 2), nullptr, 16);
    }
    return sValue;
}

// aByte repeated aCount times, each followed by a space.
std::string rep(const char *aByte, int aCount)
{
    std::string s;
    for (int i = 0; i < aCount; i++) {
        // Leaves a blank at the end so that more bytes can follow directly in a table entry;
        // trimmed() removes it where nothing follows.
        s += std::string(aByte) + " ";
    }
    return s;
}

std::string trimmed(std::string aText)
{
    while (!aText.empty() && aText.back() == ' ') {
        aText.pop_back();
    }
    return aText;
}

using ArithFunc = int32_t (*)(mtdNumericValue *, uint32_t, const mtdNumericValue *, const mtdNumericValue *);

// One operation with its operands and expected outcome as text. The sign in mOp is used only in
// the failure message, and run() does not look at mExpect.
struct ArithCase {
    ArithFunc   mFunc;
    const char *mOp;
    std::string mFirst;
    std::string mSecond;
    std::string mExpect;  // result bytes, or "ERR code"
};

std::string run(const ArithCase &aCase)
{
    mtdNumericValue sFirst  = fromHex(trimmed(aCase.mFirst));
    mtdNumericValue sSecond = fromHex(trimmed(aCase.mSecond));
    // The longest value takes 22 bytes, a length byte and 21 more, so the buffer has room to
    // spare.
    uint8_t         sBuffer[32];
    // The filler makes a result byte that was counted in the length but never written show up as
    // EE.
    memset(sBuffer, 0xEE, sizeof(sBuffer));
    mtdNumericValue *sResult = reinterpret_cast<mtdNumericValue *>(sBuffer);
    vqiClearError();
    if (aCase.mFunc(sResult, 38, &sFirst, &sSecond) != 0) {
        return errorText();
    }
    // Prints exactly the bytes the result claims to have: a null gives "00" alone, and a length of
    // 15 hexadecimal gives 22 bytes.
    return hexOf(sBuffer, 1u + sResult->mLength);
}

TEST(NumericArithmetic, WorkedExamplesGiveTheirBytes)
{
    // Short names keep a table row on one line.
    const auto A = mtcAddFloat;
    const auto S = mtcSubtractFloat;
    const auto M = mtcMultiplyFloat;
    const auto D = mtcDivideFloat;
    // In the stored form 1 is C1 01 and -1 is 3F 62: the lead byte is taken from 100 hexadecimal
    // and the digit from 99. 100 - 0.01 gives C1 63 63, which is 99.99. A value holds twenty
    // base-100 digits, so 1 + 100^-19 (AE 01) just fits and 100^-20 (AD 01) is lost. Results too
    // large are errors, results too small become zero, and a null operand gives null. A divisor
    // whose digits are all zero counts as zero even without the lead byte 80.
    const ArithCase sCases[] = {
        // Addition and subtraction.
        {A, "+", "02 C1 01", "02 C1 02", "02 C1 03"},
        {A, "+", "02 C0 32", "02 C0 32", "02 C1 01"},
        {A, "+", "02 40 31", "02 40 31", "02 3F 62"},
        {A, "+", "02 3F 62", "02 C1 01", "01 80"},
        {S, "-", "02 C1 01", "02 C1 01", "01 80"},
        {S, "-", "01 80", "02 C1 01", "02 3F 62"},
        {S, "-", "01 80", "03 3F 57 31", "03 C1 0C 32"},
        {S, "-", "02 C2 01", "02 C0 01", "03 C1 63 63"},
        {S, "-", "02 C0 01", "02 C2 01", "03 3F 00 00"},
        {A, "+", "04 C2 01 17 2D", "04 3E 62 4C 37", "02 C0 01"},
        {A, "+", "02 C1 01", "02 AE 01", "15 C1 01 " + rep("00", 18) + "01"},
        {S, "-", "02 C1 01", "02 AE 01", "14 C0 " + rep("63", 19)},
        {S, "-", "02 C1 01", "02 AD 01", "02 C1 01"},
        {A, "+", "02 C1 01", "02 AB 01", "02 C1 01"},
        {A, "+", "15 C1 63 " + rep("00", 18) + "01", "02 C1 01", "15 C2 01 " + rep("00", 19)},
        {S, "-", "02 C1 01", "04 AF 05 00 07", "13 C0 " + rep("63", 17) + "5F"},
        {A, "+", "02 FF 63", "02 FF 01", "ERR 21010010"},
        {S, "-", "02 FF 63", "02 01 62", "ERR 21010010"},
        {A, "+", "00", "02 C1 01", "00"},
        {S, "-", "02 C1 01", "00", "00"},
        {A, "+", "01 80", "03 C1 0C 00", "03 C1 0C 00"},  // not canonical, copied as it is
        // Two negatives just below the top exponent fit: -0.50 - 0.49 (x 100^63).
        {A, "+", "02 01 31", "02 01 32", "02 01 00"},
        // Cancelling below the smallest exponent gives zero.
        {S, "-", "03 81 01 01", "03 81 01 00", "01 80"},
        // Multiplication.
        {M, "x", "02 C1 0C", "02 C1 0C", "03 C2 01 2C"},
        {M, "x", "02 40 31", "02 C0 32", "02 40 4A"},
        {M, "x", "02 40 31", "02 40 31", "02 C0 19"},
        {M, "x", "15 C1 " + rep("63", 20), "15 C1 " + rep("63", 20), "15 C2 " + rep("63", 19) + "62"},
        {M, "x", "02 E0 01", "02 E0 01", "02 FF 01"},
        {M, "x", "02 A1 01", "02 A0 01", "01 80"},
        {M, "x", "00", "02 C1 01", "00"},
        // Division.
        {D, "/", "02 C1 01", "02 C1 03", "15 C0 " + rep("21", 20)},
        {D, "/", "02 3F 62", "02 C1 03", "15 40 " + rep("42", 20)},
        {D, "/", "02 C1 01", "02 C1 07", "15 C0 0E 1C 39 0E 1C 39 0E 1C 39 0E 1C 39 0E 1C 39 0E 1C 39 0E 1C"},
        {D, "/", "02 C2 01", "02 C1 04", "02 C1 19"},
        {D, "/", "02 81 0A", "02 C1 0A", "02 81 01"},
        {D, "/", "02 FF 0A", "02 C0 0A", "ERR 21010010"},
        {D, "/", "02 C1 01", "01 80", "ERR 21016014"},
        {D, "/", "02 C1 01", "02 C1 00", "ERR 21016014"},
        {D, "/", "01 80", "02 C1 05", "01 80"},
        {D, "/", "00", "02 C1 05", "00"},
        {D, "/", "02 C1 05", "00", "00"},
        {D, "/", "02 C1 01", "0A C1 01 00 00 00 00 00 00 00 01", "11 C0 " + rep("63", 8) + rep("00", 7) + "01"},
    };
    for (const ArithCase &sCase : sCases) {
        EXPECT_EQ(run(sCase), trimmed(sCase.mExpect)) << sCase.mFirst << sCase.mOp << " " << sCase.mSecond;
    }

    // -0.935695 / (1 + 10^-16): 19 digits, ending as the Part's trial digits leave them.
    std::string sQuotient = run({D, "/", "04 43 06 2B 04", "0A C1 01 00 00 00 00 00 00 00 01", ""});
    // The first two characters are the length byte: 14 hexadecimal is 20, one lead byte and
    // nineteen digits.
    EXPECT_EQ(sQuotient.substr(0, 2), "14") << sQuotient;
    // Three bytes in hexadecimal with two blanks between them make eight characters, so this
    // compares the last three digits only.
    EXPECT_EQ(sQuotient.substr(sQuotient.size() - 8), "06 2B 04") << sQuotient;
}

TEST(NumericArithmetic, ModuloIsRefusedAndWritesNothing)
{
    // Both operands are ordinary values, 7 and 3, so the refusal cannot come from a null or from a
    // zero divisor.
    mtdNumericValue sFirst  = fromHex("02 C1 07");
    mtdNumericValue sSecond = fromHex("02 C1 03");
    mtdNumericValue sResult;
    // A known pattern in the result shows whether the refused call wrote its length or lead byte.
    memset(&sResult, 0x5A, sizeof(sResult));
    vqiClearError();
    EXPECT_EQ(mtcModFloat(&sResult, 38, &sFirst, &sSecond), -1);
    EXPECT_EQ(vqiGetErrorCode(), MTC_ERR_NOT_APPLICABLE);
    EXPECT_EQ(sResult.mLength, 0x5A);
    EXPECT_EQ(sResult.mSignExponent, 0x5A);
}

TEST(NumericPrecision, PrecisionAndScaleOfValues)
{
    struct Case {
        std::string mValue;
        int32_t     mPrecision;
        int32_t     mScale;
    };
    // Trailing zeros do not count as digits: 50 has precision 1 and scale -1, and 1e125 has scale
    // -125. The last entry is 11 followed by eighteen pairs of 01 and a 10. That is 39 digits with
    // 37 after the point, so precision is held at 38 and the scale drops along with it to 36.
    const Case sCases[] = {
        {"03 C1 0C 32", 3, 1},     {"03 3F 57 31", 3, 1},  {"02 BF 0A", 1, 3},  {"02 C1 05", 1, 0},
        {"02 C1 32", 1, -1},       {"02 FF 0A", 1, -125},  {"03 C2 01 17", 3, 0}, {"02 C0 05", 1, 2},
        {"00", 1, 0},              {"01 80", 1, 0},
        {"15 C1 0B " + rep("01", 18) + "0A", 38, 36},
    };
    for (const Case &sCase : sCases) {
        mtdNumericValue sValue     = fromHex(trimmed(sCase.mValue));
        // Preset to a value no entry expects, so an output left unwritten fails the comparison.
        int32_t         sPrecision = -7;
        int32_t         sScale     = -7;
        EXPECT_EQ(mtcGetPrecisionScaleFloat(&sValue, &sPrecision, &sScale), 0);
        EXPECT_EQ(sPrecision, sCase.mPrecision) << sCase.mValue;
        EXPECT_EQ(sScale, sCase.mScale) << sCase.mValue;
    }
}

TEST(NumericPrecision, SameImageThroughTheModule)
{
    // The module's null test and size decide: two NULLs are alike whatever else they hold.
    const mtdModule &sModule = mtcdDate;
    mtdDateValue     sDate1  = mtcdDateNull;
    mtdDateValue     sDate2  = mtcdDateNull;
    EXPECT_TRUE(mtcIsSamePhysicalImageByModule(&sModule, &sDate1, &sDate2));
    // A single changed field makes the second date a real value, so it can no longer match the
    // null one.
    sDate2.mYear = 2020;
    EXPECT_FALSE(mtcIsSamePhysicalImageByModule(&sModule, &sDate1, &sDate2));
    // A plain copy gives two equal values that are not null, so here the bytes themselves are
    // compared.
    sDate1 = sDate2;
    EXPECT_TRUE(mtcIsSamePhysicalImageByModule(&sModule, &sDate1, &sDate2));
    sDate1.mMinSecMic = 1;
    EXPECT_FALSE(mtcIsSamePhysicalImageByModule(&sModule, &sDate1, &sDate2));
}

TEST(TypeLayerStart, ColumnsOfTheSameType)
{
    // Both start zeroed, so fields this test does not set are equal and cannot decide the answer.
    mtcColumn a{};
    mtcColumn b{};
    a.module    = &mtcdNumeric;
    b.module    = &mtcdNumeric;
    a.flag      = 2;
    b.flag      = 2;
    a.precision = b.precision = 10;
    a.scale     = 2;
    b.scale     = 2;
    EXPECT_EQ(mtcIsSameType(&a, &b), 1);
    // From here one field at a time is made different and put back before the next, so each
    // refusal has a single cause.
    b.scale = 3;
    EXPECT_EQ(mtcIsSameType(&a, &b), 0);
    b.scale = 2;
    b.flag  = 1;
    EXPECT_EQ(mtcIsSameType(&a, &b), 0);
    b.flag   = 2;
    // Flag, precision and scale agree again, so only the module tells the two columns apart.
    b.module = &mtcdFloat;
    EXPECT_EQ(mtcIsSameType(&a, &b), 0);
}

bool registriesBuilt()
{
    const mtdModule *sModule  = nullptr;
    const mtlModule *sLang    = nullptr;
    // A lookup fails while its registry is not built, so its return code serves as the test for
    // that.
    bool             sTypes   = mtdModuleById(&sModule, 9) == 0;
    bool             sLangs   = mtlModuleByName(&sLang, "UTF8", 4) == 0;
    // Types and languages must come and go together. A half-built state is reported here, and the
    // caller then gets the answer for the types.
    EXPECT_EQ(sTypes, sLangs);
    return sTypes;
}

TEST(TypeLayerStart, TwoStartsAndTwoStopsBuildOnce)
{
    EXPECT_EQ(mtcFinalizeForClient(), 0);  // a stop without a start changes nothing
    EXPECT_EQ(mtcGetInitCount(), 0);
    // Also shows that no earlier test in this process left a start open, which the counts below
    // depend on.
    EXPECT_FALSE(registriesBuilt());

    ASSERT_EQ(mtcInitializeForClient("UTF8"), 0);
    EXPECT_TRUE(registriesBuilt());
    EXPECT_EQ(mtdGetNumberOfModules(), 27u);
    // Another character set name is accepted while the layer is up; the start is counted, so it
    // needs a stop of its own.
    ASSERT_EQ(mtcInitializeForClient("ASCII"), 0);
    EXPECT_EQ(mtcGetInitCount(), 2);
    EXPECT_EQ(mtcFinalizeForClient(), 0);
    // The first stop only lowers the count from 2 to 1. The registries must last until the second
    // one.
    EXPECT_TRUE(registriesBuilt());
    EXPECT_EQ(mtcFinalizeForClient(), 0);
    EXPECT_EQ(mtcGetInitCount(), 0);
    EXPECT_FALSE(registriesBuilt());
}

TEST(TypeLayerStart, FailedStartLeavesNothingAndCanBeRetried)
{
    vqiClearError();
    // An unknown character set makes the start fail. It must take back what it had built and not
    // be counted, so no stop follows it.
    EXPECT_EQ(mtcInitializeForClient("NO-SUCH-SET"), -1);
    EXPECT_EQ(vqiGetErrorCode(), 0x21007007u);
    EXPECT_EQ(mtcGetInitCount(), 0);  // the mutex is free again: this call takes it
    EXPECT_FALSE(registriesBuilt());

    // Remains of the failed attempt, such as a half-filled registry, would get in the way of this
    // start.
    ASSERT_EQ(mtcInitializeForClient("UTF16"), 0);
    EXPECT_TRUE(registriesBuilt());
    EXPECT_EQ(mtcFinalizeForClient(), 0);
    EXPECT_FALSE(registriesBuilt());
}

TEST(TypeLayerStart, ManyThreadsStartAndStopTogether)
{
    // Threads add up their failures in an atomic, and the main thread checks the sum once after
    // the joins.
    std::atomic<int32_t>     sFailures{0};
    std::vector<std::thread> sThreads;
    for (int t = 0; t < 8; t++) {
        sThreads.emplace_back([&sFailures] {
            for (int i = 0; i < 50; i++) {
                if (mtcInitializeForClient("UTF8") != 0) {
                    sFailures++;
                    // A start that failed was not counted. Stopping after it would use up the
                    // start of another thread and could tear the registry down under it.
                    continue;
                }
                const mtdModule *sModule = nullptr;
                // The address is compared as well, since a lookup must hand out the one shared
                // module and not a copy.
                if (mtdModuleByName(&sModule, "DATE", 4) != 0 || sModule != &mtcdDate) {
                    sFailures++;
                }
                if (mtcFinalizeForClient() != 0) {
                    sFailures++;
                }
            }
        });
    }
    // One start held for the whole run keeps the registry alive for every lookup.
    ASSERT_EQ(mtcInitializeForClient("UTF8"), 0);
    for (auto &sThread : sThreads) {
        sThread.join();
    }
    // The eight threads made up to 400 starts, each matched by a stop, so only the start held here
    // may remain. A lost update of the count would show as another number.
    EXPECT_EQ(mtcGetInitCount(), 1);
    EXPECT_EQ(mtcFinalizeForClient(), 0);
    EXPECT_EQ(sFailures.load(), 0);
    // The last stop brings the count back to zero, as the tests that check it at their beginning
    // expect.
    EXPECT_EQ(mtcGetInitCount(), 0);
}

}  // namespace
