// The catalog functions: SQLGetTypeInfo, SQLTables, SQLColumns, SQLStatistics,
// SQLPrimaryKeys, SQLProcedureColumns, SQLProcedures, SQLSpecialColumns, SQLForeignKeys
// and SQLTablePrivileges.
//
// The driver keeps no catalog. Each core builds the text of one SELECT over the server's
// dictionary, runs it on the caller's statement like any query (prepare in the direct
// mode, execute, read the replies) and leaves the statement with an open cursor over the
// answer; the application fetches it as any result set.
//
// Building and running are apart: each ulnCatalogBuild* function is pure (the
// connection's facts and the arguments in, the text or the first error out) and touches
// no handle, so its texts can be checked without a server; the cores run what it built
// through one shared runner. A failed build sends nothing.
//
// Names land inside quoted SQL literals. Every path takes a name through the same order:
// normalise (quotes dropped or upper-cased), cut to its limit, then double each single
// quote; the name is always an argument of the format, never the format.
//
// Who calls: the API layer (the ten exports in src/ul/ulc). Everything runs inside the
// call frame, under the connection's lock; nothing is kept between calls.
#pragma once

#include <cstdint>

struct mtlModule;
struct ulnFnContext;
struct ulnStmt;

// Text buffers: the finished text holds at most the size less one characters.
#define ULN_CATALOG_TEXT_SIZE          8192
#define ULN_CATALOG_TYPEINFO_TEXT_SIZE 2048
#define ULN_CATALOG_FOREIGNKEYS_TEXT_SIZE 10240

// Name limits.
#define ULN_CATALOG_NAME_MAX         130  // a name placed in a condition, after trimming
#define ULN_CATALOG_TABLES_NAME_MAX  131  // SQLTables and SQLColumns name arguments
#define ULN_CATALOG_TYPE_LIST_MAX    257  // the SQLTables type list
#define ULN_CATALOG_SHORT_NAME_MAX   40   // SQLSpecialColumns and SQLTablePrivileges names

// A length below this stands for the data-at-execution coding: -100 minus the length.
#define ULN_CATALOG_LENGTH_OFFSET (-100)

// What a builder knows of the connection.
typedef struct ulnCatalogConn {
    const mtlModule *mLanguage;        // the module of the client character set
    uint32_t         mOdbcVersion;     // 3 chooses the ODBC 3 column names, anything else ODBC 2
    uint8_t          mLongDataCompat;  // 1: SQLGetTypeInfo maps the long types to LOBs
} ulnCatalogConn;

// A name argument: text in the client character set and its length (SQL_NTS, a length,
// or the -100 coding); a null text is a name not given.
typedef struct ulnCatalogName {
    const char *mText;
    int16_t     mLength;
} ulnCatalogName;

// The text under construction and the first failure. mError is ULN_EI_NONE while the
// build goes well; mErrorArg is the length a HY090 names or the type a HY004 names.
typedef struct ulnCatalogText {
    const ulnCatalogConn *mConn;
    char                 *mBuffer;
    int32_t               mSize;
    int32_t               mLength;
    uint32_t              mError;
    int32_t               mErrorArg;
} ulnCatalogText;

void ulnCatalogTextInit(ulnCatalogText *aText, const ulnCatalogConn *aConn, char *aBuffer, int32_t aSize);

/* ---- the shared routines ---- */

// The length check of SQLTables and SQLColumns is ulnCheckStringLength (ulnStr.h).

// A converted, NUL-terminated copy of a name in aTarget (aBound + 1 bytes): the fallback
// text (or "") for a null name; SQL_NTS counts up to aBound; a length beyond aBound or a
// negative one other than SQL_NTS and the -100 coding gives -1 and leaves "" in aTarget.
int32_t ulnMakeNullTermNameInSQL(const mtlModule *aLanguage, char *aTarget, int32_t aBound, const char *aName,
                                 int32_t aLength, const char *aFallback);

// Prints aFormat (one "%s") with a name at the end of the text: nothing for a null name,
// for SQL_NULL_DATA or for a name of blanks only; the name trimmed of blanks, normalised
// and its single quotes doubled. Returns the new length, -1 for a name it refuses (too
// long, or a length it cannot read), or a length above the buffer size less one when the
// condition does not fit. Records nothing: the caller applies the buffer rule.
int32_t ulnAppendFormatParameter(ulnCatalogText *aText, const char *aFormat, const char *aName, int32_t aNameLength);

/* ---- the builders: 0 with the text, -1 with mError set ---- */

int32_t ulnCatalogBuildGetTypeInfo(ulnCatalogText *aText, int16_t aDataType, int16_t *aMappedType);
int32_t ulnCatalogBuildTables(ulnCatalogText *aText, ulnCatalogName aCatalog, ulnCatalogName aSchema,
                              ulnCatalogName aTable, ulnCatalogName aTypes);
int32_t ulnCatalogBuildColumns(ulnCatalogText *aText, ulnCatalogName aCatalog, ulnCatalogName aSchema,
                               ulnCatalogName aTable, ulnCatalogName aColumn);
int32_t ulnCatalogBuildStatistics(ulnCatalogText *aText, ulnCatalogName aCatalog, ulnCatalogName aSchema,
                                  ulnCatalogName aTable, uint16_t aUnique);
int32_t ulnCatalogBuildPrimaryKeys(ulnCatalogText *aText, ulnCatalogName aCatalog, ulnCatalogName aSchema,
                                   ulnCatalogName aTable);
int32_t ulnCatalogBuildProcedureColumns(ulnCatalogText *aText, ulnCatalogName aCatalog, ulnCatalogName aSchema,
                                        ulnCatalogName aProcedure, ulnCatalogName aColumn);
int32_t ulnCatalogBuildProcedures(ulnCatalogText *aText, ulnCatalogName aCatalog, ulnCatalogName aSchema,
                                  ulnCatalogName aProcedure);
int32_t ulnCatalogBuildSpecialColumns(ulnCatalogText *aText, uint16_t aIdentifierType, ulnCatalogName aCatalog,
                                      ulnCatalogName aSchema, ulnCatalogName aTable);
int32_t ulnCatalogBuildForeignKeys(ulnCatalogText *aText, ulnCatalogName aPkCatalog, ulnCatalogName aPkSchema,
                                   ulnCatalogName aPkTable, ulnCatalogName aFkCatalog, ulnCatalogName aFkSchema,
                                   ulnCatalogName aFkTable);
int32_t ulnCatalogBuildTablePrivileges(ulnCatalogText *aText, ulnCatalogName aCatalog, ulnCatalogName aSchema,
                                       ulnCatalogName aTable);

/* ---- the cores ---- */

int16_t ulnGetTypeInfo(ulnStmt *aStmt, int16_t aDataType);
int16_t ulnTables(ulnStmt *aStmt, char *aCatalog, int16_t aCatalogLength, char *aSchema, int16_t aSchemaLength,
                  char *aTable, int16_t aTableLength, char *aTypes, int16_t aTypesLength);
int16_t ulnColumns(ulnStmt *aStmt, char *aCatalog, int16_t aCatalogLength, char *aSchema, int16_t aSchemaLength,
                   char *aTable, int16_t aTableLength, char *aColumn, int16_t aColumnLength);
int16_t ulnStatistics(ulnStmt *aStmt, char *aCatalog, int16_t aCatalogLength, char *aSchema, int16_t aSchemaLength,
                      char *aTable, int16_t aTableLength, uint16_t aUnique);
int16_t ulnPrimaryKeys(ulnStmt *aStmt, char *aCatalog, int16_t aCatalogLength, char *aSchema, int16_t aSchemaLength,
                       char *aTable, int16_t aTableLength);
int16_t ulnProcedureColumns(ulnStmt *aStmt, char *aCatalog, int16_t aCatalogLength, char *aSchema,
                            int16_t aSchemaLength, char *aProcedure, int16_t aProcedureLength, char *aColumn,
                            int16_t aColumnLength);
int16_t ulnProcedures(ulnStmt *aStmt, char *aCatalog, int16_t aCatalogLength, char *aSchema, int16_t aSchemaLength,
                      char *aProcedure, int16_t aProcedureLength);
int16_t ulnSpecialColumns(ulnStmt *aStmt, uint16_t aIdentifierType, char *aCatalog, int16_t aCatalogLength,
                          char *aSchema, int16_t aSchemaLength, char *aTable, int16_t aTableLength);
int16_t ulnForeignKeys(ulnStmt *aStmt, char *aPkCatalog, int16_t aPkCatalogLength, char *aPkSchema,
                       int16_t aPkSchemaLength, char *aPkTable, int16_t aPkTableLength, char *aFkCatalog,
                       int16_t aFkCatalogLength, char *aFkSchema, int16_t aFkSchemaLength, char *aFkTable,
                       int16_t aFkTableLength);
int16_t ulnTablePrivileges(ulnStmt *aStmt, char *aCatalog, int16_t aCatalogLength, char *aSchema,
                           int16_t aSchemaLength, char *aTable, int16_t aTableLength);

/* ---- the records of the fixed texts (ulnCatalogText.h) ---- */

// One row of SQLTables: the table-type bit, the owner and name conditions (one "%s"
// each) and the SELECT of that type. The table ends with a row whose bit is 0.
typedef struct ulnTablesQuery {
    uint8_t     mBit;
    const char *mOwnerCondition;
    const char *mNameCondition;
    const char *mSelect;
} ulnTablesQuery;

#define ULN_TABLES_QUERY_COUNT 8

typedef struct ulnCatalogTexts {
    const char *mTypeInfoBase;
    const char *mTablesCatalogList;
    const char *mTablesSchemaList;
    const char *mTablesTypeList;
    const char *mColumnsFirst;
    const char *mColumnsTimestampTable;
    const char *mColumnsJoin;
    const char *mColumnsOwner;
    const char *mColumnsOwnerJoinOnly;
    const char *mColumnsTable;
    const char *mColumnsColumn;
    const char *mColumnsOrder;
    const char *mStatisticsFirst;
    const char *mStatisticsUnique;
    const char *mStatisticsOwner;
    const char *mStatisticsTable;
    const char *mPrimaryKeysFirst;
    const char *mPrimaryKeysOwner;
    const char *mPrimaryKeysTable;
    const char *mProcedureColumnsFirst;
    const char *mProcedureColumnsSecond;
    const char *mProcedureColumnsOwner;
    const char *mProcedureColumnsProcedure;
    const char *mProcedureColumnsColumn;
    const char *mProcedureColumnsOrder;
    const char *mProceduresFirst;
    const char *mProceduresOwner;
    const char *mProceduresProcedure;
    const char *mProceduresOrder;
    const char *mSpecialColumnsFirst;
    const char *mSpecialColumnsOwner;
    const char *mSpecialColumnsTable;
    const char *mSpecialColumnsTypeJoin;
    const char *mForeignKeysFirst;
    const char *mForeignKeysPkOwner;
    const char *mForeignKeysPkJoin;
    const char *mForeignKeysPkTable;
    const char *mForeignKeysMiddle;
    const char *mForeignKeysFkOwner;
    const char *mForeignKeysFkJoin;
    const char *mForeignKeysFkTable;
    const char *mForeignKeysClosing;
    const char *mForeignKeysOrderByFk;
    const char *mForeignKeysOrderByPk;
    const char *mTablePrivilegesFirst;
    const char *mTablePrivilegesOwner;
    const char *mTablePrivilegesTable;
    const char *mTablePrivilegesClosing;
} ulnCatalogTexts;
