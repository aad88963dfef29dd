// Raw row values of every server type: their lengths, their decoding into a column and
// the bookmark column.

#include <array>
#include <cstring>

#include "core/vqe/vqe.h"
#include "mt/mtcd/mtd.h"
#include "ul/uln/uln.h"
#include "ul/uln/ulnConv.h"
#include "ul/uln/ulnConvNumeric.h"
#include "ul/uln/ulnLob.h"
#include "ul/uln/ulnLobCache.h"

namespace {

int32_t ulnDataBuildNumeric(ulnFnContext *aFnContext, const uint8_t *aRaw, ulnColumn *aColumn);

inline uint16_t readU16(const uint8_t *aRaw) { return (uint16_t)((aRaw[0] << 8) | aRaw[1]); }
inline uint32_t readU32(const uint8_t *aRaw)
{
    return ((uint32_t)aRaw[0] << 24) | ((uint32_t)aRaw[1] << 16) | ((uint32_t)aRaw[2] << 8) | aRaw[3];
}
inline uint64_t readU64(const uint8_t *aRaw) { return ((uint64_t)readU32(aRaw) << 32) | readU32(aRaw + 4); }

// Header bytes before the data of the variable-length kinds, and how the data length is
// read from them.
enum ulnRawKind { RAW_BAD, RAW_FIXED, RAW_U16, RAW_U8, RAW_BITS, RAW_NIBBLE, RAW_BINARY, RAW_LOB };

struct ulnRawFormat {
    ulnRawKind mKind;
    uint32_t   mFixed;  // fixed kinds: the size
};

constexpr ulnRawFormat ulnDataRawFormatOf(uint32_t aMTYPE)
{
    switch (aMTYPE) {
    case ULN_MTYPE_NULL: return {RAW_FIXED, 1};
    case ULN_MTYPE_CHAR:
    case ULN_MTYPE_VARCHAR:
    case ULN_MTYPE_NCHAR:
    case ULN_MTYPE_NVARCHAR:
    case ULN_MTYPE_BYTE:
    case ULN_MTYPE_VARBYTE: return {RAW_U16, 0};
    case ULN_MTYPE_NUMERIC:
    case ULN_MTYPE_FLOAT: return {RAW_U8, 0};
    case ULN_MTYPE_BIT:
    case ULN_MTYPE_VARBIT: return {RAW_BITS, 0};
    case ULN_MTYPE_NIBBLE: return {RAW_NIBBLE, 0};
    case ULN_MTYPE_BINARY: return {RAW_BINARY, 0};
    case ULN_MTYPE_SMALLINT: return {RAW_FIXED, 2};
    case ULN_MTYPE_INTEGER:
    case ULN_MTYPE_REAL: return {RAW_FIXED, 4};
    case ULN_MTYPE_BIGINT:
    case ULN_MTYPE_DOUBLE:
    case ULN_MTYPE_TIMESTAMP: return {RAW_FIXED, 8};
    case ULN_MTYPE_INTERVAL: return {RAW_FIXED, 16};
    case ULN_MTYPE_BLOB:
    case ULN_MTYPE_CLOB:
    case ULN_MTYPE_BLOB_LOCATOR:
    case ULN_MTYPE_CLOB_LOCATOR: return {RAW_LOB, 0};
    default: return {RAW_BAD, 0};  // NUMBER, DATE, TIME, GEOMETRY never come in rows
    }
}

// The formats by type, looked up once per value.
constexpr std::array<ulnRawFormat, ULN_MTYPE_MAX> kRawFormats = [] {
    std::array<ulnRawFormat, ULN_MTYPE_MAX> sFormats{};
    for (uint32_t i = 0; i < ULN_MTYPE_MAX; i++) {
        sFormats[i] = ulnDataRawFormatOf(i);
    }
    return sFormats;
}();

inline ulnRawFormat ulnDataRawFormat(uint32_t aMTYPE)
{
    return aMTYPE < ULN_MTYPE_MAX ? kRawFormats[aMTYPE] : ulnRawFormat{RAW_BAD, 0};
}

int32_t ulnDataOverrun(ulnFnContext *aFnContext, const ulnColumn *aColumn)
{
    return ulnDataDamagedRow(aFnContext, 0, aColumn->mColumnNumber, "a value runs past the end of its row");
}

// The server's numeric (its length byte first) as the client numeric, length 22, built
// in place in the data area. The engine reads the length byte's count of bytes and no
// more, all of them checked to lie in the row; a length beyond the largest numeric is a
// damaged row.
int32_t ulnDataNumericToColumn(ulnFnContext *aFnContext, const uint8_t *aRaw, ulnColumn *aColumn, int32_t aRowNumber)
{
    if ((size_t)aRaw[0] + 1 > sizeof(mtdNumericValue)) {
        return ulnDataDamagedRow(aFnContext, aRowNumber, aColumn->mColumnNumber,
                                 "a numeric value is longer than any numeric");
    }
    if (ulncMtNumericToCmNumeric(reinterpret_cast<cmtNumeric *>(aColumn->mBuffer),
                                 reinterpret_cast<const mtdNumericValue *>(aRaw)) != 0) {
        return ulnErrorExtended(aFnContext, aRowNumber, aColumn->mColumnNumber, ULN_EI_22003_NUMERIC_RANGE);
    }
    aColumn->mDataLength = ULN_COLUMN_NUMERIC_LENGTH;
    return 0;
}

int32_t ulnDataBuildNumeric(ulnFnContext *aFnContext, const uint8_t *aRaw, ulnColumn *aColumn)
{
    return ulnDataNumericToColumn(aFnContext, aRaw, aColumn, 0);
}

}  // namespace

namespace {

inline int32_t ulnDataRawLengthOf(ulnRawFormat aFormat, const uint8_t *aRaw, uint32_t aRawLimit, uint32_t *aRawLength)
{
    const ulnRawFormat &sFormat = aFormat;
    uint64_t            sLength = 0;
    auto         sNeed = [&](uint32_t aHeader) { return aRawLimit >= aHeader; };
    switch (sFormat.mKind) {
    case RAW_BAD: return -1;
    case RAW_FIXED: sLength = sFormat.mFixed; break;
    case RAW_U16:
        if (!sNeed(2)) return -2;
        sLength = 2 + (uint64_t)readU16(aRaw);
        break;
    case RAW_U8:
        if (!sNeed(1)) return -2;
        sLength = 1 + (uint64_t)aRaw[0];
        break;
    case RAW_BITS:
        if (!sNeed(4)) return -2;
        sLength = 4 + ((uint64_t)readU32(aRaw) + 7) / 8;
        break;
    case RAW_NIBBLE:
        if (!sNeed(1)) return -2;
        sLength = aRaw[0] == 255 ? 1 : 1 + ((uint64_t)aRaw[0] + 1) / 2;
        break;
    case RAW_BINARY:
        if (!sNeed(8)) return -2;
        sLength = 8 + (uint64_t)readU32(aRaw);
        break;
    case RAW_LOB:
        if (!sNeed(17)) return -2;
        if (aRaw[16] == 1 && readU64(aRaw + 8) > aRawLimit - 17) {
            return -2;  // inline bytes beyond the row, however long the peer says they are
        }
        sLength = 17 + (aRaw[16] == 1 ? readU64(aRaw + 8) : 0);
        break;
    }
    if (sLength > aRawLimit) {
        return -2;
    }
    *aRawLength = (uint32_t)sLength;
    return 0;
}

}  // namespace

int32_t ulnDataGetRawLength(uint32_t aMTYPE, const uint8_t *aRaw, uint32_t aRawLimit, uint32_t *aRawLength)
{
    return ulnDataRawLengthOf(ulnDataRawFormat(aMTYPE), aRaw, aRawLimit, aRawLength);
}

int32_t ulnDataGetNextColumnOffset(const ulnColumn *aColumn, const uint8_t *aRow, uint32_t aRowLength,
                                   uint32_t *aOffset)
{
    uint32_t sLength = 0;
    if (*aOffset > aRowLength || ulnDataGetRawLength(aColumn->mMTYPE, aRow + *aOffset, aRowLength - *aOffset,
                                                     &sLength) != 0) {
        return -1;
    }
    *aOffset += sLength;
    return 0;
}

namespace {

// Later reads and length requests of a fetched LOB are answered from the statement's
// LOB cache while the row stays in the row cache.
int32_t ulnDataCacheLob(ulnFnContext *aFnContext, const ulnLob *aLob)
{
    ulnStmt *sStmt = aFnContext->mHandle.mStmt;
    if (sStmt == nullptr || ULN_OBJ_GET_TYPE(sStmt) != ULN_OBJ_TYPE_STMT) {
        return 0;
    }
    if (ulnLobCacheAdd(sStmt->mLobCache, aLob->mLocatorID, aLob->mData, aLob->mSize) != 0) {
        (void)ulnError(aFnContext, ULN_EI_HY001_MEMORY, "ulnDataBuildColumnFromMT");
        return -1;
    }
    return 0;
}

}  // namespace

int32_t ulnDataDamagedRow(ulnFnContext *aFnContext, int32_t aRowNumber, int32_t aColumnNumber, const char *aWhat)
{
    char sText[160];
    (void)snprintf(sText, sizeof(sText), "The server sent a damaged row: %s (column %d).", aWhat, aColumnNumber);
    return ulnErrorExtended(aFnContext, aRowNumber, aColumnNumber, ULN_EI_08S01_LINK, sText);
}

namespace {

// Text, bytes, binary and bits stay in the row: the column points past the length
// header, and a value with no bytes after it is NULL.
void ulnDataPointPastHeader(const uint8_t *aRaw, uint32_t aRawLength, uint32_t aHeader, ulnColumn *aColumn)
{
    aColumn->mBuffer = const_cast<uint8_t *>(aRaw) + aHeader;
    aColumn->mDataLength = aRawLength == aHeader ? -1 : (int32_t)(aRawLength - aHeader);
}

// A nibble string: its digit count first, 255 for NULL.
void ulnDataBuildNibble(const uint8_t *aRaw, uint32_t aRawLength, ulnColumn *aColumn)
{
    if (aRaw[0] == 255) {
        aColumn->mBuffer[0] = aRaw[0];
        aColumn->mDataLength = -1;
        return;
    }
    aColumn->mBuffer = const_cast<uint8_t *>(aRaw) + 1;
    aColumn->mPrecision = aRaw[0];
    aColumn->mDataLength = (int32_t)(aRawLength - 1);
}

// The fixed-size kinds, from the wire's big-endian order into the data area in host
// order. Each kind has a NULL of its own: the smallest integer, an infinite or NaN
// floating value, the null date and the null interval.
void ulnDataBuildFixed(const uint8_t *aRaw, ulnColumn *aColumn)
{
    uint8_t *sData = aColumn->mBuffer;
    switch (aColumn->mMTYPE) {
    case ULN_MTYPE_SMALLINT: {
        int16_t sValue = (int16_t)readU16(aRaw);
        memcpy(sData, &sValue, 2);
        aColumn->mDataLength = sValue == INT16_MIN ? -1 : 2;
        break;
    }
    case ULN_MTYPE_INTEGER: {
        int32_t sValue = (int32_t)readU32(aRaw);
        memcpy(sData, &sValue, 4);
        aColumn->mDataLength = sValue == INT32_MIN ? -1 : 4;
        break;
    }
    case ULN_MTYPE_BIGINT: {
        int64_t sValue = (int64_t)readU64(aRaw);
        memcpy(sData, &sValue, 8);
        aColumn->mDataLength = sValue == INT64_MIN ? -1 : 8;
        break;
    }
    case ULN_MTYPE_REAL: {
        uint32_t sBits = readU32(aRaw);
        memcpy(sData, &sBits, 4);
        aColumn->mDataLength = (sBits & 0x7F800000u) == 0x7F800000u ? -1 : 4;
        break;
    }
    case ULN_MTYPE_DOUBLE: {
        uint64_t sBits = readU64(aRaw);
        memcpy(sData, &sBits, 8);
        aColumn->mDataLength = (sBits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull ? -1 : 8;
        break;
    }
    case ULN_MTYPE_TIMESTAMP: {
        mtdDateValue sDate = {(int16_t)readU16(aRaw), readU16(aRaw + 2), readU32(aRaw + 4)};
        memcpy(sData, &sDate, sizeof(sDate));
        bool sNull = sDate.mYear == mtcdDateNull.mYear && sDate.mMonDayHour == mtcdDateNull.mMonDayHour &&
                     sDate.mMinSecMic == mtcdDateNull.mMinSecMic;
        aColumn->mDataLength = sNull ? -1 : 8;
        break;
    }
    case ULN_MTYPE_INTERVAL: {
        mtdIntervalValue sInterval = {(int64_t)readU64(aRaw), (int64_t)readU64(aRaw + 8)};
        memcpy(sData, &sInterval, sizeof(sInterval));
        bool sNull = sInterval.mSecond == mtcdIntervalNull.mSecond &&
                     sInterval.mMicroSecond == mtcdIntervalNull.mMicroSecond;
        aColumn->mDataLength = sNull ? -1 : 16;
        break;
    }
    default:  // the NULL type: its one byte
        sData[0] = aRaw[0];
        aColumn->mDataLength = -1;
        break;
    }
}

// A LOB: its locator (0 for NULL), its length and, when the server sent them, its bytes
// inline in the row.
int32_t ulnDataBuildLob(ulnFnContext *aFnContext, const uint8_t *aRaw, ulnColumn *aColumn)
{
    ulnLob  *sLob = reinterpret_cast<ulnLob *>(aColumn->mBuffer);
    uint64_t sLength = readU64(aRaw + 8);
    if (sLength > UINT32_MAX) {
        // The driver's LOB lengths and offsets are 32 bits: a longer value would be
        // read as its low bits, a different and wrong length.
        return ulnErrorExtended(aFnContext, 0, aColumn->mColumnNumber, ULN_EI_22003_VALUE_OUT_OF_RANGE, "LOB length");
    }
    (void)ulnLobInitialize(sLob, aColumn->mMTYPE);  // the raw format admits only the LOB types here
    (void)ulnLobSetLocator(aFnContext, sLob, readU64(aRaw));
    sLob->mSize = (uint32_t)sLength;
    sLob->mData = aRaw[16] == 1 ? const_cast<uint8_t *>(aRaw) + 17 : nullptr;
    aColumn->mDataLength = sLob->mLocatorID == 0 ? -1 : ULN_COLUMN_LOB_LENGTH;
    if (sLob->mLocatorID != 0 && ulnDataCacheLob(aFnContext, sLob) != 0) {
        return -1;
    }
    return 0;
}

}  // namespace

namespace {

// The other formats, and the refusals of every format; out of line, behind the short way
// for text and fixed-size values.
__attribute__((noinline)) int32_t ulnDataBuildAnyColumn(ulnFnContext *aFnContext, const uint8_t *aRaw,
                                                        uint32_t aRawLimit, ulnColumn *aColumn)
{
    ulnRawFormat sFormat = ulnDataRawFormat(aColumn->mMTYPE);
    uint32_t     sRawLength = 0;
    int32_t      sRc = ulnDataRawLengthOf(sFormat, aRaw, aRawLimit, &sRawLength);
    if (sRc == -1) {
        return ulnErrorExtended(aFnContext, 0, aColumn->mColumnNumber, ULN_EI_07006_RESTRICTED);
    }
    if (sRc != 0) {
        return ulnDataOverrun(aFnContext, aColumn);
    }
    aColumn->mMtLength = sRawLength;
    aColumn->mPrecision = 0;

    // The raw length accepted the type, so its format is one of the kinds below.
    switch (sFormat.mKind) {
    case RAW_BINARY: ulnDataPointPastHeader(aRaw, sRawLength, 8, aColumn); return 0;
    case RAW_BITS:
        aColumn->mPrecision = readU32(aRaw);
        ulnDataPointPastHeader(aRaw, sRawLength, 4, aColumn);
        return 0;
    case RAW_NIBBLE: ulnDataBuildNibble(aRaw, sRawLength, aColumn); return 0;
    case RAW_U8:
        if (aRaw[0] == 0) {
            aColumn->mDataLength = -1;
            return 0;
        }
        return ulnDataBuildNumeric(aFnContext, aRaw, aColumn) != 0 ? -1 : 0;
    case RAW_LOB: return ulnDataBuildLob(aFnContext, aRaw, aColumn);
    case RAW_U16:
    case RAW_FIXED: VQE_ASSERT_TEXT(false, "a text or fixed-size value that fits is built in front"); break;
    case RAW_BAD: break;
    }
    return ulnErrorExtended(aFnContext, 0, aColumn->mColumnNumber, ULN_EI_07006_RESTRICTED);
}

}  // namespace

int32_t ulnDataBuildColumnFromMT(ulnFnContext *aFnContext, const uint8_t *aRaw, uint32_t aRawLimit,
                                 ulnColumn *aColumn)
{
    // Text and fixed-size values that lie whole in the row, nearly every value, are built
    // here without a frame; the general builder takes the rest, and says what is wrong.
    ulnRawFormat sFormat = ulnDataRawFormat(aColumn->mMTYPE);
    if (sFormat.mKind == RAW_U16 && aRawLimit >= 2) {
        uint32_t sRawLength = 2 + (uint32_t)readU16(aRaw);
        if (sRawLength <= aRawLimit) {
            aColumn->mMtLength = sRawLength;
            aColumn->mPrecision = 0;
            ulnDataPointPastHeader(aRaw, sRawLength, 2, aColumn);
            return 0;
        }
    } else if (sFormat.mKind == RAW_FIXED && sFormat.mFixed <= aRawLimit) {
        aColumn->mMtLength = sFormat.mFixed;
        aColumn->mPrecision = 0;
        ulnDataBuildFixed(aRaw, aColumn);
        return 0;
    }
    return ulnDataBuildAnyColumn(aFnContext, aRaw, aRawLimit, aColumn);
}

int32_t ulnDataBuildColumnZero(ulnFnContext *aFnContext, int64_t aRowPosition, ulnColumn *aColumn)
{
    uintptr_t sAligned = ((uintptr_t)aColumn->mBuffer + 7) & ~(uintptr_t)7;
    aColumn->mBuffer = reinterpret_cast<uint8_t *>(sAligned);
    aColumn->mPrecision = 0;
    ulnStmt *sStmt = aFnContext->mHandle.mStmt;
    if (ULN_OBJ_GET_TYPE(sStmt) == ULN_OBJ_TYPE_STMT && ulnStmtGetAttrUseBookMarks(sStmt) == SQL_UB_VARIABLE) {
        memcpy(aColumn->mBuffer, &aRowPosition, 8);
        aColumn->mMTYPE = ULN_MTYPE_BIGINT;
        aColumn->mDataLength = 8;
    } else {
        uint32_t sLow = (uint32_t)aRowPosition;
        memcpy(aColumn->mBuffer, &sLow, 4);
        aColumn->mMTYPE = ULN_MTYPE_INTEGER;
        aColumn->mDataLength = 4;
    }
    return 0;
}

void ulnDataWriteStringToUserBuffer(ulnFnContext *aFnContext, const char *aSource, int32_t aSourceLength,
                                    char *aTarget, int32_t aTargetLength, int16_t *aOutLength)
{
    // The length is told with no buffer too: it is how a caller sizes the buffer.
    if (aOutLength != nullptr) {
        *aOutLength = (int16_t)aSourceLength;
    }
    if (aTarget == nullptr) {
        return;
    }
    if (aTargetLength <= 0) {
        ulnError(aFnContext, ULN_EI_01004_TRUNCATED);
        return;
    }
    int32_t sCopy = aSource == nullptr || aSourceLength < 0 ? 0 : aSourceLength;
    if (sCopy >= aTargetLength) {
        ulnError(aFnContext, ULN_EI_01004_TRUNCATED);
        sCopy = aTargetLength - 1;
    }
    if (sCopy > 0) {
        std::memcpy(aTarget, aSource, (size_t)sCopy);
    }
    aTarget[sCopy] = '\0';
}

/* ---- IPCDA simple-query values ---- */

namespace {

template <typename T> T ulnSlotRead(const uint8_t *aSlot)
{
    T sValue;
    memcpy(&sValue, aSlot, sizeof(T));
    return sValue;
}

// An integer slot's width, its NULL and the two C types that take its bytes unchanged.
struct ulnSlotInteger {
    uint32_t mWidth;
    int64_t  mNull;
    uint32_t mSignedCTYPE;
    uint32_t mUnsignedCTYPE;
};

ulnSlotInteger ulnSimpleQueryIntegerOf(uint32_t aMTYPE)
{
    switch (aMTYPE) {
    case ULN_MTYPE_SMALLINT: return {2, INT16_MIN, ULN_CTYPE_SSHORT, ULN_CTYPE_USHORT};
    case ULN_MTYPE_INTEGER: return {4, INT32_MIN, ULN_CTYPE_SLONG, ULN_CTYPE_ULONG};
    default: return {8, INT64_MIN, ULN_CTYPE_SBIGINT, ULN_CTYPE_UBIGINT};
    }
}

int32_t ulnSlotOverrun(ulnFnContext *aFnContext, const ulnColumn *aColumn)
{
    return ulnDataDamagedRow(aFnContext, 1, aColumn->mColumnNumber, "a value runs past its slot");
}

// Text and bytes: a 16-bit length, then the bytes, which the column points at; length 0
// is NULL.
int32_t ulnSlotBuildBytes(ulnFnContext *aFnContext, const uint8_t *aSlot, uint32_t aSlotSize, ulnColumn *aColumn)
{
    if (aSlotSize < 2 || (uint32_t)ulnSlotRead<uint16_t>(aSlot) + 2 > aSlotSize) {
        return ulnSlotOverrun(aFnContext, aColumn);
    }
    uint16_t sLength = ulnSlotRead<uint16_t>(aSlot);
    aColumn->mBuffer = const_cast<uint8_t *>(aSlot) + 2;
    aColumn->mDataLength = sLength == 0 ? -1 : (int32_t)sLength;
    return 0;
}

// The server's numeric, its length byte first (0 is NULL), as the client numeric.
int32_t ulnSlotBuildNumeric(ulnFnContext *aFnContext, const uint8_t *aSlot, uint32_t aSlotSize, ulnColumn *aColumn)
{
    if (aSlotSize < 1) {
        return ulnSlotOverrun(aFnContext, aColumn);
    }
    if (aSlot[0] == 0) {
        aColumn->mDataLength = -1;
        return 0;
    }
    if ((uint32_t)aSlot[0] + 1 > aSlotSize) {
        return ulnSlotOverrun(aFnContext, aColumn);
    }
    return ulnDataNumericToColumn(aFnContext, aSlot, aColumn, 1);
}

// Integers in host order; the type's smallest value is NULL.
int32_t ulnSlotBuildInteger(ulnFnContext *aFnContext, const uint8_t *aSlot, uint32_t aSlotSize, ulnColumn *aColumn)
{
    ulnSlotInteger sInteger = ulnSimpleQueryIntegerOf(aColumn->mMTYPE);
    uint32_t       sWidth = sInteger.mWidth;
    if (aSlotSize < sWidth) {
        return ulnSlotOverrun(aFnContext, aColumn);
    }
    int64_t sValue = sWidth == 2   ? ulnSlotRead<int16_t>(aSlot)
                     : sWidth == 4 ? ulnSlotRead<int32_t>(aSlot)
                                   : ulnSlotRead<int64_t>(aSlot);
    memcpy(aColumn->mBuffer, aSlot, sWidth);
    aColumn->mDataLength = sValue == sInteger.mNull ? -1 : (int32_t)sWidth;
    return 0;
}

// A date in the mtdDateValue layout, host order; the DATE null value is NULL.
int32_t ulnSlotBuildTimestamp(ulnFnContext *aFnContext, const uint8_t *aSlot, uint32_t aSlotSize, ulnColumn *aColumn)
{
    if (aSlotSize < sizeof(mtdDateValue)) {
        return ulnSlotOverrun(aFnContext, aColumn);
    }
    mtdDateValue sDate = ulnSlotRead<mtdDateValue>(aSlot);
    memcpy(aColumn->mBuffer, &sDate, sizeof(sDate));
    bool sNull = sDate.mYear == mtcdDateNull.mYear && sDate.mMonDayHour == mtcdDateNull.mMonDayHour &&
                 sDate.mMinSecMic == mtcdDateNull.mMinSecMic;
    aColumn->mDataLength = sNull ? -1 : (int32_t)sizeof(sDate);
    return 0;
}

}  // namespace

int32_t ulnDataBuildColumnFromSlot(ulnFnContext *aFnContext, const uint8_t *aSlot, uint32_t aSlotSize,
                                   ulnColumn *aColumn)
{
    aColumn->mMtLength = aSlotSize;
    aColumn->mPrecision = 0;
    switch (aColumn->mMTYPE) {
    case ULN_MTYPE_CHAR:
    case ULN_MTYPE_VARCHAR:
    case ULN_MTYPE_BYTE:
    case ULN_MTYPE_VARBYTE: return ulnSlotBuildBytes(aFnContext, aSlot, aSlotSize, aColumn);
    case ULN_MTYPE_NUMERIC:
    case ULN_MTYPE_FLOAT: return ulnSlotBuildNumeric(aFnContext, aSlot, aSlotSize, aColumn);
    case ULN_MTYPE_SMALLINT:
    case ULN_MTYPE_INTEGER:
    case ULN_MTYPE_BIGINT: return ulnSlotBuildInteger(aFnContext, aSlot, aSlotSize, aColumn);
    case ULN_MTYPE_TIMESTAMP: return ulnSlotBuildTimestamp(aFnContext, aSlot, aSlotSize, aColumn);
    default:  // no other type is sent in simple-query slots
        return ulnErrorExtended(aFnContext, 1, aColumn->mColumnNumber, ULN_EI_07006_RESTRICTED);
    }
}

namespace {

struct ulnSimpleQueryTarget {
    ulnFnContext *mFnContext;
    ulnDescRec   *mIrdRecord;
    int32_t      *mLengthPtr;
    int32_t      *mIndicatorPtr;
    uint32_t      mRowNumber;    // 1-based row of the rowset, as the diagnostics name it
    int32_t      *mStatusBits;   // the row's column statuses, gathered

    int32_t storeNull() const
    {
        if (mLengthPtr != nullptr && mLengthPtr != mIndicatorPtr) {
            *mLengthPtr = 0;
        }
        if (mIndicatorPtr != nullptr) {
            *mIndicatorPtr = -1;
        } else {
            ulnErrorExtended(mFnContext, (int32_t)mRowNumber, mIrdRecord->mIndex, ULN_EI_22002_INDICATOR);
            *mStatusBits |= ULN_CONV_STATUS_FAILED;
        }
        return 0;
    }
    int32_t storeLength(int32_t aNeeded) const
    {
        if (aNeeded == 0 || aNeeded == -1) {
            return storeNull();
        }
        if (mLengthPtr != nullptr) {
            *mLengthPtr = aNeeded;
        }
        if (mIndicatorPtr != nullptr && mIndicatorPtr != mLengthPtr) {
            *mIndicatorPtr = 0;
        }
        return 0;
    }
};

// One slot's copy into the application's bound buffers. The column is built in mData
// (or points into the slot) by ulnDataBuildColumnFromSlot, then delivered as it is or
// converted. Built in place: mColumn points at mData.
struct ulnSimpleQueryCopy {
    ulnFnContext        *mFnContext;
    ulnDbc              *mDbc;
    uint32_t             mCTYPE;
    uint32_t             mMTYPE;
    uint32_t             mSlotSize;
    uint8_t             *mValue;  // the row's bound value buffer
    ulnSimpleQueryTarget mTarget;
    ulnAppBuffer         mAppBuffer;
    ulnColumn            mColumn;
    alignas(8) uint8_t   mData[32];
};

// The buffers of 0-based row aRow of the rowset: the bind offset, then a step of the bind
// type (row-wise) or of the element (column-wise) for each row before it.
void ulnSimpleQueryCopyInit(ulnSimpleQueryCopy *aCopy, ulnFnContext *aFnContext, ulnDbc *aDbc,
                            ulnDescRec *aArdRecord, ulnDescRec *aIrdRecord, uint32_t aRow, int32_t *aStatusBits)
{
    const ulnDesc   *sArd = aArdRecord->mParentDesc;
    const uint32_t  *sBindOffsetPtr = sArd != nullptr ? sArd->mBindOffsetPtr : nullptr;
    uint32_t         sBindType = sArd != nullptr ? sArd->mBindType : 0;
    ulnIndLenPtrPair sBound = {aArdRecord->mIndicatorPtr, aArdRecord->mOctetLengthPtr};
    ulnIndLenPtrPair sPair = ulnBindCalcUserIndLenPair(&sBound, sBindOffsetPtr, sBindType, aRow);
    aCopy->mFnContext = aFnContext;
    aCopy->mDbc = aDbc;
    aCopy->mCTYPE = aArdRecord->mMeta.mCType;
    aCopy->mMTYPE = aIrdRecord->mMeta.mMType;
    aCopy->mSlotSize = aIrdRecord->mSlotSize;
    aCopy->mValue = static_cast<uint8_t *>(ulnBindCalcUserDataAddr(aArdRecord->mDataPtr, sBindOffsetPtr, sBindType,
                                                                    aArdRecord->mMeta.mOctetLength, aRow));
    aCopy->mTarget = {aFnContext, aIrdRecord, sPair.mLengthPtr, sPair.mIndicatorPtr, aRow + 1, aStatusBits};
    aCopy->mAppBuffer = {aCopy->mCTYPE, aCopy->mValue, aArdRecord->mMeta.mOctetLength, nullptr, 0};
    aCopy->mColumn = {};
    aCopy->mColumn.mColumnNumber = aIrdRecord->mIndex;
    aCopy->mColumn.mMTYPE = (uint16_t)aCopy->mMTYPE;
    aCopy->mColumn.mDataLength = (int32_t)aCopy->mSlotSize;
    aCopy->mColumn.mBuffer = aCopy->mData;
}

// Client and database text in one character set: the bytes go to the buffer as they
// are, cut with 01004 when they do not fit.
bool ulnSimpleQueryCopiesTextAsIs(const ulnSimpleQueryCopy *aCopy)
{
    const ulnDbc *sDbc = aCopy->mDbc;
    bool sText = aCopy->mMTYPE == ULN_MTYPE_CHAR || aCopy->mMTYPE == ULN_MTYPE_VARCHAR;
    return sText && aCopy->mCTYPE == ULN_CTYPE_CHAR && sDbc->mDatabaseLangModule != nullptr &&
           sDbc->mClientLangModule != nullptr && sDbc->mDatabaseLangModule->mId == sDbc->mClientLangModule->mId;
}

int32_t ulnSimpleQueryCopyTextAsIs(ulnSimpleQueryCopy *aCopy)
{
    const uint8_t *sText = aCopy->mColumn.mBuffer;
    uint32_t       sLength = (uint32_t)aCopy->mColumn.mDataLength;
    uint32_t       sSize = aCopy->mAppBuffer.mBufferSize;
    if (sLength < sSize) {
        memcpy(aCopy->mValue, sText, sLength);
        aCopy->mValue[sLength] = '\0';
    } else {
        ulnErrorExtended(aCopy->mFnContext, (int32_t)aCopy->mTarget.mRowNumber, aCopy->mColumn.mColumnNumber,
                         ULN_EI_01004_TRUNCATED);
        *aCopy->mTarget.mStatusBits |= ULN_CONV_STATUS_WARNING;
        if (sSize > 0) {
            memcpy(aCopy->mValue, sText, sSize - 1);
            aCopy->mValue[sSize - 1] = '\0';
        }
    }
    return aCopy->mTarget.storeLength((int32_t)sLength);
}

// An integer bound as a C type of its width takes the value's bytes unchanged.
bool ulnSimpleQueryCopiesIntegerAsIs(const ulnSimpleQueryCopy *aCopy)
{
    if (aCopy->mMTYPE != ULN_MTYPE_SMALLINT && aCopy->mMTYPE != ULN_MTYPE_INTEGER &&
        aCopy->mMTYPE != ULN_MTYPE_BIGINT) {
        return false;
    }
    ulnSlotInteger sInteger = ulnSimpleQueryIntegerOf(aCopy->mMTYPE);
    return aCopy->mCTYPE == sInteger.mSignedCTYPE || aCopy->mCTYPE == sInteger.mUnsignedCTYPE;
}

// A failed conversion marks the row failed and leaves the call's result to the diagnostic
// it recorded; a cut value marks it with a warning.
int32_t ulnSimpleQueryConvert(ulnSimpleQueryCopy *aCopy, ulnConvFilter aFilter)
{
    ulnLengthPair sLength = {0, 0};
    int32_t       sFailed = aFilter(aCopy->mFnContext, &aCopy->mAppBuffer, &aCopy->mColumn, &sLength,
                                    (uint16_t)aCopy->mTarget.mRowNumber);
    *aCopy->mTarget.mStatusBits |= sFailed != 0 ? ULN_CONV_STATUS_FAILED : aCopy->mAppBuffer.mColumnStatus;
    return sFailed != 0 ? 0 : aCopy->mTarget.storeLength(sLength.mNeeded);
}

// The built column into the bound buffers: NULL, text and integers that need no
// conversion as they are, the rest through the conversion.
int32_t ulnSimpleQueryDeliver(ulnSimpleQueryCopy *aCopy, ulnConvFilter aFilter)
{
    if (aCopy->mColumn.mDataLength == -1) {
        return aCopy->mTarget.storeNull();
    }
    if (ulnSimpleQueryCopiesTextAsIs(aCopy)) {
        return ulnSimpleQueryCopyTextAsIs(aCopy);
    }
    if (ulnSimpleQueryCopiesIntegerAsIs(aCopy)) {
        memcpy(aCopy->mValue, aCopy->mColumn.mBuffer, (size_t)aCopy->mColumn.mDataLength);
        return aCopy->mTarget.storeLength(aCopy->mColumn.mDataLength);
    }
    return ulnSimpleQueryConvert(aCopy, aFilter);
}

}  // namespace

int32_t ulnCopyToUserBufferForSimpleQuery(ulnFnContext *aFnContext, const uint8_t *aSlot, ulnDescRec *aArdRecord,
                                          ulnDescRec *aIrdRecord, uint32_t aRow, int32_t *aStatusBits)
{
    ulnDbc *sDbc = ulnConvGetDbc(aFnContext);
    if (sDbc == nullptr) {
        return -1;
    }
    if (aArdRecord == nullptr) {
        return 0;
    }
    ulnSimpleQueryCopy sCopy;
    ulnSimpleQueryCopyInit(&sCopy, aFnContext, sDbc, aArdRecord, aIrdRecord, aRow, aStatusBits);
    if (sCopy.mValue == nullptr) {
        return sCopy.mTarget.storeNull();
    }
    ulnConvFilter sFilter = ulnConvGetFilter(sCopy.mCTYPE, sCopy.mMTYPE);
    if (sFilter == nullptr) {
        return ulnErrorExtended(aFnContext, (int32_t)aRow + 1, sCopy.mColumn.mColumnNumber, ULN_EI_07006_RESTRICTED);
    }
    if (ulnDataBuildColumnFromSlot(aFnContext, aSlot, sCopy.mSlotSize, &sCopy.mColumn) != 0) {
        return -1;
    }
    return ulnSimpleQueryDeliver(&sCopy, sFilter);
}
