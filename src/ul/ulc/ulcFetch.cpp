// Reading results: rows and columns of the current result set.
#include "ul/ulc/ulc.h"

#include "ul/uln/ulnGetData.h"

SQLRETURN SQLGetData(SQLHSTMT aStmt, SQLUSMALLINT aColumn, SQLSMALLINT aType, SQLPOINTER aValue, SQLLEN aBufferLength,
                     SQLLEN *aIndicator)
{
    return ulnGetData(ulcStmt(aStmt), aColumn, aType, aValue, aBufferLength, aIndicator);
}
