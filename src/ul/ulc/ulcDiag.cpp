// Diagnostics: SQLGetDiagRec and SQLGetDiagField read records and leave them; SQLError
// hands out each record once and removes it.
#include "ul/ulc/ulc.h"

SQLRETURN SQLGetDiagRec(SQLSMALLINT aHandleType, SQLHANDLE aHandle, SQLSMALLINT aRecNumber, SQLCHAR *aState,
                        SQLINTEGER *aNative, SQLCHAR *aMessage, SQLSMALLINT aBufferLength, SQLSMALLINT *aTextLength)
{
    return ulnGetDiagRec(aHandleType, aHandle, aRecNumber, ulcText(aState), aNative, ulcText(aMessage),
                         aBufferLength, aTextLength, VQP_FALSE);
}

SQLRETURN SQLGetDiagField(SQLSMALLINT aHandleType, SQLHANDLE aHandle, SQLSMALLINT aRecNumber, SQLSMALLINT aField,
                          SQLPOINTER aInfo, SQLSMALLINT aBufferLength, SQLSMALLINT *aStringLength)
{
    return ulnGetDiagField(aHandleType, aHandle, aRecNumber, aField, aInfo, aBufferLength, aStringLength);
}

// The most specific handle given speaks: the statement, else the connection, else the
// environment.
SQLRETURN SQLError(SQLHENV aEnv, SQLHDBC aDbc, SQLHSTMT aStmt, SQLCHAR *aState, SQLINTEGER *aNative,
                   SQLCHAR *aMessage, SQLSMALLINT aBufferLength, SQLSMALLINT *aTextLength)
{
    SQLSMALLINT sType   = SQL_HANDLE_STMT;
    SQLHANDLE   sHandle = aStmt;
    if (sHandle == nullptr) {
        sType   = SQL_HANDLE_DBC;
        sHandle = aDbc;
    }
    if (sHandle == nullptr) {
        sType   = SQL_HANDLE_ENV;
        sHandle = aEnv;
    }
    if (sHandle == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    return ulnGetDiagRec(sType, sHandle, 1, ulcText(aState), aNative, ulcText(aMessage), aBufferLength, aTextLength,
                         VQP_TRUE);
}
