// Decimal arithmetic on the server's numeric bytes: addition and subtraction in the
// base-100 complement view, multiplication and division on magnitudes, and the
// precision and scale a value needs.
#include "mt/mtcc/mtc.h"

#include <cstring>

#include "core/vqe/vqe.h"

namespace {

constexpr uint32_t MANTISSA_MAX = MTD_NUMERIC_MANTISSA_MAXIMUM;

// A value's bytes as the arithmetic reads them. Operands carry at most 20 mantissa
// bytes; anything beyond is outside the contract and never read.
struct Operand {
    const uint8_t *mBytes;     // stored mantissa bytes
    uint32_t       mCount;     // how many
    int32_t        mExponent;
    bool           mPositive;
};

Operand operandOf(const mtdNumericValue *aValue)
{
    Operand  sOp;
    uint32_t sCount = aValue->mLength - 1u;
    sOp.mBytes      = aValue->mMantissa;
    sOp.mCount      = sCount > MANTISSA_MAX ? MANTISSA_MAX : sCount;
    sOp.mPositive   = (aValue->mSignExponent & 0x80) != 0;
    sOp.mExponent   = sOp.mPositive ? (aValue->mSignExponent & 0x7F) - 64
                                    : 64 - (aValue->mSignExponent & 0x7F);
    return sOp;
}

// Plain digit of a stored byte.
inline int32_t digitOf(const Operand &aOp, uint32_t aIndex)
{
    return aOp.mPositive ? aOp.mBytes[aIndex] : 99 - aOp.mBytes[aIndex];
}

void setZero(mtdNumericValue *aResult)
{
    aResult->mLength       = 1;
    aResult->mSignExponent = MTD_NUMERIC_SIGN_EXPONENT_ZERO;
}

void copyValue(mtdNumericValue *aResult, const mtdNumericValue *aValue)
{
    uint32_t sSize = aValue->mLength + 1u;
    memcpy(aResult, aValue, sSize > MTD_NUMERIC_SIZE_MAXIMUM ? MTD_NUMERIC_SIZE_MAXIMUM : sSize);
}

// Writes plain digits (already without leading and trailing zeros) with their sign.
int32_t storeDigits(mtdNumericValue *aResult, bool aPositive, int32_t aExponent,
                    const int32_t *aDigits, uint32_t aCount)
{
    if (aExponent > MTD_NUMERIC_EXPONENT_MAXIMUM) {
        return MTC_RAISE(MTC_ERR_VALUE_OVERFLOW);
    }
    if (aCount == 0 || aExponent < MTD_NUMERIC_EXPONENT_MINIMUM) {
        setZero(aResult);
        return 0;
    }
    aResult->mSignExponent = aPositive ? (uint8_t)(0xC0 + aExponent) : (uint8_t)(64 - aExponent);
    for (uint32_t i = 0; i < aCount; i++) {
        aResult->mMantissa[i] = (uint8_t)(aPositive ? aDigits[i] : 99 - aDigits[i]);
    }
    aResult->mLength = (uint8_t)(1 + aCount);
    return 0;
}

// Negation in the stored form: complemented bytes, mirrored exponent byte.
void negate(mtdNumericValue *aResult, const mtdNumericValue *aValue)
{
    copyValue(aResult, aValue);
    if (aValue->mLength < 2) {
        return;  // NULL and zero are their own negations
    }
    aResult->mSignExponent = (uint8_t)(256 - aValue->mSignExponent);
    uint32_t sCount = aValue->mLength - 1u;
    if (sCount > MANTISSA_MAX) {
        sCount = MANTISSA_MAX;
    }
    for (uint32_t i = 0; i < sCount; i++) {
        aResult->mMantissa[i] = (uint8_t)(99 - aValue->mMantissa[i]);
    }
}

// Adds 1 to the last of aCount bytes and carries leftwards; a carry out of the first
// byte is dropped.
void incrementLast(int32_t *aBytes, uint32_t aCount)
{
    for (uint32_t i = aCount; i-- > 0;) {
        if (++aBytes[i] < 100) {
            return;
        }
        aBytes[i] = 0;
    }
}

}  // namespace

int32_t mtcAddFloat(mtdNumericValue *aResult, uint32_t aPrecision, const mtdNumericValue *aValue1,
                    const mtdNumericValue *aValue2)
{
    if (aValue1->mLength == 0 || aValue2->mLength == 0) {
        aResult->mLength = 0;
        return 0;
    }
    if (aValue1->mLength == 1) {
        copyValue(aResult, aValue2);
        return 0;
    }
    if (aValue2->mLength == 1) {
        copyValue(aResult, aValue1);
        return 0;
    }

    Operand sFirst  = operandOf(aValue1);
    Operand sSecond = operandOf(aValue2);
    bool    sFirstHi = sFirst.mExponent >= sSecond.mExponent;
    const Operand         &sHi      = sFirstHi ? sFirst : sSecond;
    const Operand         &sLo      = sFirstHi ? sSecond : sFirst;
    const mtdNumericValue *sHiValue = sFirstHi ? aValue1 : aValue2;
    uint32_t               sShift   = (uint32_t)(sHi.mExponent - sLo.mExponent);
    uint32_t               sLoLast  = sLo.mCount + sShift;

    if (sLoLast > sHi.mCount && sShift > aPrecision / 2 + 2) {
        copyValue(aResult, sHiValue);  // lo lies wholly below what the sum keeps
        return 0;
    }

    uint32_t sWidth = sLoLast > sHi.mCount ? sLoLast : sHi.mCount;
    if (sWidth > aPrecision / 2 + 1 || sWidth > MANTISSA_MAX) {
        sWidth = MANTISSA_MAX;  // columns beyond the frame are cut toward zero
    }

    // Column c (1-based) is sBytes[c]; sBytes[0] takes a leading digit after a shift.
    int32_t sBytes[MANTISSA_MAX + 2] = {};
    int32_t sHiFill = sHi.mPositive ? 0 : 99;
    int32_t sLoFill = sLo.mPositive ? 0 : 99;
    int32_t sCarry  = 0;
    for (uint32_t c = sWidth; c >= 1; c--) {
        int32_t sHiByte = c <= sHi.mCount ? sHi.mBytes[c - 1] : sHiFill;
        int32_t sLoByte = (c > sShift && c <= sLoLast) ? sLo.mBytes[c - sShift - 1] : sLoFill;
        int32_t sSum    = sHiByte + sLoByte + sCarry;
        sCarry          = sSum >= 100 ? 1 : 0;
        sBytes[c]       = sSum - 100 * sCarry;
    }

    int32_t  sExponent = sHi.mExponent;
    int32_t *sFirstCol = &sBytes[1];
    uint32_t sCount    = sWidth;
    bool     sPositive;
    if (sHi.mPositive && sLo.mPositive) {
        if (sCarry != 0) {
            sBytes[0] = 1;
            sFirstCol = &sBytes[0];
            sCount++;
            sExponent++;
        }
        sPositive = true;
    } else if (!sHi.mPositive && !sLo.mPositive) {
        if (sCarry == 0) {
            sBytes[0] = 98;
            sFirstCol = &sBytes[0];
            sCount++;
            sExponent++;
        }
        incrementLast(sFirstCol, sCount);
        sPositive = false;
    } else {
        if (sCarry != 0) {
            incrementLast(sFirstCol, sCount);  // end-around carry
        }
        sPositive = sCarry != 0;
    }

    // Normalise in the stored form: the fill byte of the result's sign is no digit.
    int32_t sFill = sPositive ? 0 : 99;
    while (sCount > 0 && sFirstCol[0] == sFill) {
        sFirstCol++;
        sCount--;
        sExponent--;
    }
    while (sCount > 0 && sFirstCol[sCount - 1] == sFill) {
        sCount--;
    }
    if (sCount > MANTISSA_MAX) {
        sCount = MANTISSA_MAX;  // the 21st byte of a shifted sum; trailing fill may stay
    }
    // Tested after normalising: two negatives whose magnitudes sum to 0.9999... x 100^63
    // shift in a leading byte that the carry then clears, and that sum fits.
    if (sCount > 0 && sExponent > MTD_NUMERIC_EXPONENT_MAXIMUM) {
        return MTC_RAISE(MTC_ERR_VALUE_OVERFLOW);
    }
    // A sum that cancels below the smallest exponent is zero, as products and
    // quotients there are.
    if (sCount == 0 || sExponent < MTD_NUMERIC_EXPONENT_MINIMUM) {
        setZero(aResult);
        return 0;
    }
    aResult->mSignExponent = sPositive ? (uint8_t)(0xC0 + sExponent) : (uint8_t)(64 - sExponent);
    for (uint32_t i = 0; i < sCount; i++) {
        aResult->mMantissa[i] = (uint8_t)sFirstCol[i];
    }
    aResult->mLength = (uint8_t)(1 + sCount);
    return 0;
}

int32_t mtcSubtractFloat(mtdNumericValue *aResult, uint32_t aPrecision, const mtdNumericValue *aValue1,
                         const mtdNumericValue *aValue2)
{
    mtdNumericValue sNegated;
    negate(&sNegated, aValue2);
    return mtcAddFloat(aResult, aPrecision, aValue1, &sNegated);
}

int32_t mtcMultiplyFloat(mtdNumericValue *aResult, uint32_t /*aPrecision*/,
                         const mtdNumericValue *aValue1, const mtdNumericValue *aValue2)
{
    if (aValue1->mLength == 0 || aValue2->mLength == 0) {
        aResult->mLength       = 0;
        aResult->mSignExponent = 0;
        return 0;
    }
    if (aValue1->mLength == 1 || aValue2->mLength == 1) {
        setZero(aResult);
        return 0;
    }

    Operand sA = operandOf(aValue1);
    Operand sB = operandOf(aValue2);
    int32_t sK[2 * MANTISSA_MAX] = {};
    for (uint32_t i = 0; i < sA.mCount; i++) {
        for (uint32_t j = 0; j < sB.mCount; j++) {
            sK[i + j + 1] += digitOf(sA, i) * digitOf(sB, j);  // K[i + j - 1] in 1-based digits
        }
    }
    uint32_t sTotal = sA.mCount + sB.mCount;
    for (uint32_t k = sTotal - 1; k >= 1; k--) {
        sK[k - 1] += sK[k] / 100;
        sK[k] %= 100;
    }

    int32_t  sExponent = sA.mExponent + sB.mExponent;
    int32_t *sDigits   = sK;
    if (sK[0] == 0) {
        sExponent--;
        sDigits++;
        sTotal--;
    }
    while (sTotal > 0 && sDigits[sTotal - 1] == 0) {
        sTotal--;
    }
    if (sTotal > MANTISSA_MAX) {
        sTotal = MANTISSA_MAX;  // cut, not rounded
    }
    return storeDigits(aResult, sA.mPositive == sB.mPositive, sExponent, sDigits, sTotal);
}

int32_t mtcDivideFloat(mtdNumericValue *aResult, uint32_t /*aPrecision*/,
                       const mtdNumericValue *aValue1, const mtdNumericValue *aValue2)
{
    if (aValue1->mLength == 0 || aValue2->mLength == 0) {
        aResult->mLength = 0;
        return 0;
    }
    if (aValue2->mLength == 1) {
        return MTC_RAISE(MTC_ERR_DIVISION_BY_ZERO);
    }
    if (aValue1->mLength == 1) {
        setZero(aResult);
        return 0;
    }

    Operand sA = operandOf(aValue1);
    Operand sB = operandOf(aValue2);
    int32_t sB1 = digitOf(sB, 0);
    int32_t sB2 = sB.mCount > 1 ? digitOf(sB, 1) : 0;
    int32_t sB3 = sB.mCount > 2 ? digitOf(sB, 2) : 0;
    int64_t sPrefix = (int64_t)sB1 * 10000 + sB2 * 100 + sB3;
    if (sPrefix == 0) {
        return MTC_RAISE(MTC_ERR_DIVISION_BY_ZERO);
    }

    // Counters are 64-bit: the same digits as 32-bit counters give, with no way to overflow.
    constexpr uint32_t TRIALS = 21;
    int64_t sA_[42] = {};
    int64_t sP[MANTISSA_MAX + 1];
    for (uint32_t i = 0; i < sA.mCount; i++) {
        sA_[i + 1] = digitOf(sA, i);
    }
    int32_t sExponent = sA.mExponent - sB.mExponent + 1;

    for (uint32_t i = 1; i <= TRIALS; i++) {
        int64_t sR = sA_[i] * 1000000 + sA_[i + 1] * 10000 + sA_[i + 2] * 100 + sA_[i + 3];
        int64_t sQ = sR / sPrefix;
        if (sQ != 0) {
            sP[0] = 0;
            for (uint32_t k = 1; k <= sB.mCount; k++) {
                sP[k] = sQ * digitOf(sB, k - 1);
            }
            for (uint32_t k = sB.mCount; k >= 1; k--) {
                sP[k - 1] += sP[k] / 100;
                sP[k] %= 100;
            }
            for (uint32_t k = 0; k <= sB.mCount; k++) {
                sA_[i + k] -= sP[k];
            }
        }
        sA_[i + 1] += 100 * sA_[i];
        sA_[i] = sQ;
    }

    for (uint32_t i = TRIALS; i >= 1; i--) {
        int64_t sCarry = mtdFloorDiv(sA_[i], 100);
        sA_[i] -= 100 * sCarry;
        sA_[i - 1] += sCarry;
    }

    int32_t  sDigits[MANTISSA_MAX];
    uint32_t sFrom = 0;
    if (sA_[0] == 0) {
        sExponent--;
        sFrom = 1;
    }
    for (uint32_t i = 0; i < MANTISSA_MAX; i++) {
        sDigits[i] = (int32_t)sA_[sFrom + i];
    }
    uint32_t sCount = MANTISSA_MAX;
    while (sCount > 0 && sDigits[sCount - 1] == 0) {
        sCount--;
    }
    return storeDigits(aResult, sA.mPositive == sB.mPositive, sExponent, sDigits, sCount);
}

int32_t mtcModFloat(mtdNumericValue * /*aResult*/, uint32_t /*aPrecision*/,
                    const mtdNumericValue * /*aValue1*/, const mtdNumericValue * /*aValue2*/)
{
    // No modulo is defined on numerics; success here would hand back an unwritten result.
    return MTC_RAISE(MTC_ERR_NOT_APPLICABLE);
}

int32_t mtcGetPrecisionScaleFloat(const mtdNumericValue *aValue, int32_t *aPrecision, int32_t *aScale)
{
    if (aValue->mLength < 2) {
        *aPrecision = 1;
        *aScale     = 0;
        return 0;
    }
    Operand sOp        = operandOf(aValue);
    int32_t sCount     = (int32_t)sOp.mCount;
    int32_t sPrecision = 2 * sCount;
    int32_t sScale     = 2 * (sCount - sOp.mExponent);
    if (digitOf(sOp, 0) < 10) {
        sPrecision--;
    }
    if (digitOf(sOp, sOp.mCount - 1) % 10 == 0) {
        sPrecision--;
        sScale--;
    }
    if (sPrecision > 38) {
        sScale += 38 - sPrecision;
        sPrecision = 38;
    }
    *aPrecision = sPrecision;
    *aScale     = sScale;
    return 0;
}

bool mtcIsSamePhysicalImageByModule(const mtdModule *aModule, const void *aValue1, const void *aValue2)
{
    VQE_ASSERT(aModule != NULL);
    VQE_ASSERT(aValue1 != NULL);
    VQE_ASSERT(aValue2 != NULL);

    if (aModule->isNull(nullptr, aValue1, MTD_OFFSET_USELESS) &&
        aModule->isNull(nullptr, aValue2, MTD_OFFSET_USELESS)) {
        return true;
    }
    uint32_t sSize1 = aModule->actualSize(nullptr, aValue1, MTD_OFFSET_USELESS);
    uint32_t sSize2 = aModule->actualSize(nullptr, aValue2, MTD_OFFSET_USELESS);
    if (sSize1 != sSize2) {
        return false;
    }
    return sSize1 == 0 || memcmp(aValue1, aValue2, sSize1) == 0;
}
