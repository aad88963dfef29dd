// The cells of the BINARY, DATE, TIME, TIMESTAMP, NUMERIC, locator and FILE rows, the
// default application type of a server type and the numeric accumulator's dump.

#include <cstdio>
#include <cstring>

#include "core/vqp/vqp.h"
#include "mt/mtcd/mtd.h"
#include "ul/uln/uln.h"
#include "ul/uln/ulnConvCells.h"
#include "ul/uln/ulnConvNumeric.h"
#include "ul/uln/ulnConvText.h"
#include "ul/uln/ulnLob.h"

// The conversion cells share one parameter list, ULNC_FILTER_ARGS, and this macro forwards it. It
// names the parameters literally, so a function that uses it must keep exactly these names, and a
// lambda must capture them.
#define ULNC_PASS aFnContext, aAppBuffer, aColumn, aLength, aRowNumber

namespace {

/* ---- BINARY ---- */

// The 01004 of a binary piece that does not hold the rest of the value.
int32_t ulncBinaryTruncation(ULNC_FILTER_ARGS)
{
    // mNeeded is what remained before this piece was delivered, so a buffer smaller than that
    // means something is left over. The comparison is done in 64 bits because the two fields
    // differ in signedness.
    if ((int64_t)aAppBuffer->mBufferSize < aLength->mNeeded) {
        // The record is posted only while the column is still clean, so a column that already
        // carries a warning or error status does not collect a 01004 on top of it.
        if (aAppBuffer->mColumnStatus == ULN_CONV_STATUS_OK) {
            ulnErrorExtended(aFnContext, aRowNumber, aColumn->mColumnNumber, ULN_EI_01004_TRUNCATED);
        }
        aAppBuffer->mColumnStatus = ULN_CONV_STATUS_WARNING;
    }
    // Truncation is a warning and not a failure: the cell succeeds and the caller learns of it
    // from mColumnStatus.
    return 0;
}

// The binary form: aPrefix (a count, delivered whole on the first piece or not at all)
// followed by the value's bytes; the piece position counts bytes of that form.
int32_t ulncBinaryForm(ULNC_FILTER_ARGS, const uint8_t *aPrefix, uint32_t aPrefixLength)
{
    // Worked example: a BIT value with a 4-byte prefix and 2 data bytes is a 6-byte form. With a
    // 5-byte buffer the first piece needs 6, stores the prefix and 1 data byte and moves the
    // position to 5. The second needs 1 and copies from data offset 5 - 4 = 1.
    int64_t sNeeded = (int64_t)aColumn->mDataLength + aPrefixLength - aColumn->mGDPosition;
    // A position exactly at the end gives 0, a valid empty piece; only a position past the end is
    // an error.
    if (sNeeded < 0) {
        return ulnErrorExtended(aFnContext, aRowNumber, aColumn->mColumnNumber, ULN_EI_HY013_MEMORY,
                                ULN_CONV_DATA_SIZE_MESSAGE);
    }
    aLength->mNeeded = (int32_t)sNeeded;
    // Without a buffer only the needed length is reported and the position stays, so a later call
    // still starts at the same byte.
    if (aAppBuffer->mBuffer != nullptr) {
        uint32_t sWritten = 0;
        uint32_t sFrom = aColumn->mGDPosition;
        if (sFrom < aPrefixLength) {
            // A buffer too small for the prefix receives nothing and the position does not move.
            // The position therefore never stops inside the prefix, which is why the copy below
            // can start at aPrefix itself.
            if (aAppBuffer->mBufferSize < aPrefixLength) {
                return ulncBinaryTruncation(ULNC_PASS);
            }
            memcpy(aAppBuffer->mBuffer, aPrefix, aPrefixLength);
            sWritten = aPrefixLength;
            sFrom = aPrefixLength;
        }
        // sFrom - aPrefixLength turns a position in the form into an offset in the column's data;
        // sFrom is at least aPrefixLength here, so the unsigned subtraction cannot wrap.
        sWritten += (uint32_t)ulnConvCopy(aAppBuffer->mBuffer + sWritten, aAppBuffer->mBufferSize - sWritten,
                                          aColumn->mBuffer + (sFrom - aPrefixLength),
                                          (uint32_t)aColumn->mDataLength - (sFrom - aPrefixLength));
        aLength->mWritten = (int32_t)sWritten;
        // mNeeded was fixed before this step, so it still counts this piece, as the truncation
        // test expects.
        aColumn->mGDPosition += sWritten;
    }
    return ulncBinaryTruncation(ULNC_PASS);
}

/* ---- DATE, TIME and TIMESTAMP ---- */

struct ulncDateFields {
    int16_t  mYear;
    uint16_t mMonth;
    uint16_t mDay;
    uint16_t mHour;
    uint16_t mMinute;
    uint16_t mSecond;
    uint32_t mMicrosecond;
};

// mMinSecMic packs minute, second and microsecond as 6, 6 and 20 bits from the top. For 5 minutes,
// 7 seconds and 250000 microseconds it is 343134352: shifted right by 26 it gives 5, shifted by 20
// it gives 327, and 327 & 63 is 7.
ulncDateFields ulncDateFieldsOf(const mtdDateValue *aDate)
{
    return {aDate->mYear,
            (uint16_t)MTD_DATE_GET_MONTH(aDate),
            (uint16_t)MTD_DATE_GET_DAY(aDate),
            (uint16_t)MTD_DATE_GET_HOUR(aDate),
            (uint16_t)(aDate->mMinSecMic >> 26),
            (uint16_t)((aDate->mMinSecMic >> 20) & 63),
            aDate->mMinSecMic & 1048575u};
}

// Chosen at compile time: each cell is instantiated for one target, and if constexpr drops the
// branches of the others.
enum class ulncDateTarget { DATE, TIME, TIMESTAMP };

// Copying with memcpy puts no alignment demand on the application's buffer. Both lengths are the
// structure's size even without a buffer, so a caller can ask for the size alone.
template <typename S> int32_t ulncStoreStruct(ulnAppBuffer *aAppBuffer, ulnLengthPair *aLength, const S &aValue)
{
    if (aAppBuffer->mBuffer != nullptr) {
        memcpy(aAppBuffer->mBuffer, &aValue, sizeof(S));
    }
    aLength->mWritten = (int32_t)sizeof(S);
    aLength->mNeeded = (int32_t)sizeof(S);
    return 0;
}

// Stores the fields in the target's structure; aFromText: text sources warn for the DATE
// target only when hour, minute or second are set (microseconds are not looked at).
template <ulncDateTarget T> int32_t ulncStoreDate(ULNC_FILTER_ARGS, const mtdDateValue *aDate, bool aFromText)
{
    ulncDateFields sFields = ulncDateFieldsOf(aDate);
    // The warning does not stop the conversion: the value is still stored with the fields that do
    // not fit the target left out.
    auto           sWarn = [&]() {
        ulnErrorExtended(aFnContext, aRowNumber, aColumn->mColumnNumber, ULN_EI_01S07_FRACTION);
        aAppBuffer->mColumnStatus = ULN_CONV_STATUS_WARNING;
    };
    if constexpr (T == ulncDateTarget::DATE) {
        // The whole of mMinSecMic is tested for a DATE source, so a time of 00:00:00.000001 warns
        // there, while the same time read from text does not.
        bool sTimeSet = aFromText ? (sFields.mHour != 0 || sFields.mMinute != 0 || sFields.mSecond != 0)
                                  : (sFields.mHour != 0 || aDate->mMinSecMic != 0);
        if (sTimeSet) {
            sWarn();
        }
        return ulncStoreStruct(aAppBuffer, aLength, SQL_DATE_STRUCT{sFields.mYear, sFields.mMonth, sFields.mDay});
    } else if constexpr (T == ulncDateTarget::TIME) {
        // Only the lost fraction warns for TIME; the date part is dropped without a warning.
        if (sFields.mMicrosecond != 0) {
            sWarn();
        }
        return ulncStoreStruct(aAppBuffer, aLength, SQL_TIME_STRUCT{sFields.mHour, sFields.mMinute, sFields.mSecond});
    } else {
        // The ODBC fraction field counts billionths of a second, hence the factor 1000. The
        // largest 20-bit microsecond value times 1000 is about 1.05 billion and fits 32 bits.
        return ulncStoreStruct(aAppBuffer, aLength,
                               SQL_TIMESTAMP_STRUCT{sFields.mYear, sFields.mMonth, sFields.mDay, sFields.mHour,
                                                    sFields.mMinute, sFields.mSecond, sFields.mMicrosecond * 1000});
    }
}

template <ulncDateTarget T> int32_t ulncDateFromDate(ULNC_FILTER_ARGS)
{
    mtdDateValue sDate = ulncColumnValue<mtdDateValue>(aColumn);
    return ulncStoreDate<T>(ULNC_PASS, &sDate, false);
}

// Parses the text with the connection's date format, then hands over to ulncStoreDate, so text and
// DATE columns share the storing and warning code. Without a connection neither the format nor the
// conversion is available and the cell fails at once.
template <ulncDateTarget T> int32_t ulncDateFromText(ULNC_FILTER_ARGS, const char *aText, int32_t aTextLength)
{
    ulnDbc *sDbc = ulnConvGetDbc(aFnContext);
    if (sDbc == nullptr) {
        return -1;
    }
    const char  *sFormat = ulnConvDateFormat(sDbc);
    mtdDateValue sDate = T == ulncDateTarget::DATE ? mtdDateValue{0, 0, 0} : mtcdDateNull;
    // A zero or negative length is passed on as an empty text, so the cast to unsigned cannot turn
    // it into a huge one.
    uint32_t     sLength = aTextLength > 0 ? (uint32_t)aTextLength : 0;
    if (mtdDateInterfaceToDate(&sDate, reinterpret_cast<const uint8_t *>(aText), sLength,
                               reinterpret_cast<const uint8_t *>(sFormat), (uint32_t)strlen(sFormat)) != 0) {
        char sShown[32];
        // The text comes with a length and need not end in a NUL, so the message gets a terminated
        // copy of at most 31 bytes; a 40-byte text is shown cut to its first 31.
        uint32_t sShow = sLength < 31 ? sLength : 31;
        memcpy(sShown, aText, sShow);
        sShown[sShow] = '\0';
        return ulnErrorExtended(aFnContext, aRowNumber, aColumn->mColumnNumber, ULN_EI_22007_DATE_FORMAT, sShown,
                                sFormat);
    }
    return ulncStoreDate<T>(ULNC_PASS, &sDate, true);
}

template <ulncDateTarget T> int32_t ulncDateFromChar(ULNC_FILTER_ARGS)
{
    return ulncDateFromText<T>(ULNC_PASS, reinterpret_cast<const char *>(aColumn->mBuffer), aColumn->mDataLength);
}

// National text is first turned into client text by ulncWithClientText, and the parse runs inside
// the callback on that text.
template <ulncDateTarget T> int32_t ulncDateFromNchar(ULNC_FILTER_ARGS)
{
    return ulncWithClientText(aFnContext, aColumn, [&](const char *aText, int32_t aTextLength) {
        return ulncDateFromText<T>(ULNC_PASS, aText, aTextLength);
    });
}

// The cell for a pair of types with no conversion: it touches neither the buffer nor the lengths
// and posts 07006.
int32_t ulncRestricted(ULNC_FILTER_ARGS)
{
    (void)aAppBuffer;
    (void)aLength;
    return ulnErrorExtended(aFnContext, aRowNumber, aColumn->mColumnNumber, ULN_EI_07006_RESTRICTED);
}

/* ---- NUMERIC ---- */

SQL_NUMERIC_STRUCT *ulncNumericTarget(ulnAppBuffer *aAppBuffer, SQL_NUMERIC_STRUCT *aScratch)
{
    // Without a buffer the value is still built, so that its errors are reported.
    return aAppBuffer->mBuffer != nullptr ? reinterpret_cast<SQL_NUMERIC_STRUCT *>(aAppBuffer->mBuffer) : aScratch;
}

// The length is that of the whole structure, however few digits the value has.
int32_t ulncNumericDone(ulnLengthPair *aLength)
{
    aLength->mWritten = (int32_t)sizeof(SQL_NUMERIC_STRUCT);
    aLength->mNeeded = (int32_t)sizeof(SQL_NUMERIC_STRUCT);
    return 0;
}

// Text into the structure through a base-256 accumulator over its 16 value bytes.
int32_t ulncNumericFromText(ULNC_FILTER_ARGS, const char *aText, int32_t aTextLength)
{
    SQL_NUMERIC_STRUCT  sScratch;
    SQL_NUMERIC_STRUCT *sTarget = ulncNumericTarget(aAppBuffer, &sScratch);
    ulncNumeric         sAccumulator;
    // The accumulator works directly in the target's value bytes, so no copy follows.
    // Initialisation clears all 16 of them, which leaves the bytes above the last digit zero.
    // After an error those bytes may hold a partial value.
    ulncNumericInitialize(&sAccumulator, 256, ULNC_ENDIAN_LITTLE, sTarget->val, sizeof(sTarget->val));
    int32_t sRc = ulncCharToNumeric(&sAccumulator, 38, reinterpret_cast<const uint8_t *>(aText),
                                    aTextLength > 0 ? (uint32_t)aTextLength : 0);
    if (sRc == 1) {
        return ulnErrorExtended(aFnContext, aRowNumber, aColumn->mColumnNumber, ULN_EI_22018_CAST);
    }
    // Both a reported overflow and a mantissa longer than the 16 value bytes are range errors.
    if (sRc == 2 || sAccumulator.mSize > sizeof(sTarget->val)) {
        return ulnErrorExtended(aFnContext, aRowNumber, aColumn->mColumnNumber, ULN_EI_22003_NUMERIC_RANGE);
    }
    // The structure's scale is a signed byte, so the check must come before the narrowing cast
    // below. A text such as 1E-200 needs a scale of at least 200 and is refused here.
    if (sAccumulator.mScale < -128 || sAccumulator.mScale > 127) {
        return ulnErrorExtended(aFnContext, aRowNumber, aColumn->mColumnNumber, ULN_EI_22003_SCALE);
    }
    sTarget->precision = (uint8_t)sAccumulator.mPrecision;
    sTarget->scale = (int8_t)sAccumulator.mScale;
    sTarget->sign = (uint8_t)sAccumulator.mSign;
    return ulncNumericDone(aLength);
}

// The 16 value bytes as one unsigned little-endian integer: times 10 (false on
// overflow), divided by 10 (false when a non-zero digit would be dropped), digits.
bool ulncValueTimesTen(uint8_t *aValue)
{
    // Works from the lowest byte up, carrying into the next. For 200 the first byte gives 2000,
    // which stores 208 and carries 7, and 7 x 256 + 208 is 2000. On overflow the value has already
    // been changed, so the caller must discard it.
    uint32_t sCarry = 0;
    for (uint32_t i = 0; i < 16; i++) {
        uint32_t t = (uint32_t)aValue[i] * 10 + sCarry;
        aValue[i] = (uint8_t)t;
        sCarry = t >> 8;
    }
    return sCarry == 0;
}

// Long division from the highest byte down, in place. The remainder is below 10, so each step
// divides at most 2559 and its quotient fits a byte. For 2000 the bytes 7 and 208 become 0 and 200
// with remainder 0. The quotient is stored even when the result is false.
bool ulncValueDivideByTen(uint8_t *aValue)
{
    uint32_t sRemainder = 0;
    for (int32_t i = 15; i >= 0; i--) {
        uint32_t t = (sRemainder << 8) | aValue[i];
        aValue[i] = (uint8_t)(t / 10);
        sRemainder = t % 10;
    }
    return sRemainder == 0;
}

// Counts how often the value can be divided by ten before it reaches zero: 1200 has 4 digits and
// zero has 0, so zero fits any precision. The division runs on a copy, and its lost remainders do
// not matter here.
uint32_t ulncValueDigits(const uint8_t *aValue)
{
    uint8_t sCopy[16];
    memcpy(sCopy, aValue, 16);
    uint32_t sDigits = 0;
    auto     sZero = [&]() {
        for (uint8_t sByte : sCopy) {
            if (sByte != 0) {
                return false;
            }
        }
        return true;
    };
    while (!sZero()) {
        ulncValueDivideByTen(sCopy);
        sDigits++;
    }
    return sDigits;
}

// Marks a descriptor scale or precision the application has not set. It lies outside the -128 to
// 127 a scale can take, so it cannot be mistaken for a real one.
#define ULNC_ARD_NOT_SET (-32768)

}  // namespace

/* ---- the BINARY row ---- */

int32_t ulncBINARY_BINARY(ULNC_FILTER_ARGS) { return ulncBinaryForm(ULNC_PASS, nullptr, 0); }
// Like the rest of this row down to INTERVAL, this delivers the bytes as they lie in the column
// buffer, without prefix or conversion, and can be read in pieces.
int32_t ulncCHAR_BINARY(ULNC_FILTER_ARGS) { return ulncBINARY_BINARY(ULNC_PASS); }
int32_t ulncVARCHAR_BINARY(ULNC_FILTER_ARGS) { return ulncBINARY_BINARY(ULNC_PASS); }
int32_t ulncNCHAR_BINARY(ULNC_FILTER_ARGS) { return ulncBINARY_BINARY(ULNC_PASS); }
int32_t ulncNVARCHAR_BINARY(ULNC_FILTER_ARGS) { return ulncBINARY_BINARY(ULNC_PASS); }
int32_t ulncSMALLINT_BINARY(ULNC_FILTER_ARGS) { return ulncBINARY_BINARY(ULNC_PASS); }
int32_t ulncINTEGER_BINARY(ULNC_FILTER_ARGS) { return ulncBINARY_BINARY(ULNC_PASS); }
int32_t ulncBIGINT_BINARY(ULNC_FILTER_ARGS) { return ulncBINARY_BINARY(ULNC_PASS); }
int32_t ulncREAL_BINARY(ULNC_FILTER_ARGS) { return ulncBINARY_BINARY(ULNC_PASS); }
int32_t ulncDOUBLE_BINARY(ULNC_FILTER_ARGS) { return ulncBINARY_BINARY(ULNC_PASS); }
int32_t ulncNUMERIC_BINARY(ULNC_FILTER_ARGS) { return ulncBINARY_BINARY(ULNC_PASS); }
int32_t ulncBYTE_BINARY(ULNC_FILTER_ARGS) { return ulncBINARY_BINARY(ULNC_PASS); }
int32_t ulncDATE_BINARY(ULNC_FILTER_ARGS) { return ulncBINARY_BINARY(ULNC_PASS); }
int32_t ulncINTERVAL_BINARY(ULNC_FILTER_ARGS) { return ulncBINARY_BINARY(ULNC_PASS); }

// A bit string's byte length does not tell how many bits are in use, so the count in mPrecision
// goes in front as 4 bytes in the machine's own byte order. Twelve bits held in 2 bytes are
// delivered as 6 bytes.
int32_t ulncBIT_BINARY(ULNC_FILTER_ARGS)
{
    uint32_t sCount = aColumn->mPrecision;
    return ulncBinaryForm(ULNC_PASS, reinterpret_cast<const uint8_t *>(&sCount), sizeof(sCount));
}

int32_t ulncVARBIT_BINARY(ULNC_FILTER_ARGS) { return ulncBIT_BINARY(ULNC_PASS); }

int32_t ulncNIBBLE_BINARY(ULNC_FILTER_ARGS)
{
    // The count in front of a nibble value is a single byte, so only the low 8 bits of mPrecision
    // are delivered.
    uint8_t sCount = (uint8_t)aColumn->mPrecision;
    return ulncBinaryForm(ULNC_PASS, &sCount, 1);
}

int32_t ulncBLOB_BINARY(ULNC_FILTER_ARGS)
{
    const ulnLob *sLob = reinterpret_cast<const ulnLob *>(aColumn->mBuffer);
    // A position equal to the size is allowed and leaves an empty piece. The check also keeps the
    // unsigned subtraction for sRemain from wrapping.
    if (aColumn->mGDPosition > sLob->mSize) {
        return ulnErrorExtended(aFnContext, aRowNumber, aColumn->mColumnNumber, ULN_EI_HY013_MEMORY,
                                ULN_CONV_DATA_SIZE_MESSAGE);
    }
    ulncLobReader sRead;
    if (ulncLobReadBegin(&sRead, aFnContext, aColumn, aRowNumber, ULN_CTYPE_BINARY, nullptr, aAppBuffer->mBuffer,
                         aAppBuffer->mBufferSize, "ulncBLOB_BINARY") != 0) {
        return -1;
    }
    // With a LOB of 10000 bytes, a 4096-byte buffer and full reads, successive calls need 10000,
    // 5904 and 1808 bytes. The first two end in the truncation warning and the third does not.
    uint32_t sRemain = sLob->mSize - aColumn->mGDPosition;
    aLength->mNeeded = (int32_t)sRemain;
    int32_t sRc = 0;
    if (aAppBuffer->mBuffer != nullptr) {
        uint32_t sCount = aAppBuffer->mBufferSize < sRemain ? aAppBuffer->mBufferSize : sRemain;
        sRc = ulncLobRead(&sRead, aFnContext, aColumn->mGDPosition, sCount);
        // The count comes from what the read actually retrieved, not from what was asked for, so
        // the next piece continues right after the last byte received.
        aLength->mWritten = (int32_t)sLob->mSizeRetrieved;
        aColumn->mGDPosition += sLob->mSizeRetrieved;
    }
    // The reader is ended before the read's result is looked at, so a failed read also closes what
    // ulncLobReadBegin opened.
    if (ulncLobReadEnd(&sRead, aFnContext) != 0 || sRc != 0) {
        return -1;
    }
    return ulncBinaryTruncation(ULNC_PASS);
}

int32_t ulncCLOB_BINARY(ULNC_FILTER_ARGS) { return ulncBLOB_BINARY(ULNC_PASS); }

/* ---- the DATE, TIME and TIMESTAMP rows ---- */

#define ULNC_DATE_ROW(aRow, aTarget)                                                                          \
    int32_t ulncDATE_##aRow(ULNC_FILTER_ARGS) { return ulncDateFromDate<aTarget>(ULNC_PASS); }                \
    int32_t ulncCHAR_##aRow(ULNC_FILTER_ARGS) { return ulncDateFromChar<aTarget>(ULNC_PASS); }                \
    int32_t ulncVARCHAR_##aRow(ULNC_FILTER_ARGS) { return ulncCHAR_##aRow(ULNC_PASS); }                       \
    int32_t ulncNCHAR_##aRow(ULNC_FILTER_ARGS) { return ulncDateFromNchar<aTarget>(ULNC_PASS); }              \
    int32_t ulncNVARCHAR_##aRow(ULNC_FILTER_ARGS) { return ulncNCHAR_##aRow(ULNC_PASS); }                     \
    int32_t ulncINTERVAL_##aRow(ULNC_FILTER_ARGS) { return ulncRestricted(ULNC_PASS); }

// Each expansion defines six cells for one target: DATE, the four text types and INTERVAL. VARCHAR
// and NVARCHAR forward to the CHAR and NCHAR cells, and INTERVAL is refused with 07006.
ULNC_DATE_ROW(DATE, ulncDateTarget::DATE)
ULNC_DATE_ROW(TIME, ulncDateTarget::TIME)
ULNC_DATE_ROW(TIMESTAMP, ulncDateTarget::TIMESTAMP)

/* ---- the NUMERIC row ---- */

int32_t ulncNUMERIC_NUMERIC(ULNC_FILTER_ARGS)
{
    const cmtNumeric *sNumeric = reinterpret_cast<const cmtNumeric *>(aColumn->mBuffer);
    // The scale is checked before it is narrowed to the structure's signed byte.
    if (sNumeric->mScale < -128 || sNumeric->mScale > 127) {
        return ulnErrorExtended(aFnContext, aRowNumber, aColumn->mColumnNumber, ULN_EI_22003_SCALE);
    }
    // The structure holds 16 bytes of mantissa; a 17th would be lost.
    if (sNumeric->mSize > 16 && sNumeric->mData[16] != 0) {
        return ulnErrorExtended(aFnContext, aRowNumber, aColumn->mColumnNumber, ULN_EI_22003_PRECISION);
    }
    // The result is built in a local and copied out only after the last check, so a refused value
    // leaves the application's buffer untouched.
    SQL_NUMERIC_STRUCT sValue;
    sValue.precision = sNumeric->mPrecision;
    sValue.scale = (int8_t)sNumeric->mScale;
    sValue.sign = sNumeric->mSign;
    memcpy(sValue.val, sNumeric->mData, sizeof(sValue.val));

    // The application's wishes for scale and precision are in the statement's ARD. With another
    // kind of handle, or without a record for this column, the server's own scale and precision
    // are kept.
    ulnStmt    *sStmt = ULN_OBJ_GET_TYPE(aFnContext->mHandle.mObj) == ULN_OBJ_TYPE_STMT ? aFnContext->mHandle.mStmt
                                                                                      : nullptr;
    ulnDesc    *sArd = sStmt != nullptr ? ulnStmtGetArd(sStmt) : nullptr;
    ulnDescRec *sRecord = sArd != nullptr ? ulnDescGetDescRec(sArd, aColumn->mColumnNumber) : nullptr;
    if (sRecord != nullptr) {
        int32_t sScale = sRecord->mMeta.mScale;
        int32_t sPrecision = sRecord->mMeta.mPrecision;
        if (sScale != ULNC_ARD_NOT_SET && sScale != sValue.scale) {
            // At most one of the two loops runs. Take 12.50, held as 1250 with scale 2: a wanted
            // scale of 3 gives 12500, and a scale of 1 gives 125. A scale of 0 fails on its second
            // division, because the 5 would be lost; digits are never rounded away.
            for (int32_t i = sValue.scale; i < sScale; i++) {
                if (!ulncValueTimesTen(sValue.val)) {
                    return ulnErrorExtended(aFnContext, aRowNumber, aColumn->mColumnNumber, ULN_EI_22003_SCALE);
                }
            }
            for (int32_t i = sScale; i < sValue.scale; i++) {
                if (!ulncValueDivideByTen(sValue.val)) {
                    return ulnErrorExtended(aFnContext, aRowNumber, aColumn->mColumnNumber, ULN_EI_22003_SCALE);
                }
            }
            sValue.scale = (int8_t)sScale;
        }
        // Setting either field turns on the digit check, with 38 as the precision when only the
        // scale was set. It must follow the rescaling, which changes the digit count: 12345 with a
        // wanted precision of 4 is refused.
        if (sScale != ULNC_ARD_NOT_SET || sPrecision != ULNC_ARD_NOT_SET) {
            uint32_t sReported = sPrecision != ULNC_ARD_NOT_SET ? (uint32_t)sPrecision : 38;
            if (sReported < ulncValueDigits(sValue.val)) {
                return ulnErrorExtended(aFnContext, aRowNumber, aColumn->mColumnNumber, ULN_EI_22003_PRECISION);
            }
            sValue.precision = (uint8_t)sReported;
        }
    }
    if (aAppBuffer->mBuffer != nullptr) {
        memcpy(aAppBuffer->mBuffer, &sValue, sizeof(sValue));
    }
    return ulncNumericDone(aLength);
}

int32_t ulncCHAR_NUMERIC(ULNC_FILTER_ARGS)
{
    return ulncNumericFromText(ULNC_PASS, reinterpret_cast<const char *>(aColumn->mBuffer), aColumn->mDataLength);
}

int32_t ulncVARCHAR_NUMERIC(ULNC_FILTER_ARGS) { return ulncCHAR_NUMERIC(ULNC_PASS); }

int32_t ulncNCHAR_NUMERIC(ULNC_FILTER_ARGS)
{
    return ulncWithClientText(aFnContext, aColumn, [&](const char *aText, int32_t aTextLength) {
        return ulncNumericFromText(ULNC_PASS, aText, aTextLength);
    });
}

int32_t ulncNVARCHAR_NUMERIC(ULNC_FILTER_ARGS) { return ulncNCHAR_NUMERIC(ULNC_PASS); }

// A floating value goes through its printed text, so the structure receives the decimal digits of
// that text and not the exact expansion of the binary value. DOUBLE works the same way.
int32_t ulncREAL_NUMERIC(ULNC_FILTER_ARGS)
{
    char    sText[ULNC_NUMBER_TEXT_SIZE];
    int32_t sLength = ulncFormatReal(sText, ulncColumnValue<float>(aColumn));
    return ulncNumericFromText(ULNC_PASS, sText, sLength);
}

int32_t ulncDOUBLE_NUMERIC(ULNC_FILTER_ARGS)
{
    char    sText[ULNC_NUMBER_TEXT_SIZE];
    int32_t sLength = ulncFormatDouble(sText, ulncColumnValue<double>(aColumn));
    return ulncNumericFromText(ULNC_PASS, sText, sLength);
}

namespace {
// Every source type here widens to 64 bits without loss and 16 value bytes hold any such number,
// so there is no error path. Trailing zeros move into the scale: 5000 is delivered as 5 with scale
// -3.
template <typename S> int32_t ulncNumericFromInteger(ULNC_FILTER_ARGS)
{
    (void)aFnContext;
    (void)aRowNumber;
    SQL_NUMERIC_STRUCT sScratch;
    ulncSLongToSQLNUMERIC((int64_t)ulncColumnValue<S>(aColumn), ulncNumericTarget(aAppBuffer, &sScratch));
    return ulncNumericDone(aLength);
}
}  // namespace

int32_t ulncSMALLINT_NUMERIC(ULNC_FILTER_ARGS) { return ulncNumericFromInteger<int16_t>(ULNC_PASS); }
int32_t ulncINTEGER_NUMERIC(ULNC_FILTER_ARGS) { return ulncNumericFromInteger<int32_t>(ULNC_PASS); }
int32_t ulncBIGINT_NUMERIC(ULNC_FILTER_ARGS) { return ulncNumericFromInteger<int64_t>(ULNC_PASS); }

int32_t ulncBIT_NUMERIC(ULNC_FILTER_ARGS)
{
    (void)aFnContext;
    (void)aRowNumber;
    // Clearing the whole structure matters because only the lowest value byte is set below.
    SQL_NUMERIC_STRUCT sValue = {};
    sValue.precision = 1;
    sValue.scale = 0;
    sValue.sign = 1;
    sValue.val[0] = ulnConvBitToUChar(aColumn->mBuffer);
    if (aAppBuffer->mBuffer != nullptr) {
        memcpy(aAppBuffer->mBuffer, &sValue, sizeof(sValue));
    }
    return ulncNumericDone(aLength);
}

int32_t ulncVARBIT_NUMERIC(ULNC_FILTER_ARGS) { return ulncBIT_NUMERIC(ULNC_PASS); }

// An interval has no exact numeric form: refused like the interval cells of the other
// numeric rows, never delivered as NULL.
int32_t ulncINTERVAL_NUMERIC(ULNC_FILTER_ARGS) { return ulncRestricted(ULNC_PASS); }

/* ---- locators ---- */

int32_t ulncBLOB_LOCATOR(ULNC_FILTER_ARGS)
{
    (void)aFnContext;
    (void)aRowNumber;
    const ulnLob *sLob = reinterpret_cast<const ulnLob *>(aColumn->mBuffer);
    // Delivers the locator itself and reads no LOB data; the length reported is the size of the
    // mLocatorID field.
    return ulncStoreStruct(aAppBuffer, aLength, sLob->mLocatorID);
}

int32_t ulncCLOB_LOCATOR(ULNC_FILTER_ARGS) { return ulncBLOB_LOCATOR(ULNC_PASS); }

/* ---- FILE ---- */

// The row's LOB into the file named in its slot, opened with the row's option. A name
// without its NUL inside the slot fails the row before any file is opened. An empty LOB
// reads as NULL, as it does into memory, and like NULL it touches no file.
int32_t ulncBLOB_FILE(ULNC_FILTER_ARGS)
{
    const ulnLob *sLob = reinterpret_cast<const ulnLob *>(aColumn->mBuffer);
    // For this target mBuffer holds the file's name and not room for data, so unlike the memory
    // cells this one cannot run without it.
    if (aAppBuffer->mBuffer == nullptr || aAppBuffer->mFileOptionsPtr == nullptr) {
        return ulnErrorExtended(aFnContext, aRowNumber, aColumn->mColumnNumber, ULN_EI_HY013_MEMORY,
                                "ulnFetchGetLobColumnData");
    }
    if (sLob->mSize == 0) {
        aLength->mWritten = 0;
        aLength->mNeeded = 0;
        return 0;
    }
    char sName[VQP_PATH_MAX + 1];
    if (ulnBindFileName(aFnContext, reinterpret_cast<const char *>(aAppBuffer->mBuffer), aAppBuffer->mBufferSize,
                        SQL_NTS, aRowNumber, aColumn->mColumnNumber, sName, sizeof(sName)) != 0) {
        return -1;
    }
    ulncLobReader sRead;
    // The reader takes the file name and the file option in the arguments where ulncBLOB_BINARY
    // passes its buffer and buffer size. The name lives in this frame, which outlasts the reader.
    if (ulncLobReadBegin(&sRead, aFnContext, aColumn, aRowNumber, ULN_CTYPE_FILE, nullptr,
                         reinterpret_cast<uint8_t *>(sName), *aAppBuffer->mFileOptionsPtr,
                         "ulnFetchGetLobColumnData") != 0) {
        return -1;
    }
    // The whole LOB is read in one call from offset 0; the piece position is neither used nor
    // moved. After a failure the reader is still ended, but the read's error decides the result.
    if (ulncLobRead(&sRead, aFnContext, 0, sLob->mSize) != 0) {
        (void)ulncLobReadEnd(&sRead, aFnContext);
        return -1;
    }
    // The lengths count the bytes retrieved for the file, not the name in the slot. Ending the
    // reader can still fail the row.
    aLength->mWritten = (int32_t)sLob->mSizeRetrieved;
    aLength->mNeeded = (int32_t)sLob->mSizeRetrieved;
    return ulncLobReadEnd(&sRead, aFnContext);
}

int32_t ulncCLOB_FILE(ULNC_FILTER_ARGS) { return ulncBLOB_FILE(ULNC_PASS); }

/* ---- default types and the accumulator dump ---- */

ulnCTYPE ulnGetDefaultUlCType(const ulnMeta *aMeta)
{
    // The server type is first mapped to its default ODBC C type, and that to the driver's own
    // type code.
    return ulnTypeMap_SQLC_CTYPE((int16_t)ulnTypeGetDefault_SQL_C_TYPE(aMeta->mMType));
}

// Prints all mAllocSize cells, not just the mSize in use, so both digit orders can be inspected.
// Cells are shown in hexadecimal: a base-100 digit of 99 appears as 63.
void debug_dump_numeric(const ulncNumeric *aNumeric)
{
    vqpPrintf("mBase      = %d\n", (int)aNumeric->mBase);
    vqpPrintf("mSize      = %d\n", (int)aNumeric->mSize);
    vqpPrintf("mPrecision = %d\n", (int)aNumeric->mPrecision);
    vqpPrintf("mScale     = %d\n", (int)aNumeric->mScale);
    vqpPrintf("mSign      = %d\n", (int)aNumeric->mSign);
    vqpPrintf("mBuffer    = ");
    for (uint32_t i = 0; i < aNumeric->mAllocSize; i++) {
        vqpPrintf("%02X ", (unsigned)aNumeric->mBuffer[i]);
    }
    vqpPrintf("\n");
}
