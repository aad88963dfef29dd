// The library's LOB locator functions: thin entries over their cores.
#include "ul/ulc/ulc.h"
#include "ul/uln/ulnLobLocator.h"

// Reads, writes, trims and frees LOB data by locator, each entry turning the statement handle with
// ulcStmt and returning its core's result. The locator is a plain 64-bit number passed by value,
// and no record of it is kept here.
SQLRETURN SQLGetLobLength(SQLHSTMT aStmt, SQLUBIGINT aLocator, SQLSMALLINT aLocatorType, SQLUINTEGER *aLength)
{
    return ulnGetLobLength(ulcStmt(aStmt), aLocator, aLocatorType, aLength);
}

SQLRETURN SQLGetLob(SQLHSTMT aStmt, SQLSMALLINT aLocatorType, SQLUBIGINT aLocator, SQLUINTEGER aOffset,
                    SQLUINTEGER aSize, SQLSMALLINT aTargetType, SQLPOINTER aBuffer, SQLUINTEGER aBufferSize,
                    SQLUINTEGER *aSizeRead)
{
    // The requested size and the buffer's size are passed separately, and the amount read comes
    // back through aSizeRead.
    return ulnGetLob(ulcStmt(aStmt), aLocatorType, aLocator, aOffset, aSize, aTargetType, aBuffer, aBufferSize,
                     aSizeRead);
}

SQLRETURN SQLPutLob(SQLHSTMT aStmt, SQLSMALLINT aLocatorType, SQLUBIGINT aLocator, SQLUINTEGER aOffset,
                    SQLUINTEGER aReplacedLength, SQLSMALLINT aSourceType, SQLPOINTER aData, SQLUINTEGER aDataLength)
{
    return ulnPutLob(ulcStmt(aStmt), aLocatorType, aLocator, aOffset, aReplacedLength, aSourceType, aData,
                     aDataLength);
}

SQLRETURN SQLFreeLob(SQLHSTMT aStmt, SQLUBIGINT aLocator)
{
    return ulnFreeLob(ulcStmt(aStmt), aLocator);
}

SQLRETURN SQLTrimLob(SQLHSTMT aStmt, SQLSMALLINT aLocatorType, SQLUBIGINT aLocator, SQLUINTEGER aOffset)
{
    // Trimming takes only an offset, with no length beside it.
    return ulnTrimLob(ulcStmt(aStmt), aLocatorType, aLocator, aOffset);
}
