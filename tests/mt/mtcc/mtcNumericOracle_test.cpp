// Numeric reading, rounding and integer conversion checked against an exact decimal
// oracle: numeric_oracle.py (Python's decimal module) generates a few thousand cases
// with their expected bytes, and every case goes through the library here. The same
// texts also go through the canonical 21-byte form, which must agree byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/vqi/vqi.h"
#include "mt/mta/mta.h"
#include "mt/mtcc/mtc.h"

namespace {

// A Python script, looked up beside this source through __FILE__, prints cases as lines of fields
// separated by bars, and the library must reproduce each expected result. The suite's set-up runs
// it once and keeps the split lines in a shared list; every test then picks its own by the kind
// letter in the first field. Stored numerics travel as hex that begins with their length byte,
// which fromHex and toHex translate. An expected "OVF" means that the call must return -1 with the
// overflow code of the function under test.
std::string sourceDir()
{
    std::string sFile = __FILE__;
    return sFile.substr(0, sFile.find_last_of('/'));
}

// An empty field between two bars is kept, but one after the last bar is lost, so a line must not
// end in an empty field or the field count checks fail. An empty line gives no fields at all.
std::vector<std::string> split(const std::string &aLine)
{
    std::vector<std::string> sFields;
    std::stringstream        sStream(aLine);
    std::string              sField;
    while (std::getline(sStream, sField, '|')) {
        sFields.push_back(sField);
    }
    return sFields;
}

std::string toHex(const mtdNumericValue &aValue)
{
    static const char *sDigits = "0123456789ABCDEF";
    const uint8_t     *sBytes  = &aValue.mLength;
    std::string        sOut;
    // The loop includes index mLength because the length byte itself is printed first: a length of
    // 2 gives three bytes, or six digits. The second bound stops a wrong length from running on.
    for (uint32_t i = 0; i <= aValue.mLength && i < MTD_NUMERIC_SIZE_MAXIMUM; i++) {
        sOut += sDigits[sBytes[i] >> 4];
        sOut += sDigits[sBytes[i] & 15];
    }
    return sOut;
}

// The first pair of digits becomes the length byte and is taken as given, not checked against the
// digits that follow. Bytes without digits stay zero.
mtdNumericValue fromHex(const std::string &aHex)
{
    mtdNumericValue sValue{};
    uint8_t        *sBytes = &sValue.mLength;
    for (size_t i = 0; i + 1 < aHex.size() && i / 2 < MTD_NUMERIC_SIZE_MAXIMUM; i += 2) {
        sBytes[i / 2] = (uint8_t)std::stoul(aHex.substr(i, 2), nullptr, 16);
    }
    return sValue;
}

std::vector<std::vector<std::string>> oracleCases()
{
    // The quotes keep a source path with blanks together as one shell word.
    std::string sCommand = "python3 '" + sourceDir() + "/numeric_oracle.py' 1500";
    FILE       *sPipe    = popen(sCommand.c_str(), "r");
    std::vector<std::vector<std::string>> sCases;
    // Without a pipe the list is just empty. A missing interpreter ends the same way, as the shell
    // starts but prints no cases; the size checks in the tests turn that into a failure.
    if (sPipe == nullptr) {
        return sCases;
    }
    // A line has to fit in 511 characters with its newline, or fgets would deliver it in pieces
    // that are taken for separate cases.
    char sLine[512];
    while (fgets(sLine, sizeof(sLine), sPipe) != nullptr) {
        std::string sText(sLine);
        // A carriage return left here would stick to the last field, the expected result, and
        // break its comparison.
        while (!sText.empty() && (sText.back() == '\n' || sText.back() == '\r')) {
            sText.pop_back();
        }
        sCases.push_back(split(sText));
    }
    pclose(sPipe);
    return sCases;
}

class NumericOracle : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sCases = new std::vector<std::vector<std::string>>(oracleCases()); }
    static void TearDownTestSuite()
    {
        delete sCases;
        sCases = nullptr;
    }

    // Returns copies, so a test may keep its selection in a local sCases that hides the shared
    // list. The list exists only between set-up and tear-down.
    static std::vector<std::vector<std::string>> casesOf(const std::string &aKind)
    {
        std::vector<std::vector<std::string>> sOut;
        for (const auto &sCase : *sCases) {
            // Blank lines have no field 0, so emptiness is tested first.
            if (!sCase.empty() && sCase[0] == aKind) {
                sOut.push_back(sCase);
            }
        }
        return sOut;
    }

    static std::vector<std::vector<std::string>> *sCases;
};

std::vector<std::vector<std::string>> *NumericOracle::sCases = nullptr;

TEST_F(NumericOracle, TextToNumericAgreesWithDecimalRounding)
{
    auto sCases = casesOf("N");
    // With no cases the loop below would pass without testing anything.
    ASSERT_GT(sCases.size(), 1000u) << "the oracle script did not run";
    for (const auto &sCase : sCases) {
        // The fields are kind, text, the maximum size handed to the maker, and the expected bytes.
        ASSERT_EQ(sCase.size(), 4u);
        const std::string &sText    = sCase[1];
        uint32_t           sMaximum = (uint32_t)std::stoul(sCase[2]);
        const std::string &sExpect  = sCase[3];
        mtdNumericValue    sValue{};

        vqiClearError();
        int32_t sRc = mtcMakeNumeric(&sValue, sMaximum, (const uint8_t *)sText.data(), (uint32_t)sText.size());
        if (sExpect == "OVF") {
            EXPECT_EQ(sRc, -1) << sText << " max " << sMaximum;
            EXPECT_EQ(vqiGetErrorCode(), MTC_ERR_VALUE_OVERFLOW) << sText;
        } else {
            ASSERT_EQ(sRc, 0) << sText << " max " << sMaximum;
            EXPECT_EQ(toHex(sValue), sExpect) << sText << " max " << sMaximum;
            EXPECT_EQ(vqiGetErrorCode(), 0x42000000u) << sText;
        }
    }
}

TEST_F(NumericOracle, CanonicalFormReadsTheSameTextsToTheSameValue)
{
    for (const auto &sCase : casesOf("N")) {
        if (sCase[2] != "20") {
            continue;  // the canonical form always keeps 20 digit bytes
        }
        const std::string &sText = sCase[1];
        mtaTNumericValue   sForm{};

        vqiClearError();
        // The narrowing to 16 bits loses nothing, as the text came from a line of under 512
        // characters.
        int32_t sRc = mtaTNumeric4(&sForm, (const uint8_t *)sText.data(), (uint16_t)sText.size());
        if (sCase[3] == "OVF") {
            EXPECT_EQ(sRc, -1) << sText;
            // The same overflow has a different code here than from mtcMakeNumeric.
            EXPECT_EQ(vqiGetErrorCode(), MTA_ERR_OUT_OF_RANGE) << sText;
            continue;
        }
        ASSERT_EQ(sRc, 0) << sText;
        EXPECT_EQ(vqiGetErrorCode(), 0x42000000u) << "a successful read left an error: " << sText;

        mtdNumericValue sValue{};
        // Only the address of the sign byte is passed and no length, so the conversion has to work
        // out the stored length, which toHex prints first.
        mtcMakeNumeric2(&sValue, &sForm.mSignExponent);
        EXPECT_EQ(toHex(sValue), sCase[3]) << sText;

        // Exact text and back gives the same form.
        uint8_t     sBuffer[2 + 80];
        mtaVarchar *sVarchar = (mtaVarchar *)sBuffer;
        ASSERT_EQ(mtaVarcharExact2(sVarchar, 80, &sForm), 0) << sText;
        // The length is stored high byte first; joining it by hand works on any byte order. Bytes
        // 00 and 29 in hex mean 41 characters.
        uint16_t         sLength = (uint16_t)((sVarchar->mLength[0] << 8) | sVarchar->mLength[1]);
        mtaTNumericValue sAgain{};
        ASSERT_EQ(mtaTNumeric4(&sAgain, sVarchar->mValue, sLength), 0)
            << std::string((const char *)sVarchar->mValue, sLength);
        EXPECT_EQ(memcmp(&sAgain, &sForm, sizeof(sForm)), 0)
            << sText << " -> " << std::string((const char *)sVarchar->mValue, sLength);

        // Stored value to the form and back is the identity.
        mtaTNumericValue sFromStored{};
        mtdNumericValue  sBack{};
        // This direction does need the length, since a stored value may hold fewer digit bytes
        // than the form's 20.
        ASSERT_EQ(mtaTNumeric3(&sFromStored, &sValue.mSignExponent, sValue.mLength), 0);
        mtcMakeNumeric2(&sBack, &sFromStored.mSignExponent);
        EXPECT_EQ(toHex(sBack), toHex(sValue)) << sText;
    }
}

TEST_F(NumericOracle, CanonizeAgreesWithDecimalQuantize)
{
    auto sCases = casesOf("C");
    ASSERT_GT(sCases.size(), 1000u);
    for (const auto &sCase : sCases) {
        ASSERT_EQ(sCase.size(), 5u);
        mtdNumericValue sSource    = fromHex(sCase[1]);
        int32_t         sPrecision = std::stoi(sCase[2]);
        int32_t         sScale     = std::stoi(sCase[3]);
        const std::string &sExpect = sCase[4];
        mtdNumericValue sResult{};
        // 9 is neither of the two legal answers, so a call that never sets the flag fails.
        uint8_t         sChanged = 9;

        vqiClearError();
        int32_t sRc = mtcNumericCanonize(&sSource, &sResult, sPrecision, sScale, &sChanged);
        std::string sWhat = sCase[1] + " (" + sCase[2] + "," + sCase[3] + ")";
        if (sExpect == "OVF") {
            EXPECT_EQ(sRc, -1) << sWhat;
            EXPECT_EQ(vqiGetErrorCode(), MTC_ERR_VALUE_OVERFLOW) << sWhat;
            // The flag has to be 1 even when the call fails.
            EXPECT_EQ(sChanged, 1) << sWhat;
        } else if (sExpect == "U") {
            // For U only the return code and the flag are checked, so nothing is promised about
            // sResult when the flag is 0.
            EXPECT_EQ(sRc, 0) << sWhat;
            EXPECT_EQ(sChanged, 0) << sWhat;
        } else {
            EXPECT_EQ(sRc, 0) << sWhat;
            EXPECT_EQ(sChanged, 1) << sWhat;
            EXPECT_EQ(toHex(sResult), sExpect) << sWhat;
        }
    }
}

TEST_F(NumericOracle, NumericToIntegerTruncatesAndChecksTheRange)
{
    auto sCases = casesOf("L");
    ASSERT_GT(sCases.size(), 1000u);
    for (const auto &sCase : sCases) {
        ASSERT_EQ(sCase.size(), 3u);
        mtdNumericValue sValue  = fromHex(sCase[1]);
        int64_t         sResult = 0;

        int32_t sRc = mtcNumeric2Slong(&sResult, &sValue);
        if (sCase[2] == "OVF") {
            EXPECT_EQ(sRc, -1) << sCase[1];
            EXPECT_EQ(vqiGetErrorCode(), MTC_ERR_VALUE_OVERFLOW) << sCase[1];
        } else {
            ASSERT_EQ(sRc, 0) << sCase[1];
            // The expected text is a whole number already cut towards zero and must fit 64 bits,
            // or std::stoll throws.
            EXPECT_EQ(sResult, std::stoll(sCase[2])) << sCase[1];
        }
    }
}

TEST_F(NumericOracle, RoundToPlacesAgreesWithDecimalQuantize)
{
    auto sCases = casesOf("R");
    ASSERT_GT(sCases.size(), 1000u);
    for (const auto &sCase : sCases) {
        ASSERT_EQ(sCase.size(), 4u);
        mtdNumericValue sValue  = fromHex(sCase[1]);
        // The number of places is itself a stored numeric, not an int, because mtcRoundFloat takes
        // it in that form.
        mtdNumericValue sPlaces = fromHex(sCase[2]);
        mtdNumericValue sResult{};

        int32_t sRc = mtcRoundFloat(&sResult, &sValue, &sPlaces);
        if (sCase[3] == "OVF") {
            EXPECT_EQ(sRc, -1) << sCase[1] << " places " << sCase[2];
            EXPECT_EQ(vqiGetErrorCode(), MTC_ERR_VALUE_OVERFLOW);
        } else {
            ASSERT_EQ(sRc, 0) << sCase[1] << " places " << sCase[2];
            EXPECT_EQ(toHex(sResult), sCase[3]) << sCase[1] << " places " << sCase[2];
        }
    }
}

}  // namespace

namespace {

// The same number without trailing fill bytes (0 in positive, 99 in negative values).
std::string canonicalHex(mtdNumericValue aValue)
{
    // The length counts the sign byte, so below 2 there is no digit byte to look at.
    if (aValue.mLength >= 2) {
        uint8_t sFill = (aValue.mSignExponent & 0x80) != 0 ? 0 : 99;
        // For the same reason the last digit byte has index mLength - 2. A positive value of
        // length 3 with digits 05 00 shrinks to length 2 with 05; the loop stops there so that one
        // digit byte remains.
        while (aValue.mLength > 2 && aValue.mMantissa[aValue.mLength - 2] == sFill) {
            aValue.mLength--;
        }
    }
    return toHex(aValue);
}

using ArithFunc = int32_t (*)(mtdNumericValue *, uint32_t, const mtdNumericValue *, const mtdNumericValue *);

// mByteExact demands the very bytes of the oracle, trailing fill included. Without it the result
// is trimmed by canonicalHex and may match one of several accepted values.
struct ArithKind {
    const char *mKind;
    ArithFunc   mFunc;
    bool        mByteExact;
};

TEST_F(NumericOracle, ArithmeticAgreesWithDecimal)
{
    const ArithKind kKinds[] = {
        {"A", mtcAddFloat, false},
        {"S", mtcSubtractFloat, false},
        {"M", mtcMultiplyFloat, true},
        {"D", mtcDivideFloat, false},
    };
    for (const ArithKind &sKind : kKinds) {
        auto sCases = casesOf(sKind.mKind);
        ASSERT_GT(sCases.size(), 1000u) << sKind.mKind;
        uint32_t sOverflows = 0;
        for (const auto &sCase : sCases) {
            ASSERT_EQ(sCase.size(), 4u);
            mtdNumericValue sFirst  = fromHex(sCase[1]);
            mtdNumericValue sSecond = fromHex(sCase[2]);
            // The buffer is larger than the 22 bytes a full result takes, and its fill makes bytes
            // that were counted but not written visible.
            uint8_t         sResultBuffer[32];
            memset(sResultBuffer, 0xEE, sizeof(sResultBuffer));
            mtdNumericValue *sResult = reinterpret_cast<mtdNumericValue *>(sResultBuffer);
            std::string      sWhat   = std::string(sKind.mKind) + " " + sCase[1] + " " + sCase[2];

            vqiClearError();
            int32_t sRc = sKind.mFunc(sResult, 38, &sFirst, &sSecond);
            if (sCase[3] == "OVF") {
                sOverflows++;
                EXPECT_EQ(sRc, -1) << sWhat;
                EXPECT_EQ(vqiGetErrorCode(), MTC_ERR_VALUE_OVERFLOW) << sWhat;
                continue;
            }
            ASSERT_EQ(sRc, 0) << sWhat;
            // One sign byte and 20 digit bytes are the most a result may have; this is checked
            // before the bytes are read.
            ASSERT_LE(sResult->mLength, 21) << sWhat;
            if (sKind.mByteExact) {
                EXPECT_EQ(toHex(*sResult), sCase[3]) << sWhat;
            } else {
                std::string sGot = canonicalHex(*sResult);
                // The expectation can list several values separated by commas. Commas around both
                // sides make find match whole entries only, so a short result cannot pass as part
                // of a longer one.
                std::string sAllowed = "," + sCase[3] + ",";
                EXPECT_NE(sAllowed.find("," + sGot + ","), std::string::npos) << sWhat << " gave " << sGot
                                                                                 << " expected " << sCase[3];
            }
        }
        // Keeps the test meaningful: of 1500 cases fewer than 375 may overflow, so most really
        // compare digits.
        EXPECT_LT(sOverflows, sCases.size() / 4) << sKind.mKind;
    }
}

}  // namespace
