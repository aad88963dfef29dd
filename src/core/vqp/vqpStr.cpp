// Library strings: writers, readers, finders and the printf engine's string target.

#include "core/vqp/vqp.h"

#include <climits>
#include <cstring>

// ---------------------------------------------------------------------------------
// The record's contract: capacity, getting the text, getting the length, growth.

static int64_t vqpStrCapacity(const vqp_str_t *aStr)
{
    // For a negative mSize the complement gives the usable bytes: -9 means 8, and the constant
    // marker -1 means 0. Widening first keeps the later sums clear of 32-bit overflow.
    return aStr->mSize >= 0 ? aStr->mSize : ~(int64_t)aStr->mSize;
}

static bool vqpStrCanGrow(const vqp_str_t *aStr)
{
    return aStr->mExtendSize > 0;
}

// A heap string gets its zeroed buffer on first use; a failure leaves mString null.
static vqp_rc_t vqpStrGetText(vqp_str_t *aStr)
{
    if (aStr->mSize > 0 && aStr->mString == nullptr) {
        return vqpMemCalloc((void **)&aStr->mString, 1, (size_t)aStr->mSize);
    }
    return VQP_RC_SUCCESS;
}

// A length of -1 means not yet known: it is measured once and cached in the record. Code that
// writes to the buffer directly must set it back to -1, or later calls work with the old length.
static int32_t vqpStrGetLength(vqp_str_t *aStr)
{
    if (aStr->mLength == -1) {
        aStr->mLength = aStr->mString == nullptr ? 0 : (int32_t)strnlen(aStr->mString, INT32_MAX);
    }
    return aStr->mLength;
}

// Tells whether a record may be written, going by mSize: -1 is constant text, below -1 needs a
// buffer already in place and a step of at least -1, and 0 has no room, so it needs a positive
// step to grow. A positive size passes even without a buffer, which vqpStrGetText then supplies.
static vqp_rc_t vqpStrCheckWritable(const vqp_str_t *aStr)
{
    if (aStr->mSize == -1) {
        return EACCES;
    }
    if (aStr->mSize < -1 && (aStr->mExtendSize < -1 || aStr->mString == nullptr)) {
        return EINVAL;
    }
    if (aStr->mSize == 0 && aStr->mExtendSize <= 0) {
        return EINVAL;
    }
    return VQP_RC_SUCCESS;
}

// Grows to the smallest multiple of the step above aNeeded (step x floor((aNeeded + step) / step)).
// A failure leaves the string as it was.
static vqp_rc_t vqpStrGrow(vqp_str_t *aStr, int64_t aNeeded)
{
    int64_t sStep = aStr->mExtendSize;
    // The result is strictly above aNeeded, which leaves a byte for the terminator. With a step of
    // 16, a need of 15 gives 16, but a need of 16 gives 32. The step must be positive, so callers
    // ask vqpStrCanGrow first.
    int64_t sNewSize = sStep * ((aNeeded + sStep) / sStep);
    if (sNewSize > INT32_MAX) {
        return ENOMEM;
    }
    // Works on a copy of the pointer, so a failed reallocation leaves the record with its old
    // buffer and size.
    char *sBuffer = aStr->mString;
    vqp_rc_t sRc = vqpMemRealloc((void **)&sBuffer, (size_t)sNewSize);
    if (sRc != VQP_RC_SUCCESS) {
        return sRc;
    }
    // A first buffer holds no text yet and must be terminated before anything measures it.
    if (aStr->mString == nullptr) {
        sBuffer[0] = '\0';
    }
    aStr->mString = sBuffer;
    aStr->mSize = (int32_t)sNewSize;
    return VQP_RC_SUCCESS;
}

// ---------------------------------------------------------------------------------
// Bytes.

// Puts aCount bytes at aAt (0 to copy, the length to append), growing or cutting.
static vqp_rc_t vqpStrPutBytes(vqp_str_t *aStr, int64_t aAt, const char *aBytes, size_t aCount)
{
    // Lengths are kept in 32 bits. A growing string refuses what it could never hold, while a
    // fixed one will cut the text anyway and so just takes a smaller count.
    if (aCount > (size_t)INT32_MAX) {
        if (vqpStrCanGrow(aStr)) {
            return ENOMEM;
        }
        aCount = INT32_MAX;
    }
    vqp_rc_t sRc = VQP_RC_SUCCESS;
    int64_t sTake = (int64_t)aCount;
    int64_t sCapacity = vqpStrCapacity(aStr);
    // Equality counts as full because the terminator needs a byte too. With capacity 8 and 5
    // characters present, adding 3 is one too many: a fixed string takes 2 and reports
    // VQP_RC_TRUNCATED.
    if (aAt + sTake >= sCapacity) {
        if (!vqpStrCanGrow(aStr)) {
            sTake = sCapacity - 1 - aAt;
            if (sTake < 0) {
                sTake = 0;
            }
            sRc = VQP_RC_TRUNCATED;
        } else {
            // The bytes may lie inside the string's own buffer, which growth may move.
            ptrdiff_t sOffset = -1;
            if (aStr->mString != nullptr && aBytes >= aStr->mString && aBytes < aStr->mString + sCapacity) {
                sOffset = aBytes - aStr->mString;
            }
            vqp_rc_t sGrowRc = vqpStrGrow(aStr, aAt + sTake);
            if (sGrowRc != VQP_RC_SUCCESS) {
                return sGrowRc;
            }
            // The source was part of the old buffer, so it is found again at the same offset in
            // the new one.
            if (sOffset >= 0) {
                aBytes = aStr->mString + sOffset;
            }
        }
    }
    // memmove, because source and target overlap when a string is copied or appended from its own
    // text.
    std::memmove(aStr->mString + aAt, aBytes, (size_t)sTake);
    aStr->mString[aAt + sTake] = '\0';
    aStr->mLength = (int32_t)(aAt + sTake);
    return sRc;
}

// Writes aCount bytes over the text from its start, or behind its end.
static vqp_rc_t vqpStrWriteBuffer(vqp_str_t *aStr, const char *aBytes, size_t aCount, bool aAppend)
{
    if (aStr == nullptr || aBytes == nullptr) {
        return EINVAL;
    }
    vqp_rc_t sRc = vqpStrCheckWritable(aStr);
    if (sRc != VQP_RC_SUCCESS) {
        return sRc;
    }
    // Must come before the length is taken and the bytes are put, since both work on the buffer.
    // Any failure here is reported as ENOMEM.
    if (vqpStrGetText(aStr) != VQP_RC_SUCCESS) {
        return ENOMEM;
    }
    return vqpStrPutBytes(aStr, aAppend ? vqpStrGetLength(aStr) : 0, aBytes, aCount);
}

vqp_rc_t vqpStrCpyBuffer(vqp_str_t *aStr, const char *aBytes, size_t aCount)
{
    return vqpStrWriteBuffer(aStr, aBytes, aCount, false);
}

vqp_rc_t vqpStrCatBuffer(vqp_str_t *aStr, const char *aBytes, size_t aCount)
{
    return vqpStrWriteBuffer(aStr, aBytes, aCount, true);
}

// ---------------------------------------------------------------------------------
// Formatted text through the printf engine.

static vqp_rc_t vqpStrFormat(vqp_str_t *aStr, bool aAppend, const char *aFormat, va_list aArgs)
{
    if (aStr == nullptr) {
        return EINVAL;
    }
    vqp_rc_t sRc = vqpStrCheckWritable(aStr);
    if (sRc != VQP_RC_SUCCESS) {
        return sRc;
    }
    // Dropping the length makes the engine write from the start. The old text is given up at this
    // point, even if formatting fails later.
    if (!aAppend) {
        aStr->mLength = 0;
    }
    sRc = vqpStrGetText(aStr);
    if (sRc != VQP_RC_SUCCESS) {
        return sRc;
    }
    vqpPrintfContext sContext;
    std::memset(&sContext, 0, sizeof(sContext));
    // Starts at the existing length, so that the produced and kept counts can be compared at the
    // end. Appending 10 characters to 3 in a fixed string of capacity 8 gives 13 produced and 7
    // kept, hence VQP_RC_TRUNCATED.
    sContext.mWritten = vqpStrGetLength(aStr);
    sContext.mTarget = aStr;
    sContext.mOp = &gVqpStrPrintfOutputOpToString;
    sRc = vqpPrintfCore(&sContext, aFormat, aArgs);
    (void)vqpStrGetLength(aStr);
    // The output operations add no terminator, so it is set once here, also after an engine error,
    // leaving the partial text readable. They keep one byte free for it.
    if (aStr->mString != nullptr) {
        aStr->mString[aStr->mLength] = '\0';
    }
    if (sRc != VQP_RC_SUCCESS) {
        return sRc;
    }
    return aStr->mLength < sContext.mWritten ? VQP_RC_TRUNCATED : VQP_RC_SUCCESS;
}

vqp_rc_t vqpStrCpyFormatArgs(vqp_str_t *aStr, const char *aFormat, va_list aArgs)
{
    return vqpStrFormat(aStr, false, aFormat, aArgs);
}

vqp_rc_t vqpStrCatFormatArgs(vqp_str_t *aStr, const char *aFormat, va_list aArgs)
{
    return vqpStrFormat(aStr, true, aFormat, aArgs);
}

vqp_rc_t vqpStrCpyFormat(vqp_str_t *aStr, const char *aFormat, ...)
{
    va_list sArgs;
    va_start(sArgs, aFormat);
    vqp_rc_t sRc = vqpStrFormat(aStr, false, aFormat, sArgs);
    va_end(sArgs);
    return sRc;
}

vqp_rc_t vqpStrCatFormat(vqp_str_t *aStr, const char *aFormat, ...)
{
    va_list sArgs;
    va_start(sArgs, aFormat);
    vqp_rc_t sRc = vqpStrFormat(aStr, true, aFormat, sArgs);
    va_end(sArgs);
    return sRc;
}

// The output operations. W (mWritten) counts every character produced; L (mLength)
// those the string kept.

// Makes room for aCount more characters behind the text: the count it may take.
static vqp_rc_t vqpStrMakeRoom(vqp_str_t *aStr, int64_t aCount, int64_t *aTake)
{
    int64_t sLength = aStr->mLength;
    int64_t sCapacity = vqpStrCapacity(aStr);
    *aTake = aCount;
    // Strictly less, so that a byte for the terminator remains.
    if (sLength + aCount < sCapacity) {
        return VQP_RC_SUCCESS;
    }
    if (!vqpStrCanGrow(aStr)) {
        // With capacity 8 and length 5 there is room for 2: a request for 4 is cut to 2, a further
        // one to 0. The cut is no error here; it shows up later as mWritten running ahead of
        // mLength.
        int64_t sRoom = sCapacity - 1 - sLength;
        *aTake = sRoom < 0 ? 0 : (sRoom < aCount ? sRoom : aCount);
        return VQP_RC_SUCCESS;
    }
    return vqpStrGrow(aStr, sLength + aCount);
}

// Counts aCount characters as produced; aPut writes the part the string keeps behind
// its text.
template <typename PUT>
static vqp_rc_t vqpStrPutRun(vqpPrintfContext *aContext, int64_t aCount, PUT aPut)
{
    vqp_str_t *sStr = aContext->mTarget;
    // A pad width that comes out as zero or negative adds nothing and is not counted.
    if (aCount <= 0) {
        return VQP_RC_SUCCESS;
    }
    int64_t sTake = 0;
    vqp_rc_t sRc = vqpStrMakeRoom(sStr, aCount, &sTake);
    // Counted in full even when the string keeps less or growth fails; vqpStrFormat detects cut
    // text by this difference.
    aContext->mWritten += aCount;
    if (sRc != VQP_RC_SUCCESS) {
        return sRc;
    }
    // The address is worked out only now, because making room may have moved the buffer.
    aPut(sStr->mString + sStr->mLength, (size_t)sTake);
    sStr->mLength += (int32_t)sTake;
    return VQP_RC_SUCCESS;
}

vqp_rc_t vqpStrPrintfPutStrToString(vqpPrintfContext *aContext, const char *aText, int64_t aLength)
{
    // Null text prints as the 6 characters of (null), whatever length was passed in.
    if (aText == nullptr) {
        aText = "(null)";
        aLength = 6;
    }
    return vqpStrPutRun(aContext, aLength, [aText](char *aTo, size_t aTake) { std::memcpy(aTo, aText, aTake); });
}

vqp_rc_t vqpStrPrintfPutPadToString(vqpPrintfContext *aContext, char aChr, int64_t aCount)
{
    return vqpStrPutRun(aContext, aCount, [aChr](char *aTo, size_t aTake) { std::memset(aTo, aChr, aTake); });
}

vqp_rc_t vqpStrPrintfPutChrToString(vqpPrintfContext *aContext, char aChr)
{
    vqp_str_t *sStr = aContext->mTarget;
    int64_t sTake = 0;
    vqp_rc_t sRc = vqpStrMakeRoom(sStr, 1, &sTake);
    aContext->mWritten += 1;
    if (sRc != VQP_RC_SUCCESS) {
        return sRc;
    }
    if (sTake == 1) {
        sStr->mString[sStr->mLength++] = aChr;
    }
    return VQP_RC_SUCCESS;
}

// The table through which the printf engine reaches a string target. vqpStrFormat puts it into the
// context together with the string, and the three operations find that string again in mTarget.
const vqpPrintfOutputOp gVqpStrPrintfOutputOpToString = {
    .mPutChr = vqpStrPrintfPutChrToString,
    .mPutStr = vqpStrPrintfPutStrToString,
    .mPutPad = vqpStrPrintfPutPadToString,
};

// What the S conversion prints.
vqp_rc_t vqpStrPrintfGetText(vqp_str_t *aStr, const char **aText, int64_t *aLength)
{
    *aText = nullptr;
    *aLength = 0;
    // A null string is no error: it yields null text of length 0, as set above.
    if (aStr == nullptr) {
        return VQP_RC_SUCCESS;
    }
    vqp_rc_t sRc = vqpStrGetText(aStr);
    if (sRc != VQP_RC_SUCCESS) {
        return sRc;
    }
    *aLength = vqpStrGetLength(aStr);
    *aText = aStr->mString;
    return VQP_RC_SUCCESS;
}

// ---------------------------------------------------------------------------------
// Changes in place.

vqp_rc_t vqpStrReplaceChar(vqp_str_t *aStr, char aFrom, char aTo, int32_t aStart, int32_t aCount)
{
    if (aStr == nullptr) {
        return EINVAL;
    }
    int64_t sLength = vqpStrGetLength(aStr);
    vqp_rc_t sRc = vqpStrCheckWritable(aStr);
    if (sRc != VQP_RC_SUCCESS) {
        return sRc;
    }
    int64_t sStart = aStart;
    // A negative start means the beginning. A start at or behind the end is refused, so start 0 on
    // an empty string gives ERANGE.
    if (sStart < 0) {
        sStart = 0;
    } else if (sStart >= sLength) {
        return ERANGE;
    }
    int64_t sEnd = sLength;
    // A negative count runs to the end of the text. A range reaching past the end is refused
    // before anything changes: with length 5, start 3 and count 3 give 6, so ERANGE.
    if (aCount >= 0) {
        sEnd = sStart + aCount;
        if (sEnd > sLength) {
            return ERANGE;
        }
    }
    bool sChanged = false;
    for (int64_t i = sStart; i < sEnd; i++) {
        if (aStr->mString[i] == aFrom) {
            aStr->mString[i] = aTo;
            sChanged = true;
        }
    }
    // Writing a zero byte as aTo ends the text earlier, so the length is measured again.
    aStr->mLength = -1;
    (void)vqpStrGetLength(aStr);
    // ENOENT says that aFrom did not occur in the range and the text is unchanged.
    return sChanged ? VQP_RC_SUCCESS : ENOENT;
}

// Maps the bytes one for one through aChange, so the length stays valid and no buffer has to grow.
static vqp_rc_t vqpStrChangeCase(vqp_str_t *aStr, unsigned char (*aChange)(unsigned char))
{
    if (aStr == nullptr) {
        return EINVAL;
    }
    vqp_rc_t sRc = vqpStrCheckWritable(aStr);
    if (sRc != VQP_RC_SUCCESS) {
        return sRc;
    }
    int32_t sLength = vqpStrGetLength(aStr);
    for (int32_t i = 0; i < sLength; i++) {
        aStr->mString[i] = (char)aChange((unsigned char)aStr->mString[i]);
    }
    return VQP_RC_SUCCESS;
}

vqp_rc_t vqpStrUpper(vqp_str_t *aStr)
{
    return vqpStrChangeCase(aStr, vqpCharToUpper);
}

vqp_rc_t vqpStrLower(vqp_str_t *aStr)
{
    return vqpStrChangeCase(aStr, vqpCharToLower);
}

// ---------------------------------------------------------------------------------
// Integer parsing.

static int32_t vqpStrDigitValue(char aChr)
{
    if (aChr >= '0' && aChr <= '9') {
        return aChr - '0';
    }
    if (aChr >= 'A' && aChr <= 'Z') {
        return aChr - 'A' + 10;
    }
    if (aChr >= 'a' && aChr <= 'z') {
        return aChr - 'a' + 10;
    }
    // Higher than any base allowed, so the digit loop stops at this character whatever the base
    // is.
    return 255;
}

static bool vqpStrIsSpace(char aChr)
{
    return aChr == ' ' || (aChr >= 0x09 && aChr <= 0x0D);
}

// Parses optional white space, a sign, an optional hex prefix and digits. The sign goes to aSign
// and aValue holds the magnitude alone, so the caller must combine them and check the signed
// range. aEndIndex may be null; otherwise it receives the index of the first character not used.
vqp_rc_t vqpStrToInteger(vqp_str_t *aStr, int32_t *aSign, uint64_t *aValue, int32_t *aEndIndex,
                         int32_t aStart, int32_t aBase)
{
    if (aSign == nullptr || aStr == nullptr || aValue == nullptr) {
        return EFAULT;
    }
    if (aStr->mString == nullptr) {
        return EINVAL;
    }
    *aSign = 1;
    *aValue = 0;
    int32_t sLength = vqpStrGetLength(aStr);
    int32_t i = 0;
    // A negative start means the beginning of the text.
    if (aStart >= 0) {
        if (aStart >= sLength) {
            if (aEndIndex != nullptr) {
                *aEndIndex = 0;
            }
            return EINVAL;
        }
        i = aStart;
    }
    if (aBase != 0 && (aBase < 2 || aBase > 36)) {
        return EINVAL;
    }
    const char *sText = aStr->mString;
    while (i < sLength && vqpStrIsSpace(sText[i])) {
        i++;
    }
    if (i < sLength && sText[i] == '+') {
        i++;
    } else if (i < sLength && sText[i] == '-') {
        *aSign = -1;
        i++;
    }
    // Both characters must lie inside the text. The prefix is skipped for base 16 or when base 0
    // leaves the choice to the text; in other bases parsing just begins at the 0.
    bool sHexPrefix = i + 1 < sLength && sText[i] == '0' && (sText[i + 1] == 'x' || sText[i + 1] == 'X');
    uint64_t sBase = (uint64_t)aBase;
    if (aBase == 0) {
        if (sHexPrefix) {
            sBase = 16;
            i += 2;
        } else {
            // The leading 0 is not skipped: it counts as a digit, so a lone 0 parses as zero
            // instead of failing for want of digits.
            sBase = (i < sLength && sText[i] == '0') ? 8 : 10;
        }
    } else if (aBase == 16 && sHexPrefix) {
        i += 2;
    }
    const uint64_t sQuot = UINT64_MAX / sBase;
    const uint64_t sRem = UINT64_MAX % sBase;
    vqp_rc_t sRc = VQP_RC_SUCCESS;
    bool sAnyDigit = false;
    uint64_t sValue = 0;
    for (; i < sLength; i++) {
        uint64_t sDigit = (uint64_t)vqpStrDigitValue(sText[i]);
        if (sDigit >= sBase) {
            break;
        }
        // Checked before multiplying, because unsigned arithmetic would wrap silently. In base 10
        // the quotient is 1844674407370955161 and the remainder 5, so after those 19 digits a 5
        // still fits and a 6 gives ERANGE. aValue then keeps what was read before that digit.
        if (sValue > sQuot || (sValue == sQuot && sDigit > sRem)) {
            sRc = ERANGE;
            break;
        }
        sValue = sValue * sBase + sDigit;
        sAnyDigit = true;
    }
    *aValue = sValue;
    // Nothing but space, sign or prefix is not a number. aEndIndex is left as it was.
    if (!sAnyDigit) {
        return EINVAL;
    }
    if (aEndIndex != nullptr) {
        *aEndIndex = i;
    }
    return sRc;
}

// ---------------------------------------------------------------------------------
// Comparison.

static int vqpStrCompareBytes(char aLeft, char aRight, int32_t aFlags)
{
    if ((aFlags & VQP_STR_CASE_INSENSITIVE) != 0) {
        aLeft = (char)vqpCharToLower((unsigned char)aLeft);
        aRight = (char)vqpCharToLower((unsigned char)aRight);
    }
    // Compares as unsigned bytes, so those above 127 sort behind ASCII: 0xE9 against z gives 233 -
    // 122 = 111, not a negative number.
    return (int)(unsigned char)aLeft - (int)(unsigned char)aRight;
}

// Orders two strings by bytes: negative, zero or positive. A null record, a missing buffer and an
// empty text all count as empty, equal to each other and before any other text.
int vqpStrCmp(vqp_str_t *aStr1, vqp_str_t *aStr2, int32_t aFlags)
{
    int32_t sLen1 = aStr1 != nullptr ? vqpStrGetLength(aStr1) : 0;
    int32_t sLen2 = aStr2 != nullptr ? vqpStrGetLength(aStr2) : 0;
    bool sEmpty1 = aStr1 == nullptr || aStr1->mString == nullptr || sLen1 == 0;
    bool sEmpty2 = aStr2 == nullptr || aStr2->mString == nullptr || sLen2 == 0;
    if (sEmpty1) {
        return sEmpty2 ? 0 : -1;
    }
    if (sEmpty2) {
        return 1;
    }
    for (int32_t i = 0;; i++) {
        // Here one text has run out with no difference so far, so the shorter one comes first: ab
        // against abc stops at index 2 and gives -1.
        if (i == sLen1) {
            return i < sLen2 ? -1 : 0;
        }
        if (i == sLen2) {
            return 1;
        }
        int sDiff = vqpStrCompareBytes(aStr1->mString[i], aStr2->mString[i], aFlags);
        if (sDiff != 0) {
            return sDiff;
        }
        // Both hold a zero byte here, which ends the comparison as equal even if the recorded
        // lengths go further.
        if (aStr1->mString[i] == '\0') {
            return 0;
        }
    }
}

int vqpStrCmpCString(vqp_str_t *aStr, const char *aText, int32_t aFlags)
{
    int32_t sLength = aStr != nullptr ? vqpStrGetLength(aStr) : 0;
    bool sTextEmpty = aText == nullptr || aText[0] == '\0';
    if (aStr == nullptr || aStr->mString == nullptr) {
        return sTextEmpty ? 0 : -1;
    }
    if (aText == nullptr) {
        return sLength != 0 ? 1 : 0;
    }
    if (sLength == 0) {
        return sTextEmpty ? 0 : -1;
    }
    for (int32_t i = 0; i < sLength; i++) {
        int sDiff = vqpStrCompareBytes(aStr->mString[i], aText[i], aFlags);
        if (sDiff != 0) {
            return sDiff;
        }
        if (aText[i] == '\0') {
            return 0;
        }
    }
    // Reading this byte stays within aText: the loop matched sLength bytes without meeting its
    // terminator. Anything left makes aText the longer one.
    return aText[sLength] != '\0' ? -1 : 0;
}

// ---------------------------------------------------------------------------------
// Search.

// The candidate positions, from aFirst stepping by aStep while in 0..aLast; false when
// the arguments are out of range.
static vqp_rc_t vqpStrSearchRange(int32_t aFrom, int32_t aLength, int32_t aLast, int32_t aFlags,
                                  int32_t *aFirst, int32_t *aStep)
{
    // aFrom is the position just before the first candidate, so passing the last hit finds the
    // next one and -1 starts at the beginning.
    if ((aFlags & VQP_STR_SEARCH_BACKWARD) == 0) {
        if (aFrom < -1) {
            return EINVAL;
        }
        *aFirst = aFrom + 1;
        *aStep = 1;
    } else {
        if (aFrom > aLength) {
            return EINVAL;
        }
        *aFirst = aFrom == -1 ? aLast : (aFrom - 1 < aLast ? aFrom - 1 : aLast);
        *aStep = -1;
    }
    return VQP_RC_SUCCESS;
}

// The loop all finders share. aMatch gets a pointer with at least aMatchLength characters of text
// behind it, so it needs no bounds check of its own. aIndex is written only on a hit; ENOENT means
// there was none.
template <typename Match>
static vqp_rc_t vqpStrSearch(vqp_str_t *aStr, int32_t *aIndex, int32_t aFrom, int32_t aFlags,
                             int32_t aMatchLength, Match aMatch)
{
    if (aStr == nullptr) {
        return EINVAL;
    }
    if (aIndex == nullptr) {
        return EFAULT;
    }
    int32_t sLength = vqpStrGetLength(aStr);
    // Negative when the pattern is longer than the text, and then the loop below never runs.
    int32_t sLast = sLength - aMatchLength;
    int32_t sFirst = 0;
    int32_t sStep = 1;
    vqp_rc_t sRc = vqpStrSearchRange(aFrom, sLength, sLast, aFlags, &sFirst, &sStep);
    if (sRc != VQP_RC_SUCCESS) {
        return sRc;
    }
    if (aStr->mString == nullptr || sLength == 0) {
        return ENOENT;
    }
    for (int32_t i = sFirst; i >= 0 && i <= sLast; i += sStep) {
        if (aMatch(aStr->mString + i)) {
            *aIndex = i;
            return VQP_RC_SUCCESS;
        }
    }
    return ENOENT;
}

vqp_rc_t vqpStrFindChar(vqp_str_t *aStr, char aChr, int32_t *aIndex, int32_t aFrom, int32_t aFlags)
{
    return vqpStrSearch(aStr, aIndex, aFrom, aFlags, 1, [&](const char *aAt) {
        return vqpStrCompareBytes(*aAt, aChr, aFlags) == 0;
    });
}

vqp_rc_t vqpStrFindCharSet(vqp_str_t *aStr, const char *aSet, int32_t *aIndex, int32_t aFrom, int32_t aFlags)
{
    if (aSet == nullptr) {
        return EINVAL;
    }
    // Wraps the set in a constant record, so that vqpStrFindChar can test membership. Each
    // candidate position searches the set anew, so the cost grows with text length times set size.
    vqp_str_t sSet = VQP_STR_INIT_CONST(aSet);
    // The direction flag concerns the text only. Within the set just the case rule matters.
    int32_t sSetFlags = aFlags & VQP_STR_CASE_INSENSITIVE;
    return vqpStrSearch(aStr, aIndex, aFrom, aFlags, 1, [&](const char *aAt) {
        int32_t sIgnored = 0;
        return vqpStrFindChar(&sSet, *aAt, &sIgnored, -1, sSetFlags) == VQP_RC_SUCCESS;
    });
}

vqp_rc_t vqpStrFindCString(vqp_str_t *aStr, const char *aText, int32_t *aIndex, int32_t aFrom, int32_t aFlags)
{
    // An empty pattern would match everywhere, so it is refused instead of reporting a meaningless
    // position.
    if (aText == nullptr || aText[0] == '\0') {
        return EINVAL;
    }
    size_t sTextLength = strnlen(aText, INT32_MAX);
    return vqpStrSearch(aStr, aIndex, aFrom, aFlags, (int32_t)sTextLength, [&](const char *aAt) {
        // Stays inside the text, because the search offers only positions with sTextLength
        // characters left.
        for (size_t i = 0; i < sTextLength; i++) {
            if (vqpStrCompareBytes(aAt[i], aText[i], aFlags) != 0) {
                return false;
            }
        }
        return true;
    });
}
