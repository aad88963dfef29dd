// Functions present by name only, so that applications that refer to them link: they
// touch no argument, add no diagnostic record and fail.
#include "ul/ulc/ulc.h"

SQLRETURN SQLDataSources(SQLHENV, SQLUSMALLINT, SQLCHAR *, SQLSMALLINT, SQLSMALLINT *, SQLCHAR *, SQLSMALLINT,
                         SQLSMALLINT *)
{
    return SQL_ERROR;
}

SQLRETURN SQLSetCursorName(SQLHSTMT, SQLCHAR *, SQLSMALLINT)
{
    return SQL_ERROR;
}

SQLRETURN SQLGetCursorName(SQLHSTMT, SQLCHAR *, SQLSMALLINT, SQLSMALLINT *)
{
    return SQL_ERROR;
}

SQLRETURN SQLColumnPrivileges(SQLHSTMT, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT,
                              SQLCHAR *, SQLSMALLINT)
{
    return SQL_ERROR;
}

SQLRETURN SQLCopyDesc(SQLHDESC, SQLHDESC)
{
    return SQL_ERROR;
}

SQLRETURN SQLSetDescRec(SQLHDESC, SQLSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLLEN, SQLSMALLINT, SQLSMALLINT, SQLPOINTER,
                        SQLLEN *, SQLLEN *)
{
    return SQL_ERROR;
}
