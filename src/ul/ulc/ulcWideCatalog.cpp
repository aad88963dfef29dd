// The wide-character catalog functions: each converts its names and calls the core of its
// narrow twin. A null name passes as null with length 0; a length the core must judge
// reaches it with an empty name; a name that cannot be converted, or whose converted
// length the core's 16 bits cannot say, fails the call with a record saying why.
#include "ul/ulc/ulcWide.h"

#include "ul/uln/ulnCatalog.h"

namespace {

// Up to six names of one call, converted in order; false at the first that fails.
class ulcWideNames {
public:
    // Each slot needs its own initializer, because every converter is tied to the statement handle
    // on its own. A change to the size of mIn has to be matched here.
    explicit ulcWideNames(SQLHSTMT aStmt) : mIn{ulcWideIn(aStmt), ulcWideIn(aStmt), ulcWideIn(aStmt),
                                                ulcWideIn(aStmt), ulcWideIn(aStmt), ulcWideIn(aStmt)} {}

    // A name's position in the list becomes its index for text() and length(). The callers here
    // pass three, four or six pairs, which the six slots of mIn hold; i is not compared with the
    // array size, so a longer list needs a larger mIn first.
    bool convert(std::initializer_list<std::pair<const SQLWCHAR *, SQLSMALLINT>> aNames)
    {
        size_t i = 0;
        for (const auto &[sText, sLength] : aNames) {
            if (!mIn[i].convert16(sText, sLength)) {
                // Kept for refuse(), which asks this very converter for the reason. The pointer
                // aims into this object's own array, so a copied ulcWideNames would still point at
                // the slot of the one it was copied from.
                mFailed = &mIn[i];
                // Later names stay unconverted: if the schema of SQLTablesW fails, i is 1, slot 1
                // is remembered and slots 2 and 3 are not touched.
                return false;
            }
            // A null name takes up its slot like any other, so the indexes never shift: with a
            // null catalog the schema is still at index 1.
            i++;
        }
        return true;
    }
    // Why the first name that failed did.
    SQLRETURN refuse() const { return mFailed->refuse(); }
    // The text comes from the slot's converter, so the object has to outlive the core call that
    // reads it; the callers hold it in a local until they return.
    char   *text(size_t aIndex) { return mIn[aIndex].text(); }
    // The cast loses nothing after a successful convert(), since convert16 refuses a length that
    // 16 bits cannot hold.
    int16_t length(size_t aIndex) const { return (int16_t)mIn[aIndex].length(); }

private:
    ulcWideIn        mIn[6];
    // Null until convert() returns false, and refuse() dereferences it without a check: call
    // refuse() only after such a failure.
    const ulcWideIn *mFailed = nullptr;
};

}  // namespace

// There is no text to convert, so the type code goes straight to the core.
SQLRETURN SQLGetTypeInfoW(SQLHSTMT aStmt, SQLSMALLINT aDataType)
{
    return ulnGetTypeInfo(ulcStmt(aStmt), aDataType);
}

SQLRETURN SQLTablesW(SQLHSTMT aStmt, SQLWCHAR *aCatalog, SQLSMALLINT aCatalogLength, SQLWCHAR *aSchema,
                     SQLSMALLINT aSchemaLength, SQLWCHAR *aTable, SQLSMALLINT aTableLength, SQLWCHAR *aTypes,
                     SQLSMALLINT aTypesLength)
{
    ulcWideNames sNames(aStmt);
    if (!sNames.convert({{aCatalog, aCatalogLength}, {aSchema, aSchemaLength}, {aTable, aTableLength},
                    {aTypes, aTypesLength}})) {
        // The core is not called at all when a name fails, here and in the functions below.
        return sNames.refuse();
    }
    // The indexes repeat the order of the list given to convert(): 0 catalog, 1 schema, 2 table, 3
    // types. All texts share one type, as do all lengths, so the compiler would not notice a
    // swapped pair.
    return ulnTables(ulcStmt(aStmt), sNames.text(0), sNames.length(0), sNames.text(1), sNames.length(1), sNames.text(2), sNames.length(2),
                     sNames.text(3), sNames.length(3));
}

SQLRETURN SQLColumnsW(SQLHSTMT aStmt, SQLWCHAR *aCatalog, SQLSMALLINT aCatalogLength, SQLWCHAR *aSchema,
                      SQLSMALLINT aSchemaLength, SQLWCHAR *aTable, SQLSMALLINT aTableLength, SQLWCHAR *aColumn,
                      SQLSMALLINT aColumnLength)
{
    ulcWideNames sNames(aStmt);
    if (!sNames.convert({{aCatalog, aCatalogLength}, {aSchema, aSchemaLength}, {aTable, aTableLength},
                    {aColumn, aColumnLength}})) {
        return sNames.refuse();
    }
    return ulnColumns(ulcStmt(aStmt), sNames.text(0), sNames.length(0), sNames.text(1), sNames.length(1), sNames.text(2), sNames.length(2),
                      sNames.text(3), sNames.length(3));
}

// aUnique reaches the core as given, while aReserved has no effect on the result. With three
// names, slots 3 to 5 stay unused.
SQLRETURN SQLStatisticsW(SQLHSTMT aStmt, SQLWCHAR *aCatalog, SQLSMALLINT aCatalogLength, SQLWCHAR *aSchema,
                         SQLSMALLINT aSchemaLength, SQLWCHAR *aTable, SQLSMALLINT aTableLength, SQLUSMALLINT aUnique,
                         SQLUSMALLINT aReserved)
{
    (void)aReserved;
    ulcWideNames sNames(aStmt);
    if (!sNames.convert({{aCatalog, aCatalogLength}, {aSchema, aSchemaLength}, {aTable, aTableLength}})) {
        return sNames.refuse();
    }
    return ulnStatistics(ulcStmt(aStmt), sNames.text(0), sNames.length(0), sNames.text(1), sNames.length(1), sNames.text(2), sNames.length(2),
                         aUnique);
}

// aScope and aNullable are accepted for the ODBC signature but do not reach the core, so their
// values change nothing. The identifier type is passed unconverted, ahead of the names.
SQLRETURN SQLSpecialColumnsW(SQLHSTMT aStmt, SQLUSMALLINT aIdentifierType, SQLWCHAR *aCatalog,
                             SQLSMALLINT aCatalogLength, SQLWCHAR *aSchema, SQLSMALLINT aSchemaLength,
                             SQLWCHAR *aTable, SQLSMALLINT aTableLength, SQLUSMALLINT aScope, SQLUSMALLINT aNullable)
{
    (void)aScope;
    (void)aNullable;
    ulcWideNames sNames(aStmt);
    if (!sNames.convert({{aCatalog, aCatalogLength}, {aSchema, aSchemaLength}, {aTable, aTableLength}})) {
        return sNames.refuse();
    }
    return ulnSpecialColumns(ulcStmt(aStmt), aIdentifierType, sNames.text(0), sNames.length(0), sNames.text(1), sNames.length(1),
                             sNames.text(2), sNames.length(2));
}

SQLRETURN SQLProcedureColumnsW(SQLHSTMT aStmt, SQLWCHAR *aCatalog, SQLSMALLINT aCatalogLength, SQLWCHAR *aSchema,
                               SQLSMALLINT aSchemaLength, SQLWCHAR *aProcedure, SQLSMALLINT aProcedureLength,
                               SQLWCHAR *aColumn, SQLSMALLINT aColumnLength)
{
    ulcWideNames sNames(aStmt);
    if (!sNames.convert({{aCatalog, aCatalogLength}, {aSchema, aSchemaLength}, {aProcedure, aProcedureLength},
                    {aColumn, aColumnLength}})) {
        return sNames.refuse();
    }
    // Index 2 is the procedure and index 3 the column or parameter name within it.
    return ulnProcedureColumns(ulcStmt(aStmt), sNames.text(0), sNames.length(0), sNames.text(1), sNames.length(1), sNames.text(2),
                               sNames.length(2), sNames.text(3), sNames.length(3));
}

SQLRETURN SQLProceduresW(SQLHSTMT aStmt, SQLWCHAR *aCatalog, SQLSMALLINT aCatalogLength, SQLWCHAR *aSchema,
                         SQLSMALLINT aSchemaLength, SQLWCHAR *aProcedure, SQLSMALLINT aProcedureLength)
{
    ulcWideNames sNames(aStmt);
    if (!sNames.convert({{aCatalog, aCatalogLength}, {aSchema, aSchemaLength}, {aProcedure, aProcedureLength}})) {
        return sNames.refuse();
    }
    return ulnProcedures(ulcStmt(aStmt), sNames.text(0), sNames.length(0), sNames.text(1), sNames.length(1), sNames.text(2), sNames.length(2));
}

// The one call that fills all six slots: the primary-key side takes 0 to 2 and the foreign-key
// side 3 to 5, so aFkTable is at index 5. When only the foreign-key side is given, the null names
// still occupy the first three.
SQLRETURN SQLForeignKeysW(SQLHSTMT aStmt, SQLWCHAR *aPkCatalog, SQLSMALLINT aPkCatalogLength, SQLWCHAR *aPkSchema,
                          SQLSMALLINT aPkSchemaLength, SQLWCHAR *aPkTable, SQLSMALLINT aPkTableLength,
                          SQLWCHAR *aFkCatalog, SQLSMALLINT aFkCatalogLength, SQLWCHAR *aFkSchema,
                          SQLSMALLINT aFkSchemaLength, SQLWCHAR *aFkTable, SQLSMALLINT aFkTableLength)
{
    ulcWideNames sNames(aStmt);
    if (!sNames.convert({{aPkCatalog, aPkCatalogLength},
                    {aPkSchema, aPkSchemaLength},
                    {aPkTable, aPkTableLength},
                    {aFkCatalog, aFkCatalogLength},
                    {aFkSchema, aFkSchemaLength},
                    {aFkTable, aFkTableLength}})) {
        return sNames.refuse();
    }
    return ulnForeignKeys(ulcStmt(aStmt), sNames.text(0), sNames.length(0), sNames.text(1), sNames.length(1), sNames.text(2), sNames.length(2),
                          sNames.text(3), sNames.length(3), sNames.text(4), sNames.length(4), sNames.text(5), sNames.length(5));
}

SQLRETURN SQLPrimaryKeysW(SQLHSTMT aStmt, SQLWCHAR *aCatalog, SQLSMALLINT aCatalogLength, SQLWCHAR *aSchema,
                          SQLSMALLINT aSchemaLength, SQLWCHAR *aTable, SQLSMALLINT aTableLength)
{
    ulcWideNames sNames(aStmt);
    if (!sNames.convert({{aCatalog, aCatalogLength}, {aSchema, aSchemaLength}, {aTable, aTableLength}})) {
        return sNames.refuse();
    }
    return ulnPrimaryKeys(ulcStmt(aStmt), sNames.text(0), sNames.length(0), sNames.text(1), sNames.length(1), sNames.text(2), sNames.length(2));
}

SQLRETURN SQLTablePrivilegesW(SQLHSTMT aStmt, SQLWCHAR *aCatalog, SQLSMALLINT aCatalogLength, SQLWCHAR *aSchema,
                              SQLSMALLINT aSchemaLength, SQLWCHAR *aTable, SQLSMALLINT aTableLength)
{
    ulcWideNames sNames(aStmt);
    if (!sNames.convert({{aCatalog, aCatalogLength}, {aSchema, aSchemaLength}, {aTable, aTableLength}})) {
        return sNames.refuse();
    }
    return ulnTablePrivileges(ulcStmt(aStmt), sNames.text(0), sNames.length(0), sNames.text(1), sNames.length(1), sNames.text(2),
                              sNames.length(2));
}
