// The wide-character functions of attributes, descriptor fields, column attributes,
// diagnostic fields and information: text values of the listed identifiers are converted,
// every other value passes unchanged.
#include "ul/ulc/ulcWide.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "ul/uln/ulnDescribe.h"
#include "ul/uln/ulnGetInfo.h"
#include "ul/uln/ulnStmtAttr.h"

namespace {

// The ODBC 2 option buffer holds 256 bytes: 128 units with the zero unit.
constexpr int64_t kOptionBufferUnits = 256 / sizeof(SQLWCHAR);

// The whole length of a result, within what the application's length type can say.
template <typename tLength>
void putLength(tLength *aOut, int64_t aLength)
{
    if (aOut != nullptr) {
        *aOut = (tLength)std::min<int64_t>(aLength, std::numeric_limits<tLength>::max());
    }
}

// A byte-counted text result delivered into the application's buffer, its whole length
// reported when the call succeeds.
template <typename tLength>
SQLRETURN deliverBytes(void *aHandle, SQLRETURN aCore, const ulcWideNarrow &aNarrow, void *aBuffer,
                       int64_t aBufferLength, tLength *aLengthOut, bool aRecord)
{
    int64_t   sLength = 0;
    SQLRETURN sReturn = ulcWideOutBytes(aHandle, aCore, aNarrow, aBuffer, aBufferLength, &sLength, aRecord);
    if (SQL_SUCCEEDED(sReturn)) {
        putLength(aLengthOut, sLength);
    }
    return sReturn;
}

// A text attribute of a core with a 16-bit length, run in a narrow buffer of its own.
template <typename tCore>
SQLRETURN runNarrow16(ulcWideNarrow &aNarrow, int64_t aBufferBytes, tCore aCore)
{
    return aNarrow.run(ulcWideNarrowHint(aBufferBytes / (int64_t)sizeof(SQLWCHAR)), ULC_WIDE_NARROW_MAX16,
                       [&](char *aText, int32_t aSize, int32_t *aLength) {
                           int16_t   sLength = 0;
                           SQLRETURN sReturn = aCore(aText, (int16_t)aSize, &sLength);
                           *aLength = sLength;
                           return sReturn;
                       });
}

SQLRETURN ulcWideColAttribute(SQLHSTMT aStmt, SQLUSMALLINT aColumn, SQLUSMALLINT aField, SQLPOINTER aText,
                              SQLSMALLINT aBufferLength, SQLSMALLINT *aTextLength, SQLLEN *aNumber)
{
    uint16_t sField = ColAttributesMap(aField);
    if (!ulcWideIsTextDescField(sField) || aBufferLength < 0) {
        return ulnColAttribute(ulcStmt(aStmt), aColumn, sField, static_cast<char *>(aText), aBufferLength,
                               aTextLength, aNumber);
    }
    ulcWideNarrow sNarrow;
    SQLRETURN     sReturn = runNarrow16(sNarrow, aBufferLength, [&](char *aNarrowText, int16_t aSize, int16_t *aLength) {
        return ulnColAttribute(ulcStmt(aStmt), aColumn, sField, aNarrowText, aSize, aLength, aNumber);
    });
    return deliverBytes(aStmt, sReturn, sNarrow, aText, aBufferLength, aTextLength, true);
}

}  // namespace

SQLRETURN SQLSetConnectAttrW(SQLHDBC aDbc, SQLINTEGER aAttribute, SQLPOINTER aValue, SQLINTEGER aStringLength)
{
    if (aValue == nullptr || !ulcWideIsTextConnectAttr(aAttribute)) {
        return ulnSetConnectAttr(ulcDbc(aDbc), aAttribute, aValue, aStringLength);
    }
    // The length counts bytes, or is SQL_NTS as for the narrow call.
    ulcWideIn sValue(aDbc);
    if (!sValue.convertBytes(aValue, aStringLength)) {
        return sValue.refuse();
    }
    return ulnSetConnectAttr(ulcDbc(aDbc), aAttribute, sValue.text(), sValue.length());
}

SQLRETURN SQLGetConnectAttrW(SQLHDBC aDbc, SQLINTEGER aAttribute, SQLPOINTER aValue, SQLINTEGER aBufferLength,
                             SQLINTEGER *aStringLength)
{
    if (!ulcWideIsTextConnectAttr(aAttribute) || aBufferLength < 0) {
        return ulnGetConnectAttr(ulcDbc(aDbc), aAttribute, aValue, aBufferLength, aStringLength);
    }
    ulcWideNarrow sNarrow;
    SQLRETURN     sReturn = sNarrow.run(ulcWideNarrowHint(aBufferLength / (int64_t)sizeof(SQLWCHAR)),
                                        ULC_WIDE_NARROW_MAX32, [&](char *aText, int32_t aSize, int32_t *aLength) {
                                        return ulnGetConnectAttr(ulcDbc(aDbc), aAttribute, aText, aSize, aLength);
                                    });
    return deliverBytes(aDbc, sReturn, sNarrow, aValue, aBufferLength, aStringLength, true);
}

// The value travels pointer-wide, as in SQLSetConnectOption: a text option's value is the
// text's address, measured to its zero unit.
SQLRETURN SQLSetConnectOptionW(SQLHDBC aDbc, SQLUSMALLINT aOption, SQLULENPTR aValue)
{
    void *sValue = reinterpret_cast<void *>(aValue);
    if (!ulcWideIsTextConnectAttr(aOption) || sValue == nullptr) {
        return SQLSetConnectOption(aDbc, aOption, aValue);
    }
    ulcWideIn sConverted(aDbc);
    if (!sConverted.convertBytes(sValue, SQL_NTS)) {
        return sConverted.refuse();
    }
    return ulnSetConnectAttr(ulcDbc(aDbc), aOption, sConverted.text(), sConverted.length());
}

// The option family: a 256-byte buffer and no length output.
SQLRETURN SQLGetConnectOptionW(SQLHDBC aDbc, SQLUSMALLINT aOption, SQLPOINTER aValue)
{
    if (!ulcWideIsTextConnectAttr(aOption)) {
        return SQLGetConnectOption(aDbc, aOption, aValue);
    }
    ulcWideNarrow sNarrow;
    SQLRETURN     sReturn = sNarrow.run(ulcWideNarrowHint(kOptionBufferUnits), ULC_WIDE_NARROW_MAX32,
                                        [&](char *aText, int32_t aSize, int32_t *aLength) {
                                        return ulnGetConnectAttr(ulcDbc(aDbc), aOption, aText, aSize, aLength);
                                    });
    int64_t sLength = 0;
    return ulcWideOutChars(aDbc, sReturn, sNarrow, static_cast<SQLWCHAR *>(aValue), kOptionBufferUnits, &sLength,
                           true);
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

// The descriptor core takes no length: the converted text ends with a NUL. The value's
// length counts bytes, or is SQL_NTS.
SQLRETURN SQLSetDescFieldW(SQLHDESC aDesc, SQLSMALLINT aRecNumber, SQLSMALLINT aFieldId, SQLPOINTER aValue,
                           SQLINTEGER aBufferLength)
{
    if (aValue == nullptr || !ulcWideIsTextDescField(aFieldId)) {
        return ulnSetDescField(ulcDesc(aDesc), aRecNumber, aFieldId, aValue);
    }
    ulcWideIn sValue(aDesc);
    if (!sValue.convertBytes(aValue, aBufferLength)) {
        return sValue.refuse();
    }
    return ulnSetDescField(ulcDesc(aDesc), aRecNumber, aFieldId, sValue.text());
}

SQLRETURN SQLGetDescFieldW(SQLHDESC aDesc, SQLSMALLINT aRecNumber, SQLSMALLINT aFieldId, SQLPOINTER aValue,
                           SQLINTEGER aBufferLength, SQLINTEGER *aStringLength)
{
    if (!ulcWideIsTextDescField(aFieldId) || aBufferLength < 0) {
        return ulnGetDescField(ulcDesc(aDesc), aRecNumber, aFieldId, aValue, aBufferLength, aStringLength);
    }
    ulcWideNarrow sNarrow;
    SQLRETURN     sReturn = sNarrow.run(ulcWideNarrowHint(aBufferLength / (int64_t)sizeof(SQLWCHAR)),
                                        ULC_WIDE_NARROW_MAX32, [&](char *aText, int32_t aSize, int32_t *aLength) {
                                        return ulnGetDescField(ulcDesc(aDesc), aRecNumber, aFieldId, aText, aSize,
                                                               aLength);
                                    });
    return deliverBytes(aDesc, sReturn, sNarrow, aValue, aBufferLength, aStringLength, true);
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

// A diagnostic function adds no record of its own: a cut is told by its return code. The
// length is 0 unless the field was read.
SQLRETURN SQLGetDiagFieldW(SQLSMALLINT aHandleType, SQLHANDLE aHandle, SQLSMALLINT aRecNumber, SQLSMALLINT aField,
                           SQLPOINTER aInfo, SQLSMALLINT aBufferLength, SQLSMALLINT *aStringLength)
{
    putLength(aStringLength, 0);
    if (!ulcWideIsTextDiagField(aField) || aBufferLength < 0) {
        return ulnGetDiagField(aHandleType, aHandle, aRecNumber, aField, aInfo, aBufferLength, aStringLength);
    }
    ulcWideNarrow sNarrow;
    SQLRETURN     sReturn = runNarrow16(sNarrow, aBufferLength, [&](char *aText, int16_t aSize, int16_t *aLength) {
        return ulnGetDiagField(aHandleType, aHandle, aRecNumber, aField, aText, aSize, aLength);
    });
    return deliverBytes(aHandle, sReturn, sNarrow, aInfo, aBufferLength, aStringLength, false);
}

SQLRETURN SQLGetInfoW(SQLHDBC aDbc, SQLUSMALLINT aInfoType, SQLPOINTER aValue, SQLSMALLINT aBufferLength,
                      SQLSMALLINT *aStringLength)
{
    if (!ulcWideIsTextInfo(aInfoType) || aBufferLength < 0) {
        return ulnGetInfo(ulcDbc(aDbc), aInfoType, aValue, aBufferLength, aStringLength);
    }
    ulcWideNarrow sNarrow;
    SQLRETURN     sReturn = runNarrow16(sNarrow, aBufferLength, [&](char *aText, int16_t aSize, int16_t *aLength) {
        return ulnGetInfo(ulcDbc(aDbc), aInfoType, aText, aSize, aLength);
    });
    return deliverBytes(aDbc, sReturn, sNarrow, aValue, aBufferLength, aStringLength, true);
}
