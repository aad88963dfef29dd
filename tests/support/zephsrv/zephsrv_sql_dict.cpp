// The server's dictionary as the SQL mode offers it, and the few words of the server's
// dialect SQLite lacks. Test support only.
//
// Each session attaches an in-memory schema SYSTEM_ holding the dictionary tables the
// catalog queries read, X$DATATYPE (this server's own types), X$TABLESPACES_HEADER,
// V$DATABASE and the one-row DUAL; SQLite finds the unqualified names there because the
// main database has no tables of those names. The tables, columns, indexes and
// constraints are rebuilt from SQLite's schema (sqlite_schema and the table, index and
// foreign-key pragmas) before a prepare whenever the main database's schema version
// moved; the version of the last rebuild is kept inside SYSTEM_ itself, so a rollback
// that undoes a rebuild also undoes its mark. Procedures, synonyms and grants start empty
// and are the configuration's to fill; the procedures the configuration registers add
// their own rows (zephsrv_sql_proc.cpp).
//
// Owners: SYSTEM_ (user 1) owns the dictionary, the session's user (user 2, upper-cased
// as the server keeps unquoted names) owns every user table. Name columns compare
// without ASCII case, because the driver upper-cases unquoted names while SQLite keeps
// names as written.
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/zephsrv/zephsrv_sql_session.h"
#include "support/zephsrv/zephsrv_sql_tables.h"
#include "support/zephsrv/zephsrv_sql_text.h"

namespace zeph::test::sql {

namespace {

constexpr int64_t kSystemUserId = 1;
constexpr int64_t kSessionUserId = 2;
constexpr int64_t kTablespaceId = 0;
// Constraint kinds and delete rules as the server numbers them.
constexpr int64_t kForeignKey = 0;
constexpr int64_t kPrimaryKey = 3;
constexpr int64_t kDeleteNoAction = 0;
constexpr int64_t kDeleteCascade = 1;
constexpr int64_t kDeleteSetNull = 2;

#define ZEPH_NAME "VARCHAR(128) COLLATE NOCASE"

// The dictionary's tables, each created once per session.
const char *const kDictionaryTables[] = {
    "CREATE TABLE SYSTEM_.SYS_USERS_ (USER_ID INTEGER, USER_NAME " ZEPH_NAME ")",
    "CREATE TABLE SYSTEM_.SYS_TABLES_ (TABLE_ID INTEGER, USER_ID INTEGER, TABLE_NAME " ZEPH_NAME
    ", TABLE_TYPE CHAR(1), TBS_ID INTEGER, HIDDEN CHAR(1), TEMPORARY CHAR(1), MAXROW BIGINT, PCTFREE INTEGER,"
    " PCTUSED INTEGER)",
    "CREATE TABLE SYSTEM_.SYS_COLUMNS_ (COLUMN_ID INTEGER, TABLE_ID INTEGER, USER_ID INTEGER, COLUMN_NAME " ZEPH_NAME
    ", DATA_TYPE INTEGER, PRECISION INTEGER, SCALE INTEGER, IS_NULLABLE CHAR(1), DEFAULT_VAL VARCHAR(4000),"
    " COLUMN_ORDER INTEGER, IS_HIDDEN CHAR(1), STORE_TYPE CHAR(1))",
    "CREATE TABLE SYSTEM_.SYS_INDICES_ (INDEX_ID INTEGER, USER_ID INTEGER, TABLE_ID INTEGER, INDEX_NAME " ZEPH_NAME
    ", IS_UNIQUE CHAR(1), INDEX_TYPE INTEGER)",
    "CREATE TABLE SYSTEM_.SYS_INDEX_COLUMNS_ (INDEX_ID INTEGER, TABLE_ID INTEGER, COLUMN_ID INTEGER,"
    " INDEX_COL_ORDER INTEGER, SORT_ORDER CHAR(1))",
    "CREATE TABLE SYSTEM_.SYS_CONSTRAINTS_ (CONSTRAINT_ID INTEGER, USER_ID INTEGER, TABLE_ID INTEGER,"
    " CONSTRAINT_TYPE INTEGER, CONSTRAINT_NAME " ZEPH_NAME ", INDEX_ID INTEGER, REFERENCED_TABLE_ID INTEGER,"
    " REFERENCED_INDEX_ID INTEGER, DELETE_RULE INTEGER)",
    "CREATE TABLE SYSTEM_.SYS_CONSTRAINT_COLUMNS_ (CONSTRAINT_ID INTEGER, TABLE_ID INTEGER, COLUMN_ID INTEGER,"
    " CONSTRAINT_COL_ORDER INTEGER)",
    "CREATE TABLE SYSTEM_.SYS_PROCEDURES_ (PROC_OID INTEGER, USER_ID INTEGER, PROC_NAME " ZEPH_NAME
    ", OBJECT_TYPE INTEGER, RETURN_DATA_TYPE INTEGER, RETURN_PRECISION INTEGER, RETURN_SIZE INTEGER,"
    " RETURN_SCALE INTEGER)",
    "CREATE TABLE SYSTEM_.SYS_PROC_PARAS_ (PROC_OID INTEGER, PARA_NAME " ZEPH_NAME
    ", PARA_ORDER INTEGER, INOUT_TYPE INTEGER, DATA_TYPE INTEGER, PRECISION INTEGER, SIZE INTEGER, SCALE INTEGER,"
    " DEFAULT_VAL VARCHAR(4000))",
    "CREATE TABLE SYSTEM_.SYS_PACKAGE_PARAS_ (USER_ID INTEGER, PACKAGE_NAME " ZEPH_NAME ", OBJECT_NAME " ZEPH_NAME
    ", PARA_NAME " ZEPH_NAME ", PARA_ORDER INTEGER, INOUT_TYPE INTEGER, DATA_TYPE INTEGER, PRECISION INTEGER,"
    " SIZE INTEGER, SCALE INTEGER, DEFAULT_VAL VARCHAR(4000))",
    "CREATE TABLE SYSTEM_.SYS_SYNONYMS_ (SYNONYM_OWNER_ID INTEGER, SYNONYM_NAME " ZEPH_NAME
    ", OBJECT_OWNER_NAME " ZEPH_NAME ", OBJECT_NAME " ZEPH_NAME ")",
    "CREATE TABLE SYSTEM_.SYS_PRIVILEGES_ (PRIV_ID INTEGER, PRIV_TYPE INTEGER, PRIV_NAME " ZEPH_NAME ")",
    "CREATE TABLE SYSTEM_.SYS_GRANT_OBJECT_ (GRANTOR_ID INTEGER, GRANTEE_ID INTEGER, PRIV_ID INTEGER,"
    " USER_ID INTEGER, OBJ_ID INTEGER, OBJ_TYPE CHAR(1), WITH_GRANT_OPTION INTEGER)",
    "CREATE TABLE SYSTEM_.X$DATATYPE (TYPE_NAME VARCHAR(40), DATA_TYPE SMALLINT, ODBC_DATA_TYPE SMALLINT,"
    " COLUMN_SIZE INTEGER, LITERAL_PREFIX VARCHAR(4), LITERAL_SUFFIX VARCHAR(4), CREATE_PARAM VARCHAR(40),"
    " NULLABLE SMALLINT, CASE_SENSITIVE SMALLINT, SEARCHABLE SMALLINT, UNSIGNED_ATTRIBUTE SMALLINT,"
    " FIXED_PREC_SCALE SMALLINT, AUTO_UNIQUE_VALUE SMALLINT, LOCAL_TYPE_NAME VARCHAR(40), MINIMUM_SCALE SMALLINT,"
    " MAXIMUM_SCALE SMALLINT, ODBC_SQL_DATA_TYPE SMALLINT, SQL_DATA_TYPE SMALLINT, SQL_DATETIME_SUB SMALLINT,"
    " NUM_PREC_RADIX INTEGER, INTERVAL_PRECISION SMALLINT)",
    "CREATE TABLE SYSTEM_.X$TABLESPACES_HEADER (ID INTEGER, NAME VARCHAR(40), TYPE INTEGER)",
    "CREATE TABLE SYSTEM_.V$DATABASE (DB_NAME VARCHAR(40))",
    "CREATE TABLE SYSTEM_.DUAL (DUMMY CHAR(1))",
    "INSERT INTO SYSTEM_.DUAL VALUES ('X')",
    "INSERT INTO SYSTEM_.V$DATABASE VALUES ('mydb')",
    "INSERT INTO SYSTEM_.X$TABLESPACES_HEADER VALUES (0, 'SYS_TBS_MEM_DATA', 0)",
    // The schema version of the last rebuild; -1 before the first.
    "CREATE TABLE SYSTEM_.DICTIONARY_VERSION_ (VERSION INTEGER)",
    "INSERT INTO SYSTEM_.DICTIONARY_VERSION_ VALUES (-1)",
};

// The tables a rebuild empties and fills again.
const char *const kDerivedTables[] = {"SYS_USERS_",   "SYS_TABLES_",      "SYS_COLUMNS_",
                                      "SYS_INDICES_", "SYS_INDEX_COLUMNS_", "SYS_CONSTRAINTS_",
                                      "SYS_CONSTRAINT_COLUMNS_"};

bool fail(sqlite3 *aDb, SqlError *aError)
{
    aError->mCode = 0x31FFE000;  // outside the driver's map: HY000
    aError->mMessage = std::string("dictionary: ") + sqlite3_errmsg(aDb);
    return false;
}

} // namespace

bool dict::insert(sqlite3 *aDb, const char *aTable, const std::vector<Cell> &aCells, SqlError *aError)
{
    std::string sSql = std::string("INSERT INTO SYSTEM_.") + aTable + " VALUES (";
    for (size_t i = 0; i < aCells.size(); i++) {
        sSql += i == 0 ? "?" : ",?";
    }
    sSql += ")";
    sqlite3_stmt *sStmt = nullptr;
    if (sqlite3_prepare_v2(aDb, sSql.c_str(), -1, &sStmt, nullptr) != SQLITE_OK) {
        return fail(aDb, aError);
    }
    for (size_t i = 0; i < aCells.size(); i++) {
        const Cell &sCell = aCells[i];
        int         sIndex = (int)i + 1;
        if (sCell.mKind == Cell::Int) {
            sqlite3_bind_int64(sStmt, sIndex, sCell.mInt);
        } else if (sCell.mKind == Cell::Text) {
            sqlite3_bind_text(sStmt, sIndex, sCell.mText.c_str(), -1, SQLITE_TRANSIENT);
        }
    }
    bool sOk = sqlite3_step(sStmt) == SQLITE_DONE;
    sqlite3_finalize(sStmt);
    return sOk || fail(aDb, aError);
}

namespace {

using dict::Cell;
using dict::insert;

// The rows of a query with one text parameter, as text (NULL as "").
using Rows = std::vector<std::vector<std::string>>;
bool query(sqlite3 *aDb, const char *aSql, const std::string &aParam, Rows *aRows, SqlError *aError)
{
    aRows->clear();
    sqlite3_stmt *sStmt = nullptr;
    if (sqlite3_prepare_v2(aDb, aSql, -1, &sStmt, nullptr) != SQLITE_OK) {
        return fail(aDb, aError);
    }
    if (sqlite3_bind_parameter_count(sStmt) > 0) {
        sqlite3_bind_text(sStmt, 1, aParam.c_str(), -1, SQLITE_TRANSIENT);
    }
    int sRc;
    while ((sRc = sqlite3_step(sStmt)) == SQLITE_ROW) {
        std::vector<std::string> sRow;
        for (int i = 0; i < sqlite3_column_count(sStmt); i++) {
            const unsigned char *sText = sqlite3_column_text(sStmt, i);
            sRow.emplace_back(sText == nullptr ? "" : reinterpret_cast<const char *>(sText));
        }
        aRows->push_back(std::move(sRow));
    }
    sqlite3_finalize(sStmt);
    return sRc == SQLITE_DONE || fail(aDb, aError);
}

std::string upperAscii(std::string aText) { return upper(std::move(aText)); }

int64_t number(const std::string &aText) { return aText.empty() ? 0 : std::stoll(aText); }

// X$DATATYPE: one row per type id of this server, named by the id's first row.
bool fillDataTypes(sqlite3 *aDb, SqlError *aError)
{
    std::map<int32_t, bool> sSeen;
    for (int i = 0; i < gSqlTypeCount; i++) {
        const SqlTypeRow &sType = gSqlTypeTable[i];
        if (sSeen[sType.mId]) {
            continue;
        }
        sSeen[sType.mId] = true;
        bool    sText = sType.mWire == SqlWire::Text || sType.mWire == SqlWire::NationalText;
        bool    sDate = sType.mWire == SqlWire::Date;
        bool    sNumber = !sText && !sDate && sType.mWire != SqlWire::Byte && sType.mWire != SqlWire::Binary;
        int32_t sOdbc = sDate ? 93 : sType.mId;  // SQL_TYPE_TIMESTAMP
        Cell    sQuote = sText || sDate ? Cell("'") : Cell();
        Cell    sParams = sType.mArguments == 2 ? Cell("precision,scale") : sType.mArguments == 1 ? Cell("precision")
                                                                                                 : Cell();
        if (!insert(aDb, "X$DATATYPE",
                    {sType.mName, sType.mId, sOdbc, (int64_t)sType.mPrecision, sQuote, sQuote, sParams, 1,
                     sText ? 1 : 0, 3, sNumber ? Cell(0) : Cell(), 0, 0, sType.mName, sNumber ? Cell(0) : Cell(),
                     sType.mArguments == 2 ? Cell(128) : Cell(), sOdbc, sDate ? 9 : sOdbc, sDate ? Cell(3) : Cell(),
                     sNumber ? Cell(10) : Cell(), Cell()},
                    aError)) {
            return false;
        }
    }
    return true;
}

int64_t deleteRuleOf(const std::string &aAction)
{
    std::string sAction = upperAscii(aAction);
    return sAction == "CASCADE" ? kDeleteCascade : sAction == "SET NULL" ? kDeleteSetNull : kDeleteNoAction;
}

// What a rebuild learns of one table before the constraints refer across tables.
struct TableInfo {
    int64_t                        mId = 0;
    std::string                    mName;
    std::map<std::string, int64_t> mColumnIds;   // upper-cased name → id
    std::vector<std::string>       mPkColumns;   // in key order
    bool                           mRowidPk = false;
    // Unique indexes: id and upper-cased column names in order.
    std::vector<std::pair<int64_t, std::vector<std::string>>> mUniqueIndexes;
};

struct Builder {
    sqlite3  *mDb = nullptr;
    SqlError *mError = nullptr;
    int64_t   mNextColumnId = 1;
    int64_t   mNextIndexId = 1;
    int64_t   mNextConstraintId = 1;
    std::map<std::string, TableInfo> mTables;  // upper-cased name → info

    bool columns(TableInfo &aTable)
    {
        Rows sRows;
        if (!query(mDb, "SELECT cid, name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?1, 'main')",
                   aTable.mName, &sRows, mError)) {
            return false;
        }
        std::vector<std::pair<int64_t, std::string>> sPk;
        for (const auto &sRow : sRows) {
            SqlColumn sType;
            sqlColumnTypeOf(sRow[2].c_str(), &sType);
            int64_t sId = mNextColumnId++;
            bool    sPkColumn = number(sRow[5]) > 0;
            bool    sRowid = sPkColumn && upperAscii(sRow[2]) == "INTEGER";
            aTable.mColumnIds[upperAscii(sRow[1])] = sId;
            if (sPkColumn) {
                sPk.emplace_back(number(sRow[5]), sRow[1]);
            }
            if (!insert(mDb, "SYS_COLUMNS_",
                        {sId, aTable.mId, kSessionUserId, sRow[1], sType.mInfo.mType, (int64_t)sType.mInfo.mPrecision,
                         (int64_t)sType.mInfo.mScale, number(sRow[3]) != 0 || sRowid ? "F" : "T",
                         sRow[4].empty() ? Cell() : Cell(sRow[4]), number(sRow[0]), "F", "F"},
                        mError)) {
                return false;
            }
        }
        std::sort(sPk.begin(), sPk.end());
        for (const auto &sColumn : sPk) {
            aTable.mPkColumns.push_back(upperAscii(sColumn.second));
        }
        aTable.mRowidPk = sPk.size() == 1 && sRows.size() > 0 && [&] {
            for (const auto &sRow : sRows) {
                if (number(sRow[5]) == 1) {
                    return upperAscii(sRow[2]) == "INTEGER";
                }
            }
            return false;
        }();
        return true;
    }

    bool index(TableInfo &aTable, const std::string &aName, bool aUnique, const std::vector<std::string> &aColumns,
               const std::vector<bool> &aDescending, int64_t *aId)
    {
        *aId = mNextIndexId++;
        if (!insert(mDb, "SYS_INDICES_", {*aId, kSessionUserId, aTable.mId, aName, aUnique ? "T" : "F", 0}, mError)) {
            return false;
        }
        for (size_t i = 0; i < aColumns.size(); i++) {
            if (!insert(mDb, "SYS_INDEX_COLUMNS_",
                        {*aId, aTable.mId, aTable.mColumnIds[aColumns[i]], (int64_t)i, aDescending[i] ? "D" : "A"},
                        mError)) {
                return false;
            }
        }
        if (aUnique) {
            aTable.mUniqueIndexes.emplace_back(*aId, aColumns);
        }
        return true;
    }

    // The table's indexes; a rowid primary key, which SQLite keeps without an index, gets
    // a unique index of its own so the foreign keys find it.
    bool indexes(TableInfo &aTable, int64_t *aPkIndex)
    {
        *aPkIndex = 0;
        Rows sList;
        if (!query(mDb, "SELECT name, \"unique\", origin FROM pragma_index_list(?1, 'main') ORDER BY seq DESC",
                   aTable.mName, &sList, mError)) {
            return false;
        }
        if (aTable.mRowidPk &&
            !index(aTable, "__PK_" + aTable.mName, true, aTable.mPkColumns, {false}, aPkIndex)) {
            return false;
        }
        for (const auto &sIndex : sList) {
            Rows sColumns;
            if (!query(mDb, "SELECT name, \"desc\" FROM pragma_index_xinfo(?1, 'main') WHERE key = 1 AND cid >= 0",
                       sIndex[0], &sColumns, mError)) {
                return false;
            }
            std::vector<std::string> sNames;
            std::vector<bool>        sDescending;
            for (const auto &sColumn : sColumns) {
                sNames.push_back(upperAscii(sColumn[0]));
                sDescending.push_back(number(sColumn[1]) != 0);
            }
            int64_t sId = 0;
            if (!index(aTable, sIndex[0], number(sIndex[1]) != 0, sNames, sDescending, &sId)) {
                return false;
            }
            if (sIndex[2] == "pk") {
                *aPkIndex = sId;
            }
        }
        return true;
    }

    bool primaryKey(TableInfo &aTable, int64_t aPkIndex)
    {
        if (aTable.mPkColumns.empty()) {
            return true;
        }
        int64_t sId = mNextConstraintId++;
        if (!insert(mDb, "SYS_CONSTRAINTS_",
                    {sId, kSessionUserId, aTable.mId, kPrimaryKey, "__PK_" + aTable.mName, aPkIndex, Cell(), Cell(),
                     Cell()},
                    mError)) {
            return false;
        }
        for (size_t i = 0; i < aTable.mPkColumns.size(); i++) {
            if (!insert(mDb, "SYS_CONSTRAINT_COLUMNS_",
                        {sId, aTable.mId, aTable.mColumnIds[aTable.mPkColumns[i]], (int64_t)i}, mError)) {
                return false;
            }
        }
        return true;
    }

    // Each foreign key refers to the parent's unique index over the referenced columns
    // in order (the primary key when the key names no columns).
    bool foreignKeys(TableInfo &aTable)
    {
        Rows sRows;
        if (!query(mDb,
                   "SELECT id, seq, \"table\", \"from\", \"to\", on_delete FROM pragma_foreign_key_list(?1, 'main') "
                   "ORDER BY id, seq",
                   aTable.mName, &sRows, mError)) {
            return false;
        }
        for (size_t i = 0; i < sRows.size();) {
            size_t                   sEnd = i;
            std::vector<std::string> sFrom, sTo;
            while (sEnd < sRows.size() && sRows[sEnd][0] == sRows[i][0]) {
                sFrom.push_back(upperAscii(sRows[sEnd][3]));
                sTo.push_back(upperAscii(sRows[sEnd][4]));
                sEnd++;
            }
            auto sParent = mTables.find(upperAscii(sRows[i][2]));
            Cell sParentId, sIndexId;
            if (sParent != mTables.end()) {
                sParentId = sParent->second.mId;
                if (sTo.front().empty()) {
                    sTo = sParent->second.mPkColumns;
                }
                for (const auto &sIndex : sParent->second.mUniqueIndexes) {
                    if (sIndex.second == sTo) {
                        sIndexId = sIndex.first;
                        break;
                    }
                }
            }
            int64_t sId = mNextConstraintId++;
            if (!insert(mDb, "SYS_CONSTRAINTS_",
                        {sId, kSessionUserId, aTable.mId, kForeignKey,
                         "__FK_" + aTable.mName + "_" + sRows[i][0], Cell(), sParentId, sIndexId,
                         deleteRuleOf(sRows[i][5])},
                        mError)) {
                return false;
            }
            for (size_t k = 0; k < sFrom.size(); k++) {
                if (!insert(mDb, "SYS_CONSTRAINT_COLUMNS_", {sId, aTable.mId, aTable.mColumnIds[sFrom[k]], (int64_t)k},
                            mError)) {
                    return false;
                }
            }
            i = sEnd;
        }
        return true;
    }

    bool build(const std::string &aUser)
    {
        for (const char *sTable : kDerivedTables) {
            if (sqlite3_exec(mDb, (std::string("DELETE FROM SYSTEM_.") + sTable).c_str(), nullptr, nullptr,
                             nullptr) != SQLITE_OK) {
                return fail(mDb, mError);
            }
        }
        if (!insert(mDb, "SYS_USERS_", {kSystemUserId, "SYSTEM_"}, mError) ||
            !insert(mDb, "SYS_USERS_", {kSessionUserId, upperAscii(aUser)}, mError)) {
            return false;
        }
        Rows sObjects;
        if (!query(mDb,
                   "SELECT name, type FROM main.sqlite_schema WHERE type IN ('table', 'view') AND name NOT LIKE "
                   "'sqlite!_%' ESCAPE '!' ORDER BY name",
                   "", &sObjects, mError)) {
            return false;
        }
        int64_t sNextTableId = 1;
        for (const auto &sObject : sObjects) {
            TableInfo sTable;
            sTable.mId = sNextTableId++;
            sTable.mName = sObject[0];
            if (!insert(mDb, "SYS_TABLES_",
                        {sTable.mId, kSessionUserId, sTable.mName, sObject[1] == "view" ? "V" : "T", kTablespaceId,
                         "N", "N", 0, 10, 40},
                        mError) ||
                !columns(sTable)) {
                return false;
            }
            mTables[upperAscii(sTable.mName)] = std::move(sTable);
        }
        for (auto &[sName, sTable] : mTables) {
            int64_t sPkIndex = 0;
            if (!indexes(sTable, &sPkIndex) || !primaryKey(sTable, sPkIndex)) {
                return false;
            }
        }
        for (auto &[sName, sTable] : mTables) {
            if (!foreignKeys(sTable)) {
                return false;
            }
        }
        // The dictionary's own tables, as system tables.
        Rows sSystem;
        if (!query(mDb, "SELECT name FROM SYSTEM_.sqlite_schema WHERE type = 'table' ORDER BY name", "", &sSystem,
                   mError)) {
            return false;
        }
        for (const auto &sRow : sSystem) {
            if (!insert(mDb, "SYS_TABLES_",
                        {sNextTableId++, kSystemUserId, sRow[0], "T", kTablespaceId, "N", "N", 0, 10, 40}, mError)) {
                return false;
            }
        }
        return true;
    }
};

/* ---- the dialect's functions ---- */

bool isNumber(sqlite3_value *aValue)
{
    int sType = sqlite3_value_numeric_type(aValue);
    return sType == SQLITE_INTEGER || sType == SQLITE_FLOAT;
}

// DECODE's equality: NULL matches NULL; numbers compare as numbers, the rest as text.
bool decodeMatches(sqlite3_value *aLeft, sqlite3_value *aRight)
{
    bool sLeftNull = sqlite3_value_type(aLeft) == SQLITE_NULL;
    bool sRightNull = sqlite3_value_type(aRight) == SQLITE_NULL;
    if (sLeftNull || sRightNull) {
        return sLeftNull && sRightNull;
    }
    if (isNumber(aLeft) && isNumber(aRight)) {
        return sqlite3_value_double(aLeft) == sqlite3_value_double(aRight);
    }
    const unsigned char *sLeft = sqlite3_value_text(aLeft);
    const unsigned char *sRight = sqlite3_value_text(aRight);
    return sLeft != nullptr && sRight != nullptr && strcmp((const char *)sLeft, (const char *)sRight) == 0;
}

// DECODE(expr, search, result, ..., [default])
void decodeFunction(sqlite3_context *aContext, int aCount, sqlite3_value **aArgs)
{
    if (aCount < 3) {
        sqlite3_result_error(aContext, "DECODE takes at least three arguments", -1);
        return;
    }
    int i = 1;
    for (; i + 1 < aCount; i += 2) {
        if (decodeMatches(aArgs[0], aArgs[i])) {
            sqlite3_result_value(aContext, aArgs[i + 1]);
            return;
        }
    }
    if (i < aCount) {
        sqlite3_result_value(aContext, aArgs[i]);
    } else {
        sqlite3_result_null(aContext);
    }
}

// CASE2(condition, result, ..., [default])
void case2Function(sqlite3_context *aContext, int aCount, sqlite3_value **aArgs)
{
    int i = 0;
    for (; i + 1 < aCount; i += 2) {
        if (sqlite3_value_type(aArgs[i]) != SQLITE_NULL && sqlite3_value_double(aArgs[i]) != 0) {
            sqlite3_result_value(aContext, aArgs[i + 1]);
            return;
        }
    }
    if (i < aCount) {
        sqlite3_result_value(aContext, aArgs[i]);
    } else {
        sqlite3_result_null(aContext);
    }
}

void nvlFunction(sqlite3_context *aContext, int, sqlite3_value **aArgs)
{
    sqlite3_result_value(aContext, sqlite3_value_type(aArgs[0]) != SQLITE_NULL ? aArgs[0] : aArgs[1]);
}

void nvl2Function(sqlite3_context *aContext, int, sqlite3_value **aArgs)
{
    sqlite3_result_value(aContext, sqlite3_value_type(aArgs[0]) != SQLITE_NULL ? aArgs[1] : aArgs[2]);
}

void octetLengthFunction(sqlite3_context *aContext, int, sqlite3_value **aArgs)
{
    if (sqlite3_value_type(aArgs[0]) == SQLITE_NULL) {
        sqlite3_result_null(aContext);
        return;
    }
    if (sqlite3_value_type(aArgs[0]) != SQLITE_BLOB) {
        (void)sqlite3_value_text(aArgs[0]);  // the size counted is the text's
    }
    sqlite3_result_int(aContext, sqlite3_value_bytes(aArgs[0]));
}

struct DialectFunction {
    const char *mName;
    int         mArguments;
    void (*mFunction)(sqlite3_context *, int, sqlite3_value **);
};

constexpr DialectFunction kDialectFunctions[] = {
    {.mName = "DECODE", .mArguments = -1, .mFunction = decodeFunction},
    {.mName = "CASE2", .mArguments = -1, .mFunction = case2Function},
    {.mName = "NVL", .mArguments = 2, .mFunction = nvlFunction},
    {.mName = "NVL2", .mArguments = 3, .mFunction = nvl2Function},
    {.mName = "OCTET_LENGTH", .mArguments = 1, .mFunction = octetLengthFunction},
};

int64_t schemaVersion(sqlite3 *aDb, const char *aSql)
{
    sqlite3_stmt *sStmt = nullptr;
    int64_t       sVersion = -2;
    if (sqlite3_prepare_v2(aDb, aSql, -1, &sStmt, nullptr) == SQLITE_OK && sqlite3_step(sStmt) == SQLITE_ROW) {
        sVersion = sqlite3_column_int64(sStmt, 0);
    }
    sqlite3_finalize(sStmt);
    return sVersion;
}

}  // namespace

bool sqlAttachDictionary(SqlSession &aSession, SqlError *aError)
{
    sqlite3 *sDb = aSession.mDb;
    for (const DialectFunction &sFunction : kDialectFunctions) {
        sqlite3_create_function(sDb, sFunction.mName, sFunction.mArguments, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                nullptr, sFunction.mFunction, nullptr, nullptr);
    }
    if (sqlite3_exec(sDb, "ATTACH DATABASE ':memory:' AS SYSTEM_", nullptr, nullptr, nullptr) != SQLITE_OK) {
        return fail(sDb, aError);
    }
    for (const char *sSql : kDictionaryTables) {
        if (sqlite3_exec(sDb, sSql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            return fail(sDb, aError);
        }
    }
    if (!fillDataTypes(sDb, aError)) {
        return false;
    }
    if (!sqlInsertProcedureRows(aSession, aError)) {
        return false;
    }
    const std::string &sFixture = aSession.mShared.mConfig.mDictionarySql;
    if (!sFixture.empty() && sqlite3_exec(sDb, sFixture.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        return fail(sDb, aError);
    }
    // Built now, before the session's first statement: a rebuild writes rows, and a
    // session's own work must not look as if it changed something it did not.
    return sqlRefreshDictionary(aSession, aError);
}

bool sqlRefreshDictionary(SqlSession &aSession, SqlError *aError)
{
    sqlite3 *sDb = aSession.mDb;
    int64_t  sVersion = schemaVersion(sDb, "PRAGMA main.schema_version");
    if (sVersion == schemaVersion(sDb, "SELECT VERSION FROM SYSTEM_.DICTIONARY_VERSION_")) {
        return true;
    }
    Builder sBuilder;
    sBuilder.mDb = sDb;
    sBuilder.mError = aError;
    if (!sBuilder.build(aSession.mUser) || !sqlInsertProcedureOwners(aSession, aError)) {
        return false;
    }
    std::string sMark = "UPDATE SYSTEM_.DICTIONARY_VERSION_ SET VERSION = " + std::to_string(sVersion);
    return sqlite3_exec(sDb, sMark.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK || fail(sDb, aError);
}

namespace {

// The type names of several words a cast may name. After the two colons the longest of
// them that the words spell is the type; any other word after a type's name is none of
// it (an alias, a keyword).
const char *const kTypeNamesOfWords[] = {
    "DOUBLE PRECISION",           "CHARACTER VARYING",           "CHAR VARYING",
    "NATIONAL CHARACTER VARYING", "NATIONAL CHAR VARYING",       "NATIONAL CHARACTER",
    "NATIONAL CHAR",              "NCHAR VARYING",               "BIT VARYING",
    "CHARACTER LARGE OBJECT",     "BINARY LARGE OBJECT",         "TIMESTAMP WITH TIME ZONE",
    "TIMESTAMP WITHOUT TIME ZONE", "TIME WITH TIME ZONE",        "TIME WITHOUT TIME ZONE",
};

// Where the name of a cast's type whose first word is aText[aBegin, aEnd) ends: past the
// longest name of kTypeNamesOfWords its words spell (blanks between them), else aEnd.
size_t typeNameEnd(const std::string &aText, size_t aBegin, size_t aEnd)
{
    size_t sLongest = aEnd;
    for (const char *sName : kTypeNamesOfWords) {
        size_t      i = aBegin;
        const char *sWord = sName;
        bool        sSpelt = true;
        while (sSpelt && *sWord != '\0') {
            const size_t sWordLength = strcspn(sWord, " ");
            if (sWord != sName) {
                const size_t sBlanks = i;
                while (i < aText.size() && isspace((unsigned char)aText[i])) {
                    i++;
                }
                sSpelt = i > sBlanks;
            }
            const size_t sFirst = i;
            while (i < aText.size() && isWordChar(aText[i])) {
                i++;
            }
            sSpelt = sSpelt && upper(aText.substr(sFirst, i - sFirst)) == std::string(sWord, sWordLength);
            sWord += sWordLength + (sWord[sWordLength] == ' ' ? 1 : 0);
        }
        sLongest = sSpelt ? std::max(sLongest, i) : sLongest;
    }
    return sLongest;
}

// Where the array dimensions after a type that ends at aAt end: each "[]" or "[n]",
// blanks allowed before it; aAt when none follows. Brackets around anything else are a
// name (SQLite's quoting), no dimension.
size_t typeDimensionsEnd(const std::string &aText, size_t aAt)
{
    size_t sEnd = aAt;
    for (size_t i = aAt;;) {
        while (i < aText.size() && isspace((unsigned char)aText[i])) {
            i++;
        }
        if (i >= aText.size() || aText[i] != '[') {
            return sEnd;
        }
        i++;
        while (i < aText.size() && isdigit((unsigned char)aText[i])) {
            i++;
        }
        if (i >= aText.size() || aText[i] != ']') {
            return sEnd;
        }
        sEnd = ++i;
    }
}

// Where the length or precision and scale of a type that ends at aAt end: "(n)" or
// "(p, s)", each a number with an optional sign, spaces allowed around every part (the
// forms SQLite reads after a type name); aAt when none follows.
size_t typeArgumentsEnd(const std::string &aText, size_t aAt)
{
    size_t i       = aAt;
    auto   sSpaces = [&] {
        while (i < aText.size() && isspace((unsigned char)aText[i])) {
            i++;
        }
    };
    auto sNumber = [&] {
        sSpaces();
        if (i < aText.size() && (aText[i] == '+' || aText[i] == '-')) {
            i++;
            sSpaces();
        }
        const size_t sFirst = i;
        while (i < aText.size() && isdigit((unsigned char)aText[i])) {
            i++;
        }
        const bool sDigits = i > sFirst;
        sSpaces();
        return sDigits;
    };
    sSpaces();
    if (i >= aText.size() || aText[i] != '(') {
        return aAt;
    }
    i++;
    if (!sNumber()) {
        return aAt;
    }
    if (i < aText.size() && aText[i] == ',') {
        i++;
        if (!sNumber()) {
            return aAt;
        }
    }
    return i < aText.size() && aText[i] == ')' ? i + 1 : aAt;
}

// operand::type, the postfix cast, is CAST(operand AS type): the operand is the primary
// right before the two colons (a whole marker, "?", "?2", ":a", "@a", "$1" or "#a", a
// literal, a name, a dotted name or a number, a function call or a parenthesised
// expression), the type every word of its name right after them ("::double precision")
// with its length or precision and scale when they follow ("::varchar(5)",
// "::numeric(10, 2)") and its array dimensions ("::int[]"). SQLite has no such cast (it
// takes "::" for an unrecognised token); a server that has it reads "::type" as no
// marker. A cast runs as its CAST form does, or is refused as that form is. Anything
// else around two colons is left as written; a text without two colons is not walked
// again.
std::string postfixCasts(const std::string &aText)
{
    constexpr std::string_view kMarkerHeads = "?:@$#";  // what begins a marker SQLite reads
    if (aText.find("::") == std::string::npos) {
        return aText;
    }
    constexpr size_t    kNone = std::string::npos;
    std::string         sOut;
    std::vector<size_t> sOpen;              // where each open parenthesis' operand begins
    size_t              sOperand = kNone;   // where the operand that just ended began
    size_t              sStarted = kNone;   // an operand going on (a marker's colon, a dot)
    int                 sColons = 0;        // colons of a cast read so far
    size_t              sCastOf = kNone;
    size_t              sTypeEnd = 0;       // where the arguments of a cast's type end
    walkText(aText, [&](size_t aBegin, size_t aEnd, char aKind) {
        if (aBegin < sTypeEnd) {
            return;  // numbers, spaces and punctuation: copied with the type already
        }
        std::string sToken = aText.substr(aBegin, aEnd - aBegin);
        if (sColons == 2) {
            sColons = 0;
            if (aKind == 'w') {
                sTypeEnd = typeDimensionsEnd(aText, typeArgumentsEnd(aText, typeNameEnd(aText, aBegin, aEnd)));
                sOut.insert(sCastOf, "CAST(");
                sOut += " AS " + aText.substr(aBegin, sTypeEnd - aBegin) + ")";
                sOperand = sCastOf;
                return;
            }
            sOut += "::";
        }
        if (sColons == 1) {
            sColons = 2;  // the second colon: the type follows
            return;
        }
        size_t sAt = sOut.size();
        bool   sColon = aKind == 'p' && sToken == ":";
        if (sColon && sOperand != kNone && aEnd < aText.size() && aText[aEnd] == ':') {
            sColons = 1;
            sCastOf = sOperand;
            return;
        }
        sOut += sToken;
        if (aKind == 's' || aKind == 'c') {
            sOperand = kNone;  // the colons of a cast stand right after its operand
            return;
        }
        size_t sWas = sOperand;
        sOperand = kNone;
        if (aKind == 'w' || aKind == 'q' || aKind == 'i' || sToken == "?") {
            sOperand = sStarted != kNone ? sStarted : sAt;
        } else if (sToken == ")" && !sOpen.empty()) {
            sOperand = sOpen.back();
            sOpen.pop_back();
        } else if (sToken == "(") {
            sOpen.push_back(sWas != kNone && aKind == 'p' && sAt > 0 && isWordChar(sOut[sAt - 1]) ? sWas : sAt);
        }
        sStarted = kNone;
        const bool sNameGoesOn = aEnd < aText.size() && isWordChar(aText[aEnd]);
        if (sToken == "$" && sWas != kNone && aBegin > 0 && isWordChar(aText[aBegin - 1]) && sNameGoesOn) {
            sStarted = sWas;  // a name with a dollar inside (V$DATABASE)
        } else if (aKind == 'p' && kMarkerHeads.find(aText[aBegin]) != std::string_view::npos && sNameGoesOn) {
            sStarted = sAt;  // a named or numbered marker: its name or number follows
        } else if (sToken == "." && sWas != kNone) {
            sStarted = sWas;  // a dotted name or a number's fraction
        }
    });
    return sColons == 2 ? sOut + "::" : sOut;
}

}  // namespace

std::string sqlDialectText(const std::string &aText)
{
    // VARCHAR'x' is the literal 'x'; INTEGER'n' the number n, and INTEGER'' a NULL. Both
    // INTEGER forms stay casts, so that a result column made of one is an INTEGER column.
    std::string sOut;
    std::string sWord;  // a VARCHAR or INTEGER just read, which may type the literal that follows
    size_t      sWordEnd = 0;
    walkText(aText, [&](size_t aBegin, size_t aEnd, char aKind) {
        std::string sToken = aText.substr(aBegin, aEnd - aBegin);
        if (!sWord.empty() && aKind == 'q' && aBegin == sWordEnd) {
            bool sInteger = upper(sWord) == "INTEGER";
            sOut += !sInteger ? sToken : "CAST(" + (sToken == "''" ? std::string("NULL") : sToken) + " AS INTEGER)";
            sWord.clear();
            return;
        }
        sOut += sWord;
        sWord.clear();
        if (aKind == 'w' && (upper(sToken) == "VARCHAR" || upper(sToken) == "INTEGER")) {
            sWord = sToken;
            sWordEnd = aEnd;
            return;
        }
        sOut += sToken;
    });
    return postfixCasts(sOut + sWord);
}

}  // namespace zeph::test::sql
