// The cells of the eleven fixed-size rows: STINYINT, UTINYINT, SSHORT, USHORT, SLONG,
// ULONG, SBIGINT, UBIGINT, BIT, FLOAT and DOUBLE. Each source family is one template over
// the target; the named cells of a row are its instances. They deliver the whole value
// every time (written = needed = the target's size); a failure posts one error and
// writes nothing.

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/vqp/vqp.h"
#include "mt/mtcd/mtd.h"
#include "ul/uln/uln.h"
#include "ul/uln/ulnCharSet.h"
#include "ul/uln/ulnConvCells.h"
#include "ul/uln/ulnConvNumeric.h"
#include "ul/uln/ulnConvText.h"

namespace {

// BIT is a kind of its own although it is stored in the same uint8_t as UTINYINT. The templates
// below branch on the kind rather than on the storage type, which gives the two targets different
// range and fraction rules.
enum class ulncKind { SIGNED, UNSIGNED, BIT, FLOAT, DOUBLE };

// A target is a compile-time record: the type to write plus the kind that picks the branch. BIT is
// neither kInteger nor kReal, so the conversions give it a branch of its own, except that
// ulncFixedFromInterval refuses it along with the integers.
template <typename T, ulncKind K> struct ulncTarget {
    using Type = T;
    static constexpr ulncKind kKind = K;
    static constexpr bool kInteger = K == ulncKind::SIGNED || K == ulncKind::UNSIGNED;
    static constexpr bool kReal = K == ulncKind::FLOAT || K == ulncKind::DOUBLE;
    // The range of integer targets, exact in long double (64-bit mantissa).
    static constexpr long double kMin = K == ulncKind::BIT ? 0.0L : (long double)std::numeric_limits<T>::min();
    // Comparing in long double matters for the 64-bit targets. As a double, 2^63 - 1 rounds up to
    // 2^63, and a source of exactly 2^63 would then pass the upper check for SBIGINT.
    static constexpr long double kMax = K == ulncKind::BIT ? 1.0L : (long double)std::numeric_limits<T>::max();
};

using ulncSTINYINT = ulncTarget<int8_t, ulncKind::SIGNED>;
using ulncUTINYINT = ulncTarget<uint8_t, ulncKind::UNSIGNED>;
using ulncSSHORT = ulncTarget<int16_t, ulncKind::SIGNED>;
using ulncUSHORT = ulncTarget<uint16_t, ulncKind::UNSIGNED>;
using ulncSLONG = ulncTarget<int32_t, ulncKind::SIGNED>;
using ulncULONG = ulncTarget<uint32_t, ulncKind::UNSIGNED>;
using ulncSBIGINT = ulncTarget<int64_t, ulncKind::SIGNED>;
using ulncUBIGINT = ulncTarget<uint64_t, ulncKind::UNSIGNED>;
using ulncBIT = ulncTarget<uint8_t, ulncKind::BIT>;
using ulncFLOAT = ulncTarget<float, ulncKind::FLOAT>;
using ulncDOUBLE = ulncTarget<double, ulncKind::DOUBLE>;

// FLOAT takes text, DOUBLE and INTERVAL sources up to this magnitude.
constexpr double kFloatLimit = 1e39;

// Stores a whole value of the target: written = needed = its size.
template <typename T> int32_t ulncStoreValue(ulnAppBuffer *aAppBuffer, ulnLengthPair *aLength, T aValue)
{
    // A null application buffer is not an error: the copy is skipped and both lengths are still
    // reported. The copy goes through memcpy, so the application's buffer needs no particular
    // alignment.
    if (aAppBuffer->mBuffer != nullptr) {
        memcpy(aAppBuffer->mBuffer, &aValue, sizeof(T));
    }
    aLength->mWritten = (int32_t)sizeof(T);
    aLength->mNeeded = (int32_t)sizeof(T);
    return 0;
}

// Why a 64-bit integer does not fit an integer target: ULN_EI_NONE when it fits.
template <class Tg> uint32_t ulncIntegerMisfit(int64_t aValue)
{
    using T = typename Tg::Type;
    // The sign is tested before the range so that a negative value gets its own code: -1 for
    // UTINYINT gives ULN_EI_22003_UNSIGNED, although it is below the minimum as well.
    if (Tg::kKind == ulncKind::UNSIGNED && aValue < 0) {
        return ULN_EI_22003_UNSIGNED;
    }
    // Eight-byte targets must skip this check. Any int64_t fits SBIGINT and a non-negative one
    // fits UBIGINT, while UINT64_MAX cast to int64_t is -1 and would make every non-negative value
    // look too large.
    if constexpr (sizeof(T) < sizeof(int64_t)) {
        if (aValue < (int64_t)std::numeric_limits<T>::min() || aValue > (int64_t)std::numeric_limits<T>::max()) {
            return ULN_EI_22003_NUMERIC_RANGE;
        }
    }
    return ULN_EI_NONE;
}

// Carries the five arguments of a cell to the shared helpers, so that they can post errors and
// store. It borrows the pointers for the length of one call. ULNC_CALL fills it by position, so
// the order of the fields must match that macro.
struct ulncCall {
    ulnFnContext  *mFnContext;
    ulnAppBuffer  *mAppBuffer;
    ulnColumn     *mColumn;
    ulnLengthPair *mLength;
    uint16_t       mRowNumber;

    // Hands back whatever ulnErrorExtended returns, and the cells return it in turn. Callers of
    // ulncCheckInteger64 treat any non-zero result as a refusal.
    int32_t fail(uint32_t aCode) const
    {
        return ulnErrorExtended(mFnContext, mRowNumber, mColumn->mColumnNumber, aCode);
    }
    // Posts a warning and lets the conversion go on; the caller still stores the value. Call it
    // after the range checks have passed, otherwise a refused value would leave a warning beside
    // its error.
    void fractionLost() const
    {
        ulnErrorExtended(mFnContext, mRowNumber, mColumn->mColumnNumber, ULN_EI_01S07_FRACTION);
        mAppBuffer->mColumnStatus = ULN_CONV_STATUS_WARNING;
    }
    template <typename T> int32_t store(T aValue) const { return ulncStoreValue(mAppBuffer, mLength, aValue); }
};

// Works where the parameters of ULNC_FILTER_ARGS are in scope under these exact names, that is
// inside a cell or a lambda within one.
#define ULNC_CALL ulncCall{aFnContext, aAppBuffer, aColumn, aLength, aRowNumber}

// The range checks of a 64-bit integer for an integer target: 0, or -1 with the error.
template <class Tg> int32_t ulncCheckInteger64(const ulncCall &aCall, int64_t aValue)
{
    uint32_t sMisfit = ulncIntegerMisfit<Tg>(aValue);
    return sMisfit == ULN_EI_NONE ? 0 : aCall.fail(sMisfit);
}

// The narrowing cast runs after the check has passed, so it cannot change the value: 300 for
// UTINYINT is refused instead of being stored as 44.
template <class Tg> int32_t ulncStoreInteger64(const ulncCall &aCall, int64_t aValue)
{
    return ulncCheckInteger64<Tg>(aCall, aValue) != 0 ? -1 : aCall.store((typename Tg::Type)aValue);
}

// A real value into the BIT target, as the text and REAL rules read it.
int32_t ulncStoreRealAsBit(const ulncCall &aCall, double aValue)
{
    // The accepted range is 0 up to but not including 2. Zero stores 0 and everything else stores
    // 1, with a warning unless it is exactly 1: 0.3 and 1.7 both store 1 and warn, while 2 and
    // -0.1 are refused.
    if (aValue < 0 || aValue >= 2) {
        return aCall.fail(ULN_EI_22003_NUMERIC_RANGE);
    }
    if (aValue == 0) {
        return aCall.store((uint8_t)0);
    }
    if (aValue != 1) {
        aCall.fractionLost();
    }
    return aCall.store((uint8_t)1);
}

/* ---- text ---- */

inline bool ulncIsDigit(char aChar) { return aChar >= '0' && aChar <= '9'; }

// Reads the integer part of a valid numeric literal with its exponent applied: 0, or
// ERANGE beyond the signed 64-bit range (2^63 for a negative value).
int32_t ulncTextToInteger(const char *aText, uint32_t aLength, int64_t *aValue)
{
    uint32_t i = 0;
    // Reading past the end yields '\0', which matches none of the characters tested below, so each
    // scan stops at the end of the text without a bounds check of its own.
    auto     sAt = [&](uint32_t aIndex) -> char { return aIndex < aLength ? aText[aIndex] : '\0'; };
    while (sAt(i) == ' ' || sAt(i) == '\t') {
        i++;
    }
    bool sNegative = sAt(i) == '-';
    if (sAt(i) == '-' || sAt(i) == '+') {
        i++;
    }
    // The significant digits (integer then fraction) and where the point falls in them.
    uint32_t sDigitsStart = i;
    // Counts the digits that stand before the point. The exponent later moves this position
    // instead of scaling a value: "123.45e-1" has the digits 12345 with the point at 3 - 1 = 2,
    // giving 12, and "12e3" has it at 5, giving 12000.
    int64_t  sPoint = 0;
    while (ulncIsDigit(sAt(i))) {
        i++;
        sPoint++;
    }
    uint32_t sIntegerEnd = i;
    uint32_t sFractionStart = i;
    uint32_t sFractionEnd = i;
    if (sAt(i) == '.') {
        sFractionStart = ++i;
        while (ulncIsDigit(sAt(i))) {
            i++;
        }
        sFractionEnd = i;
    }
    if (sAt(i) == 'e' || sAt(i) == 'E') {
        i++;
        bool sNegativeExponent = sAt(i) == '-';
        if (sAt(i) == '-' || sAt(i) == '+') {
            i++;
        }
        int64_t sExponent = 0;
        while (ulncIsDigit(sAt(i))) {
            // Once the exponent reaches ten digits it stops growing, so sExponent cannot overflow;
            // further digits are read and ignored.
            if (sExponent < 1000000000) {
                sExponent = sExponent * 10 + (sAt(i) - '0');
            }
            i++;
        }
        sPoint += sNegativeExponent ? -sExponent : sExponent;
    }
    uint32_t sCount = (sIntegerEnd - sDigitsStart) + (sFractionEnd - sFractionStart);
    // Joins integer and fraction digits into one sequence that leaves out the point. The index
    // must be below sCount.
    auto     sDigit = [&](uint32_t aIndex) -> uint64_t {
        uint32_t sIntegerDigits = sIntegerEnd - sDigitsStart;
        char     sChar = aIndex < sIntegerDigits ? aText[sDigitsStart + aIndex]
                                                 : aText[sFractionStart + (aIndex - sIntegerDigits)];
        return (uint64_t)(sChar - '0');
    };
    // Leading zeros say nothing; after them a value with more than 19 integer digits
    // cannot fit.
    uint32_t sFirst = 0;
    // Each skipped zero also moves the point one place left. For "0.0012e3" the digits are 00012
    // with the point at 4; three zeros go, the point lands at 1 and the result is 1.
    while (sFirst < sCount && sDigit(sFirst) == 0) {
        sFirst++;
    }
    sPoint -= sFirst;
    // The magnitude is built unsigned, because a negative value may reach 2^63, one more than
    // int64_t can hold as a positive number.
    uint64_t sLimit = sNegative ? (uint64_t)INT64_MAX + 1 : (uint64_t)INT64_MAX;
    uint64_t sValue = 0;
    if (sFirst < sCount && sPoint > 0) {
        if (sPoint > 19) {
            return ERANGE;
        }
        for (int64_t k = 0; k < sPoint; k++) {
            // Positions past the last written digit read as 0, which is how a positive exponent
            // appends its zeros.
            uint64_t sNext = (uint64_t)(sFirst + k) < sCount ? sDigit(sFirst + (uint32_t)k) : 0;
            // Tests the next step before taking it, so sValue cannot wrap. With the positive limit
            // and 922337203685477580 read so far, a next digit of 7 passes, while 8 makes the
            // right side 922337203685477579 and is refused.
            if (sValue > (sLimit - sNext) / 10) {
                return ERANGE;
            }
            sValue = sValue * 10 + sNext;
        }
    }
    *aValue = sNegative ? (int64_t)(0 - sValue) : (int64_t)sValue;
    return 0;
}

// The common text of an integer (blanks, a sign, at most 18 digits, blanks) read in one
// pass; false for anything else, which takes the general way.
inline bool ulncPlainInteger(const char *aText, uint32_t aLength, int64_t *aValue)
{
    uint32_t i = 0;
    while (i < aLength && (aText[i] == ' ' || aText[i] == '\t')) {
        i++;
    }
    bool sNegative = i < aLength && aText[i] == '-';
    if (i < aLength && (aText[i] == '-' || aText[i] == '+')) {
        i++;
    }
    uint32_t sStart = i;
    // Eighteen digits stay below 10^18, well inside int64_t, so the loop needs no overflow check.
    // A nineteenth digit is left unread and fails the test at the end, which sends the text the
    // general way.
    uint32_t sDigitsEnd = aLength - i > 18 ? i + 18 : aLength;
    int64_t  sValue = 0;
    for (; i < sDigitsEnd; i++) {
        // The subtraction is unsigned, so characters below '0' wrap to large numbers and the
        // single comparison rejects both sides of the digit range.
        uint32_t sDigit = (uint32_t)(uint8_t)aText[i] - '0';
        if (sDigit > 9) {
            break;
        }
        sValue = sValue * 10 + sDigit;
    }
    if (i == sStart) {
        return false;
    }
    while (i < aLength && (aText[i] == ' ' || aText[i] == '\t')) {
        i++;
    }
    // A NUL ends the text even before aLength, and what follows it is not looked at. "12.5" and
    // "1e3" stop here at the '.' and the 'e' and are left to the general reader.
    if (i < aLength && aText[i] != '\0') {
        return false;
    }
    *aValue = sNegative ? -sValue : sValue;
    return true;
}

// Shared by the narrow and the national character sources. Integer targets read their digits
// directly, because a double would lose some: 9007199254740993 is 2^53 + 1 and has no exact
// double. The other targets go through a double.
template <class Tg> int32_t ulncFixedFromText(const ulncCall &aCall, const char *aText, int32_t aLength)
{
    uint32_t sLength = aLength > 0 ? (uint32_t)aLength : 0;
    uint32_t sScale = 0;
    if constexpr (Tg::kInteger) {
        int64_t sPlain = 0;
        if (ulncPlainInteger(aText, sLength, &sPlain)) {
            return ulncStoreInteger64<Tg>(aCall, sPlain);
        }
    }
    // ulncTextToInteger does not detect malformed text, so the literal has to be validated first.
    // The same call supplies sScale, which decides on the fraction warning below.
    if (!ulncIsValidNumericLiterals(aText, sLength, &sScale)) {
        return aCall.fail(ULN_EI_22018_CAST);
    }
    if constexpr (Tg::kInteger) {
        int64_t sValue = 0;
        if (ulncTextToInteger(aText, sLength, &sValue) != 0) {
            return aCall.fail(ULN_EI_22003_NUMERIC_RANGE);
        }
        // The target's range is checked before the fraction warning, so a value that is refused
        // posts its error alone.
        if (ulncCheckInteger64<Tg>(aCall, sValue) != 0) {
            return -1;
        }
        if (sScale > 0) {
            aCall.fractionLost();
        }
        return aCall.store((typename Tg::Type)sValue);
    } else {
        double   sValue = 0;
        vqp_rc_t sRc = vqpCStrToDouble(aText, sLength, &sValue, nullptr);
        if (sRc == ERANGE) {
            return aCall.fail(ULN_EI_22003_NUMERIC_RANGE);
        }
        if (sRc != VQP_RC_SUCCESS) {
            return aCall.fail(ULN_EI_22018_CAST);
        }
        if constexpr (Tg::kKind == ulncKind::BIT) {
            return ulncStoreRealAsBit(aCall, sValue);
        } else if constexpr (Tg::kKind == ulncKind::FLOAT) {
            if (sValue < -kFloatLimit || sValue > kFloatLimit) {
                return aCall.fail(ULN_EI_22003_NUMERIC_RANGE);
            }
            return aCall.store((float)sValue);
        } else {
            return aCall.store(sValue);
        }
    }
}

// Being out of line, this keeps the general reader's code and stack use out of ulncFixedFromChar,
// which calls it when the quick path does not apply.
template <class Tg> __attribute__((noinline)) int32_t ulncFixedFromCharText(ULNC_FILTER_ARGS)
{
    return ulncFixedFromText<Tg>(ULNC_CALL, reinterpret_cast<const char *>(aColumn->mBuffer), aColumn->mDataLength);
}

// A plain integer that fits the target is stored here without setting up the call's
// record; everything else, a refusal included, goes the general way.
template <class Tg> int32_t ulncFixedFromChar(ULNC_FILTER_ARGS)
{
    if constexpr (Tg::kInteger) {
        using T = typename Tg::Type;
        int32_t sLength = aColumn->mDataLength;
        int64_t sPlain = 0;
        // A negative data length is taken as zero, since the cast to uint32_t would turn it into a
        // huge one. A plain integer that does not fit posts nothing here; the general way reads it
        // again and reports the error.
        if (ulncPlainInteger(reinterpret_cast<const char *>(aColumn->mBuffer), sLength > 0 ? (uint32_t)sLength : 0,
                             &sPlain) &&
            ulncIntegerMisfit<Tg>(sPlain) == ULN_EI_NONE) {
            return ulncStoreValue(aAppBuffer, aLength, (T)sPlain);
        }
    }
    return ulncFixedFromCharText<Tg>(aFnContext, aAppBuffer, aColumn, aLength, aRowNumber);
}

// The text comes through ulncWithClientText and then follows the same reader as CHAR. The lambda
// captures this call's parameters by reference, so it is valid only while the call runs.
template <class Tg> int32_t ulncFixedFromNchar(ULNC_FILTER_ARGS)
{
    return ulncWithClientText(aFnContext, aColumn, [&](const char *aText, int32_t aTextLength) {
        return ulncFixedFromText<Tg>(ULNC_CALL, aText, aTextLength);
    });
}

/* ---- bits ---- */

template <class Tg> int32_t ulncFixedFromBit(ULNC_FILTER_ARGS)
{
    // What ulnConvBitToUChar returns is converted to the target type and stored with no range
    // check and no warning.
    return ULNC_CALL.store((typename Tg::Type)ulnConvBitToUChar(aColumn->mBuffer));
}

/* ---- integers ---- */

// Whether a real value converts back to the integer it came from.
bool ulncSameInteger(long double aReal, int64_t aInteger)
{
    // The bounds come first because casting a real outside the int64_t range is undefined.
    // INT64_MAX stored as a float becomes 2^63, fails the upper bound and so counts as changed.
    return aReal >= -9223372036854775808.0L && aReal < 9223372036854775808.0L && (int64_t)aReal == aInteger;
}

// All three source widths are widened to int64_t first, so one set of checks serves SMALLINT,
// INTEGER and BIGINT.
template <class Tg, typename S> int32_t ulncFixedFromInteger(ULNC_FILTER_ARGS)
{
    ulncCall sCall = ULNC_CALL;
    int64_t  sValue = ulncColumnValue<S>(aColumn);
    if constexpr (Tg::kInteger) {
        return ulncStoreInteger64<Tg>(sCall, sValue);
    } else if constexpr (Tg::kKind == ulncKind::BIT) {
        // Stricter than the real-to-BIT rule: an integer has no fraction to lose, so it is either
        // 0 or 1 or it is refused.
        if (sValue != 0 && sValue != 1) {
            return sCall.fail(ULN_EI_22003_NUMERIC_RANGE);
        }
        return sCall.store((uint8_t)sValue);
    } else {
        typename Tg::Type sStored = (typename Tg::Type)sValue;
        // Large integers may have no exact real form. 16777217 is 2^24 + 1; as a float it becomes
        // 16777216, which does not convert back, so the rounded value is stored with a warning.
        if (!ulncSameInteger((long double)sStored, sValue)) {
            sCall.fractionLost();
        }
        return sCall.store(sStored);
    }
}

/* ---- REAL and DOUBLE ---- */

bool ulncDoubleTextsDiffer(double aValue, float aStored)
{
    char sWide[128];
    char sNarrow[128];
    // Compares the values as printed, not as binary numbers. 0.1 and its float differ in binary
    // but both print as 0.1, so there is no warning; 0.123456789 against 0.1234568 does give one.
    vqpSnprintf(sWide, sizeof(sWide), "%.15G", aValue);
    vqpSnprintf(sNarrow, sizeof(sNarrow), "%.7G", (double)aStored);
    return strncmp(sWide, sNarrow, sizeof(sWide)) != 0;
}

template <class Tg, typename S> int32_t ulncFixedFromReal(ULNC_FILTER_ARGS)
{
    ulncCall sCall = ULNC_CALL;
    S        sSource = ulncColumnValue<S>(aColumn);
    double   sValue = sSource;
    if constexpr (Tg::kInteger) {
        // The sign is tested before truncation, so -0.5 is refused for an unsigned target although
        // it would truncate to 0.
        if (Tg::kKind == ulncKind::UNSIGNED && sValue < 0) {
            return sCall.fail(ULN_EI_22003_UNSIGNED);
        }
        // The range also applies to the value before truncation: 255.5 for UTINYINT is refused,
        // not cut to 255.
        if ((long double)sValue < Tg::kMin || (long double)sValue > Tg::kMax) {
            return sCall.fail(ULN_EI_22003_NUMERIC_RANGE);
        }
        double sTruncated = std::trunc(sValue);
        if (sTruncated != sValue) {
            sCall.fractionLost();
        }
        return sCall.store((typename Tg::Type)sTruncated);
    } else if constexpr (Tg::kKind == ulncKind::BIT) {
        return ulncStoreRealAsBit(sCall, sValue);
    } else if constexpr (Tg::kKind == ulncKind::FLOAT) {
        // REAL and FLOAT share one representation, so the source is stored as it is, with neither
        // the limit nor the warning that DOUBLE needs.
        if constexpr (sizeof(S) == sizeof(float)) {
            return sCall.store(sSource);
        } else {
            if (sValue < -kFloatLimit || sValue > kFloatLimit) {
                return sCall.fail(ULN_EI_22003_NUMERIC_RANGE);
            }
            float sStored = (float)sValue;
            if (ulncDoubleTextsDiffer(sValue, sStored)) {
                sCall.fractionLost();
            }
            return sCall.store(sStored);
        }
    } else {
        return sCall.store(sValue);
    }
}

/* ---- NUMBER, NUMERIC and FLOAT ---- */

template <class Tg> int32_t ulncFixedFromNumeric(ULNC_FILTER_ARGS)
{
    ulncCall          sCall = ULNC_CALL;
    const cmtNumeric *sNumeric = reinterpret_cast<const cmtNumeric *>(aColumn->mBuffer);
    if constexpr (Tg::kInteger) {
        // Refused before any digit is unpacked, so that a negative value gets the unsigned code.
        // Later, ulncDecimalToULong would report it as a plain overflow.
        if (Tg::kKind == ulncKind::UNSIGNED && sNumeric->mSign == 0) {
            return sCall.fail(ULN_EI_22003_UNSIGNED);
        }
        uint8_t     sDigits[ULNC_DECIMAL_DIGITS_INTEGER];
        ulncNumeric sDecimal;
        ulncNumericInitialize(&sDecimal, 10, ULNC_ENDIAN_BIG, sDigits, sizeof(sDigits));
        if (ulncCmtNumericToDecimal(sNumeric, &sDecimal) != 0) {
            return sCall.fail(ULN_EI_22003_NUMERIC_RANGE);
        }
        // Must start at 0: the two converters set the flag on overflow and leave it alone on
        // success.
        uint8_t     sOverflow = 0;
        long double sValue = 0;
        if (Tg::kKind == ulncKind::UNSIGNED) {
            sValue = (long double)ulncDecimalToULong(&sDecimal, &sOverflow);
        } else {
            // ulncDecimalToSLong returns the magnitude, so the sign is put back here. Every 64-bit
            // magnitude is exact in long double, which lets -2^63 come through unchanged.
            sValue = (long double)ulncDecimalToSLong(&sDecimal, &sOverflow);
            if (sNumeric->mSign == 0) {
                sValue = -sValue;
            }
        }
        // The flag covers the 64-bit range and the comparison narrows it to the target: 70000
        // passes the first and fails the second for SSHORT.
        if (sOverflow != 0 || sValue < Tg::kMin || sValue > Tg::kMax) {
            return sCall.fail(ULN_EI_22003_NUMERIC_RANGE);
        }
        // A positive scale alone counts as a lost fraction; the dropped digits are not examined.
        if (sNumeric->mScale > 0) {
            sCall.fractionLost();
        }
        return sCall.store((typename Tg::Type)sValue);
    } else if constexpr (Tg::kKind == ulncKind::BIT) {
        return ulncStoreRealAsBit(sCall, (double)ulncCmtNumericToFloat(sNumeric));
    } else if constexpr (Tg::kKind == ulncKind::FLOAT) {
        return sCall.store(ulncCmtNumericToFloat(sNumeric));
    } else {
        return sCall.store(ulncCmtNumericToDouble(sNumeric));
    }
}

/* ---- INTERVAL ---- */

template <class Tg> int32_t ulncFixedFromInterval(ULNC_FILTER_ARGS)
{
    ulncCall sCall = ULNC_CALL;
    // A day count makes sense here for the real targets only; the integer rows and BIT refuse
    // every interval as a restricted conversion, without reading the column.
    if constexpr (!Tg::kReal) {
        return sCall.fail(ULN_EI_07006_RESTRICTED);
    } else {
        mtdIntervalValue sInterval = ulncColumnValue<mtdIntervalValue>(aColumn);
        double           sDays = ulncIntervalToDays(&sInterval);
        if constexpr (Tg::kKind == ulncKind::FLOAT) {
            if (sDays < -kFloatLimit || sDays > kFloatLimit) {
                return sCall.fail(ULN_EI_22003_NUMERIC_RANGE);
            }
            return sCall.store((float)sDays);
        } else {
            return sCall.store(sDays);
        }
    }
}

}  // namespace

// Forwards the parameters in the order of ULNC_FILTER_ARGS; like ULNC_CALL it depends on their
// names.
#define ULNC_PASS aFnContext, aAppBuffer, aColumn, aLength, aRowNumber

// The thirteen named cells of one fixed-size row.
#define ULNC_FIXED_ROW(aRow, aTarget)                                                                              \
    int32_t ulncCHAR_##aRow(ULNC_FILTER_ARGS) { return ulncFixedFromChar<aTarget>(ULNC_PASS); }                   \
    int32_t ulncVARCHAR_##aRow(ULNC_FILTER_ARGS) { return ulncFixedFromChar<aTarget>(ULNC_PASS); }                \
    int32_t ulncNCHAR_##aRow(ULNC_FILTER_ARGS) { return ulncFixedFromNchar<aTarget>(ULNC_PASS); }                 \
    int32_t ulncNVARCHAR_##aRow(ULNC_FILTER_ARGS) { return ulncFixedFromNchar<aTarget>(ULNC_PASS); }              \
    int32_t ulncBIT_##aRow(ULNC_FILTER_ARGS) { return ulncFixedFromBit<aTarget>(ULNC_PASS); }                     \
    int32_t ulncVARBIT_##aRow(ULNC_FILTER_ARGS) { return ulncFixedFromBit<aTarget>(ULNC_PASS); }                  \
    int32_t ulncSMALLINT_##aRow(ULNC_FILTER_ARGS) { return ulncFixedFromInteger<aTarget, int16_t>(ULNC_PASS); }   \
    int32_t ulncINTEGER_##aRow(ULNC_FILTER_ARGS) { return ulncFixedFromInteger<aTarget, int32_t>(ULNC_PASS); }    \
    int32_t ulncBIGINT_##aRow(ULNC_FILTER_ARGS) { return ulncFixedFromInteger<aTarget, int64_t>(ULNC_PASS); }     \
    int32_t ulncREAL_##aRow(ULNC_FILTER_ARGS) { return ulncFixedFromReal<aTarget, float>(ULNC_PASS); }            \
    int32_t ulncDOUBLE_##aRow(ULNC_FILTER_ARGS) { return ulncFixedFromReal<aTarget, double>(ULNC_PASS); }         \
    int32_t ulncNUMERIC_##aRow(ULNC_FILTER_ARGS) { return ulncFixedFromNumeric<aTarget>(ULNC_PASS); }             \
    int32_t ulncINTERVAL_##aRow(ULNC_FILTER_ARGS) { return ulncFixedFromInterval<aTarget>(ULNC_PASS); }

// The first argument becomes the suffix of the function names and the second picks the target, so
// this line defines ulncCHAR_STINYINT through ulncINTERVAL_STINYINT. The rows stand outside the
// unnamed namespace, which gives the cells external linkage while the templates stay local.
ULNC_FIXED_ROW(STINYINT, ulncSTINYINT)
ULNC_FIXED_ROW(UTINYINT, ulncUTINYINT)
ULNC_FIXED_ROW(SSHORT, ulncSSHORT)
ULNC_FIXED_ROW(USHORT, ulncUSHORT)
ULNC_FIXED_ROW(SLONG, ulncSLONG)
ULNC_FIXED_ROW(ULONG, ulncULONG)
ULNC_FIXED_ROW(SBIGINT, ulncSBIGINT)
ULNC_FIXED_ROW(UBIGINT, ulncUBIGINT)
ULNC_FIXED_ROW(BIT, ulncBIT)
ULNC_FIXED_ROW(FLOAT, ulncFLOAT)
ULNC_FIXED_ROW(DOUBLE, ulncDOUBLE)
