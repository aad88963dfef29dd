// Handle allocation and release, ODBC 3 and ODBC 2 names.
#include "ul/ulc/ulc.h"

// Allocates and frees handles through two generic cores, with the ODBC 2 names supplying the fixed
// handle type. SQLAllocHandle and SQLAllocEnv also run the character set setup after allocating an
// environment.
SQLRETURN SQLAllocHandle(SQLSMALLINT aHandleType, SQLHANDLE aInputHandle, SQLHANDLE *aOutputHandle)
{
    SQLRETURN sRc = ulnAllocHandle(aHandleType, aInputHandle, aOutputHandle);
    // The setup gets the allocation's result and returns it if the modules are found, so a failed
    // allocation still comes back as its own code. If they are not found, SQL_ERROR replaces it.
    return aHandleType == SQL_HANDLE_ENV ? ulcSetupCharSet(sRc) : sRc;
}

SQLRETURN SQLAllocHandleStd(SQLSMALLINT aHandleType, SQLHANDLE aInputHandle, SQLHANDLE *aOutputHandle)
{
    return ulnAllocHandleStd(aHandleType, aInputHandle, aOutputHandle);
}

SQLRETURN SQLFreeHandle(SQLSMALLINT aHandleType, SQLHANDLE aHandle)
{
    return ulnFreeHandle(aHandleType, aHandle);
}

SQLRETURN SQLFreeStmt(SQLHSTMT aStmt, SQLUSMALLINT aOption)
{
    return ulnFreeStmt(ulcStmt(aStmt), aOption);
}

SQLRETURN SQLAllocEnv(SQLHENV *aEnv)
{
    return ulcSetupCharSet(ulnAllocHandle(SQL_HANDLE_ENV, nullptr, aEnv));
}

SQLRETURN SQLAllocConnect(SQLHENV aEnv, SQLHDBC *aDbc)
{
    return ulnAllocHandle(SQL_HANDLE_DBC, aEnv, aDbc);
}

SQLRETURN SQLAllocStmt(SQLHDBC aDbc, SQLHSTMT *aStmt)
{
    return ulnAllocHandle(SQL_HANDLE_STMT, aDbc, aStmt);
}

SQLRETURN SQLFreeEnv(SQLHENV aEnv)
{
    return ulnFreeHandle(SQL_HANDLE_ENV, aEnv);
}

SQLRETURN SQLFreeConnect(SQLHDBC aDbc)
{
    return ulnFreeHandle(SQL_HANDLE_DBC, aDbc);
}
