// The eleven fixed-size rows (STINYINT ... UBIGINT, BIT, FLOAT, DOUBLE): one table per
// source family across the targets, at the range edges, with the SQLSTATE and row each
// refusal gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "support/zephsrv/zephsrv_sql_codec.h"
#include "ul/uln/ulnConv.h"
#include "uln_test_conv.h"

namespace {

using zeph::test::ConvFixture;
using zeph::test::ConvOutcome;

// Both messages come back under SQLSTATE 22003, so the state alone cannot tell a value that is too
// large from a negative one sent to an unsigned target. The tables compare the whole text, final
// period included.
const char *const kRange = "Numeric value out of range.";
const char *const kUnsigned =
    "Numeric value out of range. The bound data type is unsigned but the fetched data is less than zero.";

// The value as it is handed to the fixture's column: a type code and raw bytes. A std::string
// holds the bytes because it keeps its own length, so zero bytes inside an integer or a UTF-16
// text survive.
struct Source {
    uint32_t    mMTYPE;
    std::string mBytes;
    // Stays 0 except in the bit rows, which give their length in bits here: 1 for the single byte
    // 80, 10 for the two bytes 40 FF.
    uint32_t    mPrecision = 0;
};

template <typename T> Source native(uint32_t aMTYPE, T aValue)
{
    // Copies the object in the host's byte order, with sizeof(T) as the column length. T therefore
    // has to be the exact C++ type behind aMTYPE, which the helpers below fix through their
    // parameter types. The pointer-and-count constructor is needed because i32(128) contains three
    // zero bytes.
    return {aMTYPE, std::string(reinterpret_cast<const char *>(&aValue), sizeof(T))};
}
Source txt(const std::string &aText) { return {ULN_MTYPE_VARCHAR, aText}; }
Source i16(int16_t v) { return native(ULN_MTYPE_SMALLINT, v); }
Source i32(int32_t v) { return native(ULN_MTYPE_INTEGER, v); }
Source i64(int64_t v) { return native(ULN_MTYPE_BIGINT, v); }
Source f32(float v) { return native(ULN_MTYPE_REAL, v); }
Source f64(double v) { return native(ULN_MTYPE_DOUBLE, v); }
Source interval(int64_t aSecond, int64_t aMicro)
{
    // Seconds come first, then microseconds. The floating targets read an interval as days, so
    // 129600 seconds over 86400 gives the 1.5 expected further down.
    mtdIntervalValue sValue = {aSecond, aMicro};
    return native(ULN_MTYPE_INTERVAL, sValue);
}

// The stored value read back as a long double (exact for every integer target).
long double readTarget(uint32_t aCTYPE, const ConvOutcome &aOut)
{
    // Each target is read at its own width and signedness, then widened. With a 64-bit mantissa in
    // long double, 18446744073709551615 stays distinct from 18446744073709551616; a plain double
    // would merge the two and hide an error of one.
    switch (aCTYPE) {
    case ULN_CTYPE_STINYINT: return aOut.as<int8_t>();
    // One unsigned byte for both. Read as signed, a stored 255 would come back as -1.
    case ULN_CTYPE_UTINYINT:
    case ULN_CTYPE_BIT: return aOut.as<uint8_t>();
    case ULN_CTYPE_SSHORT: return aOut.as<int16_t>();
    case ULN_CTYPE_USHORT: return aOut.as<uint16_t>();
    case ULN_CTYPE_SLONG: return aOut.as<int32_t>();
    case ULN_CTYPE_ULONG: return aOut.as<uint32_t>();
    case ULN_CTYPE_SBIGINT: return aOut.as<int64_t>();
    case ULN_CTYPE_UBIGINT: return aOut.as<uint64_t>();
    case ULN_CTYPE_FLOAT: return aOut.as<float>();
    // DOUBLE lands here, and so would a target code without a case of its own. A new target type
    // needs an entry both in this switch and in sizeOfTarget.
    default: return aOut.as<double>();
    }
}

int32_t sizeOfTarget(uint32_t aCTYPE)
{
    // The length a successful conversion must report: the width of the target type, whatever
    // capacity the caller passed.
    switch (aCTYPE) {
    case ULN_CTYPE_STINYINT:
    case ULN_CTYPE_UTINYINT:
    case ULN_CTYPE_BIT: return 1;
    case ULN_CTYPE_SSHORT:
    case ULN_CTYPE_USHORT: return 2;
    case ULN_CTYPE_SLONG:
    case ULN_CTYPE_ULONG:
    case ULN_CTYPE_FLOAT: return 4;
    default: return 8;
    }
}

// One row of a table. mState decides how the rest is read: with "" or "01S07" mValue is compared,
// with another state it is ignored and the rows put 0 there.
struct Case {
    Source      mSource;
    uint32_t    mCTYPE;
    long double mValue;    // when stored
    const char *mState;    // "" none, "01S07" stored with the warning, else refused
    const char *mMessage;  // for the refusals that share a SQLSTATE
};

void runCases(const char *aFamily, const std::vector<Case> &aCases)
{
    // One fixture serves the whole table, and column() sets a new source before each conversion. A
    // row must give its result regardless of the rows before it.
    ConvFixture sFixture;
    // The loop has to bind by reference: the case number is worked out from the address of sCase
    // inside the vector, and a copy would have an unrelated address. The number counts from 0 in
    // the table.
    for (const Case &sCase : aCases) {
        std::string sName = std::string(aFamily) + " case " + std::to_string(&sCase - aCases.data()) + " into " +
                            std::to_string(sCase.mCTYPE);
        SCOPED_TRACE(sName);
        sFixture.column(sCase.mSource.mMTYPE, sCase.mSource.mBytes.data(), (int32_t)sCase.mSource.mBytes.size(),
                        sCase.mSource.mPrecision);
        // Sixteen bytes exceed the widest target, which takes 8, so a refusal here comes from the
        // value and not from a short buffer.
        ConvOutcome sOut = sFixture.convert(sCase.mCTYPE, 16);
        std::string sState = sCase.mState;
        EXPECT_EQ(sOut.state(), sState);
        // 01S07 reports lost digits, yet the value is stored. Such a row is checked like a plain
        // success, except that its status is 1 instead of 0.
        bool sStored = sState.empty() || sState == "01S07";
        if (sStored) {
            // Compared without tolerance, so the expected value must carry the target's own
            // rounding. For 0.1 into FLOAT the table says 0.1f, because 0.1 as a double is a
            // different number.
            EXPECT_EQ(readTarget(sCase.mCTYPE, sOut), sCase.mValue);
            EXPECT_EQ(sOut.mLength, sizeOfTarget(sCase.mCTYPE));
            EXPECT_EQ(sOut.mStatus, sState.empty() ? 0 : 1);
        } else {
            EXPECT_EQ(sOut.mStatus, 2);
            EXPECT_EQ(sOut.mBytes[0], 0xEE) << "nothing written";
            EXPECT_EQ(sOut.mDiags.size(), 1u) << "exactly one record";
            // EXPECT_EQ does not stop the test, so the record list can still be empty here and has
            // to be checked before indexing. A null mMessage means the row checks the state alone.
            if (sCase.mMessage != nullptr && !sOut.mDiags.empty()) {
                EXPECT_EQ(sOut.mDiags[0].mMessage, sCase.mMessage);
            }
        }
    }
}

TEST(ulnConvFixed, FromText)
{
    // Text is cut to an integer before the sign is judged: "-0.5" into ULONG stores 0 with a
    // warning, while "-5" is refused as negative. Exponents are applied first, so "125e-2" is 1.25
    // and stores 1. BIT has its own rules: "0.5" is not cut to 0 but stores 1 with a warning, and
    // a negative such as "-0.1" gets the general range message, not the unsigned one.
    runCases("text", {
        {txt("12.7"), ULN_CTYPE_SLONG, 12, "01S07", nullptr},
        {txt("1.5e1"), ULN_CTYPE_SLONG, 15, "", nullptr},  // the exponent is applied
        {txt("1.25e1"), ULN_CTYPE_SLONG, 12, "01S07", nullptr},
        {txt("125e-2"), ULN_CTYPE_SSHORT, 1, "01S07", nullptr},
        {txt("0e999999"), ULN_CTYPE_SLONG, 0, "", nullptr},
        {txt("1e30"), ULN_CTYPE_SBIGINT, 0, "22003", kRange},
        {txt("abc"), ULN_CTYPE_SLONG, 0, "22018", nullptr},
        {txt("12 x"), ULN_CTYPE_DOUBLE, 0, "22018", nullptr},
        {txt("99999999999"), ULN_CTYPE_SLONG, 0, "22003", kRange},
        {txt("-5"), ULN_CTYPE_ULONG, 0, "22003", kUnsigned},
        {txt("-0.5"), ULN_CTYPE_ULONG, 0, "01S07", nullptr},
        {txt("127"), ULN_CTYPE_STINYINT, 127, "", nullptr},
        {txt("128"), ULN_CTYPE_STINYINT, 0, "22003", kRange},
        {txt("-128"), ULN_CTYPE_STINYINT, -128, "", nullptr},
        {txt("-129"), ULN_CTYPE_STINYINT, 0, "22003", kRange},
        {txt("255"), ULN_CTYPE_UTINYINT, 255, "", nullptr},
        {txt("256"), ULN_CTYPE_UTINYINT, 0, "22003", kRange},
        {txt("-1"), ULN_CTYPE_UTINYINT, 0, "22003", kUnsigned},
        {txt("32767"), ULN_CTYPE_SSHORT, 32767, "", nullptr},
        {txt("-32769"), ULN_CTYPE_SSHORT, 0, "22003", kRange},
        {txt("65535"), ULN_CTYPE_USHORT, 65535, "", nullptr},
        {txt("65536"), ULN_CTYPE_USHORT, 0, "22003", kRange},
        {txt("-2147483648"), ULN_CTYPE_SLONG, -2147483648.0L, "", nullptr},
        {txt("4294967295"), ULN_CTYPE_ULONG, 4294967295.0L, "", nullptr},
        {txt("4294967296"), ULN_CTYPE_ULONG, 0, "22003", kRange},
        {txt("-9223372036854775808"), ULN_CTYPE_SBIGINT, -9223372036854775808.0L, "", nullptr},
        {txt("-9223372036854775809"), ULN_CTYPE_SBIGINT, 0, "22003", kRange},
        {txt("9223372036854775807"), ULN_CTYPE_UBIGINT, 9223372036854775807.0L, "", nullptr},
        {txt("18446744073709551615"), ULN_CTYPE_UBIGINT, 0, "22003", kRange},  // text stops at 2^63 - 1
        {txt("1"), ULN_CTYPE_BIT, 1, "", nullptr},
        {txt("0"), ULN_CTYPE_BIT, 0, "", nullptr},
        {txt("0.5"), ULN_CTYPE_BIT, 1, "01S07", nullptr},
        {txt("2"), ULN_CTYPE_BIT, 0, "22003", kRange},
        {txt("-0.1"), ULN_CTYPE_BIT, 0, "22003", kRange},
        {txt("3.5"), ULN_CTYPE_FLOAT, 3.5, "", nullptr},
        {txt("1e39"), ULN_CTYPE_FLOAT, (long double)INFINITY, "", nullptr},  // up to 1e39, as infinity
        {txt("-1.1e39"), ULN_CTYPE_FLOAT, 0, "22003", kRange},
        {txt(" 2.5 "), ULN_CTYPE_DOUBLE, 2.5, "", nullptr},
        {txt("1e400"), ULN_CTYPE_DOUBLE, 0, "22003", kRange},
    });
}

// The lengths are passed explicitly because the literals contain zero bytes, at which a plain C
// string would end. The high byte is written \000 in front of a digit because an octal escape
// takes up to three digits: "\04" would be the single character 4, while "\0004" is a zero byte
// followed by '4'. Three characters make 6 bytes.
TEST(ulnConvFixed, FromNationalText)
{
    // The national set of the fixture is UTF-16 (big-endian units on the wire).
    runCases("national text", {
        {{ULN_MTYPE_NVARCHAR, std::string("\0-\0004\0002", 6)}, ULN_CTYPE_SLONG, -42, "", nullptr},
        {{ULN_MTYPE_NCHAR, std::string("\0001\000.\0005", 6)}, ULN_CTYPE_DOUBLE, 1.5, "", nullptr},
        {{ULN_MTYPE_NCHAR, std::string("\0x", 2)}, ULN_CTYPE_BIT, 0, "22018", nullptr},
    });
}

TEST(ulnConvFixed, FromIntegers)
{
    // The value decides, not the width of the source: a 32-bit 65535 fits USHORT, and a 32-bit 128
    // does not fit STINYINT. Floating targets do not refuse these integers but round them and
    // warn: 2^53 + 1 becomes 2^53 in a DOUBLE, 16777217 (2^24 + 1) becomes 16777216 in a FLOAT,
    // and INT64_MAX goes up to 2^63.
    runCases("integers", {
        {i16(127), ULN_CTYPE_STINYINT, 127, "", nullptr},
        {i32(128), ULN_CTYPE_STINYINT, 0, "22003", kRange},
        {i16(-1), ULN_CTYPE_UTINYINT, 0, "22003", kUnsigned},
        {i32(65535), ULN_CTYPE_USHORT, 65535, "", nullptr},
        {i32(-32768), ULN_CTYPE_SSHORT, -32768, "", nullptr},
        {i64(2147483648LL), ULN_CTYPE_SLONG, 0, "22003", kRange},
        {i64(4294967295LL), ULN_CTYPE_ULONG, 4294967295.0L, "", nullptr},
        {i64(INT64_MAX), ULN_CTYPE_UBIGINT, 9223372036854775807.0L, "", nullptr},
        {i64(-1), ULN_CTYPE_UBIGINT, 0, "22003", kUnsigned},
        {i32(1), ULN_CTYPE_BIT, 1, "", nullptr},
        {i32(2), ULN_CTYPE_BIT, 0, "22003", kRange},
        {i16(-1), ULN_CTYPE_BIT, 0, "22003", kRange},
        {i64((1LL << 53) + 1), ULN_CTYPE_DOUBLE, 9007199254740992.0L, "01S07", nullptr},
        {i32(16777217), ULN_CTYPE_FLOAT, 16777216.0L, "01S07", nullptr},
        {i64(INT64_MAX), ULN_CTYPE_DOUBLE, 9223372036854775808.0L, "01S07", nullptr},
        {i32(-7), ULN_CTYPE_DOUBLE, -7, "", nullptr},
    });
}

TEST(ulnConvFixed, FromRealAndDouble)
{
    // Unlike text, a floating source is compared with the limits before its fraction is cut. So
    // 65534.5 stores 65534 with a warning, but 65535.5 is already above 65535 and is refused, and
    // -0.5 is below zero for USHORT although it would truncate to 0. UBIGINT uses its full range
    // here: 1e19 lies above 2^63 and is stored.
    runCases("reals", {
        {f64(-0.5), ULN_CTYPE_USHORT, 0, "22003", kUnsigned},
        {f64(65534.5), ULN_CTYPE_USHORT, 65534, "01S07", nullptr},
        {f64(65535.5), ULN_CTYPE_USHORT, 0, "22003", kRange},
        {f32(2147483648.0f), ULN_CTYPE_SLONG, 0, "22003", kRange},
        {f64(-2147483648.0), ULN_CTYPE_SLONG, -2147483648.0L, "", nullptr},
        {f64(-2147483648.5), ULN_CTYPE_SLONG, 0, "22003", kRange},
        {f64(4294967295.9), ULN_CTYPE_ULONG, 0, "22003", kRange},  // compared before truncation
        {f64(4294967294.9), ULN_CTYPE_ULONG, 4294967294.0L, "01S07", nullptr},
        {f64(1e19), ULN_CTYPE_UBIGINT, 10000000000000000000.0L, "", nullptr},
        {f64(18446744073709551616.0), ULN_CTYPE_UBIGINT, 0, "22003", kRange},
        {f64(9223372036854775808.0), ULN_CTYPE_SBIGINT, 0, "22003", kRange},
        {f64(-9223372036854775808.0), ULN_CTYPE_SBIGINT, -9223372036854775808.0L, "", nullptr},
        {f32(-127.9f), ULN_CTYPE_STINYINT, -127, "01S07", nullptr},
        {f64(0.5), ULN_CTYPE_BIT, 1, "01S07", nullptr},
        {f64(1.0), ULN_CTYPE_BIT, 1, "", nullptr},
        {f64(2.0), ULN_CTYPE_BIT, 0, "22003", kRange},
        {f64(1e300), ULN_CTYPE_FLOAT, 0, "22003", kRange},
        {f64(0.1), ULN_CTYPE_FLOAT, 0.1f, "", nullptr},
        {f64(0.123456789), ULN_CTYPE_FLOAT, 0.123456789f, "01S07", nullptr},
        {f32(1.5f), ULN_CTYPE_FLOAT, 1.5, "", nullptr},
        {f32(0.1f), ULN_CTYPE_DOUBLE, (double)0.1f, "", nullptr},
        {f64(-1e300), ULN_CTYPE_DOUBLE, -1e300, "", nullptr},
    });
}

TEST(ulnConvFixed, FromBitsAndIntervals)
{
    // A bit string gives the value of its first bit, the top bit of the first byte: 80 reads as 1,
    // while 40 FF reads as 0 although later bits are set. Intervals convert to the floating
    // targets as days, so -43200 seconds is -0.5; SLONG and BIT are refused with 07006, which
    // concerns the pair of types and not the value.
    runCases("bits and intervals", {
        {{ULN_MTYPE_BIT, "\x80", 1}, ULN_CTYPE_SLONG, 1, "", nullptr},
        {{ULN_MTYPE_VARBIT, "\x40\xFF", 10}, ULN_CTYPE_UBIGINT, 0, "", nullptr},
        {{ULN_MTYPE_BIT, "\x80", 1}, ULN_CTYPE_BIT, 1, "", nullptr},
        {{ULN_MTYPE_BIT, "\x80", 1}, ULN_CTYPE_DOUBLE, 1.0, "", nullptr},
        {interval(129600, 0), ULN_CTYPE_SLONG, 0, "07006", nullptr},
        {interval(129600, 0), ULN_CTYPE_BIT, 0, "07006", nullptr},
        {interval(129600, 0), ULN_CTYPE_DOUBLE, 1.5, "", nullptr},
        {interval(129600, 0), ULN_CTYPE_FLOAT, 1.5, "", nullptr},
        {interval(-43200, -0), ULN_CTYPE_DOUBLE, -0.5, "", nullptr},
    });
}

// The DOUBLE-to-FLOAT warning compares the two printed forms; it must agree with the C
// library's printing of the same values.
TEST(ulnConvFixed, DoubleToFloatWarnsExactlyWhenTheTextsDiffer)
{
    ConvFixture     sFixture;
    std::mt19937_64 sRandom(7);
    for (int i = 0; i < 2000; i++) {
        // Shifting by 11 leaves 53 random bits, and dividing by 2^53 puts them in [0, 1). The
        // exponent runs from -100 to 99, well below FLOAT's upper limit, so no range refusal can
        // mix with the warning under test. The cast to int comes before the subtraction, since an
        // unsigned remainder less 100 would wrap.
        double sValue = std::ldexp((double)(sRandom() >> 11) / 9007199254740992.0, (int)(sRandom() % 200) - 100);
        // Being exact in single precision does not rule out the warning, because the texts are
        // compared and not the values. 0.1f prints as 0.100000001490116 with fifteen digits and as
        // 0.1 with seven, so it must warn.
        if (i % 3 == 0) {
            sValue = (double)(float)sValue;  // exact in single precision
        }
        char sWide[128];
        char sNarrow[128];
        snprintf(sWide, sizeof(sWide), "%.15G", sValue);
        snprintf(sNarrow, sizeof(sNarrow), "%.7G", (double)(float)sValue);
        sFixture.value<double>(ULN_MTYPE_DOUBLE, sValue);
        ConvOutcome sOut = sFixture.convert(ULN_CTYPE_FLOAT, 4);
        EXPECT_EQ(sOut.state() == "01S07", strcmp(sWide, sNarrow) != 0) << sWide;
        EXPECT_EQ(sOut.as<float>(), (float)sValue);
    }
}

}  // namespace

namespace {

// Handed to the fixture's numeric() together with the case's text, to turn that text into the
// bytes of a server numeric.
bool encodeNumeric(const std::string &aText, std::string *aWire)
{
    return zeph::test::sql::sqlNumericFromText(aText, aWire);
}

TEST(ulnConvFixed, FromNumerics)
{
    // The source is kept as decimal text, which the fixture encodes, so Case with its raw bytes
    // does not fit. Numerics reach UBIGINT's real limit of 18446744073709551615, while the text
    // table refuses that same value.
    struct NumericCase {
        const char *mText;
        uint32_t    mCTYPE;
        long double mValue;
        const char *mState;
        const char *mMessage;
    } sCases[] = {
        {"3.5", ULN_CTYPE_SSHORT, 3, "01S07", nullptr},
        {"-3.5", ULN_CTYPE_SLONG, -3, "01S07", nullptr},
        {"-1", ULN_CTYPE_UTINYINT, 0, "22003", kUnsigned},
        {"255", ULN_CTYPE_UTINYINT, 255, "", nullptr},
        {"256", ULN_CTYPE_UTINYINT, 0, "22003", kRange},
        {"-128", ULN_CTYPE_STINYINT, -128, "", nullptr},
        {"-9223372036854775808", ULN_CTYPE_SBIGINT, -9223372036854775808.0L, "", nullptr},
        {"9223372036854775808", ULN_CTYPE_SBIGINT, 0, "22003", kRange},
        {"18446744073709551615", ULN_CTYPE_UBIGINT, 18446744073709551615.0L, "", nullptr},
        {"18446744073709551616", ULN_CTYPE_UBIGINT, 0, "22003", kRange},
        {"120", ULN_CTYPE_SLONG, 120, "", nullptr},
        {"1E+30", ULN_CTYPE_SBIGINT, 0, "22003", kRange},
        {"0.5", ULN_CTYPE_BIT, 1, "01S07", nullptr},
        {"1", ULN_CTYPE_BIT, 1, "", nullptr},
        {"2", ULN_CTYPE_BIT, 0, "22003", kRange},
        {"1.25", ULN_CTYPE_FLOAT, 1.25, "", nullptr},
        {"0.1", ULN_CTYPE_DOUBLE, 0.1, "", nullptr},
        {"-1234567.5", ULN_CTYPE_DOUBLE, -1234567.5, "", nullptr},
    };
    ConvFixture sFixture;
    for (const NumericCase &sCase : sCases) {
        SCOPED_TRACE(std::string(sCase.mText) + " into " + std::to_string(sCase.mCTYPE));
        sFixture.numeric(sCase.mText, encodeNumeric);
        ConvOutcome sOut = sFixture.convert(sCase.mCTYPE, 16);
        std::string sState = sCase.mState;
        EXPECT_EQ(sOut.state(), sState);
        if (sState.empty() || sState == "01S07") {
            EXPECT_EQ(readTarget(sCase.mCTYPE, sOut), sCase.mValue);
            EXPECT_EQ(sOut.mLength, sizeOfTarget(sCase.mCTYPE));
        } else {
            EXPECT_EQ(sOut.mStatus, 2);
            if (sCase.mMessage != nullptr) {
                // at(0) throws when there is no record, which fails the test instead of reading
                // past an empty list.
                EXPECT_EQ(sOut.mDiags.at(0).mMessage, sCase.mMessage);
            }
        }
    }
}

}  // namespace

namespace {

// Text into DOUBLE reads what strtod reads: exactly for the everyday texts, and within
// the two units in the last place by which the library's own reader (which rounds once
// after scaling by ten, by design) may differ from a correctly rounded one.
TEST(ulnConvFixed, TextToDoubleAgreesWithStrtod)
{
    ConvFixture     sFixture;
    std::mt19937_64 sRandom(13);
    for (int i = 0; i < 3000; i++) {
        uint64_t sBits = sRandom();
        double   sValue;
        memcpy(&sValue, &sBits, 8);
        // Random bits can form NaN or infinity, which have no place in this comparison. Magnitudes
        // below 1e-300, zero and the subnormals among them, are left out as well.
        if (!std::isfinite(sValue) || std::fabs(sValue) < 1e-300) {
            continue;
        }
        char sText[64];
        // Seventeen digits identify a double uniquely, and six give short texts that name a
        // different number. The longest form takes 24 characters, so 64 bytes are enough.
        snprintf(sText, sizeof(sText), i % 2 == 0 ? "%.17g" : "%.6g", sValue);
        sFixture.text(ULN_MTYPE_VARCHAR, sText);
        ConvOutcome sOut = sFixture.convert(ULN_CTYPE_DOUBLE, 8);
        ASSERT_EQ(sOut.state(), "") << sText;
        int64_t sOurs;
        int64_t sReference;
        double  sOursValue = sOut.as<double>();
        double  sReferenceValue = strtod(sText, nullptr);
        memcpy(&sOurs, &sOursValue, 8);
        memcpy(&sReference, &sReferenceValue, 8);
        // Neighbouring doubles of one sign have bit patterns that differ by 1, so the difference
        // of the two integers counts units in the last place.
        EXPECT_LE(std::llabs(sOurs - sReference), 2) << sText;
    }
    for (const char *sText : {"3.14159", "0.1", "-2.5", "1e10", "123456.789", "-0.000125"}) {
        sFixture.text(ULN_MTYPE_VARCHAR, sText);
        EXPECT_EQ(sFixture.convert(ULN_CTYPE_DOUBLE, 8).as<double>(), strtod(sText, nullptr)) << sText;
    }
}

}  // namespace

namespace {

// Every integer target reads generated integer texts (blanks, signs, leading zeros, up to
// twenty digits) as the exact value they write, or refuses them with the range error the
// value calls for: the short way for plain texts and the general way for the rest agree.
TEST(ulnConvFixed, ReadsEveryGeneratedIntegerTextAsItsExactValue)
{
    // The limits are 128 bits wide because twenty digits reach 10^20 - 1, beyond what either
    // 64-bit type holds. The expected value can then be computed without overflow.
    struct Target {
        uint32_t mCTYPE;
        __int128 mMin;
        __int128 mMax;
    };
    const Target kTargets[] = {
        {ULN_CTYPE_STINYINT, INT8_MIN, INT8_MAX},  {ULN_CTYPE_UTINYINT, 0, UINT8_MAX},
        {ULN_CTYPE_SSHORT, INT16_MIN, INT16_MAX},  {ULN_CTYPE_USHORT, 0, UINT16_MAX},
        {ULN_CTYPE_SLONG, INT32_MIN, INT32_MAX},   {ULN_CTYPE_ULONG, 0, UINT32_MAX},
        {ULN_CTYPE_SBIGINT, INT64_MIN, INT64_MAX}, {ULN_CTYPE_UBIGINT, 0, INT64_MAX},  // text stops at 2^63 - 1
    };
    ConvFixture  sFixture;
    std::mt19937 sRandom(61);
    for (int i = 0; i < 20000; i++) {
        std::string sText(sRandom() % 3, ' ');
        bool        sNegative = sRandom() % 3 == 0;
        if (sNegative || sRandom() % 4 == 0) {
            sText += sNegative ? '-' : '+';
        }
        // Digit counts spread over every width a target can take, zeros in front at times.
        uint32_t sDigits = 1 + sRandom() % 20;
        // Up to three zeros go in front of the one to twenty digits. They lengthen the text to as
        // many as 23 digits without changing its value.
        uint32_t sZeros = sRandom() % 4 == 0 ? sRandom() % 4 : 0;
        __int128 sValue = 0;
        for (uint32_t k = 0; k < sZeros + sDigits; k++) {
            uint32_t sDigit = k < sZeros ? 0 : sRandom() % 10;
            sText += (char)('0' + sDigit);
            sValue = sValue * 10 + sDigit;
        }
        sText += std::string(sRandom() % 2, sRandom() % 2 == 0 ? ' ' : '\t');
        if (sNegative) {
            sValue = -sValue;
        }
        const Target &sTarget = kTargets[sRandom() % (sizeof(kTargets) / sizeof(kTargets[0]))];
        SCOPED_TRACE("'" + sText + "' into " + std::to_string(sTarget.mCTYPE));
        sFixture.text(ULN_MTYPE_VARCHAR, sText);
        ConvOutcome sOut = sFixture.convert(sTarget.mCTYPE, 16);
        if (sValue >= sTarget.mMin && sValue <= sTarget.mMax) {
            ASSERT_EQ(sOut.state(), "");
            ASSERT_EQ(readTarget(sTarget.mCTYPE, sOut), (long double)sValue);
            ASSERT_EQ(sOut.mLength, sizeOfTarget(sTarget.mCTYPE));
            continue;
        }
        ASSERT_EQ(sOut.state(), "22003");
        ASSERT_EQ(sOut.mBytes[0], 0xEE) << "nothing written";
        // The unsigned message needs a negative value that still fits a signed 64-bit integer. -5
        // into ULONG gets it, while -99999999999999999999 is below -2^63 and gets the general
        // range message, even for an unsigned target.
        bool sUnsignedBelowZero = sTarget.mMin == 0 && sValue < 0 && sValue >= INT64_MIN;
        ASSERT_EQ(sOut.mDiags[0].mMessage, sUnsignedBelowZero ? kUnsigned : kRange);
    }
}

}  // namespace
