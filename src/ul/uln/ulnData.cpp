// Raw row values of every server type: their lengths, their decoding into a column and
// the bookmark column.

#include <cstring>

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

ulnRawFormat ulnDataRawFormat(uint32_t aMTYPE)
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

int32_t ulnDataGetRawLength(uint32_t aMTYPE, const uint8_t *aRaw, uint32_t aRawLimit, uint32_t *aRawLength)
{
    ulnRawFormat sFormat = ulnDataRawFormat(aMTYPE);
    uint64_t     sLength = 0;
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

int32_t ulnDataBuildColumnFromMT(ulnFnContext *aFnContext, const uint8_t *aRaw, uint32_t aRawLimit,
                                 ulnColumn *aColumn)
{
    uint32_t sRawLength = 0;
    int32_t  sRc = ulnDataGetRawLength(aColumn->mMTYPE, aRaw, aRawLimit, &sRawLength);
    if (sRc == -1) {
        return ulnErrorExtended(aFnContext, 0, aColumn->mColumnNumber, ULN_EI_07006_RESTRICTED);
    }
    if (sRc != 0) {
        return ulnDataOverrun(aFnContext, aColumn);
    }
    aColumn->mMtLength = sRawLength;
    aColumn->mPrecision = 0;
    uint8_t *sData = aColumn->mBuffer;

    switch (aColumn->mMTYPE) {
    case ULN_MTYPE_NULL:
        sData[0] = aRaw[0];
        aColumn->mDataLength = -1;
        break;
    case ULN_MTYPE_CHAR:
    case ULN_MTYPE_VARCHAR:
    case ULN_MTYPE_NCHAR:
    case ULN_MTYPE_NVARCHAR:
    case ULN_MTYPE_BYTE:
    case ULN_MTYPE_VARBYTE:
        aColumn->mBuffer = const_cast<uint8_t *>(aRaw) + 2;
        aColumn->mDataLength = sRawLength == 2 ? -1 : (int32_t)(sRawLength - 2);
        break;
    case ULN_MTYPE_BINARY:
        aColumn->mBuffer = const_cast<uint8_t *>(aRaw) + 8;
        aColumn->mDataLength = sRawLength == 8 ? -1 : (int32_t)(sRawLength - 8);
        break;
    case ULN_MTYPE_BIT:
    case ULN_MTYPE_VARBIT:
        aColumn->mBuffer = const_cast<uint8_t *>(aRaw) + 4;
        aColumn->mPrecision = readU32(aRaw);
        aColumn->mDataLength = sRawLength == 4 ? -1 : (int32_t)(sRawLength - 4);
        break;
    case ULN_MTYPE_NIBBLE:
        if (aRaw[0] == 255) {
            sData[0] = aRaw[0];
            aColumn->mDataLength = -1;
        } else {
            aColumn->mBuffer = const_cast<uint8_t *>(aRaw) + 1;
            aColumn->mPrecision = aRaw[0];
            aColumn->mDataLength = (int32_t)(sRawLength - 1);
        }
        break;
    case ULN_MTYPE_NUMERIC:
    case ULN_MTYPE_FLOAT:
        if (aRaw[0] == 0) {
            aColumn->mDataLength = -1;
        } else if (ulnDataBuildNumeric(aFnContext, aRaw, aColumn) != 0) {
            return -1;
        }
        break;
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
    default: {  // the LOB types
        ulnLob *sLob = reinterpret_cast<ulnLob *>(sData);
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
        break;
    }
    }
    return 0;
}

int32_t ulnDataBuildColumnZero(ulnFnContext *aFnContext, int64_t aRowPosition, ulnColumn *aColumn)
{
    uintptr_t sAligned = ((uintptr_t)aColumn->mBuffer + 7) & ~(uintptr_t)7;
    aColumn->mBuffer = reinterpret_cast<uint8_t *>(sAligned);
    aColumn->mPrecision = 0;
    ulnStmt *sStmt = aFnContext->mHandle.mStmt;
    if (ULN_OBJ_GET_TYPE(sStmt) == ULN_OBJ_TYPE_STMT && ulnStmtGetAttrUseBookMarks(sStmt) == 2) {  // SQL_UB_VARIABLE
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
    if (aTarget == nullptr) {
        return;
    }
    if (aOutLength != nullptr) {
        *aOutLength = (int16_t)aSourceLength;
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

struct ulnSimpleQueryTarget {
    ulnFnContext *mFnContext;
    ulnDescRec   *mIrdRecord;
    int32_t      *mLengthPtr;
    int32_t      *mIndicatorPtr;

    int32_t storeNull() const
    {
        if (mLengthPtr != nullptr && mLengthPtr != mIndicatorPtr) {
            *mLengthPtr = 0;
        }
        if (mIndicatorPtr != nullptr) {
            *mIndicatorPtr = -1;
        } else {
            ulnErrorExtended(mFnContext, 1, mIrdRecord->mIndex, ULN_EI_22002_INDICATOR);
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

template <typename T> T ulnSlotRead(const uint8_t *aSlot)
{
    T sValue;
    memcpy(&sValue, aSlot, sizeof(T));
    return sValue;
}

uint8_t *ulnSimpleQueryAddress(void *aBase, uint32_t aOffset)
{
    return aBase == nullptr ? nullptr : static_cast<uint8_t *>(aBase) + aOffset;
}

}  // namespace

int32_t ulnCopyToUserBufferForSimpleQuery(ulnFnContext *aFnContext, ulnStmt *aStmt, const uint8_t *aSlot,
                                          ulnDescRec *aArdRecord, ulnDescRec *aIrdRecord)
{
    ulnDbc *sDbc = ulnConvGetDbc(aFnContext);
    if (sDbc == nullptr) {
        return -1;
    }
    if (aArdRecord == nullptr) {
        return 0;
    }
    ulnDesc *sArd = aArdRecord->mParentDesc;
    uint32_t sOffset = sArd != nullptr && sArd->mBindOffsetPtr != nullptr ? *sArd->mBindOffsetPtr : 0;
    uint8_t *sValue = ulnSimpleQueryAddress(aArdRecord->mDataPtr, sOffset);
    ulnSimpleQueryTarget sTarget = {
        aFnContext, aIrdRecord,
        reinterpret_cast<int32_t *>(ulnSimpleQueryAddress(aArdRecord->mOctetLengthPtr, sOffset)),
        reinterpret_cast<int32_t *>(ulnSimpleQueryAddress(aArdRecord->mIndicatorPtr, sOffset))};
    if (sValue == nullptr) {
        return sTarget.storeNull();
    }

    uint32_t     sCTYPE = aArdRecord->mMeta.mCType;
    uint32_t     sMTYPE = aIrdRecord->mMeta.mMType;
    uint32_t     sSlotSize = aIrdRecord->mSlotSize;
    ulnAppBuffer sAppBuffer = {sCTYPE, sValue, aArdRecord->mMeta.mOctetLength, nullptr, 0};
    alignas(8) uint8_t sData[32];
    ulnColumn sColumn = {};
    sColumn.mColumnNumber = aIrdRecord->mIndex;
    sColumn.mMTYPE = (uint16_t)sMTYPE;
    sColumn.mDataLength = (int32_t)sSlotSize;
    sColumn.mBuffer = sData;
    ulnConvFilter sFilter = ulnConvGetFilter(sCTYPE, sMTYPE);
    if (sFilter == nullptr) {
        return ulnErrorExtended(aFnContext, 1, sColumn.mColumnNumber, ULN_EI_07006_RESTRICTED);
    }
    auto sSlotOverrun = [&]() {
        return ulnDataDamagedRow(aFnContext, 1, sColumn.mColumnNumber, "a value runs past its slot");
    };

    switch (sMTYPE) {
    case ULN_MTYPE_CHAR:
    case ULN_MTYPE_VARCHAR:
    case ULN_MTYPE_BYTE:
    case ULN_MTYPE_VARBYTE: {
        uint16_t sLength = ulnSlotRead<uint16_t>(aSlot);
        if ((uint32_t)sLength + 2 > sSlotSize) {
            return sSlotOverrun();
        }
        if (sLength == 0) {
            return sTarget.storeNull();
        }
        bool sText = sMTYPE == ULN_MTYPE_CHAR || sMTYPE == ULN_MTYPE_VARCHAR;
        if (sText && sCTYPE == ULN_CTYPE_CHAR && sDbc->mDatabaseLangModule != nullptr &&
            sDbc->mClientLangModule != nullptr && sDbc->mDatabaseLangModule->mId == sDbc->mClientLangModule->mId) {
            uint32_t sSize = sAppBuffer.mBufferSize;
            if (sLength < sSize) {
                memcpy(sValue, aSlot + 2, sLength);
                sValue[sLength] = '\0';
            } else {
                ulnErrorExtended(aFnContext, 1, sColumn.mColumnNumber, ULN_EI_01004_TRUNCATED);
                if (sSize > 0) {
                    memcpy(sValue, aSlot + 2, sSize - 1);
                    sValue[sSize - 1] = '\0';
                }
            }
            return sTarget.storeLength(sLength);
        }
        // Conversions read text by its length; the slot stays in place.
        sColumn.mBuffer = const_cast<uint8_t *>(aSlot) + 2;
        sColumn.mDataLength = sLength;
        break;
    }
    case ULN_MTYPE_NUMERIC:
    case ULN_MTYPE_FLOAT:
        if (aSlot[0] == 0) {
            return sTarget.storeNull();
        }
        if ((uint32_t)aSlot[0] + 1 > sSlotSize) {
            return sSlotOverrun();
        }
        if (ulnDataNumericToColumn(aFnContext, aSlot, &sColumn, 1) != 0) {
            return -1;
        }
        break;
    case ULN_MTYPE_SMALLINT:
    case ULN_MTYPE_INTEGER:
    case ULN_MTYPE_BIGINT: {
        uint32_t sWidth = sMTYPE == ULN_MTYPE_SMALLINT ? 2 : sMTYPE == ULN_MTYPE_INTEGER ? 4 : 8;
        if (sSlotSize < sWidth) {
            return sSlotOverrun();
        }
        int64_t sInteger = sWidth == 2 ? ulnSlotRead<int16_t>(aSlot)
                           : sWidth == 4 ? ulnSlotRead<int32_t>(aSlot)
                                         : ulnSlotRead<int64_t>(aSlot);
        int64_t sNull = sWidth == 2 ? INT16_MIN : sWidth == 4 ? INT32_MIN : INT64_MIN;
        if (sInteger == sNull) {
            return sTarget.storeNull();
        }
        bool sSameWidth = (sWidth == 2 && (sCTYPE == ULN_CTYPE_SSHORT || sCTYPE == ULN_CTYPE_USHORT)) ||
                          (sWidth == 4 && (sCTYPE == ULN_CTYPE_SLONG || sCTYPE == ULN_CTYPE_ULONG)) ||
                          (sWidth == 8 && (sCTYPE == ULN_CTYPE_SBIGINT || sCTYPE == ULN_CTYPE_UBIGINT));
        if (sSameWidth) {
            memcpy(sValue, aSlot, sWidth);
            return sTarget.storeLength((int32_t)sWidth);
        }
        memcpy(sData, aSlot, sWidth);
        sColumn.mDataLength = (int32_t)sWidth;
        break;
    }
    case ULN_MTYPE_TIMESTAMP: {
        if (sSlotSize < sizeof(mtdDateValue)) {
            return sSlotOverrun();
        }
        mtdDateValue sDate = ulnSlotRead<mtdDateValue>(aSlot);
        if (sDate.mYear == mtcdDateNull.mYear && sDate.mMonDayHour == mtcdDateNull.mMonDayHour &&
            sDate.mMinSecMic == mtcdDateNull.mMinSecMic) {
            return sTarget.storeNull();
        }
        memcpy(sData, &sDate, sizeof(sDate));
        sColumn.mDataLength = (int32_t)sizeof(sDate);
        break;
    }
    default:  // no other type is sent in simple-query slots
        return ulnErrorExtended(aFnContext, 1, sColumn.mColumnNumber, ULN_EI_07006_RESTRICTED);
    }

    ulnLengthPair sLength = {0, 0};
    if (sFilter(aFnContext, &sAppBuffer, &sColumn, &sLength, 1) != 0) {
        if (ulnStmtGetIrd(aStmt) != nullptr) {
            ulnStmtSetAttrRowStatusValue(aStmt, 0, 5);  // SQL_ROW_ERROR
        }
        return 0;
    }
    return sTarget.storeLength(sLength.mNeeded);
}
