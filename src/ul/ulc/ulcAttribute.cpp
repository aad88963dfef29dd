// Environment, connection and statement attributes, with the ODBC 2 options.
#include "ul/ulc/ulc.h"

#include "ul/uln/ulnStmtAttr.h"

namespace {

// The ODBC 2 option buffers: the application's value buffer is taken to hold 256 bytes.
constexpr SQLINTEGER kOptionBufferSize = 256;

}  // namespace

SQLRETURN SQLSetEnvAttr(SQLHENV aEnv, SQLINTEGER aAttribute, SQLPOINTER aValue, SQLINTEGER aStringLength)
{
    (void)aStringLength;  // every environment attribute is a number
    return ulnSetEnvAttr(ulcEnv(aEnv), aAttribute, aValue);
}

SQLRETURN SQLGetEnvAttr(SQLHENV aEnv, SQLINTEGER aAttribute, SQLPOINTER aValue, SQLINTEGER aBufferLength,
                        SQLINTEGER *aStringLength)
{
    return ulnGetEnvAttr(ulcEnv(aEnv), aAttribute, aValue, aBufferLength, aStringLength);
}

SQLRETURN SQLSetConnectAttr(SQLHDBC aDbc, SQLINTEGER aAttribute, SQLPOINTER aValue, SQLINTEGER aStringLength)
{
    return ulnSetConnectAttr(ulcDbc(aDbc), aAttribute, aValue, aStringLength);
}

SQLRETURN SQLGetConnectAttr(SQLHDBC aDbc, SQLINTEGER aAttribute, SQLPOINTER aValue, SQLINTEGER aBufferLength,
                            SQLINTEGER *aStringLength)
{
    return ulnGetConnectAttr(ulcDbc(aDbc), aAttribute, aValue, aBufferLength, aStringLength);
}

SQLRETURN SQLSetStmtAttr(SQLHSTMT aStmt, SQLINTEGER aAttribute, SQLPOINTER aValue, SQLINTEGER aStringLength)
{
    (void)aStringLength;  // the statement's text attributes are read to their NUL
    return ulnSetStmtAttr(ulcStmt(aStmt), aAttribute, aValue);
}

SQLRETURN SQLGetStmtAttr(SQLHSTMT aStmt, SQLINTEGER aAttribute, SQLPOINTER aValue, SQLINTEGER aBufferLength,
                         SQLINTEGER *aStringLength)
{
    return ulnGetStmtAttr(ulcStmt(aStmt), aAttribute, aValue, aBufferLength, aStringLength);
}

// The value travels pointer-wide: the text options hand over their text's address, which
// a 32-bit value would cut on a 64-bit platform; a number reads the same either way.
SQLRETURN SQLSetConnectOption(SQLHDBC aDbc, SQLUSMALLINT aOption, SQLULENPTR aValue)
{
    SQLINTEGER sLength = (aOption == SQL_ATTR_DATE_FORMAT || aOption == SQL_ATTR_NLS_USE) ? SQL_NTS : 0;
    return ulnSetConnectAttr(ulcDbc(aDbc), aOption, reinterpret_cast<void *>(aValue), sLength);
}

SQLRETURN SQLGetConnectOption(SQLHDBC aDbc, SQLUSMALLINT aOption, SQLPOINTER aValue)
{
    return ulnGetConnectAttr(ulcDbc(aDbc), aOption, aValue, kOptionBufferSize, nullptr);
}

SQLRETURN SQLSetStmtOption(SQLHSTMT aStmt, SQLUSMALLINT aOption, SQLULENPTR aValue)
{
    return ulnSetStmtAttr(ulcStmt(aStmt), aOption, reinterpret_cast<void *>(aValue));
}

SQLRETURN SQLGetStmtOption(SQLHSTMT aStmt, SQLUSMALLINT aOption, SQLPOINTER aValue)
{
    return ulnGetStmtAttr(ulcStmt(aStmt), aOption, aValue, kOptionBufferSize, nullptr);
}

// The processed-rows pointer is set only once the array size has been taken as it is.
SQLRETURN SQLParamOptions(SQLHSTMT aStmt, SQLULEN aRows, SQLULEN *aRowsProcessed)
{
    SQLRETURN sRc = ulnSetStmtAttr(ulcStmt(aStmt), SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<void *>(uintptr_t{aRows}));
    if (sRc != SQL_SUCCESS) {
        return sRc;
    }
    return ulnSetStmtAttr(ulcStmt(aStmt), SQL_ATTR_PARAMS_PROCESSED_PTR, aRowsProcessed);
}

SQLRETURN SQLSetScrollOptions(SQLHSTMT aStmt, SQLUSMALLINT aConcurrency, SQLLEN aKeysetSize, SQLUSMALLINT aRowsetSize)
{
    return ulnSetScrollOptions(ulcStmt(aStmt), aConcurrency, aKeysetSize, aRowsetSize);
}
