// Text forms of numbers, intervals and dates shared by the conversion cells, the LOB
// cells of the text rows and the read of a LOB column through a LOB buffer.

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

int32_t ulncLobReadBegin(ulncLobReader *aRead, ulnFnContext *aFnContext, ulnColumn *aColumn, uint16_t aRowNumber,
                         uint32_t aCTYPE, ulnDbc *aDbc, uint8_t *aData, uint32_t aSizeOrOption, const char *aWho)
{
    ulnDbc *sDbc = ulnConvGetDbc(aFnContext);
    if (sDbc == nullptr) {
        return -1;
    }
    aRead->mLob = reinterpret_cast<ulnLob *>(aColumn->mBuffer);
    // LOB reads reach the server through the connection's own context.
    aRead->mPtContext = &sDbc->mPtContext;
    if (aRead->mLob->mOp == nullptr ||
        ulnLobBufferInitialize(&aRead->mBuffer, aDbc, aRead->mLob->mType, aCTYPE, aData, aSizeOrOption) != 0) {
        return ulnErrorExtended(aFnContext, aRowNumber, aColumn->mColumnNumber, ULN_EI_HY013_MEMORY, aWho);
    }
    if (aRead->mBuffer.mOp->mPrepare(aFnContext, &aRead->mBuffer) != 0) {
        return -1;
    }
    if (aRead->mLob->mOp->mOpen(aFnContext, aRead->mPtContext, aRead->mLob) != 0) {
        // The buffer gives back what Prepare took (a FILE buffer's descriptor).
        (void)aRead->mBuffer.mOp->mFinalize(aFnContext, &aRead->mBuffer);
        return -1;
    }
    return 0;
}

int32_t ulncLobRead(ulncLobReader *aRead, ulnFnContext *aFnContext, uint32_t aOffset, uint32_t aSize)
{
    return aRead->mLob->mOp->mGetData(aFnContext, aRead->mPtContext, aRead->mLob, &aRead->mBuffer, aOffset, aSize);
}

int32_t ulncLobReadEnd(ulncLobReader *aRead, ulnFnContext *aFnContext)
{
    return aRead->mBuffer.mOp->mFinalize(aFnContext, &aRead->mBuffer);
}

namespace {

// A read that failed: the buffer is finalised all the same, the read's diagnostic stays.
int32_t ulncLobReadFailed(ulncLobReader *aRead, ulnFnContext *aFnContext)
{
    (void)ulncLobReadEnd(aRead, aFnContext);
    return -1;
}

}  // namespace

int32_t ulncLobAsHex(ULNC_FILTER_ARGS, bool aWide)
{
    const ulnLob *sLob = reinterpret_cast<const ulnLob *>(aColumn->mBuffer);
    uint32_t      sUnit = aWide ? 2 : 1;
    if (aColumn->mGDPosition > sLob->mSize) {
        return ulnErrorExtended(aFnContext, aRowNumber, aColumn->mColumnNumber, ULN_EI_HY013_MEMORY,
                                ULN_CONV_DATA_SIZE_MESSAGE);
    }
    ulncLobReader sRead;
    if (ulncLobReadBegin(&sRead, aFnContext, aColumn, aRowNumber, aWide ? ULN_CTYPE_WCHAR : ULN_CTYPE_CHAR, nullptr,
                         aAppBuffer->mBuffer, aAppBuffer->mBufferSize, "ulncBLOB_CHAR") != 0) {
        return -1;
    }
    uint32_t sRemain = sLob->mSize - aColumn->mGDPosition;
    aLength->mNeeded = (int32_t)(2 * sUnit * sRemain);
    if (aAppBuffer->mBuffer != nullptr) {
        uint32_t sSize = aAppBuffer->mBufferSize;
        uint32_t sFits = aWide ? (sSize < 2 ? 0 : (sSize / 2 - 1) / 2) : (sSize == 0 ? 0 : (sSize - 1) / 2);
        uint32_t sCount = sRemain < sFits ? sRemain : sFits;
        if (ulncLobRead(&sRead, aFnContext, aColumn->mGDPosition, sCount) != 0) {
            return ulncLobReadFailed(&sRead, aFnContext);
        }
        uint32_t sWritten = 2 * sUnit * sLob->mSizeRetrieved;
        if (sWritten + sUnit <= sSize) {
            memset(aAppBuffer->mBuffer + sWritten, 0, sUnit);
        }
        aLength->mWritten = (int32_t)sWritten;
        aColumn->mGDPosition += sLob->mSizeRetrieved;
    }
    if (ulncLobReadEnd(&sRead, aFnContext) != 0) {
        return -1;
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
    uint32_t sSize = aAppBuffer->mBuffer == nullptr ? 0 : aAppBuffer->mBufferSize;
    uint32_t sCapacity = aWide ? (sSize <= 2 ? 0 : sSize - (sSize & 1u) - 2) : (sSize < 2 ? 0 : sSize - 1);

    // The converted bytes of a character the previous piece had to cut come first; a new
    // value has nothing of an earlier one pending.
    uint32_t sTail = 0;
    if (aColumn->mGDPosition == 0) {
        aColumn->mRemainTextLen = 0;
    } else if (sCapacity > 0 && aColumn->mRemainTextLen > 0) {
        sTail = aColumn->mRemainTextLen < sCapacity ? aColumn->mRemainTextLen : sCapacity;
        memcpy(aAppBuffer->mBuffer, aColumn->mRemainText, sTail);
        aColumn->mRemainTextLen -= sTail;
        memmove(aColumn->mRemainText, aColumn->mRemainText + sTail, aColumn->mRemainTextLen);
        sCapacity -= sTail;
    }

    ulncLobReader sRead;
    if (ulncLobReadBegin(&sRead, aFnContext, aColumn, aRowNumber, aWide ? ULN_CTYPE_WCHAR : ULN_CTYPE_CHAR, sDbc,
                         aAppBuffer->mBuffer == nullptr ? nullptr : aAppBuffer->mBuffer + sTail, sCapacity,
                         aWide ? "ulncCLOB_WCHAR" : "ulncCLOB_CHAR") != 0) {
        return -1;
    }
    // At most as many LOB bytes as can become the characters that fit.
    uint32_t sWidest = sDbc->mDatabaseLangModule->maxPrecision(1);
    uint64_t sWant = (uint64_t)(sWidest == 0 ? 1 : sWidest) * sCapacity;
    uint32_t sRemain = sLob->mSize - aColumn->mGDPosition;
    uint32_t sCount = sRemain < sWant ? sRemain : (uint32_t)sWant;
    if (ulncLobRead(&sRead, aFnContext, aColumn->mGDPosition, sCount) != 0) {
        return ulncLobReadFailed(&sRead, aFnContext);
    }
    const ulnLobBuffer *sBuffer = &sRead.mBuffer;
    if (sBuffer->mKind == ULN_LOB_BUFFER_BINARY) {
        // One module on both sides: the bytes went across unchanged.
        aLength->mWritten = (int32_t)(sTail + sLob->mSizeRetrieved);
        aLength->mNeeded = (int32_t)(sTail + sRemain);
    } else {
        aLength->mWritten = (int32_t)(sTail + sBuffer->mWritten);
        aLength->mNeeded = (int32_t)(sTail + sBuffer->mConvertedTotal + aColumn->mRemainTextLen);
        // The rest of a character cut at the end of the buffer is delivered first next time.
        uint32_t sKeep = sBuffer->mOverflowCount;
        if (sKeep > sizeof(aColumn->mRemainText) - aColumn->mRemainTextLen) {
            sKeep = (uint32_t)sizeof(aColumn->mRemainText) - aColumn->mRemainTextLen;
        }
        memcpy(aColumn->mRemainText + aColumn->mRemainTextLen, sBuffer->mOverflow, sKeep);
        aColumn->mRemainTextLen += sKeep;
    }
    aColumn->mGDPosition += sLob->mSizeRetrieved;
    if (ulncLobReadEnd(&sRead, aFnContext) != 0) {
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
