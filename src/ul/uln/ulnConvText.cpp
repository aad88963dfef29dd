// Text forms of numbers, intervals and dates shared by the conversion cells, and the LOB
// cells of the text rows over the LOB data that came inline with the row.

#include "ul/uln/ulnConvText.h"

#include <cerrno>
#include <charconv>
#include <cstring>

#include "core/vqp/vqp.h"
#include "ul/uln/uln.h"
#include "ul/uln/ulnLob.h"

namespace {

// printf's "%.NG": to_chars in general form gives printf's "%.Ng" digits, exponent and
// all; only the exponent letter changes case.
int32_t ulncFormatG(char *aText, double aValue, int32_t aPrecision)
{
    auto sResult = std::to_chars(aText, aText + ULNC_NUMBER_TEXT_SIZE - 1, aValue, std::chars_format::general,
                                 aPrecision);
    int32_t sLength = (int32_t)(sResult.ptr - aText);
    for (int32_t i = 0; i < sLength; i++) {
        if (aText[i] == 'e') {
            aText[i] = 'E';
        } else if (aText[i] == 'i' || aText[i] == 'n' || aText[i] == 'f' || aText[i] == 'a') {
            aText[i] = (char)(aText[i] - 'a' + 'A');
        }
    }
    aText[sLength] = '\0';
    return sLength;
}

}  // namespace

int32_t ulncFormatReal(char *aText, float aValue) { return ulncFormatG(aText, (double)aValue, 7); }

int32_t ulncFormatDouble(char *aText, double aValue) { return ulncFormatG(aText, aValue, 15); }

double ulncIntervalToDays(const mtdIntervalValue *aInterval)
{
    return (double)aInterval->mSecond / 86400 + (double)aInterval->mMicroSecond * 0.000001 / 86400;
}


namespace {

// The server's default model, written without scanning it: every fetched date of a
// connection that keeps the default goes this way.
const char kDefaultDateFormat[] = "YYYY/MM/DD HH:MI:SS";

inline char *ulncTwoDigits(char *aOut, uint32_t aValue)
{
    aOut[0] = (char)('0' + aValue / 10);
    aOut[1] = (char)('0' + aValue % 10);
    return aOut + 2;
}

}  // namespace

const char *ulnConvDateFormat(const ulnDbc *aDbc)
{
    return aDbc->mDateFormat != nullptr ? aDbc->mDateFormat : kDefaultDateFormat;
}

int32_t ulncDateToText(const mtdDateValue *aDate, const char *aFormat, uint8_t *aText, uint32_t aSize,
                       uint32_t *aLength)
{
    uint32_t sHour = MTD_DATE_GET_HOUR(aDate);
    uint32_t sMinute = aDate->mMinSecMic >> 26;
    uint32_t sSecond = (aDate->mMinSecMic >> 20) & 63;
    uint32_t sMicro = aDate->mMinSecMic & 1048575u;
    bool     sValidTime = sHour <= 23 && sMinute <= 59 && sSecond <= 59 && sMicro <= 999999;
    if (sValidTime && aSize > sizeof(kDefaultDateFormat) - 1 && strcmp(aFormat, kDefaultDateFormat) == 0) {
        // As the model writes it: the year's magnitude modulo 10000 in four digits, then
        // two digits of each field; the model checks only the time fields for it.
        uint32_t sYear = (uint32_t)(aDate->mYear < 0 ? -aDate->mYear : aDate->mYear) % 10000;
        char    *sOut = reinterpret_cast<char *>(aText);
        sOut = ulncTwoDigits(sOut, sYear / 100);
        sOut = ulncTwoDigits(sOut, sYear % 100);
        *sOut++ = '/';
        sOut = ulncTwoDigits(sOut, MTD_DATE_GET_MONTH(aDate));
        *sOut++ = '/';
        sOut = ulncTwoDigits(sOut, MTD_DATE_GET_DAY(aDate));
        *sOut++ = ' ';
        sOut = ulncTwoDigits(sOut, sHour);
        *sOut++ = ':';
        sOut = ulncTwoDigits(sOut, sMinute);
        *sOut++ = ':';
        sOut = ulncTwoDigits(sOut, sSecond);
        *sOut = '\0';
        *aLength = (uint32_t)(sOut - reinterpret_cast<char *>(aText));
        return 0;
    }
    return mtdDateInterfaceToChar(aDate, aText, aLength, (int32_t)aSize, reinterpret_cast<const uint8_t *>(aFormat),
                                  (int32_t)strlen(aFormat));
}

const uint8_t *ulncLobRange(ulnFnContext *aFnContext, const ulnColumn *aColumn, uint16_t aRowNumber,
                            uint32_t aOffset, uint32_t aCount)
{
    const ulnLob *sLob = reinterpret_cast<const ulnLob *>(aColumn->mBuffer);
    if ((uint64_t)aOffset + aCount > sLob->mSize || (sLob->mData == nullptr && aCount > 0)) {
        ulnErrorExtended(aFnContext, aRowNumber, aColumn->mColumnNumber, ULN_EI_HY000_LOB_RANGE);
        return nullptr;
    }
    static const uint8_t sNothing = 0;
    return sLob->mData != nullptr ? sLob->mData + aOffset : &sNothing;
}

int32_t ulncLobAsHex(ULNC_FILTER_ARGS, bool aWide)
{
    const ulnLob *sLob = reinterpret_cast<const ulnLob *>(aColumn->mBuffer);
    uint32_t      sUnit = aWide ? 2 : 1;
    if (aColumn->mGDPosition > sLob->mSize) {
        return ulnErrorExtended(aFnContext, aRowNumber, aColumn->mColumnNumber, ULN_EI_HY013_MEMORY,
                                ULN_CONV_DATA_SIZE_MESSAGE);
    }
    uint32_t sRemain = sLob->mSize - aColumn->mGDPosition;
    aLength->mNeeded = (int32_t)(2 * sUnit * sRemain);
    if (aAppBuffer->mBuffer != nullptr) {
        uint32_t sSize = aAppBuffer->mBufferSize;
        uint32_t sFits = aWide ? (sSize < 2 ? 0 : (sSize / 2 - 1) / 2) : (sSize == 0 ? 0 : (sSize - 1) / 2);
        uint32_t sCount = sRemain < sFits ? sRemain : sFits;
        const uint8_t *sBytes = ulncLobRange(aFnContext, aColumn, aRowNumber, aColumn->mGDPosition, sCount);
        if (sBytes == nullptr) {
            return -1;
        }
        int32_t sWritten = aWide ? ulnConvDumpAsWChar(aAppBuffer->mBuffer, sSize, sBytes, sCount)
                                 : ulnConvDumpAsChar(aAppBuffer->mBuffer, sSize, sBytes, sCount);
        if ((uint32_t)sWritten + sUnit <= sSize) {
            memset(aAppBuffer->mBuffer + sWritten, 0, sUnit);
        }
        aLength->mWritten = sWritten;
        aColumn->mGDPosition += sCount;
    }
    return aWide ? ulnConvWCharNullTerminate(aFnContext, aAppBuffer, aLength->mNeeded, aColumn->mColumnNumber,
                                             aRowNumber)
                 : ulnConvCharNullTerminate(aFnContext, aAppBuffer, aLength->mNeeded, aColumn->mColumnNumber,
                                            aRowNumber);
}

int32_t ulncLobAsText(ULNC_FILTER_ARGS, bool aWide)
{
    ulnDbc *sDbc = ulnConvGetDbc(aFnContext);
    if (sDbc == nullptr) {
        return -1;
    }
    const ulnLob *sLob = reinterpret_cast<const ulnLob *>(aColumn->mBuffer);
    if (aColumn->mGDPosition > sLob->mSize) {
        return ulnErrorExtended(aFnContext, aRowNumber, aColumn->mColumnNumber, ULN_EI_HY013_MEMORY,
                                ULN_CONV_DATA_SIZE_MESSAGE);
    }
    if (aColumn->mGDPosition == 0) {
        aColumn->mRemainTextLen = 0;  // a new value: nothing of an earlier one is pending
    }
    const mtlModule *sSource = sDbc->mDatabaseLangModule;
    const mtlModule *sTarget = aWide ? sDbc->mWcharLangModule : sDbc->mClientLangModule;
    uint32_t         sSize = aAppBuffer->mBuffer == nullptr ? 0 : aAppBuffer->mBufferSize;
    int32_t          sCapacity = aWide ? (sSize <= 2 ? 0 : (int32_t)(sSize - (sSize & 1u) - 2))
                                       : (sSize < 2 ? 0 : (int32_t)sSize - 1);
    // At most as many LOB bytes as can become the characters that fit.
    uint32_t sWidest = sSource->maxPrecision(1);
    uint64_t sWant = (uint64_t)(sWidest == 0 ? 1 : sWidest) * (uint64_t)sCapacity;
    uint32_t sRemain = sLob->mSize - aColumn->mGDPosition;
    uint32_t sCount = sRemain < sWant ? sRemain : (uint32_t)sWant;
    const uint8_t *sBytes = ulncLobRange(aFnContext, aColumn, aRowNumber, aColumn->mGDPosition, sCount);
    if (sBytes == nullptr) {
        return -1;
    }
    uint32_t sPosition = aColumn->mGDPosition;
    // The copy counts its source from the piece position; this chunk starts there.
    aColumn->mGDPosition = 0;
    int32_t sRc = ulnConvCopyStr(aFnContext, sSource, sTarget, aAppBuffer, aColumn, sBytes, (int32_t)sCount, aLength,
                                 aRowNumber);
    aColumn->mGDPosition += sPosition;
    if (sRc != 0) {
        return -1;
    }
    if (aColumn->mGDPosition < sLob->mSize || aColumn->mRemainTextLen > 0) {
        aLength->mNeeded = ULN_CONV_NO_TOTAL;
    }
    return aWide ? ulnConvWCharNullTerminate(aFnContext, aAppBuffer, aLength->mNeeded, aColumn->mColumnNumber,
                                             aRowNumber)
                 : ulnConvCharNullTerminate(aFnContext, aAppBuffer, aLength->mNeeded, aColumn->mColumnNumber,
                                            aRowNumber);
}

int32_t ulncLobWriteFile(ulnFnContext *aFnContext, const ulnColumn *aColumn, uint16_t aRowNumber, const char *aName,
                         uint32_t aOption, const uint8_t *aBytes, uint32_t aCount, ulnLengthPair *aLength)
{
    (void)aColumn;
    (void)aRowNumber;
    int32_t sHow = 0;
    switch (aOption) {
    case 1: sHow = VQP_FILE_CREATE_NEW; break;
    case 2: sHow = VQP_FILE_CREATE_TRUNCATE; break;
    case 3: sHow = VQP_FILE_APPEND; break;
    default: return ulnErrorExtended(aFnContext, -2, -2, ULN_EI_HY000_FILE_OPTION, (int)aOption);
    }
    vqpFile  sFile = VQP_FILE_INITIALIZER;
    vqp_rc_t sRc = vqpFileOpen(&sFile, aName, sHow, 0600);
    if (sRc != VQP_RC_SUCCESS) {
        return ulnErrorExtended(aFnContext, -2, -2, sRc == EEXIST ? ULN_EI_HY000_FILE_EXISTS : ULN_EI_HY000_FILE_OPEN,
                                aName);
    }
    int32_t sResult = 0;
    if (aCount > 0 && vqpFileWrite(&sFile, aBytes, aCount) != VQP_RC_SUCCESS) {
        sResult = ulnErrorExtended(aFnContext, -2, -2, ULN_EI_HY000_FILE_WRITE);
    }
    if (vqpFileClose(&sFile) != VQP_RC_SUCCESS && sResult == 0) {
        sResult = ulnErrorExtended(aFnContext, -2, -2, ULN_EI_HY000_FILE_CLOSE, aName);
    }
    if (sResult == 0) {
        aLength->mWritten = (int32_t)aCount;
        aLength->mNeeded = (int32_t)aCount;
    }
    return sResult;
}
