// The client numeric engine: accumulator digit operations and the conversions built on
// them. See ulnConvNumeric.h for the contract.
#include "ul/uln/ulnConvNumeric.h"
#include "ul/uln/ulnDiag.h"

#include "core/vqe/vqe.h"
#include "core/vqi/vqi.h"

#include <cstring>

namespace {

// The cell of the digit of weight mBase^aPosition (0 = least significant).
inline uint32_t ulncCell(const ulncNumeric *aNumeric, uint32_t aPosition)
{
    // In big-endian order the least significant digit sits in the last cell and the number grows
    // towards the front. With four cells allocated, position 0 is cell 3 in big-endian order and
    // cell 0 in little-endian order.
    return aNumeric->mEndian == ULNC_ENDIAN_BIG ? aNumeric->mAllocSize - 1 - aPosition
                                                : aPosition;
}

// Gives write access even through a const record, because the const covers the fields and not the
// buffer they point to. The position must be below mAllocSize; it is not checked here.
inline uint8_t &ulncDigit(const ulncNumeric *aNumeric, uint32_t aPosition)
{
    return aNumeric->mBuffer[ulncCell(aNumeric, aPosition)];
}

// Writes a carry above the digits in use, growing mSize; -1 when it does not fit.
int32_t ulncNumericAppendCarry(ulncNumeric *aNumeric, uint32_t aCarry)
{
    // The carry may span several digits. In base 10, 9 times 256 is 2304: the digit becomes 4 and
    // the carry of 230 appends 0, 3 and 2. When the buffer runs out, the digits written so far
    // stay, so the accumulator is not usable after -1.
    while (aCarry != 0) {
        if (aNumeric->mSize + 1 > aNumeric->mAllocSize) {
            return -1;
        }
        ulncDigit(aNumeric, aNumeric->mSize) = static_cast<uint8_t>(aCarry % aNumeric->mBase);
        aNumeric->mSize += 1;
        aCarry /= aNumeric->mBase;
    }
    return 0;
}

// The three operations walk digit positions, so one routine serves both digit orders;
// the record's fields still name the order-specific entry points.
int32_t ulncNumericAddAny(ulncNumeric *aNumeric, uint32_t aValue)
{
    // With no cells at all the only representable value is 0, so adding 0 succeeds and anything
    // else fails.
    if (aNumeric->mAllocSize == 0) {
        return aValue == 0 ? 0 : -1;
    }
    if (aNumeric->mSize == 0) {
        // A division can leave no digit in use; its cell holds 0.
        aNumeric->mSize = 1;
    }
    uint32_t sCarry = aValue;
    // Stops as soon as the carry is used up; the higher digits cannot change after that.
    for (uint32_t i = 0; i < aNumeric->mSize && sCarry != 0; i++) {
        uint32_t sSum = ulncDigit(aNumeric, i) + sCarry;
        ulncDigit(aNumeric, i) = static_cast<uint8_t>(sSum % aNumeric->mBase);
        sCarry = sSum / aNumeric->mBase;
    }
    return ulncNumericAppendCarry(aNumeric, sCarry);
}

// A digit times aValue plus the carry must fit in 32 bits; factors such as 10 and 256 stay far
// below that. Unlike the addition, every digit has to be visited even when the carry is 0.
int32_t ulncNumericMultiplyAny(ulncNumeric *aNumeric, uint32_t aValue)
{
    uint32_t sCarry = 0;
    for (uint32_t i = 0; i < aNumeric->mSize; i++) {
        uint32_t sProduct = ulncDigit(aNumeric, i) * aValue + sCarry;
        ulncDigit(aNumeric, i) = static_cast<uint8_t>(sProduct % aNumeric->mBase);
        sCarry = sProduct / aNumeric->mBase;
    }
    return ulncNumericAppendCarry(aNumeric, sCarry);
}

// Long division from the most significant digit down, with the quotient replacing the value. A
// result of -1 means either a zero divisor or a non-zero remainder, and in the second case the
// quotient is still stored: 1234 divided by 10 leaves 123 and returns -1.
int32_t ulncNumericDevideAny(ulncNumeric *aNumeric, uint32_t aValue)
{
    if (aNumeric->mSize == 0) {
        return 0;
    }
    if (aValue == 0) {
        return -1;
    }
    uint32_t sRemainder = 0;
    for (uint32_t i = aNumeric->mSize; i > 0; i--) {
        sRemainder = sRemainder * aNumeric->mBase + ulncDigit(aNumeric, i - 1);
        ulncDigit(aNumeric, i - 1) = static_cast<uint8_t>(sRemainder / aValue);
        sRemainder %= aValue;
    }
    // At most one leading digit leaves use per call. In base 10, 12 divided by 10 leaves the
    // digits 0 and 1 and the size drops to 1. Dividing 5 by 10 drops it to 0, the state that
    // ulncNumericAddAny restores to one digit.
    if (ulncDigit(aNumeric, aNumeric->mSize - 1) == 0) {
        aNumeric->mSize -= 1;
    }
    return sRemainder == 0 ? 0 : -1;
}

int32_t ulncNumericAddBIG(ulncNumeric *aNumeric, uint32_t aValue)
{
    return ulncNumericAddAny(aNumeric, aValue);
}
int32_t ulncNumericMultiplyBIG(ulncNumeric *aNumeric, uint32_t aValue)
{
    return ulncNumericMultiplyAny(aNumeric, aValue);
}
int32_t ulncNumericDevideBIG(ulncNumeric *aNumeric, uint32_t aValue)
{
    return ulncNumericDevideAny(aNumeric, aValue);
}
int32_t ulncNumericAddLITTLE(ulncNumeric *aNumeric, uint32_t aValue)
{
    return ulncNumericAddAny(aNumeric, aValue);
}
int32_t ulncNumericMultiplyLITTLE(ulncNumeric *aNumeric, uint32_t aValue)
{
    return ulncNumericMultiplyAny(aNumeric, aValue);
}
int32_t ulncNumericDevideLITTLE(ulncNumeric *aNumeric, uint32_t aValue)
{
    return ulncNumericDevideAny(aNumeric, aValue);
}

// An aEndian that is neither order leaves the three pointers as they were, so a record must be
// given one of the two before its operations are called.
void ulncNumericSetOperations(ulncNumeric *aNumeric, uint32_t aEndian)
{
    if (aEndian == ULNC_ENDIAN_BIG) {
        aNumeric->mAdd = ulncNumericAddBIG;
        aNumeric->mMultiply = ulncNumericMultiplyBIG;
        aNumeric->mDevide = ulncNumericDevideBIG;
    } else if (aEndian == ULNC_ENDIAN_LITTLE) {
        aNumeric->mAdd = ulncNumericAddLITTLE;
        aNumeric->mMultiply = ulncNumericMultiplyLITTLE;
        aNumeric->mDevide = ulncNumericDevideLITTLE;
    }
}

void ulncAssertDecimal(const ulncNumeric *aDecimal)
{
    // The decimal readers count cells back from the end of the buffer, which finds the digits in
    // big-endian order only, and they print a cell as '0' plus its value, which needs base 10.
    VQE_ASSERT_TEXT(aDecimal->mBase == 10, "aDecimal->mBase == 10");
    VQE_ASSERT_TEXT(aDecimal->mEndian == ULNC_ENDIAN_BIG, "aDecimal->mEndian == ULNC_ENDIAN_BIG");
}

// The decimal digits the value spans: its precision, or its digits in use when a
// rounding carry grew the value past the precision it was given.
uint32_t ulncDecimalSpan(const ulncNumeric *aDecimal)
{
    return aDecimal->mPrecision > aDecimal->mSize ? aDecimal->mPrecision : aDecimal->mSize;
}

// Digit j (0 = first) of the aCount digits that end the buffer; cells before the
// buffer read as 0.
uint8_t ulncDecimalTail(const ulncNumeric *aDecimal, uint32_t aCount, uint32_t aIndex)
{
    // With aCount 3, index 0 is the third cell from the end and index 2 is the last one. A count
    // larger than the digits in use reads the cells in front of them, which must therefore be 0.
    uint64_t sFromEnd = static_cast<uint64_t>(aCount) - aIndex;   // 1 = the last cell
    if (sFromEnd > aDecimal->mAllocSize) {
        return 0;
    }
    return aDecimal->mBuffer[aDecimal->mAllocSize - sFromEnd];
}

// Integer digits of a base-10 big-endian accumulator into aLimit, truncating the
// fraction; false on overflow.
bool ulncDecimalToInteger(const ulncNumeric *aNumeric, uint64_t aLimit, uint64_t *aValue)
{
    int64_t  sPrecision = ulncDecimalSpan(aNumeric);
    int64_t  sScale = aNumeric->mScale;
    uint64_t sValue = 0;
    *aValue = 0;
    // Precision minus scale is the number of integer digits. With none, the value is below 1 and
    // truncates to 0: digits 5 with scale 3 is 0.005.
    if (sPrecision - sScale <= 0) {
        return true;
    }
    // A positive scale cuts the fraction, so 12345 with scale 2 reads three digits and gives 123.
    // A negative scale reads all the digits, and the second loop appends the zeros: 123 with scale
    // -2 gives 12300.
    uint32_t sIntegerDigits = static_cast<uint32_t>(sScale > 0 ? sPrecision - sScale : sPrecision);
    for (uint32_t i = 0; i < sIntegerDigits; i++) {
        uint8_t sDigit = ulncDecimalTail(aNumeric, static_cast<uint32_t>(sPrecision), i);
        // Compares with the limit before multiplying, so sValue cannot wrap even when the limit is
        // UINT64_MAX. On overflow *aValue keeps the 0 set above.
        if (sValue > aLimit / 10 || (sValue == aLimit / 10 && sDigit > aLimit % 10)) {
            return false;
        }
        sValue = sValue * 10 + sDigit;
    }
    for (int64_t i = sScale; i < 0; i++) {
        if (sValue > aLimit / 10) {
            return false;
        }
        sValue *= 10;
    }
    *aValue = sValue;
    return true;
}

// The printed text of a base-10 accumulator, character by character, so that the
// narrow and the wide printer share one layout.
struct ulncDecimalText {
    const ulncNumeric *mDecimal;
    uint32_t           mPrecision;
    int64_t            mScale;
    uint32_t           mSignLength;
    uint64_t           mLength;     // including the sign
};

ulncDecimalText ulncDecimalTextOf(const ulncNumeric *aDecimal)
{
    ulncDecimalText sText{};
    sText.mDecimal = aDecimal;
    sText.mPrecision = ulncDecimalSpan(aDecimal);
    sText.mScale = aDecimal->mScale;
    sText.mSignLength = aDecimal->mSign == 0 ? 1 : 0;
    int64_t sP = sText.mPrecision;
    int64_t sS = sText.mScale;
    uint64_t sBody;
    // Three layouts. 12345 with scale 2 is "123.45", five digits plus the point. 12 with scale -2
    // is "1200", two digits plus two zeros. 5 with scale 3 is "0.005", the two leading characters
    // plus three digits.
    if (sP - sS > 0) {
        sBody = static_cast<uint64_t>(sP) + (sS > 0 ? 1 : 0) + (sS < 0 ? static_cast<uint64_t>(-sS) : 0);
    } else {
        sBody = 2 + static_cast<uint64_t>(sS);
    }
    sText.mLength = sText.mSignLength + sBody;
    return sText;
}

// Each character is worked out from its index alone, so printing can start at any offset without
// producing the text before it. The index must be below mLength.
char ulncDecimalTextAt(const ulncDecimalText &aText, uint64_t aIndex)
{
    if (aIndex < aText.mSignLength) {
        return '-';
    }
    uint64_t sK = aIndex - aText.mSignLength;
    int64_t  sP = aText.mPrecision;
    int64_t  sS = aText.mScale;
    if (sP - sS > 0) {
        if (sS > 0) {
            uint64_t sPoint = static_cast<uint64_t>(sP - sS);
            if (sK == sPoint) {
                return '.';
            }
            // Past the point the digit index is one less than the text index: in "123.45" the
            // character at 4 is digit 3, the '4'.
            uint64_t sJ = sK < sPoint ? sK : sK - 1;
            return static_cast<char>('0' + ulncDecimalTail(aText.mDecimal, aText.mPrecision,
                                                           static_cast<uint32_t>(sJ)));
        }
        if (sK < static_cast<uint64_t>(sP)) {
            return static_cast<char>('0' + ulncDecimalTail(aText.mDecimal, aText.mPrecision,
                                                           static_cast<uint32_t>(sK)));
        }
        return '0';
    }
    if (sK == 0) {
        return '0';
    }
    if (sK == 1) {
        return '.';
    }
    // The last S cells, leading zeros read from the cleared cells in front.
    if (sS > static_cast<int64_t>(UINT32_MAX)) {
        return '0';
    }
    return static_cast<char>('0' + ulncDecimalTail(aText.mDecimal, static_cast<uint32_t>(sS),
                                                   static_cast<uint32_t>(sK - 2)));
}

template <typename tChar>
void ulncDecimalPrintAny(const ulncNumeric *aDecimal, tChar *aBuffer, uint32_t aBufferSize,
                         uint32_t aOffset, int32_t *aResult, int32_t aUnitSize)
{
    ulncAssertDecimal(aDecimal);
    ulncDecimalText sText = ulncDecimalTextOf(aDecimal);
    // An offset at or past the end leaves nothing to print. For "123.45" and offset 4, two
    // characters remain.
    uint64_t sRemaining = aOffset < sText.mLength ? sText.mLength - aOffset : 0;
    uint64_t sStored = 0;
    if (aBuffer != nullptr && aBufferSize > 0) {
        // One character of the buffer is held back, so at most aBufferSize - 1 are stored. No
        // terminator is written here; that is left to the caller.
        uint64_t sRoom = aBufferSize - 1;
        sStored = sRemaining < sRoom ? sRemaining : sRoom;
        for (uint64_t i = 0; i < sStored; i++) {
            aBuffer[i] = static_cast<tChar>(ulncDecimalTextAt(sText, aOffset + i));
        }
    }
    // Both results are in bytes, while aBufferSize and aOffset count characters. The first is what
    // was stored, the second is everything from the offset on, whether it fitted or not, capped at
    // INT32_MAX.
    aResult[0] = static_cast<int32_t>(sStored * aUnitSize);
    uint64_t sTotal = sRemaining * aUnitSize;
    aResult[1] = sTotal > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sTotal);
}

inline bool ulncIsBlank(uint8_t aChar)
{
    return aChar == ' ' || aChar == '\t';
}

inline bool ulncIsDigit(uint8_t aChar)
{
    return aChar >= '0' && aChar <= '9';
}

// A binary integer of up to ULNC_LIMB_COUNT 32-bit limbs, least significant first: the
// mantissas move between bases through it instead of digit by digit. Five limbs hold
// every mantissa: 20 base-100 digits are below 10^40 < 2^160, 17 bytes below 2^136.
constexpr uint32_t ULNC_LIMB_COUNT = 5;

// Zero is the state with no limb in use, and the loops that read the value out stop on mUsed
// reaching 0. Limbs at or above mUsed stay 0, which lets byteAt read them.
struct ulncLimbs {
    uint32_t mLimb[ULNC_LIMB_COUNT] = {};
    uint32_t mUsed = 0;  // limbs up to the highest non-zero one

    // this = this * aFactor + aAddend
    void multiplyAdd(uint32_t aFactor, uint32_t aAddend)
    {
        uint64_t sCarry = aAddend;
        for (uint32_t i = 0; i < mUsed; i++) {
            // The largest product of two 32-bit numbers plus a 32-bit carry still fits in 64 bits,
            // so no step loses anything.
            uint64_t sValue = (uint64_t)mLimb[i] * aFactor + sCarry;
            mLimb[i] = (uint32_t)sValue;
            sCarry = sValue >> 32;
        }
        // A carry beyond the last limb is dropped without notice. Callers must keep the value
        // within 160 bits, as the bound worked out above the limb count does.
        if (sCarry != 0 && mUsed < ULNC_LIMB_COUNT) {
            mLimb[mUsed++] = (uint32_t)sCarry;
        }
    }
    // this = this / aDivisor; returns the remainder.
    uint32_t divide(uint32_t aDivisor)
    {
        uint64_t sRemainder = 0;
        for (uint32_t i = mUsed; i > 0; i--) {
            // The remainder is below the divisor, so each partial quotient fits in 32 bits. The
            // divisor must not be 0.
            uint64_t sValue = (sRemainder << 32) | mLimb[i - 1];
            mLimb[i - 1] = (uint32_t)(sValue / aDivisor);
            sRemainder = sValue % aDivisor;
        }
        while (mUsed > 0 && mLimb[mUsed - 1] == 0) {
            mUsed--;
        }
        return (uint32_t)sRemainder;
    }
    // Bytes count from the least significant one; the index must be below four times the limb
    // count.
    uint8_t byteAt(uint32_t aIndex) const { return (uint8_t)(mLimb[aIndex / 4] >> (8 * (aIndex % 4))); }
};

// 10^k for the k whose repeated multiplication by 10 is still exact in a double.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr uint32_t kExactPowersOfTenLast = sizeof(kExactPowersOfTen) / sizeof(kExactPowersOfTen[0]) - 1;

// Whether a base-10 accumulator holds the 0 that ulncNumericInitialize leaves.
bool ulncIsInitialZero(const ulncNumeric *aNumeric)
{
    // Looks at the last cell, which is the least significant digit in big-endian order only; the
    // caller asserts that order first.
    return aNumeric->mAllocSize > 0 && aNumeric->mSize == 1 && aNumeric->mBuffer[aNumeric->mAllocSize - 1] == 0;
}

} // namespace

// Leaves the value 0 with one digit in use. The clearing is also what lets the decimal readers see
// zeros in front of the number. mSign is not set here, and the buffer remains the caller's and
// must outlive the record.
void ulncNumericInitialize(ulncNumeric *aNumeric, uint32_t aBase, uint32_t aEndian,
                           uint8_t *aBuffer, uint32_t aAllocSize)
{
    aNumeric->mAllocSize = aAllocSize;
    aNumeric->mBase = aBase;
    aNumeric->mSize = 1;
    aNumeric->mPrecision = 1;
    aNumeric->mScale = 0;
    aNumeric->mEndian = aEndian;
    aNumeric->mBuffer = aBuffer;
    ulncNumericSetOperations(aNumeric, aEndian);
    if (aAllocSize > 0) {
        std::memset(aBuffer, 0, aAllocSize);
    }
}

// Wraps digits that are already in the buffer, so nothing is cleared. Sign, precision and scale
// keep whatever the record held, and the caller has to set them before using a function that reads
// them.
void ulncNumericInitFromData(ulncNumeric *aNumeric, uint32_t aBase, uint32_t aEndian,
                             uint8_t *aBuffer, uint32_t aAllocSize, uint32_t aSize)
{
    aNumeric->mAllocSize = aAllocSize;
    aNumeric->mBase = aBase;
    aNumeric->mEndian = aEndian;
    aNumeric->mSize = aSize;
    aNumeric->mBuffer = aBuffer;
    ulncNumericSetOperations(aNumeric, aEndian);
}

int32_t ulncCmtNumericToDecimal(const cmtNumeric *aCmNumeric, ulncNumeric *aDecimal)
{
    ulncAssertDecimal(aDecimal);
    // Caps the size byte at the length of mData, so a larger one cannot lead the loops past the
    // array.
    uint32_t sSize = aCmNumeric->mSize <= CMT_NUMERIC_DATA_SIZE ? aCmNumeric->mSize : CMT_NUMERIC_DATA_SIZE;
    if (ulncIsInitialZero(aDecimal)) {
        // From 0 the result is the mantissa's decimal digits: read them off the binary
        // value nine at a time, least significant first.
        ulncLimbs sValue;
        for (uint32_t i = sSize; i > 0; i--) {
            // mData holds the least significant byte first, so the walk starts at the top byte and
            // shifts the value up by 256 each time. Leading zero bytes leave the number at zero
            // limbs.
            sValue.multiplyAdd(256, aCmNumeric->mData[i - 1]);
        }
        // 160 bits need at most 49 decimal digits, which makes six groups of nine, hence one group
        // more than there are limbs.
        uint8_t  sDigits[(ULNC_LIMB_COUNT + 1) * 9];
        uint32_t sCount = 0;
        while (sValue.mUsed > 0) {
            uint32_t sChunk = sValue.divide(1000000000u);
            for (uint32_t k = 0; k < 9; k++) {
                sDigits[sCount++] = (uint8_t)(sChunk % 10);
                sChunk /= 10;
            }
        }
        // Each group is written as nine digits, so the top one may bring leading zeros. 1234567890
        // comes out as 234567890 and then 1, eighteen digits of which eight are dropped.
        while (sCount > 1 && sDigits[sCount - 1] == 0) {
            sCount--;
        }
        // Checked before the first cell is written, so on this path a mantissa that is too long
        // leaves the accumulator at 0.
        if (sCount > aDecimal->mAllocSize) {
            return -1;
        }
        uint8_t *sLast = aDecimal->mBuffer + aDecimal->mAllocSize - 1;
        for (uint32_t k = 0; k < sCount; k++) {
            sLast[-(int32_t)k] = sDigits[k];
        }
        // A zero mantissa produces no digits; the size stays 1 so that the value still has its one
        // 0 digit.
        aDecimal->mSize = sCount == 0 ? 1 : sCount;
    } else {
        for (uint32_t i = sSize; i > 0; i--) {
            // An accumulator that already holds a value is continued: each byte multiplies it by
            // 256 and adds itself. A failure halfway leaves a partial value behind.
            if (aDecimal->mMultiply(aDecimal, 256) != 0 || aDecimal->mAdd(aDecimal, aCmNumeric->mData[i - 1]) != 0) {
                return -1;
            }
        }
    }
    aDecimal->mPrecision = aDecimal->mSize;
    aDecimal->mScale = aCmNumeric->mScale;
    aDecimal->mSign = aCmNumeric->mSign;
    return 0;
}

// Changes base by taking the source digits from the top, multiplying by the source's base and
// adding each one. The destination should be freshly initialized, since its old value would be
// multiplied in. Precision and scale are copied, not counted from the new digits.
int32_t ulncNumericToNumeric(ulncNumeric *aDestination, const ulncNumeric *aSource)
{
    for (uint32_t i = aSource->mSize; i > 0; i--) {
        if (aDestination->mMultiply(aDestination, aSource->mBase) != 0 ||
            aDestination->mAdd(aDestination, ulncDigit(aSource, i - 1)) != 0) {
            return -1;
        }
    }
    aDestination->mSign = aSource->mSign;
    aDestination->mPrecision = aSource->mPrecision;
    aDestination->mScale = aSource->mScale;
    return 0;
}

double ulncCmtNumericToDouble(const cmtNumeric *aCmNumeric)
{
    uint32_t sSize = aCmNumeric->mSize <= CMT_NUMERIC_DATA_SIZE ? aCmNumeric->mSize : CMT_NUMERIC_DATA_SIZE;
    // The top six bytes are below 2^53: summed as an integer they give the exact double
    // the byte-by-byte sum reaches; past them each step rounds, so it stays a double.
    uint32_t sExact = sSize < 6 ? sSize : 6;
    uint64_t sTop = 0;
    for (uint32_t i = sSize; i > sSize - sExact; i--) {
        // Six bytes are 48 bits, so the conversion to double below is exact.
        sTop = (sTop << 8) | aCmNumeric->mData[i - 1];
    }
    double sValue = static_cast<double>(sTop);
    for (uint32_t i = sSize - sExact; i > 0; i--) {
        sValue = sValue * 256.0 + aCmNumeric->mData[i - 1];
    }
    int32_t sScale = aCmNumeric->mScale;
    if (sScale != 0) {
        // Multiplying by 10 again and again is exact up to 10^22; past it each step
        // rounds, so the loop goes on from there.
        uint32_t sCount = static_cast<uint32_t>(sScale > 0 ? sScale : -sScale);
        uint32_t sFirst = sCount < kExactPowersOfTenLast ? sCount : kExactPowersOfTenLast;
        // Scales up to 22 take the power straight from the table, where it is exact, so scaling
        // costs a single rounding.
        double   sPower = kExactPowersOfTen[sFirst];
        for (uint32_t i = sFirst; i < sCount; i++) {
            sPower *= 10.0;
        }
        // A positive scale divides by the power instead of multiplying by its inverse, because
        // 0.01 has no exact double while 100 has: 12345 with scale 2 is 12345 / 100.
        sValue = sScale > 0 ? sValue / sPower : sValue * sPower;
    }
    return aCmNumeric->mSign == 0 ? -sValue : sValue;
}

float ulncCmtNumericToFloat(const cmtNumeric *aCmNumeric)
{
    return static_cast<float>(ulncCmtNumericToDouble(aCmNumeric));
}

// Sets *aOverflow on failure and leaves it untouched on success, so the caller must clear it
// first. A negative sign counts as overflow whatever the digits are. The fraction is cut, not
// rounded.
uint64_t ulncDecimalToULong(const ulncNumeric *aNumeric, uint8_t *aOverflow)
{
    VQE_ASSERT_TEXT(aNumeric->mBase == 10, "aNumeric->mBase == 10");
    VQE_ASSERT_TEXT(aNumeric->mEndian == ULNC_ENDIAN_BIG, "aNumeric->mEndian == ULNC_ENDIAN_BIG");
    if (aNumeric->mSign == 0) {
        *aOverflow = 1;
        return 0;
    }
    uint64_t sValue;
    if (!ulncDecimalToInteger(aNumeric, UINT64_MAX, &sValue)) {
        *aOverflow = 1;
        return 0;
    }
    return sValue;
}

// Returns the magnitude and leaves the sign to the caller, which is why the result is unsigned:
// -2^63 comes back as 2^63. The flag follows the same rule as in ulncDecimalToULong.
uint64_t ulncDecimalToSLong(const ulncNumeric *aNumeric, uint8_t *aOverflow)
{
    VQE_ASSERT_TEXT(aNumeric->mBase == 10, "aNumeric->mBase == 10");
    VQE_ASSERT_TEXT(aNumeric->mEndian == ULNC_ENDIAN_BIG, "aNumeric->mEndian == ULNC_ENDIAN_BIG");
    uint64_t sLimit = aNumeric->mSign == 0 ? (1ull << 63) : (1ull << 63) - 1;
    uint64_t sValue;
    if (!ulncDecimalToInteger(aNumeric, sLimit, &sValue)) {
        *aOverflow = 1;
        return 0;
    }
    return sValue;
}

void ulncSLongToSQLNUMERIC(int64_t aValue, SQL_NUMERIC_STRUCT *aNumeric)
{
    uint64_t sValue;
    if (aValue < 0) {
        aNumeric->sign = 0;
        // Negating in unsigned arithmetic gives the right magnitude for INT64_MIN too, where
        // negating the signed value would overflow.
        sValue = 0 - static_cast<uint64_t>(aValue);
    } else {
        aNumeric->sign = 1;
        sValue = static_cast<uint64_t>(aValue);
    }
    std::memset(aNumeric->val, 0, sizeof(aNumeric->val));
    int32_t sScale = 0;
    // Trailing decimal zeros move into a negative scale: 1200 becomes 12 with scale -2 and
    // precision 2. The test for 0 keeps the loop from running forever, as 0 is divisible by 10
    // without end.
    while (sValue != 0 && sValue % 10 == 0) {
        sValue /= 10;
        sScale -= 1;
    }
    // After the loop this is true only for an input of 0, which gets precision 0, scale 0 and the
    // positive sign set above.
    if (sValue == 0) {
        aNumeric->precision = 0;
        aNumeric->scale = 0;
        return;
    }
    uint8_t sPrecision = 0;
    for (uint64_t sRest = sValue; sRest != 0; sRest /= 10) {
        sPrecision++;
    }
    // Writes the magnitude least significant byte first. It takes at most eight bytes; the rest of
    // val was cleared above.
    for (uint32_t i = 0; sValue != 0; i++) {
        aNumeric->val[i] = static_cast<uint8_t>(sValue & 0xFF);
        sValue >>= 8;
    }
    aNumeric->precision = sPrecision;
    aNumeric->scale = static_cast<int8_t>(sScale);
}

void ulncDecimalPrint(const ulncNumeric *aDecimal, char *aBuffer, uint32_t aBufferSize,
                      uint32_t aOffset, int32_t *aResult)
{
    ulncDecimalPrintAny(aDecimal, aBuffer, aBufferSize, aOffset, aResult, 1);
}

// Differs from the narrow printer in the unit: sizes and offsets still count characters, but both
// results count two bytes for each of them.
void ulncDecimalPrintW(const ulncNumeric *aDecimal, uint16_t *aBuffer, uint32_t aBufferSize,
                       uint32_t aOffset, int32_t *aResult)
{
    ulncDecimalPrintAny(aDecimal, aBuffer, aBufferSize, aOffset, aResult, 2);
}

namespace {

// A numeric text as read: the mantissa's digits with at most one point, and the
// exponent. mPos walks the text.
struct ulncNumericText {
    const uint8_t *mPos;
    const uint8_t *mEnd;
    const uint8_t *mMantissa;
    const uint8_t *mPoint;  // null without a point
    const uint8_t *mMantissaEnd;
    int64_t        mExponent;
};

void ulncSkipBlanks(ulncNumericText *aText)
{
    while (aText->mPos < aText->mEnd && ulncIsBlank(*aText->mPos)) {
        aText->mPos++;
    }
}

// digits [. digits] or . digits; no digit at all is invalid.
int32_t ulncReadMantissa(ulncNumericText *aText)
{
    // The mantissa is recorded as pointers into the caller's text and no digit is copied, so the
    // text must stay in place until the digits have been accumulated.
    aText->mMantissa = aText->mPos;
    aText->mPoint = nullptr;
    uint32_t sDigitCount = 0;
    while (aText->mPos < aText->mEnd && ulncIsDigit(*aText->mPos)) {
        aText->mPos++;
        sDigitCount++;
    }
    if (aText->mPos < aText->mEnd && *aText->mPos == '.') {
        aText->mPoint = aText->mPos;
        aText->mPos++;
        while (aText->mPos < aText->mEnd && ulncIsDigit(*aText->mPos)) {
            aText->mPos++;
            sDigitCount++;
        }
    }
    aText->mMantissaEnd = aText->mPos;
    // Both "5." and ".5" pass, while a lone "." has no digit and is invalid.
    return sDigitCount == 0 ? ULNC_CHAR_NUMERIC_INVALID : ULNC_CHAR_NUMERIC_OK;
}

// e|E [+|-] digits. A positive exponent above 10^8 overflows; a negative one saturates
// at eight digits, the rest read and ignored.
int32_t ulncReadExponent(ulncNumericText *aText)
{
    aText->mExponent = 0;
    if (aText->mPos == aText->mEnd || (*aText->mPos != 'e' && *aText->mPos != 'E')) {
        return ULNC_CHAR_NUMERIC_OK;
    }
    aText->mPos++;
    bool sNegative = false;
    if (aText->mPos < aText->mEnd && (*aText->mPos == '+' || *aText->mPos == '-')) {
        sNegative = *aText->mPos == '-';
        aText->mPos++;
    }
    // Once the 'e' is there, a digit must follow: "1e" and "1e+" are invalid, not read as 1.
    if (aText->mPos == aText->mEnd || !ulncIsDigit(*aText->mPos)) {
        return ULNC_CHAR_NUMERIC_INVALID;
    }
    int32_t sValue = 0;
    for (; aText->mPos < aText->mEnd && ulncIsDigit(*aText->mPos); aText->mPos++) {
        if (sNegative) {
            // The two signs end differently. A negative exponent stops at 99999999 at most, while
            // a positive one is refused as soon as it exceeds 100000000, which also keeps the next
            // multiplication inside int32_t.
            if (sValue <= 9999999) {
                sValue = sValue * 10 + (*aText->mPos - '0');
            }
        } else {
            sValue = sValue * 10 + (*aText->mPos - '0');
            if (sValue > 100000000) {
                return ULNC_CHAR_NUMERIC_OVERFLOW;
            }
        }
    }
    aText->mExponent = sNegative ? -static_cast<int64_t>(sValue) : sValue;
    return ULNC_CHAR_NUMERIC_OK;
}

// The decimal position of the first significant digit aFirst.
int64_t ulncDigitOrder(const ulncNumericText *aText, const uint8_t *aFirst)
{
    // The result is the power of ten that puts the point just in front of the first significant
    // digit. "123.45" gives 3, since it is 0.12345 times 10^3.
    if (aText->mPoint == nullptr || aFirst < aText->mPoint) {
        const uint8_t *sIntegerEnd = aText->mPoint != nullptr ? aText->mPoint : aText->mMantissaEnd;
        return aText->mExponent + (sIntegerEnd - aFirst);
    }
    // Here the first digit lies in the fraction and each zero after the point lowers the order by
    // one: ".00123" gives -2.
    return aText->mExponent - (aFirst - (aText->mPoint + 1));
}

// Adds the significant digits [aFirst, aLast) to the accumulator, at most aMaxDigits of
// them, rounding half up on the first one dropped. *aTaken: the digits kept.
int32_t ulncAccumulateDigits(ulncNumeric *aNumeric, uint32_t aMaxDigits, const uint8_t *aFirst,
                             const uint8_t *aLast, uint32_t *aTaken)
{
    uint32_t       sTaken = 0;
    const uint8_t *sPos = aFirst;
    // The point may stand among the digits; it is skipped and does not count towards the limit.
    for (; sPos < aLast && sTaken < aMaxDigits; sPos++) {
        if (*sPos == '.') {
            continue;
        }
        if (aNumeric->mMultiply(aNumeric, 10) != 0 || aNumeric->mAdd(aNumeric, *sPos - '0') != 0) {
            return ULNC_CHAR_NUMERIC_OVERFLOW;
        }
        sTaken++;
    }
    // The first dropped digit may be just behind the point. For "12.5" with two digits kept, the
    // point is stepped over and the 5 rounds 12 up to 13.
    if (sPos < aLast && *sPos == '.') {
        sPos++;
    }
    // The carry may add a digit that *aTaken does not count. "9.96" kept to two digits becomes 100
    // while two are reported; the scale of 1 still makes it 10.0, and ulncDecimalSpan picks up the
    // extra digit.
    if (sPos < aLast && *sPos >= '5' && aNumeric->mAdd(aNumeric, 1) != 0) {
        return ULNC_CHAR_NUMERIC_OVERFLOW;
    }
    *aTaken = sTaken;
    return ULNC_CHAR_NUMERIC_OK;
}

}  // namespace

// Expects an accumulator that ulncNumericInitialize has set to 0, because digits are appended to
// what it holds. Reads blanks, a sign, the mantissa, an exponent and blanks, and checks the whole
// text before the first digit is added. After an overflow the accumulator may hold some of the
// digits.
int32_t ulncCharToNumeric(ulncNumeric *aNumeric, uint32_t aMaxDigits, const uint8_t *aText,
                          uint32_t aLength)
{
    // An empty text is accepted and leaves the accumulator untouched, sign included; a text of
    // blanks alone is invalid.
    if (aText == nullptr || aLength == 0) {
        return ULNC_CHAR_NUMERIC_OK;
    }
    ulncNumericText sText = {aText, aText + aLength, nullptr, nullptr, nullptr, 0};
    ulncSkipBlanks(&sText);
    if (sText.mPos == sText.mEnd) {
        return ULNC_CHAR_NUMERIC_INVALID;
    }
    uint32_t sSign = 1;
    if (*sText.mPos == '+' || *sText.mPos == '-') {
        sSign = *sText.mPos == '-' ? 0 : 1;
        sText.mPos++;
        if (sText.mPos == sText.mEnd) {
            return ULNC_CHAR_NUMERIC_INVALID;
        }
    }
    aNumeric->mSign = sSign;

    int32_t sRc = ulncReadMantissa(&sText);
    if (sRc == ULNC_CHAR_NUMERIC_OK) {
        sRc = ulncReadExponent(&sText);
    }
    if (sRc != ULNC_CHAR_NUMERIC_OK) {
        return sRc;
    }
    ulncSkipBlanks(&sText);
    // Anything left after the trailing blanks makes the whole text invalid, for example "12x" or
    // "1 2".
    if (sText.mPos != sText.mEnd) {
        return ULNC_CHAR_NUMERIC_INVALID;
    }

    // Significant digits: leading '0'/'.' and trailing '0'/'.' stripped.
    const uint8_t *sFirst = sText.mMantissa;
    while (sFirst < sText.mMantissaEnd && (*sFirst == '0' || *sFirst == '.')) {
        sFirst++;
    }
    const uint8_t *sLast = sText.mMantissaEnd;
    // Trailing zeros are dropped so that they use up neither digits nor buffer. The scale makes up
    // for them: "1200" keeps 12.
    while (sLast > sFirst && (sLast[-1] == '0' || sLast[-1] == '.')) {
        sLast--;
    }
    // The text was a zero in some form, such as "0.00e5". The accumulator keeps its 0, precision
    // and scale; only the sign has been set.
    if (sFirst == sLast) {
        return ULNC_CHAR_NUMERIC_OK;
    }

    uint32_t sTaken = 0;
    sRc = ulncAccumulateDigits(aNumeric, aMaxDigits, sFirst, sLast, &sTaken);
    if (sRc != ULNC_CHAR_NUMERIC_OK) {
        return sRc;
    }
    // The scale is the digits kept minus the order of the first one: "123.45" gives 5 - 3 = 2, and
    // "1200" gives 2 - 4 = -2.
    int64_t sScale = static_cast<int64_t>(sTaken) - ulncDigitOrder(&sText, sFirst);
    if (sScale > INT32_MAX || sScale < INT32_MIN) {
        return ULNC_CHAR_NUMERIC_OVERFLOW;
    }
    aNumeric->mPrecision = sTaken;
    aNumeric->mScale = static_cast<int32_t>(sScale);
    return ULNC_CHAR_NUMERIC_OK;
}

// Multiplies a big-endian base-100 accumulator by 10, moving the number one decimal place within
// its cells. Precision and scale are not adjusted. If a new cell is needed and there is none, the
// error code is set and the digits stay unchanged.
int32_t ulncShiftLeft(ulncNumeric *aNumeric)
{
    if (aNumeric->mSize == 0) {
        return 0;
    }
    uint8_t *sTop = &aNumeric->mBuffer[aNumeric->mAllocSize - aNumeric->mSize];
    // A top digit below 10 has room for the shift. Otherwise its tens move into a new cell in
    // front: the digits 12 34 become 1 20 34 here, and the loop below turns them into 1 23 40,
    // which is 12340.
    if (*sTop < 10) {
        *sTop = static_cast<uint8_t>(*sTop * 10);
    } else {
        if (aNumeric->mSize + 1 > aNumeric->mAllocSize) {
            vqiSetErrorCode(ULN_EI_22003_NUMERIC_RANGE);
            return -1;
        }
        sTop[-1] = static_cast<uint8_t>(*sTop / 10);
        *sTop = static_cast<uint8_t>((*sTop % 10) * 10);
        aNumeric->mSize += 1;
    }
    uint8_t *sEnd = aNumeric->mBuffer + aNumeric->mAllocSize;
    for (uint8_t *sDigit = sTop + 1; sDigit < sEnd; sDigit++) {
        // Each cell passes its tens to the cell before it and keeps its units times ten. The cell
        // before already ends in 0, so the sum stays below 100.
        sDigit[-1] = static_cast<uint8_t>(sDigit[-1] + *sDigit / 10);
        *sDigit = static_cast<uint8_t>((*sDigit % 10) * 10);
    }
    return 0;
}

int32_t ulncMtNumericToCmNumeric(cmtNumeric *aCmNumeric, const mtdNumericValue *aMtNumeric)
{
    std::memset(aCmNumeric, 0, sizeof(*aCmNumeric));
    uint32_t sLength = aMtNumeric->mLength;
    uint8_t  sSignExponent = aMtNumeric->mSignExponent;
    // The top bit is set for positive values. A record with no mantissa, or with the low seven
    // bits 0, ends just below with this sign, size 0 and success.
    uint8_t  sSign = (sSignExponent & 0x80) != 0 ? 1 : 0;
    aCmNumeric->mSign = sSign;
    if (sLength == 1 || (sSignExponent & 0x7F) == 0) {
        return 0;
    }
    // The length byte comes from the peer: it must fit the 20-digit work area.
    if (sLength == 0 || sLength - 1 > ULNC_MT_NUMERIC_DIGITS) {
        aCmNumeric->mSign = 0;
        return -1;
    }
    uint32_t sCount = sLength - 1;
    // The exponent counts base-100 digits before the point and is stored around 64, mirrored for
    // negative values. A positive value with a sign byte of 194 has the low bits 66, so the
    // exponent is 2.
    int32_t  sExponent = sSign == 1 ? (sSignExponent & 0x7F) - 64 : 64 - (sSignExponent & 0x7F);

    uint8_t sWork[ULNC_MT_NUMERIC_DIGITS];
    for (uint32_t i = 0; i < sCount; i++) {
        uint8_t sDigit = aMtNumeric->mMantissa[i];
        if (sDigit > 99) {
            aCmNumeric->mSign = 0;
            return -1;
        }
        // Negative values hold each digit as its complement to 99, which is undone here so that
        // the rest works on the magnitude.
        sWork[i] = sSign == 1 ? sDigit : static_cast<uint8_t>(99 - sDigit);
    }
    // Every base-100 digit behind the point is two decimals. 123.45 has the digits 1 23 45 and
    // exponent 2, so the scale is 2 * (3 - 2) = 2.
    int32_t sScale = 2 * (static_cast<int32_t>(sCount) - sExponent);

    uint32_t sFirst = 0;
    int32_t  sPrecision;
    bool     sFirstDropped = false;
    // A last digit ending in 0 means one decimal zero too many, so the number is shifted right by
    // one decimal place. 1234.5 arrives as 12 34 50 with scale 2 and becomes 1 23 45 with scale 1.
    if (sWork[sCount - 1] % 10 == 0) {
        uint8_t sCarry = 0;
        for (uint32_t i = 0; i < sCount; i++) {
            uint8_t sDigit = sWork[i];
            sWork[i] = static_cast<uint8_t>(sDigit / 10 + sCarry * 10);
            sCarry = sDigit % 10;
        }
        sScale -= 1;
        // A first digit below 10 vanishes in the shift: 5.1 arrives as 5 10 and becomes 0 51. The
        // empty digit is skipped unless it is the only one, since a value needs at least one.
        if (sWork[0] == 0) {
            sFirstDropped = true;
            if (sCount >= 2) {
                sFirst = 1;
            }
        }
    }
    if (sFirstDropped) {
        // The first pair is gone, so the precision is two digits for each pair left: 0 51 gives 2.
        sPrecision = 2 * static_cast<int32_t>(sCount) - 2;
    } else {
        // A first digit below 10 adds one decimal digit instead of two: 1 23 45 has precision 5.
        sPrecision = sWork[0] < 10 ? 2 * static_cast<int32_t>(sCount) - 1 : 2 * static_cast<int32_t>(sCount);
    }

    // The base-100 digits as one binary value, then its bytes, least significant first.
    ulncLimbs sValue;
    for (uint32_t i = sFirst; i < sCount; i++) {
        sValue.multiplyAdd(100, sWork[i]);
    }
    // Starts from whole limbs and drops the zero bytes on top. A value of 0 has no limb in use and
    // is given one zero byte below.
    uint32_t sBytes = sValue.mUsed * 4;
    while (sBytes > 1 && sValue.byteAt(sBytes - 1) == 0) {
        sBytes--;
    }
    if (sBytes == 0) {
        sBytes = 1;
    }
    // Twenty base-100 digits can need more bytes than mData holds. The record is cleared again so
    // that a failure leaves no sign behind.
    if (sBytes > CMT_NUMERIC_DATA_SIZE) {
        std::memset(aCmNumeric, 0, sizeof(*aCmNumeric));
        return -1;
    }
    aCmNumeric->mSize = static_cast<uint8_t>(sBytes);
    aCmNumeric->mPrecision = static_cast<uint8_t>(sPrecision);
    aCmNumeric->mScale = static_cast<int16_t>(sScale);
    for (uint32_t i = 0; i < sBytes; i++) {
        aCmNumeric->mData[i] = sValue.byteAt(i);
    }
    return 0;
}
