// Argument and type checks of the bind calls, run before any record changes.
#include "ul/uln/ulnBind.h"

#include "cm/cmn/cmn.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnNeighbours.h"

// LOB and locator types cannot travel over IPCDA links.
static bool ulnBindIsIpcdaLobType(const ulnDbc *aDbc, int16_t aType)
{
    return aDbc != nullptr && aDbc->mCmiLinkImpl == CMN_LINK_IMPL_IPCDA &&
           (aType == 30 || aType == 31 || aType == 40 || aType == 41);
}

int32_t ulnBindCheckColArgs(ulnFnContext *aFnContext, const ulnDbc *aDbc, uint16_t aColumnNumber,
                            int16_t aTargetType, int32_t aBufferLength)
{
    if (ulnBindIsIpcdaLobType(aDbc, aTargetType)) {
        return ulnError(aFnContext, ULN_EI_HYC00_IPCDA_C_TYPE, (int)aTargetType);
    }
    if (aColumnNumber == 0 && aTargetType != SQL_C_VARBOOKMARK && aTargetType != SQL_C_BOOKMARK) {
        return ulnError(aFnContext, ULN_EI_07006_BOOKMARK);
    }
    ulnCTYPE sCTYPE = ulnTypeMap_SQLC_CTYPE(aTargetType);
    if (sCTYPE == ULN_CTYPE_MAX) {
        return ulnError(aFnContext, ULN_EI_HY003_APP_TYPE, (int)aTargetType);
    }
    if (aBufferLength <= 0 && (aTargetType == SQL_C_BINARY || aTargetType == SQL_C_CHAR)) {
        return ulnError(aFnContext, ULN_EI_HY090_BUFFER_LENGTH, (int)aBufferLength);
    }
    // The other types sized by their buffer would take a negative length as a huge one,
    // and fetch would write past the buffer.
    if (aBufferLength < 0 && (sCTYPE == ULN_CTYPE_DEFAULT || sCTYPE == ULN_CTYPE_WCHAR || sCTYPE == ULN_CTYPE_FILE)) {
        return ulnError(aFnContext, ULN_EI_HY090_BUFFER_LENGTH, (int)aBufferLength);
    }
    return 0;
}

// An input value may be absent when the indicator says NULL or data at execution.
static bool ulnBindIndicatorNeedsNoValue(int32_t aIndicator)
{
    return aIndicator == SQL_NULL_DATA || aIndicator == SQL_DATA_AT_EXEC ||
           aIndicator <= SQL_LEN_DATA_AT_EXEC_OFFSET;
}

int32_t ulnBindCheckParamArgs(ulnFnContext *aFnContext, const ulnDbc *aDbc, uint16_t aParamNumber,
                              int16_t aInputOutputType, int16_t aValueType, int16_t aParamType,
                              const void *aValuePtr, int32_t aBufferLength, const int32_t *aIndPtr)
{
    if (ulnBindIsIpcdaLobType(aDbc, aParamType)) {
        return ulnError(aFnContext, ULN_EI_HYC00_IPCDA_SQL_TYPE, (int)aParamType);
    }
    if (aParamNumber == 0) {
        return ulnError(aFnContext, ULN_EI_07009_DESC_INDEX, (int)aParamNumber);
    }
    uint32_t sInOutType = ulnBindMapInOutType(aInputOutputType);
    if (sInOutType == ULN_PARAM_INOUT_TYPE_MAX) {
        return ulnError(aFnContext, ULN_EI_HY105_PARAM_TYPE, (int)aInputOutputType);
    }
    if (aBufferLength < 0) {
        return ulnError(aFnContext, ULN_EI_HY090_BUFFER_LENGTH, (int)aBufferLength);
    }
    if (aValuePtr == nullptr) {
        if (sInOutType != ULN_PARAM_INOUT_TYPE_OUTPUT) {
            if (aIndPtr == nullptr || !ulnBindIndicatorNeedsNoValue(*aIndPtr)) {
                return ulnError(aFnContext, ULN_EI_HY009_NULL_POINTER);
            }
        } else if (aBufferLength > 0 && (aValueType == 1 || aValueType == -2)) {
            return ulnError(aFnContext, ULN_EI_HY009_NULL_POINTER);
        }
    }
    return 0;
}

int32_t ulnBindResolveParamTypes(ulnFnContext *aFnContext, int16_t aValueType, int16_t aParamType,
                                 ulnMTYPE *aMTYPE, ulnCTYPE *aCTYPE)
{
    ulnMTYPE sMTYPE;
    ulnCTYPE sCTYPE;
    if (aParamType >= ULN_TYPE_MT_BASE && aParamType < ULN_TYPE_MT_BASE + ULN_MTYPE_MAX) {
        // A value already in server format passes through as that server type.
        sMTYPE = static_cast<ulnMTYPE>(aParamType - ULN_TYPE_MT_BASE);
        sCTYPE = ulsdTypeMap_MTYPE_CTYPE(sMTYPE);
    } else {
        sMTYPE = ulnTypeMap_SQL_MTYPE(aParamType);
        sCTYPE = ulnTypeMap_SQLC_CTYPE(aValueType);
    }
    // A locator has no parameter description (only the server hands locators out), so a
    // server-format locator type is refused like an unknown one.
    if (sMTYPE == ULN_MTYPE_MAX || sMTYPE == ULN_MTYPE_BLOB_LOCATOR || sMTYPE == ULN_MTYPE_CLOB_LOCATOR) {
        return ulnError(aFnContext, ULN_EI_HY004_SQL_TYPE, (int)aParamType);
    }
    if (sCTYPE == ULN_CTYPE_MAX) {
        return ulnError(aFnContext, ULN_EI_HY003_APP_TYPE, (int)aValueType);
    }
    if (ulnBindInfoGetMTYPEtoSet(sCTYPE, sMTYPE) == ULN_MTYPE_MAX || (sCTYPE == ULN_CTYPE_DATE && aParamType == 92) ||
        (sCTYPE == ULN_CTYPE_TIME && aParamType == 91)) {
        return ulnError(aFnContext, ULN_EI_07006_CONVERSION, (int)aValueType, (int)aParamType);
    }
    *aMTYPE = sMTYPE;
    *aCTYPE = sCTYPE;
    return 0;
}

