// The cells of the CHAR row (narrow text in the client character set) and the WCHAR row
// (UTF-16 in little-endian units). Each produces the text of one value, delivers what
// fits from the piece position, terminates it and keeps the piece position for the
// next SQLGetData call. One template per source family serves both rows.

#include <charconv>
#include <cstring>

#include "core/vqp/vqp.h"
#include "mt/mtcd/mtd.h"
#include "ul/uln/uln.h"
#include "ul/uln/ulnCharSet.h"
#include "ul/uln/ulnConvCells.h"
#include "ul/uln/ulnConvNumeric.h"
#include "ul/uln/ulnConvText.h"

namespace {

// What differs between the two rows.
struct ulncNarrow {
    static constexpr bool     kWide = false;
    // Bytes of one character unit, and so of the terminator too. The templates multiply by it to
    // turn unit counts into the byte counts of mWritten and mNeeded.
    static constexpr uint32_t kUnit = 1;
    static const mtlModule *target(const ulnDbc *aDbc) { return aDbc->mClientLangModule; }
    // Hands over mNeeded but not mWritten, so a cell must have set mNeeded before it calls this.
    static int32_t terminate(ULNC_FILTER_ARGS)
    {
        return ulnConvCharNullTerminate(aFnContext, aAppBuffer, aLength->mNeeded, aColumn->mColumnNumber, aRowNumber);
    }
    // Characters that fit before the terminator.
    static int32_t room(const ulnAppBuffer *aAppBuffer)
    {
        // The cast comes before the subtraction so that a size of 0 gives -1 and not a huge
        // unsigned count. ulncFromElements then copies nothing, because its loop does not start
        // and its test for a positive count fails.
        return aAppBuffer->mBuffer == nullptr ? 0 : (int32_t)aAppBuffer->mBufferSize - 1;
    }
    static void put(uint8_t *aBuffer, int32_t aIndex, uint8_t aChar) { aBuffer[aIndex] = aChar; }
};

// Carries the same member names as ulncNarrow because the templates take either one as W. A member
// that a shared template starts to use has to exist in both.
struct ulncWide {
    static constexpr bool     kWide = true;
    static constexpr uint32_t kUnit = 2;
    static const mtlModule *target(const ulnDbc *aDbc) { return aDbc->mWcharLangModule; }
    static int32_t terminate(ULNC_FILTER_ARGS)
    {
        return ulnConvWCharNullTerminate(aFnContext, aAppBuffer, aLength->mNeeded, aColumn->mColumnNumber,
                                         aRowNumber);
    }
    static int32_t room(const ulnAppBuffer *aAppBuffer)
    {
        // Counts 2-byte units, with one kept back for the terminator. A 10-byte buffer holds 4
        // characters; a 7-byte buffer gives 5 / 2 = 2, and with the terminator 6 bytes are used.
        // Size 0 gives -1 and size 1 gives 0, so neither takes a character.
        return aAppBuffer->mBuffer == nullptr ? 0 : ((int32_t)aAppBuffer->mBufferSize - 2) / 2;
    }
    static void put(uint8_t *aBuffer, int32_t aIndex, uint8_t aChar)
    {
        // The character is widened to one unit in host byte order. The application's buffer may
        // start at an odd address, so the unit is copied bytewise with memcpy instead of being
        // stored through a uint16_t pointer. aIndex counts units, hence the factor 2.
        uint16_t sUnit = aChar;
        memcpy(aBuffer + 2 * aIndex, &sUnit, 2);
    }
};

// Forwards the parameters by the names that ULNC_FILTER_ARGS gives them, so it works just in
// functions declared with that macro and has to follow any change to its list or order.
#define ULNC_PASS aFnContext, aAppBuffer, aColumn, aLength, aRowNumber

// Text from a source module into the row's target, then the terminator.
template <class W>
int32_t ulncTextCopy(ULNC_FILTER_ARGS, const mtlModule *aSource, const uint8_t *aText, int32_t aTextLength)
{
    ulnDbc *sDbc = ulnConvGetDbc(aFnContext);
    if (sDbc == nullptr) {
        return -1;
    }
    // The copy works from the piece position and fills in the lengths, so it has to come before
    // the terminator step, which reads mNeeded. When it fails, the cell returns without
    // terminating the buffer.
    if (ulnConvCopyStr(aFnContext, aSource, W::target(sDbc), aAppBuffer, aColumn, aText, aTextLength, aLength,
                       aRowNumber) != 0) {
        return -1;
    }
    return W::terminate(ULNC_PASS);
}

template <class W> int32_t ulncFromChar(ULNC_FILTER_ARGS)
{
    ulnDbc *sDbc = ulnConvGetDbc(aFnContext);
    return sDbc == nullptr ? -1
                           : ulncTextCopy<W>(ULNC_PASS, sDbc->mDatabaseLangModule, aColumn->mBuffer,
                                             aColumn->mDataLength);
}

// Differs from ulncFromChar in the source character set alone: the column's bytes are read in the
// national set instead of the database set. Mixing up the two would misread any text whose
// encoding differs between them.
template <class W> int32_t ulncFromNchar(ULNC_FILTER_ARGS)
{
    ulnDbc *sDbc = ulnConvGetDbc(aFnContext);
    return sDbc == nullptr ? -1
                           : ulncTextCopy<W>(ULNC_PASS, sDbc->mNationalLangModule, aColumn->mBuffer,
                                             aColumn->mDataLength);
}

// Numbers are rebuilt on every call; the piece position indexes their text.
template <class W> int32_t ulncFromNumberText(ULNC_FILTER_ARGS, const char *aText, int32_t aTextLength)
{
    // The digits are passed off as text in the database character set, so numbers share the
    // conversion, cutting and piece handling of CHAR columns.
    ulnDbc *sDbc = ulnConvGetDbc(aFnContext);
    return sDbc == nullptr ? -1
                           : ulncTextCopy<W>(ULNC_PASS, sDbc->mDatabaseLangModule,
                                             reinterpret_cast<const uint8_t *>(aText), aTextLength);
}

template <class W, typename S> int32_t ulncFromInteger(ULNC_FILTER_ARGS)
{
    S    sValue = ulncColumnValue<S>(aColumn);
    char sText[24];
    // The longest result, -9223372036854775808, has 20 characters, so 24 bytes suffice and the
    // error code needs no test. to_chars writes no terminator, which is why the length is taken
    // from the end pointer.
    auto sResult = std::to_chars(sText, sText + sizeof(sText), (int64_t)sValue);
    return ulncFromNumberText<W>(ULNC_PASS, sText, (int32_t)(sResult.ptr - sText));
}

template <class W, typename S> int32_t ulncFromReal(ULNC_FILTER_ARGS)
{
    S       sValue = ulncColumnValue<S>(aColumn);
    char    sText[ULNC_NUMBER_TEXT_SIZE];
    // A float column goes to its own formatter and is not widened to double first. Both branches
    // are compiled for either S, which is why both carry a cast.
    int32_t sLength = sizeof(S) == sizeof(float) ? ulncFormatReal(sText, (float)sValue)
                                                 : ulncFormatDouble(sText, (double)sValue);
    return ulncFromNumberText<W>(ULNC_PASS, sText, sLength);
}

template <class W> int32_t ulncFromNumeric(ULNC_FILTER_ARGS)
{
    const cmtNumeric *sNumeric = reinterpret_cast<const cmtNumeric *>(aColumn->mBuffer);
    uint8_t           sDigits[ULNC_DECIMAL_DIGITS_PRINT];
    ulncNumeric       sDecimal;
    // The accumulator works on sDigits, set up here for base 10 in big-endian order. The array
    // lives on this stack frame, so sDecimal must not outlive the call.
    ulncNumericInitialize(&sDecimal, 10, ULNC_ENDIAN_BIG, sDigits, sizeof(sDigits));
    if (ulncCmtNumericToDecimal(sNumeric, &sDecimal) != 0) {
        return ulnErrorExtended(aFnContext, aRowNumber, aColumn->mColumnNumber, ULN_EI_22003_NUMERIC_RANGE);
    }
    int32_t sResult[2] = {0, 0};
    if constexpr (W::kWide) {
        // The capacity is passed in 2-byte units, while sResult comes back in bytes: first those
        // written, then those needed. The piece position counts characters, so 12 bytes written
        // move it by 6. The narrow branch needs no such division. The printer gets the piece
        // position itself, so this path does not go through ulncTextCopy.
        ulncDecimalPrintW(&sDecimal, reinterpret_cast<uint16_t *>(aAppBuffer->mBuffer), aAppBuffer->mBufferSize / 2,
                          aColumn->mGDPosition, sResult);
        aColumn->mGDPosition += (uint32_t)sResult[0] / 2;
    } else {
        ulncDecimalPrint(&sDecimal, reinterpret_cast<char *>(aAppBuffer->mBuffer), aAppBuffer->mBufferSize,
                         aColumn->mGDPosition, sResult);
        aColumn->mGDPosition += (uint32_t)sResult[0];
    }
    aLength->mWritten = sResult[0];
    aLength->mNeeded = sResult[1];
    return W::terminate(ULNC_PASS);
}

template <class W> int32_t ulncFromBit(ULNC_FILTER_ARGS)
{
    // With no buffer, or one shorter than a unit, the digit is skipped but mNeeded is still set
    // below, to 1 byte narrow or 2 bytes wide.
    if (aAppBuffer->mBuffer != nullptr && aAppBuffer->mBufferSize >= W::kUnit) {
        W::put(aAppBuffer->mBuffer, 0, (uint8_t)('0' + ulnConvBitToUChar(aColumn->mBuffer)));
        aLength->mWritten = W::kUnit;
    }
    aLength->mNeeded = W::kUnit;
    return W::terminate(ULNC_PASS);
}

// One digit per element (bit or nibble) of the value, from the element at the piece
// position; aDigit gives the digit of element i.
template <class W, typename D> int32_t ulncFromElements(ULNC_FILTER_ARGS, D aDigit)
{
    // mPrecision is the value's length in elements, not bytes. The subtraction is done in signed
    // 64 bits so that a position beyond the end shows as negative and becomes 0 instead of
    // wrapping.
    int64_t sRemain = (int64_t)aColumn->mPrecision - aColumn->mGDPosition;
    if (sRemain < 0) {
        sRemain = 0;
    }
    // Taken before the position moves, so it covers this piece and what follows. For 12 bits and
    // an 8-byte narrow buffer, the first call needs 12, writes 7 and moves the position to 7; the
    // second needs 5 and writes 5. The same buffer in wide form needs 24 bytes at first and writes
    // 3 units, 6 bytes.
    aLength->mNeeded = (int32_t)(sRemain * W::kUnit);
    int32_t sCount = W::room(aAppBuffer);
    if (sCount > sRemain) {
        sCount = (int32_t)sRemain;
    }
    for (int32_t i = 0; i < sCount; i++) {
        // The digit is looked up by its index in the whole value, but stored by its index in this
        // piece.
        W::put(aAppBuffer->mBuffer, i, aDigit(aColumn->mGDPosition + (uint32_t)i));
    }
    if (sCount > 0) {
        aColumn->mGDPosition += (uint32_t)sCount;
        aLength->mWritten = sCount * (int32_t)W::kUnit;
    }
    return W::terminate(ULNC_PASS);
}

template <class W> int32_t ulncFromVarbit(ULNC_FILTER_ARGS)
{
    const uint8_t *sBits = aColumn->mBuffer;
    return ulncFromElements<W>(ULNC_PASS, [sBits](uint32_t aBit) {
        // Bits are numbered from the most significant end of each byte: bit 0 is the top bit of
        // byte 0, and bit 10 lies in byte 1 and is shifted down by 7 - 2 = 5.
        return (uint8_t)('0' + ((sBits[aBit / 8] >> (7 - aBit % 8)) & 1));
    });
}

template <class W> int32_t ulncFromNibble(ULNC_FILTER_ARGS)
{
    const uint8_t *sNibbles = aColumn->mBuffer;
    return ulncFromElements<W>(ULNC_PASS, [sNibbles](uint32_t aNibble) {
        uint8_t sByte = sNibbles[aNibble / 2];
        // The high nibble comes first: nibble 2 is the upper half of byte 1 and nibble 3 its lower
        // half.
        return ulnConvNibbleToCharTable[aNibble % 2 == 0 ? sByte >> 4 : sByte & 0xF];
    });
}

template <class W> int32_t ulncFromBytes(ULNC_FILTER_ARGS)
{
    // Here the piece position counts source bytes, each of which becomes two digits. A position
    // beyond the data is reported as an error, whereas ulncFromElements takes it as nothing left.
    int64_t sRemain = (int64_t)aColumn->mDataLength - aColumn->mGDPosition;
    if (sRemain < 0) {
        return ulnErrorExtended(aFnContext, aRowNumber, aColumn->mColumnNumber, ULN_EI_HY013_MEMORY,
                                ULN_CONV_DATA_SIZE_MESSAGE);
    }
    aLength->mNeeded = (int32_t)(sRemain * 2 * W::kUnit);
    if (aAppBuffer->mBuffer != nullptr && aAppBuffer->mBufferSize > 0) {
        const uint8_t *sFrom = aColumn->mBuffer + aColumn->mGDPosition;
        int32_t        sWritten = W::kWide ? ulnConvDumpAsWChar(aAppBuffer->mBuffer, aAppBuffer->mBufferSize, sFrom,
                                                                (uint32_t)sRemain)
                                           : ulnConvDumpAsChar(aAppBuffer->mBuffer, aAppBuffer->mBufferSize, sFrom,
                                                               (uint32_t)sRemain);
        // The zero unit is set right behind the digits because W::terminate is not told where they
        // end. It is left out when the digits leave no room for a whole unit.
        if ((uint32_t)sWritten + W::kUnit <= aAppBuffer->mBufferSize) {
            memset(aAppBuffer->mBuffer + sWritten, 0, W::kUnit);
        }
        aLength->mWritten = sWritten;
        // Converts bytes written back into source bytes: 2 per source byte narrow, 4 wide. Twelve
        // bytes written thus advance the position by 6 or by 3.
        aColumn->mGDPosition += (uint32_t)sWritten / (2 * W::kUnit);
    }
    return W::terminate(ULNC_PASS);
}

// A text produced whole (date, interval): delivered from the piece position, counted in
// characters of the produced text.
template <class W> int32_t ulncDeliverProduced(ULNC_FILTER_ARGS, const char *aText, int32_t aTextLength)
{
    const uint8_t *sText = reinterpret_cast<const uint8_t *>(aText);
    int32_t        sTextLength = aTextLength;
    ulnCharSet     sCharSet;
    // Initialized for both rows, though the wide row alone converts, so that every way out can
    // finalize it without a case distinction. A new early return has to do the same.
    ulnCharSetInitialize(&sCharSet);
    if constexpr (W::kWide) {
        ulnDbc *sDbc = ulnConvGetDbc(aFnContext);
        if (sDbc == nullptr || ulnCharSetConvert(&sCharSet, aFnContext, nullptr, sDbc->mClientLangModule,
                                                 sDbc->mWcharLangModule, aText, aTextLength,
                                                 ULN_CHARSET_DEST_HOST_ORDER) != 0) {
            ulnCharSetFinalize(&sCharSet);
            return -1;
        }
        sText = ulnCharSetGetConvertedText(&sCharSet);
        sTextLength = ulnCharSetGetConvertedTextLen(&sCharSet);
    }
    // The position counts characters, so it is scaled to a byte offset into the produced text:
    // position 7 is byte 7 narrow and byte 14 wide.
    int64_t sFrom = (int64_t)aColumn->mGDPosition * W::kUnit;
    int64_t sRemain = sTextLength - sFrom;
    if (sRemain < 0) {
        ulnCharSetFinalize(&sCharSet);
        return ulnErrorExtended(aFnContext, aRowNumber, aColumn->mColumnNumber, ULN_EI_HY013_MEMORY,
                                ULN_CONV_DATA_SIZE_MESSAGE);
    }
    aLength->mNeeded = (int32_t)sRemain;
    int32_t sCopied = ulnConvCopy(aAppBuffer->mBuffer, aAppBuffer->mBufferSize, sText + sFrom, (uint32_t)sRemain);
    // In the wide row sText points to the converted text obtained from sCharSet, so the release
    // must wait until the copy is done.
    ulnCharSetFinalize(&sCharSet);
    if (sCopied > 0) {
        // The terminator takes the last unit of a full buffer; that unit comes again next time.
        bool sFits = sCopied == sRemain && (uint32_t)sCopied + W::kUnit <= aAppBuffer->mBufferSize;
        // Ten narrow characters into 8 bytes: 8 are copied, the last gives way to the terminator,
        // and position and mWritten become 7. The next call copies the remaining 3, which fit, and
        // the position reaches 10. A text of exactly 8 does not fit either, since 8 + 1 exceeds
        // the buffer.
        int32_t sUnits = sCopied / (int32_t)W::kUnit - (sFits ? 0 : 1);
        // Reached in the wide row when a 1-byte buffer took half a unit: 1 / 2 - 1 is -1, and the
        // position must not move backwards.
        if (sUnits < 0) {
            sUnits = 0;
        }
        aColumn->mGDPosition += (uint32_t)sUnits;
        aLength->mWritten = sFits ? sCopied : sUnits * (int32_t)W::kUnit;
    }
    return W::terminate(ULNC_PASS);
}

template <class W> int32_t ulncFromDate(ULNC_FILTER_ARGS)
{
    ulnDbc *sDbc = ulnConvGetDbc(aFnContext);
    if (sDbc == nullptr) {
        return -1;
    }
    mtdDateValue sDate = ulncColumnValue<mtdDateValue>(aColumn);
    const char  *sFormat = ulnConvDateFormat(sDbc);
    uint8_t     sText[ULNC_DATE_TEXT_SIZE + 1];
    uint32_t    sTextLength = 0;
    // The text is formed anew for each piece, so the piece position points to the right character
    // just as long as the connection's date format stays the same between calls.
    if (ulncDateToText(&sDate, sFormat, sText, sizeof(sText), &sTextLength) != 0) {
        return ulnErrorExtended(aFnContext, aRowNumber, aColumn->mColumnNumber, ULN_EI_22007_DATETIME);
    }
    return ulncDeliverProduced<W>(ULNC_PASS, reinterpret_cast<const char *>(sText), (int32_t)sTextLength);
}

template <class W> int32_t ulncFromInterval(ULNC_FILTER_ARGS)
{
    mtdIntervalValue sInterval = ulncColumnValue<mtdIntervalValue>(aColumn);
    char             sText[ULNC_NUMBER_TEXT_SIZE];
    // The interval is reduced to one double and printed as a plain number, not field by field.
    // Unlike a DOUBLE column, its text is then delivered by ulncDeliverProduced.
    int32_t sLength = ulncFormatDouble(sText, ulncIntervalToDays(&sInterval));
    return ulncDeliverProduced<W>(ULNC_PASS, sText, sLength);
}

}  // namespace

// The row's cells; VARCHAR and NVARCHAR forward to CHAR and NCHAR, BINARY and GEOMETRY
// to BYTE (narrow only).
#define ULNC_TEXT_ROW(aRow, aTarget)                                                                                \
    int32_t ulncCHAR_##aRow(ULNC_FILTER_ARGS) { return ulncFromChar<aTarget>(ULNC_PASS); }                         \
    int32_t ulncVARCHAR_##aRow(ULNC_FILTER_ARGS) { return ulncCHAR_##aRow(ULNC_PASS); }                             \
    int32_t ulncNCHAR_##aRow(ULNC_FILTER_ARGS) { return ulncFromNchar<aTarget>(ULNC_PASS); }                       \
    int32_t ulncNVARCHAR_##aRow(ULNC_FILTER_ARGS) { return ulncNCHAR_##aRow(ULNC_PASS); }                           \
    int32_t ulncSMALLINT_##aRow(ULNC_FILTER_ARGS) { return ulncFromInteger<aTarget, int16_t>(ULNC_PASS); }         \
    int32_t ulncINTEGER_##aRow(ULNC_FILTER_ARGS) { return ulncFromInteger<aTarget, int32_t>(ULNC_PASS); }          \
    int32_t ulncBIGINT_##aRow(ULNC_FILTER_ARGS) { return ulncFromInteger<aTarget, int64_t>(ULNC_PASS); }           \
    int32_t ulncREAL_##aRow(ULNC_FILTER_ARGS) { return ulncFromReal<aTarget, float>(ULNC_PASS); }                  \
    int32_t ulncDOUBLE_##aRow(ULNC_FILTER_ARGS) { return ulncFromReal<aTarget, double>(ULNC_PASS); }               \
    int32_t ulncNUMERIC_##aRow(ULNC_FILTER_ARGS) { return ulncFromNumeric<aTarget>(ULNC_PASS); }                   \
    int32_t ulncBIT_##aRow(ULNC_FILTER_ARGS) { return ulncFromBit<aTarget>(ULNC_PASS); }                           \
    int32_t ulncVARBIT_##aRow(ULNC_FILTER_ARGS) { return ulncFromVarbit<aTarget>(ULNC_PASS); }                     \
    int32_t ulncNIBBLE_##aRow(ULNC_FILTER_ARGS) { return ulncFromNibble<aTarget>(ULNC_PASS); }                     \
    int32_t ulncBYTE_##aRow(ULNC_FILTER_ARGS) { return ulncFromBytes<aTarget>(ULNC_PASS); }                        \
    int32_t ulncDATE_##aRow(ULNC_FILTER_ARGS) { return ulncFromDate<aTarget>(ULNC_PASS); }                         \
    int32_t ulncINTERVAL_##aRow(ULNC_FILTER_ARGS) { return ulncFromInterval<aTarget>(ULNC_PASS); }                 \
    int32_t ulncBLOB_##aRow(ULNC_FILTER_ARGS) { return ulncLobAsHex(ULNC_PASS, aTarget::kWide); }                  \
    int32_t ulncCLOB_##aRow(ULNC_FILTER_ARGS) { return ulncLobAsText(ULNC_PASS, aTarget::kWide); }

// These expansions stand outside the unnamed namespace, which gives the cells external linkage so
// that the table in another source file can name them, while the templates stay private here. The
// LOB cells pass the row's width as a run-time flag instead of a template argument.
ULNC_TEXT_ROW(CHAR, ulncNarrow)
ULNC_TEXT_ROW(WCHAR, ulncWide)

int32_t ulncBINARY_CHAR(ULNC_FILTER_ARGS) { return ulncBYTE_CHAR(ULNC_PASS); }

// Refuses the pair with a diagnostic, where BINARY to CHAR forwards to the BYTE cell. Buffer,
// lengths and piece position stay untouched.
int32_t ulncBINARY_WCHAR(ULNC_FILTER_ARGS)
{
    (void)aAppBuffer;
    (void)aColumn;
    (void)aLength;
    (void)aRowNumber;
    return ulnError(aFnContext, ULN_EI_HY003_APP_TYPE, -8);
}
