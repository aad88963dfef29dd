// The wide-character functions of attributes, descriptor fields, column attributes,
// diagnostic fields and information: text values of the listed identifiers are converted,
// every other value passes unchanged.
#include "ul/ulc/ulcWide.h"

#include <algorithm>
#include <cstdint>

#include "ul/uln/ulnDescribe.h"
#include "ul/uln/ulnGetInfo.h"
#include "ul/uln/ulnStmtAttr.h"

namespace {

// The ODBC 2 option buffer holds 256 bytes; the wide text keeps its zero unit inside it.
constexpr SQLINTEGER kOptionBufferSize = 256;
constexpr int64_t    kOptionBound      = kOptionBufferSize - 2;

// A text attribute value measured in bytes, converted into a buffer of twice that
// length: false (the call fails with -1 before its core) for a negative length, a
// failed conversion or a converted value longer than that buffer.
bool ulcWideValueIn(ulcWideIn &aValue, const void *aText, int64_t aBytes)
{
    return aBytes >= 0 && aValue.convertBytes(aText, aBytes) && (int64_t)aValue.length() <= aBytes * 2;
}

// The attribute family on a core that reports its length in 16 bits.
SQLRETURN ulcWideOutAttribute16(void *aHandle, SQLRETURN aCore, bool aText, void *aBuffer, SQLSMALLINT aBufferLength,
                                SQLSMALLINT *aLength)
{
    int32_t   sLength = *aLength;
    SQLRETURN sReturn = ulcWideOutAttribute(aHandle, aCore, aText, aBuffer, aBufferLength, &sLength);
    *aLength          = (SQLSMALLINT)sLength;
    return sReturn;
}

SQLRETURN ulcWideColAttribute(SQLHSTMT aStmt, SQLUSMALLINT aColumn, SQLUSMALLINT aField, SQLPOINTER aText,
                              SQLSMALLINT aBufferLength, SQLSMALLINT *aTextLength, SQLLEN *aNumber)
{
    uint16_t     sField  = ColAttributesMap(aField);
    SQLSMALLINT  sLength = 0;
    SQLSMALLINT *sLengthOut = aTextLength != nullptr ? aTextLength : &sLength;
    SQLRETURN    sReturn = ulnColAttribute(ulcStmt(aStmt), aColumn, sField, static_cast<char *>(aText), aBufferLength,
                                           sLengthOut, aNumber);
    return ulcWideOutAttribute16(aStmt, sReturn, ulcWideIsTextDescField(sField), aText, aBufferLength, sLengthOut);
}

}  // namespace

SQLRETURN SQLSetConnectAttrW(SQLHDBC aDbc, SQLINTEGER aAttribute, SQLPOINTER aValue, SQLINTEGER aStringLength)
{
    if (aValue == nullptr || !ulcWideIsTextConnectAttr(aAttribute)) {
        return ulnSetConnectAttr(ulcDbc(aDbc), aAttribute, aValue, aStringLength);
    }
    // The length counts bytes: SQL_NTS is refused, as any negative length.
    ulcWideIn sValue(aDbc);
    if (!ulcWideValueIn(sValue, aValue, aStringLength)) {
        return SQL_ERROR;
    }
    return ulnSetConnectAttr(ulcDbc(aDbc), aAttribute, sValue.text(), sValue.length());
}

SQLRETURN SQLGetConnectAttrW(SQLHDBC aDbc, SQLINTEGER aAttribute, SQLPOINTER aValue, SQLINTEGER aBufferLength,
                             SQLINTEGER *aStringLength)
{
    SQLINTEGER  sLength = 0;
    SQLINTEGER *sLengthOut = aStringLength != nullptr ? aStringLength : &sLength;
    SQLRETURN   sReturn = ulnGetConnectAttr(ulcDbc(aDbc), aAttribute, aValue, aBufferLength, sLengthOut);
    return ulcWideOutAttribute(aDbc, sReturn, ulcWideIsTextConnectAttr(aAttribute), aValue, aBufferLength,
                               sLengthOut);
}

// The value travels pointer-wide, as in SQLSetConnectOption: a text option's value is the
// text's address, measured to its zero unit.
SQLRETURN SQLSetConnectOptionW(SQLHDBC aDbc, SQLUSMALLINT aOption, SQLULENPTR aValue)
{
    if (!ulcWideIsTextConnectAttr(aOption)) {
        return SQLSetConnectOption(aDbc, aOption, aValue);
    }
    void *sValue = reinterpret_cast<void *>(aValue);
    if (sValue == nullptr) {
        return SQL_ERROR;
    }
    ulcWideIn sConverted(aDbc);
    if (!ulcWideValueIn(sConverted, sValue, ulcWideByteLength(static_cast<const SQLWCHAR *>(sValue), SQL_NTS))) {
        return SQL_ERROR;
    }
    return ulnSetConnectAttr(ulcDbc(aDbc), aOption, sConverted.text(), sConverted.length());
}

// The option family: a 256-byte buffer and no length output.
SQLRETURN SQLGetConnectOptionW(SQLHDBC aDbc, SQLUSMALLINT aOption, SQLPOINTER aValue)
{
    SQLINTEGER sLength = kOptionBufferSize;
    SQLRETURN  sReturn = ulnGetConnectAttr(ulcDbc(aDbc), aOption, aValue, kOptionBufferSize, &sLength);
    if (!SQL_SUCCEEDED(sReturn) || aValue == nullptr || !ulcWideIsTextConnectAttr(aOption)) {
        return sReturn;
    }
    bool sCoreCut = false;
    if (ulcWideOut(aDbc, aValue, sLength, kOptionBound, kOptionBound / 2, &sCoreCut) < 0 || sCoreCut) {
        return SQL_SUCCESS_WITH_INFO;
    }
    return sReturn;
}

SQLRETURN SQLSetStmtAttrW(SQLHSTMT aStmt, SQLINTEGER aAttribute, SQLPOINTER aValue, SQLINTEGER aStringLength)
{
    return SQLSetStmtAttr(aStmt, aAttribute, aValue, aStringLength);
}

SQLRETURN SQLGetStmtAttrW(SQLHSTMT aStmt, SQLINTEGER aAttribute, SQLPOINTER aValue, SQLINTEGER aBufferLength,
                          SQLINTEGER *aStringLength)
{
    return SQLGetStmtAttr(aStmt, aAttribute, aValue, aBufferLength, aStringLength);
}

// The descriptor core takes no length: the converted text ends with a NUL.
SQLRETURN SQLSetDescFieldW(SQLHDESC aDesc, SQLSMALLINT aRecNumber, SQLSMALLINT aFieldId, SQLPOINTER aValue,
                           SQLINTEGER aBufferLength)
{
    if (aValue == nullptr || !ulcWideIsTextDescField(aFieldId)) {
        return ulnSetDescField(ulcDesc(aDesc), aRecNumber, aFieldId, aValue);
    }
    ulcWideIn sValue(aDesc);
    if (!ulcWideValueIn(sValue, aValue, aBufferLength)) {
        return SQL_ERROR;
    }
    return ulnSetDescField(ulcDesc(aDesc), aRecNumber, aFieldId, sValue.text());
}

SQLRETURN SQLGetDescFieldW(SQLHDESC aDesc, SQLSMALLINT aRecNumber, SQLSMALLINT aFieldId, SQLPOINTER aValue,
                           SQLINTEGER aBufferLength, SQLINTEGER *aStringLength)
{
    SQLINTEGER  sLength = 0;
    SQLINTEGER *sLengthOut = aStringLength != nullptr ? aStringLength : &sLength;
    SQLRETURN   sReturn = ulnGetDescField(ulcDesc(aDesc), aRecNumber, aFieldId, aValue, aBufferLength, sLengthOut);
    return ulcWideOutAttribute(aDesc, sReturn, ulcWideIsTextDescField(aFieldId), aValue, aBufferLength, sLengthOut);
}

SQLRETURN SQLColAttributeW(SQLHSTMT aStmt, SQLUSMALLINT aColumn, SQLUSMALLINT aField, SQLPOINTER aText,
                           SQLSMALLINT aBufferLength, SQLSMALLINT *aTextLength, SQLLEN *aNumber)
{
    return ulcWideColAttribute(aStmt, aColumn, aField, aText, aBufferLength, aTextLength, aNumber);
}

SQLRETURN SQLColAttributesW(SQLHSTMT aStmt, SQLUSMALLINT aColumn, SQLUSMALLINT aField, SQLPOINTER aText,
                            SQLSMALLINT aBufferLength, SQLSMALLINT *aTextLength, SQLLEN *aNumber)
{
    return ulcWideColAttribute(aStmt, aColumn, aField, aText, aBufferLength, aTextLength, aNumber);
}

// Converts only after a full success; the length output is 0 unless the core succeeded.
SQLRETURN SQLGetDiagFieldW(SQLSMALLINT aHandleType, SQLHANDLE aHandle, SQLSMALLINT aRecNumber, SQLSMALLINT aField,
                           SQLPOINTER aInfo, SQLSMALLINT aBufferLength, SQLSMALLINT *aStringLength)
{
    if (aStringLength != nullptr) {
        *aStringLength = 0;
    }
    SQLSMALLINT sLength = 0;
    SQLRETURN   sReturn = ulnGetDiagField(aHandleType, aHandle, aRecNumber, aField, aInfo, aBufferLength, &sLength);
    if (sReturn != SQL_SUCCESS) {
        return sReturn;
    }
    sReturn = ulcWideOutAttribute16(aHandle, sReturn, ulcWideIsTextDiagField(aField), aInfo, aBufferLength, &sLength);
    if (aStringLength != nullptr) {
        *aStringLength = sLength;
    }
    return sReturn;
}

// Without a buffer, a text type reports twice the narrow length: room for the wide text.
SQLRETURN SQLGetInfoW(SQLHDBC aDbc, SQLUSMALLINT aInfoType, SQLPOINTER aValue, SQLSMALLINT aBufferLength,
                      SQLSMALLINT *aStringLength)
{
    SQLSMALLINT  sLength = 0;
    SQLSMALLINT *sLengthOut = aStringLength != nullptr ? aStringLength : &sLength;
    SQLRETURN    sReturn = ulnGetInfo(ulcDbc(aDbc), aInfoType, aValue, aBufferLength, sLengthOut);
    bool         sText = ulcWideIsTextInfo(aInfoType);
    if (aValue == nullptr && sText && SQL_SUCCEEDED(sReturn)) {
        *sLengthOut = (SQLSMALLINT)std::min(*sLengthOut * 2, (int)INT16_MAX);
        return sReturn;
    }
    return ulcWideOutAttribute16(aDbc, sReturn, sText, aValue, aBufferLength, sLengthOut);
}
