// The library's own functions: thin entries over their cores (LOB locators, files bound
// to LOB parameters and columns, the plan text, the row count, the data-source dump, preparing and binding by marker name).
#include "ul/ulc/ulc.h"
#include "ul/uln/ulnBind.h"
#include "ul/uln/ulnDataSource.h"
#include "ul/uln/ulnDescribe.h"
#include "ul/uln/ulnExecute.h"
#include "ul/uln/ulnLobLocator.h"
#include "ul/uln/ulnPrepare.h"

// Adapts the library's own calls to the uln cores: handles go through ulcStmt, and SQLCHAR
// pointers are cast to the char pointers the cores take, without copying the text. Most entries
// return the core's result, but the two dump calls return a fixed SQL_SUCCESS. The by-name entries
// use the same cores as SQLPrepare and SQLBindParameter, filling an argument that those leave
// null.
SQLRETURN SQLGetLobLength(SQLHSTMT aStmt, SQLUBIGINT aLocator, SQLSMALLINT aLocatorType, SQLUINTEGER *aLength)
{
    return ulnGetLobLength(ulcStmt(aStmt), aLocator, aLocatorType, aLength);
}

// The locator type stands before the locator here, but after it in SQLGetLobLength. Both are
// integers, so exchanged arguments would convert silently instead of failing to compile.
SQLRETURN SQLGetLob(SQLHSTMT aStmt, SQLSMALLINT aLocatorType, SQLUBIGINT aLocator, SQLUINTEGER aOffset,
                    SQLUINTEGER aSize, SQLSMALLINT aTargetType, SQLPOINTER aBuffer, SQLUINTEGER aBufferSize,
                    SQLUINTEGER *aSizeRead)
{
    return ulnGetLob(ulcStmt(aStmt), aLocatorType, aLocator, aOffset, aSize, aTargetType, aBuffer, aBufferSize,
                     aSizeRead);
}

SQLRETURN SQLPutLob(SQLHSTMT aStmt, SQLSMALLINT aLocatorType, SQLUBIGINT aLocator, SQLUINTEGER aOffset,
                    SQLUINTEGER aReplacedLength, SQLSMALLINT aSourceType, SQLPOINTER aData, SQLUINTEGER aDataLength)
{
    // The length to replace and the length of the new data are separate arguments and may differ,
    // so neither can stand in for the other.
    return ulnPutLob(ulcStmt(aStmt), aLocatorType, aLocator, aOffset, aReplacedLength, aSourceType, aData,
                     aDataLength);
}

SQLRETURN SQLFreeLob(SQLHSTMT aStmt, SQLUBIGINT aLocator)
{
    return ulnFreeLob(ulcStmt(aStmt), aLocator);
}

SQLRETURN SQLTrimLob(SQLHSTMT aStmt, SQLSMALLINT aLocatorType, SQLUBIGINT aLocator, SQLUINTEGER aOffset)
{
    return ulnTrimLob(ulcStmt(aStmt), aLocatorType, aLocator, aOffset);
}

SQLRETURN SQLBindFileToCol(SQLHSTMT aStmt, SQLSMALLINT aColumnNumber, SQLCHAR *aFileNames, SQLLEN *aFileNameLengths,
                           SQLUINTEGER *aFileOptions, SQLLEN aMaxNameLength, SQLLEN *aIndicators)
{
    // The names, their lengths, the options and the indicators are passed as pointers to the
    // caller's memory; nothing is copied at this level.
    return ulnBindFileToCol(ulcStmt(aStmt), aColumnNumber, reinterpret_cast<char *>(aFileNames), aFileNameLengths,
                            aFileOptions, aMaxNameLength, aIndicators);
}

SQLRETURN SQLBindFileToParam(SQLHSTMT aStmt, SQLUSMALLINT aParamNumber, SQLSMALLINT aSqlType, SQLCHAR *aFileNames,
                             SQLLEN *aFileNameLengths, SQLUINTEGER *aFileOptions, SQLLEN aMaxNameLength,
                             SQLLEN *aIndicators)
{
    // The SQL type is an extra argument compared with the column version, and it sits between the
    // parameter number and the file names.
    return ulnBindFileToParam(ulcStmt(aStmt), aParamNumber, aSqlType, reinterpret_cast<char *>(aFileNames),
                              aFileNameLengths, aFileOptions, aMaxNameLength, aIndicators);
}

SQLRETURN SQLGetPlan(SQLHSTMT aStmt, SQLCHAR **aPlan)
{
    // The caller gives the address of a pointer, not a buffer, which is why no size is passed
    // along.
    return ulnGetPlan(ulcStmt(aStmt), reinterpret_cast<char **>(aPlan));
}

SQLRETURN SQLNumRows(SQLHSTMT aStmt, SQLLEN *aCount)
{
    return ulnNumRows(ulcStmt(aStmt), aCount);
}

SQLRETURN SQLDumpDataSources(void)
{
    // The call's outcome is not looked at, so the return value tells the caller nothing about the
    // dump.
    ulnConfigFileDump();
    return SQL_SUCCESS;
}

SQLRETURN SQLDumpDataSourceFromName(SQLCHAR *aName)
{
    ulnConfigFileDumpFromName(reinterpret_cast<const char *>(aName));
    return SQL_SUCCESS;
}

SQLRETURN SQLPrepareByName(SQLHSTMT aStmt, SQLCHAR *aText, SQLINTEGER aLength, SQLCHAR *aByName)
{
    // The last argument carries aByName to the core; SQLPrepare passes nullptr in the same place.
    return ulnPrepare(ulcStmt(aStmt), reinterpret_cast<char *>(aText), aLength, reinterpret_cast<char *>(aByName));
}

SQLRETURN SQLBindParameterByNameBeta(SQLHSTMT aStmt, SQLCHAR *aName, SQLUSMALLINT aNumber, SQLSMALLINT aInputOutputType,
                                     SQLSMALLINT aValueType, SQLSMALLINT aParamType, SQLULEN aColumnSize,
                                     SQLSMALLINT aDecimalDigits, SQLPOINTER aValue, SQLLEN aBufferLength,
                                     SQLLEN *aStrLenOrInd)
{
    // The number goes before the name although the public signature has them the other way round.
    // Both are passed on, and SQLBindParameter gives nullptr for the name.
    return ulnBindParameter(ulcStmt(aStmt), aNumber, reinterpret_cast<const char *>(aName), aInputOutputType,
                            aValueType, aParamType, aColumnSize, aDecimalDigits, aValue, aBufferLength, aStrLenOrInd);
}
