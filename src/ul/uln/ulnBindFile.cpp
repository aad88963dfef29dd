// SQLBindFileToParam and SQLBindFileToCol: arrays of file names bound to LOB parameters
// and columns, each row with its own file option. The LOB phase of an execution reads
// each parameter row's file; the row copy of a fetch writes each column row's LOB into
// its file. Both take a row's name only from inside its slot (ulnBindFileName).
#include "ul/uln/ulnCallFrame.h"
#include "ul/uln/uln.h"

#include "ul/uln/ulnTraceLog.h"

#include <cstring>

namespace {

// The checks both bindings share after their number check: the three arrays a binding
// cannot do without, then the maximum name length.
int32_t checkArrays(ulnFnContext *aFnContext, const void *aNames, const uint32_t *aOptions,
                    const int32_t *aIndicators, int32_t aMaxNameLength)
{
    if (aOptions == nullptr || aNames == nullptr || aIndicators == nullptr) {
        return ulnError(aFnContext, ULN_EI_HY009_NULL_POINTER);
    }
    if (aMaxNameLength < 0) {
        return ulnError(aFnContext, ULN_EI_HY090_BUFFER_LENGTH, aMaxNameLength);
    }
    return 0;
}

// A file binding over IPCDA is refused: that link carries no LOB operations.
int32_t checkLink(ulnCallFrame &aFrame)
{
    ulnDbc *sDbc = aFrame.dbc();
    if (sDbc == nullptr) {
        return -1;
    }
    if (sDbc->mCmiLinkImpl == CMN_LINK_IMPL_IPCDA) {
        return ulnError(&aFrame.mFnContext, ULN_EI_HYC00_IPCDA);
    }
    return 0;
}

}  // namespace

int16_t ulnBindFileToParam(ulnStmt *aStmt, uint16_t aParamNumber, int16_t aSqlType, char *aFileNames,
                           int32_t *aFileNameLengths, uint32_t *aFileOptions, int32_t aMaxNameLength,
                           int32_t *aIndicators)
{
    ulnCallFrame sFrame(ULN_FID_BINDFILETOPARAM, aStmt, ULN_OBJ_TYPE_STMT, __func__);
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    ulnFnContext *sFnContext = &sFrame.mFnContext;
    if (checkLink(sFrame) != 0) {
        return sFrame.leave();
    }
    if (aParamNumber == 0) {
        return sFrame.leave(ulnError(sFnContext, ULN_EI_07009_DESC_INDEX, (int32_t)aParamNumber));
    }
    if (aSqlType != SQL_BLOB && aSqlType != SQL_BINARY && aSqlType != SQL_CLOB) {
        return sFrame.leave(ulnError(sFnContext, ULN_EI_07006_CONVERSION, (int32_t)SQL_C_FILE, (int32_t)aSqlType));
    }
    if (checkArrays(sFnContext, aFileNames, aFileOptions, aIndicators, aMaxNameLength) != 0 ||
        ulnBindParamBody(sFnContext, aParamNumber, nullptr, SQL_PARAM_INPUT, SQL_C_FILE, aSqlType, 0, 0, aFileNames,
                         aMaxNameLength, aFileNameLengths) != 0) {
        return sFrame.leave(-1);
    }
    ulnDescRec *sApdRec = ulnDescGetDescRec(ulnStmtGetApd(aStmt), aParamNumber);
    if (sApdRec == nullptr) {
        return sFrame.leave(ulnError(sFnContext, ULN_EI_HY013_MEMORY, "BindFileToParam"));
    }
    sApdRec->mFileOptionsPtr = aFileOptions;
    sApdRec->mIndicatorPtr = aIndicators;
    ULN_TRACE_LOG(sFnContext, ULN_TRACE_LOG_LEVEL_MID, nullptr, 0, __func__,
                  " [%2u stype: %2d names: %p max: %3d]", (unsigned)aParamNumber, (int)aSqlType,
                  static_cast<void *>(aFileNames),
                  (int)aMaxNameLength);
    return sFrame.leave(0);
}

int16_t ulnBindFileToCol(ulnStmt *aStmt, int16_t aColumnNumber, char *aFileNames, int32_t *aFileNameLengths,
                         uint32_t *aFileOptions, int32_t aMaxNameLength, int32_t *aIndicators)
{
    ulnCallFrame sFrame(ULN_FID_BINDFILETOCOL, aStmt, ULN_OBJ_TYPE_STMT, __func__);
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    ulnFnContext *sFnContext = &sFrame.mFnContext;
    if (checkLink(sFrame) != 0) {
        return sFrame.leave();
    }
    if (aColumnNumber <= 0) {
        return sFrame.leave(ulnError(sFnContext, ULN_EI_07009_DESC_INDEX, (int32_t)aColumnNumber));
    }
    // A negative maximum is refused as such, before the arrays are looked at.
    if (aMaxNameLength < 0) {
        return sFrame.leave(ulnError(sFnContext, ULN_EI_HY090_BUFFER_LENGTH, aMaxNameLength));
    }
    if (checkArrays(sFnContext, aFileNames, aFileOptions, aIndicators, aMaxNameLength) != 0) {
        return sFrame.leave(-1);
    }
    ulnDescRec *sArdRec = nullptr;
    if (ulnBindArrangeNewDescRec(ulnStmtGetArd(aStmt), (uint16_t)aColumnNumber, &sArdRec) != 0) {
        return sFrame.leave(ulnError(sFnContext, ULN_EI_HY001_MEMORY, "ulnBindFileToCol"));
    }
    // The name lengths are taken and not kept: a column's names are NUL-terminated in
    // their slots.
    if (ulnBindColBody(sFnContext, sArdRec, SQL_C_FILE, aFileNames, aMaxNameLength, aFileNameLengths) != 0) {
        return sFrame.leave(-1);
    }
    sArdRec->mFileOptionsPtr = aFileOptions;
    sArdRec->mOctetLengthPtr = aIndicators;
    sArdRec->mIndicatorPtr = aIndicators;
    ULN_TRACE_LOG(sFnContext, ULN_TRACE_LOG_LEVEL_MID, nullptr, 0, __func__,
                  " [%2d names: %p max: %3d]", (int)aColumnNumber, static_cast<void *>(aFileNames),
                  (int)aMaxNameLength);
    return sFrame.leave(0);
}

int32_t ulnBindFileName(ulnFnContext *aFnContext, const char *aSlot, uint32_t aMaxNameLength, int32_t aLength,
                        int32_t aRowNumber, int32_t aColumnNumber, char *aName, uint32_t aNameSize)
{
    size_t sLength = 0;
    if (aLength == SQL_NTS) {
        const void *sEnd = aSlot != nullptr ? std::memchr(aSlot, '\0', aMaxNameLength) : nullptr;
        if (sEnd == nullptr) {
            // A name that fills its slot without a terminator would be read on into the
            // next row's slot or past the array.
            return ulnErrorExtended(aFnContext, aRowNumber, aColumnNumber, ULN_EI_HY090_BUFFER_LENGTH,
                                    (int32_t)aMaxNameLength);
        }
        sLength = (size_t)(static_cast<const char *>(sEnd) - aSlot);
    } else {
        if (aSlot == nullptr || aLength < 0 || (uint32_t)aLength > aMaxNameLength) {
            return ulnErrorExtended(aFnContext, aRowNumber, aColumnNumber, ULN_EI_HY090_BUFFER_LENGTH, aLength);
        }
        sLength = (size_t)aLength;
    }
    if (sLength >= aNameSize) {
        return ulnErrorExtended(aFnContext, aRowNumber, aColumnNumber, ULN_EI_HY090_BUFFER_LENGTH, (int32_t)sLength);
    }
    std::memcpy(aName, aSlot, sLength);
    aName[sLength] = '\0';
    return 0;
}
