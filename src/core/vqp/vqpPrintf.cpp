// The printf engine: one interpreter, three passes (parse, fetch, render), and the
// stream and bounded-buffer targets. Nothing here allocates except the floating
// conversions' digit buffer.

#include "core/vqp/vqp.h"

#include <cstdlib>
#include <cstring>

namespace {

// Argument slot kinds.
enum : int32_t {
    // A slot that no conversion named. "%3$d" leaves the first two slots like this; they are still
    // fetched, as int, because va_arg can only reach the third by passing them.
    ARG_UNNAMED = 0,
    ARG_INT = 1,
    ARG_LONG_LONG = 2,
    ARG_LONG = 3,
    ARG_SIZE = 4,
    ARG_PTRDIFF = 5,
    ARG_DOUBLE = 6,
    ARG_POINTER = 7,
};

// Length modifiers.
enum : int32_t {
    MOD_NONE = 0,
    MOD_HH = 1,
    MOD_H = 2,
    MOD_L = 3,
    MOD_LL = 4,
    MOD_Z = 5,
    MOD_T = 6,
};

// Flags.
constexpr uint8_t FLAG_ALT = 1;
// The flags are bits that combine in mFlags. The '0' flag has no bit: it is kept as the pad
// character in mPad.
constexpr uint8_t FLAG_LEFT = 2;
constexpr uint8_t FLAG_SPACE = 4;
constexpr uint8_t FLAG_PLUS = 8;

// One fetched argument. mKind is set while parsing and tells which va_arg type to use and which
// union member then holds the value; the integer kinds are all widened into mInt.
struct vqpPrintfArg {
    int32_t mKind;
    union {
        int64_t mInt;
        double mDouble;
        const void *mPointer;
    };
};

struct vqpPrintfSpec;
// Prints one conversion whose arguments are already fetched. It may change the spec, as the
// floating conversions do with the precision.
typedef vqp_rc_t (*vqpPrintfRender)(vqpPrintfContext *aContext, vqpPrintfSpec *aSpec);

// One parsed conversion. Between parsing and rendering mWidth gains its sign: negative means
// left-aligned, with the padding on the right. A negative mPrecision means that none was given.
// The argument pointers lead into the mArgs array of the same vqpPrintfParse, so a spec is usable
// only while that object lives and stays in place.
struct vqpPrintfSpec {
    char mConversion;
    char mPad;
    uint8_t mFlags;
    int32_t mWidth;
    int32_t mPrecision;
    int32_t mModifier;
    const char *mStart;
    // One past the conversion character; the literal text that follows the conversion starts here.
    const char *mEnd;
    // Null for '%%', which takes no argument.
    vqpPrintfArg *mArg;
    vqpPrintfArg *mWidthArg;
    vqpPrintfArg *mPrecisionArg;
    vqpPrintfRender mRender;
};

inline bool isDigit(char aChr)
{
    return aChr >= '0' && aChr <= '9';
}

// Reads decimal digits; a number beyond 32 bits saturates so that later arithmetic stays
// defined (such a width could never be printed anyway).
inline int32_t readNumber(const char **aPos)
{
    // Held in 64 bits so that one more digit after saturation cannot overflow before the check.
    // Without any digit the result is 0 and the position does not move, which is how "%.d" gets
    // precision 0.
    int64_t sValue = 0;
    const char *sPos = *aPos;
    while (isDigit(*sPos)) {
        sValue = sValue * 10 + (*sPos - '0');
        if (sValue > INT32_MAX) {
            sValue = INT32_MAX;
        }
        sPos++;
    }
    *aPos = sPos;
    return static_cast<int32_t>(sValue);
}

inline vqp_rc_t putStr(vqpPrintfContext *aContext, const char *aStr, int64_t aLength)
{
    return aContext->mOp->mPutStr(aContext, aStr, aLength);
}

// Drops counts of zero or less, and the renderers rely on it: they ask for width - length before
// the text and -(width + length) after it without testing the alignment. For a text of 2, width 5
// gives 3 and -7, so the padding goes in front; width -5 gives -7 and 3, so it goes behind.
inline vqp_rc_t putPad(vqpPrintfContext *aContext, char aChr, int64_t aCount)
{
    return aCount > 0 ? aContext->mOp->mPutPad(aContext, aChr, aCount) : VQP_RC_SUCCESS;
}

// Leaves the enclosing function with the first failing code, so anything that function must
// release has to be handled outside the reach of this macro.
#define VQP_PRINTF_TRY(aExpr)               \
    do {                                    \
        vqp_rc_t sTryRc = (aExpr);          \
        if (sTryRc != VQP_RC_SUCCESS) {     \
            return sTryRc;                  \
        }                                   \
    } while (0)

/* ---- integers ---- */

const char kDigitPairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Narrows the argument to its length modifier, writes the digits backwards into a local array,
// then sends either one joined piece or, in this order, left padding, sign, prefix, zeros, digits
// and right padding.
vqp_rc_t vqpPrintfRenderInt(vqpPrintfContext *aContext, vqpPrintfSpec *aSpec)
{
    const char *sDigitSet = "0123456789abcdef";
    uint32_t sBase = 10;
    bool sSigned = false;
    switch (aSpec->mConversion) {
    case 'd':
    case 'i':
        sSigned = true;
        break;
    case 'u':
        break;
    case 'o':
        sBase = 8;
        break;
    case 'x':
        sBase = 16;
        break;
    case 'X':
        sBase = 16;
        sDigitSet = "0123456789ABCDEF";
        break;
    default:
        std::abort();  // the parser never records another conversion here
    }

    // An int argument was sign-extended into the 64-bit slot, so it is cut back to its own width
    // first. Without this, -1 under "%u" would print as a 64-bit number instead of 4294967295;
    // under "%hhu" it gives 255. The l, ll, z and t modifiers keep all 64 bits.
    uint64_t sRaw = static_cast<uint64_t>(aSpec->mArg->mInt);
    uint64_t sMagnitude;
    bool sNegative = false;
    switch (aSpec->mModifier) {
    case MOD_NONE:
        sRaw = static_cast<uint32_t>(sRaw);
        break;
    case MOD_HH:
        sRaw = static_cast<uint8_t>(sRaw);
        break;
    case MOD_H:
        sRaw = static_cast<uint16_t>(sRaw);
        break;
    default:
        break;
    }
    // Signed conversions read the narrowed bits again as a signed type of that width: 200 under
    // "%hhd" becomes -56. sRaw itself stays unsigned, for the prefix test below.
    if (sSigned) {
        int64_t sValue;
        switch (aSpec->mModifier) {
        case MOD_NONE:
            sValue = static_cast<int32_t>(static_cast<uint32_t>(sRaw));
            break;
        case MOD_HH:
            sValue = static_cast<int8_t>(static_cast<uint8_t>(sRaw));
            break;
        case MOD_H:
            sValue = static_cast<int16_t>(static_cast<uint16_t>(sRaw));
            break;
        default:
            sValue = static_cast<int64_t>(sRaw);
            break;
        }
        sNegative = sValue < 0;
        // The negation is done in unsigned arithmetic because -INT64_MIN does not fit int64_t;
        // here it correctly yields 2 to the power of 63.
        sMagnitude = sNegative ? 0 - static_cast<uint64_t>(sValue) : static_cast<uint64_t>(sValue);
    } else {
        sMagnitude = sRaw;
    }

    // Digits from the least significant end; a zero still prints one digit.
    char sDigits[24];
    // 24 bytes hold the longest case, 22 octal digits with a one-character prefix. A decimal
    // number needs at most 20 digits and a sign, a hexadecimal one 16 digits and a prefix of two.
    char *sEnd = sDigits + sizeof(sDigits);
    char *sFirst = sEnd;
    if (sBase == 10) {
        // Two digits per division: the engine's hottest loop; 32-bit values take the
        // cheaper 32-bit arithmetic.
        if (sMagnitude <= UINT32_MAX) {
            uint32_t sSmall = static_cast<uint32_t>(sMagnitude);
            while (sSmall >= 100) {
                // The remainder is doubled to index the pair table. 12345 stores "45", then "23",
                // and leaves 1 for the last step below.
                uint32_t sPair = (sSmall % 100) * 2;
                sSmall /= 100;
                sFirst -= 2;
                sFirst[0] = kDigitPairs[sPair];
                sFirst[1] = kDigitPairs[sPair + 1];
            }
            // Now below 100, so the 64-bit loop is skipped and the last one or two digits are
            // written by the code shared with large values.
            sMagnitude = sSmall;
        }
        while (sMagnitude >= 100) {
            uint32_t sPair = static_cast<uint32_t>(sMagnitude % 100) * 2;
            sMagnitude /= 100;
            sFirst -= 2;
            sFirst[0] = kDigitPairs[sPair];
            sFirst[1] = kDigitPairs[sPair + 1];
        }
        if (sMagnitude >= 10) {
            uint32_t sPair = static_cast<uint32_t>(sMagnitude) * 2;
            sFirst -= 2;
            sFirst[0] = kDigitPairs[sPair];
            sFirst[1] = kDigitPairs[sPair + 1];
        } else {
            *--sFirst = static_cast<char>('0' + sMagnitude);
        }
    } else {
        // Both bases are powers of two, so each digit is a mask and a shift: 4 bits for
        // hexadecimal, 3 for octal. The loop tests at its end so that zero yields one digit.
        uint32_t sShift = sBase == 16 ? 4 : 3;
        do {
            *--sFirst = sDigitSet[sMagnitude & (sBase - 1)];
            sMagnitude >>= sShift;
        } while (sMagnitude != 0);
    }
    int64_t sDigitCount = sEnd - sFirst;

    const char *sPrefix = "";
    int64_t sPrefixLength = 0;
    // Zero gets no prefix, and the test looks at the narrowed value: 256 under "%#hhx" prints a
    // plain "0".
    if ((aSpec->mFlags & FLAG_ALT) != 0 && sRaw != 0) {
        if (sBase == 8) {
            sPrefix = "0";
            sPrefixLength = 1;
        } else if (sBase == 16) {
            sPrefix = aSpec->mConversion == 'X' ? "0X" : "0x";
            sPrefixLength = 2;
        }
    }

    char sSignChr = 0;
    // Only d and i carry a sign character. '+' wins over the space flag when both are given.
    if (sSigned) {
        if (sNegative) {
            sSignChr = '-';
        } else if ((aSpec->mFlags & FLAG_PLUS) != 0) {
            sSignChr = '+';
        } else if ((aSpec->mFlags & FLAG_SPACE) != 0) {
            sSignChr = ' ';
        }
    }

    // Widened to 64 bits so that the sums and negations below cannot overflow, even for the
    // extreme widths a '*' argument may bring.
    int64_t sWidth = aSpec->mWidth;
    int64_t sPrecision = aSpec->mPrecision;
    char sPad = aSpec->mPad;
    int64_t sLength = sDigitCount + sPrefixLength + (sSignChr != 0 ? 1 : 0);
    int64_t sPrecisionZeros = 0;
    // A precision of 1 or more is a minimum digit count and switches off '0' padding. "%08.5d"
    // with 42 has 2 digits and 3 precision zeros, so the length is 5 and three spaces precede
    // 00042.
    if (sPrecision >= 1) {
        sPad = ' ';
        if (sPrecision > sDigitCount) {
            sPrecisionZeros = sPrecision - sDigitCount;
            sLength += sPrecisionZeros;
        }
    }

    // Fast path for the common plain field: one contiguous piece of text.
    if (sWidth <= sLength && sWidth >= -sLength && sPrecisionZeros == 0) {
        // The digits end at the top of sDigits, so prefix and sign fit in the free bytes before
        // them. The prefix goes in first because the sign must stand in front of it.
        if (sPrefixLength != 0) {
            sFirst -= sPrefixLength;
            std::memcpy(sFirst, sPrefix, static_cast<size_t>(sPrefixLength));
        }
        if (sSignChr != 0) {
            *--sFirst = sSignChr;
        }
        return putStr(aContext, sFirst, sEnd - sFirst);
    }

    // Spaces go before the sign, whereas padding zeros go after the sign and prefix; hence the two
    // separate places.
    if (sPad == ' ') {
        VQP_PRINTF_TRY(putPad(aContext, ' ', sWidth - sLength));
    }
    if (sSignChr != 0) {
        VQP_PRINTF_TRY(aContext->mOp->mPutChr(aContext, sSignChr));
    }
    if (sPrefixLength != 0) {
        VQP_PRINTF_TRY(putStr(aContext, sPrefix, sPrefixLength));
    }
    if (sPrecisionZeros > 0) {
        VQP_PRINTF_TRY(putPad(aContext, '0', sPrecisionZeros));
    } else if (sPrecision < 1 && sPad == '0') {
        // "%08d" with -42 has length 3, so five zeros follow the '-' and the result is -0000042.
        // For a left-aligned field the width is negative, the count is too, and no zeros appear.
        VQP_PRINTF_TRY(putPad(aContext, '0', sWidth - sLength));
    }
    VQP_PRINTF_TRY(putStr(aContext, sFirst, sDigitCount));
    // Right padding uses spaces even if the '0' flag was given, since zeros there would change the
    // number.
    return putPad(aContext, ' ', -(sWidth + sLength));
}

/* ---- characters, strings, %n ---- */

vqp_rc_t vqpPrintfRenderChar(vqpPrintfContext *aContext, vqpPrintfSpec *aSpec)
{
    // The conversion is tested first because '%%' has a null mArg.
    char sChr = aSpec->mConversion == '%' ? '%' : static_cast<char>(aSpec->mArg->mInt & 0xFF);
    int64_t sWidth = aSpec->mWidth;
    VQP_PRINTF_TRY(putPad(aContext, aSpec->mPad, sWidth - 1));
    VQP_PRINTF_TRY(aContext->mOp->mPutChr(aContext, sChr));
    return putPad(aContext, ' ', -(sWidth + 1));
}

// Handles C strings and, for 'S', string objects whose text is obtained through
// vqpStrPrintfGetText. In both cases a precision is an upper limit on the characters printed.
vqp_rc_t vqpPrintfRenderString(vqpPrintfContext *aContext, vqpPrintfSpec *aSpec)
{
    const char *sText = static_cast<const char *>(aSpec->mArg->mPointer);
    int64_t sLength = 0;
    if (aSpec->mConversion == 'S') {
        if (sText != nullptr) {
            struct vqp_str_t *sStr = static_cast<struct vqp_str_t *>(const_cast<void *>(aSpec->mArg->mPointer));
            // Until now sText held the object's address, which must not be printed as text if the
            // call leaves the pointer unset.
            sText = nullptr;
            VQP_PRINTF_TRY(vqpStrPrintfGetText(sStr, &sText, &sLength));
            if (sText == nullptr) {
                sLength = 0;
            }
            if (aSpec->mPrecision >= 0 && sLength > aSpec->mPrecision) {
                sLength = aSpec->mPrecision;
            }
        }
    } else if (sText != nullptr) {
        // With a precision strnlen is used, so the argument needs no terminator as long as it has
        // that many readable characters.
        sLength = aSpec->mPrecision < 0
                      ? static_cast<int64_t>(std::strlen(sText))
                      : static_cast<int64_t>(strnlen(sText, static_cast<size_t>(aSpec->mPrecision)));
    }
    int64_t sWidth = aSpec->mWidth;
    VQP_PRINTF_TRY(putPad(aContext, aSpec->mPad, sWidth - sLength));
    VQP_PRINTF_TRY(putStr(aContext, sText, sLength));
    return putPad(aContext, ' ', -(sWidth + sLength));
}

// Serves 'n': prints nothing and stores the number of characters produced so far. A null target is
// ignored.
vqp_rc_t vqpPrintfStoreWrittenLength(vqpPrintfContext *aContext, vqpPrintfSpec *aSpec)
{
    void *sTarget = const_cast<void *>(aSpec->mArg->mPointer);
    if (sTarget == nullptr) {
        return VQP_RC_SUCCESS;
    }
    // For a bounded buffer this also counts characters that no longer fitted; for a stream it
    // includes those still waiting in the stage.
    int64_t sWritten = aContext->mWritten;
    switch (aSpec->mModifier) {
    case MOD_NONE:
        *static_cast<int *>(sTarget) = static_cast<int>(sWritten);
        break;
    case MOD_HH:
        *static_cast<signed char *>(sTarget) = static_cast<signed char>(sWritten);
        break;
    case MOD_H:
        *static_cast<short *>(sTarget) = static_cast<short>(sWritten);
        break;
    // The l, ll, z and t modifiers all end here and store 64 bits.
    default:
        *static_cast<int64_t *>(sTarget) = sWritten;
        break;
    }
    return VQP_RC_SUCCESS;
}

/* ---- floating point ---- */

// What the digits came back as, for the field-length and body functions.
struct vqpPrintfFloat {
    int32_t mResult;
    int32_t mPoint;
    vqp_bool_t mNegative;
    char *mDigits;
    char *mEnd;
};

int32_t vqpPrintfConvertFloatE(vqpPrintfSpec *aSpec, double aValue, vqpPrintfFloat *aFloat)
{
    // One digit stands before the point, so precision 2 asks for 3 digits. The sum is made in 64
    // bits because the precision itself may be INT32_MAX.
    int64_t sCount = static_cast<int64_t>(aSpec->mPrecision) + 1;
    return vqpCStrDoubleToString(VQP_DOUBLE_MODE_SIGNIFICANT, sCount > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sCount),
                                 &aFloat->mPoint, &aFloat->mNegative, &aFloat->mDigits, &aFloat->mEnd, aValue);
}

int32_t vqpPrintfConvertFloatF(vqpPrintfSpec *aSpec, double aValue, vqpPrintfFloat *aFloat)
{
    return vqpCStrDoubleToString(VQP_DOUBLE_MODE_FIXED, aSpec->mPrecision, &aFloat->mPoint, &aFloat->mNegative,
                                 &aFloat->mDigits, &aFloat->mEnd, aValue);
}

int32_t vqpPrintfConvertFloatG(vqpPrintfSpec *aSpec, double aValue, vqpPrintfFloat *aFloat)
{
    // For g a precision of 0 counts as 1. It is written back to the spec because useExponentForm
    // compares against it later.
    if (aSpec->mPrecision == 0) {
        aSpec->mPrecision = 1;
    }
    return vqpCStrDoubleToString(VQP_DOUBLE_MODE_SHORTEST, aSpec->mPrecision, &aFloat->mPoint, &aFloat->mNegative,
                                 &aFloat->mDigits, &aFloat->mEnd, aValue);
}

// Decides the form for both the field length and the body, so the two agree. Setting bit 0x20
// lower-cases the conversion letter.
inline bool useExponentForm(const vqpPrintfSpec *aSpec, int64_t aPoint)
{
    switch (aSpec->mConversion | 0x20) {
    case 'e':
        return true;
    case 'f':
        return false;
    default:
        // The point position is the decimal exponent plus one. With precision 6, 0.0001 has
        // position -3 and stays in fixed form, 0.00001 has -4 and takes an exponent; 123456 has 6
        // and stays, 1000000 has 7 and does not.
        return aPoint < -3 || aPoint > aSpec->mPrecision;
    }
}

// Field lengths of the three families; aSign is 1 when a sign character is printed.
int64_t vqpPrintfPrepareFloatE(const vqpPrintfSpec *aSpec, int64_t aSign, int64_t aDigitCount, int64_t aPoint)
{
    (void)aDigitCount;
    // The printed exponent is aPoint - 1, so it needs a third digit below -99 or above 99, that is
    // for positions under -98 or over 100.
    int64_t sExp3 = (aPoint < -98 || aPoint > 100) ? 1 : 0;
    int64_t sPrecision = aSpec->mPrecision;
    // The 5 covers the leading digit, the letter, the exponent's sign and its two digits. 1234.5
    // under "%.2e" gives 2 + 5 + 1 for the point, the 8 characters of 1.23e+03.
    return sPrecision + aSign + 5 + sExp3 + ((sPrecision > 0 || (aSpec->mFlags & FLAG_ALT) != 0) ? 1 : 0);
}

int64_t vqpPrintfPrepareFloatF(const vqpPrintfSpec *aSpec, int64_t aSign, int64_t aDigitCount, int64_t aPoint)
{
    (void)aDigitCount;
    int64_t sPrecision = aSpec->mPrecision;
    // A number below 1 still has one digit before the point. 3.14 under "%.2f" counts 2 + 1 + 1 =
    // 4.
    return sPrecision + aSign + (aPoint > 0 ? aPoint : 1) +
           ((sPrecision > 0 || (aSpec->mFlags & FLAG_ALT) != 0) ? 1 : 0);
}

int64_t vqpPrintfPrepareFloatG(const vqpPrintfSpec *aSpec, int64_t aSign, int64_t aDigitCount, int64_t aPoint)
{
    if (useExponentForm(aSpec, aPoint)) {
        // With '#' too the field is as long as what is printed: n digits, the point
        // when n > 1, and the exponent.
        int64_t sExp3 = (aPoint < -98 || aPoint > 100) ? 1 : 0;
        // The 4 is the letter, the sign and two exponent digits; the leading digit is already part
        // of aDigitCount here.
        return aSign + 4 + sExp3 + aDigitCount + (aDigitCount > 1 ? 1 : 0);
    }
    int64_t sLength = aDigitCount + aSign;
    if (aPoint <= 0) {
        // Counts "0." and the zeros after it. 0.00123 has digits "123" and position -2, so 3 + 2 +
        // 2 = 7.
        sLength += 2 - aPoint;
    } else if (aPoint >= aDigitCount && (aSpec->mFlags & FLAG_ALT) == 0) {
        sLength += 0;
    } else {
        sLength += 1;
    }
    return sLength;
}

typedef int32_t (*vqpPrintfConvertFunc)(vqpPrintfSpec *, double, vqpPrintfFloat *);
typedef int64_t (*vqpPrintfPrepareFunc)(const vqpPrintfSpec *, int64_t, int64_t, int64_t);

// Indexed by the lower-cased conversion minus 'e'.
const vqpPrintfConvertFunc sConvert[3] = {vqpPrintfConvertFloatE, vqpPrintfConvertFloatF,
                                          vqpPrintfConvertFloatG};
// Same index and order as sConvert; a new conversion has to be entered in both tables.
const vqpPrintfPrepareFunc sPrepare[3] = {vqpPrintfPrepareFloatE, vqpPrintfPrepareFloatF,
                                          vqpPrintfPrepareFloatG};

// Writes the number itself; sign and field padding are the caller's work. There are four shapes:
// with exponent, below 1, point within the digits, and all digits before the point.
vqp_rc_t vqpPrintfFloatBody(vqpPrintfContext *aContext, const vqpPrintfSpec *aSpec, const vqpPrintfFloat *aFloat)
{
    const char *sDigits = aFloat->mDigits;
    int64_t sCount = aFloat->mEnd - aFloat->mDigits;
    int64_t sPoint = aFloat->mPoint;
    int64_t sPrecision = aSpec->mPrecision;
    bool sAlt = (aSpec->mFlags & FLAG_ALT) != 0;
    char sLower = static_cast<char>(aSpec->mConversion | 0x20);
    // Plain g prints no trailing zeros, whereas e, f and '#' forms may need them to fill the
    // precision.
    bool sBareG = sLower == 'g' && !sAlt;
    const vqpPrintfOutputOp *sOp = aContext->mOp;

    if (useExponentForm(aSpec, sPoint)) {
        VQP_PRINTF_TRY(sOp->mPutChr(aContext, sCount > 0 ? sDigits[0] : '0'));
        if (sLower == 'g') {
            if (sCount > 1) {
                VQP_PRINTF_TRY(sOp->mPutChr(aContext, '.'));
                VQP_PRINTF_TRY(putStr(aContext, sDigits + 1, sCount - 1));
            }
        } else {
            if (sPrecision > 0 || sAlt) {
                VQP_PRINTF_TRY(sOp->mPutChr(aContext, '.'));
            }
            if (sCount > 1) {
                VQP_PRINTF_TRY(putStr(aContext, sDigits + 1, sCount - 1));
            }
            // Fills up when fewer digits came back than the precision asks for: 1.5 under "%.4e"
            // has digits "15", so after "1.5" three zeros follow.
            VQP_PRINTF_TRY(putPad(aContext, '0', sPrecision - (sCount > 0 ? sCount - 1 : 0)));
        }
        // The digits are read as 0.ddd times a power of ten, while the printed form has one digit
        // before the point, hence the 1 less.
        int64_t sExponent = sPoint - 1;
        char sText[8];
        char *sEnd = sText + sizeof(sText);
        char *sPos = sEnd;
        uint64_t sMagnitude = sExponent < 0 ? static_cast<uint64_t>(-sExponent) : static_cast<uint64_t>(sExponent);
        int sDigitsOut = 0;
        // Produces at least two exponent digits, so 7 becomes "07". The lower bound on sPos
        // reserves the two bytes that the sign and the letter take afterwards.
        do {
            *--sPos = static_cast<char>('0' + sMagnitude % 10);
            sMagnitude /= 10;
            sDigitsOut++;
        } while ((sMagnitude != 0 || sDigitsOut < 2) && sPos > sText + 2);
        *--sPos = sExponent < 0 ? '-' : '+';
        *--sPos = aSpec->mConversion == sLower ? 'e' : 'E';
        return putStr(aContext, sPos, sEnd - sPos);
    }

    if (sPoint < 1) {
        VQP_PRINTF_TRY(sOp->mPutChr(aContext, '0'));
        if (sPrecision > 0 || sAlt) {
            VQP_PRINTF_TRY(sOp->mPutChr(aContext, '.'));
        }
        // The zeros between the point and the first digit. 0.05 under "%.3f" has digits "5" and
        // position -1: "0.", one zero, "5", and then 3 - (1 + 1) = 1 more zero give 0.050.
        VQP_PRINTF_TRY(putPad(aContext, '0', -sPoint));
        VQP_PRINTF_TRY(putStr(aContext, sDigits, sCount));
        if (!sBareG) {
            VQP_PRINTF_TRY(putPad(aContext, '0', sPrecision - (sCount - sPoint)));
        }
        return VQP_RC_SUCCESS;
    }
    // The point falls inside the digits. 123.45 under "%.3f" has digits "12345" and position 3, so
    // "123", the point and "45" are followed by 3 - (5 - 3) = 1 zero.
    if (sPoint < sCount) {
        VQP_PRINTF_TRY(putStr(aContext, sDigits, sPoint));
        VQP_PRINTF_TRY(sOp->mPutChr(aContext, '.'));
        VQP_PRINTF_TRY(putStr(aContext, sDigits + sPoint, sCount - sPoint));
        if (!sBareG) {
            VQP_PRINTF_TRY(putPad(aContext, '0', sPrecision - (sCount - sPoint)));
        }
        return VQP_RC_SUCCESS;
    }
    if (sCount > 0) {
        VQP_PRINTF_TRY(putStr(aContext, sDigits, sCount));
    }
    // Digits may end before the units place: "12" with position 4 needs two zeros to read 1200.
    VQP_PRINTF_TRY(putPad(aContext, '0', sPoint - sCount));
    // The point (and for f the precision's zeros) exactly as the field length counts them.
    if ((sPrecision >= 1 || sAlt) && !sBareG) {
        VQP_PRINTF_TRY(sOp->mPutChr(aContext, '.'));
        if (sLower == 'f') {
            VQP_PRINTF_TRY(putPad(aContext, '0', sPrecision));
        }
    }
    return VQP_RC_SUCCESS;
}

// Chooses the sign, obtains the field length from the family's function, and puts padding around
// the body or around the name of a non-finite value.
vqp_rc_t vqpPrintfRenderFloatDigits(vqpPrintfContext *aContext, vqpPrintfSpec *aSpec, const vqpPrintfFloat *aFloat)
{
    bool sUpper = aSpec->mConversion != (aSpec->mConversion | 0x20);
    int64_t sWidth = aSpec->mWidth;
    char sPad = aSpec->mPad;
    char sSignChr = 0;
    // A NaN does not show its sign bit, though the '+' and space flags still apply to it. Negative
    // infinity does get its '-'.
    if (aFloat->mNegative == VQP_TRUE && aFloat->mResult != VQP_DOUBLE_NAN) {
        sSignChr = '-';
    } else if ((aSpec->mFlags & FLAG_PLUS) != 0) {
        sSignChr = '+';
    } else if ((aSpec->mFlags & FLAG_SPACE) != 0) {
        sSignChr = ' ';
    }
    int64_t sSign = sSignChr != 0 ? 1 : 0;
    int64_t sLength;
    if (aFloat->mResult != VQP_DOUBLE_FINITE) {
        // Infinity and NaN are padded with spaces even under the '0' flag, and their length is the
        // three letters plus a sign.
        sPad = ' ';
        sLength = 3 + sSign;
    } else {
        int32_t sIndex = (aSpec->mConversion | 0x20) - 'e';
        sLength = sPrepare[sIndex](aSpec, sSign, aFloat->mEnd - aFloat->mDigits, aFloat->mPoint);
    }

    if (sPad == ' ') {
        VQP_PRINTF_TRY(putPad(aContext, ' ', sWidth - sLength));
    }
    if (sSignChr != 0) {
        VQP_PRINTF_TRY(aContext->mOp->mPutChr(aContext, sSignChr));
    }
    if (aFloat->mResult == VQP_DOUBLE_INFINITE) {
        VQP_PRINTF_TRY(putStr(aContext, sUpper ? "INF" : "inf", 3));
    } else if (aFloat->mResult == VQP_DOUBLE_NAN) {
        VQP_PRINTF_TRY(putStr(aContext, sUpper ? "NAN" : "nan", 3));
    } else {
        // Zeros go between the sign and the digits, so this has to come after the sign has been
        // put out.
        if (sPad == '0') {
            VQP_PRINTF_TRY(putPad(aContext, '0', sWidth - sLength));
        }
        VQP_PRINTF_TRY(vqpPrintfFloatBody(aContext, aSpec, aFloat));
    }
    return putPad(aContext, ' ', -(sWidth + sLength));
}

vqp_rc_t vqpPrintfRenderFloat(vqpPrintfContext *aContext, vqpPrintfSpec *aSpec)
{
    // Covers both a missing precision and a negative one passed through '*'.
    if (aSpec->mPrecision < 0) {
        aSpec->mPrecision = 6;
    }
    vqpPrintfFloat sFloat{};
    int32_t sIndex = (aSpec->mConversion | 0x20) - 'e';
    sFloat.mResult = sConvert[sIndex](aSpec, aSpec->mArg->mDouble, &sFloat);
    // The result is kept rather than returned at once, so that the digit buffer is freed when the
    // output fails as well.
    vqp_rc_t sRc = vqpPrintfRenderFloatDigits(aContext, aSpec, &sFloat);
    vqpCStrDoubleToStringFree(sFloat.mDigits);
    return sRc;
}

/* ---- pass 1: parsing ---- */

struct vqpPrintfParse {
    vqpPrintfSpec mSpecs[VQP_PRINTF_MAX_SPECS];
    vqpPrintfArg mArgs[VQP_PRINTF_MAX_ARGS];
    int32_t mSpecCount;
    int32_t mArgCount;  // slots to fetch: one past the highest slot named
};

// Parses one conversion starting at the '%' at aStart. Returns the position after it
// and fills aSpec; *aValid is false for a conversion printed as text. A slot beyond the
// fixed arrays gives EINVAL.
vqp_rc_t vqpPrintfParseSpec(vqpPrintfParse *aParse, const char *aStart, int32_t *aNext, vqpPrintfSpec *aSpec,
                            bool *aValid, const char **aEnd)
{
    const char *sPos = aStart + 1;
    // Works on a copy of the argument position. It is handed back only for a valid conversion, so
    // one that is printed as text uses up no argument.
    int32_t sNext = *aNext;
    int32_t sValueSlot = -1;
    int32_t sWidthSlot = -1;
    int32_t sPrecisionSlot = -1;
    bool sWidthDone = false;

    *aValid = false;
    aSpec->mPad = ' ';
    aSpec->mFlags = 0;
    aSpec->mWidth = 0;
    aSpec->mPrecision = -1;
    aSpec->mModifier = MOD_NONE;
    aSpec->mStart = aStart;
    aSpec->mArg = nullptr;
    aSpec->mWidthArg = nullptr;
    aSpec->mPrecisionArg = nullptr;

    // A leading number is either an argument position, as in "%2$d", or a width, as in "%10d";
    // only the character after it tells which. The flag '0' is excluded here, so "%05d" goes to
    // the flag loop.
    if (*sPos >= '1' && *sPos <= '9') {
        const char *sDigitsEnd = sPos;
        int32_t sNumber = readNumber(&sDigitsEnd);
        if (*sDigitsEnd == '$') {
            if (sNumber > VQP_PRINTF_MAX_ARGS) {
                return EINVAL;
            }
            sValueSlot = sNumber - 1;
            // Conversions without a number continue after the one just named: in "%2$d %d" the
            // second takes the third argument.
            sNext = sNumber;
            sPos = sDigitsEnd + 1;
        } else {
            aSpec->mWidth = sNumber;
            sWidthDone = true;
            sPos = sDigitsEnd;
        }
    }

    // A width already read means that no flags can follow, so this part is skipped. After "2$"
    // flags and width are still to come.
    if (!sWidthDone) {
        // Flags may come in any order and be repeated.
        for (;; sPos++) {
            char sChr = *sPos;
            if (sChr == '-') {
                aSpec->mFlags |= FLAG_LEFT;
            } else if (sChr == '+') {
                aSpec->mFlags |= FLAG_PLUS;
            } else if (sChr == ' ') {
                aSpec->mFlags |= FLAG_SPACE;
            } else if (sChr == '#') {
                aSpec->mFlags |= FLAG_ALT;
            } else if (sChr == '0') {
                aSpec->mPad = '0';
            } else {
                break;
            }
        }
        if (*sPos == '*') {
            sPos++;
            if (isDigit(*sPos)) {
                int32_t sNumber = readNumber(&sPos);
                // Digits after '*' must end in '$'. If not, as in "%*3d", scanning resumes at the
                // offending character, so a '%' found there can still start a conversion.
                if (*sPos != '$' || sNumber < 1) {
                    *aEnd = sPos;
                    return VQP_RC_SUCCESS;  // invalid
                }
                if (sNumber > VQP_PRINTF_MAX_ARGS) {
                    return EINVAL;
                }
                sPos++;
                sWidthSlot = sNumber - 1;
                sNext = sNumber;
            } else {
                // An unnumbered '*' takes its slot before the value does: "%*.*f" uses one
                // argument for the width, the next for the precision and the third for the number.
                sWidthSlot = sNext++;
            }
        } else if (isDigit(*sPos)) {
            aSpec->mWidth = readNumber(&sPos);
        }
    }

    if (*sPos == '.') {
        sPos++;
        if (*sPos == '*') {
            sPos++;
            if (isDigit(*sPos)) {
                int32_t sNumber = readNumber(&sPos);
                if (*sPos != '$' || sNumber < 1) {
                    *aEnd = sPos;
                    return VQP_RC_SUCCESS;
                }
                if (sNumber > VQP_PRINTF_MAX_ARGS) {
                    return EINVAL;
                }
                sPos++;
                sPrecisionSlot = sNumber - 1;
                sNext = sNumber;
            } else {
                sPrecisionSlot = sNext++;
            }
        } else {
            // A point without digits gives precision 0, which differs from -1, the mark for no
            // precision.
            aSpec->mPrecision = readNumber(&sPos);
        }
    }

    // Stays ARG_INT for h and hh too, because char and short arguments are promoted to int when
    // passed through an ellipsis. The modifier takes effect when the value is rendered.
    int32_t sKind = ARG_INT;
    switch (*sPos) {
    case 'h':
        if (sPos[1] == 'h') {
            aSpec->mModifier = MOD_HH;
            sPos += 2;
        } else {
            aSpec->mModifier = MOD_H;
            sPos++;
        }
        break;
    case 'l':
        if (sPos[1] == 'l') {
            aSpec->mModifier = MOD_LL;
            sKind = ARG_LONG_LONG;
            sPos += 2;
        } else {
            aSpec->mModifier = MOD_L;
            sKind = ARG_LONG;
            sPos++;
        }
        break;
    case 'z':
        aSpec->mModifier = MOD_Z;
        sKind = ARG_SIZE;
        sPos++;
        break;
    case 't':
        aSpec->mModifier = MOD_T;
        sKind = ARG_PTRDIFF;
        sPos++;
        break;
    default:
        break;
    }

    char sConversion = *sPos;
    bool sTakesValue = true;
    switch (sConversion) {
    case 'd':
    case 'i':
    case 'o':
    case 'u':
    case 'x':
    case 'X':
        aSpec->mRender = vqpPrintfRenderInt;
        break;
    // Printed as "%#lx", which relies on long being as wide as a pointer. A null pointer prints
    // "0", as zero gets no prefix.
    case 'p':
        sConversion = 'x';
        aSpec->mFlags |= FLAG_ALT;
        aSpec->mModifier = MOD_L;
        sKind = ARG_LONG;
        aSpec->mRender = vqpPrintfRenderInt;
        break;
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
        // Replaces the kind set by a length modifier, so "%lf" is fetched as a double like "%f".
        sKind = ARG_DOUBLE;
        aSpec->mRender = vqpPrintfRenderFloat;
        break;
    case 'c':
        sKind = ARG_INT;
        aSpec->mRender = vqpPrintfRenderChar;
        break;
    case 's':
    case 'S':
        sKind = ARG_POINTER;
        aSpec->mRender = vqpPrintfRenderString;
        break;
    case 'n':
        // The argument is always a pointer; the modifier only selects how wide a value is stored
        // through it.
        sKind = ARG_POINTER;
        aSpec->mRender = vqpPrintfStoreWrittenLength;
        break;
    case '%':
        // Rendered like a character, so a width applies to it as well.
        sTakesValue = false;
        aSpec->mRender = vqpPrintfRenderChar;
        break;
    default:
        // Unknown, or cut short by the terminator: printed as text, no argument used.
        *aEnd = sConversion == '\0' ? sPos : sPos + 1;
        return VQP_RC_SUCCESS;
    }

    // A '%%' takes its slot and gives it back at once, so it names none.
    if (!sTakesValue) {
        if (sValueSlot >= 0) {
            sNext--;
            sValueSlot = -1;
        }
    } else if (sValueSlot < 0) {
        sValueSlot = sNext++;
    }
    // Explicit numbers were checked where they were read, but slots taken through sNext were not.
    // This check has to precede the writes to mArgs below.
    int32_t sHighest = sValueSlot;
    sHighest = sWidthSlot > sHighest ? sWidthSlot : sHighest;
    sHighest = sPrecisionSlot > sHighest ? sPrecisionSlot : sHighest;
    if (sHighest >= VQP_PRINTF_MAX_ARGS) {
        return EINVAL;
    }
    // Tested only now that the conversion is known to be valid: a '%' that is merely text does not
    // fail even when the array is full.
    if (aParse->mSpecCount >= VQP_PRINTF_MAX_SPECS) {
        return EINVAL;
    }
    // Extends the slots in use and marks the new ones unnamed; the named ones get their kinds
    // next. A slot named several times is fetched once, by the kind recorded last.
    for (; aParse->mArgCount <= sHighest; aParse->mArgCount++) {
        aParse->mArgs[aParse->mArgCount].mKind = ARG_UNNAMED;
    }
    if (sWidthSlot >= 0) {
        aParse->mArgs[sWidthSlot].mKind = ARG_INT;
        aSpec->mWidthArg = &aParse->mArgs[sWidthSlot];
    }
    if (sPrecisionSlot >= 0) {
        aParse->mArgs[sPrecisionSlot].mKind = ARG_INT;
        aSpec->mPrecisionArg = &aParse->mArgs[sPrecisionSlot];
    }
    if (sValueSlot >= 0) {
        aParse->mArgs[sValueSlot].mKind = sKind;
        aSpec->mArg = &aParse->mArgs[sValueSlot];
    }
    // Stored from the local variable because 'p' was turned into 'x' above.
    aSpec->mConversion = sConversion;
    aSpec->mEnd = sPos + 1;
    *aNext = sNext;
    *aValid = true;
    *aEnd = sPos + 1;
    return VQP_RC_SUCCESS;
}

}  // namespace

/* ---- the interpreter ---- */

vqp_rc_t vqpPrintfCore(vqpPrintfContext *aContext, const char *aFormat, va_list aArgs)
{
    // A null format prints as the text "(null)".
    if (aFormat == nullptr) {
        aFormat = "(null)";
    }
    if (*aFormat == '\0') {
        return VQP_RC_SUCCESS;
    }

    // Slots are cleared only as the highest slot named grows, so a format with few
    // conversions does not pay for clearing the whole array.
    vqpPrintfParse sParse;
    sParse.mSpecCount = 0;
    sParse.mArgCount = 0;

    int32_t sNext = 0;
    const char *sPos = aFormat;
    for (;;) {
        const char *sPercent = std::strchr(sPos, '%');
        if (sPercent == nullptr) {
            break;
        }
        vqpPrintfSpec sOverflow;  // parsed into when the array is full, to find out whether it counts
        vqpPrintfSpec *sSpec =
            sParse.mSpecCount < VQP_PRINTF_MAX_SPECS ? &sParse.mSpecs[sParse.mSpecCount] : &sOverflow;
        bool sValid = false;
        const char *sEnd = nullptr;
        // The whole format is parsed before anything is put out, so one that exceeds the limits
        // fails with no partial output and no argument fetched.
        VQP_PRINTF_TRY(vqpPrintfParseSpec(&sParse, sPercent, &sNext, sSpec, &sValid, &sEnd));
        if (sValid) {
            sParse.mSpecCount++;
        }
        // Reached when the last conversion ends the format or is cut short by the terminator.
        if (*sEnd == '\0') {
            break;
        }
        sPos = sEnd;
    }

    // Pass 2: fetch every slot up to the highest named, in order, by its kind.
    for (int32_t i = 0; i < sParse.mArgCount; i++) {
        vqpPrintfArg *sArg = &sParse.mArgs[i];
        // The type given to va_arg must match what the caller passed, as a mismatch would also
        // upset the slots after it. Numbered arguments work because fetching follows slot order
        // and not the order of the conversions.
        switch (sArg->mKind) {
        case ARG_LONG_LONG:
            sArg->mInt = va_arg(aArgs, long long);
            break;
        case ARG_LONG:
            sArg->mInt = va_arg(aArgs, long);
            break;
        case ARG_SIZE:
            sArg->mInt = static_cast<int64_t>(va_arg(aArgs, size_t));
            break;
        case ARG_PTRDIFF:
            sArg->mInt = va_arg(aArgs, ptrdiff_t);
            break;
        case ARG_POINTER:
            sArg->mPointer = va_arg(aArgs, const void *);
            break;
        case ARG_DOUBLE:
            sArg->mDouble = va_arg(aArgs, double);
            break;
        // Takes ARG_INT and the slots that no conversion named.
        default:
            sArg->mInt = va_arg(aArgs, int);
            break;
        }
    }

    // Pass 3: literal text and conversions in turn.
    const vqpPrintfOutputOp *sOp = aContext->mOp;
    // Without valid conversions the whole format is text, including any '%' that did not parse.
    if (sParse.mSpecCount == 0) {
        return sOp->mPutStr(aContext, aFormat, static_cast<int64_t>(std::strlen(aFormat)));
    }
    const char *sText = aFormat;
    for (int32_t i = 0; i < sParse.mSpecCount; i++) {
        vqpPrintfSpec *sSpec = &sParse.mSpecs[i];
        // sText advances only past valid conversions, so invalid ones lie within this stretch and
        // are copied as written.
        if (sSpec->mStart > sText) {
            VQP_PRINTF_TRY(sOp->mPutStr(aContext, sText, sSpec->mStart - sText));
        }
        if (sSpec->mWidthArg != nullptr) {
            sSpec->mWidth = static_cast<int32_t>(static_cast<uint32_t>(sSpec->mWidthArg->mInt));
        }
        // From here on the sign of the width alone carries the alignment. A negative width from
        // '*' already means left-aligned and is not flipped back.
        if ((sSpec->mFlags & FLAG_LEFT) != 0 && sSpec->mWidth > 0) {
            sSpec->mWidth = -sSpec->mWidth;
        }
        if (sSpec->mPrecisionArg != nullptr) {
            // A negative argument is kept, and the renderers treat it as no precision.
            sSpec->mPrecision = static_cast<int32_t>(static_cast<uint32_t>(sSpec->mPrecisionArg->mInt));
        }
        VQP_PRINTF_TRY(sSpec->mRender(aContext, sSpec));
        sText = sSpec->mEnd;
    }
    if (*sText != '\0') {
        return sOp->mPutStr(aContext, sText, static_cast<int64_t>(std::strlen(sText)));
    }
    return VQP_RC_SUCCESS;
}

/* ---- bounded buffer target ---- */

vqp_rc_t vqpPrintfPutChrToBuffer(vqpPrintfContext *aContext, char aChr)
{
    // Once the buffer is full characters are dropped but still counted, so that mWritten ends up
    // as the length the full text would have had.
    if (aContext->mWritten < aContext->mCapacity) {
        aContext->mBuffer[aContext->mWritten] = aChr;
    }
    aContext->mWritten++;
    return VQP_RC_SUCCESS;
}

vqp_rc_t vqpPrintfPutStrToBuffer(vqpPrintfContext *aContext, const char *aStr, int64_t aLength)
{
    // String conversions pass a null text on unchanged; it gets its printable form here.
    if (aStr == nullptr) {
        aStr = "(null)";
        aLength = 6;
    }
    // Negative once more has been counted than the buffer holds, in which case nothing is copied.
    int64_t sRoom = aContext->mCapacity - aContext->mWritten;
    if (sRoom > 0) {
        int64_t sCopy = aLength < sRoom ? aLength : sRoom;
        char *sTo = aContext->mBuffer + aContext->mWritten;
        if (sCopy <= 16) {  // most pieces are short: no library call for them
            for (int64_t i = 0; i < sCopy; i++) {
                sTo[i] = aStr[i];
            }
        } else {
            std::memcpy(sTo, aStr, static_cast<size_t>(sCopy));
        }
    }
    aContext->mWritten += aLength;
    return VQP_RC_SUCCESS;
}

vqp_rc_t vqpPrintfPutPadToBuffer(vqpPrintfContext *aContext, char aChr, int64_t aCount)
{
    int64_t sRoom = aContext->mCapacity - aContext->mWritten;
    if (sRoom > 0 && aCount > 0) {
        std::memset(aContext->mBuffer + aContext->mWritten, aChr, static_cast<size_t>(aCount < sRoom ? aCount : sRoom));
    }
    // Counts of zero or less were filtered out by putPad, so this only grows.
    aContext->mWritten += aCount;
    return VQP_RC_SUCCESS;
}

// Output operations for a caller's buffer. The interpreter reaches its target only through such a
// table, so another target needs just these three functions.
const vqpPrintfOutputOp gVqpPrintfOutputOpToBuffer = {
    .mPutChr = vqpPrintfPutChrToBuffer,
    .mPutStr = vqpPrintfPutStrToBuffer,
    .mPutPad = vqpPrintfPutPadToBuffer,
};

/* ---- stream target ---- */

namespace {

vqp_rc_t vqpPrintfWriteToFile(vqpPrintfContext *aContext, const char *aData, int64_t aLength)
{
    size_t sWritten = 0;
    vqp_rc_t sRc = vqpStdWrite(aContext->mFile, aData, 1, static_cast<size_t>(aLength), &sWritten);
    if (sRc != VQP_RC_SUCCESS) {
        return sRc;
    }
    // A short write without an error code is still a failure, reported as VQP_RC_END_OF_FILE.
    return sWritten == static_cast<size_t>(aLength) ? VQP_RC_SUCCESS : VQP_RC_END_OF_FILE;
}

vqp_rc_t vqpPrintfFlushStage(vqpPrintfContext *aContext)
{
    int64_t sStaged = aContext->mStaged;
    // Cleared before the write, so staged text is not sent a second time after a failure.
    aContext->mStaged = 0;
    return sStaged > 0 ? vqpPrintfWriteToFile(aContext, aContext->mBuffer, sStaged) : VQP_RC_SUCCESS;
}

}  // namespace

vqp_rc_t vqpPrintfPutChrToFile(vqpPrintfContext *aContext, char aChr)
{
    // A full stage is flushed only when another character arrives; the last part is left to the
    // flush in vqpVfprintf.
    if (aContext->mStaged >= aContext->mCapacity) {
        VQP_PRINTF_TRY(vqpPrintfFlushStage(aContext));
    }
    aContext->mBuffer[aContext->mStaged++] = aChr;
    aContext->mWritten++;
    return VQP_RC_SUCCESS;
}

vqp_rc_t vqpPrintfPutStrToFile(vqpPrintfContext *aContext, const char *aStr, int64_t aLength)
{
    if (aStr == nullptr) {
        aStr = "(null)";
        aLength = 6;
    }
    if (aLength <= 0) {
        return VQP_RC_SUCCESS;
    }
    // Staged text must go out first to keep the order. A piece larger than the whole stage is then
    // written directly, while a smaller one starts the emptied stage.
    if (aContext->mStaged + aLength > aContext->mCapacity) {
        VQP_PRINTF_TRY(vqpPrintfFlushStage(aContext));
        if (aLength > aContext->mCapacity) {
            VQP_PRINTF_TRY(vqpPrintfWriteToFile(aContext, aStr, aLength));
            aContext->mWritten += aLength;
            return VQP_RC_SUCCESS;
        }
    }
    std::memcpy(aContext->mBuffer + aContext->mStaged, aStr, static_cast<size_t>(aLength));
    aContext->mStaged += aLength;
    aContext->mWritten += aLength;
    return VQP_RC_SUCCESS;
}

vqp_rc_t vqpPrintfPutPadToFile(vqpPrintfContext *aContext, char aChr, int64_t aCount)
{
    // Fills the stage to its end, flushes and repeats, so padding of any length needs no extra
    // memory. With a capacity of 100, 90 staged and 250 to pad, the fills are 10, 100 and 100, and
    // 40 remain staged.
    while (aCount > 0 && aContext->mStaged + aCount > aContext->mCapacity) {
        int64_t sFill = aContext->mCapacity - aContext->mStaged;
        std::memset(aContext->mBuffer + aContext->mStaged, aChr, static_cast<size_t>(sFill));
        aContext->mStaged += sFill;
        aContext->mWritten += sFill;
        aCount -= sFill;
        VQP_PRINTF_TRY(vqpPrintfFlushStage(aContext));
    }
    if (aCount > 0) {
        std::memset(aContext->mBuffer + aContext->mStaged, aChr, static_cast<size_t>(aCount));
        aContext->mStaged += aCount;
        aContext->mWritten += aCount;
    }
    return VQP_RC_SUCCESS;
}

const vqpPrintfOutputOp gVqpPrintfOutputOpToFile = {
    .mPutChr = vqpPrintfPutChrToFile,
    .mPutStr = vqpPrintfPutStrToFile,
    .mPutPad = vqpPrintfPutPadToFile,
};

/* ---- entry points ---- */

vqp_rc_t vqpVfprintf(vqpStd *aFile, const char *aFormat, va_list aArgs)
{
    // Collects the many small pieces of a format so that the stream is not called for each one.
    char sStage[VQP_PRINTF_STAGE_SIZE];
    vqpPrintfContext sContext = {
        .mWritten = 0,
        .mFile = aFile,
        .mStaged = 0,
        .mBuffer = sStage,
        .mCapacity = VQP_PRINTF_STAGE_SIZE,
        .mTarget = nullptr,
        .mOp = &gVqpPrintfOutputOpToFile,
    };
    // On failure whatever is still staged is dropped; text flushed earlier has already reached the
    // stream.
    VQP_PRINTF_TRY(vqpPrintfCore(&sContext, aFormat, aArgs));
    // Needed for the text left in the stage; its result counts, since for short output this is the
    // only write.
    return vqpPrintfFlushStage(&sContext);
}

vqp_rc_t vqpFprintf(vqpStd *aFile, const char *aFormat, ...)
{
    va_list sArgs;
    va_start(sArgs, aFormat);
    vqp_rc_t sRc = vqpVfprintf(aFile, aFormat, sArgs);
    va_end(sArgs);
    return sRc;
}

vqp_rc_t vqpVprintf(const char *aFormat, va_list aArgs)
{
    return vqpVfprintf(vqpStdGetStdout(), aFormat, aArgs);
}

vqp_rc_t vqpPrintf(const char *aFormat, ...)
{
    va_list sArgs;
    va_start(sArgs, aFormat);
    vqp_rc_t sRc = vqpVfprintf(vqpStdGetStdout(), aFormat, sArgs);
    va_end(sArgs);
    return sRc;
}

// Formats into aBuffer and reports through aLength the full length without the terminator, even if
// the text was cut. With aSize 0 the buffer is not touched, which allows measuring a text first.
vqp_rc_t vqpVsnprintfSize(char *aBuffer, size_t aSize, int64_t *aLength, const char *aFormat, va_list aArgs)
{
    vqpPrintfContext sContext = {
        .mWritten = 0,
        .mFile = nullptr,
        .mStaged = 0,
        .mBuffer = aBuffer,
        .mCapacity = aSize > static_cast<size_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(aSize),
        .mTarget = nullptr,
        .mOp = &gVqpPrintfOutputOpToBuffer,
    };
    // Held back until the buffer is terminated and the length stored, so both are done for a
    // failed call too.
    vqp_rc_t sRc = vqpPrintfCore(&sContext, aFormat, aArgs);
    if (sContext.mCapacity > 0) {
        // The terminator goes after the text or, if that is too long, over the last byte. "hello"
        // in 4 bytes becomes "hel" with length 5 and VQP_RC_TRUNCATED.
        int64_t sLast = sContext.mCapacity - 1;
        aBuffer[sContext.mWritten < sLast ? sContext.mWritten : sLast] = '\0';
    }
    if (aLength != nullptr) {
        *aLength = sContext.mWritten;
    }
    if (sRc != VQP_RC_SUCCESS) {
        return sRc;
    }
    // Strictly less, because the terminator needs a byte: 4 characters in 4 bytes count as
    // truncated.
    return sContext.mWritten < sContext.mCapacity ? VQP_RC_SUCCESS : VQP_RC_TRUNCATED;
}

vqp_rc_t vqpVsnprintf(char *aBuffer, size_t aSize, const char *aFormat, va_list aArgs)
{
    return vqpVsnprintfSize(aBuffer, aSize, nullptr, aFormat, aArgs);
}

vqp_rc_t vqpSnprintf(char *aBuffer, size_t aSize, const char *aFormat, ...)
{
    va_list sArgs;
    va_start(sArgs, aFormat);
    vqp_rc_t sRc = vqpVsnprintfSize(aBuffer, aSize, nullptr, aFormat, sArgs);
    va_end(sArgs);
    return sRc;
}
