// Functions present by name only, so that applications that refer to them link. Each
// touches none of its other arguments and fails as a function the driver does not have:
// IM001 becomes its handle's only record, so that the records of an earlier call are
// never read as its own. A handle that is not live, or not of the function's kind, gives
// SQL_INVALID_HANDLE. SQLGetFunctions reports none of them.
#include "ul/ulc/ulc.h"

#include "ul/uln/ulnDiag.h"

namespace {

// The handle kinds are the driver's object types, one for one.
static_assert(SQL_HANDLE_ENV == ULN_OBJ_TYPE_ENV && SQL_HANDLE_DBC == ULN_OBJ_TYPE_DBC &&
              SQL_HANDLE_STMT == ULN_OBJ_TYPE_STMT && SQL_HANDLE_DESC == ULN_OBJ_TYPE_DESC);

bool isHandleOf(SQLSMALLINT aType, SQLHANDLE aHandle)
{
    return aHandle != nullptr && ulnObjectTypeIfLive(aHandle) == (uint32_t)aType;
}

SQLRETURN notSupported(SQLSMALLINT aType, SQLHANDLE aHandle)
{
    if (!isHandleOf(aType, aHandle)) {
        return SQL_INVALID_HANDLE;
    }
    return ulnDiagPostAfterCall(aHandle, SQL_ERROR, true, ULN_EI_IM001_NOT_SUPPORTED);
}

}  // namespace

SQLRETURN SQLDataSources(SQLHENV aEnv, SQLUSMALLINT, SQLCHAR *, SQLSMALLINT, SQLSMALLINT *, SQLCHAR *, SQLSMALLINT,
                         SQLSMALLINT *)
{
    return notSupported(SQL_HANDLE_ENV, aEnv);
}

SQLRETURN SQLSetCursorName(SQLHSTMT aStmt, SQLCHAR *, SQLSMALLINT)
{
    return notSupported(SQL_HANDLE_STMT, aStmt);
}

SQLRETURN SQLGetCursorName(SQLHSTMT aStmt, SQLCHAR *, SQLSMALLINT, SQLSMALLINT *)
{
    return notSupported(SQL_HANDLE_STMT, aStmt);
}

SQLRETURN SQLColumnPrivileges(SQLHSTMT aStmt, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT,
                              SQLCHAR *, SQLSMALLINT)
{
    return notSupported(SQL_HANDLE_STMT, aStmt);
}

// The target descriptor holds the call's records; the source must be a descriptor too.
SQLRETURN SQLCopyDesc(SQLHDESC aSource, SQLHDESC aTarget)
{
    if (!isHandleOf(SQL_HANDLE_DESC, aSource)) {
        return SQL_INVALID_HANDLE;
    }
    return notSupported(SQL_HANDLE_DESC, aTarget);
}

SQLRETURN SQLSetDescRec(SQLHDESC aDesc, SQLSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLLEN, SQLSMALLINT, SQLSMALLINT,
                        SQLPOINTER, SQLLEN *, SQLLEN *)
{
    return notSupported(SQL_HANDLE_DESC, aDesc);
}

SQLRETURN SQLDataSourcesW(SQLHENV aEnv, SQLUSMALLINT, SQLWCHAR *, SQLSMALLINT, SQLSMALLINT *, SQLWCHAR *, SQLSMALLINT,
                          SQLSMALLINT *)
{
    return notSupported(SQL_HANDLE_ENV, aEnv);
}

SQLRETURN SQLSetCursorNameW(SQLHSTMT aStmt, SQLWCHAR *, SQLSMALLINT)
{
    return notSupported(SQL_HANDLE_STMT, aStmt);
}

SQLRETURN SQLGetCursorNameW(SQLHSTMT aStmt, SQLWCHAR *, SQLSMALLINT, SQLSMALLINT *)
{
    return notSupported(SQL_HANDLE_STMT, aStmt);
}

SQLRETURN SQLColumnPrivilegesW(SQLHSTMT aStmt, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *,
                               SQLSMALLINT, SQLWCHAR *, SQLSMALLINT)
{
    return notSupported(SQL_HANDLE_STMT, aStmt);
}
