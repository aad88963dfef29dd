// The number modules (SMALLINT, INTEGER, BIGINT, REAL, DOUBLE, NUMERIC, FLOAT, NUMBER)
// through their records: literals with the column fields they set, order against
// independent arithmetic (int64_t, IEEE, Python's decimal) with NULL last, agreement of
// the six comparison slots, canonize, stored images, text, selectivity, and the
// comparison of two number columns of different kinds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/vqi/vqi.h"
#include "mt/mtcc/mtc.h"
#include "support/zeph_test_text.h"

namespace {

using zeph::test::errorText;
using zeph::test::hexOf;

// A value slot's outcome: the value's bytes (or "ROOM" or the error) and the column.
struct Parsed {
    // Holds the value's own bytes, so parse() measures it with actualSize; a NUMERIC of 3 bytes
    // gives three hex pairs however large the buffer is.
    std::string mBytes;
    mtcColumn   mColumn;
    // Goes in as the offset where the value may start and comes out as the offset just past it.
    // INTEGER "7" offered offset 1 is placed at 4, so this ends as 8.
    uint32_t    mOffset;
};

// Runs one literal through the module's value slot and folds the three outcomes into one string,
// so that a table row can expect bytes, an error or a lack of room alike. aBufferSize is only the
// limit told to the slot; it must stay within the 128 bytes really there.
Parsed parse(const mtdModule &aModule, const std::string &aText, uint32_t aOffset = 0, uint32_t aBufferSize = 64)
{
    alignas(8) uint8_t sBuffer[128];
    memset(sBuffer, 0xEE, sizeof(sBuffer));
    Parsed sOut{};
    sOut.mOffset     = aOffset;
    // Starts at a value that is neither 0 nor -1, so a slot that returns success without setting
    // its result lands in the "ROOM" branch and fails the comparison with expected bytes.
    int32_t sResult  = 9;
    uint32_t sStart  = aOffset;
    vqiClearError();
    int32_t sRc = aModule.value(nullptr, &sOut.mColumn, sBuffer, &sOut.mOffset, aBufferSize, aText.data(),
                                (uint32_t)aText.size(), &sResult);
    if (sRc != 0) {
        sOut.mBytes = errorText();
    } else if (sResult != 0) {
        sOut.mBytes = "ROOM";
        // With no room the offset must be left as it was, so that the caller can offer the same
        // starting point again with a larger buffer.
        EXPECT_EQ(sOut.mOffset, sStart);
    } else {
        // NUMBER has no size slot of its own: its values are NUMERIC bytes.
        const mtdModule &sSizer = &aModule == &mtcdNumber ? mtcdNumeric : aModule;
        uint32_t         sSize  = sSizer.actualSize(nullptr, sBuffer + sOut.mColumn.offset, 1);
        sOut.mBytes    = hexOf(sBuffer + sOut.mColumn.offset, sSize);
    }
    return sOut;
}

struct ParseCase {
    const mtdModule *mModule;
    std::string      mText;
    std::string      mExpect;  // value bytes (memory order) or "ERR code" or "ROOM"
};

// Covers the edges of each type's range. The pattern 00 80 is SMALLINT's NULL, which the empty
// literal gives, so -32768 is an overflow and -32767 the smallest value; INTEGER and BIGINT follow
// the same rule.
TEST(NumberModules, IntegerAndFloatingLiterals)
{
    // The two texts are 1023 and 1024 characters long, counting the "1". Both mean 1 to a number
    // parser, so only the length can make the second one fail in the DOUBLE rows.
    const std::string s1023 = "1" + std::string(1022, ' ');
    const std::string s1024 = "1" + std::string(1023, ' ');
    // Error rows also fix which check wins: "12a" is an invalid literal, but twenty nines followed
    // by "x" is an overflow, so the range is exceeded before the bad character is reached. In the
    // floating rows, magnitudes below ten times the smallest normal become zero: 1e-37 is under
    // about 1.18e-37 for REAL, and 1e-307 is under about 2.2e-307 for DOUBLE.
    const ParseCase sCases[] = {
        {&mtcdSmallint, "32767", "FF 7F"},          {&mtcdSmallint, "-32767", "01 80"},
        {&mtcdSmallint, "32768", "ERR 21010010"},   {&mtcdSmallint, "-32768", "ERR 21010010"},
        {&mtcdSmallint, "+5", "05 00"},             {&mtcdSmallint, "-0", "00 00"},
        {&mtcdSmallint, "", "00 80"},               {&mtcdSmallint, "-", "ERR 21011011"},
        {&mtcdSmallint, " 5", "ERR 21011011"},      {&mtcdSmallint, "5 ", "ERR 21011011"},
        {&mtcdSmallint, "007", "07 00"},
        {&mtcdInteger, "2147483647", "FF FF FF 7F"}, {&mtcdInteger, "-2147483647", "01 00 00 80"},
        {&mtcdInteger, "-2147483648", "ERR 21010010"}, {&mtcdInteger, "2147483648", "ERR 21010010"},
        {&mtcdBigint, "9223372036854775807", "FF FF FF FF FF FF FF 7F"},
        {&mtcdBigint, "-9223372036854775807", "01 00 00 00 00 00 00 80"},
        {&mtcdBigint, "9223372036854775808", "ERR 21010010"},
        {&mtcdBigint, "-9223372036854775808", "ERR 21010010"},
        {&mtcdBigint, "12a", "ERR 21011011"},
        {&mtcdBigint, std::string(20, '9') + "x", "ERR 21010010"},
        {&mtcdReal, "1.5", "00 00 C0 3F"},          {&mtcdDouble, "1.5", "00 00 00 00 00 00 F8 3F"},
        {&mtcdDouble, "-2.25e3", "00 00 00 00 00 94 A1 C0"},
        {&mtcdReal, "3.5e38", "ERR 21010010"},      {&mtcdReal, "1e-40", "00 00 00 00"},
        {&mtcdReal, "1e-37", "00 00 00 00"},        {&mtcdDouble, "1e-307", "00 00 00 00 00 00 00 00"},
        {&mtcdReal, "-0", "00 00 00 00"},           {&mtcdReal, "", "FF FF FF 7F"},
        {&mtcdDouble, "", "FF FF FF FF FF FF FF 7F"},
        {&mtcdReal, "abc", "ERR 21011011"},         {&mtcdDouble, "  ", "ERR 21011011"},
        {&mtcdDouble, "-", "ERR 21011011"},         {&mtcdDouble, "1.5xyz", "00 00 00 00 00 00 F8 3F"},
        {&mtcdDouble, s1023, "00 00 00 00 00 00 F0 3F"}, {&mtcdDouble, s1024, "ERR 21011011"},
        {&mtcdDouble, "1e309", "ERR 21010010"},
    };
    // The text is cut to 40 characters in the failure message because two of the literals are
    // about a thousand characters long.
    for (const ParseCase &sCase : sCases) {
        EXPECT_EQ(parse(*sCase.mModule, sCase.mText).mBytes, sCase.mExpect)
            << sCase.mModule->names->mString << " '" << sCase.mText.substr(0, 40) << "'";
    }
    // The same literal overflows REAL, whose largest value is about 3.4e38, so the limit belongs
    // to the type and not to the text parser.
    EXPECT_EQ(parse(mtcdDouble, "3.5e38").mBytes, "7B CD D3 C4 F8 74 F0 47");

    // 1e-306 stays: above ten times the smallest normal magnitude.
    EXPECT_NE(parse(mtcdDouble, "1e-306").mBytes, "00 00 00 00 00 00 00 00");

    // Placement: aligned to the width, no room means result -1 and nothing written.
    Parsed sPlaced = parse(mtcdInteger, "7", 1, 16);
    EXPECT_EQ(sPlaced.mColumn.offset, 4u);
    EXPECT_EQ(sPlaced.mOffset, 8u);
    // From offset 1 a BIGINT moves up to 8 and ends at 16, so 15 bytes are one too few and 16 are
    // just enough.
    EXPECT_EQ(parse(mtcdBigint, "7", 1, 15).mBytes, "ROOM");
    EXPECT_EQ(parse(mtcdBigint, "7", 1, 16).mBytes, "07 00 00 00 00 00 00 00");
}

// The bytes are a length, a sign and exponent byte, then base-100 digit pairs. 123.45 splits into
// 1, 23 and 45, that is 01 17 2D behind C2, and the length 4 counts all but itself. A negative
// value stores 99 minus each pair, so -5 ends in 5E, which is 94.
TEST(NumberModules, NumericLiteralsSetTheColumn)
{
    Parsed n = parse(mtcdNumeric, "123.45");
    EXPECT_EQ(n.mBytes, "04 C2 01 17 2D");
    EXPECT_EQ(n.mColumn.precision, 5);
    EXPECT_EQ(n.mColumn.scale, 2);
    // The low two bits of the flag carry the number of type arguments: two for NUMERIC, which has
    // precision and scale, and one for FLOAT, which has precision alone.
    EXPECT_EQ(n.mColumn.flag & 3u, 2u);
    // The column's size is 6 although the value takes 5 bytes, so it must not be used as the
    // length of the value.
    EXPECT_EQ(n.mColumn.size, 6u);
    EXPECT_EQ(n.mOffset, 6u);
    Parsed f = parse(mtcdFloat, "123.45");
    EXPECT_EQ(f.mColumn.precision, 5);
    EXPECT_EQ(f.mColumn.scale, 0);
    EXPECT_EQ(f.mColumn.flag & 3u, 1u);
    EXPECT_EQ(f.mColumn.size, 6u);
    EXPECT_EQ(parse(mtcdNumber, "-5").mBytes, "02 3F 5E");
    EXPECT_EQ(parse(mtcdNumeric, "").mBytes, "00");
    EXPECT_EQ(parse(mtcdNumeric, "1x").mBytes, "ERR 21011011");
    // The literal "1" needs only 3 bytes, yet 22 are refused and 23 accepted: the slot asks for
    // the room of the widest value, the 23 bytes that estimate gives for 38 digits, whatever the
    // literal.
    EXPECT_EQ(parse(mtcdNumeric, "1", 0, 22).mBytes, "ROOM");
    EXPECT_EQ(parse(mtcdNumeric, "1", 0, 23).mBytes, "02 C1 01");
    // A magnitude too small for the type becomes zero, whose image is the single byte 80 after its
    // length, and is not reported as an error.
    EXPECT_EQ(parse(mtcdNumeric, "1e-200").mBytes, "01 80");
}

// Checks how a declared type turns into a column: defaults filled in when arguments are left out,
// the largest precision and scale accepted, and the resulting size. NUMERIC without arguments
// becomes precision 38, scale 0 with two arguments, while FLOAT leaves the scale it was given
// alone.
TEST(NumberModules, Estimates)
{
    struct Case {
        const mtdModule *mModule;
        uint32_t         mArguments;
        int32_t          mPrecision;
        int32_t          mScale;
        std::string      mExpect;  // "size args precision scale" or the error
    };
    // Sizes include the length prefix of the type. VARBYTE of 65534 takes 2 more bytes, 65536; BIT
    // of 131068 needs 16384 bytes of bits and 4 more, 16388; NIBBLE of 254 packs two to a byte,
    // 127, and 1 more makes 128.
    const Case sCases[] = {
        {&mtcdNumeric, 0, 0, 0, "23 2 38 0"},     {&mtcdNumeric, 2, 10, 2, "9 2 10 2"},
        {&mtcdNumeric, 2, 10, 128, "9 2 10 128"}, {&mtcdNumeric, 2, 10, 129, "ERR 2100F00F"},
        {&mtcdNumeric, 2, 10, -85, "ERR 2100F00F"}, {&mtcdNumeric, 1, 39, 7, "ERR 2100E00E"},
        {&mtcdNumeric, 1, -1, 7, "ERR 2100E00E"}, {&mtcdFloat, 0, 0, 5, "23 1 38 5"},
        {&mtcdFloat, 2, 10, 0, "ERR 2100F00F"},   {&mtcdFloat, 1, 39, 0, "ERR 2100E00E"},
        {&mtcdInteger, 0, 0, 0, "4 0 0 0"},       {&mtcdInteger, 1, 0, 0, "ERR 2100E00E"},
        {&mtcdDouble, 0, 0, 0, "8 0 0 0"},        {&mtcdReal, 1, 0, 0, "ERR 2100E00E"},
        {&mtcdBinary, 0, 5, 3, "8 1 0 0"},        {&mtcdBinary, 2, 5, 3, "ERR 2100E00E"},
        {&mtcdBinary, 1, -1, 3, "ERR 2100D00D"},  {&mtcdByte, 0, 0, 0, "3 1 1 0"},
        {&mtcdVarbyte, 1, 65534, 0, "65536 1 65534 0"}, {&mtcdByte, 1, 65535, 0, "ERR 2100D00D"},
        {&mtcdByte, 2, 5, 0, "ERR 2100F00F"},     {&mtcdBit, 1, 131068, 0, "16388 1 131068 0"},
        {&mtcdVarbit, 1, 131069, 0, "ERR 2100D00D"}, {&mtcdNibble, 1, 254, 0, "128 1 254 0"},
        {&mtcdNibble, 1, 255, 0, "ERR 2100D00D"},
    };
    for (const Case &c : sCases) {
        // The argument count, precision and scale are both read and rewritten by estimate, so each
        // case works on copies and the message below can still show what was passed in.
        uint32_t sSize = 0, sArguments = c.mArguments;
        int32_t  sPrecision = c.mPrecision, sScale = c.mScale;
        vqiClearError();
        std::string sGot = c.mModule->estimate(&sSize, &sArguments, &sPrecision, &sScale) != 0
                               ? errorText()
                               : std::to_string(sSize) + " " + std::to_string(sArguments) + " " +
                                     std::to_string(sPrecision) + " " + std::to_string(sScale);
        EXPECT_EQ(sGot, c.mExpect) << c.mModule->names->mString << " " << c.mArguments << " " << c.mPrecision;
    }
}

// The six key slots in slot order with their operand forms.
struct SlotForm {
    // A pointer to member lets one loop reach all six slots of whatever module is under test,
    // without naming them at each call.
    mtdCompareFunc mtdModule::*mSlot;
    bool                       mLeftStored;
    bool                       mRightStored;
    bool                       mDescending;
};
// The rows go in pairs, ascending before descending, and no row has a stored right operand with an
// in-memory left one. The row's position is printed when a comparison fails.
const SlotForm kForms[] = {
    {&mtdModule::keyMtdMtdAsc, false, false, false},      {&mtdModule::keyMtdMtdDesc, false, false, true},
    {&mtdModule::keyStoredMtdAsc, true, false, false},    {&mtdModule::keyStoredMtdDesc, true, false, true},
    {&mtdModule::keyStoredStoredAsc, true, true, false},  {&mtdModule::keyStoredStoredDesc, true, true, true},
};

// An operand in memory or as a stored image; for the numeric types the stored image is
// the value without its length byte.
mtdValueInfo operand(const mtdModule &aModule, const void *aValue, bool aStored, const mtcColumn *aColumn = nullptr)
{
    // Other types use the same bytes in both forms, so they fall through to the plain operand
    // below.
    if (aStored && (&aModule == &mtcdNumeric || &aModule == &mtcdFloat)) {
        const uint8_t *b = (const uint8_t *)aValue;
        // The length byte becomes the operand's length and the pointer moves past it. For 02 C1 01
        // the operand is C1 01 with length 2; NULL, a lone 00, becomes an operand of length 0.
        return {aColumn, b + 1, b[0], 1};
    }
    return {aColumn, aValue, aModule.actualSize(nullptr, aValue, 1), 1};
}

// Every slot of the module gives aExpect (ascending; nulls last both ways).
void expectOrder(const mtdModule &aModule, const void *aLeft, const void *aRight, int32_t aExpect, bool aAnyNull,
                 const std::string &aWhat)
{
    for (const SlotForm &f : kForms) {
        mtdValueInfo l = operand(aModule, aLeft, f.mLeftStored);
        mtdValueInfo r = operand(aModule, aRight, f.mRightStored);
        // Only the sign of a slot's answer counts, so the result is reduced to -1, 0 or 1 before
        // it is compared.
        int32_t      sGot = (aModule.*(f.mSlot))(&l, &r);
        sGot              = sGot < 0 ? -1 : (sGot > 0 ? 1 : 0);
        // Descending slots reverse the order of values but not the place of NULL. For 1 against 2
        // the ascending answer -1 turns into 1, while NULL against 1 stays 1 in both directions.
        int32_t sWant     = (f.mDescending && !aAnyNull) ? -aExpect : aExpect;
        // A failed ASSERT leaves this helper only, so the calling loop goes on to its next pair of
        // values.
        ASSERT_EQ(sGot, sWant) << aWhat << " form " << (&f - kForms);
    }
    mtdValueInfo l = operand(aModule, aLeft, false);
    mtdValueInfo r = operand(aModule, aRight, false);
    // The logical comparison takes two in-memory values and has no direction, so it must match the
    // ascending expectation unchanged, NULL included.
    int32_t sLogical = aModule.logicalComp(&l, &r);
    ASSERT_EQ(sLogical < 0 ? -1 : (sLogical > 0 ? 1 : 0), aExpect) << aWhat;
}

// Compares the module with the C++ operators on the same type. The first 36 rounds pair each of
// the six pool values with each other and with itself, taking i % 6 for the left and i / 6 for the
// right; round 13 compares pool entries 1 and 2. Later rounds are random with a fixed seed, so a
// failure repeats.
template <typename T>
void integerOrder(const mtdModule &aModule, T aNull)
{
    std::mt19937_64 sRandom(7);
    // The NULL pattern is the lowest bit pattern of the type and its neighbour is the smallest
    // real value. Both are here because a comparison that forgot NULL would sort it first and not
    // last.
    std::vector<T>  sPool = {aNull, (T)(aNull + 1), 0, 1, -1, std::numeric_limits<T>::max()};
    for (int i = 0; i < 400; i++) {
        // A 64-bit random number is cut down to the width of T, so for SMALLINT it can happen to
        // be the NULL pattern.
        T a = i < 36 ? sPool[i % 6] : (T)sRandom();
        T b = i < 36 ? sPool[i / 6] : (i % 5 == 0 ? aNull : (T)sRandom());
        // Whether a side is NULL is read from the value itself, which also covers random numbers
        // that hit the NULL pattern.
        bool    sLeftNull = a == aNull, sRightNull = b == aNull;
        // Two NULLs are equal, and a single NULL is greater than any value on the other side.
        int32_t sExpect   = sLeftNull || sRightNull ? (sLeftNull == sRightNull ? 0 : (sLeftNull ? 1 : -1))
                                                  : (a < b ? -1 : (a > b ? 1 : 0));
        expectOrder(aModule, &a, &b, sExpect, sLeftNull || sRightNull,
                    std::to_string((long long)a) + " vs " + std::to_string((long long)b));
    }
}

TEST(NumberModules, IntegerOrderFollowsInt64)
{
    integerOrder<int16_t>(mtcdSmallint, MTD_SMALLINT_NULL);
    integerOrder<int32_t>(mtcdInteger, MTD_INTEGER_NULL);
    integerOrder<int64_t>(mtcdBigint, MTD_BIGINT_NULL);
}

// Does for REAL and DOUBLE what integerOrder does for the integers, with eight special values and
// so 64 rounds for their pairs. The NULL comes in as bits, since it is not a finite number and
// comparing it with == would not find it.
template <typename T, typename Bits>
void floatingOrder(const mtdModule &aModule, Bits aNullBits)
{
    std::mt19937_64 sRandom(11);
    const T         sNull = std::bit_cast<T>(aNullBits);
    // The infinities and an ordinary NaN stand beside the module's own NULL pattern because each
    // non-finite value has to behave as NULL.
    std::vector<T>  sPool = {sNull, std::numeric_limits<T>::infinity(), -std::numeric_limits<T>::infinity(),
                             std::numeric_limits<T>::quiet_NaN(), 0, 1.5, -2.25, std::numeric_limits<T>::max()};
    for (int i = 0; i < 400; i++) {
        // The fraction is at most about 1.03 in magnitude and the power of two runs from -100 to
        // 99, so the product stays finite in a float as well and these rounds compare real
        // numbers.
        T a = i < 64 ? sPool[i % 8] : (T)std::ldexp((double)(int64_t)sRandom() / 9e18, (int)(sRandom() % 200) - 100);
        T b = i < 64 ? sPool[i / 8] : (T)std::ldexp((double)(int64_t)sRandom() / 9e18, (int)(sRandom() % 200) - 100);
        bool    sLeftNull = !std::isfinite(a), sRightNull = !std::isfinite(b);
        int32_t sExpect   = sLeftNull || sRightNull ? (sLeftNull == sRightNull ? 0 : (sLeftNull ? 1 : -1))
                                                  : (a < b ? -1 : (a > b ? 1 : 0));
        expectOrder(aModule, &a, &b, sExpect, sLeftNull || sRightNull,
                    std::to_string((double)a) + " vs " + std::to_string((double)b));
        if (sLeftNull) {
            EXPECT_TRUE(aModule.isNull(nullptr, &a, 1));
            // NULL adds nothing to a hash: the running value 77 has to come back unchanged. All
            // non-finite patterns must agree on this, since they compare as equal.
            EXPECT_EQ(aModule.hash(77, nullptr, &a, 1), 77u);
        }
    }
}

TEST(NumberModules, FloatingOrderFollowsIeeeWithNullsLast)
{
    floatingOrder<float, uint32_t>(mtcdReal, MTD_REAL_NULL_BITS);
    floatingOrder<double, uint64_t>(mtcdDouble, MTD_DOUBLE_NULL_BITS);
}

// Builds a value from its raw bytes with no checking, so tests can also make images that validate
// must refuse. Writing starts at the length byte and runs on into the sign and digits; bytes not
// given stay zero. "02C101" gives length 2, C1, 01, which is the number 1.
mtdNumericValue fromHex(const std::string &aHex)
{
    mtdNumericValue sValue{};
    uint8_t        *sBytes = &sValue.mLength;
    for (size_t i = 0; i + 1 < aHex.size() && i / 2 < sizeof(sValue); i += 2) {
        sBytes[i / 2] = (uint8_t)std::stoul(aHex.substr(i, 2), nullptr, 16);
    }
    return sValue;
}

// Makes a value directly from text, without the value slot and so without a column. A failed
// conversion is recorded but does not stop the test, and the value is still returned.
mtdNumericValue numeric(const std::string &aText)
{
    mtdNumericValue sValue{};
    EXPECT_EQ(mtcMakeNumeric(&sValue, 20, (const uint8_t *)aText.data(), (uint32_t)aText.size()), 0) << aText;
    return sValue;
}

// Takes its expected answers from a Python script, which keeps them independent of the C++ code.
// Each line used starts with O and has four fields split by bars: the marker, two values in hex,
// and the sign of their comparison.
TEST(NumberModules, NumericOrderAgreesWithDecimal)
{
    std::string sCommand = std::string("python3 '") + ZEPH_SOURCE_DIR + "/tests/mt/mtcc/numeric_oracle.py' 1500";
    FILE       *sPipe    = popen(sCommand.c_str(), "r");
    // popen succeeds once the shell has started, even if python3 or the script then fails, so this
    // check alone does not show that any cases arrived.
    ASSERT_NE(sPipe, nullptr);
    char     sLine[1024];
    uint32_t sChecked = 0;
    while (fgets(sLine, sizeof(sLine), sPipe) != nullptr) {
        if (sLine[0] != 'O') {
            continue;
        }
        std::stringstream        sStream(sLine);
        std::string              sField;
        std::vector<std::string> f;
        while (std::getline(sStream, sField, '|')) {
            f.push_back(sField);
        }
        ASSERT_EQ(f.size(), 4u);
        mtdNumericValue a = fromHex(f[1]), b = fromHex(f[2]);
        // The last field still has the line's newline; stoi stops there and needs no trimming.
        int32_t         sExpect = std::stoi(f[3]);
        // FLOAT and NUMERIC share one value layout, so the same bytes and the same expected sign
        // serve for both.
        for (const mtdModule *m : {&mtcdNumeric, &mtcdFloat}) {
            expectOrder(*m, &a, &b, sExpect, false, f[1] + " vs " + f[2]);
        }
        sChecked++;
    }
    pclose(sPipe);
    // Guards against passing on no data: if the script is absent or stops early, the loop sees few
    // lines or none and this count fails.
    EXPECT_GT(sChecked, 1000u);

    mtdNumericValue sNull = fromHex("00");
    mtdNumericValue sOne  = numeric("1");
    expectOrder(mtcdNumeric, &sNull, &sOne, 1, true, "NULL vs 1");
    expectOrder(mtcdNumeric, &sOne, &sNull, -1, true, "1 vs NULL");
    expectOrder(mtcdNumeric, &sNull, &sNull, 0, true, "NULL vs NULL");
    // The negative pair shows why the digits are complemented. 1.5 and 1.55 end in 50 and 55, but
    // -1.5 and -1.55 end in 49 and 44, so a larger byte means a larger number on both sides of
    // zero.
    mtdNumericValue a = numeric("1.5"), b = numeric("1.55"), c = numeric("-1.5"), d = numeric("-1.55");
    expectOrder(mtcdFloat, &a, &b, -1, false, "1.5 vs 1.55");
    expectOrder(mtcdFloat, &c, &d, 1, false, "-1.5 vs -1.55");
}

// Fits a number to a column's precision and scale and returns the resulting bytes or the error.
// aSame tells whether the slot handed back its input and is written only on success.
std::string canonize(const mtdModule &aModule, const std::string &aValue, int32_t aPrecision, int32_t aScale = 0,
                     uint32_t aArguments = 1, bool *aSame = nullptr)
{
    mtcColumn sCanon{};
    sCanon.precision = aPrecision;
    sCanon.scale     = aScale;
    sCanon.flag      = aArguments;
    mtdNumericValue sValue = numeric(aValue);
    mtdNumericValue sResult{};
    // The slot may either fill sResult or point sOut at the input when nothing has to change, so
    // the answer must be read through sOut and not from sResult.
    void           *sOut = &sResult;
    vqiClearError();
    if (aModule.canonize(&sCanon, &sOut, nullptr, nullptr, &sValue, nullptr, nullptr) != 0) {
        return errorText();
    }
    if (aSame != nullptr) {
        *aSame = sOut == &sValue;
    }
    const mtdNumericValue *r = (const mtdNumericValue *)sOut;
    return hexOf(&r->mLength, 1u + r->mLength);
}

// Rounding goes half away from zero, and a carry may lengthen the integer part: 9.995 at three
// digits becomes 10, a single pair 0A, and 99.99 at two becomes 100, which moves the exponent from
// C1 to C2. At the top of the range the same carry would reach 1e126 and is an overflow, for
// either sign.
TEST(NumberModules, CanonizeToTheColumn)
{
    EXPECT_EQ(canonize(mtcdFloat, "1.2345", 3), "03 C1 01 17");
    EXPECT_EQ(canonize(mtcdFloat, "9.995", 3), "02 C1 0A");
    EXPECT_EQ(canonize(mtcdFloat, "99.99", 2), "02 C2 01");
    EXPECT_EQ(canonize(mtcdFloat, "-1.25", 2), "03 3F 62 45");
    EXPECT_EQ(canonize(mtcdFloat, "0.9999e126", 2), "ERR 21010010");
    EXPECT_EQ(canonize(mtcdFloat, "-0.9999e126", 2), "ERR 21010010");
    bool sSame = false;
    canonize(mtcdFloat, "1.5", 5, 0, 1, &sSame);
    EXPECT_TRUE(sSame);
    // A cut that leaves a zero digit pair drops it: 1.02 at two digits is 1.0, which is 1.
    EXPECT_EQ(canonize(mtcdFloat, "1.02", 2), "02 C1 01");
    EXPECT_EQ(canonize(mtcdFloat, "-1.0049", 3), "02 3F 62");
    // NUMERIC: one argument rounds as FLOAT; two round to precision and scale.
    EXPECT_EQ(canonize(mtcdNumeric, "1.2345", 3, 0, 1), "03 C1 01 17");
    EXPECT_EQ(canonize(mtcdNumeric, "1.2345", 5, 2, 2), "03 C1 01 17");
    // Precision 3 with scale 1 leaves two digits before the point, and 123.4 has three. Digits
    // lost on the left are an error, whereas extra digits on the right are rounded away.
    EXPECT_EQ(canonize(mtcdNumeric, "123.4", 3, 1, 2), "ERR 21010010");
    canonize(mtcdNumeric, "1.23", 5, 2, 2, &sSame);
    EXPECT_TRUE(sSame);
}

// Checks a property over many random numbers and precisions: whatever canonize returns must pass
// validate and must not have more digits than the column allows.
TEST(NumberModules, FloatCanonizeAlwaysValidates)
{
    std::mt19937 sRandom(5);
    for (int i = 0; i < 3000; i++) {
        std::string sText = (sRandom() % 2 ? "-" : "");
        int         n     = 1 + (int)(sRandom() % 38);
        for (int k = 0; k < n; k++) {
            int r = (int)(sRandom() % 10);
            // About a third of the digits are forced to 0 or 9. Runs of nines make rounding carry
            // through several pairs, and zeros leave trailing pairs that have to be dropped, both
            // rare with evenly spread digits.
            sText += (char)('0' + (sRandom() % 3 == 0 ? (sRandom() % 2 ? 9 : 0) : r));
        }
        // The exponent lies between -100 and 79, so with at most 38 digits the magnitude stays
        // below 1e117 and the number can be built.
        sText += "e" + std::to_string((int)(sRandom() % 180) - 100);
        mtdNumericValue sValue = numeric(sText);
        mtcColumn       sCanon{};
        sCanon.precision        = 1 + (int32_t)(sRandom() % 38);
        sCanon.flag             = 1;
        mtdNumericValue sResult{};
        void           *sOut = &sResult;
        vqiClearError();
        if (mtcdFloat.canonize(&sCanon, &sOut, nullptr, nullptr, &sValue, nullptr, nullptr) != 0) {
            EXPECT_EQ(vqiGetErrorCode(), MTC_ERR_VALUE_OVERFLOW) << sText;
            continue;
        }
        const mtdNumericValue *r = (const mtdNumericValue *)sOut;
        mtcColumn              sColumn{};
        // The size handed to validate is the length byte plus what it counts; any other size is
        // refused even when the digits are good.
        ASSERT_EQ(mtcdFloat.validate(&sColumn, (void *)r, r->mLength + 1u), 0)
            << sText << " at " << sCanon.precision << " gave " << hexOf(&r->mLength, 1u + r->mLength);
        int32_t sPrecision = 0, sScale = 0;
        mtcGetPrecisionScaleFloat(r, &sPrecision, &sScale);
        EXPECT_LE(sPrecision, sCanon.precision) << sText;
    }
}

// Covers the rules for a well-formed image, then the conversion of a second number format that
// stores its digits differently.
TEST(NumberModules, NumericValidateAndOtherVendorImages)
{
    struct Case {
        const char *mHex;
        uint32_t    mSize;
        int32_t     mRc;
    };
    // The refused images break one rule each: 02C100 ends in a zero pair, 024163 does the same in
    // negative form since 99 is the complement of 0, 02C164 holds 100, which is not a digit pair,
    // and 0181 is a single byte other than the 80 of zero. 0180 is good at size 2 and bad at 3.
    const Case sCases[] = {{"02C100", 3, -1}, {"024163", 3, -1}, {"0180", 3, -1}, {"0180", 2, 0},
                           {"02C164", 3, -1}, {"02C101", 3, 0},  {"0181", 2, -1}, {"00", 1, 0}};
    for (const Case &c : sCases) {
        mtdNumericValue v = fromHex(c.mHex);
        mtcColumn       sColumn{};
        EXPECT_EQ(mtcdNumeric.validate(&sColumn, &v, c.mSize), c.mRc) << c.mHex;
    }
    mtcColumn sColumn{};
    EXPECT_EQ(mtcdNumeric.validate(&sColumn, nullptr, 2), -1);
    // A missing value with a nonzero size and a size that disagrees with the length byte have
    // separate error codes, as the next check shows.
    EXPECT_EQ(vqiGetErrorCode(), 0x2101C01Au);
    mtdNumericValue sOne = fromHex("0180");
    EXPECT_EQ(mtcdNumeric.validate(&sColumn, &sOne, 3), -1);
    EXPECT_EQ(vqiGetErrorCode(), 0x2101D01Bu);
    EXPECT_EQ(mtcdNumber.validate(&sColumn, &sOne, 2), 0);

    struct Image {
        std::vector<uint8_t> mBytes;
        int32_t              mLength;
        std::string          mExpect;
    };
    // The foreign format stores each positive pair plus one, so C1 02 becomes C1 01. Negative
    // pairs are 101 minus the digit and end with 66: in 3E 64 66, 64 is 100, the digit is 1, and
    // the result is 3F 62. Without that end byte the image is invalid. C1 01 decodes to a zero
    // pair and fails with the code validate gives.
    const Image sImages[] = {
        {{0x80}, 1, "01 80"},       {{0xC1, 0x02}, 2, "02 C1 01"}, {{0x3E, 0x64, 0x66}, 3, "02 3F 62"},
        {{0x81}, 1, "ERR 21011011"}, {{0x3E, 0x64, 0x65}, 3, "ERR 21011011"}, {{}, 0, "00"},
        {{0xC1, 0x01}, 2, "ERR 2101C01A"},
    };
    for (const Image &sImage : sImages) {
        for (const mtdModule *m : {&mtcdNumeric, &mtcdFloat, &mtcdNumber}) {
            alignas(8) uint8_t sBuffer[32];
            uint32_t           sOffset = 0;
            int32_t            sResult = 9;
            vqiClearError();
            int32_t sRc = m->valueFromOtherVendor(&sColumn, sBuffer, &sOffset, sizeof(sBuffer), sImage.mBytes.data(),
                                                  sImage.mLength, &sResult);
            std::string sGot = sRc != 0 ? errorText() : hexOf(sBuffer, 1u + sBuffer[0]);
            EXPECT_EQ(sGot, sImage.mExpect);
        }
    }
    // At 23 bytes the image is longer than any value can hold, which is an error and not a lack of
    // room.
    std::vector<uint8_t> sLong(23, 0xC1);
    uint8_t              sBuffer[32];
    uint32_t             sOffset = 0;
    int32_t              sResult = 0;
    EXPECT_EQ(mtcdFloat.valueFromOtherVendor(&sColumn, sBuffer, &sOffset, 32, sLong.data(), 23, &sResult), -1);
    EXPECT_EQ(vqiGetErrorCode(), MTD_ERR_DOES_NOT_FIT);
    // Too small a buffer is not an error: the call returns 0 and the result is -1. The two bytes
    // C1 C1 are no valid image either, so the room is checked before the content.
    EXPECT_EQ(mtcdFloat.valueFromOtherVendor(&sColumn, sBuffer, &sOffset, 22, sLong.data(), 2, &sResult), 0);
    EXPECT_EQ(sResult, -1);
}

// Calls encode with a stated capacity and checks the rules that hold for all texts: the returned
// length leaves room for the closing NUL, the NUL is there, and nothing beyond the capacity
// changed. Whether the text was cut is reported in aRet, because the call itself returns 0 either
// way.
template <typename T>
std::string encodeWith(const mtdModule &aModule, T aValue, uint32_t aCapacity, int32_t *aRet)
{
    uint8_t sText[64];
    // The filler lets the loop below notice a write past the capacity, even though the array
    // itself is larger.
    memset(sText, 0x7E, sizeof(sText));
    uint32_t sLength = aCapacity;
    EXPECT_EQ(aModule.encode(nullptr, &aValue, sizeof(T), nullptr, 0, sText, &sLength, aRet), 0);
    EXPECT_LT(sLength, aCapacity);
    EXPECT_EQ(sText[sLength], 0);
    for (uint32_t i = aCapacity; i < sizeof(sText); i++) {
        EXPECT_EQ(sText[i], 0x7E) << "written past the capacity";
    }
    return std::string((const char *)sText, sLength);
}

TEST(NumberModules, TextOfIntegersAndFloatsWithinTheCapacity)
{
    int32_t sRet = 9;
    EXPECT_EQ(encodeWith<int32_t>(mtcdInteger, -42, 64, &sRet), "-42");
    EXPECT_EQ(sRet, 0);
    EXPECT_EQ(encodeWith<int32_t>(mtcdInteger, MTD_INTEGER_NULL, 64, &sRet), "");
    EXPECT_EQ(sRet, 0);
    EXPECT_EQ(encodeWith<int64_t>(mtcdBigint, MTD_BIGINT_MAXIMUM, 64, &sRet), "9223372036854775807");
    EXPECT_EQ(encodeWith<int16_t>(mtcdSmallint, -32767, 64, &sRet), "-32767");
    EXPECT_EQ(encodeWith<double>(mtcdDouble, 0.1, 64, &sRet), "0.1");
    EXPECT_EQ(encodeWith<double>(mtcdDouble, 1e100, 64, &sRet), "1E+100");
    EXPECT_EQ(encodeWith<float>(mtcdReal, 1.5f, 64, &sRet), "1.5");
    // Negative zero prints without its sign, in line with the literal "-0", which is stored as
    // plain zero.
    EXPECT_EQ(encodeWith<double>(mtcdDouble, -0.0, 64, &sRet), "0");
    EXPECT_EQ(encodeWith<float>(mtcdReal, std::bit_cast<float>(MTD_REAL_NULL_BITS), 64, &sRet), "");

    // Too small: cut inside the capacity, NUL-terminated, aRet -1.
    EXPECT_EQ(encodeWith<int64_t>(mtcdBigint, MTD_BIGINT_MAXIMUM, 5, &sRet), "9223");
    EXPECT_EQ(sRet, -1);
    EXPECT_EQ(encodeWith<int32_t>(mtcdInteger, -42, 3, &sRet), "-4");
    EXPECT_EQ(sRet, -1);
    // Three characters and the NUL fill the capacity of 4 exactly. One byte less, as just above,
    // already costs the last digit.
    EXPECT_EQ(encodeWith<int32_t>(mtcdInteger, -42, 4, &sRet), "-42");
    EXPECT_EQ(sRet, 0);
    EXPECT_EQ(encodeWith<double>(mtcdDouble, 0.125, 1, &sRet), "");
    EXPECT_EQ(sRet, -1);
}

// The arguments are the column's maximum and minimum, then the upper and lower bound of the range
// asked for. The result is the share of the column's width that the range covers: 20 to 10 within
// 100 to 0 gives 10 / 100. A range is clipped to the column first, so 1000 to -1000 gives 1 and
// 300 to 200 gives 0.
TEST(NumberModules, SelectivityExamples)
{
    auto ints = [](int32_t a, int32_t b, int32_t c, int32_t d) {
        return mtcdInteger.selectivity(&a, &b, &c, &d);
    };
    EXPECT_DOUBLE_EQ(ints(100, 0, 20, 10), 0.1);
    EXPECT_EQ(ints(100, 0, 300, 200), 0.0);
    // A column whose maximum equals its minimum has no width to divide by, so the default of one
    // third is returned. A NULL among the four bounds leads to the same default.
    EXPECT_DOUBLE_EQ(ints(5, 5, 5, 5), 1.0 / 3.0);
    EXPECT_EQ(ints(100, 0, 50, 50), 0.0);
    EXPECT_EQ(ints(100, 0, 1000, -1000), 1.0);
    EXPECT_DOUBLE_EQ(ints(100, MTD_INTEGER_NULL, 20, 10), 1.0 / 3.0);
    // A range wider than the type's maximum wraps to a negative width: the default.
    EXPECT_DOUBLE_EQ(ints(MTD_INTEGER_MAXIMUM, -10, 20, 10), 1.0 / 3.0);
    int64_t sBigMax = MTD_BIGINT_MAXIMUM, sBigMin = -MTD_BIGINT_MAXIMUM, sLow = 0, sHigh = 1;
    // The width here is twice the BIGINT maximum, which wraps to -2 in 64 bits and so takes the
    // default.
    EXPECT_DOUBLE_EQ(mtcdBigint.selectivity(&sBigMax, &sBigMin, &sHigh, &sLow), 1.0 / 3.0);
    int16_t sMax16 = 32767, sMin16 = -32767, sA = 0, sB = 32767;
    // The width of 65534 does not fit in 16 bits, yet the answer is one half and not the default,
    // so SMALLINT's width is worked out in a wider type.
    EXPECT_NEAR(mtcdSmallint.selectivity(&sMax16, &sMin16, &sB, &sA), 0.5, 1e-4);

    auto dbl = [](double a, double b, double c, double d) { return mtcdDouble.selectivity(&a, &b, &c, &d); };
    EXPECT_DOUBLE_EQ(dbl(100, 0, 20, 10), 0.1);
    EXPECT_EQ(dbl(100, 0, 200, 100), 0.0);
    // The floating counterpart of a wrapped width: the difference exceeds the largest double and
    // becomes infinite, which also leads to the default.
    EXPECT_DOUBLE_EQ(dbl(1e308, -1e308, 1, 0), 1.0 / 3.0);
    float fa = 100, fb = 0, fc = 20, fd = 10;
    EXPECT_NEAR(mtcdReal.selectivity(&fa, &fb, &fc, &fd), 0.1, 1e-7);

    mtdNumericValue n0 = numeric("0"), n100 = numeric("100"), n50 = numeric("50"), n200 = numeric("200"),
                    n300 = numeric("300"), sNull{};
    // The upper bound 200 is clipped to 100, leaving 50 of 100.
    EXPECT_DOUBLE_EQ(mtcdNumeric.selectivity(&n100, &n0, &n200, &n50), 0.5);
    EXPECT_EQ(mtcdFloat.selectivity(&n100, &n0, &n300, &n200), 0.0);
    // sNull was zero-initialized, so its length byte is 0 and it counts as NULL.
    EXPECT_DOUBLE_EQ(mtcdNumeric.selectivity(&n100, &n0, &n200, &sNull), 1.0 / 3.0);
}

// A partial key is an unsigned number that sorts as the value does. Ascending keys are the value
// plus the BIGINT maximum and descending keys the maximum minus the value, so 1 gives
// 8000000000000000 and 7FFFFFFFFFFFFFFE in hex. Real values reach at most UINT64_MAX - 1, which
// keeps UINT64_MAX for NULL and puts it last in both directions.
TEST(NumberModules, BigintPartialKeys)
{
    struct Case {
        int64_t  mValue;
        uint64_t mAscending;
        uint64_t mDescending;
    };
    const Case sCases[] = {
        {0, 0x7FFFFFFFFFFFFFFFull, 0x7FFFFFFFFFFFFFFFull},
        {1, 0x8000000000000000ull, 0x7FFFFFFFFFFFFFFEull},
        {-MTD_BIGINT_MAXIMUM, 0, 0xFFFFFFFFFFFFFFFEull},
        {MTD_BIGINT_MAXIMUM, 0xFFFFFFFFFFFFFFFEull, 0},
        {MTD_BIGINT_NULL, UINT64_MAX, UINT64_MAX},
    };
    for (const Case &c : sCases) {
        uint64_t sKey = 0;
        mtcdPartialKeyAscending(&sKey, nullptr, &c.mValue, 1);
        EXPECT_EQ(sKey, c.mAscending) << c.mValue;
        mtdPartialKeyDescending(&sKey, nullptr, &c.mValue, 1);
        EXPECT_EQ(sKey, c.mDescending) << c.mValue;
    }
}

TEST(NumberModules, StoredImagesEndianAndSizes)
{
    int32_t sValue = 0x01020304, sOut = 0;
    EXPECT_EQ(mtcdInteger.storedValue2MtdValue(4, &sOut, 0, 4, &sValue), 0);
    EXPECT_EQ(sOut, sValue);
    // A stored length of 0 stands for NULL, whatever the source bytes hold. sOut held a real value
    // before, so this also shows that the NULL pattern is written.
    EXPECT_EQ(mtcdInteger.storedValue2MtdValue(4, &sOut, 0, 0, &sValue), 0);
    EXPECT_TRUE(mtcdInteger.isNull(nullptr, &sOut, 1));
    // A fixed-width type accepts its full width or nothing; 3 bytes for an INTEGER is an error.
    EXPECT_EQ(mtcdInteger.storedValue2MtdValue(4, &sOut, 0, 3, &sValue), -1);
    EXPECT_EQ(vqiGetErrorCode(), MTD_ERR_STORED_TOO_LONG);
    for (const mtdModule *m : {&mtcdSmallint, &mtcdInteger, &mtcdBigint, &mtcdReal, &mtcdDouble}) {
        uint8_t sBytes[8] = {1, 2, 3, 4, 5, 6, 7, 8}, sCopy[8];
        memcpy(sCopy, sBytes, 8);
        m->endian(sBytes);
        // The bytes count up from 1, so after a reversal the first one equals the width of the
        // type: 2 for SMALLINT, 8 for BIGINT. A second reversal must restore all eight, which also
        // shows that bytes beyond the width are left alone.
        EXPECT_EQ(sBytes[0], m->nullValueSize()) << m->names->mString;
        m->endian(sBytes);
        EXPECT_EQ(memcmp(sBytes, sCopy, 8), 0);
    }
    const void *sNull = nullptr;
    uint32_t    sSize = 0;
    // Asserted and not just expected, so the lookups by type id do not run if initialization
    // fails. The matching finalize call follows them.
    ASSERT_EQ(mtcInitializeForClient("UTF8"), 0);
    EXPECT_EQ(mtdAssignNullValueById(2, &sNull, &sSize), 0);
    // The lookup hands out the module's shared NULL constant and not a copy, so the pointers
    // themselves are equal.
    EXPECT_EQ(sNull, (const void *)mtcdNumericNull);
    EXPECT_EQ(sSize, 1u);
    EXPECT_EQ(mtdAssignNullValueById(4, &sNull, &sSize), 0);
    EXPECT_EQ(sSize, 4u);
    EXPECT_EQ(mtcFinalizeForClient(), 0);

    mtdNumericValue sNumeric = numeric("123.45"), sBack{};
    // The stored form leaves out the length byte, so the source starts at the sign byte and the
    // conversion puts the length 4 back. That makes 5 bytes in memory, and a column size of 4 is
    // refused two lines further on.
    EXPECT_EQ(mtcdNumeric.storedValue2MtdValue(5, &sBack, 0, 4, &sNumeric.mSignExponent), 0);
    EXPECT_EQ(memcmp(&sBack, &sNumeric, 5), 0);
    EXPECT_EQ(mtcdNumeric.storedValue2MtdValue(4, &sBack, 0, 4, &sNumeric.mSignExponent), -1);
    // Still holds after the refused call above, so that call did not spoil the value already in
    // sBack.
    EXPECT_TRUE(mtcIsSamePhysicalImageByModule(&mtcdNumeric, &sBack, &sNumeric));
    mtdNumericValue sNull1 = fromHex("00"), sNull2 = fromHex("0077");
    // Only the bytes that the length covers are compared; the 77 behind a length of 0 does not
    // make two NULLs differ.
    EXPECT_TRUE(mtcIsSamePhysicalImageByModule(&mtcdNumeric, &sNull1, &sNull2));
    EXPECT_FALSE(mtcIsSamePhysicalImageByModule(&mtcdNumeric, &sNull1, &sNumeric));
}

// One value of a number type, in memory, with its exact value (NaN for NULL).
struct NumberValue {
    const mtdModule *mModule;
    // Large enough for the 23 bytes that the NUMERIC value slot demands, and aligned for the
    // 8-byte types, which are read in place.
    alignas(8) uint8_t mBytes[24];
    double mExact;
};

// Parses the text through the module's value slot at offset 0, so the value starts at the first
// byte of mBytes, and keeps the same number as a double. The texts used are small and exact in
// binary, so the doubles can decide the expected order without rounding.
NumberValue make(const mtdModule &aModule, const std::string &aText)
{
    NumberValue v{&aModule, {}, std::nan("")};
    mtcColumn   sColumn{};
    uint32_t    sOffset = 0;
    int32_t     sResult = 0;
    EXPECT_EQ(aModule.value(nullptr, &sColumn, v.mBytes, &sOffset, sizeof(v.mBytes), aText.data(),
                            (uint32_t)aText.size(), &sResult),
              0);
    if (!aText.empty()) {
        v.mExact = std::stod(aText);
    }
    return v;
}

// Tries all 49 ordered pairs of the seven types, including a type with itself, in each operand
// form and both directions. The expected sign comes from mExact, so it does not depend on which
// common type the comparison converts to.
TEST(NumberGroup, EveryPairOfNumberTypesCompares)
{
    const mtdModule *sTypes[] = {&mtcdSmallint, &mtcdInteger, &mtcdBigint, &mtcdReal,
                                 &mtcdDouble,   &mtcdFloat,   &mtcdNumeric};
    const char *sTexts[] = {"", "-3", "0", "5", "7"};
    const char *sFractions[] = {"2.5", "-0.5"};
    uint32_t    sChecked = 0;
    for (const mtdModule *l : sTypes) {
        for (const mtdModule *r : sTypes) {
            mtcColumn sLeftColumn{}, sRightColumn{};
            sLeftColumn.module      = l;
            sLeftColumn.dataTypeId  = l->id;
            sRightColumn.module     = r;
            sRightColumn.dataTypeId = r->id;
            std::vector<NumberValue> sLeft, sRight;
            for (const char *t : sTexts) {
                sLeft.push_back(make(*l, t));
                sRight.push_back(make(*r, t));
            }
            // True for types outside the integer group, which can hold 2.5 and -0.5. An integer
            // type would refuse these literals and make() would record a failure.
            bool sLeftExact = (l->flag & MTD_NUMBER_GROUP_MASK) != MTD_NUMBER_GROUP_INTEGER;
            bool sRightExact = (r->flag & MTD_NUMBER_GROUP_MASK) != MTD_NUMBER_GROUP_INTEGER;
            for (const char *t : sFractions) {
                if (sLeftExact) {
                    sLeft.push_back(make(*l, t));
                }
                if (sRightExact) {
                    sRight.push_back(make(*r, t));
                }
            }
            for (uint32_t sKind = 0; sKind < 3; sKind++) {
                for (uint32_t sDirection = 0; sDirection < 2; sDirection++) {
                    // Kind 0 compares two in-memory values, 1 a stored left with an in-memory
                    // right, and 2 two stored values; direction 0 is ascending and 1 descending.
                    mtdCompareFunc sFunc = mtdFindCompareFunc(&sLeftColumn, &sRightColumn, sKind, sDirection);
                    ASSERT_NE(sFunc, nullptr);
                    for (const NumberValue &a : sLeft) {
                        for (const NumberValue &b : sRight) {
                            bool         sLeftStored = sKind >= 1, sRightStored = sKind == 2;
                            // The comparison function receives nothing but the two operands, so
                            // the column attached to each is what tells it the operand's type.
                            mtdValueInfo x = operand(*l, a.mBytes, sLeftStored, &sLeftColumn);
                            mtdValueInfo y = operand(*r, b.mBytes, sRightStored, &sRightColumn);
                            bool sLeftNull = std::isnan(a.mExact), sRightNull = std::isnan(b.mExact);
                            int32_t sExpect =
                                sLeftNull || sRightNull
                                    ? (sLeftNull == sRightNull ? 0 : (sLeftNull ? 1 : -1))
                                    : (sDirection == 0 ? 1 : -1) * (a.mExact < b.mExact ? -1 : (a.mExact > b.mExact));
                            int32_t sGot = sFunc(&x, &y);
                            sGot         = sGot < 0 ? -1 : (sGot > 0 ? 1 : 0);
                            ASSERT_EQ(sGot, sExpect) << l->names->mString << " " << a.mExact << " vs "
                                                     << r->names->mString << " " << b.mExact << " kind " << sKind
                                                     << " dir " << sDirection;
                            sChecked++;
                        }
                    }
                }
            }
        }
    }
    // Five values on each side already give 49 * 25 * 6 = 7350 comparisons before any fractions,
    // so a lower count means that part of the loops did not run.
    EXPECT_GT(sChecked, 5000u);

    // A stored SMALLINT NULL against a stored INTEGER 5 sorts after it.
    mtcColumn sSmall{}, sInt{};
    sSmall.module     = &mtcdSmallint;
    sSmall.dataTypeId = 5;
    sInt.module       = &mtcdInteger;
    sInt.dataTypeId   = 4;
    mtdCompareFunc sFunc = mtdFindCompareFunc(&sSmall, &sInt, 2, 1);
    // The position in a function table is twice the kind plus the direction, so kind 2 descending
    // is entry 5. The call below uses entry 4, the ascending one of the same kind.
    EXPECT_EQ(sFunc, mtdCompareNumberGroupBigintFuncs[5]);
    int16_t      sNullSmall = MTD_SMALLINT_NULL;
    int32_t      sFive      = 5;
    mtdValueInfo x = {&sSmall, &sNullSmall, 2, 1}, y = {&sInt, &sFive, 4, 1};
    EXPECT_EQ(mtdCompareNumberGroupBigintFuncs[4](&x, &y), 1);

    mtcColumn sReal{}, sNumericColumn{}, sFloatColumn{}, sCharColumn{};
    sReal.module          = &mtcdReal;
    sNumericColumn.module = &mtcdNumeric;
    sFloatColumn.module   = &mtcdFloat;
    sCharColumn.module    = &mtcdChar;
    // The pair of types picks the table: an integer with REAL compares as double, FLOAT with an
    // integer as numeric, and REAL with NUMERIC as double again. These columns, apart from sInt,
    // have only their module set.
    EXPECT_EQ(mtdFindCompareFunc(&sInt, &sReal, 0, 0), mtdCompareNumberGroupDoubleFuncs[0]);
    EXPECT_EQ(mtdFindCompareFunc(&sFloatColumn, &sInt, 1, 1), mtdCompareNumberGroupNumericFuncs[3]);
    EXPECT_EQ(mtdFindCompareFunc(&sReal, &sNumericColumn, 2, 0), mtdCompareNumberGroupDoubleFuncs[4]);
    // A character column against a number has no number group in common, and the comparison chosen
    // is the VARCHAR slot for the same form and direction.
    EXPECT_EQ(mtdFindCompareFunc(&sCharColumn, &sInt, 1, 0), mtcdVarchar.keyStoredMtdAsc);
}

}  // namespace
