// Diagnostics: SQLGetDiagRec and SQLGetDiagField read records and leave them; SQLError
// hands out each record once and removes it.
#include "ul/ulc/ulc.h"

// Reads diagnostic records from a handle of a given type through ulnGetDiagRec and
// ulnGetDiagField. SQLGetDiagRec and SQLError share one core, and its last argument sets them
// apart: VQP_FALSE keeps the record, VQP_TRUE takes it out.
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

// Tries the statement, then the connection, then the environment, keeping type and handle in step.
// With a null statement but both others given, the result is SQL_HANDLE_DBC and aDbc. With three
// nulls it returns false, leaving SQL_HANDLE_ENV and a null handle in the outputs.
bool ulcErrorHandle(SQLHENV aEnv, SQLHDBC aDbc, SQLHSTMT aStmt, SQLSMALLINT *aType, SQLHANDLE *aHandle)
{
    *aType   = SQL_HANDLE_STMT;
    *aHandle = aStmt;
    if (*aHandle == nullptr) {
        *aType   = SQL_HANDLE_DBC;
        *aHandle = aDbc;
    }
    if (*aHandle == nullptr) {
        *aType   = SQL_HANDLE_ENV;
        *aHandle = aEnv;
    }
    return *aHandle != nullptr;
}

// The most specific handle given speaks: the statement, else the connection, else the
// environment.
SQLRETURN SQLError(SQLHENV aEnv, SQLHDBC aDbc, SQLHSTMT aStmt, SQLCHAR *aState, SQLINTEGER *aNative,
                   SQLCHAR *aMessage, SQLSMALLINT aBufferLength, SQLSMALLINT *aTextLength)
{
    SQLSMALLINT sType   = SQL_HANDLE_STMT;
    SQLHANDLE   sHandle = nullptr;
    if (!ulcErrorHandle(aEnv, aDbc, aStmt, &sType, &sHandle)) {
        return SQL_INVALID_HANDLE;
    }
    // The record number can stay 1 because a record read is removed: with two records waiting, the
    // first call gives the first and the next call finds the second in its place.
    return ulnGetDiagRec(sType, sHandle, 1, ulcText(aState), aNative, ulcText(aMessage), aBufferLength, aTextLength,
                         VQP_TRUE);
}
