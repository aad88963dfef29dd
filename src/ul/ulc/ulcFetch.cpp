// Reading results: rows and columns of the current result set.
#include "ul/ulc/ulc.h"

#include "ul/uln/ulnFetch.h"
#include "ul/uln/ulnGetData.h"

// Moves through a result set and reads its columns by forwarding to the uln fetch and data cores,
// with the handle turned by ulcStmt. No position is kept here, so the cursor's state and any check
// on the order of calls belong to the cores.
SQLRETURN SQLFetch(SQLHSTMT aStmt)
{
    return ulnFetch(ulcStmt(aStmt));
}

SQLRETURN SQLFetchScroll(SQLHSTMT aStmt, SQLSMALLINT aOrientation, SQLLEN aOffset)
{
    return ulnFetchScroll(ulcStmt(aStmt), aOrientation, aOffset);
}

SQLRETURN SQLExtendedFetch(SQLHSTMT aStmt, SQLUSMALLINT aOrientation, SQLLEN aOffset, SQLULEN *aRowCount,
                           SQLUSMALLINT *aRowStatus)
{
    // The row count and row status go out through the caller's own pointers, which SQLFetchScroll
    // does not take.
    return ulnExtendedFetch(ulcStmt(aStmt), aOrientation, aOffset, aRowCount, aRowStatus);
}

SQLRETURN SQLCloseCursor(SQLHSTMT aStmt)
{
    return ulnCloseCursor(ulcStmt(aStmt));
}

SQLRETURN SQLGetData(SQLHSTMT aStmt, SQLUSMALLINT aColumn, SQLSMALLINT aType, SQLPOINTER aValue, SQLLEN aBufferLength,
                     SQLLEN *aIndicator)
{
    return ulnGetData(ulcStmt(aStmt), aColumn, aType, aValue, aBufferLength, aIndicator);
}
