// The catalog functions: each passes its arguments in order to its core; the scope and
// nullable arguments of SQLSpecialColumns and the reserved argument of SQLStatistics
// reach no core.
#include "ul/ulc/ulc.h"

#include "ul/uln/ulnCatalog.h"

// Turns an ODBC catalog call on a statement into one call of the matching uln core and returns the
// core's result unchanged. The statement handle passes through ulcStmt and the text pointers
// through ulcText, while the lengths travel beside their texts untouched. Nothing is checked or
// stored here: a null name, a negative length or a bad handle reaches the converters and the core
// as the caller gave it.
SQLRETURN SQLGetTypeInfo(SQLHSTMT aStmt, SQLSMALLINT aDataType)
{
    return ulnGetTypeInfo(ulcStmt(aStmt), aDataType);
}

// The fourth text, aTypes, is passed as one string with one length; splitting it into table types
// is not done at this level.
SQLRETURN SQLTables(SQLHSTMT aStmt, SQLCHAR *aCatalog, SQLSMALLINT aCatalogLength, SQLCHAR *aSchema,
                    SQLSMALLINT aSchemaLength, SQLCHAR *aTable, SQLSMALLINT aTableLength, SQLCHAR *aTypes,
                    SQLSMALLINT aTypesLength)
{
    return ulnTables(ulcStmt(aStmt), ulcText(aCatalog), aCatalogLength, ulcText(aSchema), aSchemaLength,
                     ulcText(aTable), aTableLength, ulcText(aTypes), aTypesLength);
}

// Has the same argument types in the same order as SQLTables, with a column name in place of the
// type list. The compiler would therefore not notice if the two cores were exchanged.
SQLRETURN SQLColumns(SQLHSTMT aStmt, SQLCHAR *aCatalog, SQLSMALLINT aCatalogLength, SQLCHAR *aSchema,
                     SQLSMALLINT aSchemaLength, SQLCHAR *aTable, SQLSMALLINT aTableLength, SQLCHAR *aColumn,
                     SQLSMALLINT aColumnLength)
{
    return ulnColumns(ulcStmt(aStmt), ulcText(aCatalog), aCatalogLength, ulcText(aSchema), aSchemaLength,
                      ulcText(aTable), aTableLength, ulcText(aColumn), aColumnLength);
}

SQLRETURN SQLStatistics(SQLHSTMT aStmt, SQLCHAR *aCatalog, SQLSMALLINT aCatalogLength, SQLCHAR *aSchema,
                        SQLSMALLINT aSchemaLength, SQLCHAR *aTable, SQLSMALLINT aTableLength, SQLUSMALLINT aUnique,
                        SQLUSMALLINT aReserved)
{
    (void)aReserved;
    // aUnique goes last, behind the names, just as in the public signature. Since aReserved is
    // dropped, a call with SQL_QUICK and one with SQL_ENSURE make the same core call.
    return ulnStatistics(ulcStmt(aStmt), ulcText(aCatalog), aCatalogLength, ulcText(aSchema), aSchemaLength,
                         ulcText(aTable), aTableLength, aUnique);
}

SQLRETURN SQLSpecialColumns(SQLHSTMT aStmt, SQLUSMALLINT aIdentifierType, SQLCHAR *aCatalog,
                            SQLSMALLINT aCatalogLength, SQLCHAR *aSchema, SQLSMALLINT aSchemaLength, SQLCHAR *aTable,
                            SQLSMALLINT aTableLength, SQLUSMALLINT aScope, SQLUSMALLINT aNullable)
{
    (void)aScope;
    (void)aNullable;
    // The identifier type stays ahead of the names, directly behind the statement. With aScope
    // dropped, SQL_SCOPE_CURROW and SQL_SCOPE_SESSION lead to the same core call, and so do
    // SQL_NO_NULLS and SQL_NULLABLE in aNullable.
    return ulnSpecialColumns(ulcStmt(aStmt), aIdentifierType, ulcText(aCatalog), aCatalogLength, ulcText(aSchema),
                             aSchemaLength, ulcText(aTable), aTableLength);
}

SQLRETURN SQLProcedureColumns(SQLHSTMT aStmt, SQLCHAR *aCatalog, SQLSMALLINT aCatalogLength, SQLCHAR *aSchema,
                              SQLSMALLINT aSchemaLength, SQLCHAR *aProcedure, SQLSMALLINT aProcedureLength,
                              SQLCHAR *aColumn, SQLSMALLINT aColumnLength)
{
    // The procedure name takes the third text place and the column name the fourth, so the pairs
    // must keep this order.
    return ulnProcedureColumns(ulcStmt(aStmt), ulcText(aCatalog), aCatalogLength, ulcText(aSchema), aSchemaLength,
                               ulcText(aProcedure), aProcedureLength, ulcText(aColumn), aColumnLength);
}

SQLRETURN SQLProcedures(SQLHSTMT aStmt, SQLCHAR *aCatalog, SQLSMALLINT aCatalogLength, SQLCHAR *aSchema,
                        SQLSMALLINT aSchemaLength, SQLCHAR *aProcedure, SQLSMALLINT aProcedureLength)
{
    return ulnProcedures(ulcStmt(aStmt), ulcText(aCatalog), aCatalogLength, ulcText(aSchema), aSchemaLength,
                         ulcText(aProcedure), aProcedureLength);
}

SQLRETURN SQLForeignKeys(SQLHSTMT aStmt, SQLCHAR *aPkCatalog, SQLSMALLINT aPkCatalogLength, SQLCHAR *aPkSchema,
                         SQLSMALLINT aPkSchemaLength, SQLCHAR *aPkTable, SQLSMALLINT aPkTableLength,
                         SQLCHAR *aFkCatalog, SQLSMALLINT aFkCatalogLength, SQLCHAR *aFkSchema,
                         SQLSMALLINT aFkSchemaLength, SQLCHAR *aFkTable, SQLSMALLINT aFkTableLength)
{
    // The primary key side comes first, then the foreign key side, with three text and length
    // pairs on either side. The twelve arguments repeat the same two types, so swapping the sides
    // would still compile and would ask for the relation in the wrong direction.
    return ulnForeignKeys(ulcStmt(aStmt), ulcText(aPkCatalog), aPkCatalogLength, ulcText(aPkSchema), aPkSchemaLength,
                          ulcText(aPkTable), aPkTableLength, ulcText(aFkCatalog), aFkCatalogLength,
                          ulcText(aFkSchema), aFkSchemaLength, ulcText(aFkTable), aFkTableLength);
}

SQLRETURN SQLPrimaryKeys(SQLHSTMT aStmt, SQLCHAR *aCatalog, SQLSMALLINT aCatalogLength, SQLCHAR *aSchema,
                         SQLSMALLINT aSchemaLength, SQLCHAR *aTable, SQLSMALLINT aTableLength)
{
    // SQLPrimaryKeys and SQLTablePrivileges take identical arguments, so the core's name is what
    // tells the two entries apart.
    return ulnPrimaryKeys(ulcStmt(aStmt), ulcText(aCatalog), aCatalogLength, ulcText(aSchema), aSchemaLength,
                          ulcText(aTable), aTableLength);
}

SQLRETURN SQLTablePrivileges(SQLHSTMT aStmt, SQLCHAR *aCatalog, SQLSMALLINT aCatalogLength, SQLCHAR *aSchema,
                             SQLSMALLINT aSchemaLength, SQLCHAR *aTable, SQLSMALLINT aTableLength)
{
    return ulnTablePrivileges(ulcStmt(aStmt), ulcText(aCatalog), aCatalogLength, ulcText(aSchema), aSchemaLength,
                              ulcText(aTable), aTableLength);
}
