// SQLGetFunctions and SQLGetInfo: answers from the tables of ulnGetInfoTable.cpp.

#include "ul/uln/ulnGetInfo.h"

#include <cstring>

#include "ul/uln/uln.h"
#include "ul/uln/ulnCallFrame.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnEnv.h"
#include "ul/uln/ulnTraceLog.h"
#include "ul/uln/ulnStateMachine.h"

namespace {

// SQL_API_ODBC3_ALL_FUNCTIONS fills this many 16-bit words; SQL_API_ALL_FUNCTIONS this
// many entries, one per ODBC 2 function id.
constexpr size_t kAllFunctionsWords = SQL_API_ODBC3_ALL_FUNCTIONS_SIZE;
constexpr size_t kAllFunctionsEntries = 100;

bool ulnIsSupportedFunction(uint16_t aFunctionId)
{
    // A plain scan, so the table's order does not matter here, unlike that of the info answers.
    for (size_t i = 0; i < ulnSupportedFunctionCount; i++) {
        if (ulnSupportedFunctions[i] == aFunctionId) {
            return true;
        }
    }
    return false;
}

bool ulnIsOdbc2Function(uint16_t aFunctionId)
{
    for (size_t i = 0; i < gUlnOdbc2FunctionCount; i++) {
        if (gUlnOdbc2Functions[i] == aFunctionId) {
            return true;
        }
    }
    // SQLBindParam is tested here instead of standing in the table because its id, 1002, lies
    // beyond the 100 entries of the ODBC 2 list, which ulnGetFunctionsList fills by indexing with
    // the table's ids.
    return aFunctionId == SQL_API_SQLBINDPARAM;
}

// The ids a single query may name: the ODBC 2 and 3 functions of the standard's
// numbering, without the ids it leaves unused.
bool ulnIsFunctionIdInRange(uint16_t aFunctionId)
{
    // An id inside these ranges that the driver lacks is answered SQL_FALSE; one outside them,
    // such as 30, raises HY095.
    return (aFunctionId >= 1 && aFunctionId <= 24) || (aFunctionId >= 40 && aFunctionId <= 73) ||
           (aFunctionId >= SQL_API_SQLALLOCHANDLE && aFunctionId <= SQL_API_SQLGETENVATTR) ||
           aFunctionId == SQL_API_SQLGETSTMTATTR ||
           (aFunctionId >= SQL_API_SQLSETCONNECTATTR && aFunctionId <= SQL_API_SQLFETCHSCROLL);
}

void ulnGetFunctionsBitmap(uint16_t *aSupported)
{
    memset(aSupported, 0, kAllFunctionsWords * sizeof(uint16_t));
    for (size_t i = 0; i < ulnSupportedFunctionCount; i++) {
        uint16_t sId = ulnSupportedFunctions[i];
        // The upper bits of the id choose the word and the lowest four the bit in it:
        // SQLAllocHandle, 1001, lands in word 62, bit 9, since 62 * 16 + 9 = 1001. This is the
        // layout the SQL_FUNC_EXISTS macro reads.
        aSupported[sId >> 4] = (uint16_t)(aSupported[sId >> 4] | (1u << (sId & 0xF)));
    }
}

// The ODBC 2 list reports the ODBC 2 functions whatever the environment's version.
void ulnGetFunctionsList(uint16_t *aSupported)
{
    memset(aSupported, 0, kAllFunctionsEntries * sizeof(uint16_t));
    for (size_t i = 0; i < ulnSupportedFunctionCount; i++) {
        // The supported table mixes both numberings; ODBC 3 ids such as 1001 would index far past
        // the 100 entries and are left to the bitmap.
        if (ulnSupportedFunctions[i] < kAllFunctionsEntries) {
            aSupported[ulnSupportedFunctions[i]] = SQL_TRUE;
        }
    }
    for (size_t i = 0; i < gUlnOdbc2FunctionCount; i++) {
        // No bound is tested here, so each id in gUlnOdbc2Functions has to stay below 100.
        aSupported[gUlnOdbc2Functions[i]] = SQL_TRUE;
    }
}

int32_t ulnGetFunctionsAnswer(ulnFnContext *aFnContext, ulnDbc *aDbc, uint16_t aFunctionId, uint16_t *aSupported)
{
    if (aSupported == nullptr) {
        (void)ulnError(aFnContext, ULN_EI_HY009_NULL_POINTER);
        return -1;
    }
    // The two special ids make the function fill a whole array, so the application's buffer must
    // have 250 or 100 entries; any other id writes a single value.
    if (aFunctionId == SQL_API_ODBC3_ALL_FUNCTIONS) {
        ulnGetFunctionsBitmap(aSupported);
    } else if (aFunctionId == SQL_API_ALL_FUNCTIONS) {
        ulnGetFunctionsList(aSupported);
    } else if (ulnIsFunctionIdInRange(aFunctionId)) {
        bool sOdbc2 = ulnEnvGetOdbcVersion(aDbc->mParentEnv) == SQL_OV_ODBC2;
        *aSupported = (ulnIsSupportedFunction(aFunctionId) || (sOdbc2 && ulnIsOdbc2Function(aFunctionId)))
                          ? SQL_TRUE
                          : SQL_FALSE;
    } else {
        (void)ulnError(aFnContext, ULN_EI_HY095_FUNCTION_TYPE);
        return -1;
    }
    return 0;
}

// The connection's own text, or the empty text while it is unset.
const char *ulnGetInfoConnectionText(const ulnDbc *aDbc, ulnInfoKind aKind)
{
    const char *sText = aKind == ULN_INFO_KIND_DATA_SOURCE_NAME ? aDbc->mDsn
                        : aKind == ULN_INFO_KIND_USER_NAME      ? aDbc->mUserName
                                                                : aDbc->mServerVersion;
    // ulnGetInfoText takes the length of its text with strlen, so a null must not reach it.
    return sText != nullptr ? sText : "";
}

// Stores the answer; returns its length, or -1 after raising why.
int32_t ulnGetInfoAnswer(ulnFnContext *aFnContext, ulnDbc *aDbc, uint16_t aInfoType, void *aValue,
                         int16_t aBufferLength)
{
    // The length is checked before the type is looked up and for numbers as well, so a negative
    // one raises HY090 even with an unknown info type.
    if (aBufferLength < 0) {
        (void)ulnError(aFnContext, ULN_EI_HY090_BUFFER_LENGTH, (int)aBufferLength);
        return -1;
    }
    const ulnInfoAnswer *sAnswer = ulnGetInfoFind(aInfoType);
    if (sAnswer == nullptr) {
        (void)ulnError(aFnContext, ULN_EI_HY096_INFO_TYPE, (int)aInfoType);
        return -1;
    }
    switch (sAnswer->mKind) {
    case ULN_INFO_KIND_U16: {
        // Narrowing first makes the copy write two bytes; copying mNumber itself would write four
        // into a buffer the application sized for a 16-bit answer.
        uint16_t sNumber = (uint16_t)sAnswer->mNumber;
        if (aValue != nullptr) {
            memcpy(aValue, &sNumber, sizeof(sNumber));
        }
        return (int32_t)sizeof(sNumber);
    }
    case ULN_INFO_KIND_U32:
        if (aValue != nullptr) {
            memcpy(aValue, &sAnswer->mNumber, sizeof(sAnswer->mNumber));
        }
        return (int32_t)sizeof(sAnswer->mNumber);
    case ULN_INFO_KIND_TEXT:
        return ulnGetInfoText(aFnContext, (char *)aValue, aBufferLength, sAnswer->mText);
    default:
        return ulnGetInfoText(aFnContext, (char *)aValue, aBufferLength,
                              ulnGetInfoConnectionText(aDbc, sAnswer->mKind));
    }
}

}  // namespace

// Finds the first row whose type is not below aInfoType: rows before sLow are smaller, rows from
// sHigh on are not. With types 10, 20, 30, a search for 20 ends at row 1; a search for 25 ends at
// row 2, whose 30 does not match, and gives null.
const ulnInfoAnswer *ulnGetInfoFind(uint16_t aInfoType)
{
    size_t sLow = 0;
    size_t sHigh = gUlnInfoAnswerCount;
    while (sLow < sHigh) {
        size_t sMiddle = sLow + (sHigh - sLow) / 2;
        if (gUlnInfoAnswers[sMiddle].mInfoType < aInfoType) {
            sLow = sMiddle + 1;
        } else {
            sHigh = sMiddle;
        }
    }
    // sLow equals the count when every row is smaller, so the bound is tested before the row is
    // read.
    return sLow < gUlnInfoAnswerCount && gUlnInfoAnswers[sLow].mInfoType == aInfoType ? &gUlnInfoAnswers[sLow]
                                                                                      : nullptr;
}

uint32_t ulnGetInfoNumber(uint16_t aInfoType)
{
    const ulnInfoAnswer *sAnswer = ulnGetInfoFind(aInfoType);
    bool sNumeric = sAnswer != nullptr && (sAnswer->mKind == ULN_INFO_KIND_U16 || sAnswer->mKind == ULN_INFO_KIND_U32);
    // 0 is also a real answer of many rows, so a caller cannot tell it from an unknown type.
    return sNumeric ? sAnswer->mNumber : 0;
}

int16_t ulnGetInfoText(ulnFnContext *aFnContext, char *aBuffer, int16_t aBufferLength, const char *aText)
{
    size_t sLength = strlen(aText);
    if (aBuffer == nullptr || aBufferLength <= 0) {
        (void)ulnError(aFnContext, ULN_EI_01004_TRUNCATED);
    } else {
        // A text fits only if it is shorter than the buffer, leaving a byte for the terminator.
        // "Zephalon" into 8 bytes becomes "Zephalo" with 01004; into 9 bytes it is whole. The
        // result is 8 both times.
        size_t sCopied = sLength < (size_t)aBufferLength ? sLength : (size_t)aBufferLength - 1;
        memcpy(aBuffer, aText, sCopied);
        aBuffer[sCopied] = '\0';
        if (sCopied < sLength) {
            (void)ulnError(aFnContext, ULN_EI_01004_TRUNCATED);
        }
    }
    return (int16_t)sLength;
}

int16_t ulnGetFunctions(ulnDbc *aDbc, uint16_t aFunctionId, uint16_t *aSupported)
{
    ulnCallFrame sFrame(ULN_FID_GETFUNCTIONS, aDbc, ULN_OBJ_TYPE_DBC, __func__);
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    return sFrame.leave(ulnGetFunctionsAnswer(&sFrame.mFnContext, aDbc, aFunctionId, aSupported));
}

int16_t ulnGetInfo(ulnDbc *aDbc, uint16_t aInfoType, void *aValue, int16_t aBufferLength, int16_t *aStringLength)
{
    ulnCallFrame  sFrame(ULN_FID_GETINFO, aDbc, ULN_OBJ_TYPE_DBC, __func__, ULN_ARG_FROM_INT(aInfoType));
    ulnFnContext *sFnContext = &sFrame.mFnContext;
    // Stays -1 when the frame is not entered or the answer fails, which sends both cases to the
    // failure trace below.
    int32_t       sLength = -1;
    if (sFrame.entered()) {
        sLength = ulnGetInfoAnswer(sFnContext, aDbc, aInfoType, aValue, aBufferLength);
        if (sLength >= 0 && aStringLength != nullptr) {
            *aStringLength = (int16_t)sLength;
        }
        (void)sFrame.leave(sLength >= 0 ? 0 : -1);
    }
    if (sLength >= 0 && ulnSucceeded(sFrame.result())) {
        ULN_TRACE_LOG(sFnContext, ULN_TRACE_LOG_LEVEL_MID, aValue, aValue != nullptr ? sLength : 0,
                      __func__, " [%2u] %2u:", (unsigned)aInfoType, (unsigned)sLength);
    } else {
        ULN_TRACE_LOG(sFnContext, ULN_TRACE_LOG_LEVEL_LOW, nullptr, 0, __func__, " [%3u] fail",
                      (unsigned)aInfoType);
    }
    return sFrame.result();
}

/* ---- state functions ---- */

// SQLGetInfo in C2 (not connected): only the ODBC versions are known.
int32_t ulnSFID_78(ulnFnContext *aFnContext)
{
    static const uint32_t sAnsweredUnconnected[] = {SQL_ODBC_VER, SQL_DRIVER_ODBC_VER};
    // mArgs holds the info type that ulnGetInfo handed to its call frame. The test applies at
    // entry only.
    if (ulnStateAtEntry(aFnContext) && !ulnStateIsOneOf(ULN_ARG_TO_INT(aFnContext->mArgs), sAnsweredUnconnected)) {
        return ulnStateRefuse(aFnContext, ULN_EI_08003_NO_CONNECTION);
    }
    return 0;
}
