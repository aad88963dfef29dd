// The conversion dispatcher and the steps its cells share: bounded copies, the text copy
// with the pending tail of a cut character, the terminators, text-to-integer parsing,
// the numeric-literal check, hexadecimal dumps and the first-bit reader.

#include "ul/uln/ulnConv.h"

#include <cerrno>
#include <cstring>

#include "core/vqe/vqe.h"
#include "ul/uln/uln.h"
#include "ul/uln/ulnCharSet.h"

namespace {

// NULL delivered: the length (when separate) 0, the indicator -1, or 22002 and the
// column failed when there is no indicator: the value is lost, the row must not read
// as a success.
void ulnConvStoreNull(ulnFnContext *aFnContext, ulnAppBuffer *aAppBuffer, const ulnColumn *aColumn,
                      uint16_t aRowNumber, const ulnIndLenPtrPair *aIndLenPair)
{
    // When both pointers are the same, the field must end up holding SQL_NULL_DATA, so the 0 is
    // written only to a separate length.
    if (aIndLenPair->mLengthPtr != nullptr && aIndLenPair->mLengthPtr != aIndLenPair->mIndicatorPtr) {
        *aIndLenPair->mLengthPtr = 0;
    }
    if (aIndLenPair->mIndicatorPtr != nullptr) {
        *aIndLenPair->mIndicatorPtr = SQL_NULL_DATA;
    } else {
        ulnErrorExtended(aFnContext, aRowNumber, aColumn->mColumnNumber, ULN_EI_22002_INDICATOR);
        aAppBuffer->mColumnStatus = ULN_CONV_STATUS_FAILED;
    }
}

// High selects the upper or lower four bits of the index, and T the width of the stored character.
// For the byte 0x3A the high table holds '3' and the low table 'A'.
template <typename T, bool High> constexpr std::array<T, 256> hexTable()
{
    constexpr char sDigits[] = "0123456789ABCDEF";
    std::array<T, 256> sTable{};
    for (uint32_t i = 0; i < 256; i++) {
        sTable[i] = static_cast<T>(sDigits[High ? (i >> 4) : (i & 0xF)]);
    }
    return sTable;
}

template <typename T> constexpr std::array<T, 16> nibbleTable()
{
    constexpr char sDigits[] = "0123456789ABCDEF";
    std::array<T, 16> sTable{};
    for (uint32_t i = 0; i < 16; i++) {
        sTable[i] = static_cast<T>(sDigits[i]);
    }
    return sTable;
}

inline bool isBlank(char aChar) { return aChar == ' ' || aChar == '\t'; }
inline bool isDigit(char aChar) { return aChar >= '0' && aChar <= '9'; }

}  // namespace

const std::array<uint8_t, 256>  ulnConvByteToCharTableHIGH = hexTable<uint8_t, true>();
const std::array<uint8_t, 256>  ulnConvByteToCharTableLOW = hexTable<uint8_t, false>();
const std::array<uint16_t, 256> ulnConvByteToWCharTableHIGH = hexTable<uint16_t, true>();
const std::array<uint16_t, 256> ulnConvByteToWCharTableLOW = hexTable<uint16_t, false>();
const std::array<uint8_t, 16>   ulnConvNibbleToCharTable = nibbleTable<uint8_t>();
const std::array<uint16_t, 16>  ulnConvNibbleToWCharTable = nibbleTable<uint16_t>();

/* ---- dispatch ---- */

int32_t ulnConvert(ulnFnContext *aFnContext, ulnAppBuffer *aAppBuffer, ulnColumn *aColumn, uint16_t aRowNumber,
                   ulnIndLenPtrPair *aIndLenPair)
{
    // Every outcome below returns 0. A failed column is signalled through mColumnStatus and the
    // diagnostics, so a caller must look there and not at the return value.
    ulnConvFilter sFilter = ulnConvGetFilter(aAppBuffer->mCTYPE, aColumn->mMTYPE);
    ulnLengthPair sLength = {0, 0};
    if (sFilter == nullptr) {
        ulnErrorExtended(aFnContext, aRowNumber, aColumn->mColumnNumber, ULN_EI_07006_RESTRICTED);
        aAppBuffer->mColumnStatus = ULN_CONV_STATUS_FAILED;
        return 0;
    }
    // A data length of -1 marks a NULL column, which is settled here without running the
    // conversion.
    if (aColumn->mDataLength == -1) {
        ulnConvStoreNull(aFnContext, aAppBuffer, aColumn, aRowNumber, aIndLenPair);
        return 0;
    }
    if (sFilter(aFnContext, aAppBuffer, aColumn, &sLength, aRowNumber) != 0) {
        aAppBuffer->mColumnStatus = ULN_CONV_STATUS_FAILED;
        return 0;
    }
    // Without a known total there is nothing to compare against, so the position is kept and the
    // marker itself goes out as the length.
    if (sLength.mNeeded != ULN_CONV_NO_TOTAL) {
        // The value has been delivered completely, so the read position and the pending tail are
        // reset for the next read. With 5 written of 12 needed both stay, and the next call
        // continues from there.
        if (sLength.mWritten >= sLength.mNeeded) {
            aColumn->mGDPosition = 0;
            aColumn->mRemainTextLen = 0;
        }
        // A needed length of 0 is delivered as NULL too, not only the -1 that ulncNULL sets.
        if (sLength.mNeeded == -1 || sLength.mNeeded == 0) {
            ulnConvStoreNull(aFnContext, aAppBuffer, aColumn, aRowNumber, aIndLenPair);
            return 0;
        }
    }
    if (aIndLenPair->mLengthPtr != nullptr) {
        *aIndLenPair->mLengthPtr = sLength.mNeeded;
    }
    // A separate indicator gets 0 for a value that is not NULL. A shared one must keep the length
    // just stored.
    if (aIndLenPair->mIndicatorPtr != nullptr && aIndLenPair->mIndicatorPtr != aIndLenPair->mLengthPtr) {
        *aIndLenPair->mIndicatorPtr = 0;
    }
    return 0;
}

int32_t ulncNULL(ULNC_FILTER_ARGS)
{
    (void)aFnContext;
    (void)aAppBuffer;
    (void)aColumn;
    (void)aRowNumber;
    // Both at -1 lead ulnConvert into its NULL branch, which writes the length and indicator; the
    // buffer is not touched.
    aLength->mWritten = -1;
    aLength->mNeeded = -1;
    return 0;
}

ulnDbc *ulnConvGetDbc(ulnFnContext *aFnContext)
{
    // Callers must be ready for a null result, which comes with the return code already set to
    // SQL_INVALID_HANDLE.
    ulnDbc *sDbc = aFnContext->mHandle.mObj != nullptr ? ulnDiagFindDbc(aFnContext->mHandle.mObj) : nullptr;
    if (sDbc == nullptr) {
        ulnSetReturnCode(aFnContext, SQL_INVALID_HANDLE);
    }
    return sDbc;
}

/* ---- byte order ---- */

void ulnConvEndian_ADJUST(uint8_t *aBytes, int32_t aLength)
{
    // Swaps neighbouring bytes in place and leaves an odd last byte alone: 01 02 03 04 05 becomes
    // 02 01 04 03 05.
    for (int32_t i = 0; i + 1 < aLength; i += 2) {
        uint8_t sFirst = aBytes[i];
        aBytes[i] = aBytes[i + 1];
        aBytes[i + 1] = sFirst;
    }
}

void ulnConvEndian_NONE(uint8_t *aBytes, int32_t aLength)
{
    (void)aBytes;
    (void)aLength;
}

// The index is the selector: 0 swaps, 1 leaves the bytes as they are.
const ulnConvEndianFunc ulnConvEndianMap[2] = {ulnConvEndian_ADJUST, ulnConvEndian_NONE};

ulnConvEndianFunc ulnConvGetEndianFunc(uint8_t aIndex)
{
    // An index outside the table falls back to no swapping instead of reading past its end.
    return aIndex < 2 ? ulnConvEndianMap[aIndex] : ulnConvEndian_NONE;
}

/* ---- copies ---- */

int32_t ulnConvCopy(uint8_t *aDest, uint32_t aDestSize, const uint8_t *aSrc, uint32_t aSrcLength)
{
    if (aDest == nullptr) {
        return 0;
    }
    uint32_t sCount = aDestSize < aSrcLength ? aDestSize : aSrcLength;
    // Skipping an empty copy keeps a null source from reaching memmove. The result is the count
    // actually copied, so a value below aSrcLength tells the caller that the data was cut.
    if (sCount > 0) {
        memmove(aDest, aSrc, sCount);
    }
    return (int32_t)sCount;
}

int32_t ulnConvCopyStr(ulnFnContext *aFnContext, const mtlModule *aSrcCharSet, const mtlModule *aDestCharSet,
                       ulnAppBuffer *aAppBuffer, ulnColumn *aColumn, const uint8_t *aSrc, int32_t aSrcLength,
                       ulnLengthPair *aLength, uint16_t aRowNumber)
{
    bool    sUtf16 = aDestCharSet->mId == ULN_CHARSET_UTF16_ID;
    int32_t sCapacity = 0;
    // The capacity leaves out one terminator unit. With no buffer it stays 0, and the call only
    // measures.
    if (aAppBuffer->mBuffer != nullptr && aAppBuffer->mBufferSize > 0) {
        if (sUtf16) {
            // An odd size cannot hold whole UTF-16 units, so the buffer's own size field is
            // rounded down: 11 becomes 10, leaving a capacity of 8.
            aAppBuffer->mBufferSize &= ~1u;
            sCapacity = aAppBuffer->mBufferSize >= 2 ? (int32_t)aAppBuffer->mBufferSize - 2 : 0;
        } else {
            sCapacity = (int32_t)aAppBuffer->mBufferSize - 1;
        }
    }

    // The converted bytes of a character the previous piece had to cut come first.
    int32_t sTail = 0;
    if (sCapacity > 0 && aColumn->mRemainTextLen > 0) {
        // The tail may itself exceed the room. With 3 pending bytes and a capacity of 2, two go
        // out, the third moves to the front of mRemainText, and the capacity drops to 0.
        sTail = (int32_t)aColumn->mRemainTextLen < sCapacity ? (int32_t)aColumn->mRemainTextLen : sCapacity;
        memcpy(aAppBuffer->mBuffer, aColumn->mRemainText, (size_t)sTail);
        aColumn->mRemainTextLen -= (uint32_t)sTail;
        memmove(aColumn->mRemainText, aColumn->mRemainText + sTail, aColumn->mRemainTextLen);
        sCapacity -= sTail;
    }

    int32_t sOffset = 0;
    int32_t sFlags = ULN_CHARSET_DEST_HOST_ORDER;
    // Other types resume at mGDPosition within the whole value. For a CLOB aSrc is read from its
    // start, and mGDPosition only counts what has been consumed.
    if (aColumn->mMTYPE != ULN_MTYPE_CLOB) {
        sOffset = (int32_t)aColumn->mGDPosition;
        sFlags |= ULN_CHARSET_MEASURE_ALL;
        // Keeps sRemain from going negative. A position equal to the length is allowed and leaves
        // 0 bytes to convert.
        if (sOffset > aSrcLength) {
            return ulnErrorExtended(aFnContext, aRowNumber, aColumn->mColumnNumber, ULN_EI_HY013_MEMORY,
                                    ULN_CONV_DATA_SIZE_MESSAGE);
        }
    }
    int32_t  sRemain = aSrcLength - sOffset;
    uint8_t *sTarget = aAppBuffer->mBuffer != nullptr ? aAppBuffer->mBuffer + sTail : nullptr;

    // Equal character sets need only a byte copy, which may split a character. UTF-16 takes the
    // converter even then, because that path is given the host byte order flag.
    if ((aSrcCharSet == aDestCharSet || aSrcCharSet->mId == aDestCharSet->mId) && !sUtf16) {
        int32_t sCount = sCapacity < sRemain ? sCapacity : sRemain;
        if (sCount > 0) {
            memmove(sTarget, aSrc + sOffset, (size_t)sCount);
        } else {
            sCount = 0;
        }
        // Needed counts what is left from this call on, not the whole value. For 25 bytes and a
        // capacity of 10, successive calls give needed 25, 15 and 5 with written 10, 10 and 5; the
        // last pair makes ulnConvert reset the position.
        aLength->mNeeded = sTail + sRemain + (int32_t)aColumn->mRemainTextLen;
        aLength->mWritten = sTail + sCount;
        aColumn->mGDPosition += (uint32_t)sCount;
        if (sCapacity > 0) {
            aColumn->mRemainTextLen = 0;
        }
        return 0;
    }

    ulnCharSet sCharSet;
    ulnCharSetInitialize(&sCharSet);
    int32_t sRc = ulnCharSetConvertUseBuffer(&sCharSet, aFnContext, nullptr, aSrcCharSet, aDestCharSet,
                                             aSrc + sOffset, sRemain, sTarget, sCapacity, sFlags);
    // A full target stops the converter without a diagnostic; that is a cut, not a failure.
    bool sFull = sCharSet.mRemainderLen > 0 || sCharSet.mWrittenLen >= sCapacity;
    if (sRc != 0 && !sFull) {
        ulnCharSetFinalize(&sCharSet);
        return -1;
    }
    aLength->mWritten = sTail + sCharSet.mWrittenLen;
    aLength->mNeeded = sTail + sCharSet.mConvertedLen + (int32_t)aColumn->mRemainTextLen;
    // The position advances in source bytes, which can differ from the bytes written. A character
    // cut at the end counts as consumed, so its unwritten bytes have to be saved below.
    aColumn->mGDPosition += (uint32_t)sCharSet.mConsumedLen;
    if (sCapacity > 0) {
        // Room left after the tail means the whole tail was delivered, so the new remainder may
        // overwrite mRemainText. With no room left, the old tail is kept for the next call.
        VQE_ASSERT(aColumn->mRemainTextLen == 0);
        aColumn->mRemainTextLen = (uint32_t)sCharSet.mRemainderLen;
        memcpy(aColumn->mRemainText, sCharSet.mRemainder, (size_t)sCharSet.mRemainderLen);
    }
    ulnCharSetFinalize(&sCharSet);
    return 0;
}

/* ---- terminators ---- */

namespace {

// Shared by both terminators: the unit is 1 or 2 bytes.
int32_t ulnConvTerminate(ulnFnContext *aFnContext, ulnAppBuffer *aAppBuffer, int32_t aNeeded, uint16_t aColumnNumber,
                         uint16_t aRowNumber, uint32_t aUnit)
{
    // ULN_CONV_NO_TOTAL is the one marker let through here; another negative length is an error.
    if (aNeeded != ULN_CONV_NO_TOTAL && aNeeded < 0) {
        return ulnErrorExtended(aFnContext, aRowNumber, aColumnNumber, ULN_EI_HY013_MEMORY,
                                ULN_CONV_DATA_SIZE_MESSAGE);
    }
    uint32_t sSize = aAppBuffer->mBufferSize;
    if (sSize > 0 && aAppBuffer->mBuffer == nullptr) {
        return -1;
    }
    // The text fits only together with its terminator, and the sum is taken in 64 bits so that it
    // cannot overflow. With a unit of 1 and a size of 6, needed 5 puts the NUL at offset 5, while
    // needed 6 counts as truncated.
    if (sSize > 0 && aNeeded != ULN_CONV_NO_TOTAL && (int64_t)sSize >= (int64_t)aNeeded + aUnit) {
        uint32_t sAt = aUnit == 2 ? ((uint32_t)aNeeded & ~1u) : (uint32_t)aNeeded;
        memset(aAppBuffer->mBuffer + sAt, 0, aUnit);
        return 0;
    }
    if (sSize >= aUnit) {
        // The terminator goes into the last whole unit. A wide buffer of 7 bytes gets it at offset
        // 4, which matches the capacity of 4 that ulnConvCopyStr computes for that size.
        uint32_t sAt = aUnit == 2 ? sSize - (sSize & 1u) - 2 : sSize - 1;
        memset(aAppBuffer->mBuffer + sAt, 0, aUnit);
    }
    // Also reached with a size of 0 or an unknown total. The call still returns 0, as truncation
    // is a warning and not a failure.
    ulnErrorExtended(aFnContext, aRowNumber, aColumnNumber, ULN_EI_01004_TRUNCATED);
    aAppBuffer->mColumnStatus = ULN_CONV_STATUS_WARNING;
    return 0;
}

}  // namespace

int32_t ulnConvCharNullTerminate(ulnFnContext *aFnContext, ulnAppBuffer *aAppBuffer, int32_t aNeeded,
                                 uint16_t aColumnNumber, uint16_t aRowNumber)
{
    return ulnConvTerminate(aFnContext, aAppBuffer, aNeeded, aColumnNumber, aRowNumber, 1);
}

int32_t ulnConvWCharNullTerminate(ulnFnContext *aFnContext, ulnAppBuffer *aAppBuffer, int32_t aNeeded,
                                  uint16_t aColumnNumber, uint16_t aRowNumber)
{
    return ulnConvTerminate(aFnContext, aAppBuffer, aNeeded, aColumnNumber, aRowNumber, 2);
}

/* ---- text parsing ---- */

int64_t ulncStrToSLong(const char *aText, char **aEnd, int32_t aBase)
{
    // The text must end in a NUL, since no length is passed. aBase must not be 0 because it
    // divides below, and only the characters 0 to 9 count as digits.
    const char *sPos = aText;
    while (isBlank(*sPos)) {
        sPos++;
    }
    bool sNegative = false;
    if (*sPos == '+' || *sPos == '-') {
        sNegative = *sPos == '-';
        sPos++;
    }
    // The negative range reaches one further. In base 10 the cutoff is 922337203685477580 for both
    // signs, and the last digit may be 7 for positive and 8 for negative numbers.
    uint64_t sLimit = sNegative ? (uint64_t)INT64_MAX + 1 : (uint64_t)INT64_MAX;
    uint64_t sCutoff = sLimit / (uint64_t)aBase;
    uint64_t sCutDigit = sLimit % (uint64_t)aBase;
    uint64_t sValue = 0;
    bool     sAny = false;
    bool     sOverflow = false;
    for (; isDigit(*sPos) && *sPos - '0' < aBase; sPos++) {
        uint64_t sDigit = (uint64_t)(*sPos - '0');
        sAny = true;
        // Tested before multiplying, so sValue never wraps. After an overflow the loop still
        // consumes digits, which leaves aEnd behind the whole number.
        if (sOverflow || sValue > sCutoff || (sValue == sCutoff && sDigit > sCutDigit)) {
            sOverflow = true;
            continue;
        }
        sValue = sValue * (uint64_t)aBase + sDigit;
    }
    if (aEnd != nullptr) {
        *aEnd = const_cast<char *>(sAny ? sPos : aText);
    }
    if (!sAny) {
        return 0;
    }
    if (sOverflow) {
        // errno is set on overflow and not cleared otherwise, so a caller that relies on it must
        // zero it first.
        errno = ERANGE;
        return sNegative ? INT64_MIN : INT64_MAX;
    }
    // Negating in unsigned arithmetic lets the magnitude of INT64_MIN through, which has no
    // positive int64_t counterpart.
    return sNegative ? (int64_t)(0 - sValue) : (int64_t)sValue;
}

bool ulncIsValidNumericLiterals(const char *aText, uint32_t aLength, uint32_t *aScale)
{
    uint32_t i = 0;
    // Reads past the end yield NUL, so looking ahead needs no bounds checks. A NUL inside the text
    // ends it as well.
    auto     sAt = [&](uint32_t aIndex) -> char { return aIndex < aLength ? aText[aIndex] : '\0'; };
    *aScale = 0;
    while (isBlank(sAt(i))) {
        i++;
    }
    if (sAt(i) == '\0') {
        return true;  // empty, or blanks only
    }
    if (sAt(i) == '+' || sAt(i) == '-') {
        i++;
        if (sAt(i) == '\0') {
            return false;
        }
    }
    bool sLeadingPoint = false;
    if (sAt(i) == '.') {
        if (sAt(i + 1) == '\0') {
            return false;
        }
        sLeadingPoint = true;
        i++;
    } else if (!isDigit(sAt(i))) {
        return false;
    }
    int64_t sFraction = 0;
    while (isDigit(sAt(i))) {
        sFraction += sLeadingPoint ? 1 : 0;
        i++;
    }
    // A second point is refused, but a trailing one is accepted: "5." is valid with no fraction
    // digits.
    if (sAt(i) == '.') {
        if (sLeadingPoint) {
            return false;
        }
        i++;
        while (isDigit(sAt(i))) {
            sFraction++;
            i++;
        }
    }
    int64_t sExponent = 0;
    if (sAt(i) == 'e' || sAt(i) == 'E') {
        i++;
        bool sNegativeExponent = false;
        if (sAt(i) == '+' || sAt(i) == '-') {
            sNegativeExponent = sAt(i) == '-';
            i++;
            if (sAt(i) == '\0') {
                return false;
            }
        } else if (!isDigit(sAt(i))) {
            return false;
        }
        while (isDigit(sAt(i))) {
            // Stops growing once it reaches 1000000000, so it is at most 9999999999 and cannot
            // overflow. Further digits are still consumed, so they do not fail the end check.
            if (sExponent < 1000000000) {
                sExponent = sExponent * 10 + (sAt(i) - '0');
            }
            i++;
        }
        if (sNegativeExponent) {
            sExponent = -sExponent;
        }
    }
    while (isBlank(sAt(i))) {
        i++;
    }
    if (sAt(i) != '\0') {
        return false;
    }
    // The exponent shifts the decimal point: "12.345e1" gives 3 - 1 = 2 and "1e-3" gives 0 + 3 =
    // 3. "1.5E4" would be negative and is reported as 0.
    int64_t sScale = sFraction - sExponent;
    *aScale = sScale > 0 ? (sScale > UINT32_MAX ? UINT32_MAX : (uint32_t)sScale) : 0;
    return true;
}

/* ---- dumps and bits ---- */

int32_t ulnConvDumpAsChar(uint8_t *aDest, uint32_t aDestSize, const uint8_t *aSrc, uint32_t aCount)
{
    // Reserves one byte for a terminator that the caller has to write. A size of 6 with 4 source
    // bytes is cut to (6 - 1) / 2 = 2 bytes, so 4 characters are written and 4 is returned.
    if ((uint64_t)aDestSize < 2 * (uint64_t)aCount + 1) {
        aCount = aDestSize == 0 ? 0 : (aDestSize - 1) / 2;
    }
    for (uint32_t i = 0; i < aCount; i++) {
        aDest[2 * i] = ulnConvByteToCharTableHIGH[aSrc[i]];
        aDest[2 * i + 1] = ulnConvByteToCharTableLOW[aSrc[i]];
    }
    return (int32_t)(2 * aCount);
}

int32_t ulnConvDumpAsWChar(uint8_t *aDest, uint32_t aDestSize, const uint8_t *aSrc, uint32_t aCount)
{
    // Each source byte takes 4 bytes of output and the terminator 2, so 6 is the smallest useful
    // size. A size of 15 fits 3 source bytes. Testing first keeps the subtraction from wrapping.
    uint32_t sFits = aDestSize < 6 ? 0 : (aDestSize - 2) / 4;
    if (aCount > sFits) {
        aCount = sFits;
    }
    for (uint32_t i = 0; i < aCount; i++) {
        uint16_t sHigh = ulnConvByteToWCharTableHIGH[aSrc[i]];
        uint16_t sLow = ulnConvByteToWCharTableLOW[aSrc[i]];
        // Copied bytewise because aDest is a byte pointer that need not be aligned for 16-bit
        // stores.
        memcpy(aDest + 4 * i, &sHigh, 2);
        memcpy(aDest + 4 * i + 2, &sLow, 2);
    }
    return (int32_t)(4 * aCount);
}

// The first bit is the most significant one: 0x80 gives 1 and 0x7F gives 0. At least one byte must
// be present.
uint8_t ulnConvBitToUChar(const uint8_t *aBytes) { return (uint8_t)(aBytes[0] >> 7); }

/* ---- SQLColAttribute's state check ---- */

// Only SQL_DESC_COUNT may be asked of a statement that returns no rows;
// the call context's argument points to the 16-bit field identifier.
int32_t ulnSFID_06(ulnFnContext *aFnContext)
{
    // The check belongs to state entry; at exit there is nothing left to refuse.
    if (!ulnStateAtEntry(aFnContext)) {
        return 0;
    }
    const uint16_t *sField = static_cast<const uint16_t *>(aFnContext->mArgs);
    // A missing field identifier is treated like any other field and refused with 07005.
    if (sField != nullptr && *sField == SQL_DESC_COUNT) {
        return 0;
    }
    ulnError(aFnContext, ULN_EI_07005_NOT_CURSOR);
    return -1;
}
