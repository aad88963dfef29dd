// The server's decimal value: reading it from text, rounding it to a column's scale or
// to a number of places, and turning it into a 64-bit integer.
#include "mt/mtcc/mtc.h"

#include <cstring>

namespace {

constexpr uint32_t MANTISSA_MAX = MTD_NUMERIC_MANTISSA_MAXIMUM;

inline bool isBlank(uint8_t aChar)
{
    return aChar == ' ' || aChar == '\t';
}

inline bool isDigit(uint8_t aChar)
{
    return aChar >= '0' && aChar <= '9';
}

void setZero(mtdNumericValue *aValue)
{
    aValue->mLength       = 1;
    aValue->mSignExponent = MTD_NUMERIC_SIGN_EXPONENT_ZERO;
}

// Stores plain base-100 digits with exponent aExponent (already within range) in the
// value's layout, complementing them for a negative value.
void storeMantissa(mtdNumericValue *aValue, bool aNegative, int32_t aExponent,
                   const uint8_t *aDigits, uint32_t aCount)
{
    if (aNegative) {
        aValue->mSignExponent = (uint8_t)(64 - aExponent);
        for (uint32_t i = 0; i < aCount; i++) {
            aValue->mMantissa[i] = (uint8_t)(99 - aDigits[i]);
        }
    } else {
        aValue->mSignExponent = (uint8_t)(0xC0 + aExponent);
        memcpy(aValue->mMantissa, aDigits, aCount);
    }
    aValue->mLength = (uint8_t)(1 + aCount);
}

// A nonzero value as decimal digits: 0.d1 d2 ... dn x 10^mPoint. d1 may be 0 right after
// decoding (a first base-100 digit below 10); rounding normalises it away.
struct Decimal {
    bool    mNegative;
    int32_t mPoint;
    int32_t mCount;
    uint8_t mDigit[2 * MANTISSA_MAX + 2];
};

void decimalFromNumeric(Decimal *aDec, const mtdNumericValue *aValue)
{
    uint32_t sBytes    = aValue->mLength - 1u;
    bool     sPositive = (aValue->mSignExponent & 0x80) != 0;
    int32_t  sExponent = sPositive ? (aValue->mSignExponent & 0x7F) - 64
                                   : 64 - (aValue->mSignExponent & 0x7F);

    if (sBytes > MANTISSA_MAX) {
        sBytes = MANTISSA_MAX;
    }
    aDec->mNegative = !sPositive;
    aDec->mPoint    = 2 * sExponent;
    aDec->mCount    = 0;
    for (uint32_t i = 0; i < sBytes; i++) {
        int32_t sDigit = sPositive ? aValue->mMantissa[i] : 99 - aValue->mMantissa[i];
        if (sDigit < 0 || sDigit > 99) {
            sDigit = 99;  // not a digit: the value was never canonical
        }
        aDec->mDigit[aDec->mCount++] = (uint8_t)(sDigit / 10);
        aDec->mDigit[aDec->mCount++] = (uint8_t)(sDigit % 10);
    }
}

// Position of the first significant digit: the value lies in [10^(p-1), 10^p).
int32_t decimalMagnitude(const Decimal *aDec)
{
    int32_t sLead = 0;
    while (sLead < aDec->mCount && aDec->mDigit[sLead] == 0) {
        sLead++;
    }
    return aDec->mPoint - sLead;
}

// Keeps the first aCut digits and rounds half away from zero on the digit after them.
// Returns false, leaving the value alone, when no nonzero digit lies from aCut on.
// Afterwards the digits are normalised (no leading or trailing zeros; none for zero).
bool decimalRound(Decimal *aDec, int64_t aCut)
{
    if (aCut >= aDec->mCount) {
        return false;
    }
    bool sBelow = false;
    for (int32_t i = aCut < 0 ? 0 : (int32_t)aCut; i < aDec->mCount; i++) {
        if (aDec->mDigit[i] != 0) {
            sBelow = true;
            break;
        }
    }
    if (!sBelow) {
        return false;
    }
    if (aCut < 0) {
        // Even the first digit lies below the unit: an implicit zero decides.
        aDec->mCount = 0;
        return true;
    }

    bool sUp     = aDec->mDigit[aCut] >= 5;
    aDec->mCount = (int32_t)aCut;
    if (sUp) {
        int32_t i = aDec->mCount - 1;
        while (i >= 0 && aDec->mDigit[i] == 9) {
            aDec->mDigit[i] = 0;
            i--;
        }
        if (i >= 0) {
            aDec->mDigit[i]++;
        } else {
            memmove(aDec->mDigit + 1, aDec->mDigit, (size_t)aDec->mCount);
            aDec->mDigit[0] = 1;
            aDec->mCount++;
            aDec->mPoint++;
        }
    }

    int32_t sLead = 0;
    while (sLead < aDec->mCount && aDec->mDigit[sLead] == 0) {
        sLead++;
    }
    if (sLead > 0) {
        memmove(aDec->mDigit, aDec->mDigit + sLead, (size_t)(aDec->mCount - sLead));
        aDec->mCount -= sLead;
        aDec->mPoint -= sLead;
    }
    while (aDec->mCount > 0 && aDec->mDigit[aDec->mCount - 1] == 0) {
        aDec->mCount--;
    }
    return true;
}

// A normalised decimal back to a canonical numeric value.
int32_t numericFromDecimal(mtdNumericValue *aValue, const Decimal *aDec)
{
    if (aDec->mCount == 0) {
        setZero(aValue);
        return 0;
    }
    // An odd decimal exponent puts a leading 0 in front so that digits pair up.
    int32_t sOdd      = aDec->mPoint & 1;
    int32_t sExponent = (aDec->mPoint + sOdd) / 2;
    if (sExponent > MTD_NUMERIC_EXPONENT_MAXIMUM) {
        return MTC_RAISE(MTC_ERR_VALUE_OVERFLOW);
    }
    if (sExponent < MTD_NUMERIC_EXPONENT_MINIMUM) {
        setZero(aValue);
        return 0;
    }

    uint8_t  sBytes[MANTISSA_MAX + 1];
    int32_t  sTotal = aDec->mCount + sOdd;
    uint32_t sCount = 0;
    for (int32_t j = 0; j < sTotal && sCount < MANTISSA_MAX; j += 2) {
        int32_t sHigh = (j - sOdd >= 0) ? aDec->mDigit[j - sOdd] : 0;
        int32_t sLow  = (j + 1 - sOdd < aDec->mCount) ? aDec->mDigit[j + 1 - sOdd] : 0;
        sBytes[sCount++] = (uint8_t)(sHigh * 10 + sLow);
    }
    while (sCount > 0 && sBytes[sCount - 1] == 0) {
        sCount--;
    }
    storeMantissa(aValue, aDec->mNegative, sExponent, sBytes, sCount);
    return 0;
}

void copyNumeric(mtdNumericValue *aResult, const mtdNumericValue *aValue)
{
    uint32_t sSize = 1u + aValue->mLength;
    if (sSize > MTD_NUMERIC_SIZE_MAXIMUM) {
        sSize = MTD_NUMERIC_SIZE_MAXIMUM;
    }
    memmove(aResult, aValue, sSize);
}

}  // namespace

int32_t mtcMakeNumeric(mtdNumericValue *aValue, uint32_t aMaximum, const uint8_t *aText,
                       uint32_t aLength)
{
    if (aText == nullptr || aLength == 0) {
        aValue->mLength = 0;
        return 0;
    }

    const uint8_t *sPos = aText;
    const uint8_t *sEnd = aText + aLength;

    while (sPos < sEnd && isBlank(*sPos)) {
        sPos++;
    }
    if (sPos == sEnd) {
        return MTC_RAISE(MTC_ERR_INVALID_LITERAL);
    }

    bool sNegative = false;
    if (*sPos == '+' || *sPos == '-') {
        sNegative = (*sPos == '-');
        sPos++;
    }

    const uint8_t *sIntStart = sPos;
    while (sPos < sEnd && isDigit(*sPos)) {
        sPos++;
    }
    uint64_t       sIntLength  = (uint64_t)(sPos - sIntStart);
    const uint8_t *sFracStart  = sPos;
    uint64_t       sFracLength = 0;
    if (sPos < sEnd && *sPos == '.') {
        sPos++;
        sFracStart = sPos;
        while (sPos < sEnd && isDigit(*sPos)) {
            sPos++;
        }
        sFracLength = (uint64_t)(sPos - sFracStart);
    }
    if (sIntLength == 0 && sFracLength == 0) {
        return MTC_RAISE(MTC_ERR_INVALID_LITERAL);
    }

    int32_t sExponent = 0;
    if (sPos < sEnd && (*sPos == 'e' || *sPos == 'E')) {
        bool sExpNegative = false;
        sPos++;
        if (sPos < sEnd && (*sPos == '+' || *sPos == '-')) {
            sExpNegative = (*sPos == '-');
            sPos++;
        }
        if (sPos == sEnd || !isDigit(*sPos)) {
            return MTC_RAISE(MTC_ERR_INVALID_LITERAL);
        }
        for (; sPos < sEnd && isDigit(*sPos); sPos++) {
            int32_t sDigit = *sPos - '0';
            if (!sExpNegative) {
                sExponent = sExponent * 10 + sDigit;
                if (sExponent > 100000000) {
                    return MTC_RAISE(MTC_ERR_VALUE_OVERFLOW);
                }
            } else if (sExponent <= 9999999) {
                // Beyond this the value is zero anyway; keep reading the digits.
                sExponent = sExponent * 10 + sDigit;
            }
        }
        if (sExpNegative) {
            sExponent = -sExponent;
        }
    }

    while (sPos < sEnd && isBlank(*sPos)) {
        sPos++;
    }
    if (sPos != sEnd) {
        return MTC_RAISE(MTC_ERR_INVALID_LITERAL);
    }

    // The digits before and after the point as one sequence.
    uint64_t sDigitCount = sIntLength + sFracLength;
    auto     sDigitAt    = [&](uint64_t aIndex) -> uint8_t {
        return (uint8_t)((aIndex < sIntLength ? sIntStart[aIndex] : sFracStart[aIndex - sIntLength]) - '0');
    };

    uint64_t sFirst = 0;
    while (sFirst < sDigitCount && sDigitAt(sFirst) == 0) {
        sFirst++;
    }
    if (sFirst == sDigitCount) {
        setZero(aValue);
        return 0;
    }
    uint64_t sLast = sDigitCount - 1;
    while (sDigitAt(sLast) == 0) {
        sLast--;
    }

    if (aMaximum == 0) {
        // No room for a single digit: only zero and NULL can be stored.
        return MTC_RAISE(MTC_ERR_VALUE_OVERFLOW);
    }
    if (aMaximum > MANTISSA_MAX) {
        aMaximum = MANTISSA_MAX;
    }

    // 0.d1 d2 ... x 10^D; an odd D puts d1 alone in the first byte.
    int64_t  sPoint    = (int64_t)sIntLength - (int64_t)sFirst + sExponent;
    uint64_t sOdd      = (uint64_t)(sPoint & 1);
    int64_t  sExp100   = (sPoint + (int64_t)sOdd) / 2;
    uint64_t sPadded   = sOdd + (sLast - sFirst + 1);
    uint64_t sNeeded   = (sPadded + 1) / 2;
    uint32_t sStored   = sNeeded < aMaximum ? (uint32_t)sNeeded : aMaximum;
    auto     sPaddedAt = [&](uint64_t aIndex) -> uint8_t {
        if (aIndex < sOdd || aIndex >= sPadded) {
            return 0;
        }
        return sDigitAt(sFirst + aIndex - sOdd);
    };

    uint8_t sBytes[MANTISSA_MAX];
    for (uint32_t j = 0; j < sStored; j++) {
        sBytes[j] = (uint8_t)(sPaddedAt(2ull * j) * 10 + sPaddedAt(2ull * j + 1));
    }

    if (sNeeded > sStored && sPaddedAt(2ull * sStored) >= 5) {
        int32_t j = (int32_t)sStored - 1;
        while (j >= 0 && sBytes[j] == 99) {
            sBytes[j] = 0;
            j--;
        }
        if (j >= 0) {
            sBytes[j]++;
        } else {
            sBytes[0] = 1;
            sStored   = 1;
            sExp100++;
        }
    }
    while (sStored > 0 && sBytes[sStored - 1] == 0) {
        sStored--;
    }

    if (sExp100 > MTD_NUMERIC_EXPONENT_MAXIMUM) {
        return MTC_RAISE(MTC_ERR_VALUE_OVERFLOW);
    }
    if (sExp100 < MTD_NUMERIC_EXPONENT_MINIMUM) {
        setZero(aValue);
        return 0;
    }
    storeMantissa(aValue, sNegative, (int32_t)sExp100, sBytes, sStored);
    return 0;
}

int32_t mtcNumericCanonize(const mtdNumericValue *aSource, mtdNumericValue *aResult,
                           int32_t aPrecision, int32_t aScale, uint8_t *aChanged)
{
    *aChanged = 1;
    if (aSource->mLength < 2) {
        *aChanged = 0;
        return 0;
    }

    Decimal sDec;
    decimalFromNumeric(&sDec, aSource);

    // The integer digits a column allows; the value must stay below 10^k.
    int64_t sIntegerDigits = (int64_t)aPrecision - aScale;

    if (!decimalRound(&sDec, (int64_t)sDec.mPoint + aScale)) {
        if (decimalMagnitude(&sDec) > sIntegerDigits) {
            return MTC_RAISE(MTC_ERR_VALUE_OVERFLOW);
        }
        *aChanged = 0;
        return 0;
    }
    if (sDec.mCount > 0 && sDec.mPoint > sIntegerDigits) {
        return MTC_RAISE(MTC_ERR_VALUE_OVERFLOW);
    }
    return numericFromDecimal(aResult, &sDec);
}

void mtcMakeNumeric2(mtdNumericValue *aValue, const uint8_t *aCanonical)
{
    uint8_t sSignExponent = aCanonical[0];

    if (sSignExponent == 0) {
        aValue->mLength = 0;
        return;
    }
    if (sSignExponent == MTD_NUMERIC_SIGN_EXPONENT_ZERO) {
        setZero(aValue);
        return;
    }

    uint32_t sCount = MANTISSA_MAX;
    while (sCount > 0 && aCanonical[sCount] == 0) {
        sCount--;
    }
    if (sSignExponent & 0x80) {
        aValue->mSignExponent = sSignExponent;
        memcpy(aValue->mMantissa, aCanonical + 1, sCount);
    } else {
        aValue->mSignExponent = (uint8_t)(0x80 - sSignExponent);
        for (uint32_t i = 0; i < sCount; i++) {
            aValue->mMantissa[i] = (uint8_t)(99 - aCanonical[1 + i]);
        }
    }
    aValue->mLength = (uint8_t)(1 + sCount);
}

int32_t mtcNumeric2Slong(int64_t *aResult, const mtdNumericValue *aValue)
{
    if (aValue->mLength == 0) {
        return MTC_RAISE(MTC_ERR_NULL_NUMBER);
    }
    if (aValue->mLength == 1) {
        *aResult = 0;
        return 0;
    }

    Decimal sDec;
    decimalFromNumeric(&sDec, aValue);
    int32_t sExponent = sDec.mPoint / 2;
    if (sExponent > 10) {
        return MTC_RAISE(MTC_ERR_VALUE_OVERFLOW);
    }

    // The integer part, base-100 digit by digit; beyond the mantissa the digits are 0.
    uint64_t sMagnitude = 0;
    for (int32_t i = 0; i < sExponent; i++) {
        uint64_t sDigit = (2 * i + 1 < sDec.mCount) ? sDec.mDigit[2 * i] * 10u + sDec.mDigit[2 * i + 1] : 0;
        if (__builtin_mul_overflow(sMagnitude, (uint64_t)100, &sMagnitude) ||
            __builtin_add_overflow(sMagnitude, sDigit, &sMagnitude)) {
            return MTC_RAISE(MTC_ERR_VALUE_OVERFLOW);
        }
    }

    if (sDec.mNegative) {
        if (sMagnitude > (uint64_t)INT64_MAX + 1u) {
            return MTC_RAISE(MTC_ERR_VALUE_OVERFLOW);
        }
        *aResult = (sMagnitude == (uint64_t)INT64_MAX + 1u) ? INT64_MIN : -(int64_t)sMagnitude;
    } else {
        if (sMagnitude > (uint64_t)INT64_MAX) {
            return MTC_RAISE(MTC_ERR_VALUE_OVERFLOW);
        }
        *aResult = (int64_t)sMagnitude;
    }
    return 0;
}

int32_t mtcRoundFloat(mtdNumericValue *aResult, const mtdNumericValue *aValue,
                      const mtdNumericValue *aPlaces)
{
    if (aValue->mLength == 0) {
        aResult->mLength = 0;
        return 0;
    }
    if (aValue->mLength == 1) {
        setZero(aResult);
        return 0;
    }

    int64_t sPlaces = 0;
    if (mtcNumeric2Slong(&sPlaces, aPlaces) != 0) {
        return -1;
    }
    // Past these bounds every value is unchanged, or rounds to zero; clamping keeps
    // the position arithmetic below far from the 64-bit limits.
    if (sPlaces > 1000) {
        sPlaces = 1000;
    } else if (sPlaces < -1000) {
        sPlaces = -1000;
    }

    Decimal sDec;
    decimalFromNumeric(&sDec, aValue);
    if (!decimalRound(&sDec, (int64_t)sDec.mPoint + sPlaces)) {
        copyNumeric(aResult, aValue);
        return 0;
    }
    return numericFromDecimal(aResult, &sDec);
}
