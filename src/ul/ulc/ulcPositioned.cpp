// Data at execution and positioned operations: SQLPutData, SQLParamData, SQLSetPos and
// SQLBulkOperations.
#include "ul/ulc/ulc.h"

#include "ul/uln/ulnPutData.h"
#include "ul/uln/ulnSetPos.h"

SQLRETURN SQLPutData(SQLHSTMT aStmt, SQLPOINTER aData, SQLLEN aLength)
{
    return ulnPutData(ulcStmt(aStmt), aData, aLength);
}

SQLRETURN SQLParamData(SQLHSTMT aStmt, SQLPOINTER *aToken)
{
    return ulnParamData(ulcStmt(aStmt), aToken);
}

// The row number goes whole: a value past the rowset is refused, never folded onto a row.
SQLRETURN SQLSetPos(SQLHSTMT aStmt, SQLSETPOSIROW aRowNumber, SQLUSMALLINT aOperation, SQLUSMALLINT aLockType)
{
    return ulnSetPos(ulcStmt(aStmt), aRowNumber, aOperation, aLockType);
}

SQLRETURN SQLBulkOperations(SQLHSTMT aStmt, SQLSMALLINT aOperation)
{
    return ulnBulkOperations(ulcStmt(aStmt), static_cast<uint16_t>(aOperation));
}
