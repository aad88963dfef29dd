// Number to text: one layout for the numeric types' encode slot and for callers with
// a buffer of their own. Every significant digit is written; only the layout (fixed
// point or exponent form) adapts to the room.
#include <cstring>

#include "core/vqe/vqe.h"
#include "mt/mtcc/mtc.h"

namespace {

constexpr uint32_t ENCODE_ROOM = 47;  // the longest text the encode slot produces

// Appends within a capacity; a character that does not fit fails the layout.
struct Writer {
    uint8_t *mText;
    uint32_t mCapacity;
    uint32_t mLength;

    bool put(uint8_t aChar)
    {
        if (mLength >= mCapacity) {
            return false;
        }
        mText[mLength++] = aChar;
        return true;
    }
    bool put(const uint8_t *aChars, uint32_t aCount)
    {
        for (uint32_t i = 0; i < aCount; i++) {
            if (!put(aChars[i])) {
                return false;
            }
        }
        return true;
    }
};

// The layout of a non-NULL value; aSignRoom is the room for the text after any sign.
// Values of more than 20 mantissa bytes are refused before they reach the digit buffer.
int32_t layout(Writer *aOut, const mtdNumericValue *aValue)
{
    if (aValue->mLength == 1) {
        return aOut->put('0') ? 0 : MTC_RAISE(MTD_ERR_DOES_NOT_FIT);
    }
    uint32_t sBytes = aValue->mLength - 1u;
    if (sBytes > MTD_NUMERIC_MANTISSA_MAXIMUM) {
        return MTC_RAISE(MTD_ERR_DOES_NOT_FIT);
    }
    bool    sPositive = (aValue->mSignExponent & 0x80) != 0;
    int32_t sExponent = sPositive ? (aValue->mSignExponent & 0x7F) - 64 : 64 - (aValue->mSignExponent & 0x7F);
    if (!sPositive && !aOut->put('-')) {
        return MTC_RAISE(MTD_ERR_DOES_NOT_FIT);
    }
    const int32_t sRoom = (int32_t)(aOut->mCapacity - aOut->mLength);

    uint8_t sDigits[2 * MTD_NUMERIC_MANTISSA_MAXIMUM];
    int32_t n = 0;
    int32_t E = 0;
    for (uint32_t i = 0; i < sBytes; i++) {
        int32_t d = sPositive ? aValue->mMantissa[i] : 99 - aValue->mMantissa[i];
        if (i == 0 && d < 10) {
            sDigits[n++] = (uint8_t)('0' + d);
            E            = 2 * sExponent - 1;
            continue;
        }
        if (i == 0) {
            E = 2 * sExponent;
        }
        sDigits[n++] = (uint8_t)('0' + d / 10);
        sDigits[n++] = (uint8_t)('0' + d % 10);
    }
    if (sDigits[n - 1] == '0') {
        n--;
    }

    static const uint8_t kZeros[48] = {'0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0',
                                       '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0',
                                       '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0',
                                       '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0'};
    auto sZeros = [&](int32_t aCount) {
        for (; aCount > 0; aCount -= 48) {
            if (!aOut->put(kZeros, (uint32_t)(aCount < 48 ? aCount : 48))) {
                return false;
            }
        }
        return true;
    };

    if (E <= 0) {
        if (n - E + 2 <= sRoom) {
            bool sOk = aOut->put('0') && aOut->put('.') && sZeros(-E) && aOut->put(sDigits, (uint32_t)n);
            return sOk ? 0 : MTC_RAISE(MTD_ERR_DOES_NOT_FIT);
        }
    } else if (n <= E) {
        if (E <= sRoom) {
            bool sOk = aOut->put(sDigits, (uint32_t)n) && sZeros(E - n);
            return sOk ? 0 : MTC_RAISE(MTD_ERR_DOES_NOT_FIT);
        }
    } else {
        if (n + 1 > sRoom) {
            return MTC_RAISE(MTD_ERR_DOES_NOT_FIT);
        }
        bool sOk = aOut->put(sDigits, (uint32_t)E) && aOut->put('.') &&
                   aOut->put(sDigits + E, (uint32_t)(n - E));
        return sOk ? 0 : MTC_RAISE(MTD_ERR_DOES_NOT_FIT);
    }

    // Exponent form: d.ddd E+x, the exponent without leading zeros.
    if (n >= sRoom) {
        return MTC_RAISE(MTD_ERR_DOES_NOT_FIT);
    }
    int32_t x   = E - 1;
    bool    sOk = aOut->put(sDigits[0]) && aOut->put('.') && aOut->put(sDigits + 1, (uint32_t)(n - 1)) &&
               aOut->put('E') && aOut->put(x >= 0 ? '+' : '-');
    x = x < 0 ? -x : x;
    if (sOk && x >= 100) {
        sOk = aOut->put((uint8_t)('0' + x / 100));
    }
    if (sOk && x >= 10) {
        sOk = aOut->put((uint8_t)('0' + x / 10 % 10));
    }
    sOk = sOk && aOut->put((uint8_t)('0' + x % 10));
    return sOk ? 0 : MTC_RAISE(MTD_ERR_DOES_NOT_FIT);
}

}  // namespace

int32_t mtdEncodeNumericDefault(mtcColumn *, void *aValue, uint32_t, uint8_t *, uint32_t, uint8_t *aText,
                                uint32_t *aTextLen, int32_t *aRet)
{
    VQE_ASSERT(aValue != NULL);
    VQE_ASSERT(aText != NULL);
    VQE_ASSERT(*aTextLen > 0);
    VQE_ASSERT(aRet != NULL);

    aText[0]                      = '\0';
    const mtdNumericValue *sValue = (const mtdNumericValue *)aValue;
    if (sValue->mLength == 0) {
        *aTextLen = 0;
        *aRet     = 0;
        return 0;
    }
    // The layout always has its full room, so a value reads the same whatever the
    // caller's buffer; the caller's capacity (NUL included) then decides if it fits.
    uint8_t sText[ENCODE_ROOM + 1];
    Writer  sOut = {sText, ENCODE_ROOM, 0};
    if (layout(&sOut, sValue) != 0) {
        *aRet = -1;
        return -1;
    }
    if (sOut.mLength >= *aTextLen) {
        *aRet = -1;
        return MTC_RAISE(MTD_ERR_DOES_NOT_FIT);
    }
    memcpy(aText, sText, sOut.mLength);
    aText[sOut.mLength] = '\0';
    *aTextLen           = sOut.mLength;
    *aRet               = 0;
    return 0;
}

int32_t mtdFloat2String(uint8_t *aBuffer, uint32_t aCapacity, uint32_t *aLength, const mtdNumericValue *aValue)
{
    *aLength = 0;
    if (aValue->mLength == 0) {
        return 0;
    }
    Writer  sOut = {aBuffer, aCapacity, 0};
    int32_t sRc  = layout(&sOut, aValue);
    *aLength     = sOut.mLength;
    return sRc;
}
