// The canonical 21-byte numeric form: conversions and comparisons.
#include "mt/mta/mta.h"

#include <cstring>

#include "mt/mtcc/mtc.h"
#include "mt/mtn/mtn.h"

// Converts integers, stored numerics and decimal text into one fixed-size form, and turns that
// form back into integers or scientific text. The value is the sum of mMantissa[i] * 100^(e - 1 -
// i), where e is the exponent held in the first byte. Conversions start from the zero constant so
// that unused digits are zero, which lets the comparison work bytewise. The integer readers use
// that comparison for their range checks, and the signed routines wrap the unsigned ones. Failures
// are raised through MTC_RAISE, and no state is kept between calls.
const mtaTNumericValue mtaTNumericNULL   = {0x00, {0}};
const mtaTNumericValue mtaTNumericZERO   = {0x80, {0}};
const mtaTNumericValue mtaTNumericONE    = {0xC1, {0x01}};
const mtaTNumericValue mtaTNumericTWELVE = {0xC1, {0x0C}};
const uint8_t          mtaNumericNULL[2] = {0x00, 0x00};
const uint8_t          mtaVarcharNULL[3] = {0x00, 0x00, 0x00};

namespace {

constexpr uint32_t DIGITS = MTA_TNUMERIC_MANTISSA_SIZE;

// 2^64 - 1, the largest value an unsigned 64-bit integer takes.
const mtaTNumericValue sUint64Max = {0xCA, {0x12, 0x2C, 0x43, 0x2C, 0x07, 0x25, 0x09, 0x37, 0x10, 0x0F}};

// Powers of 100, indexed by base-100 place. Ten entries cover the ten base-100 digits a 64-bit
// integer can need.
const uint64_t sPower[10] = {
    1ull,
    100ull,
    10000ull,
    1000000ull,
    100000000ull,
    10000000000ull,
    1000000000000ull,
    100000000000000ull,
    10000000000000000ull,
    1000000000000000000ull,
};

inline bool isNull(const mtaTNumericValue *aValue)
{
    return aValue->mSignExponent == 0;
}

inline bool isZero(const mtaTNumericValue *aValue)
{
    return aValue->mSignExponent == 0x80;
}

inline bool isPositive(const mtaTNumericValue *aValue)
{
    // Strictly greater, because 0x80 itself is zero. Zero is neither positive nor negative for
    // these tests.
    return aValue->mSignExponent > 0x80;
}

inline bool isNegative(const mtaTNumericValue *aValue)
{
    return aValue->mSignExponent != 0 && aValue->mSignExponent < 0x80;
}

inline bool isDigit(uint64_t aChar)
{
    return aChar >= '0' && aChar <= '9';
}

// Reads through the bounded cursor, but looks at the end first so that reaching it,
// the normal way a number ends, leaves nothing in the thread's error record.
struct Reader {
    const uint8_t *mText;
    uint16_t       mLength;
    uint64_t       mCursor;
};

bool readNext(Reader *aReader, uint64_t *aChar)
{
    if (aReader->mCursor >= aReader->mLength) {
        return false;
    }
    return mtnAsciiAt(aChar, aReader->mText, aReader->mLength, &aReader->mCursor) == 0;
}

// Compares two forms of equal sign and exponent by their digits.
int32_t compareDigits(const mtaTNumericValue *aValue1, const mtaTNumericValue *aValue2)
{
    // A byte comparison gives numeric order because each digit takes one byte, the most
    // significant comes first and short values are filled with zeros.
    return memcmp(aValue1->mMantissa, aValue2->mMantissa, DIGITS);
}

}  // namespace

int32_t mtaTNumeric2(mtaTNumericValue *aResult, uint64_t aValue)
{
    *aResult = mtaTNumericZERO;
    if (aValue == 0) {
        return 0;
    }

    // Ten base-100 digits hold any 64-bit value, since 2^64 is below 10^20.
    uint8_t sDigits[10];
    for (int32_t i = 9; i >= 0; i--) {
        sDigits[i] = (uint8_t)(aValue % 100);
        aValue /= 100;
    }
    uint32_t sLead = 0;
    // Ends within the array because zero was handled above, so some digit is nonzero.
    while (sDigits[sLead] == 0) {
        sLead++;
    }
    memcpy(aResult->mMantissa, sDigits + sLead, 10 - sLead);
    // 0xCA is 0x80 | (10 + 64), the exponent for ten digits, and each leading zero lowers it by
    // one. For 1200 the digits end in 12, 0 with eight zeros before them, giving 0xC2, so e = 2
    // and the value is 12 * 100 + 0.
    aResult->mSignExponent = (uint8_t)(0xCA - sLead);
    return 0;
}

int32_t mtaTNumeric(mtaTNumericValue *aResult, int64_t aValue)
{
    if (aValue >= 0) {
        return mtaTNumeric2(aResult, (uint64_t)aValue);
    }
    // The magnitude of the smallest value, 2^63, does not fit a signed negation.
    uint64_t sMagnitude = (uint64_t)(-(aValue + 1)) + 1u;
    mtaTNumeric2(aResult, sMagnitude);
    // Clearing bit 7 is all that makes the value negative; the digits stay those of the magnitude.
    // For -5 the byte 0xC1 becomes 0x41.
    aResult->mSignExponent &= 0x7F;
    return 0;
}

// Expands a stored numeric to the fixed form. A length of 0 or a first byte of 0 is NULL, and the
// length is tested first so that nothing is read from an empty value.
int32_t mtaTNumeric3(mtaTNumericValue *aResult, const uint8_t *aValue, uint32_t aLength)
{
    if (aLength > 1 + DIGITS) {
        return MTC_RAISE(MTA_ERR_INVALID_NUMERIC);
    }
    if (aLength == 0 || aValue[0] == 0) {
        *aResult = mtaTNumericNULL;
        return 0;
    }
    if (aValue[0] == 0x80) {
        *aResult = mtaTNumericZERO;
        return 0;
    }

    uint32_t sCount = aLength - 1;
    *aResult        = mtaTNumericZERO;
    // A stored positive already has the canonical sign-exponent byte and digits, so both are
    // copied as they are. Digits the stored value lacks remain zero.
    if (aValue[0] & 0x80) {
        aResult->mSignExponent = aValue[0];
        memcpy(aResult->mMantissa, aValue + 1, sCount);
    } else {
        // Stored negatives keep the exponent byte subtracted from 0x80 and each digit subtracted
        // from 99. The bytes 0x3F, 94 become 0x41, 5, which is -5. A byte above 99 counts as digit
        // 0 so that the subtraction cannot wrap.
        aResult->mSignExponent = (uint8_t)(0x80 - aValue[0]);
        for (uint32_t i = 0; i < sCount; i++) {
            uint8_t sByte        = aValue[1 + i];
            aResult->mMantissa[i] = (uint8_t)(sByte > 99 ? 0 : 99 - sByte);
        }
    }
    return 0;
}

// Parses an optional sign, digits with an optional point, and an optional exponent, collecting
// single decimal digits first and pairing them into base 100 only at the end. The text stands for
// 0.d1d2... * 10^sPoint before its exponent is applied: "12.5" gives digits 125 with sPoint 2, and
// "0.05" gives digit 5 with sPoint -1.
int32_t mtaTNumeric4(mtaTNumericValue *aResult, const uint8_t *aText, uint16_t aLength)
{
    Reader   sReader = {aText, aLength, 0};
    uint64_t sChar   = 0;
    bool     sHave   = false;

    // Null text is treated as empty and so ends in the invalid-numeric error.
    if (aText == nullptr) {
        sReader.mLength = 0;
    }
    mtnSkip(aText, sReader.mLength, &sReader.mCursor, 0);

    sHave = readNext(&sReader, &sChar);
    while (sHave && sChar == ' ') {
        sHave = readNext(&sReader, &sChar);
    }
    if (!sHave) {
        return MTC_RAISE(MTA_ERR_INVALID_NUMERIC);
    }

    bool sNegative = false;
    if (sChar == '-' || sChar == '+') {
        sNegative = (sChar == '-');
        sHave     = readNext(&sReader, &sChar);
        if (!sHave) {
            return MTC_RAISE(MTA_ERR_INVALID_NUMERIC);
        }
    }

    // Up to 40 significant digits; the 41st only decides the rounding.
    uint8_t  sDigits[2 * DIGITS] = {0};
    uint32_t sCount      = 0;
    bool     sRoundUp    = false;
    bool     sRoundKnown = false;
    int32_t  sPoint      = 0;  // decimal position of the first significant digit
    auto     sStore      = [&](uint64_t aChar) {
        // Digits past the 41st have no effect here, but integer digits still advance sPoint in the
        // caller, so the magnitude stays right.
        if (sCount < 2 * DIGITS) {
            sDigits[sCount++] = (uint8_t)(aChar - '0');
        } else if (!sRoundKnown) {
            sRoundUp    = (aChar >= '5');
            sRoundKnown = true;
        }
    };
    // The digits after a point: zeros before the first significant one move the point.
    auto sReadFraction = [&]() {
        while (sHave && sChar == '0' && sCount == 0) {
            sPoint--;
            sHave = readNext(&sReader, &sChar);
        }
        while (sHave && isDigit(sChar)) {
            sStore(sChar);
            sHave = readNext(&sReader, &sChar);
        }
    };

    if (sChar == '.') {
        sHave = readNext(&sReader, &sChar);
        if (!sHave || !isDigit(sChar)) {
            return MTC_RAISE(MTA_ERR_INVALID_NUMERIC);
        }
        sReadFraction();
    } else if (isDigit(sChar)) {
        // Leading zeros are not stored and do not move the point; otherwise they would use up the
        // 40 places.
        while (sHave && sChar == '0') {
            sHave = readNext(&sReader, &sChar);
        }
        if (sHave && sChar == '.') {
            sHave = readNext(&sReader, &sChar);
            sReadFraction();
        } else if (sHave) {
            // After leading zeros only a significant digit may follow ("0e5" is refused).
            if (!isDigit(sChar)) {
                return MTC_RAISE(MTA_ERR_INVALID_NUMERIC);
            }
            while (sHave && isDigit(sChar)) {
                sStore(sChar);
                sPoint++;
                sHave = readNext(&sReader, &sChar);
            }
            if (sHave && sChar == '.') {
                sHave = readNext(&sReader, &sChar);
                // A significant digit has already been stored, so zeros here count as digits and
                // sPoint no longer changes.
                while (sHave && isDigit(sChar)) {
                    sStore(sChar);
                    sHave = readNext(&sReader, &sChar);
                }
            }
        }
    } else {
        return MTC_RAISE(MTA_ERR_INVALID_NUMERIC);
    }

    int32_t sExponent = 0;
    if (sHave && (sChar == 'e' || sChar == 'E')) {
        bool sExpNegative = false;
        sHave             = readNext(&sReader, &sChar);
        if (sHave && (sChar == '-' || sChar == '+')) {
            sExpNegative = (sChar == '-');
            sHave        = readNext(&sReader, &sChar);
        }
        if (!sHave || !isDigit(sChar)) {
            return MTC_RAISE(MTA_ERR_INVALID_NUMERIC);
        }
        while (sHave && isDigit(sChar)) {
            // Once the exponent exceeds 3276, further digits are read but not added. It therefore
            // never passes 32769 and cannot overflow.
            if (sExponent <= 3276) {
                sExponent = sExponent * 10 + (int32_t)(sChar - '0');
            }
            sHave = readNext(&sReader, &sChar);
        }
        if (sExpNegative) {
            sExponent = -sExponent;
        }
    }

    while (sHave && sChar == ' ') {
        sHave = readNext(&sReader, &sChar);
    }
    // Anything left after the trailing spaces makes the whole text invalid, as in "12 3".
    if (sHave) {
        return MTC_RAISE(MTA_ERR_INVALID_NUMERIC);
    }

    // Without a significant digit the value is zero whatever the sign or exponent, so "-0" yields
    // the one canonical zero.
    if (sCount == 0) {
        *aResult = mtaTNumericZERO;
        return 0;
    }

    int32_t sB = sPoint + sExponent;
    // Base-100 digits need an even decimal position. For "5" the position is 1, so the digits
    // become 05 and the position 2, giving the single digit 5 with e = 1. The digit pushed out
    // replaces the earlier rounding decision, because it is now the first one beyond those kept.
    if (sB & 1) {
        // Pair the digits: a leading 0 enters, and the 40th digit leaves to decide rounding.
        uint8_t sOut = sDigits[2 * DIGITS - 1];
        memmove(sDigits + 1, sDigits, 2 * DIGITS - 1);
        sDigits[0] = 0;
        sRoundUp   = (sOut >= 5);
        sB++;
    }

    *aResult = mtaTNumericZERO;
    for (uint32_t i = 0; i < DIGITS; i++) {
        aResult->mMantissa[i] = (uint8_t)(sDigits[2 * i] * 10 + sDigits[2 * i + 1]);
    }
    if (sRoundUp) {
        // The carry runs leftward through digits of 99. If all twenty were 99, the result is a
        // single 1 one base-100 place higher, hence the 2 added to the decimal position.
        int32_t i = (int32_t)DIGITS - 1;
        while (i >= 0 && aResult->mMantissa[i] == 99) {
            aResult->mMantissa[i] = 0;
            i--;
        }
        if (i >= 0) {
            aResult->mMantissa[i]++;
        } else {
            aResult->mMantissa[0] = 1;
            sB += 2;
        }
    }

    // sB is even here, so the division is exact for negative positions too.
    int32_t sE = sB / 2;
    // aResult already holds the digits at this point, so its contents are not usable after this
    // error.
    if (sE > 63) {
        return MTC_RAISE(MTA_ERR_OUT_OF_RANGE);
    }
    // Too small a magnitude quietly becomes zero. An exponent of -64 could not be encoded, as its
    // byte would read as zero for a positive value and as NULL for a negative one.
    if (sE < -63) {
        *aResult = mtaTNumericZERO;
        return 0;
    }
    aResult->mSignExponent = (uint8_t)(sNegative ? (sE + 64) : (0x80 | (sE + 64)));
    return 0;
}

int32_t mtaUint64(uint64_t *aResult, const mtaTNumericValue *aValue)
{
    int32_t sTruth = MTA_FALSE;

    if (isNull(aValue)) {
        return MTC_RAISE(MTA_ERR_NULL_VALUE);
    }
    if (mtaLessEqual(&sTruth, aValue, &sUint64Max) != 0) {
        return -1;
    }
    if (sTruth != MTA_TRUE) {
        return MTC_RAISE(MTA_ERR_OUT_OF_RANGE);
    }
    // The sign is checked before truncation, so -0.5 is refused here, whereas mtaSint64 turns it
    // into 0.
    if (mtaGreaterEqual(&sTruth, aValue, &mtaTNumericZERO) != 0) {
        return -1;
    }
    if (sTruth != MTA_TRUE) {
        return MTC_RAISE(MTA_ERR_OUT_OF_RANGE);
    }

    *aResult = 0;
    if (isZero(aValue)) {
        return 0;
    }
    int32_t sE = (aValue->mSignExponent & 0x7F) - 64;
    // With e at or below 0 the digits all lie after the decimal point, so the integer part is 0.
    if (sE <= 0) {
        return 0;
    }
    if (sE > 10) {
        return MTC_RAISE(MTA_ERR_OUT_OF_RANGE);
    }
    // Only the first e digits belong to the integer part; the rest are dropped. 1234.56 has e = 2
    // and digits 12, 34, 56, giving 12 * 100 + 34 * 1 = 1234.
    uint64_t sSum = 0;
    for (int32_t i = 0; i < sE; i++) {
        uint64_t sTerm = 0;
        if (__builtin_mul_overflow((uint64_t)aValue->mMantissa[i], sPower[sE - 1 - i], &sTerm) ||
            __builtin_add_overflow(sSum, sTerm, &sSum)) {
            return MTC_RAISE(MTA_ERR_OUT_OF_RANGE);
        }
    }
    *aResult = sSum;
    return 0;
}

int32_t mtaSint64(int64_t *aResult, const mtaTNumericValue *aValue)
{
    uint64_t sMagnitude = 0;

    if (isNull(aValue)) {
        return MTC_RAISE(MTA_ERR_NULL_VALUE);
    }
    // Negative values go through mtaUint64 as a positive copy, since that function refuses them.
    // The magnitude may reach 2^63, one more than for positive values, and that case is answered
    // with INT64_MIN directly because 2^63 cannot be negated as a signed integer.
    if (isNegative(aValue)) {
        mtaTNumericValue sAbs = *aValue;
        sAbs.mSignExponent |= 0x80;
        if (mtaUint64(&sMagnitude, &sAbs) != 0) {
            return -1;
        }
        if (sMagnitude > (uint64_t)INT64_MAX + 1u) {
            return MTC_RAISE(MTA_ERR_OUT_OF_RANGE);
        }
        *aResult = (sMagnitude == (uint64_t)INT64_MAX + 1u) ? INT64_MIN : -(int64_t)sMagnitude;
        return 0;
    }
    if (mtaUint64(&sMagnitude, aValue) != 0) {
        return -1;
    }
    if (sMagnitude > (uint64_t)INT64_MAX) {
        return MTC_RAISE(MTA_ERR_OUT_OF_RANGE);
    }
    *aResult = (int64_t)sMagnitude;
    return 0;
}

// Writes one digit before the point, the rest after it, and an exponent only when it is not zero.
// 1250 has digits 12, 50 with e = 2 and comes out as "1.25E+3". NULL gives an empty text and
// success.
int32_t mtaVarcharExact2(mtaVarchar *aResult, uint16_t aMaximum, const mtaTNumericValue *aValue)
{
    uint8_t *sText  = aResult->mValue;
    uint16_t sCount = 0;
    int32_t  sRc    = 0;
    auto     sPut   = [&](uint8_t aChar) {
        // After the first failed write nothing more is added, so the stored text is always an
        // unbroken prefix.
        if (sRc == 0 && mtnAddAscii(sText, aMaximum, &sCount, aChar) != 0) {
            sRc = -1;
        }
    };

    if (!isNull(aValue)) {
        uint32_t sLast = DIGITS;
        while (sLast > 0 && aValue->mMantissa[sLast - 1] == 0) {
            sLast--;
        }
        // A form with a sign and exponent but no nonzero digit, such as a stored value of length 1
        // can give, also prints as 0.
        if (isZero(aValue) || sLast == 0) {
            sPut('0');
        } else {
            int32_t sE     = (aValue->mSignExponent & 0x7F) - 64;
            uint8_t sFirst = aValue->mMantissa[0];
            int32_t sX     = 0;

            if (isNegative(aValue)) {
                sPut('-');
            }
            // A first base-100 digit below 10 supplies one decimal digit, otherwise two, so the
            // decimal exponent is 2e - 2 or 2e - 1. Thus 5 prints as "5" and 12 as "1.2E+1".
            if (sFirst < 10) {
                sPut((uint8_t)('0' + sFirst));
                sX = 2 * sE - 2;
                if (sLast > 1) {
                    sPut('.');
                }
            } else {
                sPut((uint8_t)('0' + sFirst / 10));
                sX = 2 * sE - 1;
                if (sLast > 1 || sFirst % 10 != 0) {
                    sPut('.');
                    sPut((uint8_t)('0' + sFirst % 10));
                }
            }
            for (uint32_t i = 1; i < sLast; i++) {
                uint8_t sByte = aValue->mMantissa[i];
                sPut((uint8_t)('0' + sByte / 10));
                // Both halves of an inner digit are written, but a zero ending the last one is
                // dropped.
                if (i + 1 < sLast || sByte % 10 != 0) {
                    sPut((uint8_t)('0' + sByte % 10));
                }
            }
            if (sX != 0) {
                char    sDigits[8];
                int32_t sN   = 0;
                int32_t sAbs = sX < 0 ? -sX : sX;
                sPut('E');
                sPut(sX < 0 ? '-' : '+');
                // Produces the exponent's digits lowest first; the loop below writes them in
                // reverse.
                do {
                    sDigits[sN++] = (char)('0' + sAbs % 10);
                    sAbs /= 10;
                } while (sAbs > 0);
                while (sN > 0) {
                    sPut((uint8_t)sDigits[--sN]);
                }
            }
        }
    }

    aResult->mLength[0] = (uint8_t)(sCount >> 8);
    aResult->mLength[1] = (uint8_t)(sCount & 0xFF);
    return sRc;
}

int32_t mtaVarcharExact(mtaVarchar *aResult, uint16_t aMaximum, const uint8_t *aValue,
                        uint32_t aLength)
{
    mtaTNumericValue sForm;

    // When the stored value is refused, aResult is left untouched, including its length.
    if (mtaTNumeric3(&sForm, aValue, aLength) != 0) {
        return -1;
    }
    return mtaVarcharExact2(aResult, aMaximum, &sForm);
}

// Settles NULL, zero and differing signs first, then compares exponents and lastly digits. The
// function itself returns 0 even for NULL; as MTA_NULL is nonzero, callers must test for MTA_TRUE
// explicitly.
int32_t mtaGreaterEqual(int32_t *aResult, const mtaTNumericValue *aValue1,
                        const mtaTNumericValue *aValue2)
{
    if (isNull(aValue1) || isNull(aValue2)) {
        *aResult = MTA_NULL;
    } else if (isZero(aValue1)) {
        *aResult = !isPositive(aValue2) ? MTA_TRUE : MTA_FALSE;
    } else if (isZero(aValue2)) {
        *aResult = isPositive(aValue1) ? MTA_TRUE : MTA_FALSE;
    } else if (isPositive(aValue1) != isPositive(aValue2)) {
        *aResult = isPositive(aValue1) ? MTA_TRUE : MTA_FALSE;
    } else if (aValue1->mSignExponent != aValue2->mSignExponent) {
        // Comparing exponents alone is valid only if the first base-100 digit of both values is
        // nonzero. For negatives the larger magnitude is the smaller value: -200 against -5 has
        // the larger exponent and so answers MTA_FALSE.
        bool sLarger = aValue1->mSignExponent > aValue2->mSignExponent;  // larger magnitude
        *aResult     = (sLarger == isPositive(aValue1)) ? MTA_TRUE : MTA_FALSE;
    } else if (isPositive(aValue1)) {
        *aResult = compareDigits(aValue1, aValue2) >= 0 ? MTA_TRUE : MTA_FALSE;
    } else {
        *aResult = compareDigits(aValue1, aValue2) <= 0 ? MTA_TRUE : MTA_FALSE;
    }
    return 0;
}

int32_t mtaLessEqual(int32_t *aResult, const mtaTNumericValue *aValue1,
                     const mtaTNumericValue *aValue2)
{
    // Swapping the operands suffices, since a <= b is the same as b >= a, and NULL is treated
    // alike on both sides.
    return mtaGreaterEqual(aResult, aValue2, aValue1);
}
