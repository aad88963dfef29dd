// Number to text: the worked layouts, the capacity boundaries of both entry points,
// over-long values, and a round trip of the oracle's numbers through text and back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/vqi/vqi.h"
#include "mt/mtcc/mtc.h"
#include "support/zeph_test_text.h"

namespace {

using zeph::test::hexOf;

// The pairs are laid over the struct's bytes from mLength on, so the first pair is the length
// byte. Pairs beyond sizeof(sValue) are dropped, and bytes the text does not reach stay zero.
mtdNumericValue fromHex(const std::string &aHex, const char *aSeparator = " ")
{
    mtdNumericValue sValue{};
    uint8_t        *sBytes = &sValue.mLength;
    // One step is two digits plus the separator: 3 for "04 C2", 2 for the oracle's unseparated
    // "04C2".
    size_t          sStep  = strlen(aSeparator) + 2;
    for (size_t i = 0, n = 0; i < aHex.size() && n < sizeof(sValue); i += sStep, n++) {
        sBytes[n] = (uint8_t)std::stoul(aHex.substr(i, 2), nullptr, 16);
    }
    return sValue;
}

// The encode slot's text with a 48-byte buffer, or "ERR".
std::string encode(mtdNumericValue aValue, uint32_t aCapacity = 48, int32_t *aRet = nullptr)
{
    uint8_t sText[64];
    memset(sText, 0x7E, sizeof(sText));
    // Goes in as the capacity and comes back as the text length without the NUL.
    uint32_t sLength = aCapacity;
    // 9 is neither of the results accepted below, so a call that leaves sRet unset is caught.
    int32_t  sRet    = 9;
    vqiClearError();
    int32_t sRc = mtdEncodeNumericDefault(nullptr, &aValue, 0, nullptr, 0, sText, &sLength, &sRet);
    if (aRet != nullptr) {
        *aRet = sRet;
    }
    // sText is larger than the capacities the tests pass, so an overrun lands on the 0x7E fill and
    // shows here, after a failed call as well.
    for (uint32_t i = aCapacity; i < sizeof(sText); i++) {
        EXPECT_EQ(sText[i], 0x7E) << "written past the capacity " << aCapacity;
    }
    if (sRc != 0) {
        EXPECT_EQ(sRet, -1);
        EXPECT_EQ(vqiGetErrorCode(), MTD_ERR_DOES_NOT_FIT);
        return "ERR";
    }
    EXPECT_EQ(sRet, 0);
    EXPECT_EQ(sLength, strlen((const char *)sText));
    return std::string((const char *)sText, sLength);
}

TEST(NumberToText, WorkedLayouts)
{
    struct Case {
        const char *mValue;
        std::string mText;
    };
    // The bytes are length, exponent, then base-100 digits. In 04 C2 01 17 2D the exponent C2 is
    // C0 + 2, so two digits stand before the point: 1, 23, then 45 gives 123.45. Negative values
    // mirror this: 3E is 40 - 2, and each digit is 99 minus the stored byte, so 62 4C 36 is again
    // 1, 23, 45. Plain layout gives way to the exponent form when it would not fit 48 bytes, as
    // with 10^60.
    const Case sCases[] = {
        {"04 C2 01 17 2D", "123.45"},
        {"04 3E 62 4C 36", "-123.45"},
        {"02 BF 0A", "0.001"},
        {"02 C1 0A", "10"},
        {"02 C2 01", "100"},
        {"02 D5 01", "1" + std::string(40, '0')},
        {"02 DF 01", "1.E+60"},
        {"03 A8 01 32", "1.5E-50"},
        {"02 AA 0A", "0." + std::string(44, '0') + "1"},
        {"02 AA 01", "1.E-46"},
        {"02 56 59", "-1.E-45"},
        {"02 3F 5E", "-5"},
        {"01 80", "0"},
        {"00", ""},
        {"02 FF 0A", "1.E+125"},
        {"02 81 01", "1.E-128"},
        {"03 C1 0C 32", "12.5"},
    };
    for (const Case &sCase : sCases) {
        EXPECT_EQ(encode(fromHex(sCase.mValue)), sCase.mText) << sCase.mValue;
    }
}

TEST(NumberToText, TextMustFitTheCallersCapacity)
{
    // 123.45 takes 6 characters and the NUL.
    mtdNumericValue sValue = fromHex("04 C2 01 17 2D");
    EXPECT_EQ(encode(sValue, 7), "123.45");
    EXPECT_EQ(encode(sValue, 6), "ERR");
    EXPECT_EQ(encode(sValue, 1), "ERR");
    // The longest texts: 47 characters need 48 bytes.
    mtdNumericValue sLongest = fromHex("02 AA 0A");
    EXPECT_EQ(encode(sLongest, 48).size(), 47u);
    EXPECT_EQ(encode(sLongest, 47), "ERR");
    int32_t sRet = 0;
    // Length byte 0 gives the empty text, which still needs one byte for its NUL.
    EXPECT_EQ(encode(fromHex("00"), 1, &sRet), "");
    EXPECT_EQ(sRet, 0);

    uint8_t  sBuffer[16];
    uint32_t sLength = 99;
    memset(sBuffer, 0x7E, sizeof(sBuffer));
    vqiClearError();
    // This entry point takes the capacity by value and adds no NUL, so 123.45 fits in exactly 6
    // bytes where the encode slot needs 7.
    EXPECT_EQ(mtdFloat2String(sBuffer, 5, &sLength, &sValue), -1);
    EXPECT_EQ(vqiGetErrorCode(), MTD_ERR_DOES_NOT_FIT);
    EXPECT_EQ(sBuffer[5], 0x7E);
    EXPECT_EQ(mtdFloat2String(sBuffer, 6, &sLength, &sValue), 0);
    EXPECT_EQ(sLength, 6u);
    EXPECT_EQ(std::string((const char *)sBuffer, 6), "123.45");
    EXPECT_EQ(sBuffer[6], 0x7E);  // no NUL

    // A small buffer turns 10^40 into the exponent form; too small for that fails.
    mtdNumericValue sBig = fromHex("02 D5 01");
    EXPECT_EQ(mtdFloat2String(sBuffer, 6, &sLength, &sBig), 0);
    EXPECT_EQ(std::string((const char *)sBuffer, sLength), "1.E+40");
    EXPECT_EQ(mtdFloat2String(sBuffer, 5, &sLength, &sBig), -1);
    mtdNumericValue sMinus = fromHex("02 3F 5E");
    EXPECT_EQ(mtdFloat2String(sBuffer, 0, &sLength, &sMinus), -1);
    EXPECT_EQ(sLength, 0u);
    EXPECT_EQ(mtdFloat2String(sBuffer, 1, &sLength, &sMinus), -1);
    EXPECT_EQ(sLength, 1u);  // what was written before the failure is counted
    mtdNumericValue sZero = fromHex("01 80");
    EXPECT_EQ(mtdFloat2String(sBuffer, 0, &sLength, &sZero), -1);
}

TEST(NumberToText, OverlongMantissaIsRefused)
{
    uint8_t sBytes[40];
    memset(sBytes, 0x11, sizeof(sBytes));
    // The length byte counts the exponent byte too, hence 22 for 21 mantissa bytes.
    sBytes[0] = 22;    // 21 mantissa bytes
    sBytes[1] = 0xC1;
    uint8_t  sText[48];
    uint32_t sLength = sizeof(sText);
    int32_t  sRet    = 9;
    vqiClearError();
    EXPECT_EQ(mtdEncodeNumericDefault(nullptr, sBytes, 0, nullptr, 0, sText, &sLength, &sRet), -1);
    EXPECT_EQ(sRet, -1);
    EXPECT_EQ(vqiGetErrorCode(), MTD_ERR_DOES_NOT_FIT);
    // The length now claims 255 bytes while the array holds 40, so the refusal has to come from
    // the length byte, before the mantissa is walked.
    sBytes[0] = 0xFF;
    EXPECT_EQ(mtdEncodeNumericDefault(nullptr, sBytes, 0, nullptr, 0, sText, &sLength, &sRet), -1);
    // With 128 bytes of room, a lack of capacity cannot be the cause of this refusal.
    uint8_t sBuffer[128];
    EXPECT_EQ(mtdFloat2String(sBuffer, sizeof(sBuffer), &sLength, (const mtdNumericValue *)sBytes), -1);
}

// Numbers the decimal oracle checked (text to bytes) go to text and back unchanged.
TEST(NumberToText, OracleNumbersRoundTripThroughText)
{
    std::string sCommand = std::string("python3 '") + ZEPH_SOURCE_DIR + "/tests/mt/mtcc/numeric_oracle.py' 1500";
    FILE       *sPipe    = popen(sCommand.c_str(), "r");
    ASSERT_NE(sPipe, nullptr);
    char     sLine[1024];
    uint32_t sChecked = 0;
    while (fgets(sLine, sizeof(sLine), sPipe) != nullptr) {
        std::string sText(sLine);
        if (sText.rfind("N|", 0) != 0) {
            continue;
        }
        std::string sHex = sText.substr(sText.rfind('|') + 1);
        // A line end left in place would reach std::stoul as a digit pair and make it throw.
        while (!sHex.empty() && (sHex.back() == '\n' || sHex.back() == '\r')) {
            sHex.pop_back();
        }
        // OVF stands where the hex would be, so such a line has no bytes to convert.
        if (sHex == "OVF") {
            continue;
        }
        mtdNumericValue sValue = fromHex(sHex, "");
        std::string     sOut   = encode(sValue);
        ASSERT_NE(sOut, "ERR") << sHex;
        mtdNumericValue sBack{};
        ASSERT_EQ(mtcMakeNumeric(&sBack, 20, (const uint8_t *)sOut.data(), (uint32_t)sOut.size()), 0) << sOut;
        // Compares the length byte and the bytes it counts; what lies behind them in the struct is
        // not part of the number.
        EXPECT_EQ(hexOf(&sBack.mLength, 1u + sBack.mLength), hexOf(&sValue.mLength, 1u + sValue.mLength))
            << sHex << " -> " << sOut;
        sChecked++;
    }
    pclose(sPipe);
    // popen succeeds as soon as the shell starts, so a missing python3 or script would just yield
    // no lines. The count keeps such a run from passing.
    EXPECT_GT(sChecked, 1000u);
}

}  // namespace
